// Native bodies of the complex run-time routines and of the mixed complex
// and real routines (work in progress: every symbol exists, bodies follow).
#if __has_include("compiler/CompGeneralVarsOffsets.h")
#include "compiler/CompGeneralVarsOffsets.h"
#else
#define KX_FV_SCRATCH 0
#define KX_FV_ROUTINE_CONSTANTS 8
#define KX_RC_LNTWO 0
#define KX_RC_HALFLNTWO 10
#define KX_RC_LOG2E 20
#define KX_RC_PI 30
#define KX_RC_HALFPI 40
#define KX_RC_ONE 50
#define KX_RC_HALF 54
#define KX_RC_CW_DOWN 58
#define KX_RC_CW_UP 60
#define KX_RC_CW_TRUNC 62
#define KX_FV_CONTROL_WORD 122
#endif

        .intel_syntax noprefix
        .text

.macro STUB name
        .globl kx_\name
        .globl kx_\name\()_end
        .type kx_\name, @function
kx_\name:
kx_\name\()_end:
        ret
        .size kx_\name, . - kx_\name
.endm

        STUB rtcPushZero
        STUB rtcAdd
        STUB rtcSub
        STUB rtcSubRev
        STUB rtcMul
        STUB rtcDiv
        STUB rtcDivRev
        STUB rtcPower
        STUB rtcPowerRev
        STUB rtcNegate
        STUB rtcSin
        STUB rtcArcSin
        STUB rtcSinHyp
        STUB rtcArcSinHyp
        STUB rtcCos
        STUB rtcArcCos
        STUB rtcCosHyp
        STUB rtcArcCosHyp
        STUB rtcTan
        STUB rtcArcTan
        STUB rtcTanHyp
        STUB rtcArcTanHyp
        STUB rtcCoTan
        STUB rtcCoTanHyp
        STUB rtcSqr
        STUB rtcMul2
        STUB rtcMul_i
        STUB rtcMul_mi
        STUB rtcPow3
        STUB rtcPow4
        STUB rtcSqrt
        STUB rtcLog
        STUB rtcExp
        STUB rtcAbs
        STUB rtcCAbs
        STUB rtcCAbs_User
        STUB rtcSqrMod
        STUB rtcRecip
        STUB rtcConj
        STUB rtcReal
        STUB rtcImag
        STUB rtcFlip
        STUB rtcZero
        STUB rtcFloor
        STUB rtcCeil
        STUB rtcTrunc
        STUB rtcRound
        STUB rtcArcTan2
        STUB rtcCompare
        STUB rtcfMul
        STUB rtfcMul
        STUB rtcfAdd
        STUB rtfcAdd
        STUB rtcfSub
        STUB rtfcSub
        STUB rtcfSubRev
        STUB rtfcSubRev
        STUB rtcfDiv
        STUB rtfcDivRev

        .section .note.GNU-stack,"",@progbits
