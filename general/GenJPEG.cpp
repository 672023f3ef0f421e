#include "general/GenJPEG.h"

#include "platform/rtl/JpegStreams.h"

namespace {

[[noreturn]] void RaiseReadError() { throw Exception("Error reading from JPEG file"); }

}  // namespace

TJPEGReader::TJPEGReader() = default;
TJPEGReader::~TJPEGReader() = default;

void TJPEGReader::ReadHeader() {
  FValid = false;
  FDecoder = std::make_unique<TJPEGDecoder>(*FStream);
  if (!FDecoder->Start()) RaiseReadError();
  FWidth = FDecoder->GetWidth();
  FHeight = FDecoder->GetHeight();
  FValid = true;
}

void TJPEGReader::ReadScanLine(TAlphaColor* Buffer) {
  const uint8_t* P = FDecoder ? FDecoder->ReadLine() : nullptr;
  if (P == nullptr) RaiseReadError();
  for (int32_t X = 0; X < FWidth; ++X, P += 3)
    Buffer[X] = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | 0xFF000000u;
}

// --- TJPEGWriter -------------------------------------------------------------------

// The compression object with a destination that writes into the writer's
// stream (platform/rtl/JpegStreams.h): a library error, a failed stream
// write among them, jumps back to the step that called libjpeg (Start,
// Write), which answers false.
struct TJPEGWriter::TEncoder {
  jpeg_compress_struct Info{};
  TJpegErrorJump Error{};
  TJpegStreamDestination Destination{};
  bool Created = false;
  bool Failed = false;

  explicit TEncoder(TStream& Stream) {
    Info.err = Error.Install();
    Destination.Install(Stream);
  }
  ~TEncoder() {
    if (Created) jpeg_destroy_compress(&Info);
  }
  TEncoder(const TEncoder&) = delete;
  TEncoder& operator=(const TEncoder&) = delete;

  bool Start(int32_t Width, int32_t Height, int32_t Quality) {
    if (setjmp(Error.Jump) != 0) return false;
    // The version and structure size of the header we compiled against: the
    // library checks both.
    jpeg_CreateCompress(&Info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    Created = true;
    Info.dest = &Destination.Public;
    Info.image_width = JDIMENSION(Width);
    Info.image_height = JDIMENSION(Height);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, 1);
    jpeg_start_compress(&Info, 1);
    return true;
  }
  bool Write(const void* Row) {
    if (setjmp(Error.Jump) != 0) return false;
    // libjpeg reads the row only.
    JSAMPROW Rows[1] = {static_cast<JSAMPROW>(const_cast<void*>(Row))};
    jpeg_write_scanlines(&Info, Rows, 1);
    if (Info.next_scanline >= Info.image_height) jpeg_finish_compress(&Info);
    return true;
  }
};

namespace {

[[noreturn]] void RaiseWriteError() { throw EWriteError("JPEG Error"); }

}  // namespace

TJPEGWriter::TJPEGWriter(TStream& Stream) : FStream(Stream) {}

TJPEGWriter::~TJPEGWriter() = default;

void TJPEGWriter::WriteScanLine(const void* Row) {
  if (!FEncoder) {
    FEncoder = std::make_unique<TEncoder>(FStream);
    if (!FEncoder->Start(FWidth, FHeight, FQuality)) FEncoder->Failed = true;
  }
  if (FEncoder->Failed || !FEncoder->Write(Row)) {
    FEncoder->Failed = true;
    RaiseWriteError();
  }
}
