#pragma once
// The document of a fractal window. It turns the user's direct manipulation
// of the image (dragging to zoom, pan, rotate, stretch or skew; zoom clicks;
// trackpad gestures; zooming or cropping to a selection box) into changes of
// every editable layer's location: a live preview while the mouse moves, an
// optional animation when the change is committed, one undo step per
// committed action.
//
// Every view change is a transformation of the current view's three corners
// (corner 0 top left, 1 top right, 2 bottom right, in units of the image
// height, centred on the image). Positions are window pixels of the
// document's image, with the integer halves W div 2 and H div 2.
//
// A view change whose new magnification would leave the location's range
// (not above 0, or above 1e4000) changes nothing: no corners are written, no
// animation runs, no undo step is added.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/FracUpdate.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracPersistent.h"
#include "general/GenValues.h"
#include "platform/rtl/UITypes.h"

enum TFractalAction : uint8_t { faNone, faZoom, faPan, faRotate, faStretch, faSkew };

enum TFractalGesture : uint8_t { fgBegin, fgEnd, fgMagnify, fgRotate, fgPanHor, fgPanVer };
constexpr int32_t FractalGestureCount = fgPanVer + 1;
using TFractalGestures = TSet<TFractalGesture, FractalGestureCount>;

class TInteractiveFractal;

// The document as a fractal window holds it; adds nothing to IFractal.
using IInteractiveFractal = IFractal;

// Applies view corners to the layers: each visited layer's mapping takes the
// points at the three corner pixels as its new corners, inside one corner
// update, so that its location is recomputed once. The layer keeps the
// pixels it has while it recalculates.
class TZoomOutAction : public TLayerEnumerator {
public:
  // Corners in units of the document's image height; the pixel positions
  // are (W div 2 + H cx) f, (H div 2 + H cy) f with f the anti-aliasing
  // factor. Non-editable items are skipped when EditableOnly.
  TZoomOutAction(TCustomFractal& Document, const TAnimatedCorners& Corners, bool EditableOnly);
  ~TZoomOutAction() override;

  void VisitLayer(ILayer& Layer) override;

  // The pixel position of corner Index (0..2).
  TFloatPoint GetPosition(int32_t Index) const { return FPositions[Index]; }

  // The magnification that Layer's location would take: false (and Result
  // untouched) when its mapping cannot say.
  bool NewMagnification(ILayer& Layer, long double& Result);

private:
  std::unique_ptr<TComplexValue> FPoints[3];
  TFloatPoint FPositions[3];
  // The corner pixels of the view as it stands.
  TFloatPoint FUnchanged[3];
};

class TInteractiveFractal : public TPersistentFractal {
public:
  ~TInteractiveFractal() override;

  bool IsForeground() override { return FForeground; }
  void SetForeground(bool Value);

  // --- drags
  // Stops every layer; the drag runs from Position.
  void BeginAction(TFractalAction Action, const TPoint& Position);
  // A preview of the drag to Position; the same position twice is ignored.
  void MoveAction(const TPoint& Position, TShiftState Shift);
  // Commits the drag to Position as one undo step.
  void EndAction(const TPoint& Position, TShiftState Shift);
  // Abandons a running drag: the display shows the unchanged view again and
  // the layers resume.
  void ResumePendingCalculation();

  // --- zoom clicks, panning and gestures
  // Scales the view by Factor about (X, Y): the point stays under the mouse
  // when KeepPoint, else it moves to the centre.
  void ZoomBy(int32_t X, int32_t Y, bool KeepPoint, bool Commit, bool Animate, double Factor);
  // Factor n + 2 (1 / (n + 2)), n the "ZoomFactor" setting, or
  // "ZoomShiftFactor" when Alternate; committed and animated.
  void ZoomIn(const TPoint& Position, bool Alternate);
  void ZoomOut(const TPoint& Position, bool Alternate);
  // Moves the view by (DX, DY) pixels; consecutive pans amend one step.
  void PanBy(int32_t DX, int32_t DY);
  void HandleGesture(TFractalGesture Gesture, const TPoint& Position, double Value);

  // --- selection zoom and crop
  // Corners as the selection box hands them (already inverted).
  void ZoomToCorners(const TAnimatedCorners& Corners, bool Animate, bool AllLayers);
  void ZoomOutToCorners(const TAnimatedCorners& Corners, bool Animate);
  // A rectangle of the image in document pixels (BottomRight exclusive)
  // becomes the image: its centre the centre of every layer's location, the
  // magnification scaled so that pixels keep their size in the plane. When
  // it lies inside the image and nothing was calculating, the layers keep
  // their pixels inside it and go on with their calculations; otherwise
  // they calculate again. One undo step "Crop". An empty or inverted
  // rectangle, or one that would take a magnification out of range,
  // changes nothing. When the crop fails, the locations, the size and the
  // images are as before, no undo step is left, and the error passes on.
  void Crop(const TPoint& TopLeft, const TPoint& BottomRight);
  // The factor of the magnification that keeps the size of a pixel when a
  // Width x Height image becomes CropWidth x CropHeight: the mapping shows
  // a width of 4 over an image at most 4:3 wide, else a height of 3.
  static long double CropFactor(int32_t Width, int32_t Height, int64_t CropWidth, int64_t CropHeight);

  // Previews (Commit false) or commits Corners as the new view of the
  // editable layers. Nothing at all without an editable layer.
  void ApplyView(const TAnimatedCorners& Corners, bool Commit, bool Animate, const std::string& Caption);
  // Applies a copy of Corners, inverted, to the editable layers (every
  // layer when AllLayers).
  void ApplyCorners(const TAnimatedCorners& Corners, bool AllLayers);
  // A zoom in one update with the layers stopped: the display animates to
  // AnimateTo when asked, then Apply changes the view.
  void ZoomInUpdate(const TAnimatedCorners& AnimateTo, bool Animate, const std::string& Caption,
                    const std::function<void()>& Apply);

  // --- the running action, for the window's status display
  TFractalAction GetAction() const { return FAction; }
  double GetDragZoomFactor() const { return FDragZoomFactor; }
  int32_t GetPanDX() const { return FPanDX; }
  int32_t GetPanDY() const { return FPanDY; }
  double GetRotateAngle() const { return FRotateAngle; }
  double GetStretchAngle() const { return FStretchAngle; }
  double GetStretchFactor() const { return FStretchFactor; }
  double GetSkewAngle() const { return FSkewAngle; }
  double GetStartAngle() const { return FStartAngle; }
  TPoint GetStartPosition() const { return FStartPosition; }
  TPoint GetLastPosition() const { return FLastPosition; }
  TAnimatedCorners* GetGestureCorners() const { return FGestureCorners.get(); }
  TFractalGestures GetGestureFlags() const { return FGestureFlags; }

  // The change source of pans: consecutive pans amend one undo step.
  static const void* PanSource();

protected:
  explicit TInteractiveFractal(TCalculationPurpose Purpose = cpNormal);

private:
  template <class T, class... TArgs>
  friend std::unique_ptr<T> MakePersistentFractal(TArgs&&... Args);

  // The drag of the running action to Position.
  void RunAction(const TPoint& Position, TShiftState Shift, bool Commit);
  // New corners of the unchanged view for the image's aspect.
  std::unique_ptr<TAnimatedCorners> NewCorners() const;
  // Scales Corners about (X, Y) by Factor.
  void ScaleAbout(TAnimatedCorners& Corners, int32_t X, int32_t Y, bool KeepPoint, double Factor) const;
  // ApplyView; a non-null Source becomes the change source of the
  // committed step (and only of a committed one).
  void CommitView(const TAnimatedCorners& Corners, bool Commit, bool Animate, const std::string& Caption,
                  const void* Source);
  // Every layer a TZoomOutAction with Corners visits keeps its
  // magnification in range.
  bool MagnificationsInRange(const TAnimatedCorners& Corners, bool EditableOnly);
  // Every layer's magnification times Factor stays in range.
  bool CropMagnificationsInRange(long double Factor);

  TFractalAction FAction = faNone;
  bool FForeground = false;
  double FRotateAngle = 0;
  int32_t FPanDX = 0;
  int32_t FPanDY = 0;
  TPoint FLastPosition{0, 0};
  std::unique_ptr<TAnimatedCorners> FGestureCorners;
  double FGesturePanX = 0;
  double FGesturePanY = 0;
  TFractalGestures FGestureFlags;
  double FDragZoomFactor = 1;
  double FStartAngle = 0;
  TPoint FStartPosition{0, 0};
  double FSkewAngle = 0;
  double FStretchAngle = 0;
  double FStretchFactor = 1;
};
