// A stand-in for a coloring's framed loop routine: it records what the
// compiled loop guarantees a framed routine (the record in r14, the record's
// MXCSR and x87 control word), counts its calls, and then changes every
// register that a framed routine may change (r15, the caller-saved integer
// registers, all xmm registers), so that a driver that kept a value there
// across the call shows it.

  .intel_syntax noprefix
  .text

  .globl kx_TestFramedLoop
  .type kx_TestFramedLoop, @function
  .p2align 4
kx_TestFramedLoop:
  .cfi_startproc
  mov qword ptr [rip + kx_TestFramedR14], r14
  stmxcsr dword ptr [rip + kx_TestFramedMXCSR]
  fnstcw word ptr [rip + kx_TestFramedControlWord]
  add dword ptr [rip + kx_TestFramedCalls], 1
  mov rax, -1
  mov rcx, rax
  mov rdx, rax
  mov rsi, rax
  mov rdi, rax
  mov r8, rax
  mov r9, rax
  mov r10, rax
  mov r11, rax
  mov r15, rax
  pcmpeqd xmm0, xmm0
  pcmpeqd xmm1, xmm1
  pcmpeqd xmm2, xmm2
  pcmpeqd xmm3, xmm3
  pcmpeqd xmm4, xmm4
  pcmpeqd xmm5, xmm5
  pcmpeqd xmm6, xmm6
  pcmpeqd xmm7, xmm7
  pcmpeqd xmm8, xmm8
  pcmpeqd xmm9, xmm9
  pcmpeqd xmm10, xmm10
  pcmpeqd xmm11, xmm11
  pcmpeqd xmm12, xmm12
  pcmpeqd xmm13, xmm13
  pcmpeqd xmm14, xmm14
  pcmpeqd xmm15, xmm15
  ret
  .cfi_endproc
  .size kx_TestFramedLoop, . - kx_TestFramedLoop

  .section .note.GNU-stack,"",@progbits
