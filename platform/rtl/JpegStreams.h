#pragma once
// libjpeg over the run-time layer's streams, for the program's JPEG decoder
// (platform/graphics/JpegDecoder.h) and encoder (general/GenJPEG.h): an error
// manager that jumps back instead of ending the process, a source that reads
// a TStream and a destination that writes one. Header only: the libraries
// that use it link libjpeg, the run-time layer (and so the framework) does
// not.
//
// libjpeg's default error handler ends the process. TJpegErrorJump's jumps
// back to the setjmp of the step that called libjpeg, which answers the
// failure: such a step holds no object with a destructor (setjmp stands in
// the step's own frame), and no C++ exception passes through libjpeg's
// frames. A stream that raises is caught in the callback: the source notes
// it and ends the data, the destination fails the write (libjpeg's
// JERR_FILE_WRITE, which jumps).
//
// Each manager is the first member of its struct: libjpeg hands the
// callbacks the public part, and they reach the rest through it.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/rtl/Classes.h"

struct TJpegErrorJump {
  jpeg_error_mgr Public;
  std::jmp_buf Jump;

  // The manager for a compression or decompression object's err; warnings
  // (a file that ends early, for one) are shown nowhere.
  jpeg_error_mgr* Install() {
    jpeg_std_error(&Public);
    Public.error_exit = ErrorExit;
    Public.output_message = [](j_common_ptr) {};
    return &Public;
  }

  [[noreturn]] static void ErrorExit(j_common_ptr Info) {
    std::longjmp(reinterpret_cast<TJpegErrorJump*>(Info->err)->Jump, 1);
  }
};

struct TJpegStreamSource {
  jpeg_source_mgr Public;
  TStream* Stream;
  // The stream raised: the data ended there.
  bool StreamError;
  JOCTET Buffer[16384];

  // The manager for a decompression object's src, reading Stream (not
  // owned) from its position on. At the end of the data it gives an
  // end-of-image marker, as libjpeg's own file source does: the decoder
  // warns and fills the rest of the image.
  jpeg_source_mgr* Install(TStream& From) {
    Stream = &From;
    StreamError = false;
    Public.next_input_byte = nullptr;
    Public.bytes_in_buffer = 0;
    Public.init_source = [](j_decompress_ptr) {};
    Public.fill_input_buffer = FillInputBuffer;
    Public.skip_input_data = SkipInputData;
    Public.resync_to_restart = jpeg_resync_to_restart;
    Public.term_source = [](j_decompress_ptr) {};
    return &Public;
  }

  static boolean FillInputBuffer(j_decompress_ptr Info) {
    auto* Source = reinterpret_cast<TJpegStreamSource*>(Info->src);
    int64_t Got = 0;
    try {
      Got = Source->Stream->Read(Source->Buffer, sizeof Source->Buffer);
    } catch (...) {
      Source->StreamError = true;
    }
    if (Got <= 0) {
      Source->Buffer[0] = 0xFF;
      Source->Buffer[1] = JPEG_EOI;
      Got = 2;
    }
    Source->Public.next_input_byte = Source->Buffer;
    Source->Public.bytes_in_buffer = size_t(Got);
    return 1;
  }

  static void SkipInputData(j_decompress_ptr Info, long Count) {
    auto* Source = reinterpret_cast<TJpegStreamSource*>(Info->src);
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
};

struct TJpegStreamDestination {
  jpeg_destination_mgr Public;
  TStream* Stream;
  JOCTET Buffer[4096];

  // The manager for a compression object's dest, writing to Stream (not
  // owned) from its position on.
  jpeg_destination_mgr* Install(TStream& To) {
    Stream = &To;
    Public.init_destination = InitDestination;
    Public.empty_output_buffer = EmptyOutputBuffer;
    Public.term_destination = TermDestination;
    return &Public;
  }

  static void InitDestination(j_compress_ptr Info) {
    auto* Destination = reinterpret_cast<TJpegStreamDestination*>(Info->dest);
    Destination->Public.next_output_byte = Destination->Buffer;
    Destination->Public.free_in_buffer = sizeof Destination->Buffer;
  }

  static boolean EmptyOutputBuffer(j_compress_ptr Info) {
    WriteOut(Info, sizeof Buffer);
    InitDestination(Info);
    return 1;
  }

  static void TermDestination(j_compress_ptr Info) {
    const size_t Count = sizeof Buffer - Info->dest->free_in_buffer;
    if (Count > 0) WriteOut(Info, Count);
  }

  // Count bytes of the buffer to the stream, or libjpeg's write error when
  // it takes fewer or raises (nothing may unwind through libjpeg).
  static void WriteOut(j_compress_ptr Info, size_t Count) {
    auto* Destination = reinterpret_cast<TJpegStreamDestination*>(Info->dest);
    bool Written = false;
    try {
      Written = Destination->Stream->Write(Destination->Buffer, int64_t(Count)) == int64_t(Count);
    } catch (...) {
      Written = false;
    }
    if (!Written) ERREXIT(Info, JERR_FILE_WRITE);
  }
};
