#pragma once
// Storage of the arbitrary-precision binary floating-point number: 32-bit limbs
// (least significant first), an exponent in whole limbs, a sign and a kind.
// Conversions to and from extended and 32-bit integers, small integer
// arithmetic, the stored constants and the decimal text form (a file format:
// parameter texts carry it).

#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

KX_DECLARE_EXCEPTION(EHugeError, Exception);

// Kind of a number; for an infinity or a NaN the limbs and the exponent carry
// no meaning.
enum THugeKind : uint8_t { hkFinite = 0, hkInfinity = 1, hkNaN = 2 };

constexpr int32_t HugeMinPrecision = 2;
constexpr int32_t HugeMaxPrecision = 16384;
constexpr int32_t HugeMaxExponent = 4096;   // exponent range in whole limbs
constexpr int32_t HugeMinExponent = -4096;
constexpr int32_t HugeMaxLimbCount = 1702;  // HugeLimbCount(HugeMaxPrecision)

// Limb count for a precision in decimal digits: even, at least 4.
int32_t HugeLimbCount(int32_t Digits);

// Value of a finite number: sum of Limbs[i] * 2^(32 * (Exponent - (Count-1) + i)),
// negated when Negative. Invariants: Count is even and >= 4 (comparison and the
// arithmetic treat limb pairs as 64-bit units); a finite value whose top limb
// is 0 is zero; normalisation moves whole limbs only, so the top limb holds 1
// to 32 significant bits; Exponent stays in -4096..4096 (beyond it: infinity
// or zero).
//
// Construction: the design's constructors call the virtual AllocateLimbs; C++
// does not dispatch virtual calls to a derived class during construction, so a
// derived class completes its own part of the allocation in its constructor
// (THugeFloatOper allocates its work buffer there).
class THugeFloatBase : public TObject {
public:
  // Create: the value is zero.
  explicit THugeFloatBase(int32_t Precision);
  // CreateCopy: same Precision, Count, Exponent, Kind, Negative and limbs.
  explicit THugeFloatBase(const THugeFloatBase& Source);
  // CreateInteger: Value in the top limb, Exponent 0.
  THugeFloatBase(int32_t Precision, int32_t Value);
  THugeFloatBase& operator=(const THugeFloatBase&) = delete;
  ~THugeFloatBase() override;

  // Clamps to 2..16384, sets Count, (re)allocates the limbs, then Clear.
  void SetPrecision(int32_t Digits);
  void Clear();
  // Copies Exponent, Kind and Negative and the limbs aligned at the most
  // significant end (missing low limbs become 0, extra ones are dropped);
  // Count and Precision of this value stay.
  void Assign(const THugeFloatBase& Source);
  void SetInteger(int32_t N);
  uint32_t GetLimb(int32_t I) const { return FLimbs[I]; }
  void SetLimb(int32_t I, uint32_t V) { FLimbs[I] = V; }

  long double GetExtended() const;
  // Raises EHugeError "Invalid floating point operation" for an unnormal.
  void SetExtended(long double X);
  std::string GetText() const;
  // Raises EHugeError "'%s' is not a valid floating point value" (value cleared).
  void SetText(const std::string& Text);
  std::string GetHexText() const;
  // A value in [2^-32, 1) with every limb random.
  void Random();

  bool IsEqual(const THugeFloatBase& Other) const;
  bool IsInfinite() const { return FKind == hkInfinity; }
  bool IsNaN() const { return FKind == hkNaN; }
  bool IsFinite() const { return FKind == hkFinite; }
  bool IsZero() const { return FKind == hkFinite && FLimbs[FCount - 1] == 0; }
  // 80000000 hex for a NaN, 0 for a finite zero, else -1 or 1.
  int32_t Sign() const;
  // 0 when equal, the sign gives the order; the magnitude is 4096 when signs,
  // exponents or zero-ness differ, else the 1-based index of the first unequal
  // 64-bit pair within the common limbs (k, or k-1 when only the lower limb of
  // the pair differs): a closeness measure, the Newton stopping rule.
  // 80000000 hex when unordered (NaN, equal infinities).
  int32_t Compare(const THugeFloatBase& Other) const;
  int32_t CompareInt(int32_t N) const;
  // Saturating conversions to a signed 32-bit integer.
  int32_t Round() const;
  int32_t Trunc() const;
  int32_t Ceil() const;
  int32_t Floor() const;

  void LoadPi();
  void LoadE();
  void LoadLn2();
  void LoadLog2E();

  void Abs() { FNegative = false; }
  // Adds a non-negative integer to the magnitude.
  void AddInt(int32_t N);
  void MulInt(int32_t N);
  void DivInt(int32_t N);
  void Frac();
  void Int();

  // Fields. Count is the count in use: a working-length view (THugeView)
  // narrows it and moves the Limbs pointer; the allocation is unchanged.
  int32_t GetCount() const { return FCount; }
  int32_t GetPrecision() const { return FPrecision; }
  uint32_t* GetLimbs() const { return FLimbs; }
  int32_t GetExponent() const { return FExponent; }
  void SetExponent(int32_t Value) { FExponent = Value; }
  THugeKind GetKind() const { return static_cast<THugeKind>(FKind); }
  void SetKind(THugeKind Value) { FKind = Value; }
  bool GetNegative() const { return FNegative; }
  void SetNegative(bool Value) { FNegative = Value; }
  uint32_t GetTopLimb() const { return FLimbs[FCount - 1]; }
  // Sets the count in use without moving the limbs pointer: the value then
  // uses its lowest Value limbs. For values handed out by the work-value
  // factories, which take their caller's current Count. Even, 4..allocated.
  void SetCount(int32_t Value);

protected:
  virtual void AllocateLimbs();
  virtual void FreeLimbs();

  int32_t FCount = 0;
  int32_t FPrecision = 0;
  uint32_t* FLimbs = nullptr;
  int32_t FExponent = 0;
  uint8_t FKind = hkFinite;
  bool FNegative = false;

private:
  friend class THugeView;
  int32_t FAllocated = 0;  // limbs allocated; a view narrows within them
};

// Working-length view: narrows a value to its top M limbs (the Limbs pointer
// advances by Count - M, Count becomes M) and restores pointer and count when
// it goes out of scope, also when an exception passes. Narrow may be called
// again with another M: it always starts from the value as it was when first
// narrowed. The limbs below the view keep whatever they held.
class THugeView {
public:
  THugeView() = default;
  explicit THugeView(THugeFloatBase* Value) : FValue(Value) {}
  THugeView(const THugeView&) = delete;
  THugeView& operator=(const THugeView&) = delete;
  ~THugeView() { Restore(); }

  // Binds the view to a value (when constructed without one) and narrows it
  // to its top M limbs (M even, at most the value's count when first bound).
  void Narrow(int32_t M);
  void Narrow(THugeFloatBase* Value, int32_t M);
  void Restore();

private:
  THugeFloatBase* FValue = nullptr;
  uint32_t* FSavedLimbs = nullptr;
  int32_t FSavedCount = 0;
  bool FActive = false;
};

// The four stored constants, HugeMaxLimbCount limbs each, most significant
// limb first, truncated: pi, e and log2 e start with their integer limb,
// ln 2 with its first fractional limb.
extern const uint32_t HugePiTable[HugeMaxLimbCount];
extern const uint32_t HugeETable[HugeMaxLimbCount];
extern const uint32_t HugeLn2Table[HugeMaxLimbCount];
extern const uint32_t HugeLog2ETable[HugeMaxLimbCount];
