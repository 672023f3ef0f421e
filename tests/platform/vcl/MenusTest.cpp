/*
 * Builds menu trees in memory and checks what the menu, action and application-menu classes report
 * about them. Builder functions fill a main menu with items that the window owns and a parent item
 * lists; the tag tests read back the number an item gets from its group or its name. Clicks,
 * shortcut queries and list handlers are observed through a log object bound to events, so the
 * order of its strings is the order of the calls. Since an item hangs on both an owner and a
 * parent, several tests free menus, items, actions and lists in different orders.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

// Menus without a window server: the item tree, the tag scheme of the
// program's main, fractal and editor menus, captions and shortcuts, the
// shortcut query, actions linked to items, the application-menu slots.

namespace {

// A target for bound events. Its handlers cast Sender without a check, so Click and Execute may be
// bound only where the sender is a component, and Disable only where it is an action.
class TMenusLog : public TObject {
public:
  // Entries stand in call order. The sender's name is part of the text, which tells a click on an
  // item from the execution of its action.
  std::vector<std::string> Seen;
  void Click(TObject* Sender) { Seen.push_back("click " + static_cast<TComponent*>(Sender)->GetName()); }
  void Execute(TObject* Sender) { Seen.push_back("execute " + static_cast<TComponent*>(Sender)->GetName()); }
  void Disable(TObject* Sender) { static_cast<TCustomAction*>(Sender)->SetEnabled(false); }
  // Handled takes the value of HandleInList; true keeps the action's own OnExecute from running
  // after the list's handler.
  void ListExecute(TBasicAction* Action, bool& Handled) {
    Seen.push_back("list " + Action->GetName());
    Handled = HandleInList;
  }
  bool HandleInList = false;
};

// Builds menus the way the form definitions do: each item made with the
// window as owner, named, given its properties, appended to its parent.
class TMenuBuilder {
public:
  explicit TMenuBuilder(TComponent* Owner) : FOwner(Owner) {}
  // The group is set before Add because Add compares it with the items already listed and raises
  // EMenuError when it would break the order. Calls for one parent must therefore come with equal
  // or rising groups, such as 1, 3, 6, 7.
  TMenuItem* Item(TMenuItem* Parent, const std::string& Name, const std::string& Caption, uint8_t Group = 0) {
    auto* Item = new TMenuItem(FOwner);
    Item->SetName(Name);
    Item->SetCaption(Caption);
    Item->SetGroupIndex(Group);
    Parent->Add(Item);
    return Item;
  }

private:
  // Owner of the items, as distinct from their parent in the menu. Nested items have the same
  // owner, so FindComponent reaches them by name without a walk through the tree.
  TComponent* FOwner;
};

// The main window's menu: File 1, View 3, Window 6, Help 7.
void MenusBuildMain(TComponent& Owner, TMainMenu& Menu) {
  TMenuBuilder B(&Owner);
  TMenuItem* Root = Menu.GetItems();
  TMenuItem* File = B.Item(Root, "FileMenu", "&File", 1);
  TMenuItem* New = B.Item(File, "NewItem", "&New");
  B.Item(New, "NewFractalItem", "&Fractal");
  B.Item(File, "OpenItem", "&Open...");
  TMenuItem* View = B.Item(Root, "OptionsMenu", "&View", 3);
  // Groups below the top level order the siblings but give no tag: OptionsItem has group 4 here
  // and the main case still expects 0 for it.
  B.Item(View, "ToolBarItem", "", 4);
  B.Item(View, "OptionsItem", "&Preferences...", 4);
  TMenuItem* Window = B.Item(Root, "WindowMenu", "&Window", 6);
  B.Item(Window, "ToolsItem", "&Tool Windows", 1);
  TMenuItem* Help = B.Item(Root, "HelpMenu", "&Help", 7);
  B.Item(Help, "AboutItem", "A&bout...", 1);
}

// The main window's View, Window and Help merged into a document window's
// menu, by group index (what the document windows' merge makes).
void MenusMergeShared(TComponent& Owner, TMainMenu& Menu) {
  TMenuBuilder B(&Owner);
  TMenuItem* Root = Menu.GetItems();
  // Stops at the first item of group 3 or higher, which is the one place where a group 3 item can
  // go in without breaking the order.
  int32_t ViewAt = 0;
  while (ViewAt < Root->GetCount() && Root->GetItem(ViewAt)->GetGroupIndex() < 3) ++ViewAt;
  // A window that has its own group 3 item keeps it. The fractal menu has groups 1, 2, 3, 4, 4, so
  // the scan stops on View1 and nothing is inserted; the editor menu has 1, 2, 4, so the scan
  // stops at index 2 and View goes in before Insert.
  if (ViewAt == Root->GetCount() || Root->GetItem(ViewAt)->GetGroupIndex() != 3) {
    auto* View = new TMenuItem(&Owner);
    View->SetName("SharedViewMenu");
    View->SetCaption("&View");
    View->SetGroupIndex(3);
    Root->Insert(ViewAt, View);
  }
  // Appending is enough for these two: both callers end with group 4, so 6 and then 7 keep the
  // list in order.
  B.Item(Root, "SharedWindowMenu", "&Window", 6);
  B.Item(Root, "SharedHelpMenu", "&Help", 7);
}

// The fractal window's menu as its definition builds it.
void MenusBuildFractal(TComponent& Owner, TMainMenu& Menu) {
  TMenuBuilder B(&Owner);
  TMenuItem* Root = Menu.GetItems();
  TMenuItem* File = B.Item(Root, "FileMenu", "&File", 1);
  B.Item(File, "N2", "-", 3);
  B.Item(File, "SaveParametersItem", "Save Parame&ters...", 3);
  TMenuItem* Edit = B.Item(Root, "EditMenu", "&Edit", 2);
  // The tags of these standard items follow the item's name, not its place. There is no CutItem in
  // this menu, yet CopyItem is still expected to have 104, as in the editor menu where CutItem
  // takes 103.
  B.Item(Edit, "UndoItem", "&Undo");
  B.Item(Edit, "RedoItem", "&Redo");
  B.Item(Edit, "N5", "-");
  B.Item(Edit, "CopyItem", "&Copy", 2);
  B.Item(Edit, "CopyFormulasItem", "Copy &Formulas", 3);
  B.Item(Edit, "CopyImageItem", "Copy &Image", 3);
  B.Item(Edit, "PasteItem", "P&aste", 4);
  TMenuItem* View = B.Item(Root, "View1", "&View", 3);
  B.Item(View, "ShowAnimationBarItem", "&Animation Bar");
  TMenuItem* Fractal = B.Item(Root, "FractalMenu", "Fra&ctal", 4);
  B.Item(Fractal, "GradientItem", "&Gradient");
  // The second item of group 4, so its rank is 1: Fractal is expected at 5000 and Animation at
  // 5001.
  TMenuItem* Animation = B.Item(Root, "AnimationMenu", "&Animation", 4);
  B.Item(Animation, "AnimateItem", "&Animate");
  MenusMergeShared(Owner, Menu);
}

// The formula editor's menu as its definition builds it.
void MenusBuildEditor(TComponent& Owner, TMainMenu& Menu) {
  TMenuBuilder B(&Owner);
  TMenuItem* Root = Menu.GetItems();
  TMenuItem* File = B.Item(Root, "FileMenu", "&File", 1);
  B.Item(File, "PrintItem", "&Print...", 3);
  TMenuItem* Edit = B.Item(Root, "EditMenu", "&Edit", 2);
  B.Item(Edit, "UndoItem", "&Undo");
  B.Item(Edit, "RedoItem", "&Redo");
  B.Item(Edit, "N1", "-");
  B.Item(Edit, "CutItem", "Cu&t", 1);
  B.Item(Edit, "CopyItem", "&Copy", 2);
  B.Item(Edit, "PasteItem", "&Paste", 4);
  B.Item(Edit, "DeleteItem", "&Delete", 6);
  B.Item(Edit, "N2", "-", 8);
  B.Item(Edit, "SelectAllItem", "Select &All", 8);
  B.Item(Edit, "FindItem", "&Find...", 8);
  TMenuItem* Insert = B.Item(Root, "InsertMenu", "&Insert", 4);
  B.Item(Insert, "NewEntryItem", "&New Formula...");
  MenusMergeShared(Owner, Menu);
}

// A missing name fails the check but does not end the test. The returned -1 equals no tag in the
// tables, so the caller's comparison fails too instead of reading through a null pointer.
int32_t MenusTagOf(TComponent& Owner, const std::string& Name) {
  auto* Item = dynamic_cast<TMenuItem*>(Owner.FindComponent(Name));
  EXPECT_NE(Item, nullptr) << Name;
  return Item != nullptr ? Item->GetFrameworkTag() : -1;
}

// Gives the top level as one line, such as "File=2000 View=4000", so that a single comparison
// covers order, captions and tags. Mnemonic marks are stripped from the captions.
std::string MenusTopLevel(TMenu& Menu) {
  std::string Text;
  for (int32_t I = 0; I < Menu.GetItems()->GetCount(); ++I) {
    TMenuItem* Item = Menu.GetItems()->GetItem(I);
    Text += (Text.empty() ? "" : " ") + StripHotkey(Item->GetCaption()) + "=" + std::to_string(Item->GetFrameworkTag());
  }
  return Text;
}

}  // namespace

TEST(MenusTagTest, TheProgramsMenusTakeTheSchemesTagsInEveryWindow) {
  // TopLevel is compared with the whole of MenusTopLevel, while Inner lists only the items worth a
  // look. A top-level tag is (group + 1) * 1000 plus the rank within the group: group 6 gives 7000
  // for its first item.
  struct TCase {
    const char* Window;
    void (*Build)(TComponent&, TMainMenu&);
    std::string TopLevel;
    std::vector<std::pair<std::string, int32_t>> Inner;
  };
  const std::vector<TCase> Cases = {
      {"main",
       &MenusBuildMain,
       "File=2000 View=4000 Window=7000 Help=8000",
       {{"NewItem", 0}, {"NewFractalItem", 0}, {"OpenItem", 0}, {"OptionsItem", 0}, {"ToolsItem", 0}, {"AboutItem", 0}}},
      {"fractal",
       &MenusBuildFractal,
       "File=2000 Edit=3000 View=4000 Fractal=5000 Animation=5001 Window=7000 Help=8000",
       {{"UndoItem", 101},
        {"RedoItem", 102},
        {"N5", 0},
        {"CopyItem", 104},
        {"CopyFormulasItem", 0},
        {"CopyImageItem", 0},
        {"PasteItem", 105},
        {"SaveParametersItem", 0},
        {"GradientItem", 0}}},
      {"editor",
       &MenusBuildEditor,
       "File=2000 Edit=3000 View=4000 Insert=5000 Window=7000 Help=8000",
       {{"UndoItem", 101},
        {"RedoItem", 102},
        {"CutItem", 103},
        {"CopyItem", 104},
        {"PasteItem", 105},
        {"DeleteItem", 106},
        {"SelectAllItem", 107},
        {"FindItem", 0},
        {"N2", 0},
        {"NewEntryItem", 0}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Window);
    // A fresh owner for each case, because the three menus reuse names such as FileMenu and
    // UndoItem and the lookup goes by name.
    TComponent Owner(nullptr);
    // Freed by the owner at the end of the pass, together with the items.
    auto* Menu = new TMainMenu(&Owner);
    Menu->SetName("MainMenu");
    C.Build(Owner, *Menu);
    EXPECT_EQ(MenusTopLevel(*Menu), C.TopLevel);
    for (const auto& [Name, Tag] : C.Inner) EXPECT_EQ(MenusTagOf(Owner, Name), Tag) << Name;
  }
}

TEST(MenusTagTest, RanksCountWithinAGroupAndFollowInsertionsAndGroupChanges) {
  TComponent Owner(nullptr);
  // Declared after Owner and so destroyed before it. The menu frees the items in its tree, which
  // then leave the owner's list, and the owner has nothing left to free twice.
  TMainMenu Menu(nullptr);
  TMenuBuilder B(&Owner);
  TMenuItem* A = B.Item(Menu.GetItems(), "A", "A", 4);
  B.Item(Menu.GetItems(), "C", "C", 4);
  B.Item(Menu.GetItems(), "X", "X", 6);
  EXPECT_EQ(MenusTopLevel(Menu), "A=5000 C=5001 X=7000");
  auto* First = new TMenuItem(&Owner);
  First->SetCaption("First");
  First->SetGroupIndex(4);
  // An insertion in front of the group shifts the ranks behind it: A goes from 5000 to 5001 and C
  // from 5001 to 5002, while X, alone in group 6, stays at 7000.
  Menu.GetItems()->Insert(0, First);
  EXPECT_EQ(MenusTopLevel(Menu), "First=5000 A=5001 C=5002 X=7000");
  // The list stays in group order: later items are raised, an earlier
  // item's higher group refuses.
  A->SetGroupIndex(6);
  // A moves to group 6, and C behind it is raised from 4 to 6 with it. Together with X they now
  // take ranks 0, 1 and 2 of that group.
  EXPECT_EQ(MenusTopLevel(Menu), "First=5000 A=7000 C=7001 X=7002");
  auto* Low = new TMenuItem(&Owner);
  Low->SetCaption("Low");
  Low->SetGroupIndex(1);
  // The last item has group 6, so group 1 cannot follow it. The refused item must be left without
  // a parent, since the next step inserts the same object elsewhere.
  EXPECT_THROW(Menu.GetItems()->Add(Low), EMenuError);
  EXPECT_EQ(Low->GetParent(), nullptr);
  // At index 0 group 1 precedes everything, so the same item is accepted.
  Menu.GetItems()->Insert(0, Low);
  EXPECT_EQ(MenusTopLevel(Menu), "Low=2000 First=5000 A=7000 C=7001 X=7002");
}

TEST(MenusTagTest, PopUpItemsAndTheComponentTagNeverGiveAFrameworkTag) {
  TComponent Owner(nullptr);
  TMenuBuilder B(&Owner);
  TPopupMenu Popup(nullptr);
  TMenuItem* Copy = B.Item(Popup.GetItems(), "CopyItem", "&Copy", 2);
  EXPECT_EQ(Copy->GetFrameworkTag(), 0) << "a standard name in a pop-up menu";
  TMainMenu Main(nullptr);
  TMenuItem* Recent = B.Item(Main.GetItems(), "RecentMenu", "Recent", 1);
  TMenuItem* Entry = B.Item(Recent, "Entry", "file.kxr");
  Entry->SetTag(3);
  // The component's own Tag is free for the program's use. Setting 17 must not disturb the 2000
  // that comes from group 1.
  Recent->SetTag(17);
  EXPECT_EQ(Entry->GetFrameworkTag(), 0);
  EXPECT_EQ(Recent->GetFrameworkTag(), 2000);
  TMenuItem Loose(nullptr);
  Loose.SetName("PasteItem");
  EXPECT_EQ(Loose.GetFrameworkTag(), 0) << "in no menu";
  B.Item(Recent, "Standard", "Paste");
  // The item is already in the menu under another name, so the tag has to follow the present name
  // and not the one it was added with. Index 1 is this item, as Entry holds index 0.
  Recent->GetItem(1)->SetName("PasteItem");
  EXPECT_EQ(Recent->GetItem(1)->GetFrameworkTag(), 105) << "renamed to a standard name";
}

// One mark is dropped and the character after it kept, a doubled mark gives one literal "&", and a
// mark at the end vanishes. Pairs are taken from the left: in "&&&x" the first two give "&" and
// the third is dropped, leaving "&x".
TEST(MenusCaptionTest, MnemonicMarksAreStripped) {
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"Save &As...", "Save As..."}, {"&&", "&"},          {"&", ""},          {"A&&B&c", "A&Bc"},
      {"Trailing&", "Trailing"},     {"&&&x", "&x"},       {"plain", "plain"}, {"", ""},
      {"And ( &&&& )", "And ( && )"}};
  for (const auto& [Caption, Shown] : Cases) EXPECT_EQ(StripHotkey(Caption), Shown) << Caption;
}

TEST(MenusShortCutTest, ShortcutWordsGiveTheFrameworksKeyRecords) {
  struct TCase {
    // The key is in the low byte and the modifiers are in the high bits: 0x4000 gives Command,
    // 0x2000 Shift and 0x8000 Option. So 0x6000 + 'S' gives key 'S' with 1 + 2 = 3.
    TShortCut Value;
    bool HasKey;
    int64_t Key;
    int64_t Shift;  // Command 1, Shift 2, Option 4
  };
  const std::vector<TCase> Cases = {
      {0x4000 + 'N', true, 'N', 1},   {0x6000 + 'S', true, 'S', 3},     {0x8000 + 115, true, 115, 4},
      {0x2000 + 113, true, 113, 2},   {0x4000 + 0xDD, true, 0xDD, 1},   {'I', true, 'I', 0},
      {112, false, 0, 0},             {0x4000 + 112, false, 0, 0},      {0, false, 0, 0},
      {0x1000 + 0x4000 + 'N', true, 'N', 1},  // unknown bits mean nothing
      {0x4000, false, 0, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value);
    // Starts at -1, a value that no case expects, so that a record left alone can be told from one
    // filled with zeros.
    OVKeyEvent Event{-1, -1, -1};
    EXPECT_EQ(ShortCutToKeyEvent(C.Value, Event), C.HasKey);
    if (!C.HasKey) {
      EXPECT_EQ(Event.virtualKey, -1) << "nothing written";
      continue;
    }
    EXPECT_EQ(Event.virtualKey, C.Key);
    EXPECT_EQ(Event.character, 0);
    EXPECT_EQ(Event.shiftState, C.Shift);
  }
  EXPECT_EQ(ShortCut('N', TShiftState{ssCtrl}), 0x4000 + 'N');
  // The modifiers add up on top of the key: 0x4000 + 0x2000 + 0xBC = 16384 + 8192 + 188 = 24764.
  EXPECT_EQ(ShortCut(0xBC, TShiftState{ssCtrl, ssShift}), 24764);
}

TEST(MenusTreeTest, ItemsKeepTheirOrderAndAnItemIsInOneListOnly) {
  TComponent Owner(nullptr);
  TMenuBuilder B(&Owner);
  TMainMenu One(nullptr);
  TPopupMenu Two(nullptr);
  TMenuItem* A = B.Item(One.GetItems(), "A", "A");
  TMenuItem* Sub = B.Item(A, "Sub", "Sub");
  // Sub is still listed under A. An item has to leave its list before another one takes it; the
  // same Add succeeds further down, after the Delete.
  EXPECT_THROW(Two.GetItems()->Add(Sub), EMenuError);
  EXPECT_THROW(One.GetItems()->Add(A), EMenuError) << "twice into one list";
  EXPECT_THROW(Sub->Add(A), EMenuError) << "into its own descendant";
  EXPECT_THROW(A->Add(A), EMenuError);
  // A root item belongs to its menu and can't be hung into another tree.
  EXPECT_THROW(One.GetItems()->Add(Two.GetItems()), EMenuError) << "another menu's root";
  EXPECT_THROW(A->GetItem(1), EMenuError);
  // A has one item, so 2 lies past the end. The refused item is not lost: its owner frees it.
  EXPECT_THROW(A->Insert(2, new TMenuItem(&Owner)), EMenuError);
  EXPECT_EQ(Sub->GetMenu(), &One);
  // Delete only takes the item out of the list. Sub stays alive with its owner and is used again
  // below.
  A->Delete(0);
  EXPECT_EQ(Sub->GetParent(), nullptr);
  EXPECT_EQ(Sub->GetMenu(), nullptr);
  Two.GetItems()->Add(Sub);
  EXPECT_EQ(Sub->GetMenu(), &Two);
  TMenuItem* B2 = B.Item(A, "B2", "B");
  TMenuItem* C2 = B.Item(A, "C2", "C");
  auto* First = new TMenuItem(&Owner);
  First->SetName("First");
  // A holds B2 and C2 at this point, so both move up by one, to 1 and 2.
  A->Insert(0, First);
  EXPECT_EQ(A->IndexOf(First), 0);
  EXPECT_EQ(B2->GetMenuIndex(), 1);
  EXPECT_EQ(C2->GetMenuIndex(), 2);
  // The lookup goes by caption and ignores case: "c" finds the caption "C", although the item's
  // name is C2.
  EXPECT_EQ(A->Find("c"), C2);
  A->Remove(B2);
  EXPECT_EQ(C2->GetMenuIndex(), 1);
  delete C2;
  EXPECT_EQ(A->GetCount(), 1) << "a freed item leaves its list";
  // Unlike Delete and Remove, Clear frees what it takes out. First is the one item left here, so
  // the pointer is dead afterwards.
  A->Clear();
  EXPECT_EQ(A->GetCount(), 0);
  EXPECT_EQ(Owner.FindComponent("First"), nullptr) << "Clear frees the items";
  EXPECT_NE(Owner.FindComponent("B2"), nullptr) << "a removed item is not freed";
}

TEST(MenusTreeTest, AMenuFreedBeforeItsOwnersItemsFreesThemAndTheOwnerFreesTheRest) {
  auto* Owner = new TComponent(nullptr);
  TMenuBuilder B(Owner);
  auto* Menu = new TMainMenu(Owner);
  TMenuItem* File = B.Item(Menu->GetItems(), "File", "File");
  B.Item(File, "Open", "Open");
  // Takes the whole tree along, File as well as the Open item below it, and each of them leaves
  // the owner's list.
  delete Menu;
  EXPECT_EQ(Owner->GetComponentCount(), 0);
  auto* Menu2 = new TMainMenu(Owner);
  TMenuItem* Edit = B.Item(Menu2->GetItems(), "Edit", "Edit");
  B.Item(Edit, "Copy", "Copy");
  delete Owner;  // items after the menu in the owner's list: no double free (ASan)
}

TEST(MenusItemTest, CheckingARadioItemUnchecksItsGroupOnly) {
  TComponent Owner(nullptr);
  TMenuBuilder B(&Owner);
  TMainMenu Menu(nullptr);
  TMenuItem* Mode = B.Item(Menu.GetItems(), "Mode", "Mode");
  // The radio flag is set before the check mark, so that the check is already made as a radio
  // item's.
  auto Radio = [&](const std::string& Name, uint8_t Group, bool Checked) {
    TMenuItem* Item = B.Item(Mode, Name, Name, Group);
    Item->SetRadioItem(true);
    Item->SetChecked(Checked);
    return Item;
  };
  TMenuItem* Gradient = Radio("Gradient", 0, true);
  TMenuItem* Normal = Radio("Normal", 1, true);
  TMenuItem* Select = Radio("Select", 1, false);
  TMenuItem* Plain = B.Item(Mode, "Plain", "Plain", 1);
  Plain->SetChecked(true);
  // Normal shares group 1 and is a radio item, so it loses its mark. Gradient differs by its group
  // and Plain by not being a radio item.
  Select->SetChecked(true);
  EXPECT_FALSE(Normal->GetChecked());
  EXPECT_TRUE(Select->GetChecked());
  EXPECT_TRUE(Gradient->GetChecked()) << "another group";
  EXPECT_TRUE(Plain->GetChecked()) << "no radio item";
}

TEST(MenusItemTest, TheShortcutQueryClicksTheEnabledItemAfterItsActionsUpdate) {
  TComponent Owner(nullptr);
  TMenusLog Log;
  TMenuBuilder B(&Owner);
  // A local object that also has an owner. It must be declared after Owner: it is then destroyed
  // first and leaves the owner's list before the owner frees what remains.
  TMainMenu Menu(&Owner);
  TMenuItem* File = B.Item(Menu.GetItems(), "File", "File", 1);
  TMenuItem* New = B.Item(File, "New", "New");
  New->SetShortCut(0x4000 + 'N');
  New->OnClick = TNotifyEvent(&Log, &TMenusLog::Click);
  TMenuItem* Save = B.Item(File, "Save", "Save");
  auto* SaveAction = new TAction(&Owner);
  SaveAction->SetName("SaveAction");
  SaveAction->SetShortCut(0x4000 + 'S');
  SaveAction->OnExecute = TNotifyEvent(&Log, &TMenusLog::Execute);
  // Save gets no shortcut and no OnClick of its own; both the match and the call below come
  // through the action.
  Save->SetAction(SaveAction);
  // The query is not a mere question: when it finds an enabled item it also clicks it and then
  // returns true. That is why the log at the end has an entry for each query that succeeded.
  EXPECT_TRUE(Menu.IsShortCut(0x4000 + 'N'));
  EXPECT_FALSE(Menu.IsShortCut('N'));
  // Zero stands for no shortcut and must not match items that have none, such as File.
  EXPECT_FALSE(Menu.IsShortCut(0));
  EXPECT_TRUE(Menu.IsShortCut(0x4000 + 'S')) << "the shortcut from the action";
  // The action is still enabled when the query starts. A false result shows that the update runs
  // first and that its outcome decides.
  SaveAction->OnUpdate = TNotifyEvent(&Log, &TMenusLog::Disable);
  EXPECT_FALSE(Menu.IsShortCut(0x4000 + 'S')) << "disabled by its update";
  // New itself stays enabled; an item is out of reach as soon as the one above it is disabled.
  File->SetEnabled(false);
  EXPECT_FALSE(Menu.IsShortCut(0x4000 + 'N')) << "a disabled parent";
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"click New", "execute SaveAction"}));
}

TEST(MenusActionTest, ALinkedItemShowsTheActionsStateAndExecutesIt) {
  TComponent Owner(nullptr);
  TMenusLog Log;
  auto* List = new TActionList(&Owner);
  auto* Action = new TAction(&Owner);
  Action->SetName("ToolbarAction");
  Action->SetCaption("&Toolbar");
  Action->SetHint("Shows or hides the toolbar.");
  Action->SetShortCut(0x2000 + 113);
  Action->SetImageIndex(7);
  Action->SetActionList(List);
  Action->OnExecute = TNotifyEvent(&Log, &TMenusLog::Execute);
  TMainMenu Menu(&Owner);
  auto* Item = new TMenuItem(&Owner);
  Item->SetName("ToolBarItem");
  Menu.GetItems()->Add(Item);
  Item->SetAction(Action);
  EXPECT_EQ(Item->GetCaption(), "&Toolbar");
  EXPECT_EQ(Item->GetHint(), "Shows or hides the toolbar.");
  EXPECT_EQ(Item->GetShortCut(), 0x2000 + 113);
  EXPECT_EQ(Item->GetImageIndex(), 7);
  Action->SetCaption("Hide &Toolbar");
  Action->SetChecked(true);
  Action->SetVisible(false);
  EXPECT_EQ(Item->GetCaption(), "Hide &Toolbar");
  EXPECT_TRUE(Item->GetChecked());
  EXPECT_FALSE(Item->GetVisible());
  // The action is hidden by now, but that doesn't stop a click made in code; only the disabled
  // state further down does.
  Item->Click();
  // With the list's handler set and reporting the call as handled, this click logs "list
  // ToolbarAction" and the action's own OnExecute is skipped.
  Log.HandleInList = true;
  List->OnExecute = TActionEvent(&Log, &TMenusLog::ListExecute);
  Item->Click();
  List->OnExecute = TActionEvent();
  Item->OnClick = TNotifyEvent(&Log, &TMenusLog::Click);
  Item->Click();  // an OnClick of its own wins
  // The handler is now the same as the action's. The log must read "execute ToolbarAction"; a
  // direct call from the item would have passed the item as sender and logged "execute
  // ToolBarItem".
  Item->OnClick = Action->OnExecute;
  Item->Click();  // the action's own handler runs through the action
  Action->SetEnabled(false);
  EXPECT_FALSE(Item->GetEnabled());
  Item->Click();
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"execute ToolbarAction", "list ToolbarAction", "click ToolBarItem",
                                                "execute ToolbarAction"}));
  EXPECT_EQ(Action->GetClientCount(), 1);
  // The action keeps count of its linked items, so a freed item has to sign off, or the action
  // would go on updating a dead one.
  delete Item;
  EXPECT_EQ(Action->GetClientCount(), 0) << "a freed item leaves its action";
}

TEST(MenusActionTest, AFreedActionLeavesItsItemsAndListsAsTheyWere) {
  TComponent Owner(nullptr);
  auto* List = new TActionList(&Owner);
  auto* Action = new TAction(&Owner);
  Action->SetActionList(List);
  Action->SetCaption("Render");
  TMenuItem Item(nullptr);
  Item.SetAction(Action);
  // The item outlives its action. Its link becomes null, but the caption copied from the action
  // stays.
  delete Action;
  EXPECT_EQ(Item.GetAction(), nullptr);
  EXPECT_EQ(Item.GetCaption(), "Render");
  EXPECT_EQ(List->GetActionCount(), 0);
  auto* Kept = new TAction(&Owner);
  Kept->SetActionList(List);
  delete List;
  EXPECT_EQ(Kept->GetActionList(), nullptr) << "the list's actions stay";
}

TEST(MenusActionTest, CheckingAnActionOfAGroupUnchecksTheOthersOfItsList) {
  TComponent Owner(nullptr);
  auto* List = new TActionList(&Owner);
  // The list and the group are set before the check mark, since these two decide which other
  // actions a check switches off.
  auto Make = [&](int32_t Group, bool Checked) {
    auto* A = new TAction(&Owner);
    A->SetActionList(List);
    A->SetGroupIndex(Group);
    A->SetChecked(Checked);
    return A;
  };
  TAction* A = Make(2, true);
  TAction* B = Make(2, false);
  TAction* C = Make(3, true);
  TAction* Loose = Make(0, true);
  // Only A has both the same list and the same group 2. C in group 3 and Loose in group 0 keep
  // their marks.
  B->SetChecked(true);
  EXPECT_FALSE(A->GetChecked());
  EXPECT_TRUE(C->GetChecked());
  EXPECT_TRUE(Loose->GetChecked());
}

TEST(MenusActionTest, AFormsUpdateRunsEachOfItsActionsOnce) {
  TForm Form(nullptr);
  int32_t Updates = 0;
  // A local class can't use the test's local variables, so the counter is reached through a
  // pointer that must be set before the first update.
  struct TCounter : TObject {
    int32_t* Count;
    void Update(TObject*) { ++*Count; }
  } Counter;
  Counter.Count = &Updates;
  auto* List = new TActionList(&Form);
  auto* InList = new TAction(&Form);
  InList->SetActionList(List);
  auto* Alone = new TAction(&Form);
  TComponent Elsewhere(nullptr);
  // The three actions differ in how they belong to the form: InList by owner and by list, Alone by
  // owner only, Foreign only through the form's list.
  auto* Foreign = new TAction(&Elsewhere);
  Foreign->SetActionList(List);
  for (TAction* A : {InList, Alone, Foreign}) A->OnUpdate = TNotifyEvent(&Counter, &TCounter::Update);
  UpdateFormActions(&Form);
  // InList belongs in both ways and still counts once; a second run for it would give 4.
  EXPECT_EQ(Updates, 3);
}

TEST(MenusApplicationSlotTest, TheHandedItemsAnswerForTheApplicationMenu) {
  // The slots are reached through the global Application, so it has to exist before an item is
  // handed over.
  CreateApplication();
  TComponent Owner(nullptr);
  TMenusLog Log;
  auto* About = new TMenuItem(&Owner);
  About->SetName("AboutItem");
  About->OnClick = TNotifyEvent(&Log, &TMenusLog::Click);
  SetApplicationMenuItem(0, About);
  IApplicationMenuSlot* Slot = Application->GetMenuSlot(0);
  ASSERT_NE(Slot, nullptr);
  EXPECT_TRUE(Slot->Visible());
  EXPECT_TRUE(Slot->Enabled());
  Slot->Click();
  About->SetEnabled(false);
  EXPECT_FALSE(Slot->Enabled());
  // The item is disabled, so nothing is logged.
  Slot->Click();
  About->SetEnabled(true);
  About->SetVisible(false);
  EXPECT_FALSE(Slot->Visible());
  // The slot object outlives the item it was given. It has to notice the item's end, because the
  // test goes on to ask and click it.
  delete About;
  EXPECT_FALSE(Slot->Visible()) << "a freed item leaves the slot empty";
  Slot->Click();
  // Handing over null takes the slot itself away, so Slot is not used from here on.
  SetApplicationMenuItem(0, nullptr);
  EXPECT_EQ(Application->GetMenuSlot(0), nullptr);
  // Three clicks were made, but only the first met an item that was present and enabled.
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"click AboutItem"});
  FreeApplication();
}
