// The x86-64 code generator against the reference interpreter: random
// programs translated, linked and run, their results set beside the
// interpreter's; one image on several threads; the terminated flag; null
// references through generated code. Without an installed platform code
// generator every test here is skipped.
//
// The random programs start from the seed 1, or from a fresh seed in each
// run when KX_TEST_FRESH_SEED is set in the environment (the second CTest
// entry of these tests does that); KX_TEST_SEED=<n> replays either. A
// failure names the seed of its test and of its program, and the program
// reduced. The reduced programs of earlier failures stay as fixed cases
// (tests/data/generated-code-cases).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ByteCodeInterpreter.h"
#include "RandomPrograms.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompObjects.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86Executable.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

struct TX86CodeGeneratorFuzzFractalVarsDeleter {
  void operator()(TCommonFractalVars* Vars) const { DestroyFractalVars(Vars); }
};
using TFractalVarsPtr = std::unique_ptr<TCommonFractalVars, TX86CodeGeneratorFuzzFractalVarsDeleter>;

// Zero-filled, 16-byte aligned data.
class TDataBlock {
public:
  explicit TDataBlock(int64_t Size) : FBuffer(static_cast<size_t>(Size / 16 + 1)) {}
  uint8_t* Get() { return FBuffer.data()->Bytes; }

private:
  // Every byte zero (a long double would leave its padding undefined).
  struct alignas(16) TChunk {
    uint8_t Bytes[16];
  };
  std::vector<TChunk> FBuffer;
};

enum TJitMode { jmSSE2, jmX87Double, jmExtended };
const char* const ModeNames[] = {"SSE2 double", "x87 double", "extended"};

// The first seed of a test's programs, before KX_TEST_SEED (TTestSeed).
uint32_t FuzzSeed() { return std::getenv("KX_TEST_FRESH_SEED") != nullptr ? std::random_device()() : 1; }

// Whether the generator in use emits the inline SSE2 sequences: a cube of a
// float from memory, in SSE2 code, holds mulsd (F2 0F 59).
bool EmitsSSE2Sequences() {
  TFloatConfiguration Configuration;
  TStorageAllocator Storage(&Configuration);
  auto Generator = GetPlatformCodeGeneratorClass()->Create(&Configuration, &Storage, cftNone);
  TByteCodeList L;
  L.EmitPush(tyFloat, MakeLocation(16, msInstanceData));
  L.EmitFunction(fnPow3, 1, tyFloat, tyFloat);
  L.EmitPop(tyFloat, MakeLocation(16, msInstanceData));
  Generator->Translate(L);
  const TRoutineAssembler* Code = Generator->GetAssembler();
  const uint8_t* Bytes = Code->GetBlock();
  for (int32_t I = 0; I + 2 < Code->GetLength(); ++I)
    if (Bytes[I] == 0xF2 && Bytes[I + 1] == 0x0F && Bytes[I + 2] == 0x59) return true;
  return false;
}

// A list translated by the platform code generator and linked as a global
// routine, the way the constant evaluator runs one. Reserved: instance bytes
// from offset 0 that the temporaries must leave alone.
class TCompiledList {
public:
  // LoopSection: translated as a section of the iteration loop (the loop
  // registers in SSE2 code).
  TCompiledList(TFloatConfiguration* Configuration, TByteCodeList& List, int64_t Reserved, bool LoopSection = false)
      : FStorage(std::make_unique<TStorageAllocator>(Configuration)) {
    while (FStorage->GetDataSize() < Reserved) FStorage->AddItem(tyInt64, 0, TCodePosition(), siStatic, 0);
    FPositions = GetErrorManager()->NewPosList("Generated formula");
    FGenerator = GetPlatformCodeGeneratorClass()->Create(Configuration, FStorage.get(), cftNone);
    FGenerator->SetPositionList(FPositions.get());
    FGenerator->SetLoopSection(LoopSection);
    FGenerator->Translate(List);
    TRoutineAssembler* Routine = FGenerator->GetAssembler();
    FLoopRegisterLoadSize = Routine->GetLoopRegisterLoadSize();
    FImage = GetExecutableCodeAssemblerClass()->Create(Configuration);
    FImage->EmitPrologue(Routine->GetUsedRegisters(), Routine->GetFrameSize());
    FImage->EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
    FImage->AppendCode(Routine);
    FImage->EmitEpilogue();
    FImage->EmitReturn();
    FImage->GetCode();
  }

  // The instance data the code needs, its temporaries included.
  int64_t GetDataSize() const { return FStorage->GetDataSize(); }
  int32_t GetLoopRegisterLoadSize() const { return FLoopRegisterLoadSize; }
  void Run(uint8_t* Instance, TCommonFractalVars* FractalVars) {
    FractalVars->FormulaInstance = Instance;
    FImage->Execute(FractalVars);
  }

private:
  std::unique_ptr<TStorageAllocator> FStorage;
  std::unique_ptr<TErrorPosList> FPositions;
  std::unique_ptr<TPlatformCodeGenerator> FGenerator;
  std::unique_ptr<TExecutableCodeAssembler> FImage;
  int32_t FLoopRegisterLoadSize = 0;
};

// The data of one run of a program.
struct TX86CodeGeneratorFuzzRun {
  TX86CodeGeneratorFuzzRun(const TRandomProgram& Program, const TFloatConfiguration* Configuration, int64_t Size)
      : Program(Program), Data(Size), Vars(CreateFractalVars(Configuration)) {
    Program.InitializeData(Data.Get(), Vars.get());
  }
  ~TX86CodeGeneratorFuzzRun() { Program.FinalizeData(Data.Get()); }
  TX86CodeGeneratorFuzzRun(const TX86CodeGeneratorFuzzRun&) = delete;
  TX86CodeGeneratorFuzzRun& operator=(const TX86CodeGeneratorFuzzRun&) = delete;

  uint8_t* At(const TProgramVariable& V, int32_t Element) {
    return Program.ElementAddress(V, Element, Data.Get(), Vars.get());
  }

  const TRandomProgram& Program;
  TDataBlock Data;
  TFractalVarsPtr Vars;
  std::vector<bool> Decisions;
  // Of an interpreted run: its remainders and roundings at a jump.
  int32_t Edges = 0;
};

int32_t ScalarBytes(TVariableType Type) { return Type == tyInt ? 4 : Type == tyBool ? 1 : 8; }

bool X86CodeGeneratorFuzzSameClass(long double A, long double B) {
  if (std::isnan(A) || std::isnan(B)) return std::isnan(A) && std::isnan(B);
  if (std::isinf(A) || std::isinf(B)) return A == B;
  return true;
}

// Whether two interpreter readings agree on everything but the low bits of
// reals: the same decisions and the same integers and booleans.
bool Agree(const TFloatConfiguration&, TX86CodeGeneratorFuzzRun& A, TX86CodeGeneratorFuzzRun& B) {
  if (A.Decisions != B.Decisions) return false;
  for (const TProgramVariable& V : A.Program.GetVariables()) {
    if (V.Kind == pvPointer || V.Type == tyFloat || V.Type == tyComplex) continue;
    for (int32_t E = 0; E < V.Count; ++E)
      if (std::memcmp(A.At(V, E), B.At(V, E), static_cast<size_t>(ScalarBytes(V.Type))) != 0) return false;
  }
  return true;
}

// The less precise readings of a program beside the reference: every result
// rounded to double (Rounded), and the reference's arithmetic with each
// result nudged by a few units of the last place (Nudged). Their distances
// to the reference bound how far the generated code, which rounds at other
// places, may land from it.
struct TX86CodeGeneratorFuzzReadings {
  TX86CodeGeneratorFuzzRun* Rounded = nullptr;
  std::vector<TX86CodeGeneratorFuzzRun*> Nudged;
};

// The differences between the generated code's run and the interpreter's
// (Reference); reals bit for bit without Readings, else within a tolerance
// that grows with the distances of the readings to the reference. Excess
// (when given) receives the largest difference of a real in tolerances
// (infinite for an integer, a class of value or an exact real that
// differs), so that a reduction can keep a failure as gross as it was.
std::string Differences(const TFloatConfiguration& Configuration, TX86CodeGeneratorFuzzRun& Jit,
                        TX86CodeGeneratorFuzzRun& Reference, const TX86CodeGeneratorFuzzReadings* Readings,
                        long double* Excess = nullptr) {
  long double Worst = 0;
  const long double Infinite = std::numeric_limits<long double>::infinity();
  std::ostringstream Out;
  Out.precision(21);
  const int32_t ValueSize = Configuration.GetValueSize();
  const bool Extended = Configuration.GetPrecision() == fpExtended;
  for (const TProgramVariable& V : Jit.Program.GetVariables()) {
    if (V.Kind == pvPointer) continue;
    for (int32_t E = 0; E < V.Count; ++E) {
      const std::string Name = V.Name + "[" + std::to_string(E) + "]";
      if (V.Type != tyFloat && V.Type != tyComplex) {
        const size_t Size = static_cast<size_t>(ScalarBytes(V.Type));
        int64_t J = 0, R = 0;
        std::memcpy(&J, Jit.At(V, E), Size);
        std::memcpy(&R, Reference.At(V, E), Size);
        if (V.Type == tyInt) {
          J = static_cast<int32_t>(J);
          R = static_cast<int32_t>(R);
        }
        if (J != R) {
          Out << "  " << Name << ": generated " << J << ", interpreted " << R << "\n";
          Worst = Infinite;
        }
        continue;
      }
      for (int32_t Part = 0; Part < (V.Type == tyComplex ? 2 : 1); ++Part) {
        auto Read = [&](TX86CodeGeneratorFuzzRun& Run) {
          return ReadProgramReal(Configuration, Run.At(V, E) + Part * ValueSize);
        };
        const long double J = Read(Jit), R = Read(Reference);
        bool Same;
        long double Over = Infinite;
        if (Readings == nullptr) {
          Same = SameReal(J, R);
        } else {
          const long double O = Read(*Readings->Rounded);
          // A value that is NaN or infinite in one reading and not in
          // another: the program cannot tell.
          bool Decided = X86CodeGeneratorFuzzSameClass(R, O);
          long double Nudge = 0;
          for (TX86CodeGeneratorFuzzRun* N : Readings->Nudged) {
            const long double Other = Read(*N);
            Decided = Decided && X86CodeGeneratorFuzzSameClass(R, Other);
            if (Decided && std::isfinite(R)) Nudge = std::fmax(Nudge, std::fabs(R - Other));
          }
          if (!Decided) continue;
          if (std::isnan(R) || std::isinf(R)) {
            Same = X86CodeGeneratorFuzzSameClass(J, R);
          } else {
            const long double Scale = std::fmax(std::fabs(R), std::fabs(O));
            // A value that the rounding moves by more than a millionth of
            // itself is rounding noise (a remainder of a huge quotient, a
            // difference that cancels): any value of its spread may come
            // out, so the program cannot tell.
            if (std::fmax(std::fabs(R - O), Nudge) > Scale * 1e-6L) continue;
            const long double Tolerance = Extended ? std::fabs(R - O) / 16 + Nudge * 8 + Scale * 1e-15L + 1e-4000L
                                                   : std::fabs(R - O) * 8 + Nudge * 8 + Scale * 1e-12L + 1e-300L;
            Same = std::isfinite(J) && std::fabs(J - R) <= Tolerance;
            if (std::isfinite(J)) Over = std::fabs(J - R) / Tolerance;
          }
        }
        if (!Same) Worst = std::fmax(Worst, Over);
        if (!Same)
          Out << "  " << Name << (Part == 0 ? "" : ".im") << ": generated " << static_cast<double>(J)
              << ", interpreted " << static_cast<double>(R) << "\n";
      }
    }
  }
  if (Excess != nullptr) *Excess = Worst;
  return Out.str();
}

class X86CodeGeneratorFuzzTest : public ::testing::Test {
protected:
  void SetUp() override {
    const TPlatformCodeGeneratorClass* Class = GetPlatformCodeGeneratorClass();
    if (Class == nullptr || Class->Create == nullptr) GTEST_SKIP() << "no platform code generator is installed";
    InstallSignalHandlers();
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.codegenfuzz.1/"));
    GetErrorManager()->ClearMessages();
    FManager = true;
  }
  void TearDown() override {
    if (FManager) SetConfigManager(nullptr);
  }

  void UseMode(TJitMode Mode) {
    GetConfigManager()->GetGeneral()->GenerateSSE2Code = Mode == jmSSE2;
    FConfiguration.SetPrecision(Mode == jmExtended ? fpExtended : fpDouble);
  }

  // Count programs of Family from Seed on, generated and interpreted; the
  // first failures are reported with their seed and the program reduced to
  // the statements that still fail.
  void Fuzz(TJitMode Mode, TProgramFamily Family, uint64_t Seed, int32_t Count) {
    UseMode(Mode);
    std::printf("%s, family %d: seeds %llu..%llu\n", ModeNames[Mode], int{Family},
                static_cast<unsigned long long>(Seed), static_cast<unsigned long long>(Seed + Count - 1));
    int32_t Compared = 0, Failures = 0;
    for (uint64_t S = Seed; S < Seed + static_cast<uint64_t>(Count) && Failures < 3; ++S) {
      TRandomProgram Program(&FConfiguration, S, Family);
      const std::string Failure = Check(Program, Compared);
      if (Failure.empty()) continue;
      ++Failures;
      ADD_FAILURE() << ModeNames[Mode] << ", family " << int{Family} << ", seed " << S << ":\n"
                    << Failure << "reduced:\n" << Reduce(Program);
    }
    // Most programs must be decided, so that the comparison says something.
    if (Failures == 0) {
      EXPECT_GT(Compared, Count / 2) << ModeNames[Mode];
    }
  }

  // The failure again in a small program: a few short statements of the
  // same family, the first of a bounded number of seeds that fails; else the
  // failing program reduced to the top-level statements it needs and then
  // simplified (statements dropped, expressions replaced by leaves) while
  // it still gives different reals or integers.
  std::string Reduce(TRandomProgram& Program) {
    int32_t Ignored = 0;
    for (int32_t Depth = 1; Depth <= 3; ++Depth)
      for (int32_t Statements = 1; Statements <= 2; ++Statements)
        for (uint64_t S = 1; S <= 60; ++S) {
          TRandomProgram Small(&FConfiguration, S, Program.GetFamily(), TProgramSize{Statements, Depth});
          const std::string Failure = Check(Small, Ignored);
          if (!Failure.empty())
            return "(small program: seed " + std::to_string(S) + ", size " + std::to_string(Statements) + "/" +
                   std::to_string(Depth) + ")\n" + Failure + Small.GetListing();
        }
    FReducing = true;
    // A failure as gross as the first (up to a million tolerances) and not
    // some other trouble: a reduction that drifts to the tolerance's edge
    // would keep nothing of the fault.
    Check(Program, Ignored);
    const long double Gross = std::fmin(FExcess, 1e6L) / 4;
    auto Fails = [&] {
      FExcess = 0;
      return Check(Program, Ignored).find(": generated ") != std::string::npos && FExcess >= Gross;
    };
    std::vector<bool> Keep(static_cast<size_t>(Program.GetStatementCount()), true);
    for (size_t S = 0; S < Keep.size(); ++S) {
      Keep[S] = false;
      Program.KeepStatements(Keep);
      if (!Fails()) Keep[S] = true;
    }
    Program.KeepStatements(Keep);
    if (Fails()) {
      // Each accepted edit starts the search again on the smaller program.
      for (int32_t Tries = 0; Tries < 4000;) {
        bool Progress = false;
        for (const TProgramEdit& Edit : Program.GetEdits()) {
          const TRandomProgram::TSnapshot Before = Program.Save();
          Program.ApplyEdit(Edit);
          ++Tries;
          if (Fails()) {
            Progress = true;
            break;
          }
          Program.Restore(Before);
          if (Tries >= 4000) break;
        }
        if (!Progress) break;
      }
    }
    FReducing = false;
    return Check(Program, Ignored) + Program.GetListing();
  }

  std::string Check(TRandomProgram& Program, int32_t& Compared) {
    const TProgramFamily Family = Program.GetFamily();
    std::unique_ptr<TCompiledList> Code;
    try {
      Code = std::make_unique<TCompiledList>(&FConfiguration, Program.GetList(), Program.GetDataSize(),
                                             FLoopSection);
    } catch (const std::exception& E) {
      return std::string("  translation failed: ") + E.what() + "\n";
    }
    if (FLoopSection && FConfiguration.GetPrecision() == fpDouble &&
        GetConfigManager()->GetGeneral()->GenerateSSE2Code && Code->GetLoopRegisterLoadSize() == 0)
      return "  a loop section of SSE2 code without loop registers\n";
    // The interpreter first: while a program is reduced, one that it cannot
    // finish is not run as machine code.
    const bool Exact = Family != pfGeneral;
    TX86CodeGeneratorFuzzRun Reference(Program, &FConfiguration, Program.GetDataSize());
    TX86CodeGeneratorFuzzRun Rounded(Program, &FConfiguration, Program.GetDataSize());
    std::vector<std::unique_ptr<TX86CodeGeneratorFuzzRun>> Nudged;
    TX86CodeGeneratorFuzzReadings Readings{&Rounded, {}};
    try {
      Interpret(Program, Reference, Family == pfExactSSE2 ? iaSSE2 : iaExtended);
      if (!Exact) {
        Interpret(Program, Rounded, iaDouble);
        // Double code rounds single results to double (SSE sequences,
        // spills); extended code differs from the models only in the
        // routines' last bits.
        const long double Nudge = FConfiguration.GetPrecision() == fpExtended ? 0x1p-60L : 0x1p-52L;
        for (uint64_t K = 0; K < 3; ++K) {
          Nudged.push_back(
              std::make_unique<TX86CodeGeneratorFuzzRun>(Program, &FConfiguration, Program.GetDataSize()));
          // One upward reading, two random ones.
          Interpret(Program, *Nudged.back(), iaExtended, Nudge, K == 0 ? 0 : Program.GetSeed() * 4 + K);
          Readings.Nudged.push_back(Nudged.back().get());
        }
      }
    } catch (const EInterpreterError& E) {
      return std::string("  interpreter: ") + E.what() + "\n";
    }
    TX86CodeGeneratorFuzzRun Jit(Program, &FConfiguration, Code->GetDataSize());
    GetErrorManager()->ClearMessages();
    if (!RunBounded(*Code, Jit)) return "  the generated code did not end\n";
    if (GetErrorManager()->GetMessageCount() != 0)
      return "  run-time message: " + GetErrorManager()->GetMessage(0).GetText() + "\n";
    if (Exact) {
      ++Compared;
      return Differences(FConfiguration, Jit, Reference, nullptr, &FExcess);
    }
    // Decisions, integers or jumps of remainders and roundings that change
    // with the rounding: the program cannot be judged.
    if (Reference.Edges != 0 || !Agree(FConfiguration, Reference, Rounded)) return "";
    for (TX86CodeGeneratorFuzzRun* N : Readings.Nudged)
      if (!Agree(FConfiguration, Reference, *N)) return "";
    ++Compared;
    return Differences(FConfiguration, Jit, Reference, &Readings, &FExcess);
  }

  // Runs the code; while a program is reduced (its loops no longer those
  // of the generator), a watchdog ends a run that would not end by itself
  // through the Terminated flag, and the run counts as failed.
  bool RunBounded(TCompiledList& Code, TX86CodeGeneratorFuzzRun& Run) {
    if (!FReducing) {
      Code.Run(Run.Data.Get(), Run.Vars.get());
      return true;
    }
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false, Stopped = false;
    std::thread Watchdog([&] {
      std::unique_lock<std::mutex> Guard(Lock);
      if (!Done.wait_for(Guard, std::chrono::seconds(10), [&] { return Finished; })) {
        Stopped = true;
        SetTerminated(*Run.Vars, true);
      }
    });
    Code.Run(Run.Data.Get(), Run.Vars.get());
    {
      const std::lock_guard<std::mutex> Guard(Lock);
      Finished = true;
    }
    Done.notify_one();
    Watchdog.join();
    return !Stopped;
  }

  void Interpret(TRandomProgram& Program, TX86CodeGeneratorFuzzRun& Run, TInterpreterArithmetic Arithmetic,
                 long double Nudge = 0, uint64_t NudgeSeed = 0) {
    TByteCodeInterpreter Interpreter(&FConfiguration, Arithmetic);
    Interpreter.SetNudge(Nudge, NudgeSeed);
    // Generated loops take a few thousand steps; a reduced program whose
    // loop no longer ends is stopped early.
    if (FReducing) Interpreter.SetStepLimit(1000000);
    Interpreter.Run(Program.GetList(), Run.Data.Get(), Run.Vars.get());
    Run.Decisions = Interpreter.GetDecisions();
    Run.Edges = Interpreter.GetEdges();
  }

  TTempConfigHome FHome;
  bool FManager = false;
  TFloatConfiguration FConfiguration;
  // Programs translated as sections of the iteration loop.
  bool FLoopSection = false;
  // A failing program is being reduced.
  bool FReducing = false;
  // Of the last program checked: its largest difference in tolerances.
  long double FExcess = 0;
};

TEST_F(X86CodeGeneratorFuzzTest, IntegerProgramsMatchTheInterpreterBitForBit) {
  const TTestSeed Seed(FuzzSeed());
  for (const TJitMode Mode : {jmSSE2, jmX87Double, jmExtended}) Fuzz(Mode, pfInteger, Seed, 120);
}

TEST_F(X86CodeGeneratorFuzzTest, SSE2ArithmeticMatchesTheInterpreterBitForBit) {
  UseMode(jmSSE2);
  if (!EmitsSSE2Sequences()) GTEST_SKIP() << "the code generator emits no inline SSE2 sequences yet";
  const TTestSeed Seed(FuzzSeed());
  Fuzz(jmSSE2, pfExactSSE2, uint64_t{Seed.Value()} + 1000, 250);
}

TEST_F(X86CodeGeneratorFuzzTest, ProgramsInEveryPrecisionMatchTheInterpreterWithinTolerance) {
  const TTestSeed Seed(FuzzSeed());
  for (const TJitMode Mode : {jmSSE2, jmX87Double, jmExtended})
    Fuzz(Mode, pfGeneral, uint64_t{Seed.Value()} + 2000, 150);
}

// A loop section keeps Z and Pixel (fields the programs read and write) in
// the loop registers: loads, stores, calls of run-time routines (which may
// change every SSE register), jumps and memory copies must leave the
// results bit for bit those of the interpreter, and of the code without them
// in every precision.
TEST_F(X86CodeGeneratorFuzzTest, LoopSectionsMatchTheInterpreter) {
  FLoopSection = true;
  UseMode(jmSSE2);
  const TTestSeed Seed(FuzzSeed());
  if (EmitsSSE2Sequences()) Fuzz(jmSSE2, pfExactSSE2, uint64_t{Seed.Value()} + 3000, 200);
  for (const TJitMode Mode : {jmSSE2, jmX87Double, jmExtended})
    Fuzz(Mode, pfGeneral, uint64_t{Seed.Value()} + 4000, 120);
  Fuzz(jmSSE2, pfInteger, uint64_t{Seed.Value()} + 5000, 60);
}

// The reduced programs of earlier failures, one file each in
// tests/data/generated-code-cases: the program as the listing of a failure
// shows it (with its "set" lines), after lines that say where it failed and
// what the comparison must find:
//   modes sse2 x87 extended   the code it failed in (double programs serve
//                             the first two, extended ones the third)
//   section loop              translated as a section of the iteration loop
//   family exact              bit for bit against the SSE2 reading (else
//                             within the tolerance of general programs)
//   verdict match|undecided   compared and equal; or not judged, because the
//                             rounding decides its results
TEST_F(X86CodeGeneratorFuzzTest, ReducedProgramsOfEarlierFailures) {
  std::vector<std::filesystem::path> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(KX_TEST_DATA_DIR "/generated-code-cases"))
    if (Entry.path().extension() == ".txt") Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  ASSERT_FALSE(Files.empty());
  for (const std::filesystem::path& File : Files) {
    SCOPED_TRACE(File.filename().string());
    std::ifstream In(File);
    std::string Line, Program;
    std::vector<TJitMode> Modes;
    bool Loop = false, Undecided = false;
    TProgramFamily Family = pfGeneral;
    while (std::getline(In, Line)) {
      std::istringstream Words(Line);
      std::string Key, Value;
      Words >> Key;
      if (Key == "modes") {
        while (Words >> Value) Modes.push_back(Value == "sse2" ? jmSSE2 : Value == "x87" ? jmX87Double : jmExtended);
      } else if (Key == "section") {
        Words >> Value;
        Loop = Value == "loop";
      } else if (Key == "family") {
        Words >> Value;
        Family = Value == "exact" ? pfExactSSE2 : pfGeneral;
      } else if (Key == "verdict") {
        Words >> Value;
        Undecided = Value == "undecided";
      } else {
        Program += Line + "\n";
      }
    }
    ASSERT_FALSE(Modes.empty()) << "no modes line";
    FLoopSection = Loop;
    for (const TJitMode Mode : Modes) {
      UseMode(Mode);
      TRandomProgram Reduced(&FConfiguration, Program, Family);
      int32_t Compared = 0;
      EXPECT_EQ("", Check(Reduced, Compared)) << ModeNames[Mode];
      EXPECT_EQ(Undecided ? 0 : 1, Compared) << ModeNames[Mode] << (Undecided ? ": judged" : ": not judged");
    }
  }
}

// Edge cases of the inline sequences and jumps, each a small list over ints at
// 16, 20, 24, int64 values at 32 and 48, a real at 64 and an int array of 10
// at 128; results land at 24, 48 or in the array. Generated code and interpreter must agree on
// every byte of the data.
TEST_F(X86CodeGeneratorFuzzTest, EdgeCasesMatchTheInterpreter) {
  constexpr int64_t I0 = 16, I1 = 20, IR = 24, Q0 = 32, QR = 48, F0 = 64, Array = 128, Size = 176;
  struct TCase {
    const char* Name;
    int32_t Int0, Int1;
    int64_t Quad;
    double Real;
    void (*Build)(TByteCodeList& L);
  };
  // The lambdas cannot capture; the offsets are constants.
  static const TCase Cases[] = {
      {"-3 % 8", -3, 0, 0, 0,
       [](TByteCodeList& L) {
         L.EmitPushInt(8, tyInt);
         L.EmitPush(tyInt, MakeLocation(I0, msInstanceData));
         L.EmitBinaryOperator(boModulus, tyInt, tyInt, tyInt);
         L.EmitPop(tyInt, MakeLocation(IR, msInstanceData));
       }},
      {"minimum % 8", -2147483647 - 1, 0, 0, 0,
       [](TByteCodeList& L) {
         L.EmitPushInt(8, tyInt);
         L.EmitPush(tyInt, MakeLocation(I0, msInstanceData));
         L.EmitBinaryOperator(boModulus, tyInt, tyInt, tyInt);
         L.EmitPop(tyInt, MakeLocation(IR, msInstanceData));
       }},
      {"(2^32 + 5) % 8 in 64 bits", 0, 0, (int64_t{1} << 32) + 5, 0,
       [](TByteCodeList& L) {
         L.EmitPushInt(8, tyInt64);
         L.EmitPush(tyInt64, MakeLocation(Q0, msInstanceData));
         L.EmitBinaryOperator(boModulus, tyInt64, tyInt64, tyInt64);
         L.EmitPop(tyInt64, MakeLocation(QR, msInstanceData));
       }},
      {"-(2^32 + 5) % 8 in 64 bits", 0, 0, -(int64_t{1} << 32) - 5, 0,
       [](TByteCodeList& L) {
         L.EmitPushInt(8, tyInt64);
         L.EmitPush(tyInt64, MakeLocation(Q0, msInstanceData));
         L.EmitBinaryOperator(boModulus, tyInt64, tyInt64, tyInt64);
         L.EmitPop(tyInt64, MakeLocation(QR, msInstanceData));
       }},
      {"int64 + negative int", -1, 0, int64_t{1} << 33, 0,
       [](TByteCodeList& L) {
         L.EmitPush(tyInt, MakeLocation(I0, msInstanceData));
         L.EmitPush(tyInt64, MakeLocation(Q0, msInstanceData));
         L.EmitBinaryOperator(boAdd, tyInt64, tyInt, tyInt64);
         L.EmitPop(tyInt64, MakeLocation(QR, msInstanceData));
       }},
      {"negative int * int64", -3, 0, int64_t{1} << 33, 0,
       [](TByteCodeList& L) {
         L.EmitPush(tyInt64, MakeLocation(Q0, msInstanceData));
         L.EmitPush(tyInt, MakeLocation(I0, msInstanceData));
         L.EmitBinaryOperator(boMultiply, tyInt, tyInt64, tyInt64);
         L.EmitPop(tyInt64, MakeLocation(QR, msInstanceData));
       }},
      {"5 - x", 7, 0, 0, 0,
       [](TByteCodeList& L) {
         L.EmitPush(tyInt, MakeLocation(I0, msInstanceData));
         L.EmitPushInt(5, tyInt);
         L.EmitBinaryOperator(boSubtract, tyInt, tyInt, tyInt);
         L.EmitPop(tyInt, MakeLocation(IR, msInstanceData));
       }},
      {"5 < x, x < 5 as jumps", 7, 5, 0, 0,
       [](TByteCodeList& L) {
         for (const int64_t X : {I0, I1}) {
           const int32_t F = L.NewLabel(), E = L.NewLabel();
           L.EmitPush(tyInt, MakeLocation(X, msInstanceData));
           L.EmitPushInt(5, tyInt);
           L.EmitBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
           L.EmitConditionalJump(NoLabel, F);
           L.EmitPushInt(X, tyInt);
           L.EmitPop(tyInt, MakeLocation(IR, msInstanceData));
           L.EmitJump(E);
           L.EmitLabel(F);
           L.EmitLabel(E);
         }
       }},
      {"x * -8 and x * 1000", -3, 0, 0, 0,
       [](TByteCodeList& L) {
         L.EmitPushInt(-8, tyInt);
         L.EmitPush(tyInt, MakeLocation(I0, msInstanceData));
         L.EmitBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
         L.EmitPushInt(1000, tyInt);
         L.EmitPush(tyInt, MakeLocation(I0, msInstanceData));
         L.EmitBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
         L.EmitBinaryOperator(boSubtract, tyInt, tyInt, tyInt);
         L.EmitPop(tyInt, MakeLocation(IR, msInstanceData));
       }},
      {"NaN compared", 0, 0, 0, std::nan(""),
       [](TByteCodeList& L) {
         const TBinaryOperator Operators[] = {boBoolEqual, boBoolNotEqual, boBoolLess,
                                              boBoolLessEqual, boBoolMore, boBoolMoreEqual};
         for (int32_t I = 0; I < 6; ++I) {
           L.EmitPushInt(0, tyInt);
           L.EmitFunction(fnToFloat, 1, tyInt, tyFloat);
           L.EmitPush(tyFloat, MakeLocation(F0, msInstanceData));
           L.EmitBinaryOperator(Operators[I], tyFloat, tyFloat, tyBool);
           L.EmitPop(tyBool, MakeLocation(Array + I, msInstanceData));
         }
       }},
      {"round, trunc, floor, ceil", 0, 0, 0, 2.5,
       [](TByteCodeList& L) {
         const TUserFunction Functions[] = {fnRound, fnTrunc, fnFloor, fnCeil};
         for (int32_t I = 0; I < 4; ++I)
           for (int32_t Sign = 0; Sign < 2; ++Sign) {
             L.EmitPush(tyFloat, MakeLocation(F0, msInstanceData));
             if (Sign == 1) L.EmitUnaryOperator(uoNegate, tyFloat, tyFloat);
             L.EmitFunction(Functions[I], 1, tyFloat, tyInt);
             L.EmitPop(tyInt, MakeLocation(Array + 8 * I + 4 * Sign, msInstanceData));
           }
       }},
      {"round out of range", 0, 0, 0, 1e10,
       [](TByteCodeList& L) {
         L.EmitPush(tyFloat, MakeLocation(F0, msInstanceData));
         L.EmitFunction(fnRound, 1, tyFloat, tyInt);
         L.EmitPop(tyInt, MakeLocation(IR, msInstanceData));
       }},
      {"index -1 and 10 of 10", -1, 10, 0, 0,
       [](TByteCodeList& L) {
         for (const int64_t Index : {I0, I1}) {
           L.EmitPush(tyInt, MakeLocation(Index, msInstanceData));
           L.EmitCheckArrayBounds(10, TCodePosition{1, 1}, false);
           L.EmitPushInt(4, tyInt);
           L.EmitBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
           L.EmitPush(tyInt, MakeLocation(Array, msInstanceData, {maIndexed}));
           L.EmitPop(tyInt, MakeLocation(Index, msInstanceData));
         }
       }},
      {"objects compare by their full address", 0, 0, int64_t{1} << 32, 0,
       [](TByteCodeList& L) {
         L.EmitPushNull();
         L.EmitPush(tyObject, MakeLocation(Q0, msInstanceData));
         L.EmitBinaryOperator(boBoolEqual, tyObject, tyObject, tyBool);
         L.EmitPop(tyBool, MakeLocation(IR, msInstanceData));
       }},
      {"not of a stored boolean, carried to a label", 1, 0, 0, 0,
       [](TByteCodeList& L) {
         const int32_t F = L.NewLabel(), E = L.NewLabel();
         L.EmitPush(tyBool, MakeLocation(I0, msInstanceData));
         L.EmitConditionalJump(NoLabel, F);
         L.EmitPush(tyBool, MakeLocation(I0, msInstanceData));
         L.EmitUnaryOperator(uoBoolNot, tyBool, tyBool);
         L.EmitJump(E);
         L.EmitLabel(F);
         L.EmitPushBool(true);
         L.EmitLabel(E);
         L.EmitPop(tyBool, MakeLocation(IR, msInstanceData));
       }},
  };
  for (const TJitMode Mode : {jmSSE2, jmX87Double, jmExtended}) {
    UseMode(Mode);
    for (const TCase& C : Cases) {
      TByteCodeList L;
      C.Build(L);
      auto Prepare = [&](uint8_t* Data) {
        std::memcpy(Data + I0, &C.Int0, 4);
        std::memcpy(Data + I1, &C.Int1, 4);
        std::memcpy(Data + Q0, &C.Quad, 8);
        const long double Real = C.Real;
        if (Mode == jmExtended)
          std::memcpy(Data + F0, &Real, 10);
        else
          std::memcpy(Data + F0, &C.Real, 8);
        for (int32_t E = 0; E < 10; ++E) {
          const int32_t Value = 100 + E;
          std::memcpy(Data + Array + 4 * E, &Value, 4);
        }
      };
      TCompiledList Code(&FConfiguration, L, Size);
      TDataBlock Generated(Code.GetDataSize()), Interpreted(Size);
      TFractalVarsPtr Vars(CreateFractalVars(&FConfiguration)), Vars2(CreateFractalVars(&FConfiguration));
      Prepare(Generated.Get());
      Prepare(Interpreted.Get());
      Code.Run(Generated.Get(), Vars.get());
      TByteCodeInterpreter Interpreter(&FConfiguration, Mode == jmSSE2 ? iaSSE2 : iaExtended);
      Interpreter.Run(L, Interpreted.Get(), Vars2.get());
      for (int64_t B = I0; B < Size; ++B)
        if (Generated.Get()[B] != Interpreted.Get()[B]) {
          ADD_FAILURE() << ModeNames[Mode] << ", " << C.Name << ": byte " << B << " generated "
                        << int{Generated.Get()[B]} << ", interpreted " << int{Interpreted.Get()[B]} << "\n"
                        << ByteCodeToText(L);
          break;
        }
    }
  }
}

// An int64 remainder by an immediate 2^k keeps the dividend's sign for every
// k below 63.
TEST_F(X86CodeGeneratorFuzzTest, Int64ModulusByLargePowersOfTwo) {
  for (const TJitMode Mode : {jmSSE2, jmX87Double}) {
    UseMode(Mode);
    for (int32_t K = 28; K < 63; ++K)
      for (const int64_t X : {int64_t{-20}, (int64_t{1} << 32) + 5, -(int64_t{1} << 40) - 3}) {
        TByteCodeList L;
        L.EmitPushInt(int64_t{1} << K, tyInt64);
        L.EmitPush(tyInt64, MakeLocation(16, msInstanceData));
        L.EmitBinaryOperator(boModulus, tyInt64, tyInt64, tyInt64);
        L.EmitPop(tyInt64, MakeLocation(32, msInstanceData));
        TCompiledList Code(&FConfiguration, L, 48);
        TDataBlock Data(Code.GetDataSize());
        TFractalVarsPtr Vars(CreateFractalVars(&FConfiguration));
        std::memcpy(Data.Get() + 16, &X, sizeof X);
        Code.Run(Data.Get(), Vars.get());
        int64_t Result;
        std::memcpy(&Result, Data.Get() + 32, sizeof Result);
        EXPECT_EQ(X % (int64_t{1} << K), Result) << X << " % 2^" << K;
      }
  }
}

// x * y with x = -5, y = 3 is -15 in a register; q - (x * y) in 64 bits is
// q + 15.
TEST_F(X86CodeGeneratorFuzzTest, Int64MinusAnIntInARegister) {
  for (const TJitMode Mode : {jmSSE2, jmX87Double}) {
    UseMode(Mode);
    TByteCodeList L;
    L.EmitPush(tyInt, MakeLocation(20, msInstanceData));
    L.EmitPush(tyInt, MakeLocation(16, msInstanceData));
    L.EmitBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
    L.EmitPush(tyInt64, MakeLocation(32, msInstanceData));
    L.EmitBinaryOperator(boSubtract, tyInt64, tyInt, tyInt64);
    L.EmitPop(tyInt64, MakeLocation(48, msInstanceData));
    TCompiledList Code(&FConfiguration, L, 64);
    TDataBlock Data(Code.GetDataSize());
    TFractalVarsPtr Vars(CreateFractalVars(&FConfiguration));
    const int32_t X = -5, Y = 3;
    const int64_t Q = int64_t{1} << 40;
    std::memcpy(Data.Get() + 16, &X, sizeof X);
    std::memcpy(Data.Get() + 20, &Y, sizeof Y);
    std::memcpy(Data.Get() + 32, &Q, sizeof Q);
    Code.Run(Data.Get(), Vars.get());
    int64_t Result;
    std::memcpy(&Result, Data.Get() + 48, sizeof Result);
    EXPECT_EQ(Q + 15, Result) << ModeNames[Mode];
  }
}

// Every operation with an inline SSE2 sequence, alone, on operands from
// memory and from registers (the result of a negation): the sequence's bits.
TEST_F(X86CodeGeneratorFuzzTest, EachSSE2SequenceMatchesBitForBit) {
  UseMode(jmSSE2);
  if (!EmitsSSE2Sequences()) GTEST_SKIP() << "the code generator emits no inline SSE2 sequences yet";
  // Operands: complex at 64 and 96, floats at 128 and 136; the result at 160.
  struct TOperation {
    const char* Name;
    TVariableType Left, Right;  // Right tyUnknown: unary
    TBinaryOperator Operator;
    TUserFunction Function;     // with Operator boNone
    TUnaryOperator Unary;       // with Operator boNone and Function fnIdent
    TVariableType Result;
  };
  const TOperation Operations[] = {
      {"float +", tyFloat, tyFloat, boAdd, fnIdent, uoNone, tyFloat},
      {"float -", tyFloat, tyFloat, boSubtract, fnIdent, uoNone, tyFloat},
      {"float *", tyFloat, tyFloat, boMultiply, fnIdent, uoNone, tyFloat},
      {"float /", tyFloat, tyFloat, boDivide, fnIdent, uoNone, tyFloat},
      {"complex +", tyComplex, tyComplex, boAdd, fnIdent, uoNone, tyComplex},
      {"complex -", tyComplex, tyComplex, boSubtract, fnIdent, uoNone, tyComplex},
      {"complex *", tyComplex, tyComplex, boMultiply, fnIdent, uoNone, tyComplex},
      {"complex /", tyComplex, tyComplex, boDivide, fnIdent, uoNone, tyComplex},
      {"complex + float", tyComplex, tyFloat, boAdd, fnIdent, uoNone, tyComplex},
      {"complex - float", tyComplex, tyFloat, boSubtract, fnIdent, uoNone, tyComplex},
      {"complex * float", tyComplex, tyFloat, boMultiply, fnIdent, uoNone, tyComplex},
      {"complex / float", tyComplex, tyFloat, boDivide, fnIdent, uoNone, tyComplex},
      {"float + complex", tyFloat, tyComplex, boAdd, fnIdent, uoNone, tyComplex},
      {"float - complex", tyFloat, tyComplex, boSubtract, fnIdent, uoNone, tyComplex},
      {"float * complex", tyFloat, tyComplex, boMultiply, fnIdent, uoNone, tyComplex},
      {"float neg", tyFloat, tyUnknown, boNone, fnIdent, uoNegate, tyFloat},
      {"complex neg", tyComplex, tyUnknown, boNone, fnIdent, uoNegate, tyComplex},
      {"sqrmod", tyComplex, tyUnknown, boNone, fnIdent, uoSqrMod, tyFloat},
  };
  const TUserFunction FloatFunctions[] = {fnSqr, fnSqrt, fnAbs, fnMul2, fnPow3, fnPow4, fnRecip};
  const TUserFunction ComplexFunctions[] = {fnSqr,  fnMul2,  fnMul_i,     fnMul_mi, fnConj,  fnFlip, fnAbs,
                                            fnPow3, fnPow4,  fnCAbs_User, fnZero,   fnRecip};
  std::vector<TOperation> All(std::begin(Operations), std::end(Operations));
  for (const TUserFunction F : FloatFunctions) All.push_back({"float function", tyFloat, tyUnknown, boNone, F, uoNone, tyFloat});
  All.push_back({"float mul_i", tyFloat, tyUnknown, boNone, fnMul_i, uoNone, tyComplex});
  All.push_back({"float mul_mi", tyFloat, tyUnknown, boNone, fnMul_mi, uoNone, tyComplex});
  for (const TUserFunction F : ComplexFunctions)
    All.push_back({"complex function", tyComplex, tyUnknown, boNone, F, uoNone, tyComplex});
  for (const TUserFunction F : {fnReal, fnImag, fnCAbs})
    All.push_back({"complex to float", tyComplex, tyUnknown, boNone, F, uoNone, tyFloat});
  const TTestSeed Seed(FuzzSeed());
  std::mt19937_64 Random(Seed);
  std::uniform_real_distribution<double> Value(-10, 10);
  for (const TOperation& Op : All)
    for (int32_t Negated = 0; Negated < 2; ++Negated) {
      TByteCodeList L;
      auto Push = [&](TVariableType Type, bool Left) {
        L.EmitPush(Type, MakeLocation(Type == tyComplex ? (Left ? 64 : 96) : (Left ? 128 : 136), msInstanceData));
        if (Negated == 1) L.EmitUnaryOperator(uoNegate, Type, Type);
      };
      if (Op.Right != tyUnknown) Push(Op.Right, false);
      Push(Op.Left, true);
      if (Op.Operator != boNone)
        L.Add(bcoBinaryOperator).BinaryOperator = Op.Operator;
      else if (Op.Function != fnIdent)
        L.EmitFunction(Op.Function, 1, Op.Left, Op.Result);
      else
        L.EmitUnaryOperator(Op.Unary, Op.Left, Op.Result);
      L.EmitPop(Op.Result, MakeLocation(160, msInstanceData));
      TCompiledList Code(&FConfiguration, L, 192);
      for (int32_t Trial = 0; Trial < 200; ++Trial) {
        TDataBlock Generated(Code.GetDataSize()), Interpreted(192);
        for (int64_t At = 64; At < 144; At += 8) {
          const double V = Value(Random);
          std::memcpy(Generated.Get() + At, &V, 8);
          std::memcpy(Interpreted.Get() + At, &V, 8);
        }
        TFractalVarsPtr Vars(CreateFractalVars(&FConfiguration)), Vars2(CreateFractalVars(&FConfiguration));
        Code.Run(Generated.Get(), Vars.get());
        TByteCodeInterpreter Interpreter(&FConfiguration, iaSSE2);
        Interpreter.Run(L, Interpreted.Get(), Vars2.get());
        if (std::memcmp(Generated.Get() + 160, Interpreted.Get() + 160, Op.Result == tyComplex ? 16 : 8) != 0) {
          double G[2] = {}, I[2] = {};
          std::memcpy(G, Generated.Get() + 160, Op.Result == tyComplex ? 16 : 8);
          std::memcpy(I, Interpreted.Get() + 160, Op.Result == tyComplex ? 16 : 8);
          ADD_FAILURE() << Op.Name << " " << int{Op.Function} << (Negated ? " of negated operands" : "")
                        << ": generated (" << G[0] << ", " << G[1] << "), interpreted (" << I[0] << ", " << I[1]
                        << ")\n"
                        << ByteCodeToText(L);
          break;
        }
      }
    }
}

// Each thread brings its own fractal variables and instance data.
TEST_F(X86CodeGeneratorFuzzTest, OneImageOnEightThreadsGivesTheSingleThreadResults) {
  const TTestSeed First(FuzzSeed());
  for (const TJitMode Mode : {jmSSE2, jmX87Double}) {
    UseMode(Mode);
    for (uint64_t Seed = First.Value() + uint64_t{3000}; Seed < First.Value() + uint64_t{3004}; ++Seed) {
      std::printf("threads, %s: seed %llu\n", ModeNames[Mode], static_cast<unsigned long long>(Seed));
      TRandomProgram Program(&FConfiguration, Seed, pfGeneral);
      TCompiledList Code(&FConfiguration, Program.GetList(), Program.GetDataSize());
      TX86CodeGeneratorFuzzRun Single(Program, &FConfiguration, Code.GetDataSize());
      Code.Run(Single.Data.Get(), Single.Vars.get());
      std::mutex Lock;
      std::vector<std::string> Failures;
      std::vector<std::thread> Threads;
      for (int32_t T = 0; T < 8; ++T)
        Threads.emplace_back([&] {
          for (int32_t I = 0; I < 20; ++I) {
            TX86CodeGeneratorFuzzRun Mine(Program, &FConfiguration, Code.GetDataSize());
            Code.Run(Mine.Data.Get(), Mine.Vars.get());
            std::string Difference = Differences(FConfiguration, Mine, Single, nullptr);
            if (Difference.empty()) continue;
            const std::lock_guard<std::mutex> Guard(Lock);
            Failures.push_back(std::move(Difference));
            return;
          }
        });
      for (std::thread& T : Threads) T.join();
      EXPECT_TRUE(Failures.empty()) << ModeNames[Mode] << ", seed " << Seed << ":\n" << Failures.front();
    }
  }
}

// while true do IterationCount := IterationCount + 1: only Terminated, set
// by another thread, ends it.
TEST_F(X86CodeGeneratorFuzzTest, SettingTerminatedFromAnotherThreadEndsAWhileLoop) {
  UseMode(jmSSE2);
  TByteCodeList L;
  const TMemoryLocation Count = MakeLocation(offsetof(TCommonFractalVars, IterationCount), msFractalVars);
  const int32_t T = L.NewLabel(), B = L.NewLabel(), X = L.NewLabel();
  L.EmitStatement(TCodePosition{1, 1});
  L.EmitJump(T);
  L.EmitLabel(B);
  L.EmitStatement(TCodePosition{2, 1});
  L.EmitPushInt(1, tyInt);
  L.EmitPush(tyInt, Count);
  L.EmitBinaryOperator(boAdd, tyInt, tyInt, tyInt);
  L.EmitPop(tyInt, Count);
  L.EmitPush(tyBool, MakeLocation(offsetof(TCommonFractalVars, Terminated), msFractalVars));
  L.EmitConditionalJump(X, NoLabel);
  L.EmitLabel(T);
  L.EmitPushBool(true);
  L.EmitConditionalJump(B, NoLabel);
  L.EmitLabel(X);
  TCompiledList Code(&FConfiguration, L, 16);
  TDataBlock Data(Code.GetDataSize());
  TFractalVarsPtr Vars(CreateFractalVars(&FConfiguration));
  std::atomic<bool> Done{false};
  std::thread Runner([&] {
    Code.Run(Data.Get(), Vars.get());
    Done = true;
  });
  const auto Start = std::chrono::steady_clock::now();
  auto Elapsed = [&] { return std::chrono::steady_clock::now() - Start; };
  while (std::atomic_ref<int32_t>(Vars->IterationCount).load() < 1000 && Elapsed() < std::chrono::seconds(10))
    std::this_thread::yield();
  EXPECT_FALSE(Done) << "the loop ended by itself";
  SetTerminated(*Vars, true);
  while (!Done && Elapsed() < std::chrono::seconds(20)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!Done) {
    std::fprintf(stderr, "Setting Terminated did not end the generated loop\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  Runner.join();
  EXPECT_GE(std::atomic_ref<int32_t>(Vars->IterationCount).load(), 1000);
}

// ---- Null references through generated code ----

// The code of a class for a method call: calls resolve to a routine that
// never runs here.
class TStubLinkContext : public ICodeLinkContext {
public:
  void ResolveExternalRef(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) override {
    X86PatchCall(Code, Ref.Position, reinterpret_cast<void*>(&Unreached), Stub);
  }
  ICodeLinkContext* GetParentContext() override { return nullptr; }
  TStorageAllocator* GetStorageAllocator() override { return nullptr; }
  TClassDeclaration* GetClassCompiler() override { return nullptr; }
  void* GetMethodTable() override { return nullptr; }

private:
  static void Unreached() { std::abort(); }
};

class X86GeneratedNullTest : public X86CodeGeneratorFuzzTest {
protected:
  // Instance data: an object reference at 16, the value read at 24, a
  // marker at 28 that the statements before and after the faulting one set
  // to 7 and 9.
  static constexpr int64_t ObjectAt = 16, ValueAt = 24, MarkerAt = 28;

  void SetMarker(int32_t Line, int32_t Value) {
    L.EmitStatement(TCodePosition{Line, 1});
    L.EmitPushInt(Value, tyInt);
    L.EmitPop(tyInt, MakeLocation(MarkerAt, msInstanceData));
  }

  // Runs L with Object at 16: the marker and the value afterwards.
  void Run(void* Object, int32_t& Marker, int32_t& Value) {
    TCompiledList Code(&FConfiguration, L, 32);
    TDataBlock Data(Code.GetDataSize());
    TFractalVarsPtr Vars(CreateFractalVars(&FConfiguration));
    std::memcpy(Data.Get() + ObjectAt, &Object, sizeof Object);
    GetErrorManager()->ClearMessages();
    Code.Run(Data.Get(), Vars.get());
    std::memcpy(&Marker, Data.Get() + MarkerAt, sizeof Marker);
    std::memcpy(&Value, Data.Get() + ValueAt, sizeof Value);
  }

  void ExpectNullMessageAt(int32_t Line) {
    ASSERT_EQ(1, GetErrorManager()->GetMessageCount());
    const TCompilerMessage Message = GetErrorManager()->GetMessage(0);
    EXPECT_EQ("Null object reference access", Message.GetText());
    EXPECT_EQ(reNullObjectReferenceAccess, Message.GetRunTimeError());
    EXPECT_EQ(Line, Message.GetPosition().Line);
  }

  TByteCodeList L;
};

// o.Member read through a null o ends the run at that statement; the call
// returns normally, and a real object is read.
TEST_F(X86GeneratedNullTest, NullMemberReadIsReportedAtItsStatement) {
  for (const TJitMode Mode : {jmSSE2, jmX87Double}) {
    UseMode(Mode);
    L.Clear();
    SetMarker(3, 7);
    L.EmitStatement(TCodePosition{5, 1});
    L.EmitPush(tyObject, MakeLocation(ObjectAt, msInstanceData));
    L.EmitPush(tyInt, MakeLocation(8, msIndirect));
    L.EmitPop(tyInt, MakeLocation(ValueAt, msInstanceData));
    SetMarker(6, 9);
    int32_t Marker = 0, Value = 0;
    Run(nullptr, Marker, Value);
    EXPECT_EQ(7, Marker) << ModeNames[Mode];
    ExpectNullMessageAt(5);
    TFractalVarsPtr Vars(CreateFractalVars(&FConfiguration));
    void* Object = AllocObject(16, Vars.get());
    const int32_t Stored = 1234;
    std::memcpy(static_cast<uint8_t*>(Object) + 8, &Stored, sizeof Stored);
    Run(Object, Marker, Value);
    EXPECT_EQ(0, GetErrorManager()->GetMessageCount());
    EXPECT_EQ(9, Marker);
    EXPECT_EQ(1234, Value);
  }
}

// o.Get() on a null o: the null check before the call reports it.
TEST_F(X86GeneratedNullTest, NullMethodCallIsReportedAtItsStatement) {
  UseMode(jmSSE2);
  TFunctionDeclaration Method("Get", TSourcePosition{1, 1}, tyInt);
  Method.FinishParameters();
  Method.SetSlot(0);
  TStubLinkContext Owner;
  SetMarker(3, 7);
  L.EmitStatement(TCodePosition{8, 1});
  L.EmitPush(tyObject, MakeLocation(ObjectAt, msInstanceData));
  L.EmitCall(&Method, static_cast<ICodeLinkContext*>(&Owner), {cfLoadThisPtr});
  L.EmitPop(tyInt, MakeLocation(ValueAt, msInstanceData));
  SetMarker(9, 9);
  int32_t Marker = 0, Value = 0;
  Run(nullptr, Marker, Value);
  EXPECT_EQ(7, Marker);
  ExpectNullMessageAt(8);
}

}  // namespace
