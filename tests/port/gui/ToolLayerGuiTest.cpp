#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/EditListBox.h"
#include "engine/FracUpdate.h"
#include "fractal/FracFormula.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "general/GenSetup.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/fractal/IdleCalculateEngineTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsEdit.h"
#include "ui/FormFractal.h"
#include "ui/ToolLayer.h"
#include "ui/UiAnimation.h"
#include "ui/UiClipboard.h"
#include "ui/UiSetup.h"

// The Layer tool window loaded from its shipped interface file and
// definition, one floating window for the suite, made in a fresh home: what
// loading and creation leave, the window following the active document, its
// keyboard, and the shown Formula page.

namespace {

class TLayerToolGuiStillTimer : public IAnimationStepTimer {
public:
  uint32_t GetInterval() const override { return 50; }
};
std::unique_ptr<IAnimationStepTimer> MakeLayerToolGuiStillTimer(uint32_t, const TNotifyEvent&) {
  return std::make_unique<TLayerToolGuiStillTimer>();
}

class LayerToolGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    StartPort([] {
      StartAdvCtrls();
      StartAdvButtons();
    });
    Home = new TTempConfigHome();
    Engines = new TIdleCalculateEngines();
    FormerTimer = SetAnimationStepTimerMaker(&MakeLayerToolGuiStillTimer);
    SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.layertool.gui/", "Korvexalinth 2.0", 2, false));
    Tools = new TToolManager(nullptr);
    Form = static_cast<TLayerToolForm*>(Tools->RegisterTool<TLayerToolForm>()->GetForm());
  }
  static void TearDownTestSuite() {
    GetAnimationManager()->Stop();
    GetFractalManager()->SetActiveForm(nullptr);
    delete Tools;
    Tools = nullptr;
    Form = nullptr;
    PumpUntilIdle();
    SetConfigManager(nullptr);
    SetAnimationStepTimerMaker(FormerTimer);
    delete Engines;
    delete Home;
    EndPort([] {
      EndAdvButtons();
      EndAdvCtrls();
    });
  }
  void TearDown() override {
    GetAnimationManager()->Stop();
    GetFractalManager()->SetActiveForm(nullptr);
    Fractal.reset();
    PumpUntilIdle();
  }
  // A fractal window titled Title whose active layer is named Caption, made
  // the active one.
  TFractalForm* ActivateFractal(const std::string& Title, const std::string& Caption) {
    Fractal.reset(CreateForm<TFractalForm>(nullptr));
    TInteractiveFractal* Document = Fractal->GetFractal();
    Document->SetTitle(Title);
    Document->BeginUpdate();
    Document->GetActiveItem()->SetCaption(Caption);
    Document->EndUpdate();
    GetFractalManager()->SetActiveForm(Fractal.get());
    return Fractal.get();
  }

  static inline TTempConfigHome* Home = nullptr;
  static inline TIdleCalculateEngines* Engines = nullptr;
  static inline TAnimationStepTimerMaker FormerTimer = nullptr;
  static inline TToolManager* Tools = nullptr;
  static inline TLayerToolForm* Form = nullptr;
  std::unique_ptr<TFractalForm> Fractal;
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
