// Native thunks: a generated caller lays out a user call's argument area
// (the places a user function's frame gives its parameters), sets r15 to the
// object and calls the thunk.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompObjects.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86Executable.h"
#include "general/GenColor.h"
#include "tests/support/FPUTestSupport.h"

extern "C" {
// Only the address of this routine is used, as the target of a thunk, so its declared signature
// says nothing about its arguments. C linkage keeps the symbol name unmangled.
void NativeArgumentRecorder();
// Slot 0 holds the object, slots 1 to 6 the arguments after it in order, and slot 7 the stack
// pointer on entry. This is why a marshalling case may expect at most six values besides the
// object.
extern uint64_t NativeArgumentRecord[8];
}

namespace {

const TPlatformCodeGeneratorClass X86ExecutableNativeTestPlatform{nullptr, &X86PatchCall, &X86GetStubSize};

// Written over the whole argument area first. Bytes next to a 1- or 4-byte parameter are then
// non-zero, so a thunk that loads more than the parameter's size delivers a visibly wrong value.
constexpr uint64_t Garbage = 0xABABABABABABABABull;

// A method of the formula language: reals, complexes and colours by const
// reference, as built-in classes declare them.
std::unique_ptr<TFunctionDeclaration> MakeMethod(TVariableType Result, std::initializer_list<TVariableType> Parameters,
                                                 bool UserConstructor = false) {
  auto Method = std::make_unique<TFunctionDeclaration>("method", TSourcePosition(), Result);
  for (const TVariableType Type : Parameters) {
    auto Parameter = std::make_unique<TVariableStorage>(std::string(), TSourcePosition(), Type);
    // These types travel as an address, so the slot of such a parameter holds a pointer. The
    // remaining types are stored in the slot by value.
    if (Type == tyComplex || Type == tyFloat || Type == tyColor) Parameter->SetFlags({vfConst});
    Method->GetVariables()->Add(std::move(Parameter));
  }
  // Comes after the last Add and before any use of the declaration, since MakeCaller lays out the
  // frame from the finished parameter count.
  Method->FinishParameters();
  if (UserConstructor) Method->SetFlags({ffUserConstructor});
  return Method;
}

// What the caller saw around the call.
struct TCallOutcome {
  // The generated caller writes these fields through absolute addresses built into its code, so
  // the outcome must stay where it is for as long as an image may run.
  uint64_t Rax = 0;
  double Real = 0;
  uint64_t RspAtCall = 0;
  uint64_t RspAfterCall = 0;
  TFloatColor Color{};
};

class NativeThunkTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The previous class is kept and put back in TearDown, because the setting is global and would
    // otherwise reach the tests that run later.
    FOldPlatform = SetPlatformCodeGeneratorClass(&X86ExecutableNativeTestPlatform);
    std::memset(&FVars, 0, sizeof FVars);
    // This record is zeroed by hand, and a control word or MXCSR of zero would leave
    // floating-point exceptions unmasked, so both get explicit values before any image runs.
    FVars.ControlWord = 0x137F;
    FVars.RoutineMXCSR = 0x1F80;
    std::memset(NativeArgumentRecord, 0, sizeof(uint64_t) * 8);
  }
  void TearDown() override { SetPlatformCodeGeneratorClass(FOldPlatform); }

  // The image of a global routine that stores Values[j] (with its slot's
  // size) where a user call puts parameter j, over garbage, sets r15 to
  // Object and calls the thunk of Routine; the caller keeps rax, rsp around
  // the call, a real result and a colour result slot in FOutcome.
  std::unique_ptr<TX86ExecutableCodeAssembler> MakeCaller(TFunctionDeclaration* Method, const void* Routine,
                                                          const std::vector<uint64_t>& Values, void* Object,
                                                          void* Context = nullptr) {
    auto Image = std::make_unique<TX86ExecutableCodeAssembler>(&FConfiguration);
    TX86Assembler& A = *Image->GetAssembler();
    // Lays out the parameters as a called user function would see them, so the caller stores each
    // value at the offset the thunk will read. The header offset is the size of that area, and the
    // colour result slot follows it directly.
    TStorageAllocator Frame(&FConfiguration);
    Frame.Reset(Method->GetVariables(), Method->GetParamCount());
    FArea = Frame.GetHeaderOffset();
    Image->EmitPrologue(nullptr, 128);
    A.MovImm(xsNative, xrRax, static_cast<int64_t>(Garbage));
    for (int32_t Offset = 0; Offset < 128; Offset += 8) A.Mov(xsNative, MakeMemRef(xrRsp, Offset), xrRax);
    for (int32_t J = 0; J < Method->GetParamCount(); ++J) {
      // Relative to rsp at the call: the callee's frame base lies 40 bytes
      // below it.
      const TX86MemRef Slot = MakeMemRef(xrRsp, Frame.GetOffset(J) - 40);
      const int64_t Size = Frame.GetItem(J).Size;
      A.MovImm(xsNative, xrRax, static_cast<int64_t>(Values[static_cast<size_t>(J)]));
      // Stores just the slot's own size, 1, 4 or 8 bytes, and leaves the garbage around it in
      // place.
      A.Mov(Size == 1 ? xs8Bit : Size == 4 ? xs32Bit : xsNative, Slot, xrRax);
    }
    A.MovImm(xsNative, xrR15, reinterpret_cast<intptr_t>(Object));
    StoreTo(A, &FOutcome.RspAtCall, xrRsp);
    // The thunk is emitted after the caller, so its address is not known yet. The position of the
    // call is kept and the displacement patched at the end.
    const int32_t CallAt = A.GetPosition();
    A.Call(0);
    // Pops the x87 stack only for a real result; with any other return type nothing was pushed,
    // and the pop would underflow. The address goes through rcx, so rax still holds the method's
    // result for the store that follows.
    if (Method->GetReturnType() == tyFloat) {
      A.MovImm(xsNative, xrRcx, reinterpret_cast<intptr_t>(&FOutcome.Real));
      A.FStP64(MakeMemRef(xrRcx, 0));
    }
    StoreTo(A, &FOutcome.Rax, xrRax);
    StoreTo(A, &FOutcome.RspAfterCall, xrRsp);
    // Reads 16 bytes in two halves, whatever the return type; for methods without a colour result
    // the value has no meaning and is not checked. rax may be reused here because its value has
    // been stored before.
    for (int32_t Half = 0; Half < 2; ++Half) {
      A.Mov(xsNative, xrRax, MakeMemRef(xrRsp, FArea + 8 * Half));
      StoreTo(A, reinterpret_cast<uint8_t*>(&FOutcome.Color) + 8 * Half, xrRax);
    }
    Image->EmitEpilogue();
    Image->EmitReturn();
    // Placed behind the return, so the caller cannot run into the thunk; it is entered through the
    // call alone.
    const int32_t Thunk = Image->EmitNativeThunk(Routine, Method, Context);
    EXPECT_EQ(0, Thunk % 16) << "thunk entries are aligned";
    // The displacement follows the one-byte opcode and counts from the end of the five-byte call.
    // With the call at 200 and the thunk at 320 it is 320 - 205 = 115.
    A.Patch32(CallAt + 1, Thunk - (CallAt + 5));
    return Image;
  }

  // Uses rcx to hold the address, so Register must not be rcx, and a value needed later must not
  // be kept there.
  static void StoreTo(TX86Assembler& A, void* Address, TX86Register Register) {
    A.MovImm(xsNative, xrRcx, reinterpret_cast<intptr_t>(Address));
    A.Mov(xsNative, MakeMemRef(xrRcx, 0), Register);
  }

  // Tests change its precision before they build a caller, since both the frame layout and the
  // image are made from it.
  TFloatConfiguration FConfiguration;
  TCommonFractalVars FVars;
  TCallOutcome FOutcome;
  // Bytes of parameters in the last caller's argument area.
  int64_t FArea = 0;
  const TPlatformCodeGeneratorClass* FOldPlatform = nullptr;
};

// One call of the recorder: the parameter types, the result, whether it is
// a user constructor.
struct TMarshalCase {
  const char* Name;
  // A copy of an initializer list refers to the same elements. The lists in the table below live
  // as long as that static table, so the copies gtest makes of each case stay valid.
  std::initializer_list<TVariableType> Parameters;
  TVariableType Result;
  bool UserConstructor;
};

// The object takes the first of the six integer registers, which leaves five. The cases go up to
// that limit and one beyond it, where the last argument moves to the stack: "six", the result
// address in "colorAfterFive", and the fifth parameter of "constructorWithFive", whose context
// uses up a register.
const TMarshalCase MarshalCases[] = {
    {"nothing", {}, tyUnknown, false},
    {"int", {tyInt}, tyInt, false},
    {"bool", {tyBool}, tyBool, false},
    {"packed", {tyInt, tyBool, tyObject}, tyUnknown, false},
    {"references", {tyComplex, tyInt, tyFloat, tyColor}, tyUnknown, false},
    {"int64", {tyBool, tyInt64, tyInt}, tyInt64, false},
    {"five", {tyInt, tyInt, tyBool, tyObject, tyInt}, tyUnknown, false},
    {"six", {tyBool, tyInt64, tyInt, tyFloat, tyObject, tyInt}, tyInt, false},
    {"colorAfterFour", {tyInt, tyInt, tyColor, tyBool}, tyColor, false},
    {"colorAfterFive", {tyInt, tyBool, tyInt, tyObject, tyInt}, tyColor, false},
    {"constructor", {}, tyUnknown, true},
    {"constructorWithTwo", {tyColor, tyBool}, tyUnknown, true},
    {"constructorWithFive", {tyInt, tyInt, tyInt, tyInt, tyBool}, tyUnknown, true},
};

class NativeThunkMarshalTest : public NativeThunkTest, public ::testing::WithParamInterface<TMarshalCase> {};

TEST_P(NativeThunkMarshalTest, MethodReceivesObjectAndArgumentsAsTheCConventionHasThem) {
  const TMarshalCase& C = GetParam();
  for (const TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(Precision);
    FConfiguration.SetPrecision(Precision);
    auto Method = MakeMethod(C.Result, C.Parameters, C.UserConstructor);
    int Object = 0;
    int Context = 0;
    // Distinct values whose low byte is odd (true for a boolean) and whose
    // high half tells a 32-bit load from a 64-bit one.
    std::vector<uint64_t> Values;
    // The first two values are 0x7100000081000001 and 0x7100000281000003. Bit 31 is set as well,
    // so an int that was sign-extended would not match. Values for reference parameters are
    // compared as plain addresses and are not read through.
    for (size_t J = 0; J < C.Parameters.size(); ++J) Values.push_back(0x7100000081000001ull + (J << 33) + 2 * J);
    auto Image = MakeCaller(Method.get(), reinterpret_cast<const void*>(&NativeArgumentRecorder), Values, &Object,
                            &Context);
    Image->Execute(&FVars);

    std::vector<uint64_t> Expected;
    // A user constructor gets the context right after the object, ahead of its declared
    // parameters, so all of these move up by one place.
    if (C.UserConstructor) Expected.push_back(reinterpret_cast<uintptr_t>(&Context));
    size_t J = 0;
    for (const TVariableType Type : C.Parameters) {
      const uint64_t V = Values[J++];
      // An int is expected with its upper half zero and a boolean as a single zero-extended byte;
      // int64, objects and references must arrive with all 64 bits.
      Expected.push_back(Type == tyBool ? (V & 0xFF) : Type == tyInt ? static_cast<uint32_t>(V) : V);
    }
    // The address of the result slot comes last, after the declared parameters. It is computed
    // from the stack pointer noted before the call, since the slot lies in the caller's frame.
    if (C.Result == tyColor) Expected.push_back(FOutcome.RspAtCall + static_cast<uint64_t>(FArea));
    ASSERT_LE(Expected.size(), 6u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&Object), NativeArgumentRecord[0]) << "the object in rdi";
    for (size_t K = 0; K < Expected.size(); ++K)
      EXPECT_EQ(Expected[K], NativeArgumentRecord[K + 1]) << "argument " << K + 1;
    // The stack must be a multiple of 16 before a call, and the return address then takes 8 bytes,
    // so the recorder sees a remainder of 8 on entry.
    EXPECT_EQ(8u, NativeArgumentRecord[7] % 16) << "rsp is 16-byte aligned at the call";
    EXPECT_EQ(0x1234u, FOutcome.Rax & 0xFFFF) << "rax passes back";
    EXPECT_EQ(FOutcome.RspAtCall, FOutcome.RspAfterCall) << "the thunk leaves the stack as it found it";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NativeThunkMarshalTest, ::testing::ValuesIn(MarshalCases),
                         [](const ::testing::TestParamInfo<TMarshalCase>& Info) {
                           // gtest builds test names from this string, so the names in the table
                           // must be unique and consist of letters, digits and underscores.
                           return std::string(Info.param.Name);
                         });

// ---------------------------------------------------------------------------
// Native methods in C++

struct TX86ExecutableNativeCounter {
  int64_t Total = 0;
  int32_t Calls = 0;
};

// Scale is a pointer because reals are passed by reference, and a pointer to double fits only
// while the configuration is in double precision. For amount -10, doubled, and scale 1.5, the
// total becomes -20 * 1.5 = -30.
int32_t AddAmount(TX86ExecutableNativeCounter* Self, int32_t Amount, bool Twice, const double* Scale) {
  ++Self->Calls;
  Self->Total += static_cast<int64_t>((Twice ? 2 * Amount : Amount) * *Scale);
  return static_cast<int32_t>(Self->Total);
}

bool IsNegative(TX86ExecutableNativeCounter*, int32_t Value) { return Value < 0; }

// The long double return type puts the result on top of the x87 stack, where the caller expects a
// real. The parameter type differs between the two functions, as it has to match the width of a
// real in each precision.
long double HalfOfDouble(TX86ExecutableNativeCounter*, const double* X) { return *X / 2; }
long double HalfOfExtended(TX86ExecutableNativeCounter*, const long double* X) { return *X / 2; }

void MakeColor(TX86ExecutableNativeCounter* Self, int32_t Red, TFloatColor* Result) {
  *Result = TFloatColor{};
  Result->Red = static_cast<float>(Red) / 4;
  Result->Alpha = static_cast<float>(Self->Calls);
}

// Counts before it throws, so a test can tell that the method was reached even though it returns
// nothing.
void X86ExecutableNativeFail(TX86ExecutableNativeCounter* Self, int32_t Value) {
  ++Self->Calls;
  throw EInvalidArgument(Format("Refused %d", {Value}));
}

TEST_F(NativeThunkTest, IntegerAndBooleanMethodsRunWithTheirValues) {
  TX86ExecutableNativeCounter Counter;
  const double Scale = 1.5;
  auto Add = MakeMethod(tyInt, {tyInt, tyBool, tyFloat});
  auto Image = MakeCaller(Add.get(), reinterpret_cast<const void*>(&AddAmount),
                          {static_cast<uint32_t>(-10), 1, reinterpret_cast<uintptr_t>(&Scale)}, &Counter);
  Image->Execute(&FVars);
  EXPECT_EQ(1, Counter.Calls);
  EXPECT_EQ(-30, Counter.Total);
  EXPECT_EQ(-30, static_cast<int32_t>(FOutcome.Rax));

  auto Negative = MakeMethod(tyBool, {tyInt});
  for (const int32_t Value : {-1, 0, 7}) {
    auto Test = MakeCaller(Negative.get(), reinterpret_cast<const void*>(&IsNegative),
                           {static_cast<uint32_t>(Value)}, &Counter);
    Test->Execute(&FVars);
    // A bool result defines only the low byte of rax; the bits above it may hold anything and are
    // masked off.
    EXPECT_EQ(Value < 0 ? 1u : 0u, FOutcome.Rax & 0xFF) << Value;
  }
}

TEST_F(NativeThunkTest, RealResultArrivesOnTheX87StackInDoubleAndExtended) {
  TX86ExecutableNativeCounter Counter;
  const double X = 5;
  const long double LongX = 7;
  struct {
    TFloatPrecision Precision;
    const void* Routine;
    const void* Value;
    double Expected;
  } const Cases[] = {{fpDouble, reinterpret_cast<const void*>(&HalfOfDouble), &X, 2.5},
                     {fpExtended, reinterpret_cast<const void*>(&HalfOfExtended), &LongX, 3.5}};
  for (const auto& C : Cases) {
    // Must come before MakeCaller, which reads the precision for the layout and the code, and must
    // match the routine: HalfOfDouble would misread an extended value.
    FConfiguration.SetPrecision(C.Precision);
    auto Half = MakeMethod(tyFloat, {tyFloat});
    auto Image = MakeCaller(Half.get(), C.Routine, {reinterpret_cast<uintptr_t>(C.Value)}, &Counter);
    Image->Execute(&FVars);
    EXPECT_EQ(C.Expected, FOutcome.Real) << C.Precision;
  }
}

TEST_F(NativeThunkTest, ColourResultIsWrittenToTheCallersResultSlot) {
  TX86ExecutableNativeCounter Counter;
  Counter.Calls = 3;
  auto Color = MakeMethod(tyColor, {tyInt});
  auto Image = MakeCaller(Color.get(), reinterpret_cast<const void*>(&MakeColor), {2}, &Counter);
  Image->Execute(&FVars);
  EXPECT_EQ(0.5f, FOutcome.Color.Red);
  // Shows that the method wrote the whole slot: the area held garbage before the call, and
  // MakeColor clears the colour before it sets red to 2 / 4 = 0.5 and alpha to the 3 calls preset
  // above.
  EXPECT_EQ(0.0f, FOutcome.Color.Green);
  EXPECT_EQ(3.0f, FOutcome.Color.Alpha);
}

TEST_F(NativeThunkTest, ExceptionOfTheMethodReachesTheCallerOfTheGeneratedCode) {
  TX86ExecutableNativeCounter Counter;
  auto Method = MakeMethod(tyUnknown, {tyInt});
  auto Image = MakeCaller(Method.get(), reinterpret_cast<const void*>(&X86ExecutableNativeFail), {42}, &Counter);
  // Taken before the run and compared after the catch, so the test also covers the floating-point
  // state being restored when the routine is left by an exception and not by its return.
  const uint16_t ControlWord = ReadControlWord();
  try {
    Image->Execute(&FVars);
    ADD_FAILURE() << "the method's exception was lost";
  } catch (const EInvalidArgument& E) {
    EXPECT_EQ("Refused 42", E.GetMessage());
  }
  EXPECT_EQ(ControlWord, ReadControlWord());
  // The same exception has to come through the unguarded entry as well. The count of 2 below
  // confirms that both runs reached the method.
  EXPECT_THROW(Image->RunUnguarded(&FVars), EInvalidArgument);
  EXPECT_EQ(2, Counter.Calls);
  // The thread runs generated code again afterwards.
  auto Add = MakeMethod(tyInt, {tyInt, tyBool, tyFloat});
  const double One = 1;
  auto Next = MakeCaller(Add.get(), reinterpret_cast<const void*>(&AddAmount),
                         {4, 0, reinterpret_cast<uintptr_t>(&One)}, &Counter);
  Next->Execute(&FVars);
  EXPECT_EQ(4, static_cast<int32_t>(FOutcome.Rax));
}

TEST_F(NativeThunkTest, MethodsOutsideTheBoundsAreRefusedBeforeAnyCode) {
  int Routine = 0;
  TX86ExecutableCodeAssembler Image(&FConfiguration);
  // Seven parameters exceed the six that may follow the object. SixAndColor has six, but the
  // address of its result slot would be the seventh.
  auto Seven = MakeMethod(tyUnknown, {tyInt, tyInt, tyInt, tyInt, tyInt, tyInt, tyInt});
  auto SixAndColor = MakeMethod(tyColor, {tyInt, tyInt, tyInt, tyInt, tyInt, tyInt});
  auto Complex = MakeMethod(tyComplex, {});
  auto ByValue = MakeMethod(tyUnknown, {tyFloat});
  // MakeMethod marks reals as const; clearing the flags turns this one into a real passed by
  // value, which the thunk does not accept.
  ByValue->GetVariables()->GetVariable(0)->SetFlags({});
  auto String = MakeMethod(tyUnknown, {tyString});
  for (TFunctionDeclaration* Method : {Seven.get(), SixAndColor.get(), Complex.get(), ByValue.get(), String.get()})
    EXPECT_THROW(Image.EmitNativeThunk(&Routine, Method, nullptr), EInternalCompilerError);
  auto Real = MakeMethod(tyFloat, {});
  FConfiguration.SetPrecision(fpHuge);
  EXPECT_THROW(Image.EmitNativeThunk(&Routine, Real.get(), nullptr), EInternalCompilerError)
      << "a real result in arbitrary precision belongs on the software unit's stack";
  EXPECT_THROW(Image.EmitNativeThunk(nullptr, Real.get(), nullptr), EInternalCompilerError);
  // Every refusal must come before the first byte is written, so that a failed request leaves no
  // partial thunk in the image.
  EXPECT_EQ(0, Image.GetSize());
}

}  // namespace
