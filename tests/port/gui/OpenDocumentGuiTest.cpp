#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "engine/FracLayerImage.h"
#include "entries/CompEntries.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormEditor.h"
#include "ui/FormFractal.h"
#include "ui/UiFileHistory.h"
#include "ui/UiFracManager.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiParReader.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

// A parameter entry opened by the shell into a shown fractal window (from
// its form definition): the
// reader's load warnings reach the load-warnings dialog's entry (recorded
// here), and the window then holds the image its document calculated.

namespace {

class OpenDocumentGuiTest : public PortWindowGuiTest {
protected:
  OpenDocumentGuiTest() : PortWindowGuiTest("opendocument", true) {}
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    GetConfigManager()->GetFractal()->UseParameterSize = true;
    GetUIConfigManager()->GetFractalConfig()->ResizeWithWindow = false;
    // The display painted from the document's bitmap (no OpenGL context
    // on the test display).
    GetUIConfigManager()->GetFractalConfig()->OpenGL = false;
    FFormerShell = ShellCommands();
    InstallDocumentCommands();
    ShellCommands().ShowLoadWarnings = [this](const TStringList& Errors, const TStringList& Warnings) {
      for (int32_t I = 0; I < Errors.GetCount(); ++I) Shown.push_back(Errors.Get(I));
      for (int32_t I = 0; I < Warnings.GetCount(); ++I) Shown.push_back(Warnings.Get(I));
    };
    FFormerReader = SetInteractiveParReaderClass(InteractiveParReaderClassOf<TInteractiveParReader>());
    FFormerHistory = GetFileHistoryManager()->GetItems();
  }
  void TearDown() override {
    PumpUntilIdle();
    GetFractalManager()->SetActiveForm(nullptr);
    GetFileHistoryManager()->SetItems(FFormerHistory);
    SetInteractiveParReaderClass(FFormerReader);
    ShellCommands() = FFormerShell;
    PortWindowGuiTest::TearDown();
  }

  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string FileName = Home.Folder + "/" + Name;
    std::ofstream(FileName, std::ios::binary) << Text;
    return FileName;
  }

  std::vector<std::string> Shown;

private:
  TShellCommands FFormerShell;
  const TInteractiveParReaderClass* FFormerReader = nullptr;
  std::vector<TFileHistoryItem> FFormerHistory;
};

std::string OpenDocumentGuiLayer(const std::string& FormulaFile, const std::string& Entry) {
  return "layer:\r\n  caption=\"" + Entry +
         "\" method=linear\r\n"
         "mapping:\r\n  center=-0.6/0.05 magn=1\r\n"
         "formula:\r\n  filename=\"" +
         FormulaFile + "\" entry=\"" + Entry +
         "\" maxiter=100\r\n"
         "inside:\r\n  transfer=0\r\n"
         "outside:\r\n  transfer=1\r\n"
         "gradient:\r\n  smooth=no index=0 color=0 index=399 color=16777215\r\n"
         "opacity:\r\n  smooth=no index=0 opacity=255\r\n";
}

// A file named to the program that cannot be opened shows its error in an
// alert that stays until answered, whichever window the file was meant for
// (the editor's window is made and shown before it reads; a fractal
// window is made hidden), and no window of the failed opening remains.
// Errors reach the application's exception display as the framework's
// event dispatch hands them over.
TEST_F(OpenDocumentGuiTest, EveryFailedOpeningShowsItsAlertUntilAnsweredAndLeavesNoWindow) {
  const TFormulaLibraryOperations FormerLibrary = FormulaLibraryOperations();
  RegisterEditorOperations();
  std::filesystem::create_directory(Home.Folder + "/Folder.kxm");
  const std::string Damaged = Write("Damaged.kxr", std::string("KXR\x01", 4) + std::string(40, '\x7f'));
  const std::string Large = Home.Folder + "/Large.kxm";
  std::ofstream(Large, std::ios::binary) << "x";
  std::filesystem::resize_file(Large, EditorFileSizeLimit + 1);
  const std::string Cases[] = {Home.Folder + "/Missing.kxm", Home.Folder + "/Folder.kxm", Large,
                               Home.Folder + "/Missing.kxr", Damaged};
  for (const std::string& FileName : Cases) {
    SCOPED_TRACE(FileName);
    std::string Message;
    bool Shown = false;
    OVPanelAnswer Answer;
    Answer.Kind = pkAlert;
    Answer.Inspect = [&](GtkDialog* Dialog) {
      PumpUntilIdle();
      Shown = gtk_widget_get_visible(GTK_WIDGET(Dialog));
      gchar* Text = nullptr;
      g_object_get(Dialog, "text", &Text, nullptr);
      Message = Text != nullptr ? Text : "";
      g_free(Text);
    };
    OVPanelHookQueue(std::move(Answer));
    try {
      UiOpenDocument::OpenDocument(FileName);
    } catch (...) {
      ApplicationHandleException(nullptr);
    }
    PumpUntilIdle();
    EXPECT_EQ(OVPanelHookPendingCount(), 0u) << "the alert ran";
    EXPECT_TRUE(Shown) << "still shown while it waited for its answer";
    EXPECT_FALSE(Message.empty());
    for (int32_t I = 0; I < Screen->GetFormCount(); ++I) {
      TCustomForm* Form = Screen->GetForm(I);
      EXPECT_TRUE(dynamic_cast<TFractalForm*>(Form) == nullptr && dynamic_cast<TEditForm*>(Form) == nullptr)
          << Form->GetCaption() << " left behind";
    }
  }
  FormulaLibraryOperations() = FormerLibrary;
}

TEST_F(OpenDocumentGuiTest, AnEntryWithACompileErrorShowsItsWarningsThenHoldsItsImage) {
  const std::string Formulas =
      Write("Shapes.kxm", MakeEntryHeader("Code", "", ekEntry) +
                              "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| <= 4\r\n}\r\n" +
                              MakeEntryHeader("Bad", "", ekEntry) + "init:\r\nz = (\r\n}\r\n");
  const std::string Sets =
      Write("Sets.kpr", MakeEntryHeader("Faulty", "", ekEntry) +
                            "fractal:\r\n  title=\"Faulty\" width=120 height=80 layers=2\r\n" +
                            OpenDocumentGuiLayer(Formulas, "Bad") + OpenDocumentGuiLayer(Formulas, "Code") + "}\r\n");

  TFractalForm* Form = OpenParameters(Sets, "Faulty");
  ASSERT_NE(Form, nullptr);
  std::unique_ptr<TFractalForm> Owned(Form);
  EXPECT_EQ(Shown, std::vector<std::string>{"Error compiling 'Bad' in '" + Formulas + "'."});
  ASSERT_TRUE(Form->GetVisible());
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);

  TInteractiveFractal* Fractal = Form->GetFractal();
  ASSERT_TRUE(
      PumpUntil([&] { return Fractal->IsFinished() && Form->GetDrawingProgress() == -1; }, std::chrono::seconds(120)));
  PumpUntilIdle();
  // The window holds the image: its display has the image's size, and the
  // layer that compiled has the set's inside and the escape bands around
  // it.
  EXPECT_EQ(Form->GetDisplay()->GetWidth(), 120);
  EXPECT_EQ(Form->GetDisplay()->GetHeight(), 80);
  ASSERT_EQ(Fractal->GetItems().GetCount(), 2);
  auto* Good = dynamic_cast<TLayer*>(Fractal->GetItems().GetItem(1));
  ASSERT_NE(Good, nullptr);
  EXPECT_FALSE(Good->GetFormula()->GetHasError());
  const TLayerImage& Image = Good->GetImage();
  ASSERT_EQ(Image.GetWidth(), 120);
  EXPECT_NE(Image.GetPixelIndex(60, 40), Image.GetPixelIndex(2, 2));
  EXPECT_NE(Image.GetPixelIndex(30, 40), Image.GetPixelIndex(2, 2));
  Owned.reset();
}

}  // namespace
