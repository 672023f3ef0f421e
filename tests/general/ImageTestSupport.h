/*
 * Builds PNG pieces as byte strings that a test joins in file order: the signature, IHDR, then
 * further chunks, with Deflate supplying the zlib stream for image data. TTempFile puts the joined
 * bytes on disk under a path that lasts as long as the object.
 */
#pragma once
// Small image files made by the tests: PNG chunks around zlib data, and a
// temporary file that removes itself.

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ImageTestSupport {

inline std::string BigEndian32(uint32_t V) {
  return {char(V >> 24), char((V >> 16) & 0xFF), char((V >> 8) & 0xFF), char(V & 0xFF)};
}

inline std::string Chunk(const std::string& Type, const std::string& Data) {
  const std::string Body = Type + Data;
  // The CRC covers type and data but not the length field, which counts the data alone: an empty
  // chunk has length 0 and takes 12 bytes.
  const uint32_t Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Body.data()), uInt(Body.size())));
  return BigEndian32(uint32_t(Data.size())) + Body + BigEndian32(Crc);
}

inline const std::string PNGSignature("\x89PNG\r\n\x1a\n", 8);

inline std::string IHDR(uint32_t Width, uint32_t Height, uint8_t ColorType, uint8_t BitDepth = 8,
                        uint8_t Interlace = 0) {
  return Chunk("IHDR", BigEndian32(Width) + BigEndian32(Height) +
                           std::string{char(BitDepth), char(ColorType), 0, 0, char(Interlace)});
}

inline std::string Deflate(const std::string& Raw) {
  // Worst-case size going in; compress overwrites it with the bytes actually written, so the
  // resize drops the unused tail.
  uLongf Size = compressBound(uLong(Raw.size()));
  std::string Out(Size, '\0');
  compress(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Raw.data()), uLong(Raw.size()));
  Out.resize(Size);
  return Out;
}

// A file in the temporary folder, removed with the object.
class TTempFile {
public:
  explicit TTempFile(const std::string& Contents, const std::string& Extension = ".png") {
    // The counter separates objects within one process, the process id separates test programs
    // running at once.
    static std::atomic<int> Serial{0};
    FName = (std::filesystem::temp_directory_path() /
             ("kximage" + std::to_string(getpid()) + "_" + std::to_string(Serial++) + Extension))
                .string();
    // The unnamed stream closes at the end of this statement, so the contents are flushed before a
    // test opens the path.
    std::ofstream(FName, std::ios::binary) << Contents;
  }
  ~TTempFile() { std::filesystem::remove(FName); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Name() const { return FName; }

private:
  std::string FName;
};

inline std::string DataFile(const std::string& Name) { return std::string(KX_TEST_DATA_DIR) + "/images/" + Name; }

}  // namespace ImageTestSupport
