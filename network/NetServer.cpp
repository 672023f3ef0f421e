// Server connections: the server half of the render protocol, and the list
// of connections.

#include "network/NetServer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>

#include <openssl/crypto.h>

#include "general/GenUtils.h"
#include "network/NetAddress.h"
#include "network/NetServerFilters.h"
#include "platform/rtl/Classes.h"

namespace {

std::mutex LimitsLock;
TServerLimits Limits;
std::atomic<TServerEngineMaker> EngineMaker{nullptr};

// "::ffff:a.b.c.d" as "a.b.c.d"; other text unchanged.
std::string UnmapAddress(const std::string& IP) {
  in6_addr Address;
  if (IP.find(':') == std::string::npos || inet_pton(AF_INET6, IP.c_str(), &Address) != 1) return IP;
  if (!IN6_IS_ADDR_V4MAPPED(&Address)) return IP;
  char Text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, reinterpret_cast<const uint8_t*>(&Address) + 12, Text, sizeof(Text));
  return Text;
}

// ASCII letters without case, for the order of the connection list.
bool CaptionLess(const std::string& A, const std::string& B) {
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
    return static_cast<unsigned char>(Lower(X)) < static_cast<unsigned char>(Lower(Y));
  });
}

constexpr int32_t PreAuthenticationLimit = 24;

}  // namespace

// --- Helpers --------------------------------------------------------------------------

std::string ServerConnectionStatusText(TServerConnectionStatus Status) {
  switch (Status) {
    case ssNotConnected: return "Not connected";
    case ssAuthenticating: return "Authenticating";
    case ssConnected: return "Connected";
    case ssCalculating: return "Calculating";
  }
  return std::string();
}

TServerLimits GetServerLimits() {
  std::lock_guard Guard(LimitsLock);
  return Limits;
}

TServerLimits SetServerLimits(const TServerLimits& Value) {
  std::lock_guard Guard(LimitsLock);
  const TServerLimits Previous = Limits;
  Limits = Value;
  return Previous;
}

TServerEngineMaker SetServerEngineMaker(TServerEngineMaker Maker) { return EngineMaker.exchange(Maker); }

bool IsPrivatePeerAddress(const std::string& IP) {
  const std::string Text = UnmapAddress(IP);
  in_addr V4;
  if (Text.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, Text.c_str(), &V4) != 1) return false;
    const auto* B = reinterpret_cast<const uint8_t*>(&V4);
    return B[0] == 127 || B[0] == 10 || (B[0] == 172 && (B[1] & 0xF0) == 16) || (B[0] == 192 && B[1] == 168) ||
           (B[0] == 169 && B[1] == 254);
  }
  in6_addr V6;
  if (inet_pton(AF_INET6, Text.c_str(), &V6) != 1) return false;
  const uint8_t* B = V6.s6_addr;
  return IN6_IS_ADDR_LOOPBACK(&V6) || (B[0] == 0xFE && (B[1] & 0xC0) == 0x80) || (B[0] & 0xFE) == 0xFC;
}

std::string EscapeLogText(const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte < 0x20 || Byte == 0x7F)
      Result += Format("\\x%.2x", {static_cast<int32_t>(Byte)});
    else
      Result += C;
  }
  return Result;
}

bool GetServerKeyState(const TServerConfiguration& Settings, TNetworkKeyState& Key) {
  TNetworkKeyState Stored;
  if (!TNetworkKeyState::FromHex(Settings.PasswordKey, Stored)) return false;
  if (Stored == TNetworkKeyState::FromPassword(std::string())) return false;
  Key = Stored;
  return true;
}

// --- TServerConnection ---------------------------------------------------------------

TServerConnection::TServerConnection(TIdTCPConnection* Connection, const std::string& PeerIP, uint16_t PeerPort,
                                     const std::string& HostName, TDateTime ConnectTime,
                                     TServerConfiguration* Settings, TNetworkReceiveBudget* Budget)
    : FSocket(Connection),
      FConnection(Connection),
      FPeerIP(UnmapAddress(PeerIP)),
      FConnectTime(ConnectTime),
      FLimits(GetServerLimits()),
      FSettings(Settings) {
  FCaption = Format("%s (%s:%d)", {EscapeLogText(HostName), EscapeLogText(FPeerIP), static_cast<int32_t>(PeerPort)});
  FDeadline = NetworkClockMs() + FLimits.ConnectDeadline;
  TNetworkReceiveLimits Receive;
  Receive.Budget = Budget;
  Receive.MessageDeadline = NetworkDefaultMessageDeadlineSeconds * 1000;
  Receive.MinTransferRate = NetworkDefaultMinTransferRateKiB * 1024;
  if (TServerConfiguration* Section = GetSettings()) {
    std::lock_guard Guard(*Section);
    Receive.MessageDeadline = static_cast<int32_t>(std::min<int64_t>(int64_t{Section->MessageDeadline} * 1000,
                                                                     std::numeric_limits<int32_t>::max()));
    Receive.MinTransferRate = static_cast<int32_t>(std::min<int64_t>(int64_t{Section->MinTransferRate} * 1024,
                                                                     std::numeric_limits<int32_t>::max()));
  }
  FConnection.SetReceiveLimits(Receive);
}

TServerConnection::~TServerConnection() {
  Log("Disconnected");
  std::vector<std::shared_ptr<IServerCalculateEngine>> Engines;
  {
    std::lock_guard Guard(*this);
    FPending.clear();
    Engines = FEngines;
  }
  // Outside the lock: a stopping calculation reports to this connection.
  for (const auto& Engine : Engines) Engine->StopCalculation();
  std::lock_guard Guard(*this);
  FEngines.clear();
}

TServerConfiguration* TServerConnection::GetSettings() const {
  if (FSettings != nullptr) return FSettings;
  TConfigManager* Config = GetConfigManager();
  return Config != nullptr ? Config->GetServer() : nullptr;
}

TServerConnectionStatus TServerConnection::GetState() {
  std::lock_guard Guard(*this);
  return FState;
}

void TServerConnection::SetState(TServerConnectionStatus Value) {
  {
    std::lock_guard Guard(*this);
    if (FState == Value) return;
    FState = Value;
    FAuthenticated = Value >= ssConnected;
  }
  if (OnStateChange) OnStateChange();
}

double TServerConnection::GetSpeed() {
  std::shared_ptr<IServerCalculateEngine> First;
  {
    std::lock_guard Guard(*this);
    if (FEngines.empty()) return 0;
    First = FEngines.front();
  }
  return First->GetSpeed();
}

int32_t TServerConnection::GetEngineCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FEngines.size());
}

int32_t TServerConnection::GetPendingCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FPending.size());
}

void TServerConnection::Log(const std::string& Text) {
  if (OnLog) OnLog(Format("%s - %s: %s.", {DateTimeToStr(Now()), FCaption, Text}));
}

void TServerConnection::LogMessage(const std::string& Text) {
  if (OnLog) OnLog(EscapeLogText(Text));
}

bool TServerConnection::IsPending(const IServerCalculateEngine* Engine) const {
  return std::any_of(FPending.begin(), FPending.end(), [&](const auto& P) { return P.get() == Engine; });
}

TNetworkMessage TServerConnection::Receive() {
  if (GetState() >= ssConnected) return FConnection.ReceiveMessage(FLimits.MessageWait, -1);
  // Before authentication nothing waits past the deadline, however slowly
  // the bytes come: each byte is read with what is left of it. The deadline
  // is on the network clock, looked at again after every wait.
  std::lock_guard Guard(FConnection);
  uint8_t Bytes[PreAuthenticationLimit];
  const auto ReadWithin = [&](uint8_t* Target, int32_t Count) {
    for (int32_t I = 0; I < Count;) {
      const int64_t Left = FDeadline - NetworkClockMs();
      if (Left <= 0) throw EIdConnClosedGracefully("Timed out waiting for message");
      FSocket->SetReadTimeout(static_cast<int32_t>(std::min<int64_t>(Left, std::numeric_limits<int32_t>::max())));
      try {
        FSocket->ReadBytes(Target + I, 1);
        ++I;
      } catch (const EIdReadTimeout&) {
      }
    }
  };
  ReadWithin(Bytes, 8);
  int32_t Declared;
  std::memcpy(&Declared, Bytes + 4, sizeof(Declared));  // little-endian like the machine
  const int32_t Length = std::clamp(Declared, 8, PreAuthenticationLimit);
  ReadWithin(Bytes + 8, Length - 8);
  return TNetworkMessage(std::vector<uint8_t>(Bytes, Bytes + Length));
}

void TServerConnection::ServeConnection() {
  for (;;) {
    TNetworkMessage Message;
    try {
      Message = Receive();
    } catch (const EIdException&) {
      FSocket->Disconnect();
      throw;
    } catch (const ENetworkBudgetError& E) {
      // The rest of the message is still in the stream: the reply comes
      // first, then the connection is closed. Other clients keep theirs.
      Log(EscapeLogText(E.GetMessage()));
      try {
        FConnection.SendFail(nfProtocol);
      } catch (const EIdException&) {
      }
      FSocket->Disconnect();
      throw EIdConnClosedGracefully(E.GetMessage());
    } catch (const ENetworkProtocolError& E) {
      Log(EscapeLogText(E.GetMessage()));
      FSocket->Disconnect();
      throw EIdConnClosedGracefully(E.GetMessage());
    }
    if (Message.Is(nmConnect))
      HandleConnect(Message);
    else if (Message.Is(nmAuth))
      HandleAuthenticate(Message);
    else if (Message.Is(nmParm))
      HandleParameters(Message);
    else if (Message.Is(nmCalc))
      HandleCalculate(Message);
    else if (Message.Is(nmRequest))
      HandleStatusRequest(Message);
    else if (Message.Is(nmStop))
      HandleStop(Message);
    else if (Message.Is(nmKeepAlive))
      FConnection.SendGood();
    else
      FConnection.SendFail(nfProtocol);
    if (!FSocket->Connected()) return;
  }
}

void TServerConnection::HandleConnect(const TNetworkMessage& Message) {
  if (GetState() != ssNotConnected || !Message.HasBody(24)) {
    FConnection.SendFail(nfProtocol);
    return;
  }
  TConfigManager* Config = GetConfigManager();
  const int32_t ServerVersion = Config != nullptr ? Config->GetMajorVersion() : 0;
  const std::string_view Id(reinterpret_cast<const char*>(Message.GetData()) + 8, NetworkClientId.size());
  if (Id != NetworkClientId || Message.GetInt32(16) > ServerVersion || Message.GetInt32(20) != NetworkProtocolVersion) {
    FConnection.SendFail(nfVersion);
    Log("Client version not supported");
    return;
  }
  bool Accepted = false;
  bool PasswordRequired = false;
  if (TServerConfiguration* Settings = GetSettings()) {
    std::lock_guard Guard(*Settings);
    PasswordRequired = Settings->PasswordRequired;
    TNetworkKeyState Key;
    // Without a real password only the machine itself and private networks
    // may use the server.
    Accepted = (PasswordRequired && GetServerKeyState(*Settings, Key)) || IsPrivatePeerAddress(FPeerIP);
    if (Accepted && Settings->FilterEnabled) {
      // The filters hold IPv4 addresses: a native IPv6 peer matches none.
      TNetworkAddressFilterList* Filters = GetServerFilters(*Settings);
      Accepted = false;
      if (Filters != nullptr && FPeerIP.find(':') == std::string::npos) {
        try {
          TNetworkAddress Address;
          Address.SetText(FPeerIP);
          Accepted = Filters->Accepts(Address);
        } catch (const ENetworkError&) {
        }
      }
    }
  }
  if (!Accepted) {
    FConnection.SendFail(nfAddress);
    Log("IP address rejected");
    return;
  }
  if (PasswordRequired) {
    // The state changes before the reply: the client acts on the reply.
    FDigest.FillRandom();
    SetState(ssAuthenticating);
    FConnection.SendChallenge(FDigest.GetBytes());
    Log("Requesting authentication");
  } else {
    SetState(ssConnected);
    FConnection.SendGood();
    Log("Connected");
  }
}

void TServerConnection::HandleAuthenticate(const TNetworkMessage& Message) {
  if (GetState() != ssAuthenticating || !Message.HasBody(24)) {
    FConnection.SendFail(nfProtocol);
    return;
  }
  {
    TNetworkKeyState Key = TNetworkKeyState::FromPassword(std::string());
    if (TServerConfiguration* Settings = GetSettings()) {
      std::lock_guard Guard(*Settings);
      GetServerKeyState(*Settings, Key);
    }
    FDigest.ComputeResponse(Key);
  }
  const TNetworkChallenge& Expected = FDigest.GetBytes();
  if (CRYPTO_memcmp(Message.GetData() + 8, Expected.data(), Expected.size()) == 0) {
    SetState(ssConnected);
    FConnection.SendGood();
    Log("Connected");
  } else {
    SetState(ssNotConnected);
    FConnection.SendFail(nfPassword);
    Log("Invalid password");
    FSocket->Disconnect();
  }
}

void TServerConnection::HandleParameters(const TNetworkMessage& Message) {
  std::shared_ptr<IServerCalculateEngine> Engine;
  {
    std::lock_guard Guard(*this);
    if ((FState != ssConnected && FState != ssCalculating) || !Message.HasBody(48)) {
      FConnection.SendFail(nfProtocol);
      return;
    }
    if (!FEngines.empty() && !IsPending(FEngines.back().get())) {
      const TServerCalculateEngineStatus Status = FEngines.back()->GetStatus();
      if (Status == esIdle || Status == esParametersLoaded) Engine = FEngines.back();
    }
    if (Engine == nullptr) {
      if (static_cast<int32_t>(FEngines.size()) >= FLimits.MaxEngines) {
        FConnection.SendFail(nfProtocol);
        return;
      }
      const TServerEngineMaker Maker = EngineMaker.load();
      Engine = Maker != nullptr ? Maker(this) : CreateServerEngine(this);
      FEngines.push_back(Engine);
    }
  }
  try {
    std::string Text;
    if (!ReadParameterText(Message, Text)) {
      FConnection.SendFail(nfNotCached);
      return;
    }
    const TRect Rect{Message.GetInt32(20), Message.GetInt32(24), Message.GetInt32(28), Message.GetInt32(32)};
    Engine->LoadParameters(Message.GetInt32(8), Message.GetInt32(12), Message.GetInt32(16), Rect, Text);
    FConnection.SendGood();
  } catch (const EIdException&) {
    throw;
  } catch (const std::exception& E) {
    FConnection.SendFail(nfLoadParameters);
    Log("Error loading parameters: " + EscapeLogText(E.what()));
  }
}

void TServerConnection::HandleCalculate(const TNetworkMessage& Message) {
  std::shared_ptr<IServerCalculateEngine> Engine;
  {
    std::lock_guard Guard(*this);
    // A pending engine has its data already: a second "CALC" would queue
    // it twice.
    if (!FEngines.empty() && !IsPending(FEngines.back().get())) Engine = FEngines.back();
  }
  if (Engine == nullptr || Engine->GetStatus() != esParametersLoaded) {
    FConnection.SendFail(nfProtocol);
    return;
  }
  try {
    const size_t Size = static_cast<size_t>(Message.GetSize() - 8);
    Engine->LoadCalculateData(Size > 0 ? Message.GetData() + 8 : nullptr, Size);
    bool Started = false;
    {
      std::lock_guard Guard(*this);
      if (FState == ssConnected) {
        Engine->StartCalculation();
        FState = ssCalculating;
        Started = true;
      } else {
        FPending.push_back(Engine);
      }
    }
    if (Started && OnStateChange) OnStateChange();
    FConnection.SendGood();
  } catch (const EIdException&) {
    throw;
  } catch (const std::exception& E) {
    FConnection.SendFail(nfStartCalculation);
    Log("Error starting calculation: " + EscapeLogText(E.what()));
  }
}

void TServerConnection::HandleStatusRequest(const TNetworkMessage& Message) {
  std::shared_ptr<IServerCalculateEngine> Engine;
  {
    std::lock_guard Guard(*this);
    if (!FEngines.empty() && FState >= ssConnected) Engine = FEngines.front();
  }
  if (Engine == nullptr || !Message.HasBody(12)) {
    FConnection.SendFail(nfProtocol);
    return;
  }
  const double Speed = Engine->GetSpeed();
  if (Message.GetInt32(8) == 0) {
    FConnection.SendStatus(Speed, Engine->GetStatus() == esFinished, nullptr, 0);
    return;
  }
  TMemoryStream Stream;
  try {
    Engine->SaveResults(Stream);
  } catch (const EIdException&) {
    throw;
  } catch (const std::exception& E) {
    FConnection.SendFail(nfProtocol);
    LogMessage(E.what());
    return;
  }
  // Taken after the results: a calculation that ended while they were
  // collected reports no "CALL", so the flag has to tell.
  const bool Finished = Engine->GetStatus() == esFinished;
  FConnection.SendStatus(Speed, Finished, Stream.GetMemory(), static_cast<size_t>(Stream.GetSize()));
}

void TServerConnection::HandleStop(const TNetworkMessage&) {
  std::shared_ptr<IServerCalculateEngine> Engine;
  {
    std::lock_guard Guard(*this);
    if (!FEngines.empty() && FState >= ssConnected) Engine = FEngines.front();
  }
  if (Engine == nullptr) {
    FConnection.SendFail(nfProtocol);
    return;
  }
  Engine->StopCalculation();
  {
    std::lock_guard Guard(*this);
    std::erase(FEngines, Engine);
    std::erase(FPending, Engine);
  }
  FConnection.SendGood();
}

void TServerConnection::CalculationFinished() {
  std::shared_ptr<IServerCalculateEngine> Next;
  std::lock_guard Guard(*this);
  if (!FEngines.empty() && FEngines.front()->GetStatus() == esFinished) {
    try {
      FConnection.SendCall();
    } catch (const EIdException&) {
    }
  }
  if (FPending.empty()) {
    FState = ssConnected;
    return;
  }
  Next = FPending.front();
  FPending.erase(FPending.begin());
  try {
    Next->StartCalculation();
  } catch (const std::exception& E) {
    LogMessage(E.what());
  }
}

// --- TServerManager ------------------------------------------------------------------

TServerManager::TServerManager(TServerConfiguration* Settings) : FSettings(Settings) {}

TServerConfiguration* TServerManager::GetSettings() const {
  if (FSettings != nullptr) return FSettings;
  TConfigManager* Config = GetConfigManager();
  return Config != nullptr ? Config->GetServer() : nullptr;
}

TServerManager::~TServerManager() {
  std::vector<TItem> Items;
  {
    std::lock_guard Guard(*this);
    Items.swap(FItems);
  }
}

void TServerManager::Changed() {
  if (OnChange) OnChange();
}

TServerConnection* TServerManager::AddConnection(TIdContext* Context) {
  int32_t MaxLogins = 8;
  if (TServerConfiguration* Section = GetSettings()) {
    std::lock_guard Guard(*Section);
    MaxLogins = Section->MaxLoginsPerAddress;
    FBudget.SetLimit(int64_t{Section->ReceiveBudget} * 1024 * 1024);
  }
  const std::string PeerIP = UnmapAddress(Context->GetPeerIP());
  bool Refused = false;
  {
    std::lock_guard Guard(*this);
    // Counted and the place taken under one lock: clients of one address
    // that come at once cannot all pass the count.
    const auto Waiting = std::count_if(FItems.begin(), FItems.end(), [&](const TItem& Item) {
      return !Item.Connection->IsAuthenticated() && Item.Connection->GetPeerIP() == PeerIP;
    });
    const auto Adding = FAdding.find(PeerIP);
    if (Waiting + (Adding != FAdding.end() ? Adding->second : 0) >= MaxLogins) {
      // Closed on the refusal, before anything asks for its host name.
      Context->GetConnection()->Disconnect();
      Refused = true;
    } else {
      ++FAdding[PeerIP];
    }
  }
  if (Refused) {
    Log(Format("Too many connections waiting for login: %s:%d closed",
               {EscapeLogText(PeerIP), static_cast<int32_t>(Context->GetPeerPort())}));
    return nullptr;
  }
  // Gives the place back under the list's lock; the connection, when it was
  // made, takes the place in the list at the same time.
  const auto Admit = [&](std::unique_ptr<TServerConnection> Connection) {
    std::lock_guard Guard(*this);
    if (const auto It = FAdding.find(PeerIP); It != FAdding.end() && --It->second <= 0) FAdding.erase(It);
    if (Connection == nullptr) return;
    Connection->Log("Incoming connection");
    FItems.push_back({Context, std::move(Connection)});
    std::stable_sort(FItems.begin(), FItems.end(), [](const TItem& A, const TItem& B) {
      return CaptionLess(A.Connection->GetCaption(), B.Connection->GetCaption());
    });
  };
  std::unique_ptr<TServerConnection> Connection;
  try {
    // May wait for the resolver: outside the list's lock.
    const std::string& HostName = Context->GetHostName();
    Connection = std::make_unique<TServerConnection>(Context->GetConnection(), Context->GetPeerIP(),
                                                     Context->GetPeerPort(), HostName, Now(), FSettings, &FBudget);
  } catch (...) {
    Admit(nullptr);
    throw;
  }
  TServerConnection* Result = Connection.get();
  Connection->OnLog = [this](const std::string& Text) {
    if (OnLog) OnLog(Text);
  };
  Connection->OnStateChange = [this] { Changed(); };
  Admit(std::move(Connection));
  Changed();
  return Result;
}

TServerConnection* TServerManager::FindConnection(TIdContext* Context) {
  std::lock_guard Guard(*this);
  for (const TItem& Item : FItems)
    if (Item.Context == Context) return Item.Connection.get();
  return nullptr;
}

void TServerManager::RemoveConnection(TIdContext* Context) {
  std::unique_ptr<TServerConnection> Removed;
  {
    std::lock_guard Guard(*this);
    const auto It = std::find_if(FItems.begin(), FItems.end(), [&](const TItem& I) { return I.Context == Context; });
    if (It == FItems.end()) return;
    Removed = std::move(It->Connection);
    FItems.erase(It);
  }
  // Freed outside the list's lock: it waits for the client's calculations.
  Removed.reset();
  Changed();
}

TServerConnection* TServerManager::GetConnection(int32_t Index) {
  std::lock_guard Guard(*this);
  if (Index < 0 || Index >= static_cast<int32_t>(FItems.size())) return nullptr;
  return FItems[static_cast<size_t>(Index)].Connection.get();
}

int32_t TServerManager::GetConnectionCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FItems.size());
}

void TServerManager::Log(const std::string& Text) {
  if (OnLog) OnLog(Format("%s: %s.", {DateTimeToStr(Now()), Text}));
}

void TServerManager::Attach(TIdTCPServer& Server) {
  Server.SetMaxConnections(GetServerLimits().MaxConnections);
  Server.OnConnect = [this](TIdContext* Context) { AddConnection(Context); };
  Server.OnExecute = [this](TIdContext* Context) {
    TServerConnection* Connection = FindConnection(Context);
    if (Connection != nullptr)
      Connection->ServeConnection();
    else
      Context->GetConnection()->Disconnect();
  };
  Server.OnDisconnect = [this](TIdContext* Context) { RemoveConnection(Context); };
  Server.OnException = [](TIdContext*, const std::exception& Error) { ReportThreadException(Error); };
  Server.OnRefused = [this](const std::string& IP, uint16_t Port) {
    Log(Format("Too many connections: %s:%d closed", {EscapeLogText(IP), static_cast<int32_t>(Port)}));
  };
}
