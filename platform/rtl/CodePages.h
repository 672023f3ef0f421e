#pragma once
// UTF-8 and Windows-1252 (Windows Latin-1), the one code page the program
// converts to and from.
//
// UTF-8 is read strictly: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence. Windows-1252 is Latin-1 except for the
// bytes 80..9F; the five of those the code page leaves undefined (81, 8D, 8F,
// 90, 9D) stand for the C1 control of the same number, so every byte has a
// character and every byte survives a round trip through UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One sequence at Text[I], I < Text.size(). A well-formed one sets C and moves
// I past it; a malformed one moves I past its lead byte only (so a text in
// another code page reads as one character per byte).
bool DecodeUTF8(std::string_view Text, size_t& I, uint32_t& C);

// True when Text is valid UTF-8 in the strict sense above.
bool IsValidUTF8(std::string_view Text);

// Total: every byte has a character.
std::string Windows1252ToUTF8(std::string_view Text);

// A character without a Windows-1252 byte becomes "?", and so does each byte
// of a malformed sequence (a sequence is malformed from its lead byte on, and
// reading resumes at the byte after that lead).
std::string UTF8ToWindows1252(std::string_view Text);
