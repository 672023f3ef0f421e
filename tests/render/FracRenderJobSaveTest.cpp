// Render jobs with their data files on disk, saving PNG images through the
// job's image provider: frames, block heights, stops, restores from the files
// and the finished file opened on request.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "engine/FracTimer.h"
#include "engine/FracUpdate.h"
#include "general/GenPNG.h"
#include "render/FracExport.h"
#include "tests/render/FracRenderJobTestSupport.h"
#include "tests/render/MovieTestSupport.h"

using namespace render_test;

namespace {

std::vector<std::string> OpenedFiles;
void RecordOpen(const std::string& FileName) { OpenedFiles.push_back(FileName); }

// The pixels of a PNG file, row by row; empty when it cannot be read.
std::vector<TAlphaColor> ReadPNG(const std::string& FileName, int32_t& Width, int32_t& Height) {
  auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(FileName);
  if (!Reader->GetValid()) return {};
  Width = Reader->GetWidth();
  Height = Reader->GetHeight();
  std::vector<TAlphaColor> Pixels(static_cast<size_t>(Width) * Height);
  for (int32_t Y = 0; Y < Height; ++Y) Reader->ReadScanLine(&Pixels[static_cast<size_t>(Y) * Width]);
  return Pixels;
}

class FracRenderJobSaveTest : public TRenderFixture {
protected:
  void SetUp() override {
    TRenderFixture::SetUp();
    FOldOpener = SetRenderShellOpener(&RecordOpen);
    OpenedFiles.clear();
  }
  void TearDown() override {
    SetRenderShellOpener(FOldOpener);
    TRenderFixture::TearDown();
  }

  // A job for the three animated frames of a 64 x 48 document into the
  // folder Destination, anti-aliased, without a post phase.
  std::unique_ptr<TRenderJob> NewJob(const std::string& Destination) {
    auto Job = std::make_unique<TRenderJob>();
    Fill(*Job, Document("Set", 64, 48, 3, true), 64, 48, 1, 3);
    Job->SetDestination(Destination);
    Job->GetAntiAliasing().SetDepth(1);
    Job->GetAntiAliasing().SetThreshold(0.1);
    Job->OnFinished = TRenderEngine::TFinishedEvent(&Recorder, &TFinishCounter::Finished);
    return Job;
  }

  std::vector<std::string> DataFiles() {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(SystemFolder))
      Names.push_back(Entry.path().filename().string());
    return Names;
  }

  // The three frames' images of a folder.
  std::vector<std::vector<TAlphaColor>> Frames(const std::string& Folder) {
    std::vector<std::vector<TAlphaColor>> Result;
    for (int32_t F = 1; F <= 3; ++F) {
      int32_t W = 0;
      int32_t H = 0;
      Result.push_back(ReadPNG(Folder + Format("Set-%.5d.png", {F}), W, H));
      EXPECT_EQ(W, 64);
      EXPECT_EQ(H, 48);
    }
    return Result;
  }

  std::string NewFolder(const std::string& Name) {
    const std::string Folder = OutFolder + Name + "/";
    std::filesystem::create_directories(Folder);
    return Folder;
  }

  TFinishCounter Recorder;
  TRenderShellOpener FOldOpener = nullptr;
};

TEST_F(FracRenderJobSaveTest, FramesAreSavedAndTheDataFilesRemoved) {
  std::vector<std::vector<TAlphaColor>> Reference;
  for (int32_t Rows : {48, 7}) {
    SCOPED_TRACE("rows per block " + std::to_string(Rows));
    TMemoryOverride Memory(MemoryForRows(Rows, 2, 64));
    const std::string Folder = NewFolder("rows" + std::to_string(Rows));
    auto Job = NewJob(Folder);
    Job->SetJobId(0xA1);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"00A1-FFFFF.kdr"});
    const int32_t Before = Recorder.Count();
    Job->Start();
    ASSERT_TRUE(WaitUntil([&] { return Recorder.Count() == Before + 1; }));
    EXPECT_EQ(Job->GetStatus(), rsFinished);
    EXPECT_EQ(Job->GetRowsPerBlock(), Rows);
    EXPECT_TRUE(DataFiles().empty());
    // Each save names its own first file: the last frame's here.
    EXPECT_EQ(Job->GetFirstSavedFile(), Folder + "Set-00003.png");
    auto Images = Frames(Folder);
    ASSERT_EQ(Images[0].size(), 64u * 48u);
    EXPECT_NE(Images[0], Images[2]);
    if (Reference.empty())
      Reference = Images;
    else
      EXPECT_EQ(Images, Reference);
  }
  // Only for a single image rendered from parameters.
  EXPECT_TRUE(OpenedFiles.empty());
}

// Counts the layers that later frames read back from the data files.
class TReuseCountingJob : public TRenderJob {
public:
  std::atomic<int32_t> BlocksReused{0};
  std::atomic<int32_t> WholeLayersReused{0};

protected:
  void ReadLayerBlock(int32_t Block, int32_t Item, int32_t Y) override {
    TRenderJob::ReadLayerBlock(Block, Item, Y);
    if (!FPostPhase.load()) ++BlocksReused;
  }
  bool LoadWholeLayer() override {
    const bool Read = TRenderJob::LoadWholeLayer();
    if (Read) ++WholeLayersReused;
    return Read;
  }
};

// The still upper layer is stored once and read back at the later frames,
// by blocks or whole; the images are those of frames rendered alone.
TEST_F(FracRenderJobSaveTest, LaterFramesReadUnchangedLayersFromTheDataFiles) {
  TMemoryOverride Memory(MemoryForRows(7, 2, 64));
  const std::string Zooming = Layer("Lower", "opacity=100", "-0.7/-0.15", KeysAt({{"0.9", 1}, {"1.4", 3}}), "-50", 40);
  const std::string Whole = WriteWholeImageColoring();
  struct TCase {
    const char* Name;
    std::string Upper;
    int32_t BlocksReused;
    int32_t WholeLayersReused;
  };
  const TCase Cases[] = {
      {"in blocks", Layer("Upper", "opacity=60", "-0.6/0.25", "1.3", "30", 60), 2 * 7, 0},
      {"whole", MandelbrotLayerSection(FormulaFile, Whole, "Upper", "opacity=60", "linear", "-0.6/0.25", "1.3", "30", 60),
       0, 2},
  };
  int32_t Id = 0x40;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Text = MakeEntryHeader("Set", "", ekEntry) + "fractal:\r\n  width=64 height=48 layers=2 frames=3\r\n" +
                             Case.Upper + Zooming + "}\r\n";
    // Renders frames First..Last into Folder; answers the layers reused.
    auto Render = [&](int32_t First, int32_t Last, const std::string& Folder) {
      TReuseCountingJob Job;
      Fill(Job, Text, 64, 48, First, Last);
      Job.SetDestination(Folder);
      Job.OnFinished = TRenderEngine::TFinishedEvent(&Recorder, &TFinishCounter::Finished);
      Job.SetJobId(++Id);
      const int32_t Before = Recorder.Count();
      Job.Start();
      EXPECT_TRUE(WaitUntil([&] { return Recorder.Count() == Before + 1; }));
      return std::make_pair(Job.BlocksReused.load(), Job.WholeLayersReused.load());
    };
    const std::string Alone = NewFolder(std::string("alone ") + Case.Name);
    for (int32_t Frame = 1; Frame <= 3; ++Frame) EXPECT_EQ(Render(Frame, Frame, Alone), std::make_pair(0, 0));
    const std::string Together = NewFolder(std::string("together ") + Case.Name);
    EXPECT_EQ(Render(1, 3, Together), std::make_pair(Case.BlocksReused, Case.WholeLayersReused));
    EXPECT_EQ(Frames(Together), Frames(Alone));
    EXPECT_TRUE(DataFiles().empty());
  }
}

// A stopped job restored from its files writes the frames of an
// uninterrupted run. A smoke test with PNG images: the data-job tests stop at
// every kind of step, in place and from the files.
TEST_F(FracRenderJobSaveTest, AStopResumesFromTheFiles) {
  TMemoryOverride Memory(MemoryForRows(7, 2, 64));
  std::vector<std::vector<TAlphaColor>> Reference;
  {
    const std::string Folder = NewFolder("reference");
    auto Job = NewJob(Folder);
    Job->SetJobId(1);
    Job->Start();
    ASSERT_TRUE(WaitUntil([&] { return Recorder.Count() == 1; }));
    Reference = Frames(Folder);
  }
  struct TCase {
    const char* Name;
    bool Restore;
    bool InPass;
    // The restoring machine's block height from its memory.
    int32_t RestoreRows;
  };
  const TCase Cases[] = {{"from the files on a machine with more memory", true, false, 12}};
  int32_t Finished = 1;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Folder = NewFolder(std::string("case") + std::to_string(Finished));
    auto Job = NewJob(Folder);
    Job->SetJobId(2);
    Job->Start();
    // The restore scan finds its place in the first frame only.
    ASSERT_TRUE(WaitUntil([&] {
      return Job->GetStatus() == rsCalculating && Job->GetCurrentBlock() >= 2 &&
             (!Case.InPass || Job->GetCurrentItem() >= 0);
    }));
    if (Case.InPass) WaitUntil([&] { return Job->GetStatus() != rsCalculating || Job->GetCurrentBlock() >= 3; });
    Job->Stop();
    ASSERT_EQ(Job->GetStatus(), rsIdle);
    EXPECT_EQ(Job->GetResumeStatus(), rrResumable);
    if (Case.Restore) {
      Job = std::make_unique<TRenderJob>();
      Job->OnFinished = TRenderEngine::TFinishedEvent(&Recorder, &TFinishCounter::Finished);
      Memory.Set(MemoryForRows(Case.RestoreRows, 2, 64));
      Job->LoadFromFiles(2);
      EXPECT_EQ(Job->GetDestination(), Folder);
      EXPECT_NE(Job->GetResumeStatus(), rrNew);
    }
    Job->Start();
    ++Finished;
    ASSERT_TRUE(WaitUntil([&] { return Recorder.Count() == Finished; }));
    // The stored blocks keep their height.
    EXPECT_EQ(Job->GetRowsPerBlock(), 7);
    Memory.Set(MemoryForRows(7, 2, 64));
    EXPECT_EQ(Frames(Folder), Reference);
    EXPECT_TRUE(DataFiles().empty());
  }
}

TEST_F(FracRenderJobSaveTest, TheFinishedImageOpensOnRequest) {
  TMemoryOverride Memory(MemoryForRows(16, 2, 32));
  auto Job = std::make_unique<TRenderJob>();
  Fill(*Job, Document("Still", 32, 24), 32, 24);
  Job->SetDestination(OutFolder + "Still.png");
  Job->SetOptions(TRenderOptions{roOpenFinished});
  Job->OnFinished = TRenderEngine::TFinishedEvent(&Recorder, &TFinishCounter::Finished);
  Job->SetJobId(3);
  Job->Start();
  ASSERT_TRUE(WaitUntil([&] { return Recorder.Count() == 1; }));
  EXPECT_EQ(OpenedFiles, std::vector<std::string>{OutFolder + "Still.png"});
  int32_t W = 0;
  int32_t H = 0;
  EXPECT_EQ(ReadPNG(OutFolder + "Still.png", W, H).size(), 32u * 24u);
}

// A movie keeps the blocks of every frame and is written once, after the
// last frame, from all of them; a stop while it is written leaves only the
// save to do.
TEST_F(FracRenderJobSaveTest, AMovieIsSavedOnceFromTheBlocksOfAllFrames) {
  TMemoryOverride Memory(MemoryForRows(7, 2, 64));
  std::vector<std::vector<TAlphaColor>> Reference;
  {
    const std::string Folder = NewFolder("frames");
    auto Job = NewJob(Folder);
    Job->SetJobId(4);
    Job->Start();
    ASSERT_TRUE(WaitUntil([&] { return Recorder.Count() == 1; }));
    Reference = Frames(Folder);
  }
  for (bool Interrupted : {false, true}) {
    SCOPED_TRACE(Interrupted ? "stopped while saving" : "straight through");
    const std::string Movie = OutFolder + (Interrupted ? "Stopped.mov" : "Movie.mov");
    auto Job = NewJob(Movie);
    Job->SetFormat(efMovie);
    // Uncompressed: the decoded frames are the stored rows.
    Job->GetExportSettings().SetCompressor(0);
    Job->SetJobId(5);
    const int32_t Before = Recorder.Count();
    Job->Start();
    if (Interrupted) {
      ASSERT_TRUE(WaitUntil([&] { return Job->GetStatus() == rsSaving || Recorder.Count() > Before; }));
      Job->Stop();
      if (Recorder.Count() == Before) {
        EXPECT_EQ(Job->GetStatus(), rsIdle);
        EXPECT_EQ(Job->GetResumeStatus(), rrCalculated);
        EXPECT_EQ(Job->GetDone(), Job->GetTotal());
        Job->Start();
      }
    }
    ASSERT_TRUE(WaitUntil([&] { return Recorder.Count() == Before + 1; }));
    EXPECT_EQ(Job->GetFirstSavedFile(), Movie);
    const movie_test::TMovieProbe Probe = movie_test::ProbeMovie(Movie);
    ASSERT_TRUE(Probe.Readable);
    EXPECT_EQ(Probe.FrameCount, 3);
    const std::vector<uint8_t> Decoded = movie_test::DecodeMovie(Movie);
    ASSERT_EQ(Decoded.size(), 3u * 64 * 48 * 3);
    for (int32_t F = 0; F < 3; ++F)
      for (size_t P = 0; P < 64 * 48; ++P) {
        const TAlphaColor C = Reference[F][P];
        const uint8_t* D = &Decoded[(F * 64 * 48 + P) * 3];
        ASSERT_EQ((D[0] | D[1] << 8 | D[2] << 16) | 0xFF000000u, C) << "frame " << F << " pixel " << P;
      }
    EXPECT_TRUE(DataFiles().empty());
  }
}

// The job's image against the export of the same document calculated
// interactively: the float merge with its dither and the 8-bit merge of the
// display differ by rounding only.
TEST_F(FracRenderJobSaveTest, TheImageMatchesTheInteractiveExport) {
  TMemoryOverride Memory(MemoryForRows(9, 2, 64));
  const std::string Text = Document("Still", 64, 48);
  auto Job = std::make_unique<TRenderJob>();
  Fill(*Job, Text, 64, 48);
  Job->SetDestination(OutFolder + "Job.png");
  Job->OnFinished = TRenderEngine::TFinishedEvent(&Recorder, &TFinishCounter::Finished);
  Job->SetJobId(6);
  Job->Start();
  ASSERT_TRUE(WaitUntil([&] { return Recorder.Count() == 1; }));

  auto Interactive = MakeFractal<TFractal>(cpNormal);
  auto Reader = TParReader::CreateFromText(Text);
  Interactive->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  ASSERT_TRUE(WaitUntil([&] {
    int64_t Done = 0;
    int64_t Total = 0;
    TStatisticsEnumerator Statistics(Done, Total);
    Interactive->GetLayers().Enumerate(Statistics);
    return Total > 0 && Done == Total && Interactive->IsFinished();
  }));
  ASSERT_TRUE(WaitUntil([&] { return Interactive->GetUpdateManager()->IsIdle(); }));
  {
    TFractalExporter Exporter(*Interactive, OutFolder + "Interactive.png", efPNG);
    Exporter.Export(TExportSettings());
  }
  int32_t W1 = 0, H1 = 0, W2 = 0, H2 = 0;
  const std::vector<TAlphaColor> Rendered = ReadPNG(OutFolder + "Job.png", W1, H1);
  const std::vector<TAlphaColor> Exported = ReadPNG(OutFolder + "Interactive.png", W2, H2);
  ASSERT_EQ(Rendered.size(), 64u * 48u);
  ASSERT_EQ(Exported.size(), Rendered.size());
  int32_t Largest = 0;
  for (size_t P = 0; P < Rendered.size(); ++P)
    for (int32_t Shift : {0, 8, 16}) {
      const int32_t A = (Rendered[P] >> Shift) & 0xFF;
      const int32_t B = (Exported[P] >> Shift) & 0xFF;
      Largest = std::max(Largest, std::abs(A - B));
    }
  // One for the dither, one for the rounding of the 8-bit merge.
  EXPECT_LE(Largest, 2);
}

}  // namespace
