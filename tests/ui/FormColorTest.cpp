// The colour dialog's plain parts: the channels kept in step, the painted
// ramps, the typed values, the clipboard number and the deferred repaint.
#include "ui/FormColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "controls/AdvCtrls.h"
#include "controls/ControlSet.h"
#include "fractal/FracColoring.h"
#include "fractal/FracLayer.h"
#include "general/GenColor.h"
#include "general/GenValues.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/AnimCtrls.h"

namespace {

// Red sits in the low byte, green above it and blue above that, so 200, 40, 10 packs to 0x0A28C8.
// The test edits one form and reads the other back.
TEST(ColorChannelsTest, EditingEitherFormKeepsTheOtherInStep) {
  TColorChannels C;
  C.SetRGB(200, 40, 10);
  EXPECT_EQ(C.GetColor(), 0x0A28C8u);
  EXPECT_EQ(C.GetHSL(), RGBToHSL(0x0A28C8));

  C.SetHSL(120, 255, 128);
  EXPECT_EQ(C.Hue(), 120);
  EXPECT_EQ(C.Saturation(), 255);
  EXPECT_EQ(C.Luminance(), 128);
  EXPECT_EQ(C.GetColor(), HSLToRGB(C.GetHSL()) & 0xFFFFFF);
  // A saturated green: the HSL edit reached the RGB bytes.
  EXPECT_EQ(C.Red(), C.Blue());
  EXPECT_LT(C.Red(), 4);
  EXPECT_GT(C.Green(), 250);

  // The HSL edit is kept as typed, not re-derived from the rounded RGB: a
  // grey's hue stays where the user put it.
  C.SetHSL(300, 0, 100);
  // With saturation 0 the three RGB bytes are equal and carry no hue, so 300 can come back only
  // from the stored HSL values.
  EXPECT_EQ(C.Hue(), 300);
  EXPECT_EQ(C.Red(), C.Green());

  C.SetColor(0xFF123456);
  EXPECT_EQ(C.GetColor(), 0x123456u) << "the top byte is no part of the colour";
}

// The value is the column's offset times the span, divided by the width in whole numbers. Column
// 109 of 10..110 is offset 99 of 100: 99 * 255 / 100 = 252 for red and 99 * 360 / 100 = 356 for
// hue. The right edge is exclusive, so the last column stays short of the maximum.
TEST(ColorRampTest, ValuePerColumnSpansTheChannelsRange) {
  struct Case {
    TColorChannel Channel;
    int32_t I, L, R, Expected;
  };
  const Case Cases[] = {
      {ccRed, 10, 10, 110, 0},         {ccRed, 109, 10, 110, 252},  {ccRed, 60, 10, 110, 127},
      {ccHue, 10, 10, 110, 0},         {ccHue, 109, 10, 110, 356},  {ccHue, 60, 10, 110, 180},
      {ccOpacity, 5, 0, 256, 4},       {ccLuminance, 255, 0, 256, 254},
      {ccSaturation, 3, 3, 3, 0},  // an empty interior paints nothing and must not divide by 0
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ColorRampValue(C.Channel, C.I, C.L, C.R), C.Expected)
        << "channel " << int(C.Channel) << " column " << C.I << " of " << C.L << ".." << C.R;
}

// Each ramp takes the given colour and overwrites one channel with the column's value. With 100
// columns the last offset is 99, and 99 * 255 / 100 = 252 = 0xFC lands in the low byte for red, in
// the third byte for blue.
TEST(ColorRampTest, ChannelRampsReplaceOnlyTheirChannel) {
  TColorChannels Grey;
  Grey.SetRGB(128, 128, 128);
  const int32_t L = 2, R = 102;
  const TColor Left = ColorRampColor(Grey, ccRed, L, L, R);
  const TColor Right = ColorRampColor(Grey, ccRed, R - 1, L, R);
  EXPECT_EQ(Left, 0x808000u);
  EXPECT_EQ(Right, 0x8080FCu);
  EXPECT_EQ(ColorRampColor(Grey, ccBlue, R - 1, L, R), 0xFC8080u);

  TColorChannels Red;
  Red.SetHSL(0, 255, 128);
  // The hue ramp keeps saturation and luminance: halfway round is cyan.
  const TColor Mid = ColorRampColor(Red, ccHue, L + 50, L, R);
  // The HSL word holds hue in the low 16 bits, saturation from bit 16 and luminance from bit 24.
  // The unsigned suffix is needed because 128 << 24 does not fit a signed 32-bit integer.
  EXPECT_EQ(Mid, HSLToRGB(180 | (255u << 16) | (128u << 24)) & 0xFFFFFF);
  // Luminance 0 is black whatever the hue.
  EXPECT_EQ(ColorRampColor(Red, ccLuminance, L, L, R), 0u);
}

TEST(ColorRampTest, OpacityRampMixesOverAnEightColumnChecker) {
  TColorChannels Blue;
  Blue.SetColor(0xFF0000);
  const int32_t L = 4, R = 260;  // 256 columns: the value is the column offset
  for (const int32_t Offset : {0, 7, 8, 15, 16, 100, 255}) {
    // Bands count from the ramp's left edge, not from column 0: offsets 7 and 16 fall on grey
    // (bands 0 and 2), 8 and 15 on white (band 1), 255 on white (band 31).
    const TColor Background = (Offset / 8) % 2 == 0 ? 0xC0C0C0 : 0xFFFFFF;
    // Whole-number division gives 99 for offset 100 and 254 for offset 255, so even the last
    // column is not quite opaque.
    const int32_t Value = Offset * 255 / 256;
    EXPECT_EQ(ColorRampColor(Blue, ccOpacity, L + Offset, L, R), MixColors(0xFF0000, Background, Value))
        << "column offset " << Offset;
  }
  // Fully transparent end shows the bare checker.
  EXPECT_EQ(ColorRampColor(Blue, ccOpacity, L, L, R), 0xC0C0C0u);
  // The second band stands on white: its nearly transparent red channel is
  // above the grey of the first band.
  EXPECT_LE(ColorRampColor(Blue, ccOpacity, L + 7, L, R) & 0xFF, 0xC0u);
  EXPECT_GT(ColorRampColor(Blue, ccOpacity, L + 8, L, R) & 0xFF, 0xC0u);
}

TEST(ColorInputTest, TypedValuesOutsideTheChannelsRangeAreRefused) {
  struct Case {
    TColorChannel Channel;
    const char* Text;
    bool Accepted;
    int32_t Value;
  };
  const Case Cases[] = {
      {ccHue, "359", true, 359}, {ccHue, "360", false, 0},  {ccRed, "255", true, 255},
      {ccRed, "256", false, 0},  {ccOpacity, "0", true, 0}, {ccGreen, "-1", false, 0},
      {ccBlue, "", false, 0},    {ccSaturation, "12a", false, 0}, {ccLuminance, "abc", false, 0},
  };
  for (const Case& C : Cases) {
    // -7 lies outside every channel's range, so a parser that wrote to Value before refusing would
    // be noticed.
    int32_t Value = -7;
    EXPECT_EQ(TryParseColorInput(C.Channel, C.Text, Value), C.Accepted) << '"' << C.Text << '"';
    EXPECT_EQ(Value, C.Accepted ? C.Value : -7) << '"' << C.Text << "\" must leave a refused value alone";
  }
}

// The number has the opacity in the top byte over the 24-bit colour: 0xFF0000FF is 4278190335.
// That is beyond 2147483647, so a signed 32-bit integer could not hold it.
TEST(ColorClipboardTest, FullOpacityNumberReadsBackInSixtyFourBits) {
  EXPECT_EQ(ColorClipboardText(0x0000FF, 255), "4278190335");
  TColor Color = 1;
  int32_t Opacity = 1;
  ASSERT_TRUE(TryParseColorClipboardText("4278190335", Color, Opacity));
  EXPECT_EQ(Color, 0x0000FFu);  // red
  EXPECT_EQ(Opacity, 255);

  // Opacity 0 leaves the top byte empty, so the text for 0x123456 is just 1193046 and must still
  // read back as opacity 0, not as a missing one.
  for (const auto& [C, O] : {std::pair<TColor, int32_t>{0x123456, 0}, {0xFFFFFF, 128}, {0, 255}}) {
    TColor BackColor = 0;
    int32_t BackOpacity = -1;
    ASSERT_TRUE(TryParseColorClipboardText(ColorClipboardText(C, O), BackColor, BackOpacity));
    EXPECT_EQ(BackColor, C);
    EXPECT_EQ(BackOpacity, O);
  }
}

// The last text is all digits but too large for 64 bits, so an overflow has to be refused in the
// same way as a word.
TEST(ColorClipboardTest, TextThatIsNoIntegerChangesNothing) {
  for (const char* Text : {"", "red", "12.5", "#FF0000", "99999999999999999999999"}) {
    TColor Color = 0xABCDEF;
    int32_t Opacity = 77;
    EXPECT_FALSE(TryParseColorClipboardText(Text, Color, Opacity)) << '"' << Text << '"';
    EXPECT_EQ(Color, 0xABCDEFu);
    EXPECT_EQ(Opacity, 77);
  }
}

// The modifiers must equal Ctrl exactly; testing only whether Ctrl is among them would let
// Ctrl+Shift+R randomize.
TEST(ColorShortCutTest, OnlyCtrlAloneWithReturnPOrRIsACommand) {
  struct Case {
    uint16_t Key;
    TShiftState Shift;
    TColorShortCut Expected;
  };
  const Case Cases[] = {
      {VK_RETURN, {ssCtrl}, csChoose},  {'P', {ssCtrl}, csPreview},   {'R', {ssCtrl}, csRandomize},
      {VK_RETURN, {}, csNone},          {'R', {ssCtrl, ssShift}, csNone}, {'P', {ssCtrl, ssAlt}, csNone},
      {'C', {ssCtrl}, csNone},          {'R', {ssAlt}, csNone},
  };
  for (const Case& C : Cases) EXPECT_EQ(ColorShortCutOf(C.Key, C.Shift), C.Expected) << "key " << C.Key;
}

TEST(ColorRandomizeTest, TheOpacityChangesOnlyWithItsRowShown) {
  const uint32_t Seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(Seed));
  std::mt19937 Random(Seed);
  bool OpacityMoved = false;
  for (int32_t I = 0; I < 20; ++I) {
    // With its top byte set the starting colour fails the 0xFFFFFF check, so the check passes only
    // if the call stored a 24-bit colour.
    TColor Color = 0xFF000000u;
    // Each round starts at 77 again: the first call must leave it, the second must draw anew. A
    // single draw may hit 77 by chance, so the rounds are pooled in OpacityMoved.
    int32_t Opacity = 77;
    RandomizeColorValues(Random, false, Color, Opacity);
    EXPECT_LE(Color, 0xFFFFFFu);
    EXPECT_EQ(Opacity, 77);
    RandomizeColorValues(Random, true, Color, Opacity);
    EXPECT_LE(Color, 0xFFFFFFu);
    EXPECT_GE(Opacity, 0);
    EXPECT_LE(Opacity, 255);
    OpacityMoved = OpacityMoved || Opacity != 77;
  }
  EXPECT_TRUE(OpacityMoved) << "twenty draws of 0..255 all hit 77";
}

// A drag sends a change every 16 ms for a second; the ramps are repainted
// only once it pauses for the timer's 100 ms.
TEST(ColorRedrawScheduleTest, DraggingRepaintsOnlyAfterThePause) {
  // Times are plain numbers passed in, so no real timer runs. The loop restarts the schedule at 0,
  // 16, ... 992 and leaves Now at 1008; the last change is therefore 992 and the repaint falls due
  // at 1092.
  TColorRedrawSchedule Schedule;
  int32_t Repaints = 0;
  uint64_t Now = 0;
  for (; Now < 1000; Now += 16) {
    Schedule.Restart(Now);
    if (Schedule.TakeDue(Now)) ++Repaints;
  }
  EXPECT_EQ(Repaints, 0);
  const uint64_t LastChange = Now - 16;
  EXPECT_FALSE(Schedule.TakeDue(LastChange + 99));
  EXPECT_TRUE(Schedule.TakeDue(LastChange + 100));
  // TakeDue uses up the pending repaint: once it has answered true, it answers false until the
  // next Restart.
  EXPECT_FALSE(Schedule.TakeDue(LastChange + 500)) << "one repaint per pause";
  EXPECT_FALSE(Schedule.IsPending());
}

}  // namespace

// ------------------------------------------------- editing a selector's colour

namespace {

// A colour parameter of one layer: the selector's writes go into the layer's
// outside solid colour (opacity in the top byte), and are logged.
class TLayerColorSubject : public IAnimationColorSubject {
public:
  explicit TLayerColorSubject(IColorValue* Value) : FValue(Value) {}
  bool IsKeyFrame() override { return false; }
  TAnimationSubjectState GetState() override { return {ssEnabled}; }
  void GoToNextKey() override {}
  void GoToPreviousKey() override {}
  void SetKeyFrame(bool) override {}
  void SetToDefault() override {}
  void StartEyedropper() override {}
  void StopEyedropper() override {}
  TColor GetColor() override { return FValue->GetValue() & 0xFFFFFF; }
  int32_t GetOpacity() override { return static_cast<int32_t>(FValue->GetValue() >> 24); }
  // Every call is logged, even when the value does not change, so a confirmed colour written over
  // an equal preview still shows. Entries are decimal, such as 255/255 for opaque red. The cast to
  // unsigned lets an opacity of 128 or more move into the top bit.
  void SetColor(TColor Value, int32_t Alpha) override {
    Log.push_back(std::to_string(Value) + "/" + std::to_string(Alpha));
    FValue->SetValue((Value & 0xFFFFFF) | (static_cast<uint32_t>(Alpha) << 24));
  }
  std::vector<std::string> Log;

private:
  IColorValue* FValue;
};

// A document "Background", "A", group "G", every item selected; the selector
// bound to A's outside solid colour 0x102030 at opacity 200.
class EditSelectorColorTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartControlSet();
    StartAnimCtrls();
  }
  void SetUp() override {
    Fractal = MakeFractal<TRecordingFractal>();
    A = Fractal->NewLayer("A");
    Fractal->NewGroup("G");
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I) Items.GetItem(I)->SetSelected(true);
    A->GetOutsideColoring()->GetSolidColor()->SetValue(0xC8102030u);
    // Steps recorded while building the document are taken and dropped, so SolidColorSteps later
    // reports what the test itself caused.
    Fractal->TakeSteps();
    Subject = std::make_shared<TLayerColorSubject>(A->GetOutsideColoring()->GetSolidColor());
    Selector.SetAdapter(Subject);
  }
  // Layers are picked by kind, not by selection state; the two agree because SetUp selects every
  // item. IsLayer must come before the cast, since the list also holds the group.
  std::vector<TLayer*> SelectedLayers() {
    std::vector<TLayer*> Result;
    TLayerRefList& Items = Fractal->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.IsLayer(I)) Result.push_back(static_cast<TLayer*>(Items.GetItem(I)));
    return Result;
  }
  // The two are Background and A. The size check also keeps an empty list from passing, as all_of
  // is true for no elements.
  bool AllPreviewing() {
    const std::vector<TLayer*> Layers = SelectedLayers();
    return Layers.size() == 2 &&
           std::all_of(Layers.begin(), Layers.end(), [](TLayer* L) { return L->IsInPreviewMode(); });
  }
  bool NonePreviewing() {
    const std::vector<TLayer*> Layers = SelectedLayers();
    return std::none_of(Layers.begin(), Layers.end(), [](TLayer* L) { return L->IsInPreviewMode(); });
  }
  std::vector<std::string> SolidColorSteps() {
    std::vector<std::string> Result;
    for (const TRecordedStep& Step : Fractal->TakeSteps())
      if (Step.Caption.find("Solid Color") != std::string::npos) Result.push_back(Step.Caption);
    return Result;
  }

  // Members are destroyed in reverse order: the selector and the subject go before the fractal
  // whose colour object they use, and the temporary home and the engines outlast them all.
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  std::unique_ptr<TRecordingFractal> Fractal;
  TLayer* A = nullptr;
  std::shared_ptr<TLayerColorSubject> Subject;
  TAnimationColorSelector Selector{nullptr};
};

using TLog = std::vector<std::string>;
const std::string Initial = std::to_string(0x102030) + "/200", Red = std::to_string(0x0000FF) + "/255";

TEST_F(EditSelectorColorTest, CancelAfterPreviewRestoresTheSelectorAndAppliesNoPreview) {
  bool PreviewedInLayers = false;
  // The lambda plays the dialog: V carries the values in and out, H.Preview shows them on the
  // selector, and the result means OK or Cancel.
  const bool Ok = EditSelectorColorSteps(Selector, Fractal.get(), [&](TColorDialogValues& V, TPreviewHandler& H) {
    PreviewedInLayers = AllPreviewing();
    V.Color = 0x0000FF;
    V.Opacity = 255;
    H.Preview(V);
    return false;
  });
  EXPECT_FALSE(Ok);
  EXPECT_TRUE(PreviewedInLayers) << "both selected layers, not the group, preview while the dialog runs";
  EXPECT_EQ(Subject->Log, (TLog{Red, Initial}));
  EXPECT_EQ(Selector.GetColor(), 0x102030u);
  EXPECT_EQ(Selector.GetOpacity(), 200);
  EXPECT_TRUE(NonePreviewing());
  EXPECT_EQ(SolidColorSteps(), TLog{}) << "a cancelled preview leaves no undo step";
}

// The layer already holds the previewed value when OK arrives, yet the value is written again, and
// both writes together yield a single undo step.
TEST_F(EditSelectorColorTest, OkWithThePreviewedColourStillConfirmsItAsOneStep) {
  const bool Ok = EditSelectorColorSteps(Selector, Fractal.get(), [&](TColorDialogValues& V, TPreviewHandler& H) {
    V.Color = 0x0000FF;
    V.Opacity = 255;
    H.Preview(V);
    return true;
  });
  EXPECT_TRUE(Ok);
  EXPECT_EQ(Subject->Log, (TLog{Red, Red})) << "Changed writes the value equal to the preview once more";
  EXPECT_EQ(A->GetOutsideColoring()->GetSolidColor()->GetValue(), 0xFF0000FFu);
  EXPECT_TRUE(NonePreviewing());
  EXPECT_EQ(SolidColorSteps(), TLog{"Outside Solid Color"});
}

TEST_F(EditSelectorColorTest, SwitchingThePreviewOffPutsTheOldValueBackAndOnAppliesTheNewOne) {
  TLog DuringRun;
  // Three Preview calls give two log entries: off with nothing shown writes nothing, on writes
  // red, and off again writes the old 1056816/200.
  EditSelectorColorSteps(Selector, Fractal.get(), [&](TColorDialogValues& V, TPreviewHandler& H) {
    V.Color = 0x0000FF;
    V.Opacity = 255;
    V.Preview = false;
    H.Preview(V);  // the preview switched off: nothing new was shown, nothing to put back
    V.Preview = true;
    H.Preview(V);
    V.Preview = false;
    H.Preview(V);
    DuringRun = Subject->Log;
    return false;
  });
  EXPECT_EQ(DuringRun, (TLog{Red, Initial}));
}

TEST(EditSelectorColorWithoutDocumentTest, OkWithoutADocumentWritesThroughTheSelector) {
  StartControlSet();
  StartAnimCtrls();
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TRecordingFractal>();
  auto Subject = std::make_shared<TLayerColorSubject>(Fractal->GetActiveLayer()->GetOutsideColoring()->GetSolidColor());
  TAnimationColorSelector Selector(nullptr);
  Selector.SetAdapter(Subject);
  Subject->Log.clear();
  EXPECT_TRUE(EditSelectorColorSteps(Selector, nullptr, [](TColorDialogValues& V, TPreviewHandler&) {
    V.Color = 0x00FF00;
    V.Opacity = 10;
    V.Preview = false;  // the plain chooser: no preview, only the confirmed value
    return true;
  }));
  // 65280/10 appears twice although the lambda never calls H.Preview: OK alone makes both writes.
  EXPECT_EQ(Subject->Log, (TLog{std::to_string(0x00FF00) + "/10", std::to_string(0x00FF00) + "/10"}));
}

}  // namespace
