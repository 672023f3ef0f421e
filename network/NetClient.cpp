/*
 * Keeps the configured render servers: a connection starts, stops and queries its calculation
 * thread, while the manager owns the connections, stores them and informs listeners. A changed
 * connection calls back into the manager, which rewrites the settings and then notifies; a status
 * report from a thread only notifies. The manager's lock guards the vector of connections and
 * FThreadLock guards a connection's thread pointer. Threads are stopped with neither lock held
 * here, because stopping may wait for a listener that needs one of them.
 */
#include "network/NetClient.h"

#include <utility>

#include "general/CommonUtils.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* const NetworkSubKey = "Network";
const char* const ConnectionListName = "Connection";

TNetworkManager* GlobalManager = nullptr;
TClientThreadMaker ClientThreadMaker = &CreateNetworkThread;

// Deletes whichever manager is installed at that moment, so one replaced through SetNetworkManager
// has to be back in place before finalisation.
void FreeGlobalManager() {
  delete GlobalManager;
  GlobalManager = nullptr;
}

}  // namespace

// --- TClientConnection ---------------------------------------------------------------

TClientConnection::TClientConnection(const std::string& Host, int32_t Port, const TNetworkKeyState& Key)
    : FHost(Host), FPort(Port), FKey(Key) {
  // Set in the body because FCaption is declared before FHost and FPort, which GetDisplayName
  // reads; in the initializer list it would run before they exist.
  FCaption = GetDisplayName();
}

TClientConnection::TClientConnection(TSettingSerializer* Reader) {
  FHost = Reader->SerializeString("Host", "", "");
  const std::string KeyText = Reader->SerializeString("Key", "", "");
  // The password is looked up only when the stored key cannot be parsed; a readable key wins.
  if (!TNetworkKeyState::FromHex(KeyText, FKey)) FKey = TNetworkKeyState::FromPassword(Reader->SerializeString("Password", "", ""));
  FPort = Reader->SerializeInteger("Port", NetworkDefaultPort, NetworkDefaultPort);
  FCaption = Reader->SerializeString("Caption", "", "");
  // Only the flag is set here. No handler is attached during construction, so a thread started now
  // would report to nobody.
  FEnabled = Reader->SerializeBool("Enabled", false, false);
}

void TClientConnection::Loaded() {
  if (FEnabled && !HasThread()) StartThread();
}

// Stopping calls ThreadStopped on this object, so it has to happen while the lock and the other
// members still exist.
TClientConnection::~TClientConnection() { StopThread(); }

void TClientConnection::Write(TSettingSerializer* Writer) {
  Writer->SerializeString("Host", FHost, "");
  Writer->SerializeString("Key", FKey.ToHex(), "");
  Writer->SerializeInteger("Port", FPort, NetworkDefaultPort);
  Writer->SerializeString("Caption", FCaption, "");
  Writer->SerializeBool("Enabled", FEnabled, false);
}

std::string TClientConnection::GetDisplayName() const {
  if (FPort == NetworkDefaultPort) return FHost;
  return Format("%s : %d", {FHost, FPort});
}

void TClientConnection::SetServer(const std::string& Host, int32_t Port, const TNetworkKeyState& Key) {
  if (Host == FHost && Port == FPort && Key == FKey) return;
  // A thread from CreateNetworkThread works on its own copies of host, port and key, so another
  // server needs another thread.
  StopThread();
  // Compared before FHost and FPort change, since GetDisplayName reads them. On the default port,
  // caption "alpha" of host alpha becomes "beta" for host beta, while a typed "Studio" stays.
  const bool Named = FCaption == GetDisplayName();
  FHost = Host;
  FPort = Port;
  FKey = Key;
  if (Named) FCaption = GetDisplayName();
  if (FEnabled) StartThread();
  Changed();
}

void TClientConnection::SetCaption(const std::string& Text) {
  if (Text == FCaption) return;
  FCaption = Text;
  Changed();
}

void TClientConnection::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (Value)
    StartThread();
  else
    StopThread();
  // Comes last, so that the settings and the listeners see the new flag with the thread already
  // started or stopped.
  Changed();
}

TNetworkPieceCounts TClientConnection::GetPieceCounts() {
  // ThreadStopped may drop FThread from the calculation thread at the same moment; the lock keeps
  // the pointer valid for the call. The getters below do the same. The handle's own lock is taken
  // second, and the handle calls back here only after releasing it.
  std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
  return FThread != nullptr ? FThread->GetPieceCounts() : TNetworkPieceCounts();
}

std::string TClientConnection::GetStatusText() {
  std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
  return FThread != nullptr ? FThread->GetStatusText() : std::string();
}

double TClientConnection::GetSpeed() {
  std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
  return FThread != nullptr ? FThread->GetSpeed() : 0;
}

TDateTime TClientConnection::GetConnectTime() {
  std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
  return FThread != nullptr ? FThread->GetConnectTime() : 0;
}

TNetworkConnectionStatus TClientConnection::GetState() {
  std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
  return FThread != nullptr ? FThread->GetState() : nsDisconnected;
}

bool TClientConnection::HasThread() {
  std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
  return FThread != nullptr;
}

void TClientConnection::StatusChanged() {
  if (OnStatusChange) OnStatusChange(this);
}

// Reached when the thread ends by itself and also from within Stop; in the second case StopThread
// has already emptied FThread and the reset does nothing.
void TClientConnection::ThreadStopped() {
  std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
  FThread.reset();
}

void TClientConnection::StartThread() {
  std::shared_ptr<ICalculateNetworkThread> Thread = ClientThreadMaker(this, FHost, FPort, FKey);
  std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
  // Replaces the pointer without stopping an earlier thread, so callers make sure there is none:
  // Loaded asks HasThread, SetServer stops first, and SetEnabled acts only on a change.
  FThread = std::move(Thread);
}

void TClientConnection::StopThread() {
  std::shared_ptr<ICalculateNetworkThread> Thread;
  {
    std::lock_guard<std::recursive_mutex> Guard(FThreadLock);
    // Taken out under the lock but stopped outside it. Stop waits for a running owner call, whose
    // listener may be asking a getter that needs FThreadLock; holding it here would deadlock.
    Thread = std::move(FThread);
  }
  // Stop forgets this owner before it returns, so no call of the thread
  // reaches it afterwards.
  if (Thread != nullptr) Thread->Stop();
}

void TClientConnection::Changed() {
  if (OnChange) OnChange(this);
}

// --- TNetworkManager -----------------------------------------------------------------

TNetworkManager::TNetworkManager() { ReadSettings(); }

TNetworkManager::~TNetworkManager() {
  // Moved out so the connections die outside the lock: each destructor may wait for a notification
  // whose listener is asking this manager for its connections.
  std::vector<std::unique_ptr<TClientConnection>> Connections;
  {
    std::lock_guard Guard(*this);
    Connections = std::move(FConnections);
  }
  Connections.clear();
}

int32_t TNetworkManager::AddConnection(const std::string& Host, int32_t Port, const TNetworkKeyState& Key) {
  auto Connection = std::make_unique<TClientConnection>(Host, Port, Key);
  TClientConnection* Added = Connection.get();
  // Hooked before its thread starts, which reports from then on.
  Hook(Added);
  int32_t Index;
  {
    std::lock_guard Guard(*this);
    // Must be in the list before SetEnabled below, whose change event writes the whole list to the
    // settings.
    FConnections.push_back(std::move(Connection));
    Index = static_cast<int32_t>(FConnections.size()) - 1;
  }
  // Enabling starts the thread, writes the settings and notifies.
  Added->SetEnabled(true);
  return Index;
}

void TNetworkManager::DeleteConnection(int32_t Index) {
  std::unique_ptr<TClientConnection> Connection;
  {
    std::lock_guard Guard(*this);
    if (Index < 0 || Index >= static_cast<int32_t>(FConnections.size()))
      throw EListError(Format("List index out of bounds (%d)", {Index}));
    Connection = std::move(FConnections[Index]);
    FConnections.erase(FConnections.begin() + Index);
  }
  // Outside the lock: the thread may be notifying the listeners.
  Connection.reset();
  // Destroying a connection raises no OnChange, so the manager stores and notifies itself.
  WriteSettings();
  Notify();
}

void TNetworkManager::MoveConnection(int32_t FromIndex, int32_t ToIndex) {
  {
    std::lock_guard Guard(*this);
    const int32_t Count = static_cast<int32_t>(FConnections.size());
    if (FromIndex < 0 || FromIndex >= Count) throw EListError(Format("List index out of bounds (%d)", {FromIndex}));
    if (ToIndex < 0 || ToIndex >= Count) throw EListError(Format("List index out of bounds (%d)", {ToIndex}));
    std::unique_ptr<TClientConnection> Connection = std::move(FConnections[FromIndex]);
    FConnections.erase(FConnections.begin() + FromIndex);
    // ToIndex is the position after the removal: moving 0 to 2 in A B C D gives B C D, then B C A
    // D. The largest index allowed, Count - 1, is then the end of the shortened vector.
    FConnections.insert(FConnections.begin() + ToIndex, std::move(Connection));
  }
  WriteSettings();
  Notify();
}

TClientConnection* TNetworkManager::GetConnection(int32_t Index) {
  std::lock_guard Guard(*this);
  if (Index < 0 || Index >= static_cast<int32_t>(FConnections.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  // The pointer outlives the lock and stays valid only until the connection is deleted or the list
  // is read again.
  return FConnections[Index].get();
}

int32_t TNetworkManager::GetConnectionCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FConnections.size());
}

void TNetworkManager::ReadSettings() {
  TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return;
  std::shared_ptr<IStructuredSerializer> Reader = Config->CreateReader(NetworkSubKey);
  // The limits come before the list, because reading an enabled item starts its thread at once.
  SerializeReceiveSettings(Reader->GetSerializer());
  // Widened first: the upper bound of 1048576 MiB is 2^40 bytes, too much for 32 bits. The
  // products below fit, at most 86400000 and 2^30.
  GetClientReceiveBudget().SetLimit(int64_t{ReceiveBudget} * 1024 * 1024);
  SetClientReceiveLimits(MessageDeadline * 1000, MinTransferRate * 1024);
  Reader->GetSerializer()->SerializeList(ConnectionListName,
                                         TSerializeListCallback(this, &TNetworkManager::SerializeItem));
}

void TNetworkManager::SerializeReceiveSettings(TSettingSerializer* S) {
  // Serves reading and writing alike: the current value goes in and the clamped answer is kept. A
  // stored budget of 0 becomes 1, while a transfer rate of 0 is allowed.
  ReceiveBudget =
      ClampInteger(S->SerializeInteger("ReceiveBudget", ReceiveBudget, NetworkDefaultReceiveBudgetMiB), 1, 1 << 20);
  MessageDeadline = ClampInteger(
      S->SerializeInteger("MessageDeadline", MessageDeadline, NetworkDefaultMessageDeadlineSeconds), 1, 86400);
  MinTransferRate = ClampInteger(
      S->SerializeInteger("MinTransferRate", MinTransferRate, NetworkDefaultMinTransferRateKiB), 0, 1 << 20);
}

void TNetworkManager::WriteSettings() {
  TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return;
  std::shared_ptr<IStructuredSerializer> Writer = Config->CreateWriter(NetworkSubKey);
  SerializeReceiveSettings(Writer->GetSerializer());
  // Items are written into the stored dictionaries: emptying the list first
  // drops keys no longer written (an old "Password").
  Writer->GetSerializer()->SerializeList(ConnectionListName,
                                         TSerializeListCallback(this, &TNetworkManager::ClearItems));
  Writer->GetSerializer()->SerializeList(ConnectionListName,
                                         TSerializeListCallback(this, &TNetworkManager::SerializeItem));
}

void TNetworkManager::ClearItems(TSerializeListAction Action, TStructuredSerializer*, int32_t, int32_t& Count) {
  // Reports an empty list to the writer and ignores the other actions, so FConnections itself is
  // untouched.
  if (Action == slGetCount) Count = 0;
}

void TNetworkManager::SerializeItem(TSerializeListAction Action, TStructuredSerializer* Serializer, int32_t Index,
                                    int32_t& Count) {
  switch (Action) {
    case slClear: {
      std::vector<std::unique_ptr<TClientConnection>> Old;
      {
        std::lock_guard Guard(*this);
        Old = std::move(FConnections);
        FConnections.clear();
      }
      Old.clear();
      break;
    }
    case slRead: {
      auto Connection = std::make_unique<TClientConnection>(Serializer);
      TClientConnection* Read = Connection.get();
      Hook(Read);
      {
        std::lock_guard Guard(*this);
        FConnections.push_back(std::move(Connection));
      }
      // Last, once the connection is hooked and listed, because the thread's first report may send
      // listeners to look it up.
      Read->Loaded();
      break;
    }
    case slGetCount:
      Count = GetConnectionCount();
      break;
    case slWrite:
      GetConnection(Index)->Write(Serializer);
      break;
  }
}

void TNetworkManager::Hook(TClientConnection* Connection) {
  Connection->OnChange = TNotifyEvent(this, &TNetworkManager::ConnectionChanged);
  Connection->OnStatusChange = TNotifyEvent(this, &TNetworkManager::ConnectionStatusChanged);
}

void TNetworkManager::ConnectionChanged(TObject*) {
  WriteSettings();
  Notify();
}

// Called on the calculation thread; a status is not stored, so nothing is written.
void TNetworkManager::ConnectionStatusChanged(TObject*) { Notify(); }

TClientThreadMaker SetClientThreadMaker(TClientThreadMaker Maker) {
  const TClientThreadMaker Previous = ClientThreadMaker;
  // Never null afterwards, so StartThread calls it unchecked. Threads already running are not
  // affected.
  ClientThreadMaker = Maker != nullptr ? Maker : &CreateNetworkThread;
  return Previous;
}

TNetworkManager* GetNetworkManager() { return GlobalManager; }

TNetworkManager* SetNetworkManager(TNetworkManager* Manager) {
  TNetworkManager* Previous = GlobalManager;
  GlobalManager = Manager;
  return Previous;
}

void CreateNetworkManager(bool ServerMode) {
  // A repeated call neither replaces the manager nor registers the finalisation twice.
  if (ServerMode || GlobalManager != nullptr) return;
  // The constructor reads the settings and starts threads before this assignment, so
  // GetNetworkManager still answers nullptr during that time.
  GlobalManager = new TNetworkManager();
  AddModuleFinalization(&FreeGlobalManager);
}
