/*
 * Builds archives in memory, field by field, so that a header can disagree with the data it
 * describes. MakeZip packs each entry, computes its true checksum and sizes, lets the entry's
 * overrides replace them, and writes the same field block into the local and the central header.
 * The central headers collect in a second string, appended with the end record after the last
 * entry.
 */
#pragma once
// Zip archives made by the tests, the fuzz seeds and the benchmarks: local
// headers and data of each entry, then optionally a central directory, with
// every header field open to damage.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TTestZipEntry {
  TTestZipEntry(std::string AName, std::string AData, bool ADeflate = true)
      : Name(std::move(AName)), Data(std::move(AData)), Deflate(ADeflate) {}

  std::string Name;
  std::string Data;
  bool Deflate = true;
  uint16_t Flags = 0;
  // Overrides of the written fields; -1 keeps the true value.
  int32_t Method = -1;
  int64_t CompressedSize = -1;
  int64_t Size = -1;
  int64_t Crc = -1;
  // 12 June 2021 10:30:44.
  uint16_t DosDate = ((2021 - 1980) << 9) | (6 << 5) | 12;
  uint16_t DosTime = (10 << 11) | (30 << 5) | 22;
  std::string Extra;
  // Bytes cut off the end of the compressed data (the header names the
  // data as cut).
  size_t CutData = 0;
};

// Negative window bits give a raw stream without zlib's header and checksum, as zip entries hold
// it. The deflateBound size lets one Z_FINISH call complete the stream.
inline std::string RawDeflate(const std::string& Data) {
  z_stream Z{};
  deflateInit2(&Z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string Out(deflateBound(&Z, Data.size()), '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

inline void Put16(std::string& S, uint32_t V) {
  S += static_cast<char>(V & 0xFF);
  S += static_cast<char>((V >> 8) & 0xFF);
}
inline void Put32(std::string& S, uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}

inline std::string MakeZip(const std::vector<TTestZipEntry>& Entries, bool CentralDirectory = true) {
  std::string Zip, Central;
  for (const TTestZipEntry& E : Entries) {
    std::string Packed = E.Deflate ? RawDeflate(E.Data) : E.Data;
    // The cut is capped at the packed length: of 10 bytes, CutData 4 leaves 6 and CutData 20
    // leaves none.
    Packed.resize(Packed.size() - std::min(E.CutData, Packed.size()));
    const uint32_t Crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(E.Data.data()), static_cast<uInt>(E.Data.size())));
    // Read before the local header is appended: 0 for the first entry; after an entry with a
    // 5-byte name, 10 stored bytes and no Extra, 30 + 5 + 10 = 45.
    const uint32_t Offset = static_cast<uint32_t>(Zip.size());
    std::string Fields;
    Put16(Fields, 20);
    Put16(Fields, E.Flags);
    // An override relabels the entry without repacking it: Method 0 on a deflated entry marks its
    // deflated bytes as stored.
    Put16(Fields, E.Method >= 0 ? static_cast<uint32_t>(E.Method) : (E.Deflate ? 8u : 0u));
    Put16(Fields, E.DosTime);
    Put16(Fields, E.DosDate);
    Put32(Fields, E.Crc >= 0 ? static_cast<uint32_t>(E.Crc) : Crc);
    Put32(Fields, E.CompressedSize >= 0 ? static_cast<uint32_t>(E.CompressedSize) : static_cast<uint32_t>(Packed.size()));
    Put32(Fields, E.Size >= 0 ? static_cast<uint32_t>(E.Size) : static_cast<uint32_t>(E.Data.size()));
    Put16(Fields, static_cast<uint32_t>(E.Name.size()));
    Put16(Fields, static_cast<uint32_t>(E.Extra.size()));
    Put32(Zip, 0x04034B50);
    Zip += Fields + E.Name + E.Extra + Packed;
    Put32(Central, 0x02014B50);
    Put16(Central, 20);
    Central += Fields;
    Put16(Central, 0);
    Put16(Central, 0);
    Put16(Central, 0);
    Put32(Central, 0);
    Put32(Central, Offset);
    Central += E.Name;
  }
  if (!CentralDirectory) return Zip;
  // Must be read before Central is appended, which moves the end of Zip.
  const uint32_t CentralOffset = static_cast<uint32_t>(Zip.size());
  const uint32_t CentralSize = static_cast<uint32_t>(Central.size());
  Zip += Central;
  Put32(Zip, 0x06054B50);
  Put16(Zip, 0);
  Put16(Zip, 0);
  Put16(Zip, static_cast<uint32_t>(Entries.size()));
  Put16(Zip, static_cast<uint32_t>(Entries.size()));
  Put32(Zip, CentralSize);
  Put32(Zip, CentralOffset);
  Put16(Zip, 0);
  return Zip;
}
