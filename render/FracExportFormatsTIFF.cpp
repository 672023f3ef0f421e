/*
 * Writes a TIFF file whose single directory comes before the pixel data. Entries go out with zero
 * in place of values that need more than four bytes; as each such value is written behind the
 * directory, its position is patched into its entry. The strip tables are reserved as zeros,
 * collected in memory while the rows are packed, and written over the reserved space at the end.
 * Positions are absolute, so the image must begin at position 0 of a seekable stream.
 */
#include "render/FracExportFormats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

static_assert(std::endian::native == std::endian::little, "the strip tables are written from memory as little-endian");

enum : uint16_t { ttAscii = 2, ttShort = 3, ttLong = 4, ttRational = 5 };

// Offsets are 32-bit: the last byte of the file must lie below 4 GiB.
constexpr int64_t ExportFormatsTIFFMaxFileSize32 = 0xFFFFFFFF;

[[noreturn]] void ExportFormatsTIFFRaiseTooLarge() { throw EExportError("The image is too large for a TIFF file"); }

// A text that fits into a value field with its zero byte, left-justified.
uint32_t InlineText(const std::string& Text) {
  uint8_t Field[4] = {};
  if (Text.size() < 4) std::memcpy(Field, Text.data(), Text.size());
  return uint32_t{Field[0]} | uint32_t{Field[1]} << 8 | uint32_t{Field[2]} << 16 | uint32_t{Field[3]} << 24;
}

// YYYY:MM:DD HH:MM:SS
std::string TIFFDateTime(TDateTime Date) {
  // The result has 19 characters for a four-digit year, too long for an entry, so the date is
  // stored behind the directory.
  uint16_t Year, Month, Day, Hour, Min, Sec, MSec;
  DecodeDate(Date, Year, Month, Day);
  DecodeTime(Date, Hour, Min, Sec, MSec);
  return Format("%.4d:%.2d:%.2d %.2d:%.2d:%.2d", {Year, Month, Day, Hour, Min, Sec});
}

}  // namespace

// Value is written low byte first, so a 16-bit value lands in the first two bytes of the field,
// where a reader expects it.
void TExportTIFFImage::TIFFWriteTag(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
  uint8_t Entry[12];
  std::memcpy(Entry, &Tag, 2);
  std::memcpy(Entry + 2, &Type, 2);
  std::memcpy(Entry + 4, &Count, 4);
  std::memcpy(Entry + 8, &Value, 4);
  GetStream().WriteBuffer(Entry, sizeof Entry);
  ++FTagCount;
}

// Call this right before writing the value, since the current position becomes its offset. The
// value field begins 8 bytes into the 12-byte entry, after tag, type and count.
void TExportTIFFImage::TIFFPatchTagOffset(int64_t EntryPosition) {
  TStream& Stream = GetStream();
  int64_t Position = Stream.GetPosition();
  if (Position > ExportFormatsTIFFMaxFileSize32) ExportFormatsTIFFRaiseTooLarge();
  Stream.SetPosition(EntryPosition + 8);
  Stream.WriteValue(static_cast<uint32_t>(Position));
  Stream.SetPosition(Position);
}

void TExportTIFFImage::TIFFWriteTagString(int64_t EntryPosition, const std::string& Text) {
  TIFFPatchTagOffset(EntryPosition);
  TStream& Stream = GetStream();
  // The text with its terminating zero, and a pad byte to an even position.
  uint8_t Zeros[2] = {};
  // At position 200, a text of 5 bytes ends at 206 and gets one zero; a text of 4 bytes would end
  // at 205 and gets two. The count in the entry includes the terminator but not the pad byte.
  int64_t End = Stream.GetPosition() + static_cast<int64_t>(Text.size()) + 1;
  Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Stream.WriteBuffer(Zeros, (End & 1) ? 2 : 1);
}

void TExportTIFFImage::WriteImage() {
  const int32_t Width = std::max(GetWidth(), 0);
  const int32_t Height = std::max(GetHeight(), 0);
  const bool Alpha = GetSettings().SaveTransparency;
  const int32_t Samples = Alpha ? 4 : 3;
  const int64_t RowBytes = int64_t{Width} * Samples;
  // PackBits takes its count as int32_t, so a longer row could not be passed to it.
  if (RowBytes > INT32_MAX) ExportFormatsTIFFRaiseTooLarge();
  const std::string Software = ExportSoftwareText();
  const std::string DateTime = TIFFDateTime(GetCreationDate());
  const std::string& Artist = GetAuthor();
  const std::string& Rights = GetComment();
  const auto TextCount = [](const std::string& Text) { return static_cast<uint32_t>(Text.size() + 1); };
  // One value of Height longs fits into its entry.
  const bool StripsInEntries = Height <= 1;

  TStream& Stream = GetStream();
  // Byte order mark, the number 42 and the directory's offset 8, followed by a zero entry count
  // that is patched below.
  const uint8_t Header[10] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  Stream.WriteBuffer(Header, sizeof Header);
  // The same object writes every frame of a sequence, so the count must start again for each file.
  FTagCount = 0;
  // Gives the position of the entry about to be written, so it has to be called before
  // TIFFWriteTag.
  const auto Entry = [&] { return Stream.GetPosition(); };
  // Entries must stay in ascending order of their tags, as TIFF requires; a new one has to be
  // inserted at its place.
  TIFFWriteTag(256, ttLong, 1, static_cast<uint32_t>(Width));
  TIFFWriteTag(257, ttLong, 1, static_cast<uint32_t>(Height));
  const int64_t BitsEntry = Entry();
  TIFFWriteTag(258, ttShort, static_cast<uint32_t>(Samples), 0);
  // 32773 is the code for PackBits, matching the encoder used for the strips.
  TIFFWriteTag(259, ttShort, 1, 32773);
  TIFFWriteTag(262, ttShort, 1, 2);
  const int64_t OffsetsEntry = Entry();
  TIFFWriteTag(273, ttLong, static_cast<uint32_t>(Height), 0);
  TIFFWriteTag(277, ttShort, 1, static_cast<uint32_t>(Samples));
  TIFFWriteTag(278, ttLong, 1, 1);
  const int64_t CountsEntry = Entry();
  TIFFWriteTag(279, ttLong, static_cast<uint32_t>(Height), 0);
  const int64_t XResolutionEntry = Entry();
  TIFFWriteTag(282, ttRational, 1, 0);
  const int64_t YResolutionEntry = Entry();
  TIFFWriteTag(283, ttRational, 1, 0);
  TIFFWriteTag(296, ttShort, 1, 2);
  const int64_t SoftwareEntry = Entry();
  TIFFWriteTag(305, ttAscii, TextCount(Software), InlineText(Software));
  const int64_t DateTimeEntry = Entry();
  TIFFWriteTag(306, ttAscii, TextCount(DateTime), InlineText(DateTime));
  const int64_t ArtistEntry = Entry();
  TIFFWriteTag(315, ttAscii, TextCount(Artist), InlineText(Artist));
  // Marks the fourth sample as alpha that is not premultiplied into the colours.
  if (Alpha) TIFFWriteTag(338, ttShort, 1, 2);
  const int64_t RightsEntry = Entry();
  TIFFWriteTag(33432, ttAscii, TextCount(Rights), InlineText(Rights));
  // No further directory follows.
  Stream.WriteValue(uint32_t{0});
  const int64_t End = Stream.GetPosition();
  // Position 8 holds the entry count: 16 without alpha, 17 with it. The directory then ends at 206
  // or 218, both even, so the values behind it begin on an even position.
  Stream.SetPosition(8);
  Stream.WriteValue(FTagCount);
  Stream.SetPosition(End);

  // The values that do not fit into their entries.
  std::vector<uint32_t> StripOffsets(static_cast<size_t>(Height));
  std::vector<uint32_t> StripByteCounts(StripOffsets.size());
  TIFFPatchTagOffset(BitsEntry);
  const uint16_t Bits[4] = {8, 8, 8, 8};
  // Three or four 16-bit values take 6 or 8 bytes, more than an entry can hold.
  Stream.WriteBuffer(Bits, Samples * 2);
  int64_t ArrayPosition = 0;
  if (!StripsInEntries) {
    // Both tables are reserved back to back, with nothing between them, so that one seek is enough
    // to rewrite them. Without alpha and with 100 rows, the offsets start at 212 and the byte
    // counts at 612.
    ArrayPosition = Stream.GetPosition();
    TIFFPatchTagOffset(OffsetsEntry);
    Stream.WriteBuffer(StripOffsets.data(), int64_t{Height} * 4);
    TIFFPatchTagOffset(CountsEntry);
    Stream.WriteBuffer(StripByteCounts.data(), int64_t{Height} * 4);
  }
  // A fraction with three decimals: 72.5 pixels per inch is stored as 72500 / 1000.
  const uint32_t Resolution[2] = {RoundToUInt32Field(GetResolution() * 1000), 1000};
  TIFFPatchTagOffset(XResolutionEntry);
  Stream.WriteBuffer(Resolution, sizeof Resolution);
  TIFFPatchTagOffset(YResolutionEntry);
  Stream.WriteBuffer(Resolution, sizeof Resolution);
  const std::pair<int64_t, const std::string*> Texts[] = {
      {SoftwareEntry, &Software}, {DateTimeEntry, &DateTime}, {ArtistEntry, &Artist}, {RightsEntry, &Rights}};
  for (const auto& [Position, Text] : Texts) {
    if (Text->size() >= 4) TIFFWriteTagString(Position, *Text);
  }

  // One PackBits strip per row, from the top.
  std::vector<uint8_t> Row(static_cast<size_t>(int64_t{Width} * 4 + 16));
  std::vector<uint8_t> Packed(static_cast<size_t>(PackBitsBound(RowBytes) + 16));
  for (int32_t Y = 0; Y < Height; ++Y) {
    const int64_t Position = Stream.GetPosition();
    ReadImageRow(Y, Row.data(), Alpha);
    const int32_t Length = PackBits(Packed.data(), Row.data(), static_cast<int32_t>(RowBytes));
    // Keeps every strip on an even offset; the pad byte is not part of the strip's byte count.
    const int32_t Pad = (Position + Length) & 1;
    // Tested before the strip is written and before its offset is narrowed to 32 bits.
    if (Position + Length + Pad > ExportFormatsTIFFMaxFileSize32) ExportFormatsTIFFRaiseTooLarge();
    StripOffsets[static_cast<size_t>(Y)] = static_cast<uint32_t>(Position);
    StripByteCounts[static_cast<size_t>(Y)] = static_cast<uint32_t>(Length);
    // The pad byte to an even position goes out with the strip.
    Packed[static_cast<size_t>(Length)] = 0;
    Stream.WriteBuffer(Packed.data(), Length + Pad);
    SetFileProgress(double(Y + 1) / Height);
  }

  const int64_t FileEnd = Stream.GetPosition();
  if (StripsInEntries) {
    // With a single row, offset and byte count are stored in the entries themselves; with no rows
    // there is nothing to patch.
    if (Height == 1) {
      Stream.SetPosition(OffsetsEntry + 8);
      Stream.WriteValue(StripOffsets[0]);
      Stream.SetPosition(CountsEntry + 8);
      Stream.WriteValue(StripByteCounts[0]);
    }
  } else {
    Stream.SetPosition(ArrayPosition);
    Stream.WriteBuffer(StripOffsets.data(), int64_t{Height} * 4);
    Stream.WriteBuffer(StripByteCounts.data(), int64_t{Height} * 4);
  }
  // Leaves the stream at the end of the image instead of inside the tables just rewritten.
  Stream.SetPosition(FileEnd);
}
