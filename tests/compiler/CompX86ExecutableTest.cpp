/*
 * Emits small programs with the image assembler, checks their bytes and sizes and, where a test
 * needs it, runs them against a TCommonFractalVars record. The fixture installs an x86 platform
 * table around each test, and the images share its float configuration. Tests with a local
 * function or constructor first emit a global routine whose call has a zero displacement, then the
 * callee, and patch the call once the callee's entry is known. The record handed to Execute is
 * input and output at once: its fields carry values into the generated code and back.
 */
#include "compiler/CompX86Executable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompObjects.h"
#include "compiler/CompRoutines.h"
#include "compiler/CompStorage.h"

namespace {

const TPlatformCodeGeneratorClass X86ExecutableTestPlatform{nullptr, &X86PatchCall, &X86GetStubSize};

std::vector<uint8_t> X86ExecutableBytes(const TCodeAssembler& Code, int32_t From, int32_t Count) {
  return std::vector<uint8_t>(Code.GetBlock() + From, Code.GetBlock() + From + Count);
}

// At needs no alignment: in the load test the displacement starts at offset 3, and memcpy reads it
// without a misaligned access.
int32_t Read32(const TCodeAssembler& Code, int32_t At) {
  int32_t Value;
  std::memcpy(&Value, Code.GetBlock() + At, 4);
  return Value;
}

class X86ExecutableTest : public ::testing::Test {
protected:
  // The setter hands back the platform it replaces, and TearDown reinstalls that one, so that
  // other tests in the process don't run with this table.
  void SetUp() override { FOldPlatform = SetPlatformCodeGeneratorClass(&X86ExecutableTestPlatform); }
  void TearDown() override { SetPlatformCodeGeneratorClass(FOldPlatform); }

  TFloatConfiguration FConfiguration;
  TX86ExecutableCodeAssembler FImage{&FConfiguration};
  const TPlatformCodeGeneratorClass* FOldPlatform = nullptr;
};

TEST_F(X86ExecutableTest, IsTheImageClassInUse) {
  EXPECT_EQ(X86ExecutableCodeAssemblerClass(), GetExecutableCodeAssemblerClass());
  EXPECT_EQ(40, GetExecutableCodeAssemblerClass()->GetLocalFrameOverhead());
  EXPECT_EQ(7, GetExecutableCodeAssemblerClass()->GetLoadInstanceSize());
  auto Image = GetExecutableCodeAssemblerClass()->Create(&FConfiguration);
  ASSERT_NE(nullptr, dynamic_cast<TX86ExecutableCodeAssembler*>(Image.get()));
  EXPECT_EQ(&FConfiguration, Image->GetFloatConfiguration());
}

// Calls of the run-time routines reach them directly, without far stubs.
TEST_F(X86ExecutableTest, CodeLiesWithinCallReachOfTheRoutines) {
  // All four images stay alive together, so each needs memory of its own and the later allocations
  // are tested for reach as well as the first.
  std::vector<std::unique_ptr<TX86ExecutableCodeAssembler>> Images;
  for (int I = 0; I < 4; ++I) {
    Images.push_back(std::make_unique<TX86ExecutableCodeAssembler>(&FConfiguration));
    Images.back()->EmitReturn();
    ASSERT_NE(Images.back()->GetBlock(), nullptr);
    // Where the code runs (the block may be a writable view of it).
    const int64_t Distance = reinterpret_cast<intptr_t>(X86RunAddress(Images.back()->GetBlock())) -
                             reinterpret_cast<intptr_t>(GetRoutineAddress(rtfAdd));
    EXPECT_LT(Distance < 0 ? -Distance : Distance, int64_t(1) << 31) << I;
  }
}

TEST_F(X86ExecutableTest, LoadInstanceIsAlwaysSevenBytes) {
  // 127 and 128 lie on both sides of the signed 8-bit displacement limit. The long form is
  // expected for all offsets, even 0: three bytes of opcode and four of displacement make the
  // constant 7.
  for (int32_t Offset : {0, 8, 127, 128, 4096, -8}) {
    FImage.Reset();
    FImage.EmitLoadInstance(Offset);
    ASSERT_EQ(FImage.GetLoadInstanceSize(), FImage.GetSize()) << Offset;
    // mov r15, [r14 + disp32]
    EXPECT_EQ((std::vector<uint8_t>{0x4D, 0x8B, 0xBE}), X86ExecutableBytes(FImage, 0, 3)) << Offset;
    EXPECT_EQ(Offset, Read32(FImage, 3));
  }
}

TEST_F(X86ExecutableTest, PrologueAndEpilogueKeepTheFrameAndModes) {
  const std::vector<uint8_t> Expected = {
      0x53, 0x41, 0x54, 0x41, 0x55, 0x55, 0x41, 0x56, 0x41, 0x57,  // push rbx, r12, r13, rbp, r14, r15
      0x48, 0x83, 0xEC, 0x18,                                      // sub rsp, 24
      0x49, 0x89, 0xFE,                                            // mov r14, rdi
      0x9B, 0xDB, 0xE3,                                            // finit
      0x9B, 0xD9, 0x7C, 0x24, 0x10,                                // fstcw [rsp + 16]
  };
  FImage.EmitPrologue(nullptr, 16);
  // 16 bytes are requested but 24 reserved: the return address and six pushes take 56 bytes, and
  // 56 + 24 = 80 keeps rsp a multiple of 16, which 56 + 16 = 72 would not. The control word stored
  // at rsp + 16 lies just above the requested part.
  EXPECT_EQ(24, FImage.GetGlobalFrameSize());
  EXPECT_EQ(Expected, X86ExecutableBytes(FImage, 0, static_cast<int32_t>(Expected.size())));
  const int32_t EpilogueStart = FImage.GetSize();
  FImage.EmitEpilogue();
  // The pops mirror the pushes in reverse, r15 first and rbx last. No ret follows, because
  // EmitReturn adds it separately.
  const std::vector<uint8_t> Pops = {0x41, 0x5F, 0x41, 0x5E, 0x5D, 0x41, 0x5D, 0x41, 0x5C, 0x5B};
  EXPECT_EQ(Pops, X86ExecutableBytes(FImage, FImage.GetSize() - 10, 10));
  EXPECT_GT(FImage.GetSize() - EpilogueStart, 10);
}

// A global routine that calls a local function of the given frame: the
// probes reach only the function's own stack.
struct TProbeCase {
  int32_t FrameSize;
  // The first page offset probed; -1: no probe.
  int32_t FirstProbe;
};

// Takes WithParamInterface rather than TestWithParam, because the fixture already derives from
// ::testing::Test and must not get a second base of that type.
class X86FrameProbeTest : public X86ExecutableTest, public ::testing::WithParamInterface<TProbeCase> {};

TEST_P(X86FrameProbeTest, ProbesEveryPageOfLargeFrames) {
  const TProbeCase C = GetParam();
  TX86Assembler& A = *FImage.GetAssembler();
  FImage.EmitPrologue(nullptr, 16);
  const int32_t CallAt = FImage.GetSize();
  A.Call(0);
  FImage.EmitEpilogue();
  FImage.EmitReturn();
  // The frame size is the requested size plus 8 without storage.
  const int32_t Entry = FImage.EmitLocalPrologue(nullptr, nullptr, C.FrameSize - 8);
  EXPECT_EQ(0, Entry % 16);
  EXPECT_EQ(Entry, FImage.GetLocalFunctionStart());
  // push rbx, r12, r13, rbp (6 bytes); mov rbp, rsp (3); sub rsp, imm32 (7).
  const int32_t AfterFrame = Entry + 16;
  EXPECT_EQ(C.FrameSize, Read32(FImage, AfterFrame - 4));
  if (C.FirstProbe < 0) {
    EXPECT_EQ(AfterFrame, FImage.GetSize());
  } else {
    // 0xB8 is mov eax, imm32, so the first offset probed follows one byte later.
    EXPECT_EQ(0xB8, FImage.GetBlock()[AfterFrame]);
    EXPECT_EQ(C.FirstProbe, Read32(FImage, AfterFrame + 1));
  }
  FImage.EmitLocalEpilogue(nullptr);
  // The displacement sits behind the one-byte opcode and counts from the end of the five-byte
  // call: with CallAt 40 and Entry 64 it is 64 - 45 = 19.
  FImage.GetAssembler()->Patch32(CallAt + 1, Entry - (CallAt + 5));
  alignas(16) TCommonFractalVars Vars{};
  Vars.ControlWord = 0x137F;
  Vars.RoutineMXCSR = 0x1F80;
  // No expectation follows: the run itself is the test, as a probe outside the stack or an
  // unbalanced frame would be likely to crash it.
  FImage.Execute(&Vars);
}

// Below 8192 bytes no probe is expected. In the larger cases the first one is the highest multiple
// of 4096 below the frame size: 8192 gives 4096, 12289 gives 12288 and 65544 gives 65536.
INSTANTIATE_TEST_SUITE_P(Frames, X86FrameProbeTest,
                         ::testing::Values(TProbeCase{4104, -1}, TProbeCase{8191, -1}, TProbeCase{8192, 4096},
                                           TProbeCase{12289, 12288}, TProbeCase{65536 + 8, 65536}));

TEST_F(X86ExecutableTest, LocalStorageIsPreparedAndFinalized) {
  // One parameter (left alone), an object reference and a dynamic array.
  TStorageAllocator Storage(&FConfiguration);
  TVariableList NoVariables;
  Storage.Reset(&NoVariables, 1);
  Storage.AddItem(tyInt, 0, TCodePosition{}, siStatic, 0);
  const int32_t Object = Storage.AddItem(tyPointer, 0, TCodePosition{}, siObject, 0);
  const int32_t Array = Storage.AddItem(tyPointer, 0, TCodePosition{}, siDynamicArray, 0);
  TX86Assembler& A = *FImage.GetAssembler();
  FImage.EmitPrologue(nullptr, 16);
  const int32_t CallAt = FImage.GetSize();
  A.Call(0);
  FImage.EmitEpilogue();
  FImage.EmitReturn();
  const int32_t Entry = FImage.EmitLocalPrologue(&Storage, nullptr, 0);
  // The prepared values, as the function sees them, go to the record.
  A.Mov(xsNative, xrRax, MakeMemRef(xrRbp, Storage.GetOffset(Object)));
  // r14 points to the record passed to Execute, since the global prologue copied it from rdi.
  A.Mov(xsNative, MakeMemRef(xrR14, offsetof(TCommonFractalVars, FormulaInstance)), xrRax);
  A.Mov(xsNative, xrRax, MakeMemRef(xrRbp, Storage.GetOffset(Array)));
  A.Mov(xsNative, MakeMemRef(xrR14, offsetof(TCommonFractalVars, InsideInstance)), xrRax);
  // The result in rax survives the finalization.
  A.MovImm(xsNative, xrRax, 1234);
  FImage.EmitLocalEpilogue(&Storage);
  A.Patch32(CallAt + 1, Entry - (CallAt + 5));
  alignas(16) TCommonFractalVars Vars{};
  Vars.ControlWord = 0x137F;
  Vars.RoutineMXCSR = 0x1F80;
  // Starts non-null, so that the null expected after the run shows that the function stored its
  // prepared object slot here.
  Vars.FormulaInstance = &Vars;
  FImage.Execute(&Vars);
  EXPECT_EQ(nullptr, Vars.FormulaInstance);
  EXPECT_EQ(EmptyArray, Vars.InsideInstance);
}

TEST_F(X86ExecutableTest, LoopBodyExitJumpsPastTheCheck) {
  TRoutineAssembler Block;
  TX86Assembler B(&Block);
  B.CmpImm(xs32Bit, xrRax, 0);
  const int32_t After = B.JccNear(ccEqual, 0);
  Block.SetExitJumpPosition(After - 4);
  B.Nop();
  B.Nop();
  // Moves the block away from offset 0, so that a patch made at the block's own offset instead of
  // the image's would be noticed.
  FImage.GetAssembler()->Nop();
  const int32_t Base = FImage.GetSize();
  FImage.AppendLoopBody(&Block, 10);
  ASSERT_EQ(Base + Block.GetLength(), FImage.GetSize());
  // The two bytes behind the jump, the skipped code and the double loop
  // check (147 bytes).
  EXPECT_EQ(2 + 10 + 147, Read32(FImage, Base + After - 4));
  // The block itself is unchanged.
  EXPECT_EQ(0, Read32(Block, After - 4));
}

TEST_F(X86ExecutableTest, LoopBodyWithoutExitIsLeftAsItIs) {
  // A condition folded to true: no exit jump; its last bytes are code.
  TRoutineAssembler Block;
  TX86Assembler B(&Block);
  // The last four bytes are the immediate, so a displacement patched in by mistake would alter it
  // and fail the comparison.
  B.MovImm(xs32Bit, xrRax, 0x11223344);
  FImage.AppendLoopBody(&Block, 10);
  EXPECT_EQ(X86ExecutableBytes(Block, 0, Block.GetLength()), X86ExecutableBytes(FImage, 0, FImage.GetSize()));
  TRoutineAssembler Empty;
  FImage.AppendLoopBody(&Empty, 10);
  FImage.AppendLoopBody(nullptr, 10);
  EXPECT_EQ(Block.GetLength(), FImage.GetSize());
}

TEST_F(X86ExecutableTest, LoopCheckSizeFollowsThePrecision) {
  struct {
    TFloatPrecision Precision;
    int32_t Check;
  } const Cases[] = {{fpDouble, 147}, {fpExtended, 172}, {fpHuge, 54}};
  for (const auto& C : Cases) {
    // FImage refers to this configuration, so the precision set here decides which check size the
    // next AppendLoopBody allows for.
    FConfiguration.SetPrecision(C.Precision);
    FImage.Reset();
    TRoutineAssembler Block;
    TX86Assembler B(&Block);
    const int32_t After = B.JmpNear(0);
    Block.SetExitJumpPosition(After - 4);
    FImage.AppendLoopBody(&Block, 0);
    // The jump ends the block and no code is skipped, so the displacement is the size of the check
    // alone.
    EXPECT_EQ(C.Check, Read32(FImage, After - 4)) << C.Precision;
  }
}

TEST_F(X86ExecutableTest, ConstructorMakesAnObjectAndTheDestructorFinalizesIt) {
  TStorageAllocator Storage(&FConfiguration);
  TVariableList NoVariables;
  Storage.Reset(&NoVariables, -1);
  const int32_t Array = Storage.AddItem(tyPointer, 0, TCodePosition{}, siDynamicArray, 0);
  void* MethodTable[3] = {nullptr, nullptr, nullptr};
  TX86Assembler& A = *FImage.GetAssembler();
  FImage.EmitPrologue(nullptr, 16);
  A.Mov(xsNative, xrR15, MakeMemRef(xrR14, offsetof(TCommonFractalVars, FormulaInstance)));
  const int32_t CallAt = FImage.GetSize();
  A.Call(0);
  A.Mov(xsNative, MakeMemRef(xrR14, offsetof(TCommonFractalVars, InsideInstance)), xrRax);
  FImage.EmitEpilogue();
  FImage.EmitReturn();
  const int32_t Entry = FImage.EmitConstructorRoutine(&Storage, &MethodTable[2]);
  EXPECT_EQ(0, Entry % 16);
  const int32_t Destructor = FImage.EmitDestructorRoutine(&Storage, nullptr);
  EXPECT_EQ(0, Destructor % 16);
  A.Patch32(CallAt + 1, Entry - (CallAt + 5));
  alignas(16) TCommonFractalVars Vars{};
  Vars.ControlWord = 0x137F;
  Vars.RoutineMXCSR = 0x1F80;
  // The address of Storage is just a recognizable first word, which must turn up again as the
  // first word of the new object.
  void* Instance[2] = {&Storage, nullptr};
  Vars.FormulaInstance = Instance;
  FImage.Execute(&Vars);
  auto* Object = static_cast<uint8_t*>(Vars.InsideInstance);
  ASSERT_NE(nullptr, Object);
  // The eight bytes in front of the object hold its method table address, here &MethodTable[2];
  // the object's own data starts at the returned pointer.
  void* Word;
  std::memcpy(&Word, Object - 8, 8);
  EXPECT_EQ(&MethodTable[2], Word);
  std::memcpy(&Word, Object, 8);
  EXPECT_EQ(&Storage, Word);
  std::memcpy(&Word, Object + Storage.GetOffset(Array), 8);
  EXPECT_EQ(EmptyArray, Word);
  EXPECT_EQ(Instance, Vars.FormulaInstance);
  // Entry 0 of the method entries is the destructor routine.
  MethodTable[2] = FImage.GetCode() + Destructor;
  ReleaseAllObjects(&Vars);
}

}  // namespace
