// What a network job sends for a piece and how it writes the results back.
#include "network/NetClientThreads.h"

#include <zlib.h>

#include <cstring>

#include "animation/AnimGeneral.h"
#include "compiler/CompGeneral.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompPersistent.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracGradient.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "platform/rtl/Classes.h"

namespace {

// Any method other than guessing and multipass is sent as "linear", so a new enum value needs its
// own case here or the server is told the wrong method.
const char* MethodText(FracFormula::TMethod Method) {
  switch (Method) {
    case FracFormula::fmGuessing: return "guessing";
    case FracFormula::fmMultiPass: return "multipass";
    default: return "linear";
  }
}

// Formats without a case go out as "index". The format also matters for the reply, because outside
// the anti-aliasing pass ApplyPieceResults sizes it by the image's own bytes per pixel.
const char* FormatText(TLayerImageFormat Format) {
  switch (Format) {
    case lfColor: return "color";
    case lfFloatColor: return "floatcolor";
    default: return "index";
  }
}

const char* PrecisionText(TFloatPrecision Precision) {
  switch (Precision) {
    case fpExtended: return "extended";
    case fpHuge: return "arbitrary";
    default: return "double";
  }
}

// The animation of the piece's gradient, else of its mapping.
IAnimationController* PieceController(TCompute* Piece) {
  // A gradient decides alone: if it exists but has no controller, the result is null and the
  // mapping is not asked. Callers therefore test for null and fall back to a single frame.
  if (Piece->GetGradient() != nullptr) return Piece->GetGradient()->GetController();
  return Piece->GetMapping()->GetController();
}

// Copies the bytes because Offset need not be aligned for an int32_t. The value is taken in this
// machine's byte order, and the caller must make sure that four bytes exist at Offset.
int32_t ReadInt32At(const uint8_t* Data, size_t Offset) {
  int32_t V;
  std::memcpy(&V, Data + Offset, sizeof V);
  return V;
}

[[noreturn]] void RaiseBadReply() { throw ENetworkReplyError("The server sent results that cannot be used"); }

// Inflates one zlib stream that must give exactly Expected bytes, with
// nothing behind the stream's end.
std::vector<uint8_t> InflateExactly(const uint8_t* Data, int32_t Size, size_t Expected) {
  if (Data == nullptr || Size <= 0) RaiseBadReply();
  // One byte more than expected shows a stream that is too long.
  std::vector<uint8_t> Out(Expected + 1);
  // The zeroed structure makes zlib use its default allocator. Out is allocated before
  // inflateInit, so a failed allocation there leaves no zlib state behind.
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) throw EOutOfMemory("Out of memory");
  Z.next_in = const_cast<uint8_t*>(Data);
  Z.avail_in = static_cast<uInt>(Size);
  size_t Done = 0;
  int Rc = Z_OK;
  // Out may be larger than one call of zlib takes.
  while (Rc == Z_OK && Done < Out.size()) {
    // avail_out is a uInt, so a larger buffer is offered in pieces of at most 1 GiB and Done
    // carries the position from one piece to the next.
    const size_t Chunk = std::min<size_t>(Out.size() - Done, 1u << 30);
    Z.next_out = Out.data() + Done;
    Z.avail_out = static_cast<uInt>(Chunk);
    Rc = inflate(&Z, Z_NO_FLUSH);
    Done += Chunk - Z.avail_out;
    if (Rc == Z_BUF_ERROR && Z.avail_in == 0) break;
  }
  // With Expected = 100 the buffer holds 101 bytes: a longer stream fills it and gives Done = 101,
  // a shorter one ends with Done below 100, and bytes behind the stream's end remain in avail_in.
  // Each of these is refused.
  const bool Complete = Rc == Z_STREAM_END && Z.avail_in == 0 && Done == Expected;
  // Must come before the check below, which throws and would otherwise leak the zlib state.
  inflateEnd(&Z);
  if (!Complete) RaiseBadReply();
  Out.resize(Expected);
  return Out;
}

}  // namespace

// For example, the class "Base" in "my file.ulb" gets the key "my*file.ulb::class::Base". Blanks
// are replaced in the file name but stay as they are in the entry name.
void TEmbeddedNetworkWriter::MakeEntryKey(std::string& Key, const std::string& FileName,
                                          const std::string& EntryName, TEntryKind Kind) {
  Key = FileName;
  for (char& C : Key)
    if (C == ' ') C = '*';
  Key += "::";
  if (Kind == ekClass) Key += "class::";
  Key += EntryName;
}

std::string CompressNetworkData(const void* Data, size_t Size) {
  // compressBound gives the worst case, so the output always fits. compress2 then overwrites
  // Length with the size really used, and the string is cut to it.
  uLongf Length = compressBound(static_cast<uLong>(Size));
  std::string Out(Length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Length, static_cast<const Bytef*>(Data),
                static_cast<uLong>(Size), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw EOutOfMemory("Out of memory");
  Out.resize(Length);
  return Out;
}

void WriteNetworkSection(TCompute* Piece, TParWriter& Writer) {
  TMapping* Mapping = Piece->GetMapping();
  TLayerImage* Image = Piece->GetImage();
  TAntiAliasingSettings* Settings = Piece->GetSettings();
  IAnimationController* Controller = PieceController(Piece);
  const bool Pass = Settings->GetAntiAliasPass();

  Writer.WriteSection("network");
  Writer.WriteInteger("virtualwidth", Mapping->GetImageWidth());
  Writer.WriteInteger("virtualheight", Mapping->GetImageHeight());
  Writer.WriteInteger("frames", Controller != nullptr ? Controller->GetFrameCount() : 1);
  Writer.WriteInteger("rate", Controller != nullptr ? Controller->GetFrameDuration() : 1);
  Writer.WriteInteger("width", Image->GetWidth());
  Writer.WriteInteger("height", Image->GetHeight());
  Writer.WriteString("method", MethodText(Piece->GetMethod()));
  Writer.WriteString("format", FormatText(Image->GetFormat()));
  Writer.WriteBool("aa_enabled", Pass);
  if (Pass) {
    Writer.WriteInteger("aa_depth", Settings->GetDepth());
    Writer.WriteString("aa_subdivisions", Settings->GetSubdivisions() == aa3x3 ? "3x3" : "2x2");
    Writer.WriteFloat("aa_threshold", Settings->GetThreshold());
  }
  // A mapping without a float configuration is sent as "double" with 0 decimals.
  const TFloatConfiguration* Configuration = Mapping->GetFloatConfiguration();
  Writer.WriteString("precision", PrecisionText(Configuration != nullptr ? Configuration->GetPrecision() : fpDouble));
  Writer.WriteInteger("decimals", Configuration != nullptr ? Configuration->GetDigits() : 0);
  // The same status test as Resume in BuildPieceData, so this field agrees with whether statistics
  // and a resume record are in the calculation data. The piece's status must not change between
  // the two.
  Writer.WriteBool("resumable", Piece->GetStatus() == csInterrupted);
  Writer.WriteBool("opaque", Piece->GetBlendMode() == cbOpaque);

  Mapping->WritePar(Writer, {});
  Piece->GetFormula()->WritePar(Writer, {});
  Piece->GetInsideColoring()->WritePar(Writer, {});
  Piece->GetOutsideColoring()->WritePar(Writer, {});
  if (Piece->GetGradient() != nullptr) Piece->GetGradient()->WritePar(Writer, {gsColor, gsOpacity});
  Writer.Finish();
}

void BuildPieceData(TCompute* Piece, TNetworkPieceData& Data) {
  TMapping* Mapping = Piece->GetMapping();
  TLayerImage* Image = Piece->GetImage();

  TEntryWriter Entries;
  {
    TParWriter Writer;
    WriteNetworkSection(Piece, Writer);
    Entries.AppendEntry(Writer, "parameters", "", ecUncompressed, ekEntry);
  }
  TEmbeddedNetworkWriter Embedded(&Entries, ecUncompressed);
  TTransformList* Transforms = Mapping->GetTransforms();
  for (int32_t I = 0; Transforms != nullptr && I < Transforms->GetCount(); ++I)
    Transforms->GetItem(I)->EmbedEntries(&Embedded);
  Piece->GetFormula()->EmbedEntries(&Embedded);
  Piece->GetInsideColoring()->EmbedEntries(&Embedded);
  Piece->GetOutsideColoring()->EmbedEntries(&Embedded);
  // Taken after the embedding calls, since they append their entries to the same writer behind
  // "parameters".
  Data.Text = Entries.GetText();

  IAnimationController* Controller = PieceController(Piece);
  Data.Frame = Controller != nullptr ? Controller->GetCurrentFrame() : 1;
  Data.OffsetX = Mapping->GetOffsetX();
  Data.OffsetY = Mapping->GetOffsetY();
  Data.Rect = Piece->GetRect();

  const bool Pass = Piece->GetSettings()->GetAntiAliasPass();
  const bool Resume = Piece->GetStatus() == csInterrupted;
  // Clears what an earlier use of Data may have left, because a fresh piece outside the
  // anti-aliasing pass returns on the next line with no calculation data.
  Data.CalculateData.clear();
  if (!Pass && !Resume) return;
  TMemoryStream Stream;
  const TRect R = Data.Rect;
  if (Pass) {
    // The cells of the piece lie between its pixels and the next column and
    // row, which lie inside the image.
    const TRect Wide{R.Left, R.Top, std::min(R.Right + 1, Image->GetWidth()), std::min(R.Bottom + 1, Image->GetHeight())};
    Image->WriteRect(Stream, Wide);
  }
  // The order is fixed: the pass's source pixels if there are any, then statistics, resume record
  // and the piece's own pixels or cells. The last three have the same layout that
  // ApplyPieceResults reads back.
  if (Resume) {
    Piece->GetStatistics()->SaveToStream(Stream);
    Piece->SaveResumeState(Stream);
    if (Pass)
      Image->WriteAntiAliasingRect(Stream, R);
    else
      Image->WriteRect(Stream, R);
  }
  Data.CalculateData = CompressNetworkData(Stream.GetMemory(), static_cast<size_t>(Stream.GetSize()));
}

bool ApplyPieceResults(TCompute* Piece, const uint8_t* Data, int32_t Size) {
  if (Piece->GetStatus() == csFinished) return false;
  TLayerImage* Image = Piece->GetImage();
  const bool Pass = Piece->GetSettings()->GetAntiAliasPass();
  const TRect R = Piece->GetRect();
  // An empty or inverted rectangle would make Area zero or negative, and the conversion to size_t
  // below would turn a negative one into a huge size.
  if (R.Right <= R.Left || R.Bottom <= R.Top) RaiseBadReply();
  // Multiplies in 64 bits: 50000 x 50000 pixels are 2,500,000,000, more than an int32_t holds.
  const int64_t Area = int64_t(R.Width()) * R.Height();
  const int64_t PixelBytes = Pass ? int64_t(sizeof(TFloatColor)) : Image->GetBytesPerPixel();
  const size_t Expected = size_t(ComputeStatisticsPayloadSize) + ComputeResumeRecordSize + size_t(Area * PixelBytes);
  const std::vector<uint8_t> Block = InflateExactly(Data, Size, Expected);

  // Statistics: the version the compute reads, and whether it is older.
  const int32_t Version = ReadInt32At(Block.data(), 0);
  if (Version != 0 && Version != 1) RaiseBadReply();
  // The second integer of the statistics is compared with the piece's done count. With 800 done
  // locally, a reply of 500 is dropped without an error, while one of 800 is still applied.
  if (ReadInt32At(Block.data(), 4) < Piece->GetStatistics()->GetDone()) return false;
  // The resume record must be the piece's own.
  const uint8_t* Record = Block.data() + ComputeStatisticsPayloadSize;
  // The rectangle's four integers start at byte 4 of the record, in the order left, top, right,
  // bottom, and the status byte follows at 20.
  const TRect Returned{ReadInt32At(Record, 4), ReadInt32At(Record, 8), ReadInt32At(Record, 12),
                       ReadInt32At(Record, 16)};
  if (!(Returned == R)) RaiseBadReply();
  // No local thread computes the piece: a piece marked as computing would
  // never be taken again, and its calculation would never end.
  if (Record[20] == csComputing) RaiseBadReply();
  // Tested before LoadResumeState, the first call that changes the piece, so that a refusal leaves
  // it untouched.
  if (Pass && !Image->HasAntiAliasingData()) RaiseBadReply();

  TMemoryStream Stream;
  Stream.WriteBuffer(Block.data(), static_cast<int64_t>(Block.size()));
  // The resume record is loaded before the statistics although it lies behind them, because it can
  // still be refused. Loading the statistics first would leave them changed after a refusal.
  Stream.SetPosition(ComputeStatisticsPayloadSize);
  try {
    // Checks the record against the image and changes nothing when it refuses.
    Piece->LoadResumeState(Stream);
  } catch (const EResumeStateError&) {
    RaiseBadReply();
  }
  // Checked above: the version, the size and that it is not older.
  Stream.SetPosition(0);
  Piece->GetStatistics()->LoadFromStream(Stream);
  // Sets the position explicitly, so the pixels are found however far the loads above have read.
  Stream.SetPosition(ComputeStatisticsPayloadSize + ComputeResumeRecordSize);
  if (Pass)
    Image->ReadAntiAliasingRect(Stream, R);
  else
    Image->ReadRect(Stream, R);
  // Added after the pixels are in the image, so whoever takes the rectangle from the list finds
  // the new data. A piece may have no update list.
  if (Piece->GetUpdateRect() != nullptr) Piece->GetUpdateRect()->AddToList(R);
  return true;
}
