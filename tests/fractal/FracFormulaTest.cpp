// The fractal formula slot: its settings, keys, iteration-count adjustment,
// symmetry, switch list and the routine it links from a compiled entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fractal/FracFormula.h"

namespace {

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

std::vector<std::string> Names(const TFormulaSwitchList& List) {
  std::vector<std::string> Result;
  for (TFormulaSwitchNode* Node = List.GetFirst(); Node != nullptr; Node = Node->GetNext())
    Result.push_back(Node->GetOwnName() + ">" + Node->GetTargetName() + (Node->GetSwitchParam() ? "*" : ""));
  return Result;
}

TEST(FormulaSwitchList, TheFirstNodeStaysFirstAndLaterOnesFollowItNewestFirst) {
  TFormulaSwitchList List;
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

}  // namespace
