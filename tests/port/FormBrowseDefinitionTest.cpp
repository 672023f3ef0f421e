/*
 * Runs the browse form against a throwaway folder tree on disk and checks its menus, tree,
 * location and filter after each action. The fixture's constructor builds the folders, installs a
 * configuration whose parameters folder is the temporary library, and loads the form. A test then
 * calls Create() to run the form's own set-up, so changes to the configuration or the disk that
 * the set-up has to see must come before that call. From there the tests drive the form through
 * Navigate, its click and shortcut handlers, a posted-style message and the settings exchange. The
 * one test without Create() looks at the loaded definition alone.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "entries/CompEntriesCollections.h"
#include "general/GenSetup.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneLoader.h"
#include "port/FormBrowseDefinition.h"
#include "tests/port/UnboundFormLoad.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/UiSetup.h"

// The browser without a display: its components made as the loader makes
// them but left unbound, its properties and references set, then created
// as a window is (FormCreate with the default settings over a library of
// parameter files); navigation, the filter, the key table through the
// form's key handler and the settings exchange.

namespace {

// Settings in a map: writes store, reads answer what is stored (or the
// default).
class TBrowseMapSerializer : public TSettingSerializer {
public:
  // Chooses the direction: false stores into Values, true answers from it. A round trip uses one
  // object and flips this between the two passes.
  bool Reading = false;
  std::map<std::string, int32_t> Values;
  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) override {
    if (!Reading) {
      Values[Name] = Value;
      return Value;
    }
    // A name that was never stored answers the default and not the value passed in, so reading
    // from an empty map resets the form instead of leaving it as it was.
    const auto It = Values.find(Name);
    return It == Values.end() ? Default : It->second;
  }
  // Strings pass through in both directions without touching the map, so a round trip through this
  // class checks the integer settings alone.
  std::string SerializeString(const std::string&, const std::string& Value, const std::string&) override {
    return Value;
  }
};

// The tests share no state: each gets its own folder tree, configuration and form, which the
// destructor takes down again.
class FormBrowseDefinition : public testing::Test {
protected:
  FormBrowseDefinition() {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer and not a literal. The
    // name it makes is unique, which keeps parallel runs apart.
    std::string Template = (std::filesystem::temp_directory_path() / "kxbrowsedef.XXXXXX").string();
    Root = mkdtemp(Template.data());
    // The trailing slash is part of the value: expected locations are built by appending names to
    // it, and the form reports the library's location with the slash as well.
    Library = Root + "/Parameters/";
    // Missing parents are created too, so "Parameters" and "Elsewhere" come into being through
    // their subfolders.
    for (const char* Folder : {"Parameters/Landscapes", "Parameters/Spirals", "Elsewhere/Deeper"})
      std::filesystem::create_directories(Root + "/" + Folder);
    // formula.kxm lies beside the parameter files to show that the default filter hides it, and
    // far.kpr lies outside the library to force the form out of library-only mode.
    for (const char* File : {"Parameters/one.kpr", "Parameters/two.kpr", "Parameters/formula.kxm",
                             "Parameters/Spirals/spiral.kpr", "Elsewhere/far.kpr"})
      std::ofstream(Root + "/" + File) << "comment {\n}\n";
    // The configuration and its library folder have to be in place before the form is made and set
    // up, since the set-up takes its starting folder from them.
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>("com.korvexalinth.browsedefinition/", "Korvexalinth 2.0", 2, false));
    GetUIConfigManager()->GetFolder()->SetFolder(foParameters, Library);
    Form = std::make_unique<TBrowseForm>(nullptr);
    LoadFormUnbound<TBrowseFormLoader>(*Form, "FormBrowse");
  }
  ~FormBrowseDefinition() override {
    // The form goes first, while the configuration it was made with is still installed; the files
    // go last. The error_code overload keeps a failed removal from throwing, which inside a
    // destructor would end the whole test run.
    Form.reset();
    SetConfigManager(nullptr);
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
  }
  // The window's own set-up, as construction ends.
  void Create() {
    // Hidden before AfterConstruction, because a window loaded from its file starts hidden and
    // FormCreate should meet it in that state.
    Form->Hide();
    Form->AfterConstruction();
  }
  // Captions of the first top-level node's direct children, in tree order; the node's own caption
  // is not included. The tree must already have a node, so this is for use after Create().
  std::vector<std::string> RootTexts() const {
    std::vector<std::string> Texts;
    TTreeNode* Node = Form->Tree->GetItems().GetFirstNode();
    for (int32_t I = 0; I < Node->GetCount(); ++I) Texts.push_back(Node->GetItem(I)->GetText());
    return Texts;
  }
  // Calls the form's shortcut handler directly, with no key message involved. Handled starts
  // false, so a false result means the form left the key to someone else.
  bool Key(uint16_t ShortCut) {
    bool Handled = false;
    Form->FormShortCut(ShortCut, Handled);
    return Handled;
  }

  // Declared first, so it is set up before the constructor's body makes the configuration manager
  // and outlives the other members.
  TTempConfigHome Home;
  std::string Root;
  std::string Library;
  std::unique_ptr<TBrowseForm> Form;
};

TEST_F(FormBrowseDefinition, LoadedMenusFilterBoxTimersAndChecksBeforeTheWindowSetsItselfUp) {
  // The registered definition: every component an outlet of the interface
  // file, the views bound.
  const TFormDefinitionBase* Definition = nullptr;
  // The cast gives null for a loader that is not a form definition, and the assertion below then
  // stops the test before the pointer is used.
  for (TFormLoader* Loader : GetFormLoaders())
    if (Loader->GetNibName() == "FormBrowse") Definition = dynamic_cast<const TFormDefinitionBase*>(Loader);
  ASSERT_NE(Definition, nullptr);
  int32_t Bound = 0;
  // Counts the outlets marked as visual: 55 of the 145, which leaves 90 components that are not
  // views.
  for (const TFormOutlet& Outlet : Definition->GetOutlets()) Bound += Outlet.Visual ? 1 : 0;
  EXPECT_EQ(Definition->GetOutlets().size(), 145u);
  EXPECT_EQ(Bound, 55);

  // Right after loading, before FormCreate.
  for (TMenuItem* Item : {Form->AllFilesItem, Form->PopupAllFilesItem, Form->ThumbnailsItem, Form->PopupThumbnailsItem})
    EXPECT_TRUE(Item->GetChecked()) << Item->GetName();
  for (TMenuItem* Item : {Form->ParameterFilesItem, Form->DetailsItem, Form->PopupDetailsItem})
    EXPECT_FALSE(Item->GetChecked()) << Item->GetName();
  // The popup and the main menu spell this caption differently, "Plug-Ins" against "Plug-ins", so
  // each is compared exactly.
  EXPECT_EQ(Form->PopupClassFilesItem->GetCaption(), "&Plug-Ins");
  EXPECT_EQ(Form->ClassFilesItem->GetCaption(), "&Plug-ins");
  EXPECT_EQ(Form->PopupThumbnailsItem->GetParent(), Form->PopupViewItem);
  EXPECT_EQ(Form->PopupOpenItem->OnClick, TNotifyEvent(Form.get(), &TBrowseForm::ListDblClick));
  // A shortcut is the key code plus modifier bits: 16430 is 16384 for Ctrl plus 46 for Delete.
  EXPECT_EQ(Form->DeleteItem->GetShortCut(), 16430);
  EXPECT_EQ(Form->GetMenu(), Form->MainMenu);
  EXPECT_EQ(Form->GetActiveControl(), Form->Tree);
  EXPECT_FALSE(Form->GetOldCreateOrder());

  // The order counts as well as the texts, because the box is later addressed by index: "Parameter
  // Files" is at index 2, the item the default start selects.
  std::vector<std::string> Types;
  for (int32_t I = 0; I < Form->FileTypeInput->GetItems().GetCount(); ++I)
    Types.push_back(Form->FileTypeInput->GetItems().Get(I));
  EXPECT_EQ(Types, (std::vector<std::string>{"All Files", "Fractal Files", "Parameter Files", "Gradient Files",
                                             "Transformations", "Fractal Formulas", "Coloring Algorithms",
                                             "Plug-Ins"}));
  EXPECT_EQ(Form->FileTypeInput->GetText(), "All Files");

  EXPECT_FALSE(Form->ListTimer->GetEnabled());
  EXPECT_EQ(Form->ListTimer->GetInterval(), 150u);
  EXPECT_FALSE(Form->ScrollTimer->GetEnabled());
  EXPECT_EQ(Form->ScrollTimer->GetInterval(), 200u);
  EXPECT_TRUE(Form->SaveColorCheck->GetChecked());
  EXPECT_TRUE(Form->SaveOpacityCheck->GetChecked());
  EXPECT_FALSE(Form->SaveFormulasCheck->GetChecked());
  EXPECT_EQ(Form->List->GetColumns().GetCount(), 0);
  EXPECT_TRUE(Form->List->GetOwnerData());
  EXPECT_EQ(Form->Tree->GetChangeDelay(), 150);
  EXPECT_FALSE(Form->Tree->GetShowRoot());
  EXPECT_EQ(Form->Tree->GetImages(), Form->SmallImages);
  EXPECT_EQ(Form->List->GetLargeImages(), Form->ThumbImages);
  // The kind pictures: 17 of 16 x 16 and of 32 x 32.
  EXPECT_EQ(Form->SmallImages->GetCount(), 17);
  EXPECT_EQ(Form->LargeImages->GetCount(), 17);
  EXPECT_EQ(Form->LargeImages->GetWidth(), 32);
}

TEST_F(FormBrowseDefinition, ByDefaultItStartsInTheLibraryOfParameterFiles) {
  Create();
  EXPECT_TRUE(Form->GetLibraryOnly());
  // The filter is a pointer to a file type, compared with the registered one; null stands for no
  // filter, as the "All Files" command leaves it.
  EXPECT_EQ(Form->GetFileTypeFilter(), GetFileTypes().GetFileType(fiParameters));
  EXPECT_TRUE(Form->ParameterFilesItem->GetChecked());
  EXPECT_FALSE(Form->AllFilesItem->GetChecked());
  EXPECT_EQ(Form->FileTypeInput->GetItemIndex(), 2);
  EXPECT_TRUE(Form->LibraryOnlyItem->GetChecked());
  EXPECT_TRUE(Form->LibraryOnlyButton->GetDown());
  TTreeNode* Top = Form->Tree->GetItems().GetFirstNode();
  ASSERT_EQ(Top, Form->GetLibraryNode());
  EXPECT_EQ(Top->GetText(), "Library");
  EXPECT_EQ(Top->GetImageIndex(), bkLibrary);
  // Folders come before files, and formula.kxm is missing because the filter lets parameter files
  // through.
  EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Landscapes", "Spirals", "one.kpr", "two.kpr"}));
  // No location stored: the library itself, shown in the path bar.
  EXPECT_EQ(Form->GetLocation(), Library);
  ASSERT_NE(Form->GetPathControl(), nullptr);
  EXPECT_EQ(Form->GetPathControl()->GetPath(), Library);
  EXPECT_EQ(Form->LocationInput, nullptr);
  EXPECT_EQ(Form->GetCaption(), "Browsing - Library");
  EXPECT_FALSE(Form->GetCreating());
}

TEST_F(FormBrowseDefinition, ADeletedLibraryAndAMissingLastLocationStillOpenTheWindowAtItsRoot) {
  // Both changes precede Create(), so the set-up finds a remembered file that does not exist
  // inside a library that is gone as well.
  GetUIConfigManager()->GetBrowserConfig()->LastLocation = Library + "Spirals/gone.kpr";
  std::filesystem::remove_all(Library);
  Create();
  // The creating flag is down again, so the set-up ran to its end in spite of the missing folder.
  EXPECT_FALSE(Form->GetCreating());
  EXPECT_EQ(Form->Tree->GetSelected(), Form->Tree->GetItems().GetFirstNode());
  // The configured library path stays the location although nothing exists there; the root node is
  // simply empty.
  EXPECT_EQ(Form->GetLocation(), Library);
  EXPECT_EQ(Form->Tree->GetItems().GetFirstNode()->GetCount(), 0);
}

TEST_F(FormBrowseDefinition, NavigationCorrectsCaseLeavesTheLibraryWhenItMustAndReportsMissingPaths) {
  Create();
  // Folder and file names are given in the wrong case. The resulting location has the spelling
  // found on disk, and the path still counts as inside the library, so library-only mode survives.
  Form->Navigate(Root + "/parameters/SPIRALS/Spiral.KPR");
  EXPECT_EQ(Form->GetLocation(), Library + "Spirals/spiral.kpr");
  EXPECT_EQ(Form->Tree->GetSelected()->GetText(), "spiral.kpr");
  EXPECT_TRUE(Form->GetLibraryOnly());

  // Outside the library: library-only mode goes, the walk succeeds.
  Form->Navigate(Root + "/Elsewhere/far.kpr");
  EXPECT_FALSE(Form->GetLibraryOnly());
  EXPECT_FALSE(Form->LibraryOnlyItem->GetChecked());
  // Leaving the mode rebuilds the tree on another root: the first node is now "Computer" where it
  // was "Library".
  EXPECT_EQ(Form->Tree->GetItems().GetFirstNode()->GetText(), "Computer");
  EXPECT_EQ(Form->Tree->GetSelected()->GetText(), "far.kpr");
  EXPECT_EQ(Form->GetLocation(), Root + "/Elsewhere/far.kpr");

  try {
    Form->Navigate(Root + "/Elsewhere/missing.kpr");
    // Reached when Navigate returns normally, which would otherwise let the test pass without
    // checking the message.
    ADD_FAILURE() << "a missing file was found";
  } catch (const EBrowseException& E) {
    EXPECT_EQ(E.GetMessage(),
              "Cannot find the file or folder '" + Root + "/Elsewhere/missing.kpr'.\rMake sure the path is correct.");
  }
  // A failed navigation leaves the previous location standing.
  EXPECT_EQ(Form->GetLocation(), Root + "/Elsewhere/far.kpr");

  // "All Files" in library-only mode leaves the mode as well.
  Form->SetLibraryOnly(true);
  // Without this check, the expectation after the click would hold even if the mode had never come
  // on.
  ASSERT_TRUE(Form->GetLibraryOnly());
  Form->AllFilesItemClick(nullptr);
  EXPECT_FALSE(Form->GetLibraryOnly());
  EXPECT_EQ(Form->GetFileTypeFilter(), nullptr);
  EXPECT_TRUE(Form->AllFilesItem->GetChecked());
}

TEST_F(FormBrowseDefinition, KeysActOnTheFocusedControlAndNotWhileNothingOrACaptionIsEdited) {
  Create();
  // Starts one level below the library root, so that Backspace has a level to go up.
  Form->Navigate(Library + "Spirals");
  ASSERT_EQ(Form->GetLocation(), Library + "Spirals");
  Form->SetActiveControl(Form->Tree);
  // Backspace goes up a level through the up button.
  EXPECT_TRUE(Key(8));
  EXPECT_EQ(Form->Tree->GetSelected(), Form->GetLibraryNode());
  EXPECT_EQ(Form->GetLocation(), Library);
  // Ctrl+L clicks the library-only item.
  EXPECT_TRUE(Key(scCtrl | 'L'));
  // The key toggles: the first press switches the mode off, the second switches it back on.
  EXPECT_FALSE(Form->GetLibraryOnly());
  EXPECT_TRUE(Key(scCtrl | 'L'));
  EXPECT_TRUE(Form->GetLibraryOnly());
  // Delete reaches the items only from the tree or the list.
  Form->SetActiveControl(Form->FileTypeInput);
  // Backspace, handled above with the tree active, is passed on while the file type box is active.
  EXPECT_FALSE(Key(8));
  EXPECT_FALSE(Key(46));
  EXPECT_FALSE(Key(scCtrl | 'Q'));
  // Return without an active control is passed on.
  Form->SetActiveControl(nullptr);
  EXPECT_FALSE(Key(13));
  // F1 is the modal browser's.
  EXPECT_FALSE(Key(112));
}

TEST_F(FormBrowseDefinition, SettingsRoundTripAndAViewStyleOutOfRangeIsClamped) {
  Create();
  // Library-only mode starts on and the formulas check starts off, so the 0 and 1 stored below
  // must come from the form's state and not from its defaults.
  Form->SetLibraryOnly(false);
  Form->GradientFilesItemClick(nullptr);
  Form->GroupByRatingItem->SetChecked(false);
  Form->SaveFormulasCheck->SetChecked(true);
  TBrowseMapSerializer Store;
  Form->SerializeSettings(&Store);
  EXPECT_EQ(Store.Values.at("LibraryOnly"), 0);
  // The filter is stored as a picture kind and turned back into a file type when read: bkFormula
  // below becomes the fiFormula type.
  EXPECT_EQ(Store.Values.at("VisibleFiles"), bkGradient);
  EXPECT_EQ(Store.Values.at("GroupByRating"), 0);
  EXPECT_EQ(Store.Values.at("SaveFormulas"), 1);
  EXPECT_EQ(Store.Values.at("ViewStyleEx"), 0);

  // The style 7 is past the last one and is read as bvReport instead of being rejected.
  Store.Values["ViewStyleEx"] = 7;
  Store.Values["VisibleFiles"] = bkFormula;
  Store.Values["SaveColor"] = 0;
  // Entries not overwritten above keep what the first pass stored, so LibraryOnly still reads 0
  // and SaveFormulas 1.
  Store.Reading = true;
  Form->SerializeSettings(&Store);
  EXPECT_EQ(Form->GetViewStyle(), bvReport);
  EXPECT_EQ(Form->GetFileTypeFilter(), GetFileTypes().GetFileType(fiFormula));
  EXPECT_FALSE(Form->GetLibraryOnly());
  EXPECT_FALSE(Form->SaveColorCheck->GetChecked());
  EXPECT_TRUE(Form->SaveFormulasCheck->GetChecked());
  // The stored 0 also reaches the popup menu's item, although the test unchecked the one in the
  // main menu.
  EXPECT_FALSE(Form->PopupGroupByRatingItem->GetChecked());
}

TEST_F(FormBrowseDefinition, AnEntryRenamedInTheListKeepsItsIdentifierAndANewFileShowsThroughTheFilter) {
  // Written before Create() and in binary mode, so the carriage returns in the text reach the disk
  // unchanged on any platform.
  const std::string Set = Library + "Spirals/set.kpr";
  std::ofstream(Set, std::ios::binary) << "Spiral {\r\nfractal:\r\n  title=\"Spiral\"\r\n}\r\n\r\n";
  Create();
  Form->Navigate(Set);
  // Going to a file instead of a folder makes the list show the entries inside it, which the
  // rename below depends on.
  ASSERT_EQ(Form->GetListStyle(), lsParameters);
  // The deferred rename, as the list's caption editor posts it.
  Form->Perform(WM_BROWSERENAMEITEM, reinterpret_cast<WPARAM>(new std::string("Spiral")),
                reinterpret_cast<LPARAM>(new std::string("Long arm")));
  // Read back from disk, so the checks see what the rename wrote and not what the list displays.
  std::unique_ptr<TEntryReader> Entries = TEntryReader::CreateFromFile(Set);
  ASSERT_EQ(Entries->GetCount(), 1);
  // Name and title both began as "Spiral"; the rename changes the title and leaves the name by
  // which the entry is identified.
  EXPECT_EQ(Entries->GetEntry(0)->GetName(), "Spiral");
  EXPECT_EQ(Entries->GetEntry(0)->GetTitle(), "Long arm");

  // A new parameter file made while formulas show (kept in the same
  // library): the filter changes so that it shows.
  GetUIConfigManager()->GetFolder()->SetFolder(foFormula, Library);
  // With formulas showing, a new .kpr file would be hidden. The formula folder was pointed at the
  // same library first, so the filter can change back without leaving it.
  Form->FormulaFilesItemClick(nullptr);
  Form->Navigate(Library + "Spirals");
  Form->NewFile("New Parameter File.kpr");
  EXPECT_TRUE(std::filesystem::exists(Library + "Spirals/New Parameter File.kpr"));
  EXPECT_EQ(Form->GetFileTypeFilter(), GetFileTypes().GetFileType(fiParameters));
  EXPECT_TRUE(Form->ParameterFilesItem->GetChecked());
  EXPECT_TRUE(Form->GetLibraryOnly());
  // The location stays at the folder and does not move on to the new file.
  EXPECT_EQ(Form->GetLocation(), Library + "Spirals");
}

}  // namespace
