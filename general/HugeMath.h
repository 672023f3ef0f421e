#pragma once
// Elementary functions on arbitrary-precision numbers, in place on the value
// they are called on. The inverse functions (Sqrt, ArcTan, Log) refine an
// extended-precision first estimate by Newton rounds whose working length
// doubles from 4 limbs up to the value's Count; Sin, Cos and Exp reduce the
// argument and sum a Taylor series until the terms fall below the last limb.
// Nothing raises: domain errors give NaN, overflow infinity, underflow zero.

#include <cstdint>

#include "general/HugeOper.h"

class THugeFloatMath : public THugeFloatOper {
public:
  explicit THugeFloatMath(int32_t Precision) : THugeFloatOper(Precision) {}
  explicit THugeFloatMath(const THugeFloatBase& Source) : THugeFloatOper(Source) {}
  explicit THugeFloatMath(const THugeFloatMath& Source)
      : THugeFloatOper(static_cast<const THugeFloatBase&>(Source)) {}
  THugeFloatMath(int32_t Precision, int32_t Value) : THugeFloatOper(Precision, Value) {}

  // x * 2^N; non-finite values and zero are left alone.
  void ScaleByPowerOfTwo(int32_t N);
  void Sqrt();
  void Sin();
  void Cos();
  void ArcTan();
  // Called on Y: the angle of the point (X, Y) in [-pi, pi). Y = 0 with a
  // negative X gives -pi.
  void ArcTan2(const THugeFloatBase& X);
  void ArcSin();
  // In [0, pi]: ArcCos(-1) is +pi.
  void ArcCos();
  void Log();
  void Exp();

  // Factories of the functions: a constant 3 and work values of this value's
  // current Count (zero when new). The floating-point unit serves them from
  // its presets and its pool.
  virtual THugeFloatBase* GetConstantThree();
  virtual THugeFloatMath* AcquireMathTemporary();
  virtual void ReleaseMathTemporary(THugeFloatMath* Value);

protected:
  // For a derived class that supplies a shared work buffer (see THugeFloatOper).
  THugeFloatMath(int32_t Precision, TNoWorkBuffer Tag) : THugeFloatOper(Precision, Tag) {}
};

// Takes a work value of AcquireMathTemporary and gives it back on every path.
using THugeMathTemporaryGuard = THugeFactoryGuard<THugeFloatMath, THugeFloatMath, &THugeFloatMath::ReleaseMathTemporary,
                                                  &THugeFloatMath::AcquireMathTemporary>;
