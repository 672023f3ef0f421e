#include "render/FracExportMovie.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "general/OrvaneSystem.h"
#include "render/MovieWriter.h"

namespace {

// The compressor's four characters in memory order; "raw " for 0.
std::string CodecText(int32_t Compressor) {
  if (Compressor == 0) return "raw ";
  std::string Text(4, ' ');
  for (int I = 0; I < 4; ++I) Text[I] = char(uint32_t(Compressor) >> (8 * I) & 0xFF);
  return Text;
}

// Frees the pixel buffer of one frame, also when filling or appending raises.
struct TReleaseBuffer {
  void operator()(TMoviePixelBuffer* Buffer) const { ReleaseMoviePixelBuffer(Buffer); }
};

struct TCloseWriter {
  void operator()(TMovieWriter* Writer) const { CloseMovieWriter(Writer); }
};

}  // namespace

// The movie writer's objects are freed explicitly, and nothing of them is
// ever autoreleased: the save needs no autorelease pools around it or its
// frames.
void TExportQTMovie::Save() {
  const std::string& Name = GetFileName();
  const double Rate = GetFrameRate();
  std::unique_ptr<TMovieWriter, TCloseWriter> Writer;
  // A rate that is not a number above 0 would give times of no meaning.
  if (std::isfinite(Rate) && Rate > 0) {
    const CFStringHolder Path(StringToCFString(Name));
    const CFStringHolder Codec(StringToCFString(CodecText(GetSettings().GetCompressor())));
    Writer.reset(OpenMovieWriter(Path.get(), GetWidth(), GetHeight(), Codec.get(), GetSettings().Quality));
  }
  if (!Writer) throw EExportError(Format("Cannot open Quicktime file: %s", {Name}));

  const int32_t First = GetFirstFrame();
  const int32_t Last = GetLastFrame();
  const size_t RowBytes = size_t(GetWidth()) * 3;
  for (int32_t I = First; I <= Last; ++I) {
    BeginImage(I == First ? &Name : nullptr);
    TMoviePixelBuffer* Created = nullptr;
    if (CreateMoviePixelBuffer(GetWidth(), GetHeight(), &Created) != 0 || Created == nullptr)
      throw EExportError("Error creating Quicktime pixel buffer.");
    const std::unique_ptr<TMoviePixelBuffer, TReleaseBuffer> Buffer(Created);
    if (LockMoviePixelBuffer(Buffer.get()) != 0) throw EExportError("Error locking Quicktime pixel buffer.");
    auto* Base = static_cast<uint8_t*>(GetMoviePixelBufferBaseAddress(Buffer.get()));
    const int32_t Stride = GetMoviePixelBufferBytesPerRow(Buffer.get());
    if (Base == nullptr || Stride == 0 || size_t(Stride) < RowBytes) {
      UnlockMoviePixelBuffer(Buffer.get());
      throw EExportError("Error accessing Quicktime pixel buffer.");
    }
    try {
      for (int32_t Y = 0; Y < GetHeight(); ++Y) ReadImageRow(Y, Base + size_t(Y) * size_t(Stride), false);
    } catch (...) {
      UnlockMoviePixelBuffer(Buffer.get());
      throw;
    }
    UnlockMoviePixelBuffer(Buffer.get());
    // Exact in double: both frame numbers are 32-bit. Rounded half to even.
    const double Time = std::nearbyint((double(I) - double(First)) * 600.0 / Rate);
    if (!(Time <= double(std::numeric_limits<int32_t>::max())) ||
        !AppendMovieFrame(Writer.get(), Buffer.get(), int32_t(Time)))
      throw EExportError("Error writing frame to Quicktime file.");
    SetProgress(double(I - First + 1) / (double(Last) - double(First) + 1));
  }
  if (!FinishMovieWriter(Writer.get())) throw EExportError("Error writing frame to Quicktime file.");
}
