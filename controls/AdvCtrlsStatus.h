#pragma once
// The control set's status bar (a progress bar inside one of its panels),
// colour swatch (a colour with its opacity over a checkerboard), splitter
// (that can keep its neighbour from collapsing and drags itself when it is
// not aligned) and the base form of the resizable dialogs.

#include <cstdint>
#include <string>

#include "controls/AdvCtrls.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

// The status bar's panels. The class library's bar holds a collection of
// its own class; this one adds nothing to it.
class TAdvStatusPanels : public TStatusPanels {
public:
  explicit TAdvStatusPanels(TStatusBar* StatusBar) : TStatusPanels(StatusBar) {}
};

// ProgressPanel (-1 for none) names the panel that shows ProgressBar, a
// progress bar owned and parented by the bar. It is placed whenever the
// panels change, the bar is resized or becomes visible or its panel is
// chosen: on the
// panel's rectangle, top + 2 and bottom + 1; a panel index beyond the
// panels removes the bar (ProgressPanel -1).
class TAdvStatusBar : public TStatusBar {
public:
  explicit TAdvStatusBar(TComponent* Owner = nullptr);

  TProgressBar* GetProgressBar() const { return FProgressBar; }
  int32_t GetProgressPanel() const { return FProgressPanel; }
  void SetProgressPanel(int32_t Value);
  void UpdatePanels() override;
  // The class library's scaling by M / D: every panel's width too.
  void ChangeScale(int32_t M, int32_t D);

protected:
  void Notification(TComponent* Component, TOperation Operation) override;
  void VisibleChanged() override;
  void AttachHandle(OVHandle Handle) override;
  // The panels, then the progress bar's state on its rectangle: the
  // framework's owner-drawn views take no child views, so the progress
  // bar's own view never shows inside the bar.
  void Paint() override;
  // The size grip's square at the right edge is drawn again: at the old
  // edge when the bar grew, at the new one when it shrank. The progress bar
  // follows its panel, whose rectangle ends at the bar's edge.
  void Resize() override;

private:
  void PlaceProgressBar();
  TProgressBar* FProgressBar = nullptr;
  int32_t FProgressPanel = -1;
  int32_t FLastWidth = 0;
};

// A colour swatch: Color (its own, not the control's background) with
// Opacity over a checkerboard of CheckerSize squares, framed; DualView shows
// the left half opaque. Setters repaint on a change only.
class TAdvCustomColorBox : public TAdvHelpControl {
public:
  explicit TAdvCustomColorBox(TComponent* Owner = nullptr);

  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  int32_t GetOpacity() const { return FOpacity; }
  // Clamped to 0 .. 255.
  void SetOpacity(int32_t Value);
  int32_t GetCheckerSize() const { return FCheckerSize; }
  // Stored as given; painting takes a size of 0 or below as 1.
  void SetCheckerSize(int32_t Value);
  bool GetDualView() const { return FDualView; }
  void SetDualView(bool Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  // Stored and repainted; the swatch is framed whatever its value.
  void SetBorderStyle(TBorderStyle Value);

  // Paints the swatch on Canvas at (0, 0) in the control's size.
  void PaintTo(TCanvas& Canvas);

protected:
  void Paint() override;

private:
  TColor FColor = clBlack;
  int32_t FOpacity = 255;
  int32_t FCheckerSize = 32;
  bool FDualView = false;
  TBorderStyle FBorderStyle = bsSingle;
};

class TAdvColorBox : public TAdvCustomColorBox {
public:
  explicit TAdvColorBox(TComponent* Owner = nullptr) : TAdvCustomColorBox(Owner) {}
};

// CanDisappear False keeps the neighbour above MinSize (a size at or below
// it becomes MinSize + 1). An unaligned splitter (alNone) drags itself: a
// highlight shape follows the pointer horizontally within MinSize of the
// parent's edges, and the release moves the splitter there (OnMoved).
class TAdvSplitter : public TSplitter {
public:
  explicit TAdvSplitter(TComponent* Owner = nullptr);
  ~TAdvSplitter() override;

  bool GetCanDisappear() const { return FCanDisappear; }
  void SetCanDisappear(bool Value) { FCanDisappear = Value; }
  // The feedback shape of the own drag (nullptr when none runs).
  TShape* GetFeedbackShape() const { return FShape; }

  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

protected:
  bool CanResize(int32_t& NewSize) override;
  void Paint() override;
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  bool FCanDisappear = true;
  // 0 idle, 1 pressed, 2 dragging.
  int32_t FDragState = 0;
  int32_t FLastX = 0;
  int32_t FPressX = 0;
  TShape* FShape = nullptr;
};

// The base form of the resizable dialogs.
class TAdvResizableDialog : public TForm {
public:
  explicit TAdvResizableDialog(TComponent* Owner) : TForm(Owner) {}
};

// Registers the classes of this unit and their published additions (the
// control set's module start calls it).
void RegisterAdvCtrlsStatusClasses();
