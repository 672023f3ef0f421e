#pragma once
// A reference interpreter of byte-code lists for the tests of the machine-code
// generator. It executes a list on the same memory that generated code uses
// (the instance data, the fractal-variables record, constants at absolute
// addresses) and evaluates operators and functions through the plain models
// of the run-time routine bodies (CompRoutinesModel.h), so that its results
// can be set beside those of the generated code.
//
// Covered: integers (32 and 64 bits), booleans, reals and complex values in
// double and extended precision, pointers and memory copies, jumps, labels
// and conditional jumps with values carried to labels, static and dynamic
// arrays with their bounds checks (an index outside clamps to 0; reporting is
// not modelled). Not covered (EInterpreterError): user calls, objects,
// colors, strings and printing, run-time error reports, arbitrary precision.

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompGeneral.h"

// A list the interpreter cannot execute, or one that is not well formed.
class EInterpreterError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How real arithmetic is carried out.
enum TInterpreterArithmetic : uint8_t {
  // Every real in 80 bits, as on the x87 stack; only stores to memory round
  // to the memory format.
  iaExtended,
  // The double-precision SSE2 code: an operation with an inline SSE2 sequence
  // whose operands are not held on the x87 stack is computed in double;
  // everything else as iaExtended, its result then held on the x87 stack (as
  // are values carried to labels).
  iaSSE2,
  // Like iaSSE2, but every result is rounded to double at once: the least
  // precise reading, beside iaExtended a measure of how much a program's
  // results depend on where the generated code rounds.
  iaDouble
};

// One value of the value stack. A complex value is one item here.
struct TInterpreterValue {
  TVariableType Type = tyUnknown;
  // tyFloat: Re; tyComplex: Re and Im.
  long double Re = 0;
  long double Im = 0;
  // tyInt (sign-extended), tyInt64, tyBool (0 or 1), tyPointer (address).
  int64_t Int = 0;
  // iaSSE2: the generated code holds this real on the x87 stack.
  bool X87 = false;
};

class TByteCodeInterpreter {
public:
  // Configuration: fpDouble or fpExtended; not owned.
  TByteCodeInterpreter(const TFloatConfiguration* Configuration, TInterpreterArithmetic Arithmetic);

  // Executes List with Instance as the instance data (msInstanceData) and
  // FractalVars as the fractal variables (msFractalVars). The value stack
  // must be empty at the end. EInterpreterError for a list outside the
  // covered operations, a malformed list or more than the step limit.
  void Run(const TByteCodeList& List, void* Instance, TCommonFractalVars* FractalVars);

  // The outcome of every conditional jump of the last run, in order.
  const std::vector<bool>& GetDecisions() const { return FDecisions; }
  int64_t GetSteps() const { return FSteps; }
  // The most values the stack held at once in the last run, all types and
  // reals alone.
  int32_t GetMaxDepth() const { return FMaxDepth; }
  int32_t GetMaxRealDepth() const { return FMaxRealDepth; }
  // iaSSE2: the real results of the last run held on the x87 stack.
  int32_t GetX87Count() const { return FX87Count; }
  // The jumps of the last run: remainders of reals and roundings of reals
  // to integers (floor, ceil, trunc, round) whose result changes grossly
  // when the operand moves by a few hundred units of the last place of a
  // double (2^-44 of itself), as the machine code's rounding of the
  // operand may move it (the remainder of x by x is 0, or x). A huge
  // quotient of a remainder is no jump: its result is noise throughout.
  int32_t GetEdges() const { return FEdges; }
  // Instructions one run may execute; 10^7 at first.
  void SetStepLimit(int64_t Value) { FStepLimit = Value; }
  // Every real result of an operator or function is moved by up to
  // Relative times its size (a complex value's size is |re| + |im|): by the
  // whole amount upward when Seed is 0, else by a random share of a half to
  // all of it, up or down, as a generator seeded with Seed draws it (one
  // draw for each part). Relative 0: the exact models. The machine code
  // rounds where the models do not (SSE sequences, spills to double
  // temporaries, the routines' last bits): a program whose results or
  // decisions change grossly under such nudges cannot be judged by
  // comparing with the models. Upward nudges add up along products, random
  // ones show cancellation.
  void SetNudge(long double Relative, uint64_t Seed);

  // The evaluation of one operator or function on values (the left operand
  // or first argument first); exposed for the tests of the interpreter.
  TInterpreterValue Binary(TBinaryOperator Operator, const TInterpreterValue& Left,
                           const TInterpreterValue& Right) const;
  TInterpreterValue Unary(TUnaryOperator Operator, const TInterpreterValue& Operand) const;
  TInterpreterValue Function(TUserFunction Function, const TInterpreterValue& Argument) const;

private:
  TInterpreterValue Pop();
  const TInterpreterValue& Top() const;
  void Push(const TInterpreterValue& Value);
  // Takes the index and the indirect base off the stack as the location asks.
  uint8_t* Address(const TMemoryLocation& Location);
  TInterpreterValue Read(TVariableType Type, const uint8_t* Address) const;
  void Write(const TInterpreterValue& Value, TVariableType Type, uint8_t* Address) const;
  long double ReadReal(const uint8_t* Address) const;
  void WriteReal(long double Value, uint8_t* Address) const;
  // A result of a routine body (80 bits): rounded under iaDouble, held on
  // the x87 stack under iaSSE2.
  TInterpreterValue RoutineReal(long double Value) const;
  TInterpreterValue RoutineComplex(long double Re, long double Im) const;
  // Whether an inline SSE2 sequence computes in double here.
  bool InSSE(const TInterpreterValue& A, const TInterpreterValue* B = nullptr) const;
  void CheckBounds(int32_t Count);
  void Nudge(TInterpreterValue& Value);
  void NoteEdge(const TByteCodeInstruction& I, const TInterpreterValue& Left, const TInterpreterValue& Right);

  const TFloatConfiguration* FConfiguration;
  TInterpreterArithmetic FArithmetic;
  std::vector<TInterpreterValue> FStack;
  uint8_t* FInstance = nullptr;
  TCommonFractalVars* FFractalVars = nullptr;
  std::vector<bool> FDecisions;
  int64_t FSteps = 0;
  int32_t FMaxDepth = 0;
  int32_t FMaxRealDepth = 0;
  int32_t FX87Count = 0;
  int32_t FEdges = 0;
  int64_t FStepLimit = 10000000;
  long double FNudge = 0;
  uint64_t FNudgeSeed = 0;
  std::mt19937_64 FNudges;
};

// Two readings of a real agree bit for bit; every NaN equals every other.
bool SameReal(long double A, long double B);
