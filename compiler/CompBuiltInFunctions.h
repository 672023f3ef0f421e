#pragma once
// The built-in functions of the formula language, one record for each
// TUserFunction value: the names a formula calls it by, the name a function
// parameter offers it under, how the checker types a call, how the byte code
// and the machine code produce it, and the run-time routine that computes it
// for each type of its first argument and each precision.
//
// The compiler configuration (names), the settings parser and the parameter
// lists (function parameters), the checker, the byte-code generator and the
// x86-64 code generator read this table; none of them lists the functions
// again. What a routine is (its body, whether the body is copied in place of
// a call, its arbitrary-precision handler) is the routine table's
// (compiler/CompRoutines.h): a function names its routines, and every caller
// of a routine, operators and conversions included, gets the same answers.

#include <cstdint>
#include <string>

#include "compiler/CompGeneral.h"
#include "compiler/CompRoutines.h"

// How the checker types the arguments and the result of a call. W is the
// wanted type of the call; W' is complex when W is complex, else float.
enum TBuiltInCheck : uint8_t {
  // No call of a formula reaches it (the checker and the code generators
  // insert it themselves): refused with "Invalid number of function arguments".
  bcRefused,
  // Checked with W'; a non-complex argument becomes float; the result has
  // the argument's type.
  bcReal,
  // Checked with W'; when W' is complex the argument becomes complex, else a
  // non-complex one becomes float; the result has the argument's type.
  bcRealOrComplex,
  // The argument as complex; the result complex.
  bcComplex,
  // The argument as complex; the result float.
  bcComplexToFloat,
  // Checked with W when W is complex or float, else with int; any type other
  // than complex and float becomes int; the result has the argument's type.
  bcNumber,
  // Checked with W; the result has the argument's type, whatever it is.
  bcAny,
  // Checked with W'; complex stays complex, anything else becomes float and
  // the result is int.
  bcRounding,
  // The argument as int; the result int.
  bcInt,
  // The argument as color; the result float.
  bcColorToFloat,
  // The argument as float; the result color.
  bcFloatToColor,
  // The argument checked with W must denote a dynamic array; the result int.
  bcArrayLength,
  // The argument as float; the result bool.
  bcFloatToBool,
  // Every argument as color; the result color.
  bcColors,
  // A dynamic array (checked with W), then its new length as int; no result.
  bcArrayAndLength,
  // Every argument as float; the result color.
  bcFloats,
  // Color, color, float; the result color.
  bcBlend,
  // A bool, then a value checked with W, then one checked with W and
  // converted to the type (and class) of the first; the result has that type.
  bcSelect,
  // Each argument checked with complex and of a printable type (complex,
  // float, int, bool, string, color or object); no result.
  bcPrint
};

// How the byte-code generator and the code generator produce a call.
enum TBuiltInGeneration : uint8_t {
  // The arguments from the last to the first, folded by the constant
  // evaluator when all of them fold, then the function; in machine code the
  // routine of the first argument's type.
  bgRoutine,
  // As bgRoutine, in byte code; the machine code leaves the argument as the
  // value and emits nothing.
  bgNoCode,
  // The part of a complex variable is read from its place when the argument
  // is a plain variable or a predefined symbol that is not constant;
  // otherwise as bgRoutine.
  bgPartRead,
  // The array header is read (length) or the array passed by address with
  // the element size (set length).
  bgArray,
  // Each argument is followed by the function, then the end of the print.
  bgPrint,
  // Conditional jumps choose one of two values.
  bgSelect
};

// When the routine of a type gives way to its alternative.
enum TBuiltInAlternative : uint8_t {
  baNone,
  // In double precision (the print routines, which read doubles).
  baDoublePrecision,
  // In an inside coloring (the gradient of the inside coloring).
  baInsideColoring
};

// The routine of one type of the first argument.
struct TBuiltInRoutine {
  TVariableType Argument = tyUnknown;
  // In every precision unless Alternative applies; in arbitrary precision
  // the routine's handler, when it has one.
  TRoutine Routine = rtNone;
  TVariableType Result = tyUnknown;
  // The routine where the function's AlternativeWhen holds; rtNone: Routine
  // there too.
  TRoutine Alternative = rtNone;
};

// At most the print routines: complex, float, int, bool, string, color, object.
constexpr int32_t BuiltInRoutineCount = 7;

struct TBuiltInFunction {
  TUserFunction Function;
  // The name a formula calls it by, in upper case; nullptr when none does.
  const char* Name = nullptr;
  // A second name accepted for older formulas; nullptr for none.
  const char* Alias = nullptr;
  // tyFunction or tyColorFunction when a function parameter of that kind
  // offers it, under ParamName, at its place in the enumeration; else
  // tyUnknown.
  TVariableType ParamKind = tyUnknown;
  const char* ParamName = nullptr;
  // A function parameter's DEFAULT setting that names this function selects
  // that function instead; -1: this one.
  int16_t ParamDefault = -1;
  TBuiltInCheck Check = bcRefused;
  // The number of arguments of a call; -1 for any number.
  int8_t Arguments = 1;
  // Refused where only constants are allowed ("Constant expression expected").
  bool NotConstant = false;
  TBuiltInGeneration Generation = bgRoutine;
  // Whether the constant evaluator may fold a call whose arguments all fold.
  bool Folds = true;
  // The values the routine takes from the value stack.
  int8_t Operands = 1;
  // The routine takes over the reference of an object operand: one the code
  // does not own is counted once more first.
  bool TakesReference = false;
  TBuiltInAlternative AlternativeWhen = baNone;
  TBuiltInRoutine Routines[BuiltInRoutineCount] = {};
};

// The record of Function.
const TBuiltInFunction& GetBuiltInFunction(TUserFunction Function);
// The function a formula calls by Name (compared in upper case); false for a
// name that is no built-in function.
bool FindBuiltInFunction(const std::string& Name, TUserFunction& Function);
// The routine of Function for a first argument of type Argument, or nullptr
// when the function has none for that type.
const TBuiltInRoutine* FindBuiltInRoutine(TUserFunction Function, TVariableType Argument);
// The names a function parameter of Kind offers, comma-separated in the
// order of the enumeration; empty for any other kind.
std::string GetBuiltInParamNames(TVariableType Kind);
// Whether a function parameter of Kind offers Function.
bool IsBuiltInParamChoice(TUserFunction Function, TVariableType Kind);
