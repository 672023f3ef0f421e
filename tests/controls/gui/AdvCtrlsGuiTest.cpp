// The control set on a display: message boxes answered through the alert
// hook, and what the controls hand to their views.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVMenu.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvDlgs.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

namespace {

// The control set is started once for the whole suite and ended after the last test, so the tests
// share one running application. Each test queues the answers to its alerts before it opens them,
// because a message box returns only once it has been answered.
class AdvCtrlsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The program's start-up: the bundle's resources, the application, then
    // the control set.
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    StartAdvCtrls();
  }
  static void TearDownTestSuite() { EndAdvCtrls(); }

  void TearDown() override {
    PumpUntilIdle();
    // An answer still queued means an alert the test counted on never opened. The queue is cleared
    // afterwards even when this check fails, so a leftover cannot answer an alert of the next
    // test.
    EXPECT_EQ(OVPanelHookPendingCount(), 0u);
    OVPanelHookClear();
  }
};

// What an alert shows: its buttons in order, its texts, and whether they
// were drawn apart from each other.
struct TAdvCtrlsAlertSeen {
  std::vector<std::string> Buttons;
  std::string Text;
  std::string Details;
  // Stays false until the alert has been inspected, so a box that never opened fails the check as
  // well.
  bool Drawn = false;
};

// The screenshot check of an alert or a menu: every text label is drawn (pixels other than
// the background inside its frame), inside the dialog, and no two overlap.
bool AdvCtrlsCheckPicture(GtkWidget* Top, size_t MinLabels) {
  const int W = gtk_widget_get_allocated_width(Top), H = gtk_widget_get_allocated_height(Top);
  if (W <= 0 || H <= 0) return false;
  const TWidgetShot Shot(Top);
  Shot.SaveIfAsked("KX_ADVCTRLS_ALERT_SHOT");
  auto Pixel = [&](int X, int Y) { return Shot.Pixel(X, Y); };
  const std::vector<GtkWidget*> All = WidgetTree(Top);
  std::vector<GdkRectangle> Frames;
  bool Good = true;
  for (GtkWidget* Widget : All) {
    // Unmapped and empty labels have no pixels to check, and they do not count towards MinLabels
    // either.
    if (!GTK_IS_LABEL(Widget) || !gtk_widget_get_mapped(Widget)) continue;
    const char* Text = gtk_label_get_text(GTK_LABEL(Widget));
    if (Text == nullptr || *Text == 0) continue;
    GdkRectangle R{};
    gtk_widget_translate_coordinates(Widget, Top, 0, 0, &R.x, &R.y);
    R.width = gtk_widget_get_allocated_width(Widget);
    R.height = gtk_widget_get_allocated_height(Widget);
    EXPECT_TRUE(R.x >= 0 && R.y >= 0 && R.x + R.width <= W && R.y + R.height <= H) << Text;
    // A button's label sits inside its button, whose frame counts.
    for (const GdkRectangle& Other : Frames) {
      // The expectation names the overlapping text in the test output, while Good carries the same
      // result to the caller. Frames that only touch do not intersect: a label at x 10 with width
      // 50 and its neighbour at x 60 pass.
      EXPECT_FALSE(gdk_rectangle_intersect(&R, &Other, nullptr)) << Text;
      Good = Good && !gdk_rectangle_intersect(&R, &Other, nullptr);
    }
    Frames.push_back(R);
    // The label's own top-left pixel serves as the background, so the check works in any theme
    // colour. The upper clamp keeps the sample inside the picture for a label that starts at or
    // beyond the right or bottom edge.
    const uint32_t Background = Pixel(std::min(R.x, W - 1), std::min(R.y, H - 1));
    int Drawn = 0;
    for (int Y = std::max(R.y, 0); Y < std::min(R.y + R.height, H); ++Y)
      for (int X = std::max(R.x, 0); X < std::min(R.x + R.width, W); ++X) Drawn += Pixel(X, Y) != Background;
    // Eleven differing pixels are the least that pass, so a few stray ones do not count as text.
    EXPECT_GT(Drawn, 10) << Text;
    Good = Good && Drawn > 10;
  }
  return Good && Frames.size() >= MinLabels;
}

// Builds the scripted reply to one alert: Position picks the button, and Inspect copies what the
// dialog shows into Seen while it is open. Seen is captured by reference and must outlive the
// alert.
OVPanelAnswer AdvCtrlsAlertAnswer(int32_t Position, TAdvCtrlsAlertSeen& Seen) {
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Button = Position;
  Answer.Inspect = [&Seen](GtkDialog* Dialog) {
    // One Seen may serve several alerts in turn, so the buttons of the previous one have to go
    // first.
    Seen.Buttons.clear();
    // The alert's buttons carry the response ids 1000, 1001 and so on in their order. With three
    // buttons the lookup of 1003 finds nothing and ends the loop.
    for (int32_t P = 0; GtkWidget* Button = gtk_dialog_get_widget_for_response(Dialog, 1000 + P); ++P)
      Seen.Buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(Button)));
    if (GTK_IS_MESSAGE_DIALOG(Dialog)) {
      gchar* Primary = nullptr;
      gchar* Secondary = nullptr;
      // g_object_get hands out copies of both strings, which are freed below. An alert without
      // details may give null here, which is recorded as an empty string.
      g_object_get(Dialog, "text", &Primary, "secondary-text", &Secondary, nullptr);
      Seen.Text = Primary != nullptr ? Primary : "";
      Seen.Details = Secondary != nullptr ? Secondary : "";
      g_free(Primary);
      g_free(Secondary);
    }
    Seen.Drawn = AdvCtrlsCheckPicture(GTK_WIDGET(Dialog), 3);
  };
  return Answer;
}

TEST_F(AdvCtrlsGuiTest, AMessageBoxShowsHeadlineDetailsAndCaptionedButtonsAndAnswersEachButtonsResult) {
  const TMsgDlgButtons Buttons{mbYes, mbNo, mbCancel};
  const std::vector<std::string> Captions{"Save", "Don't Save"};
  // The model is built from the same buttons and captions as the box, so its entry at a position
  // holds the result expected from the button shown there. Two captions for three buttons leave
  // Cancel with its own text.
  const std::vector<TMessageDlgButton> Model = MessageDlgButtonList(Buttons, Captions);
  ASSERT_EQ(Model.size(), 3u);
  for (int32_t Position = 0; Position < 3; ++Position) {
    SCOPED_TRACE(Position);
    TAdvCtrlsAlertSeen Seen;
    OVPanelHookQueue(AdvCtrlsAlertAnswer(Position, Seen));
    // The double carriage return separates the headline from the details, and the single one
    // inside the details is expected as a space.
    const int32_t Result = AdvMessageDlgCaptions("Save changes to \"Fractal1\"?\r\rYour changes are lost\rotherwise.",
                                                 mtConfirmation, Buttons, Captions);
    EXPECT_EQ(Result, Model[size_t(Position)].ModalResult);
    // Captions follow the order Yes, No, but Cancel is shown between them. Position 1 therefore
    // answers 2 (Cancel) and position 2 answers 7 (Don't Save).
    EXPECT_EQ(Seen.Buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
    EXPECT_EQ(Seen.Text, "Save changes to \"Fractal1\"?");
    EXPECT_EQ(Seen.Details, "Your changes are lost otherwise.");
    EXPECT_TRUE(Seen.Drawn);
  }
  EXPECT_EQ(Model[0].ModalResult, 6);
  EXPECT_EQ(Model[1].ModalResult, 2);
  EXPECT_EQ(Model[2].ModalResult, 7);
}

TEST_F(AdvCtrlsGuiTest, HelpAnswersZeroAndTheHelpContextChangesNothing) {
  TAdvCtrlsAlertSeen Seen;
  OVPanelHookQueue(AdvCtrlsAlertAnswer(1, Seen));
  // Without carriage returns the text is split after its first sentence, and the full stop stays
  // with the headline. A single sentence, as in the second box, leaves the details empty.
  EXPECT_EQ(AdvMessageDlg("The file could not be read. It is damaged.", mtError, TMsgDlgButtons{mbOK, mbHelp}, 77),
            0);
  EXPECT_EQ(Seen.Buttons, (std::vector<std::string>{"OK", "Help"}));
  EXPECT_EQ(Seen.Text, "The file could not be read.");
  EXPECT_EQ(Seen.Details, "It is damaged.");
  OVPanelHookQueue(AdvCtrlsAlertAnswer(0, Seen));
  EXPECT_EQ(AdvMessageDlg("No details here", mtInformation, TMsgDlgButtons{mbOK}, 0), 1);
  EXPECT_EQ(Seen.Text, "No details here");
  EXPECT_EQ(Seen.Details, "");
}

TEST_F(AdvCtrlsGuiTest, AMessageBoxIsModalOnTheActiveFormElseOnTheApplication) {
  GtkWindow* Parent = nullptr;
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Inspect = [&](GtkDialog* Dialog) { Parent = gtk_window_get_transient_for(GTK_WINDOW(Dialog)); };
  TForm* Form = CreateForm<TForm>(nullptr);
  Form->Show();
  GtkWindow* Window = OVWindowGetGtkWindow(Form->GetWindowHandle());
  // Show alone does not make the window active at once, and the box takes its parent from the
  // active form, so the test waits for the activation.
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Window) != FALSE; }));
  PumpUntilIdle();
  OVPanelHookQueue(Answer);
  EXPECT_EQ(AdvMessageDlg("Overwrite the file?", mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0), 6);
  EXPECT_EQ(Parent, Window);
  // Hidden, the form owns no alert.
  Form->Hide();
  PumpUntilIdle();
  // Parent starts as the form's window, so the null check below passes only if the second alert
  // was really inspected and had no parent.
  Parent = Window;
  OVPanelHookQueue(Answer);
  EXPECT_EQ(AdvMessageDlg("Overwrite the file?", mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0), 6);
  EXPECT_EQ(Parent, nullptr);
  delete Form;
  PumpUntilIdle();
}

TEST_F(AdvCtrlsGuiTest, ADefaultButtonTakesReturnOnlyWithDialogKeys) {
  TForm* Form = CreateForm<TForm>(nullptr);
  auto* Button = new TAdvButton(Form);
  Button->SetParent(Form);
  Button->SetCaption("OK");
  Button->SetDefault(true);
  struct TLog : public TObject {
    int32_t Count = 0;
    void Click(TObject*) { ++Count; }
  } Log;
  Button->OnClick = TNotifyEvent(&Log, &TLog::Click);
  Form->Show();
  PumpUntilIdle();
  // The dialog key is sent straight to the button, without a real key press. A result other than
  // zero means the button took the key, and the counter shows that it clicked once.
  EXPECT_NE(Button->Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_EQ(Log.Count, 1);
  Button->SetUseDialogKeys(false);
  EXPECT_EQ(Button->Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_EQ(Log.Count, 1);
  delete Form;
  PumpUntilIdle();
}

TEST_F(AdvCtrlsGuiTest, TheLabelsViewTakesTheClipStyleUnlessItWraps) {
  TForm* Form = CreateForm<TForm>(nullptr);
  auto* Label = new TAdvLabel(Form);
  Label->SetParent(Form);
  Label->SetCaption("A caption that does not fit into the label");
  Label->SetBounds(8, 8, 60, 17);
  // The view is created without showing the form, because the line break mode is read from the
  // view's handle.
  Label->HandleNeeded();
  ASSERT_TRUE(Label->HandleAllocated());
  // Reading the property from the handle shows what reached the view, not merely what the label
  // remembers.
  auto Mode = [&] { return ObjectGetIntegerProp(Label->GetHandle(), prControlLineBreak); };
  EXPECT_EQ(Mode(), 2);
  Label->SetClipStyle(csEndEllipsis);
  EXPECT_EQ(Mode(), 4);
  Label->SetClipStyle(csPathEllipsis);
  EXPECT_EQ(Mode(), 5);
  Label->SetWordWrap(true);
  EXPECT_EQ(Mode(), 0);
  // A clip style set while the label wraps must not reach the view, so the mode stays 0 instead of
  // going back to 4.
  Label->SetClipStyle(csEndEllipsis);
  EXPECT_EQ(Mode(), 0) << "word wrap wins";
  delete Form;
  PumpUntilIdle();
}

// An edit as the shared menu sees it, recording the commands.
class TAdvCtrlsGuiEdit : public TWinControl, public IAdvEditCommands {
public:
  using TWinControl::TWinControl;
  std::vector<std::string> Calls;
  TAdvEditKind EditKind() const override { return ekEdit; }
  bool EditCanUndo() const override { return false; }
  // The fixed answers describe a text of three characters with two selected and nothing to undo.
  // The menu test expects Undo off and Select All on from them.
  std::string EditSelText() const override { return "bc"; }
  int32_t EditSelLength() const override { return 2; }
  int32_t EditTextLength() const override { return 3; }
  void EditUndo() override { Calls.push_back("Undo"); }
  void EditCut() override { Calls.push_back("Cut"); }
  void EditCopy() override { Calls.push_back("Copy"); }
  void EditPaste() override { Calls.push_back("Paste"); }
  void EditDelete() override { Calls.push_back("Delete"); }
  void EditSelectAll() override { Calls.push_back("SelectAll"); }
};

// Gives null as long as the item has no menu handle, which the polling in the menu test takes as a
// menu not yet built.
GtkWidget* AdvCtrlsMenuWidget(TMenuItem* Item) {
  auto* Handle = dynamic_cast<OVMenuItem*>(Item->GetHandle());
  return Handle != nullptr ? Handle->widget() : nullptr;
}

TEST_F(AdvCtrlsGuiTest, TheSharedMenuPopsUpForAnEditWithItsStatesAndRunsTheChosenCommand) {
  TForm* Form = CreateForm<TForm>(nullptr);
  auto* Edit = new TAdvCtrlsGuiEdit(Form);
  Edit->SetParent(Form);
  Edit->SetBounds(10, 10, 120, 24);
  Form->Show();
  // The menu pops up over the active window and takes the pointer there: a
  // window the window manager has not yet mapped and activated refuses it.
  GtkWindow* FormWindow = OVWindowGetGtkWindow(Form->GetWindowHandle());
  ASSERT_TRUE(PumpUntil([&] {
    return gtk_widget_get_mapped(GTK_WIDGET(FormWindow)) != FALSE && gtk_window_is_active(FormWindow) != FALSE;
  }));
  PumpUntilIdle();
  TAdvPopupMenuHandler& Handler = *SharedPopupMenuHandler();
  std::string Labels;
  std::vector<bool> Sensitive;
  bool Drawn = false;
  // Runs from idles until the menu shows (the clipboard query of the item
  // states may run the main loop before the menu is built).
  bool Done = false;
  // A menu that shows but never maps would hold the popup's loop for good:
  // past the deadline every open pop-up menu is closed and the test fails.
  const gint64 Deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  // PopupFor returns only after the menu has closed, so everything done to the open menu happens
  // in this function, called from the main loop. False asks for another call, true ends the
  // polling.
  std::function<bool()> Inside = [&] {
    GtkWidget* Cut = AdvCtrlsMenuWidget(Handler.GetCutItem());
    GtkWidget* Shell = Cut != nullptr ? gtk_widget_get_parent(Cut) : nullptr;
    if (g_get_monotonic_time() > Deadline) {
      GList* Toplevels = gtk_window_list_toplevels();
      for (GList* L = Toplevels; L != nullptr; L = L->next) {
        // An open pop-up menu is the child of a toplevel window of its own, which is how it is
        // told from the form here.
        GtkWidget* Child = gtk_bin_get_child(GTK_BIN(L->data));
        if (Child != nullptr && GTK_IS_MENU(Child)) gtk_menu_shell_deactivate(GTK_MENU_SHELL(Child));
      }
      g_list_free(Toplevels);
      return true;
    }
    if (Shell == nullptr || !gtk_widget_get_mapped(Shell)) return false;
    // Lets the menu finish drawing before its picture is taken. GLib does not dispatch a source
    // again while its callback is running, so this nested loop cannot re-enter the function.
    PumpUntilIdle();
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Shell));
    for (GList* L = Children; L != nullptr; L = L->next) {
      GtkWidget* W = GTK_WIDGET(L->data);
      if (!gtk_widget_get_visible(W)) continue;
      const char* Label = GTK_IS_SEPARATOR_MENU_ITEM(W) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(W));
      Labels += (Labels.empty() ? "" : "|") + std::string(Label != nullptr ? Label : "?");
      // Separators get a "-" in Labels but no entry here, so eight labels go with six states.
      if (!GTK_IS_SEPARATOR_MENU_ITEM(W)) Sensitive.push_back(gtk_widget_get_sensitive(W) != FALSE);
    }
    g_list_free(Children);
    Drawn = AdvCtrlsCheckPicture(gtk_widget_get_toplevel(Shell), 6);
    // Activating the item runs its command but does not close the menu. The deactivation after it
    // does, which lets PopupFor return.
    gtk_menu_item_activate(GTK_MENU_ITEM(AdvCtrlsMenuWidget(Handler.GetCopyItem())));
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(Shell));
    Done = true;
    return true;
  };
  // GLib takes a plain function, so the lambda captures nothing and gets the address of Inside as
  // its data. Inside must therefore live as long as the idle source.
  const guint Source = g_idle_add(
      [](gpointer Data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(Data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      &Inside);
  const TPoint At = Edit->ClientToScreen(Point(4, 4));
  Handler.PopupFor(Edit, At.X, At.Y);
  if (!Done) g_source_remove(Source);
  EXPECT_TRUE(Done) << "the menu showed";
  PumpUntilIdle();
  EXPECT_EQ(Labels, "Undo|-|Cut|Copy|Paste|Delete|-|Select All");
  // Undo off (nothing to undo), Cut, Copy, Paste (as the clipboard says),
  // Delete and Select All on.
  const bool Paste = AdvClipboardHasText();
  // Whether Paste is on depends on the clipboard of the machine running the test, so its expected
  // state is queried rather than fixed.
  EXPECT_EQ(Sensitive, (std::vector<bool>{false, true, true, Paste, true, true}));
  EXPECT_TRUE(Drawn);
  EXPECT_EQ(Handler.GetMenu()->GetPopupComponent(), Edit);
  EXPECT_EQ(Handler.GetMenu()->GetPopupPoint(), At);
  EXPECT_EQ(Edit->Calls, std::vector<std::string>{"Copy"});
  delete Form;
  PumpUntilIdle();
}

}  // namespace
