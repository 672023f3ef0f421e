/*
 * Turns raw bytes into immutable UTF-8 strings, so the encoding matters only at creation.
 */
#include "platform/corefoundation/CFString.h"

#include "platform/rtl/CodePages.h"

CFStringRef CFStringCreateWithBytes(const void* Bytes, size_t Length, CFStringEncoding Encoding) {
  // Null Bytes count as empty text, whatever Length says.
  const std::string_view Text(static_cast<const char*>(Bytes), Bytes != nullptr ? Length : 0);
  switch (Encoding) {
    case kCFStringEncodingUTF8:
      if (!IsValidUTF8(Text)) return nullptr;
      return new __CFString(std::string(Text));
    case kCFStringEncodingWindowsLatin1:
      return new __CFString(Windows1252ToUTF8(Text));
  }
  return nullptr;
}

CFStringRef CFStringCreateWithText(const std::string& Text) {
  // A lone byte E9 is not valid UTF-8, so it falls through to Windows Latin-1 and becomes é,
  // stored as C3 A9.
  if (CFStringRef S = CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8)) return S;
  return CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingWindowsLatin1);
}

std::string CFStringGetUTF8Text(CFStringRef String) {
  return String != nullptr ? String->Utf8 : std::string();
}
