/*
 * Keeps an outline tree of a document's timeline and a key view beside it showing the same rows,
 * selection and scroll position. The form receives the events of both controls and passes them to
 * TTimelineLink, which copies the state of one side to the other and compares first where the
 * change could echo back. Row nodes hang off one root owned by the form; the tree's node data and
 * the view's rows hold plain pointers to them, so both are emptied before the root is destroyed. A
 * document change runs through Refresh, which rebinds the root, updates the tree, then the view's
 * rows and last the bar. TTimelineMoveGroup joins the changes of one drag into a single undo
 * group.
 */
#include "ui/ToolTimeline.h"

#include <algorithm>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "fractal/FracMain.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneLoader.h"
#include "ui/FormFractal.h"
#include "ui/UiSetup.h"
#include "ui/UiTimelineCtrls.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"
#include "ui/UiUtils.h"

namespace {

constexpr const char* TimelineToolTitle = "Timeline";

// Whether a fractal window still holds Fractal (a document closes with its
// window).
bool TimelineDocumentOpen(TCustomFractal* Fractal) {
  // The pointer is merely compared and never dereferenced, so it may belong to a document that has
  // already been closed. Without a screen object no window can hold it.
  if (Screen == nullptr) return false;
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I)
    if (auto* Form = dynamic_cast<TFractalForm*>(Screen->GetForm(I)))
      if (Form->GetFractal() == Fractal) return true;
  return false;
}

}  // namespace

// --- the link of tree and view ---------------------------------------------------

TTimelineLink::TTimelineLink(TBaseVirtualTree& Tree, TTimelineView& View, TFractalTimelineNode& Root)
    : FTree(Tree), FView(View), FRoot(Root) {}

// The tree's data slot stores a pointer that InitNode fills in. The result is null when the tree
// has no slot for the node or when the slot was filled with null.
TTimelineNode* TTimelineLink::GetNodeOf(PVirtualNode Node) const {
  void** Data = FTree.GetNodeData(Node);
  return Data != nullptr ? static_cast<TTimelineNode*>(*Data) : nullptr;
}

// Walks from the top, so the cost grows with the index. A negative index, or one past the last
// visible row, gives null.
PVirtualNode TTimelineLink::VisibleNode(int32_t Index) const {
  if (Index < 0) return nullptr;
  PVirtualNode Node = FTree.GetFirstVisible();
  for (int32_t I = 0; I < Index && Node != nullptr; ++I) Node = FTree.GetNextVisible(Node);
  return Node;
}

// Inverse of VisibleNode. A node inside a collapsed branch has no row, and the early test answers
// -1 for it without walking the tree.
int32_t TTimelineLink::VisibleIndex(PVirtualNode Target) const {
  if (Target == nullptr || !FTree.GetFullyVisible(Target)) return -1;
  int32_t Index = 0;
  for (PVirtualNode Node = FTree.GetFirstVisible(); Node != nullptr; Node = FTree.GetNextVisible(Node), ++Index)
    if (Node == Target) return Index;
  return -1;
}

void TTimelineLink::Refresh(TCustomFractal* Fractal) {
  // The root is bound first because the node initialisation below reads its children. Without a
  // document it is bound to null, and tree and view are emptied.
  FRoot.Bind(Fractal);
  if (Fractal == nullptr) {
    FTree.SetRootNodeCount(0);
    FView.SetRowCount(0);
    return;
  }
  FTree.SetRootNodeCount(1);
  FTree.BeginUpdate();
  try {
    // The nodes are re-initialised in place, never rebuilt: expanded
    // branches and the selection survive, and new child counts are taken
    // up. Depth first through the expanded nodes, without recursion.
    PVirtualNode Top = FTree.GetRootNode()->FirstChild;
    // The top node is initialised before its children so that its child flag matches the newly
    // bound document by the time the walk asks whether it is expanded.
    FTree.ReinitNode(Top, false);
    std::vector<PVirtualNode> Pending{Top};
    while (!Pending.empty()) {
      PVirtualNode Node = Pending.back();
      Pending.pop_back();
      // Children of a collapsed node are left alone; they have no visible row to bring up to date.
      if (!FTree.GetExpanded(Node)) continue;
      FTree.ReinitChildren(Node, false);
      for (PVirtualNode Child = FTree.GetFirstChild(Node); Child != nullptr; Child = FTree.GetNextSibling(Child))
        Pending.push_back(Child);
    }
    FTree.Invalidate();
  } catch (...) {
    // The update lock has to be released on the failing path too, or the tree would stay locked
    // after the exception.
    FTree.EndUpdate();
    throw;
  }
  FTree.EndUpdate();
  // Rows are copied to the view after the tree's update has ended, so the visible nodes read there
  // reflect the new state.
  FView.SetFrameCount(Fractal->GetController()->GetFrameCount());
  RebuildRows();
  // A view without a current row starts at the document's row; an existing choice is kept.
  if (FView.GetCurrentRow() < 0) FView.SetCurrentRow(0);
  FView.Invalidate();
}

// Row i of the view is the i-th visible node of the tree. Anything that changes which nodes are
// visible has to be followed by this call, or the two sides show different rows at the same
// height.
void TTimelineLink::RebuildRows() {
  FView.SetRowCount(static_cast<int32_t>(FTree.GetVisibleCount()));
  // SetRow finds the current row and key again by their nodes.
  int32_t Index = 0;
  for (PVirtualNode Node = FTree.GetFirstVisible(); Node != nullptr; Node = FTree.GetNextVisible(Node))
    FView.SetRow(Index++, GetNodeOf(Node));
}

// A node without a parent stands for the document; any other takes the child of its parent's row
// node at its own index. Parents therefore need their data before their children are initialised.
void TTimelineLink::InitNode(PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates& InitialStates) {
  TTimelineNode* Data = nullptr;
  if (Parent == nullptr) {
    Data = &FRoot;
    // The document's row starts expanded; a re-initialisation keeps what
    // the user made of it.
    if (!InitialStates.Contains(ivsReInit)) InitialStates.Include(ivsExpanded);
  } else if (TTimelineNode* Owner = GetNodeOf(Parent)) {
    Data = Owner->GetChild(static_cast<int32_t>(Node->Index));
  }
  // Written on re-initialisation as well, and with null when no row node matches, so the slot does
  // not keep a pointer from the previous state.
  if (void** Slot = FTree.GetNodeData(Node)) *Slot = Data;
  // The flag is cleared as well as set, because a re-initialised node may have lost its children.
  if (Data != nullptr && Data->GetChildCount() > 0)
    InitialStates.Include(ivsHasChildren);
  else
    InitialStates.Exclude(ivsHasChildren);
}

void TTimelineLink::InitChildren(PVirtualNode Node, uint32_t& ChildCount) {
  TTimelineNode* Data = GetNodeOf(Node);
  // A negative count cast to unsigned would ask for billions of children; -1, for example, would
  // become 4294967295.
  ChildCount = Data != nullptr ? static_cast<uint32_t>(std::max(Data->GetChildCount(), 0)) : 0;
}

int32_t TTimelineLink::ImageIndex(PVirtualNode Node, TVTImageKind Kind, int32_t Current) const {
  // Other image kinds, such as state or overlay images, keep the index that the tree passed in.
  if (Kind != ikNormal && Kind != ikSelected) return Current;
  TTimelineNode* Data = GetNodeOf(Node);
  return Data != nullptr ? Data->GetImageIndex() : Current;
}

// A focused node that is hidden, or no focus at all, leaves the view's current row unchanged.
void TTimelineLink::TreeChanged() {
  const int32_t Row = VisibleIndex(FTree.GetFocusedNode());
  if (Row >= 0) FView.SetCurrentRow(Row);
}

void TTimelineLink::Collapsed(PVirtualNode Collapsed) {
  // The rows are rebuilt first so that the focus change below meets a view that already matches
  // the tree.
  RebuildRows();
  PVirtualNode Focused = FTree.GetFocusedNode();
  // Focus left on a hidden node would have no row in the view, so it moves up to the node that was
  // collapsed.
  if (Focused != nullptr && !FTree.GetFullyVisible(Focused)) {
    FTree.SetFocusedNode(Collapsed);
    FTree.SetSelected(Collapsed, true);
  }
  // The hidden descendants lose their selection: no key is edited that
  // cannot be seen. Only nodes that exist can hold one.
  std::vector<PVirtualNode> Pending;
  // The walk starts at the children, so the collapsed node, which remains visible, keeps its own
  // key selection.
  for (PVirtualNode Child = Collapsed->FirstChild; Child != nullptr; Child = Child->NextSibling)
    Pending.push_back(Child);
  while (!Pending.empty()) {
    PVirtualNode Node = Pending.back();
    Pending.pop_back();
    if (TTimelineNode* Data = GetNodeOf(Node)) Data->SetSelection(UiTimelineTree::tsNone);
    for (PVirtualNode Child = Node->FirstChild; Child != nullptr; Child = Child->NextSibling)
      Pending.push_back(Child);
  }
  FView.Invalidate();
}

void TTimelineLink::TreeScrolled() {
  // The two controls count in opposite directions: a view position of 40 corresponds to a tree
  // offset of -40. Comparing before setting stops the two scroll handlers from triggering each
  // other endlessly.
  const int32_t Position = -FTree.GetOffsetY();
  if (FView.GetVerticalPosition() != Position) FView.SetVerticalPosition(Position);
}

void TTimelineLink::ViewScrolled() {
  const int32_t Offset = -FView.GetVerticalPosition();
  if (FTree.GetOffsetY() != Offset) FTree.SetOffsetY(Offset);
}

// Counterpart of TreeChanged for clicks in the view. Focus and selection are touched only where
// they differ, which avoids needless change events from the tree.
void TTimelineLink::SyncTreeToView() {
  PVirtualNode Node = VisibleNode(FView.GetCurrentRow());
  if (Node == nullptr) return;
  if (FTree.GetFocusedNode() != Node) FTree.SetFocusedNode(Node);
  if (!FTree.GetSelected(Node)) FTree.SetSelected(Node, true);
}

// --- the undo group of a drag ----------------------------------------------------

void TTimelineMoveGroup::Start(TCustomFractal* Fractal) {
  // Without a document no group is opened, and the matching End then finds nothing to close.
  if (Fractal == nullptr) return;
  Fractal->BeginUndoGroup();
  // The document is remembered because another one may be active when the drag ends, and the group
  // has to be closed where it was opened.
  FFractal = Fractal;
}

void TTimelineMoveGroup::End(const std::function<bool(TCustomFractal*)>& StillOpen) {
  // The field is cleared first, so a second End does nothing. StillOpen is asked before the
  // pointer is used, since the document may have been closed during the drag.
  TCustomFractal* Fractal = FFractal;
  FFractal = nullptr;
  if (Fractal != nullptr && StillOpen(Fractal)) Fractal->EndUndoGroup();
}

// --- the window ------------------------------------------------------------------

TTimelineToolForm::TTimelineToolForm(TToolConfig* Config, TCustomToolPanel* Panel)
    : TContextualToolForm(Config, Panel) {
  // The components are created in code only when no form loader is registered for this class.
  if (FindFormLoader(typeid(TTimelineToolForm)) == nullptr) BuildWithoutDefinition();
}

TTimelineToolForm::~TTimelineToolForm() { BeforeDestruction(); }

void TTimelineToolForm::BuildWithoutDefinition() {
  // The form owns the components made here, while Parent decides where they are shown.
  auto MakePanel = [this](const char* Name, TWinControl* Parent, TAlign Align) {
    auto* Made = new TAdvPanel(this);
    Made->SetName(Name);
    Made->SetParent(Parent);
    Made->SetAlign(Align);
    return Made;
  };
  // The button strip (and the ruler) across the top; below it the tree and
  // the view side by side in one panel, so that their rows start at the
  // same height.
  TopPanel = MakePanel("TopPanel", this, alTop);
  TopPanel->SetHeight(24);
  BottomPanel = MakePanel("BottomPanel", this, alBottom);
  BottomPanel->SetHeight(60);
  Panel = MakePanel("Panel", this, alClient);
  Tree = new TVirtualStringTree(this);
  Tree->SetName("Tree");
  Tree->SetParent(Panel);
  Tree->SetAlign(alLeft);
  Tree->SetWidth(150);
  // As the form definition has it: no header, no columns, the horizontal
  // bar always there.
  Tree->GetHeader().SetOptions({hoColumnResize, hoDrag});
  Tree->GetHeader().SetMainColumn(NoColumn);
  Tree->GetScrollBarOptions().SetAlwaysVisible(true);
  Tree->GetScrollBarOptions().SetScrollBars(ssHorizontal);
  Splitter = new TAdvSplitter(this);
  Splitter->SetName("Splitter");
  Splitter->SetParent(Panel);
  // Right of the tree: the splitter sizes the control aligned before it.
  Splitter->SetLeft(Tree->GetWidth());
  auto MakeButton = [this](const char* Name, void (TTimelineToolForm::*Click)(TObject*)) {
    auto* Button = new TAdvSpeedButton(this);
    Button->SetName(Name);
    Button->SetParent(TopPanel);
    Button->OnClick = TNotifyEvent(this, Click);
    return Button;
  };
  ZoomInButton = MakeButton("ZoomInButton", &TTimelineToolForm::ZoomInItemClick);
  ZoomOutButton = MakeButton("ZoomOutButton", &TTimelineToolForm::ZoomOutItemClick);
  InsertButton = MakeButton("InsertButton", &TTimelineToolForm::InsertButtonClick);
  // A non-zero group together with AllowAllUp turns the button into a toggle that can stay down,
  // which is how the insert mode is shown.
  InsertButton->SetGroupIndex(1);
  InsertButton->SetAllowAllUp(true);
  DeleteButton = MakeButton("DeleteButton", &TTimelineToolForm::DeleteButtonClick);
  ResetViewButton = MakeButton("ResetViewButton", &TTimelineToolForm::ResetViewItemClick);
  CaptionLabel = new TAdvLabel(this);
  CaptionLabel->SetName("CaptionLabel");
  CaptionLabel->SetParent(BottomPanel);
  PopupMenu = new TPopupMenu(this);
  auto MakeItem = [this](const char* Name, const char* Caption, void (TTimelineToolForm::*Click)(TObject*)) {
    // The separators pass no handler and get an empty event.
    return AddMenuItem(this, PopupMenu->GetItems(), Name, Caption,
                       Click != nullptr ? TNotifyEvent(this, Click) : TNotifyEvent());
  };
  InsertItem = MakeItem("InsertItem", "&Insert Key", &TTimelineToolForm::InsertButtonClick);
  DeleteItem = MakeItem("DeleteItem", "&Delete Selection", &TTimelineToolForm::DeleteButtonClick);
  N2 = MakeItem("N2", "-", nullptr);
  CopyItem = MakeItem("CopyItem", "&Copy", &TTimelineToolForm::CopyItemClick);
  PasteItem = MakeItem("PasteItem", "&Paste", &TTimelineToolForm::PasteItemClick);
  N1 = MakeItem("N1", "-", nullptr);
  ZoomInItem = MakeItem("ZoomInItem", "&Zoom In", &TTimelineToolForm::ZoomInItemClick);
  ZoomOutItem = MakeItem("ZoomOutItem", "Zoom &Out", &TTimelineToolForm::ZoomOutItemClick);
  ResetViewItem = MakeItem("ResetViewItem", "&Reset View", &TTimelineToolForm::ResetViewItemClick);
  PopupMenu->OnPopup = TNotifyEvent(this, &TTimelineToolForm::PopupMenuPopup);
  SetPopupMenu(PopupMenu);
  Tree->OnInitNode = TVTInitNodeEvent(this, &TTimelineToolForm::TreeInitNode);
  Tree->OnInitChildren = TVTInitChildrenEvent(this, &TTimelineToolForm::TreeInitChildren);
  Tree->OnGetImageIndex = TVTGetImageEvent(this, &TTimelineToolForm::TreeGetImageIndex);
  Tree->OnChange = TVTChangeEvent(this, &TTimelineToolForm::TreeChange);
  Tree->OnExpanded = TVTChangeEvent(this, &TTimelineToolForm::TreeExpanded);
  Tree->OnCollapsed = TVTChangeEvent(this, &TTimelineToolForm::TreeCollapsed);
  Tree->OnScroll = TVTScrollEvent(this, &TTimelineToolForm::TreeScroll);
  // Lets the form see keys before the focused control does, which FormKeyDown relies on.
  SetKeyPreview(true);
  OnCreate = TNotifyEvent(this, &TTimelineToolForm::FormCreate);
  OnDestroy = TNotifyEvent(this, &TTimelineToolForm::FormDestroy);
  OnKeyDown = TKeyEvent(this, &TTimelineToolForm::FormKeyDown);
  OnResize = TNotifyEvent(this, &TTimelineToolForm::FormResize);
}

void TTimelineToolForm::FormCreate(TObject*) {
  // Assigned here and not with the other tree events, so it is set whether or not the form was
  // built in code.
  Tree->OnGetText = TVSTGetTextEvent(this, &TTimelineToolForm::TreeGetText);
  Tree->SetIndent(18);
  View = new TTimelineView(this);
  View->SetParent(Panel);
  View->SetAlign(alClient);
  // Both sides start with equal row heights; FollowTreeRowHeight corrects the view later if the
  // tree lays out its nodes differently.
  View->SetRowHeight(Tree->GetDefaultNodeHeight());
  View->OnClick = TNotifyEvent(this, &TTimelineToolForm::SyncTreeToView);
  View->OnMoveEnd = TNotifyEvent(this, &TTimelineToolForm::ViewMoveEnd);
  View->OnMoveStart = TNotifyEvent(this, &TTimelineToolForm::ViewMoveStart);
  View->OnVerticalScroll = TNotifyEvent(this, &TTimelineToolForm::ViewVerticalScroll);
  View->OnEndUpdate = TNotifyEvent(this, &TTimelineToolForm::DocumentEndUpdate);
  View->OnBeginUpdate = TNotifyEvent(this, &TTimelineToolForm::DocumentBeginUpdate);
  View->SetHelpContext(3706);
  Ruler = new TTimelineRuler(View);
  // Not aligned: the strip spans the tree as well, and the view keeps the
  // ruler's left edge and width on its own client area.
  Ruler->SetParent(TopPanel);
  Ruler->SetBounds(Ruler->GetLeft(), 0, Ruler->GetWidth(), TopPanel->GetHeight());
  Ruler->SetAnchors({akLeft, akTop, akBottom});
  Ruler->SetHelpContext(TimelineRulerHelpContext);
  // The ruler has no alignment of its own, so it is placed once here and again whenever
  // LayoutBottom runs.
  View->AlignRuler();
  Bar = new TTimelineBar(this);
  Bar->SetParent(BottomPanel);
  // The bar leaves the top pixel line of the panel free, and its height is one less so that it
  // still ends at the panel's lower edge.
  Bar->SetTop(1);
  Bar->SetHeight(BottomPanel->GetHeight() - 1);
  Bar->OnEndUpdate = TNotifyEvent(this, &TTimelineToolForm::DocumentEndUpdate);
  Bar->OnBeginUpdate = TNotifyEvent(this, &TTimelineToolForm::DocumentBeginUpdate);
  Bar->SetHelpContext(3707);
  RootNode = std::make_unique<TFractalTimelineNode>();
  // The link keeps references to these three objects, so they have to exist before it and outlive
  // it. Until this point the tree handlers find no link and do nothing.
  FLink = std::make_unique<TTimelineLink>(*Tree, *View, *RootNode);
  // The platform's small controls: the framework's smaller font.
  for (int32_t I = 0; I < GetComponentCount(); ++I)
    if (auto* Control = dynamic_cast<TControl*>(GetComponent(I))) Control->SetControlSize(1);
  GetFractalManager()->AddListener(TNotifyEvent(this, &TTimelineToolForm::Refresh), {feChange}, nullptr);
  FListening = true;
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    const auto Reader = Config->OpenFormReader(this);
    Serialize(Reader->GetSerializer());
  }
  CaptionLabel->GetFont().SetStyle({fsBold});
  // Comes after the stored tree width has been applied, because the bar and caption are placed by
  // the view's left edge.
  LayoutBottom();
  Refresh();
}

void TTimelineToolForm::FormDestroy(TObject*) {
  // Prevents a second teardown, and skips it altogether if FormCreate did not get as far as
  // registering.
  if (!FListening) return;
  FListening = false;
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    const auto Writer = Config->OpenFormWriter(this);
    // Saved before the teardown starts, while tree and view still hold the values to be stored.
    Serialize(Writer->GetSerializer());
  }
  GetFractalManager()->RemoveListener(TNotifyEvent(this, &TTimelineToolForm::Refresh));
  // The tree's nodes point at the row nodes: the tree forgets them first.
  FLink.reset();
  // With the link already gone, events raised while the tree empties are ignored by the handlers.
  Tree->SetRootNodeCount(0);
  View->SetRowCount(0);
  // The bar lets go of the selected rows before they go.
  UpdateBar();
  RootNode.reset();
}

// Serves reading and writing alike: the current value goes in, and the value that comes back is
// applied to the controls.
void TTimelineToolForm::Serialize(TStructuredSerializer* Serializer) {
  int32_t Width = Serializer->SerializePixelsValue("TreeWidth", Tree->GetWidth());
  // A width stored for a wider window leaves the view some room.
  if (GetClientWidth() > TimelineMinViewWidth) Width = std::min(Width, GetClientWidth() - TimelineMinViewWidth);
  // Guards against a negative stored width. The limit above cannot produce one, as it applies only
  // when the window is wider than the view's minimum.
  Tree->SetWidth(std::max(Width, 0));
  View->SetFrameScale(Serializer->SerializeIntegerValue("ViewFrameScale", View->GetFrameScale()));
}

void TTimelineToolForm::Refresh(TObject*) {
  // The link exists from late in FormCreate until FormDestroy, so a call outside that span has
  // nothing to update.
  if (FLink == nullptr) return;
  TCustomFractal* Fractal = GetFractal();
  const bool HasDocument = Fractal != nullptr;
  for (TAdvSpeedButton* Button : {InsertButton, DeleteButton, ZoomInButton, ZoomOutButton, ResetViewButton})
    Button->SetEnabled(HasDocument);
  // Copy and Paste are missing here because their state depends on the point where the menu opens;
  // PopupMenuPopup decides it.
  for (TMenuItem* Item : {InsertItem, DeleteItem, ZoomInItem, ZoomOutItem, ResetViewItem})
    Item->SetEnabled(HasDocument);
  Ruler->SetVisible(HasDocument);
  SetCaptionTitle(this, TimelineToolTitle, HasDocument ? Fractal->GetTitle() : std::string());
  FLink->Refresh(Fractal);
  // The row height follows once the tree has its nodes, and the bar comes last because it reads
  // the view.
  FollowTreeRowHeight();
  UpdateBar();
}

void TTimelineToolForm::RebuildRows() {
  if (FLink == nullptr) return;
  FLink->RebuildRows();
  FollowTreeRowHeight();
}

void TTimelineToolForm::FollowTreeRowHeight() {
  // The view's rows as high as the outline lays out the tree's.
  const int32_t Height = Tree->GetShownNodeHeight();
  // Setting the height only on a difference spares the view a needless new layout.
  if (View != nullptr && Height != View->GetRowHeight()) View->SetRowHeight(Height);
}

TTimelineNode* TTimelineToolForm::GetNodeOf(PVirtualNode Node) const {
  return FLink != nullptr ? FLink->GetNodeOf(Node) : nullptr;
}

void TTimelineToolForm::LayoutBottom() {
  if (View == nullptr || Bar == nullptr) return;
  View->AlignRuler();
  // Adding the panel's offset turns the view's position into form coordinates, so bar and view
  // start at the same x. A view at 154 in a panel at 0 puts the bar at 154 and makes the caption
  // 146 wide.
  const int32_t Left = View->GetLeft() + Panel->GetLeft();
  CaptionLabel->SetWidth(std::max(Left - 8, 0));
  Bar->SetLeft(Left);
  Bar->SetWidth(std::max(BottomPanel->GetClientWidth() - Left, 0));
}

// The bar works on the view's current rows. FormDestroy also uses this, after the view has been
// emptied, to make the bar drop them.
void TTimelineToolForm::UpdateBar() {
  if (Bar != nullptr && View != nullptr) Bar->Update(*View);
}

// The view owns the mode; button and menu item only mirror it, so this has to follow whatever may
// change the mode.
void TTimelineToolForm::ShowInsertMode() {
  const bool Inserting = View->GetInsertMode();
  InsertButton->SetDown(Inserting);
  InsertItem->SetChecked(Inserting);
}

void TTimelineToolForm::SyncTreeToView(TObject*) {
  if (FLink == nullptr) return;
  FLink->SyncTreeToView();
  UpdateBar();
  // Inserting a key ends the insert mode.
  ShowInsertMode();
}

// The view's start and end events bracket one drag, which makes all of its changes a single undo
// step.
void TTimelineToolForm::ViewMoveStart(TObject*) { FMoveGroup.Start(GetFractal()); }

void TTimelineToolForm::ViewMoveEnd(TObject*) { FMoveGroup.End(TimelineDocumentOpen); }

void TTimelineToolForm::ViewVerticalScroll(TObject*) {
  if (FLink != nullptr) FLink->ViewScrolled();
}

// View and bar both report here, so a series of key edits reaches the document inside one update.
// Each begin needs its matching end on the same document.
void TTimelineToolForm::DocumentBeginUpdate(TObject*) {
  if (TCustomFractal* Fractal = GetFractal()) Fractal->BeginUpdate();
}

void TTimelineToolForm::DocumentEndUpdate(TObject*) {
  if (TCustomFractal* Fractal = GetFractal()) Fractal->EndUpdate();
}

void TTimelineToolForm::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  TWinControl* Active = GetActiveControl();
  // Insert and Delete act only with the focus on the tree or the view, so they keep their usual
  // meaning in other controls.
  const bool OnRows = Active != nullptr && (Active == Tree || Active == View);
  if (OnRows && Key == VK_INSERT) {
    // Going through the button gives keyboard and mouse the same path. Setting the key to 0 marks
    // it as handled.
    InsertButton->Click();
    Key = 0;
  } else if (OnRows && Key == VK_DELETE) {
    DeleteButton->Click();
    Key = 0;
  } else if (Key == 'T' && Shift == TShiftState{ssCtrl}) {
    Key = 0;
    Close();
  }
}

void TTimelineToolForm::FormResize(TObject*) { LayoutBottom(); }

void TTimelineToolForm::TreeInitNode(TBaseVirtualTree*, PVirtualNode ParentNode, PVirtualNode Node,
                                     TVirtualNodeInitStates& InitialStates) {
  if (FLink != nullptr) FLink->InitNode(ParentNode, Node, InitialStates);
}

void TTimelineToolForm::TreeInitChildren(TBaseVirtualTree*, PVirtualNode Node, uint32_t& ChildCount) {
  if (FLink != nullptr) FLink->InitChildren(Node, ChildCount);
}

void TTimelineToolForm::TreeGetImageIndex(TBaseVirtualTree*, PVirtualNode Node, TVTImageKind Kind, TColumnIndex,
                                          bool&, int32_t& ImageIndex) {
  if (FLink != nullptr) ImageIndex = FLink->ImageIndex(Node, Kind, ImageIndex);
}

void TTimelineToolForm::TreeGetText(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, TVSTTextType,
                                    std::string& CellText) {
  // A node without a row node keeps whatever text the tree passed in.
  if (TTimelineNode* Data = GetNodeOf(Node)) CellText = Data->GetCaption();
}

void TTimelineToolForm::TreeChange(TBaseVirtualTree*, PVirtualNode Node) {
  // The tree can report a change without a particular node; the caption and the current row then
  // stay as they are.
  if (FLink == nullptr || Node == nullptr) return;
  FLink->TreeChanged();
  TTimelineNode* Data = GetNodeOf(Node);
  CaptionLabel->SetCaption(Data != nullptr ? Data->GetCaption() : std::string());
  // Runs after the view's current row has moved, so the bar shows the new row.
  UpdateBar();
}

// Expanding only adds visible rows, so rebuilding them is enough; no focus or key selection gets
// hidden.
void TTimelineToolForm::TreeExpanded(TBaseVirtualTree*, PVirtualNode) { RebuildRows(); }

void TTimelineToolForm::TreeCollapsed(TBaseVirtualTree*, PVirtualNode Node) {
  if (FLink == nullptr || Node == nullptr) return;
  FLink->Collapsed(Node);
  // Follows the link's work because collapsing may have cleared the selection of keys the bar was
  // showing.
  UpdateBar();
}

void TTimelineToolForm::TreeScroll(TBaseVirtualTree*, int32_t, int32_t) {
  if (FLink != nullptr) FLink->TreeScrolled();
}

void TTimelineToolForm::InsertButtonClick(TObject*) {
  if (View == nullptr) return;
  // Flips the view's mode and not the button's state, so the button, the menu item and the Insert
  // key toggle the same thing.
  View->SetInsertMode(!View->GetInsertMode());
  ShowInsertMode();
}

void TTimelineToolForm::DeleteButtonClick(TObject*) {
  if (View != nullptr) View->DeleteSelectedKeys();
}

void TTimelineToolForm::CopyItemClick(TObject*) {
  // Uses the point stored when the menu opened, as the pointer has moved to the menu item by now.
  if (View != nullptr) View->Copy(PopupPoint);
}

void TTimelineToolForm::PasteItemClick(TObject*) {
  if (View != nullptr) View->Paste(PopupPoint);
}

void TTimelineToolForm::PopupMenuPopup(TObject*) {
  if (View == nullptr) return;
  // Over the tree the point's x is negative: no key is hit there, so Copy
  // takes the whole value of the row.
  PopupPoint = View->ScreenToClient(PopupMenu->GetPopupPoint());
  // Both tests use the very point that Copy and Paste will act on, so an enabled item matches what
  // it will do.
  CopyItem->SetEnabled(View->CanCopy(PopupPoint));
  PasteItem->SetEnabled(View->CanPaste(PopupPoint));
}

void TTimelineToolForm::ZoomInItemClick(TObject*) {
  if (View != nullptr) View->ZoomIn();
}

void TTimelineToolForm::ZoomOutItemClick(TObject*) {
  if (View != nullptr) View->ZoomOut();
}

void TTimelineToolForm::ResetViewItemClick(TObject*) {
  if (View != nullptr) View->ResetView();
}
