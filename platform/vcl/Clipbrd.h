#pragma once
// The class library's clipboard, over the framework's (Cocoa/OVBase.h): the
// program exchanges its objects as text and copies pictures as TIFF bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

// Clipboard formats: text, and TIFF and PNG images (written only; the
// framework never reports them as present).
enum : uint16_t { CF_TEXT = 1, CF_TIFF = 6, CF_PNG = 7 };

class TClipboard : public TObject {
public:
  // Whether the clipboard holds Format: text as the framework says, CF_TIFF
  // and every other format never.
  bool HasFormat(uint16_t Format) const;
  // The clipboard's text as UTF-8; empty when it holds none.
  std::string GetAsText() const;
  void SetAsText(const std::string& Value);
  // Puts Size bytes of Format on the clipboard (the framework takes CF_TIFF
  // and CF_PNG); false when the framework refused them. Between Open and
  // Close the buffers are gathered instead (true), and Close puts them on
  // the clipboard together, as one content in several formats.
  bool SetBuffer(uint16_t Format, const void* Buffer, int64_t Size);
  // Opens are counted; the outermost Close puts the gathered buffers on the
  // clipboard and answers false when the framework refused them (also when
  // none was gathered).
  void Open();
  bool Close();
  // Does nothing on this platform: the clipboard keeps what it holds.
  void Clear();

  // Runs after another program changed the clipboard (from the main loop,
  // never inside a clipboard call of this program).
  TNotifyEvent OnChange;

private:
  struct TBuffer {
    uint16_t Format;
    std::string Bytes;
  };
  int32_t FOpenCount = 0;
  std::vector<TBuffer> FGathered;
};

// The clipboard object, made on first use and freed by EndClassLibrary.
// Main thread only.
TClipboard& Clipboard();

// The clipboard's text in the form of a text reader of the entry files
// (entries/CompEntriesStream.h): false and an empty Text when the clipboard
// holds none.
bool ReadClipboardAsText(std::string& Text);

// Frees the clipboard object (EndClassLibrary).
void EndClipboard();
