// HMAC-MD5 split at the key blocks: the chaining state after K xor 36h and
// after K xor 5Ch is all that the response needs of the key.

#include "network/NetDigest.h"

#include <sys/random.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

// The low-level MD5 interface gives access to the chaining state.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/md5.h>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr size_t BlockSize = 64;

void StoreWord(uint8_t* Target, MD5_LONG Value) {
  for (int I = 0; I < 4; ++I) Target[I] = static_cast<uint8_t>(Value >> (8 * I));
}

MD5_LONG LoadWord(const uint8_t* Source) {
  return static_cast<MD5_LONG>(Source[0]) | static_cast<MD5_LONG>(Source[1]) << 8 |
         static_cast<MD5_LONG>(Source[2]) << 16 | static_cast<MD5_LONG>(Source[3]) << 24;
}

// The chaining state after the one block Key xor Pad, into Target (16 bytes).
void KeyBlockState(const uint8_t (&Key)[BlockSize], uint8_t Pad, uint8_t* Target) {
  uint8_t Block[BlockSize];
  for (size_t I = 0; I < BlockSize; ++I) Block[I] = Key[I] ^ Pad;
  MD5_CTX Context;
  MD5_Init(&Context);
  MD5_Update(&Context, Block, BlockSize);
  StoreWord(Target, Context.A);
  StoreWord(Target + 4, Context.B);
  StoreWord(Target + 8, Context.C);
  StoreWord(Target + 12, Context.D);
  OPENSSL_cleanse(Block, sizeof(Block));
  OPENSSL_cleanse(&Context, sizeof(Context));
}

// MD5 of one key block (given by its state, 16 bytes) followed by Count
// bytes of Data.
void FinishHash(const uint8_t* State, const uint8_t* Data, size_t Count, uint8_t* Digest) {
  MD5_CTX Context;
  MD5_Init(&Context);
  Context.A = LoadWord(State);
  Context.B = LoadWord(State + 4);
  Context.C = LoadWord(State + 8);
  Context.D = LoadWord(State + 12);
  Context.Nl = BlockSize * 8;
  Context.Nh = 0;
  Context.num = 0;
  MD5_Update(&Context, Data, Count);
  MD5_Final(Digest, &Context);
  OPENSSL_cleanse(&Context, sizeof(Context));
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

TNetworkKeyState TNetworkKeyState::FromPassword(const std::string& Password) {
  uint8_t Key[BlockSize] = {};
  // Cut, not hashed, when longer than a block: what the servers compute.
  std::memcpy(Key, Password.data(), std::min(Password.size(), BlockSize));
  TNetworkKeyState Result;
  KeyBlockState(Key, 0x36, Result.Bytes.data());
  KeyBlockState(Key, 0x5C, Result.Bytes.data() + 16);
  OPENSSL_cleanse(Key, sizeof(Key));
  return Result;
}

std::string TNetworkKeyState::ToHex() const {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text;
  Text.reserve(2 * Bytes.size());
  for (uint8_t Byte : Bytes) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 15];
  }
  return Text;
}

bool TNetworkKeyState::FromHex(const std::string& Text, TNetworkKeyState& Result) {
  TNetworkKeyState Read;
  if (Text.size() != 2 * Read.Bytes.size()) return false;
  for (size_t I = 0; I < Read.Bytes.size(); ++I) {
    const int High = HexDigit(Text[2 * I]), Low = HexDigit(Text[2 * I + 1]);
    if (High < 0 || Low < 0) return false;
    Read.Bytes[I] = static_cast<uint8_t>(High << 4 | Low);
  }
  Result = Read;
  return true;
}

void TNetworkDigest::FillRandom() {
  size_t Filled = 0;
  while (Filled < FBytes.size()) {
    const ssize_t Got = getrandom(FBytes.data() + Filled, FBytes.size() - Filled, 0);
    if (Got < 0) {
      if (errno == EINTR) continue;
      throw EOSError(Format("System Error.  Code: %d.\n%s", {errno, std::strerror(errno)}));
    }
    Filled += static_cast<size_t>(Got);
  }
}

void NetworkHmacMd5(const TNetworkKeyState& Key, const void* Data, size_t Count, uint8_t* Digest) {
  uint8_t Inner[MD5_DIGEST_LENGTH];
  FinishHash(Key.Bytes.data(), static_cast<const uint8_t*>(Data), Count, Inner);
  FinishHash(Key.Bytes.data() + 16, Inner, sizeof(Inner), Digest);
}

void TNetworkDigest::ComputeResponse(const TNetworkKeyState& Key) {
  uint8_t Response[MD5_DIGEST_LENGTH];
  NetworkHmacMd5(Key, FBytes.data(), FBytes.size(), Response);
  std::memcpy(FBytes.data(), Response, sizeof(Response));
}

void TNetworkDigest::ComputeResponse(const std::string& Password) {
  ComputeResponse(TNetworkKeyState::FromPassword(Password));
}
