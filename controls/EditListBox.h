#pragma once
// The list of the tool windows and editors whose rows carry small toggle
// buttons and whose items are edited and reordered in place (module
// EditListBox): a gutter on the left with one row of 18 x 18 image buttons
// per item (button i at x 3 + 20 i), a margin strip, the text, dotted
// separators and drop marks. Button states, images and the reordering
// itself come from the owner through events.
//
// One list timer is shared by all edit list boxes: it holds at most one
// pending action, the delayed start of an edit (the double-click time after
// a click on the only selected item) or the automatic scrolling of a drag.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "platform/graphics/Graphics.h"

class TTimer;
class TImageList;

enum TEditListButtonState : uint8_t { lbsChecked, lbsCheckedInactive, lbsUnchecked };
// Where a drop aims in a row: before the item (lpTop), after it (lpBottom),
// onto it (lpCenterTop, lpCenterBottom: the upper or lower half of its
// middle); lpAuto lets the list decide by the drag's direction.
enum TEditListPart : uint8_t { lpTop, lpBottom, lpCenterTop, lpCenterBottom, lpAuto };

// True for lpCenterTop and lpCenterBottom.
bool IsCenterPart(TEditListPart Part);
// lpTop for lpTop and lpCenterTop, lpBottom otherwise.
TEditListPart EdgePart(TEditListPart Part);

using TEditListAdvancedButtonGetEvent = TMethod<void(TObject* Sender, int32_t Item, int32_t Button,
                                                     int32_t& ImageIndex, TEditListButtonState& State)>;
using TEditListButtonGetEvent =
    TMethod<void(TObject* Sender, int32_t Item, int32_t Button, int32_t& ImageIndex, bool& Enabled)>;
using TEditListButtonSetEvent = TMethod<void(TObject* Sender, int32_t Item, int32_t Button, bool Enabled)>;
using TEditListButtonClickEvent =
    TMethod<void(TObject* Sender, int32_t Item, int32_t Button, TShiftState Shift, bool& Handled)>;
using TEditListButtonDrawEvent = TMethod<void(TObject* Sender, int32_t Item, int32_t Button, TCanvas& Canvas,
                                              const TRect& ItemRect, const TRect& ButtonRect, bool& DefaultDraw)>;
using TEditListAdvancedDragEvent = TMethod<void(TObject* Sender, TObject* Source, int32_t Item,
                                                TEditListPart& Part, bool Dropped, bool& Accept)>;
using TEditListDrawMarginEvent =
    TMethod<void(TObject* Sender, int32_t Item, const TRect& R, TOwnerDrawState State)>;
using TEditListDrawSeparatorEvent = TMethod<void(TObject* Sender, int32_t Item, bool& DrawSeparator)>;
using TEditListDrawTextEvent =
    TMethod<void(TObject* Sender, int32_t Item, const TRect& R, TOwnerDrawState State, bool& DefaultDraw)>;
using TEditListEditingEvent = TMethod<void(TObject* Sender, std::string& S, bool& AllowEdit)>;
using TEditListEditedEvent = TMethod<void(TObject* Sender, std::string& S)>;
using TEditListItemMarginEvent = TMethod<void(TObject* Sender, int32_t Item, int32_t& ItemMargin)>;

// The drag object of an edit list box's item drags (freed after the drag),
// the base of the drag objects of the lists that use the edit list box:
// the list's DragCursor while the target accepts, the no-drop cursor
// otherwise.
class TEditListDragObject : public TDragControlObjectEx {
public:
  explicit TEditListDragObject(TControl* Control) : TDragControlObjectEx(Control) {}
};

class TEditListBox : public TAdvListBox {
public:
  explicit TEditListBox(TComponent* Owner = nullptr);
  // Releases the hover timer and a list timer that serves this list.
  ~TEditListBox() override;

  bool GetButtonBevels() const { return FButtonBevels; }
  void SetButtonBevels(bool Value);
  int32_t GetButtonCount() const { return FButtonCount; }
  void SetButtonCount(int32_t Value);
  int32_t GetGutter() const { return FGutter; }
  void SetGutter(int32_t Value);
  bool GetGutterBevel() const { return FGutterBevel; }
  void SetGutterBevel(bool Value);
  TImageList* GetImages() const { return FImages; }
  void SetImages(TImageList* Value);
  int32_t GetItemHeight() const;
  // The class library's item height, marked as set explicitly.
  void SetItemHeight(int32_t Value);
  bool GetItemSeparators() const { return FItemSeparators; }
  void SetItemSeparators(bool Value);
  int32_t GetMargin() const { return FMargin; }
  void SetMargin(int32_t Value);

  // The first row shown. Without a view (no table yet) the list keeps it
  // itself, so that the geometry below holds before the view exists.
  int32_t GetTopIndex() const;
  void SetTopIndex(int32_t Value);

  // The index of the item under the last left press (-1 for none): the
  // item being dragged during the list's own drag.
  int32_t GetPressedItem() const { return FPressedItem; }
  int32_t GetPressedButton() const { return FPressedButton; }
  bool GetEditing() const { return FEditing; }
  TAdvEdit& GetEditor() { return *FEditor; }
  int32_t GetDropTarget() const { return FDropTarget; }
  TEditListPart GetDropPart() const { return FDropPart; }
  int32_t GetHotItem() const { return FHotItem; }
  int32_t GetHotButton() const { return FHotButton; }

  // Geometry in client coordinates: an item's rectangle (the full width),
  // the existing item at P (-1 for none), the button of Item at P (-1 when
  // P is right of the gutter or on no button).
  TRect ItemClientRect(int32_t Item) const;
  int32_t ItemAt(const TPoint& P) const;
  int32_t ButtonAt(const TPoint& P, int32_t Item) const;
  // Where a drop at P aims: the existing item and the part by quarters of
  // its height. Above the first quarter of the first row with items
  // present: item 0, lpTop; over no item: -1, lpBottom.
  void DropPoint(const TPoint& P, int32_t& Item, TEditListPart& Part) const;

  int32_t GetItemMargin(int32_t Item);
  void InvalidateMargin(int32_t Item);
  void InvalidateButtons(int32_t Item);
  void SetDropTarget(int32_t Value);
  void SetDropPart(TEditListPart Value);

  // In-place editing of the selected item (nothing without one, or while
  // editing); EndEdit applies a non-empty text, CancelEdit drops it.
  void BeginEdit();
  void EndEdit();
  void CancelEdit();

  // The class library's scaling, then ItemHeight (when set explicitly or
  // not loading) and Gutter by M / D.
  void ChangeScale(int32_t M, int32_t D);

  void WndProc(TMessage& Message) override;
  void HandleEvent(TEventData& Event) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, int32_t X, int32_t Y) override;
  void DoStartDrag(TDragObject*& DragObject) override;
  void DoEndDrag(TObject* Target, int32_t X, int32_t Y) override;
  void SetParent(TWinControl* Value) override;

  TEditListAdvancedButtonGetEvent OnAdvancedButtonGet;
  TEditListButtonGetEvent OnButtonGet;
  TEditListButtonSetEvent OnButtonSet;
  TEditListButtonClickEvent OnButtonClick;
  TNotifyEvent OnButtonBeginUpdate;
  TNotifyEvent OnButtonEndUpdate;
  TEditListButtonDrawEvent OnButtonDraw;
  TEditListAdvancedDragEvent OnAdvancedDrag;
  TNotifyEvent OnDrawBackground;
  TEditListDrawMarginEvent OnDrawMargin;
  TEditListDrawSeparatorEvent OnDrawSeparator;
  TEditListDrawTextEvent OnDrawText;
  TEditListEditingEvent OnEditing;
  TEditListEditedEvent OnEdited;
  TEditListItemMarginEvent OnGetItemMargin;
  TNotifyEvent OnScroll;

  // The buttons' protocol (virtual: the owners' lists extend it).
  virtual void GetButtonState(int32_t Item, int32_t Button, int32_t& ImageIndex, TEditListButtonState& State);
  virtual void DoButtonBeginUpdate();
  // Without Shift the button toggles; with Shift it becomes the only one on
  // (or, when it was that already, every item's is switched on), all inside
  // one begin/end bracket.
  virtual void DoButtonClick(int32_t Item, int32_t Button, TShiftState Shift);
  virtual void DoButtonDraw(int32_t Item, int32_t Button, TCanvas& Canvas, const TRect& ItemRect,
                            const TRect& ButtonRect, bool& DefaultDraw);
  virtual void DoButtonEndUpdate();
  virtual void DoButtonGet(int32_t Item, int32_t Button, int32_t& ImageIndex, bool& Enabled);
  virtual void DoButtonSet(int32_t Item, int32_t Button, bool Enabled);

protected:
  void TableDragEvent(TEventData& Event) override;
  using TAdvListBox::DrawItem;
  // The class library's owner draw of item Index: the buttons, margin, text
  // and drop mark.
  void DrawItem(int32_t Index, const TRect& Rect, TOwnerDrawState State) override;
  virtual void DrawGutter();
  // The button column and the gutter's separator of one item.
  virtual void DrawItem(int32_t Index, const TRect& Rect, bool DrawSeparator);
  virtual void DrawDropMark(int32_t Index, const TRect& Rect);
  virtual void DrawMargin(int32_t Index, int32_t Margin, const TRect& Rect, TOwnerDrawState State);
  virtual void DrawText(int32_t Index, int32_t Margin, const TRect& Rect, TOwnerDrawState State, bool DrawSeparator);
  void DoMouseAllow(TShiftState Shift, int32_t X, int32_t Y, bool& Allowed) override;
  void WMEraseBkgnd(TMessage& Message) override;
  void Resize() override;
  // Whether the list has the keyboard focus, and taking it (only when its
  // window exists): the edit on release needs the focus.
  virtual bool ListHasFocus() const { return Focused(); }
  virtual void TakeFocus();
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  // True when Event is the platform's request to start a drag of the list's
  // view, which is refused: the list begins its own drags, in the class
  // library, from its press and threshold (MoveAfterPress); a platform drag
  // beside it would take the pointer from that drag and drop nothing.
  static bool RefusePlatformDrag(TEventData& Event);

  // true: the press was taken here and goes no further.
  bool LeftPress(TShiftState Shift, const TPoint& P);
  // true: the class library's release handling does not run.
  bool LeftRelease(const TPoint& P);
  void RightRelease(TShiftState Shift, const TPoint& P);
  void MoveAfterPress(TShiftState Shift, const TPoint& P);
  void HoverUpdate(const TPoint& P);
  void HoverTick(TObject* Sender);
  void EditTick(TObject* Sender);
  void ScrollTick(TObject* Sender);
  void StartListTimer(uint32_t Interval, void (TEditListBox::*Tick)(TObject*));
  void AutoScroll(const TPoint& P);
  // The pressed item of the list's own drag, -1 for a drag from outside.
  int32_t DragPressedItem() const;
  bool OwnDrag() const;
  void EditorKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void EditorChange(TObject* Sender);
  void EditorExit(TObject* Sender);
  void SizeEditor();
  void InvalidateRow(int32_t Item, int32_t Left, int32_t Right);
  void DropMarkInvalidate();
  void PaintDotted(TCanvas& Canvas, const TRect& R);

  // Owned (a component of the list), placed over the list as a sibling.
  TAdvEdit* FEditor = nullptr;
  bool FEditing = false;
  std::unique_ptr<TBitmap> FItemBitmap;
  std::unique_ptr<TBitmap> FDisabledBitmap;
  int32_t FPressedItem = -1;
  int32_t FPressedButton = -1;
  TPoint FPressPoint;
  bool FPressed = false;
  bool FEditOnRelease = false;
  bool FDeferredSelect = false;
  int32_t FDropTarget = -1;
  TEditListPart FDropPart = lpTop;
  int32_t FHotItem = -1;
  int32_t FHotButton = -1;
  bool FItemHeightSet = false;
  bool FButtonBevels = true;
  int32_t FButtonCount = 0;
  int32_t FGutter = 0;
  bool FGutterBevel = true;
  TImageList* FImages = nullptr;
  bool FItemSeparators = false;
  int32_t FMargin = 0;
  int32_t FOwnTopIndex = 0;
  bool FOwnDrag = false;
};

// The shared list timer (nullptr while no action is pending), for tests.
TTimer* EditListTimer();

// Registers the module's class.
void RegisterEditListBoxClasses();
