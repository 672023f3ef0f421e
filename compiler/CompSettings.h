#pragma once
// The settings parser: reads the lines of the settings sections of an entry
// (above all "default:") and turns them into section settings (name = value
// outside any block), parameter descriptions (param, func and heading
// blocks) and setting expressions ("ENABLED", "VISIBLE", computed "DEFAULT"
// and expression-kind section settings) that compiled code evaluates.
//
// Errors raise ECompileError at the offending token; warnings go to the
// compile's listener and the compile goes on.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompErrors.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompTokens.h"
#include "platform/rtl/StringList.h"

class ICompilerContext;
class TFormulaSetting;
class TFormulaSettingInfo;
class TFormulaSettingList;
class TParam;
class TParamInfo;

enum TSettingsParserScope : uint8_t { ssGlobal, ssInParamBlock, ssInFuncBlock, ssInHeadingBlock };
enum TSettingsExponentialInfo : uint8_t { seDefault, seFalse, seTrue };

// A setting expression that acts on one parameter; its setting name is the
// parameter's name. The description is not owned (the entry's parameter
// description list holds it and outlives the statement list's use of it).
class TParameterSettingExpression : public TSettingExpression {
public:
  TParamInfo* GetInfo() const { return FInfo; }
  // The value object of the description's name (either category) in the
  // context's parameter list, only when its description is this one (else
  // a later compile replaced the parameter); none otherwise.
  TParam* FindParam(ISettingExpressionContext* Context) const;
  // Acts on the found value object (ApplyTo); nothing without one.
  void Apply(ISettingExpressionContext* Context, TConstant* Value) override;

protected:
  TParameterSettingExpression(TParamInfo* Info, std::unique_ptr<TExpression> Value, TVariableType RequiredType);
  virtual void ApplyTo(TParam* Param, TConstant* Value) = 0;

private:
  TParamInfo* FInfo;
};

// A computed default. It may not read formula parameters, and it ranks
// before the other settings at the start of a section, so defaults are in
// place before "ENABLED" and "VISIBLE" look at values.
class TDefaultSettingExpression : public TParameterSettingExpression {
public:
  TDefaultSettingExpression(TParamInfo* Info, std::unique_ptr<TExpression> Value, TVariableType ValueKind)
      : TParameterSettingExpression(Info, std::move(Value), ValueKind) {}
  bool AllowsParameters() const override { return false; }
  int32_t GetOrder() const override { return 1; }

protected:
  void ApplyTo(TParam* Param, TConstant* Value) override;
};

class TEnabledSettingExpression : public TParameterSettingExpression {
public:
  TEnabledSettingExpression(TParamInfo* Info, std::unique_ptr<TExpression> Value)
      : TParameterSettingExpression(Info, std::move(Value), tyBool) {}

protected:
  void ApplyTo(TParam* Param, TConstant* Value) override;
};

class TVisibleSettingExpression : public TParameterSettingExpression {
public:
  TVisibleSettingExpression(TParamInfo* Info, std::unique_ptr<TExpression> Value)
      : TParameterSettingExpression(Info, std::move(Value), tyBool) {}

protected:
  void ApplyTo(TParam* Param, TConstant* Value) override;
};

class TSettingsParser : public TObject {
public:
  // Context: the compile's services, not owned.
  explicit TSettingsParser(ICompilerContext* Context);
  TSettingsParser(const TSettingsParser&) = delete;
  TSettingsParser& operator=(const TSettingsParser&) = delete;
  ~TSettingsParser() override;

  // Settings: the section's setting list, not owned.
  void BeginSection(TFormulaSettingList* Settings);
  bool IsActive() const { return FSettings != nullptr; }
  // Reads one line; a line of the wrong shape warns and is skipped, or
  // raises where the shape is an error.
  void ParseLine(TToken* FirstToken);
  // An open block raises ceEndParamExpected, ceEndFuncExpected or
  // ceEndHeadingExpected at Position (the next label or the end of the entry).
  void EndSection(const TSourcePosition& Position);

  TSettingsParserScope GetScope() const { return FScope; }

private:
  void ResetBlock();
  void Warn(TCompileWarning Code, const TSourcePosition& Position);
  bool InBlock() const { return FScope != ssGlobal; }
  TSectionType CurrentSectionType() const;

  void HandleKeyword(TToken* Token);
  void BeginParam(TToken* ParamToken);
  void BeginFunc(TToken* FuncToken);
  void DeclareAlias(const std::string& Name, TToken* PathToken);
  void ReadSetting(const std::string& Name, const std::string& UpperName, const TSourcePosition& NamePosition,
                   TToken* ValueToken);
  bool ReadExpressionSetting(const std::string& UpperName, TToken* ValueToken, TFormulaSettingInfo* Declaration);
  bool ReadEnumSetting(const std::string& Name, const std::string& UpperName, const TSourcePosition& NamePosition,
                       TToken* ValueToken, TFormulaSettingInfo* Declaration);
  void ReadLiteralSetting(const std::string& Name, const std::string& UpperName,
                          const TSourcePosition& NamePosition, TToken* ValueToken);
  void SetLiteralSetting(const std::string& UpperName, std::unique_ptr<TLiteral> Literal,
                         const TSourcePosition& Position);
  void SetStringSetting(const std::string& UpperName, const std::string& Text, const TSourcePosition& Position);
  void SetFuncDefault(const std::string& UpperName, TUserFunction Function, const TSourcePosition& Position);
  void SetDefaultClass(const std::string& UpperName, const std::string& ClassName, const TSourcePosition& Position);
  void AddSectionSetting(std::unique_ptr<TFormulaSetting> Setting);
  void EndBlock();
  // The description made, already in the entry's list.
  TParamInfo* EndParamBlock();
  void RemoveDuplicateDescription();
  void ApplyBounds(TParamInfo& Info);
  // Bound: the literal; IsMax: which bound; Position: the literal's.
  void ApplyBound(TParamInfo& Info, TLiteral& Bound, bool IsMax, const TSourcePosition& Position);
  void CheckMinExceedsMax(TParamInfo& Info) const;

  ICompilerContext* FContext;
  TSourcePosition FDefaultPosition;
  TSourcePosition FEnumPosition;
  TSourcePosition FExponentialPosition;
  TSourcePosition FMinPosition;
  TSourcePosition FMaxPosition;
  std::string FCaption;
  std::string FClassName;
  std::unique_ptr<TLiteral> FDefaultLiteral;
  std::string FDefaultClassName;
  std::unique_ptr<TStringList> FEnum;
  bool FExpanded = true;
  TSettingsExponentialInfo FExponential = seDefault;
  // Setting name (upper case) and expression, in the order read.
  std::vector<std::pair<std::string, std::unique_ptr<TExpression>>> FExpressionSettings;
  TUserFunction FFuncDefault = fnSin;
  std::string FHint;
  std::string FBlockName;
  std::unique_ptr<TLiteral> FMaxLiteral;
  std::unique_ptr<TLiteral> FMinLiteral;
  TSourcePosition FBlockPosition;
  bool FSelectable = true;
  TVariableType FDeclaredType = tyUnknown;
  std::string FText;
  TSettingsParserScope FScope = ssGlobal;
  int32_t FHeadingCount = 0;
  TFormulaSettingList* FSettings = nullptr;
};
