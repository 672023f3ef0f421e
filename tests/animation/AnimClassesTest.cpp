#include "animation/AnimClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimColors.h"
#include "animation/AnimController.h"
#include "animation/AnimFloats.h"
#include "animation/AnimOrdinals.h"
#include "general/CommonUtils.h"
#include "tests/animation/AnimTestSupport.h"

namespace {

using TKeyList = std::vector<std::pair<int32_t, std::string>>;  // frame, value text

// GoogleTest builds a new fixture for each test, so frame, recording flag, log and marks start
// afresh there. Inside a table loop they carry over from case to case, and the loop has to reset
// what it changed.
class AnimClassesTest : public ::testing::Test {
protected:
  // A bound counts only when its option is passed, so the default limits of 0 and 0 do not
  // restrict the value.
  std::shared_ptr<TAnimatedFloat> MakeFloat(const std::string& Text,
                                            TAnimatedOptions Options = {},
                                            long double Minimum = 0, long double Maximum = 0) {
    return std::make_shared<TAnimatedFloat>(&D.Owner, Text, Options, Minimum, Maximum);
  }

  // Keys added from outside at the frames given, with the texts given.
  void AddKeys(TAnimatedObject& Value, const TKeyList& Keys) {
    // AddKey returns the index where the key landed in frame order, so the text reaches the right
    // key even if the list given is unsorted.
    for (const auto& [Frame, Text] : Keys) {
      const int32_t Index = Value.AddKey(Frame);
      Value.GetKey(Index)->SetValueText(Text);
    }
  }

  // Reads the keys back in list order, so a comparison with a literal list checks the sorting as
  // well as the frames and texts.
  static TKeyList KeysOf(TAnimatedObject& Value) {
    TKeyList Result;
    for (int32_t I = 0; I < Value.GetKeyCount(); ++I)
      Result.emplace_back(Value.GetKey(I)->GetFrame(), Value.GetKey(I)->GetValueText());
    return Result;
  }

  // Values register with this owner and controller and unhook when released. As a member it
  // outlives the values local to a test body, so their destructors still find both.
  TAnimationFixtureDoubles D;
};

TEST_F(AnimClassesTest, WithoutKeysTheValueIsTheUnanimatedValue) {
  auto V = MakeFloat("2.5");
  EXPECT_EQ(V->GetText(), "2.5");
  // A first frame above the last one stands for an empty key range.
  EXPECT_EQ(V->GetFirstKeyFrame(), 1);
  EXPECT_EQ(V->GetLastKeyFrame(), 0);
  EXPECT_TRUE(V->GetState().Empty());
  TAnimationKeySearch S;
  // With no keys to find, the search answers with the value key as Key1 and leaves Key2 null,
  // which means a held value with nothing to interpolate.
  V->FindKeys(40, S);
  EXPECT_EQ(S.Key1, V->GetValueKey());
  EXPECT_EQ(S.Key2, nullptr);
  // The value key is never listed and marks nothing.
  EXPECT_EQ(V->GetValueKey()->GetIndex(), -1);
  EXPECT_TRUE(D.Controller.Marks.empty());
}

// Key2 is set only when the frame lies strictly between two keys; Fraction is then the distance
// from Key1 over the segment length. Frame 33 between keys 25 and 35 gives 8 / 10 = 0.8. At a key
// or outside the range, Key1 alone carries the value.
TEST_F(AnimClassesTest, KeySearchHoldsOutsideTheKeysAndSpansBetweenThem) {
  auto V = MakeFloat("0");
  AddKeys(*V, {{5, "1"}, {15, "2"}, {25, "3"}, {35, "4"}});
  struct TCase {
    int32_t Frame;
    int Key0, Key1, Key2, Key3;  // list index, -1 for none
    double Fraction;
  } Cases[] = {
      {1, -1, 0, -1, -1, 0},   // before the first key: held at the first
      {5, -1, 0, -1, -1, 0},   // exactly at a key
      {10, -1, 0, 1, 2, 0.5},  // first segment: no Key0
      {20, 0, 1, 2, 3, 0.5},   // middle segment: all four
      {33, 1, 2, 3, -1, 0.8},  // last segment: no Key3
      {35, -1, 3, -1, -1, 0},
      {90, -1, 3, -1, -1, 0},  // after the last key: held at the last
  };
  // The table holds list indexes, while the search returns pointers. Comparing the pointers proves
  // that the very key was found, not one with equal contents.
  auto KeyAt = [&](int I) -> IAnimationKey* { return I < 0 ? nullptr : V->GetKey(I); };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Frame);
    TAnimationKeySearch S;
    V->FindKeys(C.Frame, S);
    EXPECT_EQ(S.Key0, KeyAt(C.Key0));
    EXPECT_EQ(S.Key1, KeyAt(C.Key1));
    EXPECT_EQ(S.Key2, KeyAt(C.Key2));
    EXPECT_EQ(S.Key3, KeyAt(C.Key3));
    EXPECT_DOUBLE_EQ(S.Fraction, C.Fraction);
  }
  // SearchKey reports an exact hit by its result and sets Index either way. On a miss, Index is
  // where a key of that frame would be inserted: 16 falls between 15 and 25, giving 2, and 99
  // gives the key count, 4.
  int32_t Index = 0;
  EXPECT_TRUE(V->SearchKey(15, Index));
  EXPECT_EQ(Index, 1);
  EXPECT_FALSE(V->SearchKey(16, Index));
  EXPECT_EQ(Index, 2);
  EXPECT_FALSE(V->SearchKey(99, Index));
  EXPECT_EQ(Index, 4);
}

TEST_F(AnimClassesTest, StepCurveHoldsUntilTheNextKey) {
  auto V = MakeFloat("0");
  AddKeys(*V, {{1, "0"}, {11, "10"}});
  // A step belongs to the whole segment, so setting it on the out-curve also sets the in-curve of
  // the next key.
  V->GetKey(0)->SetCurveOut(acStep);
  EXPECT_EQ(V->GetKey(1)->GetCurveIn(), acStep);
  D.Controller.SetCurrentFrame(10);
  EXPECT_EQ(V->GetText(), "0");
  D.Controller.SetCurrentFrame(11);
  EXPECT_EQ(V->GetText(), "10");
  D.Controller.SetCurrentFrame(6);
  V->GetKey(0)->SetCurveOut(acLinear);
  // The next in-curve lost its step: the segment interpolates again.
  EXPECT_EQ(V->GetKey(1)->GetCurveIn(), acLinear);
  // Frame 6 is halfway from 1 to 11. The linear curve's single-precision control values give
  // 0.5000000111758709 there instead of 0.5, and ten times that is the number expected.
  EXPECT_NEAR(StrToExtended(V->GetText()), 5.000000111758709, 1e-12);
}

// The two curves facing each other across a segment must be both step or both not. Setting one
// side to step makes the other a step, and lifting it hands the new curve across. A change between
// smooth and linear stays on its own side.
TEST_F(AnimClassesTest, CurvesPropagateOnlyBetweenStepAndNonStep) {
  auto V = MakeFloat("0");
  AddKeys(*V, {{1, "0"}, {11, "10"}, {21, "5"}});
  IAnimationKey* K0 = V->GetKey(0);
  IAnimationKey* K1 = V->GetKey(1);
  IAnimationKey* K2 = V->GetKey(2);
  EXPECT_EQ(K1->GetCurveIn(), acSmooth);

  K1->SetCurveIn(acStep);
  EXPECT_EQ(K0->GetCurveOut(), acStep);
  K1->SetCurveIn(acSmooth);  // lifts the step before it
  EXPECT_EQ(K0->GetCurveOut(), acSmooth);
  K1->SetCurveIn(acLinear);  // not a step on either side: nothing to lift
  EXPECT_EQ(K0->GetCurveOut(), acSmooth);

  K1->SetCurveOut(acStep);
  EXPECT_EQ(K2->GetCurveIn(), acStep);
  K1->SetCurveOut(acLinear);
  EXPECT_EQ(K2->GetCurveIn(), acLinear);
  // The last key's out-curve and the first key's in-curve have no partner.
  K2->SetCurveOut(acStep);
  K0->SetCurveIn(acStep);
  EXPECT_EQ(K1->GetCurveIn(), acLinear);
  EXPECT_EQ(K1->GetCurveOut(), acLinear);
}

// While recording, an edit writes a key at the current frame. The exception is frame 1 without
// keys, where the plain value changes. When not recording, an edit moves all keys by the same
// difference: from 2 to 3 turns keys 2 and 4 into 3 and 5.
TEST_F(AnimClassesTest, EditsRecordKeysOrShiftThem) {
  struct TCase {
    const char* Name;
    int32_t Frame;
    bool Recording;
    TKeyList Before;
    std::string Edit;
    TKeyList After;
    std::string Value;
  } Cases[] = {
      {"recording at frame 1 without keys edits the value", 1, true, {}, "5", {}, "5"},
      {"recording at frame 5 keeps the old value at frame 1", 5, true, {}, "5",
       {{1, "2"}, {5, "5"}}, "5"},
      {"recording between keys adds one", 5, true, {{1, "2"}, {9, "4"}}, "5",
       {{1, "2"}, {5, "5"}, {9, "4"}}, "5"},
      {"recording at frame 1 with keys changes that key", 1, true, {{1, "2"}, {9, "4"}}, "5",
       {{1, "5"}, {9, "4"}}, "5"},
      {"not recording at frame 5 without keys edits the value", 5, false, {}, "5", {}, "5"},
      {"not recording with keys shifts every key", 1, false, {{1, "2"}, {9, "4"}}, "3",
       {{1, "3"}, {9, "5"}}, "3"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto V = MakeFloat("2");
    // The starting keys are laid down at frame 1 with recording off; only then do the case's own
    // settings apply.
    D.Controller.Frame = 1;
    AddKeys(*V, C.Before);
    D.Controller.Recording = C.Recording;
    D.Controller.SetCurrentFrame(C.Frame);
    V->SetText(C.Edit);
    EXPECT_EQ(KeysOf(*V), C.After);
    EXPECT_EQ(V->GetText(), C.Value);
    // An update left open by the edit would show here as a count above zero.
    EXPECT_EQ(V->GetUpdateCount(), 0);
    // Released inside the loop so that its marks are gone before the next case adds keys to the
    // same controller.
    V.reset();
    EXPECT_TRUE(D.Controller.Marks.empty());
    D.Controller.Recording = false;
  }
}

// The bounds are tested key by key during a shift, so one key can stay behind while the others
// move, and the distance between them changes.
TEST_F(AnimClassesTest, ShiftedKeysThatFailTheBoundsKeepTheirValue) {
  auto V = MakeFloat("2", {aoMinValid}, 0, 0);
  AddKeys(*V, {{1, "2"}, {9, "1"}});
  V->SetText("0.5");  // a shift by -1.5: the second key would go below 0
  EXPECT_EQ(KeysOf(*V), (TKeyList{{1, "0.5"}, {9, "1"}}));
  EXPECT_EQ(V->GetText(), "0.5");
}

// The shift is a ratio here: 3 / 2 = 1.5, so 8 becomes 12. Adding the difference of 1 would have
// given 9.
TEST_F(AnimClassesTest, ExponentialShiftMultipliesEveryKey) {
  auto V = MakeFloat("2", {aoExponential});
  AddKeys(*V, {{1, "2"}, {9, "8"}});
  V->SetText("3");
  EXPECT_EQ(KeysOf(*V), (TKeyList{{1, "3"}, {9, "12"}}));
}

// Recording creates the keys at frames 1 and 5 with the old value before the new text is tested.
// Rejecting -1 therefore leaves two keys of value 2 behind instead of an untouched value.
TEST_F(AnimClassesTest, RecordedKeysStayWhenTheNewValueFailsItsTest) {
  auto V = MakeFloat("2", {aoMinValid}, 0, 0);
  D.Controller.Recording = true;
  D.Controller.SetCurrentFrame(5);
  V->SetText("-1");
  EXPECT_EQ(KeysOf(*V), (TKeyList{{1, "2"}, {5, "2"}}));
  EXPECT_EQ(V->GetText(), "2");
}

// ValueChanging comes before the text is compared, so it is logged even when nothing changes;
// ValueChanged follows only a real change. No controller call may appear in these logs.
TEST_F(AnimClassesTest, ChangesFromEditsReachOnlyTheOwner) {
  auto V = MakeFloat("2");
  V->SetText("5");
  EXPECT_EQ(D.Log, (std::vector<std::string>{"Owner.ValueChanging", "Owner.ValueChanged"}));

  D.Log.clear();
  V->SetText("5");  // the same text: examined, nothing changes
  EXPECT_EQ(D.Log, (std::vector<std::string>{"Owner.ValueChanging"}));

  AddKeys(*V, {{1, "5"}, {11, "7"}});
  // Drops what adding the keys logged, so that only the edit is compared.
  D.Log.clear();
  V->SetText("6");  // shifts the keys
  EXPECT_EQ(D.Log, (std::vector<std::string>{"Owner.ValueChanging", "Owner.ValueChanged"}));

  D.Log.clear();
  V->SetAsText("\"1@#0LL2@#160\"");
  EXPECT_EQ(D.Log, (std::vector<std::string>{"Owner.ValueChanging", "Owner.ValueChanged"}));
}

// A change made on a key itself is reported to the controller as well. If it alters the value at
// the current frame, the owner's notice and the controller's are bracketed by BeginUpdate and
// EndUpdate; otherwise KeysChanged stands alone.
TEST_F(AnimClassesTest, KeyChangesFromOutsideAlsoReachTheController) {
  auto V = MakeFloat("2");
  AddKeys(*V, {{1, "2"}, {11, "7"}});
  const int Invalidations = D.Owner.Invalidations;

  D.Log.clear();
  V->GetKey(0)->SetValueText("3");  // the key of the current frame: the value changes
  EXPECT_EQ(D.Log, (std::vector<std::string>{"Controller.BeginUpdate", "Owner.ValueChanged",
                                             "Controller.KeysChanged", "Controller.EndUpdate"}));
  EXPECT_EQ(V->GetText(), "3");
  EXPECT_GT(D.Owner.Invalidations, Invalidations);

  D.Log.clear();
  // Time 3200 is 3200 / 160 = 20 frames after the start, which is frame 21.
  V->GetKey(1)->SetTime(3200);  // moves a key; the value at frame 1 stays
  EXPECT_EQ(D.Log, (std::vector<std::string>{"Controller.KeysChanged"}));
  EXPECT_EQ(V->GetKey(1)->GetFrame(), 21);
  EXPECT_EQ(V->GetLastKeyFrame(), 21);
}

TEST_F(AnimClassesTest, ValuesUnhookFromOwnerAndControllerWhenReleased) {
  auto V = MakeFloat("2");
  AddKeys(*V, {{3, "1"}, {7, "2"}});
  ASSERT_EQ(D.Owner.Children.size(), 1u);
  ASSERT_EQ(D.Controller.Observers.size(), 1u);
  // The marks map a frame to the number of keys on it.
  EXPECT_EQ(D.Controller.Marks, (std::map<int32_t, int32_t>{{3, 1}, {7, 1}}));
  V.reset();
  EXPECT_TRUE(D.Owner.Children.empty());
  EXPECT_TRUE(D.Controller.Observers.empty());
  EXPECT_TRUE(D.Controller.Marks.empty());
}

// A document object holding its own values, as layers and mappings do.
class TValueHoldingContainer : public TAnimationContainer {
public:
  explicit TValueHoldingContainer(TAnimationContainer* Parent) : TAnimationContainer(Parent) {
    CreateAnimatedFloatFromText(Value, this, "1", {}, 0, 0);
  }
  // Destroyed before the TAnimationContainer base, as members of a derived class are, so the value
  // can still unhook from its owner while that part of the object exists.
  std::shared_ptr<IFloatValue> Value;
};

TEST_F(AnimClassesTest, ValuesHeldByAContainerGoWithIt) {
  TAnimationController Controller;
  TAnimationContainer Root(&Controller);
  auto Child = std::make_unique<TValueHoldingContainer>(&Root);
  // The cast crosses from the value interface to the key interface of the same object. The
  // reference form throws if the object does not implement it.
  dynamic_cast<IAnimatedObject&>(*Child->Value).AddKey(12);
  EXPECT_EQ(Child->GetChildCount(), 1);
  // The root has no keys of its own; its last key frame comes from the value held by its child.
  EXPECT_EQ(Root.GetLastKeyFrame(), 12);
  EXPECT_EQ(Controller.GetGlobalKeyCount(), 1);
  Child.reset();
  EXPECT_EQ(Root.GetChildCount(), 0);
  EXPECT_EQ(Root.GetLastKeyFrame(), 0);
  EXPECT_EQ(Controller.GetGlobalKeyCount(), 0);
}

// Two keys on one frame share one global mark, whose RefCount tells how many keys hold it. The
// mark must outlast the first deletion and vanish with the last key.
TEST_F(AnimClassesTest, KeyMarksFollowKeysInARealController) {
  TAnimationController Controller;
  TAnimationContainer Container(&Controller);
  auto V = std::make_shared<TAnimatedFloat>(&Container, "1", TAnimatedOptions(), 0, 0);
  V->AddKey(7);
  V->AddKey(7);
  ASSERT_EQ(Controller.GetGlobalKeyCount(), 1);
  EXPECT_EQ(Controller.GetGlobalKey(0)->RefCount, 2);
  V->DeleteKey(0);
  EXPECT_EQ(Controller.GetGlobalKey(0)->RefCount, 1);
  V->AddKey(31);
  EXPECT_EQ(Container.GetLastKeyFrame(), 31);
  // Times stay when the rate changes; frames and the cached range follow.
  Controller.SetFrameDuration(320);
  // The key at frame 31 has time 30 * 160 = 4800, and at 320 per frame that is frame 4800 / 320 +
  // 1 = 16. The key left at frame 7, time 960, moves to frame 4 in the same way.
  EXPECT_EQ(V->GetKey(1)->GetTime(), 4800);
  EXPECT_EQ(V->GetKey(1)->GetFrame(), 16);
  EXPECT_EQ(Container.GetLastKeyFrame(), 16);
  EXPECT_EQ(Controller.NextKeyFrame(), 4);
  V.reset();
  EXPECT_EQ(Controller.GetGlobalKeyCount(), 0);
}

// Keys start at times 0, 160 and 320, and each is mapped linearly from the old range to the new.
// Keys marked false in Selected stay put, while those past the end of the list scale, so {true,
// false} leaves only 160 alone. In the last case 160 * 1 / 320 is cut to 0.
TEST_F(AnimClassesTest, ScaleKeyTimesMapsTheOldRangeOntoTheNew) {
  struct TCase {
    const char* Name;
    int32_t OldFirst, OldLast, NewFirst, NewLast;
    std::vector<bool> Selected;
    std::vector<int32_t> Times;  // after, in list order
  } Cases[] = {
      {"stretch", 0, 320, 0, 640, {}, {0, 320, 640}},
      {"selection; keys beyond it scale", 0, 320, 0, 640, {true, false}, {0, 160, 640}},
      {"an empty old range counts as one tick", 160, 160, 480, 480, {}, {320, 480, 640}},
      {"reversed, then sorted", 0, 320, 320, 0, {}, {0, 160, 320}},
      {"truncates toward zero", 0, 320, 0, 1, {}, {0, 0, 1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto V = MakeFloat("0");
    AddKeys(*V, {{1, "0"}, {2, "1"}, {3, "2"}});
    V->ScaleKeyTimes(C.OldFirst, C.OldLast, C.NewFirst, C.NewLast, C.Selected);
    std::vector<int32_t> Times;
    for (int32_t I = 0; I < V->GetKeyCount(); ++I) {
      Times.push_back(V->GetKey(I)->GetTime());
      // Stored indexes must match the list positions even after a reversal has re-sorted the keys.
      EXPECT_EQ(V->GetListedKey(I)->GetIndex(), I);
    }
    EXPECT_EQ(Times, C.Times);
    EXPECT_EQ(V->GetLoadCount(), 0);
  }
  // Products beyond 32 bits: 2e9 * 2e9 / 2e9.
  auto V = MakeFloat("0");
  V->AddKey(1);
  // The intermediate product is 4e18, which needs 64 bits although the operands and the result fit
  // in 32.
  V->GetKey(0)->SetTime(2000000000);
  V->ScaleKeyTimes(0, 2000000000, 0, 2000000000, {});
  EXPECT_EQ(V->GetKey(0)->GetTime(), 2000000000);
  V->ScaleKeyTimes(0, 2000000000, 0, 1000000000, {});
  EXPECT_EQ(V->GetKey(0)->GetTime(), 1000000000);
}

TEST_F(AnimClassesTest, ReversingKeysReordersTheirValues) {
  auto V = MakeFloat("0");
  AddKeys(*V, {{1, "a0"}, {2, "1"}, {3, "2"}});  // "a0" is no number: the key keeps "0"
  // Values travel with their keys: the key from frame 1 lands on frame 3 and takes its "0" along.
  V->ScaleKeyFrames(1, 3, 3, 1, {});
  EXPECT_EQ(KeysOf(*V), (TKeyList{{1, "2"}, {2, "1"}, {3, "0"}}));
}

// Adjacent means strictly before or after the current frame, so a key at that frame is not its own
// neighbour. The two CanGo flags must agree with whether such a neighbour exists.
TEST_F(AnimClassesTest, AdjacentKeysAndState) {
  auto V = MakeFloat("0");
  AddKeys(*V, {{5, "0"}, {15, "1"}});
  struct TCase {
    int32_t Frame;
    int Forward, Backward;  // list index, -1 for none
    bool CanGoBack, CanGoOn, KeyFrame;
  } Cases[] = {
      {1, 0, -1, false, true, false},
      {5, 1, -1, false, true, true},
      {10, 1, 0, true, true, false},
      {15, -1, 0, true, false, true},
      {20, -1, 1, true, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Frame);
    D.Controller.SetCurrentFrame(C.Frame);
    auto KeyAt = [&](int I) -> IAnimationKey* { return I < 0 ? nullptr : V->GetKey(I); };
    EXPECT_EQ(V->GetAdjacentKey(adForward), KeyAt(C.Forward));
    EXPECT_EQ(V->GetAdjacentKey(adBackward), KeyAt(C.Backward));
    const TAnimationStateFlags State = V->GetState();
    EXPECT_TRUE(State.Contains(asAnimated));
    EXPECT_EQ(State.Contains(asCanGoToPreviousKey), C.CanGoBack);
    EXPECT_EQ(State.Contains(asCanGoToNextKey), C.CanGoOn);
    EXPECT_EQ(V->IsKeyFrame(), C.KeyFrame);
  }
  D.Controller.Recording = true;
  EXPECT_TRUE(V->GetState().Contains(asRecording));
}

TEST_F(AnimClassesTest, KeyFrameSwitchAndClearing) {
  auto V = MakeFloat("4");
  D.Controller.SetCurrentFrame(9);
  // The new key takes the value at the current frame, and a second call must not add a duplicate.
  V->SetKeyFrame(true);
  V->SetKeyFrame(true);  // already a key frame
  EXPECT_EQ(KeysOf(*V), (TKeyList{{9, "4"}}));
  V->AddKey(19);
  V->GetKey(1)->SetValueText("8");
  D.Controller.SetCurrentFrame(19);
  // Switching off removes the key at the current frame only; the one at frame 9 stays.
  V->SetKeyFrame(false);
  EXPECT_EQ(KeysOf(*V), (TKeyList{{9, "4"}}));
  V->AddKey(19);
  V->GetKey(1)->SetValueText("8");
  V->ClearKeys();
  // The value at this moment stays as the unanimated value.
  EXPECT_EQ(V->GetKeyCount(), 0);
  EXPECT_EQ(V->GetText(), "8");
  EXPECT_EQ(V->GetCurrentKey(), nullptr);
  EXPECT_TRUE(D.Controller.Marks.empty());
}

// A bad index must raise before anything changes: the key count stays and no update is left open.
TEST_F(AnimClassesTest, KeyIndexesOutsideTheListRaise) {
  auto V = MakeFloat("4");
  V->AddKey(1);
  EXPECT_THROW(V->GetKey(1), EListError);
  EXPECT_THROW(V->GetKey(-1), EListError);
  EXPECT_THROW(V->DeleteKey(1), EListError);
  EXPECT_EQ(V->GetKeyCount(), 1);
  EXPECT_EQ(V->GetUpdateCount(), 0);
}

// Kinds without exponential interpolation ignore the request silently, so a caller has to read the
// option back to learn whether it took effect.
TEST_F(AnimClassesTest, ExponentialOptionOnlyWhereTheKindAllowsIt) {
  auto F = MakeFloat("4");
  F->SetExponential(true);
  EXPECT_TRUE(F->GetExponential());
  TAnimatedColor Color(&D.Owner, 0xFF00FF00u, false);
  Color.SetExponential(true);
  EXPECT_FALSE(Color.GetExponential());
  TAnimatedOrdinal Ordinal(&D.Owner, 1, 0, 9, nullptr);
  Ordinal.SetExponential(true);
  EXPECT_FALSE(Ordinal.GetExponential());
}

}  // namespace
