#pragma once
// Immutable platform strings. The text is held as valid UTF-8 whatever
// encoding it was made from, so reading it back never loses a character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/corefoundation/CFBase.h"

struct __CFString : __CFType {
  explicit __CFString(std::string Text) : Utf8(std::move(Text)) {}
  const std::string Utf8;
};

typedef const __CFString* CFStringRef;
using CFStringHolder = CFHolder<__CFString>;

enum CFStringEncoding : uint32_t {
  kCFStringEncodingWindowsLatin1 = 0x0500,
  kCFStringEncodingUTF8 = 0x08000100,
};

// A new string (one reference for the caller) from Length bytes in Encoding;
// nullptr when the bytes are not valid in that encoding. UTF-8 is checked strictly
// (no overlong forms, no surrogates, nothing above U+10FFFF). Every byte is a
// character of Windows Latin-1: the five bytes it leaves unassigned become the
// control characters of the same number.
CFStringRef CFStringCreateWithBytes(const void* Bytes, size_t Length, CFStringEncoding Encoding);

// A new string from Text read as UTF-8, or, when Text is not valid UTF-8,
// read as Windows Latin-1 (so every text gives a string).
CFStringRef CFStringCreateWithText(const std::string& Text);

// The string's text as UTF-8; the empty text for nullptr.
std::string CFStringGetUTF8Text(CFStringRef String);
