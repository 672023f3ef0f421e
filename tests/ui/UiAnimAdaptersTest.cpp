// The animation adapters between recording controls and values: animated
// values under a small container built in code, and the document of a
// fractal window read from parameter text for the writes that must become
// one undo step.

#include "ui/UiAnimAdapters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimController.h"
#include "animation/AnimFloats.h"
#include "animation/AnimGeneral.h"
#include "animation/AnimOrdinals.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "fractal/FracPersistent.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "tests/ui/UiShellTestSupport.h"
#include "controls/ControlSet.h"
#include "platform/vcl/Forms.h"
#include "ui/AnimCtrls.h"

namespace {

using TLines = std::vector<std::string>;

// A scalar control as the adapters see it: it holds its subject counted,
// like the real controls, and notes what it shows at every binding and
// every eyedrop mode it is told.
class TRecordingScalarControl : public IAnimationScalarControl, public IAnimationEyedropControl {
public:
  std::shared_ptr<IAnimationSubject> GetAdapter() const override { return Subject; }
  // Notes the subject's text at the moment of binding. A later change in the subject does not show
  // in the list until the control is bound again, and several tests rely on this to tell when a
  // rebinding happened.
  void SetAdapter(std::shared_ptr<IAnimationScalarSubject> Value) override {
    Subject = std::move(Value);
    Shown.push_back(Subject != nullptr ? "'" + Subject->GetText() + "'" : "unbound");
  }
  void ToggleExplore() override {}
  void ToggleEyedropper() override {}
  bool CanEyedrop() const override { return true; }
  TControlEyedropMode GetEyedropMode() const override { return Mode; }
  void SetEyedropMode(TControlEyedropMode Value) override { Mode = Value; }

  // The last entry in the list. The quotes keep an empty text, "''", apart from "unbound" and from
  // a control that was never bound.
  std::string Text() const { return Shown.empty() ? "never bound" : Shown.back(); }
  // Unlike Text, this asks the subject now, so the control must be bound to one.
  TAnimationSubjectState State() const { return Subject->GetState(); }

  // Shares ownership, so the subject lives on after a test drops its own adapter pointer. The test
  // that destroys an adapter has to reset this one too.
  std::shared_ptr<IAnimationScalarSubject> Subject;
  TLines Shown;
  TControlEyedropMode Mode = ceOff;
};

class TRecordingComplexControl : public IAnimationComplexControl, public IAnimationEyedropControl {
public:
  std::shared_ptr<IAnimationSubject> GetAdapter() const override { return Subject; }
  void SetAdapter(std::shared_ptr<IAnimationComplexSubject> Value) override {
    Subject = std::move(Value);
    // Reads the subject at once without a null test, so this control must be given a real subject.
    Shown.push_back(Subject->GetRealText() + "/" + Subject->GetImagText());
  }
  void ToggleExplore() override {}
  void ToggleEyedropper() override {}
  bool CanEyedrop() const override { return true; }
  TControlEyedropMode GetEyedropMode() const override { return Mode; }
  void SetEyedropMode(TControlEyedropMode Value) override { Mode = Value; }

  std::shared_ptr<IAnimationComplexSubject> Subject;
  TLines Shown;
  TControlEyedropMode Mode = ceOff;
};

class TDefaultListener : public ISetToDefaultListener {
public:
  void SetToDefault() override { ++Calls; }
  int32_t Calls = 0;
};

// Animated integers of one timeline of 100 frames.
class UiAnimAdapters : public testing::Test {
protected:
  UiAnimAdapters() {
    Controller.SetFrameCount(100);
    // Counts the begun controller updates, which lets a test see whether several key changes were
    // put into one update.
    Controller.SetOnBeginUpdate(TNotifyEvent(this, &UiAnimAdapters::ControllerUpdate));
  }
  // The current group is shared beyond one test. Clearing it here keeps a test that stopped early
  // from passing its group on to the next.
  ~UiAnimAdapters() override { SetCurrentAdapterGroup(nullptr); }

  // Values owns the new value and the caller gets a plain pointer. The pointer survives later
  // calls, because a growing vector moves its shared pointers and not the objects. Values[0] is
  // the first value a test made.
  IOrdinalValue* NewOrdinal(int32_t Value, int32_t Min = -100, int32_t Max = 100) {
    std::shared_ptr<IOrdinalValue> Made;
    CreateAnimatedOrdinal(Made, &Container, Value, Min, Max);
    Values.push_back(Made);
    return Made.get();
  }
  // Casting to a reference throws std::bad_cast when the value is not animated, so a wrong value
  // fails the test at this point.
  static IAnimatedObject& Animated(IOrdinalValue* Value) { return dynamic_cast<IAnimatedObject&>(*Value); }

  void ControllerUpdate(TObject*) { ++ControllerUpdates; }

  TAnimationController Controller;
  // Takes the address of Controller and so must be declared after it. Reverse destruction then
  // removes the values first, the container next and the controller last.
  TAnimationContainer Container{&Controller};
  std::vector<std::shared_ptr<IOrdinalValue>> Values;
  int32_t ControllerUpdates = 0;
  TRecordingScalarControl Control;
};

}  // namespace

TEST_F(UiAnimAdapters, TheStateSaysWhetherTheValuesDifferAndWhatTheOwnerAsked) {
  // Lives outside the loop, so its count runs over all the cases and ends at 1, from the single
  // case with a listener.
  TDefaultListener Listener;
  // The first value decides the text, so 3 and 5 show '3' and differ just in ssAmbiguous. Forcing
  // a value disabled removes ssEnabled but keeps ssAnimatable, and without a value the state is
  // empty.
  struct TCase {
    const char* Name;
    std::vector<int32_t> Values;
    TAdapterOptions Options;
    bool Listener;
    const char* Text;
    TAnimationSubjectState State;
  } const Cases[] = {
      {"one value", {3}, {}, false, "'3'", {ssEnabled, ssAnimatable}},
      {"values that differ", {3, 5}, {}, false, "'3'", {ssEnabled, ssAnimatable, ssAmbiguous}},
      {"equal values", {3, 3}, {}, false, "'3'", {ssEnabled, ssAnimatable}},
      {"forced disabled", {3}, {aoForceDisabled}, false, "'3'", {ssAnimatable}},
      {"modified", {3}, {aoModifiedParameterValue}, false, "'3'", {ssEnabled, ssAnimatable, ssModifiedParameterValue}},
      {"with a listener", {3}, {}, true, "'3'", {ssEnabled, ssAnimatable, ssCanSetToDefault}},
      {"no value", {}, {}, false, "''", {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::shared_ptr<IAnimationOrdinalAdapter> Adapter;
    NewOrdinalAdapter(Adapter, &Control, nullptr);
    EXPECT_EQ(Control.Text(), "''") << "bound at once, empty";
    Adapter->SetSetToDefaultListener(Case.Listener ? &Listener : nullptr);
    Adapter->BeginUpdate();
    for (int32_t V : Case.Values) Adapter->AddValue(NewOrdinal(V), Case.Options, 0);
    // The state is checked after this call, because the values collected since BeginUpdate are
    // bound to the control here.
    Adapter->EndUpdate();
    EXPECT_EQ(Control.Text(), Case.Text);
    EXPECT_EQ(Control.State(), Case.State);
    Control.Subject->SetToDefault();
  }
  EXPECT_EQ(Listener.Calls, 1) << "only the adapter with a listener asks it";
}

TEST_F(UiAnimAdapters, AForcedDisabledValueStillShowsItsKeyState) {
  IOrdinalValue* Value = NewOrdinal(3);
  // The current frame has not been moved, and the key at frame 1 counts as a key at that frame. It
  // is the sole key, so the state below contains no way to a next or previous one.
  Animated(Value).AddKey(1);
  std::shared_ptr<IAnimationOrdinalAdapter> Adapter;
  NewOrdinalAdapter(Adapter, &Control, nullptr);
  Adapter->AddValue(Value, {aoForceDisabled}, 0);
  EXPECT_EQ(Control.State(), (TAnimationSubjectState{ssAnimatable, ssAnimated}));
  EXPECT_TRUE(Control.Subject->IsKeyFrame());
  EXPECT_EQ(Control.Text(), "'3'");
}

TEST_F(UiAnimAdapters, AddingOutsideAnUpdateReplacesTheValuesAndBindsAgain) {
  TControl Companion;
  std::shared_ptr<IAnimationOrdinalAdapter> Adapter;
  NewOrdinalAdapter(Adapter, &Control, &Companion);
  // Between BeginUpdate and EndUpdate the values add up. Outside such a pair a single AddValue
  // acts as a whole update and replaces what was there.
  Adapter->BeginUpdate();
  Adapter->AddValue(NewOrdinal(3), {}, 0);
  Adapter->AddValue(NewOrdinal(5), {}, 0);
  Adapter->EndUpdate();
  EXPECT_TRUE(Control.State().Contains(ssAmbiguous));
  EXPECT_TRUE(Companion.GetEnabled());

  IOrdinalValue* Alone = NewOrdinal(7);
  Adapter->AddValue(Alone, {}, 0);
  // Three bindings: the empty one at creation, the one from EndUpdate with two values, and the one
  // from the lone AddValue. The two calls inside the update bound nothing.
  EXPECT_EQ(Control.Shown, (TLines{"''", "'3'", "'7'"}));
  EXPECT_FALSE(Control.State().Contains(ssAmbiguous));
  Control.Subject->SetText("9");
  EXPECT_EQ(Alone->GetValue(), 9);
  EXPECT_EQ(Values[0]->GetValue(), 3) << "the replaced values are no longer written";

  // A null value outside an update empties the adapter: no text, no state, and the companion
  // control is disabled.
  Adapter->AddValue(nullptr, {}, 0);
  EXPECT_EQ(Control.Text(), "''");
  EXPECT_EQ(Control.State(), TAnimationSubjectState{});
  EXPECT_FALSE(Companion.GetEnabled()) << "enabled exactly while a value is held";
}

TEST_F(UiAnimAdapters, AnOffsetShiftsWhatTheControlShowsAndTypes) {
  struct TCase {
    int32_t Offset;
    int32_t Value;
    const char* Shown;
  } const Cases[] = {{1, 5, "'4'"}, {1, 1, "'0'"}, {1, -4, "'0'"}, {0, -3, "'-3'"}, {2, 2, "'0'"}};
  std::shared_ptr<IAnimationOrdinalAdapter> Adapter;
  NewOrdinalAdapter(Adapter, &Control, nullptr);
  for (const TCase& Case : Cases) {
    Adapter->AddValue(NewOrdinal(Case.Value), {}, Case.Offset);
    EXPECT_EQ(Control.Text(), Case.Shown) << "offset " << Case.Offset << ", value " << Case.Value;
  }

  // The value takes 0..5: with offset 1 the control may type 0..4.
  IOrdinalValue* Value = NewOrdinal(5, 0, 5);
  Adapter->AddValue(Value, {}, 1);
  // Typed text goes the other way, with the offset added: "4" asks about 5, the highest value
  // allowed.
  EXPECT_TRUE(Control.Subject->IsValidText("4"));
  EXPECT_FALSE(Control.Subject->IsValidText("5")) << "asks the value about 6";
  // Accepted although the control never shows it: -1 plus the offset is 0, the lowest value
  // allowed.
  EXPECT_TRUE(Control.Subject->IsValidText("-1"));
  EXPECT_FALSE(Control.Subject->IsValidText("2147483647")) << "beyond the integers once offset";
  EXPECT_FALSE(Control.Subject->IsValidText("x"));
  // 3 plus the offset 1 writes 4.
  Control.Subject->SetText("3");
  EXPECT_EQ(Value->GetValue(), 4);
  // The conversion fails before anything is written, so the value is still 4 afterwards.
  EXPECT_THROW(Control.Subject->SetText("4.5"), EConvertError);
  EXPECT_EQ(Value->GetValue(), 4);
}

TEST_F(UiAnimAdapters, KeysAreFoundAcrossTheValuesAndSetInOneControllerUpdate) {
  IOrdinalValue* First = NewOrdinal(1);
  IOrdinalValue* Second = NewOrdinal(2);
  // Together the two values have keys at 10, 20 and 30, with 20 belonging to the second alone. The
  // search has to treat them as one list.
  Animated(First).AddKey(10);
  Animated(First).AddKey(30);
  Animated(Second).AddKey(20);
  std::shared_ptr<IAnimationOrdinalAdapter> Adapter;
  NewOrdinalAdapter(Adapter, &Control, nullptr);
  Adapter->BeginUpdate();
  Adapter->AddValue(First, {}, 0);
  Adapter->AddValue(Second, {}, 0);
  Adapter->EndUpdate();
  IAnimationSubject& Subject = *Control.Subject;

  struct TCase {
    int32_t From;
    bool Next;
    int32_t To;
  } const Cases[] = {{15, true, 20}, {20, true, 30}, {30, true, 30}, {15, false, 10}, {10, false, 10}, {25, false, 20}};
  for (const TCase& Case : Cases) {
    Controller.SetCurrentFrame(Case.From);
    if (Case.Next)
      Subject.GoToNextKey();
    else
      Subject.GoToPreviousKey();
    EXPECT_EQ(Controller.GetCurrentFrame(), Case.To) << (Case.Next ? "next" : "previous") << " from " << Case.From;
  }
  Controller.SetCurrentFrame(15);
  EXPECT_TRUE(Subject.GetState().Contains(ssCanGoToNextKey));
  EXPECT_TRUE(Subject.GetState().Contains(ssCanGoToPreviousKey));
  EXPECT_FALSE(Subject.IsKeyFrame());

  Controller.SetCurrentFrame(30);
  // Reset here, so that updates begun by the frame changes above do not count.
  ControllerUpdates = 0;
  Subject.SetKeyFrame(true);
  EXPECT_EQ(ControllerUpdates, 1);
  EXPECT_EQ(Animated(First).GetKeyCount(), 2) << "it had its key at the frame";
  EXPECT_EQ(Animated(Second).GetKeyCount(), 2);
  EXPECT_TRUE(Animated(Second).IsKeyFrame());
  // Frame 30 is cleared in both values, leaving the key at 10 in the first and the one at 20 in
  // the second.
  Subject.SetKeyFrame(false);
  EXPECT_EQ(ControllerUpdates, 2) << "both removals in one update";
  EXPECT_EQ(Animated(First).GetKeyCount(), 1);
  EXPECT_EQ(Animated(Second).GetKeyCount(), 1);
  EXPECT_FALSE(Subject.IsKeyFrame());
}

TEST_F(UiAnimAdapters, PlainValuesHaveNoKeysAndAreWrittenWithoutAWindow) {
  // Plain values without a container or controller, so the state has ssEnabled but not
  // ssAnimatable, and setting a key has no effect.
  TFloatValue A, B;
  A.SetText("0.5");
  B.SetText("0.5");
  std::shared_ptr<IAnimationFloatAdapter> Adapter;
  NewFloatAdapter(Adapter, &Control, nullptr);
  Adapter->BeginUpdate();
  Adapter->AddValue(&A, {});
  Adapter->AddValue(&B, {});
  Adapter->EndUpdate();
  EXPECT_EQ(Control.State(), TAnimationSubjectState{ssEnabled});
  Control.Subject->SetKeyFrame(true);
  EXPECT_FALSE(Control.Subject->IsKeyFrame());
  // Makes sure that the edit below runs with no active fractal window.
  ASSERT_EQ(GetFractalManager()->GetActiveForm(), nullptr);
  // The text is written as typed: "0.50" is not shortened to "0.5".
  Control.Subject->SetText("0.50");
  EXPECT_EQ(A.GetText(), "0.50");
  EXPECT_EQ(B.GetText(), "0.50");
  Adapter->AddValue(&A, {});
  // The same number as A's "0.50" in another spelling, which is enough for the refill below to
  // report the values as differing.
  B.SetText("0.5");
  Adapter->BeginUpdate();
  Adapter->AddValue(&A, {});
  Adapter->AddValue(&B, {});
  Adapter->EndUpdate();
  EXPECT_TRUE(Control.State().Contains(ssAmbiguous)) << "texts are compared as they stand";
}

TEST_F(UiAnimAdapters, TheGroupBracketsItsAdaptersAndTheCurrentGroupCollectsNewOnes) {
  std::shared_ptr<IAnimationAdapterGroup> Group;
  // Creating a group also makes it the current one, and adapters created while it is current join
  // it. That is why it is cleared again once both exist.
  NewAdapterGroup(Group);
  EXPECT_EQ(GetCurrentAdapterGroup(), Group);
  TRecordingScalarControl Other;
  std::shared_ptr<IAnimationOrdinalAdapter> First, Second;
  NewOrdinalAdapter(First, &Control, nullptr);
  NewOrdinalAdapter(Second, &Other, nullptr);
  SetCurrentAdapterGroup(nullptr);

  // Opens an update on the group's adapters, so the AddValue calls below need no BeginUpdate of
  // their own and nothing is bound until the group ends its update.
  Group->BeginUpdate();
  First->AddValue(NewOrdinal(3), {}, 0);
  Second->AddValue(NewOrdinal(4), {}, 0);
  EXPECT_EQ(Control.Text(), "''") << "nothing is shown before the group's update ends";
  Group->EndUpdate();
  EXPECT_EQ(Control.Text(), "'3'");
  EXPECT_EQ(Other.Text(), "'4'");

  Group->Remove(Second.get());
  // An update in which nothing is added empties the adapters in the group, so the first control
  // goes blank while the removed one keeps '4'.
  Group->BeginUpdate();
  Group->EndUpdate();
  EXPECT_EQ(Control.Text(), "''");
  EXPECT_EQ(Other.Text(), "'4'") << "a removed adapter keeps its values";
}

TEST_F(UiAnimAdapters, TheDirectAdapterPassesAcceptedInputToItsCallbackOnly) {
  // Keeps the sender and the values in order, so the test can check that each accepted edit
  // arrives once and names the adapter it came from.
  struct TSink : TObject {
    std::vector<int32_t> Got;
    IAnimationOrdinalDirectAdapter* Sender = nullptr;
    void Take(IAnimationOrdinalDirectAdapter* From, int32_t Value) {
      Sender = From;
      Got.push_back(Value);
    }
  } Sink;
  TControl Companion;
  std::shared_ptr<IAnimationOrdinalDirectAdapter> Adapter;
  NewOrdinalDirectAdapter(Adapter, &Control, &Companion,
                          TAnimationOrdinalDirectCallback(&Sink, &TSink::Take), 0, 10);
  EXPECT_EQ(Control.Text(), "''");
  for (const char* Text : {"0", "10"}) EXPECT_TRUE(Control.Subject->IsValidText(Text)) << Text;
  // Just outside both ends of the range 0 to 10, then a text that is no number, then an empty one.
  for (const char* Text : {"11", "-1", "x", ""}) EXPECT_FALSE(Control.Subject->IsValidText(Text)) << Text;

  Adapter->BeginUpdate();
  Adapter->AddValue(4);
  Adapter->AddValue(6);
  Adapter->EndUpdate();
  EXPECT_EQ(Control.Text(), "'4'");
  // Direct values have no animation behind them: ssAnimatable is missing, and setting a key below
  // does nothing.
  EXPECT_EQ(Control.State(), (TAnimationSubjectState{ssEnabled, ssAmbiguous}));
  EXPECT_TRUE(Companion.GetEnabled());
  Control.Subject->SetKeyFrame(true);
  EXPECT_FALSE(Control.Subject->IsKeyFrame());

  Control.Subject->SetText("10");
  Control.Subject->SetText("3");
  EXPECT_EQ(Sink.Got, (std::vector<int32_t>{10, 3}));
  EXPECT_EQ(Sink.Sender, Adapter.get());
  EXPECT_EQ(Control.Text(), "'4'") << "the adapter keeps what its owner gave";

  Adapter->Clear();
  // Asked of the subject itself, because Control.Text() holds what was shown at the last binding.
  EXPECT_EQ(Control.Subject->GetText(), "");
  EXPECT_EQ(Control.State(), TAnimationSubjectState{});
  Adapter->AddValue(2);
  EXPECT_EQ(Control.Text(), "'2'");
}

// --- the eyedropper ---------------------------------------------------------------------

namespace {

class UiAnimAdaptersEyedrop : public UiAnimAdapters {
protected:
  // The eyedropper is shared by the whole program. It is stopped before the base class destroys
  // the control and the values that a run may still use.
  ~UiAnimAdaptersEyedrop() override { GetEyedropper()->Stop(); }
};

}  // namespace

TEST_F(UiAnimAdaptersEyedrop, AnEyedropRunShowsTrackedValuesAndEndsWithTheControl) {
  IOrdinalValue* Value = NewOrdinal(5);
  std::shared_ptr<IAnimationOrdinalAdapter> Adapter;
  NewOrdinalAdapter(Adapter, &Control, nullptr);
  Adapter->AddValue(Value, {}, 1);
  // The bound subject also offers the eyedrop interface and is the adapter object itself, so both
  // casts lead to the same object.
  auto& Eyedrop = dynamic_cast<IAnimationEyedropSubject&>(*Control.Subject);
  auto& Tracked = dynamic_cast<TAnimationOrdinalAdapter&>(*Control.Subject);

  Eyedrop.StartEyedropper();
  EXPECT_TRUE(Tracked.IsEyedropActive());
  EXPECT_EQ(Control.Mode, ceEyedropper);
  TComplexValue Pick;
  Pick.SetText("8", "0");
  // Tracking shows the picked 8 through the offset, 8 - 1 = 7, and leaves the value at 5.
  GetEyedropper()->ProcessValue(&Pick, epTrack);
  EXPECT_EQ(Control.Text(), "'7'") << "the tracked value, through the offset";
  Control.Subject->SetText("1");
  EXPECT_EQ(Value->GetValue(), 5) << "edits are ignored while the eyedropper runs";

  // A re-fill that is no start ends the run; the control shows the value.
  Adapter->AddValue(Value, {}, 1);
  EXPECT_FALSE(GetEyedropper()->IsActive());
  EXPECT_FALSE(Tracked.IsEyedropActive());
  EXPECT_EQ(Control.Mode, ceOff);
  EXPECT_EQ(Control.Text(), "'4'");

  Eyedrop.StartExplore();
  EXPECT_EQ(Control.Mode, ceExplore);
  // A click ends the run, binds the control again and then writes 8. The control still shows '4',
  // from 5 - 1, because it was bound before the write.
  GetEyedropper()->ProcessValue(&Pick, epClick);
  EXPECT_EQ(Control.Mode, ceOff);
  EXPECT_EQ(Value->GetValue(), 8) << "the picked integer is written without the offset";
  EXPECT_EQ(Control.Text(), "'4'") << "bound again before the write: the owner re-fills after the change";
}

TEST_F(UiAnimAdaptersEyedrop, AReFillDuringTheStartDoesNotStopIt) {
  std::shared_ptr<IAnimationOrdinalAdapter> Adapter;
  NewOrdinalAdapter(Adapter, &Control, nullptr);
  IOrdinalValue* Value = NewOrdinal(5);
  Adapter->AddValue(Value, {}, 0);
  // A listener of the eyedropper that re-fills the adapter, as the tool
  // windows do when the eyedropper announces its start.
  struct TRefill : TObject {
    IAnimationOrdinalAdapter* Adapter;
    IOrdinalValue* Value;
    int32_t Calls = 0;
    // Runs inside StartEyedropper. The adapter must take this refill as part of its start, whereas
    // the same AddValue at any later time ends the run, as the test above shows.
    void Notified(TObject*) {
      ++Calls;
      Adapter->AddValue(Value, {}, 0);
    }
  } Refill;
  Refill.Adapter = Adapter.get();
  Refill.Value = Value;
  GetEyedropper()->AddListener(TNotifyEvent(&Refill, &TRefill::Notified));
  dynamic_cast<IAnimationEyedropSubject&>(*Control.Subject).StartEyedropper();
  // Removed with an equal event before the adapter is destroyed, so no later notification can
  // reach Refill's pointer to it.
  GetEyedropper()->RemoveListener(TNotifyEvent(&Refill, &TRefill::Notified));
  // Proves that the refill really happened during the start; without it the next two checks would
  // say little.
  EXPECT_GE(Refill.Calls, 1);
  EXPECT_TRUE(GetEyedropper()->IsActive());
  EXPECT_EQ(Control.Mode, ceEyedropper);

  // Destroying the adapter ends its run.
  Control.Subject.reset();
  // The control's reference went on the line above, so dropping this one destroys the adapter,
  // which stops its eyedropper run.
  Adapter.reset();
  EXPECT_FALSE(GetEyedropper()->IsActive());
  EXPECT_EQ(Control.Mode, ceEyedropper) << "a control that lost its adapter hears nothing more";
}

namespace {

class TRecordingColorControl : public IAnimationColorControl {
public:
  std::shared_ptr<IAnimationSubject> GetAdapter() const override { return Subject; }
  void SetEyedropping(bool Value) override { Eyedropping = Value; }
  void SetAdapter(std::shared_ptr<IAnimationColorSubject> Value) override {
    Subject = std::move(Value);
    // Notes colour and opacity as two decimal numbers, taken when the control is bound.
    Shown.push_back(std::to_string(Subject->GetColor()) + "/" + std::to_string(Subject->GetOpacity()));
  }
  std::shared_ptr<IAnimationColorSubject> Subject;
  TLines Shown;
  bool Eyedropping = false;
};

// A colour value of a document: alpha in the top byte.
class TColorValue : public IColorValue {
public:
  explicit TColorValue(uint32_t Value) : Value(Value) {}
  uint32_t GetValue() override { return Value; }
  void SetValue(uint32_t Color) override { Value = Color; }
  uint32_t Value;
};

}  // namespace

TEST_F(UiAnimAdaptersEyedrop, ColoursShowWithoutTheirOpacityAndAPickIsOpaque) {
  TColorValue A(0x80123456), B(0x80123456);
  // Hides the fixture's scalar control of the same name within this test.
  TRecordingColorControl Control;
  std::shared_ptr<IAnimationColorAdapter> Adapter;
  NewColorAdapter(Adapter, &Control, nullptr);
  Adapter->BeginUpdate();
  Adapter->AddValue(&A, {});
  Adapter->AddValue(&B, {});
  Adapter->EndUpdate();
  // "0/0" is the empty binding at creation. The second entry splits 0x80123456 into the colour
  // 0x123456 and its top byte 0x80, which is 128.
  EXPECT_EQ(Control.Shown, (TLines{"0/0", std::to_string(0x123456) + "/128"}));
  EXPECT_FALSE(Control.Subject->GetState().Contains(ssAmbiguous));
  // 64 is 0x40 and goes into the top byte, so both values become 0x400000FF.
  Control.Subject->SetColor(0x0000FF, 64);
  EXPECT_EQ(A.Value, 0x400000FFu);
  EXPECT_EQ(B.Value, 0x400000FFu);

  Control.Subject->StartEyedropper();
  EXPECT_TRUE(Control.Eyedropping);
  GetEyedropper()->ProcessColor(0x00FF00, epTrack);
  EXPECT_EQ(Control.Shown.back(), std::to_string(0x00FF00) + "/255") << "tracking shows the colour opaque";
  GetEyedropper()->ProcessColor(0x00FF00, epClick);
  EXPECT_FALSE(Control.Eyedropping);
  // A picked colour has no opacity of its own and is written with 255, which makes the top byte
  // 0xFF.
  EXPECT_EQ(A.Value, 0xFF00FF00u);
  EXPECT_EQ(B.Value, 0xFF00FF00u);
}

TEST_F(UiAnimAdaptersEyedrop, BothPartsOfAComplexValueAreWrittenTogether) {
  TComplexValue A, B;
  TRecordingComplexControl Real, Imag;
  std::shared_ptr<IAnimationComplexAdapter> Adapter;
  // One adapter feeds two controls, one for each part.
  NewComplexAdapter(Adapter, &Real, &Imag, nullptr, nullptr);
  Adapter->BeginUpdate();
  Adapter->AddValue(&A, {});
  Adapter->AddValue(&B, {});
  Adapter->EndUpdate();
  // Changed behind the adapter's back; the refill below makes it compare the values again.
  B.SetImagText("1");
  Adapter->BeginUpdate();
  Adapter->AddValue(&A, {});
  Adapter->AddValue(&B, {});
  Adapter->EndUpdate();
  EXPECT_TRUE(Real.Subject->GetState().Contains(ssAmbiguous)) << "the imaginary parts differ";
  EXPECT_EQ(Real.Subject, Imag.Subject) << "both edits share one subject";
  Real.Subject->SetText("0.5", "-2");
  EXPECT_EQ(B.GetRealText(), "0.5");
  EXPECT_EQ(B.GetImagText(), "-2");
  // Writes the imaginary part alone: the real part stays at the 0.5 set just before.
  Imag.Subject->SetImagText("3");
  EXPECT_EQ(A.GetImagText(), "3");
  EXPECT_EQ(A.GetRealText(), "0.5");

  dynamic_cast<IAnimationEyedropSubject&>(*Real.Subject).StartExplore();
  EXPECT_EQ(Real.Mode, ceExplore);
  EXPECT_EQ(Imag.Mode, ceExplore);
  TComplexValue Pick;
  Pick.SetText("0.25", "-1");
  GetEyedropper()->ProcessValue(&Pick, epTrack);
  EXPECT_EQ(Real.Shown.back(), "0.25/-1");
  // The click writes both parts of the pick into both values and takes both controls out of
  // explore mode.
  GetEyedropper()->ProcessValue(&Pick, epClick);
  EXPECT_EQ(Imag.Mode, ceOff);
  EXPECT_EQ(A.GetRealText() + "/" + A.GetImagText(), "0.25/-1");
  EXPECT_EQ(B.GetRealText() + "/" + B.GetImagText(), "0.25/-1");
}

// --- the document of a fractal window -----------------------------------------------

namespace {

// A calculate engine that calculates nothing and stops at once: the layers
// read here start calculations that must end when the window goes.
class TStoppedCalculateEngine : public TIdleCalculateEngine {
public:
  bool Stop() override { return true; }
};

// Two layers of a fractal window's document read from parameter text, the
// window active: edits through the adapters become the document's undo
// steps.
class UiAnimAdaptersDocument : public testing::Test, public TUiShellTestBase {
protected:
  // Set in the constructor, so that it is in place before SetUp creates the fractal window and
  // reads its layers.
  UiAnimAdaptersDocument() { SetCalculateEngineMaker(&MakeStoppedEngine); }
  static std::shared_ptr<ICalculateEngine> MakeStoppedEngine(ICalculateEngineOwner*, TLayerStatistics*) {
    return std::make_shared<TStoppedCalculateEngine>();
  }

  void SetUp() override {
    Form = NewFractalForm();
    GetFractalManager()->SetActiveForm(Form);
    const std::string Text = MakeEntryHeader("Adapters", "", ekEntry) +
                             "fractal:\r\n  width=16 height=12 layers=2\r\n"
                             "layer:\r\n  caption=\"Upper\" opacity=40\r\nmapping:\r\n  angle=10\r\n"
                             "layer:\r\n  caption=\"Lower\" opacity=70\r\nmapping:\r\n  angle=20\r\n}\r\n";
    auto Reader = TParReader::CreateFromText(Text);
    // The update spans the whole read, so loading is finished and closed before a test notes its
    // first step count.
    Fractal().BeginUpdate();
    Fractal().ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    Fractal().EndUpdate("Open");
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use Layer(0) and
    // Layer(1) without checking.
    ASSERT_EQ(Fractal().CountLayers(), 2);
  }
  void TearDown() override {
    // Both are shared between tests, so a run or a group left by a test that stopped early is
    // cleared here.
    GetEyedropper()->Stop();
    SetCurrentAdapterGroup(nullptr);
  }

  TInteractiveFractal& Fractal() { return *Form->GetFractal(); }
  // The cast throws when the item is not a layer. Index 0 is "Upper" and 1 is "Lower", in the
  // order of the text.
  TLayer& Layer(int32_t Index) { return dynamic_cast<TLayer&>(*Fractal().GetItems().GetItem(Index)); }
  int32_t StepCount() { return Fractal().GetHistory()->GetCount(); }
  std::string LastCaption() { return Fractal().GetCurrentStep()->GetCaption(); }

  TFractalForm* Form = nullptr;
};

}  // namespace

TEST_F(UiAnimAdaptersDocument, AnEditInTheControlChangesEveryLayerAsOneUndoStep) {
  StartControlSet();
  StartAnimCtrls();
  TForm Window(nullptr);
  // Not deleted in the test: Window is its owner and frees it, as VCL owners do.
  auto* Edit = new TAnimationEdit(&Window);
  Edit->SetParent(&Window);
  std::shared_ptr<IAnimationAdapterGroup> Group;
  NewAdapterGroup(Group);
  std::shared_ptr<IAnimationOrdinalAdapter> Opacity;
  NewOrdinalAdapter(Opacity, Edit, nullptr);
  SetCurrentAdapterGroup(nullptr);

  Group->BeginUpdate();
  // The opacities are 40 and 70, so the adapter holds two values that differ.
  for (int32_t I = 0; I < 2; ++I) Opacity->AddValue(Layer(I).GetOpacity(), {}, 0);
  Group->EndUpdate();
  EXPECT_TRUE(Edit->GetEnabled());
  EXPECT_EQ(Edit->GetText(), "") << "values that differ show nothing until the edit is entered";

  const int32_t Steps = StepCount();
  Edit->SetText("55");
  // SetText just fills the edit; this call enters the text and sends it to the adapter.
  Edit->DoInput();
  EXPECT_EQ(Layer(0).GetOpacity()->GetValue(), 55);
  EXPECT_EQ(Layer(1).GetOpacity()->GetValue(), 55);
  EXPECT_EQ(StepCount(), Steps + 1);
  EXPECT_EQ(LastCaption(), "Layer Opacity");
  TParWriter Writer;
  Fractal().WritePar(Writer, TFractalSaveOptions{});
  const std::string Saved = Writer.GetText();
  // Looks for the text twice in the saved document. The second search starts one character after
  // the first hit, so it can succeed just when the other layer was saved with 55 as well.
  const size_t Upper = Saved.find("opacity=55");
  ASSERT_NE(Upper, std::string::npos) << Saved;
  EXPECT_NE(Saved.find("opacity=55", Upper + 1), std::string::npos) << Saved;

  // The form frees its controls after its group.
  Group.reset();
  // Released while Window and its edit still exist, since both are destroyed at the end of the
  // test.
  Opacity.reset();
}

TEST_F(UiAnimAdaptersDocument, AnEyedropperClickOnDifferingAnglesWritesBothInOneStep) {
  TRecordingScalarControl Control;
  std::shared_ptr<IAnimationFloatAdapter> Angle;
  NewFloatAdapter(Angle, &Control, nullptr);
  // What the owner does whenever the document changes.
  const auto Fill = [&] {
    Angle->BeginUpdate();
    // The angles are 10 and 20 after loading, so the first fill is ambiguous.
    for (int32_t I = 0; I < 2; ++I) Angle->AddValue(Layer(I).GetMapping()->GetAngle(), {});
    Angle->EndUpdate();
  };
  Fill();
  EXPECT_TRUE(Control.State().Contains(ssAmbiguous));

  dynamic_cast<IAnimationEyedropSubject&>(*Control.Subject).StartEyedropper();
  EXPECT_EQ(Control.Mode, ceEyedropper);
  EXPECT_FALSE(Control.State().Contains(ssAmbiguous)) << "the control shows the picked value";
  TComplexValue Pick;
  Pick.SetText("45", "0");
  GetEyedropper()->ProcessValue(&Pick, epTrack);
  EXPECT_EQ(Control.Text(), "'45'");
  EXPECT_EQ(Layer(0).GetMapping()->GetAngle()->GetText(), "10") << "tracking writes nothing";

  const int32_t Steps = StepCount();
  // Ends the run and writes 45 to both layers inside one document update, hence a single new step.
  GetEyedropper()->ProcessValue(&Pick, epClick);
  EXPECT_EQ(Control.Mode, ceOff);
  EXPECT_EQ(Layer(0).GetMapping()->GetAngle()->GetText(), "45");
  EXPECT_EQ(Layer(1).GetMapping()->GetAngle()->GetText(), "45");
  EXPECT_EQ(StepCount(), Steps + 1);
  EXPECT_EQ(LastCaption(), "Rotation Angle");
  // Nothing refills the adapter by itself in this test, so it is done by hand; the adapter then
  // compares 45 with 45 and no longer reports a difference.
  Fill();
  EXPECT_EQ(Control.Text(), "'45'");
  EXPECT_FALSE(Control.State().Contains(ssAmbiguous));
}

TEST_F(UiAnimAdaptersDocument, AnEditIsOneStepOfTheValuesDocumentWhicheverWindowIsActive) {
  // The values stay bound to this window's layers while another window
  // comes to the front (a tool window docked in this one keeps them).
  TRecordingScalarControl Control;
  std::shared_ptr<IAnimationOrdinalAdapter> Opacity;
  NewOrdinalAdapter(Opacity, &Control, nullptr);
  Opacity->BeginUpdate();
  for (int32_t I = 0; I < 2; ++I) Opacity->AddValue(Layer(I).GetOpacity(), {}, 0);
  Opacity->EndUpdate();
  TFractalForm* Other = NewFractalForm();
  GetFractalManager()->SetActiveForm(Other);
  // The history lengths of both documents are noted after the switch, so the checks below can tell
  // which of them took the step.
  const int32_t Steps = StepCount();
  const int32_t OtherSteps = Other->GetFractal()->GetHistory()->GetCount();

  Control.Subject->SetText("55");
  EXPECT_EQ(Layer(0).GetOpacity()->GetValue(), 55);
  EXPECT_EQ(Layer(1).GetOpacity()->GetValue(), 55);
  EXPECT_EQ(StepCount(), Steps + 1) << "both layers change in one step";
  EXPECT_EQ(LastCaption(), "Layer Opacity");
  EXPECT_EQ(Other->GetFractal()->GetHistory()->GetCount(), OtherSteps);
  // A single undo brings back both 40 and 70, which shows that the two writes were one step.
  Fractal().GetHistory()->Undo();
  EXPECT_EQ(Layer(0).GetOpacity()->GetValue(), 40);
  EXPECT_EQ(Layer(1).GetOpacity()->GetValue(), 70);
  GetFractalManager()->SetActiveForm(Form);
}

TEST_F(UiAnimAdaptersDocument, AValueThatRaisesStillClosesTheDocumentsUpdate) {
  // A value that refuses every write by raising, next to a layer's.
  class TFailingValue : public IOrdinalValue {
  public:
    int32_t GetValue() override { return 1; }
    // Accepts any number, so the edit gets past the check and fails in SetValue.
    bool IsValidValue(int32_t) override { return true; }
    void SetValue(int32_t) override { throw Exception("The value cannot be set"); }
  } Failing;
  TRecordingScalarControl Control;
  std::shared_ptr<IAnimationOrdinalAdapter> Adapter;
  NewOrdinalAdapter(Adapter, &Control, nullptr);
  Adapter->BeginUpdate();
  Adapter->AddValue(Layer(0).GetOpacity(), {}, 0);
  // Added after the layer's value, so the layer has already been written when this one raises.
  Adapter->AddValue(&Failing, {}, 0);
  Adapter->EndUpdate();
  EXPECT_THROW(Control.Subject->SetText("20"), Exception);
  // The update opened on the document for the edit was closed although the exception passed
  // through.
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
  // The write made before the exception stays and is not rolled back, and it still forms a
  // captioned step in the history.
  EXPECT_EQ(Layer(0).GetOpacity()->GetValue(), 20);
  EXPECT_EQ(LastCaption(), "Layer Opacity");
}
