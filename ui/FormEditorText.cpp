// The formula editor's rules that need no window: file types, names,
// positions, entry tracking, status texts and writing the text.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "general/GenClassesStreams.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "ui/FormEditor.h"

// The position of each label and pattern pair matters: EditorSaveFilterIndex counts the pairs from
// 1. The first six follow the order of EditorTypes and the seventh takes any file, so a new type
// has to be added at the same place in both lists, and the fallback index 7 moved along.
const char* const EditorSaveFilter =
    "Transformation File (*.kxf)|*.kxf|Fractal Formula File (*.kxm)|*.kxm|Coloring Algorithm File (*.kcl)|*.kcl|"
    "Plug-In Library (*.klb)|*.klb|Parameter File (*.kpr)|*.kpr|Gradient File (*.kgr)|*.kgr|Any File (*.*)|*.*";

namespace {

// The root types the editor knows, in the order of the save filter.
constexpr TFileTypeId EditorTypes[] = {fiTransform, fiFormula, fiColoring, fiClass, fiParameters, fiGradient};

// Folds only the letters A to Z; other bytes pass unchanged, so the result doesn't depend on the
// locale.
char FoldAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

}  // namespace

// A derived type is reduced to its root before the comparison. Null, or a root that isn't in
// EditorTypes, gives nullptr.
const TFileType* EditorRootFileType(const TFileType* FileType) {
  if (FileType == nullptr) return nullptr;
  const TFileType* Root = FileType->GetRootType();
  for (TFileTypeId Id : EditorTypes)
    if (Root->Id == Id) return Root;
  return nullptr;
}

TSynKxFileType EditorHighlightKind(const TFileType* Root) {
  return Root != nullptr && (Root->Id == fiParameters || Root->Id == fiGradient) ? ftParameters : ftFormula;
}

// The result is 1-based: fiTransform at index 0 gives 1 and fiGradient at index 5 gives 6. Null or
// an unknown root selects the last pair, 7.
int32_t EditorSaveFilterIndex(const TFileType* Root) {
  if (Root != nullptr)
    for (size_t I = 0; I < std::size(EditorTypes); ++I)
      if (Root->Id == EditorTypes[I]) return static_cast<int32_t>(I) + 1;
  return 7;
}

bool SameEditorFileName(const std::string& A, const std::string& B) {
  // The sizes must be compared first, because std::equal reads as many characters from B as A has.
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return FoldAscii(X) == FoldAscii(Y); });
}

std::string EditorEntryLookupName(const std::string& Name) {
  constexpr std::string_view Prefix = "class ";
  // Searching backwards from position 0 tests only the start of the name. "class Foo" becomes
  // "Foo", while "Class Foo" stays as it is.
  return Name.rfind(Prefix, 0) == 0 ? Name.substr(Prefix.size()) : Name;
}

namespace {

// The 0-based line and column of Offset in Bytes (CR, LF and CR LF break
// lines, as the text control splits them).
void OffsetToLineColumn(const std::string& Bytes, int32_t Offset, int32_t& Line, int32_t& Column) {
  Line = 0;
  Column = 0;
  // A negative offset counts as 0 and one past the end stops at the end.
  const size_t End = std::min(Bytes.size(), static_cast<size_t>(std::max(Offset, 0)));
  for (size_t I = 0; I < End; ++I) {
    if (Bytes[I] == '\r' || Bytes[I] == '\n') {
      if (Bytes[I] == '\r' && I + 1 < End && Bytes[I + 1] == '\n') ++I;
      ++Line;
      Column = 0;
    } else {
      ++Column;
    }
  }
}

// The text as the entry reader scans it (Windows-1252), so that its offsets
// count the same bytes.
std::string EntryBytes(const std::string& Text) {
  std::string Bytes = Text;
  ConvertToEntryCodePage(Bytes);
  return Bytes;
}

}  // namespace

// Position is written only when the entry is found. Name may carry the "class " prefix, which is
// removed for the lookup.
bool FindEditorEntry(const std::string& Text, const std::string& Name, int32_t& Position) {
  std::unique_ptr<TEntryReader> Reader = TEntryReader::CreateFromText(Text);
  const int32_t Index = Reader->IndexOfEntry(EditorEntryLookupName(Name));
  if (Index < 0) return false;
  int32_t Line = 0, Column = 0;
  // The reader's offset counts converted bytes, so it has to be applied to the converted text and
  // not to Text itself.
  OffsetToLineColumn(EntryBytes(Text), Reader->GetEntry(Index)->GetHeaderStart(), Line, Column);
  Position = PackEditorPosition(Line, Column);
  return true;
}

std::vector<TEditorEntryName> EditorEntryNames(const std::string& Text) {
  std::unique_ptr<TEntryReader> Reader = TEntryReader::CreateFromText(Text);
  // Converted once for all entries; OffsetToLineColumn then counts from the start of the text
  // again for each entry.
  const std::string Bytes = EntryBytes(Text);
  std::vector<TEditorEntryName> Names;
  for (int32_t I = 0; I < Reader->GetCount(); ++I) {
    TEntryData* Entry = Reader->GetEntry(I);
    if (Entry->IsComment()) continue;
    int32_t Line = 0, Column = 0;
    OffsetToLineColumn(Bytes, Entry->GetHeaderStart(), Line, Column);
    Names.push_back({std::string(EntryHeaderPrefix[Entry->GetKind()]) + Entry->GetName(), Line});
  }
  return Names;
}

bool ContainsOutsideComment(std::string_view Line, std::string_view Text) {
  const size_t At = Line.find(Text);
  if (At == std::string_view::npos) return false;
  // Testing the first occurrence is enough: a semicolon before it also stands before every later
  // one. "a } ; }" gives true, "; }" gives false.
  return Line.substr(0, At).find(';') == std::string_view::npos;
}

// Finds the entry the caret is in by scanning upwards for its header. State remembers the header
// line and the line the last scan began at, so a caret moving between them needs no new scan. With
// EntryLine 10 and ScanLine 20, a caret on 15 returns at once, one on 25 scans from 25 down to 20,
// and one on 5 scans down to 0.
TEditorTrackResult TrackEditorEntry(const TSynEditStringList& Lines, int32_t CaretLine, TEditorEntryTracking& State,
                                    std::chrono::milliseconds Budget) {
  TEditorTrackResult Result;
  // A caret below the last line counts as on the last line; an empty list gives -1 and returns the
  // default result.
  const int32_t C = std::min(CaretLine, Lines.GetCount() - 1);
  if (C < 0) return Result;
  if (!(C <= State.EntryLine || C > State.ScanLine)) return Result;
  // A forced full scan (ScanLine -1) reaches line 0 as well.
  const int32_t Lowest = C < State.EntryLine ? 0 : std::max(State.ScanLine, 0);
  // Set before the loop, because a closing brace found there replaces it with -1.
  State.ScanLine = C;
  const auto Start = std::chrono::steady_clock::now();
  bool Hit = false;
  for (int32_t L = C; L >= Lowest; --L) {
    const std::string& Line = Lines.Get(L);
    if (L < C && ContainsOutsideComment(Line, "}")) {
      State.ScanLine = -1;
      break;
    }
    const size_t Brace = Line.find('{');
    if (Brace != std::string::npos && ContainsOutsideComment(Line, "{")) {
      std::string Name, Base;
      const TEntryIdentifierResult Kind = IdentifyEntryHeader(Line, static_cast<int32_t>(Brace) + 1, Name, Base);
      // A brace that opens neither an entry nor a class doesn't end the scan; it goes on with the
      // line above.
      if (Kind == eiEntry || Kind == eiClass) {
        State.EntryLine = L;
        Result.Name = Kind == eiClass ? "class " + Name : Name;
        Hit = true;
        break;
      }
    }
    // Tested after the line's work, so even a budget of zero handles one line.
    if (std::chrono::steady_clock::now() - Start >= Budget) break;
  }
  Result.Show = Lowest == 0 || Hit;
  return Result;
}

std::vector<std::string> EditorStatusTexts(TBufferCoord Caret, bool Modified, bool InsertMode) {
  return {Format(" Row: %d", {Caret.Line}), Format(" Column: %d", {Caret.Char}), Modified ? " Modified" : " Saved",
          InsertMode ? " Insert" : " Overwrite"};
}

// Failures to open or accept the file throw EFOpenError, a failing read throws EReadError. The
// kind and size are checked on the open handle, so they belong to the very file that is read.
std::string ReadEditorFile(const std::string& FileName) {
  const auto CannotOpen = [&](const std::string& Why) {
    return EFOpenError(Format("Cannot open file \"%s\". %s", {FileName, Why}));
  };
  // Without blocking: a pipe is refused below instead of holding the
  // window until something writes to it.
  const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Handle < 0) throw CannotOpen(SysErrorMessage(errno));
  // Closes the handle on every way out, including the throws below.
  struct TClose {
    int Handle;
    ~TClose() { ::close(Handle); }
  } Closer{Handle};
  struct stat Status {};
  if (::fstat(Handle, &Status) != 0) throw CannotOpen(SysErrorMessage(errno));
  // Opening a folder for reading succeeds, so it has to be refused here.
  if (S_ISDIR(Status.st_mode)) throw CannotOpen("It is a folder, not a file.");
  if (!S_ISREG(Status.st_mode)) throw CannotOpen("It is not a file but a device, pipe or socket.");
  const auto TooLarge = [&] {
    return CannotOpen(Format("The file is larger than the formula editor's limit of %d MB.",
                             {static_cast<int32_t>(EditorFileSizeLimit >> 20)}));
  };
  if (Status.st_size > EditorFileSizeLimit) throw TooLarge();
  // Read to its end, not to the size the folder lists: a file may grow
  // meanwhile, and system files list no size.
  std::string Text(static_cast<size_t>(Status.st_size), '\0');
  size_t Length = 0;
  for (;;) {
    // The buffer must have room before each read, since a read of 0 bytes would look like the end
    // of the file. A 100-byte file fills its buffer, grows it to 65536, and the next read returns
    // 0. A file listed with size 0 starts at 65536 as well.
    if (Length == Text.size()) {
      if (static_cast<int64_t>(Text.size()) > EditorFileSizeLimit) throw TooLarge();
      Text.resize(std::max<size_t>(Text.size() * 2, 65536));
    }
    const ssize_t N = ::read(Handle, Text.data() + Length, Text.size() - Length);
    if (N == 0) break;
    if (N < 0) {
      // A signal interrupted the read before any data arrived; try again.
      if (errno == EINTR) continue;
      throw EReadError(Format("Cannot read file \"%s\". %s", {FileName, SysErrorMessage(errno)}));
    }
    Length += static_cast<size_t>(N);
  }
  // The doubled buffer can hold more than the limit without ever being full, so the final length
  // is checked too.
  if (static_cast<int64_t>(Length) > EditorFileSizeLimit) throw TooLarge();
  Text.resize(Length);
  return Text;
}

// The inner block destroys the stream before the file manager is told of the change. If saving or
// committing throws, FileChanged isn't called.
void WriteEditorFile(const TSynEditStringList& Lines, const std::string& Path) {
  {
    TSafeFileStream Stream(Path, fmCreate);
    Lines.SaveToStream(Stream);
    Stream.Commit();
  }
  FileManager()->FileChanged(Path);
}
