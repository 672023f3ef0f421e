#pragma once
// The update rectangles through which a calculation tells the display which
// parts of an image changed, and the anti-aliasing settings of a compute.
//
// A layer's TUpdateRectList is chained to its document's list: whatever is
// added to the layer's list reaches the document's too. Lock order: a list
// before the list it is chained to (layer, then document). Workers add while
// the display thread takes; every operation holds the list's lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "general/CommonClasses.h"
#include "platform/rtl/Types.h"

class TUpdateRect;

class TUpdateRectList : public TLockedObject {
public:
  // The most rectangles a list stores; nearby changes merge into them.
  static constexpr int32_t MaxRects = 4;

  // Chain (nullptr for none) must outlive this list.
  explicit TUpdateRectList(TUpdateRectList* Chain = nullptr);
  // Frees the block and forgets the registered update rectangles (which must
  // be gone by then).
  ~TUpdateRectList() override;
  TUpdateRectList(const TUpdateRectList&) = delete;
  TUpdateRectList& operator=(const TUpdateRectList&) = delete;

  // An empty rectangle (Right <= Left or Bottom <= Top) is ignored. Otherwise
  // it goes to the chained list first, then: the stored rectangle whose union
  // with Rect has the smallest area (the first of equal areas) becomes that
  // union, unless fewer than MaxRects are stored and the two areas together
  // are smaller than the union's, in which case Rect is appended (as it is
  // when none is stored).
  void AddRect(const TRect& Rect);
  // Hands the block (MaxRects long, nullptr when nothing was added) and the
  // count of stored rectangles to the caller and empties the list; then adds
  // the current rectangle of every registered update rectangle to this list
  // again, so that rows in progress keep being redrawn.
  void TakeRects(std::unique_ptr<TRect[]>& Rects, int32_t& Count);

  int32_t GetCount();
  TUpdateRectList* GetChain() const { return FChain; }

private:
  friend class TUpdateRect;

  // The merge rule on this list and its chain; the caller holds the locks of
  // this list and of every list it is chained to.
  void AddRectLocked(const TRect& Rect);
  // The merge rule on this list alone; the caller holds its lock.
  void MergeRect(const TRect& Rect);
  void Register(TUpdateRect* Item);
  void Unregister(TUpdateRect* Item);

  std::unique_ptr<TRect[]> FRects;
  int32_t FCount = 0;
  TUpdateRectList* FChain;
  std::vector<TUpdateRect*> FLive;
};

// The rows a compute is working on. Registered in its list and in every list
// that list is chained to from creation to destruction.
class TUpdateRect : public TObject {
public:
  // List must outlive the object.
  explicit TUpdateRect(TUpdateRectList* List);
  ~TUpdateRect() override;
  TUpdateRect(const TUpdateRect&) = delete;
  TUpdateRect& operator=(const TUpdateRect&) = delete;

  // Stores Rect and adds it to the list (the list's merge rule), under the
  // locks of the list and of the lists it is chained to, so that a TakeRects
  // on any of them sees either the old or the new rectangle.
  void SetRect(const TRect& Rect);
  // Adds Rect to the list; the object's own rectangle stays as it is (a
  // finished area reported by the network calculation).
  void AddToList(const TRect& Rect);
  // The rectangle becomes 0, 0, 0, 0.
  void Clear();
  TRect GetRect();
  TUpdateRectList* GetList() const { return FList; }

private:
  friend class TUpdateRectList;

  TUpdateRectList* FList;
  // Written under the locks of every list of the chain; read under one.
  TRect FRect;
};

enum TAntiAliasingSubdivisions : uint8_t { aa2x2, aa3x3 };
constexpr int32_t AntiAliasingSubdivisionsCount = aa3x3 + 1;

// The anti-aliasing choices of a layer, copied into each of its computes.
class TAntiAliasingSettings : public TObject {
public:
  // Depth 0 or less: anti-aliasing off; 1..4 are used.
  int32_t GetDepth() const { return FDepth; }
  void SetDepth(int32_t Value) { FDepth = Value; }
  // When set, a compute runs the anti-aliasing pass instead of the
  // calculation pass.
  bool GetAntiAliasPass() const { return FAntiAliasPass; }
  void SetAntiAliasPass(bool Value) { FAntiAliasPass = Value; }
  TAntiAliasingSubdivisions GetSubdivisions() const { return FSubdivisions; }
  void SetSubdivisions(TAntiAliasingSubdivisions Value) { FSubdivisions = Value; }
  double GetThreshold() const { return FThreshold; }
  void SetThreshold(double Value) { FThreshold = Value; }

  // Copies all four fields.
  void Assign(const TAntiAliasingSettings& Source);

private:
  int32_t FDepth = 0;
  bool FAntiAliasPass = false;
  TAntiAliasingSubdivisions FSubdivisions = aa2x2;
  double FThreshold = 0;
};
