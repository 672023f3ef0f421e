/*
 * Checks the x86-64 encoder from several sides. One table of instruction forms is compared byte
 * for byte with the encoder's output, then laid out in a single blob and read back through
 * objdump. Further tests pin the condition code mappings, the external references that calls leave
 * behind, and the choice between inlining a routine and calling it. The smoke tests copy generated
 * code into an executable page and run it as a C++ function, so they rely on the System V
 * convention: integer arguments in rdi and rsi, results in rax or xmm0. Nearly every byte check
 * goes through the same hex text form.
 */
#include "compiler/CompX86Assembler.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompRoutines.h"

namespace {

// Bytes become two upper-case digits joined by single blanks, with no blank at the end, so Count
// bytes give 3 * Count - 1 characters and a count of zero gives an empty string. Tests that cut a
// piece out of the text rely on this spacing.
std::string X86AssemblerHex(const uint8_t* Bytes, int32_t Count) {
  std::string Text;
  // The longest piece is a blank, two digits and the terminating zero, which fills the four bytes
  // exactly.
  char Buffer[4];
  for (int32_t I = 0; I < Count; ++I) {
    std::snprintf(Buffer, sizeof(Buffer), I == 0 ? "%02X" : " %02X", Bytes[I]);
    Text += Buffer;
  }
  return Text;
}

std::string HexOf(const TCodeAssembler& Code) { return X86AssemblerHex(Code.GetBlock(), Code.GetSize()); }

using TEmitter = std::function<void(TX86Assembler&)>;

// One instruction form: what the encoder is asked for, the bytes the
// encoding rules give, and what a disassembler must read in them ("; "
// between instructions; {+N} stands for the address N bytes after the row's
// start).
struct TEncodingCase {
  TEmitter Emit;
  // Compared as text with the output of HexOf, so it needs upper-case digits and exactly one blank
  // between bytes.
  const char* Bytes;
  // Compared after Normalize has squeezed objdump's column padding, so it is written with single
  // blanks, in Intel syntax and with objdump's own spelling of numbers, such as 0xffffff80 for
  // -128 in a 32-bit add.
  const char* Disassembly;
};

// The defaults describe a plain [Base] operand. Passing xrNone as the base gives an absolute
// address, or an index with a displacement when an index is named.
TX86MemRef M(int32_t Base, int64_t Disp = 0, int32_t Index = xrNone, int32_t Scale = 1) {
  return MakeMemRef(Base, Disp, Index, Scale);
}

// Forces the four-byte displacement even where one byte or none would do: [rbx+8] becomes 8B 83 08
// 00 00 00, with the displacement in full. The instruction is taken by value, so the caller's copy
// keeps its flags.
TX86Instruction WithDisp32(TX86Instruction I) {
  I.Flags.Include(xfDisp32);
  return I;
}

// Builds the load by hand because the Mov calls in the table take no flags, and WithDisp32 needs
// an instruction it can still change before it goes to Emit. With no size flag set, opcode 8B
// reads 32 bits.
TX86Instruction LoadInstruction(TX86Register Dest, const TX86MemRef& Mem) {
  TX86Instruction I;
  I.OpCode[0] = 0x8B;
  I.Reg1 = Dest;
  I.Mem = Mem;
  I.Flags.Include(xfSrcIsMem);
  return I;
}

// Both table tests walk this same vector, and the disassembly test finds a row again by its index.
// The vector is built on first use and keeps its order, so a new row can go anywhere as long as
// its three parts agree.
const std::vector<TEncodingCase>& EncodingCases() {
  // Jump offsets are counted differently by the different calls. Jmp and Call count from the start
  // of the instruction: Jmp(129) stores 129 - 2 = 127 and still fits the short form, while
  // Jmp(130) takes the near form and stores 130 - 5 = 125. Jcc, JccNear and JmpNear count from the
  // end, so Jcc(ccLess, -10) stores F6 and lands at {-8}. An offset of 0 in Jmp, Jcc or Call gives
  // a four-byte field of zeros. Displacements outside the signed 32-bit range are loaded into r11,
  // which such a row overwrites.
  static const std::vector<TEncodingCase> Cases = {
      // Addressing forms.
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrR14, 432)); }, "49 8B 86 B0 01 00 00",
       "mov rax,QWORD PTR [r14+0x1b0]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrR15)); }, "49 8B 07", "mov rax,QWORD PTR [r15]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrR13)); }, "49 8B 45 00", "mov rax,QWORD PTR [r13+0x0]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrRbp)); }, "48 8B 45 00", "mov rax,QWORD PTR [rbp+0x0]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrRsp, 8)); }, "48 8B 44 24 08",
       "mov rax,QWORD PTR [rsp+0x8]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrRsp)); }, "48 8B 44 24 00", "mov rax,QWORD PTR [rsp+0x0]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrR12)); }, "49 8B 44 24 00", "mov rax,QWORD PTR [r12+0x0]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRcx, M(xrRbp, -8)); }, "48 8B 4D F8", "mov rcx,QWORD PTR [rbp-0x8]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRdx, M(xrRsi, 127)); }, "8B 56 7F", "mov edx,DWORD PTR [rsi+0x7f]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRdx, M(xrRsi, 128)); }, "8B 96 80 00 00 00",
       "mov edx,DWORD PTR [rsi+0x80]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRdx, M(xrRsi, -129)); }, "8B 96 7F FF FF FF",
       "mov edx,DWORD PTR [rsi-0x81]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrNone, 0x1000)); }, "48 8B 04 25 00 10 00 00",
       "mov rax,QWORD PTR ds:0x1000"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrNone, 0x123456789LL)); },
       "49 BB 89 67 45 23 01 00 00 00 49 8B 03", "movabs r11,0x123456789; mov rax,QWORD PTR [r11]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrRsi, 0x100000000LL)); },
       "49 BB 00 00 00 00 01 00 00 00 4A 8B 04 1E", "movabs r11,0x100000000; mov rax,QWORD PTR [rsi+r11*1]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, M(xrRsi, -0x80000001LL, xrRdi, 4)); },
       "49 BB FF FF FF 7F FF FF FF FF 4C 03 DE 49 8B 04 BB",
       "movabs r11,0xffffffff7fffffff; add r11,rsi; mov rax,QWORD PTR [r11+rdi*4]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRax, M(xrR13, 0, xrRcx, 2)); }, "41 8B 44 4D 00",
       "mov eax,DWORD PTR [r13+rcx*2+0x0]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRax, M(xrRbp, 0, xrR10, 8)); }, "42 8B 44 D5 00",
       "mov eax,DWORD PTR [rbp+r10*8+0x0]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRax, M(xrNone, 16, xrRcx, 8)); }, "8B 04 CD 10 00 00 00",
       "mov eax,DWORD PTR [rcx*8+0x10]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRax, M(xrRax, 0, xrRdx)); }, "8B 04 10",
       "mov eax,DWORD PTR [rax+rdx*1]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRax, M(xrRsp, 0, xrRdx)); }, "8B 04 14",
       "mov eax,DWORD PTR [rsp+rdx*1]"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrRax, M(xrRbx, 300, xrR9)); }, "42 8B 84 0B 2C 01 00 00",
       "mov eax,DWORD PTR [rbx+r9*1+0x12c]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrR8, M(xrR12, -4, xrR13, 4)); }, "4F 8B 44 AC FC",
       "mov r8,QWORD PTR [r12+r13*4-0x4]"},
      {[](TX86Assembler& A) { A.Emit(WithDisp32(LoadInstruction(xrRax, M(xrRbx, 8)))); }, "8B 83 08 00 00 00",
       "mov eax,DWORD PTR [rbx+0x8]"},
      {[](TX86Assembler& A) { A.Emit(WithDisp32(LoadInstruction(xrRax, M(xrRsp)))); }, "8B 84 24 00 00 00 00",
       "mov eax,DWORD PTR [rsp+0x0]"},
      {[](TX86Assembler& A) { A.Emit(WithDisp32(LoadInstruction(xrRax, M(xrRsi, 0, xrRcx, 2)))); },
       "8B 84 4E 00 00 00 00", "mov eax,DWORD PTR [rsi+rcx*2+0x0]"},
      // Group-1 immediates: no accumulator short forms.
      {[](TX86Assembler& A) { A.AddImm(xsNative, xrRax, 5); }, "48 83 C0 05", "add rax,0x5"},
      {[](TX86Assembler& A) { A.AddImm(xsNative, xrRax, 300); }, "48 81 C0 2C 01 00 00", "add rax,0x12c"},
      {[](TX86Assembler& A) { A.AddImm(xs32Bit, xrRax, -128); }, "83 C0 80", "add eax,0xffffff80"},
      {[](TX86Assembler& A) { A.AddImm(xs32Bit, xrRax, 128); }, "81 C0 80 00 00 00", "add eax,0x80"},
      {[](TX86Assembler& A) { A.AddImm(xs8Bit, xrRax, 5); }, "80 C0 05", "add al,0x5"},
      {[](TX86Assembler& A) { A.AddImm(xs8Bit, xrRsi, 5); }, "40 80 C6 05", "add sil,0x5"},
      {[](TX86Assembler& A) { A.AddImm(xs32Bit, M(xrR15, 16), 1); }, "41 83 47 10 01",
       "add DWORD PTR [r15+0x10],0x1"},
      {[](TX86Assembler& A) { A.AndImm(xs32Bit, xrRax, 0xFF); }, "81 E0 FF 00 00 00", "and eax,0xff"},
      {[](TX86Assembler& A) { A.AndImm(xsNative, xrRcx, -16); }, "48 83 E1 F0", "and rcx,0xfffffffffffffff0"},
      {[](TX86Assembler& A) { A.OrImm(xs32Bit, xrRdx, 1); }, "83 CA 01", "or edx,0x1"},
      {[](TX86Assembler& A) { A.OrImm(xs8Bit, xrRdi, 1); }, "40 80 CF 01", "or dil,0x1"},
      {[](TX86Assembler& A) { A.SubImm(xsNative, xrRsp, 40); }, "48 83 EC 28", "sub rsp,0x28"},
      {[](TX86Assembler& A) { A.SubImm(xs32Bit, M(xrRax, -16), 1); }, "83 68 F0 01", "sub DWORD PTR [rax-0x10],0x1"},
      {[](TX86Assembler& A) { A.CmpImm(xs32Bit, xrRcx, 1000); }, "81 F9 E8 03 00 00", "cmp ecx,0x3e8"},
      {[](TX86Assembler& A) { A.CmpImm(xs8Bit, M(xrRax), 0); }, "80 38 00", "cmp BYTE PTR [rax],0x0"},
      {[](TX86Assembler& A) { A.CmpImm(xs32Bit, xrRax, 7); }, "83 F8 07", "cmp eax,0x7"},
      // reg, r/m.
      {[](TX86Assembler& A) { A.Add(xsNative, xrRax, xrRcx); }, "48 03 C1", "add rax,rcx"},
      {[](TX86Assembler& A) { A.Add(xs8Bit, xrRax, xrRsi); }, "40 02 C6", "add al,sil"},
      {[](TX86Assembler& A) { A.Sub(xsNative, xrR8, M(xrRsp, 16)); }, "4C 2B 44 24 10",
       "sub r8,QWORD PTR [rsp+0x10]"},
      {[](TX86Assembler& A) { A.Sub(xs32Bit, xrRax, xrRdx); }, "2B C2", "sub eax,edx"},
      {[](TX86Assembler& A) { A.Cmp(xs32Bit, xrRax, xrRdx); }, "3B C2", "cmp eax,edx"},
      {[](TX86Assembler& A) { A.Cmp(xs32Bit, xrR10, M(xrR14, 8)); }, "45 3B 56 08", "cmp r10d,DWORD PTR [r14+0x8]"},
      {[](TX86Assembler& A) { A.Cmp(xsNative, xrR15, M(xrR15)); }, "4D 3B 3F", "cmp r15,QWORD PTR [r15]"},
      {[](TX86Assembler& A) { A.Cmp(xs8Bit, xrRcx, M(xrRdx)); }, "3A 0A", "cmp cl,BYTE PTR [rdx]"},
      {[](TX86Assembler& A) { A.Test(xsNative, xrRax, xrRax); }, "48 85 C0", "test rax,rax"},
      {[](TX86Assembler& A) { A.Test(xs8Bit, xrRsi, xrRdi); }, "40 84 F7", "test dil,sil"},
      {[](TX86Assembler& A) { A.Test(xs8Bit, xrRax, xrRax); }, "84 C0", "test al,al"},
      {[](TX86Assembler& A) { A.Xor(xs32Bit, xrRax, xrRax); }, "33 C0", "xor eax,eax"},
      {[](TX86Assembler& A) { A.Xor(xsNative, xrR9, xrR9); }, "4D 33 C9", "xor r9,r9"},
      // One-operand groups.
      {[](TX86Assembler& A) { A.Inc(xs32Bit, xrRcx); }, "FF C1", "inc ecx"},
      {[](TX86Assembler& A) { A.Inc(xs8Bit, xrRbx); }, "FE C3", "inc bl"},
      {[](TX86Assembler& A) { A.Dec(xsNative, xrR12); }, "49 FF CC", "dec r12"},
      {[](TX86Assembler& A) { A.Dec(xs32Bit, M(xrRax, -16)); }, "FF 48 F0", "dec DWORD PTR [rax-0x10]"},
      {[](TX86Assembler& A) { A.Neg(xsNative, xrRax); }, "48 F7 D8", "neg rax"},
      {[](TX86Assembler& A) { A.Neg(xs8Bit, xrRsp); }, "40 F6 DC", "neg spl"},
      {[](TX86Assembler& A) { A.Shl(xs32Bit, xrRcx, 3); }, "C1 E1 03", "shl ecx,0x3"},
      {[](TX86Assembler& A) { A.Shl(xsNative, xrRax, 1); }, "48 C1 E0 01", "shl rax,0x1"},
      {[](TX86Assembler& A) { A.Shl(xs8Bit, xrRbp, 1); }, "40 C0 E5 01", "shl bpl,0x1"},
      {[](TX86Assembler& A) { A.IMul(xs32Bit, xrRax, xrRcx); }, "0F AF C1", "imul eax,ecx"},
      {[](TX86Assembler& A) { A.IMul(xsNative, xrRdx, M(xrRbx, 8)); }, "48 0F AF 53 08",
       "imul rdx,QWORD PTR [rbx+0x8]"},
      {[](TX86Assembler& A) { A.IMul(xs32Bit, xrRax, xrRcx, 10); }, "6B C1 0A", "imul eax,ecx,0xa"},
      {[](TX86Assembler& A) { A.IMul(xsNative, xrR8, xrR9, 1000); }, "4D 69 C1 E8 03 00 00", "imul r8,r9,0x3e8"},
      {[](TX86Assembler& A) { A.Lea(xsNative, xrRdi, M(xrRsp, 32)); }, "48 8D 7C 24 20", "lea rdi,[rsp+0x20]"},
      {[](TX86Assembler& A) { A.Lea(xsNative, xrRax, M(xrRcx, 0, xrRdx, 8)); }, "48 8D 04 D1",
       "lea rax,[rcx+rdx*8]"},
      // Moves.
      {[](TX86Assembler& A) { A.MovImm(xs32Bit, xrRax, 5); }, "B8 05 00 00 00", "mov eax,0x5"},
      {[](TX86Assembler& A) { A.MovImm(xs32Bit, xrR10, 1); }, "41 BA 01 00 00 00", "mov r10d,0x1"},
      {[](TX86Assembler& A) { A.MovImm(xsNative, xrRax, 5); }, "48 B8 05 00 00 00 00 00 00 00", "movabs rax,0x5"},
      {[](TX86Assembler& A) { A.MovImm(xsNative, xrR11, -1); }, "49 BB FF FF FF FF FF FF FF FF",
       "movabs r11,0xffffffffffffffff"},
      {[](TX86Assembler& A) { A.MovImm(xs8Bit, xrRcx, 7); }, "B1 07", "mov cl,0x7"},
      {[](TX86Assembler& A) { A.MovImm(xs8Bit, xrRsi, 1); }, "40 B6 01", "mov sil,0x1"},
      {[](TX86Assembler& A) { A.MovImm(xs8Bit, xrR9, 1); }, "41 B1 01", "mov r9b,0x1"},
      {[](TX86Assembler& A) { A.MovImm(xs32Bit, M(xrR15, 8), 42); }, "41 C7 47 08 2A 00 00 00",
       "mov DWORD PTR [r15+0x8],0x2a"},
      {[](TX86Assembler& A) { A.MovImm(xs8Bit, M(xrRax), 1); }, "C6 00 01", "mov BYTE PTR [rax],0x1"},
      {[](TX86Assembler& A) { A.MovImm(xsNative, M(xrRbp, -16), -1); }, "48 C7 45 F0 FF FF FF FF",
       "mov QWORD PTR [rbp-0x10],0xffffffffffffffff"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, M(xrRbp, -4), xrRax); }, "89 45 FC", "mov DWORD PTR [rbp-0x4],eax"},
      {[](TX86Assembler& A) { A.Mov(xs8Bit, M(xrRbx), xrRsi); }, "40 88 33", "mov BYTE PTR [rbx],sil"},
      {[](TX86Assembler& A) { A.Mov(xs8Bit, xrRsi, M(xrRax)); }, "40 8A 30", "mov sil,BYTE PTR [rax]"},
      {[](TX86Assembler& A) { A.Mov(xsNative, M(xrR14, 432), xrR9); }, "4D 89 8E B0 01 00 00",
       "mov QWORD PTR [r14+0x1b0],r9"},
      {[](TX86Assembler& A) { A.Mov(xsNative, xrRax, xrRcx); }, "48 89 C8", "mov rax,rcx"},
      {[](TX86Assembler& A) { A.Mov(xs32Bit, xrR8, xrRax); }, "41 89 C0", "mov r8d,eax"},
      {[](TX86Assembler& A) { A.Mov(xs8Bit, xrRdi, xrRax); }, "40 88 C7", "mov dil,al"},
      {[](TX86Assembler& A) { A.Mov(xsDouble, xrR9, M(xrR14, 432)); }, "F2 45 0F 10 8E B0 01 00 00",
       "movsd xmm9,QWORD PTR [r14+0x1b0]"},
      {[](TX86Assembler& A) { A.Mov(xsDouble, xrRax, xrRcx); }, "F2 0F 10 C1", "movsd xmm0,xmm1"},
      {[](TX86Assembler& A) { A.Mov(xsDouble, xrR15, xrR8); }, "F2 45 0F 10 F8", "movsd xmm15,xmm8"},
      {[](TX86Assembler& A) { A.Mov(xsDouble, M(xrRsp, 8), xrRdx); }, "F2 0F 11 54 24 08",
       "movsd QWORD PTR [rsp+0x8],xmm2"},
      {[](TX86Assembler& A) { A.Mov(xsDouble, xrRax, M(xrNone, 0x7FFF00000000LL)); },
       "49 BB 00 00 00 00 FF 7F 00 00 F2 41 0F 10 03", "movabs r11,0x7fff00000000; movsd xmm0,QWORD PTR [r11]"},
      {[](TX86Assembler& A) { A.CMov(ccAboveEqual, xs32Bit, xrRax, xrRcx); }, "0F 43 C1", "cmovae eax,ecx"},
      {[](TX86Assembler& A) { A.CMov(ccLess, xsNative, xrR12, xrRax); }, "4C 0F 4C E0", "cmovl r12,rax"},
      {[](TX86Assembler& A) { A.SetCC(ccLess, xrRax); }, "0F 9C C0", "setl al"},
      {[](TX86Assembler& A) { A.SetCC(ccEqual, xrRsi); }, "40 0F 94 C6", "sete sil"},
      {[](TX86Assembler& A) { A.SetCC(ccNotEqual, xrR9); }, "41 0F 95 C1", "setne r9b"},
      {[](TX86Assembler& A) { A.SetCC(ccUnsigned, xrRbx); }, "0F 99 C3", "setns bl"},
      {[](TX86Assembler& A) { A.Push(xrRbx); }, "53", "push rbx"},
      {[](TX86Assembler& A) { A.Push(xrR12); }, "41 54", "push r12"},
      {[](TX86Assembler& A) { A.Pop(xrR15); }, "41 5F", "pop r15"},
      {[](TX86Assembler& A) { A.Pop(xrRbp); }, "5D", "pop rbp"},
      {[](TX86Assembler& A) { A.Nop(); }, "90", "nop"},
      {[](TX86Assembler& A) { A.Ret(); }, "C3", "ret"},
      // Calls and jumps.
      {[](TX86Assembler& A) { A.Call(0); }, "E8 00 00 00 00", "call {+5}"},
      {[](TX86Assembler& A) { A.Call(0x100); }, "E8 FB 00 00 00", "call {+256}"},
      {[](TX86Assembler& A) { A.Call(-16); }, "E8 EB FF FF FF", "call {-16}"},
      {[](TX86Assembler& A) { A.CallIndirect(xrRax); }, "FF D0", "call rax"},
      {[](TX86Assembler& A) { A.CallIndirect(xrR11); }, "41 FF D3", "call r11"},
      {[](TX86Assembler& A) { A.CallIndirect(M(xrRax, 8)); }, "FF 50 08", "call QWORD PTR [rax+0x8]"},
      {[](TX86Assembler& A) { A.Jmp(0); }, "E9 00 00 00 00", "jmp {+5}"},
      {[](TX86Assembler& A) { A.Jmp(10); }, "EB 08", "jmp {+10}"},
      {[](TX86Assembler& A) { A.Jmp(-10); }, "EB F4", "jmp {-10}"},
      {[](TX86Assembler& A) { A.Jmp(129); }, "EB 7F", "jmp {+129}"},
      {[](TX86Assembler& A) { A.Jmp(130); }, "E9 7D 00 00 00", "jmp {+130}"},
      {[](TX86Assembler& A) { A.Jmp(-126); }, "EB 80", "jmp {-126}"},
      {[](TX86Assembler& A) { A.Jmp(-127); }, "E9 7C FF FF FF", "jmp {-127}"},
      {[](TX86Assembler& A) { A.JmpIndirect(M(xrR11)); }, "41 FF 23", "jmp QWORD PTR [r11]"},
      {[](TX86Assembler& A) { A.Jcc(ccEqual, 0); }, "0F 84 00 00 00 00", "je {+6}"},
      {[](TX86Assembler& A) { A.Jcc(ccLess, -10); }, "7C F6", "jl {-8}"},
      {[](TX86Assembler& A) { A.Jcc(ccGreater, 300); }, "0F 8F 2C 01 00 00", "jg {+306}"},
      {[](TX86Assembler& A) { A.Jcc(ccBelow, 5, bhTaken); }, "3E 72 05", "ds jb {+8}"},
      {[](TX86Assembler& A) { A.Jcc(ccAbove, 0, bhNotTaken); }, "2E 0F 87 00 00 00 00", "cs ja {+7}"},
      {[](TX86Assembler& A) { A.JmpNear(5); }, "E9 05 00 00 00", "jmp {+10}"},
      {[](TX86Assembler& A) { A.JccNear(ccSigned, -6); }, "0F 88 FA FF FF FF", "js {+0}"},
      // SSE2.
      {[](TX86Assembler& A) { A.AddSD(0, 1); }, "F2 0F 58 C1", "addsd xmm0,xmm1"},
      {[](TX86Assembler& A) { A.SubSD(3, M(xrRax)); }, "F2 0F 5C 18", "subsd xmm3,QWORD PTR [rax]"},
      {[](TX86Assembler& A) { A.MulSD(10, 2); }, "F2 44 0F 59 D2", "mulsd xmm10,xmm2"},
      {[](TX86Assembler& A) { A.DivSD(1, M(xrR11)); }, "F2 41 0F 5E 0B", "divsd xmm1,QWORD PTR [r11]"},
      {[](TX86Assembler& A) { A.SqrtSD(0, 0); }, "F2 0F 51 C0", "sqrtsd xmm0,xmm0"},
      {[](TX86Assembler& A) { A.CvtSI2SD(0, xrRax); }, "F2 0F 2A C0", "cvtsi2sd xmm0,eax"},
      {[](TX86Assembler& A) { A.CvtSI2SD(1, M(xrRsi, 4)); }, "F2 0F 2A 4E 04", "cvtsi2sd xmm1,DWORD PTR [rsi+0x4]"},
      {[](TX86Assembler& A) { A.CvtSD2SI(xrRax, 3); }, "F2 0F 2D C3", "cvtsd2si eax,xmm3"},
      {[](TX86Assembler& A) { A.CvtSD2SI(xrR8, 9); }, "F2 45 0F 2D C1", "cvtsd2si r8d,xmm9"},
      {[](TX86Assembler& A) { A.ComISD(0, 1); }, "66 0F 2F C1", "comisd xmm0,xmm1"},
      {[](TX86Assembler& A) { A.ComISD(8, 1); }, "66 44 0F 2F C1", "comisd xmm8,xmm1"},
      {[](TX86Assembler& A) { A.AndPD(0, M(xrR11)); }, "66 41 0F 54 03", "andpd xmm0,XMMWORD PTR [r11]"},
      {[](TX86Assembler& A) { A.XorPD(2, 2); }, "66 0F 57 D2", "xorpd xmm2,xmm2"},
      {[](TX86Assembler& A) { A.MovAPD(1, 12); }, "66 41 0F 28 CC", "movapd xmm1,xmm12"},
      {[](TX86Assembler& A) { A.MovAPS(0, M(xrRsp, 16)); }, "0F 28 44 24 10", "movaps xmm0,XMMWORD PTR [rsp+0x10]"},
      {[](TX86Assembler& A) { A.MovAPS(M(xrR15, 32), 9); }, "45 0F 29 4F 20", "movaps XMMWORD PTR [r15+0x20],xmm9"},
      {[](TX86Assembler& A) { A.UnpckLPD(9, 2); }, "66 44 0F 14 CA", "unpcklpd xmm9,xmm2"},
      {[](TX86Assembler& A) { A.MovUPD(M(xrR14, 0x1B0), 11); }, "66 45 0F 11 9E B0 01 00 00",
       "movupd XMMWORD PTR [r14+0x1b0],xmm11"},
      {[](TX86Assembler& A) { A.LdMXCSR(M(xrRsp, 4)); }, "0F AE 54 24 04", "ldmxcsr DWORD PTR [rsp+0x4]"},
      {[](TX86Assembler& A) { A.StMXCSR(M(xrR14, 8)); }, "41 0F AE 5E 08", "stmxcsr DWORD PTR [r14+0x8]"},
      // x87.
      {[](TX86Assembler& A) { A.FLd64(M(xrRax)); }, "DD 00", "fld QWORD PTR [rax]"},
      {[](TX86Assembler& A) { A.FLd80(M(xrR15, 16)); }, "41 DB 6F 10", "fld TBYTE PTR [r15+0x10]"},
      {[](TX86Assembler& A) { A.FILd32(M(xrRsp)); }, "DB 44 24 00", "fild DWORD PTR [rsp+0x0]"},
      {[](TX86Assembler& A) { A.FSt64(M(xrRbp, -8)); }, "DD 55 F8", "fst QWORD PTR [rbp-0x8]"},
      {[](TX86Assembler& A) { A.FStP64(M(xrRbx)); }, "DD 1B", "fstp QWORD PTR [rbx]"},
      {[](TX86Assembler& A) { A.FStP80(M(xrRcx, 32)); }, "DB 79 20", "fstp TBYTE PTR [rcx+0x20]"},
      {[](TX86Assembler& A) { A.FISttP32(M(xrRsp, 4)); }, "DB 4C 24 04", "fisttp DWORD PTR [rsp+0x4]"},
      {[](TX86Assembler& A) { A.FLdSt(3); }, "D9 C3", "fld st(3)"},
      {[](TX86Assembler& A) { A.FStPSt(0); }, "DD D8", "fstp st(0)"},
      {[](TX86Assembler& A) { A.FXch(1); }, "D9 C9", "fxch st(1)"},
      {[](TX86Assembler& A) { A.FIncStP(); }, "D9 F7", "fincstp"},
      {[](TX86Assembler& A) { A.FDecStP(); }, "D9 F6", "fdecstp"},
      {[](TX86Assembler& A) { A.FClEx(); }, "9B DB E2", "fclex"},
      {[](TX86Assembler& A) { A.FInit(); }, "9B DB E3", "finit"},
      {[](TX86Assembler& A) { A.FLdCW(M(xrRsp, 8)); }, "D9 6C 24 08", "fldcw WORD PTR [rsp+0x8]"},
      {[](TX86Assembler& A) { A.FStCW(M(xrRsp, 8)); }, "9B D9 7C 24 08", "fstcw WORD PTR [rsp+0x8]"},
      // The REX prefix follows the wait prefix.
      {[](TX86Assembler& A) { A.FStCW(M(xrR14, 8)); }, "9B 41 D9 7E 08", "fstcw WORD PTR [r14+0x8]"},
  };
  return Cases;
}

TEST(X86Assembler, EncodingTable) {
  for (const TEncodingCase& Case : EncodingCases()) {
    // A fresh buffer for each row puts every instruction at position 0 and keeps one wrong length
    // from shifting the rows after it.
    TCodeAssembler Code;
    TX86Assembler Assembler(&Code);
    Case.Emit(Assembler);
    // The disassembly serves as the label of a failing row, since the bytes alone don't tell which
    // form was meant.
    EXPECT_EQ(HexOf(Code), Case.Bytes) << Case.Disassembly;
  }
}

// Runs of blanks become one space; none at the end.
std::string Normalize(const std::string& Text) {
  std::string Result;
  for (const char C : Text) {
    if (C == ' ' || C == '\t' || C == '\n') {
      // A blank is added only after some text that doesn't already end in one, which drops leading
      // blanks and merges runs: "mov    rax" becomes "mov rax". At most one blank can be left at
      // the end for the loop below to remove.
      if (!Result.empty() && Result.back() != ' ') Result += ' ';
    } else {
      Result += C;
    }
  }
  while (!Result.empty() && Result.back() == ' ') Result.pop_back();
  return Result;
}

// The disassembly of Code as objdump reads it, by instruction address.
bool X86AssemblerDisassemble(const std::vector<uint8_t>& Code, std::map<int32_t, std::string>& Lines) {
  // Probing for the tool first lets the caller skip its test where objdump isn't installed. The
  // output of the probe is thrown away, and only the exit status counts.
  if (system("objdump --version > /dev/null 2>&1") != 0) return false;
  // mkstemp replaces the six X characters in place, so the path has to be a writable array, and it
  // holds the real file name only after that call.
  char Path[] = "/tmp/kx_x86_encodings_XXXXXX";
  const int Fd = mkstemp(Path);
  if (Fd < 0) return false;
  // A short or failed write leaves Written false. No dump is made then, Lines stays empty and the
  // function returns false, but the file is still removed.
  const bool Written = write(Fd, Code.data(), Code.size()) == static_cast<ssize_t>(Code.size());
  // Closed before objdump opens the file by name.
  close(Fd);
  std::string Output;
  if (Written) {
    // The file is raw bytes with no header, so the format and the machine have to be named, and -D
    // is needed to disassemble data that isn't marked as code. Addresses then start at 0 and equal
    // offsets into Code.
    const std::string Command = std::string("objdump -D -b binary -m i386:x86-64 -M intel ") + Path;
    if (FILE* Pipe = popen(Command.c_str(), "r")) {
      char Buffer[512];
      while (fgets(Buffer, sizeof(Buffer), Pipe) != nullptr) Output += Buffer;
      pclose(Pipe);
    }
  }
  // Reached on each path once the temporary file exists, including a failed write or a pipe that
  // couldn't be opened.
  unlink(Path);
  // "   1f:\t48 8b 07 \tmov    rax,QWORD PTR [r15]"; lines that only
  // continue the bytes of a long instruction have no second tab.
  size_t Start = 0;
  while (Start < Output.size()) {
    size_t End = Output.find('\n', Start);
    if (End == std::string::npos) End = Output.size();
    const std::string Line = Output.substr(Start, End - Start);
    // If the last line has no newline, End is the size of the output, so Start moves past it and
    // the loop ends.
    Start = End + 1;
    // Instruction lines have a colon followed directly by a tab after the address. Titles and
    // blank lines lack that pair and are dropped here.
    const size_t Colon = Line.find(":\t");
    if (Colon == std::string::npos) continue;
    const size_t Tab = Line.find('\t', Colon + 2);
    if (Tab == std::string::npos) continue;
    const std::string Address = Normalize(Line.substr(0, Colon));
    // Only a pure hexadecimal address goes on to std::stol, which would throw on text it can't
    // read as a number.
    if (Address.empty() || Address.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    // The key is the byte offset of the instruction. The map keeps the offsets sorted, which lets
    // the caller take out one row with lower_bound.
    Lines[static_cast<int32_t>(std::stol(Address, nullptr, 16))] = Normalize(Line.substr(Tab + 1));
  }
  // An empty map means that nothing was read, whether the write, the pipe or the parsing came to
  // nothing.
  return !Lines.empty();
}

// {+N} and {-N}: the address N bytes from the row's start, as objdump prints it.
std::string ExpandTargets(const std::string& Text, int32_t RowStart) {
  std::string Result;
  size_t Last = 0;
  // Each search resumes behind the last closing brace, so text between targets is copied
  // unchanged, and a row without braces skips the loop altogether.
  for (size_t Open = Text.find('{'); Open != std::string::npos; Open = Text.find('{', Last)) {
    const size_t Close = Text.find('}', Open);
    Result += Text.substr(Last, Open - Last);
    char Buffer[32];
    // std::stoi accepts the leading plus or minus sign. In a row starting at 256, {+5} becomes
    // 0x105 and {-16} becomes 0xf0.
    std::snprintf(Buffer, sizeof(Buffer), "0x%x", RowStart + std::stoi(Text.substr(Open + 1, Close - Open - 1)));
    Result += Buffer;
    Last = Close + 1;
  }
  // Adds what follows the last target, or the whole text when there was none.
  return Result + Text.substr(Last);
}

// The table's bytes where the encoder's rules leave a choice differ from
// what an assembler would pick; a disassembler must still read the intended
// instruction in every row.
TEST(X86Assembler, EncodingTableDisassembles) {
  std::vector<uint8_t> All;
  std::vector<int32_t> Starts;
  // Each row starts 256 bytes after the previous one, so that the relative
  // targets of the jump rows land on padding, never before the blob.
  TCodeAssembler Code;
  TX86Assembler Assembler(&Code);
  for (const TEncodingCase& Case : EncodingCases()) {
    const int32_t Start = static_cast<int32_t>(Starts.size()) * 256 + 256;
    while (Code.GetSize() < Start) Assembler.Nop();
    Starts.push_back(Start);
    Case.Emit(Assembler);
  }
  // Copied only after the last row is emitted, so that the blob handed to objdump is complete.
  All.assign(Code.GetBlock(), Code.GetBlock() + Code.GetSize());
  std::map<int32_t, std::string> Lines;
  // A false result skips the test instead of failing it. EncodingTable still checks the bytes on
  // such a machine.
  if (!X86AssemblerDisassemble(All, Lines)) GTEST_SKIP() << "objdump is not available";
  for (size_t I = 0; I < Starts.size(); ++I) {
    const int32_t Start = Starts[I];
    // The last row has no successor and ends with the code itself, as no padding follows it.
    const int32_t End = I + 1 < Starts.size() ? Starts[I + 1] : Code.GetSize();
    std::string Got;
    // Starts at the first instruction at or after the row's start and stops before the next row,
    // so rows that hold two or three instructions are gathered whole.
    for (auto It = Lines.lower_bound(Start); It != Lines.end() && It->first < End; ++It) {
      // Drops the padding between rows. A nop that belongs to a row is dropped as well, which is
      // why the Nop row is passed over below.
      if (It->second == "nop") continue;
      // The separator is the one the table uses between instructions.
      if (!Got.empty()) Got += "; ";
      Got += It->second;
    }
    const TEncodingCase& Case = EncodingCases()[I];
    // Targets are expanded here rather than in the table because objdump prints absolute
    // addresses, which depend on where the row was placed.
    const std::string Want = ExpandTargets(Case.Disassembly, Start);
    if (Want == "nop") continue;
    EXPECT_EQ(Got, Want) << Case.Bytes;
  }
}

// Negation gives the condition that holds exactly when the first doesn't, while exchange gives the
// one to test after the two compared operands have swapped places. For a > b the first is a <= b
// and the second is b < a.
TEST(X86Assembler, ConditionTable) {
  struct TRow {
    TX86ConditionCode Condition;
    // The low four bits of the jcc, setcc and cmovcc opcodes. For ccLess this is 12, which gives
    // 7C for the short jump and 0F 9C for setl. In each row the negated condition has the same
    // number with its lowest bit flipped, as with 4 and 5.
    uint8_t Nibble;
    TX86ConditionCode Negated;
    // Equality is symmetric and maps to itself. The ordered conditions keep their equality part
    // and turn around, so ccAboveEqual becomes ccBelowEqual and not ccBelow. The two sign
    // conditions are left as they are.
    TX86ConditionCode Exchanged;
  };
  const TRow Rows[] = {{ccEqual, 4, ccNotEqual, ccEqual},
                       {ccNotEqual, 5, ccEqual, ccNotEqual},
                       {ccAbove, 7, ccBelowEqual, ccBelow},
                       {ccAboveEqual, 3, ccBelow, ccBelowEqual},
                       {ccBelow, 2, ccAboveEqual, ccAbove},
                       {ccBelowEqual, 6, ccAbove, ccAboveEqual},
                       {ccGreater, 15, ccLessEqual, ccLess},
                       {ccGreaterEqual, 13, ccLess, ccLessEqual},
                       {ccLess, 12, ccGreaterEqual, ccGreater},
                       {ccLessEqual, 14, ccGreater, ccGreaterEqual},
                       {ccSigned, 8, ccUnsigned, ccSigned},
                       {ccUnsigned, 9, ccSigned, ccUnsigned}};
  for (const TRow& Row : Rows) {
    EXPECT_EQ(ConditionNibble(Row.Condition), Row.Nibble);
    EXPECT_EQ(NegateCondition(Row.Condition), Row.Negated);
    EXPECT_EQ(ExchangeCondition(Row.Condition), Row.Exchanged);
    // Negation is its own inverse, and so is the exchange of operands.
    EXPECT_EQ(NegateCondition(NegateCondition(Row.Condition)), Row.Condition);
    EXPECT_EQ(ExchangeCondition(ExchangeCondition(Row.Condition)), Row.Condition);
  }
}

TEST(X86Assembler, CallAddressRecordsAGlobalFunctionReference) {
  TRoutineAssembler Code;
  TX86Assembler Assembler(&Code);
  // Moves the call away from position 0, so a position counted from the call instead of from the
  // start of the code would be noticed.
  Assembler.Nop();
  int Target = 0;
  Assembler.CallAddress(&Target);
  // The displacement is left as four zero bytes. Whoever places the code has to fill it in from
  // the recorded reference.
  EXPECT_EQ(HexOf(Code), "90 E8 00 00 00 00");
  // An ASSERT, because reading reference 0 makes sense only when there is one.
  ASSERT_EQ(Code.GetExternalRefs()->GetCount(), 1);
  const TExternalRef Ref = Code.GetExternalRefs()->GetRef(0);
  EXPECT_EQ(Ref.RefType, erGlobalFunction);
  // Points at the displacement field and not at the opcode: the nop is byte 0, E8 is byte 1 and
  // the field takes bytes 2 to 5.
  EXPECT_EQ(Ref.Position, 2);
  EXPECT_EQ(Ref.Index, -1);
  EXPECT_EQ(Ref.Target, &Target);
}

TEST(X86Assembler, CallRoutineInlinesOrCalls) {
  // The configuration's precision decides both whether a routine is inlined and which address a
  // call gets, so the same checks run under each of the three.
  for (const TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(Precision);
    SCOPED_TRACE(Precision);
    // An inline body is copied up to its RET; in arbitrary precision only a
    // routine that keeps its native body there (rtiMod) is.
    {
      const TRoutine Routine = Precision == fpHuge ? rtiMod : rtfAdd;
      TRoutineAssembler Code;
      TX86Assembler Assembler(&Code);
      const int32_t Size = GetRoutineInlineSize(Routine);
      // A size of zero would make the comparison below succeed without comparing any bytes.
      ASSERT_GT(Size, 0);
      Assembler.CallRoutine(Routine, &Configuration);
      // The buffer holds the copied body and nothing more: no call around it and no return that
      // would leave the surrounding code early.
      ASSERT_EQ(Code.GetSize(), Size);
      EXPECT_EQ(std::memcmp(Code.GetBlock(), GetRoutineAddress(Routine), static_cast<size_t>(Size)), 0);
      // The copy needs no address filled in later, so no reference may be recorded.
      EXPECT_EQ(Code.GetExternalRefs()->GetCount(), 0);
    }
    // Called: rel32 to the native entry, or in arbitrary precision to the
    // handler, also for a routine whose native body would be copied.
    for (const TRoutine Routine : {rtfPower, rtfAdd}) {
      // Outside arbitrary precision rtfAdd is inlined, as the block above checks, so there is no
      // call to look at.
      if (Precision != fpHuge && Routine == rtfAdd) continue;
      TRoutineAssembler Code;
      TX86Assembler Assembler(&Code);
      Assembler.CallRoutine(Routine, &Configuration);
      EXPECT_EQ(HexOf(Code), "E8 00 00 00 00");
      ASSERT_EQ(Code.GetExternalRefs()->GetCount(), 1);
      EXPECT_EQ(Code.GetExternalRefs()->GetRef(0).RefType, erGlobalFunction);
      const void* Target = Precision == fpHuge ? reinterpret_cast<const void*>(GetHugeRoutineAddress(Routine))
                                               : GetRoutineAddress(Routine);
      // Rules out a missing address first, since two null pointers would otherwise compare as
      // equal.
      ASSERT_NE(Target, nullptr);
      EXPECT_EQ(Code.GetExternalRefs()->GetRef(0).Target, Target);
    }
  }
}

// Code written into a fresh page while it is writable, then made executable
// (never both).
class TExecutablePage {
public:
  // The mapping is one system page long and the copy takes its length from the code, so the code
  // has to fit in a page. Any patching has to be finished before construction, because the copy is
  // taken here and the page can't be written afterwards.
  explicit TExecutablePage(const TCodeAssembler& Code) : FSize(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    FPage = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (FPage == MAP_FAILED) throw std::runtime_error("mmap failed");
    std::memcpy(FPage, Code.GetBlock(), static_cast<size_t>(Code.GetSize()));
    // Replaces the write permission with the execute permission rather than adding to it.
    if (mprotect(FPage, FSize, PROT_READ | PROT_EXEC) != 0) throw std::runtime_error("mprotect failed");
  }
  // Function pointers obtained from As dangle from here on, so the page has to outlive the calls
  // made through them.
  ~TExecutablePage() { munmap(FPage, FSize); }
  // A copied object would hold the same mapping, and the second destructor would unmap it again.
  TExecutablePage(const TExecutablePage&) = delete;
  TExecutablePage& operator=(const TExecutablePage&) = delete;

  // Nothing checks the type F against the code. The caller has to name a signature whose argument
  // and result registers match what the emitted instructions use.
  template <class F>
  F As() const {
    return reinterpret_cast<F>(FPage);
  }

private:
  size_t FSize;
  void* FPage;
};

// Has static storage, so its address stays fixed and can be written into generated code as an
// absolute operand.
int64_t GlobalValue = 1234567;

TEST(X86Assembler, SmokeAddsFiveToTheArgument) {
  TCodeAssembler Code;
  TX86Assembler A(&Code);
  A.Mov(xsNative, xrRax, xrRdi);
  A.AddImm(xsNative, xrRax, 5);
  A.Ret();
  TExecutablePage Page(Code);
  auto F = Page.As<int64_t (*)(int64_t)>();
  EXPECT_EQ(F(37), 42);
  EXPECT_EQ(F(-5), 0);
}

TEST(X86Assembler, SmokeAddressingForms) {
  // p[i] + p[1] + the global value (an absolute address, through r11 above
  // 2 GB) + p[0] read through r12, r13 and rbp + 7 read at [rsp].
  TCodeAssembler Code;
  TX86Assembler A(&Code);
  // rbp, r12 and r13 belong to the caller under the calling convention. They are saved here
  // because the test uses them as base registers, and they are restored below in reverse order.
  A.Push(xrRbp);
  A.Push(xrR12);
  A.Push(xrR13);
  A.Mov(xsNative, xrRax, M(xrRdi, 0, xrRsi, 8));
  A.Add(xsNative, xrRax, M(xrRdi, 8));
  A.Add(xsNative, xrRax, M(xrNone, reinterpret_cast<intptr_t>(&GlobalValue)));
  // These three bases don't have the plain encoding. r12 shares its low bits with rsp and needs a
  // SIB byte, while r13 and rbp need a displacement byte even when it is zero.
  A.Mov(xsNative, xrR12, xrRdi);
  A.Mov(xsNative, xrR13, xrRdi);
  A.Mov(xsNative, xrRbp, xrRdi);
  A.Add(xsNative, xrRax, M(xrR12));
  A.Add(xsNative, xrRax, M(xrR13));
  A.Add(xsNative, xrRax, M(xrRbp));
  // Writing ecx clears the upper half of rcx, so the 64-bit push stores exactly 7.
  A.MovImm(xs32Bit, xrRcx, 7);
  A.Push(xrRcx);
  A.Add(xsNative, xrRax, M(xrRsp));
  // Takes the pushed 7 off the stack again. Without it the pops below would restore the wrong
  // registers and the return would use a wrong address.
  A.Pop(xrRcx);
  A.Pop(xrR13);
  A.Pop(xrR12);
  A.Pop(xrRbp);
  A.Ret();
  TExecutablePage Page(Code);
  auto F = Page.As<int64_t (*)(const int64_t*, int64_t)>();
  const int64_t P[4] = {1000, 20, 300, 4};
  // With i = 3 the sum is P[3] = 4, P[1] = 20, the global value, three times P[0] = 3000, and 7.
  EXPECT_EQ(F(P, 3), 4 + 20 + GlobalValue + 3000 + 7);
  EXPECT_EQ(F(P, 2), 300 + 20 + GlobalValue + 3000 + 7);
}

TEST(X86Assembler, SmokeBackwardLoopAndByteRegisters) {
  // Counts from 0 to rdi with a backward short jcc, then answers count * 2 +
  // (rdi < 10), the flag set into sil (which needs an empty REX prefix).
  TCodeAssembler Code;
  TX86Assembler A(&Code);
  A.Xor(xs32Bit, xrRax, xrRax);
  // The position of the add, so the counter isn't cleared again on each round.
  const int32_t Loop = A.GetPosition();
  A.AddImm(xs32Bit, xrRax, 1);
  A.Cmp(xs32Bit, xrRax, xrRdi);
  // Jcc counts from the end of the instruction and the short form is 2 bytes long, hence the + 2.
  // The loop starts at 2 and the jump at 7, so the displacement is 2 - 9 = -7. A target too far
  // away for the short form would make that 2 wrong.
  A.Jcc(ccLess, Loop - (A.GetPosition() + 2));
  A.Shl(xs32Bit, xrRax, 1);
  // Has to come before the compare, because xor changes the flags, and has to clear the whole
  // register, because setcc writes a single byte.
  A.Xor(xs32Bit, xrRsi, xrRsi);
  A.MovImm(xs32Bit, xrRdx, -1);
  A.CmpImm(xs32Bit, xrRdi, 10);
  // Without the REX prefix the same register number would mean dh. esi would then stay 0 and F(5)
  // would answer 10 instead of 11.
  A.SetCC(ccLess, xrRsi);
  A.Add(xs32Bit, xrRax, xrRsi);
  A.Ret();
  TExecutablePage Page(Code);
  auto F = Page.As<int32_t (*)(int32_t)>();
  // Five rounds double to 10, and 5 < 10 adds 1. For 20 the flag is 0 and the answer is 40.
  EXPECT_EQ(F(5), 11);
  EXPECT_EQ(F(20), 40);
}

TEST(X86Assembler, SmokeScalarDouble) {
  TCodeAssembler Code;
  TX86Assembler A(&Code);
  // For xsDouble a plain register number names an xmm register, while the base of the operand is
  // still an integer register. Using xmm9 brings in the REX bits for the upper eight registers.
  A.Mov(xsDouble, 0, M(xrRdi));
  A.Mov(xsDouble, 9, M(xrRdi, 8));
  A.MulSD(9, 9);
  A.AddSD(0, 9);
  A.CvtSI2SD(1, xrRsi);
  A.SubSD(0, 1);
  A.Ret();
  TExecutablePage Page(Code);
  auto F = Page.As<double (*)(const double*, int32_t)>();
  const double V[2] = {1.5, 3.0};
  // 1.5 + 3 * 3 - 2 = 8.5. These values are exact in binary, so comparing for equality is sound.
  EXPECT_EQ(F(V, 2), 1.5 + 9.0 - 2.0);
}

// Shared between the destructor and the test, which sets it to zero before the first release.
int32_t DestructorCalls = 0;

// Only counts. It leaves the object alone, so the number of calls is its one visible effect.
void CountingDestructor(void*, TCommonFractalVars*) { ++DestructorCalls; }

TEST(X86Assembler, SmokeReleaseObjectFreesAtZero) {
  // void Release(void* Object, TCommonFractalVars* Vars), with the call of
  // FreeObject sent through a stub behind the code (the target may lie
  // beyond a 32-bit displacement from the page).
  TRoutineAssembler Code;
  TX86Assembler A(&Code);
  // r14 has to be kept for the caller. The push also brings the stack back to a multiple of 16, as
  // the convention requires at the call inside ReleaseObject.
  A.Push(xrR14);
  // ReleaseObject passes r14 on as the first argument of FreeObject, so Vars has to be there
  // before its code runs.
  A.Mov(xsNative, xrR14, xrRsi);
  // Both jumps end behind the call. The je skips 3 + 6 + 3 + 3 + 5 = 20 bytes, the 14 in the hex
  // text, and the jg skips 3 + 3 + 5 = 11, the 0B.
  A.ReleaseObject(xrRdi, nullptr);
  A.Pop(xrR14);
  A.Ret();
  // test rdi,rdi; je end; dec dword [rdi-16]; jg end; mov rsi,rdi; mov rdi,r14; call
  EXPECT_EQ(HexOf(Code).substr(3 * 5, 3 * 23 - 1),
            "48 85 FF 0F 84 14 00 00 00 FF 4F F0 0F 8F 0B 00 00 00 48 89 FE 4C 89");
  ASSERT_EQ(Code.GetExternalRefs()->GetCount(), 1);
  const TExternalRef Ref = Code.GetExternalRefs()->GetRef(0);
  EXPECT_EQ(Ref.Target, reinterpret_cast<void*>(&FreeObject));
  // The stub starts right after the return, so it is reached only through the patched call.
  const int32_t Stub = A.GetPosition();
  // r11 isn't preserved across calls and carries no argument, so the stub can use it without
  // disturbing rdi and rsi.
  A.MovImm(xsNative, xrR11, reinterpret_cast<intptr_t>(Ref.Target));
  TX86Instruction JmpR11;
  JmpR11.OpCode[0] = 0xFF;
  // FF is a group of instructions in which the register field selects the operation, and 4 is the
  // indirect jump. The flag set below marks Reg1 as opcode bits, while Reg2 names the register
  // that holds the target. A jump leaves the return address of the original call in place, so
  // FreeObject returns straight into the release code.
  JmpR11.Reg1 = 4;
  JmpR11.Reg2 = xrR11;
  JmpR11.Flags = TX86InstructionFlags{xfOpCodeBitsInDestReg};
  A.Emit(JmpR11);
  // A rel32 counts from the end of its own four bytes. Here the field is at 30 and the stub at 37,
  // so the stored value is 37 - 34 = 3, the length of the pop and the return between them.
  A.Patch32(Ref.Position, Stub - (Ref.Position + 4));
  TExecutablePage Page(Code);
  auto Release = Page.As<void (*)(void*, TCommonFractalVars*)>();

  TFloatConfiguration Configuration;
  TCommonFractalVars* Vars = CreateFractalVars(&Configuration);
  void* Object = AllocObject(8, Vars);
  // Entry 0 is the destructor that runs when the object is freed. The array is local and has to
  // live as long as the object that points to it.
  void* Methods[1] = {reinterpret_cast<void*>(&CountingDestructor)};
  GetObjectHeader(Object)->MethodTable = Methods;
  // With a count of 2 the first release takes the jg branch and the second falls through to
  // FreeObject, so both ways are run.
  GetObjectHeader(Object)->RefCount = 2;
  DestructorCalls = 0;
  Release(Object, Vars);
  // The header may be read here because one reference is left. After the second release below the
  // object isn't touched again.
  EXPECT_EQ(GetObjectHeader(Object)->RefCount, 1);
  EXPECT_EQ(DestructorCalls, 0);
  // Leaves through the je before the decrement, which would otherwise write 16 bytes below a null
  // pointer.
  Release(nullptr, Vars);
  Release(Object, Vars);
  EXPECT_EQ(DestructorCalls, 1);
  DestroyFractalVars(Vars);
  // Destroying the variables must not run the destructor of an object that is already freed.
  EXPECT_EQ(DestructorCalls, 1);
}

TEST(X86Assembler, ReleaseObjectAtLoadsTheSecondArgument) {
  TRoutineAssembler Code;
  TX86Assembler A(&Code);
  // The pointer goes straight into rsi, the second argument of FreeObject, so the move from rdi
  // that ReleaseObject needs falls away. Both jumps become 3 bytes shorter: 17 instead of 20 for
  // the je, and 8 instead of 11 for the jg. The code is only compared here, not run.
  A.ReleaseObjectAt(M(xrR15, 24));
  EXPECT_EQ(HexOf(Code), "49 8B 77 18 48 85 F6 0F 84 11 00 00 00 FF 4E F0 0F 8F 08 00 00 00 4C 89 F7 E8 00 00 00 00");
}

}  // namespace
