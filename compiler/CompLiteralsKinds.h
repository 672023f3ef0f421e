#pragma once
// The value kinds of literals that the tokenizer and the settings reader make
// and read: truth values, integers, real numbers and complex numbers. Real
// parts are kept as the text that was written.
//
// Constants for generated code (CreateConstant) need the code generator's
// constant classes, which this library does not have yet: until then
// CreateConstant raises ELiteralError.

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
  std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration* Configuration) override;
  // Toggles a leading "-".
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
