#pragma once
// The fractal formula slot of a layer: the entry whose INIT, LOOP and
// BAILOUT sections iterate every pixel. Beside the common slot behaviour it
// keeps the maximum iteration count (optionally following the
// magnification), periodicity checking, the formula's default location and
// symmetry, the switch list that carries parameters over to another formula,
// the built-in formulas, and the perturbation path of deep zooms in
// arbitrary precision. It links the layer's main routine of one pixel, into
// which the inside and outside colorings' per-iteration code is placed, and
// the perturbation routine.

#include <cstdint>
#include <memory>
#include <string>

#include "general/GenValues.h"
#include "platform/rtl/Types.h"

// The symmetry a formula declares in its entry header. Never stored as a
// number: files hold the header text.
enum TSymmetry : uint8_t {
  syNone,
  syXAxis,
  syXAxisNoParm,
  syXAxisNoReal,
  syXAxisNoImag,
  syYAxis,
  syYAxisNoParm,
  syXYAxis,
  syXYAxisNoParm,
  syOrigin,
  syOriginNoParm,
  syPi,
  syPiNoParm
};
constexpr int32_t SymmetryCount = syPiNoParm + 1;

// How far a perturbed pixel may stray from its reference before the
// reference is given up for that pixel.
enum TPerturbPrecision : uint8_t { ppPrecise, ppFast, ppVeryFast };
constexpr int32_t PerturbPrecisionCount = ppVeryFast + 1;

namespace FracFormula {
// The drawing method of a layer, as the METHOD setting of a formula asks for
// it (GUESSING, MULTIPASS, ONEPASS). In this namespace because TMethod is
// also the method-pointer template of platform/rtl/Types.h.
enum TMethod : uint8_t { fmGuessing, fmMultiPass, fmLinear };
constexpr int32_t MethodCount = fmLinear + 1;
}  // namespace FracFormula

// The symmetry of a header text ("XAXIS_NOPARM" ...), any letter case;
// syNone for anything else.
TSymmetry SymmetryFromName(const std::string& Name);
// The tolerance of the fractal-variable record's PerturbationTolerance.
double GetPerturbationTolerance(TPerturbPrecision Precision);
// The maximum iteration count that follows the magnification: 100 more for
// every doubling of Magnification over ReferenceMagnification, never fewer
// than Reference, never more than 2147483647. A ratio that is no positive
// number leaves Reference.
int32_t AdjustIterations(int32_t Reference, long double Magnification, long double ReferenceMagnification);

// The location a formula suggests in its DEFAULT section.
class TFormulaLocationSettings : public TObject {
public:
  TFormulaLocationSettings();
  ~TFormulaLocationSettings() override;
  TFormulaLocationSettings(const TFormulaLocationSettings&) = delete;
  TFormulaLocationSettings& operator=(const TFormulaLocationSettings&) = delete;

  // Centre 0, 0; magnification 1; angle 0; stretch 1; skew 0.
  void Reset();

  TComplexValue* GetCenter() const { return FCenter.get(); }
  TFloatValue* GetMagnification() const { return FMagnification.get(); }
  TFloatValue* GetAngle() const { return FAngle.get(); }
  TFloatValue* GetStretch() const { return FStretch.get(); }
  TFloatValue* GetSkew() const { return FSkew.get(); }

private:
  std::unique_ptr<TComplexValue> FCenter;
  std::unique_ptr<TFloatValue> FMagnification;
  std::unique_ptr<TFloatValue> FAngle;
  std::unique_ptr<TFloatValue> FStretch;
  std::unique_ptr<TFloatValue> FSkew;
};

// One parameter that a switch to another formula carries over: the own
// parameter takes the target formula's parameter of the target name, or,
// for a switch parameter (no target name), the point the user picked.
class TFormulaSwitchNode : public TObject {
public:
  TFormulaSwitchNode(std::string OwnName, std::string TargetName, bool SwitchParam)
      : FOwnName(std::move(OwnName)), FTargetName(std::move(TargetName)), FSwitchParam(SwitchParam) {}

  const std::string& GetOwnName() const { return FOwnName; }
  const std::string& GetTargetName() const { return FTargetName; }
  bool GetSwitchParam() const { return FSwitchParam; }
  TFormulaSwitchNode* GetNext() const { return FNext.get(); }

private:
  friend class TFormulaSwitchList;
  std::string FOwnName;
  std::string FTargetName;
  bool FSwitchParam;
  std::unique_ptr<TFormulaSwitchNode> FNext;
};

// A chain of switch nodes: a new node goes first into an empty list and
// right after the first node otherwise (so the first setting read stays
// first and the others follow it in reverse order).
class TFormulaSwitchList : public TObject {
public:
  TFormulaSwitchList() = default;
  ~TFormulaSwitchList() override;
  TFormulaSwitchList(const TFormulaSwitchList&) = delete;
  TFormulaSwitchList& operator=(const TFormulaSwitchList&) = delete;

  void Add(const std::string& OwnName, const std::string& TargetName, bool SwitchParam);
  void Clear();
  TFormulaSwitchNode* GetFirst() const { return FFirst.get(); }
  int32_t GetCount() const;

private:
  std::unique_ptr<TFormulaSwitchNode> FFirst;
};
