#pragma once
// The inline SSE2 sequences of real and complex arithmetic in double
// precision, and the constants generated code reaches by absolute address.
// The sequences work on operands that the code generator has already placed
// in SSE registers; they know nothing of the value stack. Every sequence
// consumes its operands: a register of an operand that does not hold part of
// the result is handed back through FreeSSE, exactly once, and so is every
// scratch register the sequence asked for. All of them are handed back at
// the end of the sequence, so a register handed back never holds a part of
// the result. The sequences leave MXCSR at 0x1F80 (the roundings set their
// mode and restore that word) and may change r11 (the encoder's scratch).

#include <cstdint>

#include "compiler/CompGeneral.h"
#include "compiler/CompRoutines.h"
#include "compiler/CompX86Assembler.h"

// The constants of generated code. The two masks are 16-byte aligned pairs
// (the first double of the pair carries the mask, the second is zero).
struct TX86CodeConstants {
  alignas(16) uint64_t SignMask[2];  // only the sign bit: negation with xorpd
  alignas(16) uint64_t AbsMask[2];   // every bit but the sign: absolute value with andpd
  double Zero;
  double Half;
  double One;
  uint32_t MxcsrDefault;  // 0x1F80
  uint32_t MxcsrDown;     // 0x3F80
  uint32_t MxcsrUp;       // 0x5F80
  uint32_t MxcsrTrunc;    // 0x7F80
};

// Made by the module's initialisation, freed by its finalisation.
const TX86CodeConstants& GetX86CodeConstants();
// The absolute memory operand of one of the constants (no base register; the
// encoder reaches addresses beyond 32 bits through r11).
TX86MemRef X86ConstantMem(const void* Address);

// Where the code generator keeps registers for a sequence.
class IX86SSE2Registers {
public:
  virtual ~IX86SSE2Registers() = default;
  // A free SSE register for a scratch value or a result part.
  virtual TX86Register NewSSE() = 0;
  // A register the sequence no longer needs (an operand's or a scratch one).
  virtual void FreeSSE(TX86Register R) = 0;
  // A free general register (the 32-bit integer result of a rounding).
  virtual TX86Register NewGeneral() = 0;
};

// An operand or result of a sequence. tyFloat: Re alone; tyComplex: Re and
// Im; tyInt: Re is a general register (rtfFloor, rtfCeil, rtfRound,
// rtfTrunc: a 32-bit integer, -2^31 for NaN and values beyond 32 bits). A
// comparison answers tyBool with no register: its result is in the flags
// (comisd Left, Right: the unsigned conditions; unordered sets ZF, PF, CF).
// The registers of the operands' parts are all distinct.
struct TX86SSE2Value {
  TVariableType Type = tyUnknown;
  TX86Register Re = xrNone;
  TX86Register Im = xrNone;
};

// True when Routine has an SSE2 sequence for a left operand of LeftType and,
// for a binary routine, a right operand of RightType (tyUnknown otherwise).
// The reversed twins (rtfSubRev, rtcDivRev, rtcfSubRev, ...), rtcCompare and
// the conversions have none.
bool HasSSE2Sequence(TRoutine Routine, TVariableType LeftType, TVariableType RightType);

// Emits Routine on Left (the operand on top of the value stack) and Right
// (the one below; nullptr for a unary routine) and answers where the result
// is: Left op Right for the binary ones (rtfSub: Left - Right; rtfcSub:
// (Left - Right.re, -Right.im)). Only for what HasSSE2Sequence accepts.
TX86SSE2Value EmitSSE2Sequence(TX86Assembler& Assembler, IX86SSE2Registers& Registers, TRoutine Routine,
                               const TX86SSE2Value& Left, const TX86SSE2Value* Right);
