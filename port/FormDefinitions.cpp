/*
 * Pairs window classes with their form definitions and carries out the part of loading that the
 * definitions share. For each class a new loader is made, its component rows are copied to an
 * outlet list, the binder class is registered from that list, and the loader goes to the loader
 * registry. When a window is loaded later, the same rows make its components one after another.
 * The remaining functions are helpers for settings that definitions have in common, such as the
 * font, list columns and splitters.
 */
#include "port/FormDefinitions.h"

#include "Cocoa/OVWindowExport.h"
#include "port/FormBrowseDefinition.h"
#include "port/FormColorDefinition.h"
#include "port/FormConnectionDefinition.h"
#include "port/FormDocumentDefinition.h"
#include "port/FormEditorDefinition.h"
#include "port/FormExploreDefinition.h"
#include "port/FormExportDefinition.h"
#include "port/FormFindEntriesDefinition.h"
#include "port/FormFractalDefinition.h"
#include "port/FormFullScreenDefinition.h"
#include "port/FormGradientAdjustDefinition.h"
#include "port/FormLoadWarningsDefinition.h"
#include "port/FormMainDefinition.h"
#include "port/FormMissingFormulaDefinition.h"
#include "port/FormNewFormulaDefinition.h"
#include "port/FormOptionsDefinition.h"
#include "port/FormPresetsDefinition.h"
#include "port/FormRandomizeDefinition.h"
#include "port/FormRenderDefinition.h"
#include "port/FormServerAddFilterDefinition.h"
#include "port/FormServerDefinition.h"
#include "port/FormServerOptionsDefinition.h"
#include "port/FormStartupDialogsDefinition.h"
#include "port/FormTemplatesDefinition.h"
#include "port/FormTimeSettingsDefinition.h"
#include "port/FormUpdateFormulasDefinition.h"
#include "port/FrameAnimationDefinition.h"
#include "port/OrvaneUtils.h"
#include "port/ToolCyclingDefinition.h"
#include "port/ToolFractalDefinition.h"
#include "port/ToolGradientDefinition.h"
#include "port/ToolLayerDefinition.h"
#include "port/ToolMessagesDefinition.h"
#include "port/ToolModeDefinition.h"
#include "port/ToolNetworkDefinition.h"
#include "port/ToolRenderDefinition.h"
#include "port/ToolStatisticsDefinition.h"
#include "port/ToolTimelineDefinition.h"

// Copies the outlet half of each row, in row order. The rows come from the derived constructor, so
// this has to run on the finished object. Clearing first makes a second call rebuild the list
// instead of doubling it.
void TFormDefinitionBase::CollectOutlets() {
  FOutlets.clear();
  for (const TRow& Row : FRows) FOutlets.push_back(Row.Outlet);
}

// The entries point at the characters of the names in FOutlets, so they stay valid only while this
// definition lives and its list is unchanged. Before CollectOutlets has run, the list is empty and
// the class would get no outlets. The editor's file name FormEditor gives OVFormBinder_FormEditor.
void TFormDefinitionBase::RegisterBinder() const {
  std::vector<OVBinderOutlet> Outlets;
  for (const TFormOutlet& Outlet : FOutlets) Outlets.push_back({Outlet.Name.c_str(), Outlet.Visual ? 1 : 0});
  // The joined class name is a temporary that lasts until this call ends, and the array is gone
  // when the method returns.
  OVFormBinderRegister(("OVFormBinder_" + FNibName).c_str(), Outlets.data(), static_cast<int32_t>(Outlets.size()));
}

void TFormDefinitionBase::LoadComponents(TLoadableWinControl& Window) {
  // TEditForm gives EditForm as the wanted name. A class name without a capital T in front is used
  // whole.
  std::string Name = Window.ClassName();
  if (!Name.empty() && Name[0] == 'T') Name.erase(0, 1);
  Window.SetName(UniqueComponentName(&Window, Name));
  for (const TRow& Row : FRows) {
    // Create also stores the new object in the window's field and makes the window its owner, so a
    // failure further on leaves the earlier components with the window.
    TComponent* Component = Row.Create(Window);
    Component->SetName(Row.Outlet.Name);
    if (Row.Outlet.Visual) {
      // The Visual flag is written by hand in each row, so it is checked against the real object:
      // a row marked visual whose component is no TControl ends the load with an exception.
      auto* Control = dynamic_cast<TControl*>(Component);
      if (Control == nullptr) throw EInvalidCast("Invalid class typecast");
      Control->BindToView();
    }
    ComponentMade(Window, Component);
  }
}

// The size is left as it is; a caller that needs a certain size sets it itself.
void SetDesignedFont(TFont& Font) {
  Font.SetColor(clWindowText);
  Font.SetName("MS Sans Serif");
  Font.SetStyle(0);
}

// Tagged and HideScrollBars act when true; when false, the tag and the scroll bars keep what they
// had. OldCreateOrder is written in either case.
void SetToolFormPreamble(TForm& Form, const TToolFormPreamble& Preamble) {
  if (Preamble.Tagged) Form.SetTag(1);
  if (Preamble.HideScrollBars) {
    Form.GetHorzScrollBar().SetVisible(false);
    Form.GetVertScrollBar().SetVisible(false);
  }
  // The class library's background colour: a window class may hide
  // SetColor with a colour of its own.
  static_cast<TControl&>(Form).SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmDesktop);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(Preamble.OldCreateOrder);
  Form.SetPixelsPerInch(96);
}

void PlaceSplitterBelow(TControl& Splitter, const TControl& Above, int32_t Thickness) {
  // Out of the alignment first, so that it stays below Above when it aligns
  // to the top again.
  Splitter.SetAlign(alNone);
  // With Above at top 40 and 100 high, the splitter starts at 140 with the same left edge and
  // width. The bounds are read once, so Above must be in its place by now.
  Splitter.SetBounds(Above.GetLeft(), Above.GetTop() + Above.GetHeight(), Above.GetWidth(), Thickness);
  Splitter.SetAlign(alTop);
}

// An empty caption list leaves the view without columns and answers nullptr.
TListColumn* SetListColumns(TListColumns& Columns, std::initializer_list<const char*> Captions) {
  TListColumn* First = nullptr;
  Columns.BeginUpdate();
  try {
    Columns.Clear();
    for (const char* Caption : Captions) {
      TListColumn* Column = Columns.Add();
      Column->SetCaption(Caption);
      if (First == nullptr) First = Column;
    }
  } catch (...) {
    // BeginUpdate needs its EndUpdate also when adding a column throws; without it the list would
    // stay in its update. The exception then goes on to the caller.
    Columns.EndUpdate();
    throw;
  }
  Columns.EndUpdate();
  return First;
}

// The order is fixed: the binder is described from the outlet list, so that list is collected
// first, and the move comes last because Definition is empty after it.
void RegisterFormDefinition(const std::type_info& WindowClass, std::unique_ptr<TFormDefinitionBase> Definition) {
  Definition->CollectOutlets();
  Definition->RegisterBinder();
  RegisterFormLoader(WindowClass, std::move(Definition));
}

// The typeid of a class name needs no object of that class, so the table can be filled before a
// window exists. A new window class needs the include of its definition above and a row here.
void RegisterFormDefinitions() {
  // One row per window class that has its definition, in the table's order
  // (the numbers are the table's; a window class not built yet has no row).
  /* 1 */ RegisterFormDefinition(typeid(TAboutForm), std::make_unique<TAboutFormLoader>());
  /* 2 */ RegisterFormDefinition(typeid(TBrowseForm), std::make_unique<TBrowseFormLoader>());
  /* 3 */ RegisterFormDefinition(typeid(TColorForm), std::make_unique<TColorFormLoader>());
  /* 4 */ RegisterFormDefinition(typeid(TConnectionForm), std::make_unique<TConnectionFormLoader>());
  /* 5 */ RegisterFormDefinition(typeid(TCustomMainForm), std::make_unique<TCustomMainFormLoader>());
  /* 6 */ RegisterFormDefinition(typeid(TDocumentForm), std::make_unique<TDocumentFormLoader>());
  /* 7 */ RegisterFormDefinition(typeid(TEditForm), std::make_unique<TEditFormLoader>());
  /* 8 */ RegisterFormDefinition(typeid(TExploreForm), std::make_unique<TExploreFormLoader>());
  /* 9 */ RegisterFormDefinition(typeid(TExportForm), std::make_unique<TExportFormLoader>());
  /* 10 */ RegisterFormDefinition(typeid(TFindEntriesForm), std::make_unique<TFindEntriesFormLoader>());
  /* 11 */ RegisterFormDefinition(typeid(TFractalForm), std::make_unique<TFractalFormLoader>());
  /* 12 */ RegisterFormDefinition(typeid(TFullScreenForm), std::make_unique<TFullScreenFormLoader>());
  /* 13 */ RegisterFormDefinition(typeid(TGradientAdjustForm), std::make_unique<TGradientAdjustFormLoader>());
  /* 14 */ RegisterFormDefinition(typeid(TLoadWarningsForm), std::make_unique<TLoadWarningsFormLoader>());
  /* 15 */ RegisterFormDefinition(typeid(TMainForm), std::make_unique<TMainFormLoader>());
  /* 16 */ RegisterFormDefinition(typeid(TMissingFormulaForm), std::make_unique<TMissingFormulaFormLoader>());
  /* 17 */ RegisterFormDefinition(typeid(TNewFormulaForm), std::make_unique<TNewFormulaFormLoader>());
  /* 18 */ RegisterFormDefinition(typeid(TOptionsForm), std::make_unique<TOptionsFormLoader>());
  /* 19 */ RegisterFormDefinition(typeid(TPresetsForm), std::make_unique<TPresetsFormLoader>());
  /* 20 */ RegisterFormDefinition(typeid(TRandomizeForm), std::make_unique<TRandomizeFormLoader>());
  /* 21 */ RegisterFormDefinition(typeid(TRenderForm), std::make_unique<TRenderFormLoader>());
  /* 22 */ RegisterFormDefinition(typeid(TServerForm), std::make_unique<TServerFormLoader>());
  /* 23 */ RegisterFormDefinition(typeid(TServerAddFilterForm), std::make_unique<TServerAddFilterFormLoader>());
  /* 24 */ RegisterFormDefinition(typeid(TServerOptionsForm), std::make_unique<TServerOptionsFormLoader>());
  /* 25 */ RegisterFormDefinition(typeid(TTemplatesForm), std::make_unique<TTemplatesFormLoader>());
  /* 26 */ RegisterFormDefinition(typeid(TTimeSettingsForm), std::make_unique<TTimeSettingsFormLoader>());
  /* 27 */ RegisterFormDefinition(typeid(TUpdateFormulasForm), std::make_unique<TUpdateFormulasFormLoader>());
  /* 28 */ RegisterFormDefinition(typeid(TWelcomeForm), std::make_unique<TWelcomeFormLoader>());
  /* 29 */ RegisterFormDefinition(typeid(TAnimationFrame), std::make_unique<TAnimationFrameLoader>());
  /* 30 */ RegisterFormDefinition(typeid(TCyclingToolForm), std::make_unique<TCyclingToolFormLoader>());
  /* 31 */ RegisterFormDefinition(typeid(TFractalToolForm), std::make_unique<TFractalToolFormLoader>());
  /* 32 */ RegisterFormDefinition(typeid(TGradientToolForm), std::make_unique<TGradientToolFormLoader>());
  /* 33 */ RegisterFormDefinition(typeid(TLayerToolForm), std::make_unique<TLayerToolFormLoader>());
  /* 34 */ RegisterFormDefinition(typeid(TMessagesToolForm), std::make_unique<TMessagesToolFormLoader>());
  /* 35 */ RegisterFormDefinition(typeid(TModeToolForm), std::make_unique<TModeToolFormLoader>());
  /* 36 */ RegisterFormDefinition(typeid(TNetworkToolForm), std::make_unique<TNetworkToolFormLoader>());
  /* 37 */ RegisterFormDefinition(typeid(TRenderToolForm), std::make_unique<TRenderToolFormLoader>());
  /* 38 */ RegisterFormDefinition(typeid(TStatisticsToolForm), std::make_unique<TStatisticsToolFormLoader>());
  /* 39 */ RegisterFormDefinition(typeid(TTimelineToolForm), std::make_unique<TTimelineToolFormLoader>());
  /* 40 */ RegisterFormDefinition(typeid(TAssociationsForm), std::make_unique<TAssociationsFormLoader>());
}
