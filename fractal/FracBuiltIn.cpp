/*
 * Prepares and runs the two native z^2 + c formulas. The constructor declares the parameters under
 * fixed names; PrepareData finds them again by those names and writes their values into an
 * instance block laid out for the configuration's precision. Execute then picks the routine for a
 * precision and runs it on the variable record, and FinalizeData releases what an arbitrary
 * precision block owns. The block does not record its own layout, so all these steps must agree on
 * the precision. The manager owns both formulas and keeps a separate routine table for slots
 * without code.
 */
#include "fractal/FracBuiltIn.h"

#include <cassert>
#include <utility>

#include "compiler/CompGeneral.h"
#include "compiler/CompParametersValues.h"
#include "general/HugeMath.h"
#include "general/OrvaneSystem.h"

namespace {

// Indexed by kind, as is StartNames, so the order must follow BuiltInMandelbrot = 0 and
// BuiltInJulia = 1.
const char* const BuiltInNames[] = {"Mandelbrot: Z = Z^2 + C", "Julia: Z = Z^2 + C"};
// The complex parameter of each kind: start (Mandelbrot) or seed (Julia).
const char* const StartNames[] = {"start", "seed"};
const char* const BailoutName = "bailout";
// Indexed through PrecisionIndex for the error messages, so the order must be that of
// TFloatPrecision.
const char* const PrecisionNames[] = {"double", "extended", "arbitrary"};

size_t PrecisionIndex(TFloatPrecision Precision) {
  assert(Precision < FloatPrecisionCount && "a precision of TFloatPrecision");
  return static_cast<size_t>(Precision);
}

// The search is limited to pcParameter, so an item of another category with the same name is not
// taken.
TParam* FindValueParam(TParamList* Params, const std::string& Name) {
  if (Params == nullptr) return nullptr;
  const int32_t Index = Params->IndexOfParam(Name, TParamCategories{pcParameter});
  return Index >= 0 ? Params->GetParam(Index) : nullptr;
}

// The value of a complex parameter of that name; none for a missing one or
// one of another kind.
IComplexValue* FindComplexValue(TParamList* Params, const std::string& Name) {
  // dynamic_cast turns a null pointer into null, so one test covers both a missing parameter and
  // one of another type.
  auto* Param = dynamic_cast<TComplexParam*>(FindValueParam(Params, Name));
  return Param != nullptr ? Param->GetTypedValue() : nullptr;
}

IFloatValue* FindFloatValue(TParamList* Params, const std::string& Name) {
  auto* Param = dynamic_cast<TFloatParam*>(FindValueParam(Params, Name));
  return Param != nullptr ? Param->GetTypedValue() : nullptr;
}

// A number of Digits from a value's text; zero without a value.
std::unique_ptr<THugeFloatMath> MakeHugeNumber(int32_t Digits, const std::string* Text) {
  auto Number = std::make_unique<THugeFloatMath>(Digits);
  // If SetText throws, the unique_ptr frees the number.
  if (Text != nullptr) Number->SetText(*Text);
  return Number;
}

}  // namespace

// TBuiltInFormula

TBuiltInFormula::TBuiltInFormula(int32_t Kind)
    : FKind(Kind), FParamInfoList(std::make_unique<TParamInfoList>()) {
  assert((Kind == BuiltInMandelbrot || Kind == BuiltInJulia) && "a built-in formula is Mandelbrot or Julia");
  FName = BuiltInNames[Kind];
  // PrepareData looks up these same names; a name changed in only one place would make the value
  // count as 0.
  FParamInfoList->Add(std::make_unique<TComplexParamInfo>(StartNames[Kind], TSourcePosition()));
  FParamInfoList->Add(std::make_unique<TFloatParamInfo>(BailoutName, TSourcePosition()));
}

TBuiltInFormula::~TBuiltInFormula() = default;

void TBuiltInFormula::PrepareData(void* Data, const TFloatConfiguration* Configuration, TParamList* Params) const {
  IComplexValue* const Start = FindComplexValue(Params, StartNames[FKind]);
  IFloatValue* const Bailout = FindFloatValue(Params, BailoutName);
  const long double StartRe = Start != nullptr ? Start->GetReal() : 0.0L;
  const long double StartIm = Start != nullptr ? Start->GetImag() : 0.0L;
  // Narrowed to double whatever the precision, because each block layout stores this field as a
  // double.
  const double BailoutValue = Bailout != nullptr ? static_cast<double>(Bailout->GetValue()) : 0.0;
  const bool Squared = FKind == BuiltInMandelbrot;

  switch (Configuration->GetPrecision()) {
    case fpDouble: {
      auto* Block = static_cast<TBuiltInDoubleData*>(Data);
      // The square in double arithmetic, as the double routine squares z.
      const double Re = static_cast<double>(StartRe);
      const double Im = static_cast<double>(StartIm);
      Block->Start = {Re, Im};
      // A start of 1 + 2i gives 1 - 4 = -3 and 2 * 1 * 2 = 4, so the square is -3 + 4i.
      if (Squared) Block->StartSquared = {Re * Re - Im * Im, 2 * Re * Im};
      Block->Bailout = BailoutValue;
      break;
    }
    case fpExtended: {
      auto* Block = static_cast<TBuiltInExtendedData*>(Data);
      Block->Start.Re = StartRe;
      Block->Start.Im = StartIm;
      // Squared from the long double parts, which have not been rounded to double first.
      if (Squared) {
        Block->StartSquared.Re = StartRe * StartRe - StartIm * StartIm;
        Block->StartSquared.Im = 2 * StartRe * StartIm;
      }
      Block->Bailout = BailoutValue;
      break;
    }
    case fpHuge: {
      auto* Block = static_cast<TBuiltInHugeData*>(Data);
      const int32_t Digits = Configuration->GetDigits();
      // Texts are used because the long double values above would cut off digits beyond their own
      // precision.
      const std::string ReText = Start != nullptr ? Start->GetRealText() : std::string();
      const std::string ImText = Start != nullptr ? Start->GetImagText() : std::string();
      const std::string BailoutText = Bailout != nullptr ? Bailout->GetText() : std::string();
      // All three are made before the block takes any, so a text that cannot
      // be read leaves nothing behind.
      std::unique_ptr<THugeFloatMath> Re = MakeHugeNumber(Digits, Start != nullptr ? &ReText : nullptr);
      std::unique_ptr<THugeFloatMath> Im = MakeHugeNumber(Digits, Start != nullptr ? &ImText : nullptr);
      std::unique_ptr<THugeFloatMath> Limit = MakeHugeNumber(Digits, Bailout != nullptr ? &BailoutText : nullptr);
      // release cannot throw, so the block gets all three numbers or none. Old pointers are
      // overwritten without being freed, so a block still holding numbers must go through
      // FinalizeData first.
      Block->StartRe = Re.release();
      Block->StartIm = Im.release();
      Block->HugeBailout = Limit.release();
      Block->Bailout = BailoutValue;
      break;
    }
  }
}

void TBuiltInFormula::FinalizeData(void* Data, const TFloatConfiguration* Configuration) const {
  // In the other layouts these bytes hold floating-point values, which must not be deleted as
  // pointers.
  if (Configuration->GetPrecision() != fpHuge) return;
  auto* Block = static_cast<TBuiltInHugeData*>(Data);
  // Iterates over the addresses of the fields so that each can be cleared after its delete; a null
  // field passes through harmlessly.
  for (THugeFloatMath** Number : {&Block->StartRe, &Block->StartIm, &Block->HugeBailout}) {
    delete *Number;
    *Number = nullptr;
  }
}

void TBuiltInFormula::Execute(TCommonFractalVars* FractalVars, TFloatPrecision Precision) const {
  const TGeneratedCodeEntry Routine = GetRoutine(Precision);
  if (Routine == nullptr)
    throw EBuiltInFormulaError(Format("No %s precision routine is installed for the built-in formula \"%s\"",
                                      {PrecisionNames[PrecisionIndex(Precision)], FName}));
  CallGeneratedCode(Routine, FractalVars);
}

TGeneratedCodeEntry TBuiltInFormula::GetRoutine(TFloatPrecision Precision) const {
  return FRoutines[PrecisionIndex(Precision)];
}

TGeneratedCodeEntry TBuiltInFormula::SetRoutine(TFloatPrecision Precision, TGeneratedCodeEntry Routine) {
  // A plain write without a lock to the table Execute reads, hence the rule to install before
  // calculation threads start.
  return std::exchange(FRoutines[PrecisionIndex(Precision)], Routine);
}

// TBuiltInManager

TBuiltInManager::TBuiltInManager() {
  // The order of insertion makes each formula's index equal to its kind.
  FItems.push_back(std::make_unique<TBuiltInFormula>(BuiltInMandelbrot));
  FItems.push_back(std::make_unique<TBuiltInFormula>(BuiltInJulia));
}

TBuiltInManager::~TBuiltInManager() = default;

TBuiltInFormula* TBuiltInManager::GetItem(int32_t Index) const {
  // Tested while still signed, since -1 cast to size_t would become a huge index. With two items,
  // 0 and 1 pass.
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

void TBuiltInManager::ExecuteDefault(TCommonFractalVars* FractalVars, TFloatPrecision Precision) const {
  const TGeneratedCodeEntry Routine = GetDefaultRoutine(Precision);
  if (Routine == nullptr)
    throw EBuiltInFormulaError(Format("No %s precision routine is installed for a formula without code",
                                      {PrecisionNames[PrecisionIndex(Precision)]}));
  CallGeneratedCode(Routine, FractalVars);
}

TGeneratedCodeEntry TBuiltInManager::GetDefaultRoutine(TFloatPrecision Precision) const {
  return FDefaultRoutines[PrecisionIndex(Precision)];
}

TGeneratedCodeEntry TBuiltInManager::SetDefaultRoutine(TFloatPrecision Precision, TGeneratedCodeEntry Routine) {
  return std::exchange(FDefaultRoutines[PrecisionIndex(Precision)], Routine);
}

TBuiltInManager& BuiltInManager() { return GetModuleObject<TBuiltInManager>(); }
