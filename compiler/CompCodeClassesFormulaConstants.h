#pragma once
// The values of the image that a compile turns into constants: the location
// (angle, centre, magnification, skew, stretch), the image size, the
// iteration limit and why the image is calculated. The mapping and the layer
// engine write them; the compiler object hears of every change (OnUpdate) and
// generates its code again.

#include <cstdint>

#include "general/CommonClasses.h"
#include "general/GenValues.h"

class TFormulaConstants : public TUpdatedObject {
public:
  TFormulaConstants();
  TFormulaConstants(const TFormulaConstants&) = delete;
  TFormulaConstants& operator=(const TFormulaConstants&) = delete;

  // Copies all nine fields; the owner hears of it once.
  void Assign(TFormulaConstants& Source);

  // Rotation in radians.
  TFloatValue& GetAngle() { return FAngle; }
  TComplexValue& GetCenter() { return FCenter; }
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t Value);
  TFloatValue& GetMagnification() { return FMagnification; }
  int32_t GetMaxIterations() const { return FMaxIterations; }
  void SetMaxIterations(int32_t Value);
  // Skew in radians.
  TFloatValue& GetSkew() { return FSkew; }
  TFloatValue& GetStretch() { return FStretch; }
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value);
  int32_t GetCalculationPurpose() const { return FCalculationPurpose; }
  void SetCalculationPurpose(int32_t Value);

private:
  void ValueChanged(TObject* Sender);
  void SetField(int32_t& Field, int32_t Value);

  TFloatValue FAngle;
  TComplexValue FCenter;
  int32_t FHeight = 0;
  TFloatValue FMagnification;
  int32_t FMaxIterations = 0;
  TFloatValue FSkew;
  TFloatValue FStretch;
  int32_t FWidth = 0;
  int32_t FCalculationPurpose = 0;
};
