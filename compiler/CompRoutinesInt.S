// Run-time routine bodies of the unit reset, the integer family and the
// conversions: integer operands in EDI (and ESI), results in EAX, Scratch
// through R14. Semantics: CompRoutinesModel.h.

#include "compiler/CompRoutinesBodies.inc"

  .intel_syntax noprefix
  .text

// FINIT with its wait prefix: empty stack, default control word 0x037F.
BODY rtReset
  finit
END_BODY rtReset

// EDI mod ESI with the dividend's sign. A divisor of 0 gives 0, and so does
// -1 (the mathematical result, where IDIV of -2147483648 would fault).
BODY rtiMod
  xor edx, edx
  mov eax, edi
  mov ecx, esi
  cmp ecx, -1
  je 1f
  test ecx, ecx
  je 1f
  cdq
  idiv ecx
1:
  mov eax, edx
END_BODY rtiMod

// Two's complement: -2147483648 stays.
BODY rtiAbs
  mov eax, edi
  cdq
  xor eax, edx
  sub eax, edx
END_BODY rtiAbs

// The next value of the linear congruential sequence, modulo 2^32.
BODY rtiRandom
  imul eax, edi, 134775813
  add eax, 1
END_BODY rtiRandom

// x + 0i
BODY rtxFloatToComplex
  fldz
  fxch st(1)
END_BODY rtxFloatToComplex

BODY rtxIntToComplex
  mov dword ptr [r14 + SCRATCH], edi
  fldz
  fild dword ptr [r14 + SCRATCH]
END_BODY rtxIntToComplex

BODY rtxIntToFloat
  mov dword ptr [r14 + SCRATCH], edi
  fild dword ptr [r14 + SCRATCH]
END_BODY rtxIntToFloat

BODY rtxBoolToComplex
  and edi, 1
  mov dword ptr [r14 + SCRATCH], edi
  fldz
  fild dword ptr [r14 + SCRATCH]
END_BODY rtxBoolToComplex

BODY rtxBoolToFloat
  and edi, 1
  mov dword ptr [r14 + SCRATCH], edi
  fild dword ptr [r14 + SCRATCH]
END_BODY rtxBoolToFloat

BODY rtxBoolToInt
  mov eax, edi
  and eax, 1
END_BODY rtxBoolToInt

  .section .note.GNU-stack,"",@progbits
