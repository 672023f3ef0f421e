// The x86-64 code of built-in classes: linked through the installed maker,
// run from generated code the way user calls reach methods (through the
// object's method table, with the object in r15).

#include "compiler/CompX86SystemClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompCodeClasses.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86Executable.h"
#include "general/GenColor.h"

namespace {

const TPlatformCodeGeneratorClass X86SystemClassesTestPlatform{nullptr, &X86PatchCall, &X86GetStubSize};

// What the native methods of Gauge saw.
struct TGaugeLog {
  std::vector<std::string> Calls;
  void* Object = nullptr;
  ICodeLinkContext* Context = nullptr;
};
TGaugeLog X86SystemClassesLog;

void GaugeConstruct(void* Object, ICodeLinkContext* Context) {
  X86SystemClassesLog.Calls.push_back("construct");
  X86SystemClassesLog.Object = Object;
  X86SystemClassesLog.Context = Context;
}

void GaugeDestroy(void* Object) {
  X86SystemClassesLog.Calls.push_back("destroy");
  X86SystemClassesLog.Object = Object;
}

template <int Precision>
int32_t GaugeAdd(void* Object, int32_t Amount, bool Twice) {
  X86SystemClassesLog.Calls.push_back("add" + std::to_string(Precision));
  X86SystemClassesLog.Object = Object;
  return (Twice ? 2 : 1) * Amount + 1000 * Precision;
}

// A colour made of the two arguments, written to the caller's result slot.
void GaugeMix(void* Object, int32_t Red, int32_t Blue, TFloatColor* Result) {
  X86SystemClassesLog.Calls.push_back("mix");
  X86SystemClassesLog.Object = Object;
  *Result = TFloatColor{static_cast<float>(Red) / 4, 0.25f, static_cast<float>(Blue) / 8, 1};
}

int32_t GaugeCount(void* Object) {
  X86SystemClassesLog.Calls.push_back("count");
  X86SystemClassesLog.Object = Object;
  return 42;
}

// A built-in class below Object with a user constructor, a destructor, a
// method with parameters that has one routine per precision and one without.
class TGaugeClass : public TSystemClass {
public:
  TFunctionDeclaration* Constructor;
  TFunctionDeclaration* Destructor;
  TFunctionDeclaration* Add;
  TFunctionDeclaration* Count;
  TFunctionDeclaration* Mix;

  TGaugeClass() : TSystemClass(SystemObjectClass(), "Gauge") {
    Constructor = AddMethod1("Gauge", reinterpret_cast<TNativeRoutine>(&GaugeConstruct), tyUnknown);
    Destructor = AddMethod1("~Gauge", reinterpret_cast<TNativeRoutine>(&GaugeDestroy), tyUnknown);
    Add = AddMethod("add", reinterpret_cast<TNativeRoutine>(&GaugeAdd<0>),
                    reinterpret_cast<TNativeRoutine>(&GaugeAdd<1>), reinterpret_cast<TNativeRoutine>(&GaugeAdd<2>),
                    tyInt, tyInt, tyBool);
    Count = AddMethod1("count", reinterpret_cast<TNativeRoutine>(&GaugeCount), tyInt);
    Mix = AddMethod1("mix", reinterpret_cast<TNativeRoutine>(&GaugeMix), tyColor, tyInt, tyInt);
    Initialize();
  }
};

// The protection of the mapping that holds Address ("r-xp").
std::string X86SystemClassesProtectionAt(const void* Address) {
  std::ifstream Maps("/proc/self/maps");
  std::string Line;
  const auto A = reinterpret_cast<uintptr_t>(Address);
  while (std::getline(Maps, Line)) {
    std::istringstream In(Line);
    std::string Range, Perms;
    In >> Range >> Perms;
    const size_t Dash = Range.find('-');
    if (A >= std::stoull(Range.substr(0, Dash), nullptr, 16) && A < std::stoull(Range.substr(Dash + 1), nullptr, 16))
      return Perms;
  }
  return "";
}

// The start of the class's linked image: the destructor routine takes slot 0.
uint8_t* CodeBase(TSystemLinkContext* Code) {
  return static_cast<uint8_t*>(Code->GetMethodTableEntries()[2]) - Code->GetMethodOffset(1);
}

class X86SystemClassesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FOldPlatform = SetPlatformCodeGeneratorClass(&X86SystemClassesTestPlatform);
    X86SystemClassesLog = TGaugeLog();
  }
  void TearDown() override { SetPlatformCodeGeneratorClass(FOldPlatform); }

  static TSystemLinkContext* CodeOf(TClassDeclaration* Class, TLinkContext& LinkContext) {
    return static_cast<TSystemLinkContext*>(Class->GetLinkedCode(&LinkContext, nullptr)->GetContext());
  }

  TFloatConfiguration FConfiguration;
  const TPlatformCodeGeneratorClass* FOldPlatform = nullptr;
};

TEST_F(X86SystemClassesTest, IsTheInstalledMaker) {
  const TSystemClassCodeMaker Installed = SetSystemClassCodeMaker(nullptr);
  SetSystemClassCodeMaker(Installed);
  EXPECT_EQ(&MakeX86SystemClassCode, Installed);
  EXPECT_TRUE(RegisterX86SystemClassCode());
  EXPECT_EQ(&MakeX86SystemClassCode, SetSystemClassCodeMaker(Installed)) << "registering again keeps it";
  TVariableList Fields;
  EXPECT_THROW(MakeX86SystemClassCode(nullptr, &Fields), EInternalCompilerError);
}

TEST_F(X86SystemClassesTest, ObjectLinksIntoExecutableCode) {
  TLinkContext LinkContext(&FConfiguration, nullptr, cftNone);
  TSystemLinkContext* Code = CodeOf(SystemObjectClass(), LinkContext);
  const std::vector<void*>& Table = Code->GetMethodTableEntries();
  ASSERT_EQ(3u, Table.size());
  uint8_t* const Base = CodeBase(Code);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(Table[2]) % 16) << "routine entries are aligned";
  // Linked code is executable, never writable (a shared view where the
  // block has a writable one besides).
  EXPECT_EQ(GetX86DualCodeViews() ? "r-xs" : "r-xp", X86SystemClassesProtectionAt(Base));
  // The owner word alone, rounded up to 16.
  EXPECT_EQ(16, Code->GetStorageAllocator()->GetDataSize());
}

// Creates a Gauge the way generated code does (constructor routine, then the
// user constructor through the method table), calls add (Amount, Twice)
// through the table, and answers the object and add's result.
struct TGaugeRun {
  void* Object = nullptr;
  int64_t Result = 0;
};

TGaugeRun RunGauge(TFloatConfiguration* Configuration, TSystemLinkContext* Code, TGaugeClass& Gauge,
                   TCommonFractalVars* Vars, int32_t Amount, bool Twice) {
  TGaugeRun Run;
  uint64_t Owner[2] = {0x5151, 0};
  TX86ExecutableCodeAssembler Image(Configuration);
  TX86Assembler& A = *Image.GetAssembler();
  TStorageAllocator Frame(Configuration);
  Frame.Reset(Gauge.Add->GetVariables(), Gauge.Add->GetParamCount());
  Image.EmitPrologue(nullptr, 64);
  A.MovImm(xsNative, xrR15, reinterpret_cast<intptr_t>(&Owner));
  A.MovImm(xsNative, xrRax, reinterpret_cast<intptr_t>(CodeBase(Code) + Code->GetMethodOffset(0)));
  A.CallIndirect(xrRax);
  A.Mov(xsNative, xrR15, xrRax);
  A.MovImm(xsNative, xrRcx, reinterpret_cast<intptr_t>(&Run.Object));
  A.Mov(xsNative, MakeMemRef(xrRcx, 0), xrRax);
  // A virtual call: rax := the object's method table; call its slot.
  auto CallSlot = [&](TFunctionDeclaration* Method) {
    A.Mov(xsNative, xrRax, MakeMemRef(xrR15, -8));
    A.CallIndirect(MakeMemRef(xrRax, 8 * Method->GetSlot()));
  };
  CallSlot(Gauge.Constructor);
  A.MovImm(xs32Bit, MakeMemRef(xrRsp, Frame.GetOffset(0) - 40), Amount);
  A.MovImm(xs8Bit, MakeMemRef(xrRsp, Frame.GetOffset(1) - 40), Twice ? 1 : 0);
  CallSlot(Gauge.Add);
  A.MovImm(xsNative, xrRcx, reinterpret_cast<intptr_t>(&Run.Result));
  A.Mov(xsNative, MakeMemRef(xrRcx, 0), xrRax);
  Image.EmitEpilogue();
  Image.EmitReturn();
  Image.Execute(Vars);
  EXPECT_EQ(0x5151u, *static_cast<uint64_t*>(Run.Object)) << "the new object's owner word is the instance's";
  return Run;
}

TEST_F(X86SystemClassesTest, GeneratedCodeCreatesCallsAndFreesABuiltInObject) {
  // add (7, Twice) + 1000 × the precision of the routine that ran.
  const int Expected[3] = {14, 1007, 2014};
  int32_t Index = 0;
  for (const TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(Precision);
    FConfiguration.SetDigits(30);
    FConfiguration.SetPrecision(Precision);
    TGaugeClass Gauge;
    TLinkContext LinkContext(&FConfiguration, nullptr, cftNone);
    TSystemLinkContext* Code = CodeOf(&Gauge, LinkContext);
    // Every virtual method's entry is its code in the class's image.
    const std::vector<void*>& Table = Code->GetMethodTableEntries();
    for (TFunctionDeclaration* Method : {Gauge.Constructor, Gauge.Destructor, Gauge.Add})
      EXPECT_EQ(CodeBase(Code) + Code->GetMethodOffset(Method->GetIndex()), Table[2 + Method->GetSlot()]);

    std::unique_ptr<TCommonFractalVars, void (*)(TCommonFractalVars*)> Vars(
        CreateFractalVars(&FConfiguration), &DestroyFractalVars);
    X86SystemClassesLog = TGaugeLog();
    const bool Twice = Index != 1;
    const TGaugeRun Run = RunGauge(&FConfiguration, Code, Gauge, Vars.get(), 7, Twice);
    ASSERT_NE(nullptr, Run.Object);
    EXPECT_EQ(Code->GetMethodTable(), GetObjectHeader(Run.Object)->MethodTable);
    EXPECT_EQ(Expected[Index], static_cast<int32_t>(Run.Result));
    const std::vector<std::string> Calls = {"construct", "add" + std::to_string(Index)};
    EXPECT_EQ(Calls, X86SystemClassesLog.Calls);
    EXPECT_EQ(Run.Object, X86SystemClassesLog.Object);
    EXPECT_EQ(static_cast<ICodeLinkContext*>(Code), X86SystemClassesLog.Context) << "the user constructor gets its link context";
    // The last reference goes: the destructor routine runs ~Gauge.
    ReleaseObject(Vars.get(), Run.Object);
    EXPECT_EQ("destroy", X86SystemClassesLog.Calls.back());
    EXPECT_EQ(Run.Object, X86SystemClassesLog.Object);
    ++Index;
  }
}

TEST_F(X86SystemClassesTest, TranslatedByteCodeCallsANativeMethodThroughTheMethodTable) {
  // The code generator in use, not the test's linker stand-in.
  SetPlatformCodeGeneratorClass(FOldPlatform);
  const TPlatformCodeGeneratorClass* Platform = GetPlatformCodeGeneratorClass();
  ASSERT_NE(nullptr, Platform);
  ASSERT_NE(nullptr, Platform->Create);
  TGaugeClass Gauge;
  TLinkContext LinkContext(&FConfiguration, nullptr, cftNone);
  TSystemLinkContext* Code = CodeOf(&Gauge, LinkContext);

  // Result := Gauge.<method> (arguments) with Gauge a variable of the
  // instance; the arguments are pushed from the last to the first.
  struct {
    const char* Name;
    TFunctionDeclaration* Method;
    std::vector<int32_t> Arguments;
    TVariableType Result;
  } const Cases[] = {
      {"count", Gauge.Count, {}, tyInt},
      {"add", Gauge.Add, {7, 1}, tyInt},
      {"add", Gauge.Add, {-5, 0}, tyInt},
      {"mix", Gauge.Mix, {3, 6}, tyColor},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStorageAllocator Storage(&FConfiguration);
    const TMemoryLocation Object =
        MakeLocation(Storage.GetOffset(Storage.AllocateTemporary(tyObject)), msInstanceData);
    const TMemoryLocation Result = MakeLocation(Storage.GetOffset(Storage.AllocateTemporary(C.Result)), msInstanceData);
    TByteCodeList List;
    List.EmitPush(tyObject, Object);
    TVariableList* const Parameters = C.Method->GetVariables();
    for (size_t K = C.Arguments.size(); K-- > 0;) {
      if (Parameters->GetVariable(static_cast<int32_t>(K))->GetVarType() == tyBool)
        List.EmitPushBool(C.Arguments[K] != 0);
      else
        List.EmitPushInt(C.Arguments[K], tyInt);
    }
    List.EmitCall(C.Method, static_cast<ICodeLinkContext*>(Code), {cfLoadThisPtr});
    List.EmitPop(C.Result, Result);
    std::unique_ptr<TPlatformCodeGenerator> Generator = Platform->Create(&FConfiguration, &Storage, cftNone);
    Generator->Translate(List);
    TRoutineAssembler* Routine = Generator->GetAssembler();
    TX86ExecutableCodeAssembler Image(&FConfiguration);
    static_cast<TExecutableCodeAssembler&>(Image).EmitPrologue(Routine->GetUsedRegisters(), Routine->GetFrameSize());
    Image.EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
    Image.AppendCode(Routine);
    Image.EmitEpilogue();
    Image.EmitReturn();

    std::unique_ptr<TCommonFractalVars, void (*)(TCommonFractalVars*)> Vars(CreateFractalVars(&FConfiguration),
                                                                            &DestroyFractalVars);
    alignas(16) uint8_t Data[64] = {};
    ASSERT_LE(Storage.GetDataSize(), static_cast<int64_t>(sizeof Data));
    Vars->FormulaInstance = Data;
    // An object of the class, as its constructor routine leaves it.
    void* Gauged = AllocObject(16, Vars.get());
    GetObjectHeader(Gauged)->MethodTable = static_cast<void**>(Code->GetMethodTable());
    std::memcpy(Data + Object.Offset, &Gauged, sizeof Gauged);
    X86SystemClassesLog = TGaugeLog();
    Image.Execute(Vars.get());
    ASSERT_EQ(1u, X86SystemClassesLog.Calls.size());
    EXPECT_EQ(Gauged, X86SystemClassesLog.Object);
    if (C.Result == tyColor) {
      EXPECT_EQ("mix", X86SystemClassesLog.Calls[0]);
      TFloatColor Color{};
      std::memcpy(&Color, Data + Result.Offset, sizeof Color);
      EXPECT_EQ(C.Arguments[0] / 4.0f, Color.Red);
      EXPECT_EQ(0.25f, Color.Green);
      EXPECT_EQ(C.Arguments[1] / 8.0f, Color.Blue);
      EXPECT_EQ(1.0f, Color.Alpha);
    } else {
      int32_t Answer = 0;
      std::memcpy(&Answer, Data + Result.Offset, sizeof Answer);
      if (C.Method == Gauge.Count) {
        EXPECT_EQ("count", X86SystemClassesLog.Calls[0]);
        EXPECT_EQ(42, Answer);
      } else {
        // The routine of the configuration's precision ran.
        ASSERT_EQ(4u, X86SystemClassesLog.Calls[0].size());
        const int Precision = X86SystemClassesLog.Calls[0][3] - '0';
        EXPECT_EQ((C.Arguments[1] != 0 ? 2 : 1) * C.Arguments[0] + 1000 * Precision, Answer);
      }
    }
    ReleaseObject(Vars.get(), Gauged);
    EXPECT_EQ("destroy", X86SystemClassesLog.Calls.back());
  }
}

}  // namespace
