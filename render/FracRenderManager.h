#pragma once
// The render manager: the application-wide queue of render jobs. It owns
// the jobs, gives each an id, runs them one after the other unless the user
// starts more, starts the next one when a job finishes, keeps the queue in
// the "Render" settings so that it survives the program, restores it at the
// next start and notifies its listeners (the Render tool window) of every
// change, on the thread that made it and inside its lock.
//
// Lock order: the manager before a job. A job's threads never take the
// manager's lock on their way to stopping, so the manager may wait inside its
// lock until a job has stopped. A finishing job calls JobFinished from its
// last thread; that call frees the job.
//
// A finished job that ran more than a minute plays the sound of the "Render"
// settings through RenderPlaySound (render/FracRender.h) when it is enabled.
//
// The crash guard: every start raises the stored "LoadAttempts" by one; 90
// seconds after the manager was made, after every save of the queue and when
// the manager is destroyed it goes back to 0. The 90 seconds are a timer of
// the windowing services (CreateTimer, general/OrvaneSystem.h): the class
// library's in the program, one that never ticks in a program without
// windows. Jobs that were running are
// resumed at start only while the count is below 2, so a queue that brings
// the program down at start stops doing so after the second such start.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "general/GenClasses.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/Types.h"

class TRenderEngine;
class TRenderJob;

class TRenderManager : public TLockedNotificationManager {
public:
  // The timer (90 000 ms, enabled). The program start registers
  // DeferredStart with the deferred start-up calls.
  TRenderManager();
  // StopQueue (again, when the program's end ran it already).
  ~TRenderManager() override;

  // Stops every job, frees those not finishing, waits until the finishing
  // ones have left the list, then resets the crash guard. The queue's
  // settings stay as the last SaveQueue wrote them, so the jobs that ran
  // then resume from their data files at the next start. A job finishing
  // from here on starts no other one.
  void StopQueue();

  int32_t GetCount();
  TRenderJob* GetJob(int32_t Index);

  // A new job from the render dialog: it gets a new id (which writes its
  // header file) and is inserted. Errors of the header pass; the job is then
  // freed.
  void AddJob(std::unique_ptr<TRenderJob> Job);
  // Appends the job and starts it when no job of the queue runs.
  void InsertJob(std::unique_ptr<TRenderJob> Job);
  // Starts an idle job, also while others run.
  void StartJob(int32_t Index);
  // Stops a running job and waits until it has stopped.
  void PauseJob(int32_t Index);
  void MoveJob(int32_t FromIndex, int32_t ToIndex);
  // Stops the job and deletes its data files; a job that is finishing leaves
  // through JobFinished, any other is freed here and, when it was running,
  // the next idle job at or after its place starts.
  void DeleteJob(int32_t Index);
  // Writes a backup of the job, stopping it around the writing when it runs;
  // errors pass and leave the job stopped.
  void BackupJob(int32_t Index, const std::string& FileName);
  // A new job from a backup file, under a new id; errors pass.
  void RestoreBackup(const std::string& FileName);
  // A random id 0..65535 that no queued job has and whose header file does
  // not exist.
  int32_t NewJobId();

  // Once after the program's start-up checks, unless in server mode:
  // LoadSettings, then RestoreJobs.
  void DeferredStart(TObject* Sender);
  // Reads LoadAttempts from the "Render" key, adds 1 and writes it back.
  void LoadSettings();
  // LoadAttempts becomes 0 and is written.
  void SaveSettings();
  // The queue of the "Render" settings, each job loaded from its data files
  // (jobs that do not load are dropped), running jobs started again while
  // LoadAttempts is below 2.
  void RestoreJobs();
  // The queue into the "Render" settings, every section written, then
  // SaveSettings.
  void SaveQueue();

  int32_t GetLoadAttempts() const { return FLoadAttempts; }
  bool GetDestroying() const { return FDestroying.load(); }
  ITimer& GetTimer() { return *FTimer; }

  // The program runs as a render server: no queue is restored.
  static void SetServerMode(bool Value);
  static bool GetServerMode();

private:
  // The OnFinished handler of every job; runs in the job's last thread.
  void JobFinished(TRenderEngine* Sender);
  void StartNextJob(int32_t Index);
  void TimerTimer(TObject* Sender);
  int32_t IndexOf(TRenderJob* Job);
  void CheckIndex(int32_t Index);

  std::atomic<bool> FDestroying{false};
  // JobFinished calls that have taken their job off the list and still use
  // the manager; the destructor waits for them as for the list.
  std::atomic<int32_t> FFinishing{0};
  std::vector<std::unique_ptr<TRenderJob>> FJobs;
  int32_t FLoadAttempts = 0;
  std::unique_ptr<ITimer> FTimer;
};

// The application's manager, made on first use and freed by the module
// finalisation.
TRenderManager* GetRenderManager();
// The program's end stops the application's queue as an exit procedure,
// before any module finalisation: a job's threads use module objects of
// the folders below (the compiler's live code images, the engine's), which
// are made on their first use, after the manager, and so are freed before
// it. Added after the settings' exit procedure, it runs before the
// settings are written.
void StopRenderQueueAtProgramEnd();

// The random source of NewJobId: 0 .. Range - 1. Answers the one installed
// before; nullptr restores the default (a Mersenne twister seeded from the
// system).
using TRenderJobIdSource = int32_t (*)(int32_t Range);
TRenderJobIdSource SetRenderJobIdSource(TRenderJobIdSource Source);
