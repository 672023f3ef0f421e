/*
 * Describes the built-in functions of the formula language in one constant table: their names,
 * argument checks, generation kind and the runtime routines for each argument type. A function's
 * enumeration value is also its index in the table, and compile-time checks hold the table to that
 * before a lookup can rely on it. Source names are turned into a function by a linear search; from
 * there its record and the routine for an argument type are reached by index. The same records
 * supply the names and the membership test for function parameters, whose lists are two adjoining
 * runs at the start of the table. Nothing here changes at run time, so the lookups share no
 * mutable state.
 */
#include "compiler/CompBuiltInFunctions.h"

#include <cstddef>
#include <iterator>

#include "compiler/CompParameters.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Builds one entry of a record's Routines. It is constexpr because the table is, and the
// compile-time checks below read the table. Alternative stays rtNone for most entries; the two
// records that name one, fnPrint and fnGradient, also set AlternativeWhen to say under which
// condition it applies.
constexpr TBuiltInRoutine On(TVariableType Argument, TRoutine Routine, TVariableType Result,
                             TRoutine Alternative = rtNone) {
  // The values go by position, so they must follow the field order of TBuiltInRoutine. Argument
  // and Result have the same type: exchanging them would still compile, and would turn an entry
  // such as ceil's, float in and int out, into the reverse.
  return {Argument, Routine, Result, Alternative};
}
// A complex argument and result.
constexpr TBuiltInRoutine C(TRoutine Routine) { return On(tyComplex, Routine, tyComplex); }
// A float argument and result.
constexpr TBuiltInRoutine F(TRoutine Routine) { return On(tyFloat, Routine, tyFloat); }

// In the order of TUserFunction, one record for each value.
constexpr TBuiltInFunction BuiltInFunctions[] = {
    // Function parameters offer the first 29 under these names.
    {.Function = fnSin, .Name = "SIN", .ParamKind = tyFunction, .ParamName = "sin", .Check = bcReal,
     .Routines = {C(rtcSin), F(rtfSin)}},
    {.Function = fnSinHyp, .Name = "SINH", .ParamKind = tyFunction, .ParamName = "sinh", .Check = bcReal,
     .Routines = {C(rtcSinHyp), F(rtfSinHyp)}},
    {.Function = fnArcSin, .Name = "ASIN", .ParamKind = tyFunction, .ParamName = "asin", .Check = bcRealOrComplex,
     .Routines = {C(rtcArcSin), F(rtfArcSin)}},
    {.Function = fnArcSinHyp, .Name = "ASINH", .ParamKind = tyFunction, .ParamName = "asinh",
     .Check = bcRealOrComplex, .Routines = {C(rtcArcSinHyp), F(rtfArcSinHyp)}},
    {.Function = fnCos, .Name = "COS", .ParamKind = tyFunction, .ParamName = "cos", .Check = bcReal,
     .Routines = {C(rtcCos), F(rtfCos)}},
    {.Function = fnCosHyp, .Name = "COSH", .ParamKind = tyFunction, .ParamName = "cosh", .Check = bcReal,
     .Routines = {C(rtcCosHyp), F(rtfCosHyp)}},
    {.Function = fnArcCos, .Name = "ACOS", .ParamKind = tyFunction, .ParamName = "acos", .Check = bcRealOrComplex,
     .Routines = {C(rtcArcCos), F(rtfArcCos)}},
    {.Function = fnArcCosHyp, .Name = "ACOSH", .ParamKind = tyFunction, .ParamName = "acosh",
     .Check = bcRealOrComplex, .Routines = {C(rtcArcCosHyp), F(rtfArcCosHyp)}},
    {.Function = fnTan, .Name = "TAN", .ParamKind = tyFunction, .ParamName = "tan", .Check = bcReal,
     .Routines = {C(rtcTan), F(rtfTan)}},
    {.Function = fnTanHyp, .Name = "TANH", .ParamKind = tyFunction, .ParamName = "tanh", .Check = bcReal,
     .Routines = {C(rtcTanHyp), F(rtfTanHyp)}},
    {.Function = fnArcTan, .Name = "ATAN", .ParamKind = tyFunction, .ParamName = "atan", .Check = bcRealOrComplex,
     .Routines = {C(rtcArcTan), F(rtfArcTan)}},
    {.Function = fnArcTanHyp, .Name = "ATANH", .ParamKind = tyFunction, .ParamName = "atanh",
     .Check = bcRealOrComplex, .Routines = {C(rtcArcTanHyp), F(rtfArcTanHyp)}},
    {.Function = fnCoTan, .Name = "COTAN", .ParamKind = tyFunction, .ParamName = "cotan", .Check = bcReal,
     .Routines = {C(rtcCoTan), F(rtfCoTan)}},
    {.Function = fnCoTanHyp, .Name = "COTANH", .ParamKind = tyFunction, .ParamName = "cotanh", .Check = bcReal,
     .Routines = {C(rtcCoTanHyp), F(rtfCoTanHyp)}},
    {.Function = fnSqr, .Name = "SQR", .ParamKind = tyFunction, .ParamName = "sqr", .Check = bcNumber,
     .Routines = {C(rtcSqr), F(rtfSqr), On(tyInt, rtiSqr, tyInt)}},
    {.Function = fnSqrt, .Name = "SQRT", .ParamKind = tyFunction, .ParamName = "sqrt", .Check = bcRealOrComplex,
     .Routines = {C(rtcSqrt), F(rtfSqrt)}},
    {.Function = fnLog, .Name = "LOG", .ParamKind = tyFunction, .ParamName = "log", .Check = bcRealOrComplex,
     .Routines = {C(rtcLog), F(rtfLog)}},
    {.Function = fnExp, .Name = "EXP", .ParamKind = tyFunction, .ParamName = "exp", .Check = bcReal,
     .Routines = {C(rtcExp), F(rtfExp)}},
    {.Function = fnAbs, .Name = "ABS", .ParamKind = tyFunction, .ParamName = "abs", .Check = bcNumber,
     .Routines = {C(rtcAbs), F(rtfAbs), On(tyInt, rtiAbs, tyInt)}},
    // The cabs of function parameters: a complex result.
    {.Function = fnCAbs_User, .ParamKind = tyFunction, .ParamName = "cabs", .Routines = {C(rtcCAbs_User)}},
    {.Function = fnConj, .Name = "CONJ", .ParamKind = tyFunction, .ParamName = "conj", .Check = bcComplex,
     .Routines = {C(rtcConj)}},
    {.Function = fnFlip, .Name = "FLIP", .ParamKind = tyFunction, .ParamName = "flip", .Check = bcComplex,
     .Routines = {C(rtcFlip)}},
    // "SRAND" does nothing, as the identity.
    {.Function = fnIdent, .Name = "IDENT", .Alias = "SRAND", .ParamKind = tyFunction, .ParamName = "ident",
     .Check = bcAny, .Generation = bgNoCode},
    {.Function = fnZero, .Name = "ZERO", .ParamKind = tyFunction, .ParamName = "zero", .Check = bcComplex,
     .Routines = {C(rtcZero)}},
    {.Function = fnRecip, .Name = "RECIP", .ParamKind = tyFunction, .ParamName = "recip", .Check = bcReal,
     .Routines = {C(rtcRecip), F(rtfRecip)}},
    {.Function = fnCeil, .Name = "CEIL", .ParamKind = tyFunction, .ParamName = "ceil", .Check = bcRounding,
     .Routines = {C(rtcCeil), On(tyFloat, rtfCeil, tyInt)}},
    {.Function = fnFloor, .Name = "FLOOR", .ParamKind = tyFunction, .ParamName = "floor", .Check = bcRounding,
     .Routines = {C(rtcFloor), On(tyFloat, rtfFloor, tyInt)}},
    {.Function = fnTrunc, .Name = "TRUNC", .ParamKind = tyFunction, .ParamName = "trunc", .Check = bcRounding,
     .Routines = {C(rtcTrunc), On(tyFloat, rtfTrunc, tyInt)}},
    {.Function = fnRound, .Name = "ROUND", .ParamKind = tyFunction, .ParamName = "round", .Check = bcRounding,
     .Routines = {C(rtcRound), On(tyFloat, rtfRound, tyInt)}},

    // Colour function parameters offer the merge modes under these names.
    {.Function = fnMergeNormal, .Name = "MERGENORMAL", .ParamKind = tyColorFunction, .ParamName = "normal",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeNormal, tyColor)}},
    {.Function = fnMergeMultiply, .Name = "MERGEMULTIPLY", .ParamKind = tyColorFunction, .ParamName = "multiply",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeMultiply, tyColor)}},
    {.Function = fnMergeScreen, .Name = "MERGESCREEN", .ParamKind = tyColorFunction, .ParamName = "screen",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeScreen, tyColor)}},
    {.Function = fnMergeOverlay, .Name = "MERGEOVERLAY", .ParamKind = tyColorFunction, .ParamName = "overlay",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeOverlay, tyColor)}},
    {.Function = fnMergeSoftLight, .Name = "MERGESOFTLIGHT", .ParamKind = tyColorFunction, .ParamName = "softlight",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeSoftLight, tyColor)}},
    {.Function = fnMergeHardLight, .Name = "MERGEHARDLIGHT", .ParamKind = tyColorFunction, .ParamName = "hardlight",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeHardLight, tyColor)}},
    {.Function = fnMergeDarken, .Name = "MERGEDARKEN", .ParamKind = tyColorFunction, .ParamName = "darken",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeDarken, tyColor)}},
    {.Function = fnMergeLighten, .Name = "MERGELIGHTEN", .ParamKind = tyColorFunction, .ParamName = "lighten",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeLighten, tyColor)}},
    {.Function = fnMergeDifference, .Name = "MERGEDIFFERENCE", .ParamKind = tyColorFunction,
     .ParamName = "difference", .Check = bcColors, .Arguments = 2, .Operands = 2,
     .Routines = {On(tyColor, rtcolMergeDifference, tyColor)}},
    {.Function = fnMergeHue, .Name = "MERGEHUE", .ParamKind = tyColorFunction, .ParamName = "hue",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeHue, tyColor)}},
    {.Function = fnMergeSaturation, .Name = "MERGESATURATION", .ParamKind = tyColorFunction,
     .ParamName = "saturation", .Check = bcColors, .Arguments = 2, .Operands = 2,
     .Routines = {On(tyColor, rtcolMergeSaturation, tyColor)}},
    {.Function = fnMergeColor, .Name = "MERGECOLOR", .ParamKind = tyColorFunction, .ParamName = "color",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeColor, tyColor)}},
    {.Function = fnMergeLuminance, .Name = "MERGELUMINANCE", .ParamKind = tyColorFunction,
     .ParamName = "luminance", .Check = bcColors, .Arguments = 2, .Operands = 2,
     .Routines = {On(tyColor, rtcolMergeLuminance, tyColor)}},
    {.Function = fnMergeAddition, .Name = "MERGEADDITION", .ParamKind = tyColorFunction, .ParamName = "addition",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeAddition, tyColor)}},
    {.Function = fnMergeSubtraction, .Name = "MERGESUBTRACTION", .ParamKind = tyColorFunction,
     .ParamName = "subtraction", .Check = bcColors, .Arguments = 2, .Operands = 2,
     .Routines = {On(tyColor, rtcolMergeSubtraction, tyColor)}},
    {.Function = fnMergeHSLAddition, .Name = "MERGEHSLADDITION", .ParamKind = tyColorFunction,
     .ParamName = "hsladdition", .Check = bcColors, .Arguments = 2, .Operands = 2,
     .Routines = {On(tyColor, rtcolMergeHSLAddition, tyColor)}},
    {.Function = fnMergeRed, .Name = "MERGERED", .ParamKind = tyColorFunction, .ParamName = "red",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeRed, tyColor)}},
    {.Function = fnMergeGreen, .Name = "MERGEGREEN", .ParamKind = tyColorFunction, .ParamName = "green",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeGreen, tyColor)}},
    {.Function = fnMergeBlue, .Name = "MERGEBLUE", .ParamKind = tyColorFunction, .ParamName = "blue",
     .Check = bcColors, .Arguments = 2, .Operands = 2, .Routines = {On(tyColor, rtcolMergeBlue, tyColor)}},

    // A function parameter's DEFAULT naming cabs selects the parameters' cabs.
    {.Function = fnCAbs, .Name = "CABS", .ParamDefault = fnCAbs_User, .Check = bcComplexToFloat,
     .Routines = {On(tyComplex, rtcCAbs, tyFloat)}},
    {.Function = fnReal, .Name = "REAL", .Check = bcComplexToFloat, .Generation = bgPartRead,
     .Routines = {On(tyComplex, rtcReal, tyFloat)}},
    {.Function = fnImag, .Name = "IMAG", .Check = bcComplexToFloat, .Generation = bgPartRead,
     .Routines = {On(tyComplex, rtcImag, tyFloat)}},
    {.Function = fnArcTan2, .Name = "ATAN2", .Check = bcComplexToFloat, .Routines = {On(tyComplex, rtcArcTan2, tyFloat)}},
    {.Function = fnRandom, .Name = "RANDOM", .Check = bcInt, .Routines = {On(tyInt, rtiRandom, tyInt)}},
    // One call of the routine for each argument, of its own type.
    {.Function = fnPrint, .Name = "PRINT", .Check = bcPrint, .Arguments = -1, .Generation = bgPrint, .Folds = false,
     .AlternativeWhen = baDoublePrecision,
     .Routines = {On(tyComplex, rtPrintExtendedComplex, tyUnknown, rtPrintDoubleComplex),
                  On(tyFloat, rtPrintExtendedFloat, tyUnknown, rtPrintDoubleFloat), On(tyInt, rtPrintInt, tyUnknown),
                  On(tyBool, rtPrintBool, tyUnknown), On(tyString, rtPrintString, tyUnknown),
                  On(tyColor, rtPrintColor, tyUnknown), On(tyObject, rtPrintObject, tyUnknown)}},
    {.Function = fnLength, .Name = "LENGTH", .Check = bcArrayLength, .NotConstant = true, .Generation = bgArray},
    // The routine takes the array's address, the new length and the element size.
    {.Function = fnSetLength, .Name = "SETLENGTH", .Check = bcArrayAndLength, .Arguments = 2, .NotConstant = true,
     .Generation = bgArray, .Operands = 3, .Routines = {On(tyPointer, rtSetDynamicArrayLength, tyUnknown)}},
    {.Function = fnIsInf, .Name = "ISINF", .Check = bcFloatToBool, .Routines = {On(tyFloat, rtfIsInf, tyBool)}},
    {.Function = fnIsNaN, .Name = "ISNAN", .Check = bcFloatToBool, .Routines = {On(tyFloat, rtfIsNaN, tyBool)}},
    {.Function = fnRGB, .Name = "RGB", .Check = bcFloats, .Arguments = 3, .Operands = 3,
     .Routines = {On(tyFloat, rtcolRGB, tyColor)}},
    {.Function = fnRGBA, .Name = "RGBA", .Check = bcFloats, .Arguments = 4, .Operands = 4,
     .Routines = {On(tyFloat, rtcolRGBA, tyColor)}},
    {.Function = fnHSL, .Name = "HSL", .Check = bcFloats, .Arguments = 3, .Operands = 3,
     .Routines = {On(tyFloat, rtcolHSL, tyColor)}},
    {.Function = fnHSLA, .Name = "HSLA", .Check = bcFloats, .Arguments = 4, .Operands = 4,
     .Routines = {On(tyFloat, rtcolHSLA, tyColor)}},
    {.Function = fnRed, .Name = "RED", .Check = bcColorToFloat, .Routines = {On(tyColor, rtcolRed, tyFloat)}},
    {.Function = fnGreen, .Name = "GREEN", .Check = bcColorToFloat, .Routines = {On(tyColor, rtcolGreen, tyFloat)}},
    {.Function = fnBlue, .Name = "BLUE", .Check = bcColorToFloat, .Routines = {On(tyColor, rtcolBlue, tyFloat)}},
    {.Function = fnAlpha, .Name = "ALPHA", .Check = bcColorToFloat, .Routines = {On(tyColor, rtcolAlpha, tyFloat)}},
    {.Function = fnHue, .Name = "HUE", .Check = bcColorToFloat, .Routines = {On(tyColor, rtcolHue, tyFloat)}},
    {.Function = fnSat, .Name = "SAT", .Check = bcColorToFloat, .Routines = {On(tyColor, rtcolSat, tyFloat)}},
    {.Function = fnLum, .Name = "LUM", .Check = bcColorToFloat, .Routines = {On(tyColor, rtcolLum, tyFloat)}},
    {.Function = fnBlend, .Name = "BLEND", .Check = bcBlend, .Arguments = 3, .Operands = 3,
     .Routines = {On(tyColor, rtcolBlend, tyColor)}},
    {.Function = fnCompose, .Name = "COMPOSE", .Check = bcBlend, .Arguments = 3, .Operands = 3,
     .Routines = {On(tyColor, rtcolCompose, tyColor)}},
    // The gradient of the coloring being compiled, read at run time.
    {.Function = fnGradient, .Name = "GRADIENT", .Check = bcFloatToColor, .NotConstant = true, .Folds = false,
     .AlternativeWhen = baInsideColoring,
     .Routines = {On(tyFloat, rtcolOutsideGradient, tyColor, rtcolInsideGradient)}},

    // The conversions that the checker inserts.
    {.Function = fnToInt, .Routines = {On(tyBool, rtxBoolToInt, tyInt)}},
    {.Function = fnToFloat, .Routines = {On(tyInt, rtxIntToFloat, tyFloat), On(tyBool, rtxBoolToFloat, tyFloat)}},
    {.Function = fnToComplex,
     .Routines = {On(tyFloat, rtxFloatToComplex, tyComplex), On(tyInt, rtxIntToComplex, tyComplex),
                  On(tyBool, rtxBoolToComplex, tyComplex)}},
    // What the byte-code generator makes of multiplications and powers by
    // special constants.
    {.Function = fnMul2, .Routines = {C(rtcMul2), F(rtfMul2), On(tyInt, rtiMul2, tyInt)}},
    {.Function = fnMul_i, .Routines = {C(rtcMul_i), On(tyFloat, rtfMul_i, tyComplex)}},
    {.Function = fnMul_mi, .Routines = {C(rtcMul_mi), On(tyFloat, rtfMul_mi, tyComplex)}},
    {.Function = fnPow3, .Routines = {C(rtcPow3), F(rtfPow3)}},
    {.Function = fnPow4, .Routines = {C(rtcPow4), F(rtfPow4)}},
    // The conditional value of the formula kinds' own code.
    {.Function = fnSelect, .Check = bcSelect, .Arguments = 3, .Generation = bgSelect, .Folds = false},
    // A class cast: the class reference below the object.
    {.Function = fnCast, .Operands = 2, .TakesReference = true, .Routines = {On(tyObject, rtCast, tyObject)}},
};

// A record too few or too many stops the build here. The count matters beyond the order check,
// which runs over the records that exist: a record missing at the end would pass that one, while
// GetBuiltInFunction would index past the table and ParamListIsContiguous, which loops to
// UserFunctionCount, would read past it too.
static_assert(std::size(BuiltInFunctions) == UserFunctionCount, "one record for each built-in function");

// Compares each record's Function with its own index. With the records of fnSin and fnSinHyp
// exchanged, index 0 would hold fnSinHyp, whose value is 1, and the result is false. The Function
// field is thus redundant for lookups by index, but it is what makes a misplaced record
// detectable, and FindBuiltInFunction returns it.
constexpr bool InEnumerationOrder() {
  for (size_t I = 0; I < std::size(BuiltInFunctions); ++I)
    if (BuiltInFunctions[I].Function != static_cast<TUserFunction>(I)) return false;
  return true;
}
// GetBuiltInFunction relies on this order. Without the check, a record inserted in the wrong place
// would silently give functions the argument checks and routines of their neighbours.
static_assert(InEnumerationOrder(), "the records in the order of TUserFunction");

// A function parameter's value is its function's place in its list: the
// functions a kind offers follow each other from the first of the list.
constexpr bool ParamListIsContiguous(TVariableType Kind, int32_t First, int32_t Count) {
  // Runs over the whole table and not just First to First + Count - 1, so that a record of this
  // kind standing outside the run is found as well as a gap inside it.
  for (int32_t I = 0; I < UserFunctionCount; ++I) {
    const bool Offered = BuiltInFunctions[I].ParamKind == Kind;
    // The two conditions must agree in both directions. For tyFunction the run is 0 to 28: fnRound
    // at 28 must be offered, and fnMergeNormal at 29 must not be. A record inside the run with
    // another kind fails, and so does one of this kind behind the run.
    if (Offered != (I >= First && I < First + Count)) return false;
    // GetBuiltInParamNames appends ParamName without a test, and appending a null pointer to a
    // std::string is undefined, so an offered function without a name is refused at compile time.
    if (Offered && BuiltInFunctions[I].ParamName == nullptr) return false;
  }
  return true;
}
// A new function for function parameters has to go inside this run, in the enumeration as well as
// in the table, and ComplexFuncParamCount has to grow with it. Placing it anywhere but at the end
// of the run moves the later functions up one place, and with them the parameter values that
// select them.
static_assert(ParamListIsContiguous(tyFunction, 0, ComplexFuncParamCount), "fnSin .. fnRound");
// The colour list starts where the first list ends, so its places are offset by
// ComplexFuncParamCount: place 0 is fnMergeNormal, value 29, and place 18 is fnMergeBlue, value
// 47. Lengthening the first list shifts the enumeration values of the colour functions but not
// their places.
static_assert(ParamListIsContiguous(tyColorFunction, ComplexFuncParamCount, ColorFuncParamCount),
              "fnMergeNormal .. fnMergeBlue");

}  // namespace

// Indexes directly without a range check: Function must be a value of the enumeration below
// UserFunctionCount. The reference is to the constant table itself, so it stays valid for the
// whole run and may be kept.
const TBuiltInFunction& GetBuiltInFunction(TUserFunction Function) {
  return BuiltInFunctions[static_cast<size_t>(Function)];
}

// Finds a function by its name in source text, whatever the case of the letters. Function is
// written on success and left as it was otherwise, so the caller has to look at the result first.
// Records with neither Name nor Alias, such as the inserted conversions, fnSelect and fnCast,
// can't be reached this way.
bool FindBuiltInFunction(const std::string& Name, TUserFunction& Function) {
  // Just the searched name is converted, so Name and Alias in the table must be written in upper
  // case or they would not match. "srand" becomes "SRAND" and gives fnIdent by its alias; "cabs"
  // gives fnCAbs, since fnCAbs_User has that word as its ParamName only, which isn't searched.
  const std::string Upper = UpperCase(Name);
  for (const TBuiltInFunction& Item : BuiltInFunctions)
    if ((Item.Name != nullptr && Upper == Item.Name) || (Item.Alias != nullptr && Upper == Item.Alias)) {
      Function = Item.Function;
      return true;
    }
  return false;
}

// Picks the routine for exactly this argument type, with no conversion tried. fnSqr with tyInt
// gives rtiSqr with an int result, but fnSin with tyInt gives null, having entries for complex and
// float alone; the argument must be converted before. Null also comes back for functions without
// routines, such as fnIdent, fnLength and fnSelect. Where the entry has an Alternative, choosing
// between the two is left to the caller.
const TBuiltInRoutine* FindBuiltInRoutine(TUserFunction Function, TVariableType Argument) {
  // The loop variable has to stay a reference, because its address is returned: it then points
  // into the constant table, where a copy would be gone on return. Entries with rtNone are unused
  // places and are passed over, whatever argument type they hold.
  for (const TBuiltInRoutine& Routine : GetBuiltInFunction(Function).Routines)
    if (Routine.Routine != rtNone && Routine.Argument == Argument) return &Routine;
  return nullptr;
}

// Joins the names in table order, which makes a name's place in the text its parameter value: for
// tyFunction the text begins "sin,sinh,asin,asinh,cos", and "cos" at place 4 is fnCos. Sorting or
// filtering the names would break that link.
std::string GetBuiltInParamNames(TVariableType Kind) {
  std::string Names;
  // Other kinds give an empty text. The test is needed because records such as fnCAbs set no
  // ParamKind: a kind equal to what that unset field holds would match them, and they have no
  // ParamName to append.
  if (Kind != tyFunction && Kind != tyColorFunction) return Names;
  for (const TBuiltInFunction& Item : BuiltInFunctions)
    if (Item.ParamKind == Kind) {
      // The comma goes before each name but the first, so the list has no separator at its end
      // that could read as one more, empty choice.
      if (!Names.empty()) Names += ',';
      Names += Item.ParamName;
    }
  return Names;
}

// Tells whether a parameter of this kind may select the function. fnMergeRed is a choice for
// tyColorFunction but not for tyFunction. fnCAbs is a choice for neither: its ParamDefault isn't
// followed here, so a caller must first replace it by fnCAbs_User, which is one for tyFunction.
bool IsBuiltInParamChoice(TUserFunction Function, TVariableType Kind) {
  // The kind is tested first for the same reason as in GetBuiltInParamNames: comparing ParamKind
  // alone would accept functions that are offered to no parameter when Kind equals their unset
  // field.
  return (Kind == tyFunction || Kind == tyColorFunction) && GetBuiltInFunction(Function).ParamKind == Kind;
}
