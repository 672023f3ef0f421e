/*
 * Checks what a single layer item reports, how masks are searched in a list, and how items are
 * read from parameter text and written to it. TItemRecorder hooks an item's events and turns them
 * into a log of strings; the tests change values in or out of an update and compare that log. The
 * first number of a report matters: 0 is a plain property change, 2 a new step, 1 a change that
 * folds into the step before. The mask tests build lists from short patterns, and the reading
 * tests start from the two layers L and M of the fixture.
 */
#include "fractal/FracLayerItems.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/fractal/LayerTestSupport.h"

namespace {

std::unique_ptr<TParReader> LayerItemsReaderOf(const std::string& Text) {
  return TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
}

// Records an item's reports as "flags caption" and its before-change events.
struct TItemRecorder {
  // Takes over the item's three events. The item keeps the recorder's address, so the recorder
  // must not move while the item can still report.
  explicit TItemRecorder(TLayerItem& Item) {
    Item.OnChange = TLayerItem::TChangeEvent(this, &TItemRecorder::Changed);
    Item.OnBeforeChange = TNotifyEvent(this, &TItemRecorder::BeforeChange);
    Item.OnDisplayRequest = TNotifyEvent(this, &TItemRecorder::DisplayRequest);
  }
  void Changed(TObject*, int32_t Flags, const std::string& Caption) {
    // An empty caption leaves a trailing space, so a plain property change reads "0 ".
    Log.push_back(std::to_string(Flags) + " " + Caption);
  }
  void BeforeChange(TObject*) { Log.push_back("before"); }
  // Display requests are counted apart, so that the log holds only the order of reports and
  // before-change events.
  void DisplayRequest(TObject*) { ++Displays; }

  std::vector<std::string> Log;
  int32_t Displays = 0;
};

using TStrings = std::vector<std::string>;

class LayerItemTest : public ::testing::Test {
protected:
  LayerItemTest() {
    Layer = Tree.AddLayer(Tree.Layers, 0, "L");
    Other = Tree.AddLayer(Tree.Layers, 1, "M");
  }

  TTestTree Tree;
  TTestLayer* Layer;
  TTestLayer* Other;
};

}  // namespace

TEST(ChangeIds, AreNewPositiveNumbers) {
  const int32_t First = NewChangeId();
  const int32_t Second = NewChangeId();
  EXPECT_GT(First, 1) << "the opacity took an id at module start";
  // Holds as long as nothing draws another id between the two calls.
  EXPECT_EQ(Second, First + 1);
}

TEST_F(LayerItemTest, ANewItemWaitsInsideItsConstructionUpdate) {
  auto Item = std::make_unique<TTestLayer>(&Tree.Document);
  TItemRecorder Recorder(*Item);
  EXPECT_EQ(Item->GetUpdateCount(), 1);
  Item->SetCaption("new");
  Item->GetOpacity()->SetValue(40);
  // The opacity announces itself at once, the caption doesn't. The report waits for EndUpdate,
  // where the opacity's 2 prevails over the caption's 0.
  EXPECT_EQ(Recorder.Log, (TStrings{"before"}));
  EXPECT_EQ(Recorder.Displays, 0);
  Item->EndUpdate("");
  EXPECT_EQ(Recorder.Log, (TStrings{"before", "2 Layer Opacity"}));
  EXPECT_EQ(Item->GetCurrentOpacity(), 40);
  EXPECT_EQ(Recorder.Displays, 1);
}

TEST_F(LayerItemTest, ChangesInOneUpdateBecomeOneReport) {
  TItemRecorder Recorder(*Layer);
  Layer->BeginUpdate();
  Layer->GetOpacity()->SetValue(70);
  Layer->GetOpacity()->SetValue(60);
  Layer->GetMergeMode()->SetValue(mmScreen);
  Layer->EndUpdate("");
  // Each value change is announced by its own "before", but a single report follows. It bears the
  // name of the last parameter changed, while the values of both arrive.
  EXPECT_EQ(Recorder.Log, (TStrings{"before", "before", "before", "2 Merge Mode"}));
  EXPECT_EQ(Layer->GetCurrentMergeMode(), mmScreen);
  EXPECT_EQ(Layer->GetCurrentOpacity(), 60);
}

TEST_F(LayerItemTest, TheSameValueInTheNextUpdateFolds) {
  TItemRecorder Recorder(*Layer);
  // The first round reports 2 and the second 1: the opacity has one id for its changes, and
  // finding it as the item's last change id makes the new value fold.
  for (int32_t Value : {80, 70}) {
    Layer->BeginUpdate();
    Layer->GetOpacity()->SetValue(Value);
    Layer->EndUpdate("");
  }
  // Merge-mode changes carry id 0 and never fold.
  Layer->GetMergeMode()->SetValue(mmDarken);
  Layer->GetMergeMode()->SetValue(mmLighten);
  // After them the opacity starts anew; another item's change does not
  // matter (the document tells the items apart).
  Layer->GetOpacity()->SetValue(50);
  // This report goes to the other item, so nothing of it is in the log, and the layer's next
  // opacity change still folds.
  Other->GetOpacity()->SetValue(50);
  Layer->GetOpacity()->SetValue(40);
  EXPECT_EQ(Recorder.Log, (TStrings{"before", "2 Layer Opacity", "before", "1 Layer Opacity", "before",
                                    "2 Merge Mode", "before", "2 Merge Mode", "before",
                                    "2 Layer Opacity", "before", "1 Layer Opacity"}));
}

TEST_F(LayerItemTest, PropertyChangesReportFlagsZero) {
  TItemRecorder Recorder(*Layer);
  Layer->SetCaption("renamed");
  Layer->SetCaption("renamed");
  Layer->SetSelected(true);
  Layer->SetEditable(false);
  Layer->SetVisible(false);
  Layer->SetVisible(false);
  // Seven calls would be too few to tell apart by count alone, so the order matters: rename,
  // select, lock, then hide, which is the one announced by "before". The repeated rename and the
  // repeated hiding add nothing.
  EXPECT_EQ(Recorder.Log, (TStrings{"0 ", "0 ", "0 ", "before", "0 "}));
  EXPECT_EQ(Recorder.Displays, 1);
}

TEST_F(LayerItemTest, ControllerChangesMarkTheirReport) {
  struct TCase {
    int32_t EndUpdatingFlags;
    const char* Report;
  } Cases[] = {{1, "10 Layer Opacity"}, {0, "0 Layer Opacity"}};
  for (const TCase& C : Cases) {
    TItemRecorder Recorder(*Layer);
    Layer->BeginUpdate();
    // One less than the current value, so the opacity really changes in both rounds: 100 to 99,
    // then 99 to 98.
    Layer->GetOpacity()->SetValue(Layer->GetCurrentOpacity() - 1);
    // Called inside the update, this marks the pending change before it is reported: 1 turns the
    // usual 2 into 10, and 0 turns it into 0. The last change id becomes 0, so that a later change
    // can't fold into this one.
    Layer->EndUpdating(C.EndUpdatingFlags);
    EXPECT_EQ(Layer->GetLastChangeId(), 0);
    Layer->EndUpdate("");
    EXPECT_EQ(Recorder.Log, (TStrings{"before", C.Report})) << C.EndUpdatingFlags;
  }
  // Without a pending value change EndUpdating changes nothing.
  TItemRecorder Recorder(*Layer);
  Layer->BeginUpdate();
  Layer->EndUpdating(1);
  // A caption alone makes no report; there has to be a change.
  Layer->EndUpdate("Outer");
  EXPECT_TRUE(Recorder.Log.empty());
}

TEST_F(LayerItemTest, TheOutermostCaptionOfAnUpdateIsReported) {
  TItemRecorder Recorder(*Layer);
  Layer->BeginUpdate();
  Layer->GetOpacity()->SetValue(10);
  Layer->EndUpdate("Fade");
  // The caption given to EndUpdate replaces the parameter's own name, Layer Opacity, but not the
  // flags.
  EXPECT_EQ(Recorder.Log, (TStrings{"before", "2 Fade"}));
}

// A size is no document change: it neither announces nor reports itself and leaves no update open.
TEST_F(LayerItemTest, SizeChangesReportNothing) {
  TItemRecorder Recorder(*Layer);
  Layer->SetSize(640, 480);
  Layer->SetWidth(800);
  Layer->SetHeight(480);
  EXPECT_EQ(Layer->GetWidth(), 800);
  EXPECT_EQ(Layer->GetHeight(), 480);
  EXPECT_TRUE(Recorder.Log.empty());
  EXPECT_EQ(Layer->GetUpdateCount(), 0);
}

TEST(MergeModeCaptions, GroupsStartWithPassThrough) {
  const std::string Layers =
      "Normal,Multiply,Screen,Overlay,\"Soft Light\",\"Hard Light\",Darken,Lighten,Difference,Hue,"
      "Saturation,Color,Luminance,Addition,Subtraction,\"HSL Addition\",Red,Green,Blue";
  EXPECT_EQ(GetMergeModeCaptions(), Layers);
  // Captions with a space are quoted because the list is separated by commas. The extra first
  // entry moves the others up by one: Screen is at 2 for layers and at 3 for groups, counted from
  // 0.
  EXPECT_EQ(GetGroupMergeModeCaptions(), "\"Pass Through\"," + Layers);
}

TEST_F(LayerItemTest, ItemKeysReadAfterTheWholeSection) {
  struct TCase {
    const char* Text;
    int32_t Opacity;
    int32_t MergeMode;
    bool Visible;
    bool Editable;
    bool Selected;
    const char* Caption;
  } Cases[] = {
      {"layer:\n  caption=\"Plain\"\n", 50, mmNormal, true, true, false, "Plain"},
      {"layer:\n  opacity=75 mergemode=hsladd visible=no editable=no selected=yes\n", 75,
       mmHSLAddition, false, false, true, ""},
      {"layer:\n  mergemode=3 caption=Quoted visible=yes unknown=1\n", 50, mmScreen, true, true,
       false, "Quoted"},
  };
  for (const TCase& C : Cases) {
    // The caption set here must not survive: the second case has no caption key and ends with an
    // empty one. Likewise a missing opacity reads as 50, not as the 100 of a new layer.
    TTestLayer* Read = Tree.AddLayer(Tree.Layers, 0, "Before");
    auto Reader = LayerItemsReaderOf(C.Text);
    Reader->ReadItem();
    // Names, numbers and yes or no are all read by key: hsladd and 3 are both accepted as merge
    // modes, a caption may come without quotes, and an unknown key is passed over.
    Read->LoadFromParEx(*Reader, nullptr, nullptr);
    EXPECT_EQ(Read->GetCurrentOpacity(), C.Opacity) << C.Text;
    EXPECT_EQ(Read->GetCurrentMergeMode(), C.MergeMode) << C.Text;
    EXPECT_EQ(Read->GetVisible(), C.Visible) << C.Text;
    EXPECT_EQ(Read->GetEditable(), C.Editable) << C.Text;
    EXPECT_EQ(Read->GetSelected(), C.Selected) << C.Text;
    EXPECT_EQ(Read->GetCaption(), C.Caption) << C.Text;
  }
}

TEST_F(LayerItemTest, BadItemValuesAreInvalidParameterText) {
  // Flags take yes and no but not 1, and a merge mode has to be a known name or a number.
  for (const char* Text : {"layer:\n  visible=1\n", "layer:\n  mergemode=nothing\n"}) {
    auto Reader = LayerItemsReaderOf(Text);
    Reader->ReadItem();
    EXPECT_THROW(Layer->LoadFromParEx(*Reader, nullptr, nullptr), EInvalidParFile) << Text;
  }
}

TEST_F(LayerItemTest, ItemKeysAreWrittenByTheirDefaults) {
  struct TCase {
    bool Hidden;
    bool Locked;
    bool Selected;
    int32_t MergeMode;
    TLayerSaveOptions Options;
    const char* Text;
  } Cases[] = {
      {false, false, false, mmNormal, {lsSaveUIState}, "  caption=\"L\" opacity=100 selected=no\r\n"},
      {false, false, false, mmNormal, {}, "  caption=\"L\" opacity=100\r\n"},
      {true, true, true, mmMultiply, {lsSaveUIState},
       "  caption=\"L\" opacity=100 visible=no editable=no selected=yes\r\n  mergemode=multiply\r\n"},
      {true, true, true, mmBlue, {lsSaveRelativePaths}, "  caption=\"L\" opacity=100 visible=no mergemode=blue\r\n"},
  };
  // The cases share one layer, so all four values are set each time; otherwise one case would leak
  // into the next.
  for (const TCase& C : Cases) {
    Layer->SetVisible(!C.Hidden);
    Layer->SetEditable(!C.Locked);
    Layer->SetSelected(C.Selected);
    Layer->GetMergeMode()->SetValue(C.MergeMode);
    TParWriter Writer;
    // Caption and opacity are written whatever their values, visibility and merge mode only when
    // they differ from visible and normal. The selection and a lock depend on lsSaveUIState, which
    // is why the last case, though locked and selected, shows neither. The third case is long
    // enough to break before mergemode.
    Layer->WriteItemKeys(Writer, C.Options);
    Writer.Finish();
    EXPECT_EQ(Writer.GetText(), C.Text);
  }
}

TEST_F(LayerItemTest, AWrittenItemReadsBack) {
  Layer->SetCaption("Say \"hi\"");
  Layer->GetOpacity()->SetValue(33);
  Layer->GetMergeMode()->SetValue(mmSoftLight);
  Layer->SetVisible(false);
  TParWriter Writer;
  Layer->SaveToPar(Writer);
  Writer.Finish();
  auto Copy = std::make_unique<TTestLayer>(&Tree.Document);
  auto Reader = LayerItemsReaderOf(Writer.GetText());
  Copy->LoadFromPar(*Reader);
  // Quotes inside a caption are lost on the way, since the text uses them as delimiters: Say "hi"
  // comes back as Say hi. The other values return unchanged.
  EXPECT_EQ(Copy->GetCaption(), "Say hi");
  EXPECT_EQ(Copy->GetCurrentOpacity(), 33);
  EXPECT_EQ(Copy->GetCurrentMergeMode(), mmSoftLight);
  EXPECT_FALSE(Copy->GetVisible());
}

// --- masks ---------------------------------------------------------------------

namespace {

// Items from a pattern: N normal, M mask, O mask only; lower case is
// transparent, "-" before a letter hides the item.
class MaskTest : public ::testing::Test {
protected:
  // Hidden applies to the next letter only and is reset once an item is made. In "NN-N" the dash
  // hides the third item, and the dash itself makes none.
  void Build(const std::string& Pattern) {
    bool Hidden = false;
    for (char C : Pattern) {
      if (C == '-') {
        Hidden = true;
        continue;
      }
      TTestLayer* L = Tree.AddLayer(Tree.Layers, Tree.Layers.GetCount(), std::string(1, C));
      // toupper needs a value in the range of unsigned char, hence the cast. Comparing the letter
      // with its upper case then gives the transparency.
      const char Upper = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
      L->SetMask(Upper == 'M' ? lmMask : Upper == 'O' ? lmMaskOnly : lmNormal);
      L->Transparent = C != Upper;
      L->SetVisible(!Hidden);
      Hidden = false;
    }
  }
  TTestTree Tree;
};

}  // namespace

TEST_F(MaskTest, QueriesOverAStackWithMasks) {
  Build("NMoNmN");
  TLayerItemList& L = Tree.Layers;
  // The pattern numbers N 0, M 1, o 2, N 3, m 4, N 5. Masks belong to the nearest item above that
  // is no mask, so 0 has two, 3 has one and 5 none. Asked about a mask itself, the count is 0,
  // even if another mask follows.
  EXPECT_EQ(L.CountMasks(0), 2);
  EXPECT_EQ(L.CountMasks(1), 0);
  EXPECT_EQ(L.CountMasks(3), 1);
  EXPECT_EQ(L.CountMasks(5), 0);
  // From a mask the search goes up to the item it masks; an item that is no mask gives its own
  // index, as 5 does.
  EXPECT_EQ(L.GetMaskedIndex(2), 0);
  EXPECT_EQ(L.GetMaskedIndex(4), 3);
  EXPECT_EQ(L.GetMaskedIndex(5), 5);
  EXPECT_EQ(L.NextMask(0), 1);
  // Item 3 is no mask, so the run of masks under item 0 ends at 2.
  EXPECT_EQ(L.NextMask(2), -1);
  EXPECT_EQ(L.NextMask(5), -1);
  EXPECT_EQ(L.NextUnmasked(0), 3);
  EXPECT_EQ(L.NextUnmasked(3), 5);
  EXPECT_EQ(L.NextUnmasked(5), -1);
  EXPECT_EQ(L.UnmaskedItemIndex(0), 0);
  // The argument counts unmasked items from 0: those are 0, 3 and 5, so number 2 is at 5.
  EXPECT_EQ(L.UnmaskedItemIndex(2), 5);
  EXPECT_EQ(L.CountUnmasked(), 3);
  EXPECT_TRUE(L.HasTransparentMask(0));
  EXPECT_TRUE(L.HasTransparentMask(3));
  EXPECT_FALSE(L.HasTransparentMask(5));
  TLayerItem* Found = nullptr;
  EXPECT_TRUE(L.FindMaskOnly(0, Found));
  EXPECT_EQ(Found, L.GetItem(2));
  // The mask under item 3 is a plain one, and the search doesn't go on into the masks of other
  // items.
  EXPECT_FALSE(L.FindMaskOnly(3, Found));
  EXPECT_EQ(L.GetItem(2)->GetMaskedItem(), L.GetItem(0));
  EXPECT_TRUE(L.GetItem(0)->HasMaskOnly());
  EXPECT_FALSE(L.GetItem(3)->HasMaskOnly());
  EXPECT_TRUE(L.GetItem(3)->HasTransparentMask());
  // Items 0 and 3 are opaque themselves but have a transparent mask, which rules them out.
  EXPECT_EQ(L.FirstOpaqueItemIndex(), 5);
  EXPECT_EQ(L.LastVisibleItemIndex(), 5);
}

TEST_F(MaskTest, VisibleAndOpaqueItems) {
  struct TCase {
    const char* Pattern;
    int32_t LastVisible;
    int32_t FirstOpaque;
  } Cases[] = {
      {"", -1, -1},   {"n", 0, -1},   {"N", 0, 0},     {"NN-N", 1, 0},
      {"-NM", 0, -1}, {"nNm", 1, -1}, {"-N-NM", 0, -1}, {"NmN", 2, 2},
  };
  for (const TCase& C : Cases) {
    Tree.Layers.Clear();
    // Masks don't count as visible items. In "-NM" the only normal item is hidden, and the answer
    // is 0, not the mask's 1; -1 is left for the empty list. In "nNm" the second item is opaque
    // alone, but its transparent mask leaves no opaque item.
    Build(C.Pattern);
    EXPECT_EQ(Tree.Layers.LastVisibleItemIndex(), C.LastVisible) << C.Pattern;
    EXPECT_EQ(Tree.Layers.FirstOpaqueItemIndex(), C.FirstOpaque) << C.Pattern;
  }
}

TEST_F(MaskTest, OnlyNormalFullyOpaqueItemsAreOpaque) {
  Build("NN");
  TTestLayer* Top = static_cast<TTestLayer*>(Tree.Layers.GetItem(0));
  Top->GetOpacity()->SetValue(99);
  // 99 percent is already not opaque, so the search passes on to the item below.
  EXPECT_EQ(Tree.Layers.FirstOpaqueItemIndex(), 1);
  Top->GetOpacity()->SetValue(100);
  Top->GetMergeMode()->SetValue(mmMultiply);
  // Full opacity isn't enough: with any mode but normal the items below still take part in the
  // result, as Multiply shows.
  EXPECT_EQ(Tree.Layers.FirstOpaqueItemIndex(), 1);
  Top->GetMergeMode()->SetValue(mmNormal);
  EXPECT_EQ(Tree.Layers.FirstOpaqueItemIndex(), 0);
}

// --- reading a list --------------------------------------------------------------

namespace {

struct TProgressLog {
  // A static function, because the callback is a plain function with a data pointer; ReadPar hands
  // back the address of the log it was given.
  static void Report(void* Data, TObject*, int32_t Percent) {
    static_cast<TProgressLog*>(Data)->Percents.push_back(Percent);
  }
  std::vector<int32_t> Percents;
};

}  // namespace

TEST_F(LayerItemTest, ReadingReReadsMatchingItemsCreatesOthersAndDeletesTheRest) {
  const std::string Text =
      "layer:\n  caption=\"First\" opacity=30 marker=again\n"
      "group:\n  caption=\"Group\" items=1\n"
      "layer:\n  caption=\"Inner\"\n";
  auto Reader = LayerItemsReaderOf(Text);
  Reader->ReadItem();
  TProgressLog Progress;
  Tree.Log.clear();
  // The first section is a layer like L, so L is kept and read again. The second is a group while
  // M is a layer, so a new group goes in at 1 and pushes M back. Inner then enters at flat index
  // 2, and M, now at 3 and beyond the two items asked for, is deleted.
  Tree.Layers.ReadPar(*Reader, 2, Tree.Listener, &TProgressLog::Report, &Progress);
  ASSERT_EQ(Tree.Layers.GetCount(), 2);
  EXPECT_EQ(Tree.Layers.GetItem(0), Layer);
  EXPECT_EQ(Layer->Reads, 1);
  EXPECT_EQ(Layer->Marker, "again");
  EXPECT_EQ(Layer->GetCurrentOpacity(), 30);
  auto* Group = dynamic_cast<TLayerGroup*>(Tree.Layers.GetItem(1));
  ASSERT_NE(Group, nullptr);
  EXPECT_EQ(Group->GetUpdateCount(), 0);
  EXPECT_EQ(Group->GetCurrentMergeMode(), mmNormal) << "a section without mergemode reads as normal";
  ASSERT_EQ(Group->GetItems().GetCount(), 1);
  EXPECT_EQ(Group->GetItems().GetItem(0)->GetCaption(), "Inner");
  EXPECT_EQ(Group->GetItems().GetItem(0)->GetParent(), Group);
  EXPECT_EQ(Tree.FlatCaptions(), "First Group Inner");
  EXPECT_EQ(Tree.Controller.Suspensions, 0);
  EXPECT_EQ(Tree.Controller.Resumes, 2) << "once by the root, once by the new group";
  // The reports climb evenly and end at 100, with the group's inner item reported through the same
  // callback.
  EXPECT_EQ(Progress.Percents, (std::vector<int32_t>{25, 50, 75, 100}));
  EXPECT_EQ(Tree.Log, (TStrings{"changing", "insert 1", "change Add Layer", "changing", "insert 2",
                                "change Add Layer", "changing", "delete 3", "change Remove Layer"}));
}

TEST_F(LayerItemTest, ReadingWithoutNewItemsLeavesRecordingAlone) {
  auto Reader = LayerItemsReaderOf("layer:\n  caption=\"A\"\nlayer:\n  caption=\"B\"\n");
  Reader->ReadItem();
  // Only one item is asked for, so L becomes A and M is deleted. Nothing is created, and the
  // recording isn't touched.
  Tree.Layers.ReadPar(*Reader, 1, Tree.Listener, nullptr, nullptr);
  EXPECT_EQ(Tree.FlatCaptions(), "A");
  EXPECT_EQ(Tree.Controller.Resumes, 0);
  EXPECT_EQ(Reader->GetSection(), "layer") << "the next section is left to the caller";
}

TEST_F(LayerItemTest, ASectionWithoutAnItemIsInvalidAndTheItemsReadSoFarStay) {
  const std::string Text =
      "layer:\n  caption=\"A\"\n"
      "layer:\n  caption=\"B\"\n"
      "layer:\n  caption=\"C\"\n"
      "mapping:\n  center=0/0\n";
  auto Reader = LayerItemsReaderOf(Text);
  Reader->ReadItem();
  try {
    // L and M are read as A and B, C is created, and the fourth section fits no item. The error
    // passes through, but the recording stopped for C is resumed first.
    Tree.Layers.ReadPar(*Reader, 4, Tree.Listener, nullptr, nullptr);
    FAIL() << "no item for a mapping section";
  } catch (const EInvalidParFile& E) {
    EXPECT_NE(std::string(E.what()).find("(8:"), std::string::npos) << E.what();
  }
  EXPECT_EQ(Tree.FlatCaptions(), "A B C");
  EXPECT_EQ(Tree.Controller.Suspensions, 0);
  EXPECT_EQ(Tree.Controller.Resumes, 1);
}

TEST_F(LayerItemTest, AGroupWithoutItemsIsInvalidAndItsUpdateEnds) {
  for (const char* Text : {"group:\n  caption=\"G\"\n", "group:\n  items=-1\n", "group:\nlayer:\n"}) {
    // A new tree for each text, since a failed read leaves its group in the list.
    TTestTree Fresh;
    auto Reader = LayerItemsReaderOf(Text);
    Reader->ReadItem();
    EXPECT_THROW(Fresh.Layers.ReadPar(*Reader, 1, Fresh.Listener, nullptr, nullptr), EInvalidParFile)
        << Text;
    ASSERT_EQ(Fresh.Layers.GetCount(), 1) << Text;
    // The group was created inside its construction update, and the list ends that update even
    // when reading fails. A group loaded alone stays in it.
    EXPECT_EQ(Fresh.Layers.GetItem(0)->GetUpdateCount(), 0) << Text;
  }
}
