/*
 * Carries out the Layer Properties window: five pages that show and edit the location, mapping,
 * formula, inside and outside coloring of the selected layers. Commands are plain functions over a
 * TLayerIteration, whose page and two indexes say which layer and slot is current; the form
 * rebuilds it from the document and the active page through Iteration(). The walkers reset the
 * iteration, start at the active layer and step on through the other selected ones, and the
 * editing commands run them inside InDocumentUpdate. In the other direction a document change
 * reaches DocumentChanged, and UpdatePages refills the formula panels first, then the title, then
 * the adapters of the active page. UpdateTitle and UpdateColoringPage read FTitleSlot, so they
 * must run after the panels are filled.
 */
#include "ui/ToolLayer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "engine/FracPreview.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsEdit.h"
#include "ui/UiAnimAdapters.h"
#include "ui/UiBrowseDrag.h"
#include "ui/UiHelp.h"
#include "ui/UiParReader.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

// --- the pages --------------------------------------------------------------------

const char* LayerPagePrefix(int32_t Page) {
  // Indexed by page number, so the order must stay that of the page constants. The strings begin
  // the component names of a page: FindPageControl joins "In" and "TitleLabel" to find
  // InTitleLabel. A page out of range gives an empty prefix.
  static const char* const Prefixes[LayerPageCount] = {"Loc", "Map", "Form", "In", "Out"};
  return Page >= 0 && Page < LayerPageCount ? Prefixes[Page] : "";
}

// Answers nullptr for the location page, which has no formula file behind it, and for numbers out
// of range. Callers that read the type's fields must therefore check the result or be sure of
// their page.
const TFileType* LayerPageFileType(int32_t Page) {
  static const TFileTypeId Types[LayerPageCount] = {fiFractal, fiTransform, fiFormula, fiInside, fiOutside};
  if (Page < LayerPageMapping || Page >= LayerPageCount) return nullptr;
  return GetFileTypes().GetFileType(Types[Page]);
}

// Inside and outside share one format, so a coloring copied on one of the two pages enables Paste
// on the other. Any page not listed, including one out of range, counts as location.
TClipboardFormat LayerPageClipboardFormat(int32_t Page) {
  switch (Page) {
    case LayerPageMapping: return cfTransform;
    case LayerPageFormula: return cfFormula;
    case LayerPageInside:
    case LayerPageOutside: return cfColoring;
    default: return cfLocation;
  }
}

// The default is no preset type at all but a filler for pages without presets; LayerPageHasPresets
// tells the two cases apart.
TFileTypeId LayerPagePresetType(int32_t Page) {
  switch (Page) {
    case LayerPageMapping: return fiTransformPreset;
    case LayerPageFormula: return fiFormulaPreset;
    case LayerPageInside: return fiInsidePreset;
    case LayerPageOutside: return fiOutsidePreset;
    default: return fiFractal;
  }
}

bool LayerPageHasPresets(int32_t Page) { return Page >= LayerPageMapping && Page < LayerPageCount; }

// --- the iteration ----------------------------------------------------------------

TLayer* TLayerIteration::ActiveLayer() const {
  // A group is no layer: the pages show nothing while one is active.
  return FFractal != nullptr ? dynamic_cast<TLayer*>(FFractal->GetActiveItem()) : nullptr;
}

// A negative LayerIndex stands for the active layer, any other is a position in the document's
// item list. The upper bound is checked because the index may have been kept while the list became
// shorter. A group at the position gives nullptr, as does a document whose active item is no
// layer.
TLayer* TLayerIteration::CurrentLayer() const {
  TLayer* Active = ActiveLayer();
  if (Active == nullptr) return nullptr;
  if (LayerIndex < 0) return Active;
  TLayerRefList& Items = FFractal->GetItems();
  if (LayerIndex >= Items.GetCount()) return nullptr;
  return dynamic_cast<TLayer*>(Items.GetItem(LayerIndex));
}

// Steps to the next selected layer in list order, leaving out groups and the active layer, which
// was already visited under index -1. With items 0 to 3 all selected layers and item 2 active, the
// visits are 2, 0, 1, 3. When nothing is left the indexes stay where they are, so a new walk has
// to begin with Reset.
bool TLayerIteration::NextLayer() {
  if (FFractal == nullptr) return false;
  TLayerRefList& Items = FFractal->GetItems();
  for (int32_t I = LayerIndex + 1; I < Items.GetCount(); ++I) {
    TLayerItem* Item = Items.GetItem(I);
    if (dynamic_cast<TLayer*>(Item) == nullptr || !Item->GetSelected() || Item == FFractal->GetActiveItem()) continue;
    LayerIndex = I;
    // A new layer starts at its own current transform again, not at the position reached in the
    // layer before.
    SlotIndex = -1;
    return true;
  }
  return false;
}

// On the mapping page the selected transforms of the current layer come before the next layer. The
// current transform is skipped because SlotIndex -1 already gave it: with transforms 0, 1 and 3
// selected and 1 current, the order is 1, 0, 3. The other pages have one slot per layer, so there
// this is the same as NextLayer.
bool TLayerIteration::NextSlot() {
  if (FPage == LayerPageMapping) {
    if (TLayer* Layer = CurrentLayer()) {
      TMapping* Mapping = Layer->GetMapping();
      TTransformList* List = Mapping->GetTransforms();
      for (int32_t I = SlotIndex + 1; I < List->GetCount(); ++I) {
        TTransform* Transform = List->GetItem(I);
        if (!Transform->GetSelected() || Transform == Mapping->GetCurrentTransform()) continue;
        SlotIndex = I;
        return true;
      }
    }
  }
  return NextLayer();
}

// Page may differ from the iteration's own page: UpdatePages asks for the slots of the hidden
// pages this way. The location page has no slot and gives nullptr, and the mapping page does so
// too when the layer has no current transform.
TAbstractFormula* TLayerIteration::SlotOfPage(int32_t Page) const {
  TLayer* Layer = CurrentLayer();
  if (Layer == nullptr) return nullptr;
  switch (Page) {
    case LayerPageMapping: {
      TMapping* Mapping = Layer->GetMapping();
      if (SlotIndex < 0) return Mapping->GetCurrentTransform();
      return SlotIndex < Mapping->GetTransformCount() ? Mapping->GetTransforms()->GetItem(SlotIndex) : nullptr;
    }
    case LayerPageFormula: return Layer->GetFormula();
    case LayerPageInside: return Layer->GetInsideColoring();
    case LayerPageOutside: return Layer->GetOutsideColoring();
    default: return nullptr;
  }
}

TAbstractFormula* TLayerIteration::CurrentSlot() const {
  return ActiveLayer() != nullptr ? SlotOfPage(FPage) : nullptr;
}

// The cast leaves nullptr on the pages whose slot is a formula or a coloring, so callers need not
// test the page themselves.
TTransform* TLayerIteration::CurrentTransform() const { return dynamic_cast<TTransform*>(CurrentSlot()); }

// Counts by selection alone: an active layer that is not selected is not counted, and selected
// groups are left out.
int32_t TLayerIteration::SelectedLayerCount() const {
  if (FFractal == nullptr) return 0;
  int32_t Count = 0;
  TLayerRefList& Items = FFractal->GetItems();
  for (int32_t I = 0; I < Items.GetCount(); ++I)
    if (Items.GetItem(I)->GetSelected() && dynamic_cast<TLayer*>(Items.GetItem(I)) != nullptr) ++Count;
  return Count;
}

// The active layer is visited first, whether or not it is selected, then the other selected
// layers. Without an active layer Step never runs. Step may call SlotOfPage on the same iteration,
// since the indexes stand on the layer being visited, but it must not move or reset them.
void ForEachSelectedLayer(TLayerIteration& Iteration, const std::function<void(TLayer&)>& Step) {
  Iteration.Reset();
  if (Iteration.CurrentLayer() == nullptr) return;
  do {
    if (TLayer* Layer = Iteration.CurrentLayer()) Step(*Layer);
  } while (Iteration.NextLayer());
}

// Same walk as for layers, but by slots of the iteration's own page. A layer without a slot, such
// as a mapping with no current transform, is passed over without ending the walk.
void ForEachSelectedSlot(TLayerIteration& Iteration, const std::function<void(TAbstractFormula&)>& Step) {
  Iteration.Reset();
  if (Iteration.CurrentLayer() == nullptr) return;
  do {
    if (TAbstractFormula* Slot = Iteration.SlotOfPage(Iteration.GetPage())) Step(*Slot);
  } while (Iteration.NextSlot());
}

// Brackets Body in one update of the document so that its changes are reported together under
// Caption. EndUpdate has to run on the error path too, or the document would stay locked in its
// update; the exception then travels on to the caller.
void InDocumentUpdate(TCustomFractal& Fractal, const std::string& Caption, const std::function<void()>& Body) {
  Fractal.BeginUpdate();
  try {
    Body();
  } catch (...) {
    Fractal.EndUpdate(Caption);
    throw;
  }
  Fractal.EndUpdate(Caption);
}

// Fills List with the slots of Page over the selection, or leaves it empty when there is no active
// layer, no first slot, or the slots differ in file or entry name. Names are compared without
// regard to case. An empty List therefore means nothing to show or a mixed selection, and
// LayerTitleState tells these apart by whether there is a layer.
void CollectSlots(TLayerIteration& Iteration, int32_t Page, TFormulaRefList& List) {
  List.Clear();
  if (Iteration.ActiveLayer() == nullptr) return;
  Iteration.Reset();
  TAbstractFormula* First = Iteration.SlotOfPage(Page);
  if (First == nullptr) return;
  List.Add(First);
  while (Iteration.NextSlot()) {
    TAbstractFormula* Slot = Iteration.SlotOfPage(Page);
    if (Slot == nullptr || !SameText(Slot->GetFileName(), First->GetFileName()) ||
        !SameText(Slot->GetEntryName(), First->GetEntryName())) {
      // The panel shows parameters only while every selected slot holds
      // the same formula.
      List.Clear();
      return;
    }
    List.Add(Slot);
  }
}

// --- what the pages show ------------------------------------------------------------

const char* const LayerToolTitle = "Layer Properties";

// One selected layer, or none, shows the active layer's caption; three selected give the
// document's title followed by ", 3 layers".
std::string LayerToolCaptionDetail(TLayerIteration& Iteration) {
  TLayer* Layer = Iteration.ActiveLayer();
  if (Layer == nullptr) return std::string();
  const int32_t Selected = Iteration.SelectedLayerCount();
  return Iteration.GetFractal()->GetTitle() + ", " +
         (Selected < 2 ? Layer->GetCaption() : Format("%d layers", {Selected}));
}

bool SlotHasEntryFile(const TAbstractFormula* Slot) { return Slot != nullptr && !Slot->GetFileName().empty(); }

// TitleSlot is the slot shared by the whole selection, nullptr when the selected slots hold
// different formulas. Reload and Edit need a slot that comes from a file, Help one that has a help
// topic, while Browse and the menu need just a layer.
TLayerTitleState LayerTitleState(bool HasLayer, TAbstractFormula* TitleSlot, int32_t PageWidth) {
  TLayerTitleState State;
  const bool Has = HasLayer && TitleSlot != nullptr;
  if (Has) {
    const bool Error = TitleSlot->GetHasError();
    State.Caption = TitleSlot->GetCaption();
    State.Hint = Format("'%s' in '%s'", {TitleSlot->GetEntryName(), PathToDisplay(TitleSlot->GetFileName())});
    // An error moves the caption right to make room for the error button and narrows it by the
    // same 28, so the right edge stays put. On a page 300 wide the label runs from 4 to 264
    // without an error, since its width is 264 and it ends at 268, and from 32 with width 236 to
    // the same 268.
    State.Left = Error ? 32 : 4;
    State.Width = PageWidth - (Error ? 64 : 36);
    State.ErrorVisible = Error;
  } else {
    State.Caption = HasLayer ? "(Multiple selected)" : "";
    State.Width = PageWidth - 36;
  }
  State.BrowseEnabled = HasLayer;
  State.ReloadEnabled = Has && SlotHasEntryFile(TitleSlot);
  State.EditEnabled = State.ReloadEnabled;
  State.HelpEnabled = Has && TitleSlot->HasHelp();
  State.MenuEnabled = HasLayer;
  return State;
}

// Computes the rows of a coloring page: five controls 24 apart, the first four with a label 3
// lower than the control. Without the direct coloring note the controls stand at 26, 50, 74, 98
// and 122 and the first label at 29. With the note everything moves down 18, to 44, 68 and so on,
// and the panel grows by the same 18.
TColoringRowLayout ColoringRowLayout(bool Direct, int32_t FormPanelHeight) {
  TColoringRowLayout Layout;
  Layout.DirectVisible = Direct;
  int32_t Y = 26 + (Direct ? 18 : 0);
  Layout.ControlTop[0] = Y;
  Layout.PanelHeight = FormPanelHeight + (Direct ? 18 : 0);
  for (int32_t Row = 0; Row < 4; ++Row) {
    Layout.LabelTop[Row] = Y + 3;
    Y += 24;
    Layout.ControlTop[Row + 1] = Y;
  }
  return Layout;
}

// Stored settings may hold anything, so both values are brought into range before they reach the
// controls. A page outside the known ones becomes the formula page; a list height of 40 becomes
// 82, while 120 stays.
void MendLayerToolSettings(int32_t& ActivePage, int32_t& MappingListHeight) {
  if (ActivePage < 0 || ActivePage >= LayerPageCount) ActivePage = LayerPageFormula;
  MappingListHeight = std::max(82, MappingListHeight);
}

// Accepts a drag of entries, not of whole files, whose file type includes the page's type. The
// count check matters to the drop, which takes the first name of the list. On the location page
// PageType is nullptr and nothing is accepted.
bool LayerBrowseDragAccepted(const TBrowseDragObject* Drag, const TFileType* PageType) {
  return Drag != nullptr && PageType != nullptr && Drag->GetEntries() && Drag->GetNames().GetCount() > 0 &&
         Drag->GetFileType() != nullptr && Drag->GetFileType()->Includes(PageType);
}

// One row serves two settings: perturbation precision with three choices, periodicity checking
// with four. "Very Fast" is quoted because a blank separates items in comma text too, and without
// the quotes it would become two choices.
void PerCheckRowTexts(bool Perturbation, std::string& Caption, std::string& CommaText) {
  if (Perturbation) {
    Caption = "Pert&urbation:";
    CommaText = "Precise,Fast,\"Very Fast\"";
  } else {
    Caption = "Periodicity &Checking:";
    CommaText = "Off,Conservative,Normal,Rough";
  }
}

// --- commands on the document ---------------------------------------------------------

namespace {

// Returns a reference, so the page without a file type needs a string that outlives the call; the
// static empty one serves for that.
const std::string& LayerPageTypeTitle(int32_t Page) {
  static const std::string None;
  const TFileType* Type = LayerPageFileType(Page);
  return Type != nullptr ? Type->Title : None;
}

// The parameter writer of a command: animated values go with their keys
// only while the document animates.
void PrepareLayerWriter(TParWriter& Writer, TCustomFractal& Fractal) {
  Writer.SetCurrentValuesOnly(!Fractal.GetAnimationController().GetAnimate());
}

}  // namespace

// Opens the entry in every slot of the selection within one update. Answers false, with Caption
// untouched, when the active layer has no slot on this page, even if other selected layers have
// one.
bool LayerSelectFormula(TLayerIteration& Iteration, const std::string& FileName, const std::string& EntryName,
                        std::string& Caption) {
  if (Iteration.ActiveLayer() == nullptr) return false;
  Iteration.Reset();
  TAbstractFormula* First = Iteration.CurrentSlot();
  if (First == nullptr) return false;
  InDocumentUpdate(*Iteration.GetFractal(), "Select " + LayerPageTypeTitle(Iteration.GetPage()), [&] {
    ForEachSelectedSlot(Iteration, [&](TAbstractFormula& Slot) { Slot.OpenFormula(FileName, EntryName); });
  });
  // Read after the update, because opening the entry is what gives the slot its new caption.
  Caption = First->GetCaption();
  return true;
}

// Save may be empty; otherwise it is called with each file the slot uses before that slot is
// reloaded, so that the reload reads the saved state. Slots are handled one after the other, so a
// file used by two slots is passed to Save twice.
void LayerReloadSlots(TLayerIteration& Iteration, const std::function<void(const std::string&)>& Save) {
  Iteration.Reset();
  if (Iteration.CurrentSlot() == nullptr) return;
  InDocumentUpdate(*Iteration.GetFractal(), "Reload " + LayerPageTypeTitle(Iteration.GetPage()), [&] {
    ForEachSelectedSlot(Iteration, [&](TAbstractFormula& Slot) {
      // A built-in formula has nothing to reload.
      if (!SlotHasEntryFile(&Slot)) return;
      if (Save) {
        const TStringList& Files = Slot.GetUsedFiles();
        // A copy: saving may compile, which renews the list.
        std::vector<std::string> Names;
        for (int32_t I = 0; I < Files.GetCount(); ++I) Names.push_back(Files[I]);
        for (const std::string& Name : Names) Save(Name);
      }
      Slot.Reload();
    });
  });
}

// Sets the parameters of the selected slots back to their defaults. The update carries no caption
// here, unlike selecting, reloading and pasting.
void LayerResetSlots(TLayerIteration& Iteration) {
  Iteration.Reset();
  if (Iteration.CurrentSlot() == nullptr) return;
  InDocumentUpdate(*Iteration.GetFractal(), std::string(), [&] {
    ForEachSelectedSlot(Iteration, [](TAbstractFormula& Slot) { Slot.ResetParameters(nullptr); });
  });
}

// Writes the slot of the active layer as one uncompressed entry; other selected layers do not take
// part. The mapping page goes through the mapping instead of the slot, because several transforms
// can be selected in it. An empty string means there was nothing to copy, and CopyClick then
// leaves the clipboard alone.
std::string LayerCopyText(TLayerIteration& Iteration) {
  Iteration.Reset();
  TAbstractFormula* Slot = Iteration.CurrentSlot();
  TLayer* Layer = Iteration.ActiveLayer();
  if (Layer == nullptr) return std::string();
  TParWriter Writer;
  PrepareLayerWriter(Writer, *Iteration.GetFractal());
  if (Iteration.GetPage() == LayerPageMapping) {
    if (Slot == nullptr) return std::string();
    Layer->GetMapping()->WritePar(Writer, {msSaveSelectedTransformsOnly, msSaveRelativePaths, msSaveUIState});
  } else if (Slot != nullptr) {
    Slot->WritePar(Writer, {fsSaveRelativePaths, fsSaveFormulaUIState});
  } else {
    return std::string();
  }
  Writer.Finish();
  return Writer.GetAsEntry("Clipboard", ecUncompressed);
}

// Pastes into the selected layers in one update. A fresh reader is made for each layer, since
// reading uses the parameter text up. On the mapping page the whole mapping does the pasting, so
// the walk goes by layers and not by slots, which would repeat it for each selected transform.
void LayerPasteSlots(TLayerIteration& Iteration) {
  TCustomFractal* Fractal = Iteration.GetFractal();
  if (Fractal == nullptr || Iteration.ActiveLayer() == nullptr) return;
  const int32_t Page = Iteration.GetPage();
  if (Page < LayerPageMapping) return;
  InDocumentUpdate(*Fractal, "Paste " + LayerPageTypeTitle(Page), [&] {
    std::unique_ptr<TInteractiveParReader> Last;
    ForEachSelectedLayer(Iteration, [&](TLayer& Layer) {
      std::unique_ptr<TInteractiveParReader> Reader =
          TInteractiveParReaderBase::CreateFromClipboard<TInteractiveParReader>();
      Reader->SetAnimate(Fractal->GetAnimationController().GetAnimate());
      if (Page == LayerPageMapping) {
        Layer.GetMapping()->PasteFromPar(*Reader);
      } else if (TAbstractFormula* Slot = Iteration.SlotOfPage(Page)) {
        Slot->LoadFromPar(*Reader);
      }
      Last = std::move(Reader);
    });
    // One layer's warnings stand for all: each layer read the same text.
    if (Last != nullptr) Last->ShowLoadWarnings();
  });
}

// Writes the location part of the active layer's mapping alone, without its transforms. The entry
// is named after the layer, with "Location" added.
std::string LayerLocationText(TLayerIteration& Iteration) {
  TLayer* Layer = Iteration.ActiveLayer();
  if (Layer == nullptr) return std::string();
  TParWriter Writer;
  PrepareLayerWriter(Writer, *Iteration.GetFractal());
  Layer->GetMapping()->WritePar(Writer, {msSaveLocationOnly});
  Writer.Finish();
  return Writer.GetAsEntry(MakeEntryName(Layer->GetCaption()) + "Location", ecUncompressed);
}

// Needs an active layer but no particular page. Each selected layer reads the clipboard anew; an
// error stops the walk at that layer, and InDocumentUpdate still closes the update around the
// layers already changed.
void LayerPasteLocation(TLayerIteration& Iteration) {
  TCustomFractal* Fractal = Iteration.GetFractal();
  if (Fractal == nullptr || Iteration.ActiveLayer() == nullptr) return;
  InDocumentUpdate(*Fractal, "Paste Location", [&] {
    ForEachSelectedLayer(Iteration, [&](TLayer& Layer) {
      // The stream's own reading: an empty clipboard says so ("Clipboard is
      // empty") rather than passing for a broken parameter set.
      std::unique_ptr<TParReader> Reader = TEntryStream::CreateFromClipboard<TParReader>();
      Reader->SetAnimate(Fractal->GetAnimationController().GetAnimate());
      Layer.GetMapping()->PasteFromPar(*Reader);
    });
  });
}

void LayerResetLocation(TLayerIteration& Iteration) {
  TCustomFractal* Fractal = Iteration.GetFractal();
  if (Fractal == nullptr || Iteration.ActiveLayer() == nullptr) return;
  InDocumentUpdate(*Fractal, std::string(),
                   [&] { ForEachSelectedLayer(Iteration, [](TLayer& Layer) { Layer.ResetLocation(); }); });
}

// A transform preset does not overwrite the current transform. A new one is made by the layer's
// mapping and held by FNewTransform until the caller inserts it, while FResult points at the same
// object as the slot to load into.
void TSelectPresetVisitor::VisitTransformPreset(const TFileType*) {
  FNewTransform = FLayer.GetMapping()->CreateTransform();
  FResult = FNewTransform.get();
}

// Loads preset number Index of FileType into each selected layer. The visitor turns the file type
// into the slot to fill, and a layer for which it finds none is left as it is. The preset file is
// opened again for every layer, so each load starts at its beginning.
void LayerApplyPreset(TLayerIteration& Iteration, TFileTypeId FileType, int32_t Index, const std::string& Caption) {
  TCustomFractal* Fractal = Iteration.GetFractal();
  if (Fractal == nullptr || Iteration.ActiveLayer() == nullptr) return;
  InDocumentUpdate(*Fractal, Caption, [&] {
    ForEachSelectedLayer(Iteration, [&](TLayer& Layer) {
      TAbstractFormula* Slot = nullptr;
      std::unique_ptr<TTransform> NewTransform;
      TSelectPresetVisitor Visitor(Layer, Slot, NewTransform);
      GetFileTypes().GetFileType(FileType)->Accept(Visitor);
      if (Slot == nullptr) return;
      std::unique_ptr<TInteractiveParReader> Reader = OpenPresetFile(FileType, Index);
      Slot->LoadFromPar(*Reader);
      Reader->ShowLoadWarnings();
      // The transform joins the mapping after it has been loaded. If the reading throws,
      // NewTransform destroys it and the layer's list is as before.
      if (NewTransform != nullptr) Layer.GetMapping()->InsertTransform(std::move(NewTransform));
    });
  });
}

// Splits the shortcut into its modifier bits and the key code in the low byte. Ctrl+Alt+C gives
// ltLocationCopy on the location page and ltCopy elsewhere; Ctrl+Alt+A means something on the
// mapping page alone. Any other set of modifiers, apart from the help key with all three, gives
// ltNone and leaves the key to others.
TLayerShortCutAction LayerShortCutAction(uint16_t ShortCut, int32_t Page) {
  const uint16_t Modifiers = ShortCut & (scShift | scCtrl | scAlt);
  const uint16_t Key = ShortCut & 0xFF;
  if (Modifiers == (scShift | scCtrl | scAlt)) return Key == 191 ? ltHelp : ltNone;
  if (Modifiers != (scCtrl | scAlt)) return ltNone;
  const bool Location = Page == LayerPageLocation;
  const bool Mapping = Page == LayerPageMapping;
  switch (Key) {
    case 13: return ltBrowse;
    case 'C': return Location ? ltLocationCopy : ltCopy;
    case 'E': return ltEdit;
    case 'R': return ltReload;
    case 'V': return Location ? ltLocationPaste : ltPaste;
    case 'Z': return Location ? ltLocationReset : ltReset;
    case 'A': return Mapping ? ltMapAdd : ltNone;
    case 'D': return Mapping ? ltMapRemove : ltNone;
    case 'T': return Mapping ? ltMapEnabled : ltNone;
    default: return ltNone;
  }
}

// --- the window ---------------------------------------------------------------------

TLayerToolForm::TLayerToolForm(TToolConfig* Config, TCustomToolPanel* Panel) : TContextualToolForm(Config, Panel) {}

// Runs the destroy step here, while the components and members that FormDestroy uses still exist.
// FListening keeps a second run from doing anything.
TLayerToolForm::~TLayerToolForm() { BeforeDestruction(); }

// Falls back to the formula page while there is no page control, the same page the settings fall
// back to.
int32_t TLayerToolForm::ActivePage() const {
  return PageControl != nullptr ? PageControl->GetActivePageIndex() : LayerPageFormula;
}

// Returns the form's own member, renewed in place: a reference held from an earlier call sees the
// new document and page as well. Since the indexes survive, a command that wants the active layer
// must reset them first.
TLayerIteration& TLayerToolForm::Iteration() {
  // The document and page may have changed since the last command; the
  // indexes are the window's own.
  TLayerIteration Fresh(GetFractal(), ActivePage());
  Fresh.LayerIndex = FIteration.LayerIndex;
  Fresh.SlotIndex = FIteration.SlotIndex;
  FIteration = Fresh;
  return FIteration;
}

// Finds a control of the active page by its name without the prefix; the answer is nullptr where
// the page has no such control. It follows the active page, so it must not be used to reach a
// hidden one.
TComponent* TLayerToolForm::FindPageControl(const std::string& Name) const {
  return FindComponent(std::string(LayerPagePrefix(ActivePage())) + Name);
}

TFormulaInterface* TLayerToolForm::GetFormulaPanel(int32_t Page) const {
  return Page >= 0 && Page < LayerPageCount ? FPanels[Page] : nullptr;
}

// Puts a 2 high line under the fixed controls of the page and lets the parameter panel fill the
// rest. Both are owned by the form. The location page gets none, so its place in FPanels stays
// nullptr and readers have to allow for that.
void TLayerToolForm::CreateFormulaPanel(int32_t Page) {
  TTabSheet* Sheet = PageControl->GetPage(Page);
  // Top 1000: below every other top-aligned control of the page.
  auto* Bevel = new TBevel(this);
  Bevel->SetParent(Sheet);
  Bevel->SetHeight(2);
  Bevel->SetTop(1000);
  Bevel->SetAlign(alTop);
  Bevel->SetShape(bsBottomLine);
  auto* Panel = new TFormulaInterface(this);
  Panel->SetParent(Sheet);
  Panel->SetAlign(alClient);
  FPanels[Page] = Panel;
}

// Builds the panels, then the adapters, and begins to listen after that, because the first
// notification already writes to both. Saved settings are read next, so that the first
// DocumentChanged fills the page the user left open.
void TLayerToolForm::FormCreate(TObject*) {
  MapRenameItem->SetShortCut(13);
  FTransformRefs = std::make_unique<TTransformRefList>();
  for (int32_t Page = LayerPageMapping; Page < LayerPageCount; ++Page) CreateFormulaPanel(Page);

  // Adapters are made page by page, each page's group first. UpdatePages later brackets the group
  // of the active page while it adds values. The group is set to none at the end so that adapters
  // made elsewhere do not join the last one.
  NewAdapterGroup(FGroups[LayerPageLocation]);
  NewComplexAdapter(FCenterAdapter, LocCenterRealInput, LocCenterImagInput, LocCenterRealLabel, LocCenterImagLabel);
  NewFloatAdapter(FMagnAdapter, LocMagnInput, LocMagnLabel);
  NewFloatAdapter(FAngleAdapter, LocAngleInput, LocAngleLabel);
  NewFloatAdapter(FStretchAdapter, LocStretchInput, LocStretchLabel);
  NewFloatAdapter(FSkewAdapter, LocSkewInput, LocSkewLabel);
  NewComplexAdapter(FLeftTopAdapter, LocLTRealInput, LocLTImagInput, LocLTRealLabel, LocLTImagLabel);
  NewComplexAdapter(FRightTopAdapter, LocRTRealInput, LocRTImagInput, LocRTRealLabel, LocRTImagLabel);
  NewComplexAdapter(FRightBottomAdapter, LocRBRealInput, LocRBImagInput, LocRBRealLabel, LocRBImagLabel);
  NewAdapterGroup(FGroups[LayerPageMapping]);
  NewColorAdapter(FMapSolidAdapter, MapSolidSelector, MapSolidLabel);
  NewAdapterGroup(FGroups[LayerPageFormula]);
  NewOrdinalAdapter(FMethodAdapter, FormMethodInput, FormMethodLabel);
  NewOrdinalAdapter(FPrecisionAdapter, FormPrecisionInput, FormPrecisionLabel);
  NewOrdinalAdapter(FPerCheckAdapter, FormPerCheckInput, FormPerCheckLabel);
  NewOrdinalAdapter(FMaxIterAdapter, FormMaxIterInput, FormMaxIterLabel);
  NewOrdinalAdapter(FAdjustAdapter, FormAdjustCheck, nullptr);
  const struct {
    TAnimationComboBox* Density;
    TAdvLabel* DensityLabel;
    TAnimationComboBox* Transfer;
    TAdvLabel* TransferLabel;
    TAnimationColorSelector* Solid;
    TAdvLabel* SolidLabel;
    TAnimationComboBox* Offset;
    TAdvLabel* OffsetLabel;
    TAnimationCheckBox* Repeat;
  } Colorings[2] = {
      {InDensityInput, InDensityLabel, InTransferInput, InTransferLabel, InSolidSelector, InSolidLabel, InOffsetInput,
       InOffsetLabel, InRepeatCheck},
      {OutDensityInput, OutDensityLabel, OutTransferInput, OutTransferLabel, OutSolidSelector, OutSolidLabel,
       OutOffsetInput, OutOffsetLabel, OutRepeatCheck},
  };
  // C is 0 for inside and 1 for outside, here as in UpdateColoringPage. Adding C to
  // LayerPageInside relies on the outside page coming directly after the inside one.
  for (int32_t C = 0; C < 2; ++C) {
    NewAdapterGroup(FGroups[LayerPageInside + C]);
    NewFloatAdapter(FDensityAdapter[C], Colorings[C].Density, Colorings[C].DensityLabel);
    NewOrdinalAdapter(FTransferAdapter[C], Colorings[C].Transfer, Colorings[C].TransferLabel);
    NewColorAdapter(FSolidAdapter[C], Colorings[C].Solid, Colorings[C].SolidLabel);
    NewOrdinalAdapter(FOffsetAdapter[C], Colorings[C].Offset, Colorings[C].OffsetLabel);
    NewOrdinalAdapter(FRepeatAdapter[C], Colorings[C].Repeat, nullptr);
  }
  SetCurrentAdapterGroup(nullptr);

  GetFractalManager()->AddListener(TNotifyEvent(this, &TLayerToolForm::DocumentChanged), {feChange}, nullptr);
  if (TClipboardManager* Clipboard = GetClipboardManager())
    Clipboard->AddListener(TNotifyEvent(this, &TLayerToolForm::UpdatePasteCommands));
  TUIConfigManager* Config = GetUIConfigManager();
  if (Config != nullptr) Config->AddListener(TNotifyEvent(this, &TLayerToolForm::UpdateInputDelay));
  FListening = true;
  if (Config != nullptr) {
    const auto Reader = Config->OpenFormReader(this);
    SerializeSettings(Reader->GetSerializer());
  }
  DocumentChanged(nullptr);
  UpdateInputDelay(nullptr);
}

// Undoes FormCreate: listeners go first, so no notification arrives while the form is taken apart,
// then the settings are written from the controls. FListening makes a second call, or one on a
// form never set up, do nothing.
void TLayerToolForm::FormDestroy(TObject*) {
  if (!FListening) return;
  FListening = false;
  GetFractalManager()->RemoveListener(TNotifyEvent(this, &TLayerToolForm::DocumentChanged));
  if (TClipboardManager* Clipboard = GetClipboardManager())
    Clipboard->RemoveListener(TNotifyEvent(this, &TLayerToolForm::UpdatePasteCommands));
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    Config->RemoveListener(TNotifyEvent(this, &TLayerToolForm::UpdateInputDelay));
    const auto Writer = Config->OpenFormWriter(this);
    SerializeSettings(Writer->GetSerializer());
  }
  FTransformRefs.reset();
}

// Serves reading and writing alike: SerializeInteger gets the current value and the default and
// returns the value to use. When writing, the values go back to the controls they came from, after
// passing the same range check.
void TLayerToolForm::SerializeSettings(TStructuredSerializer* Settings) {
  int32_t Page = Settings->SerializeInteger("ActivePage", PageControl->GetActivePageIndex(), LayerPageFormula);
  int32_t Height = Settings->SerializeInteger("MappingListHeight", MapListPanel->GetHeight(), 82);
  MendLayerToolSettings(Page, Height);
  PageControl->SetActivePageIndex(Page);
  MapListPanel->SetHeight(Height);
}

void TLayerToolForm::FormResize(TObject*) {}

// FUpdating drops the notifications that filling the controls sets off; without it UpdatePages
// could start itself again in the middle of a refill.
void TLayerToolForm::DocumentChanged(TObject*) {
  if (FUpdating || PageControl == nullptr) return;
  SetCaptionTitle(this, LayerToolTitle, LayerToolCaptionDetail(Iteration()));
  UpdatePages();
}

void TLayerToolForm::PageControlChange(TObject*) { UpdatePages(); }

void TLayerToolForm::PageControlChanging(TObject*, bool& AllowChange) { AllowChange = true; }

// Refills everything that depends on the document or on the page, in an order that matters:
// transform list, formula panels with FTitleSlot, title, the page's own controls, and the paste
// commands last. Both error paths undo what was begun, since a FUpdating left true would shut out
// all later document changes.
void TLayerToolForm::UpdatePages() {
  if (PageControl == nullptr) return;
  FUpdating = true;
  try {
    const int32_t Page = ActivePage();
    TLayerIteration& It = Iteration();
    TLayer* Layer = It.ActiveLayer();
    if (Page == LayerPageMapping && Layer != nullptr) RebuildTransformRefs();
    FTitleSlot = nullptr;
    // All pages with a panel are looked at, not just the visible one. The visible panel gets its
    // slots and a preview context; a hidden panel whose slots no longer match is emptied, so it
    // cannot keep formulas that have left the selection.
    for (int32_t P = LayerPageMapping; P < LayerPageCount; ++P) {
      TFormulaRefList List;
      CollectSlots(It, P, List);
      TFormulaInterface* Panel = FPanels[P];
      if (Panel == nullptr) continue;
      if (P == Page) {
        Panel->SetFormulas(&List);
        Panel->SetPreviewContext(Layer != nullptr ? std::make_shared<TPreviewContext>(*Layer, LayerPageFileType(P))
                                                  : nullptr);
        if (List.GetCount() > 0) FTitleSlot = List.GetItem(0);
      } else if (!Panel->GetFormulas().SameItems(List)) {
        // Refilled only once its page shows again.
        Panel->SetFormulas(nullptr);
      }
    }
    if (Page != LayerPageLocation) UpdateTitle();
    // The values of all selected layers are added one by one inside the group's bracket. EndUpdate
    // must also follow an exception, or the group would stay in its update.
    IAnimationAdapterGroup* Group = FGroups[Page].get();
    if (Group != nullptr) Group->BeginUpdate();
    try {
      switch (Page) {
        case LayerPageLocation: UpdateLocationPage(); break;
        case LayerPageMapping: UpdateTransformList(); break;
        case LayerPageFormula: UpdateFormulaPage(); break;
        default: UpdateColoringPage(); break;
      }
    } catch (...) {
      if (Group != nullptr) Group->EndUpdate();
      throw;
    }
    if (Group != nullptr) Group->EndUpdate();
    UpdatePasteCommands(nullptr);
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

// Applies LayerTitleState to the title row of the active page, finding the controls by name so
// that one routine serves all pages with a title. It relies on the FTitleSlot that UpdatePages has
// just set.
void TLayerToolForm::UpdateTitle() {
  TControl* Sheet = PageControl->GetActivePage();
  const TLayerTitleState State =
      LayerTitleState(Iteration().ActiveLayer() != nullptr, FTitleSlot, Sheet != nullptr ? Sheet->GetWidth() : 0);
  if (auto* Title = dynamic_cast<TAdvLabel*>(FindPageControl("TitleLabel"))) {
    Title->SetCaption(State.Caption);
    Title->SetHint(State.Hint);
    if (!State.Hint.empty()) {
      Title->SetLeft(State.Left);
      Title->SetWidth(State.Width);
    }
  }
  // Visibility tells what Value drives: the error button appears and vanishes, the others stay in
  // place and are enabled or greyed. A page that lacks one of the buttons is passed over.
  const struct {
    const char* Name;
    bool Value;
    bool Visibility;
  } Buttons[] = {
      {"ErrorButton", State.ErrorVisible, true}, {"BrowseButton", State.BrowseEnabled, false},
      {"ReloadButton", State.ReloadEnabled, false}, {"EditButton", State.EditEnabled, false},
      {"HelpButton", State.HelpEnabled, false},     {"MenuButton", State.MenuEnabled, false},
  };
  for (const auto& Row : Buttons) {
    auto* Button = dynamic_cast<TControl*>(FindPageControl(Row.Name));
    if (Button == nullptr) continue;
    if (Row.Visibility)
      Button->SetVisible(Row.Value);
    else
      Button->SetEnabled(Row.Value);
  }
}

void TLayerToolForm::UpdateLocationPage() {
  TLayerIteration& It = Iteration();
  const bool HasLayer = It.ActiveLayer() != nullptr;
  LocCopyButton->SetEnabled(HasLayer);
  LocResetButton->SetEnabled(HasLayer);
  TClipboardManager* Clipboard = GetClipboardManager();
  LocPasteButton->SetEnabled(HasLayer && Clipboard != nullptr && Clipboard->GetFormat() == cfLocation);
  // Each selected layer adds its values to the same adapters, so one input stands for the whole
  // selection. The corners are shown next to center and magnification as a second view of the same
  // mapping.
  ForEachSelectedLayer(It, [&](TLayer& Layer) {
    TMapping* Mapping = Layer.GetMapping();
    FCenterAdapter->AddValue(Mapping->GetCenter(), {});
    FMagnAdapter->AddValue(Mapping->GetMagnification(), {});
    FAngleAdapter->AddValue(Mapping->GetAngle(), {});
    FStretchAdapter->AddValue(Mapping->GetStretch(), {});
    FSkewAdapter->AddValue(Mapping->GetSkew(), {});
    FLeftTopAdapter->AddValue(Mapping->GetLeftTop(), {});
    FRightTopAdapter->AddValue(Mapping->GetRightTop(), {});
    FRightBottomAdapter->AddValue(Mapping->GetRightBottom(), {});
  });
}

// The active layer's formula decides between the two meanings of the row. Caption and items are
// compared before they are set, so a refresh that changes nothing leaves the list of the combo box
// alone.
void TLayerToolForm::UpdatePerturbationControls() {
  TLayer* Layer = Iteration().ActiveLayer();
  std::string Caption;
  std::string CommaText;
  PerCheckRowTexts(Layer != nullptr && Layer->GetFormula()->UsesPerturbation(), Caption, CommaText);
  if (FormPerCheckLabel->GetCaption() != Caption) FormPerCheckLabel->SetCaption(Caption);
  if (FormPerCheckInput->GetItems().GetCommaText() != CommaText) FormPerCheckInput->GetItems().SetCommaText(CommaText);
}

// The choices of the shared row are put right before any value is added, because the value is a
// position in that list: 1 is "Fast" in one list and "Conservative" in the other.
void TLayerToolForm::UpdateFormulaPage() {
  UpdatePerturbationControls();
  TLayerIteration& It = Iteration();
  TLayer* Active = It.ActiveLayer();
  // Taken from the active layer and used for all selected ones, so that the row holds values of
  // one kind even when the layers' formulas differ in this.
  const bool Perturbation = Active != nullptr && Active->GetFormula()->UsesPerturbation();
  ForEachSelectedLayer(It, [&](TLayer& Layer) {
    TFormula* Formula = Layer.GetFormula();
    FMethodAdapter->AddValue(Layer.GetDrawingMethod(), {}, 0);
    FPerCheckAdapter->AddValue(
        Perturbation ? Formula->GetPerturbationPrecision() : Formula->GetPeriodicityChecking(), {}, 0);
    FPrecisionAdapter->AddValue(Layer.GetPrecision(), {}, 0);
    FMaxIterAdapter->AddValue(Formula->GetMaxIterations(), {}, 0);
    FAdjustAdapter->AddValue(Formula->GetAdjust(), {}, 0);
  });
}

// Serves the inside and outside pages; any other page would be taken for outside. With a mixed
// selection FTitleSlot is nullptr and the page is laid out as without direct coloring.
void TLayerToolForm::UpdateColoringPage() {
  const int32_t Page = ActivePage();
  const int32_t C = Page == LayerPageInside ? 0 : 1;
  const auto* Coloring = dynamic_cast<const TAbstractColoring*>(FTitleSlot);
  const bool Direct = Coloring != nullptr && Coloring->GetColoringMode() == cmDirect;
  // The height of the formula page's panel is the base for both coloring pages, so they keep in
  // step with it. Tops are set from the computed layout instead of being shifted, which makes
  // repeated refreshes harmless.
  const TColoringRowLayout Layout = ColoringRowLayout(Direct, FormPanel->GetHeight());
  if (auto* Label = dynamic_cast<TControl*>(FindPageControl("DirectLabel"))) Label->SetVisible(Layout.DirectVisible);
  if (auto* Panel = dynamic_cast<TControl*>(FindPageControl("Panel"))) Panel->SetHeight(Layout.PanelHeight);
  static const char* const Controls[5] = {"DensityInput", "TransferInput", "SolidSelector", "OffsetInput",
                                          "RepeatCheck"};
  static const char* const Labels[4] = {"DensityLabel", "TransferLabel", "SolidLabel", "OffsetLabel"};
  for (int32_t Row = 0; Row < 5; ++Row)
    if (auto* Control = dynamic_cast<TControl*>(FindPageControl(Controls[Row])))
      Control->SetTop(Layout.ControlTop[Row]);
  for (int32_t Row = 0; Row < 4; ++Row)
    if (auto* Label = dynamic_cast<TControl*>(FindPageControl(Labels[Row]))) Label->SetTop(Layout.LabelTop[Row]);
  ForEachSelectedLayer(Iteration(), [&](TLayer& Layer) {
    TAbstractColoring* Slot = Page == LayerPageInside ? static_cast<TAbstractColoring*>(Layer.GetInsideColoring())
                                                      : static_cast<TAbstractColoring*>(Layer.GetOutsideColoring());
    FDensityAdapter[C]->AddValue(Slot->GetDensity(), {});
    FTransferAdapter[C]->AddValue(Slot->GetTransferFunction(), {}, 0);
    FSolidAdapter[C]->AddValue(Slot->GetSolidColor(), {});
    FOffsetAdapter[C]->AddValue(Slot->GetOffset(), {}, 0);
    FRepeatAdapter[C]->AddValue(Slot->GetRepeat(), {}, 0);
  });
}

// Called by the clipboard's notifications and at the end of UpdatePages, because the answer
// depends on both the clipboard's format and the active page. Without a clipboard manager the
// format is cfNothing.
void TLayerToolForm::UpdatePasteCommands(TObject*) {
  if (PageControl == nullptr) return;
  TClipboardManager* Clipboard = GetClipboardManager();
  const TClipboardFormat Format = Clipboard != nullptr ? Clipboard->GetFormat() : cfNothing;
  const int32_t Page = ActivePage();
  if (Page == LayerPageLocation) {
    // Whether or not there is a layer: the paste itself checks for one.
    LocPasteButton->SetEnabled(Format == cfLocation);
  } else {
    TabPasteItem->SetEnabled(Format == LayerPageClipboardFormat(Page));
    MapPasteItem->SetEnabled(Format == cfTransform);
  }
}

// Passes the configured delay to the edits and combo boxes the form owns. The walk over all
// components is skipped when the delay is the one already applied, as other settings can trigger
// the same notification.
void TLayerToolForm::UpdateInputDelay(TObject*) {
  TUIConfigManager* Config = GetUIConfigManager();
  if (Config == nullptr) return;
  const int32_t Delay = Config->GetGeneralConfig()->ToolInputDelay;
  if (Delay == FCachedInputDelay) return;
  FCachedInputDelay = Delay;
  for (int32_t I = 0; I < GetComponentCount(); ++I) {
    if (auto* Edit = dynamic_cast<TAdvEdit*>(GetComponent(I))) Edit->SetDelay(Delay);
    if (auto* Combo = dynamic_cast<TAdvComboBox*>(GetComponent(I))) Combo->SetDelay(Delay);
  }
}

// --- the formula commands ------------------------------------------------------------

void TLayerToolForm::BrowseClick(TObject*) {
  // The browser receives the current file and entry as its starting point and writes the choice
  // back into the same two strings. The reset makes the active layer supply the start; the choice
  // then goes to the whole selection through SelectFormula.
  ResetIteration();
  TAbstractFormula* Slot = CurrentSlot();
  TLayer* Layer = CurrentLayer();
  if (Slot == nullptr || Layer == nullptr) return;
  std::string FileName = Slot->GetFileName();
  std::string EntryName = Slot->GetEntryName();
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (!Library.BrowseWithPreview) return;
  auto Context = std::make_shared<TPreviewContext>(*Layer, PageFileType());
  if (Library.BrowseWithPreview(PageFileType(), FileName, EntryName, Context)) SelectFormula(FileName, EntryName);
}

void TLayerToolForm::SelectFormula(const std::string& FileName, const std::string& EntryName) {
  std::string Caption;
  // Nothing enters the history unless a slot took the formula; an error while opening leaves this
  // method before the entry is added.
  if (!LayerSelectFormula(Iteration(), FileName, EntryName, Caption)) return;
  if (TFileHistoryManager* History = GetFileHistoryManager())
    if (TFormulaHistoryList* List = History->GetFormulaHistory(PageFileType()->Id))
      List->Add(FileName, EntryName, Caption, "");
}

void TLayerToolForm::BrowseButtonDragOver(TObject*, TObject* Source, int32_t, int32_t, TDragState, bool& Accept) {
  Accept = LayerBrowseDragAccepted(dynamic_cast<const TBrowseDragObject*>(Source), PageFileType());
}

void TLayerToolForm::BrowseButtonDragDrop(TObject*, TObject* Source, int32_t, int32_t) {
  const auto* Drag = dynamic_cast<const TBrowseDragObject*>(Source);
  // Checked again at the drop, since the first name is read right after and the list must not be
  // empty. Further names in the drag are ignored.
  if (!LayerBrowseDragAccepted(Drag, PageFileType())) return;
  SelectFormula(Drag->GetSourcePath(), Drag->GetNames()[0]);
}

void TLayerToolForm::ReloadClick(TObject*) {
  LayerReloadSlots(Iteration(), [](const std::string& FileName) {
    // The reload reads the file: what an editor holds of it is saved first.
    const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
    if (Library.SaveEditWindow) Library.SaveEditWindow(FileName);
  });
}

void TLayerToolForm::EditClick(TObject*) {
  // Opens the file of the active layer's slot and moves to its entry. A built-in formula has no
  // file, and the editor functions may not be installed; either case ends the command quietly.
  ResetIteration();
  TAbstractFormula* Slot = CurrentSlot();
  if (!SlotHasEntryFile(Slot)) return;
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (!Library.OpenEditWindow) return;
  TCustomForm* Editor = Library.OpenEditWindow(Slot->GetFileName());
  if (Editor != nullptr && Library.GoToEntry) Library.GoToEntry(Editor, Slot->GetEntryName());
}

void TLayerToolForm::ErrorClick(TObject*) {
  ResetIteration();
  TAbstractFormula* Slot = CurrentSlot();
  if (Slot == nullptr) return;
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (!Library.OpenEditWindow) return;
  // The error's description names the file the error lies in (an imported
  // one, say); anything else there leaves the slot's own file.
  std::error_code Error;
  // The description is used as a file name when it is one: is_regular_file with an error code
  // answers false on ordinary error text instead of throwing.
  const std::string& Described = Slot->GetErrorDescription();
  const std::string FileName =
      !Described.empty() && std::filesystem::is_regular_file(Described, Error) ? Described : Slot->GetFileName();
  if (FileName.empty()) return;
  TCustomForm* Editor = Library.OpenEditWindow(FileName);
  const TSourcePosition& Position = Slot->GetErrorPosition();
  if (Editor != nullptr && Library.GoToPosition)
    Library.GoToPosition(Editor, PackEditorPosition(Position.Line, Position.Column));
}

void TLayerToolForm::HelpClick(TObject*) {
  ResetIteration();
  if (TAbstractFormula* Slot = CurrentSlot())
    ShowFormulaHelp(Slot->GetFileName(), Slot->GetHelpFile(), Slot->GetHelpTopic());
}

void TLayerToolForm::ResetClick(TObject*) { LayerResetSlots(Iteration()); }

void TLayerToolForm::CopyClick(TObject*) {
  TClipboardManager* Clipboard = GetClipboardManager();
  if (Clipboard == nullptr) return;
  const std::string Text = LayerCopyText(Iteration());
  if (!Text.empty()) Clipboard->CopyText(Text, PageClipboardFormat());
}

void TLayerToolForm::PasteClick(TObject*) { LayerPasteSlots(Iteration()); }

// The item's tag is the number of the preset in its file, and its caption without the hotkey mark
// becomes the caption of the update.
void TLayerToolForm::ApplyPreset(TFileTypeId FileType, TMenuItem* Item) {
  if (Item == nullptr) return;
  LayerApplyPreset(Iteration(), FileType, Item->GetTag(), StripHotkey(Item->GetCaption()));
}

void TLayerToolForm::PresetItemClick(TObject* Sender) {
  ApplyPreset(LayerPagePresetType(ActivePage()), dynamic_cast<TMenuItem*>(Sender));
}

// Run when a browse menu opens: fills the recent entries from the history, then brings the preset
// items up to date. Page must be one with a file type, as Type is read without a check. Age
// belongs to one menu, so each menu keeps track of its preset file by itself.
void TLayerToolForm::UpdateBrowseMenu(int32_t Page, TMenuItem* Recent, TPopupMenu* Menu, TFileAge& Age) {
  const TFileType* Type = LayerPageFileType(Page);
  if (TFileHistoryManager* History = GetFileHistoryManager())
    if (TFormulaHistoryList* List = History->GetFormulaHistory(Type->Id)) List->FillMenu(Recent, this, "");
  UpdatePresetMenu(Menu->GetItems(), LayerPagePresetType(Page), TNotifyEvent(this, &TLayerToolForm::PresetItemClick),
                   Age);
}

void TLayerToolForm::FormButtonMenuPopup(TObject*) {
  UpdateBrowseMenu(LayerPageFormula, FormRecentItem, FormButtonMenu, FFormMenuAge);
}

void TLayerToolForm::InButtonMenuPopup(TObject*) {
  UpdateBrowseMenu(LayerPageInside, InRecentItem, InButtonMenu, FInMenuAge);
}

void TLayerToolForm::OutButtonMenuPopup(TObject*) {
  UpdateBrowseMenu(LayerPageOutside, OutRecentItem, OutButtonMenu, FOutMenuAge);
}

void TLayerToolForm::FormDefineItemClick(TObject*) { EditPresetsOf(fiFormulaPreset); }
void TLayerToolForm::InDefineItemClick(TObject*) { EditPresetsOf(fiInsidePreset); }
void TLayerToolForm::OutDefineItemClick(TObject*) { EditPresetsOf(fiOutsidePreset); }
void TLayerToolForm::MapDefineItemClick(TObject*) { EditPresetsOf(fiTransformPreset); }

void TLayerToolForm::EditPresetsOf(TFileTypeId FileType) {
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (Library.EditPresets) Library.EditPresets(FileType);
}

void TLayerToolForm::HistoryItemSelected(TFormulaHistoryItem* Item) {
  if (Item == nullptr) return;
  // On the mapping page a recent entry is added as a further transform; on the other pages it
  // replaces the formula in the selected slots.
  if (ActivePage() == LayerPageMapping)
    AddTransformation(Item->FileName, Item->Entry);
  else
    SelectFormula(Item->FileName, Item->Entry);
}

void TLayerToolForm::SelectSolidColor(TAnimationColorSelector* Selector, bool Mapping) {
  // The mapping's solid color belongs to a transform, so a layer alone is not enough there; the
  // colorings need just the layer.
  TLayer* Layer = Iteration().ActiveLayer();
  if (Layer == nullptr || (Mapping && Layer->GetMapping()->GetCurrentTransform() == nullptr)) return;
  const TShellCommands& Shell = ShellCommands();
  if (Shell.EditSelectorColor) Shell.EditSelectorColor(Selector, GetFractal());
}

void TLayerToolForm::MapSolidLabelSetFocus(TObject*) { MapSolidSelector->DoSelect(); }
void TLayerToolForm::InSolidLabelSetFocus(TObject*) { InSolidSelector->DoSelect(); }
void TLayerToolForm::OutSolidLabelSetFocus(TObject*) { OutSolidSelector->DoSelect(); }
void TLayerToolForm::MapSolidSelectorSelect(TObject*) { SelectSolidColor(MapSolidSelector, true); }
void TLayerToolForm::InSolidSelectorSelect(TObject*) { SelectSolidColor(InSolidSelector, false); }
void TLayerToolForm::OutSolidSelectorSelect(TObject*) { SelectSolidColor(OutSolidSelector, false); }

void TLayerToolForm::IntValidate(TObject* Sender, bool& IsValid) {
  // Valid means the whole text is an integer, so "12a" is refused. The number itself is not kept,
  // and a sender that is no combo box counts as invalid.
  auto* Combo = dynamic_cast<TAdvComboBox*>(Sender);
  int32_t Value = 0;
  IsValid = Combo != nullptr && TryStrToInt(Combo->GetText(), Value);
}

// --- the location commands -----------------------------------------------------------

void TLayerToolForm::LocCopyButtonClick(TObject*) {
  TClipboardManager* Clipboard = GetClipboardManager();
  if (Clipboard == nullptr) return;
  const std::string Text = LayerLocationText(Iteration());
  if (!Text.empty()) Clipboard->CopyText(Text, cfLocation);
}

void TLayerToolForm::LocPasteButtonClick(TObject*) { LayerPasteLocation(Iteration()); }

void TLayerToolForm::LocResetButtonClick(TObject*) { LayerResetLocation(Iteration()); }

// --- the tab menu and the keyboard ---------------------------------------------------

void TLayerToolForm::TabMenuPopup(TObject*) {
  const int32_t Page = ActivePage();
  const bool Mapping = Page == LayerPageMapping;
  // The tab menu describes the slot of the active layer, so the indexes left by an earlier walk
  // are cleared before it is read.
  ResetIteration();
  TAbstractFormula* Slot = CurrentSlot();
  const bool Entry = SlotHasEntryFile(Slot);
  TabReloadItem->SetEnabled(Entry);
  TabEditItem->SetEnabled(Entry);
  // On the mapping page Reload and Edit move into the menu when their buttons are hidden;
  // elsewhere they are not in it. The divider is set after both, because it shows when at least
  // one of them does.
  TabReloadItem->SetVisible(Mapping && !MapReloadButton->GetVisible());
  TabEditItem->SetVisible(Mapping && !MapEditButton->GetVisible());
  TabTopDivider->SetVisible(TabReloadItem->GetVisible() || TabEditItem->GetVisible());
  TabHelpItem->SetEnabled(Slot != nullptr && Slot->HasHelp());
  TabHelpItem->SetVisible(Mapping);
  TabHelpDivider->SetVisible(Mapping);
  TabCopyItem->SetEnabled(Slot != nullptr);
  TabResetItem->SetEnabled(Slot != nullptr);
  if (Mapping) {
    TabCopyItem->SetHint("Copies the selected transformation to the Clipboard.");
    TabPasteItem->SetHint("Pastes the transformation on the Clipboard into the list of transformations.");
  } else {
    TabCopyItem->SetHint("Copies the settings on this tab to the Clipboard.");
    TabPasteItem->SetHint("Pastes the settings on the Clipboard into this tab.");
  }
  const char* Kind = Mapping ? "selected transformation" : Page == LayerPageFormula ? "fractal formula" : "coloring algorithm";
  TabHelpItem->SetHint(Format("Shows help on the %s.", {std::string(Kind)}));
  TabResetItem->SetHint(Format("Resets the parameters of the %s to the default values.", {std::string(Kind)}));
}

// Any recognized combination is marked as handled, even if its command then finds nothing to do.
// On the location page Ctrl+Alt+E and Ctrl+Alt+R are such cases: the page has no slot, so the
// commands return at once. With ltNone, Handled keeps the value it came with.
void TLayerToolForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  const TLayerShortCutAction Action = LayerShortCutAction(ShortCut, ActivePage());
  if (Action == ltNone) return;
  Handled = true;
  switch (Action) {
    case ltBrowse: BrowseClick(nullptr); break;
    case ltLocationCopy: LocCopyButton->Click(); break;
    case ltCopy: CopyClick(nullptr); break;
    case ltEdit: EditClick(nullptr); break;
    case ltReload: ReloadClick(nullptr); break;
    case ltLocationPaste: LocPasteButton->Click(); break;
    case ltPaste: PasteClick(nullptr); break;
    case ltLocationReset: LocResetButton->Click(); break;
    case ltReset: ResetClick(nullptr); break;
    case ltMapAdd: MapAddItem->Click(); break;
    case ltMapRemove: MapRemoveButton->Click(); break;
    case ltMapEnabled: MapEnabledItem->Click(); break;
    case ltHelp: HelpClick(nullptr); break;
    case ltNone: break;
  }
}
