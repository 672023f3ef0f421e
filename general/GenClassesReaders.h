#pragma once
// The base of the readers of image files: a stream, the image's size, and a
// call that delivers the next row of pixels.

#include <cstdint>
#include <memory>
#include <string>

#include "general/GenColor.h"
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

// The raw-data resource Name of the module Instance as a read-only stream;
// EResNotFound "Resource %s not found" when it has none.
std::unique_ptr<TStream> OpenResourceStream(HMODULE Instance, const std::string& Name);

class TGenericImageReader;

// The reader class of an importer: makes a reader of that class from a file.
using TGenericImageReaderClass = std::unique_ptr<TGenericImageReader> (*)(const std::string& FileName);

class TGenericImageReader : public TObject {
public:
  ~TGenericImageReader() override;
  TGenericImageReader(const TGenericImageReader&) = delete;
  TGenericImageReader& operator=(const TGenericImageReader&) = delete;

  // The file, read-only and denying writes to others; the file stream's
  // error passes. The reader has read the header when it is returned.
  template <class T>
  static std::unique_ptr<TGenericImageReader> CreateFromFile(const std::string& FileName) {
    std::unique_ptr<T> Reader(new T());
    Reader->FStream = std::make_unique<TFileStream>(FileName, ShareDenyWriteMode(fmOpenRead));
    Reader->ReadHeader();
    return Reader;
  }
  // The raw-data resource Name of the module Instance; EResNotFound
  // "Resource %s not found" when it has none.
  template <class T>
  static std::unique_ptr<TGenericImageReader> CreateFromResource(HMODULE Instance, const std::string& Name) {
    std::unique_ptr<T> Reader(new T());
    Reader->FStream = OpenResourceStream(Instance, Name);
    Reader->ReadHeader();
    return Reader;
  }

  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  // The header was read and rows can be read.
  bool GetValid() const { return FValid; }
  TStream& GetStream() { return *FStream; }

  // Fills Buffer with the next row, top to bottom: Width words of red, green,
  // blue and alpha bytes in memory order, alpha 255 where the file has none.
  virtual void ReadScanLine(TAlphaColor* Buffer) = 0;

protected:
  TGenericImageReader() = default;
  // Reads the header from the stream and sets the size and Valid.
  virtual void ReadHeader() = 0;

  int32_t FHeight = 0;
  bool FValid = false;
  std::unique_ptr<TStream> FStream;
  int32_t FWidth = 0;
};
