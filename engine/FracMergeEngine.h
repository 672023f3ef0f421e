#pragma once
// Merge engines: the layers of a document combined, one image row at a time,
// into a single row of colour. The abstract engine owns the walk over the
// layer tree (from the lowest layer that can be seen up to the top, into
// groups, with merge modes, opacity and mask layers, over a background) and a
// pool of row buffers; its descendants supply the pixel operations of one
// precision (engine/FracMerge.h, engine/FracMergeFloat.h).
//
// An engine has no lock: its pool and the row a merge returns belong to one
// merge at a time, and its owner serialises the merges.

#include <cstdint>
#include <vector>

#include "engine/FracMerge.h"
#include "general/GenColor.h"
#include "platform/rtl/Types.h"

class TLayerItem;
class TLayerItemRefList;

class TMergeEngine : public TObject {
public:
  ~TMergeEngine() override;
  TMergeEngine(const TMergeEngine&) = delete;
  TMergeEngine& operator=(const TMergeEngine&) = delete;

  // 4 for 8-bit colour rows, 16 for float colour rows.
  int32_t GetBytesPerPixel() const { return FBytesPerPixel; }
  // The length in pixels of every pooled row; 0 after construction.
  int32_t GetRowWidth() const { return FRowWidth; }
  // A changed width frees every pooled row (they are made again on demand).
  // Not while a merge runs: callers set it to the image width before merging
  // and whenever that width changes.
  void SetRowWidth(int32_t Width);

  // A row of RowWidth pixels, contents undefined: the next pooled row that is
  // not in use, else a new one.
  void* AcquireRow();
  // Gives back the row acquired last (the pool is a stack).
  void ReleaseRow();

  // Merges Count pixels from column X of image row Y of the items of List
  // (index 0 is the top) over Background. On return Row points to the merged
  // row, a pooled row that stays valid until the next call that acquires rows
  // from this engine. With mbPassThrough, Row points on entry to Count pixels
  // of the row that lies below the list. Count is at most the row width.
  void MergeItems(const TLayerItemRefList& List, int32_t X, int32_t Y, int32_t Count, void*& Row,
                  TMergeBackgroundMode Background, TMergeOptions Options);
  // One item's row into Dest: a group's items merged (onto Below when the
  // group passes through and Below is given, else over transparency), any
  // other item read by ReadLayerRow. Below may be null.
  void MergeItem(TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, const void* Below, void* Dest,
                 TMergeOptions Options);

  // Count pixels of a layer's row from (X, Y) into Dest.
  virtual void ReadLayerRow(TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, void* Dest,
                            TMergeOptions Options) = 0;

  // The pool, for its owner's checks: rows allocated, rows in use, and the
  // length of the array that holds them.
  int32_t GetRowCount() const { return FRowCount; }
  int32_t GetRowsInUse() const { return FRowsInUse; }
  int32_t GetRowCapacity() const { return static_cast<int32_t>(FRows.size()); }

protected:
  explicit TMergeEngine(int32_t BytesPerPixel);

  // The row operations in the engine's precision. L is the layer row (the one
  // written), B the row below, K a mask row (its alpha only), P a saved copy
  // of the layer row. Opacity, weight and alpha are 0..255 in both precisions.
  virtual void MultiplyAlpha(void* L, const void* K, int32_t Count) = 0;
  virtual void BlendUnder(const void* B, void* L, int32_t Count) = 0;
  virtual void BlendWithMask(const void* P, void* L, const void* K, int32_t Count) = 0;
  virtual void BlendOver(const void* B, void* L, int32_t Count) = 0;
  virtual void ApplyOpacity(void* L, int32_t Count, int32_t Opacity) = 0;
  virtual void CrossFade(const void* B, void* L, int32_t Count, int32_t Weight) = 0;
  virtual void AlphaToGray(void* L, int32_t Count) = 0;
  virtual void FillCheckerRow(void* L, int32_t X, int32_t Y, int32_t Count, bool Fast) = 0;
  virtual void MergeRow(const void* B, void* L, int32_t Count, TMergeMode Mode) = 0;
  virtual void SetAlpha(void* L, int32_t Count, int32_t Alpha) = 0;
  virtual void FillColor(void* L, int32_t Count, int32_t R, int32_t G, int32_t B, int32_t A) = 0;

private:
  void FreeRows();

  // The pointer array; entries from FRowCount on are null.
  std::vector<uint8_t*> FRows;
  int32_t FRowCount = 0;
  int32_t FRowsInUse = 0;
  int32_t FBytesPerPixel;
  int32_t FRowWidth = 0;
};

class TFractalMergeEngine;

// The row source of the 8-bit engine: Count colours of Item's row from (X, Y)
// into Row. The display installs it (direct, halved or transformed reading)
// and locks each layer image while it reads.
using TReadLayerRowEvent = TMethod<void(TFractalMergeEngine* Engine, TLayerItem* Item, int32_t X, int32_t Y,
                                        int32_t Count, TAlphaColor* Row, TMergeOptions Options)>;

// 8-bit colour rows (TAlphaColor), for the display, previews and export.
class TFractalMergeEngine : public TMergeEngine {
public:
  TFractalMergeEngine();

  // Calls OnReadLayerRow with its arguments when assigned; otherwise Dest
  // keeps what it held.
  void ReadLayerRow(TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, void* Dest,
                    TMergeOptions Options) override;

  TReadLayerRowEvent OnReadLayerRow;

protected:
  void MultiplyAlpha(void* L, const void* K, int32_t Count) override;
  void BlendUnder(const void* B, void* L, int32_t Count) override;
  void BlendWithMask(const void* P, void* L, const void* K, int32_t Count) override;
  void BlendOver(const void* B, void* L, int32_t Count) override;
  void ApplyOpacity(void* L, int32_t Count, int32_t Opacity) override;
  void CrossFade(const void* B, void* L, int32_t Count, int32_t Weight) override;
  void AlphaToGray(void* L, int32_t Count) override;
  void FillCheckerRow(void* L, int32_t X, int32_t Y, int32_t Count, bool Fast) override;
  void MergeRow(const void* B, void* L, int32_t Count, TMergeMode Mode) override;
  void SetAlpha(void* L, int32_t Count, int32_t Alpha) override;
  void FillColor(void* L, int32_t Count, int32_t R, int32_t G, int32_t B, int32_t A) override;
};

// Float colour rows (TFloatColor), for render to disk: every layer's row is
// read straight from its float image.
class TRenderMergeEngine : public TMergeEngine {
public:
  TRenderMergeEngine();

  // Count float pixels of the layer's image from (X, Y), read under the
  // image's lock. The image must be a float image holding the span; for an
  // item that is no layer, another format or a span outside the image Dest
  // keeps what it held.
  void ReadLayerRow(TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, void* Dest,
                    TMergeOptions Options) override;

protected:
  void MultiplyAlpha(void* L, const void* K, int32_t Count) override;
  void BlendUnder(const void* B, void* L, int32_t Count) override;
  void BlendWithMask(const void* P, void* L, const void* K, int32_t Count) override;
  void BlendOver(const void* B, void* L, int32_t Count) override;
  void ApplyOpacity(void* L, int32_t Count, int32_t Opacity) override;
  void CrossFade(const void* B, void* L, int32_t Count, int32_t Weight) override;
  void AlphaToGray(void* L, int32_t Count) override;
  void FillCheckerRow(void* L, int32_t X, int32_t Y, int32_t Count, bool Fast) override;
  void MergeRow(const void* B, void* L, int32_t Count, TMergeMode Mode) override;
  void SetAlpha(void* L, int32_t Count, int32_t Alpha) override;
  void FillColor(void* L, int32_t Count, int32_t R, int32_t G, int32_t B, int32_t A) override;
};
