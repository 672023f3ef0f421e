// The server's store of parameter texts and the reading of a text from its
// "PARM" message.

#include "network/NetServerCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "general/GenUtils.h"
#include "network/NetClientThreads.h"
#include "network/NetProtocol.h"
#include "network/NetServerEngine.h"

namespace {

// Starting from 0 makes the result cover this text alone; FieldsOf sends it as the checksum of the
// uncompressed text.
uint32_t Crc(const std::string& Text) { return UpdateCrc32(0, Text.data(), Text.size()); }

// Two stores are in play. The eviction and key tests work on the local Cache, while
// ReadParameterText keeps its texts in the shared one behind GetNetworkServerCache().
class NetServerCache : public testing::Test {
protected:
  void SetUp() override { Cache.Clear(); }
  // The message tests use the same text, so one left in the shared store would break the count of
  // 0 expected after a refusal and the first lookup that must miss.
  void TearDown() override { GetNetworkServerCache()->Clear(); }

  TNetworkServerCache Cache;
};

TEST_F(NetServerCache, KeepsTheMostRecentlyUsedTexts) {
  // Fills the store exactly to its entry limit, with keys 0 to 31, so the next Add has to drop
  // one.
  for (int32_t I = 0; I < NetworkServerCacheMaxEntries; ++I) Cache.Add(I, "text " + std::to_string(I));
  EXPECT_EQ(Cache.GetCount(), 32);
  // Text 0 used again: text 1 is now the least recently used.
  EXPECT_EQ(Cache.Find(0, 6), "text 0");
  Cache.Add(100, "text 100");
  EXPECT_EQ(Cache.GetCount(), 32);
  // A miss comes back as an empty string, not as an error.
  EXPECT_EQ(Cache.Find(1, 6), "");
  EXPECT_EQ(Cache.Find(0, 6), "text 0");
  EXPECT_EQ(Cache.Find(2, 6), "text 2");
  EXPECT_EQ(Cache.Find(100, 8), "text 100");
}

TEST_F(NetServerCache, TheKeyIsTheChecksumAndTheLength) {
  // The key need not be the text's real checksum: Add takes 7 as given and gets the length from
  // the text, so these two entries stay apart as (7, 3) and (7, 4).
  Cache.Add(7, "abc");
  Cache.Add(7, "abcd");
  EXPECT_EQ(Cache.Find(7, 3), "abc");
  EXPECT_EQ(Cache.Find(7, 4), "abcd");
  EXPECT_EQ(Cache.Find(7, 5), "");
  EXPECT_EQ(Cache.Find(8, 3), "");
  EXPECT_EQ(Cache.Find(7, -1), "");
}

TEST_F(NetServerCache, TheSizeLimitKeepsTheNewestText) {
  const std::string Quarter(NetworkServerCacheMaxSize / 4, 'q');
  for (uint32_t I = 0; I < 4; ++I) Cache.Add(I, Quarter);
  EXPECT_EQ(Cache.GetCount(), 4);
  // The size limit is inclusive: four quarters fill it exactly and all stay.
  EXPECT_EQ(Cache.GetTotalSize(), NetworkServerCacheMaxSize);
  // One byte more drops the oldest.
  Cache.Add(4, "x");
  // Text 0 went and "x" came, so the count is still 4: three quarters and one byte.
  EXPECT_EQ(Cache.GetCount(), 4);
  EXPECT_EQ(Cache.Find(0, static_cast<int32_t>(Quarter.size())), "");
  // A text above the limit empties the cache and stays alone.
  const std::string Huge(NetworkServerCacheMaxSize + 1, 'h');
  Cache.Add(9, Huge);
  EXPECT_EQ(Cache.GetCount(), 1);
  EXPECT_EQ(Cache.GetTotalSize(), int64_t(Huge.size()));
  EXPECT_EQ(Cache.Find(9, static_cast<int32_t>(Huge.size())).size(), Huge.size());
  // The oversized text is the older one now, so it goes and only the 4 bytes of "next" remain.
  Cache.Add(10, "next");
  EXPECT_EQ(Cache.GetCount(), 1);
  EXPECT_EQ(Cache.GetTotalSize(), 4);
}

// A "PARM" message as the client sends it, with Fields changed by the test.
TNetworkMessage ParmMessage(const TNetworkParmFields& Fields, const std::string& Payload) {
  // The payload starts at byte 48: 4 bytes of tag, 4 of length, then 40 that Fields must fit into.
  std::vector<uint8_t> Bytes(48 + Payload.size());
  std::memcpy(Bytes.data(), "PARM", 4);
  const int32_t Length = static_cast<int32_t>(Bytes.size());
  // The length counts the whole message, header included; an empty payload gives 48.
  std::memcpy(Bytes.data() + 4, &Length, 4);
  std::memcpy(Bytes.data() + 8, &Fields, sizeof Fields);
  std::memcpy(Bytes.data() + 48, Payload.data(), Payload.size());
  return TNetworkMessage(std::move(Bytes));
}

// Cached is 1 when the message only names the text and 0 when the payload carries it. Length and
// checksum describe the plain text, although the payload is compressed.
TNetworkParmFields FieldsOf(const std::string& Text, int32_t Cached) {
  TNetworkParmFields Fields;
  Fields.Cached = Cached;
  Fields.TextLength = static_cast<int32_t>(Text.size());
  Fields.TextCrc = Crc(Text);
  return Fields;
}

// A named text that is not in the store gives false, not an exception; exceptions are for
// malformed messages.
TEST_F(NetServerCache, ATextIsReadFromItsMessageOrFromTheCache) {
  const std::string Text = "parameters {\r\nnetwork:\r\n}\r\n";
  std::string Read;
  // Named only: not there yet.
  EXPECT_FALSE(ReadParameterText(ParmMessage(FieldsOf(Text, 1), ""), Read));
  // Sent: read and kept.
  ASSERT_TRUE(ReadParameterText(ParmMessage(FieldsOf(Text, 0), CompressNetworkData(Text.data(), Text.size())), Read));
  EXPECT_EQ(Read, Text);
  // Named again: from the cache, shared by every connection.
  Read.clear();
  ASSERT_TRUE(ReadParameterText(ParmMessage(FieldsOf(Text, 1), ""), Read));
  EXPECT_EQ(Read, Text);
}

TEST_F(NetServerCache, HostileTextsAreRefusedAndNotCached) {
  const std::string Text = "parameters {\r\nnetwork:\r\n}\r\n";
  const std::string Packed = CompressNetworkData(Text.data(), Text.size());
  const std::string Longer = Text + "more";
  // A valid stream that unpacks to 4 bytes more than the fields declare.
  const std::string PackedLonger = CompressNetworkData(Longer.data(), Longer.size());
  // Starts from correct fields and changes one, so each such case can fail for that reason only.
  auto With = [&](auto Change) {
    TNetworkParmFields Fields = FieldsOf(Text, 0);
    Change(Fields);
    return Fields;
  };
  const struct {
    const char* Name;
    TNetworkParmFields Fields;
    std::string Payload;
  } Cases[] = {
      {"another checksum", With([](TNetworkParmFields& F) { F.TextCrc ^= 1; }), Packed},
      {"a negative length", With([](TNetworkParmFields& F) { F.TextLength = -1; }), Packed},
      {"a length above 64 MiB", With([](TNetworkParmFields& F) { F.TextLength = ServerMaxParameterText + 1; }), Packed},
      {"fewer bytes than declared", With([](TNetworkParmFields& F) { F.TextLength += 1; }), Packed},
      {"more bytes than declared", FieldsOf(Text, 0), PackedLonger},
      {"a broken stream", FieldsOf(Text, 0), Packed.substr(0, Packed.size() - 3)},
      {"no stream", FieldsOf(Text, 0), ""},
      {"bytes after the stream", FieldsOf(Text, 0), Packed + "x"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Read = "old";
    EXPECT_THROW(ReadParameterText(ParmMessage(Case.Fields, Case.Payload), Read), EServerEngineError);
    // A refused text must leave no entry, or a later message that only names it could be answered
    // with it.
    EXPECT_EQ(GetNetworkServerCache()->GetCount(), 0);
  }
  // A message without its fixed fields.
  std::vector<uint8_t> Short(40, 0);
  // The tag is right, but 40 bytes in all end 8 short of where the payload would start.
  std::memcpy(Short.data(), "PARM", 4);
  std::string Read;
  EXPECT_THROW(ReadParameterText(TNetworkMessage(std::move(Short)), Read), EServerEngineError);
}

}  // namespace
