/*
 * Nests lists inside group items, mirrors the whole tree in the root's flat vector and walks it
 * with visitors. A structural change in a nested list climbs through the parent lists to
 * TLayerList::Notify, which tells the listeners, updates the flat vector and renumbers it. The
 * closing lloChange assigns the indexes afresh and fires OnChange, or leaves that to the end of an
 * open batch. Visitors enter through Accept, and their answer decides whether a group's items are
 * walked too.
 */
#include "fractal/FracLayerGroups.h"

#include <algorithm>

// ----------------------------------------------------------------- group

TLayerGroup::TLayerGroup(TAnimationContainer* Owner, ILayerLoadListener& Listener)
    : TLayerItem(Owner), FItems(std::make_unique<TLayerItemList>(this)), FListener(&Listener) {
  FExpanded = true;
  // The TLayerItem constructor leaves an update open, so this value is not reported as a change
  // before the creator calls EndUpdate.
  GetMergeMode()->SetValue(mmPassThrough);
}

TLayerGroup::~TLayerGroup() { FItems.reset(); }

// Leaves Counter past the subtree: with Counter at 3 and two plain items, the group gets 3, the
// items 4 and 5, and Counter ends at 6.
void TLayerGroup::AssignIndex(int32_t& Counter) {
  TLayerItem::AssignIndex(Counter);
  FItems->AssignIndexes(Counter);
}

// Linking the inner list to the outer one is what lets notifications from the group's items climb
// to the root.
void TLayerGroup::SetOwnerList(TLayerItemList* List) {
  TLayerItem::SetOwnerList(List);
  FItems->SetParentList(List);
}

void TLayerGroup::Accept(ILayerEnumerator& Enumerator) {
  if (Enumerator.Visit(this)) FItems->Enumerate(Enumerator);
}

void TLayerGroup::SetExpanded(bool Value) {
  if (Value == FExpanded) return;
  FExpanded = Value;
  MarkChanged();
}

void TLayerGroup::LoadFromParEx(TParReader& Reader, TLoadProgressCallback Progress, void* ProgressData) {
  BeginUpdate();
  try {
    InitPendingValues();
    // Stays -1 when the text has no "items" key, which is then refused below.
    int32_t Items = -1;
    bool First = true;
    for (;;) {
      const std::string Name = Reader.ReadItem();
      if (Name.empty()) {
        // A text that holds the group alone starts with its label.
        if (First && Reader.GetSection() == "group") {
          First = false;
          continue;
        }
        break;
      }
      First = false;
      if (Name == "items")
        Items = Reader.GetValueAsInteger();
      else if (Name == "expanded")
        SetExpanded(Reader.GetValueAsBool());
      else
        ReadItemKey(Reader, Name);
    }
    // A count below 0 is no count of items either.
    if (Items < 0) Reader.RaiseInvalid();
    // The item sections follow the group's keys, so they can be read only once the key loop has
    // met the empty name.
    FItems->ReadPar(Reader, Items, *FListener, Progress, ProgressData);
    ApplyPendingValues(Reader);
  } catch (...) {
    // The update must close on failure too, or the raised count would keep the group from
    // reporting later changes.
    EndUpdate("");
    throw;
  }
  EndUpdate("");
}

void TLayerGroup::SaveToParEx(TParWriter& Writer, TLayerSaveOptions Options) {
  Writer.WriteSection("group");
  WriteItemKeys(Writer, Options);
  if (!FExpanded) Writer.WriteBool("expanded", false);
  Writer.WriteInteger("items", FItems->GetCount());
  FItems->WritePar(Writer, Options);
}

// --------------------------------------------------------------- ref list

bool TLayerRefList::IsLayer(int32_t Index) const { return dynamic_cast<ILayer*>(GetItem(Index)) != nullptr; }

bool TLayerRefList::IsGroup(int32_t Index) const {
  return dynamic_cast<TLayerGroup*>(GetItem(Index)) != nullptr;
}

bool TLayerRefList::NextLayer(int32_t& Index) const {
  for (Index = std::max(Index + 1, 0); Index < GetCount(); ++Index)
    if (IsLayer(Index)) return true;
  Index = GetCount();
  return false;
}

// -------------------------------------------------------------- root list

TLayerList::TLayerList(TAnimationContainer* Owner) : TLayerItemList(Owner) {}

TLayerList::~TLayerList() { FFlatItems.clear(); }

// The item's own number is tried first and counts only if the vector holds that item there;
// otherwise a linear search decides.
int32_t TLayerList::FlatPosition(const TLayerItem* Item) const {
  const int32_t Index = Item->GetFlatIndex();
  if (Index >= 0 && Index < static_cast<int32_t>(FFlatItems.size()) && FFlatItems[Index] == Item)
    return Index;
  const auto It = std::find(FFlatItems.begin(), FFlatItems.end(), Item);
  return It == FFlatItems.end() ? -1 : static_cast<int32_t>(It - FFlatItems.begin());
}

void TLayerList::Renumber() {
  for (size_t I = 0; I < FFlatItems.size(); ++I) FFlatItems[I]->SetFlatIndex(static_cast<int32_t>(I));
  ++FStructureVersion;
}

void TLayerList::Flush() {
  if (FUpdateCount != 0 || !FChangePending) return;
  // Both flags are cleared before the handler runs, so a change made inside it starts a batch of
  // its own.
  FChangingNotified = false;
  FChangePending = false;
  if (OnChange) OnChange(this, FPendingCaption);
}

void TLayerList::Notify(TLayerListOp Op, TLayerItem* Item, int32_t Index, const std::string& Caption) {
  switch (Op) {
    case lloBeginUpdate:
      ++FUpdateCount;
      return;
    case lloEndUpdate:
      --FUpdateCount;
      if (!Caption.empty()) FPendingCaption = Caption;
      Flush();
      return;
    case lloChange: {
      int32_t Counter = 0;
      // Indexes are refreshed even inside an open batch, because the next insert or move takes its
      // flat position from them.
      AssignIndexes(Counter);
      FChangePending = true;
      FPendingCaption = Caption;
      Flush();
      return;
    }
    case lloInsert:
    case lloDelete:
    case lloMove:
      break;
  }
  NotifyChanging();
  // The flat list follows the tree item by item; positions are looked up
  // rather than trusted, so that a walk cut short by a raising listener
  // leaves no stale entry behind.
  const int32_t Size = static_cast<int32_t>(FFlatItems.size());
  if (Op == lloInsert) {
    const int32_t At = std::clamp(Index, 0, Size);
    // The listener runs while the flat list is still unchanged; if it raises, the item is not
    // entered.
    if (OnInsert) OnInsert(this, At);
    FFlatItems.insert(FFlatItems.begin() + At, Item);
  } else if (Op == lloDelete) {
    const int32_t At = FlatPosition(Item);
    // An item already taken out, for instance by an earlier delete walk that was cut short, is
    // passed over.
    if (At < 0) return;
    if (OnDelete) OnDelete(this, At);
    FFlatItems.erase(FFlatItems.begin() + At);
  } else {
    const int32_t From = FlatPosition(Item);
    if (From < 0) return;
    // The target counts positions after the removal: in A B C D, moving A to 2 gives B C A D, so
    // the highest target is Size - 1.
    const int32_t To = std::clamp(Index, 0, Size - 1);
    if (OnMove) OnMove(this, From, To);
    FFlatItems.erase(FFlatItems.begin() + From);
    FFlatItems.insert(FFlatItems.begin() + To, Item);
  }
  Renumber();
}

void TLayerList::NotifyChanging() {
  if (FChangingNotified) return;
  FChangingNotified = true;
  if (OnChanging) OnChanging(this);
}

// ------------------------------------------------------------- enumerator

bool TLayerEnumerator::VisitItem(TLayerItem* Item) {
  // Answering false also keeps TLayerGroup::Accept from walking the items of such a group.
  if ((FOptions & LayerEnumEditableOnly) != 0 && !Item->GetEditable()) return false;
  if (auto* Layer = dynamic_cast<ILayer*>(Item)) {
    VisitLayer(*Layer);
    return true;
  }
  if (auto* Group = dynamic_cast<TLayerGroup*>(Item)) return EnterGroup(Group);
  return false;
}

void TLayerBoolQuery::Answer(bool Value, TLayerBoolQueryOperation Op) {
  // The first answer replaces the initial false; otherwise a query combining with lbqoAnd could
  // never become true.
  if (!FAnswered) {
    FAnswered = true;
    FResult = Value;
  } else if (Op == lbqoAnd) {
    FResult = FResult && Value;
  } else {
    FResult = FResult || Value;
  }
}

void TLayerQueryPreviewMode::VisitLayer(ILayer& Layer) { Answer(Layer.IsInPreviewMode(), lbqoOr); }

bool TLayerEnumAction::VisitItem(TLayerItem* Item) {
  FList.push_back(Item);
  return true;
}

TLayerCopyDataAction::TLayerCopyDataAction(TLayerItem& Source) {
  TLayerEnumAction Collect(FSources);
  Source.Accept(Collect);
}

TLayerCopyDataAction::TLayerCopyDataAction(TLayerItemList& Source) {
  TLayerEnumAction Collect(FSources);
  Source.Enumerate(Collect);
}

bool TLayerCopyDataAction::VisitItem(TLayerItem* Item) {
  // Groups use up a position as well, so the numbers match FSources, which was collected in the
  // same order. The count is not reset, so one object serves one walk.
  FCurrent = FVisited++;
  return TLayerEnumerator::VisitItem(Item);
}

void TLayerCopyDataAction::VisitLayer(ILayer& Layer) {
  // Positions beyond the source, or held there by a group, leave the layer's image as it is.
  if (FCurrent < 0 || FCurrent >= static_cast<int32_t>(FSources.size())) return;
  if (auto* Source = dynamic_cast<ILayer*>(FSources[FCurrent])) Layer.CopyImageFrom(*Source);
}

namespace FracLayerGroups {

bool TLayerQueryEditable::VisitItem(TLayerItem* Item) {
  // Answering true regardless of the group's own state lets an editable item inside a locked group
  // be found.
  Answer(Item->GetEditable(), lbqoOr);
  return true;
}

bool TLayerResizeAction::VisitItem(TLayerItem* Item) {
  Item->SetSize(FWidth, FHeight);
  return true;
}

}  // namespace FracLayerGroups
