/*
 * Shows the parameters of one or more formula slots as rows of editors on a scrolling panel.
 * Changes of slots, size, scroll position or folding post a message that leads to a layout pass,
 * which walks the slots' parameter lists in parallel, computes each row's top and creates or
 * reuses editors for the rows that need one. Placed editors are kept at the front of the editor
 * list in row order, and those left behind them are freed at the end of the pass. The pass then
 * sets the scroll range and may scroll, in which case it runs once more. The heading images and
 * the heading menu are module state that must be started before editors are made, since fold
 * buttons take both when they are created.
 */
#include "ui/UiFormulaInterface.h"

#include <utility>

#include "compiler/CompImages.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsStatus.h"
#include "fractal/FracAbstractFormula.h"
#include "general/CommonUtils.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"
#include "ui/FormMain.h"
#include "ui/UiEyedropper.h"
#include "ui/UiFormulaInterfaceEditors.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

namespace {

// The label column's width when none is stored.
constexpr int32_t DefaultFormulaLabelWidth = 124;
// The indent of a plug-in's own parameters.
constexpr int32_t PlugInIndent = 14;

// Both pointers are owned here and are null before the start and after the end. The flag below
// them stays true after the end, so a second start does not register the finalization again.
TAdvImageList* FormulaHeadingArrows = nullptr;
THeadingPopupMenuHandler* FormulaHeadingMenuHandler = nullptr;
bool FormulaFinalizationAdded = false;

// Null while there is no configuration manager; callers then use the default label width or skip
// storing it.
TFractalUIConfiguration* FormulaFractalConfig() {
  TUIConfigManager* Manager = GetUIConfigManager();
  return Manager != nullptr ? Manager->GetFractalConfig() : nullptr;
}

TExpandingParam* ExpandingParam(TParam* Param) { return dynamic_cast<TExpandingParam*>(Param); }

// Every heading and plug-in of List, plug-ins' own lists too.
void SetListExpanded(TParamList* List, bool Expanded) {
  if (List == nullptr) return;
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TParam* Param = List->GetParam(I);
    if (TExpandingParam* Expanding = ExpandingParam(Param)) Expanding->SetExpanded(Expanded);
    // This test does not exclude the one above: a plug-in that can expand gets its own flag set
    // and then has its list walked, whether or not it was expanded before.
    if (auto* PlugIn = dynamic_cast<TClassParam*>(Param)) SetListExpanded(PlugIn->GetSubParams(), Expanded);
  }
}

}  // namespace

// --- the editors' base -----------------------------------------------------------

TParamInterface::TParamInterface(TFormulaInterface* Panel) : TComponent(Panel), FPanel(Panel) {}

TParamInterface::~TParamInterface() = default;

// Gives the fixed height of the row's class. A class whose RowHeight is -1 has to override this,
// because the layout pass adds the answer to the row's top.
int32_t TParamInterface::GetHeight() {
  TParam* Param = Current();
  return Param != nullptr ? GetParamInterfaceClass(Param)->RowHeight(FPanel) : 0;
}

// Runs for every placed editor on each pass, so the fold arrow follows the expanded flags even
// when SetParams is not called again.
void TParamInterface::SetPosition(int32_t, int32_t) { UpdateFoldButton(); }

void TParamInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  // Copies High + 1 pointers, so Params must hold at least that many. The copy is needed because
  // LayoutParams refills the same vector for its next row.
  FParams.assign(Params.begin(), Params.begin() + High + 1);
  FIndent = Indent;
  FCursor = -1;
}

TParam* TParamInterface::Current() const {
  if (FParams.empty()) return nullptr;
  return FParams[FCursor < 0 ? 0 : static_cast<size_t>(FCursor)];
}

// With two parameters the calls give true, true, false while the cursor goes 0, 1, -1. A loop must
// run until false: leaving it early keeps the adapter's update open and Current() on a later
// parameter than the first. Without parameters the first call begins and ends the update at once.
bool TParamInterface::Next() {
  ++FCursor;
  if (FCursor == 0 && FAdapter) FAdapter->BeginUpdate();
  if (FCursor < static_cast<int32_t>(FParams.size())) return true;
  FCursor = -1;
  if (FAdapter) FAdapter->EndUpdate();
  return false;
}

// Needs at least one parameter, since Current() is used without a null test. Inside a loop over
// Next the flags are those of the parameter at the cursor.
TAdapterOptions TParamInterface::ValueFlags() const {
  TAdapterOptions Options;
  TParam* Param = Current();
  if (!Param->GetEnabled()) Options.Include(aoForceDisabled);
  if (!Param->IsDefault()) Options.Include(aoModifiedParameterValue);
  return Options;
}

// The adapter is called right after it is stored, so it must not be null.
void TParamInterface::BindAdapter(std::shared_ptr<IAnimationAdapter> Adapter) {
  FAdapter = std::move(Adapter);
  FAdapter->SetSetToDefaultListener(this);
}

void TParamInterface::SetToDefault() {
  // One controller per parameter, in row order, so that the single update covers every slot the
  // row edits.
  std::vector<IAnimationController*> Owners;
  for (TParam* Param : FParams) Owners.push_back(Param->GetController());
  InValuesUpdate(Owners, "", [&] {
    for (TParam* Param : FParams) Param->ResetToDefault();
  });
}

int32_t TParamInterface::ValueLeft() const {
  const TAdvSplitter* Splitter = FPanel->GetSplitter();
  return Splitter->GetLeft() + Splitter->GetWidth();
}

// Leaves 4 pixels free at the right edge. With a client width of 400 and a splitter at 124 that is
// 4 wide, values start at 128 and are 268 wide.
int32_t TParamInterface::ValueWidth() const { return FPanel->GetClientWidth() - 4 - ValueLeft(); }

TAdvLabel* TParamInterface::CreateLabel() {
  auto* Label = new TAdvLabel(this);
  Label->SetParent(FPanel);
  Label->SetClipStyle(csEndEllipsis);
  Label->SetShowHint(true);
  return Label;
}

void TParamInterface::PlaceLabel(TAdvLabel* Label) {
  TParam* Param = Current();
  Label->SetLeft(LabelLeft());
  Label->SetWidth(LabelWidth());
  Label->SetVisible(Param->GetVisible());
  // The hint shows the whole caption of a clipped label.
  Label->SetHint(Param->GetInfo()->GetCaption());
  Label->SetHelpText(Param->GetInfo()->GetHint());
}

TAdvSpeedButton* TParamInterface::CreateButton() {
  auto* Button = new TAdvSpeedButton(this);
  Button->SetParent(FPanel);
  Button->SetWidth(ScaleDpiValue(26, FPanel));
  // The buttons' height matches the edits' whatever the scale.
  Button->SetHeight(22);
  Button->SetShowHint(true);
  if (TMainForm* Main = GetMainForm()) Button->SetImages(Main->MenuImages);
  return Button;
}

// The editor, not the panel, owns the button. The heading menu relies on this: it gets from the
// control it popped up on to that control's owner, and from there to the panel.
void TParamInterface::CreateFoldButton() {
  FFoldButton = new TAdvSpeedButton(this);
  FFoldButton->SetParent(FPanel);
  FFoldButton->SetWidth(ScaleDpiValue(16, FPanel));
  FFoldButton->SetHeight(ScaleDpiValue(16, FPanel));
  FFoldButton->SetImages(GetHeadingArrows());
  FFoldButton->SetShowHint(true);
  if (THeadingPopupMenuHandler* Handler = GetHeadingPopupMenuHandler()) FFoldButton->SetPopupMenu(Handler->GetMenu());
  FFoldButton->OnClick = TNotifyEvent(this, &TParamInterface::FoldButtonClick);
}

void TParamInterface::UpdateFoldButton() {
  if (FFoldButton == nullptr || FParams.empty()) return;
  const bool Expanded = AnyExpanded(FParams, static_cast<int32_t>(FParams.size()) - 1);
  FFoldButton->SetImageIndex(Expanded ? 1 : 0);
  // The bar ends the short hint, the part shown in the pop-up window; the long hint after it is
  // empty.
  FFoldButton->SetHint(Format("%s %s|", {Expanded ? "Hide" : "Show", Current()->GetInfo()->GetCaption()}));
}

void TParamInterface::FoldButtonClick(TObject*) {
  // Read once before the loop, so that all slots end up in the same state. If one slot is expanded
  // and another collapsed, the click collapses both.
  const bool Expanded = AnyExpanded(FParams, static_cast<int32_t>(FParams.size()) - 1);
  for (TParam* Param : FParams)
    if (TExpandingParam* Expanding = ExpandingParam(Param)) Expanding->SetExpanded(!Expanded);
  // The clicked parameter goes along as the anchor, so that the pass can scroll an opened section
  // into view.
  FPanel->RequestLayout(umLayout, Current());
}

// --- the panel ---------------------------------------------------------------------

TFormulaInterface::TFormulaInterface(TComponent* Owner) : TAdvGroup(Owner) {
  FSplitter = new TAdvSplitter(this);
  FSplitter->SetParent(this);
  // Without alignment the splitter stays where it is put; DoLayout stretches it over the client
  // height on each pass.
  FSplitter->SetAlign(alNone);
  const TFractalUIConfiguration* Config = FormulaFractalConfig();
  const int32_t Stored = Config != nullptr ? Config->FormulaLabelWidth : 0;
  // The initial left is a stored width as it stands (not scaled).
  FSplitter->SetLeft(Stored >= 1 ? Stored : DefaultFormulaLabelWidth);
  FSplitter->SetWidth(ScaleDpiValue(4, this));
  FSplitter->OnDblClick = TNotifyEvent(this, &TFormulaInterface::SplitterDblClick);
  FSplitter->OnMoved = TNotifyEvent(this, &TFormulaInterface::SplitterMoved);
}

TFormulaInterface::~TFormulaInterface() {
  // The editors first: their controls are children of this panel.
  while (!FInterfaces.empty()) FInterfaces.pop_back();
}

void TFormulaInterface::SetFormulas(const TFormulaRefList* List) {
  if (List != nullptr)
    FFormulas = *List;
  else
    FFormulas.Clear();
  RequestLayout(umValues, nullptr);
}

// The anchor is replaced by every request, so a later request without one drops it. The mode is
// different: umValues stays until a pass has completed.
void TFormulaInterface::RequestLayout(uint8_t Mode, TParam* Anchor) {
  FAnchorParam = Anchor;
  if (FUpdateMode != umValues) FUpdateMode = Mode;
  PostControlMessage(this, WM_APP, 0, 0);
}

void TFormulaInterface::ViewChanged() {
  if (TEyedropper* Eyedropper = GetEyedropper(); Eyedropper != nullptr && Eyedropper->GetStarting()) return;
  RequestLayout(umLayout, nullptr);
}

void TFormulaInterface::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_APP: DoLayout(); return;
    case WM_APP + 1: {
      // The message carries ownership: LParam must be a heap object that the sender no longer
      // uses. The unique_ptr frees it also when Execute throws.
      std::unique_ptr<TClassParamLoader> Loader(reinterpret_cast<TClassParamLoader*>(Message.LParam));
      if (Loader) Loader->Execute();
      return;
    }
    // Rows outside the view may have no editor, so a scroll needs a pass to make those that come
    // into view.
    case WM_VSCROLL:
      TAdvGroup::WndProc(Message);
      ViewChanged();
      return;
    default: TAdvGroup::WndProc(Message);
  }
}

void TFormulaInterface::Resize() {
  TAdvGroup::Resize();
  ViewChanged();
}

std::vector<TParamList*> TFormulaInterface::SlotParamLists() const {
  std::vector<TParamList*> Lists;
  for (int32_t I = 0; I < FFormulas.GetCount(); ++I) Lists.push_back(FFormulas.GetItem(I)->GetParams());
  return Lists;
}

// A call made during a pass returns at once. If the pass throws, the flag is cleared but the
// update mode is kept, so a pending values request still holds for the next pass.
void TFormulaInterface::DoLayout() {
  if (FBusy) return;
  FBusy = true;
  // Kept because the count restarts at 0 below; a pass that draws fewer lines changes none of the
  // stored ones and would otherwise not repaint.
  const int32_t FormerLineCount = FLineCount;
  try {
    FLinesChanged = false;
    FLineCount = 0;
    FNextIndex = 0;
    FScrollAdjust = 0;
    FSplitter->SetBounds(FSplitter->GetLeft(), 0, FSplitter->GetWidth(), GetClientHeight());
    const std::vector<TParamList*> Lists = SlotParamLists();
    if (Lists.empty()) {
      FCurrentTop = 0;
    } else {
      // Tops are client coordinates, so rows scrolled off above are negative: with an unscaled
      // margin of 6 and a scroll position of 100 the first row starts at -94.
      FCurrentTop = ScaleDpiValue(6, this) - GetVertScrollBar().GetPosition();
      FTabIndex = 0;
      LayoutParams(Lists, 0);
    }
    // The editors the pass did not place, from the last one down.
    while (static_cast<int32_t>(FInterfaces.size()) > FNextIndex) FInterfaces.pop_back();
  } catch (...) {
    FBusy = false;
    throw;
  }
  // Cleared before UpdateScrollBar, which may call DoLayout again; that call would be ignored
  // otherwise. The mode is reset only afterwards, so the repeated pass still reads values if this
  // one did.
  FBusy = false;
  UpdateScrollBar();
  FUpdateMode = umNone;
  if (FLinesChanged || FLineCount != FormerLineCount) Invalidate();
}

// Places one row per parameter index, using slot 0 for visibility, row class and heading name.
// Lists must not be empty. Lists that are null or of unequal length place nothing, since their
// rows could not be paired. Plug-ins recurse through LayoutClassParams, and all levels advance the
// same FCurrentTop, FNextIndex and FTabIndex.
void TFormulaInterface::LayoutParams(const std::vector<TParamList*>& Lists, int32_t Indent) {
  const int32_t High = static_cast<int32_t>(Lists.size()) - 1;
  for (TParamList* List : Lists)
    if (List == nullptr || List->GetCount() != Lists[0]->GetCount()) return;
  // Expanded starts true so that parameters before the first named heading are shown. Both flags
  // hold for the rows that follow, until the next named heading sets them again.
  bool Expanded = true, IsAnchor = false;
  int32_t AnchorTop = 0, NextTop = 0;
  std::vector<TParam*> Params(Lists.size());
  const int32_t ClientHeight = GetClientHeight();
  for (int32_t I = 0; I < Lists[0]->GetCount(); ++I) {
    for (size_t K = 0; K < Lists.size(); ++K) {
      Params[K] = Lists[K]->GetParam(I);
      // The rows placed so far stay; nothing after them in these lists.
      if (Params[K]->GetKind() != Params[0]->GetKind()) return;
    }
    TParam* First = Params[0];
    if (!First->GetVisible()) continue;
    // A heading without a name does not open a section; it is treated as an ordinary row of the
    // section it stands in.
    const bool IsHeading =
        First->GetKind() == tyHeading && static_cast<THeadingParamInfo*>(First->GetInfo())->IsNamedHeading();
    if (IsHeading) {
      Expanded = AnyExpanded(Params, High);
      IsAnchor = First == FAnchorParam;
      // Base for the scroll limit below. With a client height of 300 and the heading at 200, a
      // section ending at 420 scrolls by 120 and leaves the heading at 80; one ending at 600 would
      // need 300 but is limited to 200, which puts the heading at 0.
      if (IsAnchor) AnchorTop = FCurrentTop;
    }
    // Rows of a collapsed section take no height at all, while a named heading keeps its row so
    // that it can be opened again.
    if (!IsHeading && !Expanded) continue;
    if (First->GetKind() == tyClass && !static_cast<TClassParamInfo*>(First->GetInfo())->GetSelectable()) {
      // No row of its own: its parameters take its place.
      LayoutClassParams(Params, High, Indent);
      continue;
    }
    const TParamInterfaceClass* Class = GetParamInterfaceClass(First);
    const int32_t Height = Class->RowHeight(this);
    if (Height != -1) NextTop = FCurrentTop + Height;
    // A row gets an editor when its height is known only to the editor, when it belongs to the
    // anchor section, or when it cuts the view. For a height of 24 and a view of 300, a row at -24
    // ends at 0 and gets none, one at -23 does, and one at 300 does not.
    if (Height == -1 || IsAnchor || (NextTop > 0 && FCurrentTop < ClientHeight)) {
      TParamInterface* Editor = FindInterface(Class, First);
      // A reused editor keeps its parameters and indent in a plain layout pass; a new one has none
      // yet and needs SetParams before SetPosition.
      if (FUpdateMode == umValues || Editor == nullptr) {
        if (Editor == nullptr) Editor = CreateInterface(Class);
        Editor->SetParams(Params, High, Indent);
      }
      Editor->SetPosition(FCurrentTop, FTabIndex);
      // Marks the editor as placed: FindInterface no longer considers it, and DoLayout does not
      // free it.
      ++FNextIndex;
      FTabIndex += Editor->TabStopCount();
      if (Height == -1) NextTop = Editor->GetHeight() + FCurrentTop;
      // Down far enough to show the section's last row, never so far that
      // the anchor heading leaves the top (up to it when it is above).
      if (IsAnchor) FScrollAdjust = ClampInteger(NextTop - ClientHeight, 0, AnchorTop);
    }
    // Also advances past rows without an editor, so that the scroll range covers the whole
    // content.
    FCurrentTop = NextTop;
    if (First->GetKind() == tyClass && AnyExpanded(Params, High)) {
      LayoutClassParams(Params, High, Indent + ScaleDpiValue(PlugInIndent, this));
      const int32_t Scroll = GetVertScrollBar().GetPosition();
      // NextTop is still the bottom of the plug-in's own row, and FCurrentTop is now the bottom of
      // its last parameter. With a scroll position of 50, 100 and 172 are stored as 150 and 222.
      // Nothing is added when no parameter row was placed.
      if (NextTop < FCurrentTop) AddGuideLine(Indent, Scroll + NextTop, Scroll + FCurrentTop);
    }
  }
}

void TFormulaInterface::LayoutClassParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  // Slots with different plug-in classes show only the plug-in's row, because their parameters do
  // not correspond. The casts below rely on LayoutParams having checked that all kinds are equal.
  if (ClassParamsDiffer(Params, High)) return;
  std::vector<TParamList*> Lists;
  for (int32_t K = 0; K <= High; ++K) Lists.push_back(static_cast<TClassParam*>(Params[size_t(K)])->GetSubParams());
  LayoutParams(Lists, Indent);
}

// Searches only the editors not yet placed and moves the match to FNextIndex. From A, B, C with
// FNextIndex 0, a search for C gives C, A, B, so A and B remain available to later rows. The class
// is tested too, since an editor of another class cannot serve the row even if it holds the same
// parameter.
TParamInterface* TFormulaInterface::FindInterface(const TParamInterfaceClass* Class, TParam* Param) {
  for (size_t I = static_cast<size_t>(FNextIndex); I < FInterfaces.size(); ++I) {
    if (FInterfaces[I]->Current() != Param || !Class->IsInstance(FInterfaces[I].get())) continue;
    if (I != static_cast<size_t>(FNextIndex)) {
      std::unique_ptr<TParamInterface> Editor = std::move(FInterfaces[I]);
      FInterfaces.erase(FInterfaces.begin() + static_cast<ptrdiff_t>(I));
      FInterfaces.insert(FInterfaces.begin() + FNextIndex, std::move(Editor));
    }
    return FInterfaces[static_cast<size_t>(FNextIndex)].get();
  }
  return nullptr;
}

// The new editor goes in at FNextIndex, ahead of the editors not yet placed, and the caller then
// counts it as placed. Until it is inserted the unique_ptr holds it, so a failing insert does not
// leak it.
TParamInterface* TFormulaInterface::CreateInterface(const TParamInterfaceClass* Class) {
  std::unique_ptr<TParamInterface> Editor(Class->Create(this));
  TParamInterface* Result = Editor.get();
  FInterfaces.insert(FInterfaces.begin() + FNextIndex, std::move(Editor));
  return Result;
}

void TFormulaInterface::AddGuideLine(int32_t X, int32_t Y1, int32_t Y2) {
  // Grows to 16, then doubles. The vector is not shrunk between passes, because the entries of the
  // former pass are what the new lines are compared with.
  if (FLineCount == static_cast<int32_t>(FLines.size())) FLines.resize(FLineCount < 8 ? 16 : 2 * size_t(FLineCount));
  const TGuideLine Line{X, Y1, Y2};
  TGuideLine& Stored = FLines[static_cast<size_t>(FLineCount)];
  // Stored positions include the scroll position, so scrolling alone leaves a line equal and
  // causes no repaint from here.
  if (!(Stored == Line)) {
    Stored = Line;
    FLinesChanged = true;
  }
  ++FLineCount;
}

void TFormulaInterface::Paint() {
  TAdvGroup::Paint();
  if (FLineCount == 0) return;
  TCanvas& Canvas = GetCanvas();
  Canvas.GetPen().SetColor(MixColors(ColorToRGB(clWindowText), ColorToRGB(clBtnFace), 64));
  const int32_t Scroll = GetVertScrollBar().GetPosition();
  const int32_t Offset = ScaleDpiValue(4 + 3, this), Lift = ScaleDpiValue(12, this), Foot = ScaleDpiValue(6, this);
  for (int32_t I = 0; I < FLineCount; ++I) {
    const TGuideLine& Line = FLines[static_cast<size_t>(I)];
    // Takes off the current scroll position, not that of the pass. The line stored as 150 to 222
    // at indent 0 is drawn, unscaled and at scroll position 50, at x 7 from 88 to 160, with a foot
    // to x 13.
    const int32_t X = Line.X + Offset, Bottom = Line.Y2 - Lift - Scroll;
    Canvas.MoveTo(X, Line.Y1 - Lift - Scroll);
    Canvas.LineTo(X, Bottom);
    Canvas.LineTo(X + Foot, Bottom);
  }
}

void TFormulaInterface::UpdateScrollBar() {
  TControlScrollBar& Bar = GetVertScrollBar();
  const int32_t Position = Bar.GetPosition();
  // FCurrentTop is the end of the content in client coordinates; adding the position makes it
  // independent of scrolling. An end at 500 with position 100 and no margin gives 600.
  const int32_t Range = FCurrentTop + Position + Bar.GetMargin();
  // The range is set before the position, because the scroll bar limits a position to its range.
  if (Bar.GetRange() != Range) Bar.SetRange(Range);
  // The repeated pass settles: once the section's end is at the bottom of the view, or the heading
  // at its top, the adjustment it computes is 0.
  Bar.SetPosition(Position + FScrollAdjust);
  // The visible rows changed.
  if (Bar.GetPosition() != Position) DoLayout();
}

void TFormulaInterface::SplitterMoved(TObject*) {
  if (TFractalUIConfiguration* Config = FormulaFractalConfig())
    Config->FormulaLabelWidth = UnscaleDpiValue(FSplitter->GetLeft(), this);
  RequestLayout(umValues, nullptr);
}

void TFormulaInterface::SplitterDblClick(TObject*) {
  FSplitter->SetLeft(DefaultFormulaLabelWidth);
  // 0 stands for the default width.
  if (TFractalUIConfiguration* Config = FormulaFractalConfig()) Config->FormulaLabelWidth = 0;
  RequestLayout(umValues, nullptr);
}

// Lays out directly instead of posting, so the new rows are in place on return. The mode is not
// raised, so reused editors are only repositioned.
void TFormulaInterface::SetAllExpanded(bool Expanded) {
  for (TParamList* List : SlotParamLists()) SetListExpanded(List, Expanded);
  DoLayout();
}

// --- unit functions ----------------------------------------------------------------

const TParamInterfaceClass* GetParamInterfaceClass(TParam* Param) {
  // The result is never null, which LayoutParams relies on. Kinds without a case of their own,
  // headings among them, get the heading editor.
  switch (Param->GetKind()) {
    case tyComplex: return ParamInterfaceClass<TComplexInterface>();
    case tyFloat: return ParamInterfaceClass<TFloatInterface>();
    case tyInt:
      // An integer with a list of named values gets the enumeration editor, any other the plain
      // integer one.
      if (static_cast<TIntParamInfo*>(Param->GetInfo())->GetEnum().GetCount() > 0)
        return ParamInterfaceClass<TIntEnumInterface>();
      return ParamInterfaceClass<TIntInterface>();
    case tyBool: return ParamInterfaceClass<TBoolInterface>();
    case tyColor: return ParamInterfaceClass<TColorInterface>();
    case tyClass:
      if (IsImageParam(Param)) return ParamInterfaceClass<TImageInterface>();
      return ParamInterfaceClass<TClassInterface>();
    case tyFunction: return ParamInterfaceClass<TFuncInterface>();
    case tyColorFunction: return ParamInterfaceClass<TColorFuncInterface>();
    default: return ParamInterfaceClass<THeadingInterface>();
  }
}

// A parameter that cannot expand counts as collapsed.
bool AnyExpanded(const std::vector<TParam*>& Params, int32_t High) {
  for (int32_t K = 0; K <= High; ++K)
    if (TExpandingParam* Expanding = ExpandingParam(Params[size_t(K)]);
        Expanding != nullptr && Expanding->GetExpanded())
      return true;
  return false;
}

bool ClassParamsDiffer(const std::vector<TParam*>& Params, int32_t High) {
  TAbstractClassDeclaration* First = static_cast<TClassParam*>(Params[0])->GetClass();
  for (int32_t K = 1; K <= High; ++K) {
    TAbstractClassDeclaration* Other = static_cast<TClassParam*>(Params[size_t(K)])->GetClass();
    // A plug-in may have no class. Two without one count as equal, and one with a class against
    // one without counts as different; names are compared only when both exist.
    if (First == nullptr || Other == nullptr) {
      if (First != Other) return true;
      continue;
    }
    if (!SameText(Other->GetFileName(), First->GetFileName()) || !SameText(Other->GetName(), First->GetName()))
      return true;
  }
  return false;
}

// --- the heading menu --------------------------------------------------------------

THeadingPopupMenuHandler::THeadingPopupMenuHandler(TComponent* Owner) : TComponent(Owner), FMenu(new TPopupMenu(this)) {
  FMenu->GetItems()->Add(
      NewImageMenuItem("Collapse All", "", TNotifyEvent(this, &THeadingPopupMenuHandler::CollapseAllClick), 0, -1));
  FMenu->GetItems()->Add(
      NewImageMenuItem("Expand All", "", TNotifyEvent(this, &THeadingPopupMenuHandler::ExpandAllClick), 0, -1));
}

void THeadingPopupMenuHandler::CollapseAllClick(TObject*) { SetAllExpanded(false); }

void THeadingPopupMenuHandler::ExpandAllClick(TObject*) { SetAllExpanded(true); }

void THeadingPopupMenuHandler::SetAllExpanded(bool Expanded) {
  // One menu serves the fold buttons of all editors, so the panel has to be found from the control
  // of the last pop-up. Without such a control, or when its owner is not an editor, the click does
  // nothing.
  TComponent* Control = FMenu->GetPopupComponent();
  if (Control == nullptr) return;
  if (auto* Editor = dynamic_cast<TParamInterface*>(Control->GetOwner())) Editor->GetPanel()->SetAllExpanded(Expanded);
}

void StartFormulaInterface() {
  // The arrows double as the mark that the module is started. Neither object gets an owner, so
  // EndFormulaInterface has to free them.
  if (FormulaHeadingArrows != nullptr) return;
  FormulaHeadingArrows = TAdvImageList::CreateFromResource(nullptr, 8, 8, nullptr, "HeadingArrows", 0xC0C0C0);
  FormulaHeadingMenuHandler = new THeadingPopupMenuHandler(nullptr);
  if (!FormulaFinalizationAdded) {
    FormulaFinalizationAdded = true;
    AddModuleFinalization(&EndFormulaInterface);
  }
}

void EndFormulaInterface() {
  FreeFormulaEditorMenus();
  // Each pointer is cleared before its object is deleted, so the getters answer null from then on
  // and a second call has nothing left to delete here.
  delete std::exchange(FormulaHeadingMenuHandler, nullptr);
  delete std::exchange(FormulaHeadingArrows, nullptr);
}

TAdvImageList* GetHeadingArrows() { return FormulaHeadingArrows; }

THeadingPopupMenuHandler* GetHeadingPopupMenuHandler() { return FormulaHeadingMenuHandler; }
