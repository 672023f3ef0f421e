/*
 * Checks how the contents of an error manager become the rows of a messages list, and which help
 * page, trace target and copied text belong to a message. Most tests fill a manager of their own
 * in compile and then run-time order and build the rows from it. A row keeps the index of its
 * message, because the status row shifts the row numbers after it. The last fixture makes the real
 * form on the program's shared manager and must detach its source before that object goes.
 */
#include "ui/ToolMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/CompErrors.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrlsLists.h"
#include "platform/vcl/ComCtrls.h"
#include "tests/ui/UiShellTestSupport.h"

// The Messages tool window's logic without a display: the rows a rebuild
// makes of an error manager, the help page and trace target of a row, the
// copied run-time messages, and the headless window's clear and hide.

namespace {

// Warnings are generated and run-time messages are not capped below what
// a test adds.
class TMessagesTestErrors : public TErrorManager {
protected:
  bool GetGenerateWarnings() override { return true; }
  // Higher than the 20000 prints added below, so the cut to 10000 rows there comes from building
  // the rows and not from the manager.
  int32_t GetRunTimeMessageLimit() override { return 30000; }
};

class ToolMessages : public testing::Test {
protected:
  // The description becomes part of the status row's text. It is set apart from the messages so
  // that a test can also run without a source.
  void SetSource() { Errors.SetSource(&Source, "all classes in 'Shapes.klb'"); }
  // A compile warning, a compile error, a run-time error and a print, in
  // the order the compiler and the run reach the manager.
  void AddMixedMessages() {
    // Compile messages are added between begin and end, and run-time messages only afterwards; the
    // status row later stands at that border.
    Errors.BeginCompile(&Source);
    // Positions count from zero and are shown from one: {2, 4} appears as (3:5).
    Errors.AddWarning(&Source, cwResultIgnored, {2, 4}, "/formulas/Shapes.klb");
    Errors.AddError(&Source, ceInvalidLiteral, {6, 0}, "Invalid literal", "/formulas/Shapes.klb");
    Errors.EndCompile(&Source);
    Errors.AddRunTimeErrorAt(&Source, "/formulas/Shapes.klb", {9, 1}, reArrayIndexOutOfBounds);
    // A print refers to its place by an id from the position list, while the run-time error above
    // passes its position directly.
    Errors.AddRunTimeText(&Source, Positions->AddPosition({11, 3}), "z = 1");
  }
  // Declared before Positions, which is made from it; members are destroyed in reverse, so the
  // list goes before its manager.
  TMessagesTestErrors Errors;
  TObject Source;
  std::unique_ptr<TErrorPosList> Positions = Errors.NewPosList("/formulas/Shapes.klb");
};

TEST_F(ToolMessages, WithoutSourceOnlyNoMessagesIsShown) {
  const TMessagesToolRows Rows = NoMessagesRows();
  ASSERT_EQ(Rows.Rows.size(), 1u);
  EXPECT_EQ(Rows.Rows[0].Caption, "No messages.");
  EXPECT_EQ(Rows.Rows[0].StateIndex, miSucceeded);
  EXPECT_EQ(Rows.Rows[0].ImageIndex, miSucceeded);
  EXPECT_EQ(Rows.MessageCount, 0);
  // A rebuild without a source shows nothing at all.
  EXPECT_TRUE(MessagesToolRows(Errors, false).Rows.empty());
}

TEST_F(ToolMessages, ASourceWithoutMessagesShowsOnlyTheStatusRow) {
  SetSource();
  const TMessagesToolRows Rows = MessagesToolRows(Errors, false);
  ASSERT_EQ(Rows.Rows.size(), 1u);
  EXPECT_EQ(Rows.Rows[0].Caption, "Successfully compiled all classes in 'Shapes.klb'.");
  EXPECT_EQ(Rows.Rows[0].StateIndex, miSucceeded);
  EXPECT_EQ(Rows.StatusRow, 0);
  EXPECT_EQ(Rows.Status, msSuccess);
  EXPECT_EQ(Rows.ProblemCount, 0);
  // -1 means that no row holds an error.
  EXPECT_EQ(Rows.ErrorRow, -1);
}

TEST_F(ToolMessages, TheStatusRowStandsBetweenCompileAndRunTimeMessages) {
  SetSource();
  AddMixedMessages();
  // The flag hides the fixture's position list of the same name inside the loop; the messages that
  // need the list are added before it.
  for (const bool Positions : {false, true}) {
    SCOPED_TRACE(Positions ? "with run-time positions" : "without run-time positions");
    const TMessagesToolRows Rows = MessagesToolRows(Errors, Positions);
    ASSERT_EQ(Rows.Rows.size(), 5u);
    // The flag affects run-time rows only; compile rows show file and position in both rounds. {9,
    // 1} reads as (10:2).
    const std::string Where = Positions ? "Shapes.klb (10:2): " : "";
    const TMessagesToolRow Expected[] = {
        {"Warning: Shapes.klb (3:5): " + WarningText(cwResultIgnored), miWarning, -1, 0},
        {"Error: Shapes.klb (7:1): Invalid literal", miError, -1, 1},
        {"Unable to compile all classes in 'Shapes.klb'.", miFailed, -1, 0},
        {"Message: " + Where + RunTimeErrorText(reArrayIndexOutOfBounds), miError, -1, 2},
        {std::string("Message: ") + (Positions ? "Shapes.klb (12:4): " : "") + "z = 1", miOutput, -1, 3},
    };
    for (size_t I = 0; I < 5; ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(Rows.Rows[I].Caption, Expected[I].Caption);
      EXPECT_EQ(Rows.Rows[I].StateIndex, Expected[I].StateIndex);
      EXPECT_EQ(Rows.Rows[I].ImageIndex, -1);
      // The status row stands for no message, so its index is left unchecked and the 0 in the
      // table only fills the field.
      if (I != 2) {
        EXPECT_EQ(Rows.Rows[I].MessageIndex, Expected[I].MessageIndex);
      }
    }
    EXPECT_EQ(Rows.StatusRow, 2);
    // The compile error in row 1 is chosen, although the run-time error in row 3 has the error
    // image too.
    EXPECT_EQ(Rows.ErrorRow, 1);
    EXPECT_EQ(Rows.Status, msError);
    // The warning, the error and the run-time error; the print is none.
    EXPECT_EQ(Rows.ProblemCount, 3);
    EXPECT_EQ(Rows.MessageCount, 4);
  }
}

TEST_F(ToolMessages, TwentyThousandPrintsShowTenThousandRowsAndTheStatusRow) {
  SetSource();
  const int32_t Id = Positions->AddPosition({0, 0});
  for (int32_t I = 0; I < 20000; ++I) Errors.AddRunTimeText(&Source, Id, "line " + std::to_string(I));
  // The manager has to hold all the prints, or the limit checked next would prove nothing.
  ASSERT_EQ(Errors.GetMessageCount(), 20000);
  const TMessagesToolRows Rows = MessagesToolRows(Errors, false);
  EXPECT_EQ(Rows.MessageCount, MessagesToolMaxMessages);
  ASSERT_EQ(Rows.Rows.size(), static_cast<size_t>(MessagesToolMaxMessages) + 1);
  // Without compile messages the status row comes first, so message 9999 stands in row 10000. The
  // earliest prints are kept and the later ones are cut.
  EXPECT_EQ(Rows.StatusRow, 0);
  EXPECT_EQ(Rows.Rows.back().Caption, "Message: line 9999");
  EXPECT_EQ(Rows.Rows.back().MessageIndex, 9999);
  EXPECT_EQ(Rows.ProblemCount, 0);
}

TEST_F(ToolMessages, HelpPagesAreNamedAfterTheCodesAndSkipTheStatusRow) {
  SetSource();
  AddMixedMessages();
  const TMessagesToolRows Rows = MessagesToolRows(Errors, false);
  struct TCase {
    int32_t Row;
    const char* Page;
  };
  const TCase Cases[] = {
      {0, "Html/writing/reference/warnings/ResultIgnored.html"},
      {1, "Html/writing/reference/errors/InvalidLiteral.html"},
      {2, ""},  // the status row
      // Row 3 is message 2: the index skips the status row.
      {3, "Html/writing/reference/errors/ArrayIndexOutOfBounds.html"},
      {4, ""},  // a print has no code
      {5, ""},  // no such row
  };
  // The page is named after the code without its two-letter prefix: cwResultIgnored leads to
  // ResultIgnored.html.
  for (const TCase& Case : Cases) EXPECT_EQ(MessageHelpPage(Errors, Rows, Case.Row), Case.Page) << "row " << Case.Row;
  EXPECT_EQ(MessageHelpPage(Errors, NoMessagesRows(), 0), "");
  // A row whose message went meanwhile has no page.
  Errors.ClearMessages();
  // The rows are older than the clearing, so row 1 still carries an index that the manager no
  // longer has.
  EXPECT_EQ(MessageHelpPage(Errors, Rows, 1), "");
}

TEST_F(ToolMessages, TraceGoesToTheMessagesFileAndPosition) {
  SetSource();
  AddMixedMessages();
  std::string FileName;
  TSourcePosition Position;
  // The number is a message index and not a row: 1 is the compile error. Valid ones run from 0 to
  // 3 here, so 4 and -1 give false.
  ASSERT_TRUE(MessageTraceTarget(Errors, 1, FileName, Position));
  EXPECT_EQ(FileName, "/formulas/Shapes.klb");
  EXPECT_EQ(Position, (TSourcePosition{6, 0}));
  EXPECT_FALSE(MessageTraceTarget(Errors, 4, FileName, Position));
  EXPECT_FALSE(MessageTraceTarget(Errors, -1, FileName, Position));
}

TEST_F(ToolMessages, CopyJoinsTheRunTimeMessagesWithCrLf) {
  SetSource();
  AddMixedMessages();
  // Copied lines carry no "Message: " prefix, and the last one is also closed by a line end. The
  // compile messages are left out.
  EXPECT_EQ(RunTimeMessagesText(Errors), RunTimeErrorText(reArrayIndexOutOfBounds) + "\r\nz = 1\r\n");
  Errors.ClearRunTimeMessages();
  EXPECT_EQ(RunTimeMessagesText(Errors), "");
}

TEST(ToolMessagesNames, EnumerationNamesKeepTheirPrefix) {
  EXPECT_EQ(CompileWarningName(cwInvalidSetting), "cwInvalidSetting");
  EXPECT_EQ(CompileErrorName(ceCircularParams), "ceCircularParams");
  EXPECT_EQ(RunTimeErrorName(reStackOverflow), "reStackOverflow");
  // The value after the last code gives an empty name.
  EXPECT_EQ(RunTimeErrorName(static_cast<TRunTimeError>(reStackOverflow + 1)), "");
}

// The window without a display, on the program's error manager.
class ToolMessagesWindow : public testing::Test, public TUiShellTestBase {
protected:
  ~ToolMessagesWindow() override {
    // The shared manager outlives the fixture and would keep pointing at Source. The tools are
    // then released by hand, since Source is declared after them and would otherwise be destroyed
    // first.
    GetErrorManager()->SourceDestroyed(&Source);
    Tools.reset();
  }
  TMessagesToolForm* MakeWindow() {
    Config = Tools->RegisterTool<TMessagesToolForm>();
    // Gives null when the form is of another type, which the first window test checks; Config is
    // kept so that a test can ask for visibility.
    return dynamic_cast<TMessagesToolForm*>(Config->GetForm());
  }
  std::unique_ptr<TToolManager> Tools = std::make_unique<TToolManager>(nullptr);
  TToolConfig* Config = nullptr;
  TObject Source;
};

TEST_F(ToolMessagesWindow, ANewWindowWithoutSourceShowsNoMessagesWithClearDisabled) {
  TMessagesToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  ASSERT_EQ(Window->List->GetItems().GetCount(), 1);
  EXPECT_EQ(Window->List->GetItems()[0]->GetCaption(), "No messages.");
  EXPECT_EQ(Window->List->GetItems()[0]->GetStateIndex(), miSucceeded);
  EXPECT_FALSE(Window->ClearButton->GetEnabled());
  EXPECT_FALSE(Window->HelpItem->GetEnabled());
}

TEST_F(ToolMessagesWindow, ClearingWithHideUponSuccessKeepsTheWindow) {
  // Set before the window is made, so it already holds when the first message arrives.
  GetUIConfigManager()->GetGeneralConfig()->HideMsgUponSuccess = true;
  TMessagesToolForm* Window = MakeWindow();
  TErrorManager* Errors = GetErrorManager();
  Errors->SetSource(&Source, "'Shapes.kxm'");
  std::unique_ptr<TErrorPosList> Positions = Errors->NewPosList("Shapes.kxm");
  Errors->AddRunTimeText(&Source, Positions->AddPosition({0, 0}), "z = 1");
  // A print is no problem: the main thread's notice hid the window.
  EXPECT_FALSE(Config->GetVisible());
  // Shown again by hand, so that the clearing below starts from a visible window.
  Config->Show();
  // The status row and the print.
  ASSERT_EQ(Window->List->GetItems().GetCount(), 2);
  EXPECT_TRUE(Window->ClearButton->GetEnabled());
  Window->ClearItemClick(nullptr);
  // Clearing leaves no problems, just as the print did, yet the window must stay because the user
  // is working in it.
  EXPECT_TRUE(Config->GetVisible());
  EXPECT_EQ(Window->List->GetItems().GetCount(), 1);
  EXPECT_FALSE(Window->ClearButton->GetEnabled());
  Errors->SourceDestroyed(&Source);
}

}  // namespace
