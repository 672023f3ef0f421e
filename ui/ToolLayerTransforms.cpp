// The Layer tool window's Mapping page: the merged rows of the selected
// layers' transformations (TTransformRefList) and the list's commands.
//
// The rows are stride-wide slices of one flat list: every access indexes by
// row * TransformStride + layer, never by the list item alone. Merging
// deselects slots while the window refreshes; those changes come back as
// document changes while the window's Updating flag is set and are ignored
// there, so the refresh does not recurse.

#include <algorithm>
#include <string>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/EditListBox.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "platform/vcl/Menus.h"
#include "engine/FracPreview.h"
#include "ui/UiBrowseDrag.h"
#include "ui/ToolLayer.h"
#include "ui/UiAnimAdapters.h"
#include "ui/UiShellHooks.h"

// --- the rows ------------------------------------------------------------------------

TTransform* TTransformRefList::GetItem(int32_t Index) const {
  return static_cast<TTransform*>(TFormulaRefList::GetItem(Index));
}

// The parent keeps its slots to itself: the list is laid anew around the
// change. Rows hold a handful of slots, so the copy costs nothing.
void TTransformRefList::Insert(int32_t Index, TTransform* Item) {
  std::vector<TAbstractFormula*> Items;
  for (int32_t I = 0; I < GetCount(); ++I) Items.push_back(TFormulaRefList::GetItem(I));
  Items.insert(Items.begin() + std::clamp(Index, 0, GetCount()), Item);
  Clear();
  for (TAbstractFormula* Slot : Items) Add(Slot);
}

void TTransformRefList::Delete(int32_t Index) {
  std::vector<TAbstractFormula*> Items;
  for (int32_t I = 0; I < GetCount(); ++I)
    if (I != Index) Items.push_back(TFormulaRefList::GetItem(I));
  Clear();
  for (TAbstractFormula* Slot : Items) Add(Slot);
}

void BuildTransformRefs(TTransformRefList& Refs, int32_t& Stride, const TTransformList& List) {
  Refs.Clear();
  for (int32_t I = 0; I < List.GetCount(); ++I) Refs.Add(List.GetItem(I));
  Stride = 1;
}

void MergeTransformRefs(TTransformRefList& Refs, int32_t& Stride, const TTransformList& List) {
  int32_t Pos = 0;   // the first entry of the next row to examine
  int32_t Next = 0;  // the first slot of List not yet consumed
  for (int32_t I = 0; I < List.GetCount(); ++I) {
    int32_t MatchRow = -1;
    int32_t MatchItem = -1;
    int32_t K = Pos;
    // The search looks at no more rows than List has slots up to I: a slot
    // far down List must not take a row that an earlier slot could still
    // match through the fallback below.
    for (int32_t Budget = I + 1; K < Refs.GetCount() && Budget > 0; K += Stride, --Budget) {
      if (TCompiler::SameFormula(Refs.GetItem(K), List.GetItem(I))) {
        MatchRow = K;
        MatchItem = I;
        break;
      }
    }
    if (MatchRow < 0 && K < Refs.GetCount() && I >= Next) {
      for (int32_t J = Next; J <= I; ++J) {
        if (TCompiler::SameFormula(Refs.GetItem(K), List.GetItem(J))) {
          MatchRow = K;
          MatchItem = J;
          break;
        }
      }
    }
    if (MatchRow < 0) continue;
    // Whole rows List does not hold, from the matched row back to Pos.
    for (int32_t E = MatchRow - 1; E >= Pos; --E) {
      Refs.GetItem(E)->SetSelected(false);
      Refs.Delete(E);
    }
    TTransform* Slot = List.GetItem(MatchItem);
    Slot->SetSelected(Refs.GetItem(Pos)->GetSelected());
    Pos += Stride;
    Refs.Insert(Pos, Slot);
    Pos += 1;
    for (int32_t J = Next; J < MatchItem; ++J) List.GetItem(J)->SetSelected(false);
    Next = MatchItem + 1;
  }
  for (int32_t E = Refs.GetCount() - 1; E >= Pos; --E) {
    Refs.GetItem(E)->SetSelected(false);
    Refs.Delete(E);
  }
  for (int32_t J = Next; J < List.GetCount(); ++J) List.GetItem(J)->SetSelected(false);
  Stride += 1;
}

void CollectTransformRefs(TLayerIteration& Iteration, TTransformRefList& Refs, int32_t& Stride) {
  Refs.Clear();
  Stride = 1;
  Iteration.Reset();
  TLayer* Active = Iteration.CurrentLayer();
  if (Active == nullptr) return;
  BuildTransformRefs(Refs, Stride, *Active->GetMapping()->GetTransforms());
  while (Iteration.NextLayer())
    MergeTransformRefs(Refs, Stride, *Iteration.CurrentLayer()->GetMapping()->GetTransforms());
  Iteration.Reset();
}

void LayerMoveTransforms(TLayerIteration& Iteration, const TTransformRefList& Refs, int32_t Stride,
                         int32_t FromRow, int32_t ToRow) {
  TCustomFractal* Fractal = Iteration.GetFractal();
  const int32_t Rows = Stride > 0 ? Refs.GetCount() / Stride : 0;
  if (Fractal == nullptr || FromRow < 0 || ToRow < 0 || FromRow >= Rows || ToRow >= Rows) return;
  InDocumentUpdate(*Fractal, "", [&] {
    int32_t K = 0;
    ForEachSelectedLayer(Iteration, [&](TLayer& Layer) {
      // Layers selected after the rows were merged have no column.
      if (K >= Stride) return;
      TTransformList* List = Layer.GetMapping()->GetTransforms();
      const int32_t From = List->IndexOf(Refs.GetItem(K + FromRow * Stride));
      const int32_t To = List->IndexOf(Refs.GetItem(K + ToRow * Stride));
      if (From >= 0 && To >= 0) List->MoveSelected(From, To);
      ++K;
    });
  });
}

void LayerSelectTransformRows(TLayerIteration& Iteration, const TTransformRefList& Refs, int32_t Stride,
                              const std::vector<bool>& Selected, int32_t FocusedRow) {
  TCustomFractal* Fractal = Iteration.GetFractal();
  if (Fractal == nullptr || Iteration.ActiveLayer() == nullptr || Stride < 1) return;
  InDocumentUpdate(*Fractal, "", [&] {
    for (int32_t I = 0; I < Refs.GetCount(); ++I) {
      const auto Row = static_cast<size_t>(I / Stride);
      Refs.GetItem(I)->SetSelected(Row < Selected.size() && Selected[Row]);
    }
    if (FocusedRow < 0 || (FocusedRow + 1) * Stride > Refs.GetCount()) return;
    int32_t J = FocusedRow * Stride;
    const int32_t End = J + Stride;
    ForEachSelectedLayer(Iteration, [&](TLayer& Layer) {
      if (J >= End) return;
      Layer.GetMapping()->SelectTransform(Refs.GetItem(J));
      ++J;
    });
  });
}

void LayerAddTransformEntries(TLayerIteration& Iteration, const std::string& FileName,
                              const std::vector<std::string>& EntryNames) {
  TCustomFractal* Fractal = Iteration.GetFractal();
  if (Fractal == nullptr || Iteration.ActiveLayer() == nullptr || EntryNames.empty()) return;
  const std::string Caption = EntryNames.size() > 1 ? "Add Transformations" : "Add Transformation";
  InDocumentUpdate(*Fractal, Caption, [&] {
    ForEachSelectedLayer(Iteration, [&](TLayer& Layer) {
      // Each new slot goes in at the current one and becomes current, so
      // adding from the last entry back leaves them in the given order.
      for (auto It = EntryNames.rbegin(); It != EntryNames.rend(); ++It)
        Layer.GetMapping()->AddTransformFromEntry(FileName, *It);
    });
  });
}

TMapPanelLayout MapListPanelLayout(int32_t Height, int32_t Step) {
  TMapPanelLayout Layout{};
  Layout.ReloadVisible = Height >= 108;
  Layout.EditVisible = Height >= 134;
  // The splitter keeps the panel at 82 or more; a step of 0 (buttons not
  // laid out yet) leaves the menu button under the remove button.
  const int32_t N = Step > 0 ? std::max(Height - 82, 0) / Step : 0;
  Layout.MenuTop = 4 + Step * std::min(N + 2, 4);
  return Layout;
}

// --- the window ----------------------------------------------------------------------

void TLayerToolForm::RebuildTransformRefs() {
  if (FTransformRefs == nullptr) return;
  CollectTransformRefs(Iteration(), *FTransformRefs, TransformStride);
}

void TLayerToolForm::UpdateTransformList() {
  if (MapTransformList == nullptr || FTransformRefs == nullptr) return;
  TLayer* Layer = Iteration().ActiveLayer();
  bool Has = Layer != nullptr;
  MapAddButton->SetEnabled(Has);
  MapTransformList->SetEnabled(Has);
  const TTransformRefList& Refs = *FTransformRefs;
  if (Has) {
    TTransform* Current = Layer->GetMapping()->GetCurrentTransform();
    int32_t Sel = -1;
    const int32_t Rows = Refs.GetCount() / TransformStride;
    TListBoxStrings& Items = MapTransformList->GetItems();
    if (Rows == MapTransformList->GetCount()) {
      for (int32_t R = 0; R < Rows; ++R) {
        TTransform* T = Refs.GetItem(R * TransformStride);
        if (Items[R] != T->GetCaption()) Items.Put(R, T->GetCaption());
        if (T == Current) Sel = R;
      }
      MapTransformList->Invalidate();
    } else {
      Items.BeginUpdate();
      try {
        Items.Clear();
        for (int32_t I = 0; I < Refs.GetCount(); I += TransformStride) {
          TTransform* T = Refs.GetItem(I);
          if (T == Current) Sel = Items.GetCount();
          Items.Add(T->GetCaption());
        }
      } catch (...) {
        Items.EndUpdate();
        throw;
      }
      Items.EndUpdate();
    }
    // The list box's item index selects its row alone: it goes first, and
    // the rows' selection is laid over it, so that a multiple selection
    // survives the refresh.
    if (MapTransformList->GetItemIndex() != Sel) MapTransformList->SetItemIndex(Sel);
    for (int32_t R = 0; R < Rows; ++R) {
      const bool Selected = Refs.GetItem(R * TransformStride)->GetSelected();
      if (MapTransformList->GetSelected(R) != Selected) MapTransformList->SetSelected(R, Selected);
    }
  } else {
    // The rows may name slots of a document that is gone.
    FTransformRefs->Clear();
    TransformStride = 1;
    MapTransformList->GetItems().Clear();
  }
  Has = Has && Refs.GetCount() > 0;
  MapRemoveButton->SetEnabled(Has);
  for (TMenuItem* Item : {MapEnabledItem, MapBrowseItem, MapRemoveItem, MapRenameItem, MapMoveUpItem, MapMoveDownItem,
                          MapCopyItem})
    if (Item != nullptr) Item->SetEnabled(Has);
  if (MapReloadItem != nullptr) MapReloadItem->SetEnabled(MapReloadButton->GetEnabled());
  if (MapEditItem != nullptr) MapEditItem->SetEnabled(MapEditButton->GetEnabled());
  if (Has) {
    bool AnyEnabled = false;
    ForEachSelectedSlot(Iteration(), [&](TAbstractFormula& Slot) {
      auto& T = static_cast<TTransform&>(Slot);
      if (FMapSolidAdapter != nullptr) FMapSolidAdapter->AddValue(T.GetSolidColor(), {});
      AnyEnabled = AnyEnabled || T.GetEnabled();
    });
    if (MapEnabledItem != nullptr) MapEnabledItem->SetChecked(AnyEnabled);
  }
  MapTransformList->CancelEdit();
}

void TLayerToolForm::MoveTransforms(int32_t FromRow, int32_t ToRow) {
  LayerMoveTransforms(Iteration(), *FTransformRefs, TransformStride, FromRow, ToRow);
}

void TLayerToolForm::AddTransformation(const std::string& FileName, const std::string& EntryName) {
  TLayerIteration& It = Iteration();
  TCustomFractal* Fractal = It.GetFractal();
  if (Fractal == nullptr || It.ActiveLayer() == nullptr) return;
  TTransform* Last = nullptr;
  InDocumentUpdate(*Fractal, "", [&] {
    ForEachSelectedLayer(It,
                         [&](TLayer& Layer) { Last = Layer.GetMapping()->AddTransformFromEntry(FileName, EntryName); });
  });
  if (Last == nullptr) return;
  if (TFileHistoryManager* History = GetFileHistoryManager())
    if (TFormulaHistoryList* List = History->GetFormulaHistory(fiTransform))
      List->Add(FileName, EntryName, Last->GetCaption(), "");
}

// The active layer's slot at a list row, for the row's buttons.
TTransform* TLayerToolForm::ActiveTransformAt(int32_t Index) {
  // The row's own entry of the active layer (each row starts with it): with
  // several layers the rows are only the transformations they share, so
  // the active layer's list index would name another one.
  if (Iteration().ActiveLayer() == nullptr || FTransformRefs == nullptr || Index < 0) return nullptr;
  const int64_t At = int64_t(Index) * TransformStride;
  return At < FTransformRefs->GetCount() ? FTransformRefs->GetItem(static_cast<int32_t>(At)) : nullptr;
}

void TLayerToolForm::MapListPanelResize(TObject*) {
  if (MapListPanel == nullptr || MapReloadButton == nullptr || MapEditButton == nullptr || MapMenuButton == nullptr)
    return;
  const TMapPanelLayout Layout =
      MapListPanelLayout(MapListPanel->GetHeight(), MapEditButton->GetTop() - MapReloadButton->GetTop());
  MapReloadButton->SetVisible(Layout.ReloadVisible);
  MapEditButton->SetVisible(Layout.EditVisible);
  MapMenuButton->SetTop(Layout.MenuTop);
}

void TLayerToolForm::MapTransformListClick(TObject*) {
  if (FTransformRefs == nullptr) return;
  std::vector<bool> Selected;
  for (int32_t R = 0; R < MapTransformList->GetCount(); ++R) Selected.push_back(MapTransformList->GetSelected(R));
  LayerSelectTransformRows(Iteration(), *FTransformRefs, TransformStride, Selected, MapTransformList->GetItemIndex());
}

void TLayerToolForm::MapTransformListStartDrag(TObject*, TDragObject*& DragObject) {
  DragObject = new TTransformDragObject(MapTransformList);
}

void TLayerToolForm::MapTransformListAdvancedDrag(TObject*, TObject* Source, int32_t Item, TEditListPart& Part,
                                                  bool Drop, bool& Accept) {
  Accept = false;
  Part = lpAuto;
  if (Iteration().ActiveLayer() == nullptr) return;
  if (dynamic_cast<TTransformDragObject*>(Source) != nullptr) {
    // The row the drag started from; a drag without one has nothing to move.
    const int32_t Dragged = MapTransformList->GetPressedItem();
    Accept = Item != -1 && Dragged != -1 && Item != Dragged;
    if (Accept && Drop) MoveTransforms(Dragged, Item);
  } else if (const auto* Browse = dynamic_cast<const TBrowseDragObject*>(Source)) {
    Accept = Browse->GetEntries() && Browse->GetFileType() != nullptr && Browse->GetFileType()->Id == fiTransform &&
             Browse->GetNames().GetCount() > 0;
    if (Accept && Drop) {
      std::vector<std::string> Names;
      for (int32_t I = 0; I < Browse->GetNames().GetCount(); ++I) Names.push_back(Browse->GetNames()[I]);
      LayerAddTransformEntries(Iteration(), Browse->GetSourcePath(), Names);
    }
  }
}

void TLayerToolForm::MapTransformListButtonBeginUpdate(TObject*) {
  if (TLayer* Layer = Iteration().ActiveLayer()) Layer->GetMapping()->BeginUpdate();
}

void TLayerToolForm::MapTransformListButtonEndUpdate(TObject*) {
  if (TLayer* Layer = Iteration().ActiveLayer()) Layer->GetMapping()->EndUpdate();
}

void TLayerToolForm::MapTransformListButtonGet(TObject*, int32_t Item, int32_t, int32_t& ImageIndex, bool& Enabled) {
  TTransform* T = ActiveTransformAt(Item);
  if (T == nullptr) return;
  if (T->GetHasError()) {
    ImageIndex = 40;
    Enabled = true;
  } else {
    ImageIndex = 64;
    Enabled = T->GetEnabled();
  }
}

void TLayerToolForm::MapTransformListButtonSet(TObject*, int32_t Item, int32_t, bool Enabled) {
  TTransform* T = ActiveTransformAt(Item);
  // A slot that does not compile cannot run: its state is not the user's.
  if (T != nullptr && !T->GetHasError()) T->SetEnabled(Enabled);
}

void TLayerToolForm::MapTransformListButtonClick(TObject*, int32_t Item, int32_t, TShiftState, bool&) {
  TTransform* T = ActiveTransformAt(Item);
  if (T == nullptr || !T->GetHasError()) return;
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (!Library.OpenEditWindow || T->GetFileName().empty()) return;
  TCustomForm* Editor = Library.OpenEditWindow(T->GetFileName());
  const TSourcePosition& Position = T->GetErrorPosition();
  if (Editor != nullptr && Library.GoToPosition)
    Library.GoToPosition(Editor, PackEditorPosition(Position.Line, Position.Column));
}

void TLayerToolForm::MapTransformListEdited(TObject*, std::string& S) {
  TLayer* Layer = Iteration().ActiveLayer();
  if (S.empty() || Layer == nullptr) return;
  if (TTransform* T = Layer->GetMapping()->GetCurrentTransform()) T->SetCaption(S);
}

void TLayerToolForm::MapTransformListEditing(TObject*, std::string& S, bool& AllowEdit) {
  TLayer* Layer = Iteration().ActiveLayer();
  TTransform* T = Layer != nullptr ? Layer->GetMapping()->GetCurrentTransform() : nullptr;
  AllowEdit = T != nullptr;
  if (T != nullptr) S = T->GetCaption();
}

void TLayerToolForm::MapAddItemClick(TObject*) {
  ResetIteration();
  TLayer* Layer = CurrentLayer();
  if (Layer == nullptr) return;
  std::string FileName;
  std::string EntryName;
  std::shared_ptr<IPreviewContext> Context =
      TPreviewContext::CreateWithOptions(*Layer, TPreviewContextOptions{pcInsertTransform});
  const TFileType* Type = GetFileTypes().GetFileType(fiTransform);
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (Library.BrowseWithPreview && Library.BrowseWithPreview(Type, FileName, EntryName, Context))
    AddTransformation(FileName, EntryName);
}

void TLayerToolForm::MapRemoveItemClick(TObject*) {
  TLayerIteration& It = Iteration();
  if (It.GetFractal() == nullptr || It.ActiveLayer() == nullptr) return;
  InDocumentUpdate(*It.GetFractal(), "", [&] {
    ForEachSelectedLayer(It, [](TLayer& Layer) { Layer.GetMapping()->GetTransforms()->DeleteSelected(); });
  });
}

void TLayerToolForm::MapRemoveButtonDragOver(TObject*, TObject* Source, int32_t, int32_t, TDragState, bool& Accept) {
  Accept = dynamic_cast<TTransformDragObject*>(Source) != nullptr;
}

void TLayerToolForm::MapRemoveButtonDragDrop(TObject*, TObject* Source, int32_t, int32_t) {
  if (dynamic_cast<TTransformDragObject*>(Source) != nullptr) MapRemoveButton->Click();
}

void TLayerToolForm::MapEnabledItemClick(TObject*) {
  TLayerIteration& It = Iteration();
  if (It.GetFractal() == nullptr || It.ActiveLayer() == nullptr) return;
  const bool New = !MapEnabledItem->GetChecked();
  InDocumentUpdate(*It.GetFractal(), "", [&] {
    ForEachSelectedSlot(It, [&](TAbstractFormula& Slot) { static_cast<TTransform&>(Slot).SetEnabled(New); });
  });
}

void TLayerToolForm::MapRenameItemClick(TObject*) { MapTransformList->BeginEdit(); }

void TLayerToolForm::MapMoveUpItemClick(TObject*) {
  if (Iteration().ActiveLayer() == nullptr) return;
  for (int32_t R = 0; R < MapTransformList->GetCount(); ++R) {
    if (!MapTransformList->GetSelected(R)) continue;
    if (R > 0) MoveTransforms(R, R - 1);
    return;
  }
}

void TLayerToolForm::MapMoveDownItemClick(TObject*) {
  if (Iteration().ActiveLayer() == nullptr) return;
  for (int32_t R = MapTransformList->GetCount() - 1; R >= 0; --R) {
    if (!MapTransformList->GetSelected(R)) continue;
    if (R < MapTransformList->GetCount() - 1) MoveTransforms(R, R + 1);
    return;
  }
}

void TLayerToolForm::MapMenuPopup(TObject*) {
  if (MapAddMenuItem == nullptr) return;
  UpdatePresetMenu(MapAddMenuItem, fiTransformPreset, TNotifyEvent(this, &TLayerToolForm::PresetItemClick),
                   FMapAddItemAge);
}

void TLayerToolForm::MapAddMenuPopup(TObject*) {
  if (MapAddMenu == nullptr) return;
  UpdateBrowseMenu(LayerPageMapping, MapAddButtonRecentItem, MapAddMenu, FMapAddMenuAge);
}
