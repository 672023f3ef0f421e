/*
 * Keeps compiled class declarations so that a class of an entry file is compiled once and shared
 * by the compiles that ask for it. GetClass is the centre: it looks for an up-to-date declaration,
 * otherwise reads the entry, has the registered maker build one and puts it into the caller's
 * list. The cache lock is held throughout, and serial numbers tell which declarations a failed
 * compile added. Class parameter references sit on top and hold a class through a list, counted or
 * not. Built-in classes live in a separate registry under its own lock. A class compiler must be
 * registered before the first compile.
 */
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

// Owns the built-in classes in order of registration. The functions here only append, so an index,
// once valid, keeps naming the same class, and the returned pointers survive growth of the vector
// because it stores owners, not objects.
struct TSystemClassRegistry {
  std::mutex Lock;
  std::vector<std::unique_ptr<TClassDeclaration>> Classes;
};

// Built on first call, so classes can be registered from static initialisers of other modules
// whatever order those run in.
TSystemClassRegistry& SystemClasses() {
  static TSystemClassRegistry Registry;
  return Registry;
}

}  // namespace

// Answers the maker that was set before, so a caller can put it back later.
TClassCompilerClass SetClassCompilerClass(TClassCompilerClass Maker) { return ClassCompilerMaker.exchange(Maker); }

TClassCompilerClass GetClassCompilerClass() { return ClassCompilerMaker.load(); }

// Takes ownership. The first class registered becomes the root class, so the order of registration
// matters.
void RegisterSystemClass(std::unique_ptr<TClassDeclaration> Class) {
  if (!Class) throw EInternalCompilerError("A built-in class is required");
  TSystemClassRegistry& Registry = SystemClasses();
  std::lock_guard Guard(Registry.Lock);
  Registry.Classes.push_back(std::move(Class));
}

// Null as long as nothing has been registered.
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
  // Without an inner listener the name stays as it was passed in.
  if (FInner) FInner->ResolveFileName(FileName);
}

void TParserForwarder::ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Text) {
  // A warning without text gets the name of the file being compiled. When forwarders are nested,
  // the innermost one fills the text first and the outer ones pass it on unchanged, so the warning
  // names the file it arose in.
  if (FInner) FInner->ReportWarning(Code, Position, Text.empty() ? FFileName : Text);
}

void TClassParserListener::ResolveFileName(std::string& FileName) {
  // Without a reader the name is left untouched.
  if (FReader != nullptr) FReader->ResolveFileName(FileName);
}

void TClassParserListener::ReportWarning(TCompileWarning Code, const TSourcePosition& Position,
                                         const std::string& Text) {
  GetErrorManager()->AddWarning(FSource, Code, Position, Text);
}

// ---------------------------------------------------------------------------
// TClassCompilerCache

TClassCompilerCache::~TClassCompilerCache() {
  // The installed cache can only be learned by swapping it out. If it was another one, it goes
  // straight back; if it was this one, the hook stays empty and no longer points to a destroyed
  // object.
  IClassCompilerCache* Installed = SetClassCompilerCache(nullptr);
  if (Installed != this) SetClassCompilerCache(Installed);
}

// Compares addresses, not names, since an out-of-date declaration and its replacement can be
// cached side by side under one name. The caller holds FLock.
int32_t TClassCompilerCache::IndexOf(TClassDeclaration* Class) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].Class == Class) return static_cast<int32_t>(I);
  return -1;
}

void TClassCompilerCache::Add(TClassDeclaration* Class) {
  if (Class == nullptr) throw EInternalCompilerError("A class declaration is required");
  std::lock_guard Guard(FLock);
  if (IndexOf(Class) >= 0) return;
  // Serials keep growing and are not reused when items leave, so they still tell the order of
  // entry after erasures have shifted the positions.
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

// Answers the index of the class in Target, or -1 when the file has no class of that name. A
// failed compile throws, after the declarations it added have been discarded.
int32_t TClassCompilerCache::GetClass(TClassDeclarationList* Target, TEntryFile* File, const std::string& Name,
                                      IClassRequester* Requester, const std::shared_ptr<IParserListener>& Listener,
                                      int32_t HintIndex) {
  if (Target == nullptr || File == nullptr) throw EInternalCompilerError("A class is looked up in a file for a list");
  // Held to the end, nested compiles included: a class is compiled once, and
  // compiles on other threads wait for this one.
  std::lock_guard Guard(FLock);
  const std::string FileName = File->GetFileName();
  // A stale or changed class does not match, so it is compiled anew below. The old declaration
  // stays cached until its last reference is given back.
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].Class->Matches(FileName, Name)) return Target->AddDeclaration(FItems[I].Class);

  std::unique_ptr<TEntryStream> Reader;
  TFileAge Age;
  {
    TEntryReadGuard FileGuard(*File);
    // The age is read before the scan. If the file changes in between, the recorded age is the
    // older one, and a later comparison sees a difference instead of taking old content for
    // current.
    Age = GetClassFileAge(FileName);
    File->Scan();
    int32_t Index = -1;
    // The hint only saves a search. The entry at that position must still be a class of the right
    // name, otherwise the file is searched; -1 means no hint.
    if (HintIndex >= 0 && HintIndex < File->GetCount()) {
      TEntryData* Entry = File->GetEntry(HintIndex);
      if (Entry->GetKind() == ekClass && SameText(Entry->GetName(), Name)) Index = HintIndex;
    }
    if (Index < 0) Index = File->IndexOfEntryKind(Name, ekClass);
    if (Index < 0) return -1;
    // The file guard ends with this block, so it is not held during the compile, which may look up
    // further classes.
    Reader = TEntryStream::CreateFromEntry(*File->GetEntry(Index));
  }

  const TClassCompilerClass Maker = GetClassCompilerClass();
  if (Maker == nullptr) throw EInternalCompilerError("No class compiler is registered");
  // Every declaration added from here on belongs to this compile, nested ones included, because
  // other threads cannot add while the lock is held. With FNextSerial at 7, the class enters as 7
  // and a class it uses as 8; on failure both go and 0 to 6 stay.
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
    // From here the cache entry stands for the declaration, and Release deletes it when its count
    // falls to zero.
    Created.release();
    return Target->AddDeclaration(Class);
  } catch (...) {
    // A declaration that never reached the cache is freed with the others.
    if (Created && IndexOf(Created.get()) < 0) Add(Created.get());
    // DiscardFrom deletes the declaration through its cache entry, so the smart pointer must let
    // go first or it would be deleted twice.
    Created.release();
    DiscardFrom(FirstSerial);
    throw;
  }
}

// Removes and frees the declarations with this serial or a later one, whatever their reference
// counts. The caller holds FLock.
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
  // While a class is in this set, Release only lowers its count. Destroying one discarded class
  // can give back another, which must not be deleted there and again by the loop below.
  FDiscarding.insert(Discarded.begin(), Discarded.end());
  // Descriptions are borrowed across classes (a derived class lists its
  // parent's): none may be reached through a freed class.
  for (TClassDeclaration* Class : Discarded)
    if (TParamInfoList* Params = Class->GetParamInfoList()) Params->Clear();
  for (TClassDeclaration* Class : Discarded) delete Class;
  for (TClassDeclaration* Class : Discarded) FDiscarding.erase(Class);
}

// Lowering the count and removing the entry happen under one lock, so GetClass cannot hand out a
// declaration whose count has just reached zero. A count going from 2 to 1 leaves it cached; from
// 1 to 0 removes and frees it.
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
  // Deleted after the guard has ended. Classes given back by the destructor come through Release
  // again and take the lock for themselves.
  delete Freed;
}

void TClassCompilerCache::ReleaseList(TClassDeclarationList* List) {
  if (List == nullptr) return;
  // Held over the whole list; each nested Release locks again, which the recursive lock allows.
  std::lock_guard Guard(FLock);
  // Each class's own Release: built-in classes are never given back.
  for (int32_t I = 0; I < List->GetCount(); ++I) List->GetItem(I)->Release();
}

namespace {

// Descends into the parameters of each plug-in, so plug-ins nested inside plug-ins are marked too.
// Parameters of other kinds are skipped.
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

// Returns with the lock still held, so that no other thread can look up or compile a class until
// the caller calls Unlock. Only when marking throws is the lock given back here.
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
  // Runs during static initialisation and leaves a cache that is already installed in place.
  if (GetClassCompilerCache() == nullptr) SetClassCompilerCache(ClassCompilerCache());
  return true;
}();
}  // namespace

// ---------------------------------------------------------------------------
// TConcreteClassParamReference

TConcreteClassParamReference::~TConcreteClassParamReference() = default;

// Uses a plain list, which counts no reference, so the class must outlive this object by other
// means. Clone takes this way for classes without a file.
TConcreteClassParamReference::TConcreteClassParamReference(TClassDeclaration* Class) {
  if (Class == nullptr) throw EInternalCompilerError("A class declaration is required");
  FUsedClasses = std::make_unique<TClassDeclarationList>();
  FUsedClasses->AddDeclaration(Class);
  FClassDecl = Class;
}

std::unique_ptr<TConcreteClassParamReference> TConcreteClassParamReference::CreateForClass(TClassDeclaration* Class) {
  return std::unique_ptr<TConcreteClassParamReference>(new TConcreteClassParamReference(Class));
}

std::unique_ptr<TConcreteClassParamReference> TConcreteClassParamReference::CreateCopy(
    TConcreteClassParamReference* Source) {
  if (Source == nullptr) throw EInternalCompilerError("A class reference is required");
  std::unique_ptr<TConcreteClassParamReference> Reference(new TConcreteClassParamReference());
  // The master list takes its own references, so the copy keeps the class alive even after Source
  // is gone.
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
  // Index is the position in the list that GetClass filled, and that list already holds the
  // reference on the class.
  Reference->FClassDecl = Reference->FUsedClasses->GetItem(Index);
  return Reference;
}

bool TConcreteClassParamReference::Matches(const std::string& FileName, const std::string& ClassName) {
  // Both names are compared exactly, with regard to case. One outdated class in the list is enough
  // to fail the match.
  return FClassDecl->GetFileName() == FileName && FClassDecl->GetName() == ClassName &&
         !FUsedClasses->AnyOutOfDate();
}

void TConcreteClassParamReference::EmbedEntries(TEmbeddedEntryWriter* Writer) {
  FUsedClasses->EmbedEntries(Writer);
}

// With a listener the class is looked up again by name, so a class that is out of date is
// recompiled and the clone may hold a different declaration. Without one, the clone shares this
// declaration as it is, even if stale.
std::unique_ptr<TClassParamReference> TConcreteClassParamReference::Clone(ICompilerContext* Context) {
  const std::string FileName = FClassDecl->GetFileName();
  if (FileName.empty()) return CreateForClass(FClassDecl);
  std::shared_ptr<IParserListener> Listener = Context != nullptr ? Context->GetListener() : nullptr;
  if (Listener) return CreateClassParamReference(FileName, FClassDecl->GetName(), Listener);
  return CreateCopy(this);
}

std::unique_ptr<TConcreteClassParamReference> CreateClassParamReference(
    const std::string& FileName, const std::string& ClassName, const std::shared_ptr<IParserListener>& Listener) {
  // The handle stays in scope until the lookup and any compile have finished.
  TEntryFileHandle File = FileManager()->OpenFile(FileName, efOpenExisting);
  return TConcreteClassParamReference::CreateFromEntry(File.Get(), ClassName, Listener);
}

std::unique_ptr<TConcreteClassParamReference> CreateClassParamReferenceQuiet(const std::string& FileName,
                                                                             const std::string& ClassName) {
  try {
    // Only ECompileError becomes a null result; exceptions of other types still reach the caller.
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
  // The source gets its description before the compile starts, so messages filed under the shared
  // object carry the name of the current class.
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
