#include "compiler/CompByteCode.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <memory>
#include <string>
#include <vector>

#include "compiler/CompChecker.h"
#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesStatements.h"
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
#include "tests/compiler/CompilerTestSupport.h"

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
  std::string GetFileName() override { return "test.ufm"; }
  std::string GetSourceText() override { return ""; }
  std::string GetBaseClassReference() override { return ""; }
  TFormulaSettingList* GetSectionSettings(const std::string&) override { return nullptr; }
  void Parse(TEntryFile*, TEntryStream&, std::shared_ptr<IParserListener>) override {}

  // Labels enter sections, everything else goes to the parser; then the
  // checker runs.
  void Compile(const std::string& Text) {
    TConditionalDefineList Defines;
    TTokenizer Tokenizer(FConfiguration.get(), &Defines);
    FParser = std::make_unique<TParser>(this, nullptr);
    Tokenizer.SetOnStatement(TStatementEvent(this, &TTestProgram::HandleStatement));
    auto Stream = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    Tokenizer.Tokenize(*Stream);
    TChecker Checker(this);
    Checker.Check(TSourcePosition{99, 0});
  }

  TExpressionList Statements;
  TVariableList Variables;
  TClassDeclaration* Class = nullptr;
  TClassDeclaration* Parent = nullptr;

private:
  void HandleStatement(TObject*, TToken* First) {
    if (First->GetKind() == tsLabel) {
      FParser->CheckFuncClosed(First->GetPosition());
      FAnalyzer->EnterSection(static_cast<TIdentifierToken*>(First)->GetName());
      Statements.Add(std::make_unique<TSectionExpression>(First->GetPosition(), FAnalyzer->GetCurrentSection()));
    } else {
      FParser->ParseStatement(First);
    }
  }

  std::unique_ptr<TCompilerConfiguration> FConfiguration;
  std::unique_ptr<TFormulaSectionAnalyzer> FAnalyzer;
  std::unique_ptr<TParser> FParser;
  std::shared_ptr<TSilentListener> FListener;
  TFunctionList FFunctions;
  TParamInfoList FParams;
  TClassDeclarationList FClasses;
  TPredefinedSet FUsed;
};

// Records what the generator hands over, as listings.
class TRecordingBackEnd : public ICodeGeneratorContext, public ISettingExpressionContext {
public:
  TRecordingBackEnd()
      : FStorage(std::make_unique<TStorageAllocator>(&Configuration)),
        FConstants(std::make_unique<TConstantAllocator>(&Configuration)) {}

  void ResolveExternalRef(uint8_t*, uint8_t*, const TExternalRef&) override {}
  ICodeLinkContext* GetParentContext() override { return nullptr; }
  TStorageAllocator* GetStorageAllocator() override { return FStorage.get(); }
  TClassDeclaration* GetClassCompiler() override { return nullptr; }
  void* GetMethodTable() override { return nullptr; }
  ICodeLinkContext* FindClassContext(TClassDeclaration*) override { return nullptr; }
  ICodeLinkContext* GetParamContext(const std::string&) override { return nullptr; }
  TConstantAllocator* GetConstantAllocator() override { return FConstants.get(); }
  TFormulaConstants* GetFormulaConstants() override { return nullptr; }
  ISettingExpressionContext* GetSettingContext() override { return this; }
  TParamList* GetParamList() override { return nullptr; }
  void ApplySetting(const std::string& Name, TConstant* Value) override {
    Settings.push_back(Name + "=" + std::to_string(dynamic_cast<TIntConstant&>(*Value).GetIntValue()));
  }
  TFloatConfiguration* GetFloatConfiguration() override { return &Configuration; }
  ICompilerFrontEnd* GetCompilerContext() override { return Program; }
  TParamList* GetParams() override { return nullptr; }
  void GenerateFunction(int32_t Index, TByteCodeList* ByteCode, TStorageAllocator* LocalStorage) override {
    Functions.push_back("func " + std::to_string(Index) + " frame " + std::to_string(LocalStorage->GetDataSize()) +
                        "\n" + ByteCodeToText(*ByteCode));
  }
  void AddSection(const std::string& Name, TByteCodeList* ByteCode) override {
    Sections.push_back(Name + (Generator != nullptr && Generator->GetDebug() ? " debug" : "") + "\n" +
                       ByteCodeToText(*ByteCode));
  }

  TFloatConfiguration Configuration;
  ICompilerFrontEnd* Program = nullptr;
  TByteCodeGenerator* Generator = nullptr;
  std::vector<std::string> Sections;
  std::vector<std::string> Functions;
  std::vector<std::string> Settings;

private:
  std::unique_ptr<TStorageAllocator> FStorage;
  std::unique_ptr<TConstantAllocator> FConstants;
};

// Folds integer, float and boolean operations in C++, as the evaluator
// folds them with generated code.
class TFoldingEvaluator : public IConstantEvaluator {
public:
  static std::unique_ptr<IConstantEvaluator> Make(TFloatConfiguration*) { return std::make_unique<TFoldingEvaluator>(); }

  std::unique_ptr<TConstant> EvaluateBinary(TBinaryOperator Operator, std::unique_ptr<TConstant>& Left,
                                            std::unique_ptr<TConstant>& Right, TVariableType ResultType) override {
    const long double L = Value(*Left);
    const long double R = Value(*Right);
    long double Result = 0;
    switch (Operator) {
      case boAdd: Result = L + R; break;
      case boSubtract: Result = L - R; break;
      case boMultiply: Result = L * R; break;
      case boBoolEqual: Result = L == R; break;
      case boBoolNotEqual: Result = L != R; break;
      case boBoolLess: Result = L < R; break;
      case boBoolLessEqual: Result = L <= R; break;
      case boBoolMore: Result = L > R; break;
      case boBoolMoreEqual: Result = L >= R; break;
      default: throw EInternalCompilerError("not folded by the test evaluator");
    }
    Left.reset();
    Right.reset();
    TFloatConfiguration Double;
    if (ResultType == tyBool) return std::make_unique<TBoolConstant>(Result != 0);
    return CreateConstant(ResultType, &Double, Result);
  }
  std::unique_ptr<TConstant> EvaluateUnary(TUnaryOperator Operator, std::unique_ptr<TConstant>& Operand,
                                           TVariableType ResultType) override {
    if (Operator != uoNegate) throw EInternalCompilerError("not folded by the test evaluator");
    const long double Result = -Value(*Operand);
    Operand.reset();
    TFloatConfiguration Double;
    return CreateConstant(ResultType, &Double, Result);
  }
  std::unique_ptr<TConstant> EvaluateFunction(TUserFunction, std::vector<std::unique_ptr<TConstant>>&,
                                              TVariableType) override {
    throw EInternalCompilerError("not folded by the test evaluator");
  }

private:
  static long double Value(const TConstant& C) {
    if (auto* I = dynamic_cast<const TIntConstant*>(&C)) return I->GetIntValue();
    if (auto* F = dynamic_cast<const TDoubleFloatConstant*>(&C)) return F->GetDoubleValue();
    if (auto* B = dynamic_cast<const TBoolConstant*>(&C)) return B->GetBoolValue();
    throw EInternalCompilerError("not folded by the test evaluator");
  }
};

class ByteCodeGeneratorTest : public testing::Test {
protected:
  void SetUp() override {
    FPreviousMaker = SetConstantEvaluatorMaker(&TFoldingEvaluator::Make);
    TLiteralConstantFactory None;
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
  TRecordingBackEnd BackEnd;

private:
  TConstantEvaluatorMaker FPreviousMaker = nullptr;
  TLiteralConstantFactory FPreviousFactory;
};

// Inserts a directive in front of the label of Section.
void InsertDirectiveBefore(TExpressionList& Statements, const std::string& Section, TDirectiveAction Action,
                           const std::string& Name) {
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
  EXPECT_EQ(Generate("init:\nint i = 0\nif 2 > 1\ni = 1\nelseif i > 0\nif i > 1\ni = 5\nelse\ni = 6\nendif\n"
                     "else\ni = 3\nendif\ni = 4\n"),
            "INIT\n"
            "statement 1:6\npushint int 0\npop int inst[8]\n"
            "statement 3:2\npushint int 1\npop int inst[8]\n"
            "statement 13:2\npushint int 4\npop int inst[8]\n");
}

TEST_F(ByteCodeGeneratorTest, IfFoldedToFalseWithoutElseGeneratesNothing) {
  EXPECT_EQ(Generate("init:\nint i = 0\nif 1 > 2\nif i > 1\ni = 5\nendif\ni = 6\nendif\ni = 4\n"),
            "INIT\n"
            "statement 1:6\npushint int 0\npop int inst[8]\n"
            "statement 8:2\npushint int 4\npop int inst[8]\n");
}

TEST_F(ByteCodeGeneratorTest, WhileJumpsToItsTestFirst) {
  EXPECT_EQ(Generate("init:\nint i = 0\nwhile 1 > 2\ni = 1\nendwhile\n"),
            "INIT\n"
            "statement 1:6\npushint int 0\npop int inst[8]\n"
            "jump L0\nlabel L1\n"
            "statement 3:2\npushint int 1\npop int inst[8]\n"
            "push bool vars[119]\ncjump L2 L-1\n"
            "label L0\npushbool false\ncjump L1 L-1\nlabel L2\n");
}

TEST_F(ByteCodeGeneratorTest, RepeatTestsTerminatedBeforeItsCondition) {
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
  EXPECT_EQ(offsetof(TCommonFractalVars, Terminated), 119u);
}

TEST_F(ByteCodeGeneratorTest, BooleanSectionEndsInItsOwnJumpAlsoWhenFolded) {
  EXPECT_EQ(Generate("init:\nint i = 0\nbailout:\n1 < 2 && 3 > 2\n"),
            "INIT\nstatement 1:6\npushint int 0\npop int inst[8]\n"
            "BAILOUT\npushbool true\ncjump L-1 L1\nlabel L1\n");
  BackEnd.Sections.clear();
  TTestProgram Other;
  Other.Compile("init:\nint i = 0\nbailout:\ni < 2 && i > 0\n");
  BackEnd.Program = &Other;
  TByteCodeGenerator Generator(&BackEnd);
  Generator.Generate();
  ASSERT_EQ(BackEnd.Sections.size(), 2u);
  EXPECT_EQ(BackEnd.Sections[1],
            "BAILOUT\n"
            "pushint int 2\npush int inst[8]\nbinop <\n"
            "cjump L-1 L0\n"
            "pushint int 0\npush int inst[8]\nbinop >\n"
            "jump L1\nlabel L0\npushbool false\nlabel L1\n"
            "cjump L-1 L2\nlabel L2\n");
}

TEST_F(ByteCodeGeneratorTest, ReturnJumpsToTheEnd) {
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
    FSavedLimit = StorageLimit();
    StorageLimit() = int64_t(1) << 30;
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
  EXPECT_EQ(Messages[0].GetDescription(), "test.ufm");
  EXPECT_EQ(Messages[0].GetPosition(), (TSourcePosition{2, 6}));
}

TEST_F(StorageExceededTest, InstanceOverflowSkipsLaterFunctions) {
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
  EXPECT_EQ(BackEnd.Functions[0], "func 0 frame 48\n");
  EXPECT_EQ(BackEnd.Functions[1].substr(0, 7), "func 1 ");
  EXPECT_NE(BackEnd.Functions[1].find("pop int local["), std::string::npos);
  EXPECT_NE(Sections.find("LOOP\nstatement"), std::string::npos);
  ASSERT_EQ(NewMessages().size(), 1u);
  EXPECT_EQ(NewMessages()[0].GetPosition(), (TSourcePosition{3, 6}));
}

}  // namespace
