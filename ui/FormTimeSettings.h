#pragma once
// The modal Time Settings dialog (module FormTimeSettings): the number of
// frames and the frame rate of a document's animation, whether a new rate
// keeps the length in time or the number of frames, and how the keys follow
// a new length (stretched, kept from the first frame, kept from the last).
// OK applies everything as one undoable step "Time Settings"; Cancel
// changes nothing.
//
// The values and their rules (TTimeSettingsValues, TimeSettingsKeyRange,
// ApplyTimeSettings) are plain code, reached without a window.

#include <cstdint>
#include <string>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/Serializers.h"
#include "platform/vcl/Forms.h"

class TCustomFractal;

// Animation time is counted in ticks of 1/4800 second.
constexpr int32_t TimeSettingsTicksPerSecond = 4800;

enum TTimeSettingsKeys : uint8_t { tkScale, tkFirst, tkLast };

// The dialog's edited values. A count or rate is refused when the time of
// the last frame, (count - 1) x round(4800 / rate) ticks, would not fit the
// controller's 32-bit times.
struct TTimeSettingsValues {
  int32_t FrameCount = 100;
  double FrameRate = 30;
  // round(FrameCount x 4800 / FrameRate) ticks.
  int32_t Length = 16000;

  static TTimeSettingsValues Make(int32_t FrameCount, double FrameRate);
  // A decimal integer above 1 whose last frame time fits.
  bool IsValidFrameCount(const std::string& Text) const;
  // A number with 0.001 < rate < 10000 whose last frame time fits, with
  // the count that the rate would give under LockTime.
  bool IsValidFrameRate(const std::string& Text, bool LockTime) const;
  // The count from valid text; the rate stays, the length follows.
  void SetFrameCount(int32_t Count);
  // LockTime: the length stays and the count follows; otherwise the count
  // stays and the length follows.
  void SetFrameRate(double Rate, bool LockTime);

  std::string FrameCountText() const;
  // The shortest text that reads back as the rate.
  std::string FrameRateText() const;
  // FormatCalculationTime of FrameCount / FrameRate seconds.
  std::string TimeText() const;
};

// Nearest integer, halves to even.
int32_t RoundTimeSettings(double Value);

// Where the keys of [0, old end] go, in ticks of the new frame duration.
struct TTimeSettingsKeyRange {
  int32_t OldFirst, OldLast, NewFirst, NewLast;
};
TTimeSettingsKeyRange TimeSettingsKeyRange(TTimeSettingsKeys Keys, int32_t OldEnd, int32_t OldCount,
                                           int32_t NewCount, int32_t NewDuration);

// The dialog's OK on Fractal: the rate and count set, then the keys moved
// by Keys, inside one update bracket "Time Settings".
void ApplyTimeSettings(TCustomFractal& Fractal, const TTimeSettingsValues& Values, TTimeSettingsKeys Keys);

class TTimeSettingsForm : public TForm, public ISerialize {
public:
  explicit TTimeSettingsForm(TComponent* Owner);
  // FormDestroy stores the window while it is still this class.
  ~TTimeSettingsForm() override;

  TCustomFractal* GetFractal() const { return FFractal; }
  // Loads Fractal's frame count and rate into the dialog.
  void SetFractal(TCustomFractal* Fractal);
  const TTimeSettingsValues& GetValues() const { return FValues; }
  TTimeSettingsKeys GetKeys() const;

  // "LockTime": whether a new rate keeps the length.
  void Serialize(TSettingSerializer* Serializer) override;

  // Events bound by the form definition.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FramesInputInput(TObject* Sender);
  void FramesInputValidate(TObject* Sender, bool& IsValid);
  void FrameRateInputInput(TObject* Sender);
  void FrameRateInputValidate(TObject* Sender, bool& IsValid);

  // The components, in the form definition's order.
  TAdvGroupBox* KeysGroup = nullptr;
  TAdvRadioButton* ScaleRadio = nullptr;
  TAdvRadioButton* FirstRadio = nullptr;
  TAdvRadioButton* LastRadio = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvGroupBox* LockGroup = nullptr;
  TAdvRadioButton* LockFramesRadio = nullptr;
  TAdvRadioButton* LockTimeRadio = nullptr;
  TAdvPanel* TimePanel = nullptr;
  TAdvLabel* TimeLabel = nullptr;
  TAdvLabel* TimeValue = nullptr;
  TAdvLabel* FramesLabel = nullptr;
  TAdvLabel* FrameRateLabel = nullptr;
  TAdvLabel* FpsLabel = nullptr;
  TAdvEdit* FramesInput = nullptr;
  TAdvEdit* FrameRateInput = nullptr;

private:
  bool IsLockTime() const;
  void UpdateTexts();

  TCustomFractal* FFractal = nullptr;
  TTimeSettingsValues FValues;
};

// Edits Fractal's time settings in a modal dialog owned by the application.
void ShowTimeSettings(TCustomFractal* Fractal);
