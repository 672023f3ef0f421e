#pragma once
// The x86-64 instruction encoder of generated formula code: one instruction
// description at a time becomes machine code appended to a code assembler.
// It knows exactly the instructions the code generator, the register
// allocators and the executable image emit, and chooses no encodings of its
// own beyond the short forms its operations name. r11 is its scratch: any
// memory operand whose displacement does not fit 32 signed bits goes through
// it, so r11 never holds a value across an instruction.

#include <cstdint>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompRoutines.h"
#include "platform/rtl/Types.h"

class TFloatConfiguration;
class TX86RegisterAllocator;

// 0 to 15; the same numbers name xmm0 to xmm15 in SSE instructions. x87
// stack registers are plain slot numbers 0 to 7.
using TX86Register = int32_t;
enum : TX86Register {
  xrNone = -1,
  xrRax,
  xrRcx,
  xrRdx,
  xrRbx,
  xrRsp,
  xrRbp,
  xrRsi,
  xrRdi,
  xrR8,
  xrR9,
  xrR10,
  xrR11,
  xrR12,
  xrR13,
  xrR14,
  xrR15
};

struct TX86MemRef {
  int32_t Base = xrNone;
  int32_t Index = xrNone;
  // 1, 2, 4 or 8.
  int32_t Scale = 1;
  int64_t Displacement = 0;

  friend bool operator==(const TX86MemRef&, const TX86MemRef&) = default;
};

inline TX86MemRef MakeMemRef(int32_t Base, int64_t Displacement, int32_t Index = xrNone, int32_t Scale = 1) {
  return TX86MemRef{Base, Index, Scale, Displacement};
}

// xsDouble: SSE scalar double moves (movsd).
enum TX86Size : uint8_t { xs8Bit, xs32Bit, xsNative, xsDouble };

enum TX86InstructionFlag : uint8_t {
  // No ModRM byte.
  xfNoModRM,
  // The r/m operand is the memory operand (else the second register).
  xfSrcIsMem,
  xfUseImmediate8,
  // 32 bits; 64 for mov register-immediate (0xB8+r) with xfNativeSize.
  xfUseImmediate32,
  // The first register is added to the last opcode byte.
  xfAddDestReg,
  // REX.W.
  xfNativeSize,
  // Byte operand size: registers 4 to 7 mean spl, bpl, sil, dil.
  xf8Bit,
  // The ModRM reg field holds an opcode extension.
  xfOpCodeBitsInDestReg,
  // A memory operand with a base always takes a 32-bit displacement, so that
  // code which patches or measures it finds the field in a fixed place.
  xfDisp32
};
constexpr int32_t X86InstructionFlagCount = xfDisp32 + 1;
using TX86InstructionFlags = TSet<TX86InstructionFlag, X86InstructionFlagCount>;

struct TX86Instruction {
  uint8_t OpCode[3] = {0, 0, 0};
  int32_t OpCodeLength = 1;
  // The ModRM reg field, or the opcode extension, or the register added to
  // the opcode.
  TX86Register Reg1 = 0;
  // The ModRM r/m register when the operand is not memory.
  TX86Register Reg2 = 0;
  TX86MemRef Mem;
  int8_t Imm8 = 0;
  int64_t Imm32 = 0;
  TX86InstructionFlags Flags;
};

enum TX86ConditionCode : uint8_t {
  ccEqual,
  ccNotEqual,
  ccAbove,
  ccAboveEqual,
  ccBelow,
  ccBelowEqual,
  ccGreater,
  ccGreaterEqual,
  ccLess,
  ccLessEqual,
  ccSigned,
  ccUnsigned
};
constexpr int32_t X86ConditionCodeCount = ccUnsigned + 1;

// The x86 condition nibble: 0x70 + n short jumps, 0x0F 0x80 + n near jumps,
// 0x0F 0x90 + n setcc, 0x0F 0x40 + n cmovcc.
uint8_t ConditionNibble(TX86ConditionCode Condition);
TX86ConditionCode NegateCondition(TX86ConditionCode Condition);
// The condition that holds after the compared operands change places.
TX86ConditionCode ExchangeCondition(TX86ConditionCode Condition);

// A prefix is written only on processors with SSE2.
enum TX86BranchHint : uint8_t { bhUnknown, bhNotTaken, bhTaken };

// A register or a memory operand (the r/m of an instruction).
struct TX86Operand {
  TX86Operand(TX86Register Register) : Reg(Register) {}
  TX86Operand(const TX86MemRef& Memory) : IsMem(true), Mem(Memory) {}

  bool IsMem = false;
  TX86Register Reg = xrNone;
  TX86MemRef Mem;
};

class TX86Assembler : public TObject {
public:
  // Not owned. External references (calls of routines and addresses) need a
  // TRoutineAssembler.
  explicit TX86Assembler(TCodeAssembler* Code);

  TCodeAssembler* GetCode() const { return FCode; }
  // The write position of the code.
  int32_t GetPosition() const { return FCode->GetSize(); }

  void Emit(const TX86Instruction& Instruction);
  void AppendBytes(const void* Bytes, int32_t Length);
  // Overwrites the 32-bit field at Position (a displacement to patch).
  void Patch32(int32_t Position, int32_t Value);

  // Immediates of the integer operations are 32-bit values; the short form
  // is taken when the value fits a signed byte (bytes: always 8 bits).
  void AddImm(TX86Size Size, const TX86Operand& Dest, int32_t Imm);
  void Add(TX86Size Size, TX86Register Dest, const TX86Operand& Source);
  void AndImm(TX86Size Size, TX86Register Dest, int32_t Imm);
  void OrImm(TX86Size Size, TX86Register Dest, int32_t Imm);
  void SubImm(TX86Size Size, const TX86Operand& Dest, int32_t Imm);
  void Sub(TX86Size Size, TX86Register Dest, const TX86Operand& Source);
  void CmpImm(TX86Size Size, const TX86Operand& Left, int32_t Imm);
  void Cmp(TX86Size Size, TX86Register Left, const TX86Operand& Right);
  void Test(TX86Size Size, TX86Register Left, TX86Register Right);
  void Xor(TX86Size Size, TX86Register Dest, TX86Register Source);
  // Also on memory (the reference count of an object).
  void Inc(TX86Size Size, const TX86Operand& Dest);
  void Dec(TX86Size Size, const TX86Operand& Dest);
  void Neg(TX86Size Size, TX86Register Dest);
  void Shl(TX86Size Size, TX86Register Dest, uint8_t Count);
  void IMul(TX86Size Size, TX86Register Dest, const TX86Operand& Source);
  void IMul(TX86Size Size, TX86Register Dest, TX86Register Source, int32_t Imm);
  void Lea(TX86Size Size, TX86Register Dest, const TX86MemRef& Source);
  // Bytes take the low 8 bits, 32 bits the low 32; native always writes the
  // 8-byte immediate.
  void MovImm(TX86Size Size, TX86Register Dest, int64_t Imm);
  void MovImm(TX86Size Size, const TX86MemRef& Dest, int32_t Imm);
  // With xsDouble: movsd.
  void Mov(TX86Size Size, TX86Register Dest, const TX86MemRef& Source);
  void Mov(TX86Size Size, const TX86MemRef& Dest, TX86Register Source);
  void Mov(TX86Size Size, TX86Register Dest, TX86Register Source);
  void CMov(TX86ConditionCode Condition, TX86Size Size, TX86Register Dest, TX86Register Source);
  void SetCC(TX86ConditionCode Condition, TX86Register Dest);
  void Push(TX86Register Register);
  void Pop(TX86Register Register);
  void Nop();
  void Ret();

  // Displacement measured from the instruction's start; 0 writes 0 (a field
  // to patch).
  void Call(int32_t Displacement);
  void CallIndirect(const TX86Operand& Target);
  // Short when Displacement is not 0 and Displacement - 2 fits a byte.
  void Jmp(int32_t Displacement);
  void JmpIndirect(const TX86MemRef& Target);
  // Displacement measured from the instruction's end; short when it is not
  // 0 and fits a byte.
  void Jcc(TX86ConditionCode Condition, int32_t Displacement, TX86BranchHint Hint = bhUnknown);
  // Always the 32-bit forms, Displacement measured from the instruction's
  // end; answer the offset just after the displacement field.
  int32_t JmpNear(int32_t Displacement);
  int32_t JccNear(TX86ConditionCode Condition, int32_t Displacement, TX86BranchHint Hint = bhUnknown);

  void AddSD(TX86Register Dest, const TX86Operand& Source);
  void SubSD(TX86Register Dest, const TX86Operand& Source);
  void MulSD(TX86Register Dest, const TX86Operand& Source);
  void DivSD(TX86Register Dest, const TX86Operand& Source);
  void SqrtSD(TX86Register Dest, const TX86Operand& Source);
  // From a 32-bit integer.
  void CvtSI2SD(TX86Register Dest, const TX86Operand& Source);
  // To a 32-bit integer.
  void CvtSD2SI(TX86Register Dest, TX86Register Source);
  void ComISD(TX86Register Left, TX86Register Right);
  void AndPD(TX86Register Dest, const TX86Operand& Source);
  void XorPD(TX86Register Dest, const TX86Operand& Source);
  // Register to register: the whole register, with no dependence on Dest's
  // old value (movsd of registers merges).
  void MovAPD(TX86Register Dest, TX86Register Source);
  // movq: the low 64 bits, the upper half of Dest cleared (as a movsd load
  // leaves it).
  void MovQ(TX86Register Dest, TX86Register Source);
  void MovAPS(TX86Register Dest, const TX86MemRef& Source);
  void MovAPS(const TX86MemRef& Dest, TX86Register Source);
  // Dest's high half := Source's low half (Dest's low half stays).
  void UnpckLPD(TX86Register Dest, TX86Register Source);
  // All 16 bytes, at any alignment.
  void MovUPD(const TX86MemRef& Dest, TX86Register Source);
  void LdMXCSR(const TX86MemRef& Source);
  void StMXCSR(const TX86MemRef& Dest);

  void FLd64(const TX86MemRef& Source);
  void FLd80(const TX86MemRef& Source);
  void FILd32(const TX86MemRef& Source);
  void FSt64(const TX86MemRef& Dest);
  void FStP64(const TX86MemRef& Dest);
  void FStP80(const TX86MemRef& Dest);
  void FISttP32(const TX86MemRef& Dest);
  void FLdSt(int32_t I);
  void FStPSt(int32_t I);
  void FXch(int32_t I);
  void FIncStP();
  void FDecStP();
  void FClEx();
  void FInit();
  void FLdCW(const TX86MemRef& Source);
  void FStCW(const TX86MemRef& Dest);

  // In fpHuge the routine's arbitrary-precision handler when it has one;
  // otherwise its body copied in place when it has an inline size, else a
  // call of its native entry.
  void CallRoutine(TRoutine Routine, const TFloatConfiguration* Configuration);
  // call rel32 with an erGlobalFunction reference to Target.
  void CallAddress(const void* Target);
  // Releases the counted object in R: nothing for nil; FreeObject (with the
  // fractal variables of r14) when the count drops to 0. With an allocator,
  // the unpreserved registers are stored before the call and the register
  // assignment is restored after it, so both paths leave the same state.
  void ReleaseObject(TX86Register R, TX86RegisterAllocator* Allocator);
  // The reference at Source (loaded into rsi) released without an allocator.
  void ReleaseObjectAt(const TX86MemRef& Source);

  // The number of calls emitted so far (call instructions and routine bodies
  // copied in place): code that keeps values in registers across other code
  // learns from it that something may have changed them.
  int64_t GetCallCount() const { return FCallCount; }

private:
  // An instruction of one to three opcode bytes with the size's flags.
  static TX86Instruction Make(std::initializer_list<uint8_t> OpCode, TX86Size Size = xs32Bit);
  static void SetOperand(TX86Instruction& I, const TX86Operand& Operand);
  void EmitGroupImm(TX86Size Size, const TX86Operand& Dest, uint8_t Extension, int32_t Imm);
  void EmitSSE(uint8_t Prefix, uint8_t OpCode, TX86Register Dest, const TX86Operand& Source);
  void EmitFPUMem(uint8_t OpCode, uint8_t Extension, const TX86MemRef& Mem);
  void EmitHint(TX86BranchHint Hint);

  TCodeAssembler* FCode;
  int64_t FCallCount = 0;
};
