#include "fractal/FracFormula.h"

#include <cmath>
#include <limits>

#include "platform/rtl/SysUtils.h"

namespace {

const char* const SymmetryNames[SymmetryCount] = {
    "",           "XAXIS",         "XAXIS_NOPARM", "XAXIS_NOREAL", "XAXIS_NOIMAG", "YAXIS", "YAXIS_NOPARM",
    "XYAXIS",     "XYAXIS_NOPARM", "ORIGIN",       "ORIGIN_NOPARM", "PI",          "PI_NOPARM"};

}  // namespace

TSymmetry SymmetryFromName(const std::string& Name) {
  if (Name.empty()) return syNone;
  for (int32_t I = 1; I < SymmetryCount; ++I)
    if (SameText(Name, SymmetryNames[I])) return static_cast<TSymmetry>(I);
  return syNone;
}

double GetPerturbationTolerance(TPerturbPrecision Precision) {
  switch (Precision) {
    case ppPrecise: return 1e-05;
    case ppFast: return 0.1;
    case ppVeryFast: return 100.0;
  }
  return 1e-05;
}

int32_t AdjustIterations(int32_t Reference, long double Magnification, long double ReferenceMagnification) {
  const long double Ratio = Magnification / ReferenceMagnification;
  if (!(Ratio > 0) || !std::isfinite(Ratio)) return Reference;
  // 144.269504089 = 100 / ln 2; rounded half to even like the run-time
  // library's Round.
  const long double Added = std::nearbyint(144.269504089L * std::log(Ratio));
  if (Added <= 0) return Reference;
  const long double Result = static_cast<long double>(Reference) + Added;
  if (Result >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(Result);
}

// ---------------------------------------------------------------------------
// TFormulaLocationSettings

TFormulaLocationSettings::TFormulaLocationSettings()
    : FCenter(std::make_unique<TComplexValue>()),
      FMagnification(std::make_unique<TFloatValue>()),
      FAngle(std::make_unique<TFloatValue>()),
      FStretch(std::make_unique<TFloatValue>()),
      FSkew(std::make_unique<TFloatValue>()) {
  Reset();
}

TFormulaLocationSettings::~TFormulaLocationSettings() = default;

void TFormulaLocationSettings::Reset() {
  FCenter->SetText("0", "0");
  FMagnification->SetText("1");
  FAngle->SetText("0");
  FStretch->SetText("1");
  FSkew->SetText("0");
}

// ---------------------------------------------------------------------------
// TFormulaSwitchList

TFormulaSwitchList::~TFormulaSwitchList() { Clear(); }

void TFormulaSwitchList::Add(const std::string& OwnName, const std::string& TargetName, bool SwitchParam) {
  auto Node = std::make_unique<TFormulaSwitchNode>(OwnName, TargetName, SwitchParam);
  if (!FFirst) {
    FFirst = std::move(Node);
  } else {
    Node->FNext = std::move(FFirst->FNext);
    FFirst->FNext = std::move(Node);
  }
}

void TFormulaSwitchList::Clear() {
  // Unlinked one by one, so that a long chain does not free recursively.
  while (FFirst) FFirst = std::move(FFirst->FNext);
}

int32_t TFormulaSwitchList::GetCount() const {
  int32_t Count = 0;
  for (TFormulaSwitchNode* Node = FFirst.get(); Node != nullptr; Node = Node->GetNext()) ++Count;
  return Count;
}
