#pragma once
// Literals: constant values written in formula text. A literal keeps its value
// in the form it was written (floats keep their text) so that the constant is
// made at whatever precision the formula is compiled for.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompConstants.h"
#include "compiler/CompGeneral.h"

class TFloatConfiguration;

// Misuse of a literal.
KX_DECLARE_EXCEPTION(ELiteralError, EInternalCompilerError);

class TLiteral : public TObject {
public:
  TVariableType GetType() const { return FType; }

  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& Text) = 0;
  // A new constant of the code generator with this value; the caller owns it.
  virtual std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration* Configuration) = 0;
  // Negates the value in place.
  virtual void Invert() = 0;

protected:
  explicit TLiteral(TVariableType Type) : FType(Type) {}

private:
  TVariableType FType;
};

// The constant classes belong to the code generator, which sits above the
// literals: it installs its makers here when it initialises, before any
// compilation starts (compiling threads only read them). Every maker returns
// a new constant that the caller owns. The float and complex makers convert
// the decimal texts at the configuration's precision, are called with every
// floating-point exception masked, and raise for text they cannot convert.
struct TLiteralConstantFactory {
  std::unique_ptr<TConstant> (*CreateBoolConstant)(bool Value) = nullptr;
  std::unique_ptr<TConstant> (*CreateIntConstant)(int32_t Value) = nullptr;
  std::unique_ptr<TConstant> (*CreateNullConstant)() = nullptr;
  std::unique_ptr<TConstant> (*CreateFloatConstant)(TFloatConfiguration* Configuration,
                                                    const std::string& Text) = nullptr;
  std::unique_ptr<TConstant> (*CreateComplexConstant)(TFloatConfiguration* Configuration, const std::string& ReText,
                                                      const std::string& ImText) = nullptr;
};
// Installs Factory and answers the one it replaces. Until a maker is
// installed, CreateConstant of its literals raises ELiteralError.
TLiteralConstantFactory SetLiteralConstantFactory(const TLiteralConstantFactory& Factory);
