#pragma once
// The "Timeline" tool window (module ToolTimeline): on the left the tree of
// the active document's animatable objects and values, on the right the
// timeline view with its ruler above, along the bottom the caption of the
// focused row and the bar with the editor of the selection.
//
// The tree and the view show the same rows: the view's rows are the tree's
// visible nodes in order, rebuilt after every expand, collapse and document
// change (TTimelineLink). The link also keeps the current row and the
// vertical scrolling of the two in step and carries out the tree's events,
// so tests drive it on a tree and a view without the window. Main thread
// only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/VirtualTrees.h"
#include "ui/UiFracManager.h"

class TAdvLabel;
class TAdvPanel;
class TAdvSpeedButton;
class TAdvSplitter;
class TBevel;
class TCustomFractal;
class TFractalTimelineNode;
class TMenuItem;
class TPopupMenu;
class TStructuredSerializer;
class TTimelineBar;
class TTimelineNode;
class TTimelineRuler;
class TTimelineView;

// The view's frame scale before any stored one (3 pixels per frame).
constexpr int32_t TimelineDefaultFrameScale = 3072;
// The room a stored tree width leaves the view (and the splitter).
constexpr int32_t TimelineMinViewWidth = 32;

// The tree, the view and the row nodes of one window.
class TTimelineLink {
public:
  TTimelineLink(TBaseVirtualTree& Tree, TTimelineView& View, TFractalTimelineNode& Root);

  // Binds the rows to Fractal (nullptr: none) and brings the tree and the
  // view in line without losing expanded branches, selections or the
  // current row: with a document one top-level node, every expanded node's
  // children re-initialised in place, the frame count, the rows, row 0
  // current when none is; without one an empty tree and no rows.
  void Refresh(TCustomFractal* Fractal);
  // The view's rows := the tree's visible nodes in order.
  void RebuildRows();
  // The row node of a tree node (nullptr for none).
  TTimelineNode* GetNodeOf(PVirtualNode Node) const;
  // The visible node at Index, nullptr past the end.
  PVirtualNode VisibleNode(int32_t Index) const;
  // The index of Node among the visible nodes, -1 when it is hidden.
  int32_t VisibleIndex(PVirtualNode Node) const;

  // The tree's events.
  void InitNode(PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates& InitialStates);
  void InitChildren(PVirtualNode Node, uint32_t& ChildCount);
  int32_t ImageIndex(PVirtualNode Node, TVTImageKind Kind, int32_t Current) const;
  // The focused node's row becomes the view's current row.
  void TreeChanged();
  void Collapsed(PVirtualNode Node);
  // The view follows the tree's offset, and the tree the view's position;
  // each is set only when it differs, or the two scroll events feed each
  // other.
  void TreeScrolled();
  void ViewScrolled();
  // The view's current row becomes the tree's focused and selected node.
  void SyncTreeToView();

private:
  TBaseVirtualTree& FTree;
  TTimelineView& FView;
  TFractalTimelineNode& FRoot;
};

// The undo group of a drag in the view. The group is ended on the document
// it began on: the active window may change during a drag, and ending the
// group of the new document would leave the first one's open. A document
// that was closed meanwhile (StillOpen false) gets nothing.
class TTimelineMoveGroup {
public:
  void Start(TCustomFractal* Fractal);
  void End(const std::function<bool(TCustomFractal*)>& StillOpen);
  TCustomFractal* GetFractal() const { return FFractal; }

private:
  TCustomFractal* FFractal = nullptr;
};

// --- the window ------------------------------------------------------------------

class TTimelineToolForm : public TContextualToolForm {
public:
  TTimelineToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TTimelineToolForm() override;

  // Commands, caption, tree and view, then the bar, in line with the
  // window's document (the fractal manager's feChange).
  void Refresh(TObject* Sender = nullptr);
  void RebuildRows();
  // The ruler over the view, the caption label beside the bar and the bar
  // under the view (on creation, resize and a splitter move).
  void LayoutBottom();
  // Reads or writes "TreeWidth" and "ViewFrameScale", the current values
  // as defaults.
  void Serialize(TStructuredSerializer* Serializer);
  // The view's OnClick: its current row or key changed.
  void SyncTreeToView(TObject* Sender = nullptr);
  TTimelineNode* GetNodeOf(PVirtualNode Node) const;

  TTimelineView* GetView() const { return View; }
  TTimelineRuler* GetRuler() const { return Ruler; }
  TTimelineBar* GetBar() const { return Bar; }
  TFractalTimelineNode* GetRootNode() const { return RootNode.get(); }
  TTimelineLink* GetLink() const { return FLink.get(); }

  // The published components, in the form definition's order.
  TAdvPanel* Panel = nullptr;
  TAdvSplitter* Splitter = nullptr;
  TVirtualStringTree* Tree = nullptr;
  TAdvPanel* TopPanel = nullptr;
  TAdvSpeedButton* ZoomInButton = nullptr;
  TAdvSpeedButton* ZoomOutButton = nullptr;
  TBevel* Bevel1 = nullptr;
  TAdvSpeedButton* InsertButton = nullptr;
  TAdvSpeedButton* DeleteButton = nullptr;
  TAdvSpeedButton* ResetViewButton = nullptr;
  TAdvPanel* BottomPanel = nullptr;
  TAdvLabel* CaptionLabel = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* InsertItem = nullptr;
  TMenuItem* DeleteItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* CopyItem = nullptr;
  TMenuItem* PasteItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* ZoomInItem = nullptr;
  TMenuItem* ZoomOutItem = nullptr;
  TMenuItem* ResetViewItem = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void FormResize(TObject* Sender);
  void TreeInitNode(TBaseVirtualTree* Sender, PVirtualNode ParentNode, PVirtualNode Node,
                    TVirtualNodeInitStates& InitialStates);
  void TreeInitChildren(TBaseVirtualTree* Sender, PVirtualNode Node, uint32_t& ChildCount);
  void TreeGetImageIndex(TBaseVirtualTree* Sender, PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column,
                         bool& Ghosted, int32_t& ImageIndex);
  void TreeGetText(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType,
                   std::string& CellText);
  void TreeChange(TBaseVirtualTree* Sender, PVirtualNode Node);
  void TreeExpanded(TBaseVirtualTree* Sender, PVirtualNode Node);
  void TreeCollapsed(TBaseVirtualTree* Sender, PVirtualNode Node);
  void TreeScroll(TBaseVirtualTree* Sender, int32_t DeltaX, int32_t DeltaY);
  void InsertButtonClick(TObject* Sender);
  void DeleteButtonClick(TObject* Sender);
  void CopyItemClick(TObject* Sender);
  void PasteItemClick(TObject* Sender);
  void PopupMenuPopup(TObject* Sender);
  void ZoomInItemClick(TObject* Sender);
  void ZoomOutItemClick(TObject* Sender);
  void ResetViewItemClick(TObject* Sender);

  // The popup point in the view's client coordinates (tests set it).
  TPoint PopupPoint{-1, -1};

private:
  // Without a form definition (no display): the components made in code.
  void BuildWithoutDefinition();
  void ViewMoveStart(TObject* Sender);
  void ViewMoveEnd(TObject* Sender);
  void ViewVerticalScroll(TObject* Sender);
  void DocumentBeginUpdate(TObject* Sender);
  void DocumentEndUpdate(TObject* Sender);
  void UpdateBar();
  void ShowInsertMode();
  void FollowTreeRowHeight();

  TTimelineBar* Bar = nullptr;
  std::unique_ptr<TFractalTimelineNode> RootNode;
  TTimelineRuler* Ruler = nullptr;
  TTimelineView* View = nullptr;
  std::unique_ptr<TTimelineLink> FLink;
  TTimelineMoveGroup FMoveGroup;
  bool FListening = false;
};
