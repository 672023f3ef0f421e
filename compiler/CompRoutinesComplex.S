// Native bodies of the complex run-time routines and of the mixed complex
// and real routines.
//
// Convention: a complex value takes two x87 registers, the real part nearer
// the top. x is the operand on top (x0 in ST0, x1 in ST1), y lies beneath it
// (y0, y1; a real y or r is one register). Each body removes its operands and
// leaves its result on top. R14 points to the fractal variables: the routine
// constants, the two Scratch words and ControlWord are read through it.
//
// Every body starts at kx_<name>; kx_<name>_end marks its single RET, so the
// bytes from start to end can be copied into generated code. No body calls,
// jumps out of itself, or refers to its own address. Registers changed
// besides the x87 stack and the flags: EAX by rtcPower, rtcPowerRev and
// rtcArcTan2 (status word transfers) and by rtcCompare, EDX by rtcCompare.
// Memory written: Scratch only.
//
// The stack comments list the registers from ST0 downwards.

#include "compiler/CompRoutinesBodies.inc"

        .intel_syntax noprefix
        .text

// ---------------------------------------------------------------------------
// Building blocks. The count after each name is the number of registers the
// block needs above those it starts with.

// Exchanges the two complex operands: x0 x1 y0 y1 -> y0 y1 x0 x1 (+0).
.macro SWAP_COMPLEX
        fxch st(2)              // y0 x1 x0 y1
        fxch st(1)              // x1 y0 x0 y1
        fxch st(3)              // y1 y0 x0 x1
        fxch st(1)              // y0 y1 x0 x1
.endm

// E in ST0 becomes sinh and cosh of v where E = e^v (+2):
// E -> sinh cosh, with cosh = E*Half + Half/E and sinh = E*Half - Half/E.
.macro HYPERBOLIC
        fld dword ptr [r14 + RC(HALF)]  // h E
        fdiv st, st(1)          // h/E E
        fxch                    // E h/E
        fmul dword ptr [r14 + RC(HALF)] // E*h h/E
        fld st(0)               // E*h E*h h/E
        fadd st, st(2)          // cosh E*h h/E
        fxch st(2)              // h/E E*h cosh
        fsubp st(1), st         // sinh cosh
.endm

// FSINCOS (+1): a -> cos sin. An operand of magnitude 2^63 or more is left
// unchanged by the unit and nothing is pushed; both results are then the
// operand, so the stack keeps its shape.
.macro SINCOS
        fsincos
        fnstsw word ptr [r14 + SCRATCH]
        test byte ptr [r14 + SCRATCH + 1], 4      // C2: out of range
        jz 1f
        fld st(0)
1:
.endm

// Complex product (+2): x0 x1 y0 y1 -> (x0y0 - x1y1) (x0y1 + x1y0).
.macro CMUL
        fld st(0)               // x0 x0 x1 y0 y1
        fmul st, st(3)          // x0y0 x0 x1 y0 y1
        fld st(2)               // x1 x0y0 x0 x1 y0 y1
        fmul st, st(5)          // x1y1 x0y0 x0 x1 y0 y1
        fsubp st(1), st         // re x0 x1 y0 y1
        fxch st(4)              // y1 x0 x1 y0 re
        fmulp st(1), st         // x0y1 x1 y0 re
        fxch st(2)              // y0 x1 x0y1 re
        fmulp st(1), st         // x1y0 x0y1 re
        faddp st(1), st         // im re
        fxch                    // re im
.endm

// Complex quotient x / y (+2): x times the conjugate of y, each part then
// multiplied by q = 1/(y0^2 + y1^2).
.macro CDIV
        fld st(0)               // x0 x0 x1 y0 y1
        fmul st, st(3)          // x0y0 x0 x1 y0 y1
        fld st(2)               // x1 x0y0 x0 x1 y0 y1
        fmul st, st(5)          // x1y1 x0y0 x0 x1 y0 y1
        faddp st(1), st         // re x0 x1 y0 y1
        fld st(4)               // y1 re x0 x1 y0 y1
        fmulp st(2), st         // re x0y1 x1 y0 y1
        fld st(3)               // y0 re x0y1 x1 y0 y1
        fmulp st(3), st         // re x0y1 x1y0 y0 y1
        fxch                    // x0y1 re x1y0 y0 y1
        fsubp st(2), st         // re im y0 y1
        fxch st(2)              // y0 im re y1
        fmul st, st(0)          // y0^2 im re y1
        fxch st(3)              // y1 im re y0^2
        fmul st, st(0)          // y1^2 im re y0^2
        faddp st(3), st         // im re d
        fxch st(2)              // d re im
        fdivr dword ptr [r14 + RC(ONE)] // q re im
        fmul st(2), st          // q re im*q
        fmulp st(1), st         // re*q im*q
.endm

// Complex square (+1): x0 x1 -> (x0^2 - x1^2) (2x0 * x1).
.macro CSQR
        fld st(0)               // x0 x0 x1
        fadd st, st(0)          // 2x0 x0 x1
        fmul st, st(2)          // im x0 x1
        fxch st(2)              // x1 x0 im
        fmul st, st(0)          // x1^2 x0 im
        fxch                    // x0 x1^2 im
        fmul st, st(0)          // x0^2 x1^2 im
        fsubrp st(1), st        // re im
.endm

// Squared modulus (+0): x0 x1 -> x0^2 + x1^2.
.macro SQRMOD
        fmul st, st(0)
        fxch
        fmul st, st(0)
        faddp st(1), st
.endm

// Complex logarithm (+2): x0 x1 -> (HalfLnTwo * log2(x0^2 + x1^2)) atan2(x1, x0).
.macro CLOG
        fld st(1)               // x1 x0 x1
        fld st(1)               // x0 x1 x0 x1
        fpatan                  // t x0 x1
        fxch                    // x0 t x1
        fmul st, st(0)          // x0^2 t x1
        fxch st(2)              // x1 t x0^2
        fmul st, st(0)          // x1^2 t x0^2
        faddp st(2), st         // t r2
        fxch                    // r2 t
        fld tbyte ptr [r14 + RC(HALFLNTWO)] // h r2 t
        fxch                    // r2 h t
        fyl2x                   // ln|x| t
.endm

// Principal square root (+2): |x|^(1/2) * (cos(t/2), sin(t/2)) with
// t = atan2(x1, x0) and |x|^(1/2) the root of the root of x0^2 + x1^2.
// t/2 lies within +-pi/2 (or is NaN), so FSINCOS is always in range.
.macro CSQRT
        fld st(1)               // x1 x0 x1
        fld st(1)               // x0 x1 x0 x1
        fpatan                  // t x0 x1
        fmul dword ptr [r14 + RC(HALF)] // t/2 x0 x1
        fxch                    // x0 t/2 x1
        fmul st, st(0)          // x0^2 t/2 x1
        fxch st(2)              // x1 t/2 x0^2
        fmul st, st(0)          // x1^2 t/2 x0^2
        faddp st(2), st         // t/2 r2
        fxch                    // r2 t/2
        fsqrt
        fsqrt                   // m t/2
        fxch                    // t/2 m
        fsincos                 // c s m
        fmul st, st(2)          // m*c s m
        fxch st(2)              // m s m*c
        fmulp st(1), st         // m*s m*c
        fxch                    // m*c m*s
.endm

// Complex exponential (+1): e^x0 * (cos x1, sin x1).
.macro CEXP
        EXPONENTIAL             // E x1
        fxch                    // x1 E
        SINCOS                  // c s E
        fmul st, st(2)          // E*c s E
        fxch st(2)              // E s E*c
        fmulp st(1), st         // E*s E*c
        fxch                    // E*c E*s
.endm

// The pieces of the trigonometric and hyperbolic functions (+2):
// a b -> c s ch sh with c, s the cosine and sine of b and ch, sh the
// hyperbolic cosine and sine of a (from one exponential and one FSINCOS).
.macro HYP_AND_SINCOS
        EXPONENTIAL             // E b
        HYPERBOLIC              // sh ch b
        fxch st(2)              // b ch sh
        SINCOS                  // c s ch sh
.endm

// Rounds both parts through 32-bit integers with the rounding mode just
// loaded, then restores ControlWord (+0).
.macro ROUND_PARTS
        fistp dword ptr [r14 + SCRATCH]
        fistp dword ptr [r14 + SCRATCH + 4]
        fldcw word ptr [r14 + CONTROL_WORD]
        fild dword ptr [r14 + SCRATCH + 4]
        fild dword ptr [r14 + SCRATCH]
.endm

// x^y = e^(y * log x); 0 (and a NaN) to any power is the base itself (+2).
.macro CPOWER
        fld st(0)               // x0 x0 x1 y0 y1
        fmul st, st(0)          // x0^2 x0 x1 y0 y1
        fld st(2)               // x1 x0^2 x0 x1 y0 y1
        fmul st, st(0)          // x1^2 x0^2 x0 x1 y0 y1
        faddp st(1), st         // r2 x0 x1 y0 y1
        ftst
        fnstsw ax
        sahf
        jne 1f                  // zero or unordered: the base is the result
        fstp st(0)              // x0 x1 y0 y1
        fstp st(2)              // x1 x0 y1
        fstp st(2)              // x0 x1
        jmp 2f
1:      fld tbyte ptr [r14 + RC(HALFLNTWO)] // h r2 x0 x1 y0 y1
        fxch                    // r2 h x0 x1 y0 y1
        fyl2x                   // l x0 x1 y0 y1
        fxch st(2)              // x1 x0 l y0 y1
        fxch                    // x0 x1 l y0 y1
        fpatan                  // t l y0 y1
        fxch                    // l t y0 y1
        CMUL                    // w0 w1
        CEXP
2:
.endm

// ---------------------------------------------------------------------------
// Complex routines.

BODY rtcPushZero
        fldz
        fldz
END_BODY rtcPushZero

BODY rtcAdd
        faddp st(2), st         // x1 x0+y0 y1
        faddp st(2), st         // x0+y0 x1+y1
END_BODY rtcAdd

BODY rtcSub
        fsubrp st(2), st        // x1 x0-y0 y1
        fsubrp st(2), st        // x0-y0 x1-y1
END_BODY rtcSub

BODY rtcSubRev
        fsubp st(2), st         // x1 y0-x0 y1
        fsubp st(2), st         // y0-x0 y1-x1
END_BODY rtcSubRev

BODY rtcMul
        CMUL
END_BODY rtcMul

BODY rtcDiv
        CDIV
END_BODY rtcDiv

BODY rtcDivRev
        SWAP_COMPLEX
        CDIV
END_BODY rtcDivRev

BODY rtcPower
        CPOWER
END_BODY rtcPower

BODY rtcPowerRev
        SWAP_COMPLEX
        CPOWER
END_BODY rtcPowerRev

BODY rtcNegate
        fchs
        fxch
        fchs
        fxch
END_BODY rtcNegate

// (sin x0 * cosh x1, cos x0 * sinh x1)
BODY rtcSin
        fxch                    // x1 x0
        HYP_AND_SINCOS          // c s ch sh
        fmulp st(3), st         // s ch c*sh
        fmulp st(1), st         // s*ch c*sh
END_BODY rtcSin

// (cos x0 * cosh x1, -sin x0 * sinh x1)
BODY rtcCos
        fxch                    // x1 x0
        HYP_AND_SINCOS          // c s ch sh
        fmulp st(2), st         // s c*ch sh
        fmulp st(2), st         // c*ch s*sh
        fxch
        fchs
        fxch
END_BODY rtcCos

// (sinh x0 * cos x1, cosh x0 * sin x1)
BODY rtcSinHyp
        HYP_AND_SINCOS          // c s ch sh
        fmulp st(3), st         // s ch sh*c
        fmulp st(1), st         // ch*s sh*c
        fxch
END_BODY rtcSinHyp

// (cosh x0 * cos x1, sinh x0 * sin x1)
BODY rtcCosHyp
        HYP_AND_SINCOS          // c s ch sh
        fmulp st(2), st         // s ch*c sh
        fmulp st(2), st         // ch*c sh*s
END_BODY rtcCosHyp

// (sin 2x0, sinh 2x1) / (cosh 2x1 + cos 2x0)
BODY rtcTan
        fadd st, st(0)
        fxch
        fadd st, st(0)          // 2x1 2x0
        HYP_AND_SINCOS          // c s ch sh
        faddp st(2), st         // s d sh
        fdiv st, st(1)          // s/d d sh
        fxch st(2)              // sh d s/d
        fdivrp st(1), st        // sh/d s/d
        fxch
END_BODY rtcTan

// (sin 2x0, -sinh 2x1) / (cosh 2x1 - cos 2x0)
BODY rtcCoTan
        fadd st, st(0)
        fxch
        fadd st, st(0)          // 2x1 2x0
        HYP_AND_SINCOS          // c s ch sh
        fsubp st(2), st         // s d sh
        fdiv st, st(1)          // s/d d sh
        fxch st(2)              // sh d s/d
        fdivrp st(1), st        // sh/d s/d
        fchs
        fxch
END_BODY rtcCoTan

// (sinh 2x0, sin 2x1) / (cosh 2x0 + cos 2x1)
BODY rtcTanHyp
        fadd st, st(0)
        fxch
        fadd st, st(0)
        fxch                    // 2x0 2x1
        HYP_AND_SINCOS          // c s ch sh
        faddp st(2), st         // s d sh
        fdiv st, st(1)          // s/d d sh
        fxch st(2)              // sh d s/d
        fdivrp st(1), st        // sh/d s/d
END_BODY rtcTanHyp

// (sinh 2x0, -sin 2x1) / (cosh 2x0 - cos 2x1)
BODY rtcCoTanHyp
        fadd st, st(0)
        fxch
        fadd st, st(0)
        fxch                    // 2x0 2x1
        HYP_AND_SINCOS          // c s ch sh
        fsubp st(2), st         // s d sh
        fdiv st, st(1)          // s/d d sh
        fchs
        fxch st(2)              // sh d -s/d
        fdivrp st(1), st        // sh/d -s/d
END_BODY rtcCoTanHyp

// s = sqrt(1 - x^2), u = i*x + s: (arg u, -ln|u|)
BODY rtcArcSin
        fld st(1)
        fld st(1)               // x0 x1 x0 x1
        CSQR                    // p0 p1 x0 x1
        fchs
        fadd dword ptr [r14 + RC(ONE)]
        fxch
        fchs
        fxch                    // 1-p0 -p1 x0 x1
        CSQRT                   // s0 s1 x0 x1
        fsubrp st(3), st        // s1 x0 s0-x1
        faddp st(1), st         // x0+s1 s0-x1
        fxch                    // u0 u1
        CLOG                    // l t
        fchs
        fxch                    // t -l
END_BODY rtcArcSin

// s = sqrt(x^2 - 1), u = x + s: (arg u, -ln|u|)
BODY rtcArcCos
        fld st(1)
        fld st(1)
        CSQR                    // p0 p1 x0 x1
        fsub dword ptr [r14 + RC(ONE)]
        CSQRT                   // s0 s1 x0 x1
        faddp st(2), st
        faddp st(2), st         // u0 u1
        CLOG                    // l t
        fchs
        fxch                    // t -l
END_BODY rtcArcCos

// s = sqrt(x^2 + 1), u = x + s: (ln|u|, arg u)
BODY rtcArcSinHyp
        fld st(1)
        fld st(1)
        CSQR
        fadd dword ptr [r14 + RC(ONE)]
        CSQRT
        faddp st(2), st
        faddp st(2), st
        CLOG
END_BODY rtcArcSinHyp

// s = sqrt(x^2 - 1), u = x + s: (ln|u|, arg u)
BODY rtcArcCosHyp
        fld st(1)
        fld st(1)
        CSQR
        fsub dword ptr [r14 + RC(ONE)]
        CSQRT
        faddp st(2), st
        faddp st(2), st
        CLOG
END_BODY rtcArcCosHyp

// q = (1 - i*x) / (1 + i*x) = (1 + x1, -x0) / (1 - x1, x0): (-arg q / 2, ln|q| / 2)
BODY rtcArcTan
        fld1                    // 1 x0 x1
        fsub st, st(2)          // 1-x1 x0 x1
        fxch st(2)              // x1 x0 1-x1
        fadd dword ptr [r14 + RC(ONE)]  // 1+x1 x0 1-x1
        fld st(1)               // x0 1+x1 x0 1-x1
        fchs                    // -x0 1+x1 x0 1-x1
        fxch                    // 1+x1 -x0 x0 1-x1
        fxch st(2)              // x0 -x0 1+x1 1-x1
        fxch st(3)              // 1-x1 -x0 1+x1 x0
        fxch st(2)              // 1+x1 -x0 1-x1 x0
        CDIV                    // q0 q1
        CLOG                    // l t
        fmul dword ptr [r14 + RC(HALF)]
        fxch
        fmul dword ptr [r14 + RC(HALF)]
        fchs                    // -t/2 l/2
END_BODY rtcArcTan

// q = (1 + x) / (1 - x): (ln|q| / 2, arg q / 2)
BODY rtcArcTanHyp
        fld1                    // 1 x0 x1
        fsub st, st(1)          // 1-x0 x0 x1
        fxch                    // x0 1-x0 x1
        fadd dword ptr [r14 + RC(ONE)]  // 1+x0 1-x0 x1
        fld st(2)               // x1 1+x0 1-x0 x1
        fchs                    // -x1 1+x0 1-x0 x1
        fxch st(3)              // x1 1+x0 1-x0 -x1
        fxch                    // 1+x0 x1 1-x0 -x1
        CDIV                    // q0 q1
        CLOG                    // l t
        fmul dword ptr [r14 + RC(HALF)]
        fxch
        fmul dword ptr [r14 + RC(HALF)]
        fxch                    // l/2 t/2
END_BODY rtcArcTanHyp

BODY rtcSqr
        CSQR
END_BODY rtcSqr

BODY rtcMul2
        fadd st, st(0)
        fxch
        fadd st, st(0)
        fxch
END_BODY rtcMul2

// i*x = -x1 + i x0
BODY rtcMul_i
        fxch
        fchs
END_BODY rtcMul_i

// -i*x = x1 - i x0
BODY rtcMul_mi
        fchs
        fxch
END_BODY rtcMul_mi

// x^2 * x
BODY rtcPow3
        fld st(1)
        fld st(1)               // x0 x1 x0 x1
        CSQR
        CMUL
END_BODY rtcPow3

BODY rtcPow4
        CSQR
        CSQR
END_BODY rtcPow4

BODY rtcSqrt
        CSQRT
END_BODY rtcSqrt

BODY rtcLog
        CLOG
END_BODY rtcLog

BODY rtcExp
        CEXP
END_BODY rtcExp

BODY rtcAbs
        fabs
        fxch
        fabs
        fxch
END_BODY rtcAbs

BODY rtcCAbs
        SQRMOD
        fsqrt
END_BODY rtcCAbs

BODY rtcCAbs_User
        SQRMOD
        fsqrt
        fldz
        fxch
END_BODY rtcCAbs_User

BODY rtcSqrMod
        SQRMOD
END_BODY rtcSqrMod

// (x0 - i x1) * 1/(x0^2 + x1^2)
BODY rtcRecip
        fld st(0)
        fmul st, st(0)          // x0^2 x0 x1
        fld st(2)
        fmul st, st(0)          // x1^2 x0^2 x0 x1
        faddp st(1), st         // r2 x0 x1
        fdivr dword ptr [r14 + RC(ONE)] // q x0 x1
        fmul st(1), st
        fmulp st(2), st         // x0*q x1*q
        fxch
        fchs
        fxch
END_BODY rtcRecip

BODY rtcConj
        fxch
        fchs
        fxch
END_BODY rtcConj

BODY rtcReal
        fstp st(1)
END_BODY rtcReal

BODY rtcImag
        fstp st(0)
END_BODY rtcImag

BODY rtcFlip
        fxch
END_BODY rtcFlip

BODY rtcZero
        fstp st(0)
        fstp st(0)
        fldz
        fldz
END_BODY rtcZero

BODY rtcFloor
        fldcw word ptr [r14 + RC(CW_DOWN)]
        ROUND_PARTS
END_BODY rtcFloor

BODY rtcCeil
        fldcw word ptr [r14 + RC(CW_UP)]
        ROUND_PARTS
END_BODY rtcCeil

BODY rtcTrunc
        fldcw word ptr [r14 + RC(CW_TRUNC)]
        ROUND_PARTS
END_BODY rtcTrunc

// floor(part + 0.5) for each part
BODY rtcRound
        fadd dword ptr [r14 + RC(HALF)]
        fxch
        fadd dword ptr [r14 + RC(HALF)]
        fxch
        fldcw word ptr [r14 + RC(CW_DOWN)]
        ROUND_PARTS
END_BODY rtcRound

// The angle of x as a real. x0 is tested against zero (unordered counts as
// zero), x1 for being positive (unordered is not).
BODY rtcArcTan2
        ftst
        fnstsw ax
        sahf
        je 3f                   // x0 zero or NaN
        jb 1f                   // x0 negative
        fpatan                  // atan(x1 / x0)
        jmp 4f
1:      fxch                    // x1 x0
        ftst
        fnstsw ax
        fxch                    // x0 x1
        fabs
        fpatan                  // atan(x1 / |x0|)
        fchs                    // atan(x1 / x0)
        fld tbyte ptr [r14 + RC(PI)]
        sahf
        ja 2f                   // x1 positive
        fsubp st(1), st
        jmp 4f
2:      faddp st(1), st
        jmp 4f
3:      fstp st(0)              // x1
        ftst
        fnstsw ax
        fstp st(0)
        fld tbyte ptr [r14 + RC(HALFPI)]
        sahf
        ja 4f
        fchs
4:
END_BODY rtcArcTan2

// AL := 1 when x0 <> y0 or x1 <> y1; an unordered pair counts as equal.
BODY rtcCompare
        fcomip st, st(2)        // x1 y0 y1
        setne dl
        fcomip st, st(2)        // y0 y1
        setne al
        fstp st(0)
        fstp st(0)
        or al, dl
END_BODY rtcCompare

// ---------------------------------------------------------------------------
// Mixed complex and real routines: "cf" has c0 c1 r, "fc" has r c0 c1.

BODY rtcfMul
        fmul st, st(2)          // c0*r c1 r
        fxch st(2)              // r c1 c0*r
        fmulp st(1), st         // c1*r c0*r
        fxch
END_BODY rtcfMul

BODY rtfcMul
        fmul st(2), st          // r c0 c1*r
        fmulp st(1), st         // c0*r c1*r
END_BODY rtfcMul

BODY rtcfAdd
        fadd st, st(2)          // c0+r c1 r
        fstp st(2)              // c1 c0+r
        fxch
END_BODY rtcfAdd

BODY rtfcAdd
        faddp st(1), st         // c0+r c1
END_BODY rtfcAdd

// (c0 - r) + i c1
BODY rtcfSub
        fsub st, st(2)          // c0-r c1 r
        fstp st(2)              // c1 c0-r
        fxch
END_BODY rtcfSub

// (r - c0) - i c1
BODY rtfcSub
        fsubrp st(1), st        // r-c0 c1
        fxch
        fchs
        fxch
END_BODY rtfcSub

// (r - c0) - i c1
BODY rtcfSubRev
        fsubr st, st(2)         // r-c0 c1 r
        fstp st(2)              // c1 r-c0
        fchs
        fxch
END_BODY rtcfSubRev

// (c0 - r) + i c1
BODY rtfcSubRev
        fsubp st(1), st         // c0-r c1
END_BODY rtfcSubRev

// c * (1/r)
BODY rtcfDiv
        fxch st(2)              // r c1 c0
        fdivr dword ptr [r14 + RC(ONE)] // q c1 c0
        fmul st(2), st          // q c1 c0*q
        fmulp st(1), st         // c1*q c0*q
        fxch
END_BODY rtcfDiv

BODY rtfcDivRev
        fdivr dword ptr [r14 + RC(ONE)] // q c0 c1
        fmul st(2), st          // q c0 c1*q
        fmulp st(1), st         // c0*q c1*q
END_BODY rtfcDivRev

        .section .note.GNU-stack,"",@progbits
