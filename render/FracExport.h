#pragma once
// Export of a fractal's image to a file in one of the still-image formats or
// a movie, or into a stream the caller supplies. An export never reads a
// document itself: it asks its provider (IExportImageProvider) for merged
// rows and for the rows and properties of single layers.
//
// Pixels cross the provider as bytes red, green, blue (, alpha); each writer
// reorders them for its format. Rows are fetched one at a time into buffers
// of one row (plus 16 spare bytes), never the whole image.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/FracMerge.h"
#include "general/CommonClasses.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TLayerItem;
class TSettingSerializer;
class TFractal;

// Every failure of an export and of its writers.
KX_DECLARE_EXCEPTION(EExportError, Exception);

enum TExportFormat : uint8_t { efBitmap, efPhotoshop, efPNG, efJPEG, efTarga, efTIFF, efMovie };
constexpr int32_t ExportFormatCount = efMovie + 1;

// What the dialogs offer for a format: a quality, an alpha channel, layers,
// a movie compressor.
enum TExportOption : uint8_t { eoQuality, eoTransparency, eoLayers, eoMovie };
constexpr int32_t ExportOptionCount = eoMovie + 1;
using TExportOptions = TSet<TExportOption, ExportOptionCount>;

// One row of the fixed format table.
struct TExportFormatInfo {
  // The format's name in the progress text ("Exporting %s image").
  const char* Name;
  // Given to new file names, with its ".".
  const char* Extension;
  // Accepted as well; "" when there is none.
  const char* SecondExtension;
  TExportOptions Options;
};

const TExportFormatInfo& GetExportFormatInfo(TExportFormat Format);

// The user's choices for an export. Dialogs edit the public fields in place;
// the compressor goes through SetCompressor, which keeps its configuration
// bytes consistent with it.
class TExportSettings : public TObject {
public:
  // The four-character code 'avc1', characters in memory order.
  static constexpr int32_t DefaultCompressor = 'a' | 'v' << 8 | 'c' << 16 | '1' << 24;

  // Every field, the configuration bytes copied.
  void Assign(const TExportSettings& Other);

  int32_t GetCompressor() const { return FCompressor; }
  // A code other than the current one clears the configuration bytes.
  void SetCompressor(int32_t Code);
  // The compressor's configuration bytes.
  TBinaryData& GetConfiguration() { return FConfiguration; }
  const TBinaryData& GetConfiguration() const { return FConfiguration; }

  // SaveLayers and SaveTransparency become false unless Format offers them.
  void RestrictToFormat(TExportFormat Format);
  // The folder and file title of BaseName, a separator (a blank when the
  // title holds a blank, else "-"), Frame + FileNumberOffset as at least five
  // digits (a 64-bit sum), then BaseName's extension: "Image.png", 7 ->
  // "Image-00007.png".
  std::string GetFrameFileName(const std::string& BaseName, int32_t Frame) const;

  // Version 1, little-endian: int32 version, Compressor, FileNumberOffset,
  // KeyFrames, Quality; byte SaveLayers, SaveTransparency; int32 length and
  // the configuration bytes (26 bytes when empty). Loading raises
  // EExportError "Invalid export settings version" for any other version,
  // and the stream's EReadError for a short stream or a configuration length
  // that is negative or beyond the bytes left, before allocating; the
  // settings change only when the whole record was read.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  // Keys "Compressor", "Configuration" (hexadecimal text),
  // "FileNumberOffset", "KeyFrames", "Quality", "SaveLayers",
  // "SaveTransparency", each with the current value as default.
  void Serialize(TSettingSerializer* Serializer);

  int32_t FileNumberOffset = 0;
  // Edited and stored; not passed to the movie writer.
  int32_t KeyFrames = 15;
  // 0..100.
  int32_t Quality = 100;
  bool SaveLayers = false;
  bool SaveTransparency = false;

private:
  int32_t FCompressor = DefaultCompressor;
  TBinaryData FConfiguration;
};

// The source of the pixels of an export. Reference counting is off for every
// implementer: the provider outlives the export.
class IExportImageProvider {
public:
  virtual ~IExportImageProvider() = default;
  // Width pixels of the merged row Row (0 = top) into Buffer: 4 bytes a
  // pixel (red, green, blue, alpha) when WithAlpha, else 3 (red, green,
  // blue). Updates the progress the user sees.
  virtual void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) = 0;
  // The Index-th layer item (0 = top) that is not a mask layer.
  virtual TLayerItem* GetLayer(int32_t Index) = 0;
  // Width pixels of that item alone, 4 bytes a pixel (red, green, blue,
  // alpha), with its masks applied. Updates the progress.
  virtual void GetLayerRow(int32_t Index, int32_t Row, void* Buffer) = 0;
  // A file is about to be written; nullptr for the second and later frames
  // of a movie.
  virtual void BeginImage(const std::string* FileName) = 0;
};

// What a writer needs of one layer.
struct TExportLayerInfo {
  std::string Name;
  TMergeMode MergeMode = mmNormal;
  // Percent 0..100.
  int32_t Opacity = 100;
  bool Visible = true;
  // The layer itself is transparent, or one of the mask layers that directly
  // follow it is.
  bool Transparent = false;
};

// One export: made by CreateExportImage, filled by the caller, Run once,
// freed.
class TExportImage : public TObject {
public:
  // TargetStream nullptr: the export creates its file(s) from FileName.
  // Otherwise it writes into TargetStream (not owned) and FileName may be
  // empty. Author is the owner of the general settings.
  TExportImage(IExportImageProvider* Provider, const std::string& FileName, TStream* TargetStream = nullptr);
  TExportImage(const TExportImage&) = delete;
  TExportImage& operator=(const TExportImage&) = delete;

  // Save, then Progress 1.
  void Run();
  virtual void Save() = 0;

  // The writers' access to the provider.
  void ReadImageRow(int32_t Row, void* Buffer, bool WithAlpha);
  TExportLayerInfo ReadLayerInfo(int32_t Index);
  void ReadLayerRow(int32_t Index, int32_t Row, void* Buffer);
  void BeginImage(const std::string* FileName);

  IExportImageProvider* GetProvider() const { return FProvider; }
  const std::string& GetFileName() const { return FFileName; }
  TStream* GetTargetStream() const { return FTargetStream; }
  // The export's own copy; the caller assigns its settings to it.
  TExportSettings& GetSettings() { return FSettings; }
  const TExportSettings& GetSettings() const { return FSettings; }

  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value) { FWidth = Value; }
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t Value) { FHeight = Value; }
  // The layer items that are not mask layers.
  int32_t GetLayerCount() const { return FLayerCount; }
  void SetLayerCount(int32_t Value) { FLayerCount = Value; }
  // The frames to write, inclusive.
  int32_t GetFirstFrame() const { return FFirstFrame; }
  void SetFirstFrame(int32_t Value) { FFirstFrame = Value; }
  int32_t GetLastFrame() const { return FLastFrame; }
  void SetLastFrame(int32_t Value) { FLastFrame = Value; }
  double GetFrameRate() const { return FFrameRate; }
  void SetFrameRate(double Value) { FFrameRate = Value; }
  // Pixels per inch.
  double GetResolution() const { return FResolution; }
  void SetResolution(double Value) { FResolution = Value; }
  // The display gamma written into PNG files.
  double GetGamma() const { return FGamma; }
  void SetGamma(double Value) { FGamma = Value; }
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  const std::string& GetAuthor() const { return FAuthor; }
  void SetAuthor(const std::string& Value) { FAuthor = Value; }
  TDateTime GetCreationDate() const { return FCreationDate; }
  void SetCreationDate(TDateTime Value) { FCreationDate = Value; }
  const std::string& GetComment() const { return FComment; }
  void SetComment(const std::string& Value) { FComment = Value; }
  // Sequence files are numbered even for one frame.
  bool GetIsAnimation() const { return FIsAnimation; }
  void SetIsAnimation(bool Value) { FIsAnimation = Value; }
  // 0..1 over the whole export.
  double GetProgress() const { return FProgress; }

protected:
  void SetProgress(double Value) { FProgress = Value; }

private:
  IExportImageProvider* FProvider;
  std::string FFileName;
  TStream* FTargetStream;
  TExportSettings FSettings;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FLayerCount = 0;
  int32_t FFirstFrame = 1;
  int32_t FLastFrame = 1;
  double FFrameRate = 30.0;
  double FResolution = 300.0;
  double FGamma = 2.2;
  std::string FTitle;
  std::string FAuthor;
  TDateTime FCreationDate;
  std::string FComment;
  bool FIsAnimation = false;
  double FProgress = 0.0;
};

// Writes one file per frame; the base of the still-image writers, each of
// which implements WriteImage.
class TExportImageSequence : public TExportImage {
public:
  using TExportImage::TExportImage;

  // Numbered files (GetFrameFileName) for FirstFrame..LastFrame when
  // FirstFrame > 1, LastFrame > 1, IsAnimation or FileNumberOffset != 0;
  // otherwise FileName itself.
  void Save() override;
  // One file. Into TargetStream when set; otherwise through a safe file
  // stream that replaces Name only when the file is complete: a file that
  // cannot be made raises EExportError "Could not create '%s'", a write
  // error EExportError "Could not write to '%s'. The destination drive may
  // be full"; either, and an abort, leave an earlier file of that name as it
  // was and no partial file. An EAbort ends this file silently (the export
  // goes on with the next); other exceptions pass unchanged.
  void SaveFile(const std::string& Name);
  // Progress := (CurrentFrame - FirstFrame + Fraction) / (frame count).
  void SetFileProgress(double Fraction);

  int32_t GetCurrentFrame() const { return FCurrentFrame; }

protected:
  // Writes one image into GetStream(), fetching its rows one at a time.
  virtual void WriteImage() = 0;
  // The open target while a file is written.
  TStream& GetStream() const { return *FStream; }

private:
  int32_t FCurrentFrame = 0;
  TStream* FStream = nullptr;
};

// Pixel helpers of the writers, in place.
// Exchange bytes 0 and 2 of each 3- or 4-byte pixel.
void SwapRedBlue24(void* Buffer, int32_t Count);
void SwapRedBlue32(void* Buffer, int32_t Count);
// Byte Channel (0 red, 1 green, 2 blue, 3 alpha) of each 4- or 3-byte pixel
// into the first Count bytes of Buffer, in pixel order.
void ExtractChannel32(void* Buffer, int32_t Channel, int32_t Count);
void ExtractChannel24(void* Buffer, int32_t Channel, int32_t Count);

// The provider for an open fractal document: merged rows from its update
// manager, layer rows from its layer images.
class TFractalExporter : public TOwnedObject, public IExportImageProvider {
public:
  TFractalExporter(TFractal& Document, const std::string& FileName, TExportFormat Format);
  TFractalExporter(TFractal& Document, TStream& Stream, TExportFormat Format);
  ~TFractalExporter() override;

  // Fills the image from the document and runs it inside a progress bracket
  // "Exporting %s image".
  void Export(const TExportSettings& Settings);

  TExportImage& GetImage() const { return *FImage; }
  TExportFormat GetFormat() const { return FFormat; }

  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override;
  TLayerItem* GetLayer(int32_t Index) override;
  void GetLayerRow(int32_t Index, int32_t Row, void* Buffer) override;
  void BeginImage(const std::string* FileName) override;

private:
  void ReadLayerPixels(TLayerItem* Item, int32_t Row, TAlphaColor* Buffer);
  void ReportProgress();

  TFractal& FDocument;
  TExportFormat FFormat;
  std::unique_ptr<TExportImage> FImage;
};
