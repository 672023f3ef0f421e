#pragma once
// Compile-time values of the formula language. The value classes themselves
// (truth values, integers, null, floats and complex numbers in each
// precision) and their factories belong to the code generator; this base is
// what the front end owns and hands around, so that it can free a constant
// without knowing its class.

#include "compiler/CompGeneral.h"

class TConstant : public TObject {
public:
  TVariableType GetConstantType() const { return FConstantType; }

protected:
  explicit TConstant(TVariableType ConstantType) : FConstantType(ConstantType) {}

private:
  TVariableType FConstantType;
};
