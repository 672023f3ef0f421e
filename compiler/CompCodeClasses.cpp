/*
 * Numbers the classes that one compile links and keeps one owned provider slot per number.
 * RegisterClass comes first: it hands out the index that GetClassBackEnd and SetClassBackEnd then
 * check against the class list rather than the array, which usually has spare entries beyond the
 * registered ones. Clear makes the numbers handed out before invalid.
 */
#include "compiler/CompCodeClasses.h"

#include "compiler/CompGeneral.h"
#include "platform/rtl/SysUtils.h"

TLinkContext::TLinkContext(TFloatConfiguration* FloatConfiguration, TFormulaConstants* FormulaConstants,
                           TColoringFormulaType Option)
    : FClasses(std::make_unique<TClassDeclarationList>()),
      FOption(Option),
      FFormulaConstants(FormulaConstants),
      FFloatConfiguration(FloatConfiguration) {}

TLinkContext::~TLinkContext() { Clear(); }

int32_t TLinkContext::RegisterClass(TClassDeclaration* Declaration) {
  if (Declaration == nullptr) throw EInternalCompilerError("A class is required to register it");
  int32_t Index = FClasses->IndexOf(Declaration);
  if (Index < 0) {
    // A class seen before keeps its number, so the array needs to grow only for a new one. Index 0
    // gives 16 entries, and index 16 then gives 32.
    Index = FClasses->AddDeclaration(Declaration);
    // Doubling keeps registration amortised constant; the floor spares the
    // first few classes a reallocation each.
    if (static_cast<size_t>(Index) >= FClassBackEnds.size())
      FClassBackEnds.resize(static_cast<size_t>(Index <= 8 ? 16 : 2 * Index));
  }
  return Index;
}

void TLinkContext::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= FClasses->GetCount())
    throw EInternalCompilerError(Format("No class is registered under number %d", {Index}));
}

TCodeContextProvider* TLinkContext::GetClassBackEnd(int32_t Index) const {
  CheckIndex(Index);
  return FClassBackEnds[static_cast<size_t>(Index)].get();
}

void TLinkContext::SetClassBackEnd(int32_t Index, std::unique_ptr<TCodeContextProvider> BackEnd) {
  CheckIndex(Index);
  FClassBackEnds[static_cast<size_t>(Index)] = std::move(BackEnd);
}

void TLinkContext::Clear() {
  // Only the providers go; the array keeps its size for later registrations.
  for (auto& BackEnd : FClassBackEnds) BackEnd.reset();
  FClasses->Clear();
}
