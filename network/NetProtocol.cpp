// Framing, sending and receiving of the render protocol's messages.

#include "network/NetProtocol.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "general/GenSetup.h"
#include "general/OrvaneWinApi.h"

namespace {

void PutInt32(uint8_t* Target, int32_t Value) {
  const uint32_t Bits = static_cast<uint32_t>(Value);
  for (int I = 0; I < 4; ++I) Target[I] = static_cast<uint8_t>(Bits >> (8 * I));
}

int32_t GetInt32At(const uint8_t* Source) {
  return static_cast<int32_t>(static_cast<uint32_t>(Source[0]) | static_cast<uint32_t>(Source[1]) << 8 |
                              static_cast<uint32_t>(Source[2]) << 16 | static_cast<uint32_t>(Source[3]) << 24);
}

void PutCode(uint8_t* Target, TNetworkMessageCode Code) {
  std::memcpy(Target, NetworkMessageCodeText(Code).data(), 4);
}

constexpr int32_t FlagTrue = -1;

int32_t Flag(bool Value) { return Value ? FlagTrue : 0; }

// A double to int32, truncated toward zero and held to the int32 range (NaN
// gives 0).
int32_t TruncToInt32(double Value) {
  if (!(Value == Value)) return 0;
  if (Value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (Value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(Value);
}

std::mutex TimingLock;
TNetworkTiming Timing;

}  // namespace

// --- Texts and timing ---------------------------------------------------------------

std::string ProtocolErrorText(int32_t Code) {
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

std::string_view TNetworkMessage::GetCode() const {
  if (FBytes.size() < 4) return {};
  return std::string_view(reinterpret_cast<const char*>(FBytes.data()), 4);
}

int32_t TNetworkMessage::GetInt32(int32_t Offset) const {
  assert(Offset >= 0 && static_cast<size_t>(Offset) + 4 <= FBytes.size() && "a field of the received bytes");
  return GetInt32At(FBytes.data() + Offset);
}

// --- TNetworkConnection ------------------------------------------------------------

TNetworkConnection::TNetworkConnection(TIdTCPConnection* Connection) : FConnection(Connection) {
  assert(Connection != nullptr && "a connection to send through");
  FLastActivity = GetTickCount();
}

void TNetworkConnection::Touch() { FLastActivity = GetTickCount(); }

void TNetworkConnection::SendMessage(uint8_t* Header, size_t HeaderSize, const void* Payload, size_t PayloadSize) {
  assert(HeaderSize >= 8 && "a header of code and length");
  if (Payload == nullptr) PayloadSize = 0;
  if (PayloadSize > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - HeaderSize)
    throw ENetworkProtocolError("Message too long");
  PutInt32(Header + 4, static_cast<int32_t>(HeaderSize + PayloadSize));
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
  const int32_t Thousandths = TruncToInt32((Speed - std::trunc(Speed)) * 1000);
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

void TNetworkConnection::ReadExact(void* Buffer, size_t Count) {
  FConnection->SetReadTimeout(GetNetworkTiming().ReadTimeout);
  try {
    FConnection->ReadBytes(Buffer, Count);
  } catch (const EIdReadTimeout&) {
    throw EIdConnClosedGracefully("Timed out waiting for message");
  }
}

TNetworkMessage TNetworkConnection::ReceiveMessage(int32_t Wait, int32_t MaxLength) {
  if (Wait != -2) {
    if (!FConnection->Connected() || !FConnection->Readable(Wait))
      throw EIdConnClosedGracefully("Timed out waiting for message");
  }
  std::lock_guard Guard(*this);
  uint8_t Header[8];
  ReadExact(Header, sizeof(Header));
  int32_t Length = std::max(GetInt32At(Header + 4), 8);
  if (MaxLength >= 0) Length = std::max(std::min(Length, MaxLength), 8);
  if (Length > NetworkMaxMessageLength)
    throw ENetworkProtocolError(Format("Message length %d exceeds the limit", {Length}));
  std::vector<uint8_t> Bytes(static_cast<size_t>(Length));
  std::memcpy(Bytes.data(), Header, sizeof(Header));
  if (Length > 8) ReadExact(Bytes.data() + 8, Bytes.size() - 8);
  Touch();
  return TNetworkMessage(std::move(Bytes));
}

int32_t TNetworkConnection::CheckReply(const TNetworkMessage& Message) {
  if (Message.Is(nmGood)) return 0;
  if (Message.Is(nmFail) && Message.HasBody(12)) return Message.GetInt32(8);
  return nfProtocol;
}

int32_t TNetworkConnection::WaitReply() {
  for (;;) {
    TNetworkMessage Message = ReceiveMessage(-2);
    if (!Message.Is(nmCall)) return CheckReply(Message);
    std::lock_guard Guard(*this);
    ++FCallCount;
  }
}

bool TNetworkConnection::WaitForCall(int32_t Wait) {
  {
    std::lock_guard Guard(*this);
    if (FCallCount > 0) {
      --FCallCount;
      return true;
    }
  }
  try {
    return ReceiveMessage(Wait).Is(nmCall);
  } catch (const EIdConnClosedGracefully&) {
    return false;
  }
}

int32_t TNetworkConnection::ReadStatus(double& Speed, bool& Finished, std::vector<uint8_t>& Data) {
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
