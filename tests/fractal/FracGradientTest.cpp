/*
 * Checks a gradient as a whole: how changes are gathered into one report to its owner, how
 * previews are dropped or kept, where the defaults come from, and how a gradient is written to and
 * read from parameter text. Changes are collected between BeginUpdate and EndUpdate, which nest;
 * when the outermost pair closes, the listener logs the undo entry, the redraw and the final
 * notification, as far as the change calls for them. The text tests go through SectionText and
 * ReadText and partly compare exact strings, so item order and line breaks count. The tests of the
 * configured default share a fixture that installs a config manager and takes it away again.
 */
#include "fractal/FracGradient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "GradientTestSupport.h"
#include "animation/AnimController.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// The parameter text of the gradient's sections (no entry around it).
std::string SectionText(TGradient& G, TGradientSaveOptions Options,
                        const std::optional<std::string>& Title = std::nullopt) {
  TParWriter Writer;
  // A given title is written in place of the gradient's own. Writing can also change the gradient:
  // with gsSavingToFile it clears the modified flag, so some callers want this effect and ignore
  // the text.
  G.WritePar(Writer, Options, Title);
  Writer.Finish();
  return Writer.GetText();
}

void ReadText(TGradient& G, const std::string& Text, TGradientLoadOptions Options = {}) {
  // The sections are put into an entry of their own, because the reader is created from the text
  // of a whole entry. Errors in the sections leave this function as exceptions.
  auto Reader = TParReader::CreateFromText("Test {\r\n" + Text + "\r\n}\r\n");
  G.ReadPar(*Reader, Options);
}

// Without gsCaption, texts written with this set carry no title, whatever the gradient is called.
const TGradientSaveOptions AllSections = {gsColor, gsOpacity, gsActive, gsSelected};

// --------------------------------------------------------------------------
// Update protocol

TEST(GradientTest, AdjustmentsMergeAfterTheFirstAndGeneralChangesAlwaysAdd) {
  TGradient G(nullptr);
  TGradientListener L(G);
  TGradientColorItems* Items = G.GetColorItems();
  Items->InsertNode(150);  // gaGeneral
  Items->GetNode(0)->SetColor(1);
  Items->GetNode(0)->SetColor(2);
  Items->InsertNode(160);
  Items->InsertNode(170);
  G.ResetLastAction();
  Items->GetNode(0)->SetColor(3);
  // The kind of the previous action decides. An insertion always adds a step, the first colour
  // edit after it adds one too, and the second directly following edit amends that one. The last
  // edit comes after insertions and a reset, so it adds again.
  EXPECT_EQ(L.History(), (std::vector<std::string>{
                             "HistoryAdd:Insert Gradient Point", "HistoryAdd:Adjust Gradient Point",
                             "HistoryUpdate:Adjust Gradient Point", "HistoryAdd:Insert Gradient Point",
                             "HistoryAdd:Insert Gradient Point", "HistoryAdd:Adjust Gradient Point"}));
}

TEST(GradientTest, FlushOrderAndWhatReachesTheOwner) {
  TGradient G(nullptr);
  TGradientListener L(G);
  G.GetColorItems()->GetNode(1)->SetColor(0x808080);
  // The undo entry comes before the redraw, and the general notification comes last. History()
  // picks just the undo entries out of this log.
  EXPECT_EQ(L.Log, (std::vector<std::string>{"HistoryAdd:Adjust Gradient Point", "Redraw", "Updated"}));
  EXPECT_TRUE(G.GetModified());
  // An empty update calls nothing at all.
  L.Log.clear();
  G.BeginUpdate();
  G.EndUpdate("Nothing");
  EXPECT_TRUE(L.Log.empty());
  // Selection and title reach only OnUpdated.
  G.GetColorItems()->GetNode(2)->SetSelected(true);
  G.SetTitle("Sunset");
  G.SetTitle("Sunset");
  // Three calls leave two entries, because setting the title that the gradient already has is no
  // change.
  EXPECT_EQ(L.Log, (std::vector<std::string>{"Updated", "Updated"}));
  // Comments: an undo step, no redraw.
  L.Log.clear();
  G.SetComments("Hello");
  EXPECT_EQ(L.Log, (std::vector<std::string>{"HistoryAdd:Comments", "Updated"}));
}

TEST(GradientTest, NestedUpdatesFlushOnceWithTheOutermostCaption) {
  TGradient G(nullptr);
  TGradientListener L(G);
  G.BeginUpdate();
  G.GetColorItems()->GetNode(1)->SetColor(1);
  G.GetOpacityItems()->GetNode(0)->SetOpacity(100);
  G.EndUpdate("Both");
  // Both edits would report under their own captions if made alone. Inside the outer update they
  // wait, and the caption given at the outermost EndUpdate replaces theirs.
  EXPECT_EQ(L.Log, (std::vector<std::string>{"HistoryAdd:Both", "Redraw", "Updated"}));
  EXPECT_TRUE(G.GetTransparent());
  // Opacity 100 stands in the top byte of the entries, so the one flush has brought both lists'
  // changes into the table.
  EXPECT_EQ(G.GetColorTable()[0] >> 24, 100u);
}

TEST(GradientTest, ControllerChangeAmendsTheLastStep) {
  TGradient G(nullptr);
  TGradientListener L(G);
  G.ResetLastAction();
  G.BeginUpdate();
  G.GetColorItems()->InsertNode(123);
  G.MarkControllerChange();
  G.EndUpdate("");
  // An insertion normally adds an undo step. The mark turns the pending report into an amendment
  // of the last step, while the caption remains the insertion's own.
  EXPECT_EQ(L.History(), (std::vector<std::string>{"HistoryUpdate:Insert Gradient Point"}));
  // Without a pending change the mark does nothing.
  L.Log.clear();
  G.BeginUpdate();
  G.MarkControllerChange();
  G.EndUpdate("");
  EXPECT_TRUE(L.Log.empty());
}

TEST(GradientTest, AChangeAfterTheControllerMarkStillRecomputesBothNodes) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0}, {100, 0}, {200, 0}, {300, 0}}, false);
  TGradientColorItems* Items = G.GetColorItems();
  TGradientListener L(G);
  G.BeginUpdate();
  Items->GetNode(0)->SetColor(0x0000FF);
  G.MarkControllerChange();
  Items->GetNode(2)->SetColor(0x00FF00);
  G.EndUpdate("");
  // Nodes 0 and 2 do not touch, so two separate stretches of the table are stale. The mark between
  // the edits must not drop the first of them; entry 0 and entry 200 * 128 lie exactly on the two
  // edited nodes.
  EXPECT_EQ(G.GetColorTable()[0] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(G.GetColorTable()[200 * 128] & 0xFFFFFF, 0x00FF00u);
  // The edit after the mark is an ordinary change again, so the whole update adds a step instead
  // of amending one.
  EXPECT_EQ(L.History(), (std::vector<std::string>{"HistoryAdd:Adjust Gradient Point"}));
}

TEST(GradientTest, TransparencyFollowsTheOpacityNodes) {
  TGradient G(nullptr);
  int32_t Calls = 0;
  // A gradient event binds an object to one of its methods, so the counter is a small TObject that
  // counts through a pointer to the local variable.
  struct TCounter : TObject {
    int32_t* Calls;
    void Changed(TGradient*) { ++*Calls; }
  } Counter;
  Counter.Calls = &Calls;
  G.SetOnTransparencyChange(TGradientEvent(&Counter, &TCounter::Changed));
  EXPECT_FALSE(G.GetTransparent());
  // The default opacity is already 255, so this must not call the handler. The event reports that
  // transparency has changed, not that an opacity was set: 254 is the first value that makes the
  // gradient transparent.
  G.GetOpacityItems()->GetNode(0)->SetOpacity(255);
  EXPECT_EQ(Calls, 0);
  G.GetOpacityItems()->GetNode(0)->SetOpacity(254);
  EXPECT_TRUE(G.GetTransparent());
  EXPECT_EQ(Calls, 1);
  // An empty opacity list counts as fully opaque, so removing the one translucent node switches
  // transparency off and calls the handler a second time.
  G.GetOpacityItems()->Clear();
  EXPECT_FALSE(G.GetTransparent());
  EXPECT_EQ(Calls, 2);
}

// --------------------------------------------------------------------------
// Previews

TEST(GradientTest, CancelledPreviewRestoresWithoutUndoStep) {
  TGradient G(nullptr);
  // The whole state is taken as text before the preview starts; comparing texts at the end covers
  // all that is saved, not just the nodes changed below.
  const std::string Before = G.SaveToText("Default");
  TGradientListener L(G);
  G.BeginPreview();
  // Previews nest. Cancelling the inner one leaves the gradient in preview, and the state is
  // checked after the outer one has ended.
  G.BeginPreview();
  G.GetColorItems()->Randomize();
  G.GetOpacityItems()->GetNode(0)->SetOpacity(9);
  G.EndPreview(epCancel, "");
  EXPECT_TRUE(G.IsPreviewing());
  G.EndPreview(epCancel, "");
  EXPECT_FALSE(G.IsPreviewing());
  EXPECT_EQ(G.SaveToText("Default"), Before);
  EXPECT_TRUE(L.History().empty());
  EXPECT_EQ(L.Log.front(), "BeginPreview");
}

TEST(GradientTest, AppliedPreviewIsOneGeneralChange) {
  TGradient G(nullptr);
  TGradientListener L(G);
  G.BeginPreview();
  G.GetColorItems()->GetNode(1)->SetColor(5);
  G.GetColorItems()->GetNode(2)->SetColor(6);
  // Goes back to the state at BeginPreview without ending the preview, so the later edit starts
  // from the default colours. The values 5 and 6 leave no trace in the undo log.
  G.RevertPreview();
  EXPECT_EQ(G.GetColorItems()->GetNode(1)->GetColor(), 0xFFF5FFFFu);
  G.GetColorItems()->GetNode(1)->SetColor(7);
  G.EndPreview(epApply, "Hue Shift");
  EXPECT_EQ(L.History(), (std::vector<std::string>{"HistoryAdd:Hue Shift"}));
  EXPECT_EQ(G.GetColorItems()->GetNode(1)->GetColor(), 0xFF000007u);
  // An applied preview counts as a general change, so a colour edit that follows opens its own
  // undo step instead of merging into this one.
  EXPECT_EQ(G.GetLastAction(), gaGeneral);
}

// --------------------------------------------------------------------------
// Defaults and conversions

TEST(GradientTest, StandAloneAndOwnedGradients) {
  TGradient Alone(nullptr);
  EXPECT_EQ(Alone.GetController(), GetDummyAnimationController());
  TAnimationController Controller;
  TAnimationContainer Document(&Controller);
  {
    // Lives in an inner scope, so that the check after it sees the container once the gradient is
    // destroyed: it must have removed itself from its parent's children.
    TGradient Owned(&Document);
    EXPECT_EQ(Owned.GetController(), &Controller);
    EXPECT_EQ(Owned.GetParent(), &Document);
  }
  EXPECT_EQ(Document.GetChildCount(), 0);
}

TEST(GradientTest, OpacityToColorMakesGreyNodes) {
  TGradient G(nullptr);
  // The raw position -100 wraps to 300, so this node sorts behind the one at 10 although its value
  // is smaller.
  SetOpacityNodes(G, {{10, 0}, {-100, 200}}, false);
  G.SetLinked(false);
  G.OpacityToColor();
  TGradientColorItems* Colors = G.GetColorItems();
  ASSERT_EQ(Colors->GetCount(), 2);
  EXPECT_EQ(Colors->GetNode(0)->GetColor(), 0xFF000000u);
  EXPECT_EQ(Colors->GetNode(0)->GetPosition(), 10);
  // The opacity becomes all three channels: 200 is 0xC8. The node keeps its raw position -100, and
  // the opacity list is left empty since its nodes have been turned into colours.
  EXPECT_EQ(Colors->GetNode(1)->GetColor(), 0xFFC8C8C8u);
  EXPECT_EQ(Colors->GetNode(1)->GetPositionValue()->GetValue(), -100);
  EXPECT_EQ(G.GetOpacityItems()->GetCount(), 0);
}

class GradientDefaultTest : public ::testing::Test {
protected:
  // Home is a member and exists before SetUp runs, so its folder can be used for the file name
  // here.
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.gradient.2/"));
    FileName = Home.Folder + "/Default.kgr";
  }
  // The config manager is global; left in place, it would hand its default entry to gradients in
  // later tests.
  void TearDown() override { SetConfigManager(nullptr); }

  // Has to be called before a gradient is created, because the constructor looks up the default
  // entry.
  void Configure(const std::string& File, const std::string& Entry) {
    GetConfigManager()->GetGradient()->DefaultFile = File;
    GetConfigManager()->GetGradient()->DefaultEntry = Entry;
  }

  TTempConfigHome Home;
  std::string FileName;
};

TEST_F(GradientDefaultTest, ReadsTheConfiguredEntry) {
  std::ofstream(FileName, std::ios::binary)
      << "Warm {\r\n; Warm colours\r\ngradient:\r\n  title=\"Warm\" smooth=no index=0 color=255 index=200 "
         "color=65280\r\n}\r\n";
  Configure(FileName, "Warm");
  TGradient G(nullptr);
  EXPECT_EQ(G.GetTitle(), "Warm");
  EXPECT_EQ(G.GetComments(), "Warm colours");
  ASSERT_EQ(G.GetColorItems()->GetCount(), 2);
  EXPECT_FALSE(G.GetColorItems()->GetSmooth());
  EXPECT_EQ(G.GetColorItems()->GetNode(1)->GetColor(), 0xFF00FF00u);
  // Reading the configured entry sets title, comments and nodes, yet it is the starting state of a
  // new gradient and not a change by the user.
  EXPECT_FALSE(G.GetModified());
}

TEST_F(GradientDefaultTest, FailuresKeepTheBuiltInDefaults) {
  // The second node fails on its colour only after a title and a first node have been read. The
  // constructor must discard this half, unlike ReadPar, which keeps what was read before an error.
  const std::string Broken = "Broken {\r\ngradient:\r\n  title=\"Half\" index=0 color=255 index=9 color=x\r\n}\r\n";
  std::ofstream(FileName, std::ios::binary) << Broken;
  // Covers the three ways to fail: an entry with an error in it, an entry name that the file
  // lacks, and a file that does not exist. None of them may throw out of the constructor.
  for (const auto& [File, Entry] : std::vector<std::pair<std::string, std::string>>{
           {FileName, "Broken"}, {FileName, "Missing"}, {Home.Folder + "/none.kgr", "Warm"}}) {
    Configure(File, Entry);
    TGradient G(nullptr);
    EXPECT_EQ(G.GetTitle(), "");
    ASSERT_EQ(G.GetColorItems()->GetCount(), 4) << Entry;
    EXPECT_EQ(G.GetColorItems()->GetNode(3)->GetColor(), 0xFF00009Cu);
  }
}

// The gradient part of the table against the one its nodes give when both
// lists are computed again; the owner's entries behind it as they were.
void ExpectTableOfItsNodes(TGradient& G) {
  const uint32_t* Table = G.GetColorTable();
  // Table points at the gradient's live table, which the two updates below rewrite in place, so
  // the state to compare with has to be copied first.
  const std::vector<uint32_t> Before(Table, Table + GradientTableSize);
  G.GetColorItems()->UpdateTable(nullptr);
  G.GetOpacityItems()->UpdateTable(nullptr);
  // Counts on each difference but reports the first three alone, as a wrong table could otherwise
  // fill the log with thousands of lines.
  int32_t Differences = 0;
  for (int32_t K = 0; K < GradientTableSize; ++K)
    if (Table[K] != Before[K] && ++Differences <= 3) ADD_FAILURE() << "entry " << K;
}

// A default gradient's table is the one its nodes give, however the default
// came about: the first and a later built-in one, one set back to the
// default after changes, the configured default entry, and one whose
// configured entry fails.
TEST_F(GradientDefaultTest, EveryDefaultTableIsTheOneItsNodesGive) {
  std::ofstream(FileName, std::ios::binary)
      << "Warm {\r\ngradient:\r\n  smooth=no index=0 color=255 index=200 color=65280\r\n}\r\n"
      << "Broken {\r\ngradient:\r\n  index=0 color=255 index=9 color=x\r\n}\r\n";
  // The order matters for the first two cases: they are the same except that one gradient has been
  // built before the second, which checks that a later default does not depend on the first.
  const struct {
    const char* Name;
    const char* Entry;  // the configured default entry; none when empty
    bool Changed;       // nodes changed and set back to the default
  } Cases[] = {{"built-in", "", false},   {"built-in again", "", false}, {"set back", "", true},
               {"configured", "Warm", false}, {"configured, set back", "Warm", true},
               {"failing entry", "Broken", false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Configure(*Case.Entry != 0 ? FileName : "", Case.Entry);
    TGradient G(nullptr);
    if (Case.Changed) {
      SetOpacityNodes(G, {{10, 0}, {200, 200}}, false);
      G.GetColorItems()->GetNode(0)->SetColor(0x123456);
      // The owner's entries behind the gradient survive a reset.
      G.GetColorTable()[GradientEntryCount + 5] = 0xABCDEF;
      // Goes back to whatever the configuration gives, so in the configured case this reads the
      // entry again. The opacity nodes and the colour set above must leave nothing behind in the
      // gradient's part of the table.
      G.SetDefault();
      EXPECT_EQ(G.GetColorTable()[GradientEntryCount + 5], 0xABCDEFu);
    }
    ExpectTableOfItsNodes(G);
  }
}

// --------------------------------------------------------------------------
// Sections

TEST(GradientTextTest, WrittenForm) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0x0000FF}, {200, 0xFF0000}}, false);
  G.GetColorItems()->GetNode(1)->SetSelected(true);
  // Items are wrapped into lines, and the break may fall between a node's index and its colour.
  // Colours are written as decimal numbers: 16711680 is 0xFF0000, the blue of the second node.
  EXPECT_EQ(SectionText(G, AllSections),
            "gradient:\r\n"
            "  active=yes smooth=no index=0 color=255 selected=no index=200\r\n"
            "  color=16711680 selected=yes\r\n"
            "opacity:\r\n"
            "  active=no smooth=no index=0 opacity=255 selected=yes\r\n");
  G.SetTitle("My \"best\"");
  G.GetColorItems()->GetOwnRotation()->SetValue(3);
  // The title goes into the first section written, here the opacity one, and the argument wins
  // over the gradient's own title.
  EXPECT_EQ(SectionText(G, {gsOpacity, gsCaption, gsActive}, "Other"),
            "opacity:\r\n"
            "  title=\"Other\" active=no smooth=no index=0 opacity=255\r\n");
  // Quotes are dropped from the title, since they would end the quoted text early. The rotation of
  // 3 is written and is also contained in the node positions, 3 and 203, so a reader must not add
  // it again.
  EXPECT_EQ(SectionText(G, {gsColor, gsCaption}),
            "gradient:\r\n"
            "  title=\"My best\" smooth=no rotation=3 index=3 color=255 index=203\r\n"
            "  color=16711680\r\n");
}

TEST(GradientTextTest, LinkedIsWrittenOnlyAsYesAndOnlyWithTheOpacitySection) {
  TGradient G(nullptr);
  EXPECT_EQ(SectionText(G, {gsColor, gsOpacity}).find("linked"), std::string::npos);
  G.SetLinked(true);
  EXPECT_EQ(SectionText(G, {gsColor}).find("linked"), std::string::npos);
  const std::string Text = SectionText(G, {gsColor, gsOpacity});
  // The item stands at the head of the colour section. The search that follows starts at the
  // opacity label, so it shows that the second section does not repeat it.
  EXPECT_NE(Text.find("gradient:\r\n  linked=yes"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("linked", Text.find("opacity:")), std::string::npos);
}

TEST(GradientTextTest, CommentsWithSlashAndLineBreakRoundTrip) {
  TGradient G(nullptr);
  G.SetComments("a/b\r\nsecond line");
  const std::string Text = SectionText(G, {gsColor});
  // The slash is the escape character: a line break becomes /n and a slash is doubled. Without the
  // doubling, a comment that contains /n as plain text would come back as a line break.
  EXPECT_NE(Text.find("comments=\"a//b/nsecond line\""), std::string::npos) << Text;
  TGradient H(nullptr);
  H.SetComments("old");
  ReadText(H, Text);
  EXPECT_EQ(H.GetComments(), "a/b\r\nsecond line");
  // Separately: as comment lines before the sections, not as an item.
  const std::string Separate = SectionText(G, {gsColor, gsCommentsSeparately});
  // Searching backwards from offset 0 can match at the very start alone, so this is a test for a
  // prefix.
  EXPECT_EQ(Separate.rfind("; a/b\r\n; second line\r\ngradient:", 0), 0u) << Separate;
  EXPECT_EQ(Separate.find("comments="), std::string::npos);
}

TEST(GradientTextTest, RoundTripsThroughText) {
  TAnimationController Controller;
  Controller.SetFrameCount(30);
  TAnimationContainer Document(&Controller);
  for (bool Linked : {false, true}) {
    TGradient G(&Document);
    G.SetTitle("T");
    G.SetComments("c");
    // Chosen to be awkward: two nodes at one position, and a raw value of -30 that wraps to 370
    // and so sorts before 390.
    SetColorNodes(G, {{5, 0x010203}, {5, 0x040506}, {390, 0x070809}, {-30, 0x0A0B0C}}, true);
    SetOpacityNodes(G, {{7, 1}, {300, 200}}, false);
    // Index 2 is the node with -30, since the order goes by wrapped position. It gets an animated
    // position, so the round trip has to carry keys as well as plain values.
    dynamic_cast<IAnimatedObject*>(G.GetColorItems()->GetNode(2)->GetOwnPosition())
        ->SetAsText("100@#0LS390@#800");
    G.GetColorItems()->GetNode(1)->SetSelected(true);
    G.GetOpacityItems()->GetNode(1)->SetSelected(true);
    G.SetLinked(Linked);
    const std::string Text = G.SaveToText("Default");
    TGradient H(&Document);
    H.LoadFromText(Text);
    // Text that is equal after a second save shows that nothing written was lost or altered in
    // reading. The table is not part of the text and is therefore compared separately, at samples
    // that fall at varying distances from the nodes.
    EXPECT_EQ(H.SaveToText("Default"), Text) << "linked " << Linked;
    EXPECT_EQ(H.GetLinked(), Linked);
    // The table follows.
    for (int32_t K = 0; K < GradientEntryCount; K += 97)
      ASSERT_EQ(H.GetColorTable()[K], G.GetColorTable()[K]) << K;
  }
}

TEST(GradientTextTest, OnlyAGradientSection) {
  const std::string Text = "gradient:\r\n  index=0 color=255 index=100 color=65280";
  TGradient G(nullptr);
  SetOpacityNodes(G, {{10, 10}, {20, 20}}, false);
  ReadText(G, Text);
  // A text without an opacity section leaves the opacities alone by default.
  EXPECT_EQ(G.GetOpacityItems()->GetCount(), 2);
  ReadText(G, Text, {glLoadingFromFractal});
  // When loading from a fractal, the missing section means the default instead: one opaque node
  // replaces the two that were there.
  ASSERT_EQ(G.GetOpacityItems()->GetCount(), 1);
  EXPECT_EQ(G.GetOpacityItems()->GetNode(0)->GetOpacity(), 255);
  EXPECT_TRUE(G.GetColorItems()->GetActive());
  EXPECT_FALSE(G.GetOpacityItems()->GetActive());
}

TEST(GradientTextTest, ReReadingWithFewerNodesReusesAndDeletes) {
  TGradient G(nullptr);
  TGradientColorNode* First = G.GetColorItems()->GetNode(0);
  G.GetColorItems()->GetNode(2)->SetSelected(true);
  ReadText(G, "gradient:\r\n  index=50 color=1 index=60 color=2");
  TGradientColorItems* Items = G.GetColorItems();
  ASSERT_EQ(Items->GetCount(), 2);
  // Reading fills the nodes already present before it creates or deletes others, so pointers to
  // reused nodes stay valid. Here two of the four are reused; the selected third one is deleted
  // with the rest.
  EXPECT_EQ(Items->GetNode(0), First);
  EXPECT_EQ(Items->GetNode(1)->GetColor(), 0xFF000002u);
  // No node was selected by the text; the reused first keeps its selection.
  EXPECT_EQ(Items->GetSelectedCount(), 1);
  ReadText(G, "gradient:\r\n  smooth=yes");
  EXPECT_EQ(Items->GetCount(), 0);
  // Nothing is left to reuse, and the text selects no node. The selection then goes to the first
  // node in position order, which is the one at 2, although the one at 3 was read first.
  ReadText(G, "gradient:\r\n  index=3 color=7 index=2 color=8");
  ASSERT_EQ(Items->GetCount(), 2);
  EXPECT_EQ(Items->GetNode(0)->GetColor(), 0xFF000008u);
  EXPECT_TRUE(Items->GetNode(0)->GetSelected());
}

TEST(GradientTextTest, KeepsFileOrderAtEqualPositions) {
  TGradient G(nullptr);
  ReadText(G, "gradient:\r\n  index=300 color=1 index=300 color=2 index=300 color=3 index=100 color=4");
  TGradientColorItems* Items = G.GetColorItems();
  ASSERT_EQ(Items->GetCount(), 4);
  // The last node read moves to the front because 100 is smaller, and the three at 300 follow in
  // the order of the text.
  EXPECT_EQ(Items->GetNode(0)->GetColor() & 0xFF, 4u);
  EXPECT_EQ(Items->GetNode(1)->GetColor() & 0xFF, 1u);
  EXPECT_EQ(Items->GetNode(2)->GetColor() & 0xFF, 2u);
  EXPECT_EQ(Items->GetNode(3)->GetColor() & 0xFF, 3u);
}

TEST(GradientTextTest, AliasesAndSectionOrder) {
  TGradient G(nullptr);
  // A first item that is a key: the caller read the "gradient" label.
  ReadText(G, "position=4 index=10 color=9\r\nalpha:\r\n  index=20 alpha=77 selected=yes\r\nlayer:\r\n  x=1");
  // The item "position" is read as the rotation. The node stays at 10 and does not become 14,
  // because positions in the text already include the rotation. The unknown section at the end
  // stops the reading without an error.
  EXPECT_EQ(G.GetColorItems()->GetOwnRotation()->GetValue(), 4);
  EXPECT_EQ(G.GetColorItems()->GetNode(0)->GetPosition(), 10);
  ASSERT_EQ(G.GetOpacityItems()->GetCount(), 1);
  EXPECT_EQ(G.GetOpacityItems()->GetNode(0)->GetOpacity(), 77);
  EXPECT_TRUE(G.GetOpacityItems()->GetNode(0)->GetSelected());
}

TEST(GradientTextTest, ReadingFromAFileClearsModified) {
  TGradient G(nullptr);
  ReadText(G, "gradient:\r\n  index=1 color=1");
  EXPECT_TRUE(G.GetModified());
  ReadText(G, "gradient:\r\n  index=2 color=1", {glLoadingFromFile});
  EXPECT_FALSE(G.GetModified());
  G.GetColorItems()->GetNode(0)->SetColor(3);
  // Called for its effect on the flag: writing the text alone, for instance for a copy, does not
  // count as saving.
  SectionText(G, {gsColor, gsOpacity});
  EXPECT_TRUE(G.GetModified());
  SectionText(G, {gsColor, gsOpacity, gsSavingToFile});
  EXPECT_FALSE(G.GetModified());
}

TEST(GradientTextTest, BadInputIsAnInvalidParameterSetAndKeepsWhatWasRead) {
  // The groups are: a value before any index, an item that belongs to the other section, a value
  // that is no number, linked lists with different node counts in either direction, and a text
  // without a gradient or opacity section.
  const char* const Cases[] = {
      "gradient:\r\n  color=1",
      "gradient:\r\n  selected=yes index=1",
      "opacity:\r\n  opacity=1",
      "gradient:\r\n  index=5 color=1 opacity=3",
      "gradient:\r\n  index=5 alpha=3",
      "opacity:\r\n  index=5 color=3",
      "gradient:\r\n  index=5 color=red",
      "gradient:\r\n  index=five",
      "gradient:\r\n  linked=yes index=1 color=1 index=2 color=2\r\nopacity:\r\n  index=1 opacity=3",
      "gradient:\r\n  linked=yes index=1 color=1\r\nopacity:\r\n  index=1 opacity=3 index=2",
      "layer:\r\n  index=1",
      "",
  };
  for (const char* Text : Cases) {
    TGradient G(nullptr);
    TGradientListener L(G);
    try {
      ReadText(G, Text);
      ADD_FAILURE() << "no error for " << Text;
    } catch (const EInvalidParFile& E) {
      EXPECT_NE(std::string(E.GetMessage()).find("position ("), std::string::npos) << Text;
    }
    // The reader opens an update before it fails. The count must be back at 0 after the exception,
    // or later changes would wait for an EndUpdate that never comes.
    EXPECT_EQ(G.GetUpdateCount(), 0) << Text;
  }
  // What was read stays.
  TGradient G(nullptr);
  EXPECT_THROW(ReadText(G, "gradient:\r\n  title=\"Kept\" index=5 color=1 index=6 color=bad"), EInvalidParFile);
  EXPECT_EQ(G.GetTitle(), "Kept");
  EXPECT_EQ(G.GetColorItems()->GetNode(0)->GetPosition(), 5);
  EXPECT_EQ(G.GetColorItems()->GetNode(0)->GetColor(), 0xFF000001u);
}

}  // namespace
