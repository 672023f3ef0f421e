/*
 * Drives undo lists step by step and checks what each step's streams show. A stream without
 * content of its own reads through to a neighbouring step: to the older one that was written, or
 * else to a newer one. Content must therefore move to a surviving step when the step that holds it
 * is dropped, truncated or cleared. The bytes live in data objects of a manager that the fixture
 * installs globally before a test body builds its list. The manager may discard unlocked data over
 * its budget, and such data then reads as empty.
 */
#include "fractal/FracHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Streams take their data from a manager with a budget of the test's choice.
class HistoryTest : public ::testing::Test {
protected:
  // The default budget of 1 GiB is far above what these tests write, so nothing is discarded
  // unless a derived fixture passes a smaller one.
  explicit HistoryTest(int64_t Budget = int64_t(1) << 30) : Manager(Budget) {
    Saved = SetHistoryDataManager(&Manager);
  }
  // Runs after the test body's lists are gone and before Manager is destroyed, so the global
  // pointer is not left on a dead object.
  ~HistoryTest() override { SetHistoryDataManager(Saved); }

  THistoryDataManager Manager;
  THistoryDataManager* Saved = nullptr;
};

// The size is cut to 0 first, because a shorter text would otherwise leave the tail of the older
// content behind it.
void WriteText(TStream& Stream, const std::string& Text) {
  Stream.SetSize(0);
  Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

// The rewind is needed because a write leaves the position at its end. The size is asked from the
// stream, so discarded data gives an empty string and no error.
std::string HistoryReadText(TStream& Stream) {
  Stream.SetPosition(0);
  std::string Text(static_cast<size_t>(Stream.GetSize()), '\0');
  Stream.ReadBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  return Text;
}

// Step is the present index in the list, so the same step has a lower index once an older one was
// dropped. The list must be built with true as its second argument: with false, GetData returns
// null.
THistoryDataStream& StreamOf(THistoryList& History, int32_t Step, int32_t Index) {
  return History.GetItem(Step).GetData()->GetStream(Index);
}

// Records the list's change events.
struct TChangeCounter {
  void Changed(TObject*) { ++Count; }
  int32_t Count = 0;
};

std::vector<std::string> Captions(const THistoryList& History) {
  std::vector<std::string> Result;
  for (int32_t I = 0; I < History.GetCount(); ++I) Result.push_back(History.GetItem(I).GetCaption());
  return Result;
}

}  // namespace

// 251 steps go into a list limited to 250. Step "0" is dropped, so "1" moves to index 0 and "250"
// ends at index 249.
TEST_F(HistoryTest, TheFullListDropsItsOldestStep) {
  THistoryList History(250, false);
  for (int32_t I = 0; I < 251; ++I) History.Add(std::to_string(I), "text " + std::to_string(I));
  EXPECT_EQ(History.GetCount(), 250);
  EXPECT_EQ(History.GetCurrentIndex(), 249);
  EXPECT_EQ(History.GetItem(0).GetCaption(), "1");
  EXPECT_EQ(History.GetCurrent().GetCaption(), "250");
  EXPECT_EQ(History.GetCurrent().GetText(), "text 250");
  EXPECT_EQ(History.GetCurrent().GetData(), nullptr);
}

// From index 3 the steps "4" to "9" are the redo steps. Add removes them and puts "new" at index
// 4. The one event comes from SetCurrentIndex; neither the ten adds before it nor the one after it
// fire.
TEST_F(HistoryTest, AddingAfterUndoDropsTheRedoStepsAndFiresNothing) {
  THistoryList History(250, true);
  TChangeCounter Counter;
  History.OnChange = TNotifyEvent(&Counter, &TChangeCounter::Changed);
  for (int32_t I = 0; I < 10; ++I) History.Add(std::to_string(I), "");
  History.SetCurrentIndex(3);
  EXPECT_EQ(Counter.Count, 1);
  History.Add("new", "");
  EXPECT_EQ(Captions(History), (std::vector<std::string>{"0", "1", "2", "3", "new"}));
  EXPECT_EQ(History.GetCurrentIndex(), 4);
  EXPECT_EQ(Counter.Count, 1);
}

TEST_F(HistoryTest, UndoAndRedoAtTheEndsAndTheSameIndexFireNothing) {
  THistoryList History(250, true);
  TChangeCounter Counter;
  History.OnChange = TNotifyEvent(&Counter, &TChangeCounter::Changed);
  History.Add("a", "");
  History.Add("b", "");
  // The current step is already the last one, index 1, so neither Redo nor setting index 1 changes
  // anything.
  History.Redo();
  History.SetCurrentIndex(1);
  EXPECT_EQ(Counter.Count, 0);
  History.Undo();
  EXPECT_EQ(History.GetCurrentIndex(), 0);
  EXPECT_EQ(Counter.Count, 1);
  History.Undo();
  EXPECT_FALSE(History.CanUndo());
  EXPECT_TRUE(History.CanRedo());
  EXPECT_EQ(Counter.Count, 1);
  History.Redo();
  EXPECT_EQ(History.GetCurrentIndex(), 1);
  EXPECT_EQ(Counter.Count, 2);
}

TEST_F(HistoryTest, ErrorsLeaveTheListUnchanged) {
  THistoryList History(250, true);
  TChangeCounter Counter;
  History.OnChange = TNotifyEvent(&Counter, &TChangeCounter::Changed);
  try {
    History.GetCurrent();
    FAIL() << "an empty list has no current step";
  } catch (const EHistoryError& E) {
    EXPECT_STREQ(E.what(), "No items in history list");
  }
  History.Add("a", "");
  // The stream is inserted before "b" is added, which gives "b" a stream 0 too. Neither gets
  // content, so the read below finds nothing to fall back on.
  History.GetCurrent().GetData()->InsertStream(0);
  History.Add("b", "");
  // Two steps make 0 and 1 valid, so these are the nearest wrong values on both sides.
  for (int32_t Index : {-1, 2}) {
    try {
      History.SetCurrentIndex(Index);
      FAIL() << Index;
    } catch (const EHistoryError& E) {
      EXPECT_STREQ(E.what(), "History list index out of range");
    }
  }
  THistoryDataStream& Unwritten = StreamOf(History, 1, 0);
  char Byte = 0;
  try {
    Unwritten.Read(&Byte, 1);
    FAIL() << "an unwritten stream has nothing to read";
  } catch (const EHistoryError& E) {
    EXPECT_STREQ(E.what(), "History stream is still empty");
  }
  EXPECT_THROW(Unwritten.Seek(0, soBeginning), EHistoryError);
  EXPECT_EQ(History.GetCount(), 2);
  EXPECT_EQ(History.GetCurrentIndex(), 1);
  EXPECT_FALSE(Unwritten.GetWritten());
  EXPECT_EQ(Counter.Count, 0);
}

// The fallback works for each stream separately: after "second A" is written, stream 1 of the new
// step still shows the older content. Writing to the new step must not reach back into the old
// one.
TEST_F(HistoryTest, ANewStepReadsTheWrittenPreviousStreamUntilWritten) {
  THistoryList History(250, true);
  History.Add("a", "");
  THistoryDataList& First = *History.GetCurrent().GetData();
  First.InsertStream(0);
  First.InsertStream(1);
  WriteText(First.GetStream(0), "first A");
  WriteText(First.GetStream(1), "first B");
  History.Add("b", "");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 1, 0)), "first A");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 1, 1)), "first B");
  WriteText(StreamOf(History, 1, 0), "second A");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 1, 0)), "second A");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 0, 0)), "first A");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 1, 1)), "first B");
}

// Reading also falls forward. No step has content when "c" is written, so "a" and "b" show the
// text of "c" afterwards.
TEST_F(HistoryTest, WritingOverAnUnwrittenStreamGivesTheOlderOneTheSameContent) {
  THistoryList History(250, true);
  History.Add("a", "");
  History.GetCurrent().GetData()->InsertStream(0);
  History.Add("b", "");
  History.Add("c", "");
  EXPECT_FALSE(StreamOf(History, 0, 0).GetWritten());
  EXPECT_FALSE(StreamOf(History, 2, 0).GetWritten());
  WriteText(StreamOf(History, 2, 0), "late data");
  for (int32_t Step = 0; Step < 3; ++Step) EXPECT_EQ(HistoryReadText(StreamOf(History, Step, 0)), "late data") << Step;
}

// With a limit of 3, adding "d" drops "a", the only step that holds "zero" and "one". Both texts
// must pass on to "b", or its view would change.
TEST_F(HistoryTest, DroppingTheOldestStepKeepsWhatTheNextOneShows) {
  THistoryList History(3, true);
  History.Add("a", "");
  THistoryDataList& First = *History.GetCurrent().GetData();
  First.InsertStream(0);
  First.InsertStream(1);
  First.InsertStream(2);
  WriteText(First.GetStream(0), "zero");
  WriteText(First.GetStream(1), "one");
  History.Add("b", "");
  History.Add("c", "");
  WriteText(StreamOf(History, 2, 1), "newer");
  History.Add("d", "");
  EXPECT_EQ(Captions(History), (std::vector<std::string>{"b", "c", "d"}));
  // Rows are steps and columns are streams 0 and 1. In stream 1, "b" shows "one" and not "newer",
  // since content from before a step wins over later content. "d" reads "newer" from "c".
  const std::vector<std::vector<std::string>> Expected = {
      {"zero", "one"}, {"zero", "newer"}, {"zero", "newer"}};
  for (int32_t Step = 0; Step < 3; ++Step) {
    EXPECT_EQ(HistoryReadText(StreamOf(History, Step, 0)), Expected[Step][0]) << Step;
    EXPECT_EQ(HistoryReadText(StreamOf(History, Step, 1)), Expected[Step][1]) << Step;
    EXPECT_FALSE(StreamOf(History, Step, 2).GetWritten()) << Step;
  }
  // The link to the dropped step has to be cut, as it would point to a freed stream.
  EXPECT_EQ(StreamOf(History, 0, 0).GetPrevious(), nullptr);
}

// Stream 0 of "a" shows "from b" only through its next step. Adding "c" after the undo removes
// "b", so the text moves into "a", and "c" then reads it from there.
TEST_F(HistoryTest, TruncatingKeepsWhatTheCurrentStepReadThroughItsNextStep) {
  THistoryList History(250, true);
  History.Add("a", "");
  History.GetCurrent().GetData()->InsertStream(0);
  History.Add("b", "");
  WriteText(StreamOf(History, 1, 0), "from b");
  History.Undo();
  History.Add("c", "");
  EXPECT_EQ(Captions(History), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(HistoryReadText(StreamOf(History, 0, 0)), "from b");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 1, 0)), "from b");
  // "a" now holds the content itself and is expected to have no next stream, although step "c"
  // follows it.
  EXPECT_EQ(StreamOf(History, 0, 0).GetNext(), nullptr);
}

// The current step "b" has no content of its own: stream 0 comes from the step before it and
// stream 1 from the one after it. Clear removes both neighbours, so it must first take over both
// texts. The single event is that of Undo; Clear fires none, though the index goes from 1 to 0.
TEST_F(HistoryTest, ClearKeepsOnlyTheCurrentStepWithItsContent) {
  THistoryList History(250, true);
  TChangeCounter Counter;
  History.OnChange = TNotifyEvent(&Counter, &TChangeCounter::Changed);
  History.Add("a", "text a");
  THistoryDataList& First = *History.GetCurrent().GetData();
  First.InsertStream(0);
  First.InsertStream(1);
  WriteText(First.GetStream(0), "shown through a");
  History.Add("b", "text b");
  History.Add("c", "text c");
  WriteText(StreamOf(History, 2, 1), "written in c");
  History.Undo();
  History.Clear();
  EXPECT_EQ(Captions(History), (std::vector<std::string>{"b"}));
  EXPECT_EQ(History.GetCurrentIndex(), 0);
  EXPECT_EQ(History.GetCurrent().GetText(), "text b");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 0, 0)), "shown through a");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 0, 1)), "written in c");
  EXPECT_EQ(Counter.Count, 1);
}

// The streams start as x, y, z. Moving 0 to 2 gives y, z, x, deleting 0 gives z, x, and inserting
// at 1 gives z, new, x. An insert at the index equal to the count appends, as the loop does, while
// 5 is past the end of three.
TEST_F(HistoryTest, StreamsFollowTheLayers) {
  THistoryList History(250, true);
  History.Add("a", "");
  THistoryDataList& Data = *History.GetCurrent().GetData();
  for (int32_t I = 0; I < 3; ++I) {
    Data.InsertStream(I);
    WriteText(Data.GetStream(I), std::string(1, static_cast<char>('x' + I)));
  }
  Data.MoveStream(0, 2);
  Data.DeleteStream(0);
  Data.InsertStream(1);
  ASSERT_EQ(Data.GetCount(), 3);
  EXPECT_EQ(HistoryReadText(Data.GetStream(0)), "z");
  EXPECT_FALSE(Data.GetStream(1).GetWritten());
  EXPECT_EQ(HistoryReadText(Data.GetStream(2)), "x");
  EXPECT_THROW(Data.GetStream(3), EListError);
  EXPECT_THROW(Data.InsertStream(5), EListError);
}

// An eighth of 2 GiB is 256 MiB. 4 GiB reaches the limit of 512 MiB exactly, and 64 GiB would give
// 8 GiB without it.
TEST(HistoryDataManager, TheBudgetIsAnEighthOfTheMemoryUpTo512MiB) {
  EXPECT_EQ(THistoryDataManager::BudgetForMemory(uint64_t(2) << 30), int64_t(256) << 20);
  EXPECT_EQ(THistoryDataManager::BudgetForMemory(uint64_t(4) << 30), int64_t(512) << 20);
  EXPECT_EQ(THistoryDataManager::BudgetForMemory(uint64_t(64) << 30), int64_t(512) << 20);
  EXPECT_EQ(THistoryDataManager::BudgetForMemory(0), 0);
}

class TinyBudgetTest : public HistoryTest {
protected:
  // Ten bytes hold one of the 8-byte texts below but not two.
  TinyBudgetTest() : HistoryTest(10) {}
};

// Moving on from a step unlocks its data. Adding "c" leaves 8 + 8 = 16 bytes unlocked against a
// budget of 10, so "a" goes and the remaining 8 bytes of "b" fit.
TEST_F(TinyBudgetTest, TheLeastRecentlyLockedDataGoesFirstAndReadsAsEmpty) {
  THistoryList History(250, true);
  History.Add("a", "");
  History.GetCurrent().GetData()->InsertStream(0);
  WriteText(StreamOf(History, 0, 0), "AAAAAAAA");
  History.Add("b", "");
  WriteText(StreamOf(History, 1, 0), "BBBBBBBB");
  History.Add("c", "");
  WriteText(StreamOf(History, 2, 0), "CCCCCCCC");
  // Kept data: a (8 bytes, oldest), b (8); c is locked and not counted.
  EXPECT_EQ(StreamOf(History, 0, 0).GetData().GetState(), hsDiscarded);
  EXPECT_EQ(StreamOf(History, 1, 0).GetData().GetState(), hsKept);
  EXPECT_EQ(StreamOf(History, 2, 0).GetData().GetState(), hsInUse);
  EXPECT_EQ(HistoryReadText(StreamOf(History, 0, 0)), "");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 1, 0)), "BBBBBBBB");
  EXPECT_EQ(HistoryReadText(StreamOf(History, 2, 0)), "CCCCCCCC");
}

TEST_F(TinyBudgetTest, LockedDataOverTheBudgetIsKept) {
  THistoryList History(250, true);
  History.Add("a", "");
  History.GetCurrent().GetData()->InsertStream(0);
  History.Add("b", "");
  // The current step's streams are locked: they neither count nor go.
  const std::string Large(100, 'L');
  WriteText(StreamOf(History, 1, 0), Large);
  Manager.Trim();
  EXPECT_EQ(StreamOf(History, 1, 0).GetData().GetState(), hsInUse);
  EXPECT_EQ(HistoryReadText(StreamOf(History, 1, 0)), Large);
  EXPECT_EQ(HistoryReadText(StreamOf(History, 0, 0)), Large);
  // The new step unlocks the 100 bytes of "b", which exceed the budget by themselves. All three
  // steps then read as empty, because "a" and "c" show the data of "b".
  History.Add("c", "");
  EXPECT_EQ(StreamOf(History, 1, 0).GetData().GetState(), hsDiscarded);
  for (int32_t Step = 0; Step < 3; ++Step) EXPECT_EQ(HistoryReadText(StreamOf(History, Step, 0)), "") << Step;
}

TEST_F(TinyBudgetTest, DataObjectsCountAndStateByLocking) {
  THistoryData* Data = Manager.NewData();
  EXPECT_EQ(Data->GetState(), hsDiscarded);
  EXPECT_EQ(Data->GetSize(), 0);
  TMemoryStream& Stream = Data->Lock();
  // Locks are counted, so the first of the two matching unlocks leaves the data in use.
  Data->Lock();
  Stream.WriteBuffer("123456789012", 12);
  Data->Unlock();
  EXPECT_EQ(Data->GetState(), hsInUse);
  Data->Unlock();
  EXPECT_EQ(Data->GetState(), hsKept);
  // An unlock without a lock is ignored: the count stays at 0 and does not become negative.
  Data->Unlock();
  EXPECT_EQ(Data->GetLockCount(), 0);
  EXPECT_EQ(Data->GetSize(), 12);
  // Unlocking alone discards nothing. The 12 bytes are over the budget of 10 but stay kept until
  // Trim runs. The object itself survives that with size 0, and only FreeData lowers the manager's
  // count.
  Manager.Trim();
  EXPECT_EQ(Data->GetState(), hsDiscarded);
  EXPECT_EQ(Data->GetSize(), 0);
  EXPECT_EQ(Manager.GetCount(), 1);
  Manager.FreeData(Data);
  EXPECT_EQ(Manager.GetCount(), 0);
}

TEST_F(HistoryTest, StreamsFreeTheirDataThroughTheirManager) {
  {
    THistoryList History(250, true);
    History.Add("a", "");
    History.GetCurrent().GetData()->InsertStream(0);
    History.Add("b", "");
    // Each stream has a data object from the start, even though neither was written.
    EXPECT_EQ(Manager.GetCount(), 2);
  }
  EXPECT_EQ(Manager.GetCount(), 0);
}
