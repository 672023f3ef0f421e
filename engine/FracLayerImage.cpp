/*
 * Holds one layer's pixels in a single block, with a spare row for mirroring and an optional grid
 * of float cells, and moves them to and from streams. A change of size or format builds complete
 * new blocks in MakeBlocks and only then swaps them in with Adopt, so a failed allocation leaves
 * the old image whole. Pixel access picks its storage by FFormat and takes special colours from
 * the layer's colour table. Cells are filled beside the pixels until CommitAntiAliasingData copies
 * them over. Index values from a stream pass a range check in ReadPixels before they are stored.
 */
#include "engine/FracLayerImage.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/FracProgress.h"
#include "engine/FracStatistics.h"
#include "fractal/FracGradientInterpolator.h"
#include "general/GenAlignedBlocks.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int64_t MaxStreamPiece = 1073741824;  // 1 GiB
// Added to the size of each block, so an image of 0 x 0 still requests 16 bytes rather than none.
constexpr size_t Slack = 16;

[[noreturn]] void RaiseOutOfMemory() { throw EOutOfMemory("Out of memory"); }

// Count x Size + 16 slack bytes, or EOutOfMemory when a factor is negative or
// the product does not fit.
size_t BlockBytes(int64_t Count1, int64_t Count2, int64_t Size) {
  if (Count1 < 0 || Count2 < 0) RaiseOutOfMemory();
  uint64_t Bytes;
  // Both counts are known to be non-negative here, so the unsigned casts keep their values. The
  // last test keeps the addition of Slack from wrapping round to a tiny size.
  if (__builtin_mul_overflow(uint64_t(Count1), uint64_t(Count2), &Bytes) ||
      __builtin_mul_overflow(Bytes, uint64_t(Size), &Bytes) || Bytes > SIZE_MAX - Slack)
    RaiseOutOfMemory();
  return static_cast<size_t>(Bytes + Slack);
}

// Single pixels cross threads as relaxed atomic values.
template <class T>
T LoadRelaxed(const void* Place) {
  // atomic_ref takes a non-const object, hence the cast; the place is only read.
  return std::atomic_ref<T>(*static_cast<T*>(const_cast<void*>(Place))).load(std::memory_order_relaxed);
}
template <class T>
void StoreRelaxed(void* Place, T Value) {
  std::atomic_ref<T>(*static_cast<T*>(Place)).store(Value, std::memory_order_relaxed);
}
// The four channels are atomic one by one, not as a pixel: a load that overlaps StoreFloatColor
// can return the new red with the old alpha.
TFloatColor LoadFloatColor(const void* Place) {
  const float* F = static_cast<const float*>(Place);
  return TFloatColor{LoadRelaxed<float>(F), LoadRelaxed<float>(F + 1), LoadRelaxed<float>(F + 2),
                     LoadRelaxed<float>(F + 3)};
}
void StoreFloatColor(void* Place, const TFloatColor& C) {
  float* F = static_cast<float*>(Place);
  StoreRelaxed(F, C.Red);
  StoreRelaxed(F + 1, C.Green);
  StoreRelaxed(F + 2, C.Blue);
  StoreRelaxed(F + 3, C.Alpha);
}

// Position 0.5 gives 25600, 1.0 gives 51200 and wraps to 0, and -0.25 gives -12800, which becomes
// 38400. Rounding has to come before the modulo: 0.999999 scales to 51199.95 and rounds to 51200,
// which would be the inside colour if it were not wrapped afterwards.
uint16_t PositionToIndex(double Position) {
  const double Scaled = std::nearbyint(Position * GradientIndexCount);
  // Infinities and NaN have no remainder that could be converted to an integer.
  if (!std::isfinite(Scaled)) return 0;
  double Index = std::fmod(Scaled, GradientIndexCount);
  if (Index < 0) Index += GradientIndexCount;
  return static_cast<uint16_t>(Index);
}

}  // namespace

int32_t LayerImageBytesPerPixel(TLayerImageFormat Format) {
  // The sizes stand in the order of the TLayerImageFormat enumerators, which index this array.
  static constexpr int32_t Bytes[LayerImageFormatCount] = {2, 4, 16};
  return Bytes[Format];
}

// Blocks made for a new size or format, freed unless adopted.
struct TLayerImage::TBlocks {
  uint8_t* Pixels = nullptr;
  uint8_t* Buffer = nullptr;
  TFloatColor* Cells = nullptr;
  int32_t BufferCapacity = 0;

  TBlocks() = default;
  TBlocks(const TBlocks&) = delete;
  // Empties the source, so that only one of the two destructors frees the blocks.
  TBlocks(TBlocks&& Other) noexcept
      : Pixels(std::exchange(Other.Pixels, nullptr)),
        Buffer(std::exchange(Other.Buffer, nullptr)),
        Cells(std::exchange(Other.Cells, nullptr)),
        BufferCapacity(Other.BufferCapacity) {}
  // Also cleans up when a later allocation in MakeBlocks throws: the blocks made before it are
  // freed here. After Adopt the pointers are null and the image owns the memory.
  ~TBlocks() {
    FreeAlignedBlock(Cells);
    FreeAlignedBlock(Buffer);
    FreeAlignedBlock(Pixels);
  }
};

TLayerImage::TLayerImage() : FInterpolator(std::make_unique<TGradientInterpolator>()) {}

TLayerImage::~TLayerImage() { FreeBlocks(); }

// The pointers are cleared because the other methods read them as state: a null FPixels means no
// image, a null FCells means no anti-aliasing data.
void TLayerImage::FreeBlocks() {
  FreeAlignedBlock(FCells);
  FreeAlignedBlock(FRowBuffer);
  FreeAlignedBlock(FPixels);
  FCells = nullptr;
  FRowBuffer = nullptr;
  FPixels = nullptr;
}

// Works from its arguments alone, so callers can ask for a size or format that the members do not
// hold yet.
TLayerImage::TBlocks TLayerImage::MakeBlocks(int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                             int32_t BufferPixels, bool Cells) const {
  TBlocks B;
  B.Pixels = static_cast<uint8_t*>(AllocAlignedBlock(BlockBytes(Width, Height, BytesPerPixel)));
  B.Buffer = static_cast<uint8_t*>(AllocAlignedBlock(BlockBytes(BufferPixels, 1, BytesPerPixel)));
  B.BufferCapacity = BufferPixels;
  if (Cells && Width > 1 && Height > 1)
    B.Cells = static_cast<TFloatColor*>(AllocAlignedBlock(BlockBytes(Width - 1, Height - 1, sizeof(TFloatColor))));
  return B;
}

// Leaves size and format alone. The caller has to set them next, under the same lock, because
// GetPixelPtr and CellPtr compute addresses from them.
void TLayerImage::Adopt(TBlocks& Blocks) {
  FreeBlocks();
  FPixels = std::exchange(Blocks.Pixels, nullptr);
  FRowBuffer = std::exchange(Blocks.Buffer, nullptr);
  FCells = std::exchange(Blocks.Cells, nullptr);
  FBufferCapacity = Blocks.BufferCapacity;
  FBufferCount = 0;
}

void TLayerImage::SetSize(int32_t Width, int32_t Height) {
  // A new image already has the size 0 x 0; without the pointer test, SetSize(0, 0) would leave it
  // without blocks.
  if (Width == FWidth && Height == FHeight && FPixels != nullptr) return;
  std::lock_guard Guard(*this);
  // HasAntiAliasingData has to be asked before Adopt, which frees the old cells.
  TBlocks Blocks = MakeBlocks(Width, Height, FBytesPerPixel, Width, HasAntiAliasingData() && FFormat == lfFloatColor);
  Adopt(Blocks);
  FWidth = Width;
  FHeight = Height;
  FCenterX = Width / 2;
  FCenterY = Height / 2;
  // Comes last because it counts pixels with the new FWidth and FHeight.
  Clear();
}

// Pixels are not converted: the old values are dropped and the image starts again as background.
// The focus point stays, unlike in SetSize.
void TLayerImage::SetFormat(TLayerImageFormat Format) {
  if (Format == FFormat) return;
  std::lock_guard Guard(*this);
  const int32_t Bytes = LayerImageBytesPerPixel(Format);
  TBlocks Blocks = MakeBlocks(FWidth, FHeight, Bytes, FWidth, HasAntiAliasingData() && Format == lfFloatColor);
  Adopt(Blocks);
  FFormat = Format;
  FBytesPerPixel = Bytes;
  Clear();
}

void TLayerImage::Clear() {
  if (FPixels == nullptr) return;
  // 64 bits, as 50000 x 50000 pixels already exceed int32_t.
  const int64_t Count = int64_t(FWidth) * FHeight;
  switch (FFormat) {
    case lfIndex: std::fill_n(reinterpret_cast<uint16_t*>(FPixels), Count, BackgroundColorIndex); break;
    // Colour and float images store the background colour as it is now; a later change of the
    // table entry shows in index images only.
    case lfColor: std::fill_n(reinterpret_cast<uint32_t*>(FPixels), Count, TableColor(BackgroundColorIndex)); break;
    case lfFloatColor:
      std::fill_n(reinterpret_cast<TFloatColor*>(FPixels), Count, SpecialColor(BackgroundColorIndex));
      break;
  }
}

void TLayerImage::Crop(const TRect& R) {
  const bool Inside = R.Left >= 0 && R.Top >= 0 && R.Right <= FWidth && R.Bottom <= FHeight &&
                      R.Left <= R.Right && R.Top <= R.Bottom && FPixels != nullptr;
  // SetSize returns at once for an unchanged size, so a rectangle that sticks out of the image but
  // has its exact extent leaves the pixels as they are.
  if (!Inside) {
    // Widened first, since the difference of two int32_t values can overflow.
    const int64_t Width = int64_t(R.Right) - R.Left, Height = int64_t(R.Bottom) - R.Top;
    if (Width < 0 || Height < 0 || Width > INT32_MAX || Height > INT32_MAX) RaiseOutOfMemory();
    SetSize(static_cast<int32_t>(Width), static_cast<int32_t>(Height));
    return;
  }
  std::lock_guard Guard(*this);
  const int32_t Width = R.Width(), Height = R.Height();
  // The cells of the old size would not fit the new one: they are made again.
  TBlocks Blocks = MakeBlocks(Width, Height, FBytesPerPixel, std::max(Width, Height), HasAntiAliasingData());
  const size_t RowBytes = size_t(Width) * FBytesPerPixel;
  // Copies while FPixels and FWidth still describe the old image, as GetPixelPtr needs both. With
  // an old width of 100 and a corner at (10, 5), the first row starts at pixel 510.
  for (int32_t Y = 0; Y < Height; ++Y)
    std::memcpy(Blocks.Pixels + Y * RowBytes, GetPixelPtr(R.Left, R.Top + Y), RowBytes);
  Adopt(Blocks);
  FWidth = Width;
  FHeight = Height;
}

void TLayerImage::SetPixelIndex(int32_t X, int32_t Y, double Position) {
  uint8_t* P = GetPixelPtr(X, Y);
  switch (FFormat) {
    case lfIndex: StoreRelaxed<uint16_t>(P, PositionToIndex(Position)); break;
    // Goes through the same rounded index as lfIndex, so both formats pick the same table entry
    // for a position.
    case lfColor: StoreRelaxed<uint32_t>(P, TableColor(PositionToIndex(Position))); break;
    case lfFloatColor: StoreFloatColor(P, ColorAtPosition(Position)); break;
  }
}

void TLayerImage::SetSpecialPixel(int32_t X, int32_t Y, uint16_t Index) {
  uint8_t* P = GetPixelPtr(X, Y);
  switch (FFormat) {
    case lfIndex: StoreRelaxed<uint16_t>(P, Index); break;
    case lfColor: StoreRelaxed<uint32_t>(P, TableColor(Index)); break;
    case lfFloatColor: StoreFloatColor(P, SpecialColor(Index)); break;
  }
}

void TLayerImage::SetPixelColor(int32_t X, int32_t Y, const TFloatColor& Color) {
  uint8_t* P = GetPixelPtr(X, Y);
  switch (FFormat) {
    // The pixel keeps its value: a free colour has no index.
    case lfIndex: break;
    case lfColor: StoreRelaxed<uint32_t>(P, FloatColorToAlphaColor(Color)); break;
    case lfFloatColor: StoreFloatColor(P, Color); break;
  }
}

TAlphaColor TLayerImage::GetPixelColor(int32_t X, int32_t Y) const {
  const uint8_t* P = GetPixelPtr(X, Y);
  switch (FFormat) {
    case lfIndex: return TableColor(LoadRelaxed<uint16_t>(P));
    case lfColor: return LoadRelaxed<uint32_t>(P);
    case lfFloatColor: break;
  }
  return FloatColorToAlphaColor(LoadFloatColor(P));
}

TFloatColor TLayerImage::GetFloatPixel(int32_t X, int32_t Y) const {
  if (FFormat == lfFloatColor) return LoadFloatColor(GetPixelPtr(X, Y));
  return AlphaColorToFloatColor(GetPixelColor(X, Y));
}

uint16_t TLayerImage::GetPixelIndex(int32_t X, int32_t Y) const {
  assert(FFormat == lfIndex && "indexes are stored by index images only");
  return LoadRelaxed<uint16_t>(GetPixelPtr(X, Y));
}

TFloatColor TLayerImage::ColorAtPosition(double Position) const {
  return FInterpolator->GetColor(static_cast<float>(Position));
}

// Special colours exist only as table entries, so float images get them converted from bytes
// instead of from the interpolator.
TFloatColor TLayerImage::SpecialColor(uint16_t Index) const { return AlphaColorToFloatColor(TableColor(Index)); }

// The first pixel has to lie inside the image; only the second is tested. Counting an outside
// neighbour as equal lets comparisons at the border run without a special case.
bool TLayerImage::PixelsEqual(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) const {
  if (X2 < 0 || Y2 < 0 || X2 >= FWidth || Y2 >= FHeight) return true;
  const uint8_t* P1 = GetPixelPtr(X1, Y1);
  const uint8_t* P2 = GetPixelPtr(X2, Y2);
  switch (FFormat) {
    case lfIndex: return LoadRelaxed<uint16_t>(P1) == LoadRelaxed<uint16_t>(P2);
    case lfColor: return LoadRelaxed<uint32_t>(P1) == LoadRelaxed<uint32_t>(P2);
    case lfFloatColor: break;
  }
  const TFloatColor A = LoadFloatColor(P1), B = LoadFloatColor(P2);
  // Compares values rather than bytes, so 0.0 and -0.0 are equal.
  return A.Red == B.Red && A.Green == B.Green && A.Blue == B.Blue && A.Alpha == B.Alpha;
}

void TLayerImage::FillBlock(int32_t X, int32_t Y, int32_t Right, int32_t Bottom) {
  // Room for the largest pixel, four floats. The copy is needed because the first pixel written is
  // the source itself, and memcpy must not overlap.
  uint8_t Pixel[16];
  std::memcpy(Pixel, GetPixelPtr(X, Y), FBytesPerPixel);
  for (int32_t Row = Y; Row < Bottom; ++Row) {
    uint8_t* P = GetPixelPtr(X, Row);
    for (int32_t Column = X; Column < Right; ++Column, P += FBytesPerPixel) std::memcpy(P, Pixel, FBytesPerPixel);
  }
}

void TLayerImage::CopyRowToBuffer(int32_t X, int32_t Y, int32_t Count) {
  assert(Count <= FBufferCapacity && "the row buffer holds one row");
  // CopyBufferToRow and ReverseBuffer work on this count, so a row has to be loaded before either
  // is called. A count of 0 or less turns both into no-ops.
  FBufferCount = Count;
  if (Count > 0) std::memcpy(FRowBuffer, GetPixelPtr(X, Y), size_t(Count) * FBytesPerPixel);
}

// X plus the buffered count must not pass the end of the row, or the copy would run on into the
// next one.
void TLayerImage::CopyBufferToRow(int32_t X, int32_t Y) {
  if (FBufferCount > 0) std::memcpy(GetPixelPtr(X, Y), FRowBuffer, size_t(FBufferCount) * FBytesPerPixel);
}

void TLayerImage::ReverseBuffer() {
  uint8_t Pixel[16];
  const size_t Bytes = FBytesPerPixel;
  // Swaps whole pixels from both ends inwards: of five, 0 with 4 and 1 with 3, while 2 stays.
  for (int32_t I = 0, J = FBufferCount - 1; I < J; ++I, --J) {
    std::memcpy(Pixel, FRowBuffer + I * Bytes, Bytes);
    std::memcpy(FRowBuffer + I * Bytes, FRowBuffer + J * Bytes, Bytes);
    std::memcpy(FRowBuffer + J * Bytes, Pixel, Bytes);
  }
}

// Keeps cells that exist, with their contents, whereas AllocateCells replaces them by a new grid.
void TLayerImage::NeedAntiAliasingData() {
  if (FCells == nullptr) AllocateCells();
}

void TLayerImage::AllocateCells() {
  std::lock_guard Guard(*this);
  FreeAlignedBlock(FCells);
  // Cleared before the new allocation, so that an exception leaves the image without cells and not
  // with a pointer to freed memory.
  FCells = nullptr;
  if (FFormat == lfFloatColor && FWidth > 1 && FHeight > 1)
    FCells = static_cast<TFloatColor*>(AllocAlignedBlock(BlockBytes(FWidth - 1, FHeight - 1, sizeof(TFloatColor))));
}

void TLayerImage::SetCell(int32_t X, int32_t Y, const TFloatColor& Color) { StoreFloatColor(CellPtr(X, Y), Color); }

void TLayerImage::CommitAntiAliasingData() {
  if (FCells == nullptr) return;
  const size_t RowBytes = size_t(FWidth - 1) * sizeof(TFloatColor);
  // Copied row by row because a cell row is one shorter than a pixel row. In a 4 x 3 image, 3
  // cells go into each of 2 rows; the last column and last row keep their own pixels.
  for (int32_t Y = 0; Y < FHeight - 1; ++Y) std::memcpy(GetPixelPtr(0, Y), CellPtr(0, Y), RowBytes);
  std::lock_guard Guard(*this);
  FreeAlignedBlock(FCells);
  FCells = nullptr;
}

// Cuts the block into pieces: 2.5 GiB passes as 1, 1 and 0.5 GiB. A size of 0 does not touch the
// stream.
void TLayerImage::TransferBlock(TStream& Stream, uint8_t* Block, int64_t Size, bool Write) {
  for (int64_t Offset = 0; Offset < Size; Offset += MaxStreamPiece) {
    const int64_t Piece = std::min(MaxStreamPiece, Size - Offset);
    if (Write)
      Stream.WriteBuffer(Block + Offset, Piece);
    else
      Stream.ReadBuffer(Block + Offset, Piece);
  }
}

namespace {

// Rows one by one with progress, or the whole block in pieces.
template <class F>
void TransferRows(int32_t Height, int32_t FromPercent, int32_t ToPercent, F Row) {
  // From 20 to 60 percent over 4 rows, the progress reads 30, 40, 50, 60; the last row lands
  // exactly on ToPercent.
  for (int32_t I = 0; I < Height; ++I) {
    Row(I);
    ProgressManager().SetProgress(
        static_cast<int32_t>(FromPercent + (int64_t(I) + 1) * (int64_t(ToPercent) - FromPercent) / Height));
  }
}

}  // namespace

// Writes bare values, with no size, format or mark for the cells. The image that loads them must
// already have the same size and format, and cells exactly when this one has them.
void TLayerImage::SaveToStream(TStream& Stream, int32_t FromPercent, int32_t ToPercent) {
  if (FPixels == nullptr) return;
  const int64_t RowBytes = int64_t(FWidth) * FBytesPerPixel;
  if (FromPercent < ToPercent)
    TransferRows(FHeight, FromPercent, ToPercent,
                 [&](int32_t Y) { Stream.WriteBuffer(FPixels + Y * RowBytes, RowBytes); });
  else
    TransferBlock(Stream, FPixels, RowBytes * FHeight, true);
  if (FCells != nullptr)
    TransferBlock(Stream, reinterpret_cast<uint8_t*>(FCells),
                  int64_t(FWidth - 1) * (FHeight - 1) * int64_t(sizeof(TFloatColor)), true);
}

void TLayerImage::ReadPixels(TStream& Stream, uint8_t* Dest, int64_t Bytes) {
  // Colour and float pixels are not used to index a table, so they go straight to Dest.
  if (FFormat != lfIndex) {
    Stream.ReadBuffer(Dest, Bytes);
    return;
  }
  // An index names an entry of the colour table (the gradient's and the
  // layer's own behind them); the display converts every index it finds, so
  // a stream's index that names none never reaches the pixels, not even
  // for a moment.
  std::vector<uint16_t> Row(size_t(Bytes) / sizeof(uint16_t));
  Stream.ReadBuffer(Row.data(), Bytes);
  for (const uint16_t Index : Row)
    if (Index >= GradientTableSize) throw EReadError("Invalid colour index in the image data");
  std::memcpy(Dest, Row.data(), size_t(Bytes));
}

void TLayerImage::LoadFromStream(TStream& Stream, int32_t FromPercent, int32_t ToPercent) {
  // Takes nothing from the stream, so its position stays put.
  if (FPixels == nullptr) return;
  const int64_t RowBytes = int64_t(FWidth) * FBytesPerPixel;
  if (FromPercent < ToPercent)
    TransferRows(FHeight, FromPercent, ToPercent,
                 [&](int32_t Y) { ReadPixels(Stream, FPixels + Y * RowBytes, RowBytes); });
  else if (FFormat == lfIndex)
    for (int32_t Y = 0; Y < FHeight; ++Y) ReadPixels(Stream, FPixels + Y * RowBytes, RowBytes);
  else
    TransferBlock(Stream, FPixels, RowBytes * FHeight, false);
  if (FCells != nullptr)
    TransferBlock(Stream, reinterpret_cast<uint8_t*>(FCells),
                  int64_t(FWidth - 1) * (FHeight - 1) * int64_t(sizeof(TFloatColor)), false);
}

void TLayerImage::WriteRect(TStream& Stream, const TRect& R) const {
  const int64_t Bytes = int64_t(R.Right - R.Left) * FBytesPerPixel;
  // Rows of a rectangle are not adjacent in the block, hence one write for each.
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) Stream.WriteBuffer(GetPixelPtr(R.Left, Y), Bytes);
}

void TLayerImage::ReadRect(TStream& Stream, const TRect& R) {
  const int64_t Bytes = int64_t(R.Right - R.Left) * FBytesPerPixel;
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) ReadPixels(Stream, GetPixelPtr(R.Left, Y), Bytes);
}

// R counts cells, not pixels; CellPtr steps by FWidth - 1 from row to row.
void TLayerImage::WriteAntiAliasingRect(TStream& Stream, const TRect& R) const {
  const int64_t Bytes = int64_t(R.Right - R.Left) * int64_t(sizeof(TFloatColor));
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) Stream.WriteBuffer(CellPtr(R.Left, Y), Bytes);
}

void TLayerImage::ReadAntiAliasingRect(TStream& Stream, const TRect& R) {
  const int64_t Bytes = int64_t(R.Right - R.Left) * int64_t(sizeof(TFloatColor));
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) Stream.ReadBuffer(CellPtr(R.Left, Y), Bytes);
}

void TLayerImage::ReadRectChecked(TStream& Stream, const TRect& R) {
  // Passing these tests means 0 <= Left < Right <= FWidth, so the width that ReadRect computes
  // cannot overflow either.
  if (FPixels == nullptr || R.Left < 0 || R.Top < 0 || R.Right <= R.Left || R.Bottom <= R.Top ||
      R.Right > FWidth || R.Bottom > FHeight)
    RaiseInvalidResumeState();
  ReadRect(Stream, R);
}

void TLayerImage::ReadAntiAliasingRectChecked(TStream& Stream, const TRect& R) {
  // The grid is one smaller than the image both ways: for 100 x 80 pixels the largest rectangle is
  // 0, 0, 99, 79.
  if (FCells == nullptr || R.Left < 0 || R.Top < 0 || R.Right <= R.Left || R.Bottom <= R.Top ||
      R.Right > FWidth - 1 || R.Bottom > FHeight - 1)
    RaiseInvalidResumeState();
  ReadAntiAliasingRect(Stream, R);
}
