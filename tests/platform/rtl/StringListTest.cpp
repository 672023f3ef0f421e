/*
 * Checks the string list as text, as name=value pairs, as a sorted set and as comma text. Each
 * test fills its own list and compares the items or the text read back, with std::sort as the
 * reference for the order.
 */
#include "platform/rtl/StringList.h"
#include "tests/platform/rtl/TestSeed.h"

#include <gtest/gtest.h>

#include <random>

TEST(TStringList, TextSplitsAnyLineEndAndWritesCrLf) {
  TStringList L;
  L.SetText("a\r\nb\nc\rd");
  ASSERT_EQ(L.GetCount(), 4);
  EXPECT_EQ(L[3], "d");
  EXPECT_EQ(L.GetText(), "a\r\nb\r\nc\r\nd\r\n");
  L.SetText("");
  EXPECT_EQ(L.GetCount(), 0);
  // The second line end closes an empty line and does not open a third.
  L.SetText("x\r\n\r\n");
  EXPECT_EQ(L.GetCount(), 2);
}

TEST(TStringList, NameValueIgnoresCase) {
  TStringList L;
  L.Add("Width=640");
  L.SetValue("height", "480");
  EXPECT_EQ(L.GetValue("WIDTH"), "640");
  EXPECT_EQ(L.IndexOfName("Height"), 1);
  // An empty value deletes the line, so "height" moves up to index 0.
  L.SetValue("width", "");
  EXPECT_EQ(L.GetCount(), 1);
  EXPECT_EQ(L.GetName(0), "height");
}

TEST(TStringList, SortedDuplicates) {
  TStringList L;
  L.SetSorted(true);
  for (const char* S : {"b", "A", "c", "a"}) L.Add(S);
  EXPECT_EQ(L.GetCount(), 3);  // "a" equals "A" without case
  EXPECT_EQ(L[0], "A");
  L.SetDuplicates(dupError);
  EXPECT_THROW(L.Add("B"), EListError);
  int32_t Index = -1;
  EXPECT_TRUE(L.Find("C", Index));
  EXPECT_EQ(Index, 2);
}

TEST(TStringList, SortMatchesStdSort) {
  const TTestSeed Seed(1234);
  std::mt19937 Rng(Seed);
  TStringList L;
  L.SetCaseSensitive(true);
  std::vector<std::string> Want;
  for (int I = 0; I < 500; ++I) {
    // One to four letters from a to e make only 780 different strings, so 500 draws also bring
    // duplicates into the sort.
    std::string S(1 + Rng() % 4, 'a');
    for (char& C : S) C = static_cast<char>('a' + Rng() % 5);
    L.Add(S);
    Want.push_back(S);
  }
  L.Sort();
  std::sort(Want.begin(), Want.end());
  EXPECT_EQ(L.Strings(), Want) << "seed 1234";
}

TEST(TStringList, CommaTextQuotes) {
  TStringList L;
  L.Add("plain");
  L.Add("with blank");
  L.Add("say \"hi\"");
  L.Add("");
  const std::string Text = L.GetCommaText();
  // The comma at the end stands for the empty fourth item.
  EXPECT_EQ(Text, "plain,\"with blank\",\"say \"\"hi\"\"\",");
  TStringList R;
  R.SetCommaText(Text);
  EXPECT_EQ(R.Strings(), L.Strings());
}

TEST(TStringList, IndexErrors) {
  TStringList L;
  EXPECT_THROW(L.Get(0), EListError);
  EXPECT_THROW(L.Delete(-1), EListError);
}
