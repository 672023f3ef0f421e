// Run-time routine bodies of the real family: x in ST0, y in ST1, result on
// top; routine constants and Scratch through R14. Semantics: CompRoutinesModel.h.

#include "compiler/CompRoutinesBodies.inc"

  .intel_syntax noprefix
  .text

BODY rtfPushZero
  fldz
END_BODY rtfPushZero

BODY rtfAdd
  faddp st(1), st
END_BODY rtfAdd

// x - y
BODY rtfSub
  fsubrp st(1), st
END_BODY rtfSub

// y - x
BODY rtfSubRev
  fsubp st(1), st
END_BODY rtfSubRev

BODY rtfMul
  fmulp st(1), st
END_BODY rtfMul

// x / y
BODY rtfDiv
  fdivrp st(1), st
END_BODY rtfDiv

// y / x
BODY rtfDivRev
  fdivp st(1), st
END_BODY rtfDivRev

// x mod y, exact: FPREM reduces by at most 63 binary places per step and
// reports an incomplete reduction in C2 (status bit 10), read through Scratch
// since EAX must survive.
BODY rtfMod
1:
  fprem
  fnstsw word ptr [r14 + SCRATCH]
  test byte ptr [r14 + SCRATCH + 1], 4
  jnz 1b
  fstp st(1)
END_BODY rtfMod

// y mod x
BODY rtfModRev
  fxch st(1)
1:
  fprem
  fnstsw word ptr [r14 + SCRATCH]
  test byte ptr [r14 + SCRATCH + 1], 4
  jnz 1b
  fstp st(1)
END_BODY rtfModRev

// |x| ^ y: 0 (and NaN) bases give |x| itself, else 2^(y log2 |x|).
BODY rtfPower
  fabs
  fldz
  fcomip st, st(1)
  jne 1f
  fstp st(1)
  jmp 2f
1:
  fyl2x
  POWER_OF_TWO
2:
END_BODY rtfPower

// |y| ^ x
BODY rtfPowerRev
  fxch st(1)
  fabs
  fldz
  fcomip st, st(1)
  jne 1f
  fstp st(1)
  jmp 2f
1:
  fyl2x
  POWER_OF_TWO
2:
END_BODY rtfPowerRev

BODY rtfNegate
  fchs
END_BODY rtfNegate

BODY rtfSin
  fsin
END_BODY rtfSin

// atan2(x, sqrt(1 - x^2))
BODY rtfArcSin
  fld st(0)
  fmul st, st(0)
  fsubr dword ptr [r14 + RC(ONE)]
  fsqrt
  fpatan
END_BODY rtfArcSin

// E Half - Half / E with E = e^x
BODY rtfSinHyp
  EXPONENTIAL
  fld dword ptr [r14 + RC(HALF)]
  fdiv st, st(1)
  fxch st(1)
  fmul dword ptr [r14 + RC(HALF)]
  fsubrp st(1), st
END_BODY rtfSinHyp

// ln |x + sqrt(x^2 + 1)|
BODY rtfArcSinHyp
  fld st(0)
  fmul st, st(0)
  fadd dword ptr [r14 + RC(ONE)]
  fsqrt
  faddp st(1), st
  fabs
  fld tbyte ptr [r14 + RC(LNTWO)]
  fxch st(1)
  fyl2x
END_BODY rtfArcSinHyp

BODY rtfCos
  fcos
END_BODY rtfCos

// atan2(sqrt(1 - x^2), x)
BODY rtfArcCos
  fld st(0)
  fmul st, st(0)
  fsubr dword ptr [r14 + RC(ONE)]
  fsqrt
  fxch st(1)
  fpatan
END_BODY rtfArcCos

// E Half + Half / E with E = e^x
BODY rtfCosHyp
  EXPONENTIAL
  fld dword ptr [r14 + RC(HALF)]
  fdiv st, st(1)
  fxch st(1)
  fmul dword ptr [r14 + RC(HALF)]
  faddp st(1), st
END_BODY rtfCosHyp

// ln |x + sqrt(x^2 - 1)|
BODY rtfArcCosHyp
  fld st(0)
  fmul st, st(0)
  fsub dword ptr [r14 + RC(ONE)]
  fsqrt
  faddp st(1), st
  fabs
  fld tbyte ptr [r14 + RC(LNTWO)]
  fxch st(1)
  fyl2x
END_BODY rtfArcCosHyp

// FPTAN pushes 1 after the tangent, but leaves an operand of magnitude 2^63
// or more unchanged and pushes nothing (C2 set): then x is duplicated so that
// one value is dropped either way.
BODY rtfTan
  fptan
  fnstsw word ptr [r14 + SCRATCH]
  test byte ptr [r14 + SCRATCH + 1], 4
  jz 1f
  fld st(0)
1:
  fstp st(0)
END_BODY rtfTan

// atan2(x, 1)
BODY rtfArcTan
  fld1
  fpatan
END_BODY rtfArcTan

// (E - 1/E) / (E + 1/E) with E = e^x
BODY rtfTanHyp
  EXPONENTIAL
  fld dword ptr [r14 + RC(ONE)]
  fdiv st, st(1)
  fld st(1)
  fsub st, st(1)
  fxch st(1)
  faddp st(2), st
  fdivrp st(1), st
END_BODY rtfTanHyp

// ln |(x + 1) / (1 - x)| / 2
BODY rtfArcTanHyp
  fld st(0)
  fadd dword ptr [r14 + RC(ONE)]
  fxch st(1)
  fsubr dword ptr [r14 + RC(ONE)]
  fdivp st(1), st
  fabs
  fld tbyte ptr [r14 + RC(LNTWO)]
  fxch st(1)
  fyl2x
  fmul dword ptr [r14 + RC(HALF)]
END_BODY rtfArcTanHyp

// cos x / sin x from one FSINCOS. Out of range (C2 set) FSINCOS leaves x
// alone and pushes nothing, so x is divided by 1 instead: x stays, as with
// FSIN, FCOS and FPTAN.
BODY rtfCoTan
  fsincos
  fnstsw word ptr [r14 + SCRATCH]
  test byte ptr [r14 + SCRATCH + 1], 4
  jz 1f
  fld1
  fxch st(1)
1:
  fdivrp st(1), st
END_BODY rtfCoTan

// (E + 1/E) / (E - 1/E) with E = e^x
BODY rtfCoTanHyp
  EXPONENTIAL
  fld dword ptr [r14 + RC(ONE)]
  fdiv st, st(1)
  fld st(1)
  fsub st, st(1)
  fxch st(1)
  faddp st(2), st
  fdivp st(1), st
END_BODY rtfCoTanHyp

BODY rtfSqr
  fmul st, st(0)
END_BODY rtfSqr

BODY rtfMul2
  fadd st, st(0)
END_BODY rtfMul2

// 0 + i x
BODY rtfMul_i
  fldz
END_BODY rtfMul_i

// 0 - i x
BODY rtfMul_mi
  fchs
  fldz
END_BODY rtfMul_mi

BODY rtfPow3
  fld st(0)
  fmul st, st(0)
  fmulp st(1), st
END_BODY rtfPow3

BODY rtfPow4
  fmul st, st(0)
  fmul st, st(0)
END_BODY rtfPow4

BODY rtfSqrt
  fsqrt
END_BODY rtfSqrt

// ln |x|, and 0 when |x| is 0 or NaN (the compare sets ZF for both).
BODY rtfLog
  fabs
  fldz
  fcomip st, st(1)
  jne 1f
  fstp st(0)
  fldz
  jmp 2f
1:
  fld tbyte ptr [r14 + RC(LNTWO)]
  fxch st(1)
  fyl2x
2:
END_BODY rtfLog

BODY rtfExp
  EXPONENTIAL
END_BODY rtfExp

BODY rtfAbs
  fabs
END_BODY rtfAbs

// One / x without a free register.
BODY rtfRecip
  fdivr dword ptr [r14 + RC(ONE)]
END_BODY rtfRecip

// Rounded to 32 bits in EAX; NaN and values out of range give the integer
// indefinite -2147483648.
BODY rtfFloor
  fldcw word ptr [r14 + RC(CW_DOWN)]
  fistp dword ptr [r14 + SCRATCH]
  fldcw word ptr [r14 + CONTROL_WORD]
  mov eax, dword ptr [r14 + SCRATCH]
END_BODY rtfFloor

BODY rtfCeil
  fldcw word ptr [r14 + RC(CW_UP)]
  fistp dword ptr [r14 + SCRATCH]
  fldcw word ptr [r14 + CONTROL_WORD]
  mov eax, dword ptr [r14 + SCRATCH]
END_BODY rtfCeil

// floor(x + 0.5), the addition in 80 bits
BODY rtfRound
  fadd dword ptr [r14 + RC(HALF)]
  fldcw word ptr [r14 + RC(CW_DOWN)]
  fistp dword ptr [r14 + SCRATCH]
  fldcw word ptr [r14 + CONTROL_WORD]
  mov eax, dword ptr [r14 + SCRATCH]
END_BODY rtfRound

BODY rtfTrunc
  fldcw word ptr [r14 + RC(CW_TRUNC)]
  fistp dword ptr [r14 + SCRATCH]
  fldcw word ptr [r14 + CONTROL_WORD]
  mov eax, dword ptr [r14 + SCRATCH]
END_BODY rtfTrunc

// Flags of x against y: ZF equal, CF below, PF unordered (all three set).
BODY rtfCompare
  fcomip st, st(1)
  fstp st(0)
END_BODY rtfCompare

BODY rtfCompareRev
  fxch st(1)
  fcomip st, st(1)
  fstp st(0)
END_BODY rtfCompareRev

// FXAM class in C3 C2 C0 (status bits 14, 10, 8): infinity 0 1 1, NaN 0 0 1.
BODY rtfIsInf
  fxam
  fnstsw ax
  fstp st(0)
  and ah, 0x45
  cmp ah, 0x05
  sete al
END_BODY rtfIsInf

BODY rtfIsNaN
  fxam
  fnstsw ax
  fstp st(0)
  and ah, 0x45
  cmp ah, 0x01
  sete al
END_BODY rtfIsNaN

  .section .note.GNU-stack,"",@progbits
