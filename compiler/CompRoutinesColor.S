// Run-time routine bodies of the colour family. A colour is four singles
// (red, green, blue, alpha) passed by address: the first colour in RDI, the
// second in RSI, the result in RDX (or as noted). Real operands are on the
// x87 stack and popped. Routine constants and Scratch through R14.
//
// The HSL, hue, saturation, luminance and gradient bodies hand over to
// compiled code (CompRoutinesColor.cpp): they pop their operands first and
// call it with an empty x87 stack and RSP aligned to 16; every caller-saved
// general and SSE register may change there.

#include "compiler/CompRoutinesBodies.inc"

  .intel_syntax noprefix
  .text

// Calls the compiled helper \target with RSP aligned to 16; RBP keeps the
// caller's RSP.
.macro CALL_COMPILED target
  push rbp
  mov rbp, rsp
  and rsp, -16
  call \target@PLT
  mov rsp, rbp
  pop rbp
.endm

// (red, green, blue, 1) at RDI; red = ST0, green = ST1, blue = ST2.
BODY rtcolRGB
  fstp dword ptr [rdi]
  fstp dword ptr [rdi + 4]
  fstp dword ptr [rdi + 8]
  mov dword ptr [rdi + 12], 0x3F800000
END_BODY rtcolRGB

BODY rtcolRGBA
  fstp dword ptr [rdi]
  fstp dword ptr [rdi + 4]
  fstp dword ptr [rdi + 8]
  fstp dword ptr [rdi + 12]
END_BODY rtcolRGBA

// (hue, saturation, lightness, 1) at RDI, converted in place to RGB.
BODY rtcolHSL
  fstp dword ptr [rdi]
  fstp dword ptr [rdi + 4]
  fstp dword ptr [rdi + 8]
  mov dword ptr [rdi + 12], 0x3F800000
  CALL_COMPILED kx_ColorHSLToRGB
END_BODY rtcolHSL

BODY rtcolHSLA
  fstp dword ptr [rdi]
  fstp dword ptr [rdi + 4]
  fstp dword ptr [rdi + 8]
  fstp dword ptr [rdi + 12]
  CALL_COMPILED kx_ColorHSLToRGB
END_BODY rtcolHSLA

BODY rtcolRed
  fld dword ptr [rdi]
END_BODY rtcolRed

BODY rtcolGreen
  fld dword ptr [rdi + 4]
END_BODY rtcolGreen

BODY rtcolBlue
  fld dword ptr [rdi + 8]
END_BODY rtcolBlue

BODY rtcolAlpha
  fld dword ptr [rdi + 12]
END_BODY rtcolAlpha

// The helpers leave the hue, respectively saturation and lightness, in the
// Scratch words (RSI: the record).
BODY rtcolHue
  mov rsi, r14
  CALL_COMPILED kx_ColorHue
  fld dword ptr [r14 + SCRATCH]
END_BODY rtcolHue

BODY rtcolSat
  mov rsi, r14
  CALL_COMPILED kx_ColorSaturationLightness
  fld dword ptr [r14 + SCRATCH]
END_BODY rtcolSat

BODY rtcolLum
  mov rsi, r14
  CALL_COMPILED kx_ColorSaturationLightness
  fld dword ptr [r14 + SCRATCH + 4]
END_BODY rtcolLum

// [RSI] := [RDI] x factor, all four channels; factor = ST0, popped.
BODY rtcolMul
  fld dword ptr [rdi]
  fmul st, st(1)
  fstp dword ptr [rsi]
  fld dword ptr [rdi + 4]
  fmul st, st(1)
  fstp dword ptr [rsi + 4]
  fld dword ptr [rdi + 8]
  fmul st, st(1)
  fstp dword ptr [rsi + 8]
  fld dword ptr [rdi + 12]
  fmul st, st(1)
  fstp dword ptr [rsi + 12]
  fstp st(0)
END_BODY rtcolMul

// factor := 1 / factor, then the multiplication.
BODY rtcolDiv
  fdivr dword ptr [r14 + RC(ONE)]
  call kx_rtcolMul
END_BODY rtcolDiv

// The colour that InsideMapper (OutsideMapper) gives for the index ST0, at
// RDI; the index as single goes to the first word first.
BODY rtcolInsideGradient
  fstp dword ptr [rdi]
  mov rsi, rdi
  mov rdi, r14
  xor edx, edx
  CALL_COMPILED kx_ColorGradient
END_BODY rtcolInsideGradient

BODY rtcolOutsideGradient
  fstp dword ptr [rdi]
  mov rsi, rdi
  mov rdi, r14
  mov edx, 1
  CALL_COMPILED kx_ColorGradient
END_BODY rtcolOutsideGradient

// One channel of S0 x [RDI + \offset] + S1 x [RSI + \offset] into
// [RDX + \offset], with S0 in ST0 and S1 in ST1; two more registers.
.macro WEIGHTED_CHANNEL offset
  fld dword ptr [rdi + \offset]
  fmul st, st(1)
  fld dword ptr [rsi + \offset]
  fmul st, st(3)
  faddp st(1), st
  fstp dword ptr [rdx + \offset]
.endm

// [RDX] := [RDI] x (1 - t) + [RSI] x t, all four channels; t = ST0, popped.
BODY rtcolBlend
  fld dword ptr [r14 + RC(ONE)]
  fsub st, st(1)
  WEIGHTED_CHANNEL 0
  WEIGHTED_CHANNEL 4
  WEIGHTED_CHANNEL 8
  WEIGHTED_CHANNEL 12
  fstp st(0)
  fstp st(0)
END_BODY rtcolBlend

// The top colour b = [RSI] over the bottom colour a = [RDI] with opacity
// t = ST0 (popped), into [RDX]:
//   d := t b.alpha; A := a.alpha + d - d a.alpha; result.alpha := A;
//   m := 0 when A as single is +-0, else d / A;
//   red, green, blue := a (1 - m) + b m.
BODY rtcolCompose
  fmul dword ptr [rsi + 12]
  fld dword ptr [rdi + 12]
  fld st(0)
  fmul st, st(2)
  fsubp st(1), st
  fadd st, st(1)
  fst dword ptr [rdx + 12]
  fst dword ptr [r14 + SCRATCH]
  mov eax, dword ptr [r14 + SCRATCH]
  and eax, 0x7FFFFFFF
  jnz 1f
  fstp st(0)
  fstp st(0)
  fldz
  jmp 2f
1:
  fdivp st(1), st
2:
  fld dword ptr [r14 + RC(ONE)]
  fsub st, st(1)
  WEIGHTED_CHANNEL 0
  WEIGHTED_CHANNEL 4
  WEIGHTED_CHANNEL 8
  fstp st(0)
  fstp st(0)
END_BODY rtcolCompose

// Arbitrary-precision gradient handlers: the processor in RDI and the result
// in RSI, as generated code calls them; the record (R14) follows in RDX and
// the mapper's choice (0 inside, 1 outside) in ECX.
  .globl kx_HugeInsideGradient
  .type kx_HugeInsideGradient, @function
  .p2align 4
kx_HugeInsideGradient:
  mov rdx, r14
  xor ecx, ecx
  jmp kx_ColorHugeGradient@PLT
  .size kx_HugeInsideGradient, . - kx_HugeInsideGradient

  .globl kx_HugeOutsideGradient
  .type kx_HugeOutsideGradient, @function
  .p2align 4
kx_HugeOutsideGradient:
  mov rdx, r14
  mov ecx, 1
  jmp kx_ColorHugeGradient@PLT
  .size kx_HugeOutsideGradient, . - kx_HugeOutsideGradient

  .section .note.GNU-stack,"",@progbits
