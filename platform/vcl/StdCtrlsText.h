#pragma once
// Character positions in UTF-8 text, as the standard controls count them
// (selections and lengths are characters, the text is UTF-8).

#include <cstdint>
#include <string>

// The number of characters of Text (bytes that do not continue a sequence).
inline int32_t StdCtrlsCharCount(const std::string& Text) {
  int32_t Count = 0;
  for (const char C : Text)
    if ((static_cast<unsigned char>(C) & 0xC0) != 0x80) ++Count;
  return Count;
}

// The byte offset of character Index of Text (the text's size when Index
// is at or beyond its end; 0 for a negative Index).
inline size_t StdCtrlsByteOffset(const std::string& Text, int32_t Index) {
  if (Index <= 0) return 0;
  int32_t Seen = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    if ((static_cast<unsigned char>(Text[I]) & 0xC0) != 0x80) {
      if (Seen == Index) return I;
      ++Seen;
    }
  }
  return Text.size();
}

// The characters From .. From + Count of Text (clipped to the text).
inline std::string StdCtrlsSubText(const std::string& Text, int32_t From, int32_t Count) {
  const size_t Start = StdCtrlsByteOffset(Text, From);
  const size_t End = Count <= 0 ? Start : StdCtrlsByteOffset(Text, From + Count);
  return Text.substr(Start, End - Start);
}
