#pragma once
// The settings of a settings section (name = value pairs) as the settings
// parser read them, the reader through which a kind of entry takes them by
// name, and the stack of open conditional directives that tells the
// tokenizer whether the text at hand is active.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompLiterals.h"

class IFloatValue;
class IComplexValue;

enum TFormulaSettingSpecifier : uint8_t {
  fssNone,
  fssExpression,
  fssEnum,
  fssLiteral,
  fssString,
  fssIdentifier,
  fssParameter,
  fssPredefined
};

// One setting as written; the specifier tells which value field holds the value.
class TFormulaSetting : public TObject {
public:
  // fssEnum: a series of strings.
  TFormulaSetting(std::string Name, const TSourcePosition& Position, std::vector<std::string> Values);
  // fssLiteral.
  TFormulaSetting(std::string Name, const TSourcePosition& Position, std::unique_ptr<TLiteral> Literal);
  // fssPredefined.
  TFormulaSetting(std::string Name, const TSourcePosition& Position, TPredefined Predefined);
  // fssString, fssIdentifier or fssParameter; any other specifier is misuse.
  TFormulaSetting(std::string Name, const TSourcePosition& Position, std::string Text,
                  TFormulaSettingSpecifier Specifier);
  TFormulaSetting(const TFormulaSetting&) = delete;
  TFormulaSetting& operator=(const TFormulaSetting&) = delete;
  ~TFormulaSetting() override;

  const std::vector<std::string>& GetValues() const { return FValues; }
  const std::string& GetName() const { return FName; }
  TLiteral* GetLiteral() const { return FLiteral.get(); }
  const TSourcePosition& GetPosition() const { return FPosition; }
  TPredefined GetPredefined() const { return FPredefined; }
  TFormulaSettingSpecifier GetSpecifier() const { return FSpecifier; }
  const std::string& GetText() const { return FText; }

private:
  std::vector<std::string> FValues;
  std::string FName;
  std::unique_ptr<TLiteral> FLiteral;
  TSourcePosition FPosition;
  TPredefined FPredefined = prePixel;
  TFormulaSettingSpecifier FSpecifier = fssNone;
  std::string FText;
};

// The settings of one section in the order read; owns them.
class TFormulaSettingList : public TObject {
public:
  TFormulaSettingList() = default;
  TFormulaSettingList(const TFormulaSettingList&) = delete;
  TFormulaSettingList& operator=(const TFormulaSettingList&) = delete;

  // Returns the index of the added setting.
  int32_t Add(std::unique_ptr<TFormulaSetting> Setting);
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // An index outside the list raises EListError.
  TFormulaSetting* GetSetting(int32_t Index) const;
  // Removes and frees the setting; an index outside the list raises EListError.
  void Delete(int32_t Index);
  // The first setting at or after StartIndex whose name equals Name without
  // regard to letter case, or -1.
  int32_t IndexOfName(const std::string& Name, int32_t StartIndex = 0) const;

private:
  std::vector<std::unique_ptr<TFormulaSetting>> FItems;
};

// Reads the settings of a list by name, checking kinds and types; a setting
// that is found is marked used before its kind is tested. Over no list (the
// section was absent) every read answers its default. Errors are
// ECompileError at the setting's position.
class TFormulaSettingReader : public TObject {
public:
  // The list is not owned; it may be none.
  explicit TFormulaSettingReader(TFormulaSettingList* Settings);

  bool ReadBool(const std::string& Name, bool Default);
  // The default is answered without a range test.
  int32_t ReadInteger(const std::string& Name, int32_t Default, int32_t Minimum, int32_t Maximum);
  // Accepts float and integer literals; gives Value the literal's text, or DefaultText.
  void ReadFloat(const std::string& Name, const std::string& DefaultText, IFloatValue& Value);
  // Only a complex literal; a plain float literal is refused.
  void ReadComplex(const std::string& Name, const std::string& DefaultReal, const std::string& DefaultImag,
                   IComplexValue& Value);
  // A quoted string.
  std::string ReadString(const std::string& Name, const std::string& Default);
  // A bare name.
  std::string ReadIdentifier(const std::string& Name, const std::string& Default);
  // A bare name among the comma-separated Choices (any letter case): its
  // index from 0.
  int32_t ReadEnum(const std::string& Name, const std::string& Choices, int32_t Default);
  // Raises ceInvalidSetting at the first setting, in list order, that no read
  // marked used.
  void CheckAllUsed() const;

private:
  // The setting of that name, marked used; none when absent.
  TFormulaSetting* Find(const std::string& Name);
  // The setting's literal; ceInvalidSetting when the setting is no literal.
  static TLiteral* LiteralOf(const TFormulaSetting& Setting);

  std::vector<uint8_t> FUsed;
  TFormulaSettingList* FSettings;
};

// One open "$IFDEF".
class TConditionalDefine : public TObject {
public:
  explicit TConditionalDefine(bool Defined, bool AlwaysInactive = false)
      : FDefined(Defined), FAlwaysInactive(AlwaysInactive) {}

  bool GetDefined() const { return FDefined; }
  bool GetInElseBranch() const { return FInElseBranch; }
  void SetInElseBranch(bool Value) { FInElseBranch = Value; }
  // A conditional opened inside inactive text: neither branch is active.
  bool GetAlwaysInactive() const { return FAlwaysInactive; }
  bool IsActive() const { return !FAlwaysInactive && FDefined != FInElseBranch; }

private:
  bool FDefined;
  bool FInElseBranch = false;
  bool FAlwaysInactive;
};

// The stack of open conditionals. Only the innermost one decides whether
// text is active.
class TConditionalDefineList : public TObject {
public:
  TConditionalDefineList() = default;
  TConditionalDefineList(const TConditionalDefineList&) = delete;
  TConditionalDefineList& operator=(const TConditionalDefineList&) = delete;
  ~TConditionalDefineList() override { Clear(); }

  void IfDef(bool Defined);
  // Opens a conditional inside inactive text: it stays inactive in both of
  // its branches, so its ELSE cannot switch on text that the enclosing
  // conditional switched off. ElseBranch and EndIf treat it as any other.
  void PushInactive();
  // ceDirectiveElseMisplaced with nothing open, ceDirectiveElseAfterElse
  // when the innermost conditional is already in its else branch.
  void ElseBranch(const TSourcePosition& Position);
  // ceDirectiveEndIfMisplaced with nothing open.
  void EndIf(const TSourcePosition& Position);
  bool IsActive() const;
  bool IsEmpty() const { return FItems.empty(); }
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  void Clear();

private:
  std::vector<std::unique_ptr<TConditionalDefine>> FItems;
};
