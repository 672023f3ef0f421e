#pragma once
// Packed entry bodies that unpack to very many zero bytes. The zlib stream
// repeats one fully flushed deflate block, so a body that asks for gigabytes
// takes a few MB and no more time than that to build.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "entries/CompEntryCompression.h"
#include "general/GenUtils.h"

// The zlib stream of Count zero bytes.
inline std::string ZlibStreamOfZeros(uint64_t Count) {
  constexpr size_t Chunk = size_t(1) << 20;
  const std::vector<uint8_t> Zeros(Chunk, 0);
  z_stream Z{};
  if (deflateInit(&Z, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  const auto Feed = [&](size_t Size, int Flush) {
    std::string Out;
    std::vector<uint8_t> Buffer(65536);
    Z.next_in = const_cast<Bytef*>(Zeros.data());
    Z.avail_in = static_cast<uInt>(Size);
    int Rc;
    do {
      Z.next_out = Buffer.data();
      Z.avail_out = static_cast<uInt>(Buffer.size());
      Rc = deflate(&Z, Flush);
      if (Rc != Z_OK && Rc != Z_STREAM_END && Rc != Z_BUF_ERROR) throw std::runtime_error("deflate failed");
      Out.append(reinterpret_cast<const char*>(Buffer.data()), Buffer.size() - Z.avail_out);
    } while (Z.avail_out == 0 || (Flush == Z_FINISH && Rc != Z_STREAM_END));
    return Out;
  };
  std::string Stream;
  const uint64_t Full = Count / Chunk;
  if (Full > 0) Stream = Feed(Chunk, Z_FULL_FLUSH);  // with the zlib header
  if (Full > 1) {
    // After a full flush nothing refers back: each further chunk gives
    // the same bytes.
    const std::string Block = Feed(Chunk, Z_FULL_FLUSH);
    if (Feed(Chunk, Z_FULL_FLUSH) != Block) throw std::runtime_error("flushed blocks differ");
    Stream.reserve(Stream.size() + Block.size() * (Full - 1) + 64);
    for (uint64_t I = 1; I < Full; ++I) Stream += Block;
  }
  std::string Tail = Feed(static_cast<size_t>(Count % Chunk), Z_FINISH);
  deflateEnd(&Z);
  // The Adler-32 that zlib wrote counts the chunk fed only to compare; for
  // zero bytes the sum of the bytes stays 1 and the sum of the sums is the
  // count.
  Tail.resize(Tail.size() - 4);
  const uint32_t Adler = static_cast<uint32_t>(Count % 65521) << 16 | 1;
  for (int Shift = 24; Shift >= 0; Shift -= 8) Tail += static_cast<char>((Adler >> Shift) & 0xFF);
  return Stream + Tail;
}

// The packed lines (CRC and stream) of a body of Count zero bytes.
inline std::string PackedBodyOfZeros(uint64_t Count) {
  const std::string Stream = ZlibStreamOfZeros(Count);
  const uint32_t Crc = UpdateCrc32(0, Stream.data(), Stream.size());
  std::string Data;
  for (int Shift = 0; Shift < 32; Shift += 8) Data += static_cast<char>((Crc >> Shift) & 0xFF);
  Data += Stream;
  return TEntryCompressor().EncodeBody(Data.data(), static_cast<int32_t>(Data.size()));
}
