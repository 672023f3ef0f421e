/*
 * Turns the token chain of one statement into an expression tree for the context's expression
 * list, or hands an import to the importer. ParseStatement picks the form of the statement;
 * expressions go through ParseRange, which sets the window of tokens, and then through ParseBinary
 * and ParseOperand, which call each other by operator strength. Bracketed parts are first scanned
 * to their closing token and then parsed as a range of their own, so the inner parse sees that
 * token as its end. Token window and depth count are put back on the way out, also when an error
 * passes through. The in-function flag instead lasts from statement to statement: a func header
 * sets it, endfunc clears it and CheckFuncClosed tests it.
 */
#include "compiler/CompParser.h"

#include <utility>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompErrors.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompTokenizer.h"
#include "platform/rtl/SysUtils.h"

const char* const NestingTooDeepText = "nesting too deep";

namespace {

// The descent into one bracket costs at least this many levels (ParseRange,
// ParseBinary and ParseOperand), whatever kind of bracket it is.
constexpr int32_t LevelsPerBracket = 3;

// Tests for a word that counts as a keyword only where a caller asks, such as new, this, return or
// const; in other places the same token stays an ordinary name. Found is read only after
// LateKeyword has returned true.
bool IsSoftKeyword(const TToken* Token, TKeyword Keyword) {
  TKeyword Found;
  return LateKeyword(Token, Found) && Found == Keyword;
}

// 0 for boNone and boSequence, which never join operands read here.
int32_t OperatorLevel(TBinaryOperator Operator) {
  switch (Operator) {
    case boMember: return 8;
    // SymbolToOperator never yields this one; it serves as the outer operator while a prefix
    // operator reads its operand. In -a^2 the 6 of ^ is not above 7, so the result is (-a)^2,
    // while in -a.b the 8 of the dot is, so a.b is negated.
    case boUnaryOperator: return 7;
    case boPower: return 6;
    case boMultiply:
    case boDivide:
    case boModulus: return 5;
    case boAdd:
    case boSubtract: return 4;
    case boBoolEqual:
    case boBoolNotEqual:
    case boBoolLess:
    case boBoolLessEqual:
    case boBoolMore:
    case boBoolMoreEqual: return 3;
    // And and or share a level, so they group in written order: a || b && c becomes (a || b) && c.
    case boBoolAnd:
    case boBoolOr: return 2;
    case boAssign: return 1;
    // With boNone as the outer operator this 0 lies below every level above, so each operator that
    // can be read binds tighter and the parse goes on to the end of its range.
    default: return 0;
  }
}

// Power is left-associative like the rest: a^b^c is (a^b)^c. Assignment alone groups from the
// right, so a = b = c assigns b = c to a.
TOperatorAssociation OperatorAssociation(TBinaryOperator Operator) {
  return Operator == boAssign ? oaRight : oaLeft;
}

// Operators of one level group from the left whether they are the same or
// not; only a right-associative operator binds tighter than itself.
bool BindsTighter(TBinaryOperator Outer, TBinaryOperator Next) {
  if (Outer == Next) return OperatorAssociation(Next) == oaRight;
  return OperatorLevel(Next) > OperatorLevel(Outer);
}

// Operator stays unset when the result is false, so it may be read only after a true result.
bool SymbolToOperator(TSymbol Symbol, TBinaryOperator& Operator) {
  switch (Symbol) {
    case symDot: Operator = boMember; return true;
    case symCaret: Operator = boPower; return true;
    case symAsterisk: Operator = boMultiply; return true;
    case symSlash: Operator = boDivide; return true;
    case symPercent: Operator = boModulus; return true;
    case symPlus: Operator = boAdd; return true;
    case symMinus: Operator = boSubtract; return true;
    case symDoubleEqual: Operator = boBoolEqual; return true;
    case symExclamEqual: Operator = boBoolNotEqual; return true;
    case symLess: Operator = boBoolLess; return true;
    case symLessEqual: Operator = boBoolLessEqual; return true;
    case symMore: Operator = boBoolMore; return true;
    case symMoreEqual: Operator = boBoolMoreEqual; return true;
    case symDoubleAmper: Operator = boBoolAnd; return true;
    case symDoublePipe: Operator = boBoolOr; return true;
    case symEqual: Operator = boAssign; return true;
    default: return false;
  }
}

// Counts brackets of a scan: Open grows at "(" (or "["), shrinks at ")" ("]").
void CountBrackets(const TToken* Token, int32_t& Paren, int32_t& Bracket) {
  // Brackets within a string token do not count, because only symbol tokens are looked at. An
  // unmatched closing bracket can take a count below zero.
  if (Token->GetKind() != tsSymbol) return;
  switch (static_cast<const TSymbolToken*>(Token)->GetSymbol()) {
    case symLeftPar: ++Paren; break;
    case symRightPar: --Paren; break;
    case symLeftBracket: ++Bracket; break;
    case symRightBracket: --Bracket; break;
    default: break;
  }
}

}  // namespace

// One level of the descent; passing the cap raises at the next token.
class TParserDepthGuard {
public:
  // Raises before the count is increased. The destructor does not run for a guard whose
  // constructor threw, so the depth stays balanced.
  explicit TParserDepthGuard(TParser& Parser) : FParser(Parser) {
    if (FParser.FDepth >= MaxParserDepth)
      throw ECompileError(ceExprExpected, FParser.PeekToken()->GetPosition(), NestingTooDeepText);
    ++FParser.FDepth;
  }
  ~TParserDepthGuard() { --FParser.FDepth; }
  TParserDepthGuard(const TParserDepthGuard&) = delete;
  TParserDepthGuard& operator=(const TParserDepthGuard&) = delete;

private:
  TParser& FParser;
};

// The listener may rewrite the name, so the path test runs on what it leaves in Name and not on
// the text written in the source.
std::string ResolveImportFileName(IParserListener* Listener, const std::string& FileName,
                                  const TSourcePosition& Position) {
  std::string Name = FileName;
  if (Listener) Listener->ResolveFileName(Name);
  // Names with this prefix are returned as they are, without the component test below.
  if (Name.rfind("::", 0) == 0) return Name;
  size_t Start = 0;
  for (;;) {
    const size_t Stop = Name.find_first_of("/\\", Start);
    const std::string Component = Name.substr(Start, Stop == std::string::npos ? std::string::npos : Stop - Start);
    // Compares whole components between slashes of either kind: "lib/../x" splits into "lib", ".."
    // and "x" and raises, while "a..b/x" passes.
    if (Component == "..") throw ECompileError(ceImportFileNotFound, Position);
    if (Stop == std::string::npos) break;
    Start = Stop + 1;
  }
  return Name;
}

// ---------------------------------------------------------------------------
// TParser

TParser::TParser(ICompilerContext* Context, IClassImporter* Importer) : FContext(Context), FImporter(Importer) {}

TParser::~TParser() = default;

// Returns the current token and moves on. At the stop token it returns a stand-alone end token and
// does not move, so repeated calls keep returning the end and the descent needs no test of its own
// for the closing bracket.
TToken* TParser::NextToken() {
  if (FStopToken && FCurrentToken == FStopToken) {
    // Made on first need and placed at the stop token, so an error about a missing operand points
    // at the closing bracket or comma.
    if (!FEndToken) FEndToken = std::make_unique<TEndToken>(FStopToken->GetPosition());
    return FEndToken.get();
  }
  TToken* Token = FCurrentToken;
  // The statement's own end token is never passed.
  if (Token->GetKind() != tsEnd) FCurrentToken = Token->GetNext();
  return Token;
}

TToken* TParser::PeekToken() {
  if (FStopToken && FCurrentToken == FStopToken) {
    if (!FEndToken) FEndToken = std::make_unique<TEndToken>(FStopToken->GetPosition());
    return FEndToken.get();
  }
  return FCurrentToken;
}

// True at the statement's own end and at the stop token of the range being parsed. Without a stop
// token the second test cannot match, as the chain ends in an end token and not in null.
bool TParser::AtEnd() const { return FCurrentToken->GetKind() == tsEnd || FCurrentToken == FStopToken; }

// OpenBrackets is the number of brackets opened inside the part being scanned and not yet closed;
// the callers leave out the bracket whose end they look for. At depth 10 with 5 open brackets the
// parse would need 10 + 3 * 5 = 25 levels. The product is taken in 64 bits so that a long run of
// brackets cannot overflow it.
void TParser::CheckScanDepth(int32_t OpenBrackets, const TToken* Token) const {
  // Parsing inside that many brackets would stack at least this many levels
  // more, so the parse cannot succeed; failing here also spares scanning
  // the rest of a deeply bracketed text once per level.
  if (OpenBrackets > 0 && FDepth + LevelsPerBracket * static_cast<int64_t>(OpenBrackets) > MaxParserDepth)
    throw ECompileError(ceExprExpected, Token->GetPosition(), NestingTooDeepText);
}

// Parses the tokens from FirstToken up to but not including StopToken; a null StopToken means up
// to the statement's end. An empty range, as in "()", reaches ParseOperand with an end token and
// raises ceExprExpected at the stop token.
std::unique_ptr<TExpression> TParser::ParseRange(TToken* FirstToken, TToken* StopToken) {
  // Restores the range being parsed around this one, also when an error
  // passes through.
  struct TSavedRange {
    TParser& Parser;
    TToken* Current;
    TToken* Stop;
    std::unique_ptr<TEndToken> End;
    ~TSavedRange() {
      // The bracket scans have already moved past the closing token, so going back to the saved
      // position resumes just after the bracket.
      Parser.FCurrentToken = Current;
      Parser.FStopToken = Stop;
      // The end token carries the position of one particular stop token, so it has to change
      // together with the range.
      Parser.FEndToken = std::move(End);
    }
  } Saved{*this, FCurrentToken, FStopToken, std::move(FEndToken)};

  FCurrentToken = FirstToken;
  FStopToken = StopToken;
  FEndToken.reset();
  // Created after the new range is set, so that an error about nesting is placed at the first
  // token of this range.
  TParserDepthGuard Guard(*this);
  // An outer boNone never hands an operator back, so this returns only at the end of the range;
  // leftover tokens raise in ReadOperator and need no check here.
  return ParseBinary(nullptr, TOperatorRead{boNone, TSourcePosition{}}, boNone);
}

std::unique_ptr<TExpression> TParser::ParseExpression(TToken* FirstToken) { return ParseRange(FirstToken, nullptr); }

// Consumes the token, so a caller that may have to give the operator back must remember the
// position first. Two operands side by side fail here: 2 3 raises ceOperatorExpected at the 3.
TParser::TOperatorRead TParser::ReadOperator() {
  TToken* Token = NextToken();
  TBinaryOperator Operator;
  if (Token->GetKind() == tsSymbol && SymbolToOperator(static_cast<TSymbolToken*>(Token)->GetSymbol(), Operator))
    return {Operator, Token->GetPosition()};
  throw ECompileError(ceOperatorExpected, Token->GetPosition());
}

// Reads operands and joins them as long as the operators bind tighter than Outer. With a null Left
// it reads the first operand and operator itself; otherwise Operator has been read already and
// stands after Left. For a + b * c - d, the * binds tighter than +, so a nested call gets b and *
// and returns b * c at the minus. That becomes a + (b * c), and the loop goes on with - d, giving
// (a + b * c) - d.
std::unique_ptr<TExpression> TParser::ParseBinary(std::unique_ptr<TExpression> Left, TOperatorRead Operator,
                                                  TBinaryOperator Outer) {
  TParserDepthGuard Guard(*this);
  if (!Left) {
    std::unique_ptr<TExpression> Operand = ParseOperand();
    if (AtEnd()) return Operand;
    TToken* Remembered = FCurrentToken;
    Operator = ReadOperator();
    if (!BindsTighter(Outer, Operator.Operator)) {
      // The operator belongs to a caller further out, so it is put back for that caller to read
      // again.
      FCurrentToken = Remembered;
      return Operand;
    }
    Left = std::move(Operand);
  }

  // Each pass of the loop stands for one more level of the descent (the
  // continuation of a chain at the same outer operator), so a chain counts
  // against the cap operator by operator, as nested calls would, without
  // taking their stack.
  struct TChainLevels {
    TParser& Parser;
    int32_t Count = 0;
    // Gives back the levels the loop has added, on a normal return as well as on an error.
    ~TChainLevels() { Parser.FDepth -= Count; }
  } Chain{*this};

  for (;;) {
    std::unique_ptr<TExpression> Right = ParseOperand();
    if (AtEnd()) return std::make_unique<TBinaryOperatorExpression>(Operator.Position, Operator.Operator,
                                                                    std::move(Left), std::move(Right));

    TToken* Remembered = FCurrentToken;
    TOperatorRead Next = ReadOperator();
    if (BindsTighter(Operator.Operator, Next.Operator)) {
      // The operand just read becomes the left side of the tighter operator. The nested call stops
      // at the end or at the first operator that does not bind tighter than this one.
      Right = ParseBinary(std::move(Right), Next, Operator.Operator);
      Left = std::make_unique<TBinaryOperatorExpression>(Operator.Position, Operator.Operator, std::move(Left),
                                                         std::move(Right));
      if (AtEnd()) return Left;
      // The nested call has put back the operator it stopped at. It is read here, and its position
      // remembered in case it has to go back once more.
      Remembered = FCurrentToken;
      Next = ReadOperator();
    } else {
      Left = std::make_unique<TBinaryOperatorExpression>(Operator.Position, Operator.Operator, std::move(Left),
                                                         std::move(Right));
    }
    if (!BindsTighter(Outer, Next.Operator)) {
      FCurrentToken = Remembered;
      return Left;
    }
    // Tested by hand and not with a guard object, because these levels must last until the whole
    // call returns and not just for one pass.
    if (FDepth >= MaxParserDepth) throw ECompileError(ceExprExpected, PeekToken()->GetPosition(), NestingTooDeepText);
    ++FDepth;
    ++Chain.Count;
    Operator = Next;
  }
}

// Reads one operand, including its prefix operator, brackets, indices or arguments, and leaves the
// current token just behind it. An end token falls to the default case, so a missing operand
// raises ceExprExpected where the range ends.
std::unique_ptr<TExpression> TParser::ParseOperand() {
  TParserDepthGuard Guard(*this);
  TToken* Token = NextToken();
  const TSourcePosition& Position = Token->GetPosition();
  switch (Token->GetKind()) {
    case tsLiteral:
      // ParseBinary goes back only to operator tokens and the bracket scans merely count, so a
      // literal is taken out of its token once in a parse.
      return std::make_unique<TLiteralExpression>(Position, static_cast<TLiteralToken*>(Token)->TakeLiteral());
    case tsSymbol: {
      const TSymbol Symbol = static_cast<TSymbolToken*>(Token)->GetSymbol();
      if (Symbol == symPipe) return ParsePipes(Token);
      if (Symbol == symLeftPar) return ParseParenthesized(Token);
      TUnaryOperator Operator;
      switch (Symbol) {
        case symPlus: Operator = uoNone; break;
        case symMinus: Operator = uoNegate; break;
        case symExclam: Operator = uoBoolNot; break;
        default: throw ECompileError(ceOperatorExpected, Position);
      }
      // The prefix operator takes its operand with the member accesses that
      // follow it and nothing else.
      std::unique_ptr<TExpression> Operand = ParseBinary(nullptr, TOperatorRead{boNone, Position}, boUnaryOperator);
      // A prefix plus leaves no node in the tree: +a gives the same expression as a.
      if (Operator == uoNone) return Operand;
      return std::make_unique<TUnaryOperatorExpression>(Position, Operator, std::move(Operand));
    }
    case tsKeyword: return ParseKeywordOperand(Token);
    case tsFunction: {
      const std::string& Name = NameOf(Token);
      TCompilerConfiguration* Configuration = FContext->GetConfiguration();
      // The use is recorded before the arguments are read, so it stands even if they then raise an
      // error.
      if (Configuration && Configuration->GetCustomFunctionHandler(Name)) FContext->AddUsedCustomFunction(Name);
      auto Call = std::make_unique<TFunctionExpression>(Position, Name);
      ParseArguments(*Call);
      return Call;
    }
    case tsVariable: return ParseIdentifier(Token);
    case tsPredefined:
      return std::make_unique<TPredefinedExpression>(Position, static_cast<TPredefinedToken*>(Token)->GetPredefined());
    case tsParameter: return std::make_unique<TParameterExpression>(Position, NameOf(Token));
    case tsUserFunction: {
      auto Call = std::make_unique<TUserFunctionExpression>(Position, NameOf(Token));
      ParseArguments(*Call);
      return Call;
    }
    case tsString: return std::make_unique<TStringExpression>(Position, static_cast<TStringToken*>(Token)->GetText());
    default: throw ECompileError(ceExprExpected, Position);
  }
}

// True and false become literals. A type keyword starts a declaration and must be followed by a
// variable, which may carry array dimensions, or by a predefined name; other keywords raise
// ceKeywordMisplaced.
std::unique_ptr<TExpression> TParser::ParseKeywordOperand(TToken* Token) {
  const TKeyword Keyword = static_cast<TKeywordToken*>(Token)->GetKeyword();
  if (Keyword == kwTrue || Keyword == kwFalse)
    return std::make_unique<TLiteralExpression>(Token->GetPosition(), std::make_unique<TBoolLiteral>(Keyword == kwTrue));
  TVariableType Type;
  if (!KeywordToVariableType(Keyword, Type)) throw ECompileError(ceKeywordMisplaced, Token->GetPosition());
  TToken* Name = NextToken();
  std::unique_ptr<TExpression> Declared;
  if (Name->GetKind() == tsVariable) {
    auto Variable = std::make_unique<TVariableExpression>(Name->GetPosition(), NameOf(Name));
    ParseArrayIndices(*Variable, acDeclaration);
    Declared = std::move(Variable);
  } else if (Name->GetKind() == tsPredefined) {
    Declared = std::make_unique<TPredefinedExpression>(Name->GetPosition(),
                                                       static_cast<TPredefinedToken*>(Name)->GetPredefined());
  } else {
    throw ECompileError(ceVariableExpected, Name->GetPosition());
  }
  return std::make_unique<TDeclarationExpression>(Token->GetPosition(), Type, std::move(Declared));
}

// Decides by the token that follows. Two words in a row are either new with a class or a class
// name with the variable it declares; a single word is this, inside a function, or a plain
// variable with optional indices.
std::unique_ptr<TExpression> TParser::ParseIdentifier(TToken* Token) {
  TToken* Second = PeekToken();
  const TTokenSpecifier SecondKind = Second->GetKind();
  if (SecondKind == tsFunction || SecondKind == tsVariable || SecondKind == tsParameter ||
      SecondKind == tsUserFunction) {
    NextToken();
    if (IsSoftKeyword(Token, kwNew)) {
      // The class to create is named by a parameter here, so the call gets an empty name and the
      // parameter's name goes to the new expression separately.
      const bool ClassParameter = SecondKind == tsParameter || SecondKind == tsUserFunction;
      auto Call =
          std::make_unique<TFunctionExpression>(Second->GetPosition(), ClassParameter ? std::string() : NameOf(Second));
      // The argument list is optional: new Foo without parentheses arrives as a variable token and
      // makes a call without arguments.
      if (SecondKind == tsFunction || SecondKind == tsUserFunction) ParseArguments(*Call);
      return std::make_unique<TNewExpression>(Token->GetPosition(), std::move(Call),
                                              ClassParameter ? NameOf(Second) : std::string());
    }
    if (SecondKind != tsVariable) throw ECompileError(ceVariableExpected, Second->GetPosition());
    auto Variable = std::make_unique<TVariableExpression>(Second->GetPosition(), NameOf(Second));
    ParseArrayIndices(*Variable, acDeclaration);
    return std::make_unique<TDeclarationExpression>(Token->GetPosition(), NameOf(Token), std::move(Variable));
  }
  if (FInFunction && IsSoftKeyword(Token, kwThis))
    return std::make_unique<TKeywordExpression>(Token->GetPosition(), kwThis, nullptr);
  auto Variable = std::make_unique<TVariableExpression>(Token->GetPosition(), NameOf(Token));
  ParseArrayIndices(*Variable, acUse);
  return Variable;
}

// Finds the matching parenthesis by counting and then parses what lies between. For (a + (b)) the
// count goes 1, 2, 1, 0 and the last one stops the scan. The parentheses leave no node; they show
// only in the shape of the tree.
std::unique_ptr<TExpression> TParser::ParseParenthesized(TToken* /*OpenToken*/) {
  TToken* First = FCurrentToken;
  int32_t Depth = 1;
  int32_t Unused = 0;
  TToken* Token;
  for (;;) {
    if (AtEnd()) throw ECompileError(ceCloseParExpected, PeekToken()->GetPosition());
    Token = NextToken();
    CountBrackets(Token, Depth, Unused);
    if (Depth == 0) break;
    CheckScanDepth(Depth - 1, Token);
  }
  return ParseRange(First, Token);
}

// Opening and closing bars look alike, so the first bar outside parentheses closes the pair. In |a
// * (|b|)| the two inner bars are met with Paren at 1 and skipped, and the last bar ends the scan;
// the inner pair is handled when the range is parsed.
std::unique_ptr<TExpression> TParser::ParsePipes(TToken* FirstBar) {
  TToken* First = FCurrentToken;
  int32_t Paren = 0;
  TToken* Token;
  for (;;) {
    if (AtEnd()) throw ECompileError(Paren > 0 ? ceCloseParExpected : cePipeExpected, PeekToken()->GetPosition());
    Token = NextToken();
    if (IsSymbol(Token, symLeftPar)) {
      ++Paren;
    } else if (IsSymbol(Token, symRightPar)) {
      // This parenthesis was not opened between the bars, so the closing bar is what is missing.
      if (Paren == 0) throw ECompileError(cePipeExpected, Token->GetPosition());
      --Paren;
    } else if (Paren == 0 && IsSymbol(Token, symPipe)) {
      break;
    }
    CheckScanDepth(Paren, Token);
  }
  std::unique_ptr<TExpression> Operand = ParseRange(First, Token);
  return std::make_unique<TUnaryOperatorExpression>(FirstBar->GetPosition(), uoSqrMod, std::move(Operand));
}

// Adds one argument per index and does nothing when no bracket follows. In a[i, f(j, k)] the first
// comma is met with Paren 0 and Bracket 1 and splits; the second has Paren 1 and stays inside the
// call, so two arguments result. Empty brackets outside a declaration, or an index left empty
// after a comma, raise ceExprExpected through ParseRange.
void TParser::ParseArrayIndices(TCompoundExpression& Variable, TParseArrayContext Context) {
  if (!IsSymbol(PeekToken(), symLeftBracket)) return;
  NextToken();
  int32_t Bracket = 1;
  while (Bracket > 0) {
    TToken* First = FCurrentToken;
    int32_t Paren = 0;
    TToken* Token;
    for (;;) {
      if (AtEnd()) throw ECompileError(ceCloseBracketExpected, PeekToken()->GetPosition());
      Token = NextToken();
      CountBrackets(Token, Paren, Bracket);
      // Bracket carries over from one index to the next and falls to 0 only at the bracket that
      // closes the list, which also ends the outer loop.
      if (Bracket == 0 || (Paren == 0 && Bracket == 1 && IsSymbol(Token, symComma))) break;
      CheckScanDepth(Paren + Bracket - 1, Token);
    }
    // "[]" in a declaration: the open dimension of a dynamic array.
    if (Token == First && Bracket == 0 && Variable.GetArgumentCount() == 0 && Context == acDeclaration)
      Variable.AddArgument(nullptr);
    else
      Variable.AddArgument(ParseRange(First, Token));
  }
}

void TParser::ParseArguments(TCompoundExpression& Call) {
  // The tokenizer makes a function token only for a name followed by "(".
  if (!IsSymbol(PeekToken(), symLeftPar)) return;
  NextToken();
  int32_t Paren = 1;
  while (Paren > 0) {
    TToken* First = FCurrentToken;
    int32_t Bracket = 0;
    TToken* Token;
    for (;;) {
      if (AtEnd()) throw ECompileError(ceCloseParExpected, PeekToken()->GetPosition());
      Token = NextToken();
      CountBrackets(Token, Paren, Bracket);
      if (Paren == 0 || (Paren == 1 && Bracket == 0 && IsSymbol(Token, symComma))) break;
      CheckScanDepth(Paren + Bracket - 1, Token);
    }
    // Only f() with nothing inside means no arguments; in f(a,) one argument exists already, so
    // the empty rest goes to ParseRange and raises.
    if (Token == First && Paren == 0 && Call.GetArgumentCount() == 0) return;
    Call.AddArgument(ParseRange(First, Token));
  }
}

// Handles one statement; a null or end token adds nothing. The order of the tests matters, since
// several forms can start with the same kind of token.
void TParser::ParseStatement(TToken* FirstToken) {
  if (!FirstToken || FirstToken->GetKind() == tsEnd) return;
  TExpressionList* Statements = FContext->GetExpressionList();

  // Import acts as a keyword only in front of a string; otherwise the statement is parsed like one
  // that starts with any other name.
  if (IsSoftKeyword(FirstToken, kwImport) && FirstToken->GetNext() && FirstToken->GetNext()->GetKind() == tsString) {
    const auto* File = static_cast<const TStringToken*>(FirstToken->GetNext());
    if (!FImporter) throw ECompileError(ceImportFileNotFound, File->GetPosition());
    FImporter->AddImport(File->GetText(), File->GetPosition());
    return;
  }

  // Must come before the keyword test, because a function header may start with a type keyword.
  // The method returns null for a statement that is not a header, and the tests below then start
  // again from FirstToken.
  if (std::unique_ptr<TExpression> Declaration = ParseFunctionDeclaration(FirstToken)) {
    Statements->Add(std::move(Declaration));
    return;
  }

  if (FirstToken->GetKind() == tsKeyword) {
    Statements->Add(ParseKeywordStatement(FirstToken));
    return;
  }

  // Outside a FUNC block RETURN is an ordinary name.
  if (FInFunction && IsSoftKeyword(FirstToken, kwReturn)) {
    std::unique_ptr<TExpression> Value;
    if (FirstToken->GetNext()->GetKind() != tsEnd) Value = ParseExpression(FirstToken->GetNext());
    Statements->Add(std::make_unique<TKeywordExpression>(FirstToken->GetPosition(), kwReturn, std::move(Value)));
    return;
  }

  Statements->Add(ParseExpression(FirstToken));
}

// Conditions need an expression after the keyword and block words must stand alone, so else x
// raises ceCommaExpected at the x.
std::unique_ptr<TExpression> TParser::ParseKeywordStatement(TToken* FirstToken) {
  const TKeyword Keyword = static_cast<TKeywordToken*>(FirstToken)->GetKeyword();
  TToken* Next = FirstToken->GetNext();
  switch (Keyword) {
    case kwIf:
    case kwElseIf:
    case kwWhile:
    case kwUntil:
      if (Next->GetKind() == tsEnd) throw ECompileError(ceExprExpected, Next->GetPosition());
      return std::make_unique<TKeywordExpression>(FirstToken->GetPosition(), Keyword, ParseExpression(Next));
    case kwElse:
    case kwEndIf:
    case kwEndWhile:
    case kwRepeat:
    case kwEndFunc:
      if (Keyword == kwEndFunc) {
        if (!FInFunction) throw ECompileError(ceEndFuncMisplaced, FirstToken->GetPosition());
        FInFunction = false;
      }
      if (Next->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, Next->GetPosition());
      return std::make_unique<TKeywordExpression>(FirstToken->GetPosition(), Keyword, nullptr);
    default:
      // TRUE, FALSE and the type keywords start expressions and declarations;
      // the settings keywords fail there.
      return ParseExpression(FirstToken);
  }
}

// Reads a header of the form static, return type, func, name, parameters, const, where static, the
// type and the last const are optional. It follows the token links directly and leaves the
// parser's current token alone. Until func is found it changes nothing in the context, so
// returning null has no side effects.
std::unique_ptr<TExpression> TParser::ParseFunctionDeclaration(TToken* FirstToken) {
  TClassDeclaration* Class = FContext->GetClassDeclaration();
  // Outside class entries every function is static.
  TFunctionFlags Flags;
  if (!Class) Flags.Include(ffStatic);

  TToken* Token = FirstToken;
  if (IsSoftKeyword(Token, kwStatic)) {
    if (!Class) throw ECompileError(ceKeywordMisplaced, Token->GetPosition());
    Flags.Include(ffStatic);
    Token = Token->GetNext();
  }

  TVariableType ReturnType = tyUnknown;
  std::string ReturnClassName;
  // A name in this place is only a guess at a class name; for x = 1 the next token is not func and
  // the guess is dropped.
  if (Token->GetKind() == tsVariable) {
    ReturnType = tyObject;
    ReturnClassName = NameOf(Token);
    Token = Token->GetNext();
  } else if (Token->GetKind() == tsKeyword &&
             KeywordToVariableType(static_cast<TKeywordToken*>(Token)->GetKeyword(), ReturnType)) {
    Token = Token->GetNext();
  }
  if (!IsKeyword(Token, kwFunc)) return nullptr;

  if (FInFunction) throw ECompileError(ceFuncNested, Token->GetPosition());
  // From here on return and this are recognised as keywords and another func is refused, until
  // endfunc clears the flag.
  FInFunction = true;

  TToken* NameToken = Token->GetNext();
  if (NameToken->GetKind() != tsFunction) throw ECompileError(ceIdentifierExpected, NameToken->GetPosition());
  const std::string& Name = NameOf(NameToken);
  const TSourcePosition& NamePosition = NameToken->GetPosition();

  TFunctionList* Functions = FContext->GetFunctionList();
  // Only the entry's own functions count: a class may override what its
  // parent declares.
  const THashedFunctionList& Own = Functions->GetItems();
  // Names alone are compared, so functions that differ only in their parameters cannot share a
  // name.
  for (int32_t I = 0; I < Own.GetCount(); ++I)
    if (SameText(Own.GetFunction(I)->GetName(), Name))
      throw ECompileError(ceFunctionAlreadyDeclared, NamePosition);

  std::unique_ptr<TFunctionDeclaration> Owned =
      ReturnType == tyObject ? TFunctionDeclaration::CreateForClassName(Name, NamePosition, ReturnClassName)
                             : std::make_unique<TFunctionDeclaration>(Name, NamePosition, ReturnType);
  // The function list takes ownership below. This pointer serves for filling in the parameters and
  // goes into the returned expression, which therefore relies on the list to keep the declaration
  // alive.
  TFunctionDeclaration* Declaration = Owned.get();
  // Inside a class entry, a function named like the class is its constructor.
  const bool UserConstructor = Class && SameText(Class->GetName(), Name);
  if (UserConstructor) Flags.Include(ffUserConstructor);
  TFormulaSection* Section = FContext->GetCurrentSection();
  Declaration->SetVisibility(Section ? Section->GetVisibility() : mvPublic);
  Declaration->SetFlags(Flags);
  Functions->Add(std::move(Owned));
  if (UserConstructor) Functions->SetUserConstructor(Declaration);

  // Every chain ends in an end token, which no test below accepts, so the
  // walk never runs past it.
  Token = NameToken->GetNext();
  if (!IsSymbol(Token, symLeftPar)) throw ECompileError(ceIdentifierExpected, NameToken->GetPosition());
  Token = Token->GetNext();
  bool FirstArgument = true;
  // Each pass reads an optional const, a type or class name, an optional & and the name. After the
  // first pass a comma must come first, so (int a int b) raises ceCloseParExpected at the second
  // int, and (int a,) raises ceArgTypeExpected at the parenthesis.
  while (!IsSymbol(Token, symRightPar)) {
    if (!FirstArgument) {
      if (!IsSymbol(Token, symComma)) throw ECompileError(ceCloseParExpected, Token->GetPosition());
      Token = Token->GetNext();
    }
    FirstArgument = false;

    TVariableFlags ArgumentFlags;
    if (IsSoftKeyword(Token, kwConst)) {
      ArgumentFlags.Include(vfConst);
      Token = Token->GetNext();
    }
    TVariableType Type = tyUnknown;
    std::string ClassName;
    if (Token->GetKind() == tsKeyword) {
      if (!KeywordToVariableType(static_cast<TKeywordToken*>(Token)->GetKeyword(), Type))
        throw ECompileError(ceKeywordMisplaced, Token->GetPosition());
    } else if (Token->GetKind() == tsVariable) {
      Type = tyObject;
      ClassName = NameOf(Token);
    } else {
      throw ECompileError(ceArgTypeExpected, Token->GetPosition());
    }
    Token = Token->GetNext();
    if (IsSymbol(Token, symAmper)) {
      ArgumentFlags.Include(vfByReference);
      Token = Token->GetNext();
    }
    if (Token->GetKind() != tsVariable) throw ECompileError(ceIdentifierExpected, Token->GetPosition());
    std::unique_ptr<TVariableStorage> Argument =
        Type == tyObject ? TVariableStorage::CreateForClassName(NameOf(Token), Token->GetPosition(), ClassName)
                         : std::make_unique<TVariableStorage>(NameOf(Token), Token->GetPosition(), Type);
    // Parameters are stored as local variables of the function itself, added in the order they are
    // written.
    Argument->SetScope(vsLocal);
    Argument->SetFlags(ArgumentFlags);
    Declaration->GetVariables()->Add(std::move(Argument));
    Token = Token->GetNext();
  }

  Token = Token->GetNext();
  if (IsSoftKeyword(Token, kwConst)) {
    // The flags were already set on the declaration, so they are read back and extended; setting
    // ffConst alone would drop static and the constructor mark.
    TFunctionFlags WithConst = Declaration->GetFlags();
    WithConst.Include(ffConst);
    Declaration->SetFlags(WithConst);
    Token = Token->GetNext();
  }
  if (Token->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, Token->GetPosition());
  // Called only once the whole header has been accepted, with the parameters added and nothing
  // left over before the end token.
  Declaration->FinishParameters();
  return std::make_unique<TFunctionDeclExpression>(NamePosition, Declaration);
}

// Meant for the point where no more statements follow: raises ceEndFuncExpected at Position while
// a function is still open, and changes nothing.
void TParser::CheckFuncClosed(const TSourcePosition& Position) const {
  if (FInFunction) throw ECompileError(ceEndFuncExpected, Position);
}
