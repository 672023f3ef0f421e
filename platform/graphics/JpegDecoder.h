#pragma once
// The one libjpeg decoder of the program: a JPEG file read from a stream and
// decoded line by line to RGB. The class library's JPEG image and the
// program's image reader (general/GenJPEG.h) both decode through it.
//
// A libjpeg error jumps back to the step that called libjpeg (Start,
// ReadLine), which answers false; a stream that raises ends the data
// (platform/rtl/JpegStreams.h).

#include <cstdint>
#include <memory>

#include "platform/rtl/Classes.h"

class TJPEGDecoder {
public:
  // Reads from Stream (not owned) from its position on.
  explicit TJPEGDecoder(TStream& Stream);
  ~TJPEGDecoder();
  TJPEGDecoder(const TJPEGDecoder&) = delete;
  TJPEGDecoder& operator=(const TJPEGDecoder&) = delete;

  // Reads the header and starts decompressing to RGB; false when the data is
  // no JPEG libjpeg can read. Once only.
  bool Start();
  // Valid after a successful Start.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // Components of the file's colour space: 1 for a grayscale file, 3 for
  // YCbCr or RGB, 4 for CMYK.
  int32_t GetComponentCount() const;
  // The next line: GetWidth() pixels of three bytes (red, green, blue), valid
  // until the next call; nullptr past the last line or when the data is
  // damaged (also when the stream raised while libjpeg read it).
  const uint8_t* ReadLine();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
