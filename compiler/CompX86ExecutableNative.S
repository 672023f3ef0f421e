// How a native thunk reaches a built-in class's native method. A C++
// exception cannot unwind through generated frames, so the method runs
// inside KxRunNativeCall, which hands an exception to the thread's guard
// (CallFromGeneratedCode); the record of the call (TNativeCall, layout in
// CompX86ExecutableNativeOffsets.h) lives in the trampoline's frame.

#include "compiler/CompX86ExecutableNativeOffsets.h"

  .intel_syntax noprefix
  .text

// Entered from a thunk as if it were the method: by jmp, or by call with the
// method's first stack argument pushed (flag KX_NC_STACK_ARGUMENT). In: the
// method's register arguments in rdi, rsi, rdx, rcx, r8, r9, the method in
// r10, the flags in eax. Out: the method's rax and, with KX_NC_X87_RESULT,
// its real result in st(0).
  .globl kx_NativeTrampoline
  .type kx_NativeTrampoline, @function
  .p2align 4
kx_NativeTrampoline:
  .cfi_startproc
  push rbp
  .cfi_def_cfa_offset 16
  .cfi_offset rbp, -16
  mov rbp, rsp
  .cfi_def_cfa_register rbp
  sub rsp, KX_NC_SIZE
  mov qword ptr [rsp + KX_NC_METHOD], r10
  mov qword ptr [rsp + KX_NC_ARGUMENTS + 0], rdi
  mov qword ptr [rsp + KX_NC_ARGUMENTS + 8], rsi
  mov qword ptr [rsp + KX_NC_ARGUMENTS + 16], rdx
  mov qword ptr [rsp + KX_NC_ARGUMENTS + 24], rcx
  mov qword ptr [rsp + KX_NC_ARGUMENTS + 32], r8
  mov qword ptr [rsp + KX_NC_ARGUMENTS + 40], r9
  mov qword ptr [rsp + KX_NC_ARGUMENTS + 48], 0
  test eax, KX_NC_STACK_ARGUMENT
  jz 1f
  // Above the thunk's return address.
  mov r10, qword ptr [rbp + 16]
  mov qword ptr [rsp + KX_NC_ARGUMENTS + 48], r10
1:
  mov dword ptr [rsp + KX_NC_FLAGS], eax
  mov qword ptr [rsp + KX_NC_RESULT], 0
  mov rdi, rsp
  call KxRunNativeCall@PLT
  test dword ptr [rsp + KX_NC_FLAGS], KX_NC_X87_RESULT
  jz 2f
  fld tbyte ptr [rsp + KX_NC_REAL]
2:
  mov rax, qword ptr [rsp + KX_NC_RESULT]
  leave
  .cfi_def_cfa rsp, 8
  ret
  .cfi_endproc
  .size kx_NativeTrampoline, . - kx_NativeTrampoline

// kx_InvokeNative(TNativeCall* Call): calls the method with the recorded
// arguments, the stack 16-byte aligned at the call and the seventh argument
// in the first stack slot; stores rax and, when flagged, pops st(0) into the
// record. Its unwind information lets an exception of the method reach the
// C++ frame that called it.
  .globl kx_InvokeNative
  .type kx_InvokeNative, @function
  .p2align 4
kx_InvokeNative:
  .cfi_startproc
  push rbx
  .cfi_def_cfa_offset 16
  .cfi_offset rbx, -16
  mov rbx, rdi
  sub rsp, 16
  .cfi_def_cfa_offset 32
  mov rax, qword ptr [rbx + KX_NC_ARGUMENTS + 48]
  mov qword ptr [rsp], rax
  mov rdi, qword ptr [rbx + KX_NC_ARGUMENTS + 0]
  mov rsi, qword ptr [rbx + KX_NC_ARGUMENTS + 8]
  mov rdx, qword ptr [rbx + KX_NC_ARGUMENTS + 16]
  mov rcx, qword ptr [rbx + KX_NC_ARGUMENTS + 24]
  mov r8, qword ptr [rbx + KX_NC_ARGUMENTS + 32]
  mov r9, qword ptr [rbx + KX_NC_ARGUMENTS + 40]
  call qword ptr [rbx + KX_NC_METHOD]
  mov qword ptr [rbx + KX_NC_RESULT], rax
  test dword ptr [rbx + KX_NC_FLAGS], KX_NC_X87_RESULT
  jz 1f
  fstp tbyte ptr [rbx + KX_NC_REAL]
1:
  add rsp, 16
  .cfi_def_cfa_offset 16
  pop rbx
  .cfi_def_cfa_offset 8
  ret
  .cfi_endproc
  .size kx_InvokeNative, . - kx_InvokeNative

  .section .note.GNU-stack,"",@progbits
