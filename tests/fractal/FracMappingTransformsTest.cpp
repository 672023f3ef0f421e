/*
 * Checks the list of transformation slots in a mapping: selection, insertion, reading and pasting
 * from text, writing, and the memory block the pixel calculation walks through. The first fixture
 * uses slots without a formula and a controller that counts how often key recording is suspended
 * and resumed, since list changes made while reading must not be recorded. The second fixture
 * compiles small entries from a file and runs them. For a calculation the order is PrepareCompute,
 * ExecuteTransformGlobals, MapPixel for the pixels, then ReleaseCompute before the variables are
 * destroyed.
 */
#include "fractal/FracMapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "compiler/CompBackEnd.h"
#include "compiler/CompClassCompiler.h"
#include "compiler/CompCodeClasses.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "tests/compiler/CompilerTestSupport.h"

namespace {

// Records what the mapping announces.
struct TMappingTransformsMappingListener {
  void Change(TObject*) { Log.push_back("change"); }
  void Caption(TObject*, const std::string& C) { Log.push_back("caption " + C); }
  std::vector<std::string> Log;
};

std::string MappingTransformsEntry(const std::string& Body) { return "Test {\r\n" + Body + "}\r\n"; }

}  // namespace

namespace {

// A real timeline that counts the suspensions of key recording.
class TCountingController : public TAnimationController {
public:
  // Counts and then forwards to the real controller, so recording truly stops and the tests can
  // look at both the state and the balance of the calls.
  void SuspendRecording() override {
    ++Suspensions;
    TAnimationController::SuspendRecording();
  }
  void ResumeRecording() override {
    ++Resumes;
    TAnimationController::ResumeRecording();
  }
  int32_t Suspensions = 0;
  int32_t Resumes = 0;
};

// A slot section without a formula: only the enabled state tells slots apart.
std::string SlotSection(bool Enabled) { return Enabled ? "transform:\r\n" : "transform:\r\n  enabled=no\r\n"; }

class MappingSlotsTest : public ::testing::Test {
protected:
  // Owner and Mapping are built from the addresses of members declared before them, so the
  // declaration order below must be kept.
  MappingSlotsTest() : Owner(&Controller), Mapping(&Owner) {
    Controller.SetFrameCount(10);
    Mapping.SetOnChange(TNotifyEvent(&Listener, &TMappingTransformsMappingListener::Change));
    Mapping.SetOnChangeCaption(TMappingCaptionEvent(&Listener, &TMappingTransformsMappingListener::Caption));
  }

  // Slots appended to the list; the first one becomes the current slot.
  std::vector<TTransform*> AddSlots(int32_t Count) {
    std::vector<TTransform*> Result;
    for (int32_t I = 0; I < Count; ++I) {
      auto Slot = Mapping.CreateTransform();
      // The plain pointer is taken before the move, after which the list owns the slot. It stays
      // valid until that slot is deleted.
      Result.push_back(Slot.get());
      Mapping.GetTransforms()->Add(std::move(Slot));
    }
    return Result;
  }

  // Returns addresses, so a comparison tells a slot that was reused from one that was replaced by
  // an equal one.
  std::vector<TTransform*> Slots() const {
    std::vector<TTransform*> Result;
    for (int32_t I = 0; I < Mapping.GetTransformCount(); ++I) Result.push_back(Mapping.GetTransforms()->GetItem(I));
    return Result;
  }

  std::vector<bool> EnabledStates() const {
    std::vector<bool> Result;
    for (TTransform* Slot : Slots()) Result.push_back(Slot->GetEnabled());
    return Result;
  }

  // Whether keys were being recorded at each list operation.
  void BeforeListChange(TObject*) { RecordingAtListChange.push_back(Controller.IsRecording()); }
  // Animating the controller turns recording on; from then on a false in the log means recording
  // was suspended at that list operation.
  void WatchRecording() {
    Controller.SetAnimate(true);
    Mapping.SetOnBeforeTransformChange(TNotifyEvent(this, &MappingSlotsTest::BeforeListChange));
  }

  // Animate is set on the reader alone and leaves the controller as it is. The default solid
  // colour is 0 with full alpha.
  void Read(const std::string& Body, bool Animate = false, TAlphaColor Solid = MakeAlphaColor(0, 255)) {
    auto Reader = TParReader::CreateFromText(MappingTransformsEntry(Body));
    Reader->SetAnimate(Animate);
    Mapping.ReadPar(*Reader, Solid);
  }

  TCountingController Controller;
  TAnimationContainer Owner;
  TMapping Mapping;
  TMappingTransformsMappingListener Listener;
  std::vector<bool> RecordingAtListChange;
};

}  // namespace

TEST_F(MappingSlotsTest, NoSlots) {
  // With an empty list no slot can object to rendering, and there is no precision to add up.
  EXPECT_TRUE(Mapping.AllTransformsRender());
  EXPECT_EQ(Mapping.GetTransformPrecision(), 0);
  EXPECT_EQ(Mapping.GetCurrentTransform(), nullptr);
}

TEST_F(MappingSlotsTest, CreatedSlotsTakeTheMappingsSettings) {
  Mapping.GetFloatConfiguration()->SetDigits(40);
  Mapping.GetFloatConfiguration()->SetPrecision(fpHuge);
  Mapping.GetCenter()->SetText("0.5", "0.25");
  // A new slot takes its constants from the mapping's own set, so the location has to be copied
  // there first.
  Mapping.AssignConstants(*Mapping.GetConstants());
  auto Slot = Mapping.CreateTransform();
  EXPECT_EQ(Mapping.GetTransformCount(), 0) << "not yet inserted";
  EXPECT_EQ(Slot->GetFloatConfiguration()->GetPrecision(), fpHuge);
  EXPECT_EQ(Slot->GetFloatConfiguration()->GetDigits(), 40);
  EXPECT_EQ(Slot->GetConstants()->GetCenter().GetRealText(), "0.5");
  // Later changes reach the slots in the list.
  Mapping.GetTransforms()->Add(std::move(Slot));
  // Slots in the list follow later changes to the mapping's configuration and constants, so nobody
  // has to update them one by one.
  Mapping.GetFloatConfiguration()->SetPrecision(fpExtended);
  Mapping.GetConstants()->GetCenter().SetText("1", "2");
  EXPECT_EQ(Mapping.GetTransforms()->GetItem(0)->GetFloatConfiguration()->GetPrecision(), fpExtended);
  EXPECT_EQ(Mapping.GetTransforms()->GetItem(0)->GetConstants()->GetCenter().GetImagText(), "2");
}

// InsertTransform places the slot at the current index, which moves the former current slot one
// place back, and makes the new slot the selected one.
TEST_F(MappingSlotsTest, InsertBeforeTheCurrentSlotAndSelectIt) {
  auto First = Mapping.CreateTransform();
  TTransform* A = First.get();
  Mapping.InsertTransform(std::move(First));
  EXPECT_EQ(Slots(), std::vector<TTransform*>{A});
  EXPECT_EQ(Mapping.GetSelectedIndex(), 0);
  EXPECT_EQ(Mapping.GetCurrentTransform(), A);
  EXPECT_TRUE(A->GetSelected());
  EXPECT_EQ(Listener.Log.back(), "caption Add Transformation");
  AddSlots(2);
  Mapping.SetSelectedIndex(2);
  auto Second = Mapping.CreateTransform();
  TTransform* B = Second.get();
  Mapping.InsertTransform(std::move(Second));
  // The list was A and two more slots with index 2 current; the new slot takes index 2 and the old
  // one moves to 3, so the index number is unchanged while the slot behind it differs.
  EXPECT_EQ(Mapping.GetTransforms()->IndexOf(B), 2);
  EXPECT_EQ(Mapping.GetSelectedIndex(), 2);
  EXPECT_TRUE(B->GetSelected());
  EXPECT_FALSE(A->GetSelected());
}

TEST_F(MappingSlotsTest, SetSelectedIndexGuards) {
  AddSlots(2);
  Mapping.SetSelectedIndex(1);
  Listener.Log.clear();
  // With two slots, -1 and 2 are out of range and 1 is already current. None of them may change
  // the index or raise an event.
  for (int32_t Index : {-1, 2, 1}) {
    Mapping.SetSelectedIndex(Index);
    EXPECT_EQ(Mapping.GetSelectedIndex(), 1) << Index;
  }
  EXPECT_TRUE(Listener.Log.empty());
  Mapping.SetSelectedIndex(0);
  EXPECT_EQ(Listener.Log, std::vector<std::string>{"change"});
}

// A slot that is already selected keeps the multiple selection.
TEST_F(MappingSlotsTest, SelectionRules) {
  // Making an unselected slot current clears the other selections.
  auto S = AddSlots(3);
  Mapping.SetSelectedIndex(0);
  EXPECT_TRUE(S[0]->GetSelected());
  S[2]->SetSelected(true);
  Mapping.SelectTransform(S[2]);
  EXPECT_EQ(Mapping.GetCurrentTransform(), S[2]);
  EXPECT_TRUE(S[0]->GetSelected());
  Mapping.SelectTransform(S[1]);
  EXPECT_EQ((std::vector<bool>{S[0]->GetSelected(), S[1]->GetSelected(), S[2]->GetSelected()}),
            (std::vector<bool>{false, true, false}));
  // A slot that was created but not inserted is ignored, so the current index stays at 1.
  auto Outside = Mapping.CreateTransform();
  Mapping.SelectTransform(Outside.get());
  EXPECT_EQ(Mapping.GetSelectedIndex(), 1);
}

// When the current slot goes, the index stays within the list.
TEST_F(MappingSlotsTest, SelectedIndexFollowsTheList) {
  auto S = AddSlots(3);
  Mapping.SetSelectedIndex(2);
  // The current slot was the last one, so the index drops from 2 to 1 and points to its neighbour.
  Mapping.GetTransforms()->Delete(2);
  EXPECT_EQ(Mapping.GetSelectedIndex(), 1);
  EXPECT_EQ(Mapping.GetCurrentTransform(), S[1]);
  Mapping.GetTransforms()->Move(1, 0);
  // Moving the current slot from 1 to 0 takes the index along.
  EXPECT_EQ(Mapping.GetSelectedIndex(), 0);
  Mapping.GetTransforms()->Delete(0);
  Mapping.GetTransforms()->Delete(0);
  // Once the last slot is gone the index returns to -1, as at creation.
  EXPECT_EQ(Mapping.GetSelectedIndex(), -1);
  EXPECT_EQ(Mapping.GetCurrentTransform(), nullptr);
}

// Sections are applied to existing slots by position: the first two keep their addresses and take
// the new states, and the third is deleted because the count is 2.
TEST_F(MappingSlotsTest, SlotsAreReadInPlaceAndSurplusOnesDeleted) {
  auto S = AddSlots(3);
  Read("mapping:\r\n  magn=2 transforms=2\r\n" + SlotSection(false) + SlotSection(true));
  EXPECT_EQ(Slots(), (std::vector<TTransform*>{S[0], S[1]}));
  EXPECT_EQ(EnabledStates(), (std::vector<bool>{false, true}));
  EXPECT_EQ(Mapping.GetMagnification()->GetText(), "2");
}

TEST_F(MappingSlotsTest, MissingSlotsAreCreatedWithRecordingSuspended) {
  auto S = AddSlots(1);
  WatchRecording();
  // The count may also be given under the key numtransforms.
  Read("mapping:\r\n  numtransforms=3\r\n" + SlotSection(true) + SlotSection(false) + SlotSection(false));
  ASSERT_EQ(Mapping.GetTransformCount(), 3);
  EXPECT_EQ(Slots()[0], S[0]);
  EXPECT_EQ(EnabledStates(), (std::vector<bool>{true, false, false}));
  // One slot exists and three are wanted, so there are two insertions, both made while recording
  // is off.
  EXPECT_EQ(RecordingAtListChange, (std::vector<bool>{false, false}));
  EXPECT_TRUE(Controller.IsRecording());
  // An unmatched suspension would leave the timeline deaf to later edits, so the calls must pair
  // up.
  EXPECT_EQ(Controller.Suspensions, Controller.Resumes);
}

// The announced count and the number of transform sections must agree in both directions.
TEST_F(MappingSlotsTest, CountMismatchesRaise) {
  struct TCase {
    const char* Name;
    std::string Text;
  } const Cases[] = {
      {"three sections for two", "mapping:\r\n  transforms=2\r\n" + SlotSection(false) + SlotSection(false) +
                                     SlotSection(false)},
      {"one section for two", "mapping:\r\n  transforms=2\r\n" + SlotSection(false)},
  };
  Controller.SetAnimate(true);
  for (const TCase& C : Cases) {
    TMapping M(&Owner);
    auto Reader = TParReader::CreateFromText(MappingTransformsEntry(C.Text));
    EXPECT_THROW(M.ReadPar(*Reader, 0), EInvalidParFile) << C.Name;
    // Recording has to be resumed and the update closed even when reading ends in an exception.
    EXPECT_TRUE(Controller.IsRecording()) << C.Name;
    EXPECT_EQ(Controller.Suspensions, Controller.Resumes) << C.Name;
    EXPECT_EQ(M.GetUpdateCount(), 0) << C.Name;
  }
}

// Pasted bare sections go in before the current slot, in order.
TEST_F(MappingSlotsTest, PastedSectionsAreInserted) {
  auto S = AddSlots(2);
  Mapping.SetSelectedIndex(1);
  WatchRecording();
  // Without a mapping section there is no count to meet: each section becomes a new slot and the
  // existing ones stay.
  Read(SlotSection(false) + SlotSection(false));
  ASSERT_EQ(Mapping.GetTransformCount(), 4);
  EXPECT_EQ(Slots()[0], S[0]);
  EXPECT_EQ(Slots()[3], S[1]);
  // The two disabled slots stand between the old ones, because the insertion point was index 1.
  EXPECT_EQ(EnabledStates(), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(RecordingAtListChange, (std::vector<bool>{false, false}));
  EXPECT_TRUE(Controller.IsRecording());
  EXPECT_EQ(Mapping.GetMagnification()->GetText(), "1") << "a bare section leaves the location";
}

TEST_F(MappingSlotsTest, PastedSectionsGoToTheFrontWithoutACurrentSlot) {
  auto S = AddSlots(1);
  Read(SlotSection(false));
  // With a single slot at index 0, the pasted one takes that place and pushes the old one to index
  // 1.
  EXPECT_EQ(Slots()[1], S[0]);
  EXPECT_EQ(EnabledStates(), (std::vector<bool>{false, true}));
}

// While the document records keys, pasted sections change the selected
// slots and append only past the last one.
TEST_F(MappingSlotsTest, PastedSectionsInAnimationModeGoToTheSelectedSlots) {
  auto S = AddSlots(3);
  // The first slot added became the current one.
  EXPECT_EQ(Mapping.GetCurrentTransform(), S[0]);
  S[0]->SetSelected(false);
  S[1]->SetSelected(true);
  // The first section changes the selected slot at index 1. No selected slot follows it, so the
  // second section is appended at index 3, and the unselected slot at index 2 is left alone.
  Read(SlotSection(false) + SlotSection(false), true);
  ASSERT_EQ(Mapping.GetTransformCount(), 4);
  EXPECT_EQ((std::vector<TTransform*>{Slots()[0], Slots()[1], Slots()[2]}), S);
  EXPECT_EQ(EnabledStates(), (std::vector<bool>{true, false, true, false}));
}

TEST_F(MappingSlotsTest, ASectionWithoutSolidTakesTheCallersColour) {
  const TAlphaColor Layer = MakeAlphaColor(0x123456, 255);
  Read("mapping:\r\n  transforms=1\r\n" + SlotSection(true), false, Layer);
  EXPECT_EQ(Mapping.GetTransforms()->GetItem(0)->GetSolidColor()->GetValue(), Layer);
  TMapping Pasted(&Owner);
  auto Reader = TParReader::CreateFromText(MappingTransformsEntry(SlotSection(true)));
  // PasteFromPar takes no colour, and a slot without one ends up with colour 0 and full alpha.
  Pasted.PasteFromPar(*Reader);
  EXPECT_EQ(Pasted.GetTransforms()->GetItem(0)->GetSolidColor()->GetValue(), MakeAlphaColor(0, 255));
}

TEST_F(MappingSlotsTest, WriteOptions) {
  auto S = AddSlots(3);
  // The disabled slot is left out of the selection, so its enabled=no in the selected-only text
  // would reveal that the wrong slot was written.
  S[0]->SetEnabled(false);
  S[0]->SetSelected(false);
  S[2]->SetSelected(true);
  auto Text = [&](TMappingSaveOptions Options) {
    TParWriter Writer;
    Mapping.WritePar(Writer, Options);
    Writer.Finish();
    return Writer.GetText();
  };
  const std::string All = Text({});
  // Position 0 means the text begins with the mapping section, count included; the location form
  // below carries no count.
  EXPECT_EQ(All.find("mapping:\r\n  center=0/0 magn=1 transforms=3\r\n"), 0u) << All;
  EXPECT_EQ(Text({msSaveLocationOnly}), "location:\r\n  center=0/0 magn=1\r\n");
  const std::string Selected = Text({msSaveSelectedTransformsOnly});
  // The first and the last occurrence coincide when the label appears once.
  EXPECT_EQ(Selected.find("transform:"), Selected.rfind("transform:")) << "one section: " << Selected;
  EXPECT_EQ(Selected.find("enabled=no"), std::string::npos) << Selected;
  EXPECT_EQ(Selected.find("mapping:"), std::string::npos) << Selected;
  // Read back, the whole text gives the same slots.
  TMapping Copy(&Owner);
  auto Reader = TParReader::CreateFromText(MappingTransformsEntry(All));
  Copy.ReadPar(*Reader, 0);
  EXPECT_EQ(Copy.GetTransformCount(), 3);
  EXPECT_FALSE(Copy.GetTransforms()->GetItem(0)->GetEnabled());
}

// The calculation's block: header, enabled flags, the slots' data, and
// MapPixel's walk over it.
TEST_F(MappingSlotsTest, TransformationBlock) {
  struct TCase {
    int32_t Slots;
    // Header size in bytes: four for the size itself plus one flag per slot, rounded up to a
    // multiple of 16. 4 + 12 = 16 just fits, while 4 + 13 = 17 needs 32.
    int32_t Header;
  } const Cases[] = {{1, 16}, {12, 16}, {13, 32}};
  for (const TCase& C : Cases) {
    TMapping M(&Owner);
    for (int32_t I = 0; I < C.Slots; ++I) M.GetTransforms()->Add(M.CreateTransform());
    M.GetTransforms()->GetItem(0)->SetEnabled(false);
    // The variables are created for the mapping's precision; PrepareCompute then hangs the block
    // on them.
    TCommonFractalVars* Vars = CreateFractalVars(M.GetFloatConfiguration());
    M.PrepareCompute(Vars);
    auto* Block = static_cast<uint8_t*>(Vars->TransformInstance);
    ASSERT_NE(Block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Block) % 16, 0u);
    // The first four bytes hold the header size, and the flags start at byte 4 in slot order.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(Block), C.Header);
    EXPECT_EQ(Block[4], 0);
    for (int32_t I = 1; I < C.Slots; ++I) EXPECT_EQ(Block[4 + I], 1);
    M.ExecuteTransformGlobals(Vars);
    // Neither the globals nor the pixel walk may leave the pointer moved on, since the next call
    // starts from the head of the block.
    EXPECT_EQ(Vars->TransformInstance, Block);
    Vars->Solid = false;
    // These slots have no formula and leave Solid as it is, so the walk reaches the end and
    // returns 0.
    EXPECT_EQ(M.MapPixel(Vars), 0);
    // A slot that leaves the pixel solid ends the walk: the first enabled one.
    Vars->Solid = true;
    // Slot 0 is disabled, so slot 1 is the first to stop the walk: 51203 + 1 = 51204. With one
    // slot nothing is enabled and the preset Solid is not even looked at.
    EXPECT_EQ(M.MapPixel(Vars), C.Slots > 1 ? 51204 : 0);
    EXPECT_EQ(Vars->TransformInstance, Block);
    M.ReleaseCompute(Vars);
    EXPECT_EQ(Vars->TransformInstance, nullptr);
    DestroyFractalVars(Vars);
  }
}

// An empty list leaves the block pointer null, and the other calculation calls must accept that
// and do nothing.
TEST_F(MappingSlotsTest, NoBlockWithoutSlots) {
  TCommonFractalVars* Vars = CreateFractalVars(Mapping.GetFloatConfiguration());
  Mapping.PrepareCompute(Vars);
  EXPECT_EQ(Vars->TransformInstance, nullptr);
  Mapping.ExecuteTransformGlobals(Vars);
  EXPECT_EQ(Mapping.MapPixel(Vars), 0);
  Mapping.ReleaseCompute(Vars);
  DestroyFractalVars(Vars);
}

// ---------------------------------------------------------------- compiled slots

namespace {

class MappingCompiledSlotsTest : public TFrontEndFixture {
protected:
  MappingCompiledSlotsTest() : TFrontEndFixture("com.korvexalinth.mappingslots.1/") {}

  void SetUp() override {
    // The base class prepares the fixture first; the compiler class is set before any entry is
    // loaded.
    TFrontEndFixture::SetUp();
    SetClassCompilerClass(&TClassCompiler::Make);
    // Triple keeps k in its global section, so it works only with its own data and after the
    // globals have run. Double is pure arithmetic, Solid ends the walk, and Precise supplies a
    // precision and a render setting through its default section.
    Path = Write("Transforms.kxf",
                 MakeEntryHeader("Triple", "", ekEntry) +
                     "global:\r\nfloat k = 3\r\ntransform:\r\n#pixel = #pixel * k\r\n}\r\n" +
                     MakeEntryHeader("Double", "", ekEntry) + "transform:\r\n#pixel = #pixel * 2\r\n}\r\n" +
                     MakeEntryHeader("Solid", "", ekEntry) + "transform:\r\n#solid = true\r\n}\r\n" +
                     MakeEntryHeader("Precise", "", ekEntry) +
                     "transform:\r\n#pixel = #pixel\r\ndefault:\r\nprecision = 7\r\nrender = false\r\n}\r\n");
  }

  std::string Path;
  TAnimationContainer Owner{GetDummyAnimationController()};
};

}  // namespace

// The enabled slots run in order, each on its own instance data; a solid
// pixel ends the walk with 51203 + the slot's index.
TEST_F(MappingCompiledSlotsTest, MapPixelRunsTheEnabledSlots) {
  // Running a slot needs generated machine code, so without a registered back end the test is
  // skipped instead of failing.
  if (GetCompilerBackEndMaker() == nullptr || GetPlatformCodeGeneratorClass() == nullptr)
    GTEST_SKIP() << "no platform code generator is registered";
  TMapping M(&Owner);
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  // Inserted before the current slot: the last one added comes first.
  TTransform* Last = M.AddTransformFromEntry(Path, "Double");
  TTransform* Solid = M.AddTransformFromEntry(Path, "Solid");
  TTransform* Disabled = M.AddTransformFromEntry(Path, "Double");
  TTransform* First = M.AddTransformFromEntry(Path, "Triple");
  for (TTransform* Slot : {Last, Solid, Disabled, First}) ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  ASSERT_EQ(M.GetTransforms()->IndexOf(First), 0);
  // The final order is First, Disabled, Solid, Last at indexes 0 to 3.
  ASSERT_EQ(M.GetTransforms()->IndexOf(Solid), 2);
  EXPECT_GT(First->GetDataSize(), 0);
  Disabled->SetEnabled(false);

  TCommonFractalVars* Vars = CreateFractalVars(M.GetFloatConfiguration());
  // The cast holds because the configuration is left at its default precision, fpDouble.
  auto& F = reinterpret_cast<TDoubleFractalVars*>(Vars)->Fields;
  M.PrepareCompute(Vars);
  // Gives k its value 3; without this call the Triple slot would multiply by unset data.
  M.ExecuteTransformGlobals(Vars);
  // Screen pixel 0/0 is the left top corner: the image is 4 wide and 3 high, so it maps to -2 and
  // 1.5.
  F.ScreenPixel = {0, 0};
  // Solid is an input as well as a result, so it is reset before each walk; the one below leaves
  // it true.
  Vars->Solid = false;
  EXPECT_EQ(M.MapPixel(Vars), 51203 + 2);
  // Triple gives -2 * 3 = -6 and 1.5 * 3 = 4.5, and Solid then stops the walk before the last
  // slot.
  EXPECT_EQ(F.Pixel.Re, -6) << "tripled, the disabled and the last slot did not run";
  EXPECT_EQ(F.Pixel.Im, 4.5);
  Solid->SetEnabled(false);
  // The enabled flags are copied into the block when it is prepared, so a changed slot needs a new
  // block and another run of the globals.
  M.ReleaseCompute(Vars);
  M.PrepareCompute(Vars);
  M.ExecuteTransformGlobals(Vars);
  Vars->Solid = false;
  EXPECT_EQ(M.MapPixel(Vars), 0);
  // The last slot is now reached: -2 * 3 * 2 = -12.
  EXPECT_EQ(F.Pixel.Re, -12);
  M.ReleaseCompute(Vars);
  DestroyFractalVars(Vars);
}

TEST_F(MappingCompiledSlotsTest, PrecisionAndRenderSettings) {
  if (GetCompilerBackEndMaker() == nullptr || GetPlatformCodeGeneratorClass() == nullptr)
    GTEST_SKIP() << "no platform code generator is registered";
  TMapping M(&Owner);
  M.AddTransformFromEntry(Path, "Double");
  EXPECT_TRUE(M.AllTransformsRender());
  EXPECT_EQ(M.GetTransformPrecision(), 0);
  M.AddTransformFromEntry(Path, "Precise");
  M.AddTransformFromEntry(Path, "Precise");
  // One slot with render=false is enough to make the answer false.
  EXPECT_FALSE(M.AllTransformsRender());
  // The precisions of the slots are added, not compared: 0 + 7 + 7 = 14.
  EXPECT_EQ(M.GetTransformPrecision(), 14);
}

// A slot whose entry cannot be loaded is not kept.
TEST_F(MappingCompiledSlotsTest, AFailedLoadAddsNothing) {
  TMapping M(&Owner);
  // An entry missing from an existing file and a missing file both raise, and the slot made for
  // the attempt must not stay in the list or become current.
  EXPECT_ANY_THROW(M.AddTransformFromEntry(Path, "Missing"));
  EXPECT_ANY_THROW(M.AddTransformFromEntry(Folder + "Nothing.kxf", "Double"));
  EXPECT_EQ(M.GetTransformCount(), 0);
  EXPECT_EQ(M.GetSelectedIndex(), -1);
}
