/*
 * Checks the texts, the exception and the message manager that report compile and run-time
 * trouble. The first tests read the code-to-text tables and ECompileError directly. The fixture
 * tests drive one manager that has a source object and a counting listener, then look at which
 * messages were kept, in what order, and how often the listener was told. Messages for an object
 * other than the current source are dropped, apart from a few run-time codes. Position ids come
 * from lists the manager hands out, and they turn back into a place and a description when a
 * run-time error is added.
 */
#include "compiler/CompErrors.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The General section's two settings, set by the test.
class TTestErrorManager : public TErrorManager {
public:
  // Plain public fields, so a test can change a setting between two calls and see the manager ask
  // for it again.
  bool Warnings = true;
  int32_t Limit = 10;

protected:
  bool GetGenerateWarnings() override { return Warnings; }
  int32_t GetRunTimeMessageLimit() override { return Limit; }
};

class TListener : public TObject {
public:
  int Count = 0;
  void Changed(TObject*) { ++Count; }
};

// The manager is declared before the listener and the sources and is therefore destroyed after
// them, so it must not still refer to the listener when the members go.
class ErrorManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Manager.AddListener(TNotifyEvent(&Listener, &TListener::Changed));
    // Setting a source may itself notify, so the count is zeroed afterwards and each test counts
    // from 0.
    Manager.SetSource(&Source, "formula.kxm:Entry");
    Listener.Count = 0;
  }
  // The event is built afresh from the same object and method, so removal has to match by value
  // and not by identity.
  void TearDown() override { Manager.RemoveListener(TNotifyEvent(&Listener, &TListener::Changed)); }

  // Collects the texts in index order, so comparing the result checks the order of the messages as
  // well as their content.
  std::vector<std::string> Texts() {
    std::vector<std::string> Result;
    for (int32_t I = 0; I < Manager.GetMessageCount(); ++I) Result.push_back(Manager.GetMessage(I).GetText());
    return Result;
  }

  TTestErrorManager Manager;
  TListener Listener;
  TObject Source;
  TObject Other;
};

}  // namespace

TEST(CompErrorTexts, TablesHoldEveryCodeAndNothingBeyond) {
  struct TCase {
    TCompileError Code;
    const char* Text;
  } Cases[] = {
      {ceNoStartLabel, "Initial label expected"},
      {ceInvalidChar, "Invalid character encountered"},
      {ceUnterminatedString, "Unterminated string (\" expected)"},
      {ceCloseParExpected, "')' expected"},
      {ceCommaExpected, "',' or end of line expected"},
      {ceLabelExpected, "Label or '}' expected"},
      {ceSettingExpected, "Setting identifier expected"},
      {ceWritePredefined, "Predefined symbol is not writeable"},
      {ceDirectiveElseMisplaced, "$ELSE without $IFDEF is not allowed"},
      {ceDirectiveEndIfExpected, "$ENDIF expected after $IFDEF"},
      {ceReturnMisplaced, "RETURN not allowed outside function"},
      {ceLocalCallToGlobal, "Call to non-const global function not allowed here"},
      {ceCircularParams, "Circular parameter usage is not allowed"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(CompileErrorText(C.Code), C.Text) << int(C.Code);
  // Pins the last code, because the loop below and the check of 88 depend on it: 1 to 87 must have
  // a text, while 0 and 88 must give an empty one. A code added at the end means changing all
  // three.
  EXPECT_EQ(int(ceCircularParams), 87);
  for (int Code = 1; Code <= 87; ++Code) EXPECT_FALSE(CompileErrorText(TCompileError(Code)).empty()) << Code;
  EXPECT_EQ(CompileErrorText(ceNone), "");
  EXPECT_EQ(CompileErrorText(TCompileError(88)), "");

  EXPECT_EQ(int(cwInvalidSetting), 14);
  for (int Code = 1; Code <= 14; ++Code) {
    const std::string Text = WarningText(TCompileWarning(Code));
    // An assertion and not an expectation, since back() on an empty string in the next check would
    // be undefined.
    ASSERT_FALSE(Text.empty());
    // Compares two truth values, so it fails both ways: warnings 1 to 10 must end with a full stop
    // and 11 to 14 must not.
    EXPECT_EQ(Text.back() == '.', Code <= 10) << Text;
  }
  EXPECT_EQ(WarningText(cwUninitializedVariable), "Variable might not have been initialized.");
  EXPECT_EQ(WarningText(cwPluginParamNeedsConstructor), "Plug-in parameter base class should have a constructor");
  EXPECT_EQ(WarningText(TCompileWarning(15)), "");

  EXPECT_EQ(RunTimeErrorText(reArrayIndexOutOfBounds), "Array index out of bounds.");
  EXPECT_EQ(RunTimeErrorText(reStackOverflow), "Stack overflow");
  EXPECT_EQ(RunTimeErrorText(reNone), "");
  EXPECT_EQ(RunTimeErrorText(TRunTimeError(7)), "");
}

TEST(CompErrorTexts, CompileErrorCarriesTextExtraAndPosition) {
  ECompileError Plain(ceExprExpected, TSourcePosition{3, 7});
  EXPECT_EQ(Plain.GetMessage(), "Expression expected");
  EXPECT_EQ(Plain.GetPosition(), (TSourcePosition{3, 7}));
  EXPECT_EQ(Plain.GetCode(), ceExprExpected);
  EXPECT_EQ(Plain.GetDescription(), "");

  ECompileError WithExtra(ceInvalidChar, TSourcePosition{0, 1}, "'~'");
  // The extra text follows the table text after a colon and a space. Without an extra, as in Plain
  // above, neither is added.
  EXPECT_EQ(WithExtra.GetMessage(), "Invalid character encountered: '~'");
  // A code outside the table gives an empty message and does not fail.
  EXPECT_EQ(ECompileError(TCompileError(200), TSourcePosition{}).GetMessage(), "");

  WithExtra.SetDescriptionIfEmpty("first");
  // Only the first description sticks, so code further up the call chain can offer a general one
  // without overwriting a more exact one.
  WithExtra.SetDescriptionIfEmpty("second");
  EXPECT_EQ(WithExtra.GetDescription(), "first");
  EXPECT_EQ(ECompileError::ChooseDescription("", "default"), "default");
  EXPECT_EQ(ECompileError::ChooseDescription("given", "default"), "given");
}

TEST_F(ErrorManagerTest, SameSourceKeepsMessagesAnotherClearsThemAndNotifies) {
  Manager.AddError(&Source, ceTypeError, {1, 1}, "Incompatible types.", "d");
  EXPECT_EQ(Listener.Count, 1);
  // Setting the same object with the same description again changes nothing: the message stays and
  // the listener is not called.
  Manager.SetSource(&Source, "formula.kxm:Entry");
  EXPECT_EQ(Manager.GetMessageCount(), 1);
  EXPECT_EQ(Listener.Count, 1);

  // Only the case of one letter differs, yet this counts as another source: the message goes and
  // the count rises from 1 to 2.
  Manager.SetSource(&Source, "formula.kxm:entry");  // exact comparison
  EXPECT_EQ(Manager.GetMessageCount(), 0);
  EXPECT_EQ(Listener.Count, 2);

  // Other is not the current source, so neither the error nor the warning is stored, and the
  // listener hears nothing.
  Manager.AddError(&Other, ceTypeError, {1, 1}, "x", "d");
  Manager.AddWarning(&Other, cwResultIgnored, {1, 1}, "d");
  EXPECT_EQ(Manager.GetMessageCount(), 0);
  EXPECT_EQ(Listener.Count, 2);

  Manager.SourceDestroyed(&Other);
  EXPECT_EQ(Manager.GetSource(), &Source);
  // Losing the current source resets the object and its description and notifies, even though the
  // message list was already empty.
  Manager.SourceDestroyed(&Source);
  EXPECT_EQ(Manager.GetSource(), nullptr);
  EXPECT_EQ(Manager.GetSourceDescription(), "");
  EXPECT_EQ(Listener.Count, 3);
}

TEST_F(ErrorManagerTest, CompileCycleClearsAtBeginAndNotifiesAtEnd) {
  Manager.AddRunTimeText(&Source, -1, "old");
  // A compile begun for an object that is not the source leaves the old message in place.
  Manager.BeginCompile(&Other);
  EXPECT_EQ(Manager.GetMessageCount(), 1);
  Listener.Count = 0;
  Manager.BeginCompile(&Source);
  EXPECT_EQ(Manager.GetMessageCount(), 0);
  // Between BeginCompile and EndCompile the listener is not called, either for the clearing or for
  // this warning. The matching EndCompile then notifies once for the whole cycle, and one for
  // Other does not end it.
  Manager.AddWarning(&Source, cwVariableNeverUsed, {2, 0}, "d");
  EXPECT_EQ(Listener.Count, 0);
  Manager.EndCompile(&Other);
  EXPECT_EQ(Listener.Count, 0);
  Manager.EndCompile(&Source);
  EXPECT_EQ(Listener.Count, 1);

  const TCompilerMessage M = Manager.GetMessage(0);
  EXPECT_EQ(M.GetKind(), cmWarning);
  EXPECT_EQ(M.GetWarning(), cwVariableNeverUsed);
  EXPECT_EQ(M.GetText(), "Variable is declared but never used.");
  EXPECT_EQ(M.GetDescription(), "d");
  // One message is stored, so index 1 is just past the end and raises an exception.
  EXPECT_THROW(Manager.GetMessage(1), EListError);
}

TEST_F(ErrorManagerTest, WarningsGoBeforeMessagesAtTheSameOrALaterPosition) {
  // The error and the run-time error go in already sorted, at 5:3 and 7:0. Each warning is then
  // put before the first message whose position is not earlier than its own, or at the end if
  // there is none.
  Manager.AddError(&Source, ceTypeError, {5, 3}, "E53", "d");
  Manager.AddRunTimeErrorAt(&Source, "d", {7, 0}, reArrayIndexOutOfBounds);
  Manager.AddWarning(&Source, cwResultIgnored, {5, 3}, "d");       // same place: before E53
  Manager.AddWarning(&Source, cwBoolConversion, {6, 9}, "d");      // between
  // The line is compared before the column, so 1:40 comes before 5:3 although 40 is the larger
  // column.
  Manager.AddWarning(&Source, cwConvertToBool, {1, 40}, "d");      // earlier line: first
  Manager.AddWarning(&Source, cwComplexCompare, {9, 0}, "d");      // after everything
  const std::vector<std::string> Expected = {
      WarningText(cwConvertToBool), WarningText(cwResultIgnored), "E53", WarningText(cwBoolConversion),
      RunTimeErrorText(reArrayIndexOutOfBounds), WarningText(cwComplexCompare)};
  EXPECT_EQ(Texts(), Expected);

  // Switching warnings off affects only later ones: the six messages already stored remain.
  Manager.Warnings = false;
  Manager.AddWarning(&Source, cwResultIgnored, {0, 0}, "d");
  EXPECT_EQ(Manager.GetMessageCount(), 6);
}

TEST_F(ErrorManagerTest, RunTimeMessagesStopAfterTheLimitNotice) {
  // With a limit of 10, eleven texts still get in, because the count must have passed the limit
  // before the manager stops. Each one notifies.
  for (int I = 0; I < 11; ++I) Manager.AddRunTimeText(&Source, -1, "line " + std::to_string(I));
  EXPECT_EQ(Manager.GetMessageCount(), 11);
  EXPECT_EQ(Listener.Count, 11);

  Manager.AddRunTimeText(&Source, -1, "line 11");
  ASSERT_EQ(Manager.GetMessageCount(), 12);
  const TCompilerMessage Notice = Manager.GetMessage(11);
  EXPECT_EQ(Notice.GetText(), "Too many messages.");
  EXPECT_EQ(Notice.GetRunTimeError(), reNone);
  EXPECT_EQ(Notice.GetKind(), cmRunTimeMessage);
  // After the notice the count is -1, which marks the closed state. Errors and texts that follow
  // are dropped without a notification.
  EXPECT_EQ(Manager.GetRunTimeCount(), -1);
  EXPECT_EQ(Listener.Count, 12);

  Manager.AddRunTimeError(&Source, -1, reStackOverflow);
  Manager.AddRunTimeText(&Source, -1, "dropped");
  EXPECT_EQ(Manager.GetMessageCount(), 12);
  EXPECT_EQ(Listener.Count, 12);

  // Clearing the run-time messages keeps the others and counts afresh.
  Manager.AddError(&Source, ceTypeError, {0, 0}, "kept", "d");
  // The error is no run-time message and survives. The count goes from -1 back to 0, so the next
  // text is accepted again.
  Manager.ClearRunTimeMessages();
  EXPECT_EQ(Texts(), std::vector<std::string>{"kept"});
  EXPECT_EQ(Manager.GetRunTimeCount(), 0);
  Manager.AddRunTimeText(&Source, -1, "again");
  EXPECT_EQ(Manager.GetMessageCount(), 2);
}

TEST_F(ErrorManagerTest, OnlyTheFourGlobalRunTimeCodesPassForOtherObjects) {
  const TRunTimeError AnyObject[] = {reNullObjectReferenceAccess, reStorageExceeded, reOutOfMemory, reStackOverflow};
  for (TRunTimeError Code : AnyObject) Manager.AddRunTimeErrorAt(&Other, "other", {1, 2}, Code);
  // These two codes and the plain text belong to the source alone, so coming from Other they are
  // dropped and four messages remain.
  Manager.AddRunTimeErrorAt(&Other, "other", {1, 2}, reArrayIndexOutOfBounds);
  Manager.AddRunTimeErrorAt(&Other, "other", {1, 2}, reIncompatibleArrays);
  Manager.AddRunTimeText(&Other, -1, "print");
  ASSERT_EQ(Manager.GetMessageCount(), 4);
  for (int32_t I = 0; I < 4; ++I) {
    EXPECT_EQ(Manager.GetMessage(I).GetRunTimeError(), AnyObject[I]);
    EXPECT_EQ(Manager.GetMessage(I).GetDescription(), "other");
  }
}

TEST_F(ErrorManagerTest, PositionIdsDecodeThroughFollowOnLists) {
  std::unique_ptr<TErrorPosList> List = Manager.NewPosList("class.klb:Thing");
  EXPECT_EQ(List->GetNumber(), 0);
  const int32_t A = List->AddPosition({1, 1});
  // Only a repeat of the position added last shares its id, which saves entries when one statement
  // marks several instructions.
  EXPECT_EQ(List->AddPosition({1, 1}), A);
  const int32_t B = List->AddPosition({1, 2});
  EXPECT_NE(List->AddPosition({1, 1}), A);  // repeated after another one: a new id
  EXPECT_EQ(B, 1);

  int32_t Last = -1;
  // Three entries exist here, so the loop adds 1021 more and the ids run up to 1023, the last one
  // this list can hold.
  for (int32_t I = 0; List->GetCount() < 1024; ++I) Last = List->AddPosition({100 + I, 0});
  EXPECT_EQ(Last, 1023);
  EXPECT_EQ(List->GetNext(), nullptr);
  // The full list passes the position on to a new list, where it is entry 0. Its id is that list's
  // number times 1024, so list number 1 would give 1024.
  const int32_t Overflow = List->AddPosition({5000, 17});
  ASSERT_NE(List->GetNext(), nullptr);
  EXPECT_EQ(Overflow, List->GetNext()->GetNumber() * 1024);
  EXPECT_EQ(List->GetNext()->GetDescription(), "class.klb:Thing");

  Manager.AddRunTimeError(&Source, Overflow, reArrayIndexOutOfBounds);
  // An id divided by 1024 gives the list and the remainder gives the entry: B is 1, so list 0,
  // entry 1, which is position 1:2.
  Manager.AddRunTimeError(&Source, B, reIncompatibleArrays);
  const TCompilerMessage First = Manager.GetMessage(0);
  EXPECT_EQ(First.GetPosition(), (TSourcePosition{5000, 17}));
  EXPECT_EQ(First.GetDescription(), "class.klb:Thing");
  EXPECT_EQ(Manager.GetMessage(1).GetPosition(), (TSourcePosition{1, 2}));

  // Freed entries are reused by the next list.
  List.reset();
  std::unique_ptr<TErrorPosList> Reused = Manager.NewPosList("again");
  EXPECT_EQ(Reused->GetNumber(), 0);
  // Reused is still alive and holds number 0, so this list has to take the next free number.
  std::unique_ptr<TErrorPosList> Second = Manager.NewPosList("third");
  EXPECT_EQ(Second->GetNumber(), 1);

  // An id whose list is gone keeps the given (empty) description and position.
  Manager.AddRunTimeError(&Source, 5 * 1024 + 3, reArrayIndexOutOfBounds);
  // The id is 5123, which means list 5, entry 3, while only lists 0 and 1 exist at this point.
  EXPECT_EQ(Manager.GetMessage(2).GetPosition(), (TSourcePosition{}));
  EXPECT_EQ(Manager.GetMessage(2).GetDescription(), "");
}

TEST_F(ErrorManagerTest, ConcurrentRunTimeMessagesRespectTheLimit) {
  Manager.Limit = 50;
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([this] {
      // Out of memory is one of the codes accepted from other objects, so Other passes the source
      // check and the limit alone decides what is stored.
      for (int I = 0; I < 100; ++I) Manager.AddRunTimeError(&Other, -1, reOutOfMemory);
    });
  for (std::thread& T : Threads) T.join();
  // Of 400 attempts, 51 pass a limit of 50 and the next becomes the notice, which makes 52. The
  // listener's counter is a plain int, so its exact value also needs the notifications not to
  // overlap.
  EXPECT_EQ(Manager.GetMessageCount(), 52);
  EXPECT_EQ(Manager.GetMessage(51).GetText(), "Too many messages.");
  EXPECT_EQ(Listener.Count, 52);
}

TEST(CompErrorManager, GlobalManagerExists) {
  EXPECT_NE(GetErrorManager(), nullptr);
  // Both calls must give the same pointer, since callers share their messages through this one
  // manager.
  EXPECT_EQ(GetErrorManager(), GetErrorManager());
}
