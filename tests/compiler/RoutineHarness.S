// RoutineHarnessRun(TRoutineHarnessFrame* Frame): runs a run-time routine
// body with every register set from the frame and stores what it leaves
// (layout and use: RoutineHarness.h).

#include "tests/compiler/RoutineHarness.h"
#include "compiler/CompGeneralVarsOffsets.h"

  .intel_syntax noprefix
  .text
  .globl RoutineHarnessRun
  .type RoutineHarnessRun, @function
RoutineHarnessRun:
  push rbp
  mov rbp, rsp
  push rbx
  push r12
  push r13
  push r14
  push r15
  sub rsp, 8
  fnstcw word ptr [rsp]       // the caller's control word, restored at the end
  push rdi                    // the frame

  // x87: empty, no pending flags, the record's control word.
  fninit
  mov rax, qword ptr [rdi + RH_GPR_IN + 14 * 8]
  fldcw word ptr [rax + KX_FV_CONTROL_WORD]

  // Sentinels first, so that they lie beneath the operands.
  mov ecx, dword ptr [rdi + RH_SENTINEL_COUNT]
  test ecx, ecx
  jle 2f
1:
  fld tbyte ptr [rdi + RH_SENTINEL]
  dec ecx
  jnz 1b
2:
  // Operands from the deepest one up: Operands[0] ends in ST0.
  mov ecx, dword ptr [rdi + RH_OPERAND_COUNT]
  test ecx, ecx
  jle 4f
3:
  dec ecx
  mov eax, ecx
  shl eax, 4
  fld tbyte ptr [rdi + RH_OPERANDS + rax]
  test ecx, ecx
  jnz 3b
4:
  movdqu xmm0, [rdi + RH_XMM_IN + 0 * 16]
  movdqu xmm1, [rdi + RH_XMM_IN + 1 * 16]
  movdqu xmm2, [rdi + RH_XMM_IN + 2 * 16]
  movdqu xmm3, [rdi + RH_XMM_IN + 3 * 16]
  movdqu xmm4, [rdi + RH_XMM_IN + 4 * 16]
  movdqu xmm5, [rdi + RH_XMM_IN + 5 * 16]
  movdqu xmm6, [rdi + RH_XMM_IN + 6 * 16]
  movdqu xmm7, [rdi + RH_XMM_IN + 7 * 16]
  movdqu xmm8, [rdi + RH_XMM_IN + 8 * 16]
  movdqu xmm9, [rdi + RH_XMM_IN + 9 * 16]
  movdqu xmm10, [rdi + RH_XMM_IN + 10 * 16]
  movdqu xmm11, [rdi + RH_XMM_IN + 11 * 16]
  movdqu xmm12, [rdi + RH_XMM_IN + 12 * 16]
  movdqu xmm13, [rdi + RH_XMM_IN + 13 * 16]
  movdqu xmm14, [rdi + RH_XMM_IN + 14 * 16]
  movdqu xmm15, [rdi + RH_XMM_IN + 15 * 16]

  // The code address stays on the stack; RSP is then a multiple of 16, so
  // the body is entered as any function is (RSP + 8 a multiple of 16).
  push qword ptr [rdi + RH_CODE]
  mov rax, qword ptr [rdi + RH_GPR_IN + 0 * 8]
  mov rcx, qword ptr [rdi + RH_GPR_IN + 1 * 8]
  mov rdx, qword ptr [rdi + RH_GPR_IN + 2 * 8]
  mov rbx, qword ptr [rdi + RH_GPR_IN + 3 * 8]
  mov rbp, qword ptr [rdi + RH_GPR_IN + 5 * 8]
  mov rsi, qword ptr [rdi + RH_GPR_IN + 6 * 8]
  mov r8, qword ptr [rdi + RH_GPR_IN + 8 * 8]
  mov r9, qword ptr [rdi + RH_GPR_IN + 9 * 8]
  mov r10, qword ptr [rdi + RH_GPR_IN + 10 * 8]
  mov r11, qword ptr [rdi + RH_GPR_IN + 11 * 8]
  mov r12, qword ptr [rdi + RH_GPR_IN + 12 * 8]
  mov r13, qword ptr [rdi + RH_GPR_IN + 13 * 8]
  mov r14, qword ptr [rdi + RH_GPR_IN + 14 * 8]
  mov r15, qword ptr [rdi + RH_GPR_IN + 15 * 8]
  mov rdi, qword ptr [rdi + RH_GPR_IN + 7 * 8]
  call qword ptr [rsp]

  pushfq
  push rax
  mov rax, qword ptr [rsp + 24]   // the frame
  mov qword ptr [rax + RH_GPR_OUT + 1 * 8], rcx
  mov qword ptr [rax + RH_GPR_OUT + 2 * 8], rdx
  mov qword ptr [rax + RH_GPR_OUT + 3 * 8], rbx
  mov qword ptr [rax + RH_GPR_OUT + 5 * 8], rbp
  mov qword ptr [rax + RH_GPR_OUT + 6 * 8], rsi
  mov qword ptr [rax + RH_GPR_OUT + 7 * 8], rdi
  mov qword ptr [rax + RH_GPR_OUT + 8 * 8], r8
  mov qword ptr [rax + RH_GPR_OUT + 9 * 8], r9
  mov qword ptr [rax + RH_GPR_OUT + 10 * 8], r10
  mov qword ptr [rax + RH_GPR_OUT + 11 * 8], r11
  mov qword ptr [rax + RH_GPR_OUT + 12 * 8], r12
  mov qword ptr [rax + RH_GPR_OUT + 13 * 8], r13
  mov qword ptr [rax + RH_GPR_OUT + 14 * 8], r14
  mov qword ptr [rax + RH_GPR_OUT + 15 * 8], r15
  pop qword ptr [rax + RH_GPR_OUT + 0 * 8]
  pop qword ptr [rax + RH_FLAGS_OUT]
  fnstenv [rax + RH_ENV]
  fxsave [rax + RH_FXSAVE]
  fninit
  add rsp, 8                      // the code address
  pop rdi
  fldcw word ptr [rsp]
  add rsp, 8
  pop r15
  pop r14
  pop r13
  pop r12
  pop rbx
  pop rbp
  ret
  .size RoutineHarnessRun, . - RoutineHarnessRun

// Bodies that break one promise each, for the harness's own tests.
  .globl HarnessBreaksStack, HarnessBreaksRbx, HarnessBreaksXmm, HarnessBreaksRecord, HarnessBreaksControlWord
HarnessBreaksStack:
  fldz
  ret
HarnessBreaksRbx:
  xor ebx, ebx
  ret
HarnessBreaksXmm:
  pxor xmm3, xmm3
  ret
HarnessBreaksRecord:
  mov dword ptr [r14 + KX_FV_SCRATCH + 8], eax
  ret
HarnessBreaksControlWord:
  fldcw word ptr [r14 + KX_FV_ROUTINE_CONSTANTS + KX_RC_CW_DOWN]
  ret

  .section .note.GNU-stack,"",@progbits
