#pragma once
// Reading JPEG files through libjpeg, decoded to RGB.

#include <cstdint>
#include <memory>

#include "general/GenClassesReaders.h"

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

  struct TDecoder;
  std::unique_ptr<TDecoder> FDecoder;
};
