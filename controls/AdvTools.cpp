#include "controls/AdvTools.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "Cocoa/OVWindowExport.h"
#include "general/OrvaneWinApi.h"
#include "general/CommonUtils.h"
#include "general/CommonUtilsFiles.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/MessagesInput.h"
#include "platform/vcl/OrvaneUtils.h"

namespace {

// The design's opacity range: 31 keeps a window visible.
constexpr int32_t ToolMinOpacity = 31;
constexpr int32_t ToolMaxOpacity = 255;

int32_t ToolsClampToInt32(int64_t Value) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

// Round to the nearest integer, ties to even (the processor's default
// rounding). Products of a screen size and a single-precision fraction are
// exact in double precision.
int32_t ToolsRoundEven(double Value) {
  return ToolsClampToInt32(static_cast<int64_t>(std::nearbyint(std::clamp(Value, -4e9, 4e9))));
}

// Sets a floating window's NoActivate flag for a scope and clears it again,
// also when showing raises.
class TToolsNoActivateGuard {
public:
  explicit TToolsNoActivateGuard(TToolForm* Form) : FForm(Form) {
    if (FForm != nullptr) FForm->SetNoActivate(true);
  }
  ~TToolsNoActivateGuard() {
    if (FForm != nullptr) FForm->SetNoActivate(false);
  }
  TToolsNoActivateGuard(const TToolsNoActivateGuard&) = delete;
  TToolsNoActivateGuard& operator=(const TToolsNoActivateGuard&) = delete;

private:
  TToolForm* FForm;
};

// One config's sub-section of the "Tools" section.
class TToolLayoutItem : public TObject {
public:
  TToolLayoutItem(TToolConfig* Config, int32_t& StoredIndex) : FConfig(Config), FStoredIndex(StoredIndex) {}

  void Serialize(TSettingSerializer* S) {
    FStoredIndex = S->SerializeIntegerValue("Index", FConfig->GetIndex());
    FConfig->SetHeight(S->SerializeIntegerValue("Height", FConfig->GetHeight()));
    FConfig->SetOpacity(S->SerializeIntegerValue("Opacity", FConfig->GetOpacity()));
    const TRect Current = FConfig->GetFloatingBounds();
    const int32_t CurrentWidth = ToolsClampToInt32(int64_t{Current.Right} - Current.Left);
    const int32_t CurrentHeight = ToolsClampToInt32(int64_t{Current.Bottom} - Current.Top);
    const int32_t Left = S->SerializeIntegerValue("FloatingLeft", Current.Left);
    const int32_t Top = S->SerializeIntegerValue("FloatingTop", Current.Top);
    const int32_t Width = S->SerializePixelsValue("FloatingWidth", CurrentWidth);
    const int32_t Height = S->SerializePixelsValue("FloatingHeight", CurrentHeight);
    // Only a rectangle that was read is fitted: a writer, or a reader
    // without these keys, leaves the current bounds exactly as they are (a
    // default layout may place a window partly off the work area, or
    // inverted, on purpose).
    if (Left != Current.Left || Top != Current.Top || Width != CurrentWidth || Height != CurrentHeight) {
      TRect Bounds{Left, Top, ToolsClampToInt32(int64_t{Left} + Width), ToolsClampToInt32(int64_t{Top} + Height)};
      FitRectToWorkArea(Bounds, GetPlacementWorkAreas());
      FConfig->SetFloatingBounds(Bounds);
    }
    FConfig->SetDocked(S->SerializeBoolValue("Docked", FConfig->GetDocked()));
    FConfig->SetVisible(S->SerializeBoolValue("Visible", FConfig->GetVisible()));
  }

private:
  TToolConfig* FConfig;
  int32_t& FStoredIndex;
};

}  // namespace

// --- TToolFormClass ---------------------------------------------------------

std::string TToolFormClass::ClassName() const {
  int Status = 0;
  const std::unique_ptr<char, decltype(&std::free)> Demangled(
      abi::__cxa_demangle(Type->name(), nullptr, nullptr, &Status), &std::free);
  std::string Name = Status == 0 && Demangled ? std::string(Demangled.get()) : std::string(Type->name());
  const size_t Scope = Name.rfind("::");
  return Scope != std::string::npos ? Name.substr(Scope + 2) : Name;
}

// --- TCustomToolPanel ---------------------------------------------------------

TCustomToolPanel::~TCustomToolPanel() { delete FForm; }

// --- minimum sizes and the dock request -------------------------------------------

TSize GetFormMinSize(TCustomForm* Form) {
  if (Form == nullptr) return TSize{0, ScaleDpiValue(22)};
  TSizeConstraints& Constraints = Form->GetConstraints();
  int32_t MinWidth = Constraints.GetMinWidth(), MinHeight = Constraints.GetMinHeight();
  int32_t MaxWidth = Constraints.GetMaxWidth(), MaxHeight = Constraints.GetMaxHeight();
  if (Form->OnConstrainedResize) Form->OnConstrainedResize(Form, MinWidth, MinHeight, MaxWidth, MaxHeight);
  return TSize{ToolsClampToInt32(int64_t{MinWidth} + ScaleDpiValue(2)),
               ToolsClampToInt32(int64_t{std::max(MinHeight, ScaleDpiValue(32))} + ScaleDpiValue(2) + ScaleDpiValue(22))};
}

// --- TDragOverlay ------------------------------------------------------------------

TDragOverlay::TDragOverlay(TComponent* Owner) : TCustomForm(Owner) {
  SetBorderStyle(bsNone);
  SetBorderIcons(TBorderIcons{});
  SetFormStyle(fsStayOnTop);
  SetAlphaBlendValue(128);
  SetAlphaBlend(true);
  FShape = new TShape(this);
  FShape->SetParent(this);
  FShape->SetAlign(alClient);
  FShape->GetPen().SetWidth(0);
  FShape->GetBrush().SetColor(clHighlight);
}

void TDragOverlay::ShowAt(const TRect& R) {
  if (!HandleAllocated()) HandleNeeded();
  if (HasFormWindow()) {
    // Borderless: the frame is the content.
    ObjectSetRectProp(GetWindowHandle(), prWindowBounds, R);
    ObjectSetBoolProp(GetWindowHandle(), prWindowActivateOnShow, false);
  }
  SetBounds(R.Left, R.Top, ToolsClampToInt32(int64_t{R.Right} - R.Left), ToolsClampToInt32(int64_t{R.Bottom} - R.Top));
  if (!GetVisible()) SetVisible(true);
}

// --- TToolForm ------------------------------------------------------------------

TToolForm::TToolForm(TToolConfig* Config, TCustomToolPanel* Panel)
    : TForm(Panel != nullptr ? static_cast<TComponent*>(Panel) : static_cast<TComponent*>(Config)),
      FConfig(Config),
      FPanel(Panel) {
  if (FPanel != nullptr) {
    FPanel->FForm = this;
  } else {
    FConfig->FForm = this;
    // Floating tool windows stay above the document windows.
    SetFormStyle(fsStayOnTop);
  }
}

TToolForm::~TToolForm() {
  FreeOverlay();
  if (FPanel != nullptr) {
    if (FPanel->FForm == this) FPanel->FForm = nullptr;
  } else if (FConfig->FForm == this) {
    FConfig->FForm = nullptr;
  }
}

void TToolForm::Construct() {
  TForm::Construct();
  SetKeyPreview(true);
  if (FPanel != nullptr) {
    SetParent(FPanel);
    AddCaptionListener(TNotifyEvent(this, &TToolForm::CaptionChanged));
  }
}

void TToolForm::AfterConstruction() {
  // Remembered first: resizes while the window is built must not replace
  // the stored bounds.
  const TRect Bounds = FConfig->GetFloatingBounds();
  TForm::AfterConstruction();
  // The constraints of the window's definition are client sizes. The
  // minimum width then also shows every tab, docked too (a dock bar is as
  // wide as its widest panel's minimum).
  TSizeConstraints& Constraints = GetConstraints();
  const int32_t ExtraWidth = GetWidth() - GetClientWidth(), ExtraHeight = GetHeight() - GetClientHeight();
  if (Constraints.GetMaxWidth() != 0) Constraints.SetMaxWidth(Constraints.GetMaxWidth() + ExtraWidth);
  if (Constraints.GetMinWidth() != 0) Constraints.SetMinWidth(Constraints.GetMinWidth() + ExtraWidth);
  if (Constraints.GetMaxHeight() != 0) Constraints.SetMaxHeight(Constraints.GetMaxHeight() + ExtraHeight);
  if (Constraints.GetMinHeight() != 0) Constraints.SetMinHeight(Constraints.GetMinHeight() + ExtraHeight);
  TForm::FitMinWidthToTabs();
  // The docked height comes from the window's own height, before stored
  // bounds (of a window made after its tool was placed) size it.
  if (FConfig->GetHeight() == 0)
    FConfig->SetHeight(ScaleDpiValue(22) + GetHeight() + ScaleDpiValue(4) + ScaleDpiValue(2));
  if (FPanel == nullptr) {
    // Only bounds that were given are placed: a window without any keeps
    // the place the window system gives it.
    if (Bounds != TRect{}) {
      const TRect Opening = ToolWindowOpeningBounds(Bounds, TSize{GetWidth(), GetHeight()},
                                                    FConfig->GetFloatingDefault(), GetPlacementWorkAreas());
      SetWindowBounds(Opening);
      FConfig->FFloatingBounds = Opening;
    } else {
      FConfig->FFloatingBounds = Bounds;
    }
    UpdateOpacity();
  }
  FConstructed = true;
}

void TToolForm::FitMinWidthToTabs() {}

void TToolForm::CaptionChanged(TObject*) {
  if (FPanel != nullptr) FPanel->FormCaptionChanged();
}

void TToolForm::Resize() {
  TForm::Resize();
  if (FPanel == nullptr && FConstructed && !FApplyingBounds) FConfig->FFloatingBounds = GetScreenBounds();
}

TRect TToolForm::GetScreenBounds() const {
  if (HasFormWindow()) return ObjectGetRectProp(GetWindowHandle(), prWindowBounds);
  if (GetParent() != nullptr) {
    const TPoint Origin = GetParent()->ClientToScreen(Point(GetLeft(), GetTop()));
    return Rect(Origin.X, Origin.Y, Origin.X + GetWidth(), Origin.Y + GetHeight());
  }
  return GetBoundsRect();
}

void TToolForm::DoClose(TCloseAction& Action) {
  TForm::DoClose(Action);
  if (Action == caNone) return;
  if (FPanel != nullptr) {
    Action = caNone;
    Hide();
    FPanel->FormClosed();
  } else {
    Action = caFree;
  }
}

void TToolForm::Release() {
  // The window is reused: releasing a tool window hides the tool.
  if (FPanel != nullptr)
    Hide();
  else
    FConfig->Hide();
}

void TToolForm::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (Shift.Contains(ssCtrl) && (Key == 0xBB || Key == 0xBD)) {
    FConfig->SetOpacity(FConfig->GetOpacity() + (Key == 0xBB ? 16 : -16));
    Key = 0;
    return;
  }
  TForm::KeyDown(Key, Shift);
}

// --- own move tracking

TPoint TToolForm::GetCursorPositionForMove() { return GetCursorPosition(); }

void TToolForm::StartMove(const TPoint& Cursor) {
  FStatus = tsStartMove;
  FDragStart = Cursor;
  FLastCursor = Cursor;
  if (FPanel != nullptr) {
    FDragOrigin = FPanel->ClientToScreen(Point(0, 0));
  } else {
    const TRect Bounds = GetScreenBounds();
    FDragOrigin = Point(Bounds.Left, Bounds.Top);
  }
  SetMouseCapture(true);
}

void TToolForm::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TForm::MouseMove(Shift, X, Y);
  if (FStatus != tsIdle) TrackMove(ClientToScreen(Point(X, Y)));
}

void TToolForm::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TForm::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft && FStatus != tsIdle) TrackRelease(ClientToScreen(Point(X, Y)));
}

void TToolForm::TrackMove(const TPoint& Cursor) {
  FLastCursor = Cursor;
  switch (FStatus) {
    case tsIdle:
      return;
    case tsStartMove: {
      const int32_t Threshold = Screen != nullptr ? Screen->GetDragThreshold() : 5;
      if (std::abs(int64_t{Cursor.X} - FDragStart.X) <= Threshold &&
          std::abs(int64_t{Cursor.Y} - FDragStart.Y) <= Threshold)
        return;
      FStatus = tsMoving;
      ComputeDragTarget(Cursor);
      ApplyDragTarget();
      return;
    }
    case tsMoving: {
      const TRect Former = FDragRect;
      ComputeDragTarget(Cursor);
      if (FDragRect != Former) ApplyDragTarget();
      return;
    }
  }
}

void TToolForm::TrackRelease(const TPoint& Cursor) {
  FLastCursor = Cursor;
  const TToolFormStatus Former = FStatus;
  FStatus = tsIdle;
  SetMouseCapture(false);
  if (Former != tsMoving) return;
  ComputeDragTarget(Cursor);
  ApplyDragTarget();
}

void TToolForm::ComputeDragTarget(const TPoint& Cursor) {
  // The window under the cursor, in the class library's order of forms.
  TCustomForm* Under = nullptr;
  if (Screen != nullptr) {
    for (int32_t I = 0; I < Screen->GetFormCount(); ++I) {
      TCustomForm* Form = Screen->GetForm(I);
      if (Form == this || Form == FOverlay || Form->GetParent() != nullptr || !Form->GetVisible()) continue;
      const TRect Bounds = Form->HasFormWindow() ? ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds)
                                                 : Form->GetBoundsRect();
      if (PtInRectangle(Bounds, Cursor)) {
        Under = Form;
        break;
      }
    }
  }
  FDragDocking = true;
  TToolManager* Manager = FConfig->GetManager();
  for (int32_t B = 0; Under != nullptr && B < Manager->GetDockBarCount(); ++B) {
    TCustomToolDockBar* Bar = Manager->GetDockBar(B);
    const TPoint Origin = Bar->ClientToScreen(Point(0, 0));
    TRect Target;
    if (Bar->GetWidth() == 0) {
      // A bar without docked tools has no width: it is taken as reaching
      // DockWidth to the left of its right edge.
      Target = Rect(Origin.X - Bar->GetDockWidth(), Origin.Y, Origin.X, Origin.Y + Bar->GetHeight());
    } else {
      Target = Rect(Origin.X + Bar->GetGripWidth(), Origin.Y, Origin.X + Bar->GetDockWidth(),
                    Origin.Y + Bar->GetHeight());
    }
    if (!PtInRectangle(Target, Cursor) || GetParentForm(Bar) != Under || !Bar->DoCanDock(this)) continue;
    FDragDockBar = Bar;
    FDragPanel = nullptr;
    FDragRect = Target;
    int64_t Best = INT64_MAX;
    int32_t LastBottom = 0;
    for (int32_t I = 0; I < Bar->GetToolPanelCount(); ++I) {
      TCustomToolPanel* Panel = Bar->GetToolPanel(I);
      if (!Panel->GetConfig()->GetDocked()) continue;
      const TPoint P = Panel->ClientToScreen(Point(0, 0));
      const TRect R = Rect(P.X, P.Y, P.X + Panel->GetWidth(), P.Y + Panel->GetHeight());
      const int64_t Distance = std::abs(int64_t{Cursor.Y} - R.Top);
      if (Distance < Best) {
        Best = Distance;
        FDragPanel = Panel;
        FDragRect = R;
      }
      LastBottom = R.Bottom;
    }
    const int32_t Needed = std::max(GetFormMinSize(this).cy, FConfig->GetHeight());
    if (FPanel == nullptr && std::abs(int64_t{Cursor.Y} - LastBottom) < Best) {
      // Nearer to the end of the docked panels: after the last one.
      FDragPanel = nullptr;
      FDragRect.Top = ToolsClampToInt32(std::max<int64_t>(Target.Top, int64_t{LastBottom} - Needed));
    } else {
      FDragRect.Bottom = ToolsClampToInt32(std::min<int64_t>(Target.Bottom, int64_t{FDragRect.Top} + Needed));
    }
    return;
  }
  FDragDocking = false;
  FDragDockBar = nullptr;
  FDragPanel = nullptr;
  const TRect& Floating = FConfig->GetFloatingBounds();
  const int64_t Left = int64_t{FDragOrigin.X} + Cursor.X - FDragStart.X;
  const int64_t Top = int64_t{FDragOrigin.Y} + Cursor.Y - FDragStart.Y;
  FDragRect = Rect(ToolsClampToInt32(Left), ToolsClampToInt32(Top),
                   ToolsClampToInt32(Left + (int64_t{Floating.Right} - Floating.Left)),
                   ToolsClampToInt32(Top + (int64_t{Floating.Bottom} - Floating.Top)));
}

void TToolForm::FreeOverlay() {
  TDragOverlay* Overlay = FOverlay;
  FOverlay = nullptr;
  delete Overlay;
}

void TToolForm::ApplyDragTarget() {
  const bool Moving = FStatus == tsMoving;
  if (!FDragDocking) {
    FreeOverlay();
    FConfig->SetFloatingBounds(FDragRect);
    if (FPanel == nullptr && !GetVisible()) {
      // Back from a dock target's preview.
      SetVisible(true);
      BringToFront();
    }
  } else if (Moving) {
    if (FOverlay == nullptr) FOverlay = CreateForm<TDragOverlay>(nullptr);
    FOverlay->ShowAt(FDragRect);
    // The overlay shows where the window goes.
    if (FPanel == nullptr) SetVisible(false);
  } else {
    FreeOverlay();
    // The tools that are not docked go after the docked ones, each examined
    // once (a floating tool's own panel is one of them), so that the
    // target's config index is a position among the docked tools.
    TToolManager* Manager = FConfig->GetManager();
    TCustomToolDockBar* Bar = FDragDockBar;
    const int32_t Count = Bar->GetToolPanelCount();
    for (int32_t Examined = 0, I = 0; Examined < Count && I < Count; ++Examined) {
      TToolConfig* Config = Bar->GetToolPanel(I)->GetConfig();
      if (!Config->GetDocked())
        Config->SetIndex(Manager->GetConfigCount() - 1);
      else
        ++I;
    }
    FConfig->SetIndex(FDragPanel != nullptr ? FDragPanel->GetConfig()->GetIndex() : Manager->GetConfigCount() - 1);
  }
  if (Moving) {
    // A docked tool dragged out of the bars floats and goes on moving: asked
    // once per drag, since moves that come before the request is handled
    // would ask again, and a second request would apply its move again
    // (where the cursor was) to the window that has been moving since.
    if (FPanel != nullptr && !FDragDocking && !FFloatRequested) {
      FFloatRequested = true;
      PostDockRequest(dqFloatAndMove,
                      PointToLParam(Point(FDragStart.X - FDragOrigin.X, FDragStart.Y - FDragOrigin.Y)));
    }
  } else if (FFloatRequested) {
    // Released before the tool floated: the request floats it at the
    // release point and starts no move.
    FFloatReleased = true;
  } else {
    PostDockRequest(FDragDocking ? dqDock : dqFloat, 0);
  }
}

void TToolForm::PostDockRequest(uint32_t Kind, LPARAM Offset) {
  if (!HandleAllocated()) HandleNeeded();
  if (HandleAllocated()) {
    PostMessageRecord(GetHandle(), WM_TOOLDOCKREQUEST, Kind, Offset);
  } else {
    // No window server: handled at once (nothing follows in this frame).
    HandleDockRequest(Kind, Offset);
  }
}

void TToolForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_TOOLDOCKREQUEST:
      HandleDockRequest(static_cast<uint32_t>(Message.WParam), Message.LParam);
      return;  // this window may be gone
    case WM_NCLBUTTONDOWN:
      if (FPanel == nullptr && Message.WParam == 2 /* HTCAPTION */) {
        const TPoint P = LParamToPoint(Message.LParam);
        // The title bar's close button keeps its own click (close = hide).
        if (HasFormWindow() && OVWindowHitTest(GetWindowHandle(), P.X, P.Y) == 0) break;
        SetFocus();
        // Consumed: the toolkit's own title-bar drag does not start.
        Message.Result = 1;
        StartMove(P);
        return;
      }
      break;
    default:
      break;
  }
  TForm::WndProc(Message);
}

void TToolForm::HandleDockRequest(uint32_t Kind, LPARAM Offset) {
  // Everything needed afterwards is copied first: SetDocked frees the
  // floating window when docking and the docked windows when floating, this
  // one included.
  TToolConfig* Config = FConfig;
  const TPoint Cursor = FLastCursor;
  const bool Released = FFloatReleased;
  FFloatRequested = false;
  FFloatReleased = false;
  Config->SetDocked(Kind == dqDock);
  if (Config->GetDocked()) return;
  Config->SetVisible(true);
  TToolForm* Floating = Config->GetForm();
  if (Kind != dqFloatAndMove || Floating == nullptr) return;
  const TPoint Grab = LParamToPoint(Offset);
  const TRect Frame = Floating->GetScreenBounds();
  const int64_t Left = int64_t{Cursor.X} - Grab.X, Top = int64_t{Cursor.Y} - Grab.Y;
  Config->SetFloatingBounds(Rect(ToolsClampToInt32(Left), ToolsClampToInt32(Top),
                                 ToolsClampToInt32(Left + (int64_t{Frame.Right} - Frame.Left)),
                                 ToolsClampToInt32(Top + (int64_t{Frame.Bottom} - Frame.Top))));
  if (!Released) Floating->StartMove(Cursor);
}

void TToolForm::SetWindowBounds(const TRect& Value) {
  const bool Former = FApplyingBounds;
  FApplyingBounds = true;
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } Restore{FApplyingBounds, Former};
  if (!HasFormWindow()) {
    SetBounds(Value.Left, Value.Top, ToolsClampToInt32(int64_t{Value.Right} - Value.Left),
              ToolsClampToInt32(int64_t{Value.Bottom} - Value.Top));
    return;
  }
  OVHandle Window = GetWindowHandle();
  const TRect Frame = ObjectGetRectProp(Window, prWindowBounds);
  const TRect Client = ObjectGetRectProp(Window, prWindowClientRect);
  const int64_t ExtraWidth = int64_t{Frame.Right} - Frame.Left - (int64_t{Client.Right} - Client.Left);
  const int64_t ExtraHeight = int64_t{Frame.Bottom} - Frame.Top - (int64_t{Client.Bottom} - Client.Top);
  int32_t Width = ToolsClampToInt32(int64_t{Value.Right} - Value.Left - ExtraWidth);
  int32_t Height = ToolsClampToInt32(int64_t{Value.Bottom} - Value.Top - ExtraHeight);
  if (!CheckNewSize(Width, Height)) {
    Width = GetClientWidth();
    Height = GetClientHeight();
  }
  ObjectSetRectProp(Window, prWindowBounds,
                    TRect{Value.Left, Value.Top, ToolsClampToInt32(int64_t{Value.Left} + Width + ExtraWidth),
                          ToolsClampToInt32(int64_t{Value.Top} + Height + ExtraHeight)});
}

void TToolForm::UpdateOpacity() {
  const int32_t Opacity = FConfig->GetOpacity();
  SetAlphaBlendValue(static_cast<uint8_t>(ClampInteger(Opacity, 0, 255)));
  SetAlphaBlend(Opacity < 255);
}

void TToolForm::VisibleChanged() {
  // The class library shows a window without activation while its
  // activate-on-show property is off.
  if (GetVisible() && HasFormWindow()) ObjectSetBoolProp(GetWindowHandle(), prWindowActivateOnShow, !FNoActivate);
  TForm::VisibleChanged();
}

// --- TToolConfig ------------------------------------------------------------------

TToolConfig::TToolConfig(TToolManager* Manager, const TToolFormClass* ToolClass, TToolStart Start)
    : TComponent(Manager), FManager(Manager), FToolClass(ToolClass) {
  assert(ToolClass != nullptr && "a tool is registered with its window class");
  FIndex = Manager->GetConfigCount();
  Manager->FConfigs.push_back(this);
  if (Start == tsDocked) {
    FDocked = true;
    Manager->UpdateDockBars();
    return;
  }
  if (Start == tsFloatingLater) {
    FFormPending = true;
    return;
  }
  try {
    FToolClass->Create(this, nullptr);
  } catch (...) {
    Manager->FConfigs.pop_back();
    throw;
  }
  FVisible = FForm != nullptr && FForm->GetVisible();
}

TToolConfig::~TToolConfig() {
  // The floating window reaches back into the config while it goes.
  DestroyComponents();
}

void TToolConfig::SetIndex(int32_t NewIndex) {
  std::vector<TToolConfig*>& Configs = FManager->FConfigs;
  if (NewIndex < 0 || NewIndex >= static_cast<int32_t>(Configs.size()))
    throw EListError(Format("List index out of bounds (%d)", {NewIndex}));
  const int32_t CurIndex = FIndex;
  Configs.erase(Configs.begin() + CurIndex);
  Configs.insert(Configs.begin() + NewIndex, this);
  for (TCustomToolDockBar* DockBar : FManager->FDockBars) DockBar->MovePanel(CurIndex, NewIndex);
  for (size_t I = 0; I < Configs.size(); ++I) Configs[I]->FIndex = static_cast<int32_t>(I);
  FManager->UpdateDockBars();
}

void TToolConfig::MakePendingForm() {
  if (!FFormPending) return;
  FFormPending = false;
  FToolClass->Create(this, nullptr);
  if (FForm != nullptr && FVisible) FForm->SetVisible(true);
}

void TToolConfig::SetDocked(bool Value) {
  if (Value == FDocked) return;
  FDocked = Value;
  // Docked, the floating window that was to come is not needed.
  FFormPending = false;
  if (Value) {
    delete FForm;
    FForm = nullptr;
  }
  FManager->UpdateDockBars();
  if (Value) return;
  try {
    FToolClass->Create(this, nullptr);
    FForm->SetVisible(FVisible);
  } catch (...) {
    // Without a floating window the tool stays docked: the dock bars make
    // their windows again.
    delete FForm;
    FForm = nullptr;
    FDocked = true;
    FManager->UpdateDockBars();
    throw;
  }
}

void TToolConfig::SetVisible(bool Value) {
  if (Value == FVisible) return;
  if (Value) MakePendingForm();
  if (FForm != nullptr) FForm->SetVisible(Value);
  FVisible = Value;
}

void TToolConfig::ShowInactive() {
  MakePendingForm();
  const TToolsNoActivateGuard Guard(FForm);
  Show();
}

void TToolConfig::SetOpacity(int32_t Value) {
  Value = ClampInteger(Value, ToolMinOpacity, ToolMaxOpacity);
  if (Value == FOpacity) return;
  FOpacity = Value;
  if (FForm != nullptr) FForm->UpdateOpacity();
}

void TToolConfig::SetFloatingBounds(const TRect& Value) {
  FFloatingDefault = false;
  if (Value == FFloatingBounds) return;
  FFloatingBounds = Value;
  if (FForm != nullptr) FForm->SetWindowBounds(Value);
}

void TToolConfig::SetFloatingFractions(float L, float T, float R, float B) {
  const std::vector<TRect> Areas = GetPlacementWorkAreas();
  const TRect Area = Areas.empty() ? TRect{} : Areas.front();
  const double W = int64_t{Area.Right} - Area.Left, H = int64_t{Area.Bottom} - Area.Top;
  const int64_t X0 = Area.Left, Y0 = Area.Top;
  SetFloatingBounds(TRect{ToolsClampToInt32(X0 + ToolsRoundEven(W * L)), ToolsClampToInt32(Y0 + ToolsRoundEven(H * T)),
                          ToolsClampToInt32(X0 + ToolsRoundEven(W * R)),
                          ToolsClampToInt32(Y0 + int64_t{ToolsRoundEven(H * B)} - ScaleDpiValue(2))});
  FFloatingDefault = true;
}

TRect ToolWindowOpeningBounds(const TRect& Asked, TSize Designed, bool Default, const std::vector<TRect>& WorkAreas) {
  const int64_t Width = int64_t{Asked.Right} - Asked.Left, Height = int64_t{Asked.Bottom} - Asked.Top;
  const int64_t NewWidth = Width <= 0 || (Default && Width < Designed.cx) ? Designed.cx : Width;
  const int64_t NewHeight = Height <= 0 || (Default && Height < Designed.cy) ? Designed.cy : Height;
  TRect R{Asked.Left, Asked.Top, ToolsClampToInt32(Asked.Left + NewWidth), ToolsClampToInt32(Asked.Top + NewHeight)};
  FitRectToWorkArea(R, WorkAreas);
  return R;
}

// --- TToolManager --------------------------------------------------------------------

TToolManager::TToolManager(TComponent* Owner) : TComponent(Owner) {}

TToolManager::~TToolManager() {
  // A dock bar leaves the list in its SetManager; one that did not would
  // otherwise be asked again.
  while (!FDockBars.empty()) {
    TCustomToolDockBar* DockBar = FDockBars.back();
    DockBar->SetManager(nullptr);
    if (!FDockBars.empty() && FDockBars.back() == DockBar) FDockBars.pop_back();
  }
  DestroyComponents();
  FConfigs.clear();
}

TToolConfig* TToolManager::RegisterTool(const TToolFormClass* ToolClass, TToolStart Start) {
  return new TToolConfig(this, ToolClass, Start);
}

TToolConfig* TToolManager::ConfigByClass(const TToolFormClass* ToolClass) const {
  for (TToolConfig* Config : FConfigs)
    if (Config->GetToolClass()->SameClass(ToolClass)) return Config;
  throw Exception("Tool class not found");
}

TToolConfig* TToolManager::GetConfig(int32_t Index) const {
  if (Index < 0 || Index >= GetConfigCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FConfigs[static_cast<size_t>(Index)];
}

TCustomToolDockBar* TToolManager::GetDockBar(int32_t Index) const {
  if (Index < 0 || Index >= GetDockBarCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FDockBars[static_cast<size_t>(Index)];
}

void TToolManager::AddDockBar(TCustomToolDockBar* DockBar) {
  MakePendingForms();
  FDockBars.push_back(DockBar);
}

bool TToolManager::MakePendingForm() {
  for (TToolConfig* Config : FConfigs)
    if (Config->HasPendingForm()) {
      Config->MakePendingForm();
      return true;
    }
  return false;
}

void TToolManager::MakePendingForms() {
  while (MakePendingForm()) {
  }
}

void TToolManager::RemoveDockBar(TCustomToolDockBar* DockBar) {
  const auto Found = std::find(FDockBars.begin(), FDockBars.end(), DockBar);
  if (Found != FDockBars.end()) FDockBars.erase(Found);
}

bool TToolManager::IsShortCut(uint16_t ShortCut) {
  MakePendingForms();
  for (TToolConfig* Config : FConfigs)
    if (Config->GetForm() != nullptr && Config->GetForm()->IsShortCut(ShortCut)) return true;
  return false;
}

void TToolManager::ShowFloatingTools(bool Show) {
  for (TToolConfig* Config : FConfigs) {
    TToolForm* Form = Config->GetForm();
    if (Form == nullptr) continue;
    const TToolsNoActivateGuard Guard(Form);
    Form->SetVisible(Show && Config->GetVisible());
  }
}

void TToolManager::UpdateDockBars() {
  // A copy: a dock bar may leave the manager while it updates.
  const std::vector<TCustomToolDockBar*> DockBars = FDockBars;
  for (TCustomToolDockBar* DockBar : DockBars)
    if (std::find(FDockBars.begin(), FDockBars.end(), DockBar) != FDockBars.end()) DockBar->UpdatePanels();
}

void TToolManager::SerializeLayout(TStructuredSerializer* Serializer) {
  // Visiting order is the index order before anything moves.
  const std::vector<TToolConfig*> Visited = FConfigs;
  std::vector<int32_t> StoredIndex(Visited.size(), -1);
  for (size_t I = 0; I < Visited.size(); ++I) {
    TToolLayoutItem Item(Visited[I], StoredIndex[I]);
    Serializer->SerializeObject(Visited[I]->GetToolClass()->ClassName(),
                                TSerializeMethod(&Item, &TToolLayoutItem::Serialize));
  }
  for (int32_t Position = 0; Position < GetConfigCount(); ++Position) {
    const auto Named = std::find(StoredIndex.begin(), StoredIndex.end(), Position);
    if (Named == StoredIndex.end()) continue;
    TToolConfig* Config = Visited[static_cast<size_t>(Named - StoredIndex.begin())];
    if (Config->GetIndex() != Position) Config->SetIndex(Position);
  }
}
