#pragma once
// The class library's list boxes (included by platform/vcl/StdCtrls.h), and
// the base of every control that shows its items in a framework table,
// outline or image browser.
//
// The framework's views hold no data: they ask for the row count and for
// each visible cell whenever they draw. The controls here keep their items
// in memory and answer from them; a change of the items tells the view to
// ask again (a whole reload, or one row).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"
// The owner-drawing state and event are the standard controls' (the header
// includes this one at its end).
#include "platform/vcl/StdCtrls.h"

// A windowed control whose view is a framework table, outline or image
// browser. Made in code, its handle is a scroll view and the table is the
// scroll view's document (a second handle, bound to TableEvent); bound to a
// view of an interface file, the handle may be the table itself.
class TCustomTableControl : public TWinControl {
public:
  explicit TCustomTableControl(TComponent* Owner = nullptr);
  ~TCustomTableControl() override;

  // The table's handle; nullptr without a view.
  OVHandle GetTableHandle() const { return FTable; }
  // The handle of the table's first column (the one every table and
  // outline has), kept while the table lives: disposing of a column handle
  // removes the column. nullptr for an image browser.
  OVHandle GetFirstColumnHandle() const { return FFirstColumn; }
  void HandleEvent(TEventData& Event) override;
  // The canvas that draws into the table while it paints (owner-drawn
  // cells and the background); it draws nothing at other times.
  TControlCanvas& GetCanvas() { return FCanvas; }

  // A point of the control's client area in the table's document
  // coordinates (the scroll offset added).
  TPoint ClientToDocument(const TPoint& P) const;
  // The scroll offset of the table's document (0, 0 without a view).
  TPoint GetScrollOffset() const;
  void SetScrollOffset(const TPoint& Offset);
  // A cell's text is being edited in place (false without a view).
  bool GetEditing() const;

protected:
  // The table events (1400-1410) and the outline events (2100-2106).
  virtual void TableEvent(TEventData& Event) = 0;
  // The table's handle is new: the control brings it in step with itself.
  virtual void TableAttached() {}
  // The framework's drag event (1004) of a table that is the scroll view's
  // document; ignored here (a bound table's goes to HandleEvent).
  virtual void TableDragEvent(TEventData& Event) { (void)Event; }
  void AttachContentHandle() override;
  void DetachContentHandle() override;
  // Asks the view again: Count 1 redraws row Row, else everything.
  void TableUpdate(int64_t Row = -1, int64_t Count = 0);
  // Sets the canvas to the table's paint context for Draw.
  void BeginTablePaint();
  void EndTablePaint();

private:
  void ContentEvent(TEventData& Event);
  OVHandle FTable = nullptr;
  OVHandle FFirstColumn = nullptr;
  bool FTableIsContent = false;
  TControlCanvas FCanvas;
};

class TListBox;

// The strings of a list box: a string list that tells its list box of
// every change.
class TListBoxStrings : public TObject {
public:
  explicit TListBoxStrings(TListBox* Owner) : FOwner(Owner) {}
  int32_t GetCount() const { return FList.GetCount(); }
  const std::string& Get(int32_t Index) const { return FList.Get(Index); }
  const std::string& operator[](int32_t Index) const { return FList.Get(Index); }
  void Put(int32_t Index, const std::string& S);
  TObject* GetObject(int32_t Index) const { return FList.GetObject(Index); }
  void PutObject(int32_t Index, TObject* Obj) { FList.PutObject(Index, Obj); }
  int32_t Add(const std::string& S) { return AddObject(S, nullptr); }
  int32_t AddObject(const std::string& S, TObject* Obj);
  void Insert(int32_t Index, const std::string& S);
  void Delete(int32_t Index);
  void Clear();
  void Move(int32_t CurIndex, int32_t NewIndex);
  void Exchange(int32_t Index1, int32_t Index2);
  int32_t IndexOf(std::string_view S) const { return FList.IndexOf(S); }
  void Assign(const TStringList& Source);
  std::string GetText() const { return FList.GetText(); }
  void SetText(std::string_view Text);
  bool GetSorted() const { return FList.GetSorted(); }
  void SetSorted(bool Value);
  // Changes between BeginUpdate and the last EndUpdate reach the view once.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  const TStringList& GetList() const { return FList; }

private:
  void Changed();
  TListBox* FOwner;
  TStringList FList;
  int32_t FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

enum TListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };

// A list box on a framework table: one row per string. The selection is
// kept here as well as in the view (read without a view; the view's
// changes by the user come back through its row events). The user's
// selection changes raise OnClick; the program's do not.
class TListBox : public TCustomTableControl {
public:
  explicit TListBox(TComponent* Owner = nullptr);
  ~TListBox() override;

  TListBoxStrings& GetItems() { return FItems; }
  void SetItems(const TStringList& Value) { FItems.Assign(Value); }
  int32_t GetCount() const { return FItems.GetCount(); }
  void Clear() { FItems.Clear(); }
  void AddItem(const std::string& Item, TObject* Object) { FItems.AddObject(Item, Object); }
  bool GetSorted() const { return FItems.GetSorted(); }
  void SetSorted(bool Value) { FItems.SetSorted(Value); }

  TListBoxStyle GetStyle() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  // The row height; 0 before it was set (the view's own).
  int32_t GetItemHeight() const;
  void SetItemHeight(int32_t Value);
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);

  // The selected item (the first of several); -1 for none. An index out of
  // range selects nothing.
  int32_t GetItemIndex() const;
  void SetItemIndex(int32_t Value);
  // EListError "List index out of bounds (%d)" outside the items.
  bool GetSelected(int32_t Index) const;
  void SetSelected(int32_t Index, bool Value);
  int32_t GetSelCount() const;
  void ClearSelection();
  void SelectAll();

  // The first row shown; setting it scrolls that row to the top.
  int32_t GetTopIndex() const;
  void SetTopIndex(int32_t Value);
  // The item at P (client coordinates); with Existing false a point below
  // the last item answers the item count, else -1.
  int32_t ItemAtPos(const TPoint& P, bool Existing) const;
  // The item's rectangle in the table's document coordinates (empty
  // without a view).
  TRect ItemRect(int32_t Index) const;

  TDrawItemEvent OnDrawItem;

  // The string list's news (TListBoxStrings).
  virtual void ItemsInserted(int32_t Index);
  virtual void ItemsDeleted(int32_t Index);
  virtual void ItemsMoved(int32_t From, int32_t To);
  virtual void ItemsCleared();
  void ItemsChanged(int32_t Row);

protected:
  void TableEvent(TEventData& Event) override;
  void TableAttached() override;
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void WndProc(TMessage& Message) override;
  // Paints item Index (owner-drawn styles): OnDrawItem, or the text on the
  // brush's colour.
  virtual void DrawItem(int32_t Index, const TRect& Rect, TOwnerDrawState State);
  // True when the table's cells are drawn here (1405 answered 1).
  virtual bool IsOwnerDrawn() const { return FStyle == lbOwnerDrawFixed || FStyle == lbOwnerDrawVariable; }
  // The background-erase request, raised when the table paints its
  // background: WParam is the canvas (its device-context handle). The
  // standard handling paints the theme's table background and answers 1;
  // descendants paint over it after calling this.
  virtual void WMEraseBkgnd(TMessage& Message);
  // A selection change the user made, after the selection was taken over.
  virtual void SelectionChanged() { Click(); }
  // Draws the cells' content of a list box's row (default, owner-drawn or
  // not) into the canvas; answers whether it drew.
  virtual bool DrawCell(int32_t Row, const TRect& Rect, TOwnerDrawState State);
  std::vector<uint8_t>& SelectionBits() { return FSelected; }

private:
  void PushSelection();
  TListBoxStrings FItems;
  TListBoxStyle FStyle = lbStandard;
  int32_t FItemHeight = 0;
  bool FMultiSelect = false;
  std::vector<uint8_t> FSelected;  // one flag per item
  int32_t FProgramSelecting = 0;   // the program changes the view's selection
};

// Registers the list box, check list box, list view and tree view classes
// (the class library's start).
void RegisterListsClasses();
