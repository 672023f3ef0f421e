/*
 * Decodes a JPEG one scanline at a time, with the libjpeg structures, the error jump and the
 * stream source held together in TState. Start creates the decompressor, requests RGB and sizes
 * the single line buffer that each later ReadLine refills and hands out.
 */
#include "platform/graphics/JpegDecoder.h"

#include <vector>

#include "platform/rtl/JpegStreams.h"

struct TJPEGDecoder::TState {
  jpeg_decompress_struct Info{};
  TJpegErrorJump Error{};
  TJpegStreamSource Source{};
  bool Created = false;
  bool Started = false;
  std::vector<JSAMPLE> Line;

  explicit TState(TStream& Stream) {
    Info.err = Error.Install();
    Source.Install(Stream);
  }
  ~TState() {
    // Created is set only once jpeg_create_decompress has returned, so a decoder that was never
    // started destroys nothing.
    if (Created) jpeg_destroy_decompress(&Info);
  }
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  bool Start() {
    // The jump target must lie in a function that is still running, so each step that enters
    // libjpeg sets its own.
    if (setjmp(Error.Jump) != 0) return false;
    jpeg_create_decompress(&Info);
    Created = true;
    Info.src = &Source.Public;
    jpeg_read_header(&Info, 1);
    Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Info);
    return Info.output_components == 3;
  }
  bool ReadLine() {
    if (setjmp(Error.Jump) != 0) return false;
    if (Info.output_scanline >= Info.output_height) return false;
    JSAMPROW Row = Line.data();
    return jpeg_read_scanlines(&Info, &Row, 1) == 1 && !Source.StreamError;
  }
};

TJPEGDecoder::TJPEGDecoder(TStream& Stream) : FState(std::make_unique<TState>(Stream)) {}

TJPEGDecoder::~TJPEGDecoder() = default;

bool TJPEGDecoder::Start() {
  if (FState->Created) return false;
  if (!FState->Start()) return false;
  // Three bytes a pixel: a width of 640 gives a line of 1920 bytes.
  FState->Line.resize(size_t(FState->Info.output_width) * 3);
  FState->Started = true;
  return true;
}

int32_t TJPEGDecoder::GetWidth() const { return int32_t(FState->Info.output_width); }

int32_t TJPEGDecoder::GetHeight() const { return int32_t(FState->Info.output_height); }

int32_t TJPEGDecoder::GetComponentCount() const { return int32_t(FState->Info.num_components); }

const uint8_t* TJPEGDecoder::ReadLine() {
  if (!FState->Started || !FState->ReadLine()) return nullptr;
  return FState->Line.data();
}
