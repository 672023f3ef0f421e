#pragma once
// Basic types of the run-time layer: the object root, sets of enumerations,
// comparable method pointers, points and rectangles.

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

// Root of the class hierarchy; Sender parameters are TObject*.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

namespace TypesDetail {

// True when V is one of its enumeration's named values: g++ spells a named
// value "V = fiFractal" in the function's signature and any other value
// "V = (TFileId)7".
template <auto V>
constexpr bool IsNamedValue() {
  constexpr std::string_view Signature = __PRETTY_FUNCTION__;
  constexpr size_t At = Signature.rfind("V = ");
  static_assert(At != std::string_view::npos, "the compiler spells template arguments as g++ does");
  return Signature[At + 4] != '(';
}

template <class E, size_t... I>
constexpr bool NamesEveryValueBelow(std::index_sequence<I...>) {
  return (IsNamedValue<static_cast<E>(I)>() && ...);
}

}  // namespace TypesDetail

// True when N is the number of values of the enumeration E: 0 .. N - 1 are
// named and N is not.
template <class E, unsigned N>
  requires std::is_enum_v<E>
constexpr bool IsEnumCount() {
  using TBase = std::underlying_type_t<E>;
  if constexpr (N == 0 || N - 1 > static_cast<unsigned>(std::numeric_limits<TBase>::max())) {
    return false;
  } else if constexpr (N > static_cast<unsigned>(std::numeric_limits<TBase>::max())) {
    return TypesDetail::NamesEveryValueBelow<E>(std::make_index_sequence<N>());
  } else {
    return TypesDetail::NamesEveryValueBelow<E>(std::make_index_sequence<N>()) &&
           !TypesDetail::IsNamedValue<static_cast<E>(N)>();
  }
}

// A set of an enumeration: bit n stands for value n. N is the enumeration's
// count constant, declared right after it (`constexpr int32_t FooCount =
// foLast + 1;`, used as `TSet<TFoo, FooCount>`); the static_assert holds it
// to the enumeration, so a value added at the end without its count fails to
// compile instead of being dropped by Include. A set of an integer type (no
// enumeration) holds the values 0 .. N - 1. A format that stores a set with a
// fixed width asserts that width where it stores (at most 256 values).
template <class E, unsigned N>
class TSet {
  static_assert(N > 0 && N <= 256, "sets hold at most 256 values");
  static constexpr bool CountsValues() {
    if constexpr (std::is_enum_v<E>)
      return IsEnumCount<E, N>();
    else
      return true;
  }
  static_assert(CountsValues(), "N must be the enumeration's count: its last value + 1");
  static_assert(N > 0 && N <= 256, "sets hold at most 256 values");
  static constexpr unsigned Words = (N + 63) / 64;
  std::array<uint64_t, Words> FBits{};

public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Values) {
    for (E V : Values) Include(V);
  }

  static constexpr TSet FromBits(uint64_t Bits) {
    TSet S;
    S.FBits[0] = Bits;
    return S;
  }
  // The first 64 members as bits (the stored form of small sets).
  constexpr uint64_t ToBits() const { return FBits[0]; }

  constexpr bool Contains(E V) const {
    const unsigned I = static_cast<unsigned>(V);
    return I < N && ((FBits[I / 64] >> (I % 64)) & 1u) != 0;
  }
  constexpr TSet& Include(E V) {
    const unsigned I = static_cast<unsigned>(V);
    if (I < N) FBits[I / 64] |= uint64_t(1) << (I % 64);
    return *this;
  }
  constexpr TSet& Exclude(E V) {
    const unsigned I = static_cast<unsigned>(V);
    if (I < N) FBits[I / 64] &= ~(uint64_t(1) << (I % 64));
    return *this;
  }
  constexpr bool Empty() const {
    for (uint64_t W : FBits)
      if (W != 0) return false;
    return true;
  }

  friend constexpr TSet operator+(TSet A, const TSet& B) {
    for (unsigned I = 0; I < Words; ++I) A.FBits[I] |= B.FBits[I];
    return A;
  }
  friend constexpr TSet operator-(TSet A, const TSet& B) {
    for (unsigned I = 0; I < Words; ++I) A.FBits[I] &= ~B.FBits[I];
    return A;
  }
  friend constexpr TSet operator*(TSet A, const TSet& B) {
    for (unsigned I = 0; I < Words; ++I) A.FBits[I] &= B.FBits[I];
    return A;
  }
  friend constexpr bool operator==(const TSet& A, const TSet& B) = default;
  // A <= B: every member of A is in B.
  friend constexpr bool operator<=(const TSet& A, const TSet& B) { return (A - B).Empty(); }
};

template <class Sig>
class TMethod;

// A method pointer: an object and one of its member functions. Two method
// pointers are equal when both the object and the function are equal, so an
// observer removes exactly what it added.
template <class R, class... A>
class TMethod<R(A...)> {
  using TCode = std::array<unsigned char, 2 * sizeof(void*)>;
  using TThunk = R (*)(void*, const TCode&, A...);

  void* FData = nullptr;
  TThunk FThunk = nullptr;
  TCode FCode{};

  template <class T, class F>
  static R Call(void* Data, const TCode& Code, A... Args) {
    F Fn;
    std::memcpy(&Fn, Code.data(), sizeof(F));
    return (static_cast<T*>(Data)->*Fn)(static_cast<A>(Args)...);
  }

  template <class T, class F>
  void Bind(T* Obj, F Fn) {
    static_assert(sizeof(F) <= sizeof(TCode), "member function pointer too large");
    FData = const_cast<std::remove_const_t<T>*>(Obj);
    FThunk = &Call<T, F>;
    std::memcpy(FCode.data(), &Fn, sizeof(F));
  }

public:
  TMethod() = default;
  TMethod(std::nullptr_t) {}
  template <class T, class TBase>
  TMethod(T* Obj, R (TBase::*Fn)(A...)) {
    Bind<TBase>(static_cast<TBase*>(Obj), Fn);
  }
  template <class T, class TBase>
  TMethod(const T* Obj, R (TBase::*Fn)(A...) const) {
    Bind<const TBase>(static_cast<const TBase*>(Obj), Fn);
  }

  explicit operator bool() const { return FThunk != nullptr; }
  bool Assigned() const { return FThunk != nullptr; }
  void* GetData() const { return FData; }

  R operator()(A... Args) const { return FThunk(FData, FCode, static_cast<A>(Args)...); }

  friend bool operator==(const TMethod& L, const TMethod& R2) {
    return L.FData == R2.FData && L.FThunk == R2.FThunk && L.FCode == R2.FCode;
  }
};

using TNotifyEvent = TMethod<void(TObject* Sender)>;

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TPoint Point(int32_t X, int32_t Y) { return TPoint{X, Y}; }
constexpr TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  return TRect{Left, Top, Right, Bottom};
}
