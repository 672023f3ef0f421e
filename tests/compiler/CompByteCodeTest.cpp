/*
 * Compares the byte code generated from formula text with expected listings, instruction by
 * instruction. Text passes through tokenizer, parser and checker in a test program; the generator
 * then reads that program through a recording back end, which turns each section and function it
 * is handed into text. The listings contain storage offsets, label numbers and source positions,
 * so a change to a shared block of declarations shifts the numbers in the cases built on it.
 * Folding needs the constant evaluator and the literal makers, which the fixture installs before a
 * program is compiled.
 */
#include "compiler/CompByteCode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <pthread.h>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include <memory>
#include <string>
#include <vector>

#include "compiler/CompChecker.h"
#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompCodeClassesFormulaConstants.h"
#include "compiler/CompConstants.h"
#include "compiler/CompErrors.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompLiterals.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParser.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompStorage.h"
#include "compiler/CompTokenizer.h"
#include "entries/CompEntriesStream.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompParametersValues.h"
#include "general/HugeBase.h"
#include "tests/compiler/CompilerTestSupport.h"
#include "tests/compiler/ModelEvaluator.h"

namespace {

class TSilentListener : public IParserListener {
public:
  void ReportWarning(TCompileWarning, const TSourcePosition&, const std::string&) override {}
};

// A checked formula program as the front end hands it to the back end.
class TTestProgram : public ICompilerFrontEnd, public TObject {
public:
  TTestProgram()
      : FConfiguration(CreateFormulaConfiguration()),
        FAnalyzer(FConfiguration->CreateSectionAnalyzer()),
        FListener(std::make_shared<TSilentListener>()) {}

  TClassDeclaration* GetParentClass() override { return Parent; }
  TClassDeclarationList* GetClassList() override { return &FClasses; }
  // Without a resolver, the texts compiled here stay clear of other classes. Tests that need a
  // class add the declaration to the class list and build the expression nodes by hand.
  TClassResolver* GetClassResolver() override { return nullptr; }
  TCompilerConfiguration* GetConfiguration() override { return FConfiguration.get(); }
  TExpressionList* GetExpressionList() override { return &Statements; }
  TFunctionList* GetFunctionList() override { return &FFunctions; }
  std::shared_ptr<IParserListener> GetListener() override { return FListener; }
  TParamInfoList* GetParamInfoList() override { return &FParams; }
  TFormulaSection* GetCurrentSection() override { return FAnalyzer->GetCurrentSection(); }
  TClassDeclaration* GetClassDeclaration() override { return Class; }
  TVariableList* GetVariableList() override { return &Variables; }
  std::unique_ptr<TExpression> ParseExpression(TToken* FirstToken) override {
    return FParser->ParseExpression(FirstToken);
  }
  void AddUsedCustomFunction(const std::string&) override {}
  bool IsPredefinedUsed(TPredefined Symbol) override { return FUsed.Contains(Symbol); }
  void MarkPredefinedUsed(TPredefined Symbol) override { FUsed.Include(Symbol); }
  std::string GetFileName() override { return "test.kxm"; }
  std::string GetSourceText() override { return ""; }
  std::string GetBaseClassReference() override { return ""; }
  TFormulaSettingList* GetSectionSettings(const std::string&) override { return nullptr; }
  void Parse(TEntryFile*, TEntryStream&, std::shared_ptr<IParserListener>) override {}

  // Labels enter sections, everything else goes to the parser; then the
  // checker runs.
  void Compile(const std::string& Text) {
    TConditionalDefineList Defines;
    TTokenizer Tokenizer(FConfiguration.get(), &Defines);
    // The parser stays a member after this call, while tokenizer, defines and checker end with it.
    // Statements arrive one at a time through the event during Tokenize, so the parser must exist
    // before that call, and the checker can only run after it.
    FParser = std::make_unique<TParser>(this, nullptr);
    Tokenizer.SetOnStatement(TStatementEvent(this, &TTestProgram::HandleStatement));
    auto Stream = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    Tokenizer.Tokenize(*Stream);
    TChecker Checker(this);
    Checker.Check(TSourcePosition{99, 0});
  }

  // Open to the tests, which insert directives or replace expressions between Compile and the run
  // of the generator. Such nodes have not passed the checker, so a test must set their types
  // itself.
  TExpressionList Statements;
  TVariableList Variables;
  TClassDeclaration* Class = nullptr;
  TClassDeclaration* Parent = nullptr;

private:
  void HandleStatement(TObject*, TToken* First) {
    if (First->GetKind() == tsLabel) {
      // A label cannot lie inside a function, so the parser first checks at the label's position
      // that none is still open. The new section must be entered before the expression is made,
      // because the expression takes whatever section is current.
      FParser->CheckFuncClosed(First->GetPosition());
      FAnalyzer->EnterSection(static_cast<TIdentifierToken*>(First)->GetName());
      Statements.Add(std::make_unique<TSectionExpression>(First->GetPosition(), FAnalyzer->GetCurrentSection()));
    } else {
      FParser->ParseStatement(First);
    }
  }

  // Must stay in front of FAnalyzer: members are initialized in the order of their declaration,
  // and the analyzer is created from the configuration.
  std::unique_ptr<TCompilerConfiguration> FConfiguration;
  std::unique_ptr<TFormulaSectionAnalyzer> FAnalyzer;
  std::unique_ptr<TParser> FParser;
  std::shared_ptr<TSilentListener> FListener;
  TFunctionList FFunctions;
  TParamInfoList FParams;
  TClassDeclarationList FClasses;
  TPredefinedSet FUsed;
};

// Null for a function that is not in this table; the listing then falls back to the general text
// of the instruction. A case added here changes the expected text wherever that function occurs.
const char* FunctionName(TUserFunction Function) {
  switch (Function) {
    case fnSqr: return "sqr";
    case fnRecip: return "recip";
    case fnReal: return "real";
    case fnImag: return "imag";
    case fnPrint: return "print";
    case fnSetLength: return "setlength";
    case fnRGB: return "rgb";
    case fnGradient: return "gradient";
    case fnToComplex: return "tocomplex";
    case fnToFloat: return "tofloat";
    case fnMul2: return "mul2";
    case fnMul_i: return "mul_i";
    case fnMul_mi: return "mul_mi";
    case fnPow3: return "pow3";
    case fnPow4: return "pow4";
    case fnCast: return "cast";
    case fnSin: return "sin";
    default: return nullptr;
  }
}

// Seventeen significant digits are enough to tell any two doubles apart. One third prints as
// 0.33333333333333331, while 0.5 stays 0.5, because trailing zeros are not written.
std::string Number(long double Value) {
  std::ostringstream Text;
  Text << std::setprecision(17) << Value;
  return Text.str();
}

// A listing that shows the values of constants pushed from constant storage
// and the names of functions.
std::string Listing(const TByteCodeList& List, const TFloatConfiguration& Configuration) {
  std::string Text;
  for (int32_t Index = 0; Index < List.GetCount(); ++Index) {
    const TByteCodeInstruction I = List.GetInstruction(Index);
    // For constant storage the offset is itself the address of the value. For other segments it is
    // a plain offset, so the pointer may be followed only inside the branch that has checked the
    // segment. The constant allocator must still be alive at that time.
    const void* Address = reinterpret_cast<const void*>(static_cast<intptr_t>(I.Location.Offset));
    if (I.Operation == bcoPush && I.Location.Segment == msGlobalData &&
        (I.VarType == tyFloat || I.VarType == tyComplex)) {
      // A complex constant is two values in a row, real part first. In double and extended
      // precision the numbers themselves lie there; in the remaining precisions the storage holds
      // pointers to number objects, which give their own text.
      const int32_t Parts = I.VarType == tyComplex ? 2 : 1;
      std::string Value;
      for (int32_t P = 0; P < Parts; ++P) {
        if (P > 0) Value += ",";
        switch (Configuration.GetPrecision()) {
          case fpDouble: Value += Number(static_cast<const double*>(Address)[P]); break;
          case fpExtended: Value += Number(static_cast<const long double*>(Address)[P]); break;
          default: Value += static_cast<THugeFloatBase* const*>(Address)[P]->GetText(); break;
        }
      }
      Text += std::string("push ") + (I.VarType == tyComplex ? "complex (" + Value + ")" : "float " + Value);
    } else if (I.Operation == bcoFunction && FunctionName(I.Func) != nullptr) {
      Text += std::string("func ") + FunctionName(I.Func);
    } else {
      Text += InstructionToText(I);
    }
    Text += '\n';
  }
  return Text;
}

// Records what the generator hands over, as listings.
class TByteCodeRecordingBackEnd : public ICodeGeneratorContext, public ISettingExpressionContext {
public:
  // The allocators are made for the configuration's precision.
  explicit TByteCodeRecordingBackEnd(TFloatPrecision Precision = fpDouble, int32_t Digits = 0) {
    Configuration.SetDigits(Digits);
    Configuration.SetPrecision(Precision);
    // Held by pointer because they can only be made once digits and precision are set; as plain
    // members they would be constructed before the body of this constructor runs.
    FStorage = std::make_unique<TStorageAllocator>(&Configuration);
    FConstants = std::make_unique<TConstantAllocator>(&Configuration);
  }

  void ResolveExternalRef(uint8_t*, uint8_t*, const TExternalRef&) override {}
  ICodeLinkContext* GetParentContext() override { return nullptr; }
  TStorageAllocator* GetStorageAllocator() override { return FStorage.get(); }
  TClassDeclaration* GetClassCompiler() override { return nullptr; }
  void* GetMethodTable() override { return nullptr; }
  ICodeLinkContext* FindClassContext(TClassDeclaration*) override { return nullptr; }
  ICodeLinkContext* GetParamContext(const std::string&) override { return nullptr; }
  TConstantAllocator* GetConstantAllocator() override { return FConstants.get(); }
  TFormulaConstants* GetFormulaConstants() override { return FormulaConstants; }
  ISettingExpressionContext* GetSettingContext() override { return this; }
  TParamList* GetParamList() override { return nullptr; }
  // Accepts integer settings only: the cast to a reference throws for a constant of another type.
  // Settings are kept in the order of their application, which the ancestor test relies on.
  void ApplySetting(const std::string& Name, TConstant* Value) override {
    Settings.push_back(Name + "=" + std::to_string(dynamic_cast<TIntConstant&>(*Value).GetIntValue()));
  }
  TFloatConfiguration* GetFloatConfiguration() override { return &Configuration; }
  ICompilerFrontEnd* GetCompilerContext() override { return Program; }
  TParamList* GetParams() override { return Params; }
  // The byte code is turned into text at once, so a test can read it after the generator and its
  // lists are gone. The frame is the size of the local storage at this moment.
  void GenerateFunction(int32_t Index, TByteCodeList* ByteCode, TStorageAllocator* LocalStorage) override {
    Functions.push_back("func " + std::to_string(Index) + " frame " + std::to_string(LocalStorage->GetDataSize()) +
                        "\n" + Listing(*ByteCode, Configuration));
  }
  // The debug mark is the state of the generator when the section is handed over, not when it
  // began. Without a generator set, the mark is left out even if debugging is on.
  void AddSection(const std::string& Name, TByteCodeList* ByteCode) override {
    Sections.push_back(Name + (Generator != nullptr && Generator->GetDebug() ? " debug" : "") + "\n" +
                       Listing(*ByteCode, Configuration));
  }

  TFloatConfiguration Configuration;
  ICompilerFrontEnd* Program = nullptr;
  TFormulaConstants* FormulaConstants = nullptr;
  TParamList* Params = nullptr;
  std::unique_ptr<TParamList> OwnedParams;
  // Set only while a generator runs. The generators are locals, so the helpers reset this to null
  // before theirs goes out of scope.
  TByteCodeGenerator* Generator = nullptr;
  std::vector<std::string> Sections;
  std::vector<std::string> Functions;
  std::vector<std::string> Settings;

private:
  std::unique_ptr<TStorageAllocator> FStorage;
  std::unique_ptr<TConstantAllocator> FConstants;
};

class ByteCodeGeneratorTest : public testing::Test {
protected:
  void SetUp() override {
    FPreviousMaker = SetConstantEvaluatorMaker(&TModelEvaluator::Make);
    TLiteralConstantFactory None;
    // Setting an empty factory is the way to get hold of the previous one, which TearDown needs.
    // The real makers are installed afterwards; in the other order the empty factory would wipe
    // them out.
    FPreviousFactory = SetLiteralConstantFactory(None);
    InstallLiteralConstantMakers();
  }
  void TearDown() override {
    SetConstantEvaluatorMaker(FPreviousMaker);
    SetLiteralConstantFactory(FPreviousFactory);
  }

  // Compiles and generates; answers every section listing joined.
  std::string Generate(const std::string& Text) {
    Program.Compile(Text);
    return GenerateCompiled();
  }
  // Separate from Generate for tests that change the compiled program first. Sections pile up in
  // the back end from run to run and the answer joins what is there, so a test that generates
  // again clears them before. Functions and settings are not part of the answer and are read from
  // the back end.
  std::string GenerateCompiled() {
    BackEnd.Program = &Program;
    TByteCodeGenerator Generator(&BackEnd);
    BackEnd.Generator = &Generator;
    Generator.Generate();
    BackEnd.Generator = nullptr;
    std::string All;
    for (const std::string& S : BackEnd.Sections) All += S;
    return All;
  }

  TTestProgram Program;
  TByteCodeRecordingBackEnd BackEnd;

private:
  TConstantEvaluatorMaker FPreviousMaker = nullptr;
  TLiteralConstantFactory FPreviousFactory;
};

// Inserts a directive in front of the label of Section.
void InsertDirectiveBefore(TExpressionList& Statements, const std::string& Section, TDirectiveAction Action,
                           const std::string& Name) {
  // Previous stays null when the label is the first node, and the directive then goes to the head
  // of the list. Section names are compared as the analyzer gives them, in capitals, so INIT is
  // found and init is not.
  TExpressionNode* Previous = nullptr;
  for (TExpressionNode* Node = Statements.GetFirst(); Node != nullptr; Previous = Node, Node = Node->Next)
    if (Node->Expression && Node->Expression->GetSpecifier() == esSection &&
        static_cast<TSectionExpression*>(Node->Expression.get())->GetSection()->GetName() == Section) {
      Statements.InsertAfter(Previous, std::make_unique<TDirectiveExpression>(TSourcePosition{}, Action, Name));
      return;
    }
  FAIL() << "no section " << Section;
}

TEST_F(ByteCodeGeneratorTest, IfElseIfElseWithFoldedConditions) {
  // Positions count lines and columns from 0: the = of int i = 0 is at 1:6. The right operand is
  // pushed before the left one. A cjump names the target for true, then the one for false, and L-1
  // means going on with the next instruction; here a false condition goes to L1, the else block.
  EXPECT_EQ(Generate("init:\nint i = 0\nint j = 2\n"
                     "if i > 1\ni = 2\nelseif 1 > 2\nj = 3\nif j > 0\nj = 4\nendif\nelse\ni = j\nendif\n"),
            "INIT\n"
            "statement 1:6\npushint int 0\npop int inst[8]\n"
            "statement 2:6\npushint int 2\npop int inst[12]\n"
            "pushint int 1\npush int inst[8]\nbinop >\n"
            "cjump L-1 L1\nlabel L0\n"
            "statement 4:2\npushint int 2\npop int inst[8]\n"
            "jump L2\nlabel L1\n"
            // The elseif folded to false: its block, with the nested if, is skipped.
            "statement 11:2\npush int inst[12]\npop int inst[8]\n"
            "label L2\n");
}

TEST_F(ByteCodeGeneratorTest, IfFoldedToTrueSkipsEveryOtherBranch) {
  // With the condition folded to true there is neither jump nor label. The else and endif of the
  // nested if belong to the skipped branch; taken for those of the outer if, they would let i = 6
  // or i = 3 through.
  EXPECT_EQ(Generate("init:\nint i = 0\nif 2 > 1\ni = 1\nelseif i > 0\nif i > 1\ni = 5\nelse\ni = 6\nendif\n"
                     "else\ni = 3\nendif\ni = 4\n"),
            "INIT\n"
            "statement 1:6\npushint int 0\npop int inst[8]\n"
            "statement 3:2\npushint int 1\npop int inst[8]\n"
            "statement 13:2\npushint int 4\npop int inst[8]\n");
}

TEST_F(ByteCodeGeneratorTest, IfFoldedToFalseWithoutElseGeneratesNothing) {
  // The assignment i = 6 lies behind the nested endif but still inside the folded block. It would
  // appear if skipping ended at the first endif instead of the matching one.
  EXPECT_EQ(Generate("init:\nint i = 0\nif 1 > 2\nif i > 1\ni = 5\nendif\ni = 6\nendif\ni = 4\n"),
            "INIT\n"
            "statement 1:6\npushint int 0\npop int inst[8]\n"
            "statement 8:2\npushint int 4\npop int inst[8]\n");
}

TEST_F(ByteCodeGeneratorTest, WhileJumpsToItsTestFirst) {
  // The loop enters at L0, so the body does not run before the first test. Behind the body, a set
  // Terminated flag leaves for L2; otherwise the condition is tested and true goes back to L1. A
  // condition folded to false does not remove the loop: its value is pushed and tested like any
  // other.
  EXPECT_EQ(Generate("init:\nint i = 0\nwhile 1 > 2\ni = 1\nendwhile\n"),
            "INIT\n"
            "statement 1:6\npushint int 0\npop int inst[8]\n"
            "jump L0\nlabel L1\n"
            "statement 3:2\npushint int 1\npop int inst[8]\n"
            "push bool vars[119]\ncjump L2 L-1\n"
            "label L0\npushbool false\ncjump L1 L-1\nlabel L2\n");
}

TEST_F(ByteCodeGeneratorTest, RepeatTestsTerminatedBeforeItsCondition) {
  // The body runs once before any test. The condition sends false back to L0 and lets true fall
  // through to L1; the Terminated flag goes to L1 as well, so a stopped calculation leaves the
  // loop whatever i holds.
  EXPECT_EQ(Generate("init:\nint i = 0\nrepeat\ni = 1\nuntil i == 1\n"),
            "INIT\n"
            "statement 1:6\npushint int 0\npop int inst[8]\n"
            "label L0\n"
            "statement 3:2\npushint int 1\npop int inst[8]\n"
            "push bool vars[119]\ncjump L1 L-1\n"
            "pushint int 1\npush int inst[8]\nbinop ==\n"
            "cjump L-1 L0\nlabel L1\n");
}

TEST_F(ByteCodeGeneratorTest, TerminatedIsTheFlagOfTheFractalVariables) {
  // Ties the number 119 in the loop listings to the structure. If a field is moved, this fails
  // along with them and names the cause.
  EXPECT_EQ(offsetof(TCommonFractalVars, Terminated), 119u);
}

TEST_F(ByteCodeGeneratorTest, BooleanSectionEndsInItsOwnJumpAlsoWhenFolded) {
  // The value of a boolean section ends in a conditional jump whose two ways meet at the label
  // right behind it. The folded listing begins at L2 because the numbers 0 and 1 are used up
  // although no label with them is placed.
  EXPECT_EQ(Generate("init:\nint i = 0\nbailout:\n1 < 2 && 3 > 2\n"),
            "INIT\nstatement 1:6\npushint int 0\npop int inst[8]\n"
            "BAILOUT\npushbool true\ncjump L-1 L2\nlabel L2\n");
  BackEnd.Sections.clear();
  // Needs a program of its own: compiling into the first one would append to the statements
  // already there.
  TTestProgram Other;
  Other.Compile("init:\nint i = 0\nbailout:\ni < 2 && i > 0\n");
  BackEnd.Program = &Other;
  TByteCodeGenerator Generator(&BackEnd);
  Generator.Generate();
  ASSERT_EQ(BackEnd.Sections.size(), 2u);
  EXPECT_EQ(BackEnd.Sections[1],
            "BAILOUT\n"
            "pushint int 2\npush int inst[8]\nbinop <\n"
            "cjump L-1 L1\nlabel L0\n"
            "pushint int 0\npush int inst[8]\nbinop >\n"
            "jump L2\nlabel L1\npushbool false\nlabel L2\n"
            "cjump L-1 L3\nlabel L3\n");
}

TEST_F(ByteCodeGeneratorTest, ReturnJumpsToTheEnd) {
  // A return pushes its value and jumps to L-2, which stands for the end of the function and not
  // for a placed label. The jump to L2 behind the first return is the ordinary end of an if block
  // and is written even though the return has already left.
  Generate("init:\nint func f(int a)\nif a > 1\nreturn 1\nendif\nreturn a\nendfunc\nint k = 1\n");
  ASSERT_EQ(BackEnd.Functions.size(), 1u);
  EXPECT_EQ(BackEnd.Functions[0],
            "func 0 frame 64\n"
            "pushint int 1\npush int local[52]\nbinop >\n"
            "cjump L-1 L1\nlabel L0\n"
            "statement 3:0\npushint int 1\njump L-2\n"
            "jump L2\nlabel L1\nlabel L2\n"
            "statement 5:0\npush int local[52]\njump L-2\n");
}

TEST_F(ByteCodeGeneratorTest, DebugDirectivesFollowProgramOrder) {
  Program.Compile("global:\nint g = 0\ninit:\nint i = 0\nloop:\ni = 1\nbailout:\ni < 1\n");
  InsertDirectiveBefore(Program.Statements, "INIT", daDefine, "DEBUG");
  InsertDirectiveBefore(Program.Statements, "LOOP", daDefine, "OTHER");
  // The lower-case name ends what DEBUG began, so letter case does not count for directives.
  // OTHER, defined in between, leaves the flag as it is.
  InsertDirectiveBefore(Program.Statements, "BAILOUT", daUndefine, "debug");
  GenerateCompiled();
  ASSERT_EQ(BackEnd.Sections.size(), 4u);
  // Each listing shows the flag as its section ends: a directive between
  // two labels is the last node of the section before.
  EXPECT_EQ(BackEnd.Sections[0].substr(0, 13), "GLOBAL debug\n");
  EXPECT_EQ(BackEnd.Sections[1].substr(0, 11), "INIT debug\n");
  EXPECT_EQ(BackEnd.Sections[2].substr(0, 5), "LOOP\n");
  EXPECT_EQ(BackEnd.Sections[3].substr(0, 8), "BAILOUT\n");
}

TEST_F(ByteCodeGeneratorTest, StaticArrayDimensionsBelowOneBecomeOne) {
  // With each size raised to at least 1, a has 1 * 3 elements and b has 1. Instance data begins at
  // 8, so b lies at 8 + 3 * 8 = 32 and i at 32 + 8 = 40.
  Generate("init:\nfloat a[0, 3]\nfloat b[-2]\nint i = 1\n");
  TStorageAllocator* Storage = BackEnd.GetStorageAllocator();
  EXPECT_EQ(Storage->GetDimension(0, 0), 1);
  EXPECT_EQ(Storage->GetDimension(0, 1), 3);
  EXPECT_EQ(Storage->GetDimension(1, 0), 1);
  EXPECT_EQ(Storage->GetOffset(1), 32);
  EXPECT_EQ(Storage->GetOffset(2), 40);
}

// A class whose member list the generator walks for its descendants.
class TAncestorClass : public TTestClass, public IExpressionListProvider {
public:
  TExpressionList* GetExpressionList() override { return &Members; }

  // A static array member with these dimensions, declared now.
  void AddArray(const std::string& Name, std::vector<int32_t> Dimensions) {
    // The variable moves into the list first, and the expressions refer to it by the pointer that
    // Add answers. One literal per dimension becomes an argument, just as the sizes in a
    // declaration would.
    auto Variable = std::make_unique<TVariableStorage>(Name, TSourcePosition{1, 0}, tyInt);
    Variable->SetDimensions(static_cast<int32_t>(Dimensions.size()));
    TVariableStorage* Storage = Variables.Add(std::move(Variable));
    auto Sizes = std::make_unique<TStorageExpression>(TSourcePosition{1, 0}, Storage, -1);
    for (int32_t Size : Dimensions)
      Sizes->AddArgument(std::make_unique<TLiteralExpression>(TSourcePosition{1, 4}, std::make_unique<TIntLiteral>(Size)));
    Members.Add(std::make_unique<TArrayInitExpression>(std::move(Sizes), Storage));
  }
  void AddSetting(const std::string& Name, int32_t Value) {
    Members.Add(std::make_unique<TSettingExpression>(
        Name, std::make_unique<TLiteralExpression>(TSourcePosition{1, 0}, std::make_unique<TIntLiteral>(Value)),
        tyInt));
  }

  TExpressionList Members;
};

TEST_F(ByteCodeGeneratorTest, AncestorsSizeTheirArraysAndApplySettingsFirst) {
  TAncestorClass Root;
  TAncestorClass Middle;
  TAncestorClass Own;
  Middle.Parent = &Root;
  // Linking the variable lists makes their numbers run on through the ancestors: r of Root is
  // variable 0 and m of Middle variable 1. The program's own list is linked to Middle further down
  // for the same reason.
  Middle.Variables.SetParent(&Root.Variables);
  Root.AddArray("r", {0, 4});
  Root.AddSetting("first", 1);
  Middle.AddArray("m", {3});
  Middle.AddSetting("second", 2);
  // Declarations behind the first function are not the ancestor's to apply.
  auto Function = std::make_unique<TFunctionDeclaration>("f", TSourcePosition{}, tyUnknown);
  Middle.Members.Add(std::make_unique<TFunctionDeclExpression>(TSourcePosition{}, Function.get()));
  Middle.AddSetting("late", 3);
  Program.Class = &Own;
  Program.Parent = &Middle;
  Program.Variables.SetParent(&Middle.Variables);
  GenerateCompiled();
  EXPECT_EQ(BackEnd.Settings, (std::vector<std::string>{"first=1", "second=2"}));
  // The sizes {0, 4} become 1 by 4, so r takes 16 bytes of ints from offset 8 on and m starts at
  // 24. The root's array is laid out before that of its descendant.
  TStorageAllocator* Storage = BackEnd.GetStorageAllocator();
  EXPECT_EQ(Storage->GetDimension(0, 0), 1);
  EXPECT_EQ(Storage->GetDimension(0, 1), 4);
  EXPECT_EQ(Storage->GetDimension(1, 0), 3);
  EXPECT_EQ(Storage->GetOffset(1), 24);
}

class StorageExceededTest : public ByteCodeGeneratorTest {
protected:
  void SetUp() override {
    ByteCodeGeneratorTest::SetUp();
    // StorageLimit gives access to the limit itself, which other tests share, so it is saved here
    // and put back in TearDown. With 1 GiB allowed, the arrays of 300000 by 300000 floats,
    // 720,000,000,000 bytes, are far beyond it.
    FSavedLimit = StorageLimit();
    StorageLimit() = int64_t(1) << 30;
    // An earlier test of the process may have used up the run-time
    // messages (the manager stops taking them after "Too many messages.").
    GetErrorManager()->ClearRunTimeMessages();
    // Messages from earlier tests may still be in the manager. NewMessages starts at this count,
    // so a test sees only its own.
    FMessagesBefore = GetErrorManager()->GetMessageCount();
  }
  void TearDown() override {
    StorageLimit() = FSavedLimit;
    ByteCodeGeneratorTest::TearDown();
  }
  std::vector<TCompilerMessage> NewMessages() {
    std::vector<TCompilerMessage> Messages;
    for (int32_t I = FMessagesBefore; I < GetErrorManager()->GetMessageCount(); ++I)
      Messages.push_back(GetErrorManager()->GetMessage(I));
    return Messages;
  }

private:
  int64_t FSavedLimit = 0;
  int32_t FMessagesBefore = 0;
};

TEST_F(StorageExceededTest, InstanceOverflowEmptiesTheSectionAndSkipsTheRest) {
  EXPECT_EQ(Generate("init:\nint i = 0\nfloat a[300000, 300000]\nloop:\ni = 1\nbailout:\ni < 2\n"),
            "INIT\nLOOP\nBAILOUT\n");
  const std::vector<TCompilerMessage> Messages = NewMessages();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].GetRunTimeError(), reStorageExceeded);
  EXPECT_EQ(Messages[0].GetText(), "Storage exceeds available memory");
  EXPECT_EQ(Messages[0].GetDescription(), "test.kxm");
  EXPECT_EQ(Messages[0].GetPosition(), (TSourcePosition{2, 6}));
}

TEST_F(StorageExceededTest, InstanceOverflowSkipsLaterFunctions) {
  // The function comes after the overflow and is not handed over at all, unlike the sections,
  // which still appear by name.
  EXPECT_EQ(Generate("init:\nfloat a[300000, 300000]\nint i = 0\nloop:\nfunc g()\nint j = 2\nendfunc\ni = 1\n"),
            "INIT\nLOOP\n");
  EXPECT_TRUE(BackEnd.Functions.empty());
  EXPECT_EQ(NewMessages().size(), 1u);
}

TEST_F(StorageExceededTest, LocalOverflowEmptiesOnlyItsFunction) {
  const std::string Sections = Generate(
      "init:\nint i = 0\nfunc f()\nfloat a[300000, 300000]\nint k = 1\nendfunc\nfunc g()\nint j = 2\nendfunc\n"
      "loop:\ni = 1\n");
  ASSERT_EQ(BackEnd.Functions.size(), 2u);
  // Only f loses its code; it is still handed over, so the functions keep their numbers. The next
  // function and the LOOP section are generated as usual, because the instance storage is not
  // affected.
  EXPECT_EQ(BackEnd.Functions[0], "func 0 frame 48\n");
  EXPECT_EQ(BackEnd.Functions[1].substr(0, 7), "func 1 ");
  EXPECT_NE(BackEnd.Functions[1].find("pop int local["), std::string::npos);
  EXPECT_NE(Sections.find("LOOP\nstatement"), std::string::npos);
  ASSERT_EQ(NewMessages().size(), 1u);
  EXPECT_EQ(NewMessages()[0].GetPosition(), (TSourcePosition{3, 6}));
}

// The code of the last statement of an INIT section made of Declarations
// and Statement.
struct TCodeOptions {
  bool Debug = false;
  TFloatPrecision Precision = fpDouble;
  int32_t Digits = 0;
  // Builds the parameter values of the compiled program.
  std::function<void(TTestProgram&, TByteCodeRecordingBackEnd&)> Prepare;
};

std::string CodeOf(const std::string& Declarations, const std::string& Statement,
                   const TCodeOptions& Options = TCodeOptions()) {
  // Compiles and generates a fresh program per call, so cases do not affect each other. Prepare
  // runs between the two steps, when the parameters of the program are known and the generator has
  // not started. The hooks installed by the fixture must be in place.
  TTestProgram Program;
  Program.Compile("init:\n" + Declarations + "\n" + Statement + "\n");
  if (Options.Debug) InsertDirectiveBefore(Program.Statements, "INIT", daDefine, "DEBUG");
  TByteCodeRecordingBackEnd BackEnd(Options.Precision, Options.Digits);
  BackEnd.Program = &Program;
  if (Options.Prepare) Options.Prepare(Program, BackEnd);
  TByteCodeGenerator Generator(&BackEnd);
  BackEnd.Generator = &Generator;
  Generator.Generate();
  BackEnd.Generator = nullptr;
  std::string All;
  for (const std::string& S : BackEnd.Sections) All += S;
  // Cuts at the last statement line and drops that line too. From a listing that ends in statement
  // 1:6, pushint int 0, pop int inst[8], the last two remain. A statement that makes no code gives
  // an empty string.
  const size_t Last = All.rfind("statement ");
  if (Last == std::string::npos) return All;
  return All.substr(All.find('\n', Last) + 1);
}

// The same, or the message of the exception it raised.
std::string SafeCodeOf(const std::string& Declarations, const std::string& Statement,
                       const TCodeOptions& Options = TCodeOptions()) {
  // An exception becomes text, so a table goes on with its next case and a test can compare the
  // message like any other result.
  try {
    return CodeOf(Declarations, Statement, Options);
  } catch (const std::exception& E) {
    return std::string("raised: ") + E.what();
  }
}

using ExpressionCodeTest = ByteCodeGeneratorTest;

constexpr const char* Variables =
    "complex v = (1, 2)\ncomplex y = (0, 0)\nfloat x = 0.5\nfloat w = 0\nint i = 1\nint j = 2\n"
    "bool b = false\ncolor c = rgb(0, 0, 0)";

struct TCodeCase {
  const char* Statement;
  const char* Code;
};

// v at 16, y at 32, x at 48, w at 56, i at 64, j at 68, b at 72, c at 80.
const TCodeCase ArithmeticCases[] = {
    // Special values: no code for the other operand, side effects included.
    {"y = v * 0", "push complex (0,0)\npop complex inst[32]\n"},
    {"y = (v = v + 1) * 0", "push complex (0,0)\npop complex inst[32]\n"},
    {"y = 0 / v", "push complex (0,0)\npop complex inst[32]\n"},
    {"y = v ^ 0", "push complex (1,0)\npop complex inst[32]\n"},
    {"y = v * 1", "push complex inst[16]\npop complex inst[32]\n"},
    {"y = 1 * v", "push complex inst[16]\npop complex inst[32]\n"},
    {"y = v * -1", "push complex inst[16]\nunop neg\npop complex inst[32]\n"},
    {"y = x * (2, 0)", "push float inst[48]\nfunc tocomplex\nfunc mul2\npop complex inst[32]\n"},
    {"y = x * (0, 1)", "push float inst[48]\nfunc mul_i\npop complex inst[32]\n"},
    {"y = v * (0, -1)", "push complex inst[16]\nfunc mul_mi\npop complex inst[32]\n"},
    {"y = (1, 0) * x", "push float inst[48]\nfunc tocomplex\npop complex inst[32]\n"},
    {"i = i * 2", "push int inst[64]\nfunc mul2\npop int inst[64]\n"},
    // Three and four are no special factors: the constant lies below.
    {"y = v * 3", "push float 3\npush complex inst[16]\nbinop *\npop complex inst[32]\n"},
    {"y = 4 * v", "push complex inst[16]\npush float 4\nbinop *\npop complex inst[32]\n"},
    // Division by a constant multiplies by its reciprocal.
    {"y = v / 4", "push complex inst[16]\npush float 0.25\nbinop *\npop complex inst[32]\n"},
    {"w = x / 3", "push float inst[48]\npush float 0.33333333333333331\nbinop *\npop float inst[56]\n"},
    {"y = 4 / v", "push complex inst[16]\npush complex (4,0)\nbinop /\npop complex inst[32]\n"},
    {"y = 1 / v", "push complex inst[16]\nfunc recip\npop complex inst[32]\n"},
    {"y = -1 / v", "push complex inst[16]\nfunc recip\nunop neg\npop complex inst[32]\n"},
    {"w = 1 / x", "push float inst[48]\nfunc recip\npop float inst[56]\n"},
    // Powers: only the exponent counts.
    {"y = v ^ 1", "push complex inst[16]\npop complex inst[32]\n"},
    {"y = v ^ -1", "push complex inst[16]\nfunc recip\npop complex inst[32]\n"},
    {"y = v ^ 2", "push complex inst[16]\nfunc sqr\npop complex inst[32]\n"},
    {"y = v ^ 3", "push complex inst[16]\nfunc pow3\npop complex inst[32]\n"},
    {"y = v ^ 4", "push complex inst[16]\nfunc pow4\npop complex inst[32]\n"},
    {"y = v ^ (0, 1)", "push complex (0,1)\npush complex inst[16]\nbinop ^\npop complex inst[32]\n"},
    {"y = 3 ^ v", "push complex inst[16]\npush complex (3,0)\nbinop ^\npop complex inst[32]\n"},
    {"y = v * v", "push complex inst[16]\nfunc sqr\npop complex inst[32]\n"},
    // Colours take the general way.
    {"c = c * 0", "push float 0\npush color inst[80]\nbinop *\npop color inst[80]\n"},
    // Folding through the routines' evaluations.
    {"y = sqrt(4)", "push complex (2,0)\npop complex inst[32]\n"},
    {"w = 2 * 3 + x", "push float inst[48]\npush float 6\nbinop +\npop float inst[56]\n"},
    {"i = -(2 - 5)", "pushint int 3\npop int inst[64]\n"},
    // Folded arguments are kept back and placed below the first one that
    // does not fold.
    {"c = rgb(x, 0.5, 0.25)", "push float 0.25\npush float 0.5\npush float inst[48]\nfunc rgb\npop color inst[80]\n"},
    {"c = rgb(0.25, x, 0.5)", "push float 0.5\npush float inst[48]\npush float 0.25\nfunc rgb\npop color inst[80]\n"},
    {"c = gradient(0.5)", "push float 0.5\nfunc gradient\npop color inst[80]\n"},
    // Parts of a plain variable are read directly.
    {"w = real(v)", "push float inst[16]\npop float inst[56]\n"},
    {"w = imag(v)", "push float inst[24]\npop float inst[56]\n"},
    {"w = imag(v + y)", "push complex inst[32]\npush complex inst[16]\nbinop +\nfunc imag\npop float inst[56]\n"},
    // A statement that leaves a value removes it.
    {"v + y", "push complex inst[32]\npush complex inst[16]\nbinop +\nremove\n"},
    {"i = j = 3", "pushint int 3\nsavetop int inst[68]\npop int inst[64]\n"},
};

TEST_F(ExpressionCodeTest, ArithmeticPatternsAndFolding) {
  // Each case starts from fresh declarations. Normally the right operand is pushed first, but a
  // reciprocal becomes the left factor and is pushed last: x / 3 gives x, then
  // 0.33333333333333331, then a multiplication. In a chain like i = j = 3 the inner assignment
  // uses savetop, which stores the value and leaves it for the outer one.
  for (const TCodeCase& Case : ArithmeticCases) EXPECT_EQ(SafeCodeOf(Variables, Case.Statement), Case.Code) << Case.Statement;
}

TEST_F(ExpressionCodeTest, ShortCircuitLeavesNoBooleanInsideAConditionAndCompletesAnAssignedOne) {
  // A false left side jumps to L1, where false is pushed in place of the right side's value; a
  // true one goes on to the right side, whose own value is the result. Both ways meet at L2 with
  // exactly one value to store.
  const std::string Assigned = SafeCodeOf(Variables, "b = x > 0 && w < 1");
  EXPECT_EQ(Assigned,
            "push float 0\npush float inst[48]\nbinop >\ncjump L-1 L1\nlabel L0\n"
            "push float 1\npush float inst[56]\nbinop <\njump L2\nlabel L1\npushbool false\nlabel L2\n"
            "pop bool inst[72]\n");
  // The mirror image of &&: here true leaves early, and the value pushed at L1 is true.
  EXPECT_EQ(SafeCodeOf(Variables, "b = x > 0 || w < 1"),
            "push float 0\npush float inst[48]\nbinop >\ncjump L1 L-1\nlabel L0\n"
            "push float 1\npush float inst[56]\nbinop <\njump L2\nlabel L1\npushbool true\nlabel L2\n"
            "pop bool inst[72]\n");
  // A folded left operand decides or leaves the right one.
  EXPECT_EQ(SafeCodeOf(Variables, "b = 1 > 2 && w < 1"), "pushbool false\npop bool inst[72]\n");
  // A left side folded to true adds nothing, so the code is that of w < 1 alone, without labels.
  EXPECT_EQ(SafeCodeOf(Variables, "b = 1 < 2 && w < 1"),
            "push float 1\npush float inst[56]\nbinop <\npop bool inst[72]\n");
}

TEST_F(ExpressionCodeTest, ConditionCodeOfAnIf) {
  TTestProgram Program;
  Program.Compile(std::string("init:\n") + Variables + "\nif x > 0 && w < 1\ni = 5\nendif\n"
                  "if !(x > 0 && w < 1)\ni = 6\nendif\n");
  TByteCodeRecordingBackEnd BackEnd;
  BackEnd.Program = &Program;
  TByteCodeGenerator Generator(&BackEnd);
  Generator.Generate();
  // In the second if, x = 0 makes the left comparison false and so the negated condition true; the
  // jump to L4 runs i = 6 without looking at w. This is why an && under a negation must take the
  // if's true label for its early exit.
  const std::string All = BackEnd.Sections.at(0);
  // The first if: its own labels L0 (true) and L1 (false); the && adds L2.
  EXPECT_NE(All.find("push float 0\npush float inst[48]\nbinop >\ncjump L-1 L1\nlabel L2\n"
                     "push float 1\npush float inst[56]\nbinop <\ncjump L-1 L1\nlabel L0\n"),
            std::string::npos)
      << All;
  // The negated one: the && jumps to the if's true label, its value is
  // negated for the if's own jump.
  EXPECT_NE(All.find("push float 0\npush float inst[48]\nbinop >\ncjump L-1 L4\nlabel L6\n"
                     "push float 1\npush float inst[56]\nbinop <\nunop not\ncjump L-1 L5\nlabel L4\n"),
            std::string::npos)
      << All;
}

TEST_F(ExpressionCodeTest, PrintOnlyWithDebug) {
  // Without DEBUG the arguments are not evaluated either. With it, each argument is pushed and
  // printed by itself, and printend closes the line with the position of the statement, 9:0.
  EXPECT_EQ(SafeCodeOf(Variables, "print(\"x is \", x)"), "");
  TCodeOptions Debug;
  Debug.Debug = true;
  EXPECT_EQ(SafeCodeOf(Variables, "print(\"x is \", x)", Debug),
            "pushstr \"x is \"\nfunc print\npush float inst[48]\nfunc print\nprintend 9:0\n");
}

const char* const Arrays =
    "float x = 0\nint i = 1\nint j = 2\nfloat a[10]\nfloat m[3, 4]\nfloat d[]\nfloat b[10]\nfloat s[5]\n"
    "complex e[10]\ncomplex f[10]\nint n = 0";

// x at 8, i at 16, j at 20, a at 24, m at 104, d at 200, b at 208, s at 288,
// e at 336, f at 496, n at 656.
const TCodeCase ArrayCases[] = {
    {"x = a[i]", "push int inst[16]\ncheckbounds 10 12:6\npushint int 8\nbinop *\npush float inst[24]+idx\n"
                 "pop float inst[8]\n"},
    {"x = a[3]", "push float inst[48]\npop float inst[8]\n"},
    // Out of range: element 0, reported only with DEBUG.
    {"x = a[10]", "push float inst[24]\npop float inst[8]\n"},
    {"x = m[i, j]", "push int inst[20]\npush int inst[16]\npushint int 4\nbinop *\nbinop +\n"
                    "checkbounds 12 12:6\npushint int 8\nbinop *\npush float inst[104]+idx\npop float inst[8]\n"},
    {"x = m[i, 2]", "push int inst[16]\npushint int 4\nbinop *\ncheckbounds 10 12:6\npushint int 8\nbinop *\n"
                    "push float inst[120]+idx\npop float inst[8]\n"},
    {"m[1, 1] = x", "push float inst[8]\npop float inst[144]\n"},
    // Dynamic arrays: through their pointer, every index checked.
    {"x = d[i]", "push pointer inst[200]\npush int inst[16]\ncheckbounds -1 12:6\npushint int 8\nbinop *\n"
                 "push float ind[0]+idx\npop float inst[8]\n"},
    {"x = d[2]", "push pointer inst[200]\npushint int 2\ncheckbounds -1 12:6\npushint int 8\nbinop *\n"
                 "push float ind[0]+idx\npop float inst[8]\n"},
    {"setLength(d, i)", "push int inst[16]\npushint int 8\npushref pointer inst[200]\nfunc setlength\n"},
    {"n = length(d)", "pushref pointer inst[200]\npush pointer ind[0]\npush int ind[-4]\npop int inst[656]\n"},
    // Array copies of equal static shapes only.
    {"a = b", "pushref pointer inst[208]\npushref pointer inst[24]\nfloatcopy 10\n"},
    {"e = f", "pushref pointer inst[496]\npushref pointer inst[336]\nfloatcopy 20\n"},
    {"a = s", ""},
    {"a = m", ""},
};

TEST_F(ExpressionCodeTest, ArrayAccessAndCopies) {
  // Constant indexes go into the address: a[3] lies at 24 + 3 * 8 = 48 and m[1, 1] at 104 + (1 * 4
  // + 1) * 8 = 144. In m[i, 2] the 2 moves the base to 120, and the bound for the remaining i * 4
  // drops from 12 to 10. The length of a dynamic array is the int 4 bytes in front of its data. A
  // copy counts floats, so ten complex values make 20.
  for (const TCodeCase& Case : ArrayCases) EXPECT_EQ(SafeCodeOf(Arrays, Case.Statement), Case.Code) << Case.Statement;
}

TEST_F(ExpressionCodeTest, DebugReportsConstantIndexesAndIncompatibleArrays) {
  TCodeOptions Debug;
  Debug.Debug = true;
  // DEBUG adds the report but does not change what is read: a[10] still gives element 0 at
  // inst[24]. The incompatible copy consists of the report alone.
  EXPECT_EQ(SafeCodeOf(Arrays, "x = a[10]", Debug), "error 1 12:6\npush float inst[24]\npop float inst[8]\n");
  EXPECT_EQ(SafeCodeOf(Arrays, "a = s", Debug), "error 2 12:0\n");
  EXPECT_EQ(SafeCodeOf(Arrays, "x = a[i]", Debug),
            "push int inst[16]\ncheckbounds 10 12:6 report\npushint int 8\nbinop *\npush float inst[24]+idx\n"
            "pop float inst[8]\n");
}

// Built on the same variables, placed first so that their offsets hold here too. The functions
// take no instance storage, which leaves 96, right behind the colour at 80, for the temporary of a
// call.
const std::string Functions = std::string(Variables) +
                              "\ncomplex func f(const complex a)\nreturn a\nendfunc\n"
                              "func g(float &r)\nr = 1\nendfunc";

// A constant's address differs from run to run, so pushptr is listed without it. A function that
// returns a value leaves it behind, and a call used as a statement has to remove it; g returns
// nothing, so its call ends without a remove.
const TCodeCase CallCases[] = {
    // An addressable argument of a constant reference passes its address.
    {"y = f(v)", "pushref pointer inst[16]\ncall f\npop complex inst[32]\n"},
    {"y = f(#z)", "pushref pointer vars[352]\ncall f\npop complex inst[32]\n"},
    // A folded one passes the address of its constant storage.
    {"y = f((1, 2))", "pushptr\ncall f\npop complex inst[32]\n"},
    // Any other value goes through a temporary.
    {"y = f(v + y)", "push complex inst[32]\npush complex inst[16]\nbinop +\npop complex inst[96]\n"
                     "pushref pointer inst[96]\ncall f\npop complex inst[32]\n"},
    {"g(x)", "pushref pointer inst[48]\ncall g\n"},
    {"f(v)", "pushref pointer inst[16]\ncall f\nremove\n"},
};

TEST_F(ExpressionCodeTest, CallsPassValuesAndAddresses) {
  for (const TCodeCase& Case : CallCases) EXPECT_EQ(SafeCodeOf(Functions, Case.Statement), Case.Code) << Case.Statement;
}

TEST_F(ExpressionCodeTest, AReferenceParameterIsReachedThroughItsPointer) {
  TTestProgram Program;
  Program.Compile("init:\nfunc g(float &r, complex &q)\nr = 1\nr = real(q) + imag(q)\nendfunc\nfloat x = 0\n");
  TByteCodeRecordingBackEnd BackEnd;
  BackEnd.Program = &Program;
  TByteCodeGenerator Generator(&BackEnd);
  Generator.Generate();
  ASSERT_EQ(BackEnd.Functions.size(), 1u);
  const std::string& Code = BackEnd.Functions[0];
  // The value is pushed before the pointer, so the pointer is on top when the pop stores through
  // it.
  EXPECT_NE(Code.find("push float 1\npush pointer local[48]\npop float ind[0]\n"), std::string::npos) << Code;
  // The imaginary part is read 8 bytes behind the pointer and comes first, being the right
  // operand. Each access loads the pointer again. The two parameters are 8 bytes apart, with the
  // later one, q, at the lower offset.
  EXPECT_NE(Code.find("push pointer local[40]\npush float ind[8]\npush pointer local[40]\npush float ind[0]\n"
                      "binop +\npush pointer local[48]\npop float ind[0]\n"),
            std::string::npos)
      << Code;
}

// Mathematical constants fold to a value, while #z, #pixel and #x are read from the fractal
// variables when the code runs, and #z can also be assigned. The imaginary part of #pixel lies 8
// bytes behind its start at 384, hence 392.
const TCodeCase PredefinedCases[] = {
    {"w = #pi", "push float 3.1415926535897931\npop float inst[56]\n"},
    {"w = #e * x", "push float inst[48]\npush float 2.7182818284590451\nbinop *\npop float inst[56]\n"},
    {"y = #z", "push complex vars[352]\npop complex inst[32]\n"},
    {"#z = y", "push complex inst[32]\npop complex vars[352]\n"},
    {"w = imag(#pixel)", "push float vars[392]\npop float inst[56]\n"},
    {"i = #x", "push int vars[124]\npop int inst[64]\n"},
};

TEST_F(ExpressionCodeTest, PredefinedSymbolsFoldOrReadTheirFields) {
  // These three offsets are the numbers used in the table above, so a changed structure shows up
  // here by field.
  EXPECT_EQ(offsetof(TDoubleFractalVars, Fields.Z), 352u);
  EXPECT_EQ(offsetof(TDoubleFractalVars, Fields.Pixel) + 8, 392u);
  EXPECT_EQ(offsetof(TCommonFractalVars, PixelX), 124u);
  for (const TCodeCase& Case : PredefinedCases)
    EXPECT_EQ(SafeCodeOf(Variables, Case.Statement), Case.Code) << Case.Statement;
}

TEST_F(ExpressionCodeTest, PiAndEInArbitraryPrecisionHaveEveryDigit) {
  TCodeOptions Huge;
  Huge.Precision = fpHuge;
  Huge.Digits = 40;
  const std::string Code = SafeCodeOf("float w = 0", "w = #pi", Huge);
  // A search backwards limited to position 0 tests for a prefix. The next check compares 39
  // significant digits of the 40 asked for, well beyond the 17 a double can give, so a constant
  // that passed through a double would fail.
  EXPECT_EQ(Code.rfind("push float 3.14159", 0), 0u) << Code;
  EXPECT_NE(Code.find("3.14159265358979323846264338327950288419"), std::string::npos) << Code;
}

// The formula constants of an image 640 by 480 pixels.
void FillFormulaConstants(TFormulaConstants& Constants) {
  Constants.SetMaxIterations(250);
  Constants.SetWidth(640);
  Constants.SetHeight(480);
  Constants.SetCalculationPurpose(2);
  // Centre, magnification and the following values are given as text, so that arbitrary precision
  // can read every digit. These have exact binary fractions and therefore print unchanged in the
  // double listings.
  Constants.GetCenter().SetText("-0.5", "0.25");
  Constants.GetMagnification().SetText("2.5");
  Constants.GetAngle().SetText("0.5");
  Constants.GetStretch().SetText("1.5");
  Constants.GetSkew().SetText("0.125");
}

TCodeOptions WithFormulaConstants(TFormulaConstants& Constants, TFloatPrecision Precision = fpDouble,
                                  int32_t Digits = 0) {
  TCodeOptions Options;
  Options.Precision = Precision;
  Options.Digits = Digits;
  // Captures the constants by reference: they must live until the options have been used for the
  // last time.
  Options.Prepare = [&Constants](TTestProgram&, TByteCodeRecordingBackEnd& BackEnd) { BackEnd.FormulaConstants = &Constants; };
  return Options;
}

// Operations between two of these symbols fold as well: 480 - 640 = -160 and 0.5 * 1.5 = 0.75.
// Dividing by #screenmax multiplies by (640 - 480i) / (640 * 640 + 480 * 480), which is (0.001,
// -0.00075).
const TCodeCase FormulaConstantCases[] = {
    {"i = #maxiter", "pushint int 250\npop int inst[64]\n"},
    {"i = #width", "pushint int 640\npop int inst[64]\n"},
    {"i = #height - #width", "pushint int -160\npop int inst[64]\n"},
    {"i = #calculationpurpose", "pushint int 2\npop int inst[64]\n"},
    {"y = #screenmax", "push complex (640,480)\npop complex inst[32]\n"},
    {"y = #center", "push complex (-0.5,0.25)\npop complex inst[32]\n"},
    {"w = real(#center)", "push float -0.5\npop float inst[56]\n"},
    {"w = #magn", "push float 2.5\npop float inst[56]\n"},
    {"w = #angle * #stretch", "push float 0.75\npop float inst[56]\n"},
    {"w = x * #skew", "push float 0.125\npush float inst[48]\nbinop *\npop float inst[56]\n"},
    // Folded like any constant: the special values apply.
    {"y = v / #screenmax",
     "push complex inst[16]\npush complex (0.001,-0.00075000000000000002)\nbinop *\npop complex inst[32]\n"},
};

TEST_F(ExpressionCodeTest, FormulaConstantsFoldFromTheImage) {
  TFormulaConstants Constants;
  FillFormulaConstants(Constants);
  for (const TCodeCase& Case : FormulaConstantCases)
    EXPECT_EQ(SafeCodeOf(Variables, Case.Statement, WithFormulaConstants(Constants)), Case.Code) << Case.Statement;
}

TEST_F(ExpressionCodeTest, WithoutFormulaConstantsTheirSymbolsCannotFold) {
  // The back end then has a null pointer for the formula constants. Folding raises an exception in
  // that case instead of putting in a default; the text checked here is the one that SafeCodeOf
  // makes of it.
  EXPECT_EQ(SafeCodeOf(Variables, "i = #maxiter"),
            "raised: The formula constant 5 cannot be folded: no formula constants");
}

TEST_F(ExpressionCodeTest, FormulaConstantsInArbitraryPrecisionKeepEveryDigit) {
  // One digit before the point and 59 behind it, as many as the precision of 60 asks for. The
  // comparisons take the first 60 characters, point included, and so leave out the last digit,
  // which may be rounded.
  const std::string Sixty = "1.23456789012345678901234567890123456789012345678901234567891";
  TFormulaConstants Constants;
  FillFormulaConstants(Constants);
  Constants.GetCenter().SetText(Sixty, "-" + Sixty);
  Constants.GetMagnification().SetText(Sixty);
  const TCodeOptions Huge = WithFormulaConstants(Constants, fpHuge, 60);
  const std::string Center = SafeCodeOf("complex y = 0", "y = #center", Huge);
  EXPECT_EQ(Center.rfind("push complex (" + Sixty.substr(0, 60), 0), 0u) << Center;
  EXPECT_NE(Center.find(",-" + Sixty.substr(0, 60)), std::string::npos) << Center;
  const std::string Magnification = SafeCodeOf("float w = 0", "w = #magn", Huge);
  EXPECT_EQ(Magnification.rfind("push float " + Sixty.substr(0, 60), 0), 0u) << Magnification;
  EXPECT_EQ(SafeCodeOf("complex y = 0", "y = #screenmax", Huge), "push complex (640,480)\npop complex inst[16]\n");
}

// A program whose parameter values are the given texts.
TCodeOptions WithParams(TFloatPrecision Precision, int32_t Digits, std::vector<std::pair<std::string, std::string>> Values) {
  TCodeOptions Options;
  Options.Precision = Precision;
  Options.Digits = Digits;
  Options.Prepare = [Values](TTestProgram& Program, TByteCodeRecordingBackEnd& BackEnd) {
    // Static, because the parameter list keeps living in the back end after this function returns
    // and was given the container's address.
    static TAnimationContainer Container(GetDummyAnimationController());
    BackEnd.OwnedParams = std::make_unique<TParamList>(&Container);
    TParamList* List = BackEnd.OwnedParams.get();
    // Build makes the parameters that the compiled program declares or uses, so the program must
    // be compiled before, and a name in Values has to be one of them and complex. The imaginary
    // part is set to the negated text, so one text checks both parts.
    List->Build(Program.GetParamInfoList());
    for (const auto& [Name, Text] : Values) {
      auto* Complex = dynamic_cast<TComplexParam*>(List->GetParam(List->IndexOfParam(Name, {pcParameter})));
      Complex->GetTypedValue()->SetText(Text, "-" + Text);
    }
    BackEnd.Params = List;
  };
  return Options;
}

TEST_F(ExpressionCodeTest, ParametersFoldFromTheirTexts) {
  // The value 0.1 times 2 folds to 0.2, printed with 17 digits as 0.20000000000000001. No code
  // reads a parameter at run time.
  EXPECT_EQ(SafeCodeOf("complex y = 0", "y = @c * 2", WithParams(fpDouble, 0, {{"c", "0.1"}})),
            "push complex (0.20000000000000001,-0.20000000000000001)\npop complex inst[16]\n");
  const std::string Sixty = "1.23456789012345678901234567890123456789012345678901234567891";
  const std::string Code = SafeCodeOf("complex y = 0", "y = @c", WithParams(fpHuge, 60, {{"c", Sixty}}));
  EXPECT_NE(Code.find(Sixty.substr(0, 60)), std::string::npos) << Code;
  EXPECT_NE(Code.find("-" + Sixty.substr(0, 60)), std::string::npos) << Code;
}

// select(Condition, x, 2.5) in place of the value of the last assignment.
std::string SelectCode(std::unique_ptr<TExpression> Condition, TTestProgram& Program) {
  // A formula cannot write select, as the function has no name, so the node is put into a compiled
  // program. The last statement must be an assignment, because the cast below does not check it.
  TExpressionNode* Last = Program.Statements.GetFirst();
  while (Last->Next != nullptr) Last = Last->Next;
  auto& Assignment = static_cast<TBinaryOperatorExpression&>(*Last->Expression);
  auto Select = std::make_unique<TBuiltInFunctionExpression>(TSourcePosition{4, 4}, fnSelect);
  Select->AddArgument(std::move(Condition));
  Select->AddArgument(std::make_unique<TStorageExpression>(TSourcePosition{4, 8}, Program.Variables.Find("x"), -1));
  auto Literal = std::make_unique<TFloatLiteral>();
  Literal->SetText("2.5");
  Select->AddArgument(std::make_unique<TLiteralExpression>(TSourcePosition{4, 12}, std::move(Literal)));
  // The checker has already run and will not see this node, so the type it would have worked out
  // is set here.
  Select->SetReturnType(tyFloat);
  Assignment.SetRight(std::move(Select));
  TByteCodeRecordingBackEnd BackEnd;
  BackEnd.Program = &Program;
  TByteCodeGenerator Generator(&BackEnd);
  Generator.Generate();
  const std::string& All = BackEnd.Sections.at(0);
  return All.substr(All.find('\n', All.rfind("statement ")) + 1);
}

TEST_F(ExpressionCodeTest, SelectJumpsBetweenItsValuesOrTakesTheFoldedOne) {
  TTestProgram Program;
  Program.Compile("init:\nbool b = false\nfloat x = 0\nfloat w = 0\nw = x\n");
  // A true condition falls through to the first value, x at 16; a false one jumps to L1 and takes
  // 2.5. Either way one value reaches the assignment to w at 24.
  EXPECT_EQ(SelectCode(std::make_unique<TStorageExpression>(TSourcePosition{4, 0}, Program.Variables.Find("b"), -1),
                       Program),
            "push bool inst[8]\ncjump L-1 L1\nlabel L0\npush float inst[16]\njump L2\nlabel L1\n"
            "push float 2.5\nlabel L2\npop float inst[24]\n");
  // A second program is needed because SelectCode has replaced the right side of the first one.
  // With the condition folded to false only the second value remains, without jumps or labels.
  TTestProgram Folded;
  Folded.Compile("init:\nbool b = false\nfloat x = 0\nfloat w = 0\nw = x\n");
  EXPECT_EQ(SelectCode(std::make_unique<TLiteralExpression>(TSourcePosition{4, 0}, std::make_unique<TBoolLiteral>(false)),
                       Folded),
            "push float 2.5\npop float inst[24]\n");
}

// ---------------------------------------------------------------------------
// Depth


// The longest sum the parser's cap lets through, checked and generated: one
// binary operator per level of every recursion.
void GenerateLongestSum() {
  // Stays 20 levels below the parser's limit, which leaves room for the nesting around the sum.
  // Each + a adds one level to the tree, since addition groups from the left.
  const int32_t Count = MaxParserDepth - 20;
  std::string Text = "init:\nfloat a = 1\nfloat x = a";
  for (int32_t I = 0; I < Count; ++I) Text += " + a";
  TTestProgram Program;
  Program.Compile(Text + "\n");
  TByteCodeRecordingBackEnd BackEnd;
  BackEnd.Program = &Program;
  TByteCodeGenerator Generator(&BackEnd);
  Generator.Generate();
  ASSERT_EQ(BackEnd.Sections.size(), 1u);
  size_t Additions = 0;
  for (size_t At = BackEnd.Sections[0].find("binop +"); At != std::string::npos;
       At = BackEnd.Sections[0].find("binop +", At + 1))
    ++Additions;
  // One addition for each operator shows that the whole sum came through and that nothing was
  // folded or cut off.
  EXPECT_EQ(Additions, static_cast<size_t>(Count));
}

TEST_F(ExpressionCodeTest, TheLongestSumFitsTheStackOfACompilingThread) {
  // The instrumented build takes several times the stack per level.
  const size_t LargeStack = 0x4000000;
  const size_t ThreadStack = 0x400000;
  // The measured run gets 64 MiB, so it can finish and report its use even when it needs more than
  // the 4 MiB it is judged by. The limit below is half of those, 2 MiB; with the address sanitizer
  // the figure is only printed.
  const size_t Used = MeasureStack(LargeStack, GenerateLongestSum);
  std::printf("stack used to parse, check and generate the longest sum: %zu bytes (%zu per level)\n", Used,
              Used / static_cast<size_t>(MaxParserDepth));
#if defined(__SANITIZE_ADDRESS__)
  (void)ThreadStack;
#else
  EXPECT_LT(Used, ThreadStack / 2);
#endif
}

TEST_F(ExpressionCodeTest, NewObjectsAndCastsCallTheirClass) {
  TTestClass Shape("Shape");
  TTestProgram Program;
  Program.Compile("init:\nint i = 0\n");
  const int32_t Index = Program.GetClassList()->AddDeclaration(&Shape);
  // Builds a new node for each use, because the statement list and the cast both take ownership of
  // what they are given. The return class is set by hand, as the checker does not run on these
  // nodes.
  auto Allocate = [&] {
    auto New = std::make_unique<TNewExpression>(TSourcePosition{3, 0}, nullptr, "");
    New->SetReturnClass(&Shape);
    New->SetConstructorCall(std::make_unique<TFunctionCallExpression>(TSourcePosition{3, 4}, nullptr, Index));
    return New;
  };
  Program.Statements.Add(Allocate());
  // The cast uses the same class index as the constructor call. In the listing its pushptr comes
  // before the call that creates the object, so the object lies on top when the cast function
  // runs.
  Program.Statements.Add(std::make_unique<TCastExpression>(TSourcePosition{4, 0}, Index, &Shape, Allocate()));
  TByteCodeRecordingBackEnd BackEnd;
  BackEnd.Program = &Program;
  TByteCodeGenerator Generator(&BackEnd);
  Generator.Generate();
  const std::string& Code = BackEnd.Sections.at(0);
  // The implicit constructor (the class's first function, without name)
  // allocates; the object a statement leaves is removed.
  EXPECT_NE(Code.find("statement 3:0\ncall \nremove\nstatement 4:0\npushptr\ncall \nfunc cast\nremove\n"),
            std::string::npos)
      << Code;
}

}  // namespace
