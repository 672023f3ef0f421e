#pragma once
// Dock bars and tool panels: every document window has one TAdvDockBar
// along its right-hand side, which shows one TToolPanel per registered tool
// (controls/AdvTools.h) stacked in config order; a panel is visible only
// while its tool is docked and then holds the tool's docked window below a
// 22-pixel caption. The user opens and closes panels (the caption's button,
// a double click on the caption), drags the splitter strip between two
// expanded panels, drags the bar's grip to change its width or roll it up to
// a thin strip, and drags a caption to move or undock the tool (the move
// itself is the tool window's, controls/AdvTools.h).
//
// Panels remember the user's wish (Open) apart from what the layout could
// give (Expanded): when the bar is too short, the least recently opened
// panels are collapsed first (RecentPanels).
//
// Pixel sizes are design pixels (ScaleDpiValue). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvTools.h"
#include "general/Serializers.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

class TToolPanel;

using TCanDockEvent = TMethod<void(TObject* Sender, TToolForm* ToolForm, bool& Accept)>;
// X, Y: the cursor's screen position.
using TPopupEvent = TMethod<void(TObject* Sender, int32_t X, int32_t Y)>;

// The bitmap resource Name (its "_2x" variant when there is one, at scale
// 2), loaded while the application's effective appearance is current, with
// black, grey (128), silver (192) and white replaced by the button text,
// shadow, face and highlight colours; other colours stay. EResNotFound for
// a missing resource (the appearance is restored all the same).
std::unique_ptr<TBitmap> LoadThemedGlyph(const std::string& Name);
// Button's glyph from LoadThemedGlyph(Name).
void AssignButtonGlyph(TSpeedButton* Button, const std::string& Name);

class TAdvDockBar : public TCustomToolDockBar {
public:
  // No manager, no panels, 240 pixels wide (DockWidth 240), double-buffered.
  explicit TAdvDockBar(TComponent* Owner);
  // Detaches from the manager (SetManager with nullptr).
  ~TAdvDockBar() override;

  TToolManager* GetManager() const { return FManager; }
  // Nothing when unchanged. Leaves the former manager and frees the panels;
  // with a new manager joins it, makes one panel per config in config order
  // and, unless loading, updates the panels.
  void SetManager(TToolManager* Value) override;
  // Each panel makes or frees its docked window (UpdateForm); MinWidth
  // follows the widest panel; the panels are laid out; a visible bar
  // narrower than MinWidth grows leftwards.
  void UpdatePanels() override;
  // A list move of the panel at CurIndex to NewIndex (of Panels; the order
  // of RecentPanels is the user's and stays). Indices outside the panels
  // move nothing.
  void MovePanel(int32_t CurIndex, int32_t NewIndex) override;

  // EListError "List index out of bounds (%d)" outside the panels.
  TToolPanel* GetPanel(int32_t Index) const;
  int32_t GetPanelCount() const { return static_cast<int32_t>(FPanels.size()); }
  int32_t GetToolPanelCount() const override { return GetPanelCount(); }
  TCustomToolPanel* GetToolPanel(int32_t Index) const override;
  // -1 when Panel is not one of this bar's.
  int32_t IndexOfPanel(const TToolPanel* Panel) const;
  // The panel of exactly ToolClass; Exception "Tool class not found" when
  // none has it.
  TToolPanel* PanelByClass(const TToolFormClass* ToolClass) const;
  // Least recently opened first.
  const std::vector<TToolPanel*>& GetRecentPanels() const { return FRecentPanels; }
  // Asks each panel's docked window in panel order; true on the first that
  // takes the shortcut.
  bool IsShortCut(uint16_t ShortCut);

  // The bar's document window is the active window (the captions' tint).
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  // The width when not rolled up; at least MinWidth.
  int32_t GetDockWidth() const override { return FDockWidth; }
  void SetDockWidth(int32_t Value);
  // The widest panel minimum + grip width + 2.
  int32_t GetMinWidth() const { return FMinWidth; }
  bool GetRolledUp() const { return FRolledUp; }
  void SetRolledUp(bool Value);
  // Only the 9-pixel grip shows.
  void RollUp();
  void Unroll();
  // 9 pixels when rolled up, else 5.
  int32_t GetGripWidth() const override;
  // (grip width, 0, DockWidth, Height).
  TRect GetPanelArea() const;

  // Accept starts true; OnCanDock may refuse.
  bool DoCanDock(TToolForm* ToolForm) override;
  void DoChange();
  // OnPopup at the cursor's screen position.
  void DoPopup();

  // Places the docked panels top to bottom (see the unit comment): open
  // panels get their stored heights, the least recently opened collapse
  // while the minimum heights exceed the bar, the excess is taken evenly
  // (rounded up; the last expanded panel takes the remainder), spare height
  // is spread. Without a docked tool the bar's width is 0, else DockWidth.
  // Guarded against re-entry; nothing while rolled up.
  void LayoutPanels();
  // The splitter below the panel at Index dragged by Delta (negative up):
  // the expanded panels on the shrinking side give what they can above
  // their minimum heights, the first expanded panel on the other side takes
  // it. Answers the movement that happened.
  int32_t ResizePanel(TToolPanel* Panel, int32_t Delta);
  // The grip dragged to X (bar coordinates; the drag began at GripStartX):
  // rolled up beyond half the minimum width from the parent's right edge,
  // else the left edge moves within 64 .. parent client width - MinWidth
  // (the upper bound winning when they cross) and the right edge stays.
  void ResizeFromGrip(int32_t X);
  void SetGripStartX(int32_t X) { FGripStartX = X; }

  TCanDockEvent OnCanDock;
  TNotifyEvent OnChange;
  TPopupEvent OnPopup;

protected:
  void Loaded() override;
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

private:
  friend class TToolPanel;
  void FreePanels();
  TToolManager* FManager = nullptr;
  // The panels are owned by the bar (as components) and freed by FreePanels.
  std::vector<TToolPanel*> FPanels;
  std::vector<TToolPanel*> FRecentPanels;
  int32_t FDockWidth = 240;
  int32_t FMinWidth = 0;
  bool FActive = false;
  bool FRolledUp = false;
  bool FInLayout = false;
  bool FGripResizing = false;
  int32_t FGripStartX = 0;
  int32_t FLastWidth = 0, FLastHeight = 0;
};

// The open/close button of a panel's caption.
class TCaptionButton : public TSpeedButton {
public:
  using TSpeedButton::TSpeedButton;
};

class TToolPanel : public TCustomToolPanel {
public:
  // A child of DockBar, 22 pixels high, at the end of its Panels and
  // RecentPanels, with its caption button.
  TToolPanel(TAdvDockBar* DockBar, TToolConfig* Config);
  // Leaves the bar's lists.
  ~TToolPanel() override;

  TAdvDockBar* GetDockBar() const { return FDockBar; }
  TCaptionButton* GetCaptionButton() const { return FCaptionButton; }
  // The user wants the tool open. Docked, the wish survives the window's
  // own close (the next layout shows it again); floating, the window is the
  // tool, and closing it by its title bar closes the tool (the config's
  // Visible), so that a command that toggles the tool opens it again.
  bool GetOpen() const;
  // The docked window shows below the caption.
  bool GetExpanded() const { return FExpanded; }

  // Frees the docked window when the tool is not docked; makes one through
  // the tool class's virtual constructor when it is docked and the panel
  // has none (collapsed, Open from the config's Visible, expanded when
  // open). The panel is visible exactly while the tool is docked (and the
  // bar not rolled up).
  virtual void UpdateForm();
  // Opens or closes the tool: Open, the config's Visible, the panel last in
  // RecentPanels, expanded or collapsed; opening unrolls the bar (docked)
  // or brings the floating window to the front.
  void SetToolVisible(bool Value);
  void SetExpanded(bool Value);
  void Expand();
  void Collapse();
  void UpdateCaptionButton();
  void RelayoutDockBar();
  // Expanded, and a later docked panel is expanded too (the splitter strip).
  bool HasExpandedBelow() const;
  bool IsOnCaption(int32_t X, int32_t Y) const;
  bool IsOnSplitter(int32_t X, int32_t Y) const;
  // Expanded: the docked window's GetFormMinSize height, + 4 with the
  // splitter strip; collapsed: 22.
  int32_t GetMinHeight(bool Expanded) const;
  int32_t GetCurrentMinHeight() const { return GetMinHeight(FExpanded); }
  // GetFormMinSize width of the docked window, or of the floating window
  // when the panel has none.
  int32_t GetMinWidth() const;
  // The docked window at (1, 23, Width - 2, Height - 24), 4 less in height
  // above a splitter strip.
  void PositionForm();
  // The splitter dragged to Y (panel coordinates).
  void DragSplitter(int32_t Y);

  void FormClosed() override;
  void FormCaptionChanged() override;

protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

private:
  void CaptionButtonClick(TObject* Sender);
  void PlaceCaptionButton();
  TAdvDockBar* FDockBar;
  TCaptionButton* FCaptionButton = nullptr;
  TFont FCaptionFont;
  bool FOpen = false;
  bool FExpanded = false;
  bool FSplitterDragging = false;
  int32_t FSplitterStartY = 0;
  int32_t FLastWidth = 0, FLastHeight = 0;
};

// --- roll-up bars and tool bars ------------------------------------------------------

enum TGripStyle : uint8_t { gsVertical, gsHorizontal };

// The grip at the left edge of a TAdvBar: flat, opaque, sized by its glyph
// ("AdvBars_GripVer" / "AdvBars_GripHor" through LoadThemedGlyph): glyph
// width + 2 by glyph height + 2 (vertical) or + 3 (horizontal).
class TGripButton : public TSpeedButton {
public:
  // gsVertical.
  explicit TGripButton(TComponent* Owner = nullptr);
  TGripStyle GetGripStyle() const { return FGripStyle; }
  void SetGripStyle(TGripStyle Value);

private:
  void UpdateGlyph();
  TGripStyle FGripStyle = gsVertical;
};

// A section that rolls up to a strip as high as its grip (only the grip
// shows, with the caption beside it) and down again to the height it had.
// Aligned children share the client area right of the grip. (A scrolling
// control with a canvas whose range is its size: it draws and holds
// windowed children.)
class TAdvBar : public TAdvScrollControl {
public:
  // The grip at (0, 0) toggles the bar; colour clNone.
  explicit TAdvBar(TComponent* Owner = nullptr);

  TGripButton* GetGrip() const { return FGrip; }
  const std::string& GetCaption() const { return FCaption; }
  // Updates the grip's hint; repaints.
  void SetCaption(const std::string& Value);
  bool GetRolledUp() const { return FRolledUp; }
  // RollUp or Unroll; only stored while designing.
  void SetRolledUp(bool Value);
  bool GetShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  // The grip's ShowHint.
  bool GetShowGripHint() const;
  void SetShowGripHint(bool Value);
  // The height before the last roll-up.
  int32_t GetSavedHeight() const { return FSavedHeight; }

  // Nothing when rolled up. Hides every child but the grip; the client
  // height becomes the grip's height.
  void RollUp();
  // Nothing when not rolled up. Shows every child; the saved height again.
  void Unroll();
  void ToggleRolledUp();
  // "Hide" or "Show" (rolled up), then " " and the caption when there is
  // one, then "|".
  void UpdateGripHint();

  void AlignControls(TControl* Control, TRect& Rect) override;

  // Before and after rolling up or down.
  TNotifyEvent OnRollChanging;
  TNotifyEvent OnRollChange;

protected:
  // A bar loaded rolled up shows only its grip.
  void Loaded() override;
  // The caption beside the grip while rolled up (ShowCaption).
  void Paint() override;
  void Resize() override;

private:
  void GripClick(TObject* Sender);
  void HideChildren();
  TGripButton* FGrip;
  std::string FCaption;
  bool FRolledUp = false;
  bool FShowCaption = true;
  int32_t FSavedHeight = 0;
};

enum TAdvToolBarStyle : uint8_t { tbsSmallIcons, tbsLargeIconsWithText };

class TAdvToolBar;

// One labelled group of a tool bar: the label, a separator bevel the bar
// owns, and the group's other controls (sorted by Left, not owned).
class TAdvToolBarItem : public TObject {
public:
  // The separator is a left-line bevel, child of ToolBar, hidden (the bar
  // leaves its controls where the form placed them). Visible: the label's.
  TAdvToolBarItem(TAdvToolBar* ToolBar, TLabel* ItemLabel);
  TAdvToolBarItem(const TAdvToolBarItem&) = delete;
  TAdvToolBarItem& operator=(const TAdvToolBarItem&) = delete;

  TLabel* GetItemLabel() const { return FItemLabel; }
  TBevel* GetSeparator() const { return FSeparator; }
  const std::vector<TControl*>& GetItemControls() const { return FItemControls; }
  bool GetHasSeparator() const { return FHasSeparator; }
  void SetHasSeparator(bool Value) { FHasSeparator = Value; }
  bool GetVisible() const { return FVisible; }
  // The item's one speed button (of the class library's or the program's
  // own), whose caption the label is; nullptr for an item of several
  // controls or of one that is no speed button.
  TControl* GetCaptionedButton() const;
  // Appends and keeps the controls sorted by Left (stable).
  void AddControl(TControl* Control);
  // "Visible" through the tool bar's SetItemVisible.
  void SerializeSettings(TSettingSerializer* Serializer);

private:
  friend class TAdvToolBar;
  TAdvToolBar* FToolBar;
  TLabel* FItemLabel;
  TBevel* FSeparator;
  std::vector<TControl*> FItemControls;
  bool FHasSeparator = false;
  bool FVisible;
};

// The tool bar panel of a document window: after loading, its labels name
// groups of the controls below them (items); its popup menu hides or shows
// items and switches the style; the choice is kept in the settings. On
// this platform the style and item flags are stored, serialized and
// reported (OnChange) only: the controls stay where the form put them.
class TAdvToolBar : public TAdvPanel {
public:
  // tbsLargeIconsWithText; its own popup menu.
  explicit TAdvToolBar(TComponent* Owner = nullptr);
  ~TAdvToolBar() override;

  TAdvImageList* GetLargeImages() const { return FLargeImages; }
  void SetLargeImages(TAdvImageList* Value) { FLargeImages = Value; }
  TAdvImageList* GetSmallImages() const { return FSmallImages; }
  void SetSmallImages(TAdvImageList* Value) { FSmallImages = Value; }
  TAdvToolBarStyle GetStyle() const { return FStyle; }
  // When changed: stored, ArrangeItems, DoChange (only stored while
  // designing).
  void SetStyle(TAdvToolBarStyle Value);
  TPopupMenu* GetToolBarMenu() const { return FToolBarMenu; }
  bool GetUpdating() const { return FUpdating; }

  int32_t GetItemCount() const { return static_cast<int32_t>(FItems.size()); }
  // EListError outside the items.
  TAdvToolBarItem* GetItem(int32_t Index) const;
  // When changed: stored, ItemsChanged.
  void SetItemVisible(TAdvToolBarItem* Item, bool Value);
  // Unless the settings are being serialized: ArrangeItems, DoChange.
  void ItemsChanged();
  void DoChange();
  // The controls stay where the form definition placed them.
  void ArrangeItems() {}
  // A label's click: the button it is the caption of (GetCaptionedButton)
  // is clicked when it is enabled and shown, as a click on its picture is.
  void ItemLabelClick(TObject* Sender);
  // The menu's handler: a tag below the item count toggles that item,
  // count + 1 small icons, count + 2 large icons with text; the line
  // (tag = count) does nothing.
  void MenuItemClick(TObject* Sender);
  // Integer "Style" straight into Style, then each item's "Visible" under a
  // sub-section named by its label's caption; no OnChange. A stored style
  // outside the known styles leaves the style as it is.
  void SerializeSettings(TStructuredSerializer* Serializer);

  // (OnChange is the windowed control's: DoChange fires it.)

protected:
  // Builds the items from the labels and the menu (see the unit comment).
  void Loaded() override;
  // The panel, then the visible labels' captions in their bounds: a label
  // is a view of its own, which the panel's owner-drawn view cannot hold.
  void Paint() override;

private:
  void BuildItems();
  void BuildMenu();
  TAdvImageList* FLargeImages = nullptr;
  TAdvImageList* FSmallImages = nullptr;
  TAdvToolBarStyle FStyle = tbsLargeIconsWithText;
  TPopupMenu* FToolBarMenu;
  std::vector<std::unique_ptr<TAdvToolBarItem>> FItems;
  bool FUpdating = false;
};

// The class information of TGripButton, TAdvBar and TAdvToolBar (form
// loading); once at start-up, after the control set's own.
void RegisterAdvToolBarClasses();
