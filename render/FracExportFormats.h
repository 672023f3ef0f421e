#pragma once
// Still-image writers of the exporter: Windows bitmap, Truevision Targa, TIFF
// and the layered Photoshop document, plus the PackBits run-length encoder
// that the TIFF and Photoshop writers share. Each writer fetches the image
// one row at a time from the export's provider; only the TIFF and Photoshop
// writers keep a table of per-row sizes besides.

#include <cstdint>
#include <string>

#include "render/FracExport.h"

// Encodes Count bytes of Source into Dest and returns the number of bytes
// written, at most PackBitsBound(Count). Runs of two or more equal bytes
// become (257 - k, c) packets, everything else literals of at most 128 bytes;
// the header byte 128 is never emitted.
int32_t PackBits(uint8_t* Dest, const uint8_t* Source, int32_t Count);

// Room that PackBits may need for Count bytes: no packet takes more than
// twice the bytes it encodes (a literal of one byte, which the encoder makes
// at the end of the input and after a full literal, takes exactly twice), so
// the Count + Count / 128 + 1 of the classic encoder is not enough here
// ("a b b" takes 5 bytes).
constexpr int64_t PackBitsBound(int64_t Count) { return Count * 2; }

// round(X), half to even like the run-time library's Round, held within
// 0 .. 2^32 - 1 so that a nonsensical resolution cannot overflow a field.
uint32_t RoundToUInt32Field(double X);

// The program's name and version as written into TIFF files; empty without
// a configuration manager.
std::string ExportSoftwareText();

// Bottom-up 24-bit Windows bitmap; never with alpha. Raises EExportError
// before writing anything when the file would pass 4 GiB.
class TExportBitmapImage : public TExportImageSequence {
public:
  using TExportImageSequence::TExportImageSequence;

protected:
  void WriteImage() override;
};

// Uncompressed Targa, bottom-up, 32 bits with transparency, else 24; no
// footer. Raises EExportError before writing anything when a side exceeds
// the 16 bits of the header.
class TExportTargaImage : public TExportImageSequence {
public:
  using TExportImageSequence::TExportImageSequence;

protected:
  void WriteImage() override;
};

// Little-endian TIFF with one IFD and one PackBits strip per row. Raises
// EExportError as soon as a position of the file would pass the 32 bits of
// its offsets.
class TExportTIFFImage : public TExportImageSequence {
public:
  using TExportImageSequence::TExportImageSequence;

protected:
  void WriteImage() override;

private:
  // Writes one IFD entry and counts it.
  void TIFFWriteTag(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value);
  // Stores the current position in the value field of the entry that begins
  // at EntryPosition and returns to the current position.
  void TIFFPatchTagOffset(int64_t EntryPosition);
  // Patches the entry at EntryPosition and writes Text with its zero byte,
  // padded to an even position.
  void TIFFWriteTagString(int64_t EntryPosition, const std::string& Text);

  uint16_t FTagCount = 0;
};

// Photoshop document (version 1, 8-bit RGB, PackBits channels): the merged
// image, and with SaveLayers every layer with its name, opacity, visibility
// and blend mode. Raises EExportError before writing anything when a side
// exceeds 30000 pixels, the limit of version 1 files.
class TExportPhotoshopImage : public TExportImageSequence {
public:
  using TExportImageSequence::TExportImageSequence;

protected:
  void WriteImage() override;
};

// The Photoshop blend-mode key of a merge mode ("norm" where Photoshop has
// no counterpart).
const char* PhotoshopBlendModeKey(TMergeMode Mode);
