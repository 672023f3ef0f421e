/*
 * Holds the shared part of image export: the table of formats, in-place pixel helpers, the export
 * settings with their storage, and the flow that writes one image or a numbered sequence. Run
 * calls Save, which picks the file names, and SaveFile opens the target and calls WriteImage.
 * Pixels and layer data come from the provider through the Read methods. FStream is set only while
 * WriteImage runs and never owns the stream.
 */
#include "render/FracExport.h"

#include <cstring>
#include <utility>

#include "fractal/FracLayerItems.h"
#include "general/GenClassesStreams.h"
#include "general/GenSetup.h"
#include "general/Serializers.h"

namespace {

// Indexed directly by TExportFormat, so the rows must keep the order of that enumeration. An empty
// second extension means there is no alternative, and the options decide what RestrictToFormat
// leaves switched on.
const TExportFormatInfo FormatTable[ExportFormatCount] = {
    {"bitmap", ".bmp", "", {}},
    {"Photoshop", ".psd", "", {eoTransparency, eoLayers}},
    {"PNG", ".png", "", {eoTransparency}},
    {"JPEG", ".jpg", ".jpeg", {eoQuality}},
    {"Targa", ".tga", "", {eoTransparency}},
    {"TIFF", ".tif", ".tiff", {eoTransparency}},
    {"Quicktime", ".mov", "", {eoQuality, eoMovie}},
};

// Without a configuration manager the author is simply empty.
std::string DefaultAuthor() {
  const TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetGeneral()->Owner : std::string();
}

}  // namespace

// The format is used as an index without a range check, so it must be below ExportFormatCount.
const TExportFormatInfo& GetExportFormatInfo(TExportFormat Format) { return FormatTable[Format]; }

// --- pixel helpers ---------------------------------------------------------------

void SwapRedBlue24(void* Buffer, int32_t Count) {
  // Swaps the first and third byte of each pixel, so 10 20 30 becomes 30 20 10. A second call
  // restores the buffer.
  auto* P = static_cast<uint8_t*>(Buffer);
  for (int32_t I = 0; I < Count; ++I, P += 3) std::swap(P[0], P[2]);
}

void SwapRedBlue32(void* Buffer, int32_t Count) {
  // The fourth byte of each pixel stays as it is.
  auto* P = static_cast<uint8_t*>(Buffer);
  for (int32_t I = 0; I < Count; ++I, P += 4) std::swap(P[0], P[2]);
}

// Packs one channel into the first Count bytes of the same buffer. With Channel 1 and Count 2,
// bytes 1 and 5 move to 0 and 1. The pixels are overwritten on the way, so a second channel needs
// a fresh copy. Channel must be 0 to 3.
void ExtractChannel32(void* Buffer, int32_t Channel, int32_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  // Pixel i is read at 4i + Channel >= i before byte i is written.
  for (int32_t I = 0; I < Count; ++I) P[I] = P[4 * I + Channel];
}

// As above with three bytes per pixel, so Channel must be 0 to 2; the read position 3i + Channel
// never falls behind the write position i.
void ExtractChannel24(void* Buffer, int32_t Channel, int32_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  for (int32_t I = 0; I < Count; ++I) P[I] = P[3 * I + Channel];
}

// --- TExportSettings -------------------------------------------------------------

void TExportSettings::Assign(const TExportSettings& Other) {
  if (&Other == this) return;
  // Written directly, since the matching configuration is copied with it and nothing has to be
  // cleared.
  FCompressor = Other.FCompressor;
  FConfiguration.Assign(Other.FConfiguration);
  FileNumberOffset = Other.FileNumberOffset;
  KeyFrames = Other.KeyFrames;
  Quality = Other.Quality;
  SaveLayers = Other.SaveLayers;
  SaveTransparency = Other.SaveTransparency;
}

// The configuration belongs to one compressor, so a real change discards it, while setting the
// same code again keeps it.
void TExportSettings::SetCompressor(int32_t Code) {
  if (Code == FCompressor) return;
  FCompressor = Code;
  FConfiguration.Clear();
}

// Only switches options off: JPEG clears both, PNG clears just the layers, Photoshop keeps both as
// they were.
void TExportSettings::RestrictToFormat(TExportFormat Format) {
  const TExportOptions Options = GetExportFormatInfo(Format).Options;
  if (!Options.Contains(eoLayers)) SaveLayers = false;
  if (!Options.Contains(eoTransparency)) SaveTransparency = false;
}

// Puts the frame number between title and extension. With offset 0, frame 7 of "/out/film.png"
// gives "/out/film-00007.png", and "/out/my film.png" gives "/out/my film 00007.png", because a
// title with a space gets a space as separator. Numbers above 99999 simply take more digits.
std::string TExportSettings::GetFrameFileName(const std::string& BaseName, int32_t Frame) const {
  const size_t Slash = BaseName.find_last_of('/');
  const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
  size_t Dot = BaseName.find_last_of('.');
  // A dot in a folder name is no extension: in "/a.b/film" the dot at 2 lies before the name at 5,
  // so the number goes to the very end.
  if (Dot == std::string::npos || Dot < NameStart) Dot = BaseName.size();
  const std::string Title = BaseName.substr(NameStart, Dot - NameStart);
  const char* Separator = Title.find(' ') != std::string::npos ? " " : "-";
  // Added in 64 bits, so a large offset cannot overflow.
  const int64_t Number = int64_t(Frame) + int64_t(FileNumberOffset);
  return BaseName.substr(0, NameStart) + Title + Separator + Format("%.5d", {Number}) + BaseName.substr(Dot);
}

// Reads the fields in the order SaveToStream writes them, into locals first, so a failed read
// leaves the settings unchanged.
void TExportSettings::LoadFromStream(TStream& Stream) {
  if (Stream.ReadValue<int32_t>() != 1) throw EExportError("Invalid export settings version");
  const int32_t Compressor = Stream.ReadValue<int32_t>();
  const int32_t Offset = Stream.ReadValue<int32_t>();
  const int32_t Keys = Stream.ReadValue<int32_t>();
  const int32_t Quality_ = Stream.ReadValue<int32_t>();
  const uint8_t Layers = Stream.ReadValue<uint8_t>();
  const uint8_t Transparency = Stream.ReadValue<uint8_t>();
  const int32_t Length = Stream.ReadValue<int32_t>();
  // Render data files are untrusted: a damaged length must fail before it
  // allocates anything.
  if (Length < 0 || Length > Stream.GetSize() - Stream.GetPosition()) throw EReadError("Stream read error");
  TBinaryData Configuration;
  Configuration.SetSize(Length);
  if (Length > 0) Stream.ReadBuffer(Configuration.GetData(), Length);
  FCompressor = Compressor;
  FConfiguration.Assign(Configuration);
  FileNumberOffset = Offset;
  KeyFrames = Keys;
  Quality = Quality_;
  SaveLayers = Layers != 0;
  SaveTransparency = Transparency != 0;
}

void TExportSettings::SaveToStream(TStream& Stream) const {
  // The version LoadFromStream insists on; a change to the layout below has to be made in both
  // methods.
  Stream.WriteValue<int32_t>(1);
  Stream.WriteValue<int32_t>(FCompressor);
  Stream.WriteValue<int32_t>(FileNumberOffset);
  Stream.WriteValue<int32_t>(KeyFrames);
  Stream.WriteValue<int32_t>(Quality);
  Stream.WriteValue<uint8_t>(SaveLayers ? 1 : 0);
  Stream.WriteValue<uint8_t>(SaveTransparency ? 1 : 0);
  FConfiguration.SaveToStream(Stream);
}

// Each call passes the current value and takes back the one to use, so the same code serves
// loading and saving.
void TExportSettings::Serialize(TSettingSerializer* Serializer) {
  // Must precede the configuration: a changed compressor clears it, and doing that later would
  // throw away the value just loaded.
  SetCompressor(Serializer->SerializeIntegerValue("Compressor", FCompressor));
  const std::string Hex = FConfiguration.GetAsHex();
  const std::string Stored = Serializer->SerializeStringValue("Configuration", Hex);
  if (Stored != Hex) FConfiguration.SetAsHex(Stored);
  FileNumberOffset = Serializer->SerializeIntegerValue("FileNumberOffset", FileNumberOffset);
  KeyFrames = Serializer->SerializeIntegerValue("KeyFrames", KeyFrames);
  Quality = Serializer->SerializeIntegerValue("Quality", Quality);
  SaveLayers = Serializer->SerializeBoolValue("SaveLayers", SaveLayers);
  SaveTransparency = Serializer->SerializeBoolValue("SaveTransparency", SaveTransparency);
}

// --- TExportImage ----------------------------------------------------------------

TExportImage::TExportImage(IExportImageProvider* Provider, const std::string& FileName, TStream* TargetStream)
    : FProvider(Provider),
      FFileName(FileName),
      FTargetStream(TargetStream),
      FAuthor(DefaultAuthor()),
      FCreationDate(Now()) {}

void TExportImage::Run() {
  Save();
  // Reached only when Save returns; an exception leaves the progress where it stood.
  FProgress = 1.0;
}

void TExportImage::ReadImageRow(int32_t Row, void* Buffer, bool WithAlpha) {
  FProvider->GetImageRow(Row, Buffer, WithAlpha);
}

TExportLayerInfo TExportImage::ReadLayerInfo(int32_t Index) {
  TLayerItem* Item = FProvider->GetLayer(Index);
  TExportLayerInfo Info;
  Info.Name = Item->GetCaption();
  Info.MergeMode = TMergeMode(Item->GetMergeMode()->GetValue());
  Info.Opacity = Item->GetOpacity()->GetValue();
  Info.Visible = Item->GetVisible();
  // Transparency may come from the layer itself or from its mask; either is enough.
  Info.Transparent = Item->IsTransparent() || Item->HasTransparentMask();
  return Info;
}

void TExportImage::ReadLayerRow(int32_t Index, int32_t Row, void* Buffer) {
  FProvider->GetLayerRow(Index, Row, Buffer);
}

void TExportImage::BeginImage(const std::string* FileName) { FProvider->BeginImage(FileName); }

// --- TExportImageSequence --------------------------------------------------------

void TExportImageSequence::Save() {
  FCurrentFrame = GetFirstFrame();
  // A single frame 1 without animation or offset keeps the plain file name. An offset of 5 alone
  // is enough for numbering and turns frame 1 into 00006.
  if (GetFirstFrame() > 1 || GetLastFrame() > 1 || GetIsAnimation() || GetSettings().FileNumberOffset != 0) {
    for (FCurrentFrame = GetFirstFrame(); FCurrentFrame <= GetLastFrame(); ++FCurrentFrame)
      SaveFile(GetSettings().GetFrameFileName(GetFileName(), FCurrentFrame));
  } else {
    SaveFile(GetFileName());
  }
}

// Writes one image either to the caller's stream or to a new file called Name. FStream is cleared
// on each way out, so it never points to a stream that is gone.
void TExportImageSequence::SaveFile(const std::string& Name) {
  BeginImage(&Name);
  if (GetTargetStream() != nullptr) {
    // A caller's stream: an abort ends the image, the stream stays the
    // caller's to keep or drop.
    FStream = GetTargetStream();
    try {
      WriteImage();
    } catch (const EAbort&) {
    } catch (const EWriteError&) {
      FStream = nullptr;
      throw EExportError(Format("Could not write to '%s'. The destination drive may be full", {Name}));
    } catch (...) {
      FStream = nullptr;
      throw;
    }
    FStream = nullptr;
    return;
  }
  std::unique_ptr<TSafeFileStream> File;
  try {
    File = std::make_unique<TSafeFileStream>(Name, fmCreate);
  } catch (const EStreamError&) {
    throw EExportError(Format("Could not create '%s'", {Name}));
  }
  // Borrowed from File, which is declared outside the try blocks so that the handlers can still
  // abandon it.
  FStream = File.get();
  // The file replaces Name only when it is complete; on every failure the
  // temporary file goes and an earlier file of that name stays as it was.
  try {
    WriteImage();
  } catch (const EAbort&) {
    FStream = nullptr;
    File->Abandon();
    return;
  } catch (const EWriteError&) {
    FStream = nullptr;
    File->Abandon();
    throw EExportError(Format("Could not write to '%s'. The destination drive may be full", {Name}));
  } catch (...) {
    FStream = nullptr;
    File->Abandon();
    throw;
  }
  FStream = nullptr;
  // Outside the try block, so an error raised by the commit itself goes to the caller unchanged.
  File->Commit();
}

// Turns progress within one frame into progress of the whole run: in frames 1 to 4, half of frame
// 3 gives (2 + 0.5) / 4 = 0.625. An empty range returns early and avoids a division by zero.
void TExportImageSequence::SetFileProgress(double Fraction) {
  const int32_t Frames = GetLastFrame() - GetFirstFrame() + 1;
  if (Frames <= 0) return;
  SetProgress((FCurrentFrame - GetFirstFrame() + Fraction) / Frames);
}
