#include "compiler/CompClassesConfiguration.h"

#include <algorithm>
#include <iterator>

#include "platform/rtl/SysUtils.h"

namespace {

struct TBuiltInName {
  const char* Name;
  TUserFunction Function;
};

// "SRAND" is accepted for older formulas and does nothing. fnCAbs_User,
// the conversions and the code generator's own functions have no name.
constexpr TBuiltInName BuiltInNames[] = {
    {"SIN", fnSin},
    {"SINH", fnSinHyp},
    {"ASIN", fnArcSin},
    {"ASINH", fnArcSinHyp},
    {"COS", fnCos},
    {"COSH", fnCosHyp},
    {"ACOS", fnArcCos},
    {"ACOSH", fnArcCosHyp},
    {"TAN", fnTan},
    {"TANH", fnTanHyp},
    {"ATAN", fnArcTan},
    {"ATANH", fnArcTanHyp},
    {"COTAN", fnCoTan},
    {"COTANH", fnCoTanHyp},
    {"SQR", fnSqr},
    {"SQRT", fnSqrt},
    {"LOG", fnLog},
    {"EXP", fnExp},
    {"ABS", fnAbs},
    {"CABS", fnCAbs},
    {"CONJ", fnConj},
    {"REAL", fnReal},
    {"IMAG", fnImag},
    {"FLIP", fnFlip},
    {"IDENT", fnIdent},
    {"ZERO", fnZero},
    {"RECIP", fnRecip},
    {"FLOOR", fnFloor},
    {"CEIL", fnCeil},
    {"TRUNC", fnTrunc},
    {"ROUND", fnRound},
    {"ATAN2", fnArcTan2},
    {"SRAND", fnIdent},
    {"RANDOM", fnRandom},
    {"PRINT", fnPrint},
    {"LENGTH", fnLength},
    {"SETLENGTH", fnSetLength},
    {"ISINF", fnIsInf},
    {"ISNAN", fnIsNaN},
    {"RGB", fnRGB},
    {"RGBA", fnRGBA},
    {"HSL", fnHSL},
    {"HSLA", fnHSLA},
    {"RED", fnRed},
    {"GREEN", fnGreen},
    {"BLUE", fnBlue},
    {"ALPHA", fnAlpha},
    {"HUE", fnHue},
    {"SAT", fnSat},
    {"LUM", fnLum},
    {"BLEND", fnBlend},
    {"COMPOSE", fnCompose},
    {"GRADIENT", fnGradient},
    {"MERGENORMAL", fnMergeNormal},
    {"MERGEMULTIPLY", fnMergeMultiply},
    {"MERGESCREEN", fnMergeScreen},
    {"MERGEOVERLAY", fnMergeOverlay},
    {"MERGESOFTLIGHT", fnMergeSoftLight},
    {"MERGEHARDLIGHT", fnMergeHardLight},
    {"MERGEDARKEN", fnMergeDarken},
    {"MERGELIGHTEN", fnMergeLighten},
    {"MERGEDIFFERENCE", fnMergeDifference},
    {"MERGEHUE", fnMergeHue},
    {"MERGESATURATION", fnMergeSaturation},
    {"MERGECOLOR", fnMergeColor},
    {"MERGELUMINANCE", fnMergeLuminance},
    {"MERGEADDITION", fnMergeAddition},
    {"MERGESUBTRACTION", fnMergeSubtraction},
    {"MERGEHSLADDITION", fnMergeHSLAddition},
    {"MERGERED", fnMergeRed},
    {"MERGEGREEN", fnMergeGreen},
    {"MERGEBLUE", fnMergeBlue},
};

}  // namespace

// TCompilerConfiguration

TCompilerConfiguration::TCompilerConfiguration() : FConstantPredefined{prePi, preE, preRandomRange} {
  FSections.push_back(std::make_unique<TFormulaSection>("", stUnknown));
}

TCompilerConfiguration::~TCompilerConfiguration() = default;

TFormulaSection* TCompilerConfiguration::AddSection(std::unique_ptr<TFormulaSection> Section,
                                                    TFormulaSection* Parent) {
  if (!Section) throw EInternalCompilerError("TCompilerConfiguration.AddSection: Section expected");
  if (!Parent) Parent = FSections.back().get();
  TFormulaSection* Added = Section.get();
  FSections.push_back(std::move(Section));
  Parent->AddChild(Added);
  return Added;
}

TFormulaSection* TCompilerConfiguration::GetSection(int32_t Index) const {
  if (Index < 0 || Index >= GetSectionCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FSections[static_cast<size_t>(Index)].get();
}

std::unique_ptr<TFormulaSectionAnalyzer> TCompilerConfiguration::CreateSectionAnalyzer() const {
  return std::make_unique<TFormulaSectionAnalyzer>(GetRootSection());
}

void TCompilerConfiguration::AddLeadingSection(const std::string& Name) { FLeadingSectionNames.push_back(Name); }

std::string TCompilerConfiguration::LeadingSectionFor(const std::string& Label) const {
  if (FLeadingSectionNames.empty()) return "";
  for (const std::string& Name : FLeadingSectionNames)
    if (SameText(Name, Label)) return "";
  return FLeadingSectionNames.front();
}

void TCompilerConfiguration::AddCustomFunction(const std::string& Name,
                                               std::unique_ptr<TCustomFunctionHandler> Handler) {
  if (!Handler) throw EInternalCompilerError("TCompilerConfiguration.AddCustomFunction: Handler expected");
  FCustomFunctions.push_back({Name, std::move(Handler)});
}

TCustomFunctionHandler* TCompilerConfiguration::GetCustomFunctionHandler(const std::string& Name) const {
  for (const THandlerItem& Item : FCustomFunctions)
    if (SameText(Item.Name, Name)) return Item.Handler.get();
  return nullptr;
}

void TCompilerConfiguration::AddPredefinedAlias(const std::string& Name, TPredefined Symbol) {
  FPredefinedAliases.push_back({Name, Symbol});
}

bool TCompilerConfiguration::LookupName(const std::string& Name, TPredefined& Symbol) const {
  for (const TAliasItem& Item : FPredefinedAliases)
    if (SameText(Item.Name, Name)) {
      Symbol = Item.Symbol;
      return true;
    }
  return false;
}

void TCompilerConfiguration::AddExclusivePair(TPredefined A, TPredefined B) { FExclusivePairs.emplace_back(A, B); }

bool TCompilerConfiguration::FindExclusivePartner(TPredefined Symbol, TPredefined& Partner) const {
  for (const auto& [A, B] : FExclusivePairs) {
    if (A == Symbol) {
      Partner = B;
      return true;
    }
    if (B == Symbol) {
      Partner = A;
      return true;
    }
  }
  return false;
}

bool TCompilerConfiguration::LookupBuiltInFunction(const std::string& Name, TUserFunction& Function) const {
  const std::string Upper = UpperCase(Name);
  for (const TBuiltInName& Item : BuiltInNames)
    if (Upper == Item.Name) {
      Function = Item.Function;
      return true;
    }
  return false;
}

// TFormulaSectionAnalyzer

bool TFormulaSectionAnalyzer::IsEntered(const TFormulaSection* Section) const {
  return std::find(FEnteredSections.begin(), FEnteredSections.end(), Section) != FEnteredSections.end();
}

TFormulaSection* TFormulaSectionAnalyzer::FindSection(TFormulaSection* From, const std::string& Name) {
  for (int32_t I = 0; I < From->GetChildCount(); ++I) {
    TFormulaSection* Child = From->GetChild(I);
    if (SameText(Child->GetName(), Name) && !IsEntered(Child)) {
      FEnteredSections.push_back(Child);
      return Child;
    }
  }
  // A section passed on the way is left out, not entered: it is taken off
  // the list again. Being on the list while it is searched keeps the walk
  // from going round a cycle of sections.
  for (int32_t I = 0; I < From->GetChildCount(); ++I) {
    TFormulaSection* Child = From->GetChild(I);
    if (IsEntered(Child)) continue;
    FEnteredSections.push_back(Child);
    TFormulaSection* Found = FindSection(Child, Name);
    FEnteredSections.erase(std::find(FEnteredSections.begin(), FEnteredSections.end(), Child));
    if (Found) return Found;
  }
  return nullptr;
}

TSectionType TFormulaSectionAnalyzer::EnterSection(const std::string& Name) {
  TFormulaSection* Found = FCurrentSection ? FindSection(FCurrentSection, Name) : nullptr;
  FCurrentSection = Found;
  return Found ? Found->GetSectionType() : stUnknown;
}
