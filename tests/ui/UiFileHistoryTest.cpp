#include "ui/UiFileHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Captions(const TFileHistoryManager& History, int32_t Size) {
  std::vector<std::string> Result;
  for (const TFileHistoryMenuLine& Line : History.MenuLines(Size)) Result.push_back(Line.Caption);
  return Result;
}

TEST(UiFileHistory, AFileAddedAgainInOtherCaseMovesToTheFrontAndTheLimitHoldsAfterAnAddition) {
  TFileHistoryManager History;
  for (int32_t I = 1; I <= 33; ++I) History.AddFile("/f/File" + std::to_string(I) + ".kxr");
  ASSERT_EQ(History.GetItems().size(), 32u);
  EXPECT_EQ(History.GetItems().front().FileName, "/f/File33.kxr");
  EXPECT_EQ(History.GetItems().back().FileName, "/f/File2.kxr") << "the oldest went";

  History.AddFile("/F/FILE10.KXR");
  ASSERT_EQ(History.GetItems().size(), 32u) << "moved, not added";
  EXPECT_EQ(History.GetItems().front().FileName, "/F/FILE10.KXR");
  EXPECT_EQ(History.GetItems()[1].FileName, "/f/File33.kxr");

  // The same file with another entry is an item of its own.
  History.AddItem("/f/File33.kxr", "Spiral");
  EXPECT_EQ(History.GetItems()[2].FileName, "/f/File33.kxr");
  EXPECT_EQ(History.GetItems()[2].Title, "");
}

TEST(UiFileHistory, ClearingTheCurrentItemLeavesItWithoutAWaitingWindow) {
  TFileHistoryManager History;
  History.AddFile("/a/b.kxm");
  EXPECT_TRUE(History.GetPendingAttach());
  History.ClearCurrent();
  EXPECT_FALSE(History.GetPendingAttach());
  ASSERT_EQ(History.GetItems().size(), 1u);
  EXPECT_EQ(History.GetItems().front().Form, nullptr);
}

TEST(UiFileHistory, AStoredHistoryOfHundredsIsKeptWholeUntilTheNextAddition) {
  std::vector<TFileHistoryItem> Stored(300);
  for (size_t I = 0; I < Stored.size(); ++I) Stored[I].FileName = "/f/" + std::to_string(I) + ".kxr";
  TFileHistoryManager History;
  History.SetItems(Stored);
  EXPECT_EQ(History.GetItems().size(), 300u);
  History.AddFile("/f/new.kxr");
  ASSERT_EQ(History.GetItems().size(), 32u);
  EXPECT_EQ(History.GetItems()[31].FileName, "/f/30.kxr");
}

TEST(UiFileHistory, TheMenuSkipsUntitledItemsAndShowsEmptyWithoutLines) {
  TFileHistoryManager History;
  EXPECT_EQ(Captions(History, 9), std::vector<std::string>{"(Empty)"});
  History.AddFile("/f/Spiral.kxr");
  History.AddUntitled("Fractal1");
  History.AddItem("/p/Sets.kpr", "Seahorse");
  const std::vector<TFileHistoryMenuLine> Lines = History.MenuLines(9);
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0].Caption, "&1 Seahorse");
  EXPECT_EQ(Lines[0].Hint, "Opens 'Seahorse' in '/p/Sets.kpr'.");
  EXPECT_EQ(Lines[0].Tag, 0);
  EXPECT_EQ(Lines[1].Caption, "&2 Spiral");
  EXPECT_EQ(Lines[1].Hint, "Opens '/f/Spiral.kxr'.");
  EXPECT_EQ(Lines[1].Tag, 2) << "the tag is the history index, past the untitled item";

  EXPECT_EQ(Captions(History, 0), std::vector<std::string>{"(Empty)"});
  EXPECT_EQ(Captions(History, 1), std::vector<std::string>{"&1 Seahorse"});
  for (int32_t I = 0; I < 20; ++I) History.AddFile("/f/" + std::to_string(I) + ".kxr");
  EXPECT_EQ(Captions(History, 100).size(), 9u) << "the menu never holds more than nine files";
}

}  // namespace
