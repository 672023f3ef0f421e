/*
 * Puts into a bar the editor that fits the rows and keys selected in a timeline view, and carries
 * the user's input back to them. TTimelineBar::Update gathers the selection into two lists,
 * settles on one editor class for the whole of it, then lets the editor load its adapters from
 * those lists. Frames, curves and the exponential option come back through TTimelineEditor::Apply,
 * while key values go through adapters that hold the value objects themselves. The lists hold
 * plain pointers into the view's data, so the bar has to be updated again whenever rows or keys go
 * away.
 */
#include "ui/UiTimelineCtrls.h"

#include <climits>
#include <string>
#include <utility>

#include "animation/AnimGeneral.h"
#include "general/GenValues.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "ui/FormColor.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"

namespace {

// Every control stands 4 pixels below the bar's top, 19 high; labels 7
// below, 14 high.
constexpr int32_t TimelineCtrlsTop = 4;
constexpr int32_t TimelineCtrlsHeight = 19;
constexpr int32_t TimelineCtrlsLabelTop = 7;
constexpr int32_t TimelineCtrlsLabelHeight = 14;
constexpr int32_t TimelineCtrlsUpDownWidth = 12;
// As high as a curve picture at its unscaled size of 16, so the picture fills the item without a
// margin.
constexpr int32_t TimelineCtrlsCurveItemHeight = 16;
// Between a value control and the curve boxes, and the out-curve box from
// the bar's right edge.
constexpr int32_t TimelineCtrlsGap = 8;
constexpr int32_t TimelineCtrlsRightMargin = 4;
// After the value control in the tab order.
constexpr int32_t TimelineCtrlsOutCurveTabOrder = 1000;
// Frames as far as 32 bits go both ways (the negative end one short, so
// that a frame's negation is a frame too).
constexpr int32_t TimelineCtrlsFrameMin = -INT32_MAX;
constexpr int32_t TimelineCtrlsFrameMax = INT32_MAX;

// The range is cast across to the animated object behind it. The answer is null for a null node,
// for a node without a range, and for a range that is not itself an animated object.
IAnimatedObject* TimelineCtrlsValueOf(TTimelineNode* Node) {
  return Node != nullptr ? dynamic_cast<IAnimatedObject*>(Node->GetRange()) : nullptr;
}

// Two missing lists count as equal, a missing one and a present one do not. Order matters, since
// items are compared index by index.
bool TimelineCtrlsSameNames(const TStringList* A, const TStringList* B) {
  if (A == nullptr || B == nullptr) return A == B;
  if (A->GetCount() != B->GetCount()) return false;
  for (int32_t I = 0; I < A->GetCount(); ++I)
    if (A->Get(I) != B->Get(I)) return false;
  return true;
}

TAdvImageList* TimelineCtrlsCurves = nullptr;
// Stays true after EndTimelineCtrls, so a later start loads the pictures again without registering
// the finalization twice.
bool TimelineCtrlsFinalizationAdded = false;

}  // namespace

// Has to run before a curve box is painted, otherwise CurveDrawItem finds no pictures and draws
// only the background. A repeated call keeps the list already loaded.
void StartTimelineCtrls() {
  if (TimelineCtrlsCurves != nullptr) return;
  // Made without an owner, so EndTimelineCtrls is what frees it.
  TimelineCtrlsCurves = TAdvImageList::CreateFromResource(nullptr, 16, 16, nullptr, "TimelineCurves", 0xFFFFFF);
  if (!TimelineCtrlsFinalizationAdded) {
    TimelineCtrlsFinalizationAdded = true;
    AddModuleFinalization(&EndTimelineCtrls);
  }
}

// The pointer is cleared before the list is deleted, so a second call deletes null, which does
// nothing, and a later start can load the list again.
void EndTimelineCtrls() { delete std::exchange(TimelineCtrlsCurves, nullptr); }

TAdvImageList* GetTimelineCurveImages() { return TimelineCtrlsCurves; }

// Chooses by the interfaces the row's value implements. Node must not be null. The range editor is
// the answer for a row not selected by keys, for a row without an animated value, and for a value
// of no known kind.
const TTimelineEditorClass* TimelineEditorClassFor(TTimelineNode* Node) {
  IAnimatedObject* Value = TimelineCtrlsValueOf(Node);
  if (Node->GetSelection() != tsKeys || Value == nullptr) return TimelineEditorClass<TTimelineRangeEditor>();
  if (dynamic_cast<IOrdinalValue*>(Value) != nullptr) {
    // Names are asked for before the boolean test, so an ordinal that has both gets the list of
    // names and not the check box.
    if (Node->GetEnumNames() != nullptr) return TimelineEditorClass<TTimelineEnumEditor>();
    if (Node->IsBoolean()) return TimelineEditorClass<TTimelineBoolEditor>();
    return TimelineEditorClass<TTimelineIntEditor>();
  }
  if (dynamic_cast<IFloatValue*>(Value) != nullptr) return TimelineEditorClass<TTimelineFloatEditor>();
  if (dynamic_cast<IComplexValue*>(Value) != nullptr) return TimelineEditorClass<TTimelineComplexEditor>();
  if (dynamic_cast<IColorValue*>(Value) != nullptr) return TimelineEditorClass<TTimelineColorEditor>();
  return TimelineEditorClass<TTimelineRangeEditor>();
}

// --- bar

TTimelineBar::TTimelineBar(TComponent* Owner) : TCustomControl(Owner) {}

// The editor's controls are children of this bar, so they are destroyed here, while the bar's own
// members and bases are still whole.
TTimelineBar::~TTimelineBar() { FEditor.reset(); }

// Goes once through the rows and narrows the editor class as it goes. An integer row followed by a
// float row gives the key-only editor with the keys of both; a whole row after them turns that
// into the range editor and drops the keys. Once the class is the range editor it stays so, and
// once key-only it can only become the range editor.
void TTimelineBar::Update(TTimelineView& View) {
  FSelectedKeys.clear();
  FSelectedNodes.clear();
  const TTimelineEditorClass* Range = TimelineEditorClass<TTimelineRangeEditor>();
  const TTimelineEditorClass* Class = nullptr;
  for (int32_t I = 0; I < View.GetRowCount(); ++I) {
    TTimelineNode* Node = View.GetRow(I);
    if (Node == nullptr || Node->GetSelection() == UiTimelineTree::tsNone) continue;
    // Rows selected by keys enter this list too, so when the range editor wins it edits their
    // ranges as well.
    FSelectedNodes.push_back(Node);
    const TTimelineEditorClass* Next = TimelineEditorClassFor(Node);
    if (Class == nullptr) {
      Class = Next;
    } else if (Next != Class && Class != Range) {
      // A whole row wins; keys of different kinds share frame and curves.
      if (Next == Range) {
        Class = Next;
        // The range editor works on nodes, so keys gathered from earlier rows must not stay
        // behind. Later rows add none, because the test below looks at the class.
        FSelectedKeys.clear();
      } else {
        Class = TimelineEditorClass<TTimelineKeyOnlyEditor>();
      }
    }
    IAnimatedObject* Value = TimelineCtrlsValueOf(Node);
    if (Class != Range && Node->GetSelection() == tsKeys && Value != nullptr)
      for (int32_t K = 0; K < Value->GetKeyCount(); ++K)
        if (Node->IsKeySelected(K)) FSelectedKeys.push_back(Value->GetKey(K));
  }
  // Rows can all be enumerations and still have different names, and one combo box cannot serve
  // them. The first list stands for the rest, and a single mismatch leaves only frame and curves
  // to edit; the gathered keys stay valid for that.
  if (Class == TimelineEditorClass<TTimelineEnumEditor>())
    for (TTimelineNode* Node : FSelectedNodes)
      if (!TimelineCtrlsSameNames(Node->GetEnumNames(), FSelectedNodes.front()->GetEnumNames())) {
        Class = TimelineEditorClass<TTimelineKeyOnlyEditor>();
        break;
      }
  // Editors are replaced only when the class changes: the controls keep
  // their focus and state across selections of the same kind.
  if (Class == nullptr ? FEditor != nullptr : FEditor == nullptr || typeid(*FEditor) != Class->Type) {
    // The old editor goes before the new one is made, so that the controls of two editors never
    // stand in the bar together. With nothing selected, Class is null and the bar stays empty.
    FEditor.reset();
    if (Class != nullptr) FEditor = Class->Create(this);
  }
  // Needed for a kept editor too: its class is the same, but the nodes and keys behind it have
  // changed.
  UpdateEditor();
}

// Names TWinControl outright, so an override in TCustomControl would be passed over.
OVHandle TTimelineBar::CreateNativeView(const CGRect& Bounds) { return TWinControl::CreateNativeView(Bounds); }

void TTimelineBar::UpdateEditor() {
  if (FEditor != nullptr) FEditor->Update();
}

void TTimelineBar::Resize() {
  TCustomControl::Resize();
  // There is no editor while nothing is selected.
  if (FEditor != nullptr) FEditor->Layout();
}

// --- editors

TTimelineEditor::TTimelineEditor(TTimelineBar* Bar) : TComponent(nullptr), FBar(Bar) { NewAdapterGroup(FAdapters); }

// The group goes before the controls (freed by the inherited destructor):
// controls hold their adapters counted.
TTimelineEditor::~TTimelineEditor() { FAdapters.reset(); }

// Empty defaults, so that Update and Apply can walk both lists for any editor. The range editor
// overrides the node pair and the key editors the key pair.
void TTimelineEditor::ApplyToKey(IAnimationOrdinalDirectAdapter*, IAnimationKey*, int32_t) {}
void TTimelineEditor::ApplyToNode(IAnimationOrdinalDirectAdapter*, TTimelineNode*, int32_t) {}
void TTimelineEditor::UpdateFromKey(IAnimationKey*) {}
void TTimelineEditor::UpdateFromNode(TTimelineNode*) {}

// Loads the values of the whole selection between one begin and one end of the adapter group.
// Overrides call this first and then adjust what depends on the loaded controls.
void TTimelineEditor::Update() {
  FAdapters->BeginUpdate();
  try {
    for (TTimelineNode* Node : FBar->FSelectedNodes) UpdateFromNode(Node);
    for (IAnimationKey* Key : FBar->FSelectedKeys) UpdateFromKey(Key);
  } catch (...) {
    // The group must not stay in its updating state when a node or key throws, so the end is
    // called here as well before the exception goes on.
    FAdapters->EndUpdate();
    throw;
  }
  FAdapters->EndUpdate();
}

// Positions and sizes in this code are unscaled pixels and pass through here once. What a control
// reports, such as GetWidth, is already scaled and must not be passed in again.
int32_t TTimelineEditor::Scaled(int32_t Value) const { return ScaleDpiValue(Value, FBar); }

template <class T>
T* TTimelineEditor::CreateControl(int32_t Left, int32_t Width) {
  // The editor owns the control and so frees it, while the bar is the parent it is shown in. Left
  // and Width are given unscaled.
  auto* Control = new T(this);
  Control->SetParent(FBar);
  Control->SetBounds(Scaled(Left), Scaled(TimelineCtrlsTop), Scaled(Width), Scaled(TimelineCtrlsHeight));
  return Control;
}

TAdvLabel* TTimelineEditor::CreateLabel(int32_t Left, int32_t Width, const std::string& Caption,
                                        TWinControl* FocusControl) {
  auto* Label = new TAdvLabel(this);
  Label->SetParent(FBar);
  Label->SetBounds(Scaled(Left), Scaled(TimelineCtrlsLabelTop), Scaled(Width), Scaled(TimelineCtrlsLabelHeight));
  Label->SetCaption(Caption);
  // May be null: the key editors make their value label before the control it belongs to and set
  // the focus control later.
  Label->SetFocusControl(FocusControl);
  return Label;
}

TUpDown* TTimelineEditor::CreateUpDown(TAnimationEdit* Edit) {
  auto* UpDown = new TUpDown(this);
  UpDown->SetParent(FBar);
  UpDown->SetMin(-32768);
  UpDown->SetMax(32767);
  // A separator, as in 1,000, would make text that TryStrToInt in UpdateUpDown does not accept.
  UpDown->SetThousands(false);
  UpDown->SetAssociate(Edit);
  // Right beside its edit, as high.
  UpDown->SetBounds(Edit->GetLeft() + Edit->GetWidth(), Edit->GetTop(), Scaled(TimelineCtrlsUpDownWidth),
                    Edit->GetHeight());
  UpDown->OnClick = TUDClickEvent(this, &TTimelineEditor::UpDownClick);
  return UpDown;
}

void TTimelineEditor::UpDownClick(TObject* Sender, TUDBtnType) {
  // The up-down has put its new number into the edit: that is input.
  auto* UpDown = static_cast<TUpDown*>(Sender);
  if (auto* Edit = dynamic_cast<TAnimationEdit*>(UpDown->GetAssociate())) Edit->DoInput();
}

TAnimationComboBox* TTimelineEditor::CreateCurveCombo(int32_t Left, int32_t Width, int32_t FirstImage) {
  auto* Box = CreateControl<TAnimationComboBox>(Left, Width);
  // The pictures are drawn as the items come: the handler first.
  Box->SetTag(FirstImage);
  Box->OnDrawItem = TDrawItemEvent(this, &TTimelineEditor::CurveDrawItem);
  Box->SetStyle(csOwnerDrawFixed);
  Box->SetItemHeight(Scaled(TimelineCtrlsCurveItemHeight));
  // acStep, acLinear, acSmooth: drawn as pictures, no text.
  for (int32_t I = acStep; I <= acSmooth; ++I) Box->GetItems().Add("");
  return Box;
}

void TTimelineEditor::CurveDrawItem(TWinControl* Control, int32_t Index, const TRect& Rect, TOwnerDrawState) {
  TAdvImageList* Images = GetTimelineCurveImages();
  auto* Box = static_cast<TAnimationComboBox*>(Control);
  TCanvas& Canvas = Box->GetCanvas();
  Canvas.FillRect(Rect);
  // The background is painted before this test, so a box without pictures or without a chosen item
  // still clears its old contents.
  if (Images == nullptr || Index < 0) return;
  // The box's tag: where its three pictures start (the out-curve ones
  // follow the in-curve ones).
  const int32_t Image = static_cast<int32_t>(Box->GetTag()) + Index;
  // For the out-curve box the tag is 3, so its item 1 shows picture 4. The picture is centred in
  // height: in an item 24 high, a picture of 16 starts (24 - 16) / 2 = 4 pixels down.
  Images->Draw(Canvas, Rect.Left, Rect.Top + (Rect.Bottom - Rect.Top - Images->GetHeight()) / 2, Image);
}

// Brings the up-down in line with its edit, so that the next click steps from the number shown. It
// reads the edit's state and text and therefore belongs after the adapters' update.
void TTimelineEditor::UpdateUpDown(TUpDown* UpDown, TAnimationEdit* Edit) {
  UpDown->SetEnabled(Edit->GetEnabled());
  int32_t Value = 0;
  // Text that is not a whole number, the empty text included, leaves the position as it was.
  if (TryStrToInt(Edit->GetText(), Value)) UpDown->SetPosition(Value);
}

std::shared_ptr<IAnimationOrdinalDirectAdapter> TTimelineEditor::NewDirectAdapter(IAnimationScalarControl* Control,
                                                                                  TControl* Companion, int32_t Min,
                                                                                  int32_t Max) {
  std::shared_ptr<IAnimationOrdinalDirectAdapter> Adapter;
  // The adapters made here all report to the same Apply. It passes the adapter along, and
  // ApplyToNode and ApplyToKey compare that pointer to learn which control was used.
  NewOrdinalDirectAdapter(Adapter, Control, Companion, TAnimationOrdinalDirectCallback(this, &TTimelineEditor::Apply),
                          Min, Max);
  return Adapter;
}

// Writes one input value to the whole selection between the bar's two optional events. When a node
// or key throws, the end event is still raised before the exception goes on, so a begun update is
// also closed.
void TTimelineEditor::Apply(IAnimationOrdinalDirectAdapter* Adapter, int32_t Value) {
  if (FBar->OnBeginUpdate) FBar->OnBeginUpdate(FBar);
  try {
    // Copies: the bar's owner may update it (and so the lists) as the
    // document changes.
    const std::vector<TTimelineNode*> Nodes = FBar->FSelectedNodes;
    // Only the pointers are copied. The nodes and keys themselves have to live until both loops
    // are done.
    const std::vector<IAnimationKey*> Keys = FBar->FSelectedKeys;
    for (TTimelineNode* Node : Nodes) ApplyToNode(Adapter, Node, Value);
    for (IAnimationKey* Key : Keys) ApplyToKey(Adapter, Key, Value);
  } catch (...) {
    if (FBar->OnEndUpdate) FBar->OnEndUpdate(FBar);
    throw;
  }
  if (FBar->OnEndUpdate) FBar->OnEndUpdate(FBar);
}

// --- range

TTimelineRangeEditor::TTimelineRangeEditor(TTimelineBar* Bar) : TTimelineEditor(Bar) {
  // Each label as wide as its text, then the edit's animation mark (10
  // pixels left of the edit), the edit and its up-down.
  FBeginEdit = CreateControl<TAnimationEdit>(104, 57);
  FBeginEdit->SetHelpContext(TimelineBeginFrameHelpContext);
  FBeginLabel = CreateLabel(4, 88, "&Begin Frame:", FBeginEdit);
  FBeginUpDown = CreateUpDown(FBeginEdit);
  // Unscaled, the begin group ends at 104 + 57 + 12 = 173, before the end label at 186. The end
  // group ends at 276 + 57 + 12 = 345, before the option at 360.
  FEndEdit = CreateControl<TAnimationEdit>(276, 57);
  FEndEdit->SetHelpContext(TimelineEndFrameHelpContext);
  FEndLabel = CreateLabel(186, 78, "&End Frame:", FEndEdit);
  FEndUpDown = CreateUpDown(FEndEdit);
  FExponentialBox = new TAnimationCheckBox(this);
  FExponentialBox->SetParent(Bar);
  FExponentialBox->SetBounds(Scaled(360), Scaled(TimelineCtrlsTop), Scaled(200), Scaled(20));
  FExponentialBox->SetCaption("&Exponential interpolation");
  FExponentialBox->SetHelpContext(TimelineExponentialHelpContext);
  FBeginAdapter = NewDirectAdapter(FBeginEdit, FBeginLabel, TimelineCtrlsFrameMin, TimelineCtrlsFrameMax);
  FEndAdapter = NewDirectAdapter(FEndEdit, FEndLabel, TimelineCtrlsFrameMin, TimelineCtrlsFrameMax);
  // Has no label as companion, since the box carries its own caption. The option travels as 0 or
  // 1.
  FExponentialAdapter = NewDirectAdapter(FExponentialBox, nullptr, 0, 1);
}

// The exponential option beside the end frame when the bar is wide enough,
// else under the frames (its animation mark in the margin before it).
void TTimelineRangeEditor::Layout() {
  // Unscaled, the box of width 200 needs 360 + 200 + 4 = 564 pixels. A bar 564 wide keeps it
  // beside the end frame; at 563 it moves below the edits, to a top of 4 + 19 + 4 = 27.
  const int32_t Beside = Scaled(360);
  if (Beside + FExponentialBox->GetWidth() + Scaled(TimelineCtrlsRightMargin) <= GetBar()->GetClientWidth())
    FExponentialBox->SetBounds(Beside, Scaled(TimelineCtrlsTop), FExponentialBox->GetWidth(), FExponentialBox->GetHeight());
  else
    FExponentialBox->SetBounds(Scaled(14), FBeginEdit->GetTop() + FBeginEdit->GetHeight() + Scaled(4),
                               FExponentialBox->GetWidth(), FExponentialBox->GetHeight());
}

// Sets one end of the row's key span and passes the other unchanged. With keys from 10 to 50, a
// begin frame of 20 calls ScaleKeys(10, 50, 20, 50) and an end frame of 80 calls ScaleKeys(10, 50,
// 10, 80).
void TTimelineRangeEditor::ApplyToNode(IAnimationOrdinalDirectAdapter* Adapter, TTimelineNode* Node, int32_t Value) {
  IAnimatedRange* Range = Node->GetRange();
  if (Range == nullptr) return;
  const int32_t First = Range->GetFirstKeyFrame(), Last = Range->GetLastKeyFrame();
  if (Adapter == FBeginAdapter.get()) {
    // A last frame below the first marks a span that cannot be scaled, so such a row is left
    // alone. A single key, where both are equal, still passes.
    if (Last >= First) Range->ScaleKeys(First, Last, Value, Last);
  } else if (Adapter == FEndAdapter.get()) {
    if (Last >= First) Range->ScaleKeys(First, Last, First, Value);
  } else if (Adapter == FExponentialAdapter.get()) {
    if (IAnimatedObject* Animated = TimelineCtrlsValueOf(Node)) Animated->SetExponential(Value != 0);
  }
}

void TTimelineRangeEditor::UpdateFromNode(TTimelineNode* Node) {
  IAnimatedRange* Range = Node->GetRange();
  if (Range == nullptr) return;
  const int32_t First = Range->GetFirstKeyFrame(), Last = Range->GetLastKeyFrame();
  // The same test as in ApplyToNode: a row that could not take a new begin or end frame adds none
  // to the edits either.
  if (Last >= First) {
    FBeginAdapter->AddValue(First);
    FEndAdapter->AddValue(Last);
  }
  IAnimatedObject* Value = TimelineCtrlsValueOf(Node);
  // Rows that lack the capability add no value, so they have no say in whether the box is shown.
  if (Value != nullptr && Value->GetCapabilities().Contains(acExponential))
    FExponentialAdapter->AddValue(Value->GetExponential() ? 1 : 0);
}

void TTimelineRangeEditor::Update() {
  // Comes first because the lines after it read the enabled state and the text that the adapters
  // give the controls.
  TTimelineEditor::Update();
  UpdateUpDown(FBeginUpDown, FBeginEdit);
  UpdateUpDown(FEndUpDown, FEndEdit);
  // The box is enabled exactly when some row allows the option.
  FExponentialBox->SetVisible(FExponentialBox->GetEnabled());
}

// --- keys

TTimelineKeyEditor::TTimelineKeyEditor(TTimelineBar* Bar) : TTimelineEditor(Bar) {
  FFrameEdit = CreateControl<TAnimationEdit>(44, 61);
  FFrameEdit->SetHelpContext(TimelineFrameHelpContext);
  FFrameLabel = CreateLabel(4, 41, "&Frame:", FFrameEdit);
  FFrameUpDown = CreateUpDown(FFrameEdit);
  FValueLabel = CreateLabel(140, 41, "&Value:", nullptr);
  FInCurveBox = CreateCurveCombo(180, 49, 0);
  FInCurveBox->SetHelpContext(TimelineInCurveHelpContext);
  // The left position is provisional, as Layout moves this box to the right edge. The 3 skips the
  // three in-curve pictures.
  FOutCurveBox = CreateCurveCombo(380, 49, 3);
  FOutCurveBox->SetHelpContext(TimelineOutCurveHelpContext);
  FFrameAdapter = NewDirectAdapter(FFrameEdit, FFrameLabel, TimelineCtrlsFrameMin, TimelineCtrlsFrameMax);
  FInCurveAdapter = NewDirectAdapter(FInCurveBox, nullptr, acStep, acSmooth);
  FOutCurveAdapter = NewDirectAdapter(FOutCurveBox, nullptr, acStep, acSmooth);
}

// Values of keys do not arrive here, as their adapters are made without the Apply callback. The
// last branch takes any remaining adapter for the out-curve one, so a further direct adapter needs
// a test of its own before it.
void TTimelineKeyEditor::ApplyToKey(IAnimationOrdinalDirectAdapter* Adapter, IAnimationKey* Key, int32_t Value) {
  if (Adapter == FFrameAdapter.get())
    Key->SetFrame(Value);
  else if (Adapter == FInCurveAdapter.get())
    Key->SetCurveIn(static_cast<TAnimationCurve>(Value));
  else
    Key->SetCurveOut(static_cast<TAnimationCurve>(Value));
}

void TTimelineKeyEditor::UpdateFromKey(IAnimationKey* Key) {
  FFrameAdapter->AddValue(Key->GetFrame());
  FInCurveAdapter->AddValue(Key->GetCurveIn());
  FOutCurveAdapter->AddValue(Key->GetCurveOut());
}

void TTimelineKeyEditor::Layout() {
  // In a bar 600 wide, unscaled, a box of width 49 goes to 600 - 49 - 4 = 547.
  FOutCurveBox->SetLeft(GetBar()->GetClientWidth() - FOutCurveBox->GetWidth() - Scaled(TimelineCtrlsRightMargin));
  // A tab order past the end means the last place; value controls made
  // since then came after it.
  FOutCurveBox->SetTabOrder(TimelineCtrlsOutCurveTabOrder);
}

void TTimelineKeyEditor::Update() {
  TTimelineEditor::Update();
  UpdateUpDown(FFrameUpDown, FFrameEdit);
}

// Start of the room for the value control, unscaled 180 + 49 + 8 = 237.
int32_t TTimelineKeyEditor::ValueLeft() const {
  return FInCurveBox->GetLeft() + FInCurveBox->GetWidth() + Scaled(TimelineCtrlsGap);
}

// Right only after TTimelineKeyEditor::Layout has placed the out-curve box, which is why derived
// layouts call that first. With the box at 547 the room ends at 539.
int32_t TTimelineKeyEditor::ValueRight() const { return FOutCurveBox->GetLeft() - Scaled(TimelineCtrlsGap); }

// --- scalar kinds

void TTimelineScalarEditor::Layout() {
  TTimelineKeyEditor::Layout();
  // The value control is made by the first Update, so a layout before that has nothing to place.
  if (FValueControl != nullptr)
    FValueControl->SetBounds(ValueLeft(), Scaled(TimelineCtrlsTop), ValueRight() - ValueLeft(),
                             Scaled(TimelineCtrlsHeight));
}

void TTimelineScalarEditor::Update() {
  // Must come before the inherited update: that one feeds keys to the value adapter, which is
  // created together with the control.
  EnsureValueControl();
  TTimelineKeyEditor::Update();
}

// Checks whether the present control still suits the selection, since the bar keeps an editor of
// the same class when another enumeration is selected. The first row's names speak for the rest
// because the bar has already compared the lists. With no control yet, the casts give null and one
// is made.
void TTimelineScalarEditor::EnsureValueControl() {
  const TStringList* Names = GetBar()->GetSelectedNodeCount() > 0 ? GetBar()->GetSelectedNode(0)->GetEnumNames() : nullptr;
  bool Needed;
  if (Names != nullptr) {
    auto* Box = dynamic_cast<TAnimationComboBox*>(FValueControl);
    Needed = Box == nullptr;
    if (!Needed) {
      TComboBoxStrings& Items = Box->GetItems();
      Needed = Items.GetCount() != Names->GetCount();
      // Runs only when the counts match, so the index is valid in both lists, and stops at the
      // first different name.
      for (int32_t I = 0; !Needed && I < Items.GetCount(); ++I) Needed = Items.Get(I) != Names->Get(I);
    }
  } else {
    Needed = dynamic_cast<TAnimationEdit*>(FValueControl) == nullptr;
  }
  if (Needed) CreateValueControl();
}

void TTimelineScalarEditor::CreateValueControl() {
  delete FValueControl;
  // Cleared at once, so that a Layout reached before the new control is stored skips it instead of
  // touching the deleted one.
  FValueControl = nullptr;
  const TStringList* Names = GetBar()->GetSelectedNodeCount() > 0 ? GetBar()->GetSelectedNode(0)->GetEnumNames() : nullptr;
  if (Names != nullptr) {
    auto* Box = new TAnimationComboBox(this);
    Box->SetParent(GetBar());
    Box->SetStyle(csDropDownList);
    Box->GetItems().Assign(*Names);
    FValueControl = Box;
  } else {
    auto* Edit = new TAnimationEdit(this);
    Edit->SetParent(GetBar());
    FValueControl = Edit;
  }
  FValueControl->SetHelpContext(TimelineValueHelpContext);
  FValueLabel->SetFocusControl(FValueControl);
  // The new control has no bounds yet, and no resize of the bar need follow to give it any.
  Layout();
}

IAnimationScalarControl* TTimelineScalarEditor::ScalarControl() const {
  return dynamic_cast<IAnimationScalarControl*>(FValueControl);
}

void TTimelineOrdinalEditor::UpdateFromKey(IAnimationKey* Key) {
  TTimelineScalarEditor::UpdateFromKey(Key);
  const int32_t Base = GetBar()->GetSelectedNodeCount() > 0 ? GetBar()->GetSelectedNode(0)->GetEnumBase() : 0;
  // The adapter receives the value object and not a number, so an edit of the value needs no
  // branch in ApplyToKey. A key that is no ordinal adds nothing.
  if (auto* Value = dynamic_cast<IOrdinalValue*>(Key)) FAdapter->AddValue(Value, TAdapterOptions(), Base);
}

void TTimelineOrdinalEditor::CreateValueControl() {
  // The old adapter leaves the group with its control.
  if (FAdapter != nullptr) GetAdapters()->Remove(FAdapter.get());
  // Released before the inherited call deletes the control it was built on. On the first call
  // there is no adapter yet, which the test above allows for.
  FAdapter.reset();
  TTimelineScalarEditor::CreateValueControl();
  // Has to follow the inherited call, since ScalarControl now gives the new control.
  NewOrdinalAdapter(FAdapter, ScalarControl(), FValueLabel);
  GetAdapters()->Add(FAdapter);
}

void TTimelineFloatEditor::UpdateFromKey(IAnimationKey* Key) {
  TTimelineScalarEditor::UpdateFromKey(Key);
  if (auto* Value = dynamic_cast<IFloatValue*>(Key)) FAdapter->AddValue(Value, TAdapterOptions());
}

void TTimelineFloatEditor::CreateValueControl() {
  TTimelineScalarEditor::CreateValueControl();
  // Floats have no names: the edit is made once, and its adapter with it.
  if (FAdapter != nullptr) GetAdapters()->Remove(FAdapter.get());
  // Bound to the control that the inherited call has just made, so it cannot be created earlier.
  NewFloatAdapter(FAdapter, ScalarControl(), FValueLabel);
  GetAdapters()->Add(FAdapter);
}

// --- boolean, complex, colour

TTimelineBoolEditor::TTimelineBoolEditor(TTimelineBar* Bar) : TTimelineKeyEditor(Bar) {
  FCheckBox = new TAnimationCheckBox(this);
  FCheckBox->SetParent(Bar);
  FCheckBox->SetHelpContext(TimelineValueHelpContext);
  // The label was made without a focus control; from here on its accelerator leads to the check
  // box.
  FValueLabel->SetFocusControl(FCheckBox);
  NewOrdinalAdapter(FAdapter, FCheckBox, FValueLabel);
}

void TTimelineBoolEditor::UpdateFromKey(IAnimationKey* Key) {
  TTimelineKeyEditor::UpdateFromKey(Key);
  if (auto* Value = dynamic_cast<IOrdinalValue*>(Key)) FAdapter->AddValue(Value, TAdapterOptions(), 0);
}

void TTimelineBoolEditor::Layout() {
  TTimelineKeyEditor::Layout();
  // Placed at 6, two pixels lower than the other controls, but in the same room between the curve
  // boxes.
  FCheckBox->SetBounds(ValueLeft(), Scaled(6), ValueRight() - ValueLeft(), Scaled(TimelineCtrlsHeight));
}

void TTimelineBoolEditor::Update() {
  TTimelineKeyEditor::Update();
  // With several rows selected, the caption is that of the first one, though the box edits the
  // keys of them all.
  if (GetBar()->GetSelectedNodeCount() > 0) FCheckBox->SetCaption(GetBar()->GetSelectedNode(0)->GetCaption());
}

TTimelineComplexEditor::TTimelineComplexEditor(TTimelineBar* Bar) : TTimelineKeyEditor(Bar) {
  FRealEdit = new TAnimationRealEdit(this);
  FRealEdit->SetParent(Bar);
  FRealEdit->SetHelpContext(TimelineValueHelpContext);
  FImagEdit = new TAnimationImagEdit(this);
  FImagEdit->SetParent(Bar);
  FImagEdit->SetHelpContext(TimelineValueHelpContext);
  FValueLabel->SetFocusControl(FRealEdit);
  NewComplexAdapter(FAdapter, FRealEdit, FImagEdit, FValueLabel, nullptr);
}

void TTimelineComplexEditor::UpdateFromKey(IAnimationKey* Key) {
  TTimelineKeyEditor::UpdateFromKey(Key);
  if (auto* Value = dynamic_cast<IComplexValue*>(Key)) FAdapter->AddValue(Value, TAdapterOptions());
}

void TTimelineComplexEditor::Layout() {
  TTimelineKeyEditor::Layout();
  const int32_t Left = ValueLeft(), Gap = Scaled(TimelineCtrlsGap);
  // Two gaps are taken off, one between the edits and one before the out-curve box. With that box
  // at 547 and Left at 237, the width is (547 - 16 - 237) / 2 = 147, so the second edit starts at
  // 392 and ends at 539.
  const int32_t Width = (FOutCurveBox->GetLeft() - 2 * Gap - Left) / 2;
  FRealEdit->SetBounds(Left, Scaled(TimelineCtrlsTop), Width, Scaled(TimelineCtrlsHeight));
  FImagEdit->SetBounds(Left + Width + Gap, Scaled(TimelineCtrlsTop), Width, Scaled(TimelineCtrlsHeight));
}

TTimelineColorEditor::TTimelineColorEditor(TTimelineBar* Bar) : TTimelineKeyEditor(Bar) {
  FSelector = new TAnimationColorSelector(this);
  FSelector->SetParent(Bar);
  FSelector->SetHelpContext(TimelineValueHelpContext);
  FSelector->SetPreviewEnabled(false);
  FSelector->OnSelect = TNotifyEvent(this, &TTimelineColorEditor::SelectorSelect);
  // No control to focus: the label's accelerator opens the colour dialog.
  FValueLabel->OnSetFocus = TNotifyEvent(this, &TTimelineColorEditor::ValueLabelSetFocus);
  NewColorAdapter(FAdapter, FSelector, FValueLabel);
}

void TTimelineColorEditor::UpdateFromKey(IAnimationKey* Key) {
  TTimelineKeyEditor::UpdateFromKey(Key);
  if (auto* Value = dynamic_cast<IColorValue*>(Key)) FAdapter->AddValue(Value, TAdapterOptions());
}

void TTimelineColorEditor::Layout() {
  TTimelineKeyEditor::Layout();
  FSelector->SetBounds(ValueLeft(), Scaled(TimelineCtrlsTop), ValueRight() - ValueLeft(), Scaled(TimelineCtrlsHeight));
}

void TTimelineColorEditor::SelectorSelect(TObject*) { EditSelectorColor(FSelector, nullptr); }

// Goes through the selector instead of opening the dialog itself, so that the accelerator and a
// click on the selector share one way in.
void TTimelineColorEditor::ValueLabelSetFocus(TObject*) { FSelector->DoSelect(); }
