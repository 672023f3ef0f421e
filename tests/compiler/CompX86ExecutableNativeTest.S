// NativeArgumentRecorder: a native method that keeps what it receives:
// rdi, rsi, rdx, rcx, r8, r9, its first stack argument and rsp at its entry,
// in NativeArgumentRecord (eight words). Answers 0x1234 in rax.

  .intel_syntax noprefix
  .text
  .globl NativeArgumentRecorder
  .type NativeArgumentRecorder, @function
  .p2align 4
NativeArgumentRecorder:
  lea rax, [rip + NativeArgumentRecord]
  mov qword ptr [rax], rdi
  mov qword ptr [rax + 8], rsi
  mov qword ptr [rax + 16], rdx
  mov qword ptr [rax + 24], rcx
  mov qword ptr [rax + 32], r8
  mov qword ptr [rax + 40], r9
  mov r10, qword ptr [rsp + 8]
  mov qword ptr [rax + 48], r10
  mov qword ptr [rax + 56], rsp
  mov eax, 0x1234
  ret
  .size NativeArgumentRecorder, . - NativeArgumentRecorder

  .data
  .globl NativeArgumentRecord
  .type NativeArgumentRecord, @object
  .p2align 4
NativeArgumentRecord:
  .zero 64
  .size NativeArgumentRecord, 64

  .section .note.GNU-stack,"",@progbits
