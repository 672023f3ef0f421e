#pragma once
// The render protocol between clients and render servers: framed byte
// messages over one TCP connection per client thread.
//
// Every message is an 8-byte header (four ASCII letters of code, int32 total
// length including the header), a fixed body that depends on the code and,
// for "PARM", "CALC" and "STAT", a payload behind it. Integers are 32-bit
// little-endian; flags are int32, -1 true and 0 false, any non-zero value
// read as true.
//
//   code    by      length        body (offsets from the message start)
//   "GOOD"  server  8
//   "FAIL"  server  12            +8 failure code
//   "CONN"  client  24            +8 "KXCLIENT", +16 major version, +20 protocol 8
//   "RQAU"  server  24            +8 16 bytes challenge
//   "AUTH"  client  24            +8 16 bytes response
//   "PARM"  client  48 + payload  +8 TNetworkParmFields, +48 zlib parameter text
//   "CALC"  client  8 + payload   +8 zlib calculation data, or nothing
//   "RQST"  client  12            +8 flag: send the results too
//   "STAT"  server  24 + payload  +8 speed whole part, +12 thousandths,
//                                 +16 finished flag, +20 payload length,
//                                 +24 zlib result data, or nothing
//   "STOP"  client  8             stop and discard the oldest calculation
//   "KEEP"  client  8             keep-alive, answered by "GOOD"
//   "CALL"  server  8             unsolicited: a calculation has finished
//
// A reply is the next message that is not "CALL"; the "CALL"s met on the way
// are counted and handed to the next WaitForCall.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "general/CommonClasses.h"
#include "network/NetDigest.h"
#include "platform/rtl/SysUtils.h"
#include "platform/tcp/IdTCPClient.h"

// The default TCP port of render servers.
constexpr int32_t NetworkDefaultPort = 8691;
// The protocol version that "CONN" carries and servers require.
constexpr int32_t NetworkProtocolVersion = 8;
// Messages longer than this are refused without allocating them (256 MiB).
constexpr int32_t NetworkMaxMessageLength = 256 * 1024 * 1024;

// The message codes, in the order of the code table.
enum TNetworkMessageCode : uint8_t {
  nmGood, nmFail, nmConnect, nmRequestAuth, nmAuth, nmParm,
  nmCalc, nmRequest, nmStatus, nmStop, nmKeepAlive, nmCall
};
constexpr int32_t NetworkMessageCodeCount = nmCall + 1;
// Four letters per code in the order above, then the client identifier.
inline constexpr char NetworkMessageCodes[] = "GOODFAILCONNRQAUAUTHPARMCALCRQSTSTATSTOPKEEPCALLKXCLIENT";
// The 8-byte client identifier of "CONN".
inline constexpr std::string_view NetworkClientId{NetworkMessageCodes + 4 * NetworkMessageCodeCount, 8};
// The four letters of Code.
constexpr std::string_view NetworkMessageCodeText(TNetworkMessageCode Code) {
  return std::string_view(NetworkMessageCodes + 4 * Code, 4);
}

// Failure codes of "FAIL".
enum TNetworkFailure : int32_t {
  nfNone = 0,
  nfProtocol = 1,       // not valid in the connection's state, or not a request
  nfVersion = 2,        // identifier, client version or protocol not accepted
  nfAddress = 3,        // the client's address is filtered out
  nfPassword = 4,       // wrong authentication response
  nfLoadParameters = 5,
  nfStartCalculation = 6,
  nfNotCached = 7       // the parameter text named by "PARM" is not cached
};

// The text the client shows for a failure code; "Unknown error." for codes
// outside the table.
std::string ProtocolErrorText(int32_t Code);

// What "RQST" asks for.
enum TNetworkStatusRequest : uint8_t { nrStatusOnly, nrStatusAndData };

// The fields of "PARM" from offset 8, in wire order.
struct TNetworkParmFields {
  int32_t Frame = 1;     // current animation frame, 1 the first
  int32_t OffsetX = 0;   // pixel offsets of the image in the mapping
  int32_t OffsetY = 0;
  int32_t Left = 0;      // the piece, right and bottom exclusive
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Cached = 1;    // 1: take the text from the server's cache; 0: it follows
  int32_t TextLength = 0;  // bytes of the uncompressed parameter text
  uint32_t TextCrc = 0;    // UpdateCrc32 from 0 over the uncompressed text
};
static_assert(sizeof(TNetworkParmFields) == 40, "the fields of \"PARM\"");

// Every wait of the network code, in milliseconds. Tests shorten them.
struct TNetworkTiming {
  // A read of a message, and the wait for a reply's first byte.
  int32_t ReadTimeout = 60000;
  // A disconnected thread tries again after this (earlier when woken).
  int32_t ReconnectDelay = 10000;
  // An idle thread waits this long for work before it checks its connection.
  int32_t IdleWait = 10000;
  // An idle connection sends "KEEP" when nothing passed for longer than this.
  int32_t KeepAliveInterval = 60000;
  // One cycle of a running job: the wait for "CALL".
  int32_t CallWait = 250;
  // Before each connection attempt.
  int32_t ConnectDelay = 300;
  // Before a thread that has just connected or found no work fills its jobs.
  int32_t FillJobsDelay = 50;
  // The longest single wait inside a message: its deadline, taken from the
  // network clock, is looked at again after it (tests that move the clock
  // lower it).
  int32_t DeadlineSlice = 1000;
};
// The current timing (a copy; any thread).
TNetworkTiming GetNetworkTiming();
// Installs Timing for every later wait and answers the previous one.
TNetworkTiming SetNetworkTiming(const TNetworkTiming& Timing);

// A message that is not well-formed enough to be read: a declared length
// above NetworkMaxMessageLength, or a payload too large to send. The stream
// is out of step afterwards: the connection has to be closed.
KX_DECLARE_EXCEPTION(ENetworkProtocolError, Exception);
// A message whose body would take the receive budget past its limit. The
// stream is out of step as well.
KX_DECLARE_EXCEPTION(ENetworkBudgetError, ENetworkProtocolError);

// Milliseconds of the clock that times whole messages (and the server's
// login deadline); any origin, never going back.
using TNetworkClock = int64_t (*)();
// The clock now: the system's steady clock unless a test installed another.
int64_t NetworkClockMs();
// Installs Source for every later reading; nullptr restores the system's.
// Answers the previous one (nullptr for the system's).
TNetworkClock SetNetworkClock(TNetworkClock Source);

// Bytes that message buffers hold, for all the connections that share it
// (the server's connections; the client's threads), against one limit. A
// buffer takes its room before it grows and gives it back when it is freed.
// Thread-safe.
class TNetworkReceiveBudget {
public:
  explicit TNetworkReceiveBudget(int64_t Limit) : FLimit(Limit) {}
  TNetworkReceiveBudget(const TNetworkReceiveBudget&) = delete;
  TNetworkReceiveBudget& operator=(const TNetworkReceiveBudget&) = delete;

  int64_t GetLimit() const { return FLimit.load(); }
  // A lower limit refuses growth from now on; nothing held is taken back.
  void SetLimit(int64_t Value) { FLimit = Value; }
  // Bytes held now.
  int64_t GetUsed() const { return FUsed.load(); }
  // True, holding Bytes more, when they fit under the limit.
  bool TryTake(int64_t Bytes);
  void Give(int64_t Bytes);

private:
  std::atomic<int64_t> FLimit;
  std::atomic<int64_t> FUsed{0};
};

// Room held in a budget by one buffer; given back when destroyed. Move-only.
class TNetworkBudgetHold {
public:
  TNetworkBudgetHold() = default;
  explicit TNetworkBudgetHold(TNetworkReceiveBudget* Budget) : FBudget(Budget) {}
  ~TNetworkBudgetHold() { Reset(); }
  TNetworkBudgetHold(TNetworkBudgetHold&& Other) noexcept;
  TNetworkBudgetHold& operator=(TNetworkBudgetHold&& Other) noexcept;
  TNetworkBudgetHold(const TNetworkBudgetHold&) = delete;
  TNetworkBudgetHold& operator=(const TNetworkBudgetHold&) = delete;

  // True, holding Bytes more, when the budget has room (always without a
  // budget).
  bool Grow(int64_t Bytes);
  int64_t GetHeld() const { return FHeld; }
  void Reset();

private:
  TNetworkReceiveBudget* FBudget = nullptr;
  int64_t FHeld = 0;
};

// The bounds of one connection's receiving.
struct TNetworkReceiveLimits {
  // Shared by the connections of one side; nullptr: unbounded (tests only).
  TNetworkReceiveBudget* Budget = nullptr;
  // Milliseconds in which a message must be complete once its first byte
  // has come; negative: no deadline.
  int32_t MessageDeadline = 60000;
  // Bytes per second that lengthen the deadline: every byte that has come
  // adds 1000 / MinTransferRate ms, so a large message that keeps coming at
  // this rate is never cut off, a trickle is. 0: the deadline is fixed.
  int32_t MinTransferRate = 64 * 1024;
};

// Defaults of the receive settings (server section and client settings).
constexpr int32_t NetworkDefaultReceiveBudgetMiB = 512;
constexpr int32_t NetworkDefaultMessageDeadlineSeconds = 60;
constexpr int32_t NetworkDefaultMinTransferRateKiB = 64;

// The one budget of every client thread's messages (limit 512 MiB until
// settings change it).
TNetworkReceiveBudget& GetClientReceiveBudget();
// The client's limits: its budget with the deadline and rate installed.
TNetworkReceiveLimits GetClientReceiveLimits();
// Installs the deadline (ms) and rate (bytes per second) of client
// connections made from now on; answers the previous limits.
TNetworkReceiveLimits SetClientReceiveLimits(int32_t MessageDeadline, int32_t MinTransferRate);

// One received message: at least the 8-byte header.
class TNetworkMessage {
public:
  TNetworkMessage() = default;
  explicit TNetworkMessage(std::vector<uint8_t> Bytes);
  // Bytes whose room Hold keeps in a receive budget while the message lives.
  TNetworkMessage(std::vector<uint8_t> Bytes, TNetworkBudgetHold Hold);

  // The four letters of the code.
  std::string_view GetCode() const;
  bool Is(TNetworkMessageCode Code) const { return GetCode() == NetworkMessageCodeText(Code); }
  // The bytes received (the declared length, raised to 8 and lowered to the
  // receive's limit).
  int32_t GetSize() const { return static_cast<int32_t>(FBytes.size()); }
  const uint8_t* GetData() const { return FBytes.data(); }
  const std::vector<uint8_t>& GetBytes() const { return FBytes; }
  // The declared total length of the header.
  int32_t GetDeclaredLength() const { return GetInt32(4); }
  // The int32 at Offset; the four bytes must have been received.
  int32_t GetInt32(int32_t Offset) const;
  // True when at least Size bytes were received.
  bool HasBody(int32_t Size) const { return GetSize() >= Size; }

private:
  std::vector<uint8_t> FBytes;
  TNetworkBudgetHold FHold;
};

// One connection of the render protocol over a TCP connection it does not
// own. Its lock makes every whole send and every whole receive atomic; a
// request and its reply are not held under one lock.
class TNetworkConnection : public TLockedObject {
public:
  // Receives within the client's limits (GetClientReceiveLimits) until
  // SetReceiveLimits.
  explicit TNetworkConnection(TIdTCPConnection* Connection);

  TIdTCPConnection* GetConnection() const { return FConnection; }
  TNetworkReceiveLimits GetReceiveLimits();
  void SetReceiveLimits(const TNetworkReceiveLimits& Limits);

  void SendGood();
  void SendFail(int32_t Code);
  // "KXCLIENT", the program's major version (configuration manager), 8.
  void SendConnect();
  void SendChallenge(const TNetworkChallenge& Challenge);
  void SendAuth(const TNetworkChallenge& Response);
  // The fields, then Size bytes of compressed text (none when Data is null
  // or Size is 0).
  void SendParm(const TNetworkParmFields& Fields, const void* Data, size_t Size);
  // The calculation data, or nothing (an 8-byte message).
  void SendCalc(const void* Data, size_t Size);
  void SendRequest(TNetworkStatusRequest Request);
  // Speed as its whole part and the thousandths of its fraction, both
  // truncated (12.3456 goes as 12 and 345).
  void SendStatus(double Speed, bool Finished, const void* Data, size_t Size);
  // "STOP", then WaitReply (its result is not used); then one counted
  // "CALL" is dropped: it was the stopped calculation's.
  void SendStop();
  void SendKeepAlive();
  void SendCall();

  // Stores HeaderSize + PayloadSize at offset 4 of Header, writes header and
  // body in one write and a payload (when given and not empty) in a second;
  // records the time of last activity. ENetworkProtocolError when the total
  // does not fit the length field.
  void SendMessage(uint8_t* Header, size_t HeaderSize, const void* Payload, size_t PayloadSize);
  // Reads exactly Count bytes with the timing's read time-out; a time-out
  // raises EIdConnClosedGracefully "Timed out waiting for message".
  void ReadExact(void* Buffer, size_t Count);
  // Wait: milliseconds for the first byte, -1 without limit, -2 not at all
  // (the read time-out still applies). Unless -2, a closed connection or no
  // data within Wait raises EIdConnClosedGracefully "Timed out waiting for
  // message". The declared length is raised to 8 and lowered to MaxLength
  // (-1: no limit); the rest of a longer message stays in the stream.
  // ENetworkProtocolError, before anything beyond the header is read or
  // allocated, when the length to read exceeds NetworkMaxMessageLength.
  //
  // The body is read as it comes into a buffer that grows with it (4 KiB
  // first, then powers of two below twice the bytes that came, the last
  // step to the message's length), never allocated at the
  // declared length up front; its room is taken from the limits' budget
  // before each growth and held by the message until it is freed:
  // ENetworkBudgetError when the budget has no room (or the declared length
  // alone exceeds its limit). From the message's first byte on, the
  // message must be complete within the limits' deadline (by the network
  // clock), else EIdConnClosedGracefully "Timed out waiting for message";
  // each wait for more data is also bounded by the read time-out. Whatever
  // ends a receive early frees its buffer.
  TNetworkMessage ReceiveMessage(int32_t Wait, int32_t MaxLength = -1);
  // "GOOD" 0, "FAIL" its code, anything else 1 (so is a "FAIL" without its
  // code).
  static int32_t CheckReply(const TNetworkMessage& Message);
  // The next reply that is not "CALL" (counting the "CALL"s), as CheckReply.
  int32_t WaitReply();
  // True at once when a counted "CALL" is left (one is used up). Otherwise
  // receives one message with Wait: true for "CALL"; false for any other
  // message (dropped), a time-out or a closed connection.
  bool WaitForCall(int32_t Wait);
  // The next reply that is not "CALL" (counting them). "STAT": Speed,
  // Finished and the payload present (at most the declared payload length;
  // empty for a length of 0 or less), result 0. "FAIL": its code. Anything
  // else, and a "STAT" without its 24-byte body: 1.
  int32_t ReadStatus(double& Speed, bool& Finished, std::vector<uint8_t>& Data);

  // "CALL"s received while another reply was awaited, not yet consumed.
  int32_t GetCallCount();
  // GetTickCount of the last send or receive.
  uint32_t GetLastActivity();

private:
  // Under the lock.
  void Touch();

  TIdTCPConnection* FConnection;
  TNetworkReceiveLimits FLimits;
  int32_t FCallCount = 0;
  uint32_t FLastActivity = 0;
};
