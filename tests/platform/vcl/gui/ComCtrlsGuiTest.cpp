/*
 * Builds the common controls on a real window, feeds them GDK events or property changes, and
 * reads back both the control's own state and the GTK widget behind it. The suite starts the class
 * library once; a new form and log are made for each test, which parents its controls to the form
 * and shows it before looking at their widgets. Event handlers append short strings to the shared
 * log, so a test can compare the exact order of notifications. One test instead has a registered
 * loader bind controls to the views of an interface file. The theme test needs no window and draws
 * into bitmaps.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/OrvaneLoader.h"
#include "platform/vcl/Themes.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/WindowControlTestSupport.h"

// The common controls over real views: a user's page change that OnChanging
// refuses, the up-down's clicks and its associate, values that reach the
// slider and the progress bar, the status bar's panels as painted, every
// theme element, and a window showing them all.

namespace {

class TComCtrlsGuiForm : public TGuiWindowControl {
public:
  // The width leaves a page control of 300 at x = 10 room beside a column of controls that runs
  // from x = 330 to 470.
  TComCtrlsGuiForm() : TGuiWindowControl(480, 360) {}
};

// An edit view, the usual associate of an up-down.
class TComCtrlsGuiEdit : public TWinControl {
public:
  using TWinControl::TWinControl;

protected:
  // The up-down test reads this view's text through prControlText and casts its widget to
  // GtkEntry, so the handle has to be that of an entry.
  OVHandle CreateNativeView(const CGRect& Bounds) override { return OVControlCreateEdit(0, Bounds); }
};

// Callers borrow the widget and do not release it. It belongs to the current handle, so it has to
// be fetched again after a handle is destroyed and remade.
GtkWidget* ComCtrlsGuiView(const TControl* Control) { return OVControl::cast(Control->GetHandle())->view(); }

// The window that takes Owner's input: its input-only event window when it
// has one, else the window it draws in.
GdkWindow* ComCtrlsGuiInputWindow(GtkWidget* Owner) {
  GdkWindow* Parent = gtk_widget_get_window(Owner);
  // The peeked list belongs to GDK, so it is walked without being freed.
  for (GList* L = gdk_window_peek_children(Parent); L != nullptr; L = L->next) {
    gpointer Data = nullptr;
    // GTK keeps the widget a GdkWindow belongs to as the window's user data, which tells Owner's
    // event window from those of widgets lying in the same parent window.
    gdk_window_get_user_data(GDK_WINDOW(L->data), &Data);
    if (Data == Owner && gdk_window_get_window_type(GDK_WINDOW(L->data)) == GDK_WINDOW_CHILD &&
        !gdk_window_has_native(GDK_WINDOW(L->data)) && gdk_window_is_input_only(GDK_WINDOW(L->data)))
      return GDK_WINDOW(L->data);
  }
  // Without an event window of its own, Owner gets its input in the window it draws in, and the
  // click needs no further shift.
  return Parent;
}

// A left click at the middle of Target, delivered to Owner's input window
// (Target is Owner or a part drawn in Owner's window).
void ComCtrlsGuiClick(GtkWidget* Owner, GtkWidget* Target) {
  GdkWindow* Input = ComCtrlsGuiInputWindow(Owner);
  GtkAllocation A;
  gtk_widget_get_allocation(Target, &A);
  // The allocation of a widget without a window is relative to the GdkWindow it draws in, so its
  // origin is part of the point. At (20, 30) with size 40 x 10 the middle is (40, 35).
  double X = A.x + A.width / 2.0, Y = A.y + A.height / 2.0;
  // A widget with its own window starts at (0, 0) there, so the allocation's origin must not be
  // added.
  if (gtk_widget_get_has_window(Target)) X = A.width / 2.0, Y = A.height / 2.0;
  if (Input != gtk_widget_get_window(Owner)) {
    // Event coordinates count from the input window's corner. If that window lies at (15, 30) in
    // the drawing window, the point (40, 35) is sent as (25, 5).
    int WX = 0, WY = 0;
    gdk_window_get_position(Input, &WX, &WY);
    X -= WX;
    Y -= WY;
  }
  // The pointer arrives before the button goes down, as with a real mouse, so a widget that tracks
  // the pointer knows it is inside at the press.
  PutMotionEvent(Input, X, Y);
  PutButtonEvent(Input, GDK_BUTTON_PRESS, 1, X, Y);
  // GDK's state mask tells what was held just before the event, so the release still carries
  // button 1 while the press does not.
  PutButtonEvent(Input, GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  PumpUntilIdle();
}

// Receives the events of the controls under test. It is a TObject so that its methods can be bound
// to the library's event types.
class TComCtrlsGuiLog : public TObject {
public:
  std::vector<std::string> Seen;
  bool AllowPage = true;
  void Changing(TObject*, bool& Allow) {
    Seen.push_back("changing");
    // The answer goes back through the reference: with AllowPage false the page control is told to
    // stay where it is.
    Allow = AllowPage;
  }
  void Change(TObject*) { Seen.push_back("change"); }
  void UpDownClick(TObject*, TUDBtnType B) { Seen.push_back(B == btNext ? "next" : "prev"); }
  void DrawPanel(TStatusBar* Bar, TStatusPanel* Panel, const TRect& R) {
    Seen.push_back("draw " + std::to_string(Panel->GetIndex()));
    // Holds the rectangle of the last panel drawn, to be compared with what GetPanelRect gives.
    DrawnRect = R;
    // Pure red over the whole rectangle lets the test count exactly which pixels the handler was
    // given.
    Bar->GetCanvas().FillRect(R, clRed);
  }
  TRect DrawnRect;
};

// A window of the interface file tests/data/comctrls/ComCtrlsTest.ui, its
// controls bound by a loader as form definitions bind them.
class TComCtrlsGuiNibForm : public TLoadableWinControl {
public:
  TComCtrlsGuiNibForm() : TLoadableWinControl(nullptr) {}
  // These stay null until the registered loader's Load has bound them, so they may be used only
  // after LoadFromNib.
  TPageControl* PageControl = nullptr;
  TTabSheet* FirstTab = nullptr;
  TTabSheet* SecondTab = nullptr;
  TProgressBar* PageProgress = nullptr;
  TTrackBar* TrackBar = nullptr;
  TProgressBar* ProgressBar = nullptr;
  TStatusBar* StatusBar = nullptr;
};

// The names here are the same seven that Load gives its controls before binding them. A control
// added to one list has to be added to the other.
const OVBinderOutlet ComCtrlsGuiOutlets[] = {{"PageControl", 1}, {"FirstTab", 1},    {"SecondTab", 1}, {"PageProgress", 1},
                                             {"TrackBar", 1},    {"ProgressBar", 1}, {"StatusBar", 1}};

class TComCtrlsGuiNibLoader : public TFormLoader {
public:
  void Load(TLoadableWinControl* Window) override {
    // The cast relies on the registration in SetUpTestSuite, which ties this loader to the type of
    // TComCtrlsGuiNibForm.
    auto& Form = static_cast<TComCtrlsGuiNibForm&>(*Window);
    // Field is a reference to a typed pointer, so one lambda creates whichever class the form's
    // member points to. The name is set before BindToView because it is what connects the new
    // control with its outlet.
    auto Bind = [&](auto*& Field, const char* Name) {
      Field = new std::remove_reference_t<decltype(*Field)>(&Form);
      Field->SetName(Name);
      Field->BindToView();
    };
    Bind(Form.PageControl, "PageControl");
    // Each page joins its page control right after it is bound.
    Bind(Form.FirstTab, "FirstTab");
    Form.FirstTab->SetPageControl(Form.PageControl);
    Bind(Form.SecondTab, "SecondTab");
    Form.SecondTab->SetPageControl(Form.PageControl);
    Bind(Form.PageProgress, "PageProgress");
    Bind(Form.TrackBar, "TrackBar");
    Bind(Form.ProgressBar, "ProgressBar");
    Bind(Form.StatusBar, "StatusBar");
    Form.StatusBar->GetPanels().BeginUpdate();
    // Whatever panels the bar has after binding go first, so the two added next are certain to
    // have the indexes 0 and 1.
    Form.StatusBar->GetPanels().Clear();
    Form.StatusBar->GetPanels().Add()->SetWidth(100);
    // This panel gets no width: as the last one it runs to the bar's right edge, which the test
    // checks.
    Form.StatusBar->GetPanels().Add()->SetStyle(psOwnerDraw);
    Form.StatusBar->GetPanels().EndUpdate();
    // Comes after both sheets have joined, since a page can be made active only in the page
    // control that holds it. The second is chosen so that the result differs from the first page
    // of a notebook.
    Form.PageControl->SetActivePage(Form.SecondTab);
  }
  // The same name appears in the interface file and, after the prefix OVFormBinder_, in the binder
  // registered for the suite.
  std::string GetNibName() const override { return "ComCtrlsTest"; }
};

class ComCtrlsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The library has to run before resources, binder and loader are registered, and before a test
    // makes its first control.
    StartClassLibrary();
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/comctrls");
    // The outlet table is a constant at namespace scope, so it outlives the registration, which
    // ends in TearDownTestSuite.
    OVFormBinderRegister("OVFormBinder_ComCtrlsTest", ComCtrlsGuiOutlets,
                         static_cast<int32_t>(std::size(ComCtrlsGuiOutlets)));
    RegisterFormLoader(typeid(TComCtrlsGuiNibForm), std::make_unique<TComCtrlsGuiNibLoader>());
  }
  static void TearDownTestSuite() {
    OVFormBinderUnregister("OVFormBinder_ComCtrlsTest");
    // The class library's end frees the loaders.
    EndClassLibrary();
  }
  // The form is made but not shown, so a test can still set values on controls that have no views
  // yet.
  void SetUp() override { Form = std::make_unique<TComCtrlsGuiForm>(); }

  // A page control at (10, 10) with pages "One" and "Two", a button on each.
  TPageControl* MakePages() {
    auto* Pages = new TPageControl(nullptr);
    Pages->SetBounds(10, 10, 300, 200);
    Pages->SetParent(Form.get());
    for (const char* Caption : {"One", "Two"}) {
      auto* Sheet = new TTabSheet(nullptr);
      Sheet->SetCaption(Caption);
      Sheet->SetPageControl(Pages);
    }
    // The handlers are connected after the pages have been added, so nothing raised while the
    // control is filled can reach the log.
    Pages->OnChanging = TTabChangingEvent(&Log, &TComCtrlsGuiLog::Changing);
    Pages->OnChange = TNotifyEvent(&Log, &TComCtrlsGuiLog::Change);
    return Pages;
  }

  // Declared before Form and therefore destroyed after it: the controls' events point into the
  // log, which has to be there while the form takes them down.
  TComCtrlsGuiLog Log;
  std::unique_ptr<TComCtrlsGuiForm> Form;
};

// Follows one page control through a refused click, an accepted click, a change by the program and
// the loss of a page, comparing the notebook and the control after each step.
TEST_F(ComCtrlsGuiTest, AUserPageChangeThatOnChangingRefusesKeepsThePage) {
  TPageControl* Pages = MakePages();
  Form->ShowActive();
  GtkWidget* Notebook = ComCtrlsGuiView(Pages);
  ASSERT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(Notebook)), 2);
  EXPECT_EQ(Pages->GetActivePage(), Pages->GetPage(0));
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(Notebook)), 0);
  // The label is found through the sheet's own view, which shows that the notebook's page is that
  // view and not some wrapper around it.
  GtkWidget* SecondTab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(Notebook), ComCtrlsGuiView(Pages->GetPage(1)));
  ASSERT_NE(SecondTab, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(SecondTab)), "Two");
  Log.AllowPage = false;
  ComCtrlsGuiClick(Notebook, SecondTab);
  // A refusal ends the matter after OnChanging: no "change" follows, and both notebook and control
  // stay on page 0.
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"changing"}));
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(Notebook)), 0);
  EXPECT_EQ(Pages->GetActivePage(), Pages->GetPage(0));
  // A click on the shown page's tab between: the next click is no double click.
  ComCtrlsGuiClick(Notebook, gtk_notebook_get_tab_label(GTK_NOTEBOOK(Notebook), ComCtrlsGuiView(Pages->GetPage(0))));
  // Clicking the tab of the page already shown asks nobody, so the log keeps its one entry.
  EXPECT_EQ(Log.Seen.size(), 1u);
  Log.AllowPage = true;
  ComCtrlsGuiClick(Notebook, SecondTab);
  // The first entry is the refused attempt, the other two are the accepted one, with the question
  // ahead of the notification.
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"changing", "changing", "change"}));
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(Notebook)), 1);
  EXPECT_EQ(Pages->GetActivePage(), Pages->GetPage(1));
  // The program's change asks nobody, and the sheets fill the page area.
  Pages->SetActivePageIndex(0);
  PumpUntilIdle();
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(Notebook)), 0);
  EXPECT_EQ(Log.Seen.size(), 3u);
  GtkAllocation PageView;
  gtk_widget_get_allocation(ComCtrlsGuiView(Pages->GetPage(0)), &PageView);
  EXPECT_EQ(Pages->GetPage(0)->GetWidth(), PageView.width);
  EXPECT_EQ(Pages->GetPage(0)->GetHeight(), PageView.height);
  // A page that goes leaves the tab view; the other one shows.
  delete Pages->GetPage(0);
  PumpUntilIdle();
  EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(Notebook)), 1);
  // Deleting page 0 moves the other page down, so index 0 now means the sheet captioned "Two". The
  // log staying at three entries shows that the move was not reported as a user's change.
  EXPECT_EQ(Pages->GetActivePage(), Pages->GetPage(0));
  EXPECT_EQ(Pages->GetPage(0)->GetCaption(), "Two");
  EXPECT_EQ(Log.Seen.size(), 3u);
}

// Destroys and remakes the page control's handle, and expects the sheets, their order, their
// captions and the active page to survive in the control meanwhile.
TEST_F(ComCtrlsGuiTest, PagesJoinTheNewViewOfTheirPageControl) {
  TPageControl* Pages = MakePages();
  Form->ShowActive();
  // Page 1 is chosen because a new notebook would show page 0 by itself, which would hide a lost
  // selection.
  Pages->SetActivePageIndex(1);
  Pages->DestroyHandle();
  EXPECT_TRUE(Log.Seen.empty()) << "pages going with their views are no user's change";
  Pages->HandleNeeded();
  PumpUntilIdle();
  // Fetched only now, since the earlier widget went with the destroyed handle.
  GtkWidget* Notebook = ComCtrlsGuiView(Pages);
  ASSERT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(Notebook)), 2);
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(Notebook)), 1);
  EXPECT_STREQ(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(Notebook), ComCtrlsGuiView(Pages->GetPage(0))), "One");
  EXPECT_TRUE(Log.Seen.empty());
}

// Steps an up-down by clicks on its real arrow buttons, and checks position, edit text and stepper
// value together.
TEST_F(ComCtrlsGuiTest, AnUpDownKeepsItsAssociateInStep) {
  auto* Edit = new TComCtrlsGuiEdit(nullptr);
  Edit->SetBounds(10, 10, 80, 24);
  Edit->SetParent(Form.get());
  auto* Up = new TUpDown(nullptr);
  Up->SetBounds(90, 10, 17, 24);
  Up->SetParent(Form.get());
  Up->SetMin(-5);
  Up->SetMax(1200);
  Up->SetIncrement(10);
  Up->OnClick = TUDClickEvent(&Log, &TComCtrlsGuiLog::UpDownClick);
  Up->SetPosition(995);
  // The position is already 995 when the edit joins, so the text read below shows that joining
  // carries the value over.
  Up->SetAssociate(Edit);
  Form->ShowActive();
  // Reads the edit through its handle, so it must not be called once Edit has been deleted.
  auto Text = [&] { return ObjectGetStringProp(Edit->GetHandle(), prControlText); };
  EXPECT_EQ(Text(), "995");
  GtkWidget* Stepper = ComCtrlsGuiView(Up);
  // The stepper's two arrows are told apart by direction, 1 for up and -1 for down, and are
  // clicked as widgets in their own right.
  GtkWidget* UpArrow = GTK_WIDGET(OVStepperGetButton(Stepper, 1));
  GtkWidget* DownArrow = GTK_WIDGET(OVStepperGetButton(Stepper, -1));
  ComCtrlsGuiClick(UpArrow, UpArrow);
  // 995 plus the increment of 10. The step crosses a thousand on purpose, so that the text has to
  // show the separator.
  EXPECT_EQ(Up->GetPosition(), 1005);
  EXPECT_EQ(Text(), "1,005");
  EXPECT_EQ(OVStepperGetValue(Stepper), 1005);
  // The user types a number: the next click steps from it.
  gtk_entry_set_text(GTK_ENTRY(ComCtrlsGuiView(Edit)), "3");
  ComCtrlsGuiClick(DownArrow, DownArrow);
  EXPECT_EQ(Up->GetPosition(), -5) << "3 - 10, clamped";
  EXPECT_EQ(Text(), "-5");
  ComCtrlsGuiClick(UpArrow, UpArrow);
  // The step starts from the clamped value: -5 + 10 = 5, not -7 + 10 = 3.
  EXPECT_EQ(Up->GetPosition(), 5);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"next", "prev", "next"}));
  // The associate goes: the up-down forgets it and goes on stepping.
  delete Edit;
  EXPECT_EQ(Up->GetAssociate(), nullptr);
  ComCtrlsGuiClick(UpArrow, UpArrow);
  // 5 + 10 = 15, now with no text to take the starting value from.
  EXPECT_EQ(Up->GetPosition(), 15);
}

TEST_F(ComCtrlsGuiTest, TrackAndProgressBarValuesReachTheirViews) {
  auto* Track = new TTrackBar(nullptr);
  Track->SetBounds(10, 10, 200, 40);
  Track->SetParent(Form.get());
  auto* Progress = new TProgressBar(nullptr);
  Progress->SetBounds(10, 60, 200, 16);
  Progress->SetParent(Form.get());
  // Values set before the views exist reach them when they are made.
  Track->SetMax(255);
  Track->SetPosition(100);
  Progress->SetMax(50);
  Progress->SetPosition(10);
  Form->ShowActive();
  GtkRange* Slider = GTK_RANGE(ComCtrlsGuiView(Track));
  EXPECT_EQ(gtk_adjustment_get_upper(gtk_range_get_adjustment(Slider)), 255);
  EXPECT_EQ(gtk_range_get_value(Slider), 100);
  // With the minimum still at 0, the fraction is 10 / 50.
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(ComCtrlsGuiView(Progress))), 0.2);
  // And later changes.
  Track->SetMin(50);
  Track->SetMax(60);
  Track->SetPosition(55);
  Progress->SetMin(10);
  Progress->SetPosition(40);
  EXPECT_EQ(gtk_adjustment_get_lower(gtk_range_get_adjustment(Slider)), 50);
  EXPECT_EQ(gtk_adjustment_get_upper(gtk_range_get_adjustment(Slider)), 60);
  EXPECT_EQ(gtk_range_get_value(Slider), 55);
  // One tick for each whole position from 50 to 60, both ends included: 60 - 50 + 1 = 11.
  EXPECT_EQ(ObjectGetIntegerProp(Track->GetHandle(), prSliderTickCount), 11);
  // The minimum counts in the fraction: (40 - 10) / (50 - 10) = 0.75.
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(ComCtrlsGuiView(Progress))), 0.75);
  // The user moves the thumb: the position follows and OnChange runs.
  int Changes = 0;
  struct TCount : TObject {
    int* Changes;
    void Change(TObject*) { ++*Changes; }
  } Count;
  Count.Changes = &Changes;
  // Connected after the program's own changes, so the count holds just what the slider's movement
  // raises.
  Track->OnChange = TNotifyEvent(&Count, &TCount::Change);
  // Setting the range's value emits GTK's value-changed signal, as a drag of the thumb does,
  // without depending on where the theme puts the thumb.
  gtk_range_set_value(Slider, 58);
  PumpUntilIdle();
  EXPECT_EQ(Track->GetPosition(), 58);
  EXPECT_EQ(Changes, 1);
}

TEST_F(ComCtrlsGuiTest, StatusBarPanelsPaintAtTheirRectanglesAndOwnerDrawnOnesThroughOnDrawPanel) {
  auto* Bar = new TStatusBar(nullptr);
  // No bounds are set: the bar's own alignment has to place it.
  Bar->SetParent(Form.get());
  Bar->GetPanels().BeginUpdate();
  Bar->GetPanels().Add()->SetWidth(120);
  Bar->GetPanels().Add()->SetWidth(100);
  Bar->GetPanels().Add()->SetText("third");
  Bar->GetPanels().GetItem(0)->SetText("first");
  Bar->GetPanels().GetItem(1)->SetStyle(psOwnerDraw);
  Bar->GetPanels().EndUpdate();
  Bar->OnDrawPanel = TDrawPanelEvent(&Log, &TComCtrlsGuiLog::DrawPanel);
  Form->ShowActive();
  // The window's content as the window manager made it.
  GtkWidget* Content = ComCtrlsGuiView(Form.get());
  // The window manager may change the size after the window is shown. Waiting until view, control
  // and content agree on the width keeps later numbers from mixing two layouts.
  ASSERT_TRUE(PumpUntil([&] {
    return gtk_widget_get_allocated_width(ComCtrlsGuiView(Bar)) == gtk_widget_get_allocated_width(Content) &&
           Bar->GetWidth() == gtk_widget_get_allocated_width(Content);
  })) << gtk_widget_get_allocated_width(ComCtrlsGuiView(Bar)) << " " << Bar->GetWidth() << " "
      << gtk_widget_get_allocated_width(Content);
  PumpUntilIdle();
  const int32_t W = gtk_widget_get_allocated_width(Content), H = gtk_widget_get_allocated_height(Content);
  // Aligned to the bottom of the window, over its whole width.
  EXPECT_EQ(Bar->GetBoundsRect(), Rect(0, H - 19, W, H));
  // Panel 1 begins where the 120 of panel 0 ends and stops one pixel short of 120 + 100, a gap
  // before panel 2 at 220. Panel 2 has no width set and as the last panel reaches the edge.
  EXPECT_EQ(Bar->GetPanelRect(1), Rect(120, 2, 219, 18));
  EXPECT_EQ(Bar->GetPanelRect(2), Rect(220, 2, W, 18));
  // Showing the window may already have painted the bar, so the log is emptied to hold the shot's
  // paint alone.
  Log.Seen.clear();
  const TWidgetShot Shot(ComCtrlsGuiView(Bar));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"draw 1"}));
  EXPECT_EQ(Log.DrawnRect, Bar->GetPanelRect(1));
  // Red exactly inside the owner-drawn panel.
  int RedInside = 0, RedOutside = 0;
  for (int Y = 0; Y < Shot.H; ++Y)
    for (int X = 0; X < Shot.W; ++X) {
      const bool Red = Shot.Pixel(X, Y) == 0xFF0000;
      (PtInRectangle(Bar->GetPanelRect(1), Point(X, Y)) ? RedInside : RedOutside) += Red ? 1 : 0;
    }
  // The rectangle is 219 - 120 = 99 wide and 18 - 2 = 16 high, with right and bottom edges
  // exclusive.
  EXPECT_EQ(RedInside, 99 * 16);
  EXPECT_EQ(RedOutside, 0);
  // The text panels show their texts: something darker than the bar in each.
  for (int32_t Index : {0, 2}) {
    const TRect R = Bar->GetPanelRect(Index);
    // Counts pixels whose lowest byte, the blue one, is below half. More than ten of them are
    // asked for, so a stray dark pixel does not pass as text.
    int Dark = 0;
    for (int Y = R.Top; Y < R.Bottom; ++Y)
      for (int X = R.Left; X < R.Right; ++X) Dark += (Shot.Pixel(X, Y) & 0xFF) < 0x80 ? 1 : 0;
    EXPECT_GT(Dark, 10) << Index;
  }
  // The simple panel hides the panels.
  Bar->SetSimplePanel(true);
  Bar->SetSimpleText("simple");
  Log.Seen.clear();
  const TWidgetShot Simple(ComCtrlsGuiView(Bar));
  // An empty log means that the owner-drawn panel was not asked to paint either.
  EXPECT_TRUE(Log.Seen.empty());
}

TEST_F(ComCtrlsGuiTest, EveryThemeElementInEveryStateDrawsWithItsContentInside) {
  TThemeServices& Themes = ThemeServices();
  ASSERT_TRUE(Themes.GetThemesEnabled());
  std::vector<std::pair<std::string, TThemedElementDetails>> Elements;
  // Indexed by the distance from ttbButtonNormal, so the names have to follow the order of the
  // states up to ttbButtonCheckedHot.
  const char* ButtonNames[] = {"normal", "hot", "pressed", "disabled", "selected", "selected and hot"};
  for (int32_t State = ttbButtonNormal; State <= ttbButtonCheckedHot; ++State)
    for (int Joins = 0; Joins < 4; ++Joins)
      for (bool Active : {true, false}) {
        TThemedElementDetails D = Themes.GetElementDetails(static_cast<TThemedToolBar>(State));
        // Bit 0 joins the left side and bit 1 the right, so 0 to 3 cover none, left, right and
        // both.
        if (Joins & 1) D.Options.Include(teoJoinedLeft);
        if (Joins & 2) D.Options.Include(teoJoinedRight);
        if (!Active) D.Options.Exclude(teoFormActive);
        D.Options.Include(teoFocusInside);
        Elements.emplace_back(std::string("button ") + ButtonNames[State - ttbButtonNormal] + " joins " +
                                  std::to_string(Joins) + (Active ? "" : " inactive"),
                              D);
      }
  for (int32_t Part = ttbTrack; Part < ThemedTrackBarCount; ++Part)
    Elements.emplace_back("track bar " + std::to_string(Part), Themes.GetElementDetails(static_cast<TThemedTrackBar>(Part)));
  for (int32_t Item = thHeaderItemNormal; Item <= thHeaderItemPressed; ++Item)
    Elements.emplace_back("header " + std::to_string(Item), Themes.GetElementDetails(static_cast<TThemedHeader>(Item)));
  constexpr uint32_t Fill = 0xFF00FF00;  // green, opaque: what the element covers changes
  for (double Scale : {1.0, 2.0}) {
    for (const auto& [Name, Details] : Elements) {
      SCOPED_TRACE(Name + " at scale " + std::to_string(Scale));
      TBitmap Bitmap;
      Bitmap.SetScaleFactor(Scale);
      // The size is in pixels while drawing uses unscaled units: at scale 2 the bitmap is 120 x
      // 80, and the element still goes to (5, 5) to (55, 35).
      Bitmap.SetSize(static_cast<int32_t>(60 * Scale), static_cast<int32_t>(40 * Scale));
      for (int32_t Y = 0; Y < Bitmap.GetHeight(); ++Y)
        std::fill(Bitmap.GetScanLine(Y), Bitmap.GetScanLine(Y) + Bitmap.GetWidth(), Fill);
      // The scan lines were written directly, so the bitmap has to be told before its canvas is
      // used.
      Bitmap.Changed();
      const TRect Element = Rect(5, 5, 55, 35);
      Themes.DrawElement(Bitmap.GetCanvas(), Details, Element);
      int Changed = 0, Outside = 0;
      for (int32_t Y = 0; Y < Bitmap.GetHeight(); ++Y)
        for (int32_t X = 0; X < Bitmap.GetWidth(); ++X) {
          const bool Differs = Bitmap.GetScanLine(Y)[X] != Fill;
          // Brings a pixel back to drawing units. At scale 2, pixel 9 falls on 4, outside the
          // element, and pixel 10 on 5, its first column.
          const bool In = PtInRectangle(Element, Point(static_cast<int32_t>(X / Scale), static_cast<int32_t>(Y / Scale)));
          (In ? Changed : Outside) += Differs ? 1 : 0;
        }
      EXPECT_GT(Changed, 0) << "drawn";
      EXPECT_EQ(Outside, 0) << "within its rectangle";
      const TRect Content = Themes.GetElementContentRect(Bitmap.GetCanvas(), Details, Element);
      EXPECT_GE(Content.Left, Element.Left);
      EXPECT_GE(Content.Top, Element.Top);
      EXPECT_LE(Content.Right, Element.Right);
      EXPECT_LE(Content.Bottom, Element.Bottom);
      EXPECT_LE(Content.Left, Content.Right);
      EXPECT_LE(Content.Top, Content.Bottom);
      // A clip rectangle keeps the drawing inside it.
      for (int32_t Y = 0; Y < Bitmap.GetHeight(); ++Y)
        std::fill(Bitmap.GetScanLine(Y), Bitmap.GetScanLine(Y) + Bitmap.GetWidth(), Fill);
      Bitmap.Changed();
      // Keeps the element's left 15 units of 50, so a drawing that ignored the clip would show to
      // the right of 20.
      const TRect Clip = Rect(5, 5, 20, 35);
      Themes.DrawElement(Bitmap.GetCanvas(), Details, Element, &Clip);
      int Beyond = 0;
      for (int32_t Y = 0; Y < Bitmap.GetHeight(); ++Y)
        for (int32_t X = static_cast<int32_t>(20 * Scale); X < Bitmap.GetWidth(); ++X)
          Beyond += Bitmap.GetScanLine(Y)[X] != Fill ? 1 : 0;
      EXPECT_EQ(Beyond, 0) << "clipped";
    }
  }
  // KX_THEMES_SHOT names a PNG of every element, eight to a row, to look at.
  if (const char* Keep = g_getenv("KX_THEMES_SHOT")) {
    // Rounds up to whole rows: 17 elements give (17 + 7) / 8 = 3.
    const int Rows = static_cast<int>(Elements.size() + 7) / 8;
    // A cell is 64 x 44, which leaves a margin of 2 around an element of 60 x 40.
    cairo_surface_t* Sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8 * 64, Rows * 44);
    cairo_t* Cr = cairo_create(Sheet);
    cairo_set_source_rgb(Cr, 0.9, 0.9, 0.9);
    cairo_paint(Cr);
    {
      // The inner block ends the canvas before the cairo context it draws on is destroyed.
      TCairoCanvas Canvas(Cr);
      for (size_t I = 0; I < Elements.size(); ++I) {
        // Element 9 is in column 1 of row 1, so its corner is at (66, 46).
        const int32_t X = static_cast<int32_t>(I % 8) * 64 + 2, Y = static_cast<int32_t>(I / 8) * 44 + 2;
        Themes.DrawElement(Canvas, Elements[I].second, Rect(X, Y, X + 60, Y + 40));
      }
    }
    cairo_destroy(Cr);
    cairo_surface_write_to_png(Sheet, Keep);
    cairo_surface_destroy(Sheet);
  }
  // A tiny element keeps an empty content inside it.
  TBitmap Small;
  Small.SetSize(4, 4);
  // Two units each way leave little or no room inside borders, where a content rectangle could
  // turn inside out.
  const TRect Tiny = Rect(1, 1, 3, 3);
  const TRect Content = Themes.GetElementContentRect(Small.GetCanvas(), Themes.GetElementDetails(ttbButtonNormal), Tiny);
  EXPECT_TRUE(Content.Left >= 1 && Content.Right <= 3 && Content.Left <= Content.Right);
}

TEST_F(ComCtrlsGuiTest, AWindowShowsEveryCommonControlInItsPlace) {
  TPageControl* Pages = MakePages();
  auto* Edit = new TComCtrlsGuiEdit(nullptr);
  Edit->SetBounds(330, 20, 80, 24);
  Edit->SetParent(Form.get());
  auto* Up = new TUpDown(nullptr);
  Up->SetBounds(410, 20, 17, 24);
  Up->SetParent(Form.get());
  Up->SetAssociate(Edit);
  Up->SetPosition(42);
  auto* Track = new TTrackBar(nullptr);
  Track->SetBounds(330, 60, 140, 40);
  Track->SetParent(Form.get());
  Track->SetPosition(7);
  auto* Progress = new TProgressBar(nullptr);
  Progress->SetBounds(330, 110, 140, 16);
  Progress->SetParent(Form.get());
  Progress->SetPosition(60);
  auto* Bar = new TStatusBar(nullptr);
  Bar->SetParent(Form.get());
  Bar->GetPanels().Add()->SetWidth(160);
  Bar->GetPanels().Add()->SetWidth(200);
  Bar->GetPanels().GetItem(0)->SetText("Ready");
  Bar->GetPanels().GetItem(1)->SetText("42 items");
  // A control on the second page lives in that page's view.
  auto* OnPage = new TProgressBar(nullptr);
  OnPage->SetBounds(20, 20, 100, 16);
  // Page 1 is not the one shown, so this also covers a parent whose view is hidden when the window
  // opens.
  OnPage->SetParent(Pages->GetPage(1));
  Form->ShowActive();
  GtkWidget* Content = ComCtrlsGuiView(Form.get());
  EXPECT_EQ(gtk_widget_get_parent(ComCtrlsGuiView(OnPage)), ComCtrlsGuiView(Pages->GetPage(1)));
  PaintAfter(Form->Toplevel(), [&] { gtk_widget_queue_draw(Form->Toplevel()); });
  const TWidgetShot Shot(Content, Form->Toplevel());
  Shot.SaveIfAsked("KX_COMCTRLS_SHOT");
  // A point right of the page control, which ends at 310, and below the progress bar, which ends
  // at 126: nothing but the form's background is there.
  const uint32_t Background = Shot.Pixel(470, 200);
  for (TControl* C : std::vector<TControl*>{Pages, Edit, Up, Track, Progress, Bar}) {
    SCOPED_TRACE(C->ClassName());
    const TRect R = C->GetBoundsRect();
    int Drawn = 0;
    // The loop stops at the shot's edge, since the window may have turned out smaller than the
    // bounds of a control.
    for (int Y = R.Top; Y < std::min(R.Bottom, Shot.H); ++Y)
      for (int X = R.Left; X < std::min(R.Right, Shot.W); ++X) Drawn += Shot.Pixel(X, Y) != Background ? 1 : 0;
    EXPECT_GT(Drawn, 10);
  }
  // Nothing drawn in the empty stretch between the controls and the bar.
  int Stray = 0;
  // The page control ends lowest of the upper controls, at 10 + 200 = 210, so the scan starts just
  // below it. It stops short of the row above the bar.
  for (int Y = 220; Y < Bar->GetTop() - 1; ++Y)
    for (int X = 10; X < Shot.W - 10; ++X) Stray += Shot.Pixel(X, Y) != Background ? 1 : 0;
  EXPECT_EQ(Stray, 0);
}

TEST_F(ComCtrlsGuiTest, ControlsBoundToTheViewsOfAnInterfaceFileTakeTheirState) {
  // Hides the fixture's form of the same name, which this test leaves unshown.
  auto Form = std::make_unique<TComCtrlsGuiNibForm>();
  Form->LoadFromNib();
  GtkWidget* Notebook = ComCtrlsGuiView(Form->PageControl);
  // The file's pages are the sheets' views: none added, the labels kept.
  EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(Notebook)), 2);
  EXPECT_EQ(Form->PageControl->GetPageCount(), 2);
  EXPECT_EQ(Form->FirstTab->GetCaption(), "First");
  EXPECT_EQ(Form->SecondTab->GetCaption(), "Second");
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->SecondTab);
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(Notebook)), 1);
  // Load sets no parent for this control, so the sheet must have been found from the nesting of
  // the views in the file.
  EXPECT_EQ(Form->PageProgress->GetParent(), Form->SecondTab);
  EXPECT_EQ(Form->SecondTab->GetParent(), Form->PageControl);
  // The slider's range and value come from the file.
  EXPECT_EQ(Form->TrackBar->GetMin(), -4);
  EXPECT_EQ(Form->TrackBar->GetMax(), 20);
  EXPECT_EQ(Form->TrackBar->GetPosition(), 5);
  Form->ProgressBar->SetPosition(30);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(ComCtrlsGuiView(Form->ProgressBar))), 0.3);
  // The status bar paints its owner-drawn panel through OnDrawPanel.
  Form->StatusBar->OnDrawPanel = TDrawPanelEvent(&Log, &TComCtrlsGuiLog::DrawPanel);
  EXPECT_TRUE(Form->StatusBar->GetControlStyle().Contains(csCustomControl));
  ObjectSetBoolProp(Form->GetNibWindow(), prWindowVisible, true);
  EXPECT_TRUE(PumpUntil([&] { return !Log.Seen.empty(); }));
  EXPECT_EQ(Log.Seen.front(), "draw 1");
  // Panel 0 takes the first 100, and panel 1 runs from there to the bar's full width.
  EXPECT_EQ(Log.DrawnRect, Rect(100, 2, Form->StatusBar->GetWidth(), 18));
  // A page changed by the program in a bound tab view.
  Form->PageControl->SetActivePage(Form->FirstTab);
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(Notebook)), 0);
  // The form goes while the log its status bar points to still exists. The pump then lets events
  // that were still queued run with the form gone.
  Form.reset();
  PumpUntilIdle();
}

}  // namespace
