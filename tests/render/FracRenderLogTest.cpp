// The log of a render job: its name beside the output, its lines in the
// order a run writes them, and nothing at all when the option is off.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "tests/render/FracRenderJobTestSupport.h"

using namespace render_test;

namespace {

// The lines of a log without their time stamps ("<date> <time>: ").
std::vector<std::string> LogLines(const std::string& FileName) {
  // Binary mode keeps the "\r\n" line ends as they are in the file; getline splits at '\n' and the
  // '\r' is taken off below.
  std::ifstream File(FileName, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  std::vector<std::string> Lines;
  std::string Line;
  while (std::getline(Text, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    // Only the first ": " is cut, so "Time: " later in a stamped line stays. A line without one,
    // such as "kept" or the empty line between two runs, comes back whole.
    const size_t Stamp = Line.find(": ");
    Lines.push_back(Stamp == std::string::npos ? Line : Line.substr(Stamp + 2));
  }
  return Lines;
}

class FracRenderLogTest : public TRenderFixture {
protected:
  void Run(TRenderEngine& Job) {
    // The counter is shared by all runs of a test, so each run waits for one more finish than it
    // found, not for a fixed number.
    const int32_t Before = Finished.Count();
    Job.OnFinished = TRenderEngine::TFinishedEvent(&Finished, &TFinishCounter::Finished);
    Job.Start();
    // A failed ASSERT here leaves only Run; the calling test goes on to its own checks.
    ASSERT_TRUE(WaitUntil([&] { return Finished.Count() == Before + 1; }));
  }

  // A job keeps a pointer to this counter in OnFinished. As a fixture member it outlives the jobs,
  // which are locals of the test bodies.
  TFinishCounter Finished;
};

TEST_F(FracRenderLogTest, AParameterFileRunLogsItsSetsInOrder) {
  TMemoryOverride Memory(MemoryForRows(24, 2, 16));
  TRenderJob Job;
  // A set that does not read, one skipped by its name, one rendered.
  const std::string Broken = MakeEntryHeader("Broken", "", ekEntry) + "fractal:\r\n  layers=1\r\n}\r\n";
  Fill(Job, Broken + Document("Draft:1", 16, 12) + Document("Good", 16, 12), 16, 12);
  Job.SetMode(rmParameterFile);
  Job.SetSource("/somewhere/Sets.kpr");
  Job.SetDestination(OutFolder);
  Job.SetFormat(efJPEG);
  Job.GetExportSettings().Quality = 85;
  Job.GetAntiAliasing().SetDepth(2);
  Job.GetAntiAliasing().SetThreshold(0.25);
  Job.GetAntiAliasing().SetSubdivisions(aa3x3);
  Job.SetMotionBlur(0.5);
  Job.SetOptions(TRenderOptions{roGenerateLog});
  Job.SetJobName("Batch");
  Job.SetJobId(7);
  Run(Job);
  // With a folder as destination the log takes the name of the source, Sets.kpr; with an image
  // file it takes the image's name.
  const std::vector<std::string> Lines = LogLines(OutFolder + "Sets.log");
  // Five lines up to the load error plus the four from "Calculating" on; the fixed indexes and
  // begin() + 5 below rely on this.
  ASSERT_GE(Lines.size(), 9u);
  EXPECT_EQ(Lines[0], "Starting job Batch.");
  EXPECT_EQ(Lines[1], "Anti-aliasing on. Threshold: 0.25. Depth: 2. Subdivisions: 3x3.");
  EXPECT_EQ(Lines[2], "Motion blur on. Amount: 50.0%.");
  EXPECT_EQ(Lines[3], "Rendering in JPEG format. Quality: 85%.");
  EXPECT_EQ(Lines[4].rfind("Error loading Broken in /somewhere/Sets.kpr: ", 0), 0u) << Lines[4];
  // The reader's message may run over more than one line.
  const auto Calculating = std::find(Lines.begin() + 5, Lines.end(), "Calculating Good in /somewhere/Sets.kpr.");
  ASSERT_NE(Calculating, Lines.end());
  // No animation keys: no motion blur, no frame lines.
  ASSERT_EQ(Lines.end() - Calculating, 4);
  // The distance of exactly 4 checked above makes indexes 1 to 3 valid and proves that nothing
  // follows "Job finished.".
  EXPECT_EQ(Calculating[1].rfind("Finished calculation. Time: ", 0), 0u) << Calculating[1];
  EXPECT_EQ(Calculating[2], "Saving to " + OutFolder + "Good.jpg.");
  EXPECT_EQ(Calculating[3], "Job finished.");
  EXPECT_TRUE(std::filesystem::exists(OutFolder + "Good.jpg"));
}

TEST_F(FracRenderLogTest, ANewRunReplacesTheLogAndAResumeAppends) {
  TMemoryOverride Memory(MemoryForRows(4, 2, 16));
  TMemoryRenderEngine Job;
  Fill(Job, Document("Set", 16, 12), 16, 12);
  Job.SetDestination(OutFolder + "Image.png");
  Job.SetOptions(TRenderOptions{roGenerateLog});
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the job starts.
  std::ofstream(OutFolder + "Image.log") << "old\r\n";
  // Held at the second block, then resumed.
  int32_t Blocks = 0;
  std::atomic<bool> Held{false};
  Job.OnStep = [&](const std::string& Step) {
    // Blocks goes up only on "SaveBlock" steps, and the stop is asked for once, at the first of
    // them.
    if (Step == "SaveBlock" && ++Blocks == 1) {
      Job.RequestStopFlag();
      Held = true;
    }
  };
  Job.Start();
  // Idle alone would not do, since a job that has not begun is idle too; Held shows that the hook
  // has run.
  ASSERT_TRUE(WaitUntil([&] { return Held.load() && Job.GetStatus() == rsIdle; }));
  Job.ClearStopFlag();
  // The hook refers to locals of this test and has done its work; it is taken out while the job is
  // idle.
  Job.OnStep = nullptr;
  Run(Job);
  const std::vector<std::string> Lines = LogLines(OutFolder + "Image.log");
  // "old" is absent because the first run replaced the file. The resumed run adds an empty line
  // and its own heading, without repeating the settings.
  const std::vector<std::string> Expected = {"Starting job Job.",
                                             "Anti-aliasing off.",
                                             "Motion blur off.",
                                             "Rendering in PNG format.",
                                             "Calculating Test.",
                                             "",
                                             "Resuming job Job.",
                                             "Calculating Test."};
  // Two more than the eight expected: the calculation time and the closing line. Lines between
  // those two are not checked.
  ASSERT_GE(Lines.size(), Expected.size() + 2);
  EXPECT_EQ(std::vector<std::string>(Lines.begin(), Lines.begin() + Expected.size()), Expected);
  EXPECT_EQ(Lines[Expected.size()].rfind("Finished calculation. Time: ", 0), 0u);
  EXPECT_EQ(Lines.back(), "Job finished.");
}

TEST_F(FracRenderLogTest, WithoutTheOptionNoFileIsTouched) {
  TMemoryOverride Memory(MemoryForRows(12, 2, 16));
  std::ofstream(OutFolder + "Image.log") << "kept\r\n";
  TMemoryRenderEngine Job;
  Fill(Job, Document("Set", 16, 12), 16, 12);
  Job.SetDestination(OutFolder + "Image.png");
  Run(Job);
  EXPECT_EQ(LogLines(OutFolder + "Image.log"), std::vector<std::string>{"kept"});
  // The first job had a log to leave alone; this one has none, and none may be created.
  TMemoryRenderEngine Other;
  Fill(Other, Document("Set", 16, 12), 16, 12);
  Other.SetDestination(OutFolder + "Other.png");
  Run(Other);
  EXPECT_FALSE(std::filesystem::exists(OutFolder + "Other.log"));
}

}  // namespace
