/*
 * Runs short source texts through the tokenizer and compares what comes out, rendered as text,
 * with expected strings. Tokenize() gives one conditional define list to both the tokenizer and a
 * TRecorder. The tokenizer hands the recorder the first token of a statement; the recorder writes
 * the chain down and then applies a directive to the shared list, which decides whether the text
 * that follows is active. A compile error is caught and returned in a TRun next to the statements
 * delivered before it.
 */
#include "compiler/CompTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompErrors.h"
#include "compiler/CompLiteralsKinds.h"
#include "entries/CompEntriesStream.h"

namespace {

// Lines and columns count from zero: the z after "init:\n" stands at "@1:0".
std::string PositionText(const TToken& Token) {
  return "@" + std::to_string(Token.GetPosition().Line) + ":" + std::to_string(Token.GetPosition().Column);
}

// One token as text: kind, value, and position when asked.
std::string TokenizerDescribe(const TToken& Token, bool WithPosition) {
  std::string S;
  // The kind alone picks the class for an unchecked static_cast, so kind and class have to agree.
  // A kind without a case leaves the text empty.
  switch (Token.GetKind()) {
    case tsEnd: S = "end"; break;
    case tsLabel: S = "label " + static_cast<const TIdentifierToken&>(Token).GetName(); break;
    case tsLiteral: {
      const TLiteral* L = static_cast<const TLiteralToken&>(Token).GetLiteral();
      const char* Kind = L->GetType() == tyInt ? "int" : L->GetType() == tyFloat ? "float" : "complex";
      // GetText gives a normalized spelling, not the source's: "1e+5" comes out as "float 1E+5"
      // and "2.5i" as "complex (0,2.5)".
      S = std::string(Kind) + " " + L->GetText();
      break;
    }
    // Symbols, keywords, predefined symbols and directives appear as their enumerator's number, so
    // expected texts such as "pre0" and "dir2" change when those enumerations are reordered.
    case tsSymbol: S = "sym" + std::to_string(static_cast<const TSymbolToken&>(Token).GetSymbol()); break;
    case tsKeyword: S = "kw" + std::to_string(static_cast<const TKeywordToken&>(Token).GetKeyword()); break;
    case tsFunction: S = "fn " + static_cast<const TIdentifierToken&>(Token).GetName(); break;
    case tsVariable: S = "var " + static_cast<const TIdentifierToken&>(Token).GetName(); break;
    case tsPredefined: S = "pre" + std::to_string(static_cast<const TPredefinedToken&>(Token).GetPredefined()); break;
    case tsParameter: S = "param " + static_cast<const TIdentifierToken&>(Token).GetName(); break;
    case tsUserFunction: S = "userfn " + static_cast<const TIdentifierToken&>(Token).GetName(); break;
    case tsString: S = "str " + static_cast<const TStringToken&>(Token).GetText(); break;
    case tsDirective: S = "dir" + std::to_string(static_cast<const TDirectiveToken&>(Token).GetDirective()); break;
  }
  return WithPosition ? S + PositionText(Token) : S;
}

class TRecorder : public TObject {
public:
  explicit TRecorder(bool WithPositions = false) : FWithPositions(WithPositions) {}

  // Each statement as its tokens joined by "|"; labels as "label NAME".
  std::vector<std::string> Statements;
  // Carries out the conditional directives the way the front end does.
  TConditionalDefineList* Defines = nullptr;

  // Walks the chain from First to the null that ends it. The text is stored before the define list
  // changes, so a directive is recorded even when it switches the following text off.
  void Handle(TObject*, TToken* First) {
    std::string S;
    for (TToken* T = First; T; T = T->GetNext()) {
      if (!S.empty()) S += "|";
      S += TokenizerDescribe(*T, FWithPositions);
    }
    Statements.push_back(S);
    if (Defines && First->GetKind() == tsDirective) {
      switch (static_cast<TDirectiveToken*>(First)->GetDirective()) {
        case dvIfDef: {
          // An IFDEF inside inactive text arrives without its name, followed by the end token. A
          // level is opened all the same, or the inner ENDIF would close the outer IFDEF.
          const bool Named = First->GetNext()->GetKind() == tsVariable;
          // The name "yes" counts as defined and every other name as undefined, so a test picks
          // the branch by name.
          if (!Named) Defines->PushInactive();
          else Defines->IfDef(static_cast<TIdentifierToken*>(First->GetNext())->GetName() == "yes");
          break;
        }
        case dvElse: Defines->ElseBranch(First->GetPosition()); break;
        case dvEndIf: Defines->EndIf(First->GetPosition()); break;
        default: break;
      }
    }
  }

private:
  bool FWithPositions;
};

struct TRun {
  std::vector<std::string> Statements;
  bool Failed = false;
  TCompileError Code = ceNone;
  TSourcePosition Position;
  std::string Message;
};

// Builds a fresh define list, tokenizer and recorder, so no conditional state carries over between
// runs. Defines is declared first because the other two are given its address and locals are
// destroyed in reverse order.
TRun Tokenize(TCompilerConfiguration& Configuration, const std::string& Text, bool WithPositions = false) {
  TConditionalDefineList Defines;
  TTokenizer Tokenizer(&Configuration, &Defines);
  TRecorder Recorder(WithPositions);
  Recorder.Defines = &Defines;
  Tokenizer.SetOnStatement(TStatementEvent(&Recorder, &TRecorder::Handle));
  auto Stream = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  TRun Result;
  // ECompileError becomes part of the result; an exception of another type leaves the function and
  // fails the calling test.
  try {
    Tokenizer.Tokenize(*Stream);
  } catch (const ECompileError& E) {
    Result.Failed = true;
    Result.Code = E.GetCode();
    Result.Position = E.GetPosition();
    Result.Message = E.GetMessage();
  }
  Result.Statements = Recorder.Statements;
  return Result;
}

std::string Joined(const std::vector<std::string>& Items) {
  std::string S;
  for (const std::string& Item : Items) S += "[" + Item + "]";
  return S;
}

class TTokenizerTest : public ::testing::Test {
protected:
  std::unique_ptr<TCompilerConfiguration> FFormula = CreateFormulaConfiguration();
  std::unique_ptr<TCompilerConfiguration> FColoring = CreateColoringConfiguration(cftOutside);
  std::unique_ptr<TCompilerConfiguration> FTransform = CreateTransformConfiguration();
  std::unique_ptr<TCompilerConfiguration> FClass = CreateClassConfiguration();
};

// Symbol numbers of TSymbol as the descriptions show them.
const std::string Plus = "sym" + std::to_string(symPlus), Minus = "sym" + std::to_string(symMinus),
                  Star = "sym" + std::to_string(symAsterisk), Caret = "sym" + std::to_string(symCaret),
                  Eq = "sym" + std::to_string(symEqual), Lp = "sym" + std::to_string(symLeftPar),
                  Rp = "sym" + std::to_string(symRightPar), Comma = "sym" + std::to_string(symComma),
                  Dot = "sym" + std::to_string(symDot), Pipe = "sym" + std::to_string(symPipe),
                  Less = "sym" + std::to_string(symLess);

// Two numbers in parentheses fold into one complex literal, so "(1, 2)" is a single token, while
// "(1 + 2)" keeps its parentheses. A minus after an opening parenthesis joins a number, giving
// "int -3" at the position of the minus, but stays a symbol before a name as in "(-a)".
TEST_F(TTokenizerTest, StatementsWithPositions) {
  struct TCase {
    const char* Text;
    // In "z = z^2 + #pixel" the last token starts in column 10 and the end token repeats 1:10.
    // Where a comma or a comment closes the statement, the end token takes that character's place:
    // the first end of "a=1, b=2" is at 1:3.
    std::string Expected;
  };
  // A comma separates statements unless it is inside parentheses or a string. An @ name is a
  // parameter, or a user function when a parenthesis follows, as in "@f(1)".
  const TCase Cases[] = {
      {"init:\nz = z^2 + #pixel",
       "[label init@0:0][var z@1:0|" + Eq + "@1:2|var z@1:4|" + Caret + "@1:5|int 2@1:6|" + Plus +
           "@1:8|pre0@1:10|end@1:10]"},
      {"init:\nsin(1, 2)",
       "[label init@0:0][fn sin@1:0|" + Lp + "@1:3|int 1@1:4|" + Comma + "@1:5|int 2@1:7|" + Rp + "@1:8|end@1:8]"},
      {"init:\n(1, 2)", "[label init@0:0][complex (1,2)@1:0|end@1:5]"},
      {"init:\n(-1, -2.5)", "[label init@0:0][complex (-1,-2.5)@1:0|end@1:9]"},
      {"init:\n(1 + 2)", "[label init@0:0][" + Lp + "@1:0|int 1@1:1|" + Plus + "@1:3|int 2@1:5|" + Rp + "@1:6|end@1:6]"},
      {"init:\n( - 3 * a)",
       "[label init@0:0][" + Lp + "@1:0|int -3@1:2|" + Star + "@1:6|var a@1:8|" + Rp + "@1:9|end@1:9]"},
      {"init:\n(-a)", "[label init@0:0][" + Lp + "@1:0|" + Minus + "@1:1|var a@1:2|" + Rp + "@1:3|end@1:3]"},
      {"init:\na=1, b=2",
       "[label init@0:0][var a@1:0|" + Eq + "@1:1|int 1@1:2|end@1:3][var b@1:5|" + Eq + "@1:6|int 2@1:7|end@1:7]"},
      {"init:\nf(a, b)", "[label init@0:0][fn f@1:0|" + Lp + "@1:1|var a@1:2|" + Comma + "@1:3|var b@1:5|" + Rp +
                             "@1:6|end@1:6]"},
      {"init:\nx = .5", "[label init@0:0][var x@1:0|" + Eq + "@1:2|float .5@1:4|end@1:4]"},
      {"init:\nz.re", "[label init@0:0][var z@1:0|" + Dot + "@1:1|var re@1:2|end@1:2]"},
      {"init:\nx = 1e+5 + 2.5i",
       "[label init@0:0][var x@1:0|" + Eq + "@1:2|float 1E+5@1:4|" + Plus + "@1:9|complex (0,2.5)@1:11|end@1:11]"},
      {"init:\nx = 1 ; y = 2\ny", "[label init@0:0][var x@1:0|" + Eq + "@1:2|int 1@1:4|end@1:6][var y@2:0|end@2:0]"},
      {"init:\ns = \"a, b\"", "[label init@0:0][var s@1:0|" + Eq + "@1:2|str a, b@1:4|end@1:4]"},
      {"init:\n@p1 = fn1 (x) + @f(1)",
       "[label init@0:0][param p1@1:0|" + Eq + "@1:4|userfn fn1@1:6|" + Lp + "@1:10|var x@1:11|" + Rp + "@1:12|" +
           Plus + "@1:14|userfn f@1:16|" + Lp + "@1:18|int 1@1:19|" + Rp + "@1:20|end@1:20]"},
      {"init:\nIf a <= b", "[label init@0:0][kw0@1:0|var a@1:3|sym" + std::to_string(symLessEqual) +
                               "@1:5|var b@1:8|end@1:8]"},
      {"init:\na < = b", "[label init@0:0][var a@1:0|" + Less + "@1:2|" + Eq + "@1:4|var b@1:6|end@1:6]"},
      {"init:\n#Z = #screenpixel", "[label init@0:0][pre" + std::to_string(preZ) + "@1:0|" + Eq + "@1:3|pre" +
                                       std::to_string(preScreenPixel) + "@1:5|end@1:5]"},
  };
  // The end token stands where the statement's last token starts.
  for (const TCase& Case : Cases) {
    const TRun R = Tokenize(*FFormula, Case.Text, true);
    EXPECT_FALSE(R.Failed) << Case.Text << ": " << R.Message;
    EXPECT_EQ(Joined(R.Statements), Case.Expected) << Case.Text;
  }
}

// With no labels in the text the sections come from its layout: the statement before the colon
// goes under INIT, the colon opens LOOP, and the last loop statement, |z| < 4, goes under BAILOUT.
// Such labels are in capitals, while labels from the source keep their spelling.
TEST_F(TTokenizerTest, ImplicitLabelsOfTheFormulaLayout) {
  const TRun R = Tokenize(*FFormula, "z = 0 : z = z*z + #pixel, |z| < 4");
  ASSERT_FALSE(R.Failed) << R.Message;
  EXPECT_EQ(Joined(R.Statements), "[label INIT][var z|" + Eq + "|int 0|end][label LOOP][var z|" + Eq + "|var z|" +
                                      Star + "|var z|" + Plus + "|pre0|end][label BAILOUT][" + Pipe + "|var z|" +
                                      Pipe + "|" + Less + "|int 4|end]");
}

TEST_F(TTokenizerTest, ImplicitLabelsPerKind) {
  struct TCase {
    TCompilerConfiguration* Configuration;
    const char* Text;
    const char* ExpectedLabels;
  };
  // A directive alone brings no label. In the "a : x" case the blank before the colon keeps a from
  // being a label, so the colon opens a second LOOP and x becomes the bailout.
  const TCase Cases[] = {
      // The first label, explicit or implicit, brings the first leading section.
      {FFormula.get(), "loop:\nz = 1", "INIT,loop"},
      {FFormula.get(), "global:\nx = 1", "global"},
      {FFormula.get(), "builtin:\n", "builtin"},
      {FFormula.get(), ": z = 1\n|z| < 4", "INIT,LOOP,BAILOUT"},
      {FFormula.get(), "$DEFINE x\nz = 1", "INIT"},
      {FFormula.get(), "$DEFINE x\n", ""},
      {FColoring.get(), "#index = 1", "INIT,FINAL"},
      {FColoring.get(), "init:\nx = 1\nfinal:\n#index = x", "init,final"},
      {FTransform.get(), "#pixel = 0", "TRANSFORM"},
      {FTransform.get(), "transform:\n#pixel = 0", "transform"},
      {FClass.get(), "x = 1", "PUBLIC"},
      // The look-ahead for the bailout: comment lines skipped, only a
      // letter-led name directly followed by a colon is a label.
      {FFormula.get(), "z = 0 : z = 1\n; note\n; more\ndefault:\n", "INIT,LOOP,BAILOUT,default"},
      {FFormula.get(), "z = 0 : z = 1\n_a: x", "INIT,LOOP,_a"},
      {FFormula.get(), "z = 0 : z = 1\na : x", "INIT,LOOP,LOOP,BAILOUT"},
      // A label the kind lacks is still delivered.
      {FTransform.get(), "final:\n", "final"},
  };
  for (const TCase& Case : Cases) {
    const TRun R = Tokenize(*Case.Configuration, Case.Text);
    EXPECT_FALSE(R.Failed) << Case.Text << ": " << R.Message;
    std::string Labels;
    for (const std::string& S : R.Statements)
      if (S.rfind("label ", 0) == 0) Labels += (Labels.empty() ? "" : ",") + S.substr(6);
    EXPECT_EQ(Labels, Case.ExpectedLabels) << Case.Text;
  }
}

TEST_F(TTokenizerTest, LabelsEndTheLastLoopStatementBeforeThem) {
  const TRun R = Tokenize(*FFormula, "z = 0 : z = z + 1, |z| < 4\ndefault:\n");
  ASSERT_FALSE(R.Failed) << R.Message;
  // The seven statements are INIT, z = 0, LOOP, z = z + 1, BAILOUT, |z| < 4 and default. Asserting
  // the size first keeps the indexes below in range.
  ASSERT_EQ(R.Statements.size(), 7u);
  EXPECT_EQ(R.Statements[4], "label BAILOUT");
  EXPECT_EQ(R.Statements[6], "label default");
}

TEST_F(TTokenizerTest, Errors) {
  struct TCase {
    const char* Text;
    TCompileError Code;
    int32_t Line, Column;
  };
  // A malformed literal is reported at its first character, so "x = 1.2.3" gives 1:4 and not the
  // second dot. A wrong token is reported where it stands, as the 3 of "(1, 2 3)" in column 10.
  // When the text ends after "(1," the error is at the comma in column 6.
  const TCase Cases[] = {
      {"init:\nx = 1.5e", ceInvalidLiteral, 1, 4},
      {"init:\nx = 1.2.3", ceInvalidLiteral, 1, 4},
      {"init:\nx = 2x", ceInvalidLiteral, 1, 4},
      {"init:\nx = 2ii", ceInvalidLiteral, 1, 4},
      {"init:\nx = 99999999999", ceLiteralOutOfRange, 1, 4},
      {"init:\nx = (1i, 2)", ceFirstImagLiteral, 1, 5},
      {"init:\nx = (1, a)", ceLiteralExpected, 1, 8},
      {"init:\nx = (1, 2", ceCloseParExpected, 1, 8},
      {"init:\nx = (1, 2 3)", ceCloseParExpected, 1, 10},
      {"init:\nx = (1,", ceExprExpected, 1, 6},
      {"init:\nx = ( \n", ceExprExpected, 1, 5},
      {"init:\nx = (-", ceExprExpected, 1, 5},
      {"init:\nx = (1", ceCloseParExpected, 1, 5},
      {"init:\ns = \"abc", ceUnterminatedString, 1, 4},
      {"init:\ns = \"abc\nx\"", ceUnterminatedString, 1, 4},
      {"init:\nx = #", ceInvalidPredefined, 1, 4},
      {"init:\nx = # pixel", ceInvalidPredefined, 1, 4},
      {"init:\nx = #nosuch", ceInvalidPredefined, 1, 4},
      {"init:\nx = @", ceInvalidParameter, 1, 4},
      {"init:\nx = @1", ceInvalidParameter, 1, 4},
      {"init:\n$nosuch", ceInvalidDirective, 1, 0},
      {"init:\nx = 'a'", ceInvalidChar, 1, 4},
      {"init:\nx = a ? b", ceInvalidChar, 1, 6},
      {"init:\nx = \x01", ceInvalidChar, 1, 4},
      {"init:\nx = \xe9", ceInvalidChar, 1, 4},
      {"init:\nx = {", ceInvalidChar, 1, 4},
      {"init:\nx = a\\b", ceInvalidChar, 1, 5},
  };
  for (const TCase& Case : Cases) {
    const TRun R = Tokenize(*FFormula, Case.Text);
    ASSERT_TRUE(R.Failed) << Case.Text;
    EXPECT_EQ(R.Code, Case.Code) << Case.Text << ": " << R.Message;
    EXPECT_EQ(R.Position, (TSourcePosition{Case.Line, Case.Column})) << Case.Text;
  }
}

TEST_F(TTokenizerTest, ErrorsOfKindsAndMessages) {
  // A colon as section separator belongs to the formula layout; for a transform or a coloring it
  // is an error.
  EXPECT_EQ(Tokenize(*FTransform, "x = 1 : y = 2").Code, ceColonLabel);
  EXPECT_EQ(Tokenize(*FColoring, ": y = 2").Code, ceColonLabel);
  auto NoStart = std::make_unique<TCompilerConfiguration>();
  EXPECT_EQ(Tokenize(*NoStart, "x = 1").Code, ceNoStartLabel);

  // The message shows a printable character as itself, a control character as # and its code, and
  // a two-byte UTF-8 character whole, not just its first byte.
  EXPECT_EQ(Tokenize(*FFormula, "init:\nx = ?").Message, "Invalid character encountered: '?'");
  EXPECT_EQ(Tokenize(*FFormula, "init:\nx = \x07").Message, "Invalid character encountered: '#7'");
  EXPECT_EQ(Tokenize(*FFormula, "init:\nx = \xc3\xa9").Message, "Invalid character encountered: '\xc3\xa9'");
  EXPECT_EQ(Tokenize(*FFormula, "init:\nx = (1i, 2)").Message, "Invalid complex literal format");
  EXPECT_EQ(Tokenize(*FFormula, "init:\n$foo").Message, "Invalid compiler directive");
}

TEST_F(TTokenizerTest, InactiveTextKeepsOnlyDirectives) {
  // The question marks and the open string would be errors in active text. The line is skipped
  // because the recorder answered the IFDEF with an undefined name; ELSE then switches the text
  // on.
  const TRun R = Tokenize(*FFormula, "init:\n$IFDEF no\nx = ((( ?? \"\n$ELSE\ny = 1\n$ENDIF\nz = 2");
  ASSERT_FALSE(R.Failed) << R.Message;
  EXPECT_EQ(Joined(R.Statements), "[label init][dir2|var no|end][dir3|end][var y|" + Eq + "|int 1|end][dir4|end][var z|" +
                                      Eq + "|int 2|end]");
  // Names in inactive text are skipped, so a nested IFDEF arrives without
  // its name and the front end opens a level that stays off.
  const TRun Nested = Tokenize(*FFormula, "init:\n$IFDEF no\n$IFDEF yes\na = 1\n$ELSE\nb = 2\n$ENDIF\n$ENDIF\nc = 3");
  ASSERT_FALSE(Nested.Failed) << Nested.Message;
  // The inner ELSE must not switch b = 2 on, since the level around it is off. After two ENDIFs c
  // = 3 is active again.
  EXPECT_EQ(Joined(Nested.Statements),
            "[label init][dir2|var no|end][dir2|end][dir3|end][dir4|end][dir4|end][var c|" + Eq + "|int 3|end]");
}

TEST_F(TTokenizerTest, LongNamesSplit) {
  const std::string Name(300, 'a');
  const TRun R = Tokenize(*FFormula, "init:\n" + Name);
  ASSERT_FALSE(R.Failed) << R.Message;
  // A name token holds at most 256 characters, so 300 letters come as 256 and then 44 in the same
  // statement, without an error.
  ASSERT_EQ(R.Statements.size(), 2u);
  EXPECT_EQ(R.Statements[1], "var " + std::string(256, 'a') + "|var " + std::string(44, 'a') + "|end");
}

TEST_F(TTokenizerTest, HandlerErrorsPassAndTheStatementIsFreed) {
  TConditionalDefineList Defines;
  TTokenizer Tokenizer(FFormula.get(), &Defines);
  // Throws on the second statement. The first is the label; the second holds a complex literal, so
  // its chain owns more than its tokens.
  struct TThrower : TObject {
    int Calls = 0;
    void Handle(TObject*, TToken* First) {
      if (++Calls == 2) throw ECompileError(ceInvalidLabel, First->GetPosition());
    }
  } Thrower;
  Tokenizer.SetOnStatement(TStatementEvent(&Thrower, &TThrower::Handle));
  const std::string Text = "init:\nz = (1, 2) + 3";
  auto Stream = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
  EXPECT_THROW(Tokenizer.Tokenize(*Stream), ECompileError);
}

TEST(TokenizerLookups, NamesAndLateKeywords) {
  auto Formula = CreateFormulaConfiguration();
  TPredefined Symbol;
  ASSERT_TRUE(LookupBarePredefined(Formula.get(), "WHITESQ", Symbol));
  EXPECT_EQ(Symbol, preWhiteSq);
  ASSERT_TRUE(LookupBarePredefined(Formula.get(), "Z", Symbol));
  EXPECT_EQ(Symbol, preZ);
  // NUMITER fails the bare lookup yet is found by LookupPredefined below, which also works with a
  // null configuration and maps RAND to preRandom.
  EXPECT_FALSE(LookupBarePredefined(Formula.get(), "NUMITER", Symbol));
  ASSERT_TRUE(LookupPredefined(nullptr, "NUMITER", Symbol));
  EXPECT_EQ(Symbol, preNumIter);
  ASSERT_TRUE(LookupPredefined(nullptr, "RAND", Symbol));
  EXPECT_EQ(Symbol, preRandom);

  // Numbered parameters end at P6 and user functions at FN4. The match is on capitals, so "p1" is
  // refused.
  EXPECT_TRUE(IsNumberedParameterName("P6"));
  EXPECT_FALSE(IsNumberedParameterName("p1"));
  EXPECT_FALSE(IsNumberedParameterName("P7"));
  EXPECT_FALSE(IsNumberedParameterName("P10"));
  EXPECT_TRUE(IsUserFunctionName("FN4"));
  EXPECT_FALSE(IsUserFunctionName("FN5"));

  TKeyword Keyword;
  // LateKeyword finds keywords in tokens already made as variable or function names, ignoring
  // case: "Static" gives kwStatic. "new" is not among them, and the plain LookupKeyword refuses
  // RETURN.
  const TVariableToken Variable({0, 0}, "Static");
  ASSERT_TRUE(LateKeyword(&Variable, Keyword));
  EXPECT_EQ(Keyword, kwStatic);
  const TFunctionToken Return({0, 0}, "return");
  ASSERT_TRUE(LateKeyword(&Return, Keyword));
  EXPECT_EQ(Keyword, kwReturn);
  const TFunctionToken NewCall({0, 0}, "new");
  EXPECT_FALSE(LateKeyword(&NewCall, Keyword));
  EXPECT_FALSE(LookupKeyword("RETURN", Keyword));

  TVariableType Type;
  ASSERT_TRUE(KeywordToVariableType(kwColor, Type));
  EXPECT_EQ(Type, tyColor);
  EXPECT_FALSE(KeywordToVariableType(kwIf, Type));
  // Type held tyColor from the lookup before, so this shows that a failed lookup writes tyUnknown
  // instead of leaving the old value.
  EXPECT_EQ(Type, tyUnknown);
}

}  // namespace
