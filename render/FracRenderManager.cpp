/*
 * Keeps the queue of render jobs and moves it forward. Changes to the list happen under the
 * manager's lock; the public operations then save the queue to the settings and notify listeners.
 * A job that ends calls JobFinished, which removes it and starts the next idle one. At program
 * start LoadSettings must run before RestoreJobs, because the attempt count decides whether
 * interrupted jobs resume. At the end StopQueue has to empty the list before the manager is freed.
 */
#include "render/FracRenderManager.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "render/FracRender.h"
#include "render/FracRenderBackup.h"
#include "render/FracRenderData.h"

// ---------------------------------------------------------------- hooks

namespace {

bool ServerMode = false;
TRenderJobIdSource IdSource = nullptr;

int32_t DefaultJobIdSource(int32_t Range) {
  // The generator is shared by all callers and changes with each draw, so draws are serialised.
  static std::mutex Lock;
  static std::mt19937 Generator{std::random_device()()};
  std::lock_guard Guard(Lock);
  // The remainder keeps the result within 0 .. Range - 1; Range must be positive, as zero would
  // divide by zero.
  return static_cast<int32_t>(Generator() % static_cast<uint32_t>(Range));
}

int32_t RandomJobId(int32_t Range) { return (IdSource != nullptr ? IdSource : &DefaultJobIdSource)(Range); }

// Times are counted in days here, and a day has 1440 minutes.
constexpr double OneMinute = 1.0 / 1440.0;
constexpr uint32_t TimerInterval = 90000;

}  // namespace

TRenderJobIdSource SetRenderJobIdSource(TRenderJobIdSource Source) {
  TRenderJobIdSource Old = IdSource;
  IdSource = Source;
  return Old;
}

void TRenderManager::SetServerMode(bool Value) { ServerMode = Value; }
bool TRenderManager::GetServerMode() { return ServerMode; }

// ---------------------------------------------------------------- manager

TRenderManager::TRenderManager() : FTimer(CreateTimer()) {
  BuildDitherTable();
  FTimer->SetInterval(TimerInterval);
  FTimer->SetOnTimer(TNotifyEvent(this, &TRenderManager::TimerTimer));
}

TRenderManager::~TRenderManager() {
  // Jobs hold a handler that points at this manager, so they must be gone before its members are.
  StopQueue();
  FTimer.reset();
}

void TRenderManager::StopQueue() {
  // Set before any job is stopped, so that a job finishing meanwhile does not start the next one.
  FDestroying = true;
  {
    std::lock_guard Guard(*this);
    // Backwards, so that erasing a job does not shift the ones still to be visited.
    for (int32_t I = static_cast<int32_t>(FJobs.size()) - 1; I >= 0; --I) {
      TRenderJob* Job = FJobs[static_cast<size_t>(I)].get();
      Job->Stop();
      // A finishing job leaves through JobFinished.
      if (Job->GetStatus() != rsFinished) FJobs.erase(FJobs.begin() + I);
    }
  }
  // Outside the lock, which the finishing jobs need, until the last of
  // them has also left JobFinished.
  for (;;) {
    {
      std::lock_guard Guard(*this);
      // Both conditions are needed: JobFinished takes its job off the list first and goes on using
      // the manager until it lowers FFinishing. As it raises the count under the same lock, no
      // moment shows an empty list and a zero count too early.
      if (FJobs.empty() && FFinishing.load() == 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  SaveSettings();
}

int32_t TRenderManager::GetCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FJobs.size());
}

TRenderJob* TRenderManager::GetJob(int32_t Index) {
  std::lock_guard Guard(*this);
  CheckIndex(Index);
  // The queue keeps ownership, and the lock ends with this call: the pointer is good only as long
  // as the job stays queued.
  return FJobs[static_cast<size_t>(Index)].get();
}

// Called with the lock held; otherwise the list could shrink between this check and the use of the
// index.
void TRenderManager::CheckIndex(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(FJobs.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
}

int32_t TRenderManager::IndexOf(TRenderJob* Job) {
  for (size_t I = 0; I < FJobs.size(); ++I)
    if (FJobs[I].get() == Job) return static_cast<int32_t>(I);
  return -1;
}

int32_t TRenderManager::NewJobId() {
  std::lock_guard Guard(*this);
  // Far more draws than ids: a queue that holds every id raises instead of
  // looping for ever.
  for (int32_t Attempt = 0; Attempt < 1 << 22; ++Attempt) {
    const int32_t Id = RandomJobId(65536);
    const bool Queued =
        std::any_of(FJobs.begin(), FJobs.end(), [Id](const std::unique_ptr<TRenderJob>& J) { return J->GetJobId() == Id; });
    // The header file is checked as well as the queue, since data files on disk may belong to a
    // job that is not queued, and a new job under that id would write over them.
    if (!Queued && access(MakeDataFileName(Id, RenderHeaderFileIndex).c_str(), F_OK) != 0) return Id;
  }
  throw ERenderError("No free render job id");
}

void TRenderManager::AddJob(std::unique_ptr<TRenderJob> Job) {
  // Done before the insertion, so an exception while the header is written leaves the queue as it
  // was.
  Job->SetJobId(NewJobId());
  InsertJob(std::move(Job));
}

void TRenderManager::InsertJob(std::unique_ptr<TRenderJob> Job) {
  {
    std::lock_guard Guard(*this);
    // Set before the job can start, or its end would go unnoticed and it would stay in the list.
    Job->OnFinished = TRenderEngine::TFinishedEvent(this, &TRenderManager::JobFinished);
    TRenderJob* Added = Job.get();
    FJobs.push_back(std::move(Job));
    // Any status but idle counts as active, so a job that is loading or saving also holds the new
    // one back.
    const bool AnyActive = std::any_of(FJobs.begin(), FJobs.end(),
                                       [](const std::unique_ptr<TRenderJob>& J) { return J->GetStatus() != rsIdle; });
    if (!AnyActive) Added->Start();
  }
  SaveQueue();
  Notify();
}

void TRenderManager::StartJob(int32_t Index) {
  {
    std::lock_guard Guard(*this);
    CheckIndex(Index);
    TRenderJob* Job = FJobs[static_cast<size_t>(Index)].get();
    if (Job->GetStatus() == rsIdle) Job->Start();
  }
  SaveQueue();
  Notify();
}

void TRenderManager::PauseJob(int32_t Index) {
  {
    std::lock_guard Guard(*this);
    CheckIndex(Index);
    TRenderJob* Job = FJobs[static_cast<size_t>(Index)].get();
    if (Job->GetStatus() != rsIdle) Job->Stop();
  }
  SaveQueue();
  Notify();
}

void TRenderManager::MoveJob(int32_t FromIndex, int32_t ToIndex) {
  {
    std::lock_guard Guard(*this);
    CheckIndex(FromIndex);
    CheckIndex(ToIndex);
    std::unique_ptr<TRenderJob> Job = std::move(FJobs[static_cast<size_t>(FromIndex)]);
    FJobs.erase(FJobs.begin() + FromIndex);
    // ToIndex is the place after the removal: moving 0 to 2 in A, B, C, D gives B, C, A, D.
    FJobs.insert(FJobs.begin() + ToIndex, std::move(Job));
  }
  SaveQueue();
  Notify();
}

void TRenderManager::DeleteJob(int32_t Index) {
  bool Removed = false;
  bool WasActive = false;
  {
    std::lock_guard Guard(*this);
    CheckIndex(Index);
    TRenderJob* Job = FJobs[static_cast<size_t>(Index)].get();
    // Read before Stop, which would otherwise hide that the job was running and keep the next one
    // from starting.
    WasActive = Job->GetStatus() != rsIdle;
    Job->Stop();
    Job->DeleteDataFiles();
    if (Job->GetStatus() != rsFinished) {
      FJobs.erase(FJobs.begin() + Index);
      Removed = true;
      // After the erase, Index names the job that followed the deleted one, so the search begins
      // there.
      if (WasActive) StartNextJob(Index);
    }
  }
  // For a finishing job, JobFinished does the saving and notifying once it has left the list.
  if (!Removed) return;
  SaveQueue();
  Notify();
}

void TRenderManager::BackupJob(int32_t Index, const std::string& FileName) {
  std::lock_guard Guard(*this);
  CheckIndex(Index);
  TRenderJob* Job = FJobs[static_cast<size_t>(Index)].get();
  const bool WasActive = Job->GetStatus() != rsIdle;
  if (WasActive) Job->Stop();
  // The job may have run to its end while Stop waited; it is then leaving the queue and no backup
  // is written.
  if (Job->GetStatus() == rsFinished) return;
  TRenderBackup(Job->GetJobId()).Save(FileName);
  if (WasActive) Job->Start();
}

void TRenderManager::RestoreBackup(const std::string& FileName) {
  const int32_t Id = NewJobId();
  TRenderBackup(Id).Load(FileName);
  auto Job = std::make_unique<TRenderJob>();
  try {
    Job->LoadFromFiles(Id);
  } catch (...) {
    // The files restored under the new id belong to no job.
    DeleteRenderDataFiles(Id);
    throw;
  }
  InsertJob(std::move(Job));
}

void TRenderManager::JobFinished(TRenderEngine* Sender) {
  int32_t Index;
  {
    std::lock_guard Guard(*this);
    Index = IndexOf(static_cast<TRenderJob*>(Sender));
    // The job is no longer queued. FFinishing has not been raised yet, so leaving here keeps the
    // count balanced.
    if (Index < 0) return;
    TRenderJob* Job = FJobs[static_cast<size_t>(Index)].get();
    TConfigManager* Config = GetConfigManager();
    if (Job->GetTimer().GetElapsed() > OneMinute && !FDestroying && Config != nullptr) {
      bool Play;
      std::string Sound;
      {
        // Saving the settings on another thread writes them anew.
        std::lock_guard ConfigGuard(*Config);
        // Copied under the settings' lock, so that the sound is played without holding it.
        Play = Config->GetRender()->SoundEnabled;
        Sound = Config->GetRender()->SoundFile;
      }
      if (Play) RenderPlaySound(Sound);
    }
    // This frees the job, so neither Sender nor Job may be used below.
    FJobs.erase(FJobs.begin() + Index);
    // Counted before the list can be seen without the job.
    ++FFinishing;
  }
  if (!FDestroying) {
    // Index now names the job behind the finished one; idle jobs before it are not considered.
    StartNextJob(Index);
    SaveQueue();
    Notify();
  }
  // The last use of the manager: it may be freed from here on.
  --FFinishing;
}

void TRenderManager::StartNextJob(int32_t Index) {
  // DeleteJob calls this with the lock already held, so the manager's lock must allow the same
  // thread to enter again.
  std::lock_guard Guard(*this);
  for (size_t I = static_cast<size_t>(std::max(Index, 0)); I < FJobs.size(); ++I)
    if (FJobs[I]->GetStatus() == rsIdle) {
      FJobs[I]->Start();
      return;
    }
}

void TRenderManager::SaveQueue() {
  {
    std::lock_guard Guard(*this);
    TConfigManager* Config = GetConfigManager();
    if (Config == nullptr) return;
    TRenderConfiguration* Render = Config->GetRender();
    Render->SetJobCount(static_cast<int32_t>(FJobs.size()));
    for (size_t I = 0; I < FJobs.size(); ++I) {
      // RestoreJobs reads this flag back to decide which jobs to resume.
      Render->SetJobCalculating(static_cast<int32_t>(I), FJobs[I]->GetStatus() != rsIdle);
      Render->SetJobId(static_cast<int32_t>(I), FJobs[I]->GetJobId());
    }
    Config->Save();
  }
  SaveSettings();
}

void TRenderManager::LoadSettings() {
  const TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return;
  {
    auto Reader = Config->CreateReader("Render");
    // A stored 0 becomes 1 and running jobs resume. If the program dies before the count is reset,
    // the next start reads 1, gets 2, and RestoreJobs leaves them idle.
    FLoadAttempts = Reader->GetSerializer()->SerializeInteger("LoadAttempts", 0, 0) + 1;
  }
  auto Writer = Config->CreateWriter("Render");
  Writer->GetSerializer()->SerializeInteger("LoadAttempts", FLoadAttempts, 0);
}

void TRenderManager::SaveSettings() {
  FLoadAttempts = 0;
  const TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return;
  auto Writer = Config->CreateWriter("Render");
  Writer->GetSerializer()->SerializeInteger("LoadAttempts", 0, 0);
}

void TRenderManager::RestoreJobs() {
  std::lock_guard Guard(*this);
  const TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return;
  const TRenderConfiguration* Render = Config->GetRender();
  for (int32_t I = 0; I < Render->GetJobCount(); ++I) {
    auto Job = std::make_unique<TRenderJob>();
    Job->OnFinished = TRenderEngine::TFinishedEvent(this, &TRenderManager::JobFinished);
    try {
      Job->LoadFromFiles(Render->GetJobId(I));
    } catch (const std::exception&) {
      // One job that cannot be loaded must not keep the rest from being restored; it drops out of
      // the settings with the next SaveQueue.
      continue;
    }
    TRenderJob* Restored = Job.get();
    FJobs.push_back(std::move(Job));
    // Each job marked as running is started, so several may resume side by side, as they were
    // before.
    if (Render->GetJobCalculating(I) && FLoadAttempts < 2) Restored->Start();
  }
}

void TRenderManager::DeferredStart(TObject*) {
  if (GetServerMode()) return;
  // The raised count is written before any job is restored, so a crash during the restoring is
  // counted too.
  LoadSettings();
  RestoreJobs();
}

void TRenderManager::TimerTimer(TObject*) {
  // One tick is enough: the program has lasted the interval, and the count stays 0 until the next
  // LoadSettings.
  FTimer->SetEnabled(false);
  SaveSettings();
}

// ---------------------------------------------------------------- the instance

TRenderManager* GetRenderManager() { return &GetModuleObject<TRenderManager>(); }

void StopRenderQueueAtProgramEnd() { GetRenderManager()->StopQueue(); }
