/*
 * Drives the explore window and the presets dialog as real GTK windows and compares what they show
 * and store with the expected state. The fixture sets up a temporary system folder and a small
 * fixed image size, and its teardown ends whatever a test left running. The explore test starts a
 * run through the eyedropper, reads one screenshot for rulers and marker, then ends the run with
 * Escape. The presets tests call the dialog's handlers directly, or resize its window, and compare
 * the list, the buttons and the file on disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "fractal/FracEngine.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormExplore.h"
#include "ui/FormFractal.h"
#include "ui/FormPresets.h"
#include "ui/UiEyedropper.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"

// The explore window as the fractal window shows it for an explore run,
// and the presets dialog loaded from its interface file.

namespace {

class FormExploreGuiTest : public PortWindowGuiTest {
protected:
  FormExploreGuiTest() : PortWindowGuiTest("explore", true) {}
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    // Done before a test creates a form, so that foSystem already names this test's own folder
    // when the form looks it up.
    GetConfigManager()->GetFolder()->SetFolder(foSystem, Folder.Path() + "/");
    TFractalConfiguration* Config = GetConfigManager()->GetFractal();
    Config->DefaultWidth = 160;
    Config->DefaultHeight = 120;
    // Otherwise the image would take the window's size instead of the 160 x 120 set above.
    GetUIConfigManager()->GetFractalConfig()->ResizeWithWindow = false;
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early, possibly with a run still going and its form still
    // registered; both are cleared before the base class tears down.
    GetEyedropper()->Stop();
    GetFractalManager()->SetActiveForm(nullptr);
    PortWindowGuiTest::TearDown();
  }

  // A member, so the folder outlasts TearDown and goes only with the fixture.
  utils_test::TTempFolder Folder;
};

// What the editor that started the run hears.
struct TExploreEditor : public TObject {
  // The actions in order of arrival; the value passed with each is ignored.
  std::vector<TEyedropAction> Heard;
  void Complex(TEyedropAction Action, IComplexValue*, void*) { Heard.push_back(Action); }
};

GtkWidget* ExploreView(TControl* Control) { return OVControl::cast(Control->GetHandle())->view(); }

// The wide tolerance lets dark greys count as well as pure black.
bool ExploreDark(uint32_t Rgb) { return RgbNear(Rgb, 0x000000, 110); }

// Whether the shot has a dark pixel in the rectangle (window coordinates).
bool ExploreAnyDark(const TWindowShot& Shot, int Left, int Top, int Right, int Bottom) {
  // Right and Bottom are exclusive. The rectangle is clipped to the shot, so one that is empty or
  // wholly outside it answers false.
  for (int Y = std::max(Top, 0); Y < std::min(Bottom, Shot.H); ++Y)
    for (int X = std::max(Left, 0); X < std::min(Right, Shot.W); ++X)
      if (ExploreDark(Shot.Pixel(X, Y))) return true;
  return false;
}

TEST_F(FormExploreGuiTest, ExploringShowsLabelledRulersAndTheMarkerAndEscapeGivesTheEditorItsValueBack) {
  std::unique_ptr<TFractalForm> Fractal(CreateForm<TFractalForm>(nullptr));
  // Has to come before the run starts, because the active fractal window is what shows the explore
  // window.
  GetFractalManager()->SetActiveForm(Fractal.get());
  // The built-in default's centre, as its editor would explore it.
  IComplexValue* Centre = Fractal->GetFractal()->GetActiveLayer()->GetMapping()->GetCenter();
  // The event below keeps this object's address, so it must live until the run has ended.
  TExploreEditor Editor;
  GetEyedropper()->ExploreComplex(TEyedropComplexEvent(&Editor, &TExploreEditor::Complex), nullptr, Centre);
  TExploreForm* Explore = GetExploreForm();
  ASSERT_NE(Explore, nullptr) << "the fractal window shows the explore window";
  EXPECT_EQ(Explore->GetName(), "ExploreForm");
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Explore->GetWindowHandle()));
  WaitForFramedWindow(Window);
  EXPECT_TRUE(WindowKeptAbove(Window));
  EXPECT_TRUE(Explore->VertRuler->GetVisible());

  // The control's top left corner in the toplevel's coordinates, which are also those of the
  // shot's pixels.
  const auto Origin = [&](TControl* Control) {
    int X = 0, Y = 0;
    gtk_widget_translate_coordinates(ExploreView(Control), Window, 0, 0, &X, &Y);
    return std::pair<int, int>(X, Y);
  };
  TWindowShot Shot(Window);
  Shot.SaveIfAsked("KX_EXPLORE_SHOT");
  // Labels stand in the rulers' outer 14 pixels, above and left of the ticks.
  const auto [HX, HY] = Origin(Explore->HorzRuler);
  EXPECT_TRUE(ExploreAnyDark(Shot, HX, HY, HX + Explore->HorzRuler->GetWidth(), HY + 14)) << "horizontal labels";
  const auto [VX, VY] = Origin(Explore->VertRuler);
  EXPECT_TRUE(ExploreAnyDark(Shot, VX, VY, VX + 14, VY + Explore->VertRuler->GetHeight())) << "vertical labels";
  // The value is the centre: the 9 x 9 marker's outline around the panel's
  // middle, its inside clear.
  const auto [PX, PY] = Origin(Explore->Panel);
  // A 9 x 9 marker reaches 4 pixels to each side of its middle. With a client width of 200, CX is
  // PX + 100 and the sides are expected at PX + 96 and PX + 104; 2 pixels off the middle is still
  // inside the outline.
  const int CX = PX + Explore->Panel->GetClientWidth() / 2, CY = PY + Explore->Panel->GetClientHeight() / 2;
  EXPECT_TRUE(ExploreDark(Shot.Pixel(CX - 4, CY))) << "left side";
  EXPECT_TRUE(ExploreDark(Shot.Pixel(CX + 4, CY))) << "right side";
  EXPECT_TRUE(ExploreDark(Shot.Pixel(CX, CY - 4))) << "top side";
  EXPECT_FALSE(ExploreDark(Shot.Pixel(CX - 2, CY - 2))) << "clear inside";

  // Drops what was heard while exploring, so the comparison below demands exactly one eaAbort and
  // nothing else.
  Editor.Heard.clear();
  PutKeyStroke(gtk_widget_get_window(Window), GDK_KEY_Escape);
  ASSERT_TRUE(PumpUntil([] { return GetExploreForm() == nullptr && !GetEyedropper()->IsActive(); }));
  EXPECT_EQ(Editor.Heard, (std::vector<TEyedropAction>{eaAbort})) << "the editor shows its own value again";
  // Lets work still queued run while the fractal window exists.
  PumpUntilIdle();
  Fractal.reset();
}

TEST_F(FormExploreGuiTest, ThePresetsDialogLoadedAndCancelledWritesNothing) {
  // The inner block ends the writing object's life before the dialog opens the same file.
  const std::string FileName = PresetFileName(fiFormulaPreset);
  {
    TPresetFile File(FileName);
    for (const char* Caption : {"One", "Two", "Three"})
      File.Add(std::string("formula:\r\n  caption=\"") + Caption + "\"\r\n", Caption);
    File.Save();
  }
  const std::string Saved = utils_test::ReadFile(FileName);
  const auto Lines = [](TPresetsForm& Form) {
    std::vector<std::string> Result;
    for (int32_t I = 0; I < Form.List->GetItems().GetCount(); ++I) Result.push_back(Form.List->GetItems()[I]);
    return Result;
  };
  std::unique_ptr<TPresetsForm> Form(CreateForm<TPresetsForm>(nullptr, fiFormulaPreset));
  EXPECT_EQ(Form->GetCaption(), "Edit Fractal Formula Presets");
  EXPECT_EQ(Lines(*Form), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(Form->List->GetItemIndex(), 0);
  EXPECT_FALSE(Form->MoveUpButton->GetEnabled());
  EXPECT_TRUE(Form->MoveDownButton->GetEnabled());
  // Moves "One" from index 0 to 1, which is why the rename below is checked at index 1.
  Form->MoveDownButtonClick(Form->MoveDownButton);
  EXPECT_EQ(Lines(*Form), (std::vector<std::string>{"Two", "One", "Three"}));
  EXPECT_EQ(Form->List->GetItemIndex(), 1) << "the moved line stays selected";
  EXPECT_TRUE(Form->MoveUpButton->GetEnabled());
  std::string Edited = "Renamed One";
  Form->ListEdited(Form->List, Edited);
  EXPECT_EQ(Form->GetPresets().GetDisplayCaption(1), "Renamed One");
  // The entry name loses the space that the display caption keeps.
  EXPECT_EQ(Form->GetPresets().GetEntryName(1), "RenamedOne");
  Form->AddButtonClick(Form->AddButton);
  EXPECT_EQ(Form->List->GetItems().GetCount(), 3) << "no fractal window: nothing to add";
  // Nothing is selected again between the calls, so each deletion has to leave a line selected for
  // the next one to remove.
  for (int32_t I = 0; I < 3; ++I) Form->DeleteButtonClick(Form->DeleteButton);
  EXPECT_TRUE(Lines(*Form).empty());
  EXPECT_FALSE(Form->DeleteButton->GetEnabled());
  EXPECT_FALSE(Form->RenameButton->GetEnabled());
  EXPECT_FALSE(Form->MoveUpButton->GetEnabled());
  EXPECT_FALSE(Form->MoveDownButton->GetEnabled());
  EXPECT_EQ(Form->GetPresets().GetCount(), 0);
  // Without OK the window's end drops every change.
  Form->Commit();
  // The file is compared only after the dialog is destroyed, so a write during destruction would
  // be noticed too.
  Form.reset();
  EXPECT_EQ(utils_test::ReadFile(FileName), Saved);
}

// The dialog is resizable like the other dialogs with a list: the list takes
// what the window gains, the buttons keep to its right and bottom right.
TEST_F(FormExploreGuiTest, ThePresetsDialogResizesItsListAndKeepsItsButtonsAtTheEdges) {
  std::unique_ptr<TPresetsForm> Form(CreateForm<TPresetsForm>(nullptr, fiLayerPreset));
  Form->Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);
  EXPECT_TRUE(gtk_window_get_resizable(GTK_WINDOW(Window)));
  // The bounds before resizing are the baseline for the shifts expected below.
  const TRect List = Form->List->GetBoundsRect(), Add = Form->AddButton->GetBoundsRect(),
              Ok = Form->OkButton->GetBoundsRect();
  const int32_t Width = Form->GetClientWidth(), Height = Form->GetClientHeight();
  Form->SetClientWidth(Width + 100);
  Form->SetClientHeight(Height + 80);
  // The new size arrives through the main loop, so the controls are compared only once both
  // dimensions have changed.
  ASSERT_TRUE(PumpUntil([&] { return Form->GetClientWidth() == Width + 100 && Form->GetClientHeight() == Height + 80; }));
  // The list keeps its top left corner and grows by 100 and 80. The Add button moves 100 right at
  // the same height, and OK moves by both amounts; neither button changes size.
  EXPECT_EQ(Form->List->GetBoundsRect(), Rect(List.Left, List.Top, List.Right + 100, List.Bottom + 80));
  EXPECT_EQ(Form->AddButton->GetBoundsRect(), Rect(Add.Left + 100, Add.Top, Add.Right + 100, Add.Bottom));
  EXPECT_EQ(Form->OkButton->GetBoundsRect(), Rect(Ok.Left + 100, Ok.Top + 80, Ok.Right + 100, Ok.Bottom + 80));
  Form->Hide();
  Form->Commit();
}

}  // namespace
