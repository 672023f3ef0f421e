#pragma once
// The class library's clipboard, over the framework's (Cocoa/OVBase.h): the
// program exchanges its objects as text and copies pictures as TIFF bytes.

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

// Clipboard formats: text, and a TIFF image (written only; the framework
// never reports it as present).
enum : uint16_t { CF_TEXT = 1, CF_TIFF = 6 };

class TClipboard : public TObject {
public:
  // Whether the clipboard holds Format: text as the framework says, CF_TIFF
  // and every other format never.
  bool HasFormat(uint16_t Format) const;
  // The clipboard's text as UTF-8; empty when it holds none.
  std::string GetAsText() const;
  void SetAsText(const std::string& Value);
  // Puts Size bytes of Format on the clipboard (the framework takes CF_TIFF
  // only); false when the framework refused them.
  bool SetBuffer(uint16_t Format, const void* Buffer, int64_t Size);
  // Does nothing on this platform: the clipboard keeps what it holds.
  void Clear();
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
