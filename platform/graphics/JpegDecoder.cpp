#include "platform/graphics/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

struct TJPEGDecoder::TState {
  struct TErrorManager {
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
  };
  // The source manager that reads from the decoder's stream.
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
  bool Started = false;
  std::vector<JSAMPLE> Line;

  explicit TState(TStream& Stream) {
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
  ~TState() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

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
  bool ReadLine() {
    if (setjmp(Error.Jump) != 0) return false;
    if (Info.output_scanline >= Info.output_height) return false;
    JSAMPROW Row = Line.data();
    return jpeg_read_scanlines(&Info, &Row, 1) == 1 && !Source.StreamError;
  }

  [[noreturn]] static void ErrorExit(j_common_ptr Info) {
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

TJPEGDecoder::TJPEGDecoder(TStream& Stream) : FState(std::make_unique<TState>(Stream)) {}

TJPEGDecoder::~TJPEGDecoder() = default;

bool TJPEGDecoder::Start() {
  if (FState->Created) return false;
  if (!FState->Start()) return false;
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
