// Framing, sending and receiving of the render protocol's messages.

#include "network/NetProtocol.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "general/GenSetup.h"
#include "general/OrvaneWinApi.h"

namespace {

// Lowest byte first, whatever the byte order of the machine: 258 goes out as 02 01 00 00. The
// shifts work on the unsigned copy, so a negative value keeps its two's complement bits (-1
// becomes four FF bytes).
void PutInt32(uint8_t* Target, int32_t Value) {
  const uint32_t Bits = static_cast<uint32_t>(Value);
  for (int I = 0; I < 4; ++I) Target[I] = static_cast<uint8_t>(Bits >> (8 * I));
}

// The inverse of PutInt32. Each byte is widened to 32 unsigned bits before its shift, because a
// top byte of 128 or more shifted by 24 would not fit an int.
int32_t GetInt32At(const uint8_t* Source) {
  return static_cast<int32_t>(static_cast<uint32_t>(Source[0]) | static_cast<uint32_t>(Source[1]) << 8 |
                              static_cast<uint32_t>(Source[2]) << 16 | static_cast<uint32_t>(Source[3]) << 24);
}

// Copies the four letters without a terminator and leaves bytes 4 to 7 alone: SendMessage fills in
// the length there.
void PutCode(uint8_t* Target, TNetworkMessageCode Code) {
  std::memcpy(Target, NetworkMessageCodeText(Code).data(), 4);
}

constexpr int32_t FlagTrue = -1;

int32_t Flag(bool Value) { return Value ? FlagTrue : 0; }

// A double to int32, truncated toward zero and held to the int32 range (NaN
// gives 0).
int32_t TruncToInt32(double Value) {
  // Only NaN differs from itself. It has to be caught first, since both range comparisons below
  // are false for it and the cast would be undefined.
  if (!(Value == Value)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined behaviour.
  if (Value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (Value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(Value);
}

// Guards Timing and the two client limits below. It is not recursive, so code that holds it must
// not call another function that takes it.
std::mutex TimingLock;
TNetworkTiming Timing;
int32_t ClientMessageDeadline = NetworkDefaultMessageDeadlineSeconds * 1000;
int32_t ClientMinTransferRate = NetworkDefaultMinTransferRateKiB * 1024;

// Atomic rather than under TimingLock, so a reading takes no lock; nullptr selects SteadyClockMs.
std::atomic<TNetworkClock> Clock{nullptr};

int64_t SteadyClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t NoLimit = std::numeric_limits<int64_t>::max();
// A new body buffer holds at most this much more than the bytes that came.
constexpr size_t FirstBufferSize = 4096;
// One receive into the stack before the bytes join the buffer.
constexpr size_t ChunkSize = 16384;

// The reads of one message: each wait for more data is bounded by the read
// time-out (real time) and, once the first byte has come, by the message's
// deadline (network clock), looked at again after every slice of waiting.
class TMessageReader {
public:
  // Limits is kept by reference and must outlive the reader. ReceiveMessage passes the
  // connection's own limits and holds the connection's lock meanwhile, so SetReceiveLimits cannot
  // change them in the middle of a message.
  TMessageReader(TIdTCPConnection* Socket, const TNetworkReceiveLimits& Limits, const TNetworkTiming& Timing)
      : FSocket(Socket), FLimits(Limits), FReadTimeout(Timing.ReadTimeout),
        FSlice(std::max(Timing.DeadlineSlice, 1)) {}

  // Between 1 and Count bytes into Buffer.
  size_t Some(uint8_t* Buffer, size_t Count) {
    // Fixed once per call, so every call of Some gets the full read time-out anew; only the
    // message deadline runs on across calls. A negative time-out is held to 0 here and then
    // ignored in the loop.
    const auto ReadEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(FReadTimeout, 0));
    for (;;) {
      int64_t Left = NoLimit;
      if (FReadTimeout >= 0)
        Left = std::chrono::duration_cast<std::chrono::milliseconds>(ReadEnd - std::chrono::steady_clock::now())
                   .count();
      // FStart is still -1 while the first byte is awaited, so that wait is bounded by the read
      // time-out alone.
      if (FStart >= 0 && FLimits.MessageDeadline >= 0) Left = std::min(Left, Deadline() - NetworkClockMs());
      // Tested before reading: a read time-out of 0 ends here without a single read, and so does a
      // deadline that passed between two chunks. The exception type is the one callers already
      // handle for a closed connection.
      if (Left <= 0) throw EIdConnClosedGracefully("Timed out waiting for message");
      // Waits at most one slice. When it runs out, EIdReadTimeout is swallowed below and the loop
      // works out both bounds again, which is how a network clock that has jumped ahead gets
      // noticed.
      FSocket->SetReadTimeout(static_cast<int32_t>(std::min<int64_t>(Left, FSlice)));
      try {
        const size_t Received = FSocket->ReadSome(Buffer, Count);
        if (FStart < 0) FStart = NetworkClockMs();
        FReceived += static_cast<int64_t>(Received);
        return Received;
      } catch (const EIdReadTimeout&) {
      }
    }
  }

  // Exactly Count bytes.
  void Exact(uint8_t* Buffer, size_t Count) {
    while (Count > 0) {
      const size_t Received = Some(Buffer, Count);
      Buffer += Received;
      Count -= Received;
    }
  }

private:
  // The allowed time grows with the bytes received. With a deadline of 60000 ms and 65536 bytes
  // per second, 1 MiB received adds 1048576 * 1000 / 65536 = 16000 ms, so the message may take
  // 76000 ms from its first byte. A rate of 0 skips the division.
  int64_t Deadline() const {
    int64_t Result = FStart + FLimits.MessageDeadline;
    if (FLimits.MinTransferRate > 0) Result += FReceived * 1000 / FLimits.MinTransferRate;
    return Result;
  }

  TIdTCPConnection* FSocket;
  const TNetworkReceiveLimits& FLimits;
  int32_t FReadTimeout;
  int32_t FSlice;
  // Network-clock time of the first byte; -1 before it.
  int64_t FStart = -1;
  int64_t FReceived = 0;
};

}  // namespace

// --- Clock and budgets ---------------------------------------------------------------

int64_t NetworkClockMs() {
  const TNetworkClock Source = Clock.load();
  return Source != nullptr ? Source() : SteadyClockMs();
}

TNetworkClock SetNetworkClock(TNetworkClock Source) { return Clock.exchange(Source); }

// Lock-free: when another thread changes FUsed in between, the failed exchange reloads Used and
// the limit is tested again, so two takers cannot both get the last room.
bool TNetworkReceiveBudget::TryTake(int64_t Bytes) {
  assert(Bytes >= 0 && "room is taken in positive amounts");
  int64_t Used = FUsed.load();
  do {
    // Written as a subtraction so that a huge Bytes cannot overflow a sum. With a limit of 100 and
    // 90 used, 10 fits and 11 is refused; once the limit is lowered below what is used, the
    // difference is negative and everything is refused.
    if (Bytes > FLimit.load() - Used) return false;
  } while (!FUsed.compare_exchange_weak(Used, Used + Bytes));
  return true;
}

void TNetworkReceiveBudget::Give(int64_t Bytes) {
  [[maybe_unused]] const int64_t Before = FUsed.fetch_sub(Bytes);
  assert(Before >= Bytes && "a budget gets back no more than it gave");
}

// The source's count is set to 0, so its destructor gives nothing back and the room is returned
// once, by the new owner.
TNetworkBudgetHold::TNetworkBudgetHold(TNetworkBudgetHold&& Other) noexcept
    : FBudget(Other.FBudget), FHeld(std::exchange(Other.FHeld, 0)) {}

TNetworkBudgetHold& TNetworkBudgetHold::operator=(TNetworkBudgetHold&& Other) noexcept {
  if (this != &Other) {
    // The room held so far must go back to the old budget before FBudget is replaced. The
    // self-assignment test above keeps an object from giving away its own room.
    Reset();
    FBudget = Other.FBudget;
    FHeld = std::exchange(Other.FHeld, 0);
  }
  return *this;
}

// On refusal FHeld stays as it was. Without a budget the bytes are still counted, which keeps the
// check at the end of ReceiveMessage valid for unbounded connections.
bool TNetworkBudgetHold::Grow(int64_t Bytes) {
  if (FBudget != nullptr && !FBudget->TryTake(Bytes)) return false;
  FHeld += Bytes;
  return true;
}

// Zeroing FHeld makes a second call harmless; the budget pointer stays, so the hold can grow
// again.
void TNetworkBudgetHold::Reset() {
  if (FBudget != nullptr && FHeld > 0) FBudget->Give(FHeld);
  FHeld = 0;
}

TNetworkReceiveBudget& GetClientReceiveBudget() {
  // Never freed: client threads that end at program exit may still give
  // room back.
  static TNetworkReceiveBudget* const Budget =
      new TNetworkReceiveBudget(int64_t{NetworkDefaultReceiveBudgetMiB} * 1024 * 1024);
  return *Budget;
}

TNetworkReceiveLimits GetClientReceiveLimits() {
  std::lock_guard Guard(TimingLock);
  return {&GetClientReceiveBudget(), ClientMessageDeadline, ClientMinTransferRate};
}

TNetworkReceiveLimits SetClientReceiveLimits(int32_t MessageDeadline, int32_t MinTransferRate) {
  std::lock_guard Guard(TimingLock);
  // Built by hand instead of through GetClientReceiveLimits, which would lock TimingLock a second
  // time in the same thread.
  const TNetworkReceiveLimits Previous{&GetClientReceiveBudget(), ClientMessageDeadline, ClientMinTransferRate};
  ClientMessageDeadline = MessageDeadline;
  ClientMinTransferRate = MinTransferRate;
  return Previous;
}

// --- Texts and timing ---------------------------------------------------------------

std::string ProtocolErrorText(int32_t Code) {
  // Failure codes 5 to 7 have no text here and give "Unknown error." like any undefined number.
  switch (Code) {
    case nfNone: return "No error.";
    case nfProtocol: return "Internal protocol error.";
    case nfVersion: return "This version of Korvexalinth is not supported by the server.";
    case nfAddress: return "The IP address of this computer is not accepted by the server.";
    case nfPassword: return "Invalid password.";
    default: return "Unknown error.";
  }
}

TNetworkTiming GetNetworkTiming() {
  std::lock_guard Guard(TimingLock);
  return Timing;
}

TNetworkTiming SetNetworkTiming(const TNetworkTiming& Value) {
  std::lock_guard Guard(TimingLock);
  TNetworkTiming Previous = Timing;
  Timing = Value;
  return Previous;
}

// --- TNetworkMessage ------------------------------------------------------------------

TNetworkMessage::TNetworkMessage(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {
  assert(FBytes.size() >= 8 && "a message holds at least its header");
}

TNetworkMessage::TNetworkMessage(std::vector<uint8_t> Bytes, TNetworkBudgetHold Hold)
    : FBytes(std::move(Bytes)), FHold(std::move(Hold)) {
  assert(FBytes.size() >= 8 && "a message holds at least its header");
}

// The view points into FBytes and is valid only while the message keeps them. A
// default-constructed message has no bytes and yields an empty view, so Is is false for every
// code.
std::string_view TNetworkMessage::GetCode() const {
  if (FBytes.size() < 4) return {};
  return std::string_view(reinterpret_cast<const char*>(FBytes.data()), 4);
}

int32_t TNetworkMessage::GetInt32(int32_t Offset) const {
  assert(Offset >= 0 && static_cast<size_t>(Offset) + 4 <= FBytes.size() && "a field of the received bytes");
  return GetInt32At(FBytes.data() + Offset);
}

// --- TNetworkConnection ------------------------------------------------------------

TNetworkConnection::TNetworkConnection(TIdTCPConnection* Connection)
    : FConnection(Connection), FLimits(GetClientReceiveLimits()) {
  assert(Connection != nullptr && "a connection to send through");
  // Counts creation as activity, so idle time is measured from here until the first message
  // passes.
  FLastActivity = GetTickCount();
}

TNetworkReceiveLimits TNetworkConnection::GetReceiveLimits() {
  std::lock_guard Guard(*this);
  return FLimits;
}

void TNetworkConnection::SetReceiveLimits(const TNetworkReceiveLimits& Limits) {
  std::lock_guard Guard(*this);
  FLimits = Limits;
}

void TNetworkConnection::Touch() { FLastActivity = GetTickCount(); }

void TNetworkConnection::SendMessage(uint8_t* Header, size_t HeaderSize, const void* Payload, size_t PayloadSize) {
  assert(HeaderSize >= 8 && "a header of code and length");
  if (Payload == nullptr) PayloadSize = 0;
  // The header size is taken off the maximum instead of being added to the payload, so the test
  // itself cannot overflow. With an 8-byte header the largest payload is 2147483639 bytes.
  if (PayloadSize > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - HeaderSize)
    throw ENetworkProtocolError("Message too long");
  PutInt32(Header + 4, static_cast<int32_t>(HeaderSize + PayloadSize));
  // One lock spans both writes; otherwise another thread's message could land between header and
  // payload and put the receiver out of step. If a write throws, Touch is not reached and the
  // activity time stays old.
  std::lock_guard Guard(*this);
  FConnection->Write(Header, HeaderSize);
  if (PayloadSize > 0) FConnection->Write(Payload, PayloadSize);
  Touch();
}

void TNetworkConnection::SendGood() {
  uint8_t Message[8];
  PutCode(Message, nmGood);
  SendMessage(Message, sizeof(Message), nullptr, 0);
}

void TNetworkConnection::SendFail(int32_t Code) {
  uint8_t Message[12];
  PutCode(Message, nmFail);
  PutInt32(Message + 8, Code);
  SendMessage(Message, sizeof(Message), nullptr, 0);
}

void TNetworkConnection::SendConnect() {
  uint8_t Message[24];
  PutCode(Message, nmConnect);
  std::memcpy(Message + 8, NetworkClientId.data(), NetworkClientId.size());
  TConfigManager* Config = GetConfigManager();
  assert(Config != nullptr && "the program's settings give its version");
  PutInt32(Message + 16, Config->GetMajorVersion());
  PutInt32(Message + 20, NetworkProtocolVersion);
  SendMessage(Message, sizeof(Message), nullptr, 0);
}

void TNetworkConnection::SendChallenge(const TNetworkChallenge& Challenge) {
  uint8_t Message[24];
  PutCode(Message, nmRequestAuth);
  std::memcpy(Message + 8, Challenge.data(), Challenge.size());
  SendMessage(Message, sizeof(Message), nullptr, 0);
}

void TNetworkConnection::SendAuth(const TNetworkChallenge& Response) {
  uint8_t Message[24];
  PutCode(Message, nmAuth);
  std::memcpy(Message + 8, Response.data(), Response.size());
  SendMessage(Message, sizeof(Message), nullptr, 0);
}

void TNetworkConnection::SendParm(const TNetworkParmFields& Fields, const void* Data, size_t Size) {
  uint8_t Message[48];
  PutCode(Message, nmParm);
  const int32_t Values[] = {Fields.Frame, Fields.OffsetX, Fields.OffsetY, Fields.Left,   Fields.Top,
                            Fields.Right, Fields.Bottom,  Fields.Cached,  Fields.TextLength,
                            static_cast<int32_t>(Fields.TextCrc)};
  for (size_t I = 0; I < std::size(Values); ++I) PutInt32(Message + 8 + 4 * I, Values[I]);
  SendMessage(Message, sizeof(Message), Data, Size);
}

void TNetworkConnection::SendCalc(const void* Data, size_t Size) {
  uint8_t Message[8];
  PutCode(Message, nmCalc);
  SendMessage(Message, sizeof(Message), Data, Size);
}

void TNetworkConnection::SendRequest(TNetworkStatusRequest Request) {
  uint8_t Message[12];
  PutCode(Message, nmRequest);
  PutInt32(Message + 8, Flag(Request == nrStatusAndData));
  SendMessage(Message, sizeof(Message), nullptr, 0);
}

void TNetworkConnection::SendStatus(double Speed, bool Finished, const void* Data, size_t Size) {
  uint8_t Message[24];
  PutCode(Message, nmStatus);
  const int32_t Whole = TruncToInt32(Speed);
  // The fraction keeps the sign of Speed: -1.5 goes as -1 and -500, which ReadStatus adds up to
  // -1.5 again. For an infinite Speed the difference is NaN and the thousandths become 0.
  const int32_t Thousandths = TruncToInt32((Speed - std::trunc(Speed)) * 1000);
  // SendMessage drops a null payload too, but the length stored at offset 20 is written here and
  // must agree with what is sent.
  if (Data == nullptr) Size = 0;
  if (Size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw ENetworkProtocolError("Message too long");
  PutInt32(Message + 8, Whole);
  PutInt32(Message + 12, Thousandths);
  PutInt32(Message + 16, Flag(Finished));
  PutInt32(Message + 20, static_cast<int32_t>(Size));
  SendMessage(Message, sizeof(Message), Data, Size);
}

void TNetworkConnection::SendStop() {
  uint8_t Message[8];
  PutCode(Message, nmStop);
  SendMessage(Message, sizeof(Message), nullptr, 0);
  // Has to come before the count is lowered: a "CALL" sent ahead of the reply is only counted
  // while WaitReply runs. For instance, the count goes from 0 to 1 there and back to 0 below. No
  // lock is held here, as ReceiveMessage takes its own.
  WaitReply();
  std::lock_guard Guard(*this);
  if (FCallCount > 0) --FCallCount;
}

void TNetworkConnection::SendKeepAlive() {
  uint8_t Message[8];
  PutCode(Message, nmKeepAlive);
  SendMessage(Message, sizeof(Message), nullptr, 0);
}

void TNetworkConnection::SendCall() {
  uint8_t Message[8];
  PutCode(Message, nmCall);
  SendMessage(Message, sizeof(Message), nullptr, 0);
}

// Takes no lock and applies neither the message deadline nor the budget; only the read time-out
// bounds it.
void TNetworkConnection::ReadExact(void* Buffer, size_t Count) {
  FConnection->SetReadTimeout(GetNetworkTiming().ReadTimeout);
  try {
    FConnection->ReadBytes(Buffer, Count);
  } catch (const EIdReadTimeout&) {
    throw EIdConnClosedGracefully("Timed out waiting for message");
  }
}

TNetworkMessage TNetworkConnection::ReceiveMessage(int32_t Wait, int32_t MaxLength) {
  // This wait runs before the lock is taken, so other threads can send while no message has
  // arrived. With -2 the first byte is awaited under the lock instead.
  if (Wait != -2) {
    if (!FConnection->Connected() || !FConnection->Readable(Wait))
      throw EIdConnClosedGracefully("Timed out waiting for message");
  }
  std::lock_guard Guard(*this);
  TMessageReader Reader(FConnection, FLimits, GetNetworkTiming());
  uint8_t Header[8];
  Reader.Exact(Header, sizeof(Header));
  int32_t Length = std::max(GetInt32At(Header + 4), 8);
  // With MaxLength 100 and a declared 5000, 100 bytes are read and 4900 stay in the stream. The
  // limit test below sees the lowered length, so a capped receive passes even when the declared
  // length is above the maximum.
  if (MaxLength >= 0) Length = std::max(std::min(Length, MaxLength), 8);
  if (Length > NetworkMaxMessageLength)
    throw ENetworkProtocolError(Format("Message length %d exceeds the limit", {Length}));
  const size_t Total = static_cast<size_t>(Length);
  TNetworkBudgetHold Hold(FLimits.Budget);
  const auto Refuse = [&] {
    return ENetworkBudgetError(Format("Message of %d bytes refused: the receive budget is used up", {Length}));
  };
  // A message larger than the whole budget could never fit, so it is refused before any of its
  // body is read.
  if (FLimits.Budget != nullptr && Length > FLimits.Budget->GetLimit()) throw Refuse();
  std::vector<uint8_t> Bytes;
  const size_t First = std::min(Total, FirstBufferSize);
  // Room is taken before the allocation, here and at each growth. An exception from then on gives
  // it back through Hold's destructor.
  if (!Hold.Grow(static_cast<int64_t>(First))) throw Refuse();
  Bytes.reserve(First);
  Bytes.insert(Bytes.end(), Header, Header + sizeof(Header));
  uint8_t Chunk[ChunkSize];
  while (Bytes.size() < Total) {
    // Never asks for more than this message still lacks, so the start of the next one stays in the
    // stream.
    const size_t Received = Reader.Some(Chunk, std::min(sizeof(Chunk), Total - Bytes.size()));
    const size_t Needed = Bytes.size() + Received;
    // Example for a message of 20000 bytes: the buffer starts at 4096; 5000 bytes after the header
    // need 5008, giving 8192; further growth goes to 16384 and then to 20000, not 32768.
    if (Needed > Bytes.capacity()) {
      // Powers of two from 4 KiB (up to the message's length): the room a
      // message holds tells how far it has come, whatever the chunks were.
      const size_t Capacity = std::min(Total, std::max(2 * Bytes.capacity(), std::bit_ceil(Needed)));
      // Only the increase is taken, since the hold already covers the present capacity.
      if (!Hold.Grow(static_cast<int64_t>(Capacity - Bytes.capacity()))) throw Refuse();
      Bytes.reserve(Capacity);
    }
    Bytes.insert(Bytes.end(), Chunk, Chunk + Received);
  }
  assert(static_cast<int64_t>(Bytes.capacity()) == Hold.GetHeld() && "the budget holds what the buffer holds");
  Touch();
  return TNetworkMessage(std::move(Bytes), std::move(Hold));
}

// A "FAIL" that carries code 0 gives 0, the same as "GOOD"; ReadStatus tells the two apart itself.
int32_t TNetworkConnection::CheckReply(const TNetworkMessage& Message) {
  if (Message.Is(nmGood)) return 0;
  if (Message.Is(nmFail) && Message.HasBody(12)) return Message.GetInt32(8);
  return nfProtocol;
}

int32_t TNetworkConnection::WaitReply() {
  for (;;) {
    TNetworkMessage Message = ReceiveMessage(-2);
    if (!Message.Is(nmCall)) return CheckReply(Message);
    // ReceiveMessage has released its lock by now, so the count needs the lock again.
    std::lock_guard Guard(*this);
    ++FCallCount;
  }
}

bool TNetworkConnection::WaitForCall(int32_t Wait) {
  {
    // The inner scope ends the lock before ReceiveMessage, whose wait would otherwise keep other
    // threads from sending.
    std::lock_guard Guard(*this);
    if (FCallCount > 0) {
      --FCallCount;
      return true;
    }
  }
  try {
    // Only EIdConnClosedGracefully is turned into false; protocol and budget errors go on to the
    // caller, because the stream is out of step after them.
    return ReceiveMessage(Wait).Is(nmCall);
  } catch (const EIdConnClosedGracefully&) {
    return false;
  }
}

int32_t TNetworkConnection::ReadStatus(double& Speed, bool& Finished, std::vector<uint8_t>& Data) {
  // Cleared first, so that after a failure the caller does not find values of an earlier status.
  Speed = 0;
  Finished = false;
  Data.clear();
  for (;;) {
    TNetworkMessage Message = ReceiveMessage(-2);
    if (Message.Is(nmCall)) {
      std::lock_guard Guard(*this);
      ++FCallCount;
      continue;
    }
    if (!Message.Is(nmStatus)) {
      // A "FAIL" without a failure is no status either.
      const int32_t Code = CheckReply(Message);
      return Message.Is(nmFail) && Code != 0 ? Code : nfProtocol;
    }
    if (!Message.HasBody(24)) return nfProtocol;
    Speed = Message.GetInt32(8) + Message.GetInt32(12) / 1000.0;
    Finished = Message.GetInt32(16) != 0;
    // Bounded by both the declared payload and the bytes present: 100 declared in a 60-byte
    // message gives 36. HasBody(24) above keeps the second term from going negative; a negative
    // declared length leaves Data empty.
    const int32_t Size = std::min(Message.GetInt32(20), Message.GetSize() - 24);
    if (Size > 0) Data.assign(Message.GetData() + 24, Message.GetData() + 24 + Size);
    return 0;
  }
}

int32_t TNetworkConnection::GetCallCount() {
  std::lock_guard Guard(*this);
  return FCallCount;
}

uint32_t TNetworkConnection::GetLastActivity() {
  std::lock_guard Guard(*this);
  return FLastActivity;
}
