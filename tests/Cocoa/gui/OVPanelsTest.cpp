/*
 * Runs the application's alerts and its file, folder, colour and font panels as real GTK dialogs
 * and checks what they show and what they answer. The usual test queues an OVPanelAnswer first and
 * then makes the call that runs the dialog, because that call blocks in a modal loop until it is
 * answered. While the dialog is up, the Inspect callback examines it; afterwards the test checks
 * the return value and what was written back into the parameter record. The Inspected flags prove
 * that a callback really ran, as its expectations would otherwise be skipped in silence. One save
 * panel test sends keystrokes instead of queueing an answer.
 */
#include "Cocoa/OVPanels.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVColors.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVPanelRun.h"
#include "platform/corefoundation/CFArray.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/PanelTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

// The alerts and panels run for real; the panel hook answers them from inside
// their modal loops.

namespace {

// Bits of the button mask, which are not the numbers an alert answers. The mask for yes, no and
// cancel is 1 + 2 + 8 = 11, yet pressing No answers 7.
enum : int32_t { bYes = 1, bNo = 2, bOK = 4, bCancel = 8 };

// The text goes over with its length, so it needs no terminator. The holder has to outlive every
// raw pointer taken from it with get().
CFStringHolder PanelsTestString(const std::string& Text) {
  return CFStringHolder(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
}

// Each string's holder is a temporary that dies at the end of its statement, so the array must
// have its own reference for the elements to be readable later.
CFArrayHolder PanelsTestArray(const std::vector<std::string>& Texts) {
  CFMutableArrayRef Array = CFArrayCreateMutable();
  for (const std::string& Text : Texts) CFArrayAppendValue(Array, PanelsTestString(Text).get());
  return CFArrayHolder(Array);
}

// Sorts the chosen paths so that a test does not depend on the order the chooser reports them in.
// The sort is by byte, which puts "B.TXT" before "a.txt". A missing array gives an empty list.
std::vector<std::string> PanelsTestFileNames(const OVFilePanelParams& Params) {
  std::vector<std::string> Names;
  CFArrayRef Array = AsCFArray(Params.fileNames);
  if (Array == nullptr) return Names;
  for (CFIndex I = 0; I < CFArrayGetCount(Array); ++I)
    Names.push_back(CFStringGetUTF8Text(AsCFString(static_cast<CFTypeRef>(CFArrayGetValueAtIndex(Array, I)))));
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Asks the chooser's current filter about a name without needing a file on disk. A chooser with no
// filter lets every name pass.
bool PanelsTestPasses(GtkFileChooser* Chooser, const char* Name) {
  GtkFileFilter* Filter = gtk_file_chooser_get_filter(Chooser);
  if (Filter == nullptr) return true;
  GtkFileFilterInfo Info{};
  // Tells GTK which fields of the record are filled in; a rule that needs another field, such as a
  // MIME type, cannot match here.
  Info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  Info.display_name = Name;
  return gtk_file_filter_filter(Filter, &Info) != FALSE;
}

// GTK hands over a newly allocated string, or null when the chooser has no current folder. Null
// becomes an empty string here, and g_free accepts it too.
std::string PanelsTestCurrentFolder(GtkDialog* Dialog) {
  gchar* Folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(Dialog));
  std::string Result = Folder != nullptr ? Folder : "";
  g_free(Folder);
  return Result;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class TOVPanelsTest : public TPanelTest {};

// --- alerts ---------------------------------------------------------------

struct TAlertCase {
  const char* Name;
  int32_t Mask;
  // Titles replace the standard labels in the order yes, no or OK, cancel, not in the order shown.
  // "Save" and "Don't Save" on a yes/no/cancel alert therefore appear as "Save", "Cancel", "Don't
  // Save". Buttons without a title keep their standard label.
  std::vector<std::string> Titles;
  int32_t Press;  // position in the order shown; OVPanelClose, OVPanelEscape
  std::vector<std::string> Shown;
  // The cases expect 6 for yes, 7 for no and 2 for cancel, whatever the button's title or
  // position. 0 stands for a mask without buttons, or for a dialog that closed with nothing to
  // cancel.
  int32_t Result;
};

TEST_F(TOVPanelsTest, AnAlertShowsItsButtonsInOrderAndAnswersTheModalResult) {
  // To trace the first row: the buttons are shown as Yes, Cancel, No, so position 2 is No and the
  // result is 7. Position and result are separate numbers, and mixing them up would fail here.
  const TAlertCase Cases[] = {
      {"yes no cancel, no pressed", bYes | bNo | bCancel, {}, 2, {"Yes", "Cancel", "No"}, 7},
      {"yes no cancel, default pressed", bYes | bNo | bCancel, {}, 0, {"Yes", "Cancel", "No"}, 6},
      {"ok cancel with two titles", bOK | bCancel, {"Overwrite", "Keep"}, 1, {"Overwrite", "Keep"}, 2},
      {"one title for three buttons", bYes | bNo | bCancel, {"Replace"}, 1, {"Replace", "Cancel", "No"}, 2},
      {"no button", 0, {}, 0, {"OK"}, 0},
      // Escape and the window manager's close cancel a question that can be
      // cancelled; a yes/no question answers no button.
      {"closed by the window manager", bYes | bNo | bCancel, {}, OVPanelClose, {"Yes", "Cancel", "No"}, 2},
      {"escape on a save question", bYes | bNo | bCancel, {"Save", "Don't Save"}, OVPanelEscape,
       {"Save", "Cancel", "Don't Save"}, 2},
      {"escape on ok cancel with titles", bOK | bCancel, {"Overwrite", "Keep"}, OVPanelEscape, {"Overwrite", "Keep"}, 2},
      {"escape on yes no", bYes | bNo, {}, OVPanelEscape, {"Yes", "No"}, 0},
  };
  for (const TAlertCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Starts anew for each case, so that one case's inspection cannot vouch for the next.
    bool Inspected = false;
    OVPanelAnswer Answer;
    Answer.Kind = pkAlert;
    Answer.Button = Case.Press;
    // Capturing by reference works because the alert is run and answered within this pass of the
    // loop, while the captured locals still exist.
    Answer.Inspect = [&](GtkDialog* Dialog) {
      Inspected = true;
      EXPECT_EQ(OVAppGetModalWindow(), GTK_WINDOW(Dialog));
      std::vector<std::string> Shown;
      int PreviousX = -1;
      // Buttons carry the response id 1000 plus their position, and the loop stops at the first id
      // without a widget. With three buttons it finds 1000, 1001 and 1002 and ends at 1003.
      for (int32_t P = 0; GtkWidget* Button = gtk_dialog_get_widget_for_response(Dialog, 1000 + P); ++P) {
        Shown.emplace_back(gtk_button_get_label(GTK_BUTTON(Button)));
        int X = 0, Y = 0;
        // The ids alone do not prove the order on the screen, so the real position is measured in
        // the dialog's coordinates. Each button must start further right than the one before; -1
        // lets the first start at 0.
        gtk_widget_translate_coordinates(Button, GTK_WIDGET(Dialog), 0, 0, &X, &Y);
        EXPECT_GT(X, PreviousX) << "button " << P << " is not right of the one before";
        PreviousX = X;
      }
      EXPECT_EQ(Shown, Case.Shown);
      // The default button is the one in position 0 in every case, including those with custom
      // titles.
      EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(Dialog)), gtk_dialog_get_widget_for_response(Dialog, 1000));
    };
    // Has to come before OVRunAlert, which does not return until the dialog has been answered.
    OVPanelHookQueue(std::move(Answer));
    CFStringHolder Message = PanelsTestString("Save the changes?");
    CFArrayHolder Titles = PanelsTestArray(Case.Titles);
    // Without titles the call gets a null pointer rather than an empty array, so both forms of the
    // argument are covered by the table.
    EXPECT_EQ(OVRunAlert(nullptr, Message.get(), nullptr, 3, Case.Mask, Case.Titles.empty() ? nullptr : Titles.get()),
              Case.Result);
    EXPECT_TRUE(Inspected);
  }
}

// The alert as the user sees it: the style of its type, both texts, and a
// picture with something in it.
TEST_F(TOVPanelsTest, AnAlertDrawsItsTextsAndStyle) {
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  // Button is not set, so the hook's default answer is used; the result 1 expected below is the
  // one for OK.
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    GtkMessageType Type = GTK_MESSAGE_OTHER;
    gchar* Text = nullptr;
    gchar* Secondary = nullptr;
    // String properties come back as copies that the caller frees. The closing null ends the list
    // of names and must stay last.
    g_object_get(Dialog, "message-type", &Type, "text", &Text, "secondary-text", &Secondary, nullptr);
    EXPECT_EQ(Type, GTK_MESSAGE_ERROR);
    EXPECT_STREQ(Text, "The file could not be saved.");
    EXPECT_STREQ(Secondary, "The disk is full.");
    g_free(Text);
    g_free(Secondary);
    const TWidgetShot Shot(GTK_WIDGET(Dialog), nullptr, CAIRO_FORMAT_ARGB32);
    // A fatal assertion in a lambda returns from the lambda alone. The test body carries on, so
    // the alert's result is still checked.
    ASSERT_GT(Shot.W, 100);
    ASSERT_GT(Shot.H, 50);
    const std::vector<uint32_t> Pixels = Shot.Pixels();
    // A set keeps each pixel value once; a dialog that drew nothing but its background would leave
    // a single entry.
    const std::set<uint32_t> Colours(Pixels.begin(), Pixels.end());
    // Background, text with its antialiasing, buttons and the icon: many shades.
    EXPECT_GT(Colours.size(), 20u);
  };
  OVPanelHookQueue(std::move(Answer));
  CFStringHolder Message = PanelsTestString("The file could not be saved.");
  CFStringHolder Informative = PanelsTestString("The disk is full.");
  // Alert type 1 is what must produce the error style checked above.
  EXPECT_EQ(OVRunAlert(nullptr, Message.get(), Informative.get(), 1, bOK, nullptr), 1);
  EXPECT_TRUE(Inspected);
}

// The parent path of OVRunAlert (the window of a window handle) ends here.
TEST_F(TOVPanelsTest, AnAlertWithAParentIsModalOnItAndTheModalWindowComesBack) {
  GtkWidget* Parent = ShowTestWindow(300, 200);
  // This window is never shown. It stands in for a dialog that was already modal before the alert
  // began, so that the restoring of the modal window can be observed.
  GtkWindow* Outer = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  OVAppSetModalWindow(Outer);
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Button = 1;
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(Dialog)), GTK_WINDOW(Parent));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(Dialog)));
    EXPECT_EQ(OVAppGetModalWindow(), GTK_WINDOW(Dialog));
  };
  OVPanelHookQueue(std::move(Answer));
  // OVAlertRun takes the GtkWindow itself, so the parent needs no framework handle. Position 1 of
  // an OK/Cancel alert is Cancel, which answers 2.
  EXPECT_EQ(OVAlertRun(GTK_WINDOW(Parent), "Replace?", nullptr, 0, OVAlertButtonsFor(bOK | bCancel, {})), 2);
  EXPECT_TRUE(Inspected);
  // Setting the modal window returns the previous one, so this one call checks that the alert put
  // Outer back and also clears the pointer before Outer is destroyed.
  EXPECT_EQ(OVAppSetModalWindow(nullptr), Outer);
  gtk_widget_destroy(GTK_WIDGET(Outer));
  gtk_widget_destroy(Parent);
}

// A window freed while its alert runs (a release delivered by the alert's
// own loop) leaves the alert on the screen until the user answers it.
TEST_F(TOVPanelsTest, AnAlertOutlivesItsParentAndIsAnsweredAsShown) {
  GtkWidget* Parent = ShowTestWindow(300, 200);
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Button = 1;
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    // Runs inside the alert's modal loop, so the parent goes away while OVAlertRun is still on the
    // stack and still has to return an answer.
    gtk_widget_destroy(Parent);
    // Lets the events that follow the destruction be handled first; a dialog that closes along
    // with its parent might otherwise still look visible.
    PumpUntilIdle();
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(Dialog))) << "still shown after its parent went";
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(Dialog)), nullptr);
  };
  OVPanelHookQueue(std::move(Answer));
  // Position 1 is Cancel, hence 2. An alert torn down with its parent would not report that
  // button.
  EXPECT_EQ(OVAlertRun(GTK_WINDOW(Parent), "Could not open the file.", nullptr, 1, OVAlertButtonsFor(bOK | bCancel, {})),
            2)
      << "the button the user pressed, not a closed alert's 0";
  EXPECT_TRUE(Inspected);
}

TEST_F(TOVPanelsTest, AnAnswerOfTheWrongKindIsReportedAndClosesTheDialog) {
  OVPanelAnswer Answer;
  // Queued for a colour panel on purpose, while the dialog that comes up is an alert.
  Answer.Kind = pkColorPanel;
  Answer.Button = OVPanelOK;
  OVPanelHookQueue(std::move(Answer));
  // Static because EXPECT_NONFATAL_FAILURE runs its statement inside a function of its own, which
  // cannot reach the test's ordinary local variables.
  static int32_t Result = -1;
  // Passes if the statement raises exactly one non-fatal failure containing this text; that
  // failure is then not counted against the test.
  EXPECT_NONFATAL_FAILURE(Result = OVAlertRun(nullptr, "Go on?", nullptr, 2, OVAlertButtonsFor(bYes | bNo, {})),
                          "an answer for the colour panel met the alert");
  // The alert must still end rather than wait for ever. Closing a yes/no question has no cancel to
  // fall back on, so it answers 0.
  EXPECT_EQ(Result, 0);
}

// --- file panels ------------------------------------------------------------

// A save panel for three types under two format names.
struct TSaveParams {
  CFStringHolder Title = PanelsTestString("Save Picture");
  CFArrayHolder Types = PanelsTestArray({"png", "jpg", "jpeg"});
  // Runs parallel to Types: "png" belongs to the first name, "jpg" and "jpeg" share the second.
  // Format index 0 therefore means PNG and 1 means JPEG, although there are three types.
  CFArrayHolder Names = PanelsTestArray({"PNG image", "JPEG image", "JPEG image"});
  CFStringHolder Directory;
  CFStringHolder Name = PanelsTestString("picture");
  // Holds raw pointers into the holders above, so this object has to live until the panel has
  // returned and its parameters have been read.
  OVFilePanelParams Params{};

  TSaveParams(const std::string& Folder, int64_t FormatIndex) : Directory(PanelsTestString(Folder)) {
    Params.title = Title.get();
    Params.fileTypes = Types.get();
    Params.formatNames = Names.get();
    Params.directory = Directory.get();
    Params.fileName = Name.get();
    Params.formatIndex = FormatIndex;
  }
};

TEST_F(TOVPanelsTest, TheFormatPopUpListsEachNameOnceAndItsChoiceSetsTheFilter) {
  // Starts on JPEG, while the answer below picks format 0, so that both the initial selection and
  // a later change are seen.
  TSaveParams Save(GetFolder(), 1);
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkSavePanel;
  Answer.Button = OVPanelOK;
  Answer.Paths = {"shot"};
  Answer.Format = 0;
  // Runs before the hook's own choice of name and format takes effect, so the panel is first seen
  // as the parameters set it up.
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    GtkFileChooser* Chooser = GTK_FILE_CHOOSER(Dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(Chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Dialog)), "Save Picture");
    EXPECT_TRUE(gtk_file_chooser_get_create_folders(Chooser));
    EXPECT_EQ(PanelsTestCurrentFolder(Dialog), GetFolder());
    gchar* Name = gtk_file_chooser_get_current_name(Chooser);
    EXPECT_STREQ(Name, "picture");
    g_free(Name);

    GtkWidget* Accessory = gtk_file_chooser_get_extra_widget(Chooser);
    ASSERT_TRUE(GTK_IS_FIXED(Accessory));
    int Width = 0, Height = 0;
    gtk_widget_get_size_request(Accessory, &Width, &Height);
    EXPECT_EQ(Width, 313);
    EXPECT_EQ(Height, 48);
    GtkComboBox* PopUp = nullptr;
    // The list itself belongs to the caller and is freed after the loop; the widgets in it still
    // belong to the container.
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Accessory));
    for (GList* C = Children; C != nullptr; C = C->next) {
      GtkWidget* Child = GTK_WIDGET(C->data);
      int X = 0, Y = 0;
      gtk_container_child_get(GTK_CONTAINER(Accessory), Child, "x", &X, "y", &Y, nullptr);
      gtk_widget_get_size_request(Child, &Width, &Height);
      if (GTK_IS_LABEL(Child)) {
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Child)), "File Format:");
        // Comparing position and size as one vector makes a failure print all four numbers at
        // once.
        EXPECT_EQ(std::vector<int>({X, Y, Width, Height}), std::vector<int>({14, 17, 86, 17}));
      } else {
        // The accessory is expected to hold a label and a pop-up, so a child that is not the label
        // is taken to be the combo box.
        PopUp = GTK_COMBO_BOX(Child);
        EXPECT_EQ(std::vector<int>({X, Y, Width, Height}), std::vector<int>({96, 11, 200, 26}));
      }
    }
    g_list_free(Children);
    ASSERT_NE(PopUp, nullptr);
    // Three types go in but two entries come out, because the repeated "JPEG image" is folded into
    // one.
    EXPECT_EQ(ComboBoxTexts(PopUp), std::vector<std::string>({"PNG image", "JPEG image"}));

    // The filter starts at the selected format, without case.
    EXPECT_EQ(gtk_combo_box_get_active(PopUp), 1);
    EXPECT_TRUE(PanelsTestPasses(Chooser, "a.JPG"));
    EXPECT_TRUE(PanelsTestPasses(Chooser, "b.jpeg"));
    EXPECT_FALSE(PanelsTestPasses(Chooser, "c.png"));
    // Each choice moves it, and formatIndex with it.
    gtk_combo_box_set_active(PopUp, 0);
    EXPECT_TRUE(PanelsTestPasses(Chooser, "c.PNG"));
    EXPECT_FALSE(PanelsTestPasses(Chooser, "a.jpg"));
    // The record is updated while the panel is still open, not just when it returns.
    EXPECT_EQ(Save.Params.formatIndex, 0);
    // Leaves the pop-up on JPEG, so that the final index of 0 can come only from the format in the
    // queued answer.
    gtk_combo_box_set_active(PopUp, 1);
    EXPECT_EQ(Save.Params.formatIndex, 1);
  };
  OVPanelHookQueue(std::move(Answer));
  EXPECT_EQ(OVRunSavePanel(&Save.Params), 1);
  EXPECT_TRUE(Inspected);
  // The typed "shot" has no type, so it gets the one of the format chosen last: "shot.png".
  EXPECT_EQ(PanelsTestFileNames(Save.Params), std::vector<std::string>({Path("shot.png")}));
  EXPECT_EQ(Save.Params.formatIndex, 0);
}

TEST_F(TOVPanelsTest, TheSavePanelAppendsTheChosenFormatsTypeToANameWithoutAnAllowedOne) {
  // Needed for the last case, where the typed name is a full path into a folder other than the one
  // the panel shows.
  std::filesystem::create_directory(Path("sub"));
  struct TCase {
    std::string Typed;
    int32_t Format;
    std::string Chosen;
  };
  // A name is kept if its type belongs to the chosen format, in either case: "Shot.JPEG" stays as
  // it is. Otherwise the format's first type is appended, not swapped in, so "shot.jpg" saved as
  // PNG becomes "shot.jpg.png".
  const TCase Cases[] = {
      {"shot", 1, "shot.jpg"},
      {"Shot.JPEG", 1, "Shot.JPEG"},
      {"shot.jpg", 0, "shot.jpg.png"},
      {Path("sub/deep"), 0, "sub/deep.png"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Typed);
    // An index out of range leaves the first entry chosen.
    TSaveParams Save(GetFolder(), 7);
    OVPanelAnswer Answer;
    Answer.Kind = pkSavePanel;
    Answer.Button = OVPanelOK;
    Answer.Paths = {Case.Typed};
    Answer.Format = Case.Format;
    OVPanelHookQueue(std::move(Answer));
    EXPECT_EQ(OVRunSavePanel(&Save.Params), 1);
    EXPECT_EQ(PanelsTestFileNames(Save.Params), std::vector<std::string>({Path(Case.Chosen)}));
    // The index began at 7, so it has to have been overwritten with the choice, even where the
    // choice is entry 0.
    EXPECT_EQ(Save.Params.formatIndex, Case.Format);
  }
}

// The name with its type appended is the one confirmed: an existing file is
// never chosen without the user's word.
TEST_F(TOVPanelsTest, ReplacingAnExistingFileIsConfirmedForTheNameWithItsType) {
  MakeFile("old.png");
  TSaveParams Save(GetFolder(), 0);
  GtkDialog* Panel = nullptr;
  // Three answers are queued for a single call and are used in order: the panel accepts "old", the
  // confirmation is refused, and the same panel then accepts "new".
  OVPanelAnswer First;
  First.Kind = pkSavePanel;
  First.Button = OVPanelOK;
  First.Paths = {"old"};
  First.Inspect = [&](GtkDialog* Dialog) { Panel = Dialog; };
  OVPanelHookQueue(std::move(First));
  OVPanelAnswer Refuse;
  Refuse.Kind = pkAlert;
  // Position 0 is Cancel and sends the user back to the panel; position 1, used further down,
  // replaces the file.
  Refuse.Button = 0;
  Refuse.Inspect = [&](GtkDialog* Dialog) {
    // The question must sit on the save panel, not on the window beneath it, and must take over as
    // the modal window while it is up.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(Dialog)), GTK_WINDOW(Panel));
    EXPECT_EQ(OVAppGetModalWindow(), GTK_WINDOW(Dialog));
    gchar* Text = nullptr;
    g_object_get(Dialog, "text", &Text, nullptr);
    EXPECT_NE(std::string(Text).find("old.png"), std::string::npos) << Text;
    g_free(Text);
    // The safe answer is the default.
    GtkWidget* Default = gtk_window_get_default_widget(GTK_WINDOW(Dialog));
    ASSERT_NE(Default, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Default)), "Cancel");
  };
  OVPanelHookQueue(std::move(Refuse));
  // Refused: the panel is still there, and answers another name.
  OVPanelAnswer Second;
  Second.Kind = pkSavePanel;
  Second.Button = OVPanelOK;
  Second.Paths = {"new"};
  Second.Inspect = [&](GtkDialog* Dialog) {
    // The same dialog object comes back, and the modal window has returned to it from the
    // confirmation.
    EXPECT_EQ(Dialog, Panel);
    EXPECT_EQ(OVAppGetModalWindow(), GTK_WINDOW(Dialog));
  };
  OVPanelHookQueue(std::move(Second));
  EXPECT_EQ(OVRunSavePanel(&Save.Params), 1);
  EXPECT_EQ(PanelsTestFileNames(Save.Params), std::vector<std::string>({Path("new.png")}));

  // A second run with the same record, which still carries the names from the first; they must be
  // replaced by the new answer.
  OVPanelAnswer Again;
  Again.Kind = pkSavePanel;
  Again.Button = OVPanelOK;
  Again.Paths = {"old"};
  OVPanelHookQueue(std::move(Again));
  OVPanelAnswer Replace;
  Replace.Kind = pkAlert;
  Replace.Button = 1;
  OVPanelHookQueue(std::move(Replace));
  EXPECT_EQ(OVRunSavePanel(&Save.Params), 1);
  EXPECT_EQ(PanelsTestFileNames(Save.Params), std::vector<std::string>({Path("old.png")}));
}

TEST_F(TOVPanelsTest, ASavePanelWithOneTypeHasNoPopUp) {
  CFArrayHolder Types = PanelsTestArray({"txt"});
  CFArrayHolder Names = PanelsTestArray({"Text"});
  CFStringHolder Directory = PanelsTestString(GetFolder());
  OVFilePanelParams Params{};
  Params.fileTypes = Types.get();
  Params.formatNames = Names.get();
  Params.directory = Directory.get();
  // Out of range on purpose. With one type there is no pop-up to write the index, so 5 must come
  // back unchanged.
  Params.formatIndex = 5;
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkSavePanel;
  Answer.Button = OVPanelOK;
  Answer.Paths = {"notes"};
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    GtkFileChooser* Chooser = GTK_FILE_CHOOSER(Dialog);
    EXPECT_EQ(gtk_file_chooser_get_extra_widget(Chooser), nullptr);
    // The filter is set even without a pop-up, and it ignores case here as well.
    EXPECT_TRUE(PanelsTestPasses(Chooser, "A.TXT"));
    EXPECT_FALSE(PanelsTestPasses(Chooser, "a.md"));
  };
  OVPanelHookQueue(std::move(Answer));
  EXPECT_EQ(OVRunSavePanel(&Params), 1);
  EXPECT_TRUE(Inspected);
  EXPECT_EQ(PanelsTestFileNames(Params), std::vector<std::string>({Path("notes.txt")}));
  EXPECT_EQ(Params.formatIndex, 5);
}

// A user who types a name into the save panel and presses Return at once
// (before the panel has looked at the name) saves under that name. Keys go
// to the panel as the keyboard's do; no hook answer is queued.
struct TSavePanelTypist {
  // Tells the wanted panel from other file choosers by the folder it shows.
  std::string Folder;
  std::string Typed;
  bool KeysPut = false;
  bool ClosedByGuard = false;
  // The id of the pending time-out, or 0 when there is none, which is what the destructor relies
  // on.
  guint Guard = 0;

  // Returns a panel only once it is mapped, shows the right folder and has the focus in a text
  // entry. Keys sent any earlier would not reach the name field.
  static GtkWidget* ShownPanel(const std::string& Folder) {
    GtkWidget* Found = nullptr;
    GList* Tops = gtk_window_list_toplevels();
    for (GList* T = Tops; T != nullptr; T = T->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(T->data) && gtk_widget_get_mapped(GTK_WIDGET(T->data)) &&
          PanelsTestCurrentFolder(GTK_DIALOG(T->data)) == Folder &&
          GTK_IS_ENTRY(gtk_window_get_focus(GTK_WINDOW(T->data))))
        Found = GTK_WIDGET(T->data);
    g_list_free(Tops);
    return Found;
  }
  // An idle callback that keeps being called from the panel's own loop until the panel is ready.
  // It then puts all the keys in one go, so the Return follows the name without a pause.
  static gboolean Look(gpointer Data) {
    auto* Self = static_cast<TSavePanelTypist*>(Data);
    GtkWidget* Panel = ShownPanel(Self->Folder);
    if (Panel == nullptr) return G_SOURCE_CONTINUE;
    GdkWindow* Window = gtk_widget_get_window(Panel);
    // Converts one char at a time, so Typed has to be plain ASCII.
    for (const char C : Self->Typed) PutKeyStroke(Window, gdk_unicode_to_keyval(static_cast<guint32>(C)));
    PutKeyStroke(Window, GDK_KEY_Return);
    Self->KeysPut = true;
    // Only ends a broken run: a panel that ignores the Return stays open.
    Self->Guard = g_timeout_add_seconds(30, +[](gpointer Data) -> gboolean {
      auto* Self = static_cast<TSavePanelTypist*>(Data);
      // Returning G_SOURCE_REMOVE ends this source, so the id is cleared first; otherwise the
      // destructor would remove a source that no longer exists.
      Self->Guard = 0;
      if (GtkWidget* Panel = ShownPanel(Self->Folder)) {
        Self->ClosedByGuard = true;
        // Closing the panel lets OVRunSavePanel return, so the test fails with a message instead
        // of hanging.
        gtk_window_close(GTK_WINDOW(Panel));
      }
      return G_SOURCE_REMOVE;
    }, Self);
    return G_SOURCE_REMOVE;
  }
  // A working run ends long before the 30 seconds are up. Removing the time-out keeps it from
  // firing later with a pointer to a destroyed object.
  ~TSavePanelTypist() {
    if (Guard != 0) g_source_remove(Guard);
  }
};

TEST_F(TOVPanelsTest, ReturnRightAfterTypingANameSaves) {
  struct TCase {
    const char* What;
    // Typing replaces a selected preset, so both cases must end as "notes.txt"; were the preset
    // not selected, "picture" would remain part of the name.
    const char* Preset;
  };
  for (const TCase& Case : {TCase{"an empty name field", ""}, TCase{"a preset name, selected", "picture"}}) {
    SCOPED_TRACE(Case.What);
    CFArrayHolder Types = PanelsTestArray({"txt"});
    CFStringHolder Directory = PanelsTestString(GetFolder());
    CFStringHolder Name = PanelsTestString(Case.Preset);
    OVFilePanelParams Params{};
    Params.fileTypes = Types.get();
    Params.directory = Directory.get();
    Params.fileName = Name.get();
    TSavePanelTypist Typist;
    Typist.Folder = GetFolder();
    Typist.Typed = "notes";
    // Added before the panel exists; it gets its turn once OVRunSavePanel is running its loop.
    g_idle_add(&TSavePanelTypist::Look, &Typist);
    EXPECT_EQ(OVRunSavePanel(&Params), 1);
    EXPECT_TRUE(Typist.KeysPut);
    EXPECT_FALSE(Typist.ClosedByGuard) << "Return did not save";
    EXPECT_EQ(PanelsTestFileNames(Params), std::vector<std::string>({Path("notes.txt")}));
  }
}

TEST_F(TOVPanelsTest, TheOpenPanelWithMultiSelectAnswersEveryChosenPath) {
  for (const char* Name : {"a.txt", "B.TXT", "c.dat"}) MakeFile(Name);
  CFArrayHolder Types = PanelsTestArray({"txt"});
  CFStringHolder Directory = PanelsTestString(GetFolder());
  OVFilePanelParams Params{};
  Params.fileTypes = Types.get();
  Params.directory = Directory.get();
  Params.multiSelect = 1;
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkOpenPanel;
  Answer.Button = OVPanelOK;
  Answer.Paths = {Path("a.txt"), Path("B.TXT")};
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    GtkFileChooser* Chooser = GTK_FILE_CHOOSER(Dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(Chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(Chooser));
    EXPECT_EQ(PanelsTestCurrentFolder(Dialog), GetFolder());
    EXPECT_TRUE(PanelsTestPasses(Chooser, "B.TXT"));
    EXPECT_FALSE(PanelsTestPasses(Chooser, "c.dat"));
    EXPECT_EQ(OVAppGetModalWindow(), GTK_WINDOW(Dialog));
  };
  OVPanelHookQueue(std::move(Answer));
  EXPECT_EQ(OVRunOpenPanel(&Params), 1);
  EXPECT_TRUE(Inspected);
  // The expected list is in byte order to match the sorted result, with the capital B first.
  EXPECT_EQ(PanelsTestFileNames(Params), std::vector<std::string>({Path("B.TXT"), Path("a.txt")}));

  // Cancelled: 0 and no names (the last panel's array is given up).
  OVPanelAnswer Cancel;
  Cancel.Kind = pkOpenPanel;
  Cancel.Button = OVPanelCancel;
  OVPanelHookQueue(std::move(Cancel));
  // Reuses the record that still holds the two names, which shows that a cancelled panel clears
  // them.
  EXPECT_EQ(OVRunOpenPanel(&Params), 0);
  EXPECT_EQ(Params.fileNames, nullptr);
}

TEST_F(TOVPanelsTest, TheFolderPanelStartsInTheDocumentsFolderWhenItsFolderIsMissing) {
  const gchar* Documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // Works out the fallback for the machine the test runs on: the documents folder if one is
  // configured and exists, otherwise the home folder.
  const std::string Expected =
      Documents != nullptr && g_file_test(Documents, G_FILE_TEST_IS_DIR) ? Documents : g_get_home_dir();
  // Neither "missing" nor the folder inside it is created, so the panel cannot open there.
  CFStringHolder Missing = PanelsTestString(Path("missing/folder"));
  OVFilePanelParams Params{};
  Params.directory = Missing.get();
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkFolderPanel;
  Answer.Button = OVPanelOK;
  Answer.Paths = {GetFolder()};
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    GtkFileChooser* Chooser = GTK_FILE_CHOOSER(Dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(Chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_TRUE(gtk_file_chooser_get_create_folders(Chooser));
    EXPECT_EQ(PanelsTestCurrentFolder(Dialog), Expected);
  };
  OVPanelHookQueue(std::move(Answer));
  EXPECT_EQ(OVRunSelectFolderPanel(&Params), 1);
  EXPECT_TRUE(Inspected);
  EXPECT_EQ(PanelsTestFileNames(Params), std::vector<std::string>({GetFolder()}));
}

// --- colour and font panels --------------------------------------------------

TEST_F(TOVPanelsTest, TheColourPanelAnswersTheColourShownWhenItCloses) {
  struct TCase {
    const char* Name;
    int64_t Given;
    // Without a value the hook leaves the panel's colour alone.
    std::optional<int32_t> Picked;
    int32_t Button;
    int64_t Answer;
  };
  const TCase Cases[] = {
      // Only the low 32 bits are a colour.
      {"closed untouched", 0x7FFF000000123456, std::nullopt, OVPanelClose, 0x123456},
      {"cancelled untouched", 0x00AB0C, std::nullopt, OVPanelCancel, 0x00AB0C},
      {"changed and cancelled", 0x123456, 0x55AA00, OVPanelCancel, 0x55AA00},
      {"changed and chosen", 0x123456, 0x0000FF, OVPanelOK, 0x0000FF},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    bool Inspected = false;
    OVPanelAnswer Answer;
    Answer.Kind = pkColorPanel;
    Answer.Button = Case.Button;
    Answer.Color = Case.Picked;
    Answer.Inspect = [&](GtkDialog* Dialog) {
      Inspected = true;
      GdkRGBA Shown;
      gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(Dialog), &Shown);
      // For the first case 0x7FFF000000123456 is cut to 0x00123456, which is what the panel must
      // show.
      EXPECT_EQ(OVColorFromRGBA(Shown), static_cast<int32_t>(Case.Given & 0xFFFFFFFF));
      EXPECT_EQ(OVAppGetModalWindow(), GTK_WINDOW(Dialog));
    };
    OVPanelHookQueue(std::move(Answer));
    int64_t Color = Case.Given;
    // The panel answers 1 for OK, cancel and close alike, so a caller cannot tell them apart by
    // the result; the colour last shown counts in each case.
    EXPECT_EQ(OVRunColorPanel(&Color), 1);
    EXPECT_TRUE(Inspected);
    EXPECT_EQ(Color, Case.Answer);
  }
}

TEST_F(TOVPanelsTest, TheFontPanelRoundTripKeepsTheColour) {
  CFStringHolder Given = PanelsTestString("DejaVu Sans");
  CFRetain(Given.get());  // the record's reference, which the panel gives back
  // The record is name, size, colour and bold. The panel replaces the name, so the record needs a
  // reference of its own beside the holder's.
  OVFontData Font{Given.get(), 12, 0x00FF00, 0};
  bool Inspected = false;
  OVPanelAnswer Answer;
  Answer.Kind = pkFontPanel;
  Answer.Button = OVPanelOK;
  Answer.Font = "DejaVu Serif Bold 14.5";
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    // GTK returns a description that the caller owns, hence the free below.
    PangoFontDescription* Shown = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(Dialog));
    ASSERT_NE(Shown, nullptr);
    EXPECT_STREQ(pango_font_description_get_family(Shown), "DejaVu Sans");
    // Pango counts sizes in units of 1/PANGO_SCALE, so 12 points are 12 * 1024 = 12288.
    EXPECT_EQ(pango_font_description_get_size(Shown), 12 * PANGO_SCALE);
    EXPECT_EQ(pango_font_description_get_weight(Shown), PANGO_WEIGHT_NORMAL);
    pango_font_description_free(Shown);
  };
  OVPanelHookQueue(std::move(Answer));
  EXPECT_EQ(OVRunFontPanel(&Font), 1);
  EXPECT_TRUE(Inspected);
  // The count goes from 1 at creation to 2 with the retain above and back to 1 once the panel has
  // released the old name, leaving the holder's reference.
  EXPECT_EQ(Given->RefCount.load(), 1);
  ASSERT_NE(Font.name, nullptr);
  EXPECT_EQ(CFStringGetUTF8Text(Font.name), "DejaVu Serif");
  // The size is a whole number, so the chosen 14.5 comes back as 14.
  EXPECT_EQ(Font.size, 14);
  // A bold face is reported as 2, not 1; the second run below feeds this value back in and must
  // get it out again.
  EXPECT_EQ(Font.bold, 2);
  EXPECT_EQ(Font.color, 0x00FF00);

  // Closed untouched: the same font comes back.
  OVPanelAnswer Close;
  Close.Kind = pkFontPanel;
  Close.Button = OVPanelClose;
  OVPanelHookQueue(std::move(Close));
  EXPECT_EQ(OVRunFontPanel(&Font), 1);
  EXPECT_EQ(CFStringGetUTF8Text(Font.name), "DejaVu Serif");
  EXPECT_EQ(Font.size, 14);
  EXPECT_EQ(Font.bold, 2);
  EXPECT_EQ(Font.color, 0x00FF00);
  // The name now in the record came from the panel and has no holder, so the test gives up that
  // reference itself.
  CFRelease(Font.name);
}

}  // namespace
