/*
 * Checks the list of recent files and the formula histories kept with it: how items are ordered,
 * matched, trimmed, shown in menus, tied to windows and stored. AddFile and AddUntitled put an
 * item in front and leave it waiting for a window; the next RestoreFormState attaches one, and
 * StoreFormState lets it go again. Menus are filled from the items on request and also depend on
 * the history size in the program's shared settings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "general/GenSetup.h"
#include "platform/vcl/Menus.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/UiFileHistory.h"
#include "ui/UiSetup.h"

namespace {

// The defaulted comparison covers all four fields, so one expectation on a vector checks the
// count, the order and the content of a menu.
struct TMenuLine {
  std::string Caption;
  std::string Hint;
  int64_t Tag;
  bool Enabled;
  friend bool operator==(const TMenuLine&, const TMenuLine&) = default;
};

// Lets a failed comparison print readable lines. gtest finds it through the argument's namespace,
// so it has to stay in the same one as TMenuLine.
std::ostream& operator<<(std::ostream& Stream, const TMenuLine& Line) {
  return Stream << "{" << Line.Caption << " | " << Line.Hint << " | " << Line.Tag << (Line.Enabled ? "" : " disabled")
                << "}";
}

std::vector<TMenuLine> Lines(const TMenuItem& Menu) {
  std::vector<TMenuLine> Result;
  for (int32_t I = 0; I < Menu.GetCount(); ++I) {
    const TMenuItem* Item = Menu.GetItem(I);
    Result.push_back({Item->GetCaption(), Item->GetHint(), Item->GetTag(), Item->GetEnabled()});
  }
  return Result;
}

// What a menu shows when nothing qualifies: a single disabled line instead of no lines.
const TMenuLine EmptyLine{"(Empty)", "", 0, false};

// Windows of the shell's fixture (they keep a flag value), the program's
// settings in a temporary store; each test has a history of its own.
class UiFileHistory : public testing::Test, public TUiShellTestBase {
protected:
  // Writes the shared settings without telling anyone. FillMenu sees the new size on its next
  // call, while listeners hear of it only through Changed.
  void SetSize(int32_t Size) { GetUIConfigManager()->GetGeneralConfig()->FileHistorySize = Size; }

  TFileHistoryManager History;
  TMenuItem Menu{nullptr};
};

TEST_F(UiFileHistory, ThirtyThreeFilesKeepTheNewestThirtyTwoAndAnEntryOpenedAgainMovesUpWhileAFileInOtherCaseIsNew) {
  // The newest item comes first, so the 33rd file pushes out F0 and leaves F1 at the back.
  for (int32_t I = 0; I < 33; ++I) History.AddFile("/docs/F" + std::to_string(I) + ".kxr");
  ASSERT_EQ(History.GetItems().size(), 32u);
  EXPECT_EQ(History.GetItems().front().FileName, "/docs/F32.kxr");
  EXPECT_EQ(History.GetItems().back().FileName, "/docs/F1.kxr");

  // An entry is its own item; its title and rectangle stay when it is
  // opened again, its entry's name in other case.
  History.AddFile("/docs/Sets.kpr", "Spiral");
  History.SetTitle("Golden Spiral");
  // Edits a copy and puts the whole list back, which gives the item a rectangle without a window.
  std::vector<TFileHistoryItem> Items = History.GetItems();
  Items.front().Rect = TRect{10, 20, 410, 320};
  History.SetItems(Items);
  // Moves another item to the front, so that the next call has to find the existing entry and
  // bring it up. It is matched by exact file name and by entry name in any case.
  History.AddFile("/docs/F5.kxr");
  History.AddFile("/docs/Sets.kpr", "SPIRAL");
  const TFileHistoryItem& Front = History.GetItems().front();
  EXPECT_EQ(Front.FileName, "/docs/Sets.kpr");
  EXPECT_EQ(Front.Title, "Golden Spiral");
  EXPECT_EQ(Front.Rect, (TRect{10, 20, 410, 320}));
  EXPECT_EQ(History.GetItems().size(), 32u);
  EXPECT_TRUE(History.GetPendingAttach());

  // A file whose name differs in case only is another file: a new item.
  History.AddFile("/DOCS/sets.KPR", "Spiral");
  EXPECT_EQ(History.GetItems().front().FileName, "/DOCS/sets.KPR");
  EXPECT_EQ(History.GetItems().front().Title, "");
  EXPECT_EQ(History.GetItems()[1].FileName, "/docs/Sets.kpr");
  History.AddFile("/docs/f5.kxr");
  EXPECT_EQ(History.GetItems().front().FileName, "/docs/f5.kxr");
  // The new f5 is at 0 and /DOCS/sets.KPR at 1. Had f5 matched F5, the older spelling would be in
  // front.
  EXPECT_EQ(History.GetItems()[2].FileName, "/docs/Sets.kpr");
}

TEST_F(UiFileHistory, TheRecentMenuListsNamedItemsUpToTheSizeAndShowsEmptyWithoutAny) {
  History.AddFile("/docs/Plain.kxr");
  History.AddFile("/docs/Sets.kpr", "NoTitle");
  History.AddFile("/docs/Sets.kpr", "Titled");
  History.SetTitle("Golden Spiral");
  History.AddFile("", "Browser:BrowseForm1");
  History.AddUntitled();
  struct TCase {
    int32_t Size;
    std::vector<TMenuLine> Expected;
  };
  // The tag is the item's index in the history, not its place in the menu. The untitled item at 0
  // and the browser's at 1 have no file name and are left out, so the first line has tag 2. The
  // caption uses the title, else the entry, else the file name.
  const std::vector<TMenuLine> All = {
      {"&1 Golden Spiral", "Opens 'Golden Spiral' in '/docs/Sets.kpr'.", 2, true},
      {"&2 NoTitle", "Opens 'NoTitle' in '/docs/Sets.kpr'.", 3, true},
      {"&3 /docs/Plain.kxr", "Opens '/docs/Plain.kxr'.", 4, true},
  };
  const TCase Cases[] = {{9, All}, {2, {All[0], All[1]}}, {0, {EmptyLine}}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Size);
    SetSize(Case.Size);
    History.FillMenu(&Menu);
    EXPECT_EQ(Lines(Menu), Case.Expected);
  }
  TFileHistoryManager Empty;
  SetSize(9);
  Empty.FillMenu(&Menu);
  EXPECT_EQ(Lines(Menu), std::vector<TMenuLine>{EmptyLine});
}

TEST_F(UiFileHistory, AnUntitledItemLivesAsLongAsItsWindowAndASaveUnderANameSwapsIt) {
  TFractalForm* First = NewFractalForm();
  TFractalForm* Second = NewFractalForm();
  History.AddUntitled();
  // Attaches the window to the item that AddUntitled left waiting, so the two calls have to come
  // as a pair before the next item is added.
  History.RestoreFormState(First);
  History.AddUntitled();
  History.RestoreFormState(Second);
  ASSERT_EQ(History.GetItems().size(), 2u);

  // Saved under a name: the untitled item goes, the file's item has the
  // window at once.
  History.ChangeFile(Second, "/docs/Saved.kxr", "", "");
  ASSERT_EQ(History.GetItems().size(), 2u);
  EXPECT_EQ(History.GetItems().front().FileName, "/docs/Saved.kxr");
  EXPECT_EQ(History.GetItems().front().Form, Second);
  // No item is waiting at this point, so the extra window must not displace Second.
  History.RestoreFormState(NewFractalForm());
  EXPECT_EQ(History.GetItems().front().Form, Second) << "attached at once";

  // Letting go of a window removes its item if it is untitled, since there is no file to open
  // again. A named item only loses the window and remembers its last bounds.
  History.StoreFormState(First);
  ASSERT_EQ(History.GetItems().size(), 1u);
  History.StoreFormState(Second);
  ASSERT_EQ(History.GetItems().size(), 1u) << "a named item stays";
  EXPECT_EQ(History.GetItems().front().Form, nullptr);
  EXPECT_EQ(History.GetItems().front().Rect, Second->GetBoundsRect());
}

TEST_F(UiFileHistory, AReopenedWindowTakesAStoredRectangleOnlyWhenItHasAnAreaAndTheStoredFlags) {
  struct TCase {
    TRect Stored;
    bool Applied;
    int32_t Flags;
  };
  // A rectangle counts only if right exceeds left and bottom exceeds top: the third row has a
  // width of -400, the fourth a height of -300. The flags are applied independently of that, as
  // the fourth row shows.
  const TCase Cases[] = {
      {{100, 80, 500, 380}, true, 1},
      {{0, 0, 0, 0}, false, 0},
      {{500, 80, 100, 380}, false, -1},
      {{100, 380, 500, 80}, false, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Stored.Left << "," << Case.Stored.Top << "," << Case.Stored.Right << ","
                                    << Case.Stored.Bottom);
    TFractalForm* Window = NewFractalForm();
    Window->SetResizeWithWindow(false);
    const TRect Own = Window->GetBoundsRect();
    TFileHistoryItem Item;
    Item.FileName = "/docs/Spiral.kxr";
    Item.Rect = Case.Stored;
    Item.Flags = Case.Flags;
    History.SetItems({Item});
    // SetItems alone leaves no item waiting. Opening the same file again finds the stored item,
    // keeps its rectangle and flags, and makes it ready for RestoreFormState.
    History.AddFile("/docs/Spiral.kxr");
    History.RestoreFormState(Window);
    EXPECT_EQ(Window->GetBoundsRect() == Own, !Case.Applied);
    EXPECT_EQ(Window->GetResizeWithWindow(), Case.Flags == 1);
    // Taken: another window is left alone.
    TFractalForm* Other = NewFractalForm();
    History.RestoreFormState(Other);
    EXPECT_EQ(History.GetItems().front().Form, Window);
  }
}

TEST_F(UiFileHistory, ClearingTheCurrentItemLeavesItWithoutAWaitingWindow) {
  History.AddFile("/a/b.kxm");
  EXPECT_TRUE(History.GetPendingAttach());
  // Only the wait for a window is cancelled; the item itself stays in the list.
  History.ClearCurrent();
  EXPECT_FALSE(History.GetPendingAttach());
  ASSERT_EQ(History.GetItems().size(), 1u);
  EXPECT_EQ(History.GetItems().front().Form, nullptr);
}

TEST_F(UiFileHistory, AStoredHistoryOfHundredsIsReadWholeAndWrittenBack) {
  for (int32_t I = 0; I < 3; ++I) History.AddFile("/docs/F" + std::to_string(I) + ".kxr");
  History.AddFile("/docs/Sets.kpr", "Spiral");
  History.SetTitle("Golden Spiral");
  std::vector<TFileHistoryItem> Items = History.GetItems();
  Items.front().Rect = TRect{1, 2, 300, 400};
  Items.front().Flags = 1;
  // Four real items followed by 296 copies of the last one. Neither SetItems, Save nor Load trims
  // this list.
  Items.resize(300, Items.back());
  History.SetItems(Items);
  History.GetFormulaHistory(fiClass)->Add("/f/Shapes.klb", "Disc", "Disc", "Shape");
  History.GetFormulaHistory(fiTransform)->Add("/f/T.kxf", "Twist", "Twist", "");
  History.Save();

  TFileHistoryManager Read;
  Read.Load();
  ASSERT_EQ(Read.GetItems().size(), 300u);
  EXPECT_EQ(Read.GetItems().front().Entry, "Spiral");
  EXPECT_EQ(Read.GetItems().front().Title, "Golden Spiral");
  EXPECT_EQ(Read.GetItems().front().Rect, (TRect{1, 2, 300, 400}));
  EXPECT_EQ(Read.GetItems().front().Flags, 1);
  // -1 is what an item has before any window's flags are stored, and it has to survive the round
  // trip apart from 0.
  EXPECT_EQ(Read.GetItems()[1].Flags, -1);
  ASSERT_EQ(Read.GetFormulaHistory(fiClass)->GetCount(), 1);
  EXPECT_EQ(Read.GetFormulaHistory(fiClass)->GetItem(0)->Inheritance, "Shape");
  EXPECT_EQ(Read.GetFormulaHistory(fiTransform)->GetItem(0)->Entry, "Twist");
  EXPECT_EQ(Read.GetFormulaHistory(fiFormula)->GetCount(), 0);
  // The limit applies when an item is added.
  Read.AddFile("/docs/New.kxr");
  EXPECT_EQ(Read.GetItems().size(), 32u);
}

TEST_F(UiFileHistory, StartListensToTheSettingsSoTheMenusFollowTheHistorySize) {
  TFractalForm* Window = NewFractalForm();
  History.AddFile("/docs/A.kxr");
  History.AddFile("/docs/B.kxr");
  History.Save();
  TFileHistoryManager Started;
  // Registered before Start, because loading already calls the listeners and the first menu comes
  // from that call. The window serves as the key for removal.
  Started.AddWindowListener(Window, [&] { Started.FillMenu(&Menu); });
  Started.Start();
  EXPECT_EQ(Lines(Menu).size(), 2u) << "loaded and shown";
  SetSize(1);
  GetConfigManager()->Changed();
  EXPECT_EQ(Lines(Menu).size(), 1u);
  Started.RemoveWindowListener(Window);
  // With two files stored, a listener still registered would now show two lines, so the count of 1
  // proves the removal.
  SetSize(9);
  GetConfigManager()->Changed();
  EXPECT_EQ(Lines(Menu).size(), 1u) << "no longer told";
  // Start hooks this local object to the program-wide settings, so it is unhooked before it goes
  // out of scope.
  Started.Stop();
}

class TRecordingFormulaListener : public IFormulaHistoryListener {
public:
  // Keeps the bare pointer, so a test can check that the very item of the list was passed. The
  // pointers are not owned and are good only while the list holds its items.
  void HistoryItemSelected(TFormulaHistoryItem* Item) override { Selected.push_back(Item); }
  std::vector<TFormulaHistoryItem*> Selected;
};

TEST_F(UiFileHistory, FormulaHistoriesKeepTheirCapacityAndFillMenusByInheritance) {
  TFormulaHistoryList* Transforms = History.GetFormulaHistory(fiTransform);
  ASSERT_NE(Transforms, nullptr);
  EXPECT_EQ(History.GetFormulaHistory(fiClass)->GetCapacity(), 128);
  EXPECT_EQ(History.GetFormulaHistory(fiGradient), nullptr);
  for (int32_t I = 0; I < 10; ++I) {
    const std::string Name = "T" + std::to_string(I);
    Transforms->Add("/f/T.kxf", Name, Name, "");
  }
  ASSERT_EQ(Transforms->GetCount(), 9);
  EXPECT_EQ(Transforms->GetItem(8)->Entry, "T1") << "the tenth dropped the oldest";
  // The entry's name in other case is the same item; a file's name in
  // other case is another file.
  Transforms->Add("/f/T.kxf", "t4", "Other title", "");
  EXPECT_EQ(Transforms->GetItem(0)->Entry, "T4");
  EXPECT_EQ(Transforms->GetItem(0)->Title, "T4");
  EXPECT_EQ(Transforms->GetCount(), 9);
  Transforms->Add("/F/t.KXF", "T4", "Twin", "");
  EXPECT_EQ(Transforms->GetItem(0)->FileName, "/F/t.KXF");
  EXPECT_EQ(Transforms->GetItem(1)->FileName, "/f/T.kxf");
  EXPECT_EQ(Transforms->GetItem(1)->Entry, "T4");
  // Brings T4 back in front of its twin, so the two lines of the menu below are known.
  Transforms->Add("/f/T.kxf", "T4", "T4", "");

  TRecordingFormulaListener Listener;
  SetSize(2);
  Transforms->FillMenu(&Menu, &Listener, "");
  EXPECT_EQ(Lines(Menu), (std::vector<TMenuLine>{{"Add T4", "Adds 'T4' in '/f/T.kxf'.", 0, true},
                                                 {"Add Twin", "Adds 'Twin' in '/F/t.KXF'.", 0, true}}));
  Menu.GetItem(1)->Click();
  ASSERT_EQ(Listener.Selected.size(), 1u);
  EXPECT_EQ(Listener.Selected[0], Transforms->GetItem(1));

  TFormulaHistoryList* Classes = History.GetFormulaHistory(fiClass);
  Classes->Add("/f/S.klb", "Disc", "Disc", "Shape");
  Classes->Add("/f/S.klb", "Ring", "Ring", "shape");
  Classes->Add("/f/S.klb", "Wave", "Wave", "Curve");
  Classes->Add("/f/S.klb", "Star", "Star", "Shape");
  SetSize(0);
  // The inheritance is compared without regard to case, so "shape" and "Shape" both match and
  // "Curve" does not. Unlike the recent files menu, where a size of 0 lists nothing, 0 means no
  // limit here.
  Classes->FillMenu(&Menu, &Listener, "SHAPE");
  EXPECT_EQ(Lines(Menu), (std::vector<TMenuLine>{{"Star", "Selects 'Star' in '/f/S.klb'.", 0, true},
                                                 {"Ring", "Selects 'Ring' in '/f/S.klb'.", 0, true},
                                                 {"Disc", "Selects 'Disc' in '/f/S.klb'.", 0, true}}))
      << "a size of 0 lists every matching item";
  // An empty inheritance is not a wildcard: it matches only items stored with an empty one, like
  // the transformations above, and no class here has that.
  Classes->FillMenu(&Menu, &Listener, "");
  EXPECT_EQ(Lines(Menu), std::vector<TMenuLine>{EmptyLine});
}

}  // namespace
