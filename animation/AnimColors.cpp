/*
 * Colour values are packed bytes that are edited through keys and computed back from them. Setting
 * the animated colour changes one key, or shifts all of them, and leaves the stored colour alone.
 * That colour is replaced only by interpolation, which blends each byte separately and announces a
 * difference. Text passes through the owner's format and parse methods, so keys follow its opacity
 * rule.
 */
#include "animation/AnimColors.h"

#include <algorithm>

#include "animation/AnimClassesInterpolate.h"
#include "general/GenColor.h"
#include "platform/rtl/SysUtils.h"

namespace {

int32_t ByteOf(uint32_t Color, int Shift) { return static_cast<int32_t>((Color >> Shift) & 0xFF); }

// The downcast relies on CreateKey making every key of a colour.
int32_t KeyByte(IAnimationKey* Key, int Shift) {
  // A missing key counts 0; the interpolation replaces it by its neighbour.
  return Key != nullptr ? ByteOf(static_cast<TColorAnimationKey*>(Key)->GetValue(), Shift) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TColorAnimationKey

TColorAnimationKey::TColorAnimationKey(TAnimatedColor* Owner)
    : TAnimationKey(Owner), FColorOwner(Owner) {
  InitValue();
}

std::string TColorAnimationKey::GetValueText() { return FColorOwner->FormatColor(FColor); }

void TColorAnimationKey::SetValueText(const std::string& Text) {
  // Parsing comes first, so a text that raises leaves the key's colour as it was.
  SetValue(FColorOwner->ParseColor(Text));
}

void TColorAnimationKey::InitValue() { FColor = FColorOwner->GetValue(); }

void TColorAnimationKey::SetValue(uint32_t Color) {
  if (Color == FColor) return;
  FColor = Color;
  GetOwner()->KeyChanged(nullptr);
}

// ---------------------------------------------------------------------------
// TAnimatedColor

TAnimatedColor::TAnimatedColor(IAnimationOwner* Owner, uint32_t Color, bool Opaque)
    : TAnimatedObject(Owner), FOpaque(Opaque), FColor(Color) {
  Initialize();
}

std::unique_ptr<TAnimationKey> TAnimatedColor::CreateKey() {
  return std::make_unique<TColorAnimationKey>(this);
}

std::string TAnimatedColor::FormatColor(uint32_t Color) const {
  if (FOpaque) return IntToStr(Color & 0xFFFFFFu);
  return ColorToStr(Color);
}

uint32_t TAnimatedColor::ParseColor(const std::string& Text) const {
  // "255" becomes 0xFF0000FF, which FormatColor writes as "255" again.
  if (FOpaque) return (static_cast<uint32_t>(StrToInt(Text)) & 0xFFFFFFu) | 0xFF000000u;
  return StrToColor(Text);
}

void TAnimatedColor::SetValue(uint32_t Color) {
  ValueChanging();
  // Returning before BeginEdit matters, since that call leaves an update open which only
  // FinishEdit closes.
  if (Color == FColor) return;
  TAnimationKey* Key = BeginEdit();
  FinishEdit([&] {
    if (Key != nullptr) {
      static_cast<TColorAnimationKey*>(Key)->SetValue(Color);
      return;
    }
    // Every byte of every key moves by the edit of that byte, held within
    // 0..255 on its own.
    for (int32_t I = 0; I < GetKeyCount(); ++I) {
      auto* K = static_cast<TColorAnimationKey*>(GetListedKey(I));
      uint32_t Shifted = 0;
      for (int Shift = 0; Shift < 32; Shift += 8) {
        // FColor must still hold the old colour here. With an edit from 100 to 130, a key byte of
        // 240 gives 130 + 240 - 100 = 270, held at 255.
        const int32_t B =
            std::clamp(ByteOf(Color, Shift) + ByteOf(K->GetValue(), Shift) - ByteOf(FColor, Shift), 0, 255);
        Shifted |= static_cast<uint32_t>(B) << Shift;
      }
      K->SetValue(Shifted);
    }
  });
}

void TAnimatedColor::Interpolate(const TAnimationKeySearch& Search) {
  const TAnimationKeySearch& S = Search;
  uint32_t Color = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    // Halfway along a linear segment, bytes 10 and 20 give 15.
    const int32_t B = InterpolateOrdinal(S, GetExponential(), KeyByte(S.Key0, Shift), KeyByte(S.Key1, Shift),
                                         KeyByte(S.Key2, Shift), KeyByte(S.Key3, Shift));
    Color |= static_cast<uint32_t>(std::clamp(B, 0, 255)) << Shift;
  }
  if (Color == FColor) return;
  // Stored before the announcement, so that listeners read the new colour.
  FColor = Color;
  ValueChanged();
}

void CreateAnimatedColor(std::shared_ptr<IColorValue>& Value, IAnimationOwner* Owner,
                         uint32_t Color, bool Opaque) {
  Value = std::make_shared<TAnimatedColor>(Owner, Color, Opaque);
}
