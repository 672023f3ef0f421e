#pragma once
// Reading JPEG files through libjpeg, decoded to RGB, and writing baseline
// JPEG files through it.

#include <cstdint>
#include <memory>

#include "general/GenClassesReaders.h"
#include "platform/graphics/JpegDecoder.h"
#include "platform/rtl/Classes.h"

class TJPEGReader : public TGenericImageReader {
public:
  ~TJPEGReader() override;
  // Raises Exception "Error reading from JPEG file" when no line can be read
  // (damaged data, or more than Height lines).
  void ReadScanLine(TAlphaColor* Buffer) override;

protected:
  // Valid when libjpeg has read the header and started decompressing; a file
  // it cannot read raises Exception "Error reading from JPEG file".
  void ReadHeader() override;

private:
  friend class TGenericImageReader;
  TJPEGReader();

  std::unique_ptr<TJPEGDecoder> FDecoder;
};

// A baseline JPEG encoder over a stream (not owned): YCbCr with libjpeg's
// default sampling and Huffman tables, its default JFIF header. Width,
// Height and Quality are set before the first row; the first row starts the
// compression, the Height-th finishes it.
//
// A library error, and a write to the stream that fails, raise EWriteError
// "JPEG Error" from the call that met it; no exception passes through
// libjpeg's own frames. The compression object is destroyed with the writer,
// also when the image was not finished.
class TJPEGWriter : public TObject {
public:
  explicit TJPEGWriter(TStream& Stream);
  ~TJPEGWriter() override;
  TJPEGWriter(const TJPEGWriter&) = delete;
  TJPEGWriter& operator=(const TJPEGWriter&) = delete;

  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value) { FWidth = Value; }
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t Value) { FHeight = Value; }
  // 0..100, passed to libjpeg unchanged.
  int32_t GetQuality() const { return FQuality; }
  void SetQuality(int32_t Value) { FQuality = Value; }

  // Width pixels of 3 bytes: red, green, blue.
  void WriteScanLine(const void* Row);

private:
  struct TEncoder;
  TStream& FStream;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FQuality = 100;
  std::unique_ptr<TEncoder> FEncoder;
};
