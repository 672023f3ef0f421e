/*
 * Checks the class compiler cache: sharing declarations between formulas, recompiling after
 * changes, reference counts, failed compiles, classes that use each other, imports and concurrent
 * requests. TScriptClass takes the place of the class compiler, runs an entry's body as a list of
 * commands, and notes compiles and frees in one global log. A typical test writes a library, opens
 * a formula file, adds an import to a resolver and resolves names into a class list, whose master
 * variant counts references. Cache, log, age source and class maker are shared by the process, so
 * the fixture swaps in its own and TearDown expects the cache and the number of living classes
 * back at their starting counts.
 */
#include "compiler/CompObjectsCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompErrors.h"
#include "compiler/CompParametersValues.h"
#if __has_include("compiler/CompInternalObjects.h")
#include "compiler/CompInternalObjects.h"
#endif
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "entries/CompPersistent.h"
#include "general/GenSetup.h"
#include "tests/compiler/CompilerTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// The position given to imports and resolves. Errors from inside a class body carry column 1
// instead, so the two origins can be told apart.
const TSourcePosition At{7, 3};

// ---------------------------------------------------------------------------
// Doubles

// The root class: no file, never given back.
class TBuiltInClass : public TTestClass {
public:
  using TTestClass::TTestClass;
  void Release() override {}
};

// What the script classes did, for the tests to look at.
struct TScriptLog {
  // Guards the log while classes are compiled and freed, which the thread test does from several
  // threads.
  std::mutex Lock;
  std::map<std::string, int> Compiles;
  // Descriptions each discarded or freed class still held when it was freed.
  std::vector<int> ParamsAtDestruction;
  // Script classes currently living. Reset leaves it out because it counts objects and not events;
  // the fixture compares it before and after each test.
  int Alive = 0;

  void Reset() {
    std::lock_guard Guard(Lock);
    Compiles.clear();
    ParamsAtDestruction.clear();
  }
  int CompilesOf(const std::string& Name) {
    std::lock_guard Guard(Lock);
    // Names are kept in upper case, so a test may ask in any spelling. A class that was not
    // compiled gets a new entry with 0.
    return Compiles[UpperCase(Name)];
  }
};

TScriptLog& Log() {
  // Created on first use, and C++ makes that initialization happen once even if threads arrive
  // together.
  static TScriptLog L;
  return L;
}

// "Compiles" a class entry whose body is a list of commands, one a line:
//   uses NAME     resolve a class through the class's own resolver
//   parent NAME   resolve the parent (told to the requester) and take over its
//                 descriptions and class order
//   import FILE   the import directive
//   param NAME    an own description
//   warn [TEXT]   a warning through the listener
//   wait          give other threads a chance to race
//   fail          a compile error
class TScriptClass : public TTestClass, public IClassRequester {
public:
  ~TScriptClass() override {
    // Reads every description, borrowed ones included, as a real class's
    // freeing would: a parent freed before this list was cleared shows up
    // under the address sanitizer.
    int Count = 0;
    for (int32_t I = 0; I < Params.GetCount(); ++I) Count += Params.GetItem(I)->GetName().empty() ? 0 : 1;
    std::lock_guard Guard(Log().Lock);
    // A list that was cleared beforehand gives 0; the test of failing classes relies on that to
    // see the order of clearing and freeing.
    Log().ParamsAtDestruction.push_back(Count);
    --Log().Alive;
  }
  TScriptClass() {
    std::lock_guard Guard(Log().Lock);
    ++Log().Alive;
  }

  // The parent command passes this object as the requester, so Parent can be set before
  // ResolveClass returns; the command then sets it from the result as well.
  void ClassCreated(TClassDeclaration* Class) override { Parent = Class; }

  void LoadFromEntry(IClassEntryFile* File, TEntryStream* Reader, IClassRequester* Requester,
                     const std::shared_ptr<IParserListener>& Listener) override {
    // Must come first, because the name under which the compile is counted is read right after it.
    TClassDeclaration::LoadFromEntry(File, Reader, Requester, Listener);
    {
      // Held for this block only. The commands below can compile further classes, which take the
      // same lock, and a std::mutex must not be locked twice by one thread.
      std::lock_guard Guard(Log().Lock);
      ++Log().Compiles[UpperCase(GetName())];
    }
    auto* EntryFile = dynamic_cast<TClassEntryFile*>(File);
    ASSERT_NE(EntryFile, nullptr);
    // The resolver fills this class's own Used list and starts with the file the entry came from,
    // so classes of one library find each other without an import.
    TClassResolver Resolver(&Used, EntryFile->GetEntryFile(), Listener);
    std::istringstream Lines(Reader->GetText());
    std::string Line;
    int32_t LineNo = 0;
    while (std::getline(Lines, Line)) {
      ++LineNo;
      std::istringstream Words(Line);
      std::string Command, Argument;
      // Splitting into words also drops the carriage return that getline leaves at the end of each
      // line. A missing argument stays empty, so a bare warn reports an empty text.
      Words >> Command >> Argument;
      const TSourcePosition Position{LineNo, 1};
      if (Command == "uses") {
        Resolver.ResolveClass(Argument, Position);
      } else if (Command == "parent") {
        // The parent has to be resolved before its class list and descriptions can be taken over.
        // For a Derived with parent Base, which has param b, and its own param d, Params ends up
        // with two descriptions.
        Parent = Resolver.ResolveClass(Argument, Position, this);
        Resolver.InheritClassList(Parent->GetUsedClasses());
        Params.Inherit(Parent->GetParamInfoList());
      } else if (Command == "import") {
        Resolver.AddImport(Argument, Position);
      } else if (Command == "param") {
        Params.Add(std::make_unique<TIntParamInfo>(Argument, Position));
      } else if (Command == "warn") {
        Listener->ReportWarning(cwResultIgnored, Position, Argument);
      } else if (Command == "wait") {
        // Long enough that other threads are likely to ask for the class while it is still being
        // compiled.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else if (Command == "fail") {
        // Leaves LoadFromEntry with the class half built, including all that earlier commands
        // resolved, so the cache has to undo it.
        throw ECompileError(ceExprExpected, Position);
      }
    }
  }
};

std::unique_ptr<TClassDeclaration> MakeScriptClass() { return std::make_unique<TScriptClass>(); }

// File ages by name (whole seconds); a file not in the table has age 1.
class TFileAges : public IFileAgeSource {
public:
  // Compiles on several threads may ask for ages at the same time.
  std::mutex Lock;
  std::map<std::string, int32_t> Ages;
  TFileAge GetFileAge(const std::string& FileName) override {
    std::lock_guard Guard(Lock);
    const auto It = Ages.find(FileName);
    return TFileAge{It == Ages.end() ? 1 : It->second};
  }
  // Makes the file look newer without writing to it. A file not yet in the table goes from the
  // implied age 1 to 2, which differs from the age it had when it was compiled.
  void Touch(const std::string& FileName) {
    std::lock_guard Guard(Lock);
    const auto It = Ages.find(FileName);
    Ages[FileName] = (It == Ages.end() ? 1 : It->second) + 1;
  }
};

class TRecordingListener : public IParserListener {
public:
  struct TWarning {
    TCompileWarning Code;
    TSourcePosition Position;
    std::string Text;
  };
  std::vector<TWarning> Warnings;
  // Replacements for import names, matched exactly. A name without an entry is passed on
  // unchanged.
  std::map<std::string, std::string> Renames;

  void ResolveFileName(std::string& FileName) override {
    const auto It = Renames.find(FileName);
    if (It != Renames.end()) FileName = It->second;
  }
  void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Text) override {
    Warnings.push_back({Code, Position, Text});
  }
};

// A compile's context as the reference's Clone asks it: only the listener.
class TListenerContext : public ICompilerContext {
public:
  explicit TListenerContext(std::shared_ptr<IParserListener> Listener) : FListener(std::move(Listener)) {}
  TClassDeclaration* GetParentClass() override { return nullptr; }
  TClassDeclarationList* GetClassList() override { return nullptr; }
  TClassResolver* GetClassResolver() override { return nullptr; }
  TCompilerConfiguration* GetConfiguration() override { return nullptr; }
  TExpressionList* GetExpressionList() override { return nullptr; }
  TFunctionList* GetFunctionList() override { return nullptr; }
  std::shared_ptr<IParserListener> GetListener() override { return FListener; }
  TParamInfoList* GetParamInfoList() override { return nullptr; }
  TFormulaSection* GetCurrentSection() override { return nullptr; }
  TClassDeclaration* GetClassDeclaration() override { return nullptr; }
  TVariableList* GetVariableList() override { return nullptr; }
  std::unique_ptr<TExpression> ParseExpression(TToken*) override { return nullptr; }
  void AddUsedCustomFunction(const std::string&) override {}
  bool IsPredefinedUsed(TPredefined) override { return false; }
  void MarkPredefinedUsed(TPredefined) override {}

private:
  std::shared_ptr<IParserListener> FListener;
};

// The program's root class where it is built; otherwise a stand-in of the
// same name, registered once.
void EnsureRootClass() {
#if __has_include("compiler/CompInternalObjects.h")
  SystemObjectClass();
#else
  // The initializer of the static runs once per process, so calling this from each SetUp does not
  // register a second Object.
  static const bool Registered = [] {
    RegisterSystemClass(std::make_unique<TBuiltInClass>("Object"));
    return true;
  }();
  (void)Registered;
#endif
}

std::string ClassEntry(const std::string& Name, const std::string& Body) {
  // The brace closes what the header opened. Each command in Body must end with a line break, or
  // the brace would run into its last word; an empty Body gives a class that does nothing.
  return MakeEntryHeader(Name, "", ekClass) + Body + "}\r\n";
}

// ---------------------------------------------------------------------------
// Fixture: a formula folder with a search path, the script class compiler,
// the root class and file ages under the test's control.

class ClassCache : public testing::Test {
protected:
  void SetUp() override {
    EnsureRootClass();
    // Clears the counters that earlier tests left behind; the number of living classes is noted
    // further down instead.
    Log().Reset();
    Root = (std::filesystem::path(Home.Folder) / "root").string();
    Formulas = Root + "/formulas/";
    Extra = Root + "/extra/";
    std::filesystem::create_directories(Formulas);
    std::filesystem::create_directories(Extra);
    // A configuration manager that is already there is used as it is. Only one made here is
    // removed again in TearDown, which FOwnsManager remembers.
    if (GetConfigManager() == nullptr) {
      SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.classcache.1/"));
      FOwnsManager = true;
    }
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Formulas);
    // Formulas and Extra are the folders imports may use. Root, their common parent, is in
    // neither, so a file placed directly there tests the boundary.
    GetConfigManager()->GetFolder()->SetSearchPathsText(Extra);
    FOldMaker = SetClassCompilerClass(&MakeScriptClass);
    FOldAges = SetFileAgeSource(&Ages);
    // The cache belongs to the whole process, so tests compare against this starting count rather
    // than against zero.
    CountBefore = ClassCompilerCache()->GetCount();
    AliveBefore = Log().Alive;
  }

  void TearDown() override {
    Opened.clear();
    // The lists and references local to the test body are gone by now, so whatever they held must
    // have been freed.
    EXPECT_EQ(ClassCompilerCache()->GetCount(), CountBefore) << "declarations left in the cache";
    EXPECT_EQ(Log().Alive, AliveBefore) << "declarations not freed";
    SetClassCompilerClass(FOldMaker);
    SetFileAgeSource(FOldAges);
    if (FOwnsManager) SetConfigManager(nullptr);
  }

  std::string Write(const std::string& Path, const std::string& Text) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    // Binary mode keeps the line breaks as given. The temporary stream closes at the end of this
    // statement, so the text is on disk before the path is returned.
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }

  // The entry file of a formula, through the file manager; given back at the
  // end of the test.
  TEntryFile* Open(const std::string& Path) {
    // The handle is kept in Opened, so the plain pointer handed out stays usable until TearDown
    // clears the vector.
    Opened.push_back(FileManager()->OpenFile(Path, efOpenExisting));
    return Opened.back().Get();
  }

  // A formula file that imports Library.
  TEntryFile* Formula(const std::string& Name) { return Open(Write(Formulas + Name, "Main {\r\n}\r\n")); }

  TTempConfigHome Home;
  std::string Root, Formulas, Extra;
  TFileAges Ages;
  int32_t CountBefore = 0;
  int AliveBefore = 0;
  std::vector<TEntryFileHandle> Opened;

private:
  bool FOwnsManager = false;
  TClassCompilerClass FOldMaker = nullptr;
  IFileAgeSource* FOldAges = nullptr;
};

// Expects Action to raise ECompileError with this code and position. Other exceptions are not
// caught here, and line and column are compared one by one so that a failure names the wrong one.
void ExpectCompileError(const std::function<void()>& Action, TCompileError Code, const TSourcePosition& Position) {
  try {
    Action();
    ADD_FAILURE() << "no compile error";
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.GetCode(), Code) << E.GetMessage();
    EXPECT_EQ(E.GetPosition().Line, Position.Line);
    EXPECT_EQ(E.GetPosition().Column, Position.Column);
  }
}

// ---------------------------------------------------------------------------
// Sharing and staleness

TEST_F(ClassCache, TwoFormulasOfDifferentFilesShareOneDeclaration) {
  Write(Formulas + "Lib.klb", ClassEntry("Shape", "param size\r\n"));
  TMasterClassDeclarationList List1, List2;
  TClassResolver R1(&List1, Formula("a.kxm"), nullptr);
  TClassResolver R2(&List2, Formula("b.kxm"), nullptr);
  R1.AddImport("Lib.klb", At);
  R2.AddImport("Lib.klb", At);
  // The two requests spell the name differently from each other and from the file. They must still
  // meet in one declaration, which keeps the file's spelling.
  TClassDeclaration* A = R1.ResolveClass("shape", At);
  TClassDeclaration* B = R2.ResolveClass("SHAPE", At);
  EXPECT_EQ(A, B);
  // One reference from each master list.
  EXPECT_EQ(A->GetRefCount(), 2);
  EXPECT_EQ(Log().CompilesOf("Shape"), 1);
  EXPECT_EQ(A->GetName(), "Shape");
  // Built-in classes come first in every compile's list.
  EXPECT_EQ(List1.GetItem(0), GetRootSystemClass());
  EXPECT_EQ(List2.GetItem(0), GetRootSystemClass());
  // The built-in classes take indexes 0 up to their count less one, so the first class resolved
  // lands right behind them.
  EXPECT_EQ(List1.IndexOf(A), GetSystemClassCount());
  EXPECT_EQ(ClassCompilerCache()->GetCount(), CountBefore + 1);
}

TEST_F(ClassCache, TouchedLibraryRecompilesWhileOldUsersKeepTheOldDeclaration) {
  const std::string Lib = Write(Formulas + "Lib.klb", ClassEntry("Shape", ""));
  // On the heap so that it can be freed in the middle of the test while the newer list lives on.
  auto Old = std::make_unique<TMasterClassDeclarationList>();
  TClassResolver R1(Old.get(), Formula("a.kxm"), nullptr);
  R1.AddImport("Lib.klb", At);
  TClassDeclaration* First = R1.ResolveClass("Shape", At);

  Ages.Touch(Lib);
  TMasterClassDeclarationList New;
  TClassResolver R2(&New, Formula("b.kxm"), nullptr);
  R2.AddImport("Lib.klb", At);
  TClassDeclaration* Second = R2.ResolveClass("Shape", At);
  EXPECT_NE(First, Second);
  EXPECT_EQ(Log().CompilesOf("Shape"), 2);
  // Only Old still holds the first declaration; the second formula did not add to its count. Both
  // stay in the cache, hence two entries until Old is freed.
  EXPECT_EQ(First->GetRefCount(), 1);
  EXPECT_EQ(First->GetName(), "Shape") << "the old declaration stays usable";
  EXPECT_EQ(ClassCompilerCache()->GetCount(), CountBefore + 2);

  Old.reset();
  EXPECT_EQ(ClassCompilerCache()->GetCount(), CountBefore + 1) << "freed with its last user";
  EXPECT_EQ(Second->GetRefCount(), 1);
}

TEST_F(ClassCache, InvalidatedClassesCompileAfreshOnTheNextRequest) {
  Write(Formulas + "Lib.klb", ClassEntry("Shape", ""));
  TMasterClassDeclarationList Old, New;
  TClassResolver R1(&Old, Formula("a.kxm"), nullptr);
  R1.AddImport("Lib.klb", At);
  TClassDeclaration* First = R1.ResolveClass("Shape", At);
  // Marks the classes of this list as stale although the file's age stays the same. Old still
  // holds First, so the next request must compile a second declaration beside it.
  ClassCompilerCache()->BeginInvalidate(&Old);
  ClassCompilerCache()->EndInvalidate();
  EXPECT_TRUE(First->IsStale());
  EXPECT_FALSE(GetRootSystemClass()->IsStale()) << "built-in classes have no file to go stale";

  TClassResolver R2(&New, Formula("b.kxm"), nullptr);
  R2.AddImport("Lib.klb", At);
  EXPECT_NE(R2.ResolveClass("Shape", At), First);
  EXPECT_EQ(Log().CompilesOf("Shape"), 2);
}

TEST_F(ClassCache, ClassesOfTheFormulasOwnFileAreAvailable) {
  TMasterClassDeclarationList List;
  // The class stands in the same file as the formula, so it is found without an import. Looking up
  // an unknown name gives -1, while resolving it raises an error at the requested position.
  TEntryFile* File = Open(Write(Formulas + "own.kxm", "Main {\r\n}\r\n" + ClassEntry("Local", "")));
  TClassResolver R(&List, File, nullptr);
  EXPECT_EQ(R.ResolveClass("local", At)->GetFileName(), File->GetFileName());
  EXPECT_EQ(R.FindClassIndex("Nothing"), -1);
  ExpectCompileError([&] { R.ResolveClassIndex("Nothing", At); }, ceClassNotDeclared, At);
}

namespace {
class TObjectsCacheChangeCounter : public TObject {
public:
  // Counts files and not calls, since one report can name several.
  void Changed(TObject*, const TStringList& Files) { Count += Files.GetCount(); }
  TFileChangeHandler Handler() { return TFileChangeHandler(this, &TObjectsCacheChangeCounter::Changed); }
  std::atomic<int> Count{0};
};
}  // namespace

// Reading class entries takes the files' read locks: no file is announced
// as changed, so no compiler recompiles for a read.
TEST_F(ClassCache, ResolvingClassesReportsNoFileChanged) {
  Write(Formulas + "Lib.klb", ClassEntry("Shape", "param one\r\n"));
  TObjectsCacheChangeCounter Counter;
  // Write goes straight to disk and past the file manager, so creating own.kxm below is not itself
  // a reported change.
  FileManager()->Subscribe(Counter.Handler());
  {
    // The inner block frees the list and its classes before the counter is read, so their release
    // is covered too.
    TMasterClassDeclarationList List;
    TEntryFile* File = Open(Write(Formulas + "own.kxm", "Main {\r\n}\r\n" + ClassEntry("Local", "")));
    TClassResolver R(&List, File, nullptr);
    R.AddImport("Lib.klb", At);
    EXPECT_NE(R.ResolveClass("Shape", At), nullptr);
    EXPECT_NE(R.ResolveClass("Local", At), nullptr);
  }
  // The handler points at Counter, a local, so it has to be taken out before the test ends.
  FileManager()->Unsubscribe(Counter.Handler());
  EXPECT_EQ(Counter.Count.load(), 0);
}

TEST_F(ClassCache, ALaterLibraryHidesAClassOfTheSameName) {
  Write(Formulas + "One.klb", ClassEntry("Shape", "param one\r\n"));
  Write(Formulas + "Two.klb", ClassEntry("Shape", "param two\r\n"));
  TMasterClassDeclarationList List;
  TClassResolver R(&List, Formula("a.kxm"), nullptr);
  R.AddImport("One.klb", At);
  R.AddImport("Two.klb", At);
  // Both classes are called Shape, so only the file name tells which one was chosen.
  EXPECT_EQ(R.ResolveClass("Shape", At)->GetFileName(), Formulas + "Two.klb");
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(ClassCache, AFailingClassLeavesTheCacheAsItWas) {
  Write(Formulas + "Lib.klb", ClassEntry("Base", "param b\r\n") + ClassEntry("Helper", "param h\r\n") +
                                  ClassEntry("Bad", "uses Base\r\nparent Helper\r\nparam x\r\nfail\r\n"));
  // Holder keeps Base compiled and alive throughout. The failing class thus borrows one class from
  // the cache and brings in another, Helper, that is compiled just for it.
  TMasterClassDeclarationList Holder;
  TClassResolver R0(&Holder, Formula("a.kxm"), nullptr);
  R0.AddImport("Lib.klb", At);
  TClassDeclaration* Base = R0.ResolveClass("Base", At);
  const int32_t Count = ClassCompilerCache()->GetCount();
  Log().ParamsAtDestruction.clear();

  // The second round proves that the first left nothing behind: Bad and Helper are compiled again,
  // and the counts come out the same.
  for (int Attempt = 1; Attempt <= 2; ++Attempt) {
    TMasterClassDeclarationList List;
    TClassResolver R(&List, Formula("b.kxm"), nullptr);
    R.AddImport("Lib.klb", At);
    ExpectCompileError([&] { R.ResolveClass("Bad", At); }, ceExprExpected, TSourcePosition{4, 1});
    EXPECT_EQ(ClassCompilerCache()->GetCount(), Count);
    EXPECT_EQ(Base->GetRefCount(), 1) << "references the failed compile took are given back";
    EXPECT_EQ(List.GetCount(), GetSystemClassCount());
    EXPECT_EQ(Log().CompilesOf("Bad"), Attempt) << "nothing broken is cached";
    EXPECT_EQ(Log().CompilesOf("Helper"), Attempt) << "classes compiled for it are taken out too";
  }
  // Every discarded class had its descriptions cleared before any was freed.
  EXPECT_EQ(Log().ParamsAtDestruction, (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(ClassCache, AFileWithoutTheClassGivesNone) {
  const std::string Lib = Write(Formulas + "Lib.klb", ClassEntry("Shape", ""));
  TEntryFile* File = Open(Lib);
  TMasterClassDeclarationList List;
  // The result is an index into List, or -1 when the file has no such class. Creating a reference,
  // as below, raises EEntryError instead.
  EXPECT_EQ(ClassCompilerCache()->GetClass(&List, File, "Circle", nullptr, nullptr, -1), -1);
  // A hint that points elsewhere is not trusted.
  EXPECT_GE(ClassCompilerCache()->GetClass(&List, File, "Shape", nullptr, nullptr, 5), 0);
  EXPECT_THROW(TConcreteClassParamReference::CreateFromEntry(File, "Circle", nullptr), EEntryError);
}

// ---------------------------------------------------------------------------
// Classes that use each other

TEST_F(ClassCache, AClassUsingItselfResolvesWithoutRecursion) {
  // While Ping compiles, Pong asks for Ping again. That request has to be met by the unfinished
  // declaration, since compiling it afresh would go round without end. Node does the same with
  // itself.
  Write(Formulas + "Lib.klb", ClassEntry("Node", "uses Node\r\n") + ClassEntry("Ping", "uses Pong\r\n") +
                                  ClassEntry("Pong", "uses Ping\r\n"));
  {
    TMasterClassDeclarationList List;
    TClassResolver R(&List, Formula("a.kxm"), nullptr);
    R.AddImport("Lib.klb", At);
    TClassDeclaration* Node = R.ResolveClass("Node", At);
    EXPECT_GE(Node->GetUsedClasses()->IndexOf(Node), 0);
    TClassDeclaration* Ping = R.ResolveClass("Ping", At);
    TClassDeclaration* Pong = R.ResolveClass("Pong", At);
    EXPECT_GE(Ping->GetUsedClasses()->IndexOf(Pong), 0);
    EXPECT_GE(Pong->GetUsedClasses()->IndexOf(Ping), 0);
    EXPECT_EQ(Log().CompilesOf("Ping"), 1);
    EXPECT_EQ(Log().CompilesOf("Pong"), 1);
    // Only List counts. If Pong's use of Ping counted as well, the two would hold each other and
    // neither count could reach zero.
    EXPECT_EQ(Ping->GetRefCount(), 1);
  }
  // TearDown: the cycle was freed with the list.
}

TEST_F(ClassCache, TheRequesterLearnsOfTheParentBeforeItsBodyIsCompiled) {
  Write(Formulas + "Lib.klb", ClassEntry("Base", "param b\r\n") + ClassEntry("Derived", "parent Base\r\nparam d\r\n"));
  TMasterClassDeclarationList List;
  TClassResolver R(&List, Formula("a.kxm"), nullptr);
  R.AddImport("Lib.klb", At);
  TClassDeclaration* Derived = R.ResolveClass("Derived", At);
  EXPECT_EQ(Derived->GetParent()->GetName(), "Base");
  // Base's b and the class's own d.
  EXPECT_EQ(Derived->GetParamInfoList()->GetCount(), 2);
}

// ---------------------------------------------------------------------------
// Inheriting the parent's class order

class InheritClassListTest : public ClassCache {
protected:
  // P uses Y and Z; X is a class of the derived compile before it inherits.
  void Prepare() {
    Write(Formulas + "Lib.klb", ClassEntry("P", "uses Y\r\nuses Z\r\n") + ClassEntry("X", "") +
                                    ClassEntry("Y", "") + ClassEntry("Z", ""));
    // Keep holds one reference to each of the four classes. The pointers in Classes therefore stay
    // valid, and the counts in the tests start from 1.
    Keep = std::make_unique<TMasterClassDeclarationList>();
    TClassResolver R(Keep.get(), Formula("keep.kxm"), nullptr);
    R.AddImport("Lib.klb", At);
    for (const char* Name : {"P", "X", "Y", "Z"}) Classes[Name] = R.ResolveClass(Name, At);
  }
  void TearDown() override {
    // Has to be freed before the inherited TearDown, which checks that the cache is back at its
    // starting count.
    Keep.reset();
    ClassCache::TearDown();
  }
  std::unique_ptr<TMasterClassDeclarationList> Keep;
  std::map<std::string, TClassDeclaration*> Classes;
};

TEST_F(InheritClassListTest, AMasterListTakesTheParentsOrderAndGivesBackWhatItHeld) {
  Prepare();
  TMasterClassDeclarationList List;
  TClassResolver R(&List, Formula("d.kxm"), nullptr);
  R.AddImport("Lib.klb", At);
  R.ResolveClass("P", At);
  R.ResolveClass("X", At);
  // List: Object P Y Z X (P's uses follow it).
  EXPECT_EQ(Classes["P"]->GetRefCount(), 2);
  EXPECT_EQ(Classes["X"]->GetRefCount(), 2);

  // With the built-in classes in front, the list goes from P Y Z X to Y Z P. P is not in its own
  // list of used classes, so it loses its place and is appended again; X is not used by P and
  // drops out.
  R.InheritClassList(Classes["P"]->GetUsedClasses());  // built-in classes, Y, Z
  const int32_t B = GetSystemClassCount();
  ASSERT_EQ(List.GetCount(), B + 3);
  EXPECT_EQ(List.GetItem(0), GetRootSystemClass());
  EXPECT_EQ(List.GetItem(B), Classes["Y"]);
  EXPECT_EQ(List.GetItem(B + 1), Classes["Z"]);
  EXPECT_EQ(List.GetItem(B + 2), Classes["P"]) << "the parent is entered again";
  // One reference from Keep and one from List. A class that only moved must neither gain nor lose
  // one.
  for (const char* Name : {"P", "Y", "Z"}) EXPECT_EQ(Classes[Name]->GetRefCount(), 2) << Name;
  EXPECT_EQ(Classes["X"]->GetRefCount(), 1) << "an emptied entry is given back once";
}

TEST_F(InheritClassListTest, APlainListCountsNothing) {
  Prepare();
  TClassDeclarationList List;
  TClassResolver R(&List, Formula("d.kxm"), nullptr);
  R.AddImport("Lib.klb", At);
  R.ResolveClass("P", At);
  R.ResolveClass("X", At);
  R.InheritClassList(Classes["P"]->GetUsedClasses());
  ASSERT_EQ(List.GetCount(), GetSystemClassCount() + 3);
  EXPECT_EQ(List.GetItem(GetSystemClassCount() + 2), Classes["P"]);
  // Just the reference from Keep. A plain list takes none when it resolves and so has none to give
  // back when X drops out.
  for (const char* Name : {"P", "X", "Y", "Z"}) EXPECT_EQ(Classes[Name]->GetRefCount(), 1) << Name;
}

TEST_F(InheritClassListTest, AParentListOfBuiltInClassesOnlyChangesNothing) {
  Prepare();
  TMasterClassDeclarationList List;
  TClassResolver R(&List, Formula("d.kxm"), nullptr);
  R.AddImport("Lib.klb", At);
  R.ResolveClass("X", At);
  TClassDeclarationList BuiltInOnly;
  // A parent that uses nothing of its own has a list like this. Taking over its order would cost X
  // its place, so the list must stay as it is: the built-in classes and X.
  for (int32_t I = 0; I < GetSystemClassCount(); ++I) BuiltInOnly.AddDeclaration(GetSystemClass(I));
  R.InheritClassList(&BuiltInOnly);
  EXPECT_EQ(List.GetCount(), GetSystemClassCount() + 1);
  EXPECT_EQ(Classes["X"]->GetRefCount(), 2);
}

// ---------------------------------------------------------------------------
// Imports

TEST_F(ClassCache, ImportsAreSearchedBelowTheFormulaFoldersOnly) {
  Write(Formulas + "sub/deep/Deep.klb", ClassEntry("Deep", ""));
  Write(Extra + "Far.klb", ClassEntry("Far", ""));
  // Lies beside the formula folder, within reach of a path that climbs one level.
  Write(Root + "/Outside.klb", ClassEntry("Outside", ""));
  Write(Formulas + "Abs.klb", ClassEntry("Abs", ""));
  TMasterClassDeclarationList List;
  auto Listener = std::make_shared<TRecordingListener>();
  // A name supplied by the listener is held to the same folders as a written one: alias.klb must
  // fail although the file it leads to exists.
  Listener->Renames["alias.klb"] = "../Outside.klb";
  Listener->Renames["mapped.klb"] = "Far.klb";
  TClassResolver R(&List, Formula("a.kxm"), Listener);

  R.AddImport("Deep.klb", At);  // found in a subfolder
  R.AddImport("mapped.klb", At);  // the listener's name, in the search path
  R.AddImport("/Abs.klb", At);  // joined under the folder
  for (const char* Name : {"Deep", "Far", "Abs"}) EXPECT_GE(R.FindClassIndex(Name), 0) << Name;

  const std::string Absolute = Root + "/Outside.klb";
  // Outside.klb exists, so its refusals come from where it lies and not from a missing file. The
  // climb is tried with both kinds of slash, hidden behind a subfolder, through the listener and
  // as an absolute path.
  for (const std::string& Name : {std::string("Missing.klb"), std::string("../Outside.klb"),
                                  std::string("sub/../../Outside.klb"), std::string("..\\Outside.klb"),
                                  std::string("alias.klb"), Absolute, std::string("::FFFFFFFF:7"),
                                  std::string("")}) {
    SCOPED_TRACE(Name);
    ExpectCompileError([&] { R.AddImport(Name, At); }, ceImportFileNotFound, At);
  }
  EXPECT_EQ(R.FindClassIndex("Outside"), -1);
  // The formula's own file and the three imports that worked; a refused import adds nothing.
  EXPECT_EQ(R.GetFileCount(), 4);
}

TEST_F(ClassCache, AnInMemoryFileIsImportedUnderItsOwnName) {
  TVirtualAccount* Account = FileManager()->CreateAccount();
  TVirtualEntryFile* Memory = Account->GetFile("Lib.klb");
  TMemoryStream Body;
  Body.Write("warn\r\n", 6);
  // Writing left the position at the end, so the stream goes back to the start before the entry is
  // read from it.
  Body.Seek(0, soBeginning);
  // Name and kind are passed as arguments, so the body consists of the command alone, without the
  // header and brace that ClassEntry adds.
  Memory->AppendEntry(Body, "Remote", "", ecUncompressed, ekClass);
  {
    TMasterClassDeclarationList List;
    TClassResolver R(&List, Formula("a.kxm"), nullptr);
    // The import uses the name the account's file reports, which must work although the file is in
    // none of the formula folders.
    R.AddImport(Memory->GetFileName(), At);
    EXPECT_EQ(R.ResolveClass("Remote", At)->GetFileName(), Memory->GetFileName());
  }
  // The inner block has already freed the list, and with it the class compiled from the account's
  // file.
  FileManager()->RemoveAccount(Account);
}

// ---------------------------------------------------------------------------
// Warnings

TEST_F(ClassCache, WarningsOfALibraryCarryItsFileName) {
  const std::string Lib = Write(Formulas + "Lib.klb", ClassEntry("Noisy", "warn\r\nwarn own\r\n"));
  TMasterClassDeclarationList List;
  auto Listener = std::make_shared<TRecordingListener>();
  TClassResolver R(&List, Formula("a.kxm"), Listener);
  R.AddImport("Lib.klb", At);
  R.ResolveClass("Noisy", At);
  ASSERT_EQ(Listener->Warnings.size(), 2u);
  // The bare warn gave no text, so the library's path is filled in; the second warning keeps its
  // own. The line number counts within the class body.
  EXPECT_EQ(Listener->Warnings[0].Text, Lib);
  EXPECT_EQ(Listener->Warnings[0].Position.Line, 1);
  EXPECT_EQ(Listener->Warnings[1].Text, "own");
}

TEST_F(ClassCache, TheClassListenerAsksTheReaderForFileNames) {
  struct TMappingReader : TParReader {
    void ResolveFileName(std::string& FileName) override { FileName = "embedded:" + FileName; }
  } Reader;
  TObject Source;
  // With a reader the listener lets it rewrite the name; without one the name comes back
  // unchanged.
  TClassParserListener WithReader(&Source, &Reader), Without(&Source);
  std::string A = "Lib.klb", B = "Lib.klb";
  WithReader.ResolveFileName(A);
  Without.ResolveFileName(B);
  EXPECT_EQ(A, "embedded:Lib.klb");
  EXPECT_EQ(B, "Lib.klb");
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(ClassCache, EightThreadsResolvingOneClassCompileItOnce) {
  // Slow waits first and then needs Helper, which waits too. The other threads thus have time to
  // ask for Slow while its compile is unfinished, both before and during the nested one.
  Write(Formulas + "Lib.klb", ClassEntry("Slow", "wait\r\nuses Helper\r\n") + ClassEntry("Helper", "wait\r\n"));
  constexpr int ThreadCount = 8;
  std::vector<std::unique_ptr<TMasterClassDeclarationList>> Lists;
  std::vector<TEntryFile*> Files;
  for (int I = 0; I < ThreadCount; ++I) {
    Lists.push_back(std::make_unique<TMasterClassDeclarationList>());
    // Opened here and not in the threads, because Formula appends to the shared vector Opened
    // without a lock.
    Files.push_back(Formula("f" + std::to_string(I) + ".kxm"));
  }
  std::vector<TClassDeclaration*> Found(ThreadCount, nullptr);
  std::atomic<int> Failures{0};
  std::vector<std::thread> Threads;
  for (int I = 0; I < ThreadCount; ++I)
    Threads.emplace_back([&, I] {
      try {
        // Each thread has its own list, file, resolver and slot in Found, so the cache is what
        // they compete for.
        TClassResolver R(Lists[I].get(), Files[I], nullptr);
        R.AddImport("Lib.klb", At);
        Found[I] = R.ResolveClass("Slow", At);
      } catch (...) {
        // An exception leaving a thread's function would end the whole program, so it is counted
        // and checked after the join.
        ++Failures;
      }
    });
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Failures.load(), 0);
  EXPECT_EQ(Log().CompilesOf("Slow"), 1);
  EXPECT_EQ(Log().CompilesOf("Helper"), 1);
  for (int I = 1; I < ThreadCount; ++I) EXPECT_EQ(Found[I], Found[0]);
  // One reference from each of the eight lists, including those of the threads that only waited
  // for the compile.
  EXPECT_EQ(Found[0]->GetRefCount(), ThreadCount);
  Lists.clear();
}

TEST_F(ClassCache, InvalidationReachesTheClassesOfPlugInParameters) {
  const std::string Lib = Write(Formulas + "Lib.klb", ClassEntry("Shape", "parent Object\r\n"));
  TParamInfoList Infos;
  auto Info = std::make_unique<TClassParamInfo>("shape", "Object", At);
  Info->SetDeclaredClass(GetRootSystemClass());
  // The parameter's default names Shape, so building the parameter list below brings the class in
  // without a resolver or class list of this test.
  Info->SetDefaultReference(CreateClassParamReference(Lib, "Shape", nullptr));
  Infos.Add(std::move(Info));
  TAnimationContainer Container{GetDummyAnimationController()};
  TParamList Params(&Container);
  Params.Build(&Infos);
  auto* PlugIn = dynamic_cast<TClassParam*>(Params.GetParam(0));
  ASSERT_NE(PlugIn, nullptr);
  auto* Shape = dynamic_cast<TClassDeclaration*>(PlugIn->GetClass());
  ASSERT_NE(Shape, nullptr);
  EXPECT_FALSE(Shape->IsStale());
  // No class list is given, so Shape can only be reached through the parameters.
  ClassCompilerCache()->BeginInvalidate(nullptr, &Params);
  ClassCompilerCache()->EndInvalidate();
  EXPECT_TRUE(Shape->IsStale());
}

// ---------------------------------------------------------------------------
// Plug-in references

TEST_F(ClassCache, PlugInReferencesCountTheClassAndWhatItUses) {
  const std::string Lib = Write(Formulas + "Lib.klb", ClassEntry("Shape", "uses Part\r\n") + ClassEntry("Part", ""));
  auto Reference = CreateClassParamReference(Lib, "Shape", nullptr);
  TClassDeclaration* Shape = Reference->GetClassDecl();
  TClassDeclaration* Part = Shape->GetUsedClasses()->FindByName("Part");
  ASSERT_NE(Part, nullptr);
  // A reference counts both the class it names and the classes that one uses, here one each for
  // Shape and Part.
  EXPECT_EQ(Shape->GetRefCount(), 1);
  EXPECT_EQ(Part->GetRefCount(), 1);
  EXPECT_TRUE(Reference->Matches(Lib, "Shape"));
  EXPECT_FALSE(Reference->Matches(Lib, "SHAPE")) << "letter case counts";

  // While the file is unchanged, a clone shares the declaration and adds its own count to Shape
  // and Part.
  auto Copy = Reference->Clone(nullptr);
  EXPECT_EQ(Copy->GetClass(), Shape);
  EXPECT_EQ(Shape->GetRefCount(), 2);
  EXPECT_EQ(Part->GetRefCount(), 2);

  // After the file changed, a clone with a listener compiles afresh.
  Ages.Touch(Lib);
  // File and class name are the same as before, so the changed age alone makes the match fail.
  EXPECT_FALSE(Reference->Matches(Lib, "Shape"));
  TListenerContext Context(std::make_shared<TRecordingListener>());
  auto Fresh = Reference->Clone(&Context);
  EXPECT_NE(Fresh->GetClass(), Shape);
  EXPECT_EQ(Log().CompilesOf("Shape"), 2);

  Copy.reset();
  // Copy and Reference both held the old Shape, so it can go here with the second of them. Fresh
  // holds the newly compiled one.
  Reference.reset();
  Fresh.reset();
}

TEST_F(ClassCache, AReferenceToABuiltInClassCountsNothing) {
  TClassDeclaration* Root = GetRootSystemClass();
  const int32_t Count = Root->GetRefCount();
  auto Reference = TConcreteClassParamReference::CreateForClass(Root);
  auto Clone = Reference->Clone(nullptr);
  EXPECT_EQ(Clone->GetClass(), Root);
  // The cast gives null because this reference keeps no master list, the kind that counts. That is
  // why the root's count is the same before and after.
  EXPECT_EQ(dynamic_cast<TMasterClassDeclarationList*>(
                static_cast<TConcreteClassParamReference*>(Clone.get())->GetUsedClasses()),
            nullptr);
  EXPECT_EQ(Root->GetRefCount(), Count);
}

TEST_F(ClassCache, QuietAndReportingReferencesTurnCompileErrorsIntoNone) {
  const std::string Lib = Write(Formulas + "Lib.klb", ClassEntry("Broken", "param p\r\nfail\r\n"));
  EXPECT_EQ(CreateClassParamReferenceQuiet(Lib, "Broken"), nullptr);
  EXPECT_EQ(CreateClassParamReferenceReporting(Lib, "Broken"), nullptr);
  ASSERT_GE(GetErrorManager()->GetMessageCount(), 1);
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetErrorCode(), ceExprExpected);
  // Both calls compiled the class: a failed compile is not remembered, so the second request tries
  // again rather than repeating an earlier result.
  EXPECT_EQ(Log().CompilesOf("Broken"), 2);
}

}  // namespace
