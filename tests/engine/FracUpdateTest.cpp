#include "engine/FracUpdate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/FracComputeRects.h"
#include "engine/FracComputeRows.h"
#include "engine/FracLayerImage.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/fractal/LayerTestSupport.h"

namespace {

using namespace std::chrono_literals;

// A generous guard: the waits end as soon as what they wait for happened.
constexpr auto Guard = 20s;

// Index v of the test tables is the opaque colour 0xFF000000 + v, so a
// display pixel names the layer pixel it shows.
TAlphaColor IndexColor(uint32_t V) { return 0xFF000000u | V; }

// Counts and logs what the thread does, and lets a test wait for it.
class TTestManager : public TUpdateManager {
public:
  using TUpdateManager::TUpdateManager;

  void MergeAll() override {
    Note("all");
    TUpdateManager::MergeAll();
  }
  void MergeChangedRects() override {
    Note("rects");
    TUpdateManager::MergeChangedRects();
  }
  void MergeWholeImage() override {
    Note("whole");
    TUpdateManager::MergeWholeImage();
  }

  void Note(const std::string& Text) {
    std::lock_guard Lock(Mutex);
    Log.push_back(Text);
    Changed.notify_all();
  }
  void RectUpdated(TObject*, const TRect& R) {
    Note("rect " + std::to_string(R.Left) + " " + std::to_string(R.Top) + " " + std::to_string(R.Right) + " " +
         std::to_string(R.Bottom));
  }
  void Progress(TObject*, int32_t Percent) {
    Note("progress " + std::to_string(Percent));
    if (OnProgressHook) OnProgressHook();
  }
  void IndexesUpdating(TObject*) { Note("indexes"); }
  void Animating(TObject*) { Note("animating"); }

  // Waits until the log holds Count entries equal to Text.
  bool WaitFor(const std::string& Text, int32_t Count = 1) {
    std::unique_lock Lock(Mutex);
    return Changed.wait_for(Lock, Guard, [&] { return CountLocked(Text) >= Count; });
  }
  int32_t CountOf(const std::string& Text) {
    std::lock_guard Lock(Mutex);
    return CountLocked(Text);
  }
  std::vector<std::string> TakeLog() {
    std::lock_guard Lock(Mutex);
    return std::move(Log);
  }

  std::function<void()> OnProgressHook;

private:
  int32_t CountLocked(const std::string& Text) const {
    int32_t N = 0;
    for (const std::string& S : Log) N += S == Text;
    return N;
  }

  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<std::string> Log;
};

// Clocks that the tests move: each read advances by a step.
std::atomic<uint32_t> UpdateFakeTicks{0};
std::atomic<uint32_t> FakeTickStep{0};
uint32_t UpdateReadFakeTicks() { return UpdateFakeTicks.fetch_add(FakeTickStep.load()); }

std::atomic<int64_t> FakeCounterStep{0};
std::atomic<int64_t> FakeCount{0};
void ReadFakeCounter(int64_t& Count, int64_t& Frequency) {
  Count = FakeCount.fetch_add(FakeCounterStep.load());
  Frequency = 1000000;
}

class FracUpdateTest : public ::testing::Test {
protected:
  FracUpdateTest() : Table(256 * 205) {
    for (size_t I = 0; I < Table.size(); ++I) Table[I] = IndexColor(uint32_t(I));
    Table[BackgroundColorIndex] = 0x00123456;
  }
  ~FracUpdateTest() override {
    Manager.reset();
    SetUpdateTickSource(nullptr);
    SetUpdateCounterSource(nullptr);
  }

  // A layer at the top of the root list whose pixel (x, y) holds index
  // Base + x + y * W.
  TTestLayer* AddLayer(const std::string& Caption, int32_t W, int32_t H, uint32_t Base = 0) {
    TTestLayer* Layer = Tree.AddLayer(Tree.Layers, 0, Caption);
    Layer->SetSize(W, H);
    Layer->Image.SetSize(W, H);
    Layer->Image.SetColorTable(Table.data());
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        const uint16_t V = uint16_t(Base + X + Y * W);
        std::memcpy(Layer->Image.GetPixelPtr(X, Y), &V, 2);
      }
    return Layer;
  }

  void Start(int32_t W, int32_t H, bool WithRects = true) {
    Display.SetSize(W, H);
    Manager = MakeThread<TTestManager>(WithRects ? &Rects : nullptr, &Tree.Layers, &Display);
    Manager->OnRectUpdated = TUpdateManager::TRectEvent(Manager.get(), &TTestManager::RectUpdated);
    Manager->OnProgress = TUpdateManager::TProgressEvent(Manager.get(), &TTestManager::Progress);
    Manager->OnUpdateIndexes = TNotifyEvent(Manager.get(), &TTestManager::IndexesUpdating);
    Manager->OnBeforeAnimate = TNotifyEvent(Manager.get(), &TTestManager::Animating);
  }

  // Lets the pass that is running end (a pause waits for it) and holds the
  // thread until Resume.
  void Settle() { Manager->PauseUpdates(); }
  // The update thread holds at its first progress report (setting Reported)
  // until a pause has begun.
  void HoldFirstReportUntilPaused(std::atomic<bool>& Reported) {
    Manager->OnProgressHook = [this, &Reported] {
      Manager->OnProgressHook = nullptr;
      Reported = true;
      const auto Until = std::chrono::steady_clock::now() + Guard;
      while (!Manager->GetAbort() && std::chrono::steady_clock::now() < Until) std::this_thread::yield();
    };
  }
  void Resume() { Manager->ResumeUpdates(); }

  std::vector<TAlphaColor> Table;
  TTestTree Tree;
  TDirectBitmap Display;
  TUpdateRectList Rects;
  TThreadPtr<TTestManager> Manager;
};

}  // namespace

TEST_F(FracUpdateTest, AWholeImageRequestMergesTheLayersIntoTheDisplay) {
  AddLayer("A", 12, 8);
  Start(12, 8);
  Manager->RequestUpdate();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 12 8"));
  Settle();
  EXPECT_TRUE(Manager->IsIdle());
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 12; ++X) ASSERT_EQ(Display.GetPixel(X, Y), IndexColor(X + Y * 12)) << X << ", " << Y;
  Resume();
}

TEST_F(FracUpdateTest, ARequestWhilePausedWaitsForTheLastResume) {
  AddLayer("A", 6, 4);
  Start(6, 4);
  Manager->PauseUpdates();
  Manager->PauseUpdates();
  Manager->RequestUpdate();
  EXPECT_EQ(Manager->GetUpdatePending(), 1);
  Manager->ResumeUpdates();
  EXPECT_EQ(Manager->GetUpdatePending(), 1);
  EXPECT_EQ(Manager->CountOf("whole"), 0);
  Manager->ResumeUpdates();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 6 4"));
  Settle();
  EXPECT_EQ(Manager->CountOf("whole"), 1);
  Resume();
}

TEST_F(FracUpdateTest, EndCalculationAlwaysMergesTheChangedRectangles) {
  AddLayer("A", 10, 10);
  Start(10, 10);
  Manager->BeginCalculation();
  Rects.AddRect(Rect(2, 3, 5, 7));
  Manager->EndCalculation();
  ASSERT_TRUE(Manager->WaitFor("rect 2 3 5 7"));
  Settle();
  EXPECT_TRUE(Manager->IsIdle());
  EXPECT_EQ(Display.GetPixel(2, 3), IndexColor(32));
  EXPECT_EQ(Display.GetPixel(1, 3), 0u);  // outside the rectangle: untouched
  Resume();
}

TEST_F(FracUpdateTest, ARectangleOutsideTheDisplayIsReportedEmpty) {
  AddLayer("A", 10, 10);
  Start(10, 10);
  Manager->BeginCalculation();
  Rects.AddRect(Rect(20, 3, 25, 7));
  Manager->EndCalculation();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 0 0"));
}

TEST_F(FracUpdateTest, WithoutAnUpdateListTheWakesMergeNothing) {
  AddLayer("A", 10, 10);
  Start(10, 10, false);
  Manager->BeginCalculation();
  Manager->EndCalculation();
  ASSERT_TRUE(Manager->WaitFor("rects"));
  Settle();
  EXPECT_TRUE(Manager->IsIdle());
  for (const std::string& S : Manager->TakeLog()) EXPECT_EQ(S.rfind("rect ", 0), std::string::npos) << S;
  Resume();
}

TEST_F(FracUpdateTest, AnEmptyLayerListEndsIdle) {
  Start(10, 10);
  Manager->RequestUpdate();
  ASSERT_TRUE(Manager->WaitFor("whole"));
  Settle();
  EXPECT_TRUE(Manager->IsIdle());
  EXPECT_EQ(Manager->CountOf("rect 0 0 10 10"), 0);
  std::vector<TAlphaColor> Row(10, 7);
  Manager->MergeScanLine(0, Row.data(), mbTransparent);  // the empty list: transparent black
  for (TAlphaColor C : Row) EXPECT_EQ(C, 0u);
  Resume();
}

TEST_F(FracUpdateTest, ANewRequestAfterAProgressReportAbandonsTheRectangle) {
  AddLayer("A", 10, 10);
  FakeTickStep = 300;
  SetUpdateTickSource(&UpdateReadFakeTicks);
  Start(10, 10);
  // The first report (after the first row) asks for the whole image again.
  Manager->OnProgressHook = [this] {
    Manager->OnProgressHook = nullptr;
    Manager->RequestUpdate();
  };
  Manager->RequestUpdate();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 10 10"));
  Settle();
  const std::vector<std::string> Log = Manager->TakeLog();
  // Two passes, the first abandoned after its first row.
  ASSERT_GE(Log.size(), 4u);
  EXPECT_EQ(Log[0], "whole");
  EXPECT_EQ(Log[1], "progress 0");
  EXPECT_EQ(Log[2], "whole");
  int32_t Reported = 0;
  for (const std::string& S : Log) Reported += S == "rect 0 0 10 10";
  EXPECT_EQ(Reported, 1);
  Resume();
}

TEST_F(FracUpdateTest, ProgressIsReportedEveryQuarterSecond) {
  AddLayer("A", 4, 5);
  FakeTickStep = 300;
  SetUpdateTickSource(&UpdateReadFakeTicks);
  Start(4, 5);
  Manager->BeginCalculation();
  Rects.AddRect(Rect(0, 0, 4, 5));
  Manager->EndCalculation();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 4 5"));
  Settle();
  std::vector<std::string> Reports;
  for (const std::string& S : Manager->TakeLog())
    if (S.rfind("progress", 0) == 0) Reports.push_back(S);
  // Every read of the clock is 300 ms later: a report after each row but
  // the last, 100 (Y - Top) div (Bottom - 1 - Top).
  EXPECT_EQ(Reports, (std::vector<std::string>{"progress 0", "progress 25", "progress 50", "progress 75",
                                               "progress 100"}));
  Resume();
}

TEST_F(FracUpdateTest, AOneRowRectangleReportsProgressZero) {
  AddLayer("A", 4, 5);
  FakeTickStep = 300;
  SetUpdateTickSource(&UpdateReadFakeTicks);
  Start(4, 5);
  Manager->BeginCalculation();
  Rects.AddRect(Rect(0, 2, 4, 3));
  Manager->EndCalculation();
  ASSERT_TRUE(Manager->WaitFor("rect 0 2 4 3"));
  EXPECT_EQ(Manager->CountOf("progress 0"), 1);
}

TEST_F(FracUpdateTest, APauseAbandonsARunningMergeWithinARow) {
  AddLayer("A", 10, 10);
  FakeTickStep = 300;
  SetUpdateTickSource(&UpdateReadFakeTicks);
  Start(10, 10);
  std::atomic<bool> Reported{false};
  HoldFirstReportUntilPaused(Reported);
  Manager->RequestUpdate();
  while (!Reported) std::this_thread::yield();
  Manager->PauseUpdates();
  EXPECT_EQ(Manager->CountOf("rect 0 0 10 10"), 0);
  // Abandoned, and asked for again: nothing else may ever request it.
  EXPECT_EQ(Manager->GetUpdatePending(), 1);
  EXPECT_FALSE(Manager->IsIdle());
  EXPECT_EQ(Display.GetPixel(0, 9), 0u);
  Manager->ResumeUpdates();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 10 10"));
  EXPECT_NE(Display.GetPixel(0, 9), 0u);
}

TEST_F(FracUpdateTest, ChangedRectanglesAbandonedByAPauseAreRedrawnAfterTheResume) {
  AddLayer("A", 10, 10);
  FakeTickStep = 300;
  SetUpdateTickSource(&UpdateReadFakeTicks);
  Start(10, 10);
  std::atomic<bool> Reported{false};
  HoldFirstReportUntilPaused(Reported);
  Manager->BeginCalculation();
  Rects.AddRect(Rect(0, 0, 10, 10));
  Manager->EndCalculation();
  while (!Reported) std::this_thread::yield();
  Manager->PauseUpdates();
  // The rectangle left its list when the pass took it: only the request
  // made for the abandoned pass still knows of it.
  EXPECT_FALSE(Manager->IsIdle());
  Manager->ResumeUpdates();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 10 10"));
  Settle();
  EXPECT_TRUE(Manager->IsIdle());
  EXPECT_NE(Display.GetPixel(9, 9), 0u);
  Resume();
}

namespace {
// A layer whose image cannot be had while Fail is set.
class TFailingLayer : public TTestLayer {
public:
  using TTestLayer::TTestLayer;
  TLayerImage& GetImage() override {
    if (Fail) throw Exception("image gone");
    return Image;
  }
  std::atomic<bool> Fail{true};
};
}  // namespace

TEST_F(FracUpdateTest, AnExceptionInAMergeIsReportedAndTheThreadGoesOn) {
  AddLayer("A", 6, 4);
  auto Owned = std::make_unique<TFailingLayer>(&Tree.Document);
  TFailingLayer* Failing = Owned.get();
  Failing->SetSize(6, 4);
  Failing->Image.SetSize(6, 4);
  Failing->Image.SetColorTable(Table.data());
  Tree.Layers.Insert(0, std::move(Owned));
  Failing->EndUpdate("");
  Failing->GetMergeMode()->SetValue(mmMultiply);
  Start(6, 4);
  testing::internal::CaptureStderr();
  Manager->RequestUpdate();
  ASSERT_TRUE(Manager->WaitFor("whole"));
  Settle();
  const std::string Errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(Errors.find("with message: image gone"), std::string::npos) << Errors;
  EXPECT_EQ(Manager->CountOf("rect 0 0 6 4"), 0);
  // The merge lock and the engine are free again: the next merge runs.
  Failing->Fail = false;
  Resume();
  Manager->RequestUpdate();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 6 4"));
}

TEST_F(FracUpdateTest, LayersOfAnotherSizeAreDrawnScaled) {
  AddLayer("A", 20, 16);
  Start(10, 8);
  Manager->BeginCalculation();
  Rects.AddRect(Rect(1, 1, 2, 2));
  Manager->EndCalculation();
  // The whole display, whatever the rectangle, the layer's corners on the
  // centres of the display's corner pixels.
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 10 8"));
  Settle();
  for (int32_t Y = 0; Y < 7; ++Y)
    for (int32_t X = 0; X < 10; ++X) {
      const int32_t SX = int32_t(std::floor(X * 19.0 / 9 + 0.5)), SY = int32_t(std::floor(Y * 15.0 / 7 + 0.5));
      ASSERT_EQ(Display.GetPixel(X, Y), IndexColor(SX + SY * 20)) << X << ", " << Y;
    }
  Resume();
}

TEST_F(FracUpdateTest, MovedCornersDrawFastThenRefineWhenTheMergeIsSlow) {
  AddLayer("A", 10, 10);
  SetUpdateCounterSource(&ReadFakeCounter);
  Start(10, 10);
  const struct {
    int64_t Step;  // counter ticks per read, of 10^6 a second
    int32_t Draws;
  } Table[] = {{1000, 1}, {30000, 2}};
  for (const auto& Row : Table) {
    FakeCounterStep = Row.Step;
    Manager->PauseUpdates();
    Manager->GetCorners().Translate(0.1, 0);
    Manager->TakeLog();
    Manager->ResumeUpdates();
    Manager->RequestUpdate();
    ASSERT_TRUE(Manager->WaitFor("rect 0 0 10 10", Row.Draws));
    Settle();
    EXPECT_EQ(Manager->CountOf("rect 0 0 10 10"), Row.Draws) << Row.Step;
    EXPECT_TRUE(Manager->IsIdle());
    Manager->GetCorners().Reset();
    Resume();
  }
  // The moved image leaves the layer's background on the left.
  EXPECT_EQ(Display.GetPixel(0, 0), 0x00123456u);
  EXPECT_EQ(Display.GetPixel(5, 0), IndexColor(4));
}

TEST_F(FracUpdateTest, TheCropOptionMovesTheLayersThatAreNotEditable) {
  // A selection preview: a zoom moves only the editable layers, a crop
  // every layer.
  AddLayer("A", 10, 10)->SetEditable(false);
  // A quick merge: one draw a request.
  SetUpdateCounterSource(&ReadFakeCounter);
  FakeCounterStep = 1000;
  Start(10, 10);
  const struct {
    bool Crop;
    uint32_t At0, At5;
  } Table[] = {{false, IndexColor(0), IndexColor(5)}, {true, 0x00123456u, IndexColor(4)}};
  for (const auto& Row : Table) {
    SCOPED_TRACE(Row.Crop);
    Manager->PauseUpdates();
    Manager->SetCrop(Row.Crop);
    Manager->GetCorners().Reset();
    Manager->GetCorners().Translate(0.1, 0);
    Manager->TakeLog();
    Manager->ResumeUpdates();
    Manager->RequestUpdate();
    ASSERT_TRUE(Manager->WaitFor("rect 0 0 10 10"));
    Settle();
    EXPECT_EQ(Display.GetPixel(0, 0), Row.At0);
    EXPECT_EQ(Display.GetPixel(5, 0), Row.At5);
    Resume();
  }
}

TEST_F(FracUpdateTest, SetSizeWithTheCurrentSizeDoesNothing) {
  AddLayer("A", 10, 10);
  Start(10, 10);
  Manager->GetCorners().Translate(0.2, 0);
  Manager->SetSize(10, 10);
  EXPECT_FALSE(Manager->GetCorners().IsIdentity());
  Manager->RequestUpdate();
  Manager->SetSize(40, 30);
  EXPECT_TRUE(Manager->GetCorners().IsIdentity());
  EXPECT_NEAR(Manager->GetCorners().GetCorner(1).X, 40.0 / 30 / 2, 1e-12);
  EXPECT_EQ(Display.GetWidth(), 40);
  EXPECT_EQ(Display.GetHeight(), 30);
  EXPECT_EQ(Manager->GetPreviewWidth(), 36);
  EXPECT_EQ(Manager->GetPreviewHeight(), 27);
  Manager->SetPixelsPerInch(192);
  EXPECT_EQ(Manager->GetPreviewWidth(), 72);
}

TEST_F(FracUpdateTest, MergeScanLineAveragesLayersOfTwiceTheSize) {
  TTestLayer* Layer = AddLayer("A", 8, 4);
  Start(4, 2);
  std::vector<TAlphaColor> Row(4);
  Manager->MergeScanLine(1, Row.data(), mbTransparent);
  const auto Table4 = [&](int32_t X, int32_t Y) { return IndexColor(X + Y * 8); };
  for (int32_t X = 0; X < 4; ++X)
    EXPECT_EQ(Row[X], AverageFourColors(Table4(2 * X, 2), Table4(2 * X + 1, 2), Table4(2 * X, 3),
                                        Table4(2 * X + 1, 3)));
  // Equal sizes copy; any background but mbTransparent packs 3 bytes.
  Layer->SetSize(4, 2);
  Layer->Image.SetSize(4, 2);
  const uint16_t V = 9;
  std::memcpy(Layer->Image.GetPixelPtr(3, 1), &V, 2);
  uint8_t Packed[4 * 3 + 1];
  Packed[12] = 0xEE;
  Manager->MergeScanLine(1, Packed, mbWhite);
  EXPECT_EQ(Packed[9], 9);
  EXPECT_EQ(Packed[10], 0);
  EXPECT_EQ(Packed[11], 0);
  EXPECT_EQ(Packed[12], 0xEE);
}

TEST_F(FracUpdateTest, PreviewStates) {
  AddLayer("A", 40, 30);
  Start(40, 30);
  Manager->PauseUpdates();
  EXPECT_EQ(Manager->GetPreviewState(), 0);
  Manager->EnsureMerged();
  EXPECT_EQ(Manager->GetPreviewState(), 2);
  Manager->FreezePreview();
  EXPECT_EQ(Manager->GetPreviewState(), 1);
  Manager->EnsureMerged();
  EXPECT_EQ(Manager->GetPreviewState(), 1);
  Manager->InvalidatePreview();
  EXPECT_EQ(Manager->GetPreviewState(), 0);
  // Moving the corners freezes the thumbnail with the old view.
  Manager->GetCorners().Scale(2);
  EXPECT_EQ(Manager->GetPreviewState(), 1);
  Manager->GetCorners().Reset();
  // A pass at rest makes it out of date again.
  Manager->ResumeUpdates();
  Manager->RequestUpdate();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 40 30"));
  Settle();
  EXPECT_EQ(Manager->GetPreviewState(), 0);
  TBitmap Copy;
  Manager->AssignPreviewTo(Copy);
  EXPECT_EQ(Manager->GetPreviewState(), 2);
  EXPECT_EQ(Copy.GetWidth(), 36);
  EXPECT_EQ(Copy.GetHeight(), 27);
  Resume();
}

TEST_F(FracUpdateTest, APassInPreviewModeFreezesTheThumbnail) {
  TTestLayer* Layer = AddLayer("A", 40, 30);
  Layer->PreviewMode = true;
  Start(40, 30);
  Manager->RequestUpdate();
  ASSERT_TRUE(Manager->WaitFor("rect 0 0 40 30"));
  Settle();
  EXPECT_EQ(Manager->GetPreviewState(), 1);
  Resume();
}

// --- zoom

namespace {

class FracUpdateZoomTest : public FracUpdateTest {
protected:
  // Windowing services of the test's own: without a main-thread timer
  // (unless a test gives one) the animation plays before AnimateTo returns.
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.update.1/"));
    Previous = SetWindowingServices(&Services);
  }
  void TearDown() override {
    Manager.reset();
    SetWindowingServices(Previous);
    SetConfigManager(nullptr);
  }
  TFractalConfiguration& Settings() { return *GetConfigManager()->GetFractal(); }

  TTempConfigHome Home;
  TWindowingServices Services{};
  const TWindowingServices* Previous = nullptr;
};

// Records the corners at every animation frame.
class TFrameManager : public TTestManager {
public:
  using TTestManager::TTestManager;
  void MergeAll() override {
    Frames.push_back(GetCorners().Decompose());
    TTestManager::MergeAll();
  }
  std::vector<TCornerDecomposition> Frames;
};

}  // namespace

TEST_F(FracUpdateZoomTest, AJumpStillRemapsAndRedraws) {
  const struct {
    const char* Name;
    bool Animate;
    TAnimationMode Mode;
    int32_t Layers;
    int32_t Width;
  } Table[] = {
      {"not animated", false, animAlways, 1, 40},
      {"animation off", true, animOff, 1, 40},
      {"single layer with two", true, animSingleLayer, 2, 40},
      {"larger than the limit", true, animAlways, 1, 1100},
  };
  for (const auto& Row : Table) {
    SCOPED_TRACE(Row.Name);
    Settings().Animation = Row.Mode;
    Manager.reset();
    while (Tree.Layers.GetCount() > 0) Tree.Layers.Delete(0);
    TTestLayer* Layer = AddLayer("A", Row.Width, 20);
    if (Row.Layers > 1) AddLayer("B", Row.Width, 20, 5000)->SetEditable(false);
    Start(Row.Width, 20);
    TAnimatedCorners Target(Row.Width / 20.0);
    Target.Translate(0.25, 0);  // five pixels to the right
    Manager->AnimateTo(Target, Row.Animate);
    EXPECT_EQ(Manager->CountOf("all"), 0);
    EXPECT_EQ(Manager->CountOf("indexes"), 1);
    EXPECT_EQ(Manager->CountOf("whole"), 1);
    EXPECT_TRUE(Manager->GetCorners().IsIdentity());
    std::vector<std::string> Log = Manager->TakeLog();
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.front(), "animating");
    // The layer image is moved: row 10 starts with the background, then the
    // old pixels five columns further right; its whole image is marked.
    EXPECT_EQ(Layer->Image.GetPixelIndex(4, 10), BackgroundColorIndex);
    EXPECT_EQ(Layer->Image.GetPixelIndex(5, 10), 10 * Row.Width);
    EXPECT_EQ(Layer->Image.GetPixelIndex(9, 10), 4 + 10 * Row.Width);
    std::unique_ptr<TRect[]> Marked;
    int32_t Count = 0;
    Layer->UpdateRects.TakeRects(Marked, Count);
    ASSERT_EQ(Count, 1);
    EXPECT_EQ(Marked[0], Rect(0, 0, Row.Width, 20));
    if (Row.Layers > 1) {
      // The layer that is not editable stays in place.
      auto* Other = dynamic_cast<TTestLayer*>(Tree.Layers.GetItem(0));
      EXPECT_EQ(Other->Image.GetPixelIndex(4, 10), 5000 + 4 + 10 * Row.Width);
    }
  }
}

TEST_F(FracUpdateZoomTest, AllLayersMovesTheLayersThatAreNotEditable) {
  Settings().Animation = animOff;
  TTestLayer* Fixed = AddLayer("A", 40, 20);
  Fixed->SetEditable(false);
  Start(40, 20);
  Manager->SetAllLayers(true);
  TAnimatedCorners Target(2);
  Target.Translate(0.25, 0);
  Manager->AnimateTo(Target, true);
  EXPECT_EQ(Fixed->Image.GetPixelIndex(5, 10), 400);
}

TEST_F(FracUpdateZoomTest, FramesFollowTheClockToTheTarget) {
  Settings().Animation = animAlways;
  SetUpdateTickSource(&UpdateReadFakeTicks);
  const struct {
    const char* Name;
    uint32_t Step;
    double Size, CX, CY;
    int32_t Frames;
  } Table[] = {
      {"exponential", 100, 4, 0.3, -0.2, 11},
      {"within one percent: linear", 250, 1.005, 0.3, -0.2, 5},
      {"a first frame slower than the duration", 5000, 4, 0.3, -0.2, 1},
  };
  for (const auto& Row : Table) {
    SCOPED_TRACE(Row.Name);
    Manager.reset();
    while (Tree.Layers.GetCount() > 0) Tree.Layers.Delete(0);
    AddLayer("A", 40, 30);
    Display.SetSize(40, 30);
    auto Frames = MakeThread<TFrameManager>(&Rects, &Tree.Layers, &Display);
    UpdateFakeTicks = 0;
    FakeTickStep = Row.Step;
    TAnimatedCorners Target(4.0 / 3);
    Target.Scale(Row.Size);
    Target.Translate(Row.CX, Row.CY);
    Frames->AnimateTo(Target, true);
    FakeTickStep = 0;
    ASSERT_EQ(int32_t(Frames->Frames.size()), Row.Frames);
    // Each frame reads the clock once: frame i at (i + 1) Step.
    for (int32_t I = 0; I < Row.Frames; ++I) {
      const double T = std::min(1.0, (I + 1) * double(Row.Step) / 1000);
      const double S = 3 * T * T - 2 * T * T * T;
      const double M = std::pow(Row.Size, S);
      const double F = std::fabs(Row.Size - 1) <= 0.01 ? S : (M - 1) / (Row.Size - 1);
      const TCornerDecomposition& D = Frames->Frames[I];
      EXPECT_NEAR(D.Size, M, 1e-9) << I;
      EXPECT_NEAR(D.CenterX, Row.CX * F, 1e-9) << I;
      EXPECT_NEAR(D.CenterY, Row.CY * F, 1e-9) << I;
    }
    const TCornerDecomposition Last = Frames->Frames.back();
    EXPECT_NEAR(Last.Size, Row.Size, 1e-9);
    EXPECT_NEAR(Last.CenterX, Row.CX, 1e-9);
    EXPECT_TRUE(Frames->GetCorners().IsIdentity());
  }
}

TEST_F(FracUpdateZoomTest, CanAnimateZoomFollowsTheSettings) {
  AddLayer("A", 40, 30);
  Start(40, 30);
  const struct {
    TAnimationMode Mode;
    bool Limit;
    int32_t MaxWidth, MaxHeight;
    bool Expected;
  } Table[] = {
      {animOff, false, 1024, 768, false},   {animSingleLayer, true, 1024, 768, true},
      {animAlways, true, 160, 768, true},   {animAlways, true, 39, 768, true},  // at least 160
      {animAlways, true, 1024, 29, true},   // at least 120
  };
  for (const auto& Row : Table) {
    Settings().Animation = Row.Mode;
    Settings().AnimationLimitSize = Row.Limit;
    Settings().AnimationMaxWidth = Row.MaxWidth;
    Settings().AnimationMaxHeight = Row.MaxHeight;
    EXPECT_EQ(Manager->CanAnimateZoom(), Row.Expected) << int(Row.Mode) << " " << Row.MaxWidth;
  }
  Manager->SetSize(200, 150);
  Settings().AnimationMaxWidth = 199;
  EXPECT_FALSE(Manager->CanAnimateZoom());
  Settings().AnimationLimitSize = false;
  EXPECT_TRUE(Manager->CanAnimateZoom());
}

// --- the path of an animated zoom

namespace {

// Zoom by Size about the display point (CX, CY): the point stays where it
// is, everything else moves away from it (a double-click's zoom in).
TAnimatedCorners ZoomAbout(double Aspect, double Size, double CX, double CY) {
  TAnimatedCorners C(Aspect);
  C.Scale(Size);
  C.Translate(CX * (1 - Size), CY * (1 - Size));
  return C;
}

void ExpectSameCorners(const TAnimatedCorners& A, const TAnimatedCorners& B, double Tolerance) {
  for (int32_t I = 0; I < 3; ++I) {
    EXPECT_NEAR(A.GetCorner(I).X, B.GetCorner(I).X, Tolerance) << "corner " << I;
    EXPECT_NEAR(A.GetCorner(I).Y, B.GetCorner(I).Y, Tolerance) << "corner " << I;
  }
}

}  // namespace

TEST(ZoomAnimationPathTest, FramesAtTimesFollowTheEasedZoomAndKeepTheFixedPoint) {
  const double Aspect = 4.0 / 3;
  const TAnimatedCorners Start(Aspect), Target = ZoomAbout(Aspect, 4, 0.3, -0.2);
  TZoomAnimationPath Path;
  Path.Begin(Start, Target, 1000, 1000);
  const struct {
    uint32_t Now;
    double T;  // the share of the duration
    bool Finished;
  } Table[] = {
      {900, 0, false},  // a clock read before the beginning: the beginning
      {1000, 0, false},   {1015, 0.015, false}, {1250, 0.25, false},
      {1500, 0.5, false}, {2000, 1, false},     {2001, 1, true},
  };
  for (const auto& Row : Table) {
    SCOPED_TRACE(Row.Now);
    TAnimatedCorners Frame(Aspect);
    Path.CornersAt(Row.Now, Frame);
    const double S = 3 * Row.T * Row.T - 2 * Row.T * Row.T * Row.T;
    EXPECT_NEAR(Frame.Decompose().Size, std::pow(4.0, S), 1e-9);
    // The zoom's fixed point stays where it is in every frame.
    const TFloatPoint Fixed = MapThroughCorners(Frame, MakeFloatPoint(0.3, -0.2));
    EXPECT_NEAR(Fixed.X, 0.3, 1e-9);
    EXPECT_NEAR(Fixed.Y, -0.2, 1e-9);
    EXPECT_EQ(Path.Finished(Row.Now), Row.Finished);
  }
  TAnimatedCorners End(Aspect);
  Path.CornersAt(5000, End);
  ExpectSameCorners(End, Target, 1e-9);
  // No duration: at the target at once.
  Path.Begin(Start, Target, 1000, 0);
  EXPECT_TRUE(Path.Finished(1000));
}

TEST(ZoomAnimationPathTest, AZoomDuringAZoomGoesOnFromWhereThePictureStands) {
  const double Aspect = 2;
  const TAnimatedCorners Rest(Aspect);
  const TAnimatedCorners First = ZoomAbout(Aspect, 2, 0.2, 0.1);
  TZoomAnimationPath Path;
  Path.Begin(Rest, First, 0, 1000);
  // A second double-click 400 ms in, zooming the view the first one gave
  // the document: the picture stands between the two views.
  TAnimatedCorners Stand(Aspect);
  Path.CornersAt(400, Stand);
  const double Between = Stand.Decompose().Size;
  EXPECT_GT(Between, 1);
  EXPECT_LT(Between, 2);
  const TAnimatedCorners Second = ZoomAbout(Aspect, 2, -0.4, 0.2);
  TAnimatedCorners Both(Aspect);
  ComposeCorners(First, Second, Both);
  // Composed: a point moves through the first zoom, then the second.
  const TFloatPoint P = MakeFloatPoint(0.35, -0.15);
  const TFloatPoint Twice = MapThroughCorners(Second, MapThroughCorners(First, P));
  EXPECT_NEAR(MapThroughCorners(Both, P).X, Twice.X, 1e-12);
  EXPECT_NEAR(MapThroughCorners(Both, P).Y, Twice.Y, 1e-12);
  Path.Begin(Stand, Both, 400, 1000);
  // No jump: the new path starts at the frame on the screen, grows on, and
  // ends at both zooms after its own duration.
  TAnimatedCorners Frame(Aspect);
  Path.CornersAt(400, Frame);
  ExpectSameCorners(Frame, Stand, 1e-12);
  double Last = Between;
  for (uint32_t Now = 500; Now <= 1400; Now += 100) {
    Path.CornersAt(Now, Frame);
    const double Size = Frame.Decompose().Size;
    EXPECT_GT(Size, Last) << Now;
    Last = Size;
  }
  ExpectSameCorners(Frame, Both, 1e-9);
  EXPECT_NEAR(Last, 4, 1e-9);
  EXPECT_FALSE(Path.Finished(1400));
  EXPECT_TRUE(Path.Finished(1401));
}

// --- the frames of an animated zoom on a main-thread timer

namespace {

// The windowing services' timer as a test moves it: Tick runs the handler
// as the main thread's timer would.
class TFakeTimer : public ITimer {
public:
  uint32_t GetInterval() const override { return FInterval; }
  void SetInterval(uint32_t Value) override { FInterval = Value; }
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool Value) override { FEnabled = Value; }
  void SetOnTimer(const TNotifyEvent& Value) override { FOnTimer = Value; }
  void Fire() override { Tick(); }
  void Tick() {
    if (FEnabled && FInterval > 0 && FOnTimer) FOnTimer(this);
  }

private:
  uint32_t FInterval = 1000;
  bool FEnabled = true;
  TNotifyEvent FOnTimer;
};

std::vector<TFakeTimer*> FakeTimers;
std::unique_ptr<ITimer> MakeFakeTimer() {
  auto Timer = std::make_unique<TFakeTimer>();
  FakeTimers.push_back(Timer.get());
  return Timer;
}

class FracUpdateFramesTest : public FracUpdateZoomTest {
protected:
  void SetUp() override {
    FakeTimers.clear();
    Services.CreateTimer = &MakeFakeTimer;
    FracUpdateZoomTest::SetUp();
    Settings().Animation = animAlways;
    Settings().AnimationDuration = 1000;
    SetUpdateTickSource(&UpdateReadFakeTicks);
    FakeTickStep = 0;
    UpdateFakeTicks = 10000;
  }
  // The display merged from the layers: the merge has reported the whole
  // display (a pause before would abandon it).
  void Merged() {
    Manager->RequestUpdate();
    ASSERT_TRUE(Manager->WaitFor("rect 0 0 40 30"));
  }
  void TickAt(uint32_t Now) {
    UpdateFakeTicks = Now;
    ASSERT_FALSE(FakeTimers.empty());
    FakeTimers.back()->Tick();
  }
};

}  // namespace

TEST_F(FracUpdateFramesTest, TheDocumentTakesTheViewAtOnceAndTheFramesPlayOnTheTimer) {
  AddLayer("A", 40, 30);
  Start(40, 30);
  Merged();
  Manager->TakeLog();
  // Zoom in twice about the centre.
  Manager->AnimateTo(ZoomAbout(4.0 / 3, 2, 0, 0), true);
  EXPECT_TRUE(Manager->IsAnimating());
  // The layer is remapped before the return, so its calculation can go on
  // while the frames play; the thread merges nothing meanwhile.
  EXPECT_EQ(Manager->CountOf("indexes"), 1);
  EXPECT_EQ(Manager->GetPauseCount(), 1);
  EXPECT_EQ(Manager->CountOf("all"), 0);
  // The first frame is drawn at once, before the remap (the display's part
  // it changed is reported).
  EXPECT_EQ(Manager->TakeLog(), (std::vector<std::string>{"animating", "rect 0 0 40 30", "indexes"}));
  // At the end of the duration the frame shows the picture as it stood,
  // twice as large about the centre: display pixel (10, 10) shows what
  // pixel (15, 12) showed.
  TickAt(10000 + 1000 - 15);
  EXPECT_TRUE(Manager->IsAnimating());
  EXPECT_EQ(Display.GetPixel(10, 10), IndexColor(15 + 12 * 40));
  EXPECT_EQ(Display.GetPixel(30, 20), IndexColor(25 + 17 * 40));
  // One tick past the duration ends it: the whole display merged from the
  // remapped layer, the thread free again, the corners at rest.
  TickAt(10000 + 1000);
  EXPECT_FALSE(Manager->IsAnimating());
  EXPECT_EQ(Manager->CountOf("whole"), 1);
  EXPECT_EQ(Manager->GetPauseCount(), 0);
  EXPECT_TRUE(Manager->CurrentCorners().IsIdentity());
  EXPECT_FALSE(FakeTimers.back()->GetEnabled());
}

TEST_F(FracUpdateFramesTest, AZoomDuringAZoomRemapsAgainAndHoldsOnePause) {
  AddLayer("A", 40, 30);
  Start(40, 30);
  Merged();
  Manager->AnimateTo(ZoomAbout(4.0 / 3, 2, 0.1, 0), true);
  TickAt(10400);
  Manager->AnimateTo(ZoomAbout(4.0 / 3, 2, -0.1, 0.1), true);
  EXPECT_TRUE(Manager->IsAnimating());
  EXPECT_EQ(Manager->CountOf("indexes"), 2);
  EXPECT_EQ(Manager->GetPauseCount(), 1);
  // The second zoom's duration counts from its click.
  TickAt(11100);
  EXPECT_TRUE(Manager->IsAnimating());
  TickAt(11401);
  EXPECT_FALSE(Manager->IsAnimating());
  EXPECT_EQ(Manager->GetPauseCount(), 0);
}

TEST_F(FracUpdateFramesTest, MovingTheViewOrResizingEndsAPlayingZoom) {
  AddLayer("A", 40, 30);
  Start(40, 30);
  Merged();
  const struct {
    const char* Name;
    std::function<void()> Act;
  } Table[] = {
      {"the corners taken", [&] { Manager->GetCorners().Translate(0.1, 0); }},
      {"a zoom without animation", [&] { Manager->AnimateTo(TAnimatedCorners(4.0 / 3), false); }},
      {"a new size", [&] { Manager->SetSize(20, 15); }},
  };
  for (const auto& Row : Table) {
    SCOPED_TRACE(Row.Name);
    Manager->AnimateTo(ZoomAbout(4.0 / 3, 2, 0, 0), true);
    ASSERT_TRUE(Manager->IsAnimating());
    Row.Act();
    EXPECT_FALSE(Manager->IsAnimating());
    EXPECT_EQ(Manager->GetPauseCount(), 0);
    Manager->GetCorners().Reset();
  }
}

TEST_F(FracUpdateFramesTest, WithoutATimerOrWithALockedLayerTheAnimationPlaysBeforeTheReturn) {
  AddLayer("B", 40, 30, 5000)->SetEditable(false);
  AddLayer("A", 40, 30);
  Start(40, 30);
  Merged();
  // A locked layer stays where it is, which the picture as it stood cannot
  // show: the frames merge the layers.
  FakeTickStep = 300;
  Manager->AnimateTo(ZoomAbout(4.0 / 3, 2, 0, 0), true);
  EXPECT_FALSE(Manager->IsAnimating());
  EXPECT_GT(Manager->CountOf("all"), 0);
  EXPECT_TRUE(FakeTimers.empty());
}
