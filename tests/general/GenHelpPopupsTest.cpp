/*
 * Tests the binary popup help file by comparing the bytes that TPopupHelpTopics saves and by
 * loading hand-built files, good and damaged. A file holds a four-byte magic, a version and a
 * topic count, then the context numbers of all topics, then for each topic a length and its text,
 * with the integers as 32-bit little-endian. Header and HelpPopupsPut32 build such bytes
 * independently of the class.
 */
#include "general/GenHelpPopups.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

void HelpPopupsPut32(std::string& S, int32_t Value) {
  // The cast to unsigned keeps the shifts free of sign bits, so -1 comes out as four 0xFF bytes.
  for (int I = 0; I < 4; ++I) S.push_back(char((uint32_t(Value) >> (8 * I)) & 0xFF));
}

std::string Header(const char* Magic, int32_t Version, int32_t Count) {
  std::string S(Magic, 4);
  HelpPopupsPut32(S, Version);
  HelpPopupsPut32(S, Count);
  return S;
}

TMemoryStream StreamOf(const std::string& Bytes) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  Stream.SetPosition(0);
  return Stream;
}

}  // namespace

TEST(GenHelpPopupsTest, SavesTheDocumentedBytes) {
  TPopupHelpTopics Topics;
  Topics.Add(7, "Hi");
  TMemoryStream Stream;
  Topics.SaveToStream(Stream);
  std::string Expected = Header("KXPH", 1, 1);
  HelpPopupsPut32(Expected, 7);
  HelpPopupsPut32(Expected, 2);
  Expected += "Hi";
  // 12 header bytes, 4 for the context, 4 for the length and 2 of text.
  ASSERT_EQ(Expected.size(), 22u);
  EXPECT_EQ(std::string(Stream.GetBytes().begin(), Stream.GetBytes().end()), Expected);
}

TEST(GenHelpPopupsTest, RoundTripThroughAFileKeepsOrderAndFirstWins) {
  TPopupHelpTopics Topics;
  Topics.Add(-3, "minus");
  Topics.Add(5, "first");
  Topics.Add(5, "second");
  // The explicit length 5 carries the zero byte and the x behind it, which a plain literal would
  // lose.
  Topics.Add(9, std::string("\xE9t\xE9\0x", 5));
  Topics.Add(10, "");
  const std::string FileName =
      (std::filesystem::temp_directory_path() / ("popup" + std::to_string(getpid()) + ".pht")).string();
  Topics.SaveToFile(FileName);
  TPopupHelpTopics Loaded;
  // Loading replaces the list, so this topic must be gone afterwards.
  Loaded.Add(1, "old");
  Loaded.LoadFromFile(FileName);
  std::filesystem::remove(FileName);
  EXPECT_EQ(Loaded.GetCount(), 5);
  EXPECT_EQ(Loaded.GetTopic(5), "first");
  EXPECT_EQ(Loaded.GetTopic(-3), "minus");
  EXPECT_EQ(Loaded.GetTopic(9), std::string("\xE9t\xE9\0x", 5));
  EXPECT_EQ(Loaded.GetTopic(1), "");
  EXPECT_THROW(Loaded.LoadFromFile(FileName), EFOpenError);
}

TEST(GenHelpPopupsTest, EmptyFileIsTwelveBytes) {
  TMemoryStream Stream = StreamOf(Header("KXPH", 1, 0));
  TPopupHelpTopics Topics;
  Topics.Add(1, "x");
  Topics.LoadFromStream(Stream);
  EXPECT_EQ(Topics.GetCount(), 0);
  EXPECT_EQ(Topics.GetTopic(1), "");
}

TEST(GenHelpPopupsTest, DamagedFilesRaiseAndChangeNothing) {
  std::string Good = Header("KXPH", 1, 2);
  HelpPopupsPut32(Good, 1);
  HelpPopupsPut32(Good, 2);
  HelpPopupsPut32(Good, 3);
  Good += "abc";
  HelpPopupsPut32(Good, 1);
  Good += "d";
  std::string HugeLength = Header("KXPH", 1, 1);
  HelpPopupsPut32(HugeLength, 1);
  HelpPopupsPut32(HugeLength, 0x7FFFFFFF);
  std::string NegativeLength = Header("KXPH", 1, 1);
  HelpPopupsPut32(NegativeLength, 1);
  HelpPopupsPut32(NegativeLength, -1);
  // In Good the header and two contexts take 20 bytes, so a cut at 17 falls inside the second
  // context and one at 21 inside the first length.
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"version 2", Header("KXPH", 2, 0)},
      {"lower-case magic", Header("kxph", 1, 0)},
      {"huge count", Header("KXPH", 1, 0x7FFFFFFF)},
      {"negative count", Header("KXPH", 1, -1)},
      {"cut in contexts", Good.substr(0, 17)},
      {"cut in a length", Good.substr(0, 21)},
      {"cut in a text", Good.substr(0, Good.size() - 1)},
      {"huge length", HugeLength},
      {"negative length", NegativeLength},
  };
  for (const auto& Case : Cases) {
    TMemoryStream Stream = StreamOf(Case.Bytes);
    TPopupHelpTopics Topics;
    Topics.Add(4, "kept");
    try {
      Topics.LoadFromStream(Stream);
      ADD_FAILURE() << Case.Name;
    } catch (const EPopupHelpError& E) {
      EXPECT_EQ(E.GetMessage(), "Invalid popup help file") << Case.Name;
    }
    // The old topic survives each failure, so LoadFromStream may replace the list only after the
    // whole file has been read.
    EXPECT_EQ(Topics.GetCount(), 1) << Case.Name;
    EXPECT_EQ(Topics.GetTopic(4), "kept") << Case.Name;
  }
  TMemoryStream Whole = StreamOf(Good);
  TPopupHelpTopics Topics;
  Topics.LoadFromStream(Whole);
  EXPECT_EQ(Topics.GetTopic(2), "d");
}

TEST(GenHelpPopupsTest, FileCutInsideTheHeaderKeepsTheReadError) {
  // Eleven bytes end one short of the header, and EReadError is expected here instead of the
  // EPopupHelpError of the cases above.
  TMemoryStream Stream = StreamOf(Header("KXPH", 1, 0).substr(0, 11));
  TPopupHelpTopics Topics;
  EXPECT_THROW(Topics.LoadFromStream(Stream), EReadError);
}
