/*
 * Drives real GTK windows through the class library and checks what ends up in the application's
 * menu bar, in pop-up menus and in a message dialog. Two form loaders build menus in code, and the
 * fixture registers them once for the suite, then creates a fresh application and main form for
 * each test. Document and tool forms are made inside the tests. Helpers turn a menu shell into one
 * string of labels, so a whole bar is compared in a single expectation. Clicks and action updates
 * go to one log object, reached through a global pointer that has to be set before a form is
 * loaded. Most results arrive through the event loop, so the tests pump it before they look.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVMenu.h"
#include "Cocoa/OVMenuActions.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// The menu bar of the main window's file with the program's menus merged by
// tag as the active form changes, the program's Copy against the file's,
// actions updated when idle, key equivalents, the application menu's About
// slot, tool windows that keep the bar, and the message dialog's owner.
// The bar is loaded once per process: these tests run in a process of their
// own.

namespace {

// Receives the events of the items and actions built here. Seen keeps the component names in click
// order, so a double click event shows up as a second entry and not just as "clicked".
class TMenusGuiLog : public TObject {
public:
  std::vector<std::string> Seen;
  void Click(TObject* Sender) { Seen.push_back(static_cast<TComponent*>(Sender)->GetName()); }
  // Sets the state on each update in both directions: while DisableNow is false the action is
  // enabled again, so a test steers it by the flag and not by the action itself.
  void DisableAction(TObject* Sender) { static_cast<TCustomAction*>(Sender)->SetEnabled(!DisableNow); }
  bool DisableNow = false;
};

// Points at the running test's Log, from SetUp until the end of TearDown. The loaders read it
// while they build menus, because they have no other way to the fixture.
TMenusGuiLog* MenusGuiLog = nullptr;

// Builds one item and appends it to Parent. The group is set before Add, since Add refuses an item
// whose group is lower than one already before it; callers therefore add items in rising or equal
// group order. Owner frees the item, and Name is what Click later logs.
TMenuItem* MenusGuiItem(TComponent* Owner, TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                        uint8_t Group = 0, TShortCut Key = 0) {
  auto* Item = new TMenuItem(Owner);
  Item->SetName(Name);
  Item->SetCaption(Caption);
  Item->SetGroupIndex(Group);
  Item->SetShortCut(Key);
  // The handler is bound to the log of the test that is running, so forms must not outlive that
  // test.
  if (MenusGuiLog != nullptr) Item->OnClick = TNotifyEvent(MenusGuiLog, &TMenusGuiLog::Click);
  Parent->Add(Item);
  return Item;
}

// The main window: its menu File, View, Window, Help, built by its loader
// as the form definitions build menus; the form's Menu is set last.
class TMenusMainForm : public TForm {
public:
  explicit TMenusMainForm(TComponent* Owner) : TForm(Owner) {}
  TMainMenu* MainMenu = nullptr;
  TMenuItem* AboutItem = nullptr;
};

class TMenusMainLoader : public TFormLoader {
public:
  std::string GetNibName() const override { return "FormMain"; }
  void Load(TLoadableWinControl* Control) override {
    auto* Form = static_cast<TMenusMainForm*>(Control);
    Form->MainMenu = new TMainMenu(Form);
    TMenuItem* Root = Form->MainMenu->GetItems();
    TMenuItem* File = MenusGuiItem(Form, Root, "FileMenu", "&File", 1);
    // The shortcut is a key code plus modifier bits: 0x4000 is Ctrl and 0x2000 is Shift, so 0x4000
    // + 'O' is Ctrl+O and 0x6000 + 'S' further down is Ctrl+Shift+S.
    MenusGuiItem(Form, File, "OpenItem", "&Open...", 0, 0x4000 + 'O');
    TMenuItem* View = MenusGuiItem(Form, Root, "OptionsMenu", "&View", 3);
    MenusGuiItem(Form, View, "StatusBarItem", "&Status Bar", 4);
    TMenuItem* Window = MenusGuiItem(Form, Root, "WindowMenu", "&Window", 6);
    MenusGuiItem(Form, Window, "ToolsItem", "&Tool Windows", 1);
    TMenuItem* Help = MenusGuiItem(Form, Root, "HelpMenu", "&Help", 7);
    // 112 is the bare key code of F1 without modifier bits; 114 in the document's menu is F3.
    MenusGuiItem(Form, Help, "HelpItem", "Korvexalinth &Help", 1, 112);
    Form->AboutItem = MenusGuiItem(Form, Help, "AboutItem", "A&bout...", 1);
    Form->SetMenu(Form->MainMenu);
  }
};

// A document window: the fractal window's menus with the main window's
// View, Window and Help merged in, an action list with a render action.
class TMenusDocumentForm : public TForm {
public:
  explicit TMenusDocumentForm(TComponent* Owner) : TForm(Owner) {}
  TMainMenu* MainMenu = nullptr;
  TMenuItem* CopyItem = nullptr;
  TMenuItem* NewItem = nullptr;
  TMenuItem* SaveAsItem = nullptr;
  TMenuItem* RenderItem = nullptr;
  TAction* RenderAction = nullptr;
};

class TMenusDocumentLoader : public TFormLoader {
public:
  std::string GetNibName() const override { return "FormMenusDocument"; }
  void Load(TLoadableWinControl* Control) override {
    // The cast is unchecked. It holds because this loader is registered for the type id of
    // TMenusDocumentForm only.
    auto* Form = static_cast<TMenusDocumentForm*>(Control);
    auto* Actions = new TActionList(Form);
    Form->RenderAction = new TAction(Form);
    Form->RenderAction->SetName("RenderAction");
    Form->RenderAction->SetCaption("Render to &Disk...");
    Form->RenderAction->SetActionList(Actions);
    // Bound without a null check, so MenusGuiLog must be set before a document form is loaded.
    Form->RenderAction->OnUpdate = TNotifyEvent(MenusGuiLog, &TMenusGuiLog::DisableAction);
    Form->MainMenu = new TMainMenu(Form);
    TMenuItem* Root = Form->MainMenu->GetItems();
    TMenuItem* File = MenusGuiItem(Form, Root, "FileMenu", "&File", 1);
    Form->NewItem = MenusGuiItem(Form, File, "NewFractalItem", "&Fractal", 1, 0x4000 + 'N');
    Form->SaveAsItem = MenusGuiItem(Form, File, "SaveAsItem", "Save &As...", 3, 0x6000 + 'S');
    TMenuItem* Edit = MenusGuiItem(Form, Root, "EditMenu", "&Edit", 2);
    MenusGuiItem(Form, Edit, "UndoItem", "&Undo", 0, 0x4000 + 'Z');
    MenusGuiItem(Form, Edit, "RedoItem", "&Redo", 0, 0x4000 + 'Y');
    MenusGuiItem(Form, Edit, "N5", "-");
    Form->CopyItem = MenusGuiItem(Form, Edit, "CopyItem", "&Copy", 2, 0x4000 + 'C');
    MenusGuiItem(Form, Edit, "CopyFormulasItem", "Copy &Formulas", 3);
    MenusGuiItem(Form, Edit, "CopyImageItem", "Copy &Image", 3, 0x4000 + 'I');
    MenusGuiItem(Form, Edit, "PasteItem", "P&aste", 4, 0x4000 + 'V');
    TMenuItem* View = MenusGuiItem(Form, Root, "View1", "&View", 3);
    MenusGuiItem(Form, View, "ShowAnimationBarItem", "&Animation Bar");
    TMenuItem* Fractal = MenusGuiItem(Form, Root, "FractalMenu", "Fra&ctal", 4);
    // The caption is left empty on purpose: SetAction on the next line brings in the action's
    // caption, and later the action's enabled state reaches the item the same way.
    Form->RenderItem = MenusGuiItem(Form, Fractal, "RenderItem", "", 1);
    Form->RenderItem->SetAction(Form->RenderAction);
    // Shares group 4 with the Fractal menu. Equal groups may stand side by side and keep the order
    // in which they were added.
    TMenuItem* Animation = MenusGuiItem(Form, Root, "AnimationMenu", "&Animation", 4);
    MenusGuiItem(Form, Animation, "AnimateItem", "&Animate", 0, 114);
    // The main window's menus, merged in by group.
    TMenuItem* Window = MenusGuiItem(Form, Root, "SharedWindowMenu", "&Window", 6);
    MenusGuiItem(Form, Window, "SharedToolsItem", "&Tool Windows", 1);
    TMenuItem* Help = MenusGuiItem(Form, Root, "SharedHelpMenu", "&Help", 7);
    MenusGuiItem(Form, Help, "SharedHelpItem", "Korvexalinth &Help", 1, 112);
    Form->SetMenu(Form->MainMenu);
  }
};

// A floating tool window: no menu of its own.
class TMenusToolForm : public TForm {
public:
  explicit TMenusToolForm(TComponent* Owner) : TForm(Owner) { SetBorderStyle(bsToolWindow); }
};

// Gives the GTK widget that now stands for Item, or null if its handle is missing or is no
// OVMenuItem. The tests ask again after each change instead of keeping the pointer, so they do not
// depend on whether a rebuild keeps the widget.
GtkWidget* MenusGuiWidget(TMenuItem* Item) {
  auto* Handle = dynamic_cast<OVMenuItem*>(Item->GetHandle());
  return Handle != nullptr ? Handle->widget() : nullptr;
}

// The labels of a shell, program items marked with "*".
std::string MenusGuiLabels(GtkWidget* Shell) {
  // For example, a shell holding the program's File and the file's own Edit gives "File*|Edit".
  // Hidden items are left out, a separator reads "-", and an item without a label reads "?".
  std::string Text;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Shell));
  for (GList* L = Children; L != nullptr; L = L->next) {
    GtkWidget* W = GTK_WIDGET(L->data);
    if (!gtk_widget_get_visible(W)) continue;
    const char* Label = GTK_IS_SEPARATOR_MENU_ITEM(W) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(W));
    Text += (Text.empty() ? "" : "|") + std::string(Label != nullptr ? Label : "?") +
            (OVMenuItem::fromWidget(W) != nullptr ? "*" : "");
  }
  // Frees the list cells only; the widgets still belong to the container.
  g_list_free(Children);
  return Text;
}

// Looks for an exact match with the mark characters already removed, so "File" and not "&File".
// Hidden items match too, unlike in MenusGuiLabels. Returns null when nothing matches.
GtkWidget* MenusGuiBarItem(const char* Label) {
  GtkWidget* Found = nullptr;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(OVAppGetMainMenuBar()));
  for (GList* L = Children; L != nullptr && Found == nullptr; L = L->next)
    if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(L->data)), Label) == 0) Found = GTK_WIDGET(L->data);
  g_list_free(Children);
  return Found;
}

// The two texts in brackets tell a missing bar item from one without a submenu when an expectation
// fails.
std::string MenusGuiSubLabels(const char* BarLabel) {
  GtkWidget* Item = MenusGuiBarItem(BarLabel);
  if (Item == nullptr) return "(none)";
  GtkWidget* Sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Item));
  return Sub != nullptr ? MenusGuiLabels(Sub) : "(no submenu)";
}

// Splits at '|' and drops one trailing '*', so the program's and the file's items count alike:
// "Edit|Edit*" holds "Edit" twice. The last label has no '|' after it; its End becomes the
// string's size, Start moves one past that and the loop ends.
int MenusGuiCount(const std::string& Labels, const std::string& Name) {
  int Count = 0;
  size_t Start = 0;
  while (Start <= Labels.size()) {
    size_t End = Labels.find('|', Start);
    if (End == std::string::npos) End = Labels.size();
    std::string Label = Labels.substr(Start, End - Start);
    if (!Label.empty() && Label.back() == '*') Label.pop_back();
    if (Label == Name) ++Count;
    Start = End + 1;
  }
  return Count;
}

// Walks Widget's tree for the first widget of Type.
GtkWidget* MenusGuiFind(GtkWidget* Widget, GType Type) {
  // Tests the widget itself before its children, depth first. Only the children a container
  // reports are visited, not the internal parts of composite widgets.
  if (G_TYPE_CHECK_INSTANCE_TYPE(Widget, Type)) return Widget;
  if (!GTK_IS_CONTAINER(Widget)) return nullptr;
  GtkWidget* Found = nullptr;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Widget));
  for (GList* L = Children; L != nullptr && Found == nullptr; L = L->next) Found = MenusGuiFind(GTK_WIDGET(L->data), Type);
  g_list_free(Children);
  return Found;
}

// Runs the loop until Condition holds, with an event now and then, so that
// the application's idle time (after a pass that dispatched an event, at low
// priority) comes round.
bool MenusGuiIdleUntil(const std::function<bool()>& Condition) {
  // Repeats every 25 ms, since one event may be used up before the condition can hold. The source
  // must be removed below, or it would go on posting motion events into later steps.
  const guint Nudge = g_timeout_add(
      25,
      [](gpointer) -> gboolean {
        PutMotionEvent(gdk_get_default_root_window(), 1, 1);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  // Starts the first pass at once instead of after the first 25 ms.
  PutMotionEvent(gdk_get_default_root_window(), 1, 1);
  const bool Done = PumpUntil(Condition);
  g_source_remove(Nudge);
  return Done;
}

// Edit has no star here: the main form has no Edit menu, so the file's own one stays in the bar.
// In the document's bar below it is the program's.
const char* const MenusGuiMainBar = "Korvexalinth|File*|Edit|View*|Window*|Help*";
const char* const MenusGuiDocumentBar = "Korvexalinth|File*|Edit*|View*|Fractal*|Animation*|Window*|Help*";
const char* const MenusGuiFileEdit = "Undo|Redo|Cut|Copy|Paste|Delete|Select All";

class MenusGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartClassLibrary();
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/menus");
    // The windows bind no views: binders without outlets.
    OVFormBinderRegister("OVFormBinder_FormMain", nullptr, 0);
    // The name is "OVFormBinder_" followed by the loader's GetNibName; both have to change
    // together.
    OVFormBinderRegister("OVFormBinder_FormMenusDocument", nullptr, 0);
    RegisterFormLoader(typeid(TMenusMainForm), std::make_unique<TMenusMainLoader>());
    RegisterFormLoader(typeid(TMenusDocumentForm), std::make_unique<TMenusDocumentLoader>());
  }
  static void TearDownTestSuite() {
    EndClassLibrary();
    OVFormBinderUnregister("OVFormBinder_FormMain");
    OVFormBinderUnregister("OVFormBinder_FormMenusDocument");
  }

  void SetUp() override {
    // Comes first, because creating the main form runs its loader, which binds the items' clicks
    // to this log.
    MenusGuiLog = &Log;
    CreateApplication();
    // The first form created through the application becomes its main form; the tests rely on that
    // for the menu shown when no document is active.
    Main = Application->CreateForm<TMenusMainForm>();
    ASSERT_EQ(Application->GetMainForm(), Main);
    ASSERT_NE(OVAppGetMainMenuBar(), nullptr) << "the main form's menu-bar file";
    // The main form's menu reaches the bar when the application idles
    // (after a loop pass that dispatched an event).
    ASSERT_TRUE(MenusGuiIdleUntil([&] { return GetMenuBarMenu() == Main->MainMenu; }));
  }
  void TearDown() override {
    // Forms from Make have no owner, so the fixture deletes them, last made first and before the
    // application goes. Main is not in the list, since the application created it.
    for (auto It = Owned.rbegin(); It != Owned.rend(); ++It) delete *It;
    Owned.clear();
    PumpUntilIdle();
    FreeApplication();
    PumpUntilIdle();
    // A panel answer that was queued but never used means that an expected dialog did not open, so
    // leftovers fail the test.
    EXPECT_EQ(OVPanelHookPendingCount(), 0u);
    MenusGuiLog = nullptr;
  }

  template <class T>
  T* Make(int32_t X = 200) {
    T* Form = CreateForm<T>(nullptr);
    Owned.push_back(Form);
    // Gives each form a fixed place and a size of 320 by 200. With the default X a document spans
    // 200 to 520, so the tool window made at 600 does not cover it.
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(X, 160, X + 320, 160 + 200));
    return Form;
  }
  static GtkWindow* Gtk(TCustomForm* Form) { return OVWindowGetGtkWindow(Form->GetWindowHandle()); }
  static void ShowActive(TCustomForm* Form) {
    Form->Show();
    // Waits for real activation by the window system, since Show alone does not promise it. A
    // fatal failure here returns from this helper only; the test body goes on.
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Gtk(Form)) != FALSE; }));
    PumpUntilIdle();
  }
  static std::string Bar() { return MenusGuiLabels(GTK_WIDGET(OVAppGetMainMenuBar())); }

  TMenusGuiLog Log;
  TMenusMainForm* Main = nullptr;
  std::vector<TCustomForm*> Owned;
};

TEST_F(MenusGuiTest, TheBarFollowsTheActiveFormAndNeverShowsTwoWindowOrEditMenus) {
  EXPECT_EQ(Bar(), MenusGuiMainBar);
  EXPECT_EQ(MenusGuiSubLabels("Edit"), MenusGuiFileEdit);
  EXPECT_EQ(MenusGuiSubLabels("Window"), "Tool Windows*|Minimize|Close Window") << "the program's items first";
  auto* Document = Make<TMenusDocumentForm>();
  ShowActive(Document);
  EXPECT_EQ(Bar(), MenusGuiDocumentBar);
  // The program's items take the places of the file's Undo, Redo, Copy and Paste, and bring along
  // their separator and the two extra Copy items. Cut, Delete and Select All have no counterpart
  // in the document and stay the file's, without a star.
  EXPECT_EQ(MenusGuiSubLabels("Edit"),
            "Undo*|Redo*|-*|Cut|Copy*|Copy Formulas*|Copy Image*|Paste*|Delete|Select All");
  EXPECT_EQ(MenusGuiSubLabels("Fractal"), "Render to Disk...*");
  Document->Hide();
  PumpUntilIdle();
  EXPECT_EQ(Bar(), MenusGuiMainBar);
  EXPECT_EQ(MenusGuiSubLabels("Edit"), MenusGuiFileEdit) << "the file's items are back";
  ShowActive(Document);
  EXPECT_EQ(Bar(), MenusGuiDocumentBar);
  for (const std::string& Labels : {Bar()}) {
    // The star is dropped before comparing, so a file menu left next to the program's would make
    // this 2.
    EXPECT_EQ(MenusGuiCount(Labels, "Window"), 1);
    EXPECT_EQ(MenusGuiCount(Labels, "Edit"), 1);
  }
  // A change of the shown menu rebuilds it in the bar, placed by tag.
  auto* Extra = new TMenuItem(Document);
  Extra->SetCaption("&Layer");
  Extra->SetGroupIndex(4);
  // Add appends after Help, group 7, and 4 is lower, so it throws. The item stays unattached and
  // can still be inserted below.
  EXPECT_THROW(Document->MainMenu->GetItems()->Add(Extra), EMenuError) << "after a higher group";
  // Index 3 lies between View (group 3) and Fractal (group 4), so the groups still rise: 1, 2, 3,
  // 4, 4, 4, 6, 7. The bar is read right after this without pumping, so the rebuild has to happen
  // at once.
  Document->MainMenu->GetItems()->Insert(3, Extra);
  EXPECT_EQ(Bar(), "Korvexalinth|File*|Edit*|View*|Layer*|Fractal*|Animation*|Window*|Help*");
  delete Document;
  // The document was just deleted by hand; left in the list, it would be deleted a second time in
  // TearDown. Extra went with its owner.
  Owned.clear();
  PumpUntilIdle();
  EXPECT_EQ(Bar(), MenusGuiMainBar) << "a freed form's menu leaves the bar";
  EXPECT_EQ(MenusGuiSubLabels("Edit"), MenusGuiFileEdit);
}

TEST_F(MenusGuiTest, TheProgramsCopyCopiesInAFocusedEntryAndOtherwiseRaisesItsClick) {
  auto* Document = Make<TMenusDocumentForm>();
  ShowActive(Document);
  GtkWidget* Copy = MenusGuiWidget(Document->CopyItem);
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(OVMenuItem::fromWidget(Copy), Document->CopyItem->GetHandle());
  GtkWidget* Entry = MenusGuiFind(GTK_WIDGET(Gtk(Document)), GTK_TYPE_ENTRY);
  ASSERT_NE(Entry, nullptr);
  gtk_entry_set_text(GTK_ENTRY(Entry), "Julia set");
  gtk_widget_grab_focus(Entry);
  // An end of -1 selects to the end of the text, so the whole entry is copied.
  gtk_editable_select_region(GTK_EDITABLE(Entry), 0, -1);
  PumpUntilIdle();
  const CFStringHolder Before(MakeCFString("before"));
  // Puts a known text on the clipboard first, so that the check below can only pass if the copy
  // really replaced it.
  OVClipboardSetText(Before.get());
  gtk_menu_item_activate(GTK_MENU_ITEM(Copy));
  PumpUntilIdle();
  EXPECT_TRUE(Log.Seen.empty()) << "the entry took the copy";
  EXPECT_EQ(GetCFStringText(OVClipboardGetText()), "Julia set");
  // The display has the focus: no text field takes the copy.
  GtkWidget* Display = MenusGuiFind(GTK_WIDGET(Gtk(Document)), GTK_TYPE_DRAWING_AREA);
  // Falls back to no focus at all if there is no drawing area that can take it; either way the
  // entry has lost the focus.
  if (Display != nullptr && gtk_widget_get_can_focus(Display))
    gtk_widget_grab_focus(Display);
  else
    gtk_window_set_focus(Gtk(Document), nullptr);
  PumpUntilIdle();
  gtk_menu_item_activate(GTK_MENU_ITEM(Copy));
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"CopyItem"});
}

TEST_F(MenusGuiTest, AnActionsUpdateWhenIdleDisablesItsMenuItem) {
  auto* Document = Make<TMenusDocumentForm>();
  ShowActive(Document);
  TMenuItem* Render = Document->RenderItem;
  EXPECT_EQ(Render->GetCaption(), "Render to &Disk...");
  EXPECT_TRUE(ObjectGetBoolProp(Render->GetHandle(), prMenuItemEnabled));
  // From the next idle pass on, OnUpdate calls DisableAction, which disables the action, and the
  // action passes that on to its item. Nothing here touches the item directly.
  Log.DisableNow = true;
  EXPECT_TRUE(MenusGuiIdleUntil([&] { return !Render->GetEnabled(); }));
  EXPECT_FALSE(Document->RenderAction->GetEnabled());
  EXPECT_FALSE(ObjectGetBoolProp(Render->GetHandle(), prMenuItemEnabled));
  EXPECT_FALSE(OVMenuValidateItem(MenusGuiWidget(Render))) << "validated disabled";
}

TEST_F(MenusGuiTest, ShortcutsBecomeKeyEquivalentsAndCaptionsLoseTheirMarks) {
  auto* Document = Make<TMenusDocumentForm>();
  ShowActive(Document);
  guint Key = 0;
  GdkModifierType Modifiers = GdkModifierType(0);
  // The upper-case code in 0x4000 + 'N' comes back as the lower-case key n with Control; Shift is
  // reported only through its own bit, as the next item shows.
  ASSERT_TRUE(OVMenuItemGetKeyEquivalent(MenusGuiWidget(Document->NewItem), Key, Modifiers));
  EXPECT_EQ(Key, guint(GDK_KEY_n));
  EXPECT_EQ(Modifiers, GDK_CONTROL_MASK);
  ASSERT_TRUE(OVMenuItemGetKeyEquivalent(MenusGuiWidget(Document->SaveAsItem), Key, Modifiers));
  EXPECT_EQ(Key, guint(GDK_KEY_s));
  EXPECT_EQ(Modifiers, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_EQ(std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(MenusGuiWidget(Document->SaveAsItem)))), "Save As...");
  auto* Help = dynamic_cast<TMenuItem*>(Document->FindComponent("SharedHelpItem"));
  ASSERT_NE(Help, nullptr);
  EXPECT_FALSE(OVMenuItemGetKeyEquivalent(MenusGuiWidget(Help), Key, Modifiers)) << "F1 gives none";
  auto* Animate = dynamic_cast<TMenuItem*>(Document->FindComponent("AnimateItem"));
  ASSERT_TRUE(OVMenuItemGetKeyEquivalent(MenusGuiWidget(Animate), Key, Modifiers));
  EXPECT_EQ(Key, guint(GDK_KEY_F3));
  // Ctrl+N on the document window chooses the item once.
  GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(Gtk(Document)));
  PutKeyEvent(Window, GDK_KEY_n, true, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_n, false, GDK_CONTROL_MASK);
  EXPECT_TRUE(PumpUntil([&] { return !Log.Seen.empty(); }));
  // Pumps on after the first click has arrived, so that a second one would be in the log before
  // the exact comparison.
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"NewFractalItem"});
  // A new shortcut and caption reach the shown item.
  Document->NewItem->SetShortCut(0);
  EXPECT_FALSE(OVMenuItemGetKeyEquivalent(MenusGuiWidget(Document->NewItem), Key, Modifiers));
  // A doubled "&" stands for one shown "&", while a single one only marks the next letter and
  // disappears: "&&New && &Fractal" becomes "&New & Fractal".
  Document->NewItem->SetCaption("&&New && &Fractal");
  EXPECT_EQ(std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(MenusGuiWidget(Document->NewItem)))), "&New & Fractal");
  // A radio item's mark is a radio's, set on the shown item and on one built later.
  auto DrawnAsRadio = [](TMenuItem* Item) {
    return gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(MenusGuiWidget(Item))) != FALSE;
  };
  EXPECT_FALSE(DrawnAsRadio(Document->NewItem));
  Document->NewItem->SetRadioItem(true);
  EXPECT_TRUE(DrawnAsRadio(Document->NewItem));
  Document->NewItem->SetRadioItem(false);
  EXPECT_FALSE(DrawnAsRadio(Document->NewItem));
  auto* Choice = new TMenuItem(Document);
  Choice->SetCaption("Choice");
  Choice->SetRadioItem(true);
  TMenuItem* Menu = Document->NewItem->GetParent();
  // Takes the group of the last item, here 3 from Save As, so that Add accepts the new item at the
  // end.
  Choice->SetGroupIndex(Menu->GetItem(Menu->GetCount() - 1)->GetGroupIndex());
  Menu->Add(Choice);
  EXPECT_TRUE(DrawnAsRadio(Choice));
  // Checked, it shows its mark.
  Choice->SetChecked(true);
  GtkWidget* Widget = MenusGuiWidget(Choice);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(Widget)));
  EXPECT_FALSE(gtk_style_context_has_class(gtk_widget_get_style_context(Widget), "ov-unchecked"));
}

TEST_F(MenusGuiTest, TheHandedAboutItemAnswersForTheApplicationMenu) {
  // The program takes About out of its Help menu and hands it over.
  Main->AboutItem->GetParent()->Remove(Main->AboutItem);
  SetApplicationMenuItem(0, Main->AboutItem);
  GtkWidget* AppItem = MenusGuiBarItem("Korvexalinth");
  ASSERT_NE(AppItem, nullptr);
  GtkWidget* AppMenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(AppItem));
  GList* Children = gtk_container_get_children(GTK_CONTAINER(AppMenu));
  // Relies on About and Preferences being the first two children of the application menu, in that
  // order.
  GtkWidget* About = GTK_WIDGET(Children->data);
  GtkWidget* Preferences = GTK_WIDGET(Children->next->data);
  g_list_free(Children);
  EXPECT_EQ(OVAppGetMenuItemAction(About), 0);
  EXPECT_TRUE(OVAppValidateMenuItem(About));
  EXPECT_FALSE(OVAppValidateMenuItem(Preferences)) << "no item handed over";
  EXPECT_FALSE(gtk_widget_get_visible(Preferences));
  gtk_menu_item_activate(GTK_MENU_ITEM(About));
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"AboutItem"});
  Main->AboutItem->SetVisible(false);
  EXPECT_FALSE(OVAppValidateMenuItem(About));
  EXPECT_FALSE(gtk_widget_get_visible(About)) << "hidden while the item is";
  Main->AboutItem->SetVisible(true);
  // Hiding and disabling differ: both make validation fail, but only hiding takes the widget out
  // of view.
  Main->AboutItem->SetEnabled(false);
  EXPECT_FALSE(OVAppValidateMenuItem(About));
  EXPECT_TRUE(gtk_widget_get_visible(About)) << "shown, disabled";
  Main->AboutItem->SetEnabled(true);
  EXPECT_TRUE(OVAppValidateMenuItem(About));
  delete Main->AboutItem;
  Main->AboutItem = nullptr;
  EXPECT_FALSE(OVAppValidateMenuItem(About)) << "a freed item empties the slot";
}

TEST_F(MenusGuiTest, AFloatingToolWindowsActivationKeepsTheBar) {
  auto* Document = Make<TMenusDocumentForm>();
  ShowActive(Document);
  ASSERT_EQ(Bar(), MenusGuiDocumentBar);
  auto* Tool = Make<TMenusToolForm>(600);
  ASSERT_TRUE(Tool->IsToolWindow());
  ShowActive(Tool);
  EXPECT_EQ(Screen->GetActiveForm(), Tool);
  // The tool window becomes the screen's active form while the document still counts as active,
  // and the bar goes on following the document.
  EXPECT_TRUE(Document->GetActive());
  EXPECT_EQ(Bar(), MenusGuiDocumentBar);
  EXPECT_EQ(GetMenuBarMenu(), Document->MainMenu);
  Tool->Hide();
  PumpUntilIdle();
  EXPECT_EQ(Bar(), MenusGuiDocumentBar);
}

TEST_F(MenusGuiTest, AMessageDialogFromACloseQueryIsModalOnTheClosingFormWithTheCaptionsGiven) {
  auto* Document = Make<TMenusDocumentForm>();
  ShowActive(Document);
  GtkWindow* Owner = Gtk(Document);
  std::vector<std::string> Buttons;
  GtkWindow* Parent = nullptr;
  std::string Text;
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  // Counts buttons from 0 in the order shown, which is not the order given: Save is 0, Cancel is 1
  // and Don't Save is 2.
  Answer.Button = 2;  // the third shown: "Don't Save" (No)
  Answer.Inspect = [&](GtkDialog* Dialog) {
    Parent = gtk_window_get_transient_for(GTK_WINDOW(Dialog));
    // The buttons carry the responses 1000, 1001 and so on without gaps; the first number without
    // a button ends the loop.
    for (int32_t P = 0; GtkWidget* Button = gtk_dialog_get_widget_for_response(Dialog, 1000 + P); ++P)
      Buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(Button)));
    if (GTK_IS_MESSAGE_DIALOG(Dialog)) {
      gchar* Primary = nullptr;
      // Hands out a copy of the string, which has to be freed here.
      g_object_get(Dialog, "text", &Primary, nullptr);
      Text = Primary != nullptr ? Primary : "";
      g_free(Primary);
    }
  };
  // Queued before Close, because the dialog opens inside the close query and takes its answer
  // there.
  OVPanelHookQueue(Answer);
  struct TQuery : public TObject {
    int32_t Result = -1;
    void Query(TObject*, bool& CanClose) {
      Result = MessageDlg("Save changes to \"Fractal1\"?\r\rYour changes are lost otherwise.", mtConfirmation,
                          TMsgDlgButtons{mbYes, mbNo, mbCancel}, 5, {"Save", "Don't Save"});
      CanClose = Result != mrCancel;
    }
  } Query;
  Document->OnCloseQuery = TCloseQueryEvent(&Query, &TQuery::Query);
  Document->Close();
  PumpUntilIdle();
  EXPECT_EQ(Query.Result, mrNo);
  EXPECT_EQ(Parent, Owner);
  EXPECT_EQ(Buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
  EXPECT_EQ(Text, "Save changes to \"Fractal1\"?") << "the headline; the details follow below it";
}

TEST_F(MenusGuiTest, AContextRequestPopsUpTheControlsMenuWhichMayChangeWhileItShows) {
  auto* Document = Make<TMenusDocumentForm>();
  ShowActive(Document);
  auto* Popup = new TPopupMenu(Document);
  TMenuItem* Undo = MenusGuiItem(Document, Popup->GetItems(), "PopupUndoItem", "&Undo", 0, 0x4000 + 'Z');
  TMenuItem* Copy = MenusGuiItem(Document, Popup->GetItems(), "PopupCopyItem", "&Copy", 1);
  MenusGuiItem(Document, Popup->GetItems(), "PopupGone", "Gone", 1);
  Document->SetPopupMenu(Popup);
  struct TPopupLog : public TObject {
    TPopupMenu* Menu;
    TMenuItem* Copy;
    int Popups = 0;
    void Popped(TObject*) {
      ++Popups;
      // Changed right before it shows.
      Copy->SetCaption("&Copy Parameters");
    }
  } PopupLog;
  PopupLog.Menu = Popup;
  PopupLog.Copy = Copy;
  Popup->OnPopup = TNotifyEvent(&PopupLog, &TPopupLog::Popped);
  std::string Shown, AfterChange;
  bool Mapped = false;
  // Runs from the loop while the menu is up: it waits until the shell is mapped, records the
  // labels, changes the menu, records them again, then picks Copy and closes the menu.
  std::function<void()> Inside = [&] {
    GtkWidget* Shell = MenusGuiWidget(Undo) != nullptr ? gtk_widget_get_parent(MenusGuiWidget(Undo)) : nullptr;
    ASSERT_NE(Shell, nullptr);
    Mapped = PumpUntil([&] { return gtk_widget_get_mapped(Shell) != FALSE; });
    PumpUntilIdle();
    Shown = MenusGuiLabels(Shell);
    // Changed while it shows: a caption, an item gone.
    Undo->SetCaption("Undo Zoom");
    delete Document->FindComponent("PopupGone");
    PumpUntilIdle();
    AfterChange = MenusGuiLabels(Shell);
    gtk_menu_item_activate(GTK_MENU_ITEM(MenusGuiWidget(Copy)));
    // Activating an item by hand only raises its click; the menu has to be closed separately.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(Shell));
  };
  // A C callback cannot carry captures, so the function object travels as the data pointer. Inside
  // must live until the callback has run, which happens once.
  g_idle_add(
      [](gpointer Data) -> gboolean {
        (*static_cast<std::function<void()>*>(Data))();
        return G_SOURCE_REMOVE;
      },
      &Inside);
  // From the keyboard: at the control's top-left corner.
  EXPECT_TRUE(ContextPopup(Document, Point(-1, -1)));
  PumpUntilIdle();
  EXPECT_TRUE(Mapped);
  EXPECT_EQ(PopupLog.Popups, 1);
  EXPECT_EQ(Popup->GetPopupComponent(), Document);
  EXPECT_EQ(Popup->GetPopupPoint(), Document->ClientToScreen(Point(0, 0)));
  EXPECT_EQ(Shown, "Undo*|Copy Parameters*|Gone*");
  EXPECT_EQ(AfterChange, "Undo Zoom*|Copy Parameters*");
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"PopupCopyItem"}) << "a pop-up Copy is the program's own";
  EXPECT_EQ(Copy->GetFrameworkTag(), 0);
  // Has neither a pop-up menu nor a parent, so the search for a menu ends without result.
  TWinControl Plain(nullptr);
  EXPECT_FALSE(ContextPopup(&Plain, Point(10, 10))) << "no menu up its chain";
  // A right click is a context request at the pointer.
  bool ShownByClick = false;
  std::function<void()> Close = [&] {
    GtkWidget* Shell = gtk_widget_get_parent(MenusGuiWidget(Copy));
    ShownByClick = PumpUntil([&] { return gtk_widget_get_mapped(Shell) != FALSE; });
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(Shell));
  };
  g_idle_add(
      [](gpointer Data) -> gboolean {
        (*static_cast<std::function<void()>*>(Data))();
        return G_SOURCE_REMOVE;
      },
      &Close);
  GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(Gtk(Document)));
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 3, 250, 150);
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 3, 250, 150);
  // The counter still holds 1 from the keyboard request, so 2 means that the right click raised
  // exactly one more.
  EXPECT_TRUE(PumpUntil([&] { return PopupLog.Popups == 2; }));
  PumpUntilIdle();
  EXPECT_TRUE(ShownByClick);
  EXPECT_EQ(Popup->GetPopupPoint(), Document->ClientToScreen(Point(250, 150)));
}

TEST_F(MenusGuiTest, TheBarShowsTheMenusTitles) {
  auto* Document = Make<TMenusDocumentForm>();
  ShowActive(Document);
  GtkWidget* Strip = GTK_WIDGET(OVAppGetMenuStripWindow());
  ASSERT_NE(Strip, nullptr);
  // The strip has to be visible to be painted; it is hidden again at the end, because the bar is
  // shared by the tests that follow.
  OVAppSetMenuStripHidden(false);
  // Mapped by the server, laid out and painted (a window lays out and paints
  // at its next frame).
  WaitForFramedWindow(Strip);
  const auto Titles = {"Korvexalinth", "File", "Edit", "View", "Fractal", "Animation", "Window", "Help"};
  GdkWindow* Window = gtk_widget_get_window(Strip);
  GdkPixbuf* Shot =
      gdk_pixbuf_get_from_window(Window, 0, 0, gdk_window_get_width(Window), gdk_window_get_height(Window));
  ASSERT_NE(Shot, nullptr);
  const guchar* Pixels = gdk_pixbuf_get_pixels(Shot);
  // Rows may be padded, so a pixel is found through the stride and the channel count, not through
  // the width.
  const int Stride = gdk_pixbuf_get_rowstride(Shot), N = gdk_pixbuf_get_n_channels(Shot);
  // Each title's item shows text: more than one colour inside it.
  for (const char* Title : Titles) {
    GtkWidget* Item = MenusGuiBarItem(Title);
    ASSERT_NE(Item, nullptr) << Title;
    int X = 0, Y = 0;
    // Turns the item's origin into strip coordinates, which match the pixels of the picture taken
    // of the strip's window.
    gtk_widget_translate_coordinates(Item, Strip, 0, 0, &X, &Y);
    const int W = gtk_widget_get_allocated_width(Item), H = gtk_widget_get_allocated_height(Item);
    EXPECT_GT(W, 8) << Title;
    std::set<uint32_t> Colours;
    for (int PY = Y; PY < Y + H && PY < gdk_pixbuf_get_height(Shot); ++PY)
      for (int PX = X; PX < X + W && PX < gdk_pixbuf_get_width(Shot); ++PX) {
        const guchar* P = Pixels + PY * Stride + PX * N;
        // Packs red, green and blue into one number, so that the set counts distinct colours;
        // alpha is ignored. For example, 0x10, 0x20, 0x30 becomes 0x302010.
        Colours.insert(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16);
      }
    // Needs at least three colours, so a plain background with a single second colour, such as a
    // border, does not pass as text.
    EXPECT_GT(Colours.size(), 2u) << Title << " shows no text";
  }
  g_object_unref(Shot);
  OVAppSetMenuStripHidden(true);
  PumpUntilIdle();
}

}  // namespace
