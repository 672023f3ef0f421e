/*
 * Keeps the properties of a layer item, gathers their changes into reports, and stores items in
 * owning lists that announce structural edits to the root. Setters record a state and call
 * ProcessPendingChange, which waits for the outermost EndUpdate and then passes flags and caption
 * to Changed. List edits send one notification per item of the affected subtree and then
 * lloChange, after which the root assigns the indexes again. The mask queries and flat positions
 * rely on those indexes, so an edit must not skip that last step. Loading collects item keys as
 * pending values and applies them together.
 */
#include "fractal/FracLayerItems.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "animation/AnimOrdinals.h"

namespace {

// The process-wide counter of change ids; constant-initialised, so ids taken
// during module start see it.
constinit int32_t LastChangeId = 0;

// The value names of TMergeMode, in its order.
constexpr const char* MergeModeNames =
    "passthrough,normal,multiply,screen,overlay,softlight,hardlight,darken,lighten,difference,"
    "hue,saturation,color,luminance,addition,subtraction,hsladd,red,green,blue";

// Has no entry for pass-through, so positions are one below those in MergeModeNames: "Normal" is 0
// here and 1 there. The group variant puts "Pass Through" in front, which makes the positions
// agree again.
constexpr const char* MergeModeCaptions =
    "Normal,Multiply,Screen,Overlay,\"Soft Light\",\"Hard Light\",Darken,Lighten,Difference,"
    "Hue,Saturation,Color,Luminance,Addition,Subtraction,\"HSL Addition\",Red,Green,Blue";

[[noreturn]] void LayerItemsListIndexError(int32_t Index) {
  throw EListError(Format("List index out of bounds (%d)", {Index}));
}

// Repeated opacity changes of one item fold into one undo step.
const int32_t OpacityChangeId = NewChangeId();

void ReadPendingValue(TParReader& Reader, IOrdinalValue* Value, const std::string& Text) {
  const bool Animated = Reader.ReadAnimatedObject(dynamic_cast<IAnimatedObject*>(Value), Text);
  assert(Animated && "item values are animated");
  (void)Animated;
}

}  // namespace

// The first id is 1, which leaves 0 free to mean a change that never folds into the one before it.
int32_t NewChangeId() { return ++LastChangeId; }

std::string GetMergeModeCaptions() { return MergeModeCaptions; }

std::string GetGroupMergeModeCaptions() {
  return std::string("\"Pass Through\",") + MergeModeCaptions;
}

// ------------------------------------------------------------------ item

TLayerItem::TLayerItem(TAnimationContainer* Owner) : TAnimationPersistentContainer(Owner) {
  CreateAnimatedEnumeration(FMergeMode, this, mmNormal, MergeModeNames);
  CreateAnimatedOrdinal(FOpacity, this, 100, 0, 100);
  FCurrentOpacity = 100;
  // Left open on purpose: a new item reports nothing until its creator calls EndUpdate, as ReadPar
  // does after inserting it.
  BeginUpdate();
  FVisible = true;
  FEditable = true;
}

TLayerItem::~TLayerItem() { FTexture.reset(); }

void TLayerItem::ValueChanged(IAnimatedObject* Value) {
  if (Value != nullptr && Value == dynamic_cast<IAnimatedObject*>(FOpacity.get())) {
    // Listeners are told while FCurrentOpacity still holds the old value.
    if (OnBeforeChange) OnBeforeChange(this);
    FCurrentOpacity = FOpacity->GetValue();
    RequestDisplay();
    RecordValueChange(OpacityChangeId, "Layer Opacity", false);
  } else if (Value != nullptr && Value == dynamic_cast<IAnimatedObject*>(FMergeMode.get())) {
    if (OnBeforeChange) OnBeforeChange(this);
    FCurrentMergeMode = FMergeMode->GetValue();
    RequestDisplay();
    RecordValueChange(0, "Merge Mode", false);
  } else {
    TAnimationPersistentContainer::ValueChanged(Value);
  }
}

void TLayerItem::LoadFromPar(TParReader& Reader) { LoadFromParEx(Reader, nullptr, nullptr); }

void TLayerItem::SaveToPar(TParWriter& Writer) { SaveToParEx(Writer, {lsSaveUIState}); }

void TLayerItem::AssignIndex(int32_t& Counter) { FFlatIndex = Counter++; }

void TLayerItem::SetOwnerList(TLayerItemList* List) { FOwnerList = List; }

void TLayerItem::Changed(int32_t Flags, const std::string& Caption) {
  if (OnChange) OnChange(this, Flags, Caption);
}

void TLayerItem::Accept(ILayerEnumerator& Enumerator) { Enumerator.Visit(this); }

// Turns a pending value change into a controller change or a plain one. Clearing the last id makes
// the next reported value change count as new even if its id is the same.
void TLayerItem::EndUpdating(int32_t Flags) {
  if (FUpdateState != luUpdating) return;
  FUpdateState = (Flags & 1) != 0 ? luControllerChange : luChanging;
  FLastChangeId = 0;
}

void TLayerItem::BeginUpdate() { ++FUpdateCount; }

void TLayerItem::EndUpdate(const std::string& Caption) {
  --FUpdateCount;
  // An empty caption keeps the one recorded by an earlier change in the same update.
  if (!Caption.empty()) FPendingUndoCaption = Caption;
  ProcessPendingChange();
}

void TLayerItem::MarkChanged() {
  // A pending value or controller change is not downgraded, since a plain change would be reported
  // without its undo flags.
  if (FUpdateState == luIdle) FUpdateState = luChanging;
  ProcessPendingChange();
}

void TLayerItem::RequestDisplay() {
  FDisplayRequested = true;
  ProcessPendingChange();
}

void TLayerItem::RecordValueChange(int32_t Id, const std::string& Caption, bool ChangesImage) {
  if (ChangesImage) FChangedFlag = true;
  // Different ids within one pending update cancel each other: 3 followed by 5 leaves 0, and a
  // further 3 keeps it at 0, so the mixed change is reported as new.
  if (FUpdateState == luUpdating && Id != FChangeId)
    FChangeId = 0;
  else
    FChangeId = Id;
  if (!Caption.empty()) FPendingUndoCaption = Caption;
  FUpdateState = luUpdating;
  ProcessPendingChange();
}

void TLayerItem::ProcessPendingChange() {
  if (FUpdateCount != 0) return;
  if (FDisplayRequested) {
    if (OnDisplayRequest) OnDisplayRequest(this);
    FDisplayRequested = false;
  }
  // A nested call from a change handler stops here; the loop of the outer call picks up the state
  // it set.
  if (FProcessing) return;
  FProcessing = true;
  // Clears the flag also when a handler raises; otherwise the item would never report again.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{FProcessing};
  // A change made by the change handler sets the state again and is
  // reported by the next pass.
  while (FUpdateState != luIdle) {
    int32_t Flags = 0;
    if (FUpdateState == luControllerChange || FUpdateState == luUpdating) {
      const int32_t Previous = FLastChangeId;
      FLastChangeId = FChangeId;
      // Two reports in a row with the same nonzero id count as repeated. Three opacity steps give
      // new, repeated, repeated; a merge mode change has id 0 and is new each time.
      Flags = FChangeId != 0 && FChangeId == Previous ? LayerChangeRepeated : LayerChangeNew;
      if (FUpdateState == luControllerChange) Flags += LayerChangeController;
    }
    // Must precede Changed, or a state set by the handler would be wiped out and lost.
    FUpdateState = luIdle;
    Changed(Flags, FPendingUndoCaption);
  }
  StartPendingCalculation();
  FUpdateState = luIdle;
}

void TLayerItem::SetCaption(const std::string& Text) {
  if (Text == FCaption) return;
  FCaption = Text;
  MarkChanged();
}

// Reports a change but requests no display, unlike SetVisible.
void TLayerItem::SetEditable(bool Value) {
  if (Value == FEditable) return;
  FEditable = Value;
  MarkChanged();
}

void TLayerItem::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  MarkChanged();
}

void TLayerItem::SetVisible(bool Value) {
  if (Value == FVisible) return;
  if (OnBeforeChange) OnBeforeChange(this);
  FVisible = Value;
  RequestDisplay();
  MarkChanged();
}

void TLayerItem::SetSize(int32_t Width, int32_t Height) {
  if (Width == FWidth && Height == FHeight) return;
  // The open update holds back the reports of ResizeData, which already finds the new size, until
  // the resize is complete.
  BeginUpdate();
  try {
    FWidth = Width;
    FHeight = Height;
    ResizeData();
  } catch (...) {
    EndUpdate("");
    throw;
  }
  EndUpdate("");
}

// For a mask, gives the item it belongs to; for another item, or one outside a list, the item
// itself. FIndexInList must be current, so this holds only after the root has handled the last
// lloChange.
TLayerItem* TLayerItem::GetMaskedItem() {
  if (FOwnerList == nullptr) return this;
  return FOwnerList->GetItem(FOwnerList->GetMaskedIndex(FIndexInList));
}

bool TLayerItem::HasTransparentMask() {
  return FOwnerList != nullptr && FOwnerList->HasTransparentMask(FIndexInList);
}

bool TLayerItem::HasMaskOnly() {
  TLayerItem* Found = nullptr;
  return FOwnerList != nullptr && FOwnerList->FindMaskOnly(FIndexInList, Found);
}

// Sets what a missing key means. Opacity and merge mode stay text because they may carry
// animation. Merge mode 1 is "normal", the value WriteItemKeys omits, so the two must agree;
// opacity is written without such an omission.
void TLayerItem::InitPendingValues() {
  FPendingOpacity = "50";
  FPendingMergeMode = "1";
  FPendingVisible = true;
  FPendingEditable = true;
  FPendingCaption.clear();
}

// Stores values for ApplyPendingValues, except "selected", which takes effect at once and keeps
// its present state when the key is missing. Unknown keys are ignored.
void TLayerItem::ReadItemKey(TParReader& Reader, const std::string& Key) {
  if (Key == "caption")
    FPendingCaption = Reader.GetValue();
  else if (Key == "opacity")
    FPendingOpacity = Reader.GetValue();
  else if (Key == "mergemode")
    FPendingMergeMode = Reader.GetValue();
  else if (Key == "visible")
    FPendingVisible = Reader.GetValueAsBool();
  else if (Key == "editable")
    FPendingEditable = Reader.GetValueAsBool();
  else if (Key == "selected")
    SetSelected(Reader.GetValueAsBool());
}

// Call it inside an update, as the group's loader does, so that the setters produce one joint
// report. Setters given the present value do nothing.
void TLayerItem::ApplyPendingValues(TParReader& Reader) {
  ReadPendingValue(Reader, FOpacity.get(), FPendingOpacity);
  ReadPendingValue(Reader, FMergeMode.get(), FPendingMergeMode);
  SetVisible(FPendingVisible);
  SetEditable(FPendingEditable);
  SetCaption(FPendingCaption);
}

void TLayerItem::WriteItemKeys(TParWriter& Writer, TLayerSaveOptions Options) {
  Writer.WriteQuoted("caption", FCaption);
  Writer.WriteAnimatedInteger("opacity", FOpacity.get());
  if (!FVisible) Writer.WriteBool("visible", false);
  if (Options.Contains(lsSaveUIState)) {
    if (!FEditable) Writer.WriteBool("editable", false);
    // Written for both values, because the reader has no default for a missing key.
    Writer.WriteBool("selected", FSelected);
  }
  Writer.WriteAnimatedIntegerDefault("mergemode", FMergeMode.get(), mmNormal);
}

// -------------------------------------------------------------- ref list

TLayerItem* TLayerItemRefList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) LayerItemsListIndexError(Index);
  return FItems[Index];
}

int32_t TLayerItemRefList::IndexOf(const TLayerItem* Item) const {
  const auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : static_cast<int32_t>(It - FItems.begin());
}

// Does no range check; the caller must pass a valid index.
bool TLayerItemRefList::IsMaskAt(int32_t Index) const { return FItems[Index]->GetMask() != lmNormal; }

// Looks only at the direct neighbour: an item's masks are the unbroken run of mask items right
// after it, and -1 ends the run.
int32_t TLayerItemRefList::NextMask(int32_t Index) const {
  const int32_t Next = Index + 1;
  return Next >= 0 && Next < GetCount() && IsMaskAt(Next) ? Next : -1;
}

int32_t TLayerItemRefList::NextUnmasked(int32_t Index) const {
  for (int32_t I = std::max(Index + 1, 0); I < GetCount(); ++I)
    if (!IsMaskAt(I)) return I;
  return -1;
}

// Position 0 counts as the first item even if it is a mask. With item, mask, item, item, N = 1
// gives 2 and N = 2 gives 3. N must stay below CountUnmasked, since after a -1 the walk starts
// again at the front.
int32_t TLayerItemRefList::UnmaskedItemIndex(int32_t N) const {
  int32_t Index = 0;
  for (int32_t Step = 0; Step < N; ++Step) Index = NextUnmasked(Index);
  return Index;
}

// Each step counts the item it leaves, so the step that finds -1 counts the last one: item, mask,
// item goes 0, 2, -1 and gives 2.
int32_t TLayerItemRefList::CountUnmasked() const {
  if (FItems.empty()) return 0;
  int32_t Count = 0;
  int32_t Index = 0;
  do {
    Index = NextUnmasked(Index);
    ++Count;
  } while (Index != -1);
  return Count;
}

int32_t TLayerItemRefList::CountMasks(int32_t Index) const {
  if (IsMaskAt(Index)) return 0;
  int32_t Count = 0;
  for (int32_t I = NextMask(Index); I != -1; I = NextMask(I)) ++Count;
  return Count;
}

// Steps back over the run of masks to the item in front of it. Index 0 is returned as it is, even
// if it is a mask.
int32_t TLayerItemRefList::GetMaskedIndex(int32_t Index) const {
  while (Index > 0 && IsMaskAt(Index)) --Index;
  return Index;
}

bool TLayerItemRefList::HasTransparentMask(int32_t Index) const {
  for (int32_t I = NextMask(Index); I != -1; I = NextMask(I))
    if (FItems[I]->IsTransparent()) return true;
  return false;
}

// Found is set only when the answer is true.
bool TLayerItemRefList::FindMaskOnly(int32_t Index, TLayerItem*& Found) const {
  for (int32_t I = NextMask(Index); I != -1; I = NextMask(I))
    if (FItems[I]->GetMask() == lmMaskOnly) {
      Found = FItems[I];
      return true;
    }
  return false;
}

// Falls back to 0 when no later unmasked item is visible, without looking at item 0 itself; only
// an empty list gives -1.
int32_t TLayerItemRefList::LastVisibleItemIndex() const {
  if (FItems.empty()) return -1;
  for (int32_t I = GetCount() - 1; I >= 1; --I)
    if (FItems[I]->GetVisible() && !IsMaskAt(I)) return I;
  return 0;
}

// An item qualifies only if nothing below could show through: normal mode, full opacity, visible,
// not transparent, no mask itself and without a transparent mask.
int32_t TLayerItemRefList::FirstOpaqueItemIndex() const {
  for (int32_t I = 0; I < GetCount(); ++I) {
    TLayerItem* Item = FItems[I];
    if (Item->GetCurrentMergeMode() == mmNormal && Item->GetCurrentOpacity() == 100 &&
        Item->GetVisible() && !Item->IsTransparent() && !IsMaskAt(I) && !HasTransparentMask(I))
      return I;
  }
  return -1;
}

// ------------------------------------------------------------------ list

TLayerItemList::TLayerItemList(TAnimationContainer* Owner)
    : TLayerItemRefList(FReferences), FOwner(Owner) {}

// Sends no delete notifications, unlike Clear.
TLayerItemList::~TLayerItemList() {
  // Nothing may reach a freed item through the list while the items go.
  FReferences.clear();
  FOwned.clear();
}

// Limit is exclusive; Insert passes the count plus one so that appending is allowed.
void TLayerItemList::CheckIndex(int32_t Index, int32_t Limit) const {
  if (Index < 0 || Index >= Limit) LayerItemsListIndexError(Index);
}

// Takes an item out of both vectors and hands its ownership to the caller. FOwned has no
// meaningful order, so its last entry fills the gap; the list order lives in FReferences.
std::unique_ptr<TLayerItem> TLayerItemList::Extract(int32_t Index) {
  TLayerItem* Item = FReferences[Index];
  FReferences.erase(FReferences.begin() + Index);
  const auto It = std::find_if(FOwned.begin(), FOwned.end(),
                               [Item](const auto& Owned) { return Owned.get() == Item; });
  assert(It != FOwned.end() && "every listed item is owned by its list");
  // Ownership leaves the slot first, so if the item is the last entry, the next step merely moves
  // an empty pointer onto itself.
  std::unique_ptr<TLayerItem> Result = std::move(*It);
  *It = std::move(FOwned.back());
  FOwned.pop_back();
  return Result;
}

int32_t TLayerItemList::Add(std::unique_ptr<TLayerItem> Item) {
  const int32_t Index = GetCount();
  Insert(Index, std::move(Item));
  return Index;
}

void TLayerItemList::Insert(int32_t Index, std::unique_ptr<TLayerItem> Item) {
  CheckIndex(Index, GetCount() + 1);
  assert(Item != nullptr && "a list holds items");
  // Taken before the list changes, while the indexes still describe the old tree.
  const int32_t FlatIndex = FlatIndexAt(Index);
  try {
    // The item enters the tree before the root hears of it, so that the
    // root's flat list never holds an item that the tree does not own, also
    // when a listener raises; the root's listeners hear that a change comes
    // before the list grows.
    NotifyChanging();
    // With room reserved in both vectors, the two additions below cannot fail for lack of memory
    // and leave the item listed but not owned.
    FReferences.reserve(FReferences.size() + 1);
    FOwned.reserve(FOwned.size() + 1);
    TLayerItem* Raw = Item.get();
    Raw->SetParent(FOwner);
    Raw->SetOwnerList(this);
    FReferences.insert(FReferences.begin() + Index, Raw);
    FOwned.push_back(std::move(Item));
    // Walks the new item with its subtree, so an inserted group that already has items announces
    // them as well.
    TLayerInsertNotification Notification(*this, FlatIndex);
    Raw->Accept(Notification);
  } catch (...) {
    // Sent on failure too, so that the indexes are assigned again and the batch begun by
    // NotifyChanging gets its end.
    Notify(lloChange, nullptr, -1, "Add Layer");
    throw;
  }
  Notify(lloChange, nullptr, -1, "Add Layer");
}

void TLayerItemList::Delete(int32_t Index) {
  CheckIndex(Index, GetCount());
  try {
    // The walk runs while the item is still in the tree and alive; the item is freed only after
    // the root has dropped the whole subtree.
    TLayerDeleteNotification Notification(*this);
    FReferences[Index]->Accept(Notification);
    Extract(Index).reset();
  } catch (...) {
    Notify(lloChange, nullptr, -1, "Remove Layer");
    throw;
  }
  Notify(lloChange, nullptr, -1, "Remove Layer");
}

void TLayerItemList::Clear() {
  // The batch turns the single deletions into one change report with the caption "Remove Layer";
  // an empty list adds no change of its own.
  Notify(lloBeginUpdate, nullptr, -1, "");
  try {
    while (GetCount() > 0) Delete(0);
  } catch (...) {
    Notify(lloEndUpdate, nullptr, -1, "");
    throw;
  }
  Notify(lloEndUpdate, nullptr, -1, "");
}

void TLayerItemList::MoveTo(int32_t From, TLayerItemList& DestList, int32_t To) {
  const bool SameList = &DestList == this;
  CheckIndex(From, GetCount());
  // Within one list, To is the final position, so the count is out of range; for another list it
  // is an insertion point and may equal the count.
  CheckIndex(To, SameList ? GetCount() : DestList.GetCount() + 1);
  if (SameList && From == To) return;
  TLayerItem* Item = FReferences[From];
#ifndef NDEBUG
  for (TLayerItemList* L = &DestList; L != nullptr; L = L->FParentList)
    assert(L->FOwner != Item && "a group cannot move into its own subtree");
#endif
  int32_t Target;
  if (SameList && From < To) {
    // Flat targets are counted with the moved item taken out. Moving A behind group B with one
    // item (A 0, B 1, its item 2, C 3) takes C's 3 less 1, so A lands at 2, after the whole group.
    Target = FlatIndexAt(To + 1) - 1;
  } else {
    Target = DestList.FlatIndexAt(To);
    // Taking the item out from before the target shifts the target down by one.
    if (Item->GetFlatIndex() < Target) --Target;
  }
  try {
    TLayerMoveNotification Notification(*this, Target);
    Item->Accept(Notification);
    if (SameList) {
      FReferences.erase(FReferences.begin() + From);
      FReferences.insert(FReferences.begin() + To, Item);
    } else {
      // Room is made before the item is unlinked, so that running out of memory cannot lose it
      // between the two lists.
      DestList.FReferences.reserve(DestList.FReferences.size() + 1);
      DestList.FOwned.reserve(DestList.FOwned.size() + 1);
      Item->SetParent(DestList.FOwner);
      std::unique_ptr<TLayerItem> Owned = Extract(From);
      Item->SetOwnerList(&DestList);
      DestList.FReferences.insert(DestList.FReferences.begin() + To, Item);
      DestList.FOwned.push_back(std::move(Owned));
    }
  } catch (...) {
    Notify(lloChange, nullptr, -1, "Move Layer");
    throw;
  }
  Notify(lloChange, nullptr, -1, "Move Layer");
}

void TLayerItemList::Notify(TLayerListOp Op, TLayerItem* Item, int32_t Index,
                            const std::string& Caption) {
  // Without a parent list the notification ends here; the root list overrides this and handles it.
  if (FParentList != nullptr) FParentList->Notify(Op, Item, Index, Caption);
}

void TLayerItemList::NotifyChanging() {
  if (FParentList != nullptr) FParentList->NotifyChanging();
}

// The end position gives the flat index just past this list's subtree, as stored by the last
// AssignIndexes. An index outside the list raises.
int32_t TLayerItemList::FlatIndexAt(int32_t Index) const {
  if (Index == GetCount()) return FNextFlatIndex;
  return GetItem(Index)->GetFlatIndex();
}

void TLayerItemList::AssignIndexes(int32_t& Counter) {
  for (int32_t I = 0; I < GetCount(); ++I) {
    FReferences[I]->SetIndexInList(I);
    FReferences[I]->AssignIndex(Counter);
  }
  // Also set for an empty list, where it tells the flat position of the first item to come.
  FNextFlatIndex = Counter;
}

void TLayerItemList::Enumerate(ILayerEnumerator& Enumerator) {
  for (int32_t I = 0; I < GetCount(); ++I) FReferences[I]->Accept(Enumerator);
}

void TLayerItemList::RelayProgress(void* Data, TObject* /*Sender*/, int32_t Percent) {
  auto* List = static_cast<TLayerItemList*>(Data);
  if (List->FProgress == nullptr || List->FProgressTotal <= 0) return;
  // Each section counts for 100: with 4 items, the third at 50 percent gives (200 + 50) / 4 = 62.
  // The 64-bit sum cannot overflow when the base is at its limit.
  const int64_t Total = (static_cast<int64_t>(List->FProgressBase) + Percent) / List->FProgressTotal;
  List->FProgress(List->FProgressData, List, static_cast<int32_t>(Total));
}

// Reuses the item at each position if its kind fits, otherwise inserts a new one and pushes the
// old ones back; the surplus is deleted at the end. With A, B in the list and a text of A, X, the
// list becomes A, X, B and B goes. A count of 0 or less empties the list.
void TLayerItemList::ReadPar(TParReader& Reader, int32_t Count, ILayerLoadListener& Listener,
                             TLoadProgressCallback Progress, void* ProgressData) {
  FProgressTotal = Count;
  FProgress = Progress;
  FProgressData = ProgressData;
  bool Created = false;
  // Progress is cleared and recording resumed also when a section fails.
  const auto Finish = [&] {
    FProgress = nullptr;
    FProgressData = nullptr;
    if (Created) FOwner->GetController()->ResumeRecording();
  };
  try {
    for (int32_t I = 0; I < Count; ++I) {
      const std::string Label = Reader.GetSection();
      const bool Again = I < GetCount() && Listener.IsItemOfKind(Label, FReferences[I]);
      Listener.ItemSectionReached(Reader, !Again);
      TLayerItem* Item = nullptr;
      if (Again) {
        Item = FReferences[I];
      } else {
        if (!Created) {
          // Recording stops at the first created item; a text that fits the existing items loads
          // with recording unchanged.
          FOwner->GetController()->SuspendRecording();
          Created = true;
        }
        std::unique_ptr<TLayerItem> New = Listener.CreateItem(Label);
        if (New == nullptr) Reader.RaiseInvalid();
        Item = New.get();
        Insert(I, std::move(New));
        // Closes the update left open by the item's constructor, now that the item has its place
        // in the tree.
        Item->EndUpdate("");
      }
      // The product is formed in 64 bits and capped, as the count comes from the text and may be
      // huge.
      FProgressBase = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(I) * 100, INT32_MAX));
      Item->LoadFromParEx(Reader, &RelayProgress, this);
    }
    while (GetCount() > std::max(Count, 0)) Delete(GetCount() - 1);
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
}

// Writes no count; the owner must store it, as a group does with "items", because ReadPar needs
// it.
void TLayerItemList::WritePar(TParWriter& Writer, TLayerSaveOptions Options) {
  for (TLayerItem* Item : FReferences) Item->SaveToParEx(Writer, Options);
}

// ---------------------------------------------------------- notifications

bool TLayerInsertNotification::Visit(TLayerItem* Item) {
  // Visiting order is flat order, so consecutive numbers put a group's items right behind it.
  FList.Notify(lloInsert, Item, FFlatIndex++, "");
  return true;
}

bool TLayerDeleteNotification::Visit(TLayerItem* Item) {
  // No position is given, since the root looks the item up; the positions shift with each removal.
  FList.Notify(lloDelete, Item, -1, "");
  return true;
}

bool TLayerMoveNotification::Visit(TLayerItem* Item) {
  const int32_t Original = Item->GetFlatIndex();
  FList.Notify(lloMove, Item, FTarget, "");
  // Moving forward, each removal shifts the rest down, so the target stays: a group at 2 with one
  // item, target 6, first lands at 6 and then slides to 5 as its item takes 6. Moving back,
  // nothing shifts and the target must advance: from 5 and 6 with target 2, they land at 2 and 3.
  if (Original >= FTarget) ++FTarget;
  return true;
}
