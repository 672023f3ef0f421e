/*
 * Tests the compiler's declaration objects: variables and their certain assignment, functions with
 * combined indexes and slots, and classes with their reference counts and up-to-date checks. Tests
 * of classes mostly run in a fixture that installs two doubles, one recording what reaches the
 * class cache and one answering file ages from a table, and puts the former ones back afterwards.
 * Classes are plain locals; giving them a file means running the real loading path with a fake
 * entry. A test then changes the age table or the links between classes and looks at the answers,
 * the counts and the recorded calls.
 */
#include "compiler/CompObjects.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "compiler/CompErrors.h"
#include "entries/CompEntriesStream.h"
#include "tests/compiler/CompilerTestSupport.h"

namespace {

// The position given to declarations whose place does not matter; a test that checks a reported
// position uses a different one.
const TSourcePosition ObjectsAt{4, 2};

// ---------------------------------------------------------------------------
// Doubles

// Counts what the declarations ask of the cache; Release frees nothing, it
// only gives the count back, so a test can look at the classes afterwards.
class TCountingCache : public IClassCompilerCache {
public:
  int Locks = 0;
  // Unlock lowers this again, so it must be back at zero when a test ends; TearDown checks that.
  int Depth = 0;
  int MaxDepth = 0;
  std::vector<TClassDeclaration*> Added;
  std::vector<TClassDeclaration*> Released;
  std::vector<TClassDeclarationList*> ReleasedLists;

  void Lock() override {
    ++Locks;
    MaxDepth = std::max(MaxDepth, ++Depth);
  }
  void Unlock() override { --Depth; }
  void Add(TClassDeclaration* Class) override { Added.push_back(Class); }
  void Release(TClassDeclaration* Class) override {
    Released.push_back(Class);
    // The tests' classes are locals, so deleting one at count zero would free memory that the
    // cache does not own.
    Class->DecrementRefCount();
  }
  void ReleaseList(TClassDeclarationList* List) override {
    ReleasedLists.push_back(List);
    // The guard gives the lock back even if a release throws.
    std::lock_guard Guard(*this);
    for (int32_t I = 0; I < List->GetCount(); ++I) List->GetItem(I)->Release();
  }
};

// File ages from a table (whole seconds; missing when not in it), with the
// number of questions asked.
class TObjectsFileAges : public IFileAgeSource {
public:
  // The map compares keys exactly, so a test must enter a file under the same spelling it used to
  // load the class.
  std::map<std::string, int32_t> Ages;
  int Queries = 0;
  bool FailNext = false;

  TFileAge GetFileAge(const std::string& FileName) override {
    ++Queries;
    if (FailNext) {
      // Cleared before the throw, so one failure is used up and the next question gets a normal
      // answer.
      FailNext = false;
      throw EOSError("disk gone");
    }
    const auto It = Ages.find(FileName);
    return It == Ages.end() ? TFileAge{} : TFileAge{It->second};
  }
};

// Gives a fixed name and age, independent of the age table, so a test can let the age at loading
// differ from the present one.
class TEntryFileDouble : public IClassEntryFile {
public:
  TEntryFileDouble(std::string Name, int32_t Age) : FName(std::move(Name)), FAge{Age} {}
  std::string GetFileName() override { return FName; }
  TFileAge GetCurrentAge() override { return FAge; }

private:
  std::string FName;
  TFileAge FAge;
};

// Records which classes a load reports as created, in the order of the calls.
class TRequester : public IClassRequester {
public:
  std::vector<TClassDeclaration*> Told;
  void ClassCreated(TClassDeclaration* Class) override { Told.push_back(Class); }
};

class TLoadableTestClass : public TTestClass {
public:
  using TTestClass::TTestClass;

  // As if loaded from File with the given age.
  void LoadAs(const std::string& Name, const std::string& File, int32_t Age) {
    // Entry and Reader end with this call, so nothing may use them later. Loading also enters the
    // class into the installed cache, which is why callers need the fixture.
    TEntryFileDouble Entry(File, Age);
    TEntryStream Reader;
    Reader.SetText(Name, "", "", 0, 0, 0);
    LoadFromEntry(&Entry, &Reader, nullptr, nullptr);
  }
};

// Installs the doubles for one test and takes them out again.
class CompObjectsClasses : public testing::Test {
protected:
  void SetUp() override {
    // The setters return what was installed before, which TearDown needs in order to restore it.
    FOldCache = SetClassCompilerCache(&Cache);
    FOldAges = SetFileAgeSource(&Ages);
  }
  void TearDown() override {
    // Runs after the test body's locals are gone but before the fixture's members are destroyed,
    // so classes and lists still see the doubles while they end, and no pointer to a dead double
    // stays installed.
    SetClassCompilerCache(FOldCache);
    SetFileAgeSource(FOldAges);
    EXPECT_EQ(Cache.Depth, 0) << "the cache's lock was left held";
  }

  TCountingCache Cache;
  TObjectsFileAges Ages;

private:
  IClassCompilerCache* FOldCache = nullptr;
  IFileAgeSource* FOldAges = nullptr;
};

// The caller owns the result until it moves it into a list, whose Add hands back a plain pointer
// for later checks.
std::unique_ptr<TVariableStorage> ObjectsVar(const std::string& Name, TVariableType Type = tyFloat) {
  return std::make_unique<TVariableStorage>(Name, ObjectsAt, Type);
}

std::unique_ptr<TFunctionDeclaration> Func(const std::string& Name, TFunctionFlags Flags = {},
                                           TSourcePosition Position = ObjectsAt) {
  auto Function = std::make_unique<TFunctionDeclaration>(Name, Position, tyUnknown);
  // Flags are set before the function reaches a list, because slots depend on whether it is
  // static.
  Function->SetFlags(Flags);
  return Function;
}

}  // namespace

// ---------------------------------------------------------------------------
// Variables

TEST(CompObjects, VariableIndexesRunOverTheParentChain) {
  TVariableList Parent;
  for (const char* Name : {"p0", "p1", "p2"}) Parent.Add(ObjectsVar(Name));
  TVariableList List;
  // The parent's three variables keep indexes 0 to 2, so the list's own start at 3: a is 3, b is
  // 4, and 5 is the first index out of range.
  List.SetParent(&Parent);
  TVariableStorage* A = List.Add(ObjectsVar("a"));
  TVariableStorage* B = List.Add(ObjectsVar("b"));

  EXPECT_EQ(List.GetCount(), 5);
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(List.GetVariable(I), Parent.GetVariable(I));
  EXPECT_EQ(List.GetVariable(3), A);
  EXPECT_EQ(List.GetVariable(4), B);
  EXPECT_EQ(A->GetIndex(), 3);
  EXPECT_FALSE(List.IsOuter(A));
  EXPECT_TRUE(List.IsOuter(Parent.GetVariable(1)));
  // Being outer depends on the list that is asked: p1 is outer for List but not for Parent, which
  // holds it.
  EXPECT_FALSE(Parent.IsOuter(Parent.GetVariable(1)));
  EXPECT_THROW(List.GetVariable(5), EListError);
  EXPECT_THROW(List.GetVariable(-1), EListError);
}

TEST(CompObjects, FindIgnoresCaseAndPrefersTheOwnScope) {
  TVariableList Parent;
  TVariableStorage* Outer = Parent.Add(ObjectsVar("abc"));
  TVariableStorage* OuterOnly = Parent.Add(ObjectsVar("outer"));
  TVariableList List;
  List.SetParent(&Parent);
  // Without an own variable of that name the search goes on to the parent; once Abc is added
  // below, it hides the parent's abc.
  EXPECT_EQ(List.Find("ABC"), Outer);
  TVariableStorage* Own = List.Add(ObjectsVar("Abc"));
  EXPECT_EQ(List.Find("abc"), Own);
  EXPECT_EQ(List.Find("OUTER"), OuterOnly);
  EXPECT_EQ(List.Find("none"), nullptr);
}

TEST(CompObjects, StorageTypesAndConstructors) {
  EXPECT_EQ(ObjectsVar("f")->GetStorageType(), tyFloat);
  // By reference or as a dynamic array, a variable is stored as a pointer whatever its value type;
  // const alone changes nothing.
  auto ByRef = ObjectsVar("r", tyComplex);
  ByRef->SetFlags({vfByReference});
  EXPECT_EQ(ByRef->GetStorageType(), tyPointer);
  auto Dynamic = ObjectsVar("d", tyInt);
  Dynamic->SetFlags({vfDynamicArray});
  EXPECT_EQ(Dynamic->GetStorageType(), tyPointer);
  auto Const = ObjectsVar("c", tyInt);
  Const->SetFlags({vfConst});
  EXPECT_EQ(Const->GetStorageType(), tyInt);

  // Only the class name is known here, so the class pointer stays null although the type is
  // already an object.
  auto Named = TVariableStorage::CreateForClassName("o", ObjectsAt, "Shape");
  EXPECT_EQ(Named->GetVarType(), tyObject);
  EXPECT_EQ(Named->GetStorageType(), tyPointer);
  EXPECT_EQ(Named->GetVarClassName(), "Shape");
  EXPECT_EQ(Named->GetVarClass(), nullptr);
  EXPECT_FALSE(Named->IsAssigned());
  EXPECT_FALSE(Named->GetRead());

  // A variable created this way counts as both assigned and read from the start, and has no source
  // position.
  auto Assigned = TVariableStorage::CreateAssigned("w", tyColor);
  EXPECT_TRUE(Assigned->IsAssigned());
  EXPECT_TRUE(Assigned->GetRead());
  EXPECT_EQ(Assigned->GetPosition(), TSourcePosition{});
}

// One step of a script per word: "x" and "y" assign that variable, "+y"
// declares y (in the current branch), "if" and "while" open a construct,
// "elseif"/"else" go to the next branch, "endif" closes an if without else,
// "endifelse" one with else, and "endwhile" closes a loop; the checker drives
// the list the same way.
bool AssignedAfter(const std::string& Script, const std::string& Name) {
  TVariableList List;
  List.Add(ObjectsVar("x"));
  std::istringstream Words(Script);
  std::string Word;
  while (Words >> Word) {
    // Find gives null for an unknown name, so a script must declare y with "+y" before it assigns
    // y.
    if (Word == "x" || Word == "y")
      List.Find(Word)->MarkAssigned();
    else if (Word == "+y")
      List.Add(ObjectsVar("y"));
    else if (Word == "if" || Word == "while")
      List.BeginBranches();
    else if (Word == "elseif" || Word == "else")
      List.NextBranch();
    else if (Word == "endif" || Word == "endwhile") {
      // Adds an empty last branch for the path on which no condition held or the loop never ran.
      // Thus "if x endif" has the branches {x} and {}, and x is not certain afterwards.
      List.NextBranch();
      List.EndBranches();
    } else if (Word == "endifelse")
      List.EndBranches();
    else
      ADD_FAILURE() << "unknown word " << Word;
  }
  // Each construct a script opens must be closed, otherwise the answer below would come from
  // inside a branch.
  EXPECT_EQ(List.GetBranchLevel(), 0) << Script;
  // A variable declared inside a branch stays in the list after the branch ends, so y can still be
  // found here.
  return List.Find(Name)->IsAssigned();
}

TEST(CompObjects, CertainAssignment) {
  struct TCase {
    const char* Script;
    const char* Name;
    bool Assigned;
  };
  // A variable is certain after a construct if it was certain before it or became so in every
  // branch. "if x elseif else x endifelse" has the branches {x}, {} and {x}, so the empty one
  // makes it false. Nested constructs settle from the inside: in "if if x endif else x endifelse"
  // the inner if leaves x uncertain, which spoils the first outer branch.
  const TCase Cases[] = {
      {"x", "x", true},
      {"if x else x endifelse", "x", true},
      {"if x endif", "x", false},
      {"if x elseif x endif", "x", false},
      {"if x elseif x else x endifelse", "x", true},
      {"if x elseif else x endifelse", "x", false},
      {"if else x endifelse", "x", false},
      {"while x endwhile", "x", false},
      {"x if endif", "x", true},
      {"x if else endifelse", "x", true},
      {"x while endwhile", "x", true},
      {"if if x else x endifelse else x endifelse", "x", true},
      {"if if x endif else x endifelse", "x", false},
      {"if while x endwhile x else x endifelse", "x", true},
      {"if +y y endif", "y", false},
      {"if +y y else endifelse", "y", false},
      {"+y if y else y endifelse", "y", true},
      {"if +y if y else y endifelse endif", "y", false},
      {"if +y if y else y endifelse x else x endifelse", "x", true},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(AssignedAfter(Case.Script, Case.Name), Case.Assigned) << Case.Script;
}

TEST(CompObjects, BranchesTouchOnlyTheListsOwnVariables) {
  TVariableList Parent;
  TVariableStorage* Outer = Parent.Add(ObjectsVar("outer"));
  TVariableList List;
  List.SetParent(&Parent);
  List.BeginBranches();
  // Outer belongs to Parent, which has no open branches, so the mark must survive the end of
  // List's branches.
  Outer->MarkAssigned();
  List.NextBranch();
  List.EndBranches();
  EXPECT_TRUE(Outer->IsAssigned());
  EXPECT_EQ(Outer->GetStateLevel(), 0);

  // The one construct is closed by now, and moving on or ending without an open one is an internal
  // error.
  EXPECT_THROW(List.NextBranch(), EInternalCompilerError);
  EXPECT_THROW(List.EndBranches(), EInternalCompilerError);
}

// ---------------------------------------------------------------------------
// Functions

TEST(CompObjects, FinishParametersMakesParametersAssignedAndConstValuesByReference) {
  TFunctionDeclaration Function("f", ObjectsAt, tyFloat);
  TVariableList* Params = Function.GetVariables();
  struct TCase {
    TVariableType Type;
    bool Const;
    bool ByReference;
  };
  // Const complex, float and color parameters become references; const int and bool stay values,
  // and so does a float that is not const.
  const TCase Cases[] = {{tyComplex, true, true}, {tyFloat, true, true}, {tyColor, true, true},
                         {tyInt, true, false},    {tyBool, true, false}, {tyFloat, false, false}};
  int N = 0;
  for (const TCase& Case : Cases) {
    auto Param = ObjectsVar("p" + std::to_string(N++), Case.Type);
    if (Case.Const) Param->SetFlags({vfConst});
    Params->Add(std::move(Param));
  }
  // Called once all parameters are in the list, since it works on what the list holds at that
  // time.
  Function.FinishParameters();
  EXPECT_EQ(Function.GetParamCount(), 6);
  for (int32_t I = 0; I < 6; ++I) {
    TVariableStorage* Param = Params->GetVariable(I);
    EXPECT_TRUE(Param->IsAssigned());
    EXPECT_TRUE(Param->GetRead());
    EXPECT_EQ(Param->GetFlags().Contains(vfByReference), Cases[I].ByReference) << I;
  }
  // A function is virtual unless it is static or a constructor; a destructor is virtual like any
  // other.
  EXPECT_TRUE(Function.IsVirtual());
  EXPECT_FALSE(Func("s", {ffStatic})->IsVirtual());
  EXPECT_FALSE(Func("c", {ffConstructor})->IsVirtual());
  EXPECT_TRUE(Func("d", {ffDestructor})->IsVirtual());
}

TEST_F(CompObjectsClasses, ImplicitConstructorAndDestructorAreItemsZeroAndOne) {
  TLoadableTestClass Class("Shape");
  TFunctionList& Functions = Class.Functions;
  // Both exist as soon as the class is constructed, before anything is added or loaded.
  ASSERT_EQ(Functions.GetCount(), 2);
  TFunctionDeclaration* Constructor = Functions.GetFunction(0);
  TFunctionDeclaration* Destructor = Functions.GetFunction(1);
  EXPECT_TRUE(Constructor->GetFlags().Contains(ffConstructor));
  EXPECT_EQ(Constructor->GetName(), "");
  EXPECT_EQ(Constructor->GetReturnType(), tyObject);
  EXPECT_EQ(Constructor->GetReturnClass(), &Class);
  // The implicit constructor is not virtual and has no slot, while the destructor takes slot 0, so
  // the first virtual function added gets slot 1.
  EXPECT_EQ(Constructor->GetSlot(), -1);
  EXPECT_TRUE(Destructor->GetFlags().Contains(ffDestructor));
  EXPECT_EQ(Destructor->GetReturnType(), tyUnknown);
  EXPECT_EQ(Destructor->GetSlot(), 0);
  EXPECT_EQ(Functions.GetNextSlot(), 1);
  EXPECT_EQ(Class.GetClassId()->GetName(), "Shape");
}

TEST_F(CompObjectsClasses, CombinedFunctionIndexesAndSlots) {
  TLoadableTestClass Base("Base");
  TFunctionDeclaration* Draw = Base.Functions.Add(Func("Draw"));
  Base.Functions.Add(Func("Helper", {ffStatic}));
  TFunctionDeclaration* Size = Base.Functions.Add(Func("Size"));
  // Two implicit functions plus three added ones. Helper is static and takes no slot here, so Draw
  // has 1, Size has 2 and the next free slot is 3.
  ASSERT_EQ(Base.Functions.GetCount(), 5);
  EXPECT_EQ(Draw->GetSlot(), 1);
  EXPECT_EQ(Size->GetSlot(), 2);
  EXPECT_EQ(Base.Functions.GetNextSlot(), 3);

  TLoadableTestClass Derived("Derived");
  TFunctionDeclaration* OwnDraw = Derived.Functions.Add(Func("draw"));
  TFunctionDeclaration* Fresh = Derived.Functions.Add(Func("Fresh"));
  TFunctionDeclaration* OwnHelper = Derived.Functions.Add(Func("HELPER", {ffStatic}));
  // Comes after the own functions are added, and renumbers them behind the parent's five: draw,
  // Fresh and HELPER become 5, 6 and 7.
  Derived.Functions.InheritFrom(&Base.Functions);

  TFunctionList& List = Derived.Functions;
  EXPECT_EQ(List.GetCount(), 8);
  EXPECT_EQ(OwnDraw->GetIndex(), 5);
  EXPECT_EQ(Fresh->GetIndex(), 6);
  EXPECT_EQ(OwnHelper->GetIndex(), 7);
  // Own items 0 and 1 are the implicit constructor and destructor, so combined index 5 is own item
  // 2. Index 3 is Base's Helper and gives -1.
  EXPECT_EQ(List.GetOwnIndex(5), 2);
  EXPECT_EQ(List.GetOwnIndex(3), -1);
  EXPECT_EQ(List.GetOwnIndex(1), 1);
  EXPECT_EQ(List.GetFunction(2), Draw);
  EXPECT_EQ(List.GetFunction(4), Size);
  EXPECT_EQ(List.GetFunction(6), Fresh);
  // Indexes 0 and 1 lead to the class's own constructor and destructor, not the parent's; that is
  // why the count is 5 + 3 and not 5 + 5.
  EXPECT_EQ(List.GetFunction(0), Derived.Functions.GetItems().GetFunction(0));
  EXPECT_THROW(List.GetFunction(8), EListError);

  // An override takes the inherited slot; a static function that hides a
  // static one, and a new function, take fresh slots.
  EXPECT_EQ(OwnDraw->GetSlot(), Draw->GetSlot());
  // Fresh slots go on from Base's next slot, 3, in the order in which the functions were added.
  EXPECT_EQ(Fresh->GetSlot(), 3);
  EXPECT_EQ(OwnHelper->GetSlot(), 4);
  EXPECT_EQ(List.GetNextSlot(), 5);
  EXPECT_EQ(List.Find("size"), Size);
  EXPECT_EQ(List.Find("DRAW"), OwnDraw);
  // The derived destructor overrides the inherited one and so shares slot 0.
  EXPECT_EQ(List.GetItems().GetFunction(1)->GetSlot(), 0);

  // Three levels: indexes map through the whole chain.
  TLoadableTestClass Third("Third");
  TFunctionDeclaration* Last = Third.Functions.Add(Func("Last"));
  Third.Functions.InheritFrom(&Derived.Functions);
  // Eight inherited indexes plus one own function; Last gets index 8 and slot 5, the next free
  // slot of Derived.
  EXPECT_EQ(Third.Functions.GetCount(), 9);
  EXPECT_EQ(Last->GetIndex(), 8);
  // Index 3 passes through Derived, which does not own it, to Base's Helper.
  EXPECT_EQ(Third.Functions.GetFunction(3), Base.Functions.GetItems().GetFunction(3));
  EXPECT_EQ(Third.Functions.GetFunction(6), Fresh);
  EXPECT_EQ(Last->GetSlot(), 5);
}

TEST_F(CompObjectsClasses, AStaticFunctionMayNotHideAnInheritedVirtualOne) {
  TLoadableTestClass Base("Base");
  Base.Functions.Add(Func("Draw"));
  TLoadableTestClass Derived("Derived");
  // Differs from the position of Base's Draw, so the check shows that the error points at the
  // offending function in the derived class.
  const TSourcePosition HereAt{8, 3};
  Derived.Functions.Add(Func("draw", {ffStatic}, HereAt));
  try {
    // The conflict shows only here, since Add does not yet know the parent's functions.
    Derived.Functions.InheritFrom(&Base.Functions);
    FAIL() << "the override was accepted";
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.GetCode(), ceInvalidOverride);
    EXPECT_EQ(E.GetPosition(), HereAt);
    EXPECT_STREQ(E.what(), "Invalid method override");
  }
}

TEST_F(CompObjectsClasses, UserConstructorsFindTheParentsConstructor) {
  TLoadableTestClass Base("Base");
  TFunctionList& BaseFunctions = Base.Functions;
  TFunctionDeclaration* BaseCtor = BaseFunctions.Add(Func("Base", {ffUserConstructor, ffConstructor}));
  // Adding the function does not make it the user constructor; the list is told separately.
  BaseFunctions.SetUserConstructor(BaseCtor);

  TLoadableTestClass Middle("Middle");
  Middle.Functions.InheritFrom(&BaseFunctions);
  // Middle declares no constructor of its own, so the search goes on to its parent.
  EXPECT_EQ(Middle.Functions.GetConstructor(), BaseCtor);

  TLoadableTestClass Derived("Derived");
  TFunctionDeclaration* Ctor = Derived.Functions.Add(Func("Derived", {ffUserConstructor, ffConstructor}));
  Derived.Functions.SetUserConstructor(Ctor);
  Derived.Functions.InheritFrom(&Middle.Functions);
  // The match is made by role and not by name, since Base and Derived differ, and it passes over
  // Middle, which has no user constructor.
  EXPECT_EQ(Derived.Functions.FindInherited(Ctor), BaseCtor);
  EXPECT_EQ(Derived.Functions.GetConstructor(), Ctor);
  // What overrides nothing virtual takes the next slot, constructors included.
  EXPECT_EQ(Ctor->GetSlot(), 1);
  // A list without a parent has nothing to inherit from and answers null.
  EXPECT_EQ(Base.Functions.FindInherited(BaseCtor), nullptr);
}

// ---------------------------------------------------------------------------
// Class declarations

TEST_F(CompObjectsClasses, LoadFromEntryNamesTheClassAndEntersItIntoTheCache) {
  TLoadableTestClass Class;
  TEntryFileDouble File("/lib/Shapes.kcl", 1234);
  TEntryStream Reader;
  Reader.SetText("Circle", "Shape", "", 0, 0, 0);
  TRequester Requester;
  Class.LoadFromEntry(&File, &Reader, &Requester, nullptr);
  EXPECT_EQ(Class.GetName(), "Circle");
  EXPECT_EQ(Class.GetFileName(), "/lib/Shapes.kcl");
  EXPECT_EQ(Class.GetFileAge().Seconds, 1234);
  // Loading does not add a second pair of implicit functions to the two made at construction.
  EXPECT_EQ(Class.Functions.GetCount(), 2);
  EXPECT_EQ(Cache.Added, std::vector<TClassDeclaration*>{&Class});
  EXPECT_EQ(Requester.Told, std::vector<TClassDeclaration*>{&Class});
}

TEST_F(CompObjectsClasses, InheritsFromWalksTheParents) {
  TLoadableTestClass Root("Object"), Shape("Shape"), Circle("Circle"), Other("Other");
  Shape.Parent = &Root;
  Circle.Parent = &Shape;
  // A class counts as inheriting from itself, while a null ancestor gives false.
  EXPECT_TRUE(Circle.InheritsFrom(&Circle));
  EXPECT_TRUE(Circle.InheritsFrom(&Root));
  EXPECT_FALSE(Shape.InheritsFrom(&Circle));
  EXPECT_FALSE(Circle.InheritsFrom(&Other));
  EXPECT_FALSE(Circle.InheritsFrom(nullptr));
  // A parent loop not yet refused by the front end ends the walk.
  Root.Parent = &Circle;
  // The chain now runs Shape, Object, Circle and back to Shape. Other is not on it, so only a walk
  // that notices the loop can return at all.
  EXPECT_FALSE(Shape.InheritsFrom(&Other));
}

TEST_F(CompObjectsClasses, OutOfDateAndStale) {
  TLoadableTestClass BuiltIn("Object");
  // A class without a file has no age to compare, so it is never out of date, and marking it stale
  // has no effect.
  EXPECT_FALSE(BuiltIn.IsOutOfDate());
  BuiltIn.MarkStale();
  EXPECT_FALSE(BuiltIn.IsStale());
  EXPECT_TRUE(BuiltIn.IsUpToDate());

  Ages.Ages["/lib/a.kcl"] = 10;
  TLoadableTestClass A;
  A.LoadAs("A", "/lib/a.kcl", 10);
  EXPECT_FALSE(A.IsOutOfDate());
  // File name and class name both match without regard to case; once the class is stale it matches
  // nothing, even with the exact names.
  EXPECT_TRUE(A.Matches("/LIB/A.KCL", "a"));
  EXPECT_FALSE(A.Matches("/lib/b.kcl", "A"));
  A.MarkStale();
  EXPECT_TRUE(A.IsOutOfDate());
  EXPECT_FALSE(A.IsUpToDate());
  EXPECT_FALSE(A.Matches("/lib/a.kcl", "A"));

  // A file that could not be examined at load time is out of date as soon as it can.
  TLoadableTestClass Missing;
  // The age table has no entry for this file either, so both ages are unknown and count as equal
  // until the table gets one.
  Missing.LoadAs("M", "/lib/m.kcl", -1);
  EXPECT_FALSE(Missing.IsOutOfDate());
  Ages.Ages["/lib/m.kcl"] = 5;
  EXPECT_TRUE(Missing.IsOutOfDate());
  EXPECT_GT(Cache.Locks, 0);
}

TEST_F(CompObjectsClasses, UpToDateCheckEndsOnCyclesAndStalesTheWholeCycle) {
  Ages.Ages["/lib/a.kcl"] = 10;
  Ages.Ages["/lib/b.kcl"] = 20;
  TLoadableTestClass A, B, User;
  A.LoadAs("A", "/lib/a.kcl", 10);
  B.LoadAs("B", "/lib/b.kcl", 20);
  // User shares A's file but is not part of the cycle; it depends on the cycle through A.
  User.LoadAs("User", "/lib/a.kcl", 10);
  A.Used.AddDeclaration(&B);
  B.Used.AddDeclaration(&A);
  User.Used.AddDeclaration(&A);

  // The check goes from A to B and back to A, which is already being checked and must not be
  // entered again.
  EXPECT_TRUE(A.IsUpToDate());
  EXPECT_EQ(Ages.Queries, 2);  // each class of the cycle looks at its file once
  EXPECT_FALSE(A.IsStale());
  EXPECT_FALSE(B.IsStale());

  // Only B's file differs from its loaded age of 20, yet A becomes stale as well because it uses
  // B.
  Ages.Ages["/lib/b.kcl"] = 21;
  EXPECT_FALSE(A.IsUpToDate());
  EXPECT_TRUE(A.IsStale());
  EXPECT_TRUE(B.IsStale());
  // A stale class stays stale, and so does everything that uses it.
  Ages.Ages["/lib/b.kcl"] = 20;
  EXPECT_FALSE(B.IsUpToDate());
  // User's own file is unchanged; it fails only because A, which it uses, is stale.
  EXPECT_FALSE(User.IsUpToDate());
  EXPECT_TRUE(User.IsStale());
}

TEST_F(CompObjectsClasses, AFailedUpToDateCheckDoesNotLeaveTheCheckRunning) {
  Ages.Ages["/lib/a.kcl"] = 10;
  TLoadableTestClass A;
  A.LoadAs("A", "/lib/a.kcl", 10);
  Ages.FailNext = true;
  EXPECT_THROW(A.IsUpToDate(), EOSError);
  // Had the check bit stayed set, this would answer true without asking.
  Ages.Ages["/lib/a.kcl"] = 11;
  // Taken after the failed check, which already counted as a question, so exactly one more proves
  // that the file was looked at again.
  const int Before = Ages.Queries;
  EXPECT_FALSE(A.IsUpToDate());
  EXPECT_EQ(Ages.Queries, Before + 1);
}

TEST_F(CompObjectsClasses, ClassListsFindByNameAndFreeNothing) {
  Ages.Ages["/lib/a.kcl"] = 10;
  TLoadableTestClass Object("Object");
  TLoadableTestClass Shape;
  Shape.LoadAs("Shape", "/lib/a.kcl", 10);
  {
    TClassDeclarationList List;
    EXPECT_EQ(List.AddDeclaration(&Object), 0);
    EXPECT_EQ(List.AddDeclaration(&Shape), 1);
    EXPECT_EQ(List.IndexOfName("SHAPE"), 1);
    EXPECT_EQ(List.FindByName("object"), &Object);
    EXPECT_EQ(List.FindByName("Circle"), nullptr);
    EXPECT_EQ(List.IndexOf(&Shape), 1);
    EXPECT_EQ(List.IndexOf(nullptr), -1);
    EXPECT_FALSE(List.AnyOutOfDate());
    Ages.Ages["/lib/a.kcl"] = 11;
    EXPECT_TRUE(List.AnyOutOfDate());
    // A plain list takes no references, so being in it does not keep a class alive.
    EXPECT_EQ(Shape.GetRefCount(), 0);
    List.Clear();
    EXPECT_EQ(List.GetCount(), 0);
  }
  // The list has been destroyed by now without handing anything to the cache.
  EXPECT_TRUE(Cache.ReleasedLists.empty());
}

TEST_F(CompObjectsClasses, MasterListHoldsOneReferencePerClassIncludingUsedOnes) {
  TLoadableTestClass A("A"), B("B"), C("C");
  A.Used.AddDeclaration(&B);
  B.Used.AddDeclaration(&C);
  C.Used.AddDeclaration(&A);  // a cycle of uses
  TClassDeclarationList* Released = nullptr;
  {
    TMasterClassDeclarationList List;
    Released = &List;
    // Adding A brings in B through A and C through B, giving the indexes 0, 1 and 2. C's use of A
    // finds it already listed, which ends the cycle.
    EXPECT_EQ(List.AddDeclaration(&A), 0);
    // A repeated add returns the existing index and takes no further reference, as the counts of 1
    // below show.
    EXPECT_EQ(List.AddDeclaration(&A), 0);
    EXPECT_EQ(List.GetCount(), 3);
    EXPECT_EQ(List.IndexOf(&C), 2);
    EXPECT_EQ(List.AddDeclaration(&C), 2);
    for (TLoadableTestClass* Class : {&A, &B, &C}) EXPECT_EQ(Class->GetRefCount(), 1) << Class->GetName();

    TMasterClassDeclarationList Second;
    // B leads to C and then to A, so this list also holds all three and each count rises to 2.
    Second.AddDeclaration(&B);
    EXPECT_EQ(B.GetRefCount(), 2);
  }
  // Both lists gave their references back through the cache.
  ASSERT_EQ(Cache.ReleasedLists.size(), 2u);
  // Locals end in reverse order, so Second is released first and List is entry 1. Only the address
  // is compared, as the list itself is gone.
  EXPECT_EQ(Cache.ReleasedLists[1], Released);
  for (TLoadableTestClass* Class : {&A, &B, &C}) EXPECT_EQ(Class->GetRefCount(), 0) << Class->GetName();
  // Two lists with three classes each.
  EXPECT_EQ(Cache.Released.size(), 6u);
}

TEST(CompObjects, ReleaseNeedsTheCache) {
  // Used without the fixture, so the test removes the installed cache itself and puts it back at
  // the end.
  IClassCompilerCache* Old = SetClassCompilerCache(nullptr);
  {
    // The inner scope ends the class while there is still no cache, so its destructor must manage
    // without one too.
    TLoadableTestClass Class("Lonely");
    EXPECT_THROW(Class.Release(), EInternalCompilerError);
    // Without a cache the checks run unlocked.
    EXPECT_TRUE(Class.IsUpToDate());
  }
  SetClassCompilerCache(Old);
}
