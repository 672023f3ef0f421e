#pragma once
// Symbol tables of the formula language: the variables of a scope, the
// functions and methods of a program or class with their method-table slots,
// and the class declarations with the lists that hold them.
//
// Variable and function lists belong to one compile and one thread. Class
// declarations are shared between compiles and threads through the
// class-compiler cache: their reference count changes atomically, and their
// state bits change only under the cache's lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompParameters.h"
#include "general/CommonClasses.h"
#include "platform/rtl/FileAge.h"
#include "platform/rtl/Types.h"

class IParserListener;
class TClassDeclaration;
class TClassDeclarationList;
class TEmbeddedEntryWriter;
class TEntryStream;

enum TVariableFlag : uint8_t { vfByReference, vfConst, vfDynamicArray };
constexpr int32_t VariableFlagCount = vfDynamicArray + 1;
using TVariableFlags = TSet<TVariableFlag, VariableFlagCount>;

enum TVariableScope : uint8_t { vsInstance, vsGlobal, vsLocal };

enum TFunctionFlag : uint8_t { ffGlobal, ffConst, ffStatic, ffUserConstructor, ffConstructor, ffDestructor };
constexpr int32_t FunctionFlagCount = ffDestructor + 1;
using TFunctionFlags = TSet<TFunctionFlag, FunctionFlagCount>;

// ---------------------------------------------------------------------------
// Variables

// One declared variable. It carries a stack of assignment states, one per
// open branch level at which it has not yet certainly been assigned; only
// its TVariableList drives the stack.
class TVariableStorage : public TObject {
public:
  // Not assigned, not read.
  TVariableStorage(const std::string& Name, const TSourcePosition& Position, TVariableType Type);
  // An object variable of a resolved class.
  static std::unique_ptr<TVariableStorage> CreateForClass(const std::string& Name, const TSourcePosition& Position,
                                                          TClassDeclaration* Class);
  // An object variable whose class the resolver fills in later.
  static std::unique_ptr<TVariableStorage> CreateForClassName(const std::string& Name,
                                                              const TSourcePosition& Position,
                                                              const std::string& ClassName);
  // No position; read and already assigned.
  static std::unique_ptr<TVariableStorage> CreateAssigned(const std::string& Name, TVariableType Type);

  // tyPointer for objects and for variables held by reference or as dynamic
  // arrays; the declared type otherwise.
  TVariableType GetStorageType() const;
  bool IsAssigned() const { return FAssignState.back().Assigned; }
  void MarkAssigned() { FAssignState.back().Assigned = true; }
  // Drops every branch state: assigned, at level 0.
  void ResetAssigned();

  // Branch bookkeeping; only TVariableList calls these.
  void PushState(int32_t Level);
  void NextBranchState(int32_t Level);
  void PopState(int32_t Level, int32_t BranchCount);

  int32_t GetDimensions() const { return FDimensions; }
  void SetDimensions(int32_t Value) { FDimensions = Value; }
  TVariableFlags GetFlags() const { return FFlags; }
  void SetFlags(TVariableFlags Value) { FFlags = Value; }
  const std::string& GetName() const { return FName; }
  // The number of variables visible in the scope chain when it was added.
  int32_t GetIndex() const { return FIndex; }
  void SetIndex(int32_t Value) { FIndex = Value; }
  int32_t GetStateLevel() const { return FStateLevel; }
  const TSourcePosition& GetPosition() const { return FPosition; }
  TVariableScope GetScope() const { return FScope; }
  void SetScope(TVariableScope Value) { FScope = Value; }
  bool GetRead() const { return FRead; }
  void SetRead(bool Value) { FRead = Value; }
  TClassDeclaration* GetVarClass() const { return FVarClass; }
  void SetVarClass(TClassDeclaration* Value) { FVarClass = Value; }
  const std::string& GetVarClassName() const { return FVarClassName; }
  TVariableType GetVarType() const { return FVarType; }
  void SetVarType(TVariableType Value) { FVarType = Value; }
  TMemberVisibility GetVisibility() const { return FVisibility; }
  void SetVisibility(TMemberVisibility Value) { FVisibility = Value; }

private:
  struct TAssignState {
    int32_t BranchHits = 0;
    bool Assigned = false;
  };

  int32_t FDimensions = 0;
  TVariableFlags FFlags;
  std::string FName;
  int32_t FIndex = 0;
  // back() is the top; never empty.
  std::vector<TAssignState> FAssignState{TAssignState{}};
  int32_t FStateLevel = 0;
  TSourcePosition FPosition;
  TVariableScope FScope = vsInstance;
  bool FRead = false;
  TClassDeclaration* FVarClass = nullptr;
  std::string FVarClassName;
  TVariableType FVarType;
  TMemberVisibility FVisibility = mvPublic;
};

// Owns its variables; keyed by the upper-cased name.
class THashedVariableList : public THashedObjectList {
public:
  TVariableStorage* GetVariable(int32_t Index) const { return static_cast<TVariableStorage*>(GetItem(Index)); }

protected:
  std::string GetItemKey(TObject* Item) override;
};

// The variables of one scope. Indexes run over the whole parent chain,
// outermost scope first, so they are unique over a list and its enclosing
// lists.
class TVariableList : public TObject {
public:
  TVariableList();
  TVariableList(const TVariableList&) = delete;
  TVariableList& operator=(const TVariableList&) = delete;

  TVariableList* GetParent() const { return FParent; }
  void SetParent(TVariableList* Value) { FParent = Value; }
  // Index := GetCount; a variable added inside branches gets a state per
  // open level. Returns the variable, which the list owns.
  TVariableStorage* Add(std::unique_ptr<TVariableStorage> Variable);
  // Own items first (without regard to ASCII case), then the parent chain.
  TVariableStorage* Find(const std::string& Name);
  int32_t GetCount() const;
  // Raises EListError for an index outside 0 .. GetCount - 1.
  TVariableStorage* GetVariable(int32_t Index) const;
  // True when the variable belongs to an enclosing scope.
  bool IsOuter(const TVariableStorage* Variable) const;
  const THashedVariableList& GetItems() const { return FItems; }
  int32_t GetBranchLevel() const { return FBranchLevel; }

  // Certain-assignment tracking of the list's own variables over if/elseif/
  // else/endif and while/endwhile. NextBranch and EndBranches outside any
  // branch raise EInternalCompilerError.
  void BeginBranches();
  void NextBranch();
  void EndBranches();

private:
  TVariableList* FParent = nullptr;
  int32_t FBranchLevel = 0;
  THashedVariableList FItems;
  // back() counts the branches of the innermost open construct; the first
  // node belongs to no construct.
  std::vector<int32_t> FBranchStack{0};
};

// ---------------------------------------------------------------------------
// Functions

class TFunctionDeclaration : public TObject {
public:
  TFunctionDeclaration(const std::string& Name, const TSourcePosition& Position, TVariableType ReturnType);
  // Returns an object of a class not yet resolved.
  static std::unique_ptr<TFunctionDeclaration> CreateForClassName(const std::string& Name,
                                                                  const TSourcePosition& Position,
                                                                  const std::string& ClassName);
  static std::unique_ptr<TFunctionDeclaration> CreateForClass(const std::string& Name,
                                                              const TSourcePosition& Position,
                                                              TClassDeclaration* Class);
  ~TFunctionDeclaration() override;
  TFunctionDeclaration(const TFunctionDeclaration&) = delete;
  TFunctionDeclaration& operator=(const TFunctionDeclaration&) = delete;

  // Once the parameters are in Variables: they count as assigned and read,
  // const complex, real and colour parameters pass by reference, and
  // ParamCount is fixed.
  void FinishParameters();
  // Neither static nor a constructor.
  bool IsVirtual() const { return !FFlags.Contains(ffStatic) && !FFlags.Contains(ffConstructor); }

  int32_t GetParamCount() const { return FParamCount; }
  TFunctionFlags GetFlags() const { return FFlags; }
  void SetFlags(TFunctionFlags Value) { FFlags = Value; }
  // Empty for the implicit constructor and destructor.
  const std::string& GetName() const { return FName; }
  // The index in the combined function list of the class.
  int32_t GetIndex() const { return FIndex; }
  void SetIndex(int32_t Value) { FIndex = Value; }
  const TSourcePosition& GetPosition() const { return FPosition; }
  TClassDeclaration* GetReturnClass() const { return FReturnClass; }
  void SetReturnClass(TClassDeclaration* Value) { FReturnClass = Value; }
  const std::string& GetReturnClassName() const { return FReturnClassName; }
  // tyUnknown for a function without result.
  TVariableType GetReturnType() const { return FReturnType; }
  // Parameters first, then the hidden return flag, then the locals.
  TVariableList* GetVariables() const { return FVariables.get(); }
  // The method-table slot of a virtual function; -1 for none.
  int32_t GetSlot() const { return FSlot; }
  void SetSlot(int32_t Value) { FSlot = Value; }
  TMemberVisibility GetVisibility() const { return FVisibility; }
  void SetVisibility(TMemberVisibility Value) { FVisibility = Value; }

private:
  int32_t FParamCount = 0;
  TFunctionFlags FFlags;
  std::string FName;
  int32_t FIndex = 0;
  TSourcePosition FPosition;
  TClassDeclaration* FReturnClass = nullptr;
  std::string FReturnClassName;
  TVariableType FReturnType;
  std::unique_ptr<TVariableList> FVariables;
  int32_t FSlot = -1;
  TMemberVisibility FVisibility = mvPublic;
};

// Owns its functions; keyed by the upper-cased name.
class THashedFunctionList : public THashedObjectList {
public:
  TFunctionDeclaration* GetFunction(int32_t Index) const {
    return static_cast<TFunctionDeclaration*>(GetItem(Index));
  }

protected:
  std::string GetItemKey(TObject* Item) override;
};

// The functions of one program or class. A class sees its own and all
// inherited functions under one index range: 0 and 1 are its own implicit
// constructor and destructor, 2 .. P - 1 the parent's functions under the
// parent's indexes (P = the parent's GetCount), P on its own functions from
// item 2 on. Inherited functions are mapped through the chain, never copied.
class TFunctionList : public TObject {
public:
  TFunctionList() = default;
  TFunctionList(const TFunctionList&) = delete;
  TFunctionList& operator=(const TFunctionList&) = delete;

  // Index := GetCount; a virtual function takes the next slot. Returns the
  // function, which the list owns.
  TFunctionDeclaration* Add(std::unique_ptr<TFunctionDeclaration> Function);
  // Own items first (without regard to ASCII case), then the parent chain.
  TFunctionDeclaration* Find(const std::string& Name);
  int32_t GetCount() const;
  // By combined index; raises EListError outside 0 .. GetCount - 1.
  TFunctionDeclaration* GetFunction(int32_t Index) const;
  // The own item index of a combined index; -1 for an inherited function.
  int32_t GetOwnIndex(int32_t Index) const;
  // The user constructor here or, failing that, up the parent chain.
  TFunctionDeclaration* GetConstructor() const;
  // What the function overrides: the parent's constructor for the user
  // constructor, else the parent chain's function of the same name.
  TFunctionDeclaration* FindInherited(TFunctionDeclaration* Function);
  // Links the parent, renumbers the own functions from item 2 on into the
  // combined range and gives them slots: an override reuses the slot of the
  // inherited virtual function. ECompileError ceInvalidOverride at the
  // function when a static function or constructor hides an inherited
  // virtual one.
  void InheritFrom(TFunctionList* Parent);

  TFunctionList* GetParent() const { return FParent; }
  const THashedFunctionList& GetItems() const { return FItems; }
  TFunctionDeclaration* GetUserConstructor() const { return FUserConstructor; }
  void SetUserConstructor(TFunctionDeclaration* Value) { FUserConstructor = Value; }
  int32_t GetNextSlot() const { return FNextSlot; }

private:
  TFunctionList* FParent = nullptr;
  THashedFunctionList FItems;
  TFunctionDeclaration* FUserConstructor = nullptr;
  int32_t FNextSlot = 0;
};

// ---------------------------------------------------------------------------
// Class declarations

// The identity of a class.
class IClassId {
public:
  virtual ~IClassId() = default;
  virtual std::string GetName() = 0;
};

class TClassId : public IClassId {
public:
  explicit TClassId(const std::string& Name) : FName(Name) {}
  std::string GetName() override { return FName; }

private:
  std::string FName;
};

// Told the declaration of a class asked for by name as soon as it exists,
// before its body is compiled.
class IClassRequester {
public:
  virtual ~IClassRequester() = default;
  virtual void ClassCreated(TClassDeclaration* Class) = 0;
};

// An entry file as a class declaration loaded from it sees it.
class IClassEntryFile {
public:
  virtual ~IClassEntryFile() = default;
  virtual std::string GetFileName() = 0;
  // The file's age as it is now; the missing age when it cannot be examined.
  virtual TFileAge GetCurrentAge() = 0;
};

// The current age of files by name, for the up-to-date checks.
class IFileAgeSource {
public:
  virtual ~IFileAgeSource() = default;
  // The missing age when the file cannot be examined.
  virtual TFileAge GetFileAge(const std::string& FileName) = 0;
};

// Installs the source of file ages (none: the file system's, FileAge);
// returns the one installed before.
IFileAgeSource* SetFileAgeSource(IFileAgeSource* Source);
TFileAge GetClassFileAge(const std::string& FileName);

// The process-wide cache of class declarations as the declarations reach it.
// Its lock is recursive and guards the declarations' state bits.
class IClassCompilerCache : public TLockable<IClassCompilerCache> {
public:
  virtual ~IClassCompilerCache() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Enters a declaration; one already present is not entered twice.
  virtual void Add(TClassDeclaration* Class) = 0;
  // Takes back one reference; the last one removes the declaration from the
  // cache and frees it.
  virtual void Release(TClassDeclaration* Class) = 0;
  // Under the lock, the Release of every class of the list in order.
  virtual void ReleaseList(TClassDeclarationList* List) = 0;
};

// The installed cache, or none; returns the one installed before.
IClassCompilerCache* SetClassCompilerCache(IClassCompilerCache* Cache);
IClassCompilerCache* GetClassCompilerCache();

// A class of the formula language. Shared by every compile that uses it;
// RefCount counts the master class lists that hold it.
class TClassDeclaration : public TAbstractClassDeclaration {
public:
  TClassDeclaration() = default;
  ~TClassDeclaration() override;
  TClassDeclaration(const TClassDeclaration&) = delete;
  TClassDeclaration& operator=(const TClassDeclaration&) = delete;

  std::string GetFileName() override { return FFileName; }
  std::string GetName() override { return FName; }
  // Walks from the class itself up the parents.
  bool InheritsFrom(TAbstractClassDeclaration* Class) override;

  // None for the root class.
  virtual TClassDeclaration* GetParent() = 0;
  virtual TClassDeclarationList* GetUsedClasses() = 0;
  virtual TVariableList* GetVariables() = 0;
  virtual TFunctionList* GetFunctions() = 0;
  // Gives back one reference through the class-compiler cache; raises
  // EInternalCompilerError when no cache is installed.
  virtual void Release();
  // Takes the file's name and current age and the reader's entry name,
  // enters the declaration into the cache and tells the requester. A class
  // compiler does this first and then reads the class body.
  virtual void LoadFromEntry(IClassEntryFile* File, TEntryStream* Reader, IClassRequester* Requester,
                             const std::shared_ptr<IParserListener>& Listener);
  virtual void ResolveVariableClass(TVariableStorage* Variable) = 0;
  virtual void ResolveFunctionClasses(TFunctionDeclaration* Function) = 0;

  // Names the class and adds its implicit constructor (item 0, no slot) and
  // destructor (item 1, slot 0) to GetFunctions.
  void SetName(const std::string& Name);
  // False for a class without file; else whether the file's age changed or
  // the class was marked stale.
  bool IsOutOfDate();
  // The class, its file and every class it uses (also through cycles) are
  // current. A failed check marks the class stale for good.
  bool IsUpToDate();
  // Same file and name (without regard to ASCII case) and up to date.
  bool Matches(const std::string& FileName, const std::string& ClassName);
  // For a class with a file: stale from now on.
  void MarkStale();

  std::shared_ptr<IClassId> GetClassId() const { return FClassId; }
  const TFileAge& GetFileAge() const { return FFileAge; }
  int32_t GetRefCount() const { return FRefCount.load(); }
  // Atomic; answer the new count.
  int32_t IncrementRefCount() { return FRefCount.fetch_add(1) + 1; }
  int32_t DecrementRefCount() { return FRefCount.fetch_sub(1) - 1; }
  bool IsStale() const { return (FStateFlags.load() & StaleBit) != 0; }

private:
  static constexpr uint8_t CheckBit = 1;
  static constexpr uint8_t StaleBit = 2;

  std::shared_ptr<IClassId> FClassId;
  TFileAge FFileAge;
  std::string FFileName;
  std::string FName;
  std::atomic<int32_t> FRefCount{0};
  std::atomic<uint8_t> FStateFlags{0};
};

// Keyed by the upper-cased class name; does not own its classes.
class THashedClassList : public THashedReferenceList {
protected:
  std::string GetItemKey(TObject* Item) override;
};

// A list of classes; it never frees them.
class TClassDeclarationList : public TObject {
public:
  TClassDeclarationList() = default;
  ~TClassDeclarationList() override = default;
  TClassDeclarationList(const TClassDeclarationList&) = delete;
  TClassDeclarationList& operator=(const TClassDeclarationList&) = delete;

  virtual int32_t AddDeclaration(TClassDeclaration* Class);
  // Empties the list, freeing nothing.
  void Clear() { FItems.Clear(); }
  int32_t GetCount() const { return FItems.GetCount(); }
  // Raises EListError for an index out of range.
  TClassDeclaration* GetItem(int32_t Index) const { return static_cast<TClassDeclaration*>(FItems.GetItem(Index)); }
  int32_t IndexOf(const TClassDeclaration* Class);
  // Without regard to ASCII case.
  int32_t IndexOfName(const std::string& Name);
  TClassDeclaration* FindByName(const std::string& Name);
  bool AnyOutOfDate();
  // EmbedEntry of every class in order.
  void EmbedEntries(TEmbeddedEntryWriter* Writer);

private:
  THashedClassList FItems;
};

// A class list that holds one reference on each class it contains, and on
// every class those use; it gives them back through the class-compiler
// cache when it is freed.
class TMasterClassDeclarationList : public TClassDeclarationList {
public:
  TMasterClassDeclarationList() = default;
  ~TMasterClassDeclarationList() override;

  // A class already present answers its index and counts nothing.
  int32_t AddDeclaration(TClassDeclaration* Class) override;
};
