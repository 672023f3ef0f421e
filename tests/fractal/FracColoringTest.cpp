/*
 * Tests the inside and outside coloring slots from their compiler configurations down to the index
 * or colour computed for a pixel. Small formula files are written and selected in a slot; the
 * tests then look at the saved section text, the logged events, the compiled images and the
 * routines handed out. Code runs on a variables record: PrepareInstance fills in the coloring's
 * data and entry points, a routine works on the record, and ReleaseInstance frees the data again.
 * Where per-iteration code or old z values matter, TMainRoutine assembles a fractal formula's loop
 * with the inside coloring's block in it.
 */
#include "fractal/FracColoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompBackEnd.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompCompiler.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "general/GenAlignedBlocks.h"
#include "general/GenColor.h"
#include "general/HugeMath.h"
#include "tests/fractal/FormulaSlotTestSupport.h"

namespace {

// Records come from CreateFractalVars and have to go back through DestroyFractalVars; a plain
// delete through the common type would not match how they were made.
struct TColoringVarsDeleter {
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};
using TVarsPtr = std::unique_ptr<TCommonFractalVars, TColoringVarsDeleter>;

// The precision chosen here decides which record type is behind the common pointer. IndexOf and
// SetPixel reinterpret that pointer, so they must be given the same precision.
TVarsPtr NewVars(TFloatPrecision Precision) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(Precision);
  return TVarsPtr(CreateFractalVars(&Configuration));
}

double IndexOf(TCommonFractalVars* Vars, TFloatPrecision Precision) {
  switch (Precision) {
    case fpDouble: return reinterpret_cast<TDoubleFractalVars*>(Vars)->Fields.IndexValue;
    case fpExtended: return static_cast<double>(reinterpret_cast<TExtendedFractalVars*>(Vars)->Fields.IndexValue);
    case fpHuge: return static_cast<double>(reinterpret_cast<THugeFractalVars*>(Vars)->HugeIndex->GetExtended());
  }
  // Reached for a value outside the enumeration. NAN compares unequal to every number, so the
  // calling check fails instead of passing by chance.
  return NAN;
}

void SetPixel(TCommonFractalVars* Vars, TFloatPrecision Precision, double Re, double Im) {
  switch (Precision) {
    case fpDouble: reinterpret_cast<TDoubleFractalVars*>(Vars)->Fields.Pixel = {Re, Im}; break;
    case fpExtended: reinterpret_cast<TExtendedFractalVars*>(Vars)->Fields.Pixel = {Re, Im}; break;
    case fpHuge:
      // In huge precision the pixel is a pair of number objects owned by the record, so their
      // values are changed in place and the pointers stay.
      reinterpret_cast<THugeFractalVars*>(Vars)->HugePixel[0]->SetExtended(Re);
      reinterpret_cast<THugeFractalVars*>(Vars)->HugePixel[1]->SetExtended(Im);
      break;
  }
}

// The items of a written section, by key.
std::map<std::string, std::string> ItemsOf(const std::string& Text) {
  // The text is wrapped in an entry with a header and a closing brace, so that the reader meets it
  // the way it stands in a file.
  auto Reader = TParReader::CreateFromText(MakeEntryHeader("Written", "", ekEntry) + Text + "}\r\n");
  std::map<std::string, std::string> Items;
  for (;;) {
    const std::string Name = Reader->ReadItem();
    // An empty name has two meanings, told apart by the section: with a section name it marks a
    // new section and reading goes on, without one it is the end.
    if (Name.empty()) {
      if (Reader->GetSection().empty()) break;
      continue;
    }
    // If a key occurs twice, the later value replaces the earlier one.
    Items[Name] = Reader->GetValue();
  }
  return Items;
}

// Fixture whose slots report into Log. The handlers turn each event into one line, so a test can
// compare kind, caption and order of events as plain strings.
class FracColoring : public TSlotFixture {
protected:
  FracColoring() : TSlotFixture("com.korvexalinth.fraccoloring.1/") {}

  template <class T>
  std::unique_ptr<T> NewColoring() {
    auto Slot = std::make_unique<T>(&Owner);
    // The handlers are bound to this fixture object, so a slot must be destroyed before it; the
    // tests keep slots in local variables.
    Slot->SetOnRelink(TNotifyEvent(this, &FracColoring::HandleRelink));
    Slot->SetOnRecalculate(TRecalculateEvent(this, &FracColoring::HandleRecalculate));
    Slot->SetOnSolidColorChange(TNotifyEvent(this, &FracColoring::HandleSolidColor));
    return Slot;
  }
  // A coloring entry "Main" with that body in a file of its own.
  std::string WriteColoring(const std::string& Body) {
    // The counter gives each call a new file name, Coloring1.kcl, Coloring2.kcl and so on, so a
    // second formula in one test does not overwrite the first.
    return Write("Coloring" + std::to_string(++FileCount) + ".kcl",
                 MakeEntryHeader("Main", "", ekEntry) + Body + "}\r\n");
  }
  static std::string TextOf(TAbstractFormula& Slot) {
    TParWriter Writer;
    Slot.SaveToPar(Writer);
    Writer.Finish();
    return Writer.GetText();
  }

  void HandleRelink(TObject*) { Log.push_back("Relink"); }
  void HandleRecalculate(TObject*, const std::string& Caption) { Log.push_back("Recalculate " + Caption); }
  void HandleSolidColor(TObject*) { Log.push_back("Solid"); }

  // Returns the events since the last call and leaves the log empty, so consecutive checks do not
  // see each other's events.
  std::vector<std::string> TakeLog() { return std::exchange(Log, {}); }

  std::vector<std::string> Log;
  int32_t FileCount = 0;
};

// ---------------------------------------------------------------------------
// Configurations

TEST_F(FracColoring, BothConfigurationsHaveTheColoringSectionsAndOldZ) {
  struct TCase {
    TCompilerConfiguration* Configuration;
    TColoringFormulaType Type;
  };
  for (const TCase& Case : {TCase{GetInsideColoringConfiguration(), cftInside},
                            TCase{GetOutsideColoringConfiguration(), cftOutside}}) {
    TCompilerConfiguration& C = *Case.Configuration;
    EXPECT_EQ(C.GetColoringFormulaType(), Case.Type);
    // Code without a section label belongs to this section, which is why a later test can select
    // an entry consisting of "#index = 0.75" alone.
    EXPECT_EQ(C.GetStartSectionName(), "FINAL");
    EXPECT_EQ(C.LeadingSectionFor("FINAL"), "INIT");
    EXPECT_EQ(C.LeadingSectionFor("GLOBAL"), "");
    // One analyzer takes all the labels in this order, because it keeps track of the sections
    // already passed.
    auto Analyzer = C.CreateSectionAnalyzer();
    for (const char* Label : {"GLOBAL", "INIT", "LOOP", "FINAL", "DEFAULT"})
      EXPECT_NE(Analyzer->EnterSection(Label), stUnknown) << Label;
    // Sections cannot go back: after LOOP, INIT is refused. This needs a fresh analyzer, since the
    // first one has already moved on to the end.
    auto Backwards = C.CreateSectionAnalyzer();
    EXPECT_NE(Backwards->EnterSection("LOOP"), stUnknown);
    EXPECT_EQ(Backwards->EnterSection("INIT"), stUnknown);
    auto* OldZ = dynamic_cast<TOldZHandler*>(C.GetCustomFunctionHandler("oldz"));
    // The cast gives null both for a missing handler and for one of another class, so this line
    // covers the two cases before the pointer is used.
    ASSERT_NE(OldZ, nullptr);
    EXPECT_EQ(OldZ->GetFinalSection()->GetName(), "FINAL");
    // The number of iterations is known once the loop has ended, so #numiter can be read in FINAL
    // but not in LOOP.
    EXPECT_TRUE(OldZ->GetFinalSection()->IsReadable(preNumIter));
    EXPECT_FALSE(OldZ->GetLoopSection()->IsReadable(preNumIter));
    EXPECT_TRUE(OldZ->GetFinalSection()->IsWritable(preColor));
    TPredefined Partner;
    // A formula sets either #color or #index, and the configuration finds the second when asked
    // about the first.
    ASSERT_TRUE(C.FindExclusivePartner(preColor, Partner));
    EXPECT_EQ(Partner, preIndex);
    EXPECT_TRUE(C.IsConstantPredefined(preMaxIter));
  }
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(FracColoring, ANewColoringWritesOnlyItsTransferFunction) {
  auto Inside = NewColoring<TInsideColoring>();
  auto Outside = NewColoring<TOutsideColoring>();
  EXPECT_EQ(Inside->GetDefaultMode(), cdNone);
  EXPECT_TRUE(Inside->GetEmpty());
  EXPECT_EQ(Inside->GetDensity()->GetValue(), 1);
  EXPECT_EQ(Inside->GetOffset()->GetValue(), 0);
  EXPECT_EQ(Inside->GetRepeat()->GetValue(), 1);
  EXPECT_EQ(Inside->GetSolidColor()->GetValue(), 0xFF000000u);
  EXPECT_EQ(Inside->GetTransferFunction()->GetValue(), trNone);
  EXPECT_EQ(Outside->GetTransferFunction()->GetValue(), trLinear);

  // The transfer function is written even at its default, because that default depends on the slot
  // kind: 0 inside and 1 outside. The other keys are left out while they have their defaults.
  const std::map<std::string, std::string> InsideItems = ItemsOf(TextOf(*Inside));
  EXPECT_EQ(InsideItems, (std::map<std::string, std::string>{{"transfer", "0"}}));
  const std::map<std::string, std::string> OutsideItems = ItemsOf(TextOf(*Outside));
  EXPECT_EQ(OutsideItems, (std::map<std::string, std::string>{{"transfer", "1"}}));
  // rfind with position 0 can match at the very start only, so this tests for a prefix.
  EXPECT_EQ(TextOf(*Outside).rfind("outside:", 0), 0u);
  EXPECT_EQ(TextOf(*Inside).rfind("inside:", 0), 0u);
}

TEST_F(FracColoring, KeysAreWrittenWhenTheyLeaveTheirDefaults) {
  struct TCase {
    const char* Key;
    std::function<void(TAbstractColoring&)> Change;
    std::string Written;  // empty: left out
  };
  // The solid cases turn on the top byte: 0xFF000000 is the default and is left out, while
  // 0x00000000 differs from it in that byte alone and must be written.
  const TCase Cases[] = {
      {"density", [](TAbstractColoring& C) { C.GetDensity()->SetValue(2.5); }, "2.5"},
      {"offset", [](TAbstractColoring& C) { C.GetOffset()->SetValue(-40); }, "-40"},
      {"repeat", [](TAbstractColoring& C) { C.GetRepeat()->SetValue(0); }, "0"},
      {"transfer", [](TAbstractColoring& C) { C.GetTransferFunction()->SetValue(trCubeRoot); }, "5"},
      {"solid", [](TAbstractColoring& C) { C.GetSolidColor()->SetValue(0x00000000u); }, ColorToStr(0x00000000u)},
      {"solid", [](TAbstractColoring& C) { C.GetSolidColor()->SetValue(0xFF000000u); }, ""},
      {"solid", [](TAbstractColoring& C) { C.GetSolidColor()->SetValue(0x800000FFu); }, ColorToStr(0x800000FFu)},
  };
  for (const TCase& Case : Cases) {
    // A new slot for each case keeps an earlier change from adding its key to the text.
    auto Slot = NewColoring<TOutsideColoring>();
    Case.Change(*Slot);
    const std::map<std::string, std::string> Items = ItemsOf(TextOf(*Slot));
    const auto It = Items.find(Case.Key);
    if (Case.Written.empty()) {
      EXPECT_EQ(It, Items.end()) << Case.Key;
    } else {
      // The iterator is dereferenced next, so a missing key has to end the test here.
      ASSERT_NE(It, Items.end()) << Case.Key;
      EXPECT_EQ(It->second, Case.Written) << Case.Key;
    }
  }
}

TEST_F(FracColoring, ReadingAppliesTheKeysAtTheEndOfTheSection) {
  auto Slot = NewColoring<TInsideColoring>();
  auto Reader = ReaderOf("inside:\r\n  density=0.25 transfer=6 offset=120 repeat=no solid=" + ColorToStr(0x80FF0000u) + "\r\n");
  Slot->LoadFromPar(*Reader);
  // 0.25 is exact in binary, so the value read from text can be compared for equality.
  EXPECT_EQ(Slot->GetDensity()->GetValue(), 0.25L);
  EXPECT_EQ(Slot->GetTransferFunction()->GetValue(), trLog);
  EXPECT_EQ(Slot->GetOffset()->GetValue(), 120);
  EXPECT_EQ(Slot->GetRepeat()->GetValue(), 0);
  EXPECT_EQ(Slot->GetSolidColor()->GetValue(), 0x80FF0000u);
  // The flag was read from the word "no" and is written back as a number.
  EXPECT_EQ(ItemsOf(TextOf(*Slot))["repeat"], "0");

  // Keys left out take their defaults, the slot kind's transfer function
  // among them; an outside section is read by an inside slot too.
  Slot->LoadFromPar(*ReaderOf("outside:\r\n  offset=3\r\n"));
  EXPECT_EQ(Slot->GetDensity()->GetValue(), 1);
  EXPECT_EQ(Slot->GetTransferFunction()->GetValue(), trNone);
  EXPECT_EQ(Slot->GetOffset()->GetValue(), 3);
  EXPECT_EQ(Slot->GetRepeat()->GetValue(), 1);
  EXPECT_EQ(Slot->GetSolidColor()->GetValue(), 0xFF000000u);
}

TEST_F(FracColoring, ReadColoringParTakesTheCallersSolidColourAndRestoresTheDefault) {
  auto Slot = NewColoring<TOutsideColoring>();
  // The colour passed in serves as the default for this one read. The section has no solid key, so
  // the slot takes 0xFF00FF00, while its lasting default is opaque black again afterwards.
  Slot->ReadColoringPar(*ReaderOf("outside:\r\n  density=2\r\n"), 0xFF00FF00u);
  EXPECT_EQ(Slot->GetSolidColor()->GetValue(), 0xFF00FF00u);
  EXPECT_EQ(Slot->GetDefaultSolidColor(), 0xFF000000u);
  // A solid colour in the section wins over the caller's.
  Slot->ReadColoringPar(*ReaderOf("outside:\r\n  solid=" + ColorToStr(0xFF0000FFu) + "\r\n"), 0xFF00FF00u);
  EXPECT_EQ(Slot->GetSolidColor()->GetValue(), 0xFF0000FFu);
  // A bad colour text is the reader's error at its position; the default
  // comes back all the same.
  EXPECT_THROW(Slot->ReadColoringPar(*ReaderOf("outside:\r\n  solid=nocolor\r\n"), 0xFF00FF00u), EInvalidParFile);
  EXPECT_EQ(Slot->GetDefaultSolidColor(), 0xFF000000u);
}

TEST_F(FracColoring, ValueChangesRequestRecalculationsAndTheSolidColourFiresItsEvent) {
  auto Slot = NewColoring<TInsideColoring>();
  // Drops whatever was logged while the slot was set up, so that the comparison below sees the
  // five changes alone.
  TakeLog();
  Slot->GetDensity()->SetValue(3);
  Slot->GetTransferFunction()->SetValue(trSqrt);
  Slot->GetOffset()->SetValue(10);
  Slot->GetRepeat()->SetValue(0);
  Slot->GetSolidColor()->SetValue(0xFF112233u);
  // The whole log is compared, so an extra, missing or reordered event fails. The solid colour
  // must show up as "Solid" and not as a recalculation.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Recalculate Color Density", "Recalculate Transfer Function",
                                                 "Recalculate Offset", "Recalculate Repeat Gradient", "Solid"}));
}

// ---------------------------------------------------------------------------
// Compiling and linking

TEST_F(FracColoring, SelectingAFormulaMakesAnUnanimatedTransferNoneLinear) {
  const std::string Path = WriteColoring("final:\r\n#index = 0.5\r\n");
  auto Plain = NewColoring<TInsideColoring>();
  Plain->SelectFormula(Path, "Main");
  ASSERT_FALSE(Plain->GetHasError()) << Plain->GetErrorDescription();
  EXPECT_EQ(Plain->GetTransferFunction()->GetValue(), trLinear);

  auto Animated = NewColoring<TInsideColoring>();
  // The transfer function gets its keys before the formula is selected, because SelectFormula is
  // the step that would turn trNone into trLinear. With keys present the value must stay as it is,
  // and the keys must survive.
  dynamic_cast<IAnimatedObject*>(Animated->GetTransferFunction())->SetAsText("0@#0LL0@#1600");
  Animated->SelectFormula(Path, "Main");
  EXPECT_EQ(Animated->GetTransferFunction()->GetValue(), trNone);
  EXPECT_GT(dynamic_cast<IAnimatedObject*>(Animated->GetTransferFunction())->GetKeyCount(), 0);

  // Without a formula nothing changes.
  auto Empty = NewColoring<TInsideColoring>();
  Empty->UseBlocksDefault();
  EXPECT_EQ(Empty->GetTransferFunction()->GetValue(), trNone);
}

TEST_F(FracColoring, TheColoringModeFollowsTheUseOfColor) {
  auto Slot = NewColoring<TOutsideColoring>();
  EXPECT_EQ(Slot->GetColoringMode(), cmGradient);
  Slot->SelectFormula(WriteColoring("final:\r\n#color = rgb(1, 0, 0)\r\n"), "Main");
  ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  EXPECT_EQ(Slot->GetColoringMode(), cmDirect);
  // The mode is worked out anew for the selected formula: after one that sets #color, a formula
  // that sets #index brings the gradient back.
  Slot->SelectFormula(WriteColoring("final:\r\n#index = 0.5\r\n"), "Main");
  EXPECT_EQ(Slot->GetColoringMode(), cmGradient);
}

TEST_F(FracColoring, EveryCompileAndLinkFillsTheImagesAndFiresTheRelinkEvent) {
  auto Slot = NewColoring<TOutsideColoring>();
  TakeLog();
  // The entry has code in INIT, LOOP and FINAL, so that none of the four images stays empty.
  // Reading #z in the loop is what makes UsesZ true, and @scale gives the later link a parameter
  // to compile in.
  Slot->SelectFormula(WriteColoring("init:\r\nfloat n = 0\r\nloop:\r\nn = n + |#z|\r\nfinal:\r\n#index = n * @scale\r\n"
                                    "default:\r\nparam scale\r\ndefault = 1.0\r\nendparam\r\n"),
                      "Main");
  ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  std::vector<std::string> Events = TakeLog();
  // Relink events are counted and other events ignored, since this test is about one relink for
  // one compile.
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Relink"), 1);
  for (TExecutableCodeAssembler* Image :
       {Slot->GetInitCode(), Slot->GetFramedLoopCode(), Slot->GetLoopCode(), Slot->GetFinalCode()}) {
    ASSERT_NE(Image, nullptr);
    EXPECT_GT(Image->GetLength(), 0);
  }
  ASSERT_NE(Slot->GetLoopSection(), nullptr);
  // The slot hands out the back end's own section object, not a copy, so the pointer is good as
  // long as the back end keeps that section.
  EXPECT_EQ(Slot->GetLoopSection(), Slot->GetBackEnd()->FindSectionCode("LOOP"));
  EXPECT_TRUE(Slot->UsesZ());

  // A link without compile (a new value of the parameter compiled in) fires it again.
  Slot->RequestLink("Link");
  Events = TakeLog();
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Relink"), 1);

  Slot->UseNoneDefault();
  Events = TakeLog();
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Relink"), 1);
  EXPECT_EQ(Slot->GetLoopSection(), nullptr);
  EXPECT_FALSE(Slot->UsesZ());
  // The images still exist without a formula and are merely emptied, so they can be used here
  // without a null check.
  for (TExecutableCodeAssembler* Image :
       {Slot->GetInitCode(), Slot->GetFramedLoopCode(), Slot->GetLoopCode(), Slot->GetFinalCode()})
    EXPECT_EQ(Image->GetLength(), 0);
}

TEST_F(FracColoring, RoutineGettersStandInForEmptySections) {
  auto Slot = NewColoring<TInsideColoring>();
  // An empty slot still supplies routines for INIT and FINAL, which can be called at once. Loop
  // routines are null instead, meaning that there is nothing to run per iteration.
  ASSERT_NE(Slot->GetInitRoutine(), nullptr);
  EXPECT_EQ(Slot->GetLoopRoutine(), nullptr);
  EXPECT_EQ(Slot->GetFramedLoopRoutine(), nullptr);
  EXPECT_EQ(Slot->GetFinalRoutine(), GetDefaultColoringRoutine(cdNone, fpDouble));
  Slot->UseBlocksDefault();
  EXPECT_EQ(Slot->GetFinalRoutine(), GetDefaultColoringRoutine(cdBlocks, fpDouble));
  Slot->UseGradientDefault();
  EXPECT_EQ(Slot->GetDefaultMode(), cdGradient);
  EXPECT_EQ(Slot->GetFinalRoutine(), GetDefaultColoringRoutine(cdGradient, fpDouble));
  // The do-nothing INIT leaves the record alone.
  TVarsPtr Vars = NewVars(fpDouble);
  // 7 stands for any earlier content; the routine must leave it in place.
  Vars->IterationCount = 7;
  Slot->GetInitRoutine()(Vars.get());
  EXPECT_EQ(Vars->IterationCount, 7);

  // An entry with FINAL alone: the FINAL image, the stand-ins for the rest.
  Slot->SelectFormula(WriteColoring("#index = 0.75\r\n"), "Main");
  ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  EXPECT_EQ(Slot->GetInitCode()->GetLength(), 0);
  EXPECT_EQ(Slot->GetLoopRoutine(), nullptr);
  EXPECT_EQ(Slot->GetFramedLoopRoutine(), nullptr);
  // For a compiled FINAL section the routine is the start of the image's code, so it is tied to
  // that image and changes with the next compile or link.
  EXPECT_EQ(reinterpret_cast<void*>(Slot->GetFinalRoutine()), Slot->GetFinalCode()->GetCode());
  // Selecting a default clears the formula.
  Slot->UseBlocksDefault();
  EXPECT_TRUE(Slot->GetEmpty());
  EXPECT_EQ(Slot->GetFinalRoutine(), GetDefaultColoringRoutine(cdBlocks, fpDouble));
}

// ---------------------------------------------------------------------------
// Default FINAL routines

TEST_F(FracColoring, DefaultRoutinesInEachPrecision) {
  struct TCase {
    TColoringDefaultMode Mode;
    int32_t Iterations;
    double Re, Im;
    int32_t X, Width;
    double Index;
  };
  // With cdNone the index is the iteration count times 0.01, so 250 gives 2.5. cdBlocks alternates
  // between 0 and 0.5: going from (0.1, 0.1) across one axis gives 0.5, across both gives 0 again.
  // cdGradient is the column divided by the image width, 200 / 800 = 0.25, and a width of 0 gives
  // 0 instead of a division by zero.
  const TCase Cases[] = {
      {cdNone, 250, 0, 0, 0, 0, 2.5},
      {cdNone, 0, 0, 0, 0, 0, 0},
      {cdBlocks, 0, 0.1, 0.1, 0, 0, 0},
      {cdBlocks, 0, 0.3, 0.1, 0, 0, 0.5},
      {cdBlocks, 0, -0.1, 0.1, 0, 0, 0.5},
      {cdBlocks, 0, -0.1, -0.1, 0, 0, 0},
      {cdBlocks, 0, 1.0, 0.25, 0, 0, 0.5},
      {cdGradient, 0, 0, 0, 200, 800, 0.25},
      {cdGradient, 0, 0, 0, 0, 800, 0},
      {cdGradient, 0, 0, 0, 200, 0, 0},
  };
  for (TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    // One record serves all cases of a precision, so the loop below sets every input again,
    // including those the mode does not use.
    TVarsPtr Vars = NewVars(Precision);
    for (const TCase& Case : Cases) {
      Vars->IterationCount = Case.Iterations;
      Vars->PixelX = Case.X;
      Vars->ImageWidth = Case.Width;
      SetPixel(Vars.get(), Precision, Case.Re, Case.Im);
      GetDefaultColoringRoutine(Case.Mode, Precision)(Vars.get());
      // A tolerance is needed because the factor 0.01 is held in single precision: 250 times it is
      // about 2.49999994, some 6e-8 below the table's 2.5.
      EXPECT_NEAR(IndexOf(Vars.get(), Precision), Case.Index, 1e-6)
          << "mode " << int(Case.Mode) << " precision " << int(Precision) << " pixel " << Case.Re << "," << Case.Im;
    }
  }
  // Only the factor is single precision: 250 × 0.01f, not 2.5f.
  TVarsPtr Vars = NewVars(fpDouble);
  Vars->IterationCount = 250;
  GetDefaultColoringRoutine(cdNone, fpDouble)(Vars.get());
  EXPECT_EQ(IndexOf(Vars.get(), fpDouble), 250 * static_cast<double>(0.01f));
}

// ---------------------------------------------------------------------------
// Instance data

TEST_F(FracColoring, PrepareInstanceFillsTheColoringsOwnFields) {
  auto Inside = NewColoring<TInsideColoring>();
  auto Outside = NewColoring<TOutsideColoring>();
  Outside->UseGradientDefault();
  TVarsPtr Vars = NewVars(fpDouble);
  // Both colorings fill the same record. They use separate fields, so neither call may disturb
  // what the other one wrote.
  Inside->PrepareInstance(Vars.get());
  Outside->PrepareInstance(Vars.get());
  // Without a formula there is no data.
  EXPECT_EQ(Vars->InsideInstance, nullptr);
  EXPECT_EQ(Vars->OutsideInstance, nullptr);
  EXPECT_EQ(Vars->InsideInitEntry, reinterpret_cast<void*>(Inside->GetInitRoutine()));
  EXPECT_EQ(Vars->InsideFramedLoopEntry, nullptr);
  EXPECT_EQ(Vars->InsideLoopEntry, nullptr);
  EXPECT_EQ(Vars->InsideFinalEntry, reinterpret_cast<void*>(GetDefaultColoringRoutine(cdNone, fpDouble)));
  EXPECT_EQ(Vars->OutsideFinalEntry, reinterpret_cast<void*>(GetDefaultColoringRoutine(cdGradient, fpDouble)));
  Inside->ReleaseInstance(Vars.get());
  Outside->ReleaseInstance(Vars.get());

  // Variables declared in INIT and used in later sections live in the instance data. That is why
  // the size must exceed 8, the bytes of the owner word.
  Outside->SelectFormula(WriteColoring("init:\r\nfloat a = 1\r\nint b = 2\r\nloop:\r\na = a + b\r\nfinal:\r\n#index = a\r\n"),
                         "Main");
  ASSERT_FALSE(Outside->GetHasError()) << Outside->GetErrorDescription();
  ASSERT_GT(Outside->GetDataSize(), 8);
  Outside->PrepareInstance(Vars.get());
  ASSERT_NE(Vars->OutsideInstance, nullptr);
  // Preparing the outside coloring must leave the inside pointer alone; it is still null from
  // before.
  EXPECT_EQ(Vars->InsideInstance, nullptr);
  // The first word holds the owner; the rest starts zero.
  const auto* Words = static_cast<const uint64_t*>(Vars->OutsideInstance);
  EXPECT_EQ(reinterpret_cast<TObject*>(Words[0]), static_cast<TObject*>(Outside.get()));
  // The variable a is 0 here and not 1, because INIT has not run yet: PrepareInstance creates the
  // data, the compiled code gives it values.
  for (int32_t I = 1; I < Outside->GetDataSize() / 8; ++I) EXPECT_EQ(Words[I], 0u) << I;
  EXPECT_EQ(Vars->OutsideInitEntry, Outside->GetInitCode()->GetCode());
  EXPECT_EQ(Vars->OutsideFramedLoopEntry, Outside->GetFramedLoopCode()->GetCode());
  EXPECT_EQ(Vars->OutsideLoopEntry, Outside->GetLoopCode()->GetCode());
  EXPECT_EQ(Vars->OutsideFinalEntry, Outside->GetFinalCode()->GetCode());
  Outside->ReleaseInstance(Vars.get());
  // The pointer is cleared on release, so the record does not keep an address that has been freed.
  EXPECT_EQ(Vars->OutsideInstance, nullptr);
}

// ---------------------------------------------------------------------------
// The loop code in the fractal formula's main routine

TEST_F(FracColoring, GatherLoopUsageAndAppendLoopCodeCarryTheLoopBlock) {
  auto Slot = NewColoring<TInsideColoring>();
  TRegisterSet Registers;
  // Nonzero starting values show whether the call adds to what the caller has gathered or
  // overwrites it. An empty slot must change neither number.
  int32_t Stack = 16, Code = 100;
  Slot->GatherLoopUsage(Registers, Stack, Code);
  EXPECT_EQ(Stack, 16);
  EXPECT_EQ(Code, 100);
  TFloatConfiguration Configuration;
  auto Image = GetExecutableCodeAssemblerClass()->Create(&Configuration);
  Slot->AppendLoopCode(Image.get());
  EXPECT_EQ(Image->GetSize(), 0);

  Slot->SelectFormula(WriteColoring("init:\r\nfloat n = 0\r\nloop:\r\nn = n + |#z|\r\nfinal:\r\n#index = n\r\n"), "Main");
  ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  TRoutineAssembler* Loop = Slot->GetLoopSection();
  ASSERT_NE(Loop, nullptr);
  Slot->GatherLoopUsage(Registers, Stack, Code);
  // Sizes add up: the loop block plus the instruction that loads the coloring's instance pointer
  // in front of it.
  EXPECT_EQ(Code, 100 + Loop->GetLength() + GetExecutableCodeAssemblerClass()->GetLoadInstanceSize());
  // The frame is a maximum, not a sum, because the blocks of the main routine share one frame.
  EXPECT_EQ(Stack, std::max(16, Loop->GetFrameSize()));
  for (int32_t R = 0; R < 256; ++R) {
    // The registers gathered may include more than the loop uses, but none of the used ones may be
    // missing.
    if (Loop->GetUsedRegisters().Contains(static_cast<uint8_t>(R))) {
      EXPECT_TRUE(Registers.Contains(static_cast<uint8_t>(R))) << R;
    }
  }
  Slot->AppendLoopCode(Image.get());
  // The appended size must equal the size announced by GatherLoopUsage, since TMainRoutine passes
  // the announced size to AppendLoopBody before the block itself is there.
  EXPECT_EQ(Image->GetSize(), Loop->GetLength() + GetExecutableCodeAssemblerClass()->GetLoadInstanceSize());
}

// A fractal formula compiled by a plain compiler object and its main
// routine assembled as the formula slot does it, with the inside
// coloring's per-iteration code in its loop.
class TMainRoutine {
public:
  TMainRoutine(TAnimationContainer* Owner, const std::string& Path, TAbstractColoring& Coloring)
      : FFormula(Owner, Configuration()) {
    // Has to come before SelectFormula, which compiles the code: formula and coloring work on the
    // same record and so need the same precision.
    FFormula.GetFloatConfiguration()->SetPrecision(Coloring.GetFloatConfiguration()->GetPrecision());
    FFormula.SelectFormula(Path, "Main");
    // Throwing here is harmless to FData, which is allocated as the last step; the destructor does
    // not run for an object whose constructor throws.
    if (FFormula.GetHasError()) throw Exception("formula: " + FFormula.GetErrorDescription());
    TCompilerBackEnd* BackEnd = FFormula.GetBackEnd();
    TRoutineAssembler* Init = BackEnd->FindSectionCode("INIT");
    TRoutineAssembler* Loop = BackEnd->FindSectionCode("LOOP");
    TRoutineAssembler* Bailout = BackEnd->FindSectionCode("BAILOUT");
    TRegisterSet Registers = Init->GetUsedRegisters() + Loop->GetUsedRegisters() + Bailout->GetUsedRegisters();
    int32_t Stack = std::max({Init->GetFrameSize(), Loop->GetFrameSize(), Bailout->GetFrameSize()});
    int32_t ColoringSize = 0;
    // The prologue is emitted once for all blocks, so the coloring's registers and frame size have
    // to be merged in before it. ColoringSize stays 0 if there is no per-iteration code.
    Coloring.GatherLoopUsage(Registers, Stack, ColoringSize);
    const int32_t FormulaInstance = static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance));
    FImage = GetExecutableCodeAssemblerClass()->Create(FFormula.GetFloatConfiguration());
    FImage->EmitPrologue(Registers, Stack);
    FImage->EmitLoadInstance(FormulaInstance);
    FImage->AppendCode(Init);
    FImage->EmitLoopEntry();
    // Start of the loop body. EmitLoopCheck later gets the distance from here to the end of the
    // coloring block, which is how far the jump back has to reach.
    const int32_t BodyStart = FImage->GetSize();
    // The coloring block at the end of the loop loads its own instance pointer. Without this
    // reload the formula's LOOP would work on the coloring's data from the second iteration on.
    if (ColoringSize > 0) FImage->EmitLoadInstance(FormulaInstance);
    FImage->AppendCode(Loop);
    // The coloring block follows this code but is not there yet, so its size is passed in advance.
    FImage->AppendLoopBody(Bailout, ColoringSize);
    Coloring.AppendLoopCode(FImage.get());
    FImage->EmitLoopCheck(FImage->GetSize() - BodyStart);
    FImage->EmitLoopExit();
    FImage->EmitEpilogue();
    FImage->EmitReturn();
    // The extra 16 bytes keep the request above zero for a formula that has no data of its own.
    FData = AllocAlignedBlock(static_cast<size_t>(BackEnd->GetStorageAllocator()->GetDataSize()) + 16);
  }
  ~TMainRoutine() { FreeAlignedBlock(FData); }

  // FFormula is a plain compiler object and does not fill the record, so its data pointer is set
  // here. The pointer stays in the record afterwards; the colorings' fields must have been
  // prepared before the call.
  void Run(TCommonFractalVars* Vars) {
    Vars->FormulaInstance = FData;
    FImage->Execute(Vars);
  }

private:
  static TCompilerConfiguration* Configuration() {
    // Built on first use and kept until the program ends, so the compiler objects can go on using
    // the pointer.
    static const std::unique_ptr<TCompilerConfiguration> Formulas = CreateFormulaConfiguration();
    return Formulas.get();
  }

  TCompiler FFormula;
  std::unique_ptr<TExecutableCodeAssembler> FImage;
  void* FData = nullptr;
};

// z is 5 after INIT and grows by 1 each iteration; the pixel never bails out.
const char* const CountingFormula = "init:\r\nz = 5\r\nloop:\r\nz = z + 1\r\nbailout:\r\nreal(z) < 1000\r\n";

TEST_F(FracColoring, OldZReadsTheValuesOfZThatLoopStored) {
  constexpr int32_t MaxIterations = 10;
  struct TCase {
    const char* Argument;
    double Expected;
  };
  // After iteration k, z is 5 + k, so oldz(3) is 8 and oldz(#numiter) is 5 + 10 = 15. Indexes
  // below 0 or above #numiter give zero, and the large negative one checks that this also holds
  // far outside the range.
  const TCase Cases[] = {
      {"0", 5},                   // after INIT
      {"3", 8},
      {"#numiter", 5 + MaxIterations},
      {"-1", 0},                  // before the start
      {"#numiter + 1", 0},        // not stored
      {"-2147483647", 0},
  };
  const std::string FormulaPath = Write("Counting.kxm", MakeEntryHeader("Main", "", ekEntry) + CountingFormula + "}\r\n");
  auto Outside = NewColoring<TOutsideColoring>();
  for (const TCase& Case : Cases) {
    auto Inside = NewColoring<TInsideColoring>();
    // The limit is given twice and must agree: here as a constant for the compiled coloring,
    // before SelectFormula, and below in the record, where it ends the loop.
    Inside->GetConstants()->SetMaxIterations(MaxIterations);
    Inside->SelectFormula(WriteColoring("final:\r\n#index = real(oldz(" + std::string(Case.Argument) + "))\r\n"), "Main");
    ASSERT_FALSE(Inside->GetHasError()) << Inside->GetErrorDescription();
    TMainRoutine Main(&Owner, FormulaPath, *Inside);
    TVarsPtr Vars = NewVars(fpDouble);
    Inside->PrepareInstance(Vars.get());
    // The outside coloring has no formula, but its entry points in the record are filled in all
    // the same.
    Outside->PrepareInstance(Vars.get());
    Vars->MaxIterations = MaxIterations;
    Main.Run(Vars.get());
    // The bailout condition holds throughout, so the loop ends at the limit and the pixel goes to
    // the inside coloring.
    EXPECT_EQ(Vars->IterationCount, MaxIterations);
    EXPECT_EQ(IndexOf(Vars.get(), fpDouble), Case.Expected) << "oldz(" << Case.Argument << ")";
    Inside->ReleaseInstance(Vars.get());
    Outside->ReleaseInstance(Vars.get());
  }
}

TEST_F(FracColoring, PerIterationCodeSeesEveryIteration) {
  const std::string FormulaPath = Write("Counting.kxm", MakeEntryHeader("Main", "", ekEntry) + CountingFormula + "}\r\n");
  // The sum starts with z as INIT left it and adds z after each iteration. Multiplying n by 100000
  // packs two results into one index, because the sum stays far below that factor.
  const std::string ColoringPath = WriteColoring(
      "init:\r\nfloat sum = real(#z)\r\nint n = 0\r\nloop:\r\nsum = sum + real(#z)\r\nn = n + 1\r\n"
      "final:\r\n#index = sum + n * 100000\r\n");
  for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
    auto Inside = NewColoring<TInsideColoring>();
    auto Outside = NewColoring<TOutsideColoring>();
    // Set before SelectFormula, so that the code is compiled for the precision of the record made
    // below.
    Inside->GetFloatConfiguration()->SetPrecision(Precision);
    Outside->GetFloatConfiguration()->SetPrecision(Precision);
    Inside->SelectFormula(ColoringPath, "Main");
    ASSERT_FALSE(Inside->GetHasError()) << Inside->GetErrorDescription();
    TMainRoutine Main(&Owner, FormulaPath, *Inside);
    TVarsPtr Vars = NewVars(Precision);
    Inside->PrepareInstance(Vars.get());
    Outside->PrepareInstance(Vars.get());
    Vars->MaxIterations = 20;
    Main.Run(Vars.get());
    // 5 + 6 + ... + 25 and 20 iterations.
    EXPECT_EQ(Vars->IterationCount, 20);
    // 21 values with an average of 15 make 315, and 20 iterations add 2000000. A result of
    // 2000310, for example, would mean that the starting value was missed.
    EXPECT_EQ(IndexOf(Vars.get(), Precision), 315 + 20 * 100000) << "precision " << int(Precision);
    Inside->ReleaseInstance(Vars.get());
    Outside->ReleaseInstance(Vars.get());
  }
}

// A method written in formula code returns a colour: the callee copies it
// into the result slot its caller reserved, and the coloring's FINAL code
// hands it on through #color, in double and in arbitrary precision.
TEST_F(FracColoring, AClassMethodReturnsAColorToTheColoring) {
  const std::string Path =
      Write("Painter.kcl", MakeEntryHeader("Painter", "", ekClass) +
                               "public:\r\nfloat weight\r\n"
                               "color func shade(float x, color base)\r\n"
                               "return rgba(x * weight, green(base), blue(base) + x, 1)\r\nendfunc\r\n}\r\n" +
                               MakeEntryHeader("Main", "", ekEntry) +
                               "final:\r\nPainter p = new Painter\r\np.weight = 0.5\r\n"
                               "#color = p.shade(#numiter * 0.025, rgba(0, 0.75, 0.125, 0))\r\n}\r\n");
  for (TFloatPrecision Precision : {fpDouble, fpHuge}) {
    auto Slot = NewColoring<TOutsideColoring>();
    Slot->GetFloatConfiguration()->SetPrecision(Precision);
    Slot->SelectFormula(Path, "Main");
    ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
    ASSERT_EQ(Slot->GetColoringMode(), cmDirect);
    TVarsPtr Vars = NewVars(Precision);
    Slot->PrepareInstance(Vars.get());
    // No main routine runs in this test, so the count is set by hand; 20 * 0.025 makes x = 0.5.
    Vars->IterationCount = 20;
    // FINAL is run on its own, since this entry has neither INIT nor LOOP code.
    Slot->GetFinalCode()->Execute(Vars.get());
    // x = 0.5: every channel is exact in single precision.
    EXPECT_EQ(Vars->Color.Red, 0.25f) << "precision " << int(Precision);
    EXPECT_EQ(Vars->Color.Green, 0.75f) << "precision " << int(Precision);
    EXPECT_EQ(Vars->Color.Blue, 0.625f) << "precision " << int(Precision);
    EXPECT_EQ(Vars->Color.Alpha, 1.0f) << "precision " << int(Precision);
    Slot->ReleaseInstance(Vars.get());
  }
}

// Arbitrary-precision values of the instance data are made by PrepareInstance
// and freed by ReleaseInstance (a leak shows under the sanitizer).
TEST_F(FracColoring, InstanceDataOfArbitraryPrecision) {
  auto Slot = NewColoring<TInsideColoring>();
  // The precision has to be set before the formula is selected. Even without a formula it takes
  // effect, as the next line shows with the huge default routine.
  Slot->GetFloatConfiguration()->SetPrecision(fpHuge);
  EXPECT_EQ(Slot->GetFinalRoutine(), GetDefaultColoringRoutine(cdNone, fpHuge));
  Slot->SelectFormula(WriteColoring("init:\r\nfloat a = 1\r\ncomplex c = (1, 2)\r\nloop:\r\na = a + 1\r\n"
                                    "final:\r\n#index = a + real(c)\r\n"),
                      "Main");
  ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  TVarsPtr Vars = NewVars(fpHuge);
  Slot->PrepareInstance(Vars.get());
  ASSERT_NE(Vars->InsideInstance, nullptr);
  // Past the owner word, the three numbers are there.
  const auto* Words = static_cast<void* const*>(Vars->InsideInstance);
  int32_t Numbers = 0;
  // The float a takes one pointer and the complex c two, one for each part. They are counted
  // before INIT runs, so the number objects must already exist when the code stores into them.
  for (int32_t I = 1; I < Slot->GetDataSize() / 8; ++I) Numbers += Words[I] != nullptr;
  EXPECT_EQ(Numbers, 3);
  Slot->ReleaseInstance(Vars.get());
  EXPECT_EQ(Vars->InsideInstance, nullptr);
}

TEST_F(FracColoring, OldZBeyondTheStorageLimitIsARunTimeErrorNotAnAllocation) {
  const int64_t Limit = StorageLimit();
  // StorageLimit returns a reference to a shared setting. It is lowered to 16 MiB and put back
  // right after the compile, ahead of the checks, so a failing check cannot leave it changed for
  // other tests.
  StorageLimit() = int64_t(1) << 24;
  auto Slot = NewColoring<TOutsideColoring>();
  // Keeping z for two billion iterations would take many gigabytes, far more than the lowered
  // limit.
  Slot->GetConstants()->SetMaxIterations(2000000000);
  Slot->SelectFormula(WriteColoring("final:\r\n#index = |oldz(1)|\r\n"), "Main");
  StorageLimit() = Limit;
  // Too much storage does not count as a compile error: the formula is accepted and the problem is
  // reported as a run-time error.
  EXPECT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  EXPECT_EQ(Slot->GetRunTimeError(), reStorageExceeded);
  // The size stays below the limit of 16777216 bytes, so the space for the old values was not
  // added to the instance data.
  EXPECT_LT(Slot->GetDataSize(), 1 << 24);
}

}  // namespace
