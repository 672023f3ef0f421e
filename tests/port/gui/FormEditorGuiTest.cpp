#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvBars.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsStatus.h"
#include "general/GenSetup.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormEditor.h"
#include "ui/FormTemplates.h"
#include "ui/UiSetup.h"

// A formula editor loaded from its interface file and definition, opening a
// formula file.

namespace {

class FormEditorGuiTest : public PortWindowGuiTest {
protected:
  FormEditorGuiTest() : PortWindowGuiTest("editorform", true) {}
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    std::string Template = (std::filesystem::temp_directory_path() / "kxeditorgui.XXXXXX").string();
    Folder = mkdtemp(Template.data());
  }
  void TearDown() override {
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
    PortWindowGuiTest::TearDown();
  }
  std::string Folder;
};

// The editor's four panels (the document base adds a filler after them).
std::vector<std::string> EditorGuiPanelTexts(TAdvStatusBar* Bar) {
  std::vector<std::string> Texts;
  for (int32_t I = 0; I < std::min(Bar->GetPanels().GetCount(), 4); ++I)
    Texts.push_back(Bar->GetPanels()[I]->GetText());
  return Texts;
}

std::vector<std::string> EditorGuiMenuTitles(TMainMenu* Menu) {
  std::vector<std::string> Titles;
  for (int32_t I = 0; I < Menu->GetItems()->GetCount(); ++I)
    if (Menu->GetItems()->GetItem(I)->GetVisible()) Titles.push_back(Menu->GetItems()->GetItem(I)->GetCaption());
  return Titles;
}

// Runs Step from idles of the main loop (also those inside modal runs)
// until it answers true.
void EditorGuiWhenIdle(std::function<bool()> Step) {
  auto* Held = new std::function<bool()>(std::move(Step));
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer Data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(Data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      Held, +[](gpointer Data) { delete static_cast<std::function<bool()>*>(Data); });
}

// The active toplevel titled Title, or nullptr.
GtkWindow* EditorGuiActiveWindow(const std::string& Title) {
  GtkWindow* Found = nullptr;
  GList* Tops = gtk_window_list_toplevels();
  for (GList* T = Tops; T != nullptr; T = T->next) {
    GtkWindow* W = GTK_WINDOW(T->data);
    if (gtk_window_is_active(W) && gtk_window_get_title(W) != nullptr && Title == gtk_window_get_title(W)) Found = W;
  }
  g_list_free(Tops);
  return Found;
}

TEST_F(FormEditorGuiTest, CompletionGoToLineAndSearchRunTheirRealDialogs) {
  const std::string File = Folder + "/Commands.kxm";
  std::ofstream(File, std::ios::binary) << "Mandel {\r\ninit:\r\n\r\n}\r\n";
  TEditForm* Editor = TEditForm::OpenEditWindow(File);
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Editor->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  GdkWindow* Window = gtk_widget_get_window(Toplevel);
  Editor->Edit->SetCaretXY({1, 3});
  PutKeyStroke(Window, GDK_KEY_s);
  PumpUntilIdle();
  ASSERT_EQ(Editor->Edit->GetLines().Get(2), "s");

  // Ctrl+J opens the chooser of the templates beginning with "s", the
  // first in its order (by pattern) selected; Down selects the second, and
  // Return takes it.
  bool Chosen = false;
  EditorGuiWhenIdle([&] {
    GtkWindow* Chooser = EditorGuiActiveWindow(TemplatesCaption("s"));
    if (Chooser == nullptr) return false;
    Chosen = true;
    PutKeyStroke(gtk_widget_get_window(GTK_WIDGET(Chooser)), GDK_KEY_Down);
    PutKeyStroke(gtk_widget_get_window(GTK_WIDGET(Chooser)), GDK_KEY_Return);
    return true;
  });
  PutKeyEvent(Window, GDK_KEY_Control_L, true);
  PutKeyEvent(Window, GDK_KEY_j, true, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_j, false, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_Control_L, false, GDK_CONTROL_MASK);
  ASSERT_TRUE(PumpUntil([&] { return Chosen && Editor->Edit->GetLines().Get(2) != "s"; }));
  EXPECT_EQ(Editor->Edit->GetText(), "Mandel {\r\ninit:\r\ndefault:\r\n  \r\n}");
  EXPECT_EQ(Editor->Edit->GetCaretXY(), (TBufferCoord{3, 4}));

  // Go to line 3 through the input box, preset to the caret's line.
  std::string Preset;
  EditorGuiWhenIdle([&] {
    GtkWindow* Box = EditorGuiActiveWindow("Go to Line Number");
    if (Box == nullptr) return false;
    for (GtkWidget* W : WidgetTree(GTK_WIDGET(Box)))
      if (GTK_IS_ENTRY(W)) {
        Preset = gtk_entry_get_text(GTK_ENTRY(W));
        gtk_entry_set_text(GTK_ENTRY(W), "3");
      }
    PutKeyStroke(gtk_widget_get_window(GTK_WIDGET(Box)), GDK_KEY_Return);
    return true;
  });
  Editor->GoToLineNumberItemClick(nullptr);
  EXPECT_EQ(Preset, "4");
  EXPECT_EQ(Editor->Edit->GetCaretXY(), (TBufferCoord{1, 3}));

  // A search that finds nothing says so in an alert.
  std::string Alert;
  OVPanelAnswer Ok;
  Ok.Inspect = [&](GtkDialog* Dialog) {
    Alert = gtk_window_get_title(GTK_WINDOW(Dialog)) != nullptr ? gtk_window_get_title(GTK_WINDOW(Dialog)) : "";
    for (GtkWidget* W : WidgetTree(GTK_WIDGET(Dialog)))
      if (GTK_IS_LABEL(W)) Alert += std::string("|") + gtk_label_get_text(GTK_LABEL(W));
  };
  OVPanelHookQueue(Ok);
  Editor->FindDialog->SetFindText("julia");
  Editor->FindDialogFind(Editor->FindDialog);
  EXPECT_NE(Alert.find("Could not find 'julia'."), std::string::npos) << Alert;
  EXPECT_EQ(Editor->Edit->GetCaretXY(), (TBufferCoord{1, 3}));

  Editor->Edit->SetModified(false);
  Editor->Close();
  PumpUntilIdle();
}

// Ctrl+Q drops the list of the file's entries down, the entry at the caret
// selected; the arrow keys and Return go to another one.
TEST_F(FormEditorGuiTest, CtrlQDropsTheEntryListDown) {
  const std::string File = Folder + "/Entries.kxm";
  std::ofstream(File, std::ios::binary) << "Mandel {\r\ninit:\r\n}\r\n\r\nJulia {\r\ninit:\r\n}\r\n";
  TEditForm* Editor = TEditForm::OpenEditWindow(File);
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Editor->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  GdkWindow* Window = gtk_widget_get_window(Toplevel);
  Editor->Edit->SetCaretXY({1, 2});
  PutKeyEvent(Window, GDK_KEY_Control_L, true);
  PutKeyEvent(Window, GDK_KEY_q, true, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_q, false, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_Control_L, false, GDK_CONTROL_MASK);
  ASSERT_TRUE(PumpUntil([&] { return Editor->FormulaInput->GetDroppedDown(); })) << "the list did not drop down";
  PumpUntilIdle();
  // Sorted by name: Julia, Mandel.
  ASSERT_EQ(Editor->FormulaInput->GetItems().GetCount(), 2);
  EXPECT_EQ(Editor->FormulaInput->GetItemIndex(), 1);
  // The tracking of the caret's entry (due after the caret moved) leaves
  // the open list whole.
  Editor->UpdateFormulaTimerTimer(nullptr);
  EXPECT_EQ(Editor->FormulaInput->GetItems().GetCount(), 2);
  PutKeyStroke(Window, GDK_KEY_Up);
  PutKeyStroke(Window, GDK_KEY_Return);
  ASSERT_TRUE(PumpUntil([&] { return !Editor->FormulaInput->GetDroppedDown(); })) << "Return did not close the list";
  PumpUntilIdle();
  EXPECT_EQ(Editor->Edit->GetCaretY(), 5);
  EXPECT_TRUE(Editor->Edit->Focused());
  Editor->Close();
  PumpUntilIdle();
}

TEST_F(FormEditorGuiTest, AFormulaFileOpensShowsItsStatusAndRevertsOnlyWhenAsked) {
  const std::string File = Folder + "/Test.kxm";
  const std::string Saved = "Mandel {\r\ninit:\r\n  z = 0\r\n}\r\n";
  std::ofstream(File, std::ios::binary) << Saved;
  auto* Editor = CreateForm<TEditForm>(Application);
  // Made visible by its definition: no separate call shows it.
  EXPECT_TRUE(Editor->GetVisible());
  Editor->LoadFile(File);
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Editor->GetWindowHandle()));
  WaitForFramedWindow(Window);

  EXPECT_EQ(EditorGuiPanelTexts(Editor->StatusBar),
            (std::vector<std::string>{" Row: 1", " Column: 1", " Saved", " Insert"}));
  EXPECT_EQ(EditorGuiMenuTitles(Editor->MainMenu), (std::vector<std::string>{"&File", "&Edit", "&Insert"}));
  // The definition's pieces the window's code relies on.
  EXPECT_EQ(Editor->UpdateFormulaTimer->GetInterval(), 300u);
  EXPECT_EQ(Editor->FindDialog->GetOptions(), (TFindOptions{frDown, frHideUpDown, frDisableUpDown}));
  EXPECT_EQ(Editor->PIXEL_Item->OnClick, TNotifyEvent(Editor, &TEditForm::PIXEL_ItemClick));
  EXPECT_FALSE(Editor->ASSIGN_Item->OnClick);
  EXPECT_EQ(Editor->ATAN2_Item->GetParent(), Editor->FnGonioItem);
  EXPECT_EQ(Editor->PopupReplaceItem->GetShortCut(), 0);
  EXPECT_FALSE(Editor->PrintItem->GetVisible());
  EXPECT_FALSE(Editor->CutLabel->GetVisible());
  EXPECT_TRUE(Editor->FormulaLabel->GetVisible());
  EXPECT_EQ(Editor->Edit->GetPopupMenu(), Editor->PopupMenu);
  ASSERT_EQ(Editor->FormulaInput->GetItems().GetCount(), 1);
  EXPECT_EQ(Editor->FormulaInput->GetItems().Get(0), "Mandel");

  // An unsaved edit survives a No and goes with a Yes.
  Editor->Edit->SetCaretXY({1, 3});
  Editor->Edit->SetSelText("; edited\r\n");
  ASSERT_TRUE(Editor->Edit->GetModified());
  EXPECT_EQ(EditorGuiPanelTexts(Editor->StatusBar)[2], " Modified");
  OVPanelAnswer No;
  No.Button = 1;
  OVPanelHookQueue(No);
  EXPECT_EQ(TEditForm::OpenEditWindowChecked(Folder + "/TEST.KXM"), Editor);
  EXPECT_NE(Editor->Edit->GetText() + "\r\n", Saved);
  EXPECT_TRUE(Editor->Edit->GetModified());
  OVPanelAnswer Yes;
  Yes.Button = 0;
  OVPanelHookQueue(Yes);
  EXPECT_EQ(TEditForm::OpenEditWindowChecked(File), Editor);
  EXPECT_EQ(Editor->Edit->GetText() + "\r\n", Saved);
  EXPECT_FALSE(Editor->Edit->GetModified());

  // Unmodified, the window closes without a question and frees itself.
  Editor->Close();
  PumpUntilIdle();
  EXPECT_EQ(TEditForm::FindEditWindow(File), nullptr);
}

}  // namespace
