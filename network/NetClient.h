#pragma once
// The render servers the user configured: a list of client connections,
// stored under the settings sub-key "Network" as the list "Connection".
// Every enabled connection runs one network calculation thread; the
// manager's listeners (the network tool window) hear of every change and of
// every status change of a thread.
//
// Passwords are not kept: a connection holds the challenge key made from the
// password (stored as hex under "Key"). A stored "Password" of an older
// version is turned into the key when read and is gone after the next write.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "general/CommonClasses.h"
#include "general/GenClasses.h"
#include "general/Serializers.h"
#include "network/NetClientThreads.h"
#include "network/NetProtocol.h"
#include "platform/rtl/Types.h"

class TClientConnection : public TOwnedObject, public ICalculateNetworkThreadOwner {
public:
  // Caption = the display name; not enabled.
  TClientConnection(const std::string& Host, int32_t Port, const TNetworkKeyState& Key);
  // Reads one stored item; Loaded then starts the thread of an item stored
  // enabled (once the connection is hooked).
  explicit TClientConnection(TSettingSerializer* Reader);
  void Loaded();
  // Stops the thread.
  ~TClientConnection() override;
  TClientConnection(const TClientConnection&) = delete;
  TClientConnection& operator=(const TClientConnection&) = delete;

  // Writes the item: Host, Key, Port, Caption, Enabled.
  void Write(TSettingSerializer* Writer);

  // Host when the port is the default one, else "%s : %d".
  std::string GetDisplayName() const;
  // Nothing when all three are unchanged. Otherwise the thread stops, a
  // caption that was the old display name becomes the new one (a typed
  // caption stays), and an enabled connection starts a new thread.
  void SetServer(const std::string& Host, int32_t Port, const TNetworkKeyState& Key);
  void SetCaption(const std::string& Text);
  // Starts or stops the thread.
  void SetEnabled(bool Value);

  const std::string& GetCaption() const { return FCaption; }
  bool GetEnabled() const { return FEnabled; }
  const std::string& GetHost() const { return FHost; }
  int32_t GetPort() const { return FPort; }
  const TNetworkKeyState& GetKey() const { return FKey; }

  // The thread's values; without a thread "", 0, 0 and nsDisconnected.
  // Zero without a thread (a disabled connection); a new thread (enabled
  // again, another server) counts from zero.
  TNetworkPieceCounts GetPieceCounts();
  std::string GetStatusText();
  double GetSpeed();
  TDateTime GetConnectTime();
  TNetworkConnectionStatus GetState();
  // Whether a thread runs for this connection.
  bool HasThread();

  // After Host, Port, Key, Caption or Enabled changed (main thread).
  TNotifyEvent OnChange;
  // A status change of the thread, on the thread.
  TNotifyEvent OnStatusChange;

  void StatusChanged() override;
  void ThreadStopped() override;

private:
  void StartThread();
  void StopThread();
  void Changed();

  std::string FCaption;
  bool FEnabled = false;
  std::string FHost;
  int32_t FPort = NetworkDefaultPort;
  TNetworkKeyState FKey;
  // Guards FThread against the thread forgetting itself.
  std::recursive_mutex FThreadLock;
  std::shared_ptr<ICalculateNetworkThread> FThread;
};

class TNetworkManager : public TLockedNotificationManager {
public:
  // Reads the list from the settings.
  TNetworkManager();
  // Stops every thread.
  ~TNetworkManager() override;

  // A new enabled connection at the end; answers its index.
  int32_t AddConnection(const std::string& Host, int32_t Port, const TNetworkKeyState& Key);
  void DeleteConnection(int32_t Index);
  void MoveConnection(int32_t FromIndex, int32_t ToIndex);
  TClientConnection* GetConnection(int32_t Index);
  int32_t GetConnectionCount();

  // The list from and to the settings sub-key "Network", with the bounds of
  // every client thread's receiving beside it: "ReceiveBudget" (MiB that
  // all threads' incoming messages may hold together, 1 .. 1048576, default
  // 512), "MessageDeadline" (seconds in which a reply must be complete
  // once it began, 1 .. 86400, default 60) and "MinTransferRate" (KiB per
  // second that lengthen that deadline for large replies, 0 .. 1048576,
  // default 64). Reading installs them for the threads that connect next.
  void ReadSettings();
  void WriteSettings();

  int32_t ReceiveBudget = NetworkDefaultReceiveBudgetMiB;
  int32_t MessageDeadline = NetworkDefaultMessageDeadlineSeconds;
  int32_t MinTransferRate = NetworkDefaultMinTransferRateKiB;

private:
  void Hook(TClientConnection* Connection);
  void ConnectionChanged(TObject* Sender);
  void ConnectionStatusChanged(TObject* Sender);
  void SerializeItem(TSerializeListAction Action, TStructuredSerializer* Serializer, int32_t Index,
                     int32_t& Count);
  void ClearItems(TSerializeListAction Action, TStructuredSerializer* Serializer, int32_t Index, int32_t& Count);
  void SerializeReceiveSettings(TSettingSerializer* Serializer);

  std::vector<std::unique_ptr<TClientConnection>> FConnections;
};

// How a connection starts the thread of its server: CreateNetworkThread
// unless another maker is installed (window tests install threads that
// connect nowhere); nullptr puts CreateNetworkThread back. Answers the
// maker installed before. Main thread, while no connection starts one.
using TClientThreadMaker = std::shared_ptr<ICalculateNetworkThread> (*)(ICalculateNetworkThreadOwner* Owner,
                                                                       const std::string& Host, int32_t Port,
                                                                       const TNetworkKeyState& Key);
TClientThreadMaker SetClientThreadMaker(TClientThreadMaker Maker);

// The global manager: nullptr in server mode and before the first use.
TNetworkManager* GetNetworkManager();
// Puts Manager in the global one's place and answers the one before, for
// tests (which give the former one back); the caller keeps both.
TNetworkManager* SetNetworkManager(TNetworkManager* Manager);
// Makes the global manager unless the program runs as the render server;
// the module finalisation frees it.
void CreateNetworkManager(bool ServerMode);
