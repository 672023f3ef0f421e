#pragma once
// Test harness for the run-time routine bodies. RoutineHarnessRun (in
// assembly) loads sentinel values and then the operands onto an empty x87
// stack, sets every general and XMM register from the frame (R14 is the
// fractal-variables record, RDI/RSI carry the integer operands), calls the
// code with the stack aligned as for any call (RSP + 8 a multiple of 16 at
// entry), and stores what the code left: general registers, flags, the x87
// environment (FNSTENV: control, status and tag word) and an FXSAVE image
// (x87 registers in stack order, XMM registers, MXCSR). The x87 unit starts
// from FNINIT with the record's ControlWord and is reset afterwards.
//
// Bodies that hand over to compiled code pop their operands first and must
// call it with an empty x87 stack and RSP aligned to 16: the harness enters
// them the way generated code does, so such a body aligns RSP itself.
//
// This header is shared with the assembly (the offsets below).

#define RH_GPR_IN 0
#define RH_XMM_IN 128
#define RH_OPERANDS 384
#define RH_SENTINEL 512
#define RH_CODE 528
#define RH_OPERAND_COUNT 536
#define RH_SENTINEL_COUNT 540
#define RH_GPR_OUT 544
#define RH_FLAGS_OUT 672
#define RH_ENV 680
#define RH_FXSAVE 720
#define RH_FRAME_SIZE 1232

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/CompRoutines.h"

// General registers by their machine number.
enum TRoutineRegister : uint8_t { rrRAX, rrRCX, rrRDX, rrRBX, rrRSP, rrRBP, rrRSI, rrRDI, rrR8, rrR9, rrR10, rrR11,
                                  rrR12, rrR13, rrR14, rrR15 };

struct alignas(16) TRoutineHarnessFrame {
  // Set by the caller.
  uint64_t GprIn[16];  // by register number; GprIn[rrRSP] is ignored
  uint8_t XmmIn[16][16];
  long double Operands[8];  // Operands[0] ends on top of the stack
  long double Sentinel;     // pushed SentinelCount times below the operands
  const void* Code;
  int32_t OperandCount;
  int32_t SentinelCount;
  // Set by the harness.
  uint64_t GprOut[16];  // GprOut[rrRSP] is not stored
  uint64_t FlagsOut;
  uint8_t Env[28];  // FNSTENV image: control word at 0, status at 4, tag at 8
  uint8_t Padding[12];
  uint8_t FxSave[512];  // x87 ST(i) at 32 + 16 i, XMM n at 160 + 16 n
};
static_assert(offsetof(TRoutineHarnessFrame, XmmIn) == RH_XMM_IN);
static_assert(offsetof(TRoutineHarnessFrame, Operands) == RH_OPERANDS);
static_assert(offsetof(TRoutineHarnessFrame, Sentinel) == RH_SENTINEL);
static_assert(offsetof(TRoutineHarnessFrame, Code) == RH_CODE);
static_assert(offsetof(TRoutineHarnessFrame, OperandCount) == RH_OPERAND_COUNT);
static_assert(offsetof(TRoutineHarnessFrame, SentinelCount) == RH_SENTINEL_COUNT);
static_assert(offsetof(TRoutineHarnessFrame, GprOut) == RH_GPR_OUT);
static_assert(offsetof(TRoutineHarnessFrame, FlagsOut) == RH_FLAGS_OUT);
static_assert(offsetof(TRoutineHarnessFrame, Env) == RH_ENV);
static_assert(offsetof(TRoutineHarnessFrame, FxSave) == RH_FXSAVE);
static_assert(sizeof(TRoutineHarnessFrame) == RH_FRAME_SIZE);

extern "C" void RoutineHarnessRun(TRoutineHarnessFrame* Frame);
// Each breaks one promise, to show that the harness notices.
extern "C" const uint8_t HarnessBreaksStack[], HarnessBreaksRbx[], HarnessBreaksXmm[], HarnessBreaksRecord[],
    HarnessBreaksControlWord[];

// What a body promises: x87 registers taken and left, and the general
// registers it may change (bit n for register number n). The reset empties
// the whole stack instead and loads the unit's default control word 0x037F.
// A body that hands over to compiled code may change every XMM register.
struct TRoutineShape {
  int32_t In;
  int32_t Out;
  uint32_t Changed;
  bool Reset = false;
  bool VolatileSSE = false;
};
TRoutineShape GetRoutineShape(TRoutine Routine);

// An extended-precision fractal-variables record made by CreateFractalVars:
// zero-filled, ControlWord 0x137F, RoutineMXCSR 0x1F80, routine constants
// copied.
class TTestFractalVars {
public:
  TTestFractalVars();
  TTestFractalVars(const TTestFractalVars&) = delete;
  TTestFractalVars& operator=(const TTestFractalVars&) = delete;
  ~TTestFractalVars();
  TCommonFractalVars* Get() { return FVars; }

private:
  TCommonFractalVars* FVars;
};

// The first GetRoutineInlineSize bytes of a body followed by a RET, on a page
// that was written while read-write and then made read-execute.
class TInlineCopy {
public:
  explicit TInlineCopy(TRoutine Routine);
  TInlineCopy(const TInlineCopy&) = delete;
  TInlineCopy& operator=(const TInlineCopy&) = delete;
  ~TInlineCopy();
  const void* Code() const { return FPage; }

private:
  void* FPage = nullptr;
};

struct TRoutineRun {
  std::vector<long double> Results;  // the x87 values above the sentinels, Results[0] = ST0
  uint32_t Eax = 0;
  bool ZF = false, CF = false, PF = false;
  uint16_t ControlWord = 0;
  uint16_t StatusWord = 0;
  // Every broken promise (stack depth, sentinels, stack fault, registers,
  // memory outside Scratch, control word), one per line; empty when none.
  std::string Faults;
};

// Runs the body of Routine (or its inline copy) on the operands, Operands[0]
// on top, with 8 - In - max(usage, Out - In) sentinels beneath them, and
// checks the promises of GetRoutineShape and GetRoutineFPUUsage.
TRoutineRun RunRoutine(TRoutine Routine, const std::vector<long double>& Operands, int32_t Edi = 0, int32_t Esi = 0,
                       bool Inline = false);

// The same for any code: Usage free registers are left above the operands
// and the rest of the stack is filled with sentinels.
TRoutineRun RunCode(const void* Code, TRoutineShape Shape, int32_t Usage, const std::vector<long double>& Operands,
                    int32_t Edi = 0, int32_t Esi = 0);

// The pointer registers of a body (colour addresses) and, optionally, the
// record to run it with (else a fresh one); registers not given keep their
// sentinels.
struct TRoutineArguments {
  const void* Rdi = nullptr;
  const void* Rsi = nullptr;
  const void* Rdx = nullptr;
  TCommonFractalVars* Vars = nullptr;
};
TRoutineRun RunCodeWith(const void* Code, TRoutineShape Shape, int32_t Usage,
                        const std::vector<long double>& Operands, const TRoutineArguments& Arguments);
// RunRoutine with pointer registers.
TRoutineRun RunRoutineWith(TRoutine Routine, const std::vector<long double>& Operands,
                           const TRoutineArguments& Arguments, bool Inline = false);

// The operands of complex values in stack order: {X.Re, X.Im, Y.Re, Y.Im}.
std::vector<long double> ComplexOperands(TExtendedComplex X);
std::vector<long double> ComplexOperands(TExtendedComplex X, TExtendedComplex Y);

// Distance in units of the last place of the 64-bit significand, for
// comparing results with the model (0 for identical values and for two NaNs;
// huge when only one is NaN or infinite, or the signs differ).
double UlpDistance(long double A, long double B);

#endif
