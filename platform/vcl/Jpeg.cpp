/*
 * Holds a JPEG picture as its file bytes together with the decoded pixels. Both stream readers go
 * through ReadStream, which keeps the bytes and has JpegDecode make the image; saving writes the
 * kept bytes back without encoding again. Both parts sit in a TJPEGData that Assign shares between
 * pictures, so loading puts a new one in place and never alters the shared one. Sizes are reported
 * in points, the pixels divided by FDisplayScale.
 */
#include "platform/vcl/Jpeg.h"

#include <cmath>

#include "platform/graphics/JpegDecoder.h"

namespace {

// The decoded image of Bytes, or nullptr when they are no JPEG that fits the
// graphic limits; Components is the file's component count.
std::unique_ptr<TBitmapImage> JpegDecode(TMemoryStream& Bytes, int32_t& Components) {
  Bytes.SetPosition(0);
  TJPEGDecoder Decoder(Bytes);
  const bool Started = Decoder.Start();
  const int32_t W = Started ? Decoder.GetWidth() : 0, H = Started ? Decoder.GetHeight() : 0;
  // Checked before the pixel buffer is allocated; a decoder that did not start gives 0 x 0 and
  // fails here too.
  if (W <= 0 || H <= 0 || W > MaxGraphicSide || H > MaxGraphicSide || int64_t(W) * H > MaxGraphicPixels) {
    Bytes.SetPosition(0);
    return nullptr;
  }
  auto Image = std::make_unique<TBitmapImage>();
  Image->Width = W;
  Image->Height = H;
  Image->HasAlpha = false;
  Image->Pixels.resize(size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* P = Decoder.ReadLine();
    // A row that cannot be read discards the whole image, so no half-decoded picture gets out.
    if (P == nullptr) {
      Bytes.SetPosition(0);
      return nullptr;
    }
    uint32_t* Row = Image->Pixels.data() + size_t(Y) * size_t(W);
    // The first byte lands lowest and alpha is full: bytes 0x10, 0x20, 0x30 give 0xFF302010.
    for (int32_t X = 0; X < W; ++X, P += 3)
      Row[X] = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | 0xFF000000u;
  }
  Components = Decoder.GetComponentCount();
  Bytes.SetPosition(0);
  return Image;
}

int32_t JpegScaled(int32_t Pixels, float Scale) {
  // In the default rounding mode halves go to the even number: 101 pixels at scale 2 are 50.5 and
  // give 50, while 103 give 52.
  return static_cast<int32_t>(std::nearbyint(double(Pixels) / double(Scale)));
}

}  // namespace

// FImage is set from the start and is only ever replaced by another object, so the other methods
// use it without a null check.
TJPEGImage::TJPEGImage()
    : FImage(std::make_shared<TJPEGData>()), FQuality(JPEGDefaults.CompressionQuality),
      FPerformance(JPEGDefaults.Performance), FScale(JPEGDefaults.Scale),
      FPixelFormat(JPEGDefaults.PixelFormat) {}

int32_t TJPEGImage::GetWidth() const { return FImage->Image ? JpegScaled(FImage->Image->Width, FDisplayScale) : 0; }

int32_t TJPEGImage::GetHeight() const { return FImage->Image ? JpegScaled(FImage->Image->Height, FDisplayScale) : 0; }

void TJPEGImage::SetWidth(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::SetHeight(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

bool TJPEGImage::GetEmpty() const { return FImage->Image == nullptr; }

void TJPEGImage::Draw(TCanvas& Canvas, const TRect& Rect) {
  // cairo's origin is the top-left corner, as the image's rows are: no flip.
  if (const TBitmapImage* Image = FImage->Image.get())
    Canvas.DrawImage(Rect, *Image, ::Rect(0, 0, Image->Width, Image->Height));
}

void TJPEGImage::ReadStream(TStream& Stream, int64_t Count) {
  // A new object, since another picture may share the old one. If reading then throws, this
  // picture is left empty.
  FImage = std::make_shared<TJPEGData>();
  const std::vector<uint8_t> Bytes = ReadGraphicBytes(Stream, Count);
  auto Data = std::make_unique<TMemoryStream>();
  Data->WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  Data->SetPosition(0);
  if (Count > 0) {
    int32_t Components = 0;
    FImage->Image = JpegDecode(*Data, Components);
    FImage->Grayscale = FImage->Image != nullptr && Components == 1;
  }
  // Kept even when decoding failed: GetEmpty then answers true, yet saving still writes the bytes
  // as they came.
  FImage->Data = std::move(Data);
  Changed();
}

void TJPEGImage::LoadFromStream(TStream& Stream) {
  const int64_t Left = Stream.GetSize() - Stream.GetPosition();
  ReadStream(Stream, Left > 0 ? Left : 0);
}

void TJPEGImage::SaveToStream(TStream& Stream) {
  if (const TMemoryStream* Data = FImage->Data.get(); Data != nullptr && !Data->GetBytes().empty())
    Stream.WriteBuffer(Data->GetMemory(), int64_t(Data->GetBytes().size()));
}

void TJPEGImage::ReadData(TStream& Stream) {
  const uint32_t Count = Stream.ReadValue<uint32_t>();
  ReadStream(Stream, int64_t(Count));
}

void TJPEGImage::WriteData(TStream& Stream) {
  TMemoryStream* Data = FImage->Data.get();
  const uint32_t Count = Data != nullptr ? uint32_t(Data->GetSize()) : 0;
  // The count is written even when it is 0, because ReadData expects it in front of the bytes.
  Stream.WriteValue(Count);
  if (Count >= 1) Stream.WriteBuffer(Data->GetMemory(), int64_t(Count));
}

bool TJPEGImage::Equals(TGraphic* Other) {
  auto* Jpeg = dynamic_cast<TJPEGImage*>(Other);
  if (Jpeg == nullptr) return false;
  if (FImage->Data != nullptr && Jpeg->FImage->Data != nullptr) return TGraphic::Equals(Other);
  // Without bytes on both sides, two pictures are equal only if they share the same data object.
  return FImage == Jpeg->FImage;
}

void TJPEGImage::Assign(const TPersistent* Source) {
  if (const auto* Jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
    FImage = Jpeg->FImage;
    FDisplayScale = Jpeg->FDisplayScale;
    Changed();
    return;
  }
  if (dynamic_cast<const TBitmap*>(Source) != nullptr) {
    FImage = std::make_shared<TJPEGData>();
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TJPEGImage::AssignTo(TPersistent* Dest) const {
  auto* Bitmap = dynamic_cast<TBitmap*>(Dest);
  if (Bitmap == nullptr) {
    TGraphic::AssignTo(Dest);
    return;
  }
  const TBitmapImage* Image = FImage->Image.get();
  // Going through height 0 keeps former pixels from being carried into the new size.
  Bitmap->SetHeight(0);
  Bitmap->SetScaleFactor(FDisplayScale);
  Bitmap->SetSize(Image != nullptr ? Image->Width : 0, Image != nullptr ? Image->Height : 0);
  // The bitmap is sized in pixels but the rectangle is in points: 200 pixels at scale 2 are drawn
  // into a width of 100, which is why the bitmap gets the same scale first. The cast is needed
  // because Draw is not const; it changes no member here.
  if (Image != nullptr) const_cast<TJPEGImage*>(this)->Draw(Bitmap->GetCanvas(), ::Rect(0, 0, GetWidth(), GetHeight()));
}

void StartJPEGImage() {
  // Both extensions share the class name, by which EndJPEGImage unregisters.
  const TGraphicFactory Factory = [] { return std::unique_ptr<TGraphic>(new TJPEGImage); };
  TPicture::RegisterFileFormat("jpeg", "JPEG Image File", "TJPEGImage", Factory);
  TPicture::RegisterFileFormat("jpg", "JPEG Image File", "TJPEGImage", Factory);
}

void EndJPEGImage() { TPicture::UnregisterGraphicClass("TJPEGImage"); }
