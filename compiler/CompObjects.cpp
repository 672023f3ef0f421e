/*
 * Holds the compiler's declarations of variables, functions and classes, and the lists that number
 * and find them. Variable and function lists chain to a parent list, and an index counts the
 * parent's entries as well as the own ones. Variables carry a stack of assignment states that the
 * branch calls of their list push, advance and pop. A class gets its name and implicit functions
 * from SetName, joins the class-compiler cache when loaded from an entry, and is later checked for
 * staleness along its used classes under the cache's lock.
 */
#include "compiler/CompObjects.h"

#include <cassert>
#include <mutex>
#include <unordered_set>

#include "compiler/CompErrors.h"
#include "entries/CompEntriesStream.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// TVariableStorage

TVariableStorage::TVariableStorage(const std::string& Name, const TSourcePosition& Position, TVariableType Type)
    : FName(Name), FPosition(Position), FVarType(Type) {}

// A null Class still gives an object variable, with neither a class nor a class name set here.
std::unique_ptr<TVariableStorage> TVariableStorage::CreateForClass(const std::string& Name,
                                                                   const TSourcePosition& Position,
                                                                   TClassDeclaration* Class) {
  auto Variable = std::make_unique<TVariableStorage>(Name, Position, tyObject);
  Variable->FVarClass = Class;
  if (Class != nullptr) Variable->FVarClassName = Class->GetName();
  return Variable;
}

std::unique_ptr<TVariableStorage> TVariableStorage::CreateForClassName(const std::string& Name,
                                                                       const TSourcePosition& Position,
                                                                       const std::string& ClassName) {
  auto Variable = std::make_unique<TVariableStorage>(Name, Position, tyObject);
  Variable->FVarClassName = ClassName;
  return Variable;
}

std::unique_ptr<TVariableStorage> TVariableStorage::CreateAssigned(const std::string& Name, TVariableType Type) {
  auto Variable = std::make_unique<TVariableStorage>(Name, TSourcePosition{}, Type);
  Variable->FRead = true;
  Variable->MarkAssigned();
  return Variable;
}

// Objects, by-reference variables and dynamic arrays are held as an address, whatever the declared
// type. A const tyFloat parameter is therefore stored as tyPointer once FinishParameters has
// marked it vfByReference.
TVariableType TVariableStorage::GetStorageType() const {
  if (FVarType == tyObject || FFlags.Contains(vfByReference) || FFlags.Contains(vfDynamicArray)) return tyPointer;
  return FVarType;
}

// Collapses the stack to one assigned entry at level 0. The stack must not be empty here, since
// end() - 1 is formed without a check; PopState keeps to this by refilling an emptied stack.
void TVariableStorage::ResetAssigned() {
  FAssignState.erase(FAssignState.begin(), FAssignState.end() - 1);
  FAssignState.back() = TAssignState{0, true};
  FStateLevel = 0;
}

// FStateLevel names the branch level of the top entry. A variable skipped here keeps its lower
// level, so NextBranchState and PopState for the skipped level do not match and leave it alone.
void TVariableStorage::PushState(int32_t Level) {
  // A value assigned before the branch stays assigned inside it.
  if (IsAssigned()) return;
  FAssignState.push_back(TAssignState{});
  FStateLevel = Level;
}

void TVariableStorage::NextBranchState(int32_t Level) {
  if (FStateLevel != Level) return;
  TAssignState& Top = FAssignState.back();
  if (Top.Assigned) ++Top.BranchHits;
  Top.Assigned = false;
}

// BranchCount is the number of NextBranch calls, one less than the branches, because the last
// branch ends here and is judged by Removed.Assigned. When two branches both assign, BranchCount
// and BranchHits are 1 and the variable becomes assigned; a single branch has BranchCount 0, so
// its assignment is dropped.
void TVariableStorage::PopState(int32_t Level, int32_t BranchCount) {
  if (FStateLevel != Level) return;
  const TAssignState Removed = FAssignState.back();
  FAssignState.pop_back();
  if (FAssignState.empty()) FAssignState.push_back(TAssignState{});
  // Assigned after the construct only when every branch assigned it.
  if (BranchCount > 0 && BranchCount == Removed.BranchHits && Removed.Assigned) FAssignState.back().Assigned = true;
  --FStateLevel;
}

// ---------------------------------------------------------------------------
// TVariableList

std::string THashedVariableList::GetItemKey(TObject* Item) {
  return UpperCase(static_cast<TVariableStorage*>(Item)->GetName());
}

TVariableList::TVariableList() = default;

TVariableStorage* TVariableList::Add(std::unique_ptr<TVariableStorage> Variable) {
  if (!Variable) throw EInternalCompilerError("A variable is required");
  TVariableStorage* Added = Variable.get();
  Added->SetIndex(GetCount());
  FItems.Add(std::move(Variable));
  // A variable declared inside open branches needs an entry for each open level. Without them its
  // level would not match, and an assignment in one branch would still count after the construct.
  for (int32_t Level = 1; Level <= FBranchLevel; ++Level) Added->PushState(Level);
  return Added;
}

// The own list is searched before its parents, so an inner variable hides an outer one of the same
// name, whatever the letter case.
TVariableStorage* TVariableList::Find(const std::string& Name) {
  for (TVariableList* List = this; List != nullptr; List = List->FParent) {
    const int32_t Index = List->FItems.IndexOfName(UpperCase(Name));
    if (Index >= 0) return List->FItems.GetVariable(Index);
  }
  return nullptr;
}

int32_t TVariableList::GetCount() const {
  return FItems.GetCount() + (FParent != nullptr ? FParent->GetCount() : 0);
}

// With 3 variables in the parent, index 2 is answered by the parent and index 4 is the own
// variable at 4 - 3 = 1. Stored indexes are fixed by Add, so the parent list must not grow once
// this list has variables.
TVariableStorage* TVariableList::GetVariable(int32_t Index) const {
  const int32_t ParentCount = FParent != nullptr ? FParent->GetCount() : 0;
  if (Index >= 0 && Index < ParentCount) return FParent->GetVariable(Index);
  return FItems.GetVariable(Index - ParentCount);
}

bool TVariableList::IsOuter(const TVariableStorage* Variable) const {
  return FParent != nullptr && Variable->GetIndex() < FParent->GetCount();
}

// Only the own variables are tracked; those of the parent list get no state here. The 0 pushed
// counts the NextBranch calls of this construct, apart from those of enclosing ones.
void TVariableList::BeginBranches() {
  ++FBranchLevel;
  FBranchStack.push_back(0);
  for (int32_t I = 0; I < FItems.GetCount(); ++I) FItems.GetVariable(I)->PushState(FBranchLevel);
}

void TVariableList::NextBranch() {
  if (FBranchLevel == 0) throw EInternalCompilerError("NextBranch outside a branch");
  ++FBranchStack.back();
  for (int32_t I = 0; I < FItems.GetCount(); ++I) FItems.GetVariable(I)->NextBranchState(FBranchLevel);
}

void TVariableList::EndBranches() {
  if (FBranchLevel == 0) throw EInternalCompilerError("EndBranches outside a branch");
  const int32_t Count = FBranchStack.back();
  FBranchStack.pop_back();
  // The level is lowered after this loop, since PopState must be given the level under which the
  // states were pushed.
  for (int32_t I = 0; I < FItems.GetCount(); ++I) FItems.GetVariable(I)->PopState(FBranchLevel, Count);
  --FBranchLevel;
}

// ---------------------------------------------------------------------------
// TFunctionDeclaration

TFunctionDeclaration::TFunctionDeclaration(const std::string& Name, const TSourcePosition& Position,
                                           TVariableType ReturnType)
    : FName(Name), FPosition(Position), FReturnType(ReturnType), FVariables(std::make_unique<TVariableList>()) {}

TFunctionDeclaration::~TFunctionDeclaration() = default;

std::unique_ptr<TFunctionDeclaration> TFunctionDeclaration::CreateForClassName(const std::string& Name,
                                                                               const TSourcePosition& Position,
                                                                               const std::string& ClassName) {
  auto Function = std::make_unique<TFunctionDeclaration>(Name, Position, tyObject);
  Function->FReturnClassName = ClassName;
  return Function;
}

std::unique_ptr<TFunctionDeclaration> TFunctionDeclaration::CreateForClass(const std::string& Name,
                                                                           const TSourcePosition& Position,
                                                                           TClassDeclaration* Class) {
  auto Function = std::make_unique<TFunctionDeclaration>(Name, Position, tyObject);
  Function->FReturnClass = Class;
  if (Class != nullptr) Function->FReturnClassName = Class->GetName();
  return Function;
}

// Call this while the list holds the parameters and nothing else: the count taken at the end does
// not include locals added later. Parameters start out assigned, as the caller supplies their
// values.
void TFunctionDeclaration::FinishParameters() {
  const THashedVariableList& Params = FVariables->GetItems();
  for (int32_t I = 0; I < Params.GetCount(); ++I) {
    TVariableStorage* Param = Params.GetVariable(I);
    Param->ResetAssigned();
    Param->SetRead(true);
    const TVariableType Type = Param->GetVarType();
    if (Param->GetFlags().Contains(vfConst) && (Type == tyComplex || Type == tyFloat || Type == tyColor)) {
      TVariableFlags Flags = Param->GetFlags();
      Param->SetFlags(Flags.Include(vfByReference));
    }
  }
  FParamCount = FVariables->GetCount();
}

// ---------------------------------------------------------------------------
// TFunctionList

std::string THashedFunctionList::GetItemKey(TObject* Item) {
  return UpperCase(static_cast<TFunctionDeclaration*>(Item)->GetName());
}

TFunctionDeclaration* TFunctionList::Add(std::unique_ptr<TFunctionDeclaration> Function) {
  if (!Function) throw EInternalCompilerError("A function is required");
  TFunctionDeclaration* Added = Function.get();
  Added->SetIndex(GetCount());
  FItems.Add(std::move(Function));
  if (Added->IsVirtual()) Added->SetSlot(FNextSlot++);
  return Added;
}

TFunctionDeclaration* TFunctionList::Find(const std::string& Name) {
  for (TFunctionList* List = this; List != nullptr; List = List->FParent) {
    const int32_t Index = List->FItems.IndexOfName(UpperCase(Name));
    if (Index >= 0) return List->FItems.GetFunction(Index);
  }
  return nullptr;
}

// A class has its own implicit constructor and destructor at 0 and 1, so the parent's pair is not
// counted: 4 own entries and a parent count of 5 make 4 + 5 - 2 = 7.
int32_t TFunctionList::GetCount() const {
  return FItems.GetCount() + (FParent != nullptr ? FParent->GetCount() - 2 : 0);
}

TFunctionDeclaration* TFunctionList::GetFunction(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  const int32_t Own = GetOwnIndex(Index);
  if (Own >= 0) return FItems.GetFunction(Own);
  return FParent->GetFunction(Index);
}

// Positions 0 and 1 are the own implicit functions, then come the parent's others, then the rest
// of the own. With a parent count of 5, index 4 gives -1, meaning inherited, and index 5 gives 5 -
// 5 + 2 = 2.
int32_t TFunctionList::GetOwnIndex(int32_t Index) const {
  if (Index < 2 || FParent == nullptr) return Index;
  const int32_t Own = Index - FParent->GetCount();
  return Own < 0 ? -1 : Own + 2;
}

TFunctionDeclaration* TFunctionList::GetConstructor() const {
  if (FUserConstructor != nullptr) return FUserConstructor;
  return FParent != nullptr ? FParent->GetConstructor() : nullptr;
}

TFunctionDeclaration* TFunctionList::FindInherited(TFunctionDeclaration* Function) {
  if (FParent == nullptr) return nullptr;
  // A user constructor is matched by its role: it is named after its class, so a search by name
  // would miss the parent's.
  if (Function == FUserConstructor) return FParent->GetConstructor();
  return FParent->Find(Function->GetName());
}

// Run this once, when the parent is complete and the own functions are added. Delta moves the own
// functions behind the parent's: with a parent count of 5 it is 3, so index 2 becomes 5, which
// GetOwnIndex maps back to 2. A second run would shift them again.
void TFunctionList::InheritFrom(TFunctionList* Parent) {
  if (Parent == nullptr) throw EInternalCompilerError("InheritFrom needs a parent list");
  FParent = Parent;
  const int32_t Delta = Parent->GetCount() - 2;
  FNextSlot = Parent->GetNextSlot();
  for (int32_t I = 2; I < FItems.GetCount(); ++I) {
    TFunctionDeclaration* Function = FItems.GetFunction(I);
    Function->SetIndex(Function->GetIndex() + Delta);
    TFunctionDeclaration* Inherited = FindInherited(Function);
    // An override takes the slot of the virtual method it replaces, so a call through that slot
    // reaches the descendant's version. Other functions get fresh slots behind the parent's,
    // replacing those Add gave out.
    if (Inherited != nullptr && Inherited->IsVirtual()) {
      if (!Function->IsVirtual()) throw ECompileError(ceInvalidOverride, Function->GetPosition());
      Function->SetSlot(Inherited->GetSlot());
    } else {
      Function->SetSlot(FNextSlot++);
    }
  }
}

// ---------------------------------------------------------------------------
// Module services: file ages and the class-compiler cache

namespace {

std::atomic<IFileAgeSource*> FileAgeSource{nullptr};
std::atomic<IClassCompilerCache*> InstalledClassCompilerCache{nullptr};

// The cache's lock when one is installed; without a cache no other thread
// can hold the declaration.
class TCacheGuard {
public:
  // The pointer is kept so that the destructor unlocks the cache that was locked, even if another
  // is installed meanwhile. The lock must allow nesting within one thread, because IsUpToDate
  // calls itself for used classes while holding it.
  TCacheGuard() : FCache(GetClassCompilerCache()) {
    if (FCache != nullptr) FCache->Lock();
  }
  ~TCacheGuard() {
    if (FCache != nullptr) FCache->Unlock();
  }
  TCacheGuard(const TCacheGuard&) = delete;
  TCacheGuard& operator=(const TCacheGuard&) = delete;

private:
  IClassCompilerCache* FCache;
};

IClassCompilerCache& RequireCache() {
  IClassCompilerCache* Cache = GetClassCompilerCache();
  if (Cache == nullptr) throw EInternalCompilerError("No class-compiler cache is installed");
  return *Cache;
}

}  // namespace

IFileAgeSource* SetFileAgeSource(IFileAgeSource* Source) { return FileAgeSource.exchange(Source); }

TFileAge GetClassFileAge(const std::string& FileName) {
  if (IFileAgeSource* Source = FileAgeSource.load()) return Source->GetFileAge(FileName);
  return FileAge(FileName);
}

IClassCompilerCache* SetClassCompilerCache(IClassCompilerCache* Cache) { return InstalledClassCompilerCache.exchange(Cache); }

IClassCompilerCache* GetClassCompilerCache() { return InstalledClassCompilerCache.load(); }

// ---------------------------------------------------------------------------
// TClassDeclaration

TClassDeclaration::~TClassDeclaration() = default;

bool TClassDeclaration::InheritsFrom(TAbstractClassDeclaration* Class) {
  if (Class == nullptr) return false;
  // A parent chain that loops (an inheritance cycle the front end has not
  // refused yet) ends the walk instead of running forever.
  std::unordered_set<TClassDeclaration*> Seen;
  for (TClassDeclaration* Current = this; Current != nullptr; Current = Current->GetParent()) {
    if (Current == Class) return true;
    if (!Seen.insert(Current).second) return false;
  }
  return false;
}

void TClassDeclaration::Release() { RequireCache().Release(this); }

void TClassDeclaration::LoadFromEntry(IClassEntryFile* File, TEntryStream* Reader, IClassRequester* Requester,
                                      const std::shared_ptr<IParserListener>&) {
  if (File == nullptr || Reader == nullptr) throw EInternalCompilerError("A class is loaded from a file and a reader");
  // File, age and name are set before the class enters the cache, because Matches compares them.
  // The requester is told last, when the class is already cached.
  FFileName = File->GetFileName();
  FFileAge = File->GetCurrentAge();
  SetName(Reader->GetEntryName());
  RequireCache().Add(this);
  if (Requester != nullptr) Requester->ClassCreated(this);
}

void TClassDeclaration::SetName(const std::string& Name) {
  FName = Name;
  FClassId = std::make_shared<TClassId>(Name);
  // GetFunctions is virtual, so the descendant must have made its list before SetName runs. That
  // list must be empty: the constructor and destructor added here have to land at positions 0 and
  // 1, on which the numbering in TFunctionList relies. So SetName runs once per class.
  TFunctionList* Functions = GetFunctions();
  if (Functions == nullptr) throw EInternalCompilerError("A class needs a function list");

  auto Constructor = TFunctionDeclaration::CreateForClass("", TSourcePosition{}, this);
  Constructor->SetFlags({ffConstructor});
  Constructor->FinishParameters();
  Functions->Add(std::move(Constructor));

  auto Destructor = std::make_unique<TFunctionDeclaration>("", TSourcePosition{}, tyUnknown);
  Destructor->SetFlags({ffDestructor});
  Destructor->FinishParameters();
  Functions->Add(std::move(Destructor));
}

// A class without a file name has nothing to compare and is not out of date. Any difference in age
// counts, older or newer.
bool TClassDeclaration::IsOutOfDate() {
  if (FFileName.empty()) return false;
  return GetClassFileAge(FFileName) != FFileAge || IsStale();
}

// A stale result is remembered in StaleBit but a good one is not, so file ages are asked again on
// the next call. If A and B use each other and neither file changed, A sets its CheckBit and asks
// B, B asks A, and A answers true at once.
bool TClassDeclaration::IsUpToDate() {
  TCacheGuard Guard;
  bool Result = !IsStale();
  // A class whose check is already running (a cycle of uses) answers what
  // it knows so far, which ends the recursion.
  if (!Result || FFileName.empty() || (FStateFlags.load() & CheckBit) != 0) return Result;
  FStateFlags.fetch_or(CheckBit);
  try {
    Result = !IsOutOfDate();
    if (Result)
      if (TClassDeclarationList* Used = GetUsedClasses())
        for (int32_t I = 0; I < Used->GetCount(); ++I)
          if (!Used->GetItem(I)->IsUpToDate()) {
            Result = false;
            break;
          }
  } catch (...) {
    // If the bit stayed set, later calls would return early without checking the file or the used
    // classes.
    FStateFlags.fetch_and(static_cast<uint8_t>(~CheckBit));
    throw;
  }
  if (!Result) FStateFlags.fetch_or(StaleBit);
  FStateFlags.fetch_and(static_cast<uint8_t>(~CheckBit));
  return Result;
}

// The names are compared first, so file ages are asked only for a class that fits.
bool TClassDeclaration::Matches(const std::string& FileName, const std::string& ClassName) {
  return SameText(FFileName, FileName) && SameText(FName, ClassName) && IsUpToDate();
}

void TClassDeclaration::MarkStale() {
  if (FFileName.empty()) return;
  // The lock keeps the store, which also drops CheckBit, from landing in the middle of another
  // thread's check.
  TCacheGuard Guard;
  FStateFlags.store(StaleBit);
}

// ---------------------------------------------------------------------------
// Class lists

std::string THashedClassList::GetItemKey(TObject* Item) {
  return UpperCase(static_cast<TClassDeclaration*>(Item)->GetName());
}

int32_t TClassDeclarationList::AddDeclaration(TClassDeclaration* Class) {
  if (Class == nullptr) throw EInternalCompilerError("A class declaration is required");
  return FItems.Add(Class);
}

int32_t TClassDeclarationList::IndexOf(const TClassDeclaration* Class) {
  if (Class == nullptr) return -1;
  // The hash finds the newest class of a name; an older one of the same
  // name is found by walking the list.
  const int32_t ByName = IndexOfName(const_cast<TClassDeclaration*>(Class)->GetName());
  if (ByName >= 0 && GetItem(ByName) == Class) return ByName;
  for (int32_t I = 0; I < GetCount(); ++I)
    if (GetItem(I) == Class) return I;
  return -1;
}

int32_t TClassDeclarationList::IndexOfName(const std::string& Name) { return FItems.IndexOfName(UpperCase(Name)); }

TClassDeclaration* TClassDeclarationList::FindByName(const std::string& Name) {
  const int32_t Index = IndexOfName(Name);
  return Index >= 0 ? GetItem(Index) : nullptr;
}

// Unlike IsUpToDate, this neither follows the uses of the listed classes nor records a stale
// result.
bool TClassDeclarationList::AnyOutOfDate() {
  for (int32_t I = 0; I < GetCount(); ++I)
    if (GetItem(I)->IsOutOfDate()) return true;
  return false;
}

void TClassDeclarationList::EmbedEntries(TEmbeddedEntryWriter* Writer) {
  for (int32_t I = 0; I < GetCount(); ++I) GetItem(I)->EmbedEntry(Writer);
}

// An empty list holds no references, so it can go without a cache; otherwise the cache must
// outlive the list.
TMasterClassDeclarationList::~TMasterClassDeclarationList() {
  if (GetCount() == 0) return;
  IClassCompilerCache* Cache = GetClassCompilerCache();
  assert(Cache != nullptr && "a master class list holding references needs the class-compiler cache");
  if (Cache != nullptr) Cache->ReleaseList(this);
}

// Adds Class and, by recursion, the classes it uses, with one reference for each. If A uses B and
// C, and B uses C, the list ends with three classes: the second meeting with C returns its
// existing index and counts nothing.
int32_t TMasterClassDeclarationList::AddDeclaration(TClassDeclaration* Class) {
  if (Class == nullptr) throw EInternalCompilerError("A class declaration is required");
  const int32_t Existing = IndexOf(Class);
  if (Existing >= 0) return Existing;
  // The reference is counted before the insertion and given back if that raises, so the counts
  // match the list's contents. The qualified call below inserts this class alone, without its
  // uses.
  Class->IncrementRefCount();
  int32_t Index;
  try {
    Index = TClassDeclarationList::AddDeclaration(Class);
  } catch (...) {
    Class->DecrementRefCount();
    throw;
  }
  // The class is in the list before its uses are added, so a cycle of uses
  // meets it and stops.
  if (TClassDeclarationList* Used = Class->GetUsedClasses())
    for (int32_t I = 0; I < Used->GetCount(); ++I) AddDeclaration(Used->GetItem(I));
  return Index;
}
