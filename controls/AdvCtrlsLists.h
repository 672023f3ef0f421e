#pragma once
// The control set's list controls: a list box whose owner may veto mouse
// presses, a check list box whose owner may veto a check toggle, a tree view
// that starts class-library drags from its native outline and remembers the
// dragged node, and a list view with a sort indicator of its own and its own
// answers to drags.

#include <cstdint>

#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

using TMouseAllowEvent = TMethod<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y, bool& Allowed)>;

// A left press on the list first asks DoMouseAllow; a refused press is
// swallowed whole: no selection change in the view, no OnMouseDown.
class TAdvListBox : public TListBox {
public:
  explicit TAdvListBox(TComponent* Owner = nullptr);

  // Stored only; a new value sends the colour-changed notification (a
  // repaint): the list box applies no colour of its own.
  bool GetDefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(bool Value);

  TMouseAllowEvent OnMouseAllow;

  void WndProc(TMessage& Message) override;

protected:
  // Runs OnMouseAllow; descendants (the edit list box) extend it.
  virtual void DoMouseAllow(TShiftState Shift, int32_t X, int32_t Y, bool& Allowed);

private:
  bool FDefaultColor = true;
};

// OnClickingCheck is the class library's: a handler that clears AllowClick
// keeps the check as it was.
class TAdvCheckListBox : public TCheckListBox {
public:
  explicit TAdvCheckListBox(TComponent* Owner = nullptr) : TCheckListBox(Owner) {}
};

// The framework's drag start of a row (drag event, phase 0) with DragMode
// dmAutomatic makes the dragged row's node DragNode and begins a
// class-library drag; without a node the native drag is refused (answer 1).
class TAdvTreeView : public TTreeView {
public:
  explicit TAdvTreeView(TComponent* Owner = nullptr) : TTreeView(Owner) {}

  // nullptr once the node was freed.
  TTreeNode* GetDragNode() const;
  // A drag object exists for the drag that runs.
  bool GetDragging() const { return FDragging; }

  void HandleEvent(TEventData& Event) override;
  void DoStartDrag(TDragObject*& DragObject) override;
  void DoEndDrag(TObject* Target, int32_t X, int32_t Y) override;

protected:
  void TableDragEvent(TEventData& Event) override;

private:
  // True when the event was the drag start and is answered.
  bool DragStartEvent(TEventData& Event);
  TTreeNode* FDragNode = nullptr;
  bool FDragging = false;
};

enum TAdvSortOrder : uint8_t { soNone, soAscending, soDescending };

class TAdvListView : public TListView {
public:
  explicit TAdvListView(TComponent* Owner = nullptr) : TListView(Owner) {}

  // In report style the former column's indicator is cleared, the new one
  // shows Order (also when it was the sorted column already); in the other
  // styles only the column is remembered. -1 clears; a column that does not
  // exist is remembered but shows nothing.
  void SetSortColumn(int32_t Column, TAdvSortOrder Order);
  int32_t GetSortColumn() const { return FSortColumn; }
  bool GetDragging() const { return FDragging; }

  // The drag answers of the list view itself: the drag-over handling of
  // OnDragOver (refused without a handler) and OnDragDrop, with the source
  // as the class library hands it (a control drag object's control).
  void DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, int32_t X, int32_t Y) override;
  void DoStartDrag(TDragObject*& DragObject) override;
  void DoEndDrag(TObject* Target, int32_t X, int32_t Y) override;

protected:
  void Resize() override;

private:
  int32_t FSortColumn = -1;
  bool FDragging = false;
};

// Registers the list controls' classes and published additions (the
// control set's module start calls it).
void RegisterAdvCtrlsListsClasses();
