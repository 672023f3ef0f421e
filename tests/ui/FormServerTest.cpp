/*
 * Feeds boundary values to four free functions and compares their results; the tests share no
 * state, so each can be changed alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "ui/FormServer.h"

// The server window's pieces that need no window: the connection time, the
// log's cap, the port it listens on, the host it names.

TEST(FormServerTest, TheTimeRoundsTheTotalMinutesBeforeSplittingThem) {
  struct TCase {
    double Minutes;
    const char* Text;
  };
  // 59.5 rounds to 60 minutes and only then splits into 1:00; splitting first could give 0:60.
  // Negative and NaN totals read as zero, and 1e300 is held at 2147483647 minutes, which is
  // 35791394 hours and 7 minutes.
  const TCase Cases[] = {
      {0, "0:00"},      {59.4, "0:59"},  {59.5, "1:00"},  {90, "1:30"},
      {119.7, "2:00"},  {119.4, "1:59"}, {1500, "25:00"}, {-3, "0:00"},
      {std::nan(""), "0:00"}, {1e300, "35791394:07"},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(ServerConnectionTimeText(Case.Minutes), Case.Text) << Case.Minutes;
}

TEST(FormServerTest, TheLogKeepsTheLast1024Lines) {
  TStringList Lines;
  for (int32_t I = 1; I <= ServerLogMaxLines; ++I) AppendServerLogLine(Lines, Format("line %d", {I}));
  ASSERT_EQ(Lines.GetCount(), 1024);
  EXPECT_EQ(Lines[0], "line 1");
  AppendServerLogLine(Lines, "line 1025");
  ASSERT_EQ(Lines.GetCount(), 1024);
  EXPECT_EQ(Lines[0], "line 2");
  EXPECT_EQ(Lines[1023], "line 1025");
  // A list that grew past the cap elsewhere comes back to it.
  for (int32_t I = 0; I < 10; ++I) Lines.Add("extra");
  // The list holds 1034 lines here, so this one append must drop eleven lines, not just one.
  AppendServerLogLine(Lines, "last");
  EXPECT_EQ(Lines.GetCount(), 1024);
  EXPECT_EQ(Lines[1023], "last");
}

TEST(FormServerTest, APortNoSocketTakesListensOnTheDefault) {
  // 0 to 65535 pass unchanged, 0 included; values on either side of that range become 8691.
  const std::pair<int32_t, int32_t> Cases[] = {{0, 0},           {1, 1},        {8691, 8691}, {65535, 65535},
                                               {65536, 8691},    {-1, 8691},    {INT32_MIN, 8691},
                                               {INT32_MAX, 8691}};
  for (const auto& [Stored, Used] : Cases) EXPECT_EQ(ServerListenPort(Stored), Used) << Stored;
}

TEST(FormServerTest, TheHostIsThisComputer) {
  char Name[256] = {};
  // One byte is held back so that the zeroed buffer stays terminated.
  ASSERT_EQ(gethostname(Name, sizeof(Name) - 1), 0);
  std::string HostName, Address;
  GetServerHostIdentity(HostName, Address);
  EXPECT_EQ(HostName, Name);
}
