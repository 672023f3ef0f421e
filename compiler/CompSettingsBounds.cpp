/*
 * Applies the MIN and MAX literals of a param block to its description. ApplyBounds handles MIN
 * before MAX and then has the two compared; ApplyBound turns a literal into numbers and stores
 * them in the form the parameter's kind needs. Conversion and range errors are turned into
 * ECompileError at the literal's position.
 */
#include "compiler/CompSettings.h"

#include <cmath>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesSections.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompTokenizer.h"
#include "general/CommonUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The nearest integer, halves to the even one; a number outside the 32-bit
// range, an infinity or NaN raises (the caller reports it as an invalid
// setting).
int32_t RoundHalfToEven(long double Value) {
  // Must come first: NaN makes the comparisons below false and would reach the cast.
  if (!std::isfinite(Value)) throw EConvertError("Invalid floating point operation");
  long double Result = std::floor(Value);
  const long double Fraction = Value - Result;
  // For 2.5 the floor 2 is even and stays; 3.5 goes up to 4; -2.5 has floor -3 and fraction 0.5,
  // so it becomes -2.
  if (Fraction > 0.5L || (Fraction == 0.5L && std::fmod(Result, 2.0L) != 0)) Result += 1;
  // Tested after rounding, so 2147483647.4 still fits while 2147483647.5 rounds up and raises.
  if (Result < -2147483648.0L || Result > 2147483647.0L) throw ERangeError("Range check error");
  return static_cast<int32_t>(Result);
}

// The number of a bound's literal: its integer, or its text read as extended;
// a complex literal gives both parts. False for a boolean literal.
bool LiteralNumber(TLiteral& Literal, long double& Real, long double& Imag) {
  // An int or float bound on a complex parameter therefore has an imaginary part of 0: MIN = -2
  // sets -2 and 0.
  Imag = 0;
  switch (Literal.GetType()) {
    case tyInt: Real = static_cast<TIntLiteral&>(Literal).GetValue(); return true;
    case tyFloat: Real = StrToExtended(Literal.GetText()); return true;
    case tyComplex: {
      auto& Complex = static_cast<TComplexLiteral&>(Literal);
      Real = StrToExtended(Complex.GetReal().GetText());
      Imag = StrToExtended(Complex.GetImag().GetText());
      return true;
    }
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Bounds

void TSettingsParser::ApplyBounds(TParamInfo& Info) {
  if (FMinLiteral) ApplyBound(Info, *FMinLiteral, false, FMinPosition);
  if (FMaxLiteral) {
    ApplyBound(Info, *FMaxLiteral, true, FMaxPosition);
    // Compares stored values, so it has to follow both ApplyBound calls.
    CheckMinExceedsMax(Info);
  }
}

void TSettingsParser::ApplyBound(TParamInfo& Info, TLiteral& Bound, bool IsMax, const TSourcePosition& Position) {
  const TVariableType Kind = Info.GetKind();
  // Bool, colour and plug-in parameters take no bounds.
  if (Kind != tyInt && Kind != tyFloat && Kind != tyComplex) throw ECompileError(ceInvalidSetting, Position);
  try {
    long double Real;
    long double Imag;
    if (!LiteralNumber(Bound, Real, Imag)) return;
    switch (Kind) {
      case tyInt: {
        auto& Integer = static_cast<TIntParamInfo&>(Info);
        // An int literal is used as it is; a float one is rounded, so MAX = 2.5 on an int
        // parameter gives 2.
        const int32_t Value =
            Bound.GetType() == tyInt ? static_cast<TIntLiteral&>(Bound).GetValue() : RoundHalfToEven(Real);
        if (IsMax) Integer.SetMax(Value);
        else Integer.SetMin(Value);
        break;
      }
      case tyFloat: {
        auto& Float = static_cast<TFloatParamInfo&>(Info);
        if (IsMax) Float.SetMax(Real);
        else Float.SetMin(Real);
        break;
      }
      default: {
        auto& Complex = static_cast<TComplexParamInfo&>(Info);
        if (IsMax) Complex.SetMax(Real, Imag);
        else Complex.SetMin(Real, Imag);
        break;
      }
    }
  } catch (const EConvertError&) {
    // A literal whose text is no number.
    throw ECompileError(ceInvalidSetting, Position);
  } catch (const ERangeError&) {
    // A number no integer bound holds.
    throw ECompileError(ceInvalidSetting, Position);
  }
}

void TSettingsParser::CheckMinExceedsMax(TParamInfo& Info) const {
  bool Exceeds = false;
  switch (Info.GetKind()) {
    case tyInt: {
      auto& Integer = static_cast<TIntParamInfo&>(Info);
      Exceeds = Integer.GetMin() > Integer.GetMax();
      break;
    }
    case tyFloat: {
      auto& Float = static_cast<TFloatParamInfo&>(Info);
      // A side without a valid bound leaves nothing to compare, and equal bounds pass.
      Exceeds = Float.GetMinValid() && Float.GetMaxValid() && Float.GetMin() > Float.GetMax();
      break;
    }
    case tyComplex: {
      auto& Complex = static_cast<TComplexParamInfo&>(Info);
      // Either part can fail alone: minimum (0, 5) with maximum (1, 2) raises because 5 exceeds 2.
      Exceeds = Complex.GetMinValid() && Complex.GetMaxValid() &&
                (Complex.GetMinReal() > Complex.GetMaxReal() || Complex.GetMinImag() > Complex.GetMaxImag());
      break;
    }
    default: break;
  }
  if (Exceeds) throw ECompileError(ceMinExceedsMax, FMinPosition);
}
