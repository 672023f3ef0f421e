// The list view (platform/vcl/ComCtrlsLists.h): columns, items, the
// OwnerData cache, and the events of its table or image browser.

#include <cairo.h>

#include <algorithm>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVTableExport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrlsLists.h"

namespace {

// OwnerData keeps at most this many filled items; a screen holds far fewer.
constexpr size_t ListViewCacheLimit = 4096;

// Both the column and the item lists report a bad index through here as EListError. Since it never
// returns, callers index straight after their range check without an else branch.
[[noreturn]] void ListViewIndexError(int32_t Index) { throw EListError(Format("List index out of bounds (%d)", {Index})); }

// A cairo image of a bitmap's pixels for the image browser (straight alpha
// TAlphaColor words to premultiplied ARGB).
cairo_surface_t* ListViewSurface(const TBitmap& Bitmap) {
  const TBitmapImage& Image = Bitmap.GetImage();
  // An empty bitmap gives no surface. IconFor passes the null on and TableEvent then leaves the
  // image out.
  if (Image.Width <= 0 || Image.Height <= 0) return nullptr;
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Image.Width, Image.Height);
  // Cairo reports a failed creation through an error surface rather than a null pointer, so the
  // status has to be asked, and the error surface is destroyed like any other.
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Surface);
    return nullptr;
  }
  // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards.
  // Without the pair it may go on using older contents.
  cairo_surface_flush(Surface);
  unsigned char* Data = cairo_image_surface_get_data(Surface);
  // The stride is in bytes and may exceed Width * 4, so each row is located by bytes and only then
  // viewed as 32-bit words.
  const int Stride = cairo_image_surface_get_stride(Surface);
  for (int32_t Y = 0; Y < Image.Height; ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(Data + static_cast<size_t>(Y) * Stride);
    for (int32_t X = 0; X < Image.Width; ++X) {
      const uint32_t P = Image.Pixels[static_cast<size_t>(Y) * Image.Width + X];
      // The source word has red in its low byte, then green, blue and alpha, while cairo wants
      // alpha, red, green, blue from the top, with the colours already multiplied by alpha. For
      // example 0x80FF0000 is blue at alpha 128: blue becomes 255 * 128 / 255 = 128 and the stored
      // word is 0x80000080. A bitmap without alpha counts as fully opaque.
      const uint32_t A = Image.HasAlpha ? P >> 24 : 255;
      const uint32_t R = (P & 0xFF) * A / 255;
      const uint32_t G = ((P >> 8) & 0xFF) * A / 255;
      const uint32_t B = ((P >> 16) & 0xFF) * A / 255;
      Row[X] = (A << 24) | (R << 16) | (G << 8) | B;
    }
  }
  cairo_surface_mark_dirty(Surface);
  return Surface;
}

}  // namespace

// --- columns ------------------------------------------------------------------------

void TListColumn::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  FOwner->ColumnChanged(this);
}

// While a native column exists its own width is the answer, which covers a share given by
// FitAutoSizeColumns. FWidth is the stored wish, used when no native column is there.
int32_t TListColumn::GetWidth() const {
  if (FHandle != nullptr) return ObjectGetIntegerProp(FHandle, prColumnWidth);
  return FWidth;
}

// A negative width is stored as 0, and the native column is given at least 1. For an AutoSize
// column the value is only remembered, since ColumnChanged doesn't push it.
void TListColumn::SetWidth(int32_t Value) {
  FWidth = std::max(0, Value);
  FOwner->ColumnChanged(this);
}

// Turning this off makes ColumnChanged push the stored FWidth again. Turning it on gives the
// column a share of the free width instead.
void TListColumn::SetAutoSize(bool Value) {
  FAutoSize = Value;
  FOwner->ColumnChanged(this);
}

void TListColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  FOwner->ColumnChanged(this);
}

void TListColumn::SetSortIndicator(TListSortIndicator Value) {
  FSortIndicator = Value;
  FOwner->ColumnChanged(this);
}

TListColumns::~TListColumns() = default;

// The list owns the columns. The pointer returned is borrowed and dies with Delete or Clear.
TListColumn* TListColumns::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) ListViewIndexError(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

TListColumn* TListColumns::Add() {
  // GetCount is evaluated before the column is in the list, so it is the new column's index: 0 for
  // the first one.
  FItems.push_back(std::make_unique<TListColumn>(FOwner, GetCount()));
  Changed();
  return FItems.back().get();
}

void TListColumns::Delete(int32_t Index) {
  if (Index < 0 || Index >= GetCount()) ListViewIndexError(Index);
  // The native columns go first, because ReleaseColumns finds their handles by walking FItems. A
  // column erased before that would take its handle with it and leave the native column
  // undisposed.
  FOwner->ReleaseColumns();
  FItems.erase(FItems.begin() + Index);
  // Columns behind the gap move down by one. Of three columns, deleting index 1 turns the old
  // index 2 into 1.
  for (int32_t I = 0; I < GetCount(); ++I) FItems[I]->FIndex = I;
  Changed();
}

void TListColumns::Clear() {
  FOwner->ReleaseColumns();
  FItems.clear();
  Changed();
}

// While an update is open only a flag is set. After a Delete or Clear inside an update the
// remaining columns have no native handle, so changes to them are just stored until EndUpdate has
// the columns applied again.
void TListColumns::Changed() {
  if (FUpdateCount > 0)
    FChanged = true;
  else
    FOwner->ColumnsChanged();
}

void TListColumns::EndUpdate() {
  // Only the outermost EndUpdate acts, and only if something changed. A surplus call leaves the
  // count at 0.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) {
    FChanged = false;
    FOwner->ColumnsChanged();
  }
}

// --- items --------------------------------------------------------------------------

TListView* TListItem::GetListView() const { return FOwner->GetOwner(); }

// An OwnerData item carries its row in FDataIndex. An ordinary item is looked up by a linear
// search, so its index is always current but costs time in long lists, and it is -1 for an item
// the list does not hold.
int32_t TListItem::GetIndex() const { return FDataIndex >= 0 ? FDataIndex : FOwner->IndexOf(this); }

void TListItem::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Update();
}

void TListItem::Update() {
  // An OwnerData item is the program's answer: changing it changes nothing
  // but the copy the view shows.
  const int32_t Index = GetIndex();
  // The test matters because ItemsChanged takes a negative row as a request to reload the whole
  // table.
  if (Index >= 0) GetListView()->ItemsChanged(Index);
}

void TListItem::SetImageIndex(int32_t Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Update();
}

void TListItem::SetStateIndex(int32_t Value) {
  if (FStateIndex == Value) return;
  FStateIndex = Value;
  Update();
}

void TListItem::SetOverlayIndex(int32_t Value) {
  if (FOverlayIndex == Value) return;
  FOverlayIndex = Value;
  Update();
}

// Selected, focused, cut and drop target are not kept in the item but in the view, by row number.
// That is why they work for OwnerData items too, and why the view must renumber them whenever rows
// move.
bool TListItem::GetSelected() const { return GetListView()->IsItemStateOn(GetIndex(), isSelected); }
void TListItem::SetSelected(bool Value) { GetListView()->SetItemState(GetIndex(), isSelected, Value); }
bool TListItem::GetFocused() const { return GetListView()->IsItemStateOn(GetIndex(), isFocused); }
void TListItem::SetFocused(bool Value) { GetListView()->SetItemState(GetIndex(), isFocused, Value); }
bool TListItem::GetCut() const { return GetListView()->IsItemStateOn(GetIndex(), isCut); }
void TListItem::SetCut(bool Value) { GetListView()->SetItemState(GetIndex(), isCut, Value); }
bool TListItem::GetDropTarget() const { return GetListView()->IsItemStateOn(GetIndex(), isDropHilited); }
void TListItem::SetDropTarget(bool Value) { GetListView()->SetItemState(GetIndex(), isDropHilited, Value); }
bool TListItem::EditCaption() { return GetListView()->EditCaption(GetIndex()); }

void TListItem::MakeVisible(bool) {
  TListView* View = GetListView();
  const int32_t Index = GetIndex();
  if (View->GetTableHandle() == nullptr || Index < 0) return;
  // The view scrolls by the least amount that shows the row. With a client height of 100 and an
  // offset of 50, a row from 140 to 160 ends below 150, so the offset becomes 160 - 100 = 60. A
  // row already in view causes no scrolling.
  const TRect R = ObjectGetRectProp(View->GetTableHandle(), prTableRowRect, Index);
  const TPoint Offset = View->GetScrollOffset();
  if (R.Top < Offset.Y)
    View->SetScrollOffset(TPoint{Offset.X, R.Top});
  else if (R.Bottom > Offset.Y + View->GetClientHeight())
    View->SetScrollOffset(TPoint{Offset.X, R.Bottom - View->GetClientHeight()});
}

void TListItem::Delete() {
  // An OwnerData item is a cached copy and has no entry in the list to delete. For an ordinary
  // item the call below destroys this very object, so nothing of it may be used afterwards.
  if (FDataIndex >= 0) return;
  FOwner->Delete(GetIndex());
}

TListItems::~TListItems() = default;

// With OwnerData the count is a number set by the program and no items are stored. Otherwise it is
// the size of the list.
int32_t TListItems::GetCount() const { return FOwner->GetOwnerData() ? FCount : static_cast<int32_t>(FItems.size()); }

void TListItems::SetCount(int32_t Value) {
  if (!FOwner->GetOwnerData()) return;
  FCount = std::max(0, Value);
  // States and cached items are dropped even when the count is the same as before, so setting it
  // again makes the view ask OnData afresh for the rows it needs.
  FOwner->ItemsCleared();
  Changed(-1);
}

// The pointer stays owned by the list or, with OwnerData, by the cache. A cached item can vanish
// when another row is asked for, so it shouldn't be held for long.
TListItem* TListItems::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) ListViewIndexError(Index);
  if (FOwner->GetOwnerData()) return FOwner->OwnerDataItem(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

TListItem* TListItems::Add() { return Insert(static_cast<int32_t>(FItems.size())); }

TListItem* TListItems::Insert(int32_t Index) {
  if (FOwner->GetOwnerData()) throw EInvalidOperation("Cannot add items to a list view with OwnerData");
  // An index equal to the size is allowed and appends, which is how Add works.
  if (Index < 0 || Index > static_cast<int32_t>(FItems.size())) ListViewIndexError(Index);
  FItems.insert(FItems.begin() + Index, std::make_unique<TListItem>(this));
  // The states are renumbered at once, even inside an update, while the reload may wait. The
  // reload pushes the selection to the table, so it must come after the shift.
  FOwner->ItemInserted(Index);
  Changed(-1);
  return FItems[static_cast<size_t>(Index)].get();
}

void TListItems::Delete(int32_t Index) {
  // With OwnerData each index is refused, because there are no stored items to remove.
  if (FOwner->GetOwnerData() || Index < 0 || Index >= static_cast<int32_t>(FItems.size())) ListViewIndexError(Index);
  FOwner->ItemDeleted(Index);
  FItems.erase(FItems.begin() + Index);
  Changed(-1);
}

// Both forms of storage are emptied, so this works whichever mode is on. SetOwnerData relies on
// that.
void TListItems::Clear() {
  FItems.clear();
  FCount = 0;
  FOwner->ItemsCleared();
  Changed(-1);
}

int32_t TListItems::IndexOf(const TListItem* Item) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == Item) return static_cast<int32_t>(I);
  return -1;
}

// A row of -1 means all rows. Inside an update the row number is not kept, so EndUpdate reloads
// everything.
void TListItems::Changed(int32_t Row) {
  if (FUpdateCount > 0)
    FChanged = true;
  else
    FOwner->ItemsChanged(Row);
}

void TListItems::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) {
    FChanged = false;
    FOwner->ItemsChanged(-1);
  }
}

// --- the list view ------------------------------------------------------------------------

TListView::TListView(TComponent* Owner) : TCustomTableControl(Owner), FColumns(this), FItems(this) {
  SetBounds(0, 0, 250, 150);
  // One handler serves the three links, so a change in one of the image lists, whichever it is,
  // refreshes icons and table alike.
  for (TChangeLink* Link : {&FLargeLink, &FSmallLink, &FStateLink})
    Link->OnChange = TNotifyEvent(this, &TListView::ImagesChange);
}

// The native view is taken down while the columns, the items and the overrides of this class still
// exist. The cached cairo surfaces are raw pointers, so they have to be destroyed by hand.
TListView::~TListView() {
  DestroyHandle();
  ClearImageCache();
}

OVHandle TListView::CreateNativeView(const CGRect& Bounds) { return OVControlCreateTable(IsIconView() ? 1 : 0, Bounds); }

void TListView::SetViewStyle(TViewStyle Value) {
  if (Value == FViewStyle) return;
  // IsIconView still answers for the old style here, so the flag is set only when the change
  // crosses between the image browser and the table. A change between two table styles keeps the
  // native view and just applies the settings again.
  const bool Recreate = HandleAllocated() && ((Value == vsIcon) != IsIconView());
  FViewStyle = Value;
  if (Recreate) {
    // The other kind of native view: made anew; items and states are here.
    // A view of an interface file stays in its window: it is hidden.
    if (GetTableHandle() == GetHandle()) ObjectSetBoolProp(GetHandle(), prControlVisible, false);
    DestroyHandle();
    HandleNeeded();
    return;
  }
  if (GetTableHandle() != nullptr) TableAttached();
}

// All stored settings are pushed to the native view. This runs after a style or image change as
// well as for a new view, so each step must bear being repeated.
void TListView::TableAttached() {
  OVHandle Table = GetTableHandle();
  if (Table == nullptr) return;
  ObjectSetBoolProp(Table, prTableMultiSelect, FMultiSelect);
  if (IsIconView()) {
    if (FLargeImages != nullptr) {
      // Room for the image and a title line.
      const int32_t Width = std::max(FLargeImages->GetWidth() + 24, 80);
      // A 32 x 32 image gives a cell of max(32 + 24, 80) = 80 by 32 + 40 = 72, while an image 100
      // wide gives a width of 124.
      const int32_t Height = FLargeImages->GetHeight() + 40;
      ObjectSetSizeProp(Table, prTableItemSize, static_cast<float>(Width), static_cast<float>(Height));
    }
  } else {
    ObjectSetBoolProp(Table, prTableShowHeader, FShowColumnHeaders && FViewStyle == vsReport);
    ApplyColumns();
  }
  // The rows are reloaded before the selection is pushed, so that the rows to select are known to
  // the table.
  TableUpdate();
  PushSelection();
}

void TListView::DetachContentHandle() {
  // The native columns are released before the base class detaches, since ReleaseColumns still
  // compares them with the table's first column.
  ReleaseColumns();
  TCustomTableControl::DetachContentHandle();
}

// The first native column belongs to the table and is merely forgotten here. The others were
// created by ApplyColumns and are disposed. Afterwards no TListColumn holds a handle.
void TListView::ReleaseColumns() {
  for (auto& Column : FColumns.FItems) {
    if (Column->FHandle != nullptr && Column->FHandle != GetFirstColumnHandle()) OVObjectDispose(Column->FHandle);
    Column->FHandle = nullptr;
  }
}

void TListView::ApplyColumns() {
  OVHandle Table = GetTableHandle();
  if (Table == nullptr || IsIconView()) return;
  ReleaseColumns();
  OVHandle First = GetFirstColumnHandle();
  const bool Report = FViewStyle == vsReport;
  // Outside report style no column of the list is applied. Just the table's own first column
  // remains, without a title and not editable, and it shows the captions.
  const int32_t Count = Report ? FColumns.GetCount() : 0;
  if (First != nullptr) {
    ObjectSetStringProp(First, prColumnTitle, Count > 0 ? FColumns.FItems[0]->FCaption : std::string());
    ObjectSetBoolProp(First, prColumnEditable, Report && !FReadOnly);
    ObjectSetIntegerProp(First, prColumnSortIndicator, 0);
  }
  for (int32_t I = 0; I < Count; ++I) {
    TListColumn* Column = FColumns.FItems[static_cast<size_t>(I)].get();
    // Column 0 takes over the table's existing column and the rest are created. If no handle comes
    // back, the column keeps working from its stored values.
    Column->FHandle = I == 0 ? First : OVControlTableColumnCreate(Table, I);
    if (Column->FHandle == nullptr) continue;
    ObjectSetStringProp(Column->FHandle, prColumnTitle, Column->FCaption);
    ObjectSetIntegerProp(Column->FHandle, prColumnWidth, std::max(1, Column->FWidth));
    ObjectSetAlignmentProp(Column->FHandle, prColumnAlignment, Column->FAlignment);
    // Only captions can be edited, and they are in column 0. TableEvent applies the same rule when
    // the table asks for permission and when it delivers the new text.
    if (I > 0) ObjectSetBoolProp(Column->FHandle, prColumnEditable, false);
    // The indicator shows where the sort column has one, in report style.
    ObjectSetIntegerProp(Column->FHandle, prColumnSortIndicator, Column->FSortIndicator);
  }
  FitAutoSizeColumns();
  ObjectSetIntegerProp(Table, prTableHighlightedColumn, Report ? FSortColumn : -1);
}

void TListView::FitAutoSizeColumns() {
  if (FViewStyle != vsReport) return;
  int32_t Fixed = 0;
  int32_t Auto = 0;
  for (auto& Column : FColumns.FItems) {
    if (Column->FAutoSize)
      ++Auto;
    else
      Fixed += Column->FWidth;
  }
  if (Auto == 0) return;
  // The width left by the fixed columns is split evenly. With a client width of 400, fixed columns
  // of 150 and two automatic ones, each gets (400 - 150 - 4) / 2 = 123. At a client width of 200
  // the result would be 23, so the minimum of 50 holds and the columns together are wider than the
  // view.
  const int32_t Share = std::max(50, (GetClientWidth() - Fixed - 4) / Auto);
  for (auto& Column : FColumns.FItems)
    if (Column->FAutoSize && Column->FHandle != nullptr) ObjectSetIntegerProp(Column->FHandle, prColumnWidth, Share);
}

void TListView::Resize() {
  TCustomTableControl::Resize();
  FitAutoSizeColumns();
  Invalidate();
}

void TListView::ColumnsChanged() {
  if (GetTableHandle() != nullptr && !IsIconView()) {
    ApplyColumns();
    TableUpdate();
  }
}

void TListView::ColumnChanged(TListColumn* Column) {
  // Without a native column the new value is only stored, and ApplyColumns reads it when it next
  // builds the columns.
  if (Column->FHandle == nullptr || FViewStyle != vsReport) return;
  ObjectSetStringProp(Column->FHandle, prColumnTitle, Column->FCaption);
  if (!Column->FAutoSize) ObjectSetIntegerProp(Column->FHandle, prColumnWidth, std::max(1, Column->FWidth));
  ObjectSetAlignmentProp(Column->FHandle, prColumnAlignment, Column->FAlignment);
  ObjectSetIntegerProp(Column->FHandle, prColumnSortIndicator, Column->FSortIndicator);
  FitAutoSizeColumns();
}

void TListView::SetSortColumn(int32_t Column, TListSortIndicator Order) {
  // FSortColumn still names the old column in both tests: the first clears its indicator, the
  // second pushes that to the header. It must not be overwritten before then.
  if (Column != FSortColumn && FSortColumn >= 0 && FSortColumn < FColumns.GetCount())
    FColumns.FItems[static_cast<size_t>(FSortColumn)]->FSortIndicator = lsiNone;
  if (Column != FSortColumn && FSortColumn >= 0 && FSortColumn < FColumns.GetCount())
    ColumnChanged(FColumns.FItems[static_cast<size_t>(FSortColumn)].get());
  // The index is kept even if no such column exists. This only moves the indicator and the
  // highlight and sorts nothing; the order of items is the business of CustomSort.
  FSortColumn = Column;
  if (Column >= 0 && Column < FColumns.GetCount()) {
    TListColumn* Sorted = FColumns.FItems[static_cast<size_t>(Column)].get();
    Sorted->FSortIndicator = Order;
    ColumnChanged(Sorted);
  }
  if (GetTableHandle() != nullptr && FViewStyle == vsReport)
    ObjectSetIntegerProp(GetTableHandle(), prTableHighlightedColumn, Column);
}

void TListView::SetShowColumnHeaders(bool Value) {
  FShowColumnHeaders = Value;
  if (GetTableHandle() != nullptr && !IsIconView())
    ObjectSetBoolProp(GetTableHandle(), prTableShowHeader, Value && FViewStyle == vsReport);
}

void TListView::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (OVHandle First = GetFirstColumnHandle(); First != nullptr && !IsIconView())
    ObjectSetBoolProp(First, prColumnEditable, FViewStyle == vsReport && !Value);
}

void TListView::SetMultiSelect(bool Value) {
  if (Value == FMultiSelect) return;
  FMultiSelect = Value;
  // The selection is in ascending order, so the lowest row is the one kept: {2, 5, 9} becomes {2}.
  // No Change event is raised for the dropped rows.
  if (!Value && FSelection.size() > 1) FSelection.resize(1);
  if (GetTableHandle() != nullptr) ObjectSetBoolProp(GetTableHandle(), prTableMultiSelect, Value);
  PushSelection();
}

// No items survive a switch in either direction. The stored items, the count, the cache and the
// states are emptied, and the view is reloaded without rows in the new mode.
void TListView::SetOwnerData(bool Value) {
  if (Value == FOwnerData) return;
  FItems.Clear();
  FOwnerData = Value;
  FItems.Clear();
}

// Field refers to one of the three image list members, so assigning to it changes what the later
// comparison sees. The free notification of the old list is removed only when none of the three
// still uses it, or its destruction would go unnoticed and leave a dangling pointer.
void TListView::SetImageList(TCustomImageList*& Field, TChangeLink& Link, TCustomImageList* Value) {
  if (Value == Field) return;
  TCustomImageList* Old = Field;
  if (Old != nullptr) Old->UnRegisterChanges(Link);
  Field = Value;
  // One list may serve as several.
  if (Old != nullptr && Old != FLargeImages && Old != FSmallImages && Old != FStateImages)
    Old->RemoveFreeNotification(this);
  if (Value != nullptr) {
    Value->FreeNotification(this);
    Value->RegisterChanges(Link);
  }
  ImagesChange(nullptr);
}

void TListView::SetLargeImages(TCustomImageList* Value) { SetImageList(FLargeImages, FLargeLink, Value); }
void TListView::SetSmallImages(TCustomImageList* Value) { SetImageList(FSmallImages, FSmallLink, Value); }
void TListView::SetStateImages(TCustomImageList* Value) { SetImageList(FStateImages, FStateLink, Value); }

void TListView::Notification(TComponent* Component, TOperation Operation) {
  TCustomTableControl::Notification(Component, Operation);
  if (Operation != opRemove) return;
  bool Changed = false;
  // A list that serves in several places must be cleared from each one, so the loop doesn't stop
  // at the first match. The pointers are null before ImagesChange runs, because that reads the
  // lists again.
  for (TCustomImageList** List : {&FLargeImages, &FSmallImages, &FStateImages}) {
    if (*List == Component) {
      *List = nullptr;
      Changed = true;
    }
  }
  if (Changed) ImagesChange(nullptr);
}

void TListView::ImagesChange(TObject*) {
  ClearImageCache();
  // The generation is part of the picture ids handed to the image browser. Raising it gives the
  // same image index a new id once the list's contents have changed.
  ++FIconGeneration;
  if (GetTableHandle() != nullptr) TableAttached();
}

void TListView::ClearImageCache() {
  // A null entry records an image for which no surface could be made, and there is nothing to
  // destroy for it.
  for (auto& [Index, Surface] : FIconCache)
    if (Surface != nullptr) cairo_surface_destroy(static_cast<cairo_surface_t*>(Surface));
  FIconCache.clear();
}

// The key is the image index above the four overlay bits. Image 3 with overlay 1 gives 3 * 16 + 2
// = 50. If the overlay has no image in the list the key is 48, the same as for no overlay, so both
// share one cached picture.
int64_t TListView::IconKey(int32_t ImageIndex, int32_t Overlay) const {
  const int32_t OverlayImage = FLargeImages != nullptr ? FLargeImages->GetOverlayImage(Overlay) : -1;
  const bool Drawn = OverlayImage >= 0 && OverlayImage < (FLargeImages != nullptr ? FLargeImages->GetCount() : 0);
  // Overlay numbers are 0 .. 14: four bits with "none" as 0.
  return (int64_t(ImageIndex) << 4) | (Drawn ? Overlay + 1 : 0);
}

// The cache owns the surface and callers must not destroy it. A pointer is good until the next
// ImagesChange, which empties the cache.
void* TListView::IconFor(int32_t ImageIndex, int32_t Overlay) {
  if (FLargeImages == nullptr || ImageIndex < 0 || ImageIndex >= FLargeImages->GetCount()) return nullptr;
  const int64_t Key = IconKey(ImageIndex, Overlay);
  auto Found = FIconCache.find(Key);
  if (Found != FIconCache.end()) return Found->second;
  TBitmap* Bitmap = FLargeImages->GetImage(ImageIndex);
  void* Surface = nullptr;
  // Non-zero low bits mean that IconKey found an overlay image to draw. Otherwise the bitmap is
  // converted as it is.
  if (Bitmap != nullptr && (Key & 15) != 0) {
    // The image and its overlay composed on a transparent bitmap of the
    // image's pixels, so that the image browser shows one picture.
    TBitmap Composed;
    Composed.SetPixelFormat(pf32bit);
    Composed.SetScaleFactor(Bitmap->GetScaleFactor());
    Composed.SetSize(Bitmap->GetWidth(), Bitmap->GetHeight());
    for (int32_t Y = 0; Y < Composed.GetHeight(); ++Y) std::fill_n(Composed.GetScanLine(Y), Composed.GetWidth(), 0u);
    Composed.Changed();
    Composed.SetAlphaFormat(TBitmap::afDefined);
    FLargeImages->DrawOverlay(Composed.GetCanvas(), 0, 0, ImageIndex, Overlay);
    Surface = ListViewSurface(Composed);
  } else if (Bitmap != nullptr) {
    Surface = ListViewSurface(*Bitmap);
  }
  // A failed conversion is stored as well, so it is not tried again each time the row is asked
  // for.
  FIconCache.emplace(Key, Surface);
  return Surface;
}

// --- states -----------------------------------------------------------------------------------

bool TListView::IsItemStateOn(int32_t Index, TItemState State) const {
  switch (State) {
    case isSelected:
      // The binary search needs FSelection in ascending order without duplicates. Each method that
      // changes it has to keep it that way.
      return std::binary_search(FSelection.begin(), FSelection.end(), Index);
    case isFocused:
      // The check against 0 is needed because -1 stands for no focused row. An item outside the
      // list also has index -1 and would otherwise count as focused.
      return Index >= 0 && Index == FFocused;
    case isCut:
      return FCut.count(Index) != 0;
    case isDropHilited:
      return Index >= 0 && Index == FDropTarget;
    default:
      return false;
  }
}

void TListView::SetItemState(int32_t Index, TItemState State, bool On) {
  if (Index < 0 || Index >= FItems.GetCount()) return;
  // Setting a state that is already there ends here without an event. It also guarantees that the
  // row is present when the deselecting branch erases it.
  if (IsItemStateOn(Index, State) == On) return;
  switch (State) {
    case isSelected: {
      if (On) {
        if (!FMultiSelect) FSelection.clear();
        // Inserting at the lower bound keeps the order: row 5 added to {2, 7} gives {2, 5, 7}. The
        // newly selected row takes the focus too.
        FSelection.insert(std::lower_bound(FSelection.begin(), FSelection.end(), Index), Index);
        FFocused = Index;
      } else {
        FSelection.erase(std::lower_bound(FSelection.begin(), FSelection.end(), Index));
      }
      PushSelection();
      Change(FItems.GetItem(Index), ctState);
      return;
    }
    case isFocused:
      FFocused = On ? Index : -1;
      break;
    case isCut:
      if (On)
        FCut.insert(Index);
      else
        FCut.erase(Index);
      break;
    case isDropHilited: {
      // One drop target: the row that loses the mark is drawn again too.
      const int32_t Old = FDropTarget;
      FDropTarget = On ? Index : -1;
      if (Old >= 0 && Old != Index && GetTableHandle() != nullptr) TableUpdate(Old, 1);
      break;
    }
    default:
      return;
  }
  if (GetTableHandle() != nullptr) TableUpdate(Index, 1);
  Change(FItems.GetItem(Index), ctState);
}

void TListView::PushSelection() {
  OVHandle Table = GetTableHandle();
  if (Table == nullptr) return;
  // While this counter is above 0, TableEvent ignores row changes, so the properties set below
  // don't come back as selections by the user. It is a counter rather than a flag so that nested
  // calls work.
  ++FProgramSelecting;
  try {
    // The loop walks a copy, and the copy is written back at the end, so whatever happens to
    // FSelection meanwhile cannot disturb the loop or the result.
    const std::vector<int32_t> Wanted = FSelection;
    if (!FMultiSelect || Wanted.size() <= 1) {
      ObjectSetIntegerProp(Table, prTableSelectedIndex, Wanted.empty() ? -1 : Wanted.front());
    } else {
      // Index -1 clears the table's selection first. The rows are then added one at a time,
      // without replacing one another.
      ObjectSetIntegerProp(Table, prTableSelectedIndex, -1);
      for (int32_t Row : Wanted) ObjectSetBoolProp(Table, prTableRowSelected, true, Row);
    }
    FSelection = Wanted;
  } catch (...) {
    // The count must come down on failure too, or the view would ignore the user's selections from
    // then on.
    --FProgramSelecting;
    throw;
  }
  --FProgramSelecting;
}

TListItem* TListView::GetSelected() const {
  if (FSelection.empty()) return nullptr;
  // With several rows selected this is the lowest one, not the one selected last.
  return FItems.GetItem(FSelection.front());
}

void TListView::SetSelected(TListItem* Item) {
  ClearSelection();
  if (Item != nullptr) Item->SetSelected(true);
}

int32_t TListView::GetItemIndex() const { return FSelection.empty() ? -1 : FSelection.front(); }

// A value outside the list, such as -1, leaves nothing selected.
void TListView::SetItemIndex(int32_t Value) {
  ClearSelection();
  if (Value >= 0 && Value < FItems.GetCount()) SetItemState(Value, isSelected, true);
}

void TListView::ClearSelection() {
  if (FSelection.empty()) return;
  const std::vector<int32_t> Old = std::move(FSelection);
  // A moved-from vector is not guaranteed to be empty, hence the explicit clear. Both the list and
  // the table are without a selection before the first event, so handlers see the final state.
  FSelection.clear();
  PushSelection();
  // Reporting each row would fetch each item, and with OwnerData that can mean one OnData call per
  // row. A single event without an item stands for them all.
  if (FOwnerData && Old.size() > 1) {
    Change(nullptr, ctState);
    return;
  }
  // A handler may remove items while the loop runs, so each row is checked against the current
  // count.
  for (int32_t Row : Old)
    if (Row < FItems.GetCount()) Change(FItems.GetItem(Row), ctState);
}

void TListView::SelectAll() {
  if (!FMultiSelect) return;
  FSelection.resize(static_cast<size_t>(FItems.GetCount()));
  // Filling the rows in counting order gives the ascending order the searches need. One event
  // without an item reports the whole change.
  for (int32_t I = 0; I < FItems.GetCount(); ++I) FSelection[static_cast<size_t>(I)] = I;
  PushSelection();
  Change(nullptr, ctState);
}

TListItem* TListView::GetItemFocused() const { return FFocused >= 0 && FFocused < FItems.GetCount() ? FItems.GetItem(FFocused) : nullptr; }

void TListView::SetItemFocused(TListItem* Item) {
  if (Item != nullptr)
    Item->SetFocused(true);
  else
    FFocused = -1;
}

TListItem* TListView::GetDropTarget() const {
  return FDropTarget >= 0 && FDropTarget < FItems.GetCount() ? FItems.GetItem(FDropTarget) : nullptr;
}

void TListView::SetDropTarget(TListItem* Item) {
  const int32_t Old = FDropTarget;
  FDropTarget = Item != nullptr ? Item->GetIndex() : -1;
  if (GetTableHandle() != nullptr) {
    if (Old >= 0) TableUpdate(Old, 1);
    if (FDropTarget >= 0) TableUpdate(FDropTarget, 1);
  }
}

void TListView::Change(TListItem* Item, TItemChange Kind) {
  if (OnChange) OnChange(this, Item, Kind);
}

// Rows from From onwards move by Delta. Inserting at 2 turns a selection of {1, 2, 5} into {1, 3,
// 6}, which is still ascending and needs no sorting. The -1 of an unset focus or drop target lies
// below From and stays. The cut rows are collected in a new set because keys of a set can't be
// changed in place.
void TListView::ShiftRows(int32_t From, int32_t Delta) {
  auto Shift = [&](int32_t& Row) {
    if (Row >= From) Row += Delta;
  };
  for (int32_t& Row : FSelection) Shift(Row);
  Shift(FFocused);
  Shift(FDropTarget);
  std::unordered_set<int32_t> Cut;
  for (int32_t Row : FCut) {
    int32_t R = Row;
    Shift(R);
    Cut.insert(R);
  }
  FCut = std::move(Cut);
}

void TListView::ItemInserted(int32_t Index) { ShiftRows(Index, 1); }

void TListView::ItemDeleted(int32_t Index) {
  const auto Found = std::lower_bound(FSelection.begin(), FSelection.end(), Index);
  // The marks of the deleted row must go before the shift, or they would pass to the row that
  // takes its place. Deleting row 2 from a selection of {1, 2, 5} gives {1, 5} and, after the
  // shift, {1, 4}.
  if (Found != FSelection.end() && *Found == Index) FSelection.erase(Found);
  if (FFocused == Index) FFocused = -1;
  if (FDropTarget == Index) FDropTarget = -1;
  FCut.erase(Index);
  ShiftRows(Index + 1, -1);
}

// This resets the stored state only. The caller follows with Changed(-1), which brings the table
// into line.
void TListView::ItemsCleared() {
  FSelection.clear();
  FFocused = -1;
  FDropTarget = -1;
  FCut.clear();
  FDataCache.clear();
}

void TListView::ItemsChanged(int32_t Row) {
  if (Row >= 0) {
    TableUpdate(Row, 1);
    return;
  }
  TableUpdate();
  // A reload is followed by pushing the stored selection, so that the table shows the one kept
  // here.
  PushSelection();
}

TListItem* TListView::OwnerDataItem(int32_t Index) {
  auto Found = FDataCache.find(Index);
  if (Found != FDataCache.end()) return Found->second.get();
  // At the limit the whole cache is emptied rather than single entries. Item pointers handed out
  // earlier are invalid after that.
  if (FDataCache.size() >= ListViewCacheLimit) FDataCache.clear();
  auto Item = std::make_unique<TListItem>(&FItems);
  Item->FDataIndex = Index;
  TListItem* Result = Item.get();
  // The item enters the cache before OnData runs. A handler that asks for the same row then gets
  // this item instead of starting another OnData call without end.
  FDataCache.emplace(Index, std::move(Item));
  if (OnData) OnData(this, Result);
  return Result;
}

// Dropping the cached items of the range makes the next access ask OnData again. Rows outside the
// range keep their items.
void TListView::UpdateItems(int32_t FirstIndex, int32_t LastIndex) {
  if (LastIndex < FirstIndex) return;
  for (auto It = FDataCache.begin(); It != FDataCache.end();) {
    if (It->first >= FirstIndex && It->first <= LastIndex)
      It = FDataCache.erase(It);
    else
      ++It;
  }
  if (GetTableHandle() == nullptr) return;
  // From 65 rows on, one reload replaces the single updates: 0 to 63 is updated row by row, 0 to
  // 64 is reloaded. The reload needs the selection pushed again.
  if (LastIndex - FirstIndex >= 64 || IsIconView()) {
    TableUpdate();
    PushSelection();
    return;
  }
  for (int32_t Row = FirstIndex; Row <= LastIndex; ++Row) TableUpdate(Row, 1);
}

void TListView::ScrollToTop() { SetScrollOffset(TPoint{0, 0}); }

TListItem* TListView::GetItemAt(int32_t X, int32_t Y) const {
  if (GetTableHandle() == nullptr) return nullptr;
  // The table looks up rows in document coordinates, so the scroll position has to be worked in
  // first.
  const TPoint Doc = ClientToDocument(TPoint{X, Y});
  const int64_t Row = OVControlTableItemAtPos(GetTableHandle(), Doc.X, Doc.Y);
  return Row >= 0 && Row < FItems.GetCount() ? FItems.GetItem(static_cast<int32_t>(Row)) : nullptr;
}

TListItem* TListView::FindCaption(int32_t StartIndex, const std::string& Value, bool Partial, bool Inclusive, bool Wrap) {
  const int32_t Count = FItems.GetCount();
  if (Count == 0) return nullptr;
  if (FOwnerData) {
    // The index starts at -1, so without a handler, or with one that leaves it alone, nothing is
    // found. An answer outside the list counts as not found too.
    int32_t Index = -1;
    if (OnDataFind)
      OnDataFind(this, Partial ? ifPartialString : ifExactString, Value, TPoint{0, 0}, nullptr,
                 Inclusive ? StartIndex : StartIndex + 1, sdAll, Wrap, Index);
    return Index >= 0 && Index < Count ? FItems.GetItem(Index) : nullptr;
  }
  // The start may equal Count, when the search begins behind the last row. The first step then
  // already wraps or ends the loop.
  const int32_t First = std::clamp(Inclusive ? StartIndex : StartIndex + 1, 0, Count);
  for (int32_t Step = 0; Step < Count; ++Step) {
    // With 5 items, StartIndex 3, not inclusive and wrapping, the rows visited are 4, 0, 1, 2, 3,
    // so the starting row comes last. Each row is tried at most once.
    int32_t I = First + Step;
    if (I >= Count) {
      if (!Wrap) break;
      I -= Count;
    }
    const std::string& Caption = FItems.FItems[static_cast<size_t>(I)]->FCaption;
    // A partial match compares the beginning of the caption, not text in the middle. Case is
    // ignored either way, and an empty Value matches each caption in partial mode.
    const bool Match = Partial ? SameText(Caption.substr(0, Value.size()), Value) : SameText(Caption, Value);
    if (Match) return FItems.FItems[static_cast<size_t>(I)].get();
  }
  return nullptr;
}

bool TListView::CustomSort(const TLVCompareEvent& Compare, int32_t Data) {
  if (FOwnerData) return false;
  // The states follow their items.
  std::vector<TListItem*> Selected, Cut;
  // States are held as row numbers, which sorting makes stale. The item addresses stay the same
  // because only the owning pointers move, so they can be turned back into rows afterwards.
  for (int32_t Row : FSelection) Selected.push_back(FItems.FItems[static_cast<size_t>(Row)].get());
  for (int32_t Row : FCut) Cut.push_back(FItems.FItems[static_cast<size_t>(Row)].get());
  TListItem* Focused = GetItemFocused();
  TListItem* Drop = GetDropTarget();
  // The stable sort leaves items that compare equal in their former order. A Compare handler
  // answers below 0 when the first item goes first, and its answers must be consistent, since the
  // standard algorithm has no defined result otherwise.
  std::stable_sort(FItems.FItems.begin(), FItems.FItems.end(),
                   [&](const std::unique_ptr<TListItem>& A, const std::unique_ptr<TListItem>& B) {
                     int32_t Result = 0;
                     if (Compare)
                       Compare(this, A.get(), B.get(), Data, Result);
                     else
                       Result = CompareText(A->FCaption, B->FCaption);
                     return Result < 0;
                   });
  FSelection.clear();
  for (TListItem* Item : Selected) FSelection.push_back(FItems.IndexOf(Item));
  // Rows 0 and 2 may have moved to 4 and 1. The collected {4, 1} has to become {1, 4} for the
  // binary searches to work.
  std::sort(FSelection.begin(), FSelection.end());
  FCut.clear();
  for (TListItem* Item : Cut) FCut.insert(FItems.IndexOf(Item));
  FFocused = Focused != nullptr ? FItems.IndexOf(Focused) : -1;
  FDropTarget = Drop != nullptr ? FItems.IndexOf(Drop) : -1;
  ItemsChanged(-1);
  return true;
}

// Without an OnCompare handler CustomSort compares the captions with CompareText.
bool TListView::AlphaSort() { return CustomSort(OnCompare, 0); }

bool TListView::EditCaption(int32_t Index) {
  if (GetTableHandle() == nullptr || FViewStyle != vsReport || FReadOnly || Index < 0 || Index >= FItems.GetCount())
    return false;
  OVControlTableEdit(GetTableHandle(), Index, 0);
  return true;
}

// --- the view's events ------------------------------------------------------------------------

void TListView::TableEvent(TEventData& Event) {
  switch (Event.EventId) {
    case evTableCount:
      *static_cast<int64_t*>(Event.Data) = FItems.GetCount();
      break;
    case evTableGetValue: {
      auto& Data = *static_cast<OVTableData*>(Event.Data);
      if (Data.row < 0 || Data.row >= FItems.GetCount()) break;
      const TListItem* Item = FItems.GetItem(static_cast<int32_t>(Data.row));
      if (IsIconView()) {
        Data.value = MakeCFString(Item->FCaption);
        if (void* Icon = IconFor(Item->FImageIndex, Item->FOverlayIndex)) {
          // The surface is lent from the cache. The id puts the generation above the 36 bits an
          // icon key can need, and the added 1 keeps it from being 0. In generation 1, image 2
          // without an overlay gets 2^36 + 32 + 1.
          Data.image = Icon;
          Data.imageSize = CGSize{double(FLargeImages->GetWidth()), double(FLargeImages->GetHeight())};
          // One id per picture (image and overlay) of one state of the list.
          Data.uid = static_cast<int64_t>(FIconGeneration << 36) + IconKey(Item->FImageIndex, Item->FOverlayIndex) + 1;
        }
        // The two marks are added as separate bits: 1 for the drop target, 2 for a cut item, 3 for
        // both.
        Data.state = (Data.row == FDropTarget ? 1 : 0) + (FCut.count(static_cast<int32_t>(Data.row)) != 0 ? 2 : 0);
        break;
      }
      // Column 0 is the caption and column n is sub-item n - 1, so column 2 shows FSubItems[1]. A
      // column beyond the item's sub-items leaves the value unset.
      if (Data.column == 0)
        Data.value = MakeCFString(Item->FCaption);
      else if (Data.column > 0 && Data.column <= Item->FSubItems.GetCount())
        Data.value = MakeCFString(Item->FSubItems[static_cast<int32_t>(Data.column - 1)]);
      break;
    }
    case evTableRowChanged: {
      const auto& Row = *static_cast<const OVTableRowChange*>(Event.Data);
      // Changes made by PushSelection are skipped here, because FSelection already holds them.
      if (FProgramSelecting > 0 || Row.row < 0 || Row.row >= FItems.GetCount()) break;
      const auto Index = static_cast<int32_t>(Row.row);
      const auto Found = std::lower_bound(FSelection.begin(), FSelection.end(), Index);
      const bool Was = Found != FSelection.end() && *Found == Index;
      // Found is also the place where the row belongs, so inserting there keeps the order. A
      // report that matches the stored state ends without a Change event.
      if (Row.selected != 0 && !Was) {
        FSelection.insert(Found, Index);
        FFocused = Index;
      } else if (Row.selected == 0 && Was) {
        FSelection.erase(Found);
      } else {
        break;
      }
      Change(FItems.GetItem(Index), ctState);
      break;
    }
    case evTableColumnResized: {
      const auto& Data = *static_cast<const OVTableData*>(Event.Data);
      if (Data.column >= 0 && Data.column < FColumns.GetCount()) {
        TListColumn* Column = FColumns.FItems[static_cast<size_t>(Data.column)].get();
        // The width dragged by the user becomes the stored one, so it survives a rebuild of the
        // columns. An automatic column's FWidth is left alone, to be used again when AutoSize is
        // turned off.
        if (Column->FHandle != nullptr && !Column->FAutoSize)
          Column->FWidth = ObjectGetIntegerProp(Column->FHandle, prColumnWidth);
      }
      break;
    }
    case evTableHeaderClick: {
      const auto& Data = *static_cast<const OVTableData*>(Event.Data);
      if (OnColumnClick && Data.column >= 0 && Data.column < FColumns.GetCount())
        OnColumnClick(this, FColumns.FItems[static_cast<size_t>(Data.column)].get());
      break;
    }
    case evTableCanEdit: {
      const auto& Data = *static_cast<const OVTableData*>(Event.Data);
      bool Allow = FViewStyle == vsReport && !FReadOnly && Data.column == 0 && Data.row >= 0 &&
                   Data.row < FItems.GetCount();
      // The handler runs only if editing is allowed so far, so it can forbid an edit but not
      // permit one that the rules above exclude.
      if (Allow && OnEditing) OnEditing(this, FItems.GetItem(static_cast<int32_t>(Data.row)), Allow);
      Event.Result = Allow ? 0 : 1;
      break;
    }
    case evTableSetValue: {
      const auto& Data = *static_cast<const OVTableData*>(Event.Data);
      if (Data.row < 0 || Data.row >= FItems.GetCount() || Data.column != 0) break;
      TListItem* Item = FItems.GetItem(static_cast<int32_t>(Data.row));
      std::string S = GetCFStringText(static_cast<CFStringRef>(Data.value));
      // The handler gets the text before it is stored and may alter it. With OwnerData nothing is
      // stored here, so the program has to keep the text itself.
      if (OnEdited) OnEdited(this, Item, S);
      // The handler may have changed the items.
      if (!FOwnerData && Data.row < FItems.GetCount() && FItems.GetItem(static_cast<int32_t>(Data.row)) == Item)
        Item->SetCaption(S);
      break;
    }
    case evTableDraw: {
      const auto& Info = *static_cast<const OVTableDrawInfo*>(Event.Data);
      // State and small images in the first column, drawn here with the
      // caption: the state image first, then the small image with the
      // item's overlay over it. The drop target is highlighted as a
      // selected row is, whatever the table's own selection shows.
      const bool DropTarget = Info.row == FDropTarget;
      // If there is no image list and the row isn't the drop target, the event stays unanswered
      // and the table draws the cell itself.
      if (IsIconView() || (FSmallImages == nullptr && FStateImages == nullptr && !DropTarget) || Info.row < 0 ||
          Info.column != 0 || Info.row >= FItems.GetCount())
        break;
      const TListItem* Item = FItems.GetItem(static_cast<int32_t>(Info.row));
      const TRect R = CGRectToRect(Info.itemRect);
      BeginTablePaint();
      TCanvas& Canvas = GetCanvas();
      if (DropTarget) {
        Canvas.GetBrush().SetStyle(bsSolid);
        Canvas.GetBrush().SetColor(clHighlight);
        Canvas.FillRect(R);
      }
      // X moves right past each part. With R.Left at 0 and both lists 16 wide, the state image is
      // at 2, the small image at 20 and the caption at 40.
      int32_t X = R.Left + 2;
      if (FStateImages != nullptr) {
        if (Item->FStateIndex >= 0)
          FStateImages->Draw(Canvas, X, R.Top + (R.Height() - FStateImages->GetHeight()) / 2, Item->FStateIndex);
        // The space is taken even if this item has no state image, so that captions line up in all
        // rows. The small image below is treated alike.
        X += FStateImages->GetWidth() + 2;
      }
      if (FSmallImages != nullptr) {
        if (Item->FImageIndex >= 0) {
          // The last argument is false for a cut row, which sets its image apart from the others.
          FSmallImages->DrawOverlay(Canvas, X, R.Top + (R.Height() - FSmallImages->GetHeight()) / 2,
                                    Item->FImageIndex, Item->FOverlayIndex,
                                    FCut.count(static_cast<int32_t>(Info.row)) == 0);
        }
        X += FSmallImages->GetWidth() + 2;
      }
      X += 2;
      // A clear brush keeps the text from painting a background over the highlight. The solid
      // style is set again after the caption is drawn.
      Canvas.GetBrush().SetStyle(bsClear);
      Canvas.GetFont().SetColor((Info.itemState & 1) != 0 || DropTarget ? clHighlightText : GetFont().GetColor());
      // The height of a fixed sample centres the caption, so the text sits equally high whatever
      // letters it has. A row 20 high with text 14 high starts it 3 below the top.
      Canvas.TextRect(Rect(X, R.Top, R.Right, R.Bottom), X, R.Top + (R.Height() - Canvas.TextHeight("Pg")) / 2,
                      Item->FCaption);
      Canvas.GetBrush().SetStyle(bsSolid);
      EndTablePaint();
      // A result of 1 marks the cell as drawn, caption included.
      Event.Result = 1;
      break;
    }
    default:
      break;
  }
}

// --- registration ----------------------------------------------------------------------------

void RegisterListsClasses() {
  RegisterClassInfo<TCustomTableControl, TWinControl>("TCustomTableControl");
  RegisterClassInfo<TListBox, TCustomTableControl>("TListBox")
      .AddProperty("ItemIndex", &TListBox::GetItemIndex, &TListBox::SetItemIndex)
      .AddProperty("ItemHeight", &TListBox::GetItemHeight, &TListBox::SetItemHeight)
      .AddProperty("MultiSelect", &TListBox::GetMultiSelect, &TListBox::SetMultiSelect)
      .AddProperty("Sorted", &TListBox::GetSorted, &TListBox::SetSorted)
      .AddProperty("TopIndex", &TListBox::GetTopIndex, &TListBox::SetTopIndex);
  RegisterClassInfo<TCheckListBox, TListBox>("TCheckListBox");
  RegisterClassInfo<TListView, TCustomTableControl>("TListView")
      .AddProperty("ReadOnly", &TListView::GetReadOnly, &TListView::SetReadOnly)
      .AddProperty("RowSelect", &TListView::GetRowSelect, &TListView::SetRowSelect)
      .AddProperty("MultiSelect", &TListView::GetMultiSelect, &TListView::SetMultiSelect)
      .AddProperty("OwnerData", &TListView::GetOwnerData, &TListView::SetOwnerData)
      .AddProperty("HideSelection", &TListView::GetHideSelection, &TListView::SetHideSelection)
      .AddProperty("ShowColumnHeaders", &TListView::GetShowColumnHeaders, &TListView::SetShowColumnHeaders)
      .AddProperty("ViewStyle", &TListView::GetViewStyle, &TListView::SetViewStyle);
  RegisterClassInfo<TTreeView, TCustomTableControl>("TTreeView")
      .AddProperty("ChangeDelay", &TTreeView::GetChangeDelay, &TTreeView::SetChangeDelay)
      .AddProperty("Indent", &TTreeView::GetIndent, &TTreeView::SetIndent)
      .AddProperty("RightClickSelect", &TTreeView::GetRightClickSelect, &TTreeView::SetRightClickSelect)
      .AddProperty("ShowRoot", &TTreeView::GetShowRoot, &TTreeView::SetShowRoot)
      .AddProperty("HideSelection", &TTreeView::GetHideSelection, &TTreeView::SetHideSelection)
      .AddProperty("ReadOnly", &TTreeView::GetReadOnly, &TTreeView::SetReadOnly);
}
