/*
 * Tests the render queue window at two levels. The first tests call plain functions with tables
 * and hand-filled job snapshots: which commands a selection allows, which text a job's phase
 * gives, which image a list button gets and which file names count as fractals. The fixture then
 * drives the window's own click handlers over a render manager with jobs that really calculate.
 * Window, manager and the table of replaceable actions are shared by a test and its fixture, and a
 * change of the queue reaches the window's list with the next RefreshList, so the tests call that
 * before they compare.
 */
#include "ui/ToolRender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "render/FracRenderManager.h"
#include "tests/render/FracRenderJobTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/UiUtils.h"

namespace {

// A selection counts only within 0 to Count - 1: index 3 of 3 gives the same commands as -1, and
// the timer stays off although ActiveJob is true. Moving up needs an index above 0 and moving down
// one below Count - 1, so index 2 of 3 can only move up and a lone job can do neither. Delete
// needs a valid selection but no idle job.
TEST(ToolRenderCommands, FollowTheSelectionAndTheJobsState) {
  struct TCase {
    const char* What;
    int32_t Selected, Count;
    bool ActiveJob;
    bool PauseVisible, PauseEnabled, StartVisible, DeleteEnabled, MoveUp, MoveDown, Timer;
  };
  const TCase Cases[] = {
      // An empty queue keeps Pause in place, disabled; Start stays hidden.
      {"empty queue", -1, 0, false, true, false, false, false, false, false, false},
      {"no selection", -1, 3, false, true, false, false, false, false, false, false},
      {"selection past the queue", 3, 3, true, true, false, false, false, false, false, false},
      {"idle first of three", 0, 3, false, false, true, true, true, false, true, false},
      {"idle last of three", 2, 3, false, false, true, true, true, true, false, false},
      {"active first of three", 0, 3, true, true, true, false, true, false, true, true},
      {"active last of three", 2, 3, true, true, true, false, true, true, false, true},
      {"the only job, idle", 0, 1, false, false, true, true, true, false, false, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TRenderToolCommands C = RenderToolCommands(Case.Selected, Case.Count, Case.ActiveJob);
    EXPECT_EQ(C.PauseVisible, Case.PauseVisible);
    EXPECT_EQ(C.PauseEnabled, Case.PauseEnabled);
    EXPECT_EQ(C.StartVisible, Case.StartVisible);
    // Exactly one of Start and Pause shows.
    EXPECT_NE(C.StartVisible, C.PauseVisible);
    EXPECT_EQ(C.DeleteEnabled, Case.DeleteEnabled);
    EXPECT_EQ(C.MoveUpEnabled, Case.MoveUp);
    EXPECT_EQ(C.MoveDownEnabled, Case.MoveDown);
    EXPECT_EQ(C.TimerEnabled, Case.Timer);
  }
}

TEST(ToolRenderStatus, WithoutAJobEverythingIsEmptyAndTheLabelsAreDisabled) {
  const TRenderToolStatus S = RenderToolStatus(nullptr);
  for (const std::string* Text : {&S.Status, &S.Elapsed, &S.Remaining, &S.Pixels, &S.Source, &S.Destination})
    EXPECT_EQ(*Text, "");
  EXPECT_EQ(S.Position, 0);
  EXPECT_FALSE(S.Enabled);
}

// The status alone does not decide the text. An rsIdle job reads as Paused, Waiting or Not saved,
// depending on Calculating and SaveError, and rsFinished still reads as Saving.
TEST(ToolRenderStatus, TheStatusTextFollowsTheJobsPhase) {
  struct TCase {
    TRenderStatus Status;
    TRenderMode Mode;
    // With rsIdle this tells a job stopped midway (true, Paused) from one that has not begun to
    // calculate (false, Waiting).
    bool Calculating;
    // A fraction of 1, shown as a percentage with two decimals: 0.1234 gives 12.34%.
    double Progress;
    const char* FrameText;
    const char* Expected;
    // The default lets the rows without a failed save leave this member out; the last row sets it.
    const char* SaveError = "";
  };
  const TCase Cases[] = {
      {rsCalculating, rmParameters, true, 0.1234, "Frame 2/10 (45.0%)", "Calculating (12.34%) - Frame 2/10 (45.0%)"},
      // A still image has no frame text and no dash.
      {rsCalculating, rmParameters, true, 0.5, "", "Calculating (50.00%)"},
      // Stopped in the middle of the calculation: paused, with the entry.
      {rsIdle, rmParameterFile, true, 0.25, "", "Paused 2 of 5 (25.00%)"},
      {rsLoading, rmParameterFile, false, 0, "", "Loading 2 of 5..."},
      {rsLoading, rmParameters, false, 0, "", "Loading..."},
      {rsSaving, rmParameters, false, 1, "", "Saving..."},
      {rsFinished, rmParameterFile, false, 1, "", "Saving 2 of 5..."},
      {rsIdle, rmParameters, false, 0, "", "Waiting"},
      // A save that failed leaves the job idle with its calculation: the
      // reason shows, not a wait for nothing.
      {rsIdle, rmParameters, false, 1, "", "Not saved: Could not create the file", "Could not create the file"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    TRenderJobSnapshot Job;
    Job.Status = Case.Status;
    Job.Mode = Case.Mode;
    // The index counts from 0 and the text from 1, so index 1 of 5 reads as "2 of 5". Every row
    // sets the pair, but it shows only in the rows with rmParameterFile.
    Job.EntryIndex = 1;
    Job.EntryCount = 5;
    Job.Calculating = Case.Calculating;
    Job.Progress = Case.Progress;
    Job.FrameText = Case.FrameText;
    Job.SaveError = Case.SaveError;
    EXPECT_EQ(RenderToolStatus(&Job).Status, Case.Expected);
  }
}

TEST(ToolRenderStatus, TheValuesOfASelectedJob) {
  TRenderJobSnapshot Job;
  // The bar's position has a field of its own and is expected unchanged; Progress is not set here.
  Job.ProgressPosition = 37;
  Job.ElapsedText = "0:01:02";
  Job.RemainingText = "0:03:04";
  Job.Speed = 12345.678;
  Job.Source = "Spiral (Examples.kpr)";
  Job.Destination = "/home/user/Pictures/Spiral.png";
  const TRenderToolStatus S = RenderToolStatus(&Job);
  EXPECT_TRUE(S.Enabled);
  EXPECT_EQ(S.Position, 37);
  EXPECT_EQ(S.Elapsed, "0:01:02");
  EXPECT_EQ(S.Remaining, "0:03:04");
  // Rounded to two decimals, without a thousands separator.
  EXPECT_EQ(S.Pixels, "12345.68");
  EXPECT_EQ(S.Source, "Spiral (Examples.kpr)");
  // The expected text goes through PathToDisplay instead of being a literal, so the check holds
  // whatever form that function gives a path.
  EXPECT_EQ(S.Destination, PathToDisplay(Job.Destination));
}

TEST(ToolRenderList, ButtonImagesAndFractalFileNames) {
  EXPECT_EQ(RenderToolButtonImage(0, rmParameters, rsIdle), 37);
  EXPECT_EQ(RenderToolButtonImage(0, rmParameterFile, rsCalculating), 38);
  // Button 1 marks a job at work: 52 both while it calculates and while it loads, and -1 for an
  // idle one.
  EXPECT_EQ(RenderToolButtonImage(1, rmParameters, rsCalculating), 52);
  EXPECT_EQ(RenderToolButtonImage(1, rmParameters, rsLoading), 52);
  EXPECT_EQ(RenderToolButtonImage(1, rmParameters, rsIdle), -1);

  // Only the extension at the very end counts, in any mix of upper and lower case. A name without
  // the dot, a further extension behind it or a folder called a.kxr does not make a fractal file.
  const std::pair<const char*, bool> Names[] = {
      {"/a/A.KXR", true}, {"/a/b.kxr", true}, {"/a/b.KxR", true},    {"/a/b.kpr", false},
      {"/a/kxr", false},  {"/a/b.kxr.bak", false}, {"/a.kxr/b", false}, {"", false},
  };
  for (const auto& [Name, Fractal] : Names) EXPECT_EQ(IsRenderFractalFileName(Name), Fractal) << Name;
}

}  // namespace

// The window without a display over a queue of real render jobs of small
// documents, writing real files: nothing is posted, so the tests refresh the
// list as the posted notice would.
class ToolRenderQueue : public render_test::TRenderFixture {
protected:
  ToolRenderQueue() : TRenderFixture("com.korvexalinth.toolrender.test/") {}
  // The order matters: the form class is given the manager before the window is fetched from the
  // tool manager, so that the window works on this test's queue.
  void SetUp() override {
    TRenderFixture::SetUp();
    StartClassLibrary();
    // An Application that already exists is used as it is; TearDown frees only one that was made
    // here.
    FMadeApplication = Application == nullptr;
    if (FMadeApplication) CreateApplication();
    // Made before the manager and released after it, so the override is in force for the manager's
    // whole life.
    FMemory = std::make_unique<render_test::TMemoryOverride>(render_test::MemoryForRows(8, 2, 2000));
    Manager = std::make_unique<TRenderManager>();
    TRenderToolForm::SetManagerForTesting(Manager.get());
    Tools = std::make_unique<TToolManager>(nullptr);
    Window = dynamic_cast<TRenderToolForm*>(Tools->RegisterTool<TRenderToolForm>()->GetForm());
    // A fatal failure in SetUp keeps the test body from running, so the tests may use Window
    // without a null check.
    ASSERT_NE(Window, nullptr);
    Window->List->SetBounds(0, 0, 200, 240);
    // The actions are one shared table that tests overwrite; this copy lets TearDown put the
    // former entries back.
    FFormerActions = RenderToolActions();
  }
  // Undoes SetUp from the end. The actions go back first, because those set by a test hold
  // references to its local variables, which are gone by now. The tools go before the manager
  // their window shows, and the form class lets go of the manager before it is destroyed.
  void TearDown() override {
    RenderToolActions() = FFormerActions;
    Tools.reset();
    TRenderToolForm::SetManagerForTesting(nullptr);
    Manager.reset();
    FMemory.reset();
    if (FMadeApplication) FreeApplication();
    TRenderFixture::TearDown();
  }
  // A job of a small document; a large one runs until it is stopped.
  std::unique_ptr<TRenderJob> NewJob(const std::string& Name, bool Large = false) {
    auto Job = std::make_unique<TRenderJob>();
    // The large size has 160 million pixels against 192 for the small one, so the job is still
    // calculating when a test pauses, backs up or deletes it.
    const int32_t W = Large ? 2000 : 16, H = Large ? 80000 : 12;
    Fill(*Job, Document("Set", W, H), W, H);
    Job->SetJobName(Name);
    // The file is named after the job, so jobs with different names write to different files.
    Job->SetDestination(OutFolder + Name + ".png");
    return Job;
  }
  // Reads the window's list and not the manager, so it answers the state of the last refresh: a
  // job deleted straight from the manager is still named here.
  std::vector<std::string> Items() const {
    std::vector<std::string> Names;
    for (int32_t I = 0; I < Window->List->GetItems().GetCount(); ++I) Names.push_back(Window->List->GetItems().Get(I));
    return Names;
  }
  void Select(int32_t Index) {
    // The click handler is called by hand after the index is set, as the checks on buttons and
    // captions need them to follow the new selection.
    Window->List->SetItemIndex(Index);
    Window->ListClick(nullptr);
  }
  // Until the job at Index calculates (not loading any more).
  bool UntilCalculating(int32_t Index) {
    // Both conditions are needed, since a paused job keeps Calculating while its status is idle. A
    // snapshot that cannot be taken counts as not yet calculating.
    return render_test::WaitUntil([&] {
      TRenderJobSnapshot Job;
      return RenderJobSnapshot(*Manager, Index, Job) && Job.Calculating && Job.Status == rsCalculating;
    });
  }

  std::unique_ptr<TRenderManager> Manager;
  std::unique_ptr<TToolManager> Tools;
  // Not owned here; it comes from Tools and must not be used once TearDown has reset that.
  TRenderToolForm* Window = nullptr;

private:
  bool FMadeApplication = false;
  std::unique_ptr<render_test::TMemoryOverride> FMemory;
  TRenderToolActions FFormerActions;
};

TEST_F(ToolRenderQueue, TheListFollowsTheQueueAndItsSelectionRules) {
  EXPECT_TRUE(Items().empty());
  EXPECT_TRUE(Window->PauseButton->GetVisible());
  EXPECT_FALSE(Window->PauseButton->GetEnabled());
  EXPECT_FALSE(Window->StartButton->GetVisible());
  EXPECT_FALSE(Window->StatusLabel->GetEnabled());
  EXPECT_EQ(Window->StartButton->GetLeft(), Window->PauseButton->GetLeft()) << "one place for both";

  // A job that starts at once is selected.
  Manager->AddJob(NewJob("A", true));
  Window->RefreshList();
  EXPECT_EQ(Items(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(Window->List->GetItemIndex(), 0);
  EXPECT_TRUE(Window->PauseButton->GetEnabled());
  EXPECT_TRUE(Window->Timer->GetEnabled());
  EXPECT_TRUE(Window->StatusLabel->GetEnabled());
  EXPECT_EQ(Window->SourceValue->GetCaption(), "Test");
  EXPECT_EQ(Window->DestinationValue->GetCaption(), PathToDisplay(OutFolder + "A.png"));

  // One queued behind the running job leaves the selection where it was.
  Manager->AddJob(NewJob("B"));
  Window->RefreshList();
  EXPECT_EQ(Items(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Window->List->GetItemIndex(), 0);
  int32_t Image = -1;
  bool Enabled = false;
  Window->ListButtonGet(nullptr, 0, 1, Image, Enabled);
  EXPECT_EQ(Image, 52) << "the running mark";
  EXPECT_TRUE(Enabled);
  // Image still holds 52 from the call before. With -1 put back, the check holds whether the
  // handler writes -1 or leaves the value alone.
  Image = -1;
  Window->ListButtonGet(nullptr, 1, 1, Image, Enabled);
  EXPECT_EQ(Image, -1);
  Window->ListButtonGet(nullptr, 1, 0, Image, Enabled);
  EXPECT_EQ(Image, 37);

  // B waits as the last of two: Start takes the place of Pause, it can only move up, and the timer
  // stops because it follows the selected job, although A is still running.
  Select(1);
  EXPECT_FALSE(Window->PauseButton->GetVisible());
  EXPECT_TRUE(Window->StartButton->GetVisible());
  EXPECT_TRUE(Window->MoveUpItem->GetEnabled());
  EXPECT_FALSE(Window->MoveDownItem->GetEnabled());
  EXPECT_FALSE(Window->Timer->GetEnabled());
  EXPECT_EQ(Window->StatusValue->GetCaption(), "Waiting");

  // Paused while calculating: the status says so with its share done.
  ASSERT_TRUE(UntilCalculating(0));
  Select(0);
  // The wait above is needed: a job stopped while still loading has no calculation yet and would
  // read Waiting instead of Paused.
  Window->PauseItemClick(nullptr);
  Window->RefreshList();
  // rfind from position 0 is a test for the prefix; the percentage behind it depends on how far
  // the job came.
  EXPECT_EQ(Window->StatusValue->GetCaption().rfind("Paused (", 0), 0u) << Window->StatusValue->GetCaption();
  EXPECT_TRUE(Window->StartButton->GetVisible());

  // Nothing runs now: a new job starts at once and takes the selection.
  Manager->AddJob(NewJob("C", true));
  Window->RefreshList();
  EXPECT_EQ(Window->List->GetItemIndex(), 2);
  // C swaps places with B: from index 2 to 1.
  Window->MoveUpItemClick(nullptr);
  Window->RefreshList();
  EXPECT_EQ(Items(), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(Window->List->GetItemIndex(), 1) << "the selection follows the job";

  // Delete asks about the selected job; No keeps it.
  TShellAlertRecorder Alerts;
  // The answers are used up in order, so the first Delete gets No and the second Yes. Both
  // questions are recorded.
  Alerts.Answers = {mrNo, mrYes};
  Window->DeleteItemClick(nullptr);
  Window->RefreshList();
  EXPECT_EQ(Items(), (std::vector<std::string>{"A", "C", "B"}));
  Window->DeleteItemClick(nullptr);
  Window->RefreshList();
  EXPECT_EQ(Items(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Alerts.Questions, (std::vector<std::string>{"Are you sure you want to delete the job 'C'?",
                                                        "Are you sure you want to delete the job 'C'?"}));
  // C left from index 1 and B moved up into its place, so the same index now selects B.
  EXPECT_EQ(Window->List->GetItemIndex(), 1);

  // The selected job leaves the queue before its notice is handled: the
  // commands on the stale selection do nothing.
  Manager->DeleteJob(1);
  ASSERT_EQ(Items(), (std::vector<std::string>{"A", "B"}));
  EXPECT_NO_THROW(Window->StartItemClick(nullptr));
  EXPECT_NO_THROW(Window->PauseItemClick(nullptr));
  Window->RefreshList();
  EXPECT_EQ(Items(), (std::vector<std::string>{"A"}));
}

TEST_F(ToolRenderQueue, BackupsRestoreFromRealFilesAndFailuresWarnWithoutChangingTheQueue) {
  std::vector<std::string> Answers;
  // Takes the place of the file dialog: it hands out the next answer and reports a choice, or
  // reports a cancel when none is left. Each answer serves one dialog.
  RenderToolActions().RunDialog = [&](TOpenDialog& Dialog) {
    if (Answers.empty()) return false;
    Dialog.SetFileName(Answers.front());
    Answers.erase(Answers.begin());
    return true;
  };
  TFolderConfiguration* Folders = GetConfigManager()->GetFolder();
  // With this set, the folder of the chosen backup becomes the export folder, which is checked
  // after the first backup.
  Folders->RememberExportFolder = true;
  TShellAlertRecorder Alerts;
  Manager->AddJob(NewJob("A", true));
  Window->RefreshList();
  ASSERT_TRUE(UntilCalculating(0));

  // A backup of the running job, into a real file.
  const std::string Backup = OutFolder + "A.krj";
  Answers = {Backup};
  Window->BackupItemClick(nullptr);
  EXPECT_TRUE(Alerts.Questions.empty());
  ASSERT_TRUE(std::filesystem::exists(Backup));
  EXPECT_EQ(Folders->GetFolder(foExport), OutFolder);

  // A target that cannot be written: the warning, no file.
  std::ofstream(OutFolder + "plain") << "x";
  Answers = {OutFolder + "plain/A.krj"};
  Window->BackupItemClick(nullptr);
  EXPECT_EQ(Alerts.Questions,
            (std::vector<std::string>{"Could not create a backup copy of the job. The destination drive may be full."}));
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "plain/A.krj"));

  // The backup restores as a second job; a damaged file warns and adds none.
  Alerts.Questions.clear();
  Answers = {Backup};
  Window->RestoreItemClick(nullptr);
  Window->RefreshList();
  EXPECT_TRUE(Alerts.Questions.empty());
  EXPECT_EQ(Items(), (std::vector<std::string>{"A", "A"}));
  // The stream is a temporary and closes at the end of the statement, so the content is on file
  // before the restore reads it.
  std::ofstream(OutFolder + "Bad.krj", std::ios::binary) << "no job";
  Answers = {OutFolder + "Bad.krj"};
  Window->RestoreItemClick(nullptr);
  Window->RefreshList();
  EXPECT_EQ(Alerts.Questions, (std::vector<std::string>{"Could not restore the job '" + OutFolder + "Bad.krj'."}));
  EXPECT_EQ(Items().size(), 2u);
  // The running one goes; the restored copy is left.
  Select(0);
  Alerts.Answers = {mrYes};
  Window->DeleteItemClick(nullptr);
  Window->RefreshList();
  ASSERT_EQ(Items().size(), 1u);
  // The copy moved from index 1 to 0 and is selected.
  EXPECT_EQ(Window->List->GetItemIndex(), 0);
  // Cancelled dialogs do nothing.
  Window->RestoreItemClick(nullptr);
  Window->BackupItemClick(nullptr);
  EXPECT_EQ(Items().size(), 1u);
}

TEST_F(ToolRenderQueue, TheAddCommandsHandEveryChosenFileOnInOrder) {
  std::vector<std::string> Calls;
  // Both actions only record their call, and the prefix shows which command handed the file on.
  RenderToolActions().RenderFractalFile = [&](const std::string& File) { Calls.push_back("fractal " + File); };
  RenderToolActions().RenderParameterFile = [&](const std::string& File) { Calls.push_back("parameters " + File); };
  std::vector<std::string> Chosen;
  std::string StartFolder;
  // Plays a dialog with several files chosen: it notes the folder the dialog would open in, gives
  // the first file as the file name and lists the whole choice in Files.
  RenderToolActions().RunDialog = [&](TOpenDialog& Dialog) {
    StartFolder = Dialog.GetInitialDir();
    if (Chosen.empty()) return false;
    Dialog.SetFileName(Chosen.front());
    Dialog.GetFiles().Clear();
    for (const std::string& File : Chosen) Dialog.GetFiles().Add(File);
    return true;
  };
  TFolderConfiguration* Folders = GetConfigManager()->GetFolder();
  Folders->RememberFractalFolder = true;
  // The two folders differ, so a command that opens its dialog in the other one's folder is
  // noticed.
  Folders->SetFolder(foFractal, "/start/fractals/");
  Folders->SetFolder(foParameters, "/start/parameters/");

  Chosen = {OutFolder + "One.kxr", OutFolder + "Two.kxr"};
  Window->AddFractalItemClick(nullptr);
  EXPECT_EQ(StartFolder, "/start/fractals/");
  EXPECT_EQ(Folders->GetFolder(foFractal), OutFolder) << "remembered";
  // These files lie outside the stored parameter folder, so a command that stored their folder
  // would change the value checked below.
  Chosen = {"/p/A.kpr", "/p/B.kpr"};
  Window->AddParameterFileItemClick(nullptr);
  EXPECT_EQ(StartFolder, "/start/parameters/");
  EXPECT_EQ(Folders->GetFolder(foParameters), "/start/parameters/") << "never stored";
  Chosen.clear();
  // An empty choice cancels the dialog, so Calls stays at the four entries of the two commands
  // before.
  Window->AddFractalItemClick(nullptr);
  EXPECT_EQ(Calls, (std::vector<std::string>{"fractal " + OutFolder + "One.kxr", "fractal " + OutFolder + "Two.kxr",
                                             "parameters /p/A.kpr", "parameters /p/B.kpr"}));
}
