#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/EditListBox.h"
#include "engine/FracUpdate.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracHistory.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/GenFileTypes.h"
#include "general/GenSetup.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/MessagesInput.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/fractal/IdleCalculateEngineTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "tests/support/port/ToolWindowGuiTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsEdit.h"
#include "ui/FormBrowse.h"
#include "ui/FormEditor.h"
#include "ui/FormFractal.h"
#include "ui/FormMain.h"
#include "ui/ToolLayer.h"
#include "ui/UiAnimation.h"
#include "ui/UiClipboard.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

// The Layer tool window loaded from its shipped interface file and
// definition under a main window that lends its pictures, one floating
// window for each suite, made in a fresh home: what loading and creation
// leave, the window following the active document, its keyboard, the shown
// Formula page, and the Mapping page's transformation list over documents
// read from parameter text.

namespace {

class LayerToolGuiTest : public ToolWindowGuiSuite<TLayerToolForm> {
protected:
  // The main window first: the list's and the buttons' pictures are its.
  static void SetUpTestSuite() { StartSuite("layertool", true); }
};

constexpr uint16_t LayerGuiCtrlAlt(uint16_t Key) { return static_cast<uint16_t>(scCtrl | scAlt | Key); }

}  // namespace

TEST_F(LayerToolGuiTest, AFreshHomeOpensTheFormulaPageWithItsPanelsAndMenus) {
  EXPECT_EQ(Form->GetName(), "LayerToolForm");
  EXPECT_EQ(Form->GetCaption(), "Layer Properties");
  // The stored default over the definition's Mapping page.
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->FormulaTab);
  EXPECT_EQ(Form->MapListPanel->GetHeight(), 82);
  EXPECT_EQ(Form->MapRenameItem->GetShortCut(), 13) << "creation replaces F2 by Enter";
  for (int32_t Page = LayerPageMapping; Page < LayerPageCount; ++Page) {
    TFormulaInterface* Panel = Form->GetFormulaPanel(Page);
    ASSERT_NE(Panel, nullptr) << Page;
    EXPECT_EQ(Panel->GetParent(), Form->PageControl->GetPage(Page));
    EXPECT_EQ(Panel->GetAlign(), alClient);
  }
  // Each preset-bearing menu ends in two separators and its edit-presets
  // item; the inside one keeps its caption without the ellipsis.
  for (TMenuItem* Menu : {Form->MapAddMenuItem, Form->MapAddMenu->GetItems(), Form->FormButtonMenu->GetItems(),
                          Form->InButtonMenu->GetItems(), Form->OutButtonMenu->GetItems()}) {
    const int32_t Count = Menu->GetCount();
    ASSERT_GE(Count, 3);
    EXPECT_EQ(Menu->GetItem(Count - 2)->GetCaption(), "-");
    EXPECT_EQ(Menu->GetItem(Count - 3)->GetCaption(), "-");
  }
  EXPECT_EQ(Form->InDefineItem->GetCaption(), "&Edit Presets");
  EXPECT_EQ(Form->TabHelpItem->GetShortCut(), 49264);
  EXPECT_EQ(Form->LocCopyButton->GetHint(), "Copy Location (Ctrl+Alt+C)|");
  EXPECT_EQ(Form->FormMenuButton->GetMenu(), Form->TabMenu);
  EXPECT_EQ(Form->OutMenuButton->GetMenu(), Form->TabMenu);
  // Without a document every page rests.
  EXPECT_EQ(Form->FormTitleLabel->GetCaption(), "");
  EXPECT_FALSE(Form->FormBrowseButton->GetEnabled());
  EXPECT_EQ(Form->GetFormulaPanel(LayerPageFormula)->GetFormulas().GetCount(), 0);
}

TEST_F(LayerToolGuiTest, FollowsTheActiveLayerAndItsKeyboardActsOnThePageShowing) {
  ActivateFractal("Spiral", "My Layer");
  TLayer* Layer = Fractal->GetFractal()->GetActiveLayer();
  ASSERT_NE(Layer, nullptr);
  EXPECT_EQ(Form->GetCaption(), "Layer Properties - Spiral, My Layer");
  Form->PageControl->SetActivePageIndex(LayerPageFormula);
  Form->UpdatePages();
  EXPECT_EQ(Form->FormTitleLabel->GetCaption(), Layer->GetFormula()->GetCaption());
  EXPECT_TRUE(Form->FormBrowseButton->GetEnabled());
  ASSERT_EQ(Form->GetFormulaPanel(LayerPageFormula)->GetFormulas().GetCount(), 1);

  // Ctrl+Alt+T is the Mapping page's: unhandled on the Formula page.
  bool Handled = false;
  Form->FormShortCut(LayerGuiCtrlAlt('T'), Handled);
  EXPECT_FALSE(Handled);

  // Ctrl+Alt+C on the Location page copies the location.
  Form->PageControl->SetActivePageIndex(LayerPageLocation);
  Form->UpdatePages();
  Handled = false;
  Form->FormShortCut(LayerGuiCtrlAlt('C'), Handled);
  EXPECT_TRUE(Handled);
  TClipboardManager* Clipboard = GetClipboardManager();
  ASSERT_NE(Clipboard, nullptr);
  EXPECT_EQ(Clipboard->GetFormat(), cfLocation);
  std::string Text;
  ASSERT_TRUE(ReadClipboardText(Text));
  EXPECT_EQ(Text.rfind("MyLayerLocation {", 0), 0u) << Text;
  EXPECT_TRUE(PumpUntil([&] { return Form->LocPasteButton->GetEnabled(); })) << "the clipboard's listener";

  // Without a document: the bare caption, the pages empty.
  GetFractalManager()->SetActiveForm(nullptr);
  Form->DocumentChanged(nullptr);
  EXPECT_EQ(Form->GetCaption(), "Layer Properties");
  EXPECT_FALSE(Form->LocCopyButton->GetEnabled());
  Form->PageControl->SetActivePageIndex(LayerPageFormula);
  Form->UpdatePages();
}

TEST_F(LayerToolGuiTest, TheShownFormulaPageDrawsItsBoldTitleAboveTheBevelLine) {
  ActivateFractal("Spiral", "Layer 1");
  Form->PageControl->SetActivePageIndex(LayerPageFormula);
  Form->UpdatePages();
  ASSERT_FALSE(Form->FormTitleLabel->GetCaption().empty());
  Form->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  GtkWidget* Title = OVControl::cast(Form->FormTitleLabel->GetHandle())->view();
  GtkWidget* Panel = OVControl::cast(Form->FormPanel->GetHandle())->view();
  int TX = 0, TY = 0, PX = 0, PY = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(Title, Toplevel, 0, 0, &TX, &TY));
  ASSERT_TRUE(gtk_widget_translate_coordinates(Panel, Toplevel, 0, 0, &PX, &PY));
  const int TW = gtk_widget_get_allocated_width(Title);
  const int TH = gtk_widget_get_allocated_height(Title);
  const int PW = gtk_widget_get_allocated_width(Panel);
  const int PH = gtk_widget_get_allocated_height(Panel);
  int Dark = 0;
  int Line = 0;
  ASSERT_TRUE(PumpUntil([&] {
    TWindowShot Shot(Toplevel);
    Shot.SaveIfAsked("KX_LAYERTOOL_SHOT");
    const auto Brightness = [&](int X, int Y) {
      const uint32_t P = Shot.Pixel(X, Y);
      return static_cast<int>(((P >> 16) & 0xFF) + ((P >> 8) & 0xFF) + (P & 0xFF));
    };
    // The title's text in the header.
    Dark = 0;
    for (int Y = TY; Y < std::min(TY + TH, Shot.H); ++Y)
      for (int X = TX; X < std::min(TX + TW, Shot.W); ++X)
        if (Brightness(X, Y) < 240) ++Dark;
    // The bevel's line in the two rows below the header, against the face
    // colour of the row above it.
    Line = 0;
    const int Face = Brightness(PX + PW / 2, PY + PH - 2);
    for (int Y = PY + PH; Y < std::min(PY + PH + 2, Shot.H); ++Y)
      for (int X = PX; X < std::min(PX + PW, Shot.W); ++X)
        if (std::abs(Brightness(X, Y) - Face) > 60) ++Line;
    return Dark > 20 && Line > PW / 2;
  })) << Dark << " dark pixels in the title, " << Line << " bevel pixels";
  Form->Hide();
}

// --- the pages' combo boxes

namespace {

// A combo box of the pages as the user meets it: whether its value is typed
// (an editable box, whose value is its text) or picked from its list (whose
// value is the item's index), the layer's value it shows on a new document,
// an item picked from its list with the value the layer then holds, and for
// an editable box a text typed with the value the layer then holds.
struct TLayerComboCase {
  const char* Name;
  TAnimationComboBox* TLayerToolForm::*Combo;
  int32_t Page;
  bool Typed;
  std::function<double(TLayer&)> Value;
  std::string Shown;
  int32_t Pick;
  double Picked;
  std::string Text;
  double TypedValue;
};

double LayerComboFloat(IFloatValue* Value) { return static_cast<double>(Value->GetValue()); }

const std::vector<TLayerComboCase>& LayerComboCases() {
  using F = TLayerToolForm;
  static const std::vector<TLayerComboCase> Cases = {
      {"angle", &F::LocAngleInput, LayerPageLocation, true,
       [](TLayer& L) { return LayerComboFloat(L.GetMapping()->GetAngle()); }, "0", 2, 90, "12.5", 12.5},
      {"stretch", &F::LocStretchInput, LayerPageLocation, true,
       [](TLayer& L) { return LayerComboFloat(L.GetMapping()->GetStretch()); }, "1", 3, 0.8, "2.5", 2.5},
      {"skew", &F::LocSkewInput, LayerPageLocation, true,
       [](TLayer& L) { return LayerComboFloat(L.GetMapping()->GetSkew()); }, "0", 5, 30, "-10", -10},
      {"method", &F::FormMethodInput, LayerPageFormula, false,
       [](TLayer& L) { return double(L.GetDrawingMethod()->GetValue()); }, "Guessing", 2, 2, "", 0},
      {"periodicity", &F::FormPerCheckInput, LayerPageFormula, false,
       [](TLayer& L) { return double(L.GetFormula()->GetPeriodicityChecking()->GetValue()); }, "Normal", 1, 1, "", 0},
      {"precision", &F::FormPrecisionInput, LayerPageFormula, true,
       [](TLayer& L) { return double(L.GetPrecision()->GetValue()); }, "0", 2, 20, "25", 25},
      {"maximum iterations", &F::FormMaxIterInput, LayerPageFormula, true,
       [](TLayer& L) { return double(L.GetFormula()->GetMaxIterations()->GetValue()); }, "100", 5, 5000, "7500",
       7500},
      {"inside density", &F::InDensityInput, LayerPageInside, true,
       [](TLayer& L) { return LayerComboFloat(L.GetInsideColoring()->GetDensity()); }, "1", 4, 2, "3", 3},
      {"inside transfer", &F::InTransferInput, LayerPageInside, false,
       [](TLayer& L) { return double(L.GetInsideColoring()->GetTransferFunction()->GetValue()); }, "None", 3, 3,
       "", 0},
      {"inside offset", &F::InOffsetInput, LayerPageInside, true,
       [](TLayer& L) { return double(L.GetInsideColoring()->GetOffset()->GetValue()); }, "0", 1, 100, "50", 50},
      {"outside density", &F::OutDensityInput, LayerPageOutside, true,
       [](TLayer& L) { return LayerComboFloat(L.GetOutsideColoring()->GetDensity()); }, "1", 2, 0.5, "0.3", 0.3},
      {"outside transfer", &F::OutTransferInput, LayerPageOutside, false,
       [](TLayer& L) { return double(L.GetOutsideColoring()->GetTransferFunction()->GetValue()); }, "Linear", 4, 4,
       "", 0},
      {"outside offset", &F::OutOffsetInput, LayerPageOutside, true,
       [](TLayer& L) { return double(L.GetOutsideColoring()->GetOffset()->GetValue()); }, "0", 3, 300, "7", 7},
  };
  return Cases;
}

GtkWidget* LayerComboView(TControl* Control) { return OVControl::cast(Control->GetHandle())->view(); }

// What a delayed input waits for: the box's scheduled commit, now.
void LayerComboCommit() {
  if (InputDelayTimer()->GetEnabled()) InputDelayTimer()->Fire();
  PumpUntilIdle();
}

}  // namespace

// Each of the thirteen boxes as the user meets it in the shown window: the
// layer's value shown, an item picked from the list (a press on the arrow,
// then the keys of the list), a value typed into the boxes that take one;
// the layer holds the value the user chose, not the item's position.
TEST_F(LayerToolGuiTest, EveryComboBoxShowsAndStoresTheLayersValue) {
  ActivateFractal("Combos");
  TLayer* Layer = Fractal->GetFractal()->GetActiveLayer();
  ASSERT_NE(Layer, nullptr);
  Form->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  for (const TLayerComboCase& Case : LayerComboCases()) {
    SCOPED_TRACE(Case.Name);
    TAnimationComboBox* Combo = Form->*Case.Combo;
    Form->PageControl->SetActivePageIndex(Case.Page);
    Form->UpdatePages();
    PumpUntilIdle();
    GtkWidget* View = LayerComboView(Combo);
    GtkEntry* Entry = OVComboViewGetEntry(View);
    EXPECT_EQ(Entry != nullptr, Case.Typed) << "a field to type into";
    EXPECT_EQ(Combo->GetText(), Case.Shown);
    if (Entry != nullptr) {
      EXPECT_EQ(gtk_entry_get_text(Entry), Case.Shown);
    }

    // Picked: the arrow drops the list down on the shown item, the keys
    // move to the first item and down to the one wanted, Return chooses it.
    gtk_button_clicked(OVComboViewGetButton(View));
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(OVComboViewGetListWindow(View))) != FALSE; }));
    PumpUntilIdle();
    GdkWindow* List = gtk_widget_get_window(GTK_WIDGET(OVComboViewGetListWindow(View)));
    for (int32_t I = 0; I < Combo->GetItems().GetCount(); ++I) TypeKey(List, GDK_KEY_Up);
    for (int32_t I = 0; I < Case.Pick; ++I) TypeKey(List, GDK_KEY_Down);
    TypeKey(List, GDK_KEY_Return);
    LayerComboCommit();
    EXPECT_FALSE(OVComboViewIsDroppedDown(View));
    EXPECT_DOUBLE_EQ(Case.Value(*Layer), Case.Picked) << "picked " << Combo->GetItems()[Case.Pick];
    EXPECT_EQ(Combo->GetText(), Combo->GetItems()[Case.Pick]);
    if (Entry == nullptr) continue;

    // Typed: the field's text replaced by keys.
    gtk_widget_grab_focus(GTK_WIDGET(Entry));
    PumpUntilIdle();
    gtk_editable_select_region(GTK_EDITABLE(Entry), 0, -1);
    for (char C : Case.Text) TypeKey(gtk_widget_get_window(Toplevel), gdk_unicode_to_keyval(static_cast<guint32>(C)));
    LayerComboCommit();
    EXPECT_DOUBLE_EQ(Case.Value(*Layer), Case.TypedValue) << "typed " << Case.Text;
    EXPECT_EQ(Combo->GetText(), Case.Text);
  }
  Form->Hide();
}

// --- the Mapping page's transformation list

namespace {

// The transformations the documents name; "Broken" does not compile.
const char* const LayerGuiTransforms =
    "Shift {\ntransform:\n  pixel = pixel + 1\n}\n"
    "Spin {\ntransform:\n  pixel = pixel - 1\n}\n"
    "Grow {\ntransform:\n  pixel = pixel * 2\n}\n"
    "Scale {\ntransform:\n  pixel = pixel * 3\n}\n"
    "Broken {\ntransform:\n  pixel = nowhere(\n}\n";

// The window on its Mapping page over documents read from parameter text,
// driven through the list's events as the list raises them. The editor
// windows the list opens are counted, not made.
class LayerTransformListGuiTest : public LayerToolGuiTest {
protected:
  void SetUp() override {
    LayerToolGuiTest::SetUp();
    File = Home->Folder + "/Transforms.kxf";
    std::ofstream(File) << LayerGuiTransforms;
    FSavedLibrary = FormulaLibraryOperations();
    TFormulaLibraryOperations& Library = FormulaLibraryOperations();
    Library.OpenEditWindow = [this](const std::string& FileName) -> TCustomForm* {
      EditorOpened.push_back(FileName);
      return Form;
    };
    Library.GoToPosition = [this](TCustomForm*, int32_t Position) { EditorPositions.push_back(Position); };
    Form->PageControl->SetActivePageIndex(LayerPageMapping);
    Form->UpdatePages();
    List = Form->MapTransformList;
  }
  void TearDown() override {
    FormulaLibraryOperations() = FSavedLibrary;
    LayerToolGuiTest::TearDown();
  }

  // A fractal window made active whose document reads one layer per line
  // of entry names ("-" before a disabled one): layers "L0", "L1", ..., all
  // selected, "L0" active.
  TInteractiveFractal* OpenLayers(const std::vector<std::string>& Layers) {
    std::string Text = MakeEntryHeader("Rows", "", ekEntry) +
                       "fractal:\r\n  width=32 height=24 layers=" + std::to_string(Layers.size()) + "\r\n";
    for (size_t L = 0; L < Layers.size(); ++L) {
      std::istringstream Words(Layers[L]);
      const std::vector<std::string> Entries((std::istream_iterator<std::string>(Words)),
                                             std::istream_iterator<std::string>());
      Text += "layer:\r\n  caption=\"L" + std::to_string(L) + "\" selected=yes\r\nmapping:\r\n  transforms=" +
              std::to_string(Entries.size()) + "\r\n";
      for (const std::string& Entry : Entries) {
        const bool Disabled = Entry.front() == '-';
        Text += "transform:\r\n  filename=\"" + File + "\" entry=\"" + Entry.substr(Disabled ? 1 : 0) + "\"" +
                (Disabled ? " enabled=no" : "") + "\r\n";
      }
    }
    Text += "}\r\n";
    Fractal.reset(CreateForm<TFractalForm>(nullptr));
    TInteractiveFractal* Document = Fractal->GetFractal();
    auto Reader = TParReader::CreateFromText(Text);
    Document->BeginUpdate();
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    Document->EndUpdate("Open");
    GetFractalManager()->SetActiveForm(Fractal.get());
    PumpUntilIdle();
    return Document;
  }

  TLayer* Layer(int32_t Index) {
    TLayerRefList& Items = Fractal->GetFractal()->GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.GetItem(I)->GetCaption() == "L" + std::to_string(Index)) return dynamic_cast<TLayer*>(Items.GetItem(I));
    ADD_FAILURE() << "no layer L" << Index;
    return nullptr;
  }
  TTransform* Transform(int32_t LayerIndex, int32_t Index) {
    return Layer(LayerIndex)->GetMapping()->GetTransforms()->GetItem(Index);
  }
  // A layer's transformations by caption, "*" after the selected ones, ">"
  // before the current one: "Shift >Spin* Grow".
  std::string Describe(int32_t Index) {
    if (Layer(Index) == nullptr) return "";
    TMapping* Mapping = Layer(Index)->GetMapping();
    TTransformList* Transforms = Mapping->GetTransforms();
    std::string Result;
    for (int32_t I = 0; I < Transforms->GetCount(); ++I) {
      TTransform* T = Transforms->GetItem(I);
      Result += (I > 0 ? " " : "") + std::string(T == Mapping->GetCurrentTransform() ? ">" : "") + T->GetCaption() +
                (T->GetSelected() ? "*" : "");
    }
    return Result;
  }
  // The list's items, "*" after the selected ones, ">" before the item
  // index.
  std::string ListRows() {
    std::string Result;
    for (int32_t I = 0; I < List->GetCount(); ++I)
      Result += (I > 0 ? " " : "") + std::string(I == List->GetItemIndex() ? ">" : "") + List->GetItems()[I] +
                (List->GetSelected(I) ? "*" : "");
    return Result;
  }
  // The user's selection of Rows, handed to the window as the list's click.
  void ClickRows(const std::vector<int32_t>& Rows) {
    List->ClearSelection();
    for (int32_t Row : Rows) List->SetSelected(Row, true);
    List->Click();
    PumpUntilIdle();
  }
  // A left press on the text of Row where the shown list draws it, as the
  // user's that starts a drag of the row.
  void PressRow(int32_t Row) {
    const TRect R = List->ItemClientRect(Row);
    const int32_t X = List->GetGutter() + 20;
    const int32_t Y = (R.Top + R.Bottom) / 2;
    List->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(Point(X, Y)));
  }
  THistoryList& History() { return *Fractal->GetFractal()->GetHistory(); }

  std::string File;
  TEditListBox* List = nullptr;
  std::vector<std::string> EditorOpened;
  std::vector<int32_t> EditorPositions;

private:
  TFormulaLibraryOperations FSavedLibrary;
};

}  // namespace

TEST_F(LayerTransformListGuiTest, ClickedRowsSelectTheMatchingTransformationsOfEveryLayer) {
  OpenLayers({"Shift Spin Grow", "Scale Shift Spin Grow"});
  ASSERT_EQ(Fractal->GetFractal()->GetActiveLayer(), Layer(0));
  // The second layer's current Scale has no row: the window's refresh
  // deselects it (a change it does not follow while it refreshes), and its
  // Shift takes the selection of the active layer's.
  EXPECT_EQ(Form->TransformStride, 2);
  EXPECT_EQ(Describe(1), ">Scale Shift* Spin Grow");
  EXPECT_EQ(ListRows(), ">Shift* Spin Grow");

  ClickRows({1});
  EXPECT_EQ(Describe(0), "Shift >Spin* Grow");
  EXPECT_EQ(Describe(1), "Scale Shift >Spin* Grow");
  EXPECT_EQ(ListRows(), "Shift >Spin* Grow");

  // A second row joins the selection in both layers and stays selected in
  // the refreshed list; the first selected row is the current one.
  ClickRows({1, 2});
  EXPECT_EQ(Describe(0), "Shift >Spin* Grow*");
  EXPECT_EQ(Describe(1), "Scale Shift >Spin* Grow*");
  EXPECT_EQ(ListRows(), "Shift >Spin* Grow*");
}

TEST_F(LayerTransformListGuiTest, BrowserEntriesDroppedAreAddedToEveryLayerInTheirOrder) {
  OpenLayers({"Shift", "Shift"});
  const int32_t Steps = History().GetCurrentIndex();
  const struct {
    const char* Name;
    bool Entries;
    TFileTypeId Type;
    std::vector<std::string> Names;
  } Refused[] = {
      {"files", false, fiTransform, {"Transforms.kxf"}},
      {"formula entries", true, fiFormula, {"Spin"}},
      {"no entries", true, fiTransform, {}},
  };
  for (const auto& Case : Refused) {
    TBrowseDragObject Drag(List);
    Drag.SetEntries(Case.Entries);
    Drag.SetFileType(GetFileTypes().GetFileType(Case.Type));
    Drag.SetSourcePath(File);
    for (const std::string& Name : Case.Names) Drag.GetNames().Add(Name);
    TEditListPart Part = lpTop;
    bool Accept = true;
    List->OnAdvancedDrag(List, &Drag, 0, Part, true, Accept);
    EXPECT_FALSE(Accept) << Case.Name;
  }
  PumpUntilIdle();
  EXPECT_EQ(History().GetCurrentIndex(), Steps);

  TBrowseDragObject Drag(List);
  Drag.SetEntries(true);
  Drag.SetFileType(GetFileTypes().GetFileType(fiTransform));
  Drag.SetSourcePath(File);
  for (const char* Name : {"Spin", "Grow", "Scale"}) Drag.GetNames().Add(Name);
  TEditListPart Part = lpTop;
  bool Accept = false;
  List->OnAdvancedDrag(List, &Drag, -1, Part, true, Accept);
  EXPECT_TRUE(Accept);
  PumpUntilIdle();
  EXPECT_EQ(Describe(0), ">Spin* Grow Scale Shift");
  EXPECT_EQ(Describe(1), ">Spin* Grow Scale Shift");
  ASSERT_EQ(History().GetCurrentIndex(), Steps + 1);
  EXPECT_EQ(History().GetCurrent().GetCaption(), "Add Transformations");
  EXPECT_EQ(ListRows(), ">Spin* Grow Scale Shift");

  // The selected row is at the top: it does not move up; down it moves in
  // both layers at once.
  Form->MapMoveUpItem->Click();
  PumpUntilIdle();
  EXPECT_EQ(Describe(0), ">Spin* Grow Scale Shift");
  EXPECT_EQ(History().GetCurrentIndex(), Steps + 1);
  Form->MapMoveDownItem->Click();
  PumpUntilIdle();
  EXPECT_EQ(Describe(0), "Grow >Spin* Scale Shift");
  EXPECT_EQ(Describe(1), "Grow >Spin* Scale Shift");
  EXPECT_EQ(History().GetCurrentIndex(), Steps + 2);
}

TEST_F(LayerTransformListGuiTest, AnErrorButtonOpensTheEditorAndASoundOneToggles) {
  OpenLayers({"Shift Broken"});
  TTransform* Broken = Transform(0, 1);
  ASSERT_TRUE(Broken->GetHasError());
  ASSERT_FALSE(Transform(0, 0)->GetHasError()) << Transform(0, 0)->GetErrorText();
  const struct {
    int32_t Item;
    int32_t Image;
  } Buttons[] = {{0, 64}, {1, 40}};
  for (const auto& Button : Buttons) {
    int32_t Image = -1;
    bool On = false;
    List->OnButtonGet(List, Button.Item, 0, Image, On);
    EXPECT_EQ(Image, Button.Image) << Button.Item;
    EXPECT_TRUE(On) << Button.Item;
  }

  // A click on the error's button: the editor opens at the error; the
  // toggle the click goes on to is refused.
  const int32_t Steps = History().GetCurrentIndex();
  List->DoButtonClick(1, 0, TShiftState());
  PumpUntilIdle();
  EXPECT_EQ(EditorOpened, std::vector<std::string>{File});
  const TSourcePosition& At = Broken->GetErrorPosition();
  EXPECT_EQ(EditorPositions, std::vector<int32_t>{PackEditorPosition(At.Line, At.Column)});
  EXPECT_TRUE(Broken->GetEnabled());
  EXPECT_EQ(History().GetCurrentIndex(), Steps);

  // A sound transformation's button toggles it, one step.
  List->DoButtonClick(0, 0, TShiftState());
  PumpUntilIdle();
  EXPECT_FALSE(Transform(0, 0)->GetEnabled());
  EXPECT_EQ(EditorOpened.size(), 1U);
  ASSERT_EQ(History().GetCurrentIndex(), Steps + 1);
  EXPECT_EQ(History().GetCurrent().GetCaption(), "Disable Transformation");
  int32_t Image = -1;
  bool On = true;
  List->OnButtonGet(List, 0, 0, Image, On);
  EXPECT_EQ(Image, 64);
  EXPECT_FALSE(On);
}

// The commands that reach other windows (the browser, an open editor, the
// preset editor, the colour dialog) go through the shell's hook slots: the
// tool knows none of those windows.
TEST_F(LayerTransformListGuiTest, CommandsForOtherWindowsGoThroughTheShellsHookSlots) {
  OpenLayers({"Shift"});
  const TShellCommands SavedShell = ShellCommands();
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  std::vector<std::string> Asked;
  Library.BrowseWithPreview = [&](const TFileType* Type, std::string& FileName, std::string& Entry,
                                  std::shared_ptr<IPreviewContext> Context) {
    Asked.push_back("browse " + Type->Name + (Context != nullptr ? " with preview" : ""));
    FileName = File;
    Entry = "Spin";
    return true;
  };
  Library.EditPresets = [&](TFileTypeId Type) {
    Asked.push_back(std::string("presets ") + (Type == fiTransformPreset ? "of transformations" : "of another kind"));
  };
  Library.SaveEditWindow = [&](const std::string& FileName) {
    Asked.push_back(std::string("save ") + (FileName == File ? "the file" : FileName));
  };
  ShellCommands().EditSelectorColor = [&](TAnimationColorSelector* Selector, TCustomFractal* Document) {
    Asked.push_back(std::string("colour") + (Selector == Form->MapSolidSelector ? " of the mapping" : "") +
                    (Document == Fractal->GetFractal() ? " in the document" : ""));
    return false;
  };

  Form->MapAddItemClick(nullptr);
  PumpUntilIdle();
  EXPECT_EQ(Describe(0), ">Spin* Shift") << "the chosen entry is added";
  Form->MapDefineItemClick(nullptr);
  Form->ReloadClick(nullptr);
  Form->MapSolidSelectorSelect(nullptr);
  PumpUntilIdle();
  const std::string Transforms = GetFileTypes().GetFileType(fiTransform)->Name;
  EXPECT_EQ(Asked, (std::vector<std::string>{"browse " + Transforms + " with preview", "presets of transformations",
                                             "save the file", "colour of the mapping in the document"}));
  ShellCommands() = SavedShell;
}

TEST_F(LayerTransformListGuiTest, ARowsButtonIsItsOwnTransformationWhenLayersShareOnlySome) {
  // Spin has no row (the second layer lacks it): the second row is Broken,
  // the active layer's third transformation.
  OpenLayers({"Shift -Spin Broken", "Shift Broken"});
  ASSERT_EQ(ListRows(), ">Shift* Broken");
  int32_t Image = -1;
  bool On = false;
  List->OnButtonGet(List, 1, 0, Image, On);
  EXPECT_EQ(Image, 40);
  EXPECT_TRUE(On);
  List->DoButtonClick(1, 0, TShiftState());
  PumpUntilIdle();
  EXPECT_EQ(EditorOpened, std::vector<std::string>{File});
  EXPECT_FALSE(Transform(0, 1)->GetEnabled()) << "Spin keeps its state";
}

TEST_F(LayerTransformListGuiTest, RenamedRowsAreUpdatedInPlaceAndOnlyTheActiveLayerTakesTheName) {
  OpenLayers({"Shift Spin Grow", "Shift Spin Grow"});
  // A mark on the first item: a rebuilt list loses it.
  List->GetItems().PutObject(0, Form);
  ClickRows({1});
  EXPECT_EQ(List->GetItems().GetObject(0), Form) << "the same rows: updated in place";

  std::string Text;
  bool Allow = false;
  List->OnEditing(List, Text, Allow);
  EXPECT_TRUE(Allow);
  EXPECT_EQ(Text, "Spin");
  Text = "Turn";
  List->OnEdited(List, Text);
  PumpUntilIdle();
  EXPECT_EQ(Describe(0), "Shift >Turn* Grow");
  EXPECT_EQ(Describe(1), "Shift >Spin* Grow");
  EXPECT_EQ(ListRows(), "Shift >Turn* Grow");
  EXPECT_EQ(List->GetItems().GetObject(0), Form);
  Text.clear();
  List->OnEdited(List, Text);
  PumpUntilIdle();
  EXPECT_EQ(Describe(0), "Shift >Turn* Grow") << "an empty name is ignored";

  // Another row count: the list is made anew.
  Form->MapRemoveButton->Click();
  PumpUntilIdle();
  EXPECT_EQ(Describe(0), "Shift >Grow*");
  EXPECT_EQ(Describe(1), "Shift >Grow*");
  EXPECT_EQ(ListRows(), "Shift >Grow*");
  EXPECT_EQ(List->GetItems().GetObject(0), nullptr);
}

TEST_F(LayerTransformListGuiTest, ALowListPanelHandsReloadAndEditToTheTabMenu) {
  OpenLayers({"Shift"});
  ASSERT_EQ(Form->MapEditButton->GetTop() - Form->MapReloadButton->GetTop(), 26);
  const struct {
    int32_t Height;
    bool Buttons;
    int32_t MenuTop;
  } Cases[] = {{134, true, 108}, {82, false, 56}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Height);
    Form->MapListPanel->SetHeight(Case.Height);
    EXPECT_EQ(Form->MapReloadButton->GetVisible(), Case.Buttons);
    EXPECT_EQ(Form->MapEditButton->GetVisible(), Case.Buttons);
    EXPECT_EQ(Form->MapMenuButton->GetTop(), Case.MenuTop);
    Form->TabMenu->OnPopup(Form->TabMenu);
    EXPECT_EQ(Form->TabReloadItem->GetVisible(), !Case.Buttons);
    EXPECT_EQ(Form->TabEditItem->GetVisible(), !Case.Buttons);
  }
  EXPECT_EQ(Form->TabReloadItem->GetCaption(), "&Reload");
  EXPECT_EQ(Form->TabEditItem->GetCaption(), "&Edit");
  EXPECT_TRUE(Form->TabReloadItem->GetEnabled()) << "the transformation has an entry file";
  EXPECT_TRUE(Form->TabEditItem->GetEnabled());
}

// The shown list: the selected row in the selection colour, the error's
// picture in the gutter of the transformation that does not compile, and a
// row dragged from where it is pressed (a hidden list has no rows on
// screen to press).
TEST_F(LayerTransformListGuiTest, TheShownListPaintsTheSelectedRowAndTheErrorPicture) {
  // The sound transformations are disabled, so that only the error's
  // picture (image 40, in the error colour) shows in colour.
  OpenLayers({"-Shift -Spin Broken", "-Shift -Spin Broken"});
  ClickRows({1});
  ASSERT_EQ(ListRows(), "Shift >Spin* Broken");
  ASSERT_FALSE(Transform(0, 0)->GetEnabled());
  ASSERT_EQ(List->GetImages(), Main->MenuImages);
  // Image 40's most frequent colour of some hue, and how often it occurs.
  TBitmap Picture;
  Picture.SetPixelFormat(pf32bit);
  Picture.SetSize(16, 16);
  Picture.GetCanvas().FillRect(Rect(0, 0, 16, 16), clFuchsia);
  Main->MenuImages->Draw(Picture.GetCanvas(), 0, 0, 40);
  std::map<uint32_t, int> Colours;
  for (int32_t Y = 0; Y < 16; ++Y)
    for (int32_t X = 0; X < 16; ++X) {
      const uint32_t C = Picture.GetScanLine(Y)[X] & 0xFFFFFF;
      const int R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF;
      if (C != clFuchsia && std::max({R, G, B}) - std::min({R, G, B}) > 60) ++Colours[C];
    }
  ASSERT_FALSE(Colours.empty()) << "image 40 has no coloured pixels";
  const auto Most = std::max_element(Colours.begin(), Colours.end(),
                                     [](const auto& A, const auto& B) { return A.second < B.second; });
  const uint32_t ErrorColour = ShotColor(Most->first);
  const uint32_t Selection = ShotColor(ColorToRGB(clHighlight) & 0xFFFFFF);

  Form->MapListPanel->SetHeight(134);
  Form->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  GtkWidget* View = OVControl::cast(List->GetHandle())->view();
  int X0 = 0, Y0 = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(View, Toplevel, 0, 0, &X0, &Y0));
  const int W = gtk_widget_get_allocated_width(View);
  const int32_t Gutter = List->GetGutter();
  int Selected = 0, Area = 0;
  int Gutters[3] = {};
  ASSERT_TRUE(PumpUntil([&] {
    TWindowShot Shot(Toplevel);
    Shot.SaveIfAsked("KX_LAYER_TRANSFORMS_SHOT");
    // The text part of the second row, its separator line left out.
    const TRect Second = List->ItemClientRect(1);
    Selected = Area = 0;
    for (int Y = Y0 + Second.Top; Y < std::min(Y0 + Second.Bottom - 1, Shot.H); ++Y)
      for (int X = X0 + Gutter + 1; X < std::min(X0 + W, Shot.W); ++X, ++Area)
        Selected += RgbNear(Shot.Pixel(X, Y), Selection, 24) ? 1 : 0;
    for (int32_t Row = 0; Row < 3; ++Row) {
      const TRect R = List->ItemClientRect(Row);
      Gutters[Row] = 0;
      for (int Y = Y0 + R.Top; Y < std::min(Y0 + R.Bottom, Shot.H); ++Y)
        for (int X = X0; X < std::min(X0 + Gutter, Shot.W); ++X)
          Gutters[Row] += RgbNear(Shot.Pixel(X, Y), ErrorColour, 24) ? 1 : 0;
    }
    return Area > 0 && Selected * 2 > Area && Gutters[2] * 2 >= Most->second;
  })) << Selected << " of " << Area << " pixels in the selection colour " << std::hex << Selection << ", " << std::dec
      << Gutters[2] << " of " << Most->second << " in image 40's colour " << std::hex << ErrorColour;
  EXPECT_EQ(Gutters[0], 0) << "a disabled row's picture is grey";
  EXPECT_EQ(Gutters[1], 0);

  // A drag of the second row, pressed where it shows: not onto itself nor
  // below the rows; onto the first row it moves the selection of both
  // layers there, one step.
  PressRow(1);
  ASSERT_EQ(List->GetPressedItem(), 1);
  TDragObject* Made = nullptr;
  List->OnStartDrag(List, Made);
  const std::unique_ptr<TDragObject> Drag(Made);
  ASSERT_NE(dynamic_cast<TTransformDragObject*>(Drag.get()), nullptr);
  const int32_t Steps = History().GetCurrentIndex();
  const struct {
    int32_t Item;
    bool Drop;
    bool Accept;
  } Overs[] = {{1, false, false}, {-1, false, false}, {2, false, true}, {1, true, false}, {0, true, true}};
  for (const auto& Over : Overs) {
    TEditListPart Part = lpTop;
    bool Accept = !Over.Accept;
    List->OnAdvancedDrag(List, Drag.get(), Over.Item, Part, Over.Drop, Accept);
    EXPECT_EQ(Accept, Over.Accept) << Over.Item;
    EXPECT_EQ(Part, lpAuto) << Over.Item;
  }
  PumpUntilIdle();
  EXPECT_EQ(Describe(0), ">Spin* Shift Broken");
  EXPECT_EQ(Describe(1), ">Spin* Shift Broken");
  EXPECT_EQ(History().GetCurrentIndex(), Steps + 1);
  EXPECT_EQ(ListRows(), ">Spin* Shift Broken");
  Form->Hide();
}
