/*
 * Binds arbitrary-precision floats to a stack machine of eight registers. Formula code calls the
 * static entry points, which pick registers by their distance from FTop and pass the arithmetic to
 * TProcessorFloat. Long functions running in a register call back through the overridden
 * factories, so their constants and work values come from the processor. Loads write the free slot
 * below FTop first and then lower FTop; pops only raise it, leaving the old value in its slot. One
 * work buffer serves all these values, so a processor can run only one operation at a time.
 */
#include "general/HugeFPU.h"

#include <cassert>
#include <utility>

// ---------------------------------------------------------------- TProcessorFloat

TProcessorFloat::TProcessorFloat(THugeProcessor* Processor, int32_t Precision)
    : THugeFloatMath(Precision, TNoWorkBuffer{}), FProcessor(Processor) {
  // Called here, not left to the base constructor: virtual dispatch reaches this override only
  // once the base part is built, which is why the base gets the TNoWorkBuffer tag.
  AllocateWorkBuffer();
}

// The buffer belongs to the processor, so the borrowed pointer is dropped before the base
// destructor runs.
TProcessorFloat::~TProcessorFloat() { FWorkBuffer = nullptr; }

void TProcessorFloat::AllocateWorkBuffer() { FWorkBuffer = FProcessor->GetWorkBuffer(); }

void TProcessorFloat::FreeWorkBuffer() { FWorkBuffer = nullptr; }

// Returns either a shared preset or a new value that the caller owns; ReleaseConstant tells the
// two apart, so each result must go back through it.
THugeFloatBase* TProcessorFloat::GetPreset(THugeConst Which, int32_t Value) {
  THugeFloatBase* Preset = FProcessor->GetConstant(Which);
  // Presets have the full length. During a Newton round narrowed to, say, 4 limbs FCount differs,
  // and a preset must not be resized because other values share it.
  if (Preset->GetCount() == FCount) return Preset;
  // A narrowed working length: a value of its own, as a plain number would get.
  auto Result = std::make_unique<THugeFloatBase>(FPrecision);
  Result->SetCount(FCount);
  Result->SetInteger(Value);
  return Result.release();
}

THugeFloatBase* TProcessorFloat::GetConstantOne() { return GetPreset(hcOne, 1); }

THugeFloatBase* TProcessorFloat::GetConstantTwo() { return GetPreset(hcTwo, 2); }

THugeFloatBase* TProcessorFloat::GetConstantThree() { return GetPreset(hcThree, 3); }

void TProcessorFloat::ReleaseConstant(THugeFloatBase* Value) {
  // Ownership is decided by address, not by value: a narrowed copy of 1 is not a preset and is
  // deleted, while the preset itself stays with the processor.
  if (!FProcessor->IsConstant(Value)) delete Value;
}

THugeFloatOper* TProcessorFloat::AcquireOperTemporary() { return FProcessor->AcquireTemporary(FCount); }

// The argument is not needed: releases come in reverse order of acquisition, so the value handed
// back is the topmost one in use.
void TProcessorFloat::ReleaseOperTemporary(THugeFloatOper*) { FProcessor->ReleaseTemporary(); }

THugeFloatMath* TProcessorFloat::AcquireMathTemporary() { return FProcessor->AcquireTemporary(FCount); }

void TProcessorFloat::ReleaseMathTemporary(THugeFloatMath*) { FProcessor->ReleaseTemporary(); }

// ---------------------------------------------------------------- lifetime

THugeProcessor::THugeProcessor(int32_t Precision) : FPrecision(Precision) {
  CreateRegisters();
  Init(this);
}

THugeProcessor::~THugeProcessor() { FreeRegisters(); }

// Builds everything that depends on FPrecision and leaves the stack empty with no work value in
// use.
void THugeProcessor::CreateRegisters() {
  // The buffer first: the work values and registers take it while they are built.
  FWorkBuffer = std::make_unique<uint64_t[]>(static_cast<size_t>(HugeLimbCount(FPrecision)));
  for (auto& T : FTemporaries) T = std::make_unique<TProcessorFloat>(this, FPrecision);
  FConstants[hcOne] = std::make_unique<THugeFloatBase>(FPrecision, 1);
  FConstants[hcTwo] = std::make_unique<THugeFloatBase>(FPrecision, 2);
  FConstants[hcThree] = std::make_unique<THugeFloatBase>(FPrecision, 3);
  for (auto& R : FRegisters) R = std::make_unique<TProcessorFloat>(this, FPrecision);
  // The pool restarts from its first entry, so this must not run while a function still holds a
  // work value.
  FTempIndex = 0;
  Init(this);
}

// The buffer goes last, since registers and work values point into it until they are destroyed.
void THugeProcessor::FreeRegisters() {
  for (auto& R : FRegisters) R.reset();
  for (auto& C : FConstants) C.reset();
  for (auto& T : FTemporaries) T.reset();
  FWorkBuffer.reset();
}

bool THugeProcessor::IsConstant(const THugeFloatBase* Value) const {
  for (const auto& C : FConstants)
    if (C.get() == Value) return true;
  return false;
}

// Hands out the next pool entry at the caller's working length. The length is set on each call
// because the previous user may have left the entry narrower or wider.
TProcessorFloat* THugeProcessor::AcquireTemporary(int32_t Count) {
  assert(FTempIndex < TemporaryCount && "the functions nest at most 12 work values deep");
  TProcessorFloat* Result = FTemporaries[FTempIndex].get();
  Result->SetCount(Count);
  ++FTempIndex;
  return Result;
}

// Only the index moves; the entry stays allocated for the next acquisition. Releasing out of order
// would hand a value still in use to someone else.
void THugeProcessor::ReleaseTemporary() {
  assert(FTempIndex > 0 && "a release without an acquisition");
  --FTempIndex;
}

// ---------------------------------------------------------------- stack control

void THugeProcessor::Init(THugeProcessor* P) { P->FTop = RegisterCount; }

bool THugeProcessor::IsValidRegister(THugeProcessor* P, int32_t I) { return I >= 0 && I < RegisterCount - P->FTop; }

bool THugeProcessor::CanPush(THugeProcessor* P) { return P->FTop > 0; }

bool THugeProcessor::CanPop(THugeProcessor* P) { return P->FTop < RegisterCount; }

// Asking for the current precision returns at once and keeps the stack. Otherwise all registers
// are replaced, so references obtained from ST or GetConstant dangle afterwards.
void THugeProcessor::SetPrecision(THugeProcessor* P, int32_t Digits) {
  if (Digits == P->FPrecision) return;
  P->FreeRegisters();
  P->FPrecision = Digits;
  P->CreateRegisters();
}

// ---------------------------------------------------------------- loads and stores

void THugeProcessor::LoadRegister(THugeProcessor* P, int32_t I) {
  P->Push().Assign(P->ST(I));
  P->Pushed();
}

void THugeProcessor::Load(THugeProcessor* P, const THugeFloatBase* Value) {
  if (Value)
    P->Push().Assign(*Value);
  else
    P->Push().Clear();
  P->Pushed();
}

void THugeProcessor::LoadInteger(THugeProcessor* P, int32_t N) {
  P->Push().SetInteger(N);
  P->Pushed();
}

void THugeProcessor::LoadExtended(THugeProcessor* P, long double X) {
  P->Push().SetExtended(X);  // may raise; the stack is then unchanged
  P->Pushed();
}

void THugeProcessor::LoadZero(THugeProcessor* P) {
  P->Push().Clear();
  P->Pushed();
}

void THugeProcessor::LoadOne(THugeProcessor* P) {
  P->Push().SetInteger(1);
  P->Pushed();
}

void THugeProcessor::LoadPi(THugeProcessor* P) {
  P->Push().LoadPi();
  P->Pushed();
}

void THugeProcessor::LoadE(THugeProcessor* P) {
  P->Push().LoadE();
  P->Pushed();
}

void THugeProcessor::StoreRegister(THugeProcessor* P, int32_t I) { P->ST(I).Assign(P->ST(0)); }

void THugeProcessor::StorePopRegister(THugeProcessor* P, int32_t I) {
  P->ST(I).Assign(P->ST(0));
  P->Popped();
}

void THugeProcessor::Store(THugeProcessor* P, THugeFloatBase* Value) {
  if (Value) Value->Assign(P->ST(0));
}

void THugeProcessor::StorePop(THugeProcessor* P, THugeFloatBase* Value) {
  if (Value) Value->Assign(P->ST(0));
  P->Popped();
}

void THugeProcessor::Pop(THugeProcessor* P) { P->Popped(); }

// Swaps the owning pointers, not the digits, so the cost does not depend on the precision. A
// reference taken earlier through ST follows its value to the new position.
void THugeProcessor::Exchange(THugeProcessor* P, int32_t I) {
  std::swap(P->FRegisters[P->FTop], P->FRegisters[P->FTop + I]);
}

// Turns all eight slots, used or not, and leaves FTop and thus the depth alone. A positive N moves
// values toward the top and a negative one away from it; N = -9 makes one turn, since 9 mod 8 is
// 1. Negating in 64 bits keeps the smallest int32_t from overflowing.
void THugeProcessor::RotateStack(THugeProcessor* P, int32_t N) {
  // Eight turns restore the order, so only |N| mod 8 turns matter.
  const int64_t Turns = (N < 0 ? -static_cast<int64_t>(N) : N) % RegisterCount;
  auto& R = P->FRegisters;
  for (int64_t K = 0; K < Turns; ++K) {
    if (N > 0) {
      // Afterwards ST(i) is the old ST(i+1), as after the x87 stack-pointer increment.
      auto First = std::move(R[0]);
      for (int32_t J = 0; J < RegisterCount - 1; ++J) R[J] = std::move(R[J + 1]);
      R[RegisterCount - 1] = std::move(First);
    } else {
      // The opposite turn: ST(i) becomes the old ST(i-1). The loop runs downward so that each slot
      // is emptied before it is filled.
      auto Last = std::move(R[RegisterCount - 1]);
      for (int32_t J = RegisterCount - 1; J > 0; --J) R[J] = std::move(R[J - 1]);
      R[0] = std::move(Last);
    }
  }
}

long double THugeProcessor::StoreExtended(THugeProcessor* P) { return P->ST(0).GetExtended(); }

void THugeProcessor::StoreText(THugeProcessor* P, std::string& Text) { Text = P->ST(0).GetText(); }

void THugeProcessor::StoreHexText(THugeProcessor* P, std::string& Text) { Text = P->ST(0).GetHexText(); }

bool THugeProcessor::IsInfinite(THugeProcessor* P) { return P->ST(0).IsInfinite(); }

bool THugeProcessor::IsNaN(THugeProcessor* P) { return P->ST(0).IsNaN(); }

// ---------------------------------------------------------------- register arithmetic

void THugeProcessor::AddRegister(THugeProcessor* P, int32_t I) { P->ST(0).Add(P->ST(I)); }
void THugeProcessor::SubRegister(THugeProcessor* P, int32_t I) { P->ST(0).Sub(P->ST(I)); }
void THugeProcessor::MulRegister(THugeProcessor* P, int32_t I) { P->ST(0).Mul(P->ST(I)); }
void THugeProcessor::DivRegister(THugeProcessor* P, int32_t I) { P->ST(0).Div(P->ST(I)); }
// With ST(0) = 2 and ST(1) = 6, SubRevRegister(1) leaves 6 - 2 = 4, where SubRegister(1) leaves
// -4.
void THugeProcessor::SubRevRegister(THugeProcessor* P, int32_t I) { P->ST(0).SubRev(P->ST(I)); }
void THugeProcessor::DivRevRegister(THugeProcessor* P, int32_t I) { P->ST(0).DivRev(P->ST(I)); }

void THugeProcessor::AddToRegister(THugeProcessor* P, int32_t I) { P->ST(I).Add(P->ST(0)); }
void THugeProcessor::SubFromRegister(THugeProcessor* P, int32_t I) { P->ST(I).Sub(P->ST(0)); }
void THugeProcessor::MulToRegister(THugeProcessor* P, int32_t I) { P->ST(I).Mul(P->ST(0)); }
void THugeProcessor::DivToRegister(THugeProcessor* P, int32_t I) { P->ST(I).Div(P->ST(0)); }
void THugeProcessor::SubRevToRegister(THugeProcessor* P, int32_t I) { P->ST(I).SubRev(P->ST(0)); }
void THugeProcessor::DivRevToRegister(THugeProcessor* P, int32_t I) { P->ST(I).DivRev(P->ST(0)); }

// The pop discards the ST(0) operand, so with I = 1 the sum becomes the new top. With I = 0 the
// result itself is popped.
void THugeProcessor::AddPop(THugeProcessor* P, int32_t I) {
  AddToRegister(P, I);
  P->Popped();
}

void THugeProcessor::SubPop(THugeProcessor* P, int32_t I) {
  SubFromRegister(P, I);
  P->Popped();
}

void THugeProcessor::MulPop(THugeProcessor* P, int32_t I) {
  MulToRegister(P, I);
  P->Popped();
}

void THugeProcessor::DivPop(THugeProcessor* P, int32_t I) {
  DivToRegister(P, I);
  P->Popped();
}

void THugeProcessor::SubRevPop(THugeProcessor* P, int32_t I) {
  SubRevToRegister(P, I);
  P->Popped();
}

void THugeProcessor::DivRevPop(THugeProcessor* P, int32_t I) {
  DivRevToRegister(P, I);
  P->Popped();
}

void THugeProcessor::AddValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value) { P->ST(I).Add(*Value); }
void THugeProcessor::SubValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value) { P->ST(I).Sub(*Value); }
void THugeProcessor::MulValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value) { P->ST(I).Mul(*Value); }
void THugeProcessor::DivValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value) { P->ST(I).Div(*Value); }
void THugeProcessor::SubRevValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value) {
  P->ST(I).SubRev(*Value);
}
void THugeProcessor::DivRevValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value) {
  P->ST(I).DivRev(*Value);
}

// ---------------------------------------------------------------- complex arithmetic

void THugeProcessor::ComplexAddPop(THugeProcessor* P) {
  P->ST(2).Add(P->ST(0));
  P->ST(3).Add(P->ST(1));
  P->Popped();
  P->Popped();
}

void THugeProcessor::ComplexMul2(THugeProcessor* P) {
  P->ST(0).Mul2();
  P->ST(1).Mul2();
}

void THugeProcessor::ComplexMulPop(THugeProcessor* P) {
  // (a + b i)(c + d i) with a = ST(0), b = ST(1), c = ST(2), d = ST(3).
  TProcessorFloat& A = P->ST(0);
  TProcessorFloat& B = P->ST(1);
  TProcessorFloat& C = P->ST(2);
  TProcessorFloat& D = P->ST(3);
  // Push only returns the free slot and FTop stays put, so the scratch value never joins the
  // stack.
  TProcessorFloat& S = P->Push();  // the free register above the top
  // The order matters, as the factors are overwritten in place: b c is saved before C changes, and
  // B takes b d before D changes. For (1 + 2i)(3 + 4i): S = 6, B = 8, C = 3, D = 4, then C = 3 - 8
  // = -5 and D = 4 + 6 = 10.
  S.Assign(B);
  S.Mul(C);
  B.Mul(D);
  C.Mul(A);
  D.Mul(A);
  C.Sub(B);  // a c - b d
  D.Add(S);  // a d + b c
  P->Popped();
  P->Popped();
}

void THugeProcessor::ComplexSqr(THugeProcessor* P) {
  TProcessorFloat& A = P->ST(0);
  TProcessorFloat& B = P->ST(1);
  TProcessorFloat& S = P->Push();
  // b^2 goes to scratch because B must take a b while A still holds a. For 3 + 2i: S = 4, B = 6, A
  // = 9, then A = 5 and B = 12.
  S.Assign(B);
  S.Sqr();
  B.Mul(A);
  A.Sqr();
  A.Sub(S);  // a^2 - b^2
  B.Mul2();  // 2 a b
}

// ---------------------------------------------------------------- comparisons

int32_t THugeProcessor::CompareRegister(THugeProcessor* P, int32_t I) { return P->ST(0).Compare(P->ST(I)); }

int32_t THugeProcessor::CompareValue(THugeProcessor* P, const THugeFloatBase* Value) {
  return P->ST(0).Compare(*Value);
}

int32_t THugeProcessor::CompareValuePop(THugeProcessor* P, const THugeFloatBase* Value) {
  // Compared before the pop, since Popped makes ST(0) name the next register.
  const int32_t Result = P->ST(0).Compare(*Value);
  P->Popped();
  return Result;
}

int32_t THugeProcessor::Test(THugeProcessor* P) { return P->ST(0).Sign(); }

// ---------------------------------------------------------------- unary operations

void THugeProcessor::Abs(THugeProcessor* P) { P->ST(0).Abs(); }
void THugeProcessor::Negate(THugeProcessor* P) { P->ST(0).Negate(); }
void THugeProcessor::Mul2(THugeProcessor* P) { P->ST(0).Mul2(); }
void THugeProcessor::Half(THugeProcessor* P) { P->ST(0).Half(); }
void THugeProcessor::Sqr(THugeProcessor* P) { P->ST(0).Sqr(); }
void THugeProcessor::Recip(THugeProcessor* P) { P->ST(0).Recip(); }
int32_t THugeProcessor::Trunc(THugeProcessor* P) { return P->ST(0).Trunc(); }
int32_t THugeProcessor::Round(THugeProcessor* P) { return P->ST(0).Round(); }
int32_t THugeProcessor::Ceil(THugeProcessor* P) { return P->ST(0).Ceil(); }
int32_t THugeProcessor::Floor(THugeProcessor* P) { return P->ST(0).Floor(); }
void THugeProcessor::Frac(THugeProcessor* P) { P->ST(0).Frac(); }
void THugeProcessor::Int(THugeProcessor* P) { P->ST(0).Int(); }

// A negative operand turns into a NaN and raises nothing.
void THugeProcessor::Sqrt(THugeProcessor* P) { P->ST(0).Sqrt(); }
void THugeProcessor::Sin(THugeProcessor* P) { P->ST(0).Sin(); }
void THugeProcessor::Cos(THugeProcessor* P) { P->ST(0).Cos(); }
// Each Newton round evaluates a sine and a cosine, so this draws deeply on the work value pool.
void THugeProcessor::ArcTan(THugeProcessor* P) { P->ST(0).ArcTan(); }
void THugeProcessor::ArcSin(THugeProcessor* P) { P->ST(0).ArcSin(); }
void THugeProcessor::ArcCos(THugeProcessor* P) { P->ST(0).ArcCos(); }
// Zero gives negative infinity and a negative operand a NaN. Other finite values are refined by
// rounds that each call Exp.
void THugeProcessor::Log(THugeProcessor* P) { P->ST(0).Log(); }
void THugeProcessor::Exp(THugeProcessor* P) { P->ST(0).Exp(); }

void THugeProcessor::ArcTan2(THugeProcessor* P) {
  P->ST(0).ArcTan2(P->ST(1));
  // The angle was computed in ST(0), the register about to be popped. Swapping first puts it in
  // ST(1), which the pop makes the new top, and x is what gets dropped.
  Exchange(P, 1);
  P->Popped();
}
