/*
 * Writes small entries to disk, opens them through the file manager and runs the compiler front
 * end on them, then inspects the symbols, sections, expression nodes and errors that result.
 * Formula and coloring tests go through the fixture's Parse, which turns a compile error into a
 * plain outcome. Class tests instead ask the class compiler cache for a class by name and read its
 * declaration from a list. Each parse gets a new front end, because one parses a single time, and
 * the configured major version must be set before that parse.
 */
#include "compiler/CompFrontEnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompInternalObjects.h"
#include "compiler/CompObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParserListener.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "general/GenSetup.h"
#include "tests/compiler/CompilerTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// Keeps the warning codes in the order they arrive and drops position and text. The fixture passes
// the same list to each parse of a test, so warnings add up over several parses.
class TWarningList : public IParserListener {
public:
  std::vector<TCompileWarning> Warnings;
  void ReportWarning(TCompileWarning Code, const TSourcePosition&, const std::string&) override {
    Warnings.push_back(Code);
  }
};

// Built on the first call and shared by the tests of this process, so it must not be changed. A
// test that registers custom functions creates a configuration of its own. The pointer is not
// owned by the caller.
TCompilerConfiguration* FormulaConfiguration() {
  static const std::unique_ptr<TCompilerConfiguration> Configuration = CreateFormulaConfiguration();
  return Configuration.get();
}



// Result of one parse as a value. Without an error Failed stays false, Code stays ceNone and the
// other fields keep their defaults.
struct TParseOutcome {
  bool Failed = false;
  TCompileError Code = ceNone;
  TSourcePosition Position;
  std::string Description;
};

// Entry files opened through the file manager; the configured major version
// is the test's.
class FrontEnd : public TFrontEndFixture {
protected:
  FrontEnd() : TFrontEndFixture("com.korvexalinth.frontend.1/") {}

  // Parses entry Entry of file Name (written with Text first) with a new
  // front end of the configuration.
  TParseOutcome Parse(const std::shared_ptr<ICompilerFrontEnd>& Target, const std::string& Name,
                      const std::string& Text, const std::string& Entry = "Main", TEntryKind Kind = ekEntry) {
    const std::string Path = Write(Name, Text);
    TEntryFileHandle Held;
    std::unique_ptr<TEntryStream> Stream;
    FileManager()->OpenEntryStream(Path, Entry, Held, Stream, Kind);
    // The handle goes to the fixture before parsing starts, so the file does not depend on a local
    // handle, and the parser works with the plain pointer.
    TEntryFile* File = Keep(std::move(Held));
    TParseOutcome Outcome;
    try {
      Target->Parse(File, *Stream, Listener);
    } catch (const ECompileError& E) {
      Outcome.Failed = true;
      Outcome.Code = E.GetCode();
      Outcome.Position = E.GetPosition();
      Outcome.Description = E.GetDescription();
    }
    return Outcome;
  }

  // A formula entry "Main" with that body, in a file of its own: the file
  // manager keeps a file it has read while its age stays the same.
  TParseOutcome ParseFormula(const std::shared_ptr<ICompilerFrontEnd>& Target, const std::string& Body) {
    // Raising the counter first gives Test1.kxm, Test2.kxm and so on within a test. The name is
    // kept because some tests compare it with the file name the front end reports.
    LastFormula = "Test" + std::to_string(++FormulaCount) + ".kxm";
    return Parse(Target, LastFormula, "Main {\r\n" + Body + "}\r\n");
  }

  // The cast gives access to members the tests need beyond the interface, such as IsDefined. It is
  // unchecked and relies on the formula configuration producing a TCompilerFrontEnd.
  std::shared_ptr<TCompilerFrontEnd> NewFormula() {
    return std::static_pointer_cast<TCompilerFrontEnd>(CreateFrontEnd(FormulaConfiguration(), nullptr));
  }

  std::shared_ptr<TWarningList> Listener = std::make_shared<TWarningList>();
  int32_t FormulaCount = 0;
  std::string LastFormula;
};

// Walks the linked expression list from its first node and counts those of one kind. A node may
// carry no expression, hence the null test before the specifier is read.
int32_t CountNodes(ICompilerFrontEnd& Target, TExpressionSpecifier Specifier) {
  int32_t Count = 0;
  for (TExpressionNode* Node = Target.GetExpressionList()->GetFirst(); Node != nullptr; Node = Node->Next)
    if (Node->Expression && Node->Expression->GetSpecifier() == Specifier) ++Count;
  return Count;
}

// The loop and bailout sections that most formulas here end with. It mentions pixel, which is what
// makes IsPredefinedUsed(prePixel) true in later tests.
const char* const Loop = "loop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n";

}  // namespace

// The product symbol is there for each version, followed by one VERn0 for each major version from
// 2 up. Version 1 therefore gives one symbol and version 6 gives 1 + 5 = 6.
TEST(FrontEndSymbols, VersionSymbolsStartAtTwo) {
  using TList = std::vector<std::string>;
  EXPECT_EQ(GetGlobalConditionalSymbols(1), TList{"KORVEXALINTH"});
  EXPECT_EQ(GetGlobalConditionalSymbols(2), (TList{"KORVEXALINTH", "VER20"}));
  EXPECT_EQ(GetGlobalConditionalSymbols(6), (TList{"KORVEXALINTH", "VER20", "VER30", "VER40", "VER50", "VER60"}));
}

TEST_F(FrontEnd, ConfiguredMajorVersionDecidesWhichVersionSymbolsAreDefined) {
  struct TCase {
    int32_t Major;
    const char* Symbol;
    bool Defined;
  };
  const TCase Cases[] = {{1, "VER20", false}, {1, "korvexalinth", true}, {2, "VER20", true}, {2, "VER30", false},
                         {6, "ver60", true},  {6, "VER70", false},       {6, "VER20", true}};
  for (const TCase& Case : Cases) {
    // Must come before the front end is created and run, since the symbols follow the configured
    // version.
    GetConfigManager()->SetMajorVersion(Case.Major);
    auto Target = NewFormula();
    // The body defines HIT only inside the conditional, so HIT tells afterwards whether the symbol
    // was known. Lower-case names such as korvexalinth and ver60 check that case does not matter,
    // and so does the lookup of "hit".
    const TParseOutcome Outcome =
        ParseFormula(Target, std::string("init:\r\n$IFDEF ") + Case.Symbol + "\r\n$DEFINE HIT\r\n$ENDIF\r\nz = 0\r\n" + Loop);
    ASSERT_FALSE(Outcome.Failed) << Outcome.Code;
    EXPECT_EQ(Target->IsDefined("hit"), Case.Defined) << Case.Major << " " << Case.Symbol;
  }
}

TEST_F(FrontEnd, DirectivesTakeEffectInTextOrderAndAreRecorded) {
  auto Target = NewFormula();
  const TParseOutcome Outcome = ParseFormula(Target,
                                             "init:\r\n$DEFINE Twice\r\n$DEFINE TWICE\r\n$UNDEF Missing\r\n"
                                             "$IFDEF twice\r\n$DEFINE Seen\r\n$ENDIF\r\n$UNDEF twice\r\n"
                                             "$IFDEF Twice\r\n$DEFINE Wrong\r\n$ELSE\r\n$DEFINE Other\r\n$ENDIF\r\n"
                                             "z = 0\r\n" + std::string(Loop));
  ASSERT_FALSE(Outcome.Failed) << Outcome.Code;
  EXPECT_FALSE(Target->IsDefined("Twice")) << "defined twice, one symbol, gone after one UNDEF";
  EXPECT_TRUE(Target->IsDefined("Seen"));
  EXPECT_TRUE(Target->IsDefined("Other"));
  EXPECT_FALSE(Target->IsDefined("Wrong"));
  EXPECT_EQ(Target->GetDefinedSymbols().size(), 4u) << "KORVEXALINTH, VER20, Seen, Other";
  // Every DEFINE and UNDEF of active text leaves a node, the UNDEF of a
  // missing name too.
  EXPECT_EQ(CountNodes(*Target, esDirective), 6);
}

TEST_F(FrontEnd, AnOffBranchCompilesNothingOfANestedConditional) {
  // Absent is undefined, so the whole outer block is off, yet the inner conditional must still be
  // paired. If its ENDIF were taken for the outer one, the UNDEF after it would run and remove
  // KORVEXALINTH; if its ELSE were, a = 1 would be compiled.
  auto Target = NewFormula();
  const TParseOutcome Outcome = ParseFormula(Target,
                                             "init:\r\n$IFDEF Absent\r\n$IFDEF x\r\n$DEFINE y\r\n$ELSE\r\na = 1\r\n"
                                             "$ENDIF\r\n$UNDEF KORVEXALINTH\r\n$ENDIF\r\nz = 0\r\n" + std::string(Loop));
  ASSERT_FALSE(Outcome.Failed) << Outcome.Code << " at " << Outcome.Position.Line << ":" << Outcome.Position.Column;
  EXPECT_FALSE(Target->IsDefined("y"));
  EXPECT_TRUE(Target->IsDefined("KORVEXALINTH"));
  EXPECT_EQ(CountNodes(*Target, esDirective), 0);
  EXPECT_EQ(Target->GetVariableList()->Find("a"), nullptr) << "the ELSE of the nested conditional stays off";
  EXPECT_TRUE(Listener->Warnings.empty());
}

TEST_F(FrontEnd, DirectiveAndLabelErrors) {
  struct TCase {
    const char* Body;
    TCompileError Code;
    TSourcePosition Position;
  };
  // Line 0 is the entry's header; the body starts on line 1.
  const TCase Cases[] = {
      {"init:\r\n$IFDEF VER20\r\nz = 0\r\n", ceDirectiveEndIfExpected, {4, 0}},
      {"init:\r\n$ENDIF\r\n", ceDirectiveEndIfMisplaced, {2, 0}},
      {"init:\r\n$ELSE\r\n", ceDirectiveElseMisplaced, {2, 0}},
      {"init:\r\n$IFDEF a\r\n$ELSE\r\n$ELSE\r\n$ENDIF\r\n", ceDirectiveElseAfterElse, {4, 0}},
      {"init:\r\n$DEFINE\r\n", ceIdentifierExpected, {2, 0}},
      {"init:\r\n$DEFINE 12\r\n", ceIdentifierExpected, {2, 8}},
      {"init:\r\n$ELSE name\r\n", ceCommaExpected, {2, 6}},
      {"init:\r\n$DEFINE a b\r\n", ceCommaExpected, {2, 10}},
      {"nosuch:\r\nz = 0\r\n", ceInvalidLabel, {1, 0}},
      {"loop:\r\nz = 0\r\ninit:\r\nz = 1\r\n", ceInvalidLabel, {3, 0}},
  };
  for (const TCase& Case : Cases) {
    auto Target = NewFormula();
    const TParseOutcome Outcome = ParseFormula(Target, Case.Body);
    // Stops at the first body that compiles, because code and position mean nothing without an
    // error.
    ASSERT_TRUE(Outcome.Failed) << Case.Body;
    EXPECT_EQ(Outcome.Code, Case.Code) << Case.Body;
    EXPECT_EQ(Outcome.Position.Line, Case.Position.Line) << Case.Body;
    EXPECT_EQ(Outcome.Position.Column, Case.Position.Column) << Case.Body;
  }
}

TEST_F(FrontEnd, ACompileErrorWithoutDescriptionGetsTheFileName) {
  auto Target = NewFormula();
  // The open parenthesis runs into the end of the entry. This error carries no description of its
  // own, so the front end fills in the full path of the file.
  const TParseOutcome Outcome = ParseFormula(Target, "init:\r\nz = (1 +\r\n");
  ASSERT_TRUE(Outcome.Failed);
  EXPECT_EQ(Outcome.Description, Folder + LastFormula);
  // The per-parse objects are gone on the failing path too.
  EXPECT_EQ(Target->GetClassResolver(), nullptr);
  EXPECT_EQ(Target->GetListener(), nullptr);
  EXPECT_THROW(Target->ParseExpression(nullptr), EInternalCompilerError);
}

TEST_F(FrontEnd, AFormulaIsSplitIntoSectionsSettingsAndStatements) {
  auto Target = NewFormula();
  const TParseOutcome Outcome = ParseFormula(
      Target, "init:\r\nz = 0\r\n" + std::string(Loop) + "default:\r\ntitle = \"Test\"\r\nparam power\r\n"
              "default = 2.0\r\nendparam\r\n");
  ASSERT_FALSE(Outcome.Failed) << Outcome.Code << " at " << Outcome.Position.Line << ":" << Outcome.Position.Column;
  EXPECT_EQ(CountNodes(*Target, esSection), 3) << "INIT, LOOP, BAILOUT; settings sections make no node";
  // Section and setting names are found whatever their case: the text says "default:" and "title",
  // the test asks for "Default" and "TITLE". A code section such as init has no settings list, so
  // the same lookup gives null for it.
  TFormulaSettingList* Settings = Target->GetSectionSettings("Default");
  ASSERT_NE(Settings, nullptr);
  EXPECT_EQ(Settings->IndexOfName("TITLE"), 0);
  EXPECT_EQ(Target->GetSectionSettings("init"), nullptr);
  EXPECT_EQ(Target->GetParamInfoList()->GetCount(), 1);
  EXPECT_EQ(Target->GetFileName(), Folder + LastFormula);
  EXPECT_NE(Target->GetSourceText().find("z = 0"), std::string::npos);
  EXPECT_EQ(Target->GetBaseClassReference(), "");
  EXPECT_TRUE(Target->IsPredefinedUsed(prePixel));
  EXPECT_EQ(Target->GetParentClass(), nullptr);
  EXPECT_THROW(Target->Parse(nullptr, *TEntryStream::CreateFromText("Main {\r\n}\r\n"), Listener),
               EInternalCompilerError)
      << "parsed once";
}

namespace {

// first(a, ...) is a; counts the code it is asked to add.
class TFirstHandler : public TCustomFunctionHandler {
public:
  int32_t CodeAdded = 0;
  std::unique_ptr<TExpression> Expand(TFunctionExpression& Call, TFormulaSection*) override {
    // Moves the first argument out of the call and returns it as the replacement, so first(1)
    // compiles as plain 1.
    return Call.TakeArgument(0);
  }
  void AddCode(TExpressionList&) override { ++CodeAdded; }
};

}  // namespace

TEST_F(FrontEnd, CustomFunctionCodeIsAddedOnceForEachUsedNameTheEntryDoesNotDeclare) {
  // A configuration of its own, since the handlers added below would otherwise stay in the shared
  // one and reach other tests.
  auto Configuration = CreateFormulaConfiguration();
  auto Owned = std::make_unique<TFirstHandler>();
  // Taken before the move, as the configuration owns the handler afterwards. The pointer is good
  // as long as Configuration lives, which is to the end of the test.
  TFirstHandler* First = Owned.get();
  Configuration->AddCustomFunction("first", std::move(Owned));
  auto Shadowed = std::make_unique<TFirstHandler>();
  TFirstHandler* Declared = Shadowed.get();
  Configuration->AddCustomFunction("shadow", std::move(Shadowed));
  auto Unused = std::make_unique<TFirstHandler>();
  TFirstHandler* NotCalled = Unused.get();
  Configuration->AddCustomFunction("unused", std::move(Unused));

  auto Target = std::static_pointer_cast<TCompilerFrontEnd>(CreateFrontEnd(Configuration.get(), nullptr));
  // Covers three situations in one formula. first is called twice in different case but is one
  // name, so its code is added once. shadow is declared by the entry itself, which wins over the
  // handler of that name. unused is registered and never called.
  const TParseOutcome Outcome = ParseFormula(Target,
                                             "global:\r\nfloat func shadow(float a) const\r\nreturn a\r\nendfunc\r\n"
                                             "init:\r\nz = first(1) + FIRST(2) + shadow(3)\r\n" + std::string(Loop));
  ASSERT_FALSE(Outcome.Failed) << Outcome.Code << " at " << Outcome.Position.Line << ":" << Outcome.Position.Column;
  EXPECT_EQ(First->CodeAdded, 1);
  EXPECT_EQ(Declared->CodeAdded, 0);
  EXPECT_EQ(NotCalled->CodeAdded, 0);
  // Fatal on failure, because the next line reads element 0.
  ASSERT_GE(Target->GetUsedCustomFunctions().size(), 1u);
  EXPECT_EQ(Target->GetUsedCustomFunctions()[0], "first");
}

// OLDZ brings its own INIT and LOOP code, whichever sections the coloring
// entry has; a call anywhere but FINAL, or with other than one argument,
// is the entry's compile error.
TEST_F(FrontEnd, ColoringOldZCompilesInFinalWhateverSectionsTheEntryHas) {
  // One configuration serves all the cases, while the front end is created anew for each.
  auto Coloring = CreateColoringConfiguration(cftOutside);
  struct TCase {
    const char* Body;
    TCompileError Expected;
  };
  // ceNone marks a body that must compile. Those four vary the sections around the call, one of
  // them has no label at all, and one passes a computed argument. The rest call oldz from loop,
  // init or global, or with two arguments or none, and expect a specific code.
  const TCase Cases[] = {
      {"init:\r\nfloat a = 1\r\nloop:\r\na = a + 1\r\nfinal:\r\n#index = |oldz(1)| + a\r\n", ceNone},
      {"#index = |oldz(0)|\r\n", ceNone},
      {"global:\r\nfloat g = 2\r\nfinal:\r\n#index = |oldz(#numiter - 1)| + g\r\n", ceNone},
      {"loop:\r\nfinal:\r\n#index = real(oldz(1)) + imag(oldz(2))\r\n", ceNone},
      {"loop:\r\nfloat a = |oldz(1)|\r\nfinal:\r\n#index = 1\r\n", ceInvalidFunction},
      {"init:\r\nfloat a = |oldz(0)|\r\nfinal:\r\n#index = a\r\n", ceInvalidFunction},
      {"global:\r\nfloat a = |oldz(0)|\r\nfinal:\r\n#index = a\r\n", ceInvalidFunction},
      {"final:\r\n#index = |oldz(1, 2)|\r\n", ceInvalidArguments},
      {"final:\r\n#index = |oldz()|\r\n", ceInvalidArguments},
  };
  for (const TCase& Case : Cases) {
    auto Target = CreateFrontEnd(Coloring.get(), nullptr);
    // Uses the fixture's counter for a fresh file name, as ParseFormula does, but needs the
    // coloring extension and so calls Parse directly.
    LastFormula = "Coloring" + std::to_string(++FormulaCount) + ".kcl";
    const TParseOutcome Outcome = Parse(Target, LastFormula, "Main {\r\n" + std::string(Case.Body) + "}\r\n");
    EXPECT_EQ(Outcome.Failed ? Outcome.Code : ceNone, Case.Expected) << Case.Body;
  }
}

TEST_F(FrontEnd, AnOpenParamBlockFailsAtTheEnd) {
  auto Target = NewFormula();
  // No endparam follows the last setting, so the entry's closing brace arrives while the block is
  // still open.
  const TParseOutcome Outcome = ParseFormula(Target, "init:\r\nz = 0\r\n" + std::string(Loop) +
                                                         "default:\r\nparam power\r\ndefault = 2.0\r\n");
  ASSERT_TRUE(Outcome.Failed);
  EXPECT_EQ(Outcome.Code, ceEndParamExpected);
}

TEST_F(FrontEnd, ClassEntryWithoutBaseDescendsFromObject) {
  const std::string Text = MakeEntryHeader("Shape", "", ekClass) + "public:\r\nfloat func area()\r\nreturn 1\r\nendfunc\r\n}\r\n";
  TClassDeclarationList Classes;
  const std::string Path = Write("Shapes.klb", Text);
  TEntryFile* File = Keep(FileManager()->OpenFile(Path, efOpenExisting));
  // GetClass compiles the entry on demand, puts the declaration in Classes and returns its index
  // there.
  const int32_t Index = ClassCompilerCache()->GetClass(&Classes, File, "Shape", nullptr, Listener, -1);
  ASSERT_EQ(Index, 0);
  TClassDeclaration* Shape = Classes.GetItem(0);
  EXPECT_EQ(Shape->GetParent(), SystemObjectClass());
  EXPECT_EQ(Shape->GetParent(), GetRootSystemClass());
  // Three functions although the text declares one: area comes on top of two implicit ones.
  EXPECT_EQ(Shape->GetFunctions()->GetCount(), 3);
  // The variable list is chained to that of the parent class, which is the path by which inherited
  // fields are found.
  EXPECT_EQ(Shape->GetVariables()->GetParent(), SystemObjectClass()->GetVariables());
  // Held by no master list: the cache gives it up once the count is taken back.
  Shape->IncrementRefCount();
  Shape->Release();
}

TEST_F(FrontEnd, ClassEntryInheritsItsParentsMethodsFieldsAndParameters) {
  const std::string Text =
      MakeEntryHeader("Shape", "", ekClass) +
      "public:\r\nfloat size\r\nfloat func area()\r\nreturn size\r\nendfunc\r\n"
      "default:\r\nparam scale\r\ndefault = 1.0\r\nendparam\r\n}\r\n" +
      MakeEntryHeader("Square", "Shape", ekClass) +
      "public:\r\nfloat func area()\r\nreturn size * size\r\nendfunc\r\nfloat func side()\r\nreturn size\r\n"
      "endfunc\r\n}\r\n";
  TClassDeclarationList Classes;
  TEntryFile* File = Keep(FileManager()->OpenFile(Write("Shapes.klb", Text), efOpenExisting));
  const int32_t Index = ClassCompilerCache()->GetClass(&Classes, File, "Square", nullptr, Listener, -1);
  // Only a lower bound, since the index of Square also depends on whether its parent was put in
  // the list before it.
  ASSERT_GE(Index, 0);
  TClassDeclaration* Square = Classes.GetItem(Index);
  TClassDeclaration* Shape = Square->GetParent();
  ASSERT_NE(Shape, nullptr);
  EXPECT_EQ(Shape->GetName(), "Shape");
  EXPECT_EQ(Shape->GetParent(), SystemObjectClass());
  EXPECT_EQ(Square->GetFunctions()->GetCount(), 5) << "own 2 implicit, Shape's area, own area and side";
  // Read by index because Square's list holds area twice, the inherited one and its own, and a
  // search by name could not choose between them.
  EXPECT_EQ(Square->GetFunctions()->GetItems().GetFunction(2)->GetSlot(), Shape->GetFunctions()->Find("area")->GetSlot());
  EXPECT_NE(Square->GetVariables()->Find("size"), nullptr);
  // Square declares no parameter, so the one counted here is scale from Shape.
  EXPECT_EQ(Square->GetParamInfoList()->GetCount(), 1);
  EXPECT_GE(Square->GetUsedClasses()->IndexOf(Shape), 0);
  // Both counts are raised before either is released, so Shape still has the test's own reference
  // while Square is given up.
  Square->IncrementRefCount();
  Shape->IncrementRefCount();
  Square->Release();
  Shape->Release();
}

TEST_F(FrontEnd, CircularInheritanceFailsAtTheEntrysStart) {
  // A names B as its base and B names A, so resolving A's parent leads back to A, which is still
  // being compiled.
  const std::string Text = MakeEntryHeader("A", "B", ekClass) + "}\r\n" + MakeEntryHeader("B", "A", ekClass) + "}\r\n";
  TClassDeclarationList Classes;
  const std::string Path = Write("Cycle.klb", Text);
  TEntryFile* File = Keep(FileManager()->OpenFile(Path, efOpenExisting));
  try {
    ClassCompilerCache()->GetClass(&Classes, File, "A", nullptr, Listener, -1);
    // Ends the test at once, so the check after the block runs only when an error was caught.
    FAIL() << "a cycle compiled";
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.GetCode(), ceCircularInheritance);
    EXPECT_EQ(E.GetMessage(), "Circular inheritance is not allowed");
    EXPECT_EQ(E.GetDescription(), Path);
  }
  // The failed compile must leave neither A nor B behind in the caller's list.
  EXPECT_EQ(Classes.GetCount(), 0);
}

TEST_F(FrontEnd, ABaseInAnotherFileIsImportedAndItsErrorKeepsItsFileName) {
  // The base has an unclosed parenthesis while Derived itself is correct, so an error can only
  // come from the library. Its description must name Lib.klb, not the file whose compilation was
  // requested.
  const std::string Library = Write("Lib.klb", MakeEntryHeader("Broken", "", ekClass) + "public:\r\nx = (\r\n}\r\n");
  // The base reference has the form file:entry, which makes the compiler fetch Broken from the
  // other file.
  const std::string Text = MakeEntryHeader("Derived", "Lib.klb:Broken", ekClass) + "}\r\n";
  TClassDeclarationList Classes;
  const std::string Path = Write("Derived.klb", Text);
  TEntryFile* File = Keep(FileManager()->OpenFile(Path, efOpenExisting));
  try {
    ClassCompilerCache()->GetClass(&Classes, File, "Derived", nullptr, Listener, -1);
    FAIL() << "a broken base compiled";
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.GetDescription(), Library);
  }
}

TEST_F(FrontEnd, AParsedFrontEndIsSharedAndReadFromSeveralThreads) {
  std::shared_ptr<ICompilerFrontEnd> Shared = NewFormula();
  ASSERT_FALSE(ParseFormula(Shared, "init:\r\nz = 0\r\n" + std::string(Loop) + "default:\r\ntitle = \"T\"\r\n").Failed);
  std::atomic<int32_t> Mismatches{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T) {
    // Shared is captured by reference, so the threads hold no lasting copy of it. No thread
    // assigns to it, which is what allows them to copy it at the same time. Results go into an
    // atomic counter and are judged on the main thread.
    Threads.emplace_back([&Shared, &Mismatches] {
      for (int I = 0; I < 2000; ++I) {
        // Each pass takes and drops its own reference, 4 * 2000 = 8000 times in all, so the count
        // is exercised together with the reads.
        std::shared_ptr<ICompilerFrontEnd> Held = Shared;
        if (Held->GetSectionSettings("DEFAULT") == nullptr || !Held->IsPredefinedUsed(prePixel) ||
            Held->GetExpressionList()->GetFirst() == nullptr || Held->GetFileName().empty())
          ++Mismatches;
      }
    });
  }
  // Joining comes before both checks: the counter is then final and each thread's reference is
  // gone, so exactly one owner must remain.
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Mismatches.load(), 0);
  EXPECT_EQ(Shared.use_count(), 1);
}
