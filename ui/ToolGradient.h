#pragma once
// The "Gradient" tool window (module ToolGradient): three bars of curve
// editors (red, green, blue; hue, saturation, luminance; opacity) over the
// key panel and the rotation slider, a bar of numeric inputs for the
// selected nodes, and every gradient command in one menu. It edits the
// gradient of the active layer of the window's document; the gradient's own
// update brackets make the undo steps, and the window refreshes itself when
// the gradient reports a change.
//
// What the window shows and enables is a function of the gradient and the
// mask mode (GradientToolState), its layout a function of heights
// (GradientToolLayout), and its commands that touch files, the clipboard or
// dialogs are plain functions over a gradient, so tests reach them without
// a display. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fractal/FracGradient.h"
#include "ui/FormColor.h"
#include "ui/UiEyedropper.h"
#include "ui/UiFracManager.h"

class TAdvBar;
class TAdvBevel;
class TAdvColorBox;
class TAdvEdit;
class TAdvLabel;
class TAdvSpeedButton;
class TBrowseDragObject;
class TGradientCurve;
class TGradientKeyPanel;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TTrackBar;
class TUpDown;

// The curves of the window, in the order of the channels.
enum TGradientCurveType : uint8_t { gctRed, gctGreen, gctBlue, gctHue, gctSaturation, gctLuminance, gctOpacity };
constexpr int32_t GradientCurveTypeCount = gctOpacity + 1;

// --- what the window shows ---------------------------------------------------------

// The text of the middle curve of each colour bar.
std::string GradientCurveMessage(bool HasGradient, bool MaskMode, bool HasFractalWindow);

// "Gradient"; with a document " - " and its title, ", " and the caption of
// its active item, and " (Animating)" in animation mode.
std::string GradientToolCaption(bool HasDocument, const std::string& Title, const std::string& ItemCaption,
                                bool Animating);

// The list the commands act on: the colour list when it is active, else the
// opacity list.
TGradientItems* GradientActiveList(TGradient& Gradient);

// One row of label, edit and up-down.
struct TGradientInputState {
  bool LabelEnabled = false;
  bool Enabled = false;  // the edit and the up-down
  std::string Text;      // empty for none and mixed
};

// The inputs in the order rotation, position, opacity, red, green, blue,
// hue, saturation, luminance.
enum TGradientInput : uint8_t { giRotation, giPosition, giOpacity, giRed, giGreen, giBlue, giHue, giSaturation, giLuminance };
constexpr int32_t GradientInputCount = giLuminance + 1;

// Everything UpdateControls sets, from the gradient (nullptr: none) and the
// mask mode. Reading it makes the opacity list active in mask mode, as the
// window does whenever it updates.
struct TGradientToolState {
  std::array<TGradientInputState, GradientInputCount> Inputs;
  bool TrackEnabled = false;
  int32_t TrackPosition = 0;  // the wrapped rotation, -200..199
  bool SwatchEnabled = false;
  TColor SwatchColor = clBtnFace;
  int32_t SwatchOpacity = 255;
  // The menu's and buttons' states.
  bool WithGradient = false;  // open, save, copy..., insert, select all...
  bool AnySelected = false;   // delete and randomize colour
  bool ColorActive = false;   // bright, misty, adjust
  bool SelectColor = false;   // select colour and eyedropper
  bool Linked = false;        // LinkItem's check mark
  bool Smooth = false;        // SmoothCurvesItem's check mark
};
TGradientToolState GradientToolState(TGradient* Gradient, bool MaskMode);

// An input's text: an integer within Min .. Max (any integer where Min >
// Max), or nothing (no change is made then).
bool IsValidGradientInput(const std::string& Text, int32_t Min, int32_t Max);

// The rotation slider's keys: Page Up and Page Down, and Left and Right,
// exchanged; any other key as it is.
uint16_t GradientTrackBarKey(uint16_t Key);

// The cursor of a curve: the eyedropper's while it runs; else, where a click
// inserts (WantsInsert), the insert cursor off a node and the framework's
// no-drop cursor (the node would go) on one; else the default.
constexpr TCursor crGradientRemoveNode = -24;
TCursor GradientCurveCursor(bool Eyedropping, bool WantsInsert, int32_t Node);

// Whether a browser drag may drop on a curve: gradient files' entries, or
// whole files ending in ".map" (any case); at least one item.
bool GradientDragAcceptable(TObject* Source);

// --- layout --------------------------------------------------------------------------

// The heights the layout reads, and what it makes of them. Bars: RGB, HSL,
// opacity.
struct TGradientLayoutInput {
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  int32_t ControlBarHeight = 0;
  bool ControlBarExpanded = true;
  int32_t KeyPanelHeight = 0;
  bool KeyPanelVisible = true;
  std::array<bool, 3> Expanded{};
  // The heights of the bars as they are (a collapsed bar's strip).
  std::array<int32_t, 3> Heights{};
  // The widths of RPOPanel, RGBPanel, HSLPanel.
  std::array<int32_t, 3> PanelWidths{};
  // RotationTrackBar's height: the reserved space holds it (and the key
  // panel above it) with 3 below, whatever height the theme gives a slider.
  int32_t TrackBarHeight = 20;
};

struct TGradientLayout {
  // The room of the bars before the collapsed ones are taken off.
  int32_t Space = 0;
  std::array<TRect, 3> Bars;
  TRect KeyPanel;
  TRect TrackBar;
  TRect ControlBar;
  // Within their bars, in the order of TGradientCurveType.
  std::array<TRect, GradientCurveTypeCount> Curves;
  std::array<bool, 3> PanelVisible{};
};

// The reserved space between the bars and ControlBar: the key panel (when
// it shows), the slider and 3 below it.
int32_t GradientReservedSpace(const TGradientLayoutInput& Input);
TGradientLayout GradientToolLayout(const TGradientLayoutInput& Input);
// The smallest client height: the top of the first bar, the reserved space,
// ControlBar and per bar its strip when collapsed, else 3 x 32 (colour
// bars) or 32.
int32_t GradientMinClientHeight(const TGradientLayoutInput& Input);
// The client height after a bar rolled: the bars, the reserved space and
// ControlBar, but the full window (Frame high around its client) ending at
// least 16 above the work area's bottom (measured from the work area's
// top); WorkTop/WorkBottom the work area (none when empty).
int32_t GradientRolledClientHeight(const TGradientLayoutInput& Input, int32_t Frame, int32_t WorkTop,
                                   int32_t WorkBottom);

// --- commands over a gradient --------------------------------------------------------

// The colour dialog as Select Color runs it: it starts from Values with its
// opacity row as OpacityEnabled says, calls Preview with its values on every
// change while previewing and whenever its preview is switched, keeps Values
// current and answers whether OK closed it.
using TGradientColorDialogRun = std::function<bool(
    TColorDialogValues& Values, bool OpacityEnabled, const std::function<void(const TColorDialogValues&)>& Preview)>;
// Installs the run of the dialog (tests; an empty one restores the real
// dialog); answers the former one.
TGradientColorDialogRun SetGradientColorDialogRun(TGradientColorDialogRun Run);

// Select Color on the selected nodes: inside a preview of the gradient, the
// dialog from the selection's colour and opacity (0 for none or mixed);
// PreviewEnabled starts the dialog's preview switch and receives it again.
// On OK a change ends the preview as the step "Select Color", anything else
// cancels it (the gradient as before, no step). Answers whether it changed.
bool SelectGradientColor(TGradient& Gradient, bool& PreviewEnabled, const TGradientColorDialogRun& Run);

// Random colours for the selected colour nodes (colour list active) and
// random opacities for the selected opacity nodes (opacity list active).
void RandomizeGradientSelection(TGradient& Gradient);

// Opens an entry of a gradient file or a MAP palette (any case of ".map")
// inside one update "Open Gradient"; in mask mode the opacity list is made
// active after. An error closes the update first.
void LoadGradient(TGradient& Gradient, const std::string& FileName, const std::string& EntryName, bool MaskMode);
// Pastes gradient parameter text inside one update "Paste".
void PasteGradient(TGradient& Gradient, const std::string& Text, bool Animate, bool MaskMode);
// The clipboard text of the gradient's colour and/or opacity part, titled
// and named after Caption; animated values carry their keys only while the
// document animates (Animate).
std::string CopyGradientText(TGradient& Gradient, const std::string& Caption, bool Color, bool Opacity,
                             bool Animate);

// Saves the gradient as an entry of FileName titled Title under a unique
// form of EntryName. The new entry is written first; the other entries of
// the same title (without case) are deleted only after that write
// succeeded, so a failed save loses none.
void SaveGradientEntry(TGradient& Gradient, const std::string& FileName, const std::string& EntryName,
                       const std::string& Title, bool SaveColor, bool SaveOpacity);

// --- the window ------------------------------------------------------------------------

class TGradientToolForm;

// One item of the window's menu, in the menu's order: shortcuts are the
// class library's values (key code, 0x2000 Shift, 0x4000 Ctrl), -1 no
// image, nullptr no hint or handler, 0 no help context or group.
struct TGradientToolMenuRow {
  TMenuItem* TGradientToolForm::*Field;
  const char* Name;
  const char* Caption;
  uint16_t ShortCut;
  int32_t ImageIndex;
  const char* Hint;
  int32_t HelpContext;
  uint8_t GroupIndex;
  void (TGradientToolForm::*OnClick)(TObject*);
};
const std::vector<TGradientToolMenuRow>& GradientToolMenuRows();
// Makes the items of Form's PopupMenu from the rows and hooks its OnPopup.
void BuildGradientToolMenu(TGradientToolForm& Form);

class TGradientToolForm : public TContextualToolForm {
public:
  TGradientToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TGradientToolForm() override;

  TGradient* GetGradient() const { return FGradient; }
  // Unhooks the old gradient's events, shows the new one in the curves and
  // hooks its events; the key panel follows in every case.
  void SetGradient(TGradient* Value);
  bool GetMaskMode() const { return FMaskMode; }
  void SetMaskMode(bool Value);
  TGradientCurve* GetCurve(TGradientCurveType Type) const { return FCurves[Type]; }
  TGradientKeyPanel* GetKeyPanel() const { return FKeyPanel; }
  bool GetInsertMode() const { return FInsertMode; }

  // The gradient and the caption in line with the window's document (the
  // fractal manager's feChange).
  void Refresh(TObject* Sender = nullptr);
  void UpdateControls();
  void UpdateCurveMessages();
  void Layout();
  void SaveLayout();
  // The help topic of the window (no button calls it here).
  void ShowHelp();
  // FormShortCut without the check of the active window.
  bool HandleShortCut(uint16_t ShortCut);
  // The eyedropper's callback.
  void EyedropCallback(TEyedropAction Action, TColor Color, void* Data);
  void LoadGradientFile(const std::string& FileName, const std::string& EntryName);
  void SaveGradient();
  void Copy(bool Color, bool Opacity);

  // The published components, in the form definition's order.
  TTrackBar* RotationTrackBar = nullptr;
  TAdvBar* ControlBar = nullptr;
  TPanel* HSLPanel = nullptr;
  TAdvLabel* HueLabel = nullptr;
  TAdvLabel* SaturationLabel = nullptr;
  TAdvLabel* LuminanceLabel = nullptr;
  TAdvEdit* HueInput = nullptr;
  TUpDown* HueUpDown = nullptr;
  TUpDown* SaturationUpDown = nullptr;
  TAdvEdit* SaturationInput = nullptr;
  TAdvEdit* LuminanceInput = nullptr;
  TUpDown* LuminanceUpDown = nullptr;
  TPanel* RGBPanel = nullptr;
  TAdvLabel* RedLabel = nullptr;
  TAdvLabel* GreenLabel = nullptr;
  TAdvLabel* BlueLabel = nullptr;
  TAdvEdit* RedInput = nullptr;
  TUpDown* RedUpDown = nullptr;
  TUpDown* GreenUpDown = nullptr;
  TAdvEdit* BlueInput = nullptr;
  TUpDown* BlueUpDown = nullptr;
  TAdvEdit* GreenInput = nullptr;
  TPanel* RPOPanel = nullptr;
  TAdvLabel* RotationLabel = nullptr;
  TAdvLabel* OpacityLabel = nullptr;
  TAdvLabel* PositionLabel = nullptr;
  TAdvEdit* RotationInput = nullptr;
  TUpDown* RotationUpDown = nullptr;
  TUpDown* PositionUpDown = nullptr;
  TAdvEdit* PositionInput = nullptr;
  TAdvEdit* OpacityInput = nullptr;
  TUpDown* OpacityUpDown = nullptr;
  TPanel* ColorPanel = nullptr;
  TAdvColorBox* SelectedBox = nullptr;
  TAdvSpeedButton* InsertButton = nullptr;
  TAdvSpeedButton* DeleteButton = nullptr;
  TAdvBevel* AdvBevel1 = nullptr;
  TAdvSpeedButton* MoreButton = nullptr;
  TAdvBar* RGBColorBar = nullptr;
  TAdvBar* HSLColorBar = nullptr;
  TAdvBar* OpacityBar = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* InsertItem = nullptr;
  TMenuItem* DeleteItem = nullptr;
  TMenuItem* InsertDeleteDivider = nullptr;
  TMenuItem* SelectItem = nullptr;
  TMenuItem* RandomizeColorItem = nullptr;
  TMenuItem* EyedropperItem = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* OpenItem = nullptr;
  TMenuItem* SaveItem = nullptr;
  TMenuItem* N16 = nullptr;
  TMenuItem* CopyItem = nullptr;
  TMenuItem* CopyColorItem = nullptr;
  TMenuItem* CopyOpacityItem = nullptr;
  TMenuItem* PasteItem = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* SelectAllItem = nullptr;
  TMenuItem* InvertSelectionItem = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* LinkItem = nullptr;
  TMenuItem* N5 = nullptr;
  TMenuItem* SmoothCurvesItem = nullptr;
  TMenuItem* N8 = nullptr;
  TMenuItem* RandomizeItem = nullptr;
  TMenuItem* RandomizeBrightItem = nullptr;
  TMenuItem* RandomizeMistyItem = nullptr;
  TMenuItem* RandomizeCustomItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* AdjustColorsItem = nullptr;
  TMenuItem* ReverseItem = nullptr;
  TMenuItem* InvertItem = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void FormConstrainedResize(TObject* Sender, int32_t& MinWidth, int32_t& MinHeight, int32_t& MaxWidth,
                             int32_t& MaxHeight);
  void BarRollChanging(TObject* Sender);
  void BarRollChange(TObject* Sender);
  void RotationTrackBarChange(TObject* Sender);
  void RotationTrackBarKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ChannelInputInput(TObject* Sender);
  void RotationInputInput(TObject* Sender);
  void PositionInputInput(TObject* Sender);
  void OpacityInputInput(TObject* Sender);
  void InputValidate(TObject* Sender, bool& IsValid);
  void HueInputValidate(TObject* Sender, bool& IsValid);
  void IntInputValidate(TObject* Sender, bool& IsValid);
  void UpDownClick(TObject* Sender, TUDBtnType Button);
  void PopupMenuPopup(TObject* Sender);
  void InsertItemClick(TObject* Sender);
  void DeleteItemClick(TObject* Sender);
  void SelectItemClick(TObject* Sender);
  void RandomizeColorItemClick(TObject* Sender);
  void EyedropperItemClick(TObject* Sender);
  void OpenItemClick(TObject* Sender);
  void SaveItemClick(TObject* Sender);
  void CopyItemClick(TObject* Sender);
  void CopyColorItemClick(TObject* Sender);
  void CopyOpacityItemClick(TObject* Sender);
  void PasteItemClick(TObject* Sender);
  void SelectAllItemClick(TObject* Sender);
  void InvertSelectionItemClick(TObject* Sender);
  void LinkItemClick(TObject* Sender);
  void SmoothItemClick(TObject* Sender);
  void RandomizeItemClick(TObject* Sender);
  void RandomizeBrightItemClick(TObject* Sender);
  void RandomizeMistyItemClick(TObject* Sender);
  void RandomizeCustomItemClick(TObject* Sender);
  void AdjustItemClick(TObject* Sender);
  void ReverseItemClick(TObject* Sender);
  void InvertItemClick(TObject* Sender);

private:
  // Without a form definition (no display): the components made in code.
  void BuildWithoutDefinition();
  void GradientUpdated(TGradient* Gradient);
  void GradientDestroyed(TGradient* Gradient);
  void SetInsertMode(bool Value);
  void CurveInsert(TObject* Sender);
  void CurveMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void CurveDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void CurveDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void UpdateCurveCursor(TGradientCurve* Curve, TShiftState Shift, const TPoint& P);
  void MakeOpacityActiveInMaskMode();
  TGradientLayoutInput LayoutInput() const;
  TAdvEdit* InputEdit(TGradientInput Input) const;
  TUpDown* InputUpDown(TGradientInput Input) const;
  TAdvLabel* InputLabel(TGradientInput Input) const;
  // The typed integer of an edit; false for no gradient or empty text.
  bool InputNumber(TObject* Sender, int32_t& Value) const;

  std::array<TGradientCurve*, GradientCurveTypeCount> FCurves{};
  TGradientKeyPanel* FKeyPanel = nullptr;
  TGradient* FGradient = nullptr;
  bool FMaskMode = false;
  bool FLoading = false;
  bool FRolling = false;
  bool FInsertMode = false;
  bool FListening = false;
};
