/*
 * Checks the set and method types, partly at compile time: the static_asserts stop the build when
 * IsEnumCount accepts a wrong count. The run-time tests then look at the bits of a set and at
 * calls through TNotifyEvent, with TCounter recording which handler ran.
 */
#include "platform/rtl/Types.h"

#include <gtest/gtest.h>

namespace {

enum TColorKind : uint8_t { ckRed, ckGreen, ckBlue };
constexpr int32_t ColorKindCount = ckBlue + 1;
using TColorKinds = TSet<TColorKind, ColorKindCount>;

enum TByteKind : uint8_t { bk0, bk1, bk2, bk3, bk4, bk5, bk6, bk7, bk8, bk9, bk10 };
enum TGapKind : uint8_t { gk0, gk2 = 2 };

class TCounter : public TObject {
public:
  int Calls = 0;
  void Handle(TObject*) { ++Calls; }
  void Other(TObject*) { Calls += 10; }
};

}  // namespace

// The count a set is declared with must be the enumeration's: a value added
// at the end without its count would otherwise be dropped.
static_assert(IsEnumCount<TColorKind, ColorKindCount>());
static_assert(!IsEnumCount<TColorKind, ColorKindCount - 1>());
static_assert(!IsEnumCount<TColorKind, ColorKindCount + 1>());
static_assert(!IsEnumCount<TColorKind, 64>());
static_assert(IsEnumCount<TByteKind, bk10 + 1>());
static_assert(!IsEnumCount<TByteKind, bk10>());
static_assert(!IsEnumCount<TByteKind, 0>());
// The count 3 would fit the last value, 2, but value 1 has no enumerator, so an enumeration with a
// gap is refused.
static_assert(!IsEnumCount<TGapKind, gk2 + 1>());

TEST(TSet, MembersAndOperators) {
  TColorKinds S{ckRed, ckBlue};
  EXPECT_TRUE(S.Contains(ckRed));
  EXPECT_FALSE(S.Contains(ckGreen));
  // ckRed is bit 0 and ckBlue bit 2: 1 + 4 = 5.
  EXPECT_EQ(S.ToBits(), 5u);
  EXPECT_EQ((S - TColorKinds{ckRed}).ToBits(), 4u);
  EXPECT_EQ((S * TColorKinds{ckRed, ckGreen}).ToBits(), 1u);
  EXPECT_TRUE(TColorKinds{ckRed} <= S);
  EXPECT_TRUE(TColorKinds().Empty());
  TSet<int, 200> Big;
  Big.Include(150);
  EXPECT_TRUE(Big.Contains(150));
  // 150 - 2 * 64 = 22, the same bit position in another 64-bit word.
  EXPECT_FALSE(Big.Contains(22));
}

TEST(TMethod, ComparesObjectAndFunction) {
  TCounter A, B;
  TNotifyEvent M1(&A, &TCounter::Handle), M2(&A, &TCounter::Handle);
  TNotifyEvent M3(&B, &TCounter::Handle), M4(&A, &TCounter::Other);
  EXPECT_TRUE(M1 == M2);
  EXPECT_FALSE(M1 == M3);
  EXPECT_FALSE(M1 == M4);
  EXPECT_FALSE(TNotifyEvent());
  M1(nullptr);
  M4(nullptr);
  EXPECT_EQ(A.Calls, 11);
}
