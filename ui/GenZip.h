#pragma once
// A sequential reader of the zip archives of the online formula update: it
// walks the local file headers from a stream's position in one pass, lists
// the entries and extracts an entry's data, stored or deflated, into another
// stream. It reads no central directory and supports no encryption, no data
// descriptors, no ZIP64 and no other compression method.
//
// Archives come from the network: no size in a header sizes an allocation,
// every entry's data must lie inside the stream, and extraction checks the
// CRC-32 of what it wrote.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

KX_DECLARE_EXCEPTION(EZipError, Exception);

inline constexpr const char* SZipInvalidFileSize = "Invalid file size in ZIP file";
inline constexpr const char* SZipCompressionNotSupported = "Compression type in ZIP file not supported";
inline constexpr const char* SZipEncryptionNotSupported = "Encryption in ZIP file not supported";
inline constexpr const char* SZipDecompressError = "Error while decompressing ZIP file";

class TZipEntry : public TObject {
public:
  static constexpr uint32_t LocalHeaderSignature = 0x04034B50;
  static constexpr int32_t LocalHeaderSize = 30;

  // Reads one local header at Stream's position and leaves Stream at the
  // next one. The end of the entries (a short header or another signature)
  // raises the silent EAbort. Then, in this order: a data descriptor flag
  // is "Invalid file size in ZIP file", a method other than stored or
  // deflated "Compression type in ZIP file not supported", the encryption
  // flag "Encryption in ZIP file not supported"; an impossible DOS date or
  // time the run-time library's EConvertError; a short name EReadError; a
  // size of 0xFFFFFFFF (ZIP64) or data reaching past the stream's end
  // "Invalid file size in ZIP file".
  explicit TZipEntry(TStream& Stream);

  // Writes exactly the entry's size of uncompressed bytes to Target. Damaged
  // or short data and a CRC-32 that does not match raise "Error while
  // decompressing ZIP file" (Target then holds what was written so far).
  // Nothing happens for an entry of size 0. Errors of Target pass unchanged.
  void ExtractTo(TStream& Target) const;

  // The method is deflate (else the data is stored).
  bool GetCompressed() const { return FCompressed; }
  TDateTime GetDate() const { return FDate; }
  // The name after its last "/" or "\"; empty for a folder's entry.
  const std::string& GetFileName() const { return FFileName; }
  // The name up to and with its last "/" or "\"; empty when it has none.
  const std::string& GetFolder() const { return FFolder; }
  int64_t GetDataPosition() const { return FDataPosition; }
  uint32_t GetCompressedSize() const { return FCompressedSize; }
  // The uncompressed size.
  uint32_t GetSize() const { return FSize; }
  uint32_t GetCrc() const { return FCrc; }

private:
  TStream& FStream;
  bool FCompressed = false;
  TDateTime FDate = 0;
  std::string FFileName;
  std::string FFolder;
  int64_t FDataPosition = 0;
  uint32_t FCompressedSize = 0;
  uint32_t FSize = 0;
  uint32_t FCrc = 0;
};

class TZipReader : public TObject {
public:
  // Reads every entry from Stream's position (not owned; it must outlive the
  // reader and its entries). The errors of TZipEntry's constructor pass; the
  // end of the entries is none.
  explicit TZipReader(TStream& Stream);

  int32_t GetCount() const { return static_cast<int32_t>(FEntries.size()); }
  // Raises EListError for an index outside 0..Count-1.
  TZipEntry* GetEntries(int32_t Index) const;

private:
  TStream& FStream;
  std::vector<std::unique_ptr<TZipEntry>> FEntries;
};
