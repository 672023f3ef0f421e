/*
 * Tests a document that records its changes in an undo history and keeps its title, modified flag
 * and images in step with its files. The PersistentFractal fixture makes small documents on fake
 * engines, and Calculate paints a layer from a seed so that pictures can be told apart by their
 * pixels. A step of the history has a text, compared with what PersistentTextOf writes for the
 * document, and data streams, from which undo brings images back. Layers are fetched again after
 * an undo, since it may have rebuilt them. The last tests check which formulas are embedded into a
 * saved set.
 */
#include "fractal/FracPersistent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "fractal/FracParameters.h"
#include "tests/fractal/FracFilesTestSupport.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Gives the text a step's GetText is measured against. Finish has to come before the text is
// taken.
std::string PersistentTextOf(TCustomFractal& Fractal) {
  TParWriter Writer;
  Fractal.WritePar(Writer, {fsSaveUIState});
  Writer.Finish();
  return Writer.GetText();
}

class PersistentFractal : public testing::Test {
protected:
  // Stops the layers after the change of size, so that no calculation runs into the test's
  // painting. The change can add a step, so the tests start from the count they find and do not
  // assume one step.
  std::unique_ptr<TPersistentFractal> NewDocument() {
    auto Fractal = MakePersistentFractal();
    Fractal->ChangeImageSize(12, 8);
    Fractal->StopLayers();
    return Fractal;
  }
  // A calculated image: the layer reports a finished calculation.
  void Calculate(TLayer& Layer, int32_t Seed) {
    // The calculation is stopped first, so nothing else writes to the image while it is painted.
    // Equal seeds at equal sizes give equal pixels.
    Layer.StopCalculation();
    Paint(Layer.GetImage(), Seed);
    Layer.SetImageModified(true);
  }

  // Members go in reverse order, so the engines are removed before the folder. A test's document
  // is a local variable and is gone before both.
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
};

TEST_F(PersistentFractal, ANewDocumentHasOneStepWithOneStream) {
  auto Fractal = MakePersistentFractal();
  THistoryList& History = *Fractal->GetHistory();
  ASSERT_EQ(History.GetCount(), 1);
  EXPECT_EQ(History.GetCurrent().GetCaption(), "");
  EXPECT_EQ(History.GetCurrent().GetData()->GetCount(), 1);
  EXPECT_EQ(History.GetCurrent().GetText(), PersistentTextOf(*Fractal));
  // Compares addresses: the document must point at the history's own step, not at an equal copy.
  EXPECT_EQ(Fractal->GetCurrentStep(), &History.GetCurrent());
  EXPECT_EQ(History.GetCapacity(), 250);
  EXPECT_FALSE(Fractal->GetStepOpen());
}

TEST_F(PersistentFractal, UpdatesAmendTheStepAndDropTheRedoSteps) {
  auto Fractal = NewDocument();
  THistoryList& History = *Fractal->GetHistory();
  const int32_t Steps = History.GetCount();
  // Two changes of the title leave the count alone: the current step is rewritten in place, and
  // its text must follow.
  Fractal->SetTitle("First");
  Fractal->SetTitle("Second");
  EXPECT_EQ(History.GetCount(), Steps);
  EXPECT_EQ(History.GetCurrent().GetText(), PersistentTextOf(*Fractal));

  Fractal->NewLayer("Added");
  ASSERT_GT(History.GetCount(), Steps);
  EXPECT_EQ(History.GetCurrent().GetCaption(), "New Layer");
  EXPECT_EQ(History.GetCurrent().GetText(), PersistentTextOf(*Fractal));
  // The second layer brings a second stream.
  EXPECT_EQ(History.GetCurrent().GetData()->GetCount(), 2);
  History.Undo();
  EXPECT_EQ(Fractal->GetItems().GetCount(), 1);
  EXPECT_TRUE(History.CanRedo());
  // The count that is left once the steps after the current one are dropped: with the current
  // index 0, one step remains.
  const int32_t Kept = History.GetCurrentIndex() + 1;
  // Amending a step that has steps after it makes those invalid, so redo must be gone.
  Fractal->SetTitle("Third");
  EXPECT_FALSE(History.CanRedo());
  EXPECT_EQ(History.GetCount(), Kept);
  EXPECT_EQ(History.GetCurrent().GetText(), PersistentTextOf(*Fractal));
}

// A deleted layer comes back with its image on undo, without being
// calculated again.
TEST_F(PersistentFractal, UndoingADeletionBringsTheImageBack) {
  auto Fractal = NewDocument();
  TLayer* Added = Fractal->NewLayer("Doomed");
  Fractal->StopLayers();
  Calculate(*Added, 3);
  Fractal->StoreAllLayerUndoData();
  // The pixels are copied now, because Added must not be used once the layer has been deleted.
  const std::string Pixels = PixelsOf(Added->GetImage());
  Fractal->SaveUndoState(fhAdd, "Calculated");

  // New layers go in on top, so index 0 is "Doomed" and the background is 1.
  Fractal->SetActiveLayer(0);
  Fractal->DeleteSelected();
  ASSERT_EQ(Fractal->GetItems().GetCount(), 1);
  Fractal->GetHistory()->Undo();
  ASSERT_EQ(Fractal->GetItems().GetCount(), 2);
  TLayer* Back = LayersOf(*Fractal)[0];
  EXPECT_EQ(Back->GetCaption(), "Doomed");
  EXPECT_EQ(PixelsOf(Back->GetImage()), Pixels);
  EXPECT_NE(Back->GetRecalculateState(), lrRecalculating);
  // Undo must leave neither its restoring state nor an open update behind.
  EXPECT_FALSE(Fractal->IsRestoringUndo());
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);
}

// A step whose stream was never written makes its layer calculate; a
// written one shows its image at once.
TEST_F(PersistentFractal, AnUnwrittenStreamMakesTheLayerRecalculate) {
  for (const bool Unwritten : {false, true}) {
    SCOPED_TRACE(Unwritten ? "unwritten" : "written");
    auto Fractal = NewDocument();
    Calculate(*LayersOf(*Fractal)[0], 4);
    Fractal->NewLayer("Second");
    Fractal->StopLayers();
    THistoryList& History = *Fractal->GetHistory();
    // NewLayer moved on to the next step, so the painted image belongs to the step before it. That
    // step knew one layer only, hence stream 0.
    THistoryDataStream& Stream = History.GetItem(History.GetCurrentIndex() - 1).GetData()->GetStream(0);
    // Makes the stream count as never written; the round without this line is the control.
    if (Unwritten) Stream.Reset();
    History.Undo();
    TLayer* Background = LayersOf(*Fractal)[0];
    // Looked up after the undo, for the layer that is in the document now.
    TFakeCalculateEngine& Engine = Engines.EngineOf(*Background);
    // A shown image goes on from its resume record; a layer without one is
    // calculated from scratch, which resets the engine's resume state.
    EXPECT_EQ(Engine.Loaded == Engine.Record, !Unwritten);
    if (Unwritten) {
      // Either sign will do, since the layer may still be waiting for its calculation or may
      // already have started it.
      EXPECT_TRUE(Background->GetRecalculateState() == lrRecalculating || Engine.Resets > 0);
    }
    EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  }
}

// Moving an item moves its stream with it: undo and redo keep each image
// with its layer.
TEST_F(PersistentFractal, StreamsFollowMovedItems) {
  auto Fractal = NewDocument();
  TLayer* Top = Fractal->NewLayer("Top");
  Fractal->StopLayers();
  // Different seeds for the two layers: a stream that stayed with the position instead of the
  // layer would show the wrong pixels.
  Calculate(*Top, 1);
  Calculate(*LayersOf(*Fractal)[1], 2);
  Fractal->StoreAllLayerUndoData();
  Fractal->SaveUndoState(fhAdd, "Calculated");
  const std::string TopPixels = PixelsOf(Top->GetImage());
  Fractal->BeginUpdate();
  // Takes "Top" from index 0 to 1, below the background; the update around it makes this one step.
  Fractal->GetLayers().Move(0, 1);
  Fractal->EndUpdate("Move");
  Fractal->StopLayers();
  ASSERT_EQ(LayersOf(*Fractal)[1]->GetCaption(), "Top");
  // Still two streams: moving neither adds nor loses one.
  EXPECT_EQ(Fractal->GetHistory()->GetCurrent().GetData()->GetCount(), 2);
  Fractal->GetHistory()->Undo();
  ASSERT_EQ(LayersOf(*Fractal)[0]->GetCaption(), "Top");
  EXPECT_EQ(PixelsOf(LayersOf(*Fractal)[0]->GetImage()), TopPixels);
  Fractal->GetHistory()->Redo();
  ASSERT_EQ(LayersOf(*Fractal)[1]->GetCaption(), "Top");
  EXPECT_EQ(PixelsOf(LayersOf(*Fractal)[1]->GetImage()), TopPixels);
}

// The display's animation of the view keeps every layer's image for the
// step it opens.
TEST_F(PersistentFractal, AnimatingTheViewStoresTheLayerImages) {
  auto Fractal = NewDocument();
  TLayer* Layer = LayersOf(*Fractal)[0];
  Calculate(*Layer, 6);
  const int32_t Steps = Fractal->GetHistory()->GetCount();
  TAnimatedCorners Corners(1.5);
  Corners.Scale(0.5);
  Fractal->GetUpdateManager()->AnimateTo(Corners, false);
  EXPECT_TRUE(Fractal->GetStepOpen());
  EXPECT_EQ(Fractal->GetHistory()->GetCount(), Steps + 1);
  EXPECT_TRUE(Layer->GetUndoDataStored());
  // Steps was the count before the animation, so Steps - 1 is the step that was current then: with
  // one step, item 0 is the old one and item 1 the new one. The image must be in the old step.
  EXPECT_TRUE(Fractal->GetHistory()->GetItem(Steps - 1).GetData()->GetStream(0).GetWritten());
}

TEST_F(PersistentFractal, ClearingTheHistoryKeepsOneStepAndCountsAsAChange) {
  auto Fractal = NewDocument();
  Fractal->NewLayer("A");
  Fractal->NewLayer("B");
  // Cleared first, so that a set flag afterwards can only come from ClearHistory.
  Fractal->SetModified(false);
  Fractal->ClearHistory();
  EXPECT_EQ(Fractal->GetHistory()->GetCount(), 1);
  EXPECT_TRUE(Fractal->GetModified());
  EXPECT_FALSE(Fractal->GetStepOpen());
}

// The image that follows a full-screen window and comes back: its two
// steps go again without restoring anything, the document keeps its modified
// flag as before, and a later change and its undo work from the step before.
TEST_F(PersistentFractal, ForgottenStepsLeaveTheStepBeforeCurrentWithItsImage) {
  for (const bool Modified : {false, true}) {
    SCOPED_TRACE(Modified ? "modified before" : "unmodified before");
    auto Fractal = NewDocument();
    TLayer* Layer = LayersOf(*Fractal)[0];
    Calculate(*Layer, 5);
    const std::string Pixels = PixelsOf(Layer->GetImage());
    THistoryList& History = *Fractal->GetHistory();
    Fractal->SetModified(Modified);
    // The index to return to. Layer stays in use after the steps are forgotten, as nothing is
    // restored then; after the real undo the layer is fetched again.
    const int32_t Before = History.GetCurrentIndex();
    const std::string Text = History.GetCurrent().GetText();

    // Each change of size makes a step, Before + 1 and Before + 2. The second goes back to 12 by
    // 8, the size NewDocument set.
    Fractal->ChangeImageSize(30, 20);
    Fractal->StopLayers();
    Fractal->ChangeImageSize(12, 8);
    Fractal->StopLayers();
    ASSERT_EQ(History.GetCurrentIndex(), Before + 2);
    ASSERT_TRUE(Fractal->GetModified());
    // The second argument is the modified flag to leave behind; the size changes have set it in
    // both rounds.
    Fractal->ForgetStepsAfter(Before, Modified);
    EXPECT_EQ(History.GetCurrentIndex(), Before);
    // The step at index Before is now the last one, so the count is one more than the index.
    EXPECT_EQ(History.GetCount(), Before + 1);
    EXPECT_FALSE(History.CanRedo());
    EXPECT_EQ(Fractal->GetModified(), Modified);
    EXPECT_EQ(History.GetCurrent().GetText(), Text);
    EXPECT_EQ(Fractal->GetCurrentStep(), &History.GetCurrent());
    // The test itself went back to 12 above, and forgetting the steps must not change the size.
    EXPECT_EQ(Fractal->GetImageWidth(), 12);

    // A real change makes a step after it; its undo comes back to the
    // image of the step before, as it was, at its size.
    Calculate(*Layer, 5);
    Fractal->NewLayer("Added");
    Fractal->StopLayers();
    EXPECT_EQ(History.GetCurrentIndex(), Before + 1);
    History.Undo();
    ASSERT_EQ(Fractal->GetItems().GetCount(), 1);
    EXPECT_EQ(Fractal->GetImageWidth(), 12);
    // The layer was painted with seed 5 both times and at the same size, so the pixels taken at
    // the start are still the expected ones.
    EXPECT_EQ(PixelsOf(LayersOf(*Fractal)[0]->GetImage()), Pixels);
    EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  }
}

TEST_F(PersistentFractal, FilesSetTheTitleAndTheModifiedFlag) {
  const std::string Path = Home.Folder + "/My Fractal.kxr";
  auto Fractal = NewDocument();
  Calculate(*LayersOf(*Fractal)[0], 5);
  Fractal->SetTitle("Unsaved");
  EXPECT_TRUE(Fractal->GetModified());
  Fractal->SaveToFile(Path);
  // The title is the file name without folder and extension, and it replaces "Unsaved".
  EXPECT_EQ(Fractal->GetTitle(), "My Fractal");
  EXPECT_FALSE(Fractal->GetModified());

  auto Other = NewDocument();
  // Another seed than the saved document's, so the load visibly changes the image.
  Calculate(*LayersOf(*Other)[0], 9);
  const std::string Before = PixelsOf(LayersOf(*Other)[0]->GetImage());
  const int32_t Steps = Other->GetHistory()->GetCount();
  // Leaves the document with another title and a change, so that both must be replaced by the
  // load.
  Other->SetTitle("Other");
  Other->LoadFromFile(Path);
  EXPECT_EQ(Other->GetTitle(), "My Fractal");
  EXPECT_FALSE(Other->GetModified());
  EXPECT_EQ(PixelsOf(LayersOf(*Other)[0]->GetImage()), PixelsOf(LayersOf(*Fractal)[0]->GetImage()));
  // The images before the load went into the history: undo shows them.
  EXPECT_GT(Other->GetHistory()->GetCount(), Steps);
  Other->GetHistory()->Undo();
  EXPECT_EQ(PixelsOf(LayersOf(*Other)[0]->GetImage()), Before);

  // A failed load leaves title and flag alone.
  std::ofstream(Home.Folder + "/bad.kxr", std::ios::binary) << "not a fractal file at all, no header";
  // Both get known values first. "Kept" is not the name of the file, so a title set before the
  // failure would show.
  Other->SetTitle("Kept");
  Other->SetModified(false);
  EXPECT_THROW(Other->LoadFromFile(Home.Folder + "/bad.kxr"), Exception);
  EXPECT_EQ(Other->GetTitle(), "Kept");
  EXPECT_FALSE(Other->GetModified());
}

// Destroying a document whose history holds layer images and whose tree
// holds several layers and a group frees everything exactly once.
TEST_F(PersistentFractal, DestroyingADocumentWithHistoryIsClean) {
  auto Fractal = NewDocument();
  TLayerGroup* Group = Fractal->NewGroup("Group");
  // The new layer is built outside the tree and then handed to the group, which takes ownership;
  // Added keeps its address because Inner is empty after the move.
  Fractal->BeginUpdate();
  std::unique_ptr<TLayer> Inner = Fractal->NewLayerItem();
  TLayer* Added = Inner.get();
  Group->GetItems().Insert(0, std::move(Inner));
  // The layer's own update ends only once it sits in the group, and still inside the document's
  // update, which closes last with the caption "Inner".
  Added->EndUpdate(std::string());
  Fractal->EndUpdate("Inner");
  Fractal->StopLayers();
  for (TLayer* Layer : LayersOf(*Fractal)) Calculate(*Layer, 1);
  Fractal->StoreAllLayerUndoData();
  Fractal->SaveUndoState(fhAdd, "Images");
  Fractal->NewLayer("Top");
  // Leaves a step to redo, so the history holds steps on both sides of the current one when it is
  // destroyed.
  Fractal->GetHistory()->Undo();
  // No check follows: a double release would show as a crash, and a leak only under a memory
  // checker.
  Fractal.reset();
}

TEST(EmbeddedParEntries, StandardFilesAreNeverEmbedded) {
  TEntryWriter Target;
  TEmbeddedParEntryWriter Writer(&Target, ecUncompressed);
  const struct {
    const char* File;
    const char* Entry;
    bool Included;
  } Cases[] = {
      {"/f/Standard.kxm", "Mandel", false}, {"/f/sub/STANDARD.kcl", "Basic", false},
      {"standard", "X", false},             {"/f/Standards.kxm", "Mandel", true},
      {"/f/Mine.kxm", "Mandel", true},      {"/f/Mine.kxm", "", false},
      {"", "Mandel", false},
  };
  // The file name without folder and extension decides, whatever its letter case:
  // "/f/sub/STANDARD.kcl" and a bare "standard" stay out, while "Standards.kxm" goes in. An empty
  // file or entry name stays out too.
  for (const auto& C : Cases) EXPECT_EQ(Writer.IncludeEntry(C.File, C.Entry), C.Included) << C.File;
  std::string Key;
  Writer.MakeEntryKey(Key, "My Lib.klb", "Circle", ekClass);
  EXPECT_EQ(Key, "My_Lib.klb:class:Circle");
}

class PersistentFormulas : public TSlotFixture {
protected:
  PersistentFormulas() : TSlotFixture("com.korvexalinth.fracpersistent.1/") {}
  TFakeEngineInstaller Engines;
};

// The formulas of the standard files stay out of a saved set, whatever the
// folder and letter case; the others go in once each under their keys.
TEST_F(PersistentFormulas, SavedFormulasLeaveTheStandardFilesOut) {
  const std::string Body = "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n";
  std::filesystem::create_directories(Folder + "sub");
  const std::string Standard = Write("sub/STANDARD.kxm", MakeEntryHeader("Main", "", ekEntry) + Body + "}\r\n");
  const std::string Mine = Write("Mine One.kxm", MakeEntryHeader("Main", "", ekEntry) + Body + "}\r\n");
  auto Fractal = MakePersistentFractal();
  TLayer* Second = Fractal->NewLayer("Second");
  Fractal->StopLayers();
  // Index 1 is the background, as "Second" was added on top of it.
  LayersOf(*Fractal)[1]->GetFormula()->SelectFormula(Standard, "Main");
  Second->GetFormula()->SelectFormula(Mine, "Main");
  // Rules out that the key is missing below because the formula never loaded.
  ASSERT_FALSE(Second->GetFormula()->GetHasError()) << Second->GetFormula()->GetErrorDescription();

  TEntryWriter Set;
  Fractal->SaveFormulas(&Set, ecUncompressed);
  std::vector<std::string> Keys;
  for (int32_t I = 0; I < Set.GetCount(); ++I) Keys.push_back(Set.GetEntry(I)->GetName());
  // Comparing the whole list shows both that the standard formula left nothing and that the other
  // went in once.
  EXPECT_EQ(Keys, std::vector<std::string>{MakeEmbeddedEntryKey(Mine, "Main", false)});

  // Now both layers use the standard file, so the set must stay empty.
  Second->GetFormula()->SelectFormula(Standard, "Main");
  TEntryWriter None;
  Fractal->SaveFormulas(&None, ecUncompressed);
  EXPECT_EQ(None.GetCount(), 0);
}

}  // namespace
