/*
 * Drives the program's one eyedropper through its runs and checks what the outside hears of them,
 * then the arithmetic of the explore view, then how a tracked value reaches a preview layer. A run
 * starts with a callback and, for numbers, a target value; ProcessColor and ProcessValue feed it
 * picks, and a click, Stop or another start ends it. TEyedropLog writes callbacks and
 * notifications into one list, so their relative order can be compared. GetEyedropper hands the
 * same object to each test, so the fixture ends the run and unhooks its log afterwards.
 */
#include "ui/UiEyedropper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "engine/FracComputeRects.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/engine/LayerEngineTestSupport.h"
#include "ui/UiEyedropperExplore.h"

namespace {

// Hears every callback kind and the eyedropper's notifications, as lines
// "<name> <action> <value>" and "notify <status>[ starting]".
class TEyedropLog : public TObject {
public:
  std::vector<std::string> Lines;
  bool RaiseOnClick = false;

  // Indexed by the enumerator's value, so the table has to follow the order of TEyedropAction.
  static std::string ActionName(TEyedropAction Action) {
    static const char* const Names[] = {"default", "track", "click", "abort"};
    return Names[Action];
  }
  // Data is the pointer handed over at the start of the run, here one of the char arrays below.
  // The cast holds only for zero-terminated text.
  std::string NameOf(void* Data) const { return Data != nullptr ? static_cast<const char*>(Data) : "?"; }
  // The line goes in before the throw, so a click whose callback raises still shows in the log.
  void Note(const std::string& Line, TEyedropAction Action) {
    Lines.push_back(Line);
    if (Action == eaClick && RaiseOnClick) throw Exception("The pick went wrong");
  }

  void Color(TEyedropAction Action, TColor Color, void* Data) {
    Note(NameOf(Data) + " " + ActionName(Action) + " " + std::to_string(Color), Action);
  }
  // Value is null on the default and abort calls, which then log no number, as in "second abort".
  // The colour and integer callbacks have no null to pass and log 0 there.
  void Complex(TEyedropAction Action, IComplexValue* Value, void* Data) {
    Note(NameOf(Data) + " " + ActionName(Action) +
             (Value != nullptr ? " " + Value->GetRealText() + "," + Value->GetImagText() : ""),
         Action);
  }
  void Float(TEyedropAction Action, IFloatValue* Value, void* Data) {
    Note(NameOf(Data) + " " + ActionName(Action) + (Value != nullptr ? " " + Value->GetText() : ""), Action);
  }
  void Integer(TEyedropAction Action, int32_t Value, void* Data) {
    Note(NameOf(Data) + " " + ActionName(Action) + " " + std::to_string(Value), Action);
  }
  // Reads the state at the moment of the call: a start is announced while GetStarting is still
  // true, an end with status 0.
  void Notified(TObject* Sender) {
    auto* Eyedropper = static_cast<TEyedropper*>(Sender);
    Lines.push_back("notify " + std::to_string(Eyedropper->GetStatus()) +
                    (Eyedropper->GetStarting() ? " starting" : ""));
  }
};

// Not const, because callback data travels as void*, to which a const array does not convert.
char FirstName[] = "first";
char SecondName[] = "second";

class EyedropperTest : public testing::Test {
protected:
  void SetUp() override { GetEyedropper()->AddListener(TNotifyEvent(&Log, &TEyedropLog::Notified)); }
  // The eyedropper outlives the fixture, so a run or listener left behind would point into a
  // destroyed Log. RemoveListener gets an event built anew, so the match is by object and method,
  // not by the event's address.
  void TearDown() override {
    Log.RaiseOnClick = false;
    GetEyedropper()->Stop();
    GetEyedropper()->RemoveListener(TNotifyEvent(&Log, &TEyedropLog::Notified));
  }

  // The log so far, emptied.
  std::vector<std::string> Take() {
    // Swapping with an empty vector hands over the lines and clears the log in one step, so the
    // next comparison sees only what came later. A call whose result is unused just discards the
    // lines of a start.
    std::vector<std::string> Result;
    Result.swap(Log.Lines);
    return Result;
  }

  TEyedropper& Eyedropper() { return *GetEyedropper(); }
  TEyedropComplexEvent ComplexEvent() { return TEyedropComplexEvent(&Log, &TEyedropLog::Complex); }
  TEyedropIntegerEvent IntegerEvent() { return TEyedropIntegerEvent(&Log, &TEyedropLog::Integer); }

  TEyedropLog Log;
};

using TLines = std::vector<std::string>;

}  // namespace

TEST_F(EyedropperTest, AStartOverARunAbortsItFirstAndAnnouncesTheNewOne) {
  TComplexValue Target;
  Eyedropper().EyedropColor(TEyedropColorEvent(&Log, &TEyedropLog::Color), FirstName);
  EXPECT_EQ(Take(), (TLines{"first default 0", "notify 3 starting"}));
  EXPECT_TRUE(Eyedropper().IsEyedropping());
  EXPECT_FALSE(Eyedropper().IsPickingNumber());
  EXPECT_TRUE(Eyedropper().GetOverSurface());
  EXPECT_FALSE(Eyedropper().GetStarting()) << "only during the announcement";

  // No Stop is needed in between. The old run hears its abort and listeners see status 0 before
  // the new callback gets its default call; the announcement of the new run comes last.
  Eyedropper().ExploreComplex(ComplexEvent(), SecondName, &Target);
  EXPECT_EQ(Take(), (TLines{"first abort 0", "notify 0", "second default", "notify 4 starting"}));
  EXPECT_TRUE(Eyedropper().IsExploring());
  EXPECT_TRUE(Eyedropper().IsPickingNumber());
  ASSERT_NE(Eyedropper().GetView(), nullptr);

  // Once the run has ended, GetView and GetHandler return null, so a caller has to test both. A
  // second Stop sends neither an abort nor a notification.
  Eyedropper().Stop();
  EXPECT_EQ(Take(), (TLines{"second abort", "notify 0"}));
  EXPECT_FALSE(Eyedropper().IsActive());
  EXPECT_EQ(Eyedropper().GetView(), nullptr);
  EXPECT_EQ(Eyedropper().GetHandler(), nullptr);
  Eyedropper().Stop();
  EXPECT_TRUE(Take().empty()) << "nothing when idle";
}

TEST_F(EyedropperTest, ValuesGoOnlyToRunsOfTheirKind) {
  TComplexValue Pick;
  Pick.SetText("1.5", "2");
  Eyedropper().EyedropColor(TEyedropColorEvent(&Log, &TEyedropLog::Color), FirstName);
  Take();
  // A pick of the wrong kind is dropped before it can count as a click, so the colour run goes on.
  // The float run below ignores a colour click in the same way.
  Eyedropper().ProcessValue(&Pick, epClick);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(Eyedropper().IsActive());
  Eyedropper().ProcessColor(0x123456, epTrack);
  // 1193046 is 0x123456 in decimal; the colour arrives unchanged.
  EXPECT_EQ(Take(), (TLines{"first track 1193046"}));

  TFloatValue Target;
  Eyedropper().EyedropFloat(TEyedropFloatEvent(&Log, &TEyedropLog::Float), SecondName, &Target);
  Take();
  Eyedropper().ProcessColor(0x123456, epClick);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(Eyedropper().IsActive());
  Eyedropper().ProcessValue(&Pick, epTrack);
  EXPECT_EQ(Take(), (TLines{"second track 1.5"})) << "a real pick takes the real part's text";
  // Null layers have to be accepted even while a run holds a tracked value. There is no
  // expectation here: the test passes if the call returns.
  Eyedropper().ApplyToFractal(nullptr, nullptr);
}

TEST_F(EyedropperTest, AClickEndsTheRunBeforeTheCallbackHearsIt) {
  TComplexValue Target, Pick;
  Pick.SetText("0.25", "-3");
  Eyedropper().EyedropComplex(ComplexEvent(), FirstName, &Target);
  Take();
  Eyedropper().ProcessValue(&Pick, epTrack);
  // A click takes the run down first: the status falls to 0, listeners are told, and the callback
  // gets the value last. This order is what lets a callback raise without leaving a half-ended run
  // behind.
  Eyedropper().ProcessValue(&Pick, epClick);
  EXPECT_EQ(Take(), (TLines{"first track 0.25,-3", "notify 0", "first click 0.25,-3"}));
  EXPECT_FALSE(Eyedropper().IsActive());
  EXPECT_EQ(Eyedropper().GetHandler(), nullptr);

  // A callback that raises on the click: the run has ended all the same,
  // and the exception reaches the surface that delivered it.
  Log.RaiseOnClick = true;
  Eyedropper().ExploreComplex(ComplexEvent(), SecondName, &Target);
  Take();
  EXPECT_THROW(Eyedropper().ProcessValue(&Pick, epClick), Exception);
  EXPECT_EQ(Take(), (TLines{"notify 0", "second click 0.25,-3"}));
  EXPECT_FALSE(Eyedropper().IsActive());
  EXPECT_EQ(Eyedropper().GetView(), nullptr);
}

// Only the real part's text counts. A tie goes to the even neighbour, so 3.5 gives 4 but 2.5 gives
// 2, and 2147483646.5 stays at 2147483646. Anything past the int32_t range is clamped to its
// nearer end, and text that is no number is skipped without a callback.
TEST_F(EyedropperTest, AnIntegerPickRoundsHalvesToEvenAndClampsOrIgnoresTheText) {
  const struct {
    const char* Text;
    const char* Heard;
  } Cases[] = {
      {"3.5", "first track 4"},
      {"2.5", "first track 2"},
      {"-2.5", "first track -2"},
      {"-3.7", "first track -4"},
      {"1e12", "first track 2147483647"},
      {"-2147483648.9", "first track -2147483648"},
      {"2147483646.5", "first track 2147483646"},
      {"abc", nullptr},
      {"", nullptr},
  };
  // The bounds of -100 and 100 do not limit the pick: 1e12 is heard as the largest int32_t, not as
  // 100. The default call reports 0, not the target's 7.
  TOrdinalValue Target(-100, 100, 7);
  Eyedropper().EyedropInteger(IntegerEvent(), FirstName, &Target);
  EXPECT_EQ(Take(), (TLines{"first default 0", "notify 2 starting"}));
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // The value's own setter refuses what is no number: the text is the
    // surface's, as it reaches the handler.
    class TRawComplex : public TComplexValue {
    public:
      explicit TRawComplex(std::string Re) : FRe(std::move(Re)) {}
      std::string GetRealText() override { return FRe; }

    private:
      std::string FRe;
    } Raw(Case.Text);
    Eyedropper().ProcessValue(&Raw, epTrack);
    // An empty list is a real expectation here: the bad text was ignored while tracking, and the
    // run stays open for the next row.
    EXPECT_EQ(Take(), Case.Heard != nullptr ? TLines{Case.Heard} : TLines{});
  }
  // A text that is no number on a click: nothing is heard, but the run ends.
  class TRawText : public TComplexValue {
  public:
    std::string GetRealText() override { return "x"; }
  } Raw;
  // Listeners have to learn of the end even though the callback stays silent, or they would go on
  // showing a run that is over.
  Eyedropper().ProcessValue(&Raw, epClick);
  EXPECT_EQ(Take(), (TLines{"notify 0"}));
  EXPECT_FALSE(Eyedropper().IsActive());
}

// --- the explore view

namespace {

// A plane of 300 x 200 pixels around (0.53, -0.27); s = 4 / 300.
class ExploreViewTest : public testing::Test {
protected:
  // SetValue places the centre as well as the value, so both start at the middle pixel (150, 100).
  void SetUp() override { View.SetValue("0.53", "-0.27"); }

  std::string PixelText(int32_t X, int32_t Y, bool Labels, int32_t W = 300, int32_t H = 200) {
    TComplexValue V;
    View.PixelToValue(W, H, X, Y, &V, Labels);
    return V.GetRealText() + "," + V.GetImagText();
  }

  TExploreView View;
};

}  // namespace

// Both axes use the width's scale, and rows count downwards. Row 37 lies 63 above the middle row
// 100, so 63 * 4 / 300 = 0.84 is added to -0.27 and gives 0.57; the height's scale of 4 / 200
// would give 0.99 instead.
TEST_F(ExploreViewTest, PixelsRoundToTenthsForLabelsAndToHundredThousandthsForPicks) {
  EXPECT_EQ(View.GetRange(), 4);
  EXPECT_EQ(View.GetDigits(), 10);
  const struct {
    int32_t X, Y;
    bool Labels;
    const char* Value;
  } Cases[] = {
      // 0.53 + 10 s = 0.6633..; -0.27 + 63 s = 0.57.
      {160, 37, true, "0.7,0.6"},
      {160, 37, false, "0.66333,0.57"},
      {150, 100, true, "0.5,-0.3"},
      {150, 100, false, "0.53,-0.27"},
      // -0.27 - 20 s = -0.5366..; 0.53 - 150 s = -1.47.
      {0, 120, true, "-1.5,-0.5"},
      {0, 120, false, "-1.47,-0.53667"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.X << "," << Case.Y << (Case.Labels ? " labels" : " picks"));
    EXPECT_EQ(PixelText(Case.X, Case.Y, Case.Labels), Case.Value);
  }
}

TEST_F(ExploreViewTest, LabelsAtExactHalvesOfTheQuantumRoundAwayFromZero) {
  // Values a ruler label falls on exactly (the centre, at the centre
  // pixel); the quantum is 0.1 at this range and width.
  const struct {
    const char* Re;
    const char* Im;
    const char* Label;
  } Cases[] = {
      {"0.25", "-0.25", "0.3,-0.3"},  {"-0.75", "0.75", "-0.8,0.8"}, {"0.05", "-0.05", "0.1,-0.1"},
      {"-1.25", "1.75", "-1.3,1.8"},  {"-0.15", "0.35", "-0.2,0.4"}, {"-0.45", "-0.55", "-0.5,-0.6"},
      {"0.74", "-0.76", "0.7,-0.8"},  {"0.7", "-0.7", "0.7,-0.7"},   {"0", "0", "0,0"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Re << "," << Case.Im);
    // At pixel (150, 100) the offset is zero, so the label is the centre itself, rounded. Halves
    // such as 0.15 and 0.35 have no exact binary form, yet they have to round as halves: -0.15 to
    // -0.2 and 0.35 to 0.4.
    View.SetValue(Case.Re, Case.Im);
    EXPECT_EQ(PixelText(150, 100, true), Case.Label);
  }
}

TEST_F(ExploreViewTest, ValueToPixelUsesTheWidthsScaleForBothAxesAndRoundsHalvesAwayFromZero) {
  EXPECT_EQ(View.ValueToPixel(300, 200), Point(150, 100));
  // The centre pixel is half the size with the fraction cut off. Rounding 150.5 would give 151
  // here.
  EXPECT_EQ(View.ValueToPixel(301, 201), Point(150, 100));
  // Changes the value and leaves the centre alone, which moves the marker within the plane. One
  // unit is 300 / 4 = 75 pixels, so the point lands at 150 + 75 and 100 - 75.
  View.GetValue().SetText("1.53", "0.73");
  EXPECT_EQ(View.ValueToPixel(300, 200), Point(225, 25)) << "the imaginary axis points up";
  // 8 pixels over 4: a quarter of a unit is half a pixel.
  View.SetValue("0", "0");
  View.GetValue().SetText("0.25", "0.25");
  // The whole coordinate is rounded, not the offset from the centre: x is 4 + 0.5 = 4.5 and
  // becomes 5, y is 4 - 0.5 = 3.5 and becomes 4. Rounding the offset first would put y at 3.
  EXPECT_EQ(View.ValueToPixel(8, 8), Point(5, 4));
  View.GetValue().SetText("-0.25", "-0.25");
  EXPECT_EQ(View.ValueToPixel(8, 8), Point(4, 5));
}

// The plane follows the pointer, so the centre moves the other way in x: 0.53 - 10 * 4 / 300 =
// 0.39666... Rows count downwards, so 15 pixels up lowers the imaginary part by 0.2.
TEST_F(ExploreViewTest, PanMovesTheCentreWithThePointer) {
  View.Pan(300, 10, 0);
  EXPECT_EQ(View.GetCenter().GetRealText(), "0.3966666667");
  EXPECT_EQ(View.GetCenter().GetImagText(), "-0.27");
  View.Pan(300, 0, -15);
  EXPECT_EQ(View.GetCenter().GetImagText(), "-0.47");
  EXPECT_EQ(View.GetValue().GetRealText(), "0.53") << "the value stays";
}

// A power of ten always spans 1000 units in these rows, and a grid step its share of that, such as
// 500 for 0.5. The offset starts from half the units across; the centre's fraction of a grid step
// is subtracted for the horizontal ruler and added for the vertical one, since the imaginary axis
// points up.
TEST_F(ExploreViewTest, RulerUnitsAndGridOffsetsFollowTheRange) {
  const struct {
    long double Range;
    int32_t Across, Horizontal, Vertical;
  } Cases[] = {
      // 10^0, grid 1: frac 0.53 and -0.27.
      {4, 4000, 2000 - 530, -270 + 2000},
      // 10^-1, grid 0.1: frac 5.3 and -2.7.
      {0.3L, 3000, 1500 - 300, -700 + 1500},
      // 10^1, grid 20: frac 0.0265 and -0.0135 of 2000 units.
      {70, 7000, 3500 - 53, -27 + 3500},
      // 10^0, grid 0.5: frac 1.06 and -0.54 of 500 units.
      {1.5L, 1500, 750 - 30, -270 + 750},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(static_cast<double>(Case.Range));
    View.SetRange(Case.Range);
    const TExploreRulerUnits Units = View.GetRulerUnits();
    EXPECT_EQ(Units.UnitsAcross, Case.Across);
    EXPECT_EQ(Units.HorizontalOffset, Case.Horizontal);
    EXPECT_EQ(Units.VerticalOffset, Case.Vertical);
  }
}

// The target's text is taken over as written, so "-1.25e-3" keeps its exponent. Real and integer
// targets lie on the real axis, with an imaginary part of 0.
TEST_F(ExploreViewTest, TheKindsStartFromTheirTarget) {
  TFloatValue Float;
  Float.SetText("-1.25e-3");
  TFloatExploreView FloatView(&Float);
  EXPECT_EQ(FloatView.GetCenter().GetRealText(), "-1.25e-3");
  EXPECT_EQ(FloatView.GetValue().GetImagText(), "0");
  TOrdinalValue Ordinal(-10, 10, -7);
  TIntegerExploreView IntegerView(&Ordinal);
  EXPECT_EQ(IntegerView.GetCenter().GetRealText(), "-7");
  TComplexValue Complex;
  Complex.SetText("1", "2");
  TComplexExploreView ComplexView(&Complex);
  EXPECT_EQ(ComplexView.GetValue().GetImagText(), "2");
}

// --- the effect of a pick on a preview layer

namespace {

// Two layers of one document whose formulas carry a complex parameter "p1"
// and a plug-in parameter "Shape" with a complex sub-parameter "offset";
// each layer may carry transformations with a complex parameter "shift".
class EyedropApplyTest : public EyedropperTest {
protected:
  // Build has to come first for the formula's parameters, because ShapeOf looks up the plug-in
  // parameter that it creates. The order of Infos fixes the indexes used below: 0 for "p1", 1 for
  // "Shape".
  EyedropApplyTest() {
    Infos.Add(std::make_unique<TComplexParamInfo>("p1", TSourcePosition{}));
    Infos.Add(std::make_unique<TClassParamInfo>("Shape", "Shape", TSourcePosition{}));
    SubInfos.Add(std::make_unique<TComplexParamInfo>("offset", TSourcePosition{}));
    TransformInfos.Add(std::make_unique<TComplexParamInfo>("shift", TSourcePosition{}));
    for (TTestLayerEngine* Layer : {&Preview, &Source}) {
      Layer->GetFormula()->GetParams()->Build(&Infos);
      ShapeOf(*Layer)->GetSubParams()->Build(&SubInfos);
    }
  }

  // The static_cast checks nothing, so index 1 has to stay the plug-in parameter that the
  // constructor put there.
  static TClassParam* ShapeOf(TLayerEngine& Layer) {
    return static_cast<TClassParam*>(Layer.GetFormula()->GetParams()->GetParam(1));
  }
  static IComplexValue* P1Of(TLayerEngine& Layer) {
    return static_cast<TComplexParam*>(Layer.GetFormula()->GetParams()->GetParam(0))->GetTypedValue();
  }
  static IComplexValue* OffsetOf(TLayerEngine& Layer) {
    return static_cast<TComplexParam*>(ShapeOf(Layer)->GetSubParams()->GetParam(0))->GetTypedValue();
  }
  IComplexValue* AddTransform(TLayerEngine& Layer) {
    std::unique_ptr<TTransform> Transform = Layer.GetMapping()->CreateTransform();
    Transform->GetParams()->Build(&TransformInfos);
    // Fetched before the move below, which empties Transform. The move passes on ownership without
    // relocating the object, so the pointer stays good for as long as the mapping keeps the
    // transformation.
    auto* Shift = static_cast<TComplexParam*>(Transform->GetParams()->GetParam(0))->GetTypedValue();
    Layer.GetMapping()->InsertTransform(std::move(Transform));
    return Shift;
  }
  static std::string TextOf(IComplexValue* Value) { return Value->GetRealText() + "," + Value->GetImagText(); }

  // Tracks (1.5, -2) for Target.
  void TrackFor(IComplexValue* Target) {
    // Starting anew aborts the run of an earlier TrackFor, so a test can call this repeatedly.
    Eyedropper().EyedropComplex(ComplexEvent(), FirstName, Target);
    TComplexValue Pick;
    Pick.SetText("1.5", "-2");
    // Pick dies on return, before any ApplyToFractal, so the run has to hold the tracked value
    // itself.
    Eyedropper().ProcessValue(&Pick, epTrack);
  }

  // The order of these members matters: the layers are built from the addresses of Document,
  // Parent and Policy, and Document from that of Controller. Declared last, the layers are
  // constructed last and destroyed first.
  TParamInfoList Infos, SubInfos, TransformInfos;
  TAnimationController Controller;
  TAnimationContainer Document{&Controller};
  TTestCalculatePolicy Policy;
  TUpdateRectList Parent;
  TTestLayerEngine Preview{&Document, &Parent, &Policy, cpNormal};
  TTestLayerEngine Source{&Document, &Parent, &Policy, cpNormal};
};

}  // namespace

// The target is looked up in the source layer, and the value is written to the same place in the
// preview. The two layers need not share objects, only their structure, and the source is just
// read.
TEST_F(EyedropApplyTest, TheTrackedValueGoesWhereTheSourceHoldsTheTarget) {
  TrackFor(P1Of(Source));
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(TextOf(P1Of(Preview)), "1.5,-2");
  EXPECT_EQ(TextOf(OffsetOf(Preview)), "0,0");
  EXPECT_EQ(TextOf(P1Of(Source)), "0,0") << "the source stays";

  // Inside the plug-in's parameters.
  TrackFor(OffsetOf(Source));
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(TextOf(OffsetOf(Preview)), "1.5,-2");

  // A value of the mapping.
  TrackFor(Source.GetMapping()->GetCenter());
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(TextOf(Preview.GetMapping()->GetCenter()), "1.5,-2");
}

TEST_F(EyedropApplyTest, TransformationsCountOnlyWhenBothLayersHaveAsMany) {
  IComplexValue* PreviewShift = AddTransform(Preview);
  IComplexValue* SourceShift = AddTransform(Source);
  TrackFor(SourceShift);
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(TextOf(PreviewShift), "1.5,-2");

  // Cleared so that a second application would show. The run is still live with its tracked value,
  // but the preview now has two transformations against the source's one, so places can no longer
  // be paired and nothing is written.
  PreviewShift->SetText("0", "0");
  AddTransform(Preview);
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(TextOf(PreviewShift), "0,0");
  EXPECT_EQ(TextOf(P1Of(Preview)), "0,0");
}

// A key is an object of its own, so comparing the target with the parameter's value alone would
// miss it. The preview has no keys here; the pick goes into its plain value.
TEST_F(EyedropApplyTest, AKeyTargetIsFoundAmongTheKeysOfTheSourcesValue) {
  auto* Animated = dynamic_cast<IAnimatedObject*>(P1Of(Source));
  ASSERT_NE(Animated, nullptr);
  Animated->AddKey(1);
  Animated->AddKey(5);
  auto* Key = dynamic_cast<IComplexValue*>(Animated->GetKey(1));
  ASSERT_NE(Key, nullptr);
  TrackFor(Key);
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(TextOf(P1Of(Preview)), "1.5,-2");
  EXPECT_EQ(TextOf(OffsetOf(Preview)), "0,0");

  // A plain value as target is compared by identity only.
  TComplexValue Plain;
  // The first half left 1.5,-2 here, which would hide whether the unrelated target was wrongly
  // matched.
  P1Of(Preview)->SetText("0", "0");
  TrackFor(&Plain);
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(TextOf(P1Of(Preview)), "0,0");
}

TEST_F(EyedropApplyTest, RealAndIntegerRunsMatchTheirOwnLayerValues) {
  Eyedropper().EyedropFloat(TEyedropFloatEvent(&Log, &TEyedropLog::Float), FirstName,
                            Source.GetOutsideColoring()->GetDensity());
  TComplexValue Value;
  Value.SetText("0.75", "9");
  Eyedropper().ProcessValue(&Value, epTrack);
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(Preview.GetOutsideColoring()->GetDensity()->GetText(), "0.75");
  // Both colorings have a density, so a match by kind or name would not tell them apart; only the
  // one at the target's place may change.
  EXPECT_NE(Preview.GetInsideColoring()->GetDensity()->GetText(), "0.75");

  Eyedropper().EyedropInteger(IntegerEvent(), FirstName, Source.GetFormula()->GetMaxIterations());
  Value.SetText("321.5", "0");
  Eyedropper().ProcessValue(&Value, epTrack);
  Eyedropper().ApplyToFractal(&Preview, &Source);
  // 321.5 lies between 321 and 322 and goes to the even one.
  EXPECT_EQ(Preview.GetFormula()->GetMaxIterations()->GetValue(), 322);
  EXPECT_EQ(Source.GetFormula()->GetMaxIterations()->GetValue() == 322, false);

  // Without a run nothing is applied.
  Eyedropper().Stop();
  // 322 was the last value tracked; if it survived Stop, this 100 would be overwritten.
  Preview.GetFormula()->GetMaxIterations()->SetValue(100);
  Eyedropper().ApplyToFractal(&Preview, &Source);
  EXPECT_EQ(Preview.GetFormula()->GetMaxIterations()->GetValue(), 100);
}
