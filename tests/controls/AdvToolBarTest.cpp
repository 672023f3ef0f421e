// Roll-up bars and tool bars without a display: rolling up and down, a bar
// loaded rolled up, the grip's hints and size, the children beside the
// grip; the tool bar's items from its labels, its popup menu and its
// settings through the registry serializers. (Painting and a real click on
// the grip: gui/AdvToolBarGuiTest.)

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "general/RegistrySerializers.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/MessagesInput.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// --- TAdvBar

class TBarEvents : public TObject {
public:
  // The events in the order they arrived, each with the rolled state the bar reported at that
  // moment.
  std::vector<std::string> Seen;
  // Not owned. It must be set before the bar can fire an event, because both handlers dereference
  // it.
  TAdvBar* Bar = nullptr;
  void Changing(TObject*) { Seen.push_back(std::string("changing ") + (Bar->GetRolledUp() ? "up" : "down")); }
  void Change(TObject*) { Seen.push_back(std::string("change ") + (Bar->GetRolledUp() ? "up" : "down")); }
};

// Takes one bar through a full cycle by clicking its grip, and checks after each half the height,
// the grip's style and hint, the children's visibility and the event log.
TEST(AdvBarTest, RollingUpAndDownRestoresTheHeightAndTheChildren) {
  TAdvBar Bar;
  TBarEvents Events;
  Events.Bar = &Bar;
  Bar.OnRollChanging = TNotifyEvent(&Events, &TBarEvents::Changing);
  Bar.OnRollChange = TNotifyEvent(&Events, &TBarEvents::Change);
  Bar.SetBounds(0, 0, 200, 117);
  // The bar passed to the constructor owns the panel and frees it, so the test deletes nothing.
  // SetParent is a separate step that places the control inside the bar.
  auto* A = new TPanel(&Bar);
  A->SetParent(&Bar);
  auto* B = new TSpeedButton(&Bar);
  B->SetParent(&Bar);
  EXPECT_EQ(Bar.GetColor(), clNone);
  EXPECT_TRUE(Bar.GetShowCaption());
  EXPECT_TRUE(Bar.GetShowGripHint());
  // In a VCL hint the part before the bar character is the short pop-up text and the part after it
  // the long one, which is empty here.
  EXPECT_EQ(Bar.GetGrip()->GetHint(), "Hide|");

  Bar.GetGrip()->Click();
  EXPECT_TRUE(Bar.GetRolledUp());
  // The height from before the roll-up is kept, since the bar's own height now shrinks to that of
  // the grip. Rolling down takes 117 back from here.
  EXPECT_EQ(Bar.GetSavedHeight(), 117);
  EXPECT_EQ(Bar.GetHeight(), Bar.GetGrip()->GetHeight());
  EXPECT_EQ(Bar.GetGrip()->GetGripStyle(), gsHorizontal);
  EXPECT_FALSE(A->GetVisible());
  EXPECT_FALSE(B->GetVisible());
  // The grip has to stay visible when the other children are hidden, or nothing would be left to
  // click to bring the bar back.
  EXPECT_TRUE(Bar.GetGrip()->GetVisible());
  EXPECT_EQ(Bar.GetGrip()->GetHint(), "Show|");
  Bar.RollUp();  // rolled up already: nothing, no events
  // The changing event still sees the old state and the change event the new one, hence "down"
  // followed by "up" for a roll-up.
  EXPECT_EQ(Events.Seen, (std::vector<std::string>{"changing down", "change up"}));

  Bar.GetGrip()->Click();
  EXPECT_FALSE(Bar.GetRolledUp());
  EXPECT_EQ(Bar.GetHeight(), 117);
  EXPECT_EQ(Bar.GetGrip()->GetGripStyle(), gsVertical);
  EXPECT_TRUE(A->GetVisible());
  EXPECT_TRUE(B->GetVisible());
  EXPECT_EQ(Bar.GetGrip()->GetHint(), "Hide|");
  // The bar is already down, so this call adds no events and the log ends with the four from the
  // two clicks.
  Bar.Unroll();
  EXPECT_EQ(Events.Seen, (std::vector<std::string>{"changing down", "change up", "changing up", "change down"}));
}

TEST(AdvBarTest, ABarLoadedRolledUpShowsOnlyItsGripOnceLoadingEnds) {
  TAdvBar Bar;
  Bar.SetLoading(true);
  Bar.SetBounds(0, 0, 180, 90);
  // Set after the bounds, as the height of 90 is the one expected back at the end.
  Bar.SetRolledUp(true);
  // The form's children come after the bar's own properties.
  auto* Child = new TPanel(&Bar);
  Child->SetParent(&Bar);
  // The flag alone hides nothing while loading; a child added now stays visible until loading
  // ends.
  EXPECT_TRUE(Child->GetVisible());
  // Applies the stored flag to the children present by now, including the panel that was added
  // after the flag was set.
  Bar.NotifyLoaded();
  EXPECT_FALSE(Child->GetVisible());
  EXPECT_TRUE(Bar.GetGrip()->GetVisible());
  EXPECT_EQ(Bar.GetHeight(), Bar.GetGrip()->GetHeight());
  Bar.SetRolledUp(false);
  EXPECT_TRUE(Child->GetVisible());
  // The height given during loading survived the roll-up, so a bar that was never shown open still
  // unrolls to its full size.
  EXPECT_EQ(Bar.GetHeight(), 90);
}

TEST(AdvBarTest, WhileDesigningTheFlagIsOnlyStored) {
  TAdvBar Bar;
  Bar.SetBounds(0, 0, 100, 60);
  // Must come before SetRolledUp: in design mode the flag changes, but the height, and with it the
  // "Hide" hint, stay those of an open bar.
  Bar.SetDesigning(true);
  Bar.SetRolledUp(true);
  EXPECT_TRUE(Bar.GetRolledUp());
  EXPECT_EQ(Bar.GetHeight(), 60);
  EXPECT_EQ(Bar.GetGrip()->GetHint(), "Hide|");
}

TEST(AdvBarTest, TheGripHintNamesTheActionAndTheCaption) {
  struct TCase {
    const char* Caption;
    bool RolledUp;
    const char* Hint;
  } Cases[] = {
      {"", false, "Hide|"},
      {"", true, "Show|"},
      {"Colors", false, "Hide Colors|"},
      {"Colors", true, "Show Colors|"},
  };
  for (const TCase& C : Cases) {
    TAdvBar Bar;
    Bar.SetBounds(0, 0, 100, 50);
    // The state is set before the caption, so the new caption has to pick "Hide" or "Show" from
    // the current state and not fall back to a fixed word.
    Bar.SetRolledUp(C.RolledUp);
    Bar.SetCaption(C.Caption);  // a new caption renews the hint
    EXPECT_EQ(Bar.GetGrip()->GetHint(), C.Hint) << C.Caption << " " << C.RolledUp;
  }
  TAdvBar Bar;
  Bar.SetCaption("Gradient");
  // Clearing a caption must also remove the space before it: the hint is "Hide|" again, not "Hide
  // |".
  Bar.SetCaption("");
  EXPECT_EQ(Bar.GetGrip()->GetHint(), "Hide|");
  Bar.SetShowGripHint(false);
  EXPECT_FALSE(Bar.GetGrip()->GetShowHint());
}

// Switching the style also resizes the button. The vertical glyph gets 2 pixels more each way, 6 x
// 16 giving 8 x 18; the horizontal one gets 2 in width but 3 in height, 10 x 10 giving 12 x 13.
TEST(AdvBarTest, TheGripIsAFlatOpaqueButtonSizedByItsGlyph) {
  TGripButton Grip;
  EXPECT_TRUE(Grip.GetFlat());
  EXPECT_FALSE(Grip.GetTransparent());
  EXPECT_EQ(Grip.GetGripStyle(), gsVertical);
  // The glyphs are 6 x 16 (vertical) and 10 x 10 (horizontal).
  EXPECT_EQ(Grip.GetWidth(), 8);
  EXPECT_EQ(Grip.GetHeight(), 18);
  Grip.SetGripStyle(gsHorizontal);
  EXPECT_EQ(Grip.GetWidth(), 12);
  EXPECT_EQ(Grip.GetHeight(), 13);
  EXPECT_GT(Grip.GetGlyph().GetWidth(), 0);
}

TEST(AdvBarTest, AlignedChildrenFillTheClientAreaRightOfTheGrip) {
  TAdvBar Bar;
  Bar.SetBounds(0, 0, 200, 100);
  // Read from the grip rather than written as a number, so the test checks the children's place
  // beside it and not the size of the glyph.
  const int32_t GripWidth = Bar.GetGrip()->GetWidth();
  auto* Top = new TPanel(&Bar);
  Top->SetParent(&Bar);
  Top->SetHeight(30);
  Top->SetAlign(alTop);
  auto* Client = new TPanel(&Bar);
  Client->SetParent(&Bar);
  Client->SetAlign(alClient);
  // Rect takes edges, not a size: the top panel ends at y = 30 and the client panel fills the
  // rest, from 30 to 100, both starting where the grip ends.
  EXPECT_EQ(Top->GetBoundsRect(), Rect(GripWidth, 0, 200, 30));
  EXPECT_EQ(Client->GetBoundsRect(), Rect(GripWidth, 30, 200, 100));
  Bar.SetWidth(300);
  // Widening the bar lays the children out again without a further call: the right edge moves from
  // 200 to 300 and the left one stays at the grip.
  EXPECT_EQ(Client->GetBoundsRect(), Rect(GripWidth, 30, 300, 100));
  EXPECT_EQ(Bar.GetGrip()->GetLeft(), 0);
  EXPECT_EQ(Bar.GetGrip()->GetTop(), 0);
}

// --- TAdvToolBar

struct TLabelSpec {
  // Only the horizontal place varies between cases; LoadToolBar gives the labels one fixed top and
  // height, and the controls another.
  int32_t Left, Width;
  const char* Caption;
};
struct TControlSpec {
  int32_t Left, Width;
  bool Own = false;  // the program's own speed button, not the class library's
};

// A tool bar loaded as a form would load it: children first, then Loaded.
void LoadToolBar(TAdvToolBar& Bar, const std::vector<TLabelSpec>& Labels, const std::vector<TControlSpec>& Controls,
                 std::vector<TControl*>* Made = nullptr) {
  // Loading has to be on before the first child is added, and the bar must hold all of them before
  // NotifyLoaded, as the tests read the items only after that.
  Bar.SetLoading(true);
  Bar.SetBounds(0, 0, 600, 60);
  for (const TLabelSpec& L : Labels) {
    auto* Label = new TLabel(&Bar);
    // Without this the label would fit itself to its caption, and the gaps and centres that the
    // cases work out from L.Width would no longer hold.
    Label->SetAutoSize(false);
    Label->SetParent(&Bar);
    Label->SetCaption(L.Caption);
    Label->SetBounds(L.Left, 40, L.Width, 14);
  }
  for (const TControlSpec& C : Controls) {
    // The cast gives the conditional expression the type TControl*, to which the other branch
    // converts.
    TControl* Button = C.Own ? static_cast<TControl*>(new TAdvSpeedButton(&Bar)) : new TSpeedButton(&Bar);
    Button->SetParent(&Bar);
    Button->SetBounds(C.Left, 4, C.Width, 32);
    // Kept in the order of Controls, so a case can name a control by its index. The bar still owns
    // the controls, and the pointers are good only while it lives.
    if (Made != nullptr) Made->push_back(Button);
  }
  Bar.NotifyLoaded();
}

// A label gets a separator when the gap to its left is more than 20, measured from the previous
// label's right edge, or from 0 for the first. A at 0 to 40 and B at 60 leave 20 and no separator;
// B ends at 100, so C at 121 leaves 21 and gets one. A control joins the label whose centre is
// nearest to its own.
TEST(AdvToolBarTest, ItemsComeFromTheLabelsAndTakeTheNearestControls) {
  struct TItemSpec {
    const char* Caption;
    bool HasSeparator;
    std::vector<int> Controls;  // indices into the case's controls
  };
  struct TCase {
    const char* Name;
    std::vector<TLabelSpec> Labels;
    std::vector<TControlSpec> Controls;
    std::vector<TItemSpec> Items;
  } Cases[] = {
      {"first label at 20: no separator", {{20, 40, "A"}}, {}, {{"A", false, {}}}},
      {"first label at 21: separator", {{21, 40, "A"}}, {}, {{"A", true, {}}}},
      {"first label at 25: separator", {{25, 40, "A"}}, {}, {{"A", true, {}}}},
      {"a gap of 20 after the right edge: none, 21: one",
       {{0, 40, "A"}, {60, 40, "B"}, {121, 40, "C"}},
       {},
       {{"A", false, {}}, {"B", false, {}}, {"C", true, {}}}},
      {"sorted by Left, not child order",
       {{200, 40, "C"}, {0, 40, "A"}, {100, 40, "B"}},
       {},
       {{"A", false, {}}, {"B", true, {}}, {"C", true, {}}}},
      // Centres 20 and 120: 70 is halfway (left item), 71 nearer the right.
      {"halfway joins the left item, controls sorted by Left",
       {{0, 40, "A"}, {100, 40, "B"}},
       {{65, 10}, {66, 10}, {0, 24}, {-30, 10}, {400, 20}},
       {{"A", false, {3, 2, 0}}, {"B", true, {1, 4}}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAdvToolBar Bar;
    std::vector<TControl*> Made;
    LoadToolBar(Bar, C.Labels, C.Controls, &Made);
    // Stops the test on a wrong count, since the loop below indexes the expected items by the
    // bar's own count.
    ASSERT_EQ(Bar.GetItemCount(), static_cast<int32_t>(C.Items.size()));
    for (int32_t I = 0; I < Bar.GetItemCount(); ++I) {
      const TAdvToolBarItem* Item = Bar.GetItem(I);
      EXPECT_EQ(Item->GetItemLabel()->GetCaption(), C.Items[I].Caption);
      EXPECT_EQ(Item->GetHasSeparator(), C.Items[I].HasSeparator) << I;
      EXPECT_TRUE(Item->GetVisible());
      // The separator object exists even for an item whose HasSeparator is false, so that flag has
      // to be asked, not the pointer.
      ASSERT_NE(Item->GetSeparator(), nullptr);
      EXPECT_EQ(Item->GetSeparator()->GetParent(), &Bar);
      EXPECT_EQ(Item->GetSeparator()->GetShape(), bsLeftLine);
      std::vector<TControl*> Expected;
      // Turns the case's indices into the controls made for it; the comparison below then checks
      // identity and order together. In the last case the left edges -30, 0 and 65 give the order
      // 3, 2, 0.
      for (int Index : C.Items[I].Controls) Expected.push_back(Made[Index]);
      EXPECT_EQ(Item->GetItemControls(), Expected) << I;
    }
  }
}

TEST(AdvToolBarTest, BevelsJoinNoItemAndAHiddenLabelMakesAHiddenItem) {
  TAdvToolBar Bar;
  Bar.SetLoading(true);
  auto* Label = new TLabel(&Bar);
  Label->SetAutoSize(false);
  Label->SetParent(&Bar);
  Label->SetBounds(10, 40, 40, 14);
  // Hidden before loading ends; the label still produces an item, which takes over its visibility.
  Label->SetVisible(false);
  auto* Own = new TBevel(&Bar);
  Own->SetParent(&Bar);
  // With one label in the bar, any control that can join an item would join this one. The bevel is
  // missing from the list because of its kind, not its place.
  Own->SetBounds(20, 0, 2, 40);
  auto* Button = new TSpeedButton(&Bar);
  Button->SetParent(&Bar);
  Button->SetBounds(10, 4, 24, 24);
  Bar.NotifyLoaded();
  ASSERT_EQ(Bar.GetItemCount(), 1);
  EXPECT_FALSE(Bar.GetItem(0)->GetVisible());
  EXPECT_EQ(Bar.GetItem(0)->GetItemControls(), std::vector<TControl*>{Button});
  // The only valid index is 0, so this and the next line test the first position beyond each end.
  EXPECT_THROW(Bar.GetItem(1), EListError);
  EXPECT_THROW(Bar.GetItem(-1), EListError);
}

class TButtonClicks : public TObject {
public:
  // Holds the senders and not just a count, so a test can tell which control was clicked and that
  // it was clicked once.
  std::vector<TObject*> Clicked;
  void Click(TObject* Sender) { Clicked.push_back(Sender); }
};

// The label under a single button is its caption: the pointer's click on
// it (press and release inside) clicks the button. A label over a group of
// buttons, a disabled or hidden button, and a label with a handler of its
// own click nothing.
TEST(AdvToolBarTest, AClickOnTheCaptionOfOneButtonClicksTheButton) {
  struct TCase {
    const char* Name;
    int Label;    // the label clicked, by position
    int Clicked;  // the button clicked (-1: none)
    bool Own;     // the program's own speed buttons
    // Changes the first button before the click; null leaves it as loaded.
    void (*Prepare)(TControl* Browse);
  } Cases[] = {
      {"the caption of one button", 0, 0, false, nullptr},
      {"the caption of one of the program's buttons", 0, 0, true, nullptr},
      {"the label of a group of two", 1, -1, true, nullptr},
      {"a disabled button", 0, -1, true, [](TControl* B) { B->SetEnabled(false); }},
      {"a hidden button", 0, -1, true, [](TControl* B) { B->SetVisible(false); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAdvToolBar Bar;
    std::vector<TControl*> Made;
    // The label centres are 20 and 130, so the halfway point is 75. The first button, centred at
    // 20, belongs to Browse alone; the others, at 112 and 142, both go to Mode and make it a
    // group.
    LoadToolBar(Bar, {{0, 40, "Browse"}, {100, 60, "Mode"}}, {{8, 24, C.Own}, {100, 24, C.Own}, {130, 24, C.Own}},
                &Made);
    TButtonClicks Clicks;
    for (TControl* M : Made) M->OnClick = TNotifyEvent(&Clicks, &TButtonClicks::Click);
    TLabel* Label = Bar.GetItem(C.Label)->GetItemLabel();
    // Runs after loading, so the state of the button must be looked at when the click comes, not
    // when the items are built.
    if (C.Prepare != nullptr) C.Prepare(Made[0]);
    // The point is in the label's own coordinates, and 0x01 is the flag for the left button being
    // held. Press and release are both needed for a click.
    Label->Perform(WM_LBUTTONDOWN, 0x01, PointToLParam(Point(5, 5)));
    Label->Perform(WM_LBUTTONUP, 0, PointToLParam(Point(5, 5)));
    EXPECT_EQ(Clicks.Clicked, C.Clicked < 0 ? std::vector<TObject*>{} : std::vector<TObject*>{Made[C.Clicked]});
  }
  // A label whose click the form set keeps it.
  TAdvToolBar Bar;
  // Built by hand instead of through LoadToolBar, because the label's handler has to be in place
  // before loading ends.
  Bar.SetLoading(true);
  auto* Label = new TLabel(&Bar);
  Label->SetParent(&Bar);
  Label->SetBounds(0, 40, 40, 14);
  TButtonClicks Own;
  Label->OnClick = TNotifyEvent(&Own, &TButtonClicks::Click);
  auto* Button = new TSpeedButton(&Bar);
  Button->SetParent(&Bar);
  Button->SetBounds(8, 4, 24, 24);
  TButtonClicks Clicks;
  Button->OnClick = TNotifyEvent(&Clicks, &TButtonClicks::Click);
  Bar.NotifyLoaded();
  Label->Perform(WM_LBUTTONDOWN, 0x01, PointToLParam(Point(5, 5)));
  Label->Perform(WM_LBUTTONUP, 0, PointToLParam(Point(5, 5)));
  // The form's handler runs once with the label as sender, and the button beside it gets no click,
  // although it is the label's only one.
  EXPECT_EQ(Own.Clicked, std::vector<TObject*>{Label});
  EXPECT_TRUE(Clicks.Clicked.empty());
}

// Returns the captions of the menu's top level in order, separators included as "-".
std::vector<std::string> MenuCaptions(const TAdvToolBar& Bar) {
  std::vector<std::string> Result;
  TMenuItem* Root = Bar.GetToolBarMenu()->GetItems();
  for (int32_t I = 0; I < Root->GetCount(); ++I) Result.push_back(Root->GetItem(I)->GetCaption());
  return Result;
}

TEST(AdvToolBarTest, TheMenuListsTheItemsThenTheStylesAllCheckedAndTaggedByPosition) {
  TAdvToolBar Bar;
  EXPECT_EQ(Bar.GetStyle(), tbsLargeIconsWithText);
  // Checked before anything is loaded: the style and the popup menu are already there on a new
  // bar.
  EXPECT_EQ(Bar.GetPopupMenu(), Bar.GetToolBarMenu());
  // The labels are given out of order on purpose: the menu follows their Left, so File at 0 comes
  // before Zoom at 100.
  LoadToolBar(Bar, {{100, 40, "Zoom"}, {0, 40, "File"}}, {});
  EXPECT_EQ(MenuCaptions(Bar), (std::vector<std::string>{"File", "Zoom", "-", "Small Icons", "Large Icons with Text"}));
  TMenuItem* Root = Bar.GetToolBarMenu()->GetItems();
  for (int32_t I = 0; I < Root->GetCount(); ++I) {
    // The check covers every entry, the "-" line too, which also takes part in the numbering of
    // the tags.
    EXPECT_TRUE(Root->GetItem(I)->GetChecked()) << I;
    EXPECT_EQ(Root->GetItem(I)->GetTag(), I);
  }

  TAdvToolBar Empty;
  // A control without a label makes no item, so the menu keeps only the separator line and the two
  // styles.
  LoadToolBar(Empty, {}, {{10, 24}});
  EXPECT_EQ(Empty.GetItemCount(), 0);
  EXPECT_EQ(MenuCaptions(Empty), (std::vector<std::string>{"-", "Small Icons", "Large Icons with Text"}));
}

class TToolBarChanges : public TObject {
public:
  int Count = 0;
  void Changed(TObject*) { ++Count; }
};

// All clicks go to one bar and each row builds on the state the previous ones left, so rows cannot
// be moved or removed alone. With two items the indices are 0 File, 1 Zoom, 2 the line, 3 small
// icons and 4 large icons.
TEST(AdvToolBarTest, MenuClicksToggleItemsAndSwitchStyles) {
  TAdvToolBar Bar;
  LoadToolBar(Bar, {{0, 40, "File"}, {100, 40, "Zoom"}}, {});
  TToolBarChanges Changes;
  // Attached after loading, so only what the clicks cause is counted.
  Bar.OnChange = TNotifyEvent(&Changes, &TToolBarChanges::Changed);
  TMenuItem* Root = Bar.GetToolBarMenu()->GetItems();
  struct TCase {
    int32_t Index;
    bool FileVisible, ZoomVisible;
    TAdvToolBarStyle Style;
    // Notifications from this click alone, as the counter is reset before each one. Choosing the
    // style already in use gives 0.
    int Changes;
  } Cases[] = {
      {1, true, false, tbsLargeIconsWithText, 1},  {2, true, false, tbsLargeIconsWithText, 0},  // "-"
      {3, true, false, tbsSmallIcons, 1},          {3, true, false, tbsSmallIcons, 0},          // unchanged
      {0, false, false, tbsSmallIcons, 1},         {4, false, false, tbsLargeIconsWithText, 1},
      {1, false, true, tbsLargeIconsWithText, 1},
  };
  for (const TCase& C : Cases) {
    Changes.Count = 0;
    Root->GetItem(C.Index)->Click();
    EXPECT_EQ(Bar.GetItem(0)->GetVisible(), C.FileVisible) << C.Index;
    EXPECT_EQ(Bar.GetItem(1)->GetVisible(), C.ZoomVisible) << C.Index;
    EXPECT_EQ(Bar.GetStyle(), C.Style) << C.Index;
    EXPECT_EQ(Changes.Count, C.Changes) << C.Index;
    // The check marks stay as they were made.
    EXPECT_TRUE(Root->GetItem(C.Index)->GetChecked());
  }
}

constexpr const char* ToolBarAppId = "com.korvexalinth.test.toolbar";
// Begins with the same id that ToolBarAppId holds, under which the test looks for the written
// file; change the two together.
constexpr const char* ToolBarKey = "com.korvexalinth.test.toolbar/Bars/Document/";

TEST(AdvToolBarTest, SettingsRoundTripWithoutOnChange) {
  // Declared first and so destroyed last: the settings written by the first bar are still there
  // when the second one reads.
  TTempConfigHome Home;
  {
    // This bar is gone before the second is made, so what the second shows can only come from the
    // stored settings.
    TAdvToolBar Bar;
    LoadToolBar(Bar, {{0, 40, "File"}, {100, 40, "Zoom"}, {200, 40, "Gone"}}, {});
    Bar.SetStyle(tbsSmallIcons);
    Bar.SetItemVisible(Bar.GetItem(1), false);
    Bar.SetItemVisible(Bar.GetItem(2), false);
    // One method does both directions; the serializer passed in decides whether the bar writes its
    // settings or reads them.
    Bar.SerializeSettings(CreateRegistryWriter(ToolBarKey, HKEY_CURRENT_USER)->GetSerializer());
    EXPECT_FALSE(Bar.GetUpdating());
  }
  // Proves that something was really written; the checks after the reading would mean little
  // without it.
  ASSERT_FALSE(Home.ReadJson(ToolBarAppId).is_null());

  // The same bar without the "Gone" group: its stored flag is left alone.
  TAdvToolBar Bar;
  LoadToolBar(Bar, {{0, 40, "File"}, {100, 40, "Zoom"}}, {});
  TToolBarChanges Changes;
  Bar.OnChange = TNotifyEvent(&Changes, &TToolBarChanges::Changed);
  Bar.SerializeSettings(CreateRegistryReader(ToolBarKey, HKEY_CURRENT_USER)->GetSerializer());
  EXPECT_EQ(Bar.GetStyle(), tbsSmallIcons);
  EXPECT_TRUE(Bar.GetItem(0)->GetVisible());
  EXPECT_FALSE(Bar.GetItem(1)->GetVisible());
  // Reading changed the style and hid Zoom, yet neither counts as a change made by the user.
  EXPECT_EQ(Changes.Count, 0);
  EXPECT_FALSE(Bar.GetUpdating());
  // After reading, the menu reports again, once.
  Bar.GetToolBarMenu()->GetItems()->GetItem(4)->Click();
  // Entry 4 is the style with large icons. The bar had just read the small one, so the click is a
  // real change and must report.
  EXPECT_EQ(Changes.Count, 1);
}

TEST(AdvToolBarTest, AStoredStyleOutsideTheStylesLeavesTheStyle) {
  TTempConfigHome Home;
  // Writes straight to the key the bar reads from, as the bar itself would not store a 7, which is
  // neither of the two styles.
  CreateRegistryWriter(ToolBarKey, HKEY_CURRENT_USER)->GetSerializer()->SerializeInteger("Style", 7, 0);
  TAdvToolBar Bar;
  LoadToolBar(Bar, {{0, 40, "File"}}, {});
  Bar.SerializeSettings(CreateRegistryReader(ToolBarKey, HKEY_CURRENT_USER)->GetSerializer());
  EXPECT_EQ(Bar.GetStyle(), tbsLargeIconsWithText);
  // No visibility flag was stored for File, and a missing flag leaves the item visible.
  EXPECT_TRUE(Bar.GetItem(0)->GetVisible());
}

TEST(AdvToolBarTest, TheClassesAreRegisteredForFormLoading) {
  // Must run before the lookups below, which expect to find the classes by their type.
  RegisterAdvToolBarClasses();
  for (const auto& [Type, Name] : std::vector<std::pair<std::type_index, const char*>>{
           {typeid(TAdvBar), "RolledUp"}, {typeid(TAdvToolBar), "Style"}, {typeid(TGripButton), "Name"}}) {
    TClass Info = GetClassInfo(Type);
    // Stops before the next line would use a null class. The name printed is the property looked
    // for, which tells the three classes apart.
    ASSERT_NE(Info, nullptr) << Name;
    EXPECT_NE(Info->FindProperty(Name), nullptr) << Name;
  }
}

}  // namespace
