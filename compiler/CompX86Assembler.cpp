/*
 * Encodes x86-64 instructions and appends their bytes to the code buffer behind FCode. Most named
 * methods fill a TX86Instruction through Make or RegRM and SetOperand, and Emit turns it into
 * prefix, opcode, operand and immediate bytes; instructions of a fixed form write their bytes
 * directly with AppendBytes. Forward jumps go out with a zero displacement, and the position
 * returned by JmpNear or JccNear lets Patch32 fill it in once the target is reached. Calls to
 * native addresses leave a zero field and an external reference in the routine assembler.
 * ReleaseObject combines these parts with the register allocator into a whole sequence.
 */
#include "compiler/CompX86Assembler.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompX86Allocators.h"
#include "general/GenUtils.h"

namespace {

// Nibble is the condition number that the processor adds to the opcodes of jcc, setcc and cmov.
// Negated holds exactly when the condition fails; Exchanged gives the same answer after the two
// compared operands change places.
struct TConditionInfo {
  uint8_t Nibble;
  TX86ConditionCode Negated;
  TX86ConditionCode Exchanged;
};

// Indexed by TX86ConditionCode, so the rows must keep the order of that enumeration. The row for
// above has nibble 7: its negation is below or equal (6), its exchange is below (2).
constexpr TConditionInfo ConditionInfo[X86ConditionCodeCount] = {
    {4, ccNotEqual, ccEqual},          {5, ccEqual, ccNotEqual},         {7, ccBelowEqual, ccBelow},
    {3, ccBelow, ccBelowEqual},        {2, ccAboveEqual, ccAbove},       {6, ccAbove, ccAboveEqual},
    {15, ccLessEqual, ccLess},         {13, ccLess, ccLessEqual},        {12, ccGreaterEqual, ccGreater},
    {14, ccGreater, ccGreaterEqual},   {8, ccUnsigned, ccSigned},        {9, ccSigned, ccUnsigned}};

// The bounds are those of signed values, because the processor sign-extends short fields: 127 and
// -128 fit a byte, 128 does not.
bool FitsByte(int64_t V) { return V >= INT8_MIN && V <= INT8_MAX; }
bool Fits32(int64_t V) { return V >= INT32_MIN && V <= INT32_MAX; }

// The instruction's immediate: one byte (Byte) or the wide field.
void SetImmediate(TX86Instruction& I, bool Byte, int64_t Imm) {
  if (Byte) {
    I.Imm8 = static_cast<int8_t>(Imm);
    I.Flags.Include(xfUseImmediate8);
  } else {
    I.Imm32 = Imm;
    I.Flags.Include(xfUseImmediate32);
  }
}

// Lowest byte first, as the processor reads it: 0x12345678 becomes 78 56 34 12. Higher bits of V
// are dropped, so the caller checks the range where it matters.
void Put32(uint8_t* Buffer, int32_t& N, int64_t V) {
  const uint32_t U = static_cast<uint32_t>(static_cast<int32_t>(V));
  for (int32_t K = 0; K < 4; ++K) Buffer[N++] = static_cast<uint8_t>(U >> (8 * K));
}

// Called from assertions alone, hence the attribute for builds in which these vanish.
[[maybe_unused]] bool ValidRegister(TX86Register R) { return R >= 0 && R <= 15; }

}  // namespace

uint8_t ConditionNibble(TX86ConditionCode Condition) { return ConditionInfo[Condition].Nibble; }
TX86ConditionCode NegateCondition(TX86ConditionCode Condition) { return ConditionInfo[Condition].Negated; }
TX86ConditionCode ExchangeCondition(TX86ConditionCode Condition) { return ConditionInfo[Condition].Exchanged; }

TX86Assembler::TX86Assembler(TCodeAssembler* Code) : FCode(Code) {}

void TX86Assembler::AppendBytes(const void* Bytes, int32_t Length) { FCode->Write(Bytes, Length); }

// Overwrites four bytes already emitted. The saved position is set again afterwards, so that the
// next instruction goes on where emission had stopped.
void TX86Assembler::Patch32(int32_t Position, int32_t Value) {
  const int32_t Saved = FCode->GetSize();
  assert(Position >= 0 && Position + 4 <= FCode->GetLength() && "the patched field lies in the code");
  FCode->SetPosition(Position);
  FCode->Write(&Value, 4);
  FCode->SetPosition(Saved);
}

// Reg1 fills the reg field of the ModRM byte (a register or an opcode extension), Reg2 or Mem the
// r/m field. The bytes are collected first because the REX bits are known only after all operands
// have been seen.
void TX86Assembler::Emit(const TX86Instruction& I) {
  assert(I.OpCodeLength >= 1 && I.OpCodeLength <= 3 && "one to three opcode bytes");
  assert(ValidRegister(I.Reg1) && "a register number 0 to 15");
  // The bytes without the REX prefix, which is placed when they are done.
  uint8_t B[24];
  int32_t N = 0;
  // Collects the REX bits: 8 for 64-bit operands, 4 extends the reg field, 2 the index, 1 the
  // base, the r/m register or the register in the opcode. The value 0x40 asks for a prefix with
  // none of them.
  uint8_t Rex = 0;
  for (int32_t K = 0; K < I.OpCodeLength; ++K) B[N++] = I.OpCode[K];
  if (I.Flags.Contains(xfNativeSize)) Rex |= 8;
  // The low three register bits go into the last opcode byte and the fourth into REX: push r12 is
  // 0x50 + 4 with REX 0x41, thus 41 54.
  if (I.Flags.Contains(xfAddDestReg)) {
    B[N - 1] = static_cast<uint8_t>(B[N - 1] + (I.Reg1 & 7));
    if (I.Reg1 & 8) Rex |= 1;
  }
  const bool HasModRM = !I.Flags.Contains(xfNoModRM);
  const bool IsMem = HasModRM && I.Flags.Contains(xfSrcIsMem);
  if (HasModRM) {
    const uint8_t RegBits = static_cast<uint8_t>((I.Reg1 & 7) << 3);
    if (I.Reg1 & 8) Rex |= 4;
    if (IsMem) {
      int32_t Base = I.Mem.Base;
      int32_t Index = I.Mem.Index;
      int32_t Scale = I.Mem.Scale;
      int64_t Disp = I.Mem.Displacement;
      assert((Base == xrNone || ValidRegister(Base)) && (Index == xrNone || ValidRegister(Index)) &&
             "memory registers 0 to 15 or none");
      assert(Index != xrRsp && "rsp cannot be an index");
      assert((Scale == 1 || Scale == 2 || Scale == 4 || Scale == 8) && "scale 1, 2, 4 or 8");
      if (!Fits32(Disp)) {
        // The displacement goes through r11, which the operand must not use.
        assert(Base != xrR11 && Index != xrR11 && "r11 is the encoder's scratch");
        // This nested call writes its instruction to the code at once, ahead of the one being
        // built, whose bytes are still in B. r11 loses its old value.
        MovImm(xsNative, xrR11, Disp);
        Disp = 0;
        if (Base == xrNone) {
          Base = xrR11;
        } else if (Index == xrNone) {
          Index = xrR11;
          Scale = 1;
        } else {
          // With base and index both taken, r11 becomes displacement plus base. Unlike the plain
          // mov of the other two cases, this add also changes the condition flags.
          Add(xsNative, xrR11, TX86Operand(Base));
          Base = xrR11;
        }
      }
      const bool Force32 = I.Flags.Contains(xfDisp32);
      // Chooses the displacement size: none for 0 where the base permits that, one byte from -128
      // to 127, else four. xfDisp32 forces four bytes whatever the value, which keeps the
      // instruction's length constant.
      auto ModFor = [&](bool ZeroAllowed) -> uint8_t {
        if (Force32) return 0x80;
        if (Disp == 0 && ZeroAllowed) return 0x00;
        return FitsByte(Disp) ? 0x40 : 0x80;
      };
      uint8_t Mod;
      // An absolute address needs the SIB byte 0x25 (no base, no index), since the shorter ModRM
      // form without it means an address relative to rip in 64-bit mode.
      if (Base == xrNone && Index == xrNone) {
        B[N++] = static_cast<uint8_t>(RegBits | 4);
        B[N++] = 0x25;
        Put32(B, N, Disp);
      } else if (Index == xrNone) {
        if (Base & 8) Rex |= 1;
        const int32_t Low = Base & 7;
        // Low bits 5 (rbp, r13) without a displacement would mean rip-relative, so [rbp] is
        // written as [rbp+0] with a zero byte. Low bits 4 (rsp, r12) take the same form here.
        Mod = ModFor(Low != 4 && Low != 5);
        B[N++] = static_cast<uint8_t>(Mod | RegBits | Low);
        // Low bits 4 in the r/m field announce a SIB byte; 0x24 names that same base and no index.
        if (Low == 4) B[N++] = 0x24;
        if (Mod == 0x40) B[N++] = static_cast<uint8_t>(static_cast<int8_t>(Disp));
        if (Mod == 0x80) Put32(B, N, Disp);
      } else {
        const uint8_t ScaleBits = Scale == 1 ? 0x00 : Scale == 2 ? 0x40 : Scale == 4 ? 0x80 : 0xC0;
        if (Index & 8) Rex |= 2;
        // Base bits 5 with mode 0 mean no base and always a four-byte displacement, even when it
        // is 0.
        if (Base == xrNone) {
          B[N++] = static_cast<uint8_t>(RegBits | 4);
          B[N++] = static_cast<uint8_t>(ScaleBits | ((Index & 7) << 3) | 5);
          Put32(B, N, Disp);
        } else {
          if (Base & 8) Rex |= 1;
          // In a SIB byte only base bits 5 are special, so rsp and r12 may go without a
          // displacement here. With rax as Reg1, [rbx+rcx*4+16] gives 44 8B 10.
          Mod = ModFor((Base & 7) != 5);
          B[N++] = static_cast<uint8_t>(Mod | RegBits | 4);
          B[N++] = static_cast<uint8_t>(ScaleBits | ((Index & 7) << 3) | (Base & 7));
          if (Mod == 0x40) B[N++] = static_cast<uint8_t>(static_cast<int8_t>(Disp));
          if (Mod == 0x80) Put32(B, N, Disp);
        }
      }
    } else {
      assert(ValidRegister(I.Reg2) && "a register number 0 to 15");
      // Mode 3: the r/m field names a register instead of memory.
      B[N++] = static_cast<uint8_t>(0xC0 | RegBits | (I.Reg2 & 7));
      if (I.Reg2 & 8) Rex |= 1;
    }
  }
  if (I.Flags.Contains(xfUseImmediate8)) B[N++] = static_cast<uint8_t>(I.Imm8);
  if (I.Flags.Contains(xfUseImmediate32)) {
    // Only mov of an immediate to a 64-bit register (0xB8 to 0xBF with REX.W) carries eight
    // immediate bytes. Elsewhere the field has four, which the processor sign-extends for 64-bit
    // operands.
    const bool Wide = I.OpCodeLength == 1 && (I.OpCode[0] & 0xF8) == 0xB8 && I.Flags.Contains(xfAddDestReg) &&
                      I.Flags.Contains(xfNativeSize);
    if (Wide) {
      const uint64_t U = static_cast<uint64_t>(I.Imm32);
      for (int32_t K = 0; K < 8; ++K) B[N++] = static_cast<uint8_t>(U >> (8 * K));
    } else {
      assert(Fits32(I.Imm32) && "a 32-bit immediate");
      Put32(B, N, I.Imm32);
    }
  }
  // Registers 4 to 7 as bytes are spl, bpl, sil, dil only with a REX prefix
  // (without one they are ah, ch, dh, bh).
  if (I.Flags.Contains(xf8Bit)) {
    // Reg1 counts only when it is a register. In cmp dl, 5 it is the extension 7, so no prefix is
    // forced and the bytes stay 80 FA 05.
    const bool Reg2Byte = HasModRM && !IsMem && I.Reg2 > 3;
    const bool Reg1Byte = !I.Flags.Contains(xfOpCodeBitsInDestReg) && (HasModRM || I.Flags.Contains(xfAddDestReg)) &&
                          I.Reg1 > 3;
    if (Reg2Byte || Reg1Byte) Rex |= 0x40;
  }
  uint8_t Out[26];
  int32_t M = 0;
  int32_t Start = 0;
  // A REX prefix follows a mandatory prefix (0x66, or 0xF2/0xF3 before
  // 0x0F) and the wait prefix 0x9B of fstcw, fclex and finit.
  if (Rex != 0 && N >= 2 &&
      (B[0] == 0x66 || B[0] == 0x9B || ((B[0] == 0xF2 || B[0] == 0xF3) && B[1] == 0x0F)))
    Out[M++] = B[Start++];
  // REX must stand directly before the opcode proper, or the processor ignores it: addsd xmm8,
  // xmm1 becomes F2 44 0F 58 C1.
  if (Rex != 0) Out[M++] = static_cast<uint8_t>(0x40 | Rex);
  while (Start < N) Out[M++] = B[Start++];
  FCode->Write(Out, M);
}

// Only the native and byte sizes leave a flag; for the others the opcode alone decides. The opcode
// may have at most three bytes, which Emit checks.
TX86Instruction TX86Assembler::Make(std::initializer_list<uint8_t> OpCode, TX86Size Size) {
  TX86Instruction I;
  I.OpCodeLength = static_cast<int32_t>(OpCode.size());
  std::copy(OpCode.begin(), OpCode.end(), I.OpCode);
  if (Size == xsNative) I.Flags.Include(xfNativeSize);
  if (Size == xs8Bit) I.Flags.Include(xf8Bit);
  return I;
}

// Fills the r/m side of the instruction. Reg1 remains the caller's to set.
void TX86Assembler::SetOperand(TX86Instruction& I, const TX86Operand& Operand) {
  if (Operand.IsMem) {
    I.Flags.Include(xfSrcIsMem);
    I.Mem = Operand.Mem;
  } else {
    I.Reg2 = Operand.Reg;
  }
}

// 0x80 /ext ib for bytes, 0x83 /ext ib for a short immediate, 0x81 /ext id.
void TX86Assembler::EmitGroupImm(TX86Size Size, const TX86Operand& Dest, uint8_t Extension, int32_t Imm) {
  assert(Size != xsDouble && "an integer operation");
  // The byte form is sign-extended to the operand size, so adding 127 to ecx takes three bytes (83
  // C1 7F), while 128 needs the six-byte form with 0x81.
  const bool Short = Size == xs8Bit || FitsByte(Imm);
  TX86Instruction I = Make({static_cast<uint8_t>(Size == xs8Bit ? 0x80 : Short ? 0x83 : 0x81)}, Size);
  // The extension selects the operation (0 add, 1 or, 4 and, 5 sub, 7 cmp). The flag tells Emit
  // that Reg1 is no register, so it asks for no byte-register prefix.
  I.Reg1 = Extension;
  I.Flags.Include(xfOpCodeBitsInDestReg);
  SetOperand(I, Dest);
  SetImmediate(I, Short, Imm);
  Emit(I);
}

void TX86Assembler::AddImm(TX86Size Size, const TX86Operand& Dest, int32_t Imm) { EmitGroupImm(Size, Dest, 0, Imm); }
void TX86Assembler::AndImm(TX86Size Size, TX86Register Dest, int32_t Imm) { EmitGroupImm(Size, Dest, 4, Imm); }
void TX86Assembler::OrImm(TX86Size Size, TX86Register Dest, int32_t Imm) { EmitGroupImm(Size, Dest, 1, Imm); }
void TX86Assembler::SubImm(TX86Size Size, const TX86Operand& Dest, int32_t Imm) { EmitGroupImm(Size, Dest, 5, Imm); }
void TX86Assembler::CmpImm(TX86Size Size, const TX86Operand& Left, int32_t Imm) { EmitGroupImm(Size, Left, 7, Imm); }

namespace {

// The reg, r/m operations: the byte opcode, the other sizes one above it.
TX86Instruction RegRM(uint8_t ByteOpCode, TX86Size Size, TX86Register Reg) {
  assert(Size != xsDouble && "an integer operation");
  TX86Instruction I;
  // For add, 0x02 works on bytes and 0x03 on 32 or 64 bits; REX.W then tells these two apart.
  I.OpCode[0] = Size == xs8Bit ? ByteOpCode : static_cast<uint8_t>(ByteOpCode + 1);
  if (Size == xsNative) I.Flags.Include(xfNativeSize);
  if (Size == xs8Bit) I.Flags.Include(xf8Bit);
  I.Reg1 = Reg;
  return I;
}

}  // namespace

void TX86Assembler::Add(TX86Size Size, TX86Register Dest, const TX86Operand& Source) {
  TX86Instruction I = RegRM(0x02, Size, Dest);
  SetOperand(I, Source);
  Emit(I);
}

void TX86Assembler::Sub(TX86Size Size, TX86Register Dest, const TX86Operand& Source) {
  TX86Instruction I = RegRM(0x2A, Size, Dest);
  SetOperand(I, Source);
  Emit(I);
}

void TX86Assembler::Cmp(TX86Size Size, TX86Register Left, const TX86Operand& Right) {
  TX86Instruction I = RegRM(0x3A, Size, Left);
  SetOperand(I, Right);
  Emit(I);
}

// Sets the flags from the bitwise and of both registers and stores nothing. With the same register
// twice, equal means zero.
void TX86Assembler::Test(TX86Size Size, TX86Register Left, TX86Register Right) {
  TX86Instruction I = RegRM(0x84, Size, Left);
  I.Reg2 = Right;
  Emit(I);
}

void TX86Assembler::Xor(TX86Size Size, TX86Register Dest, TX86Register Source) {
  TX86Instruction I = RegRM(0x32, Size, Dest);
  I.Reg2 = Source;
  Emit(I);
}

// Inc and Dec share the opcode and differ in the extension, 0 or 1. Both leave the carry flag
// alone, so unsigned conditions such as below must not be tested after them.
void TX86Assembler::Inc(TX86Size Size, const TX86Operand& Dest) {
  TX86Instruction I = RegRM(0xFE, Size, 0);
  I.Flags.Include(xfOpCodeBitsInDestReg);
  SetOperand(I, Dest);
  Emit(I);
}

void TX86Assembler::Dec(TX86Size Size, const TX86Operand& Dest) {
  TX86Instruction I = RegRM(0xFE, Size, 1);
  I.Flags.Include(xfOpCodeBitsInDestReg);
  SetOperand(I, Dest);
  Emit(I);
}

void TX86Assembler::Neg(TX86Size Size, TX86Register Dest) {
  TX86Instruction I = RegRM(0xF6, Size, 3);
  I.Flags.Include(xfOpCodeBitsInDestReg);
  I.Reg2 = Dest;
  Emit(I);
}

// The processor uses only the low five bits of the count, or six for 64-bit operands: a 32-bit
// shift by 32 changes nothing.
void TX86Assembler::Shl(TX86Size Size, TX86Register Dest, uint8_t Count) {
  TX86Instruction I = RegRM(0xC0, Size, 4);
  I.Flags.Include(xfOpCodeBitsInDestReg);
  I.Reg2 = Dest;
  I.Imm8 = static_cast<int8_t>(Count);
  I.Flags.Include(xfUseImmediate8);
  Emit(I);
}

void TX86Assembler::IMul(TX86Size Size, TX86Register Dest, const TX86Operand& Source) {
  assert((Size == xs32Bit || Size == xsNative) && "imul of 32 or 64 bits");
  TX86Instruction I = Make({0x0F, 0xAF}, Size);
  I.Reg1 = Dest;
  SetOperand(I, Source);
  Emit(I);
}

// Three operands: Dest becomes Source * Imm and Source survives unless it is the same register. A
// factor of 100 fits the one-byte form, 1000 takes four bytes.
void TX86Assembler::IMul(TX86Size Size, TX86Register Dest, TX86Register Source, int32_t Imm) {
  assert((Size == xs32Bit || Size == xsNative) && "imul of 32 or 64 bits");
  const bool Short = FitsByte(Imm);
  TX86Instruction I = Make({static_cast<uint8_t>(Short ? 0x6B : 0x69)}, Size);
  I.Reg1 = Dest;
  I.Reg2 = Source;
  SetImmediate(I, Short, Imm);
  Emit(I);
}

// Computes the address without reading memory, so it also serves as an addition that keeps the
// flags, provided Emit need not add a base to r11.
void TX86Assembler::Lea(TX86Size Size, TX86Register Dest, const TX86MemRef& Source) {
  assert((Size == xs32Bit || Size == xsNative) && "lea of 32 or 64 bits");
  TX86Instruction I = Make({0x8D}, Size);
  I.Reg1 = Dest;
  SetOperand(I, Source);
  Emit(I);
}

// Leaves the condition flags intact, unlike clearing a register with xor. The native size always
// takes the eight-byte immediate, even for small values.
void TX86Assembler::MovImm(TX86Size Size, TX86Register Dest, int64_t Imm) {
  assert(Size != xsDouble && "an integer register");
  TX86Instruction I = Make({static_cast<uint8_t>(Size == xs8Bit ? 0xB0 : 0xB8)}, Size);
  I.Reg1 = Dest;
  I.Flags.Include(xfAddDestReg);
  I.Flags.Include(xfNoModRM);
  // Narrowing to 32 bits first keeps the range assertion of Emit satisfied: 0xFFFFFFFF is passed
  // on as -1 and gives the same four bytes.
  SetImmediate(I, Size == xs8Bit, Size == xsNative ? Imm : static_cast<int32_t>(Imm));
  Emit(I);
}

// There is no eight-byte immediate for a store; at native size the 32-bit value is sign-extended
// to 64 bits.
void TX86Assembler::MovImm(TX86Size Size, const TX86MemRef& Dest, int32_t Imm) {
  assert(Size != xsDouble && "an integer store");
  TX86Instruction I = Make({static_cast<uint8_t>(Size == xs8Bit ? 0xC6 : 0xC7)}, Size);
  I.Flags.Include(xfOpCodeBitsInDestReg);
  SetOperand(I, Dest);
  SetImmediate(I, Size == xs8Bit, Imm);
  Emit(I);
}

// A double load clears the upper half of the SSE register and a 32-bit load the upper half of the
// general register; a byte load keeps the remaining bits.
void TX86Assembler::Mov(TX86Size Size, TX86Register Dest, const TX86MemRef& Source) {
  TX86Instruction I = Size == xsDouble ? Make({0xF2, 0x0F, 0x10}) : RegRM(0x8A, Size, Dest);
  I.Reg1 = Dest;
  SetOperand(I, Source);
  Emit(I);
}

void TX86Assembler::Mov(TX86Size Size, const TX86MemRef& Dest, TX86Register Source) {
  TX86Instruction I = Size == xsDouble ? Make({0xF2, 0x0F, 0x11}) : RegRM(0x88, Size, Source);
  I.Reg1 = Source;
  SetOperand(I, Dest);
  Emit(I);
}

// The integer form uses the store opcode, so Source goes into the reg field and Dest into r/m, the
// reverse of the double form. Between SSE registers movsd replaces only the low half of Dest.
void TX86Assembler::Mov(TX86Size Size, TX86Register Dest, TX86Register Source) {
  TX86Instruction I;
  if (Size == xsDouble) {
    I = Make({0xF2, 0x0F, 0x10});
    I.Reg1 = Dest;
    I.Reg2 = Source;
  } else {
    I = RegRM(0x88, Size, Source);
    I.Reg2 = Dest;
  }
  Emit(I);
}

// At 32 bits the upper half of Dest is cleared even when the condition fails and nothing is moved.
void TX86Assembler::CMov(TX86ConditionCode Condition, TX86Size Size, TX86Register Dest, TX86Register Source) {
  assert((Size == xs32Bit || Size == xsNative) && "cmov of 32 or 64 bits");
  TX86Instruction I = Make({0x0F, static_cast<uint8_t>(0x40 + ConditionNibble(Condition))}, Size);
  I.Reg1 = Dest;
  I.Reg2 = Source;
  Emit(I);
}

// Writes 0 or 1 to the low byte only; the other bits of Dest keep their old content. The byte size
// lets Emit reach sil and dil.
void TX86Assembler::SetCC(TX86ConditionCode Condition, TX86Register Dest) {
  TX86Instruction I = Make({0x0F, static_cast<uint8_t>(0x90 + ConditionNibble(Condition))}, xs8Bit);
  I.Reg1 = 0;
  I.Flags.Include(xfOpCodeBitsInDestReg);
  I.Reg2 = Dest;
  Emit(I);
}

// Push and pop work on 64 bits without REX.W, so the size is left at its default.
void TX86Assembler::Push(TX86Register Register) {
  TX86Instruction I = Make({0x50});
  I.Reg1 = Register;
  I.Flags.Include(xfAddDestReg);
  I.Flags.Include(xfNoModRM);
  Emit(I);
}

void TX86Assembler::Pop(TX86Register Register) {
  TX86Instruction I = Make({0x58});
  I.Reg1 = Register;
  I.Flags.Include(xfAddDestReg);
  I.Flags.Include(xfNoModRM);
  Emit(I);
}

void TX86Assembler::Nop() { AppendBytes("\x90", 1); }
void TX86Assembler::Ret() { AppendBytes("\xC3", 1); }

void TX86Assembler::Call(int32_t Displacement) {
  uint8_t B[5];
  int32_t N = 0;
  B[N++] = 0xE8;
  // Displacement counts from the start of the call, the processor's field from its end five bytes
  // later: 105 is stored as 100. Zero stays zero, as a placeholder to be filled in later.
  Put32(B, N, Displacement == 0 ? 0 : static_cast<int64_t>(Displacement) - 5);
  AppendBytes(B, N);
  ++FCallCount;
}

// Extension 2 of 0xFF is the call through a register or memory, extension 4 in JmpIndirect the
// jump. Both take a 64-bit target without REX.W.
void TX86Assembler::CallIndirect(const TX86Operand& Target) {
  TX86Instruction I = Make({0xFF});
  I.Reg1 = 2;
  I.Flags.Include(xfOpCodeBitsInDestReg);
  SetOperand(I, Target);
  Emit(I);
  ++FCallCount;
}

void TX86Assembler::Jmp(int32_t Displacement) {
  // Displacement counts from the start of the jump: 10 becomes EB 08, while 200 no longer fits a
  // byte and is stored as 195 in the five-byte form. Zero is a placeholder and always takes the
  // long form, which has room for any later distance.
  if (Displacement != 0 && FitsByte(static_cast<int64_t>(Displacement) - 2)) {
    const uint8_t B[2] = {0xEB, static_cast<uint8_t>(static_cast<int8_t>(Displacement - 2))};
    AppendBytes(B, 2);
  } else {
    JmpNear(Displacement == 0 ? 0 : Displacement - 5);
  }
}

void TX86Assembler::JmpIndirect(const TX86MemRef& Target) {
  TX86Instruction I = Make({0xFF});
  I.Reg1 = 4;
  I.Flags.Include(xfOpCodeBitsInDestReg);
  SetOperand(I, Target);
  Emit(I);
}

// The hint is a prefix byte, so it must be written immediately before the jump's opcode.
void TX86Assembler::EmitHint(TX86BranchHint Hint) {
  if (Hint == bhUnknown || !GetProcessorFeatures().Contains(pfSSE2)) return;
  AppendBytes(Hint == bhNotTaken ? "\x2E" : "\x3E", 1);
}

// Unlike in Jmp, Displacement counts from the end of the instruction, so neither its length nor a
// hint prefix is subtracted. Zero again selects the near form.
void TX86Assembler::Jcc(TX86ConditionCode Condition, int32_t Displacement, TX86BranchHint Hint) {
  if (Displacement != 0 && FitsByte(Displacement)) {
    EmitHint(Hint);
    const uint8_t B[2] = {static_cast<uint8_t>(0x70 + ConditionNibble(Condition)),
                          static_cast<uint8_t>(static_cast<int8_t>(Displacement))};
    AppendBytes(B, 2);
  } else {
    JccNear(Condition, Displacement, Hint);
  }
}

// The field gets Displacement unchanged, counted from the end of the jump. The result is that end:
// the field to patch lies four bytes before it, and the distance to a target is target minus
// result.
int32_t TX86Assembler::JmpNear(int32_t Displacement) {
  uint8_t B[5];
  int32_t N = 0;
  B[N++] = 0xE9;
  Put32(B, N, Displacement);
  AppendBytes(B, N);
  return GetPosition();
}

int32_t TX86Assembler::JccNear(TX86ConditionCode Condition, int32_t Displacement, TX86BranchHint Hint) {
  EmitHint(Hint);
  uint8_t B[6];
  int32_t N = 0;
  B[N++] = 0x0F;
  B[N++] = static_cast<uint8_t>(0x80 + ConditionNibble(Condition));
  Put32(B, N, Displacement);
  AppendBytes(B, N);
  return GetPosition();
}

// Dest goes into the reg field and Source into r/m. Prefix 0 means none, since the prefix is part
// of what selects the instruction.
void TX86Assembler::EmitSSE(uint8_t Prefix, uint8_t OpCode, TX86Register Dest, const TX86Operand& Source) {
  TX86Instruction I = Prefix == 0 ? Make({0x0F, OpCode}) : Make({Prefix, 0x0F, OpCode});
  I.Reg1 = Dest;
  SetOperand(I, Source);
  Emit(I);
}

void TX86Assembler::AddSD(TX86Register Dest, const TX86Operand& Source) { EmitSSE(0xF2, 0x58, Dest, Source); }
void TX86Assembler::SubSD(TX86Register Dest, const TX86Operand& Source) { EmitSSE(0xF2, 0x5C, Dest, Source); }
void TX86Assembler::MulSD(TX86Register Dest, const TX86Operand& Source) { EmitSSE(0xF2, 0x59, Dest, Source); }
void TX86Assembler::DivSD(TX86Register Dest, const TX86Operand& Source) { EmitSSE(0xF2, 0x5E, Dest, Source); }
void TX86Assembler::SqrtSD(TX86Register Dest, const TX86Operand& Source) { EmitSSE(0xF2, 0x51, Dest, Source); }
// Without REX.W the integer is 32 bits wide, here and in CvtSD2SI, which rounds by the mode set in
// MXCSR rather than truncating.
void TX86Assembler::CvtSI2SD(TX86Register Dest, const TX86Operand& Source) { EmitSSE(0xF2, 0x2A, Dest, Source); }
void TX86Assembler::CvtSD2SI(TX86Register Dest, TX86Register Source) { EmitSSE(0xF2, 0x2D, Dest, Source); }
// Sets the flags like an unsigned comparison, so above and below apply, not greater and less. An
// operand that is NaN sets zero, carry and parity together and so also satisfies equal.
void TX86Assembler::ComISD(TX86Register Left, TX86Register Right) { EmitSSE(0x66, 0x2F, Left, Right); }
// AndPD and XorPD work on all 128 bits; a memory operand must be 16 bytes long and aligned to 16.
void TX86Assembler::AndPD(TX86Register Dest, const TX86Operand& Source) { EmitSSE(0x66, 0x54, Dest, Source); }
void TX86Assembler::XorPD(TX86Register Dest, const TX86Operand& Source) { EmitSSE(0x66, 0x57, Dest, Source); }
void TX86Assembler::MovAPD(TX86Register Dest, TX86Register Source) { EmitSSE(0x66, 0x28, Dest, Source); }
// Copies the low half and clears the upper one, whereas MovAPD copies the whole register.
void TX86Assembler::MovQ(TX86Register Dest, TX86Register Source) { EmitSSE(0xF3, 0x7E, Dest, Source); }
void TX86Assembler::MovAPS(TX86Register Dest, const TX86MemRef& Source) { EmitSSE(0, 0x28, Dest, Source); }
// In a store the register still belongs in the reg field, so the arguments change places. MovAPS
// faults on memory not aligned to 16 bytes; MovUPD accepts any address.
void TX86Assembler::MovAPS(const TX86MemRef& Dest, TX86Register Source) { EmitSSE(0, 0x29, Source, Dest); }
void TX86Assembler::UnpckLPD(TX86Register Dest, TX86Register Source) { EmitSSE(0x66, 0x14, Dest, Source); }
void TX86Assembler::MovUPD(const TX86MemRef& Dest, TX86Register Source) { EmitSSE(0x66, 0x11, Source, Dest); }
// The 2 here and the 3 below are opcode extensions in the register's place, not SSE registers.
void TX86Assembler::LdMXCSR(const TX86MemRef& Source) { EmitSSE(0, 0xAE, 2, Source); }
void TX86Assembler::StMXCSR(const TX86MemRef& Dest) { EmitSSE(0, 0xAE, 3, Dest); }

// The extension goes through Reg1 as in the integer groups, so Emit handles every addressing form,
// including bases from r8 on.
void TX86Assembler::EmitFPUMem(uint8_t OpCode, uint8_t Extension, const TX86MemRef& Mem) {
  TX86Instruction I = Make({OpCode});
  I.Reg1 = Extension;
  I.Flags.Include(xfOpCodeBitsInDestReg);
  SetOperand(I, Mem);
  Emit(I);
}

void TX86Assembler::FLd64(const TX86MemRef& Source) { EmitFPUMem(0xDD, 0, Source); }
void TX86Assembler::FLd80(const TX86MemRef& Source) { EmitFPUMem(0xDB, 5, Source); }
void TX86Assembler::FILd32(const TX86MemRef& Source) { EmitFPUMem(0xDB, 0, Source); }
// FSt64 leaves the value on the stack, the forms with P pop it. The 80-bit store exists only as a
// popping one.
void TX86Assembler::FSt64(const TX86MemRef& Dest) { EmitFPUMem(0xDD, 2, Dest); }
void TX86Assembler::FStP64(const TX86MemRef& Dest) { EmitFPUMem(0xDD, 3, Dest); }
void TX86Assembler::FStP80(const TX86MemRef& Dest) { EmitFPUMem(0xDB, 7, Dest); }
// Truncates toward zero whatever rounding mode the control word holds.
void TX86Assembler::FISttP32(const TX86MemRef& Dest) { EmitFPUMem(0xDB, 1, Dest); }
void TX86Assembler::FLdCW(const TX86MemRef& Source) { EmitFPUMem(0xD9, 5, Source); }

void TX86Assembler::FStCW(const TX86MemRef& Dest) {
  // The wait prefix 0x9B lets pending floating-point exceptions surface before the control word is
  // stored. Emit places a REX prefix between the two bytes.
  TX86Instruction I = Make({0x9B, 0xD9});
  I.Reg1 = 7;
  I.Flags.Include(xfOpCodeBitsInDestReg);
  SetOperand(I, Dest);
  Emit(I);
}

// Pushes a copy of st(I), counted before the push; 0 duplicates the top.
void TX86Assembler::FLdSt(int32_t I) {
  assert(I >= 0 && I <= 7 && "an x87 slot");
  const uint8_t B[2] = {0xD9, static_cast<uint8_t>(0xC0 + I)};
  AppendBytes(B, 2);
}

// Copies the top to st(I), then pops; with 0 it merely drops the top value.
void TX86Assembler::FStPSt(int32_t I) {
  assert(I >= 0 && I <= 7 && "an x87 slot");
  const uint8_t B[2] = {0xDD, static_cast<uint8_t>(0xD8 + I)};
  AppendBytes(B, 2);
}

void TX86Assembler::FXch(int32_t I) {
  assert(I >= 0 && I <= 7 && "an x87 slot");
  const uint8_t B[2] = {0xD9, static_cast<uint8_t>(0xC8 + I)};
  AppendBytes(B, 2);
}

// FIncStP and FDecStP only turn the stack pointer; no register is marked empty or filled.
void TX86Assembler::FIncStP() { AppendBytes("\xD9\xF7", 2); }
void TX86Assembler::FDecStP() { AppendBytes("\xD9\xF6", 2); }
void TX86Assembler::FClEx() { AppendBytes("\x9B\xDB\xE2", 3); }
void TX86Assembler::FInit() { AppendBytes("\x9B\xDB\xE3", 3); }

// The reference is added right after the call, when its four-byte displacement field is the last
// thing written. Call already counts it in FCallCount.
void TX86Assembler::CallAddress(const void* Target) {
  auto* Routine = dynamic_cast<TRoutineAssembler*>(FCode);
  assert(Routine != nullptr && "external references need a routine assembler");
  assert(Target != nullptr && "a call target");
  Call(0);
  Routine->AddExternalRef(erGlobalFunction, const_cast<void*>(Target), -1);
}

void TX86Assembler::CallRoutine(TRoutine Routine, const TFloatConfiguration* Configuration) {
  // In arbitrary precision a handler of the software unit takes precedence; a routine without one
  // falls through to the native body.
  if (Configuration->GetPrecision() == fpHuge)
    if (const THugeRoutineProc Handler = GetHugeRoutineAddress(Routine)) {
      CallAddress(reinterpret_cast<const void*>(Handler));
      return;
    }
  const int32_t InlineSize = GetRoutineInlineSize(Routine);
  const void* Body = GetRoutineAddress(Routine);
  // Routines without a body are expanded by the code generator itself.
  assert(Body != nullptr && "a routine with a native body");
  // A size other than -1 means that the body is copied in place of a call, so its bytes must work
  // at any address. It still counts as a call in FCallCount.
  if (InlineSize != -1) {
    AppendBytes(Body, InlineSize);
    ++FCallCount;
  } else {
    CallAddress(Body);
  }
}

// Drops one reference to the object in R, which may be nil, and frees the object when its count is
// no longer positive. The condition flags are overwritten. Without an allocator nothing is saved,
// so no unpreserved register may then hold a value that is still needed.
void TX86Assembler::ReleaseObject(TX86Register R, TX86RegisterAllocator* Allocator) {
  // The header lies directly before the address in R, so the offset is negative: a count 8 bytes
  // into a 16-byte header would be at -8.
  constexpr int32_t RefCountOffset =
      static_cast<int32_t>(offsetof(TObjectHeader, RefCount)) - static_cast<int32_t>(sizeof(TObjectHeader));
  Test(xsNative, R, R);
  const int32_t IfNil = JccNear(ccEqual, 0);
  Dec(xs32Bit, MakeMemRef(R, RefCountOffset));
  // Tests the flags left by the decrement; no instruction that changes them may come between.
  const int32_t IfAlive = JccNear(ccGreater, 0);
  TX86RegisterState Saved{};
  if (Allocator != nullptr) {
    // The stores are emitted on the freeing path alone, so the model must return to this state
    // before the paths meet at End.
    Saved = Allocator->SaveState();
    Allocator->ClaimVolatile(0, xrNone);
  }
  // rsi first: R may be rdi.
  if (R != xrRsi) Mov(xsNative, xrRsi, R);
  Mov(xsNative, xrRdi, xrR14);
  CallAddress(reinterpret_cast<const void*>(&FreeObject));
  if (Allocator != nullptr) {
    // The registers are given up first, then reloaded with their saved items. All three paths thus
    // reach End with the same values in the same registers.
    Allocator->ReleaseVolatile(nullptr);
    Allocator->RestoreState(Saved);
  }
  const int32_t End = GetPosition();
  // Both jumps go to End. If IfNil is 109 and End is 150, the field at 105 receives 41.
  Patch32(IfNil - 4, End - IfNil);
  Patch32(IfAlive - 4, End - IfAlive);
}

// Loading into rsi spares ReleaseObject the move. The memory keeps its old reference, and rsi is
// overwritten even when the object lives on.
void TX86Assembler::ReleaseObjectAt(const TX86MemRef& Source) {
  Mov(xsNative, xrRsi, Source);
  ReleaseObject(xrRsi, nullptr);
}
