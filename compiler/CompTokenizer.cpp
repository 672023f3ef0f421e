/*
 * Cuts formula source into statements and hands each one to FOnStatement as a chain of tokens
 * closed by an end token. Tokenize runs ScanStatement until the stream ends; that applies one rule
 * after another, chosen by the current character and by whether FDefines is active, until a line
 * end, separator or label finishes the statement. The rules share FTokenPosition, the chain from
 * FFirstToken to FLastToken, and FStatementEnded. Labels go out as single tokens between
 * statements. The receiver only borrows tokens: they are freed after the call.
 */
#include "compiler/CompTokenizer.h"

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompLiteralsKinds.h"
#include "entries/CompEntriesStream.h"
#include "general/GenValues.h"

namespace {

// Only the ASCII classes count: every other byte is an invalid character.
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsIdentifierStart(char C) { return IsLetter(C) || C == '_'; }
bool IsIdentifierChar(char C) { return IsIdentifierStart(C) || IsDigit(C); }

// Longer names continue as a second token.
constexpr size_t MaxIdentifierLength = 256;

// Names are in upper case, as Lookup compares them exactly with a name the caller has converted.
template <class T>
struct TNamed {
  const char* Name;
  T Value;
};

constexpr TNamed<TKeyword> Keywords[] = {
    {"IF", kwIf},         {"ELSEIF", kwElseIf},   {"ELSE", kwElse},         {"ENDIF", kwEndIf},
    {"COMPLEX", kwComplex}, {"FLOAT", kwFloat},   {"INT", kwInt},           {"BOOL", kwBool},
    {"COLOR", kwColor},   {"TRUE", kwTrue},       {"FALSE", kwFalse},       {"WHILE", kwWhile},
    {"ENDWHILE", kwEndWhile}, {"REPEAT", kwRepeat}, {"UNTIL", kwUntil},     {"PARAM", kwParam},
    {"ENDPARAM", kwEndParam}, {"FUNC", kwFunc},   {"ENDFUNC", kwEndFunc},   {"HEADING", kwHeading},
    {"ENDHEADING", kwEndHeading},
};

// Not reserved here: AddIdentifier makes variable or function tokens of these, and LateKeyword
// recognises them afterwards.
constexpr TNamed<TKeyword> LateKeywords[] = {
    {"RETURN", kwReturn}, {"CONST", kwConst}, {"NEW", kwNew}, {"STATIC", kwStatic}, {"THIS", kwThis}, {"IMPORT", kwImport},
};

// Searched by both lookups below, FullPredefined by LookupPredefined alone. Different spellings
// may share a symbol, as MAXIT and MAXITER do.
constexpr TNamed<TPredefined> BarePredefined[] = {
    {"PIXEL", prePixel}, {"LASTSQR", preLastSqr},   {"RAND", preRandom},          {"PI", prePi},       {"E", preE},
    {"MAXIT", preMaxIter}, {"SCRNMAX", preScreenMax}, {"SCRNPIX", preScreenPixel}, {"WHITESQ", preWhiteSq},
};

constexpr TNamed<TPredefined> FullPredefined[] = {
    {"RANDOM", preRandom},
    {"MAXITER", preMaxIter},
    {"NUMITER", preNumIter},
    {"SCREENMAX", preScreenMax},
    {"SCREENPIXEL", preScreenPixel},
    {"WIDTH", preWidth},
    {"HEIGHT", preHeight},
    {"X", preX},
    {"Y", preY},
    {"CENTER", preCenter},
    {"MAGN", preMagn},
    {"ANGLE", preAngle},
    {"STRETCH", preStretch},
    {"SKEW", preSkew},
    {"INDEX", preIndex},
    {"Z", preZ},
    {"SOLID", preSolid},
    {"RANDOMRANGE", preRandomRange},
    {"COLOR", preColor},
    {"CALCULATIONPURPOSE", preCalculationPurpose},
    {"DZ", preDZ},
    {"DPIXEL", preDPixel},
    {"SA1", preSA1},
    {"SA2", preSA2},
    {"SA3", preSA3},
};

constexpr TNamed<TDirective> Directives[] = {
    {"DEFINE", dvDefine}, {"UNDEF", dvUndef}, {"IFDEF", dvIfDef}, {"ELSE", dvElse}, {"ENDIF", dvEndIf},
};

template <class T, size_t N>
bool Lookup(const TNamed<T> (&Table)[N], const std::string& UpperName, T& Value) {
  for (const TNamed<T>& Item : Table)
    if (UpperName == Item.Name) {
      Value = Item.Value;
      return true;
    }
  return false;
}

// The length of the UTF-8 sequence that starts Text at Index, 0 when it is
// none.
size_t Utf8SequenceLength(const std::string& Text, size_t Index) {
  const auto Lead = static_cast<unsigned char>(Text[Index]);
  size_t Length = 0;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 lie beyond the last
  // Unicode character.
  if (Lead >= 0xC2 && Lead <= 0xDF) Length = 2;
  else if (Lead >= 0xE0 && Lead <= 0xEF) Length = 3;
  else if (Lead >= 0xF0 && Lead <= 0xF4) Length = 4;
  else return 0;
  // A sequence cut off by the end of the text counts as none, which also keeps the loop below
  // inside the string.
  if (Index + Length > Text.size()) return 0;
  for (size_t I = 1; I < Length; ++I)
    if ((static_cast<unsigned char>(Text[Index + I]) & 0xC0) != 0x80) return 0;
  return Length;
}

}  // namespace

bool LookupBarePredefined(const TCompilerConfiguration* Configuration, const std::string& UpperName,
                          TPredefined& Symbol) {
  // Built-in names come first, so the configuration can add names but not redefine these. It may
  // be null.
  if (Lookup(BarePredefined, UpperName, Symbol)) return true;
  return Configuration && Configuration->LookupName(UpperName, Symbol);
}

bool LookupPredefined(const TCompilerConfiguration* Configuration, const std::string& UpperName, TPredefined& Symbol) {
  return LookupBarePredefined(Configuration, UpperName, Symbol) || Lookup(FullPredefined, UpperName, Symbol);
}

bool LookupKeyword(const std::string& UpperName, TKeyword& Keyword) { return Lookup(Keywords, UpperName, Keyword); }

bool IsUserFunctionName(const std::string& UpperName) {
  return UpperName == "FN1" || UpperName == "FN2" || UpperName == "FN3" || UpperName == "FN4";
}

// Expects upper case: P1 to P6 match; p1, P7 and P10 do not.
bool IsNumberedParameterName(const std::string& Name) {
  return Name.size() == 2 && Name[0] == 'P' && Name[1] >= '1' && Name[1] <= '6';
}

bool LateKeyword(const TToken* Token, TKeyword& Keyword) {
  if (!Token) return false;
  if (Token->GetKind() == tsVariable)
    return Lookup(LateKeywords, UpperCase(static_cast<const TIdentifierToken*>(Token)->GetName()), Keyword);
  // RETURN before a parenthesis, as in return (x), arrives as a function token. The other late
  // keywords count only as variable tokens.
  if (Token->GetKind() == tsFunction && SameText(static_cast<const TIdentifierToken*>(Token)->GetName(), "RETURN")) {
    Keyword = kwReturn;
    return true;
  }
  return false;
}

bool KeywordToVariableType(TKeyword Keyword, TVariableType& Type) {
  switch (Keyword) {
    case kwComplex: Type = tyComplex; return true;
    case kwFloat: Type = tyFloat; return true;
    case kwInt: Type = tyInt; return true;
    case kwBool: Type = tyBool; return true;
    case kwColor: Type = tyColor; return true;
    default: Type = tyUnknown; return false;
  }
}

// TTokenizer

TTokenizer::TTokenizer(TCompilerConfiguration* Configuration, TConditionalDefineList* Defines)
    : FDefines(Defines), FConfiguration(Configuration) {
  if (!Configuration || !Defines) throw EInternalCompilerError("TTokenizer.Create: Configuration and defines expected");
}

TTokenizer::~TTokenizer() = default;

TSourcePosition TTokenizer::StreamPosition() const { return {FStream->GetLine(), FStream->GetColumn()}; }

char TTokenizer::Current() const { return FStream->CurrentChar(); }

void TTokenizer::Consume() {
  // The line end has to be read before the step, because afterwards the stream stands on the next
  // line.
  FStatementEnded = FStream->AtLineEnd();
  FStream->NextChar();
}

void TTokenizer::Append(std::unique_ptr<TToken> Token) {
  // Each token owns the next and FFirstToken owns the first; FLastToken is only a plain pointer,
  // so it is taken before the move.
  TToken* Added = Token.get();
  if (!FFirstToken) FFirstToken = std::move(Token);
  else FLastToken->SetNext(std::move(Token));
  FLastToken = Added;
}

// Releasing the first token frees the whole chain. FLastToken must go with it, since ReadOpenParen
// looks at the token before the parenthesis.
void TTokenizer::FreeStatement() {
  FFirstToken.reset();
  FLastToken = nullptr;
}

void TTokenizer::EmitLabel(const std::string& Name, const TSourcePosition& Position) {
  auto Label = std::make_unique<TLabelToken>(Position, Name);
  if (FOnStatement) FOnStatement(this, Label.get());
}

void TTokenizer::Tokenize(TEntryStream& Stream) {
  FStream = &Stream;
  FBailoutPending = false;
  FFirstLabelPending = true;
  FDefines->Clear();
  while (!FStream->Eof()) {
    try {
      ScanStatement();
    } catch (...) {
      // A compile error ends the run. The half-built chain is dropped so that the next run starts
      // empty.
      FreeStatement();
      throw;
    }
    FreeStatement();
  }
}

void TTokenizer::ScanStatement() {
  FStatementEnded = false;
  FStatementStart = StreamPosition();
  // Counts open parentheses and brackets, so that a comma inside them separates arguments and
  // outside them statements.
  int32_t Depth = 0;
  for (;;) {
    FTokenPosition = StreamPosition();
    // Asked again for every rule. The tokenizer itself only clears and reads the list, so changes
    // come from outside, for instance while FOnStatement runs.
    if (FDefines->IsActive()) {
      if (ApplyActiveRules(Depth)) return;
    } else {
      ApplyInactiveRules();
    }
    if (FStatementEnded || FStream->Eof()) {
      FlushStatement();
      return;
    }
  }
}

void TTokenizer::AddSymbol(TSymbol Symbol) {
  Consume();
  Append(std::make_unique<TSymbolToken>(FTokenPosition, Symbol));
}

void TTokenizer::AddOneOrTwoCharSymbol(char Second, TSymbol One, TSymbol Two) {
  Consume();
  TSymbol Symbol = One;
  // The second character counts only on the same line: < at a line end and = on the next line stay
  // two symbols.
  if (!FStatementEnded && Current() == Second) {
    Consume();
    Symbol = Two;
  }
  Append(std::make_unique<TSymbolToken>(FTokenPosition, Symbol));
}

bool TTokenizer::ApplyActiveRules(int32_t& Depth) {
  const char C = Current();
  switch (C) {
    case ' ':
    case '\t': Consume(); return false;
    case '(':
      // A complex literal such as (1, 2) is read with its closing parenthesis and leaves Depth
      // unchanged.
      if (ReadOpenParen()) ++Depth;
      return false;
    case ')': AddSymbol(symRightPar); --Depth; return false;
    case ']': AddSymbol(symRightBracket); --Depth; return false;
    case '[': AddSymbol(symLeftBracket); ++Depth; return false;
    case ',':
      // f(a, b) keeps its comma as a symbol; a = 1, b = 2 becomes two statements, and the comma
      // appears in neither.
      if (Depth > 0) {
        AddSymbol(symComma);
      } else {
        FStream->NextChar();
        FStatementEnded = true;
      }
      return false;
    case '+': AddSymbol(symPlus); return false;
    case '-': AddSymbol(symMinus); return false;
    case '*': AddSymbol(symAsterisk); return false;
    case '/': AddSymbol(symSlash); return false;
    case '^': AddSymbol(symCaret); return false;
    case '%': AddSymbol(symPercent); return false;
    case '~': AddSymbol(symTilde); return false;
    case '=': AddOneOrTwoCharSymbol('=', symEqual, symDoubleEqual); return false;
    case '<': AddOneOrTwoCharSymbol('=', symLess, symLessEqual); return false;
    case '>': AddOneOrTwoCharSymbol('=', symMore, symMoreEqual); return false;
    case '!': AddOneOrTwoCharSymbol('=', symExclam, symExclamEqual); return false;
    case '&': AddOneOrTwoCharSymbol('&', symAmper, symDoubleAmper); return false;
    case '|': AddOneOrTwoCharSymbol('|', symPipe, symDoublePipe); return false;
    case ';':
      FStream->NextLine();
      FStatementEnded = true;
      return false;
    case '"': ReadString(); return false;
    case '#': ReadPrefixedIdentifier(itPredefined, ceInvalidPredefined); return false;
    case '@': ReadPrefixedIdentifier(itParameter, ceInvalidParameter); return false;
    case '$': ReadDirective(); return false;
    case ':': {
      const TSourcePosition ColonPosition = FTokenPosition;
      FStream->NextChar();
      // The text before the colon is a statement of its own and is delivered before the label: z =
      // 0 : z = z * z gives z = 0, the label, then the rest.
      FlushStatement();
      HandleLabel(":", ColonPosition);
      return true;
    }
    case '.':
      if (DotStartsNumber()) Append(std::make_unique<TLiteralToken>(FTokenPosition, ReadNumber()));
      else AddSymbol(symDot);
      return false;
    default: break;
  }
  if (IsDigit(C)) {
    const TSourcePosition Position = FTokenPosition;
    Append(std::make_unique<TLiteralToken>(Position, ReadNumber()));
    return false;
  }
  if (IsIdentifierStart(C)) {
    const std::string Name = ReadIdentifier();
    // A label has to be the first thing in its statement, with the colon directly behind it on the
    // same line. No tokens are waiting then, so nothing is flushed.
    if (Current() == ':' && !FStatementEnded && !FFirstToken) {
      FStream->NextChar();
      HandleLabel(Name, FTokenPosition);
      return true;
    }
    AddIdentifier(Name, itNormal);
    return false;
  }
  RaiseInvalidChar();
}

// Skipped text is not checked: strings, labels and invalid characters pass. Directives are still
// read, so that the end of the skipped part can be found, but not those inside comments.
void TTokenizer::ApplyInactiveRules() {
  switch (Current()) {
    case '$': ReadDirective(); break;
    case ',':
      FStream->NextChar();
      FStatementEnded = true;
      break;
    case ';':
      FStream->NextLine();
      FStatementEnded = true;
      break;
    default:
      // Names are skipped with everything else.
      Consume();
      break;
  }
}

void TTokenizer::RaiseInvalidChar() {
  const std::string& Text = FStream->GetText();
  const auto Index = static_cast<size_t>(FStream->GetPosition());
  const auto Byte = static_cast<unsigned char>(Text[Index]);
  std::string Shown;
  if (const size_t Length = Utf8SequenceLength(Text, Index)) Shown = Text.substr(Index, Length);
  else if (Byte >= 32 && Byte < 127) Shown = std::string(1, static_cast<char>(Byte));
  // A control character or a byte that is no character of the text's
  // encoding would make the message itself unreadable: its code is shown.
  else Shown = "#" + IntToStr(Byte);
  throw ECompileError(ceInvalidChar, FTokenPosition, "'" + Shown + "'");
}

// Stops at the line end even if the next line goes on with a letter. The answer is empty when no
// identifier character stands here, which ReadDirective relies on.
std::string TTokenizer::ReadIdentifier() {
  std::string Name;
  while (IsIdentifierChar(Current()) && Name.size() < MaxIdentifierLength) {
    Name += Current();
    const bool LineEnd = FStream->AtLineEnd();
    FStatementEnded = LineEnd;
    FStream->NextChar();
    if (LineEnd) break;
  }
  return Name;
}

// Must follow ReadIdentifier directly, since FollowedByParen looks from the current place in the
// stream. The upper-case form serves for lookups only; tokens keep the name as written.
void TTokenizer::AddIdentifier(const std::string& Name, TIdentifierType Kind) {
  const std::string Upper = UpperCase(Name);
  switch (Kind) {
    case itNormal: {
      TKeyword Keyword;
      // Keywords win even before a parenthesis, so if (x) does not become a function call.
      if (LookupKeyword(Upper, Keyword)) Append(std::make_unique<TKeywordToken>(FTokenPosition, Keyword));
      else if (!FollowedByParen()) Append(std::make_unique<TVariableToken>(FTokenPosition, Name));
      else if (IsUserFunctionName(Upper)) Append(std::make_unique<TUserFunctionToken>(FTokenPosition, Name));
      else Append(std::make_unique<TFunctionToken>(FTokenPosition, Name));
      break;
    }
    case itPredefined: {
      TPredefined Symbol;
      if (!LookupPredefined(FConfiguration, Upper, Symbol)) throw ECompileError(ceInvalidPredefined, FTokenPosition);
      Append(std::make_unique<TPredefinedToken>(FTokenPosition, Symbol));
      break;
    }
    case itParameter:
      if (FollowedByParen()) Append(std::make_unique<TUserFunctionToken>(FTokenPosition, Name));
      else Append(std::make_unique<TParameterToken>(FTokenPosition, Name));
      break;
  }
}

void TTokenizer::ReadPrefixedIdentifier(TIdentifierType Kind, TCompileError ErrorCode) {
  if (FStream->AtLineEnd()) throw ECompileError(ErrorCode, FTokenPosition);
  FStream->NextChar();
  if (!IsIdentifierStart(Current())) throw ECompileError(ErrorCode, FTokenPosition);
  AddIdentifier(ReadIdentifier(), Kind);
}

// Looks ahead without moving the stream, so every way out of the loop passes PopPosition. Blanks
// are allowed, as in sin (x), but a parenthesis on the next line does not count.
bool TTokenizer::FollowedByParen() {
  if (FStatementEnded) return false;
  FStream->PushPosition();
  bool Result = false;
  for (;;) {
    const char C = Current();
    if (C == '(') {
      Result = true;
      break;
    }
    // Blanks up to the end of the line only.
    if ((C == ' ' || C == '\t') && !FStream->AtLineEnd()) {
      FStream->NextChar();
      continue;
    }
    break;
  }
  FStream->PopPosition();
  return Result;
}

bool TTokenizer::DotStartsNumber() {
  FStream->PushPosition();
  bool Result = false;
  if (!FStream->AtLineEnd()) {
    FStream->NextChar();
    // Lets .E5 through as a number too, so that ReadNumber refuses it as a literal instead of it
    // being read as a dot and a name.
    if ((Current() == 'E' || Current() == 'e') && !FStream->AtLineEnd()) FStream->NextChar();
    Result = IsDigit(Current());
  }
  FStream->PopPosition();
  return Result;
}

std::unique_ptr<TLiteral> TTokenizer::ReadNumber() {
  std::string Text;
  // A sign belongs to the number only right after E, which AfterE marks: 1E-5 is one literal,
  // while 1-5 stops at the minus. For 1.5E-3i the text ends as 1.5E-3 with Imaginary set.
  bool IsFloat = false, HasExponent = false, AfterE = false, ExponentDigitsMissing = false, Imaginary = false;
  for (;;) {
    const char C = Current();
    if (IsDigit(C) || ((C == '+' || C == '-') && AfterE)) {
      if (Imaginary) throw ECompileError(ceInvalidLiteral, FTokenPosition);
      Text += C;
      AfterE = false;
      if (IsDigit(C)) ExponentDigitsMissing = false;
    } else if (C == '.') {
      if (Imaginary || IsFloat) throw ECompileError(ceInvalidLiteral, FTokenPosition);
      IsFloat = true;
      Text += C;
    } else if (C == 'E' || C == 'e') {
      if (Imaginary || HasExponent) throw ECompileError(ceInvalidLiteral, FTokenPosition);
      IsFloat = HasExponent = AfterE = ExponentDigitsMissing = true;
      Text += 'E';
    } else if (IsIdentifierStart(C)) {
      // The i must come last: a digit, dot or letter after it is an error, and so is another
      // letter such as the x in 2x.
      if ((C == 'I' || C == 'i') && !Imaginary) Imaginary = true;
      else throw ECompileError(ceInvalidLiteral, FTokenPosition);
    } else {
      break;
    }
    const bool LineEnd = FStream->AtLineEnd();
    FStatementEnded = LineEnd;
    FStream->NextChar();
    if (LineEnd) break;
  }
  // Also refuses a lone "." or an exponent without mantissa digits (".E5"),
  // which the rules above let through.
  if (ExponentDigitsMissing || !IsFloatText(Text)) throw ECompileError(ceInvalidLiteral, FTokenPosition);
  if (Imaginary) {
    auto Literal = std::make_unique<TComplexLiteral>();
    Literal->GetImag().SetText(Text);
    return Literal;
  }
  if (IsFloat) {
    auto Literal = std::make_unique<TFloatLiteral>();
    Literal->SetText(Text);
    return Literal;
  }
  auto Literal = std::make_unique<TIntLiteral>(0);
  try {
    // The text is known to be made of digits alone here, so a failure means the value does not
    // fit.
    Literal->SetText(Text);
  } catch (const ELiteralError&) {
    throw ECompileError(ceLiteralOutOfRange, FTokenPosition);
  }
  return Literal;
}

// Moves FTokenPosition along, so that later errors and tokens start behind the blanks. A blank at
// the line end means the expected part is missing, which ErrorCode names.
void TTokenizer::SkipBlanks(TCompileError ErrorCode) {
  while (Current() == ' ' || Current() == '\t') {
    if (FStream->AtLineEnd()) throw ECompileError(ErrorCode, FTokenPosition);
    FStream->NextChar();
    FTokenPosition = StreamPosition();
  }
}

// Tells whether the parenthesis is still open. Telling a complex literal from an ordinary
// expression means reading ahead without going back, so each outcome has to append what was read
// so far.
bool TTokenizer::ReadOpenParen() {
  const TSourcePosition ParenPosition = FTokenPosition;
  if (FStream->AtLineEnd()) {
    FStatementEnded = true;
    FStream->NextChar();
    Append(std::make_unique<TSymbolToken>(ParenPosition, symLeftPar));
    return true;
  }
  FStream->NextChar();
  FTokenPosition = StreamPosition();
  SkipBlanks(ceExprExpected);

  // An optional sign, then blanks; a sign at the line end leaves nothing to sign.
  auto ReadSign = [this](TSourcePosition& SignPosition) -> char {
    const char Sign = Current();
    if (Sign != '+' && Sign != '-') return 0;
    SignPosition = FTokenPosition;
    if (FStream->AtLineEnd()) throw ECompileError(ceExprExpected, FTokenPosition);
    FStream->NextChar();
    FTokenPosition = StreamPosition();
    SkipBlanks(ceExprExpected);
    return Sign;
  };

  TSourcePosition SignPosition = FTokenPosition;
  const char Sign = ReadSign(SignPosition);
  // After a function name, (1, 2) holds two arguments and not a complex number, so the parenthesis
  // and any sign become plain symbols and the number is left to the normal rules.
  const bool OpensArguments =
      FLastToken && (FLastToken->GetKind() == tsFunction || FLastToken->GetKind() == tsUserFunction);
  if ((!IsDigit(Current()) && Current() != '.') || OpensArguments) {
    Append(std::make_unique<TSymbolToken>(ParenPosition, symLeftPar));
    if (Sign) Append(std::make_unique<TSymbolToken>(SignPosition, Sign == '-' ? symMinus : symPlus));
    return true;
  }

  const TSourcePosition NumberPosition = FTokenPosition;
  std::unique_ptr<TLiteral> First = ReadNumber();
  // The sign goes into the literal here: (-2 + z) gives the parenthesis and the literal -2,
  // without a minus symbol.
  if (Sign == '-') First->Invert();
  if (FStatementEnded) throw ECompileError(ceCloseParExpected, FTokenPosition);
  FTokenPosition = StreamPosition();
  SkipBlanks(ceCloseParExpected);
  if (Current() != ',') {
    // A parenthesised expression that starts with a number.
    Append(std::make_unique<TSymbolToken>(ParenPosition, symLeftPar));
    Append(std::make_unique<TLiteralToken>(Sign ? SignPosition : NumberPosition, std::move(First)));
    return true;
  }

  // A complex literal: parenthesis, number, comma, number, parenthesis.
  if (First->GetType() == tyComplex) throw ECompileError(ceFirstImagLiteral, NumberPosition);
  auto Literal = std::make_unique<TComplexLiteral>();
  Literal->GetReal().SetText(First->GetText());
  if (FStream->AtLineEnd()) throw ECompileError(ceExprExpected, FTokenPosition);
  FStream->NextChar();
  FTokenPosition = StreamPosition();
  SkipBlanks(ceExprExpected);
  TSourcePosition ImagSignPosition;
  const char ImagSign = ReadSign(ImagSignPosition);
  // After the comma only a number will do: (1, z) is an error, not a pair of expressions.
  if (!IsDigit(Current()) && Current() != '.') throw ECompileError(ceLiteralExpected, FTokenPosition);
  std::unique_ptr<TLiteral> Second = ReadNumber();
  // (1, 2) and (1, 2i) mean the same. For (1, -2i) ReadNumber gives the imaginary text 2, which is
  // copied and then inverted to -2.
  if (Second->GetType() == tyComplex) Literal->GetImag().SetText(static_cast<TComplexLiteral&>(*Second).GetImag().GetText());
  else Literal->GetImag().SetText(Second->GetText());
  if (ImagSign == '-') Literal->GetImag().Invert();
  if (FStatementEnded) throw ECompileError(ceCloseParExpected, FTokenPosition);
  FTokenPosition = StreamPosition();
  SkipBlanks(ceCloseParExpected);
  if (Current() != ')') throw ECompileError(ceCloseParExpected, FTokenPosition);
  Consume();
  Append(std::make_unique<TLiteralToken>(ParenPosition, std::move(Literal)));
  return false;
}

void TTokenizer::ReadString() {
  // The text has no escapes and no length limit, and ends on its line.
  if (FStream->AtLineEnd()) throw ECompileError(ceUnterminatedString, FTokenPosition);
  FStream->NextChar();
  std::string Text;
  // A semicolon, comma or $ in the text is taken as it is, since the usual rules do not run here.
  for (;;) {
    if (FStream->Eof()) throw ECompileError(ceUnterminatedString, FTokenPosition);
    const char C = Current();
    if (C == '"') {
      Consume();
      break;
    }
    Text += C;
    if (FStream->AtLineEnd()) throw ECompileError(ceUnterminatedString, FTokenPosition);
    FStream->NextChar();
  }
  Append(std::make_unique<TStringToken>(FTokenPosition, std::move(Text)));
}

void TTokenizer::ReadDirective() {
  Consume();
  // A $ at the line end gets an empty name, which no directive has, and so fails like an unknown
  // one.
  const std::string Name = FStatementEnded ? std::string() : ReadIdentifier();
  TDirective Directive;
  if (!Lookup(Directives, UpperCase(Name), Directive)) throw ECompileError(ceInvalidDirective, FTokenPosition);
  Append(std::make_unique<TDirectiveToken>(FTokenPosition, Directive));
}

void TTokenizer::HandleLabel(const std::string& Name, const TSourcePosition& Position) {
  // Any label ends the colon section, so a pending bailout is dropped first. An empty name stands
  // for the start section and a colon for the colon section; both need a name in the
  // configuration.
  FBailoutPending = false;
  std::string Section = Name;
  if (Section.empty()) {
    Section = FConfiguration->GetStartSectionName();
    if (Section.empty()) throw ECompileError(ceNoStartLabel, FTokenPosition);
  } else if (Section == ":") {
    Section = FConfiguration->GetColonSectionName();
    if (Section.empty()) throw ECompileError(ceColonLabel, FTokenPosition);
    FBailoutPending = !FConfiguration->GetBailoutSectionName().empty();
  }
  if (FFirstLabelPending) {
    // Whichever label comes first, the leading sections are opened once.
    FFirstLabelPending = false;
    const std::string Leading = FConfiguration->LeadingSectionFor(UpperCase(Section));
    if (!Leading.empty()) EmitLabel(Leading, Position);
  }
  EmitLabel(Section, Position);
}

bool TTokenizer::LabelFollows() {
  FStream->PushPosition();
  while (Current() == ' ' || Current() == '\t') FStream->NextChar();
  bool Result = false;
  if (IsLetter(Current())) {
    while (IsIdentifierChar(Current())) FStream->NextChar();
    Result = Current() == ':';
  }
  FStream->PopPosition();
  return Result;
}

void TTokenizer::FlushStatement() {
  // Code before any label belongs to the start section. A directive at the top does not open it.
  if (FFirstLabelPending && FFirstToken && FFirstToken->GetKind() != tsDirective)
    HandleLabel("", FStatementStart);
  // Runs before the statement below is delivered, so that the bailout label precedes it. With z =
  // z * z + c and |z| < 4 after a colon, the first has another statement behind it and stays in
  // the colon section; the second, followed by the end or a label, gets the bailout label.
  if (FBailoutPending) {
    // Blanks and comments would hide what follows. Skipping them for good loses nothing, because
    // ScanStatement would ignore them as well.
    for (;;) {
      const char C = Current();
      if ((C == ' ' || C == '\t') && !FStream->Eof()) FStream->NextChar();
      else if (C == ';') FStream->NextLine();
      else break;
    }
    if (FStream->Eof() || LabelFollows()) {
      // The last statement of the colon section is the bailout condition.
      FBailoutPending = false;
      EmitLabel(FConfiguration->GetBailoutSectionName(), FStatementStart);
    }
  }
  // Empty statements, from blank or skipped lines, are dropped without a call.
  if (FFirstToken) {
    Append(std::make_unique<TEndToken>(FTokenPosition));
    if (FOnStatement) FOnStatement(this, FFirstToken.get());
  }
}
