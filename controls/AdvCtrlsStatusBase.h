/*
 * Stores a control's help text, blends two colours, and draws a swatch's frame, handing back the
 * area inside it.
 */
#pragma once
// Temporary: what the colour box needs of the shared module until it lands.

#include <cstdint>
#include <string>

#include "platform/vcl/Controls.h"

class TAdvHelpControl : public TGraphicControl {
public:
  explicit TAdvHelpControl(TComponent* Owner = nullptr) : TGraphicControl(Owner) {}
  const std::string& GetHelpText() const { return FHelpText; }
  void SetHelpText(const std::string& Value) { FHelpText = Value; }

private:
  std::string FHelpText;
};

// A weighs C1 from 0 to 255: channels 200 and 100 with A = 51 give (10200 + 20400) / 255 = 120.
inline TColor MixColors(TColor C1, TColor C2, int32_t A) {
  TColor Result = 0;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const uint32_t Channel = (((C1 >> Shift) & 0xFF) * uint32_t(A) + ((C2 >> Shift) & 0xFF) * uint32_t(255 - A)) / 255;
    Result |= Channel << Shift;
  }
  return Result;
}

inline void DrawSwatchFrame(TCanvas& Canvas, TRect& Rect, int32_t Flags) {
  Canvas.SetOpacity(0.42);
  Canvas.GetBrush().SetColor(clBlack);
  Canvas.FrameRect(Rect);
  // Full opacity again, or the fill below would be translucent too.
  Canvas.SetOpacity(1);
  Rect = ::Rect(Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1);
  // Bit 1 only picks the colour: 3 fills with clBtnFace, 2 fills nothing.
  if ((Flags & 1) != 0) {
    Canvas.GetBrush().SetColor((Flags & 2) != 0 ? clBtnFace : clWindow);
    Canvas.FillRect(Rect);
  }
}
