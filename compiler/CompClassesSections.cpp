/*
 * Keeps a section's table of allowed settings, which the parser side can query by name or by
 * index. The three Add methods append in call order without testing for a name already there, and
 * FindSetting returns the first match, so the earliest entry of a name decides its kind and type.
 */
#include "compiler/CompClassesSections.h"

#include "platform/rtl/SysUtils.h"

TFormulaSection::TFormulaSection(std::string Name, TSectionType SectionType)
    : FName(std::move(Name)), FSectionType(SectionType) {}

TFormulaSection::~TFormulaSection() = default;

// The range test runs before the cast to size_t, where a negative index would turn into a huge
// one.
TFormulaSection* TFormulaSection::GetChild(int32_t Index) const {
  if (Index < 0 || Index >= GetChildCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FChildren[static_cast<size_t>(Index)];
}

void TFormulaSection::AddSetting(const std::string& Name, TVariableType ValueType) {
  FSettings.push_back({Name, std::make_unique<TFormulaSettingInfo>(fssExpression, ValueType)});
}

void TFormulaSection::AddLiteralSetting(const std::string& Name, TVariableType ValueType) {
  FSettings.push_back({Name, std::make_unique<TFormulaSettingInfo>(fssLiteral, ValueType)});
}

void TFormulaSection::AddStringSetting(const std::string& Name) {
  FSettings.push_back({Name, std::make_unique<TFormulaSettingInfo>(fssString, tyUnknown)});
}

TFormulaSettingInfo* TFormulaSection::FindSetting(const std::string& Name) const {
  for (const TSettingItem& Item : FSettings)
    if (SameText(Item.Name, Name)) return Item.Info.get();
  return nullptr;
}

const std::string& TFormulaSection::GetSettingName(int32_t Index) const {
  if (Index < 0 || Index >= GetSettingCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FSettings[static_cast<size_t>(Index)].Name;
}
