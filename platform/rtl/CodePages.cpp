/*
 * Converts text between UTF-8 and Windows-1252, one character at a time through its code point.
 * DecodeUTF8 is the only reader of multi-byte sequences; validation stops at its first failure,
 * while conversion writes a question mark and goes on.
 */
#include "platform/rtl/CodePages.h"

#include <cstddef>
#include <cstdint>

namespace {

// Code points of the bytes 80..9F; the rest of the code page is Latin-1.
constexpr uint16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char CodePointToWindows1252(uint32_t C) {
  if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return static_cast<char>(C);
  // An undefined byte is its own entry, so U+0081 gives 81; U+0080 has no entry and becomes a
  // question mark.
  for (int I = 0; I < 32; ++I)
    if (Windows1252High[I] == C) return static_cast<char>(0x80 + I);
  return '?';
}

// Only code points of Windows-1252 come here, all below U+10000.
void AppendUTF8(std::string& Out, uint32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    // U+20AC splits into 2, 02 and 2C, giving E2 82 AC.
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

}  // namespace

bool DecodeUTF8(std::string_view Text, size_t& I, uint32_t& C) {
  const auto B = [&](size_t K) { return static_cast<uint8_t>(Text[K]); };
  const uint8_t Lead = B(I);
  if (Lead < 0x80) {
    C = Lead;
    ++I;
    return true;
  }
  size_t Extra;
  uint32_t Min;
  // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Extra = 1, C = Lead & 0x1F, Min = 0x80;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Extra = 2, C = Lead & 0x0F, Min = 0x800;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Extra = 3, C = Lead & 0x07, Min = 0x10000;
  } else {
    ++I;
    return false;
  }
  // The difference counts the lead byte too: E2 82 at the end of the text leaves 2, not more than
  // Extra, and fails.
  if (Text.size() - I <= Extra) {
    ++I;
    return false;
  }
  for (size_t K = 1; K <= Extra; ++K) {
    const uint8_t T = B(I + K);
    if ((T & 0xC0) != 0x80) {
      ++I;
      return false;
    }
    C = (C << 6) | (T & 0x3F);
  }
  // Min catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below 0x800.
  if (C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) {
    ++I;
    return false;
  }
  I += Extra + 1;
  return true;
}

bool IsValidUTF8(std::string_view Text) {
  size_t I = 0;
  uint32_t C;
  while (I < Text.size())
    if (!DecodeUTF8(Text, I, C)) return false;
  return true;
}

std::string Windows1252ToUTF8(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 4);
  for (const char Ch : Text) {
    const uint8_t B = static_cast<uint8_t>(Ch);
    if (B < 0x80) Out += Ch;
    else AppendUTF8(Out, B <= 0x9F ? Windows1252High[B - 0x80] : B);
  }
  return Out;
}

std::string UTF8ToWindows1252(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  size_t I = 0;
  while (I < Text.size()) {
    const uint8_t B = static_cast<uint8_t>(Text[I]);
    if (B < 0x80) {
      Out += static_cast<char>(B);
      ++I;
      continue;
    }
    uint32_t C = 0;
    Out += DecodeUTF8(Text, I, C) ? CodePointToWindows1252(C) : '?';
  }
  return Out;
}
