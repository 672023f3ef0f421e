/*
 * Runs formula text through the highlighter's scanner and compares the tokens and the state after
 * the last line with a table, then checks the attributes that give the token kinds their look. The
 * scanner keeps a range state from line to line, so a highlighter needs its file kind and start
 * state before its first line and must get the lines in order. The table is run once as a formula
 * file and once as a parameter file. The attribute tests work on attribute sets of their own, and
 * a serializer over a map shows what is written and read back.
 */
#include "ui/UiFormulaHighlighter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "general/Serializers.h"

namespace {

// Equality covers kind and text together, so a vector of these pins down where a token ends as
// well as what it is.
struct TScannedToken {
  TTokenKind Kind;
  std::string Text;
  friend bool operator==(const TScannedToken&, const TScannedToken&) = default;
};

// The test framework finds this by argument type and prints it on a failure. The quotes make
// trailing blanks visible, which matter in tokens such as 'sin '.
std::ostream& operator<<(std::ostream& S, const TScannedToken& T) { return S << int(T.Kind) << ":'" << T.Text << "'"; }

// The tokens of Lines scanned one after the other, as the text control does:
// each line starts in the state the previous one ended in.
std::vector<TScannedToken> Scan(TSynKorvexalinthSyn& H, const std::vector<std::string>& Lines) {
  std::vector<TScannedToken> Result;
  for (size_t I = 0; I < Lines.size(); ++I) {
    H.SetLineText(Lines[I], static_cast<int32_t>(I));
    // SetLineText has already scanned the first token, so a token is read before the scanner moves
    // on. A line that is at its end at once adds nothing.
    while (!H.IsEndOfLine()) {
      Result.push_back({static_cast<TTokenKind>(H.GetTokenKind()), H.GetTokenText()});
      H.ScanNextToken();
    }
  }
  return Result;
}

// Uses a new highlighter per call, so no state leaks from one case into the next. End is optional
// and receives the state after the last line.
std::vector<TScannedToken> ScanIn(TRangeState Start, TSynKxFileType Kind, const std::vector<std::string>& Lines,
                           int32_t* End = nullptr) {
  TSynKorvexalinthSyn H;
  H.SetFileKind(Kind);
  H.SetRangeState(Start);
  auto Result = Scan(H, Lines);
  if (End != nullptr) *End = H.GetRangeState();
  return Result;
}

// Both file kinds must finish in the same End state; only the tokens may differ.
struct TScanCase {
  const char* Name;
  TRangeState Start;
  std::vector<std::string> Lines;
  std::vector<TScannedToken> Formula;
  // Empty: the same as in a formula file.
  std::vector<TScannedToken> Parameters;
  TRangeState End;
};

const std::vector<TScanCase>& ScanCases() {
  // Identifiers, functions and entry names take the blanks after them into their token, as in 'z '
  // or 'sin ', while a blank after a keyword or symbol is a tkSpace of its own. In the parameter
  // column, keywords, functions, directives and # or @ names within an entry turn into
  // identifiers; labels, numbers, strings and comments stay as they are. A word after a closing
  // brace is an entry name only if an opening brace follows: '} Next {' against '} after'.
  static const std::vector<TScanCase> Cases = {
      {"label", rsFormula, {"init:"}, {{tkLabel, "init:"}}, {}, rsFormula},
      {"keyword then colon", rsFormula, {"if:"}, {{tkKey, "if"}, {tkInvalid, ":"}}, {{tkIdentifier, "if"}, {tkInvalid, ":"}}, rsFormula},
      {"keyword in capitals with digits", rsFormula, {"IF2"}, {{tkKey, "IF2"}}, {{tkIdentifier, "IF2"}}, rsFormula},
      {"identifier with digits", rsFormula, {"x2"}, {{tkIdentifier, "x2"}}, {}, rsFormula},
      {"function with blank", rsFormula, {"sin (z)"},
       {{tkFunction, "sin "}, {tkSymbol, "("}, {tkIdentifier, "z"}, {tkSymbol, ")"}},
       {{tkIdentifier, "sin "}, {tkSymbol, "("}, {tkIdentifier, "z"}, {tkSymbol, ")"}}, rsFormula},
      {"entry header, next line inside", rsOutside, {"Mandel {", "z = 1"},
       {{tkEntry, "Mandel "}, {tkSymbol, "{"}, {tkIdentifier, "z "}, {tkSymbol, "="}, {tkSpace, " "}, {tkNumber, "1"}},
       {}, rsFormula},
      {"class header", rsOutside, {"class Foo(Base) {"},
       {{tkKey, "class"}, {tkEntry, " Foo(Base) "}, {tkSymbol, "{"}}, {}, rsFormula},
      {"comment entry", rsOutside, {"comment {", "  text if 1"},
       {{tkComment, "comment {"}, {tkComment, "  text if 1"}}, {}, rsOutside},
      {"text between entries", rsOutside, {"just words"}, {{tkComment, "just words"}}, {}, rsOutside},
      {"brace before any header", rsOutside, {"{ x"}, {{tkComment, "{"}, {tkComment, " x"}}, {}, rsOutside},
      {"end of entry", rsFormula, {"} after"}, {{tkSymbol, "}"}, {tkComment, " after"}}, {}, rsOutside},
      {"string continued", rsFormula, {"s = \"ab\\  ", "cd\" x"},
       {{tkIdentifier, "s "}, {tkSymbol, "="}, {tkSpace, " "}, {UiFormulaHighlighter::tkString, "\"ab\\  "}, {UiFormulaHighlighter::tkString, "cd\""},
        {tkSpace, " "}, {tkIdentifier, "x"}},
       {}, rsFormula},
      {"string escape", rsFormula, {"\"a\\\"b\""}, {{UiFormulaHighlighter::tkString, "\"a\\\"b\""}}, {}, rsFormula},
      {"open string ends with the line", rsFormula, {"\"abc"}, {{UiFormulaHighlighter::tkString, "\"abc"}}, {}, rsFormula},
      {"number with exponent", rsFormula, {"1.5e-3"}, {{tkNumber, "1.5e-3"}}, {}, rsFormula},
      {"lone dot", rsFormula, {"."}, {{tkNumber, "."}}, {}, rsFormula},
      {"predefined and parameter", rsFormula, {"#z=@p1"},
       {{tkPredefined, "#z"}, {tkSymbol, "="}, {tkParameter, "@p1"}},
       {{tkIdentifier, "#z"}, {tkSymbol, "="}, {tkIdentifier, "@p1"}}, rsFormula},
      {"directive", rsFormula, {"$define x,y"}, {{tkDirective, "$define x"}, {tkSymbol, ","}, {tkIdentifier, "y"}},
       {{tkIdentifier, "$define x"}, {tkSymbol, ","}, {tkIdentifier, "y"}}, rsFormula},
      {"comment to the end", rsFormula, {"x ; if"}, {{tkIdentifier, "x "}, {tkComment, "; if"}}, {}, rsFormula},
      {"invalid characters", rsFormula, {"'?`{~\x7f\xc3"},
       {{tkInvalid, "'"}, {tkInvalid, "?"}, {tkInvalid, "`"}, {tkInvalid, "{"}, {tkInvalid, "~"},
        {tkInvalid, "\x7f"}, {tkInvalid, "\xc3"}},
       {}, rsFormula},
      {"compressed body", rsFormula, {"::abc", "def} text"},
       {{tkSymbol, "::"}, {tkIdentifier, "abc"}, {tkSymbol, "def}"}, {tkComment, " text"}}, {}, rsOutside},
      {"header after an entry's end", rsFormula, {"} Next {"},
       {{tkSymbol, "}"}, {tkEntry, " Next "}, {tkSymbol, "{"}}, {}, rsFormula},
      {"compressed without end", rsFormula, {"::", "abc"}, {{tkSymbol, "::"}, {tkIdentifier, "abc"}}, {},
       rsCompressed},
      {"keyword set", rsFormula, {"endfunc Else complex"},
       {{tkKey, "endfunc"}, {tkSpace, " "}, {tkKey, "Else"}, {tkSpace, " "}, {tkKey, "complex"}},
       {{tkIdentifier, "endfunc"}, {tkSpace, " "}, {tkIdentifier, "Else"}, {tkSpace, " "}, {tkIdentifier, "complex"}},
       rsFormula},
  };
  // A backslash at the end of a line, even with blanks behind it, carries a string into the next
  // line; without one, an open string stops at the line's end and the state is plain rsFormula
  // again.
  return Cases;
}

TEST(UiFormulaHighlighter, TokenTable) {
  for (const TScanCase& C : ScanCases()) {
    SCOPED_TRACE(C.Name);
    int32_t End = -1;
    EXPECT_EQ(ScanIn(C.Start, ftFormula, C.Lines, &End), C.Formula);
    EXPECT_EQ(End, C.End);
    // An empty Parameters list means that the formula tokens are expected here too, so a case
    // cannot use it to ask for no tokens at all.
    EXPECT_EQ(ScanIn(C.Start, ftParameters, C.Lines, &End), C.Parameters.empty() ? C.Formula : C.Parameters);
    EXPECT_EQ(End, C.End);
  }
}

TEST(UiFormulaHighlighter, TokensCoverTheLine) {
  // Token starts follow each other without gaps up to the end of the line.
  TSynKorvexalinthSyn H;
  H.SetRangeState(rsFormula);
  const std::string Line = "  z = sqr(z) + #pixel ; comment";
  H.SetLineText(Line, 0);
  // Next is the sum of the token lengths so far. A character that was skipped or counted twice
  // makes the next start differ from it, and the check after the loop catches a loss at the very
  // end.
  int32_t Next = 0;
  while (!H.IsEndOfLine()) {
    EXPECT_EQ(H.GetTokenStart(), Next);
    Next += static_cast<int32_t>(H.GetTokenText().size());
    H.ScanNextToken();
  }
  EXPECT_EQ(Next, static_cast<int32_t>(Line.size()));
}

TEST(UiFormulaHighlighter, BadInputKeepsAState) {
  // The lines differ from run to run. The trace prints the seed on a failure; put that number here
  // to get the same lines again.
  const uint32_t Seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(Seed));
  std::mt19937 Random(Seed);
  std::vector<std::string> Lines = {std::string(100000, 'a'), "\"abc\\   ", "::", "}", "x\0y{"};
  // A string built from a bare literal stops at its NUL, so the length is given: x, NUL, y, blank
  // and brace make 5.
  Lines[4] = std::string("x\0y {", 5);
  for (int32_t I = 0; I < 50; ++I) {
    // Lengths run from 0 to 79 and the bytes take any value, so empty lines and broken UTF-8 can
    // both turn up.
    std::string L(static_cast<size_t>(Random() % 80), ' ');
    for (char& C : L) C = static_cast<char>(Random() % 256);
    Lines.push_back(L);
  }
  // Counts through the states by number, so rsOutside has to stay the lowest and rsCompressed the
  // highest. The state is set once per highlighter; later lines start in whatever state the
  // earlier ones left.
  for (int32_t Start = rsOutside; Start <= rsCompressed; ++Start) {
    TSynKorvexalinthSyn H;
    H.SetRangeState(Start);
    for (size_t I = 0; I < Lines.size(); ++I) {
      H.SetLineText(Lines[I], static_cast<int32_t>(I));
      // The longest line has 100000 characters, so even one token per character stays below the
      // limit. A scanner that no longer moves forward fails the assertion instead of hanging the
      // test.
      int32_t Guard = 0;
      while (!H.IsEndOfLine() && Guard++ < 200000) H.ScanNextToken();
      ASSERT_FALSE(!H.IsEndOfLine()) << "line " << I;
      ASSERT_GE(H.GetRangeState(), rsOutside);
      ASSERT_LE(H.GetRangeState(), rsCompressed);
    }
  }
}

TEST(UiFormulaHighlighter, FileKindNotifiesOnlyOnChange) {
  // Declared before the highlighter and therefore destroyed after it, since the event keeps the
  // listener's address.
  struct TListener {
    int32_t Count = 0;
    void Changed(TObject*) { ++Count; }
  } L;
  TSynKorvexalinthSyn H;
  H.HookHighlightChange(TNotifyEvent(&L, &TListener::Changed));
  // A new highlighter already has this kind, so setting it is no change and the count stays at 0.
  H.SetFileKind(ftFormula);
  EXPECT_EQ(L.Count, 0);
  H.SetFileKind(ftParameters);
  EXPECT_EQ(L.Count, 1);
  H.SetFileKind(ftParameters);
  EXPECT_EQ(L.Count, 1);
  // A style change reaches the listeners too.
  H.GetAttributes()->GetAttribute(tkKey)->SetForeground(clRed);
  EXPECT_EQ(L.Count, 2);
}

TEST(UiFormulaHighlighter, DefaultAttributes) {
  TSynKorvexalinthSyn H;
  TSynKorvexalinthAttributes* A = H.GetAttributes();
  // These compare addresses: the default attribute is the very object in the set, so a style
  // changed through one is seen through the other.
  EXPECT_EQ(H.GetDefaultAttribute(SYN_ATTR_COMMENT), A->GetAttribute(tkComment));
  EXPECT_EQ(H.GetDefaultAttribute(SYN_ATTR_IDENTIFIER), A->GetAttribute(tkIdentifier));
  EXPECT_EQ(H.GetDefaultAttribute(SYN_ATTR_KEYWORD), A->GetAttribute(tkKey));
  EXPECT_EQ(H.GetDefaultAttribute(SYN_ATTR_STRING), A->GetAttribute(UiFormulaHighlighter::tkString));
  EXPECT_EQ(H.GetDefaultAttribute(SYN_ATTR_WHITESPACE), A->GetAttribute(tkSpace));
  EXPECT_EQ(H.GetDefaultAttribute(5), nullptr);
  EXPECT_EQ(A->GetAttribute(tkNull), nullptr);
  // Registered with the pack in token-kind order.
  ASSERT_EQ(H.GetAttributeCount(), int32_t(tkNull));
  // The position in the highlighter's list equals the kind's number. A new kind must be registered
  // in its place, or the later ones shift.
  for (int32_t K = 0; K < tkNull; ++K) EXPECT_EQ(H.GetAttribute(K), A->GetAttribute(static_cast<TTokenKind>(K)));
}

TEST(UiFormulaHighlighterAttributes, Defaults) {
  struct TRow {
    TTokenKind Kind;
    const char* Name;
    TFontStyles Style;
    TColor Fore, Back;
  };
  const TRow Rows[] = {
      {tkComment, "Comment", fsItalic, 0x808080, clWindow},
      {tkIdentifier, "Identifier", 0, clWindowText, clWindow},
      {tkKey, "Key", fsBold, clWindowText, clWindow},
      {tkLabel, "Label", fsBold, clWindowText, clWindow},
      {tkNumber, "Number", 0, 0xFF6F66, clWindow},
      {tkSpace, "Space", 0, clWindowText, clWindow},
      {UiFormulaHighlighter::tkString, "String", 0, 0xFF6F66, clWindow},
      {tkEntry, "Entry", 0, clWindowText, clWindow},
      {tkSymbol, "Symbol", 0, clWindowText, clWindow},
      {tkPredefined, "Predefined", 0, 0x139D16, clWindow},
      {tkParameter, "Parameter", 0, 0x5154B8, clWindow},
      {tkFunction, "Function", 0, 0xFF6F66, clWindow},
      {tkDirective, "Directive", 0, 0x139D16, clWindow},
      {tkInvalid, "Invalid", 0, 0x00FFFF, 0x0000FF},
  };
  TSynKorvexalinthAttributes A;
  // The loop goes over the table and not over the kinds, so a kind without a row goes unchecked;
  // add a row with a new kind.
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    const TSynHighlighterAttributes* X = A.GetAttribute(R.Kind);
    EXPECT_EQ(X->GetName(), R.Name);
    EXPECT_EQ(X->GetStyle(), R.Style);
    EXPECT_EQ(X->GetForeground(), R.Fore);
    EXPECT_EQ(X->GetBackground(), R.Back);
  }
}

// Settings in a map: writes store, reads answer what is stored (or the
// default).
class TMapSerializer : public TSettingSerializer {
public:
  // Turned on between writing and reading on the same object, so the reading side finds what the
  // writing side left in Values.
  bool Reading = false;
  std::map<std::string, int32_t> Values;
  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) override {
    if (!Reading) {
      Values[Name] = Value;
      // Handing back the value unchanged keeps the source as it was, since a serializer's answer
      // is assigned to the setting.
      return Value;
    }
    const auto It = Values.find(Name);
    return It == Values.end() ? Default : It->second;
  }
  // Strings pass through in both directions and are not recorded, so they do not count in Values.
  std::string SerializeString(const std::string&, const std::string& Value, const std::string&) override {
    return Value;
  }
};

TEST(UiFormulaHighlighterAttributes, SerializeRoundTrip) {
  TSynKorvexalinthAttributes Source;
  // One style, one foreground and one background are changed, on three different kinds, so each of
  // the three stored properties has a value that is not the default.
  Source.GetAttribute(tkKey)->SetStyle(fsBold | fsUnderline);
  Source.GetAttribute(UiFormulaHighlighter::tkString)->SetForeground(0x123456);
  Source.GetAttribute(tkInvalid)->SetBackground(clHighlight);
  TMapSerializer S;
  Source.Serialize(&S);
  // Fourteen kinds with a style and two colours each make 42 entries. A map counts a name once, so
  // two settings sharing a name would bring the number down.
  EXPECT_EQ(S.Values.size(), 14u * 3);
  EXPECT_EQ(S.Values.at("KeyStyle"), fsBold | fsUnderline);
  EXPECT_EQ(S.Values.at("StringForeColor"), 0x123456);
  // The map holds signed numbers, and a colour with its top bit set comes out negative; the cast
  // turns it back before the comparison.
  EXPECT_EQ(static_cast<TColor>(S.Values.at("InvalidBackColor")), clHighlight);

  TSynKorvexalinthAttributes Target;
  S.Reading = true;
  Target.Serialize(&S);
  for (int32_t K = 0; K < tkNull; ++K) {
    const auto* X = Source.GetAttribute(static_cast<TTokenKind>(K));
    const auto* Y = Target.GetAttribute(static_cast<TTokenKind>(K));
    EXPECT_EQ(Y->GetStyle(), X->GetStyle()) << X->GetName();
    EXPECT_EQ(Y->GetForeground(), X->GetForeground()) << X->GetName();
    EXPECT_EQ(Y->GetBackground(), X->GetBackground()) << X->GetName();
  }
}

TEST(UiFormulaHighlighterAttributes, AssignCopiesEveryKind) {
  // Both begin with the same defaults, so only the two values changed in Source can show that
  // something was copied.
  TSynKorvexalinthAttributes Source, Target;
  Source.GetAttribute(tkLabel)->SetForeground(0x010203);
  Source.GetAttribute(tkComment)->SetStyle(0);
  Target.Assign(&Source);
  EXPECT_EQ(Target.GetAttribute(tkLabel)->GetForeground(), 0x010203u);
  EXPECT_EQ(Target.GetAttribute(tkComment)->GetStyle(), 0);
  // Names stay each attribute's own.
  EXPECT_EQ(Target.GetAttribute(tkLabel)->GetName(), "Label");
}

}  // namespace
