#include "entries/CompEntriesStream.h"

#include <atomic>

#include "entries/CompEntries.h"
#include "general/CommonUtils.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"

namespace {

// The class library's clipboard (through the windowing services) from the
// start: a constant, so no start-up code is needed and tests still swap it.
std::atomic<TClipboardTextReader> ClipboardTextReader{&ReadWindowingClipboardText};

bool EntriesStreamIsLineEndChar(char C) { return C == '\r' || C == '\n'; }
bool EntriesStreamIsBlankOrTab(char C) { return C == ' ' || C == '\t'; }

}  // namespace

TClipboardTextReader SetClipboardTextReader(TClipboardTextReader Reader) {
  return ClipboardTextReader.exchange(Reader);
}

bool ReadClipboardText(std::string& Text) {
  TClipboardTextReader Reader = ClipboardTextReader.load();
  Text.clear();
  return Reader != nullptr && Reader(Text);
}

int32_t GetEntryTabSize() {
  // Without a configuration the reader uses the setting's default.
  const TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return 2;
  return ClampInteger(Manager->GetEditor()->TabSize, 1, 16);
}

TEntryStream::TEntryStream() { Reset(); }

void TEntryStream::LoadFromEntry(TEntryData& Entry) {
  // The collection copies the body in under its own lock and calls SetText.
  Entry.GetCollection()->LoadEntryStream(*this, Entry.GetIndex());
}

void TEntryStream::SetText(const std::string& EntryName, const std::string& BaseClassName,
                           const void* Buffer, int32_t Len, int32_t StartLine, int32_t StartColumn) {
  if (Len < 0 || Buffer == nullptr) Len = 0;
  FText.assign(static_cast<const char*>(Buffer), static_cast<size_t>(Len));
  FLength = Len;
  FEntryName = EntryName;
  FBaseClassName = BaseClassName;
  FStartLine = StartLine;
  FStartColumn = StartColumn;
  Reset();
}

void TEntryStream::Reset() {
  FTabSize = GetEntryTabSize();
  FPosition = 0;
  FLine = FStartLine;
  FColumn = FStartColumn;
  FOnLineBreak = true;
  NextChar();
}

void TEntryStream::NextCharSlow() {
  if (FPosition >= FLength) return;
  if (FOnLineBreak) {
    FOnLineBreak = false;
  } else {
    ++FPosition;
    ++FColumn;
  }
  const char* T = FText.data();
  while (FPosition < FLength) {
    const char C = T[FPosition];
    if (C == '\t') {
      FColumn += FTabSize - 1;
      return;
    }
    if (EntriesStreamIsLineEndChar(C)) {
      ++FPosition;
      // CR LF and LF CR are one line end; CR CR and LF LF are two.
      if (FPosition < FLength && EntriesStreamIsLineEndChar(T[FPosition]) && T[FPosition] != C) ++FPosition;
      ++FLine;
      FColumn = 0;
      FOnLineBreak = true;
      return;
    }
    if (C != '\\') return;
    int32_t P = FPosition + 1;
    while (P < FLength && EntriesStreamIsBlankOrTab(T[P])) ++P;
    if (P >= FLength || !EntriesStreamIsLineEndChar(T[P])) return;  // an ordinary backslash
    ++FLine;
    const char E = T[P++];
    if (P < FLength && EntriesStreamIsLineEndChar(T[P]) && T[P] != E) ++P;
    int32_t Q = P;
    while (Q < FLength && EntriesStreamIsBlankOrTab(T[Q])) ++Q;
    // The skipped indentation counts one column per character, tabs included.
    FColumn = Q - P;
    FPosition = Q;
  }
}

bool TEntryStream::AtLineEnd() const {
  if (FPosition >= FLength - 1) return true;
  return EntriesStreamIsLineEndChar(FText[static_cast<size_t>(FPosition) + 1]);
}

void TEntryStream::NextLine() {
  while (!FOnLineBreak && FPosition < FLength) NextChar();
  NextChar();
}

void TEntryStream::PushPosition() { FMarks.push_back({FPosition, FLine, FColumn, FOnLineBreak}); }

void TEntryStream::PopPosition() {
  if (FMarks.empty()) return;
  const TMark& M = FMarks.back();
  FPosition = M.Position;
  FLine = M.Line;
  FColumn = M.Column;
  FOnLineBreak = M.OnLineBreak;
  FMarks.pop_back();
}

std::string TEntryStream::GetComment() {
  if (FCommentRead) return FComment;
  PushPosition();
  Reset();
  std::string Result;
  for (;;) {
    while (EntriesStreamIsBlankOrTab(CurrentChar())) NextChar();
    if (CurrentChar() != ';') break;
    if (!Result.empty()) Result += "\r\n";
    if (!AtLineEnd()) {
      NextChar();
      while (!AtLineEnd() && EntriesStreamIsBlankOrTab(CurrentChar())) NextChar();
      while (!AtLineEnd()) {
        Result += CurrentChar();
        NextChar();
      }
      // The last character of the line; a continuation that runs into the
      // end of the text leaves none, and the end marker is not text.
      if (!Eof()) Result += CurrentChar();
    }
    NextChar();
  }
  FComment = Result;
  FCommentRead = true;
  PopPosition();
  return FComment;
}
