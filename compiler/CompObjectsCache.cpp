#include "compiler/CompObjectsCache.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompParametersValues.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "entries/CompPersistent.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// Registry

namespace {

std::atomic<TClassCompilerClass> ClassCompilerMaker{nullptr};

struct TSystemClassRegistry {
  std::mutex Lock;
  std::vector<std::unique_ptr<TClassDeclaration>> Classes;
};

TSystemClassRegistry& SystemClasses() {
  static TSystemClassRegistry Registry;
  return Registry;
}

}  // namespace

TClassCompilerClass SetClassCompilerClass(TClassCompilerClass Maker) { return ClassCompilerMaker.exchange(Maker); }

TClassCompilerClass GetClassCompilerClass() { return ClassCompilerMaker.load(); }

void RegisterSystemClass(std::unique_ptr<TClassDeclaration> Class) {
  if (!Class) throw EInternalCompilerError("A built-in class is required");
  TSystemClassRegistry& Registry = SystemClasses();
  std::lock_guard Guard(Registry.Lock);
  Registry.Classes.push_back(std::move(Class));
}

TClassDeclaration* GetRootSystemClass() {
  TSystemClassRegistry& Registry = SystemClasses();
  std::lock_guard Guard(Registry.Lock);
  return Registry.Classes.empty() ? nullptr : Registry.Classes.front().get();
}

int32_t GetSystemClassCount() {
  TSystemClassRegistry& Registry = SystemClasses();
  std::lock_guard Guard(Registry.Lock);
  return static_cast<int32_t>(Registry.Classes.size());
}

TClassDeclaration* GetSystemClass(int32_t Index) {
  TSystemClassRegistry& Registry = SystemClasses();
  std::lock_guard Guard(Registry.Lock);
  if (Index < 0 || Index >= static_cast<int32_t>(Registry.Classes.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return Registry.Classes[static_cast<size_t>(Index)].get();
}

// ---------------------------------------------------------------------------
// Parser listeners

void TParserForwarder::ResolveFileName(std::string& FileName) {
  if (FInner) FInner->ResolveFileName(FileName);
}

void TParserForwarder::ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Text) {
  if (FInner) FInner->ReportWarning(Code, Position, Text.empty() ? FFileName : Text);
}

void TClassParserListener::ResolveFileName(std::string& FileName) {
  if (FReader != nullptr) FReader->ResolveFileName(FileName);
}

void TClassParserListener::ReportWarning(TCompileWarning Code, const TSourcePosition& Position,
                                         const std::string& Text) {
  GetErrorManager()->AddWarning(FSource, Code, Position, Text);
}

// ---------------------------------------------------------------------------
// TClassCompilerCache

TClassCompilerCache::~TClassCompilerCache() {
  IClassCompilerCache* Installed = SetClassCompilerCache(nullptr);
  if (Installed != this) SetClassCompilerCache(Installed);
}

int32_t TClassCompilerCache::IndexOf(TClassDeclaration* Class) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].Class == Class) return static_cast<int32_t>(I);
  return -1;
}

void TClassCompilerCache::Add(TClassDeclaration* Class) {
  if (Class == nullptr) throw EInternalCompilerError("A class declaration is required");
  std::lock_guard Guard(FLock);
  if (IndexOf(Class) >= 0) return;
  FItems.push_back(TCacheItem{Class, FNextSerial++});
}

bool TClassCompilerCache::Contains(TClassDeclaration* Class) {
  std::lock_guard Guard(FLock);
  return IndexOf(Class) >= 0;
}

int32_t TClassCompilerCache::GetCount() {
  std::lock_guard Guard(FLock);
  return static_cast<int32_t>(FItems.size());
}

int32_t TClassCompilerCache::GetClass(TClassDeclarationList* Target, TEntryFile* File, const std::string& Name,
                                      IClassRequester* Requester, const std::shared_ptr<IParserListener>& Listener,
                                      int32_t HintIndex) {
  if (Target == nullptr || File == nullptr) throw EInternalCompilerError("A class is looked up in a file for a list");
  // Held to the end, nested compiles included: a class is compiled once, and
  // compiles on other threads wait for this one.
  std::lock_guard Guard(FLock);
  const std::string FileName = File->GetFileName();
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].Class->Matches(FileName, Name)) return Target->AddDeclaration(FItems[I].Class);

  std::unique_ptr<TEntryStream> Reader;
  int32_t Age;
  {
    TEntryReadGuard FileGuard(*File);
    Age = GetClassFileAge(FileName);
    File->Scan();
    int32_t Index = -1;
    if (HintIndex >= 0 && HintIndex < File->GetCount()) {
      TEntryData* Entry = File->GetEntry(HintIndex);
      if (Entry->GetKind() == ekClass && SameText(Entry->GetName(), Name)) Index = HintIndex;
    }
    if (Index < 0) Index = File->IndexOfEntryKind(Name, ekClass);
    if (Index < 0) return -1;
    Reader = TEntryStream::CreateFromEntry(*File->GetEntry(Index));
  }

  const TClassCompilerClass Maker = GetClassCompilerClass();
  if (Maker == nullptr) throw EInternalCompilerError("No class compiler is registered");
  const uint64_t FirstSerial = FNextSerial;
  TClassEntryFile EntryFile(File, FileName, Age);
  auto Forwarder = std::make_shared<TParserForwarder>(Listener, FileName);
  std::unique_ptr<TClassDeclaration> Created;
  try {
    Created = Maker();
    if (!Created) throw EInternalCompilerError("The class compiler made no class");
    TClassDeclaration* Class = Created.get();
    // The declaration enters the cache at the start of its load, so a class
    // that uses itself finds itself above instead of compiling again.
    Class->LoadFromEntry(&EntryFile, Reader.get(), Requester, Forwarder);
    if (IndexOf(Class) < 0) throw EInternalCompilerError("A loaded class must be in the class-compiler cache");
    Created.release();
    return Target->AddDeclaration(Class);
  } catch (...) {
    // A declaration that never reached the cache is freed with the others.
    if (Created && IndexOf(Created.get()) < 0) Add(Created.get());
    Created.release();
    DiscardFrom(FirstSerial);
    throw;
  }
}

void TClassCompilerCache::DiscardFrom(uint64_t Serial) {
  std::vector<TClassDeclaration*> Discarded;
  for (auto It = FItems.begin(); It != FItems.end();) {
    if (It->Serial >= Serial) {
      Discarded.push_back(It->Class);
      It = FItems.erase(It);
    } else {
      ++It;
    }
  }
  FDiscarding.insert(Discarded.begin(), Discarded.end());
  // Descriptions are borrowed across classes (a derived class lists its
  // parent's): none may be reached through a freed class.
  for (TClassDeclaration* Class : Discarded)
    if (TParamInfoList* Params = Class->GetParamInfoList()) Params->Clear();
  for (TClassDeclaration* Class : Discarded) delete Class;
  for (TClassDeclaration* Class : Discarded) FDiscarding.erase(Class);
}

void TClassCompilerCache::Release(TClassDeclaration* Class) {
  if (Class == nullptr) return;
  TClassDeclaration* Freed = nullptr;
  {
    std::lock_guard Guard(FLock);
    if (Class->GetRefCount() <= 0) {
      assert(false && "a class was given back more often than it was taken");
      return;
    }
    // A class of a failed compile is freed by the compile that made it.
    if (Class->DecrementRefCount() == 0 && FDiscarding.count(Class) == 0) {
      const int32_t Index = IndexOf(Class);
      if (Index >= 0) {
        FItems.erase(FItems.begin() + Index);
        Freed = Class;
      }
    }
  }
  delete Freed;
}

void TClassCompilerCache::ReleaseList(TClassDeclarationList* List) {
  if (List == nullptr) return;
  std::lock_guard Guard(FLock);
  // Each class's own Release: built-in classes are never given back.
  for (int32_t I = 0; I < List->GetCount(); ++I) List->GetItem(I)->Release();
}

namespace {

void MarkPlugInClassesStale(TParamList* Params) {
  if (Params == nullptr) return;
  for (int32_t I = 0; I < Params->GetCount(); ++I) {
    auto* PlugIn = dynamic_cast<TClassParam*>(Params->GetParam(I));
    if (PlugIn == nullptr) continue;
    if (TClassParamReference* Reference = PlugIn->GetReference())
      if (auto* Class = dynamic_cast<TClassDeclaration*>(Reference->GetClass())) Class->MarkStale();
    MarkPlugInClassesStale(PlugIn->GetSubParams());
  }
}

}  // namespace

void TClassCompilerCache::BeginInvalidate(TClassDeclarationList* ClassList, TParamList* Params) {
  Lock();
  try {
    if (ClassList != nullptr)
      for (int32_t I = 0; I < ClassList->GetCount(); ++I) ClassList->GetItem(I)->MarkStale();
    MarkPlugInClassesStale(Params);
  } catch (...) {
    Unlock();
    throw;
  }
}

TClassCompilerCache* ClassCompilerCache() {
  static TClassCompilerCache Cache;
  return &Cache;
}

namespace {
// The declarations reach the cache through their module's hook.
const bool CacheInstalled = [] {
  if (GetClassCompilerCache() == nullptr) SetClassCompilerCache(ClassCompilerCache());
  return true;
}();
}  // namespace

// ---------------------------------------------------------------------------
// TClassResolver

int32_t TAvailableClassInfo::GetClass(TClassDeclarationList* ClassList, IClassRequester* Requester,
                                      const std::shared_ptr<IParserListener>& Listener) {
  return ClassCompilerCache()->GetClass(ClassList, FFile, FName, Requester, Listener, FEntryIndex);
}

TClassResolver::TClassResolver(TClassDeclarationList* ClassList, TEntryFile* File,
                               std::shared_ptr<IParserListener> Listener)
    : FClassList(ClassList), FListener(std::move(Listener)) {
  if (ClassList == nullptr) throw EInternalCompilerError("A class resolver needs a class list");
  const int32_t Count = GetSystemClassCount();
  for (int32_t I = 0; I < Count; ++I) ClassList->AddDeclaration(GetSystemClass(I));
  AddClassLibrary(File);
}

TClassResolver::~TClassResolver() {
  for (size_t I = 1; I < FFiles.size(); ++I)
    if (FFiles[I] != nullptr) FFiles[I]->Release();
}

void TClassResolver::AddClassLibrary(TEntryFile* File) {
  FFiles.push_back(File);
  if (File == nullptr) return;
  TEntryReadGuard Guard(*File);
  File->Scan();
  for (int32_t I = 0; I < File->GetCount(); ++I) {
    TEntryData* Entry = File->GetEntry(I);
    if (Entry->GetKind() == ekClass)
      FAvailable.Add(std::make_unique<TAvailableClassInfo>(File, I, UpperCase(Entry->GetName())));
  }
}

namespace {

// A name with a ".." component would climb out of the folder it is looked
// for in; formula files come from downloads and render clients.
bool ClimbsOutOfFolder(const std::string& FileName) {
  size_t Start = 0;
  for (;;) {
    const size_t End = FileName.find_first_of("/\\", Start);
    const std::string_view Part =
        std::string_view(FileName).substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    if (Part == "..") return true;
    if (End == std::string::npos) return false;
    Start = End + 1;
  }
}

std::vector<std::string> CurrentFormulaFolders() {
  std::vector<std::string> Folders;
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return Folders;
  Manager->Lock();
  try {
    const TStringList& Configured = Manager->GetFolder()->GetFormulaFolders();
    for (int32_t I = 0; I < Configured.GetCount(); ++I) Folders.push_back(Configured[I]);
  } catch (...) {
    Manager->Unlock();
    throw;
  }
  Manager->Unlock();
  return Folders;
}

}  // namespace

void TClassResolver::AddImport(const std::string& FileName, const TSourcePosition& Position) {
  std::string Name = FileName;
  if (FListener) FListener->ResolveFileName(Name);
  std::string Path;
  if (TFileManager::IsVirtualName(Name)) {
    Path = Name;
  } else if (!Name.empty() && !ClimbsOutOfFolder(Name)) {
    for (const std::string& Folder : CurrentFormulaFolders()) {
      Path = FindFileInTree(Folder, Name);
      if (!Path.empty()) break;
    }
  }
  if (Path.empty()) throw ECompileError(ceImportFileNotFound, Position);
  TEntryFile* File;
  try {
    File = FileManager()->OpenFile(Path, efOpenExisting).Detach();
  } catch (const EEntryError&) {
    // An in-memory file that the request did not bring.
    throw ECompileError(ceImportFileNotFound, Position);
  }
  AddClassLibrary(File);
}

int32_t TClassResolver::FindClassIndex(const std::string& Name, IClassRequester* Requester) {
  const int32_t Index = FClassList->IndexOfName(Name);
  if (Index >= 0) return Index;
  const int32_t Available = FAvailable.IndexOfName(UpperCase(Name));
  if (Available < 0) return -1;
  return FAvailable.GetInfo(Available)->GetClass(FClassList, Requester, FListener);
}

int32_t TClassResolver::ResolveClassIndex(const std::string& Name, const TSourcePosition& Position,
                                          IClassRequester* Requester) {
  const int32_t Index = FindClassIndex(Name, Requester);
  if (Index < 0) throw ECompileError(ceClassNotDeclared, Position);
  return Index;
}

TClassDeclaration* TClassResolver::ResolveClass(const std::string& Name, const TSourcePosition& Position,
                                                IClassRequester* Requester) {
  return FClassList->GetItem(ResolveClassIndex(Name, Position, Requester));
}

int32_t TClassResolver::AddClass(TClassDeclaration* Class) {
  const int32_t Index = FClassList->IndexOf(Class);
  if (Index >= 0) return Index;
  return FClassList->AddDeclaration(Class);
}

void TClassResolver::InheritClassList(TClassDeclarationList* ParentClasses) {
  if (ParentClasses == nullptr) return;
  const int32_t BuiltIn = GetSystemClassCount();
  if (ParentClasses->GetCount() <= BuiltIn) return;
  TClassDeclaration* First = FClassList->GetCount() > BuiltIn ? FClassList->GetItem(BuiltIn) : nullptr;
  // A master list holds one reference per entry; they are given back only
  // once everything is entered again, so no class reaches 0 in between.
  std::vector<TClassDeclaration*> Emptied;
  if (dynamic_cast<TMasterClassDeclarationList*>(FClassList) != nullptr)
    for (int32_t I = 0; I < FClassList->GetCount(); ++I) Emptied.push_back(FClassList->GetItem(I));
  auto GiveBack = [&Emptied] {
    for (TClassDeclaration* Class : Emptied) Class->Release();
  };
  FClassList->Clear();
  try {
    for (int32_t I = 0; I < ParentClasses->GetCount(); ++I) FClassList->AddDeclaration(ParentClasses->GetItem(I));
    // The parent itself, under its name as the parent's list does not hold
    // it; the very declaration, so it stays the one the compile resolved.
    if (First != nullptr && FClassList->IndexOfName(First->GetName()) < 0) FClassList->AddDeclaration(First);
  } catch (...) {
    GiveBack();
    throw;
  }
  GiveBack();
}

void TClassResolver::ResolveVariableClass(TVariableStorage* Variable) {
  if (Variable == nullptr || Variable->GetVarType() != tyObject || Variable->GetVarClass() != nullptr) return;
  Variable->SetVarClass(ResolveClass(Variable->GetVarClassName(), Variable->GetPosition()));
}

void TClassResolver::ResolveFunctionClasses(TFunctionDeclaration* Function) {
  if (Function == nullptr) return;
  if (Function->GetReturnType() == tyObject && Function->GetReturnClass() == nullptr)
    Function->SetReturnClass(ResolveClass(Function->GetReturnClassName(), Function->GetPosition()));
  for (int32_t I = 0; I < Function->GetParamCount(); ++I)
    ResolveVariableClass(Function->GetVariables()->GetVariable(I));
}

// ---------------------------------------------------------------------------
// TConcreteClassParamReference

TConcreteClassParamReference::~TConcreteClassParamReference() = default;

std::unique_ptr<TConcreteClassParamReference> TConcreteClassParamReference::CreateForClass(TClassDeclaration* Class) {
  if (Class == nullptr) throw EInternalCompilerError("A class declaration is required");
  std::unique_ptr<TConcreteClassParamReference> Reference(new TConcreteClassParamReference());
  Reference->FUsedClasses = std::make_unique<TClassDeclarationList>();
  Reference->FUsedClasses->AddDeclaration(Class);
  Reference->FClassDecl = Class;
  return Reference;
}

std::unique_ptr<TConcreteClassParamReference> TConcreteClassParamReference::CreateCopy(
    TConcreteClassParamReference* Source) {
  if (Source == nullptr) throw EInternalCompilerError("A class reference is required");
  std::unique_ptr<TConcreteClassParamReference> Reference(new TConcreteClassParamReference());
  Reference->FUsedClasses = std::make_unique<TMasterClassDeclarationList>();
  Reference->FUsedClasses->AddDeclaration(Source->FClassDecl);
  Reference->FClassDecl = Source->FClassDecl;
  return Reference;
}

std::unique_ptr<TConcreteClassParamReference> TConcreteClassParamReference::CreateFromEntry(
    TEntryFile* File, const std::string& ClassName, const std::shared_ptr<IParserListener>& Listener) {
  if (File == nullptr) throw EInternalCompilerError("A class is made from an entry file");
  std::unique_ptr<TConcreteClassParamReference> Reference(new TConcreteClassParamReference());
  Reference->FUsedClasses = std::make_unique<TMasterClassDeclarationList>();
  const int32_t Index = ClassCompilerCache()->GetClass(Reference->FUsedClasses.get(), File, ClassName, nullptr,
                                                       Listener, -1);
  if (Index < 0) throw EEntryError(DescribeEntry(File->GetFileName(), ClassName, ekClass, edaFormulaAuthor));
  Reference->FClassDecl = Reference->FUsedClasses->GetItem(Index);
  return Reference;
}

bool TConcreteClassParamReference::Matches(const std::string& FileName, const std::string& ClassName) {
  return FClassDecl->GetFileName() == FileName && FClassDecl->GetName() == ClassName &&
         !FUsedClasses->AnyOutOfDate();
}

void TConcreteClassParamReference::EmbedEntries(TEmbeddedEntryWriter* Writer) {
  FUsedClasses->EmbedEntries(Writer);
}

std::unique_ptr<TClassParamReference> TConcreteClassParamReference::Clone(ICompilerContext* Context) {
  const std::string FileName = FClassDecl->GetFileName();
  if (FileName.empty()) return CreateForClass(FClassDecl);
  std::shared_ptr<IParserListener> Listener = Context != nullptr ? Context->GetListener() : nullptr;
  if (Listener) return CreateClassParamReference(FileName, FClassDecl->GetName(), Listener);
  return CreateCopy(this);
}

std::unique_ptr<TConcreteClassParamReference> CreateClassParamReference(
    const std::string& FileName, const std::string& ClassName, const std::shared_ptr<IParserListener>& Listener) {
  TEntryFileHandle File = FileManager()->OpenFile(FileName, efOpenExisting);
  return TConcreteClassParamReference::CreateFromEntry(File.Get(), ClassName, Listener);
}

std::unique_ptr<TConcreteClassParamReference> CreateClassParamReferenceQuiet(const std::string& FileName,
                                                                             const std::string& ClassName) {
  try {
    return CreateClassParamReference(FileName, ClassName, std::make_shared<TBackgroundParserListener>());
  } catch (const ECompileError&) {
    return nullptr;
  }
}

namespace {

// The messages of a plug-in compile are filed under this object. It lives as
// long as the program, so the error manager never holds a freed source that a
// later object could be mistaken for.
TObject* ReportingSource() {
  static TObject Source;
  return &Source;
}

}  // namespace

std::unique_ptr<TConcreteClassParamReference> CreateClassParamReferenceReporting(const std::string& FileName,
                                                                                 const std::string& ClassName) {
  TErrorManager* Manager = GetErrorManager();
  TObject* Source = ReportingSource();
  Manager->SetSource(Source, DescribeEntry(FileName, ClassName, ekClass, edaFormulaAuthor));
  Manager->BeginCompile(Source);
  std::unique_ptr<TConcreteClassParamReference> Reference;
  try {
    Reference = CreateClassParamReference(FileName, ClassName, std::make_shared<TClassParserListener>(Source));
  } catch (const ECompileError& E) {
    Manager->AddError(Source, E.GetCode(), E.GetPosition(), E.GetMessage(), E.GetDescription());
    return nullptr;
  }
  Manager->EndCompile(Source);
  return Reference;
}
