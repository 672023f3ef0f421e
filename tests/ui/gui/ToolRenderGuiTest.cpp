// The Render tool window on a display, over the application's render queue
// with real jobs of small documents: docked in the dock bar of a document
// window that is never shown, it follows the queue only through its posted
// notice (also for a job that finished on its own thread) and stays docked;
// the selection rules of new jobs; the drop handlers; a ".krj" opened as a
// document shows the tool. Floating and shown, the progress bar shows the
// selected job's progress.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "general/GenFileTypes.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "render/FracRenderManager.h"
#include "tests/render/FracRenderJobTestSupport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormBrowse.h"
#include "ui/FormDocument.h"
#include "ui/FormMain.h"
#include "ui/ToolRender.h"
#include "ui/UiOpenDocument.h"

namespace {

// The main window as the document commands see it: the tool manager.
class TRenderMainWindow : public TForm, public IMainWindow {
public:
  explicit TRenderMainWindow(TComponent* Owner) : TForm(Owner), Tools(this) {}
  TMainMenu* GetMainWindowMenu() override { return nullptr; }
  TToolManager* GetMainToolManager() override { return &Tools; }
  TToolManager Tools;
};

// Holds a job's thread before it saves an image until the test opens it.
struct TRenderGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = false;
  bool Arrived = false;
  void Pass() {
    std::unique_lock Guard(Lock);
    Arrived = true;
    Changed.notify_all();
    Changed.wait(Guard, [&] { return Open; });
  }
  void Release() {
    {
      std::lock_guard Guard(Lock);
      Open = true;
    }
    Changed.notify_all();
  }
  bool HasArrived() {
    std::lock_guard Guard(Lock);
    return Arrived;
  }
};

// Waits at the gate before its HoldAt-th image (an animation saves one per
// frame while it calculates).
class TGatedRenderJob : public TRenderJob {
public:
  TGatedRenderJob(TRenderGate* Gate, int32_t HoldAt) : FGate(Gate), FHoldAt(HoldAt) {}

protected:
  void SaveImage() override {
    if (FGate != nullptr && ++FSaves == FHoldAt) FGate->Pass();
    TRenderJob::SaveImage();
  }

private:
  TRenderGate* FGate;
  int32_t FHoldAt;
  int32_t FSaves = 0;
};

class ToolRenderGuiTest : public render_test::TRenderFixture {
protected:
  ToolRenderGuiTest() : TRenderFixture("com.korvexalinth.toolrender.gui.test/") {}
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    StartClassLibrary();
    StartAdvCtrls();
  }
  static void TearDownTestSuite() { EndAdvCtrls(); }

  void SetUp() override {
    TRenderFixture::SetUp();
    FMemory = std::make_unique<render_test::TMemoryOverride>(render_test::MemoryForRows(8, 2, 2000));
    FFormerActions = RenderToolActions();
    ASSERT_EQ(Application->GetMainForm(), nullptr);
    Main = Application->CreateForm<TRenderMainWindow>();
    ASSERT_EQ(GetMainWindow(), Main);
  }
  void TearDown() override {
    // The jobs leave before the window and the settings they use; a held
    // job first goes on, or stopping it would wait for ever.
    for (const std::unique_ptr<TRenderGate>& Gate : Gates) Gate->Release();
    TRenderManager& Queue = *GetRenderManager();
    while (Queue.GetCount() > 0) Queue.DeleteJob(Queue.GetCount() - 1);
    PumpUntilIdle();
    delete Main;
    Main = nullptr;
    DocumentWindow.reset();
    PumpUntilIdle();
    UnregisterToolWindowClass("TRenderToolForm");
    RenderToolActions() = FFormerActions;
    FMemory.reset();
    TRenderFixture::TearDown();
  }

  // A job of a small document; a large one runs until it is stopped.
  std::unique_ptr<TRenderJob> NewJob(const std::string& Name, bool Large = false, TRenderGate* Gate = nullptr) {
    auto Job = std::make_unique<TGatedRenderJob>(Gate, 1);
    const int32_t W = Large ? 2000 : 16, H = Large ? 80000 : 12;
    Fill(*Job, Document("Set", W, H), W, H);
    Job->SetJobName(Name);
    Job->SetDestination(OutFolder + Name + ".png");
    return Job;
  }
  std::vector<std::string> Items() const {
    std::vector<std::string> Names;
    for (int32_t I = 0; I < Window->List->GetItems().GetCount(); ++I) Names.push_back(Window->List->GetItems().Get(I));
    return Names;
  }

  // An animation of Frames frames held before the image of frame HoldAt.
  std::unique_ptr<TRenderJob> NewHeldAnimation(const std::string& Name, int32_t Frames, int32_t HoldAt,
                                               TRenderGate* Gate) {
    auto Job = std::make_unique<TGatedRenderJob>(Gate, HoldAt);
    Fill(*Job, Document("Set", 64, 48, Frames, true), 64, 48, 1, Frames);
    Job->SetJobName(Name);
    Job->SetDestination(OutFolder + Name + "/" + Name + ".png");
    std::filesystem::create_directories(OutFolder + Name);
    return Job;
  }
  TRenderGate* NewGate() { return Gates.emplace_back(std::make_unique<TRenderGate>()).get(); }

  TRenderMainWindow* Main = nullptr;
  std::vector<std::unique_ptr<TRenderGate>> Gates;
  std::unique_ptr<TForm> DocumentWindow;
  TRenderToolForm* Window = nullptr;

private:
  std::unique_ptr<render_test::TMemoryOverride> FMemory;
  TRenderToolActions FFormerActions;
};

TEST_F(ToolRenderGuiTest, DockedAndHiddenItFollowsTheQueueThroughItsPostedNotice) {
  RegisterToolWindowClass(ToolFormClass<TRenderToolForm>());
  TToolConfig* Config = Main->Tools.RegisterTool<TRenderToolForm>();
  DocumentWindow.reset(CreateForm<TForm>(nullptr));
  auto* Bar = new TAdvDockBar(DocumentWindow.get());
  Bar->SetParent(DocumentWindow.get());
  Bar->SetAlign(alRight);
  Bar->SetManager(&Main->Tools);
  Config->SetDocked(true);
  ASSERT_EQ(Bar->GetToolPanelCount(), 1);
  Window = dynamic_cast<TRenderToolForm*>(Bar->GetToolPanel(0)->GetForm());
  ASSERT_NE(Window, nullptr);
  TRenderManager& Queue = Window->Manager();
  ASSERT_EQ(&Queue, GetRenderManager());
  PumpUntilIdle();

  // A job that finishes on its own thread: the list changes when the loop
  // delivers the notice, never on that thread.
  TRenderGate& Gate = *NewGate();
  Queue.AddJob(NewJob("Small", false, &Gate));
  ASSERT_TRUE(PumpUntil([&] { return Items() == std::vector<std::string>{"Small"}; }));
  PumpUntilIdle();
  const int32_t Refreshes = Window->GetRefreshCount();
  Gate.Release();
  ASSERT_TRUE(render_test::WaitUntil([&] { return Queue.GetCount() == 0; }));
  EXPECT_EQ(Items(), std::vector<std::string>{"Small"});
  EXPECT_EQ(Window->GetRefreshCount(), Refreshes);
  ASSERT_TRUE(PumpUntil([&] { return Items().empty(); }));
  EXPECT_TRUE(std::filesystem::exists(OutFolder + "Small.png"));
  // The notice was no dock request.
  EXPECT_TRUE(Config->GetDocked());
  EXPECT_EQ(Bar->GetToolPanel(0)->GetForm(), Window);

  // A job queued behind a running one keeps the selection; one that starts
  // at once takes it.
  Queue.AddJob(NewJob("First", true));
  ASSERT_TRUE(PumpUntil([&] { return Items().size() == 1; }));
  EXPECT_EQ(Window->List->GetItemIndex(), 0);
  Queue.AddJob(NewJob("Queued"));
  ASSERT_TRUE(PumpUntil([&] { return Items().size() == 2; }));
  EXPECT_EQ(Window->List->GetItemIndex(), 0);
  Queue.PauseJob(0);
  Queue.AddJob(NewJob("Started", true));
  ASSERT_TRUE(PumpUntil([&] { return Items().size() == 3; }));
  EXPECT_EQ(Items(), (std::vector<std::string>{"First", "Queued", "Started"}));
  EXPECT_EQ(Window->List->GetItemIndex(), 2);

  // Dropped on Delete: one question about the dragged (selected) job,
  // answered Yes.
  TRenderDragObject Drag(Window->List);
  bool Accept = false;
  Window->DeleteButtonDragOver(Window->DeleteButton, &Drag, 2, 2, dsDragMove, Accept);
  EXPECT_TRUE(Accept);
  int32_t Questions = 0;
  OVPanelAnswer Yes;
  Yes.Button = 0;
  Yes.Inspect = [&](GtkDialog*) { ++Questions; };
  OVPanelHookQueue(Yes);
  Window->DeleteButtonDragDrop(Window->DeleteButton, &Drag, 2, 2);
  EXPECT_EQ(Questions, 1);
  EXPECT_EQ(OVPanelHookPendingCount(), 0u);
  ASSERT_TRUE(PumpUntil([&] { return Items() == std::vector<std::string>{"First", "Queued"}; }));

  // The browser's drags: entries of a fractal file render the file once,
  // whatever the case of its extension; entries of a parameter file one by
  // one; files of a folder by their type.
  std::vector<std::string> Calls;
  RenderToolActions().RenderFractalFile = [&](const std::string& File) { Calls.push_back("fractal " + File); };
  RenderToolActions().RenderParameterFile = [&](const std::string& File) { Calls.push_back("parameters " + File); };
  RenderToolActions().RenderNamedEntry = [&](const std::string& Entry, const std::string& File) {
    Calls.push_back("entry " + Entry + " of " + File);
  };
  struct TCase {
    const char* Path;
    bool Entries;
    TFileTypeId Type;
    std::vector<std::string> Names;
    std::vector<std::string> Calls;
  };
  const TCase Cases[] = {
      {"/f/A.KXR", true, fiFractal, {"Layer 1", "Layer 2"}, {"fractal /f/A.KXR"}},
      {"/f/B.kpr", true, fiParameters, {"One", "Two"}, {"entry One of /f/B.kpr", "entry Two of /f/B.kpr"}},
      {"/f", false, fiParameters, {"B.kpr"}, {"parameters /f/B.kpr"}},
      {"/f", false, fiFractal, {"A.kxr", "C.kxr"}, {"fractal /f/A.kxr", "fractal /f/C.kxr"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    TBrowseDragObject Browse(Window->List);
    Browse.SetSourcePath(Case.Path);
    Browse.SetEntries(Case.Entries);
    Browse.SetFileType(GetFileTypes().GetFileType(Case.Type));
    for (const std::string& Name : Case.Names) Browse.GetNames().Add(Name);
    Accept = false;
    Window->ListDragOver(Window->List, &Browse, 0, 0, dsDragMove, Accept);
    EXPECT_TRUE(Accept);
    Calls.clear();
    Window->ListDragDrop(Window->List, &Browse, 0, 0);
    EXPECT_EQ(Calls, Case.Calls);
  }
  TBrowseDragObject Gradient(Window->List);
  Gradient.SetFileType(GetFileTypes().GetFileType(fiGradient));
  Window->ListDragOver(Window->List, &Gradient, 0, 0, dsDragMove, Accept);
  EXPECT_FALSE(Accept);
  Window->DeleteButtonDragOver(Window->DeleteButton, &Gradient, 2, 2, dsDragMove, Accept);
  EXPECT_FALSE(Accept);

  // A backup opened as a document joins the queue and shows the tool.
  const std::string Backup = OutFolder + "First.krj";
  Queue.BackupJob(0, Backup);
  Config->Hide();
  ASSERT_FALSE(Config->GetVisible());
  {
    // An error would be an alert of its own: recorded, not waited for.
    TShellAlertRecorder Alerts;
    EXPECT_TRUE(UiOpenDocument::OpenDocument(Backup));
    EXPECT_TRUE(Alerts.Questions.empty()) << Alerts.Questions.front();
  }
  EXPECT_TRUE(Config->GetVisible());
  EXPECT_TRUE(Config->GetDocked());
  ASSERT_TRUE(PumpUntil([&] { return Items().size() == 3; }));
  EXPECT_EQ(Items().back(), "First");
  EXPECT_EQ(OVPanelHookPendingCount(), 0u);
}

TEST_F(ToolRenderGuiTest, FloatingItsProgressBarFillsUpToTheSelectedJobsPosition) {
  TToolConfig* Config = Main->Tools.RegisterTool<TRenderToolForm>();
  Window = dynamic_cast<TRenderToolForm*>(Config->GetForm());
  ASSERT_NE(Window, nullptr);
  TRenderManager& Queue = Window->Manager();
  // Without its form definition (a module above this one) the window's
  // controls have no places: the test gives the bar and the list theirs, on
  // the window itself.
  Window->ProgressBar->SetParent(Window);
  Window->ProgressBar->SetBounds(10, 180, 300, 18);
  Window->List->SetParent(Window);
  Window->List->SetBounds(10, 40, 300, 120);
  Window->Panel->SetVisible(false);
  Config->SetFloatingBounds(Rect(200, 200, 560, 500));

  // Three jobs, the second held half way: stopped, running held, queued.
  Config->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Window->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  Queue.AddJob(NewJob("One", true));
  Queue.PauseJob(0);
  ASSERT_TRUE(PumpUntil([&] { return Items().size() == 1; }));
  TRenderGate& Gate = *NewGate();
  Queue.AddJob(NewHeldAnimation("Two", 4, 2, &Gate));
  ASSERT_TRUE(PumpUntil([&] { return Items().size() == 2; }));
  Queue.AddJob(NewJob("Three", true));
  ASSERT_TRUE(PumpUntil([&] { return Items().size() == 3; }));
  ASSERT_EQ(Window->List->GetItemIndex(), 1) << "the job that started at once";
  ASSERT_TRUE(render_test::WaitUntil([&] { return Gate.HasArrived(); }));
  TRenderJobSnapshot Job;
  ASSERT_TRUE(RenderJobSnapshot(Queue, 1, Job));
  ASSERT_TRUE(Job.Calculating);
  const int32_t Position = Job.ProgressPosition;
  ASSERT_GT(Position, 10);
  ASSERT_LT(Position, 90);
  // The status timer runs while the selected job is active.
  EXPECT_TRUE(Window->Timer->GetEnabled());
  ASSERT_TRUE(PumpUntil([&] { return Window->ProgressBar->GetPosition() == Position; }));
  EXPECT_EQ(Window->StatusValue->GetCaption().rfind("Calculating (", 0), 0u) << Window->StatusValue->GetCaption();

  // Along the row of the bar where the fill shows: the fill's colour from
  // its left end up to the job's share of the width, the trough's after it.
  GtkWidget* Bar = OVControl::cast(Window->ProgressBar->GetHandle())->view();
  int X0 = 0, Y0 = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(Bar, Toplevel, 0, 0, &X0, &Y0));
  const int W = gtk_widget_get_allocated_width(Bar), H = gtk_widget_get_allocated_height(Bar);
  const int Expected = X0 + W * Position / 100;
  int End = -1;
  ASSERT_TRUE(PumpUntil([&] {
    TWindowShot Shot(Toplevel);
    Shot.SaveIfAsked("KX_RENDER_TOOL_SHOT");
    if (Shot.Pixbuf == nullptr) return false;
    if (Y0 + H > Shot.H || X0 + W > Shot.W) return false;
    for (int Y = Y0; Y < Y0 + H; ++Y) {
      const uint32_t Ink = Shot.Pixel(X0 + 4, Y);
      if (RgbNear(Ink, Shot.Pixel(X0 + W - 4, Y), 24)) continue;
      End = -1;
      for (int X = X0 + 4; X < X0 + W - 4 && RgbNear(Shot.Pixel(X, Y), Ink, 24); ++X) End = X;
      if (std::abs(End - Expected) <= 4) return true;
    }
    return false;
  })) << "the fill ends at " << End << ", the job's share at " << Expected;

  // A queue item dragged onto itself is refused; onto another item it moves
  // there and stays selected.
  PumpUntilIdle();
  TRenderDragObject Drag(Window->List);
  const int32_t RowHeight = Window->List->GetItemHeight();
  const TPoint Own = Point(20, RowHeight + RowHeight / 2), Top = Point(20, RowHeight / 2);
  ASSERT_EQ(Window->List->ItemAtPos(Own, true), 1);
  bool Accept = true;
  Window->ListDragOver(Window->List, &Drag, Own.X, Own.Y, dsDragMove, Accept);
  EXPECT_FALSE(Accept) << "onto itself";
  Window->ListDragOver(Window->List, &Drag, Top.X, Top.Y, dsDragMove, Accept);
  EXPECT_TRUE(Accept);
  Window->ListDragDrop(Window->List, &Drag, Top.X, Top.Y);
  ASSERT_TRUE(PumpUntil([&] { return Items() == std::vector<std::string>{"Two", "One", "Three"}; }));
  EXPECT_EQ(Window->List->GetItemIndex(), 0);
}

}  // namespace
