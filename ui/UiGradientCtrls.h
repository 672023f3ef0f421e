#pragma once
// The gradient editor's graphic controls (module UiGradientCtrls): seven
// curve editors, one per colour channel of the colour nodes and one for the
// opacity nodes, and a key panel that marks the nodes carrying animation
// keys. The controls keep no data beyond display state; every edit goes
// straight into the gradient's node lists, which report it for undo.
//
// Units: mouse positions and bounds are points; each curve paints into an
// off-screen bitmap of the client size in backing pixels, and all geometry
// below (margins, widths, node points) is in backing pixels. Mouse points are
// converted once where they enter.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fractal/FracGradient.h"
#include "general/GenBitmap.h"
#include "platform/vcl/Controls.h"
#include "ui/UiEyedropper.h"

// One cubic Bézier segment of a smooth curve: start, two control points, end.
using TGradientBezierSegment = std::array<TPoint, 4>;

// The cyclic polyline through Points (node points in list order) over a
// gradient Width wide: the last point moved Width left, every point, the first
// moved Width right. Empty for no points.
std::vector<TPoint> GradientCurvePolyline(const std::vector<TPoint>& Points, int32_t Width);
// The smooth curve's segments, visited from the pair (last, first) (whose
// segment crosses the end and comes twice, shifted left and right) and then
// (0, 1) .. (n-2, n-1); pairs at equal x are skipped unless there is one node.
// Exact integer arithmetic: 64-bit products, divisions truncating toward zero.
std::vector<TGradientBezierSegment> GradientCurveSegments(const std::vector<TPoint>& Points, int32_t Width);

// The centre of one dot of a dotted curve in backing pixels; pixel (i, j)
// covers [i, i + 1) x [j, j + 1), so a pixel's centre is at (i + 0.5, j + 0.5).
struct TGradientDot {
  double X = 0;
  double Y = 0;
};

// The dots of a one-pixel dotted line through the pixel centres of the
// points: one dot every 2 pixels of length, the first 1 pixel in, so that the
// dots of axis-parallel runs fall on whole pixels with a clear pixel at
// either end. Each segment is a path of its own (the pattern restarts at its
// start, as a stroke's dash pattern does per subpath); a polyline is one path.
std::vector<TGradientDot> GradientCurveDots(const std::vector<TGradientBezierSegment>& Segments);
std::vector<TGradientDot> GradientPolylineDots(const std::vector<TPoint>& Points);

// A run of bitmap columns, Left included, Right not.
struct TGradientColumns {
  int32_t Left = 0;
  int32_t Right = 0;
  bool operator==(const TGradientColumns&) const = default;
};

// Draws dots straight into a bitmap's pixels: each dot an anti-aliased unit
// square over a soft drop shadow (black at a third, 2 pixels right and down,
// blurred as by three box passes of radius 2), nothing outside Area. The cost
// follows the number of dots, not the area: coverage is summed in buffers
// with a margin (no clipping per dot), only the 8-pixel chunks the dots reach
// are blended, and those are left zero for the next paint.
class TGradientDotRaster {
public:
  void Paint(TDirectBitmap& Bitmap, const TRect& Area, const std::vector<TGradientDot>& Dots, TAlphaColor Color);
  // Writes only the columns of Columns (sorted, apart from each other), each
  // exactly as the paint of the whole area leaves it: every dot reaching
  // one of them adds its coverage before any is blended.
  void Paint(TDirectBitmap& Bitmap, const TRect& Area, const std::vector<TGradientDot>& Dots, TAlphaColor Color,
             const std::vector<TGradientColumns>& Columns);
  // The bitmap columns a dot can change, with a column to spare on either
  // side; false for a dot that changes none wherever the area is.
  static bool DotColumns(const TGradientDot& Dot, TGradientColumns& Columns);

private:
  void Stamp(const TGradientDot& Dot);
  void Composite(TDirectBitmap& Bitmap, TAlphaColor Color);
  void Mark(int32_t X, int32_t Y, int32_t Width, int32_t Height);

  TRect FArea;
  int32_t FWidth = 0, FHeight = 0, FStride = 0, FRows = 0, FMaskWords = 0;
  // Coverage of the dots and of their shadow per buffer pixel, 4096 for one
  // whole pixel, summed (far from overflowing: the curve's segments are
  // monotone in x and only a few dots reach one pixel).
  std::vector<uint16_t> FDot, FShadow;
  // One bit per 8-pixel chunk of each buffer row that holds coverage.
  std::vector<uint64_t> FChunks;
  // Per chunk of a buffer row, one bit per pixel this paint may write; per
  // column around the area, whether a dot there reaches one to write.
  std::vector<uint8_t> FColumnMask, FHot;
};

// The horizontal geometry shared by the curves and the key panel.
class TGradientControl : public TGraphicControl {
public:
  explicit TGradientControl(TComponent* Owner = nullptr);

  // Inset of the curve area from the left and right edges.
  int32_t GetMargin();
  // At least 1, so that divisions by it stay defined for any width.
  int32_t GetCurveWidth();
  int32_t GetCurveRight();
  // Margin + wrapped position x curve width / 400.
  int32_t GetNodeX(TGradientNode* Node);
};

// The key state of every node of a list above or below the curves.
class TGradientKeyPanel : public TGradientControl {
public:
  explicit TGradientKeyPanel(TComponent* Owner = nullptr);
  TGradientItems* GetItems() const { return FItems; }
  // Not owned; repaints when it changed.
  void SetItems(TGradientItems* Value);
  void PaintTo(TCanvas& Canvas);

protected:
  void Paint() override;

private:
  TGradientItems* FItems = nullptr;
};

// The drag states of a curve.
enum TGradientDragState : uint8_t {
  gdIdle,          // no button pressed
  gdPressed,       // pressed on a node or after an insertion
  gdDraggingNodes, // moving the selected nodes
  gdPressedEmpty,  // pressed on empty space
  gdDraggingBand   // dragging a selection rectangle
};

// The curve of one channel through the nodes of one list, over the whole
// gradient as background.
class TGradientCurve : public TGradientControl, public IEyedropperSurface {
public:
  explicit TGradientCurve(TComponent* Owner = nullptr);
  ~TGradientCurve() override;

  TGradient* GetGradient() const { return FGradient; }
  // Not owned; Items follows through GetItems.
  void SetGradient(TGradient* Value);
  TGradientItems* GetItems() const { return FItems; }
  TDirectBitmap& GetBitmap() { return *FBitmap; }
  TColor GetLineColor() const { return FLineColor; }
  void SetLineColor(TColor Value) { FLineColor = Value; }
  TColor GetNodeColor() const { return FNodeColor; }
  void SetNodeColor(TColor Value) { FNodeColor = Value; }
  bool GetInsertMode() const { return FInsertMode; }
  void SetInsertMode(bool Value) { FInsertMode = Value; }
  bool GetShowOpacity() const { return FShowOpacity; }
  void SetShowOpacity(bool Value);
  const std::string& GetMessage() const { return FMessage; }
  void SetMessage(const std::string& Value);
  // After a node was inserted while InsertMode was set.
  TNotifyEvent OnInsert;

  TGradientDragState GetDragState() const { return FDragState; }
  int32_t GetAnchorIndex() const { return FAnchorIndex; }
  TRect GetRubberBand() const { return FRubberBand; }

  // The node whose marker centre (in points) is nearest to P, when closer
  // than 7 points; the lower index on ties; -1 otherwise.
  int32_t NodeAt(const TPoint& P);
  // Whether a click with Shift on node Index (-1 for none) inserts or deletes.
  bool WantsInsert(TShiftState Shift, int32_t Index);
  // X and Y in backing pixels.
  int32_t XToPosition(int32_t X);
  int32_t YToValue(int32_t Y);
  TPoint NodePoint(TGradientNode* Node);
  int32_t GetCurveHeight();
  // The gradient's colour under X (backing pixels); black without gradient.
  TColor ColorAt(int32_t X);

  bool EyedropAt(const TPoint& Screen) override;

  // Paints the whole control onto Canvas in the control's coordinates (the
  // paint runs it on the control's canvas; tests on a bitmap's).
  void PaintTo(TCanvas& Canvas);

  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void WndProc(TMessage& Message) override;

protected:
  // Virtual operations in slot order.
  // Both side scales (their colours, written where they changed); the kinds
  // compute their BaseColor first.
  virtual void PaintScales();
  // The scale's colour at row Y of the bitmap.
  virtual TColor GetScaleColor(int32_t Y) = 0;
  virtual TGradientItems* GetItems(TGradient* Gradient);
  virtual int32_t GetNodeValue(TGradientNode* Node) = 0;
  virtual void SetNodeValue(TGradientNode* Node, int32_t Value) = 0;

  void Paint() override;
  int32_t MouseActivate() override;

private:
  // The frames, cleared and kept as the picture under everything else.
  void LayOut();
  // Where the background goes: the curve's columns, the rows of its height;
  // empty when the control is too small.
  TRect GetBackgroundArea();
  // The columns whose background entry changed since they were drawn.
  void PlaceBackground();
  // The curve of this paint, before anything is drawn; the columns where
  // its dots differ from those drawn.
  void PlaceCurve();
  // The marker frames of this paint, in drawing order (none unless the
  // list is active); the columns where they differ from those drawn.
  void PlaceMarkers();
  // Columns L .. R - 1 to be drawn again (merged later).
  void AddDirty(int32_t L, int32_t R);
  // Everything in the dirty columns drawn again, in the order of a whole
  // paint: frames, background, scales, curve, markers.
  void RepaintColumns();
  // R outlined in black around Fill, clipped to the bitmap and to Clip.
  void FramePixels(const TRect& R, TColor Fill, const TGradientColumns& Clip);
  void Press(TShiftState Shift, const TPoint& P);
  void DragStep(TShiftState Shift, int32_t X, int32_t Y);
  void DragNodes(TShiftState Shift, int32_t X, int32_t Y);
  void DragBand(int32_t X, int32_t Y);
  void CancelDrag();
  void CaptureStart();
  bool IsActiveList() const { return FItems != nullptr && FItems->GetActive(); }

  TGradient* FGradient = nullptr;
  TGradientItems* FItems = nullptr;
  std::unique_ptr<TDirectBitmap> FBitmap;
  TColor FLineColor = clBlack;
  TColor FNodeColor = 0x808080;
  bool FInsertMode = false;
  bool FShowOpacity = false;
  std::string FMessage;
  TGradientDragState FDragState = gdIdle;
  int32_t FAnchorIndex = 0;
  TPoint FDownPoint;
  std::vector<int32_t> FStartPositions;
  std::vector<int32_t> FStartValues;
  TRect FRubberBand;
  bool FAllowContextMenu = false;
  bool FLastEnabled = false;
  bool FLaidOut = false;

  // A paint draws again only the columns whose picture changed: every part
  // of it is column by column (a background column shows one colour-table
  // entry, a dot of the curve and its shadow reach a few columns, a marker
  // covers its frame), so what was drawn is kept and compared with what is
  // to be drawn. Until the first paint after a layout everything is dirty.
  bool FAllDirty = true;
  std::vector<TGradientColumns> FDirty;
  // The bitmap as laid out (frames on the button face) but for the
  // background area of the layout: whole rows above and below it, beside it
  // the pieces left and right of it, each row from FLayoutRows on.
  std::vector<TAlphaColor> FLayoutPixels;
  std::vector<size_t> FLayoutRows;
  TRect FLayoutArea;
  // The background rows per column of the curve area (the checkerboard's
  // even and odd row bands, or one grey row), kept for the columns drawn.
  std::vector<TAlphaColor> FRow1;
  std::vector<TAlphaColor> FRow2;
  // The colour-table entry of each column of the area (this paint's and the
  // drawn ones) and its index in the table (for the curve width noted); the
  // area, the size of the checker squares, the grey form and the node list
  // of this paint and of what was drawn.
  std::vector<TAlphaColor> FEntries, FDrawnEntries;
  std::vector<int32_t> FEntryIndex;
  int32_t FEntryWidth = 0;
  TRect FBackgroundArea, FDrawnArea;
  int32_t FBackgroundSquare = 0, FDrawnSquare = 0;
  bool FDrawnOpacity = false;
  TGradientItems* FDrawnItems = nullptr;
  // The side scales: one colour per row of the curve area, and the columns
  // of the two scales (empty when too narrow).
  std::vector<TAlphaColor> FScaleColors, FDrawnScaleColors;
  TGradientColumns FLeftScale, FRightScale, FDrawnLeftScale, FDrawnRightScale;
  // The markers of this paint (placed first) and those drawn.
  struct TGradientMarker {
    TRect Frame;
    TColor Fill;
    bool operator==(const TGradientMarker&) const = default;
  };
  std::vector<TGradientMarker> FMarkers, FDrawnMarkers;
  std::vector<bool> FSelected;
  // What a curve is drawn from: node points in list order, the shape, the
  // curve width, the area and the line colour.
  struct TGradientCurvePath {
    std::vector<TPoint> Points;
    bool Smooth = false;
    int32_t Width = 0;
    TRect Area;
    TAlphaColor Color = 0;
    bool operator==(const TGradientCurvePath&) const = default;
  };
  // The curve of this paint and the drawn one, with their smooth segments
  // and their dots: one path per smooth segment (each starts the dot
  // pattern again; a segment drawn before keeps its dots) or one for the
  // polyline; PathEnds holds the end of each path in Dots.
  TGradientCurvePath FCurve, FDrawnCurve;
  std::vector<TGradientBezierSegment> FSegments, FDrawnSegments;
  std::vector<TGradientDot> FDots, FDrawnDots;
  std::vector<size_t> FPathEnds, FDrawnPathEnds;
  bool FCurveChanged = false;
  std::vector<TAlphaColor> FFrameRow;
  TGradientDotRaster FCurveRaster;
};

class TGradientColorCurve : public TGradientCurve {
public:
  explicit TGradientColorCurve(TComponent* Owner = nullptr) : TGradientCurve(Owner) {}
  TGradientColorChannel GetChannel() const { return FChannel; }

protected:
  int32_t GetNodeValue(TGradientNode* Node) override;
  void SetNodeValue(TGradientNode* Node, int32_t Value) override;
  TGradientColorChannel FChannel = gcRed;
};

class TGradientRGBCurve : public TGradientColorCurve {
public:
  explicit TGradientRGBCurve(TComponent* Owner = nullptr) : TGradientColorCurve(Owner) {}
  TColor GetBaseColor() const { return FBaseColor; }

protected:
  void PaintScales() override;
  TColor GetScaleColor(int32_t Y) override;
  TColor FBaseColor = clBlack;
};

class TGradientRedCurve : public TGradientRGBCurve {
public:
  explicit TGradientRedCurve(TComponent* Owner = nullptr);
};
class TGradientGreenCurve : public TGradientRGBCurve {
public:
  explicit TGradientGreenCurve(TComponent* Owner = nullptr);
};
class TGradientBlueCurve : public TGradientRGBCurve {
public:
  explicit TGradientBlueCurve(TComponent* Owner = nullptr);
};

class TGradientHSLCurve : public TGradientColorCurve {
public:
  explicit TGradientHSLCurve(TComponent* Owner = nullptr) : TGradientColorCurve(Owner) {}
  // Packed HSL: hue in bits 0-15, saturation 16-23, luminance 24-31.
  uint32_t GetBaseColor() const { return FBaseColor; }

protected:
  void PaintScales() override;
  TColor GetScaleColor(int32_t Y) override;
  uint32_t FBaseColor = 0;
};

class TGradientHueCurve : public TGradientHSLCurve {
public:
  explicit TGradientHueCurve(TComponent* Owner = nullptr);
};
class TGradientSaturationCurve : public TGradientHSLCurve {
public:
  explicit TGradientSaturationCurve(TComponent* Owner = nullptr);
};
class TGradientLuminanceCurve : public TGradientHSLCurve {
public:
  explicit TGradientLuminanceCurve(TComponent* Owner = nullptr);
};

class TGradientOpacityCurve : public TGradientCurve {
public:
  explicit TGradientOpacityCurve(TComponent* Owner = nullptr) : TGradientCurve(Owner) {}
  TColor GetBaseColor() const { return FBaseColor; }
  using TGradientCurve::GetItems;

protected:
  void PaintScales() override;
  TColor GetScaleColor(int32_t Y) override;
  TGradientItems* GetItems(TGradient* Gradient) override;
  int32_t GetNodeValue(TGradientNode* Node) override;
  void SetNodeValue(TGradientNode* Node, int32_t Value) override;

private:
  TColor FBaseColor = clBlack;
};
