#include "entries/CompEntries.h"

#include <algorithm>

#include "general/CommonUtils.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsBlankOrTab(char C) { return C == ' ' || C == '\t'; }
bool IsLineEndChar(char C) { return C == '\r' || C == '\n'; }
bool IsAsciiLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
char UpCase(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

// Steps over one line end at I (CR LF and LF CR count as one).
size_t SkipLineEnd(std::string_view B, size_t I) {
  if (I >= B.size() || !IsLineEndChar(B[I])) return I;
  const char C = B[I++];
  if (I < B.size() && IsLineEndChar(B[I]) && B[I] != C) ++I;
  return I;
}

size_t FindLineEnd(std::string_view B, size_t I) {
  while (I < B.size() && !IsLineEndChar(B[I])) ++I;
  return I;
}

bool ContainsText(std::string_view Text, std::string_view Sub) {
  return UpperCase(Text).find(UpperCase(Sub)) != std::string::npos;
}

// The value after "Key =" starting at I: lines that end in a backslash (and
// hold no quote) are joined without it and without the next line's leading
// white space; the value stops at its first quote or at the line end.
std::string AssembleValue(std::string_view B, size_t I) {
  std::string Value;
  for (;;) {
    const size_t End = FindLineEnd(B, I);
    std::string_view Line = B.substr(I, End - I);
    if (Line.find('"') == std::string_view::npos) {
      size_t Last = Line.size();
      while (Last > 0 && IsBlankOrTab(Line[Last - 1])) --Last;
      if (Last > 0 && Line[Last - 1] == '\\') {
        Value.append(Line.substr(0, Last - 1));
        // The next line without leading characters up to the blank; a
        // continuation that runs off the body gives no value.
        I = End;
        while (I < B.size() && static_cast<unsigned char>(B[I]) <= ' ') ++I;
        if (I >= B.size()) return std::string();
        continue;
      }
    }
    const size_t Quote = Line.find('"');
    Value.append(Line.substr(0, Quote == std::string_view::npos ? Line.size() : Quote));
    return Value;
  }
}

}  // namespace

// --- Headers, names and references --------------------------------------------

namespace {

// Prefix, trimmed of characters up to the blank, is "CLASS" in any case.
// Read from its end, so only the blanks behind the previous word are looked at.
bool IsClassPrefix(std::string_view Prefix) {
  auto IsSpace = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  size_t End = Prefix.size();
  while (End > 0 && IsSpace(Prefix[End - 1])) --End;
  if (End < 5 || !SameText(Prefix.substr(End - 5, 5), "CLASS")) return false;
  for (size_t I = End - 5; I > 0; --I)
    if (!IsSpace(Prefix[I - 1])) return false;
  return true;
}

}  // namespace

namespace {

std::string_view TrimView(std::string_view Text) {
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  return Text;
}

// The parse itself, on views into the line: the highlighter asks for the
// kind of every header line it paints, and a view never allocates.
TEntryIdentifierResult IdentifyHeaderViews(std::string_view Line, int32_t BracePos, std::string_view& Name,
                                           std::string_view& BaseClassName, int32_t& HeaderPos) {
  Name = {};
  BaseClassName = {};
  HeaderPos = 0;
  if (BracePos < 1 || static_cast<size_t>(BracePos) > Line.size()) return eiInvalid;
  // L(I) is the 1-based character I of the line.
  auto L = [&](int32_t I) { return Line[static_cast<size_t>(I - 1)]; };
  auto Text = [&](int32_t From, int32_t To) {
    return From > To ? std::string_view()
                     : Line.substr(static_cast<size_t>(From - 1), static_cast<size_t>(To - From + 1));
  };

  int32_t I = BracePos - 1;
  while (I > 0 && IsBlankOrTab(L(I))) --I;
  if (I == 0) return eiInvalid;
  // Names never hold a brace (MakeEntryName drops them): a brace ends the
  // look-back as invalid, so a line of braces is scanned in linear time.
  auto IsBrace = [](char C) { return C == '{' || C == '}'; };
  if (L(I) == ')') {
    const int32_t E = I - 1;
    while (I > 0 && L(I) != '(') {
      if (IsBrace(L(I))) return eiInvalid;
      --I;
    }
    if (I <= 1) return eiInvalid;
    BaseClassName = TrimView(Text(I + 1, E));
    --I;
    while (I > 0 && IsBlankOrTab(L(I))) --I;
    if (I == 0) {
      BaseClassName = {};
      return eiInvalid;
    }
  }
  const int32_t E = I;
  while (I > 0 && !IsBlankOrTab(L(I)) && L(I) != '}') {
    if (L(I) == '{') return eiInvalid;
    --I;
  }
  Name = Text(I + 1, E);
  if (IsCommentEntryName(Name)) {
    HeaderPos = I + 1;
    return eiComment;
  }
  // A class header stands alone on its line; anything else before a name
  // (the "}" of the previous entry) is ignored.
  if (IsClassPrefix(Line.substr(0, static_cast<size_t>(I)))) {
    HeaderPos = 1;
    return eiClass;
  }
  HeaderPos = I + 1;
  return eiEntry;
}

}  // namespace

TEntryIdentifierResult IdentifyEntryHeader(std::string_view Line, int32_t BracePos, std::string& Name,
                                           std::string& BaseClassName, int32_t& HeaderPos) {
  std::string_view NameView;
  std::string_view BaseView;
  const TEntryIdentifierResult Result = IdentifyHeaderViews(Line, BracePos, NameView, BaseView, HeaderPos);
  Name.assign(NameView);
  BaseClassName.assign(BaseView);
  return Result;
}

TEntryIdentifierResult IdentifyEntryHeader(std::string_view Line, int32_t BracePos, std::string& Name,
                                           std::string& BaseClassName) {
  int32_t HeaderPos;
  return IdentifyEntryHeader(Line, BracePos, Name, BaseClassName, HeaderPos);
}

TEntryIdentifierResult IdentifyEntryHeader(std::string_view Line, int32_t BracePos) {
  std::string_view Name;
  std::string_view BaseClassName;
  int32_t HeaderPos;
  return IdentifyHeaderViews(Line, BracePos, Name, BaseClassName, HeaderPos);
}

std::string MakeEntryHeader(const std::string& Name, const std::string& BaseClassName, TEntryKind Kind) {
  std::string Result(EntryHeaderPrefix[Kind]);
  Result += Name;
  if (!BaseClassName.empty()) Result += "(" + BaseClassName + ")";
  Result += " {\r\n";
  return Result;
}

std::string MakeEntryName(std::string_view Title) {
  std::string Result;
  bool Capital = false;
  for (const char C : Title) {
    switch (C) {
      case '\t':
      case ' ':
      case '(':
      case ')':
      case ':':
      case ';':
      case '{':
      case '}':
        Capital = true;
        break;
      default:
        Result += Capital ? UpCase(C) : C;
        Capital = false;
    }
  }
  return Result.empty() ? std::string("Default") : Result;
}

void SplitEntryReference(const std::string& Reference, std::string& FileName, std::string& EntryName) {
  const int32_t P = LastPos(":", Reference);
  if (P == 0) {
    FileName.clear();
    EntryName = Reference;
    return;
  }
  FileName = Reference.substr(0, static_cast<size_t>(P - 1));
  EntryName = Reference.substr(static_cast<size_t>(P));
}

std::string MakeEntryReference(const std::string& FileName, const std::string& EntryName) {
  return FileName.empty() ? EntryName : FileName + ":" + EntryName;
}

std::string DescribeEntry(const std::string& FileName, const std::string& EntryName, TEntryKind Kind,
                          TEntryDescriptionAudience Audience) {
  const char* Prefix = "";
  if (Kind == ekClass) Prefix = Audience == edaNormalUser ? "plug-in " : "class ";
  return Format("%s'%s' in '%s'", {Prefix, EntryName, PathToDisplay(FileName)});
}

bool IsPlugInFileType(const TFileType* FileType) {
  return FileType != nullptr && FileType == GetFileTypes().GetFileType(fiClass);
}

bool IsCommentEntryName(std::string_view Name) { return SameText(Name, "COMMENT"); }

std::string UnderscoresToBlanks(std::string Text) {
  std::replace(Text.begin(), Text.end(), '_', ' ');
  return Text;
}

// --- TEntryData -----------------------------------------------------------------

TEntryData::TEntryData(IEntryLoader* Collection, int32_t Index, std::string Name, std::string BaseClassName,
                       TEntryKind Kind, int32_t HeaderStart, int32_t BodyStart, int32_t BodyLength,
                       int32_t BodyLine, int32_t BodyColumn)
    : FCollection(Collection),
      FBodyStart(BodyStart),
      FBodyLength(BodyLength),
      FName(std::move(Name)),
      FHeaderStart(HeaderStart),
      FIndex(Index),
      FKind(Kind),
      FBaseClassName(std::move(BaseClassName)),
      FBodyLine(BodyLine),
      FBodyColumn(BodyColumn) {}

std::string_view TEntryData::GetTextView() {
  if (!FDataLoaded && FCollection != nullptr) FCollection->LoadEntryText(*this);
  return FData;
}

const char* TEntryData::GetText() { return GetTextView().data(); }

int32_t TEntryData::GetTextLength() { return static_cast<int32_t>(GetTextView().size()); }

void TEntryData::SetData(std::string Body, bool Compressed) {
  FData = std::move(Body);
  FDataLoaded = true;
  FCompressed = Compressed;
}

void TEntryData::UnloadText() {
  FData = std::string();
  FDataLoaded = false;
}

// The scan: a ";" comment runs to the line end and hides everything in it.
// Sections are found by their label, the letters directly before a ":"; a
// section runs to the next ":". Inside one, Key matches wherever its letters
// stand (no word boundary) when "=" follows it.
std::string TEntryData::FindSetting(std::string_view Key, std::span<const std::string_view> Sections,
                                    std::vector<std::string>* Values) {
  std::string Result;
  if (Values != nullptr) Values->clear();
  if (Key.empty()) return Result;
  const std::string_view B = GetTextView();
  const size_t N = B.size();
  const char First = UpCase(Key[0]);
  size_t I = 0;
  for (;;) {
    // Label search.
    while (I < N && B[I] != ':') {
      if (B[I] == ';') {
        I = FindLineEnd(B, I);
      } else {
        ++I;
      }
    }
    if (I >= N) return Result;
    size_t LabelStart = I;
    while (LabelStart > 0 && IsAsciiLetter(B[LabelStart - 1])) --LabelStart;
    const std::string_view Label = B.substr(LabelStart, I - LabelStart);
    ++I;
    if (std::none_of(Sections.begin(), Sections.end(),
                     [&](std::string_view S) { return SameText(S, Label); }))
      continue;
    // Inside a matching section, up to the next ":".
    while (I < N && B[I] != ':') {
      const char C = B[I];
      if (C == ';') {
        I = FindLineEnd(B, I);
        continue;
      }
      if (UpCase(C) != First) {
        ++I;
        continue;
      }
      if (I + Key.size() >= N) return Result;
      size_t K = 1;
      while (K < Key.size() && UpCase(B[I + K]) == UpCase(Key[K])) ++K;
      if (K < Key.size()) {
        ++I;
        continue;
      }
      const size_t AfterKey = I + Key.size();
      size_t J = AfterKey;
      while (J < N && IsBlankOrTab(B[J])) ++J;
      if (J >= N || B[J] != '=') {
        I = AfterKey;
        continue;
      }
      ++J;
      while (J < N && IsBlankOrTab(B[J])) ++J;
      if (J < N && B[J] == '"') ++J;
      Result = AssembleValue(B, J);
      if (Result.empty()) Result = FName;
      if (Values == nullptr) return Result;
      Values->push_back(Result);
      I = AfterKey;
    }
  }
}

const std::string& TEntryData::GetTitle() {
  if (FTitle.empty()) {
    FTitle = FindSetting("TITLE", TitleSections);
    FHasTitle = !FTitle.empty();
    if (!FHasTitle) FTitle = FName;
  }
  return FTitle;
}

bool TEntryData::HasTitle() {
  if (FTitle.empty()) GetTitle();
  return FHasTitle;
}

const std::string& TEntryData::GetAuthor() {
  static constexpr std::array<std::string_view, 1> Fractal = {"FRACTAL"};
  if (!FAuthorRead) {
    FAuthor = FindSetting("AUTHOR", Fractal);
    if (FAuthor.empty()) {
      const std::string Credits = FindSetting("CREDITS", Fractal);
      const size_t P = Credits.find(';');
      if (P != std::string::npos) FAuthor = Credits.substr(0, P);
    }
    FAuthorRead = true;
  }
  return FAuthor;
}

TDateTime TEntryData::GetCreationDate() {
  static constexpr std::array<std::string_view, 1> Fractal = {"FRACTAL"};
  if (FCreationDate > 0) return FCreationDate;
  TDateTime Date = 0;
  try {
    const std::string Credits = FindSetting("CREDITS", Fractal);
    if (!Credits.empty()) {
      // "author;month/day/year;..."
      const size_t P = Credits.find(';');
      if (P != std::string::npos) {
        std::string Rest = Credits.substr(P + 1);
        const size_t Q = Rest.find(';');
        if (Q != std::string::npos) Rest.resize(Q);
        Date = StrToDateMDY(Trim(Rest));
      }
    } else {
      const std::string Created = FindSetting("CREATED", Fractal);
      if (!Created.empty()) Date = EnglishTextToDate(Created);
    }
  } catch (const Exception&) {
    Date = 0;
  }
  FCreationDate = Date;
  return FCreationDate;
}

TFormulaRating TEntryData::GetRating() {
  static constexpr std::array<std::string_view, 1> Default = {"DEFAULT"};
  if (!FRatingRead) {
    const std::string Value = FindSetting("RATING", Default);
    if (SameText(Value, "recommended")) {
      FRating = frRecommended;
    } else if (SameText(Value, "average")) {
      FRating = frAverage;
    } else if (SameText(Value, "notRecommended")) {
      FRating = frNotRecommended;
    } else {
      FRating = frUnrated;
    }
    FRatingRead = true;
  }
  return FRating;
}

// The ";" lines at the top of the body, then the trailing ";" comments of the
// lines that follow, up to the first line without one. CR, LF, CR LF and
// LF CR each end one line, as everywhere else in entry files.
const std::string& TEntryData::GetComment() {
  if (FCommentRead) return FCommentText;
  const std::string_view B = GetTextView();
  const size_t N = B.size();
  std::string Result;
  bool FirstLine = true;
  size_t I = 0;
  for (;;) {
    while (I < N && IsBlankOrTab(B[I])) ++I;
    if (I >= N || IsLineEndChar(B[I])) break;
    if (B[I] != ';') {
      const size_t End = FindLineEnd(B, I);
      const size_t Semicolon = B.substr(I, End - I).find(';');
      if (Semicolon == std::string_view::npos) break;
      I += Semicolon;
    }
    ++I;  // the ";"
    while (I < N && IsBlankOrTab(B[I])) ++I;
    const size_t End = FindLineEnd(B, I);
    if (!FirstLine) Result += "\r\n";
    Result.append(B.substr(I, End - I));
    FirstLine = false;
    I = SkipLineEnd(B, End);
  }
  FCommentText = Result;
  FCommentRead = true;
  return FCommentText;
}

bool TEntryData::ReferencesSetting(std::string_view Key, std::string_view Text) {
  if (Text.empty()) return true;
  std::vector<std::string> Values;
  FindSetting(Key, ReferenceSections, &Values);
  return std::any_of(Values.begin(), Values.end(), [&](const std::string& V) { return ContainsText(V, Text); });
}

bool TEntryData::ReferencesEntry(std::string_view Text) { return ReferencesSetting("ENTRY", Text); }

bool TEntryData::ReferencesFile(std::string_view Text) { return ReferencesSetting("FILENAME", Text); }
