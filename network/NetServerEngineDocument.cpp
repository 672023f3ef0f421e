// The document of a server engine: the client's parameters, checked.
#include "network/NetServerEngineDocument.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "compiler/CompCodeClassesFormulaConstants.h"
#include "compiler/CompGeneral.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeMethods.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "fractal/FracColoring.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientInterpolator.h"
#include "fractal/FracLayerParts.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "network/NetServerEngine.h"
#include "platform/rtl/Classes.h"

namespace {

// Bytes of one anti-aliasing cell.
constexpr int64_t CellBytes = 16;

[[noreturn]] void RaiseBadData() { throw EServerEngineError("Invalid calculate data"); }

// Copies the bytes because the offset need not be aligned for an int32_t. The offset is not
// checked here: the caller has made sure that four bytes lie there.
int32_t ServerEngineDocumentReadInt32At(const uint8_t* Data, size_t Offset) {
  int32_t V;
  std::memcpy(&V, Data + Offset, sizeof V);
  return V;
}

// The product is taken in 64 bits: 50,000 by 50,000 is 2,500,000,000, more than an int32_t holds.
// The differences are still 32-bit, which is enough for rectangles PreparePiece has accepted.
int64_t Area(const TRect& R) { return int64_t(R.Right - R.Left) * (R.Bottom - R.Top); }

// Inflates one zlib stream to exactly Expected bytes, with nothing after the
// stream's end; never writes more than Expected + 1 bytes.
std::vector<uint8_t> ServerEngineDocumentInflateExactly(const uint8_t* Data, size_t Size, size_t Expected) {
  if (Data == nullptr || Size == 0) RaiseBadData();
  // The spare byte exposes a stream that is too long: with Expected 100, one of 101 bytes or more
  // brings Done to 101 and fails the final test. It also gives inflate room to write when Expected
  // is 0.
  std::vector<uint8_t> Out(Expected + 1);
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) throw EOutOfMemory("Out of memory");
  const uint8_t* In = Data;
  size_t InLeft = Size;
  size_t Done = 0;
  int Rc = Z_OK;
  constexpr size_t Chunk = size_t(1) << 30;
  // zlib counts its buffers in uInt, so input and output are handed over in chunks of at most 1
  // GiB. A truncated stream leaves inflate without input; it then answers Z_BUF_ERROR, which ends
  // the loop.
  while (Rc == Z_OK) {
    if (Z.avail_in == 0 && InLeft > 0) {
      const size_t Take = std::min(InLeft, Chunk);
      Z.next_in = const_cast<uint8_t*>(In);
      Z.avail_in = static_cast<uInt>(Take);
      In += Take;
      InLeft -= Take;
    }
    // Even the spare byte is used and the stream's end has not been seen: Rc is still Z_OK here,
    // so Complete becomes false.
    if (Done == Out.size()) break;
    const size_t Room = std::min(Out.size() - Done, Chunk);
    Z.next_out = Out.data() + Done;
    Z.avail_out = static_cast<uInt>(Room);
    Rc = inflate(&Z, Z_NO_FLUSH);
    Done += Room - Z.avail_out;
    if (Rc == Z_BUF_ERROR && Z.avail_in == 0 && InLeft == 0) break;
  }
  // Bytes left over after the stream's end count as broken data, whether zlib already had them or
  // they are still in InLeft. The zlib state is released before the error is raised.
  const bool Complete = Rc == Z_STREAM_END && Z.avail_in == 0 && InLeft == 0 && Done == Expected;
  inflateEnd(&Z);
  if (!Complete) RaiseBadData();
  Out.resize(Expected);
  return Out;
}

// The images of finished pieces, kept for the next ones: a new image's
// pages are first touched when it is filled with the background, which costs
// more than the fill itself. At most two, each of at most 64 MiB, without
// anti-aliasing cells.
constexpr size_t SpareImageCount = 2;
constexpr int64_t SpareImageBytes = int64_t(64) << 20;

// Documents are made and freed on the threads of different connections, so the list is touched
// only under this lock.
std::mutex SpareLock;
std::vector<std::unique_ptr<TLayerImage>>* SpareImages = nullptr;

// The caller holds SpareLock. The first call makes the list and registers its release; the pointer
// is set back to nullptr there so that it never refers to a deleted list.
std::vector<std::unique_ptr<TLayerImage>>& Spares() {
  if (SpareImages == nullptr) {
    SpareImages = new std::vector<std::unique_ptr<TLayerImage>>();
    AddModuleFinalization([] {
      std::lock_guard Guard(SpareLock);
      delete SpareImages;
      SpareImages = nullptr;
    });
  }
  return *SpareImages;
}

// An image from the list still has the size, format and pixels of the piece it last served.
// PreparePiece has to clear it before anything is calculated or sent from it.
std::unique_ptr<TLayerImage> TakeImage() {
  std::lock_guard Guard(SpareLock);
  std::vector<std::unique_ptr<TLayerImage>>& List = Spares();
  if (List.empty()) return std::make_unique<TLayerImage>();
  std::unique_ptr<TLayerImage> Image = std::move(List.back());
  List.pop_back();
  return Image;
}

// Takes ownership in every case: an image that is refused, or that finds two others in the list,
// is freed with the parameter. The limit itself is accepted: 4096 by 4096 pixels of 4 bytes are
// exactly 67,108,864 bytes.
void GiveImage(std::unique_ptr<TLayerImage> Image) {
  if (Image->HasAntiAliasingData() ||
      int64_t(Image->GetWidth()) * Image->GetHeight() * Image->GetBytesPerPixel() > SpareImageBytes)
    return;
  Image->SetColorTable(nullptr);
  std::lock_guard Guard(SpareLock);
  std::vector<std::unique_ptr<TLayerImage>>& List = Spares();
  if (List.size() < SpareImageCount) List.push_back(std::move(Image));
}

}  // namespace

// ---------------------------------------------------------------------------

void TServerTimer::GetDoneAndTotal(int64_t& Done, int64_t& Total) {
  Done = FStatistics.GetDone();
  Total = FStatistics.GetTotal();
}

// ---------------------------------------------------------------------------

void TServerParReader::ResolveFileName(std::string& FileName) {
  if (FAccount == nullptr) {
    // Without an account nothing can be named.
    FRefused = true;
    FileName.clear();
    return;
  }
  // The name written in the text serves only to look up a file of this document's account; the
  // reader goes on with the name of the file found there.
  FileName = FAccount->GetFile(FileName)->GetFileName();
}

bool TServerParReader::FindEmbeddedEntry(std::string& /*FileName*/, std::string& /*EntryName*/,
                                         const TFileType* /*FileType*/, const std::string& /*ClassName*/) {
  // An entry the reader has to search for is refused outright. The flag outlasts the call, and
  // Load raises the error once the section has been read.
  FRefused = true;
  return false;
}

void TServerParReader::ReportCompileError(const std::string& /*FileName*/, const std::string& /*EntryName*/) {
  // Only noted here, as this callback has no result to report through; Load tests the flag after
  // reading.
  FCompileError = true;
}

// ---------------------------------------------------------------------------

TServerDocument::TServerDocument() : FImage(TakeImage()) {
  FFloatConfiguration = std::make_unique<TFloatConfiguration>();
  FMapping = std::make_unique<TMapping>(&FContainer);
  FInsideColoring = std::make_unique<TInsideColoring>(&FContainer);
  FOutsideColoring = std::make_unique<TOutsideColoring>(&FContainer);
  // The formula gets plain pointers to both colorings, so they are made before it and freed after
  // it.
  FFormula = std::make_unique<TFormula>(&FContainer, FInsideColoring.get(), FOutsideColoring.get());
  FGradient = std::make_unique<TGradient>(&FContainer);
  // When either coloring is relinked, the formula's main code has to be linked again, which
  // ColoringRelink does. The handlers hold a pointer to this document and are taken off in the
  // destructor.
  FInsideColoring->SetOnRelink(TNotifyEvent(this, &TServerDocument::ColoringRelink));
  FOutsideColoring->SetOnRelink(TNotifyEvent(this, &TServerDocument::ColoringRelink));
  FImage->SetColorTable(FGradient->GetColorTable());
}

TServerDocument::~TServerDocument() {
  // The table comes from FGradient, which is freed below, while the image may live on in the spare
  // list.
  FImage->SetColorTable(nullptr);
  try {
    GiveImage(std::move(FImage));
  } catch (...) {
    // Only kept for later: nothing is lost.
  }
  // A relink from here on would call ColoringRelink, which uses FFormula, and that is reset next.
  FInsideColoring->SetOnRelink(TNotifyEvent());
  FOutsideColoring->SetOnRelink(TNotifyEvent());
  // The formula refers to both colorings; every slot holds files of the
  // account.
  FFormula.reset();
  FOutsideColoring.reset();
  FInsideColoring.reset();
  FMapping.reset();
  FGradient.reset();
  // Comes last, after the parts that hold the account's files. FAccount is null when Load was not
  // called or could not create one.
  if (FAccount != nullptr) FileManager()->RemoveAccount(FAccount);
}

void TServerDocument::ColoringRelink(TObject*) { FFormula->LinkMainCode(); }

// Spreads the entries sent along with the parameters over the account's files. The key
// "my*lib::class::Base" becomes the class "Base" in the file "my lib"; a key without "::" is no
// embedded entry and is passed over.
void TServerDocument::CopyEmbeddedEntries(TEntryCollection& Entries) {
  for (int32_t I = 0; I < Entries.GetCount(); ++I) {
    TEntryData* Entry = Entries.GetEntry(I);
    const std::string& Key = Entry->GetName();
    const size_t Separator = Key.find("::");
    if (Separator == std::string::npos) continue;
    std::string FileName = Key.substr(0, Separator);
    std::replace(FileName.begin(), FileName.end(), '*', ' ');
    std::string EntryName = Key.substr(Separator + 2);
    TEntryKind Kind = ekEntry;
    if (EntryName.rfind("class::", 0) == 0) {
      EntryName.erase(0, 7);
      Kind = ekClass;
    }
    FAccount->GetFile(FileName)->CopyEntryAs(*Entry, EntryName, Kind, ecKeepCompression);
  }
}

// Meant for one call per document, since a second would replace FAccount without removing the
// first; the engine makes a new document for each text. When a step raises, the destructor removes
// the account.
void TServerDocument::Load(const std::string& Text) {
  FAccount = FileManager()->CreateAccount();
  std::unique_ptr<TEntryReader> Entries = TEntryReader::CreateFromText(Text);
  if (Entries->GetCount() < 1) throw EServerEngineError("Invalid parameter text");
  // The embedded entries must be in the account before the parameters are read, because reading
  // them resolves file names against it.
  CopyEmbeddedEntries(*Entries);
  auto Reader = TParReader::CreateFromEntry<TServerParReader>(*Entries->GetEntry(0));
  Reader->SetAccount(FAccount);
  ReadNetworkSection(*Reader);
  // Tested before the compile errors: a file that is missing can make the compilation fail as
  // well, and this message names the cause.
  if (Reader->GetRefused()) throw EServerEngineError("The parameters name a file that was not sent");
  // A formula whose libraries were not sent does not compile; it would
  // calculate something else than the client's.
  if (Reader->GetCompileError() || !Compiled()) throw EServerEngineError("The parameters do not compile");
  // Possible only now, as the width, height and format come from the section just read. No pixel
  // memory is sized from them before this check.
  CheckSizes();
}

// Looks at the parts themselves in addition to the error the reader reported; one transform with
// an error is enough to refuse the whole text.
bool TServerDocument::Compiled() const {
  if (FFormula->GetHasError() || FInsideColoring->GetHasError() || FOutsideColoring->GetHasError()) return false;
  TTransformList* Transforms = FMapping->GetTransforms();
  for (int32_t I = 0; I < Transforms->GetCount(); ++I)
    if (Transforms->GetItem(I)->GetHasError()) return false;
  return true;
}

void TServerDocument::ReadNetworkSection(TParReader& Reader) {
  // Defaults for items the text may leave out. They also stand when "method" or "format" has a
  // value that is not recognized: "method" then stays at guessing and "format" at lfIndex.
  FMethod = FracFormula::fmGuessing;
  FFormat = lfIndex;
  FAntiAliasing.SetAntiAliasPass(false);
  FAntiAliasing.SetDepth(0);
  FAntiAliasing.SetSubdivisions(aa2x2);
  FAntiAliasing.SetThreshold(0);
  FFloatConfiguration->SetPrecision(fpDouble);
  FFloatConfiguration->SetDigits(0);
  FResumable = false;
  FOpaque = false;

  // An item without a name marks a section label, so the text must open with the label "network".
  std::string Name = Reader.ReadItem();
  if (!Name.empty() || Reader.GetSection() != "network") Reader.RaiseInvalid();
  // Runs to the next label, which the loop further down then examines. Names that are not listed
  // are skipped without an error.
  for (Name = Reader.ReadItem(); !Name.empty(); Name = Reader.ReadItem()) {
    if (Name == "virtualwidth") {
      FVirtualWidth = Reader.GetValueAsInteger();
    } else if (Name == "virtualheight") {
      FVirtualHeight = Reader.GetValueAsInteger();
    } else if (Name == "frames") {
      FController.SetFrameCount(Reader.GetValueAsInteger());
    } else if (Name == "rate") {
      FController.SetFrameDuration(Reader.GetValueAsInteger());
    } else if (Name == "width") {
      FWidth = Reader.GetValueAsInteger();
    } else if (Name == "height") {
      FHeight = Reader.GetValueAsInteger();
    } else if (Name == "method") {
      const std::string Value = Reader.GetValueLowerCase();
      if (Value == "multipass") FMethod = FracFormula::fmMultiPass;
      else if (Value == "linear") FMethod = FracFormula::fmLinear;
    } else if (Name == "format") {
      const std::string Value = Reader.GetValueLowerCase();
      if (Value == "color") FFormat = lfColor;
      else if (Value == "floatcolor") FFormat = lfFloatColor;
    } else if (Name == "aa_enabled") {
      FAntiAliasing.SetAntiAliasPass(Reader.GetValueAsBool());
    } else if (Name == "aa_depth") {
      FAntiAliasing.SetDepth(Reader.GetValueAsInteger());
    } else if (Name == "aa_subdivisions") {
      FAntiAliasing.SetSubdivisions(Reader.GetValueLowerCase() == "3x3" ? aa3x3 : aa2x2);
    } else if (Name == "aa_threshold") {
      FAntiAliasing.SetThreshold(static_cast<double>(Reader.GetValueAsFloat()));
    } else if (Name == "precision") {
      const std::string Value = Reader.GetValueLowerCase();
      FFloatConfiguration->SetPrecision(Value == "extended" ? fpExtended : Value == "arbitrary" ? fpHuge : fpDouble);
    } else if (Name == "decimals") {
      FFloatConfiguration->SetDigits(Reader.GetValueAsInteger());
    } else if (Name == "resumable") {
      FResumable = Reader.GetValueAsBool();
    } else if (Name == "opaque") {
      FOpaque = Reader.GetValueLowerCase() == "yes";
    }
  }
  // Checked before the mapping takes the size.
  if (FVirtualWidth <= 0 || FVirtualHeight <= 0) throw EServerEngineError("Invalid image size");
  // The mapping covers the whole virtual image, while FWidth and FHeight size the pixels held
  // here. The engine sets the offsets that place one within the other after Load.
  FMapping->SetImageWidth(FVirtualWidth);
  FMapping->SetImageHeight(FVirtualHeight);

  // The sections may come in any order. A label that is not listed ends the reading without an
  // error, and whatever follows it is not looked at.
  for (;;) {
    const std::string Label = Reader.GetSection();
    const int32_t Position = Reader.GetPosition();
    if (Label == "mapping")
      FMapping->PasteFromPar(Reader);
    else if (Label == "formula")
      FFormula->LoadFromPar(Reader);
    else if (Label == "inside")
      FInsideColoring->LoadFromPar(Reader);
    else if (Label == "outside")
      FOutsideColoring->LoadFromPar(Reader);
    else if (Label == "gradient")
      FGradient->ReadPar(Reader, {glLoadingFromFractal});
    else
      break;
    // A section reader that did not read past its label would read it for
    // ever.
    if (Reader.GetPosition() == Position) Reader.RaiseInvalid();
  }
}

void TServerDocument::CheckSizes() {
  if (FWidth <= 0 || FHeight <= 0) throw EServerEngineError("Invalid image size");
  // Both sizes are below 2^31: 128 bits hold every product.
  const unsigned __int128 Pixels = static_cast<unsigned __int128>(FWidth) * static_cast<unsigned __int128>(FHeight);
  unsigned __int128 Bytes = Pixels * static_cast<unsigned __int128>(LayerImageBytesPerPixel(FFormat));
  // Cells are counted for every lfFloatColor image, also outside the anti-aliasing pass. At 20,000
  // by 20,000 pixels they alone add 6,400,000,000 bytes.
  if (FFormat == lfFloatColor) Bytes += Pixels * CellBytes;
  if (Bytes > GetPhysicalMemorySize() / 2) throw EServerEngineError("Image too large");
}

// Adds the column to the right and the row below, since the pixels at the corners of a piece's
// cells reach one further than the cells. A piece of 100 by 100 cells needs 101 by 101 pixels.
TRect TServerDocument::WidenedRect(const TRect& R) const {
  return TRect{R.Left, R.Top, std::min(R.Right + 1, FWidth), std::min(R.Bottom + 1, FHeight)};
}

std::unique_ptr<TCompute> TServerDocument::PreparePiece(const TRect& Rect) {
  // The piece lies in the image; in the anti-aliasing pass in the grid of
  // cells, one column and row smaller.
  const int32_t Extra = FAntiAliasing.GetAntiAliasPass() ? 1 : 0;
  // Right and Bottom are exclusive. In an image 640 wide a piece may end at 640, in the
  // anti-aliasing pass at 639; with a width of 1 the pass has no valid piece. Later size
  // calculations rely on these bounds.
  if (Rect.Left < 0 || Rect.Top < 0 || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top ||
      Rect.Right > FWidth - Extra || Rect.Bottom > FHeight - Extra)
    throw EServerEngineError("Invalid piece");
  // Kept because LoadCalculateData and SaveResults size and place their data by it.
  FRect = Rect;

  {
    // The order is a chain: the constants are filled before the settings and the formula receive
    // them, and the colorings take their configuration from the formula, so the formula is
    // configured first.
    TFormulaConstants Constants;
    FMapping->AssignConstants(Constants);
    Constants.SetMaxIterations(FFormula->GetMaxIterations()->GetValue());
    FMapping->AssignSettings(*FFloatConfiguration, Constants);
    FFormula->AssignConfiguration(FFloatConfiguration.get(), &Constants);
    FInsideColoring->AssignConfiguration(FFormula->GetPerturbationConfiguration(), &Constants);
    FOutsideColoring->AssignConfiguration(FFormula->GetPerturbationConfiguration(), &Constants);
  }

  // The background first: a colour image is cleared to its colour.
  const TConfigManager* Manager = GetConfigManager();
  StoreColorTableEntry(FGradient->GetColorTable(), BackgroundColorIndex,
                       BackgroundColorEntry(Manager != nullptr ? Manager->GetFractal()->BackgroundColor : 0));
  // The image cleared to the background: a new size or format does that, an
  // image of an earlier piece of the same size and format is cleared here.
  const bool Same = FImage->GetFormat() == FFormat && FImage->GetWidth() == FWidth &&
                    FImage->GetHeight() == FHeight && FImage->GetPixels() != nullptr;
  // Same had to be worked out before these two calls, as they change the very values it compares.
  FImage->SetFormat(FFormat);
  FImage->SetSize(FWidth, FHeight);
  if (Same) {
    FImage->Clear();
    FImage->SetCenter(FWidth / 2, FHeight / 2);
  }
  uint32_t* Table = FGradient->GetColorTable();
  StoreColorTableEntry(Table, InsideColorIndex, FInsideColoring->GetSolidColor()->GetValue());
  StoreColorTableEntry(Table, OutsideColorIndex, FOutsideColoring->GetSolidColor()->GetValue());
  TTransformList* Transforms = FMapping->GetTransforms();
  // The number of transforms comes from the client's text, so the loop also stops at the end of
  // the table; transforms beyond it get no entry.
  for (int32_t I = 0; I < Transforms->GetCount() && TransformColorIndex + I < GradientTableSize; ++I)
    StoreColorTableEntry(Table, TransformColorIndex + I, Transforms->GetItem(I)->GetSolidColor()->GetValue());

  // The compute works directly on this document's parts, so the document must outlive it. The
  // engine therefore resets its compute before its document.
  std::unique_ptr<TCompute> Compute =
      CreateComputeForMethod(FMethod, FMapping.get(), FFormula.get(), FInsideColoring.get(), FOutsideColoring.get(),
                             FImage.get(), &FUpdateRects, &FStatistics);
  Compute->SetRect(Rect);
  Compute->SetBlendMode(FOpaque ? cbOpaque : cbTransparent);
  Compute->SetGradient(FGradient.get());
  Compute->GetSettings()->Assign(FAntiAliasing);
  FImage->GetInterpolator().Build(*FGradient);
  // The total is an int32_t, so a larger piece is capped: 50,000 by 50,000 pixels would be
  // 2,500,000,000 and are entered as 2,147,483,647.
  FStatistics.Reset(static_cast<int32_t>(std::min<int64_t>(Area(Rect), std::numeric_limits<int32_t>::max())),
                    FFormula->GetMaxIterations()->GetValue());
  FStatistics.SetDisabled(FAntiAliasing.GetAntiAliasPass());
  return Compute;
}

// The inflated block holds, in this order, the widened piece's pixels (anti-aliasing pass only)
// and, for a resumable piece, the statistics, the resume record and the piece's cells or pixels.
// Lengths, version and rectangle are checked before the image, the statistics or the compute are
// touched.
void TServerDocument::LoadCalculateData(TCompute& Compute, const uint8_t* Data, size_t Size) {
  const bool Pass = FAntiAliasing.GetAntiAliasPass();
  if (Pass && FImage->GetFormat() != lfFloatColor) throw EServerEngineError("Invalid image format");
  if (!Pass && !FResumable) {
    // Nothing to refine or continue: an empty payload, or one that holds
    // nothing, is all there is.
    if (Size == 0) return;
    // Called only for its check: the payload must be a complete stream of zero bytes, anything
    // else raises.
    ServerEngineDocumentInflateExactly(Data, Size, 0);
    return;
  }
  const TRect Wide = WidenedRect(FRect);
  // For a pass over 100 by 100 cells this is 10,201 pixels, and PieceBytes is 10,000 cells of 16
  // bytes, 160,000 bytes. PieceBytes counts only when the piece is resumable.
  const size_t WideBytes = Pass ? size_t(Area(Wide)) * FImage->GetBytesPerPixel() : 0;
  const size_t PieceBytes = size_t(Area(FRect)) * (Pass ? size_t(CellBytes) : size_t(FImage->GetBytesPerPixel()));
  const size_t ResumeBytes = FResumable ? size_t(ComputeStatisticsPayloadSize) + ComputeResumeRecordSize + PieceBytes : 0;
  // The block has exactly the expected length or an error is raised, which is why the fixed
  // offsets used below need no bounds checks.
  const std::vector<uint8_t> Block = ServerEngineDocumentInflateExactly(Data, Size, WideBytes + ResumeBytes);

  if (FResumable) {
    // The statistics must be a version the compute reads, the record the
    // piece's own.
    const int32_t Version = ServerEngineDocumentReadInt32At(Block.data(), WideBytes);
    if (Version != 0 && Version != 1) RaiseBadData();
    const uint8_t* Record = Block.data() + WideBytes + ComputeStatisticsPayloadSize;
    // Left, Top, Right and Bottom fill bytes 4 to 19 of the record. A record of another rectangle
    // would continue the calculation at the wrong place.
    const TRect Returned{ServerEngineDocumentReadInt32At(Record, 4), ServerEngineDocumentReadInt32At(Record, 8), ServerEngineDocumentReadInt32At(Record, 12),
                         ServerEngineDocumentReadInt32At(Record, 16)};
    if (!(Returned == FRect)) RaiseBadData();
  }
  // The cells are allocated only after the data has passed the checks above. The second test
  // refuses the data when the image still has no cells after the request.
  if (Pass && !FImage->HasAntiAliasingData()) FImage->NeedAntiAliasingData();
  if (Pass && !FImage->HasAntiAliasingData()) RaiseBadData();

  TMemoryStream Stream;
  Stream.WriteBuffer(Block.data(), static_cast<int64_t>(Block.size()));
  if (FResumable) {
    // The record first: it is checked against the image and changes
    // nothing when refused.
    Stream.SetPosition(static_cast<int64_t>(WideBytes) + ComputeStatisticsPayloadSize);
    try {
      // The error is turned into the server's own kind, so that the connection can answer it like
      // other broken data.
      Compute.LoadResumeState(Stream);
    } catch (const EResumeStateError&) {
      RaiseBadData();
    }
    // The statistics lie before the record in the block, so the stream goes back to them.
    Stream.SetPosition(static_cast<int64_t>(WideBytes));
    Compute.GetStatistics()->LoadFromStreamFirst(Stream);
  }
  if (Pass) {
    Stream.SetPosition(0);
    FImage->ReadRect(Stream, Wide);
  }
  if (FResumable) {
    // Positioned anew, because the reads above have left the stream elsewhere: after the
    // statistics or, in the pass, after the widened pixels.
    Stream.SetPosition(static_cast<int64_t>(WideBytes) + ComputeStatisticsPayloadSize + ComputeResumeRecordSize);
    if (Pass)
      FImage->ReadAntiAliasingRect(Stream, FRect);
    else
      FImage->ReadRect(Stream, FRect);
  }
}

// Writes statistics, resume record and cells or pixels in the order LoadCalculateData expects them
// for a resumable piece. The calculation must stand still meanwhile; the engine joins its thread
// before calling this.
void TServerDocument::SaveResults(TCompute& Compute, TStream& Stream) {
  const bool Pass = FAntiAliasing.GetAntiAliasPass();
  // A piece of the anti-aliasing pass has no cells before its data came.
  if (Pass && !FImage->HasAntiAliasingData()) return;
  TMemoryStream Plain;
  Compute.GetStatistics()->SaveToStream(Plain);
  Compute.SaveResumeState(Plain);
  if (Pass)
    FImage->WriteAntiAliasingRect(Plain, FRect);
  else
    FImage->WriteRect(Plain, FRect);
  // compressBound gives the worst case, so data that does not shrink still fits. Length goes into
  // compress2 as the buffer's capacity and comes back as the bytes used, and only those are
  // written.
  uLongf Length = compressBound(static_cast<uLong>(Plain.GetSize()));
  std::vector<uint8_t> Packed(Length);
  if (compress2(Packed.data(), &Length, Plain.GetMemory(), static_cast<uLong>(Plain.GetSize()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    throw EOutOfMemory("Out of memory");
  Stream.WriteBuffer(Packed.data(), static_cast<int64_t>(Length));
}
