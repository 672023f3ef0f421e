/*
 * Turns 256-colour MAP palettes into gradient nodes, and moves gradients between memory, entry
 * files and entry text. A palette is parsed completely, then thinned to the nodes needed to follow
 * it closely. Opening wraps either kind of source in one gradient update, so the owner hears of a
 * single change. Saving and the clipboard share one routine that fills a TParWriter, which is then
 * stored as a titled entry.
 */
#include "fractal/FracGradientFiles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "entries/CompEntries.h"
#include "entries/CompEntriesManager.h"
#include "general/CommonUtilsFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr char OpenGradientCaption[] = "Open Gradient";
constexpr char MapReadError[] = "Error reading MAP palette file";

// The cast keeps bytes above 127 from turning negative where char is signed and so passing as
// blanks.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

// One channel of a MAP line at Pos: leading blanks, the digits, and (unless
// Last) the one character after them, which must be there. False on any
// fault.
bool ReadMapChannel(const std::string& Line, size_t& Pos, bool Last, uint8_t& Value) {
  while (Pos < Line.size() && IsBlank(Line[Pos])) ++Pos;
  const size_t Start = Pos;
  int32_t Number = 0;
  while (Pos < Line.size() && Line[Pos] >= '0' && Line[Pos] <= '9') {
    // The cap stops a long run of digits from overflowing while the result stays above 255, so it
    // is still rejected below.
    Number = std::min(Number * 10 + (Line[Pos] - '0'), 1000);
    ++Pos;
  }
  if (Pos == Start) return false;
  if (!Last && Pos >= Line.size()) return false;
  if (Number > 255) return false;
  Value = static_cast<uint8_t>(Number);
  // Steps over the separator, which may be any character, so "255,128,0" reads like "255 128 0".
  // After the last channel Pos may lie past the end of the line; the caller reads no further, so
  // text behind the third number is ignored.
  ++Pos;
  return true;
}

// The first 256 non-empty lines as colours; false on any fault.
bool ParseMapPalette(const TStringList& Lines, TGradientPalette& Palette) {
  int32_t LineIndex = 0;
  for (auto& Entry : Palette) {
    while (LineIndex < Lines.GetCount() && Trim(Lines[LineIndex]).empty()) ++LineIndex;
    if (LineIndex >= Lines.GetCount()) return false;
    const std::string& Line = Lines[LineIndex++];
    size_t Pos = 0;
    for (int32_t C = 0; C < 3; ++C)
      if (!ReadMapChannel(Line, Pos, C == 2, Entry[C])) return false;
  }
  return true;
}

uint32_t PaletteColor(const std::array<uint8_t, 3>& Entry) {
  return Entry[0] | (uint32_t(Entry[1]) << 8) | (uint32_t(Entry[2]) << 16);
}

}  // namespace

// Greedy thinning: starting from the last node's entry, each channel keeps the range of slopes
// whose straight line passes within 4 of every entry since. An entry whose own slope leaves the
// range in any channel forces a node at the entry before it. With reds 0, 10, 20, 40 the range is
// 6 to 14 after entry 1 and 8 to 12 after entry 2; entry 3 has slope 13.3, so entry 2 becomes a
// node.
void TGradientColorItems::LoadPalette(const TGradientPalette& Palette) {
  InGradientUpdate(*GetGradient(), "", [&] {
    Clear();
    auto AddNode = [&](int32_t Position, int32_t Entry) {
      GetNode(InsertNode(Position))->SetColor(PaletteColor(Palette[Entry]));
    };
    AddNode(0, 0);
    int32_t Last = 0;
    double Lower[3];
    double Upper[3];
    auto StartCorridor = [&](int32_t I) {
      for (int32_t C = 0; C < 3; ++C) {
        const double Rise = double(Palette[I][C]) - double(Palette[Last][C]);
        Lower[C] = (Rise - 4) / (I - Last);
        Upper[C] = (Rise + 4) / (I - Last);
      }
    };
    StartCorridor(1);
    for (int32_t I = 1; I <= 255; ++I) {
      double Slope[3];
      bool Inside = true;
      for (int32_t C = 0; C < 3; ++C) {
        Slope[C] = (double(Palette[I][C]) - double(Palette[Last][C])) / (I - Last);
        if (Slope[C] < Lower[C] || Slope[C] > Upper[C]) Inside = false;
      }
      if (Inside) {
        for (int32_t C = 0; C < 3; ++C) {
          const double Rise = double(Palette[I][C]) - double(Palette[Last][C]);
          Lower[C] = std::max(Lower[C], (Rise - 4) / (I - Last));
          Upper[C] = std::min(Upper[C], (Rise + 4) / (I - Last));
        }
      } else {
        // Scales entries 0 to 255 to positions 0 to 399, rounding down: entry 2 lands on 3, entry
        // 254 on 397, so the closing node at 399 never shares a position.
        AddNode(((I - 1) * 399) / 255, I - 1);
        Last = I - 1;
        StartCorridor(I);
      }
    }
    AddNode(399, 255);
    SelectNone();
    GetNode(0)->SetSelected(true);
    SetSmooth(false);
  });
}

void TGradient::LoadFromMapFile(const std::string& FileName) {
  TStringList Lines;
  try {
    Lines.LoadFromFile(FileName);
  } catch (const Exception&) {
    throw EGradientError(Format("Could not open MAP palette file '%s'", {FileName}));
  }
  try {
    TGradientPalette Palette{};
    // Parsing finishes before the first change, so a malformed file leaves the gradient as it was.
    if (!ParseMapPalette(Lines, Palette)) throw EGradientError(MapReadError);
    SetLinked(false);
    FColorItems->LoadPalette(Palette);
    FOpacityItems->SetDefault();
    FColorItems->SetActive(true);
    SetTitle(ExtractFileTitle(FileName));
    FModified = false;
  } catch (const Exception&) {
    throw EGradientError(MapReadError);
  }
}

bool IsMapPaletteFile(const std::string& FileName) {
  return FileName.size() >= 4 && SameText(std::string_view(FileName).substr(FileName.size() - 4), ".map");
}

std::string GradientEntryName(const TGradient& Gradient) { return MakeEntryName(Gradient.GetTitle()); }

void WriteGradientEntry(TGradient& Gradient, TParWriter& Writer, TGradientSaveOptions Options) {
  // Only these three options pass through from the caller; gsActive and gsSelected are dropped.
  TGradientSaveOptions Written{gsCaption, gsCommentsSeparately};
  for (TGradientSaveOption Option : {gsColor, gsOpacity, gsSavingToFile})
    if (Options.Contains(Option)) Written.Include(Option);
  Gradient.WritePar(Writer, Written);
  Writer.Finish();
}

std::string GradientClipboardText(TGradient& Gradient, TGradientSaveOptions Options) {
  Options.Exclude(gsSavingToFile);
  TParWriter Writer;
  WriteGradientEntry(Gradient, Writer, Options);
  return Writer.GetAsEntry(GradientEntryName(Gradient), ecUncompressed);
}

void SaveGradientToFile(TGradient& Gradient, const std::string& FileName, TGradientSaveOptions Options) {
  Options.Include(gsSavingToFile);
  TParWriter Writer;
  WriteGradientEntry(Gradient, Writer, Options);
  TEntryFileHandle File = FileManager()->OpenFile(FileName, efCanCreate);
  TEntryWriteGuard Guard(*File);
  File->Scan();
  // Runs backwards because deleting an entry shifts those behind it. Deletion precedes
  // MakeUniqueName, so replaced entries no longer occupy their names.
  for (int32_t I = File->GetCount() - 1; I >= 0; --I)
    if (SameText(File->GetEntry(I)->GetTitle(), Gradient.GetTitle())) File->DeleteEntry(I);
  const std::string Name = File->MakeUniqueName(GradientEntryName(Gradient));
  Writer.SetPosition(0);
  File->AppendEntry(Writer, Name, "", ecUncompressed, ekEntry);
}

void ReadGradientEntry(TGradient& Gradient, TParReader& Reader) {
  Gradient.ReadPar(Reader, {glLoadParComments, glLoadingFromFile});
}

void OpenGradient(TGradient& Gradient, const std::string& FileName, const std::string& EntryName) {
  InGradientUpdate(Gradient, OpenGradientCaption, [&] {
    if (IsMapPaletteFile(FileName)) {
      Gradient.LoadFromMapFile(FileName);
    } else {
      std::unique_ptr<TParReader> Reader = TParReader::CreateFromFile(FileName, EntryName);
      ReadGradientEntry(Gradient, *Reader);
    }
  });
  // The flush of the update marks the gradient; what was read from a file is
  // unmodified.
  Gradient.SetModified(false);
}

std::unique_ptr<TEntryWriter> CreateMapPaletteEntry(const std::string& FileName) {
  TGradient Gradient(nullptr);
  // LoadFromMapFile opens no update itself; this one gathers its changes into one flush before the
  // nodes are written.
  InGradientUpdate(Gradient, "", [&] { Gradient.LoadFromMapFile(FileName); });
  const std::string Title = ExtractFileTitle(FileName);
  TParWriter Writer;
  Gradient.WritePar(Writer, {gsColor, gsCommentsSeparately}, Title);
  Writer.Finish();
  auto Collection = std::make_unique<TEntryWriter>();
  Writer.SetPosition(0);
  Collection->AppendEntry(Writer, MakeEntryName(Title), "", ecUncompressed, ekEntry);
  return Collection;
}
