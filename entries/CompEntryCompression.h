#pragma once
// Compressed entry bodies: the leading comment lines stay readable, the rest
// becomes lines of a 64-character alphabet carrying a CRC-32 and a zlib
// stream. A body not in the packed form passes the unpacker unchanged.
//
// Packed form after the comment block: "::" then "  " before every further
// line, 72 characters (54 bytes) per full line, each line ending CR LF. Every
// 3 bytes b0 b1 b2 make v = b0 + 256 b1 + 65536 b2, written as four
// characters of the Base64 alphabet for the 6-bit digits of v, lowest first
// (the reverse of Base64's order); a short last group is padded with "=".
// The data is the CRC-32 of the zlib stream (little-endian), then the stream.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

// The most bytes a packed body may expand to. No real entry comes near it;
// a few MB of crafted packed text could otherwise ask for gigabytes.
constexpr size_t MaxUnpackedBodySize = size_t(64) << 20;

// zlib itself failed while packing.
KX_DECLARE_EXCEPTION(ECompressionError, Exception);

// The length of the leading comment block: everything up to and including
// the line end of the last ";" line among the first lines, blank lines and
// white space before it included; 0 when the body does not begin with one.
int32_t SkipLeadingComment(const char* Buffer, int32_t Length);

class TEntryCompressor : public TObject {
public:
  // Replaces the body after its comment block by the packed lines. Raises
  // EOutOfMemory or ECompressionError.
  void Compress(std::string& Buffer);
  // The packed lines for Count bytes, each closed by CR LF.
  std::string EncodeBody(const void* Data, int32_t Count);
};

class TEntryDecompressor : public TObject {
public:
  // Replaces a packed body by its comment block and the expanded bytes; any
  // other body (no mark, bad CRC, no valid zlib stream) stays as it is.
  // False, with the body unchanged, for a packed body that expands beyond
  // MaxUnpackedBodySize: the caller refuses the entry. Never raises but for
  // memory exhaustion.
  bool Decompress(std::string& Buffer);
  // False when Text, after white space, does not start with "::". Otherwise
  // the decoded bytes: characters outside the alphabet are skipped, the data
  // ends after the first group with "=", an incomplete last group is dropped.
  bool DecodeBody(const char* Text, int32_t Count, std::string& Data);
};

void CompressText(std::string& Buffer);
// As Decompress.
bool DecompressText(std::string& Buffer);
