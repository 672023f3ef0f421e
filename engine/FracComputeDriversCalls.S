// The calls of the colorings' per-iteration routines from the built-in
// iteration loops. A coloring's framed loop routine is the body that the
// compiled loop would carry, behind a light frame: it expects what the loop
// of generated code keeps around it, namely the fractal variables in r14 and
// the record's x87 control word and MXCSR (the driver sets those for the
// whole loop), and it leaves r15 at the formula's instance. It keeps rbx,
// r12, r13 and rbp; everything else that the C convention lets a callee
// change, it may change too. rdi receives the record as well, so that a
// stand-alone routine (or a C++ function) can take the place of a framed one.

  .intel_syntax noprefix
  .text

// kx_CallColoringLoop(TCommonFractalVars* Vars, void* Entry)
  .globl kx_CallColoringLoop
  .type kx_CallColoringLoop, @function
  .p2align 4
kx_CallColoringLoop:
  .cfi_startproc
  push r14
  .cfi_def_cfa_offset 16
  .cfi_offset r14, -16
  push r15
  .cfi_def_cfa_offset 24
  .cfi_offset r15, -24
  // Aligns the stack to 16 at the call.
  sub rsp, 8
  .cfi_def_cfa_offset 32
  mov r14, rdi
  call rsi
  add rsp, 8
  .cfi_def_cfa_offset 24
  pop r15
  .cfi_def_cfa_offset 16
  pop r14
  .cfi_def_cfa_offset 8
  ret
  .cfi_endproc
  .size kx_CallColoringLoop, . - kx_CallColoringLoop

// kx_CallColoringLoops(TCommonFractalVars* Vars, void* First, void* Second):
// First, then Second, as the compiled loop runs the inside coloring's code
// before the outside coloring's.
  .globl kx_CallColoringLoops
  .type kx_CallColoringLoops, @function
  .p2align 4
kx_CallColoringLoops:
  .cfi_startproc
  push r14
  .cfi_def_cfa_offset 16
  .cfi_offset r14, -16
  push r15
  .cfi_def_cfa_offset 24
  .cfi_offset r15, -24
  push rbx
  .cfi_def_cfa_offset 32
  .cfi_offset rbx, -32
  mov r14, rdi
  mov rbx, rdx
  call rsi
  mov rdi, r14
  call rbx
  pop rbx
  .cfi_def_cfa_offset 24
  pop r15
  .cfi_def_cfa_offset 16
  pop r14
  .cfi_def_cfa_offset 8
  ret
  .cfi_endproc
  .size kx_CallColoringLoops, . - kx_CallColoringLoops

  .section .note.GNU-stack,"",@progbits
