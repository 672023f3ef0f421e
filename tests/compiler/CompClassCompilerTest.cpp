/*
 * Compiles small class entries from generated files and checks what the class compiler makes of
 * them: settings, error positions, tables, back ends and embedded entries. Compile writes the text
 * to a file, asks the class compiler cache for the named class and returns the compiled object,
 * which Held keeps until TearDown. Code generation runs against a recording back end, so the tests
 * read the arguments of a Generate call from its log. SetUp has to install the class compiler
 * after the base fixture has run, and TearDown has to release Held before the base does its part.
 */
#include "compiler/CompClassCompiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompCodeClassesFormulaConstants.h"
#include "compiler/CompErrors.h"
#include "compiler/CompInternalObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParametersValues.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "tests/compiler/BackEndTestSupport.h"
#include "tests/compiler/CompilerTestSupport.h"

namespace {

class TQuietListener : public IParserListener {
public:
  void ReportWarning(TCompileWarning, const TSourcePosition&, const std::string&) override {}
};

// Class entries compiled by the class compiler, on the recording back end.
class ClassCompiler : public TFrontEndFixture {
protected:
  ClassCompiler() : TFrontEndFixture("com.korvexalinth.classcompiler.1/") {}

  // The base goes first because it puts a stub maker in. Were the order reversed, the stub would
  // replace TClassCompiler::Make and Compile could not deliver a TClassCompiler.
  void SetUp() override {
    TFrontEndFixture::SetUp();
    // The fixture restores the maker it found.
    SetClassCompilerClass(&TClassCompiler::Make);
  }
  void TearDown() override {
    // The classes go back to the cache before the fixture counts them.
    Held.reset();
    TFrontEndFixture::TearDown();
  }

  // Compiles class Name of a new file holding Text into Held.
  TClassCompiler* Compile(const std::string& Text, const std::string& Name) {
    const std::string Path = Write("Lib" + std::to_string(++FileCount) + ".klb", Text);
    // Set before the file is opened and compiled, so that a test catching an ECompileError can
    // still compare the path with the error's description.
    LastPath = Path;
    TEntryFile* File = Keep(FileManager()->OpenFile(Path, efOpenExisting));
    // The index refers to Held, and a negative one means that no class was delivered. Compile
    // errors are not caught here but travel on to the test.
    const int32_t Index = ClassCompilerCache()->GetClass(Held.get(), File, Name, nullptr, Listener, -1);
    if (Index < 0) return nullptr;
    return dynamic_cast<TClassCompiler*>(Held->GetItem(Index));
  }

  TRecordingBackEndScope BackEnds;
  std::unique_ptr<TMasterClassDeclarationList> Held = std::make_unique<TMasterClassDeclarationList>();
  std::shared_ptr<IParserListener> Listener = std::make_shared<TQuietListener>();
  int32_t FileCount = 0;
  std::string LastPath;
};

// Has no closing brace, so a test can append a default section first. Its five lines count towards
// the error lines expected further down.
const char* const ShapeBody = "public:\r\nfloat size\r\nfloat func area()\r\nreturn size\r\nendfunc\r\n";

}  // namespace

TEST_F(ClassCompiler, IsTheRegisteredMakerOfClasses) {
  // The fixture put a stub in: another maker stays.
  const TClassCompilerClass Stub = &TFrontEndClass::Make;
  SetClassCompilerClass(Stub);
  // The result is true whether or not a maker was already there, so it does not tell who is
  // installed; the test reads the maker back.
  EXPECT_TRUE(RegisterClassCompiler());
  EXPECT_EQ(GetClassCompilerClass(), Stub);
  SetClassCompilerClass(nullptr);
  EXPECT_TRUE(RegisterClassCompiler());
  EXPECT_EQ(GetClassCompilerClass(), &TClassCompiler::Make);
  TClassDeclaration* Shape = Compile(MakeEntryHeader("Shape", "", ekClass) + ShapeBody + "}\r\n", "Shape");
  ASSERT_NE(Shape, nullptr);
  EXPECT_EQ(Shape->GetParent(), SystemObjectClass());
}

TEST_F(ClassCompiler, ReadsItsSettings) {
  struct TCase {
    const char* Default;
    // Falls back to the class name: the row that sets just helpfile and helptopic still expects
    // Shape, and so does the one with a param block.
    const char* Title;
    const char* HelpFile;
    const char* HelpTopic;
  };
  const TCase Cases[] = {
      {"", "Shape", "", ""},
      {"default:\r\n", "Shape", "", ""},
      {"default:\r\ntitle = \"Noise\"\r\n", "Noise", "", ""},
      {"default:\r\nrating = recommended\r\ntitle = \"Rated\"\r\n", "Rated", "", ""},
      {"default:\r\nhelpfile = \"shapes.html\"\r\nhelptopic = \"shape\"\r\n", "Shape", "shapes.html", "shape"},
      // Parameter blocks are no settings of the class.
      {"default:\r\nparam scale\r\ncaption = \"Scale\"\r\ndefault = 1.0\r\nendparam\r\n", "Shape", "", ""},
  };
  for (const TCase& Case : Cases) {
    TClassCompiler* Shape =
        Compile(MakeEntryHeader("Shape", "", ekClass) + ShapeBody + Case.Default + "}\r\n", "Shape");
    ASSERT_NE(Shape, nullptr) << Case.Default;
    EXPECT_EQ(Shape->GetName(), "Shape");
    EXPECT_EQ(Shape->GetTitle(), Case.Title) << Case.Default;
    EXPECT_EQ(Shape->GetHelpFile(), Case.HelpFile) << Case.Default;
    EXPECT_EQ(Shape->GetHelpTopic(), Case.HelpTopic) << Case.Default;
  }
}

TEST_F(ClassCompiler, AnyOtherSettingIsInvalidAndCarriesTheFileName) {
  struct TCase {
    const char* Default;
    int32_t Line;
  };
  // The class body is lines 1 .. 5; the setting is on line 7.
  const TCase Cases[] = {
      {"default:\r\ntitle = \"Fine\"\r\ncaption = \"Outside a block\"\r\n", 8},
      {"default:\r\nprecision = 20\r\n", 7},
      // The right name in the wrong form.
      {"default:\r\ntitle = Noise\r\n", 7},
      {"default:\r\nrating = \"good\"\r\n", 7},
  };
  for (const TCase& Case : Cases) {
    try {
      Compile(MakeEntryHeader("Shape", "", ekClass) + ShapeBody + Case.Default + "}\r\n", "Shape");
      ADD_FAILURE() << "compiled: " << Case.Default;
    } catch (const ECompileError& E) {
      EXPECT_EQ(E.GetCode(), ceInvalidSetting) << Case.Default;
      EXPECT_EQ(E.GetMessage(), "Invalid setting");
      EXPECT_EQ(E.GetPosition().Line, Case.Line) << Case.Default;
      EXPECT_EQ(E.GetDescription(), LastPath);
    }
  }
  // None of the failed compiles may leave a half-made class in the list.
  EXPECT_EQ(Held->GetCount(), 0);
}

// Compares the table pointers, not their contents: class and front end have to hand out the same
// objects, so a change made through one is seen through the other. The link runs both ways, as the
// front end names Shape as its declaration.
TEST_F(ClassCompiler, HandsOutTheFrontEndsTables) {
  TClassCompiler* Shape = Compile(MakeEntryHeader("Shape", "", ekClass) + ShapeBody +
                                      "default:\r\nparam scale\r\ndefault = 1.0\r\nendparam\r\n}\r\n",
                                  "Shape");
  ASSERT_NE(Shape, nullptr);
  ICompilerFrontEnd* FrontEnd = Shape->GetFrontEnd();
  EXPECT_EQ(FrontEnd->GetClassDeclaration(), Shape);
  EXPECT_EQ(Shape->GetParamInfoList(), FrontEnd->GetParamInfoList());
  EXPECT_EQ(Shape->GetParamInfoList()->GetCount(), 1);
  EXPECT_EQ(Shape->GetVariables(), FrontEnd->GetVariableList());
  EXPECT_EQ(Shape->GetFunctions(), FrontEnd->GetFunctionList());
  EXPECT_EQ(Shape->GetUsedClasses(), FrontEnd->GetClassList());
  EXPECT_EQ(Shape->GetParent(), FrontEnd->GetParentClass());
  EXPECT_EQ(static_cast<IExpressionListProvider*>(Shape)->GetExpressionList(), FrontEnd->GetExpressionList());
  EXPECT_NE(Shape->GetVariables()->Find("size"), nullptr);
  EXPECT_EQ(Shape->GetFileName(), LastPath);
  EXPECT_EQ(FrontEnd->GetConfiguration(), GetClassConfiguration());
}

namespace {

// The link context of one compile.
struct TLinkSetting {
  // Declared before Context, which takes the addresses of this member and the next; the order
  // makes both exist before it and outlast it.
  TFloatConfiguration FloatConfiguration;
  TFormulaConstants Constants;
  TLinkContext Context{&FloatConfiguration, &Constants, cftNone};
};

}  // namespace

// Follows the shared code by the length of the back-end log: 1 after two requests with First, 2
// once Second asks, 3 when First asks again after Clear.
TEST_F(ClassCompiler, OneSharedBackEndPerLinkContext) {
  TClassCompiler* Shape = Compile(MakeEntryHeader("Shape", "", ekClass) + ShapeBody +
                                      "default:\r\nparam scale\r\ndefault = 1.0\r\nendparam\r\n}\r\n",
                                  "Shape");
  ASSERT_NE(Shape, nullptr);
  TLinkSetting First, Second;
  TCodeContextProvider* Code = Shape->GetLinkedCode(&First.Context, nullptr);
  ASSERT_NE(Code, nullptr);
  EXPECT_EQ(Shape->GetLinkedCode(&First.Context, nullptr), Code) << "made once per link context";
  ASSERT_EQ(TRecordingBackEnd::Log().size(), 1u);

  auto* Shared = dynamic_cast<TClassBackEnd*>(Code);
  ASSERT_NE(Shared, nullptr);
  EXPECT_TRUE(Shared->GetSharedCode());
  EXPECT_EQ(Code->GetContext(), Shared->GetBackEnd());
  // A reference into the log. Its fields are read before the next GetLinkedCode adds an entry,
  // since growth may move the elements.
  const TGenerateCall& Call = TRecordingBackEnd::Log()[0];
  EXPECT_EQ(Call.BackEnd, Shared->GetBackEnd());
  EXPECT_EQ(Call.Context, Shape->GetFrontEnd());
  EXPECT_EQ(Call.ParamBackEnds, nullptr);
  EXPECT_EQ(Call.Flags, GenerateKeepParamBackEnds);
  // Without a list of the caller's, the class runs on default values of its own.
  EXPECT_TRUE(Shared->GetOwnsParamList());
  EXPECT_EQ(Call.Params, Shared->GetParamList());
  EXPECT_EQ(Call.ParamCount, 1);
  ASSERT_NE(Shared->GetContainer(), nullptr);
  // A class back end that owns its parameter list also has a container for it; with a caller's
  // list the container is null.
  EXPECT_EQ(Shared->GetContainer()->GetController(), GetDummyAnimationController());
  auto* Recording = static_cast<TRecordingBackEnd*>(Shared->GetBackEnd());
  EXPECT_EQ(Recording->GetLinkContext(), &First.Context);
  EXPECT_EQ(Recording->GetSettingContext(), static_cast<ISettingExpressionContext*>(Shared));

  TCodeContextProvider* Other = Shape->GetLinkedCode(&Second.Context, nullptr);
  EXPECT_NE(Other, Code);
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 2u);
  // Clearing the link context frees the shared code; the next request makes it again.
  First.Context.Clear();
  // Code, Shared and Recording point at freed objects from here on. The result is tested just for
  // not being null, since the new object may land at the old address.
  EXPECT_NE(Shape->GetLinkedCode(&First.Context, nullptr), nullptr);
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 3u);
}

TEST_F(ClassCompiler, ASeparateBackEndEachTimeOnTheCallersValues) {
  TClassCompiler* Shape = Compile(MakeEntryHeader("Shape", "", ekClass) + ShapeBody +
                                      "default:\r\nparam scale\r\ndefault = 1.0\r\nendparam\r\n}\r\n",
                                  "Shape");
  ASSERT_NE(Shape, nullptr);
  TLinkSetting Link;
  // Link, Container, Values and PlugIns are declared before the back ends and so are destroyed
  // after them. That matters because A and B work on the caller's list.
  TAnimationContainer Container(GetDummyAnimationController());
  TParamList Values(&Container);
  Values.Build(Shape->GetParamInfoList());
  TParamBackEndList PlugIns;

  std::unique_ptr<TCodeContextProvider> A = Shape->CreateBackEnd(&Link.Context, &Values, &PlugIns);
  std::unique_ptr<TCodeContextProvider> B = Shape->CreateBackEnd(&Link.Context, &Values, nullptr);
  ASSERT_NE(A, nullptr);
  ASSERT_NE(B, nullptr);
  EXPECT_NE(A.get(), B.get());
  ASSERT_EQ(TRecordingBackEnd::Log().size(), 2u);
  const TGenerateCall& First = TRecordingBackEnd::Log()[0];
  EXPECT_EQ(First.Context, Shape->GetFrontEnd());
  EXPECT_EQ(First.Params, &Values);
  EXPECT_EQ(First.ParamBackEnds, &PlugIns);
  EXPECT_EQ(First.Flags, 0u);
  EXPECT_EQ(TRecordingBackEnd::Log()[1].ParamBackEnds, nullptr);
  auto* Separate = dynamic_cast<TClassBackEnd*>(A.get());
  ASSERT_NE(Separate, nullptr);
  EXPECT_FALSE(Separate->GetSharedCode());
  // Ownership follows the argument: a list passed in is used in place and not taken over, and no
  // container is made for it.
  EXPECT_FALSE(Separate->GetOwnsParamList());
  EXPECT_EQ(Separate->GetContainer(), nullptr);
  EXPECT_EQ(Separate->GetParamList(), &Values);
  // Nothing was registered in the link context.
  EXPECT_EQ(Link.Context.GetClasses()->GetCount(), 0);

  // Without a list it builds its own on the class's defaults.
  std::unique_ptr<TCodeContextProvider> Own = Shape->CreateBackEnd(&Link.Context, nullptr, nullptr);
  auto* OwnBackEnd = dynamic_cast<TClassBackEnd*>(Own.get());
  ASSERT_NE(OwnBackEnd, nullptr);
  EXPECT_TRUE(OwnBackEnd->GetOwnsParamList());
  EXPECT_EQ(TRecordingBackEnd::Log().back().ParamCount, 1);
  // Generating again rebuilds the own list rather than appending to it.
  OwnBackEnd->Generate(Shape->GetFrontEnd(), nullptr);
  EXPECT_EQ(TRecordingBackEnd::Log().back().ParamCount, 1);
}

namespace {

struct TEmbedded {
  std::string FileName;
  std::string EntryName;
  TEntryKind Kind;
};

// Notes the entries it is asked to name. EmbedEntry leads to MakeEntryKey, so the record shows
// what was requested for embedding.
class TRecordingWriter : public TEmbeddedEntryWriter {
public:
  using TEmbeddedEntryWriter::TEmbeddedEntryWriter;
  std::vector<TEmbedded> Entries;
  void MakeEntryKey(std::string& Key, const std::string& FileName, const std::string& EntryName,
                    TEntryKind Kind) override {
    Entries.push_back({FileName, EntryName, Kind});
    // Key is the output parameter. Adding the kind keeps entries of one name but different kinds
    // apart; Square gives Square_ followed by the number of its kind.
    Key = EntryName + "_" + std::to_string(Kind);
  }
};

}  // namespace

TEST_F(ClassCompiler, EmbedsItsEntryAsAClassEntry) {
  TClassCompiler* Square = Compile(MakeEntryHeader("Shape", "", ekClass) + ShapeBody + "}\r\n" +
                                       MakeEntryHeader("Square", "Shape", ekClass) + "public:\r\nfloat side\r\n}\r\n",
                                   "Square");
  ASSERT_NE(Square, nullptr);
  TEntryWriter Target;
  TRecordingWriter Writer(&Target, ecUncompressed);
  Square->EmbedEntry(&Writer);
  // Square derives from Shape, yet a single key is requested: embedding a class does not bring its
  // base along here.
  ASSERT_EQ(Writer.Entries.size(), 1u);
  EXPECT_EQ(Writer.Entries[0].FileName, LastPath);
  EXPECT_EQ(Writer.Entries[0].EntryName, "Square");
  EXPECT_EQ(Writer.Entries[0].Kind, ekClass);
  ASSERT_EQ(Target.GetCount(), 1);
  EXPECT_EQ(Target.GetEntry(0)->GetBaseClassName(), "Shape");
  EXPECT_EQ(std::string(Target.GetEntry(0)->GetTextView()), Square->GetFrontEnd()->GetSourceText());
}
