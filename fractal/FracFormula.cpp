/*
 * Holds a formula's settings, decides between normal and perturbation calculation, and fits the
 * iteration limit to the magnification. Settings arrive by two ways: parameter keys are kept as
 * text and then handed to the animated values, while a compile reads the formula's sections and
 * then generates and links code. Changes of the values come back through ValueChanged, which asks
 * for a recalculation unless FSettingIterations shows that the formula itself made them. The
 * iteration and magnification references belong together and are the base from which the limit is
 * adjusted.
 */
#include "fractal/FracFormula.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "animation/AnimOrdinals.h"
#include "compiler/CompBackEnd.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompCodeClasses.h"
#include "compiler/CompConstants.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompParametersValues.h"
#include "fractal/FracBuiltIn.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The index is cast to TSymmetry, so the order has to follow the enumerators. The empty first
// entry stands for syNone.
const char* const SymmetryNames[SymmetryCount] = {
    "",           "XAXIS",         "XAXIS_NOPARM", "XAXIS_NOREAL", "XAXIS_NOIMAG", "YAXIS", "YAXIS_NOPARM",
    "XYAXIS",     "XYAXIS_NOPARM", "ORIGIN",       "ORIGIN_NOPARM", "PI",          "PI_NOPARM"};

}  // namespace

TSymmetry SymmetryFromName(const std::string& Name) {
  if (Name.empty()) return syNone;
  // Starts behind the empty entry. A name that matches nothing gives syNone instead of an error.
  for (int32_t I = 1; I < SymmetryCount; ++I)
    if (SameText(Name, SymmetryNames[I])) return static_cast<TSymmetry>(I);
  // The new-formula dialog writes the pi symmetries under their longer
  // names; both spellings name the same symmetry.
  if (SameText(Name, "PI_SYM")) return syPi;
  if (SameText(Name, "PI_SYM_NOPARM")) return syPiNoParm;
  return syNone;
}

double GetPerturbationTolerance(TPerturbPrecision Precision) {
  switch (Precision) {
    case ppPrecise: return 1e-05;
    case ppFast: return 0.1;
    case ppVeryFast: return 100.0;
  }
  // Reached only by a value outside the enumerators, which counts as precise.
  return 1e-05;
}

// Adds 100 iterations per doubling of the magnification: from a reference of 100, a view 8 times
// as large gets 100 + 300 = 400. A smaller view gives a negative addition and keeps the reference,
// so the result does not drop below it.
int32_t AdjustIterations(int32_t Reference, long double Magnification, long double ReferenceMagnification) {
  const long double Ratio = Magnification / ReferenceMagnification;
  // Written as a negation so that a NaN ratio, for example from 0 / 0, also returns the reference.
  if (!(Ratio > 0) || !std::isfinite(Ratio)) return Reference;
  // 144.269504089 = 100 / ln 2; rounded half to even like the run-time
  // library's Round.
  const long double Added = std::nearbyint(144.269504089L * std::log(Ratio));
  if (Added <= 0) return Reference;
  const long double Result = static_cast<long double>(Reference) + Added;
  // Compared before the cast, because converting a value outside the int32 range is undefined. A
  // reference of 2147483600 plus 100 becomes 2147483647.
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

// ReadDefaultSettings uses the same values as fallbacks, so a change here has to be made there
// too.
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

// A new node goes in right behind the first one, not at the end: adding A, B, C gives the order A,
// C, B, in which SwitchFrom later works through them.
void TFormulaSwitchList::Add(const std::string& OwnName, const std::string& TargetName, bool SwitchParam) {
  auto Node = std::make_unique<TFormulaSwitchNode>(OwnName, TargetName, SwitchParam);
  if (!FFirst) {
    FFirst = std::move(Node);
  } else {
    // The rest of the chain has to move to the new node first; overwriting FFirst->FNext before
    // that would free it.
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

// ---------------------------------------------------------------------------
// TFormula

namespace {

constexpr int32_t MaxIterationsLimit = std::numeric_limits<int32_t>::max();

// Gives null for an empty pointer and for a value without the animation interface, so a comparison
// with the result has to rule out null first.
IAnimatedObject* FormulaAnimatedOf(const std::shared_ptr<IOrdinalValue>& Value) {
  return dynamic_cast<IAnimatedObject*>(Value.get());
}

// Sets a flag for the life of the guard.
class TFlagGuard {
public:
  // Keeps the former value instead of assuming false, so an inner guard does not clear the flag of
  // an outer one.
  explicit TFlagGuard(bool& Flag) : FFlag(Flag), FOld(Flag) { Flag = true; }
  ~TFlagGuard() { FFlag = FOld; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& FFlag;
  bool FOld;
};

}  // namespace

// The holder owns the configuration; callers get a plain pointer that they must not delete.
TCompilerConfiguration* GetFractalFormulaConfiguration() {
  struct TConfigurationHolder {
    std::unique_ptr<TCompilerConfiguration> Configuration = CreateFormulaConfiguration();
  };
  return GetModuleObject<TConfigurationHolder>().Configuration.get();
}

TFormula::TFormula(TAnimationContainer* Owner, TAbstractColoring* InsideColoring,
                   TAbstractColoring* OutsideColoring)
    : TAbstractFormula(Owner, GetFractalFormulaConfiguration(), fiFormula),
      FInsideColoring(InsideColoring),
      FOutsideColoring(OutsideColoring) {
  // Perturbation has a configuration of its own because at huge precision the deltas are
  // calculated in a smaller precision than the formula itself.
  FPerturbationConfiguration = std::make_unique<TFloatConfiguration>();
  FPerturbationConfiguration->SetOnUpdate(TNotifyEvent(this, &TFormula::PerturbationConfigurationChanged));
  FPerturbationLinkContext = std::make_unique<TLinkContext>(FPerturbationConfiguration.get(), GetConstants(),
                                                            GetConfiguration()->GetColoringFormulaType());
  FPerturbationBackEnd = CreateCompilerBackEnd(FPerturbationLinkContext.get(), this);
  const TExecutableCodeAssemblerClass* ImageClass = GetExecutableCodeAssemblerClass();
  // Without a Create function the code object stays empty.
  if (ImageClass->Create != nullptr) FPerturbationCode = ImageClass->Create(FPerturbationConfiguration.get());
  FAdjust = std::make_unique<TOrdinalValue>(0, 1, 0);
  FAdjust->SetOnChange(TNotifyEvent(this, &TFormula::AdjustChanged));
  if (ImageClass->Create != nullptr) FMainCode = ImageClass->Create(GetFloatConfiguration());
  FMagnificationReference = std::make_unique<TFloatValue>();
  FMagnificationReference->SetText("1");
  FCurrentMagnification = std::make_unique<TFloatValue>();
  // Set before the handler is attached: CurrentMagnificationChanged uses FMaxIterations, which
  // does not exist yet at this point.
  FCurrentMagnification->SetText("1");
  FCurrentMagnification->SetOnChange(TNotifyEvent(this, &TFormula::CurrentMagnificationChanged));
  FDefaultLocation = std::make_unique<TFormulaLocationSettings>();
  FSwitchList = std::make_unique<TFormulaSwitchList>();
  CreateAnimatedOrdinal(FMaxIterations, this, 100, 1, MaxIterationsLimit);
  // The position in the list is the stored number, so normal is 2, the text that ResetSettings
  // puts in. New names belong at the end, or stored numbers change their meaning.
  CreateAnimatedEnumeration(FPeriodicityChecking, this, pcNormal, "off,conservative,normal,rough");
  CreateAnimatedEnumeration(FPerturbationPrecision, this, ppPrecise, "precise,fast,veryfast");
  FRefPoints = std::make_unique<THugeMasterRefPointList>();
  ResetSettings();
  ClearFormula();
}

// Releases the members in reverse order of creation. The back end was given the link context, and
// the link context the configuration, so the users have to go before what they point to.
TFormula::~TFormula() {
  FRefPoints.reset();
  FPerturbationPrecision.reset();
  FPeriodicityChecking.reset();
  FMaxIterations.reset();
  FSwitchList.reset();
  FDefaultLocation.reset();
  FCurrentMagnification.reset();
  FMagnificationReference.reset();
  FMainCode.reset();
  FAdjust.reset();
  FPerturbationCode.reset();
  FPerturbationBackEnd.reset();
  FPerturbationLinkContext.reset();
  FPerturbationConfiguration.reset();
}

// An index of -1 means that no built-in is selected.
TBuiltInFormula* TFormula::GetBuiltIn() const {
  return FBuiltInIndex >= 0 ? BuiltInManager().GetItem(FBuiltInIndex) : nullptr;
}

// Needs huge precision, the formula's own permission and the user's option. Beyond that a built-in
// qualifies at once, a written formula only if its source uses preDZ. The answer can change with
// the configuration, so it is worked out at each call.
bool TFormula::UsesPerturbation() {
  if (GetFloatConfiguration()->GetPrecision() != fpHuge || !FPerturbationAllowed) return false;
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr || !Manager->GetFractal()->EnablePerturbation) return false;
  return FBuiltInIndex >= 0 || GetFrontEnd()->IsPredefinedUsed(preDZ);
}

bool TFormula::UsesSeriesApproximation() {
  if (GetFloatConfiguration()->GetPrecision() != fpHuge) return false;
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr || !Manager->GetFractal()->EnableSeriesApproximation) return false;
  // A written formula does not qualify, even one that uses preDZ.
  return FBuiltInIndex >= 0;
}

// Reduces a symmetry that depends on the parameters to the plain one, or to syNone when the
// parameters break it. With one complex parameter (0.5, 0), syXAxisNoImag gives syXAxis, while
// syXAxisNoReal and syXAxisNoParm give syNone.
TSymmetry TFormula::GetEffectiveSymmetry() {
  bool RealZero = true;
  bool ImagZero = true;
  TParamList* Params = GetParams();
  for (int32_t I = 0; I < Params->GetCount(); ++I) {
    TParam* Param = Params->GetParam(I);
    // Other kinds of parameters do not count; without complex ones both flags stay true and the
    // symmetry holds.
    if (Param->GetKind() != tyComplex) continue;
    IComplexValue* Value = static_cast<TComplexParam*>(Param)->GetTypedValue();
    if (Value == nullptr) continue;
    if (Value->GetReal() != 0) RealZero = false;
    if (Value->GetImag() != 0) ImagZero = false;
  }
  const bool AllZero = RealZero && ImagZero;
  switch (FSymmetry) {
    case syXAxisNoParm: return AllZero ? syXAxis : syNone;
    case syXAxisNoReal: return RealZero ? syXAxis : syNone;
    case syXAxisNoImag: return ImagZero ? syXAxis : syNone;
    case syYAxisNoParm: return AllZero ? syYAxis : syNone;
    case syXYAxisNoParm: return AllZero ? syXYAxis : syNone;
    case syOriginNoParm: return AllZero ? syOrigin : syNone;
    case syPiNoParm: return AllZero ? syPi : syNone;
    default: return FSymmetry;
  }
}

// Works through the nodes that ReadSwitchSettings collected. A node either copies a parameter of
// Source or, if it is a switch parameter, receives Point. The assignments lie between BeginUpdate
// and EndUpdate, which is called on failure as well.
void TFormula::SwitchFrom(TFormula* Source, IComplexValue& Point, bool SetSwitchParam) {
  BeginUpdate();
  try {
    TParamList* Own = GetParams();
    for (TFormulaSwitchNode* Node = FSwitchList->GetFirst(); Node != nullptr; Node = Node->GetNext()) {
      const int32_t OwnIndex = Own->IndexOfParam(Node->GetOwnName(), TParamCategories{pcParameter});
      // A name without a matching parameter is passed over, so one stale entry does not stop the
      // others.
      if (OwnIndex < 0) continue;
      TParam* Param = Own->GetParam(OwnIndex);
      if (!Node->GetSwitchParam()) {
        // Source may be null; then only the nodes that take the point have an effect.
        if (Source == nullptr) continue;
        TParamList* Other = Source->GetParams();
        const int32_t SourceIndex = Other->IndexOfParam(Node->GetTargetName(), TParamCategories{pcParameter});
        if (SourceIndex >= 0) Param->AssignParam(Other->GetParam(SourceIndex), false, Source->GetFrontEnd());
      } else if (SetSwitchParam && Param->GetKind() == tyComplex) {
        if (IComplexValue* Value = static_cast<TComplexParam*>(Param)->GetTypedValue())
          Value->SetText(Point.GetRealText(), Point.GetImagText());
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFormula::AssignConfiguration(TFloatConfiguration* FloatConfiguration, TFormulaConstants* Constants) {
  BeginUpdate();
  try {
    TAbstractFormula::AssignConfiguration(FloatConfiguration, Constants);
    const TFloatPrecision Precision = FloatConfiguration->GetPrecision();
    if (Precision == fpHuge) {
      // At huge precision the deltas get their precision from the magnification; otherwise they
      // simply follow the main configuration.
      ChooseDeltaPrecision();
      // A new calculation starts from the configuration's digits; the
      // checks of its reference orbits raise them where they fall short.
      FReferenceDigits.store(FloatConfiguration->GetDigits(), std::memory_order_relaxed);
    } else {
      FPerturbationConfiguration->SetPrecision(Precision);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // One more than the limit, for the starting point. Widened to 64 bits first, because the limit
  // may be 2147483647. Needed even after ChooseDeltaPrecision, which returns early when the
  // precision stays the same.
  FRefPoints->SetCapacity(static_cast<int64_t>(FMaxIterations->GetValue()) + 1, FPerturbationConfiguration.get());
}

// ---------------------------------------------------------------------------
// Settings

void TFormula::ReadSettings() {
  // Comes first so that a built-in's parameter infos are in the front end when the base class
  // reads its settings.
  ReadBuiltInSettings();
  TAbstractFormula::ReadSettings();
  ReadSwitchSettings();
  // The place of a base class name in the source carries the symmetry here; a name that is not a
  // symmetry gives syNone.
  FSymmetry = GetEmpty() ? syNone : SymmetryFromName(GetBaseClassReference());
}

void TFormula::ReadBuiltInSettings() {
  FBuiltInIndex = -1;
  if (GetEmpty()) return;
  ICompilerFrontEnd* FrontEnd = GetFrontEnd();
  TFormulaSettingReader Settings(FrontEnd->GetSectionSettings("BUILTIN"));
  // TYPE counts from 1 and 0 stands for none: TYPE 3 gives index 2, and a missing TYPE gives -1.
  // The upper bound keeps the index inside the manager's list.
  const int32_t Type = Settings.ReadInteger("TYPE", 0, 0, BuiltInManager().GetCount());
  Settings.CheckAllUsed();
  FBuiltInIndex = Type - 1;
  if (TBuiltInFormula* BuiltIn = GetBuiltIn()) {
    SetTitle(BuiltIn->GetName());
    // A shared front end already took them in an earlier compile.
    TParamInfoList* Infos = FrontEnd->GetParamInfoList();
    if (Infos->GetCount() == 0) Infos->Inherit(BuiltIn->GetParamInfoList());
  }
}

void TFormula::ReadSwitchSettings() {
  // Cleared before the early returns, so an empty formula or one without a switch section keeps
  // nothing of the former source.
  FSwitchType.clear();
  FSwitchList->Clear();
  if (GetEmpty()) return;
  TFormulaSettingList* Settings = GetFrontEnd()->GetSectionSettings("SWITCH");
  if (Settings == nullptr) return;
  for (int32_t I = 0; I < Settings->GetCount(); ++I) {
    TFormulaSetting* Setting = Settings->GetSetting(I);
    std::string Name = Setting->GetName();
    switch (Setting->GetSpecifier()) {
      case fssString:
        if (!SameText(Name, "TYPE")) throw ECompileError(ceInvalidSetting, Setting->GetPosition());
        FSwitchType = Setting->GetText();
        break;
      case fssIdentifier:
      case fssParameter:
        // The names are looked up in the parameter list by SwitchFrom, without the marker:
        // "@power" is stored as "power".
        if (!Name.empty() && Name[0] == '@') Name.erase(0, 1);
        FSwitchList->Add(Name, Setting->GetText(), false);
        break;
      case fssPredefined:
        // The pixel is the only predefined value accepted. Its node has no target name; SwitchFrom
        // fills the parameter from Point instead.
        if (Setting->GetPredefined() != prePixel)
          throw ECompileError(ceInvalidPredefined, Setting->GetPosition());
        if (!Name.empty() && Name[0] == '@') Name.erase(0, 1);
        FSwitchList->Add(Name, std::string(), true);
        break;
      default: throw ECompileError(ceInvalidSetting, Setting->GetPosition());
    }
  }
}

void TFormula::ReadDefaultSettings(TFormulaSettingReader& Settings) {
  TAbstractFormula::ReadDefaultSettings(Settings);
  TFormulaLocationSettings& Location = *FDefaultLocation;
  Settings.ReadComplex("CENTER", "0", "0", *Location.GetCenter());
  Settings.ReadFloat("MAGN", "1", *Location.GetMagnification());
  Settings.ReadFloat("ANGLE", "0", *Location.GetAngle());
  Settings.ReadFloat("STRETCH", "1", *Location.GetStretch());
  Settings.ReadFloat("SKEW", "0", *Location.GetSkew());
  // The fallback is the present value, so a formula that does not set MAXITER leaves the limit as
  // it is; PERIODICITY works alike.
  const int32_t MaxIterations = Settings.ReadInteger("MAXITER", FMaxIterations->GetValue(), 1, MaxIterationsLimit);
  const int32_t Periodicity = Settings.ReadInteger("PERIODICITY", FPeriodicityChecking->GetValue(), 0, 3);
  // The -1 marks a missing METHOD, for which no request is sent below.
  const int32_t Method = Settings.ReadEnum("METHOD", "GUESSING,MULTIPASS,ONEPASS", -1);
  // When values are kept, the settings are still read above and the default location is still
  // updated; only the limits, the method request and the references are left alone.
  if (!GetKeepValues()) {
    {
      // Part of the compile, which ends with its own recalculation.
      TFlagGuard Applying(FSettingIterations);
      FMaxIterations->SetValue(MaxIterations);
      FPeriodicityChecking->SetValue(Periodicity);
    }
    if (Method >= 0 && FOnMethodRequest) FOnMethodRequest(this, static_cast<FracFormula::TMethod>(Method));
    // The limit is taken to belong to the formula's default magnification, so later adjustment
    // counts from there. Read back from the value, not from the setting, so the reference is what
    // the value really holds.
    FIterationReference = FMaxIterations->GetValue();
    FMagnificationReference->Assign(Location.GetMagnification());
  }
  // The permission starts out granted at each reading; a PERTURB setting that arrives through
  // ApplySetting can withdraw it.
  FPerturbationAllowed = true;
}

void TFormula::ApplySetting(const std::string& Name, TConstant* Value) {
  if (SameText(Name, "PERTURB")) {
    // A constant of another type leaves the permission unchanged, and the setting still counts as
    // handled.
    if (auto* Bool = dynamic_cast<TBoolConstant*>(Value)) FPerturbationAllowed = Bool->GetBoolValue();
    return;
  }
  TAbstractFormula::ApplySetting(Name, Value);
}

void TFormula::CodeCompiled() {
  TAbstractFormula::CodeCompiled();
  // UsesPerturbation is also true for built-ins, which have no source to generate from, so they
  // are ruled out first.
  if (FBuiltInIndex < 0 && !GetEmpty() && UsesPerturbation())
    FPerturbationBackEnd->Generate(GetFrontEnd(), GetParams(), nullptr, 0);
  LinkMainCode();
  if (TBuiltInFormula* BuiltIn = GetBuiltIn()) SetDataSize(BuiltIn->GetDataSize());
}

// The offset follows the field when the struct's layout changes, so no number has to be kept in
// step here.
int32_t TFormula::GetInstanceOffset() { return static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)); }

// ---------------------------------------------------------------------------
// Keys

void TFormula::ResetSettings() {
  // These texts wait for ReadAnimatedValues. A key that is missing from the parameter text
  // therefore ends up with the default given here.
  FMaxIterationsText = "100";
  FPeriodicityText = "2";
  FAdjustFlag = false;
  FPerturbationPrecisionText = "0";
}

void TFormula::ReadParSettings(TParReader& Reader, const std::string& Key) {
  if (Key == "maxiter") FMaxIterationsText = Reader.GetValue();
  else if (Key == "percheck") FPeriodicityText = Reader.GetValue();
  else if (Key == "adjust") FAdjustFlag = Reader.GetValueAsBool();
  else if (Key == "perturbprecision") FPerturbationPrecisionText = Reader.GetValue();
}

void TFormula::ReadAnimatedValues(TParReader& Reader) {
  Reader.ReadAnimatedObject(FormulaAnimatedOf(FMaxIterations), FMaxIterationsText);
  Reader.ReadAnimatedObject(FormulaAnimatedOf(FPeriodicityChecking), FPeriodicityText);
  Reader.ReadAnimatedObject(FormulaAnimatedOf(FPerturbationPrecision), FPerturbationPrecisionText);
  // Comes after the iterations: when the flag changes, AdjustChanged takes the limit just read as
  // its reference.
  FAdjust->SetValue(FAdjustFlag ? 1 : 0);
}

void TFormula::WriteParSettings(TParWriter& Writer) {
  Writer.WriteAnimatedInteger("maxiter", FMaxIterations.get());
  // Left out of the text at its default, so the text in ResetSettings has to name the same value,
  // or a saved formula would come back different.
  Writer.WriteAnimatedIntegerDefault("percheck", FPeriodicityChecking.get(), pcNormal);
  if (FAdjust->GetValue() == 1) Writer.WriteBool("adjust", true);
  Writer.WriteAnimatedIntegerDefault("perturbprecision", FPerturbationPrecision.get(), ppPrecise);
}

// ---------------------------------------------------------------------------
// Value changes

void TFormula::ValueChanged(IAnimatedObject* Value) {
  // The null test is needed because FormulaAnimatedOf can itself return null, which an empty Value
  // would match.
  if (Value != nullptr && Value == FormulaAnimatedOf(FMaxIterations)) {
    // The formula is setting the limit itself; whoever set the flag takes care of the references
    // and the recalculation.
    if (FSettingIterations) return;
    // A limit changed from outside becomes the new base at the present magnification, so the next
    // zoom adjusts from it instead of overwriting it with one derived from the old base.
    ResetReferences();
    Recalculate("Maximum Iterations");
  } else if (Value != nullptr && Value == FormulaAnimatedOf(FPeriodicityChecking)) {
    if (FSettingIterations) return;
    Recalculate("Periodicity Checking");
  } else if (Value != nullptr && Value == FormulaAnimatedOf(FPerturbationPrecision)) {
    Recalculate("Perturbation Precision");
  } else {
    TAbstractFormula::ValueChanged(Value);
  }
}

// Both are set together: an iteration count paired with the magnification of another view would
// make AdjustIterations add the wrong amount.
void TFormula::ResetReferences() {
  FIterationReference = FMaxIterations->GetValue();
  FMagnificationReference->Assign(FCurrentMagnification.get());
}

// Starting from the present view means that switching the adjustment on does not change the limit
// by itself; only the next change of magnification does.
void TFormula::AdjustChanged(TObject*) {
  ResetReferences();
  Changed();
}

// Meant for huge precision, which both callers test first. At a magnification of 1e299 the deltas
// are doubles, from 1e300 on they are extended.
void TFormula::ChooseDeltaPrecision() {
  // Deltas below 1e-300 of the view underflow doubles.
  const long double Magnification = FCurrentMagnification->GetValue();
  const TFloatPrecision Deltas = Magnification < 1e300L ? fpDouble : fpExtended;
  // Returning here saves a relink on zooms that stay on the same side of the limit.
  if (Deltas == FPerturbationConfiguration->GetPrecision()) return;
  // Relinks the perturbation code (and the colorings) in the new precision.
  FPerturbationConfiguration->SetPrecision(Deltas);
  // The stored points depend on the precision of the deltas, so the list is set up again with the
  // changed configuration.
  FRefPoints->SetCapacity(static_cast<int64_t>(FMaxIterations->GetValue()) + 1, FPerturbationConfiguration.get());
}

void TFormula::CurrentMagnificationChanged(TObject*) {
  // A view that crosses a magnification of 1e300 takes the other deltas.
  if (GetFloatConfiguration()->GetPrecision() == fpHuge) ChooseDeltaPrecision();
  // Comes after the choice of the deltas, which must follow the view whether or not the limit is
  // adjusted.
  if (FAdjust->GetValue() != 1) return;
  // Counts from the reference, not from the present limit, so steps do not add up: zooming in 8
  // times gives 300 more iterations, and zooming back out returns to the reference.
  const int32_t Adjusted = AdjustIterations(FIterationReference, FCurrentMagnification->GetValue(),
                                            FMagnificationReference->GetValue());
  {
    // Without the guard ValueChanged would make each adjusted limit the new reference and ask for
    // a recalculation of its own.
    TFlagGuard Adjusting(FSettingIterations);
    FMaxIterations->SetValue(Adjusted);
  }
  Recalculate(std::string());
}

// Runs when SetPrecision changes the perturbation configuration, through the handler attached in
// the constructor; the code is linked for one precision and has to be linked again.
void TFormula::PerturbationConfigurationChanged(TObject*) { RequestLink(std::string()); }

// ---------------------------------------------------------------------------
// Built-in formulas

void TFormula::SelectDefaultBuiltIn() {
  // The handlers are optional, so each is tested before its call.
  if (GetOnCodeChanging()) GetOnCodeChanging()(this);
  // The owner ends what its before-change handler began, also on failure.
  try {
    SelectDefaultBuiltInCode();
  } catch (...) {
    if (GetOnCodeChanged()) GetOnCodeChanged()(this);
    throw;
  }
  if (GetOnCodeChanged()) GetOnCodeChanged()(this);
}

void TFormula::SelectDefaultBuiltInCode() {
  SetEmpty(false);
  FBuiltInIndex = 0;
  TBuiltInFormula* BuiltIn = GetBuiltIn();
  SetDataSize(BuiltIn->GetDataSize());
  TParamList* Params = GetParams();
  {
    // Setting up the list is part of the selection: no link request follows
    // from it.
    const TParamChangedEvent Notify = Params->GetOnParamChanged();
    // The former handler is kept in Restore, whose destructor puts it back even if Build throws.
    Params->SetOnParamChanged(TParamChangedEvent());
    struct TRestore {
      TParamList* List;
      TParamChangedEvent Notify;
      ~TRestore() { List->SetOnParamChanged(Notify); }
    } Restore{Params, Notify};
    Params->Clear();
    Params->Build(BuiltIn->GetParamInfoList());
    // The second parameter is treated as the bailout only if it exists and is a float; other lists
    // keep the values that Build gave them.
    if (Params->GetCount() >= 2 && Params->GetParam(1)->GetKind() == tyFloat)
      if (IFloatValue* Bailout = static_cast<TFloatParam*>(Params->GetParam(1))->GetTypedValue())
        Bailout->SetText("4");
  }
  // By now the block has ended and the handler is back, so the whole selection leads to this one
  // request.
  if (GetOnRecalculate()) GetOnRecalculate()(this, std::string());
}
