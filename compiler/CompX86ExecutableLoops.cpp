// The iteration-loop and perturbation templates of the x86-64 image: fixed
// machine code built once at start-up from the field offsets of the
// fractal-variables records, copied behind the loop bodies with only a 32-bit
// jump displacement written after a copy. Every field access takes a 32-bit
// displacement (even below 128), so that the sizes are fixed; each template's
// size is checked when it is built.

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompX86Executable.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

#define KX_COMMON(Name) static_cast<int32_t>(offsetof(TCommonFractalVars, Name))
#define KX_DOUBLE(Name) static_cast<int32_t>(offsetof(TDoubleFractalVars, Fields.Name))
#define KX_EXTENDED(Name) static_cast<int32_t>(offsetof(TExtendedFractalVars, Fields.Name))

// The fields of the perturbation code lie at the same places in the
// arbitrary-precision record as in the hardware-precision records.
static_assert(offsetof(THugeFractalVars, Fields) == offsetof(TDoubleFractalVars, Fields) &&
              offsetof(THugeFractalVars, Fields) == offsetof(TExtendedFractalVars, Fields));

constexpr int32_t R14 = xrR14;

// Writes one template. Jumps go to labels and are short or near as the
// template says; the labels are resolved when the template is done.
class TTemplateBuilder {
public:
  TTemplateBuilder() : FAssembler(&FCode) {}

  // An instruction with a memory operand [Base + Displacement] (always a
  // 32-bit displacement). Reg: the register or the opcode extension.
  void Mem(std::initializer_list<uint8_t> OpCode, TX86Register Reg, TX86Register Base, int32_t Displacement,
           bool Wide = false, int32_t Imm8 = -1) {
    TX86Instruction I;
    I.OpCodeLength = static_cast<int32_t>(OpCode.size());
    std::copy(OpCode.begin(), OpCode.end(), I.OpCode);
    I.Reg1 = Reg;
    I.Mem = MakeMemRef(Base, Displacement);
    I.Flags.Include(xfSrcIsMem);
    I.Flags.Include(xfDisp32);
    if (Wide) I.Flags.Include(xfNativeSize);
    if (Imm8 >= 0) {
      I.Flags.Include(xfUseImmediate8);
      I.Imm8 = static_cast<int8_t>(Imm8);
    }
    FAssembler.Emit(I);
  }
  // An instruction between two registers: Reg in the reg field, RM in r/m.
  void RegReg(std::initializer_list<uint8_t> OpCode, TX86Register Reg, TX86Register RM, bool Wide = false,
              int32_t Imm8 = -1) {
    TX86Instruction I;
    I.OpCodeLength = static_cast<int32_t>(OpCode.size());
    std::copy(OpCode.begin(), OpCode.end(), I.OpCode);
    I.Reg1 = Reg;
    I.Reg2 = RM;
    if (Wide) I.Flags.Include(xfNativeSize);
    if (Imm8 >= 0) {
      I.Flags.Include(xfUseImmediate8);
      I.Imm8 = static_cast<int8_t>(Imm8);
    }
    FAssembler.Emit(I);
  }
  void Bytes(std::initializer_list<uint8_t> B) { FAssembler.AppendBytes(B.begin(), static_cast<int32_t>(B.size())); }

  int32_t NewLabel() {
    FLabels.push_back(-1);
    return static_cast<int32_t>(FLabels.size()) - 1;
  }
  void Place(int32_t Label) { FLabels[Label] = Position(); }
  // Condition nibble Cc (0x70 + Cc short, 0x0F 0x80 + Cc near).
  void Jcc(uint8_t Cc, int32_t Label, bool Near) {
    if (Near)
      Bytes({0x0F, static_cast<uint8_t>(0x80 + Cc), 0, 0, 0, 0});
    else
      Bytes({static_cast<uint8_t>(0x70 + Cc), 0});
    FFixUps.push_back({Position(), Label, Near});
  }
  void Jmp(int32_t Label, bool Near) {
    if (Near)
      Bytes({0xE9, 0, 0, 0, 0});
    else
      Bytes({0xEB, 0});
    FFixUps.push_back({Position(), Label, Near});
  }

  int32_t Position() const { return FCode.GetSize(); }

  // The finished bytes; Size is what the template must measure.
  std::vector<uint8_t> Finish(int32_t Size) {
    uint8_t* const Code = FCode.GetBlock();
    for (const TFixUp& F : FFixUps) {
      const int32_t Target = FLabels[F.Label];
      assert(Target >= 0 && "every label of a template is placed");
      const int32_t Displacement = Target - F.End;
      if (F.Near) {
        std::memcpy(Code + F.End - 4, &Displacement, 4);
      } else {
        if (Displacement < -128 || Displacement > 127) throw EInternalCompilerError("Template jump out of reach");
        Code[F.End - 1] = static_cast<uint8_t>(static_cast<int8_t>(Displacement));
      }
    }
    if (Position() != Size)
      throw EInternalCompilerError("Template of " + std::to_string(Position()) + " bytes instead of " +
                                   std::to_string(Size));
    return std::vector<uint8_t>(Code, Code + Position());
  }

private:
  struct TFixUp {
    int32_t End;
    int32_t Label;
    bool Near;
  };
  TCodeAssembler FCode;
  TX86Assembler FAssembler;
  std::vector<int32_t> FLabels;
  std::vector<TFixUp> FFixUps;
};

// Condition nibbles: the whole set, also those no template uses yet.
[[maybe_unused]] constexpr uint8_t CcB = 0x2, CcAE = 0x3, CcE = 0x4, CcNE = 0x5, CcBE = 0x6, CcA = 0x7;

// mov rdi, r14
void MovRdiR14(TTemplateBuilder& T) { T.Bytes({0x4C, 0x89, 0xF7}); }

std::vector<uint8_t> BuildLoopEntry() {
  TTemplateBuilder T;
  MovRdiR14(T);
  T.Mem({0xFF}, 2, R14, KX_COMMON(InsideInitEntry));  // call [InsideInitEntry]
  MovRdiR14(T);
  T.Mem({0xFF}, 2, R14, KX_COMMON(OutsideInitEntry));
  T.Mem({0x8B}, xrRbp, R14, KX_COMMON(MaxIterations));  // mov ebp, [MaxIterations]
  return T.Finish(X86LoopEntrySize);
}

std::vector<uint8_t> BuildLoopExit() {
  TTemplateBuilder T;
  const int32_t Outside = T.NewLabel(), Done = T.NewLabel();
  T.Mem({0x8B}, xrRax, R14, KX_COMMON(MaxIterations));
  T.Bytes({0x29, 0xE8});  // sub eax, ebp
  T.Mem({0x89}, xrRax, R14, KX_COMMON(IterationCount));
  MovRdiR14(T);
  T.Bytes({0x85, 0xED});  // test ebp, ebp
  T.Jcc(CcNE, Outside, false);
  T.Mem({0xFF}, 2, R14, KX_COMMON(InsideFinalEntry));
  T.Jmp(Done, false);
  T.Place(Outside);
  T.Mem({0xFF}, 2, R14, KX_COMMON(OutsideFinalEntry));
  T.Place(Done);
  return T.Finish(X86LoopExitSize);
}

// Mask := 2 * mask + 1 and the countdown restarted from the interval.
void WidenMask(TTemplateBuilder& T) {
  T.Mem({0x8B}, xrRax, R14, KX_COMMON(PeriodicityInterval));
  T.Mem({0x89}, xrRax, R14, KX_COMMON(PeriodicityCountdown));
  T.Bytes({0xF9});                                       // stc
  T.Mem({0xD1}, 2, R14, KX_COMMON(PeriodicityMask));     // rcl [mask], 1
}

// The end of every loop check: leave when terminated, else count down and
// go back (the displacement follows the template). Check: the label of
// this part; Exit: the end of the check.
void TerminationAndBackEdge(TTemplateBuilder& T, int32_t Check, int32_t Exit) {
  T.Place(Check);
  T.Mem({0x80}, 7, R14, KX_COMMON(Terminated), false, 0);  // cmp byte [Terminated], 0
  T.Jcc(CcNE, Exit, false);
  T.Bytes({0xFF, 0xCD});  // dec ebp
  T.Bytes({0x0F, 0x85});  // jnz, the back-edge displacement follows
}

std::vector<uint8_t> BuildLoopCheckDouble() {
  TTemplateBuilder T;
  const int32_t Check = T.NewLabel(), Save = T.NewLabel(), Exit = T.NewLabel();
  T.Mem({0x3B}, xrRbp, R14, KX_COMMON(PeriodicityLimit));  // cmp ebp, [limit]
  T.Jcc(CcAE, Check, true);
  T.Mem({0x85}, xrRbp, R14, KX_COMMON(PeriodicityMask));  // test ebp, [mask]
  T.Jcc(CcE, Save, true);
  // d := max(single |Re(Z - SavedZ)|, single |Im(Z - SavedZ)|).
  T.Mem({0x66, 0x0F, 0x28}, 0, R14, KX_DOUBLE(Z));           // movapd xmm0, [Z]
  T.Mem({0x66, 0x0F, 0x5C}, 0, R14, KX_DOUBLE(SavedZ));      // subpd xmm0, [SavedZ]
  T.Mem({0x66, 0x0F, 0x54}, 0, R14, KX_COMMON(SignMask));    // andpd xmm0, [SignMask]
  T.RegReg({0x66, 0x0F, 0x5A}, 0, 0);                        // cvtpd2ps xmm0, xmm0
  T.RegReg({0x66, 0x0F, 0x70}, 1, 0, false, 1);              // pshufd xmm1, xmm0, 1
  T.RegReg({0xF3, 0x0F, 0x5F}, 0, 1);                        // maxss xmm0, xmm1
  T.Mem({0x0F, 0x2F}, 0, R14, KX_COMMON(PeriodicityTolerance));  // comiss xmm0, [tolerance]
  T.Jcc(CcA, Check, false);
  T.Bytes({0x31, 0xED});  // xor ebp, ebp: periodic
  T.Jmp(Exit, false);
  T.Place(Save);
  T.Mem({0x66, 0x0F, 0x28}, 0, R14, KX_DOUBLE(Z));       // movapd xmm0, [Z]
  T.Mem({0x66, 0x0F, 0x29}, 0, R14, KX_DOUBLE(SavedZ));  // movapd [SavedZ], xmm0
  T.Mem({0xFF}, 1, R14, KX_COMMON(PeriodicityCountdown));  // dec [countdown]
  T.Jcc(CcNE, Check, false);
  WidenMask(T);
  TerminationAndBackEdge(T, Check, Exit);
  // The exit lies behind the back-edge displacement.
  std::vector<uint8_t> Bytes;
  T.Bytes({0, 0, 0, 0});
  T.Place(Exit);
  Bytes = T.Finish(X86LoopCheckSize[fpDouble]);
  Bytes.resize(Bytes.size() - 4);
  return Bytes;
}

// One part of the extended check: not periodic (to Check) when the single
// |Z.part - SavedZ.part| is above the tolerance held in eax, compared as
// unsigned integers.
void ExtendedDistance(TTemplateBuilder& T, int32_t Part, int32_t Check) {
  T.Mem({0xDB}, 5, R14, KX_EXTENDED(Z) + Part);       // fld tbyte [Z.part]
  T.Mem({0xDB}, 5, R14, KX_EXTENDED(SavedZ) + Part);  // fld tbyte [SavedZ.part]
  T.Bytes({0xDE, 0xE9});                              // fsubp st(1), st
  T.Bytes({0xD9, 0xE1});                              // fabs
  T.Mem({0xD9}, 3, R14, KX_COMMON(Scratch));          // fstp dword [Scratch]
  T.Mem({0x39}, xrRax, R14, KX_COMMON(Scratch));      // cmp [Scratch], eax
  T.Jcc(CcA, Check, false);
}

std::vector<uint8_t> BuildLoopCheckExtended() {
  TTemplateBuilder T;
  const int32_t Check = T.NewLabel(), Save = T.NewLabel(), Exit = T.NewLabel();
  T.Mem({0x3B}, xrRbp, R14, KX_COMMON(PeriodicityLimit));
  T.Jcc(CcAE, Check, true);
  T.Mem({0x85}, xrRbp, R14, KX_COMMON(PeriodicityMask));
  T.Jcc(CcE, Save, false);
  T.Mem({0x8B}, xrRax, R14, KX_COMMON(PeriodicityTolerance));  // mov eax, [tolerance]
  ExtendedDistance(T, 0, Check);
  ExtendedDistance(T, 16, Check);
  T.Bytes({0x31, 0xED});
  T.Jmp(Exit, false);
  T.Place(Save);
  // SavedZ := Z, both 16-byte slots.
  T.Mem({0x8D}, xrRsi, R14, KX_EXTENDED(Z), true);       // lea rsi, [Z]
  T.Mem({0x8D}, xrRdi, R14, KX_EXTENDED(SavedZ), true);  // lea rdi, [SavedZ]
  T.Bytes({0xB9, 4, 0, 0, 0});                           // mov ecx, 4
  T.Bytes({0xF3, 0x48, 0xA5});                           // rep movsq
  T.Mem({0xFF}, 1, R14, KX_COMMON(PeriodicityCountdown));
  T.Jcc(CcNE, Check, false);
  WidenMask(T);
  TerminationAndBackEdge(T, Check, Exit);
  T.Bytes({0, 0, 0, 0});
  T.Place(Exit);
  std::vector<uint8_t> Bytes = T.Finish(X86LoopCheckSize[fpExtended]);
  Bytes.resize(Bytes.size() - 4);
  return Bytes;
}

// Behind mov r9, the periodicity function.
std::vector<uint8_t> BuildLoopCheckHuge() {
  TTemplateBuilder T;
  const int32_t Check = T.NewLabel(), Exit = T.NewLabel();
  T.Bytes({0x49, 0xB9, 0, 0, 0, 0, 0, 0, 0, 0});  // mov r9, imm64 (written per copy)
  T.Mem({0x3B}, xrRbp, R14, KX_COMMON(PeriodicityLimit));
  T.Jcc(CcAE, Check, false);
  T.Mem({0x8B}, xrRdi, R14, KX_COMMON(Processor), true);  // mov rdi, [Processor]
  T.Bytes({0x4C, 0x89, 0xF6});                            // mov rsi, r14
  T.Bytes({0x89, 0xEA});                                  // mov edx, ebp
  T.Bytes({0x41, 0xFF, 0xD1});                            // call r9
  T.Bytes({0x89, 0xC5});                                  // mov ebp, eax
  TerminationAndBackEdge(T, Check, Exit);
  T.Bytes({0, 0, 0, 0});
  T.Place(Exit);
  std::vector<uint8_t> Bytes = T.Finish(X86LoopCheckSize[fpHuge]);
  Bytes.resize(Bytes.size() - 4);
  return Bytes;
}

std::vector<uint8_t> BuildCopyDelta(bool Extended) {
  TTemplateBuilder T;
  if (!Extended) {
    T.Mem({0x66, 0x0F, 0x10}, 0, R14, KX_DOUBLE(MainDelta));    // movupd xmm0, [MainDelta]
    T.Mem({0x66, 0x0F, 0x11}, 0, R14, KX_DOUBLE(ShadowDelta));  // movupd [ShadowDelta], xmm0
  } else {
    for (int32_t Part : {0, 16}) {
      T.Mem({0xDB}, 5, R14, KX_EXTENDED(MainDelta) + Part);
      T.Mem({0xDB}, 7, R14, KX_EXTENDED(ShadowDelta) + Part);  // fstp tbyte
    }
  }
  return T.Finish(X86CopyDeltaSize[Extended]);
}

std::vector<uint8_t> BuildSwapDeltas(bool Extended) {
  TTemplateBuilder T;
  if (!Extended) {
    T.Mem({0x66, 0x0F, 0x10}, 0, R14, KX_DOUBLE(MainDelta));
    T.Mem({0x66, 0x0F, 0x10}, 1, R14, KX_DOUBLE(ShadowDelta));
    T.Mem({0x66, 0x0F, 0x11}, 1, R14, KX_DOUBLE(MainDelta));
    T.Mem({0x66, 0x0F, 0x11}, 0, R14, KX_DOUBLE(ShadowDelta));
  } else {
    for (int32_t Part : {0, 16}) {
      T.Mem({0xDB}, 5, R14, KX_EXTENDED(MainDelta) + Part);
      T.Mem({0xDB}, 5, R14, KX_EXTENDED(ShadowDelta) + Part);
      T.Mem({0xDB}, 7, R14, KX_EXTENDED(MainDelta) + Part);
      T.Mem({0xDB}, 7, R14, KX_EXTENDED(ShadowDelta) + Part);
    }
  }
  return T.Finish(X86SwapDeltasSize[Extended]);
}

// rax := OrbitCursor + Step, stored back.
void AdvanceOrbit(TTemplateBuilder& T, int32_t Step) {
  T.Mem({0x8B}, xrRax, R14, KX_COMMON(OrbitCursor), true);
  T.RegReg({0x83}, 0, xrRax, true, Step);  // add rax, Step
  T.Mem({0x89}, xrRax, R14, KX_COMMON(OrbitCursor), true);
}

// The invalid ending shared by both precisions: PerturbationValid := 0 and
// a jump whose displacement follows the template.
void Invalidate(TTemplateBuilder& T) {
  T.Mem({0xC6}, 0, R14, KX_COMMON(PerturbationValid), false, 0);  // mov byte [valid], 0
  T.Bytes({0xE9});
}

std::vector<uint8_t> BuildPerturbationStepDouble() {
  TTemplateBuilder T;
  const int32_t Valid = T.NewLabel();
  AdvanceOrbit(T, 16);
  T.Mem({0x0F, 0x28}, 0, R14, KX_DOUBLE(MainDelta));    // movaps xmm0, A
  T.Mem({0x0F, 0x28}, 1, R14, KX_DOUBLE(ShadowDelta));  // movaps xmm1, B
  T.Mem({0x0F, 0x10}, 2, xrRax, 0);                     // movups xmm2, [orbit point]
  T.RegReg({0x66, 0x0F, 0x58}, 2, 1);                   // addpd xmm2, xmm1
  T.Mem({0x0F, 0x29}, 2, R14, KX_DOUBLE(Z));            // Z := point + B
  T.Mem({0x0F, 0x29}, 1, R14, KX_DOUBLE(MainDelta));    // MainDelta := B
  T.RegReg({0x0F, 0x28}, 3, 0);                         // movaps xmm3, xmm0
  T.RegReg({0x66, 0x0F, 0x58}, 3, 3);                   // 2A
  T.RegReg({0x0F, 0x28}, 4, 0);
  T.RegReg({0x66, 0x0F, 0x58}, 4, 3);                   // A + 2A
  T.RegReg({0x66, 0x0F, 0x5C}, 4, 3);                   // A' = (A + 2A) - 2A
  T.Mem({0x0F, 0x29}, 4, R14, KX_DOUBLE(ShadowDelta));  // ShadowDelta := A'
  T.RegReg({0x66, 0x0F, 0x5C}, 4, 1);                   // A' - B
  T.RegReg({0x66, 0x0F, 0x5E}, 4, 1);                   // / B
  T.Mem({0x66, 0x0F, 0x54}, 4, R14, KX_COMMON(SignMask));
  T.RegReg({0x0F, 0x28}, 5, 4);                         // movaps xmm5, xmm4
  T.RegReg({0x66, 0x0F, 0x15}, 5, 5);                   // unpckhpd: the imaginary ratio
  T.RegReg({0xF2, 0x0F, 0x5F}, 5, 4);                   // maxsd xmm5, xmm4 (NaN: the real one)
  T.Mem({0x66, 0x0F, 0x2F}, 5, R14, KX_COMMON(PerturbationTolerance));  // comisd
  T.Jcc(CcBE, Valid, false);
  Invalidate(T);
  T.Bytes({0, 0, 0, 0});
  T.Place(Valid);
  std::vector<uint8_t> Bytes = T.Finish(X86PerturbationStepSize[0]);
  Bytes.resize(Bytes.size() - 4);
  return Bytes;
}

// One part of the extended step with the tolerance T at the bottom of the
// x87 stack: pushes |(A' - B) / B| of that part.
void ExtendedStepPart(TTemplateBuilder& T, int32_t Part) {
  T.Mem({0xDB}, 5, R14, KX_EXTENDED(ShadowDelta) + Part);  // B
  T.Mem({0xDB}, 5, xrRax, Part);                           // P B
  T.Bytes({0xD8, 0xC1});                                   // fadd st, st(1)
  T.Mem({0xDB}, 7, R14, KX_EXTENDED(Z) + Part);            // Z := P + B; B
  T.Mem({0xDB}, 5, R14, KX_EXTENDED(MainDelta) + Part);    // A B
  T.Bytes({0xD9, 0xC1});                                   // fld st(1)
  T.Mem({0xDB}, 7, R14, KX_EXTENDED(MainDelta) + Part);    // MainDelta := B
  T.Bytes({0xD9, 0xC0});                                   // A A B
  T.Bytes({0xD8, 0xC0});                                   // 2A A B
  T.Bytes({0xDC, 0xC1});                                   // 2A 3A B
  T.Bytes({0xDE, 0xE9});                                   // A' B
  T.Bytes({0xD9, 0xC0});
  T.Mem({0xDB}, 7, R14, KX_EXTENDED(ShadowDelta) + Part);  // ShadowDelta := A'
  T.Bytes({0xD8, 0xE1});                                   // A' - B
  T.Bytes({0xDE, 0xF1});                                   // fdivrp: (A' - B) / B
  T.Bytes({0xD9, 0xE1});                                   // fabs
}

std::vector<uint8_t> BuildPerturbationStepExtended() {
  TTemplateBuilder T;
  const int32_t PopTwo = T.NewLabel(), PopOne = T.NewLabel(), Valid = T.NewLabel();
  T.Mem({0x83}, 0, R14, KX_COMMON(OrbitCursor), true, 32);  // add qword [OrbitCursor], 32
  T.Mem({0x8B}, xrRax, R14, KX_COMMON(OrbitCursor), true);
  T.Mem({0xDD}, 0, R14, KX_COMMON(PerturbationTolerance));  // fld qword [tolerance]: T
  ExtendedStepPart(T, 0);                                   // r0 T
  ExtendedStepPart(T, 16);                                  // r1 r0 T
  // Valid only when both ratios are below T (unordered passes).
  T.Bytes({0xDF, 0xF2});  // fcomip st, st(2): r0 T
  T.Jcc(CcAE, PopTwo, true);
  T.Bytes({0xDF, 0xF1});  // fcomip st, st(1): T
  T.Jcc(CcAE, PopOne, false);
  T.Bytes({0xDD, 0xD8});  // fstp st(0)
  T.Jmp(Valid, false);
  T.Place(PopTwo);
  T.Bytes({0xDD, 0xD8});
  T.Place(PopOne);
  T.Bytes({0xDD, 0xD8});
  Invalidate(T);
  T.Bytes({0, 0, 0, 0});
  T.Place(Valid);
  std::vector<uint8_t> Bytes = T.Finish(X86PerturbationStepSize[1]);
  Bytes.resize(Bytes.size() - 4);
  return Bytes;
}

struct TLoopTemplates {
  std::vector<uint8_t> LoopEntry = BuildLoopEntry();
  std::vector<uint8_t> LoopExit = BuildLoopExit();
  std::vector<uint8_t> LoopCheck[3] = {BuildLoopCheckDouble(), BuildLoopCheckExtended(), BuildLoopCheckHuge()};
  std::vector<uint8_t> CopyDelta[2] = {BuildCopyDelta(false), BuildCopyDelta(true)};
  std::vector<uint8_t> SwapDeltas[2] = {BuildSwapDeltas(false), BuildSwapDeltas(true)};
  std::vector<uint8_t> PerturbationStep[2] = {BuildPerturbationStepDouble(), BuildPerturbationStepExtended()};
};

const TLoopTemplates& Templates() {
  static const TLoopTemplates Instance;
  return Instance;
}

// Built at start-up, so that a template of the wrong size shows at once.
const bool TemplatesBuilt = (Templates(), true);

void NoColoring(void*) {}

std::atomic<bool> LoopRegistersEnabled{true};

// The loop registers lie above every SSE register a template changes.
constexpr TX86Register HighestTemplateSSE = 5;
static_assert(X86FirstLoopRegister > HighestTemplateSSE);
static_assert(X86FirstLoopRegister + X86LoopRegisterCount <= 16);

}  // namespace

const TX86LoopRegister X86LoopRegisters[X86LoopRegisterCount] = {
    {KX_DOUBLE(Z), X86FirstLoopRegister},
    {KX_DOUBLE(Z) + 8, X86FirstLoopRegister + 1},
    {KX_DOUBLE(Pixel), X86FirstLoopRegister + 2},
    {KX_DOUBLE(Pixel) + 8, X86FirstLoopRegister + 3},
    {KX_DOUBLE(MainDelta), X86FirstLoopRegister + 4},
    {KX_DOUBLE(MainDelta) + 8, X86FirstLoopRegister + 5},
};

void SetX86LoopRegisters(bool Enabled) { LoopRegistersEnabled.store(Enabled, std::memory_order_relaxed); }
bool GetX86LoopRegisters() { return LoopRegistersEnabled.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// What the templates call

int32_t X86HugePeriodicity(THugeProcessor* Processor, THugeFractalVars* FractalVars, int32_t Counter) {
  int32_t Result = Counter;
  CallFromGeneratedCode([&] {
    TCommonFractalVars& Common = FractalVars->Common;
    if ((static_cast<uint32_t>(Counter) & Common.PeriodicityMask) == 0) {
      FractalVars->HugeSavedZ[0]->Assign(*FractalVars->HugeZ[0]);
      FractalVars->HugeSavedZ[1]->Assign(*FractalVars->HugeZ[1]);
      if (--Common.PeriodicityCountdown <= 0) {
        Common.PeriodicityCountdown = Common.PeriodicityInterval;
        Common.PeriodicityMask = 2 * Common.PeriodicityMask + 1;
      }
      return;
    }
    for (int32_t Part = 0; Part < 2; ++Part) {
      THugeProcessor::Load(Processor, FractalVars->HugeZ[Part]);
      THugeProcessor::SubValue(Processor, 0, FractalVars->HugeSavedZ[Part]);
      THugeProcessor::Abs(Processor);
      const long double Distance = THugeProcessor::StoreExtended(Processor);
      THugeProcessor::Pop(Processor);
      // An unordered comparison counts as within the tolerance.
      if (Common.HugePeriodicityTolerance < Distance) return;
    }
    Result = 1;
  });
  return Result;
}

void X86StoreOrbitPointDouble(THugeFractalVars* FractalVars) {
  auto* const Point = static_cast<double*>(FractalVars->Common.OrbitCursor);
  Point[0] = static_cast<double>(FractalVars->HugeZ[0]->GetExtended());
  Point[1] = static_cast<double>(FractalVars->HugeZ[1]->GetExtended());
  FractalVars->Common.OrbitCursor = Point + 2;
}

void X86StoreOrbitPointExtended(THugeFractalVars* FractalVars) {
  auto* const Point = static_cast<TExtendedComplex*>(FractalVars->Common.OrbitCursor);
  Point->Re = FractalVars->HugeZ[0]->GetExtended();
  Point->Im = FractalVars->HugeZ[1]->GetExtended();
  FractalVars->Common.OrbitCursor = Point + 1;
}

void X86LoadHugeZDouble(THugeFractalVars* FractalVars) {
  FractalVars->Fields.Double.Z.Re = static_cast<double>(FractalVars->HugeZ[0]->GetExtended());
  FractalVars->Fields.Double.Z.Im = static_cast<double>(FractalVars->HugeZ[1]->GetExtended());
}

void X86LoadHugeZExtended(THugeFractalVars* FractalVars) {
  FractalVars->Fields.Extended.Z.Re = FractalVars->HugeZ[0]->GetExtended();
  FractalVars->Fields.Extended.Z.Im = FractalVars->HugeZ[1]->GetExtended();
}

void* GetEmptyColoringEntry() { return reinterpret_cast<void*>(&NoColoring); }

// ---------------------------------------------------------------------------
// The image's template operations

namespace {

void CopyTemplate(TX86Assembler& A, const std::vector<uint8_t>& Bytes) {
  A.AppendBytes(Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

void Write32(TX86Assembler& A, int32_t Value) { A.AppendBytes(&Value, 4); }

}  // namespace

int32_t TX86ExecutableCodeAssembler::GetLoopCheckSize() const {
  return X86LoopCheckSize[GetFloatConfiguration()->GetPrecision()];
}

int32_t TX86ExecutableCodeAssembler::GetPerturbationStepSize() const {
  const int32_t P = GetFloatConfiguration()->GetPrecision() == fpDouble ? 0 : 1;
  return X86PerturbationStepSize[P] + X86SwapDeltasSize[P];
}

void TX86ExecutableCodeAssembler::EmitLoopEntry() {
  CopyTemplate(*FAssembler, Templates().LoopEntry);
  FDeferredLoads.clear();
  FLoopRegisters = lrUnknown;
  FLoopRegisterPosition = -1;
  FLoopBodyStart = -1;
  if (GetFloatConfiguration()->GetPrecision() != fpDouble || !GetX86LoopRegisters()) return;
  // Behind the colorings' init entries, which may change every SSE register:
  // from here the loop body's blocks may find the fields in the registers.
  for (const TX86LoopRegister& L : X86LoopRegisters)
    FAssembler->Mov(xsDouble, L.Register, MakeMemRef(xrR14, L.Offset));
  FLoopRegisters = lrAsAtLoopEnd;
  FLoopRegisterPosition = GetSize();
  FLoopBodyStart = GetSize();
}

void TX86ExecutableCodeAssembler::CodeAppended(TRoutineAssembler* Block, int32_t Base) {
  if (Block->GetLength() == 0) return;
  const int32_t Load = Block->GetLoopRegisterLoadSize();
  if (Load <= 0) {
    // Code that may change the registers or the fields.
    FLoopRegisters = lrUnknown;
    FLoopRegisterPosition = -1;
    return;
  }
  if (Base == FLoopRegisterPosition) {
    if (FLoopRegisters == lrValid)
      SkipLoopRegisterLoad(Base, Load);
    else if (FLoopRegisters == lrAsAtLoopEnd)
      FDeferredLoads.push_back({Base, Load});
  }
  // The block leaves the registers equal to the fields, whether it loaded
  // them or found them so.
  FLoopRegisters = lrValid;
  FLoopRegisterPosition = GetSize();
}

void TX86ExecutableCodeAssembler::SkipLoopRegisterLoad(int32_t Position, int32_t Size) {
  assert(Size >= 2 && Position + Size <= GetSize() && "the loads lie in the code");
  uint8_t* const Code = GetBlock() + Position;
  if (Size - 2 <= 127) {
    Code[0] = 0xEB;  // jmp short over the loads
    Code[1] = static_cast<uint8_t>(Size - 2);
  } else {
    assert(Size >= 5 && "a near jump fits");
    const int32_t Displacement = Size - 5;
    Code[0] = 0xE9;
    std::memcpy(Code + 1, &Displacement, 4);
  }
}

void TX86ExecutableCodeAssembler::Reset() {
  TExecutableCodeAssembler::Reset();
  FLoopRegisters = lrUnknown;
  FLoopRegisterPosition = -1;
  FLoopBodyStart = -1;
  FDeferredLoads.clear();
}

void TX86ExecutableCodeAssembler::EmitLoopExit() { CopyTemplate(*FAssembler, Templates().LoopExit); }

void TX86ExecutableCodeAssembler::EmitLoopCheck(int32_t BodySize) {
  const TFloatPrecision Precision = GetFloatConfiguration()->GetPrecision();
  const int32_t Start = GetSize();
  // The check keeps the loop registers and their fields (it reads Z and
  // writes only SavedZ and the periodicity fields): when the body ends with
  // them equal and the back edge goes where the loop entry left them equal,
  // the blocks at the head of the body need not load them.
  // A block right at the start of the body keeps its loads for the first
  // iteration: the back edge goes past them.
  int32_t Past = 0;
  if (FLoopRegisters != lrUnknown && Start == FLoopRegisterPosition && FLoopBodyStart == Start - BodySize)
    for (const TDeferredLoad& D : FDeferredLoads) {
      if (D.Position == FLoopBodyStart)
        Past = D.Size;
      else
        SkipLoopRegisterLoad(D.Position, D.Size);
    }
  FDeferredLoads.clear();
  FLoopRegisters = lrUnknown;
  FLoopRegisterPosition = -1;
  CopyTemplate(*FAssembler, Templates().LoopCheck[Precision]);
  if (Precision == fpHuge) {
    // mov r9, the periodicity function.
    const uint64_t Function = reinterpret_cast<uintptr_t>(&X86HugePeriodicity);
    uint8_t* const Code = GetBlock();
    std::memcpy(Code + Start + 2, &Function, 8);
  }
  Write32(*FAssembler, -(X86LoopCheckSize[Precision] + BodySize) + Past);
}

void TX86ExecutableCodeAssembler::EmitCopyDelta() {
  CopyTemplate(*FAssembler, Templates().CopyDelta[GetFloatConfiguration()->GetPrecision() == fpDouble ? 0 : 1]);
}

void TX86ExecutableCodeAssembler::EmitSwapDeltas() {
  CopyTemplate(*FAssembler, Templates().SwapDeltas[GetFloatConfiguration()->GetPrecision() == fpDouble ? 0 : 1]);
}

void TX86ExecutableCodeAssembler::EmitPerturbationStep(int32_t Skip) {
  const int32_t P = GetFloatConfiguration()->GetPrecision() == fpDouble ? 0 : 1;
  CopyTemplate(*FAssembler, Templates().PerturbationStep[P]);
  // Over the code behind the step and the loop check, to the loop exit.
  Write32(*FAssembler, X86LoopCheckSize[P] + Skip);
}

void TX86ExecutableCodeAssembler::EmitStoreOrbitPoint(bool Extended) {
  FAssembler->Mov(xsNative, xrRdi, xrR14);
  FAssembler->CallAddress(Extended ? reinterpret_cast<const void*>(&X86StoreOrbitPointExtended)
                                   : reinterpret_cast<const void*>(&X86StoreOrbitPointDouble));
}

void TX86ExecutableCodeAssembler::EmitLoadHugeZ(bool Extended) {
  FAssembler->Mov(xsNative, xrRdi, xrR14);
  FAssembler->CallAddress(Extended ? reinterpret_cast<const void*>(&X86LoadHugeZExtended)
                                   : reinterpret_cast<const void*>(&X86LoadHugeZDouble));
}
