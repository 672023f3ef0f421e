/*
 * Keeps one window in step with the eyedropper's run, whose view converts between panel pixels and
 * values. ShowExploreForm creates the window, and FormCreate takes the kind of run from the
 * eyedropper, restores the settings and subscribes to changes. Mouse, ruler, button and edit
 * events then change the view's range or position, after which the rulers are laid out again and
 * the panel repainted. The end of the run closes the window and a closing window stops the run;
 * FClosing keeps the two from answering each other.
 */
#include "ui/FormExplore.h"

#include <cmath>

#include "general/CommonUtils.h"
#include "general/GenValues.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "ui/UiEyedropperExplore.h"
#include "ui/UiSetup.h"

namespace {

// The one explore window; cleared when it closes or begins to close, so a
// new run makes a new window while the old one is still being released.
TExploreForm* ExploreFormInstance = nullptr;

constexpr long double ExploreDefaultRange = 4;

}  // namespace

// Rounds only the shown text: a range of 0.123456 reads "0.1235" while FRange keeps its full
// precision.
std::string ExploreRangeText(long double Range) { return Format("%.4g", {Range}); }

// Range is written only when the text is accepted, so a caller's old value survives a bad input.
bool IsValidExploreRange(const std::string& Text, long double& Range) {
  long double Value = 0;
  if (!TextToExtended(Text, Value, FormatSettings) || !std::isfinite(Value) || !(Value > 0)) return false;
  Range = Value;
  return true;
}

TExploreForm::TExploreForm(TComponent* Owner) : TForm(Owner) {}

TExploreForm::~TExploreForm() {
  // FormDestroy unsubscribes and stores the window's range.
  BeforeDestruction();
  // FListening is still set only if FormDestroy hasn't unsubscribed. Without this the eyedropper
  // would keep a listener to a destroyed window.
  if (FListening) GetEyedropper()->RemoveListener(TNotifyEvent(this, &TExploreForm::EyedropperChanged));
  if (ExploreFormInstance == this) ExploreFormInstance = nullptr;
}

// Asked anew by each method instead of being stored, because the view is there only during a run.
TExploreView* TExploreForm::ExploringView() const {
  TEyedropper* Eyedropper = GetEyedropper();
  return Eyedropper->IsExploring() ? Eyedropper->GetView() : nullptr;
}

void TExploreForm::SetRange(long double Value) {
  // Zero, negative and non-finite ranges are ignored, so zooming too far in or out simply leaves
  // the last usable range.
  if (!std::isfinite(Value) || !(Value > 0)) return;
  FRange = Value;
  // The view must have the new range before LayoutRulers reads the ruler units from it.
  if (TExploreView* View = ExploringView()) View->SetRange(Value);
  if (RangeEdit != nullptr) RangeEdit->SetText(ExploreRangeText(Value));
  LayoutRulers();
  if (Panel != nullptr) Panel->Invalidate();
}

void TExploreForm::LayoutRulers() {
  TExploreView* View = ExploringView();
  if (View == nullptr || HorzRuler == nullptr || VertRuler == nullptr) return;
  VertRuler->SetVisible(FComplex);
  // A scalar run hides the vertical ruler and the horizontal one starts at 0. With a vertical
  // ruler 40 wide and a client width of 300, the horizontal one starts at 40 and is 260 wide.
  const int32_t Left = FComplex ? VertRuler->GetWidth() : 0;
  HorzRuler->SetLeft(Left);
  HorzRuler->SetWidth(GetClientWidth() - Left);
  HorzRuler->SetLength(HorzRuler->GetWidth());
  // One scale for both axes.
  VertRuler->SetLength(HorzRuler->GetLength());
  const TExploreRulerUnits Units = View->GetRulerUnits();
  HorzRuler->SetUnits(Units.UnitsAcross);
  VertRuler->SetUnits(Units.UnitsAcross);
  HorzRuler->SetOffset(Units.HorizontalOffset);
  VertRuler->SetOffset(Units.VerticalOffset);
  HorzRuler->InvalidateRuler();
  VertRuler->InvalidateRuler();
}

void TExploreForm::PickAt(int32_t X, int32_t Y, TEyedropProcessAction Action) {
  TExploreView* View = ExploringView();
  if (View == nullptr) return;
  TComplexValue Value;
  View->PixelToValue(Panel, X, Y, &Value, false);
  // A click can end the run and, through EyedropperChanged, close this window, so the view
  // shouldn't be used after this call.
  GetEyedropper()->ProcessValue(&Value, Action);
}

void TExploreForm::Serialize(TSettingSerializer* Serializer) {
  const long double Stored = Serializer->SerializeFloat("Range", FRange, ExploreDefaultRange);
  // A stored range is untrusted: a plane needs a positive, finite width.
  FRange = std::isfinite(Stored) && Stored > 0 ? Stored : ExploreDefaultRange;
}

// True means that the point was in the panel and its value was delivered as a preview. With the
// panel's client origin at screen (500, 300), the point (510, 320) is read at (10, 20).
bool TExploreForm::EyedropAt(const TPoint& Screen) {
  if (ExploringView() == nullptr || Panel == nullptr) return false;
  const TPoint P = Panel->ScreenToClient(Screen);
  if (!PtInRectangle(Panel->GetClientRect(), P)) return false;
  PickAt(P.X, P.Y, epTrack);
  return true;
}

void TExploreForm::EyedropperChanged(TObject*) {
  if (FClosing || GetEyedropper()->IsExploring()) return;
  // The run ended (a pick, a stop, another run): stored under the current
  // name, then renamed so that a new window of the next run may take it
  // before this one is gone.
  FClosing = true;
  if (ExploreFormInstance == this) ExploreFormInstance = nullptr;
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
  std::string Name = "ExploreForm_Closing";
  TComponent* Owner = GetOwner();
  // Looks for a name no other component of the owner has. If "ExploreForm_Closing" and
  // "ExploreForm_Closing1" are taken, the window becomes "ExploreForm_Closing2".
  for (int32_t I = 1; Owner != nullptr; ++I) {
    TComponent* Other = Owner->FindComponent(Name);
    if (Other == nullptr || Other == this) break;
    Name = "ExploreForm_Closing" + std::to_string(I);
  }
  SetName(Name);
  Close();
}

void TExploreForm::FormCreate(TObject*) {
  TEyedropper* Eyedropper = GetEyedropper();
  FComplex = Eyedropper->GetStatus() == eyExploreComplex;
  if (!FComplex) {
    // The name has to change before RestoreForm, since the two kinds of window keep their settings
    // apart by name.
    SetName("ScalarExploreForm");
    SetClientHeight(140);
  }
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
  Eyedropper->AddListener(TNotifyEvent(this, &TExploreForm::EyedropperChanged));
  FListening = true;
  for (TExploreRuler* Ruler : {HorzRuler, VertRuler}) {
    if (Ruler == nullptr) continue;
    Ruler->SetCursor(crOpenHand);
    Ruler->SetControlSize(1);
  }
  // Setting the range to its own value hands the restored range to the run's view and fills the
  // edit and the rulers.
  SetRange(FRange);
}

void TExploreForm::FormDestroy(TObject*) {
  if (FListening) GetEyedropper()->RemoveListener(TNotifyEvent(this, &TExploreForm::EyedropperChanged));
  // Cleared so that the destructor doesn't unsubscribe a second time.
  FListening = false;
  if (!FClosing)
    if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
}

void TExploreForm::FormClose(TObject*, TCloseAction& Action) {
  // Closed by the user: the editor hears eaAbort and shows its own value.
  if (!FClosing) GetEyedropper()->Stop();
  Action = caFree;
  // A newer window may already be registered here; only this window's own entry is cleared.
  if (ExploreFormInstance == this) ExploreFormInstance = nullptr;
}

void TExploreForm::FormResize(TObject*) {
  if (ExploringView() == nullptr) return;
  LayoutRulers();
  if (Panel != nullptr) Panel->Invalidate();
}

void TExploreForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  if (ShortCut != VK_ESCAPE) return;
  Handled = true;
  Close();
}

void TExploreForm::PanelMouseDown(TObject*, TMouseButton, TShiftState Shift, int32_t X, int32_t Y) {
  // The mode is fixed when the button goes down, so releasing the key during a drag doesn't change
  // it. Control is tested first: with both keys held, the drag pans.
  FMouseMode = Shift.Contains(ssCtrl) ? emPan : Shift.Contains(ssShift) ? emZoom : emPick;
  FLastPos = Point(X, Y);
}

void TExploreForm::PanelMouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  TExploreView* View = ExploringView();
  if (View == nullptr) return;
  switch (FMouseMode) {
    case emPan:
      View->Pan(Panel, X - FLastPos.X, Y - FLastPos.Y);
      LayoutRulers();
      Panel->Invalidate();
      break;
    case emZoom:
      // Dragging down by 100 pixels multiplies the range by e.
      SetRange(FRange * std::exp(static_cast<long double>(Y - FLastPos.Y) * 0.01L));
      break;
    case emPick:
      // Previews come through the eyedropper's surface question.
      return;
  }
  // Each move is measured from the previous one, so a distance is applied only once.
  FLastPos = Point(X, Y);
}

void TExploreForm::PanelMouseUp(TObject*, TMouseButton, TShiftState, int32_t X, int32_t Y) {
  const TExploreMouseMode Mode = FMouseMode;
  // Reset before the pick, which may close the window. Moves without a button held then fall under
  // emPick and change nothing.
  FMouseMode = emPick;
  if (Mode == emPick && PtInRectangle(Panel->GetClientRect(), Point(X, Y))) PickAt(X, Y, epClick);
}

void TExploreForm::PanelPaint(TObject*) {
  TExploreView* View = ExploringView();
  if (View == nullptr) return;
  TCanvas& Canvas = Panel->GetCanvas();
  TRect R = Panel->GetClientRect();
  const int32_t W = R.Width(), H = R.Height();
  DrawSwatchFrame(Canvas, R, SwatchFrameFill);
  // The grid: a dotted line at every label position of each shown ruler,
  // in the ruler's own coordinates.
  Canvas.GetBrush().SetDotPattern(clBtnShadow, clWindow);
  for (TExploreRuler* Ruler : {HorzRuler, VertRuler}) {
    if (!Ruler->GetVisible()) continue;
    const TExploreRulerPlan Plan = PlanExploreRuler(Ruler->GetGeometry(), nullptr, nullptr);
    for (const TExploreRulerTick& Tick : Plan.Ticks) {
      // The labelled ticks are those of length 8; the shorter or longer ones get no grid line.
      if (Tick.Length != 8) continue;
      if (Ruler->GetOrientation() == erHorizontal)
        Canvas.FillRect(Rect(Tick.Pos, 0, Tick.Pos + 1, H));
      else
        Canvas.FillRect(Rect(0, Tick.Pos, W, Tick.Pos + 1));
    }
  }
  // An empty brush leaves the grid visible inside the marker; the solid style is put back at the
  // end.
  Canvas.GetBrush().SetStyle(bsClear);
  TPoint P = View->ValueToPixel(Panel);
  // A scalar has no vertical position, so its marker sits at half the panel's height.
  if (!FComplex) P.Y = H / 2;
  if (PtInRectangle(Rect(0, 0, W, H), P)) {
    Canvas.GetPen().SetColor(clWindowText);
    // The right and bottom edges are exclusive, so this is a 9 by 9 outline centred on P: for X =
    // 50 it covers 46 to 54.
    Canvas.Rectangle(P.X - 4, P.Y - 4, P.X + 5, P.Y + 5);
  }
  Canvas.GetBrush().SetStyle(bsSolid);
}

void TExploreForm::RangeEditInput(TObject*) {
  long double Range = 0;
  // Text that isn't a usable range yet, as while typing, leaves the current range alone;
  // RangeEditValidate reports it as invalid.
  if (ExploringView() != nullptr && IsValidExploreRange(RangeEdit->GetText(), Range)) SetRange(Range);
}

void TExploreForm::RangeEditValidate(TObject*, bool& IsValid) {
  long double Range = 0;
  IsValid = IsValidExploreRange(RangeEdit->GetText(), Range);
}

void TExploreForm::RulerDrag(TObject* Sender, int32_t Distance) {
  TExploreView* View = ExploringView();
  if (View == nullptr) return;
  if (Sender == HorzRuler)
    View->Pan(Panel, Distance, 0);
  else
    View->Pan(Panel, 0, Distance);
  LayoutRulers();
  Panel->Invalidate();
}

// A ruler knows only one coordinate, so the other is passed as 0 and only the matching part of the
// value is used: real for the horizontal ruler, imaginary for the vertical. Without a run, S stays
// as it was.
void TExploreForm::RulerLabel(TObject* Sender, int32_t Pos, std::string& S) {
  TExploreView* View = ExploringView();
  if (View == nullptr) return;
  TComplexValue Value;
  if (Sender == HorzRuler) {
    View->PixelToValue(Panel, Pos, 0, &Value, true);
    S = Value.GetRealText();
  } else {
    View->PixelToValue(Panel, 0, Pos, &Value, true);
    S = Value.GetImagText();
  }
}

// Half the range shows half the width: 4 becomes 2, then 1. Zooming out doubles it and so undoes
// one step.
void TExploreForm::ZoomInButtonClick(TObject*) { SetRange(FRange * 0.5L); }

void TExploreForm::ZoomOutButtonClick(TObject*) { SetRange(FRange * 2); }

// The run must have begun before this creates a window, because FormCreate reads from the
// eyedropper whether it is complex or scalar.
void ShowExploreForm() {
  if (ExploreFormInstance == nullptr) ExploreFormInstance = CreateForm<TExploreForm>(Application);
  ExploreFormInstance->Show();
  ExploreFormInstance->BringToFront();
}

TExploreForm* GetExploreForm() { return ExploreFormInstance; }
