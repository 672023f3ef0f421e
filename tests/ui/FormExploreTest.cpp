/*
 * Checks the window for exploring values: the range text, the dragging of its rulers, and the
 * window itself during an eyedropper run. The window takes its kind and view from the shared
 * eyedropper, so a run has to be started before the fixture builds the form. Tests then call the
 * form's handlers directly and read the effects from the form, from the eyedropper's view and from
 * what a listening editor heard. A range passes from one window to the next through the stored
 * settings, which are written when a form is destroyed.
 */
#include "ui/FormExplore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/GenValues.h"
#include "platform/rtl/Messages.h"
#include "platform/vcl/MessagesInput.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/UiEyedropperExplore.h"

namespace {

// Text is rounded to four significant digits and switches to an exponent for large numbers, so
// 1234567 reads 1.235E6. Going the other way, blanks around a number are accepted, while zero,
// negative, empty and overflowing texts are refused.
TEST(FormExploreRange, TheEditShowsFourDigitsAndTakesOnlyPositiveNumbers) {
  EXPECT_EQ(ExploreRangeText(4), "4");
  EXPECT_EQ(ExploreRangeText(0.123456L), "0.1235");
  EXPECT_EQ(ExploreRangeText(1234567), "1.235E6");
  struct TCase {
    const char* Text;
    bool Valid;
    long double Range;
  };
  const TCase Cases[] = {
      {"2.5", true, 2.5L}, {"1e-20", true, 1e-20L}, {" 3 ", true, 3},
      {"0", false, 0},     {"-1", false, 0},        {"abc", false, 0},
      {"", false, 0},      {"1e99999", false, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // Starting from -7, which no accepted text can produce, makes it visible whether a refusal
    // wrote to the output.
    long double Range = -7;
    EXPECT_EQ(IsValidExploreRange(Case.Text, Range), Case.Valid);
    EXPECT_EQ(Range, Case.Valid ? Case.Range : -7) << "a refused text leaves the range";
  }
}

class TRulerDrags : public TObject {
public:
  std::vector<int32_t> Distances;
  void Drag(TObject*, int32_t Distance) { Distances.push_back(Distance); }
};

// Distances run from the previous mouse position, not from the press. Horizontally the pointer
// goes 10, 25, 5, which gives 15 and -20; vertically it goes 20, 17, 30, which gives -3 and 13.
// Moves before the press and after the release report nothing.
TEST(ExploreRulerMouse, ADragReportsTheDistancesAlongTheRuler) {
  for (const TExploreRulerOrientation Orientation : {erHorizontal, erVertical}) {
    SCOPED_TRACE(Orientation);
    TRulerDrags Drags;
    TExploreRuler Ruler;
    Ruler.SetOrientation(Orientation);
    Ruler.SetBounds(0, 0, 200, 200);
    Ruler.OnDrag = TExploreDragEvent(&Drags, &TRulerDrags::Drag);
    Ruler.Perform(WM_MOUSEMOVE, 0, PointToLParam(Point(1, 1)));
    EXPECT_TRUE(Drags.Distances.empty()) << "no drag before a press";
    Ruler.Perform(WM_RBUTTONDOWN, MK_RBUTTON, PointToLParam(Point(10, 20)));
    Ruler.Perform(WM_MOUSEMOVE, MK_RBUTTON, PointToLParam(Point(25, 17)));
    Ruler.Perform(WM_MOUSEMOVE, MK_RBUTTON, PointToLParam(Point(5, 30)));
    Ruler.Perform(WM_RBUTTONUP, 0, PointToLParam(Point(5, 30)));
    Ruler.Perform(WM_MOUSEMOVE, 0, PointToLParam(Point(50, 50)));
    EXPECT_EQ(Drags.Distances,
              Orientation == erHorizontal ? (std::vector<int32_t>{15, -20}) : (std::vector<int32_t>{-3, 13}));
  }
}

// An explore window whose components are made in code (the form definition
// is the windowing port's), under the program's settings.
class FormExploreTest : public testing::Test, public TUiShellTestBase {
protected:
  ~FormExploreTest() override {
    // The run ends before the form is deleted. After Free the pointer is null and the delete does
    // nothing.
    GetEyedropper()->Stop();
    delete Form;
  }

  // Needs a running exploration, since FormCreate decides by it between the scalar and the complex
  // layout. Controls are made and placed first because FormCreate works on them. The panel is 376
  // by 240, the client area of 400 by 300 less 24 for the vertical ruler and 60 for the tool panel
  // and horizontal ruler.
  void Build() {
    Form = new TExploreForm(nullptr);
    Form->SetClientWidth(400);
    Form->SetClientHeight(300);
    Form->VertRuler = new TExploreRuler(Form);
    Form->VertRuler->SetParent(Form);
    Form->VertRuler->SetOrientation(erVertical);
    Form->VertRuler->SetBounds(0, 60, 24, 240);
    Form->ToolPanel = new TAdvPanel(Form);
    Form->ToolPanel->SetParent(Form);
    Form->RangeEdit = new TAdvEdit(Form);
    Form->RangeEdit->SetParent(Form->ToolPanel);
    Form->HorzRuler = new TExploreRuler(Form);
    Form->HorzRuler->SetParent(Form->ToolPanel);
    Form->HorzRuler->SetBounds(0, 36, 400, 24);
    Form->Panel = new TAdvPanel(Form);
    Form->Panel->SetParent(Form);
    Form->Panel->SetBounds(24, 60, 376, 240);
    // Set before FormCreate, which keeps this name for a complex run and changes it for a scalar
    // one. The two names keep the settings of the two kinds apart.
    Form->SetName("ExploreForm");
    Form->FormCreate(Form);
  }

  // The window's end as its definition binds it: FormDestroy stores it.
  void Free() {
    Form->FormDestroy(Form);
    delete Form;
    Form = nullptr;
  }

  // Owned by the fixture. A test that sets it to null by hand takes over the duty to delete the
  // form.
  TExploreForm* Form = nullptr;
};

TEST_F(FormExploreTest, AScalarRunShowsOnlyTheHorizontalRulerAcrossTheWindow) {
  TFloatValue Target;
  Target.SetText("0.5");
  GetEyedropper()->ExploreFloat(TEyedropFloatEvent(), nullptr, &Target);
  Build();
  EXPECT_FALSE(Form->GetComplex());
  EXPECT_EQ(Form->GetName(), "ScalarExploreForm");
  EXPECT_EQ(Form->GetClientHeight(), 140);
  EXPECT_FALSE(Form->VertRuler->GetVisible());
  // With the vertical ruler hidden nothing is left free for it, so the horizontal one starts at 0
  // and takes all 400 pixels.
  EXPECT_EQ(Form->HorzRuler->GetLeft(), 0);
  EXPECT_EQ(Form->HorzRuler->GetWidth(), 400);
  EXPECT_EQ(Form->HorzRuler->GetLength(), 400);
  // Range 4: 4000 units across; the value 0.5 lies 0.5 of a grid step of 1
  // right of a line.
  const TExploreRulerUnits Units = GetEyedropper()->GetView()->GetRulerUnits();
  EXPECT_EQ(Form->HorzRuler->GetUnits(), 4000);
  EXPECT_EQ(Form->HorzRuler->GetOffset(), Units.HorizontalOffset);
  EXPECT_EQ(Form->RangeEdit->GetText(), "4");
}

TEST_F(FormExploreTest, AComplexRunPutsTheHorizontalRulerRightOfTheVerticalOne) {
  TComplexValue Target;
  Target.SetText("-0.74", "0.1");
  GetEyedropper()->ExploreComplex(TEyedropComplexEvent(), nullptr, &Target);
  Build();
  EXPECT_TRUE(Form->GetComplex());
  EXPECT_EQ(Form->GetName(), "ExploreForm");
  EXPECT_TRUE(Form->VertRuler->GetVisible());
  EXPECT_EQ(Form->HorzRuler->GetLeft(), 24);
  EXPECT_EQ(Form->HorzRuler->GetWidth(), 376);
  // The vertical ruler is only 240 high but uses the horizontal length of 376 for its scale. With
  // equal units, one pixel then stands for the same distance in both directions.
  EXPECT_EQ(Form->VertRuler->GetLength(), 376) << "one scale for both";
  EXPECT_EQ(Form->VertRuler->GetUnits(), Form->HorzRuler->GetUnits());

  Form->ZoomInButtonClick(Form);
  // Each zoom step halves or doubles the range: 4 becomes 2 here, and two steps out lead over 4 to
  // 8. Form, view and edit have to agree after a step.
  EXPECT_EQ(Form->GetRange(), 2);
  EXPECT_EQ(GetEyedropper()->GetView()->GetRange(), 2);
  EXPECT_EQ(Form->RangeEdit->GetText(), "2");
  Form->ZoomOutButtonClick(Form);
  Form->ZoomOutButtonClick(Form);
  EXPECT_EQ(Form->GetRange(), 8);

  // A label of the horizontal ruler is the real part at its pixel, rounded.
  std::string Text;
  // Pixel 188 is the middle of the ruler, so it stands for the centre's real part, -0.74.
  Form->RulerLabel(Form->HorzRuler, 376 / 2, Text);
  EXPECT_EQ(Text, "-0.7");
}

// What the editor that started the run hears, as "<action> <re>,<im>".
struct TExploreTestEditor : public TObject {
  std::vector<std::string> Heard;
  void Complex(TEyedropAction Action, IComplexValue* Value, void*) {
    // The action is used as an index, so the order of these words has to follow the values of
    // TEyedropAction.
    static const char* const Names[] = {"default", "track", "click", "abort"};
    // Actions without a value are recorded by their word alone, so a null pointer is not followed.
    Heard.push_back(std::string(Names[Action]) +
                    (Value != nullptr ? " " + Value->GetRealText() + "," + Value->GetImagText() : ""));
  }
};

// The mouse steps build on each other: the pan sets the centre that the last click picks, and the
// zoom in between changes the range but has to leave that centre alone.
TEST_F(FormExploreTest, ControlPansShiftZoomsAndAPlainClickInsideThePanelPicks) {
  TComplexValue Target;
  Target.SetText("0", "0");
  TExploreTestEditor Editor;
  GetEyedropper()->ExploreComplex(TEyedropComplexEvent(&Editor, &TExploreTestEditor::Complex), nullptr, &Target);
  Build();
  TExploreView* View = GetEyedropper()->GetView();
  // Control-drag by (-47, 0) at range 4: the plane follows the pointer, the
  // centre moves right by 47 pixels' worth.
  const int32_t W = Form->Panel->GetClientWidth(), H = Form->Panel->GetClientHeight();
  Form->PanelMouseDown(Form->Panel, mbLeft, TShiftState{ssLeft, ssCtrl}, 100, 100);
  EXPECT_EQ(Form->GetMouseMode(), emPan);
  Form->PanelMouseMove(Form->Panel, TShiftState{ssLeft, ssCtrl}, 53, 100);
  Form->PanelMouseUp(Form->Panel, mbLeft, TShiftState{ssCtrl}, 53, 100);
  // The centre moves by the dragged share of the width times the range. With a client width of 374
  // that is 47 * 4 / 374 = 0.50267, the number the pick reports at the end.
  EXPECT_NEAR(std::stod(View->GetCenter().GetRealText()), 47 * 4.0 / W, 1e-9);
  EXPECT_EQ(View->GetCenter().GetImagText(), "0");
  EXPECT_EQ(Form->GetMouseMode(), emPick);
  EXPECT_TRUE(Editor.Heard.size() == 1) << "a pan picks nothing";
  // Shift-drag down by 100 pixels multiplies the range by e.
  Form->PanelMouseDown(Form->Panel, mbLeft, TShiftState{ssLeft, ssShift}, 100, 100);
  Form->PanelMouseMove(Form->Panel, TShiftState{ssLeft, ssShift}, 100, 200);
  Form->PanelMouseUp(Form->Panel, mbLeft, TShiftState{ssShift}, 100, 200);
  // The factor depends on the distance dragged: 100 pixels down turn 4 into about 10.873. The form
  // and the view are checked separately because both hold the range.
  EXPECT_NEAR(static_cast<double>(Form->GetRange()), 4 * 2.718281828459045, 1e-9);
  EXPECT_NEAR(static_cast<double>(View->GetRange()), 4 * 2.718281828459045, 1e-9);
  // A plain click outside the panel's client area picks nothing.
  Form->PanelMouseDown(Form->Panel, mbLeft, TShiftState{ssLeft}, 400, 100);
  // The x of 400 lies beyond the panel's 376 pixels, so the release must neither pick nor end the
  // run.
  Form->PanelMouseUp(Form->Panel, mbLeft, TShiftState{}, 400, 100);
  EXPECT_TRUE(GetEyedropper()->IsExploring());
  // Inside, it picks the value under it and ends the run.
  Form->PanelMouseDown(Form->Panel, mbLeft, TShiftState{ssLeft}, W / 2, H / 2);
  Form->PanelMouseUp(Form->Panel, mbLeft, TShiftState{}, W / 2, H / 2);
  EXPECT_FALSE(GetEyedropper()->IsActive());
  // Ends the test if nothing was heard, since back() on an empty vector is undefined.
  ASSERT_FALSE(Editor.Heard.empty());
  // The centre, rounded to the pick's quantum (10^-5 at this range).
  EXPECT_EQ(Editor.Heard.back(), "click 0.50267,0");
  EXPECT_TRUE(Form->GetClosing()) << "the window closes once the run ended";
}

// Two windows of each kind take turns. The complex one stores 2, the scalar one still opens with 4
// and stores 8, and each kind then finds its own number again. Free stands between them because it
// is what stores the range.
TEST_F(FormExploreTest, EachKindOfWindowKeepsItsOwnRange) {
  TComplexValue Complex;
  TFloatValue Scalar;
  GetEyedropper()->ExploreComplex(TEyedropComplexEvent(), nullptr, &Complex);
  Build();
  Form->ZoomInButtonClick(Form);
  Free();
  GetEyedropper()->ExploreFloat(TEyedropFloatEvent(), nullptr, &Scalar);
  Build();
  EXPECT_EQ(Form->GetRange(), 4) << "the scalar window's own default";
  Form->ZoomOutButtonClick(Form);
  Free();
  GetEyedropper()->ExploreComplex(TEyedropComplexEvent(), nullptr, &Complex);
  Build();
  EXPECT_EQ(Form->GetRange(), 2);
  EXPECT_EQ(GetEyedropper()->GetView()->GetRange(), 2) << "the run's view takes the stored range";
  Free();
  GetEyedropper()->ExploreFloat(TEyedropFloatEvent(), nullptr, &Scalar);
  Build();
  EXPECT_EQ(Form->GetRange(), 8);
}

TEST_F(FormExploreTest, TheEndOfTheRunClosesTheWindowUnderAnotherNameAndLeavesTheNextRun) {
  TComplexValue Target;
  GetEyedropper()->ExploreComplex(TEyedropComplexEvent(), nullptr, &Target);
  Build();
  Form->ZoomInButtonClick(Form);
  GetEyedropper()->Stop();
  EXPECT_TRUE(Form->GetClosing());
  EXPECT_EQ(Form->GetName(), "ExploreForm_Closing") << "the name is free for the next window";
  // A later paint or resize leaves the ended run's window alone.
  Form->FormResize(Form);
  // The label handler has to leave the text alone after the run ended, and a preset word shows
  // whether it did.
  std::string Text = "kept";
  Form->RulerLabel(Form->HorzRuler, 10, Text);
  EXPECT_EQ(Text, "kept");

  // The next run's window is made while the closing one still exists.
  TExploreForm* Closing = Form;
  Form = nullptr;
  GetEyedropper()->ExploreComplex(TEyedropComplexEvent(), nullptr, &Target);
  Build();
  EXPECT_EQ(Form->GetName(), "ExploreForm");
  EXPECT_EQ(Form->GetRange(), 2) << "stored under its name before the rename";
  Closing->FormDestroy(Closing);
  delete Closing;
  EXPECT_TRUE(GetEyedropper()->IsExploring()) << "the closing window leaves the new run alone";
}

}  // namespace
