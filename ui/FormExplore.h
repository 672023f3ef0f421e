#pragma once
// The explore window (module FormExplore): while the eyedropper explores a
// value it shows a plane around it, a panel with a grid between a
// horizontal ruler and, for complex values, a vertical one. Pointing into
// the panel previews the value under the pointer in the editor that started
// the run, a plain click picks it and ends the run; Control-drag pans,
// Shift-drag zooms, the rulers pan when dragged.
//
// At most one explore window exists; it closes itself when the run ends,
// and closing it ends the run. A complex and a scalar window keep their
// range and placement apart ("ExploreForm", "ScalarExploreForm").

#include <cstdint>
#include <string>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/Serializers.h"
#include "platform/vcl/Forms.h"
#include "ui/ExploreCtrls.h"
#include "ui/UiEyedropper.h"

class TExploreView;

// The panel's mouse modes.
enum TExploreMouseMode : uint8_t { emPick, emPan, emZoom };

class TExploreForm : public TForm, public ISerialize, public IEyedropperSurface {
public:
  explicit TExploreForm(TComponent* Owner);
  ~TExploreForm() override;

  // The window's and the run's range; the rulers follow, the panel repaints.
  void SetRange(long double Value);
  long double GetRange() const { return FRange; }
  bool GetComplex() const { return FComplex; }
  bool GetClosing() const { return FClosing; }
  TExploreMouseMode GetMouseMode() const { return FMouseMode; }
  // The rulers' scale and phase from the run's view (only while exploring).
  void LayoutRulers();
  // The value at panel point (X, Y), delivered to the eyedropper.
  void PickAt(int32_t X, int32_t Y, TEyedropProcessAction Action);

  // "Range", default 4; a stored range that is not a positive number gives 4.
  void Serialize(TSettingSerializer* Serializer) override;
  // Screen is a screen point: a preview of the value under it when it lies
  // in the panel's client area while exploring.
  bool EyedropAt(const TPoint& Screen) override;
  // The eyedropper's listener: the window closes once the run ended.
  void EyedropperChanged(TObject* Sender);

  // Events bound by the form definition.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void PanelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void PanelMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void PanelMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void PanelPaint(TObject* Sender);
  void RangeEditInput(TObject* Sender);
  void RangeEditValidate(TObject* Sender, bool& IsValid);
  void RulerDrag(TObject* Sender, int32_t Distance);
  void RulerLabel(TObject* Sender, int32_t Pos, std::string& S);
  void ZoomInButtonClick(TObject* Sender);
  void ZoomOutButtonClick(TObject* Sender);

  // The components, in the form definition's order.
  TExploreRuler* VertRuler = nullptr;
  TAdvPanel* ToolPanel = nullptr;
  TAdvLabel* RangeLabel = nullptr;
  TAdvSpeedButton* ZoomInButton = nullptr;
  TAdvSpeedButton* ZoomOutButton = nullptr;
  TAdvEdit* RangeEdit = nullptr;
  TExploreRuler* HorzRuler = nullptr;
  TAdvPanel* Panel = nullptr;

private:
  // The run's view while the eyedropper explores, else nullptr.
  TExploreView* ExploringView() const;

  bool FComplex = false;
  TExploreMouseMode FMouseMode = emPick;
  TPoint FLastPos;
  long double FRange = 4;
  bool FClosing = false;
  bool FListening = false;
};

// The range as the range edit shows it: general format, 4 significant
// digits.
std::string ExploreRangeText(long double Range);
// A range text the edit accepts: a number greater than 0.
bool IsValidExploreRange(const std::string& Text, long double& Range);

// Creates the explore window (owned by the application) when there is none,
// shows it and brings it to the front.
void ShowExploreForm();
// The open explore window, nullptr when there is none (or it is closing).
TExploreForm* GetExploreForm();
