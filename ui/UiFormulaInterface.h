#pragma once
// The formula parameter panel (module UiFormulaInterface): a scrolling panel
// that shows the parameters of one formula slot, or of several slots that
// hold the same formula (one per selected layer), one row per parameter, and
// edits all of them at once.
//
// Only rows that intersect the visible area have editors: an editor is made
// for a row that comes into view, kept (by the identity of its parameter)
// while its row stays in view, and freed by the first layout pass that does
// not place it. A change of layout is requested by posting a message to the
// panel itself, so that many requests made while one event is handled cost
// one pass. Without a window (no display) nothing is posted: the owner, or a
// test, runs DoLayout itself.
//
// The editors by parameter kind are declared in ui/UiFormulaInterfaceEditors.h
// (the same module). Main thread only.

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "controls/AdvCtrlsPanels.h"
#include "platform/vcl/Menus.h"
#include "ui/UiAnimAdapters.h"

class IPreviewContext;
class TAbstractFormula;
class TAdvImageList;
class TAdvLabel;
class TAdvSpeedButton;
class TAdvSplitter;
class TFormulaInterface;
class TParam;
class TParamInterface;
class TParamList;

// Formula slots, not owned.
class TFormulaRefList {
public:
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TAbstractFormula* GetItem(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)); }
  void Add(TAbstractFormula* Item) { FItems.push_back(Item); }
  void Clear() { FItems.clear(); }
  // The same count and the same slot at every index.
  bool SameItems(const TFormulaRefList& Other) const { return FItems == Other.FItems; }

private:
  std::vector<TAbstractFormula*> FItems;
};

// A class of editors, the class reference of the design: its maker, its
// fixed row height (-1: it depends on the content) and the test whether an
// editor is of the class or of one derived from it. One record per class
// (ParamInterfaceClass<T>()), compared by identity.
struct TParamInterfaceClass {
  const std::type_info* Type;
  TParamInterface* (*Create)(TFormulaInterface* Panel);
  int32_t (*RowHeight)(TFormulaInterface* Panel);
  bool (*IsInstance)(const TParamInterface* Editor);
};

template <class T>
const TParamInterfaceClass* ParamInterfaceClass() {
  static const TParamInterfaceClass Class = {
      &typeid(T),
      [](TFormulaInterface* Panel) -> TParamInterface* { return T::template Make<T>(Panel); },
      &T::RowHeight,
      [](const TParamInterface* Editor) { return dynamic_cast<const T*>(Editor) != nullptr; },
  };
  return &Class;
}

// The editor of one row: the parameters at one place of every slot's list
// (index 0 the active layer's), the row's controls and their adapter.
class TParamInterface : public TComponent, public ISetToDefaultListener {
public:
  ~TParamInterface() override;

  // Constructs T with the panel as owner, then CreateControls (the virtual
  // constructor of the design: C++ does not dispatch from a constructor).
  template <class T>
  static TParamInterface* Make(TFormulaInterface* Panel) {
    auto* Editor = new T(Panel);
    try {
      Editor->CreateControls();
    } catch (...) {
      delete Editor;
      throw;
    }
    return Editor;
  }

  // The virtual operations, in the design's order (the constructor is Make).
  virtual int32_t TabStopCount() { return 1; }
  virtual void CreateControls() = 0;
  virtual int32_t GetHeight();
  // The base places only the fold button's image and hint.
  virtual void SetPosition(int32_t Top, int32_t TabOrder);
  // The base takes Params[0 .. High] and Indent and ends any iteration.
  virtual void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent);

  // Params[Cursor] during an iteration, else Params[0]; nullptr without
  // parameters.
  TParam* Current() const;
  // Advances the iteration; its first step begins an update of the adapter
  // and its end (false, Cursor -1) ends it, so that a loop over Next that
  // adds every parameter's value is one update.
  bool Next();
  // aoForceDisabled for a disabled parameter, aoModifiedParameterValue for
  // one that is not at its default.
  TAdapterOptions ValueFlags() const;
  // Stores the adapter and makes the editor its set-to-default listener.
  void BindAdapter(std::shared_ptr<IAnimationAdapter> Adapter);
  // Every parameter of the row back to its default, in one document update
  // without caption (closed also when a parameter raises).
  void SetToDefault() override;

  // The row's geometry, from the panel.
  int32_t LabelLeft() const { return 4 + FIndent; }
  int32_t ValueLeft() const;
  int32_t ValueWidth() const;
  int32_t LabelWidth() const { return ValueLeft() - LabelLeft() - 11; }

  TFormulaInterface* GetPanel() const { return FPanel; }
  TAdvSpeedButton* GetFoldButton() const { return FFoldButton; }
  int32_t GetIndent() const { return FIndent; }
  const std::vector<TParam*>& GetParams() const { return FParams; }
  IAnimationAdapter* GetAdapter() const { return FAdapter.get(); }

  void FoldButtonClick(TObject* Sender);

protected:
  explicit TParamInterface(TFormulaInterface* Panel);

  // A label of the editor on the panel, clipped with an ellipsis, hints shown.
  TAdvLabel* CreateLabel();
  // Left, width, visibility, hint (the caption) and help text (the hint) of
  // the current parameter.
  void PlaceLabel(TAdvLabel* Label);
  // A 26 x 22 button of the editor with the main window's menu images.
  TAdvSpeedButton* CreateButton();
  // The 16 x 16 fold button with the heading arrows and the heading menu.
  void CreateFoldButton();
  // Arrow down and "Hide <caption>|" while any parameter is expanded, else
  // arrow right and "Show <caption>|".
  void UpdateFoldButton();

private:
  TAdvSpeedButton* FFoldButton = nullptr;
  TFormulaInterface* FPanel;
  int32_t FIndent = 0;
  int32_t FCursor = -1;
  std::vector<TParam*> FParams;
  std::shared_ptr<IAnimationAdapter> FAdapter;
};

// One guide line of an expanded plug-in, in content coordinates (client
// coordinates plus the scroll position at the time of the pass).
struct TGuideLine {
  int32_t X = 0;
  int32_t Y1 = 0;
  int32_t Y2 = 0;
  bool operator==(const TGuideLine&) const = default;
};

// The layout modes of a request: values (every editor reads its parameters
// again) outranks layout (positions only).
enum : uint8_t { umNone = 0, umValues = 1, umLayout = 2 };

class TFormulaInterface : public TAdvGroup {
public:
  explicit TFormulaInterface(TComponent* Owner);
  ~TFormulaInterface() override;

  // A copy of List (nullptr: none), then a values request.
  void SetFormulas(const TFormulaRefList* List);
  const TFormulaRefList& GetFormulas() const { return FFormulas; }
  // Anchor: the parameter whose fold button was clicked, else nullptr. A
  // pending values request is never lowered to a layout request.
  void RequestLayout(uint8_t Mode, TParam* Anchor);
  // A layout request, except while the eyedropper is starting.
  void ViewChanged();
  // One layout pass; a pass never runs inside another.
  void DoLayout();
  // The expanded flag of every heading and plug-in of every slot (plug-ins'
  // own lists too), then a pass at once.
  void SetAllExpanded(bool Expanded);

  // The owner's preview context; plug-in browsing previews each candidate
  // class in place of the parameter with it. None: no previews.
  void SetPreviewContext(std::shared_ptr<IPreviewContext> Value) { FPreviewContext = std::move(Value); }
  const std::shared_ptr<IPreviewContext>& GetPreviewContext() const { return FPreviewContext; }
  TAdvSplitter* GetSplitter() const { return FSplitter; }
  // The editors in row order of the last pass.
  int32_t GetInterfaceCount() const { return static_cast<int32_t>(FInterfaces.size()); }
  TParamInterface* GetInterface(int32_t Index) const { return FInterfaces.at(static_cast<size_t>(Index)).get(); }
  uint8_t GetUpdateMode() const { return FUpdateMode; }
  TParam* GetAnchorParam() const { return FAnchorParam; }
  bool GetBusy() const { return FBusy; }
  int32_t GetCurrentTop() const { return FCurrentTop; }
  int32_t GetLineCount() const { return FLineCount; }
  const TGuideLine& GetLine(int32_t Index) const { return FLines.at(static_cast<size_t>(Index)); }

  // The splitter's handlers: a drag stores the label column's width, a
  // double click restores the default (124, stored as 0).
  void SplitterMoved(TObject* Sender);
  void SplitterDblClick(TObject* Sender);

  // WM_APP runs a pass; WM_APP + 1 runs and frees the loader in LParam;
  // WM_VSCROLL lays out after the inherited handling.
  void WndProc(TMessage& Message) override;
  // UpdateScrollBar alone sets the range.
  void UpdateScrollRange() override {}

protected:
  void Resize() override;
  // The inherited paint, then the guide lines.
  void Paint() override;
  // The parameter lists of the slots, in slot order.
  virtual std::vector<TParamList*> SlotParamLists() const;

private:
  void LayoutParams(const std::vector<TParamList*>& Lists, int32_t Indent);
  void LayoutClassParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent);
  TParamInterface* FindInterface(const TParamInterfaceClass* Class, TParam* Param);
  TParamInterface* CreateInterface(const TParamInterfaceClass* Class);
  void AddGuideLine(int32_t X, int32_t Y1, int32_t Y2);
  void UpdateScrollBar();

  int32_t FLineCount = 0;
  std::vector<TGuideLine> FLines;
  bool FLinesChanged = false;
  std::vector<std::unique_ptr<TParamInterface>> FInterfaces;
  TParam* FAnchorParam = nullptr;
  TFormulaRefList FFormulas;
  bool FBusy = false;
  std::shared_ptr<IPreviewContext> FPreviewContext;
  TAdvSplitter* FSplitter = nullptr;
  int32_t FNextIndex = 0;
  int32_t FCurrentTop = 0;
  int32_t FScrollAdjust = 0;
  int32_t FTabIndex = 0;
  uint8_t FUpdateMode = umNone;
};

// The editor class for a parameter, by its kind.
const TParamInterfaceClass* GetParamInterfaceClass(TParam* Param);
// Whether any of Params[0 .. High] (headings or plug-ins) is expanded.
bool AnyExpanded(const std::vector<TParam*>& Params, int32_t High);
// For the plug-ins Params[0 .. High]: whether the class of any of them has a
// file name or class name other than Params[0]'s, without case; false for
// High 0.
bool ClassParamsDiffer(const std::vector<TParam*>& Params, int32_t High);

// The heading pop-up menu ("Collapse All", "Expand All") of fold buttons and
// heading captions: a click expands or collapses everything on the panel of
// the editor whose control the menu popped up on.
class THeadingPopupMenuHandler : public TComponent {
public:
  explicit THeadingPopupMenuHandler(TComponent* Owner);
  TPopupMenu* GetMenu() const { return FMenu; }
  void CollapseAllClick(TObject* Sender);
  void ExpandAllClick(TObject* Sender);

private:
  void SetAllExpanded(bool Expanded);
  TPopupMenu* FMenu;
};

// The module's state, made by StartFormulaInterface (the "HeadingArrows"
// images, 8 x 8, transparent $C0C0C0, and the heading menu handler) and
// freed by EndFormulaInterface, which also frees the plug-in and image
// pop-up handlers when they were made. Later starts do nothing until the end.
void StartFormulaInterface();
void EndFormulaInterface();
// nullptr outside the module's life.
TAdvImageList* GetHeadingArrows();
THeadingPopupMenuHandler* GetHeadingPopupMenuHandler();
