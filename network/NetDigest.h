#pragma once
// The challenge of the render protocol and the response that proves knowledge
// of the server password.
//
// The response is HMAC-MD5 of the 16 challenge bytes keyed with the
// password, except that a key longer than 64 bytes is cut to its first 64
// bytes instead of being hashed. The client does not keep the password: it
// keeps the key state, the MD5 states after the first block of each of the
// two hashes (K xor 36h, K xor 5Ch), from which both hashes are finished.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

// 16 bytes: a challenge, or a response.
using TNetworkChallenge = std::array<uint8_t, 16>;

// The two MD5 chaining states after the key blocks: inner A, B, C, D, then
// outer A, B, C, D, each word little-endian. Stands for the password.
struct TNetworkKeyState {
  std::array<uint8_t, 32> Bytes{};

  // The key state of Password's bytes (at most the first 64 count).
  static TNetworkKeyState FromPassword(const std::string& Password);
  // 64 lower-case hexadecimal digits.
  std::string ToHex() const;
  // False, leaving Result unchanged, unless Text is exactly 64 hexadecimal
  // digits (either case).
  static bool FromHex(const std::string& Text, TNetworkKeyState& Result);

  bool operator==(const TNetworkKeyState&) const = default;
};

// The keyed hash of Count bytes of Data under Key: HMAC-MD5 with the key
// the state stands for. Digest receives 16 bytes.
void NetworkHmacMd5(const TNetworkKeyState& Key, const void* Data, size_t Count, uint8_t* Digest);

class TNetworkDigest : public TObject {
public:
  // 16 bytes from the system's random source (getrandom). EOSError when it
  // fails.
  void FillRandom();
  // Replaces the 16 bytes (a challenge) by the response for Key.
  void ComputeResponse(const TNetworkKeyState& Key);
  // The same from the password itself (the server's side).
  void ComputeResponse(const std::string& Password);

  TNetworkChallenge& GetBytes() { return FBytes; }
  const TNetworkChallenge& GetBytes() const { return FBytes; }

private:
  TNetworkChallenge FBytes{};
};
