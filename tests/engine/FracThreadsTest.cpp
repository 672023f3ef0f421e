#include "engine/FracThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/FracStatistics.h"
#include "platform/rtl/Classes.h"
#include "tests/engine/FracThreadsTestSupport.h"

namespace {

// A manager that only records: engines started against it get no threads,
// so a test cuts and deals by hand.
class TFakeManager : public ICalculatePolicyManager, public ICalculateManager {
public:
  void PolicyChanged() override {}
  void AddEngine(TCalculateEngine*) override { ++Added; }
  void RemoveEngine(TCalculateEngine*) override { ++Removed; }

  int32_t Added = 0;
  int32_t Removed = 0;
};

void PutInt32(TStream& Stream, int32_t Value) { Stream.WriteBuffer(&Value, sizeof(Value)); }

struct TThreadsRecord {
  TRect R;
  TComputeStatus Status;
  int32_t Level;
  int32_t ResumeX;
  int32_t ResumeY;
};

// An engine record as a file would hold it.
void PutState(TStream& Stream, int32_t Width, const std::vector<TThreadsRecord>& Records, int32_t Count = -1) {
  PutInt32(Stream, 0);
  PutInt32(Stream, Width);
  PutInt32(Stream, Count >= 0 || Count == -2 ? Count : static_cast<int32_t>(Records.size()));
  for (const TThreadsRecord& Record : Records) {
    PutInt32(Stream, 0);
    PutInt32(Stream, Record.R.Left);
    PutInt32(Stream, Record.R.Top);
    PutInt32(Stream, Record.R.Right);
    PutInt32(Stream, Record.R.Bottom);
    const uint8_t Status = Record.Status;
    Stream.WriteBuffer(&Status, 1);
    PutInt32(Stream, Record.Level);
    PutInt32(Stream, Record.ResumeX);
    PutInt32(Stream, Record.ResumeY);
  }
  Stream.SetPosition(0);
}

// The pieces of an engine ordered by their left edge.
std::vector<TCompute*> PiecesByLeft(TCalculateEngine& Engine) {
  std::vector<TCompute*> Pieces;
  for (int32_t I = 0; I < Engine.GetPieceCount(); ++I) Pieces.push_back(Engine.GetPiece(I));
  std::sort(Pieces.begin(), Pieces.end(), [](TCompute* A, TCompute* B) {
    return A->GetRect().Top != B->GetRect().Top ? A->GetRect().Top < B->GetRect().Top
                                                 : A->GetRect().Left < B->GetRect().Left;
  });
  return Pieces;
}

class ThreadsTest : public TThreadsFixture {
protected:
  // The engines made next use a manager that deals nothing by itself.
  TFakeManager& UseFakeManager() {
    auto Fake = std::make_shared<TFakeManager>();
    if (Policy == nullptr) Policy = std::make_unique<TTestPolicy>();
    Policy->SetCalculateManager(Fake);
    return *Fake;
  }

  // Waits until the computes held at the gates of these layers number Count.
  bool WaitHeld(const std::vector<TTestOwner*>& Layers, int32_t Count) {
    return WaitUntil([&] {
      int32_t N = 0;
      for (TTestOwner* Layer : Layers) N += Layer->Gate.GetWaiting();
      return N == Count;
    });
  }
};

// --- Cutting ------------------------------------------------------------------------

TEST_F(ThreadsTest, StripsAreCutForTheThreadCount) {
  struct TCase {
    const char* Name;
    TRect Region1;
    TRect Region2;
    int32_t Local;
    int32_t Network;
    std::vector<int32_t> Widths;  // left to right, Region1 first
    int32_t PieceWidth;
    FracFormula::TMethod Method = FracFormula::fmLinear;
  };
  const std::vector<int32_t> Sixteens(50, 16);
  std::vector<int32_t> SixtyFours(12, 64);
  SixtyFours.push_back(32);
  const TCase Cases[] = {
      {"800 for 4", Rect(0, 0, 800, 8), TRect{}, 4, 0, {208, 208, 208, 176}, 208},
      {"800 for 8", Rect(0, 0, 800, 8), TRect{}, 8, 0, {112, 112, 112, 112, 112, 112, 112, 16}, 112},
      {"800 for 4 + 2 servers", Rect(0, 0, 800, 8), TRect{}, 4, 2, Sixteens, 16},
      {"16 wide", Rect(100, 0, 116, 8), TRect{}, 4, 0, {16}, 16},
      {"second region empty", Rect(0, 0, 400, 8), Rect(0, 0, 0, 0), 2, 0, {208, 192}, 208},
      {"two regions", Rect(0, 0, 400, 4), Rect(400, 4, 560, 8), 2, 0, {208, 192, 160}, 208},
      // Guessing strips keep the grid of the guessing tiles from the left
      // edge of their region.
      {"guessing, 800 for 4", Rect(0, 0, 800, 8), TRect{}, 4, 0, {256, 256, 256, 32}, 256, FracFormula::fmGuessing},
      {"guessing, 800 for 4 + 2 servers", Rect(0, 0, 800, 8), TRect{}, 4, 2, SixtyFours, 64, FracFormula::fmGuessing},
      {"guessing, 48 wide", Rect(10, 0, 58, 8), TRect{}, 4, 0, {48}, 64, FracFormula::fmGuessing},
  };
  Resize(800, 8);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    UseFakeManager();
    AddLayer().Method = Case.Method;
    TCalculateEngine& Engine = EngineOf(Engines.size() - 1);
    Engine.ResetResumeState();
    Engine.Start(Case.Region1, Case.Region2, {});
    Engine.SetThreadShare(Case.Local, Case.Network);
    EXPECT_EQ(Engine.GetPieceWidth(), Case.PieceWidth);
    EXPECT_EQ(Engine.GetMaxLocal(), Case.Local);
    EXPECT_EQ(Engine.GetMaxNetwork(), Case.Network);
    std::vector<int32_t> Widths;
    for (TCompute* Piece : PiecesByLeft(Engine)) {
      Widths.push_back(Piece->GetRect().Width());
      EXPECT_EQ(Piece->GetStatus(), csEmpty);
      const TRect& Region = Piece->GetRect().Top == Case.Region1.Top ? Case.Region1 : Case.Region2;
      EXPECT_EQ(Piece->GetRect().Top, Region.Top);
      EXPECT_EQ(Piece->GetRect().Bottom, Region.Bottom);
    }
    EXPECT_EQ(Widths, Case.Widths);
    // Handed out from the centre of the image outwards.
    int64_t Last = -1;
    for (int32_t I = 0; I < Engine.GetPieceCount(); ++I) {
      const TRect& R = Engine.GetPiece(I)->GetRect();
      const int64_t DX = (R.Left + R.Right) / 2 - 400, DY = (R.Top + R.Bottom) / 2 - 4;
      EXPECT_GE(DX * DX + DY * DY, Last);
      Last = DX * DX + DY * DY;
    }
  }
}

// Halving for idle threads never cuts below 16 pixels; a higher count
// subdivides the strips in place and keeps what they hold.
TEST_F(ThreadsTest, RecuttingSubdividesAndStopsAtSixteen) {
  UseFakeManager();
  AddLayer();
  TCalculateEngine& Engine = EngineOf(0);
  Engine.ResetResumeState();
  Engine.Start(Whole(), TRect{}, {});
  Engine.SetThreadShare(2, 0);
  ASSERT_EQ(Engine.GetPieceWidth(), 32);
  PiecesByLeft(Engine)[1]->SetStatus(csFinished);
  Engine.SplitPieces(-1);
  EXPECT_EQ(Engine.GetSplitCount(), 4);
  EXPECT_EQ(Engine.GetPieceWidth(), 16);
  std::vector<TCompute*> Pieces = PiecesByLeft(Engine);
  ASSERT_EQ(Pieces.size(), 3u);
  EXPECT_EQ(Pieces[0]->GetRect(), Rect(0, 0, 16, 48));
  EXPECT_EQ(Pieces[1]->GetRect(), Rect(16, 0, 32, 48));
  EXPECT_EQ(Pieces[2]->GetRect(), Rect(32, 0, 64, 48));
  EXPECT_EQ(Pieces[2]->GetStatus(), csFinished);
  Engine.SplitPieces(-1);
  EXPECT_EQ(Engine.GetPieceWidth(), 16);
  EXPECT_EQ(Engine.GetPieceCount(), 3);
}

// A state loaded and started with fewer threads than its strips were cut
// for keeps every strip.
TEST_F(ThreadsTest, LoadedStripsSurviveFewerThreads) {
  UseFakeManager();
  AddLayer();
  TMemoryStream Stream;
  PutState(Stream, 16,
           {{Rect(0, 0, 16, 48), csFinished, 0, 0, 0},
            {Rect(16, 0, 32, 48), csInterrupted, 0, 20, 7},
            {Rect(32, 0, 48, 48), csEmpty, -1, 0, 0},
            {Rect(48, 0, 64, 48), csEmpty, -1, 0, 0}});
  TCalculateEngine& Engine = EngineOf(0);
  Engine.LoadResumeState(Stream);
  Engine.Start(Whole(), TRect{}, {});
  Engine.SetThreadShare(2, 0);
  EXPECT_EQ(Engine.GetSplitCount(), 2);
  EXPECT_EQ(Engine.GetPieceWidth(), 16);
  std::vector<TCompute*> Pieces = PiecesByLeft(Engine);
  ASSERT_EQ(Pieces.size(), 4u);
  EXPECT_EQ(Pieces[0]->GetStatus(), csFinished);
  EXPECT_EQ(Pieces[1]->GetStatus(), csInterrupted);
  EXPECT_EQ(Pieces[1]->GetResumeX(), 20);
  EXPECT_EQ(Pieces[1]->GetResumeY(), 7);

  // Saved again: the same header and records, in the order of handing out.
  TMemoryStream Saved;
  Engine.SaveResumeState(Saved);
  ASSERT_EQ(Saved.GetSize(), Stream.GetSize());
  EXPECT_EQ(std::memcmp(Saved.GetMemory(), Stream.GetMemory(), 12), 0);
  auto Records = [](TMemoryStream& S) {
    std::vector<std::string> Result;
    for (int64_t P = 12; P < S.GetSize(); P += ComputeResumeRecordSize)
      Result.emplace_back(reinterpret_cast<const char*>(S.GetMemory()) + P, ComputeResumeRecordSize);
    std::sort(Result.begin(), Result.end());
    return Result;
  };
  EXPECT_EQ(Records(Saved), Records(Stream));
}

// One interrupted strip, 64 wide (256 for guessing, whose strips keep the
// 64-pixel tiles), cut into four: the sub-strip holding the position goes
// on from it, those to its right from the same row, those to its left one
// pass step further down (or with the next pass, or done).
TEST_F(ThreadsTest, AnInterruptedStripIsCutIntoFour) {
  struct TSub {
    TComputeStatus Status;
    int32_t Level;
    int32_t X;
    int32_t Y;
  };
  struct TCase {
    const char* Name;
    FracFormula::TMethod Method;
    int32_t Level;
    int32_t ResumeX;
    int32_t ResumeY;
    TSub Subs[4];
    int32_t Width = 64;
  };
  // 48 rows: the multipass method starts at level 3.
  const TCase Cases[] = {
      {"linear",
       FracFormula::fmLinear,
       0,
       40,
       5,
       {{csInterrupted, 0, 0, 6}, {csInterrupted, 0, 16, 6}, {csInterrupted, 0, 40, 5}, {csInterrupted, 0, 48, 5}}},
      {"linear, last row",
       FracFormula::fmLinear,
       0,
       40,
       47,
       {{csFinished, 0, 0, 0}, {csFinished, 0, 16, 0}, {csInterrupted, 0, 40, 47}, {csInterrupted, 0, 48, 47}}},
      {"first pass",
       FracFormula::fmMultiPass,
       3,
       20,
       32,
       {{csInterrupted, 3, 0, 40}, {csInterrupted, 3, 20, 32}, {csInterrupted, 3, 32, 32},
        {csInterrupted, 3, 48, 32}}},
      {"first pass, last block row",
       FracFormula::fmMultiPass,
       3,
       20,
       40,
       {{csInterrupted, 2, 0, 0}, {csInterrupted, 3, 20, 40}, {csInterrupted, 3, 32, 40},
        {csInterrupted, 3, 48, 40}}},
      {"refinement doubles the step",
       FracFormula::fmMultiPass,
       1,
       63,
       40,
       {{csInterrupted, 1, 0, 44}, {csInterrupted, 1, 16, 44}, {csInterrupted, 1, 32, 44},
        {csInterrupted, 1, 63, 40}}},
      {"last refinement",
       FracFormula::fmMultiPass,
       0,
       63,
       46,
       {{csFinished, 0, 0, 0}, {csFinished, 0, 16, 0}, {csFinished, 0, 32, 0}, {csInterrupted, 0, 63, 46}}},
      {"guessing",
       FracFormula::fmGuessing,
       2,
       70,
       44,
       {{csInterrupted, 1, 0, 0}, {csInterrupted, 2, 70, 44}, {csInterrupted, 2, 128, 44},
        {csInterrupted, 2, 192, 44}},
       256},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Resize(Case.Width, 48);
    const int32_t SubWidth = Case.Width / 4;
    UseFakeManager();
    TTestOwner& Layer = AddLayer();
    Layer.Method = Case.Method;
    TCalculateEngine& Engine = EngineOf(Engines.size() - 1);
    TMemoryStream Stream;
    PutState(Stream, Case.Width, {{Rect(0, 0, Case.Width, 48), csInterrupted, Case.Level, Case.ResumeX, Case.ResumeY}});
    Engine.LoadResumeState(Stream);
    TCompute* Original = Engine.GetPiece(0);
    Engine.Start(Whole(), TRect{}, {});
    Engine.SetThreadShare(4, 0);
    std::vector<TCompute*> Pieces = PiecesByLeft(Engine);
    ASSERT_EQ(Pieces.size(), 4u);
    for (size_t I = 0; I < 4; ++I) {
      SCOPED_TRACE(I);
      const TSub& Sub = Case.Subs[I];
      EXPECT_EQ(Pieces[I]->GetRect(), Rect(int32_t(I) * SubWidth, 0, int32_t(I) * SubWidth + SubWidth, 48));
      EXPECT_EQ(Pieces[I]->GetStatus(), Sub.Status);
      EXPECT_EQ(Pieces[I]->GetLevel(), Sub.Level);
      if (Sub.Status == csInterrupted) {
        EXPECT_EQ(Pieces[I]->GetResumeX(), Sub.X);
        EXPECT_EQ(Pieces[I]->GetResumeY(), Sub.Y);
      }
      // The strip object itself goes on where it stopped.
      EXPECT_EQ(Pieces[I] == Original, Sub.X == Case.ResumeX && Sub.Y == Case.ResumeY);
    }
  }
}

// --- Resume state -------------------------------------------------------------------

TEST_F(ThreadsTest, BadResumeStatesChangeNothing) {
  struct TCase {
    const char* Name;
    int32_t Version;
    int32_t Count;  // -1: the records' count
    std::vector<TThreadsRecord> Records;
    int64_t Truncate;  // bytes kept, -1: all
  };
  const TThreadsRecord Good{Rect(0, 0, 16, 48), csEmpty, -1, 0, 0};
  const TCase Cases[] = {
      {"version 1", 1, -1, {Good}, -1},
      {"negative count", 0, -2, {Good}, -1},
      {"count beyond the records", 0, 1000, {Good}, -1},
      {"count one beyond", 0, 2, {Good}, -1},
      {"record outside the image", 0, -1, {Good, {Rect(0, 0, 16, 49), csEmpty, -1, 0, 0}}, -1},
      {"record ends early", 0, -1, {Good, Good}, 12 + 33 + 20},
      {"header ends early", 0, -1, {}, 8},
  };
  UseFakeManager();
  AddLayer();
  TCalculateEngine& Engine = EngineOf(0);
  TMemoryStream Valid;
  PutState(Valid, 32, {{Rect(0, 0, 32, 48), csFinished, 0, 0, 0}, {Rect(32, 0, 64, 48), csInterrupted, 0, 40, 3}});
  Engine.LoadResumeState(Valid);
  TMemoryStream Before;
  Engine.SaveResumeState(Before);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TMemoryStream Stream;
    PutState(Stream, 16, Case.Records, Case.Count);
    if (Case.Version != 0) {
      const int32_t V = Case.Version;
      std::memcpy(Stream.GetMemory(), &V, 4);
    }
    if (Case.Truncate >= 0) Stream.SetSize(Case.Truncate);
    Stream.SetPosition(0);
    try {
      Engine.LoadResumeState(Stream);
      ADD_FAILURE() << "no error";
    } catch (const EResumeStateError& E) {
      EXPECT_EQ(E.GetMessage(), "Invalid resume state");
    }
    TMemoryStream After;
    Engine.SaveResumeState(After);
    ASSERT_EQ(After.GetSize(), Before.GetSize());
    EXPECT_EQ(std::memcmp(After.GetMemory(), Before.GetMemory(), static_cast<size_t>(After.GetSize())), 0);
  }
}

// A stored state never holds a running strip; one that claims to is computed
// again rather than waited for.
TEST_F(ThreadsTest, AStoredRunningStripIsComputedAgain) {
  const std::vector<uint16_t> Expected = Reference();
  TTestOwner& Layer = AddLayer();
  TMemoryStream Stream;
  PutState(Stream, 64, {{Rect(0, 0, 64, 48), csComputing, 0, 0, 0}});
  Engines[0]->LoadResumeState(Stream);
  EXPECT_EQ(EngineOf(0).GetPiece(0)->GetStatus(), csEmpty);
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_EQ(Pixels(), Expected);
}

// --- Calculating --------------------------------------------------------------------

// Stopped at several pixels with one thread, saved, loaded into a new engine
// and finished: the image of an uninterrupted run.
TEST_F(ThreadsTest, StoppedAndResumedGivesTheUninterruptedImage) {
  const std::vector<uint16_t> Expected = Reference();
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccSingleThreaded;
  for (const int64_t StopAt : {int64_t(0), int64_t(1), int64_t(63), int64_t(64 * 24 + 17), int64_t(64 * 48 - 1)}) {
    SCOPED_TRACE(StopAt);
    TTestOwner& First = AddLayer();
    First.Gate.Close();
    First.HoldAt = StopAt;
    std::shared_ptr<ICalculateEngine> Engine = Engines.back();
    Engine->ResetResumeState();
    Engine->Start(Whole(), TRect{}, {});
    ASSERT_TRUE(WaitHeld({&First}, 1));
    EXPECT_TRUE(Engine->Stop());
    TMemoryStream State;
    Engine->SaveResumeState(State);
    State.SetPosition(0);

    TTestOwner& Second = AddLayer();
    std::shared_ptr<ICalculateEngine> Resumed = Engines.back();
    Resumed->LoadResumeState(State);
    Resumed->Start(Whole(), TRect{}, {});
    ASSERT_TRUE(Second.WaitFinished(1));
    EXPECT_FALSE(Resumed->Stop());
    EXPECT_EQ(First.Finished.load(), 0);
    EXPECT_EQ(Second.Finished.load(), 1);
    // The resumed run recomputed the stopped pixel and nothing before it.
    EXPECT_EQ(Second.Pixels.load(), 64 * 48 - StopAt);
    EXPECT_EQ(Pixels(), Expected);
    Image.Clear();
  }
}

// Cropped while stopped, the engine takes the layer's statistics with its
// pieces: the kept pixels are the total, the kept part of those done is
// done, and the resumed calculation ends with every kept pixel done.
TEST_F(ThreadsTest, ACropTakesTheStatisticsWithThePieces) {
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccSingleThreaded;
  TTestOwner& Layer = AddLayer();
  Layer.Gate.Close();
  Layer.HoldAt = 64 * 24 + 17;
  std::shared_ptr<ICalculateEngine> Engine = Engines.back();
  Engine->ResetResumeState();
  Engine->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitHeld({&Layer}, 1));
  EXPECT_TRUE(Engine->Stop());
  ASSERT_EQ(Statistics.GetDone(), 64 * 24 + 17);
  // Rows 10 to 23 of 32 pixels, and 9 of row 24 (x 8 to 16).
  Engine->CropResumeState(Rect(8, 10, 40, 40));
  EXPECT_EQ(Statistics.GetTotal(), 32 * 30);
  EXPECT_EQ(Statistics.GetDone(), 14 * 32 + 9);
  EXPECT_EQ(Statistics.GetComputed(), 14 * 32 + 9) << "every pixel here is computed";
  Layer.HoldAt = -1;
  Layer.Gate.Open();
  Engine->Start(Rect(0, 0, 32, 30), TRect{}, {});
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_EQ(Statistics.GetDone(), 32 * 30);
  EXPECT_EQ(Statistics.GetTotal(), 32 * 30);
}

TEST_F(ThreadsTest, SeveralThreadsFinishEveryPieceOnce) {
  const std::vector<uint16_t> Expected = Reference();
  SetThreadLimits(4, 8);
  TTestOwner& Layer = AddLayer();
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_TRUE(EngineOf(0).AllPiecesFinished());
  EXPECT_EQ(EngineOf(0).GetSplitCount(), 4);
  EXPECT_FALSE(Engines[0]->Stop());
  EXPECT_EQ(Layer.Finished.load(), 1);
  EXPECT_EQ(Pixels(), Expected);
  EXPECT_EQ(Layer.Pixels.load(), 64 * 48);
}

// A strip stopped partway is cut into four when four threads resume it; the
// sub-strips finish the image with one finish.
TEST_F(ThreadsTest, ResumingWithMoreThreadsRecutsTheStoppedStrip) {
  const std::vector<uint16_t> Expected = Reference();
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccSingleThreaded;
  TTestOwner& First = AddLayer();
  First.Gate.Close();
  First.HoldAt = 64 * 5 + 40;
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitHeld({&First}, 1));
  ASSERT_TRUE(Engines[0]->Stop());
  TMemoryStream State;
  Engines[0]->SaveResumeState(State);
  State.SetPosition(0);

  Policy->Concurrency = ccMultiThreaded;
  SetThreadLimits(4, 4);
  TTestOwner& Second = AddLayer();
  Engines[1]->LoadResumeState(State);
  Engines[1]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(Second.WaitFinished(1));
  EXPECT_EQ(EngineOf(1).GetPieceCount(), 4);
  EXPECT_EQ(EngineOf(1).GetPieceWidth(), 16);
  EXPECT_EQ(Second.Finished.load(), 1);
  EXPECT_EQ(Pixels(), Expected);
  // Rows 0..4 of the whole strip, and row 5 up to column 40, stay done.
  EXPECT_EQ(Second.Pixels.load(), 64 * 48 - (64 * 5 + 40));
}

// A thread without a strip takes over half of a running one when the
// remaining time is long enough: the running strip is stopped and cut in two.
TEST_F(ThreadsTest, AnIdleThreadTakesOverHalfARunningStrip) {
  const std::vector<uint16_t> Expected = Reference();
  TTestOwner& Layer = AddLayer();
  Layer.Gate.Close();
  Layer.HoldLeft = 32;
  // A long remaining time: few pixels done of many.
  Statistics.Reset(1000000000, MaxIterations);
  Engines[0]->ResetResumeState();
  // At least this long elapsed before the idle thread estimates.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_EQ(EngineOf(0).GetPieceWidth(), 16);
  EXPECT_EQ(EngineOf(0).GetSplitCount(), 4);
  std::vector<TCompute*> Pieces = PiecesByLeft(EngineOf(0));
  ASSERT_EQ(Pieces.size(), 3u);
  EXPECT_EQ(Pieces[0]->GetRect(), Rect(0, 0, 32, 48));
  EXPECT_EQ(Pieces[1]->GetRect(), Rect(32, 0, 48, 48));
  EXPECT_EQ(Pieces[2]->GetRect(), Rect(48, 0, 64, 48));
  EXPECT_EQ(Layer.Finished.load(), 1);
  EXPECT_EQ(Pixels(), Expected);
  // The held pixel was computed once, after the cut.
  EXPECT_EQ(Layer.Pixels.load(), 64 * 48 + 1);
}

// A re-plan right after a fresh start, with fewer threads than the strips
// were last cut for (an idle thread had halved them), starts the strips
// over: the pixels done so far are calculated again, and the statistics
// count each pixel of the image once.
TEST_F(ThreadsTest, StripsCutAnewSoonAfterAStartCountEveryPixelOnce) {
  // The engines' clock stands still: the start stays recent, and no idle
  // thread re-cuts by its estimate.
  struct TFrozenClock {
    TCalculateTickSource Previous = SetCalculateTickSource(+[] { return uint32_t{1000}; });
    ~TFrozenClock() { SetCalculateTickSource(Previous); }
  } Frozen;
  SetThreadLimits(2, 2);
  TTestOwner& Layer = AddLayer();
  Layer.Gate.Close();
  Layer.HoldAt = 64 * 10;
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitHeld({&Layer}, 1));
  {
    // As the threads and the document do it: under the manager's lock.
    std::lock_guard<TRecursiveLock> Guard(*Manager());
    // An idle thread halves the strips...
    EngineOf(0).SplitPieces(-1);
    ASSERT_EQ(EngineOf(0).GetSplitCount(), 4);
    // ...and the document deals the same two threads again.
    EngineOf(0).SetThreadShare(2, 0);
    ASSERT_EQ(EngineOf(0).GetSplitCount(), 2);
  }
  Layer.HoldAt = -1;
  Layer.Gate.Open();
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_GT(Layer.Pixels.load(), 64 * 48) << "the work done before the new cut is done again";
  int64_t Bucketed = 0;
  for (int32_t I = 0; I < HistogramSize; ++I) Bucketed += Statistics.GetBucket(I);
  EXPECT_EQ(Statistics.GetDone(), 64 * 48);
  EXPECT_EQ(Statistics.GetComputed(), 64 * 48);
  EXPECT_EQ(Bucketed + Statistics.GetInside(), 64 * 48);
}

TEST_F(ThreadsTest, StopAfterEveryPieceFinishedTellsNothingToResume) {
  TTestOwner& Layer = AddLayer();
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_FALSE(Engines[0]->Stop());
  EXPECT_FALSE(Engines[0]->Stop());
  EXPECT_EQ(Layer.Finished.load(), 1);
}

// An exception in a piece ends that piece's run only: it is reported, the
// piece counts as finished, the calculation ends once.
TEST_F(ThreadsTest, AnExceptionInAPieceIsReportedAndTheRunGoesOn) {
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccSingleThreaded;
  TTestOwner& Layer = AddLayer();
  Layer.ThrowAt = 5;
  Engines[0]->ResetResumeState();
  testing::internal::CaptureStderr();
  Engines[0]->Start(Whole(), TRect{}, {});
  const bool Finished = Layer.WaitFinished(1);
  const std::string Output = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(Finished);
  EXPECT_EQ(Output, "Thread exception at address 0000000000000000 with message: Thrown at a pixel\n");
  EXPECT_TRUE(EngineOf(0).AllPiecesFinished());
  EXPECT_EQ(Layer.Pixels.load(), 6);
  EXPECT_FALSE(Engines[0]->Stop());
  EXPECT_EQ(Layer.Finished.load(), 1);
}

// --- Thread shares ------------------------------------------------------------------

TEST_F(ThreadsTest, ThreadsFollowTheEngineCountWithinTheLimits) {
  struct TCase {
    int32_t MinThreads;
    int32_t MaxThreads;
    int32_t EngineCount;
    int32_t Running;
  };
  const TCase Cases[] = {{2, 8, 1, 2}, {2, 8, 5, 5}, {2, 8, 10, 8}, {1, 2, 3, 2}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.EngineCount);
    SetThreadLimits(Case.MinThreads, Case.MaxThreads);
    // Started one thread at a time, then dealt at once: no share shrinks, so
    // every thread finds its piece and none ends early.
    Policy = std::make_unique<TTestPolicy>();
    Policy->Concurrency = ccSingleThreaded;
    std::vector<TTestOwner*> Layers;
    for (int32_t I = 0; I < Case.EngineCount; ++I) {
      TTestOwner& Layer = AddLayer(Case.EngineCount - I);
      Layer.HoldEvery = true;
      Layer.Gate.Close();
      Layers.push_back(&Layer);
      Engines.back()->ResetResumeState();
      Engines.back()->Start(Whole(), TRect{}, {});
    }
    Policy->Concurrency = ccMultiThreaded;
    Policy->GetCalculateManager()->PolicyChanged();
    int32_t Shares = 0;
    for (size_t I = 0; I < Engines.size(); ++I) Shares += EngineOf(I).GetMaxLocal();
    EXPECT_EQ(Shares, Case.Running);
    // Spare threads go to the higher priorities, here the earlier layers.
    for (size_t I = 0; I + 1 < Engines.size(); ++I) EXPECT_GE(EngineOf(I).GetMaxLocal(), EngineOf(I + 1).GetMaxLocal());
    EXPECT_TRUE(WaitHeld(Layers, Case.Running));
    EXPECT_EQ(Manager()->GetThreadCount(), Case.Running);
    Engines.clear();
    Owners.clear();
    Policy.reset();
  }
}

// Three layers sharing two threads: the lowest priority waits and starts
// when one of the others finishes.
TEST_F(ThreadsTest, AnEngineWithoutAShareStartsWhenAnotherFinishes) {
  SetThreadLimits(1, 2);
  std::vector<TTestOwner*> Layers;
  for (int32_t Priority : {1, 2, 3}) {
    TTestOwner& Layer = AddLayer(Priority);
    Layer.HoldEvery = true;
    Layer.Gate.Close();
    Layers.push_back(&Layer);
    Engines.back()->ResetResumeState();
    Engines.back()->Start(Whole(), TRect{}, {});
  }
  EXPECT_EQ(EngineOf(0).GetMaxLocal(), 0);
  EXPECT_EQ(EngineOf(1).GetMaxLocal(), 1);
  EXPECT_EQ(EngineOf(2).GetMaxLocal(), 1);
  ASSERT_TRUE(WaitHeld(Layers, 2));
  EXPECT_EQ(Layers[0]->Gate.GetWaiting(), 0);
  Layers[2]->Gate.Open();
  ASSERT_TRUE(Layers[2]->WaitFinished(1));
  ASSERT_TRUE(WaitUntil([&] { return Layers[0]->Gate.GetWaiting() == 1; }));
  EXPECT_EQ(EngineOf(0).GetMaxLocal(), 1);
  Layers[0]->Gate.Open();
  Layers[1]->Gate.Open();
  EXPECT_TRUE(Layers[0]->WaitFinished(1));
  EXPECT_TRUE(Layers[1]->WaitFinished(1));
  for (TTestOwner* Layer : Layers) EXPECT_EQ(Layer->Finished.load(), 1);
}

// One thread for a single-threaded document whatever the settings; a start
// forced single-threaded keeps one strip.
TEST_F(ThreadsTest, SingleThreadedCalculationsUseOneThread) {
  struct TCase {
    const char* Name;
    TCalculateConcurrency Concurrency;
    TCalculateOptions Options;
  };
  const TCase Cases[] = {
      {"single-threaded document", ccSingleThreaded, {}},
      {"forced single-threaded", ccMultiThreaded, {coForceSingleThreaded}},
  };
  SetThreadLimits(4, 8);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Policy = std::make_unique<TTestPolicy>();
    Policy->Concurrency = Case.Concurrency;
    TTestOwner& Layer = AddLayer();
    Layer.HoldEvery = true;
    Layer.Gate.Close();
    Engines[0]->ResetResumeState();
    Engines[0]->Start(Whole(), TRect{}, Case.Options);
    EXPECT_EQ(EngineOf(0).GetSplitCount(), 1);
    EXPECT_EQ(EngineOf(0).GetMaxLocal(), 1);
    EXPECT_EQ(EngineOf(0).GetPieceCount(), 1);
    ASSERT_TRUE(WaitHeld({&Layer}, 1));
    // Threads beyond the share end by themselves.
    EXPECT_TRUE(WaitUntil([&] { return Manager()->GetThreadCount() == 1; }));
    Layer.Gate.Open();
    EXPECT_TRUE(Layer.WaitFinished(1));
    Engines.clear();
    Owners.clear();
    Policy.reset();
  }
}

// Destroying an engine while it calculates stops it and delivers no finish;
// the document's other layers go on.
TEST_F(ThreadsTest, DestroyingARunningEngineStopsIt) {
  TTestOwner& Gone = AddLayer();
  TTestOwner& Kept = AddLayer();
  for (TTestOwner* Layer : {&Gone, &Kept}) {
    Layer->HoldEvery = true;
    Layer->Gate.Close();
  }
  for (auto& Engine : Engines) {
    Engine->ResetResumeState();
    Engine->Start(Whole(), TRect{}, {});
  }
  ASSERT_TRUE(WaitHeld({&Gone, &Kept}, 2));
  Engines[0].reset();
  EXPECT_EQ(Gone.Finished.load(), 0);
  EXPECT_EQ(Manager()->GetEngineCount(), 1);
  Kept.Gate.Open();
  EXPECT_TRUE(Kept.WaitFinished(1));
  EXPECT_EQ(Manager()->GetEngineCount(), 0);
}

}  // namespace
