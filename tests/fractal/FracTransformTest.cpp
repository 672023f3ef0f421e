/*
 * Checks transform slots on their own and inside the list that owns them: defaults, compiled code
 * run on a record, parameter text written and read back, and the events and limits of list
 * operations. The tests that delete or move a selection fill List, keep the slots' pointers from
 * Slots, attach a TEventLog, make one call, and compare Take and Order with the expected events
 * and arrangement. The pointers have to be taken before the call, because Order measures against
 * them. The log is attached after filling, so that the setup leaves no events in it.
 */
#include "fractal/FracTransform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "general/GenColor.h"
#include "tests/fractal/FormulaSlotTestSupport.h"

namespace {

const uint32_t OpaqueBlack = MakeAlphaColor(0, 255);
// The argument has its 0xFF in the low byte, but a slot of this colour writes solid=4294901760,
// which is 0xFFFF0000: alpha in the top byte, the other 0xFF in bits 16 to 23.
const uint32_t Red = MakeAlphaColor(0x0000FF, 255);

// Logs the list's events with their senders ("list" or the slot's index
// when it was added).
class TEventLog {
public:
  // The handlers point into this object, so it may not outlive its connection to the list; the
  // destructor clears them and does not bring back earlier ones. Use one log per list at a time.
  explicit TEventLog(TTransformList& List) : FList(List) {
    List.SetOnBeforeChange(TNotifyEvent(this, &TEventLog::Before));
    List.SetOnChanged(TRecalculateEvent(this, &TEventLog::Changed));
    List.SetOnAfterChange(TNotifyEvent(this, &TEventLog::After));
    List.SetOnTransformChange(TNotifyEvent(this, &TEventLog::SlotChange));
    List.SetOnSolidColorChange(TNotifyEvent(this, &TEventLog::SolidColor));
  }

  ~TEventLog() {
    FList.SetOnBeforeChange({});
    FList.SetOnChanged({});
    FList.SetOnAfterChange({});
    FList.SetOnTransformChange({});
    FList.SetOnSolidColorChange({});
  }
  TEventLog(const TEventLog&) = delete;
  TEventLog& operator=(const TEventLog&) = delete;

  // Emptying the log here lets each expectation see just the events since the last Take.
  std::vector<std::string> Take() { return std::exchange(Events, {}); }

  std::vector<std::string> Events;
  // Changed raises this once when set.
  bool FailChanged = false;

private:
  std::string Name(TObject* Sender) const {
    // The index is looked up while the event fires, so it is the slot's place at that moment. A
    // sender that the list does not hold becomes "other".
    if (Sender == &FList) return "list";
    const int32_t Index = FList.IndexOf(dynamic_cast<TTransform*>(Sender));
    return Index >= 0 ? "slot " + std::to_string(Index) : "other";
  }
  void Before(TObject* Sender) { Events.push_back("before " + Name(Sender)); }
  void Changed(TObject* Sender, const std::string& Caption) {
    Events.push_back("changed " + Name(Sender) + " " + Caption);
    // The event is already recorded and the flag cleared before the throw, so a refused change
    // still shows in the log and the next one passes unless the test sets the flag again.
    if (std::exchange(FailChanged, false)) throw EInvalidOperation("refused");
  }
  void After(TObject* Sender) { Events.push_back("after " + Name(Sender)); }
  void SlotChange(TObject* Sender) { Events.push_back("change " + Name(Sender)); }
  void SolidColor(TObject* Sender) { Events.push_back("solid " + Name(Sender)); }

  TTransformList& FList;
};

class Transforms : public TSlotFixture {
protected:
  Transforms() : TSlotFixture("com.korvexalinth.fractransform.1/") {}

  // The slot is made with the list as its argument but is not in it until Add or Insert takes the
  // pointer; several tests use it on its own.
  std::unique_ptr<TTransform> NewSlot() { return std::make_unique<TTransform>(&List); }
  std::string WriteEntry(const std::string& File, const std::string& Entry, const std::string& Body) {
    // The closing brace is added here, so Body holds just the sections, with its last line already
    // ended.
    return Write(File, MakeEntryHeader(Entry, "", ekEntry) + Body + "}\r\n");
  }
  static std::string TextOf(TAbstractFormula& Slot) {
    TParWriter Writer;
    Slot.WritePar(Writer, {});
    Writer.Finish();
    return Writer.GetText();
  }
  // Count slots in the list, the ones at the indices in Selected selected.
  void Fill(int32_t Count, const std::vector<int32_t>& Selected = {}) {
    // Selected counts from the start of the list, not from the first new slot, so the list has to
    // be empty for the indices to mean the slots added here.
    for (int32_t I = 0; I < Count; ++I) List.Add(NewSlot());
    for (int32_t I : Selected) List.GetItem(I)->SetSelected(true);
  }
  // The list's slots by the order they had after Fill.
  std::vector<int32_t> Order(const std::vector<TTransform*>& Original) const {
    // Slots are matched by address and never dereferenced through Original, so it may still name
    // deleted ones; these are simply absent from the result.
    std::vector<int32_t> Result;
    for (int32_t I = 0; I < List.GetCount(); ++I)
      for (size_t J = 0; J < Original.size(); ++J)
        if (Original[J] == List.GetItem(I)) Result.push_back(static_cast<int32_t>(J));
    return Result;
  }
  std::vector<TTransform*> Slots() const {
    std::vector<TTransform*> Result;
    for (int32_t I = 0; I < List.GetCount(); ++I) Result.push_back(List.GetItem(I));
    return Result;
  }

  TTransformList List{&Owner};
};

// The record comes from CreateFractalVars and has to go back through DestroyFractalVars, where
// unique_ptr alone would use delete.
struct TTransformVarsDeleter {
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};

// The text is the bare section header because values at their defaults are not written.
TEST_F(Transforms, ANewTransformationIsEnabledBlackAndWithoutFormula) {
  auto Slot = NewSlot();
  EXPECT_TRUE(Slot->GetEnabled());
  EXPECT_FALSE(Slot->GetSelected());
  EXPECT_TRUE(Slot->GetEmpty());
  EXPECT_EQ(Slot->GetTitle(), "(None)");
  EXPECT_EQ(Slot->GetSolidColor()->GetValue(), OpaqueBlack);
  EXPECT_EQ(Slot->GetDefaultSolidColor(), OpaqueBlack);
  EXPECT_EQ(Slot->GetFileTypeId(), fiTransform);
  EXPECT_EQ(TextOf(*Slot), "transform:\r\n");
}

// The TRANSFORM section is linked as an entry of its own that works on the
// record with the slot's instance data, which GLOBAL prepared.
TEST_F(Transforms, TheTransformCodeRunsOnTheRecord) {
  const std::string Path = WriteEntry("Scale.kxf", "Scale",
                                      "global:\r\nfloat k = 2 * 1.5\r\ntransform:\r\npixel = pixel * k\r\n"
                                      "#solid = |pixel| > 100\r\n");
  auto Slot = NewSlot();
  Slot->SelectEntry(nullptr, Path, "Scale", nullptr, false);
  ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  ASSERT_GT(Slot->GetDataSize(), 0);

  // The 16 spare bytes leave room to round the start up to a multiple of 16: at most 15 are
  // skipped, and the instance data still fits behind them.
  std::vector<uint8_t> Block(static_cast<size_t>(Slot->GetDataSize()) + 16);
  std::unique_ptr<TCommonFractalVars, TTransformVarsDeleter> Vars(CreateFractalVars(Slot->GetFloatConfiguration()));
  Vars->TransformInstance = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(Block.data()) + 15) / 16 * 16);
  // TransformInstance has to be set before this call, and ExecuteGlobal has to follow before the
  // loop, because the transform section multiplies by the k it computes.
  Slot->InitializeInstance(Vars.get());
  Slot->ExecuteGlobal(Vars.get());
  // With k = 3, 1.5 - 2i becomes 4.5 - 6i and stays below the bound of 100, while 40 becomes 120
  // and turns solid.
  const struct {
    double Re, Im;
    double OutRe, OutIm;
    bool Solid;
  } Cases[] = {{1.5, -2, 4.5, -6, false}, {40, 0, 120, 0, true}};
  auto& Fields = reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields;
  for (const auto& Case : Cases) {
    Fields.Pixel = {Case.Re, Case.Im};
    // Reset for each case, so that the flag checked below comes from this run and not from the one
    // before.
    Vars->Solid = false;
    Slot->ExecuteTransform(Vars.get());
    EXPECT_EQ(Fields.Pixel.Re, Case.OutRe);
    EXPECT_EQ(Fields.Pixel.Im, Case.OutIm);
    EXPECT_EQ(Vars->Solid, Case.Solid);
  }
  Slot->FinalizeInstance(Vars.get());

  // Without formula the code does nothing.
  Slot->ClearFormula();
  EXPECT_EQ(Slot->GetTransformCode()->GetLength(), 0);
  // The scale would turn this 1 into 3; it has to stay 1.
  Fields.Pixel = {1, 1};
  Slot->ExecuteTransform(Vars.get());
  EXPECT_EQ(Fields.Pixel.Re, 1);
}

// Each case is compared with its exact text, read into a fresh slot and written again, which holds
// reader and writer to the same format. Alpha counts as a difference too: black at alpha 128 is
// written as 2147483648, or 0x80000000.
TEST_F(Transforms, EnabledAndSolidAreWrittenOnlyWhenTheyDiffer) {
  const struct {
    bool Enabled;
    uint32_t Solid;
    const char* Keys;
    const char* Expected;
  } Cases[] = {
      {true, OpaqueBlack, nullptr, "transform:\r\n"},
      {false, OpaqueBlack, nullptr, "transform:\r\n  enabled=no\r\n"},
      {true, Red, nullptr, "transform:\r\n  solid=4294901760\r\n"},
      {true, MakeAlphaColor(0, 128), nullptr, "transform:\r\n  solid=2147483648\r\n"},
      {true, OpaqueBlack, "\"4278190080@#0LL4294901760@#160\"", "transform:\r\n  solid=\"4278190080@#0LL4294901760@#160\"\r\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    auto Slot = NewSlot();
    Slot->SetEnabled(Case.Enabled);
    Slot->GetSolidColor()->SetValue(Case.Solid);
    if (Case.Keys != nullptr) dynamic_cast<IAnimatedObject*>(Slot->GetSolidColor())->SetAsText(Case.Keys);
    const std::string Text = TextOf(*Slot);
    EXPECT_EQ(Text, Case.Expected);
    auto Copy = NewSlot();
    // The default passed here has to equal the one the writer left out; with another colour, the
    // cases without a solid key would come back changed.
    Copy->ReadTransformPar(*ReaderOf(Text), OpaqueBlack);
    EXPECT_EQ(Copy->GetEnabled(), Case.Enabled);
    EXPECT_EQ(Copy->GetSolidColor()->GetValue(), Slot->GetSolidColor()->GetValue());
    EXPECT_EQ(TextOf(*Copy), Text);
  }
}

// Without "solid" the caller's colour holds; the slot's own default is back
// afterwards, also when the section fails.
TEST_F(Transforms, ReadTransformParTakesTheCallersDefaultSolidColour) {
  auto Slot = NewSlot();
  Slot->ReadTransformPar(*ReaderOf("transform:\r\n  enabled=no\r\n"), Red);
  EXPECT_EQ(Slot->GetSolidColor()->GetValue(), Red);
  EXPECT_FALSE(Slot->GetEnabled());
  EXPECT_EQ(Slot->GetDefaultSolidColor(), OpaqueBlack);

  // The slot is still disabled and red from the read above, so this shows that a read resets what
  // its text omits.
  Slot->ReadTransformPar(*ReaderOf("transform:\r\n"), OpaqueBlack);
  EXPECT_TRUE(Slot->GetEnabled()) << "a missing key is back at its default";
  EXPECT_EQ(Slot->GetSolidColor()->GetValue(), OpaqueBlack);

  for (const char* Bad : {"transform:\r\n  enabled=maybe\r\n", "transform:\r\n  solid=green\r\n", "formula:\r\n"}) {
    SCOPED_TRACE(Bad);
    // Red differs from the slot's own default, so a default left behind by the failed read would
    // show in the next check.
    EXPECT_THROW(Slot->ReadTransformPar(*ReaderOf(Bad), Red), EInvalidParFile);
    EXPECT_EQ(Slot->GetDefaultSolidColor(), OpaqueBlack);
  }
}

TEST_F(Transforms, EnablingRequestsARecalculationAndSelectingAChange) {
  Fill(1);
  TEventLog Log(List);
  TTransform* Slot = List.GetItem(0);
  // Both calls set what the slot already has, and neither may raise an event.
  Slot->SetEnabled(true);
  Slot->SetSelected(false);
  EXPECT_TRUE(Log.Take().empty());
  Slot->SetEnabled(false);
  Slot->SetEnabled(true);
  Slot->SetSelected(true);
  Slot->GetSolidColor()->SetValue(Red);
  // The colour is already red, so the expected events hold a single "solid" line.
  Slot->GetSolidColor()->SetValue(Red);
  EXPECT_EQ(Log.Take(), (std::vector<std::string>{"changed slot 0 Disable Transformation",
                                                  "changed slot 0 Enable Transformation", "change slot 0",
                                                  "solid slot 0"}));
}

TEST_F(Transforms, ASlotsCompileIsForwardedAsAChangeOfTheList) {
  const std::string Path = WriteEntry("Shift.kxf", "Shift", "transform:\r\npixel = pixel + 1\r\n");
  Fill(2);
  TEventLog Log(List);
  List.GetItem(1)->SelectFormula(Path, "Shift");
  const std::vector<std::string> Events = Log.Take();
  // Further events may come between the first and the changed one. The caption is left open as
  // well: rfind with position 0 tests only the prefix.
  ASSERT_GE(Events.size(), 3u);
  EXPECT_EQ(Events.front(), "before slot 1");
  EXPECT_EQ(Events.back(), "after slot 1");
  EXPECT_EQ(Events[Events.size() - 2].rfind("changed slot 1", 0), 0u) << Events[Events.size() - 2];
}

TEST_F(Transforms, ListOperationsFireTheirEventsInOrder) {
  TEventLog Log(List);
  List.Add(NewSlot());
  EXPECT_EQ(Log.Take(), (std::vector<std::string>{"before list", "changed list Add Transformation", "after list"}));
  List.Insert(0, NewSlot());
  List.Add(NewSlot());
  Log.Take();
  const std::vector<TTransform*> Original = Slots();

  // The target is the index in the finished list: slots 0, 1, 2 become 1, 2, 0.
  List.Move(0, 2);
  EXPECT_EQ(Log.Take(), (std::vector<std::string>{"before list", "changed list Move Transformation", "after list"}));
  EXPECT_EQ(Order(Original), (std::vector<int32_t>{1, 2, 0}));

  // Index 1 now holds the slot that was Original[2], so 1 and 0 are left.
  List.Delete(1);
  EXPECT_EQ(Log.Take(), (std::vector<std::string>{"before list", "changed list Delete Transformation", "after list"}));
  EXPECT_EQ(Order(Original), (std::vector<int32_t>{1, 0}));

  // Removing a slot the list does not hold is silent: no exception and no events, not even
  // "before".
  auto Stranger = NewSlot();
  List.Remove(Stranger.get());
  EXPECT_TRUE(Log.Take().empty());
  EXPECT_EQ(List.GetCount(), 2);
  List.Remove(Original[1]);
  EXPECT_EQ(Log.Take(), (std::vector<std::string>{"before list", "changed list Delete Transformation", "after list"}));
  EXPECT_EQ(List.IndexOf(Original[0]), 0);

  // One slot is left, so both indices are out of range. They are refused before any event fires.
  EXPECT_THROW(List.Delete(5), EListError);
  EXPECT_THROW(List.Insert(3, NewSlot()), EListError);
  EXPECT_TRUE(Log.Take().empty());
}

// The handler's exception reaches the caller, yet "after" still comes, so a listener that pairs it
// with "before" stays balanced.
TEST_F(Transforms, AfterChangeFiresAlsoWhenTheChangeFails) {
  Fill(2);
  TEventLog Log(List);
  Log.FailChanged = true;
  EXPECT_THROW(List.Move(0, 1), EInvalidOperation);
  EXPECT_EQ(Log.Take(), (std::vector<std::string>{"before list", "changed list Move Transformation", "after list"}));
  Log.FailChanged = true;
  EXPECT_THROW(List.Add(NewSlot()), EInvalidOperation);
  EXPECT_EQ(Log.Take(), (std::vector<std::string>{"before list", "changed list Add Transformation", "after list"}));
}

TEST_F(Transforms, DeletingTheSelectionIsOneStep) {
  // An empty selection raises no events, one slot gets the singular caption, and more are counted
  // in it.
  const struct {
    std::vector<int32_t> Selected;
    std::vector<std::string> Events;
    std::vector<int32_t> Left;
  } Cases[] = {
      {{}, {}, {0, 1, 2, 3}},
      {{2}, {"before list", "changed list Delete Transformation", "after list"}, {0, 1, 3}},
      {{0, 1, 3}, {"before list", "changed list Delete 3 Transformations", "after list"}, {2}},
  };
  for (const auto& Case : Cases) {
    while (List.GetCount() > 0) List.Delete(0);
    Fill(4, Case.Selected);
    const std::vector<TTransform*> Original = Slots();
    TEventLog Log(List);
    List.DeleteSelected();
    EXPECT_EQ(Log.Take(), Case.Events);
    EXPECT_EQ(Order(Original), Case.Left);
  }
}

// The selected slots gather at the target, keeping their order: coming from
// below (the target lies before the anchor) they line up from the target
// downwards, coming from above they line up ending at the target.
TEST_F(Transforms, MovingTheSelectionGathersItAtTheTarget) {
  // The caption counts the slots that move, not the selected ones. For {1, 3} with target 3, slot
  // 3 is in place already and only slot 1 moves, to index 2. For {0, 4} with target 1, slot 0 lies
  // before the target and stays, while slot 4 goes to index 1. The anchor need not be selected; it
  // gives the direction.
  const struct {
    std::vector<int32_t> Selected;
    int32_t Anchor, Target;
    std::vector<int32_t> Result;
    const char* Caption;
  } Cases[] = {
      {{}, 3, 0, {0, 1, 2, 3, 4}, nullptr},
      {{0, 1}, 4, 0, {0, 1, 2, 3, 4}, nullptr},
      {{3, 4}, 0, 4, {0, 1, 2, 3, 4}, nullptr},
      {{2, 4}, 4, 0, {2, 4, 0, 1, 3}, "Move 2 Transformations"},
      {{0, 2}, 0, 4, {1, 3, 4, 0, 2}, "Move 2 Transformations"},
      {{1, 3}, 0, 3, {0, 2, 1, 3, 4}, "Move Transformation"},
      {{0, 4}, 4, 1, {0, 4, 1, 2, 3}, "Move Transformation"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Anchor * 10 + Case.Target);
    while (List.GetCount() > 0) List.Delete(0);
    Fill(5, Case.Selected);
    const std::vector<TTransform*> Original = Slots();
    TEventLog Log(List);
    List.MoveSelected(Case.Anchor, Case.Target);
    EXPECT_EQ(Order(Original), Case.Result);
    // When the selection is empty or already in place, the whole bracket is left out, "before" and
    // "after" included.
    if (Case.Caption == nullptr) {
      EXPECT_TRUE(Log.Take().empty());
    } else {
      EXPECT_EQ(Log.Take(), (std::vector<std::string>{"before list", std::string("changed list ") + Case.Caption,
                                                      "after list"}));
    }
  }
}

TEST_F(Transforms, TheListHoldsAtMost1024Slots) {
  // Reaching the limit itself is allowed; the next Add is refused before its first event and
  // leaves the count alone.
  Fill(MaxTransformCount);
  TEventLog Log(List);
  try {
    List.Add(NewSlot());
    ADD_FAILURE() << "no error";
  } catch (const ETransformListError& E) {
    EXPECT_EQ(E.GetMessage(), "Cannot add more than 1024 transformations");
  }
  EXPECT_EQ(List.GetCount(), MaxTransformCount);
  EXPECT_TRUE(Log.Take().empty());
  // A deletion makes room again, and Insert may use it.
  List.Delete(0);
  List.Insert(0, NewSlot());
  EXPECT_EQ(List.GetCount(), MaxTransformCount);
}

}  // namespace
