#pragma once
// The class library's JPEG image: a graphic that keeps the compressed bytes
// of a JPEG file exactly as read and draws their decoded image (libjpeg,
// through platform/graphics/JpegDecoder.h). It never encodes: saving writes the
// bytes it read. The program's JPEG export and image reading use
// general/GenJPEG.h instead.
//
// Images assigned from one another share one TJPEGData; reading never
// changes shared data, it replaces this image's share by a new one.

#include <cstdint>
#include <memory>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"

// The option values of the class library's JPEG image. They are kept and
// copied, never used: they affect neither decoding nor drawing.
using TJPEGQualityRange = uint8_t;  // 1 .. 100
enum TJPEGPerformance : uint8_t { jpBestQuality, jpBestSpeed };
enum TJPEGScale : uint8_t { jsFullSize, jsHalf, jsQuarter, jsEighth };
enum TJPEGPixelFormat : uint8_t { jf24Bit, jf8Bit };

// The program-wide defaults new images take their options from.
struct TJPEGDefaults {
  TJPEGQualityRange CompressionQuality = 90;
  bool Grayscale = false;
  TJPEGPerformance Performance = jpBestQuality;
  TJPEGPixelFormat PixelFormat = jf24Bit;
  bool ProgressiveDisplay = false;
  bool ProgressiveEncoding = false;
  TJPEGScale Scale = jsFullSize;
  bool Smoothing = true;
};
// Constant-initialised: no code runs before main for it. Main thread.
inline TJPEGDefaults JPEGDefaults;

// The data shared by images assigned from one another.
class TJPEGData : public TSharedImage {
public:
  // The JPEG file exactly as read; nullptr when the image never got data.
  std::unique_ptr<TMemoryStream> Data;
  // The decoded image has exactly one colour component.
  bool Grayscale = false;
  // nullptr when nothing was decoded (no bytes, or bytes that are no JPEG
  // libjpeg can decode within MaxGraphicSide and MaxGraphicPixels).
  std::unique_ptr<TBitmapImage> Image;
};

class TJPEGImage : public TGraphic {
public:
  // Empty: no bytes, no decoded image, display scale 1.
  TJPEGImage();

  // The decoded size divided by the display scale, rounded to the nearest
  // integer (ties to even); 0 without a decoded image.
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  // EInvalidGraphicOperation "Cannot change the size of a JPEG image".
  void SetWidth(int32_t Value) override;
  void SetHeight(int32_t Value) override;
  // No decoded image.
  bool GetEmpty() const override;
  // The decoded image scaled into Rect; nothing without one.
  void Draw(TCanvas& Canvas, const TRect& Rect) override;

  // Everything from the stream's position to its end is the JPEG file.
  void LoadFromStream(TStream& Stream) override;
  // The stored bytes unchanged (nothing when there are none).
  void SaveToStream(TStream& Stream) override;
  // A 32-bit little-endian byte count, then the file of that many bytes.
  void ReadData(TStream& Stream) override;
  // The count of the stored bytes (0 without any), then the bytes.
  void WriteData(TStream& Stream) override;

  // False for anything that is not a JPEG image; when both hold bytes, the
  // class library's comparison of what they save; otherwise whether both
  // share one data object.
  bool Equals(TGraphic* Other) override;
  // From a JPEG image: shares its data and takes its display scale. From a
  // bitmap: new empty data (a bitmap is not encoded). Anything else as the
  // class library assigns.
  void Assign(const TPersistent* Source) override;

  // Device pixels per point of the decoded image (2 for double-resolution
  // images).
  float GetDisplayScale() const { return FDisplayScale; }
  void SetDisplayScale(float Value) { FDisplayScale = Value; }
  bool GetGrayscale() const { return FImage->Grayscale; }
  // The shared data (never nullptr).
  const TJPEGData& GetJPEGData() const { return *FImage; }

  TJPEGQualityRange GetCompressionQuality() const { return FQuality; }
  void SetCompressionQuality(TJPEGQualityRange Value) { FQuality = Value; }
  TJPEGPerformance GetPerformance() const { return FPerformance; }
  void SetPerformance(TJPEGPerformance Value) { FPerformance = Value; }
  TJPEGScale GetScale() const { return FScale; }
  void SetScale(TJPEGScale Value) { FScale = Value; }
  TJPEGPixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TJPEGPixelFormat Value) { FPixelFormat = Value; }

protected:
  // To a bitmap: the bitmap takes the display scale as its scale factor and
  // the decoded pixel size (its size in points is this image's width and
  // height), and the image is drawn over it. Anything else as the class
  // library assigns.
  void AssignTo(TPersistent* Dest) const override;

private:
  // Replaces the shared data by a new object with Count bytes of Stream,
  // decoded; a short stream raises EReadError and leaves the new data empty.
  void ReadStream(TStream& Stream, int64_t Count);

  std::shared_ptr<TJPEGData> FImage;
  float FDisplayScale = 1.0f;
  TJPEGQualityRange FQuality;
  TJPEGPerformance FPerformance;
  TJPEGScale FScale;
  TJPEGPixelFormat FPixelFormat;
};

// Registers TJPEGImage with the picture for the extensions "jpeg" and "jpg"
// ("JPEG Image File"); the windowing port's start calls it after the class
// library's, its end calls EndJPEGImage, which removes the registration.
void StartJPEGImage();
void EndJPEGImage();
