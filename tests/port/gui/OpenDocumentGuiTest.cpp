#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVOpenGL.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/FracOpenGLContext.h"
#include "engine/FracUpdateOpenGL.h"
#include "engine/FracLayerImage.h"
#include "entries/CompEntries.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "platform/corefoundation/CFString.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormEditor.h"
#include "ui/FormFractal.h"
#include "ui/UiFileHistory.h"
#include "ui/UiFracManager.h"
#include "ui/UiOpenGLDisplay.h"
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

// The test program's folder as the main bundle, found through the
// framework's services, as the program's start installs its own: the OpenGL
// display's shaders are its resources.
class TOpenDocumentGuiMainBundle {
public:
  TOpenDocumentGuiMainBundle() {
    FFormerServices = SetWindowingServices(&GetFrameworkWindowingServices());
    char Buffer[4096];
    const ssize_t N = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
    const std::string Exe(Buffer, N > 0 ? size_t(N) : 0);
    const CFStringHolder Path(MakeCFString(std::filesystem::path(Exe).parent_path().string()));
    FModule = OVModuleCreate(Path.get());
    FFormer = GetMainInstance();
    SetMainInstance(FModule);
  }
  ~TOpenDocumentGuiMainBundle() {
    SetMainInstance(FFormer);
    OVObjectDispose(FModule);
    SetWindowingServices(FFormerServices);
  }
  TOpenDocumentGuiMainBundle(const TOpenDocumentGuiMainBundle&) = delete;
  TOpenDocumentGuiMainBundle& operator=(const TOpenDocumentGuiMainBundle&) = delete;

private:
  const TWindowingServices* FFormerServices = nullptr;
  OVHandle FModule = nullptr;
  HMODULE FFormer = nullptr;
};

// The display's pixels as the window shows them (0xRRGGBB, row by row).
std::vector<uint32_t> OpenDocumentGuiDisplayPixels(TFractalForm& Form) {
  GtkWidget* View = OVControl::cast(Form.GetDisplay()->GetHandle())->view();
  GtkWidget* Top = gtk_widget_get_toplevel(View);
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(View, Top, 0, 0, &X, &Y);
  const TWindowShot Shot(Top);
  const int W = gtk_widget_get_allocated_width(View), H = gtk_widget_get_allocated_height(View);
  std::vector<uint32_t> Pixels;
  for (int Row = Y; Row < Y + H && Row < Shot.H; ++Row)
    for (int Column = X; Column < X + W && Column < Shot.W; ++Column) Pixels.push_back(Shot.Pixel(Column, Row));
  return Pixels;
}

bool OpenDocumentGuiSamePixels(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (!RgbNear(A[I], B[I], 2)) return false;
  return true;
}

// Where two pictures of the display (120 pixels wide) differ first, and how
// many pixels do.
std::string OpenDocumentGuiDifference(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  if (A.size() != B.size()) return "sizes " + std::to_string(A.size()) + " and " + std::to_string(B.size());
  size_t Count = 0, First = 0;
  for (size_t I = 0; I < A.size(); ++I)
    if (!RgbNear(A[I], B[I], 2) && Count++ == 0) First = I;
  char Text[128];
  std::snprintf(Text, sizeof Text, "%zu pixels differ, first (%zu, %zu): %06X against %06X", Count, First % 120,
                First / 120, Count > 0 ? A[First] : 0u, Count > 0 ? B[First] : 0u);
  return Text;
}

// The window shows the same picture through the OpenGL display (Mesa's
// software rasteriser) as through the processor's merge, and switching the
// setting applies to the open window, both ways.
TEST_F(OpenDocumentGuiTest, TheOpenGLDisplayShowsTheProcessorsPictureAndTheSettingSwitchesTheOpenWindow) {
  // The same pixels on every machine; before the process's first context.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const TOpenDocumentGuiMainBundle Bundle;
  // A failure of an earlier window of this process would keep OpenGL off.
  GetOpenGLDisplayFallback() = TOpenGLDisplayFallback();
  const std::string Formulas =
      Write("Shapes.kxm", MakeEntryHeader("Code", "", ekEntry) +
                              "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| <= 4\r\n}\r\n");
  // An opaque layer: the two displays lay different checkerboards under
  // transparent pixels (white and grey 192 on the processor, grey 204 on
  // the card).
  std::string Opaque = OpenDocumentGuiLayer(Formulas, "Code");
  Opaque.replace(Opaque.find(" method="), 0, " opacity=100");
  const std::string Sets = Write("Sets.kpr", MakeEntryHeader("Set", "", ekEntry) +
                                                 "fractal:\r\n  title=\"Set\" width=120 height=80 layers=1\r\n" +
                                                 Opaque + "}\r\n");
  TFractalUIConfiguration* Settings = GetUIConfigManager()->GetFractalConfig();
  TFractalForm* Form = OpenParameters(Sets, "Set");
  ASSERT_NE(Form, nullptr);
  std::unique_ptr<TFractalForm> Owned(Form);
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);
  TInteractiveFractal* Fractal = Form->GetFractal();
  ASSERT_TRUE(
      PumpUntil([&] { return Fractal->IsFinished() && Form->GetDrawingProgress() == -1; }, std::chrono::seconds(120)));
  PumpUntilIdle();
  auto* Panel = dynamic_cast<TAdvPanel*>(Form->GetDisplay());
  auto* Accelerated = dynamic_cast<TAcceleratedUpdateManager*>(Fractal->GetUpdateManager());
  ASSERT_NE(Panel, nullptr);
  ASSERT_NE(Accelerated, nullptr);
  ASSERT_FALSE(Panel->GetOpenGL());
  const std::vector<uint32_t> Processor = OpenDocumentGuiDisplayPixels(*Form);
  ASSERT_EQ(Processor.size(), size_t(120 * 80));
  ASSERT_NE(std::count(Processor.begin(), Processor.end(), Processor[0]), std::ptrdiff_t(Processor.size()))
      << "the processor's picture is not blank";

  Settings->OpenGL = true;
  GetUIConfigManager()->Changed();
  ASSERT_TRUE(Panel->GetOpenGL()) << GetOpenGLDisplayFallback().TakeMessage();
  EXPECT_EQ(Accelerated->GetSurface(), static_cast<IOpenGLSurface*>(Panel)) << "the open window draws through OpenGL";
  std::vector<uint32_t> Shown;
  EXPECT_TRUE(PumpUntil([&] {
    Shown = OpenDocumentGuiDisplayPixels(*Form);
    return OpenDocumentGuiSamePixels(Shown, Processor);
  })) << "the OpenGL display shows the processor's picture: " << OpenDocumentGuiDifference(Shown, Processor);
  // Nothing is drawn again while nothing changes.
  auto* Context = dynamic_cast<TMacOpenGLContext*>(Panel->GetOpenGLContext());
  ASSERT_NE(Context, nullptr);
  PumpUntilIdle();
  const int64_t Flushes = OVOpenGLContextGetFlushCount(Context->GetHandle());
  PumpUntilIdle();
  EXPECT_EQ(OVOpenGLContextGetFlushCount(Context->GetHandle()), Flushes);
  EXPECT_FALSE(Accelerated->GetOpenGLFailed());

  Settings->OpenGL = false;
  GetUIConfigManager()->Changed();
  EXPECT_FALSE(Panel->GetOpenGL());
  EXPECT_EQ(Accelerated->GetSurface(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return OpenDocumentGuiSamePixels(OpenDocumentGuiDisplayPixels(*Form), Processor); }));
  Owned.reset();
}

}  // namespace
