/*
 * Holds the rules of one kind of entry and walks a parse through its sections. The sections form a
 * graph that starts at a nameless root; the configuration owns them, and the links between them
 * say what may follow what. CreateSectionAnalyzer starts a walk at the root, and each EnterSection
 * moves it along those links while the analyzer remembers what was entered. The walk's state lives
 * in the analyzer alone, so several parses can use one configuration.
 */
#include "compiler/CompClassesConfiguration.h"

#include <algorithm>

#include "compiler/CompBuiltInFunctions.h"
#include "platform/rtl/SysUtils.h"

// TCompilerConfiguration

TCompilerConfiguration::TCompilerConfiguration() : FConstantPredefined{prePi, preE, preRandomRange} {
  // The root makes sure that FSections is never empty, which front() in GetRootSection and back()
  // in AddSection rely on.
  FSections.push_back(std::make_unique<TFormulaSection>("", stUnknown));
}

TCompilerConfiguration::~TCompilerConfiguration() = default;

TFormulaSection* TCompilerConfiguration::AddSection(std::unique_ptr<TFormulaSection> Section,
                                                    TFormulaSection* Parent) {
  if (!Section) throw EInternalCompilerError("TCompilerConfiguration.AddSection: Section expected");
  // Read before the new section is stored; afterwards back() would be the new section itself, and
  // it would become its own parent.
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

// With the leading sections INIT, GLOBAL and BUILTIN, the label "loop" gives "INIT" and the label
// "global" gives an empty text.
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

// Symbol keeps its old value when no alias matches.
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
  return FindBuiltInFunction(Name, Function);
}

// TFormulaSectionAnalyzer

bool TFormulaSectionAnalyzer::IsEntered(const TFormulaSection* Section) const {
  return std::find(FEnteredSections.begin(), FEnteredSections.end(), Section) != FEnteredSections.end();
}

// Direct children are tried before deeper sections. In the chain GLOBAL, INIT, LOOP, FINAL, a
// search for FINAL from the root passes the first three and leaves only FINAL on the list. INIT
// can't be entered after that, since the search goes on from FINAL.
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
    // Child is looked up, not popped: when the search succeeded, the section found was added
    // behind it and has to stay.
    FEnteredSections.erase(std::find(FEnteredSections.begin(), FEnteredSections.end(), Child));
    if (Found) return Found;
  }
  return nullptr;
}

TSectionType TFormulaSectionAnalyzer::EnterSection(const std::string& Name) {
  TFormulaSection* Found = FCurrentSection ? FindSection(FCurrentSection, Name) : nullptr;
  // A failed step clears the current section, so every later call answers stUnknown too.
  FCurrentSection = Found;
  return Found ? Found->GetSectionType() : stUnknown;
}
