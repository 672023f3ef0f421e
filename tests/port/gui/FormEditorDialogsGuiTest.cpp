#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/GenSetup.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormNewFormula.h"
#include "ui/FormTemplates.h"
#include "ui/UiSetup.h"

// The formula editor's two dialogs loaded from their shipped interface files
// and definitions: the templates chooser and the new formula dialog.

namespace {

class FormEditorDialogsGuiTest : public PortWindowGuiTest {
protected:
  FormEditorDialogsGuiTest() : PortWindowGuiTest("editordialogs") {}
};

std::vector<std::string> EditorDialogsCaptions(TListView* List) {
  std::vector<std::string> Result;
  for (int32_t I = 0; I < List->GetItems().GetCount(); ++I) Result.push_back(List->GetItems()[I]->GetCaption());
  return Result;
}

GtkWidget* EditorDialogsView(TControl* Control) { return OVControl::cast(Control->GetHandle())->view(); }

// Drives a modal run of the new formula dialog from a timer, as a user
// would: OK with what the dialog holds; once the warning (if any) was
// answered and the dialog still runs, Cancel.
struct TNewFormulaUser : public TObject {
  TNewFormulaForm* Form = nullptr;
  TTimer* Timer = nullptr;
  int32_t Ticks = 0;
  bool RunningAfterOk = false;
  bool TitleFocusedAfterOk = false;
  void Tick(TObject*) {
    if (GetCloseQueryForm() != nullptr) return;
    if (++Ticks == 1) {
      Form->OkButton->Click();
      return;
    }
    RunningAfterOk = Form->GetFormState().Contains(fsModal);
    TitleFocusedAfterOk = Form->TitleInput->Focused();
    Timer->SetEnabled(false);
    Form->CancelButton->Click();
  }
};

// Drives a modal run of the templates chooser with keys, as a user would:
// once its window is active, Down, then (on the next tick) Return. Records
// what the chooser held between the two.
struct TTemplatesUser : public TObject {
  TTemplatesForm* Form = nullptr;
  TTimer* Timer = nullptr;
  int32_t Step = 0;
  bool ListFocused = false;
  std::string AfterDown;
  void Tick(TObject*) {
    GtkWindow* Window = OVWindowGetGtkWindow(Form->GetWindowHandle());
    if (!gtk_window_is_active(Window)) return;
    GdkWindow* Input = gtk_widget_get_window(GTK_WIDGET(Window));
    if (Step++ == 0) {
      ListFocused = Form->List->Focused();
      PutKeyStroke(Input, GDK_KEY_Down);
      return;
    }
    Timer->SetEnabled(false);
    AfterDown = Form->GetTemplateText();
    PutKeyStroke(Input, GDK_KEY_Return);
  }
};

}  // namespace

TEST_F(FormEditorDialogsGuiTest, BothDialogsAsLoaded) {
  // The chooser.
  std::unique_ptr<TTemplatesForm> Templates(CreateForm<TTemplatesForm>(nullptr));
  EXPECT_EQ(Templates->GetName(), "TemplatesForm");
  EXPECT_EQ(Templates->GetActiveControl(), Templates->List);
  TListColumns& Columns = Templates->List->GetColumns();
  ASSERT_EQ(Columns.GetCount(), 2);
  EXPECT_EQ(Columns[0]->GetCaption(), "Pattern");
  EXPECT_EQ(Columns[1]->GetCaption(), "Description");
  EXPECT_TRUE(Columns[1]->GetAutoSize());
  EXPECT_TRUE(Templates->Memo->GetReadOnly());
  EXPECT_FALSE(Templates->Memo->GetWordWrap());
  EXPECT_EQ(Templates->Memo->GetScrollBars(), ssBoth);
  EXPECT_EQ(Templates->Splitter->GetAlign(), alBottom);
  // The splitter lies between the list's panel and the text's.
  EXPECT_EQ(Templates->Splitter->GetTop(), Templates->TopPanel->GetHeight());
  EXPECT_EQ(Templates->BottomPanel->GetTop(), Templates->Splitter->GetTop() + Templates->Splitter->GetHeight());
  EXPECT_EQ(Templates->OkButton->GetLeft(), Templates->TopPanel->GetWidth() - 103);
  EXPECT_EQ(Templates->List->GetHeight(), Templates->TopPanel->GetHeight() - 14);
  EXPECT_EQ(Templates->Memo->GetHeight(), Templates->BottomPanel->GetHeight() - 14);

  Templates->SetPattern("d");
  EXPECT_EQ(Templates->GetCaption(), "Templates Matching 'd'");
  EXPECT_EQ(EditorDialogsCaptions(Templates->List),
            (std::vector<std::string>{"db", "dba", "dc", "dca", "df", "dfa", "di", "dia"}));
  EXPECT_EQ(Templates->GetTemplateText(), "bool |");
  // By description, ascending, then descending.
  Templates->ListColumnClick(Templates->List, Columns[1]);
  EXPECT_EQ(EditorDialogsCaptions(Templates->List)[0], "dba");
  Templates->ListColumnClick(Templates->List, Columns[1]);
  EXPECT_EQ(EditorDialogsCaptions(Templates->List)[0], "di");
  Templates->SetPattern("  ");
  EXPECT_EQ(Templates->List->GetItems().GetCount(), 0);
  // A double click chooses like OK: outside a modal run nothing happens.
  Templates->ListDblClick(Templates->List);
  EXPECT_EQ(Templates->GetModalResult(), mrNone);

  // The layout and the column widths outlive the dialog.
  Templates->BottomPanel->SetHeight(150);
  Columns[0]->SetWidth(80);
  Templates.reset();
  Templates.reset(CreateForm<TTemplatesForm>(nullptr));
  EXPECT_EQ(Templates->BottomPanel->GetHeight(), 150);
  EXPECT_EQ(Templates->Memo->GetHeight(), 136);
  EXPECT_EQ(Templates->List->GetColumns()[0]->GetWidth(), 80);

  // The new formula dialog.
  std::unique_ptr<TNewFormulaForm> Form(CreateForm<TNewFormulaForm>(nullptr));
  EXPECT_EQ(Form->GetName(), "NewFormulaForm");
  EXPECT_EQ(Form->GetActiveControl(), Form->TitleInput);
  EXPECT_EQ(Form->TitleLabel->GetFocusControl(), Form->TitleInput);
  ASSERT_EQ(Form->SymmetryInput->GetItems().GetCount(), 13);
  EXPECT_EQ(Form->SymmetryInput->GetItemIndex(), 0);
  EXPECT_EQ(Form->SymmetryInput->GetText(), "(No symmetry)");
  EXPECT_EQ(Form->SymmetryInput->GetItems()[12], "PI_SYM_NOPARM");
  EXPECT_EQ(Form->InsideRadio->GetParent(), Form->ColoringGroup);
  // The options' defaults.
  EXPECT_TRUE(Form->CommentsCheck->GetChecked());
  EXPECT_TRUE(Form->GlobalCheck->GetChecked());
  struct TCase {
    TFileTypeId Type;
    bool Symmetry, Radios;
  };
  for (const TCase& C : {TCase{fiFormula, true, false}, TCase{fiColoring, false, true}, TCase{fiTransform, false, false}}) {
    Form->SetFileType(C.Type);
    EXPECT_EQ(Form->SymmetryInput->GetEnabled(), C.Symmetry) << int(C.Type);
    for (TControl* Radio : {Form->InsideRadio, Form->OutsideRadio, Form->BothRadio})
      EXPECT_EQ(Radio->GetEnabled(), C.Radios) << int(C.Type);
  }

  // OK without a title warns and keeps the dialog; Cancel closes it
  // without a word.
  Form->SetFileType(fiFormula);
  std::string Warning;
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Inspect = [&](GtkDialog* Dialog) {
    gchar* Text = nullptr;
    if (GTK_IS_MESSAGE_DIALOG(Dialog)) g_object_get(Dialog, "text", &Text, nullptr);
    Warning = Text != nullptr ? Text : "";
    g_free(Text);
  };
  OVPanelHookQueue(Answer);
  TTimer Timer(nullptr);
  TNewFormulaUser User;
  User.Form = Form.get();
  User.Timer = &Timer;
  Timer.SetInterval(5);
  Timer.SetOnTimer(TNotifyEvent(&User, &TNewFormulaUser::Tick));
  EXPECT_EQ(Form->ShowModal(), mrCancel);
  EXPECT_EQ(Warning, "Please enter a title first.");
  EXPECT_TRUE(User.RunningAfterOk);
  EXPECT_TRUE(User.TitleFocusedAfterOk);

  // With a title, OK closes with the results.
  Form->TitleInput->SetText("Spiral");
  Form->SymmetryInput->SetItemIndex(2);
  Form->CommentsCheck->SetChecked(false);
  User.Ticks = 0;
  Timer.SetEnabled(true);
  EXPECT_EQ(Form->ShowModal(), mrOk);
  Timer.SetEnabled(false);
  EXPECT_EQ(Form->GetTitle(), "Spiral");
  EXPECT_EQ(Form->GetSuffix(), "XAXIS_NOREAL");
  EXPECT_FALSE(Form->GetInsertComments());
  EXPECT_TRUE(Form->GetGlobalSection());
  // The options outlive the dialog.
  Form.reset();
  Form.reset(CreateForm<TNewFormulaForm>(nullptr));
  EXPECT_FALSE(Form->CommentsCheck->GetChecked());
  EXPECT_TRUE(Form->GlobalCheck->GetChecked());
}

TEST_F(FormEditorDialogsGuiTest, TheChooserShowsTheTemplateInAFixedPitchFont) {
  std::unique_ptr<TTemplatesForm> Templates(CreateForm<TTemplatesForm>(nullptr));
  Templates->SetPattern("s");
  EXPECT_EQ(Templates->List->GetItems().GetCount(), 9);
  EXPECT_EQ(Templates->GetTemplateText(), "bailout:\r  |");
  EXPECT_EQ(Templates->Memo->GetLines().GetText(), "bailout:\n  |\n");
  Templates->Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Templates->GetWindowHandle()));
  WaitForFramedWindow(Window);

  // Ten narrow and ten wide letters end at the same place.
  GtkWidget* Text = gtk_bin_get_child(GTK_BIN(EditorDialogsView(Templates->Memo)));
  ASSERT_TRUE(GTK_IS_TEXT_VIEW(Text));
  PaintAfter(Text, [&] { Templates->Memo->GetLines().SetText("iiiiiiiiii\nWWWWWWWWWW"); });
  int X0 = 0, Y0 = 0;
  gtk_widget_translate_coordinates(Text, Window, 0, 0, &X0, &Y0);
  const int W = gtk_widget_get_allocated_width(Text);
  TWindowShot Shot(Window);
  Shot.SaveIfAsked("KX_TEMPLATES_SHOT");
  // The right end of the dark pixels of each line.
  int Ends[2] = {0, 0};
  for (int I = 0; I < 2; ++I) {
    GtkTextIter Iter;
    GdkRectangle Line;
    gtk_text_buffer_get_iter_at_line(gtk_text_view_get_buffer(GTK_TEXT_VIEW(Text)), &Iter, I);
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(Text), &Iter, &Line);
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(Text), GTK_TEXT_WINDOW_WIDGET, Line.x, Line.y, &Line.x,
                                          &Line.y);
    for (int Y = Line.y; Y < Line.y + Line.height && Y0 + Y < Shot.H; ++Y)
      for (int X = 0; X < W && X0 + X < Shot.W; ++X)
        if (RgbNear(Shot.Pixel(X0 + X, Y0 + Y), 0x000000, 100)) Ends[I] = std::max(Ends[I], X);
  }
  ASSERT_GT(Ends[0], 0) << "nothing drawn";
  EXPECT_NEAR(Ends[0], Ends[1], 3) << "i ends at " << Ends[0] << ", W at " << Ends[1];
  Templates->Hide();
}

TEST_F(FormEditorDialogsGuiTest, TheChooserTakesArrowKeysAtOnceAndReturnChoosesTheSelectedRow) {
  std::unique_ptr<TTemplatesForm> Templates(CreateForm<TTemplatesForm>(nullptr));
  Templates->SetPattern("s");
  TTimer Timer(nullptr);
  TTemplatesUser User;
  User.Form = Templates.get();
  User.Timer = &Timer;
  Timer.SetInterval(5);
  Timer.SetOnTimer(TNotifyEvent(&User, &TTemplatesUser::Tick));
  EXPECT_EQ(Templates->ShowModal(), mrOk);
  Timer.SetEnabled(false);
  EXPECT_TRUE(User.ListFocused) << "the list does not have the keyboard when the chooser opens";
  // The rows are sorted by pattern: "sb" first, "sd" second.
  EXPECT_EQ(User.AfterDown, "default:\r  |");
  EXPECT_EQ(Templates->GetTemplateText(), "default:\r  |");
}
