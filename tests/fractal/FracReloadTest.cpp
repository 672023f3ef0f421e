// Compiling a document's slots again when files they read changed.

#include "fractal/FracReload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/CompErrors.h"
#include "compiler/CompParametersValues.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"

namespace {

using TStrings = std::vector<std::string>;

// Makes a whole entry of a body. The body has to end with a line break, or the closing brace would
// land on its last line.
std::string Entry(const std::string& Name, const std::string& Body) {
  return MakeEntryHeader(Name, "", ekEntry) + Body + "}\r\n";
}

// The parameter gives a document a value to keep when the file is compiled again, and Title shows
// which version of the text was read. The text ends behind the parameter block, so a line that a
// test appends comes after it.
std::string PlainBody(const std::string& Title) {
  return "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < @limit\r\ndefault:\r\ntitle = \"" +
         Title + "\"\r\nfloat param limit\r\ndefault = 4.0\r\nendparam\r\n";
}

const char* const CubicBody = "init:\r\nz = 0\r\nloop:\r\nz = z * z * z + pixel\r\nbailout:\r\n|z| < 4\r\n";
// Differs from CubicBody only in "* *", which has no operand between the signs. The entry can
// still be found but does not compile.
const char* const BrokenCubicBody = "init:\r\nz = 0\r\nloop:\r\nz = z * * z + pixel\r\nbailout:\r\n|z| < 4\r\n";

// Circle adds nothing to Form; it is there to be chosen as the value of a Form parameter.
const char* const ShapesLibrary =
    "class Form {\r\npublic:\r\nfloat func area()\r\nreturn @size\r\nendfunc\r\ndefault:\r\nfloat param size\r\n"
    "default = 1.0\r\nendparam\r\n}\r\n"
    "class Circle(Form) {\r\npublic:\r\n}\r\n";

// Writes the formula files before each test and builds documents whose slots read them in a known
// way, so a test can change one file and say which slots must react.
class FractalReload : public TSlotFixture {
protected:
  FractalReload() : TSlotFixture("com.korvexalinth.fracreload.1/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    // Two entries in one file, used by different layers: one change concerns two slots, and either
    // entry can be broken or removed alone.
    MainFile = Write("Main.kxm", Entry("Plain", PlainBody("Plain")) + Entry("Cubic", CubicBody));
    ColoringFile = WriteOrbitColoring();
    ShapesFile = Write("Shapes.klb", ShapesLibrary);
    // The transformation reaches Shapes.klb by its import and its parameter, so its slot depends
    // on a file it was not opened from.
    TransformFile = Write("Shaped.kxf", Entry("Shaped",
                                              "global:\r\nimport \"Shapes.klb\"\r\ntransform:\r\n#pixel = #pixel\r\n"
                                              "default:\r\nForm param shape\r\ndefault = Circle\r\nendparam\r\n"));
  }

  // Layers "A" (formula Plain, the orbit coloring outside) and "B" (formula
  // Cubic, a transformation whose plug-in parameter takes a class of
  // Shapes.klb) above the built-in "Background".
  std::unique_ptr<TRecordingFractal> NewDocument() {
    auto Fractal = MakeFractal<TRecordingFractal>();
    Fractal->ChangeImageSize(8, 6);
    // New layers go in on top, so adding B first gives the order A, B, Background.
    Fractal->NewLayer("B");
    Fractal->NewLayer("A");
    Fractal->BeginUpdate();
    TLayer* A = Layer(*Fractal, "A");
    TLayer* B = Layer(*Fractal, "B");
    A->GetFormula()->OpenFormula(MainFile, "Plain");
    A->GetOutsideColoring()->OpenFormula(ColoringFile, "Orbit");
    B->GetFormula()->OpenFormula(MainFile, "Cubic");
    B->GetMapping()->AddTransformFromEntry(TransformFile, "Shaped");
    Fractal->EndUpdate();
    // The casts are needed because a braced list in a loop must have elements of one type.
    for (TAbstractFormula* Slot : {static_cast<TAbstractFormula*>(A->GetFormula()),
                                   static_cast<TAbstractFormula*>(A->GetOutsideColoring()),
                                   static_cast<TAbstractFormula*>(B->GetFormula())})
      EXPECT_FALSE(Slot->GetHasError()) << Slot->GetErrorText();
    EXPECT_EQ(B->GetMapping()->GetTransformCount(), 1);
    // Throws away the steps made while building, so that a later TakeSteps returns only what the
    // test caused.
    Fractal->TakeSteps();
    return Fractal;
  }

  // The first item with the caption wins, so captions have to be unique. An item that is no layer
  // gives null from the dynamic_cast.
  static TLayer* Layer(TCustomFractal& Fractal, const std::string& Caption) {
    TLayerRefList& Items = Fractal.GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.GetItem(I)->GetCaption() == Caption) return dynamic_cast<TLayer*>(Items.GetItem(I));
    ADD_FAILURE() << "no layer " << Caption;
    return nullptr;
  }

  // "A formula", "A outside", "B transform 0" for each slot, in order.
  static TStrings Describe(TCustomFractal& Fractal, const std::vector<TAbstractFormula*>& Slots) {
    // Slots are told apart by address. The result keeps the order of Slots, so comparing it checks
    // the order as well, and a slot that belongs to none of the three layers adds no text.
    TStrings Result;
    for (TAbstractFormula* Slot : Slots) {
      for (const char* Caption : {"A", "B", "Background"}) {
        TLayer* L = Layer(Fractal, Caption);
        if (Slot == L->GetFormula()) Result.push_back(std::string(Caption) + " formula");
        if (Slot == L->GetInsideColoring()) Result.push_back(std::string(Caption) + " inside");
        if (Slot == L->GetOutsideColoring()) Result.push_back(std::string(Caption) + " outside");
        TTransformList* Transforms = L->GetMapping()->GetTransforms();
        for (int32_t I = 0; I < Transforms->GetCount(); ++I)
          if (Slot == Transforms->GetItem(I)) Result.push_back(std::string(Caption) + " transform " + std::to_string(I));
      }
    }
    return Result;
  }

  // The caller owns the list. In a call such as Reload(*Names(...)) the temporary lives until the
  // whole statement ends, which is long enough for that one call.
  static std::unique_ptr<TStringList> Names(const TStrings& List) {
    auto Result = std::make_unique<TStringList>();
    for (const std::string& Name : List) Result->Add(Name);
    return Result;
  }

  std::string MainFile, ColoringFile, ShapesFile, TransformFile;
};

struct TUsesCase {
  // Also used as the name of the test, so it may hold only letters and digits.
  const char* Name;
  // The changed files' names; "~" stands for the formula folder.
  TStrings Changed;
  // Expected from the search and from the reload alike, in this order.
  TStrings Slots;
  // The undo step of the reload; none when no slot reads the files.
  TStrings Steps;
};

class FractalReloadUses : public FractalReload, public testing::WithParamInterface<TUsesCase> {};

TEST_P(FractalReloadUses, CompilesTheSlotsThatReadTheChangedFilesInOneStep) {
  const TUsesCase& Case = GetParam();
  TStrings Changed;
  // "~Main.kxm" becomes the full path in the formula folder, while a bare "Main.kxm" is passed on
  // unchanged and is expected to match no slot.
  for (const std::string& Name : Case.Changed)
    Changed.push_back(Name.starts_with("~") ? Folder + Name.substr(1) : Name);
  auto Fractal = NewDocument();
  // Searched before the reload, while the document is still as it was built; the reload must then
  // compile the same slots.
  EXPECT_EQ(Describe(*Fractal, FindSlotsUsingFiles(*Fractal, *Names(Changed))), Case.Slots);
  // Nothing was written to the disk: the names alone count as the change, so the slots compile the
  // same text again and no failure is expected.
  const TSlotReloadResult Result = ReloadSlotsUsingFiles(*Fractal, *Names(Changed), true);
  EXPECT_EQ(Describe(*Fractal, Result.Recompiled), Case.Slots);
  EXPECT_TRUE(Result.Failures.empty());
  TStrings Steps;
  // TakeSteps hands over what was recorded since NewDocument, which is the work of the reload.
  for (const TRecordedStep& Step : Fractal->TakeSteps()) Steps.push_back(Step.Caption);
  EXPECT_EQ(Steps, Case.Steps);
  EXPECT_FALSE(Fractal->IsUpdating());
}

// Several slots still make a single step. With Shaped.kxf and Orbit.kcl changed, "A outside" and
// "B transform 0" are compiled, but only the caption of the first, "Reload Outside Coloring
// Algorithm", is expected. "~/./Shaped.kxf" is the same file in another spelling, so files are not
// matched by the text of the path alone.
INSTANTIATE_TEST_SUITE_P(
    Fractal, FractalReloadUses,
    testing::Values(
        TUsesCase{"AFormulaFileOfTwoLayers", {"~Main.kxm"}, {"A formula", "B formula"}, {"Reload Formula"}},
        TUsesCase{"NamesIgnoreLetterCase", {"~MAIN.KXM"}, {"A formula", "B formula"}, {"Reload Formula"}},
        TUsesCase{"AColoringFile", {"~Orbit.kcl"}, {"A outside"}, {"Reload Outside Coloring Algorithm"}},
        TUsesCase{"AClassChosenInAPlugInParameter", {"~Shapes.klb"}, {"B transform 0"}, {"Reload Transformation"}},
        TUsesCase{"TheSameFileUnderAnotherName", {"~/./Shaped.kxf"}, {"B transform 0"}, {"Reload Transformation"}},
        TUsesCase{"SeveralFilesAtOnce",
                  {"~Shaped.kxf", "~Orbit.kcl"},
                  {"A outside", "B transform 0"},
                  {"Reload Outside Coloring Algorithm"}},
        TUsesCase{"AFileNoSlotReads", {"~Other.kxm", "Main.kxm"}, {}, {}}),
    [](const testing::TestParamInfo<TUsesCase>& Info) { return std::string(Info.param.Name); });

TEST_F(FractalReload, ASavedFormulaIsCompiledWithTheDocumentsValues) {
  auto Fractal = NewDocument();
  TAbstractFormula* Plain = Layer(*Fractal, "A")->GetFormula();
  // 1024 is far from the default of 4.0, so a value reset by the reload would show.
  dynamic_cast<TFloatParam*>(Plain->GetParams()->GetParam(0))->GetTypedValue()->SetText("1024");
  Fractal->TakeSteps();

  // Saved with an error, then repaired: the document's value comes back,
  // the title follows the file.
  Write("Main.kxm", Entry("Plain", PlainBody("Plain") + "x = (\r\n") + Entry("Cubic", CubicBody));
  // The appended line has an open parenthesis and belongs to Plain only; Cubic stays valid in the
  // same file.
  ReloadSlotsUsingFiles(*Fractal, *Names({MainFile}), true);
  ASSERT_TRUE(Plain->GetHasError());
  // The source of the messages is the slot that failed, and the message itself names the file.
  EXPECT_EQ(GetErrorManager()->GetSource(), Plain);
  ASSERT_EQ(GetErrorManager()->GetMessageCount(), 1);
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetDescription(), MainFile);
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetPosition().Line, 12) << "the line after the parameter block, counted from the header at 0";

  // The new title shows that the repaired text was read.
  Write("Main.kxm", Entry("Plain", PlainBody("Saved")) + Entry("Cubic", CubicBody));
  ReloadSlotsUsingFiles(*Fractal, *Names({MainFile}), true);
  ASSERT_FALSE(Plain->GetHasError()) << Plain->GetErrorText();
  EXPECT_EQ(Plain->GetTitle(), "Saved");
  ASSERT_EQ(Plain->GetParams()->GetCount(), 1);
  // The value must last through the compile that failed as well, not just through a good one.
  EXPECT_EQ(dynamic_cast<TFloatParam*>(Plain->GetParams()->GetParam(0))->GetTypedValue()->GetText(), "1024");
  // A good compile also removes the messages of the earlier error.
  EXPECT_EQ(GetErrorManager()->GetMessageCount(), 0);
}

TEST_F(FractalReload, AnEntryGoneLeavesTheSlotAsItWasAndTheOthersCompile) {
  auto Fractal = NewDocument();
  // Plain gets a new title while Cubic disappears from the file.
  Write("Main.kxm", Entry("Plain", PlainBody("Saved")));
  const TSlotReloadResult Result = ReloadSlotsUsingFiles(*Fractal, *Names({MainFile}), true);
  EXPECT_EQ(Describe(*Fractal, Result.Recompiled), TStrings{"A formula"});
  // The slot whose entry is gone gives one failure and is not listed as recompiled; the other slot
  // must not suffer from it.
  ASSERT_EQ(Result.Failures.size(), 1u);
  EXPECT_NE(Result.Failures[0].find("Could not open"), std::string::npos) << Result.Failures[0];
  TAbstractFormula* Cubic = Layer(*Fractal, "B")->GetFormula();
  // The slot keeps its entry name and stays free of errors although the file no longer has the
  // entry.
  EXPECT_EQ(Cubic->GetEntryName(), "Cubic");
  EXPECT_FALSE(Cubic->GetHasError());
  // The update around the reload must be closed after a failure too.
  EXPECT_FALSE(Fractal->IsUpdating());
}

// Two documents read the same file; the one the user works on is Active.
// Whatever order the documents hear of the change in, an error shows in
// the messages, the active document's first.
struct TMessagesCase {
  const char* Name;
  // Each document reads one entry only, so BreakPlain hits the other document and BreakCubic the
  // active one.
  bool BreakPlain;
  bool BreakCubic;
  bool ActiveFirst;
  // "active", "other" or "" (no error): whose slot shows its error.
  const char* Shown;
};

class FractalReloadMessages : public FractalReload, public testing::WithParamInterface<TMessagesCase> {};

TEST_P(FractalReloadMessages, AnErrorOfTheChangeStaysInView) {
  const TMessagesCase& Case = GetParam();
  // The active document reads only Cubic, the other only Plain.
  auto Active = NewDocument();
  auto Other = NewDocument();
  // NewDocument gives both documents both entries; clearing one formula in each leaves Cubic to
  // the active document and Plain to the other.
  Layer(*Active, "A")->GetFormula()->ClearFormula();
  Layer(*Other, "B")->GetFormula()->ClearFormula();
  // Held in a variable because both reloads use the same list.
  const auto FilesList = Names({MainFile});
  // Written once, with all breaks in it, before either document reloads: for both it is the same
  // change.
  Write("Main.kxm", Entry("Plain", PlainBody("Plain") + (Case.BreakPlain ? "x = (\r\n" : "")) +
                        Entry("Cubic", Case.BreakCubic ? BrokenCubicBody : CubicBody));
  const TStringList& Files = *FilesList;
  // The last argument is true for the active document only. In "OtherBrokenActiveLast" the other
  // document reports its error first, and the active one then compiles well but must not clear
  // that message.
  if (Case.ActiveFirst) ReloadSlotsUsingFiles(*Active, Files, true);
  ReloadSlotsUsingFiles(*Other, Files, false);
  if (!Case.ActiveFirst) ReloadSlotsUsingFiles(*Active, Files, true);

  TAbstractFormula* ActiveSlot = Layer(*Active, "B")->GetFormula();
  TAbstractFormula* OtherSlot = Layer(*Other, "A")->GetFormula();
  // Each slot has its own error state, whichever error the messages show.
  ASSERT_EQ(ActiveSlot->GetHasError(), Case.BreakCubic);
  ASSERT_EQ(OtherSlot->GetHasError(), Case.BreakPlain);
  const std::string Shown = Case.Shown;
  if (Shown.empty()) {
    EXPECT_EQ(GetErrorManager()->GetMessageCount(), 0);
    return;
  }
  EXPECT_EQ(GetErrorManager()->GetSource(), Shown == "active" ? ActiveSlot : OtherSlot);
  // One message even when both are broken: the errors do not add up, and the active document's is
  // the one shown.
  ASSERT_EQ(GetErrorManager()->GetMessageCount(), 1);
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetKind(), cmError);
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetDescription(), MainFile);
}

// Every combination with an error runs in both orders, since the order must not change what is
// shown. Without an error one order is tried.
INSTANTIATE_TEST_SUITE_P(Fractal, FractalReloadMessages,
                         testing::Values(TMessagesCase{"BothBrokenActiveFirst", true, true, true, "active"},
                                         TMessagesCase{"BothBrokenActiveLast", true, true, false, "active"},
                                         TMessagesCase{"OtherBrokenActiveFirst", true, false, true, "other"},
                                         TMessagesCase{"OtherBrokenActiveLast", true, false, false, "other"},
                                         TMessagesCase{"ActiveBrokenActiveFirst", false, true, true, "active"},
                                         TMessagesCase{"ActiveBrokenActiveLast", false, true, false, "active"},
                                         TMessagesCase{"NoneBroken", false, false, true, ""}),
                         [](const testing::TestParamInfo<TMessagesCase>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
