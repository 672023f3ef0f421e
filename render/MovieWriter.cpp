#include "render/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "general/GenClassesStreams.h"

struct TMoviePixelBuffer {
  TMoviePixelBuffer() = default;
  TMoviePixelBuffer(const TMoviePixelBuffer&) = delete;
  TMoviePixelBuffer& operator=(const TMoviePixelBuffer&) = delete;
  ~TMoviePixelBuffer() { av_frame_free(&Frame); }

  // RGB24, Width x Height.
  AVFrame* Frame = nullptr;
  bool Locked = false;
};

namespace {

// The track's time scale: times are in 1/600 s.
constexpr int TimeScale = 600;
// The size of the write buffer between the muxer and the file.
constexpr int IoBufferSize = 32768;
// CoreVideo's general failure.
constexpr int32_t PixelBufferError = -6660;

struct TCodecChoice {
  const char* Code;
  const char* Encoder;
  AVPixelFormat PixelFormat;
  // 4:2:0 sampling: the encoder takes only even sizes.
  bool EvenSize;
  bool TakesQuality;
  // The sample description's codec tag; 0 for the muxer's default.
  uint32_t Tag;
};

const TCodecChoice CodecChoices[] = {
    {"avc1", "libx264", AV_PIX_FMT_YUV420P, true, false, 0},
    // The muxer's default tag for HEVC is 'hev1' (parameter sets in the
    // samples); 'hvc1' keeps them in the sample description.
    {"hvc1", "libx265", AV_PIX_FMT_YUV420P, true, false, MKTAG('h', 'v', 'c', '1')},
    {"jpeg", "mjpeg", AV_PIX_FMT_YUVJ420P, false, true, 0},
    {"raw ", "rawvideo", AV_PIX_FMT_RGB24, false, false, 0},
};

const TCodecChoice* FindCodec(const std::string& Code) {
  for (const TCodecChoice& Choice : CodecChoices)
    if (Code == Choice.Code) return &Choice;
  return nullptr;
}

// The encoders report progress and statistics on the log; only errors are
// worth the program's standard error.
void QuietLibraries() {
  static std::once_flag Once;
  std::call_once(Once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// Quality 0..100 (held within, settings carry any value) onto the JPEG
// quantiser 31..1 (1 the finest), monotonic.
int JpegQuantiser(int32_t Quality) {
  const double Q = double(Quality < 0 ? 0 : Quality > 100 ? 100 : Quality) / 100.0;
  return 1 + int(std::lround((1.0 - Q) * 30.0));
}

// A frame of Format at Width x Height with buffers of its own.
AVFrame* NewFrame(AVPixelFormat Format, int Width, int Height, int LineSize) {
  AVFrame* Frame = av_frame_alloc();
  if (Frame == nullptr) return nullptr;
  Frame->format = Format;
  Frame->width = Width;
  Frame->height = Height;
  // A line size set before allocation is kept.
  Frame->linesize[0] = LineSize;
  if (av_frame_get_buffer(Frame, 0) < 0) av_frame_free(&Frame);
  return Frame;
}

}  // namespace

struct TMovieWriter {
  TMovieWriter() = default;
  TMovieWriter(const TMovieWriter&) = delete;
  TMovieWriter& operator=(const TMovieWriter&) = delete;
  ~TMovieWriter();

  bool Open(const std::string& Path, int32_t Width, int32_t Height, const TCodecChoice& Choice, int32_t Quality);
  bool Append(const TMoviePixelBuffer& Buffer, int32_t Time);
  bool Finish();
  // Sends Frame (nullptr: the end of the movie) to the encoder and writes
  // every packet it gives back.
  bool Encode(AVFrame* Frame);

  std::unique_ptr<TSafeFileStream> File;
  AVIOContext* Io = nullptr;
  AVFormatContext* Muxer = nullptr;
  AVStream* Stream = nullptr;
  AVCodecContext* Encoder = nullptr;
  SwsContext* Scaler = nullptr;
  // The encoder's input, in its pixel format at its size.
  AVFrame* Picture = nullptr;
  // RGB24 at the encoder's size when the movie is padded to even sizes.
  AVFrame* Padded = nullptr;
  AVPacket* Packet = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int Quantiser = 0;
  bool TakesQuality = false;
  int64_t LastTime = -1;
  // The distance of the last two frames, the duration of packets that come
  // without one (the last frame's above all).
  int64_t Interval = 0;
  bool WriteFailed = false;
  bool Failed = false;
  bool Finished = false;
};

namespace {

int WriteToFile(void* Opaque, uint8_t* Data, int Size) {
  auto* Writer = static_cast<TMovieWriter*>(Opaque);
  try {
    if (Writer->File->Write(Data, Size) == Size) return Size;
  } catch (...) {
    // Reported below: no exception may cross the library's frames.
  }
  Writer->WriteFailed = true;
  return AVERROR(EIO);
}

int64_t SeekInFile(void* Opaque, int64_t Offset, int Whence) {
  auto* Writer = static_cast<TMovieWriter*>(Opaque);
  try {
    if (Whence & AVSEEK_SIZE) return Writer->File->GetSize();
    TSeekOrigin Origin;
    switch (Whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        Origin = soBeginning;
        break;
      case SEEK_CUR:
        Origin = soCurrent;
        break;
      case SEEK_END:
        Origin = soEnd;
        break;
      default:
        return AVERROR(EINVAL);
    }
    const int64_t Position = Writer->File->Seek(Offset, Origin);
    if (Position >= 0) return Position;
  } catch (...) {
    // As for writes.
  }
  Writer->WriteFailed = true;
  return AVERROR(EIO);
}

}  // namespace

TMovieWriter::~TMovieWriter() {
  av_packet_free(&Packet);
  av_frame_free(&Padded);
  av_frame_free(&Picture);
  sws_freeContext(Scaler);
  avcodec_free_context(&Encoder);
  // Also ends a muxer whose trailer was never written.
  avformat_free_context(Muxer);
  if (Io != nullptr) {
    av_freep(&Io->buffer);
    avio_context_free(&Io);
  }
  if (File && !Finished) File->Abandon();
}

bool TMovieWriter::Open(const std::string& Path, int32_t Width_, int32_t Height_, const TCodecChoice& Choice,
                        int32_t Quality) {
  Width = Width_;
  Height = Height_;
  if (Path.empty() || Width <= 0 || Height <= 0 || av_image_check_size(unsigned(Width), unsigned(Height), 0, nullptr) < 0) return false;
  const int EncodedWidth = Choice.EvenSize ? (Width + 1) & ~1 : Width;
  const int EncodedHeight = Choice.EvenSize ? (Height + 1) & ~1 : Height;
  const AVCodec* Codec = avcodec_find_encoder_by_name(Choice.Encoder);
  if (Codec == nullptr) return false;
  try {
    File = std::make_unique<TSafeFileStream>(Path, fmCreate);
  } catch (const EStreamError&) {
    return false;
  }

  if (avformat_alloc_output_context2(&Muxer, nullptr, "mov", nullptr) < 0 || Muxer == nullptr) return false;
  auto* IoBuffer = static_cast<uint8_t*>(av_malloc(IoBufferSize));
  if (IoBuffer == nullptr) return false;
  Io = avio_alloc_context(IoBuffer, IoBufferSize, 1, this, nullptr, &WriteToFile, &SeekInFile);
  if (Io == nullptr) {
    av_free(IoBuffer);
    return false;
  }
  // The movie's index is written last and its sizes patched: the muxer
  // seeks back in the file.
  Muxer->pb = Io;
  Muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
  Stream = avformat_new_stream(Muxer, nullptr);
  if (Stream == nullptr) return false;
  Stream->time_base = AVRational{1, TimeScale};

  Encoder = avcodec_alloc_context3(Codec);
  if (Encoder == nullptr) return false;
  Encoder->width = EncodedWidth;
  Encoder->height = EncodedHeight;
  Encoder->pix_fmt = Choice.PixelFormat;
  Encoder->time_base = AVRational{1, TimeScale};
  Encoder->sample_aspect_ratio = AVRational{1, 1};
  if (Muxer->oformat->flags & AVFMT_GLOBALHEADER) Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  TakesQuality = Choice.TakesQuality;
  if (TakesQuality) {
    // MJPEG takes the quantiser of each frame (see Append).
    Quantiser = JpegQuantiser(Quality);
    Encoder->flags |= AV_CODEC_FLAG_QSCALE;
    Encoder->global_quality = FF_QP2LAMBDA * Quantiser;
    Encoder->qmin = 1;
    Encoder->qmax = 31;
    Encoder->color_range = AVCOL_RANGE_JPEG;
  }
  if (std::strcmp(Choice.Encoder, "libx265") == 0)
    av_opt_set(Encoder->priv_data, "x265-params", "log-level=error", 0);
  if (avcodec_open2(Encoder, Codec, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(Stream->codecpar, Encoder) < 0) return false;
  if (Choice.Tag != 0) Stream->codecpar->codec_tag = Choice.Tag;

  Picture = NewFrame(Choice.PixelFormat, EncodedWidth, EncodedHeight, 0);
  if (Picture == nullptr) return false;
  if (EncodedWidth != Width || EncodedHeight != Height) {
    Padded = NewFrame(AV_PIX_FMT_RGB24, EncodedWidth, EncodedHeight, 0);
    if (Padded == nullptr) return false;
  }
  // The JPEG picture is full range: the scaler writes plain 4:2:0 with the
  // full range set explicitly (its full-range formats are deprecated).
  const AVPixelFormat ScaledFormat = Choice.PixelFormat == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : Choice.PixelFormat;
  Scaler = sws_getContext(EncodedWidth, EncodedHeight, AV_PIX_FMT_RGB24, EncodedWidth, EncodedHeight, ScaledFormat,
                          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (Scaler == nullptr) return false;
  if (TakesQuality) {
    const int* Coefficients = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(Scaler, Coefficients, 1, Coefficients, 1, 0, 1 << 16, 1 << 16);
  }
  Packet = av_packet_alloc();
  if (Packet == nullptr) return false;

  AVDictionary* Options = nullptr;
  // Without it the muxer raises a 1/600 time base to at least 10000 units a
  // second.
  av_dict_set(&Options, "video_track_timescale", "600", 0);
  const int Result = avformat_write_header(Muxer, &Options);
  av_dict_free(&Options);
  return Result >= 0 && !WriteFailed;
}

bool TMovieWriter::Encode(AVFrame* Frame) {
  if (avcodec_send_frame(Encoder, Frame) < 0) return false;
  for (;;) {
    const int Result = avcodec_receive_packet(Encoder, Packet);
    if (Result == AVERROR(EAGAIN) || Result == AVERROR_EOF) break;
    if (Result < 0) return false;
    Packet->stream_index = Stream->index;
    if (Packet->duration == 0) Packet->duration = Interval;
    av_packet_rescale_ts(Packet, Encoder->time_base, Stream->time_base);
    // Takes the packet's data, also on failure.
    if (av_interleaved_write_frame(Muxer, Packet) < 0) return false;
  }
  return !WriteFailed;
}

bool TMovieWriter::Append(const TMoviePixelBuffer& Buffer, int32_t Time) {
  const AVFrame* Source = Buffer.Frame;
  if (Source == nullptr || Source->width != Width || Source->height != Height) return false;
  // The muxer needs rising times, and the movie begins at 0.
  if (Time < 0 || Time <= LastTime) return false;
  // The encoder may still hold a reference to the last picture.
  if (av_frame_make_writable(Picture) < 0) return false;
  if (Padded != nullptr) {
    if (av_frame_make_writable(Padded) < 0) return false;
    const size_t RowBytes = size_t(Width) * 3;
    for (int Y = 0; Y < Padded->height; ++Y) {
      const uint8_t* From = Source->data[0] + size_t(Y < Height ? Y : Height - 1) * size_t(Source->linesize[0]);
      uint8_t* To = Padded->data[0] + size_t(Y) * size_t(Padded->linesize[0]);
      std::memcpy(To, From, RowBytes);
      for (int X = Width; X < Padded->width; ++X) std::memcpy(To + size_t(X) * 3, From + RowBytes - 3, 3);
    }
    Source = Padded;
  }
  sws_scale(Scaler, Source->data, Source->linesize, 0, Source->height, Picture->data, Picture->linesize);
  Picture->pts = Time;
  if (TakesQuality) Picture->quality = FF_QP2LAMBDA * Quantiser;
  if (LastTime >= 0) Interval = Time - LastTime;
  LastTime = Time;
  if (!Encode(Picture)) {
    Failed = true;
    return false;
  }
  return true;
}

bool TMovieWriter::Finish() {
  if (Finished || Failed) return false;
  // The encoder holds frames back: they reach the file only with the flush.
  bool Ok = Encode(nullptr);
  Ok = av_write_trailer(Muxer) >= 0 && Ok;
  avio_flush(Io);
  Ok = Ok && Io->error == 0 && !WriteFailed;
  if (Ok) {
    try {
      File->Commit();
    } catch (const EStreamError&) {
      Ok = false;
    }
  }
  if (!Ok) {
    Failed = true;
    File->Abandon();
    return false;
  }
  Finished = true;
  return true;
}

TMovieWriter* OpenMovieWriter(CFStringRef Path, int32_t Width, int32_t Height, CFStringRef Codec, int32_t Quality) {
  QuietLibraries();
  const TCodecChoice* Choice = FindCodec(CFStringGetUTF8Text(Codec));
  if (Choice == nullptr) return nullptr;
  try {
    auto Writer = std::make_unique<TMovieWriter>();
    if (Writer->Open(CFStringGetUTF8Text(Path), Width, Height, *Choice, Quality)) return Writer.release();
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

bool AppendMovieFrame(TMovieWriter* Writer, TMoviePixelBuffer* Buffer, int32_t Time) {
  if (Writer == nullptr || Buffer == nullptr || Writer->Finished || Writer->Failed) return false;
  return Writer->Append(*Buffer, Time);
}

bool FinishMovieWriter(TMovieWriter* Writer) { return Writer != nullptr && Writer->Finish(); }

void CloseMovieWriter(TMovieWriter* Writer) { delete Writer; }

// --- pixel buffers ---------------------------------------------------------------

int32_t CreateMoviePixelBuffer(int32_t Width, int32_t Height, TMoviePixelBuffer** Buffer) {
  if (Buffer == nullptr) return PixelBufferError;
  *Buffer = nullptr;
  if (Width <= 0 || Height <= 0 || av_image_check_size(unsigned(Width), unsigned(Height), 0, nullptr) < 0) return PixelBufferError;
  auto* Created = new (std::nothrow) TMoviePixelBuffer;
  if (Created == nullptr) return PixelBufferError;
  // Rows are padded beyond 3 x Width: at least 16 spare bytes, as every
  // row buffer of the exporter has, and aligned for the scaler.
  Created->Frame = NewFrame(AV_PIX_FMT_RGB24, Width, Height, FFALIGN(Width * 3 + 16, 64));
  if (Created->Frame == nullptr) {
    delete Created;
    return PixelBufferError;
  }
  *Buffer = Created;
  return 0;
}

int32_t LockMoviePixelBuffer(TMoviePixelBuffer* Buffer) {
  if (Buffer == nullptr) return PixelBufferError;
  Buffer->Locked = true;
  return 0;
}

void UnlockMoviePixelBuffer(TMoviePixelBuffer* Buffer) {
  if (Buffer != nullptr) Buffer->Locked = false;
}

void* GetMoviePixelBufferBaseAddress(TMoviePixelBuffer* Buffer) {
  return Buffer != nullptr && Buffer->Locked ? Buffer->Frame->data[0] : nullptr;
}

int32_t GetMoviePixelBufferBytesPerRow(TMoviePixelBuffer* Buffer) {
  return Buffer != nullptr ? Buffer->Frame->linesize[0] : 0;
}

void ReleaseMoviePixelBuffer(TMoviePixelBuffer* Buffer) { delete Buffer; }
