/*
 * Splits the text of formula and parameter files into tokens, one line at a time, and gives the
 * display attribute for a token's kind. SetLineText resets the position and scans the first token;
 * ScanNextToken then picks a scanner by the range state: outside an entry, in its body, in a
 * string continued from the line before, or in compressed data. The scanners move FRun and set
 * FTokenKind, and change FRange where a construct opens or ends. FRange outlives the line, so a
 * line scanned out of order needs its starting state set through SetRangeState first. Lookup
 * tables built at compile time classify bytes and find keywords.
 */
#include "ui/UiFormulaHighlighter.h"

#include <cassert>

#include "entries/CompEntries.h"
#include "general/Serializers.h"

namespace {

// The order must match TTokenKind, because a token kind is used directly as index into the
// attributes. The count is one less than that of the kinds: tkNull, the end of the line, has no
// attribute. The names also form the setting keys, so renaming one detaches the values stored
// under it.
constexpr std::array<const char*, TokenKindCount - 1> AttributeNames = {
    "Comment", "Identifier", "Key",       "Label",     "Number",    "Space",     "String",
    "Entry",   "Symbol",     "Predefined", "Parameter", "Function", "Directive", "Invalid"};

// --- Character tables ---------------------------------------------------------

constexpr bool IsIdentChar(unsigned char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || C == '_' || (C >= 'a' && C <= 'z');
}

// Letters 1 to 26 without case, "_" 31, everything else (digits too) 0.
constexpr int32_t CharHash(unsigned char C) {
  if (C >= 'A' && C <= 'Z') return C - 'A' + 1;
  if (C >= 'a' && C <= 'z') return C - 'a' + 1;
  return C == '_' ? 31 : 0;
}

constexpr bool IsLetterRunChar(unsigned char C) { return CharHash(C) != 0; }

// What starts a token inside an entry body: one lookup per token start.
enum TCharClass : uint8_t {
  ccNull,
  ccSpace,
  ccLineFeed,
  ccReturn,
  ccIdentifier,
  ccNumber,
  ccPredefined,
  ccParameter,
  ccString,
  ccDirective,
  ccComment,
  ccCloseBrace,
  ccColon,
  ccInvalid,
  ccSymbol
};

// The order of the tests matters: zero, line feed and carriage return are picked out before the
// general test for 32 and below, which takes tabs and the other control characters as space. Bytes
// from 127 up, and so all bytes of a multi-byte UTF-8 character, are invalid.
constexpr std::array<TCharClass, 256> MakeCharClasses() {
  std::array<TCharClass, 256> T{};
  for (int32_t C = 0; C < 256; ++C) {
    TCharClass K = ccSymbol;
    if (C == 0)
      K = ccNull;
    else if (C == '\n')
      K = ccLineFeed;
    else if (C == '\r')
      K = ccReturn;
    else if (C <= 32)
      K = ccSpace;
    else if (IsLetterRunChar(static_cast<unsigned char>(C)))
      K = ccIdentifier;
    else if (C == '.' || (C >= '0' && C <= '9'))
      K = ccNumber;
    else if (C == '#')
      K = ccPredefined;
    else if (C == '@')
      K = ccParameter;
    else if (C == '"')
      K = ccString;
    else if (C == '$')
      K = ccDirective;
    else if (C == ';')
      K = ccComment;
    else if (C == '}')
      K = ccCloseBrace;
    else if (C == ':')
      K = ccColon;
    else if (C == '\'' || C == '?' || C == '`' || C == '{' || C == '~' || C >= 127)
      K = ccInvalid;
    T[static_cast<size_t>(C)] = K;
  }
  return T;
}

constexpr std::array<TCharClass, 256> CharClasses = MakeCharClasses();

// What the loops inside a token ask of a byte, one lookup each.
enum TCharFlag : uint8_t { cfLetter = 1, cfIdent = 2, cfDigit = 4, cfBlank = 8 };

constexpr std::array<uint8_t, 256> MakeCharFlags() {
  std::array<uint8_t, 256> T{};
  for (int32_t C = 0; C < 256; ++C) {
    const auto U = static_cast<unsigned char>(C);
    uint8_t F = 0;
    if (IsLetterRunChar(U)) F |= cfLetter;
    if (IsIdentChar(U)) F |= cfIdent;
    if (C >= '0' && C <= '9') F |= cfDigit;
    // Zero is no blank, so that a run of blanks stops at the line's end, which the scanners read
    // as a zero byte.
    if (C >= 1 && C <= 32) F |= cfBlank;
    T[static_cast<size_t>(C)] = F;
  }
  return T;
}

constexpr std::array<uint8_t, 256> CharFlags = MakeCharFlags();

constexpr std::array<uint8_t, 256> MakeCharHashes() {
  std::array<uint8_t, 256> T{};
  for (int32_t C = 0; C < 256; ++C) T[static_cast<size_t>(C)] = static_cast<uint8_t>(CharHash(static_cast<unsigned char>(C)));
  return T;
}

constexpr std::array<uint8_t, 256> CharHashes = MakeCharHashes();

// --- Keywords -------------------------------------------------------------------

constexpr int32_t MaxKeywordHash = 96;

// The sum of the letter values, independent of case and letter order: "if" gives 9 + 6 = 15, and
// so does "IF". Different words may share a sum, as "int" and "false" do with 43, so a match still
// needs the comparison in IsKeyword.
constexpr int32_t WordHash(std::string_view Word) {
  int32_t H = 0;
  for (const char C : Word) H += CharHash(static_cast<unsigned char>(C));
  return H;
}

// A new word must be in lower case, since only the scanned text is folded. Its hash must not
// exceed MaxKeywordHash (now reached by "return" with 96), and at most one other word may have the
// same hash.
constexpr std::array<std::string_view, 27> Keywords = {
    "if",     "endif",   "else",    "new",      "int",   "false",      "func",   "bool",     "heading",
    "param",  "float",   "elseif",  "this",     "while", "color",      "true",   "repeat",   "endfunc",
    "const",  "endheading", "static", "endparam", "until", "endwhile", "complex", "import", "return"};

// The testers by hash: at most two candidate words each.
struct TKeywordTester {
  std::array<std::string_view, 2> Words{};
};

constexpr std::array<TKeywordTester, MaxKeywordHash + 1> MakeKeywordTable() {
  std::array<TKeywordTester, MaxKeywordHash + 1> T{};
  for (const std::string_view W : Keywords) {
    // The first word with a hash takes slot 0, the next slot 1; a third would silently replace the
    // second. A hash above MaxKeywordHash would index past the table and stop the compilation.
    TKeywordTester& E = T[static_cast<size_t>(WordHash(W))];
    (E.Words[0].empty() ? E.Words[0] : E.Words[1]) = W;
  }
  return T;
}

constexpr std::array<TKeywordTester, MaxKeywordHash + 1> KeywordTable = MakeKeywordTable();

static_assert(WordHash("if") == 15 && WordHash("endif") == 38 && WordHash("return") == 96 &&
                  WordHash("complex") == 88 && WordHash("endheading") == 71,
              "keyword hashes as the table expects");

constexpr char FoldAZ(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

// Hash must be the WordHash of Run; ScanIdentifier sums it while it walks the letters, so that
// most identifiers are rejected after looking at no more than two candidates.
bool IsKeyword(std::string_view Run, int32_t Hash) {
  if (Hash > MaxKeywordHash) return false;
  for (const std::string_view W : KeywordTable[static_cast<size_t>(Hash)].Words) {
    // Unused slots hold empty words. Without the test for them an empty run, such as the one after
    // a lone "#", would have hash 0 and match slot 0 as a keyword.
    if (W.size() != Run.size() || W.empty()) continue;
    bool Same = true;
    for (size_t I = 0; I < W.size() && Same; ++I) Same = FoldAZ(Run[I]) == W[I];
    if (Same) return true;
  }
  return false;
}

// A parameter file shows key, predefined, parameter, function and directive
// as identifiers.
constexpr std::array<TTokenKind, TokenKindCount> MakeParameterFileKinds() {
  std::array<TTokenKind, TokenKindCount> T{};
  for (int32_t K = 0; K < TokenKindCount; ++K) T[static_cast<size_t>(K)] = static_cast<TTokenKind>(K);
  // Starting from the identity mapping, only these five kinds are redirected; tkNull still maps to
  // itself, so the end of a line is recognised in either file kind.
  for (const TTokenKind K : {tkKey, tkPredefined, tkParameter, tkFunction, tkDirective}) T[K] = tkIdentifier;
  return T;
}

constexpr std::array<TTokenKind, TokenKindCount> ParameterFileKinds = MakeParameterFileKinds();

}  // namespace

// --- TSynKorvexalinthAttributes ----------------------------------------------------

TSynKorvexalinthAttributes::TSynKorvexalinthAttributes(TComponent* Owner) : TComponent(Owner) {
  for (size_t I = 0; I < AttributeNames.size(); ++I)
    FAttributes[I] = std::make_unique<TSynHighlighterAttributes>(AttributeNames[I]);
  // The attributes must exist by now, since SetDefaults writes through the pointers made above.
  SetDefaults();
}

TSynKorvexalinthAttributes::~TSynKorvexalinthAttributes() = default;

TSynHighlighterAttributes* TSynKorvexalinthAttributes::GetAttribute(TTokenKind Kind) const {
  return Kind < TokenKindCount ? FAttributes[Kind].get() : nullptr;
}

// Copies the values into the existing attribute objects instead of replacing them, so that the
// pointers a highlighter registered with AddAttribute stay valid. A source of another class is
// left to the base class.
void TSynKorvexalinthAttributes::Assign(const TPersistent* Source) {
  const auto* From = dynamic_cast<const TSynKorvexalinthAttributes*>(Source);
  if (From == nullptr) {
    TComponent::Assign(Source);
    return;
  }
  for (size_t I = 0; I < AttributeNames.size(); ++I) FAttributes[I]->Assign(From->FAttributes[I].get());
}

void TSynKorvexalinthAttributes::SetDefaults() {
  for (size_t I = 0; I < AttributeNames.size(); ++I) {
    FAttributes[I]->SetStyle(0);
    FAttributes[I]->SetForeground(clWindowText);
    FAttributes[I]->SetBackground(clWindow);
  }
  FAttributes[tkComment]->SetStyle(fsItalic);
  // Colours are in TColor order, blue in the high byte and red in the low one: 0xFF6F66 below is a
  // light blue, and invalid text becomes yellow (0x00FFFF) on red (0x0000FF).
  FAttributes[tkComment]->SetForeground(0x808080);
  FAttributes[tkKey]->SetStyle(fsBold);
  FAttributes[tkLabel]->SetStyle(fsBold);
  FAttributes[tkNumber]->SetForeground(0xFF6F66);
  FAttributes[UiFormulaHighlighter::tkString]->SetForeground(0xFF6F66);
  FAttributes[tkPredefined]->SetForeground(0x139D16);
  FAttributes[tkParameter]->SetForeground(0x5154B8);
  FAttributes[tkFunction]->SetForeground(0xFF6F66);
  FAttributes[tkDirective]->SetForeground(0x139D16);
  FAttributes[tkInvalid]->SetForeground(0x00FFFF);
  FAttributes[tkInvalid]->SetBackground(0x0000FF);
}

// Reading and writing share this loop: the current value goes in and whatever the serializer
// returns is set. The keys join the attribute's name and a suffix, for example "CommentStyle" or
// "KeyForeColor".
void TSynKorvexalinthAttributes::Serialize(TSettingSerializer* Serializer) {
  for (size_t I = 0; I < AttributeNames.size(); ++I) {
    TSynHighlighterAttributes& A = *FAttributes[I];
    const std::string Name = A.GetName();
    A.SetStyle(static_cast<TFontStyles>(Serializer->SerializeIntegerValue(Name + "Style", A.GetStyle())));
    A.SetForeground(static_cast<TColor>(
        Serializer->SerializeIntegerValue(Name + "ForeColor", static_cast<int32_t>(A.GetForeground()))));
    A.SetBackground(static_cast<TColor>(
        Serializer->SerializeIntegerValue(Name + "BackColor", static_cast<int32_t>(A.GetBackground()))));
  }
}

// --- TSynKorvexalinthSyn ---------------------------------------------------------------

TSynKorvexalinthSyn::TSynKorvexalinthSyn(TComponent* Owner)
    : TSynCustomHighlighter(Owner), FAttributes(std::make_unique<TSynKorvexalinthAttributes>()) {
  // The attributes object stays the owner of its attributes: the highlighter
  // registers them, and frees them only by freeing the object it made.
  for (int32_t K = 0; K < tkNull; ++K) {
    TSynHighlighterAttributes* A = FAttributes->GetAttribute(static_cast<TTokenKind>(K));
    AddAttribute(A);
    // A changed colour or style is passed on through DefHighlightChange.
    A->OnChange = TNotifyEvent(this, &TSynKorvexalinthSyn::DefHighlightChange);
  }
}

TSynKorvexalinthSyn::~TSynKorvexalinthSyn() {
  // The attributes are destroyed only after this body has run, so the handlers bound to this
  // object are removed before it goes.
  for (int32_t K = 0; K < tkNull; ++K) FAttributes->GetAttribute(static_cast<TTokenKind>(K))->OnChange = nullptr;
}

TSynHighlighterAttributes* TSynKorvexalinthSyn::GetDefaultAttribute(int32_t Index) {
  switch (Index) {
    case SYN_ATTR_COMMENT:
      return FAttributes->GetAttribute(tkComment);
    case SYN_ATTR_IDENTIFIER:
      return FAttributes->GetAttribute(tkIdentifier);
    case SYN_ATTR_KEYWORD:
      return FAttributes->GetAttribute(tkKey);
    case SYN_ATTR_STRING:
      return FAttributes->GetAttribute(UiFormulaHighlighter::tkString);
    case SYN_ATTR_WHITESPACE:
      return FAttributes->GetAttribute(tkSpace);
    default:
      return nullptr;
  }
}

// Sets the state in which the next line starts. A value outside the enumeration falls back to
// rsOutside, so the switch in ScanNextToken always finds a valid state.
void TSynKorvexalinthSyn::SetRangeState(int32_t Value) {
  FRange = Value >= rsOutside && Value <= rsCompressed ? static_cast<TRangeState>(Value) : rsOutside;
}

// The current token is the half-open span from FTokenStart up to, but not including, FRun.
std::string TSynKorvexalinthSyn::GetTokenText() const {
  return std::string(FLine.substr(static_cast<size_t>(FTokenStart), static_cast<size_t>(FRun - FTokenStart)));
}

TSynHighlighterAttributes* TSynKorvexalinthSyn::GetTokenAttribute() const {
  return FAttributes->GetAttribute(FTokenKind);
}

void TSynKorvexalinthSyn::SetFileKind(TSynKxFileType Value) {
  if (Value == FFileKind) return;
  FFileKind = Value;
  // The file kind alters the kinds reported for the same text, so a real change is announced like
  // a change of attributes.
  DefHighlightChange(this);
}

void TSynKorvexalinthSyn::SetLineText(std::string_view Text, int32_t LineNumber) {
  FLine = Text;
  FLineNumber = LineNumber;
  FRun = 0;
  // The first token of a line follows no token of its own line.
  FTokenKind = tkNull;
  // The first token is available as soon as the text is set; the range state must therefore be
  // right before SetLineText is called.
  ScanNextToken();
}

// The scanners work on locals: a store to a member through this may alias
// the line's bytes (char aliases anything), which would make every loop
// reload them.
[[gnu::always_inline]] inline void TSynKorvexalinthSyn::ScanFormula() {
  const char* const L = FLine.data();
  const int32_t N = static_cast<int32_t>(FLine.size());
  // The byte at I, 0 past the line's end (a zero byte ends the line too).
  auto B = [L, N](int32_t I) -> unsigned char { return I < N ? static_cast<unsigned char>(L[I]) : 0; };
  int32_t R = FRun;
  switch (CharClasses[B(R)]) {
    case ccNull:
      // FRun stays where it is, so further calls keep returning tkNull.
      FTokenKind = tkNull;
      return;
    case ccSpace:
      FTokenKind = tkSpace;
      ++R;
      while (CharFlags[B(R)] & cfBlank) ++R;
      break;
    case ccLineFeed:
      FTokenKind = tkSpace;
      ++R;
      break;
    case ccReturn:
      FTokenKind = tkSpace;
      ++R;
      // A carriage return and the line feed after it form one token.
      if (B(R) == '\n') ++R;
      break;
    case ccIdentifier:
      R = ScanIdentifier(R);
      break;
    case ccNumber: {
      while (B(R) == '.' || (CharFlags[B(R)] & cfDigit)) ++R;
      if (B(R) == 'e' || B(R) == 'E') {
        // The exponent counts only when a digit follows, after an optional sign. "1e-5" is one
        // number, while "2em" gives the number "2" and leaves "em" to be scanned as an identifier.
        int32_t P = R + 1;
        if (B(P) == '+' || B(P) == '-') ++P;
        if (CharFlags[B(P)] & cfDigit) {
          while (CharFlags[B(P)] & cfDigit) ++P;
          R = P;
        }
      }
      FTokenKind = tkNumber;
      break;
    }
    case ccPredefined:
      R = ScanIdentifier(R + 1);
      // Set after the call, because ScanIdentifier stores a kind of its own; a keyword after "#"
      // is thus still shown as predefined. The parameter case below depends on the same order.
      FTokenKind = tkPredefined;
      break;
    case ccParameter:
      R = ScanIdentifier(R + 1);
      FTokenKind = tkParameter;
      break;
    case ccString:
      // Scanning starts behind the opening quote, which would otherwise be taken for the closing
      // one.
      R = ScanString(R + 1);
      break;
    case ccDirective:
      // The directive stops before a comma, which becomes a token of its own, or at the line's
      // end.
      FTokenKind = tkDirective;
      while (B(R) != '\0' && B(R) != ',' && B(R) != '\n' && B(R) != '\r') ++R;
      break;
    case ccComment:
      FTokenKind = tkComment;
      while (B(R) != '\0' && B(R) != '\n' && B(R) != '\r') ++R;
      break;
    case ccCloseBrace:
      FTokenKind = tkSymbol;
      ++R;
      // The entry ends here; what follows on the line is scanned by ScanOutside.
      FRange = rsOutside;
      break;
    case ccColon:
      ++R;
      // Two colons start the compressed data, which lasts until a closing brace, possibly many
      // lines later. The colon directly after a name that is no keyword does not get here, as
      // ScanIdentifier takes it into the label.
      if (B(R) == ':') {
        ++R;
        FTokenKind = tkSymbol;
        FRange = rsCompressed;
      } else {
        FTokenKind = tkInvalid;
      }
      break;
    case ccInvalid:
      // With a UTF-8 code page no byte leads a two-byte character.
      FTokenKind = tkInvalid;
      ++R;
      break;
    case ccSymbol:
      FTokenKind = tkSymbol;
      ++R;
      break;
  }
  FRun = R;
}

void TSynKorvexalinthSyn::ScanNextToken() {
  FTokenStart = FRun;
  // Inside an entry body, where nearly every token is: tested first.
  if (FRange == rsFormula) [[likely]] {
    ScanFormula();
    // Only the reported kind is mapped; positions and range states are the same for both file
    // kinds. Tokens outside a body are not mapped, since ScanOutside must recognise tkKey as the
    // previous token.
    if (FFileKind == ftParameters) FTokenKind = ParameterFileKinds[FTokenKind];
    return;
  }
  switch (FRange) {
    case rsOutside:
      ScanOutside();
      break;
    case rsFormulaString:
      // An empty line leaves the state alone, so the string goes on in the line after it.
      if (At(FRun) == '\0') {
        FTokenKind = tkNull;
        break;
      }
      // Must come before ScanString, which sets rsFormulaString again when this line too ends in a
      // backslash. In the reverse order that continuation would be lost.
      FRange = rsFormula;
      FRun = ScanString(FRun);
      break;
    case rsCompressed:
      ScanCompressed();
      break;
    case rsFormula:
      break;
  }
}

void TSynKorvexalinthSyn::ScanOutside() {
  // FTokenKind still holds the kind of the token before, and must be read before it is
  // overwritten. SetLineText resets it to tkNull, so a header is recognised only within one line.
  const TTokenKind Previous = FTokenKind;
  const char C = At(FRun);
  if (C == '\0') {
    FTokenKind = tkNull;
    return;
  }
  if (C == '{') {
    ++FRun;
    // A brace opens a body only directly after an entry name; any other brace is a comment token
    // of one character.
    if (Previous == tkEntry) {
      FTokenKind = tkSymbol;
      FRange = rsFormula;
    } else {
      FTokenKind = tkComment;
    }
    return;
  }
  // The rest of the line up to its end (or an embedded zero character).
  const std::string_view Rest = FLine.substr(static_cast<size_t>(FRun));
  // Without a zero character find returns npos, the largest value, and the minimum is the length
  // of the rest.
  const size_t End = std::min(Rest.find('\0'), Rest.size());
  const size_t Brace = Rest.substr(0, End).find('{');
  if (Brace == std::string_view::npos) {
    FRun += static_cast<int32_t>(End);
    FTokenKind = tkComment;
    return;
  }
  TEntryIdentifierResult Kind = eiEntry;
  // After the word "class" the text up to the brace is the entry name, without asking again.
  // "class Foo {" thus gives the key "class", the entry " Foo " and the symbol "{", which starts
  // the body.
  if (Previous != tkKey)
    Kind = IdentifyEntryHeader(Rest, static_cast<int32_t>(Brace) + 1);
  switch (Kind) {
    case eiEntry:
      FRun += static_cast<int32_t>(Brace);
      FTokenKind = tkEntry;
      break;
    case eiClass: {
      // The word "class": up to the first blank or tab after its second
      // character.
      size_t I = 2;
      while (I < Brace && Rest[I] != ' ' && Rest[I] != '\t') ++I;
      FRun += static_cast<int32_t>(I);
      FTokenKind = tkKey;
      break;
    }
    default:
      // The token runs past the brace to the line's end, so a line that is no header cannot open a
      // body.
      FRun += static_cast<int32_t>(End);
      FTokenKind = tkComment;
      break;
  }
}

// Scans a name from R, sets FTokenKind and returns the position behind the token; the caller
// stores it in FRun. R may stand on a character that starts no name, as after a lone "@", and the
// run is then empty.
int32_t TSynKorvexalinthSyn::ScanIdentifier(int32_t R) {
  const char* const L = FLine.data();
  const int32_t N = static_cast<int32_t>(FLine.size());
  auto B = [L, N](int32_t I) -> unsigned char { return I < N ? static_cast<unsigned char>(L[I]) : 0; };
  const int32_t RunStart = R;
  int32_t Hash = 0;
  while (CharFlags[B(R)] & cfLetter) Hash += CharHashes[B(R++)];
  const bool Key = IsKeyword(FLine.substr(static_cast<size_t>(RunStart), static_cast<size_t>(R - RunStart)), Hash);
  while (CharFlags[B(R)] & cfIdent) ++R;
  // A keyword ends here, so a colon or blanks after it are left to the next token.
  if (Key) {
    FTokenKind = tkKey;
    return R;
  }
  FTokenKind = tkIdentifier;
  if (B(R) == ':') {
    FTokenKind = tkLabel;
    return R + 1;
  }
  while (B(R) == ' ' || B(R) == '\t') ++R;
  // The blanks skipped to look for the parenthesis stay in the token, whether or not one is found:
  // "sin (x)" gives the function "sin " and then the symbol "(".
  if (B(R) == '(') FTokenKind = tkFunction;
  return R;
}

// R is behind the opening quote, or at the start of a line that continues a string. Returns the
// position behind the closing quote, or the line's end; a string left open without a trailing
// backslash ends with its line.
int32_t TSynKorvexalinthSyn::ScanString(int32_t R) {
  const char* const L = FLine.data();
  const int32_t N = static_cast<int32_t>(FLine.size());
  auto B = [L, N](int32_t I) -> unsigned char { return I < N ? static_cast<unsigned char>(L[I]) : 0; };
  FTokenKind = UiFormulaHighlighter::tkString;
  for (;;) {
    const unsigned char C = B(R);
    if (C == '\0') return R;
    ++R;
    if (C == '"') return R;
    if (C == '\\') {
      while (B(R) == ' ' || B(R) == '\t') ++R;
      // Nothing but blanks followed the backslash: the string continues on the next line, which
      // ScanNextToken learns from FRange.
      if (B(R) == '\0') {
        FRange = rsFormulaString;
        return R;
      }
      // The character after the backslash is skipped unseen, so an escaped quote does not end the
      // string.
      ++R;
    }
  }
}

// Nothing inside compressed data is interpreted except the closing brace. A line without one is a
// single identifier token and keeps the state; with one, the data up to and including the brace is
// a single symbol token.
void TSynKorvexalinthSyn::ScanCompressed() {
  if (At(FRun) == '\0') {
    FTokenKind = tkNull;
    return;
  }
  while (At(FRun) != '\0' && At(FRun) != '}') ++FRun;
  if (At(FRun) == '}') {
    ++FRun;
    FTokenKind = tkSymbol;
    FRange = rsOutside;
  } else {
    FTokenKind = tkIdentifier;
  }
}
