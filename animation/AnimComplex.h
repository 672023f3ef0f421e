#pragma once
// Animated complex numbers, held as two decimal texts, and the center of a
// location: a complex value that moves along with the zoom of its
// magnification. Both parts change together or not at all.

#include <cstdint>
#include <memory>
#include <string>

#include "animation/AnimFloats.h"
#include "general/GenValues.h"

class TAnimatedComplex;

class TComplexAnimationKey : public TAnimationKey, public IComplexValue {
public:
  explicit TComplexAnimationKey(TAnimatedComplex* Owner);

  // Real + "/" + Imag.
  std::string GetValueText() override;
  void SetValueText(const std::string& Text) override;
  void InitValue() override;

  long double GetImag() override;
  std::string GetImagText() override { return FImag; }
  long double GetReal() override;
  std::string GetRealText() override { return FReal; }
  bool IsValidImagText(const std::string& T) override;
  bool IsValidRealText(const std::string& T) override;
  void SetImag(long double X) override;
  void SetImagText(const std::string& T) override { SetText(FReal, T); }
  void SetReal(long double X) override;
  void SetRealText(const std::string& T) override { SetText(T, FImag); }
  // Stores both when either differs and both are valid.
  void SetText(const std::string& RealText, const std::string& ImagText) override;

private:
  TAnimatedComplex* FComplexOwner;
  std::string FImag;
  std::string FReal;
};

class TAnimatedComplex : public TAnimatedFloatBase, public IComplexValue {
public:
  // The exponential option stays off: complex values have no capability
  // for it.
  TAnimatedComplex(IAnimationOwner* Owner, const std::string& RealText,
                   const std::string& ImagText, TAnimatedOptions Options, long double MinReal,
                   long double MinImag, long double MaxReal, long double MaxImag);

  TAnimationCapabilities GetCapabilities() override { return {acInterpolation}; }
  std::string GetValueText() override { return FReal + "/" + FImag; }
  void SetValueText(const std::string& Text) override;

  long double GetImag() override;
  std::string GetImagText() override { return FImag; }
  long double GetReal() override;
  std::string GetRealText() override { return FReal; }
  bool IsValidImagText(const std::string& T) override;
  bool IsValidRealText(const std::string& T) override;
  void SetImag(long double X) override;
  void SetImagText(const std::string& T) override { SetText(FReal, T); }
  void SetReal(long double X) override;
  void SetRealText(const std::string& T) override { SetText(T, FImag); }
  void SetText(const std::string& RealText, const std::string& ImagText) override;

protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void Interpolate(const TAnimationKeySearch& Search) override;
  // Stores both parts and announces them when either differs.
  void StoreValue(std::string RealText, std::string ImagText);

private:
  long double FMaxImag;
  long double FMaxReal;
  long double FMinImag;
  long double FMinReal;
  std::string FImag;
  std::string FReal;
};

// The center of a location. While the magnification differs between the two
// keys around the current frame, the center keeps pace with the zoom (on a
// logarithmic scale) and its own curves play no part; otherwise it follows
// the complex rule.
class TAnimatedCenter : public TAnimatedComplex {
public:
  TAnimatedCenter(IAnimationOwner* Owner, std::shared_ptr<IAnimatedFloatValue> Magnification);

  IAnimatedFloatValue* GetMagnification() const { return FMagnification.get(); }

protected:
  void Interpolate(const TAnimationKeySearch& Search) override;

private:
  std::shared_ptr<IAnimatedFloatValue> FMagnification;
};

// Real "/" Imag split at the first slash; without a slash the imaginary part
// is "0".
void SplitComplexText(const std::string& Text, std::string& RealText, std::string& ImagText);

void CreateAnimatedComplex(std::shared_ptr<IComplexValue>& Value, IAnimationOwner* Owner,
                           const std::string& RealText, const std::string& ImagText,
                           TAnimatedOptions Options, long double MinReal, long double MinImag,
                           long double MaxReal, long double MaxImag);
void CreateAnimatedComplexValue(std::shared_ptr<IComplexValue>& Value, IAnimationOwner* Owner,
                                TAnimatedOptions Options, long double Real, long double Imag,
                                long double MinReal, long double MinImag, long double MaxReal,
                                long double MaxImag);
void CreateAnimatedCenter(std::shared_ptr<IComplexValue>& Value, IAnimationOwner* Owner,
                          std::shared_ptr<IAnimatedFloatValue> Magnification);
