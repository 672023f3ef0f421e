/*
 * Compiles class entries and hands out their code. LoadFromEntry has the front end parse the entry
 * and then reads the settings of its DEFAULT section. Later requests turn the front end's result
 * into code through a TClassBackEnd: CreateBackEnd generates a separate one for its caller, while
 * GetLinkedCode keeps one per class in the link context and returns it again. Loading has to come
 * before either, since both generate from that same front end. A start-up constant registers the
 * maker of these compilers.
 */
#include "compiler/CompClassCompiler.h"

#include "animation/AnimGeneral.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompErrors.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParametersValues.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesManager.h"
#include "general/OrvaneSystem.h"

// ---------------------------------------------------------------------------
// Configuration and registration

namespace {

struct TClassConfigurationHolder {
  std::unique_ptr<TCompilerConfiguration> Configuration = CreateClassConfiguration();
};

}  // namespace

TCompilerConfiguration* GetClassConfiguration() {
  return GetModuleObject<TClassConfigurationHolder>().Configuration.get();
}

bool RegisterClassCompiler() {
  // A maker that is already installed stays, so a second call changes nothing.
  if (GetClassCompilerClass() == nullptr) SetClassCompilerClass(&TClassCompiler::Make);
  return true;
}

namespace {

// Initialising this constant runs the registration at program start. Only the address of Make is
// stored then; no compiler is built yet.
[[maybe_unused]] const bool RegisteredAtStartUp = RegisterClassCompiler();

}  // namespace

// ---------------------------------------------------------------------------
// TClassBackEnd

TClassBackEnd::TClassBackEnd(TLinkContext* LinkContext, TParamList* Params, bool SharedCode)
    : FSharedCode(SharedCode), FParamList(Params) {
  if (Params == nullptr) {
    // The list is constructed on the container, so the container comes first.
    FContainer = std::make_unique<TAnimationContainer>(GetDummyAnimationController());
    FOwnedParamList = std::make_unique<TParamList>(FContainer.get());
    FParamList = FOwnedParamList.get();
  }
  // Made last because it receives this object, whose FParamList is settled by now.
  FBackEnd = CreateCompilerBackEnd(LinkContext, this);
}

// Left to themselves the members would go in reverse order of declaration, with FBackEnd last,
// after the list and the container.
TClassBackEnd::~TClassBackEnd() {
  // The code may refer to the parameter values: it goes first.
  FBackEnd.reset();
  FOwnedParamList.reset();
  FContainer.reset();
}

void TClassBackEnd::Generate(ICompilerFrontEnd* FrontEnd, TParamBackEndList* ParamBackEnds) {
  if (FrontEnd == nullptr) throw EInternalCompilerError("The code of a class is generated from its front end");
  // A list passed in by the caller is used with the values it has; only the own list is rebuilt.
  if (FOwnedParamList) {
    // A list is built once; the values start over at the defaults.
    FOwnedParamList->Clear();
    FOwnedParamList->Build(FrontEnd->GetParamInfoList());
  }
  FBackEnd->Generate(FrontEnd, FParamList, ParamBackEnds, FSharedCode ? GenerateKeepParamBackEnds : 0);
}

// ---------------------------------------------------------------------------
// TClassCompiler

TClassCompiler::TClassCompiler() : FFrontEnd(CreateFrontEnd(GetClassConfiguration(), this)) {}

TClassCompiler::~TClassCompiler() = default;

std::unique_ptr<TClassDeclaration> TClassCompiler::Make() { return std::make_unique<TClassCompiler>(); }

std::unique_ptr<TCodeContextProvider> TClassCompiler::CreateBackEnd(TLinkContext* LinkContext, TParamList* Params,
                                                                    TParamBackEndList* ParamBackEnds) {
  auto BackEnd = std::make_unique<TClassBackEnd>(LinkContext, Params, false);
  BackEnd->Generate(FFrontEnd.get(), ParamBackEnds);
  return BackEnd;
}

TCodeContextProvider* TClassCompiler::GetLinkedCode(TLinkContext* LinkContext, TParamList* Params) {
  if (LinkContext == nullptr) throw EInternalCompilerError("A class is linked in a link context");
  const int32_t Index = LinkContext->RegisterClass(this);
  // Params count only on the first request in a link context: later calls get the stored back end,
  // whatever list they pass.
  if (TCodeContextProvider* Existing = LinkContext->GetClassBackEnd(Index)) return Existing;
  // Stored before it is generated, so that code of the class that reaches the
  // class itself finds this back end instead of making another.
  auto Made = std::make_unique<TClassBackEnd>(LinkContext, Params, true);
  // The plain pointer is taken before the move, which leaves Made empty.
  TClassBackEnd* BackEnd = Made.get();
  LinkContext->SetClassBackEnd(Index, std::move(Made));
  BackEnd->Generate(FFrontEnd.get(), nullptr);
  return BackEnd;
}

void TClassCompiler::EmbedEntry(TEmbeddedEntryWriter* Writer) {
  if (Writer == nullptr) return;
  Writer->AddEntry(GetFileName(), GetName(), FFrontEnd->GetSourceText(), FFrontEnd->GetBaseClassReference(),
                   ekClass);
}

void TClassCompiler::ResolveVariableClass(TVariableStorage* Variable) {
  if (TClassResolver* Resolver = FFrontEnd->GetClassResolver()) Resolver->ResolveVariableClass(Variable);
}

void TClassCompiler::ResolveFunctionClasses(TFunctionDeclaration* Function) {
  if (TClassResolver* Resolver = FFrontEnd->GetClassResolver()) Resolver->ResolveFunctionClasses(Function);
}

void TClassCompiler::LoadFromEntry(IClassEntryFile* File, TEntryStream* Reader, IClassRequester* Requester,
                                   const std::shared_ptr<IParserListener>& Listener) {
  TClassDeclaration::LoadFromEntry(File, Reader, Requester, Listener);
  // The class entries of the class's own file are available to it.
  auto* EntryFile = dynamic_cast<TClassEntryFile*>(File);
  FFrontEnd->Parse(EntryFile != nullptr ? EntryFile->GetEntryFile() : nullptr, *Reader, Listener);
  try {
    ReadClassSettings();
  } catch (ECompileError& E) {
    E.SetDescriptionIfEmpty(GetFileName());
    throw;
  }
}

void TClassCompiler::ReadClassSettings() {
  TFormulaSettingReader Reader(FFrontEnd->GetSectionSettings("DEFAULT"));
  FTitle = Reader.ReadString("TITLE", GetName());
  // The value is dropped. The read still matters, because CheckAllUsed at the end accepts only
  // settings that were asked for.
  Reader.ReadIdentifier("RATING", std::string());
  FHelpFile = Reader.ReadString("HELPFILE", std::string());
  FHelpTopic = Reader.ReadString("HELPTOPIC", std::string());
  Reader.CheckAllUsed();
}
