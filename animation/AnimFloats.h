#pragma once
// Animated real numbers. The value is held as decimal text, so no digit of a
// deep-zoom value is lost; it becomes a number only when read as one. Texts
// that are no number or lie outside the bounds are ignored without error.

#include <cstdint>
#include <memory>
#include <string>

#include "animation/AnimClasses.h"
#include "general/GenValues.h"
#include "platform/rtl/Types.h"

// Options of real and complex values; passed as one byte, bit n for value n.
enum TAnimatedOption : uint8_t {
  aoMinValid,
  aoMinExclusive,
  aoMaxValid,
  aoMaxExclusive,
  aoExponential
};
constexpr int32_t AnimatedOptionCount = aoExponential + 1;
using TAnimatedOptions = TSet<TAnimatedOption, AnimatedOptionCount>;

// A real value that can also tell its text at any frame without changing.
class IAnimatedFloatValue : public IFloatValue {
public:
  virtual std::string GetTextAtFrame(int32_t Frame) = 0;
};

// The base of the real and complex kinds: options and the validity test of
// number texts.
class TAnimatedFloatBase : public TAnimatedObject {
public:
  TAnimatedOptions GetOptions() const { return FOptions; }
  // A number text (IsFloatText) within Low and High as far as the options
  // bound it; a comparison with a value that is not a number fails.
  bool IsValidNumber(const std::string& Text, long double Low, long double High) const;

protected:
  TAnimatedFloatBase(IAnimationOwner* Owner, TAnimatedOptions Options)
      : TAnimatedObject(Owner), FOptions(Options) {}

private:
  TAnimatedOptions FOptions;
};

class TAnimatedFloat;

class TFloatAnimationKey : public TAnimationKey, public IFloatValue {
public:
  explicit TFloatAnimationKey(TAnimatedFloat* Owner);

  std::string GetValueText() override { return FValue; }
  void SetValueText(const std::string& Text) override { SetText(Text); }
  void InitValue() override;

  long double GetValue() override;
  std::string GetText() override { return FValue; }
  bool IsValidText(const std::string& T) override;
  void SetValue(long double X) override;
  // Stores a valid text that differs (compared exactly).
  void SetText(const std::string& T) override;

private:
  TAnimatedFloat* FFloatOwner;
  std::string FValue;
};

class TAnimatedFloat : public TAnimatedFloatBase, public IAnimatedFloatValue {
public:
  // Text is taken as it stands; aoExponential in Options switches the
  // exponential option on.
  TAnimatedFloat(IAnimationOwner* Owner, const std::string& Text, TAnimatedOptions Options,
                 long double Minimum, long double Maximum);

  TAnimationCapabilities GetCapabilities() override { return {acInterpolation, acExponential}; }
  std::string GetValueText() override { return FValue; }
  void SetValueText(const std::string& Text) override { SetText(Text); }

  long double GetValue() override;
  std::string GetText() override { return FValue; }
  bool IsValidText(const std::string& T) override;
  void SetValue(long double X) override;
  void SetText(const std::string& T) override;
  std::string GetTextAtFrame(int32_t Frame) override;

  long double GetMaximum() const { return FMaximum; }
  long double GetMinimum() const { return FMinimum; }

protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void Interpolate(const TAnimationKeySearch& Search) override;

private:
  std::string TextOf(const TAnimationKeySearch& Search);

  long double FMaximum;
  long double FMinimum;
  std::string FValue;
};

// The factories replace what Value held with the new value.
void CreateAnimatedFloatFromText(std::shared_ptr<IFloatValue>& Value, IAnimationOwner* Owner,
                                 const std::string& Text, TAnimatedOptions Options,
                                 long double Minimum, long double Maximum);
void CreateAnimatedFloat(std::shared_ptr<IFloatValue>& Value, IAnimationOwner* Owner,
                         TAnimatedOptions Options, long double Default, long double Minimum,
                         long double Maximum);
void CreateAnimatedFloatValue(std::shared_ptr<IFloatValue>& Value, IAnimationOwner* Owner,
                              TAnimatedOptions Options, long double Default);
