#pragma once
// The display of a document: a thread that keeps a 32-bit display bitmap up
// to date with the layer images, merging the visible layers row by row, and
// the corners that say where the calculated image lies in the display while
// the view is zoomed, dragged or resized.
//
// Display units: the display is 1 high and Aspect wide, centred on the
// origin, y growing downwards; the corners are at rest when the calculated
// image fills it exactly.
//
// Threads: the update thread merges; the main thread requests, pauses,
// resizes and animates (AnimateTo and the frames of its animation run
// while the thread is paused); the calculation threads begin, end and
// request (also while the frames play); export and preview threads
// call MergeScanLine. Every merge holds the merge lock; each layer image is
// locked by the row sources for one row at a time. The two pending states
// change only by interlocked exchange and compare-exchange, so a request
// from any thread both starts and cancels merges without a lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/FracMerge.h"
#include "fractal/FracLayerGroups.h"
#include "general/CommonClasses.h"
#include "general/CommonClassesThreads.h"
#include "general/GenBitmap.h"
#include "general/GenClassesBitmaps.h"
#include "general/GenColor.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/Types.h"

class TFractalMergeEngine;
class TMergeEngine;
class TLayerImage;
class TUpdateRectList;

struct TFloatPoint {
  double X = 0;
  double Y = 0;
};
TFloatPoint MakeFloatPoint(double X, double Y);

// What the corners describe, split into its parts (angles in radians).
struct TCornerDecomposition {
  double CenterX = 0;
  double CenterY = 0;
  double Size = 1;
  double Angle = 0;
  double Stretch = 1;
  double Skew = 0;
};

// The top-left, top-right and bottom-right corner of the calculated image in
// display units. Every operation that changes them fires OnChange.
class TAnimatedCorners : public TObject {
public:
  explicit TAnimatedCorners(double Aspect);
  static std::unique_ptr<TAnimatedCorners> CreateCopy(const TAnimatedCorners& Other);

  // The three corners and the aspect.
  void Assign(const TAnimatedCorners& Other);
  // Index 0..2; another index raises EListError.
  TFloatPoint GetCorner(int32_t Index) const;
  void SetCorner(int32_t Index, double X, double Y);
  double GetAspect() const { return FAspect; }
  // Does not move the corners (the owner resets them after a resize).
  void SetAspect(double Value) { FAspect = Value; }

  void Reset();
  void Scale(double F);
  void Translate(double DX, double DY);
  // About the origin.
  void Rotate(double A);
  // x + tan(A) y.
  void Skew(double A);
  // x F.
  void Stretch(double F);

  // Every coordinate within 0.001 of its place at rest.
  bool IsIdentity() const;
  TCornerDecomposition Decompose() const;
  // The corners of the inverse transformation.
  void Invert();

  TNotifyEvent OnChange;

private:
  void Changed();

  double FAspect;
  TFloatPoint FCorners[3];
};

// The affine map that takes the corners at rest to some corners: P -> O +
// U x + V y, in display units.
struct TCornerMap {
  double Ux, Uy, Vx, Vy, Ox, Oy;
};
TCornerMap CornerMap(const TAnimatedCorners& Corners);
TFloatPoint CornerMapApply(const TCornerMap& M, TFloatPoint P);
// Whether M keeps an area (has an inverse).
bool CornerMapInvertible(const TCornerMap& M);
// The inverse map; a degenerate one gives the map at rest.
TCornerMap CornerMapInverse(const TCornerMap& M);
// Second after First.
TCornerMap CornerMapThen(const TCornerMap& First, const TCornerMap& Second);

// Where Corners put the point P of the image at rest (display units).
TFloatPoint MapThroughCorners(const TAnimatedCorners& Corners, TFloatPoint P);
// The corners of the image that First moves and Second moves again
// (Result may be either of them).
void ComposeCorners(const TAnimatedCorners& First, const TAnimatedCorners& Second, TAnimatedCorners& Result);

// The path of an animated zoom: from the corners Start to Target in
// Duration milliseconds, eased at both ends, the scale changing at an even
// rate on a logarithmic scale with the zoom's fixed point in place. A new
// Begin takes over from wherever the caller says the picture stands (a zoom
// during a zoom starts where the picture is, not where the first one was
// going).
class TZoomAnimationPath {
public:
  void Begin(const TAnimatedCorners& Start, const TAnimatedCorners& Target, uint32_t Now, int32_t Duration);
  // The corners at Now (a tick count of the same clock as Begin's; Start
  // until then, Target from the end on).
  void CornersAt(uint32_t Now, TAnimatedCorners& Corners) const;
  // Past the duration (a duration of 0 or less is over at once).
  bool Finished(uint32_t Now) const;

private:
  std::unique_ptr<TAnimatedCorners> FStart;
  // The move from Start to Target, split into its parts.
  TCornerDecomposition FMove;
  uint32_t FBegin = 0;
  int32_t FDuration = 0;
};

enum TAnimatedUpdateAction : uint8_t { uaUpdateFast, uaUpdate, uaRefine, uaUpdateIndex };

// One corner of the calculated image projected into the display: its
// position (display pixels times the scale) and the image pixel that lands
// there.
struct TProjectedCorner {
  double X = 0;
  double Y = 0;
  int32_t SourceX = 0;
  int32_t SourceY = 0;
};

// What a transformed row is drawn from and into. Width and Height are the
// size of the output (the display, or the layer for uaUpdateIndex).
struct TTransformTarget {
  const TProjectedCorner* Quad;  // four records sorted by SortQuadCorners
  int32_t Width;
  int32_t Height;
};

// The animation choices of the "Fractal" settings, with their defaults when
// no configuration is installed.
struct TZoomAnimationSettings {
  TAnimationMode Animation = animSingleLayer;
  int32_t Duration = 1000;
  bool LimitSize = true;
  int32_t MaxWidth = 1024;
  int32_t MaxHeight = 768;
};
TZoomAnimationSettings GetZoomAnimationSettings();

// The clocks of the display, replaceable by tests. Each setter answers the
// previous source; nullptr restores the system's (timeGetTime, and the
// performance counter with its frequency).
using TUpdateTickSource = uint32_t (*)();
using TUpdateCounterSource = void (*)(int64_t& Count, int64_t& Frequency);
TUpdateTickSource SetUpdateTickSource(TUpdateTickSource Source);
TUpdateCounterSource SetUpdateCounterSource(TUpdateCounterSource Source);

// The thumbnail of the display, computed from the display bitmap.
class TFractalPreviewBitmap : public TPreviewBitmap {
public:
  explicit TFractalPreviewBitmap(TDirectBitmap* Source) : FSource(Source) {}

protected:
  TAlphaColor GetSourcePixel(int32_t X, int32_t Y) override;
  void GetSourceSize(int32_t& Width, int32_t& Height) override;

private:
  TDirectBitmap* FSource;
};

class TUpdateManager : public TCommonThread {
public:
  using TRectEvent = TMethod<void(TObject* Sender, const TRect& Rect)>;
  using TProgressEvent = TMethod<void(TObject* Sender, int32_t Percent)>;
  using TQueryPendingEvent = TMethod<bool(TObject* Sender)>;

  // UpdateRects may be nullptr (then the 300 ms wakes merge nothing); the
  // three are not owned and must outlive the manager. Starts the thread:
  // hold the manager in a TThreadPtr made with MakeThread.
  TUpdateManager(TUpdateRectList* UpdateRects, TLayerItemRefList* Layers, TDirectBitmap* DisplayBitmap);
  ~TUpdateManager() override;

  void Terminate() override;

  // --- from any thread
  void RequestUpdate();
  void BeginCalculation();
  void EndCalculation();
  bool IsIdle() const;
  void MarkUpdateDone();
  // A pass abandoned because of a pause asks for a whole merge again, which
  // the resume starts: whatever the pause interrupted (a whole merge, or
  // changed rectangles already taken from their list) is redrawn, and the
  // display is not idle before it is.
  void RequestAfterPause();
  // Display row Y into Dest: Width 32-bit pixels for mbTransparent, else
  // Width packed 3-byte pixels. Only while the layer images have the
  // display size or exactly twice it.
  void MergeScanLine(int32_t Y, void* Dest, TMergeBackgroundMode Background);

  // --- from the main thread
  // Nest; a pause returns once the thread is between passes (a running merge
  // is abandoned after its current row) and no merge runs until the matching
  // resume.
  void PauseUpdates();
  void ResumeUpdates();
  void SetSize(int32_t W, int32_t H);
  void SetPixelsPerInch(int32_t Value);
  // Moves the view to Target, animated when asked and allowed; remaps the
  // affected layer images, resets the corners and redraws. Where a
  // main-thread timer is at hand and every layer moves with the view, the
  // animation plays after the return, one frame per tick drawn from the
  // picture as it stood (the layer images already hold the new view and
  // may be calculated meanwhile); a new zoom meanwhile goes on from the
  // frame on the screen. Otherwise it plays before the return.
  void AnimateTo(const TAnimatedCorners& Target, bool Animate);
  // A zoom animation plays its frames now.
  bool IsAnimating() const { return FZoomTarget != nullptr; }
  // Ends a playing zoom animation at once: the display shows the view the
  // document has.
  void FinishAnimation();
  void UpdateIndexes();

  // --- preview bitmap
  void DrawPreview(TCanvas& Canvas, int32_t X, int32_t Y);
  // Brings the thumbnail up to date and copies it into Bitmap.
  void AssignPreviewTo(TBitmap& Bitmap);
  int32_t GetPreviewWidth();
  int32_t GetPreviewHeight();
  void EnsureMerged();
  void FreezePreview();
  void InvalidatePreview();
  // 0 out of date, 1 frozen, 2 current.
  uint8_t GetPreviewState() const { return FPreviewState.load(std::memory_order_relaxed); }

  // --- virtual operations, in this order (the OpenGL display overrides them)
  virtual void RefreshPreview();
  virtual bool CanAnimateZoom();
  // Whether an allowed zoom animation can play in frames after AnimateTo
  // returns: a main-thread timer is at hand and every layer moves.
  virtual bool CanAnimateInFrames();
  // Whether the display draws the layers through the corners at every
  // drawing (the frames of a zoom then set the corners and draw, and the
  // display keeps the layers as they were until the zoom ends); else the
  // frames draw the display bitmap from a copy of it.
  virtual bool DrawsThroughCorners();
  virtual void MergeAll();
  virtual void MergeChangedRects();
  virtual void MergeWholeImage();
  virtual void ResizeMergeBitmap();
  // The document calls it before a visible property of an item changes;
  // this display needs nothing then.
  virtual void BeforeItemChange(TLayerItem* Item);

  // --- drawing through the corners
  void AnimatedUpdate(TAnimatedUpdateAction Action, ILayer* Layer = nullptr);
  // Projects the corners for the current layer size; Scale is display
  // pixels to output pixels.
  void ComputeTransformQuad(double Scale);
  void DrawTransformedRow(ILayer& Layer, int32_t Y, void* Dest, TAnimatedUpdateAction Action, bool Transform);

  // The projection and the row drawing on their own. LayerWidth and
  // LayerHeight are the size of the first layer item.
  static void ProjectCorners(const TAnimatedCorners& Corners, int32_t Width, int32_t Height,
                             int32_t LayerWidth, int32_t LayerHeight, double Scale,
                             TProjectedCorner (&Quad)[4]);
  // Insertion sort: ascending by Y, and by X where two Y differ by less
  // than 0.0001.
  static void SortQuadCorners(TProjectedCorner (&Quad)[4]);
  // Row Y of the output (Target's size) from Image. The caller holds the
  // image's lock. Output: the image's own format for uaUpdateIndex, else
  // 32-bit colours (Width div 2 of them for uaUpdateFast).
  static void DrawImageRow(const TTransformTarget& Target, const TLayerImage& Image, int32_t Y, void* Dest,
                           TAnimatedUpdateAction Action, bool Transform);
  // The image's colour table, or one of zeros when it has none.
  static const TAlphaColor* ColorTableOf(const TLayerImage& Image);

  // --- properties
  // Who takes the corners to move the view ends a playing zoom animation.
  TAnimatedCorners& GetCorners() {
    FinishAnimation();
    return *FCorners;
  }
  // The zoom-preview state: the corners move every layer, not only the
  // editable ones (the fractal window's live-resize preview). Set on the
  // main thread while the thread draws.
  bool GetAllLayers() const { return FAllLayers.load(std::memory_order_relaxed); }
  void SetAllLayers(bool Value) { FAllLayers.store(Value, std::memory_order_relaxed); }
  bool GetAntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(bool Value) { FAntiAliasing = Value; }
  // A selection preview's option: the corners crop the image rather than
  // zoom it. A crop keeps every layer's pixels where the box cuts them (the
  // document crops with all its layers), while a zoom moves the editable
  // layers only: with the option every layer follows the corners, as with
  // AllLayers. Set on the main thread while the thread draws.
  bool GetCrop() const { return FCrop.load(std::memory_order_relaxed); }
  void SetCrop(bool Value) { FCrop.store(Value, std::memory_order_relaxed); }
  // Whether the corners move every layer (AllLayers or the crop option).
  bool TransformsAllLayers() const { return GetAllLayers() || GetCrop(); }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  int32_t GetPixelsPerInch() const { return FPixelsPerInch; }
  TDirectBitmap* GetDisplayBitmap() const { return FDisplayBitmap; }
  TLayerItemRefList* GetLayers() const { return FLayers; }
  TUpdateRectList* GetUpdateRects() const { return FUpdateRects; }
  bool GetAbort() const { return FAbort.load(std::memory_order_relaxed); }
  int32_t GetUpdatePending() const { return FUpdatePending.load(); }
  int32_t GetRectsPending() const { return FRectsPending.load(); }
  int32_t GetPauseCount() const { return FPauseCount; }
  // The corners as they stand, a zoom animation's frame among them (the
  // display's drawing reads them; moving the view takes GetCorners).
  const TAnimatedCorners& CurrentCorners() const { return *FCorners; }

  TRectEvent OnRectUpdated;
  TProgressEvent OnProgress;
  TNotifyEvent OnUpdateIndexes;
  // Fired first thing in AnimateTo.
  TNotifyEvent OnBeforeAnimate;
  // Stored for the document; nothing here calls it.
  TQueryPendingEvent OnQueryPending;

protected:
  void Execute() override;

  void MergeRect(const TRect& Rect);
  bool MeasureMergeSpeed();
  void ResizePreview();
  void CornersChanged(TObject* Sender);

private:
  friend class TUpdateIndexAction;
  class TRowSourceScope;

  // The row sources of the display engine; each locks the layer image for
  // the row it reads.
  void ReadLayerRowDirect(TFractalMergeEngine* Engine, TLayerItem* Item, int32_t X, int32_t Y, int32_t Count,
                          TAlphaColor* Row, TMergeOptions Options);
  void ReadLayerRowHalf(TFractalMergeEngine* Engine, TLayerItem* Item, int32_t X, int32_t Y, int32_t Count,
                        TAlphaColor* Row, TMergeOptions Options);
  void ReadLayerRowAnimated(TFractalMergeEngine* Engine, TLayerItem* Item, int32_t X, int32_t Y, int32_t Count,
                            TAlphaColor* Row, TMergeOptions Options);
  // The size of the first layer item; false when there is none.
  bool FirstLayerSize(int32_t& Width, int32_t& Height) const;
  bool QueryPreviewMode();
  // The frames of a zoom animation: one per tick of the timer, drawn from
  // the picture as it stood into the part of the display it changes.
  void AnimateInFrames(const TAnimatedCorners& Target);
  void ZoomTick(TObject* Sender);
  void DrawZoomFrameAt(uint32_t Now);
  void DrawZoomFrame(const TAnimatedCorners& Frame);
  void WalkLayers(ILayerEnumerator& Enumerator);

  std::atomic<bool> FAllLayers{false};
  TDirectBitmap* FDisplayBitmap;
  std::unique_ptr<TAnimatedCorners> FCorners;
  std::atomic<int32_t> FRectsPending{0};
  int32_t FHeight = 0;
  std::atomic<bool> FAbort{false};
  TLayerItemRefList* FLayers;
  std::recursive_mutex FPauseLock;
  std::unique_ptr<TFractalMergeEngine> FMergeEngine;
  std::recursive_mutex FMergeLock;
  int32_t FPixelsPerInch = 96;
  std::unique_ptr<TFractalPreviewBitmap> FPreviewBitmap;
  std::recursive_mutex FPreviewLock;
  std::atomic<uint8_t> FPreviewState{0};
  std::unique_ptr<TIntervalTimer> FIntervalTimer;
  std::atomic<int32_t> FUpdatePending{0};
  std::atomic<int32_t> FRunningCalculations{0};
  std::unique_ptr<TCommonEvent> FIdleEvent;
  std::atomic<int32_t> FPauseCount{0};
  TAnimatedUpdateAction FAnimationAction = uaUpdateFast;
  TProjectedCorner FQuad[4];
  TUpdateRectList* FUpdateRects;
  std::unique_ptr<TCommonEvent> FWakeEvent;
  int32_t FWidth = 0;
  bool FAntiAliasing = false;
  std::atomic<bool> FCrop{false};
  // The zoom animation that plays in frames: the display as it stood when
  // it began (when the frames draw from a copy), where that picture showed
  // the image then (the corners of the time), the target relative to that
  // image, the path, the part of the display the last frame drew the
  // picture into, and the timer.
  std::unique_ptr<TDirectBitmap> FZoomSource;
  std::unique_ptr<TAnimatedCorners> FZoomSourceCorners;
  std::unique_ptr<TAnimatedCorners> FZoomTarget;
  TZoomAnimationPath FZoomPath;
  TRect FZoomDrawn{};
  std::unique_ptr<ITimer> FZoomTimer;
  // An empty layer list: its merge is the display's background.
  std::vector<TLayerItem*> FNoItems;
  std::unique_ptr<TLayerItemRefList> FNoLayers;
};

// A pause of a manager's updates for a scope: PauseUpdates at its start
// (or one taken before, adopted), ResumeUpdates at its end, also when the
// scope raises.
class TUpdatesPause {
public:
  enum TAdopt { Adopt };
  explicit TUpdatesPause(TUpdateManager& Manager) : FManager(Manager) { FManager.PauseUpdates(); }
  TUpdatesPause(TUpdateManager& Manager, TAdopt) : FManager(Manager) {}
  ~TUpdatesPause() { FManager.ResumeUpdates(); }
  TUpdatesPause(const TUpdatesPause&) = delete;
  TUpdatesPause& operator=(const TUpdatesPause&) = delete;

private:
  TUpdateManager& FManager;
};

// Remaps every visited layer image through the manager's corners and marks
// it changed. Only editable items unless the manager's AllLayers is set.
class TUpdateIndexAction : public TLayerEnumerator {
public:
  explicit TUpdateIndexAction(TUpdateManager& Manager);
  void VisitLayer(ILayer& Layer) override;

private:
  TUpdateManager& FManager;
};
