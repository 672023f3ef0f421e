#pragma once
// The "Layer" tool window (module ToolLayer): the properties of the active
// layer of the active fractal window, and of every other selected layer of
// the same document at once, on five pages: the location, the mapping's
// transformations, the fractal formula and the inside and outside coloring
// algorithms, each formula page with its title row, calculation or coloring
// settings (animation adapters) and a parameter panel (TFormulaInterface).
//
// Every command works on the active layer first and then on the other
// selected layers in the order of the document's flat list
// (TLayerIteration), bracketed by one BeginUpdate / EndUpdate of the
// document, so that it is one undo step. The iteration, the rules of the
// pages (title row, coloring rows, captions) and the commands that only
// need a document are functions here, tested without a display; the window
// applies them. The Mapping page's transformation list and its handlers
// live in ToolLayerTransforms.cpp. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/EditListBox.h"
#include "fractal/FracLayer.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/FileAge.h"
#include "ui/UiClipboard.h"
#include "ui/UiFileHistory.h"
#include "ui/UiFormulaInterface.h"
#include "ui/UiFracManager.h"

class TAdvGroup;
class TAdvLabel;
class TAdvPageControl;
class TAdvPanel;
class TAdvSpeedButton;
class TAdvSplitter;
class TAnimationCheckBox;
class TAnimationColorSelector;
class TAnimationComboBox;
class TAnimationEdit;
class TAnimationImagEdit;
class TAnimationRealEdit;
class TBevel;
class TCustomFractal;
class TMenuItem;
class TPopupMenu;
class TStructuredSerializer;
class TTabSheet;
class TTransform;
class TTransformList;
class IAnimationAdapterGroup;
class IAnimationColorAdapter;
class IAnimationComplexAdapter;
class IAnimationFloatAdapter;
class IAnimationOrdinalAdapter;

// --- the pages --------------------------------------------------------------------

constexpr int32_t LayerPageLocation = 0;
constexpr int32_t LayerPageMapping = 1;
constexpr int32_t LayerPageFormula = 2;
constexpr int32_t LayerPageInside = 3;
constexpr int32_t LayerPageOutside = 4;
constexpr int32_t LayerPageCount = 5;

// The component prefix of Page ("Loc", "Map", "Form", "In", "Out"); empty
// outside 0 .. 4.
const char* LayerPagePrefix(int32_t Page);
// The file type of the page's slot; nullptr for the Location page.
const TFileType* LayerPageFileType(int32_t Page);
// cfLocation, cfTransform, cfFormula, cfColoring, cfColoring.
TClipboardFormat LayerPageClipboardFormat(int32_t Page);
// The preset file type of the page (Location: fiFractal, which has none).
TFileTypeId LayerPagePresetType(int32_t Page);
bool LayerPageHasPresets(int32_t Page);

// --- the iteration over the selection ----------------------------------------------

// The selected layers (and on the Mapping page the selected transformations)
// of a document, the active layer first. LayerIndex and SlotIndex are -1
// after Reset.
class TLayerIteration {
public:
  TLayerIteration(TCustomFractal* Fractal, int32_t Page) : FFractal(Fractal), FPage(Page) {}

  void Reset() {
    LayerIndex = -1;
    SlotIndex = -1;
  }
  TCustomFractal* GetFractal() const { return FFractal; }
  int32_t GetPage() const { return FPage; }
  // The document's active item when it is a layer (not a group).
  TLayer* ActiveLayer() const;
  // nullptr without an active layer; the active layer while LayerIndex < 0;
  // else the layer at LayerIndex of the flat list.
  TLayer* CurrentLayer() const;
  // The next item after LayerIndex that is a layer, selected and not the
  // document's active item; false when there is none.
  bool NextLayer();
  // On the Mapping page first the next selected transformation of the
  // current layer's mapping after SlotIndex that is not its current one;
  // then (and on the other pages) NextLayer.
  bool NextSlot();
  // Of CurrentLayer: page 1 the mapping's current transformation (SlotIndex
  // -1) or the one at SlotIndex, 2 the formula, 3 and 4 the colorings;
  // nullptr on page 0 and without a layer.
  TAbstractFormula* SlotOfPage(int32_t Page) const;
  TAbstractFormula* CurrentSlot() const;
  TTransform* CurrentTransform() const;
  // The number of selected layers of the document (groups not counted).
  int32_t SelectedLayerCount() const;

  int32_t LayerIndex = -1;
  int32_t SlotIndex = -1;

private:
  TCustomFractal* FFractal;
  int32_t FPage;
};

// Runs Step on the current layer for every selected layer (Reset first).
void ForEachSelectedLayer(TLayerIteration& Iteration, const std::function<void(TLayer&)>& Step);
// Runs Step on the current slot for every selected slot (Reset first);
// layers without a slot for the page are skipped.
void ForEachSelectedSlot(TLayerIteration& Iteration, const std::function<void(TAbstractFormula&)>& Step);
// Body inside the document's update bracket, closed with Caption also when
// Body raises.
void InDocumentUpdate(TCustomFractal& Fractal, const std::string& Caption, const std::function<void()>& Body);

// The page's selected slots: the active layer's first, then as long as each
// next one exists and holds the same entry (file and entry name compared
// without case); when one is missing or differs the list ends up empty.
void CollectSlots(TLayerIteration& Iteration, int32_t Page, TFormulaRefList& List);

// --- what the pages show ------------------------------------------------------------

extern const char* const LayerToolTitle;
// The caption's detail: empty without an active layer, else the document's
// title, ", " and the active layer's caption (fewer than two selected
// layers) or "%d layers".
std::string LayerToolCaptionDetail(TLayerIteration& Iteration);

// The title row of pages 1 to 4.
struct TLayerTitleState {
  std::string Caption;
  std::string Hint;
  int32_t Left = 4;
  int32_t Width = 0;
  bool ErrorVisible = false;
  bool BrowseEnabled = false;
  bool ReloadEnabled = false;
  bool EditEnabled = false;
  bool HelpEnabled = false;
  bool MenuEnabled = false;
};
// HasLayer: there is an active layer; TitleSlot: the first collected slot
// (nullptr when the selected slots differ).
TLayerTitleState LayerTitleState(bool HasLayer, TAbstractFormula* TitleSlot, int32_t PageWidth);

// Whether the slot was built in (has no entry file).
bool SlotHasEntryFile(const TAbstractFormula* Slot);

// The coloring page's rows: density, transfer, solid colour, offset and
// repeat controls 24 apart from 26 (44 in direct mode), labels 3 below
// their control's top.
struct TColoringRowLayout {
  bool DirectVisible = false;
  int32_t PanelHeight = 0;
  // Density, transfer, solid colour, offset, repeat.
  int32_t ControlTop[5] = {};
  // Density, transfer, solid colour, offset.
  int32_t LabelTop[4] = {};
};
TColoringRowLayout ColoringRowLayout(bool Direct, int32_t FormPanelHeight);

// The stored settings as the window applies them: a page outside 0 .. 4
// is the Formula page, a list panel lower than the splitter's minimum (82)
// gets the minimum.
void MendLayerToolSettings(int32_t& ActivePage, int32_t& MappingListHeight);

// Whether a browser drag may drop on a page of file type PageType: entries
// (not files), at least one, of a type that includes PageType (the type
// itself or its direct base, so coloring entries drop on the inside and
// outside pages).
class TBrowseDragObject;
bool LayerBrowseDragAccepted(const TBrowseDragObject* Drag, const TFileType* PageType);

// The periodicity-checking row's label and items as comma text.
void PerCheckRowTexts(bool Perturbation, std::string& Caption, std::string& CommaText);

// --- commands on the document ---------------------------------------------------------

// Every selected slot opens File's Entry, as one step "Select " + the page
// file type's title, and Caption becomes the active slot's caption; false
// (nothing done) without a slot.
bool LayerSelectFormula(TLayerIteration& Iteration, const std::string& FileName, const std::string& EntryName,
                        std::string& Caption);
// Every selected slot with an entry file reloads; Save runs first for each
// of their source files (the open editors save). "Reload " + type title.
void LayerReloadSlots(TLayerIteration& Iteration, const std::function<void(const std::string&)>& Save);
// Every selected slot's parameters to their defaults, one step (no caption).
void LayerResetSlots(TLayerIteration& Iteration);
// The page's parameter text as the entry "Clipboard" (pages 1 to 4); empty
// without a slot.
std::string LayerCopyText(TLayerIteration& Iteration);
// Reads the clipboard into every selected layer's slot (pages 2 to 4) or
// mapping (page 1), as one step "Paste " + the type title; the last
// reader shows its load warnings. Raises the reader's errors after the
// bracket is closed.
void LayerPasteSlots(TLayerIteration& Iteration);
// The active layer's location as the entry MakeEntryName(caption) +
// "Location"; empty without a layer.
std::string LayerLocationText(TLayerIteration& Iteration);
// Reads the clipboard's location into every selected layer, one step "Paste
// Location"; "Clipboard is empty" raises after the bracket is closed.
void LayerPasteLocation(TLayerIteration& Iteration);
// Every selected layer's location reset, one step (no caption).
void LayerResetLocation(TLayerIteration& Iteration);
// The preset Index of FileType into every selected layer's matching slot
// (a transformation preset: a new transformation), one step Caption.
void LayerApplyPreset(TLayerIteration& Iteration, TFileTypeId FileType, int32_t Index, const std::string& Caption);

// What a Ctrl+Alt shortcut does on a page.
enum TLayerShortCutAction : uint8_t {
  ltNone,
  ltBrowse,
  ltLocationCopy,
  ltCopy,
  ltEdit,
  ltReload,
  ltLocationPaste,
  ltPaste,
  ltLocationReset,
  ltReset,
  ltMapAdd,
  ltMapRemove,
  ltMapEnabled,
  ltHelp
};
// The shift state is compared as a whole; other keys are ltNone.
TLayerShortCutAction LayerShortCutAction(uint16_t ShortCut, int32_t Page);

// --- the window ---------------------------------------------------------------------

// Finds the slot of a layer that receives a preset: a transformation preset
// makes a new transformation of the layer's mapping (kept in NewTransform,
// not yet inserted); the others find the formula or a coloring.
class TSelectPresetVisitor : public TRetrieveFormulaVisitor {
public:
  TSelectPresetVisitor(TLayer& Layer, TAbstractFormula*& Result, std::unique_ptr<TTransform>& NewTransform)
      : TRetrieveFormulaVisitor(Layer, Result), FLayer(Layer), FResult(Result), FNewTransform(NewTransform) {}
  void VisitTransformPreset(const TFileType* FileType) override;

private:
  TLayer& FLayer;
  TAbstractFormula*& FResult;
  std::unique_ptr<TTransform>& FNewTransform;
};

// The merged rows of the Mapping page's list: a flat list of transformation
// slots (not owned) read as rows of TransformStride entries, row r at
// r * stride .. r * stride + stride - 1, one entry per selected layer in
// the order the layers were merged (the active layer's first).
class TTransformRefList : public TFormulaRefList {
public:
  TTransform* GetItem(int32_t Index) const;
  void Insert(int32_t Index, TTransform* Item);
  void Delete(int32_t Index);
};

// The drag object of rows dragged out of the transformation list.
class TTransformDragObject : public TEditListDragObject {
public:
  using TEditListDragObject::TEditListDragObject;
};

// Refs := List's slots in order, Stride := 1.
void BuildTransformRefs(TTransformRefList& Refs, int32_t& Stride, const TTransformList& List);
// Keeps the rows for which List holds a slot of the same formula in the
// same relative order and appends that slot to each kept row; the rows and
// List's slots left out are deselected, and each kept slot of List takes
// the selection of its row's first entry. Stride grows by one.
void MergeTransformRefs(TTransformRefList& Refs, int32_t& Stride, const TTransformList& List);
// Refs from the active layer merged with every other selected layer's
// mapping; empty with stride 1 without an active layer.
void CollectTransformRefs(TLayerIteration& Iteration, TTransformRefList& Refs, int32_t& Stride);
// Per selected layer the selected slots moved from the slot of row FromRow
// to the slot of row ToRow, in one document update without caption.
void LayerMoveTransforms(TLayerIteration& Iteration, const TTransformRefList& Refs, int32_t Stride,
                         int32_t FromRow, int32_t ToRow);
// Every entry takes the selection of its row (Selected[r]); with a focused
// row (>= 0) its entries become their layers' current transformations.
void LayerSelectTransformRows(TLayerIteration& Iteration, const TTransformRefList& Refs, int32_t Stride,
                              const std::vector<bool>& Selected, int32_t FocusedRow);
// The entries added to every selected layer in their given order, after
// each layer's current transformation; one step "Add Transformation" (+
// "s" for more than one). Nothing without entries or an active layer.
void LayerAddTransformEntries(TLayerIteration& Iteration, const std::string& FileName,
                              const std::vector<std::string>& EntryNames);

// The list panel's button column for a panel Height and the distance Step
// between the column's buttons (add, remove, reload, edit from top 4): the
// buttons that fit, and the menu button under the last of them.
struct TMapPanelLayout {
  bool ReloadVisible;
  bool EditVisible;
  int32_t MenuTop;
};
TMapPanelLayout MapListPanelLayout(int32_t Height, int32_t Step);

class TLayerToolForm : public TContextualToolForm, public IFormulaHistoryListener {
public:
  TLayerToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TLayerToolForm() override;

  // The iteration (its fields are the window's LayerIndex and SlotIndex).
  void ResetIteration() { Iteration().Reset(); }
  TLayer* CurrentLayer() { return Iteration().CurrentLayer(); }
  bool NextLayer() { return Iteration().NextLayer(); }
  bool NextSlot() { return Iteration().NextSlot(); }
  TAbstractFormula* SlotOfPage(int32_t Page) { return Iteration().SlotOfPage(Page); }
  TAbstractFormula* CurrentSlot() { return Iteration().CurrentSlot(); }
  TTransform* CurrentTransform() { return Iteration().CurrentTransform(); }

  int32_t ActivePage() const;
  const TFileType* PageFileType() const { return LayerPageFileType(ActivePage()); }
  TClipboardFormat PageClipboardFormat() const { return LayerPageClipboardFormat(ActivePage()); }
  // The component named prefix + Name of the active page, or nullptr.
  TComponent* FindPageControl(const std::string& Name) const;
  TFormulaInterface* GetFormulaPanel(int32_t Page) const;
  bool GetUpdating() const { return FUpdating; }
  TAbstractFormula* GetTitleSlot() const { return FTitleSlot; }

  void DocumentChanged(TObject* Sender);
  void UpdatePages();
  void UpdateTitle();
  void UpdateLocationPage();
  void UpdateFormulaPage();
  void UpdatePerturbationControls();
  void UpdateColoringPage();
  void UpdatePasteCommands(TObject* Sender);
  void UpdateInputDelay(TObject* Sender);
  void SelectFormula(const std::string& FileName, const std::string& EntryName);
  void ApplyPreset(TFileTypeId FileType, TMenuItem* Item);

  // IFormulaHistoryListener
  void HistoryItemSelected(TFormulaHistoryItem* Item) override;

  // The Mapping page's part (ToolLayerTransforms.cpp): the merged rows
  // (step 2 of UpdatePages), the list's update and adding a transformation.
  void RebuildTransformRefs();
  void UpdateTransformList();
  void AddTransformation(const std::string& FileName, const std::string& EntryName);
  // The selected slots of every selected layer moved from row FromRow to
  // row ToRow, one undo step.
  void MoveTransforms(int32_t FromRow, int32_t ToRow);
  // The active layer's slot of the list's row Index, or nullptr.
  TTransform* ActiveTransformAt(int32_t Index);
  TTransformRefList* GetTransformRefs() const { return FTransformRefs.get(); }
  int32_t TransformStride = 1;

  // The published components, in the form definition's order.
  TAdvPageControl* PageControl = nullptr;
  TTabSheet* LocationTab = nullptr;
  TAdvLabel* LocCenterRealLabel = nullptr;
  TAdvLabel* LocCenterImagLabel = nullptr;
  TAdvLabel* LocMagnLabel = nullptr;
  TAdvLabel* LocAngleLabel = nullptr;
  TAdvLabel* LocStretchLabel = nullptr;
  TAdvLabel* LocSkewLabel = nullptr;
  TBevel* LocCornersBevel = nullptr;
  TAdvGroup* LocCornersGroup = nullptr;
  TAdvLabel* LocLTRealLabel = nullptr;
  TAdvLabel* LocLTImagLabel = nullptr;
  TAdvLabel* LocRTRealLabel = nullptr;
  TAdvLabel* LocRTImagLabel = nullptr;
  TAdvLabel* LocRBRealLabel = nullptr;
  TAdvLabel* LocRBImagLabel = nullptr;
  TAnimationImagEdit* LocLTImagInput = nullptr;
  TAnimationRealEdit* LocLTRealInput = nullptr;
  TAnimationRealEdit* LocRTRealInput = nullptr;
  TAnimationImagEdit* LocRTImagInput = nullptr;
  TAnimationRealEdit* LocRBRealInput = nullptr;
  TAnimationImagEdit* LocRBImagInput = nullptr;
  TAnimationComboBox* LocAngleInput = nullptr;
  TAnimationComboBox* LocStretchInput = nullptr;
  TAnimationRealEdit* LocCenterRealInput = nullptr;
  TAnimationImagEdit* LocCenterImagInput = nullptr;
  TAnimationComboBox* LocSkewInput = nullptr;
  TAdvPanel* LocPanel = nullptr;
  TAdvSpeedButton* LocCopyButton = nullptr;
  TAdvSpeedButton* LocPasteButton = nullptr;
  TAdvSpeedButton* LocResetButton = nullptr;
  TAnimationEdit* LocMagnInput = nullptr;
  TTabSheet* MappingTab = nullptr;
  TAdvSplitter* MapSplitter = nullptr;
  TAdvPanel* MapListPanel = nullptr;
  TAdvSpeedButton* MapAddButton = nullptr;
  TAdvSpeedButton* MapRemoveButton = nullptr;
  TAdvSpeedButton* MapMenuButton = nullptr;
  TAdvLabel* MapSolidLabel = nullptr;
  TAnimationColorSelector* MapSolidSelector = nullptr;
  TAdvSpeedButton* MapReloadButton = nullptr;
  TAdvSpeedButton* MapEditButton = nullptr;
  TEditListBox* MapTransformList = nullptr;
  TTabSheet* FormulaTab = nullptr;
  TAdvPanel* FormPanel = nullptr;
  TAdvSpeedButton* FormErrorButton = nullptr;
  TAdvLabel* FormMethodLabel = nullptr;
  TAdvLabel* FormPerCheckLabel = nullptr;
  TAdvLabel* FormPrecisionLabel = nullptr;
  TAdvLabel* FormMaxIterLabel = nullptr;
  TAdvSpeedButton* FormMenuButton = nullptr;
  TAdvSpeedButton* FormEditButton = nullptr;
  TAdvSpeedButton* FormReloadButton = nullptr;
  TAdvSpeedButton* FormBrowseButton = nullptr;
  TAdvLabel* FormTitleLabel = nullptr;
  TAdvSpeedButton* FormHelpButton = nullptr;
  TAnimationCheckBox* FormAdjustCheck = nullptr;
  TAnimationComboBox* FormMaxIterInput = nullptr;
  TAnimationComboBox* FormPrecisionInput = nullptr;
  TAnimationComboBox* FormPerCheckInput = nullptr;
  TAnimationComboBox* FormMethodInput = nullptr;
  TTabSheet* InsideTab = nullptr;
  TAdvPanel* InPanel = nullptr;
  TAdvSpeedButton* InErrorButton = nullptr;
  TAdvLabel* InTitleLabel = nullptr;
  TAdvLabel* InDirectLabel = nullptr;
  TAdvLabel* InDensityLabel = nullptr;
  TAdvLabel* InTransferLabel = nullptr;
  TAdvLabel* InSolidLabel = nullptr;
  TAdvLabel* InOffsetLabel = nullptr;
  TAnimationColorSelector* InSolidSelector = nullptr;
  TAdvSpeedButton* InMenuButton = nullptr;
  TAdvSpeedButton* InEditButton = nullptr;
  TAdvSpeedButton* InReloadButton = nullptr;
  TAdvSpeedButton* InBrowseButton = nullptr;
  TAdvSpeedButton* InHelpButton = nullptr;
  TAnimationCheckBox* InRepeatCheck = nullptr;
  TAnimationComboBox* InOffsetInput = nullptr;
  TAnimationComboBox* InTransferInput = nullptr;
  TAnimationComboBox* InDensityInput = nullptr;
  TTabSheet* OutsideTab = nullptr;
  TAdvPanel* OutPanel = nullptr;
  TAdvSpeedButton* OutErrorButton = nullptr;
  TAdvLabel* OutDirectLabel = nullptr;
  TAdvLabel* OutTitleLabel = nullptr;
  TAdvLabel* OutDensityLabel = nullptr;
  TAdvLabel* OutTransferLabel = nullptr;
  TAdvLabel* OutSolidLabel = nullptr;
  TAdvLabel* OutOffsetLabel = nullptr;
  TAnimationColorSelector* OutSolidSelector = nullptr;
  TAdvSpeedButton* OutMenuButton = nullptr;
  TAdvSpeedButton* OutEditButton = nullptr;
  TAdvSpeedButton* OutReloadButton = nullptr;
  TAdvSpeedButton* OutBrowseButton = nullptr;
  TAdvSpeedButton* OutHelpButton = nullptr;
  TAnimationCheckBox* OutRepeatCheck = nullptr;
  TAnimationComboBox* OutOffsetInput = nullptr;
  TAnimationComboBox* OutTransferInput = nullptr;
  TAnimationComboBox* OutDensityInput = nullptr;
  TPopupMenu* TabMenu = nullptr;
  TMenuItem* TabReloadItem = nullptr;
  TMenuItem* TabEditItem = nullptr;
  TMenuItem* TabTopDivider = nullptr;
  TMenuItem* TabHelpItem = nullptr;
  TMenuItem* TabHelpDivider = nullptr;
  TMenuItem* TabCopyItem = nullptr;
  TMenuItem* TabPasteItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* TabResetItem = nullptr;
  TPopupMenu* MapMenu = nullptr;
  TMenuItem* MapBrowseItem = nullptr;
  TMenuItem* MapEnabledItem = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* MapAddMenuItem = nullptr;
  TMenuItem* MapAddItem = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* N8 = nullptr;
  TMenuItem* MapDefineItem = nullptr;
  TMenuItem* MapRemoveItem = nullptr;
  TMenuItem* MapRenameItem = nullptr;
  TMenuItem* MapMoveUpItem = nullptr;
  TMenuItem* MapMoveDownItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* MapReloadItem = nullptr;
  TMenuItem* MapEditItem = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* MapCopyItem = nullptr;
  TMenuItem* MapPasteItem = nullptr;
  TPopupMenu* MapAddMenu = nullptr;
  TMenuItem* MapAddButtonAddItem = nullptr;
  TMenuItem* MapAddButtonRecentItem = nullptr;
  TMenuItem* MenuItem1 = nullptr;
  TMenuItem* N6 = nullptr;
  TMenuItem* MapAddButtonDefineItem = nullptr;
  TPopupMenu* FormButtonMenu = nullptr;
  TMenuItem* FormBrowseItem = nullptr;
  TMenuItem* FormRecentItem = nullptr;
  TMenuItem* MenuItem4 = nullptr;
  TMenuItem* MenuItem5 = nullptr;
  TMenuItem* FormDefineItem = nullptr;
  TPopupMenu* InButtonMenu = nullptr;
  TMenuItem* InBrowseItem = nullptr;
  TMenuItem* InRecentItem = nullptr;
  TMenuItem* MenuItem3 = nullptr;
  TMenuItem* MenuItem6 = nullptr;
  TMenuItem* InDefineItem = nullptr;
  TPopupMenu* OutButtonMenu = nullptr;
  TMenuItem* OutBrowseItem = nullptr;
  TMenuItem* OutRecentItem = nullptr;
  TMenuItem* MenuItem9 = nullptr;
  TMenuItem* MenuItem10 = nullptr;
  TMenuItem* OutDefineItem = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void PageControlChange(TObject* Sender);
  void PageControlChanging(TObject* Sender, bool& AllowChange);
  void BrowseClick(TObject* Sender);
  void BrowseButtonDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void BrowseButtonDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void ReloadClick(TObject* Sender);
  void EditClick(TObject* Sender);
  void ErrorClick(TObject* Sender);
  void HelpClick(TObject* Sender);
  void ResetClick(TObject* Sender);
  void CopyClick(TObject* Sender);
  void PasteClick(TObject* Sender);
  void IntValidate(TObject* Sender, bool& IsValid);
  void LocCopyButtonClick(TObject* Sender);
  void LocPasteButtonClick(TObject* Sender);
  void LocResetButtonClick(TObject* Sender);
  void TabMenuPopup(TObject* Sender);
  void FormButtonMenuPopup(TObject* Sender);
  void InButtonMenuPopup(TObject* Sender);
  void OutButtonMenuPopup(TObject* Sender);
  void FormDefineItemClick(TObject* Sender);
  void InDefineItemClick(TObject* Sender);
  void OutDefineItemClick(TObject* Sender);
  void MapDefineItemClick(TObject* Sender);
  void MapSolidLabelSetFocus(TObject* Sender);
  void InSolidLabelSetFocus(TObject* Sender);
  void OutSolidLabelSetFocus(TObject* Sender);
  void MapSolidSelectorSelect(TObject* Sender);
  void InSolidSelectorSelect(TObject* Sender);
  void OutSolidSelectorSelect(TObject* Sender);
  // The Mapping page's handlers (ToolLayerTransforms.cpp).
  void MapListPanelResize(TObject* Sender);
  void MapTransformListClick(TObject* Sender);
  void MapTransformListStartDrag(TObject* Sender, TDragObject*& DragObject);
  void MapTransformListAdvancedDrag(TObject* Sender, TObject* Source, int32_t Item, TEditListPart& Part,
                                    bool Dropped, bool& Accept);
  void MapTransformListButtonBeginUpdate(TObject* Sender);
  void MapTransformListButtonClick(TObject* Sender, int32_t Item, int32_t Button, TShiftState Shift, bool& Handled);
  void MapTransformListButtonEndUpdate(TObject* Sender);
  void MapTransformListButtonGet(TObject* Sender, int32_t Item, int32_t Button, int32_t& ImageIndex, bool& Enabled);
  void MapTransformListButtonSet(TObject* Sender, int32_t Item, int32_t Button, bool Enabled);
  void MapTransformListEdited(TObject* Sender, std::string& S);
  void MapTransformListEditing(TObject* Sender, std::string& S, bool& AllowEdit);
  void MapAddItemClick(TObject* Sender);
  void MapRemoveItemClick(TObject* Sender);
  void MapRemoveButtonDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State,
                               bool& Accept);
  void MapRemoveButtonDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void MapEnabledItemClick(TObject* Sender);
  void MapRenameItemClick(TObject* Sender);
  void MapMoveUpItemClick(TObject* Sender);
  void MapMoveDownItemClick(TObject* Sender);
  void MapMenuPopup(TObject* Sender);
  void MapAddMenuPopup(TObject* Sender);

private:
  // The iteration over the active document's selection on the active page.
  TLayerIteration& Iteration();
  void SerializeSettings(TStructuredSerializer* Settings);
  void CreateFormulaPanel(int32_t Page);
  void UpdateBrowseMenu(int32_t Page, TMenuItem* Recent, TPopupMenu* Menu, TFileAge& Age);
  void PresetItemClick(TObject* Sender);
  void SelectSolidColor(TAnimationColorSelector* Selector, bool Mapping);
  // The preset editor of FileType's presets, through the formula library's
  // hook (nothing when no editor is installed).
  void EditPresetsOf(TFileTypeId FileType);

  TLayerIteration FIteration{nullptr, 0};
  TFormulaInterface* FPanels[LayerPageCount] = {};
  std::unique_ptr<TTransformRefList> FTransformRefs;
  TAbstractFormula* FTitleSlot = nullptr;
  bool FUpdating = false;
  int32_t FCachedInputDelay = 0;
  bool FListening = false;
  std::shared_ptr<IAnimationAdapterGroup> FGroups[LayerPageCount];
  std::shared_ptr<IAnimationComplexAdapter> FCenterAdapter;
  std::shared_ptr<IAnimationFloatAdapter> FMagnAdapter;
  std::shared_ptr<IAnimationFloatAdapter> FAngleAdapter;
  std::shared_ptr<IAnimationFloatAdapter> FStretchAdapter;
  std::shared_ptr<IAnimationFloatAdapter> FSkewAdapter;
  std::shared_ptr<IAnimationComplexAdapter> FLeftTopAdapter;
  std::shared_ptr<IAnimationComplexAdapter> FRightTopAdapter;
  std::shared_ptr<IAnimationComplexAdapter> FRightBottomAdapter;
  std::shared_ptr<IAnimationColorAdapter> FMapSolidAdapter;
  std::shared_ptr<IAnimationOrdinalAdapter> FMethodAdapter;
  std::shared_ptr<IAnimationOrdinalAdapter> FPrecisionAdapter;
  std::shared_ptr<IAnimationOrdinalAdapter> FPerCheckAdapter;
  std::shared_ptr<IAnimationOrdinalAdapter> FMaxIterAdapter;
  std::shared_ptr<IAnimationOrdinalAdapter> FAdjustAdapter;
  // The inside (0) and outside (1) coloring pages' adapters.
  std::shared_ptr<IAnimationFloatAdapter> FDensityAdapter[2];
  std::shared_ptr<IAnimationOrdinalAdapter> FTransferAdapter[2];
  std::shared_ptr<IAnimationColorAdapter> FSolidAdapter[2];
  std::shared_ptr<IAnimationOrdinalAdapter> FOffsetAdapter[2];
  std::shared_ptr<IAnimationOrdinalAdapter> FRepeatAdapter[2];
  // The preset files' ages at the last fill of each menu: the Mapping
  // page's add button menu, the list menu's add submenu, the formula,
  // inside and outside browse menus.
  TFileAge FMapAddMenuAge;
  TFileAge FMapAddItemAge;
  TFileAge FFormMenuAge;
  TFileAge FInMenuAge;
  TFileAge FOutMenuAge;
};
