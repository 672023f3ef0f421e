/*
 * Writes a Photoshop document from front to back: header and resolution, optionally a layer
 * section, then the merged image. Lengths that are known only after compression are first written
 * as zeros and patched later by moving the stream position back, so the stream must be seekable,
 * and each patch has to return to the end before writing goes on. One channel writer and one row
 * buffer serve all layers and the merged image. Since a channel is extracted in place, a row is
 * fetched again for each of its channels.
 */
#include "render/FracExportFormats.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Version 1 documents hold at most 30000 pixels a side; the PackBits row of
// such a side (literals cost one header byte per two bytes at worst, so at
// most 45001 bytes) fits the 16-bit byte counts.
constexpr int32_t MaxPhotoshopSide = 30000;
// The 32-bit lengths of the layer section and its channels.
constexpr int64_t MaxLength32 = 0xFFFFFFFF;

[[noreturn]] void RaiseTooLarge() { throw EExportError("The image is too large for a Photoshop file"); }

// A big-endian record assembled in memory and written at once.
class TBigEndianRecord {
public:
  // Appends to the record; nothing reaches the stream before WriteTo, so a record's fields must be
  // added in file order.
  void Bytes(const void* Data, size_t Count) {
    const uint8_t* P = static_cast<const uint8_t*>(Data);
    FData.insert(FData.end(), P, P + Count);
  }
  void Text(const char* Chars) { Bytes(Chars, std::strlen(Chars)); }
  void U8(uint32_t V) { FData.push_back(static_cast<uint8_t>(V)); }
  // Keeps the low 16 bits, high byte first; U32 and the negative layer count depend on this
  // truncation.
  void U16(uint32_t V) {
    U8(V >> 8);
    U8(V);
  }
  void U32(uint32_t V) {
    U16(V >> 16);
    U16(V);
  }
  void Zeros(size_t Count) { FData.insert(FData.end(), Count, 0); }
  void WriteTo(TStream& Stream) const { Stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size())); }

private:
  std::vector<uint8_t> FData;
};

void PutBE16(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V >> 8);
  P[1] = static_cast<uint8_t>(V);
}

// A name cut to at most 255 bytes, not inside a UTF-8 sequence.
std::string PhotoshopLayerName(const std::string& Name) {
  if (Name.size() <= 255) return Name;
  // Steps back while the first byte to be dropped is a continuation byte. If a two-byte character
  // occupies bytes 254 and 255, Length becomes 254 and the whole character is left out.
  size_t Length = 255;
  while (Length > 0 && (static_cast<uint8_t>(Name[Length]) & 0xC0) == 0x80) --Length;
  return Name.substr(0, Length);
}

// The rows of one channel: compression 1, the 16-bit byte counts, the PackBits
// rows. The counts are known only after the rows, so they are written last
// over a zeroed table.
class TChannelWriter {
public:
  // The table takes two bytes per row, and the packed buffer has room for the worst case of one
  // row, so WriteRow needs no bounds checks as long as 0 <= Y < Height.
  TChannelWriter(TStream& Stream, int32_t Width, int32_t Height)
      : FStream(Stream), FWidth(Width), FCounts(static_cast<size_t>(Height) * 2),
        FPacked(static_cast<size_t>(PackBitsBound(Width) + 16)) {}

  std::vector<uint8_t>& Counts() { return FCounts; }

  // Writes the zeroed table of byte counts and returns its position.
  int64_t BeginTable() {
    // The caller keeps this position for EndTable. The merged image calls this several times in a
    // row to lay out adjacent tables before any pixel data.
    int64_t Position = FStream.GetPosition();
    std::fill(FCounts.begin(), FCounts.end(), 0);
    FStream.WriteBuffer(FCounts.data(), static_cast<int64_t>(FCounts.size()));
    return Position;
  }

  // Encodes Width bytes of Row as row Y and writes them.
  void WriteRow(int32_t Y, const uint8_t* Row) {
    int32_t Length = PackBits(FPacked.data(), Row, FWidth);
    // The count is only remembered here. Each channel must write all its rows before EndTable,
    // because the same table is reused and would otherwise still hold counts of the previous
    // channel.
    PutBE16(FCounts.data() + static_cast<size_t>(Y) * 2, static_cast<uint32_t>(Length));
    FStream.WriteBuffer(FPacked.data(), Length);
  }

  // Writes the byte counts into the table at TablePosition and returns to the end.
  void EndTable(int64_t TablePosition) {
    // Without the return to End, the next channel would overwrite the rows just written.
    int64_t End = FStream.GetPosition();
    FStream.SetPosition(TablePosition);
    FStream.WriteBuffer(FCounts.data(), static_cast<int64_t>(FCounts.size()));
    FStream.SetPosition(End);
  }

private:
  TStream& FStream;
  int32_t FWidth;
  std::vector<uint8_t> FCounts;
  std::vector<uint8_t> FPacked;
};

}  // namespace

// Each key has exactly four characters, padded with a blank where needed ("hue "). The record
// writer measures the text with strlen, so a key of another length would shift every field after
// it.
const char* PhotoshopBlendModeKey(TMergeMode Mode) {
  switch (Mode) {
    case mmMultiply: return "mul ";
    case mmScreen: return "scrn";
    case mmOverlay: return "over";
    case mmSoftLight: return "sLit";
    case mmHardLight: return "hLit";
    case mmDarken: return "dark";
    case mmLighten: return "lite";
    case mmDifference: return "diff";
    case mmHue: return "hue ";
    case mmSaturation: return "sat ";
    case mmColor: return "colr";
    case mmLuminance: return "lum ";
    default: return "norm";
  }
}

void TExportPhotoshopImage::WriteImage() {
  const int32_t Width = std::max(GetWidth(), 0);
  const int32_t Height = std::max(GetHeight(), 0);
  if (Width > MaxPhotoshopSide || Height > MaxPhotoshopSide) RaiseTooLarge();
  const bool SaveLayers = GetSettings().SaveLayers;
  const int32_t LayerCount = SaveLayers ? std::max(GetLayerCount(), 0) : 0;
  // The layer count is stored as a signed 16-bit number, whose sign is used as well, so 32767 is
  // the limit.
  if (LayerCount > 0x7FFF) RaiseTooLarge();

  bool HasAlpha = GetSettings().SaveTransparency;
  if (SaveLayers && LayerCount > 0) {
    TExportLayerInfo Bottom = ReadLayerInfo(LayerCount - 1);
    // With layers, the bottom one decides and replaces the user's transparency setting: an opaque
    // bottom layer at full opacity means that the merged image needs no alpha channel.
    HasAlpha = Bottom.Opacity < 100 || Bottom.Transparent;
  }
  const int32_t Channels = HasAlpha ? 4 : 3;
  // Starts with the rows of the merged image; the record loop adds those of the layers before the
  // first row is reported. With 100 rows, an opaque bottom layer and one layer above it, the total
  // is 300 + 300 + 400 = 1000.
  int64_t TotalRows = int64_t{Channels} * Height;
  int64_t Done = 0;
  TStream& Stream = GetStream();
  const auto RowDone = [&] {
    ++Done;
    SetFileProgress(double(Done) / double(TotalRows));
  };

  // The resolution is a 16.16 fixed-point number: 300 pixels per inch is stored as 19660800.
  const uint32_t Resolution = RoundToUInt32Field(GetResolution() * 65536);
  TBigEndianRecord Header;
  Header.Text("8BPS");
  Header.U16(1);
  Header.Zeros(6);
  Header.U16(static_cast<uint32_t>(Channels));
  Header.U32(static_cast<uint32_t>(Height));
  Header.U32(static_cast<uint32_t>(Width));
  Header.U16(8);
  Header.U16(3);
  Header.U32(0);
  // The length of the resource block that follows: 4 + 2 + 2 + 4 bytes of resource header and 16
  // bytes of resolution data.
  Header.U32(28);
  Header.Text("8BIM");
  Header.U16(1005);
  Header.U16(0);
  Header.U32(16);
  for (int32_t Axis = 0; Axis < 2; ++Axis) {
    Header.U32(Resolution);
    Header.U16(1);
    Header.U16(1);
  }
  // A zero length stands for the empty layer section; with layers, the section below writes its
  // own length.
  if (!SaveLayers) Header.U32(0);
  Header.WriteTo(Stream);

  TChannelWriter Channel(Stream, Width, Height);
  std::vector<uint8_t> Row(static_cast<size_t>(int64_t{Width} * 4 + 16));

  if (SaveLayers) {
    // Records, bottom layer first, with channel lengths patched in later.
    const int64_t SectionStart = Stream.GetPosition();
    // Reserves two 32-bit lengths and the 16-bit layer count, filled in once the section is
    // complete.
    const uint8_t Placeholder[10] = {};
    Stream.WriteBuffer(Placeholder, sizeof Placeholder);
    std::vector<int64_t> RecordPositions(static_cast<size_t>(LayerCount));
    std::vector<int32_t> LayerChannels(static_cast<size_t>(LayerCount));
    for (int32_t I = LayerCount - 1; I >= 0; --I) {
      const TExportLayerInfo Info = ReadLayerInfo(I);
      // Only the bottom layer can go without alpha, and only when the merged image has none; the
      // others always get four channels.
      const int32_t K = (I == LayerCount - 1 && !HasAlpha) ? 3 : 4;
      LayerChannels[static_cast<size_t>(I)] = K;
      TotalRows += int64_t{K} * Height;
      RecordPositions[static_cast<size_t>(I)] = Stream.GetPosition();

      const std::string Name = PhotoshopLayerName(Info.Name);
      // The length byte and the name, rounded up to a multiple of 4. A name of 5 bytes gives 8:
      // one length byte, the name and two zeros.
      const size_t NameField = (Name.size() + 4) & ~size_t{3};
      TBigEndianRecord Record;
      Record.U32(0);
      Record.U32(0);
      Record.U32(static_cast<uint32_t>(Height));
      Record.U32(static_cast<uint32_t>(Width));
      Record.U16(static_cast<uint32_t>(K));
      // Six bytes per channel, an identifier and a 32-bit length, patched when the channel's data
      // has been written.
      Record.Zeros(6 * static_cast<size_t>(K));
      Record.Text("8BIM");
      Record.Text(PhotoshopBlendModeKey(Info.MergeMode));
      // Percent to a byte, rounded down: 50 becomes 127.
      Record.U8(static_cast<uint32_t>(std::clamp(Info.Opacity, 0, 100) * 255 / 100));
      Record.U8(0);
      Record.U8(Info.Visible ? 0 : 2);
      Record.U8(0);
      // The bytes that follow in this record: the empty mask (4), the blending ranges with their
      // length (4 + 40) and the name field.
      Record.U32(static_cast<uint32_t>(NameField + 48));
      Record.U32(0);
      Record.U32(40);
      for (int32_t Range = 0; Range < 10; ++Range) Record.U32(0x0000FFFF);
      Record.U8(static_cast<uint32_t>(Name.size()));
      Record.Bytes(Name.data(), Name.size());
      Record.Zeros(NameField - 1 - Name.size());
      Record.WriteTo(Stream);
    }

    // Channel data, layers in the order of their records, alpha first.
    for (int32_t I = LayerCount - 1; I >= 0; --I) {
      const int32_t K = LayerChannels[static_cast<size_t>(I)];
      for (int32_t Place = 0; Place < K; ++Place) {
        // Alpha has the identifier -1 and comes first, so four channels run -1, 0, 1, 2 and read
        // bytes 3, 0, 1, 2 of each pixel; three channels run 0, 1, 2.
        const int32_t Id = K == 4 ? Place - 1 : Place;
        const int32_t Byte = Id < 0 ? 3 : Id;
        const int64_t ChannelStart = Stream.GetPosition();
        const uint8_t Compression[2] = {0, 1};
        Stream.WriteBuffer(Compression, 2);
        const int64_t TableStart = Channel.BeginTable();
        for (int32_t Y = 0; Y < Height; ++Y) {
          // Must be read anew for every channel, because extracting the previous one has
          // overwritten the start of the row.
          ReadLayerRow(I, Y, Row.data());
          ExtractChannel32(Row.data(), Byte, Width);
          Channel.WriteRow(Y, Row.data());
          RowDone();
        }
        const int64_t End = Stream.GetPosition();
        // Checked before the cast below, so the channel length, which is never greater than this
        // distance, fits into 32 bits.
        if (End - SectionStart > MaxLength32) RaiseTooLarge();
        Channel.EndTable(TableStart);
        uint8_t Info[6];
        PutBE16(Info, static_cast<uint16_t>(Id));
        const uint32_t Length = static_cast<uint32_t>(End - ChannelStart);
        PutBE16(Info + 2, Length >> 16);
        PutBE16(Info + 4, Length);
        // The channel entries begin 18 bytes into the record, after the rectangle (16) and the
        // channel count (2).
        Stream.SetPosition(RecordPositions[static_cast<size_t>(I)] + 18 + 6 * Place);
        Stream.WriteBuffer(Info, sizeof Info);
        Stream.SetPosition(End);
      }
    }

    const uint8_t Zeros[5] = {};
    // Four zeros are the empty global mask; a fifth in front of them pads the layer data to an
    // even position.
    Stream.WriteBuffer(Zeros, (Stream.GetPosition() & 1) ? 5 : 4);
    const int64_t Now = Stream.GetPosition();
    if (Now - SectionStart - 4 > MaxLength32) RaiseTooLarge();
    TBigEndianRecord Section;
    Section.U32(static_cast<uint32_t>(Now - SectionStart - 4));
    // Leaves out both length fields and the global mask. If the section starts at 62 and Now is
    // 1006, the lengths are 940 and 932, and the layer data runs from 70 to 1002.
    Section.U32(static_cast<uint32_t>(Now - SectionStart - 12));
    // A negative count tells the reader that the first alpha channel belongs to the merged image.
    Section.U16(static_cast<uint16_t>(HasAlpha ? -LayerCount : LayerCount));
    Stream.SetPosition(SectionStart);
    Section.WriteTo(Stream);
    Stream.SetPosition(Now);
  }

  // The merged image: every row of red, then green, blue and alpha.
  const uint8_t Compression[2] = {0, 1};
  Stream.WriteBuffer(Compression, 2);
  const int64_t TableStart = Stream.GetPosition();
  // Here the tables of all channels stand together before the rows, unlike in a layer, where each
  // channel has its own compression code and table.
  for (int32_t C = 0; C < Channels; ++C) Channel.BeginTable();
  for (int32_t C = 0; C < Channels; ++C) {
    for (int32_t Y = 0; Y < Height; ++Y) {
      ReadImageRow(Y, Row.data(), HasAlpha);
      if (HasAlpha) {
        ExtractChannel32(Row.data(), C, Width);
      } else {
        ExtractChannel24(Row.data(), C, Width);
      }
      Channel.WriteRow(Y, Row.data());
      RowDone();
    }
    // The table of channel C starts after C tables of Height * 2 bytes.
    Channel.EndTable(TableStart + int64_t{C} * Height * 2);
  }
}
