// The perturbation loop of the built-in Mandelbrot and Julia sets with
// extended deltas, for pixels without the colorings' per-iteration routines:
// the loop of PerturbationIterate (FracComputeDrivers.cpp) with the same
// operations on the same values in the same order, written for the x87
// stack, so that it gives the same bits.
//
// Why by hand: the compiler keeps most of the step's 80-bit values in
// memory, and an x87 load or store of an 80-bit value costs several
// additions. Here the delta and the probe stay on the stack from one step
// to the next; what a step reads from memory is the reference point (once
// for the probe, once for z and the delta) and the pixel's offset (once for
// each of the four sums it enters), and it stores nothing.
//
// What sets the speed: the x87 unit does one addition or multiplication
// per cycle and each takes six cycles, and the probe's chain from one step
// to the next is six of them (2 Z + p, the product, its difference, the
// offset, then 3v beside 2v, then their difference). So the probe's
// operations come first in each step, the copies the products need are
// made of the older operand (off the chain), and the glitch test of a step,
// which waits for the end of that chain, is placed after the first
// operations of the next step, whose chain has started.
//
// The disturbance (3v) - 2v: 2v = v + v is exact (v, a rounded sum, carries
// no more bits than the precision control keeps), so v + 2v is the exact 3v
// rounded once, which is what v * 3 gives too; the two run side by side.
//
// A step that may be a glitch ends the loop without any result: the caller
// runs the pixel again with the loop written in C++, which takes the same
// steps up to that one and decides. So the test here is |q - n| > tolerance
// |n| alone (n = 0 counts as may be).
//
// Entered with the record's x87 control word in place and an empty x87
// stack; leaves the stack empty. The state (TExtendedSteps):
//   0   D          the delta (in; out: at the end)
//   32  P          the probe (in; out: at the end)
//   64  Offset     the pixel's offset
//   96  Start      the reference value of the first step
//   128 Z          out: z at the end
//   160 Orbit      the next reference point (in; out: the first not taken)
//   168 Bailout    double
//   176 Tolerance  double
//   184 Left       int32: steps left (at least 1; out: at the end)
//   188 Glitched   int32: out: 1 when a step may be a glitch (then nothing
//                  else is written), else unchanged

  .intel_syntax noprefix
  .text

#define ST_D 0
#define ST_P 32
#define ST_OFFSET 64
#define ST_START 96
#define ST_Z 128
#define ST_ORBIT 160
#define ST_BAILOUT 168
#define ST_TOLERANCE 176
#define ST_LEFT 184
#define ST_GLITCHED 188

// u = 2 Z + p: stack dRe dIm pRe pIm, then uIm uRe dRe dIm pRe pIm.
.macro TWO_Z_PLUS_P
  fld tbyte ptr [rsi]
  fadd st(0), st(0)
  fadd st(0), st(3)
  fld tbyte ptr [rsi + 16]
  fadd st(0), st(0)
  fadd st(0), st(5)
.endm

// The glitch test of the step whose delta and probe lie at st(N0), st(N1)
// (n) and st(N0 + 2), st(N1 + 2) (q): jumps to Target when |q - n| >
// tolerance |n| for a part (unordered is not). Q0 = N0 + 3, NQ0 = N0 + 2
// (n's place once two values are pushed), Q1 and NQ1 alike for the
// imaginary part: the assembler takes no sums in register numbers.
.macro GLITCH_TEST N0, Q0, NQ0, N1, Q1, NQ1, Target
  fld st(\N0)
  fabs
  fmul qword ptr [rdi + ST_TOLERANCE]
  fld st(\Q0)
  fsub st(0), st(\NQ0)
  fabs
  fcomip st(0), st(1)
  fstp st(0)
  ja \Target
  fld st(\N1)
  fabs
  fmul qword ptr [rdi + ST_TOLERANCE]
  fld st(\Q1)
  fsub st(0), st(\NQ1)
  fabs
  fcomip st(0), st(1)
  fstp st(0)
  ja \Target
.endm

// int32_t kx_PerturbationStepsExtended(TExtendedSteps* State): answers the
// steps left. rdi: the state; rsi: the reference point of the step; rdx:
// the next one; ecx: steps left; r9b: whether z before the step is out
// (the escape test, which ends the loop after the step).
  .globl kx_PerturbationStepsExtended
  .type kx_PerturbationStepsExtended, @function
  .p2align 4
kx_PerturbationStepsExtended:
  .cfi_startproc
  fld tbyte ptr [rdi + ST_P + 16]
  fld tbyte ptr [rdi + ST_P]
  fld tbyte ptr [rdi + ST_D + 16]
  fld tbyte ptr [rdi + ST_D]
  lea rsi, [rdi + ST_START]
  mov rdx, qword ptr [rdi + ST_ORBIT]
  mov ecx, dword ptr [rdi + ST_LEFT]
  // The first step has no step before it to test.
  TWO_Z_PLUS_P
  jmp .LProbe

  .p2align 4
.LStep:
  TWO_Z_PLUS_P
  // The step before: its n and q are this step's d and p.
  GLITCH_TEST 2, 5, 4, 3, 6, 5, .LGlitchInLoop
.LProbe:
  // q = (uRe pRe - uIm pIm) + offRe, (uRe pIm + uIm pRe) + offIm; p is
  // used up.
  fld st(4)
  fmul st(0), st(2)            // pRe uRe, uIm uRe dRe dIm pRe pIm
  fld st(6)
  fmul st(0), st(2)            // pIm uIm, (pRe uRe) uIm uRe dRe dIm pRe pIm
  fsubp st(1), st(0)
  fld tbyte ptr [rdi + ST_OFFSET]
  faddp st(1), st(0)           // qRe uIm uRe dRe dIm pRe pIm
  fxch st(2)
  fmulp st(6), st(0)           // uIm qRe dRe dIm pRe (pIm uRe)
  fmulp st(4), st(0)           // qRe dRe dIm (pRe uIm) (pIm uRe)
  fxch st(3)
  faddp st(4), st(0)           // dRe dIm qRe (uRe pIm + uIm pRe)
  fld tbyte ptr [rdi + ST_OFFSET + 16]
  faddp st(4), st(0)           // dRe dIm qRe qIm
  // The disturbance of both parts: 3v - 2v.
  fld dword ptr [rip + .LThree]
  fmul st(0), st(3)
  fxch st(3)
  fadd st(0), st(0)
  fsubp st(3), st(0)
  fld dword ptr [rip + .LThree]
  fmul st(0), st(4)
  fxch st(4)
  fadd st(0), st(0)
  fsubp st(4), st(0)           // dRe dIm qRe qIm

  // z = Z + d and its escape test |z|^2 > bailout (unordered is not).
  fld tbyte ptr [rsi]
  fld st(1)
  fadd st(0), st(1)
  fmul st(0), st(0)            // zRe^2, ZRe dRe dIm qRe qIm
  fld tbyte ptr [rsi + 16]
  fld st(4)
  fadd st(0), st(1)
  fmul st(0), st(0)            // zIm^2, ZIm zRe^2 ZRe dRe dIm qRe qIm
  faddp st(2), st(0)
  fxch st(1)                   // |z|^2 ZIm ZRe dRe dIm qRe qIm
  fld qword ptr [rdi + ST_BAILOUT]
  fcomip st(0), st(1)
  setb r9b
  setnp al
  and r9b, al
  fstp st(0)
  // t = 2 Z + d; n = (tRe dRe - tIm dIm) + offRe, (tRe dIm + tIm dRe) +
  // offIm; d is used up.
  fadd st(0), st(0)
  fadd st(0), st(3)
  fxch st(1)
  fadd st(0), st(0)
  fadd st(0), st(2)            // tRe tIm dRe dIm qRe qIm
  fld st(2)
  fmul st(0), st(1)
  fld st(4)
  fmul st(0), st(3)            // dIm tIm, (dRe tRe) tRe tIm dRe dIm qRe qIm
  fsubp st(1), st(0)
  fld tbyte ptr [rdi + ST_OFFSET]
  faddp st(1), st(0)           // nRe tRe tIm dRe dIm qRe qIm
  fxch st(1)
  fmulp st(4), st(0)           // nRe tIm dRe (dIm tRe) qRe qIm
  fxch st(1)
  fmulp st(2), st(0)           // nRe (dRe tIm) (dIm tRe) qRe qIm
  fxch st(1)
  faddp st(2), st(0)
  fld tbyte ptr [rdi + ST_OFFSET + 16]
  faddp st(2), st(0)           // nRe nIm qRe qIm: the new d and p

  mov rsi, rdx
  add rdx, 32
  test r9b, r9b
  jnz .LLast
  sub ecx, 1
  jg .LStep

.LLast:
  // The loop ends after this step (z was out before it, or no steps are
  // left), once it has passed its glitch test; z = Z + d of the new point.
  GLITCH_TEST 0, 3, 2, 1, 4, 3, .LGlitchAtEnd
  fld tbyte ptr [rsi]
  fadd st(0), st(1)
  fstp tbyte ptr [rdi + ST_Z]
  fld tbyte ptr [rsi + 16]
  fadd st(0), st(2)
  fstp tbyte ptr [rdi + ST_Z + 16]
  fstp tbyte ptr [rdi + ST_D]
  fstp tbyte ptr [rdi + ST_D + 16]
  fstp tbyte ptr [rdi + ST_P]
  fstp tbyte ptr [rdi + ST_P + 16]
  mov qword ptr [rdi + ST_ORBIT], rdx
  mov dword ptr [rdi + ST_LEFT], ecx
  mov eax, ecx
  ret

.LGlitchInLoop:
  fstp st(0)
  fstp st(0)
.LGlitchAtEnd:
  fstp st(0)
  fstp st(0)
  fstp st(0)
  fstp st(0)
  mov dword ptr [rdi + ST_GLITCHED], 1
  mov eax, ecx
  ret
  .cfi_endproc
  .size kx_PerturbationStepsExtended, . - kx_PerturbationStepsExtended

  .section .rodata
  .p2align 2
.LThree:
  .float 3.0

  .section .note.GNU-stack,"",@progbits
