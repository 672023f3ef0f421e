#include "ui/FormColor.h"

#include <algorithm>
#include <vector>

#include "controls/AdvCtrls.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "general/GenColor.h"
#include "platform/rtl/SysUtils.h"
#include "ui/AnimCtrlsControls.h"

namespace {

uint32_t ClampByte(int32_t Value) { return static_cast<uint32_t>(std::clamp(Value, 0, 255)); }

uint32_t PackHSL(int32_t Hue, int32_t Saturation, int32_t Luminance) {
  return static_cast<uint32_t>(std::clamp(Hue, 0, 359)) | (ClampByte(Saturation) << 16) | (ClampByte(Luminance) << 24);
}

constexpr TColor CheckerGrey = 0xC0C0C0, CheckerWhite = 0xFFFFFF;
constexpr int32_t CheckerWidth = 8;

void EndLayerPreviews(TCustomFractal* Document, const std::vector<TLayer*>& Layers, bool Apply) {
  if (Document == nullptr) return;
  Document->BeginUpdate();
  for (TLayer* Layer : Layers) Layer->EndColorPreview(Apply);
  Document->EndUpdate();
}

}  // namespace

void TColorChannels::SetColor(TColor Value) {
  FRGB = Value & 0xFFFFFF;
  FHSL = RGBToHSL(FRGB);
}

void TColorChannels::SetRGB(int32_t Red, int32_t Green, int32_t Blue) {
  FRGB = ClampByte(Red) | (ClampByte(Green) << 8) | (ClampByte(Blue) << 16);
  FHSL = RGBToHSL(FRGB);
}

void TColorChannels::SetHSL(int32_t Hue, int32_t Saturation, int32_t Luminance) {
  FHSL = PackHSL(Hue, Saturation, Luminance);
  FRGB = HSLToRGB(FHSL) & 0xFFFFFF;
}

int32_t ColorChannelMax(TColorChannel Channel) { return Channel == ccHue ? 359 : 255; }

int32_t ColorRampValue(TColorChannel Channel, int32_t I, int32_t L, int32_t R) {
  if (R <= L) return 0;
  const int64_t Range = Channel == ccHue ? 360 : 255;
  return static_cast<int32_t>(int64_t(I - L) * Range / (R - L));
}

TColor ColorRampColor(const TColorChannels& Current, TColorChannel Channel, int32_t I, int32_t L, int32_t R) {
  const int32_t Value = ColorRampValue(Channel, I, L, R);
  TColorChannels Column = Current;
  switch (Channel) {
    case ccRed: Column.SetRGB(Value, Current.Green(), Current.Blue()); break;
    case ccGreen: Column.SetRGB(Current.Red(), Value, Current.Blue()); break;
    case ccBlue: Column.SetRGB(Current.Red(), Current.Green(), Value); break;
    case ccHue: Column.SetHSL(Value, Current.Saturation(), Current.Luminance()); break;
    case ccSaturation: Column.SetHSL(Current.Hue(), Value, Current.Luminance()); break;
    case ccLuminance: Column.SetHSL(Current.Hue(), Current.Saturation(), Value); break;
    case ccOpacity: {
      const TColor Background = ((I - L) / CheckerWidth) % 2 == 0 ? CheckerGrey : CheckerWhite;
      return MixColors(Current.GetColor(), Background, Value);
    }
  }
  return Column.GetColor();
}

bool TryParseColorInput(TColorChannel Channel, const std::string& Text, int32_t& Value) {
  int64_t Parsed = 0;
  if (!TryStrToInt64(Text, Parsed) || Parsed < 0 || Parsed > ColorChannelMax(Channel)) return false;
  Value = static_cast<int32_t>(Parsed);
  return true;
}

std::string ColorClipboardText(TColor Color, int32_t Opacity) {
  const uint64_t Number = uint64_t(Color & 0xFFFFFF) + uint64_t(ClampByte(Opacity)) * 16777216u;
  return std::to_string(Number);
}

bool TryParseColorClipboardText(const std::string& Text, TColor& Color, int32_t& Opacity) {
  int64_t Value = 0;
  if (!TryStrToInt64(Text, Value)) return false;
  Color = static_cast<TColor>(Value & 0xFFFFFF);
  Opacity = static_cast<int32_t>((Value >> 24) & 0xFF);
  return true;
}

void TColorRedrawSchedule::Restart(uint64_t Now) {
  FDue = Now + FInterval;
  FPending = true;
}

bool TColorRedrawSchedule::TakeDue(uint64_t Now) {
  if (!FPending || Now < FDue) return false;
  FPending = false;
  return true;
}

TColorShortCut ColorShortCutOf(uint16_t Key, TShiftState Shift) {
  if (Shift != TShiftState{ssCtrl}) return csNone;
  switch (Key) {
    case VK_RETURN: return csChoose;
    case 'P': return csPreview;
    case 'R': return csRandomize;
    default: return csNone;
  }
}

void TPreviewHandler::Preview(const TColorDialogValues& Dialog) {
  if (Dialog.Preview) FSelector->SetColorAndOpacity(Dialog.Color, Dialog.Opacity);
  else FSelector->SetColorAndOpacity(Dialog.InitialColor, Dialog.InitialOpacity);
}

bool EditSelectorColorSteps(TAnimationColorSelector& Selector, TCustomFractal* Document, const TColorDialogRun& Run) {
  std::vector<TLayer*> Layers;
  if (Document != nullptr) {
    TLayerRefList& Items = Document->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.IsLayer(I) && Items.GetItem(I)->GetSelected()) Layers.push_back(static_cast<TLayer*>(Items.GetItem(I)));
  }
  for (TLayer* Layer : Layers) Layer->BeginColorPreview();

  TColorDialogValues Values;
  Values.Color = Values.InitialColor = Selector.GetColor();
  Values.Opacity = Values.InitialOpacity = Selector.GetOpacity();
  Values.Preview = true;
  bool Ok = false;
  try {
    TPreviewHandler Handler(&Selector);
    Ok = Run(Values, Handler);
    if (Ok) {
      Selector.SetColorAndOpacity(Values.Color, Values.Opacity);
      Selector.Changed();
    } else {
      Selector.SetColorAndOpacity(Values.InitialColor, Values.InitialOpacity);
    }
  } catch (...) {
    // The previews end also when the dialog fails, never applied then.
    EndLayerPreviews(Document, Layers, false);
    throw;
  }
  EndLayerPreviews(Document, Layers, Ok);
  return Ok;
}
