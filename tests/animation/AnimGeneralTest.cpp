/*
 * Checks how animation containers combine the key ranges of their children, cache the result and
 * drop it again when something below them changes. Stub ranges stand at the leaves and register
 * with a container; a change in a stub invalidates its owner, and that has to travel up to the
 * root. Clearing and scaling go the other way, from a container down to the stubs. A range whose
 * last frame lies before its first is empty, and containers report that as 1 to 0. Containers must
 * outlive the stubs registered with them, so the tests declare them first.
 */
#include "animation/AnimGeneral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A value with a key range that registers with its owner like an animated
// value, counts how often its range is asked for, and records scalings.
class TStubRange : public IAnimatedRange {
public:
  TStubRange(IAnimationOwner& Owner, int32_t First, int32_t Last)
      : FOwner(Owner), First(First), Last(Last) {
    Owner.AddChild(this);
  }
  // Uses the owner once more, so the owner must still exist when the stub is destroyed.
  ~TStubRange() override { FOwner.RemoveChild(this); }
  void SetRange(int32_t F, int32_t L) {
    First = F;
    Last = L;
    FOwner.InvalidateKeyFrameRange();
  }
  void ClearKeys() override {
    ++Clears;
    // 1 to 0 is the empty range; going through SetRange also invalidates the owner's cached range.
    SetRange(1, 0);
  }
  int32_t GetFirstKeyFrame() override {
    // Only this getter counts, which is enough to notice a recomputation, since that has to ask
    // for the first frame.
    ++Queries;
    return First;
  }
  int32_t GetLastKeyFrame() override { return Last; }
  void ScaleKeys(int32_t OldFirst, int32_t OldLast, int32_t NewFirst, int32_t NewLast) override {
    // (frame - OldFirst) * (NewLast - NewFirst) / (OldLast - OldFirst) + NewFirst
    auto Map = [&](int32_t F) {
      // Integer arithmetic that drops the fraction: mapping 0..10 to 0..20 takes frame 2 to 4 and
      // frame 10 to 20. OldFirst and OldLast must differ, as their difference is the divisor.
      return (F - OldFirst) * (NewLast - NewFirst) / (OldLast - OldFirst) + NewFirst;
    };
    // An empty range has no keys to move, and mapping its 1 and 0 could turn it into a range that
    // looks filled.
    if (Last >= First) SetRange(Map(First), Map(Last));
  }

  IAnimationOwner& FOwner;
  int32_t First, Last;
  int Queries = 0;
  int Clears = 0;
};

// A descendant that, like a document object, watches its own values.
class TWatchingContainer : public TAnimationContainer {
public:
  explicit TWatchingContainer(TAnimationContainer* Parent) : TAnimationContainer(Parent) {}
  void ValueChanging(IAnimatedObject* Value) override { Changing.push_back(Value); }
  void ValueChanged(IAnimatedObject* Value) override { Changed.push_back(Value); }
  std::vector<IAnimatedObject*> Changing, Changed;
};

// Overrides ValueChanged alone, so ValueChanging still runs the inherited version.
class TWatchingOwner : public TAnimationOwner {
public:
  using TAnimationOwner::TAnimationOwner;
  void ValueChanged(IAnimatedObject* Value) override { Changed.push_back(Value); }
  std::vector<IAnimatedObject*> Changed;
};

bool HasChild(const TAnimationContainer& C, IAnimatedRange* R) {
  for (int32_t I = 0; I < C.GetChildCount(); ++I)
    if (C.GetChild(I) == R) return true;
  return false;
}

}  // namespace

TEST(AnimGeneralTest, EmptyContainerHasNoKeys) {
  TAnimationContainer Root(GetDummyAnimationController());
  EXPECT_EQ(Root.GetFirstKeyFrame(), 1);
  EXPECT_EQ(Root.GetLastKeyFrame(), 0);
  TStubRange NoKeys(Root, 1, 0);
  // 9 to 3 is just as empty as 1 to 0, and the container must not pass those numbers on.
  TStubRange NoKeysEither(Root, 9, 3);
  EXPECT_EQ(Root.GetFirstKeyFrame(), 1);
  EXPECT_EQ(Root.GetLastKeyFrame(), 0);
  EXPECT_EQ(Root.GetController(), GetDummyAnimationController());
}

TEST(AnimGeneralTest, RangeOfChildrenIsCachedAndInvalidated) {
  TAnimationContainer Root(GetDummyAnimationController());
  TStubRange A(Root, 5, 20);
  TStubRange Empty(Root, 1, 0);
  TStubRange B(Root, 12, 40);
  // The union of 5..20 and 12..40. The empty stub must not take part, or its frame 1 would become
  // the first frame.
  EXPECT_EQ(Root.GetFirstKeyFrame(), 5);
  EXPECT_EQ(Root.GetLastKeyFrame(), 40);
  // Taken after the range has been computed, so a later increase could only come from a needless
  // recomputation.
  const int Asked = A.Queries;
  EXPECT_EQ(Root.GetLastKeyFrame(), 40);
  EXPECT_EQ(A.Queries, Asked) << "a valid range is not recomputed";
  B.ClearKeys();
  EXPECT_EQ(Root.GetFirstKeyFrame(), 5);
  EXPECT_EQ(Root.GetLastKeyFrame(), 20);
  // Keys before frame 1 count as well.
  B.SetRange(-3, 2);
  EXPECT_EQ(Root.GetFirstKeyFrame(), -3);
  EXPECT_EQ(Root.GetLastKeyFrame(), 20);
}

TEST(AnimGeneralTest, InvalidationRunsUpToTheRoot) {
  TAnimationContainer Root(GetDummyAnimationController());
  auto Mid = TAnimationContainer::CreateChild(&Root);
  auto Leaf = TAnimationContainer::CreateChild(Mid.get());
  EXPECT_EQ(Leaf->GetController(), GetDummyAnimationController());
  TStubRange Deep(*Leaf, 10, 12);
  TStubRange Top(Root, 3, 4);
  // These reads fill the caches of Root and Mid before Deep changes; without them a missing
  // invalidation would go unnoticed.
  EXPECT_EQ(Root.GetFirstKeyFrame(), 3);
  EXPECT_EQ(Root.GetLastKeyFrame(), 12);
  EXPECT_EQ(Mid->GetFirstKeyFrame(), 10);
  Deep.SetRange(50, 60);
  EXPECT_EQ(Mid->GetLastKeyFrame(), 60);
  EXPECT_EQ(Root.GetLastKeyFrame(), 60);
  Deep.SetRange(1, 0);
  // With Deep empty only Top's 3..4 is left, so the cached range has to shrink as well as grow.
  EXPECT_EQ(Root.GetLastKeyFrame(), 4);
  EXPECT_EQ(Mid->GetFirstKeyFrame(), 1);
  EXPECT_EQ(Mid->GetLastKeyFrame(), 0);
}

TEST(AnimGeneralTest, ClearAndScaleReachEveryNestedValue) {
  TAnimationContainer Root(GetDummyAnimationController());
  auto Mid = TAnimationContainer::CreateChild(&Root);
  auto Leaf = TAnimationContainer::CreateChild(Mid.get());
  TStubRange A(Root, 2, 4), B(*Mid, 6, 8), C(*Leaf, 10, 10);
  // Doubles each frame: 2..4 becomes 4..8, 6..8 becomes 12..16 and 10 becomes 20, so Root spans
  // 4..20.
  Root.ScaleKeys(0, 10, 0, 20);
  EXPECT_EQ(Root.GetFirstKeyFrame(), 4);
  EXPECT_EQ(Root.GetLastKeyFrame(), 20);
  EXPECT_EQ(C.First, 20);
  Root.ClearKeys();
  EXPECT_EQ(A.Clears + B.Clears + C.Clears, 3);
  EXPECT_EQ(Root.GetFirstKeyFrame(), 1);
  EXPECT_EQ(Root.GetLastKeyFrame(), 0);
}

TEST(AnimGeneralTest, SetParentMovesBetweenChildLists) {
  TAnimationContainer Root(GetDummyAnimationController());
  auto P1 = TAnimationContainer::CreateChild(&Root);
  auto P2 = TAnimationContainer::CreateChild(&Root);
  auto Child = TAnimationContainer::CreateChild(P1.get());
  auto Keys = std::make_unique<TStubRange>(*Child, 30, 31);
  EXPECT_TRUE(HasChild(*P1, Child.get()));
  EXPECT_EQ(P1->GetLastKeyFrame(), 31);
  Child->SetParent(P2.get());
  EXPECT_FALSE(HasChild(*P1, Child.get()));
  EXPECT_TRUE(HasChild(*P2, Child.get()));
  // The old parent must forget its cached 31 as well as the child itself.
  EXPECT_EQ(P1->GetLastKeyFrame(), 0);
  EXPECT_EQ(P2->GetLastKeyFrame(), 31);
  // Setting the same parent again must not list the child twice.
  Child->SetParent(P2.get());
  EXPECT_EQ(P2->GetChildCount(), 1);
  Child->SetParent(nullptr);
  EXPECT_EQ(P2->GetChildCount(), 0);
  EXPECT_EQ(Child->GetParent(), nullptr);
  // Attached again so that the destruction below has a child list to leave.
  Child->SetParent(P1.get());
  // A child container freed before its parent unhooks itself.
  Keys.reset();
  Child.reset();
  EXPECT_EQ(P1->GetChildCount(), 0);
  EXPECT_EQ(Root.GetChildCount(), 2);
}

TEST(AnimGeneralTest, RemovingUnknownChildDoesNothing) {
  TAnimationContainer Root(GetDummyAnimationController());
  TStubRange A(Root, 1, 2);
  TAnimationContainer Other(GetDummyAnimationController());
  TStubRange Stranger(Other, 1, 1);
  // Stranger is registered with Other, so Root must search its list and leave A alone.
  Root.RemoveChild(&Stranger);
  EXPECT_EQ(Root.GetChildCount(), 1);
}

TEST(AnimGeneralTest, DescendantsHearTheirValuesAndOwnersForward) {
  TAnimationContainer Root(GetDummyAnimationController());
  TWatchingContainer Slot(&Root);
  EXPECT_TRUE(HasChild(Root, &Slot));
  TWatchingOwner Params(&Slot);
  EXPECT_EQ(Params.GetController(), GetDummyAnimationController());
  {
    TStubRange Value(Params, 7, 9);
    // Params keeps no list here: a child added to it ends up in Slot, and range changes reach Root
    // by the same way.
    EXPECT_TRUE(HasChild(Slot, &Value));
    EXPECT_EQ(Root.GetLastKeyFrame(), 9);
    Value.SetRange(7, 19);
    EXPECT_EQ(Root.GetLastKeyFrame(), 19);
  }
  // Value was destroyed at the end of the block, and its removal through Params has to arrive at
  // Slot too.
  EXPECT_EQ(Slot.GetChildCount(), 0);
  IAnimatedObject* Marker = nullptr;
  IAnimationOwner* AsOwner = &Params;
  AsOwner->ValueChanged(Marker);
  AsOwner->ValueChanging(Marker);
  EXPECT_EQ(Params.Changed.size(), 1u);
  EXPECT_TRUE(Slot.Changed.empty()) << "the owner's hooks are its own";
  IAnimationOwner* SlotOwner = &Slot;
  SlotOwner->ValueChanging(Marker);
  SlotOwner->ValueChanged(Marker);
  // A count of 1 also shows that the earlier ValueChanging on Params was not passed on to Slot.
  EXPECT_EQ(Slot.Changing.size(), 1u);
  EXPECT_EQ(Slot.Changed.size(), 1u);
}

TEST(AnimGeneralTest, ExceptionFamily) {
  try {
    throw EAnimatedOrdinalError("Invalid ordinal value: 'd'");
  } catch (const EAnimationError& E) {
    EXPECT_STREQ(E.what(), "Invalid ordinal value: 'd'");
  }
  // The extra parentheses keep the macro from splitting its argument at the template's comma.
  EXPECT_TRUE((std::is_base_of_v<EAnimatedValueError, EAnimatedColorError>));
  EXPECT_TRUE((std::is_base_of_v<Exception, EAnimationError>));
}
