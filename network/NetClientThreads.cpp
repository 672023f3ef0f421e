#include "network/NetClientThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/FracCompute.h"
#include "general/GenClassesThreads.h"
#include "general/GenUtils.h"
#include "general/OrvaneWinApi.h"
#include "network/NetDigest.h"
#include "network/NetProtocol.h"
#include "platform/tcp/IdTCPClient.h"

namespace {

class TCalculateNetworkThread;

// A freed job waits in these steps until its last use has ended.
constexpr int32_t JobFreeStep = 5;
// ReceiveMessage without waiting for the first byte.
constexpr int32_t NoWait = -2;

std::atomic<int32_t> ThreadCount{0};

// The piece counts of one thread, shared by its handle, the thread and its
// jobs (a job may outlive its thread in a binding's hands).
struct TPieceCounter {
  std::atomic<int32_t> Lent{0};
  std::atomic<int32_t> Returned{0};
  std::atomic<int32_t> Finished{0};

  TNetworkPieceCounts Get() const { return {Lent.load(), Returned.load(), Finished.load()}; }
};

void SleepFor(int32_t Milliseconds) {
  if (Milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

// The owner's handle of a thread, shared by the owner and the thread. The
// thread reaches its owner only through it and never holds its own lock
// then; the owner's calls reach the thread only while it runs.
class TNetworkThreadHandle final : public ICalculateNetworkThread {
public:
  explicit TNetworkThreadHandle(ICalculateNetworkThreadOwner* Owner) : FOwner(Owner) {}

  const std::shared_ptr<TPieceCounter>& GetCounter() const { return FCounter; }
  TNetworkPieceCounts GetPieceCounts() override { return FCounter->Get(); }

  void Attach(TCalculateNetworkThread* Thread) {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    FThread = Thread;
  }

  std::string GetStatusText() override;
  double GetSpeed() override;
  TDateTime GetConnectTime() override;
  TNetworkConnectionStatus GetState() override;
  void Stop() override;

  // From the thread.
  void ThreadStatusChanged() { CallOwner(false); }
  // The thread's last touch of its handle: from here on the owner's calls
  // answer neutral values; an owner still attached hears ThreadStopped.
  void ThreadEnded() {
    {
      std::lock_guard<std::recursive_mutex> Guard(FLock);
      FThread = nullptr;
    }
    CallOwner(true);
  }

private:
  // Calls the owner outside the handle's lock (the owner's listeners may
  // ask the handle again); a detaching owner waits until the call is over.
  void CallOwner(bool Stopped) {
    ICalculateNetworkThreadOwner* Owner;
    {
      std::lock_guard<std::recursive_mutex> Guard(FLock);
      Owner = FOwner;
      if (Owner == nullptr) return;
      if (Stopped) FOwner = nullptr;
      ++FCalls;
      FCaller = std::this_thread::get_id();
    }
    if (Stopped)
      Owner->ThreadStopped();
    else
      Owner->StatusChanged();
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    if (--FCalls == 0) FCallsDone.notify_all();
  }

  std::shared_ptr<TPieceCounter> FCounter = std::make_shared<TPieceCounter>();
  std::recursive_mutex FLock;
  std::condition_variable_any FCallsDone;
  int32_t FCalls = 0;
  std::thread::id FCaller;
  ICalculateNetworkThreadOwner* FOwner;
  TCalculateNetworkThread* FThread = nullptr;
};

class TCalculateNetworkJob;
using TJobPtr = std::shared_ptr<TCalculateNetworkJob>;

// One piece on its way to and from the server. The job's lock is held while
// it is in use; a cancel during a use waits for its end.
class TCalculateNetworkJob final : public TOwnedLockedObject,
                                   public ICalculateNetworkJob,
                                   public std::enable_shared_from_this<TCalculateNetworkJob> {
public:
  TCalculateNetworkJob(TCalculateNetworkThread* Thread, std::shared_ptr<TPieceCounter> Counter)
      : FThread(Thread), FCounter(std::move(Counter)) {}
  ~TCalculateNetworkJob() override { Discard(); }

  void Cancel() override {
    {
      std::lock_guard<std::mutex> Guard(FUseLock);
      if (FUseCount != 0) {
        FCancelPending = true;
        return;
      }
      ++FUseCount;
    }
    Lock();
    ReleaseBinding();
    EndUse();
  }
  ICalculateNetworkConnection* GetConnection() override;

  void BeginUse() {
    {
      std::lock_guard<std::mutex> Guard(FUseLock);
      ++FUseCount;
    }
    Lock();
  }
  void EndUse() {
    Unlock();
    bool Release;
    {
      std::lock_guard<std::mutex> Guard(FUseLock);
      Release = --FUseCount == 0 && FCancelPending;
      FCancelPending = false;
    }
    if (Release) {
      BeginUse();
      ReleaseBinding();
      EndUse();
    }
  }
  // Inside a use.
  void ReleaseBinding() {
    std::shared_ptr<ICalculateNetworkBinding> Binding;
    bool Finished;
    {
      std::lock_guard<std::mutex> Guard(FUseLock);
      Binding = std::move(FBinding);
      Finished = FServerFinished;
    }
    if (Binding == nullptr) return;
    ++(Finished ? FCounter->Finished : FCounter->Returned);
    Binding->Release();
  }
  // The server finished the piece and its results were read back.
  void SetServerFinished() {
    std::lock_guard<std::mutex> Guard(FUseLock);
    FServerFinished = true;
  }
  // Gives the piece back and waits until no use is left; what the design
  // does when it frees a job.
  void Discard() {
    BeginUse();
    ReleaseBinding();
    EndUse();
    for (;;) {
      {
        std::lock_guard<std::mutex> Guard(FUseLock);
        if (FUseCount == 0) break;
      }
      SleepFor(JobFreeStep);
    }
  }

  std::shared_ptr<ICalculateNetworkBinding> GetBinding() {
    std::lock_guard<std::mutex> Guard(FUseLock);
    return FBinding;
  }
  void SetBinding(std::shared_ptr<ICalculateNetworkBinding> Binding) {
    if (Binding != nullptr) ++FCounter->Lent;
    std::lock_guard<std::mutex> Guard(FUseLock);
    FBinding = std::move(Binding);
  }

private:
  std::mutex FUseLock;
  int32_t FUseCount = 0;
  bool FCancelPending = false;
  bool FServerFinished = false;
  std::shared_ptr<ICalculateNetworkBinding> FBinding;
  TCalculateNetworkThread* FThread;
  std::shared_ptr<TPieceCounter> FCounter;
};

// A use of a job for the length of a scope.
class TJobUse {
public:
  explicit TJobUse(TCalculateNetworkJob& Job) : FJob(Job) { FJob.BeginUse(); }
  ~TJobUse() { FJob.EndUse(); }
  TJobUse(const TJobUse&) = delete;
  TJobUse& operator=(const TJobUse&) = delete;

private:
  TCalculateNetworkJob& FJob;
};

// Local threads stay away from the piece for the length of a scope.
class TPieceAccess {
public:
  explicit TPieceAccess(ICalculateNetworkBinding& Binding) : FBinding(Binding) { FBinding.PausePiece(); }
  ~TPieceAccess() { FBinding.ResumePiece(); }
  TPieceAccess(const TPieceAccess&) = delete;
  TPieceAccess& operator=(const TPieceAccess&) = delete;

private:
  ICalculateNetworkBinding& FBinding;
};

class TCalculateNetworkThread final : public TGeneralOwnedLockedThread, public ICalculateNetworkConnection {
public:
  TCalculateNetworkThread(std::shared_ptr<TNetworkThreadHandle> Handle, const std::string& Host, int32_t Port,
                          const TNetworkKeyState& Key)
      : TGeneralOwnedLockedThread(false),
        FHandle(std::move(Handle)),
        FHost(Host),
        FPort(Port),
        FKey(Key),
        FClient(std::make_unique<TIdTCPClient>()),
        FConnection(std::make_unique<TNetworkConnection>(FClient.get())),
        FWakeEvent(std::make_unique<TCommonEvent>(etAutoReset)) {
    SetFreeOnTerminate(true);
    SetPriority(tpLower);
  }

  void Wake() override { FWakeEvent->SetEvent(); }

  std::string GetStatusText() {
    std::lock_guard Guard(*this);
    return std::string(FStatusText.data(), FStatusText.size());
  }
  double GetSpeed() {
    std::lock_guard Guard(*this);
    return FSpeed;
  }
  TDateTime GetConnectTime() {
    std::lock_guard Guard(*this);
    return FConnectTime;
  }
  TNetworkConnectionStatus GetState() {
    std::lock_guard Guard(*this);
    return FState;
  }

  // The distributor first, then the thread lock (the distributor may cancel
  // jobs through the engines).
  void Stop() {
    if (ICalculateNetworkManager* Distributor = GetCalculateNetworkManager()) Distributor->RemoveConnection(this);
    std::vector<TJobPtr> Jobs;
    {
      std::lock_guard Guard(*this);
      Terminate();
      Jobs = FJobs;
    }
    for (const TJobPtr& Job : Jobs) Job->Cancel();
    FWakeEvent->SetEvent();
  }

protected:
  void Execute() override;

private:
  void ConnectToServer();
  void FillJobs();
  int32_t StartJob(TCalculateNetworkJob& Job);
  bool AcquirePiece(TCalculateNetworkJob& Job, TNetworkPieceData& Data);
  bool SendParameters(const TNetworkPieceData& Data);
  void ProcessFirstJob();
  void RunNetworkJob(TCalculateNetworkJob& Job);
  bool RequestStatus(TNetworkStatusRequest Request, bool& Finished, std::vector<uint8_t>& Data);
  void ApplyResults(TCalculateNetworkJob& Job, const uint8_t* Data, int32_t Size);
  void Idle();
  void KeepAlive();
  void Disconnect(const std::string& Text);
  void FreeJobs();
  void SetState(TNetworkConnectionStatus State, const std::string& Text);
  int32_t JobCount() {
    std::lock_guard Guard(*this);
    return static_cast<int32_t>(FJobs.size());
  }

  std::shared_ptr<TNetworkThreadHandle> FHandle;
  std::string FHost;
  int32_t FPort;
  TNetworkKeyState FKey;
  std::unique_ptr<TIdTCPClient> FClient;
  std::unique_ptr<TNetworkConnection> FConnection;
  bool FConnected = false;
  // Set when the thread connected or found no work: its next fill waits.
  bool FWaitBeforeFill = true;
  TNetworkConnectionStatus FState = nsDisconnected;
  std::string FStatusText;
  TDateTime FConnectTime = 0;
  double FSpeed = 0;
  std::unique_ptr<TCommonEvent> FWakeEvent;
  std::vector<TJobPtr> FJobs;
};

ICalculateNetworkConnection* TCalculateNetworkJob::GetConnection() { return FThread; }

// --- The loop ---------------------------------------------------------------------

void TCalculateNetworkThread::Execute() {
  // Whatever ends the loop, the thread leaves the distributor, gives back
  // its pieces and lets its handle go before it frees itself.
  struct TEnd {
    TCalculateNetworkThread& Thread;
    ~TEnd() {
      if (ICalculateNetworkManager* Distributor = GetCalculateNetworkManager())
        Distributor->RemoveConnection(&Thread);
      Thread.FreeJobs();
      Thread.FHandle->ThreadEnded();
      --ThreadCount;
    }
  } End{*this};

  while (!GetTerminated()) {
    ConnectToServer();
    try {
      if (FConnected && !GetTerminated()) FillJobs();
      if (FConnected && !GetTerminated()) {
        if (JobCount() > 0)
          ProcessFirstJob();
        else
          Idle();
      }
    } catch (const EIdConnClosedGracefully&) {
      Disconnect("Connection lost.");
    } catch (const ENetworkReplyError&) {
      Disconnect("Internal server error.");
    } catch (const ENetworkProtocolError&) {
      Disconnect("Internal server error.");
    } catch (const EIdException& E) {
      Disconnect(E.GetMessage());
    }
    if (!FConnected && !GetTerminated()) FWakeEvent->WaitFor(GetNetworkTiming().ReconnectDelay);
  }
  Disconnect("");
}

void TCalculateNetworkThread::ConnectToServer() {
  if (FConnected) return;
  SetState(nsConnecting, "");
  SleepFor(GetNetworkTiming().ConnectDelay);
  if (GetTerminated()) return;
  try {
    FClient->SetHost(FHost);
    FClient->SetPort(static_cast<uint16_t>(FPort));
    FClient->Connect();
    FConnection->SendConnect();
    const TNetworkMessage Message = FConnection->ReceiveMessage(NoWait);
    int32_t Result;
    if (Message.Is(nmRequestAuth)) {
      // A challenge without its 16 bytes is a protocol failure.
      Result = nfProtocol;
      if (Message.HasBody(24)) {
        TNetworkDigest Digest;
        std::memcpy(Digest.GetBytes().data(), Message.GetData() + 8, Digest.GetBytes().size());
        Digest.ComputeResponse(FKey);
        FConnection->SendAuth(Digest.GetBytes());
        Result = FConnection->WaitReply();
      }
    } else {
      Result = TNetworkConnection::CheckReply(Message);
    }
    if (Result == 0) {
      FConnected = true;
      FWaitBeforeFill = true;
      SetState(nsConnected, "");
      if (ICalculateNetworkManager* Distributor = GetCalculateNetworkManager()) Distributor->AddConnection(this);
    } else {
      SetState(nsDisconnected, ProtocolErrorText(Result));
      FClient->Disconnect();
    }
  } catch (const EIdConnClosedGracefully&) {
    SetState(nsDisconnected, "Connection lost.");
    FClient->Disconnect();
  } catch (const ENetworkProtocolError&) {
    // A reply too long to be read.
    SetState(nsDisconnected, "Internal server error.");
    FClient->Disconnect();
  } catch (const Exception& E) {
    SetState(nsDisconnected, E.GetMessage());
    FClient->Disconnect();
  }
}

void TCalculateNetworkThread::FillJobs() {
  // The delay lets a calculation that just started cut its pieces before
  // the first ones are taken; after a finished job the server would only
  // wait through it.
  if (FWaitBeforeFill) SleepFor(GetNetworkTiming().FillJobsDelay);
  FWaitBeforeFill = false;
  while (JobCount() < 2 && !GetTerminated()) {
    TJobPtr Job = std::make_shared<TCalculateNetworkJob>(this, FHandle->GetCounter());
    int32_t Result;
    try {
      Result = StartJob(*Job);
    } catch (...) {
      // The job and its binding hold each other: a job dropped without
      // Discard would keep its piece lent until the calculation ends.
      Job->Discard();
      throw;
    }
    if (Result == 0) {
      std::lock_guard Guard(*this);
      FJobs.push_back(std::move(Job));
      continue;
    }
    Job->Discard();
    if (Result == 2) Disconnect("Internal server error.");
    break;
  }
}

int32_t TCalculateNetworkThread::StartJob(TCalculateNetworkJob& Job) {
  TJobUse Use(Job);
  TNetworkPieceData Data;
  if (!AcquirePiece(Job, Data)) return 1;
  if (!SendParameters(Data)) return 2;
  FConnection->SendCalc(Data.CalculateData.data(), Data.CalculateData.size());
  return FConnection->WaitReply() == 0 ? 0 : 2;
}

bool TCalculateNetworkThread::AcquirePiece(TCalculateNetworkJob& Job, TNetworkPieceData& Data) {
  ICalculateNetworkManager* Distributor = GetCalculateNetworkManager();
  if (Distributor == nullptr) return false;
  std::shared_ptr<ICalculateNetworkBinding> Binding = Distributor->TakeNetworkWork(Job.shared_from_this());
  if (Binding == nullptr) return false;
  Job.SetBinding(Binding);
  TPieceAccess Access(*Binding);
  BuildPieceData(Binding->GetPiece(), Data);
  return true;
}

bool TCalculateNetworkThread::SendParameters(const TNetworkPieceData& Data) {
  TNetworkParmFields Fields;
  Fields.Frame = Data.Frame;
  Fields.OffsetX = Data.OffsetX;
  Fields.OffsetY = Data.OffsetY;
  Fields.Left = Data.Rect.Left;
  Fields.Top = Data.Rect.Top;
  Fields.Right = Data.Rect.Right;
  Fields.Bottom = Data.Rect.Bottom;
  Fields.Cached = 1;
  Fields.TextLength = static_cast<int32_t>(Data.Text.size());
  Fields.TextCrc = UpdateCrc32(0, Data.Text.data(), Data.Text.size());
  FConnection->SendParm(Fields, nullptr, 0);
  int32_t Reply = FConnection->WaitReply();
  if (Reply == 7) {
    const std::string Compressed = CompressNetworkData(Data.Text.data(), Data.Text.size());
    Fields.Cached = 0;
    FConnection->SendParm(Fields, Compressed.data(), Compressed.size());
    Reply = FConnection->WaitReply();
  }
  return Reply == 0;
}

void TCalculateNetworkThread::ProcessFirstJob() {
  SetState(nsCalculating, "");
  TJobPtr Job;
  {
    std::lock_guard Guard(*this);
    Job = FJobs.front();
  }
  RunNetworkJob(*Job);
  {
    std::lock_guard Guard(*this);
    if (!FJobs.empty() && FJobs.front() == Job) FJobs.erase(FJobs.begin());
  }
  Job->Discard();
}

void TCalculateNetworkThread::RunNetworkJob(TCalculateNetworkJob& Job) {
  const int32_t PollWait = GetNetworkTiming().CallWait;
  for (int32_t Cycle = 1;; ++Cycle) {
    bool Called = FConnection->WaitForCall(PollWait);
    if (Job.GetBinding() == nullptr) break;
    if (!Called && Cycle % 10 != 0) continue;
    if (Cycle % 40 == 0) Called = true;
    bool Finished = false;
    std::vector<uint8_t> Data;
    if (!RequestStatus(Called ? nrStatusAndData : nrStatusOnly, Finished, Data)) return;
    if (!Data.empty()) ApplyResults(Job, Data.data(), static_cast<int32_t>(Data.size()));
    if (Finished) {
      Job.SetServerFinished();
      break;
    }
  }
  {
    TJobUse Use(Job);
    Job.ReleaseBinding();
  }
  FConnection->SendStop();
}

bool TCalculateNetworkThread::RequestStatus(TNetworkStatusRequest Request, bool& Finished,
                                            std::vector<uint8_t>& Data) {
  double Speed = 0;
  FConnection->SendRequest(Request);
  if (FConnection->ReadStatus(Speed, Finished, Data) != 0) return false;
  if (Finished && Data.empty()) {
    FConnection->SendRequest(nrStatusAndData);
    if (FConnection->ReadStatus(Speed, Finished, Data) != 0) return false;
  }
  std::lock_guard Guard(*this);
  FSpeed = Speed;
  return true;
}

void TCalculateNetworkThread::ApplyResults(TCalculateNetworkJob& Job, const uint8_t* Data, int32_t Size) {
  TJobUse Use(Job);
  std::shared_ptr<ICalculateNetworkBinding> Binding = Job.GetBinding();
  if (Binding == nullptr) return;
  TPieceAccess Access(*Binding);
  ApplyPieceResults(Binding->GetPiece(), Data, Size);
}

void TCalculateNetworkThread::Idle() {
  FWaitBeforeFill = true;
  SetState(nsConnected, "");
  if (FWakeEvent->WaitFor(GetNetworkTiming().IdleWait) == wrTimeout) KeepAlive();
}

void TCalculateNetworkThread::KeepAlive() {
  try {
    FClient->CheckForGracefulDisconnect();
    const uint32_t Idle = GetTickCount() - FConnection->GetLastActivity();
    if (Idle > uint32_t(GetNetworkTiming().KeepAliveInterval)) {
      FConnection->SendKeepAlive();
      FConnection->WaitReply();
    }
  } catch (const EIdException&) {
    Disconnect("Connection lost.");
  }
}

void TCalculateNetworkThread::Disconnect(const std::string& Text) {
  if (!FConnected) return;
  if (ICalculateNetworkManager* Distributor = GetCalculateNetworkManager()) Distributor->RemoveConnection(this);
  try {
    FClient->Disconnect();
  } catch (const EIdException&) {
  }
  FConnected = false;
  FreeJobs();
  SetState(nsDisconnected, Text);
}

void TCalculateNetworkThread::FreeJobs() {
  std::vector<TJobPtr> Jobs;
  {
    std::lock_guard Guard(*this);
    Jobs = std::move(FJobs);
    FJobs.clear();
  }
  for (const TJobPtr& Job : Jobs) Job->Discard();
}

void TCalculateNetworkThread::SetState(TNetworkConnectionStatus State, const std::string& Text) {
  {
    std::lock_guard Guard(*this);
    if (State == FState) return;
    if (FState == nsConnecting && State == nsConnected) FConnectTime = Now();
    FState = State;
    FStatusText = Text;
  }
  FHandle->ThreadStatusChanged();
}

// --- The handle ------------------------------------------------------------------------

std::string TNetworkThreadHandle::GetStatusText() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  return FThread != nullptr ? FThread->GetStatusText() : std::string();
}

double TNetworkThreadHandle::GetSpeed() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  return FThread != nullptr ? FThread->GetSpeed() : 0;
}

TDateTime TNetworkThreadHandle::GetConnectTime() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  return FThread != nullptr ? FThread->GetConnectTime() : 0;
}

TNetworkConnectionStatus TNetworkThreadHandle::GetState() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  return FThread != nullptr ? FThread->GetState() : nsDisconnected;
}

void TNetworkThreadHandle::Stop() {
  ICalculateNetworkThreadOwner* Owner;
  {
    std::unique_lock<std::recursive_mutex> Guard(FLock);
    Owner = FOwner;
    FOwner = nullptr;
    // A call to the owner on the thread ends before the owner is forgotten
    // (unless the owner stops the thread from inside that call).
    FCallsDone.wait(Guard, [this] { return FCalls == 0 || FCaller == std::this_thread::get_id(); });
    if (FThread != nullptr) FThread->Stop();
  }
  if (Owner != nullptr) Owner->ThreadStopped();
}

}  // namespace

int32_t GetNetworkThreadCount() { return ThreadCount.load(); }

std::shared_ptr<ICalculateNetworkThread> CreateNetworkThread(ICalculateNetworkThreadOwner* Owner,
                                                             const std::string& Host, int32_t Port,
                                                             const TNetworkKeyState& Key) {
  auto Handle = std::make_shared<TNetworkThreadHandle>(Owner);
  auto* Thread = new TCalculateNetworkThread(Handle, Host, Port, Key);
  ++ThreadCount;
  Handle->Attach(Thread);
  Thread->AfterConstruction();
  return Handle;
}
