/*
 * Drives one compile from a checked program to linked machine code. Generate clears the last run's
 * state and starts the byte code generator, whose context is this object: AddSection keeps a
 * detached code block per section, GenerateFunction appends routines to one executable image and
 * notes their offsets. The constructor, destructor and method table follow, and calls of the
 * program's own functions are patched last, once the image is linked. FCompilerContext is set only
 * during generation, and ResolveExternalRef goes by it to choose between queueing and patching a
 * call.
 */
#include "compiler/CompBackEndDriver.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "compiler/CompByteCode.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86CodeGenerator.h"
#include "compiler/CompX86Executable.h"
#include "general/CommonUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A class registered without a Create function counts as none, so callers can use Create
// unchecked; PatchCall may still be null and is tested where it is used.
const TPlatformCodeGeneratorClass& GeneratorClass() {
  const TPlatformCodeGeneratorClass* Class = GetPlatformCodeGeneratorClass();
  if (Class == nullptr || Class->Create == nullptr)
    throw EInternalCompilerError("No platform code generator is registered");
  return *Class;
}

const TExecutableCodeAssemblerClass& ImageClass() {
  const TExecutableCodeAssemblerClass* Class = GetExecutableCodeAssemblerClass();
  if (Class == nullptr || Class->Create == nullptr)
    throw EInternalCompilerError("No executable code image is registered");
  return *Class;
}

// The register set of a translated routine as the four words of routine
// information.
void RegisterWords(const TRegisterSet& Registers, const void* Information[4]) {
  // Bit R % 64 of word R / 64 stands for register number R: number 70 sets bit 6 of word 1. The
  // words travel as pointer values and must not be dereferenced.
  uintptr_t Words[4] = {};
  for (int32_t R = 0; R < 256; ++R)
    if (Registers.Contains(static_cast<uint8_t>(R))) Words[R / 64] |= uintptr_t(1) << (R % 64);
  for (int32_t I = 0; I < 4; ++I) Information[I] = reinterpret_cast<const void*>(Words[I]);
}

}  // namespace

std::unique_ptr<TCompilerBackEnd> MakeCodeBackEnd(TLinkContext* LinkContext, ISettingExpressionContext* SettingContext) {
  // The x86-64 generator and image install themselves at start-up; naming
  // them here keeps their modules in every program that makes back ends.
  (void)X86CodeGeneratorClass();
  (void)X86ExecutableCodeAssemblerClass();
  return std::make_unique<TCodeBackEnd>(LinkContext, SettingContext);
}

// The order of creation matters: the code generator receives the raw pointer of the storage
// allocator, which therefore has to exist first. The link context is not owned and must outlive
// this object.
TCodeBackEnd::TCodeBackEnd(TLinkContext* LinkContext, ISettingExpressionContext* SettingContext)
    : FLinkContext(LinkContext), FSettingContext(SettingContext) {
  if (LinkContext == nullptr) throw EInternalCompilerError("A back end needs a link context");
  TFloatConfiguration* const Configuration = LinkContext->GetFloatConfiguration();
  FConstantAllocator = std::make_unique<TConstantAllocator>(Configuration);
  FStorageAllocator = std::make_unique<TStorageAllocator>(Configuration);
  FByteCodeGenerator = std::make_unique<TByteCodeGenerator>(this);
  FExecutable = ImageClass().Create(Configuration);
  FCodeGenerator = GeneratorClass().Create(Configuration, FStorageAllocator.get(), LinkContext->GetOption());
}

// Frees users before what they use: the code generator goes before the storage allocator it was
// created with, and the constant allocator goes last.
TCodeBackEnd::~TCodeBackEnd() {
  FreeSections();
  FreeParamBackEnds();
  FParentBackEnd.reset();
  FPositionList.reset();
  FCodeGenerator.reset();
  FExecutable.reset();
  FByteCodeGenerator.reset();
  FStorageAllocator.reset();
  FConstantAllocator.reset();
}

TFormulaConstants* TCodeBackEnd::GetFormulaConstants() { return FLinkContext->GetFormulaConstants(); }

TFloatConfiguration* TCodeBackEnd::GetFloatConfiguration() { return FLinkContext->GetFloatConfiguration(); }

void TCodeBackEnd::FreeSections() { FSections.clear(); }

// Ends the use of the list in both cases, but deletes it only when Generate made it; a list passed
// in by the caller is merely forgotten.
void TCodeBackEnd::FreeParamBackEnds() {
  FParamBackEnds = nullptr;
  FOwnedParamBackEnds.reset();
}

void TCodeBackEnd::Generate(ICompilerFrontEnd* Context, TParamList* Params, TParamBackEndList* ParamBackEnds,
                            uint32_t Flags) {
  FreeSections();
  // With this flag the list of the previous Generate stays in use and the ParamBackEnds argument
  // is ignored.
  const bool KeepParamBackEnds = (Flags & GenerateKeepParamBackEnds) != 0;
  if (!KeepParamBackEnds) FreeParamBackEnds();
  FExecutable->Reset();
  FPendingRefCount = 0;
  FConstantAllocator->Reset();
  // Cleared before the parent back end is freed, because the context may belong to it.
  FParentContext = nullptr;
  FParentBackEnd.reset();
  // A formula (or the empty program) starts the classes it links afresh.
  if (Context == nullptr || Context->GetClassDeclaration() == nullptr) FLinkContext->Clear();
  // The empty program ends here with no sections, offsets, method table or class id, so a later
  // function reference finds no code of its own.
  if (Context == nullptr) {
    FFunctionOffsets.clear();
    FMethodTable.clear();
    FClassCompiler = nullptr;
    FClassId.reset();
    return;
  }
  FCompilerContext = Context;
  FParams = Params;
  try {
    TFunctionList* const Functions = Context->GetFunctionList();
    // An offset of -1 means that the function has no code in this image; GenerateFunction and
    // GenerateConstructorAndDestructor replace it.
    FFunctionOffsets.assign(static_cast<size_t>(Functions->GetCount()), -1);
    // Two entries precede the slots: 0 holds the parent's method table, 1 the class id, and slot S
    // sits at S + 2. With a next slot of 3 the table has 5 entries. It is not resized again during
    // this run, since the constructor routine is given an address inside it.
    FMethodTable.assign(static_cast<size_t>(Functions->GetNextSlot()) + 2, nullptr);
    FClassCompiler = Context->GetClassDeclaration();
    FClassId = FClassCompiler != nullptr ? FClassCompiler->GetClassId() : nullptr;
    FMethodTable[1] = FClassId.get();
    if (!KeepParamBackEnds) {
      if (ParamBackEnds == nullptr) {
        FOwnedParamBackEnds = std::make_unique<TParamBackEndList>();
        FParamBackEnds = FOwnedParamBackEnds.get();
        FillParamBackEnds();
      } else {
        FParamBackEnds = ParamBackEnds;
      }
    }
    FPositionList.reset();
    FPositionList = GetErrorManager()->NewPosList(Context->GetFileName());
    FCodeGenerator->SetPositionList(FPositionList.get());
    FByteCodeGenerator->Generate();
    // Does nothing if a reference met during generation has already asked for the parent.
    EnsureParentContext();
    // Has to precede FillMethodTable, which links the image and needs the destructor's offset if
    // that has a slot.
    GenerateConstructorAndDestructor();
    FillMethodTable();
  } catch (...) {
    // The borrowed program and parameters are dropped on failure too. References still queued are
    // discarded by the next Generate, which sets their count to 0.
    FCompilerContext = nullptr;
    FParams = nullptr;
    throw;
  }
  // Must be cleared before the pending references are resolved: with a context still set,
  // ResolveExternalRef would queue each one again and the loop in ResolvePendingRefs would never
  // reach its end.
  FCompilerContext = nullptr;
  FParams = nullptr;
  ResolvePendingRefs();
}

// Adds one entry per parameter, null for those that are not class parameters, so that an index
// into FParams is also valid in this list. GetParamContext relies on that.
void TCodeBackEnd::FillParamBackEnds() {
  if (FParams == nullptr) return;
  for (int32_t I = 0; I < FParams->GetCount(); ++I) {
    TParam* const Param = FParams->GetParam(I);
    std::unique_ptr<TCodeContextProvider> BackEnd;
    if (Param->GetKind() == tyClass) {
      if (auto* const ClassParam = dynamic_cast<TClassParam*>(Param)) BackEnd = ClassParam->CreateBackEnd(FLinkContext);
    }
    FParamBackEnds->push_back(std::move(BackEnd));
  }
}

TRoutineAssembler* TCodeBackEnd::FindSectionCode(const std::string& Name) {
  // Compares without regard to case, in the order the sections were added; of two with the same
  // name the first is found.
  for (auto& [SectionName, Code] : FSections)
    if (SameText(SectionName, Name)) return Code.get();
  return nullptr;
}

// Finds the parent's code on first need and fills the inherited part of the method table. Later
// calls return at once, as do calls outside generation or for a class without a parent.
void TCodeBackEnd::EnsureParentContext() {
  if (FParentContext != nullptr || FCompilerContext == nullptr) return;
  TClassDeclaration* const Parent = FCompilerContext->GetParentClass();
  if (Parent == nullptr) return;
  TParamInfoList* const Infos = FCompilerContext->GetParamInfoList();
  if (FParamBackEnds != nullptr || (Infos != nullptr && Infos->GetHasOverrides())) {
    // The ancestor sees this program's parameters: its own compile.
    FParentBackEnd = Parent->CreateBackEnd(FLinkContext, FParams, FParamBackEnds);
    FParentContext = FParentBackEnd->GetContext();
  } else {
    // Without parameter code or overrides the parent's code does not depend on this program, so
    // the copy linked in the link context is shared.
    FParentContext = Parent->GetLinkedCode(FLinkContext, nullptr)->GetContext();
  }
  void* const ParentTable = FParentContext->GetMethodTable();
  FMethodTable[0] = ParentTable;
  if (ParentTable != nullptr) {
    // The inherited entries; an override replaces its own slot later.
    const size_t Inherited = static_cast<size_t>(Parent->GetFunctions()->GetNextSlot());
    // The parent's table pointer addresses its slot 0 directly, without the two leading entries: a
    // parent with 3 slots fills entries 2 to 4 here.
    void* const* const Entries = static_cast<void* const*>(ParentTable);
    for (size_t S = 0; S < Inherited && S + 2 < FMethodTable.size(); ++S) FMethodTable[S + 2] = Entries[S];
  }
}

void TCodeBackEnd::GenerateConstructorAndDestructor() {
  TFunctionList* const Functions = FCompilerContext->GetFunctionList();
  // Function 0 is the constructor and function 1 the destructor, if their flags say so; otherwise
  // their offsets are left alone.
  if (Functions->GetCount() > 0 && Functions->GetFunction(0)->GetFlags().Contains(ffConstructor))
    FFunctionOffsets[0] = FExecutable->EmitConstructorRoutine(FStorageAllocator.get(), &FMethodTable[2]);
  if (Functions->GetCount() > 1 && Functions->GetFunction(1)->GetFlags().Contains(ffDestructor)) {
    // A destructor method of the class's own ("~" and its name) runs first.
    TFunctionDeclaration* Method = nullptr;
    if (FClassCompiler != nullptr) {
      TFunctionDeclaration* const Found = Functions->Find("~" + FClassCompiler->GetName());
      // Function 1 itself is ruled out, so the destructor routine is never told to call itself.
      // Without a match Method stays null.
      if (Found != nullptr && Found != Functions->GetFunction(1) && Found->GetSlot() > 0) Method = Found;
    }
    FFunctionOffsets[1] = FExecutable->EmitDestructorRoutine(FStorageAllocator.get(), Method);
  }
}

void TCodeBackEnd::FillMethodTable() {
  // The inherited entries have to be in place before the loop, as copying them later would
  // overwrite the overrides.
  EnsureParentContext();
  TFunctionList* const Functions = FCompilerContext->GetFunctionList();
  uint8_t* Code = nullptr;
  for (int32_t I = 0; I < Functions->GetCount(); ++I) {
    // A function without code here leaves its entry as it was: the inherited address, or null.
    if (FFunctionOffsets[static_cast<size_t>(I)] == -1) continue;
    TFunctionDeclaration* const Function = Functions->GetFunction(I);
    const TFunctionFlags Flags = Function->GetFlags();
    if (Flags.Contains(ffStatic) || Flags.Contains(ffConstructor) || Function->GetSlot() < 0) continue;
    // Asking for the code links the image.
    if (Code == nullptr) Code = FExecutable->GetCode();
    // Slot 3 is entry 5. An override has its ancestor's slot and so replaces the inherited
    // address.
    const size_t Entry = static_cast<size_t>(Function->GetSlot()) + 2;
    if (Entry < FMethodTable.size()) FMethodTable[Entry] = Code + FFunctionOffsets[static_cast<size_t>(I)];
  }
  // The image links even when no entry asked for it, so that its own calls
  // are resolved and it is live.
  if (Code == nullptr && FExecutable->GetSize() > 0) FExecutable->GetCode();
}

void TCodeBackEnd::ResolvePendingRefs() {
  if (FPendingRefCount == 0) return;
  // The image is open for patching only between BeginPatch and EndPatch, so EndPatch is also
  // called when a reference fails.
  FExecutable->BeginPatch();
  try {
    for (int32_t I = 0; I < FPendingRefCount; ++I) {
      const TPendingExternalRef Pending = FPendingRefs[static_cast<size_t>(I)];
      ResolveExternalRef(Pending.Code, Pending.Stub, Pending.Ref);
    }
  } catch (...) {
    FExecutable->EndPatch();
    throw;
  }
  FExecutable->EndPatch();
  FPendingRefCount = 0;
}

// Points the call at Ref.Position to the function's address, the image's base plus its offset. The
// caller has to make sure that the offset is not -1. Code may belong to another back end, when a
// derived class calls an inherited function.
void TCodeBackEnd::PatchFunctionCall(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) {
  const TPlatformCodeGeneratorClass& Class = GeneratorClass();
  if (Class.PatchCall == nullptr) throw EInternalCompilerError("The code generator cannot patch calls");
  uint8_t* const Target = FExecutable->GetCode() + FFunctionOffsets[static_cast<size_t>(Ref.Index)];
  Class.PatchCall(Code, Ref.Position, Target, Stub);
}

void TCodeBackEnd::ResolveExternalRef(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) {
  switch (Ref.RefType) {
    case erField: {
      const int64_t Offset = FStorageAllocator->GetOffset(Ref.Index);
      // The field's place is written into the code as 4 bytes, so an offset of 2147483648 is
      // already refused.
      if (Offset < INT32_MIN || Offset > INT32_MAX) throw EInternalCompilerError("Field offset out of range");
      const int32_t Value = static_cast<int32_t>(Offset);
      std::memcpy(Code + Ref.Position, &Value, 4);
      return;
    }
    case erFunction: {
      const bool Own = Ref.Index >= 0 && static_cast<size_t>(Ref.Index) < FFunctionOffsets.size() &&
                       FFunctionOffsets[static_cast<size_t>(Ref.Index)] != -1;
      // Generation is over and the function has code here, so its final address is known. Derived
      // classes' references to inherited functions arrive this way too.
      if (FCompilerContext == nullptr && Own) {
        PatchFunctionCall(Code, Stub, Ref);
        return;
      }
      if (FCompilerContext != nullptr && Ref.Index >= 0 &&
          FCompilerContext->GetFunctionList()->GetOwnIndex(Ref.Index) != -1) {
        // The program's own function: its image is being linked; patched
        // when generation is over.
        if (FPendingRefCount == static_cast<int32_t>(FPendingRefs.size()))
          FPendingRefs.resize(std::max<size_t>(256, 2 * FPendingRefs.size()));
        // The vector's size is only its capacity, growing from 256 to 512 and so on;
        // FPendingRefCount tells how many entries are in use.
        FPendingRefs[static_cast<size_t>(FPendingRefCount++)] = TPendingExternalRef{Code, Stub, Ref};
        return;
      }
      // Not a function of this program: the parent gets the reference with its index unchanged and
      // may hand it further up.
      EnsureParentContext();
      if (FParentContext == nullptr) throw EInternalCompilerError("A call of a function without code");
      FParentContext->ResolveExternalRef(Code, Stub, Ref);
      return;
    }
    case erGlobalFunction:
      break;
  }
  throw EInternalCompilerError("A reference the back end cannot resolve");
}

ICodeLinkContext* TCodeBackEnd::GetParentContext() {
  EnsureParentContext();
  return FParentContext;
}

// Searches this class and its ancestors first, because an ancestor may have been compiled with
// this program's parameters. Only a class outside that chain is answered with the shared linked
// code.
ICodeLinkContext* TCodeBackEnd::FindClassContext(TClassDeclaration* Class) {
  for (ICodeLinkContext* Context = this; Context != nullptr; Context = Context->GetParentContext())
    if (Context->GetClassCompiler() == Class) return Context;
  return Class->GetLinkedCode(FLinkContext, nullptr)->GetContext();
}

// Works only during generation, since FParams is null at other times and the name is then not
// found.
ICodeLinkContext* TCodeBackEnd::GetParamContext(const std::string& Name) {
  TParamCategories Categories;
  Categories.Include(pcParameter);
  const int32_t Index = FParams != nullptr ? FParams->IndexOfParam(Name, Categories) : -1;
  if (Index < 0) throw EInternalCompilerError("No plug-in parameter " + Name);
  // An existing list decides alone: a missing or null entry is an error, with no fallback to the
  // declared class.
  if (FParamBackEnds != nullptr) {
    TCodeContextProvider* const Provider =
        static_cast<size_t>(Index) < FParamBackEnds->size() ? (*FParamBackEnds)[static_cast<size_t>(Index)].get()
                                                            : nullptr;
    if (Provider == nullptr) throw EInternalCompilerError("No code for the plug-in parameter " + Name);
    return Provider->GetContext();
  }
  // No list was set, as when Generate was told to keep a list that never existed; the shared code
  // of the parameter's declared class serves instead.
  auto* const Info = dynamic_cast<TClassParamInfo*>(FParams->GetParam(Index)->GetInfo());
  if (Info == nullptr || Info->GetDeclaredClass() == nullptr)
    throw EInternalCompilerError("No class for the plug-in parameter " + Name);
  return Info->GetDeclaredClass()->GetLinkedCode(FLinkContext, nullptr)->GetContext();
}

// Uses a generator of its own for each function, because locals live in LocalStorage, while
// FCodeGenerator works on the program's storage.
void TCodeBackEnd::GenerateFunction(int32_t Index, TByteCodeList* ByteCode, TStorageAllocator* LocalStorage) {
  if (Index < 0 || static_cast<size_t>(Index) >= FFunctionOffsets.size())
    throw EInternalCompilerError("A function outside the program");
  TFloatConfiguration* const Configuration = GetFloatConfiguration();
  std::unique_ptr<TPlatformCodeGenerator> Generator =
      GeneratorClass().Create(Configuration, LocalStorage, FLinkContext->GetOption());
  Generator->SetPositionList(FPositionList.get());
  // Translated before anything is emitted: the prologue needs the registers used and the frame
  // size, which are known only afterwards.
  Generator->Translate(*ByteCode);
  TRoutineAssembler* const Routine = Generator->GetAssembler();
  const void* Information[4];
  RegisterWords(Routine->GetUsedRegisters(), Information);
  // The function's offset is that of its prologue, so calls and method table entries enter there.
  FFunctionOffsets[static_cast<size_t>(Index)] =
      FExecutable->EmitLocalPrologue(LocalStorage, Information, Routine->GetFrameSize());
  FExecutable->AppendCode(Routine);
  FExecutable->EmitLocalEpilogue(LocalStorage);
}

void TCodeBackEnd::AddSection(const std::string& Name, TByteCodeList* ByteCode) {
  // The sections that run once per iteration.
  FCodeGenerator->SetLoopSection(SameText(Name, "LOOP") || SameText(Name, "BAILOUT") ||
                                 SameText(Name, "PERTURBLOOP"));
  try {
    FCodeGenerator->Translate(*ByteCode);
  } catch (...) {
    // The generator is shared by all sections, so the loop setting must not outlast this one, even
    // on failure.
    FCodeGenerator->SetLoopSection(false);
    throw;
  }
  FCodeGenerator->SetLoopSection(false);
  // Detach hands the finished code to FSections, which owns it until the next Generate.
  FSections.emplace_back(Name, FCodeGenerator->GetAssembler()->Detach());
}
