/*
 * Tests how built-in classes declare their methods, build method tables over their parents'
 * tables, and resolve calls between compiled classes, without running any generated code. A
 * recording generator stands in for the real one: linking a class asks the installed maker for a
 * recorder, and the recorder logs thunks, routines and call patches. Two sample classes, Shape
 * below Object and Square below Shape, supply an override, a static method, a user constructor and
 * a destructor. Function indexes, table slots and code offsets are three separate numberings, and
 * most assertions check how one maps to another. The recorder's logs are static, so the fixture
 * clears them before a test links anything.
 */
#include "compiler/CompInternalObjects.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompObjectsCache.h"

namespace {

// Native routines stand for themselves: only their addresses matter here.
int DoubleRoutine, ExtendedRoutine, HugeRoutine, OtherRoutine;

// Records what the code of a system class asks of the code generator. Each
// emitted piece of code takes 16 bytes of an image that never runs.
class TRecordingCode : public ISystemClassCode {
public:
  // One request for a thunk, kept in call order so that a test can match a routine to its method
  // and link context.
  struct TThunk {
    TNativeRoutine Routine;
    TFunctionDeclaration* Method;
    ICodeLinkContext* Context;
  };
  struct TPatch {
    uint8_t* Code;
    int32_t Position;
    const void* Target;
    uint8_t* Stub;
  };

  // The precision index that recorders report. It is static because a test must choose it before
  // linking, when no recorder exists yet.
  static inline int32_t Precision = 0;
  // Recorders in order of creation, as borrowed pointers: an entry is usable only while the code
  // that owns the recorder is alive. Linking Square appends Square first, then Shape.
  static inline std::vector<TRecordingCode*> Made;
  // Shared by all recorders, so the log shows that a patch was asked for but not by which
  // recorder. Tests tell the callee's class from the target address, which lies in that class's
  // Image.
  static inline std::vector<TPatch> Patches;

  std::vector<TThunk> Thunks;
  void* ConstructorTable = nullptr;
  TFunctionDeclaration* Destructor = nullptr;
  // Needed beside Destructor because a null method is a valid request. Without this flag, a class
  // that has no destructor method would look the same as one whose destructor routine was not
  // emitted.
  bool DestructorEmitted = false;
  TVariableList* Variables;
  // Gives each recorder its own address range, so a target can be traced to one class. The 4096
  // bytes leave room for 256 pieces of 16 bytes.
  uint8_t Image[4096] = {};
  int32_t Size = 0;

  explicit TRecordingCode(TVariableList* Fields) : Variables(Fields) {}
  static std::unique_ptr<ISystemClassCode> Make(TFloatConfiguration*, TVariableList* Variables) {
    auto Code = std::make_unique<TRecordingCode>(Variables);
    // The pointer is noted before ownership passes to the caller through the returned unique_ptr.
    Made.push_back(Code.get());
    return Code;
  }

  // The recorder's own address serves as a recognisable token. A test compares it to prove that
  // the link context passes on its generator's allocator; it must not be dereferenced as an
  // allocator.
  TStorageAllocator* GetStorageAllocator() override { return reinterpret_cast<TStorageAllocator*>(this); }
  int32_t GetPrecisionIndex() override { return Precision; }
  int32_t EmitNativeThunk(TNativeRoutine Routine, TFunctionDeclaration* Method, ICodeLinkContext* Context) override {
    Thunks.push_back({Routine, Method, Context});
    return Next();
  }
  int32_t EmitConstructorRoutine(void* MethodTable) override {
    ConstructorTable = MethodTable;
    return Next();
  }
  int32_t EmitDestructorRoutine(TFunctionDeclaration* Method) override {
    Destructor = Method;
    DestructorEmitted = true;
    return Next();
  }
  uint8_t* GetCode() override { return Image; }
  // Logs the request and leaves the caller's bytes and the stub untouched, so plain zeroed arrays
  // are enough as arguments.
  void PatchCall(uint8_t* Code, int32_t Position, const void* Target, uint8_t* Stub) override {
    Patches.push_back({Code, Position, Target, Stub});
  }

private:
  // Returns the offset where the new piece starts and then moves on, so successive pieces get 0,
  // 16, 32 and so on, and no two methods share an address.
  int32_t Next() {
    const int32_t Offset = Size;
    Size += 16;
    return Offset;
  }
};

// A system class below Object: two methods of its own, one of them its
// destructor, one named like the class, and a static one.
class TShapeClass : public TSystemClass {
public:
  TFunctionDeclaration* Area;
  TFunctionDeclaration* Constructor;
  TFunctionDeclaration* Scale;
  TFunctionDeclaration* Destructor;

  TShapeClass() : TSystemClass(SystemObjectClass(), "Shape") {
    // Three different routines, one per precision index, let a test see which was picked. The
    // float result comes first among the types, followed by the three argument types.
    Area = AddMethod("area", &DoubleRoutine, &ExtendedRoutine, &HugeRoutine, tyFloat, tyComplex, tyInt, tyObject);
    // The upper-case spelling is deliberate: it must still match the title Shape and be recognised
    // as the user constructor.
    Constructor = AddMethod1("SHAPE", &OtherRoutine, tyUnknown, tyColor, tyBool);
    Scale = AddMethod1("scale", &OtherRoutine, tyUnknown, tyFloat);
    Scale->SetFlags({ffStatic});
    Destructor = AddMethod1("~Shape", &OtherRoutine, tyUnknown);
    // Comes after the methods are added, because inheritance merges the parent's functions with
    // the own list. The own methods end up at indexes 2 to 5, behind the implicit constructor and
    // destructor.
    Initialize();
  }
};

// Overrides area and adds one more method.
class TSquareClass : public TSystemClass {
public:
  TFunctionDeclaration* Area;
  TFunctionDeclaration* Side;

  explicit TSquareClass(TShapeClass* Parent) : TSystemClass(Parent, "Square") {
    // Differs from the parent's "area" in case but has the same argument types, so it must count
    // as an override and not as a new method.
    Area = AddMethod1("Area", &OtherRoutine, tyFloat, tyComplex, tyInt, tyObject);
    Side = AddMethod1("side", &OtherRoutine, tyFloat);
    Initialize();
  }
};

class SystemClassCode : public testing::Test {
protected:
  void SetUp() override {
    // The maker is a process-wide setting, so the previous one is kept and put back in TearDown
    // for tests outside this fixture.
    FOldMaker = SetSystemClassCodeMaker(&TRecordingCode::Make);
    TRecordingCode::Precision = 0;
    TRecordingCode::Made.clear();
    TRecordingCode::Patches.clear();
  }
  void TearDown() override { SetSystemClassCodeMaker(FOldMaker); }

  // A new context for each test, so code cached by an earlier test cannot be returned and leave
  // Made empty.
  TLinkContext LinkContext{nullptr, nullptr, cftNone};

private:
  TSystemClassCodeMaker FOldMaker = nullptr;
};

// Links the class on first use and returns the cached code afterwards, which lets tests call it
// again just to compare pointers. The cast holds only for system classes, and the result belongs
// to the link context.
TSystemLinkContext* InternalObjectsCodeOf(TClassDeclaration* Class, TLinkContext& LinkContext) {
  return static_cast<TSystemLinkContext*>(Class->GetLinkedCode(&LinkContext, nullptr)->GetContext());
}

}  // namespace

TEST(SystemClasses, ObjectIsTheFirstRegisteredClassWithOnlyConstructorAndDestructor) {
  TSystemClass* Object = SystemObjectClass();
  ASSERT_GE(GetSystemClassCount(), 1);
  EXPECT_EQ(GetRootSystemClass(), Object);
  EXPECT_EQ(GetSystemClass(0), Object);
  EXPECT_EQ(SystemObjectClass(), Object) << "registered once";
  EXPECT_EQ(Object->GetTitle(), "Object");
  EXPECT_EQ(Object->GetName(), "Object");
  EXPECT_EQ(Object->GetFileName(), "");
  EXPECT_EQ(Object->GetParent(), nullptr);
  EXPECT_EQ(Object->GetParamInfoList()->GetCount(), 0);
  EXPECT_EQ(Object->GetVariables()->GetCount(), 0);
  EXPECT_EQ(Object->GetUsedClasses()->GetCount(), 0);
  TFunctionList* Functions = Object->GetFunctions();
  ASSERT_EQ(Functions->GetCount(), 2);
  EXPECT_TRUE(Functions->GetFunction(0)->GetFlags().Contains(ffConstructor));
  EXPECT_TRUE(Functions->GetFunction(1)->GetFlags().Contains(ffDestructor));
  // Two functions but one slot: the destructor takes slot 0, while the constructor has no place in
  // the table.
  EXPECT_EQ(Functions->GetNextSlot(), 1);
  EXPECT_FALSE(Object->IsOutOfDate());
  // The cache never frees a system class.
  Object->Release();
  // Reads the object after the release to show that it is still alive.
  EXPECT_EQ(Object->GetName(), "Object");
}

TEST(SystemClasses, MethodsTakeArgumentsByConstReferenceAndTheClassNamedOneIsTheUserConstructor) {
  TShapeClass Shape;
  ASSERT_EQ(Shape.Area->GetParamCount(), 3);
  TVariableList* Arguments = Shape.Area->GetVariables();
  // Complex, colour and float arguments are expected with these flags, while integer and boolean
  // ones carry none.
  const TVariableFlags ConstReference{vfByReference, vfConst};
  EXPECT_EQ(Arguments->GetVariable(0)->GetVarType(), tyComplex);
  EXPECT_EQ(Arguments->GetVariable(0)->GetFlags(), ConstReference);
  EXPECT_EQ(Arguments->GetVariable(1)->GetVarType(), tyInt);
  EXPECT_EQ(Arguments->GetVariable(1)->GetFlags(), TVariableFlags());
  EXPECT_EQ(Arguments->GetVariable(2)->GetVarType(), tyObject);
  // An object argument is typed as the class that declares the method.
  EXPECT_EQ(Arguments->GetVariable(2)->GetVarClass(), &Shape);
  EXPECT_EQ(Arguments->GetVariable(0)->GetName(), "");
  EXPECT_EQ(Arguments->GetVariable(0)->GetPosition(), TSourcePosition());
  EXPECT_TRUE(Arguments->GetVariable(0)->IsAssigned());
  EXPECT_EQ(Shape.Area->GetReturnType(), tyFloat);

  EXPECT_EQ(Shape.Constructor->GetVariables()->GetVariable(0)->GetFlags(), ConstReference) << "colour";
  EXPECT_EQ(Shape.Constructor->GetVariables()->GetVariable(1)->GetFlags(), TVariableFlags()) << "boolean";
  EXPECT_EQ(Shape.Scale->GetVariables()->GetVariable(0)->GetFlags(), ConstReference) << "float";
  EXPECT_EQ(Shape.GetFunctions()->GetUserConstructor(), Shape.Constructor);
  EXPECT_EQ(Shape.Constructor->GetFlags(), TFunctionFlags{ffUserConstructor});

  EXPECT_EQ(Shape.GetNativeMethod(2)[0], &DoubleRoutine);
  EXPECT_EQ(Shape.GetNativeMethod(2)[1], &ExtendedRoutine);
  EXPECT_EQ(Shape.GetNativeMethod(2)[2], &HugeRoutine);
  // A method added with a single routine answers with that routine at every precision index, here
  // checked at the last one.
  EXPECT_EQ(Shape.GetNativeMethod(3)[2], &OtherRoutine);
  // Index 0 is the implicit constructor, which has no native routine behind it.
  EXPECT_EQ(Shape.GetNativeMethod(0)[0], nullptr);
}

TEST(SystemClasses, InheritanceRunsAfterTheMethodsAreAdded) {
  TShapeClass Shape;
  TSquareClass Square(&Shape);
  // Object: 2; Shape: 2 + 4 own; Square: its 2 implicit, Shape's 4, 2 own.
  EXPECT_EQ(Shape.GetFunctions()->GetCount(), 6);
  EXPECT_EQ(Square.GetFunctions()->GetCount(), 8);
  // Own methods follow the inherited ones: 2 implicit plus 4 from Shape puts Square's first at 6.
  // GetNativeMethod counts differently, skipping inherited methods, so the same method is number 2
  // there.
  EXPECT_EQ(Square.Area->GetIndex(), 6);
  EXPECT_EQ(Square.Side->GetIndex(), 7);
  EXPECT_EQ(Square.Area->GetSlot(), Shape.Area->GetSlot()) << "the override takes the inherited slot";
  EXPECT_EQ(Square.GetFunctions()->Find("scale"), Shape.Scale);
  EXPECT_EQ(Square.GetVariables()->GetParent(), Shape.GetVariables());
  EXPECT_TRUE(Square.InheritsFrom(SystemObjectClass()));
  // Routines stay by position in the own list.
  EXPECT_EQ(Square.GetNativeMethod(2)[0], &OtherRoutine);
}

TEST_F(SystemClassCode, ObjectsCodeHasConstructorDestructorAndAnEmptyParentLink) {
  TSystemLinkContext* Code = InternalObjectsCodeOf(SystemObjectClass(), LinkContext);
  ASSERT_EQ(TRecordingCode::Made.size(), 1u);
  TRecordingCode* Made = TRecordingCode::Made[0];
  EXPECT_TRUE(Made->Thunks.empty());
  EXPECT_EQ(Made->ConstructorTable, Code->GetMethodTable());
  EXPECT_TRUE(Made->DestructorEmitted);
  EXPECT_EQ(Made->Destructor, nullptr) << "Object has no method ~Object";
  const std::vector<void*>& Table = Code->GetMethodTableEntries();
  // Two header entries, the parent's table and the class id, come before the slots. A slot's entry
  // is therefore at slot + 2, and Object's single slot gives a size of 3.
  ASSERT_EQ(Table.size(), 3u);
  EXPECT_EQ(Table[0], nullptr);
  EXPECT_EQ(Table[1], SystemObjectClass()->GetClassId().get());
  EXPECT_EQ(Table[2], Made->Image + Code->GetMethodOffset(1)) << "slot 0: the destructor";
  EXPECT_EQ(Code->GetParentContext(), nullptr);
  EXPECT_EQ(Code->GetClassCompiler(), SystemObjectClass());
  EXPECT_EQ(Code->GetStorageAllocator(), reinterpret_cast<TStorageAllocator*>(Made));
}

TEST_F(SystemClassCode, DerivedClassCopiesTheParentsTableAndStubsItsOwnMethods) {
  TShapeClass Shape;
  TSquareClass Square(&Shape);
  // Must be set before linking, since the routine is chosen while the thunks are emitted.
  TRecordingCode::Precision = 1;
  TSystemLinkContext* SquareCode = InternalObjectsCodeOf(&Square, LinkContext);
  // Square's code made the parents' code first, in the same link context.
  ASSERT_EQ(TRecordingCode::Made.size(), 3u);
  auto* ShapeCode = static_cast<TSystemLinkContext*>(SquareCode->GetParentContext());
  ASSERT_NE(ShapeCode, nullptr);
  EXPECT_EQ(ShapeCode, InternalObjectsCodeOf(&Shape, LinkContext));
  EXPECT_EQ(ShapeCode->GetParentContext(), InternalObjectsCodeOf(SystemObjectClass(), LinkContext));
  EXPECT_EQ(TRecordingCode::Made.size(), 3u) << "one code per class and link context";

  // Creation order runs from the derived class up to its parents, so Square's recorder is at 0 and
  // Shape's at 1.
  TRecordingCode* ShapeMade = TRecordingCode::Made[1];
  ASSERT_EQ(ShapeMade->Thunks.size(), 4u);
  EXPECT_EQ(ShapeMade->Thunks[0].Routine, &ExtendedRoutine) << "the routine of the configured precision";
  EXPECT_EQ(ShapeMade->Thunks[0].Method, Shape.Area);
  EXPECT_EQ(ShapeMade->Thunks[0].Context, ShapeCode);
  EXPECT_EQ(ShapeMade->Destructor, Shape.Destructor);

  const std::vector<void*>& ShapeTable = ShapeCode->GetMethodTableEntries();
  const std::vector<void*>& SquareTable = SquareCode->GetMethodTableEntries();
  TRecordingCode* SquareMade = TRecordingCode::Made[0];
  ASSERT_EQ(SquareTable.size(), static_cast<size_t>(Square.GetFunctions()->GetNextSlot()) + 2);
  EXPECT_EQ(SquareTable[0], ShapeCode->GetMethodTable());
  EXPECT_EQ(SquareTable[1], Square.GetClassId().get());
  // Index 6 is Square's own Area, yet its address lands in the slot Shape gave to area. A call
  // through that slot reaches the override even when the caller knows just Shape.
  EXPECT_EQ(SquareTable[2 + Shape.Area->GetSlot()], SquareMade->Image + SquareCode->GetMethodOffset(6));
  EXPECT_EQ(SquareTable[2 + Shape.Constructor->GetSlot()], ShapeTable[2 + Shape.Constructor->GetSlot()])
      << "a method that is not overridden keeps the parent's entry";
  EXPECT_EQ(SquareTable[2 + Square.Side->GetSlot()], SquareMade->Image + SquareCode->GetMethodOffset(7));
  EXPECT_EQ(ShapeTable[2 + Shape.Scale->GetSlot()], nullptr) << "a static method is called directly, never by slot";
  // A thunk is still emitted for the static method although its table entry is null, because
  // direct calls need an address.
  EXPECT_EQ(ShapeMade->Thunks[2].Method, Shape.Scale);
}

TEST_F(SystemClassCode, CallsToOwnMethodsArePatchedHereAndInheritedOnesByTheParent) {
  TShapeClass Shape;
  TSquareClass Square(&Shape);
  TSystemLinkContext* SquareCode = InternalObjectsCodeOf(&Square, LinkContext);
  auto* ShapeCode = static_cast<TSystemLinkContext*>(SquareCode->GetParentContext());
  TRecordingCode* SquareMade = TRecordingCode::Made[0];
  TRecordingCode* ShapeMade = TRecordingCode::Made[1];
  uint8_t Caller[64] = {};
  uint8_t Stub[16] = {};

  // The reference gives its kind, the position in the caller's code, the function index and the
  // context. Index 7 is Side, Square's own, so the target must lie in Square's image.
  SquareCode->ResolveExternalRef(Caller, Stub, {erFunction, 12, 7, SquareCode});
  ASSERT_EQ(TRecordingCode::Patches.size(), 1u);
  EXPECT_EQ(TRecordingCode::Patches[0].Code, Caller);
  EXPECT_EQ(TRecordingCode::Patches[0].Position, 12);
  EXPECT_EQ(TRecordingCode::Patches[0].Stub, Stub);
  EXPECT_EQ(TRecordingCode::Patches[0].Target, SquareMade->Image + SquareCode->GetMethodOffset(7));

  // Index 3 is Shape's user constructor, inherited by Square.
  SquareCode->ResolveExternalRef(Caller, Stub, {erFunction, 20, 3, SquareCode});
  ASSERT_EQ(TRecordingCode::Patches.size(), 2u);
  // Indexes 2 to 5 mean the same function in both classes, so the parent can resolve index 3
  // without translation.
  EXPECT_EQ(TRecordingCode::Patches[1].Target, ShapeMade->Image + ShapeCode->GetMethodOffset(3));

  SquareCode->ResolveExternalRef(Caller, Stub, {erField, 20, 0, SquareCode});
  SquareCode->ResolveExternalRef(Caller, Stub, {erGlobalFunction, 20, -1, &OtherRoutine});
  EXPECT_EQ(TRecordingCode::Patches.size(), 2u) << "other kinds are left alone";
  // Square has 8 functions, numbered 0 to 7, so 8 is the first index out of range.
  EXPECT_THROW(SquareCode->ResolveExternalRef(Caller, Stub, {erFunction, 20, 8, SquareCode}), EInternalCompilerError);
}

TEST_F(SystemClassCode, TwoCompilesSharingALinkContextShareTheCode) {
  TCodeContextProvider* First = SystemObjectClass()->GetLinkedCode(&LinkContext, nullptr);
  TCodeContextProvider* Second = SystemObjectClass()->GetLinkedCode(&LinkContext, nullptr);
  EXPECT_EQ(First, Second);
  TLinkContext Other(nullptr, nullptr, cftNone);
  EXPECT_NE(SystemObjectClass()->GetLinkedCode(&Other, nullptr), First);
  // A back end made directly is the caller's and new every time.
  std::unique_ptr<TCodeContextProvider> Own = SystemObjectClass()->CreateBackEnd(&LinkContext, nullptr, nullptr);
  EXPECT_NE(Own.get(), First);
  // One recorder for the fixture's context, one for Other and one for the direct back end. The
  // repeated request for Second added none.
  EXPECT_EQ(TRecordingCode::Made.size(), 3u);
}

TEST(SystemClassCodeMissing, WithoutACodeGeneratorLinkingFailsCleanly) {
  const TSystemClassCodeMaker Old = SetSystemClassCodeMaker(nullptr);
  // A new context holds no cached code, so linking has to ask for the missing maker.
  TLinkContext LinkContext(nullptr, nullptr, cftNone);
  EXPECT_THROW(SystemObjectClass()->GetLinkedCode(&LinkContext, nullptr), EInternalCompilerError);
  // Reached even though linking throws, because EXPECT_THROW catches the exception. Later tests
  // then find the earlier maker in place.
  SetSystemClassCodeMaker(Old);
}

TEST(LinkContext, RegistersEachClassOnceAndOwnsItsProviders) {
  TLinkContext LinkContext(nullptr, nullptr, cftInside);
  EXPECT_EQ(LinkContext.GetOption(), cftInside);
  std::vector<std::unique_ptr<TShapeClass>> Classes;
  for (int I = 0; I < 20; ++I) Classes.push_back(std::make_unique<TShapeClass>());
  // All twenty classes have the title Shape yet get separate indexes, so registration goes by
  // object and not by name.
  for (int I = 0; I < 20; ++I) EXPECT_EQ(LinkContext.RegisterClass(Classes[static_cast<size_t>(I)].get()), I);
  EXPECT_EQ(LinkContext.RegisterClass(Classes[4].get()), 4);
  // A registered class without code yields null, while an index beyond the last class throws. With
  // 20 classes, 19 is the last valid index.
  EXPECT_EQ(LinkContext.GetClassBackEnd(19), nullptr);
  EXPECT_THROW(LinkContext.GetClassBackEnd(20), EInternalCompilerError);
  LinkContext.Clear();
  EXPECT_EQ(LinkContext.GetClasses()->GetCount(), 0);
  // Clearing also drops the registrations, so even index 0 is out of range afterwards.
  EXPECT_THROW(LinkContext.GetClassBackEnd(0), EInternalCompilerError);
}
