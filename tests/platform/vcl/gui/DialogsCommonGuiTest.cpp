/*
 * Runs the common dialogs inside a live GTK main loop and checks both what they show and what they
 * hand back. The save, open, font and colour dialogs take their answer from an OVPanelAnswer
 * queued before Execute, and its Inspect callback sees the GtkDialog meanwhile. The input box
 * blocks its caller, so the steps that answer it are posted first and run from within its modal
 * loop. Find and replace dialogs return from Execute with their form still open, so the tests pump
 * the loop between actions and read the events from a log object. The screenshot tests wait for a
 * framed, laid out and painted window before they measure controls and pixels.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/PanelTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

// The common dialogs over the real panels, answered by the panel hook, and
// the dialogs' own forms driven through their controls and keys.

namespace {

// --- GTK helpers -------------------------------------------------------------------

// The GtkButton titled Title (its label), or nullptr.
GtkButton* DialogsGuiButton(GtkWidget* Top, const std::string& Title) {
  // Check boxes and radio buttons are GtkButtons too, so toggle buttons are passed over and an
  // option with the same label can't be taken for the push button. The label must match whole:
  // "Replace" does not find "Replace All".
  const std::vector<GtkWidget*> All = WidgetTree(Top);
  for (GtkWidget* W : All)
    if (GTK_IS_BUTTON(W) && !GTK_IS_TOGGLE_BUTTON(W) && gtk_button_get_label(GTK_BUTTON(W)) != nullptr &&
        Title == gtk_button_get_label(GTK_BUTTON(W)))
      return GTK_BUTTON(W);
  return nullptr;
}

// Collects the entries below Top in the order WidgetTree gives them. The replace test relies on
// that order: index 1 is the entry for the replacement text.
std::vector<GtkEntry*> DialogsGuiEntries(GtkWidget* Top) {
  const std::vector<GtkWidget*> All = WidgetTree(Top);
  std::vector<GtkEntry*> Entries;
  for (GtkWidget* W : All)
    if (GTK_IS_ENTRY(W)) Entries.push_back(GTK_ENTRY(W));
  return Entries;
}

// The mapped toplevel titled Title, or nullptr.
GtkWindow* DialogsGuiWindow(const std::string& Title) {
  // The loop has no early exit, so with several matches the last one in GTK's list is answered. An
  // unmapped window counts as absent, which lets a form that was hidden but kept alive read as
  // closed. The title is checked for null first because comparing a std::string with a null
  // pointer is undefined.
  GtkWindow* Found = nullptr;
  GList* Tops = gtk_window_list_toplevels();
  for (GList* T = Tops; T != nullptr; T = T->next) {
    GtkWindow* W = GTK_WINDOW(T->data);
    if (gtk_widget_get_mapped(GTK_WIDGET(W)) && gtk_window_get_title(W) != nullptr && Title == gtk_window_get_title(W))
      Found = W;
  }
  // The caller owns only the list itself; the windows in it carry no extra reference and must not
  // be released here.
  g_list_free(Tops);
  return Found;
}

// Counts instead of finding, so that one form executed twice (1) can be told from two forms with
// the same title (2).
int DialogsGuiMappedCount(const std::string& Title) {
  int Count = 0;
  GList* Tops = gtk_window_list_toplevels();
  for (GList* T = Tops; T != nullptr; T = T->next) {
    GtkWindow* W = GTK_WINDOW(T->data);
    // The condition is a bool and adds 0 or 1.
    Count += gtk_widget_get_mapped(GTK_WIDGET(W)) && gtk_window_get_title(W) != nullptr &&
             Title == gtk_window_get_title(W);
  }
  g_list_free(Tops);
  return Count;
}

// Runs Step from the main loop (inside whatever modal loop runs then) until
// it answers true.
void DialogsGuiWhenIdle(std::function<bool()> Step) {
  // The step lives on the heap because this function returns before the idle source first fires.
  // The source's destroy notify deletes it once the source is removed. Whatever Step captures by
  // reference has to outlive the source as well.
  auto* Held = new std::function<bool()>(std::move(Step));
  // Low priority lets GTK's pending layout and redraw work go first. While Step answers false the
  // source stays installed and Step is asked again on later turns of the loop, so it has to return
  // quickly and must not wait on its own.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer Data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(Data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      Held, +[](gpointer Data) { delete static_cast<std::function<bool()>*>(Data); });
}

// The stroke is sent to the GdkWindow, so Window must be realized already. Tests that check the
// outcome outside a modal loop pump the loop afterwards.
void DialogsGuiKey(GtkWindow* Window, guint Keyval) { PutKeyStroke(gtk_widget_get_window(GTK_WIDGET(Window)), Keyval); }

// What a dialog's events saw.
class TDialogsGuiLog : public TObject {
public:
  // Entries stay in the order of the events, so comparing the whole vector also catches an extra
  // or a missing event.
  std::vector<std::string> Seen;
  // Turns the options at the moment of the event into text: "needle" with frDown and frFindNext
  // gives "find needle down next", and without frDown the word is "up". The cast is unchecked, so
  // connect this only to a dialog that is a TFindDialog.
  void Find(TObject* Sender) {
    auto* D = static_cast<TFindDialog*>(Sender);
    const TFindOptions O = D->GetOptions();
    Seen.push_back("find " + D->GetFindText() + (O.Contains(frDown) ? " down" : " up") +
                   (O.Contains(frFindNext) ? " next" : "") + (O.Contains(frMatchCase) ? " case" : ""));
  }
  // Gives for example "replace old -> newer all" when frReplaceAll is set, or "... one" when
  // frReplace is.
  void Replace(TObject* Sender) {
    auto* D = static_cast<TReplaceDialog*>(Sender);
    const TFindOptions O = D->GetOptions();
    Seen.push_back("replace " + D->GetFindText() + " -> " + D->GetReplaceText() +
                   (O.Contains(frReplaceAll) ? " all" : "") + (O.Contains(frReplace) ? " one" : ""));
  }
  void Close(TObject*) { Seen.push_back("close"); }
  void Show(TObject*) { Seen.push_back("show"); }
};

class DialogsCommonGuiTest : public TPanelTest {
protected:
  // Runs once before the first test of the suite, so the tests share one started class library
  // instead of starting it each time.
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }
};

// Answers the texts of the combo boxes in the panel's accessory widget and puts the selected index
// in Active. -2 means there was no combo box at all, which keeps it apart from the -1 GTK gives
// for a combo box with nothing selected.
std::vector<std::string> DialogsGuiPopUp(GtkDialog* Dialog, int& Active) {
  std::vector<std::string> Entries;
  GtkWidget* Accessory = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(Dialog));
  Active = -2;
  if (Accessory == nullptr) return Entries;
  const std::vector<GtkWidget*> All = WidgetTree(Accessory);
  for (GtkWidget* W : All) {
    if (!GTK_IS_COMBO_BOX(W)) continue;
    Active = gtk_combo_box_get_active(GTK_COMBO_BOX(W));
    const std::vector<std::string> Texts = ComboBoxTexts(GTK_COMBO_BOX(W));
    Entries.insert(Entries.end(), Texts.begin(), Texts.end());
  }
  return Entries;
}

// Asks the panel's current filter whether it would list a file called Name. A panel without a
// filter lists everything, hence true.
bool DialogsGuiPasses(GtkDialog* Dialog, const char* Name) {
  GtkFileFilter* Filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(Dialog));
  if (Filter == nullptr) return true;
  GtkFileFilterInfo Info{};
  // Only the display name is filled in, and contains must say so: GTK skips filter rules that need
  // a field not announced here.
  Info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  Info.display_name = Name;
  return gtk_file_filter_filter(Filter, &Info) != FALSE;
}

// --- file dialogs --------------------------------------------------------------------

TEST_F(DialogsCommonGuiTest, TheSaveDialogsFilterIndexGoesToThePopUpAndComesBack) {
  TSaveDialog Save(nullptr);
  Save.SetFilter("P|*.kpr;*.par|G|*.kgr");
  Save.SetInitialDir(GetFolder());
  Save.SetTitle("Save Parameters");
  // FilterIndex counts from 1 and the pop-up from 0, so 1 here has to appear as active entry 0 in
  // Inspect.
  Save.SetFilterIndex(1);
  // Set by the callback and checked after Execute; otherwise the expectations inside it could be
  // skipped unnoticed.
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkSavePanel;
  Answer.Button = OVPanelOK;
  Answer.Paths = {"shot"};
  // Counted from 0 like the pop-up: 1 is the entry G, which must come back as FilterIndex 2.
  Answer.Format = 1;
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Dialog)), "Save Parameters");
    int Active = 0;
    EXPECT_EQ(DialogsGuiPopUp(Dialog, Active), std::vector<std::string>({"P", "G"}));
    EXPECT_EQ(Active, 0);
    // Both types of the first entry, without case.
    EXPECT_TRUE(DialogsGuiPasses(Dialog, "a.KPR"));
    EXPECT_TRUE(DialogsGuiPasses(Dialog, "b.par"));
    EXPECT_FALSE(DialogsGuiPasses(Dialog, "c.kgr"));
  };
  // The answer has to be queued before Execute, which uses it while it runs. Inspect refers to
  // locals of this test, so they must stay alive until then.
  OVPanelHookQueue(std::move(Answer));
  ASSERT_TRUE(Save.Execute());
  EXPECT_TRUE(Inspected);
  // G chosen: FilterIndex 2, and the bare name got G's type.
  EXPECT_EQ(Save.GetFilterIndex(), 2);
  EXPECT_EQ(Save.GetFileName(), Path("shot.kgr"));
  ASSERT_EQ(Save.GetFiles().GetCount(), 1);

  // The next run starts at G.
  OVPanelAnswer Again;
  Again.Kind = pkSavePanel;
  Again.Button = OVPanelOK;
  Again.Paths = {"again"};
  // No Format is given this time, so the entry that is active is the one the dialog itself set
  // from FilterIndex 2.
  Again.Inspect = [&](GtkDialog* Dialog) {
    int Active = 0;
    DialogsGuiPopUp(Dialog, Active);
    EXPECT_EQ(Active, 1);
  };
  OVPanelHookQueue(std::move(Again));
  ASSERT_TRUE(Save.Execute());
  EXPECT_EQ(Save.GetFilterIndex(), 2);
  EXPECT_EQ(Save.GetFileName(), Path("again.kgr"));

  // Cancelled: nothing changes.
  OVPanelAnswer Cancel;
  Cancel.Kind = pkSavePanel;
  Cancel.Button = OVPanelCancel;
  // Format 0 would turn FilterIndex into 1 if a cancelled panel were still read, so the unchanged
  // 2 below proves that it is not.
  Cancel.Format = 0;
  OVPanelHookQueue(std::move(Cancel));
  EXPECT_FALSE(Save.Execute());
  EXPECT_EQ(Save.GetFilterIndex(), 2);
  EXPECT_EQ(Save.GetFileName(), Path("again.kgr"));
}

TEST_F(DialogsCommonGuiTest, ASaveDialogWithoutTypesAppendsItsDefaultExtension) {
  TSaveDialog Save(nullptr);
  // A filter whose only type is *.* offers no format to choose, so the extension has to come from
  // DefaultExt.
  Save.SetFilter("Any File (*.*)|*.*");
  Save.SetDefaultExt("krj");
  // The file name's folder is the start folder.
  Save.SetFileName(Path("start"));
  OVPanelAnswer Answer;
  Answer.Kind = pkSavePanel;
  Answer.Button = OVPanelOK;
  // The answer names no path, so the result is built from the name the panel already shows:
  // "start" becomes "start.krj".
  Answer.Inspect = [&](GtkDialog* Dialog) {
    // GTK returns the folder and the name as newly allocated strings, which the caller frees.
    gchar* Current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(Dialog));
    EXPECT_STREQ(Current, GetFolder().c_str());
    g_free(Current);
    gchar* Name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(Dialog));
    EXPECT_STREQ(Name, "start");
    g_free(Name);
    EXPECT_EQ(gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(Dialog)), nullptr);
  };
  OVPanelHookQueue(std::move(Answer));
  ASSERT_TRUE(Save.Execute());
  EXPECT_EQ(Save.GetFileName(), Path("start.krj"));
  EXPECT_EQ(Save.GetFilterIndex(), 1);
}

TEST_F(DialogsCommonGuiTest, TheOpenDialogAllowsEveryFiltersTypesAndAnswersEveryChosenPath) {
  // Two of the names differ only in case, so the test counts on a file system that keeps them as
  // separate files.
  for (const char* Name : {"a.kpr", "A.KPR", "b.par", "c.txt"}) MakeFile(Name);
  TForm* Owner = CreateForm<TForm>(nullptr);
  auto* Open = new TOpenDialog(Owner);
  Open->SetFilter("P|*.kpr;*.par|G|*.kgr");
  // Index 2 selects G, yet the files chosen below are of P's types. The open dialog must accept
  // them and leave the index at 2.
  Open->SetFilterIndex(2);
  Open->SetInitialDir(GetFolder());
  Open->SetOptions(TOpenOptions{ofAllowMultiSelect, ofFileMustExist});
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkOpenPanel;
  Answer.Button = OVPanelOK;
  Answer.Paths = {Path("a.kpr"), Path("A.KPR"), Path("b.par")};
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    GtkFileChooser* Chooser = GTK_FILE_CHOOSER(Dialog);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(Chooser));
    // No format choice: every filter's types at once.
    EXPECT_EQ(gtk_file_chooser_get_extra_widget(Chooser), nullptr);
    EXPECT_TRUE(DialogsGuiPasses(Dialog, "A.KPR"));
    EXPECT_TRUE(DialogsGuiPasses(Dialog, "x.kgr"));
    EXPECT_FALSE(DialogsGuiPasses(Dialog, "c.txt"));
    // A sheet of the owner form's window.
    if (Owner->GetWindowHandle() != nullptr) {
      EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(Dialog)), OVWindowGetGtkWindow(Owner->GetWindowHandle()));
    }
  };
  OVPanelHookQueue(std::move(Answer));
  ASSERT_TRUE(Open->Execute());
  EXPECT_TRUE(Inspected);
  std::vector<std::string> Files;
  for (int32_t I = 0; I < Open->GetFiles().GetCount(); ++I) Files.push_back(Open->GetFiles()[I]);
  // The first chosen file is also the FileName. This must be checked before the sort below changes
  // the order.
  EXPECT_EQ(Files.front(), Open->GetFileName());
  // The order of the remaining files is not part of the check. After sorting, A.KPR comes first
  // because capitals sort before small letters.
  std::sort(Files.begin(), Files.end());
  EXPECT_EQ(Files, std::vector<std::string>({Path("A.KPR"), Path("a.kpr"), Path("b.par")}));
  EXPECT_EQ(Open->GetFilterIndex(), 2);
  // The dialog was created with this form as its owner and goes with it, so it gets no delete of
  // its own.
  delete Owner;
}

TEST_F(DialogsCommonGuiTest, TheFontAndColourDialogsTakeThePanelsChoice) {
  TFontDialog Font(nullptr);
  Font.GetFont().SetName("DejaVu Sans");
  Font.GetFont().SetSize(10);
  Font.GetFont().SetColor(clRed);
  Font.GetFont().SetStyle(fsItalic);
  OVPanelAnswer FontAnswer;
  FontAnswer.Kind = pkFontPanel;
  FontAnswer.Button = OVPanelOK;
  // A font description with family, style and size in one string; the expectations below take it
  // apart again into name, bold and 14.
  FontAnswer.Font = "DejaVu Serif Bold 14";
  OVPanelHookQueue(std::move(FontAnswer));
  ASSERT_TRUE(Font.Execute());
  EXPECT_EQ(Font.GetFont().GetName(), "DejaVu Serif");
  EXPECT_EQ(Font.GetFont().GetSize(), 14);
  // Bold comes from the panel's answer, while italic and the red colour were set before Execute
  // and are expected to survive it.
  EXPECT_EQ(Font.GetFont().GetStyle(), fsBold | fsItalic);
  EXPECT_EQ(Font.GetFont().GetColor(), clRed);

  TColorDialog Color(nullptr);
  Color.SetColor(0x102030);
  OVPanelAnswer ColorAnswer;
  ColorAnswer.Kind = pkColorPanel;
  ColorAnswer.Button = OVPanelOK;
  ColorAnswer.Color = 0x336699;
  OVPanelHookQueue(std::move(ColorAnswer));
  ASSERT_TRUE(Color.Execute());
  EXPECT_EQ(Color.GetColor(), 0x336699u);

  // No answer is queued for these two: both are expected to return false without a panel.
  TPrintDialog Print(nullptr);
  EXPECT_FALSE(Print.Execute());
  TPrinterSetupDialog Setup(nullptr);
  EXPECT_FALSE(Setup.Execute());
}

// --- the input box -----------------------------------------------------------------

TEST_F(DialogsCommonGuiTest, InputQueryAnswersTheTypedTextOnOk) {
  // InputQuery does not return until the box is closed, so the step that answers the box has to be
  // posted before the call.
  bool Checked = false;
  DialogsGuiWhenIdle([&] {
    GtkWindow* Box = DialogsGuiWindow("Go to Line Number");
    // Focus and key strokes need the active window, so being mapped is not enough; the step tries
    // again until the box is active.
    if (Box == nullptr || !gtk_window_is_active(Box)) return false;
    Checked = true;
    EXPECT_EQ(OVAppGetModalWindow(), Box);
    std::vector<GtkEntry*> Entries = DialogsGuiEntries(GTK_WIDGET(Box));
    EXPECT_EQ(Entries.size(), 1u);
    if (Entries.empty()) return true;
    GtkEntry* Entry = Entries[0];
    EXPECT_STREQ(gtk_entry_get_text(Entry), "12");
    // Preset, focused and selected whole: typing replaces it.
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(Entry)));
    // The bounds are character offsets with the end exclusive: 0 to 2 covers both characters of
    // "12".
    int Start = -1, End = -1;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(Entry), &Start, &End));
    EXPECT_EQ(std::vector<int>({Start, End}), std::vector<int>({0, 2}));
    EXPECT_NE(DialogsGuiButton(GTK_WIDGET(Box), "OK"), nullptr);
    gtk_entry_set_text(Entry, "345");
    // Return presses the default button.
    DialogsGuiKey(Box, GDK_KEY_Return);
    return true;
  });
  std::string Value = "12";
  EXPECT_TRUE(InputQuery("Go to Line Number", "New Line Number:", Value));
  EXPECT_TRUE(Checked);
  EXPECT_EQ(Value, "345");
}

TEST_F(DialogsCommonGuiTest, InputQueryCancelledOrClosedLeavesTheValue) {
  enum TWay { wButton, wEscape, wClose };
  // Each round opens a new box and dismisses it another way; the trace names the round in a
  // failure message.
  for (TWay Way : {wButton, wEscape, wClose}) {
    SCOPED_TRACE(Way);
    DialogsGuiWhenIdle([&] {
      GtkWindow* Box = DialogsGuiWindow("Ask");
      if (Box == nullptr || !gtk_window_is_active(Box)) return false;
      std::vector<GtkEntry*> Entries = DialogsGuiEntries(GTK_WIDGET(Box));
      // Text is entered before the box is dismissed, so a value taken over by mistake would read
      // "typed" instead of staying empty.
      if (!Entries.empty()) gtk_entry_set_text(Entries[0], "typed");
      if (Way == wButton) {
        GtkButton* Cancel = DialogsGuiButton(GTK_WIDGET(Box), "Cancel");
        EXPECT_NE(Cancel, nullptr);
        if (Cancel != nullptr) gtk_button_clicked(Cancel);
      } else if (Way == wEscape) {
        DialogsGuiKey(Box, GDK_KEY_Escape);
      } else {
        gtk_window_close(Box);
      }
      return true;
    });
    std::string Value;
    EXPECT_FALSE(InputQuery("Ask", "Anything:", Value));
    EXPECT_EQ(Value, "");
    // Lets the closed box go away completely, so that the next round's search for "Ask" can't find
    // the old window.
    PumpUntilIdle();
  }
}

// --- find and replace ----------------------------------------------------------------

TEST_F(DialogsCommonGuiTest, AFindDialogStaysOpenAndReportsItsTextAndOptions) {
  // Declared before the dialog and therefore destroyed after it, so the events never point to a
  // dead log.
  TDialogsGuiLog Log;
  TFindDialog Find(nullptr);
  Find.SetOptions(TFindOptions{frDown});
  Find.SetFindText("hay");
  Find.OnFind = TNotifyEvent(&Log, &TDialogsGuiLog::Find);
  Find.OnClose = TNotifyEvent(&Log, &TDialogsGuiLog::Close);
  Find.OnShow = TNotifyEvent(&Log, &TDialogsGuiLog::Show);
  ASSERT_TRUE(Find.Execute());
  // Non-modal: Execute came back with the form open.
  ASSERT_TRUE(PumpUntil([] { return DialogsGuiWindow("Find") != nullptr; }));
  GtkWindow* Window = DialogsGuiWindow("Find");
  // The key strokes further down only reach the form while it is the active window.
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Window) != FALSE; }));
  EXPECT_EQ(OVAppGetModalWindow(), nullptr);
  EXPECT_TRUE(Find.IsShowing());
  // Executed again: still one form.
  ASSERT_TRUE(Find.Execute());
  PumpUntilIdle();
  EXPECT_EQ(DialogsGuiMappedCount("Find"), 1);
  // A second "show" here would mean that the repeated Execute had opened the form again.
  EXPECT_EQ(Log.Seen, std::vector<std::string>({"show"}));

  std::vector<GtkEntry*> Entries = DialogsGuiEntries(GTK_WIDGET(Window));
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_STREQ(gtk_entry_get_text(Entries[0]), "hay");
  gtk_entry_set_text(Entries[0], "needle");
  GtkButton* Next = DialogsGuiButton(GTK_WIDGET(Window), "Find Next");
  ASSERT_NE(Next, nullptr);
  gtk_button_clicked(Next);
  PumpUntilIdle();
  // Return is Find Next too.
  DialogsGuiKey(Window, GDK_KEY_Return);
  PumpUntilIdle();
  // One entry comes from the click and one from Return; both must report the text typed into the
  // entry, not the preset "hay".
  EXPECT_EQ(Log.Seen, std::vector<std::string>({"show", "find needle down next", "find needle down next"}));
  EXPECT_EQ(Find.GetFindText(), "needle");

  // Escape hides it; the text stays for the next run.
  DialogsGuiKey(Window, GDK_KEY_Escape);
  PumpUntilIdle();
  EXPECT_FALSE(Find.IsShowing());
  EXPECT_EQ(DialogsGuiMappedCount("Find"), 0);
  EXPECT_EQ(Log.Seen.back(), "close");
  EXPECT_EQ(Find.GetFindText(), "needle");
  // The form is hidden already, so this call must not raise a second close event.
  Find.CloseDialog();
  EXPECT_EQ(std::count(Log.Seen.begin(), Log.Seen.end(), "close"), 1);
}

// The window manager may move a window it maps before the framework puts
// it back: the place counts once the loop has settled.
void DialogsGuiExpectPlaced(const TFindDialog& Find, TPoint Where) {
  // The answer of this first wait is dropped on purpose: the place may be right for a moment and
  // then change. Only the wait after the loop has settled decides, and its failure message prints
  // the place found.
  PumpUntil([&] { return Find.GetPosition() == Where; });
  PumpUntilIdle();
  EXPECT_TRUE(PumpUntil([&] { return Find.GetPosition() == Where; })) << Find.GetLeft() << "," << Find.GetTop();
}

TEST_F(DialogsCommonGuiTest, AFindDialogOpensWhereItWasPlacedAndTellsWhereItIs) {
  TFindDialog Find(nullptr);
  Find.SetOptions(TFindOptions{frDown, frHideUpDown, frDisableUpDown});
  // The place is set while no form is open, and Left must read back at once, before Execute has
  // anything to show.
  Find.SetLeft(150);
  Find.SetTop(170);
  EXPECT_EQ(Find.GetLeft(), 150);
  ASSERT_TRUE(Find.Execute());
  ASSERT_TRUE(PumpUntil([] { return DialogsGuiWindow("Find") != nullptr; }));
  // Where the window manager has framed it.
  DialogsGuiExpectPlaced(Find, TPoint{150, 170});
  // The window's close button counts as Cancel.
  gtk_window_close(DialogsGuiWindow("Find"));
  // The close request is handled from the main loop, so the form is still showing when
  // gtk_window_close returns.
  ASSERT_TRUE(PumpUntil([&] { return !Find.IsShowing(); }));
  PumpUntilIdle();
  EXPECT_EQ(DialogsGuiMappedCount("Find"), 0);
  // Shown again at the same place.
  ASSERT_TRUE(Find.Execute());
  ASSERT_TRUE(PumpUntil([] { return DialogsGuiWindow("Find") != nullptr; }));
  DialogsGuiExpectPlaced(Find, TPoint{150, 170});
  Find.CloseDialog();
  PumpUntilIdle();
}

TEST_F(DialogsCommonGuiTest, AReplaceDialogReportsReplaceAndReplaceAll) {
  TDialogsGuiLog Log;
  TReplaceDialog Replace(nullptr);
  Replace.SetFindText("old");
  Replace.SetReplaceText("new");
  Replace.OnFind = TNotifyEvent(&Log, &TDialogsGuiLog::Find);
  Replace.OnReplace = TNotifyEvent(&Log, &TDialogsGuiLog::Replace);
  ASSERT_TRUE(Replace.Execute());
  ASSERT_TRUE(PumpUntil([] { return DialogsGuiWindow("Replace") != nullptr; }));
  GtkWindow* Window = DialogsGuiWindow("Replace");
  std::vector<GtkEntry*> Entries = DialogsGuiEntries(GTK_WIDGET(Window));
  ASSERT_EQ(Entries.size(), 2u);
  // Differs from the preset "new", so the log shows whether the events carry what stands in the
  // entry or what was set before Execute.
  gtk_entry_set_text(Entries[1], "newer");
  for (const char* Title : {"Replace", "Replace All", "Find Next"}) {
    GtkButton* Button = DialogsGuiButton(GTK_WIDGET(Window), Title);
    ASSERT_NE(Button, nullptr) << Title;
    gtk_button_clicked(Button);
    PumpUntilIdle();
  }
  // The log follows the order of the clicks. No options were set in this test, so the "down" of
  // the last entry comes from the dialog's defaults.
  EXPECT_EQ(Log.Seen, std::vector<std::string>({"replace old -> newer one", "replace old -> newer all",
                                                "find old down next"}));
  Replace.CloseDialog();
  PumpUntilIdle();
}

// --- what the user sees ----------------------------------------------------------------

// The content view of a framework window (the root control's frame view).
GtkWidget* DialogsGuiContent(GtkWindow* Top) {
  // The frame view is recognised by its CSS name, not by its GObject type, and the first match in
  // tree order is taken.
  const std::vector<GtkWidget*> All = WidgetTree(GTK_WIDGET(Top));
  for (GtkWidget* W : All)
    if (std::string(gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(W))) == "ovframeview") return W;
  return nullptr;
}

// Whether the window manager has framed Top where it was asked last and the
// content has grown to hold every control (the form asks for a frame again
// once the decorations are known, and the content is laid out for a frame
// only at the frame after it came).
bool DialogsGuiSettled(GtkWindow* Top) {
  // Until the content exists and is mapped the answer is just false, so callers can poll this from
  // the moment the window appears.
  GtkWidget* Content = DialogsGuiContent(Top);
  if (Content == nullptr || !gtk_widget_get_mapped(Content)) return false;
  // A window with another kind of delegate, or none, gives nullptr here and skips this check
  // instead of failing it.
  const auto* Window = dynamic_cast<const OVWindow*>(OVAppGetWindowDelegate(Top));
  if (Window != nullptr && !Window->frameSettled()) return false;
  // Framed: the window manager's frame lies around the window.
  GdkWindow* Own = gtk_widget_get_window(GTK_WIDGET(Top));
  GdkRectangle Frame{};
  gdk_window_get_frame_extents(Own, &Frame);
  // A title bar makes the frame taller than the window: 230 around 200 passes, 200 around 200 does
  // not. The answer therefore stays false where the window manager adds no height.
  if (Frame.height <= gdk_window_get_height(Own)) return false;
  const int W = gtk_widget_get_allocated_width(Content), H = gtk_widget_get_allocated_height(Content);
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Content));
  bool Fits = true;
  for (GList* C = Children; C != nullptr; C = C->next) {
    // The frame view places its children at their frames, whether the
    // content holds them or not.
    GtkWidget* Child = GTK_WIDGET(C->data);
    // Hidden children may have no proper allocation and would keep the answer false for good.
    if (!gtk_widget_get_visible(Child)) continue;
    int X = 0, Y = 0;
    gtk_widget_translate_coordinates(Child, Content, 0, 0, &X, &Y);
    const int Width = gtk_widget_get_allocated_width(Child), Height = gtk_widget_get_allocated_height(Child);
    // A size of 1 is what GTK reports before the first allocation, so it counts as not laid out
    // yet. The child must also lie inside the content: at X 300 with width 80 it ends at 380 and
    // does not fit into 360.
    Fits = Fits && Width > 1 && Height > 1 && X >= 0 && Y >= 0 && X + Width <= W && Y + Height <= H;
  }
  // As with the toplevels, only the list is freed and not the children.
  g_list_free(Children);
  return Fits;
}

// Asks Top to paint; Drawn becomes true once it has. Answers the handler,
// which the caller disconnects.
gulong DialogsGuiRequestDraw(GtkWindow* Top, bool& Drawn) {
  // Cleared first so that one variable can serve several requests. The handler keeps its address,
  // so Drawn must live until the handler is disconnected.
  Drawn = false;
  // The swapped connection passes &Drawn as the first argument, which is why the lambda takes
  // nothing but the pointer.
  const gulong Id = g_signal_connect_swapped(Top, "draw", G_CALLBACK(+[](bool* D) {
                                               *D = true;
                                               // FALSE lets the normal painting go on; TRUE would
                                               // end the signal here and leave the window undrawn.
                                               return FALSE;
                                             }),
                                             &Drawn);
  gtk_widget_queue_draw(GTK_WIDGET(Top));
  return Id;
}

// The form's content as the screen shows it: every control lies inside it,
// none covers another, each draws something and no text is cut.
void DialogsGuiCheckForm(GtkWindow* Top, const char* ShotVariable) {
  GtkWidget* Content = DialogsGuiContent(Top);
  // A failed ASSERT leaves only this helper; the calling test carries on and still closes its
  // dialog.
  ASSERT_NE(Content, nullptr);
  const TWidgetShot Shot(Content, GTK_WIDGET(Top));
  const int W = Shot.W, H = Shot.H;
  ASSERT_GT(W, 0);
  Shot.SaveIfAsked(ShotVariable);
  auto Pixel = [&](int X, int Y) { return Shot.Pixel(X, Y); };
  // The reference colour is read two pixels in from the bottom right corner, so no control may
  // cover that spot.
  const uint32_t Background = Pixel(W - 2, H - 2);

  const std::vector<GtkWidget*> All = WidgetTree(Content);
  std::vector<GdkRectangle> Frames;
  for (GtkWidget* Widget : All) {
    if (!(GTK_IS_LABEL(Widget) || GTK_IS_ENTRY(Widget) || GTK_IS_BUTTON(Widget)) || !gtk_widget_get_mapped(Widget))
      continue;
    // A button's own label is part of the button.
    if (GTK_IS_LABEL(Widget) && GTK_IS_BUTTON(gtk_widget_get_parent(Widget))) continue;
    // Positions are translated to the content's coordinates, which nested widgets need before they
    // can be compared with each other and with the shot.
    GdkRectangle R{};
    gtk_widget_translate_coordinates(Widget, Content, 0, 0, &R.x, &R.y);
    R.width = gtk_widget_get_allocated_width(Widget);
    R.height = gtk_widget_get_allocated_height(Widget);
    SCOPED_TRACE(G_OBJECT_TYPE_NAME(Widget));
    EXPECT_TRUE(R.x >= 0 && R.y >= 0 && R.x + R.width <= W && R.y + R.height <= H)
        << R.x << "," << R.y << " " << R.width << "x" << R.height << " in " << W << "x" << H;
    // Each control is compared with those before it, which covers every pair once. Edges may
    // touch: a control from 0 to 80 and one starting at 80 do not intersect.
    for (const GdkRectangle& Other : Frames) EXPECT_FALSE(gdk_rectangle_intersect(&R, &Other, nullptr));
    Frames.push_back(R);
    int Drawn = 0;
    // The ranges are clipped to the shot, so a control that sticks out fails the check above
    // without reading pixels outside the image.
    for (int Y = std::max(R.y, 0); Y < std::min(R.y + R.height, H); ++Y)
      for (int X = std::max(R.x, 0); X < std::min(R.x + R.width, W); ++X) Drawn += Pixel(X, Y) != Background;
    EXPECT_GT(Drawn, 10);
    // The whole text fits.
    int Natural = 0;
    // A natural width above the given one means cut text, for example 90 wanted in 75. Entries are
    // left out because they scroll their text and their width does not depend on it.
    gtk_widget_get_preferred_width(Widget, nullptr, &Natural);
    if (!GTK_IS_ENTRY(Widget)) {
      EXPECT_LE(Natural, R.width);
    }
  }
  // Keeps the test from passing when the loop found hardly any controls and so checked nothing.
  EXPECT_GE(Frames.size(), 4u);
}

TEST_F(DialogsCommonGuiTest, ScreenshotOfTheInputBox) {
  bool Checked = false;
  gulong Requested = 0;
  bool Drawn = false;
  // The step works across several turns of the modal loop: wait for a settled box, ask for a
  // paint, wait for it, then check and cancel. The locals above carry its progress from turn to
  // turn.
  DialogsGuiWhenIdle([&] {
    GtkWindow* Box = DialogsGuiWindow("Go to Line Number");
    if (Box == nullptr || !gtk_window_is_active(Box) || !DialogsGuiSettled(Box)) return false;
    // Signal handler ids are greater than zero, so 0 stands for "not asked yet" and the paint is
    // requested just once.
    if (Requested == 0) {
      Requested = DialogsGuiRequestDraw(Box, Drawn);
      return false;
    }
    if (!Drawn) return false;
    // The handler goes before the box does, so no later paint writes to Drawn.
    g_signal_handler_disconnect(Box, Requested);
    Checked = true;
    DialogsGuiCheckForm(Box, "KX_DIALOGS_INPUT_SHOT");
    // Ends the modal loop; without it InputQuery would not return. Cancel is also why the call
    // below is expected to answer false.
    gtk_button_clicked(DialogsGuiButton(GTK_WIDGET(Box), "Cancel"));
    return true;
  });
  std::string Value = "1024";
  EXPECT_FALSE(InputQuery("Go to Line Number", "New Line Number:", Value));
  EXPECT_TRUE(Checked);
}

TEST_F(DialogsCommonGuiTest, ScreenshotOfTheFindAndReplaceDialogs) {
  TFindDialog Find(nullptr);
  Find.SetFindText("needle");
  ASSERT_TRUE(Find.Execute());
  ASSERT_TRUE(
      PumpUntil([] { return DialogsGuiWindow("Find") != nullptr && DialogsGuiSettled(DialogsGuiWindow("Find")); }));
  // Lets outstanding layout and paint work finish first, so that the draw waited for next shows
  // the final state.
  PumpUntilIdle();
  bool Drawn = false;
  gulong Id = DialogsGuiRequestDraw(DialogsGuiWindow("Find"), Drawn);
  ASSERT_TRUE(PumpUntil([&] { return Drawn; }));
  g_signal_handler_disconnect(DialogsGuiWindow("Find"), Id);
  PumpUntilIdle();
  DialogsGuiCheckForm(DialogsGuiWindow("Find"), "KX_DIALOGS_FIND_SHOT");
  Find.CloseDialog();

  TReplaceDialog Replace(nullptr);
  Replace.SetOptions(TFindOptions{frDown, frHideUpDown});
  ASSERT_TRUE(Replace.Execute());
  ASSERT_TRUE(
      PumpUntil([] { return DialogsGuiWindow("Replace") != nullptr && DialogsGuiSettled(DialogsGuiWindow("Replace")); }));
  PumpUntilIdle();
  // Drawn is still true from the find dialog; the request resets it, so the wait below is for this
  // window's own paint.
  Id = DialogsGuiRequestDraw(DialogsGuiWindow("Replace"), Drawn);
  ASSERT_TRUE(PumpUntil([&] { return Drawn; }));
  g_signal_handler_disconnect(DialogsGuiWindow("Replace"), Id);
  PumpUntilIdle();
  DialogsGuiCheckForm(DialogsGuiWindow("Replace"), "KX_DIALOGS_REPLACE_SHOT");
  Replace.CloseDialog();
  PumpUntilIdle();
}

}  // namespace
