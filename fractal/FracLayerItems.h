#pragma once
// The items of a document's layer tree and the lists that hold them.
//
// A layer item is a layer or a layer group: caption, opacity, merge mode,
// visibility, editability, selection and image size, its own update count,
// and the protocol by which it turns its changes into change flags for the
// document. A list holds the items of one level of the tree and sends every
// insertion, deletion and move up to the root list, which keeps the flat list
// of all items (fractal/FracLayerGroups.h).
//
// Index 0 of a list is the top of the stack. A mask applies to the nearest
// item above it that is not a mask, so an item's masks follow it directly in
// its list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FracMerge.h"
#include "entries/CompPersistent.h"
#include "general/GenValues.h"
#include "platform/rtl/Types.h"

class TGradient;
class TLayerGroup;
class TLayerImage;
class TLayerStatistics;
class TUpdateRectList;
class TLayerItem;
class TLayerItemList;

enum TLayerMask : uint8_t { lmNormal, lmMask, lmMaskOnly };
constexpr int32_t LayerMaskCount = lmMaskOnly + 1;

enum TLayerSaveOption : uint8_t { lsSaveRelativePaths, lsSaveUIState };
constexpr int32_t LayerSaveOptionCount = lsSaveUIState + 1;
using TLayerSaveOptions = TSet<TLayerSaveOption, LayerSaveOptionCount>;

enum TLayerUpdateState : uint8_t { luIdle, luChanging, luControllerChange, luUpdating };
constexpr int32_t LayerUpdateStateCount = luUpdating + 1;

enum TLayerListOp : uint8_t { lloBeginUpdate, lloEndUpdate, lloChange, lloInsert, lloDelete, lloMove };
constexpr int32_t LayerListOpCount = lloMove + 1;

// Change flags that an item reports to the document.
constexpr int32_t LayerChangeRepeated = 1;   // the value that changed last time changed again
constexpr int32_t LayerChangeNew = 2;        // a new value changed
constexpr int32_t LayerChangeKeepImage = 4;  // the layer wants its image kept for undo
constexpr int32_t LayerChangeController = 8; // the change came from the animation controller

// The next change id of the process (the first is 1). A value whose repeated
// changes may fold into one undo step takes one id at module start; id 0
// never folds.
int32_t NewChangeId();

// Display names of the merge modes for choosers, one comma-separated text:
// for layers from "Normal" on, for groups with "Pass Through" first.
std::string GetMergeModeCaptions();
std::string GetGroupMergeModeCaptions();

// Progress of reading: (data, sender, percent).
using TLoadProgressCallback = void (*)(void* Data, TObject* Sender, int32_t Percent);

// The texture of an item in the graphics-processor display, made by the
// display; the item owns it.
class TLayerItemTexture : public TObject {
public:
  virtual void Update() = 0;
  virtual void TableChanged() = 0;
};

// What the tree's walks ask of a layer as opposed to a group. The layer
// implements it; an item is a layer exactly when it does.
class ILayer {
public:
  virtual ~ILayer() = default;
  virtual TLayerItem& GetItem() = 0;
  // Stops the calculation and waits until no part of it runs.
  virtual void StopCalculation() = 0;
  virtual void ResumeIfResumable() = 0;
  // The status is resumable: a stopped calculation can continue.
  virtual bool IsResumable() = 0;
  virtual bool CanRender() = 0;
  virtual bool IsInPreviewMode() = 0;
  virtual TGradient* GetGradient() = 0;
  // The animation controller's bracket around the layer's gradient: begin
  // its update; mark a controller change and end its update.
  virtual void BeginGradientUpdate() = 0;
  virtual void EndGradientControllerUpdate() = 0;
  // The configured background colour.
  virtual void UpdateBackgroundColor() = 0;
  virtual void ResetLocation() = 0;
  virtual void SetPixelsPerInch(int32_t Value) = 0;
  // The calculated image of Source, when it has this layer's size.
  virtual void CopyImageFrom(ILayer& Source) = 0;
  // The pixel counts of the layer's calculation (engine/FracStatistics.h),
  // owned by the layer; read without their lock by the document's timer.
  virtual TLayerStatistics& GetStatistics() = 0;
  // The calculated pixels (engine/FracLayerImage.h), owned by the layer: what
  // the merges read, locking the image for each row.
  virtual TLayerImage& GetImage() = 0;
  // The list of the layer's changed rectangles (engine/FracComputeRects.h),
  // to which the display adds the parts of the image it rewrites; nullptr
  // for a layer that keeps none.
  virtual TUpdateRectList* GetUpdateRects() { return nullptr; }
};

// The visitor of the tree: for a group, true means that its items are
// visited too.
class ILayerEnumerator {
public:
  virtual ~ILayerEnumerator() = default;
  virtual bool Visit(TLayerItem* Item) = 0;
};

// Recognises and makes the items read from parameter text (the document).
class ILayerLoadListener {
public:
  virtual ~ILayerLoadListener() = default;
  virtual bool IsItemOfKind(const std::string& Section, TLayerItem* Item) = 0;
  // Null for a section it cannot make an item for. The item leaves its
  // constructor inside one update, which the list ends after inserting it.
  virtual std::unique_ptr<TLayerItem> CreateItem(const std::string& Section) = 0;
  // Called as each item section is reached, before its item is read again
  // (Make false) or made: raises the reader's error when the text asks for
  // more items than the listener takes. The base takes any number.
  virtual void ItemSectionReached(TParReader& /*Reader*/, bool /*Make*/) {}
};

class TLayerItem : public TAnimationPersistentContainer {
public:
  using TChangeEvent = TMethod<void(TObject* Sender, int32_t Flags, const std::string& Caption)>;

  // A child container of Owner. The item leaves its constructor inside one
  // update, so that its creator can set it up and insert it before any
  // change is reported; the creator ends it (EndUpdate("")) after inserting.
  explicit TLayerItem(TAnimationContainer* Owner);
  ~TLayerItem() override;

  // --- virtual operations
  void ValueChanged(IAnimatedObject* Value) override;
  void LoadFromPar(TParReader& Reader) override;
  void SaveToPar(TParWriter& Writer) override;
  virtual TLayerMask GetMask() { return lmNormal; }
  virtual bool IsTransparent() { return true; }
  // Flat index := Counter, then Counter + 1; a group numbers its items next.
  virtual void AssignIndex(int32_t& Counter);
  virtual void ResizeData() {}
  virtual void SetMask(TLayerMask /*Mask*/) {}
  virtual void SetOwnerList(TLayerItemList* List);
  // Fires the change event.
  virtual void Changed(int32_t Flags, const std::string& Caption);
  virtual void StartPendingCalculation() {}
  virtual void Accept(ILayerEnumerator& Enumerator);
  // Reads the item's section; the reader stands after its label (or before
  // it, for a text that holds the item alone).
  virtual void LoadFromParEx(TParReader& Reader, TLoadProgressCallback Progress, void* ProgressData) = 0;
  // At the end of an animation controller's update: a pending value change
  // becomes a controller change when bit 0 of Flags is set.
  virtual void EndUpdating(int32_t Flags);
  virtual void SaveToParEx(TParWriter& Writer, TLayerSaveOptions Options) = 0;

  // --- update protocol
  void BeginUpdate();
  // A non-empty caption replaces the pending undo caption.
  void EndUpdate(const std::string& Caption);
  void MarkChanged();
  void RequestDisplay();
  // ChangesImage: the value is one the layer's pixels depend on (not the
  // opacity or the merge mode); such a change sets the changed flag.
  void RecordValueChange(int32_t Id, const std::string& Caption, bool ChangesImage = true);
  void ClearLastChangeId() { FLastChangeId = 0; }
  void ProcessPendingChange();

  // --- properties
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Text);
  bool GetEditable() const { return FEditable; }
  void SetEditable(bool Value);
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  void SetSize(int32_t Width, int32_t Height);
  void SetWidth(int32_t Width) { SetSize(Width, FHeight); }
  void SetHeight(int32_t Height) { SetSize(FWidth, Height); }
  IOrdinalValue* GetOpacity() const { return FOpacity.get(); }
  IOrdinalValue* GetMergeMode() const { return FMergeMode.get(); }
  int32_t GetCurrentOpacity() const { return FCurrentOpacity; }
  int32_t GetCurrentMergeMode() const { return FCurrentMergeMode; }
  int32_t GetFlatIndex() const { return FFlatIndex; }
  // The root list keeps it equal to the item's place in the flat list.
  void SetFlatIndex(int32_t Index) { FFlatIndex = Index; }
  int32_t GetIndexInList() const { return FIndexInList; }
  void SetIndexInList(int32_t Index) { FIndexInList = Index; }
  TLayerItemList* GetOwnerList() const { return FOwnerList; }
  int32_t GetUpdateCount() const { return FUpdateCount; }
  TLayerUpdateState GetUpdateState() const { return FUpdateState; }
  int32_t GetChangeId() const { return FChangeId; }
  int32_t GetLastChangeId() const { return FLastChangeId; }
  const std::string& GetPendingUndoCaption() const { return FPendingUndoCaption; }
  // Set by every change of a value that the item's pixels depend on, also
  // inside an update and by a move of the animation to another frame;
  // cleared only by its watcher (the render job compares frames with it).
  bool GetChangedFlag() const { return FChangedFlag; }
  void ClearChangedFlag() { FChangedFlag = false; }
  TLayerItemTexture* GetTexture() const { return FTexture.get(); }
  void SetTexture(std::unique_ptr<TLayerItemTexture> Texture) { FTexture = std::move(Texture); }

  // --- masks
  // The item that the item's masks apply to (itself when it is no mask).
  TLayerItem* GetMaskedItem();
  bool HasTransparentMask();
  bool HasMaskOnly();

  // --- item keys of a layer's or group's section
  void InitPendingValues();
  // Keys other than the item's are ignored.
  void ReadItemKey(TParReader& Reader, const std::string& Key);
  void ApplyPendingValues(TParReader& Reader);
  void WriteItemKeys(TParWriter& Writer, TLayerSaveOptions Options);

  // Fired before a change of visibility, opacity or merge mode.
  TNotifyEvent OnBeforeChange;
  TNotifyEvent OnDisplayRequest;
  TChangeEvent OnChange;

private:
  int32_t FFlatIndex = 0;
  std::string FCaption;
  bool FEditable = true;
  int32_t FHeight = 0;
  int32_t FIndexInList = 0;
  int32_t FLastChangeId = 0;
  std::shared_ptr<IOrdinalValue> FMergeMode;
  int32_t FCurrentMergeMode = mmNormal;
  std::shared_ptr<IOrdinalValue> FOpacity;
  int32_t FCurrentOpacity = 100;
  std::string FPendingCaption;
  bool FPendingEditable = true;
  bool FPendingVisible = true;
  std::string FPendingMergeMode;
  std::string FPendingOpacity;
  TLayerItemList* FOwnerList = nullptr;
  bool FProcessing = false;
  bool FDisplayRequested = false;
  bool FSelected = false;
  std::unique_ptr<TLayerItemTexture> FTexture;
  int32_t FChangeId = 0;
  bool FChangedFlag = false;
  std::string FPendingUndoCaption;
  TLayerUpdateState FUpdateState = luIdle;
  int32_t FUpdateCount = 0;
  bool FVisible = true;
  int32_t FWidth = 0;
};

// A list of item references that it does not own, with the queries over
// masks.
class TLayerItemRefList : public TObject {
public:
  explicit TLayerItemRefList(std::vector<TLayerItem*>& Items) : FItems(Items) {}
  TLayerItemRefList(const TLayerItemRefList&) = delete;
  TLayerItemRefList& operator=(const TLayerItemRefList&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError for an index outside the list.
  TLayerItem* GetItem(int32_t Index) const;
  int32_t IndexOf(const TLayerItem* Item) const;

  // Index + 1 when that item exists and is a mask, else -1.
  int32_t NextMask(int32_t Index) const;
  // The first index after Index whose item is no mask, else -1.
  int32_t NextUnmasked(int32_t Index) const;
  // From 0, N steps of NextUnmasked.
  int32_t UnmaskedItemIndex(int32_t N) const;
  // The items that are no masks, counting item 0 as one (0 for an empty list).
  int32_t CountUnmasked() const;
  // 0 for a mask, else the number of masks that directly follow it.
  int32_t CountMasks(int32_t Index) const;
  // Up from Index past masks (not past 0).
  int32_t GetMaskedIndex(int32_t Index) const;
  bool HasTransparentMask(int32_t Index) const;
  // The first mask directly below Index whose mode is lmMaskOnly.
  bool FindMaskOnly(int32_t Index, TLayerItem*& Found) const;
  // From the last index down to 1, the first visible item that is no mask;
  // 0 when none, -1 for an empty list.
  int32_t LastVisibleItemIndex() const;
  // The first normal, fully opaque, visible, non-transparent item that is no
  // mask and has no transparent mask; -1 when none.
  int32_t FirstOpaqueItemIndex() const;

protected:
  std::vector<TLayerItem*>& FItems;

private:
  bool IsMaskAt(int32_t Index) const;
};

// The ordered, owning list of the items of one level of the tree. Every
// structural change goes up the tree through Notify: the items of the
// subtree one by one (lloInsert, lloDelete, lloMove), then lloChange with the
// undo caption, also when the change itself raised.
class TLayerItemList : public TLayerItemRefList {
public:
  // Owner becomes the parent container of every item inserted.
  explicit TLayerItemList(TAnimationContainer* Owner);
  ~TLayerItemList() override;

  // Returns the index.
  int32_t Add(std::unique_ptr<TLayerItem> Item);
  // Raise EListError for an index outside the list before anything is sent.
  void Insert(int32_t Index, std::unique_ptr<TLayerItem> Item);
  void Delete(int32_t Index);
  void Clear();
  void Move(int32_t From, int32_t To) { MoveTo(From, *this, To); }
  void MoveTo(int32_t From, TLayerItemList& DestList, int32_t To);

  // Forwards to the parent list; the root list handles it.
  virtual void Notify(TLayerListOp Op, TLayerItem* Item, int32_t Index, const std::string& Caption);
  // Announces a change of the tree before any list of it changes, so that
  // the root's listeners (the display thread that walks the tree) stop first;
  // forwards to the parent list, the root list handles it.
  virtual void NotifyChanging();
  // The flat index of the item at Index; for Index = count the list's next
  // flat index.
  int32_t FlatIndexAt(int32_t Index) const;
  void AssignIndexes(int32_t& Counter);
  void Enumerate(ILayerEnumerator& Enumerator);
  // Reads Count item sections: an item of the section's kind at its place is
  // read again, others are made by the listener and inserted; items beyond
  // Count are deleted.
  void ReadPar(TParReader& Reader, int32_t Count, ILayerLoadListener& Listener,
               TLoadProgressCallback Progress, void* ProgressData);
  void WritePar(TParWriter& Writer, TLayerSaveOptions Options);

  TAnimationContainer* GetOwner() const { return FOwner; }
  TLayerItemList* GetParentList() const { return FParentList; }
  void SetParentList(TLayerItemList* List) { FParentList = List; }
  int32_t GetNextFlatIndex() const { return FNextFlatIndex; }

private:
  static void RelayProgress(void* Data, TObject* Sender, int32_t Percent);
  // Takes Item out of this list (its owner list and parent stay).
  std::unique_ptr<TLayerItem> Extract(int32_t Index);
  void CheckIndex(int32_t Index, int32_t Limit) const;

  std::vector<TLayerItem*> FReferences;
  // The items in no particular order; FReferences gives the order.
  std::vector<std::unique_ptr<TLayerItem>> FOwned;
  TLoadProgressCallback FProgress = nullptr;
  void* FProgressData = nullptr;
  int32_t FProgressTotal = 0;
  int32_t FProgressBase = 0;
  int32_t FNextFlatIndex = 0;
  TAnimationContainer* FOwner;
  TLayerItemList* FParentList = nullptr;
};

// The visitors with which a list announces the subtree of an item.
class TLayerInsertNotification : public TObject, public ILayerEnumerator {
public:
  TLayerInsertNotification(TLayerItemList& List, int32_t NextFlatIndex)
      : FList(List), FFlatIndex(NextFlatIndex) {}
  bool Visit(TLayerItem* Item) override;

private:
  TLayerItemList& FList;
  int32_t FFlatIndex;
};

class TLayerDeleteNotification : public TObject, public ILayerEnumerator {
public:
  explicit TLayerDeleteNotification(TLayerItemList& List) : FList(List) {}
  bool Visit(TLayerItem* Item) override;

private:
  TLayerItemList& FList;
};

class TLayerMoveNotification : public TObject, public ILayerEnumerator {
public:
  TLayerMoveNotification(TLayerItemList& List, int32_t Target) : FList(List), FTarget(Target) {}
  bool Visit(TLayerItem* Item) override;

private:
  TLayerItemList& FList;
  int32_t FTarget;
};
