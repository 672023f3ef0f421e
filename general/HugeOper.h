#pragma once
// In-place arithmetic on arbitrary-precision numbers. Every operation changes
// the value it is called on (the left operand A) and leaves the right operand
// untouched. Nothing raises: overflow gives infinity, underflow zero.

#include <cstdint>

#include "general/HugeBase.h"

class THugeFloatOper : public THugeFloatBase {
public:
  explicit THugeFloatOper(int32_t Precision);
  explicit THugeFloatOper(const THugeFloatBase& Source);
  explicit THugeFloatOper(const THugeFloatOper& Source)
      : THugeFloatOper(static_cast<const THugeFloatBase&>(Source)) {}
  THugeFloatOper(int32_t Precision, int32_t Value);
  ~THugeFloatOper() override;

  void Add(const THugeFloatBase& B);
  void Sub(const THugeFloatBase& B);
  void SubRev(const THugeFloatBase& B);  // A := B - A
  // Truncating short product: may lie a unit of a 64-bit guard digit below
  // the exactly truncated product.
  void Mul(const THugeFloatBase& B);
  void Div(const THugeFloatBase& B);
  void DivRev(const THugeFloatBase& B);  // A := B / A; exactly 1 when B is A
  void Sqr();                            // exact square, truncated; sign cleared
  void Mul2();
  void Half();
  void Negate() { FNegative = !FNegative; }
  void Recip();
  // Unsigned kernels (equal counts): |A| + |B| with a half-up carry from the
  // first dropped limb; |A| - |B| truncated (A's sign must be clear).
  void AddMagnitude(const THugeFloatBase& B);
  void SubMagnitude(const THugeFloatBase& B);

  // Count x 8 bytes: room for a double-length product.
  uint64_t* GetWorkBuffer() const { return FWorkBuffer; }

  // Factories for constants and work values; they take this value's current
  // Count. Overridden by the floating-point unit to serve presets and a pool.
  virtual THugeFloatBase* GetConstantOne();
  virtual THugeFloatBase* GetConstantTwo();
  virtual THugeFloatOper* AcquireOperTemporary();
  virtual void ReleaseConstant(THugeFloatBase* Value);
  virtual void ReleaseOperTemporary(THugeFloatOper* Value);

protected:
  // A new value of this value's Precision and current Count holding Value:
  // the constants of the plain factories.
  THugeFloatBase* NewConstant(int32_t Value) const;

  // For a derived class that supplies its own (shared) work buffer: the base
  // constructor then allocates none; the derived constructor stores the
  // buffer in FWorkBuffer.
  struct TNoWorkBuffer {};
  THugeFloatOper(int32_t Precision, TNoWorkBuffer);

  void AllocateLimbs() override;
  void FreeLimbs() override;
  virtual void AllocateWorkBuffer();
  virtual void FreeWorkBuffer();

  uint64_t* FWorkBuffer = nullptr;

private:
  // Operation with B of another Count brought to this value's Count.
  void ApplyMixed(void (THugeFloatOper::*Operation)(const THugeFloatBase&), const THugeFloatBase& B);
  void MulKernel(const THugeFloatBase& B);

  bool FOwnsWorkBuffer = false;  // allocated by AllocateWorkBuffer here
};

// Scope guard giving a value of one of the factories back to its owner
// (through Release, virtual where the factory is) on every path. With an
// Acquire factory the guard takes the value itself: Guard(Owner).
template <class TOwner, class TValue, void (TOwner::*Release)(TValue*), TValue* (TOwner::*Acquire)() = nullptr>
class THugeFactoryGuard {
public:
  explicit THugeFactoryGuard(TOwner* Owner)
    requires(Acquire != nullptr)
      : FOwner(Owner), FValue((Owner->*Acquire)()) {}
  THugeFactoryGuard(TOwner* Owner, TValue* Value) : FOwner(Owner), FValue(Value) {}
  THugeFactoryGuard(const THugeFactoryGuard&) = delete;
  THugeFactoryGuard& operator=(const THugeFactoryGuard&) = delete;
  ~THugeFactoryGuard() { (FOwner->*Release)(FValue); }
  TValue* Get() const { return FValue; }
  TValue& operator*() const { return *FValue; }
  TValue* operator->() const { return FValue; }

private:
  TOwner* FOwner;
  TValue* FValue;
};

// A constant of GetConstantOne, GetConstantTwo or GetConstantThree.
using THugeConstantGuard = THugeFactoryGuard<THugeFloatOper, THugeFloatBase, &THugeFloatOper::ReleaseConstant>;
using THugeOperTemporaryGuard = THugeFactoryGuard<THugeFloatOper, THugeFloatOper, &THugeFloatOper::ReleaseOperTemporary,
                                                  &THugeFloatOper::AcquireOperTemporary>;
