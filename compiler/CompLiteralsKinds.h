#pragma once
// The value kinds of literals: truth values, integers, real numbers, complex
// numbers and the null object. Real parts are kept as the text that was
// written. The configuration given to CreateConstant matters only to real and
// complex literals; the others ignore it.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompLiterals.h"

class IComplexValue;

class TBoolLiteral : public TLiteral {
public:
  explicit TBoolLiteral(bool Value) : TLiteral(tyBool), FValue(Value) {}

  bool GetValue() const { return FValue; }
  // "True" or "False".
  std::string GetText() const override;
  // "True" or "False" in any letter case.
  void SetText(const std::string& Text) override;
  std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration* Configuration) override;
  // A truth value has no negation: raises.
  void Invert() override;

private:
  bool FValue;
};

class TIntLiteral : public TLiteral {
public:
  explicit TIntLiteral(int32_t Value) : TLiteral(tyInt), FValue(Value) {}

  int32_t GetValue() const { return FValue; }
  std::string GetText() const override;
  // Text outside the 32-bit range is refused.
  void SetText(const std::string& Text) override;
  std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration* Configuration) override;
  // Wraps for the lowest value, as 32-bit negation does.
  void Invert() override;

private:
  int32_t FValue;
};

// Keeps the number text exactly as written; the text is always a number.
class TFloatLiteral : public TLiteral {
public:
  TFloatLiteral() : TLiteral(tyFloat) {}

  std::string GetText() const override { return FText; }
  void SetText(const std::string& Text) override;
  // Converts the text at the configuration's precision.
  std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration* Configuration) override;
  // Toggles a leading "-"; a leading "+" becomes "-".
  void Invert() override;

private:
  std::string FText = "0";
};

class TComplexLiteral : public TLiteral {
public:
  TComplexLiteral();

  TFloatLiteral& GetReal() { return *FReal; }
  TFloatLiteral& GetImag() { return *FImag; }
  // "(re,im)" without blanks.
  std::string GetText() const override;
  // "(re, im)", "<number>i" or "<number>".
  void SetText(const std::string& Text) override;
  std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration* Configuration) override;
  void Invert() override;
  void AssignTo(IComplexValue& Value) const;

private:
  std::unique_ptr<TFloatLiteral> FReal;
  std::unique_ptr<TFloatLiteral> FImag;
};

// The null object: its text is "0", and it can be neither set nor negated.
class TNullLiteral : public TLiteral {
public:
  TNullLiteral() : TLiteral(tyObject) {}

  std::string GetText() const override { return "0"; }
  void SetText(const std::string& Text) override;
  std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration* Configuration) override;
  void Invert() override;
};
