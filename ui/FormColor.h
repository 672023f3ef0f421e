#pragma once
// The modal colour dialog (module FormColor): a swatch, six sliders with
// numeric inputs for red, green, blue, hue, saturation and luminance, an
// optional opacity row, and commands for the platform's colour panel, a
// random colour, revert, copy, paste and a live preview.
//
// Its plain parts come first: the colour kept as RGB and HSL side by side,
// the painted slider ramps, the validation of the typed values, the
// clipboard number and the steps of editing a selector's colour. The window
// class only wires its controls to these, so that everything but the
// window is reached without a display.

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvColorBox;
class TAdvEdit;
class TAdvLabel;
class TAdvPanel;
class TAdvSpeedButton;
class TAdvTrackBar;
class TAnimationColorSelector;
class TBevel;
class TColorDialog;
class TCustomFractal;
class TMenuItem;
class TPopupMenu;
class TTimer;

// The colour in its three forms: Color (red in the low byte), RGB (the same
// bytes) and packed HSL (hue 0..359 in bits 0-15, saturation bits 16-23,
// luminance bits 24-31). Each edit of one form derives the other from it,
// so a slider drag in HSL never drifts through a round trip over RGB.
class TColorChannels {
public:
  TColor GetColor() const { return FRGB; }
  uint32_t GetRGB() const { return FRGB; }
  uint32_t GetHSL() const { return FHSL; }
  // RGB from the colour, HSL = RGBToHSL of it.
  void SetColor(TColor Value);
  // The three bytes (each clamped to 0..255) as RGB, HSL derived.
  void SetRGB(int32_t Red, int32_t Green, int32_t Blue);
  // Hue 0..359, saturation and luminance 0..255 (clamped), RGB = HSLToRGB.
  void SetHSL(int32_t Hue, int32_t Saturation, int32_t Luminance);

  int32_t Red() const { return static_cast<int32_t>(FRGB & 0xFF); }
  int32_t Green() const { return static_cast<int32_t>((FRGB >> 8) & 0xFF); }
  int32_t Blue() const { return static_cast<int32_t>((FRGB >> 16) & 0xFF); }
  int32_t Hue() const { return static_cast<int32_t>(FHSL & 0xFFFF); }
  int32_t Saturation() const { return static_cast<int32_t>((FHSL >> 16) & 0xFF); }
  int32_t Luminance() const { return static_cast<int32_t>((FHSL >> 24) & 0xFF); }

private:
  uint32_t FRGB = 0;
  uint32_t FHSL = 0;
};

// The sliders of the dialog, in the order of their rows.
enum TColorChannel : uint8_t { ccRed, ccGreen, ccBlue, ccHue, ccSaturation, ccLuminance, ccOpacity };

// The largest value a channel's input takes: 359 for hue, else 255.
int32_t ColorChannelMax(TColorChannel Channel);
// The value painted at pixel column I of a ramp spanning columns L .. R - 1:
// (I - L) x Range div (R - L), Range 360 for hue and 255 for the others.
int32_t ColorRampValue(TColorChannel Channel, int32_t I, int32_t L, int32_t R);
// The colour of column I of Channel's ramp over the current colour: the
// channel replaced by the column's value; for opacity the colour mixed over a
// checker background that alternates every 8 columns between $C0C0C0 (the
// first 8) and white.
TColor ColorRampColor(const TColorChannels& Current, TColorChannel Channel, int32_t I, int32_t L, int32_t R);

// A typed value for Channel: an integer within 0 .. ColorChannelMax; false
// (Value untouched) for anything else.
bool TryParseColorInput(TColorChannel Channel, const std::string& Text, int32_t& Value);

// The clipboard form of a colour with opacity: the unsigned decimal of
// Color + Opacity x 16,777,216 (full opacity exceeds 2^31 - 1).
std::string ColorClipboardText(TColor Color, int32_t Opacity);
// The reverse: an integer text read in 64 bits, its low 24 bits the colour
// and bits 24 to 31 the opacity; false for text that is no integer.
bool TryParseColorClipboardText(const std::string& Text, TColor& Color, int32_t& Opacity);

// The repaint of the six colour ramps while the dialog shows: a change
// (Restart) puts the repaint off to Interval milliseconds after it, so a drag
// paints the ramps once when it pauses instead of on every step. Time comes
// from the caller (the dialog's timer in the window, a fake clock in tests).
class TColorRedrawSchedule {
public:
  explicit TColorRedrawSchedule(uint32_t Interval = 100) : FInterval(Interval) {}
  // A change at Now: the pending repaint moves to Now + Interval.
  void Restart(uint64_t Now);
  // Whether the repaint is due at Now; a due repaint is taken (the timer
  // disables itself before painting).
  bool TakeDue(uint64_t Now);
  bool IsPending() const { return FPending; }

private:
  uint32_t FInterval;
  uint64_t FDue = 0;
  bool FPending = false;
};

// The dialog's keyboard commands (FormShortCut): with exactly Ctrl (the
// Command key) held, Return chooses, P toggles the preview, R randomizes;
// any other key or modifier is none of them and stays unhandled.
enum TColorShortCut : uint8_t { csNone, csChoose, csPreview, csRandomize };
TColorShortCut ColorShortCutOf(uint16_t Key, TShiftState Shift);

// Randomize: a colour 0 .. $FFFFFF, and an opacity 0 .. 255 only when the
// opacity row is shown (the plain chooser keeps its opacity).
template <class TRandom>
void RandomizeColorValues(TRandom& Random, bool OpacityEnabled, TColor& Color, int32_t& Opacity) {
  Color = static_cast<TColor>(std::uniform_int_distribution<uint32_t>(0, 0xFFFFFF)(Random));
  if (OpacityEnabled) Opacity = std::uniform_int_distribution<int32_t>(0, 255)(Random);
}

// The dialog's values as an edit of a selector sees them: the current colour
// and opacity, those taken when it was shown, and whether it previews.
struct TColorDialogValues {
  TColor Color = 0;
  int32_t Opacity = 255;
  TColor InitialColor = 0;
  int32_t InitialOpacity = 255;
  bool Preview = false;
};

// Connects the dialog's preview to a colour selector: previewing writes the
// current values through the selector (and so into its parameter, which
// recalculates the document live); switching the preview off puts the
// values from before the dialog back the same way.
class TPreviewHandler : public TObject {
public:
  explicit TPreviewHandler(TAnimationColorSelector* Selector) : FSelector(Selector) {}
  // The dialog's OnPreview.
  void Preview(const TColorDialogValues& Dialog);

private:
  TAnimationColorSelector* FSelector;
};

// The modal dialog as the edit of a selector runs it: it starts from Values
// (colour and opacity from the selector, preview on), keeps Values current,
// hands every change made while previewing and every switch of the preview
// to Handler, and answers whether OK closed it.
using TColorDialogRun = std::function<bool(TColorDialogValues& Values, TPreviewHandler& Handler)>;

// Edits Selector's colour and opacity through Run; Document may be nullptr.
// Every selected layer of Document (groups have no colours of their own) is
// in colour preview while the dialog runs, so the previews cost no undo
// steps; they end inside one document update without caption, applied
// exactly when OK closed the dialog. OK writes the dialog's values and then
// calls Changed, because a value equal to the previewed one is no change to
// SetColorAndOpacity and the subject must still see it confirmed; Cancel
// gives the selector its values from before the dialog back.
bool EditSelectorColorSteps(TAnimationColorSelector& Selector, TCustomFractal* Document, const TColorDialogRun& Run);

// --- the window ------------------------------------------------------------------

// The dialog. Color, RGBValue and HSLValue are one TColorChannels; Opacity
// is 255 and the opacity row shown from creation. Made per use (CreateForm)
// and freed after its modal run.
class TColorForm : public TForm {
public:
  explicit TColorForm(TComponent* Owner);
  // FormDestroy while the components still exist.
  ~TColorForm() override;

  // The dialog's colour (red in the low byte). It shadows the class
  // library's background colour of the window, which the form definition
  // sets through TControl.
  TColor GetColor() const { return FChannels.GetColor(); }
  // Nothing when equal; else RGB and HSL from Value, then UpdateColor.
  void SetColor(TColor Value);
  uint32_t GetRGBValue() const { return FChannels.GetRGB(); }
  uint32_t GetHSLValue() const { return FChannels.GetHSL(); }
  int32_t GetOpacity() const { return FOpacity; }
  // Nothing when equal; else stored, shown by the swatch, the opacity slider
  // and up-down, then OnPreview while previewing.
  void SetOpacity(int32_t Value);
  TColor GetInitialColor() const { return FInitialColor; }
  int32_t GetInitialOpacity() const { return FInitialOpacity; }
  bool GetOpacityEnabled() const { return FOpacityEnabled; }
  // A change shows or hides the opacity row and fixes the client height at
  // 254 with it, 203 without (the height cannot be changed by the user).
  void SetOpacityEnabled(bool Value);
  // The down state of PreviewButton, mirrored by PreviewItem's check mark.
  bool GetPreview() const;
  void SetPreview(bool Value);
  // The values as the edit of a selector reads them.
  TColorDialogValues GetValues() const;

  // Called with the dialog as Sender on every change while previewing and
  // whenever the preview is switched.
  TNotifyEvent OnPreview;

  // Events bound by the form definition.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void FormShow(TObject* Sender);
  void RGBTrackBarChange(TObject* Sender);
  void HSLTrackBarChange(TObject* Sender);
  void OpacityTrackBarChange(TObject* Sender);
  void RGBTrackBarPaintInterior(TObject* Sender, TCanvas& Canvas, const TRect& R);
  void HueTrackBarPaintInterior(TObject* Sender, TCanvas& Canvas, const TRect& R);
  void SatTrackBarPaintInterior(TObject* Sender, TCanvas& Canvas, const TRect& R);
  void LumTrackBarPaintInterior(TObject* Sender, TCanvas& Canvas, const TRect& R);
  void OpacityTrackBarPaintInterior(TObject* Sender, TCanvas& Canvas, const TRect& R);
  void RGBInputInput(TObject* Sender);
  void HSLInputInput(TObject* Sender);
  void OpacityInputInput(TObject* Sender);
  void IntValidate(TObject* Sender, bool& IsValid);
  void HueInputValidate(TObject* Sender, bool& IsValid);
  void RGBUpDownClick(TObject* Sender, TUDBtnType Button);
  void HSLUpDownClick(TObject* Sender, TUDBtnType Button);
  void OpacityUpDownClick(TObject* Sender, TUDBtnType Button);
  void ChooseItemClick(TObject* Sender);
  void RandomizeItemClick(TObject* Sender);
  void RevertItemClick(TObject* Sender);
  void CopyItemClick(TObject* Sender);
  void PasteItemClick(TObject* Sender);
  void PreviewItemClick(TObject* Sender);
  void RedrawTimerTimer(TObject* Sender);

  // The components, in the form definition's order.
  TAdvPanel* Panel = nullptr;
  TAdvColorBox* ColorBox = nullptr;
  TAdvTrackBar* RedTrackBar = nullptr;
  TAdvLabel* RedLabel = nullptr;
  TAdvTrackBar* GreenTrackBar = nullptr;
  TAdvLabel* GreenLabel = nullptr;
  TAdvTrackBar* BlueTrackBar = nullptr;
  TAdvLabel* BlueLabel = nullptr;
  TAdvTrackBar* HueTrackBar = nullptr;
  TAdvLabel* HueLabel = nullptr;
  TAdvLabel* SatLabel = nullptr;
  TAdvTrackBar* LumTrackBar = nullptr;
  TAdvLabel* LumLabel = nullptr;
  TAdvTrackBar* OpacityTrackBar = nullptr;
  TAdvLabel* OpacityLabel = nullptr;
  TBevel* FirstBevel = nullptr;
  TBevel* SecondBevel = nullptr;
  TAdvSpeedButton* ChooseButton = nullptr;
  TAdvSpeedButton* RandomizeButton = nullptr;
  TAdvSpeedButton* PreviewButton = nullptr;
  TAdvTrackBar* SatTrackBar = nullptr;
  TAdvEdit* RedInput = nullptr;
  TUpDown* RedUpDown = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvEdit* GreenInput = nullptr;
  TUpDown* GreenUpDown = nullptr;
  TAdvEdit* BlueInput = nullptr;
  TUpDown* BlueUpDown = nullptr;
  TAdvEdit* HueInput = nullptr;
  TUpDown* HueUpDown = nullptr;
  TAdvEdit* SatInput = nullptr;
  TUpDown* SatUpDown = nullptr;
  TAdvEdit* LumInput = nullptr;
  TUpDown* LumUpDown = nullptr;
  TAdvEdit* OpacityInput = nullptr;
  TUpDown* OpacityUpDown = nullptr;
  TColorDialog* ColorDialog = nullptr;
  TTimer* RedrawTimer = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* ChooseItem = nullptr;
  TMenuItem* RandomizeItem = nullptr;
  TMenuItem* RevertItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* CopyItem = nullptr;
  TMenuItem* PasteItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* PreviewItem = nullptr;

private:
  // After any change of the channels: the sliders repainted (100 ms after
  // the last change while the dialog shows, at once before), the up-downs
  // and the swatch, then OnPreview while previewing.
  void UpdateColor();
  // Each colour slider to its channel (or repainted: its ramp depends on the
  // other channels), the opacity slider repainted.
  void RepaintSliders();
  void DoPreview();
  // The opacity row's controls shown or hidden and the fixed height.
  void ApplyOpacityLayout();
  // Paste follows whether the clipboard holds a colour.
  void ClipboardChanged(TObject* Sender);
  void PaintRamp(TColorChannel Channel, TCanvas& Canvas, const TRect& R) const;
  // The typed number of Input, or Fallback when it is none.
  static int32_t InputValue(TAdvEdit* Input, int32_t Fallback);

  TColorChannels FChannels;
  int32_t FOpacity = 255;
  TColor FInitialColor = 0;
  int32_t FInitialOpacity = 255;
  bool FOpacityEnabled = true;
  bool FListening = false;
};

// The plain colour chooser: the dialog without the opacity row and without
// preview, starting at Color; the chosen colour on OK, else Color.
TColor ChooseColor(TColor Color);

// EditSelectorColorSteps over the dialog, run modally (the hourglass while
// it is made); the control that had the focus gets it back afterwards.
bool EditSelectorColor(TAnimationColorSelector* Selector, TCustomFractal* Document);
// Fills the shell's colour-selector entry (the program's start).
void InstallSelectorColorDialog();
