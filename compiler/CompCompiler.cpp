#include "compiler/CompCompiler.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompConstants.h"
#include "compiler/CompErrors.h"
#include "compiler/CompObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompX86CodeGenerator.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Compiling formulas means compiling the classes they use.
[[maybe_unused]] const bool ClassCompilerRegistered = RegisterClassCompiler();

// The literals of the front end make, and parameters take computed defaults
// from, the constants of generated code: installed once, before any compile.
bool InstallConstantMakers() {
  InstallLiteralConstantMakers();
  InstallParamConstantReaders();
  return true;
}

[[maybe_unused]] const bool ConstantMakersInstalled = InstallConstantMakers();

// The code generator (and with it the executable image) of the processor
// this program runs on: the constant evaluator and the back end create it
// through the installed class, so its module must be linked wherever a
// compiler is.
[[maybe_unused]] const TPlatformCodeGeneratorClass* const CodeGeneratorAtStartUp = X86CodeGeneratorClass();

// The compilers whose last compile parsed their entry themselves. The list
// holds no front-end references of its own. Compilers leave it in their
// destructors, also those of documents that module objects free at program
// end (the render queue's jobs), whatever the order of the finalisations:
// the list is never freed.
struct TCompilerList {
  std::mutex Lock;
  std::vector<TCompiler*> Items;
};

TCompilerList& CompilerList() {
  static auto* const List = new TCompilerList();
  return *List;
}

void RemoveFromCompilerList(TCompiler* Compiler) {
  TCompilerList& List = CompilerList();
  std::lock_guard Guard(List.Lock);
  List.Items.erase(std::remove(List.Items.begin(), List.Items.end(), Compiler), List.Items.end());
}

void AddToCompilerList(TCompiler* Compiler) {
  TCompilerList& List = CompilerList();
  std::lock_guard Guard(List.Lock);
  if (std::find(List.Items.begin(), List.Items.end(), Compiler) == List.Items.end()) List.Items.push_back(Compiler);
}

TAnimationContainer* RequireParent(TAnimationContainer* Parent) {
  if (Parent == nullptr) throw EInternalCompilerError("A compiler is the child of a container");
  return Parent;
}

}  // namespace

// What a parse reports to. The front end and the class resolver may keep
// the listener they were given; once the compiler is gone it reports nowhere.
class TCompiler::TListener : public IParserListener {
public:
  explicit TListener(TCompiler* Owner) : FOwner(Owner) {}
  void ResolveFileName(std::string& FileName) override {
    if (FOwner != nullptr) FOwner->ResolveFileName(FileName);
  }
  void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Text) override {
    if (FOwner != nullptr) FOwner->ReportWarning(Code, Position, Text);
  }
  void Detach() { FOwner = nullptr; }

private:
  TCompiler* FOwner;
};

// The program's context with the compiler as listener: the values kept over
// a compile resolve the classes of plug-in parameters again through it,
// reporting to the compiler.
class TCompiler::TListenerContext : public ICompilerContext {
public:
  TListenerContext(ICompilerContext* Inner, std::shared_ptr<IParserListener> Listener)
      : FInner(Inner), FListener(std::move(Listener)) {}

  TClassDeclaration* GetParentClass() override { return FInner->GetParentClass(); }
  TClassDeclarationList* GetClassList() override { return FInner->GetClassList(); }
  TClassResolver* GetClassResolver() override { return FInner->GetClassResolver(); }
  TCompilerConfiguration* GetConfiguration() override { return FInner->GetConfiguration(); }
  TExpressionList* GetExpressionList() override { return FInner->GetExpressionList(); }
  TFunctionList* GetFunctionList() override { return FInner->GetFunctionList(); }
  std::shared_ptr<IParserListener> GetListener() override { return FListener; }
  TParamInfoList* GetParamInfoList() override { return FInner->GetParamInfoList(); }
  TFormulaSection* GetCurrentSection() override { return FInner->GetCurrentSection(); }
  TClassDeclaration* GetClassDeclaration() override { return FInner->GetClassDeclaration(); }
  TVariableList* GetVariableList() override { return FInner->GetVariableList(); }
  std::unique_ptr<TExpression> ParseExpression(TToken* FirstToken) override {
    return FInner->ParseExpression(FirstToken);
  }
  void AddUsedCustomFunction(const std::string& Name) override { FInner->AddUsedCustomFunction(Name); }
  bool IsPredefinedUsed(TPredefined Symbol) override { return FInner->IsPredefinedUsed(Symbol); }
  void MarkPredefinedUsed(TPredefined Symbol) override { FInner->MarkPredefinedUsed(Symbol); }

private:
  ICompilerContext* FInner;
  std::shared_ptr<IParserListener> FListener;
};

// ---------------------------------------------------------------------------
// Construction

TCompiler::TCompiler(TAnimationContainer* Parent, TCompilerConfiguration* Configuration)
    : TAnimationPersistentContainer(RequireParent(Parent)), FConfiguration(Configuration) {
  if (Configuration == nullptr) throw EInternalCompilerError("A compiler needs a compiler configuration");
  FListener = std::make_shared<TListener>(this);
  FFloatConfiguration = std::make_unique<TFloatConfiguration>();
  FConstants = std::make_unique<TFormulaConstants>();
  FFloatConfiguration->SetOnUpdate(TNotifyEvent(this, &TCompiler::ConfigurationChanged));
  FConstants->SetOnUpdate(TNotifyEvent(this, &TCompiler::ConfigurationChanged));
  FFrontEnd = CreateFrontEnd(Configuration, nullptr);
  // The coloring formula type is the code-generation option of the kind.
  FLinkContext = std::make_unique<TLinkContext>(FFloatConfiguration.get(), FConstants.get(),
                                                Configuration->GetColoringFormulaType());
  FBackEnd = CreateCompilerBackEnd(FLinkContext.get(), this);
  FParams = NewParamList();
}

TCompiler::~TCompiler() {
  RemoveFromCompilerList(this);
  GetErrorManager()->SourceDestroyed(this);
  FListener->Detach();
  FUsedFiles.reset();
  FParams.reset();
  FBackEnd.reset();
  FLinkContext.reset();
  FConstants.reset();
  FFloatConfiguration.reset();
  FFrontEnd.reset();
}

std::unique_ptr<TParamList> TCompiler::NewParamList() {
  auto List = std::make_unique<TParamList>(this);
  List->SetOnParamChanged(TParamChangedEvent(this, &TCompiler::ParamChanged));
  return List;
}

bool TCompiler::IsListed() const {
  TCompilerList& List = CompilerList();
  std::lock_guard Guard(List.Lock);
  return std::find(List.Items.begin(), List.Items.end(), this) != List.Items.end();
}

void TCompiler::SetSelection(const std::string& FileName, const std::string& EntryName, const TFileAge& FileAge) {
  TCompilerList& List = CompilerList();
  std::lock_guard Guard(List.Lock);
  FFileName = FileName;
  FEntryName = EntryName;
  FFileAge = FileAge;
}

std::string TCompiler::DescribeFormula() const {
  return DescribeEntry(FFileName, FEntryName, ekEntry, edaFormulaAuthor);
}

// ---------------------------------------------------------------------------
// Selecting the formula

void TCompiler::SelectFormula(const std::string& FileName, const std::string& EntryName, TParReader* Reader) {
  const TFileAge Age = GetClassFileAge(FileName);
  if (FileName == FFileName && EntryName == FEntryName && !FHasError && Age == FFileAge && !Age.IsMissing() &&
      !FFrontEnd->GetClassList()->AnyOutOfDate())
    return;

  // Raises "Could not open %s" before anything changes; the file's use is
  // held until the compile is over.
  TOpenedEntry Opened = FileManager()->OpenEntry(FileName, EntryName, ekEntry);
  Opened.Lock.Unlock();

  SetSelection(FileName, EntryName, Age);
  FParReader = Reader;
  struct TResetReader {
    TParReader*& Field;
    ~TResetReader() { Field = nullptr; }
  } ResetReader{FParReader};
  RequestCompile("Select Formula");
  // At once, also while updates are held back.
  DoUpdate();
}

void TCompiler::OpenFormula(const std::string& FileName, const std::string& EntryName) {
  GetErrorManager()->SetSource(this, DescribeEntry(FileName, EntryName, ekEntry, edaFormulaAuthor));
  SelectFormula(FileName, EntryName);
}

void TCompiler::ShowMessages() {
  TErrorManager* Manager = GetErrorManager();
  if (Manager->GetSource() == this) return;
  Manager->SetSource(this, DescribeFormula());
  if (FHasError) Manager->AddError(this, FErrorCode, FErrorPosition, FErrorText, FErrorDescription);
}

void TCompiler::ClaimMessages() {
  TErrorManager* Manager = GetErrorManager();
  if (Manager->GetSource() == this || !Manager->SetSourceIfNone(this, DescribeFormula())) return;
  if (FHasError) Manager->AddError(this, FErrorCode, FErrorPosition, FErrorText, FErrorDescription);
}

void TCompiler::ClearFormula() {
  if (FEmpty) return;
  FClearRequested = true;
  FPendingState = cuCompiling;
  if (FUpdateCount == 0) DoUpdate();
}

void TCompiler::Reload() {
  if (FEmpty) return;
  // Its compile's messages are what the user asked for: also an error must
  // show, not the messages of whatever was the source before.
  GetErrorManager()->SetSource(this, DescribeFormula());
  SetSelection(FFileName, FEntryName, TFileAge{});
  FKeepValues = true;
  const std::string FileName = FFileName;
  const std::string EntryName = FEntryName;
  try {
    SelectFormula(FileName, EntryName);
  } catch (...) {
    // An entry gone since the last compile fails before any compile has
    // reset the flag: a later compile must not keep values it was not asked to.
    FKeepValues = false;
    throw;
  }
}

void TCompiler::Recompile() {
  TClassCompilerCache* Cache = ClassCompilerCache();
  Cache->BeginInvalidate(FFrontEnd->GetClassList(), FParams.get());
  try {
    Reload();
  } catch (...) {
    Cache->EndInvalidate();
    throw;
  }
  Cache->EndInvalidate();
}

// ---------------------------------------------------------------------------
// Update protocol

void TCompiler::BeginUpdate() { ++FUpdateCount; }

void TCompiler::EndUpdate(const std::string& Caption) {
  --FUpdateCount;
  if (!Caption.empty()) FPendingCaption = Caption;
  if (FUpdateCount <= 0) {
    FUpdateCount = 0;
    DoUpdate();
  }
}

void TCompiler::Changed() {
  if (FPendingState < cuChanging) FPendingState = cuChanging;
  if (FUpdateCount == 0) DoUpdate();
}

void TCompiler::Recalculate(const std::string& Caption) {
  if (FPendingState < cuRecalculating) {
    FPendingState = cuRecalculating;
    FPendingCaption = Caption;
  }
  if (FUpdateCount == 0) DoUpdate();
}

void TCompiler::RequestLink(const std::string& Caption) {
  if (FPendingState < cuLinking) {
    FPendingState = cuLinking;
    FPendingCaption = Caption;
  }
  if (FUpdateCount == 0) DoUpdate();
}

void TCompiler::RequestCompile(const std::string& Caption) {
  FClearRequested = false;
  FPendingState = cuCompiling;
  FPendingCaption = Caption;
  if (FUpdateCount == 0) DoUpdate();
}

void TCompiler::DoUpdate() {
  const TCompilerUpdateState State = FPendingState;
  const std::string Caption = FPendingCaption;
  FPendingState = cuIdle;
  FPendingCaption.clear();
  switch (State) {
    case cuIdle: break;
    case cuChanging:
      if (FOnChange) FOnChange(this);
      break;
    case cuRecalculating:
      if (FOnRecalculate) FOnRecalculate(this, Caption);
      break;
    case cuLinking:
    case cuCompiling:
      if (FOnCodeChanging) FOnCodeChanging(this);
      try {
        if (State == cuLinking) Link();
        else Compile();
        // A handler that opened an update gets the recalculation at its end.
        if (FUpdateCount == 0) {
          if (FOnRecalculate) FOnRecalculate(this, Caption);
        } else {
          RequestLink(Caption);
        }
      } catch (...) {
        if (FOnCodeChanged) FOnCodeChanged(this);
        throw;
      }
      if (FOnCodeChanged) FOnCodeChanged(this);
      break;
  }
}

void TCompiler::ParamChanged(TParamList*, const std::string& Caption) {
  // Values that a compile or link sets are part of it.
  if (FLinkLock == 0) RequestLink(Caption);
}

void TCompiler::ConfigurationChanged(TObject*) { RequestLink(std::string()); }

// ---------------------------------------------------------------------------
// Compile and link

std::shared_ptr<ICompilerFrontEnd> TCompiler::FindSharedFrontEnd() {
  TCompilerList& List = CompilerList();
  std::lock_guard Guard(List.Lock);
  for (TCompiler* Other : List.Items) {
    if (Other == this || Other->FFileName != FFileName || Other->FEntryName != FEntryName ||
        Other->FFileAge != FFileAge)
      continue;
    if (Other->FFrontEnd->GetClassList()->AnyOutOfDate()) continue;
    return Other->FFrontEnd;
  }
  return nullptr;
}

void TCompiler::ParseEntry() {
  FFrontEnd = CreateFrontEnd(FConfiguration, nullptr);
  TEntryFileHandle Collection;
  std::unique_ptr<TEntryStream> Stream;
  FileManager()->OpenEntryStream(FFileName, FEntryName, Collection, Stream, ekEntry);
  FFrontEnd->Parse(Collection.Get(), *Stream, FListener);
}

void TCompiler::Compile() {
  RemoveFromCompilerList(this);
  FHasError = false;
  FErrorPosition = TSourcePosition{0, 0};
  FErrorCode = ceNone;
  FErrorText.clear();
  FUsedFiles.reset();

  // Setting up the new parameter values records no keys and announces no
  // key changes.
  IAnimationController* Controller = GetController();
  Controller->SuspendRecording();
  struct TResumeRecording {
    IAnimationController* C;
    ~TResumeRecording() { C->ResumeRecording(); }
  } ResumeRecording{Controller};
  Controller->SuspendKeyChanges();
  struct TResumeKeyChanges {
    IAnimationController* C;
    ~TResumeKeyChanges() { C->ResumeKeyChanges(); }
  } ResumeKeyChanges{Controller};

  std::unique_ptr<TParamList> OldParams = std::move(FParams);
  // The descriptions OldParams' value objects refer to.
  std::shared_ptr<ICompilerFrontEnd> OldFrontEnd = FFrontEnd;
  FParams = NewParamList();
  const bool KeepValues = FKeepValues;
  // A failed compile has no values of its own: one that was to keep values
  // holds on to them for the next one, and a second failure in a row keeps
  // those of before the first.
  const auto HoldValuesOverFailure = [&] {
    if (!KeepValues) {
      FKeptParams.reset();
      FKeptFrontEnd.reset();
    } else if (!FKeptParams) {
      FKeptParams = std::move(OldParams);
      FKeptFrontEnd = std::move(OldFrontEnd);
    }
  };

  ++FLinkLock;
  struct TEndLinkLock {
    TCompiler& Owner;
    ~TEndLinkLock() {
      Owner.FKeepValues = false;
      --Owner.FLinkLock;
    }
  } EndLinkLock{*this};

  if (FClearRequested) {
    FEmpty = true;
    SetSelection(std::string(), std::string(), FFileAge);
    BuildEmptyProgram();
    FClearRequested = false;
    FKeptParams.reset();
    FKeptFrontEnd.reset();
    return;
  }

  FEmpty = false;
  FFrontEnd.reset();
  if (GetErrorManager()->GetSource() != this) FFrontEnd = FindSharedFrontEnd();
  GetErrorManager()->BeginCompile(this);

  try {
    try {
      if (!FFrontEnd) {
        ParseEntry();
        ReadSettings();
        AddToCompilerList(this);
      } else {
        ReadSettings();
      }
    } catch (...) {
      // Whatever failed, the compiler holds the empty program.
      BuildEmptyProgram();
      throw;
    }

    try {
      FParams->Build(FFrontEnd->GetParamInfoList());
      if (KeepValues) {
        TListenerContext Context(FFrontEnd.get(), FListener);
        FParams->AssignValues(FKeptParams ? FKeptParams.get() : OldParams.get(), true, &Context);
      }
      FKeptParams.reset();
      FKeptFrontEnd.reset();
      GetErrorManager()->EndCompile(this);
    } catch (...) {
      if (FUpdateCount == 0) Link();
      throw;
    }
    if (FUpdateCount == 0) Link();
  } catch (ECompileError& E) {
    HoldValuesOverFailure();
    E.SetDescriptionIfEmpty(FFileName);
    FHasError = true;
    FErrorDescription = E.GetDescription();
    FErrorPosition = E.GetPosition();
    FErrorCode = E.GetCode();
    FErrorText = E.GetMessage() + ".";
    GetErrorManager()->AddError(this, FErrorCode, FErrorPosition, FErrorText, FErrorDescription);
  } catch (...) {
    HoldValuesOverFailure();
    throw;
  }
}

void TCompiler::Link() {
  if (FHasError) return;
  ++FLinkLock;
  struct TEndLinkLock {
    int32_t& Count;
    ~TEndLinkLock() { --Count; }
  } EndLinkLock{FLinkLock};
  if (FEmpty) FBackEnd->Generate(nullptr, nullptr, nullptr, 0);
  else FBackEnd->Generate(FFrontEnd.get(), FParams.get(), nullptr, 0);
  CodeCompiled();
}

void TCompiler::BuildEmptyProgram() {
  FFrontEnd = CreateFrontEnd(FConfiguration, nullptr);
  ReadSettings();
  FBackEnd->Generate(nullptr, nullptr, nullptr, 0);
  CodeCompiled();
}

// ---------------------------------------------------------------------------
// Other operations

void TCompiler::ResetParameters(TParamList* List) {
  TParamList* Target = List != nullptr ? List : FParams.get();
  BeginUpdate();
  try {
    for (int32_t I = 0; I < Target->GetCount(); ++I) Target->GetParam(I)->ResetToDefault();
  } catch (...) {
    EndUpdate("Reset Parameters");
    throw;
  }
  EndUpdate("Reset Parameters");
}

void TCompiler::EmbedEntries(TEmbeddedEntryWriter* Writer) {
  if (Writer == nullptr) return;
  Writer->AddEntry(FFileName, FEntryName, FFrontEnd->GetSourceText(), FFrontEnd->GetBaseClassReference(), ekEntry);
  FFrontEnd->GetClassList()->EmbedEntries(Writer);
  FParams->EmbedClassEntries(Writer);
}

const TStringList& TCompiler::GetUsedFiles() {
  if (!FUsedFiles) {
    auto Files = std::make_unique<TStringList>();
    Files->SetSorted(true);
    Files->SetDuplicates(dupIgnore);
    if (!FFileName.empty()) {
      Files->Add(FFileName);
      TClassDeclarationList* Classes = FFrontEnd->GetClassList();
      for (int32_t I = 0; I < Classes->GetCount(); ++I) Files->Add(Classes->GetItem(I)->GetFileName());
      FParams->AddClassNames(*Files);
      // Built-in classes have no file.
      const int32_t NoFile = Files->IndexOf("");
      if (NoFile >= 0) Files->Delete(NoFile);
    }
    FUsedFiles = std::move(Files);
  }
  return *FUsedFiles;
}

bool TCompiler::SameFormula(TCompiler* A, TCompiler* B) {
  if (A == nullptr || B == nullptr) return A == B;
  return SameText(A->FFileName, B->FFileName) && SameText(A->FEntryName, B->FEntryName);
}

std::string TCompiler::GetSourceText() { return FFrontEnd ? FFrontEnd->GetSourceText() : std::string(); }

std::string TCompiler::GetBaseClassReference() {
  return FFrontEnd ? FFrontEnd->GetBaseClassReference() : std::string();
}

void TCompiler::ResolveFileName(std::string& FileName) {
  if (FParReader != nullptr) FParReader->ResolveFileName(FileName);
}

void TCompiler::ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Description) {
  GetErrorManager()->AddWarning(this, Code, Position, Description.empty() ? FFileName : Description);
}
