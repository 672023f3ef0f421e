// The exporter of an open fractal document.

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/FracComputeRows.h"
#include "engine/FracLayerImage.h"
#include "engine/FracMerge.h"
#include "engine/FracProgress.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "render/FracExport.h"
#include "render/FracExportMakers.h"

// The image gets this exporter as its provider, so the rows it writes come back through
// GetImageRow and GetLayerRow.
TFractalExporter::TFractalExporter(TFractal& Document, const std::string& FileName, TExportFormat Format)
    : FDocument(Document), FFormat(Format), FImage(CreateExportImage(this, FileName, Format)) {}

TFractalExporter::TFractalExporter(TFractal& Document, TStream& Stream, TExportFormat Format)
    : FDocument(Document), FFormat(Format), FImage(CreateExportImageForStream(this, Stream, Format)) {}

TFractalExporter::~TFractalExporter() = default;

// Fills the image with the document's properties and the settings first and calls Run last, since
// Run writes with whatever is set by then.
void TFractalExporter::Export(const TExportSettings& Settings) {
  TProgressManager& Progress = ProgressManager();
  Progress.BeginProgress(Format("Exporting %s image", {std::string(GetExportFormatInfo(FFormat).Name)}));
  try {
    TExportImage& Image = *FImage;
    Image.SetWidth(FDocument.GetImageWidth());
    Image.SetHeight(FDocument.GetImageHeight());
    // Mask layers are not counted, which matches the indexes GetLayer and GetLayerRow translate; a
    // mask reaches the output only through the layer it cuts.
    Image.SetLayerCount(FDocument.GetLayers().CountUnmasked());
    Image.SetResolution(double(FDocument.GetResolution()->GetValue()));
    Image.SetGamma(double(FDocument.GetGamma()->GetValue()));
    Image.SetTitle(FDocument.GetTitle());
    // Only the first credit is used; a document without credits leaves author and date as the
    // image has them.
    if (FDocument.GetCreditCount() > 0) {
      const TFractalCredit* Credit = FDocument.GetCredit(0);
      Image.SetAuthor(Credit->GetName());
      Image.SetCreationDate(Credit->GetDate());
    }
    Image.SetComment(FDocument.GetComments());
    Image.GetSettings().Assign(Settings);
    Image.Run();
  } catch (...) {
    // The progress begun above is ended on this path too, and the error then passes on to the
    // caller unchanged.
    Progress.EndProgress();
    throw;
  }
  Progress.EndProgress();
}

void TFractalExporter::ReportProgress() {
  // The fraction becomes a rounded percentage: 0.256 is reported as 26.
  ProgressManager().SetProgress(int32_t(std::lround(100.0 * FImage->GetProgress())));
}

void TFractalExporter::GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) {
  FDocument.GetUpdateManager()->MergeScanLine(Row, Buffer, WithAlpha ? mbTransparent : mbWhite);
  ReportProgress();
}

// Index counts unmasked layers only and is turned into a position in the document's full item
// list.
TLayerItem* TFractalExporter::GetLayer(int32_t Index) {
  TLayerItemRefList& Items = FDocument.GetLayers();
  return Items.GetItem(Items.UnmaskedItemIndex(Index));
}

void TFractalExporter::GetLayerRow(int32_t Index, int32_t Row, void* Buffer) {
  TLayerItemRefList& Items = FDocument.GetLayers();
  const int32_t ItemIndex = Items.UnmaskedItemIndex(Index);
  TLayerItem* Item = Items.GetItem(ItemIndex);
  const int32_t Width = FImage->GetWidth();
  auto* Pixels = static_cast<TAlphaColor*>(Buffer);
  if (dynamic_cast<ILayer*>(Item) == nullptr) {
    // A group on its own is fully transparent black.
    std::memset(Buffer, 0, size_t(Width) * 4);
  } else {
    ReadLayerPixels(Item, Row, Pixels);
    // An opaque layer gets full alpha before the masks are applied; doing it afterwards would wipe
    // out what they cut away.
    if (!Item->IsTransparent()) SetAlphaColorRow(Pixels, Width, 255);
    std::vector<TAlphaColor> Mask;
    // Every mask that follows the layer is multiplied into the same row, so several masks combine.
    // Masks that are groups or not transparent are skipped and leave the row as it is.
    for (int32_t M = Items.NextMask(ItemIndex); M != -1; M = Items.NextMask(M)) {
      TLayerItem* MaskItem = Items.GetItem(M);
      if (!MaskItem->IsTransparent() || dynamic_cast<ILayer*>(MaskItem) == nullptr) continue;
      Mask.resize(size_t(Width));
      ReadLayerPixels(MaskItem, Row, Mask.data());
      MultiplyAlphaColorRow(Pixels, Mask.data(), Width);
    }
  }
  ReportProgress();
}

// Item must be an ILayer, as the cast is dereferenced unchecked; GetLayerRow tests this for the
// layer and for each mask before calling.
void TFractalExporter::ReadLayerPixels(TLayerItem* Item, int32_t Row, TAlphaColor* Buffer) {
  ILayer& Layer = *dynamic_cast<ILayer*>(Item);
  TLayerImage& Image = Layer.GetImage();
  const TLayer* Colored = dynamic_cast<TLayer*>(Item);
  // A TLayer's own colour table takes precedence over the one of its image.
  const TAlphaColor* Table = Colored != nullptr ? Colored->GetColorTable() : Image.GetColorTable();
  const int32_t Width = FImage->GetWidth();
  // Held until the row is converted, so that the size checked below still applies while the pixels
  // are read.
  std::lock_guard Guard(Image);
  // With anti-aliasing each exported pixel covers 2 x 2 stored ones. Row 9 is read from stored
  // rows 18 and 19, so the image needs at least 20 rows.
  const int32_t Factor = FDocument.GetAntiAliasing() ? 2 : 1;
  // The layer image has the document's size times the anti-aliasing factor;
  // a row beyond it (a size change in between) reads as transparent black.
  if (Image.GetPixels() == nullptr || Image.GetWidth() < Width * Factor || Image.GetHeight() < (Row + 1) * Factor) {
    std::memset(Buffer, 0, size_t(Width) * 4);
    return;
  }
  const int32_t Y = Row * Factor;
  switch (Image.GetFormat()) {
    case lfIndex: {
      const auto* Row1 = reinterpret_cast<const uint16_t*>(Image.GetPixelPtr(0, Y));
      if (Factor == 2)
        AverageIndexRows(Row1, reinterpret_cast<const uint16_t*>(Image.GetPixelPtr(0, Y + 1)), Buffer, Width, Table);
      else
        ConvertIndexRow(Row1, Buffer, Width, Table);
      break;
    }
    case lfColor: {
      const auto* Row1 = reinterpret_cast<const TAlphaColor*>(Image.GetPixelPtr(0, Y));
      if (Factor == 2)
        AverageColorRows(Row1, reinterpret_cast<const TAlphaColor*>(Image.GetPixelPtr(0, Y + 1)), Buffer, Width);
      else
        std::memcpy(Buffer, Row1, size_t(Width) * 4);
      break;
    }
    case lfFloatColor:
      // Render documents calculate in floats: each pixel as its 8-bit colour.
      for (int32_t X = 0; X < Width; ++X) {
        // Exported pixel 3 averages stored columns 6 and 7 of rows Y and Y + 1.
        if (Factor == 2)
          Buffer[X] = AverageFourColors(Image.GetPixelColor(2 * X, Y), Image.GetPixelColor(2 * X + 1, Y),
                                        Image.GetPixelColor(2 * X, Y + 1), Image.GetPixelColor(2 * X + 1, Y + 1));
        else
          Buffer[X] = Image.GetPixelColor(X, Y);
      }
      break;
  }
}

// Nothing to prepare: the rows are read from the open document as it stands.
void TFractalExporter::BeginImage(const std::string*) {}
