// The document's construction, update protocol, calculation bookkeeping,
// image size and display.
#include "fractal/FracMain.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FracLayerTestSupport.h"
#include "FracMainTestSupport.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "general/GenValues.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

using TSteps = std::vector<TRecordedStep>;
using TStrings = std::vector<std::string>;

// A document of three layers, top first: "C", "B", "Background"; C active.
class FracMainFixture : public ::testing::Test {
protected:
  // Builds the state that the tests below start from. NewLayer puts its layer on top and makes it
  // active, so "B" and then "C" end up above "Background", and index 0 is "C".
  void SetUp() override {
    Fractal = MakeFractal<TRecordingFractal>();
    Fractal->NewLayer("B");
    Fractal->NewLayer("C");
    // TakeSteps hands out the recorded undo steps and empties the record, so the steps of building
    // the three layers don't show up in a test's own comparison.
    Fractal->TakeSteps();
    Top = Fractal->GetItems().GetItem(0);
    Middle = Fractal->GetItems().GetItem(1);
    Bottom = Fractal->GetItems().GetItem(2);
  }

  // Declared before the document so that it is constructed earlier and destroyed later; the same
  // holds for the engine installer. The document can rely on both for its whole life.
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  std::unique_ptr<TRecordingFractal> Fractal;
  // The three item pointers do not own anything. They belong to the document's list and dangle
  // once Fractal is replaced, which is why SetUp fetches them again.
  TLayerItem* Top = nullptr;
  TLayerItem* Middle = nullptr;
  TLayerItem* Bottom = nullptr;
};

// Counts the re-plans the document asks for.
class TMainCountingPolicyManager : public ICalculatePolicyManager {
public:
  void PolicyChanged() override { ++Count; }
  int32_t Count = 0;
};

}  // namespace

TEST(FracMainTest, NewDocumentHoldsOneBackgroundLayerAndItsDefaults) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TRecordingFractal>();
  EXPECT_EQ(DescribeItems(*Fractal), "Background*!");
  EXPECT_EQ(Fractal->CountLayers(), 1);
  EXPECT_NE(Fractal->GetActiveLayer(), nullptr);
  EXPECT_EQ(Fractal->GetResolution()->GetText(), "300");
  EXPECT_EQ(Fractal->GetGamma()->GetText(), "2.2");
  EXPECT_FALSE(Fractal->GetAntiAliasing());
  EXPECT_EQ(Fractal->GetAntiAliasingFactor(), 1);
  EXPECT_EQ(Fractal->GetConcurrency(), ccSingleThreaded);
  EXPECT_EQ(Fractal->GetCalculationPurpose(), cpNormal);
  EXPECT_EQ(Fractal->GetCreditCount(), 1);
  EXPECT_FALSE(Fractal->IsUpdating());
  EXPECT_FALSE(Fractal->IsCalculating());
  ExpectConsistentTree(*Fractal);

  auto Render = MakeFractal<TRecordingFractal>(cpRender);
  EXPECT_EQ(Render->GetCalculationPurpose(), cpRender);
  // The purpose given to the document has to reach the layer that construction makes. The cast
  // relies on the first item of a new document being a layer, not a group.
  EXPECT_EQ(static_cast<TLayer*>(Render->GetItems().GetItem(0))->GetCalculationPurpose(), cpRender);
}

namespace {

// Logs the virtual operations that construction and destruction run.
class TLoggingFractal : public TFractal {
public:
  // The log is held by reference and written during destruction too, so the caller's vector must
  // outlive the document.
  explicit TLoggingFractal(TStrings& Log) : TFractal(cpNormal), FLog(Log) {}
  // Finalize has to run in this destructor: once control reaches the base destructor, virtual
  // calls no longer arrive at the overrides of this class and DestroyDisplay would not be logged.
  ~TLoggingFractal() override { Finalize(); }

  void CreateDisplay() override {
    FLog.push_back("CreateDisplay");
    TFractal::CreateDisplay();
  }
  void SetupLayerItem(TLayerItem* Item) override {
    // Whether the update manager exists tells if the display was created before the first layer
    // was set up. Construction must give the "with display" form.
    FLog.push_back(GetUpdateManager() != nullptr ? "SetupLayerItem with display" : "SetupLayerItem");
    TFractal::SetupLayerItem(Item);
  }
  void DestroyDisplay() override {
    // IsUpdating is read before the base call, so the entry describes the state in which the
    // teardown begins.
    FLog.push_back(std::string("DestroyDisplay") + (IsUpdating() ? " inside an update" : ""));
    TFractal::DestroyDisplay();
  }
  // Does not call the base method; the entry in the log is the whole effect, and an empty caption
  // leaves a trailing blank in it.
  void SaveUndoState(TFractalHistoryMode /*Mode*/, const std::string& Caption) override {
    FLog.push_back("SaveUndoState " + Caption);
  }

private:
  TStrings& FLog;
};

}  // namespace

TEST(FracMainTest, ConstructionAndDestructionReachTheOverridesOfTheMostDerivedClass) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  TStrings Log;
  // None of these entries could come from the base constructor, where virtual calls stay in the
  // base class. They prove that the setup runs after the object is complete.
  auto Fractal = MakeFractal<TLoggingFractal>(Log);
  // The first layer is a step; the defaults amend it.
  EXPECT_EQ(Log, (TStrings{"CreateDisplay", "SetupLayerItem with display", "SaveUndoState New Layer", "SaveUndoState "}));
  Log.clear();
  Fractal->SetTitle("Title");
  EXPECT_EQ(Log, (TStrings{"SaveUndoState "}));
  Log.clear();
  // Destroys the document while Log still lives. The single expected entry also shows that closing
  // the surrounding update saves no undo step.
  Fractal.reset();
  EXPECT_EQ(Log, (TStrings{"DestroyDisplay inside an update"}));
}

// The protocol's cases, each on a fresh three-layer document: the undo
// steps recorded, in order.
TEST_F(FracMainFixture, UpdateProtocolRecordsTheExpectedUndoSteps) {
  // Run receives the document, the top layer "C" as A and the middle layer "B" as B. Steps is the
  // complete expected list, so an additional step fails a case as well as a lacking one.
  struct TCase {
    const char* Name;
    std::function<void(TRecordingFractal&, TLayerItem*, TLayerItem*)> Run;
    TSteps Steps;
  };
  // These are static so that the lambdas can use them without a capture. The two ids stand for two
  // different properties of a layer; equality of ids is what makes a change a repetition.
  static const int32_t SameValue = NewChangeId();
  static const int32_t OtherValue = NewChangeId();
  // The tags serve as change sources by their addresses; their contents play no part.
  static int32_t Tag = 0;
  static int32_t OtherTag = 0;
  const std::vector<TCase> Cases = {
      {"the outermost non-empty caption wins",
       [](auto& F, auto* A, auto*) {
         // The inner change brings "Layer Opacity", but the caption passed to the outermost
         // EndUpdate replaces it. The mode still comes from the inner change, hence fhAdd.
         F.BeginUpdate();
         A->RecordValueChange(SameValue, "Layer Opacity");
         F.EndUpdate("Image Size");
       },
       {{fhAdd, "Image Size"}}},
      {"two added changes keep the caption of the first",
       [](auto& F, auto*, auto*) {
         F.BeginUpdate();
         F.Changed(fhAdd, "First");
         F.Changed(fhAdd, "Second");
         F.EndUpdate();
       },
       {{fhAdd, "First"}}},
      {"an added change after an amending one brings its caption",
       [](auto& F, auto*, auto*) {
         // fhAdd outranks fhUpdate. When the second change raises the mode of the pending step,
         // its caption comes along, whereas between two fhAdd changes the earlier caption stays.
         F.BeginUpdate();
         F.Changed(fhUpdate, "First");
         F.Changed(fhAdd, "Second");
         F.EndUpdate();
       },
       {{fhAdd, "Second"}}},
      {"a caption change amends", [](auto&, auto* A, auto*) { A->SetCaption("Renamed"); }, {{fhUpdate, ""}}},
      {"a visibility change amends", [](auto&, auto* A, auto*) { A->SetVisible(false); }, {{fhUpdate, ""}}},
      {"a selection change amends", [](auto&, auto*, auto* B) { B->SetSelected(true); }, {{fhUpdate, ""}}},
      {"the same value of one layer twice amends",
       [](auto&, auto* A, auto*) {
         // The first call adds a step. The second has the same layer and the same id with nothing
         // in between, so it amends that step instead of adding another.
         A->RecordValueChange(SameValue, "Opacity");
         A->RecordValueChange(SameValue, "Opacity");
       },
       {{fhAdd, "Opacity"}, {fhUpdate, "Opacity"}}},
      {"the same value on another layer adds",
       [](auto&, auto* A, auto* B) {
         // The third change repeats B's own value, yet it adds, because A's change came between. A
         // repetition counts only against the latest change of the document.
         B->RecordValueChange(SameValue, "Opacity");
         A->RecordValueChange(SameValue, "Opacity");
         B->RecordValueChange(SameValue, "Opacity");
       },
       {{fhAdd, "Opacity"}, {fhAdd, "Opacity"}, {fhAdd, "Opacity"}}},
      {"another value of the same layer adds",
       [](auto&, auto* A, auto*) {
         A->RecordValueChange(SameValue, "Opacity");
         A->RecordValueChange(OtherValue, "Merge Mode");
       },
       {{fhAdd, "Opacity"}, {fhAdd, "Merge Mode"}}},
      {"a controller change is not the item's own last change",
       [](auto&, auto* A, auto*) {
         // The first call carries the controller flag and so is not remembered as the item's own
         // last change. The second call, though marked as repeated, therefore finds nothing to
         // amend and adds.
         A->OnChange(A, LayerChangeNew | LayerChangeController, "Key");
         A->OnChange(A, LayerChangeRepeated, "Key");
       },
       {{fhAdd, "Key"}, {fhAdd, "Key"}}},
      {"an undo group adds once and amends afterwards",
       [](auto& F, auto*, auto*) {
         // The group's first change adds and later ones amend. The nested group does not start
         // over: its change amends the outer group's step, and adding resumes when the outer group
         // has ended.
         F.BeginUndoGroup();
         F.Changed(fhAdd, "Drag");
         F.Changed(fhAdd, "Drag");
         F.BeginUndoGroup();
         F.Changed(fhAdd, "Drag");
         F.EndUndoGroup();
         F.EndUndoGroup();
         F.Changed(fhAdd, "After");
       },
       {{fhAdd, "Drag"}, {fhUpdate, "Drag"}, {fhUpdate, "Drag"}, {fhAdd, "After"}}},
      {"changes of the same source amend",
       [](auto& F, auto*, auto*) {
         // A source is set anew before each change that should have one, since it applies to a
         // single change. "No Source" follows "Zoom" without a source and adds a step.
         F.SetChangeSource(&Tag);
         F.Changed(fhAdd, "Pan");
         F.SetChangeSource(&Tag);
         F.Changed(fhAdd, "Pan");
         F.SetChangeSource(&OtherTag);
         F.Changed(fhAdd, "Zoom");
         F.Changed(fhAdd, "No Source");
       },
       {{fhAdd, "Pan"}, {fhUpdate, "Pan"}, {fhAdd, "Zoom"}, {fhAdd, "No Source"}}},
      {"the current image size records nothing",
       [](auto& F, auto*, auto*) { F.ChangeImageSize(F.GetImageWidth(), F.GetImageHeight()); },
       {}},
      {"a change without history records nothing", [](auto& F, auto*, auto*) { F.Changed(fhNothing, "Display"); }, {}},
      {"a caption without a change does not wait for the next change",
       [](auto& F, auto*, auto*) {
         // The update closes with a caption but without a change, so the caption is dropped. If it
         // were kept, the title's amending step would carry "Reset Location" instead of an empty
         // text.
         F.BeginUpdate();
         F.EndUpdate("Reset Location");
         F.SetTitle("Title");
       },
       {{fhUpdate, ""}}},
      {"equal texts are no change",
       [](auto& F, auto*, auto*) {
         F.SetTitle(F.GetTitle());
         F.SetComments(F.GetComments());
       },
       {}},
      {"frame changes fold into one step",
       [](auto& F, auto*, auto*) {
         // The frame count is set first so that frames 2 and 3 exist. Going to frame 2 adds "Frame
         // Change", and going on to frame 3 amends it.
         F.GetAnimationController().SetFrameCount(10);
         F.GetAnimationController().SetCurrentFrame(2);
         F.GetAnimationController().SetCurrentFrame(3);
       },
       {{fhAdd, "Frames"}, {fhAdd, "Frame Change"}, {fhUpdate, "Frame Change"}}},
      {"a frame change after a layer change adds",
       [](auto& F, auto* A, auto*) {
         // The opacity change between the two frame changes breaks the folding: frame 3 gets a
         // step of its own, so undo can return to the state right after the opacity change.
         F.GetAnimationController().SetFrameCount(10);
         F.GetAnimationController().SetCurrentFrame(2);
         A->RecordValueChange(SameValue, "Opacity");
         F.GetAnimationController().SetCurrentFrame(3);
       },
       {{fhAdd, "Frames"}, {fhAdd, "Frame Change"}, {fhAdd, "Opacity"}, {fhAdd, "Frame Change"}}},
      {"a controller bracket without change records nothing",
       [](auto& F, auto*, auto*) {
         F.GetAnimationController().BeginUpdate();
         F.GetAnimationController().EndUpdate("Nothing");
       },
       {}},
      {"a controller bracket holds the document's update",
       [](auto& F, auto* A, auto*) {
         // The controller's bracket opens an update on the document, which passes it on to the
         // items, so both counts are 1. The frame count and the opacity change then fold into one
         // step, named by the first since the closing caption is empty.
         F.GetAnimationController().BeginUpdate();
         EXPECT_EQ(F.GetUpdateCount(), 1);
         EXPECT_EQ(A->GetUpdateCount(), 1);
         F.GetAnimationController().SetFrameCount(5);
         A->RecordValueChange(SameValue, "Opacity");
         F.GetAnimationController().EndUpdate("");
       },
       {{fhAdd, "Frames"}}},
      {"a resolution or gamma change amends",
       [](auto& F, auto*, auto*) {
         // The two amendments remain two entries because no update surrounds them; each SetText is
         // processed by itself.
         F.GetResolution()->SetText("72");
         F.GetGamma()->SetText("1");
       },
       {{fhUpdate, ""}, {fhUpdate, ""}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The fixture's TearDown is the empty default, and SetUp replaces the document and its item
    // pointers. No case sees the last change, source or group of the case before it.
    TearDown();
    SetUp();
    Case.Run(*Fractal, Top, Middle);
    EXPECT_EQ(Fractal->TakeSteps(), Case.Steps);
    // A case that left an update open or a change unprocessed would show here. These checks don't
    // abort, so the remaining cases still run.
    EXPECT_FALSE(Fractal->IsUpdating());
    EXPECT_FALSE(Fractal->GetChangePending());
    ExpectConsistentTree(*Fractal);
  }
}

TEST_F(FracMainFixture, AControllerUpdateAmendsTheStep) {
  Fractal->GetAnimationController().SetAnimate(true);
  const TSteps Steps = Fractal->TakeSteps();
  // Asserted, not just expected, because indexing an empty vector on the next line would be
  // undefined.
  ASSERT_EQ(Steps.size(), 1u);
  EXPECT_EQ(Steps[0].Mode, fhUpdate);
}

TEST_F(FracMainFixture, AnItemThatWantsItsImageKeptStoresItBeforeTheStep) {
  // The keep-image flag makes the document store the layer's data along with the step. The entry
  // holds the step's mode and the layer's caption, here fhAdd and "C".
  Top->OnChange(Top, LayerChangeNew | LayerChangeKeepImage, "Crop");
  EXPECT_EQ(Fractal->LayerData, (TSteps{{fhAdd, "C"}}));
  // Inside an undo group whose step exists the image goes into that step.
  Fractal->BeginUndoGroup();
  // Creates the group's step. From here on even a change flagged as new amends, so the images of
  // "C" and "B" are both stored with fhUpdate, while the first entry from before the group stays
  // in LayerData.
  Fractal->Changed(fhAdd, "Drag");
  Top->OnChange(Top, LayerChangeNew | LayerChangeKeepImage, "Crop");
  Middle->OnChange(Middle, LayerChangeKeepImage, "Crop");
  Fractal->EndUndoGroup();
  EXPECT_EQ(Fractal->LayerData, (TSteps{{fhAdd, "C"}, {fhUpdate, "C"}, {fhUpdate, "B"}}));
  EXPECT_EQ(Fractal->TakeSteps(), (TSteps{{fhAdd, "Crop"}, {fhAdd, "Drag"}, {fhUpdate, "Crop"}, {fhUpdate, "Crop"}}));
}

TEST_F(FracMainFixture, EveryProcessedChangeSetsThePrioritiesAndReplansOnce) {
  auto Manager = std::make_shared<TMainCountingPolicyManager>();
  Fractal->SetCalculateManager(Manager);
  EXPECT_EQ(Fractal->GetCalculateManager(), Manager);
  int32_t Changes = 0;
  // A notify event binds an object and a member function, which is why this small counter derives
  // from TObject and has to live as long as it is attached.
  struct TCounter : TObject {
    int32_t* Count;
    void Changed(TObject*) { ++*Count; }
  } Counter;
  Counter.Count = &Changes;
  Fractal->OnChange = TNotifyEvent(&Counter, &TCounter::Changed);

  // Three changes of different kinds gather in one update. Neither the plan nor the notification
  // may run before the closing call, and then each runs once, not three times.
  Fractal->BeginUpdate();
  Middle->SetVisible(false);
  Bottom->GetOpacity()->SetValue(0);
  Fractal->SetTitle("Title");
  EXPECT_EQ(Manager->Count, 0);
  Fractal->EndUpdate();
  EXPECT_EQ(Manager->Count, 1);
  EXPECT_EQ(Changes, 1);
  // A priority starts from the list index. Top has index 0 and gets both additions, 49152 in
  // total; the hidden Middle and Bottom with opacity 0 get neither and stay at 1 and 2.
  EXPECT_EQ(static_cast<TLayer*>(Top)->GetCalculationPriority(), 0 + 16384 + 32768);
  EXPECT_EQ(static_cast<TLayer*>(Middle)->GetCalculationPriority(), 1);
  EXPECT_EQ(static_cast<TLayer*>(Bottom)->GetCalculationPriority(), 2);

  // Without a pending change nothing is processed.
  Fractal->BeginUpdate();
  // A caption alone is not a change, so both counters keep their value of 1.
  Fractal->EndUpdate("Nothing");
  EXPECT_EQ(Manager->Count, 1);
  EXPECT_EQ(Changes, 1);
  // Detaches the event because Counter dies at the end of this body, earlier than the fixture's
  // document.
  Fractal->OnChange = nullptr;
}

TEST_F(FracMainFixture, ItemsMadeInsideAnUpdateJoinItsLevel) {
  Fractal->BeginUpdate();
  Fractal->BeginUpdate();
  // The new item belongs to the caller and is not in the list yet. It must take over the open
  // levels when it is made, or later end calls that reach it would not match its count.
  std::unique_ptr<TLayer> Layer = Fractal->NewLayerItem();
  // One update of its own and the document's two.
  EXPECT_EQ(Layer->GetUpdateCount(), 3);
  std::unique_ptr<TLayerGroup> Group = Fractal->NewGroupItem();
  EXPECT_EQ(Group->GetUpdateCount(), 3);
  Fractal->EndUpdate();
  Fractal->EndUpdate();
  // Making items without inserting them is no change of the document, so closing the updates
  // records nothing.
  EXPECT_EQ(Fractal->TakeSteps(), TSteps{});
}

TEST_F(FracMainFixture, LoadListenerRecognisesAndMakesLayersAndGroups) {
  // The names are matched with regard to case: "layer" and "group" give an item owned by the
  // caller, while "Layer" and unknown names give null.
  std::unique_ptr<TLayerItem> Layer = Fractal->CreateItem("layer");
  std::unique_ptr<TLayerItem> Group = Fractal->CreateItem("group");
  ASSERT_NE(dynamic_cast<TLayer*>(Layer.get()), nullptr);
  ASSERT_NE(dynamic_cast<TLayerGroup*>(Group.get()), nullptr);
  EXPECT_EQ(Fractal->CreateItem("gradient"), nullptr);
  EXPECT_EQ(Fractal->CreateItem("Layer"), nullptr);
  EXPECT_TRUE(Fractal->IsItemOfKind("layer", Layer.get()));
  EXPECT_FALSE(Fractal->IsItemOfKind("layer", Group.get()));
  EXPECT_TRUE(Fractal->IsItemOfKind("group", Group.get()));
  EXPECT_FALSE(Fractal->IsItemOfKind("group", Layer.get()));
  EXPECT_FALSE(Fractal->IsItemOfKind("mapping", Layer.get()));
}

TEST_F(FracMainFixture, ValidatorsOfResolutionAndGamma) {
  // The cases try both ends of the inclusive ranges, 1 to 10000 for the resolution and 0.1 to 10
  // for gamma, and values just beyond them.
  struct TCase {
    IFloatValue* Value;
    const char* Text;
    bool Accepted;
  };
  for (const TCase& Case : {TCase{Fractal->GetResolution(), "0.5", false}, TCase{Fractal->GetResolution(), "1", true},
                            TCase{Fractal->GetResolution(), "10000", true},
                            TCase{Fractal->GetResolution(), "10000.001", false},
                            TCase{Fractal->GetGamma(), "11", false}, TCase{Fractal->GetGamma(), "0.1", true},
                            TCase{Fractal->GetGamma(), "0.09", false}, TCase{Fractal->GetGamma(), "10", true},
                            TCase{Fractal->GetGamma(), "abc", false}}) {
    SCOPED_TRACE(Case.Text);
    const std::string Before = Case.Value->GetText();
    EXPECT_EQ(Case.Value->IsValidText(Case.Text), Case.Accepted);
    // A rejected text must leave the value as it was. The cases share one document, so for gamma
    // "0.09" is refused and the text stays "0.1" from the case before, not the default "2.2".
    Case.Value->SetText(Case.Text);
    EXPECT_EQ(Case.Value->GetText(), Case.Accepted ? Case.Text : Before);
  }
}

TEST_F(FracMainFixture, ImageSizeAndAntiAliasingSizeTheLayers) {
  Fractal->ChangeImageSize(640, 480);
  EXPECT_EQ(Fractal->TakeSteps(), (TSteps{{fhAdd, "Image Size"}}));
  for (TLayerItem* Item : {Top, Middle, Bottom}) {
    EXPECT_EQ(Item->GetWidth(), 640);
    EXPECT_EQ(Item->GetHeight(), 480);
  }
  Fractal->SetAntiAliasing(true);
  EXPECT_EQ(Fractal->TakeSteps(), (TSteps{{fhAdd, "Anti-aliasing"}}));
  // The factor multiplies the layers' size, not the image's: 640 by 480 stays the document's size,
  // while the layers become 1280 by 960.
  EXPECT_EQ(Fractal->GetAntiAliasingFactor(), 2);
  EXPECT_EQ(Fractal->GetImageWidth(), 640);
  for (TLayerItem* Item : {Top, Middle, Bottom}) {
    EXPECT_EQ(Item->GetWidth(), 1280);
    EXPECT_EQ(Item->GetHeight(), 960);
  }
  Fractal->SetAntiAliasing(true);
  EXPECT_EQ(Fractal->TakeSteps(), TSteps{});

  // A window position maps the anti-aliased pixel at twice its place.
  TComplexValue Point, Expected;
  // The window point is given in image pixels, so with factor 2 the position 10, 10 must match the
  // layer's pixel 20, 20.
  Fractal->PointToComplex(10, 10, &Point);
  Fractal->GetActiveLayer()->GetMapping()->PixelToPoint(&Expected, 20, 20);
  EXPECT_EQ(Point.GetRealText(), Expected.GetRealText());
  EXPECT_EQ(Point.GetImagText(), Expected.GetImagText());
  // The counter-check: the unscaled pixel 10, 10 must give another real part, otherwise the
  // equality above could hold for a mapping that ignores its arguments.
  Fractal->GetActiveLayer()->GetMapping()->PixelToPoint(&Expected, 10, 10);
  EXPECT_NE(Point.GetRealText(), Expected.GetRealText());

  // Changes one dimension and keeps the other: 320 times 2 gives 640, and the height stays at 480
  // times 2. The next call then brings the height to 200 times 2, or 400.
  Fractal->SetImageWidth(320);
  EXPECT_EQ(Top->GetWidth(), 640);
  EXPECT_EQ(Top->GetHeight(), 960);
  Fractal->SetImageHeight(200);
  EXPECT_EQ(Top->GetHeight(), 400);
  // New items take the document's size.
  Fractal->NewLayer("D");
  EXPECT_EQ(Fractal->GetActiveItem()->GetWidth(), 640);
  EXPECT_EQ(Fractal->GetActiveItem()->GetHeight(), 400);
}

TEST_F(FracMainFixture, TwoLayerCalculationsRunTheTimerOnce) {
  int32_t Starts = 0;
  struct TCounter : TObject {
    int32_t* Count;
    void Started(TObject*) { ++*Count; }
  } Counter;
  Counter.Count = &Starts;
  Fractal->OnCalculationStart = TNotifyEvent(&Counter, &TCounter::Started);
  Fractal->ChangeImageSize(8, 6);
  // The size change started every layer; end them first.
  for (TLayerItem* Item : {Top, Middle, Bottom}) {
    // The fake engine ends a calculation when Finish is called, which lets the test decide the
    // order of events without waiting. The check skips layers that are not calculating.
    TFakeCalculateEngine& Engine = Engines.EngineOf(*static_cast<TLayer*>(Item));
    if (static_cast<TLayer*>(Item)->IsCalculating()) Engine.Finish();
  }
  ASSERT_FALSE(Fractal->IsCalculating());
  // Drops the starts caused by the size change, so the count below belongs to the two requests
  // alone.
  Starts = 0;

  auto* First = static_cast<TLayer*>(Top);
  auto* Second = static_cast<TLayer*>(Middle);
  First->RequestRecalculation("Again");
  // The second request arrives while the first calculation runs. It raises the running count from
  // 1 to 2 but fires no further start event, as the document was already calculating.
  Second->RequestRecalculation("Again");
  ASSERT_TRUE(First->IsCalculating());
  ASSERT_TRUE(Second->IsCalculating());
  EXPECT_EQ(Starts, 1);
  EXPECT_EQ(Fractal->GetRunningCalculations(), 2);
  EXPECT_TRUE(Fractal->IsCalculating());
  EXPECT_FALSE(Fractal->IsFinished());
  EXPECT_TRUE(Fractal->GetTimer().GetRunning());

  // With one of two calculations left the timer must keep running; the last Finish brings the
  // count to zero and stops it.
  Engines.EngineOf(*First).Finish();
  EXPECT_TRUE(Fractal->GetTimer().GetRunning());
  EXPECT_TRUE(Fractal->IsCalculating());
  Engines.EngineOf(*Second).Finish();
  EXPECT_FALSE(Fractal->GetTimer().GetRunning());
  EXPECT_FALSE(Fractal->IsCalculating());
  EXPECT_TRUE(Fractal->IsFinished());
  Fractal->OnCalculationStart = nullptr;
}

TEST_F(FracMainFixture, StoppedLayersAreResumableUntilResumed) {
  Fractal->ChangeImageSize(8, 6);
  ASSERT_TRUE(Fractal->IsCalculating());
  // Stopping, unlike finishing, leaves work to take up again, so the document is idle and
  // resumable at once. Resuming clears that state.
  Fractal->StopLayers();
  EXPECT_FALSE(Fractal->IsCalculating());
  EXPECT_TRUE(Fractal->IsResumable());
  Fractal->ResumeLayers();
  EXPECT_TRUE(Fractal->IsCalculating());
  EXPECT_FALSE(Fractal->IsResumable());
  Fractal->StopLayers();
}

TEST_F(FracMainFixture, QueriesOverTheTree) {
  EXPECT_TRUE(Fractal->IsRenderAllowed());
  EXPECT_TRUE(Fractal->HasEditableLayer());
  EXPECT_TRUE(Fractal->HasSelectedLayer());
  EXPECT_TRUE(Fractal->CanDeleteSelected());
  EXPECT_EQ(Fractal->CountSelectedItems(), 1);
  // At first the active "C" alone is selected, and deleting it would leave two layers. With all
  // three selected a deletion would empty the document, so it is refused.
  Middle->SetSelected(true);
  Bottom->SetSelected(true);
  EXPECT_EQ(Fractal->CountSelectedLayers(), 3);
  EXPECT_FALSE(Fractal->CanDeleteSelected());
  for (TLayerItem* Item : {Top, Middle, Bottom}) Item->SetEditable(false);
  EXPECT_FALSE(Fractal->HasEditableLayer());
}

TEST(FracMainTest, WithoutAnActiveLayerAPointIsTheOrigin) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TRecordingFractal>();
  // Removes even the background layer, which leaves the document without an active layer and so
  // without a mapping to ask.
  Fractal->GetLayers().Clear();
  EXPECT_EQ(Fractal->GetActiveLayer(), nullptr);
  TComplexValue Point;
  // Starts from values other than zero, so the test tells a point that was set to the origin from
  // one that was left untouched.
  Point.SetRealText("1");
  Point.SetImagText("2");
  Fractal->PointToComplex(5, 5, &Point);
  EXPECT_EQ(Point.GetRealText(), "0");
  EXPECT_EQ(Point.GetImagText(), "0");
}

TEST_F(FracMainFixture, AnimationKeysOfTheDocument) {
  EXPECT_FALSE(HasAnimationKeys(*Fractal));
  TAnimationController& Controller = Fractal->GetAnimationController();
  // The order matters: the frames must exist before frame 5 can be chosen, and animation must be
  // on before the resolution changes, so that the change leaves a key.
  Controller.SetFrameCount(10);
  Controller.SetAnimate(true);
  Controller.SetCurrentFrame(5);
  Fractal->GetResolution()->SetText("72");
  EXPECT_TRUE(HasAnimationKeys(*Fractal));
}

// ---------------------------------------------------------------- display

namespace {

class TRecordingListener : public IFractalListener {
public:
  void RectUpdated(const TPoint& TopLeft, const TPoint& BottomRight) override {
    Log.push_back("listener " + std::to_string(TopLeft.X) + "," + std::to_string(TopLeft.Y) + "," +
                  std::to_string(BottomRight.X) + "," + std::to_string(BottomRight.Y));
  }
  TStrings Log;
};

class TDisplayEvents : public TObject {
public:
  explicit TDisplayEvents(TStrings& Log) : FLog(Log) {}
  void RectUpdated(TObject* /*Sender*/, const TPoint& TopLeft, const TPoint& /*BottomRight*/) {
    FLog.push_back("event " + std::to_string(TopLeft.X));
  }
  // Gives back whatever the test last put into Answer, which lets the test play a window that has
  // or lacks pending work.
  bool QueryPending(TObject* /*Sender*/) { return Answer; }
  bool Answer = false;

private:
  TStrings& FLog;
};

// Records the display's pause count where the layer list's events reach
// the document.
class TPauseRecordingFractal : public TFractal {
public:
  TPauseRecordingFractal() : TFractal(cpNormal) {}
  // Finalizes here so that the overrides below are still reachable and Log still exists while the
  // document is taken apart.
  ~TPauseRecordingFractal() override { Finalize(); }
  // Records after the base call, so the entry shows the pause that the base method has just begun.
  void LayersChanging(TObject* Sender) override {
    TFractal::LayersChanging(Sender);
    Log.push_back("changing " + std::to_string(GetUpdateManager()->GetPauseCount()));
  }
  // Records on both sides of the base call: the count before it shows that the pause lasted
  // through the list change, the count after it that the pause was lifted.
  void LayersChanged(TObject* Sender, const std::string& Caption) override {
    Log.push_back("changed " + std::to_string(GetUpdateManager()->GetPauseCount()));
    TFractal::LayersChanged(Sender, Caption);
    Log.push_back("after " + std::to_string(GetUpdateManager()->GetPauseCount()));
  }
  TStrings Log;
};

}  // namespace

TEST(FracMainDisplayTest, RectangleUpdatesGoToTheEventThenTheListener) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  TStrings Log;
  TDisplayEvents Events(Log);
  TRecordingListener Listener;
  auto Fractal = MakeFractal<TRecordingDisplayFractal>();
  // The display thread merges nothing of its own while the test calls.
  Fractal->GetUpdateManager()->PauseUpdates();
  Fractal->SetListener(&Listener);
  Fractal->OnRectUpdated = TFractal::TRectUpdatedEvent(&Events, &TDisplayEvents::RectUpdated);
  TUpdateManager* Manager = Fractal->GetUpdateManager();
  // Calls the handler directly, as the display would. The rectangle is split into its corners 1, 2
  // and 3, 4, and both receivers get them.
  Manager->OnRectUpdated(Manager, TRect{1, 2, 3, 4});
  EXPECT_EQ(Log, (TStrings{"event 1"}));
  EXPECT_EQ(Listener.Log, (TStrings{"listener 1,2,3,4"}));
  // With both receivers detached the same call must go through without effect, so the listener's
  // log stays at one entry.
  Fractal->SetListener(nullptr);
  Fractal->OnRectUpdated = nullptr;
  Manager->OnRectUpdated(Manager, TRect{1, 2, 3, 4});
  EXPECT_EQ(Listener.Log.size(), 1u);
  Manager->ResumeUpdates();
}

TEST(FracMainDisplayTest, QueryPendingAsksTheCalculationThenTheEvent) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  TStrings Log;
  TDisplayEvents Events(Log);
  auto Fractal = MakeFractal<TRecordingDisplayFractal>();
  TUpdateManager* Manager = Fractal->GetUpdateManager();
  EXPECT_FALSE(Manager->OnQueryPending(Manager));
  Fractal->OnQueryPending = TFractal::TQueryPendingEvent(&Events, &TDisplayEvents::QueryPending);
  EXPECT_FALSE(Manager->OnQueryPending(Manager));
  Events.Answer = true;
  EXPECT_TRUE(Manager->OnQueryPending(Manager));
  // With the event answering false again, the true expected below can come only from the running
  // calculation.
  Events.Answer = false;
  Fractal->ChangeImageSize(8, 6);
  ASSERT_TRUE(Fractal->IsCalculating());
  EXPECT_TRUE(Manager->OnQueryPending(Manager));
  Fractal->StopLayers();
  Fractal->OnQueryPending = nullptr;
}

TEST(FracMainDisplayTest, TheDisplayPausesWhileTheLayerListChanges) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TPauseRecordingFractal>();
  // The constructor's own first layer went through the same overrides, so its entries are removed
  // before the layer under test is added.
  Fractal->Log.clear();
  Fractal->NewLayer("Second");
  EXPECT_EQ(Fractal->Log, (TStrings{"changing 1", "changed 1", "after 0"}));
  EXPECT_EQ(Fractal->GetUpdateManager()->GetPauseCount(), 0);
}

TEST(FracMainDisplayTest, SizePixelsPerInchAndTheBitmap) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TRecordingDisplayFractal>();
  IFractal& Interface = *Fractal;
  Interface.ChangeImageSize(40, 30);
  TUpdateManager* Manager = Fractal->GetUpdateManager();
  // The display takes the size of the image, also with anti-aliasing: the layers grow to 80 pixels
  // in width while the bitmap stays 40 by 30.
  EXPECT_EQ(Manager->GetWidth(), 40);
  EXPECT_EQ(Manager->GetHeight(), 30);
  EXPECT_FALSE(Manager->GetAntiAliasing());
  // Resizing must leave no pause behind, or the display would stay still from then on.
  EXPECT_EQ(Manager->GetPauseCount(), 0);
  Fractal->SetAntiAliasing(true);
  EXPECT_TRUE(Manager->GetAntiAliasing());
  EXPECT_EQ(Fractal->GetItems().GetItem(0)->GetWidth(), 80);
  Fractal->StopLayers();
  TDirectBitmap* Bitmap = Interface.GetDisplayBitmap();
  ASSERT_NE(Bitmap, nullptr);
  EXPECT_EQ(Bitmap->GetWidth(), 40);
  EXPECT_EQ(Bitmap->GetHeight(), 30);

  Fractal->TakeSteps();
  // The display and the existing layer both take the new value, and a layer made later starts with
  // it. It records no undo step, unlike a change of the document's resolution.
  Fractal->SetPixelsPerInch(144);
  EXPECT_EQ(Fractal->GetPixelsPerInch(), 144);
  EXPECT_EQ(Manager->GetPixelsPerInch(), 144);
  EXPECT_EQ(static_cast<TLayer*>(Fractal->GetItems().GetItem(0))->GetPixelsPerInch(), 144);
  EXPECT_EQ(Fractal->TakeSteps(), TSteps{});
  Fractal->NewLayer("Second");
  EXPECT_EQ(static_cast<TLayer*>(Fractal->GetActiveItem())->GetPixelsPerInch(), 144);
  Fractal->StopLayers();
}

TEST(FracMainDisplayTest, AnotherDisplayMakerMakesTheDisplay) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  // Static, so the lambda can count without a capture. It is set to zero separately because the
  // initial value applies once per process, not once per run of the test.
  static int32_t Made;
  Made = 0;
  const TFractalDisplayMaker Previous = SetFractalDisplayMaker(
      [](TUpdateRectList* Rects, TLayerItemRefList* Layers, TDirectBitmap* Bitmap) -> TThreadPtr<TUpdateManager> {
        ++Made;
        return MakeThread<TUpdateManager>(Rects, Layers, Bitmap);
      });
  auto Fractal = MakeFractal<TRecordingDisplayFractal>();
  EXPECT_EQ(Made, 1);
  // The maker is shared by all documents, so the previous one is put back before the next is
  // built. The count staying at 1 proves that the second document no longer uses the replacement.
  SetFractalDisplayMaker(Previous);
  auto Plain = MakeFractal<TRecordingDisplayFractal>();
  EXPECT_EQ(Made, 1);
}
