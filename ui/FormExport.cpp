/*
 * Lets the user set export options, with the decisions kept in plain functions and the window only
 * applying them. FormCreate makes the settings object and restores it, and it lives until
 * FormDestroy has saved it. ShowModal copies the settings to the controls, runs the dialog and
 * copies them back however it ends. In between, control changes go through UpdateControls, which
 * derives the whole layout from the options and the current control states.
 */
#include "ui/FormExport.h"

#include "platform/rtl/SysUtils.h"
#include "ui/UiSetup.h"

namespace {

// Packs the first character into the lowest byte: 'j', 'p', 'e', 'g' gives 0x6765706A. The casts
// to uint8_t keep a negative char from filling the higher bytes with ones.
constexpr int32_t ExportFourCC(char A, char B, char C, char D) {
  return int32_t(uint8_t(A)) | int32_t(uint8_t(B)) << 8 | int32_t(uint8_t(C)) << 16 | int32_t(uint8_t(D)) << 24;
}

// The order is also that of the dialog's list, so ExportJpegCompressor must follow when an entry
// moves.
const TExportCompressor ExportCompressors[ExportCompressorCount] = {
    {"HEVC", ExportFourCC('h', 'v', 'c', '1')},
    {"H.264", ExportFourCC('a', 'v', 'c', '1')},
    {"JPEG", ExportFourCC('j', 'p', 'e', 'g')},
};

// The list index of the one compressor whose quality the user sets.
constexpr int32_t ExportJpegCompressor = 2;

}  // namespace

// Index isn't checked here: it must lie between 0 and ExportCompressorCount - 1.
const TExportCompressor& GetExportCompressor(int32_t Index) { return ExportCompressors[Index]; }

int32_t ExportCompressorIndex(int32_t Code) {
  for (int32_t I = 0; I < ExportCompressorCount; ++I)
    if (ExportCompressors[I].Code == Code) return I;
  // An unknown stored code selects the first entry, so the list never starts without a selection.
  return 0;
}

TExportLayout ExportDialogLayout(TExportOptions Options, int32_t CompressorIndex, int32_t Quality,
                                 bool LayersChecked, bool TransparencyChecked) {
  TExportLayout L;
  // 1. and 2.
  L.CompressorVisible = Options.Contains(eoMovie);
  L.QualityVisible = Options.Contains(eoQuality);
  // Quality can be set when no compressor is offered or when the chosen one is JPEG. A movie with
  // index 1 shows "Auto" and a disabled track bar; index 2 with quality 80 shows "80%".
  L.QualityEnabled = !L.CompressorVisible || CompressorIndex == ExportJpegCompressor;
  L.QualityText = L.QualityEnabled ? IntToStr(Quality) + "%" : "Auto";
  // 3.
  L.OptionsVisible = Options.Contains(eoTransparency) || Options.Contains(eoLayers);
  // 4. Layers hold their own transparency: while they are saved the
  // transparency check shows that it is saved too.
  L.TransparencyChecked = TransparencyChecked;
  if (Options.Contains(eoTransparency)) {
    const bool ByLayers = Options.Contains(eoLayers) && LayersChecked;
    L.TransparencyEnabled = !ByLayers;
    if (ByLayers) L.TransparencyChecked = true;
  } else {
    L.TransparencyEnabled = false;
    L.TransparencyChecked = false;
  }
  // 5.
  L.LayersEnabled = Options.Contains(eoLayers);
  // A tick counts only while layers are offered; otherwise the box is shown cleared.
  L.LayersChecked = L.LayersEnabled && LayersChecked;
  return L;
}

// The first panel always counts; the others are compressor, quality and options, in that order.
// Heights of 50, 30, 40 and 60 without the compressor panel give 150.
int32_t ExportDialogClientHeight(const TExportLayout& Layout, const int32_t (&PanelHeights)[4]) {
  return PanelHeights[0] + (Layout.CompressorVisible ? PanelHeights[1] : 0) +
         (Layout.QualityVisible ? PanelHeights[2] : 0) + (Layout.OptionsVisible ? PanelHeights[3] : 0);
}

void StoreExportControls(TExportSettings& Settings, TExportOptions Options, int32_t CompressorIndex,
                         int32_t Quality, bool SaveLayers, bool SaveTransparency) {
  // The compressor is stored only for movies, so exporting something else keeps the last movie's
  // choice. An index outside the list, such as -1 for no selection, stores the first entry.
  if (Options.Contains(eoMovie))
    Settings.SetCompressor(ExportCompressors[CompressorIndex >= 0 && CompressorIndex < ExportCompressorCount
                                                 ? CompressorIndex
                                                 : 0]
                               .Code);
  Settings.Quality = Quality;
  Settings.SaveLayers = SaveLayers;
  Settings.SaveTransparency = SaveTransparency;
}

// Accepts the same inputs as KeyFramesInputInput stores, whole numbers from 1 up; the two
// conditions have to stay alike.
bool IsValidKeyFramesInput(const std::string& Text) {
  int32_t Value = 0;
  return TryStrToInt(Text, Value) && Value > 0;
}

// --- the window ----------------------------------------------------------------------

TExportForm::TExportForm(TComponent* Owner) : TForm(Owner) {}

TExportForm::~TExportForm() {
  // FormDestroy writes this form's settings.
  BeforeDestruction();
}

// The options must be set before this call, as they decide whether the compressor list is filled
// and which panels appear.
TModalResult TExportForm::ShowModal() {
  if (FOptions.Contains(eoMovie)) FillCompressors();
  LoadControls();
  TModalResult Result = mrNone;
  try {
    Result = TForm::ShowModal();
  } catch (...) {
    StoreControls();
    throw;
  }
  // A cancelled dialog's values are remembered too; the callers act on the
  // settings only after mrOk.
  StoreControls();
  return Result;
}

void TExportForm::FillCompressors() {
  // Emptied first, so that showing the dialog again doesn't add the names twice.
  CompressorInput->Clear();
  for (const TExportCompressor& Compressor : ExportCompressors) CompressorInput->GetItems().Add(Compressor.Name);
  CompressorInput->SetItemIndex(ExportCompressorIndex(FSettings->GetCompressor()));
  UpdateControls();
}

void TExportForm::LoadControls() {
  KeyFramesInput->SetText(IntToStr(FSettings->KeyFrames));
  // The track bar holds a stored quality within its range.
  QualityTrackBar->SetPosition(FSettings->Quality);
  LayersCheck->SetChecked(FSettings->SaveLayers);
  TransparencyCheck->SetChecked(FSettings->SaveTransparency);
  UpdateControls();
}

// The number of key frames isn't among these values, because KeyFramesInputInput has already put
// it into the settings.
void TExportForm::StoreControls() {
  StoreExportControls(*FSettings, FOptions, CompressorInput->GetItemIndex(), QualityTrackBar->GetPosition(),
                      LayersCheck->GetChecked(), TransparencyCheck->GetChecked());
}

// Reads the control states, computes the layout and writes it back to the same controls. Running
// it again on the result gives the same layout, so extra calls do no harm.
void TExportForm::UpdateControls() {
  const TExportLayout L =
      ExportDialogLayout(FOptions, CompressorInput->GetItemIndex(), QualityTrackBar->GetPosition(),
                         LayersCheck->GetChecked(), TransparencyCheck->GetChecked());
  CompressorPanel->SetVisible(L.CompressorVisible);
  QualityPanel->SetVisible(L.QualityVisible);
  QualityTrackBar->SetEnabled(L.QualityEnabled);
  QualityValue->SetCaption(L.QualityText);
  OptionsPanel->SetVisible(L.OptionsVisible);
  TransparencyCheck->SetEnabled(L.TransparencyEnabled);
  TransparencyCheck->SetChecked(L.TransparencyChecked);
  LayersCheck->SetEnabled(L.LayersEnabled);
  LayersCheck->SetChecked(L.LayersChecked);
  // The panels are top-aligned: the class library stacks the visible ones
  // without gaps, and the window takes their heights.
  int32_t Height = 0;
  // Adds up the direct children that are visible, so the visibility must be set before this loop.
  for (int32_t I = 0; I < GetControlCount(); ++I)
    if (GetControl(I)->GetVisible()) Height += GetControl(I)->GetHeight();
  SetClientHeight(Height);
}

void TExportForm::Serialize(TSettingSerializer* Serializer) {
  // The settings exist only between FormCreate and FormDestroy; outside that time there is nothing
  // to serialize.
  if (FSettings != nullptr) FSettings->Serialize(Serializer);
}

void TExportForm::FormCreate(TObject*) {
  // Must come before RestoreForm, because Serialize skips a form without settings and the stored
  // values would be lost.
  FSettings = std::make_unique<TExportSettings>();
  FOptions = TExportOptions{eoQuality, eoTransparency, eoLayers};
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
}

void TExportForm::FormDestroy(TObject*) {
  // Saved before the settings are released, since Serialize would otherwise write nothing.
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
  FSettings.reset();
}

void TExportForm::CompressorClick(TObject*) { UpdateControls(); }

void TExportForm::ControlChange(TObject*) { UpdateControls(); }

void TExportForm::KeyFramesInputInput(TObject*) {
  // Stored at once: the dialog's settings hold every accepted input, also
  // when it is cancelled later.
  int32_t Value = 0;
  // Input such as "0" or "-3" leaves the last accepted number in the settings.
  if (TryStrToInt(KeyFramesInput->GetText(), Value) && Value > 0) FSettings->KeyFrames = Value;
}

void TExportForm::KeyFramesInputValidate(TObject*, bool& IsValid) {
  IsValid = IsValidKeyFramesInput(KeyFramesInput->GetText());
}
