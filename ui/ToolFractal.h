#pragma once
// The "Fractal" tool window (module ToolFractal): the active fractal
// document's layers, image, history and comments on four pages. The Layers
// page lists the layer tree (one row per visible item, groups expand and
// collapse), with visibility, editable and transparent buttons, drag and
// drop, the layer commands, and the merge mode and opacity controls bound to
// the selected items through animation adapters.
//
// The decisions that need no window (the rows of a tree, where a move may
// go and the move itself, the buttons' states, captions) are functions of
// the document and the rows, so that they are tested without a display; the
// window applies them. Every change goes to the document inside its update
// bracket. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/EditListBox.h"
#include "fractal/FracLayerGroups.h"
#include "platform/rtl/FileAge.h"
#include "ui/UiFracManager.h"

class TAdvCheckBox;
class TAdvComboBox;
class TAdvLabel;
class TAdvListBox;
class TAdvMemo;
class TAdvPageControl;
class TAdvPanel;
class TAdvSpeedButton;
class TAdvSplitter;
class TAnimationComboBox;
class TAnimationTrackBar;
class TCreditsList;
class TCustomFractal;
class TImage;
class TImageList;
class TMenuItem;
class TPopupMenu;
class TTabSheet;
class TTimer;
class IAnimationAdapterGroup;
class IAnimationOrdinalAdapter;

// The drag object of the layer list: layers dragged out of it. It carries
// nothing; the drop reads the selected layers of the active fractal window.
class TLayerDragObject : public TEditListDragObject {
public:
  explicit TLayerDragObject(TControl* Control) : TEditListDragObject(Control) {}
};

// One visible row of the layer list. ParentRow is the row of the group that
// holds the item (-1 at top level); Indent grows by LayerRowIndentStep per
// group level.
struct TLayerRow {
  TLayerItem* Item = nullptr;
  int32_t ParentRow = -1;
  int32_t Indent = 0;
};
using TLayerRows = std::vector<TLayerRow>;
constexpr int32_t LayerRowIndentStep = 12;

// The rows of the tree under Root in display order: an expanded group's
// items follow its row, a collapsed group's have none.
TLayerRows BuildLayerRows(const TLayerItemList& Root);

// Prefix followed by one more than the largest number that follows Prefix
// (without case) in a caption of the document's items; "Prefix1" when none.
std::string LayerUniqueCaption(const TCustomFractal& Fractal, const std::string& Prefix);

// The merge mode Step (-1 or +1) from Mode, wrapping within the modes an
// item may have: 1 .. 19 for a layer, 0 .. 19 for a group.
int32_t StepMergeMode(int32_t Mode, int32_t Step, bool Group);

// The state of button Column (0 visible, 1 editable, 2 transparent) of Row.
TEditListButtonState LayerRowButtonState(const TLayerRows& Rows, int32_t Row, int32_t Column);

// A Shift-click on the flag Column (0 visible, 1 editable) of Item: the
// only item of its list with the flag on switches it on for all of them;
// otherwise Item alone keeps it on. The caller brackets the change.
void SoloLayerFlag(TLayerItem* Item, int32_t Column);

// Moves Item to the drop position (Row, Part) of Rows (Row -1: after the
// last top-level item), or with DoMove false only answers whether it may
// go there. A mask moves alone, any other item with its masks.
bool MoveLayerItemToRow(TCustomFractal& Fractal, const TLayerRows& Rows, TLayerItem* Item, int32_t Row,
                        TEditListPart Part, bool DoMove);
// The selection (each item once, masks with their layer, a selected group's
// items with it) moved as one: fails when any item cannot go.
bool MoveLayerSelection(TCustomFractal& Fractal, const TLayerRows& Rows, int32_t Row, TEditListPart Part,
                        bool DoMove);
// Move Up (Direction -1) or Move Down (+1) from ActiveRow: one visible row
// at a time until a move succeeds.
bool MoveLayerByRow(TCustomFractal& Fractal, const TLayerRows& Rows, int32_t ActiveRow, int32_t Direction,
                    bool DoMove);

// A click on the expand strip of Group's row: toggles it; collapsing it
// while the active item lies inside makes the group active.
void ToggleLayerGroup(TCustomFractal& Fractal, TLayerGroup* Group);

// --- drawing of a row (the list's handlers call these with its canvas)

// The margin of a group row (R: the item's margin rectangle, Indent + 40
// wide from its left): filled with the canvas's brush; when Hot the hot
// tool-button element over the 20-pixel square around the expand button;
// the expand image (99 collapsed, 100 expanded) at Indent + 2 and the group
// image 98 at Indent + 24, both with their top at the middle - 9. Images may
// be nullptr (no images drawn).
void DrawLayerGroupMargin(TCanvas& Canvas, const TRect& R, const TLayerRow& Row, bool Expanded, bool Hot,
                          TImageList* Images);
// The connector a mask row shows in place of its eye (ItemRect: the whole
// row): dotted in button shadow and button face, a vertical line at x 8 from
// the top to one below the middle for the last mask of its layer (LastMask)
// or over the whole height, and a horizontal one at the middle from x 9 to 17.
void DrawLayerMaskConnector(TCanvas& Canvas, const TRect& ItemRect, bool LastMask);
// The opacity bar's track: enabled, 8-pixel stripes of silver and white
// fading column by column into black at the right end, text white; disabled,
// button face and grey text. With ShowText the position and "%" in 9 points,
// right-aligned one pixel from the right end.
void DrawOpacityInterior(TCanvas& Canvas, const TRect& R, bool Enabled, int32_t Position, bool ShowText);

// --- the Image, History and Comments pages

class THistoryList;
class TPersistentFractal;

// A typed image size in pixels: ImgUnit 0 pixels (an integer text), 1 inch
// (value * Resolution), else cm (value * Resolution / 2.54), rounded. False
// for a text that is no number or a result outside the int range; never
// throws.
bool ImageSizeToPixels(const std::string& Text, int32_t ImgUnit, double Resolution, int32_t& Pixels);
// Whether Text is an acceptable size: converted above 0 and at most Max.
bool ImageSizeValid(const std::string& Text, int32_t ImgUnit, double Resolution, int32_t Max);
// A size in pixels shown in ImgUnit (pixels as an integer).
std::string ImageSizeText(int32_t Pixels, int32_t ImgUnit, double Resolution);
// The other side when one side changes with the aspect kept:
// max(1, OldOther * NewSide div OldSide).
int32_t AspectSide(int32_t OldSide, int32_t OldOther, int32_t NewSide);
// A typed resolution in pixels per inch (ResUnit 1: per cm, times 2.54);
// false for no number; Valid answers 1 <= value <= 10000.
bool ResolutionToPpi(const std::string& Text, int32_t ResUnit, double& Ppi);
bool ResolutionValid(const std::string& Text, int32_t ResUnit);
// The memory estimate: Width * Height * (2 * Items + 5) / 1 000 000 with
// two decimals, then " MB".
std::string ImageMemoryText(int32_t Width, int32_t Height, int32_t Items);

// The History menu's states.
struct THistoryMenuState {
  bool Undo = false;
  bool Redo = false;
  bool Clear = false;
};
THistoryMenuState GetHistoryMenuState(const THistoryList& History);
// The row height for a thumbnail column ThumbHeight high.
int32_t HistoryItemHeight(int32_t ThumbHeight);
// The framed thumbnail rectangle (image W x H) of a row.
TRect HistoryThumbRect(const TRect& Row, int32_t ColumnWidth, int32_t W, int32_t H);
// The picture step Index kept of the display when the document left it:
// nullptr for the current step (whose picture is the display's live
// preview) and for a step that has none (an index out of range too).
TBitmap* HistoryKeptPicture(const THistoryList& History, int32_t Index);

// What one history row shows.
enum THistoryStepKind : uint8_t { hsEarlier, hsCurrent, hsRedo };
struct THistoryRowLook {
  std::string Caption;
  THistoryStepKind Kind = hsEarlier;
  bool Focused = false;
  int32_t ColumnWidth = 0;
  int32_t ThumbWidth = 0;
  int32_t ThumbHeight = 0;
};
// Draws a history row into Rect: the step's colours, the slider thumb at
// the left of the current row, the caption right of the thumbnail column
// (bold when current), the dotted bottom line and the black thumbnail
// frame; DrawThumb (may be empty) paints the image at the frame's inner
// top-left corner.
void DrawHistoryRow(TCanvas& Canvas, const TRect& Rect, const THistoryRowLook& Look,
                    const std::function<void(TCanvas&, int32_t, int32_t)>& DrawThumb);

// The credits list's lines: each credit's name and its date in English.
std::vector<std::pair<std::string, std::string>> CreditLines(const TCustomFractal& Fractal);
// The credits pane's new height clamped to 55 .. ClientHeight - 90.
int32_t ClampCreditsHeight(int32_t NewSize, int32_t ClientHeight);
// The question before the credits are cleared, and its OK button's caption.
extern const char* const ResetCreditsQuestion;
extern const char* const ResetCreditsButtonCaption;
// Asks (with the question and the captions OK, Cancel) and resets the
// credits on mrOK; answers whether it did.
bool ConfirmResetCredits(TCustomFractal& Fractal,
                         const std::function<int32_t(const std::string&, const std::vector<std::string>&)>& Ask);
// Text with its SelStart/SelLength selection replaced by Insert.
std::string ReplaceSelection(const std::string& Text, int32_t SelStart, int32_t SelLength, const std::string& Insert);

// The items of a move: every selected item whose masked item is itself or
// unselected; a selected group's items are not listed.
class TEnumUniqueSelectedAction : public TLayerEnumerator {
public:
  explicit TEnumUniqueSelectedAction(std::vector<TLayerItem*>& Target) : FTarget(Target) {}
  bool VisitItem(TLayerItem* Item) override;
  bool EnterGroup(TLayerGroup* Group) override;

private:
  std::vector<TLayerItem*>& FTarget;
};

// Repaints the thumbnail strip of each row whose layer's thumbnail is still
// being drawn; a layer without a row is skipped.
class TInvalidatePreviewAction : public TLayerEnumerator {
public:
  TInvalidatePreviewAction(TEditListBox& List, const TLayerRows& Rows) : FList(List), FRows(Rows) {}
  void VisitLayer(ILayer& Layer) override;

private:
  TEditListBox& FList;
  const TLayerRows& FRows;
};

class TFractalToolForm : public TContextualToolForm {
public:
  TFractalToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TFractalToolForm() override;

  void DocumentChanged(TObject* Sender);
  void ClipboardChanged(TObject* Sender);
  void ApplyInputDelay(TObject* Sender);
  void RefreshActivePage();
  void RefreshLayersPage();
  // The other pages' refreshes.
  void RefreshImagePage();
  void RefreshHistoryPage();
  void RefreshCommentsPage();

  const TLayerRows& GetRows() const { return FRows; }
  // Rows is current for Row: a document, Row in range, the tree unchanged.
  bool RowIsCurrent(int32_t Row) const;

  // The published components, in the form definition's order.
  TAdvPageControl* PageControl = nullptr;
  TTabSheet* LayersTab = nullptr;
  TAdvPanel* LayerPanel = nullptr;
  TAnimationTrackBar* LayerOpacityTrackBar = nullptr;
  TAdvSpeedButton* LayerAddButton = nullptr;
  TAdvSpeedButton* LayerRemoveButton = nullptr;
  TAdvSpeedButton* LayerMaskButton = nullptr;
  TAdvSpeedButton* LayerMaskOnlyButton = nullptr;
  TAdvSpeedButton* LayerNewGroupButton = nullptr;
  TAnimationComboBox* LayerMergeInput = nullptr;
  TEditListBox* LayerList = nullptr;
  TTabSheet* ImageTab = nullptr;
  TAdvLabel* ImgWidthLabel = nullptr;
  TAdvLabel* ImgHeightLabel = nullptr;
  TAdvLabel* ImgResolutionLabel = nullptr;
  TAdvLabel* ImgMemoryLabel = nullptr;
  TAdvLabel* ImgMemoryValue = nullptr;
  TImage* ImgUnitImage = nullptr;
  TAdvComboBox* ImgWidthInput = nullptr;
  TAdvComboBox* ImgResolutionUnitInput = nullptr;
  TAdvComboBox* ImgHeightInput = nullptr;
  TAdvComboBox* ImgUnitInput = nullptr;
  TAdvCheckBox* ImgAspectCheck = nullptr;
  TAdvComboBox* ImgResolutionInput = nullptr;
  TAdvCheckBox* ImgResizeCheck = nullptr;
  TAdvCheckBox* ImgAntiAliasingCheck = nullptr;
  TTabSheet* HistoryTab = nullptr;
  TAdvListBox* HistoryList = nullptr;
  TTabSheet* CommentsTab = nullptr;
  TAdvSplitter* ComSplitter = nullptr;
  TAdvPanel* ComCreditsPanel = nullptr;
  TAdvSpeedButton* ComResetCreditsButton = nullptr;
  TCreditsList* ComCreditsList = nullptr;
  TAdvPanel* ComCommentsPanel = nullptr;
  TAdvSpeedButton* ComCopyrightButton = nullptr;
  TAdvSpeedButton* ComResetCommentsButton = nullptr;
  TAdvMemo* ComCommentsMemo = nullptr;
  TTimer* PreviewTimer = nullptr;
  TPopupMenu* LayerMenu = nullptr;
  TMenuItem* LayerVisibleItem = nullptr;
  TMenuItem* LayerEditableItem = nullptr;
  TMenuItem* LayerTransparentItem = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* LayerAddItem = nullptr;
  TMenuItem* LayerDuplicateItem = nullptr;
  TMenuItem* LayerDuplicateMaskItem = nullptr;
  TMenuItem* N10 = nullptr;
  TMenuItem* LayerNewGroupItem = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* N8 = nullptr;
  TMenuItem* LayerDefineItem = nullptr;
  TMenuItem* LayerRemoveItem = nullptr;
  TMenuItem* LayerRenameItem = nullptr;
  TMenuItem* LayerMoveUpItem = nullptr;
  TMenuItem* LayerMoveDownItem = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* LayerCopyItem = nullptr;
  TMenuItem* LayerPasteItem = nullptr;
  TMenuItem* N5 = nullptr;
  TMenuItem* LayerMaskItem = nullptr;
  TMenuItem* LayerMaskOnlyItem = nullptr;
  TPopupMenu* HistoryMenu = nullptr;
  TMenuItem* HistoryUndoItem = nullptr;
  TMenuItem* HistoryRedoItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* HistoryClearItem = nullptr;
  TPopupMenu* LayerAddMenu = nullptr;
  TMenuItem* ButtonDuplicateItem = nullptr;
  TMenuItem* ButtonDuplicateMaskItem = nullptr;
  TMenuItem* N9 = nullptr;
  TMenuItem* ButtonNewGroupItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* N6 = nullptr;
  TMenuItem* ButtonDefineItem = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void PageControlChange(TObject* Sender);
  void PreviewTimerTimer(TObject* Sender);
  void LayerListClick(TObject* Sender);
  void LayerListMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void LayerListStartDrag(TObject* Sender, TDragObject*& DragObject);
  void LayerListMouseAllow(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y, bool& Allowed);
  void LayerListAdvancedButtonGet(TObject* Sender, int32_t Item, int32_t Button, int32_t& ImageIndex,
                                  TEditListButtonState& State);
  void LayerListAdvancedDrag(TObject* Sender, TObject* Source, int32_t Item, TEditListPart& Part, bool Dropped,
                             bool& Accept);
  void LayerListButtonBeginUpdate(TObject* Sender);
  void LayerListButtonClick(TObject* Sender, int32_t Item, int32_t Button, TShiftState Shift, bool& Handled);
  void LayerListButtonDraw(TObject* Sender, int32_t Item, int32_t Button, TCanvas& Canvas, const TRect& ItemRect,
                           const TRect& ButtonRect, bool& DefaultDraw);
  void LayerListButtonEndUpdate(TObject* Sender);
  void LayerListButtonSet(TObject* Sender, int32_t Item, int32_t Button, bool Enabled);
  void LayerListDrawMargin(TObject* Sender, int32_t Item, const TRect& R, TOwnerDrawState State);
  void LayerListDrawSeparator(TObject* Sender, int32_t Item, bool& DrawSeparator);
  void LayerListDrawText(TObject* Sender, int32_t Item, const TRect& R, TOwnerDrawState State, bool& DefaultDraw);
  void LayerListEdited(TObject* Sender, std::string& S);
  void LayerListEditing(TObject* Sender, std::string& S, bool& AllowEdit);
  void LayerListGetItemMargin(TObject* Sender, int32_t Item, int32_t& ItemMargin);
  void LayerListScroll(TObject* Sender);
  void LayerOpacityTrackBarPaintInterior(TObject* Sender, TCanvas& Canvas, const TRect& R);
  void LayerRemoveButtonDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void LayerRemoveButtonDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State,
                                 bool& Accept);
  void LayerMenuPopup(TObject* Sender);
  void LayerAddMenuPopup(TObject* Sender);
  void LayerVisibleItemClick(TObject* Sender);
  void LayerEditableItemClick(TObject* Sender);
  void LayerTransparentItemClick(TObject* Sender);
  void LayerDuplicateItemClick(TObject* Sender);
  void LayerDuplicateMaskItemClick(TObject* Sender);
  void LayerNewGroupItemClick(TObject* Sender);
  void LayerDefineItemClick(TObject* Sender);
  void LayerRemoveItemClick(TObject* Sender);
  void LayerRenameItemClick(TObject* Sender);
  void LayerMoveUpItemClick(TObject* Sender);
  void LayerMoveDownItemClick(TObject* Sender);
  void LayerCopyItemClick(TObject* Sender);
  void LayerPasteItemClick(TObject* Sender);
  void LayerMaskItemClick(TObject* Sender);
  void LayerMaskOnlyItemClick(TObject* Sender);
  // The Image, History and Comments pages' handlers.
  void ImgWidthInputInput(TObject* Sender);
  void ImgWidthInputValidate(TObject* Sender, bool& IsValid);
  void ImgHeightInputInput(TObject* Sender);
  void ImgHeightInputValidate(TObject* Sender, bool& IsValid);
  void ImgUnitInputChange(TObject* Sender);
  void ImgAspectCheckClick(TObject* Sender);
  void ImgResolutionInputInput(TObject* Sender);
  void ImgResolutionInputValidate(TObject* Sender, bool& IsValid);
  void ImgResizeCheckClick(TObject* Sender);
  void ImgAntiAliasingCheckClick(TObject* Sender);
  void HistoryListClick(TObject* Sender);
  void HistoryListDrawItem(TWinControl* Control, int32_t Index, const TRect& Rect, TOwnerDrawState State);
  void HistoryListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void HistoryUndoItemClick(TObject* Sender);
  void HistoryRedoItemClick(TObject* Sender);
  void HistoryClearItemClick(TObject* Sender);
  void ComSplitterCanResize(TObject* Sender, int32_t& NewSize, bool& Accept);
  void ComResetCreditsButtonClick(TObject* Sender);
  void ComCopyrightButtonClick(TObject* Sender);
  void ComResetCommentsButtonClick(TObject* Sender);
  void ComCommentsMemoChange(TObject* Sender);

private:
  // A layer preset of either menu: read into the document.
  void LayerPresetItemClick(TObject* Sender);
  // The shared hover timer: the mouse move handler at the cursor's place.
  void HoverTimerTick(TObject* Sender);
  void SetHotGroupRow(int32_t Row);
  bool IsLayerDrag(TObject* Source) const;
  void SerializeSettings(TStructuredSerializer* Settings);
  // Runs Change on the document inside its update bracket with Caption;
  // nothing without a document.
  template <class TChange>
  void ChangeDocument(const std::string& Caption, TChange Change);

  // The live preview's size for the current step, nothing for the others
  // (steps keep no picture of their own).
  void HistoryThumbSize(int32_t Index, int32_t& W, int32_t& H);

  TLayerRows FRows;
  int32_t FRowsStamp = 0;
  int32_t FHistoryColumnWidth = 0;
  bool FRefreshingComments = false;
  int32_t FHotGroupRow = -1;
  std::string FMergeCaptions;
  int32_t FInputDelay = 0;
  std::shared_ptr<IAnimationAdapterGroup> FAdapterGroup;
  std::shared_ptr<IAnimationOrdinalAdapter> FMergeModeAdapter;
  std::shared_ptr<IAnimationOrdinalAdapter> FOpacityAdapter;
  TFileAge FAddItemPresetAge;
  TFileAge FAddMenuPresetAge;
  bool FOpacityTextShown = false;
  bool FListening = false;
};
