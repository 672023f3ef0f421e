#pragma once
// Compile-time values of the formula language: truth values, integers,
// colours, null, and floats and complex numbers in each precision. The front
// end owns and hands around the base class, so that it can free a constant
// without knowing its class; the value classes and their factories belong to
// the code generator.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompGeneral.h"
#include "general/GenColor.h"

class IComplexValue;
class IFloatValue;
class TFloatConfiguration;
class THugeFloatMath;

class TConstant : public TObject {
public:
  TVariableType GetConstantType() const { return FConstantType; }
  // Same type, same precision and the same value (bit for bit for hardware
  // floats: 0.0 and -0.0 differ, a NaN equals the same NaN).
  virtual bool IsEqual(const TConstant& Other) const = 0;

protected:
  explicit TConstant(TVariableType ConstantType) : FConstantType(ConstantType) {}

private:
  TVariableType FConstantType;
};

class TBoolConstant : public TConstant {
public:
  explicit TBoolConstant(bool Value) : TConstant(tyBool), FBoolValue(Value) {}
  bool IsEqual(const TConstant& Other) const override;
  bool GetBoolValue() const { return FBoolValue; }

private:
  bool FBoolValue;
};

class TIntConstant : public TConstant {
public:
  explicit TIntConstant(int32_t Value) : TConstant(tyInt), FIntValue(Value) {}
  bool IsEqual(const TConstant& Other) const override;
  int32_t GetIntValue() const { return FIntValue; }

private:
  int32_t FIntValue;
};

class TColorConstant : public TConstant {
public:
  // The zero colour.
  TColorConstant() : TConstant(tyColor), FColorValue{} {}
  explicit TColorConstant(const TFloatColor& Color) : TConstant(tyColor), FColorValue(Color) {}
  // All four components equal as singles (a NaN makes them unequal).
  bool IsEqual(const TConstant& Other) const override;
  const TFloatColor& GetColorValue() const { return FColorValue; }

private:
  TFloatColor FColorValue;
};

// Every null constant equals every other.
class TNullConstant : public TConstant {
public:
  TNullConstant() : TConstant(tyObject) {}
  bool IsEqual(const TConstant& Other) const override;
};

// Floats and complex numbers exchange their values with parameter values:
// ReadFromValue takes the value's current value, WriteToValue sets it.
class TFloatConstant : public TConstant {
public:
  TFloatPrecision GetFloatPrecision() const { return FFloatPrecision; }
  virtual void ReadFromValue(IFloatValue* Value) = 0;
  virtual void WriteToValue(IFloatValue* Value) const = 0;

protected:
  explicit TFloatConstant(TFloatPrecision Precision) : TConstant(tyFloat), FFloatPrecision(Precision) {}

private:
  TFloatPrecision FFloatPrecision;
};

class TDoubleFloatConstant : public TFloatConstant {
public:
  explicit TDoubleFloatConstant(double Value) : TFloatConstant(fpDouble), FDoubleValue(Value) {}
  // Raises for text that is no number.
  static std::unique_ptr<TDoubleFloatConstant> CreateFromText(const std::string& Text);
  bool IsEqual(const TConstant& Other) const override;
  // The value rounded to a double; out as the general float text (15
  // significant digits).
  void ReadFromValue(IFloatValue* Value) override;
  void WriteToValue(IFloatValue* Value) const override;
  double GetDoubleValue() const { return FDoubleValue; }

private:
  double FDoubleValue;
};

class TExtendedFloatConstant : public TFloatConstant {
public:
  explicit TExtendedFloatConstant(long double Value) : TFloatConstant(fpExtended), FExtendedValue(Value) {}
  static std::unique_ptr<TExtendedFloatConstant> CreateFromText(const std::string& Text);
  bool IsEqual(const TConstant& Other) const override;
  void ReadFromValue(IFloatValue* Value) override;
  void WriteToValue(IFloatValue* Value) const override;
  long double GetExtendedValue() const { return FExtendedValue; }

private:
  long double FExtendedValue;
};

class THugeFloatConstant : public TFloatConstant {
public:
  // Zero.
  explicit THugeFloatConstant(int32_t Digits);
  THugeFloatConstant(int32_t Digits, long double Value);
  static std::unique_ptr<THugeFloatConstant> CreateFromText(int32_t Digits, const std::string& Text);
  ~THugeFloatConstant() override;
  bool IsEqual(const TConstant& Other) const override;
  // By text, every digit kept.
  void ReadFromValue(IFloatValue* Value) override;
  void WriteToValue(IFloatValue* Value) const override;
  THugeFloatMath* GetHugeValue() const { return FHugeValue.get(); }

private:
  std::unique_ptr<THugeFloatMath> FHugeValue;
};

class TComplexConstant : public TConstant {
public:
  TFloatPrecision GetFloatPrecision() const { return FFloatPrecision; }
  virtual void ReadFromValue(IComplexValue* Value) = 0;
  virtual void WriteToValue(IComplexValue* Value) const = 0;

protected:
  explicit TComplexConstant(TFloatPrecision Precision) : TConstant(tyComplex), FFloatPrecision(Precision) {}

private:
  TFloatPrecision FFloatPrecision;
};

class TDoubleComplexConstant : public TComplexConstant {
public:
  // Imaginary part 0.
  explicit TDoubleComplexConstant(double Re) : TDoubleComplexConstant(Re, 0.0) {}
  TDoubleComplexConstant(double Re, double Im) : TComplexConstant(fpDouble), FDoubleRe(Re), FDoubleIm(Im) {}
  static std::unique_ptr<TDoubleComplexConstant> CreateFromText(const std::string& ReText,
                                                                const std::string& ImText);
  bool IsEqual(const TConstant& Other) const override;
  void ReadFromValue(IComplexValue* Value) override;
  void WriteToValue(IComplexValue* Value) const override;
  double GetDoubleRe() const { return FDoubleRe; }
  double GetDoubleIm() const { return FDoubleIm; }

private:
  double FDoubleRe;
  double FDoubleIm;
};

class TExtendedComplexConstant : public TComplexConstant {
public:
  explicit TExtendedComplexConstant(long double Re) : TExtendedComplexConstant(Re, 0.0L) {}
  TExtendedComplexConstant(long double Re, long double Im) : TComplexConstant(fpExtended), FValue{Re, Im} {}
  static std::unique_ptr<TExtendedComplexConstant> CreateFromText(const std::string& ReText,
                                                                  const std::string& ImText);
  bool IsEqual(const TConstant& Other) const override;
  // Out as the texts of both parts (18 significant digits).
  void ReadFromValue(IComplexValue* Value) override;
  void WriteToValue(IComplexValue* Value) const override;
  long double GetExtendedRe() const { return FValue.Re; }
  long double GetExtendedIm() const { return FValue.Im; }
  // Each part in a 16-byte slot.
  const TExtendedComplex& GetValue() const { return FValue; }

private:
  TExtendedComplex FValue;
};

class THugeComplexConstant : public TComplexConstant {
public:
  THugeComplexConstant(int32_t Digits, long double Re);
  static std::unique_ptr<THugeComplexConstant> CreateFromText(int32_t Digits, const std::string& ReText,
                                                              const std::string& ImText);
  ~THugeComplexConstant() override;
  bool IsEqual(const TConstant& Other) const override;
  void ReadFromValue(IComplexValue* Value) override;
  void WriteToValue(IComplexValue* Value) const override;
  THugeComplex* GetHugeComplexValue() const { return FHugeComplexValue.get(); }

private:
  std::unique_ptr<THugeComplex> FHugeComplexValue;
};

// The constant of Type in the configuration's precision: complex with real
// part Value, float Value, int Value rounded to nearest (ties to even), bool
// false (Value ignored), any other type the zero colour.
std::unique_ptr<TConstant> CreateConstant(TVariableType Type, const TFloatConfiguration* Configuration,
                                          long double Value);
std::unique_ptr<TConstant> CreateFloatConstantFromText(const TFloatConfiguration* Configuration,
                                                       const std::string& Text);
std::unique_ptr<TConstant> CreateComplexConstantFromText(const TFloatConfiguration* Configuration,
                                                         const std::string& ReText, const std::string& ImText);
// From the value's real and imaginary texts.
std::unique_ptr<TConstant> CreateComplexConstantFromValue(const TFloatConfiguration* Configuration,
                                                          IComplexValue* Value);

// Installs the makers of these constants for the literals of the front end;
// answers nothing: the compiler object's module calls it once at start-up
// (tests that replace the makers call it too).
void InstallLiteralConstantMakers();
// Installs the readers through which parameter values take a default that
// compiled code computed; called with InstallLiteralConstantMakers.
void InstallParamConstantReaders();
