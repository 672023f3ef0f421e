/*
 * Drives the rules behind a layer tool window as plain functions on a recording fractal document,
 * with no window made. The fixture builds a small document of named layers; a test then puts a
 * TLayerIteration over it for one page, hands that to a command or collector, and compares slots,
 * captions and recorded undo steps. Taking the steps also empties the record, so it has to be
 * drained before the command whose steps are counted. Clipboard text comes from a string that the
 * fixture's replacement reader hands out. Rules that need no document run as tables of cases.
 */
#include "ui/ToolLayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesStream.h"
#include "entries/CompPersistent.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Menus.h"
#include "ui/UiBrowseDrag.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"

// The Layer tool window's rules without a display: the iteration over the
// selected layers and transformations, what the title row, the caption and
// the coloring rows show, the keyboard, and the commands on a real document
// (one undo step each, the bracket closed also when they fail).

namespace {

// Lives outside the fixture and so outlasts each test, which is why the constructor and the
// destructor both clear it.
std::string LayerToolClipboard;
// An empty string counts as no text: the result is false, and a paste then fails with "Clipboard
// is empty".
bool ReadLayerToolClipboard(std::string& Text) {
  Text = LayerToolClipboard;
  return !LayerToolClipboard.empty();
}

class LayerToolTest : public testing::Test, public TUiShellTestBase {
protected:
  LayerToolTest() {
    LayerToolClipboard.clear();
    // The former reader is kept so that the destructor can put it back; otherwise later tests in
    // the same program would read this file's string.
    FFormerReader = SetClipboardTextReader(&ReadLayerToolClipboard);
    Fractal = MakeFractal<TRecordingFractal>();
    Fractal->ChangeImageSize(8, 6);
    Fractal->SetTitle("Doc");
  }
  ~LayerToolTest() override {
    // The document goes first, while the replacement reader is still installed and the base class
    // is still whole.
    Fractal.reset();
    SetClipboardTextReader(FFormerReader);
    LayerToolClipboard.clear();
  }

  // Layers named by Captions above "Background", the first on top and
  // active; Selected (besides the active one) selected.
  void Build(const std::vector<std::string>& Captions, const std::set<std::string>& Selected) {
    // Each new layer lands on top and becomes active, so the captions are added from the last:
    // {"A", "B"} creates B, then A, and leaves A on top and active.
    for (auto It = Captions.rbegin(); It != Captions.rend(); ++It) Fractal->NewLayer(*It);
    Fractal->BeginUpdate();
    TLayerRefList& Items = Fractal->GetItems();
    // Sets the flag of every item to true or false, so nothing selected during creation remains;
    // "Background" stays unselected unless Selected names it.
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      Items.GetItem(I)->SetSelected(Items.GetItem(I) == Fractal->GetActiveItem() ||
                                    Selected.count(Items.GetItem(I)->GetCaption()) > 0);
    Fractal->EndUpdate();
    // Drops the steps that building recorded, so a test sees only those of its own commands.
    Fractal->TakeSteps();
  }

  // Returns the first item with this caption. A missing caption is reported as a failure and gives
  // null, and so does a group of that name through the cast; callers use the result at once, so
  // the layer has to exist.
  TLayer* Find(const std::string& Caption) {
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.GetItem(I)->GetCaption() == Caption) return dynamic_cast<TLayer*>(Items.GetItem(I));
    ADD_FAILURE() << "no layer " << Caption;
    return nullptr;
  }

  // A formula file in the formula folder (where relative names are found)
  // with two sound entries and one that does not compile.
  std::string WriteFormulas() {
    // The closing slash is needed because the file name is appended directly.
    const std::string Folder = Home.Folder + "/Formulas/";
    GetUIConfigManager()->GetFolder()->SetFolder(foFormula, Folder);
    std::filesystem::create_directories(Folder);
    const std::string FileName = Folder + "Tool.kxm";
    // The stream is a temporary: it is closed at the end of this statement, so the text is on disk
    // before a slot opens the file.
    std::ofstream(FileName) << "Plain {\ninit:\n  z = 0\nloop:\n  z = z * z + pixel\nbailout:\n  |z| < 4\n}\n"
                               "Cubic {\ninit:\n  z = 0\nloop:\n  z = z * z * z + pixel\nbailout:\n  |z| < 4\n}\n"
                               "Broken {\nloop:\n  z = nowhere(\n}\n";
    return FileName;
  }

  // The captions of the steps recorded since the last call.
  std::vector<std::string> StepCaptions() {
    std::vector<std::string> Result;
    for (const TRecordedStep& Step : Fractal->TakeSteps()) Result.push_back(Step.Caption);
    return Result;
  }

  // The captions of the layers whose slots an iteration visits, in order.
  std::vector<std::string> VisitedLayers(int32_t Page) {
    // A new iteration for each call, so the result reflects the selection of that moment.
    TLayerIteration It(Fractal.get(), Page);
    std::vector<std::string> Result;
    ForEachSelectedLayer(It, [&](TLayer& Layer) { Result.push_back(Layer.GetCaption()); });
    return Result;
  }

  std::unique_ptr<TRecordingFractal> Fractal;

private:
  TClipboardTextReader FFormerReader = nullptr;
};

TEST_F(LayerToolTest, TheActiveLayerComesFirstThenTheOtherSelectedLayersInListOrder) {
  Build({"A", "B", "C", "D"}, {});
  // A was active and therefore selected by Build, yet the expected order leaves it out: changing
  // the active layer drops it from the selection. The three layers are selected only after that.
  Fractal->SetActiveLayer(Find("C")->GetFlatIndex());
  Fractal->BeginUpdate();
  for (const char* Caption : {"B", "C", "D"}) Find(Caption)->SetSelected(true);
  Fractal->EndUpdate();
  // In list order the selection is B, C, D; C moves to the front as the active layer and the other
  // two keep their order.
  EXPECT_EQ(VisitedLayers(LayerPageFormula), (std::vector<std::string>{"C", "B", "D"}));

  // A selected group is no layer: the iteration steps over it.
  std::unique_ptr<TLayerGroup> Group = Fractal->NewGroupItem();
  // Caption and selection are set before the insertion, because the list takes ownership there and
  // Group is empty afterwards.
  Group->SetCaption("G");
  Fractal->BeginUpdate();
  Group->SetSelected(true);
  Fractal->GetLayers().Insert(0, std::move(Group));
  Fractal->EndUpdate();
  EXPECT_EQ(VisitedLayers(LayerPageFormula), (std::vector<std::string>{"C", "B", "D"}));
}

TEST_F(LayerToolTest, WithoutADocumentOrAnActiveLayerNothingIsVisited) {
  TLayerIteration None(nullptr, LayerPageFormula);
  EXPECT_EQ(None.CurrentSlot(), nullptr);
  EXPECT_FALSE(None.NextLayer());
  EXPECT_EQ(LayerToolCaptionDetail(None), "");
  TFormulaRefList List;
  CollectSlots(None, LayerPageFormula, List);
  EXPECT_EQ(List.GetCount(), 0);
  // False with a null slot means there is no slot at all and blanks the row. True with a null slot
  // means several differing slots, which shows "(Multiple selected)" and keeps browsing enabled.
  const TLayerTitleState Title = LayerTitleState(false, nullptr, 200);
  EXPECT_EQ(Title.Caption, "");
  EXPECT_FALSE(Title.BrowseEnabled);
  EXPECT_FALSE(Title.MenuEnabled);
  // The commands do nothing and open no bracket.
  std::string Caption;
  EXPECT_FALSE(LayerSelectFormula(None, "x.kxm", "X", Caption));
  EXPECT_EQ(LayerCopyText(None), "");
  // The clipboard is empty here too, which raises when there is a document to paste into; the
  // absent document is therefore what decides.
  EXPECT_NO_THROW(LayerPasteLocation(None));
}

TEST_F(LayerToolTest, OnTheMappingPageTheSelectedTransformationsComeBeforeTheNextLayer) {
  Build({"A", "B"}, {"B"});
  const std::string File = Home.Folder + "/Move.kxf";
  std::ofstream(File) << "Shift {\ntransform:\n  pixel = pixel + 1\n}\n";
  for (const char* Caption : {"A", "B"}) {
    TMapping* Mapping = Find(Caption)->GetMapping();
    Fractal->BeginUpdate();
    // All three slots hold the same entry, so names can't tell them apart and the test compares
    // addresses.
    for (int32_t I = 0; I < 3; ++I) Mapping->AddTransformFromEntry(File, "Shift");
    // Makes the first slot current in both layers; A's third slot is selected in addition below.
    Mapping->SetSelectedIndex(0);
    Fractal->EndUpdate();
  }
  TMapping* A = Find("A")->GetMapping();
  Fractal->BeginUpdate();
  A->GetTransforms()->GetItem(2)->SetSelected(true);
  Fractal->EndUpdate();
  // The expected order starts with A's current slot, so it has to be the first one before the walk
  // begins.
  ASSERT_EQ(A->GetCurrentTransform(), A->GetTransforms()->GetItem(0));

  TLayerIteration It(Fractal.get(), LayerPageMapping);
  std::vector<std::pair<std::string, TAbstractFormula*>> Visited;
  // The callback asks the iteration for its layer during the walk, which works because the
  // iteration already stands on the slot it passes.
  ForEachSelectedSlot(It, [&](TAbstractFormula& Slot) { Visited.push_back({It.CurrentLayer()->GetCaption(), &Slot}); });
  TMapping* B = Find("B")->GetMapping();
  const std::vector<std::pair<std::string, TAbstractFormula*>> Expected = {
      {"A", A->GetTransforms()->GetItem(0)}, {"A", A->GetTransforms()->GetItem(2)}, {"B", B->GetCurrentTransform()}};
  EXPECT_EQ(Visited, Expected);
  // On another page the transformations are not stepped through.
  TLayerIteration Formula(Fractal.get(), LayerPageFormula);
  // Reset stands on the active layer's slot already, so the first NextSlot leaves A. Here it
  // reaches B although A has a second selected transformation.
  Formula.Reset();
  ASSERT_TRUE(Formula.NextSlot());
  EXPECT_EQ(Formula.CurrentLayer(), Find("B"));
}

TEST_F(LayerToolTest, ThreeLayersWithTwoFormulasShowMultipleSelectedAndTheLayerCount) {
  const std::string File = WriteFormulas();
  Build({"A", "B", "C"}, {"B", "C"});
  Fractal->BeginUpdate();
  Find("A")->GetFormula()->OpenFormula(File, "Plain");
  // The lower-case name finds the entry "Plain" and later has to count as the same entry as A's.
  Find("B")->GetFormula()->OpenFormula(File, "plain");
  Find("C")->GetFormula()->OpenFormula(File, "Cubic");
  Fractal->EndUpdate();

  TLayerIteration It(Fractal.get(), LayerPageFormula);
  TFormulaRefList List;
  CollectSlots(It, LayerPageFormula, List);
  EXPECT_EQ(List.GetCount(), 0) << "one slot differs: no common parameters";
  // The null slot stands for the differing formulas: with no single file behind the row there is
  // no hint and nothing to reload.
  const TLayerTitleState Title = LayerTitleState(true, nullptr, 200);
  EXPECT_EQ(Title.Caption, "(Multiple selected)");
  EXPECT_EQ(Title.Hint, "");
  EXPECT_TRUE(Title.BrowseEnabled);
  EXPECT_FALSE(Title.ReloadEnabled);
  EXPECT_FALSE(Title.ErrorVisible);
  EXPECT_EQ(LayerToolCaptionDetail(It), "Doc, 3 layers");

  // The same entry (its names compared without case) in the first two.
  Fractal->BeginUpdate();
  Find("C")->SetSelected(false);
  Fractal->EndUpdate();
  // The iteration was walked before and is used again without a reset by the caller; collecting
  // starts from the active layer by itself.
  CollectSlots(It, LayerPageFormula, List);
  ASSERT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetItem(0), Find("A")->GetFormula());
  EXPECT_EQ(List.GetItem(1), Find("B")->GetFormula());
  EXPECT_EQ(LayerToolCaptionDetail(It), "Doc, 2 layers");

  Fractal->BeginUpdate();
  Find("B")->SetSelected(false);
  Fractal->EndUpdate();
  // With a single layer left the detail names that layer instead of a count.
  EXPECT_EQ(LayerToolCaptionDetail(It), "Doc, A");
  EXPECT_EQ(LayerToolTitle + std::string(" - ") + LayerToolCaptionDetail(It), "Layer Properties - Doc, A");
}

TEST_F(LayerToolTest, TheTitleRowFollowsTheSlotsErrorEntryFileAndHelp) {
  const std::string File = WriteFormulas();
  Build({"A"}, {});
  TFormula* Formula = Find("A")->GetFormula();
  struct TCase {
    const char* Entry;
    bool Error;
    int32_t Left;
    int32_t Width;
  };
  // Both cases end at the same right edge, 4 + 164 = 168 and 32 + 136 = 168, which is 32 less than
  // the 200 passed in. The visible error sign moves the caption 28 to the right and takes the same
  // 28 from its width.
  for (const TCase& Case : {TCase{"Plain", false, 4, 164}, TCase{"Broken", true, 32, 136}}) {
    SCOPED_TRACE(Case.Entry);
    Formula->OpenFormula(File, Case.Entry);
    // An entry that doesn't compile raises nothing on opening; the slot keeps the error and its
    // text. That differs from a missing entry, which raises EEntryError when selected.
    ASSERT_EQ(Formula->GetHasError(), Case.Error) << Formula->GetErrorText();
    const TLayerTitleState Title = LayerTitleState(true, Formula, 200);
    EXPECT_EQ(Title.Caption, Formula->GetCaption());
    EXPECT_EQ(Title.Hint, "'" + std::string(Case.Entry) + "' in '" + PathToDisplay(File) + "'");
    EXPECT_EQ(Title.Left, Case.Left);
    EXPECT_EQ(Title.Width, Case.Width);
    EXPECT_EQ(Title.ErrorVisible, Case.Error);
    EXPECT_TRUE(Title.ReloadEnabled);
    EXPECT_TRUE(Title.EditEnabled);
    EXPECT_FALSE(Title.HelpEnabled) << "the entry names no help file";
  }
  // A slot without an entry file (none chosen) has nothing to reload or
  // edit.
  TAbstractFormula* Inside = static_cast<TAbstractColoring*>(Find("A")->GetInsideColoring());
  // The buttons below depend on the empty file name, so it is checked first.
  ASSERT_EQ(Inside->GetFileName(), "");
  const TLayerTitleState BuiltIn = LayerTitleState(true, Inside, 200);
  EXPECT_FALSE(BuiltIn.ReloadEnabled);
  EXPECT_FALSE(BuiltIn.EditEnabled);
  EXPECT_TRUE(BuiltIn.BrowseEnabled);
}

TEST(LayerToolRules, TheColoringRowsStand24ApartAndMoveDownInDirectMode) {
  struct TCase {
    bool Direct;
    int32_t FirstTop;
    int32_t PanelHeight;
  };
  // Direct mode moves the rows down by 18, from 26 to 44, and the panel grows by the same 18, from
  // 146 to 164. The last control then stands at 44 + 24 * 4 = 140 instead of 122.
  for (const TCase& Case : {TCase{false, 26, 146}, TCase{true, 44, 164}}) {
    SCOPED_TRACE(Case.Direct);
    const TColoringRowLayout Layout = ColoringRowLayout(Case.Direct, 146);
    EXPECT_EQ(Layout.DirectVisible, Case.Direct);
    EXPECT_EQ(Layout.PanelHeight, Case.PanelHeight);
    for (int32_t Row = 0; Row < 5; ++Row) EXPECT_EQ(Layout.ControlTop[Row], Case.FirstTop + 24 * Row) << Row;
    // Only the first four rows have a label position; each label stands 3 below the top of its
    // control.
    for (int32_t Row = 0; Row < 4; ++Row) EXPECT_EQ(Layout.LabelTop[Row], Layout.ControlTop[Row] + 3) << Row;
  }
}

TEST(LayerToolRules, ThePerturbationItemsKeepTheirBlank) {
  std::string Caption;
  std::string CommaText;
  TStringList Items;
  PerCheckRowTexts(true, Caption, CommaText);
  // A blank separates items in comma text unless the item is quoted. Without quotes "Very Fast"
  // would split in two and the count would be 4 instead of 3.
  Items.SetCommaText(CommaText);
  EXPECT_EQ(Caption, "Pert&urbation:");
  ASSERT_EQ(Items.GetCount(), 3);
  EXPECT_EQ(Items[2], "Very Fast");
  PerCheckRowTexts(false, Caption, CommaText);
  // Setting the text replaces the former items, so the count is 4 and not 3 + 4.
  Items.SetCommaText(CommaText);
  EXPECT_EQ(Caption, "Periodicity &Checking:");
  ASSERT_EQ(Items.GetCount(), 4);
  EXPECT_EQ(Items[3], "Rough");
}

TEST(LayerToolRules, ShortcutsCompareTheWholeShiftState) {
  // The or-ed value is an int, and the braces of the table refuse to narrow it to uint16_t without
  // the cast.
  const auto CtrlAlt = [](uint16_t Key) { return static_cast<uint16_t>(scCtrl | scAlt | Key); };
  struct TCase {
    uint16_t ShortCut;
    int32_t Page;
    TLayerShortCutAction Action;
  };
  // The same key may act differently by page: C copies the location on the Location page and the
  // slot on the Formula page. Modifiers have to match exactly: C with Ctrl alone, or with Shift
  // added, does nothing, while 191 gives help only with Shift.
  const TCase Cases[] = {
      {CtrlAlt('C'), LayerPageLocation, ltLocationCopy},
      {CtrlAlt('C'), LayerPageFormula, ltCopy},
      {CtrlAlt('V'), LayerPageLocation, ltLocationPaste},
      {CtrlAlt('Z'), LayerPageInside, ltReset},
      {CtrlAlt(13), LayerPageOutside, ltBrowse},
      {CtrlAlt('E'), LayerPageMapping, ltEdit},
      {CtrlAlt('R'), LayerPageFormula, ltReload},
      // The hints promise Trace Error; only the Mapping page has a T.
      {CtrlAlt('T'), LayerPageFormula, ltNone},
      {CtrlAlt('T'), LayerPageMapping, ltMapEnabled},
      {CtrlAlt('A'), LayerPageMapping, ltMapAdd},
      {CtrlAlt('D'), LayerPageMapping, ltMapRemove},
      {CtrlAlt('D'), LayerPageFormula, ltNone},
      {static_cast<uint16_t>(scShift | scCtrl | scAlt | 191), LayerPageFormula, ltHelp},
      {CtrlAlt(191), LayerPageFormula, ltNone},
      {static_cast<uint16_t>(scShift | scCtrl | scAlt | 'C'), LayerPageFormula, ltNone},
      {static_cast<uint16_t>(scCtrl | 'C'), LayerPageFormula, ltNone},
      {CtrlAlt(112), LayerPageFormula, ltNone},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(LayerShortCutAction(Case.ShortCut, Case.Page), Case.Action)
        << "shortcut " << Case.ShortCut << " page " << Case.Page;
}

TEST_F(LayerToolTest, AFormulaSelectedOverTwoLayersIsOneStepAndAMissingEntryClosesTheBracket) {
  const std::string File = WriteFormulas();
  // A is active and C selected, with B between them left out, so the command has to skip a layer
  // rather than take a range.
  Build({"A", "B", "C"}, {"C"});
  TLayerIteration It(Fractal.get(), LayerPageFormula);
  std::string Caption;
  ASSERT_TRUE(LayerSelectFormula(It, File, "Cubic", Caption));
  EXPECT_EQ(StepCaptions(), std::vector<std::string>{"Select Formula"});
  EXPECT_EQ(Find("A")->GetFormula()->GetEntryName(), "Cubic");
  EXPECT_EQ(Find("C")->GetFormula()->GetEntryName(), "Cubic");
  EXPECT_NE(Find("B")->GetFormula()->GetEntryName(), "Cubic") << "not selected";
  // The caption handed back is that of the active layer's slot.
  EXPECT_EQ(Caption, Find("A")->GetFormula()->GetCaption());

  // The failure comes after the earlier selection succeeded, so A keeping "Cubic" shows that a
  // failed command leaves the former formula in place.
  EXPECT_THROW(LayerSelectFormula(It, File, "Nowhere", Caption), EEntryError);
  EXPECT_FALSE(Fractal->IsUpdating());
  EXPECT_EQ(Find("A")->GetFormula()->GetEntryName(), "Cubic");
}

TEST_F(LayerToolTest, PastingForeignTextRaisesWithTheBracketClosed) {
  const std::string File = WriteFormulas();
  Build({"A", "B"}, {"B"});
  Find("A")->GetFormula()->OpenFormula(File, "Plain");
  TLayerIteration Inside(Fractal.get(), LayerPageInside);
  const std::string Coloring = LayerCopyText(Inside);
  // The copied text has to be a proper section; otherwise the paste below would fail for being
  // malformed and not for its kind.
  ASSERT_NE(Coloring.find("Clipboard {"), std::string::npos) << Coloring;
  Fractal->TakeSteps();

  // A coloring's section is no formula's.
  LayerToolClipboard = Coloring;
  TLayerIteration Formula(Fractal.get(), LayerPageFormula);
  EXPECT_THROW(LayerPasteSlots(Formula), Exception);
  EXPECT_FALSE(Fractal->IsUpdating());
  LayerToolClipboard = "plain words, no entry";
  EXPECT_THROW(LayerPasteSlots(Formula), Exception);
  EXPECT_FALSE(Fractal->IsUpdating());

  // The formula's own section pastes into both layers as one step.
  LayerToolClipboard = LayerCopyText(Formula);
  // Drains what the two failed pastes may have recorded, so the count below is that of the good
  // paste alone.
  Fractal->TakeSteps();
  LayerPasteSlots(Formula);
  EXPECT_EQ(StepCaptions(), std::vector<std::string>{"Paste Formula"});
  // Only B proves the paste, since A held "Plain" from the start.
  EXPECT_EQ(Find("B")->GetFormula()->GetEntryName(), "Plain");
}

TEST_F(LayerToolTest, ALocationCopiedFromOneLayerPastesIntoTheSelectedOnes) {
  Build({"My Layer", "Other", "Third"}, {});
  TMapping* Source = Find("My Layer")->GetMapping();
  Fractal->BeginUpdate();
  Source->GetCenter()->SetText("0.25", "-0.5");
  Source->GetMagnification()->SetValue(4);
  Fractal->EndUpdate();
  TLayerIteration It(Fractal.get(), LayerPageLocation);
  const std::string Text = LayerLocationText(It);
  // Searching backwards from position 0 succeeds only at the very start. The section name is the
  // caption without its blank, followed by "Location".
  EXPECT_EQ(Text.rfind("MyLayerLocation {", 0), 0u) << Text;
  Fractal->TakeSteps();

  // An empty clipboard: the reader's error, after the bracket is closed.
  Fractal->BeginUpdate();
  Fractal->SetActiveLayer(Find("Other")->GetFlatIndex());
  Find("Other")->SetSelected(true);
  Find("Third")->SetSelected(true);
  // The source is deselected so that the pastes and the reset must leave it alone; the last check
  // relies on its magnification still being 4.
  Find("My Layer")->SetSelected(false);
  Fractal->EndUpdate();
  Fractal->TakeSteps();
  try {
    // The iteration was made while "My Layer" was active, yet it works on the present selection,
    // so it can be kept across changes.
    LayerPasteLocation(It);
    ADD_FAILURE() << "an empty clipboard pastes nothing";
  } catch (const EInvalidOperation& E) {
    EXPECT_STREQ(E.what(), "Clipboard is empty");
  }
  EXPECT_FALSE(Fractal->IsUpdating());

  LayerToolClipboard = Text;
  LayerPasteLocation(It);
  EXPECT_EQ(StepCaptions(), std::vector<std::string>{"Paste Location"});
  for (const char* Caption : {"Other", "Third"}) {
    TMapping* Mapping = Find(Caption)->GetMapping();
    // Compared with the source's own text, so the test doesn't depend on how the numbers are
    // written out.
    EXPECT_EQ(Mapping->GetCenter()->GetRealText(), Source->GetCenter()->GetRealText()) << Caption;
    EXPECT_EQ(Mapping->GetCenter()->GetImagText(), Source->GetCenter()->GetImagText()) << Caption;
    EXPECT_EQ(Mapping->GetMagnification()->GetValue(), 4) << Caption;
  }
  // The command adds no caption: the layers' own names the step.
  LayerResetLocation(It);
  EXPECT_EQ(StepCaptions(), std::vector<std::string>{"Reset Location"});
  // Pasting had set 4 here, so another value shows that the reset reached the second selected
  // layer as well.
  EXPECT_NE(Find("Third")->GetMapping()->GetMagnification()->GetValue(), 4);
  EXPECT_EQ(Source->GetMagnification()->GetValue(), 4) << "not selected";
}

TEST(LayerToolRules, StoredSettingsOutsideTheirRangeComeBackUsable) {
  struct TCase {
    int32_t Page, Height, MendedPage, MendedHeight;
  };
  // Pages 0 to 4 and heights from 82 up are kept. A page outside becomes 2 and not the nearest
  // end, so both 5 and -1 give 2; a height below the minimum is raised to it, so 81 and -20 give
  // 82.
  for (const TCase& Case : {TCase{0, 82, 0, 82}, TCase{4, 300, 4, 300}, TCase{5, 81, 2, 82}, TCase{-1, -20, 2, 82}}) {
    int32_t Page = Case.Page;
    int32_t Height = Case.Height;
    // Both values are changed in place, hence the copies of the constant case.
    MendLayerToolSettings(Page, Height);
    EXPECT_EQ(Page, Case.MendedPage) << Case.Page;
    EXPECT_EQ(Height, Case.MendedHeight) << Case.Height;
  }
}

TEST(LayerToolRules, BrowserEntriesDropOnThePagesTheirTypeIncludes) {
  const TFileTypeList& Types = GetFileTypes();
  struct TCase {
    TFileTypeId Dragged;
    bool Entries;
    int32_t Names;
    int32_t Page;
    bool Accepted;
  };
  // A general coloring fits the Inside and the Outside page, but an inside coloring fits only its
  // own: acceptance follows the types a page includes, not plain equality.
  const TCase Cases[] = {
      {fiFormula, true, 1, LayerPageFormula, true},
      {fiColoring, true, 2, LayerPageInside, true},
      {fiColoring, true, 1, LayerPageOutside, true},
      {fiInside, true, 1, LayerPageInside, true},
      {fiInside, true, 1, LayerPageOutside, false},
      {fiFormula, true, 1, LayerPageInside, false},
      {fiTransform, true, 1, LayerPageMapping, true},
      // Files are no entries; an empty drag brings nothing.
      {fiFormula, false, 1, LayerPageFormula, false},
      {fiFormula, true, 0, LayerPageFormula, false},
      // The Location page takes no entries.
      {fiFormula, true, 1, LayerPageLocation, false},
  };
  for (const TCase& Case : Cases) {
    TBrowseDragObject Drag(nullptr);
    Drag.SetFileType(Types.GetFileType(Case.Dragged));
    Drag.SetEntries(Case.Entries);
    // The number of names is what tells an empty drag from a full one; their text plays no part in
    // the expected results.
    for (int32_t I = 0; I < Case.Names; ++I) Drag.GetNames().Add("Entry" + std::to_string(I));
    EXPECT_EQ(LayerBrowseDragAccepted(&Drag, LayerPageFileType(Case.Page)), Case.Accepted)
        << Types.GetFileType(Case.Dragged)->Name << " on page " << Case.Page;
  }
  // A drag that isn't a browser drag at all is passed as null and refused.
  EXPECT_FALSE(LayerBrowseDragAccepted(nullptr, LayerPageFileType(LayerPageFormula)));
}

TEST_F(LayerToolTest, ReloadSavesTheOpenSourcesFirstAndSkipsSlotsWithoutAFile) {
  const std::string File = WriteFormulas();
  Build({"A", "B", "C"}, {"B", "C"});
  Fractal->BeginUpdate();
  Find("A")->GetFormula()->OpenFormula(File, "Plain");
  Find("B")->GetFormula()->OpenFormula(File, "Plain");
  Fractal->EndUpdate();
  // C is selected but has nothing to reload, so it has to be passed over without a save or an
  // error.
  ASSERT_EQ(Find("C")->GetFormula()->GetFileName(), "") << "C keeps a slot without a file";
  Fractal->TakeSteps();

  // The entry's body changes on disk: the reload compiles the new one.
  std::ofstream(File) << "Plain {\ninit:\n  z = 0\nloop:\n  z = z * z + pixel\nbailout:\n  |z| < 4\n"
                         "default:\n  title = \"Renamed\"\n}\n";
  std::vector<std::string> Saved;
  TLayerIteration It(Fractal.get(), LayerPageFormula);
  // The callback runs once for each reloaded slot and not for each file, so A and B sharing one
  // source report it twice.
  LayerReloadSlots(It, [&](const std::string& Name) { Saved.push_back(Name); });
  EXPECT_EQ(StepCaptions(), std::vector<std::string>{"Reload Formula"});
  EXPECT_EQ(Saved, (std::vector<std::string>{File, File})) << "each reloaded slot's source, C none";
  // The title exists only in the rewritten file, so it proves that the entry was read again from
  // disk.
  EXPECT_EQ(Find("A")->GetFormula()->GetTitle(), "Renamed");
  EXPECT_EQ(Find("B")->GetFormula()->GetTitle(), "Renamed");

  // Parameters at their defaults already: the reset changes nothing and
  // leaves no step, and no bracket open.
  LayerResetSlots(It);
  EXPECT_FALSE(Fractal->IsUpdating());
  EXPECT_EQ(StepCaptions(), std::vector<std::string>{});
}

}  // namespace
