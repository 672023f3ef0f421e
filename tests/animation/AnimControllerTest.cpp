/*
 * Checks the animation controller: timeline, current frame, table of marked key frames, observers
 * and the update bracket seen by the document. A setter opens an update, changes the state, tells
 * the observers where needed and closes the update with a history mode and a caption. Stub values
 * play the observers, marking and unmarking their frames as the controller expects, and a document
 * double records what each closed update hands over. Stub values must be destroyed before their
 * controller, because their destructors still call it.
 */
#include "animation/AnimController.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <limits>
#include <stdexcept>

namespace {

// A key that only carries a time and a frame.
class TControllerStubKey : public IAnimationKey {
public:
  explicit TControllerStubKey(int32_t Frame) : FFrame(Frame) {}
  int32_t GetFrame() override { return FFrame; }
  TAnimationCurve GetCurveIn() override { return acLinear; }
  int32_t GetTime() override { return FTime; }
  TAnimationCurve GetCurveOut() override { return acLinear; }
  std::string GetValueText() override { return {}; }
  // Frame and time are stored independently here; the stub value that owns the key keeps them in
  // step.
  void SetFrame(int32_t Frame) override { FFrame = Frame; }
  void SetCurveIn(TAnimationCurve) override {}
  void SetTime(int32_t Time) override { FTime = Time; }
  void SetCurveOut(TAnimationCurve) override {}
  void SetValueText(const std::string&) override {}

  int32_t FFrame;
  int32_t FTime = 0;
};

// An observer with keys that marks them like a value does, follows rate
// changes, and records what the controller tells it.
class TStubValue : public IAnimatedObject {
public:
  // Registers itself, so the object must stay at its address until the destructor removes it.
  explicit TStubValue(TAnimationController& Controller) : FController(Controller) {
    Controller.AddObserver(this);
  }
  // Leaves the observer list first, so that no notice can reach a half-destroyed object, then
  // takes back the marks. A key outside the timeline has none, and unmarking its frame does
  // nothing.
  ~TStubValue() override {
    FController.RemoveObserver(this);
    for (auto& K : FKeys) FController.UnmarkKeyFrame(K->FFrame);
  }
  // The key is stored even when its frame lies outside the timeline and the controller ignores the
  // mark. A later, larger frame count can then pick it up.
  void AddKeyAt(int32_t Frame) {
    FKeys.push_back(std::make_unique<TControllerStubKey>(Frame));
    FKeys.back()->FTime = FController.FrameToTime(Frame);
    FController.MarkKeyFrame(Frame);
  }
  // The frame is read from the key, so the mark has to go before the key does. The list must not
  // be empty.
  void RemoveLastKey() {
    FController.UnmarkKeyFrame(FKeys.back()->FFrame);
    FKeys.pop_back();
  }

  void ClearKeys() override {}
  int32_t GetFirstKeyFrame() override { return 1; }
  int32_t GetLastKeyFrame() override { return 0; }
  void ScaleKeys(int32_t, int32_t, int32_t, int32_t) override {}
  // The notice is recorded before anything else, so an observer that throws still counts as told.
  void ControllerChanged(TAnimationControllerFlags Flags) override {
    Notices.push_back(Flags);
    EXPECT_TRUE(FController.IsNotifying());
    // A rate change keeps the time of a key and recomputes its frame. The old frame is still
    // needed to take back the mark, so it is overwritten last. At 320 ticks a key at time 4800
    // moves from frame 31 to 4800 / 320 + 1 = 16.
    if (Flags.Contains(afRateChange))
      for (auto& K : FKeys) {
        const int32_t F = FController.TimeToFrame(K->FTime);
        FController.UnmarkKeyFrame(K->FFrame);
        FController.MarkKeyFrame(F);
        K->FFrame = F;
      }
    if (ThrowOnNotice) throw std::runtime_error("observer failed");
  }
  void DeleteKey(int32_t) override {}
  IAnimationKey* GetAdjacentKey(TAnimationDirection) override { return nullptr; }
  TAnimationCapabilities GetCapabilities() override { return {}; }
  IAnimationController* GetController() override { return &FController; }
  bool GetExponential() override { return false; }
  bool IsKeyFrame() override { return false; }
  // Together with GetKeyCount this lets the keys be walked by index; the index must be in range.
  IAnimationKey* GetKey(int32_t Index) override { return FKeys[Index].get(); }
  int32_t GetKeyCount() override { return static_cast<int32_t>(FKeys.size()); }
  TAnimationStateFlags GetState() override { return {}; }
  std::string GetAsText() override { return {}; }
  std::string GetValueText() override { return {}; }
  int32_t AddKey(int32_t) override { return 0; }
  void ScaleKeyTimes(int32_t OldFirst, int32_t OldLast, int32_t NewFirst, int32_t NewLast,
                     const std::vector<bool>& Selected) override {
    // Keeps the four times as they arrive, so a test can see that the controller passes them on
    // unchanged. An empty selection is expected along with them.
    Scaled.push_back({OldFirst, OldLast, NewFirst, NewLast});
    EXPECT_TRUE(Selected.empty());
  }
  void ScaleKeyFrames(int32_t, int32_t, int32_t, int32_t, const std::vector<bool>&) override {}
  void SetExponential(bool) override {}
  void SetKeyFrame(bool) override {}
  void SetAsText(const std::string&) override {}
  void SetValueText(const std::string&) override {}

  std::vector<TAnimationControllerFlags> Notices;
  std::vector<std::array<int32_t, 4>> Scaled;
  bool ThrowOnNotice = false;

private:
  TAnimationController& FController;
  std::vector<std::unique_ptr<TControllerStubKey>> FKeys;
};

// Records the document's side of the update bracket.
class TDocumentDouble : public TObject {
public:
  // The events are never unhooked, so the controller must not run an update once the double is
  // gone.
  explicit TDocumentDouble(TAnimationController& C) {
    C.SetOnBeginUpdate(TNotifyEvent(this, &TDocumentDouble::Began));
    C.SetOnEndUpdate(TControllerEndUpdateEvent(this, &TDocumentDouble::Ended));
  }
  void Began(TObject*) { ++Begins; }
  // Mode and caption are stored in step, so equal indexes belong to the same update.
  void Ended(TObject*, TControllerHistoryMode Mode, const std::string& Caption) {
    Modes.push_back(Mode);
    Captions.push_back(Caption);
  }
  int Begins = 0;
  std::vector<TControllerHistoryMode> Modes;
  std::vector<std::string> Captions;
};

}  // namespace

// 160 ticks at 30 frames a second make 4800 ticks a second. Frames count from 1, so frame 31
// starts at 30 * 160 = 4800, and 159 still belongs to frame 1.
TEST(AnimControllerTest, NewControllerDefaults) {
  TAnimationController C;
  EXPECT_EQ(C.GetFrameCount(), 100);
  EXPECT_EQ(C.GetCurrentFrame(), 1);
  EXPECT_EQ(C.GetFrameDuration(), 160);
  EXPECT_DOUBLE_EQ(C.GetFramesPerSecond(), 30.0);
  EXPECT_FALSE(C.GetAnimate());
  EXPECT_FALSE(C.IsRecording());
  EXPECT_FALSE(C.IsNotifying());
  EXPECT_EQ(C.GetUpdateCount(), 0);
  EXPECT_EQ(C.GetGlobalKeyCount(), 0);
  EXPECT_EQ(C.FrameToTime(31), 4800);
  EXPECT_EQ(C.TimeToFrame(4800), 31);
  EXPECT_EQ(C.TimeToFrame(159), 1);
  // Truncation toward zero, as the frame of a negative time.
  EXPECT_EQ(C.TimeToFrame(-159), 1);
  // -160 / 160 is -1, plus 1 gives frame 0.
  EXPECT_EQ(C.TimeToFrame(-160), 0);
  // The factor is the length of a tick in days, 1 / (4800 * 86400), so frame 31 is one second.
  EXPECT_DOUBLE_EQ(C.FrameToDateTime(31), 4800 * 2.4112654320987655e-9);
}

// The frame is clamped to 1 up to the frame count before it is compared with the current one. That
// is why 5000 counts as frame 100 here and opens no update.
TEST(AnimControllerTest, CurrentFrameClampsAndSameFrameRecordsNothing) {
  TAnimationController C;
  TDocumentDouble Doc(C);
  C.SetCurrentFrame(50);
  C.SetCurrentFrame(0);
  EXPECT_EQ(C.GetCurrentFrame(), 1);
  C.SetCurrentFrame(1000);
  EXPECT_EQ(C.GetCurrentFrame(), 100);
  const size_t Before = Doc.Modes.size();
  C.SetCurrentFrame(100);
  C.SetCurrentFrame(5000);
  EXPECT_EQ(Doc.Modes.size(), Before);
  EXPECT_EQ(Doc.Captions.back(), "Frame Change");
}

// Each row: a sequence of operations on a fresh controller, and the modes the
// document is handed, in order.
TEST(AnimControllerTest, HistoryModesOfChangeSequences) {
  // A frame change is handed over as chAddFirst only when the action before it was a frame change
  // too. A rate change, a new frame count or a recording switch in between makes the next one
  // chAddAlways again. In a bracket with several changes the document gets a single mode: the
  // frame count's chAddAlways prevails over the chUpdate of the recording switch.
  enum TOp { opFrame, opFrame2, opRate, opFrames, opAnimate, opKeys, opEmpty, opBracketFramesAnimate };
  struct TCase {
    const char* Name;
    std::vector<TOp> Ops;
    std::vector<TControllerHistoryMode> Modes;
    std::string LastCaption;
  };
  const TCase Cases[] = {
      {"two frame changes fold", {opFrame, opFrame2}, {chAddAlways, chAddFirst}, "Frame Change"},
      {"frame after rate adds", {opRate, opFrame}, {chAddAlways, chAddAlways}, "Frame Change"},
      {"frame after frames adds", {opFrames, opFrame}, {chAddAlways, chAddAlways}, "Frame Change"},
      {"recording switched", {opAnimate}, {chUpdate}, ""},
      {"key change", {opKeys}, {chAddAlways}, "Key Change"},
      {"empty update", {opEmpty}, {chNothing}, ""},
      {"update inside frames change", {opBracketFramesAnimate}, {chAddAlways}, "Frames"},
      {"frame after a recording switch", {opFrame, opAnimate, opFrame2},
       {chAddAlways, chUpdate, chAddAlways}, "Frame Change"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A new controller for each row, because the mode depends on the last action and would carry
    // over.
    TAnimationController C;
    // The constructor's own frame count is not a frame change.
    EXPECT_EQ(C.GetLastAction(), caGeneral);
    TDocumentDouble Doc(C);
    for (TOp Op : Case.Ops) {
      switch (Op) {
        // The steps are relative, so the frame really changes; setting the current frame again
        // would record nothing.
        case opFrame: C.SetCurrentFrame(C.GetCurrentFrame() + 3); break;
        case opFrame2: C.SetCurrentFrame(C.GetCurrentFrame() + 4); break;
        case opRate: C.SetFramesPerSecond(25); break;
        case opFrames: C.SetFrameCount(200); break;
        case opAnimate: C.SetAnimate(!C.GetAnimate()); break;
        case opKeys: C.KeysChanged(); break;
        case opEmpty:
          C.BeginUpdate();
          C.EndUpdate("");
          break;
        case opBracketFramesAnimate:
          // The setters inside find an update already open, so only the outer pair reaches the
          // document.
          C.BeginUpdate();
          C.SetFrameCount(50);
          C.SetAnimate(true);
          C.EndUpdate("");
          break;
      }
    }
    EXPECT_EQ(Doc.Modes, Case.Modes);
    // Each mode needs exactly one begin before it. Begins from nested updates would make this
    // count larger.
    EXPECT_EQ(static_cast<size_t>(Doc.Begins), Case.Modes.size());
    // An empty caption in the table means that the caption is not checked.
    if (!Case.LastCaption.empty()) {
      EXPECT_EQ(Doc.Captions.back(), Case.LastCaption);
    }
    EXPECT_EQ(C.GetUpdateCount(), 0);
  }
}

// The number of captions matters as well: each setter closes exactly one update of its own, in the
// order of the calls.
TEST(AnimControllerTest, CaptionsOfTheSetters) {
  TAnimationController C;
  TDocumentDouble Doc(C);
  C.SetFrameCount(120);
  C.SetFrameDuration(320);
  C.ScaleKeys(0, 160, 0, 320);
  C.SetCurrentFrame(7);
  C.KeysChanged();
  EXPECT_EQ(Doc.Captions, (std::vector<std::string>{"Frames", "Frame Rate", "Scale Keys",
                                                    "Frame Change", "Key Change"}));
  // An outer caption given at the end wins over the setters' own.
  C.BeginUpdate();
  C.SetCurrentFrame(9);
  C.EndUpdate("Go To Key");
  EXPECT_EQ(Doc.Captions.back(), "Go To Key");
}

// The duration is 4800 / rate, rounded half to even and kept within 1 and 4800000 ticks. A rate of
// 1920 gives 2.5 and so 2, while 0.0005 would give 9600000 and is cut to the maximum. Zero and
// negative rates also give the longest frame.
TEST(AnimControllerTest, FramesPerSecondRoundsHalfToEven) {
  const struct {
    double Rate;
    int32_t Ticks;
  } Cases[] = {{30, 160}, {25, 192}, {24, 200}, {0, 4800000}, {-5, 4800000}, {0.0005, 4800000},
               {9600, 1},  // 0.5 ticks: to even, then raised to 1
               {3200, 2},  // 1.5 ticks
               {1920, 2},  // 2.5 ticks
               {4800, 1},  {1e9, 1}};
  for (const auto& Case : Cases) {
    TAnimationController C;
    // Starts from a duration that no row expects, so each result has to come from the rate.
    C.SetFrameDuration(77);
    C.SetFramesPerSecond(Case.Rate);
    EXPECT_EQ(C.GetFrameDuration(), Case.Ticks) << Case.Rate;
  }
  TAnimationController C;
  // Not a number compares false with everything, so it needs its own check; it ends at the longest
  // frame like a rate of zero.
  C.SetFramesPerSecond(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(C.GetFrameDuration(), 4800000);
  C.SetFrameDuration(-10);
  EXPECT_EQ(C.GetFrameDuration(), 1);
}

// The table holds one entry per marked frame with a count of the keys there. The entry goes when
// the last of them is unmarked.
TEST(AnimControllerTest, KeyTableCountsPerFrame) {
  TAnimationController C;
  TStubValue A(C), B(C);
  A.AddKeyAt(7);
  B.AddKeyAt(7);
  A.AddKeyAt(30);
  A.AddKeyAt(0);    // outside the timeline: no mark
  A.AddKeyAt(101);  // likewise
  ASSERT_EQ(C.GetGlobalKeyCount(), 2);
  EXPECT_EQ(C.GetGlobalKey(0)->Frame, 7);
  EXPECT_EQ(C.GetGlobalKey(0)->RefCount, 2);
  EXPECT_EQ(C.GetGlobalKey(1)->Frame, 30);
  // Both searches leave out the current frame itself. Without a further key they answer just
  // outside the timeline: the frame count plus 1 ahead, 0 behind.
  EXPECT_EQ(C.NextKeyFrame(), 7);
  EXPECT_EQ(C.PreviousKeyFrame(), 0);
  C.SetCurrentFrame(7);
  EXPECT_EQ(C.NextKeyFrame(), 30);
  EXPECT_EQ(C.PreviousKeyFrame(), 0);
  C.SetCurrentFrame(30);
  EXPECT_EQ(C.NextKeyFrame(), 101);
  EXPECT_EQ(C.PreviousKeyFrame(), 7);
  C.SetCurrentFrame(100);
  EXPECT_EQ(C.NextKeyFrame(), 101);

  // Frame 7 is still marked by the other value, so only its count drops.
  B.RemoveLastKey();  // one of the two at frame 7
  ASSERT_EQ(C.GetGlobalKeyCount(), 2);
  EXPECT_EQ(C.GetGlobalKey(0)->RefCount, 1);
  A.RemoveLastKey();  // frame 101, never marked
  A.RemoveLastKey();  // frame 0, never marked
  C.UnmarkKeyFrame(55);  // nothing there
  ASSERT_EQ(C.GetGlobalKeyCount(), 2);

  // Marks stay in the order they were made, not sorted by frame.
  C.MarkKeyFrame(3);
  ASSERT_EQ(C.GetGlobalKeyCount(), 3);
  EXPECT_EQ(C.GetGlobalKey(2)->Frame, 3);
  C.UnmarkKeyFrame(3);
  A.RemoveLastKey();  // frame 30
  ASSERT_EQ(C.GetGlobalKeyCount(), 1);
  EXPECT_EQ(C.GetGlobalKey(0)->Frame, 7);
}

// A new frame count changes which keys lie on the timeline, so the marks are counted afresh from
// the keys of the observers. The key at 150 appears with 200 frames and drops out again with 40,
// although the value never marks it anew.
TEST(AnimControllerTest, FrameCountRebuildsTheTableFromObservers) {
  TAnimationController C;
  TStubValue A(C);
  A.AddKeyAt(5);
  A.AddKeyAt(150);  // beyond the timeline for now
  A.AddKeyAt(5);
  C.SetCurrentFrame(90);
  // Drops the notice of the frame change above, so that any later entry would come from the frame
  // count.
  A.Notices.clear();
  ASSERT_EQ(C.GetGlobalKeyCount(), 1);
  C.SetFrameCount(200);
  ASSERT_EQ(C.GetGlobalKeyCount(), 2);
  EXPECT_EQ(C.GetGlobalKey(0)->RefCount, 2);
  EXPECT_EQ(C.GetGlobalKey(1)->Frame, 150);
  EXPECT_EQ(C.GetCurrentFrame(), 90);
  EXPECT_TRUE(A.Notices.empty()) << "the frame count notifies nobody";
  // The current frame 90 falls outside and is pulled to 40, still without a notice to the
  // observers.
  C.SetFrameCount(40);
  EXPECT_EQ(C.GetCurrentFrame(), 40);
  EXPECT_TRUE(A.Notices.empty());
  ASSERT_EQ(C.GetGlobalKeyCount(), 1);
  EXPECT_EQ(C.NextKeyFrame(), 41);
  EXPECT_EQ(C.PreviousKeyFrame(), 5);
}

TEST(AnimControllerTest, SmallAndRefusedFrameCounts) {
  // Counts down to -1 are accepted, and the current frame follows them to 0 and -1. From -2 down
  // the call is refused and leaves frame count, current frame, marks and history as they were.
  const struct {
    int32_t Count;
    int32_t Frames, Current;
  } Cases[] = {{0, 0, 0}, {-1, -1, -1}, {-2, 100, 50}, {INT32_MIN, 100, 50}, {1, 1, 1}};
  for (const auto& Case : Cases) {
    TAnimationController C;
    TStubValue A(C);
    A.AddKeyAt(1);
    C.SetCurrentFrame(50);
    // Hooked up after the preparation, so the move to frame 50 is not among the recorded modes.
    TDocumentDouble Doc(C);
    C.SetFrameCount(Case.Count);
    EXPECT_EQ(C.GetFrameCount(), Case.Frames) << Case.Count;
    EXPECT_EQ(C.GetCurrentFrame(), Case.Current) << Case.Count;
    if (Case.Frames == 100) {
      EXPECT_TRUE(Doc.Modes.empty()) << "a refused count records nothing";
      EXPECT_EQ(C.GetGlobalKeyCount(), 1);
    } else {
      EXPECT_EQ(C.GetGlobalKeyCount(), Case.Frames >= 1 ? 1 : 0);
    }
    // Frame 0 is never on the timeline, and frame 1 only when there is at least one frame. In the
    // row with one frame the mark joins the entry of the existing key, so there is still a single
    // entry.
    C.MarkKeyFrame(0);
    C.MarkKeyFrame(1);
    EXPECT_LE(C.GetGlobalKeyCount(), std::max(Case.Frames, 0));
  }
}

// Only marked frames take an entry, so the largest 32-bit count costs no more than a small one.
// The key on the last frame is found from frame 1, but not from its own frame.
TEST(AnimControllerTest, HugeFrameCountNeedsNoTablePerFrame) {
  TAnimationController C;
  C.SetFrameCount(INT32_MAX);
  C.MarkKeyFrame(INT32_MAX);
  C.SetCurrentFrame(INT32_MAX);
  EXPECT_EQ(C.PreviousKeyFrame(), 0);
  C.SetCurrentFrame(1);
  EXPECT_EQ(C.NextKeyFrame(), INT32_MAX);
}

// A change of frame sends afFrameChange alone. A change of duration sends both flags, since the
// current frame then stands for another time as well.
TEST(AnimControllerTest, ObserversToldOfFrameAndRate) {
  TAnimationController C;
  TStubValue A(C), B(C);
  A.AddKeyAt(31);  // time 4800
  C.SetCurrentFrame(3);
  ASSERT_EQ(A.Notices.size(), 1u);
  EXPECT_EQ(A.Notices[0], TAnimationControllerFlags{afFrameChange});
  EXPECT_EQ(B.Notices.size(), 1u);
  // The key keeps its time; its frame halves, and the mark moves with it.
  C.SetFrameDuration(320);
  ASSERT_EQ(A.Notices.size(), 2u);
  EXPECT_EQ(A.Notices[1], (TAnimationControllerFlags{afFrameChange, afRateChange}));
  EXPECT_EQ(A.GetKey(0)->GetFrame(), 16);
  ASSERT_EQ(C.GetGlobalKeyCount(), 1);
  EXPECT_EQ(C.GetGlobalKey(0)->Frame, 16);
  // An observer that leaves stops hearing.
  {
    // Registers and leaves again within the block. Were it still listed, the next notice would go
    // to a destroyed object.
    TStubValue Gone(C);
  }
  C.SetCurrentFrame(4);
  EXPECT_EQ(A.Notices.size(), 3u);
}

// The exception of an observer passes through to the caller, but the update and the notification
// are closed first. The document still gets its end, so begins and ends stay paired.
TEST(AnimControllerTest, FailuresCloseTheUpdate) {
  TAnimationController C;
  TDocumentDouble Doc(C);
  TStubValue A(C);
  A.ThrowOnNotice = true;
  EXPECT_THROW(C.SetCurrentFrame(10), std::runtime_error);
  EXPECT_EQ(C.GetUpdateCount(), 0);
  EXPECT_FALSE(C.IsNotifying());
  EXPECT_EQ(Doc.Begins, 1);
  EXPECT_EQ(Doc.Modes.size(), 1u);
  A.ThrowOnNotice = false;
  C.SetCurrentFrame(11);
  // Two notices: the failed one, recorded before the throw, and the one for frame 11. The observer
  // stays registered after its failure.
  EXPECT_EQ(A.Notices.size(), 2u);
}

// The arguments are times in ticks, old first and last, then new first and last.
TEST(AnimControllerTest, ScaleKeysReachesEveryObserver) {
  TAnimationController C;
  TStubValue A(C), B(C);
  C.ScaleKeys(0, 1600, 160, 3200);
  ASSERT_EQ(A.Scaled.size(), 1u);
  EXPECT_EQ(A.Scaled[0], (std::array<int32_t, 4>{0, 1600, 160, 3200}));
  EXPECT_EQ(B.Scaled.size(), 1u);
}

// Recording needs the animate switch on and no suspension. Suspending does not touch the switch,
// so resuming is enough to record again.
TEST(AnimControllerTest, SuspensionsOfRecordingAndKeyChanges) {
  TAnimationController C;
  TDocumentDouble Doc(C);
  C.SetAnimate(true);
  EXPECT_TRUE(C.IsRecording());
  C.SuspendRecording();
  EXPECT_FALSE(C.IsRecording());
  C.ResumeRecording();
  EXPECT_TRUE(C.IsRecording());
  // Taken after SetAnimate, which records an update of its own.
  const size_t Before = Doc.Modes.size();
  C.SuspendKeyChanges();
  C.KeysChanged();
  EXPECT_EQ(Doc.Modes.size(), Before);
  C.ResumeKeyChanges();
  C.KeysChanged();
  EXPECT_EQ(Doc.Captions.back(), "Key Change");
}

// The dummy is one shared object that takes the calls and keeps nothing, so after a frame, a mark
// and a suspension it still answers with the defaults of a new controller. Its conversions between
// frame and time follow the same rule, including the truncation of negative times.
TEST(AnimControllerTest, DummyControllerFixedAnswers) {
  IAnimationController* D = GetDummyAnimationController();
  ASSERT_EQ(D, GetDummyAnimationController());
  D->SetCurrentFrame(10);
  D->MarkKeyFrame(5);
  D->SuspendRecording();
  EXPECT_EQ(D->GetFrameCount(), 100);
  EXPECT_EQ(D->GetCurrentFrame(), 1);
  EXPECT_EQ(D->GetFrameDuration(), 160);
  EXPECT_FALSE(D->IsRecording());
  EXPECT_FALSE(D->IsNotifying());
  EXPECT_EQ(D->FrameToTime(31), 4800);
  EXPECT_EQ(D->TimeToFrame(4800), 31);
  EXPECT_EQ(D->TimeToFrame(-159), 1);
}
