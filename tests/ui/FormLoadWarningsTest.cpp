/*
 * Checks how messages from reading parameters reach the load warnings dialog. A reader collects
 * reports and hands them to a replaceable shell hook as two lists, which are then turned into rows
 * with errors ahead of warnings. The last test calls the dialog itself with empty lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Forms.h"
#include "ui/FormLoadWarnings.h"
#include "ui/UiParReader.h"
#include "ui/UiShellHooks.h"

namespace {

// The reader's reports, as the shell's entry gets them, become the rows:
// compile errors first with the error image, then the missing parameters.
TEST(LoadWarnings, ReportsOfAReadingBecomeRowsErrorsFirst) {
  // The hook set below captures locals of this test. The former commands are put back before the
  // first ASSERT, which would leave the function early and keep a hook with dangling references.
  const TShellCommands Former = ShellCommands();
  std::vector<TLoadWarningRow> Rows;
  int32_t Shown = 0;
  ShellCommands().ShowLoadWarnings = [&](const TStringList& Errors, const TStringList& Warnings) {
    ++Shown;
    Rows = LoadWarningRows(Errors, Warnings);
  };
  {
    TInteractiveParReader Reader;
    // The missing parameter is reported first on purpose: it must still come out as the last row.
    Reader.ReportMissingParameter("Shapes.kxm", "Spiral", "bailout");
    Reader.ReportCompileError("Shapes.kxm", "Spiral");
    Reader.ReportCompileError("More.kxm", "Star");
    // Hands over what was gathered in one call, so three reports lead to one dialog.
    Reader.HandleMissingFormulas();
  }
  ShellCommands() = Former;
  ASSERT_EQ(Shown, 1);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0].Kind, lwError);
  EXPECT_NE(Rows[0].Text.find("Spiral"), std::string::npos) << Rows[0].Text;
  EXPECT_EQ(Rows[1].Kind, lwError);
  EXPECT_NE(Rows[1].Text.find("Star"), std::string::npos) << Rows[1].Text;
  EXPECT_EQ(Rows[2].Kind, lwWarning);
  EXPECT_NE(Rows[2].Text.find("bailout"), std::string::npos) << Rows[2].Text;
}

TEST(LoadWarnings, RowsKeepEachListsOrder) {
  TStringList Errors, Warnings;
  Warnings.Add("w1");
  Warnings.Add("w2");
  EXPECT_EQ(LoadWarningRows(Errors, Warnings),
            (std::vector<TLoadWarningRow>{{"w1", lwWarning}, {"w2", lwWarning}}));
  Errors.Add("e1");
  EXPECT_EQ(LoadWarningRows(Errors, TStringList()), (std::vector<TLoadWarningRow>{{"e1", lwError}}));
}

// Nothing to list makes no window at all.
TEST(LoadWarnings, NoMessagesShowNoDialog) {
  const int32_t Before = Screen->GetFormCount();
  ShowLoadWarningsDialog(TStringList(), TStringList());
  EXPECT_EQ(Screen->GetFormCount(), Before);
}

}  // namespace
