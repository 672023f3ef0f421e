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

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "animation/AnimClasses.h"
#include "compiler/CompGeneralRefPoints.h"
#include "fractal/FracAbstractFormula.h"
#include "general/GenValues.h"
#include "platform/rtl/Types.h"

class TAbstractColoring;
class TBuiltInFormula;
class TCompilerBackEnd;
class TExecutableCodeAssembler;
class TLinkContext;
struct THugeFractalVars;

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

// The configuration of fractal formula entries, made on first use and shared
// by every fractal formula slot.
TCompilerConfiguration* GetFractalFormulaConfiguration();

class TFormula : public TAbstractFormula {
public:
  // The layer's drawing method that the formula's METHOD setting asks for.
  using TMethodRequestEvent = TMethod<void(TObject* Sender, FracFormula::TMethod Method)>;

  // Owner: the layer's container. The two colorings are the layer's, not
  // owned; their per-iteration code goes into the main routine.
  TFormula(TAnimationContainer* Owner, TAbstractColoring* InsideColoring, TAbstractColoring* OutsideColoring);
  ~TFormula() override;

  // Arbitrary precision, PERTURB not off, the general setting
  // "EnablePerturbation" on, and a built-in formula or a program that uses
  // #dz.
  bool UsesPerturbation();
  // Arbitrary precision, "EnableSeriesApproximation" on and a built-in
  // formula.
  bool UsesSeriesApproximation();
  // The declared symmetry as it holds for the current complex parameters.
  TSymmetry GetEffectiveSymmetry();
  // Carries parameters over from Source by the own switch list, in one
  // update: a node with a target name copies Source's parameter of that name
  // into the own one of the node's name (when both exist); a switch
  // parameter takes Point when asked and when it is a complex parameter.
  void SwitchFrom(TFormula* Source, IComplexValue& Point, bool SetSwitchParam);
  // Built-in Mandelbrot with bailout 4, for previews.
  void SelectDefaultBuiltIn();
  // The layer's precision and constants (in one update); in arbitrary
  // precision the deltas of perturbation are doubles below magnification
  // 1e300 (the current magnification), extended from there. The reference
  // points are sized for the maximum iterations afterwards.
  void AssignConfiguration(TFloatConfiguration* FloatConfiguration, TFormulaConstants* Constants);

  // A calculation thread's part of its record: limits, the formula's
  // instance data (and the perturbation code's), the tolerance. Only reads
  // the slot.
  void PrepareInstance(TCommonFractalVars* Vars);
  void FinalizeInstance(TCommonFractalVars* Vars);
  // Runs the formula for the pixel the record holds (record prepared, GLOBAL
  // run, coloring entries set by the layer).
  void CalculatePixel(TCommonFractalVars* Vars);

  // The pixel routine: INIT, then LOOP, BAILOUT and the colorings'
  // per-iteration code as the loop body. Nothing without formula or for a
  // built-in formula. The colorings call it whenever their code changes.
  void LinkMainCode();
  // The perturbation routine from the perturbation back end's PERTURBINIT,
  // PERTURBLOOP and BAILOUT.
  void LinkPerturbationCode();

  // Maximum iterations (1 .. 2147483647), periodicity checking (a TPerCheck)
  // and perturbation precision (a TPerturbPrecision): animated.
  IOrdinalValue* GetMaxIterations() const { return FMaxIterations.get(); }
  IOrdinalValue* GetPeriodicityChecking() const { return FPeriodicityChecking.get(); }
  IOrdinalValue* GetPerturbationPrecision() const { return FPerturbationPrecision.get(); }
  // 1: the maximum iterations follow the current magnification.
  TOrdinalValue* GetAdjust() const { return FAdjust.get(); }
  // The layer copies the mapping's magnification here before each
  // recalculation.
  TFloatValue* GetCurrentMagnification() const { return FCurrentMagnification.get(); }
  TFloatValue* GetMagnificationReference() const { return FMagnificationReference.get(); }
  int32_t GetIterationReference() const { return FIterationReference; }
  // -1 for an entry of a formula file.
  int32_t GetBuiltInIndex() const { return FBuiltInIndex; }
  TBuiltInFormula* GetBuiltIn() const;
  TFormulaLocationSettings* GetDefaultLocation() const { return FDefaultLocation.get(); }
  TFormulaSwitchList* GetSwitchList() const { return FSwitchList.get(); }
  const std::string& GetSwitchType() const { return FSwitchType; }
  TSymmetry GetSymmetry() const { return FSymmetry; }
  bool GetPerturbationAllowed() const { return FPerturbationAllowed; }
  TAbstractColoring* GetInsideColoring() const { return FInsideColoring; }
  TAbstractColoring* GetOutsideColoring() const { return FOutsideColoring; }
  TExecutableCodeAssembler* GetMainCode() const { return FMainCode.get(); }
  TExecutableCodeAssembler* GetPerturbationCode() const { return FPerturbationCode.get(); }
  TCompilerBackEnd* GetPerturbationBackEnd() const { return FPerturbationBackEnd.get(); }
  TFloatConfiguration* GetPerturbationConfiguration() const { return FPerturbationConfiguration.get(); }
  THugeMasterRefPointList* GetRefPoints() const { return FRefPoints.get(); }
  // Pixels of perturbation runs that no reference served, so that they were
  // iterated in full precision as new references, over the slot's life (the
  // reference points themselves go when a calculation ends). Tells how well
  // the perturbation works; any thread may read it.
  int64_t GetReferencesMade() const { return FReferencesMade.load(std::memory_order_relaxed); }
  // The decimal digits in which reference orbits are iterated since the last
  // configuration: those of the float configuration, raised where a
  // reference orbit fell short of its accuracy check (CheckReference). Any
  // thread may read it.
  int32_t GetReferenceDigits() const { return FReferenceDigits.load(std::memory_order_relaxed); }

  const TMethodRequestEvent& GetOnMethodRequest() const { return FOnMethodRequest; }
  void SetOnMethodRequest(const TMethodRequestEvent& Value) { FOnMethodRequest = Value; }

  // Takes PERTURB (whether perturbation is allowed); the rest as the base.
  void ApplySetting(const std::string& Name, TConstant* Value) override;
  void ValueChanged(IAnimatedObject* Value) override;

protected:
  void CodeCompiled() override;
  void ReadSettings() override;
  void ReadAnimatedValues(TParReader& Reader) override;
  int32_t GetInstanceOffset() override;
  void ResetSettings() override;
  void ReadDefaultSettings(TFormulaSettingReader& Settings) override;
  void ReadParSettings(TParReader& Reader, const std::string& Key) override;
  void WriteParSettings(TParWriter& Writer) override;

private:
  // SelectDefaultBuiltIn between its before- and after-change events.
  void SelectDefaultBuiltInCode();
  void ReadBuiltInSettings();
  void ReadSwitchSettings();
  void AdjustChanged(TObject* Sender);
  void CurrentMagnificationChanged(TObject* Sender);
  // The precision of the perturbation deltas for the current magnification
  // (arbitrary-precision views only): double below 1e300, else extended.
  void ChooseDeltaPrecision();
  void PerturbationConfigurationChanged(TObject* Sender);
  void ResetReferences();
  // The perturbation search of one pixel (arbitrary precision).
  void CalculatePerturbedPixel(TCommonFractalVars* Vars);
  // Runs the formula for the record in the perturbation precision.
  void RunPerturbationCode(TCommonFractalVars* Vars);
  // The accuracy check of a reference orbit just iterated on the record:
  // see FracFormulaCalculation.cpp.
  void CheckReference(THugeFractalVars* Huge, THugeRefPoint& Point);
  // Iterates the pixel of the record again in Digits digits on a record of
  // its own, recording its orbit and series into Into; answers its count.
  int32_t IterateReference(THugeFractalVars* Huge, int32_t Digits, THugeRefPoint& Into);

  std::atomic<int64_t> FReferencesMade{0};
  std::atomic<int32_t> FReferenceDigits{0};
  std::unique_ptr<TFloatConfiguration> FPerturbationConfiguration;
  std::unique_ptr<TLinkContext> FPerturbationLinkContext;
  std::unique_ptr<TCompilerBackEnd> FPerturbationBackEnd;
  std::unique_ptr<TExecutableCodeAssembler> FPerturbationCode;
  std::unique_ptr<TOrdinalValue> FAdjust;
  std::unique_ptr<TExecutableCodeAssembler> FMainCode;
  std::unique_ptr<TFloatValue> FMagnificationReference;
  int32_t FIterationReference = 100;
  int32_t FBuiltInIndex = -1;
  std::unique_ptr<TFormulaLocationSettings> FDefaultLocation;
  TAbstractColoring* FInsideColoring;
  TAbstractColoring* FOutsideColoring;
  bool FPerturbationAllowed = true;
  std::string FMaxIterationsText;
  std::string FPeriodicityText;
  std::string FPerturbationPrecisionText;
  bool FAdjustFlag = false;
  std::unique_ptr<TFloatValue> FCurrentMagnification;
  std::shared_ptr<IOrdinalValue> FMaxIterations;
  std::shared_ptr<IOrdinalValue> FPeriodicityChecking;
  std::shared_ptr<IOrdinalValue> FPerturbationPrecision;
  std::unique_ptr<THugeMasterRefPointList> FRefPoints;
  std::unique_ptr<TFormulaSwitchList> FSwitchList;
  std::string FSwitchType;
  TSymmetry FSymmetry = syNone;
  TMethodRequestEvent FOnMethodRequest;
  // Set while the slot itself changes the maximum iterations (adjusting,
  // applying MAXITER): the change keeps the references and requests nothing.
  bool FSettingIterations = false;
};
