/*
 * Writes a job's stored rows out as image files. SaveImage hands size, frame range and document
 * data to an export image and runs it; during that run BeginImage moves on to the next frame and
 * GetImageRow and GetLayerRow deliver its rows. FSavingFrameNumber links them, so a frame's
 * BeginImage has to come before its row requests. A requested stop leaves the row methods as
 * EAbort, which passes up through Run to SaveImage's cleanup.
 */
#include "render/FracRender.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/FracComputeRows.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenUtils.h"
#include "render/FracExportMakers.h"

// --------------------------------------------------------------- TRenderJob

TRenderJob::TRenderJob() : FMergeEngine(std::make_unique<TRenderMergeEngine>()) {}

TRenderJob::~TRenderJob() {
  // The data-file steps are gone from here on.
  FDocument->OnCalculated = TNotifyEvent();
  FMergeEngine.reset();
}

void TRenderJob::SetJobId(int32_t Id) {
  FJobId = Id;
  // The id is already changed when the header is written, so an exception from SaveHeader leaves
  // the new id in place.
  SaveHeader();
}

// Saving a frame (or all frames of a movie): an export image reads the
// stored merged rows and layer rows back block by block through the job's
// image provider.

void TRenderJob::SaveImage() {
  FFirstSavedFile.clear();
  std::string FileName = FDestination;
  std::error_code Error;
  // With the error code overload a failed check answers false instead of throwing, and the
  // destination is then taken as a file name.
  if (!FDestination.empty() && std::filesystem::is_directory(FDestination, Error)) {
    std::string Name = MakeValidFileName(FDocument->GetTitle());
    // A title that gives no usable name falls back to the entry index, padded to three digits:
    // entry 7 becomes Image007.
    if (Name.empty()) Name = Format("Image%.3d", {FEntryIndex.load()});
    FileName = CombinePath(FDestination, Name + GetExportFormatInfo(FFormat).Extension);
  }
  std::unique_ptr<TExportImage> Image = CreateExportImage(this, FileName, FFormat);
  Image->SetWidth(FWidth);
  Image->SetHeight(FHeight);
  Image->SetLayerCount(static_cast<int32_t>(UnmaskedItems().size()));
  if (FFormat == efMovie) {
    Image->SetFirstFrame(FFirstFrame);
    Image->SetLastFrame(FLastFrame);
  } else {
    Image->SetFirstFrame(FCurrentFrame);
    Image->SetLastFrame(FCurrentFrame);
  }
  Image->SetFrameRate(FDocument->GetAnimationController().GetFramesPerSecond());
  Image->SetResolution(FResolution);
  Image->SetGamma(static_cast<double>(FDocument->GetGamma()->GetValue()));
  Image->SetTitle(FDocument->GetTitle());
  if (FDocument->GetCreditCount() > 0) {
    Image->SetAuthor(FDocument->GetCredit(0)->GetName());
    Image->SetCreationDate(FDocument->GetCredit(0)->GetDate());
  }
  Image->SetComment(FDocument->GetComments());
  Image->GetSettings().Assign(*FExportSettings);
  Image->SetIsAnimation(FOptions.Contains(roIsAnimation));
  // One before the first frame, because BeginImage counts up before it does anything else: for
  // frames 5 to 8 this is 4, and the first BeginImage makes it 5.
  FSavingFrameNumber = Image->GetFirstFrame() - 1;
  FExportImage = Image.get();
  try {
    Image->Run();
  } catch (...) {
    // Cleared on both ways out, since UpdateSaveProgress follows this pointer and the image is
    // freed when SaveImage ends.
    FExportImage = nullptr;
    FreeBlockCache();
    throw;
  }
  FExportImage = nullptr;
  FreeBlockCache();
  if (FMode == rmParameters && FOptions.Contains(roOpenFinished) && !FFirstSavedFile.empty() &&
      GetStatus() == rsSaving && !FStopRequested.load())
    RenderOpenFile(FFirstSavedFile);
}

void TRenderJob::UpdateSaveProgress() {
  if (FExportImage != nullptr)
    FSaveProgress = static_cast<int32_t>(std::nearbyint(FExportImage->GetProgress() * 100));
}

void TRenderJob::BeginImage(const std::string* FileName) {
  ++FSavingFrameNumber;
  if (FileName != nullptr && !FileName->empty()) {
    FLog->AddFmt("Saving to %s.", {*FileName});
    // Only the first name is kept, so a job that writes several files opens the first one at the
    // end.
    if (FFirstSavedFile.empty()) FFirstSavedFile = *FileName;
  }
}

void TRenderJob::GetImageRow(int32_t Y, void* Row, bool WithAlpha) {
  if (FStopRequested.load()) throw EAbort();
  // The layer argument -1 asks for the merged rows; GetLayerRow passes a layer index instead.
  const uint8_t* Rows = ReadBlockRows(Y / FRowsPerBlock, FSavingFrameNumber, -1);
  // With 64 rows per block, row 130 is row 2 of block 2.
  const int32_t J = Y % FRowsPerBlock;
  if (!FExportSettings->SaveTransparency) {
    // Merged rows hold three bytes per pixel without saved transparency and four with it, so the
    // row stride follows the setting.
    std::memcpy(Row, Rows + static_cast<size_t>(J) * FWidth * 3, static_cast<size_t>(FWidth) * 3);
  } else {
    const uint8_t* Source = Rows + static_cast<size_t>(J) * FWidth * 4;
    if (WithAlpha)
      std::memcpy(Row, Source, static_cast<size_t>(FWidth) * 4);
    else
      PackPixels24(reinterpret_cast<const TAlphaColor*>(Source), Row, FWidth);
  }
  UpdateSaveProgress();
}

TLayerItem* TRenderJob::GetLayer(int32_t Index) {
  // Index counts unmasked items only, matching the layer count given to the image: if items 0, 2
  // and 3 are unmasked, index 1 is item 2.
  const std::vector<int32_t> Items = UnmaskedItems();
  if (Index < 0 || Index >= static_cast<int32_t>(Items.size())) return nullptr;
  return ItemAt(Items[Index]);
}

void TRenderJob::GetLayerRow(int32_t Index, int32_t Y, void* Row) {
  if (FStopRequested.load()) throw EAbort();
  const uint8_t* Rows = ReadBlockRows(Y / FRowsPerBlock, FSavingFrameNumber, Index);
  std::memcpy(Row, Rows + static_cast<size_t>(Y % FRowsPerBlock) * FWidth * 4, static_cast<size_t>(FWidth) * 4);
  UpdateSaveProgress();
}
