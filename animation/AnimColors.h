#pragma once
// Animated colours with opacity: red in bits 0-7, green 8-15, blue 16-23,
// opacity 24-31. Each byte is interpolated on its own.

#include <cstdint>
#include <memory>
#include <string>

#include "animation/AnimClasses.h"
#include "general/GenValues.h"

class TAnimatedColor;

class TColorAnimationKey : public TAnimationKey, public IColorValue {
public:
  explicit TColorAnimationKey(TAnimatedColor* Owner);

  std::string GetValueText() override;
  // Raises EConvertError for a text that is not an integer.
  void SetValueText(const std::string& Text) override;
  void InitValue() override;

  uint32_t GetValue() override { return FColor; }
  // Stores any colour that differs in any bit.
  void SetValue(uint32_t Color) override;

private:
  TAnimatedColor* FColorOwner;
  uint32_t FColor = 0;
};

class TAnimatedColor : public TAnimatedObject, public IColorValue {
public:
  // Opaque: the colour has no opacity of its own; its text holds only the
  // colour, and reading it sets opacity 255.
  TAnimatedColor(IAnimationOwner* Owner, uint32_t Color, bool Opaque);

  TAnimationCapabilities GetCapabilities() override { return {acInterpolation}; }
  std::string GetValueText() override { return FormatColor(FColor); }
  // Raises EConvertError for a text that is not an integer.
  void SetValueText(const std::string& Text) override { SetValue(ParseColor(Text)); }

  uint32_t GetValue() override { return FColor; }
  void SetValue(uint32_t Color) override;

  bool GetOpaque() const { return FOpaque; }
  // The text of one colour value and its reverse, by the Opaque rule.
  std::string FormatColor(uint32_t Color) const;
  uint32_t ParseColor(const std::string& Text) const;

protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void Interpolate(const TAnimationKeySearch& Search) override;

private:
  bool FOpaque;
  uint32_t FColor;
};

void CreateAnimatedColor(std::shared_ptr<IColorValue>& Value, IAnimationOwner* Owner,
                         uint32_t Color, bool Opaque);
