// The fractal formula slot: its settings, keys, iteration-count adjustment,
// symmetry, switch list and the routine it links from a compiled entry.

#include <gtest/gtest.h>
#include <mpfr.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompClassCompiler.h"
#include "compiler/CompCodeClassesFormulaConstants.h"
#include "compiler/CompGeneralRefPoints.h"
#include "general/HugeMath.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompX86CodeGenerator.h"
#include "compiler/CompX86Executable.h"
#include "compiler/CompStorage.h"
#include "entries/CompPersistent.h"
#include "fractal/FracBuiltIn.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "tests/compiler/CompilerTestSupport.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/fractal/MandelbrotMpfrTestSupport.h"
#include "tests/support/MandelbrotTestSupport.h"

namespace {

// The whole name has to match, in any case: a trailing blank or a formula name in front gives
// syNone, as do the empty name and NONE, and not an error.
TEST(FormulaSymmetry, HeaderNamesInAnyCaseAndAnythingElseIsNone) {
  const struct {
    const char* Name;
    TSymmetry Expected;
  } Cases[] = {
      {"XAXIS", syXAxis},           {"xaxis_noparm", syXAxisNoParm}, {"XAxis_NoReal", syXAxisNoReal},
      {"XAXIS_NOIMAG", syXAxisNoImag}, {"YAXIS", syYAxis},          {"YAXIS_NOPARM", syYAxisNoParm},
      {"XYAXIS", syXYAxis},         {"XYAXIS_NOPARM", syXYAxisNoParm}, {"origin", syOrigin},
      {"ORIGIN_NOPARM", syOriginNoParm}, {"PI", syPi},               {"pi_noparm", syPiNoParm},
      {"", syNone},                 {"NONE", syNone},                {"XAXIS ", syNone},
      {"Mandel:XAXIS", syNone},
  };
  for (const auto& Case : Cases) EXPECT_EQ(SymmetryFromName(Case.Name), Case.Expected) << Case.Name;
}

// The result is the reference plus 100 times the base-2 logarithm of the ratio of the
// magnifications. From 100 at magnification 2 to magnification 8 the ratio is 4, two doublings,
// hence 300. For 1e300 the logarithm is about 996.578, which gives 99658 after rounding. Ratios
// below one leave the reference alone, as do magnifications that are zero or negative, and a sum
// beyond int32 stops at 2147483647.
TEST(FormulaAdjust, HundredIterationsPerDoublingNeverBelowTheReference) {
  const struct {
    int32_t Reference;
    long double Magnification;
    long double ReferenceMagnification;
    int32_t Expected;
  } Cases[] = {
      {250, 1, 1, 250},       {250, 2, 1, 350},   {250, 4, 1, 450},       {250, 0.5L, 1, 250},
      {100, 8, 2, 300},       {100, 1e300L, 1, 100 + 99658},                {100, 0, 1, 100},
      {100, -2, 1, 100},      {100, 2, 0, 100},   {2147483600, 1e300L, 1, 2147483647},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(AdjustIterations(Case.Reference, Case.Magnification, Case.ReferenceMagnification), Case.Expected)
        << Case.Reference << " at " << static_cast<double>(Case.Magnification) << " / "
        << static_cast<double>(Case.ReferenceMagnification);
}

TEST(FormulaPerturbation, TolerancePerPrecision) {
  EXPECT_EQ(GetPerturbationTolerance(ppPrecise), 1e-05);
  EXPECT_EQ(GetPerturbationTolerance(ppFast), 0.1);
  EXPECT_EQ(GetPerturbationTolerance(ppVeryFast), 100.0);
}

// Magnification and center are moved off their defaults first, so that Reset has something to
// undo. The results are compared as text, so 1 must not come back as 1.0.
TEST(FormulaLocationSettings, DefaultsOfTheDefaultSection) {
  TFormulaLocationSettings Location;
  Location.GetMagnification()->SetText("5");
  Location.GetCenter()->SetText("1", "2");
  Location.Reset();
  EXPECT_EQ(Location.GetCenter()->GetRealText(), "0");
  EXPECT_EQ(Location.GetCenter()->GetImagText(), "0");
  EXPECT_EQ(Location.GetMagnification()->GetText(), "1");
  EXPECT_EQ(Location.GetAngle()->GetText(), "0");
  EXPECT_EQ(Location.GetStretch()->GetText(), "1");
  EXPECT_EQ(Location.GetSkew()->GetText(), "0");
}

// Turns the list into text in its own order, each node as own name, > and target, with a star when
// its switch-parameter flag is set. A node without a target still shows the >, as in c>*.
std::vector<std::string> Names(const TFormulaSwitchList& List) {
  std::vector<std::string> Result;
  for (TFormulaSwitchNode* Node = List.GetFirst(); Node != nullptr; Node = Node->GetNext())
    Result.push_back(Node->GetOwnName() + ">" + Node->GetTargetName() + (Node->GetSwitchParam() ? "*" : ""));
  return Result;
}

TEST(FormulaSwitchList, TheFirstNodeStaysFirstAndLaterOnesFollowItNewestFirst) {
  TFormulaSwitchList List;
  // Add puts a new node right behind the first one: after a and b the list is a, b, and c then
  // goes between them. Clear must also forget the first node, so that d becomes the new head.
  List.Add("a", "x", false);
  List.Add("b", "y", false);
  List.Add("c", "", true);
  EXPECT_EQ(Names(List), (std::vector<std::string>{"a>x", "c>*", "b>y"}));
  EXPECT_EQ(List.GetCount(), 3);
  List.Clear();
  EXPECT_EQ(List.GetFirst(), nullptr);
  List.Add("d", "z", false);
  EXPECT_EQ(Names(List), (std::vector<std::string>{"d>z"}));
}

// ---------------------------------------------------------------------------
// The slot

// Exposes the slot's own keys.
class TTestFormula : public TFormula {
public:
  using TFormula::TFormula;
  using TFormula::ReadAnimatedValues;
  using TFormula::ReadParSettings;
  using TFormula::ResetSettings;
  using TFormula::WriteParSettings;

  void MethodRequested(TObject*, FracFormula::TMethod Method) { Methods.push_back(Method); }
  void Recalculated(TObject*, const std::string& Caption) { Captions.push_back(Caption); }

  std::vector<FracFormula::TMethod> Methods;
  std::vector<std::string> Captions;
};

// Records come from CreateFractalVars and go back through DestroyFractalVars, not delete. The
// deleter does not call FinalizeInstance, so a test has to do that while the pointer still holds
// the record.
struct TFormulaVarsDeleter {
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};
using TFormulaVarsPtr = std::unique_ptr<TCommonFractalVars, TFormulaVarsDeleter>;

// A record of the slot's precision, prepared for a calculation with
// colorings that do nothing.
TFormulaVarsPtr Prepare(TFormula& Formula) {
  // The record is made for the precision the slot has now, so a change of precision needs a new
  // one. The four coloring entries are filled before PrepareInstance, and the caller finishes with
  // FinalizeInstance.
  TFormulaVarsPtr Vars(CreateFractalVars(Formula.GetFloatConfiguration()));
  for (void** Entry :
       {&Vars->InsideInitEntry, &Vars->OutsideInitEntry, &Vars->InsideFinalEntry, &Vars->OutsideFinalEntry})
    *Entry = GetEmptyColoringEntry();
  Formula.PrepareInstance(Vars.get());
  return Vars;
}

class FractalFormula : public TSlotFixture {
protected:
  FractalFormula() : TSlotFixture("com.korvexalinth.fractalformula.1/") {}

  // The slot gets no colorings. Its events point back at the object itself, which therefore lives
  // on the heap, at an address that stays the same when the unique_ptr is returned. They are
  // connected after construction, so nothing raised by the constructor is recorded.
  std::unique_ptr<TTestFormula> NewFormula() {
    auto Formula = std::make_unique<TTestFormula>(&Parent, nullptr, nullptr);
    Formula->SetOnMethodRequest(TFormula::TMethodRequestEvent(Formula.get(), &TTestFormula::MethodRequested));
    Formula->SetOnRecalculate(TRecalculateEvent(Formula.get(), &TTestFormula::Recalculated));
    return Formula;
  }
  std::string WriteEntry(const std::string& Name, const std::string& Body, const std::string& Header = "") {
    return Write(Name, MakeEntryHeader("Main", Header, ekEntry) + Body + "}\r\n");
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the expectations
  // after a failed selection still run and may fail as well.
  void Select(TFormula& Formula, const std::string& Path) {
    Formula.SelectFormula(Path, "Main");
    ASSERT_FALSE(Formula.GetHasError()) << Formula.GetErrorDescription();
  }

  TAnimationContainer Parent{GetDummyAnimationController()};
};

// In this language |z| is the squared modulus, so the loop goes on while z lies within radius 2.
// The text stops without a closing brace so that tests can append further sections.
const char* const FormulaMandelbrotBody = "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n";

TEST_F(FractalFormula, DefaultSettingsFillTheLocationAndApplyTheIterationSettings) {
  auto Formula = NewFormula();
  Select(*Formula, WriteEntry("S.kxm", std::string(FormulaMandelbrotBody) +
                                           "default:\r\ncenter = (-0.5, 0.25)\r\nmagn = 4\r\nangle = 30\r\n"
                                           "stretch = 2\r\nskew = 5\r\nmaxiter = 500\r\nperiodicity = 1\r\n"
                                           "method = multipass\r\n"));
  TFormulaLocationSettings* Location = Formula->GetDefaultLocation();
  EXPECT_EQ(Location->GetCenter()->GetRealText(), "-0.5");
  EXPECT_EQ(Location->GetCenter()->GetImagText(), "0.25");
  EXPECT_EQ(Location->GetMagnification()->GetText(), "4");
  EXPECT_EQ(Location->GetAngle()->GetText(), "30");
  EXPECT_EQ(Location->GetStretch()->GetText(), "2");
  EXPECT_EQ(Location->GetSkew()->GetText(), "5");
  EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), 500);
  EXPECT_EQ(Formula->GetPeriodicityChecking()->GetValue(), pcConservative);
  EXPECT_EQ(Formula->Methods, std::vector<FracFormula::TMethod>{FracFormula::fmMultiPass});
  EXPECT_EQ(Formula->GetIterationReference(), 500);
  EXPECT_EQ(Formula->GetMagnificationReference()->GetText(), "4");
  EXPECT_TRUE(Formula->GetPerturbationAllowed());
  EXPECT_EQ(Formula->GetBuiltInIndex(), -1);

  // Without the settings: the defaults, the iteration settings as they are.
  Select(*Formula, WriteEntry("T.kxm", FormulaMandelbrotBody));
  // Location still is the pointer taken after the first selection, so the slot must refill that
  // object instead of making another. The count of method requests stays at one because this entry
  // names no method.
  EXPECT_EQ(Location->GetCenter()->GetRealText(), "0");
  EXPECT_EQ(Location->GetMagnification()->GetText(), "1");
  EXPECT_EQ(Location->GetStretch()->GetText(), "1");
  EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), 500);
  EXPECT_EQ(Formula->GetPeriodicityChecking()->GetValue(), pcConservative);
  EXPECT_EQ(Formula->Methods.size(), 1u);
}

TEST_F(FractalFormula, MaxIterOfTheEntryIsAppliedOnSelectionButNotOnReload) {
  auto Formula = NewFormula();
  const std::string Path = WriteEntry("R.kxm", std::string(FormulaMandelbrotBody) + "default:\r\nmaxiter = 500\r\n");
  Select(*Formula, Path);
  EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), 500);
  // This stands for a value set after the selection. Reload must keep it: 500 would mean that the
  // old default came back, 600 that the new one was applied.
  Formula->GetMaxIterations()->SetValue(300);
  const auto Before = std::filesystem::last_write_time(Path);
  WriteEntry("R.kxm", std::string(FormulaMandelbrotBody) + "default:\r\nmaxiter = 600\r\n");
  // Both writes can fall within one tick of the file clock. Setting the time ten seconds ahead
  // makes the file clearly newer, so that the change is noticed.
  std::filesystem::last_write_time(Path, Before + std::chrono::seconds(10));
  Formula->Reload();
  ASSERT_FALSE(Formula->GetHasError()) << Formula->GetErrorDescription();
  EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), 300);
}

TEST_F(FractalFormula, SettingErrorsAreCompileErrors) {
  const struct {
    const char* Settings;
    TCompileError Expected;
  } Cases[] = {
      {"default:\r\nmaxiter = 0\r\n", ceLiteralOutOfRange},
      {"default:\r\nperiodicity = 4\r\n", ceLiteralOutOfRange},
      {"default:\r\nwhatever = 1\r\n", ceInvalidSetting},
      {"switch:\r\nseed = #z\r\n", ceInvalidPredefined},
      {"switch:\r\nseed = 1\r\n", ceInvalidSetting},
      {"builtin:\r\ntype = 3\r\n", ceLiteralOutOfRange},
  };
  int32_t Number = 0;
  for (const auto& Case : Cases) {
    // A file of its own for each case: the file manager knows files by age.
    auto Formula = NewFormula();
    const std::string Name = "E" + std::to_string(++Number) + ".kxm";
    // A BUILTIN section comes first and holds no code after it.
    const std::string Body = std::string(Case.Settings).starts_with("builtin") ? "" : FormulaMandelbrotBody;
    Formula->OpenFormula(WriteEntry(Name, Body + Case.Settings), "Main");
    EXPECT_TRUE(Formula->GetHasError()) << Case.Settings;
    TCompileError Code = ceNone;
    // Messages that are not errors are skipped and the last error counts. Code starts as ceNone,
    // so an entry that fails without an error message does not pass.
    for (int32_t I = 0; I < GetErrorManager()->GetMessageCount(); ++I)
      if (GetErrorManager()->GetMessage(I).GetKind() == cmError) Code = GetErrorManager()->GetMessage(I).GetErrorCode();
    EXPECT_EQ(Code, Case.Expected) << Case.Settings << CompileErrorText(Code);
  }
}

TEST_F(FractalFormula, SwitchSettingsMakeTheSwitchList) {
  auto Formula = NewFormula();
  // The switch section names power and limit before the default section declares them. The list
  // follows the rule of Add: seed is first and stays there, then comes bailout as the newest, then
  // power. The line seed = pixel gives no target and sets the flag, the @ signs are dropped, and
  // type goes to GetSwitchType instead of the list.
  Select(*Formula, WriteEntry("W.kxm", std::string(FormulaMandelbrotBody) +
                                           "switch:\r\ntype = \"Julia\"\r\nseed = pixel\r\n"
                                           "power = power\r\n@bailout = @limit\r\n"
                                           "default:\r\nparam power\r\ndefault = 2.0\r\nendparam\r\n"
                                           "param limit\r\ndefault = 4.0\r\nendparam\r\n"));
  EXPECT_EQ(Formula->GetSwitchType(), "Julia");
  EXPECT_EQ(Names(*Formula->GetSwitchList()), (std::vector<std::string>{"seed>*", "bailout>limit", "power>power"}));
}

TEST_F(FractalFormula, EffectiveSymmetryLooksAtTheComplexParameters) {
  const struct {
    const char* Header;
    const char* Default;
    TSymmetry Declared;
    TSymmetry Expected;
  } Cases[] = {
      {"XAXIS_NOPARM", "(0, 0.5)", syXAxisNoParm, syNone},
      {"XAXIS_NOPARM", "(0, 0)", syXAxisNoParm, syXAxis},
      {"XAXIS_NOIMAG", "(0.3, 0)", syXAxisNoImag, syXAxis},
      {"XAXIS_NOIMAG", "(0, 0.3)", syXAxisNoImag, syNone},
      {"XAXIS_NOREAL", "(0, 0.3)", syXAxisNoReal, syXAxis},
      {"ORIGIN_NOPARM", "(1, 0)", syOriginNoParm, syNone},
      {"PI_NOPARM", "(0, 0)", syPiNoParm, syPi},
      {"PI_SYM_NOPARM", "(0, 0)", syPiNoParm, syPi},
      {"pi_sym", "(1, 1)", syPi, syPi},
      {"YAXIS", "(1, 1)", syYAxis, syYAxis},
      {"", "(0, 0)", syNone, syNone},
  };
  int32_t Number = 0;
  for (const auto& Case : Cases) {
    auto Formula = NewFormula();
    // The complex parameter under test is seed. The other, size, is a nonzero real one and must
    // not count: with seed at (0, 0) XAXIS_NOPARM still becomes plain XAXIS. The NOIMAG form needs
    // a zero imaginary part, so (0.3, 0) keeps the symmetry and (0, 0.3) loses it; NOREAL asks the
    // same of the real part.
    Select(*Formula, WriteEntry("Y" + std::to_string(++Number) + ".kxm",
                                std::string(FormulaMandelbrotBody) + "default:\r\nparam seed\r\ndefault = " +
                                    Case.Default + "\r\nendparam\r\nparam size\r\ndefault = 3.0\r\nendparam\r\n",
                                Case.Header));
    EXPECT_EQ(Formula->GetSymmetry(), Case.Declared) << Case.Header;
    EXPECT_EQ(Formula->GetEffectiveSymmetry(), Case.Expected) << Case.Header << " " << Case.Default;
  }
}

TEST_F(FractalFormula, AdjustFollowsTheMagnificationFromTheReference) {
  auto Formula = NewFormula();
  Formula->GetMaxIterations()->SetValue(250);
  Formula->GetAdjust()->SetValue(1);
  const struct {
    const char* Magnification;
    int32_t Expected;
  } Cases[] = {{"2", 350}, {"4", 450}, {"0.5", 250}, {"1", 250}};
  for (const auto& Case : Cases) {
    Formula->Captions.clear();
    // Each value is computed from the reference, 250 at magnification 1. The change the slot
    // itself makes to the maximum must not be reported as Maximum Iterations or become a new
    // reference, so one empty caption is all that arrives, even when the maximum stays the same,
    // as from 0.5 to 1.
    Formula->GetCurrentMagnification()->SetText(Case.Magnification);
    EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), Case.Expected) << Case.Magnification;
    EXPECT_EQ(Formula->Captions, std::vector<std::string>{""}) << Case.Magnification;
  }
  // A change of the maximum iterations is the new reference, at the
  // magnification of the moment.
  Formula->GetCurrentMagnification()->SetText("2");
  Formula->Captions.clear();
  Formula->GetMaxIterations()->SetValue(250);
  EXPECT_EQ(Formula->Captions, std::vector<std::string>{"Maximum Iterations"});
  EXPECT_EQ(Formula->GetIterationReference(), 250);
  // The 250 now belongs to magnification 2, so 4 is one doubling and gives 350. Going back to 1
  // falls below the reference and gives 250, not 150.
  Formula->GetCurrentMagnification()->SetText("4");
  EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), 350);
  Formula->GetCurrentMagnification()->SetText("1");
  EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), 250);
  // Without adjust the magnification changes nothing.
  Formula->GetAdjust()->SetValue(0);
  // With adjust on, 16 would be three doublings from the reference at 2 and give 550.
  Formula->GetCurrentMagnification()->SetText("16");
  EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), 250);
}

TEST_F(FractalFormula, ValueChangesAskForRecalculationWithTheirCaptions) {
  auto Formula = NewFormula();
  Formula->GetPeriodicityChecking()->SetValue(pcRough);
  Formula->GetPerturbationPrecision()->SetValue(ppFast);
  Formula->GetMaxIterations()->SetValue(1000);
  EXPECT_EQ(Formula->Captions,
            (std::vector<std::string>{"Periodicity Checking", "Perturbation Precision", "Maximum Iterations"}));
}

std::string WrittenKeys(TTestFormula& Formula) {
  TParWriter Writer;
  Writer.WriteSection("formula");
  Formula.WriteParSettings(Writer);
  Writer.Finish();
  return Writer.GetText();
}

TEST_F(FractalFormula, KeysAreWrittenWithTheirLeftOutRules) {
  auto Formula = NewFormula();
  // Only maxiter is written at its default; the other keys appear once their values differ from
  // theirs. The key order is fixed and does not follow the order of the calls below.
  EXPECT_EQ(WrittenKeys(*Formula), "formula:\r\n  maxiter=100\r\n");
  Formula->GetMaxIterations()->SetValue(2500);
  Formula->GetPeriodicityChecking()->SetValue(pcNone);
  Formula->GetPerturbationPrecision()->SetValue(ppVeryFast);
  Formula->GetAdjust()->SetValue(1);
  EXPECT_EQ(WrittenKeys(*Formula), "formula:\r\n  maxiter=2500 percheck=off adjust=yes perturbprecision=veryfast\r\n");
}

TEST_F(FractalFormula, KeysAreReadAsTextAndAppliedAtTheEnd) {
  const struct {
    const char* Text;
    int32_t MaxIter;
    int32_t PerCheck;
    int32_t Adjust;
    int32_t Perturb;
  } Cases[] = {
      {"maxiter=250 percheck=1 adjust=yes perturbprecision=2", 250, 1, 1, 2},
      {"maxiter=250 adjust=no", 250, 2, 0, 0},
      {"other=5", 100, 2, 0, 0},
      {"percheck=rough perturbprecision=fast", 100, 3, 0, 1},
  };
  for (const auto& Case : Cases) {
    auto Formula = NewFormula();
    // These values must not survive: with other=5 the maximum has to end as 100 and adjust as 0,
    // although no key sets them.
    Formula->GetMaxIterations()->SetValue(77);
    Formula->GetAdjust()->SetValue(1);
    const std::string Text = std::string("formula:\r\n  ") + Case.Text + "\r\n";
    auto Reader = TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    // Takes the section name, so the loop below sees only keys. An empty key marks the end, and
    // ReadParSettings has to pass over a key it does not know.
    Reader->ReadItem();
    Formula->ResetSettings();
    for (std::string Key = Reader->ReadItem(); !Key.empty(); Key = Reader->ReadItem())
      Formula->ReadParSettings(*Reader, Key);
    // Must come after the last key, since the values kept as text are applied here. Numbers and
    // words are both accepted: percheck=1 gives 1 and percheck=rough gives 3.
    Formula->ReadAnimatedValues(*Reader);
    EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), Case.MaxIter) << Case.Text;
    EXPECT_EQ(Formula->GetPeriodicityChecking()->GetValue(), Case.PerCheck) << Case.Text;
    EXPECT_EQ(Formula->GetAdjust()->GetValue(), Case.Adjust) << Case.Text;
    EXPECT_EQ(Formula->GetPerturbationPrecision()->GetValue(), Case.Perturb) << Case.Text;
  }
}

TEST_F(FractalFormula, PerturbIsTakenFromTheGeneratedCode) {
  auto Formula = NewFormula();
  Select(*Formula, WriteEntry("P.kxm", std::string(FormulaMandelbrotBody) + "default:\r\nperturb = false\r\n"));
  EXPECT_FALSE(Formula->GetPerturbationAllowed());
  // The second entry has no perturb setting, so the false of the first must not carry over.
  Select(*Formula, WriteEntry("Q.kxm", FormulaMandelbrotBody));
  EXPECT_TRUE(Formula->GetPerturbationAllowed());
}

// TVars must be the record layout of the slot's current precision, because the record is
// reinterpreted as that type, and TFloat the matching number type. The 36 by 24 points run from
// -2.1 to 0.7 in steps of 0.08 and from -1.2 to 1.2.
template <class TVars, class TFloat>
void ExpectReferenceCounts(TFormula& Formula, int32_t MaxIterations) {
  Formula.GetMaxIterations()->SetValue(MaxIterations);
  TFormulaVarsPtr Vars = Prepare(Formula);
  Vars->PeriodicityLimit = 0;
  int32_t Different = 0, Inside = 0;
  for (int32_t Y = 0; Y < 24; ++Y) {
    for (int32_t X = 0; X < 36; ++X) {
      const TFloat CRe = -2.1 + X * 2.8 / 35, CIm = -1.2 + Y * 2.4 / 23;
      reinterpret_cast<TVars*>(Vars.get())->Fields.Pixel = {CRe, CIm};
      Formula.CalculatePixel(Vars.get());
      const int32_t Expected = MandelbrotEscapeCount<TFloat>(CRe, CIm, MaxIterations);
      // Inside is counted from the reference loop, so the check for more than 100 shows that the
      // grid reaches well into the set and does not just compare early escapes.
      Inside += Expected == MaxIterations;
      // The generated code may round z * z in another order: a count may
      // differ right at the boundary, nowhere else.
      if (Vars->IterationCount != Expected) ++Different;
    }
  }
  Formula.FinalizeInstance(Vars.get());
  EXPECT_GT(Inside, 100);
  EXPECT_LE(Different, 8) << "of 864 points";
}

TEST_F(FractalFormula, ACompiledMandelbrotCountsAsTheReferenceLoop) {
  auto Formula = NewFormula();
  Select(*Formula, WriteEntry("M.kxm", FormulaMandelbrotBody));
  ASSERT_GT(Formula->GetMainCode()->GetLength(), 0);
  ExpectReferenceCounts<TDoubleFractalVars, double>(*Formula, 200);
  Formula->GetFloatConfiguration()->SetPrecision(fpExtended);
  ASSERT_FALSE(Formula->GetHasError()) << Formula->GetErrorDescription();
  ExpectReferenceCounts<TExtendedFractalVars, long double>(*Formula, 200);
}

// The escape count of z := z^2 + c from 0 with bailout |z|^2 < 16, in 256
// bits.
int32_t MpfrCount(const std::string& Re, const std::string& Im, int32_t MaxIterations) {
  // Coordinates come in as decimal text because 40 digits do not fit a double; 256 bits hold about
  // 77. mpfr_init2 leaves the numbers as NaN, so z must be set to zero. The iteration that bails
  // out is not counted: for c = 3, z = 3 gives 9 and passes, z = 12 gives 144 and stops, and the
  // result is 1.
  mpfr_t CRe, CIm, ZRe, ZIm, T, U;
  for (mpfr_ptr V : {CRe, CIm, ZRe, ZIm, T, U}) mpfr_init2(V, 256);
  mpfr_set_str(CRe, Re.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(CIm, Im.c_str(), 10, MPFR_RNDN);
  mpfr_set_zero(ZRe, 1);
  mpfr_set_zero(ZIm, 1);
  int32_t Count = 0;
  for (; Count < MaxIterations; ++Count) {
    MpfrMandelbrotStep(ZRe, ZIm, CRe, CIm, T, U);
    if (mpfr_cmp_ui(T, 16) >= 0) break;
  }
  for (mpfr_ptr V : {CRe, CIm, ZRe, ZIm, T, U}) mpfr_clear(V);
  return Count;
}

// Pixels 1e-40 apart next to -2, where every orbit doubles its distance
// from the orbit of -2 twice per iteration: the counts vary a little
// across the pixels and need far more than extended precision.
TEST_F(FractalFormula, DeepZoomByPerturbationCountsAsFullPrecision) {
  auto Formula = NewFormula();
  // The #dz line comes from subtracting the reference's step from the pixel's: (z + dz)^2 + c + dc
  // - (z^2 + c) = (2z + dz) dz + dc. Working on the small difference directly avoids losing its
  // digits in a subtraction of nearly equal numbers.
  Select(*Formula, WriteEntry("D.kxm", "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 16\r\n"
                                       "perturbinit:\r\n#dz = 0\r\nperturbloop:\r\n"
                                       "#dz = (2 * z + #dz) * #dz + #dpixel\r\n"));
  constexpr int32_t MaxIterations = 400;
  Formula->GetMaxIterations()->SetValue(MaxIterations);
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(fpHuge);
  // This leaves about 20 digits below the pixel spacing of 1e-40. Only the reference orbit needs
  // that many: the differences from it start near 1e-40, far inside the exponent range of a
  // double.
  Configuration.SetDigits(60);
  TFormulaConstants Constants;
  Formula->GetCurrentMagnification()->SetText("1e40");
  Formula->AssignConfiguration(&Configuration, &Constants);
  ASSERT_FALSE(Formula->GetHasError()) << Formula->GetErrorDescription();
  ASSERT_TRUE(Formula->UsesPerturbation());
  EXPECT_EQ(Formula->GetPerturbationConfiguration()->GetPrecision(), fpDouble);
  ASSERT_GT(Formula->GetMainCode()->GetLength(), 0);
  ASSERT_GT(Formula->GetPerturbationCode()->GetLength(), 0);

  TFormulaVarsPtr Vars = Prepare(*Formula);
  auto* Huge = reinterpret_cast<THugeFractalVars*>(Vars.get());
  // Connects the record to the slot's own reference points before the first pixel, so that orbits
  // made for one pixel can serve the next.
  Huge->RefPoints->SetMaster(Formula->GetRefPoints());
  Vars->PeriodicityLimit = 0;
  int32_t Pixels = 0, Equal = 0;
  for (int32_t I = 1; I <= 9; ++I) {
    for (int32_t J = 1; J <= 9; J += 2) {
      // I = 1 gives 40 nines, which is -2 + 1e-40, and I = 9 ends in a 1, which is -2 + 9e-40.
      // With the five values of J that makes 45 pixels.
      const std::string Re = "-1." + std::string(39, '9') + char('0' + 10 - I);
      const std::string Im = "0." + std::string(39, '0') + char('0' + J);
      Huge->HugePixel[0]->SetText(Re);
      Huge->HugePixel[1]->SetText(Im);
      Formula->CalculatePixel(Vars.get());
      const int32_t Expected = MpfrCount(Re, Im, MaxIterations);
      ++Pixels;
      if (Vars->IterationCount == Expected) ++Equal;
      // Only a pixel right at the escape boundary may count one differently.
      EXPECT_NEAR(Vars->IterationCount, Expected, 1) << Re << " " << Im;
      // Near -2 the distance grows about fourfold per iteration, so from 1e-40 it takes some 40 /
      // log10(4), about 66 iterations, to reach size 1. A count of 50 or less would mean that the
      // pixel is not as close to -2 as intended.
      EXPECT_GT(Expected, 50);
    }
  }
  EXPECT_GE(Equal, Pixels - 3);
  // The orbits were reused: far fewer reference points than pixels.
  EXPECT_LT(Formula->GetRefPoints()->GetCount(), Pixels / 2);
  Huge->RefPoints->Reset();
  Formula->FinalizeInstance(Vars.get());
}

// With periodicity checked at every iteration. The first pixel is c = i
// itself, whose orbit 0, i, -1 + i, -i, -1 + i, ... is exactly periodic: it
// becomes the reference and must record its orbit up to the length it
// reports, the maximum, although its z repeats. The pixels 1e-40 around it
// follow that cycle for about a hundred iterations, closer to it than a
// double can tell, and then escape: their perturbation must not take that
// for a cycle either, and they must be served by the one reference.
TEST_F(FractalFormula, PerturbationNearAnExactCycleChecksNoPeriodicity) {
  auto Formula = NewFormula();
  Select(*Formula, WriteEntry("I.kxm", "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 16\r\n"
                                       "perturbinit:\r\n#dz = 0\r\nperturbloop:\r\n"
                                       "#dz = (2 * z + #dz) * #dz + #dpixel\r\n"));
  constexpr int32_t MaxIterations = 400;
  Formula->GetMaxIterations()->SetValue(MaxIterations);
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(fpHuge);
  Configuration.SetDigits(60);
  TFormulaConstants Constants;
  Formula->GetCurrentMagnification()->SetText("1e40");
  Formula->AssignConfiguration(&Configuration, &Constants);
  ASSERT_FALSE(Formula->GetHasError()) << Formula->GetErrorDescription();
  ASSERT_TRUE(Formula->UsesPerturbation());

  TFormulaVarsPtr Vars = Prepare(*Formula);
  auto* Huge = reinterpret_cast<THugeFractalVars*>(Vars.get());
  Huge->RefPoints->SetMaster(Formula->GetRefPoints());
  // As a calculation sets them up for a maximum of 400, after an inside
  // pixel.
  Vars->PeriodicityInterval = 4;
  // Calculating a pixel may change these fields, so each one starts from the same values. The
  // limit must read -1 again afterwards, whatever the perturbation does with it in between.
  auto Calculate = [&](const std::string& Re, const std::string& Im) {
    Vars->PeriodicityLimit = -1;
    Vars->PeriodicityMask = 9;
    Vars->PeriodicityCountdown = 4;
    Huge->HugePixel[0]->SetText(Re);
    Huge->HugePixel[1]->SetText(Im);
    Formula->CalculatePixel(Vars.get());
    EXPECT_EQ(Vars->PeriodicityLimit, -1) << "the limit is the calculation's";
  };
  Calculate("0", "1");
  EXPECT_EQ(Vars->IterationCount, MaxIterations);
  ASSERT_EQ(Formula->GetReferencesMade(), 1);
  // These are fifteen pixels, at i plus 1 to 9 times 1e-40 in each direction. Over the two steps
  // of the cycle a difference grows by |4 (-1 + i)(-i)|, about 5.66, so from 1e-40 it needs
  // roughly 106 iterations to reach size 1.
  for (int32_t I = 1; I <= 9; I += 2) {
    for (int32_t J = 1; J <= 9; J += 4) {
      const std::string Re = "0." + std::string(39, '0') + char('0' + I);
      const std::string Im = "1." + std::string(39, '0') + char('0' + J);
      Calculate(Re, Im);
      const int32_t Expected = MpfrCount(Re, Im, MaxIterations);
      // The full-precision loop must see each of them escape, so a count of 400 from the slot
      // could not be right.
      EXPECT_LT(Expected, MaxIterations);
      EXPECT_NEAR(Vars->IterationCount, Expected, 1) << Re << " " << Im;
    }
  }
  // One more at most where the glitch test gives the reference up near
  // the escape.
  EXPECT_LE(Formula->GetReferencesMade(), 3);
  Huge->RefPoints->Reset();
  Formula->FinalizeInstance(Vars.get());
}

// Records the record it was called with.
TCommonFractalVars* CalledWith = nullptr;
// The routine is a plain function that gets nothing but the record, so it leaves the address in a
// global. It computes no pixel.
void RecordingRoutine(void* Vars) { CalledWith = static_cast<TCommonFractalVars*>(Vars); }

TEST_F(FractalFormula, BuiltInTypeOneSelectsMandelbrot) {
  auto Formula = NewFormula();
  // Types in an entry count from 1 and indexes from 0, so type 1 is item 0. No main code is
  // generated, hence the length of 0 below, but the default section still applies.
  Select(*Formula, WriteEntry("B.kxm", "builtin:\r\ntype = 1\r\ndefault:\r\nmaxiter = 300\r\n"));
  EXPECT_EQ(Formula->GetBuiltInIndex(), 0);
  EXPECT_EQ(Formula->GetBuiltIn(), BuiltInManager().GetItem(0));
  EXPECT_EQ(Formula->GetDataSize(), 128);
  EXPECT_EQ(Formula->GetMaxIterations()->GetValue(), 300);
  EXPECT_EQ(Formula->GetMainCode()->GetLength(), 0);
  // The built-in declarations, since the entry declares none.
  ASSERT_EQ(Formula->GetParams()->GetCount(), 2);
  EXPECT_EQ(Formula->GetParams()->GetParam(0)->GetInfo()->GetName(), "start");

  // The built-in routine of the precision computes the pixel.
  TBuiltInFormula* Mandelbrot = BuiltInManager().GetItem(0);
  // The slot uses the manager's own item, not a copy, so the old routine is kept and put back
  // below. The test routine goes in before the record is prepared.
  const TGeneratedCodeEntry Old = Mandelbrot->SetRoutine(fpDouble, &RecordingRoutine);
  TFormulaVarsPtr Vars = Prepare(*Formula);
  CalledWith = nullptr;
  Formula->CalculatePixel(Vars.get());
  EXPECT_EQ(CalledWith, Vars.get());
  Formula->FinalizeInstance(Vars.get());
  Mandelbrot->SetRoutine(fpDouble, Old);

  // Type 0 is no built-in formula.
  Select(*Formula, WriteEntry("B0.kxm", "builtin:\r\ntype = 0\r\n"));
  EXPECT_EQ(Formula->GetBuiltInIndex(), -1);
}

TEST_F(FractalFormula, TheDefaultBuiltInIsMandelbrotWithBailoutFour) {
  std::vector<std::string> Events;
  auto Formula = NewFormula();
  ASSERT_TRUE(Formula->GetEmpty());
  Formula->SelectDefaultBuiltIn();
  EXPECT_FALSE(Formula->GetEmpty());
  EXPECT_EQ(Formula->GetBuiltInIndex(), 0);
  EXPECT_EQ(Formula->GetDataSize(), 128);
  ASSERT_EQ(Formula->GetParams()->GetCount(), 2);
  auto* Bailout = static_cast<TFloatParam*>(Formula->GetParams()->GetParam(1));
  EXPECT_EQ(Bailout->GetTypedValue()->GetText(), "4");
  EXPECT_EQ(Formula->Captions, std::vector<std::string>{""});
}

// An outside coloring whose per-iteration code counts the iterations and
// sums the real part of z: the main routine runs it once per iteration that
// did not bail out, with the z of that iteration.
TEST_F(FractalFormula, AColoringWithLoopCodeSeesZEveryIteration) {
  TOutsideColoring Outside(&Parent);
  TInsideColoring Inside(&Parent);
  // The index carries both results in one number: while |z| stays below 4 each real part is below
  // 2 in size, so over 100 iterations s / 1024 stays within 0.2 of zero and the count can still be
  // told from it.
  Outside.SelectFormula(Write("C.kcl", MakeEntryHeader("Count", "", ekEntry) +
                                           "init:\r\nfloat n = 0\r\nfloat s = 0\r\nloop:\r\nn = n + 1\r\n"
                                           "s = s + real(#z)\r\nfinal:\r\n#index = n + s / 1024\r\n}\r\n"),
                        "Count");
  ASSERT_FALSE(Outside.GetHasError()) << Outside.GetErrorDescription();
  TTestFormula Formula(&Parent, &Inside, &Outside);
  Select(Formula, WriteEntry("M.kxm", FormulaMandelbrotBody));
  Formula.GetMaxIterations()->SetValue(100);
  // Prepare is not used because it would put empty entries in place of the colorings. Both
  // colorings are set up before the formula and released after it, in reverse order.
  TFormulaVarsPtr Vars(CreateFractalVars(Formula.GetFloatConfiguration()));
  Inside.PrepareInstance(Vars.get());
  Outside.PrepareInstance(Vars.get());
  Formula.PrepareInstance(Vars.get());
  Vars->PeriodicityLimit = 0;
  auto* Fields = &reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields;
  int32_t Checked = 0;
  for (int32_t I = 0; I < 40; ++I) {
    const double CRe = -2.0 + I * 0.06, CIm = 0.55 + I * 0.004;
    Fields->Pixel = {CRe, CIm};
    Formula.CalculatePixel(Vars.get());
    // The reference: the sum over the iterations that stayed within the
    // bailout.
    double Re = 0, Im = 0, Sum = 0;
    int32_t Count = 0;
    for (; Count < 100; ++Count) {
      const double NewRe = Re * Re - Im * Im + CRe;
      Im = 2 * Re * Im + CIm;
      Re = NewRe;
      // The iteration that bails out adds nothing to Sum or Count, just as the coloring's loop
      // code does not run for it. The negated test also stops on NaN.
      if (!(Re * Re + Im * Im < 4)) break;
      Sum += Re;
    }
    // Points that never escape are left out because the expected index is that of the outside
    // coloring, and so are points where rounding changed the count, since their sums would differ
    // too. The check for more than 20 below ensures that enough of the 40 are compared.
    if (Count == 100 || Vars->IterationCount != Count) continue;
    ++Checked;
    EXPECT_NEAR(Fields->IndexValue, Count + Sum / 1024, 1e-9) << CRe << " " << CIm;
  }
  EXPECT_GT(Checked, 20);
  Formula.FinalizeInstance(Vars.get());
  Outside.ReleaseInstance(Vars.get());
  Inside.ReleaseInstance(Vars.get());
}

}  // namespace
