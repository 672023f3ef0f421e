#include "general/GenJPEG.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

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
// stream. libjpeg's default error handler ends the process: library errors
// jump back to the setjmp of the step that called libjpeg (Start, Write),
// which answers false, as in the decoder (platform/graphics/JpegDecoder.h); the steps
// hold no object with a destructor, and a failed stream write is caught in
// the destination callback before it jumps.
struct TJPEGWriter::TEncoder {
  static constexpr size_t BufferSize = 4096;

  struct TErrorManager {
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
  };
  struct TDestination {
    jpeg_destination_mgr Public;
    TStream* Stream;
    JOCTET* Buffer;
  };

  jpeg_compress_struct Info{};
  TErrorManager Error{};
  TDestination Destination{};
  bool Created = false;
  bool Failed = false;

  explicit TEncoder(TStream& Stream) {
    Info.err = jpeg_std_error(&Error.Public);
    Error.Public.error_exit = ErrorExit;
    Error.Public.output_message = OutputMessage;
    Destination.Stream = &Stream;
    Destination.Public.init_destination = InitDestination;
    Destination.Public.empty_output_buffer = EmptyOutputBuffer;
    Destination.Public.term_destination = TermDestination;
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
    Destination.Buffer = static_cast<JOCTET*>(
        (*Info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&Info), JPOOL_PERMANENT, BufferSize));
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

  [[noreturn]] static void ErrorExit(j_common_ptr Info) {
    std::longjmp(reinterpret_cast<TErrorManager*>(Info->err)->Jump, 1);
  }
  static void OutputMessage(j_common_ptr) {}
  // Count bytes of the buffer to the stream; false when it takes fewer or
  // raises (nothing may unwind through libjpeg).
  static bool WriteOut(TDestination* Destination, size_t Count) noexcept {
    try {
      return Destination->Stream->Write(Destination->Buffer, int64_t(Count)) == int64_t(Count);
    } catch (...) {
      return false;
    }
  }
  static void InitDestination(j_compress_ptr Info) {
    auto* Destination = reinterpret_cast<TDestination*>(Info->dest);
    Destination->Public.next_output_byte = Destination->Buffer;
    Destination->Public.free_in_buffer = BufferSize;
  }
  static boolean EmptyOutputBuffer(j_compress_ptr Info) {
    auto* Destination = reinterpret_cast<TDestination*>(Info->dest);
    if (!WriteOut(Destination, BufferSize)) ErrorExit(reinterpret_cast<j_common_ptr>(Info));
    InitDestination(Info);
    return 1;
  }
  static void TermDestination(j_compress_ptr Info) {
    auto* Destination = reinterpret_cast<TDestination*>(Info->dest);
    const size_t Count = BufferSize - Destination->Public.free_in_buffer;
    if (Count > 0 && !WriteOut(Destination, Count)) ErrorExit(reinterpret_cast<j_common_ptr>(Info));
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
