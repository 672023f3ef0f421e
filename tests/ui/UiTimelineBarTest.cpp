#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "animation/AnimGeneral.h"
#include "controls/ControlSet.h"
#include "general/GenValues.h"
#include "tests/ui/UiTimelineTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiTimelineCtrls.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"

// The timeline bar made without a window over a document read from
// parameter text: the editor it picks for what the view's rows have
// selected, what the editors show and what their input does to the keys.

namespace {

// A row whose span (10 .. 30) the document refuses to change.
class TTimelineBarRefusingNode : public TTimelineNode, public IAnimatedRange {
public:
  TTimelineBarRefusingNode() : TTimelineNode(0) {}
  std::string GetCaption() override { return "refusing"; }
  IAnimatedRange* GetRange() override { return this; }
  void ClearKeys() override {}
  int32_t GetFirstKeyFrame() override { return 10; }
  int32_t GetLastKeyFrame() override { return 30; }
  void ScaleKeys(int32_t, int32_t, int32_t, int32_t) override { throw EAnimationError("refused"); }
};

// One layer "L" (opacity keys at 10, 20 and 30) with the formula "Rows";
// the rows the tests select on, by their place in the tree below the
// layer: merge mode, opacity, the location's centre and magnification, the
// formula's bailout, flag and mode, the inside colouring's solid colour.
class UiTimelineBar : public TTimelineDocumentFixture {
protected:
  void SetUp() override {
    TTimelineDocumentFixture::SetUp();
    StartControlSet();
    StartAnimCtrls();
    Read(1, LayerSection("L", "opacity=" + KeysAt({{"20", 10}, {"50", 20}, {"80", 30}})));
    Root.Bind(Document.get());
    TTimelineNode* Layer = Root.GetChild(0);
    Nodes = {Layer->GetChild(0),
             Layer->GetChild(1),
             Layer->GetChild(2)->GetChild(0),
             Layer->GetChild(2)->GetChild(1),
             Layer->GetChild(4)->GetChild(2),
             Layer->GetChild(4)->GetChild(3),
             Layer->GetChild(4)->GetChild(5),
             Layer->GetChild(5)->GetChild(2)};
    ASSERT_EQ(Nodes[0]->GetCaption(), "Merge Mode");
    ASSERT_EQ(Nodes[3]->GetCaption(), "Magnification");
    ASSERT_EQ(Nodes[4]->GetCaption(), "Bailout");
    ASSERT_EQ(Nodes[7]->GetCaption(), "Solid Color");
    // A key at frame 10 on every value that has none.
    for (TTimelineNode* Node : Nodes)
      if (Value(Node)->GetKeyCount() == 0) Value(Node)->AddKey(10);
    View.SetBounds(0, 0, 400, 200);
    View.SetRowCount(static_cast<int32_t>(Nodes.size()));
    for (size_t I = 0; I < Nodes.size(); ++I) View.SetRow(static_cast<int32_t>(I), Nodes[I]);
    Bar.SetBounds(0, 0, 500, 28);
    Bar.OnBeginUpdate = TNotifyEvent(this, &UiTimelineBar::BeginUpdate);
    Bar.OnEndUpdate = TNotifyEvent(this, &UiTimelineBar::EndUpdate);
  }
  void BeginUpdate(TObject*) { ++Begins; }
  void EndUpdate(TObject*) { ++Ends; }

  static IAnimatedObject* Value(TTimelineNode* Node) { return dynamic_cast<IAnimatedObject*>(Node->GetRange()); }
  std::vector<int32_t> Frames(TTimelineNode* Node) {
    std::vector<int32_t> Result;
    for (int32_t I = 0; I < Value(Node)->GetKeyCount(); ++I) Result.push_back(Value(Node)->GetKey(I)->GetFrame());
    return Result;
  }
  // Selects key Key of row Row (-1: the whole row) and updates the bar.
  void Select(std::initializer_list<std::pair<int32_t, int32_t>> Picks) {
    View.ClearSelection();
    for (const auto& [Row, Key] : Picks)
      if (Key < 0)
        Nodes[Row]->SetSelection(tsRow);
      else
        Nodes[Row]->SelectKey(Key, true);
    Bar.Update(View);
  }
  template <class T>
  T* Editor() {
    return dynamic_cast<T*>(Bar.GetEditor());
  }

  TFractalTimelineNode Root;
  std::vector<TTimelineNode*> Nodes;
  TTimelineView View;
  TTimelineBar Bar;
  int32_t Begins = 0, Ends = 0;
};

}  // namespace

TEST_F(UiTimelineBar, TheSelectionChoosesTheEditor) {
  struct TCase {
    const char* Name;
    std::initializer_list<std::pair<int32_t, int32_t>> Picks;
    const std::type_info* Editor;
    int32_t Keys;
  };
  const TCase Cases[] = {
      {"nothing selected", {}, nullptr, 0},
      {"two float keys", {{3, 0}, {4, 0}}, &typeid(TTimelineFloatEditor), 2},
      {"a float and a colour", {{4, 0}, {7, 0}}, &typeid(TTimelineKeyOnlyEditor), 2},
      {"a key and a whole row", {{4, 0}, {1, -1}}, &typeid(TTimelineRangeEditor), 0},
      {"a whole row first", {{1, -1}, {4, 0}}, &typeid(TTimelineRangeEditor), 0},
      {"an integer", {{1, 1}}, &typeid(TTimelineIntEditor), 1},
      {"names", {{0, 0}}, &typeid(TTimelineEnumEditor), 1},
      {"different names", {{0, 0}, {6, 0}}, &typeid(TTimelineKeyOnlyEditor), 2},
      {"a boolean", {{5, 0}}, &typeid(TTimelineBoolEditor), 1},
      {"a complex number", {{2, 0}}, &typeid(TTimelineComplexEditor), 1},
      {"a colour", {{7, 0}}, &typeid(TTimelineColorEditor), 1},
  };
  for (const TCase& Case : Cases) {
    Select(Case.Picks);
    if (Case.Editor == nullptr) {
      EXPECT_EQ(Bar.GetEditor(), nullptr) << Case.Name;
    } else {
      ASSERT_NE(Bar.GetEditor(), nullptr) << Case.Name;
      EXPECT_EQ(typeid(*Bar.GetEditor()), *Case.Editor) << Case.Name;
    }
    EXPECT_EQ(Bar.GetSelectedKeyCount(), Case.Keys) << Case.Name;
    EXPECT_EQ(Bar.GetSelectedNodeCount(), static_cast<int32_t>(Case.Picks.size())) << Case.Name;
  }
}

TEST_F(UiTimelineBar, EditorsStayWhileTheirClassDoes) {
  Select({{4, 0}});
  TTimelineEditor* Float = Bar.GetEditor();
  auto* Edit = Editor<TTimelineFloatEditor>()->GetValueControl();
  ASSERT_NE(dynamic_cast<TAnimationEdit*>(Edit), nullptr);
  Select({{3, 0}, {4, 0}});
  EXPECT_EQ(Bar.GetEditor(), Float);
  EXPECT_EQ(Editor<TTimelineFloatEditor>()->GetValueControl(), Edit) << "the control is kept";
  // Two keys at frame 10: the frame shows.
  EXPECT_EQ(Editor<TTimelineFloatEditor>()->GetFrameEdit()->GetText(), "10");
  EXPECT_EQ(Editor<TTimelineFloatEditor>()->GetFrameUpDown()->GetPosition(), 10);
  Select({{7, 0}});
  EXPECT_NE(Editor<TTimelineColorEditor>(), nullptr);
  Select({});
  EXPECT_EQ(Bar.GetEditor(), nullptr);
}

TEST_F(UiTimelineBar, TheFrameEditMovesEverySelectedKey) {
  Value(Nodes[4])->AddKey(20);
  ASSERT_EQ(Frames(Nodes[4]), (std::vector<int32_t>{10, 20}));
  Select({{4, 0}, {4, 1}});
  TAnimationEdit* Edit = Editor<TTimelineKeyEditor>()->GetFrameEdit();
  // A frame that is no number is refused before it reaches the keys.
  Edit->SetText("x");
  EXPECT_FALSE(Edit->DoValidate());
  Edit->SetText("50");
  ASSERT_TRUE(Edit->DoValidate());
  Edit->DoInput();
  EXPECT_EQ(Frames(Nodes[4]), (std::vector<int32_t>{50, 50}));
  EXPECT_EQ(Begins, 1);
  EXPECT_EQ(Ends, 1);

  // The up-down's click is input too.
  Select({{4, 0}});
  TUpDown* UpDown = Editor<TTimelineKeyEditor>()->GetFrameUpDown();
  EXPECT_EQ(UpDown->GetPosition(), 50);
  UpDown->StepBy(btNext);
  EXPECT_EQ(Value(Nodes[4])->GetKey(0)->GetFrame() + Value(Nodes[4])->GetKey(1)->GetFrame(), 101);
  EXPECT_EQ(Ends, 2);
}

TEST_F(UiTimelineBar, CurveBoxesWriteTheirCurveIntoTheKeys) {
  Select({{1, 1}});
  auto* Key = Editor<TTimelineKeyEditor>();
  ASSERT_NE(Key, nullptr);
  TAnimationComboBox* In = Key->GetInCurveBox();
  EXPECT_EQ(In->GetStyle(), csOwnerDrawFixed);
  EXPECT_EQ(In->GetItems().GetCount(), 3);
  EXPECT_GT(Key->GetOutCurveBox()->GetTabOrder(), Key->GetInCurveBox()->GetTabOrder());
  In->SetItemIndex(acSmooth);
  In->Click();
  EXPECT_EQ(Value(Nodes[1])->GetKey(1)->GetCurveIn(), acSmooth);
  Key->GetOutCurveBox()->SetItemIndex(acStep);
  Key->GetOutCurveBox()->Click();
  EXPECT_EQ(Value(Nodes[1])->GetKey(1)->GetCurveOut(), acStep);
  EXPECT_EQ(Ends, 2);
}

TEST_F(UiTimelineBar, TheBeginFrameStretchesARowAboutItsEnd) {
  // Opacity's keys at 10, 20, 30 become 20, 25, 30.
  Select({{1, -1}});
  auto* Range = Editor<TTimelineRangeEditor>();
  ASSERT_NE(Range, nullptr);
  EXPECT_EQ(Range->GetBeginEdit()->GetText(), "10");
  EXPECT_EQ(Range->GetEndEdit()->GetText(), "30");
  Range->GetBeginEdit()->SetText("20");
  Range->GetBeginEdit()->DoInput();
  EXPECT_EQ(Frames(Nodes[1]), (std::vector<int32_t>{20, 25, 30}));
  Bar.Update(View);
  Range->GetEndEdit()->SetText("40");
  Range->GetEndEdit()->DoInput();
  EXPECT_EQ(Frames(Nodes[1]), (std::vector<int32_t>{20, 30, 40}));
  // An ordinal value has no exponential option: the box is hidden.
  EXPECT_FALSE(Range->GetExponentialBox()->GetVisible());
  Select({{4, -1}});
  EXPECT_TRUE(Range->GetExponentialBox()->GetVisible()) << "a float's option";
}

TEST_F(UiTimelineBar, NamesShowFromTheRowsBase) {
  // The layer's merge mode holds mmNormal (ordinal 1); its names start at 1.
  auto* Mode = dynamic_cast<IOrdinalValue*>(Value(Nodes[0])->GetKey(0));
  ASSERT_NE(Mode, nullptr);
  Mode->SetValue(1);
  Select({{0, 0}});
  auto* Box = dynamic_cast<TAnimationComboBox*>(Editor<TTimelineEnumEditor>()->GetValueControl());
  ASSERT_NE(Box, nullptr);
  EXPECT_EQ(Box->GetItemIndex(), 0);
  EXPECT_EQ(Box->GetText(), "Normal");
  Box->SetItemIndex(3);
  Box->Click();
  EXPECT_EQ(Mode->GetValue(), 4);
  // The formula's "Mode" has other names: a new box for them.
  Select({{6, 0}});
  auto* Other = dynamic_cast<TAnimationComboBox*>(Editor<TTimelineEnumEditor>()->GetValueControl());
  ASSERT_NE(Other, nullptr);
  EXPECT_EQ(Other->GetItems().GetCount(), 2);
  EXPECT_EQ(Other->GetItems().Get(1), "Fancy");
}

TEST_F(UiTimelineBar, ValueControlsStandBetweenTheCurveBoxes) {
  Select({{4, 0}});
  auto* Float = Editor<TTimelineFloatEditor>();
  TAnimationComboBox* In = Float->GetInCurveBox();
  TAnimationComboBox* Out = Float->GetOutCurveBox();
  EXPECT_EQ(Out->GetLeft() + Out->GetWidth(), 496) << "4 px from the right edge";
  EXPECT_EQ(Float->GetValueControl()->GetLeft(), In->GetLeft() + In->GetWidth() + 8);
  EXPECT_EQ(Float->GetValueControl()->GetLeft() + Float->GetValueControl()->GetWidth(), Out->GetLeft() - 8);
  EXPECT_GT(Out->GetTabOrder(), Float->GetValueControl()->GetTabOrder()) << "after the value";
  Bar.SetBounds(0, 0, 600, 28);
  EXPECT_EQ(Out->GetLeft() + Out->GetWidth(), 596) << "a resize lays out again";

  Select({{2, 0}});
  auto* Complex = Editor<TTimelineComplexEditor>();
  EXPECT_EQ(Complex->GetImagEdit()->GetLeft(), Complex->GetRealEdit()->GetLeft() + Complex->GetRealEdit()->GetWidth() + 8);
  EXPECT_EQ(Complex->GetValueLabel()->GetFocusControl(), Complex->GetRealEdit());
  Select({{5, 0}});
  EXPECT_EQ(Editor<TTimelineBoolEditor>()->GetCheckBox()->GetCaption(), "Flag");
}

TEST_F(UiTimelineBar, AnEditTheDocumentRefusesStillClosesTheBracket) {
  TTimelineBarRefusingNode Node;
  Node.SetSelection(tsRow);
  TTimelineView Single;
  Single.SetRowCount(1);
  Single.SetRow(0, &Node);
  Bar.Update(Single);
  auto* Range = Editor<TTimelineRangeEditor>();
  ASSERT_NE(Range, nullptr);
  Range->GetBeginEdit()->SetText("20");
  EXPECT_THROW(Range->GetBeginEdit()->DoInput(), EAnimationError);
  EXPECT_EQ(Begins, 1);
  EXPECT_EQ(Ends, 1);
  // The bar still works.
  Bar.Update(Single);
  EXPECT_EQ(Range->GetEndEdit()->GetText(), "30");
}

// The exponential option sits beside the frames on a wide bar and under
// them on a bar too narrow for it (a floating timeline on a small screen),
// inside the bar either way.
TEST_F(UiTimelineBar, TheExponentialOptionStaysInsideTheBar) {
  Select({{4, -1}});
  auto* Range = Editor<TTimelineRangeEditor>();
  ASSERT_NE(Range, nullptr);
  const TAnimationCheckBox* Box = Range->GetExponentialBox();
  const TAnimationEdit* End = Range->GetEndEdit();
  struct TCase {
    int32_t BarWidth;
    bool Beside;
  };
  for (const TCase& Case : {TCase{600, true}, TCase{346, false}, TCase{600, true}}) {
    SCOPED_TRACE(Case.BarWidth);
    Bar.SetBounds(0, 0, Case.BarWidth, 57);
    EXPECT_LE(Box->GetLeft() + Box->GetWidth(), Bar.GetClientWidth());
    if (Case.Beside) {
      EXPECT_EQ(Box->GetTop(), End->GetTop());
      EXPECT_GT(Box->GetLeft(), End->GetLeft() + End->GetWidth());
    } else {
      EXPECT_GE(Box->GetTop(), End->GetTop() + End->GetHeight());
      EXPECT_LE(Box->GetTop() + Box->GetHeight(), Bar.GetClientHeight());
    }
  }
}
