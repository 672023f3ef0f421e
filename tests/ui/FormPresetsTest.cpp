/*
 * Drives preset files and the preset menu against a system folder that is new for each test, so
 * real files are written and read back. Entries are added, moved, renamed or deleted in a
 * TPresetFile in memory, and Save is the step that puts them on disk. UpdatePresetMenu and
 * OpenPresetFile work from the saved file, which is why the tests call Save before either is
 * expected to see a preset. A preset's menu item is tied to the file through the entry index in
 * its tag.
 */
#include "ui/FormPresets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "platform/vcl/Menus.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"

namespace {

// The program's settings with the system folder in a fresh folder.
class FormPresetsTest : public testing::Test, public TUiShellTestBase {
protected:
  // Folder is a member and so exists before this body runs. PresetFileName builds its paths from
  // foSystem, so without this redirection the tests would work on the real presets.
  FormPresetsTest() { GetConfigManager()->GetFolder()->SetFolder(foSystem, Folder.Path() + "/"); }

  // A slot preset's body with Caption, as the slot writer writes it.
  static std::string Body(const std::string& Caption) {
    return "formula:\r\n  caption=\"" + Caption + "\" filename=\"Standard.kxm\" entry=Mandelbrot\r\n";
  }
  static std::vector<std::string> Names(TPresetFile& File) {
    std::vector<std::string> Result;
    for (int32_t I = 0; I < File.GetCount(); ++I) Result.push_back(File.GetEntryName(I));
    return Result;
  }
  // The presets file of formula presets with an entry per caption, saved.
  void SaveFormulaPresets(const std::vector<std::string>& Captions) {
    // TPresetFile loads what is already on disk, so a file left by an earlier loop case has to go
    // first; otherwise its A would still be there and the new A would be named A1.
    std::remove(PresetFileName(fiFormulaPreset).c_str());
    TPresetFile File(PresetFileName(fiFormulaPreset));
    for (const std::string& Caption : Captions) File.Add(Body(Caption), Caption);
    File.Save();
  }

  utils_test::TTempFolder Folder;
};

using TPresetNames = std::vector<std::string>;

TEST_F(FormPresetsTest, TheFileOfEachKindLivesInTheSystemFolder) {
  EXPECT_EQ(PresetFileName(fiLayerPreset), Folder / "Layer Presets.kps");
  EXPECT_EQ(PresetFileName(fiTransformPreset), Folder / "Transformation Presets.kps");
  EXPECT_EQ(PresetFileName(fiFormulaPreset), Folder / "Fractal Formula Presets.kps");
  EXPECT_EQ(PresetFileName(fiInsidePreset), Folder / "Inside Coloring Algorithm Presets.kps");
  EXPECT_EQ(PresetFileName(fiOutsidePreset), Folder / "Outside Coloring Algorithm Presets.kps");
}

TEST_F(FormPresetsTest, EqualCaptionsGetNumberedNamesAndBlanksGiveDefault) {
  TPresetFile File(PresetFileName(fiFormulaPreset));
  EXPECT_EQ(File.GetCount(), 0) << "a missing file is empty";
  EXPECT_EQ(File.Add(Body("My Set"), "My Set"), 0);
  EXPECT_EQ(File.Add(Body("My Set"), "My Set"), 1);
  EXPECT_EQ(File.Add(Body("My Set"), "My Set"), 2);
  EXPECT_EQ(File.Add(Body("  "), " \t "), 3);
  // Blanks drop out of the entry name, and a name already taken gets a number counted from 1: the
  // third "My Set" becomes MySet2. The caption in the body keeps its blanks, so entry 1 still
  // displays as "My Set".
  EXPECT_EQ(Names(File), (TPresetNames{"MySet", "MySet1", "MySet2", "Default"}));
  EXPECT_EQ(File.GetDisplayCaption(1), "My Set");
  EXPECT_FALSE(utils_test::Exists(PresetFileName(fiFormulaPreset))) << "nothing reaches the disk before Save";
}

TEST_F(FormPresetsTest, MovesEndAtTheirTargetAndOnlySaveWritesTheFile) {
  struct TCase {
    int32_t From, To;
    TPresetNames Order;
  };
  // To is the index the entry ends at, counted with the entry already taken out: moving A from 0
  // to 2 in A, B, C gives B, C, A.
  const TCase Cases[] = {
      {0, 1, {"B", "A", "C"}},
      {0, 2, {"B", "C", "A"}},
      {2, 0, {"C", "A", "B"}},
      {1, 1, {"A", "B", "C"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.From << " to " << Case.To);
    SaveFormulaPresets({"A", "B", "C"});
    const std::string Saved = utils_test::ReadFile(PresetFileName(fiFormulaPreset));
    {
      // Going out of scope without Save must discard the changes, so the destructor may not write.
      TPresetFile Dropped(PresetFileName(fiFormulaPreset));
      Dropped.Move(Case.From, Case.To);
      Dropped.Delete(0);
    }
    EXPECT_EQ(utils_test::ReadFile(PresetFileName(fiFormulaPreset)), Saved) << "dropped changes leave the bytes as they were";
    TPresetFile File(PresetFileName(fiFormulaPreset));
    File.Move(Case.From, Case.To);
    File.Save();
    TPresetFile Again(PresetFileName(fiFormulaPreset));
    EXPECT_EQ(Names(Again), Case.Order);
    EXPECT_EQ(Again.GetDisplayCaption(0), Case.Order[0]);
  }
}

TEST_F(FormPresetsTest, RenameRewritesTheTextAndKeepsThePlace) {
  TPresetFile File(PresetFileName(fiFormulaPreset));
  File.Add("formula:\r\n  caption=\"Old\" filename=\"Standard.kxm\" entry=Mandelbrot p_Bailout=1E4\r\n"
           "inside:\r\n  caption=Other\r\n",
           "Old");
  File.Add(Body("Second"), "Second");
  File.Add(Body("New Name"), "New Name");
  // Entry 2 already owns NewName, so entry 0 becomes NewName1 although its caption is exactly "New
  // Name".
  File.Rename(0, "New Name");
  EXPECT_EQ(Names(File), (TPresetNames{"NewName1", "Second", "NewName"}));
  EXPECT_EQ(File.GetDisplayCaption(0), "New Name");
  // GetEntryText gives the body without its header and closing brace, so both are put round it
  // before it can be parsed as an entry.
  const std::unique_ptr<TEntryReader> Text = TEntryReader::CreateFromText(
      "Copy {\r\n" + File.GetEntryText(0) + "}\r\n");
  const std::unique_ptr<TParReader> Reader = TParReader::CreateFromEntry(*Text->GetEntry(0));
  std::vector<std::string> Items;
  for (;;) {
    // A section header comes back as an empty name with the section set; an empty name and an
    // empty section together mean the end.
    const std::string Name = Reader->ReadItem();
    if (Name.empty() && Reader->GetSection().empty()) break;
    // Quoted values get just an opening quote as their mark, which is why the expected strings
    // have no closing one.
    Items.push_back(Name.empty() ? Reader->GetSection() + ":"
                                 : Name + (Reader->GetQuoted() ? "=\"" : "=") + Reader->GetValue());
  }
  // The first caption takes the new one; quoted values stay quoted, the
  // others are written in lower case (the later caption among them).
  EXPECT_EQ(Items, (TPresetNames{"formula:", "caption=\"New Name", "filename=\"Standard.kxm", "entry=mandelbrot",
                           "p_bailout=1e4", "inside:", "caption=other"}));
  // The entry being renamed must not count as a clash with itself, or this would give Second1.
  File.Rename(1, "Second");
  EXPECT_EQ(Names(File), (TPresetNames{"NewName1", "Second", "NewName"})) << "its own name is free again";
}

TEST_F(FormPresetsTest, TheMenuIsRebuiltOncePerFileAgeAndSkipsEntriesWithoutCaption) {
  TMenuItem Menu(nullptr);
  const char* const Layout[] = {"&Recent", "-", "-", "&Edit Presets..."};
  for (const char* Caption : Layout) {
    auto* Item = new TMenuItem(nullptr);
    Item->SetCaption(Caption);
    Menu.Add(Item);
  }
  TMenuItem* Opening = Menu.GetItem(1);
  TFileAge Age;
  const TNotifyEvent Click;
  // Age is updated by the call and compared at the next one, so the same variable is passed
  // throughout.
  UpdatePresetMenu(&Menu, fiFormulaPreset, Click, Age);
  EXPECT_EQ(Menu.GetCount(), 4);
  EXPECT_FALSE(Opening->GetVisible()) << "no file: no presets";
  EXPECT_TRUE(Age.IsMissing());

  TPresetFile File(PresetFileName(fiFormulaPreset));
  File.Add(Body("Julia"), "Julia");
  File.Add("formula:\r\n  entry=NoCaption\r\n", "Unnamed");
  File.Add(Body("Mandel"), "Mandel");
  File.Save();
  UpdatePresetMenu(&Menu, fiFormulaPreset, Click, Age);
  // Four fixed items plus two presets; the entry without a caption gets no item.
  ASSERT_EQ(Menu.GetCount(), 6);
  EXPECT_TRUE(Opening->GetVisible());
  EXPECT_EQ(Menu.GetItem(2)->GetCaption(), "Select Julia");
  EXPECT_EQ(Menu.GetItem(2)->GetHint(), "Selects the fractal formula preset 'Julia'.");
  EXPECT_EQ(Menu.GetItem(2)->GetTag(), 0);
  EXPECT_EQ(Menu.GetItem(3)->GetCaption(), "Select Mandel");
  // By menu position Mandel would be 1, which is the skipped entry; a pick has to open entry 2.
  EXPECT_EQ(Menu.GetItem(3)->GetTag(), 2) << "the tag is the entry's index";
  EXPECT_EQ(File.GetDisplayCaption(1), "Unnamed") << "the dialog lists it by its name";

  // The same age: the items stay as they are.
  Menu.GetItem(2)->SetCaption("changed");
  UpdatePresetMenu(&Menu, fiFormulaPreset, Click, Age);
  EXPECT_EQ(Menu.GetItem(2)->GetCaption(), "changed");

  File.Delete(2);
  File.Delete(1);
  File.Delete(0);
  File.Save();
  UpdatePresetMenu(&Menu, fiFormulaPreset, Click, Age);
  EXPECT_EQ(Menu.GetCount(), 4);
  EXPECT_FALSE(Opening->GetVisible()) << "an empty file hides the opening separator";
  EXPECT_EQ(Menu.GetItem(3)->GetCaption(), "&Edit Presets...");
}

TEST_F(FormPresetsTest, AddTakesTheActiveLayersSlotAndOpenPresetFileReadsItBack) {
  TPresetFile File(PresetFileName(fiFormulaPreset));
  std::string Caption;
  EXPECT_EQ(AddPresetFromWindow(File, fiFormulaPreset, nullptr, Caption), -1) << "no fractal window";
  EXPECT_EQ(File.GetCount(), 0);

  TFractalForm* Window = NewFractalForm();
  TFormula* Formula = Window->GetFractal()->GetActiveLayer()->GetFormula();
  Formula->SetCaption("Preset Formula");
  ASSERT_EQ(AddPresetFromWindow(File, fiFormulaPreset, Window, Caption), 0);
  EXPECT_EQ(Caption, "Preset Formula");
  EXPECT_EQ(File.GetEntryName(0), "PresetFormula");
  EXPECT_EQ(File.GetDisplayCaption(0), "Preset Formula");
  File.Save();

  // A layer preset is the layer item itself.
  TPresetFile Layers(PresetFileName(fiLayerPreset));
  ASSERT_EQ(AddPresetFromWindow(Layers, fiLayerPreset, Window, Caption), 0);
  EXPECT_EQ(Caption, Window->GetFractal()->GetActiveItem()->GetCaption());
  EXPECT_EQ(Layers.GetEntryText(0).rfind("layer:", 0), 0u) << Layers.GetEntryText(0);

  // The menu's pick opens the saved preset for the slot to read.
  const std::unique_ptr<TInteractiveParReader> Reader = OpenPresetFile(fiFormulaPreset, 0);
  // The first item is the section header, so its name is empty and the section is what identifies
  // it.
  EXPECT_EQ(Reader->ReadItem(), "");
  EXPECT_EQ(Reader->GetSection(), "formula");
  EXPECT_EQ(Reader->ReadItem(), "caption");
  EXPECT_EQ(Reader->GetValue(), "Preset Formula");
  // One entry was saved, so index 1 is already past the end and must throw instead of giving an
  // empty reader.
  EXPECT_THROW(OpenPresetFile(fiFormulaPreset, 1), EEntryError);
}

}  // namespace
