// The data files of real render jobs: the header round trip, renders whose
// blocks go through the files, and jobs restored from their files after a
// stop, also with damaged files, giving the pixels of an uninterrupted run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "render/FracRenderData.h"
#include "tests/render/FracRenderJobTestSupport.h"
#include "tests/render/MovieTestSupport.h"

using namespace render_test;

namespace {

constexpr int32_t Width = 64;
constexpr int32_t Height = 48;

std::string ReadAll(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// A job whose data-file steps can be watched: OnStep runs on the job's
// thread before the step, with the step's name and how often it ran.
class TWatchedJob : public TRenderJob {
public:
  using TRenderJob::FAntiAliasPass;
  using TRenderJob::FStopRequested;

  std::function<void(TWatchedJob& Job, const std::string& Step, int32_t Count)> OnStep;
  std::atomic<int32_t> FinishedCount{0};

  void Finished(TRenderEngine*) { ++FinishedCount; }
  int32_t Count(const std::string& Step) {
    std::lock_guard Guard(FStepLock);
    return FCounts[Step];
  }
  // Exposed for the tests of the container.
  std::unique_ptr<TStream> Open(int32_t Block, int32_t Frame, uint16_t Mode) { return OpenBlockFile(Block, Frame, Mode); }

protected:
  void Step(const std::string& Name) {
    int32_t N;
    {
      std::lock_guard Guard(FStepLock);
      N = ++FCounts[Name];
    }
    if (OnStep) OnStep(*this, Name, N);
  }
  void SaveHeader() override {
    Step("SaveHeader");
    TRenderJob::SaveHeader();
  }
  void DeleteFrameBlocks() override {
    Step("DeleteFrameBlocks");
    TRenderJob::DeleteFrameBlocks();
  }
  void ReadPostBlock(int32_t Block, int32_t Item) override {
    Step("ReadPostBlock");
    TRenderJob::ReadPostBlock(Block, Item);
  }
  void SaveBlock(int32_t Block) override {
    Step("SaveBlock");
    TRenderJob::SaveBlock(Block);
  }
  bool LoadBlockState() override {
    Step("LoadBlockState");
    const bool Loaded = TRenderJob::LoadBlockState();
    if (Loaded) Step("BlockStateLoaded");
    return Loaded;
  }
  void SaveLayerBlocks() override {
    Step("SaveLayerBlocks");
    TRenderJob::SaveLayerBlocks();
  }
  void SavePostBlock(int32_t Block, int32_t Item, int32_t Y) override {
    Step("SavePostBlock");
    TRenderJob::SavePostBlock(Block, Item, Y);
  }
  void SaveImage() override {
    Step("SaveImage");
    TRenderJob::SaveImage();
  }

private:
  std::mutex FStepLock;
  std::map<std::string, int32_t> FCounts;
};

class FracRenderDataJobTest : public TRenderFixture {
protected:
  FracRenderDataJobTest() : TRenderFixture("com.korvexalinth.renderdatajob.test/") {}

  void Prepare(TWatchedJob& Job, int32_t Id, int32_t Frames) {
    Fill(Job, Document("Set", Width, ImageHeight, Frames, Frames > 1), Width, ImageHeight, 1, Frames);
    Job.SetFormat(Format);
    Job.GetAntiAliasing().SetDepth(AntiAliasing);
    Job.GetAntiAliasing().SetThreshold(0.1);
    Job.SetMotionBlur(MotionBlur);
    Job.SetOptions(TRenderOptions{roGenerateLog});
    Job.GetExportSettings().SaveTransparency = Layered;
    Job.GetExportSettings().SaveLayers = Layered;
    if (Format == efMovie) {
      Job.SetDestination(OutFolder + "Movie.mov");
      // Uncompressed: the decoded frames are the stored rows.
      Job.GetExportSettings().SetCompressor(0);
    }
    Job.OnFinished = TRenderEngine::TFinishedEvent(&Job, &TWatchedJob::Finished);
    Job.SetJobId(Id);
  }

  // The images of the job's output folder after it finished, by name; a
  // movie's decoded frames (its container holds times of its making).
  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> Files;
    for (const auto& Entry : std::filesystem::directory_iterator(OutFolder)) {
      const std::string Name = Entry.path().string();
      if (Entry.path().extension() == ".mov") {
        const std::vector<uint8_t> Frames = movie_test::DecodeMovie(Name);
        Files[Entry.path().filename().string()] = std::string(Frames.begin(), Frames.end());
      } else if (Entry.path().extension() != ".log") {
        Files[Entry.path().filename().string()] = ReadAll(Name);
      }
    }
    return Files;
  }
  std::string Log() const {
    std::string Text;
    for (const auto& Entry : std::filesystem::directory_iterator(OutFolder))
      if (Entry.path().extension() == ".log") Text += ReadAll(Entry.path().string());
    return Text;
  }
  void ClearOutputs() const {
    for (const auto& Entry : std::filesystem::directory_iterator(OutFolder)) std::filesystem::remove(Entry.path());
  }
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(SystemFolder))
      Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  // A whole render; the job is left finished.
  std::map<std::string, std::string> RenderAll(int32_t Rows, int32_t Frames) {
    TMemoryOverride Memory(MemoryForRows(Rows, 2, Width));
    TWatchedJob Job;
    Prepare(Job, 0x10, Frames);
    Job.Start();
    EXPECT_TRUE(WaitUntil([&] { return Job.FinishedCount.load() == 1; }));
    EXPECT_EQ(Job.GetRowsPerBlock(), Rows);
    EXPECT_EQ(Job.GetBlockCount(), (ImageHeight + Rows - 1) / Rows);
    EXPECT_EQ(Job.GetNeedsPostPhase(), MotionBlur > 0);
    auto Images = Outputs();
    ClearOutputs();
    return Images;
  }

  // Lower for the tests that render many times: the flow of blocks and frames
  // is the same, the pixels fewer.
  int32_t ImageHeight = Height;
  int32_t AntiAliasing = 0;
  double MotionBlur = 0;
  TExportFormat Format = efBitmap;
  // Layers and transparency stored beside the merged rows.
  bool Layered = false;
};

TEST_F(FracRenderDataJobTest, HeaderRoundTrip) {
  TMemoryOverride Memory(MemoryForRows(7, 2, Width));
  TWatchedJob Job;
  Prepare(Job, 0xA1, 3);
  Job.SetMode(rmParameterFile);
  Job.SetOptions(TRenderOptions{roGenerateLog, roForceLinear});
  Job.GetExportSettings().Quality = 42;
  Job.SetJobId(0xA1);
  ASSERT_TRUE(std::filesystem::exists(SystemFolder + "00A1-FFFFF.kdr"));
  TWatchedJob Back;
  Back.LoadFromFiles(0xA1);
  EXPECT_EQ(Back.GetJobId(), 0xA1);
  EXPECT_EQ(Back.GetJobName(), "Job");
  EXPECT_EQ(Back.GetParameterText(), Job.GetParameterText());
  EXPECT_EQ(Back.GetDestination(), Job.GetDestination());
  EXPECT_EQ(Back.GetSource(), "Test");
  EXPECT_EQ(Back.GetMode(), rmParameterFile);
  EXPECT_EQ(Back.GetFormat(), efBitmap);
  EXPECT_EQ(Back.GetOptions(), (TRenderOptions{roGenerateLog, roForceLinear}));
  EXPECT_EQ(Back.GetCustomLastFrame(), 3);
  EXPECT_EQ(Back.GetRequestedWidth(), Width);
  EXPECT_EQ(Back.GetRequestedPortion().Bottom, Height);
  EXPECT_DOUBLE_EQ(Back.GetAntiAliasing().GetThreshold(), 0.1);
  EXPECT_EQ(Back.GetExportSettings().Quality, 42);
  // Never started: no geometry, a new job.
  EXPECT_EQ(Back.GetBlockCount(), 0);
  EXPECT_EQ(Back.GetResumeStatus(), rrNew);

  // A damaged header drops the job; a missing one too.
  std::string Bytes = ReadAll(SystemFolder + "00A1-FFFFF.kdr");
  Bytes[72] = 9;  // the format
  std::ofstream(SystemFolder + "00A1-FFFFF.kdr", std::ios::binary) << Bytes;
  TWatchedJob Damaged;
  EXPECT_THROW(Damaged.LoadFromFiles(0xA1), ERenderError);
  TWatchedJob Missing;
  EXPECT_THROW(Missing.LoadFromFiles(0xA2), ERenderError);
}

TEST_F(FracRenderDataJobTest, BlockFilesOfOtherFrameRangesOrUnwrittenSlotsAreRefused) {
  TMemoryOverride Memory(MemoryForRows(7, 2, Width));
  TWatchedJob Job;
  Prepare(Job, 0x21, 1);
  // A block file of a job with three frames.
  std::string Data;
  Data.append("KXRB");
  const int32_t Version = 2, Slots = 3;
  const int64_t Empty = 0;
  Data.append(reinterpret_cast<const char*>(&Version), 4);
  Data.append(reinterpret_cast<const char*>(&Slots), 4);
  for (int32_t I = 0; I < 3; ++I) Data.append(reinterpret_cast<const char*>(&Empty), 8);
  std::ofstream(SystemFolder + "0021-00000.kdr", std::ios::binary) << Data;
  try {
    Job.Open(0, 1, fmOpenRead);
    ADD_FAILURE() << "opened";
  } catch (const ERenderError& E) {
    EXPECT_STREQ(E.what(), "Invalid directory header");
  }
  {
    auto Created = Job.Open(0, 1, RenderFileCreate);
    EXPECT_EQ(Created->GetPosition(), 20);
  }
  // The still's one slot now exists but holds nothing: reading finds the
  // entry; a file whose entry is empty does not.
  std::string Fresh = ReadAll(SystemFolder + "0021-00000.kdr");
  ASSERT_EQ(Fresh.size(), 20u);
  std::memset(Fresh.data() + 12, 0, 8);
  std::ofstream(SystemFolder + "0021-00000.kdr", std::ios::binary) << Fresh;
  try {
    Job.Open(0, 1, fmOpenRead);
    ADD_FAILURE() << "opened";
  } catch (const ERenderError& E) {
    EXPECT_STREQ(E.what(), "No data found in directory");
  }
}

// The height of the blocks changes no pixel: one block, several, a row each;
// anti-aliased, also with motion blur (a post phase over the stored blocks).
TEST_F(FracRenderDataJobTest, BlocksThroughTheFilesGiveTheSameImageForAnyBlockHeight) {
  ImageHeight = 12;
  AntiAliasing = 1;
  std::vector<std::map<std::string, std::string>> CaseImages;
  for (const double Blur : {0.0, 0.5}) {
    SCOPED_TRACE("motion blur " + std::to_string(Blur));
    MotionBlur = Blur;
    const auto Reference = RenderAll(ImageHeight, 3);
    ASSERT_EQ(Reference.size(), 3u);
    EXPECT_TRUE(DataFiles().empty());
    // The frames differ: the lower layer zooms.
    EXPECT_NE(Reference.begin()->second, Reference.rbegin()->second);
    // Several blocks, the last one shorter; a row each.
    for (int32_t Rows : {5, 1}) {
      SCOPED_TRACE("rows " + std::to_string(Rows));
      EXPECT_TRUE(RenderAll(Rows, 3) == Reference);
      EXPECT_TRUE(DataFiles().empty());
    }
    CaseImages.push_back(Reference);
  }
  // Motion blur changes the pixels.
  EXPECT_FALSE(CaseImages[0] == CaseImages[1]);
}

TEST_F(FracRenderDataJobTest, LayersAndTransparencyThroughTheFiles) {
  Format = efPhotoshop;
  Layered = true;
  const auto Reference = RenderAll(Height, 1);
  ASSERT_EQ(Reference.size(), 1u);
  EXPECT_TRUE(RenderAll(7, 1) == Reference);
  Layered = false;
  EXPECT_FALSE(RenderAll(7, 1) == Reference);
}

// Stopped at a step, then restored from its files by a new job (as after a
// restart of the program) and finished: the images of an uninterrupted run.
TEST_F(FracRenderDataJobTest, RestoredAfterAStopTheJobGivesTheUninterruptedImage) {
  AntiAliasing = 1;
  const auto Reference = RenderAll(7, 1);
  ASSERT_EQ(Reference.size(), 1u);
  struct TCase {
    const char* Name;
    const char* Step;
    int32_t Count;
    TRenderResumeStatus Resume;
    // Damage to the data files before the restore.
    std::function<void(const std::string& Folder)> Damage;
  };
  const TCase Cases[] = {
      {"after block 0", "SaveLayerBlocks", 1, rrResumable, nullptr},
      {"after block 3", "SaveLayerBlocks", 4, rrResumable, nullptr},
      {"while saving the image", "SaveImage", 1, rrCalculated, nullptr},
      {"after block 3, block 2 damaged", "SaveLayerBlocks", 4, rrResumable,
       [](const std::string& Folder) {
         std::filesystem::resize_file(Folder + "0031-00002.kdr", 30);
       }},
      {"after block 3, block 1's slot past the end", "SaveLayerBlocks", 4, rrResumable,
       [](const std::string& Folder) {
         const std::string Name = Folder + "0031-00001.kdr";
         std::filesystem::resize_file(Name, std::filesystem::file_size(Name) - 5);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryOverride Memory(MemoryForRows(7, 2, Width));
    {
      TWatchedJob Job;
      Prepare(Job, 0x31, 1);
      Job.OnStep = [&](TWatchedJob& J, const std::string& Step, int32_t N) {
        if (Step == C.Step && N == C.Count) J.FStopRequested = true;
      };
      Job.Start();
      ASSERT_TRUE(WaitUntil([&] { return Job.GetStatus() == rsIdle; }));
      EXPECT_EQ(Job.FinishedCount.load(), 0);
    }
    if (C.Damage) C.Damage(SystemFolder);
    EXPECT_TRUE(Outputs().empty());
    TWatchedJob Restored;
    Restored.OnFinished = TRenderEngine::TFinishedEvent(&Restored, &TWatchedJob::Finished);
    Restored.LoadFromFiles(0x31);
    EXPECT_EQ(Restored.GetResumeStatus(), C.Resume);
    Restored.Start();
    ASSERT_TRUE(WaitUntil([&] { return Restored.FinishedCount.load() == 1; }));
    EXPECT_TRUE(Outputs() == Reference);
    EXPECT_TRUE(DataFiles().empty());
    ClearOutputs();
  }
}

// A job stopped at any step of its flow, then started again in place or
// restored from its files by a new job (as after a restart of the program),
// ends with the images of an uninterrupted run: three frames, anti-aliased,
// with motion blur, so that every kind of step comes by.
TEST_F(FracRenderDataJobTest, StoppedAtAnyStepTheJobGivesTheUninterruptedImage) {
  // Five blocks of five rows a frame, the last one four.
  ImageHeight = 24;
  constexpr int32_t Rows = 5;
  AntiAliasing = 1;
  MotionBlur = 0.5;
  const auto Reference = RenderAll(Rows, 3);
  ASSERT_EQ(Reference.size(), 3u);
  struct TCase {
    const char* Name;
    const char* Step;
    int32_t Count;
  };
  const TCase Cases[] = {
      {"loading", "SaveHeader", 1},
      {"a block of the first frame stored", "SaveBlock", 2},
      {"a block of the second frame", "SaveLayerBlocks", 9},
      {"the post phase", "SavePostBlock", 3},
      {"the final merge", "ReadPostBlock", 4},
      {"saving an intermediate frame", "SaveImage", 1},
      {"after the second frame was saved", "DeleteFrameBlocks", 2},
      {"the final save", "SaveImage", 3},
      // Stopped from outside.
      {"in an anti-aliasing pass", nullptr, 0},
      {"while the second block calculates", nullptr, 1},
  };
  for (const TCase& C : Cases) {
    for (const bool Restore : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Restore ? ", restored from the files" : ", in place"));
      TMemoryOverride Memory(MemoryForRows(Rows, 2, Width));
      auto Job = std::make_unique<TWatchedJob>();
      Prepare(*Job, 0x51, 3);
      std::atomic<bool> Held{false};
      if (C.Step != nullptr) {
        // Counted from the start: preparing the job wrote its header once.
        int32_t Seen = 0;
        Job->OnStep = [&](TWatchedJob& J, const std::string& Step, int32_t) {
          if (Step == C.Step && ++Seen == C.Count) {
            J.FStopRequested = true;
            Held = true;
          }
        };
        Job->Start();
        ASSERT_TRUE(WaitUntil([&] { return Held.load() && Job->GetStatus() == rsIdle; }));
        Job->OnStep = nullptr;
        Job->FStopRequested = false;
      } else {
        const bool InPass = C.Count == 0;
        Job->Start();
        ASSERT_TRUE(WaitUntil([&] {
          return Job->GetStatus() == rsCalculating &&
                 (InPass ? Job->FAntiAliasPass.load() : Job->GetCurrentBlock() >= 1);
        }));
        Job->Stop();
        ASSERT_EQ(Job->GetStatus(), rsIdle);
      }
      EXPECT_EQ(Job->FinishedCount.load(), 0);
      EXPECT_NE(Job->GetResumeStatus(), rrNew);
      if (Restore) {
        Job = std::make_unique<TWatchedJob>();
        Job->OnFinished = TRenderEngine::TFinishedEvent(Job.get(), &TWatchedJob::Finished);
        // A machine with more memory: the stored blocks keep their height.
        Memory.Set(MemoryForRows(12, 2, Width));
        Job->LoadFromFiles(0x51);
        EXPECT_NE(Job->GetResumeStatus(), rrNew);
      }
      Job->Start();
      ASSERT_TRUE(WaitUntil([&] { return Job->FinishedCount.load() == 1; }));
      EXPECT_EQ(Job->GetRowsPerBlock(), Rows);
      EXPECT_TRUE(Outputs() == Reference);
      EXPECT_TRUE(DataFiles().empty());
      ClearOutputs();
    }
  }
}

// A stop while a layer calculates stores the block's layer states; a job
// restored from them continues the interrupted pass.
TEST_F(FracRenderDataJobTest, InterruptedBlocksResumeFromTheirStoredLayerStates) {
  AntiAliasing = 1;
  const auto Reference = RenderAll(7, 1);
  TMemoryOverride Memory(MemoryForRows(7, 2, Width));
  int32_t Loaded = 0;
  for (int32_t Attempt = 0; Attempt < 6; ++Attempt) {
    {
      TWatchedJob Job;
      Prepare(Job, 0x41, 1);
      std::atomic<bool> Reached{false};
      // Stopped from this thread once a block is done: the stop lands inside
      // a layer's calculation or between two steps.
      Job.OnStep = [&Reached, Attempt](TWatchedJob&, const std::string& Step, int32_t N) {
        if (Step == "SaveLayerBlocks" && N == 1 + Attempt % 3) Reached = true;
      };
      Job.Start();
      ASSERT_TRUE(WaitUntil([&] { return Reached.load(); }));
      Job.Stop();
      ASSERT_EQ(Job.GetStatus(), rsIdle);
    }
    TWatchedJob Restored;
    Restored.OnFinished = TRenderEngine::TFinishedEvent(&Restored, &TWatchedJob::Finished);
    Restored.LoadFromFiles(0x41);
    Restored.Start();
    ASSERT_TRUE(WaitUntil([&] { return Restored.FinishedCount.load() == 1; }));
    Loaded += Restored.Count("BlockStateLoaded");
    EXPECT_TRUE(Outputs() == Reference) << "attempt " << Attempt;
    ClearOutputs();
  }
  // How often a stop lands inside a calculation depends on the machine.
  std::cout << "restored from a stored block state " << Loaded << " of 6 times\n";
}

// Garbage in the middle of the merged rows' compressed stream of a block's
// slot of Frame: its container and slot header stay valid.
void DamageBlockRows(int32_t Id, int32_t Block, int32_t Frame) {
  const std::string Name = MakeDataFileName(Id, Block);
  std::string Bytes = ReadAll(Name);
  int64_t Offset = 0;
  TRenderBlockSlotHeader Header{};
  ASSERT_GE(Bytes.size(), size_t(12 + 8 * Frame));
  std::memcpy(&Offset, Bytes.data() + 12 + 8 * (Frame - 1), 8);
  ASSERT_GT(Offset, 0);
  std::memcpy(&Header, Bytes.data() + Offset, sizeof Header);
  ASSERT_EQ(Header.State, rbsComplete);
  // The stream follows the header and the one-entry table.
  const size_t Middle = static_cast<size_t>(Offset + 24 + (Header.Size - 24) / 2);
  ASSERT_LT(Middle + 8, Bytes.size());
  for (size_t I = Middle; I < Middle + 8; ++I) Bytes[I] = static_cast<char>(Bytes[I] ^ 0xA5);
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << Bytes;
}

// Random bytes inside a complete block's compressed rows pass the restore
// scan, which reads containers and slot headers only; the save finds them.
// The log names the block, the job calculates it again, goes on from there
// and finishes once with the images of an uninterrupted run: a still and a
// movie restored from their files, and an intermediate frame of a sequence
// of images damaged while the job runs.
TEST_F(FracRenderDataJobTest, ADamagedBlockIsCalculatedAgainAndTheJobFinishesOnce) {
  // Five blocks of five rows a frame, the last one four.
  ImageHeight = 24;
  constexpr int32_t Rows = 5;
  struct TCase {
    const char* Name;
    TExportFormat Format;
    int32_t Frames;
    int32_t Block;
    int32_t Frame;
    // Damaged between a stop in the final save and a restore from the files;
    // else while the job runs, before the frame's image is saved.
    bool Restore;
  };
  const TCase Cases[] = {
      {"still, first block", efBitmap, 1, 0, 1, true},
      {"still, middle block", efBitmap, 1, 2, 1, true},
      {"still, last block", efBitmap, 1, 4, 1, true},
      // A movie keeps every frame's blocks: the first frame ...
      {"movie, first block of the first frame", efMovie, 3, 0, 1, true},
      {"movie, middle block of the middle frame", efMovie, 3, 2, 2, true},
      // ... and the last.
      {"movie, last block of the last frame", efMovie, 3, 4, 3, true},
      {"images, middle block of the middle frame", efBitmap, 3, 2, 2, false},
  };
  std::map<std::pair<TExportFormat, int32_t>, std::map<std::string, std::string>> References;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Format = C.Format;
    auto& Reference = References[{C.Format, C.Frames}];
    if (Reference.empty()) Reference = RenderAll(Rows, C.Frames);
    ASSERT_EQ(Reference.size(), C.Format == efMovie ? 1u : size_t(C.Frames));
    TMemoryOverride Memory(MemoryForRows(Rows, 2, Width));
    auto Job = std::make_unique<TWatchedJob>();
    Prepare(*Job, 0x61, C.Frames);
    // The frame's save: the only one of a still or a movie.
    const int32_t Save = C.Format == efMovie ? 1 : C.Frame;
    Job->OnStep = [&](TWatchedJob& J, const std::string& Step, int32_t N) {
      if (Step != "SaveImage" || N != Save) return;
      if (C.Restore)
        J.FStopRequested = true;
      else
        DamageBlockRows(0x61, C.Block, C.Frame);
    };
    Job->Start();
    if (C.Restore) {
      ASSERT_TRUE(WaitUntil([&] { return Job->Count("SaveImage") == Save && Job->GetStatus() == rsIdle; }));
      ASSERT_EQ(Job->GetResumeStatus(), rrCalculated);
      EXPECT_TRUE(Outputs().empty());
      DamageBlockRows(0x61, C.Block, C.Frame);
      Job = std::make_unique<TWatchedJob>();
      Job->OnFinished = TRenderEngine::TFinishedEvent(Job.get(), &TWatchedJob::Finished);
      Job->LoadFromFiles(0x61);
      EXPECT_EQ(Job->GetResumeStatus(), rrCalculated);
      Job->Start();
    }
    ASSERT_TRUE(WaitUntil([&] { return Job->GetStatus() == rsFinished && Job->FinishedCount.load() == 1; }));
    EXPECT_EQ(Job->FinishedCount.load(), 1);
    EXPECT_NE(Log().find(::Format("Block %d of frame %d does not read", {C.Block, C.Frame})), std::string::npos)
        << Log();
    EXPECT_TRUE(Outputs() == Reference);
    EXPECT_TRUE(DataFiles().empty());
    ClearOutputs();
  }
}

// A final save that keeps failing ends the job through its failure path
// after a few attempts, also when each attempt is a restart of the program:
// the count of failed saves is kept with the job's data.
TEST_F(FracRenderDataJobTest, AFinalSaveThatKeepsFailingEndsTheJobAcrossRestarts) {
  TMemoryOverride Memory(MemoryForRows(Height, 2, Width));
  ImageHeight = 12;
  auto Job = std::make_unique<TWatchedJob>();
  Prepare(*Job, 0x62, 1);
  // A folder that does not exist: the image cannot be created.
  Job->SetDestination(OutFolder + "missing/Image.bmp");
  Job->SetJobId(0x62);
  Job->Start();
  for (int32_t Attempt = 1; Attempt < MaxFailedRenderSaves; ++Attempt) {
    SCOPED_TRACE("attempt " + std::to_string(Attempt));
    ASSERT_TRUE(WaitUntil([&] { return Job->Count("SaveImage") == 1 && Job->GetStatus() == rsIdle; }));
    EXPECT_EQ(Job->GetResumeStatus(), rrCalculated);
    EXPECT_FALSE(DataFiles().empty());
    // As after a restart of the program.
    Job = std::make_unique<TWatchedJob>();
    Job->OnFinished = TRenderEngine::TFinishedEvent(Job.get(), &TWatchedJob::Finished);
    Job->LoadFromFiles(0x62);
    EXPECT_EQ(Job->GetResumeStatus(), rrCalculated);
    Job->Start();
  }
  ASSERT_TRUE(WaitUntil([&] { return Job->GetStatus() == rsFinished && Job->FinishedCount.load() == 1; }));
  EXPECT_EQ(Job->Count("SaveImage"), 1);
  EXPECT_TRUE(DataFiles().empty());
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "missing"));
}

// Saves killed midway leave temporaries beside the job's header; 256 of
// them would make the header unsavable. A job's start removes its own, and
// nobody else's.
TEST_F(FracRenderDataJobTest, AJobStartRemovesItsOwnStaleTemporaries) {
  TMemoryOverride Memory(MemoryForRows(Height, 2, Width));
  ImageHeight = 12;
  TWatchedJob Job;
  Prepare(Job, 0x63, 1);
  const std::string Header = MakeDataFileName(0x63, RenderHeaderFileIndex);
  for (int32_t I = 0; I < 256; ++I) std::ofstream(Header + ".$" + IntToHex(static_cast<uint64_t>(I), 2)) << "killed";
  const std::vector<std::string> Others = {MakeDataFileName(0x64, RenderHeaderFileIndex) + ".$00", Header + ".$100",
                                           Header + ".bak"};
  for (const std::string& Name : Others) std::ofstream(Name) << "other";
  Job.Start();
  ASSERT_TRUE(WaitUntil([&] { return Job.FinishedCount.load() == 1; }));
  EXPECT_EQ(Outputs().size(), 1u);
  std::vector<std::string> Left;
  for (const std::string& Name : Others) Left.push_back(std::filesystem::path(Name).filename().string());
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(DataFiles(), Left);
}

}  // namespace
