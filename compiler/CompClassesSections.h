#pragma once
// One section of a kind of entry: its name, the sections that may follow it,
// the predefined symbols it may read and write, and the settings it accepts.
// The configuration of the kind owns all of its sections.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompClassesSettings.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompGeneral.h"

// The kind of value a setting takes; string settings have type tyUnknown.
class TFormulaSettingInfo : public TObject {
public:
  TFormulaSettingInfo(TFormulaSettingSpecifier Kind, TVariableType ValueType) : FKind(Kind), FValueType(ValueType) {}
  TFormulaSettingSpecifier GetKind() const { return FKind; }
  TVariableType GetValueType() const { return FValueType; }

private:
  TFormulaSettingSpecifier FKind;
  TVariableType FValueType;
};

class TFormulaSection : public TObject {
public:
  // Name: upper case as configured; compared without regard to letter case.
  TFormulaSection(std::string Name, TSectionType SectionType);
  TFormulaSection(const TFormulaSection&) = delete;
  TFormulaSection& operator=(const TFormulaSection&) = delete;
  // Frees the setting infos only: children belong to the configuration.
  ~TFormulaSection() override;

  const std::string& GetName() const { return FName; }
  TSectionType GetSectionType() const { return FSectionType; }
  // 1 for the perturbation and series-approximation sections, else 0.
  uint8_t GetPerturbation() const { return FPerturbation; }
  void SetPerturbation(uint8_t Value) { FPerturbation = Value; }
  TMemberVisibility GetVisibility() const { return FVisibility; }
  void SetVisibility(TMemberVisibility Value) { FVisibility = Value; }

  // The sections that may follow this one, in order.
  void AddChild(TFormulaSection* Section) { FChildren.push_back(Section); }
  int32_t GetChildCount() const { return static_cast<int32_t>(FChildren.size()); }
  TFormulaSection* GetChild(int32_t Index) const;

  void AddReadable(const TPredefinedSet& Symbols) { FReadable = FReadable + Symbols; }
  void AddWritable(const TPredefinedSet& Symbols) { FWritable = FWritable + Symbols; }
  bool IsReadable(TPredefined Symbol) const { return FReadable.Contains(Symbol); }
  bool IsWritable(TPredefined Symbol) const { return FWritable.Contains(Symbol); }
  const TPredefinedSet& GetReadable() const { return FReadable; }
  const TPredefinedSet& GetWritable() const { return FWritable; }

  // Allows an expression setting of that type: compiled code computes it
  // and hands the value to the slot (ApplySetting).
  void AddSetting(const std::string& Name, TVariableType ValueType);
  // Allows a literal setting of that type: it stays in the section's
  // settings list, where the kind of entry reads it (and checks its range)
  // before the parameter list is built.
  void AddLiteralSetting(const std::string& Name, TVariableType ValueType);
  // Allows a string setting.
  void AddStringSetting(const std::string& Name);
  // The info of an allowed setting (name in any letter case), or none.
  TFormulaSettingInfo* FindSetting(const std::string& Name) const;
  int32_t GetSettingCount() const { return static_cast<int32_t>(FSettings.size()); }
  // The setting's name as configured.
  const std::string& GetSettingName(int32_t Index) const;

private:
  struct TSettingItem {
    std::string Name;
    std::unique_ptr<TFormulaSettingInfo> Info;
  };

  std::string FName;
  uint8_t FPerturbation = 0;
  std::vector<TFormulaSection*> FChildren;
  TPredefinedSet FReadable;
  TPredefinedSet FWritable;
  TSectionType FSectionType;
  std::vector<TSettingItem> FSettings;
  TMemberVisibility FVisibility = mvPublic;
};
