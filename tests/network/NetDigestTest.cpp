// The challenge response: HMAC-MD5 finished from the key state, checked
// against the published HMAC-MD5 cases and OpenSSL's own HMAC.

#include "network/NetDigest.h"
#include "tests/platform/rtl/TestSeed.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> FromHex(const std::string& Text) {
  std::vector<uint8_t> Bytes;
  for (size_t I = 0; I + 1 < Text.size(); I += 2) Bytes.push_back(static_cast<uint8_t>(std::stoi(Text.substr(I, 2), nullptr, 16)));
  return Bytes;
}

std::string ToHex(const uint8_t* Bytes, size_t Count) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  for (size_t I = 0; I < Count; ++I) {
    Text += Digits[Bytes[I] >> 4];
    Text += Digits[Bytes[I] & 15];
  }
  return Text;
}

std::string OpenSslHmac(const std::string& Key, const std::vector<uint8_t>& Data) {
  uint8_t Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  HMAC(EVP_md5(), Key.data(), static_cast<int>(Key.size()), Data.data(), Data.size(), Digest, &Length);
  return ToHex(Digest, Length);
}

std::string OurHmac(const std::string& Key, const std::vector<uint8_t>& Data) {
  uint8_t Digest[16];
  NetworkHmacMd5(TNetworkKeyState::FromPassword(Key), Data.data(), Data.size(), Digest);
  return ToHex(Digest, 16);
}

struct THmacCase {
  std::string Key;
  std::vector<uint8_t> Data;
  const char* Expected;
};

// Test cases 1 to 5 of RFC 2202 (keys of at most 64 bytes).
TEST(NetDigestTest, PublishedHmacMd5Cases) {
  std::vector<uint8_t> Key4 = FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819");
  const std::string Data2 = "what do ya want for nothing?", Data5 = "Test With Truncation";
  const THmacCase Cases[] = {
      {std::string(16, '\x0b'), {'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'}, "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", std::vector<uint8_t>(Data2.begin(), Data2.end()), "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::vector<uint8_t>(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
      {std::string(Key4.begin(), Key4.end()), std::vector<uint8_t>(50, 0xcd), "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), std::vector<uint8_t>(Data5.begin(), Data5.end()), "56461ef2342edc00f9bab995690efd4c"},
  };
  for (const THmacCase& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    EXPECT_EQ(OpenSslHmac(Case.Key, Case.Data), Case.Expected);
    EXPECT_EQ(OurHmac(Case.Key, Case.Data), Case.Expected);
  }
}

// The response to a 16-byte challenge is the standard HMAC for keys up to a
// block, random keys and challenges included (seed printed).
TEST(NetDigestTest, ResponsesMatchOpenSsl) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  for (int Round = 0; Round < 200; ++Round) {
    std::string Key(Random() % 65, '\0');
    for (char& C : Key) C = static_cast<char>(Random());
    TNetworkDigest Digest;
    for (uint8_t& B : Digest.GetBytes()) B = static_cast<uint8_t>(Random());
    const std::vector<uint8_t> Challenge(Digest.GetBytes().begin(), Digest.GetBytes().end());
    Digest.ComputeResponse(Key);
    ASSERT_EQ(ToHex(Digest.GetBytes().data(), 16), OpenSslHmac(Key, Challenge)) << "key length " << Key.size();
  }
}

// A key longer than a block answers as its first 64 bytes (not hashed as
// in standard HMAC).
TEST(NetDigestTest, LongKeysAreCut) {
  std::string Long;
  for (int I = 0; I < 70; ++I) Long += static_cast<char>('A' + I % 26);
  const std::string Cut = Long.substr(0, 64);
  TNetworkDigest A, B;
  for (int I = 0; I < 16; ++I) A.GetBytes()[I] = B.GetBytes()[I] = static_cast<uint8_t>(I * 7);
  const std::vector<uint8_t> Challenge(A.GetBytes().begin(), A.GetBytes().end());
  A.ComputeResponse(Long);
  B.ComputeResponse(Cut);
  EXPECT_EQ(A.GetBytes(), B.GetBytes());
  EXPECT_EQ(ToHex(A.GetBytes().data(), 16), OpenSslHmac(Cut, Challenge));
  EXPECT_NE(ToHex(A.GetBytes().data(), 16), OpenSslHmac(Long, Challenge));
  EXPECT_EQ(TNetworkKeyState::FromPassword(Long), TNetworkKeyState::FromPassword(Cut));
}

// The key state stands for the password: the client side (from the state
// kept as hex text) and the server side (from the password) agree.
TEST(NetDigestTest, KeyStateTextRoundTrip) {
  const TNetworkKeyState State = TNetworkKeyState::FromPassword("s3cret");
  const std::string Text = State.ToHex();
  EXPECT_EQ(Text.size(), 64u);
  EXPECT_EQ(Text.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(Text.find("s3cret"), std::string::npos);
  TNetworkKeyState Read;
  ASSERT_TRUE(TNetworkKeyState::FromHex(Text, Read));
  EXPECT_EQ(Read, State);
  std::string Upper = Text;
  for (char& C : Upper) C = static_cast<char>(toupper(C));
  ASSERT_TRUE(TNetworkKeyState::FromHex(Upper, Read));
  EXPECT_EQ(Read, State);

  TNetworkDigest Client, Server;
  Client.FillRandom();
  Server.GetBytes() = Client.GetBytes();
  Client.ComputeResponse(Read);
  Server.ComputeResponse(std::string("s3cret"));
  EXPECT_EQ(Client.GetBytes(), Server.GetBytes());

  const TNetworkKeyState Other = TNetworkKeyState::FromPassword("other");
  for (const std::string& Bad : {std::string(), Text.substr(1), Text + "0", "g" + Text.substr(1), " " + Text.substr(1)}) {
    TNetworkKeyState Kept = Other;
    EXPECT_FALSE(TNetworkKeyState::FromHex(Bad, Kept)) << Bad;
    EXPECT_EQ(Kept, Other);
  }
}

TEST(NetDigestTest, FillRandomFillsEveryByte) {
  // 16 random bytes all zero has chance 2^-128; two fills equal likewise.
  TNetworkDigest A, B;
  A.FillRandom();
  B.FillRandom();
  EXPECT_NE(A.GetBytes(), TNetworkChallenge{});
  EXPECT_NE(A.GetBytes(), B.GetBytes());
}

}  // namespace
