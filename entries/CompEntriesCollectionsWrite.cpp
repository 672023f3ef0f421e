// Writing and editing entries of a collection: append, delete, copy and
// retitle, each one complete change of the source followed by a rescan.

#include <cassert>
#include <string_view>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntryCompression.h"
#include "platform/rtl/StringList.h"

namespace {

bool IsTrailingSpace(char C) { return C == '\t' || C == '\n' || C == '\r' || C == ' '; }
bool EntriesCollectionsWriteIsBlankOrTab(char C) { return C == ' ' || C == '\t'; }

bool EndsWithCrLf(const std::string& Body) {
  return Body.size() >= 2 && Body[Body.size() - 2] == '\r' && Body.back() == '\n';
}

// The closing piece: "}" on a line of its own, followed by CR LF.
const char* EntryEnd(const std::string& Body) { return EndsWithCrLf(Body) ? "}\r\n" : "\r\n}\r\n"; }

constexpr char Separator[] = "\r\n\r\n";

std::string ReadWholeStream(TStream& Stream) {
  Stream.Seek(0, soBeginning);
  std::string Result;
  char Block[65536];
  for (;;) {
    const int64_t N = Stream.Read(Block, sizeof Block);
    if (N <= 0) break;
    Result.append(Block, static_cast<size_t>(N));
  }
  return Result;
}

bool IsBlankText(std::string_view Text) { return Trim(Text).empty(); }

// The last character other than blanks and tabs is a backslash.
bool EndsWithBackslash(std::string_view Text) {
  size_t N = Text.size();
  while (N > 0 && EntriesCollectionsWriteIsBlankOrTab(Text[N - 1])) --N;
  return N > 0 && Text[N - 1] == '\\';
}

std::string WithoutComment(const std::string& Line) { return Line.substr(0, Line.find(';')); }

// The label line keeps its text up to and including the label's colon; the
// title line follows, then the rest of the label line when it is not blank.
void InsertAfterLabel(std::vector<std::string>& Lines, size_t LabelLine, size_t LabelEnd,
                      const std::string& TitleLine) {
  std::string Rest = Lines[LabelLine].substr(LabelEnd);
  Lines[LabelLine].resize(LabelEnd);
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(LabelLine) + 1, TitleLine);
  if (!IsBlankText(Rest)) Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(LabelLine) + 2, std::move(Rest));
}

// Rewrites the quoted TITLE of the first title section, or inserts a title
// line after its label, or appends "default:" and a title line. False, with
// Lines in an undefined state, when the old quoted value is never closed.
// Positions are bytes; only ASCII letters are upper-cased, so they match.
bool RewriteTitle(std::vector<std::string>& Lines, const std::string& Title) {
  static constexpr std::string_view Labels[] = {"FRACTAL:", "GRADIENT:", "ALPHA:", "OPACITY:", "DEFAULT:"};
  const std::string TitleLine = "  title=\"" + Title + "\"";
  bool Found = false;
  size_t LabelLine = 0, LabelEnd = 0;
  for (size_t L = 0; L < Lines.size(); ++L) {
    // Quotes are not considered: a ";" anywhere ends what is looked at.
    std::string Copy = WithoutComment(Lines[L]);
    size_t Offset = 0;
    const auto Drop = [&](size_t N) {
      Copy.erase(0, N);
      Offset += N;
    };
    if (Found && Copy.find(':') != std::string::npos) {
      InsertAfterLabel(Lines, LabelLine, LabelEnd, TitleLine);
      return true;
    }
    if (!Found) {
      const std::string Upper = UpperCase(Copy);
      for (std::string_view Label : Labels) {
        const size_t P = Upper.find(Label);
        if (P == std::string::npos) continue;
        Drop(P + Label.size());
        LabelLine = L;
        LabelEnd = Offset;
        Found = true;
        break;
      }
      if (!Found) continue;
    }
    const size_t P = UpperCase(Copy).find("TITLE");
    if (P == std::string::npos) continue;
    Drop(P + 5);
    while (!Copy.empty() && EntriesCollectionsWriteIsBlankOrTab(Copy[0])) Drop(1);
    if (Copy.empty() || Copy[0] != '=') continue;
    Drop(1);
    while (!Copy.empty() && EntriesCollectionsWriteIsBlankOrTab(Copy[0])) Drop(1);
    if (Copy.empty() || Copy[0] != '"') continue;
    Drop(1);
    const size_t QuoteLine = L;
    const size_t ValueStart = Offset;
    size_t Current = L;
    // A value continued by trailing backslashes: its lines go.
    while (Copy.find('"') == std::string::npos && (IsBlankText(Copy) || EndsWithBackslash(Copy))) {
      if (Current == QuoteLine) {
        Lines[Current].resize(ValueStart);
        ++Current;
      } else {
        Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(Current));
      }
      Offset = 0;
      if (Current >= Lines.size()) return false;
      Copy = WithoutComment(Lines[Current]);
    }
    const size_t Quote = Copy.find('"');
    if (Quote != std::string::npos) Lines[Current].erase(Offset, Quote + 1);
    if (Current != QuoteLine && Lines[Current].empty())
      Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(Current));
    Lines[QuoteLine].insert(ValueStart, Title + "\"");
    return true;
  }
  if (!Found) {
    Lines.push_back("default:");
    Lines.push_back(TitleLine);
  } else {
    InsertAfterLabel(Lines, LabelLine, LabelEnd, TitleLine);
  }
  return true;
}

bool HasParExtension(const std::string& FileName) {
  return FileName.size() >= 4 && SameText(std::string_view(FileName).substr(FileName.size() - 4), ".par");
}

}  // namespace

void TEntryCollection::AppendEntry(TStream& Text, const std::string& Name, const std::string& BaseClassName,
                                   TEntrySaveCompression Compression, TEntryKind Kind) {
  assert(Compression != ecKeepCompression && "a new body is stored compressed or not");
  // Everything that can fail on the body happens before the header is
  // written, so a failure never leaves a header without its entry.
  std::string Body = ReadWholeStream(Text);
  ConvertToEntryCodePage(Body);
  if (Compression == ecCompressed) CompressText(Body);
  const std::string Header = MakeEntryHeader(Name, BaseClassName, Kind);
  const char* End = EntryEnd(Body);

  TEntryWriteGuard WriteLock(*this);
  {
    TEntrySourceStream Stream = GetStream(esAppend);
    // Trailing tabs, line ends and blanks go; one empty line then separates
    // the last entry from the new one. A file of nothing else is emptied.
    const int64_t Size = Stream->GetSize();
    int64_t Keep = Size;
    while (Keep > 0) {
      char Tail[16];
      const int64_t N = std::min<int64_t>(16, Keep);
      Stream->Seek(Keep - N, soBeginning);
      Stream->ReadBuffer(Tail, N);
      int64_t K = N;
      while (K > 0 && IsTrailingSpace(Tail[K - 1])) --K;
      Keep -= N - K;
      if (K > 0) break;
    }
    if (Keep != Size) Stream->SetSize(Keep);
    Stream->Seek(0, soEnd);
    if (Keep > 0) Stream->WriteBuffer(Separator, 4);
    Stream->WriteBuffer(Header.data(), static_cast<int64_t>(Header.size()));
    Stream->WriteBuffer(Body.data(), static_cast<int64_t>(Body.size()));
    Stream->WriteBuffer(End, static_cast<int64_t>(std::char_traits<char>::length(End)));
  }
  Rescan();
}

void TEntryCollection::DeleteEntry(int32_t Index) {
  TEntryWriteGuard WriteLock(*this);
  Scan();
  TEntryData* Entry = GetEntry(Index);
  const int64_t Start = Entry->GetHeaderStart();
  const int64_t Next = Index + 1 < GetCount() ? FEntries[static_cast<size_t>(Index) + 1]->GetHeaderStart() : -1;
  {
    TEntrySourceStream Stream = GetStream(esUpdate);
    if (Next >= 0) {
      // The tail moves down before the file is cut, so a failure in between
      // leaves every byte of it in the file.
      const int64_t Size = Stream->GetSize();
      std::string Tail(static_cast<size_t>(std::max<int64_t>(0, Size - Next)), '\0');
      Stream->Seek(Next, soBeginning);
      Stream->ReadBuffer(Tail.data(), static_cast<int64_t>(Tail.size()));
      Stream->Seek(Start, soBeginning);
      Stream->WriteBuffer(Tail.data(), static_cast<int64_t>(Tail.size()));
      Stream->SetSize(Start + static_cast<int64_t>(Tail.size()));
    } else {
      Stream->SetSize(Start);
    }
  }
  Rescan();
}

void TEntryCollection::CopyEntryAs(TEntryData& Entry, const std::string& NewName, TEntryKind Kind,
                                   TEntryCopyCompression Compression) {
  std::string Body;
  std::string BaseClassName;
  bool Compressed;
  {
    // The source's lock alone: the target is locked only after it is left.
    auto* Source = dynamic_cast<TEntryCollection*>(Entry.GetCollection());
    TEntryReadGuard SourceGuard;
    if (Source != nullptr) SourceGuard = TEntryReadGuard(*Source);
    Body.assign(Entry.GetText(), static_cast<size_t>(Entry.GetTextLength()));
    Compressed = Entry.GetCompressed();
    BaseClassName = Entry.GetBaseClassName();
  }
  if (Compression == ecKeepCompression) Compression = Compressed ? ecCompressed : ecUncompressed;
  TMemoryStream Text;
  Text.WriteBuffer(Body.data(), static_cast<int64_t>(Body.size()));
  // The unique name and the append under one hold, so two copies of one
  // name never end up with the same name.
  TEntryReadGuard Guard(*this);
  const std::string Name = MakeUniqueName(NewName);
  AppendEntry(Text, Name, BaseClassName, Compression, Kind);
}

void TEntryCollection::CopyEntry(TEntryData& Entry, TEntryCopyCompression Compression) {
  const std::string Name = Entry.GetName();
  CopyEntryAs(Entry, Name, Entry.GetKind(), Compression);
}

void TEntryCollection::CopyEntryAsName(TEntryData& Entry, const std::string& NewName,
                                       TEntryCopyCompression Compression) {
  CopyEntryAs(Entry, NewName, Entry.GetKind(), Compression);
}

std::string TEntryCollection::MakeUniqueName(const std::string& Name) {
  TEntryReadGuard Guard(*this);
  if (IndexOfEntry(Name) < 0) return Name;
  for (int32_t I = 1;; ++I) {
    std::string Candidate = Name + IntToStr(I);
    if (IndexOfEntry(Candidate) < 0) return Candidate;
  }
}

void TEntryCollection::SetEntryTitle(int32_t Index, const std::string& Title) {
  if (auto* File = dynamic_cast<TEntryFile*>(this); File != nullptr && HasParExtension(File->GetFileName()))
    return;
  TEntryWriteGuard WriteLock(*this);
  Scan();
  TEntryData* Entry = GetEntry(Index);
  LoadEntryText(*Entry);
  const std::string Name = Entry->GetName();
  const std::string BaseClassName = Entry->GetBaseClassName();
  const TEntryKind Kind = Entry->GetKind();
  const int64_t Start = Entry->GetHeaderStart();
  const int64_t Next = Index + 1 < GetCount() ? FEntries[static_cast<size_t>(Index) + 1]->GetHeaderStart() : -1;

  TStringList Lines;
  Lines.SetText(Entry->GetTextView());
  std::vector<std::string> Edited;
  for (int32_t I = 0; I < Lines.GetCount(); ++I) Edited.push_back(Lines[I]);
  if (!RewriteTitle(Edited, Title)) return;
  std::string Body;
  for (const std::string& Line : Edited) Body += Line + "\r\n";
  ConvertToEntryCodePage(Body);

  // The bytes of a delete followed by an append, built in memory and put in
  // place whole.
  std::string Content;
  {
    TEntrySourceStream Stream = GetStream(esRead);
    Content = ReadWholeStream(*Stream);
  }
  if (Start > static_cast<int64_t>(Content.size()) || Next > static_cast<int64_t>(Content.size()))
    throw EEntryError(Format("Could not open '%s'", {DescribeSource()}));
  if (Next >= 0) Content.erase(static_cast<size_t>(Start), static_cast<size_t>(Next - Start));
  else Content.resize(static_cast<size_t>(Start));
  while (!Content.empty() && IsTrailingSpace(Content.back())) Content.pop_back();
  if (!Content.empty()) Content += Separator;
  Content += MakeEntryHeader(Name, BaseClassName, Kind);
  Content += Body;
  Content += EntryEnd(Body);
  ReplaceContents(Content);
  Rescan();
}
