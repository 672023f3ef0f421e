/*
 * Gives built-in classes their declarations and the machine code through which formula code calls
 * their native C++ routines. A class is described first: methods are added, then Initialize links
 * in the parent's, and after that the method list is closed. GetLinkedCode builds the code on the
 * first request in a link context and hands out the stored back end afterwards; building a class's
 * code first asks its parent for its own, so the chain is linked from the root down. The resulting
 * context holds a method table for virtual calls and code offsets for direct ones, and passes
 * references to inherited methods up to the parent's context.
 */
#include "compiler/CompInternalObjects.h"

#include <atomic>

#include "compiler/CompObjectsCache.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Set once a generator is installed; until then the constructor of TSystemLinkContext throws.
// Atomic, as linking may read it while another thread installs one.
std::atomic<TSystemClassCodeMaker> SystemClassCodeMaker{nullptr};

const std::array<TNativeRoutine, 3> NoRoutines{};

}  // namespace

// ---------------------------------------------------------------------------
// TSystemClass

TSystemClass::TSystemClass(TClassDeclaration* Parent, const std::string& Name)
    : FParent(Parent),
      FUsedClasses(std::make_unique<TClassDeclarationList>()),
      FVariables(std::make_unique<TVariableList>()),
      FFunctions(std::make_unique<TFunctionList>()),
      FParamInfos(std::make_unique<TParamInfoList>()) {
  // Needed before methods are added: AddMethod recognises the constructor by comparing names with
  // the class's.
  SetName(Name);
  // Variables are chained to the parent's here, while methods wait for Initialize, because own
  // methods must be added first.
  if (FParent != nullptr) FVariables->SetParent(FParent->GetVariables());
}

TSystemClass::~TSystemClass() = default;

// Repeated calls do nothing, so the parent's methods are linked in once. The parent's list is
// taken as it stands, so the parent should be initialized before its children.
void TSystemClass::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  if (FParent != nullptr) FFunctions->InheritFrom(FParent->GetFunctions());
}

// Declares a method together with its native routines, one per number format. tyUnknown marks an
// absent argument, and tyObject, as result or argument, means an object of this very class. The
// returned declaration belongs to the class's function list.
TFunctionDeclaration* TSystemClass::AddMethod(const std::string& Name, TNativeRoutine DoubleRoutine,
                                              TNativeRoutine ExtendedRoutine, TNativeRoutine HugeRoutine,
                                              TVariableType ResultType, TVariableType Argument1,
                                              TVariableType Argument2, TVariableType Argument3) {
  // Once inherited methods are linked in, indexes are combined ones and no
  // longer positions in the own list.
  if (FInitialized) throw EInternalCompilerError("Methods are added to a built-in class before it is initialized");
  const TSourcePosition NoPosition;
  std::unique_ptr<TFunctionDeclaration> Method =
      ResultType == tyObject ? TFunctionDeclaration::CreateForClass(Name, NoPosition, this)
                             : std::make_unique<TFunctionDeclaration>(Name, NoPosition, ResultType);
  for (const TVariableType Type : {Argument1, Argument2, Argument3}) {
    if (Type == tyUnknown) continue;
    std::unique_ptr<TVariableStorage> Argument;
    if (Type == tyObject) {
      Argument = TVariableStorage::CreateForClass(std::string(), NoPosition, this);
    } else {
      Argument = std::make_unique<TVariableStorage>(std::string(), NoPosition, Type);
      // Complex, float and colour arguments reach the routine as addresses, so it must take
      // pointers and must not write through them; other types keep the default flags.
      if (Type == tyComplex || Type == tyFloat || Type == tyColor) Argument->SetFlags({vfByReference, vfConst});
    }
    Method->GetVariables()->Add(std::move(Argument));
  }
  Method->FinishParameters();
  TFunctionDeclaration* Added = FFunctions->Add(std::move(Method));
  // Before Initialize the index is still the position in the own list, the key GetNativeMethod
  // uses later. An index of 2 grows the vector to 3 entries, and those skipped hold null routines.
  const auto Index = static_cast<size_t>(Added->GetIndex());
  if (FNativeMethods.size() < Index + 1) FNativeMethods.resize(Index + 1);
  FNativeMethods[Index] = {DoubleRoutine, ExtendedRoutine, HugeRoutine};
  // A method named like the class, letter case ignored, becomes its user constructor.
  if (SameText(Name, GetName())) {
    FFunctions->SetUserConstructor(Added);
    Added->SetFlags({ffUserConstructor});
  }
  return Added;
}

// For methods whose routine is the same at every precision, such as one that takes and returns
// only integers.
TFunctionDeclaration* TSystemClass::AddMethod1(const std::string& Name, TNativeRoutine Routine,
                                               TVariableType ResultType, TVariableType Argument1,
                                               TVariableType Argument2, TVariableType Argument3) {
  return AddMethod(Name, Routine, Routine, Routine, ResultType, Argument1, Argument2, Argument3);
}

// OwnIndex is a position in the class's own list, not a combined index. The reference may dangle
// after a further AddMethod, which can reallocate the vector.
const std::array<TNativeRoutine, 3>& TSystemClass::GetNativeMethod(int32_t OwnIndex) const {
  if (OwnIndex < 0 || static_cast<size_t>(OwnIndex) >= FNativeMethods.size()) return NoRoutines;
  return FNativeMethods[static_cast<size_t>(OwnIndex)];
}

std::unique_ptr<TSystemLinkContext> TSystemClass::CreateLinkContext(TLinkContext* LinkContext) {
  return std::make_unique<TSystemLinkContext>(this, LinkContext);
}

std::unique_ptr<TCodeContextProvider> TSystemClass::CreateBackEnd(TLinkContext* LinkContext, TParamList*,
                                                                  TParamBackEndList*) {
  return std::make_unique<TSystemContextProvider>(CreateLinkContext(LinkContext));
}

TCodeContextProvider* TSystemClass::GetLinkedCode(TLinkContext* LinkContext, TParamList* Params) {
  if (LinkContext == nullptr) throw EInternalCompilerError("A built-in class is linked in a link context");
  // The index identifies the class within this link context, so the back end is made once per
  // context and not once per class.
  const int32_t Index = LinkContext->RegisterClass(this);
  if (LinkContext->GetClassBackEnd(Index) == nullptr)
    LinkContext->SetClassBackEnd(Index, CreateBackEnd(LinkContext, Params, nullptr));
  return LinkContext->GetClassBackEnd(Index);
}

// ---------------------------------------------------------------------------
// Object

TSystemObjectClass::TSystemObjectClass() : TSystemClass(nullptr, "Object") { Initialize(); }

// The registry takes ownership; the static keeps a plain pointer to the one instance.
TSystemClass* SystemObjectClass() {
  static TSystemClass* const Instance = [] {
    auto Object = std::make_unique<TSystemObjectClass>();
    TSystemClass* Result = Object.get();
    RegisterSystemClass(std::move(Object));
    return Result;
  }();
  return Instance;
}

namespace {

// Object is the first system class whatever registers next.
[[maybe_unused]] TSystemClass* const ObjectAtStartUp = SystemObjectClass();

}  // namespace

// ---------------------------------------------------------------------------
// Code of system classes

TSystemClassCodeMaker SetSystemClassCodeMaker(TSystemClassCodeMaker Maker) {
  // Returns the previous maker, so a caller can put it back.
  return SystemClassCodeMaker.exchange(Maker);
}

// LinkContext is tested in the initializer list too, since that runs before the check in the body
// can throw.
TSystemLinkContext::TSystemLinkContext(TSystemClass* SystemClass, TLinkContext* LinkContext)
    : FFloatConfiguration(LinkContext != nullptr ? LinkContext->GetFloatConfiguration() : nullptr),
      FSystemClass(SystemClass) {
  if (SystemClass == nullptr || LinkContext == nullptr)
    throw EInternalCompilerError("The code of a built-in class needs the class and a link context");
  if (!SystemClass->IsInitialized()) throw EInternalCompilerError("A built-in class is initialized before use");
  const TSystemClassCodeMaker Maker = SystemClassCodeMaker.load();
  if (Maker == nullptr) throw EInternalCompilerError("No code generator is installed for built-in classes");
  FCode = Maker(FFloatConfiguration, SystemClass->GetVariables());
  if (!FCode) throw EInternalCompilerError("No code was made for a built-in class");

  TFunctionList* Functions = SystemClass->GetFunctions();
  // Two header entries precede the slots: the parent's table and the class identity. With 4 slots
  // the table has 6 entries, and slot 3 lies at entry 5. The size is final here, because the
  // address of the table goes into the constructor routine below.
  FMethodTable.assign(static_cast<size_t>(Functions->GetNextSlot()) + 2, nullptr);
  // Sized by the combined count, but only own methods get an offset; inherited ones stay 0 and are
  // resolved through the parent.
  FMethodOffsets.assign(static_cast<size_t>(Functions->GetCount()), 0);

  if (TClassDeclaration* Parent = SystemClass->GetParent()) {
    TCodeContextProvider* ParentProvider = Parent->GetLinkedCode(LinkContext, nullptr);
    FParentCode = ParentProvider != nullptr ? ParentProvider->GetContext() : nullptr;
    if (FParentCode == nullptr) throw EInternalCompilerError("The parent of a built-in class has no code");
    auto* const* ParentTable = static_cast<void* const*>(FParentCode->GetMethodTable());
    // Parent entries are copied first, so inherited virtual methods work unchanged and own ones
    // can replace them below. The parent's pointer is indexed by slot directly, without the 2
    // header entries.
    const int32_t ParentSlots = Parent->GetFunctions()->GetNextSlot();
    for (int32_t Slot = 0; Slot < ParentSlots; ++Slot)
      FMethodTable[static_cast<size_t>(Slot) + 2] = ParentTable[Slot];
    FMethodTable[0] = FParentCode->GetMethodTable();
  }
  // The class identity; generated code compares it, never calls through it.
  FMethodTable[1] = SystemClass->GetClassId().get();

  // Selects the routine in the order AddMethod stores them: 0 double, 1 extended, 2 huge.
  const int32_t Precision = FCode->GetPrecisionIndex();
  if (Precision < 0 || Precision > 2) throw EInternalCompilerError("Unknown precision of a built-in class's code");
  const THashedFunctionList& Own = Functions->GetItems();
  // Positions 0 and 1 are the constructor and destructor, whose routines are emitted separately
  // after the loop.
  for (int32_t Position = 2; Position < Own.GetCount(); ++Position) {
    TFunctionDeclaration* Method = Own.GetFunction(Position);
    const TNativeRoutine Routine = SystemClass->GetNativeMethod(Position)[static_cast<size_t>(Precision)];
    FMethodOffsets[static_cast<size_t>(Method->GetIndex())] = FCode->EmitNativeThunk(Routine, Method, this);
  }
  FMethodOffsets[0] = FCode->EmitConstructorRoutine(GetMethodTable());
  // For a class named Image the method looked up is "~Image".
  FMethodOffsets[1] = FCode->EmitDestructorRoutine(Functions->Find("~" + SystemClass->GetName()));

  // Addresses are formed only once the last routine is emitted; until then only offsets are kept,
  // which hold even if the code block moves while it grows.
  uint8_t* const Code = FCode->GetCode();
  // Starts at 0, unlike the loop above, so that a virtual destructor gets its slot as well.
  for (int32_t Position = 0; Position < Own.GetCount(); ++Position) {
    TFunctionDeclaration* Method = Own.GetFunction(Position);
    if (!Method->IsVirtual()) continue;
    FMethodTable[static_cast<size_t>(Method->GetSlot()) + 2] =
        Code + FMethodOffsets[static_cast<size_t>(Method->GetIndex())];
  }
}

TSystemLinkContext::~TSystemLinkContext() = default;

TStorageAllocator* TSystemLinkContext::GetStorageAllocator() { return FCode->GetStorageAllocator(); }

int32_t TSystemLinkContext::GetMethodOffset(int32_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= FMethodOffsets.size())
    throw EInternalCompilerError(Format("No method %d in a built-in class", {Index}));
  return FMethodOffsets[static_cast<size_t>(Index)];
}

// Directs a call in Code to the method's routine. References of other kinds are left untouched.
void TSystemLinkContext::ResolveExternalRef(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) {
  if (Ref.RefType != erFunction) return;
  TFunctionList* Functions = FSystemClass->GetFunctions();
  if (Ref.Index < 0 || Ref.Index >= Functions->GetCount())
    throw EInternalCompilerError(Format("No method %d in a built-in class", {Ref.Index}));
  // An own index of -1 marks an inherited method. Ref is passed up unchanged, so its index has to
  // denote the same method in the parent's list.
  if (Functions->GetOwnIndex(Ref.Index) != -1) {
    FCode->PatchCall(Code, Ref.Position, FCode->GetCode() + GetMethodOffset(Ref.Index), Stub);
  } else {
    if (FParentCode == nullptr) throw EInternalCompilerError("An inherited method without a parent's code");
    FParentCode->ResolveExternalRef(Code, Stub, Ref);
  }
}
