/*
 * Builds small x86 routines by hand, links them and runs them on this machine. A routine calls a
 * counter through the record it is given or reads from a chosen address, so a test can tell from
 * the record and the error manager how far it got. The first request for an image's code links it
 * and enters it among the live images, where the fault handling looks up the marked instructions.
 * Resetting or destroying the image takes it out again. Further tests watch the memory protection
 * through /proc/self/maps, the reuse of freed blocks, and several threads running one image.
 */
#include "compiler/CompExecutable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompX86Executable.h"
#include "general/OrvaneSystem.h"
#include "tests/support/FPUTestSupport.h"

namespace {

// There is no generator maker here because the tests emit their code directly. Linking needs just
// the patch function and the size of a stub.
const TPlatformCodeGeneratorClass TestPlatform{nullptr, &X86PatchCall, &X86GetStubSize};

// A fractal-variables record as generated code finds it.
struct TTestVars {
  TTestVars() {
    std::memset(&Vars, 0, sizeof Vars);
    // Zeros in these two fields would mean that all floating-point exceptions are unmasked, so
    // clearing the record is not enough.
    Vars.ControlWord = 0x137F;
    Vars.RoutineMXCSR = 0x1F80;
  }
  TCommonFractalVars Vars;
};

// The protection of the mapping that holds Address, as /proc/self/maps
// shows it ("r-xp").
std::string ProtectionAt(const void* Address) {
  // Opened anew on each call, since the protections change while a test runs.
  std::ifstream Maps("/proc/self/maps");
  std::string Line;
  const auto A = reinterpret_cast<uintptr_t>(Address);
  while (std::getline(Maps, Line)) {
    std::istringstream In(Line);
    std::string Range, Perms;
    In >> Range >> Perms;
    const size_t Dash = Range.find('-');
    const uintptr_t Start = std::stoull(Range.substr(0, Dash), nullptr, 16);
    const uintptr_t End = std::stoull(Range.substr(Dash + 1), nullptr, 16);
    // The end of a range is the first address behind the mapping and does not belong to it.
    if (A >= Start && A < End) return Perms;
  }
  // An address in no mapping gives an empty text, which differs from each protection the tests
  // expect.
  return "";
}

// Counts in the record that is passed in, so threads with records of their own do not disturb each
// other.
void CountCall(TCommonFractalVars* Vars) { ++Vars->PixelX; }

void ThrowingRoutine(TCommonFractalVars*) {
  // The exception is thrown inside the wrapper, which is what lets it come out of Execute or
  // RunUnguarded on the other side of the generated code.
  CallFromGeneratedCode([] { throw EInvalidArgument("Thrown inside"); });
}

class ExecutableTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Must come before the first faulting routine, or the fault would end the process.
    InstallSignalHandlers();
    FOldPlatform = SetPlatformCodeGeneratorClass(&TestPlatform);
    // The manager is global, so messages left by an earlier test would spoil the counts.
    GetErrorManager()->ClearMessages();
  }
  void TearDown() override { SetPlatformCodeGeneratorClass(FOldPlatform); }

  std::unique_ptr<TX86ExecutableCodeAssembler> NewImage() {
    return std::make_unique<TX86ExecutableCodeAssembler>(&FConfiguration);
  }

  // A global routine around Body.
  template <class TBody>
  std::unique_ptr<TX86ExecutableCodeAssembler> MakeRoutine(TBody Body) {
    auto Image = NewImage();
    // The prologue comes before the body, the epilogue and the return after it. The image is
    // returned unlinked, so a test can still look at its block before the code is asked for.
    Image->EmitPrologue(nullptr, 16);
    Body(*Image, *Image->GetAssembler());
    Image->EmitEpilogue();
    Image->EmitReturn();
    return Image;
  }

  // A routine that reads through a null pointer at an instruction marked
  // with PositionId (MarkOffset bytes before the load), or through
  // DataAddress.
  std::unique_ptr<TX86ExecutableCodeAssembler> MakeNullRead(int32_t PositionId, int32_t MarkOffset = 0,
                                                            int64_t DataAddress = 0) {
    return MakeRoutine([&](TX86ExecutableCodeAssembler& Image, TX86Assembler& A) {
      A.MovImm(xsNative, xrRax, DataAddress);
      // Marks the current end of the code, so the call must come just before the instruction it is
      // meant for. Here that is the nop, one byte ahead of the load. Only the sign of MarkOffset
      // counts, and a positive value marks nothing.
      if (MarkOffset < 0) Image.AddErrorAddress(PositionId);
      A.Nop();
      if (MarkOffset == 0) Image.AddErrorAddress(PositionId);
      A.Mov(xsNative, xrRcx, MakeMemRef(xrRax, 0));
      // Never reached after the fault.
      A.Mov(xsNative, xrRdi, xrR14);
      // Counts only if the load went through, so PixelX staying at 0 proves that the rest of the
      // routine was skipped.
      A.CallAddress(reinterpret_cast<const void*>(&CountCall));
    });
  }

  int32_t NewPosition(int32_t Line) {
    // The list is made on first use and kept by the fixture, because an id can be turned back into
    // a line only while its list exists.
    if (!FPositions) FPositions = GetErrorManager()->NewPosList("Test formula");
    return FPositions->AddPosition(TSourcePosition{Line, 3});
  }

  TFloatConfiguration FConfiguration;
  const TPlatformCodeGeneratorClass* FOldPlatform = nullptr;
  std::unique_ptr<TErrorPosList> FPositions;
};

TEST_F(ExecutableTest, EmptyImageExecutesNothingAndGetsNoStubs) {
  auto Image = NewImage();
  const int32_t LiveBefore = GetLiveImageCount();
  // A null record does no harm, since an empty image has no code to run and is not entered among
  // the live ones either.
  Image->Execute(nullptr);
  EXPECT_EQ(LiveBefore, GetLiveImageCount());
  EXPECT_EQ(0, Image->GetLength());
}

TEST_F(ExecutableTest, LinksOnceWithOneStubPerReference) {
  TTestVars V;
  auto Image = MakeRoutine([](TX86ExecutableCodeAssembler&, TX86Assembler& A) {
    for (int I = 0; I < 3; ++I) {
      A.Mov(xsNative, xrRdi, xrR14);
      A.CallAddress(reinterpret_cast<const void*>(&CountCall));
    }
  });
  const int32_t Length = Image->GetLength();
  const int32_t LiveBefore = GetLiveImageCount();
  uint8_t* Code = Image->GetCode();
  // Three calls to the same function still get three stubs of 16 bytes, so linking adds 48 bytes.
  EXPECT_EQ(Length + 3 * 16, Image->GetLength());
  EXPECT_TRUE(IsLiveImage(Image.get()));
  EXPECT_EQ(LiveBefore + 1, GetLiveImageCount());
  // A second request neither patches nor enters the image again.
  std::vector<uint8_t> Linked(Code, Code + Image->GetLength());
  EXPECT_EQ(Code, Image->GetCode());
  EXPECT_EQ(Linked, std::vector<uint8_t>(Code, Code + Image->GetLength()));
  EXPECT_EQ(LiveBefore + 1, GetLiveImageCount());
  Image->Execute(&V.Vars);
  EXPECT_EQ(3, V.Vars.PixelX);

  Image->Reset();
  EXPECT_FALSE(IsLiveImage(Image.get()));
  EXPECT_EQ(0, Image->GetLength());
  EXPECT_EQ(LiveBefore, GetLiveImageCount());
}

TEST_F(ExecutableTest, ImageThatFailsToLinkIsEmptied) {
  auto Image = MakeRoutine([](TX86ExecutableCodeAssembler&, TX86Assembler& A) {
    A.CallAddress(reinterpret_cast<const void*>(&CountCall));
  });
  // Takes away the patch function, so linking has to fail. TearDown puts back the class saved in
  // SetUp, not this null.
  SetPlatformCodeGeneratorClass(nullptr);
  const int32_t LiveBefore = GetLiveImageCount();
  EXPECT_THROW(Image->GetCode(), EInternalCompilerError);
  EXPECT_EQ(0, Image->GetLength());
  EXPECT_FALSE(Image->GetLinked());
  EXPECT_EQ(LiveBefore, GetLiveImageCount());
  // The failed image was emptied, so running it does nothing and half-linked code cannot be
  // reached.
  Image->Execute(nullptr);
}

TEST_F(ExecutableTest, DestroyedImageLeavesTheLiveImages) {
  const int32_t LiveBefore = GetLiveImageCount();
  auto Image = MakeRoutine([](TX86ExecutableCodeAssembler&, TX86Assembler&) {});
  Image->GetCode();
  EXPECT_EQ(LiveBefore + 1, GetLiveImageCount());
  // Destroying a linked image must remove its entry, or a later fault would be looked up in freed
  // memory.
  Image.reset();
  EXPECT_EQ(LiveBefore, GetLiveImageCount());
}

// Every mapping of the process that is writable and executable at once, as
// lines of /proc/self/maps (none is expected).
std::string WritableExecutableMappings() {
  std::ifstream Maps("/proc/self/maps");
  std::string Line, Found;
  while (std::getline(Maps, Line)) {
    std::istringstream In(Line);
    std::string Range, Perms;
    In >> Range >> Perms;
    // The permissions read like "rwxp", so index 1 is the write flag and index 2 the execute flag.
    if (Perms.size() >= 3 && Perms[1] == 'w' && Perms[2] == 'x') Found += Line + "\n";
  }
  return Found;
}

// Both kinds of code memory: two views of one memory file (the default), and
// one mapping whose protection changes (where the system refuses the first).
class ExecutableMemoryTest : public ExecutableTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    ExecutableTest::SetUp();
    // The setting is read back afterwards because the system may refuse two views, in which case
    // it stays off and the test is skipped. TearDown still runs after a skip.
    SetX86DualCodeViews(GetParam());
    if (GetParam() && !GetX86DualCodeViews()) GTEST_SKIP() << "the system refuses code memory with two views";
  }
  void TearDown() override {
    // The setting is global to the process, so the default is put back for the tests that follow.
    SetX86DualCodeViews(true);
    ExecutableTest::TearDown();
  }
  bool Dual() const { return GetParam(); }
  // The protection of code being written, and of code that runs.
  std::string WritableProtection() const { return Dual() ? "rw-s" : "rw-p"; }
  // The last letter tells the kinds apart: views of a memory file are shared mappings (s), while
  // the single mapping is private (p).
  std::string RunProtection() const { return Dual() ? "r-xs" : "r-xp"; }
};

INSTANTIATE_TEST_SUITE_P(Memory, ExecutableMemoryTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "TwoViews" : "ChangedProtection");
                         });

TEST_P(ExecutableMemoryTest, CodeIsNeverWritableAndExecutableAtOnce) {
  auto Image = MakeRoutine([](TX86ExecutableCodeAssembler&, TX86Assembler& A) {
    A.Mov(xsNative, xrRdi, xrR14);
    A.CallAddress(reinterpret_cast<const void*>(&CountCall));
  });
  // Taken before linking, as the address the code is written to. With two views, the address it
  // runs from is a different one.
  uint8_t* const Block = Image->GetBlock();
  EXPECT_EQ(WritableProtection(), ProtectionAt(Block));
  uint8_t* Code = Image->GetCode();
  EXPECT_EQ(RunProtection(), ProtectionAt(Code));
  EXPECT_EQ("", WritableExecutableMappings());
  if (Dual()) {
    // The block stays writable; the code runs from the other view of the
    // same bytes, and the call in it counts from there.
    EXPECT_NE(Block, Code);
    EXPECT_EQ(WritableProtection(), ProtectionAt(Block));
    EXPECT_EQ(0, std::memcmp(Block, Code, static_cast<size_t>(Image->GetLength())));
    // An offset into the block must lead to the same offset in the other view; 7 is just an
    // example.
    EXPECT_EQ(Code + 7, X86RunAddress(Block + 7));
  } else {
    EXPECT_EQ(Block, Code);
  }
  TTestVars V;
  Image->Execute(&V.Vars);
  EXPECT_EQ(1, V.Vars.PixelX);
  // With one mapping the code cannot run until EndPatch, because being writable excludes being
  // executable.
  Image->BeginPatch();
  EXPECT_EQ(WritableProtection(), ProtectionAt(Block));
  EXPECT_EQ("", WritableExecutableMappings());
  Image->EndPatch();
  EXPECT_EQ(RunProtection(), ProtectionAt(Code));
  Image->Reset();
  EXPECT_EQ(WritableProtection(), ProtectionAt(Image->GetBlock()));
  EXPECT_EQ("", WritableExecutableMappings());
  // Built and run again in the kept block.
  Image->EmitPrologue(nullptr, 16);
  // Two calls this time. The record still holds 1 from the first run, so the total becomes 3, and
  // old code in the block would give 2.
  for (int32_t I = 0; I < 2; ++I) {
    Image->GetAssembler()->Mov(xsNative, xrRdi, xrR14);
    Image->GetAssembler()->CallAddress(reinterpret_cast<const void*>(&CountCall));
  }
  Image->EmitEpilogue();
  Image->EmitReturn();
  Image->Execute(&V.Vars);
  EXPECT_EQ(3, V.Vars.PixelX);
  EXPECT_EQ("", WritableExecutableMappings());
}

// Freed images leave their blocks for the next ones: a kept block is
// writable (a block of one mapping is then not executable), and an image
// built in it runs its own code, not the old bytes.
TEST_P(ExecutableMemoryTest, BlockOfAFreedImageIsKeptWritableAndServesTheNext) {
  auto Counting = [](int32_t Calls) {
    return [Calls](TX86ExecutableCodeAssembler&, TX86Assembler& A) {
      for (int32_t I = 0; I < Calls; ++I) {
        A.Mov(xsNative, xrRdi, xrR14);
        A.CallAddress(reinterpret_cast<const void*>(&CountCall));
      }
    };
  };
  auto First = MakeRoutine(Counting(3));
  // Both addresses are used after the image is gone, but only to compare them and to look up their
  // mapping, not to read through them.
  uint8_t* const Block = First->GetBlock();
  const uint8_t* const Code = First->GetCode();
  EXPECT_EQ(RunProtection(), ProtectionAt(Code));
  First.reset();
  EXPECT_EQ(WritableProtection(), ProtectionAt(Block));
  // The same size again: the most recently kept block of that size.
  auto Second = MakeRoutine(Counting(1));
  // The two images differ in length but ask for a block of the same size, so the kept block fits.
  EXPECT_EQ(Block, Second->GetBlock());
  EXPECT_EQ(WritableProtection(), ProtectionAt(Second->GetBlock()));
  TTestVars V;
  Second->Execute(&V.Vars);
  // The first image called three times and this one calls once, so a 3 here would mean that the
  // old bytes had run.
  EXPECT_EQ(1, V.Vars.PixelX);
  EXPECT_EQ(Code, Second->GetCode());
  EXPECT_EQ(RunProtection(), ProtectionAt(Second->GetCode()));
  EXPECT_EQ("", WritableExecutableMappings());
}

// A block of the other kind is never handed out for the current one: code
// written after the setting changed lands in memory of the new kind.
TEST_F(ExecutableTest, KeptBlocksServeOnlyTheirOwnKind) {
  if (!GetX86DualCodeViews()) GTEST_SKIP() << "the system refuses code memory with two views";
  auto Empty = [](TX86ExecutableCodeAssembler&, TX86Assembler&) {};
  auto Dual = MakeRoutine(Empty);
  uint8_t* const DualBlock = Dual->GetBlock();
  // Leaves a block with two views among the kept ones, so there is a wrong block that the next
  // image could be given.
  Dual.reset();
  SetX86DualCodeViews(false);
  auto Single = MakeRoutine(Empty);
  const uint8_t* const SingleCode = Single->GetCode();
  // Put back before the checks, because this fixture's TearDown does not do it. Single already has
  // its block and is not affected.
  SetX86DualCodeViews(true);
  EXPECT_NE(DualBlock, Single->GetBlock());
  EXPECT_EQ(Single->GetBlock(), SingleCode);
  EXPECT_EQ("r-xp", ProtectionAt(SingleCode));
  Single.reset();
  auto Again = MakeRoutine(Empty);
  // The block freed last is of the other kind, so it must be passed over in favour of the older
  // one with two views.
  EXPECT_EQ(DualBlock, Again->GetBlock());
  EXPECT_NE(Again->GetBlock(), Again->GetCode());
}

TEST_F(ExecutableTest, PatchCallReachesNearTargetsDirectlyAndFarOnesThroughTheStub) {
  alignas(16) uint8_t Code[64] = {};
  Code[0] = 0xE8;
  uint8_t* Stub = Code + 32;
  // Near: the displacement counts from the end of the field.
  X86PatchCall(Code, 1, Code + 20, Stub);
  int32_t Displacement;
  // The field takes up bytes 1 to 4, so the distance counts from byte 5: 20 - 5 = 15.
  std::memcpy(&Displacement, Code + 1, 4);
  EXPECT_EQ(15, Displacement);
  // A call that reaches its target directly leaves its stub unwritten.
  EXPECT_EQ(0, Stub[0]);
  // Far: mov r11, Target; jmp r11.
  void* Far = Code + (int64_t(1) << 33);
  X86PatchCall(Code, 1, Far, Stub);
  std::memcpy(&Displacement, Code + 1, 4);
  EXPECT_EQ(32 - 5, Displacement);
  const uint8_t Head[] = {0x49, 0xBB};
  EXPECT_EQ(0, std::memcmp(Stub, Head, 2));
  void* Stored;
  // The address follows the two bytes of the mov and ends at byte 10, where the jump begins.
  // Together that is 13 bytes, which fit into a stub of 16.
  std::memcpy(&Stored, Stub + 2, 8);
  EXPECT_EQ(Far, Stored);
  const uint8_t Jump[] = {0x41, 0xFF, 0xE3};
  EXPECT_EQ(0, std::memcmp(Stub + 10, Jump, 3));
}

TEST_F(ExecutableTest, AppendedBlocksKeepTheirReferencesAndErrorAddresses) {
  TRoutineAssembler Block;
  TX86Assembler A(&Block);
  A.Mov(xsNative, xrRdi, xrR14);
  // Marks the call, which begins at offset 3 behind the three bytes of the mov.
  Block.AddErrorAddress(77);
  A.CallAddress(reinterpret_cast<const void*>(&CountCall));
  auto Image = NewImage();
  Image->EmitPrologue(nullptr, 16);
  const int32_t Base = Image->GetSize();
  Image->AppendCode(&Block);
  // Appending null adds nothing, so the second copy follows directly behind the first.
  Image->AppendCode(nullptr);
  Image->AppendCode(&Block);
  Image->EmitEpilogue();
  Image->EmitReturn();
  ASSERT_EQ(2, Image->GetExternalRefs()->GetCount());
  // The reference points to the displacement field: 3 bytes of mov and 1 byte of opcode behind the
  // start of the copy.
  EXPECT_EQ(Base + 3 + 1, Image->GetExternalRefs()->GetRef(0).Position);
  EXPECT_EQ(Base + Block.GetLength() + 3 + 1, Image->GetExternalRefs()->GetRef(1).Position);
  ASSERT_EQ(2, Image->GetErrorAddresses()->GetCount());
  // Offsets are recorded relative to the block, so the second copy's mark has to move by the
  // length of the first as well.
  EXPECT_EQ(Base + Block.GetLength() + 3, Image->GetErrorAddresses()->GetItem(1).CodeOffset);
  TTestVars V;
  Image->Execute(&V.Vars);
  EXPECT_EQ(2, V.Vars.PixelX);
}

TEST_F(ExecutableTest, NullReadBecomesARunTimeMessageAndTheCallReturns) {
  const int32_t Id = NewPosition(12);
  auto Image = MakeNullRead(Id);
  TTestVars V;
  // The fault skips the rest of the routine, its epilogue included, so restoring these registers
  // cannot be left to the generated code.
  const uint16_t ControlWord = ReadControlWord();
  const uint32_t MXCSR = ReadMXCSR();
  Image->Execute(&V.Vars);
  EXPECT_EQ(0, V.Vars.PixelX);
  EXPECT_EQ(ControlWord, ReadControlWord());
  EXPECT_EQ(MXCSR, ReadMXCSR());
  ASSERT_EQ(1, GetErrorManager()->GetMessageCount());
  const TCompilerMessage Message = GetErrorManager()->GetMessage(0);
  EXPECT_EQ("Null object reference access", Message.GetText());
  EXPECT_EQ(reNullObjectReferenceAccess, Message.GetRunTimeError());
  EXPECT_EQ(12, Message.GetPosition().Line);
  // The guard is gone and a second run maps again.
  Image->Execute(&V.Vars);
  EXPECT_EQ(2, GetErrorManager()->GetMessageCount());
}

TEST_F(ExecutableTest, ClaimedFaultUnderRunUnguardedRaisesAccessViolation) {
  auto Image = MakeNullRead(NewPosition(3));
  TTestVars V;
  // Without the guard the same fault reaches the caller as an exception, and no message is stored.
  EXPECT_THROW(Image->RunUnguarded(&V.Vars), EAccessViolation);
  EXPECT_EQ(0, GetErrorManager()->GetMessageCount());
}

TEST_F(ExecutableTest, ExceptionOfACalledRoutineIsRaisedAgainByTheCaller) {
  auto Image = MakeRoutine([](TX86ExecutableCodeAssembler&, TX86Assembler& A) {
    A.Mov(xsNative, xrRdi, xrR14);
    A.CallAddress(reinterpret_cast<const void*>(&ThrowingRoutine));
  });
  TTestVars V;
  const uint16_t ControlWord = ReadControlWord();
  EXPECT_THROW(Image->Execute(&V.Vars), EInvalidArgument);
  EXPECT_EQ(ControlWord, ReadControlWord());
  EXPECT_THROW(Image->RunUnguarded(&V.Vars), EInvalidArgument);
  // An access violation raised by a routine marks no statement: dropped.
  auto Raising = MakeRoutine([](TX86ExecutableCodeAssembler&, TX86Assembler& A) {
    // The unary plus turns the lambda into a plain function pointer, whose address can be written
    // into the code.
    A.CallAddress(reinterpret_cast<const void*>(+[] {
      CallFromGeneratedCode([] { throw EAccessViolation("raised"); });
    }));
  });
  EXPECT_NO_THROW(Raising->Execute(&V.Vars));
  EXPECT_EQ(0, GetErrorManager()->GetMessageCount());
}

TEST_F(ExecutableTest, FaultCallbackClaimsOnlyNullAccessAtAMarkedInstruction) {
  const int32_t Id = NewPosition(5);
  auto Image = MakeNullRead(Id);
  const uint8_t* Code = Image->GetCode();
  // The offset of the load itself. The table below moves away from it by one byte in each
  // direction.
  const int32_t Marked = Image->GetErrorAddresses()->GetItem(0).CodeOffset;
  struct TCase {
    int32_t Delta;
    uintptr_t Data;
    bool Handled;
  } const Cases[] = {{0, 0, true}, {0, 0x18, false}, {1, 0, false}, {-1, 0, false}};
  for (const TCase& C : Cases) {
    // Starts as the opposite of what is expected, so a callback that did not write its result
    // would fail.
    bool Handled = !C.Handled;
    // The callback is called directly, with addresses made up for the case, so no real fault
    // happens here.
    IsFaultInGeneratedCode(const_cast<uint8_t*>(Code + Marked + C.Delta), reinterpret_cast<void*>(C.Data), Handled);
    EXPECT_EQ(C.Handled, Handled) << C.Delta << " " << C.Data;
  }
  int32_t Found = -1;
  EXPECT_TRUE(Image->FindErrorPosition(Code + Marked, Found));
  EXPECT_EQ(Id, Found);
  // The address just behind the code does not belong to the image any more.
  EXPECT_FALSE(Image->FindErrorPosition(Code + Image->GetLength(), Found));
  EXPECT_TRUE(FindLiveErrorPosition(Code + Marked, Found));
  Image->Reset();
  // After the reset the address is only compared, and the image is no longer among those searched.
  EXPECT_FALSE(FindLiveErrorPosition(Code + Marked, Found));
}

using ExecutableDeathTest = ExecutableTest;

TEST_F(ExecutableDeathTest, UnclaimedFaultsKeepTheSystemAction) {
  // This style starts the test program anew for each expected death, so the child does not inherit
  // a copy of a process with running threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int32_t Id = NewPosition(8);
  // A non-null address at a marked instruction.
  EXPECT_DEATH(
      {
        TTestVars V;
        MakeNullRead(Id, 0, 0x18)->Execute(&V.Vars);
      },
      "");
  // The mark one instruction before the faulting one.
  EXPECT_DEATH(
      {
        TTestVars V;
        MakeNullRead(Id, -1)->Execute(&V.Vars);
      },
      "");
}

TEST_F(ExecutableTest, OneImageRunsOnEightThreadsWithTheirOwnRecords) {
  auto Image = MakeRoutine([](TX86ExecutableCodeAssembler&, TX86Assembler& A) {
    for (int I = 0; I < 5; ++I) {
      A.Mov(xsNative, xrRdi, xrR14);
      A.CallAddress(reinterpret_cast<const void*>(&CountCall));
    }
  });
  const int32_t Id = NewPosition(9);
  auto Faulting = MakeNullRead(Id);
  // Both images are linked before the threads start, because the first request for the code
  // changes the image. After that the threads share finished code.
  Image->GetCode();
  Faulting->GetCode();
  // Sized once and not changed afterwards, since each thread keeps a reference to its element.
  std::vector<TTestVars> Records(8);
  std::vector<std::thread> Threads;
  for (TTestVars& R : Records)
    Threads.emplace_back([&] {
      for (int I = 0; I < 100; ++I) {
        Image->Execute(&R.Vars);
        Faulting->Execute(&R.Vars);
      }
    });
  for (std::thread& T : Threads) T.join();
  // Five calls in each of 100 runs give 500. The faulting image adds nothing, because it stops
  // before its own call.
  for (const TTestVars& R : Records) EXPECT_EQ(500, R.Vars.PixelX);
  // Only a lower bound: the manager stops storing run-time messages at its limit, so 800 faults do
  // not give 800 messages.
  EXPECT_GE(GetErrorManager()->GetMessageCount(), 1);
}

}  // namespace
