// The render queue over real jobs of small documents: start order, parallel
// starts, deletion, backups, the crash guard of the restored queue, the
// sound of long jobs and the timer.

#include "render/FracRenderManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include "Cocoa/OVBase.h"
#include "general/GenSetup.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "render/FracRenderBackup.h"
#include "render/FracRenderData.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/render/FracRenderJobTestSupport.h"

using namespace render_test;

namespace {

// A job that runs a hook when it begins to save its image.
class THookedJob : public TRenderJob {
public:
  std::function<void(THookedJob& Job)> OnSave;

protected:
  void SaveImage() override {
    if (OnSave) OnSave(*this);
    TRenderJob::SaveImage();
  }
};

std::vector<std::string>& SoundsPlayed() {
  static std::vector<std::string> Sounds;
  return Sounds;
}
std::mutex SoundLock;
void RecordSound(const std::string& FileName) {
  std::lock_guard Guard(SoundLock);
  SoundsPlayed().push_back(FileName);
}

std::vector<int32_t>& IdQueue() {
  static std::vector<int32_t> Ids;
  return Ids;
}
int32_t QueuedIds(int32_t Range) {
  if (IdQueue().empty()) return Range - 1;
  const int32_t Id = IdQueue().front();
  IdQueue().erase(IdQueue().begin());
  return Id;
}

class FracRenderManagerTest : public TRenderFixture {
protected:
  FracRenderManagerTest() : TRenderFixture("com.korvexalinth.rendermanager.test/") {}

  void SetUp() override {
    TRenderFixture::SetUp();
    // The manager's timer is the class library's, as in the program.
    FOldServices = SetWindowingServices(&GetFrameworkWindowingServices());
    FOldSound = SetRenderSoundPlayer(&RecordSound);
    FMemory = std::make_unique<TMemoryOverride>(MemoryForRows(8, 2, 2000));
    SoundsPlayed().clear();
  }
  void TearDown() override {
    SetRenderSoundPlayer(FOldSound);
    FMemory.reset();
    SetRenderJobIdSource(nullptr);
    SetWindowingServices(FOldServices);
    TRenderFixture::TearDown();
  }

  // A small job; Large makes one that runs until it is stopped.
  std::unique_ptr<THookedJob> NewJob(const std::string& Name, bool Large = false) {
    auto Job = std::make_unique<THookedJob>();
    // Blocks of 8 rows: a large job has thousands and never ends in a test.
    const int32_t W = Large ? 2000 : 16, H = Large ? 80000 : 12;
    Fill(*Job, Document("Set", W, H), W, H);
    Job->SetJobName(Name);
    Job->SetDestination(OutFolder + Name + ".png");
    return Job;
  }

  // Counts the manager's notifications.
  struct TListener {
    std::atomic<int32_t> Count{0};
    void Changed(TObject*) { ++Count; }
  };

  static int32_t IndexOfName(TRenderManager& Manager, const std::string& Name) {
    std::lock_guard Guard(Manager);
    for (int32_t I = 0; I < Manager.GetCount(); ++I)
      if (Manager.GetJob(I)->GetJobName() == Name) return I;
    return -1;
  }

  static int32_t StoredLoadAttempts() {
    auto Reader = GetConfigManager()->CreateReader("Render");
    return Reader->GetSerializer()->SerializeInteger("LoadAttempts", 0, -1);
  }
  static void StoreLoadAttempts(int32_t Value) {
    auto Writer = GetConfigManager()->CreateWriter("Render");
    Writer->GetSerializer()->SerializeInteger("LoadAttempts", Value, 0);
  }

  TRenderSoundPlayer FOldSound = nullptr;
  const TWindowingServices* FOldServices = nullptr;
  std::unique_ptr<TMemoryOverride> FMemory;
};

TEST_F(FracRenderManagerTest, JobsRunOneAfterTheOtherAndLeaveTheQueue) {
  TListener Listener;
  {
    TRenderManager Manager;
    Manager.AddListener(TNotifyEvent(&Listener, &TListener::Changed));
    Manager.AddJob(NewJob("A"));
    Manager.AddJob(NewJob("B"));
    {
      std::lock_guard Guard(Manager);
      // B was added while A ran, or after A finished and left.
      if (Manager.GetCount() == 2) {
        EXPECT_EQ(Manager.GetJob(1)->GetStatus(), rsIdle);
      }
    }
    EXPECT_TRUE(WaitUntil([&] { return Manager.GetCount() == 0; }));
    EXPECT_TRUE(std::filesystem::exists(OutFolder + "A.png"));
    EXPECT_TRUE(std::filesystem::exists(OutFolder + "B.png"));
    // Two additions, two finished jobs.
    EXPECT_TRUE(WaitUntil([&] { return Listener.Count.load() == 4; }));
    EXPECT_EQ(GetConfigManager()->GetRender()->GetJobCount(), 0);
    Manager.RemoveListener(TNotifyEvent(&Listener, &TListener::Changed));
  }
  EXPECT_TRUE(std::filesystem::is_empty(SystemFolder));
}

TEST_F(FracRenderManagerTest, AJobAddedWhileAnotherRunsWaitsAndAStartedOneRunsBeside) {
  TRenderManager Manager;
  Manager.AddJob(NewJob("Large", true));
  Manager.AddJob(NewJob("Small"));
  const int32_t Small = IndexOfName(Manager, "Small");
  ASSERT_EQ(Small, 1);
  EXPECT_NE(Manager.GetJob(0)->GetStatus(), rsIdle);
  EXPECT_EQ(Manager.GetJob(1)->GetStatus(), rsIdle);
  EXPECT_TRUE(GetConfigManager()->GetRender()->GetJobCalculating(0));
  EXPECT_FALSE(GetConfigManager()->GetRender()->GetJobCalculating(1));
  Manager.StartJob(1);
  EXPECT_TRUE(WaitUntil([&] { return Manager.GetCount() == 1; }));
  EXPECT_EQ(Manager.GetJob(0)->GetJobName(), "Large");
  Manager.PauseJob(0);
  EXPECT_EQ(Manager.GetJob(0)->GetStatus(), rsIdle);
  EXPECT_FALSE(GetConfigManager()->GetRender()->GetJobCalculating(0));
}

TEST_F(FracRenderManagerTest, DeletingARunningJobStartsTheNextIdleJobAfterIt) {
  TRenderManager Manager;
  Manager.AddJob(NewJob("Idle before", true));
  Manager.PauseJob(0);
  Manager.AddJob(NewJob("Running", true));
  Manager.StartJob(1);
  Manager.AddJob(NewJob("Next", true));
  Manager.AddJob(NewJob("After", true));
  const int32_t RunningId = Manager.GetJob(1)->GetJobId();
  ASSERT_TRUE(std::filesystem::exists(MakeDataFileName(RunningId, RenderHeaderFileIndex)));
  Manager.DeleteJob(1);
  ASSERT_EQ(Manager.GetCount(), 3);
  EXPECT_EQ(Manager.GetJob(0)->GetStatus(), rsIdle);
  EXPECT_EQ(Manager.GetJob(1)->GetJobName(), "Next");
  EXPECT_NE(Manager.GetJob(1)->GetStatus(), rsIdle);
  EXPECT_EQ(Manager.GetJob(2)->GetStatus(), rsIdle);
  for (const auto& Entry : std::filesystem::directory_iterator(SystemFolder))
    EXPECT_NE(Entry.path().filename().string().substr(0, 4), MakeDataFileName(RunningId, "").substr(SystemFolder.size(), 4));
  Manager.MoveJob(2, 0);
  EXPECT_EQ(Manager.GetJob(0)->GetJobName(), "After");
  EXPECT_EQ(GetConfigManager()->GetRender()->GetJobId(0), Manager.GetJob(0)->GetJobId());
}

TEST_F(FracRenderManagerTest, NewIdsAreNeitherQueuedNorOnDisk) {
  SetRenderJobIdSource(&QueuedIds);
  TRenderManager Manager;
  IdQueue() = {5};
  // A job that cannot finish (and leave with its files) before it pauses.
  Manager.AddJob(NewJob("Five", true));
  Manager.PauseJob(0);
  std::filesystem::copy_file(MakeDataFileName(5, RenderHeaderFileIndex), MakeDataFileName(9, RenderHeaderFileIndex));
  IdQueue() = {5, 9, 5, 11};
  EXPECT_EQ(Manager.NewJobId(), 11);
  EXPECT_EQ(Manager.GetJob(0)->GetJobId(), 5);
}

TEST_F(FracRenderManagerTest, BackupsRestoreUnderNewIdsAndFailedRestoresLeaveNoFile) {
  TRenderManager Manager;
  Manager.AddJob(NewJob("Large", true));
  const std::string Backup = Home.Folder + "/Job.krj";
  Manager.BackupJob(0, Backup);
  // A running job runs on after its backup.
  EXPECT_NE(Manager.GetJob(0)->GetStatus(), rsIdle);
  Manager.PauseJob(0);
  Manager.RestoreBackup(Backup);
  Manager.RestoreBackup(Backup);
  ASSERT_EQ(Manager.GetCount(), 3);
  std::set<int32_t> Ids;
  for (int32_t I = 0; I < 3; ++I) {
    Ids.insert(Manager.GetJob(I)->GetJobId());
    EXPECT_EQ(Manager.GetJob(I)->GetJobName(), "Large");
    Manager.PauseJob(I);
  }
  EXPECT_EQ(Ids.size(), 3u);
  const auto Files = [&] {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(SystemFolder)) Names.insert(Entry.path().string());
    return Names;
  };
  const auto Before = Files();
  // A backup without a header file copies but does not load; a damaged one
  // does not copy.
  const std::string Headless = Home.Folder + "/Headless.krj";
  {
    TRenderBackup(0xBEEF).Save(Headless);  // no files at all: no records
  }
  EXPECT_THROW(Manager.RestoreBackup(Headless), ERenderBackupError);
  std::string Data = utils_test::ReadFile(Backup);
  utils_test::WriteFile(Headless, Data.substr(0, 4) + std::string("\1\0\0\0", 4) + Data.substr(8));
  EXPECT_THROW(Manager.RestoreBackup(Headless), ERenderBackupError);
  // The header record replaced by a block's index: the files copy, the job
  // does not load, and the copies go.
  const int32_t BlockIndex = 0;
  std::memcpy(Data.data() + 12, &BlockIndex, 4);
  utils_test::WriteFile(Headless, Data);
  EXPECT_THROW(Manager.RestoreBackup(Headless), ERenderError);
  EXPECT_EQ(Files(), Before);
  EXPECT_EQ(Manager.GetCount(), 3);
}

TEST_F(FracRenderManagerTest, RestoredQueueResumesActiveJobsOnlyWhileLoadAttemptsStayBelowTwo) {
  int32_t Id, IdleId;
  {
    TRenderManager Manager;
    Manager.AddJob(NewJob("Large", true));
    Manager.AddJob(NewJob("Idle"));
    Id = Manager.GetJob(0)->GetJobId();
    IdleId = Manager.GetJob(1)->GetJobId();
    // The queue as the program leaves it: the first job marked active.
    Manager.GetJob(0)->Stop();
    Manager.SaveQueue();
    GetConfigManager()->GetRender()->SetJobCalculating(0, true);
    GetConfigManager()->Save();
  }
  // Starts after crashes: the destructor's reset is undone each time.
  for (int32_t Stored : {0, 1, 2}) {
    SCOPED_TRACE("stored attempts " + std::to_string(Stored));
    StoreLoadAttempts(Stored);
    TRenderManager Manager;
    Manager.DeferredStart(nullptr);
    EXPECT_EQ(Manager.GetLoadAttempts(), Stored + 1);
    EXPECT_EQ(StoredLoadAttempts(), Stored + 1);
    ASSERT_EQ(Manager.GetCount(), 2);
    EXPECT_EQ(Manager.GetJob(0)->GetJobId(), Id);
    EXPECT_EQ(Manager.GetJob(0)->GetStatus() != rsIdle, Stored + 1 < 2);
    EXPECT_EQ(Manager.GetJob(1)->GetStatus(), rsIdle);
  }
  // A normal end resets the count; so do a save of the queue and the timer.
  EXPECT_EQ(StoredLoadAttempts(), 0);
  {
    StoreLoadAttempts(1);
    TRenderManager Manager;
    Manager.LoadSettings();
    EXPECT_EQ(StoredLoadAttempts(), 2);
    Manager.SaveQueue();
    EXPECT_EQ(StoredLoadAttempts(), 0);
    Manager.LoadSettings();
    EXPECT_EQ(StoredLoadAttempts(), 1);
    EXPECT_TRUE(Manager.GetTimer().GetEnabled());
    EXPECT_EQ(Manager.GetTimer().GetInterval(), 90000u);
    Manager.GetTimer().Fire();
    EXPECT_EQ(StoredLoadAttempts(), 1);
    OVApplicationProcessMessages();
    EXPECT_EQ(StoredLoadAttempts(), 0);
    EXPECT_FALSE(Manager.GetTimer().GetEnabled());
    // A job whose files are gone is dropped.
    DeleteRenderDataFiles(Id);
    TRenderConfiguration* Render = GetConfigManager()->GetRender();
    Render->SetJobCount(2);
    Render->SetJobId(0, Id);
    Render->SetJobId(1, IdleId);
    Manager.RestoreJobs();
    ASSERT_EQ(Manager.GetCount(), 1);
    EXPECT_EQ(Manager.GetJob(0)->GetJobName(), "Idle");
  }
  // In server mode nothing is restored.
  TRenderManager::SetServerMode(true);
  {
    TRenderManager Manager;
    Manager.DeferredStart(nullptr);
    EXPECT_EQ(Manager.GetCount(), 0);
  }
  TRenderManager::SetServerMode(false);
}

TEST_F(FracRenderManagerTest, OnlyJobsThatRanMoreThanAMinutePlayTheSound) {
  GetConfigManager()->GetRender()->SoundEnabled = true;
  GetConfigManager()->GetRender()->SoundFile = "Done.wav";
  TRenderManager Manager;
  for (double Seconds : {59.0, 61.0}) {
    auto Job = NewJob("Timed");
    Job->OnSave = [Seconds](THookedJob& J) { J.GetTimer().SetElapsed(Seconds / 86400); };
    Manager.AddJob(std::move(Job));
    EXPECT_TRUE(WaitUntil([&] { return Manager.GetCount() == 0; }));
  }
  std::lock_guard Guard(SoundLock);
  EXPECT_EQ(SoundsPlayed(), std::vector<std::string>{"Done.wav"});
}

TEST_F(FracRenderManagerTest, DestroyingTheManagerStopsAndFreesItsJobs) {
  auto Manager = std::make_unique<TRenderManager>();
  Manager->AddJob(NewJob("Large", true));
  Manager->AddJob(NewJob("Large 2", true));
  Manager->StartJob(1);
  EXPECT_NE(Manager->GetJob(1)->GetStatus(), rsIdle);
  Manager.reset();
  // The jobs' files stay for the next start.
  EXPECT_FALSE(std::filesystem::is_empty(SystemFolder));
}

}  // namespace
