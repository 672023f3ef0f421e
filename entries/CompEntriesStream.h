#pragma once
// The character reader over the text of one entry: it folds the line-end
// conventions into one, joins continued lines, tracks the line and column of
// the current character in the entry's file, remembers positions for
// look-ahead and extracts the comment lines at the top of the entry.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TEntryData;
class TEntryStream;
class TStream;

// The first entry of Source, read from its position, or of Text (the bytes
// of an entry file, bodies in Windows-1252) into Stream, through a temporary
// entry reader. EEntryError "No entries available on stream" when there is
// no complete entry. Defined with the entry collections.
void LoadFirstEntryFromStream(TEntryStream& Stream, TStream& Source);
void LoadFirstEntryFromText(TEntryStream& Stream, const std::string& Text);
// The entry EntryName of the file FileName, through the file manager's
// OpenEntry for a plain entry; the file is unlocked and its use released once
// the text is copied. EEntryError "Could not open %s". Defined with the file
// manager.
void LoadEntryFromFile(TEntryStream& Stream, const std::string& FileName, const std::string& EntryName);

// The clipboard's text (UTF-8): false when the clipboard holds no text. The
// reader is the class library's clipboard, reached through the windowing
// services (ReadWindowingClipboardText, general/OrvaneSystem.h; an empty
// clipboard without them), unless another is installed; nullptr reads as an
// empty clipboard. Setting answers the one installed before.
using TClipboardTextReader = bool (*)(std::string& Text);
TClipboardTextReader SetClipboardTextReader(TClipboardTextReader Reader);
bool ReadClipboardText(std::string& Text);
// The clipboard's text converted to the entry code page; EInvalidOperation
// "Clipboard is empty" when there is none. Defined with the entry collections.
std::string ClipboardEntryText();

// The tab size the reader gives a tab: the editor's TabSize setting, 1 to 16.
// Read once per Reset, so a stream keeps one tab size for a whole walk.
int32_t GetEntryTabSize();

class TEntryStream : public TObject {
public:
  // An empty text, already reset: CurrentChar answers #0.
  TEntryStream();
  ~TEntryStream() override = default;
  TEntryStream(const TEntryStream&) = delete;
  TEntryStream& operator=(const TEntryStream&) = delete;

  // The named constructors; T is TEntryStream or a descendant, so a reader
  // built on this one is made the same way.
  // A copy of Len bytes, no entry name, starting at line 0, column 0.
  template <class T = TEntryStream>
  static std::unique_ptr<T> CreateFromBuffer(const void* Buffer, int32_t Len) {
    auto Stream = std::make_unique<T>();
    Stream->SetText("", "", Buffer, Len, 0, 0);
    return Stream;
  }
  // The body of Entry, loaded through its collection under the collection's
  // lock, with the entry's name, base class name and the body's position in
  // its file. Raises what loading the body raises.
  template <class T = TEntryStream>
  static std::unique_ptr<T> CreateFromEntry(TEntryData& Entry) {
    auto Stream = std::make_unique<T>();
    Stream->LoadFromEntry(Entry);
    return Stream;
  }
  // The first entry of Source as by CreateFromEntry.
  template <class T = TEntryStream>
  static std::unique_ptr<T> CreateFromStream(TStream& Source) {
    auto Stream = std::make_unique<T>();
    LoadFirstEntryFromStream(*Stream, Source);
    return Stream;
  }
  // Text holds the bytes of an entry file; its first entry as by CreateFromEntry.
  template <class T = TEntryStream>
  static std::unique_ptr<T> CreateFromText(const std::string& Text) {
    auto Stream = std::make_unique<T>();
    LoadFirstEntryFromText(*Stream, Text);
    return Stream;
  }
  // The entry EntryName of the file FileName, through the file manager.
  template <class T = TEntryStream>
  static std::unique_ptr<T> CreateFromFile(const std::string& FileName, const std::string& EntryName) {
    auto Stream = std::make_unique<T>();
    LoadEntryFromFile(*Stream, FileName, EntryName);
    return Stream;
  }
  // The first entry of the clipboard's text, as by CreateFromText.
  template <class T = TEntryStream>
  static std::unique_ptr<T> CreateFromClipboard() {
    return CreateFromText<T>(ClipboardEntryText());
  }

  // Replaces the text by a copy of Len bytes and resets. The cached comment
  // stays: it belongs to the stream, not to the text.
  void SetText(const std::string& EntryName, const std::string& BaseClassName, const void* Buffer,
               int32_t Len, int32_t StartLine, int32_t StartColumn);
  void Reset();
  // Advances one character; at the end of the text it does nothing.
  void NextChar() {
    // Most steps go from one ordinary byte to the next.
    if (!FOnLineBreak) {
      const int32_t P = FPosition + 1;
      if (P < FLength) {
        const char C = FText[static_cast<size_t>(P)];
        if (C != '\\' && C != '\t' && C != '\r' && C != '\n') {
          FPosition = P;
          ++FColumn;
          return;
        }
      }
    }
    NextCharSlow();
  }
  // #0 at the end, a blank for a line end just passed, else the byte.
  char CurrentChar() const {
    if (FPosition >= FLength) return '\0';
    if (FOnLineBreak) return ' ';
    return FText[static_cast<size_t>(FPosition)];
  }
  bool Eof() const { return FPosition >= FLength; }
  // Looks only at the bytes: the current byte is the last of the text or of
  // its line. A line end just passed does not count.
  bool AtLineEnd() const;
  // The first character of the next line becomes current.
  void NextLine();
  void PushPosition();
  // Restores the last pushed position; nothing when none is pushed.
  void PopPosition();
  // The leading ";" lines without the ";" and the blanks after it, joined
  // with CR LF; computed once, the reading position is left as it was.
  std::string GetComment();

  int32_t GetLine() const { return FLine; }
  int32_t GetColumn() const { return FColumn; }
  int32_t GetPosition() const { return FPosition; }
  int32_t GetLength() const { return FLength; }
  const std::string& GetText() const { return FText; }
  const std::string& GetEntryName() const { return FEntryName; }
  const std::string& GetBaseClassName() const { return FBaseClassName; }

private:
  struct TMark {
    int32_t Position;
    int32_t Line;
    int32_t Column;
    bool OnLineBreak;
  };

  void LoadFromEntry(TEntryData& Entry);
  void NextCharSlow();

  std::string FComment;
  bool FCommentRead = false;
  std::string FText;
  std::string FEntryName;
  int32_t FLength = 0;
  int32_t FPosition = 0;
  std::string FBaseClassName;
  bool FOnLineBreak = false;
  int32_t FLine = 0;
  int32_t FColumn = 0;
  int32_t FStartLine = 0;
  int32_t FStartColumn = 0;
  std::vector<TMark> FMarks;
  int32_t FTabSize = 1;
};
