// The document's operations on its layer tree: new layers and groups,
// copies, pasted and dropped items, deletion and the active item.
//
// Update counts: every item of the tree has the document's update count. A
// new item leaves its constructor inside one update of its own and
// SetupLayerItem adds the document's count. An item made before the
// operation's BeginUpdate (AddItem) has its own update ended by that
// bracket's EndUpdate; an item made inside the bracket has it ended right
// after it is inserted, or it would stay updating and never calculate.

#include <algorithm>
#include <vector>

#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMainUtils.h"
#include "fractal/FracMainActions.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"

using FracMainUtils::TWaitCursorScope;
using FracMainUtils::WithFinally;

namespace {

// Values made with their options (an exponential one) report a change of
// their keys; making an item is no key change of the document.
class TKeyChangeSuspension {
public:
  explicit TKeyChangeSuspension(TAnimationController& Controller) : FController(Controller) {
    FController.SuspendKeyChanges();
  }
  ~TKeyChangeSuspension() { FController.ResumeKeyChanges(); }
  TKeyChangeSuspension(const TKeyChangeSuspension&) = delete;
  TKeyChangeSuspension& operator=(const TKeyChangeSuspension&) = delete;

private:
  TAnimationController& FController;
};

}  // namespace

std::unique_ptr<TLayer> TCustomFractal::NewLayerItem() {
  std::unique_ptr<TLayer> Layer;
  {
    TKeyChangeSuspension Suspension(*FController);
    Layer = std::make_unique<TLayer>(this, GetUpdateRects(), this, FCalculationPurpose);
  }
  Layer->OnCalculationStart = TLayerEngine::TCalculationStartEvent(this, &TCustomFractal::CalculationStarted);
  Layer->OnCalculationEnd = TNotifyEvent(this, &TCustomFractal::CalculationFinished);
  SetupLayerItem(Layer.get());
  return Layer;
}

std::unique_ptr<TLayerGroup> TCustomFractal::NewGroupItem() {
  std::unique_ptr<TLayerGroup> Group;
  {
    TKeyChangeSuspension Suspension(*FController);
    Group = std::make_unique<TLayerGroup>(this, *this);
  }
  SetupLayerItem(Group.get());
  return Group;
}

TLayerItemList& TCustomFractal::ActiveList(int32_t& Index) {
  if (FActiveItem != nullptr && FActiveItem->GetOwnerList() != nullptr) {
    Index = FActiveItem->GetIndexInList();
    return *FActiveItem->GetOwnerList();
  }
  Index = 0;
  return *FLayers;
}

void TCustomFractal::InsertNewItem(TLayerItemList& List, int32_t Index, std::unique_ptr<TLayerItem> Item) {
  TLayerItem* Inserted = Item.get();
  List.Insert(Index, std::move(Item));
  Inserted->EndUpdate(std::string());
}

TLayerItem* TCustomFractal::AddItem(std::unique_ptr<TLayerItem> Item, const std::string& Caption,
                                    const std::string& UndoCaption) {
  TLayerItem* Added = Item.get();
  BeginUpdate();
  WithFinally(
      [&] {
        Added->SetCaption(Caption);
        if (FLayers->GetCount() == 0) {
          FLayers->Add(std::move(Item));
        } else {
          int32_t Index = 0;
          TLayerItemList& List = ActiveList(Index);
          List.Insert(Index, std::move(Item));
        }
        SetActiveLayer(Added->GetFlatIndex());
      },
      [&] { EndUpdate(UndoCaption); });
  return Added;
}

TLayer* TCustomFractal::NewLayer(const std::string& Caption) {
  return static_cast<TLayer*>(AddItem(NewLayerItem(), Caption, "New Layer"));
}

TLayerGroup* TCustomFractal::NewGroup(const std::string& Caption) {
  return static_cast<TLayerGroup*>(AddItem(NewGroupItem(), Caption, "New Group"));
}

std::unique_ptr<TLayerItem> TCustomFractal::CloneItem(TLayerItem* Source) {
  TWaitCursorScope WaitCursor;
  std::unique_ptr<TLayerItem> Copy;
  TLayerStopAction Stop;
  Source->Accept(Stop);
  WithFinally(
      [&] {
        if (dynamic_cast<TLayer*>(Source) != nullptr)
          Copy = NewLayerItem();
        else
          Copy = NewGroupItem();
        // A group's items come along with its text.
        Copy->CopyFrom(*Source);
        Copy->SetSelected(false);
        TLayerCopyDataAction CopyData(*Source);
        Copy->Accept(CopyData);
      },
      [&] {
        TLayerResumeAction Resume;
        Source->Accept(Resume);
      });
  return Copy;
}

TLayerItem* TCustomFractal::DuplicateLayer(const std::string& Caption) {
  if (FActiveItem == nullptr) return nullptr;
  TLayerItem* Result = nullptr;
  BeginUpdate();
  WithFinally(
      [&] {
        std::unique_ptr<TLayerItem> Copy = CloneItem(FActiveItem);
        Copy->SetCaption(Caption);
        Result = Copy.get();
        int32_t Index = 0;
        TLayerItemList& List = ActiveList(Index);
        InsertNewItem(List, Index, std::move(Copy));
        SetActiveLayer(Result->GetFlatIndex());
      },
      [&] { EndUpdate("Duplicate Layer"); });
  return Result;
}

void TCustomFractal::PasteLayers(TParReader& Reader) {
  // The text must begin with a section label.
  if (!Reader.ReadItem().empty()) Reader.RaiseInvalid();
  bool Suspended = false;
  BeginUpdate();
  // The pasted items join those held: the bounds of ReadPar count both.
  FItemSectionsRead = FItems->GetCount();
  WithFinally(
      [&] {
        int32_t Position = 0;
        int32_t Created = 0;
        TLayerItem* First = nullptr;
        while (!Reader.GetSection().empty()) {
          const std::string Label = Reader.GetSection();
          TLayerItem* Target = nullptr;
          if (Reader.GetAnimate()) {
            // Each section is meant for the next selected item.
            while (Position < FItems->GetCount() && !FItems->GetItem(Position)->GetSelected()) ++Position;
            if (Position < FItems->GetCount()) Target = FItems->GetItem(Position++);
          }
          const bool Again = Target != nullptr && IsItemOfKind(Label, Target);
          ItemSectionReached(Reader, !Again);
          if (Again) {
            Target->LoadFromParEx(Reader, nullptr, nullptr);
            continue;
          }
          int32_t ActiveIndex = 0;
          TLayerItemList& List = ActiveList(ActiveIndex);
          if (!Suspended) {
            FController->SuspendRecording();
            Suspended = true;
            Position = ActiveIndex;
          }
          std::unique_ptr<TLayerItem> Item = CreateItem(Label);
          if (Item == nullptr) Reader.RaiseInvalid();
          Item->LoadFromParEx(Reader, nullptr, nullptr);
          // A mask goes below the item it applies to.
          if (Item->GetMask() != lmNormal && (Position == 0 || Created == 0)) ++Position;
          TLayerItem* Inserted = Item.get();
          InsertNewItem(List, std::min(Position, List.GetCount()), std::move(Item));
          Position = Inserted->GetIndexInList() + 1;
          if (First == nullptr) First = Inserted;
          ++Created;
        }
        if (Created > 0) {
          SetActiveLayer(First->GetFlatIndex());
          TLayerItemList* List = First->GetOwnerList();
          const int32_t Start = First->GetIndexInList();
          for (int32_t I = Start + 1; I < Start + Created && I < List->GetCount(); ++I)
            List->GetItem(I)->SetSelected(true);
        }
      },
      [&] {
        FItemSectionsRead = -1;
        EndUpdate();
        if (Suspended) FController->ResumeRecording();
      });
}

void TCustomFractal::DropItems(TCustomFractal& Source) {
  FController->SuspendRecording();
  BeginUpdate();
  WithFinally(
      [&] {
        std::vector<TLayerItem*> Selected;
        TLayerEnumSelectedAction Collect(Selected);
        Source.GetLayers().Enumerate(Collect);
        int32_t Position = 0;
        TLayerItemList& List = ActiveList(Position);
        std::vector<TLayerItem*> Clones;
        for (TLayerItem* Item : Selected) {
          std::unique_ptr<TLayerItem> Clone = CloneItem(Item);
          if (Clone->GetMask() != lmNormal && (Position == 0 || Clones.empty())) ++Position;
          Clones.push_back(Clone.get());
          InsertNewItem(List, std::min(Position, List.GetCount()), std::move(Clone));
          Position = Clones.back()->GetIndexInList() + 1;
        }
        if (Clones.empty()) return;
        SetActiveLayer(Clones.front()->GetFlatIndex());
        for (size_t I = 1; I < Clones.size(); ++I) Clones[I]->SetSelected(true);
      },
      [&] {
        EndUpdate();
        FController->ResumeRecording();
      });
}

void TCustomFractal::DeleteSelected() {
  const int32_t SelectedCount = CountSelectedItems();
  if (SelectedCount == 0 || !CanDeleteSelected()) return;
  std::vector<TLayerItem*> Selected;
  TLayerEnumSelectedAction Collect(Selected);
  FLayers->Enumerate(Collect);
  if (Selected.empty()) return;
  const int32_t FirstIndex = Selected.front()->GetFlatIndex();
  BeginUpdate();
  SuspendActiveSync();
  WithFinally(
      [&] {
        for (auto It = Selected.rbegin(); It != Selected.rend(); ++It) {
          TLayerItemList* List = (*It)->GetOwnerList();
          List->Delete((*It)->GetIndexInList());
          // A mask at the top of a list has nothing to apply to.
          if (List->GetCount() > 0) List->GetItem(0)->SetMask(lmNormal);
        }
      },
      [&] {
        ResumeActiveSync();
        FActiveIndex = std::clamp(FirstIndex, 0, std::max(FItems->GetCount() - 1, 0));
        SyncActiveItem();
        EndUpdate(PluralText("Delete Layer|Delete %d Layers", SelectedCount));
      });
}

void TCustomFractal::SetActiveLayer(int32_t Index) {
  if (Index == FActiveIndex && Index >= 0 && Index < FItems->GetCount() && FItems->GetItem(Index) == FActiveItem)
    return;
  FActiveIndex = Index;
  BeginUpdate();
  WithFinally(
      [&] {
        SyncActiveItem();
        if (FActiveItem != nullptr) {
          if (!FActiveItem->GetVisible()) FActiveItem->SetVisible(true);
          if (!FActiveItem->GetEditable()) {
            TLayerItemList* List = FActiveItem->GetOwnerList();
            if (List != nullptr)
              for (int32_t I = 0; I < List->GetCount(); ++I) List->GetItem(I)->SetEditable(false);
            FActiveItem->SetEditable(true);
          }
        }
        Changed(fhUpdate, std::string());
      },
      [&] { EndUpdate(); });
}

void TCustomFractal::SyncActiveItem() {
  if (FActiveSyncSuspended > 0) return;
  const int32_t Count = FItems->GetCount();
  if (Count == 0) {
    FActiveItem = nullptr;
    FActiveLayer = nullptr;
    return;
  }
  if (FActiveIndex < 0 || FActiveIndex >= Count) return;
  TLayerItem* Item = FItems->GetItem(FActiveIndex);
  if (Item == FActiveItem) return;
  FActiveItem = Item;
  FActiveLayer = dynamic_cast<TLayer*>(Item);
  // The new active item becomes the only selected one unless it is part of
  // the selection already.
  if (!Item->GetSelected())
    for (int32_t I = 0; I < Count; ++I) FItems->GetItem(I)->SetSelected(I == FActiveIndex);
}
