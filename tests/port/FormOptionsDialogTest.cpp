/*
 * Drives the preferences dialog from stored settings through edits to OK or Cancel, and checks
 * what reaches the live settings and the store. The fixture installs its own settings manager over
 * a temporary home, saves and reloads it, and replaces the entry browser and the font family
 * query. Open builds the form, whose overridden dialog calls record each request and give the
 * answer set by the test. CloseWith ends the dialog, and Stored saves the settings and reads them
 * back as JSON. The process-wide state touched on the way is put back by the fixture's destructor.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "general/GenUtils.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "platform/vcl/Menus.h"
#include "port/FormOptionsDefinition.h"
#include "tests/port/UnboundFormLoad.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormOptions.h"
#include "ui/UiEditorTemplates.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

// The preferences dialog without a display: its definition loaded unbound
// and the dialog created as a window is, over a settings store of the test's
// own. The dialogs and services its buttons reach are answered by the test:
// settings read -> pages -> edits -> OK or Cancel -> sections -> store.

namespace {

// The key given to the settings manager and the id used to read the file must name the same store;
// they differ only in the trailing slash.
constexpr const char* OptionsDialogKey = "com.korvexalinth.optionsdialog.test/";
constexpr const char* OptionsDialogId = "com.korvexalinth.optionsdialog.test";

// One question put to the user, kept whole so that a test can check its text, kind and buttons
// afterwards.
struct TAsked {
  std::string Message;
  TMsgDlgType Type;
  TMsgDlgButtons Buttons;
};

// The dialog with its dialogs and services answered as the test says, and
// each call recorded.
class TAnsweredOptionsForm : public TOptionsForm {
public:
  using TOptionsForm::TOptionsForm;

  // The default answers as a cancelled dialog. A test's answer may also fill in the dialog it
  // gets, as a user would before accepting.
  std::function<bool(TCommonDialog*)> DialogAnswer = [](TCommonDialog*) { return false; };
  // clNone stands for a cancelled chooser, which hands back the colour it was offered.
  TColor ChosenColor = clNone;
  std::string ChosenFolder;  // empty: the chooser is cancelled
  // Starts as No, so a question the test did not prepare for is declined.
  int32_t AskAnswer = mrNo;

  // The calls are kept in order, with the values offered, so tests can check both that a dialog
  // was opened and what it started from.
  std::vector<TCommonDialog*> Dialogs;
  std::vector<TColor> ColorsOffered;
  std::vector<std::string> FolderTitles, FoldersOffered, Played;
  std::vector<TAsked> Asked;
  int32_t Emptied = 0;

protected:
  // Recorded before it is answered, so a cancelled dialog is counted as well.
  bool ExecuteDialog(TCommonDialog* Dialog) override {
    Dialogs.push_back(Dialog);
    return DialogAnswer(Dialog);
  }
  // There is no separate sign for cancelling: the caller gets its own colour back and ends up
  // where it was.
  TColor ChooseColorFor(TColor Color) override {
    ColorsOffered.push_back(Color);
    return ChosenColor == clNone ? Color : ChosenColor;
  }
  // As with the colour, cancelling returns the initial folder. The title and the folder offered go
  // into two lists that share their indexes.
  std::string SelectFolder(const std::string& Title, const std::string& InitialFolder) override {
    FolderTitles.push_back(Title);
    FoldersOffered.push_back(InitialFolder);
    return ChosenFolder.empty() ? InitialFolder : ChosenFolder;
  }
  void PlaySoundFile(const std::string& FileName) override { Played.push_back(FileName); }
  int32_t AskUser(const std::string& Message, TMsgDlgType Type, TMsgDlgButtons Buttons) override {
    Asked.push_back({Message, Type, Buttons});
    return AskAnswer;
  }
  // Only counts, so no real cache is touched by the tests.
  void EmptyCache() override { ++Emptied; }
};

// Registered with the settings manager to count its change notifications; 0 after Cancel and 1
// after OK are the expected numbers.
class TOptionsListener : public TObject {
public:
  void Changed(TObject*) { ++Count; }
  int32_t Count = 0;
};

// Serves both as the record of a call and as the prepared answer. In an answer only File and Entry
// are used; Type is there for the reader.
struct TBrowseCall {
  TFileTypeId Type;
  std::string File, Entry;
};

// Says yes to every family, so invented names such as "Editor Face" are accepted whatever fonts
// the machine has.
bool AnyFontFamily(const std::string&) { return true; }

class FormOptionsDialog : public testing::Test {
protected:
  // SetFontFamilyQuery installs the new query and returns the old one, which is kept along with a
  // copy of the library operations for the destructor.
  FormOptionsDialog() : FSavedQuery(SetFontFamilyQuery(&AnyFontFamily)), FLibrary(FormulaLibraryOperations()) {
    // Copied before any test runs, because OK with a new environment font changes the shared font
    // for the whole process.
    FSharedFont.Assign(GetSharedFont());
    SetConfigManager(MakeConfigManager<TUIConfigManager>(OptionsDialogKey, "Korvexalinth 2.0", 2, false));
    Config = GetUIConfigManager();
    Config->GetFolder()->SetFolder(foFormula, "/lib/Formulas/");
    Config->GetFolder()->SetFolder(foFormulaPublic, "/lib/Formulas/Public/");
    Config->GetFolder()->SetFolder(foImage, "/lib/Images/");
    // These limits differ from the 4 and 8 typed by EditEveryPage, so values left unwritten would
    // show up.
    Config->GetFractalConfig()->MaxThreadsEx = 16;
    Config->GetFractalConfig()->MinThreads = 2;
    Config->GetFractalConfig()->SoundFile = "/sounds/old.wav";
    Config->GetGeneralConfig()->Owner = "Before";
    // 1500 ms lies between the "1 second" and "2 seconds" items on purpose: it lets the OK test
    // see what a delay without an item shows.
    Config->GetGeneralConfig()->ToolInputDelay = 1500;
    // Added out of alphabetical order; the OK test expects "Alpha" first when the store is read
    // back, and the template added in the dialog last.
    TEditorTemplateList& Templates = *Config->GetEditorConfig()->GetTemplates();
    Templates.Clear();
    Templates.Add("zeta", "last", "z");
    Templates.Add("Alpha", "first", "a");
    // The program's path: what the dialog shows comes from the store.
    Config->Save();
    Config->Load();
    // Registered after the save and load above, so the count starts at 0 for what the dialog does.
    Config->AddListener(TNotifyEvent(&Listener, &TOptionsListener::Changed));
    FormulaLibraryOperations().BrowseForReplacement = [this](TFileTypeId Type, std::string& File,
                                                             std::string& Entry, const std::string&, int32_t) {
      // File and Entry are recorded as they came in, before they are overwritten with the answer.
      Browsed.push_back({Type, File, Entry});
      // An empty file means the browser was cancelled: false is returned and the caller's strings
      // stay untouched.
      if (BrowseAnswer.File.empty()) return false;
      File = BrowseAnswer.File;
      Entry = BrowseAnswer.Entry;
      return true;
    };
  }
  // The form goes first, while the settings it works with are still installed. The listener is
  // removed before the manager is dropped, and then the saved globals are restored.
  ~FormOptionsDialog() override {
    Form.reset();
    Config->RemoveListener(TNotifyEvent(&Listener, &TOptionsListener::Changed));
    SetConfigManager(nullptr);
    FormulaLibraryOperations() = FLibrary;
    SetFontFamilyQuery(FSavedQuery);
    SetSharedFont(FSharedFont);
  }

  // The order matters: the components must be loaded before AfterConstruction runs, since the
  // dialog fills its pages into them. The form stays owned by the fixture, and the reference is
  // good until Form is reset.
  TAnsweredOptionsForm& Open() {
    Form.reset(new TAnsweredOptionsForm(nullptr));
    LoadFormUnbound<TOptionsFormLoader>(*Form, "FormOptions");
    // A window made from its file starts hidden, as its file's window is.
    Form->Hide();
    // Called by hand as the last step of creation, because the form is loaded here separately from
    // its constructor.
    Form->AfterConstruction();
    return *Form;
  }
  // Closes the dialog as OK or Cancel end its modal run; whether it may
  // close.
  bool CloseWith(TModalResult Result) {
    // Starts as an ordinary close; the form refuses by changing it to caNone, as it does for a bad
    // folder.
    TCloseAction Action = caHide;
    Form->CloseWithResult(Result, Action);
    return Action != caNone;
  }
  // Saves first, so the result is the live settings as they would be written now, and not what an
  // earlier save left in the file.
  nlohmann::json Stored() {
    Config->Save();
    return Home.ReadJson(OptionsDialogId);
  }
  void SelectItem(TAdvListView* List, int32_t Index) { List->SetSelected(List->GetItems()[Index]); }
  // The location input edits the selected folder, so the row is selected before the text is set.
  // The input handler is then called directly, in place of a keystroke.
  void TypeFolder(int32_t Index, const std::string& Text) {
    SelectItem(Form->FolderList, Index);
    Form->FolderLocationInput->SetText(Text);
    Form->FolderLocationInputInput(Form->FolderLocationInput);
  }
  // Returns false for a dialog of another class, which counts as cancelled. Each accepted font
  // gets size 17, the number the tests look for.
  static bool AnswerFont(TCommonDialog* Dialog, const char* Name) {
    auto* Fonts = dynamic_cast<TFontDialog*>(Dialog);
    if (Fonts == nullptr) return false;
    Fonts->GetFont().SetName(Name);
    Fonts->GetFont().SetSize(17);
    return true;
  }

  // Edits on every page, each through its control or button.
  void EditEveryPage() {
    // The steps share DialogAnswer, BrowseAnswer, ChosenColor and ChosenFolder, so each answer is
    // set just before the button that uses it. The last ones stay in force after the method
    // returns. The expected results are listed in the OK test.
    TAnsweredOptionsForm& F = *Form;
    // Row 2 is the Ctrl+click action, read back later as GetLeftAction(meCtrlClick).
    SelectItem(F.MouseActionList, 2);
    F.MouseActionInput->SetItemIndex(maRotate);
    F.MouseActionInputClick(F.MouseActionInput);
    // Typed in seconds and stored in milliseconds: 2.5 becomes 2500.
    F.MouseAnimDurationInput->SetText("2.5");
    // The maximum is deliberately below the minimum typed next: 4 against 8. After OK both are
    // stored as 4.
    F.FractalMaxThreadInput->SetText("4");
    F.FractalMinThreadInput->SetText("8");
    F.ChosenColor = 0x123456;
    F.FractalBackgroundSelectButtonClick(F.FractalBackgroundSelectButton);
    // The cast holds only while a file dialog is the next one opened, so the answer must be
    // replaced before a font or colour button is clicked.
    F.DialogAnswer = [](TCommonDialog* Dialog) {
      static_cast<TOpenDialog*>(Dialog)->SetFileName("/sounds/new.wav");
      return true;
    };
    F.FractalSoundSelectButtonClick(F.FractalSoundSelectButton);
    BrowseAnswer = {fiParameters, "/pars/chosen.kpr", "Chosen"};
    F.DefaultParamBrowseButtonClick(F.DefaultParamBrowseButton);
    BrowseAnswer = {fiGradient, "/grads/chosen.kgr", "Sunset"};
    F.GradientBrowseButtonClick(F.GradientBrowseButton);
    F.DialogAnswer = [](TCommonDialog* Dialog) { return AnswerFont(Dialog, "Editor Face"); };
    F.EditorFontButtonClick(F.EditorFontButton);
    // The Ctrl+A that follows adds a template only while the editor page is the active one.
    F.PageControl->SetActivePage(F.EditorTab);
    bool Handled = false;
    F.FormShortCut(scCtrl | 'A', Handled);
    F.EditorTabSizeInput->SetText("3");
    // "Keywords", found from the sample's "param", turned red.
    F.SyntaxEdit->SetCaretXY(TBufferCoord{3, 17});
    // The click handler reads the caret set above and selects the element found there, so the
    // colour chosen next goes to "Keywords".
    F.SyntaxEditClick(F.SyntaxEdit);
    F.DialogAnswer = [](TCommonDialog* Dialog) {
      static_cast<TColorDialog*>(Dialog)->SetColor(0x0000FF);
      return true;
    };
    F.SyntaxForegroundColorClick(F.SyntaxForegroundColor);
    // Row 1 is the preview kind that the OK test reads through GetPreviewFileType(1).
    SelectItem(F.BrowserFormulaList, 1);
    // Item 1 is the custom parameter set, the choice that goes with a file and entry of its own;
    // these are browsed for next.
    F.BrowserFormulaDefaultInput->SetItemIndex(1);
    F.BrowserFormulaControlChange(F.BrowserFormulaDefaultInput);
    BrowseAnswer = {fiParameters, "/pars/preview.kpr", "Preview"};
    F.BrowserFormulaBrowseButtonClick(F.BrowserFormulaBrowseButton);
    F.DialogAnswer = [](TCommonDialog* Dialog) { return AnswerFont(Dialog, "Entry Face"); };
    F.BrowserFontButtonClick(F.BrowserFontButton);
    F.BrowserPreviewWidthInput->SetText("80");
    F.EnvironmentNameInput->SetText("After");
    // Item 2 is "2 seconds", stored as 2000 in place of the 1500 set by the fixture.
    F.EnvironmentMiscDelayInput->SetItemIndex(2);
    F.DialogAnswer = [](TCommonDialog* Dialog) { return AnswerFont(Dialog, "Environment Face"); };
    F.EnvironmentFontButtonClick(F.EnvironmentFontButton);
    F.ChosenFolder = "/pictures";
    SelectItem(F.FolderList, foImage);
    F.FolderBrowseButtonClick(F.FolderBrowseButton);
    TypeFolder(FolderSearchPathsItem, "/extra/one; /extra/two");
  }

  // Declared first, so the temporary home exists before the constructor makes the settings manager
  // and is the last member to go.
  TTempConfigHome Home;
  // Borrowed from the installed manager and not valid once the destructor has taken that manager
  // out.
  TUIConfigManager* Config = nullptr;
  TOptionsListener Listener;
  std::unique_ptr<TAnsweredOptionsForm> Form;
  // The empty file makes the browser act as cancelled until a test sets an answer.
  TBrowseCall BrowseAnswer{fiParameters, "", ""};
  std::vector<TBrowseCall> Browsed;

private:
  // What the constructor found in the process-wide settings, handed back by the destructor for the
  // tests that run after this one.
  TFontFamilyQuery FSavedQuery;
  TFormulaLibraryOperations FLibrary;
  TFont FSharedFont;
};

// Cancel has to discard the edits made through buttons as well as the typed ones, so each page
// works on copies until OK.
TEST_F(FormOptionsDialog, CancelAfterEditsOnEveryPageLeavesTheSettingsAsTheyWere) {
  const nlohmann::json Before = Stored();
  Open();
  EditEveryPage();
  EXPECT_TRUE(CloseWith(mrCancel));
  // The form is destroyed before the store is read, so anything it writes on its way out is part
  // of the comparison.
  Form.reset();
  EXPECT_EQ(Listener.Count, 0);
  // Every key of the store, the templates and the syntax colours among them;
  // the dialog's own placement and page aside.
  nlohmann::json After = Stored();
  // Placement and page are kept even on Cancel, so the section must exist; only then is it taken
  // out of the comparison.
  ASSERT_TRUE(After.contains("Forms"));
  After.erase("Forms");
  EXPECT_EQ(After, Before);
}

TEST_F(FormOptionsDialog, OkWritesEveryPageIntoTheStoreAndNotifiesOnce) {
  TAnsweredOptionsForm& F = Open();
  EXPECT_EQ(F.GetCaption(), "Preferences");
  // A stored delay no item offers shows the first item.
  EXPECT_EQ(F.EnvironmentMiscDelayInput->GetItemIndex(), 0);
  // The fixture's values are all replaced here, so what is read back below can only come from the
  // dialog.
  EditEveryPage();
  // A typed text that its check refuses is not taken.
  F.FractalSpeedInput->SetTextQuiet("51");
  // 51 is refused by the input's own check, yet the dialog can still be closed with OK right
  // after.
  EXPECT_FALSE(F.FractalSpeedInput->DoValidate());
  EXPECT_TRUE(CloseWith(mrOk));
  // One notification for the whole dialog, not one for each page written.
  EXPECT_EQ(Listener.Count, 1);
  // The environment font reaches the windows made later in this run.
  EXPECT_EQ(GetSharedFont().GetName(), "Environment Face");
  EXPECT_EQ(GetSharedFont().GetSize(), 17);
  Form.reset();

  const nlohmann::json Written = Stored();
  // A second manager that is not installed: it has only the store to read from, so the checks
  // below see what was written and not what is in memory.
  auto Read = MakeConfigManager<TUIConfigManager>(OptionsDialogKey, "Korvexalinth 2.0", 2, false);
  Read->Load();
  const TFractalUIConfiguration& Fractal = *Read->GetFractalConfig();
  EXPECT_EQ(Fractal.GetLeftAction(meCtrlClick), maRotate);
  EXPECT_EQ(Fractal.AnimationDuration, 2500);
  EXPECT_EQ(Fractal.MaxThreadsEx, 4);
  // The 8 typed as minimum is brought down to the maximum of 4.
  EXPECT_EQ(Fractal.MinThreads, 4);
  EXPECT_EQ(Fractal.FormBackgroundColor, 0x123456);
  EXPECT_EQ(Fractal.SoundFile, "/sounds/new.wav");
  EXPECT_EQ(Fractal.PreviewFramesPerSecond, Config->GetFractalConfig()->PreviewFramesPerSecond);
  EXPECT_EQ(Fractal.DefaultFile, "/pars/chosen.kpr");
  EXPECT_EQ(Fractal.DefaultEntry, "Chosen");
  EXPECT_EQ(Read->GetGradientConfig()->DefaultFile, "/grads/chosen.kgr");
  EXPECT_EQ(Read->GetGradientConfig()->DefaultEntry, "Sunset");
  const TEditorUIConfiguration& Editor = *Read->GetEditorConfig();
  EXPECT_EQ(Editor.GetFont()->GetName(), "Editor Face");
  EXPECT_EQ(Editor.TabSize, 3);
  ASSERT_EQ(Editor.GetTemplates()->GetCount(), 3);
  EXPECT_EQ(Editor.GetTemplates()->GetItem(0)->Pattern, "Alpha");
  // The template added with Ctrl+A keeps its placeholder text and stands after the two from the
  // fixture.
  EXPECT_EQ(Editor.GetTemplates()->GetItem(2)->Pattern, "(pattern)");
  EXPECT_EQ(Editor.GetAttributes()->GetAttribute(tkKey)->GetForeground(), 0x0000FF);
  // An element that was not edited keeps its colour, so writing one attribute does not disturb the
  // others.
  EXPECT_EQ(Editor.GetAttributes()->GetAttribute(tkComment)->GetForeground(),
            Config->GetEditorConfig()->GetAttributes()->GetAttribute(tkComment)->GetForeground());
  const TBrowserUIConfiguration& Browser = *Read->GetBrowserConfig();
  const TFileType* Formula = TBrowserConfiguration::GetPreviewFileType(1);
  EXPECT_EQ(Browser.GetPreviewFileName(Formula), "/pars/preview.kpr");
  EXPECT_EQ(Browser.GetPreviewEntry(Formula), "Preview");
  EXPECT_EQ(Browser.GetEntryFont()->GetName(), "Entry Face");
  EXPECT_EQ(Browser.PreviewWidth, 80);
  EXPECT_EQ(Read->GetGeneralConfig()->Owner, "After");
  EXPECT_EQ(Read->GetGeneralConfig()->ToolInputDelay, 2000);
  // The chooser returned "/pictures"; the settings keep folders with a trailing slash.
  EXPECT_EQ(Read->GetFolder()->GetFolder(foImage), "/pictures/");
  EXPECT_EQ(Read->GetFolder()->GetSearchPathsText(), "/extra/one; /extra/two");
  // but never the store.
  for (const auto& [Key, Value] : Written["General"].items()) EXPECT_EQ(Key.find("Font"), std::string::npos) << Key;
}

// The page may change only the form's copy of the attributes. Key below is that copy and Live the
// one in the settings, and the two are compared at the end.
TEST_F(FormOptionsDialog, SyntaxPageEditsTheCopiedAttributes) {
  TAnsweredOptionsForm& F = Open();
  TSynHighlighterAttributes& Live = *Config->GetEditorConfig()->GetAttributes()->GetAttribute(tkKey);
  const TColor LiveForeground = Live.GetForeground();
  EXPECT_EQ(F.SyntaxList->GetItemIndex(), tkComment);
  // The sample shows the working attributes.
  auto* Highlighter = dynamic_cast<TSynKorvexalinthSyn*>(F.SyntaxEdit->GetHighlighter());
  ASSERT_NE(Highlighter, nullptr);
  // Sharing one attribute set with the highlighter is what lets the sample follow an edit at once.
  EXPECT_EQ(Highlighter->GetAttributes(), F.GetSyntaxAttributes());
  EXPECT_NE(F.GetSyntaxAttributes(), Config->GetEditorConfig()->GetAttributes());

  // A click on "param" (line 17) shows "Keywords": bold, the system colours.
  F.SyntaxEdit->SetCaretXY(TBufferCoord{4, 17});
  F.SyntaxEditClick(F.SyntaxEdit);
  ASSERT_EQ(F.SyntaxList->GetItemIndex(), tkKey);
  TSynHighlighterAttributes& Key = *F.GetSyntaxAttributes()->GetAttribute(tkKey);
  EXPECT_TRUE(F.SyntaxBoldCheck->GetChecked());
  EXPECT_FALSE(F.SyntaxItalicCheck->GetChecked());
  EXPECT_TRUE(F.SyntaxForegroundCheck->GetChecked());
  EXPECT_TRUE(F.SyntaxBackgroundCheck->GetChecked());
  // The box needs a real colour to paint, while the attribute itself keeps the system colour
  // clWindowText.
  EXPECT_EQ(F.SyntaxForegroundColor->GetColor(), ColorToRGB(clWindowText));
  // Past the end of a line nothing changes.
  F.SyntaxEdit->SetCaretXY(TBufferCoord{30, 17});
  F.SyntaxEditClick(F.SyntaxEdit);
  EXPECT_EQ(F.SyntaxList->GetItemIndex(), tkKey);

  // The colour box through the colour dialog, which starts at the box's
  // colour; cancelled it changes nothing.
  TColor Offered = clNone;
  // Captures a local by reference, so it must be replaced before that local goes out of scope,
  // which the next assignment does.
  F.DialogAnswer = [&Offered](TCommonDialog* Dialog) {
    Offered = static_cast<TColorDialog*>(Dialog)->GetColor();
    return false;
  };
  F.SyntaxBackgroundColorClick(F.SyntaxBackgroundColor);
  EXPECT_EQ(Offered, ColorToRGB(clWindow));
  // Still the symbolic clWindow and not the RGB value the dialog was opened with: a cancelled
  // dialog must not turn a system colour into a fixed one.
  EXPECT_EQ(Key.GetBackground(), clWindow);
  EXPECT_TRUE(F.SyntaxBackgroundCheck->GetChecked());
  F.DialogAnswer = [](TCommonDialog* Dialog) {
    static_cast<TColorDialog*>(Dialog)->SetColor(0x0000FF);
    return true;
  };
  F.SyntaxForegroundColorClick(F.SyntaxForegroundColor);
  EXPECT_EQ(Key.GetForeground(), 0x0000FF);
  EXPECT_EQ(F.SyntaxForegroundColor->GetColor(), 0x0000FF);
  // A fixed colour has been chosen, so the system colour check goes off by itself.
  EXPECT_FALSE(F.SyntaxForegroundCheck->GetChecked());
  // Unchecking the system colour does nothing; checking gives it back.
  F.SyntaxBackgroundCheck->SetChecked(false);
  // There is no fixed colour to go to yet, so the attribute stays on clWindow until one is picked.
  EXPECT_EQ(Key.GetBackground(), clWindow);
  F.SyntaxForegroundCheck->SetChecked(true);
  EXPECT_EQ(Key.GetForeground(), clWindowText);
  EXPECT_EQ(F.SyntaxForegroundColor->GetColor(), ColorToRGB(clWindowText));
  F.SyntaxBoldCheck->SetChecked(false);
  F.SyntaxUnderlineCheck->SetChecked(true);
  // The style is the set of checked boxes: with bold off and underline on, only fsUnderline is
  // left.
  EXPECT_EQ(Key.GetStyle(), fsUnderline);

  // Another element shows its own attribute without writing the checks back.
  F.SyntaxList->SetItemIndex(tkNumber);
  // Showing "number" sets the checks from its own style. If that ran the check handlers as if
  // clicked, the new state could be written to an attribute, which the next lines rule out for
  // Key.
  F.SyntaxListClick(F.SyntaxList);
  EXPECT_FALSE(F.SyntaxUnderlineCheck->GetChecked());
  EXPECT_EQ(Key.GetStyle(), fsUnderline);
  EXPECT_EQ(Live.GetForeground(), LiveForeground);
  // The live keyword is still bold, although its copy has lost bold and gained underline.
  EXPECT_EQ(Live.GetStyle(), fsBold);
}

// Goes through the buttons one after another on a single open dialog, first cancelled and then
// accepted where both matter. The recorded lists keep growing, so the counts include earlier
// clicks.
TEST_F(FormOptionsDialog, ButtonsOpenTheirDialogsAndTakeOnlyAnAcceptedAnswer) {
  TAnsweredOptionsForm& F = Open();
  // Sounds: the select dialog over the current file; the test button plays
  // what is chosen, and nothing while the file is empty.
  F.FractalSoundSelectButtonClick(F.FractalSoundSelectButton);
  ASSERT_EQ(F.Dialogs.size(), 1u);
  EXPECT_EQ(F.Dialogs[0], F.OpenDialog);
  EXPECT_EQ(F.OpenDialog->GetFileName(), "/sounds/old.wav");
  EXPECT_EQ(F.OpenDialog->GetTitle(), "Select sound file");
  EXPECT_EQ(F.OpenDialog->GetFilter(), "WAV|*.wav|AIFF|*.aiff");
  EXPECT_EQ(F.OpenDialog->GetDefaultExt(), "wav");
  F.FractalSoundTestButtonClick(F.FractalSoundTestButton);
  F.FractalRenderTestButtonClick(F.FractalRenderTestButton);
  // Two test buttons were clicked but only one sound is played, since the render sound is still
  // empty.
  EXPECT_EQ(F.Played, std::vector<std::string>{"/sounds/old.wav"});
  F.DialogAnswer = [](TCommonDialog* Dialog) {
    static_cast<TOpenDialog*>(Dialog)->SetFileName("/sounds/render.aiff");
    return true;
  };
  F.FractalRenderSelectButtonClick(F.FractalRenderSelectButton);
  F.FractalRenderTestButtonClick(F.FractalRenderTestButton);
  EXPECT_EQ(F.Played.back(), "/sounds/render.aiff");
  // Both sounds use the same open dialog, so this makes sure that choosing one does not overwrite
  // the other.
  EXPECT_EQ(F.GetPages().SoundFile, "/sounds/old.wav");
  EXPECT_EQ(F.GetPages().RenderSoundFile, "/sounds/render.aiff");

  // The background colour: the chooser starts at the box's colour.
  const TColor Background = F.FractalBackgroundBox->GetColor();
  F.FractalBackgroundSelectButtonClick(F.FractalBackgroundSelectButton);
  // ChosenColor is still clNone, so the chooser gives back the colour it was offered and the box
  // stays as it was.
  EXPECT_EQ(F.ColorsOffered, std::vector<TColor>{Background});
  EXPECT_EQ(F.FractalBackgroundBox->GetColor(), Background);

  // Entries: the browser gets the real path and the type; a cancelled
  // browser leaves the inputs alone; the inputs show the display form.
  const std::string Documents = Home.Folder + "/Documents/Pars/mine.kpr";
  F.DefaultParamFileNameInput->SetText(PathToDisplay(Documents));
  F.DefaultParamEntryInput->SetText("Old");
  F.DefaultParamBrowseButtonClick(F.DefaultParamBrowseButton);
  ASSERT_EQ(Browsed.size(), 1u);
  EXPECT_EQ(Browsed[0].Type, fiParameters);
  // The input holds the display form of the path, which is turned back into the real one before it
  // goes to the browser.
  EXPECT_EQ(Browsed[0].File, Documents);
  EXPECT_EQ(Browsed[0].Entry, "Old");
  EXPECT_EQ(F.DefaultParamEntryInput->GetText(), "Old");
  BrowseAnswer = {fiGradient, Home.Folder + "/Documents/g.kgr", "New"};
  F.GradientBrowseButtonClick(F.GradientBrowseButton);
  EXPECT_EQ(Browsed.back().Type, fiGradient);
  EXPECT_EQ(F.GradientFileNameInput->GetText(), PathToDisplay(Home.Folder + "/Documents/g.kgr"));
  EXPECT_EQ(F.GradientEntryInput->GetText(), "New");

  // The preview kinds are captioned with their types' long names.
  SelectItem(F.BrowserFormulaList, 2);
  // The change handler is called directly with the selected row, as the list would do on a new
  // selection.
  F.BrowserFormulaListChange(F.BrowserFormulaList, F.BrowserFormulaList->GetItems()[2], ctState);
  EXPECT_EQ(F.BrowserFormulaList->GetItems()[2]->GetCaption(), "Coloring Algorithm");
  EXPECT_EQ(F.BrowserFormulaPreviewLabel->GetCaption(), "Coloring Algorithm &previews:");
  BrowseAnswer = {fiParameters, "/pars/c.kpr", "Colors"};
  F.BrowserFormulaDefaultInput->SetItemIndex(1);
  F.BrowserFormulaControlChange(F.BrowserFormulaDefaultInput);
  F.BrowserFormulaBrowseButtonClick(F.BrowserFormulaBrowseButton);
  EXPECT_EQ(Browsed.back().Type, fiParameters);
  // The list row describes the choice in words, built from the entry and file just browsed; it
  // changes with the inputs, before any OK.
  EXPECT_EQ(F.BrowserFormulaList->GetItems()[2]->GetSubItems().Get(0), "Based on current layer, or on Colors in /pars/c.kpr");
  EXPECT_EQ(F.BrowserFormulaEntryInput->GetText(), "Colors");

  // Folders: the chooser titled after the item, from the working folder;
  // cancelled, the folder stays.
  SelectItem(F.FolderList, foImage);
  F.FolderListChange(F.FolderList, F.FolderList->GetItems()[foImage], ctState);
  F.FolderBrowseButtonClick(F.FolderBrowseButton);
  EXPECT_EQ(F.FolderTitles, std::vector<std::string>{"Select Image library"});
  // Offered without the trailing slash that the settings hold: "/lib/Images/" becomes
  // "/lib/Images" in the dialog.
  EXPECT_EQ(F.FoldersOffered, std::vector<std::string>{"/lib/Images"});
  EXPECT_EQ(F.GetPages().Folders[foImage], "/lib/Images");
  F.ChosenFolder = "/pictures";
  F.FolderBrowseButtonClick(F.FolderBrowseButton);
  // The working folder, the dialog's own copy, changes together with the text of its list row.
  EXPECT_EQ(F.GetPages().Folders[foImage], "/pictures");
  EXPECT_EQ(F.FolderList->GetItems()[foImage]->GetSubItems().Get(0), "/pictures");

  // The preview cache is emptied only on Yes.
  F.BrowserEmptyButtonClick(F.BrowserEmptyButton);
  // AskAnswer is still mrNo at this point, so the question is asked but the cache is left alone.
  EXPECT_EQ(F.Emptied, 0);
  F.AskAnswer = mrYes;
  F.BrowserEmptyButtonClick(F.BrowserEmptyButton);
  EXPECT_EQ(F.Emptied, 1);
  // One question for each click, whichever way it was answered.
  ASSERT_EQ(F.Asked.size(), 2u);
  EXPECT_EQ(F.Asked[0].Message, EmptyPreviewCacheQuestion());
  EXPECT_EQ(F.Asked[0].Type, mtConfirmation);
  EXPECT_EQ(F.Asked[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));

  // Fonts: the dialog starts from the panel's; the editor's goes to the code
  // memo and the syntax sample too; a cancelled one changes nothing.
  const std::string EditorFace = F.EditorFontPanel->GetFont().GetName();
  std::string OfferedFace = "none";
  F.DialogAnswer = [&OfferedFace](TCommonDialog* Dialog) {
    OfferedFace = static_cast<TFontDialog*>(Dialog)->GetFont().GetName();
    return false;
  };
  F.EditorFontButtonClick(F.EditorFontButton);
  EXPECT_EQ(OfferedFace, EditorFace);
  EXPECT_EQ(F.EditorFontPanel->GetFont().GetName(), EditorFace);
  F.DialogAnswer = [](TCommonDialog* Dialog) { return AnswerFont(Dialog, "Chosen Face"); };
  F.EditorFontButtonClick(F.EditorFontButton);
  // One chosen font has to reach all three places that show editor text.
  for (TFont* Font : {&F.EditorFontPanel->GetFont(), &F.EditorCodeMemo->GetFont(), &F.SyntaxEdit->GetEditFont()}) {
    EXPECT_EQ(Font->GetName(), "Chosen Face");
    EXPECT_EQ(Font->GetSize(), 17);
  }
  // The live settings keep their font, as the dialog has not been closed with OK.
  EXPECT_NE(Config->GetEditorConfig()->GetFont()->GetName(), "Chosen Face");
}

// OK applies page after page, and the folder check comes after the general settings. A refusal
// therefore leaves some settings changed but sends no notification.
TEST_F(FormOptionsDialog, APublicFolderOutsideTheLibraryKeepsTheDialogOpen) {
  TAnsweredOptionsForm& F = Open();
  F.EnvironmentNameInput->SetText("After");
  TypeFolder(foImage, "/pictures");
  TypeFolder(foFormulaPublic, "/elsewhere/Public");
  // The public folder lies outside "/lib/Formulas/", so the form answers with caNone and stays
  // open for a correction.
  EXPECT_FALSE(CloseWith(mrOk));
  ASSERT_EQ(F.Asked.size(), 1u);
  EXPECT_EQ(F.Asked[0].Message, "The Public formulas folder must be located in the main formula library");
  EXPECT_EQ(F.Asked[0].Type, mtError);
  EXPECT_EQ(Listener.Count, 0);
  // The pages before the folders stay applied; no folder is stored.
  EXPECT_EQ(Config->GetGeneralConfig()->Owner, "After");
  // The image folder was valid by itself, but the folders are taken together or not at all.
  EXPECT_EQ(Config->GetFolder()->GetFolder(foImage), "/lib/Images/");
  EXPECT_EQ(Config->GetFolder()->GetFolder(foFormulaPublic), "/lib/Formulas/Public/");

  // Corrected, OK applies everything again.
  TypeFolder(foFormulaPublic, "/LIB/formulas/Mine");
  // "/LIB/formulas/Mine" counts as inside "/lib/Formulas/", so the comparison ignores case; the
  // folder is still stored as typed.
  EXPECT_TRUE(CloseWith(mrOk));
  // The refused attempt added nothing, so the total after the second OK is 1.
  EXPECT_EQ(Listener.Count, 1);
  EXPECT_EQ(Config->GetFolder()->GetFolder(foImage), "/pictures/");
  EXPECT_EQ(Config->GetFolder()->GetFolder(foFormulaPublic), "/LIB/formulas/Mine/");
}

TEST_F(FormOptionsDialog, TemplateShortcutsActOnlyOnTheEditorPageWithCtrlAlone) {
  TAnsweredOptionsForm& F = Open();
  // The two templates from the fixture; the expected numbers below are relative to this.
  const int32_t Count = F.GetTemplates().GetCount();
  struct TCase {
    TTabSheet* Page;
    uint16_t ShortCut;
    bool Handled;
    int32_t Templates;
  };
  // The rows run in order on one form and build on each other: the fifth adds a template, giving
  // Count + 1, the sixth deletes it again, and the last shows that Ctrl+D on another page deletes
  // nothing. Moving a row changes the numbers expected after it.
  const TCase Cases[] = {{F.MouseTab, scCtrl | 'A', false, Count},
                         {F.SyntaxTab, scCtrl | 'A', false, Count},
                         {F.EditorTab, scCtrl | scShift | 'A', false, Count},
                         {F.EditorTab, 'A', false, Count},
                         {F.EditorTab, scCtrl | 'A', true, Count + 1},
                         {F.EditorTab, scCtrl | 'D', true, Count},
                         {F.FoldersTab, scCtrl | 'D', false, Count}};
  for (const TCase& C : Cases) {
    F.PageControl->SetActivePage(C.Page);
    // Starts as false for each row, so a true value can only come from the form's handler.
    bool Handled = false;
    F.FormShortCut(C.ShortCut, Handled);
    EXPECT_EQ(Handled, C.Handled) << C.Page->GetName() << " " << C.ShortCut;
    EXPECT_EQ(F.GetTemplates().GetCount(), C.Templates) << C.Page->GetName() << " " << C.ShortCut;
    if (C.ShortCut == (scCtrl | 'A') && C.Handled) {
      // Indexes start at 0, so the item at Count is the one just added after the existing ones;
      // its pattern is shown in the input, ready to be edited.
      EXPECT_EQ(F.EditorTemplatesList->GetItems()[Count]->GetCaption(), "(pattern)");
      EXPECT_EQ(F.EditorPatternInput->GetText(), "(pattern)");
    }
  }
}

}  // namespace
