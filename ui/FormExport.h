#pragma once
// The modal export options dialog: the movie compressor and key-frame
// interval, the quality, and whether layers and transparency are saved,
// for one export format. It shows only the panels the format's options
// call for (top-aligned, so a hidden one leaves no gap) and sizes itself to
// them.
//
// Which controls show, enable and check is a plain function of the options
// and the controls' values (ExportDialogLayout), as is the storing back
// into the settings, so that they are reached without a window.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/Serializers.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "render/FracExport.h"

// The compressors the dialog offers, in list order: "HEVC" 'hvc1', "H.264"
// 'avc1', "JPEG" 'jpeg' (codes with their characters in memory order).
struct TExportCompressor {
  const char* Name;
  int32_t Code;
};
constexpr int32_t ExportCompressorCount = 3;
const TExportCompressor& GetExportCompressor(int32_t Index);
// The list index of Code; 0 (HEVC) for a code the list does not hold.
int32_t ExportCompressorIndex(int32_t Code);

// What the controls show for a format's options and the controls' values.
struct TExportLayout {
  bool CompressorVisible = false;
  bool QualityVisible = false;
  bool OptionsVisible = false;
  bool QualityEnabled = true;
  // The position and "%", or "Auto" while the quality is disabled.
  std::string QualityText;
  bool TransparencyEnabled = false;
  bool TransparencyChecked = false;
  bool LayersEnabled = false;
  bool LayersChecked = false;
};

// The six steps of the dialog's update: panels by option; the quality
// disabled ("Auto") for a movie whose compressor is not JPEG (index 2);
// with eoTransparency the transparency check checked and disabled while
// layers are offered and checked, else enabled with its check as it is;
// without eoTransparency disabled and unchecked; the layers check enabled
// exactly with eoLayers, unchecked without it.
TExportLayout ExportDialogLayout(TExportOptions Options, int32_t CompressorIndex, int32_t Quality,
                                 bool LayersChecked, bool TransparencyChecked);
// The client height: the heights of the visible panels, in the order
// buttons (always visible), compressor, quality, options.
int32_t ExportDialogClientHeight(const TExportLayout& Layout, const int32_t (&PanelHeights)[4]);

// The controls stored back into Settings (whatever the modal result): with
// eoMovie the compressor of CompressorIndex (SetCompressor, which clears the
// configuration bytes when the code changes), the quality and the two
// check boxes.
void StoreExportControls(TExportSettings& Settings, TExportOptions Options, int32_t CompressorIndex,
                         int32_t Quality, bool SaveLayers, bool SaveTransparency);
// An integer above 0.
bool IsValidKeyFramesInput(const std::string& Text);

class TExportForm : public TForm, public ISerialize {
public:
  explicit TExportForm(TComponent* Owner);
  ~TExportForm() override;

  // The capabilities of the format being edited; {eoQuality,
  // eoTransparency, eoLayers} until the caller sets it.
  TExportOptions GetOptions() const { return FOptions; }
  void SetOptions(TExportOptions Value) { FOptions = Value; }
  // Made by FormCreate; the callers copy their settings into it before the
  // modal run and read it after.
  TExportSettings* GetSettings() const { return FSettings.get(); }

  // The compressors (with eoMovie), the controls from the settings, the
  // modal run, then the controls back into the settings, whatever the
  // result.
  TModalResult ShowModal() override;
  void FillCompressors();
  void UpdateControls();

  // The keys of TExportSettings::Serialize.
  void Serialize(TSettingSerializer* Serializer) override;

  // Events bound by the form definition.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void CompressorClick(TObject* Sender);
  void ControlChange(TObject* Sender);
  void KeyFramesInputInput(TObject* Sender);
  void KeyFramesInputValidate(TObject* Sender, bool& IsValid);

  // The components, in the form definition's order.
  TAdvPanel* ButtonPanel = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvPanel* CompressorPanel = nullptr;
  TAdvLabel* CompressorLabel = nullptr;
  TAdvLabel* KeyFramesLabel = nullptr;
  TAdvLabel* FramesLabel = nullptr;
  TAdvComboBox* CompressorInput = nullptr;
  TAdvButton* ConfigureButton = nullptr;
  TAdvEdit* KeyFramesInput = nullptr;
  TAdvPanel* QualityPanel = nullptr;
  TAdvLabel* QualityLabel = nullptr;
  TAdvLabel* QualityValue = nullptr;
  TTrackBar* QualityTrackBar = nullptr;
  TAdvPanel* OptionsPanel = nullptr;
  TAdvCheckBox* TransparencyCheck = nullptr;
  TAdvCheckBox* LayersCheck = nullptr;

private:
  void LoadControls();
  void StoreControls();
  TExportOptions FOptions{eoQuality, eoTransparency, eoLayers};
  std::unique_ptr<TExportSettings> FSettings;
};
