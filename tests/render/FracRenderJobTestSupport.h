#pragma once
// Render jobs for tests: a fixture with a built-in Mandelbrot formula and a
// coloring in a temporary formula folder, parameter text of small documents,
// and an engine whose "data files" live in memory, so that the steps of a
// job can be watched and stopped without the file formats.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "fractal/FracLayer.h"
#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"
#include "render/FracRender.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/WaitTestSupport.h"

namespace render_test {

// A failure guard only: the waits end as soon as their condition holds.
constexpr auto Patience = std::chrono::seconds(300);

// Counts the calls of a job's OnFinished.
class TFinishCounter : public TObject {
public:
  void Finished(TRenderEngine*) {
    std::lock_guard Guard(FLock);
    ++FCount;
  }
  int32_t Count() {
    std::lock_guard Guard(FLock);
    return FCount;
  }

private:
  std::mutex FLock;
  int32_t FCount = 0;
};

inline bool WaitUntil(const std::function<bool()>& Condition) { return PollUntil(Condition, Patience); }

// Physical memory that gives RowsPerBlock = Rows for a job of Width pixels
// with Layers layers.
inline uint64_t MemoryForRows(int32_t Rows, int32_t Layers, int32_t Width) {
  return 8ull * static_cast<uint64_t>(Rows) * static_cast<uint64_t>(Layers + 1) * 16 * static_cast<uint64_t>(Width);
}

// The memory the next jobs see (a plain global: the hook is a function).
inline uint64_t& TestMemory() {
  static uint64_t Memory = 0;
  return Memory;
}
inline uint64_t TestMemorySource() { return TestMemory(); }

// Installs the memory hook for the life of the object.
class TMemoryOverride {
public:
  explicit TMemoryOverride(uint64_t Memory) {
    TestMemory() = Memory;
    FOld = SetRenderMemorySource(&TestMemorySource);
  }
  ~TMemoryOverride() { SetRenderMemorySource(FOld); }
  void Set(uint64_t Memory) { TestMemory() = Memory; }

private:
  TRenderMemorySource FOld;
};

// One frame's pixels of every item, Width x Height float pixels each.
using TFrameLayers = std::map<int32_t, std::vector<TFloatColor>>;

// A job engine whose data files are maps. SaveBlock with a complete block
// copies every layer's rows into the frame's picture; an interrupted block
// keeps the layers' resume states and images. Steps can be held: a test
// names a step, the job stops when it arrives there (Stop from another
// thread), and the test waits for the stop.
class TMemoryRenderEngine : public TRenderEngine {
public:
  using TRenderEngine::FAntiAliasPass;
  using TRenderEngine::FBlockCalculated;
  using TRenderEngine::FBlockCount;
  using TRenderEngine::FCurrentBlock;
  using TRenderEngine::FCurrentFrame;
  using TRenderEngine::FCurrentItem;
  using TRenderEngine::FFirstFrame;
  using TRenderEngine::FHeight;
  using TRenderEngine::FLastFrame;
  using TRenderEngine::FMergeProgress;
  using TRenderEngine::FMotionBlurProgress;
  using TRenderEngine::FNeedsPostPhase;
  using TRenderEngine::FOptions;
  using TRenderEngine::FPostAction;
  using TRenderEngine::FPostPhase;
  using TRenderEngine::FPostShare;
  using TRenderEngine::FResumeStatus;
  using TRenderEngine::FRowsPerBlock;
  using TRenderEngine::FSaveProgress;
  using TRenderEngine::FSavingFrame;
  using TRenderEngine::FStatus;
  using TRenderEngine::FWidth;
  using TRenderEngine::FrameProgress;
  using TRenderEngine::ItemAt;

  ~TMemoryRenderEngine() override = default;

  // Every saved image: the frame and its layers.
  std::vector<std::pair<int32_t, TFrameLayers>> Saved;
  std::vector<std::string> Calls;
  // Raise from SaveImage this many more times (a failing export).
  int32_t FailSaves = 0;
  // Layers taken over from the previous frame: block rows read back for a
  // block, whole layers read back for the post phase.
  std::atomic<int32_t> BlocksReused{0};
  std::atomic<int32_t> WholeLayersReused{0};
  // The stored rows of this block cannot be read back for a later frame
  // (a damaged file).
  int32_t LostLayerBlock = -1;
  // Called at the start of every data-file operation with its name; a test
  // may request a stop there (from this thread: the stop flag only).
  std::function<void(const std::string&)> OnStep;

  // The stop flag without waiting (what Stop does first), for a test that
  // holds the job at a step.
  void RequestStopFlag() { FStopRequested = true; }
  void ClearStopFlag() { FStopRequested = false; }
  // Stop waits for this job's steps; used from the test thread.
  void Finished(TRenderEngine* Sender) { FFinished.Finished(Sender); }
  int32_t GetFinishedCount() { return FFinished.Count(); }

protected:
  void Step(const std::string& Name) {
    {
      std::lock_guard Guard(FCallsLock);
      Calls.push_back(Name);
    }
    if (OnStep) OnStep(Name);
  }

  void DeleteFrameBlocks() override {
    Step("DeleteFrameBlocks");
    FFrames.erase(GetCurrentFrame());
  }
  void DeleteDataFiles() override {
    Step("DeleteDataFiles");
    FFrames.clear();
    FStates.clear();
    FLayerBlocks.clear();
    FPostBlocks.clear();
    FWholeLayers.clear();
  }
  void DeletePostBlockFiles() override {
    Step("DeletePostBlockFiles");
    FPostBlocks.clear();
  }
  bool LoadBlockState() override {
    Step("LoadBlockState");
    auto It = FStates.find({GetCurrentBlock(), GetCurrentFrame()});
    if (It == FStates.end()) return false;
    TMemoryStream& Stream = *It->second.Stream;
    Stream.SetPosition(0);
    FCurrentItem = It->second.Item;
    FAntiAliasPass = It->second.AntiAliasPass;
    for (int32_t I = 0; I < GetDocument().GetItems().GetCount(); ++I) {
      TLayer* Layer = dynamic_cast<TLayer*>(ItemAt(I));
      if (Layer == nullptr) continue;
      const bool InPass = I == It->second.Item && It->second.AntiAliasPass;
      if (InPass) {
        Layer->GetAntiAliasing()->Assign(GetAntiAliasing());
        Layer->GetAntiAliasing()->SetAntiAliasPass(true);
        Layer->GetImage().NeedAntiAliasingData();
      } else {
        Layer->GetAntiAliasing()->SetAntiAliasPass(false);
      }
      Layer->GetImage().LoadFromStream(Stream, 0, 0);
      Layer->LoadResumeState(Stream);
    }
    return true;
  }
  void ReadLayerBlock(int32_t Block, int32_t Item, int32_t Y) override {
    Step("ReadLayerBlock");
    auto It = FLayerBlocks.find({Block, Item});
    if (It == FLayerBlocks.end() || (Block == LostLayerBlock && !FPostPhase.load()))
      throw Exception("no layer block");
    TMemoryStream& Stream = *It->second;
    Stream.SetPosition(0);
    GetLayerImage(Item).ReadRect(Stream, TRect{0, Y, FWidth, Y + BlockRowsOf(Block)});
    if (!FPostPhase.load()) ++BlocksReused;
  }
  void ReadPostBlock(int32_t Block, int32_t Item) override {
    Step("ReadPostBlock");
    auto It = FPostBlocks.find({Block, Item});
    if (It == FPostBlocks.end()) throw Exception("no post block");
    TMemoryStream& Stream = *It->second;
    Stream.SetPosition(0);
    GetLayerImage(Item).ReadRect(Stream, TRect{0, 0, FWidth, BlockRowsOf(Block)});
  }
  bool LoadWholeLayer() override {
    Step("LoadWholeLayer");
    auto It = FWholeLayers.find(GetCurrentItem());
    if (It == FWholeLayers.end()) return false;
    It->second->SetPosition(0);
    GetLayerImage(GetCurrentItem()).ReadRect(*It->second, TRect{0, 0, FWidth, FHeight});
    ++WholeLayersReused;
    return true;
  }
  void SaveBlock(int32_t Block) override {
    Step("SaveBlock");
    const int32_t Rows = BlockRowsOf(Block);
    if (GetResumeStatus() == rrResumable) {
      TBlockState State;
      State.Item = GetCurrentItem();
      State.AntiAliasPass = FAntiAliasPass;
      State.Stream = std::make_shared<TMemoryStream>();
      for (int32_t I = 0; I < GetDocument().GetItems().GetCount(); ++I) {
        TLayer* Layer = dynamic_cast<TLayer*>(ItemAt(I));
        if (Layer == nullptr) continue;
        Layer->GetImage().SaveToStream(*State.Stream, 0, 0);
        Layer->SaveResumeState(*State.Stream);
      }
      FStates[{Block, GetCurrentFrame()}] = State;
      return;
    }
    FStates.erase({Block, GetCurrentFrame()});
    TFrameLayers& Frame = FFrames[GetCurrentFrame()];
    for (int32_t I = 0; I < GetDocument().GetItems().GetCount(); ++I) {
      TLayer* Layer = dynamic_cast<TLayer*>(ItemAt(I));
      if (Layer == nullptr) continue;
      std::vector<TFloatColor>& Pixels = Frame[I];
      Pixels.resize(static_cast<size_t>(FWidth) * FHeight);
      for (int32_t J = 0; J < Rows; ++J)
        for (int32_t X = 0; X < FWidth; ++X)
          Pixels[static_cast<size_t>(Block * FRowsPerBlock + J) * FWidth + X] = Layer->GetImage().GetFloatPixel(X, J);
    }
  }
  void SaveHeader() override { Step("SaveHeader"); }
  int32_t DiscardBlockData(int32_t, int32_t Frame) override {
    Step("DiscardBlockData");
    return Frame;
  }
  void SaveImage() override {
    Step("SaveImage");
    if (FailSaves > 0) {
      --FailSaves;
      throw Exception("disk full");
    }
    if (FStopRequested.load()) throw EAbort();
    Saved.emplace_back(GetCurrentFrame(), FFrames[GetCurrentFrame()]);
  }
  void SaveLayerBlocks() override {
    Step("SaveLayerBlocks");
    for (int32_t I : LayerBlocksToStore()) {
      auto Stream = std::make_shared<TMemoryStream>();
      GetLayerImage(I).WriteRect(*Stream, TRect{0, 0, FWidth, BlockRowsOf(GetCurrentBlock())});
      FLayerBlocks[{GetCurrentBlock(), I}] = Stream;
    }
  }
  void SavePostBlock(int32_t Block, int32_t Item, int32_t Y) override {
    Step("SavePostBlock");
    auto Stream = std::make_shared<TMemoryStream>();
    GetLayerImage(Item).WriteRect(*Stream, TRect{0, Y, FWidth, Y + BlockRowsOf(Block)});
    FPostBlocks[{Block, Item}] = Stream;
  }
  void SaveWholeLayer() override {
    Step("SaveWholeLayer");
    if (!StoresWholeLayer()) return;
    auto Stream = std::make_shared<TMemoryStream>();
    GetLayerImage(GetCurrentItem()).WriteRect(*Stream, TRect{0, 0, FWidth, FHeight});
    FWholeLayers[GetCurrentItem()] = Stream;
  }

private:
  struct TBlockState {
    int32_t Item = 0;
    bool AntiAliasPass = false;
    std::shared_ptr<TMemoryStream> Stream;
  };

  int32_t BlockRowsOf(int32_t Block) const {
    return Block < FBlockCount - 1 ? FRowsPerBlock : FHeight - (FBlockCount - 1) * FRowsPerBlock;
  }
  TLayerImage& GetLayerImage(int32_t Item) const { return dynamic_cast<TLayer&>(*ItemAt(Item)).GetImage(); }

  std::mutex FCallsLock;
  TFinishCounter FFinished;
  std::map<int32_t, TFrameLayers> FFrames;
  std::map<std::pair<int32_t, int32_t>, TBlockState> FStates;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<TMemoryStream>> FLayerBlocks;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<TMemoryStream>> FPostBlocks;
  std::map<int32_t, std::shared_ptr<TMemoryStream>> FWholeLayers;
};

// A temporary formula folder with the built-in Mandelbrot formula and an
// outside coloring, a system folder for data files and the configuration
// manager.
class TRenderFixture : public TSlotFixture {
protected:
  explicit TRenderFixture(std::string AppId = "com.korvexalinth.render.test/") : TSlotFixture(std::move(AppId)) {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    FormulaFile = WriteBuiltInMandelbrot();
    ColoringFile = WriteOrbitColoring();
    SystemFolder = Home.Folder + "/system/";
    OutFolder = Home.Folder + "/out/";
    std::filesystem::create_directories(SystemFolder);
    std::filesystem::create_directories(OutFolder);
    GetConfigManager()->GetFolder()->SetFolder(foSystem, SystemFolder);
  }

  // A layer section of a rotated view off the real axis (no symmetry), drawn
  // line by line. Magnification may be an animated value text.
  std::string Layer(const std::string& Caption, const std::string& ItemKeys, const std::string& Center,
                    const std::string& Magnification, const std::string& Angle, int32_t MaxIterations) const {
    return MandelbrotLayerSection(FormulaFile, ColoringFile, Caption, ItemKeys, "linear", Center, Magnification, Angle,
                                  MaxIterations);
  }

  // One parameter set: Width x Height, Frames frames, two layers (the upper
  // at 60 % opacity); Animated gives the lower layer's magnification keys at
  // the first and last frame.
  std::string Document(const std::string& Name, int32_t Width, int32_t Height, int32_t Frames = 1,
                       bool Animated = false) const {
    const std::string Magn = Animated ? KeysAt({{"0.9", 1}, {"1.4", Frames}}) : std::string("0.9");
    return MakeEntryHeader(Name, "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Width) +
           " height=" + std::to_string(Height) + " layers=2 frames=" + std::to_string(Frames) + "\r\n" +
           Layer("Upper", "opacity=60", "-0.6/0.25", "1.3", "30", 60) +
           Layer("Lower", "opacity=100", "-0.7/-0.15", Magn, "-50", 40) + "}\r\n";
  }

  // The orbit coloring, but calculated for the whole image only: a layer
  // with it is calculated in the post phase (entry "Orbit" of "Whole.kcl").
  std::string WriteWholeImageColoring() { return WriteOrbitColoring("Whole.kcl", "render = false\r\n"); }

  // Fills a job for Text at Width x Height, frames First..Last.
  void Fill(TRenderEngine& Job, const std::string& Text, int32_t Width, int32_t Height, int32_t First = 1,
            int32_t Last = 1) const {
    Job.SetMode(rmParameters);
    Job.SetFormat(efPNG);
    Job.SetRequestedWidth(Width);
    Job.SetRequestedHeight(Height);
    Job.SetRequestedPortion(TRenderPortion{0, 0, Width, Height});
    Job.SetCustomFirstFrame(First);
    Job.SetCustomLastFrame(Last);
    Job.SetParameterText(Text);
    Job.SetDestination(OutFolder + "Image.png");
    Job.SetSource("Test");
    Job.SetJobName("Job");
  }

  std::string FormulaFile;
  std::string ColoringFile;
  std::string SystemFolder;
  std::string OutFolder;
};

}  // namespace render_test
