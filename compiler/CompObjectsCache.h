#pragma once
// Class lookup and sharing: the class resolver of one compile, which knows the
// class entries of the compiled entry's file and of the files it imports; the
// process-wide class-compiler cache, which compiles each class entry once per
// file age and shares the declaration between all compiles and threads; the
// reference through which a plug-in parameter holds its class; the parser
// listeners of class compiles; and the registry of built-in classes and of the
// maker of class compilers.
//
// Locks: the cache's recursive lock is held for the whole of a class compile,
// nested class compiles on the same thread included, so a class is compiled
// once and compiles on other threads wait. An entry file is locked only while
// its class entries are listed or one entry is located and read.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParserListener.h"
#include "general/CommonClasses.h"

class TEntryFile;
class ICompilerContext;
class TParReader;

// ---------------------------------------------------------------------------
// Registry

// Makes the declaration that compiles a class entry in its LoadFromEntry.
// The class compiler registers itself at start-up.
using TClassCompilerClass = std::unique_ptr<TClassDeclaration> (*)();
// Returns the maker installed before (so a test restores it).
TClassCompilerClass SetClassCompilerClass(TClassCompilerClass Maker);
TClassCompilerClass GetClassCompilerClass();

// Appends a built-in class; the registry owns it and frees it at exit. The
// root class registers first.
void RegisterSystemClass(std::unique_ptr<TClassDeclaration> Class);
// The first registered class, the parent of classes declared without one;
// none before any registration.
TClassDeclaration* GetRootSystemClass();
int32_t GetSystemClassCount();
TClassDeclaration* GetSystemClass(int32_t Index);

// ---------------------------------------------------------------------------
// Parser listeners

// Forwards to an inner listener; a warning without a text of its own is
// given the library file's name, so the user sees where it comes from.
class TParserForwarder : public IParserListener {
public:
  TParserForwarder(std::shared_ptr<IParserListener> Inner, const std::string& FileName)
      : FInner(std::move(Inner)), FFileName(FileName) {}
  void ResolveFileName(std::string& FileName) override;
  void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Text) override;

private:
  std::shared_ptr<IParserListener> FInner;
  std::string FFileName;
};

// Ignores everything: compiles of browser previews.
class TBackgroundParserListener : public IParserListener {
public:
  void ResolveFileName(std::string&) override {}
  void ReportWarning(TCompileWarning, const TSourcePosition&, const std::string&) override {}
};

// Files the warnings with the error manager under Source; file names go
// through the parameter-text reader (embedded entries), when there is one.
class TClassParserListener : public IParserListener {
public:
  explicit TClassParserListener(TObject* Source, TParReader* Reader = nullptr) : FReader(Reader), FSource(Source) {}
  void ResolveFileName(std::string& FileName) override;
  void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Text) override;

private:
  TParReader* FReader;
  TObject* FSource;
};

// ---------------------------------------------------------------------------
// The class-compiler cache

// The entry file as a class being loaded from it sees it, valid during the
// load. The age is taken before the entry's text is read: a change in
// between leaves the class out of date (compiled again), never a new text
// under an old age. A class compiler reaches the file itself through
// GetEntryFile, to make the class entries of its file available.
class TClassEntryFile : public IClassEntryFile {
public:
  TClassEntryFile(TEntryFile* File, const std::string& FileName, const TFileAge& Age)
      : FFile(File), FFileName(FileName), FAge(Age) {}
  std::string GetFileName() override { return FFileName; }
  TFileAge GetCurrentAge() override { return FAge; }
  TEntryFile* GetEntryFile() const { return FFile; }

private:
  TEntryFile* FFile;
  std::string FFileName;
  TFileAge FAge;
};

class TClassCompilerCache : public TObject, public IClassCompilerCache {
public:
  TClassCompilerCache() = default;
  // Frees nothing: users may still hold the declarations.
  ~TClassCompilerCache() override;
  TClassCompilerCache(const TClassCompilerCache&) = delete;
  TClassCompilerCache& operator=(const TClassCompilerCache&) = delete;

  void Lock() override { FLock.lock(); }
  void Unlock() override { FLock.unlock(); }
  void Add(TClassDeclaration* Class) override;
  // The class of that name in File, added to Target (AddDeclaration): a
  // cached declaration that matches (same file and name, up to date), or a
  // new one compiled from the entry. -1 when the file has no class entry of
  // that name. HintIndex (-1 for none) is where the entry was last seen. A
  // compile that fails leaves the cache as it was and passes the error on.
  int32_t GetClass(TClassDeclarationList* Target, TEntryFile* File, const std::string& Name,
                   IClassRequester* Requester, const std::shared_ptr<IParserListener>& Listener,
                   int32_t HintIndex);
  void Release(TClassDeclaration* Class) override;
  void ReleaseList(TClassDeclarationList* List) override;
  // Locks the cache (EndInvalidate unlocks) and marks stale every class of
  // the list and the class of every plug-in parameter of Params, their
  // sub-parameters included: the next request of each compiles its entry
  // afresh, while its current users keep it. Either may be none.
  void BeginInvalidate(TClassDeclarationList* ClassList, TParamList* Params = nullptr);
  void EndInvalidate() { Unlock(); }
  int32_t GetCount();
  bool Contains(TClassDeclaration* Class);

private:
  struct TCacheItem {
    TClassDeclaration* Class;
    // Order of entering, so that a failed compile finds what it entered even
    // when older items left the cache meanwhile.
    uint64_t Serial;
  };

  // Caller holds the lock.
  int32_t IndexOf(TClassDeclaration* Class) const;
  // Takes out and frees everything entered from Serial on. Caller holds the lock.
  void DiscardFrom(uint64_t Serial);

  std::recursive_mutex FLock;
  std::vector<TCacheItem> FItems;
  uint64_t FNextSerial = 0;
  // Declarations being freed by DiscardFrom: references among them are not
  // given back one by one.
  std::unordered_set<TClassDeclaration*> FDiscarding;
};

// The process's cache, made on first use; installed as the declarations'
// cache (SetClassCompilerCache) when the program starts.
TClassCompilerCache* ClassCompilerCache();

// ---------------------------------------------------------------------------
// The class resolver

class TAvailableClassInfo : public TObject {
public:
  TAvailableClassInfo(TEntryFile* File, int32_t EntryIndex, const std::string& Name)
      : FFile(File), FEntryIndex(EntryIndex), FName(Name) {}
  int32_t GetClass(TClassDeclarationList* ClassList, IClassRequester* Requester,
                   const std::shared_ptr<IParserListener>& Listener);

  TEntryFile* GetFile() const { return FFile; }
  int32_t GetEntryIndex() const { return FEntryIndex; }
  // Upper case.
  const std::string& GetName() const { return FName; }

private:
  TEntryFile* FFile;
  int32_t FEntryIndex;
  std::string FName;
};

// Keyed by the upper-cased name; of two of the same name the later is found.
class TAvailableClassList : public THashedObjectList {
public:
  TAvailableClassInfo* GetInfo(int32_t Index) const { return static_cast<TAvailableClassInfo*>(GetItem(Index)); }

protected:
  std::string GetItemKey(TObject* Item) override { return static_cast<TAvailableClassInfo*>(Item)->GetName(); }
};

class TClassResolver : public TObject {
public:
  // Enters every built-in class into ClassList, then makes the class entries
  // of File available. ClassList and File stay the caller's; File may be
  // none (no classes of its own).
  TClassResolver(TClassDeclarationList* ClassList, TEntryFile* File, std::shared_ptr<IParserListener> Listener);
  // Gives back the imported files.
  ~TClassResolver() override;
  TClassResolver(const TClassResolver&) = delete;
  TClassResolver& operator=(const TClassResolver&) = delete;

  // A class of a later library hides one of the same name of an earlier one.
  void AddClassLibrary(TEntryFile* File);
  // The import directive, also the file part of a base-class reference.
  // FileName as written; the listener may replace it. An in-memory name
  // ("::...") is opened as it is; any other is looked for below each formula
  // folder. ceImportFileNotFound at Position when it is not found, and for a
  // name with a ".." component, which would climb out of the folders.
  void AddImport(const std::string& FileName, const TSourcePosition& Position);
  // -1 when the class is neither in the class list nor available.
  int32_t FindClassIndex(const std::string& Name, IClassRequester* Requester = nullptr);
  // ceClassNotDeclared at Position instead of -1.
  int32_t ResolveClassIndex(const std::string& Name, const TSourcePosition& Position,
                            IClassRequester* Requester = nullptr);
  TClassDeclaration* ResolveClass(const std::string& Name, const TSourcePosition& Position,
                                  IClassRequester* Requester = nullptr);
  int32_t AddClass(TClassDeclaration* Class);
  // Takes the parent's class order, so that class indexes in the parent's
  // code keep their meaning; the parent (the first class after the built-in
  // ones) is entered again when the parent's list lacks it. A master class
  // list gives back what it held once everything is entered again.
  void InheritClassList(TClassDeclarationList* ParentClasses);
  // An object variable without class gets the class it names.
  void ResolveVariableClass(TVariableStorage* Variable);
  // The class of an object result and of the object parameters.
  void ResolveFunctionClasses(TFunctionDeclaration* Function);

  TClassDeclarationList* GetClassList() const { return FClassList; }
  const TAvailableClassList& GetAvailable() const { return FAvailable; }
  int32_t GetFileCount() const { return static_cast<int32_t>(FFiles.size()); }
  TEntryFile* GetFile(int32_t Index) const { return FFiles.at(static_cast<size_t>(Index)); }

private:
  TAvailableClassList FAvailable;
  TClassDeclarationList* FClassList;
  // Item 0 is the caller's; the others were opened here.
  std::vector<TEntryFile*> FFiles;
  std::shared_ptr<IParserListener> FListener;
};

// ---------------------------------------------------------------------------
// The class of a plug-in parameter

class TConcreteClassParamReference : public TClassParamReference {
public:
  ~TConcreteClassParamReference() override;

  // A built-in class or one owned elsewhere: nothing is counted.
  static std::unique_ptr<TConcreteClassParamReference> CreateForClass(TClassDeclaration* Class);
  // The same class, counted (with everything it uses).
  static std::unique_ptr<TConcreteClassParamReference> CreateCopy(TConcreteClassParamReference* Reference);
  // The class ClassName of File, compiled when needed. EEntryError with the
  // entry described when the file has no such class.
  static std::unique_ptr<TConcreteClassParamReference> CreateFromEntry(TEntryFile* File,
                                                                       const std::string& ClassName,
                                                                       const std::shared_ptr<IParserListener>& Listener);

  TAbstractClassDeclaration* GetClass() override { return FClassDecl; }
  TClassDeclaration* GetClassDecl() const { return FClassDecl; }
  TClassDeclarationList* GetUsedClasses() const { return FUsedClasses.get(); }
  // Exactly that file and class name (letter case counts), nothing used out of date.
  bool Matches(const std::string& FileName, const std::string& ClassName) override;
  void EmbedEntries(TEmbeddedEntryWriter* Writer) override;
  // A built-in class gives a reference that counts nothing; with a context
  // whose listener is set the class is resolved again (compiled afresh when
  // stale); otherwise a counted copy.
  std::unique_ptr<TClassParamReference> Clone(ICompilerContext* Context) override;

protected:
  // A reference to Class that counts nothing (CreateForClass); for
  // descendants that hold a class of their own.
  explicit TConcreteClassParamReference(TClassDeclaration* Class);

private:
  TConcreteClassParamReference() = default;

  TClassDeclaration* FClassDecl = nullptr;
  std::unique_ptr<TClassDeclarationList> FUsedClasses;
};

// Opens the file through the file manager, makes the reference from the
// entry and gives the file back, also when that fails.
std::unique_ptr<TConcreteClassParamReference> CreateClassParamReference(const std::string& FileName,
                                                                        const std::string& ClassName,
                                                                        const std::shared_ptr<IParserListener>& Listener);
// Without messages; a compile error gives none.
std::unique_ptr<TConcreteClassParamReference> CreateClassParamReferenceQuiet(const std::string& FileName,
                                                                             const std::string& ClassName);
// Shows the compile's warnings, or its compile error, with the error
// manager under a source of its own; a compile error gives none.
std::unique_ptr<TConcreteClassParamReference> CreateClassParamReferenceReporting(const std::string& FileName,
                                                                                 const std::string& ClassName);
