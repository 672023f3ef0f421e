/*
 * Calls one piece of machine code under controlled conditions and reports what it returned and
 * which promises it broke. A run picks the routine's body or a copy of its inlinable bytes, looks
 * up what the code may take, leave and change, fills a frame with operands and sentinels, lets the
 * assembly stub make the call, and compares the stored state with the frame. Broken promises are
 * gathered as text in the result, so one run can report several; misuse by the caller, such as a
 * wrong operand count, throws std::logic_error instead. The fractal-variables record is compared
 * byte for byte around the call, except for its Scratch area.
 */
#include "tests/compiler/RoutineHarness.h"

#include "compiler/CompGeneral.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

// Initialisers are In, Out, Changed, Reset, VolatileSSE, with a complex value counted as two x87
// registers: {4, 2, 0} takes two complex numbers, leaves one and keeps every general register.
TRoutineShape GetRoutineShape(TRoutine Routine) {
  constexpr uint32_t EAX = 1u << rrRAX, ECX = 1u << rrRCX, EDX = 1u << rrRDX, EDI = 1u << rrRDI;
  // The general registers that the System V x86-64 convention lets a call change.
  constexpr uint32_t CallerSaved = EAX | ECX | EDX | (1u << rrRSI) | EDI | (1u << rrR8) | (1u << rrR9) |
                                   (1u << rrR10) | (1u << rrR11);
  switch (Routine) {
    case rtReset: return {0, 0, 0, true};
    case rtcPushZero: return {0, 2, 0};
    case rtcAdd: case rtcSub: case rtcSubRev: case rtcMul: case rtcDiv: case rtcDivRev: return {4, 2, 0};
    case rtcPower: case rtcPowerRev: return {4, 2, EAX};
    case rtcCAbs: case rtcSqrMod: case rtcReal: case rtcImag: return {2, 1, 0};
    case rtcArcTan2: return {2, 1, EAX};
    case rtcCompare: return {4, 0, EAX | EDX};
    case rtfPushZero: return {0, 1, 0};
    case rtfAdd: case rtfSub: case rtfSubRev: case rtfMul: case rtfDiv: case rtfDivRev: case rtfMod:
    case rtfModRev: return {2, 1, 0};
    case rtfPower: case rtfPowerRev: return {2, 1, EAX};
    case rtfLog: return {1, 1, EAX};
    case rtfMul_i: case rtfMul_mi: return {1, 2, 0};
    case rtfFloor: case rtfCeil: case rtfRound: case rtfTrunc: case rtfIsInf: case rtfIsNaN: return {1, 0, EAX};
    case rtfCompare: case rtfCompareRev: return {2, 0, 0};
    case rtiMod: return {0, 0, EAX | ECX | EDX};
    case rtiAbs: return {0, 0, EAX | EDX};
    case rtiRandom: return {0, 0, EAX};
    case rtcfMul: case rtfcMul: case rtcfAdd: case rtfcAdd: case rtcfSub: case rtfcSub: case rtcfSubRev:
    case rtfcSubRev: case rtcfDiv: case rtfcDivRev: return {3, 2, 0};
    case rtxFloatToComplex: return {1, 2, 0};
    case rtxIntToComplex: return {0, 2, 0};
    case rtxIntToFloat: return {0, 1, 0};
    case rtxBoolToComplex: return {0, 2, EDI};
    case rtxBoolToFloat: return {0, 1, EDI};
    case rtxBoolToInt: return {0, 0, EAX};
    case rtcolRGB: return {3, 0, 0};
    case rtcolHSL: return {3, 0, CallerSaved, false, true};
    case rtcolRGBA: return {4, 0, 0};
    case rtcolHSLA: return {4, 0, CallerSaved, false, true};
    case rtcolRed: case rtcolGreen: case rtcolBlue: case rtcolAlpha: return {0, 1, 0};
    case rtcolMul: case rtcolDiv: return {1, 0, 0};
    case rtcolBlend: return {1, 0, ECX | EDX | (1u << rrR8)};
    case rtcolCompose: return {1, 0, EAX | ECX | EDX | (1u << rrR8)};
    case rtcolHue: case rtcolSat: case rtcolLum: return {0, 1, CallerSaved, false, true};
    case rtcolInsideGradient: case rtcolOutsideGradient: return {1, 0, CallerSaved, false, true};
    default:
      // These ranges depend on the order of the enumerators. A routine placed inside one without a
      // case of its own is taken for a function of one operand that changes no general register,
      // so any other shape must be listed above.
      if (Routine >= rtcPushZero && Routine <= rtcCompare) return {2, 2, 0};  // the other complex functions
      if (Routine >= rtfPushZero && Routine <= rtfIsNaN) return {1, 1, 0};  // the other real functions
      throw std::logic_error("no machine-code body with a known shape");
  }
}

TTestFractalVars::TTestFractalVars() {
  TFloatConfiguration Configuration;
  // RunFrame copies sizeof(TExtendedFractalVars) bytes out of the record, so it must have the
  // extended layout.
  Configuration.SetPrecision(fpExtended);
  FVars = CreateFractalVars(&Configuration);
}

TTestFractalVars::~TTestFractalVars() { DestroyFractalVars(FVars); }

// The routine's inline bytes and the added RET must fit in one page. A negative size marks a
// routine that is never copied.
TInlineCopy::TInlineCopy(TRoutine Routine) {
  const int32_t Size = GetRoutineInlineSize(Routine);
  if (Size < 0) throw std::logic_error("the routine is never copied");
  const size_t PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* Page = mmap(nullptr, PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Page == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* Bytes = static_cast<uint8_t*>(Page);
  // The bytes run at a new address, so an operand or jump relative to the instruction pointer that
  // reaches outside them would miss its target.
  std::memcpy(Bytes, GetRoutineAddress(Routine), static_cast<size_t>(Size));
  // The one-byte near RET that brings the copy back to the stub, which calls it like a whole body.
  Bytes[Size] = 0xC3;
  if (mprotect(Page, PageSize, PROT_READ | PROT_EXEC) != 0) {
    // The destructor does not run when the constructor throws, so the page is released here.
    munmap(Page, PageSize);
    throw std::runtime_error("mprotect failed");
  }
  FPage = Page;
}

TInlineCopy::~TInlineCopy() { munmap(FPage, static_cast<size_t>(sysconf(_SC_PAGESIZE))); }

namespace {

// Register sentinels: a different value per register and half.
uint64_t GprSentinel(int32_t Register) { return 0x5AC3'0000'0000'0000ull | (uint64_t(Register) << 36) | 0x1357'9BDFull; }

const long double StackSentinel = -7.25e77L;

// Copying through memcpy allows any offset into the byte images, with no alignment or aliasing
// rules to keep.
template <class T>
T ReadAt(const uint8_t* Bytes, size_t Offset) {
  T Value;
  std::memcpy(&Value, Bytes + Offset, sizeof Value);
  return Value;
}

void AddFault(std::string& Faults, const std::string& Fault) { Faults += Fault + "\n"; }

}  // namespace

TRoutineRun RunRoutine(TRoutine Routine, const std::vector<long double>& Operands, int32_t Edi, int32_t Esi,
                       bool Inline) {
  // Declared outside the condition because the page must stay mapped until RunCode has returned.
  std::unique_ptr<TInlineCopy> Copy;
  if (Inline) Copy = std::make_unique<TInlineCopy>(Routine);
  const void* Code = Inline ? Copy->Code() : GetRoutineAddress(Routine);
  if (Code == nullptr) throw std::logic_error("the routine has no body");
  return RunCode(Code, GetRoutineShape(Routine), GetRoutineFPUUsage(Routine), Operands, Edi, Esi);
}

TRoutineRun RunRoutineWith(TRoutine Routine, const std::vector<long double>& Operands,
                           const TRoutineArguments& Arguments, bool Inline) {
  std::unique_ptr<TInlineCopy> Copy;
  if (Inline) Copy = std::make_unique<TInlineCopy>(Routine);
  const void* Code = Inline ? Copy->Code() : GetRoutineAddress(Routine);
  if (Code == nullptr) throw std::logic_error("the routine has no body");
  return RunCodeWith(Code, GetRoutineShape(Routine), GetRoutineFPUUsage(Routine), Operands, Arguments);
}

namespace {

TRoutineRun RunFrame(const void* Code, TRoutineShape Shape, int32_t Usage, const std::vector<long double>& Operands,
                     TCommonFractalVars* Record, const std::function<void(TRoutineHarnessFrame&)>& SetRegisters);

}  // namespace

TRoutineRun RunCode(const void* Code, TRoutineShape Shape, int32_t Usage, const std::vector<long double>& Operands,
                    int32_t Edi, int32_t Esi) {
  return RunFrame(Code, Shape, Usage, Operands, nullptr, [&](TRoutineHarnessFrame& Frame) {
    // Only the low half is replaced; the sentinel's upper half stays, as a 32-bit argument
    // promises nothing about it. The cast to uint32_t prevents sign extension: Edi = -1 gives RDI
    // = 0x5AC3'0070'FFFF'FFFF.
    Frame.GprIn[rrRDI] = (Frame.GprIn[rrRDI] & ~0xFFFF'FFFFull) | static_cast<uint32_t>(Edi);
    Frame.GprIn[rrRSI] = (Frame.GprIn[rrRSI] & ~0xFFFF'FFFFull) | static_cast<uint32_t>(Esi);
  });
}

TRoutineRun RunCodeWith(const void* Code, TRoutineShape Shape, int32_t Usage,
                        const std::vector<long double>& Operands, const TRoutineArguments& Arguments) {
  // Null means "not given", so a body cannot be handed a null pointer this way. A record passed in
  // Vars is read at the full extended size.
  return RunFrame(Code, Shape, Usage, Operands, Arguments.Vars, [&](TRoutineHarnessFrame& Frame) {
    if (Arguments.Rdi != nullptr) Frame.GprIn[rrRDI] = reinterpret_cast<uintptr_t>(Arguments.Rdi);
    if (Arguments.Rsi != nullptr) Frame.GprIn[rrRSI] = reinterpret_cast<uintptr_t>(Arguments.Rsi);
    if (Arguments.Rdx != nullptr) Frame.GprIn[rrRDX] = reinterpret_cast<uintptr_t>(Arguments.Rdx);
  });
}

namespace {

TRoutineRun RunFrame(const void* Code, TRoutineShape Shape, int32_t Usage, const std::vector<long double>& Operands,
                     TCommonFractalVars* Record, const std::function<void(TRoutineHarnessFrame&)>& SetRegisters) {
  if (static_cast<int32_t>(Operands.size()) != Shape.In) throw std::logic_error("wrong number of operands");
  const bool Reset = Shape.Reset;
  // The two words differ only in bit 12, the old infinity control, which is enough to tell a reset
  // unit from a restored control word.
  const uint16_t ExpectedControlWord = Reset ? 0x037F : 0x137F;
  // Leaves just the room the code claims to need. With In 4, Out 2 and Usage 2, Free is 2 and two
  // sentinels fill the rest, so one push beyond the claim overflows the stack and is noticed.
  const int32_t Free = std::max(Usage, Shape.Out - Shape.In);
  const int32_t Sentinels = 8 - Shape.In - Free;
  if (Sentinels < 0) throw std::logic_error("the routine needs more than the whole stack");

  TTestFractalVars OwnVars;
  TCommonFractalVars* const Vars = Record != nullptr ? Record : OwnVars.Get();
  TExtendedFractalVars Before;
  std::memcpy(static_cast<void*>(&Before), Vars, sizeof Before);

  TRoutineHarnessFrame Frame;
  std::memset(static_cast<void*>(&Frame), 0, sizeof Frame);
  for (int32_t R = 0; R < 16; ++R) Frame.GprIn[R] = GprSentinel(R);
  Frame.GprIn[rrR14] = reinterpret_cast<uintptr_t>(Vars);
  // Runs after the sentinels are set, which would otherwise overwrite the arguments.
  SetRegisters(Frame);
  // The largest value is 0x80 + 15 * 7 + 15 = 248, so no byte wraps and each register gets its own
  // pattern.
  for (int32_t X = 0; X < 16; ++X)
    for (int32_t B = 0; B < 16; ++B) Frame.XmmIn[X][B] = static_cast<uint8_t>(0x80 + X * 7 + B);
  for (size_t I = 0; I < Operands.size(); ++I) Frame.Operands[I] = Operands[I];
  Frame.Sentinel = StackSentinel;
  Frame.Code = Code;
  Frame.OperandCount = Shape.In;
  Frame.SentinelCount = Sentinels;

  RoutineHarnessRun(&Frame);

  TRoutineRun Run;
  Run.ControlWord = ReadAt<uint16_t>(Frame.Env, 0);
  Run.StatusWord = ReadAt<uint16_t>(Frame.Env, 4);
  const uint16_t TagWord = ReadAt<uint16_t>(Frame.Env, 8);
  Run.Eax = static_cast<uint32_t>(Frame.GprOut[rrRAX]);
  Run.CF = (Frame.FlagsOut & 0x01) != 0;
  Run.PF = (Frame.FlagsOut & 0x04) != 0;
  Run.ZF = (Frame.FlagsOut & 0x40) != 0;

  // Stack depth from the tag word: the valid registers from TOP on.
  const int32_t Top = (Run.StatusWord >> 11) & 7;
  // The tag word has two bits per physical register, 3 meaning empty, and ST(i) is physical
  // register (Top + i) & 7. Four values on the stack give Top = 4: registers 4 to 7 are counted
  // and the empty register 0 ends the loop.
  int32_t Depth = 0;
  while (Depth < 8 && ((TagWord >> (2 * ((Top + Depth) & 7))) & 3) != 3) ++Depth;
  for (int32_t I = Depth; I < 8; ++I)
    if (((TagWord >> (2 * ((Top + I) & 7))) & 3) != 3) AddFault(Run.Faults, "x87 registers in use below an empty one");

  const int32_t ExpectedDepth = Reset ? 0 : Sentinels + Shape.Out;
  if (Depth != ExpectedDepth)
    AddFault(Run.Faults, std::string("x87 stack depth ").append(std::to_string(Depth)).append(", expected ").append(
                             std::to_string(ExpectedDepth)));
  // Results can be shorter than Shape.Out: with two sentinels, Out 2 and a depth of 3, only one
  // value is stored. Check Faults or the size before indexing.
  const int32_t ResultCount = std::max(0, std::min(Depth, 8) - Sentinels);
  for (int32_t I = 0; I < std::min(ResultCount, Shape.Out); ++I)
    Run.Results.push_back(ReadAt<long double>(Frame.FxSave, 32 + 16 * I));
  if (!Reset)
    for (int32_t I = Shape.Out; I < std::min(Depth, Shape.Out + Sentinels); ++I) {
      const long double Value = ReadAt<long double>(Frame.FxSave, 32 + 16 * I);
      // Only ten of the sixteen bytes of a long double hold its value; the rest is padding.
      if (std::memcmp(&Value, &StackSentinel, 10) != 0) AddFault(Run.Faults, "sentinel below the result changed");
    }
  // Bit 6, the stack fault, is sticky, so a fault in the middle of the body still shows here. Bit
  // 9 (C1) tells overflow from underflow, but a later x87 instruction may have changed it.
  if (Run.StatusWord & 0x40)
    AddFault(Run.Faults, (Run.StatusWord & 0x200) ? "x87 stack overflow" : "x87 stack underflow");

  if (Run.ControlWord != ExpectedControlWord) AddFault(Run.Faults, "control word not restored");

  static const char* const Names[16] = {"RAX", "RCX", "RDX", "RBX", "RSP", "RBP", "RSI", "RDI",
                                        "R8",  "R9",  "R10", "R11", "R12", "R13", "R14", "R15"};
  // All 64 bits are compared, so even a 32-bit write that only clears the upper half counts as a
  // change. RSP is left out because the stub does not store it.
  for (int32_t R = 0; R < 16; ++R)
    if (R != rrRSP && !(Shape.Changed & (1u << R)) && Frame.GprOut[R] != Frame.GprIn[R])
      AddFault(Run.Faults, std::string(Names[R]) + " changed");
  for (int32_t X = 0; X < 16 && !Shape.VolatileSSE; ++X)
    if (std::memcmp(Frame.FxSave + 160 + 16 * X, Frame.XmmIn[X], 16) != 0)
      AddFault(Run.Faults, std::string("XMM").append(std::to_string(X)).append(" changed"));

  TExtendedFractalVars After;
  std::memcpy(static_cast<void*>(&After), Vars, sizeof After);
  // Giving both copies the same Scratch takes that area out of the comparison.
  std::memcpy(After.Common.Scratch, Before.Common.Scratch, sizeof After.Common.Scratch);
  if (std::memcmp(&After, &Before, sizeof After) != 0) AddFault(Run.Faults, "record changed outside Scratch");
  return Run;
}

}  // namespace

std::vector<long double> ComplexOperands(TExtendedComplex X) { return {X.Re, X.Im}; }

std::vector<long double> ComplexOperands(TExtendedComplex X, TExtendedComplex Y) { return {X.Re, X.Im, Y.Re, Y.Im}; }

double UlpDistance(long double A, long double B) {
  if (std::isnan(A) || std::isnan(B)) return std::isnan(A) && std::isnan(B) ? 0 : HUGE_VAL;
  // Comes before the sign test so that +0 and -0, and equal infinities, are at distance 0.
  if (A == B) return 0;
  if (std::isinf(A) || std::isinf(B) || std::signbit(A) != std::signbit(B)) return HUGE_VAL;
  const long double Larger = std::max(std::fabs(A), std::fabs(B));
  // The unit is that of the larger value, so the result can be a fraction: 1 and 1 + 2^-63 are 1
  // apart, 1 and 1 - 2^-64 are 0.5 apart. The lower limit gives denormals their fixed spacing, so
  // 0 and the smallest denormal are 1 apart.
  const int Exponent = std::max(std::ilogb(Larger), std::numeric_limits<long double>::min_exponent - 1);
  return static_cast<double>(std::fabs(A - B) / std::scalbn(1.0L, Exponent - 63));
}
