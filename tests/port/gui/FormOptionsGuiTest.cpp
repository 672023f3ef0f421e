#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneLoader.h"
#include "platform/vcl/VclStart.h"
#include "port/FormOptionsDefinition.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/ModalRunTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormOptions.h"
#include "ui/UiSetup.h"

// The preferences dialog loaded from its shipped interface file: the keys
// that end its modal run, a file that lacks one of its views, the places of
// its controls at its own size, and the syntax sample's colours.

namespace {

int OptionsGuiLiveForms = 0;

// The dialog with the shipped definition over a file whose view of
// FolderInfoImage is missing.
class TOptionsGuiBrokenForm : public TOptionsForm {
public:
  explicit TOptionsGuiBrokenForm(TComponent* Owner) : TOptionsForm(Owner) { ++OptionsGuiLiveForms; }
  ~TOptionsGuiBrokenForm() override { --OptionsGuiLiveForms; }
};

// The dialog whose colour dialog answers red at once.
class TOptionsGuiRedForm : public TOptionsForm {
public:
  explicit TOptionsGuiRedForm(TComponent* Owner) : TOptionsForm(Owner) {}

protected:
  bool ExecuteDialog(TCommonDialog* Dialog) override {
    auto* Colors = dynamic_cast<TColorDialog*>(Dialog);
    if (Colors == nullptr) return false;
    Colors->SetColor(clRed);
    return true;
  }
};

constexpr const char* OptionsGuiBrokenNib = "FormOptionsWithoutFolderInfo";

class TOptionsGuiBrokenLoader : public TFormLoader {
public:
  void Load(TLoadableWinControl* Form) override { Definition.Load(Form); }
  std::string GetNibName() const override { return OptionsGuiBrokenNib; }
  TOptionsFormLoader Definition;
};

// Writes the shipped file with FolderInfoImage's view renamed into a folder
// of its own and installs it as a resource of the test's bundle, with a
// binder of the dialog's outlets under its name.
void OptionsGuiInstallBrokenFile() {
  std::ifstream In(std::string(KX_TEST_DATA_DIR) + "/../../port/Resources/FormOptions.ui");
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::string Id = "id=\"FolderInfoImage\"";
  const size_t At = Text.find(Id);
  ASSERT_NE(At, std::string::npos);
  Text.replace(At, Id.size(), "id=\"FolderInfoImageGone\"");
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("kx-options-gui-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  std::ofstream(Folder / (std::string(OptionsGuiBrokenNib) + ".ui")) << Text;
  InstallBundleResources(Folder.string());
  std::filesystem::remove_all(Folder);

  const auto* Shipped = dynamic_cast<const TFormDefinitionBase*>(FindFormLoader(typeid(TOptionsForm)));
  ASSERT_NE(Shipped, nullptr);
  std::vector<OVBinderOutlet> Outlets;
  for (const TFormOutlet& Outlet : Shipped->GetOutlets()) Outlets.push_back({Outlet.Name.c_str(), Outlet.Visual ? 1 : 0});
  OVFormBinderRegister((std::string("OVFormBinder_") + OptionsGuiBrokenNib).c_str(), Outlets.data(),
                       static_cast<int32_t>(Outlets.size()));
}

class FormOptionsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartPort();
    OptionsGuiInstallBrokenFile();
    RegisterFormLoader(typeid(TOptionsGuiBrokenForm), std::make_unique<TOptionsGuiBrokenLoader>());
    RegisterFormLoader(typeid(TOptionsGuiRedForm), std::make_unique<TOptionsFormLoader>());
  }
  static void TearDownTestSuite() {
    OVFormBinderUnregister((std::string("OVFormBinder_") + OptionsGuiBrokenNib).c_str());
    EndPort();
  }
  void TearDown() override {
    PumpUntilIdle();
    EXPECT_EQ(OptionsGuiLiveForms, 0);
  }
};

// Runs Form modally and, once its window is active, puts a stroke of Key on
// the window's queue.
TModalResult OptionsGuiRunWithKey(TCustomForm* Form, guint Key) {
  TModalRunWhenActive Run(Form, [Form, Key] {
    PutKeyStroke(gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()))), Key);
  });
  return Run.Run();
}

}  // namespace

TEST_F(FormOptionsGuiTest, ReturnAcceptsAndEscapeCancels) {
  std::unique_ptr<TOptionsForm> Form(CreateForm<TOptionsForm>(nullptr));
  ASSERT_EQ(Form->GetActiveControl(), Form->PageControl);
  EXPECT_EQ(OptionsGuiRunWithKey(Form.get(), GDK_KEY_Return), mrOk);
  EXPECT_EQ(OptionsGuiRunWithKey(Form.get(), GDK_KEY_Escape), mrCancel);
}

TEST_F(FormOptionsGuiTest, AFileWithoutAViewOfAnOutletRefusesTheDialog) {
  std::string Message = "no exception";
  try {
    delete CreateForm<TOptionsGuiBrokenForm>(nullptr);
  } catch (const EInvalidOperation& E) {
    Message = E.GetMessage();
  }
  EXPECT_EQ(Message, "Cannot bind control to view");
  // TearDown checks that the dialog is gone.
}

namespace {

class TOptionsGuiListener : public TObject {
public:
  void Changed(TObject*) { ++Count; }
  int Count = 0;
};

}  // namespace

// Edits reach the live sections only when the dialog closes with OK, and
// then the listeners hear of it once.
TEST_F(FormOptionsGuiTest, EditsReachTheSectionsOnlyThroughOk) {
  TTempConfigHome Home;
  SetConfigManager(
      MakeConfigManager<TUIConfigManager>("com.korvexalinth.optionsgui.test/", "Korvexalinth 2.0", 2, false));
  TUIConfigManager& Config = *GetUIConfigManager();
  Config.GetFolder()->SetFolder(foFormula, "/lib/Formulas/");
  Config.GetFolder()->SetFolder(foFormulaPublic, "/lib/Formulas/Public/");
  Config.GetFractalConfig()->MaxThreadsEx = 16;
  Config.GetFractalConfig()->MinThreads = 2;
  Config.GetGeneralConfig()->Owner = "Before";
  TOptionsGuiListener Listener;
  Config.AddListener(TNotifyEvent(&Listener, &TOptionsGuiListener::Changed));
  {
    std::unique_ptr<TOptionsForm> Form(CreateForm<TOptionsForm>(nullptr));
    EXPECT_EQ(Form->GetCaption(), "Preferences");
    ASSERT_EQ(Form->MouseActionList->GetItems().GetCount(), 12);
    EXPECT_EQ(Form->FolderList->GetItems().GetCount(), 11);
    auto Edit = [&] {
      Form->EnvironmentNameInput->SetText("After");
      Form->FractalMaxThreadInput->SetText("4");
      Form->FractalMinThreadInput->SetText("8");
      Form->MouseAnimDurationInput->SetText("2.5");
    };
    Edit();
    EXPECT_EQ(OptionsGuiRunWithKey(Form.get(), GDK_KEY_Escape), mrCancel);
    EXPECT_EQ(Config.GetGeneralConfig()->Owner, "Before");
    EXPECT_EQ(Config.GetFractalConfig()->MaxThreadsEx, 16);
    EXPECT_EQ(Listener.Count, 0);

    Edit();
    EXPECT_EQ(OptionsGuiRunWithKey(Form.get(), GDK_KEY_Return), mrOk);
    EXPECT_EQ(Config.GetGeneralConfig()->Owner, "After");
    EXPECT_EQ(Config.GetFractalConfig()->MaxThreadsEx, 4);
    EXPECT_EQ(Config.GetFractalConfig()->MinThreads, 4);
    EXPECT_EQ(Config.GetFractalConfig()->AnimationDuration, 2500);
    EXPECT_EQ(Listener.Count, 1);
  }
  Config.RemoveListener(TNotifyEvent(&Listener, &TOptionsGuiListener::Changed));
  SetConfigManager(nullptr);
}

namespace {

std::string OptionsGuiRectText(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width()) + "x" +
         std::to_string(R.Height());
}

bool OptionsGuiOverlap(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// Lays the dialog's window out as a shown window is, with Size its client
// area and Page the page shown (a page control lays out only the page it
// shows).
void OptionsGuiLayOut(TOptionsForm& Form, TTabSheet* Page, const TPoint& Size) {
  Form.PageControl->SetActivePage(Page);
  GtkWidget* Top = GTK_WIDGET(OVWindowGetGtkWindow(Form.GetWindowHandle()));
  gtk_widget_get_preferred_size(Top, nullptr, nullptr);
  GtkAllocation Allocation{0, 0, Size.X, Size.Y};
  gtk_widget_size_allocate(Top, &Allocation);
}

// The children of Parent, and theirs, laid out (OptionsGuiLayOut): each
// inside the view that holds it (a group's content below its title), clear
// of its siblings, and laid out at its bounds (a view is given at least its
// minimum size, which would push it over its neighbours). The pages of a
// page control share its client area: only the page shown is checked, by
// the caller.
void OptionsGuiCheckPlaces(TWinControl& Parent, std::vector<std::string>& Problems) {
  for (int32_t I = 0; I < Parent.GetControlCount(); ++I) {
    TControl* Control = Parent.GetControl(I);
    if (dynamic_cast<TTabSheet*>(Control) != nullptr) continue;
    const TRect Bounds = Control->GetBoundsRect();
    const std::string Name = Control->GetName() + " at " + OptionsGuiRectText(Bounds);
    for (int32_t J = I + 1; J < Parent.GetControlCount(); ++J)
      if (OptionsGuiOverlap(Bounds, Parent.GetControl(J)->GetBoundsRect()))
        Problems.push_back(Name + " overlaps " + Parent.GetControl(J)->GetName() + " at " +
                           OptionsGuiRectText(Parent.GetControl(J)->GetBoundsRect()));
    OVControl* Handle = OVControl::cast(Control->GetHandle());
    if (Handle == nullptr) {
      Problems.push_back(Name + " has no view");
      continue;
    }
    GtkWidget* Holder = gtk_widget_get_parent(Handle->view());
    const int HolderWidth = gtk_widget_get_allocated_width(Holder);
    const int HolderHeight = gtk_widget_get_allocated_height(Holder);
    if (Bounds.Left < 0 || Bounds.Top < 0 || Bounds.Right > HolderWidth || Bounds.Bottom > HolderHeight)
      Problems.push_back(Name + " lies outside " + Parent.GetName() + "'s " + std::to_string(HolderWidth) + "x" +
                         std::to_string(HolderHeight));
    const int Width = gtk_widget_get_allocated_width(Handle->view());
    const int Height = gtk_widget_get_allocated_height(Handle->view());
    if (Width > Bounds.Width() || Height > Bounds.Height())
      Problems.push_back(Name + " is laid out at " + std::to_string(Width) + "x" + std::to_string(Height));
    if (auto* Windowed = dynamic_cast<TWinControl*>(Control)) OptionsGuiCheckPlaces(*Windowed, Problems);
  }
}

}  // namespace

// Every page's controls lie apart, inside their groups and pages, at their
// minimum sizes at least, and OK and Cancel inside the window: at the
// dialog's own size (its file's height, and the width that shows all nine
// tabs, at least its file's width), and in the smaller content that a
// window manager's title bar and borders leave when the frame is set to
// that size (a placement restored before the first window of its kind was
// framed).
TEST_F(FormOptionsGuiTest, EveryPageFitsItsControlsAtTheDialogsOwnSize) {
  TTempConfigHome Home;
  SetConfigManager(
      MakeConfigManager<TUIConfigManager>("com.korvexalinth.optionsgui.test/", "Korvexalinth 2.0", 2, false));
  {
    std::unique_ptr<TOptionsForm> Form(CreateForm<TOptionsForm>(nullptr));
    const TRect Own = Form->GetClientRect();
    ASSERT_EQ(Own.Height(), 416);
    ASSERT_GE(Own.Width(), 576);
    ASSERT_LE(Form->PageControl->GetTabStripWidth(), Form->PageControl->GetWidth()) << "a tab out of sight";
    for (const TPoint Size : {TPoint{Own.Width(), 416}, TPoint{Own.Width() - 4, 392}})
      for (int32_t P = 0; P < Form->PageControl->GetPageCount(); ++P) {
        TTabSheet* Page = Form->PageControl->GetPage(P);
        SCOPED_TRACE(Page->GetName() + " in " + std::to_string(Size.X) + "x" + std::to_string(Size.Y));
        OptionsGuiLayOut(*Form, Page, Size);
        std::vector<std::string> Problems;
        OptionsGuiCheckPlaces(*Form, Problems);
        OptionsGuiCheckPlaces(*Page, Problems);
        EXPECT_EQ(Problems, std::vector<std::string>());
      }
  }
  SetConfigManager(nullptr);
}

namespace {

// The red pixels of Shot inside R (window coordinates).
int OptionsGuiRedPixels(const TWindowShot& Shot, const TRect& R) {
  int Count = 0;
  for (int Y = std::max(R.Top, 0); Y < std::min<int>(R.Bottom, Shot.H); ++Y)
    for (int X = std::max(R.Left, 0); X < std::min<int>(R.Right, Shot.W); ++X)
      if (RgbNear(Shot.Pixel(X, Y), 0xFF0000, 60)) ++Count;
  return Count;
}

}  // namespace

// The sample shows the dialog's working attributes: "Keywords", picked by a
// click on "param" (line 17) and given red through the colour box, paints
// that word red, and only the keywords.
TEST_F(FormOptionsGuiTest, KeywordsSetToRedPaintParamRedInTheSample) {
  TTempConfigHome Home;
  SetConfigManager(
      MakeConfigManager<TUIConfigManager>("com.korvexalinth.optionsgui.test/", "Korvexalinth 2.0", 2, false));
  {
    std::unique_ptr<TOptionsGuiRedForm> Form(CreateForm<TOptionsGuiRedForm>(nullptr));
    Form->PageControl->SetActivePage(Form->SyntaxTab);
    Form->Show();
    GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
    WaitForFramedWindow(Toplevel);
    // OK and Cancel inside the shown window, whatever its frame left of the
    // file's size.
    for (TAdvButton* Button : {Form->OkButton, Form->CancelButton}) {
      const TRect Bounds = Button->GetBoundsRect();
      EXPECT_TRUE(Bounds.Right <= Form->GetClientWidth() && Bounds.Bottom <= Form->GetClientHeight())
          << Button->GetName() << " at " << OptionsGuiRectText(Bounds) << " in "
          << OptionsGuiRectText(Form->GetClientRect());
    }
    TSynEdit* Sample = Form->SyntaxEdit;
    // The caret's line scrolled into view and painted there.
    PaintAfter(Toplevel, [&] {
      Sample->SetCaretXY(TBufferCoord{3, 17});
      Form->SyntaxEditClick(Sample);
    });
    ASSERT_EQ(Form->SyntaxList->GetItemIndex(), tkKey);

    // "param": five cells of line 17, where the sample's scrolling puts it.
    const int32_t LineHeight = Sample->GetLineHeight();
    const TPoint Cell = Sample->RowColumnToPixels(TBufferCoord{3, 17});
    const TPoint Origin = Sample->ClientToScreen(Point(0, 0));
    const TPoint WindowAt = Form->ClientToScreen(Point(0, 0));
    const int32_t Left = Origin.X - WindowAt.X + Cell.X;
    const int32_t Top = Origin.Y - WindowAt.Y + (17 - Sample->GetTopLine()) * LineHeight;
    const TRect Param = Rect(Left, Top, Left + 5 * Sample->GetCharWidth(), Top + LineHeight);
    const int32_t CharWidth = Sample->GetCharWidth();
    const TRect Bailout = Rect(Left + 6 * CharWidth, Top, Left + 13 * CharWidth, Top + LineHeight);
    {
      TWindowShot Before(Toplevel);
      EXPECT_EQ(OptionsGuiRedPixels(Before, Param), 0);
    }
    // The attribute's change repaints the sample (in a frame of its own,
    // after the colour box's).
    Form->SyntaxForegroundColorClick(Form->SyntaxForegroundColor);
    EXPECT_EQ(Form->GetSyntaxAttributes()->GetAttribute(tkKey)->GetForeground(), clRed);
    EXPECT_TRUE(PumpUntil([&] { return OptionsGuiRedPixels(TWindowShot(Toplevel), Param) > 5; }))
        << "\"param\" at " << Param.Left << "," << Param.Top << " did not turn red";
    PumpUntilIdle();
    TWindowShot After(Toplevel);
    After.SaveIfAsked("KX_OPTIONS_SYNTAX_SHOT");
    // The parameter's name after it is no keyword.
    EXPECT_EQ(OptionsGuiRedPixels(After, Bailout), 0);
    Form->Close();
  }
  PumpUntilIdle();
  SetConfigManager(nullptr);
}
