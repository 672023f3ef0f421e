#include "ui/UiFormConfig.h"

#include <algorithm>

#include "controls/AdvTools.h"
#include "general/CommonUtilsFiles.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"

namespace {

int64_t FormConfigOverlap(const TRect& A, const TRect& B) {
  const int64_t W = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const int64_t H = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top);
  return W > 0 && H > 0 ? W * H : 0;
}

// The bounds of the monitor a window with the frame Frame is on: the one
// holding the largest part of it, the primary one when it lies on none.
// False without monitors.
bool FormConfigMonitorBounds(const TRect& Frame, TRect& Bounds) {
  if (Screen == nullptr) return false;
  const int32_t Count = Screen->GetMonitorCount();
  if (Count == 0) return false;
  Bounds = Screen->GetMonitor(0)->GetBoundsRect();
  int64_t Best = FormConfigOverlap(Frame, Bounds);
  for (int32_t I = 1; I < Count; ++I) {
    const TRect Candidate = Screen->GetMonitor(I)->GetBoundsRect();
    const int64_t Overlap = FormConfigOverlap(Frame, Candidate);
    if (Overlap > Best) {
      Best = Overlap;
      Bounds = Candidate;
    }
  }
  return true;
}

}  // namespace

// --- TFormAdapter ---------------------------------------------------------------

void TFormAdapter::Load(TStructuredSerializer* Reader) {
  if (auto* Own = dynamic_cast<ISerialize*>(FForm)) Own->Serialize(Reader);
  // The class library places a window on no monitor of its own accord (what
  // a desktop-wide default-monitor rule asks for), so only the alignment is
  // suspended: the children are laid out once, for the final size.
  FForm->DisableAlign();
  try {
    SerializePlacement(Reader);
  } catch (...) {
    FForm->EnableAlign();
    throw;
  }
  FForm->EnableAlign();
}

void TFormAdapter::Save(TStructuredSerializer* Writer) {
  SerializePlacement(Writer);
  if (auto* Own = dynamic_cast<ISerialize*>(FForm)) Own->Serialize(Writer);
}

void TFormAdapter::SerializePlacement(TStructuredSerializer* Serializer) {
  TWindowPlacement Placement{};
  Placement.length = sizeof Placement;
  // The form's own placement: a window frame once the form has a window,
  // else its bounds (a form is placed before its window exists).
  if (!GetControlPlacement(FForm, Placement)) return;
  // Taken before the placement is applied, which sets the state of a
  // hidden window to normal.
  const bool WasMaximized = FForm->GetWindowState() == wsMaximized;
  TRect& Normal = Placement.rcNormalPosition;
  int32_t Width = Normal.Right - Normal.Left;
  int32_t Height = Normal.Bottom - Normal.Top;
  // Without monitors the window stays where it is unless a position is
  // stored.
  TRect Monitor = Rect(Normal.Left, Normal.Top, Normal.Left + Width, Normal.Top + Height);
  FormConfigMonitorBounds(Normal, Monitor);
  // Positions are screen coordinates, the same at any resolution; the
  // centring divisions truncate toward zero.
  const int32_t Left =
      Serializer->SerializeInteger("Left", Normal.Left, Monitor.Left + (Monitor.Width() - Width) / 2);
  const int32_t Top = Serializer->SerializeInteger("Top", Normal.Top, Monitor.Top + (Monitor.Height() - Height) / 2);
  const bool Sizeable = FForm->GetBorderStyle() == bsSizeable;
  // A window of fixed size keeps the size of its form definition.
  if (Sizeable) {
    Width = Serializer->SerializePixelsValue("Width", Width);
    Height = Serializer->SerializePixelsValue("Height", Height);
  }
  Normal = Rect(Left, Top, Left + Width, Top + Height);
  FitRectToWorkArea(Normal, GetPlacementWorkAreas());
  // Restoring never shows a window.
  if (!FForm->IsShowing()) Placement.showCmd = SW_HIDE;
  SetControlPlacement(FForm, Placement);
  if (Sizeable) {
    const bool Maximized = Serializer->SerializeBoolValue("Maximized", WasMaximized);
    FForm->SetWindowState(Maximized ? wsMaximized : wsNormal);
  }
}

// --- TToolManagerAdapter ------------------------------------------------------------

void TToolManagerAdapter::Load(TStructuredSerializer* Reader) { FManager->SerializeLayout(Reader); }

void TToolManagerAdapter::Save(TStructuredSerializer* Writer) { FManager->SerializeLayout(Writer); }
