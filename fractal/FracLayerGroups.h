#pragma once
// The layer tree completed: groups, the root list with the flat list of every
// item, the visitor with which the tree is walked, its yes-or-no variant, and
// the actions and queries of the group module.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fractal/FracLayerItems.h"

// A layer item that holds its own list of items; stored as a "group" section.
class TLayerGroup : public TLayerItem {
public:
  // Listener makes and recognises the items read into the group; it must
  // outlive the group.
  TLayerGroup(TAnimationContainer* Owner, ILayerLoadListener& Listener);
  ~TLayerGroup() override;

  // A group's items follow it in the flat list.
  void AssignIndex(int32_t& Counter) override;
  void SetOwnerList(TLayerItemList* List) override;
  void Accept(ILayerEnumerator& Enumerator) override;
  // The label "group" (or the reader already past it), the item keys,
  // "items" (required) and "expanded", then that many item sections.
  void LoadFromParEx(TParReader& Reader, TLoadProgressCallback Progress, void* ProgressData) override;
  void SaveToParEx(TParWriter& Writer, TLayerSaveOptions Options) override;

  bool GetExpanded() const { return FExpanded; }
  void SetExpanded(bool Value);
  TLayerItemList& GetItems() const { return *FItems; }
  ILayerLoadListener& GetListener() const { return *FListener; }

private:
  bool FExpanded = true;
  std::unique_ptr<TLayerItemList> FItems;
  ILayerLoadListener* FListener;
};

// The typed view of the root's flat list.
class TLayerRefList : public TLayerItemRefList {
public:
  using TLayerItemRefList::TLayerItemRefList;

  bool IsLayer(int32_t Index) const;
  bool IsGroup(int32_t Index) const;
  // Advances Index (start with -1) to the next position that holds a layer;
  // false, with Index at the count, when there is none.
  bool NextLayer(int32_t& Index) const;
};

// The root list of a document. It receives every structural notification of
// the tree, keeps the flat list of all items (groups before their items) and
// reports in batches: on changing before the first change of a batch, on
// insert / delete / move per item, on change once the batch is over.
class TLayerList : public TLayerItemList {
public:
  using TChangeEvent = TMethod<void(TObject* Sender, const std::string& Caption)>;
  using TIndexEvent = TMethod<void(TObject* Sender, int32_t FlatIndex)>;
  using TMoveEvent = TMethod<void(TObject* Sender, int32_t FromFlatIndex, int32_t ToFlatIndex)>;

  explicit TLayerList(TAnimationContainer* Owner);
  ~TLayerList() override;

  void Notify(TLayerListOp Op, TLayerItem* Item, int32_t Index, const std::string& Caption) override;
  // On changing, once per batch.
  void NotifyChanging() override;

  TLayerRefList& GetFlatList() { return FFlatList; }
  // + 1 at every insert, delete and move of an item.
  int32_t GetStructureVersion() const { return FStructureVersion; }
  int32_t GetUpdateCount() const { return FUpdateCount; }

  TChangeEvent OnChange;
  TNotifyEvent OnChanging;
  TIndexEvent OnDelete;
  TIndexEvent OnInsert;
  TMoveEvent OnMove;

private:
  void Flush();
  void Renumber();
  // The flat position of Item, or -1 when it is not in the flat list.
  int32_t FlatPosition(const TLayerItem* Item) const;

  std::vector<TLayerItem*> FFlatItems;
  TLayerRefList FFlatList{FFlatItems};
  int32_t FStructureVersion = 0;
  std::string FPendingCaption;
  bool FChangePending = false;
  bool FChangingNotified = false;
  int32_t FUpdateCount = 0;
};

// Option of an enumerator: items that are not editable are skipped (and so
// are the items of such a group).
constexpr uint8_t LayerEnumEditableOnly = 1;

// The visitor of the tree. A layer goes to VisitLayer and its answer is
// true; a group is answered by EnterGroup.
class TLayerEnumerator : public TObject, public ILayerEnumerator {
public:
  explicit TLayerEnumerator(uint8_t Options = 0) : FOptions(Options) {}

  bool Visit(TLayerItem* Item) override { return VisitItem(Item); }

  virtual bool EnterGroup(TLayerGroup* /*Group*/) { return true; }
  virtual bool VisitItem(TLayerItem* Item);
  virtual void VisitLayer(ILayer& /*Layer*/) {}

  uint8_t GetOptions() const { return FOptions; }

private:
  uint8_t FOptions;
};

enum TLayerBoolQueryOperation : uint8_t { lbqoOr, lbqoAnd };

// A query whose answers combine into the caller's boolean; without any
// answer it stays false.
class TLayerBoolQuery : public TLayerEnumerator {
public:
  TLayerBoolQuery(bool& Result, uint8_t Options = 0) : TLayerEnumerator(Options), FResult(Result) {
    FResult = false;
  }

protected:
  void Answer(bool Value, TLayerBoolQueryOperation Op);

private:
  bool FAnswered = false;
  bool& FResult;
};

// Some layer is in preview mode.
class TLayerQueryPreviewMode : public TLayerBoolQuery {
public:
  explicit TLayerQueryPreviewMode(bool& Result) : TLayerBoolQuery(Result) {}
  void VisitLayer(ILayer& Layer) override;
};

// Every item, descending into every group.
class TLayerEnumAction : public TLayerEnumerator {
public:
  explicit TLayerEnumAction(std::vector<TLayerItem*>& List) : FList(List) {}
  bool VisitItem(TLayerItem* Item) override;

private:
  std::vector<TLayerItem*>& FList;
};

// Run over a tree of the same shape as the source, each layer copies the
// calculated image of the source item at the same position in visiting
// order.
class TLayerCopyDataAction : public TLayerEnumerator {
public:
  // The source item and its subtree.
  explicit TLayerCopyDataAction(TLayerItem& Source);
  // Every item of the list's subtree.
  explicit TLayerCopyDataAction(TLayerItemList& Source);

  bool VisitItem(TLayerItem* Item) override;
  void VisitLayer(ILayer& Layer) override;

private:
  std::vector<TLayerItem*> FSources;
  int32_t FVisited = 0;
  int32_t FCurrent = -1;
};

// The group module and the document module each declare a query and an
// action of these names; the module name tells them apart.
namespace FracLayerGroups {

// Some item, layer or group, is editable.
class TLayerQueryEditable : public TLayerBoolQuery {
public:
  explicit TLayerQueryEditable(bool& Result) : TLayerBoolQuery(Result) {}
  bool VisitItem(TLayerItem* Item) override;
};

// Every item takes the size; render jobs give 0 x 0.
class TLayerResizeAction : public TLayerEnumerator {
public:
  TLayerResizeAction(int32_t Width, int32_t Height) : FWidth(Width), FHeight(Height) {}
  bool VisitItem(TLayerItem* Item) override;

private:
  int32_t FWidth;
  int32_t FHeight;
};

}  // namespace FracLayerGroups
