/*
 * Lets a parser test feed source text through the real tokenizer and read the outcome back as a
 * short string. Run hooks Handle to the tokenizer; Handle sends statement lines to one of two
 * parsers and treats labels as section changes, while the parsers reach the lists they fill
 * through the ICompilerContext getters. A compile error ends the run and comes back as a
 * TParseRun, and Program joins the dumped statements. The lists, the section analyzer and the
 * parsers belong to the front end object and are not reset, so a second Run carries on with their
 * state.
 */
#pragma once
// A small front end for the parser tests: a compiler context over real
// configurations, symbol tables and statement list, which runs the tokenizer
// over a text and hands statements to the parser or, in settings sections,
// to the settings parser; and a dump of expression trees as fully
// parenthesised text.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParser.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompSettings.h"
#include "compiler/CompTokenizer.h"
#include "entries/CompEntriesStream.h"
#include "tests/compiler/CompilerTestSupport.h"

class TTestListener : public IParserListener {
public:
  struct TWarning {
    TCompileWarning Code;
    TSourcePosition Position;
  };
  std::vector<TWarning> Warnings;
  // Replaces a file name when set.
  std::string ResolvedName;

  void ResolveFileName(std::string& FileName) override {
    if (!ResolvedName.empty()) FileName = ResolvedName;
  }
  // Drops the message text, so a test can check a warning by its code and position but not by its
  // wording.
  void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string&) override {
    Warnings.push_back({Code, Position});
  }
};

// The resolver as the import directive reaches it: remembers what it was
// asked, after the same name check a resolver makes.
class TTestImporter : public IClassImporter {
public:
  // Not owned. The constructor of TTestFrontEnd points it at its own listener; a test that
  // replaces that listener must set this pointer too.
  IParserListener* Listener = nullptr;
  std::vector<std::pair<std::string, TSourcePosition>> Imports;

  // Stores the name that ResolveImportFileName returns, which may differ from the one written in
  // the program text, with the position of the directive.
  void AddImport(const std::string& FileName, const TSourcePosition& Position) override {
    Imports.emplace_back(ResolveImportFileName(Listener, FileName, Position), Position);
  }
};


// The outcome of one run: the first error, if any.
struct TParseRun {
  // The other members carry information just when this is true; after a clean run they keep their
  // defaults.
  bool Failed = false;
  TCompileError Code = ceNone;
  TSourcePosition Position;
  std::string Message;
};

class TTestFrontEnd : public TObject, public ICompilerContext {
public:
  std::unique_ptr<TCompilerConfiguration> Configuration;
  std::unique_ptr<TTestClass> Class;
  std::shared_ptr<TTestListener> Listener = std::make_shared<TTestListener>();
  TTestImporter Importer;
  TExpressionList Statements;
  TFunctionList Functions;
  TParamInfoList Params;
  TFormulaSettingList Settings;
  std::vector<std::string> UsedCustomFunctions;
  // Puts a label node in the statement list at each section, as the front
  // end does, so that statements inserted at the start find their place.
  bool AddLabels = false;
  // Both parsers receive this while FAnalyzer, declared last, is still unbuilt. A parser
  // constructor that called GetCurrentSection would therefore read a pointer that does not exist
  // yet.
  TParser Parser{this, &Importer};
  TSettingsParser SettingsParser{this};

  // A formula front end; with a class name, a class entry's.
  explicit TTestFrontEnd(const std::string& ClassName = std::string())
      : Configuration(ClassName.empty() ? CreateFormulaConfiguration() : CreateClassConfiguration()),
        FAnalyzer(Configuration->CreateSectionAnalyzer()) {
    // The presence of Class is what later makes GetFunctionList and GetParamInfoList hand out the
    // lists of the class instead of Functions and Params.
    if (!ClassName.empty()) Class = std::make_unique<TTestClass>(ClassName);
    Importer.Listener = Listener.get();
  }

  // Runs the tokenizer over Text, as the front end does, up to the first error.
  TParseRun Run(const std::string& Text) {
    // The defines are local to one call, so a conditional define made in one run is unknown in the
    // next, unlike the statements, which accumulate.
    TConditionalDefineList Defines;
    TTokenizer Tokenizer(Configuration.get(), &Defines);
    Tokenizer.SetOnStatement(TStatementEvent(this, &TTestFrontEnd::Handle));
    auto Stream = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    TParseRun Result;
    try {
      Tokenizer.Tokenize(*Stream);
      // The end of the text takes the place of a next label: no label follows the last section, so
      // an open settings section or function is closed or reported here, at the position where
      // reading stopped.
      const TSourcePosition End{Stream->GetLine(), Stream->GetColumn()};
      if (SettingsParser.IsActive()) SettingsParser.EndSection(End);
      Parser.CheckFuncClosed(End);
    } catch (const ECompileError& E) {
      Result.Failed = true;
      Result.Code = E.GetCode();
      Result.Position = E.GetPosition();
      Result.Message = E.GetMessage();
    }
    return Result;
  }

  // The statements appended, as text, joined by "; "; labels left out.
  std::string Program() const;

  TClassDeclaration* GetParentClass() override { return nullptr; }
  TClassDeclarationList* GetClassList() override { return nullptr; }
  TClassResolver* GetClassResolver() override { return nullptr; }
  TCompilerConfiguration* GetConfiguration() override { return Configuration.get(); }
  TExpressionList* GetExpressionList() override { return &Statements; }
  TFunctionList* GetFunctionList() override { return Class ? Class->GetFunctions() : &Functions; }
  std::shared_ptr<IParserListener> GetListener() override { return Listener; }
  TParamInfoList* GetParamInfoList() override { return Class ? Class->GetParamInfoList() : &Params; }
  TFormulaSection* GetCurrentSection() override { return FAnalyzer->GetCurrentSection(); }
  TClassDeclaration* GetClassDeclaration() override { return Class.get(); }
  TVariableList* GetVariableList() override { return nullptr; }
  std::unique_ptr<TExpression> ParseExpression(TToken* FirstToken) override {
    return Parser.ParseExpression(FirstToken);
  }
  void AddUsedCustomFunction(const std::string& Name) override { UsedCustomFunctions.push_back(Name); }
  bool IsPredefinedUsed(TPredefined) override { return false; }
  void MarkPredefinedUsed(TPredefined) override {}

private:
  // Called once per tokenized statement. Whether a line is a setting or a statement depends on the
  // section entered last, not on the line itself.
  void Handle(TObject*, TToken* First) {
    if (First->GetKind() != tsLabel) {
      if (SettingsParser.IsActive()) SettingsParser.ParseLine(First);
      else Parser.ParseStatement(First);
      return;
    }
    // The old section is closed before EnterSection changes the current one, so errors about
    // unfinished settings or functions arise while GetCurrentSection still names the section they
    // belong to.
    if (SettingsParser.IsActive()) SettingsParser.EndSection(First->GetPosition());
    Parser.CheckFuncClosed(First->GetPosition());
    const TSectionType Type = FAnalyzer->EnterSection(static_cast<TLabelToken*>(First)->GetName());
    // The analyzer has already been asked to enter the section; an unknown name ends the run with
    // the position of the label.
    if (Type == stUnknown) throw ECompileError(ceInvalidLabel, First->GetPosition());
    if (AddLabels)
      Statements.Add(std::make_unique<TSectionExpression>(First->GetPosition(), FAnalyzer->GetCurrentSection()));
    if (Type == stSettings || Type == stParamSettings) SettingsParser.BeginSection(&Settings);
  }

  std::unique_ptr<TFormulaSectionAnalyzer> FAnalyzer;
};

// The tree as text: binary nodes fully parenthesised with their operator,
// prefix operators as (-x), bars as |x|, calls and indices with their
// arguments ("_" for an empty slot), declarations as <type name>.
std::string DumpExpression(const TExpression* Expression);

inline std::string TTestFrontEnd::Program() const {
  std::string Text;
  // A node without an expression is not skipped: DumpExpression turns the null pointer into "_",
  // so it stays visible in the result.
  for (TExpressionNode* Node = Statements.GetFirst(); Node; Node = Node->Next) {
    if (Node->Expression && Node->Expression->GetSpecifier() == esSection) continue;
    if (!Text.empty()) Text += "; ";
    Text += DumpExpression(Node->Expression.get());
  }
  return Text;
}

// Brackets appear even without arguments, which gives "()". A literal 1 followed by an empty slot
// gives "(1,_)".
inline std::string DumpArguments(const TCompoundExpression& Node, const char* Open, const char* Close) {
  std::string Text = Open;
  for (int32_t I = 0; I < Node.GetArgumentCount(); ++I) {
    if (I > 0) Text += ",";
    Text += Node.GetArgument(I) ? DumpExpression(Node.GetArgument(I)) : "_";
  }
  return Text + Close;
}

// Recurses over the tree and casts each node by its specifier. Since each binary node brings its
// own parentheses, a + b * c with the usual precedence reads "(a + (b * c))" and a wrong grouping
// shows in a plain string comparison.
inline std::string DumpExpression(const TExpression* Expression) {
  // These tables are indexed by the numeric value of the enumerators. Their order and length must
  // follow the enumerations: "+" is found at index 2, for instance, so an operator inserted
  // earlier shifts the names after it.
  static const char* const BinaryNames[] = {"none", "unary", "+",  "-",  "*",  "/",  "^",  "=",  "%",  "==",
                                            "!=",   "<",     "<=", ">",  ">=", "&&", "||", ".",  "seq"};
  static const char* const KeywordNames[] = {
      "if",    "elseif", "else",  "endif",  "complex",  "float", "int",     "bool",       "color",
      "true",  "false",  "while", "endwhile", "repeat", "until", "param",   "endparam",   "func",
      "endfunc", "heading", "endheading", "return", "const", "new", "static", "this", "import"};
  static const char* const TypeNames[] = {"complex", "float", "int",     "bool",  "array",
                                          "string",  "color", "class",   "object", "pointer",
                                          "int64",   "function", "colorfunction", "heading", "unknown"};
  if (!Expression) return "_";
  switch (Expression->GetSpecifier()) {
    case esLiteral: return static_cast<const TLiteralExpression*>(Expression)->GetLiteral()->GetText();
    case esString: return "\"" + static_cast<const TStringExpression*>(Expression)->GetText() + "\"";
    case esPredefined:
      return "#" + std::to_string(static_cast<const TPredefinedExpression*>(Expression)->GetPredefined());
    case esParameter: return "@" + static_cast<const TParameterExpression*>(Expression)->GetName();
    case esVariable: {
      const auto* Node = static_cast<const TVariableExpression*>(Expression);
      // A plain variable gets no brackets, whereas a function call keeps its "()", so the two
      // cannot be confused in the text.
      return Node->GetName() + (Node->GetArgumentCount() > 0 ? DumpArguments(*Node, "[", "]") : "");
    }
    case esFunction: {
      const auto* Node = static_cast<const TFunctionExpression*>(Expression);
      return Node->GetName() + DumpArguments(*Node, "(", ")");
    }
    case esUserFunction: {
      const auto* Node = static_cast<const TUserFunctionExpression*>(Expression);
      // Shares the "@" with parameters; the parentheses tell a call from a parameter.
      return "@" + Node->GetName() + DumpArguments(*Node, "(", ")");
    }
    case esUnaryOperator: {
      const auto* Node = static_cast<const TUnaryOperatorExpression*>(Expression);
      switch (Node->GetOperator()) {
        case uoNegate: return "(-" + DumpExpression(Node->GetOperand()) + ")";
        case uoBoolNot: return "(!" + DumpExpression(Node->GetOperand()) + ")";
        case uoSqrMod: return "|" + DumpExpression(Node->GetOperand()) + "|";
        // Catches each remaining prefix operator, so an operator added to the enumeration would
        // also read as a plus until it gets its own case.
        default: return "(+" + DumpExpression(Node->GetOperand()) + ")";
      }
    }
    case esBinaryOperator: {
      const auto* Node = static_cast<const TBinaryOperatorExpression*>(Expression);
      return "(" + DumpExpression(Node->GetLeft()) + " " + BinaryNames[Node->GetOperator()] + " " +
             DumpExpression(Node->GetRight()) + ")";
    }
    case esKeyword: {
      const auto* Node = static_cast<const TKeywordExpression*>(Expression);
      std::string Text = KeywordNames[Node->GetKeyword()];
      if (Node->GetCondition()) Text += " " + DumpExpression(Node->GetCondition());
      return Text;
    }
    case esDeclaration: {
      const auto* Node = static_cast<const TDeclarationExpression*>(Expression);
      // A class name takes precedence over the declared type, so the result names the class rather
      // than the general word for objects.
      const std::string Type =
          Node->GetClassName().empty() ? TypeNames[Node->GetDeclaredType()] : "class " + Node->GetClassName();
      return "<" + Type + " " + DumpExpression(Node->GetDeclared()) + ">";
    }
    case esNew: {
      const auto* Node = static_cast<const TNewExpression*>(Expression);
      std::string Text = "new " + DumpExpression(Node->GetConstructorCall());
      if (!Node->GetClassParamName().empty()) Text += " @" + Node->GetClassParamName();
      return Text;
    }
    case esFunctionDecl:
      return "func " + static_cast<const TFunctionDeclExpression*>(Expression)->GetDeclaration()->GetName();
    case esSetting: {
      const auto* Node = static_cast<const TSettingExpression*>(Expression);
      return "setting " + Node->GetName() + " " + DumpExpression(Node->GetValue());
    }
    // Section labels end up here as well; Program filters them out before it asks for the text.
    default: return "?";
  }
}
