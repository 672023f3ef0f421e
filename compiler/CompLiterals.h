#pragma once
// Literals: constant values written in formula text. A literal keeps its value
// in the form it was written (floats keep their text) so that the constant is
// made at whatever precision the formula is compiled for.

#include <memory>
#include <string>

#include "compiler/CompGeneral.h"

class TConstant;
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
