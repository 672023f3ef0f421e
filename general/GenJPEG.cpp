#include "general/GenJPEG.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

// libjpeg's default error handler ends the process. Ours jumps back to the
// setjmp of the step that called libjpeg (Start, ReadLine), which then
// answers false, and the reader raises its exception outside: no C++
// exception passes through libjpeg's frames, and the steps hold no object
// with a destructor.
struct TJPEGReader::TDecoder {
  struct TErrorManager {
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
  };
  // The source manager that reads from the reader's stream.
  struct TSource {
    jpeg_source_mgr Public;
    TStream* Stream;
    bool StreamError;
    JOCTET Buffer[16384];
  };

  jpeg_decompress_struct Info{};
  TErrorManager Error{};
  TSource Source{};
  bool Created = false;
  std::vector<JSAMPLE> Line;

  explicit TDecoder(TStream& Stream) {
    Info.err = jpeg_std_error(&Error.Public);
    Error.Public.error_exit = ErrorExit;
    Error.Public.output_message = OutputMessage;
    Source.Stream = &Stream;
    Source.Public.init_source = InitSource;
    Source.Public.fill_input_buffer = FillInputBuffer;
    Source.Public.skip_input_data = SkipInputData;
    Source.Public.resync_to_restart = jpeg_resync_to_restart;
    Source.Public.term_source = TermSource;
  }
  ~TDecoder() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  // Reads the header and starts decompressing to RGB.
  bool Start() {
    if (setjmp(Error.Jump) != 0) return false;
    jpeg_create_decompress(&Info);
    Created = true;
    Info.src = &Source.Public;
    jpeg_read_header(&Info, 1);
    Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Info);
    return Info.output_components == 3;
  }
  // Decodes the next line into Line.
  bool ReadLine() {
    if (setjmp(Error.Jump) != 0) return false;
    if (Info.output_scanline >= Info.output_height) return false;
    JSAMPROW Row = Line.data();
    return jpeg_read_scanlines(&Info, &Row, 1) == 1 && !Source.StreamError;
  }

  static void ErrorExit(j_common_ptr Info) {
    std::longjmp(reinterpret_cast<TErrorManager*>(Info->err)->Jump, 1);
  }
  // Warnings (a file that ends early, for one) are not shown anywhere.
  static void OutputMessage(j_common_ptr) {}
  static void InitSource(j_decompress_ptr) {}
  static boolean FillInputBuffer(j_decompress_ptr Info) {
    auto* Source = reinterpret_cast<TSource*>(Info->src);
    int64_t Got = 0;
    try {
      Got = Source->Stream->Read(Source->Buffer, sizeof Source->Buffer);
    } catch (...) {
      Source->StreamError = true;
    }
    if (Got <= 0) {
      // The data ends: a fake end-of-image marker, as libjpeg's own file
      // source gives; the decoder warns and fills the rest of the image.
      Source->Buffer[0] = 0xFF;
      Source->Buffer[1] = JPEG_EOI;
      Got = 2;
    }
    Source->Public.next_input_byte = Source->Buffer;
    Source->Public.bytes_in_buffer = size_t(Got);
    return 1;
  }
  static void SkipInputData(j_decompress_ptr Info, long Count) {
    auto* Source = reinterpret_cast<TSource*>(Info->src);
    while (Count > 0) {
      if (size_t(Count) <= Source->Public.bytes_in_buffer) {
        Source->Public.next_input_byte += Count;
        Source->Public.bytes_in_buffer -= size_t(Count);
        return;
      }
      Count -= long(Source->Public.bytes_in_buffer);
      Source->Public.bytes_in_buffer = 0;
      FillInputBuffer(Info);
    }
  }
  static void TermSource(j_decompress_ptr) {}
};

namespace {

[[noreturn]] void RaiseReadError() { throw Exception("Error reading from JPEG file"); }

}  // namespace

TJPEGReader::TJPEGReader() = default;
TJPEGReader::~TJPEGReader() = default;

void TJPEGReader::ReadHeader() {
  FValid = false;
  FDecoder = std::make_unique<TDecoder>(*FStream);
  if (!FDecoder->Start()) RaiseReadError();
  FWidth = int32_t(FDecoder->Info.output_width);
  FHeight = int32_t(FDecoder->Info.output_height);
  FDecoder->Line.resize(size_t(FWidth) * 3);
  FValid = true;
}

void TJPEGReader::ReadScanLine(TAlphaColor* Buffer) {
  if (!FDecoder || !FDecoder->ReadLine()) RaiseReadError();
  const JSAMPLE* P = FDecoder->Line.data();
  for (int32_t X = 0; X < FWidth; ++X, P += 3)
    Buffer[X] = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | 0xFF000000u;
}

// --- TJPEGWriter -------------------------------------------------------------------

// The compression object with a destination that writes into the writer's
// stream. As in the reader, library errors jump back to the setjmp of the
// step that called libjpeg (Start, Write), which answers false; the steps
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
