#include "platform/corefoundation/CFString.h"

namespace {

// Code points of the bytes 80..9F hex; the rest of Windows Latin-1 is Latin-1.
constexpr uint16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUTF8(std::string& Out, uint32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

}  // namespace

bool IsValidUTF8(std::string_view Text) {
  const auto* P = reinterpret_cast<const uint8_t*>(Text.data());
  const size_t N = Text.size();
  size_t I = 0;
  while (I < N) {
    const uint8_t B = P[I];
    if (B < 0x80) {
      ++I;
      continue;
    }
    size_t Len;
    uint32_t C;
    if (B >= 0xC2 && B <= 0xDF) {
      Len = 2;
      C = B & 0x1F;
    } else if (B >= 0xE0 && B <= 0xEF) {
      Len = 3;
      C = B & 0x0F;
    } else if (B >= 0xF0 && B <= 0xF4) {
      Len = 4;
      C = B & 0x07;
    } else {
      return false;
    }
    if (N - I < Len) return false;
    for (size_t K = 1; K < Len; ++K) {
      if ((P[I + K] & 0xC0) != 0x80) return false;
      C = (C << 6) | (P[I + K] & 0x3F);
    }
    if ((Len == 3 && C < 0x800) || (Len == 4 && (C < 0x10000 || C > 0x10FFFF)) ||
        (C >= 0xD800 && C <= 0xDFFF))
      return false;
    I += Len;
  }
  return true;
}

CFStringRef CFStringCreateWithBytes(const void* Bytes, size_t Length, CFStringEncoding Encoding) {
  const std::string_view Text(static_cast<const char*>(Bytes), Bytes != nullptr ? Length : 0);
  switch (Encoding) {
    case kCFStringEncodingUTF8:
      if (!IsValidUTF8(Text)) return nullptr;
      return new __CFString(std::string(Text));
    case kCFStringEncodingWindowsLatin1: {
      std::string Out;
      Out.reserve(Text.size());
      for (const char Ch : Text) {
        const uint8_t B = static_cast<uint8_t>(Ch);
        AppendUTF8(Out, B >= 0x80 && B <= 0x9F ? Windows1252High[B - 0x80] : B);
      }
      return new __CFString(std::move(Out));
    }
  }
  return nullptr;
}

std::string CFStringGetUTF8Text(CFStringRef String) {
  return String != nullptr ? String->Utf8 : std::string();
}
