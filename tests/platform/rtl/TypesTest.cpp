#include "platform/rtl/Types.h"

#include <gtest/gtest.h>

namespace {

enum TColorKind : uint8_t { ckRed, ckGreen, ckBlue };

class TCounter : public TObject {
public:
  int Calls = 0;
  void Handle(TObject*) { ++Calls; }
  void Other(TObject*) { Calls += 10; }
};

}  // namespace

TEST(TSet, MembersAndOperators) {
  TSet<TColorKind> S{ckRed, ckBlue};
  EXPECT_TRUE(S.Contains(ckRed));
  EXPECT_FALSE(S.Contains(ckGreen));
  EXPECT_EQ(S.ToBits(), 5u);
  EXPECT_EQ((S - TSet<TColorKind>{ckRed}).ToBits(), 4u);
  EXPECT_EQ((S * TSet<TColorKind>{ckRed, ckGreen}).ToBits(), 1u);
  EXPECT_TRUE(TSet<TColorKind>{ckRed} <= S);
  EXPECT_TRUE(TSet<TColorKind>().Empty());
  TSet<int, 200> Big;
  Big.Include(150);
  EXPECT_TRUE(Big.Contains(150));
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
