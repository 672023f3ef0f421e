#pragma once
// The tool-window framework: the tool manager, one configuration per
// registered tool window class, and the base class of the tool windows.
//
// Each registered tool has exactly one TToolConfig, which outlives the tool's
// windows: a tool either floats as a window of its own (the config's Form,
// owned by the config) or is docked as a panel in the dock bar of every
// document window (controls/AdvBars.h), whose panels own their docked
// windows. Invariants after every operation: the config at position i of the
// manager's list has Index i; Form is nullptr exactly while Docked is true.
//
// The dock bars and their panels build on the manager (controls/AdvBars.h),
// so this unit sees them only through the abstract bases declared here
// (TCustomToolDockBar, TCustomToolPanel), which TAdvDockBar and TToolPanel
// derive from.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "controls/AdvCtrlsPanels.h"
#include "general/Serializers.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

class TToolManager;
class TToolConfig;
class TToolForm;
class TCustomToolPanel;

// How a registered tool starts: floating with its (hidden) window made at
// once, docked, or floating with its window made later.
enum TToolStart : uint8_t { tsFloating, tsDocked, tsFloatingLater };

// The class reference of a tool window class: the class and its virtual
// constructor. There is one record per class (ToolFormClass<T>()); classes
// are the same exactly when their types are (a subclass is another class).
struct TToolFormClass {
  const std::type_info* Type;
  // A window of the class for Config: docked in Panel, or floating when
  // Panel is nullptr (TToolForm's constructor says who owns it).
  TToolForm* (*Create)(TToolConfig* Config, TCustomToolPanel* Panel);

  // The class's name without namespace ("TNetworkToolForm"): the name of
  // the tool's sub-section in the "Tools" settings section.
  std::string ClassName() const;
  bool SameClass(const TToolFormClass* Other) const {
    return Other != nullptr && (Other == this || *Other->Type == *Type);
  }
};

// The dock bar as the tool manager sees it. TAdvDockBar (controls/AdvBars.h)
// is the implementation. A scrolling control with a canvas: the framework's
// owner-drawn views take no child views, and the bar holds its panels (and
// they their docked windows).
class TCustomToolDockBar : public TAdvScrollControl {
public:
  explicit TCustomToolDockBar(TComponent* Owner) : TAdvScrollControl(Owner) {}
  // Leaves the former manager (its RemoveDockBar), joins the new one (its
  // AddDockBar) with one panel per config; nullptr detaches.
  virtual void SetManager(TToolManager* Value) = 0;
  // Each panel makes or frees its docked window as its tool is docked or
  // not, then the bar lays its panels out.
  virtual void UpdatePanels() = 0;
  // Moves the panel at CurIndex to NewIndex, as TToolConfig::SetIndex moves
  // configs (the panels stay in config order).
  virtual void MovePanel(int32_t CurIndex, int32_t NewIndex) = 0;

  // What a tool window's drag docking asks of a bar: its panels in config
  // order, the width it has when not rolled up, the width of its grip, and
  // whether it takes the window (OnCanDock).
  virtual int32_t GetToolPanelCount() const = 0;
  virtual TCustomToolPanel* GetToolPanel(int32_t Index) const = 0;
  virtual int32_t GetDockWidth() const = 0;
  virtual int32_t GetGripWidth() const = 0;
  virtual bool DoCanDock(TToolForm* ToolForm) = 0;
};

// A dock bar's panel as a tool window sees it: the docked window's owner and
// parent. TToolPanel (controls/AdvBars.h) is the implementation.
class TCustomToolPanel : public TAdvScrollControl {
public:
  TCustomToolPanel(TComponent* Owner, TToolConfig* Config) : TAdvScrollControl(Owner), FConfig(Config) {}
  // Frees the docked window while the whole panel still exists.
  ~TCustomToolPanel() override;
  TToolConfig* GetConfig() const { return FConfig; }
  // The docked window; nullptr while the tool is not docked.
  TToolForm* GetForm() const { return FForm; }
  // The docked window was closed: it is hidden and the panel no longer
  // shows it expanded.
  virtual void FormClosed() = 0;
  // The docked window's caption changed: the caption strip shows it.
  virtual void FormCaptionChanged() = 0;

private:
  friend class TToolForm;
  TToolConfig* FConfig;
  TToolForm* FForm = nullptr;
};

// The size a tool window needs in a dock bar's panel, after its
// OnConstrainedResize had the chance to change the constraints: width = the
// minimum width constraint + 2, height = max(minimum height constraint, 32)
// + 2 + 22 (frame and caption). Without a window (nullptr) 0 and 22.
TSize GetFormMinSize(TCustomForm* Form);

// The own move tracking of a tool window: a press on its title bar or panel
// caption starts it, a move past the drag threshold makes it a move.
enum TToolFormStatus : uint8_t { tsIdle, tsStartMove, tsMoving };

// The dock request a tool window posts to itself (TToolForm's
// WM_TOOLDOCKREQUEST), handled after the mouse event that asked for it:
// WParam one of these, LParam (with
// dqFloatAndMove) the grab offset, packed as a mouse message's point
// (PointToLParam, platform/vcl/MessagesInput.h).
enum : uint32_t { dqFloat = 0, dqDock = 1, dqFloatAndMove = 2 };

class TDragOverlay;

// The base class of every tool window. A floating window (no panel) is owned
// by its config, is the config's Form and stays on top of the document
// windows; a docked window is owned by its panel, is the panel's Form and a
// child of it. Made only through the class's virtual constructor
// (TToolFormClass::Create, i.e. CreateToolForm<T>).
class TToolForm : public TForm {
public:
  TToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // Leaves the config's (or panel's) Form.
  ~TToolForm() override;

  TToolConfig* GetConfig() const { return FConfig; }
  TCustomToolPanel* GetPanel() const { return FPanel; }
  // While set, a window that becomes visible runs its OnShow and shows
  // without taking the activation from the active window.
  bool GetNoActivate() const { return FNoActivate; }
  void SetNoActivate(bool Value) { FNoActivate = Value; }
  // Alpha blending on exactly while the config's Opacity is below 255, with
  // the opacity as the blend value.
  void UpdateOpacity();
  // The bounds rectangle of a floating window: its frame in screen
  // coordinates, the content within the size constraints (an inverted or
  // too small rectangle gives the minimum size). Without a window of its
  // own (no display, or docked) the form's bounds.
  void SetWindowBounds(const TRect& Value);

  // The inherited construction, then KeyPreview on; a docked window becomes
  // a child of its panel.
  void Construct() override;
  // A floating window takes the config's floating bounds (remembered before
  // the inherited step, whose OnCreate may move the window; the empty
  // rectangle of a config that was never placed leaves the window's own
  // size) and opacity; a config whose docked Height is still 0 gets the
  // caption, the window, the splitter and the frame (22 + height + 4 + 2).
  void AfterConstruction() override;

  // A docked window hides (and its panel collapses); a floating window is
  // released, which for a tool window means the config's Hide: the window
  // stays the config's Form and is shown again later.
  void Release() override;

  // --- own move tracking and drag docking
  TToolFormStatus GetStatus() const { return FStatus; }
  // Starts tracking a move from Cursor (screen): DragStart := Cursor,
  // DragOrigin := the panel's client origin (docked) or the window's
  // top-left (floating); the window captures the mouse. Without a point the
  // pointer's position.
  void StartMove(const TPoint& Cursor);
  void StartMove() { StartMove(GetCursorPositionForMove()); }
  // The pointer moved to / was released at Cursor (screen) while tracking.
  void TrackMove(const TPoint& Cursor);
  void TrackRelease(const TPoint& Cursor);
  // The target of a move with the pointer at Cursor: the first dock bar of
  // the window under the cursor that takes this window (DragDocking,
  // DragDockBar, DragPanel: the panel to insert before, nullptr for after
  // the last docked one; DragRect: the previewed rectangle), else the
  // floating rectangle at DragOrigin + (Cursor - DragStart) with the size of
  // the config's FloatingBounds.
  void ComputeDragTarget(const TPoint& Cursor);
  // Shows the target (overlay, floating bounds) while moving; at the drop
  // docks or floats the tool through the dock request.
  void ApplyDragTarget();
  bool GetDragDocking() const { return FDragDocking; }
  TCustomToolDockBar* GetDragDockBar() const { return FDragDockBar; }
  TCustomToolPanel* GetDragPanel() const { return FDragPanel; }
  const TRect& GetDragRect() const { return FDragRect; }
  TPoint GetDragStart() const { return FDragStart; }
  TPoint GetDragOrigin() const { return FDragOrigin; }
  TDragOverlay* GetOverlay() const { return FOverlay; }

  void WndProc(TMessage& Message) override;

protected:
  // Nothing here: AfterConstruction fits the minimum width once the
  // definition's constraints are window sizes.
  void FitMinWidthToTabs() override;
  void VisibleChanged() override;
  void DoClose(TCloseAction& Action) override;
  // Command + "=" (0xBB) / Command + "-" (0xBD): the opacity up / down by 16.
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  // A floating window stores its frame as the config's FloatingBounds.
  void Resize() override;

private:
  // The dock request's own number, above the program messages that tool
  // windows post to themselves (WM_APP + n: the Messages, Render and
  // Network tools' deferred rebuilds), so that none of those is taken for
  // a dock request.
  static constexpr uint32_t WM_TOOLDOCKREQUEST = WM_APP + 0x100;
  static_assert(WM_TOOLDOCKREQUEST > WM_APP + 0xB && WM_TOOLDOCKREQUEST < CM_BASE,
                "a program message above the windows' own");
  static TPoint GetCursorPositionForMove();
  void CaptionChanged(TObject* Sender);
  // The dock request: nothing may touch this window after the config's
  // SetDocked.
  void HandleDockRequest(uint32_t Kind, LPARAM Offset);
  void FreeOverlay();
  // The screen rectangle of the window: its frame when floating.
  TRect GetScreenBounds() const;
  void PostDockRequest(uint32_t Kind, LPARAM Offset);
  TToolConfig* FConfig;
  TCustomToolPanel* FPanel;
  bool FNoActivate = false;
  // Set once construction is over: resizes before it are the loading's.
  bool FConstructed = false;
  // Set while the config's bounds are applied: the stored rectangle is the
  // one asked for, not the one the constraints made of it.
  bool FApplyingBounds = false;
  TToolFormStatus FStatus = tsIdle;
  TPoint FDragStart, FDragOrigin;
  // The last point the tracking saw: where a dock request continues.
  TPoint FLastCursor;
  bool FDragDocking = false;
  TCustomToolDockBar* FDragDockBar = nullptr;
  TCustomToolPanel* FDragPanel = nullptr;
  TRect FDragRect;
  // A docked tool's float-and-move request is posted and not yet handled;
  // the button came up meanwhile.
  bool FFloatRequested = false;
  bool FFloatReleased = false;
  TDragOverlay* FOverlay = nullptr;
};

// The translucent preview of a dock target: a borderless, stay-on-top
// window at alpha 128 filled with the highlight colour, shown without
// activation.
class TDragOverlay : public TCustomForm {
public:
  explicit TDragOverlay(TComponent* Owner);
  // Shows the overlay at R (screen) without activating it.
  void ShowAt(const TRect& R);

private:
  TShape* FShape;
};

// The virtual constructor of T: constructs it and builds it (Construct,
// AfterConstruction); a failure frees the half-built window again.
template <class T>
TToolForm* CreateToolForm(TToolConfig* Config, TCustomToolPanel* Panel) {
  T* Form = new T(Config, Panel);
  try {
    Form->Construct();
    Form->AfterConstruction();
  } catch (...) {
    delete Form;
    throw;
  }
  return Form;
}

// The class reference of T (TToolFormClass of the design).
template <class T>
const TToolFormClass* ToolFormClass() {
  static_assert(std::is_base_of_v<TToolForm, T>, "a tool window class derives from TToolForm");
  static const TToolFormClass Class{&typeid(T), &CreateToolForm<T>};
  return &Class;
}

class TToolConfig : public TComponent {
public:
  // Joins the manager (owner) at the end of its configs and makes the
  // floating window; Visible is that window's visibility. Started docked,
  // it makes none (hidden; the dock bars' panels make the docked windows):
  // as registering and then docking it, without building a window only to
  // free it. Started floating later, the hidden floating window is pending:
  // made when first needed (shown, asked for its shortcuts, measured by a
  // dock bar that joins the manager) or by MakePendingForm.
  TToolConfig(TToolManager* Manager, const TToolFormClass* ToolClass, TToolStart Start = tsFloating);
  ~TToolConfig() override;

  TToolManager* GetManager() const { return FManager; }
  const TToolFormClass* GetToolClass() const { return FToolClass; }
  // The floating window; nullptr while docked or pending.
  TToolForm* GetForm() const { return FForm; }
  bool HasPendingForm() const { return FFormPending; }
  // Makes the pending floating window (hidden, or as Visible says); nothing
  // when none is pending.
  void MakePendingForm();

  int32_t GetIndex() const { return FIndex; }
  // Moves the config to NewIndex (EListError outside the list), every dock
  // bar's panel alike, renumbers the configs and updates the dock bars.
  void SetIndex(int32_t NewIndex);

  bool GetDocked() const { return FDocked; }
  // Docking frees the floating window; floating makes a new one with the
  // stored bounds and visibility. Either way the dock bars update.
  void SetDocked(bool Value);

  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Show without taking the activation.
  void ShowInactive();

  int32_t GetOpacity() const { return FOpacity; }
  // Clamped to 31..255.
  void SetOpacity(int32_t Value);

  // Screen pixels; stored as given (also an inverted rectangle, which the
  // window takes at its minimum size).
  const TRect& GetFloatingBounds() const { return FFloatingBounds; }
  void SetFloatingBounds(const TRect& Value);
  // The floating bounds as fractions of the primary monitor's work area
  // (left X0, top Y0, width W, height H): W·L, H·T, W·R, H·B − 2, each
  // rounded to the nearest integer with ties to even, moved by (X0, Y0).
  void SetFloatingFractions(float L, float T, float R, float B);

  // Whether the floating bounds are still the default layout's (set by
  // SetFloatingFractions, not since by SetFloatingBounds).
  bool GetFloatingDefault() const { return FFloatingDefault; }

  // The docked panel's height; no layout.
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t Value) { FHeight = Value; }

private:
  friend class TToolForm;
  friend class TToolManager;
  TToolManager* FManager;
  const TToolFormClass* FToolClass;
  TToolForm* FForm = nullptr;
  int32_t FIndex = 0;
  bool FDocked = false;
  bool FFormPending = false;
  TRect FFloatingBounds;
  bool FFloatingDefault = false;
  int32_t FOpacity = 255;
  bool FVisible = false;
  int32_t FHeight = 0;
};

// The frame a floating tool window opens with. Asked is its floating
// bounds; Designed the frame its definition lays its controls out for. A
// side of Asked that is not positive takes the designed length (the default
// layout may leave a height to the window); so does a side shorter than the
// designed one while Asked is the default layout's (fractions of a small
// work area would cut the window's lower rows), the top-left corner kept.
// The frame then lies inside the work area nearest to it, clipped to it
// when larger (FitRectToWorkArea); without work areas it stays where it is.
TRect ToolWindowOpeningBounds(const TRect& Asked, TSize Designed, bool Default, const std::vector<TRect>& WorkAreas);

class TToolManager : public TComponent {
public:
  explicit TToolManager(TComponent* Owner);
  // Detaches the dock bars, the last first, then frees the configs.
  ~TToolManager() override;

  // A config for ToolClass at the end (registration order is index order),
  // started as Start says (TToolConfig's constructor).
  TToolConfig* RegisterTool(const TToolFormClass* ToolClass, TToolStart Start = tsFloating);
  template <class T>
  TToolConfig* RegisterTool() {
    return RegisterTool(ToolFormClass<T>());
  }
  // The config of exactly ToolClass (not of a class it derives from);
  // Exception "Tool class not found" when there is none.
  TToolConfig* ConfigByClass(const TToolFormClass* ToolClass) const;
  template <class T>
  TToolConfig* ConfigByClass() const {
    return ConfigByClass(ToolFormClass<T>());
  }

  // EListError "List index out of bounds (%d)" outside the lists.
  TToolConfig* GetConfig(int32_t Index) const;
  int32_t GetConfigCount() const { return static_cast<int32_t>(FConfigs.size()); }
  // The attached dock bars in attachment order.
  TCustomToolDockBar* GetDockBar(int32_t Index) const;
  int32_t GetDockBarCount() const { return static_cast<int32_t>(FDockBars.size()); }
  // Called only by a dock bar's SetManager. The pending floating windows
  // are made first: a bar measures every tool's window.
  void AddDockBar(TCustomToolDockBar* DockBar);
  void RemoveDockBar(TCustomToolDockBar* DockBar);

  // Asks each floating window in index order (the pending ones made first);
  // true on the first that takes the shortcut.
  bool IsShortCut(uint16_t ShortCut);
  // Makes the first pending floating window in index order; false when none
  // was pending.
  bool MakePendingForm();
  void MakePendingForms();
  // Each floating window becomes visible when Show and its tool is Visible,
  // hidden otherwise, never taking the activation.
  void ShowFloatingTools(bool Show);
  // UpdatePanels of every dock bar in list order.
  void UpdateDockBars();

  // The tool layout through the serializer of the "Tools" section (reads or
  // writes, as the serializer does): one sub-section per config in index
  // order, named after its tool class, with "Index", "Height", "Opacity",
  // "FloatingLeft", "FloatingTop" (integers), "FloatingWidth",
  // "FloatingHeight" (pixels), "Docked" and "Visible", each with the current
  // value as default. A floating rectangle that was read (one that differs
  // from the current bounds) is fitted to the nearest work area; then the
  // bounds, Docked and Visible are applied in that order. Afterwards, for
  // each position i, the config of the first sub-section whose "Index" is i
  // moves to i; positions no sub-section names stay as they are.
  void SerializeLayout(TStructuredSerializer* Serializer);

private:
  friend class TToolConfig;
  std::vector<TCustomToolDockBar*> FDockBars;  // not owned
  std::vector<TToolConfig*> FConfigs;          // owned as components
};
