/*
 * Drives the tool window that edits the gradient of the active layer through curves in collapsible
 * bars, number inputs, a rotation slider, a swatch and a popup menu. The free functions work out
 * control states, layout, loading, saving and copying; the window's methods supply their input and
 * apply the results. A change in the active document reaches Refresh, which picks the gradient and
 * the mask mode. Edits go to the gradient, whose updated event repaints the curves and calls
 * UpdateControls. Layout does nothing until FormCreate has made the curves and the key panel, nor
 * while FRolling or FLoading is set. FormDestroy must detach the window before its components go.
 */
#include "ui/ToolGradient.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsStatus.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesManager.h"
#include "fractal/FracGradientFiles.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "general/GenFileTypes.h"
#include "general/GenUtils.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneLoader.h"
#include "ui/FormBrowse.h"
#include "ui/FormFractal.h"
#include "ui/FormGradientAdjust.h"
#include "ui/FormRandomize.h"
#include "ui/UiAutoSetup.h"
#include "ui/UiClipboard.h"
#include "ui/UiGradientCtrls.h"
#include "ui/UiHelp.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

namespace {

constexpr const char* GradientToolTitle = "Gradient";
constexpr const char* GradientHelpTopic = "Html/gradients/gradients.html";

// Design sizes of the layout (points before ScaleDpiValue).
constexpr int32_t BarsTop = 1;
// Taken off the client height together with BarsTop in mind: the bars start 1 down, so the control
// bar ends 4 above the client's bottom, not 5.
constexpr int32_t BottomMargin = 5;
constexpr int32_t CurveLeft = 16;
// The curve width is the client width less 20. Starting at 16, a curve therefore ends 4 before the
// client's right edge.
constexpr int32_t CurveRightRoom = 20;
constexpr int32_t TrackLeft = 18;
// Same scheme for the slider: it starts at 18 and is 23 narrower than the client, so it ends 5
// before the right edge.
constexpr int32_t TrackRightRoom = 23;
constexpr int32_t TrackBottomRoom = 3;
// Width kept free for the rest of the control bar before any input panel is shown beside it.
constexpr int32_t PanelsRoom = 110;
constexpr int32_t MinClientWidth = 200;
// Per curve, not per bar: an expanded bar with three stacked curves counts it three times.
constexpr int32_t MinCurveHeight = 32;

// The two marker values stand in for a number where a selection has none to show. They must be
// filtered out before a value is used as a colour or an opacity.
bool IsMarker(int32_t Value) { return Value == GradientNoSelection || Value == GradientMixedSelection; }

// Turns a value into the state of one input row. With Available true, 40 gives an enabled box
// reading "40", the mixed marker an enabled empty box, and the no-selection marker a disabled
// empty box. With Available false the label is disabled too and Value is not looked at.
TGradientInputState InputOf(bool Available, int32_t Value) {
  TGradientInputState S;
  S.LabelEnabled = Available;
  S.Enabled = Available && Value != GradientNoSelection;
  if (S.Enabled && Value != GradientMixedSelection) S.Text = std::to_string(Value);
  return S;
}

// The table is read at 128 entries per position, so a wrapped position of 3 reads entry 384.
// Callers take the colour from the low 24 bits and the opacity from the top 8.
uint32_t TableEntryAt(TGradient& Gradient, int32_t Position) {
  return Gradient.GetColorTable()[WrapGradientPosition(Position) * 128];
}

// Holds the replaceable dialog runner for the whole program. It starts out empty, which
// SelectGradientColor takes as a request for RunColorDialog.
TGradientColorDialogRun& InstalledDialogRun() {
  static TGradientColorDialogRun Run;
  return Run;
}

// Carries the dialog's previews to Select Color's preview.
class TGradientColorPreview : public TObject {
public:
  // Both the form and the callback are held by reference, so they must outlive this object. The
  // destructor unhooks the event, which means the form has to be alive at that moment.
  TGradientColorPreview(TColorForm& Form, const std::function<void(const TColorDialogValues&)>& Preview)
      : FForm(Form), FPreview(Preview) {
    Form.OnPreview = TNotifyEvent(this, &TGradientColorPreview::Preview);
  }
  ~TGradientColorPreview() override { FForm.OnPreview = TNotifyEvent(); }

private:
  void Preview(TObject*) { FPreview(FForm.GetValues()); }
  TColorForm& FForm;
  const std::function<void(const TColorDialogValues&)>& FPreview;
};

// Shows the colour dialog and writes its final values back into Values on Cancel as well as on OK,
// so the caller learns the state of the preview box either way. The result is true for OK only.
bool RunColorDialog(TColorDialogValues& Values, bool OpacityEnabled,
                    const std::function<void(const TColorDialogValues&)>& Preview) {
  // The wait cursor covers just the creation of the form. It is popped on the failing path too,
  // since the cursor calls must stay paired.
  PushWaitCursor();
  std::unique_ptr<TColorForm> Form;
  try {
    Form.reset(CreateForm<TColorForm>(nullptr));
  } catch (...) {
    PopWaitCursor();
    throw;
  }
  PopWaitCursor();
  // The starting values go in before the preview hook is attached, so setting them cannot reach
  // the caller as a preview.
  Form->SetOpacityEnabled(OpacityEnabled);
  Form->SetPreview(Values.Preview);
  Form->SetColor(Values.Color);
  Form->SetOpacity(Values.Opacity);
  // Declared after Form and therefore destroyed before it, which lets the hook clear the event on
  // a living form.
  TGradientColorPreview Hook(*Form, Preview);
  const bool Ok = Form->ShowModal() == mrOk;
  Values = Form->GetValues();
  return Ok;
}

int32_t Scaled(int32_t Value, TControl* Control) { return ScaleDpiValue(Value, Control); }

}  // namespace

// --- what the window shows ---------------------------------------------------------

std::string GradientCurveMessage(bool HasGradient, bool MaskMode, bool HasFractalWindow) {
  // Mask mode counts only when there is a gradient. Without one the text depends on whether a
  // fractal window exists, and an empty result means the curves need no message.
  if (HasGradient) return MaskMode ? "(Disabled because mask layers only use the opacity part of the gradient)" : "";
  return HasFractalWindow ? "(Disabled because layer groups do not have a gradient)"
                          : "(Disabled because there is no open fractal window)";
}

std::string GradientToolCaption(bool HasDocument, const std::string& Title, const std::string& ItemCaption,
                                bool Animating) {
  // With title "Fractal1" and item "Layer 1" the result is "Gradient - Fractal1, Layer 1",
  // followed by " (Animating)" while animating. Without a document the other arguments are
  // ignored.
  std::string Caption = GradientToolTitle;
  if (!HasDocument) return Caption;
  Caption += " - " + Title + ", " + ItemCaption;
  if (Animating) Caption += " (Animating)";
  return Caption;
}

// The colour list wins when both lists are active, as they are when linked. The opacity list is
// also the answer when neither is active, so the result follows from one test.
TGradientItems* GradientActiveList(TGradient& Gradient) {
  if (Gradient.GetColorItems()->GetActive()) return Gradient.GetColorItems();
  return Gradient.GetOpacityItems();
}

// Collects all that UpdateControls shows, without touching a control. A null gradient returns the
// default state. In mask mode the call also changes the gradient, because it activates the opacity
// list before reading it.
TGradientToolState GradientToolState(TGradient* Gradient, bool MaskMode) {
  TGradientToolState S;
  if (Gradient == nullptr) return S;
  TGradientColorItems* Colors = Gradient->GetColorItems();
  TGradientOpacityItems* Opacities = Gradient->GetOpacityItems();
  if (MaskMode) Opacities->SetActive(true);
  // In mask mode only the opacity part counts, even when the lists are
  // linked (both active then).
  TGradientItems* Active = MaskMode ? static_cast<TGradientItems*>(Opacities) : GradientActiveList(*Gradient);
  const bool ColorActive = Active == Colors;
  // A mixed position is treated like no position at all: the input is disabled and the table is
  // not read, since there is no one place to look up.
  int32_t Position = Active->GetSelectedPosition();
  if (Position == GradientMixedSelection) Position = GradientNoSelection;
  const int32_t Rotation = Active->GetRotation()->GetValue();

  // The active list supplies its own value from its selection. The other value is read from the
  // colour table at the selected position, so the swatch can show colour and opacity together.
  int32_t Opacity = GradientNoSelection;
  int32_t Color = GradientNoSelection;
  if (!ColorActive) {
    Opacity = Opacities->GetSelectedOpacity();
    // In mask mode the opacity becomes a grey by repeating it in all three bytes: opacity 128
    // gives 0x808080. With several points at different positions there is no single colour, hence
    // the mixed marker.
    const int32_t Selected = Active->GetSelectedCount();
    if (Position != GradientNoSelection)
      Color = MaskMode ? Opacity | (Opacity << 8) | (Opacity << 16)
                       : static_cast<int32_t>(TableEntryAt(*Gradient, Position) & 0xFFFFFF);
    else if (Selected > 1)
      Color = GradientMixedSelection;
  } else {
    Color = Colors->GetSelectedColor();
    // The top byte of the table entry is the opacity at the point's position. It only feeds the
    // swatch here, because the opacity input is unavailable while the colour list is active.
    if (Position != GradientNoSelection)
      Opacity = static_cast<int32_t>(TableEntryAt(*Gradient, Position) >> 24);
    else if (Colors->GetSelectedCount() > 1)
      Opacity = GradientMixedSelection;
  }

  S.Inputs[giRotation] = InputOf(true, Rotation);
  S.Inputs[giPosition] = InputOf(true, Position);
  // Opacity and the colour channels exclude each other. With linked lists the colour list is the
  // one in use, so the opacity input is disabled then.
  S.Inputs[giOpacity] = InputOf(!ColorActive, Opacity);
  const TGradientColorChannel Channels[] = {gcRed, gcGreen, gcBlue, gcHue, gcSaturation, gcLuminance};
  // Relies on the inputs from giRed onwards having the same order as Channels. When the colour
  // list is not active the 0 passed here is never shown, as the row is unavailable.
  for (int32_t I = 0; I < 6; ++I)
    S.Inputs[giRed + I] = InputOf(ColorActive, ColorActive ? Colors->GetSelectedChannel(Channels[I]) : 0);

  S.TrackEnabled = true;
  // The slider gets the normalised rotation while the input above shows the rotation's own value,
  // so the two may differ.
  S.TrackPosition = Active->GetNormalRotation();
  S.SwatchEnabled = true;
  // No selection paints the swatch in the button colour, a mixed one in black. A marker must not
  // get through as a colour.
  S.SwatchColor = Color == GradientNoSelection ? clBtnFace : Color == GradientMixedSelection ? clBlack : Color;
  // A marker means that no opacity is known, and the swatch is then drawn fully opaque.
  S.SwatchOpacity = IsMarker(Opacity) ? 255 : Opacity;
  S.WithGradient = true;
  S.AnySelected = Active->GetSelectedCount() > 0;
  S.ColorActive = ColorActive;
  S.SelectColor = S.AnySelected && ColorActive;
  // Shown as unlinked in mask mode whatever the gradient says, because only the opacity part
  // counts there.
  S.Linked = Gradient->GetLinked() && !MaskMode;
  S.Smooth = Active->GetSmooth();
  return S;
}

// Empty text is accepted so that a box can be cleared while typing; InputNumber ignores it later.
// Min above Max switches the range check off and leaves any integer valid. For 0 to 255, "12"
// passes while "256" and "abc" fail.
bool IsValidGradientInput(const std::string& Text, int32_t Min, int32_t Max) {
  const std::string Trimmed = Trim(Text);
  if (Trimmed.empty()) return true;
  int32_t Value = 0;
  if (!TryStrToInt(Trimmed, Value)) return false;
  return Min > Max || (Value >= Min && Value <= Max);
}

// Swaps each of the two key pairs and passes other keys through. RotationTrackBarKeyDown stores
// the result back in the key it was handed, so the slider acts on the swapped one.
uint16_t GradientTrackBarKey(uint16_t Key) {
  switch (Key) {
    case VK_PRIOR: return VK_NEXT;
    case VK_NEXT: return VK_PRIOR;
    case VK_LEFT: return VK_RIGHT;
    case VK_RIGHT: return VK_LEFT;
    default: return Key;
  }
}

// The eyedropper takes precedence over insert mode. A negative Node means no control point under
// the mouse, where a click would insert; over a point the cursor announces removal instead.
TCursor GradientCurveCursor(bool Eyedropping, bool WantsInsert, int32_t Node) {
  if (Eyedropping) return crEyedropper;
  if (!WantsInsert) return crDefault;
  return Node < 0 ? crInsert : crGradientRemoveNode;
}

// Accepts a browser drag whose root file type is the gradient type and which carries at least one
// name. Dragged entries pass directly, dragged files only if the first is a map palette. The later
// names are not examined, and CurveDragDrop loads just the first.
bool GradientDragAcceptable(TObject* Source) {
  // The cast also gives null for a null source or a drag of another kind, so no separate test is
  // needed. A true result tells the caller that a static cast to this type is valid.
  auto* Drag = dynamic_cast<TBrowseDragObject*>(Source);
  if (Drag == nullptr || Drag->GetFileType() == nullptr) return false;
  const TFileType* Root = Drag->GetFileType()->GetRootType();
  if (Root == nullptr || Root->Id != fiGradient || Drag->GetNames().GetCount() == 0) return false;
  return Drag->GetEntries() || IsMapPaletteFile(Drag->GetNames()[0]);
}

// --- layout --------------------------------------------------------------------------

// The space between the bars and ControlBar: the key panel when it shows,
// then the rotation slider and 3 below it (23 for the design's 20-pixel
// slider; the theme's sliders are taller, and a slider's padding lying over
// the key panel would take its clicks).
int32_t GradientReservedSpace(const TGradientLayoutInput& In) {
  const int32_t Base = In.TrackBarHeight + TrackBottomRoom;
  return In.KeyPanelVisible ? Base + In.KeyPanelHeight : Base;
}

// Computes every rectangle from sizes alone. Take a client height of 500, a control bar of 102, a
// slider of 34 and a hidden key panel: 37 are reserved, so Space is 500 - 102 - 37 - 5 = 356. With
// all three bars expanded they get 156, 150 and 50, and the control bar lies from 394 to 496.
TGradientLayout GradientToolLayout(const TGradientLayoutInput& In) {
  TGradientLayout L;
  const int32_t Reserved = GradientReservedSpace(In);
  L.Space = In.ClientHeight - In.ControlBarHeight - Reserved - BottomMargin;
  int32_t H = L.Space;
  std::array<int32_t, 3> Heights = In.Heights;
  // Shares of the free height: the two bars with three curves weigh three times the opacity bar. A
  // collapsed bar has no share and its strip is taken off the height first.
  const int32_t Weights[3] = {3, 3, 1};
  int32_t M = 0;
  for (int32_t I = 0; I < 3; ++I) {
    if (In.Expanded[I])
      M += Weights[I];
    else
      H -= In.Heights[I];
  }
  if (M > 0) {
    // A window too low for the fixed parts makes H negative. It is held at 0 so that expanded bars
    // shrink to nothing rather than getting negative heights.
    const int32_t Unit = std::max(H, 0) / M;
    const int32_t Rest = std::max(H, 0) % M;
    bool First = true;
    for (int32_t I = 0; I < 3; ++I) {
      if (!In.Expanded[I]) continue;
      // The division's remainder goes to the first expanded bar, so the bars fill the space
      // exactly. For 356 with weights 7 the unit is 50 and the rest 6, giving 156 to the first
      // bar.
      Heights[I] = Weights[I] * Unit + (First ? Rest : 0);
      First = false;
    }
  }
  int32_t Top = BarsTop;
  for (int32_t I = 0; I < 3; ++I) {
    L.Bars[I] = Rect(0, Top, In.ClientWidth, Top + Heights[I]);
    Top += Heights[I];
  }
  // Placed right under the bars even when hidden. In that case no height is reserved for it, and
  // the slider's rectangle begins at the same top.
  L.KeyPanel = Rect(CurveLeft, Top, CurveLeft + In.ClientWidth - CurveRightRoom, Top + In.KeyPanelHeight);
  const int32_t ReservedBottom = Top + Reserved;
  // Measured up from the end of the reserved space, so the slider moves down by the key panel's
  // height when that panel shows and needs no case of its own.
  L.TrackBar = Rect(TrackLeft, ReservedBottom - TrackBottomRoom - In.TrackBarHeight,
                    TrackLeft + In.ClientWidth - TrackRightRoom, ReservedBottom - TrackBottomRoom);
  L.ControlBar = Rect(0, ReservedBottom, In.ClientWidth, ReservedBottom + In.ControlBarHeight);

  // From here on the rectangles are relative to the bar that holds the curve, not to the window;
  // FormCreate makes the bars the curves' parents.
  const int32_t Width = In.ClientWidth - CurveRightRoom;
  auto Curve = [&](int32_t CurveTop, int32_t Height) {
    return Rect(CurveLeft, CurveTop, CurveLeft + Width, CurveTop + Height);
  };
  const int32_t RGB = Heights[0];
  // The bar's height is split over three curves with 1 above, 2 between and 1 below, 6 in all. A
  // height of 156 gives 50 each, at 1 to 51, 53 to 103 and 105 to 155. The last curve takes what
  // the division leaves over.
  const int32_t RedHeight = RGB / 3 - 2;
  L.Curves[gctRed] = Curve(1, RedHeight);
  L.Curves[gctGreen] = Curve(L.Curves[gctRed].Bottom + 2, RedHeight);
  L.Curves[gctBlue] = Curve(L.Curves[gctGreen].Bottom + 2, RGB - 2 * RedHeight - 6);
  const int32_t HSL = Heights[1];
  // Hue gets about half, saturation about a quarter and luminance the remainder. For 150 that is
  // 73, 35 and 36, and the last curve ends at 149, 1 above the bar's bottom.
  const int32_t HueHeight = HSL / 2 - 2;
  const int32_t SatHeight = HSL / 4 - 2;
  L.Curves[gctHue] = Curve(1, HueHeight);
  L.Curves[gctSaturation] = Curve(L.Curves[gctHue].Bottom + 2, SatHeight);
  L.Curves[gctLuminance] = Curve(L.Curves[gctSaturation].Bottom + 2, HSL - HueHeight - SatHeight - 6);
  L.Curves[gctOpacity] = Curve(1, Heights[2] - 2);

  const int32_t All = In.PanelWidths[0] + In.PanelWidths[1] + In.PanelWidths[2];
  // Each panel needs room for itself and those before it, so a narrowing window drops the third
  // panel first and the first one last. With widths of 110 they appear from 440, 330 and 220 on. A
  // rolled-up control bar shows none.
  L.PanelVisible[2] = In.ControlBarExpanded && In.ClientWidth >= PanelsRoom + All;
  L.PanelVisible[1] = In.ControlBarExpanded && In.ClientWidth >= PanelsRoom + In.PanelWidths[0] + In.PanelWidths[1];
  L.PanelVisible[0] = In.ControlBarExpanded && In.ClientWidth >= PanelsRoom + In.PanelWidths[0];
  return L;
}

// An expanded bar counts with its curves' minimum and a collapsed one with its present height.
// With everything expanded, a slider of 34, no key panel and a control bar of 102 the result is 1
// + 37 + 102 + 96 + 96 + 32 = 364.
int32_t GradientMinClientHeight(const TGradientLayoutInput& In) {
  int32_t Height = BarsTop + GradientReservedSpace(In) + In.ControlBarHeight;
  for (int32_t I = 0; I < 3; ++I)
    Height += In.Expanded[I] ? (I < 2 ? 3 * MinCurveHeight : MinCurveHeight) : In.Heights[I];
  return Height;
}

// Adds up the bars at their present heights instead of sharing out a given space as
// GradientToolLayout does. It lets the window grow or shrink with a bar that was just rolled.
int32_t GradientRolledClientHeight(const TGradientLayoutInput& In, int32_t Frame, int32_t WorkTop,
                                   int32_t WorkBottom) {
  int32_t Height = BarsTop + In.Heights[0] + In.Heights[1] + In.Heights[2] +
                   GradientReservedSpace(In) + In.ControlBarHeight;
  // The full window ends at least 16 above the work area's bottom, counted
  // from the work area's top.
  if (WorkBottom <= WorkTop) return Height;  // no work area known
  // Frame turns the limit for the whole window into one for its client area: a work area of 1040
  // and a frame of 40 leave 984. The limit is held at 0 for a work area smaller than that.
  const int32_t Limit = (WorkBottom - WorkTop) - 16 - Frame;
  return std::min(Height, std::max(Limit, 0));
}

// --- commands over a gradient --------------------------------------------------------

TGradientColorDialogRun SetGradientColorDialogRun(TGradientColorDialogRun Run) {
  // Hands back the runner installed before, so that a caller can put it back afterwards.
  // Installing an empty one returns to the built-in dialog.
  return std::exchange(InstalledDialogRun(), std::move(Run));
}

// Runs the colour dialog inside a preview bracket on the gradient. Every path out, an exception
// included, has to close that bracket with EndPreview. The answer is whether a change was kept,
// which is not the same as OK being pressed.
bool SelectGradientColor(TGradient& Gradient, bool& PreviewEnabled, const TGradientColorDialogRun& Run) {
  TGradientColorItems* Colors = Gradient.GetColorItems();
  TGradientOpacityItems* Opacities = Gradient.GetOpacityItems();
  // Read once before the dialog runs. It decides whether the dialog offers opacity, whether Apply
  // writes it and whether it counts as a change.
  const bool OpacityActive = Opacities->GetActive();
  Gradient.BeginPreview();
  bool Changed = false;
  try {
    const int32_t SelectedColor = Colors->GetSelectedColor();
    const int32_t SelectedOpacity = Opacities->GetSelectedOpacity();
    // A marker is no colour, so the dialog starts from 0 when nothing is selected or the selection
    // is mixed. The same goes for the opacity below.
    const TColor Color = IsMarker(SelectedColor) ? 0 : static_cast<TColor>(SelectedColor);
    const int32_t Opacity = IsMarker(SelectedOpacity) ? 0 : SelectedOpacity;
    TColorDialogValues Values;
    Values.Color = Values.InitialColor = Color;
    Values.Opacity = Values.InitialOpacity = Opacity;
    Values.Preview = PreviewEnabled;
    // Used for the live preview and for the final result alike. The mask keeps the 24 colour bits,
    // and the opacity is left alone when its list is not active.
    auto Apply = [&](const TColorDialogValues& Dialog) {
      InGradientUpdate(Gradient, "", [&] {
        Colors->SetSelectedColor(static_cast<uint32_t>(Dialog.Color) & 0xFFFFFF);
        if (OpacityActive) Opacities->SetSelectedOpacity(Dialog.Opacity);
      });
    };
    // Turning the dialog's preview off takes the previewed colours back at once, without ending
    // the bracket.
    const std::function<void(const TColorDialogValues&)> Preview = [&](const TColorDialogValues& Dialog) {
      if (Dialog.Preview)
        Apply(Dialog);
      else
        Gradient.RevertPreview();
    };
    const bool Ok = (Run ? Run : TGradientColorDialogRun(RunColorDialog))(Values, OpacityActive, Preview);
    // Stored before the result is looked at, so the preview choice is remembered after Cancel too.
    PreviewEnabled = Values.Preview;
    if (Ok) {
      // Applied again because the preview may have been off, in which case the gradient does not
      // yet hold the chosen colour.
      Apply(Values);
      // Compared with the values the dialog started from. Pressing OK without altering them ends
      // the preview as a cancel and leaves no "Select Color" step.
      Changed = (static_cast<uint32_t>(Values.Color) & 0xFFFFFF) != static_cast<uint32_t>(Color) ||
                (OpacityActive && Values.Opacity != Opacity);
    }
  } catch (...) {
    // The bracket is closed before the exception travels on, which drops whatever was previewed.
    Gradient.EndPreview(epCancel, "");
    throw;
  }
  if (Changed)
    Gradient.EndPreview(epApply, "Select Color");
  else
    Gradient.EndPreview(epCancel, "");
  return Changed;
}

// Handles both lists in one update, so linked lists change together. A selection in an inactive
// list is left as it is.
void RandomizeGradientSelection(TGradient& Gradient) {
  InGradientUpdate(Gradient, "", [&] {
    for (TGradientItems* Items : {static_cast<TGradientItems*>(Gradient.GetColorItems()),
                                  static_cast<TGradientItems*>(Gradient.GetOpacityItems())}) {
      if (!Items->GetActive()) continue;
      for (int32_t I = 0; I < Items->GetCount(); ++I)
        if (Items->GetNode(I)->GetSelected()) Items->GetNode(I)->Randomize();
    }
  });
}

// Loads a map palette when the file is one, in which case EntryName is not used, or else the named
// entry of the file. In mask mode the opacity list is made active afterwards, inside the same
// update.
void LoadGradient(TGradient& Gradient, const std::string& FileName, const std::string& EntryName, bool MaskMode) {
  const bool Map = IsMapPaletteFile(FileName);
  // An entry is read whole before the gradient changes.
  std::unique_ptr<TParReader> Reader;
  if (!Map) Reader = TParReader::CreateFromFile(FileName, EntryName);
  InGradientUpdate(Gradient, "Open Gradient", [&] {
    if (Map)
      Gradient.LoadFromMapFile(FileName);
    else
      Gradient.ReadPar(*Reader, {glLoadParComments, glLoadingFromFile});
    if (MaskMode) Gradient.GetOpacityItems()->SetActive(true);
  });
}

// The text is parsed before the update begins, so a parse that throws leaves the gradient as it
// was. Animate has to be set on the reader before ReadPar uses it.
void PasteGradient(TGradient& Gradient, const std::string& Text, bool Animate, bool MaskMode) {
  std::unique_ptr<TParReader> Reader = TParReader::CreateFromText(Text);
  Reader->SetAnimate(Animate);
  InGradientUpdate(Gradient, "Paste", [&] {
    Gradient.ReadPar(*Reader, {glLoadParComments});
    if (MaskMode) Gradient.GetOpacityItems()->SetActive(true);
  });
}

// Produces the clipboard text with the chosen parts. When Animate is false only the current values
// are written, not the animation. The writer must be finished before its text is taken.
std::string CopyGradientText(TGradient& Gradient, const std::string& Caption, bool Color, bool Opacity,
                             bool Animate) {
  TGradientSaveOptions Options{gsCaption, gsCommentsSeparately};
  if (Color) Options.Include(gsColor);
  if (Opacity) Options.Include(gsOpacity);
  TParWriter Writer;
  Writer.SetCurrentValuesOnly(!Animate);
  Gradient.WritePar(Writer, Options, Caption);
  Writer.Finish();
  return Writer.GetAsEntry(MakeEntryName(Caption), ecUncompressed);
}

// Appends the gradient to the file under a unique name and then removes earlier entries with the
// same title. The append comes first: if it throws, the old entries are still there. The gradient
// itself takes over the title.
void SaveGradientEntry(TGradient& Gradient, const std::string& FileName, const std::string& EntryName,
                       const std::string& Title, bool SaveColor, bool SaveOpacity) {
  Gradient.SetTitle(Title);
  TGradientSaveOptions Options{gsCaption, gsCommentsSeparately, gsSavingToFile};
  if (SaveColor) Options.Include(gsColor);
  if (SaveOpacity) Options.Include(gsOpacity);
  TParWriter Writer;
  Gradient.WritePar(Writer, Options);
  Writer.Finish();
  // The file is created if it does not exist yet.
  TEntryFileHandle File = FileManager()->OpenFile(FileName, efCanCreate);
  // One lock over the append and the deletions: no other writer sees the
  // file with both the new entry and the ones it replaces.
  std::lock_guard Guard(*File);
  File->Scan();
  const std::string Name = File->MakeUniqueName(EntryName);
  // The writer stands at the end after Finish, so it is rewound for the append to read the text
  // from its beginning.
  Writer.SetPosition(0);
  File->AppendEntry(Writer, Name, "", ecUncompressed, ekEntry);
  // Looks for the new entry from the end backwards by its name, which is unique. Only entries
  // before it are candidates for deletion, so the new one, whose title may match as well, is
  // spared.
  int32_t NewIndex = File->GetCount() - 1;
  while (NewIndex > 0 && !SameText(File->GetEntry(NewIndex)->GetName(), Name)) --NewIndex;
  // The highest index first keeps the lower ones where they were.
  for (int32_t I = NewIndex - 1; I >= 0; --I)
    if (SameText(File->GetEntry(I)->GetTitle(), Title)) File->DeleteEntry(I);
}

// --- the window ------------------------------------------------------------------------

TGradientToolForm::TGradientToolForm(TToolConfig* Config, TCustomToolPanel* Panel)
    : TContextualToolForm(Config, Panel) {
  // Without a registered loader for this form, the components are created in code. Otherwise they
  // are left to the form definition.
  if (FindFormLoader(typeid(TGradientToolForm)) == nullptr) BuildWithoutDefinition();
}

TGradientToolForm::~TGradientToolForm() {
  // The window's destruction (no OnDestroy of the definition's): the
  // listener, the eyedropper and the gradient's events let go while the
  // components still exist.
  FormDestroy(nullptr);
  BeforeDestruction();
}

// Creates the controls, their events and the menu in code. Parents come first: the control bar
// before its panels, the panels before their inputs, and the popup menu before
// BuildGradientToolMenu fills it. The curves and the key panel are not made here but in
// FormCreate.
void TGradientToolForm::BuildWithoutDefinition() {
  using F = TGradientToolForm;
  auto MakeBar = [this](const char* Name, const char* Caption) {
    auto* Bar = new TAdvBar(this);
    Bar->SetName(Name);
    Bar->SetParent(this);
    Bar->SetCaption(Caption);
    Bar->SetBounds(0, 0, 446, 100);
    Bar->OnRollChange = TNotifyEvent(this, &F::BarRollChange);
    Bar->OnRollChanging = TNotifyEvent(this, &F::BarRollChanging);
    return Bar;
  };
  RGBColorBar = MakeBar("RGBColorBar", "Red/Green/Blue");
  HSLColorBar = MakeBar("HSLColorBar", "Hue/Saturation/Luminance");
  OpacityBar = MakeBar("OpacityBar", "Opacity");
  ControlBar = MakeBar("ControlBar", "Controls");
  // Three rows of inputs at the theme's height (34).
  ControlBar->SetHeight(102);
  RotationTrackBar = new TTrackBar(this);
  RotationTrackBar->SetName("RotationTrackBar");
  RotationTrackBar->SetParent(this);
  RotationTrackBar->SetHeight(34);
  // The 400 steps from -200 to 199 are the range in which the normalised rotation is shown.
  RotationTrackBar->SetMax(199);
  RotationTrackBar->SetMin(-200);
  RotationTrackBar->SetLineSize(-1);
  RotationTrackBar->SetPageSize(10);
  RotationTrackBar->OnChange = TNotifyEvent(this, &F::RotationTrackBarChange);
  RotationTrackBar->OnKeyDown = TKeyEvent(this, &F::RotationTrackBarKeyDown);
  auto MakePanel = [this](const char* Name, TAlign Align) {
    auto* Made = new TPanel(this);
    Made->SetName(Name);
    Made->SetParent(ControlBar);
    Made->SetAlign(Align);
    Made->SetWidth(110);
    return Made;
  };
  RPOPanel = MakePanel("RPOPanel", alRight);
  RGBPanel = MakePanel("RGBPanel", alRight);
  HSLPanel = MakePanel("HSLPanel", alRight);
  // Takes the width the three right-aligned panels leave, so it grows when Layout hides some of
  // them.
  ColorPanel = MakePanel("ColorPanel", alClient);
  // Describes one input by pointers to the form's members, so a single loop can create the label,
  // edit and arrows of each and store them in their fields.
  struct TRow {
    TAdvLabel* F::*Label;
    TAdvEdit* F::*Edit;
    TUpDown* F::*UpDown;
    const char* Stem;
    TPanel* F::*Panel;
    void (F::*OnInput)(TObject*);
    void (F::*OnValidate)(TObject*, bool&);
    int32_t Min, Max;
  };
  // The two numbers of a row limit the arrows. Typed text is checked by the row's validator
  // instead, which for rotation and position accepts any integer.
  static const TRow Rows[] = {
      {&F::RedLabel, &F::RedInput, &F::RedUpDown, "Red", &F::RGBPanel, &F::ChannelInputInput, &F::InputValidate, 0, 255},
      {&F::GreenLabel, &F::GreenInput, &F::GreenUpDown, "Green", &F::RGBPanel, &F::ChannelInputInput,
       &F::InputValidate, 0, 255},
      {&F::BlueLabel, &F::BlueInput, &F::BlueUpDown, "Blue", &F::RGBPanel, &F::ChannelInputInput, &F::InputValidate,
       0, 255},
      {&F::HueLabel, &F::HueInput, &F::HueUpDown, "Hue", &F::HSLPanel, &F::ChannelInputInput, &F::HueInputValidate,
       0, 359},
      {&F::SaturationLabel, &F::SaturationInput, &F::SaturationUpDown, "Saturation", &F::HSLPanel,
       &F::ChannelInputInput, &F::InputValidate, 0, 255},
      {&F::LuminanceLabel, &F::LuminanceInput, &F::LuminanceUpDown, "Luminance", &F::HSLPanel,
       &F::ChannelInputInput, &F::InputValidate, 0, 255},
      {&F::RotationLabel, &F::RotationInput, &F::RotationUpDown, "Rotation", &F::RPOPanel, &F::RotationInputInput,
       &F::IntInputValidate, -32768, 32767},
      {&F::PositionLabel, &F::PositionInput, &F::PositionUpDown, "Position", &F::RPOPanel, &F::PositionInputInput,
       &F::IntInputValidate, -32768, 32767},
      {&F::OpacityLabel, &F::OpacityInput, &F::OpacityUpDown, "Opacity", &F::RPOPanel, &F::OpacityInputInput,
       &F::InputValidate, 0, 255},
  };
  for (const TRow& Row : Rows) {
    TPanel* Parent = this->*Row.Panel;
    auto* Label = new TAdvLabel(this);
    Label->SetName(std::string(Row.Stem) + "Label");
    Label->SetParent(Parent);
    auto* Edit = new TAdvEdit(this);
    Edit->SetName(std::string(Row.Stem) + "Input");
    Edit->SetParent(Parent);
    Edit->OnInput = TNotifyEvent(this, Row.OnInput);
    Edit->OnValidate = TValidateEvent(this, Row.OnValidate);
    auto* UpDown = new TUpDown(this);
    UpDown->SetName(std::string(Row.Stem) + "UpDown");
    UpDown->SetParent(Parent);
    UpDown->SetMax(Row.Max);
    UpDown->SetMin(Row.Min);
    // UpDownClick finds the edit to act for through this association.
    UpDown->SetAssociate(Edit);
    UpDown->OnClick = TUDClickEvent(this, &F::UpDownClick);
    Label->SetFocusControl(Edit);
    this->*Row.Label = Label;
    this->*Row.Edit = Edit;
    this->*Row.UpDown = UpDown;
  }
  SelectedBox = new TAdvColorBox(this);
  SelectedBox->SetName("SelectedBox");
  SelectedBox->SetParent(ColorPanel);
  SelectedBox->OnClick = TNotifyEvent(this, &F::SelectItemClick);
  auto MakeButton = [this](const char* Name, void (F::*Click)(TObject*)) {
    auto* Button = new TAdvSpeedButton(this);
    Button->SetName(Name);
    Button->SetParent(ColorPanel);
    if (Click != nullptr) Button->OnClick = TNotifyEvent(this, Click);
    return Button;
  };
  InsertButton = MakeButton("InsertButton", &F::InsertItemClick);
  // The button is alone in its group, so it must be allowed to come up again for a second click to
  // leave insert mode.
  InsertButton->SetAllowAllUp(true);
  InsertButton->SetGroupIndex(3);
  DeleteButton = MakeButton("DeleteButton", &F::DeleteItemClick);
  AdvBevel1 = new TAdvBevel(this);
  AdvBevel1->SetName("AdvBevel1");
  AdvBevel1->SetParent(ColorPanel);
  // Has no click handler because it opens the popup menu. PopupMenuPopup compares the menu's
  // source with this button.
  MoreButton = MakeButton("MoreButton", nullptr);
  PopupMenu = new TPopupMenu(this);
  PopupMenu->SetName("PopupMenu");
  BuildGradientToolMenu(*this);
  MoreButton->SetMenu(PopupMenu);
  SetKeyPreview(true);
  OnCreate = TNotifyEvent(this, &F::FormCreate);
  OnResize = TNotifyEvent(this, &F::FormResize);
  OnShortCut = TShortCutEvent(this, &F::FormShortCut);
  OnConstrainedResize = TConstrainedResizeEvent(this, &F::FormConstrainedResize);
  SetPopupMenu(PopupMenu);
}

// Adds one item per table row, in table order, and stores it in the form's field so that
// UpdateControls can enable or check it later. The form's PopupMenu must exist. Rows with 0, -1 or
// null for a property leave the item's default in place.
void BuildGradientToolMenu(TGradientToolForm& Form) {
  using F = TGradientToolForm;
  for (const TGradientToolMenuRow& Row : GradientToolMenuRows()) {
    auto* Item = new TMenuItem(&Form);
    Item->SetName(Row.Name);
    Item->SetCaption(Row.Caption);
    if (Row.ShortCut != 0) Item->SetShortCut(Row.ShortCut);
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.Hint != nullptr) Item->SetHint(Row.Hint);
    if (Row.HelpContext != 0) Item->SetHelpContext(Row.HelpContext);
    if (Row.GroupIndex != 0) Item->SetGroupIndex(Row.GroupIndex);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    Form.PopupMenu->GetItems()->Add(Item);
    Form.*Row.Field = Item;
  }
  Form.PopupMenu->OnPopup = TNotifyEvent(&Form, &F::PopupMenuPopup);
}

// Built on the first call and kept for the program's life, so the returned reference stays valid.
// A caption of "-" makes a divider. The first three rows are the ones PopupMenuPopup hides when
// the menu is opened from the More button.
const std::vector<TGradientToolMenuRow>& GradientToolMenuRows() {
  using F = TGradientToolForm;
  static const std::vector<TGradientToolMenuRow> Rows = {
      {&F::InsertItem, "InsertItem", "&Insert", 45, 21, "Inserts a new control point.", 5800, 0, &F::InsertItemClick},
      {&F::DeleteItem, "DeleteItem", "&Delete", 16430, 22, "Deletes the selected control points.", 5801, 0,
       &F::DeleteItemClick},
      {&F::InsertDeleteDivider, "InsertDeleteDivider", "-", 0, -1, nullptr, 0, 0, nullptr},
      {&F::SelectItem, "SelectItem", "&Select Color...", 16397, 46,
       "Selects the color of the selected control points.", 0, 9, &F::SelectItemClick},
      {&F::RandomizeColorItem, "RandomizeColorItem", "R&andomize Color", 0, 23,
       "Randomizes the color of the selected control points.", 0, 9, &F::RandomizeColorItemClick},
      {&F::EyedropperItem, "EyedropperItem", "&Eyedropper", 24645, 48,
       "Selects the color for the selected control points from any open fractal window or gradient editor.", 0, 9,
       &F::EyedropperItemClick},
      {&F::N7, "N7", "-", 0, -1, nullptr, 0, 9, nullptr},
      {&F::OpenItem, "OpenItem", "&Open...", 16463, -1,
       "Opens an existing gradient in this editor, replacing the current gradient.", 0, 9, &F::OpenItemClick},
      {&F::SaveItem, "SaveItem", "&Save As...", 16467, -1, "Saves this gradient to disk so it can be reused.", 0, 9,
       &F::SaveItemClick},
      {&F::N16, "N16", "-", 0, -1, nullptr, 0, 9, nullptr},
      {&F::CopyItem, "CopyItem", "&Copy", 16451, 9, "Copies the gradient to the Clipboard.", 0, 9,
       &F::CopyItemClick},
      {&F::CopyColorItem, "CopyColorItem", "Copy C&olor", 0, -1,
       "Copies the color part of the gradient to the Clipboard.", 0, 9, &F::CopyColorItemClick},
      {&F::CopyOpacityItem, "CopyOpacityItem", "Copy Opaci&ty", 0, -1,
       "Copies the opacity part of the gradient to the Clipboard.", 0, 9, &F::CopyOpacityItemClick},
      {&F::PasteItem, "PasteItem", "&Paste", 16470, 10, "Pastes the contents of the Clipboard into the gradient.", 0,
       9, &F::PasteItemClick},
      {&F::N4, "N4", "-", 0, -1, nullptr, 0, 9, nullptr},
      {&F::SelectAllItem, "SelectAllItem", "Select &All", 16449, -1, "Selects all control points.", 0, 9,
       &F::SelectAllItemClick},
      {&F::InvertSelectionItem, "InvertSelectionItem", "In&vert Selection", 0, -1,
       "Reverses which control points are selected and which are not.", 0, 9, &F::InvertSelectionItemClick},
      {&F::N3, "N3", "-", 0, -1, nullptr, 0, 9, nullptr},
      {&F::LinkItem, "LinkItem", "&Link Color and Opacity", 16460, 49, "Links or unlinks the color and opacity bars.",
       0, 9, &F::LinkItemClick},
      {&F::N5, "N5", "-", 0, -1, nullptr, 0, 9, nullptr},
      {&F::SmoothCurvesItem, "SmoothCurvesItem", "S&mooth Curves", 0, 50,
       "Toggles between smooth curves and linear curves.", 0, 9, &F::SmoothItemClick},
      {&F::N8, "N8", "-", 0, -1, nullptr, 0, 9, nullptr},
      {&F::RandomizeItem, "RandomizeItem", "&Randomize", 16433, 24, "Fills the gradient with random colors.", 0, 9,
       &F::RandomizeItemClick},
      {&F::RandomizeBrightItem, "RandomizeBrightItem", "Randomize &Bright", 16434, -1,
       "Fills the gradient with bright random colors.", 0, 9, &F::RandomizeBrightItemClick},
      {&F::RandomizeMistyItem, "RandomizeMistyItem", "Randomize &Misty", 16435, -1,
       "Fills the gradient with misty random colors.", 0, 9, &F::RandomizeMistyItemClick},
      {&F::RandomizeCustomItem, "RandomizeCustomItem", "Randomize C&ustom...", 16436, -1,
       "Shows a dialog with various options to randomize the gradient.", 0, 9, &F::RandomizeCustomItemClick},
      {&F::N2, "N2", "-", 0, -1, nullptr, 0, 9, nullptr},
      {&F::AdjustColorsItem, "AdjustColorsItem", "&Adjust Colors...", 16458, 26,
       "Adjusts the color balance and brightness of the gradient.", 0, 9, &F::AdjustItemClick},
      {&F::ReverseItem, "ReverseItem", "Re&verse", 0, -1,
       "Reverses the position of the control points in the gradient.", 0, 9, &F::ReverseItemClick},
      {&F::InvertItem, "InvertItem", "Inv&ert", 0, -1, "Inverts the colors in the gradient.", 0, 9,
       &F::InvertItemClick},
  };
  return Rows;
}

// Completes the window once its components exist: it registers the listener, makes the curves and
// the key panel, restores the stored layout and finally shows the active gradient. The layout is
// restored after the curves exist because Layout places them.
void TGradientToolForm::FormCreate(TObject*) {
  // The platform's small controls: the framework's smaller font.
  for (int32_t I = 0; I < GetComponentCount(); ++I)
    if (auto* Control = dynamic_cast<TControl*>(GetComponent(I))) Control->SetControlSize(1);
  RotationTrackBar->SetThumbLength(20);
  GetFractalManager()->AddListener(TNotifyEvent(this, &TGradientToolForm::Refresh), {feChange}, nullptr);
  // Tells FormDestroy that there is something to undo.
  FListening = true;

  // Indexed by curve type like FCurves: three curves share the first bar, three the second, and
  // opacity has its own.
  TAdvBar* const Bars[GradientCurveTypeCount] = {RGBColorBar, RGBColorBar, RGBColorBar, HSLColorBar,
                                                 HSLColorBar, HSLColorBar, OpacityBar};
  const int32_t HelpContexts[GradientCurveTypeCount] = {4215, 4215, 4215, 4216, 4216, 4216, 4217};
  // The form is the owner of each curve, so the curves go with it and are not deleted by hand.
  FCurves[gctRed] = new TGradientRedCurve(this);
  FCurves[gctGreen] = new TGradientGreenCurve(this);
  FCurves[gctBlue] = new TGradientBlueCurve(this);
  FCurves[gctHue] = new TGradientHueCurve(this);
  FCurves[gctSaturation] = new TGradientSaturationCurve(this);
  FCurves[gctLuminance] = new TGradientLuminanceCurve(this);
  FCurves[gctOpacity] = new TGradientOpacityCurve(this);
  for (int32_t I = 0; I < GradientCurveTypeCount; ++I) {
    TGradientCurve* Curve = FCurves[I];
    Curve->SetParent(Bars[I]);
    Curve->SetHelpContext(HelpContexts[I]);
    Curve->OnInsert = TNotifyEvent(this, &TGradientToolForm::CurveInsert);
    Curve->OnMouseMove = TMouseMoveEvent(this, &TGradientToolForm::CurveMouseMove);
    Curve->OnDragOver = TDragOverEvent(this, &TGradientToolForm::CurveDragOver);
    Curve->OnDragDrop = TDragDropEvent(this, &TGradientToolForm::CurveDragDrop);
    Curve->SetPopupMenu(PopupMenu);
  }
  // Made after all curves. Layout tests only this pointer and relies on the curves being there
  // when it is set.
  FKeyPanel = new TGradientKeyPanel(this);
  FKeyPanel->SetParent(this);
  FKeyPanel->SetHelpContext(4218);

  // Rolling bars and setting sizes raise the same events as a user's actions. While this flag is
  // set those handlers neither lay out nor save, so half-restored sizes cannot overwrite the
  // stored ones.
  FLoading = true;
  try {
    if (TUIConfigManager* Config = GetUIConfigManager()) {
      TGradientUIConfiguration* Settings = Config->GetGradientConfig();
      const std::pair<TAdvBar*, bool> States[] = {{RGBColorBar, Settings->RGBColorBar},
                                                  {HSLColorBar, Settings->HSLColorBar},
                                                  {OpacityBar, Settings->OpacityBar},
                                                  {ControlBar, Settings->ControlBar}};
      for (const auto& [Bar, Expanded] : States) {
        if (Expanded)
          Bar->Unroll();
        else
          Bar->RollUp();
      }
      // The stored sizes are independent of the screen's scale; SaveLayout converts them the other
      // way.
      SetClientWidth(Scaled(Settings->Width, this));
      SetClientHeight(Scaled(Settings->Height, this));
    }
    // Must be cleared before the call below, because Layout returns at once while it is set.
    FLoading = false;
    Layout();
  } catch (...) {
    FLoading = false;
    throw;
  }
  Refresh();
  // SetGradient updates the controls only when the gradient changes. With no gradient at the start
  // nothing changes, so the messages and the disabled state have to be set here.
  UpdateCurveMessages();
  UpdateControls();
}

void TGradientToolForm::FormDestroy(TObject*) {
  // Both the OnDestroy event and the destructor may come here; the flag makes the second call do
  // nothing.
  if (!FListening) return;
  FListening = false;
  GetFractalManager()->RemoveListener(TNotifyEvent(this, &TGradientToolForm::Refresh));
  // The eyedropper's callback points to this window, so a running one is stopped first. The menu
  // item's check mark is what records that it runs.
  if (EyedropperItem != nullptr && EyedropperItem->GetChecked()) GetEyedropper()->Stop();
  if (FGradient != nullptr) {
    // The gradient belongs to the layer and may live on, so it must not keep events that lead to
    // this window.
    FGradient->SetOnUpdated(TGradientEvent());
    FGradient->SetOnDestroy(TGradientEvent());
    FGradient = nullptr;
  }
}

// Brings the window in line with the active document. A missing layer, as with a layer group or no
// fractal window, clears the gradient but keeps the last mask mode, which the messages ignore when
// there is no gradient.
void TGradientToolForm::Refresh(TObject*) {
  TInteractiveFractal* Fractal = GetFractal();
  TLayer* Layer = GetLayer();
  if (Layer != nullptr) {
    SetGradient(Layer->GetGradient());
    SetMaskMode(Layer->GetMask() != lmNormal);
  } else {
    SetGradient(nullptr);
  }
  std::string ItemCaption;
  bool Animating = false;
  if (Fractal != nullptr) {
    if (TLayerItem* Item = Fractal->GetActiveItem()) ItemCaption = Item->GetCaption();
    Animating = Fractal->GetAnimationController().GetAnimate();
  }
  const std::string Caption =
      GradientToolCaption(Fractal != nullptr, Fractal != nullptr ? Fractal->GetTitle() : "", ItemCaption, Animating);
  // Compared first so that the frequent change events do not set an identical caption again.
  if (GetCaption() != Caption) SetCaption(Caption);
  // Without a gradient the messages say why (the window may have lost its
  // fractal window, or its document a layer group became active).
  UpdateCurveMessages();
}

// Moves the window's events from the old gradient to the new one and passes it to the curves. For
// the same gradient that part is skipped, yet the key panel is still renewed, since the active
// list may have changed.
void TGradientToolForm::SetGradient(TGradient* Value) {
  if (Value != FGradient) {
    // The old gradient is released before the pointer is replaced; afterwards there would be no
    // way to reach it.
    if (FGradient != nullptr) {
      FGradient->SetOnUpdated(TGradientEvent());
      FGradient->SetOnDestroy(TGradientEvent());
    }
    FGradient = Value;
    for (TGradientCurve* Curve : FCurves)
      if (Curve != nullptr) Curve->SetGradient(Value);
    if (FGradient != nullptr) {
      FGradient->SetOnUpdated(TGradientEvent(this, &TGradientToolForm::GradientUpdated));
      FGradient->SetOnDestroy(TGradientEvent(this, &TGradientToolForm::GradientDestroyed));
    }
    UpdateCurveMessages();
    UpdateControls();
  }
  if (FKeyPanel != nullptr) {
    FKeyPanel->SetItems(FGradient != nullptr ? GradientActiveList(*FGradient) : nullptr);
    FKeyPanel->Invalidate();
  }
}

// SetGradient still calls the dying gradient to clear its two events, so this event has to arrive
// while the gradient can be used.
void TGradientToolForm::GradientDestroyed(TGradient*) { SetGradient(nullptr); }

// The one place that shows the effect of an edit: the command handlers change the gradient and
// leave the refresh to this event.
void TGradientToolForm::GradientUpdated(TGradient*) {
  // Opacity has a single curve and is listed three times just to fill the array; invalidating it
  // repeatedly only marks it for painting. Curves in rolled-up bars are skipped.
  const std::pair<TAdvBar*, std::array<int32_t, 3>> Bars[] = {{RGBColorBar, {gctRed, gctGreen, gctBlue}},
                                                              {HSLColorBar, {gctHue, gctSaturation, gctLuminance}},
                                                              {OpacityBar, {gctOpacity, gctOpacity, gctOpacity}}};
  for (const auto& [Bar, Types] : Bars)
    if (!Bar->GetRolledUp())
      for (int32_t Type : Types) FCurves[Type]->Invalidate();
  if (FKeyPanel != nullptr && FGradient != nullptr) {
    FKeyPanel->SetItems(GradientActiveList(*FGradient));
    FKeyPanel->Invalidate();
  }
  UpdateControls();
}

// In mask mode the six colour curves are disabled and the opacity curve switches its display.
// UpdateControls applies the same enabling rule again, so the two must agree.
void TGradientToolForm::SetMaskMode(bool Value) {
  if (Value == FMaskMode) return;
  FMaskMode = Value;
  for (int32_t I = gctRed; I <= gctLuminance; ++I)
    if (FCurves[I] != nullptr) FCurves[I]->SetEnabled(!Value);
  if (FCurves[gctOpacity] != nullptr) FCurves[gctOpacity]->SetShowOpacity(Value);
  UpdateCurveMessages();
  UpdateControls();
}

void TGradientToolForm::UpdateCurveMessages() {
  const std::string Message = GradientCurveMessage(FGradient != nullptr, FMaskMode, HasFractalForm());
  // These are the middle curves of their bars, so each bar shows the message once. The opacity
  // curve stays usable in mask mode and gets none.
  for (TGradientCurveType Type : {gctGreen, gctSaturation})
    if (FCurves[Type] != nullptr) FCurves[Type]->SetMessage(Message);
}

// Called by the commands before they ask GradientActiveList for their list. Outside mask mode or
// without a gradient it does nothing.
void TGradientToolForm::MakeOpacityActiveInMaskMode() {
  if (FMaskMode && FGradient != nullptr) FGradient->GetOpacityItems()->SetActive(true);
}

TAdvEdit* TGradientToolForm::InputEdit(TGradientInput Input) const {
  // The order must be that of TGradientInput, as in the two functions below and in the states that
  // GradientToolState fills.
  TAdvEdit* const Edits[GradientInputCount] = {RotationInput, PositionInput, OpacityInput,
                                                RedInput,      GreenInput,    BlueInput,
                                                HueInput,      SaturationInput, LuminanceInput};
  return Edits[Input];
}

TUpDown* TGradientToolForm::InputUpDown(TGradientInput Input) const {
  TUpDown* const UpDowns[GradientInputCount] = {RotationUpDown, PositionUpDown, OpacityUpDown,
                                                RedUpDown,      GreenUpDown,    BlueUpDown,
                                                HueUpDown,      SaturationUpDown, LuminanceUpDown};
  return UpDowns[Input];
}

TAdvLabel* TGradientToolForm::InputLabel(TGradientInput Input) const {
  TAdvLabel* const Labels[GradientInputCount] = {RotationLabel, PositionLabel, OpacityLabel,
                                                 RedLabel,      GreenLabel,    BlueLabel,
                                                 HueLabel,      SaturationLabel, LuminanceLabel};
  return Labels[Input];
}

// Puts the computed state into the controls. It runs after every gradient update, so nothing it
// does may count as an input of the user, or it would edit the gradient again.
void TGradientToolForm::UpdateControls() {
  const TGradientToolState S = GradientToolState(FGradient, FMaskMode);
  for (int32_t I = 0; I < GradientInputCount; ++I) {
    const auto Input = static_cast<TGradientInput>(I);
    const TGradientInputState& Row = S.Inputs[I];
    InputLabel(Input)->SetEnabled(Row.LabelEnabled);
    InputEdit(Input)->SetEnabled(Row.Enabled);
    InputUpDown(Input)->SetEnabled(Row.Enabled);
    // Writing only a differing text leaves the box being typed in undisturbed as long as it
    // matches the value.
    if (InputEdit(Input)->GetText() != Row.Text) InputEdit(Input)->SetTextQuiet(Row.Text);
  }
  RotationTrackBar->SetEnabled(S.TrackEnabled);
  // The program's setting of the position is no move of the user's.
  const TNotifyEvent Change = RotationTrackBar->OnChange;
  // With the handler attached, RotationTrackBarChange would write the normalised position back to
  // the gradient and replace a rotation typed outside the slider's range.
  RotationTrackBar->OnChange = TNotifyEvent();
  RotationTrackBar->SetPosition(S.TrackPosition);
  RotationTrackBar->OnChange = Change;
  SelectedBox->SetColor(S.SwatchColor);
  SelectedBox->SetOpacity(S.SwatchOpacity);
  SelectedBox->SetEnabled(S.SwatchEnabled);
  // Paste is not in this list because it also depends on the clipboard; PopupMenuPopup decides it
  // when the menu opens.
  for (TMenuItem* Item : {OpenItem, SaveItem, CopyItem, CopyColorItem, CopyOpacityItem, InsertItem, SelectAllItem,
                          InvertSelectionItem, RandomizeItem, RandomizeCustomItem, ReverseItem, InvertItem, LinkItem,
                          SmoothCurvesItem})
    Item->SetEnabled(S.WithGradient);
  InsertButton->SetEnabled(S.WithGradient);
  for (TMenuItem* Item : {DeleteItem, RandomizeColorItem}) Item->SetEnabled(S.AnySelected);
  DeleteButton->SetEnabled(S.AnySelected);
  for (TMenuItem* Item : {RandomizeBrightItem, RandomizeMistyItem, AdjustColorsItem}) Item->SetEnabled(S.ColorActive);
  SelectItem->SetEnabled(S.SelectColor);
  EyedropperItem->SetEnabled(S.SelectColor);
  LinkItem->SetChecked(S.Linked);
  SmoothCurvesItem->SetChecked(S.Smooth);
  // The opacity curve needs only a gradient, the colour curves also need mask mode to be off.
  for (TGradientCurve* Curve : FCurves)
    if (Curve != nullptr) Curve->SetEnabled(FGradient != nullptr && (Curve == FCurves[gctOpacity] || !FMaskMode));
  // Without a gradient there is nothing to insert into. The test for the flag avoids going through
  // all curves on each update.
  if (FGradient == nullptr && FInsertMode) SetInsertMode(false);
}

// --- insert mode, cursors, drags ---------------------------------------------------

void TGradientToolForm::SetInsertMode(bool Value) {
  FInsertMode = Value;
  for (TGradientCurve* Curve : FCurves)
    if (Curve != nullptr) Curve->SetInsertMode(Value);
  InsertItem->SetChecked(Value);
  InsertButton->SetDown(Value);
  for (TGradientCurve* Curve : FCurves) {
    if (Curve == nullptr) continue;
    // The mouse may be resting on a curve, where no move event would come to renew the cursor, so
    // its present place is used.
    const TPoint P = Curve->ScreenToClient(GetCursorPosition());
    UpdateCurveCursor(Curve, TShiftState(), P);
  }
}

// Serves the menu item and the button alike and toggles the mode.
void TGradientToolForm::InsertItemClick(TObject*) { SetInsertMode(!FInsertMode); }

// One insertion ends the mode.
void TGradientToolForm::CurveInsert(TObject*) { SetInsertMode(false); }

void TGradientToolForm::UpdateCurveCursor(TGradientCurve* Curve, TShiftState Shift, const TPoint& P) {
  const bool Eyedropping = EyedropperItem->GetChecked();
  // The node under the point decides between the insert and the remove cursor, and is passed to
  // WantsInsert together with the shift keys.
  const int32_t Node = Curve->NodeAt(P);
  Curve->SetCursor(GradientCurveCursor(Eyedropping, Curve->WantsInsert(Shift, Node), Node));
}

void TGradientToolForm::CurveMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y) {
  if (auto* Curve = dynamic_cast<TGradientCurve*>(Sender)) UpdateCurveCursor(Curve, Shift, TPoint{X, Y});
}

// Needs a gradient to load into; the drop repeats the same test.
void TGradientToolForm::CurveDragOver(TObject*, TObject* Source, int32_t, int32_t, TDragState, bool& Accept) {
  Accept = FGradient != nullptr && GradientDragAcceptable(Source);
}

void TGradientToolForm::CurveDragDrop(TObject*, TObject* Source, int32_t, int32_t) {
  if (FGradient == nullptr || !GradientDragAcceptable(Source)) return;
  // The check above has already confirmed the type. For dragged entries the source path is the
  // file and the name is the entry; for a dragged file the path is its folder and there is no
  // entry name.
  auto* Drag = static_cast<TBrowseDragObject*>(Source);
  if (Drag->GetEntries())
    LoadGradientFile(Drag->GetSourcePath(), Drag->GetNames()[0]);
  else
    LoadGradientFile(JoinBrowsePath(Drag->GetSourcePath(), Drag->GetNames()[0]), "");
}

// --- commands --------------------------------------------------------------------------

void TGradientToolForm::DeleteItemClick(TObject*) {
  if (FGradient == nullptr) return;
  MakeOpacityActiveInMaskMode();
  GradientActiveList(*FGradient)->DeleteSelected();
}

void TGradientToolForm::SelectItemClick(TObject*) {
  if (FGradient == nullptr) return;
  TGradientUIConfiguration* Settings = GetUIConfigManager() != nullptr ? GetUIConfigManager()->GetGradientConfig() : nullptr;
  // Without a configuration manager the preview starts switched on and the choice is not kept.
  bool Preview = Settings != nullptr ? Settings->PreviewEnabled : true;
  SelectGradientColor(*FGradient, Preview, InstalledDialogRun());
  if (Settings != nullptr) Settings->PreviewEnabled = Preview;
}

void TGradientToolForm::RandomizeColorItemClick(TObject*) {
  if (FGradient != nullptr) RandomizeGradientSelection(*FGradient);
}

// Works as a switch. The check mark is set before the eyedropper starts, because the callback and
// the curve cursors depend on it.
void TGradientToolForm::EyedropperItemClick(TObject*) {
  if (!EyedropperItem->GetChecked()) {
    EyedropperItem->SetChecked(true);
    GetEyedropper()->EyedropColor(TEyedropColorEvent(this, &TGradientToolForm::EyedropCallback), nullptr);
  } else {
    EyedropperItem->SetChecked(false);
    GetEyedropper()->Stop();
  }
}

// Tracking changes only the swatch, and a click writes the colour to the selected points. The
// other two actions put the selection's colour back in the swatch, or black when there is no
// single colour.
void TGradientToolForm::EyedropCallback(TEyedropAction Action, TColor Color, void*) {
  switch (Action) {
    case eaTrack:
      SelectedBox->SetColor(Color);
      break;
    case eaClick:
      if (FGradient != nullptr) FGradient->GetColorItems()->SetSelectedColor(static_cast<uint32_t>(Color) & 0xFFFFFF);
      break;
    case eaDefault:
    case eaAbort: {
      const int32_t Selected = FGradient != nullptr ? FGradient->GetColorItems()->GetSelectedColor() : GradientNoSelection;
      SelectedBox->SetColor(IsMarker(Selected) ? clBlack : static_cast<TColor>(Selected));
      break;
    }
  }
  // The mark stays on while the eyedropper goes on tracking or reports its default state, and goes
  // off after a click or an abort.
  EyedropperItem->SetChecked(Action == eaDefault || Action == eaTrack);
}

void TGradientToolForm::LoadGradientFile(const std::string& FileName, const std::string& EntryName) {
  if (FGradient != nullptr) LoadGradient(*FGradient, FileName, EntryName, FMaskMode);
}

void TGradientToolForm::OpenItemClick(TObject*) {
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  // The browse function is optional; without it the command does nothing, as for a cancelled
  // browse below.
  if (FGradient == nullptr || !Library.BrowseForReplacement) return;
  std::string FileName, Entry;
  if (!Library.BrowseForReplacement(fiGradient, FileName, Entry, "", 0)) return;
  LoadGradientFile(FileName, Entry);
}

// Suggests a title and an entry name, lets the user change them and the parts to save, then writes
// the entry. An untitled gradient is offered as "Fractal1, Layer 1", from the document's title and
// its active item.
void TGradientToolForm::SaveGradient() {
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (FGradient == nullptr || !Library.BrowseForSaveEntry) return;
  std::string Title = FGradient->GetTitle();
  if (Title.empty())
    if (TInteractiveFractal* Fractal = GetFractal()) {
      TLayerItem* Item = Fractal->GetActiveItem();
      Title = Format("%s, %s", {Fractal->GetTitle(), Item != nullptr ? Item->GetCaption() : std::string()});
    }
  std::string FileName, Entry = MakeEntryName(Title), ReplaceTitle;
  bool SaveColor = true, SaveOpacity = true;
  if (!Library.BrowseForSaveEntry(FileName, Entry, Title, SaveColor, SaveOpacity, ReplaceTitle)) return;
  SaveGradientEntry(*FGradient, FileName, Entry, Title, SaveColor, SaveOpacity);
}

void TGradientToolForm::SaveItemClick(TObject*) { SaveGradient(); }

// The window's caption becomes the caption of the copied entry. The format given here is the one
// PopupMenuPopup looks for before it enables Paste.
void TGradientToolForm::Copy(bool Color, bool Opacity) {
  if (FGradient == nullptr) return;
  TInteractiveFractal* Fractal = GetFractal();
  const bool Animate = Fractal != nullptr && Fractal->GetAnimationController().GetAnimate();
  GetClipboardManager()->CopyText(CopyGradientText(*FGradient, GetCaption(), Color, Opacity, Animate), cfGradient);
}

void TGradientToolForm::CopyItemClick(TObject*) { Copy(true, true); }
void TGradientToolForm::CopyColorItemClick(TObject*) { Copy(true, false); }
void TGradientToolForm::CopyOpacityItemClick(TObject*) { Copy(false, true); }

void TGradientToolForm::PasteItemClick(TObject*) {
  if (FGradient == nullptr) return;
  TInteractiveFractal* Fractal = GetFractal();
  const bool Animate = Fractal != nullptr && Fractal->GetAnimationController().GetAnimate();
  PasteGradient(*FGradient, GetClipboardManager()->PasteText(), Animate, FMaskMode);
}

void TGradientToolForm::SelectAllItemClick(TObject*) {
  if (FGradient == nullptr) return;
  MakeOpacityActiveInMaskMode();
  GradientActiveList(*FGradient)->SelectAll();
}

void TGradientToolForm::InvertSelectionItemClick(TObject*) {
  if (FGradient == nullptr) return;
  MakeOpacityActiveInMaskMode();
  GradientActiveList(*FGradient)->InvertSelection();
}

void TGradientToolForm::LinkItemClick(TObject*) {
  if (FGradient != nullptr) FGradient->SetLinked(!FGradient->GetLinked());
}

void TGradientToolForm::SmoothItemClick(TObject*) {
  if (FGradient == nullptr) return;
  MakeOpacityActiveInMaskMode();
  TGradientItems* Items = GradientActiveList(*FGradient);
  Items->SetSmooth(!Items->GetSmooth());
}

void TGradientToolForm::RandomizeItemClick(TObject*) {
  if (FGradient == nullptr) return;
  MakeOpacityActiveInMaskMode();
  GradientActiveList(*FGradient)->Randomize();
}

void TGradientToolForm::RandomizeBrightItemClick(TObject*) {
  // Works on the colour list only, hence the test that it is active; the misty variant follows the
  // same rule.
  if (FGradient != nullptr && FGradient->GetColorItems()->GetActive()) FGradient->GetColorItems()->RandomizeBright();
}

void TGradientToolForm::RandomizeMistyItemClick(TObject*) {
  if (FGradient != nullptr && FGradient->GetColorItems()->GetActive()) FGradient->GetColorItems()->RandomizeMisty();
}

void TGradientToolForm::RandomizeCustomItemClick(TObject*) {
  if (FGradient == nullptr) return;
  // The dialog gets the gradient itself and works on it directly. The pointer destroys the dialog
  // at the end of the call although the application is its owner.
  std::unique_ptr<TRandomizeForm> Dialog(CreateForm<TRandomizeForm>(Application, FGradient));
  Dialog->ShowModal();
}

void TGradientToolForm::AdjustItemClick(TObject*) {
  if (FGradient == nullptr) return;
  std::unique_ptr<TGradientAdjustForm> Dialog(CreateForm<TGradientAdjustForm>(Application, FGradient));
  Dialog->ShowModal();
}

void TGradientToolForm::ReverseItemClick(TObject*) {
  if (FGradient == nullptr) return;
  MakeOpacityActiveInMaskMode();
  GradientActiveList(*FGradient)->Reverse();
}

void TGradientToolForm::InvertItemClick(TObject*) {
  if (FGradient == nullptr) return;
  MakeOpacityActiveInMaskMode();
  GradientActiveList(*FGradient)->Invert();
}

void TGradientToolForm::PopupMenuPopup(TObject*) {
  // The insert and delete commands have their own buttons next to the More button, so they are
  // shown only when the menu is opened elsewhere.
  const bool FromMore = PopupMenu->GetPopupComponent() == MoreButton;
  for (TMenuItem* Item : {InsertItem, DeleteItem, InsertDeleteDivider}) Item->SetVisible(!FromMore);
  TClipboardManager* Clipboard = GetClipboardManager();
  PasteItem->SetEnabled(FGradient != nullptr && Clipboard != nullptr && Clipboard->GetFormat() == cfGradient);
}

void TGradientToolForm::ShowHelp() {
  if (THelpViewer* Viewer = GetHelpViewer()) Viewer->ShowTopic(GradientHelpTopic);
}

// --- inputs ------------------------------------------------------------------------------

bool TGradientToolForm::InputNumber(TObject* Sender, int32_t& Value) const {
  auto* Edit = dynamic_cast<TAdvEdit*>(Sender);
  if (FGradient == nullptr || Edit == nullptr) return false;
  const std::string Text = Trim(Edit->GetText());
  return !Text.empty() && TryStrToInt(Text, Value);
}

void TGradientToolForm::ChannelInputInput(TObject* Sender) {
  int32_t Value = 0;
  if (!InputNumber(Sender, Value)) return;
  const std::pair<TAdvEdit*, TGradientColorChannel> Channels[] = {
      {RedInput, gcRed},        {GreenInput, gcGreen},   {BlueInput, gcBlue},
      {HueInput, gcHue},        {SaturationInput, gcSaturation}, {LuminanceInput, gcLuminance}};
  // The sender tells which channel was typed, so one handler serves all six boxes.
  for (const auto& [Edit, Channel] : Channels)
    if (Edit == Sender) FGradient->GetColorItems()->SetSelectedChannel(Channel, Value);
}

void TGradientToolForm::RotationInputInput(TObject* Sender) {
  int32_t Value = 0;
  if (!InputNumber(Sender, Value)) return;
  MakeOpacityActiveInMaskMode();
  GradientActiveList(*FGradient)->GetRotation()->SetValue(Value);
}

void TGradientToolForm::PositionInputInput(TObject* Sender) {
  int32_t Value = 0;
  if (!InputNumber(Sender, Value)) return;
  MakeOpacityActiveInMaskMode();
  TGradientItems* Items = GradientActiveList(*FGradient);
  // A typed position applies to a single point. With none or several selected the text is ignored.
  if (Items->GetSelectedCount() == 1) Items->SetSelectedPosition(Value);
}

void TGradientToolForm::OpacityInputInput(TObject* Sender) {
  int32_t Value = 0;
  if (!InputNumber(Sender, Value)) return;
  FGradient->GetOpacityItems()->SetSelectedOpacity(Value);
}

void TGradientToolForm::InputValidate(TObject* Sender, bool& IsValid) {
  if (auto* Edit = dynamic_cast<TAdvEdit*>(Sender)) IsValid = IsValidGradientInput(Edit->GetText(), 0, 255);
}

void TGradientToolForm::HueInputValidate(TObject* Sender, bool& IsValid) {
  if (auto* Edit = dynamic_cast<TAdvEdit*>(Sender)) IsValid = IsValidGradientInput(Edit->GetText(), 0, 359);
}

void TGradientToolForm::IntInputValidate(TObject* Sender, bool& IsValid) {
  // Passing 1 and 0 puts the minimum above the maximum, which turns the range check off.
  if (auto* Edit = dynamic_cast<TAdvEdit*>(Sender)) IsValid = IsValidGradientInput(Edit->GetText(), 1, 0);
}

void TGradientToolForm::UpDownClick(TObject* Sender, TUDBtnType) {
  auto* UpDown = dynamic_cast<TUpDown*>(Sender);
  auto* Edit = UpDown != nullptr ? dynamic_cast<TAdvEdit*>(UpDown->GetAssociate()) : nullptr;
  if (Edit == nullptr) return;
  // The click acts as the input of its edit.
  if (Edit->OnInput) Edit->OnInput(Edit);
}

void TGradientToolForm::RotationTrackBarChange(TObject*) {
  if (FGradient == nullptr) return;
  MakeOpacityActiveInMaskMode();
  GradientActiveList(*FGradient)->SetRotation(RotationTrackBar->GetPosition());
}

void TGradientToolForm::RotationTrackBarKeyDown(TObject*, uint16_t& Key, TShiftState) {
  Key = GradientTrackBarKey(Key);
}

// Reacts to Ctrl alone, so adding Shift or Alt makes it a different shortcut. The arrows step
// through the control points and the digits run the randomize items, sharing their handlers with
// the menu. A digit counts as handled even if its handler finds nothing to do.
bool TGradientToolForm::HandleShortCut(uint16_t ShortCut) {
  if (FGradient == nullptr) return false;
  uint16_t Key = 0;
  TShiftState Shift;
  ShortCutToKey(ShortCut, Key, Shift);
  if (Shift != TShiftState{ssCtrl}) return false;
  MakeOpacityActiveInMaskMode();
  TGradientItems* Items = GradientActiveList(*FGradient);
  switch (Key) {
    case VK_LEFT: Items->SelectPrevious(); return true;
    case VK_RIGHT: Items->SelectNext(); return true;
    case '1': RandomizeItem->Click(); return true;
    case '2': RandomizeBrightItem->Click(); return true;
    case '3': RandomizeMistyItem->Click(); return true;
    case '4': RandomizeCustomItem->Click(); return true;
    default: return false;
  }
}

void TGradientToolForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  // Keeps the window from taking keys meant for another one. Handled is only ever set to true, so
  // an earlier answer is not undone.
  if (!GetActive()) return;
  if (HandleShortCut(ShortCut)) Handled = true;
}

// --- layout ----------------------------------------------------------------------------

TGradientLayoutInput TGradientToolForm::LayoutInput() const {
  TGradientLayoutInput In;
  In.ClientWidth = GetClientWidth();
  In.ClientHeight = GetClientHeight();
  In.ControlBarHeight = ControlBar->GetHeight();
  In.ControlBarExpanded = !ControlBar->GetRolledUp();
  In.KeyPanelHeight = FKeyPanel != nullptr ? FKeyPanel->GetHeight() : 0;
  In.KeyPanelVisible = FKeyPanel != nullptr && FKeyPanel->GetVisible();
  const TAdvBar* Bars[3] = {RGBColorBar, HSLColorBar, OpacityBar};
  for (int32_t I = 0; I < 3; ++I) {
    In.Expanded[I] = !Bars[I]->GetRolledUp();
    In.Heights[I] = Bars[I]->GetHeight();
  }
  In.PanelWidths = {RPOPanel->GetWidth(), RGBPanel->GetWidth(), HSLPanel->GetWidth()};
  In.TrackBarHeight = RotationTrackBar->GetHeight();
  return In;
}

void TGradientToolForm::Layout() {
  // Bar heights change in steps while a bar rolls, and stored sizes arrive one by one while
  // loading; a layout in between would work with half the values. The third test covers resizes
  // before FormCreate has made the controls.
  if (FRolling || FLoading || FKeyPanel == nullptr) return;
  const TGradientLayoutInput In = LayoutInput();
  const TGradientLayout L = GradientToolLayout(In);
  TAdvBar* Bars[3] = {RGBColorBar, HSLColorBar, OpacityBar};
  for (int32_t I = 0; I < 3; ++I) {
    const TRect& R = L.Bars[I];
    // A collapsed bar keeps its strip's height.
    Bars[I]->SetBounds(R.Left, R.Top, R.Right - R.Left, In.Expanded[I] ? R.Bottom - R.Top : In.Heights[I]);
  }
  auto Place = [](TControl* Control, const TRect& R) {
    Control->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  };
  Place(FKeyPanel, L.KeyPanel);
  Place(RotationTrackBar, L.TrackBar);
  Place(ControlBar, L.ControlBar);
  for (int32_t I = 0; I < GradientCurveTypeCount; ++I) Place(FCurves[I], L.Curves[I]);
  TPanel* Panels[3] = {RPOPanel, RGBPanel, HSLPanel};
  for (int32_t I = 0; I < 3; ++I) Panels[I]->SetVisible(L.PanelVisible[I]);
}

void TGradientToolForm::FormResize(TObject*) {
  Layout();
  SaveLayout();
}

void TGradientToolForm::FormConstrainedResize(TObject*, int32_t& MinWidth, int32_t& MinHeight, int32_t&, int32_t&) {
  // Left alone while a bar rolls, since its height is then in flux, and for a window that is not
  // in its normal state.
  if (FRolling || GetWindowState() != wsNormal || FKeyPanel == nullptr) return;
  // The limits apply to the whole window, so the frame's width and height are added to the client
  // minimums.
  MinWidth = Scaled(MinClientWidth, this) + (GetWidth() - GetClientWidth());
  MinHeight = GradientMinClientHeight(LayoutInput()) + (GetHeight() - GetClientHeight());
}

// Holds back Layout until BarRollChange clears the flag.
void TGradientToolForm::BarRollChanging(TObject*) { FRolling = true; }

void TGradientToolForm::BarRollChange(TObject*) {
  FRolling = false;
  // The restore of the stored states lays out once at its end.
  if (FLoading) return;
  // A maximized or docked window cannot follow the bars' height, so the bars share the given space
  // instead, and a dock bar is told to arrange its panels anew.
  if (GetWindowState() == wsMaximized || GetPanel() != nullptr) {
    Layout();
    if (GetPanel() != nullptr)
      if (auto* DockBar = dynamic_cast<TCustomToolDockBar*>(GetPanel()->GetParent())) DockBar->UpdatePanels();
  } else {
    TMonitor* Monitor = GetMonitor();
    const TRect Work = Monitor != nullptr ? Monitor->GetWorkareaRect() : TRect{};
    // With a work area from 0 to 1040, a window at 500 that becomes 600 high would end at 1100.
    // That is beyond 1032, so its top moves to 432, but never above the work area's top.
    const int32_t Frame = GetHeight() - GetClientHeight();
    SetClientHeight(GradientRolledClientHeight(LayoutInput(), Frame, Work.Top, Work.Bottom));
    // The window moves up when its bottom would lie less than 8 above the
    // work area's bottom.
    if (Work.Bottom > Work.Top && GetTop() + GetHeight() > Work.Bottom - 8)
      SetTop(std::max(Work.Top, Work.Bottom - 8 - GetHeight()));
    // Needed even after setting the client height: if the height stays the same, no resize event
    // need come to do it.
    Layout();
  }
  UpdateControls();
  SaveLayout();
}

void TGradientToolForm::SaveLayout() {
  // A resize can arrive while stored values are being restored or before the bars exist; neither
  // state may be saved.
  if (FLoading || RGBColorBar == nullptr) return;
  TUIConfigManager* Config = GetUIConfigManager();
  if (Config == nullptr) return;
  TGradientUIConfiguration* Settings = Config->GetGradientConfig();
  Settings->RGBColorBar = !RGBColorBar->GetRolledUp();
  Settings->HSLColorBar = !HSLColorBar->GetRolledUp();
  Settings->OpacityBar = !OpacityBar->GetRolledUp();
  Settings->ControlBar = !ControlBar->GetRolledUp();
  // Converted to sizes independent of the screen's scale, the counterpart of the scaling in
  // FormCreate.
  Settings->Width = UnscaleDpiValue(GetClientWidth(), this);
  Settings->Height = UnscaleDpiValue(GetClientHeight(), this);
}
