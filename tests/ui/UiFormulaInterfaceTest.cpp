/*
 * Checks which editors the formula parameter panel builds, where it puts them and how edits flow
 * back into parameters. The first group of tests turns short kind strings into descriptions,
 * builds parameter lists from them, hands the lists to the panel and runs a pass, then compares
 * the resulting rows by list and parameter index. Descriptions, lists and the animation container
 * have to outlive the editors' use of them, so the order of members and of clearing matters. The
 * second group loads a two-layer document into a fractal window and checks that an edit reaches
 * both layers as one undo step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/ControlSet.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracAbstractFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracPersistent.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/fractal/BuiltInSlotsTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiFormulaInterface.h"
#include "ui/UiEyedropper.h"
#include "ui/UiFormulaInterfaceEditors.h"
#include "ui/UiSetup.h"

// The formula parameter panel without a display: a panel made in code on a
// plain form, fed parameter lists built from descriptions; no message is
// posted without a window, so the tests run the passes themselves.

namespace {

// A panel whose slots' lists are given directly.
class TListsPanel : public TFormulaInterface {
public:
  using TFormulaInterface::TFormulaInterface;
  // One list per slot, not owned: the lists belong to the fixture. The order is the slot order,
  // and the first list is the one whose parameters Current() reports in these tests.
  std::vector<TParamList*> Lists;

protected:
  // This override is the seam that lets a test skip formulas altogether: a pass gets its lists
  // from here, so changing Lists shows only after the next requested pass.
  std::vector<TParamList*> SlotParamLists() const override { return Lists; }
};

// Descriptions by a compact spelling: "f" float, "i" int, "e" int with the
// names "a,b", "b" bool, "c" complex, "k" colour, "u" function, "m" blend
// mode, "h" named heading, "t" text-only heading.
std::unique_ptr<TParamInfoList> FormulaInfos(const std::string& Kinds) {
  // Kinds may hold only the ten letters named above, since another letter would leave Info null
  // when its caption is set.
  auto Infos = std::make_unique<TParamInfoList>();
  int Index = 0;
  for (char Kind : Kinds) {
    // Index counts every character, headings included, so the number in a name or caption equals
    // the parameter's index in the list. For "fte" the names are f0, t1 and e2, and the captions
    // P0, an empty one and P2.
    const std::string Name = std::string(1, Kind) + std::to_string(Index++);
    std::unique_ptr<TParamInfo> Info;
    switch (Kind) {
      case 'f': Info = std::make_unique<TFloatParamInfo>(Name, TSourcePosition{}); break;
      case 'i': Info = std::make_unique<TIntParamInfo>(Name, TSourcePosition{}); break;
      case 'e': {
        // An enumeration is an integer description with names attached, so it is built under its
        // own type first and only then moved into the base pointer, which has no SetEnum to call
        // here.
        auto Enum = std::make_unique<TIntParamInfo>(Name, TSourcePosition{});
        TStringList Names;
        Names.SetCommaText("a,b");
        Enum->SetEnum(Names);
        Info = std::move(Enum);
        break;
      }
      case 'b': Info = std::make_unique<TBoolParamInfo>(Name, TSourcePosition{}); break;
      case 'c': Info = std::make_unique<TComplexParamInfo>(Name, TSourcePosition{}); break;
      case 'k': Info = std::make_unique<TColorParamInfo>(Name, TSourcePosition{}); break;
      case 'u': Info = std::make_unique<TComplexFuncParamInfo>(Name, TSourcePosition{}); break;
      case 'm': Info = std::make_unique<TColorFuncParamInfo>(Name, TSourcePosition{}); break;
      case 'h':
      case 't': {
        auto Heading = std::make_unique<THeadingParamInfo>(Name, TSourcePosition{});
        // A heading counts as text-only by having a text and an empty caption; the caption is
        // withheld below, after the switch.
        if (Kind == 't') Heading->SetText("Only a text.");
        Info = std::move(Heading);
        break;
      }
    }
    // Index was already advanced for this character, hence the minus one.
    Info->SetCaption(Kind == 't' ? "" : "P" + std::to_string(Index - 1));
    Infos->Add(std::move(Info));
  }
  return Infos;
}

// Each test gets a fresh form, panel and container, while the shared controls are started once for
// the suite.
class FormulaInterface : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartControlSet();
    StartAnimCtrls();
    StartFormulaInterface();
  }
  FormulaInterface() {
    // The form is passed as owner, so the panel is held by a plain pointer and not deleted by the
    // fixture.
    Panel = new TListsPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetBounds(0, 0, 300, 200);
  }
  // One list per slot over Infos (kept by the fixture).
  TParamList* AddList(const std::string& Kinds) {
    // The description list is stored before the parameter list is built, because Build takes a
    // plain pointer to it. Moving the unique_ptr when the vector grows leaves the pointed-to list
    // where it is, so earlier pointers stay valid.
    Infos.push_back(FormulaInfos(Kinds));
    Lists.push_back(std::make_unique<TParamList>(&Container));
    Lists.back()->Build(Infos.back().get());
    return Lists.back().get();
  }
  void Show(std::vector<TParamList*> Shown) {
    Panel->Lists = std::move(Shown);
    // A values request is the strongest one used here, so new lists and changed values are both
    // taken up. DoLayout then does in place what a posted message would otherwise trigger.
    Panel->RequestLayout(umValues, nullptr);
    Panel->DoLayout();
  }
  // The parameters of the editors, as "list index.param index".
  std::vector<std::string> Rows() const {
    // Editors are taken in panel order and each one's current parameter is looked up by address in
    // all the fixture's lists. An editor on the first list's sixth parameter gives "0.5"; one
    // whose parameter is in no list adds nothing, so the result can be shorter than the editor
    // count.
    std::vector<std::string> Result;
    for (int32_t I = 0; I < Panel->GetInterfaceCount(); ++I) {
      TParam* Param = Panel->GetInterface(I)->Current();
      for (size_t L = 0; L < Lists.size(); ++L)
        for (int32_t P = 0; P < Lists[L]->GetCount(); ++P)
          if (Lists[L]->GetParam(P) == Param) Result.push_back(std::to_string(L) + "." + std::to_string(P));
    }
    return Result;
  }

  // Members are destroyed from the bottom up: the form goes first, then the parameter lists, then
  // the descriptions they were built from, and the container last of these.
  TTempConfigHome Home;
  TAnimationContainer Container{GetDummyAnimationController()};
  std::vector<std::unique_ptr<TParamInfoList>> Infos;
  std::vector<std::unique_ptr<TParamList>> Lists;
  TForm Form{nullptr};
  TListsPanel* Panel = nullptr;
};

using TRows = std::vector<std::string>;

// Slots are edited together only as far as their lists agree. Different counts give no rows at
// all, even though "ffi" and "ff" start alike; with equal counts the rows stop before the first
// differing kind, so a difference at index 5 leaves 0 to 4.
TEST_F(FormulaInterface, LayoutTableOfSlotLists) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Slots;
    TRows Rows;
  };
  const TCase Cases[] = {
      {"no slots", {}, {}},
      {"counts differ", {"ffi", "ff"}, {}},
      {"a kind differs at 5", {"ffffffff", "fffffiff"}, {"0.0", "0.1", "0.2", "0.3", "0.4"}},
      {"one slot of every kind", {"fiebck"}, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5"}},
  };
  for (const TCase& Case : Cases) {
    // Lists are dropped before the descriptions they were built from.
    Lists.clear();
    Infos.clear();
    std::vector<TParamList*> Shown;
    for (const std::string& Slot : Case.Slots) Shown.push_back(AddList(Slot));
    // The editors of the former case are freed by the pass.
    Show(Shown);
    EXPECT_EQ(Rows(), Case.Rows) << Case.Name;
    EXPECT_EQ(Panel->GetUpdateMode(), umNone) << Case.Name;
  }
}

TEST_F(FormulaInterface, CollapsedNamedHeadingHidesItsSectionButATextHeadingStartsNone) {
  TParamList* List = AddList("hfftfhf");
  // Parameter 0 comes from an 'h' description, which is what makes the cast to the expanding type
  // valid.
  static_cast<TExpandingParam*>(List->GetParam(0))->SetExpanded(false);
  Show({List});
  // 0 heading (collapsed), 1-4 hidden with it (the text heading 3 starts no
  // section), 5 the next named heading, 6 its row.
  EXPECT_EQ(Rows(), (TRows{"0.0", "0.5", "0.6"}));
  static_cast<TExpandingParam*>(List->GetParam(0))->SetExpanded(true);
  Show({List});
  EXPECT_EQ(Rows(), (TRows{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6"}));
  auto* Heading = dynamic_cast<THeadingInterface*>(Panel->GetInterface(0));
  ASSERT_NE(Heading, nullptr);
  EXPECT_EQ(Heading->GetHeight(), 20) << "a caption and no text";
  EXPECT_EQ(Heading->GetFoldButton()->GetHint(), "Hide P0|");
  auto* Text = dynamic_cast<THeadingInterface*>(Panel->GetInterface(3));
  ASSERT_NE(Text, nullptr);
  EXPECT_FALSE(Text->GetFoldButton()->GetVisible()) << "a text-only heading has no arrow";
  EXPECT_EQ(Text->GetHeight(), 10 + Text->TextLabel->GetHeight());
  // The text starts one pixel below the top of the fold button, which keeps its position though it
  // is hidden.
  EXPECT_EQ(Text->TextLabel->GetTop(), Text->GetFoldButton()->GetTop() - 1 + 2);
}

// Editors are matched by address, so the test tells a kept editor from one that was freed and made
// again with the same parameter.
TEST_F(FormulaInterface, ScrollingByOneRowReplacesOneEditorAndKeepsTheOthers) {
  TParamList* List = AddList(std::string(30, 'f'));
  Show({List});
  // Rows of 24 from 6: rows 0 to 8 intersect the 200 pixels.
  ASSERT_EQ(Panel->GetInterfaceCount(), 9);
  std::vector<TParamInterface*> Before;
  for (int32_t I = 0; I < 9; ++I) Before.push_back(Panel->GetInterface(I));
  // Row 0 (6 .. 30) leaves the view, row 9 (222 .. 246) enters it.
  Panel->GetVertScrollBar().SetPosition(30);
  Panel->RequestLayout(umLayout, nullptr);
  Panel->DoLayout();
  EXPECT_EQ(Rows().front(), "0.1");
  EXPECT_EQ(Rows().back(), "0.9");
  ASSERT_EQ(Panel->GetInterfaceCount(), 9);
  // Every kept editor moves up by one place: the one for row 1 was at index 1 and is now at index
  // 0. The ninth is left out, as it serves the row that has just come in.
  for (int32_t I = 0; I < 8; ++I) EXPECT_EQ(Panel->GetInterface(I), Before[size_t(I) + 1]) << I;
}

// Three rows end at 174 + 20 + 72 = 266, so scrolling by 66 brings the last one fully into view.
// Twenty rows end at 674 and would need 474, which would push the heading out at the top, so the
// position stops at the heading's own 174.
TEST_F(FormulaInterface, ExpandingTheBottomHeadingScrollsToItsLastRowButNeverPastItsTop) {
  struct TCase {
    int32_t SectionRows;
    int32_t Scroll;
  };
  // The heading's row starts at 6 + 7 x 24 = 174 in a panel 200 high.
  const TCase Cases[] = {
      {3, 174 + 20 + 3 * 24 - 200},
      {20, 174},
  };
  for (const TCase& Case : Cases) {
    Lists.clear();
    Infos.clear();
    // The former case left the panel scrolled, and the expected positions count from an unscrolled
    // start.
    Panel->GetVertScrollBar().SetPosition(0);
    TParamList* List = AddList(std::string(7, 'f') + "h" + std::string(size_t(Case.SectionRows), 'f'));
    auto* Heading = static_cast<TExpandingParam*>(List->GetParam(7));
    Heading->SetExpanded(false);
    Show({List});
    auto* Editor = dynamic_cast<THeadingInterface*>(Panel->GetInterface(7));
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->GetFoldButton()->GetHint(), "Show P7|");
    // The click flips the expanded state and asks for a pass with the heading as anchor; the
    // scrolling itself happens only in the DoLayout below.
    Editor->FoldButtonClick(Editor->GetFoldButton());
    EXPECT_TRUE(Heading->GetExpanded());
    EXPECT_EQ(Panel->GetAnchorParam(), Heading);
    Panel->DoLayout();
    EXPECT_EQ(Panel->GetVertScrollBar().GetPosition(), Case.Scroll) << Case.SectionRows;
    // With twenty rows the last one starts at 194 + 19 x 24 = 650, below the visible end at 374,
    // and is still expected to have an editor after this pass.
    EXPECT_EQ(Rows().back(), "0." + std::to_string(7 + Case.SectionRows)) << "the section's rows have editors";
  }
}

TEST_F(FormulaInterface, TwoBuiltInSlotsAreEditedRowByRowTogether) {
  TAnimationContainer OwnerA{GetDummyAnimationController()}, OwnerB{GetDummyAnimationController()};
  TMapping MappingA(&OwnerA), MappingB(&OwnerB);
  std::unique_ptr<TInsideColoring> InsideA, InsideB;
  std::unique_ptr<TOutsideColoring> OutsideA, OutsideB;
  std::unique_ptr<TFormula> FormulaA, FormulaB;
  MakeBuiltInSlots(&OwnerA, MappingA, 100, InsideA, OutsideA, FormulaA);
  MakeBuiltInSlots(&OwnerB, MappingB, 100, InsideB, OutsideB, FormulaB);
  TFormulaRefList Slots;
  Slots.Add(FormulaA.get());
  Slots.Add(FormulaB.get());
  auto* Slotted = new TFormulaInterface(&Form);
  Slotted->SetParent(&Form);
  // The panel is made far taller than usual so that the view cuts off no row and the editor count
  // can be compared with the count of visible parameters.
  Slotted->SetBounds(0, 0, 300, 2000);
  Slotted->SetFormulas(&Slots);
  Slotted->DoLayout();
  TParamList* A = FormulaA->GetParams();
  TParamList* B = FormulaB->GetParams();
  ASSERT_GT(A->GetCount(), 0);
  int32_t Visible = 0;
  for (int32_t I = 0; I < A->GetCount(); ++I) Visible += A->GetParam(I)->GetVisible() ? 1 : 0;
  ASSERT_EQ(Slotted->GetInterfaceCount(), Visible);
  for (int32_t I = 0, P = 0; I < Slotted->GetInterfaceCount(); ++I, ++P) {
    while (!A->GetParam(P)->GetVisible()) ++P;
    EXPECT_EQ(Slotted->GetInterface(I)->GetParams(), (std::vector<TParam*>{A->GetParam(P), B->GetParam(P)})) << I;
  }
  // The slots and formulas are locals that go before the fixture's form and its panels, so the
  // editors pointing at their parameters are released here.
  Slotted->SetFormulas(nullptr);
  Slotted->DoLayout();
  EXPECT_EQ(Slotted->GetInterfaceCount(), 0) << "no slots: every editor freed";
}

// The colour row sits between two float rows, so consecutive tab orders of those two show that it
// took no number of its own.
TEST_F(FormulaInterface, AColourRowTakesNoTabStopAndADisabledParameterShowsItsEditDisabled) {
  TParamList* List = AddList("fkf");
  List->GetParam(2)->SetEnabled(false);
  Show({List});
  auto* First = dynamic_cast<TFloatInterface*>(Panel->GetInterface(0));
  auto* Color = dynamic_cast<TColorInterface*>(Panel->GetInterface(1));
  auto* Last = dynamic_cast<TFloatInterface*>(Panel->GetInterface(2));
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Color, nullptr);
  ASSERT_NE(Last, nullptr);
  EXPECT_EQ(Last->Edit->GetTabOrder(), First->Edit->GetTabOrder() + 1);
  EXPECT_FALSE(Color->ColorSelector->GetPreviewEnabled());
  EXPECT_TRUE(First->Edit->GetEnabled());
  EXPECT_FALSE(Last->Edit->GetEnabled());
}

// The menu handler is shared, and learns which panel to act on from the component the menu popped
// up on. The second heading's button is used, yet the first section has to open too.
TEST_F(FormulaInterface, TheHeadingMenuExpandsEverySectionOfThePanelItPoppedUpOn) {
  TParamList* List = AddList("hfhf");
  for (int32_t I : {0, 2}) static_cast<TExpandingParam*>(List->GetParam(I))->SetExpanded(false);
  Show({List});
  EXPECT_EQ(Rows(), (TRows{"0.0", "0.2"}));
  THeadingPopupMenuHandler* Handler = GetHeadingPopupMenuHandler();
  ASSERT_NE(Handler, nullptr);
  Handler->GetMenu()->SetPopupComponent(Panel->GetInterface(1)->GetFoldButton());
  Handler->ExpandAllClick(nullptr);
  EXPECT_EQ(Rows(), (TRows{"0.0", "0.1", "0.2", "0.3"})) << "a pass at once";
  Handler->CollapseAllClick(nullptr);
  EXPECT_EQ(Rows(), (TRows{"0.0", "0.2"}));
  // The handler outlives this test's form, so it must not keep pointing at a button of it.
  Handler->GetMenu()->SetPopupComponent(nullptr);
}

// Both slots start from a value other than the default, so a reset that reached only the first
// list would fail on B.
TEST_F(FormulaInterface, SetToDefaultResetsEveryParameterOfTheRow) {
  TParamList* A = AddList("f");
  TParamList* B = AddList("f");
  for (TParamList* List : {A, B}) static_cast<TFloatParam*>(List->GetParam(0))->GetTypedValue()->SetText("7");
  Show({A, B});
  ASSERT_FALSE(A->GetParam(0)->IsDefault());
  Panel->GetInterface(0)->SetToDefault();
  EXPECT_TRUE(A->GetParam(0)->IsDefault());
  EXPECT_TRUE(B->GetParam(0)->IsDefault());
}

// Requests made before a pass are merged and the stronger one wins: a layout request after a
// values request must not make the pass skip the values. The pass then clears the mode.
TEST_F(FormulaInterface, AValuesRequestIsNotLoweredByALaterLayoutRequest) {
  Panel->RequestLayout(umValues, nullptr);
  Panel->RequestLayout(umLayout, nullptr);
  EXPECT_EQ(Panel->GetUpdateMode(), umValues);
  Panel->DoLayout();
  EXPECT_EQ(Panel->GetUpdateMode(), umNone);
}

// The complex parameter fills two rows of 24: the real edit is at 30, the imaginary one at 54, and
// the next free row at 6 + 24 + 48 = 78.
TEST_F(FormulaInterface, TwoLayersOfDifferentValuesShowAnEmptyEditAndComplexRowsAreTwoTabStops) {
  TParamList* A = AddList("fc");
  TParamList* B = AddList("fc");
  static_cast<TFloatParam*>(A->GetParam(0))->GetTypedValue()->SetText("1.5");
  static_cast<TFloatParam*>(B->GetParam(0))->GetTypedValue()->SetText("2");
  Show({A, B});
  auto* Float = dynamic_cast<TFloatInterface*>(Panel->GetInterface(0));
  ASSERT_NE(Float, nullptr);
  EXPECT_EQ(Float->Edit->GetText(), "");
  EXPECT_EQ(Float->Label->GetCaption(), "P0:");
  auto* Complex = dynamic_cast<TComplexInterface*>(Panel->GetInterface(1));
  ASSERT_NE(Complex, nullptr);
  EXPECT_EQ(Complex->RealEdit->GetTop(), 6 + 24);
  EXPECT_EQ(Complex->ImagEdit->GetTop(), Complex->RealEdit->GetTop() + 24);
  EXPECT_EQ(Complex->ImagEdit->GetTabOrder(), Complex->RealEdit->GetTabOrder() + 1);
  EXPECT_EQ(Complex->RealLabel->GetCaption(), "P1 (Re):");
  EXPECT_EQ(Panel->GetCurrentTop(), 6 + 24 + 48);
}

TEST_F(FormulaInterface, EnumerationItemsStayOnASecondPassAndABooleanLeavesTheLabelColumnEmpty) {
  TParamList* List = AddList("eb");
  Show({List});
  auto* Enum = dynamic_cast<TIntEnumInterface*>(Panel->GetInterface(0));
  ASSERT_NE(Enum, nullptr);
  EXPECT_EQ(Enum->ComboBox->GetItems().Strings(), (std::vector<std::string>{"a", "b"}));
  // The object serves as a mark on the first item. Refilling the box would lose it, so finding it
  // after the second pass shows that the items were left alone.
  Enum->ComboBox->GetItems().PutObject(0, &Form);
  Show({List});
  EXPECT_EQ(Enum->ComboBox->GetItems().GetObject(0), &Form) << "the same names: the items untouched";
  auto* Bool = dynamic_cast<TBoolInterface*>(Panel->GetInterface(1));
  ASSERT_NE(Bool, nullptr);
  EXPECT_EQ(Bool->CheckBox->GetCaption(), "P1");
  // The box starts in the editor column, 4 pixels right of the splitter at 124, and is drawn 3
  // pixels further left, at 125.
  EXPECT_EQ(Bool->CheckBox->GetLeft(), 124 + 4 - 3);
}

TEST_F(FormulaInterface, ASplitterDoubleClickAfterADragRestoresTheDefaultColumn) {
  // The column width is kept in the configuration, so a manager has to be in place before the
  // splitter is moved; it is removed again at the end for the tests that follow.
  SetConfigManager(
      MakeConfigManager<TUIConfigManager>("com.korvexalinth.formulainterface/", "Korvexalinth 2.0", 2, false));
  TFractalUIConfiguration* Config = GetUIConfigManager()->GetFractalConfig();
  TAdvSplitter* Splitter = Panel->GetSplitter();
  EXPECT_EQ(Splitter->GetLeft(), 124);
  Splitter->SetLeft(180);
  // SetLeft only places the splitter; this handler is called by hand to finish the drag and store
  // the width.
  Panel->SplitterMoved(Splitter);
  EXPECT_EQ(Config->FormulaLabelWidth, 180);
  Panel->SplitterDblClick(Splitter);
  EXPECT_EQ(Splitter->GetLeft(), 124);
  // A stored width of 0 stands for the default column, so the double click clears the setting and
  // does not write 124 into it.
  EXPECT_EQ(Config->FormulaLabelWidth, 0);
  EXPECT_EQ(Panel->GetUpdateMode(), umValues);
  SetConfigManager(nullptr);
}

TEST_F(FormulaInterface, FunctionRowsListTheFunctionsAndTheBlendModes) {
  Show({AddList("um")});
  auto* Func = dynamic_cast<TFuncInterface*>(Panel->GetInterface(0));
  auto* Blend = dynamic_cast<TColorFuncInterface*>(Panel->GetInterface(1));
  ASSERT_NE(Func, nullptr);
  ASSERT_NE(Blend, nullptr);
  EXPECT_EQ(Func->ComboBox->GetItems().GetCount(), 29);
  EXPECT_EQ(Func->ComboBox->GetItems()[28], "round");
  // The longer function list drops down 15 of its 29 entries at a time, while all 19 blend modes
  // fit at once.
  EXPECT_EQ(Func->ComboBox->GetDropDownCount(), 15);
  EXPECT_EQ(Blend->ComboBox->GetItems().GetCount(), 19);
  EXPECT_EQ(Blend->ComboBox->GetItems()[15], "HSL Addition");
  EXPECT_EQ(Blend->ComboBox->GetDropDownCount(), 19);
  // The box reaches 3 pixels beyond the editor column on each side.
  EXPECT_EQ(Func->ComboBox->GetLeft(), 124 + 4 - 3);
  // The editor column runs from 128 to 296, 168 pixels; with 3 more on each side the box is 174
  // wide and ends at 299.
  EXPECT_EQ(Func->ComboBox->GetWidth(), 300 - 4 - (124 + 4) + 6);
}

}  // namespace

// --- the slots of a fractal window's document --------------------------------------

namespace {

// Reports each stop as done, so an edit that has to halt the calculation first can go on at once.
class TStoppedFormulaEngine : public TIdleCalculateEngine {
public:
  bool Stop() override { return true; }
};

// Two layers of the built-in formula in a fractal window's document, the
// window active: edits in the panel become the document's undo steps.
class FormulaInterfaceDocument : public testing::Test, public TUiShellTestBase {
protected:
  // The maker is set in the constructor so that it is already in place when SetUp creates the
  // form.
  FormulaInterfaceDocument() { SetCalculateEngineMaker(&MakeStoppedEngine); }
  static std::shared_ptr<ICalculateEngine> MakeStoppedEngine(ICalculateEngineOwner*, TLayerStatistics*) {
    return std::make_shared<TStoppedFormulaEngine>();
  }
  void SetUp() override {
    StartControlSet();
    StartAnimCtrls();
    Form = NewFractalForm();
    GetFractalManager()->SetActiveForm(Form);
    // The two layers are read from a parameter text as a saved entry would be, which gives the
    // document its items without building them by hand.
    const std::string Text = MakeEntryHeader("Panel", "", ekEntry) +
                             "fractal:\r\n  width=16 height=12 layers=2\r\n"
                             "layer:\r\n  caption=\"Upper\"\r\nlayer:\r\n  caption=\"Lower\"\r\n}\r\n";
    auto Reader = TParReader::CreateFromText(Text);
    Fractal().BeginUpdate();
    Fractal().ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    Fractal().EndUpdate("Open");
    ASSERT_EQ(Fractal().CountLayers(), 2);
    // The built-in formula: a complex start and a float bailout.
    Fractal().BeginUpdate();
    // Both layers get the same formula, so their parameter lists match row by row and can be
    // edited together.
    for (int32_t I = 0; I < 2; ++I) Layer(I).GetFormula()->SelectDefaultBuiltIn();
    Fractal().EndUpdate("Built-in");
  }
  void TearDown() override {
    // The eyedropper and the current adapter group are shared state that would otherwise carry
    // over into the next test.
    GetEyedropper()->Stop();
    SetCurrentAdapterGroup(nullptr);
  }
  TInteractiveFractal& Fractal() { return *Form->GetFractal(); }
  TLayer& Layer(int32_t Index) { return dynamic_cast<TLayer&>(*Fractal().GetItems().GetItem(Index)); }
  TFloatParam* Bailout(int32_t Index) {
    TParamList* Params = Layer(Index).GetFormula()->GetParams();
    // The parameter is looked up by name within its category, so the tests do not depend on its
    // place in the list. The cast relies on the bailout being a float.
    return static_cast<TFloatParam*>(Params->GetParam(Params->IndexOfParam("bailout", TParamCategories{pcParameter})));
  }

  TFractalForm* Form = nullptr;
};

}  // namespace

TEST_F(FormulaInterfaceDocument, TypingIntoAnEmptyEditWritesBothLayersInOneUndoStep) {
  Bailout(0)->GetTypedValue()->SetText("1.5");
  Bailout(1)->GetTypedValue()->SetText("2");
  TForm Window(nullptr);
  auto* Panel = new TFormulaInterface(&Window);
  Panel->SetParent(&Window);
  Panel->SetBounds(0, 0, 300, 400);
  TFormulaRefList Slots;
  Slots.Add(Layer(0).GetFormula());
  Slots.Add(Layer(1).GetFormula());
  Panel->SetFormulas(&Slots);
  Panel->DoLayout();
  TFloatInterface* Row = nullptr;
  // The row is found by its parameter, because the formula has other rows as well. Current() gives
  // the first slot's parameter, so the upper layer's bailout is the one to compare with.
  for (int32_t I = 0; I < Panel->GetInterfaceCount(); ++I)
    if (Panel->GetInterface(I)->Current() == Bailout(0)) Row = dynamic_cast<TFloatInterface*>(Panel->GetInterface(I));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->Edit->GetText(), "") << "1.5 and 2 differ";
  // Counted only now, so the steps made while opening the document and setting the start values do
  // not enter the comparison.
  const int32_t Steps = Fractal().GetHistory()->GetCount();
  Row->Edit->SetText("3");
  // Raises the input event that typing would cause; the text is then written to both layers, and
  // the history must grow by one step, not by one per layer.
  Row->Edit->DoInput();
  EXPECT_EQ(Bailout(0)->GetTypedValue()->GetText(), "3");
  EXPECT_EQ(Bailout(1)->GetTypedValue()->GetText(), "3");
  EXPECT_EQ(Fractal().GetHistory()->GetCount(), Steps + 1);
}
