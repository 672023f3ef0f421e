/*
 * Runs the menu merging rules against an in-memory menu model that stands in for toolkit widgets.
 * TModelOps implements the shell operations the rules call, and it moves items between vectors
 * while counting the references handed over. TModelProgram builds program menus by calling the
 * same rules, and TMergeFixture sets one such menu beside a menu bar made of file items. The tests
 * merge, clear or unmerge, then compare the shells' contents with pointer snapshots, so a restored
 * menu must hold the same item objects in the same order. A plain table test of when an item is
 * enabled closes the set.
 */
#include "Cocoa/OVMenuMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The merging rules over a model of shells: items with tags, program items
// marked "*" when shown, submenus, and the references the rules take and give
// (a shell holds its items; the hand and the links hold the rest).

namespace {

struct TModelShell;

// A menu item of the model. A non-null Program marks it as a program item, which text() shows as
// "*" and which expectOnlyHandleReferences() expects to hold one reference; a file item is
// expected to hold none. Parent is null while the item is in no shell.
struct TModelItem {
  int32_t Tag = 0;
  bool Alternate = false;
  OVMenuItemState* Program = nullptr;
  TModelShell* Sub = nullptr;
  TModelShell* Parent = nullptr;
  int Refs = 0;
};

// A menu shell of the model. AttachedTo is the item whose submenu it is, and Manager the menu
// state now in charge of it. Released is only a flag: the object stays readable afterwards, which
// lets a test look at a shell the merge has given up.
struct TModelShell {
  std::vector<TModelItem*> Items;
  OVMenuState* Manager = nullptr;
  TModelItem* AttachedTo = nullptr;
  int Refs = 0;
  bool Released = false;
};

class TModelOps final : public OVMenuShellOps {
public:
  // Deques, because shells, items and states point at these elements by address, and appending to
  // a deque leaves existing elements where they are. Nothing is erased here, so an item's count
  // can still be checked after it has left its shell.
  std::deque<TModelItem> Items;
  std::deque<TModelShell> Shells;

  TModelShell* shell(void* S) { return static_cast<TModelShell*>(S); }
  TModelItem* item(void* I) { return static_cast<TModelItem*>(I); }

  int32_t count(void* Shell) override { return static_cast<int32_t>(shell(Shell)->Items.size()); }
  void* itemAt(void* Shell, int32_t Index) override { return shell(Shell)->Items.at(static_cast<size_t>(Index)); }
  // The caller receives a reference with the item and must pass it on through insert() or give it
  // up through drop(); otherwise the count stays one too high at the end of the test.
  void takeOut(void* Shell, int32_t Index) override {
    auto& V = shell(Shell)->Items;
    TModelItem* I = V.at(static_cast<size_t>(Index));
    V.erase(V.begin() + Index);
    I->Parent = nullptr;
    ++I->Refs;  // the hand's
  }
  // Uses up the caller's reference, since a shell's own hold on its items is not counted. An item
  // that still has a parent fails the test, so the rules have to take it out of its old shell
  // first.
  void insert(void* Shell, void* Item, int32_t Index) override {
    auto& V = shell(Shell)->Items;
    EXPECT_EQ(item(Item)->Parent, nullptr) << "an item has one parent";
    EXPECT_LE(static_cast<size_t>(Index), V.size());
    V.insert(V.begin() + Index, item(Item));
    item(Item)->Parent = shell(Shell);
    --item(Item)->Refs;
  }
  void hold(void* Object) override { ++refsOf(Object); }
  void drop(void* Object) override { --refsOf(Object); }
  int32_t tag(void* Item) override { return item(Item)->Tag; }
  bool isAlternate(void* Item) override { return item(Item)->Alternate; }
  OVMenuItemState* programItem(void* Item) override { return item(Item)->Program; }
  void* subShell(void* Item) override { return item(Item)->Sub; }
  void setSubShell(void* Item, void* Shell) override {
    // The old submenu is detached before the new one is checked. To move a submenu between items,
    // the first item must be set to null before the second receives it, or the check below fails.
    if (TModelShell* Old = item(Item)->Sub) Old->AttachedTo = nullptr;
    if (Shell != nullptr) {
      EXPECT_EQ(shell(Shell)->AttachedTo, nullptr) << "a submenu has one item";
      shell(Shell)->AttachedTo = item(Item);
    }
    item(Item)->Sub = shell(Shell);
  }
  void* newShell() override {
    Shells.emplace_back();
    Shells.back().Refs = 1;
    return &Shells.back();
  }
  void releaseShell(void* Shell) override {
    EXPECT_TRUE(shell(Shell)->Items.empty());
    shell(Shell)->Released = true;
    --shell(Shell)->Refs;
  }
  // The old shell loses its manager before the new one gets it. In the other order, managing the
  // same shell twice would leave it without a manager.
  void manage(OVMenuState& Menu, void* Shell) override {
    if (Menu.Shell != nullptr) shell(Menu.Shell)->Manager = nullptr;
    shell(Shell)->Manager = &Menu;
    Menu.Shell = Shell;
  }
  void* shellOf(void* Item) override { return item(Item)->Parent; }
  OVMenuState* managerOf(void* Shell) override { return shell(Shell)->Manager; }

  // References besides a shell's own: a program item's handle, the hand,
  // links; a shell's handle and links.
  int& refsOf(void* Object) {
    // The pointer carries no type, so it is first compared with the known shells by address;
    // anything else is taken to be an item.
    for (TModelShell& S : Shells)
      if (&S == Object) return S.Refs;
    return item(Object)->Refs;
  }

  TModelShell* makeShell(const std::vector<TModelItem*>& Content) {
    TModelShell* S = shell(newShell());
    for (TModelItem* I : Content) {
      // Supplies the reference that insert() uses up, so a file item placed here ends at zero.
      ++I->Refs;
      insert(S, I, count(S));
    }
    return S;
  }
  TModelItem* fileItem(int32_t Tag, TModelShell* Sub = nullptr) {
    Items.push_back(TModelItem{Tag});
    if (Sub != nullptr) setSubShell(&Items.back(), Sub);
    return &Items.back();
  }
  // Everything back in place: only handles hold references.
  void expectOnlyHandleReferences() {
    for (TModelItem& I : Items) EXPECT_EQ(I.Refs, I.Program != nullptr ? 1 : 0) << "tag " << I.Tag;
  }
  std::string text(TModelShell* S) {
    std::string Result;
    for (TModelItem* I : S->Items)
      Result += (Result.empty() ? "" : " ") + std::to_string(I->Tag) + (I->Program != nullptr ? "*" : "");
    return Result;
  }
};

// A program menu handle and its items, made through the rules like the
// framework's handles.
struct TModelProgram {
  TModelOps& Ops;
  OVMenuState Menu;
  std::deque<OVMenuItemState> States;
  std::deque<OVMenuState> SubMenus;
  explicit TModelProgram(TModelOps& O) : Ops(O) { Ops.manage(Menu, Ops.newShell()); }
  // Creates the item and its state, links them both ways and sets the handle's reference before
  // the rule runs, because the rule may already ask for the item's program state. The returned
  // reference stays valid through later additions, as States is a deque.
  OVMenuItemState& add(OVMenuState& Into, int32_t Tag) {
    Ops.Items.push_back(TModelItem{Tag});
    TModelItem* I = &Ops.Items.back();
    States.push_back(OVMenuItemState{I});
    I->Program = &States.back();
    I->Refs = 1;  // its handle's
    OVMenuMergeAddItem(Ops, Into, States.back(), Tag);
    return States.back();
  }
  // The new menu gets its shell before it is attached, so the rule receives a submenu that already
  // has one.
  OVMenuState& subMenuOf(OVMenuItemState& Item) {
    SubMenus.emplace_back();
    Ops.manage(SubMenus.back(), Ops.newShell());
    OVMenuMergeSetSubMenu(Ops, Item, &SubMenus.back());
    return SubMenus.back();
  }
};

// Ops is declared before Program because Program is initialised from it. In the constructor
// FileSub has to exist before the bar, whose item 3000 takes it as submenu. The tags overlap in
// part: 3000 and 7000 are in both menus, 1 only in the file's, and 2000 only in the program's.
struct TMergeFixture {
  TModelOps Ops;
  TModelShell* FileSub;
  TModelShell* Bar;
  TModelProgram Program{Ops};
  OVMenuItemState* Item3000 = nullptr;
  OVMenuState* ProgramSub = nullptr;
  TMergeFixture() {
    FileSub = Ops.makeShell({Ops.fileItem(101), Ops.fileItem(103), Ops.fileItem(104), Ops.fileItem(105),
                             Ops.fileItem(107)});
    Bar = Ops.makeShell({Ops.fileItem(1), Ops.fileItem(3000, FileSub), Ops.fileItem(7000)});
    Program.add(Program.Menu, 2000);
    Item3000 = &Program.add(Program.Menu, 3000);
    ProgramSub = &Program.subMenuOf(*Item3000);
    for (int32_t Tag : {101, 0, 104, 0, 105}) Program.add(*ProgramSub, Tag);
    for (int32_t Tag : {4000, 5000, 5001, 7000, 8000}) Program.add(Program.Menu, Tag);
  }
  // Looks the submenu up through the program's item 3000, so it gives the program's own shell
  // before a merge and the file's shell after it.
  TModelShell* sub3000() { return Ops.shell(Ops.subShell(Item3000->Item)); }
};

TEST(OVMenuMergeTest, MergingByTagReplacesFileItemsAndMergesSubmenusAndUnmergeRestoresExactly) {
  TMergeFixture F;
  TModelShell* Own = F.Ops.shell(F.Program.Menu.Shell);
  EXPECT_EQ(F.Ops.text(Own), "2000* 3000* 4000* 5000* 5001* 7000* 8000*");
  EXPECT_EQ(F.Ops.text(F.sub3000()), "101* 0* 104* 0* 105*");
  // Copies of the pointers, not of the items: the later comparisons prove identity and order,
  // which equal tags alone would not.
  const std::vector<TModelItem*> BarBefore = F.Bar->Items, SubBefore = F.FileSub->Items;

  OVMenuMergeInto(F.Ops, F.Program.Menu, F.Bar);
  EXPECT_EQ(F.Ops.text(F.Bar), "1 2000* 3000* 4000* 5000* 5001* 7000* 8000*");
  EXPECT_EQ(F.sub3000(), F.FileSub);
  EXPECT_EQ(F.Ops.text(F.FileSub), "101* 0* 103 104* 0* 105* 107");
  EXPECT_TRUE(Own->Released);
  EXPECT_EQ(F.Program.Menu.Shell, F.Bar);
  EXPECT_EQ(F.Bar->Manager, &F.Program.Menu);
  EXPECT_EQ(F.FileSub->Manager, F.ProgramSub);
  // After a merge the next addition goes to the end of each shell. The bar has 8 items; the
  // submenu has 7, so its place lies behind file item 107 and not directly behind the last program
  // item, 105.
  EXPECT_EQ(F.Program.Menu.AddIndex, 8);
  EXPECT_EQ(F.ProgramSub->AddIndex, 7);
  // The replaced 3000 lost its submenu to the program's 3000.
  EXPECT_EQ(BarBefore[1]->Sub, nullptr);
  EXPECT_EQ(F.Item3000->NibItem, BarBefore[1]);

  OVMenuMergeUnmerge(F.Ops, F.Program.Menu);
  EXPECT_EQ(F.Bar->Items, BarBefore);
  EXPECT_EQ(F.FileSub->Items, SubBefore);
  EXPECT_EQ(BarBefore[1]->Sub, F.FileSub);
  EXPECT_EQ(F.Bar->Manager, nullptr);
  EXPECT_EQ(F.FileSub->Manager, nullptr);
  // The merge released the program's first shell, so the shell is read from the menu again instead
  // of through Own.
  TModelShell* Back = F.Ops.shell(F.Program.Menu.Shell);
  EXPECT_EQ(F.Ops.text(Back), "2000* 3000* 4000* 5000* 5001* 7000* 8000*");
  EXPECT_EQ(F.Ops.text(F.sub3000()), "101* 0* 104* 0* 105*");
  EXPECT_EQ(F.Program.Menu.AddIndex, 7);
  for (const OVMenuItemState& S : F.Program.States) EXPECT_EQ(S.NibItem, nullptr);
  F.Ops.expectOnlyHandleReferences();
  // Only their maker's reference is left on the file's shells.
  EXPECT_EQ(F.Bar->Refs, 1);
  EXPECT_EQ(F.FileSub->Refs, 1);
  // Merging again after the unmerge gives the same menu.
  OVMenuMergeInto(F.Ops, F.Program.Menu, F.Bar);
  EXPECT_EQ(F.Ops.text(F.Bar), "1 2000* 3000* 4000* 5000* 5001* 7000* 8000*");
  EXPECT_EQ(F.Ops.text(F.FileSub), "101* 0* 103 104* 0* 105* 107");
}

TEST(OVMenuMergeTest, ClearingTheMergedMenuPutsEveryFileItemBackAndIsIdempotent) {
  TMergeFixture F;
  const std::vector<TModelItem*> BarBefore = F.Bar->Items, SubBefore = F.FileSub->Items;
  OVMenuMergeInto(F.Ops, F.Program.Menu, F.Bar);
  // The submenu is cleared while its parent is still merged, which must restore its file items
  // without touching the bar. Clearing the parent then hands the submenu back to file item 3000.
  OVMenuMergeClear(F.Ops, *F.ProgramSub);
  EXPECT_EQ(F.FileSub->Items, SubBefore);
  EXPECT_EQ(F.ProgramSub->AddIndex, 0);
  OVMenuMergeClear(F.Ops, F.Program.Menu);
  EXPECT_EQ(F.Bar->Items, BarBefore);
  EXPECT_EQ(BarBefore[1]->Sub, F.FileSub);
  EXPECT_EQ(F.Program.Menu.AddIndex, 0);
  // A menu of file items only does not change.
  OVMenuMergeClear(F.Ops, F.Program.Menu);
  EXPECT_EQ(F.Bar->Items, BarBefore);
  F.Ops.expectOnlyHandleReferences();
  // Added again, the items take the file items' places once more.
  OVMenuItemState& Copy = F.Program.add(F.Program.Menu, 3000);
  EXPECT_EQ(F.Ops.text(F.Bar), "1 3000* 7000");
  EXPECT_EQ(Copy.NibItem, BarBefore[1]);
}

TEST(OVMenuMergeTest, SwitchingMenusRestoresTheFirstBeforeMergingTheSecond) {
  TMergeFixture F;
  const std::vector<TModelItem*> BarBefore = F.Bar->Items;
  TModelProgram Second(F.Ops);
  Second.add(Second.Menu, 1);
  Second.add(Second.Menu, 7000);
  OVMenuMergeInto(F.Ops, F.Program.Menu, F.Bar);
  OVMenuMergeUnmerge(F.Ops, F.Program.Menu);
  OVMenuMergeInto(F.Ops, Second.Menu, F.Bar);
  // The second menu has no 3000, so the file's own item must show again, together with its submenu
  // and without program items left over from the first menu.
  EXPECT_EQ(F.Ops.text(F.Bar), "1* 3000 7000*");
  EXPECT_EQ(BarBefore[1]->Sub, F.FileSub);
  EXPECT_EQ(F.Ops.text(F.FileSub), "101 103 104 105 107");
  EXPECT_EQ(Second.States[0].NibItem, BarBefore[0]);
  OVMenuMergeUnmerge(F.Ops, Second.Menu);
  EXPECT_EQ(F.Bar->Items, BarBefore);
}

struct TAddCase {
  const char* Name;
  std::vector<int32_t> File;  // tags of the file's items (negative: an alternate item of that tag)
  std::vector<int32_t> Added;
  const char* Expected;
};

// Adding starts where the last addition stopped, so the program's order
// among its own items is kept.
TEST(OVMenuMergeTest, AddingItemsFindsTheirPlacesByTag) {
  // With file tags 10 and 30, adding 20 passes 10 and stops before 30, at index 1; the next search
  // starts at 2, so 40 passes 30 and is appended. With 10, 20 and 30, adding 30 replaces index 2
  // and leaves the next place at 3, so a later 20 no longer reaches the file's 20 and is appended
  // too. A file item of tag 0 also stops the search, which is why 5 lands before both zeros.
  const TAddCase Cases[] = {
      {"replaces equal tags", {10, 20, 30}, {20}, "10 20* 30"},
      {"keeps tag order", {10, 30}, {20, 40}, "10 20* 30 40*"},
      {"tag 0 goes before the first tag 0 or higher", {10, 0, 20}, {0}, "0* 10 0 20"},
      {"tag 0 after an addition stays after it", {10, 0, 20}, {10, 0}, "10* 0* 0 20"},
      {"file tag 0 is never matched", {0, 0}, {5, 0}, "5* 0* 0 0"},
      {"alternates are skipped", {10, -5, 20}, {15}, "10 -5 15* 20"},
      {"an earlier tag after a later one follows it", {10, 20, 30}, {30, 20}, "10 20 30* 20*"},
      {"empty menu", {}, {3, 0, 1}, "3* 0* 1*"},
  };
  for (const TAddCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TModelOps Ops;
    std::vector<TModelItem*> File;
    for (int32_t T : C.File) {
      File.push_back(Ops.fileItem(T < 0 ? -T : T));
      File.back()->Alternate = T < 0;
    }
    TModelShell* Shell = Ops.makeShell(File);
    TModelProgram P(Ops);
    OVMenuState Menu;
    // The menu manages the file's shell directly, without a merge, so these cases test only the
    // search for a place.
    Ops.manage(Menu, Shell);
    for (int32_t T : C.Added) P.add(Menu, T);
    // Built here and not with text(), which does not mark alternates; they get a "-" in front, as
    // in the table.
    std::string Text;
    for (TModelItem* I : Shell->Items)
      Text += (Text.empty() ? "" : " ") + std::string(I->Alternate ? "-" : "") + std::to_string(I->Tag) +
              (I->Program != nullptr ? "*" : "");
    EXPECT_EQ(Text, C.Expected);
    OVMenuMergeClear(Ops, Menu);
    EXPECT_EQ(Shell->Items, File);
  }
}

TEST(OVMenuMergeTest, AnItemAddedToASecondMenuLeavesTheFirstWithItsFileItemBack) {
  TModelOps Ops;
  TModelItem* Nib = Ops.fileItem(20);
  TModelShell* First = Ops.makeShell({Ops.fileItem(10), Nib, Ops.fileItem(30)});
  TModelProgram P(Ops);
  OVMenuState FirstMenu;
  Ops.manage(FirstMenu, First);
  P.add(FirstMenu, 5);
  OVMenuItemState& Moving = P.add(FirstMenu, 20);
  EXPECT_EQ(Ops.text(First), "5* 10 20* 30");
  EXPECT_EQ(FirstMenu.AddIndex, 3);
  // The item is still in the first menu. The rule has to take it out and put the file's 20 back in
  // its place before inserting it into the second menu.
  OVMenuMergeAddItem(Ops, P.Menu, Moving, 20);
  EXPECT_EQ(Ops.text(First), "5* 10 20 30");
  EXPECT_EQ(First->Items[2], Nib);
  EXPECT_EQ(Ops.text(Ops.shell(P.Menu.Shell)), "20*");
  // Removing an item before the place of the next addition moves that place back.
  OVMenuMergeRemoveItem(Ops, P.States[0]);
  EXPECT_EQ(Ops.text(First), "10 20 30");
  EXPECT_EQ(FirstMenu.AddIndex, 2);
  OVMenuMergeRemoveItem(Ops, P.States[0]);  // in no shell: nothing
  Ops.expectOnlyHandleReferences();
}

// The rows show which rule wins. A replacing item that is taken is enabled even during a modal
// run; one that nobody takes is judged by its disabled state and the modal run like other items. A
// submenu stays enabled during a modal run, but does not rescue a disabled item. The plain row
// passes no facts, so it also depends on the defaults of the struct.
TEST(OVMenuMergeTest, ValidationFollowsTheOrderOfItsRules) {
  struct TCase {
    const char* Name;
    OVMenuValidationFacts Facts;
    bool Enabled;
  } Cases[] = {
      {"replacing, taken", {true, true, false, false, true, false}, true},
      {"replacing, nobody takes it", {true, false, true, false, false, false}, true},
      {"replacing, nobody takes it, disabled", {true, false, false, true, false, false}, false},
      {"replacing, nobody takes it, modal main menu", {true, false, true, false, true, false}, false},
      {"disabled with a submenu", {false, false, false, true, false, false}, false},
      {"submenu during a modal run", {false, false, true, true, true, false}, true},
      {"plain", {}, true},
      {"modal, main menu", {false, false, true, false, true, false}, false},
      {"modal, pop-up", {false, false, true, false, true, true}, true},
      {"pop-up without modal run", {false, false, true, false, false, true}, true},
  };
  for (const TCase& C : Cases) EXPECT_EQ(OVMenuItemValidates(C.Facts), C.Enabled) << C.Name;
}

}  // namespace
