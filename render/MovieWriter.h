#pragma once
// The platform's movie writer: one video track in a QuickTime movie, encoded
// by FFmpeg's libraries, and the 24-bit RGB pixel buffers that carry its
// frames.
//
// Encoding is synchronous: a frame is converted, encoded and what the encoder
// gives back is written before AppendMovieFrame returns. The file goes
// through a safe file stream, so Path is replaced only by FinishMovieWriter
// after the last frame, the encoder's flush and the movie's index were all
// written; a writer closed without it leaves an earlier file of that name as
// it was and no partial file.
//
// Codecs (four characters): "avc1" H.264 and "hvc1" HEVC (4:2:0; an odd width
// or height is padded by repeating the last column or row, so the movie is
// one pixel larger), "jpeg" Photo JPEG (takes Quality 0..100, 100 finest;
// other values are held within) and "raw " uncompressed 24-bit RGB. Times
// are in units of 1/600 s, the track's time scale.

#include <cstdint>

#include "platform/corefoundation/CFString.h"

struct TMovieWriter;
struct TMoviePixelBuffer;

// A writer that has begun the movie at time 0, or nullptr when the file
// cannot be created, the codec is not one of the four, or the encoder refuses
// the size (H.264 above 16384 pixels a side, HEVC below about 16 pixels or at
// extreme aspect ratios).
TMovieWriter* OpenMovieWriter(CFStringRef Path, int32_t Width, int32_t Height, CFStringRef Codec, int32_t Quality);
// Appends the frame in Buffer (Width x Height of the writer) presented at
// Time. False on any error, and for a time below 0 or not above the time of
// the frame before; the frame is then not in the movie.
bool AppendMovieFrame(TMovieWriter* Writer, TMoviePixelBuffer* Buffer, int32_t Time);
// Flushes the encoder, writes the movie's index and replaces Path with the
// new movie. False on any error (the new file is then dropped) and when
// finished before; the writer still has to be closed.
bool FinishMovieWriter(TMovieWriter* Writer);
// Frees the writer; the new file is dropped unless FinishMovieWriter
// succeeded. nullptr does nothing.
void CloseMovieWriter(TMovieWriter* Writer);

// Pixel buffers, 3 bytes a pixel (red, green, blue), rows top-down. Rows are
// padded: the bytes per row exceed 3 x Width. The results of create and lock
// are 0 on success.
int32_t CreateMoviePixelBuffer(int32_t Width, int32_t Height, TMoviePixelBuffer** Buffer);
int32_t LockMoviePixelBuffer(TMoviePixelBuffer* Buffer);
void UnlockMoviePixelBuffer(TMoviePixelBuffer* Buffer);
// The first row while locked, else nullptr.
void* GetMoviePixelBufferBaseAddress(TMoviePixelBuffer* Buffer);
int32_t GetMoviePixelBufferBytesPerRow(TMoviePixelBuffer* Buffer);
// nullptr does nothing.
void ReleaseMoviePixelBuffer(TMoviePixelBuffer* Buffer);
