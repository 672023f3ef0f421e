/*
 * Reads the value side of a name = value line and puts the result where it belongs. ReadSetting
 * offers the line first to the expression reader and then to the enumeration reader, and otherwise
 * chooses by the kind of the first value token. Inside a block the Set methods store the value in
 * parser fields for EndBlock; outside, a TFormulaSetting goes to AddSectionSetting, or an
 * expression straight to the statement list.
 */
#include "compiler/CompSettings.h"

#include "compiler/CompBuiltInFunctions.h"
#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesSections.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompTokenizer.h"
#include "general/CommonUtils.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// Value readers

void TSettingsParser::ReadSetting(const std::string& Name, const std::string& UpperName,
                                  const TSourcePosition& NamePosition, TToken* ValueToken) {
  TFormulaSettingInfo* Declaration = nullptr;
  // Declaration stays null in a block, where fixed names such as ENABLED and ENUM decide instead.
  if (!InBlock())
    if (TFormulaSection* Section = FContext->GetCurrentSection()) Declaration = Section->FindSetting(UpperName);

  // Both readers come before the switch because their values can start with tokens it would take
  // as a plain literal, function or string. True means the whole line was dealt with.
  if (ReadExpressionSetting(UpperName, ValueToken, Declaration)) return;
  if (ReadEnumSetting(Name, UpperName, NamePosition, ValueToken, Declaration)) return;

  TCompilerConfiguration* Configuration = FContext->GetConfiguration();
  switch (ValueToken->GetKind()) {
    case tsLiteral:
    case tsSymbol:
    case tsKeyword: ReadLiteralSetting(Name, UpperName, NamePosition, ValueToken); return;
    case tsFunction: {
      // A built-in function written with empty parentheses, as sin().
      TToken* Open = ValueToken->GetNext();
      // If the line stops after the name, Close stays on the end token instead of stepping past
      // it, and the next test raises there.
      TToken* Close = Open->GetKind() == tsEnd ? Open : Open->GetNext();
      if (!IsSymbol(Close, symRightPar)) throw ECompileError(ceCloseParExpected, Close->GetPosition());
      if (Close->GetNext()->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, Close->GetNext()->GetPosition());
      TUserFunction Function;
      if (!Configuration || !Configuration->LookupBuiltInFunction(NameOf(ValueToken), Function))
        throw ECompileError(ceInvalidFunction, ValueToken->GetPosition());
      SetFuncDefault(UpperName, Function, ValueToken->GetPosition());
      return;
    }
    case tsVariable:
    case tsPredefined:
    case tsParameter:
    case tsString: break;
    default: throw ECompileError(ceInvalidSetting, ValueToken->GetPosition());
  }

  TToken* After = ValueToken->GetNext();
  if (After->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, After->GetPosition());
  switch (ValueToken->GetKind()) {
    case tsVariable: {
      const std::string& Identifier = NameOf(ValueToken);
      TPredefined Symbol;
      // Predefined symbols are tried first, in upper case, so a name found there is not taken as a
      // plain identifier or, in a block, as a class name.
      if (Configuration && LookupBarePredefined(Configuration, UpperCase(Identifier), Symbol))
        AddSectionSetting(std::make_unique<TFormulaSetting>(Name, NamePosition, Symbol));
      else if (InBlock())
        SetDefaultClass(UpperName, Identifier, ValueToken->GetPosition());
      else
        AddSectionSetting(std::make_unique<TFormulaSetting>(Name, NamePosition, Identifier, fssIdentifier));
      return;
    }
    case tsPredefined:
      AddSectionSetting(std::make_unique<TFormulaSetting>(Name, NamePosition,
                                                          static_cast<TPredefinedToken*>(ValueToken)->GetPredefined()));
      return;
    case tsParameter:
      AddSectionSetting(std::make_unique<TFormulaSetting>(Name, NamePosition, NameOf(ValueToken), fssParameter));
      return;
    // Only tsString is left, because the first switch let four kinds through; that makes the cast
    // valid.
    default: {
      const std::string& Text = static_cast<TStringToken*>(ValueToken)->GetText();
      if (InBlock()) SetStringSetting(UpperName, Text, ValueToken->GetPosition());
      else AddSectionSetting(std::make_unique<TFormulaSetting>(Name, NamePosition, Text, fssString));
      return;
    }
  }
}

bool TSettingsParser::ReadExpressionSetting(const std::string& UpperName, TToken* ValueToken,
                                            TFormulaSettingInfo* Declaration) {
  if (InBlock()) {
    // A typed parameter's default is always computed by compiled code; an
    // untyped one's must be a literal.
    const bool Applies = UpperName == "ENABLED" || UpperName == "VISIBLE" ||
                         (UpperName == "DEFAULT" && FScope == ssInParamBlock && FDeclaredType != tyUnknown &&
                          FDeclaredType != tyClass);
    // A DEFAULT refused here goes back to ReadSetting, which expects a literal in an untyped
    // block, a function with parentheses in a func block or a class name in a plug-in block.
    if (!Applies) return false;
    std::unique_ptr<TExpression> Value = FContext->ParseExpression(ValueToken);
    // Held until EndBlock, since the description that the setting expression points to does not
    // exist yet.
    FExpressionSettings.emplace_back(UpperName, std::move(Value));
    return true;
  }
  // Outside a block only a setting the section declares as fssExpression is taken; it acts on no
  // parameter description, so it can go into the list at once.
  if (!Declaration || Declaration->GetKind() != fssExpression) return false;
  std::unique_ptr<TExpression> Value = FContext->ParseExpression(ValueToken);
  FContext->GetExpressionList()->InsertAtStart(
      std::make_unique<TSettingExpression>(UpperName, std::move(Value), Declaration->GetValueType()), spBeforeGlobal);
  return true;
}

bool TSettingsParser::ReadEnumSetting(const std::string& Name, const std::string& UpperName,
                                      const TSourcePosition& NamePosition, TToken* ValueToken,
                                      TFormulaSettingInfo* Declaration) {
  const bool Applies = (FScope == ssInParamBlock && UpperName == "ENUM") ||
                       (!InBlock() && Declaration && Declaration->GetKind() == fssEnum);
  if (!Applies) return false;
  std::vector<std::string> Values;
  // The names follow each other directly; another kind of token between them raises
  // ceStringExpected. With no names at all the list is empty but still made.
  for (TToken* Token = ValueToken; Token->GetKind() != tsEnd; Token = Token->GetNext()) {
    if (Token->GetKind() != tsString) throw ECompileError(ceStringExpected, Token->GetPosition());
    Values.push_back(static_cast<TStringToken*>(Token)->GetText());
  }
  if (InBlock()) {
    FEnum = std::make_unique<TStringList>();
    for (const std::string& Value : Values) FEnum->Add(Value);
    FEnumPosition = ValueToken->GetPosition();
  } else {
    AddSectionSetting(std::make_unique<TFormulaSetting>(Name, NamePosition, std::move(Values)));
  }
  return true;
}

void TSettingsParser::ReadLiteralSetting(const std::string& Name, const std::string& UpperName,
                                         const TSourcePosition& NamePosition, TToken* ValueToken) {
  std::unique_ptr<TLiteral> Literal;
  TToken* LiteralToken = ValueToken;
  switch (ValueToken->GetKind()) {
    // The literal is moved out of its token, so the token must not be read for it again.
    case tsLiteral: Literal = static_cast<TLiteralToken*>(ValueToken)->TakeLiteral(); break;
    case tsSymbol: {
      // A sign is a token of its own: -5 arrives as a minus and the literal 5, which Invert then
      // negates. A sign before true or false raises, as those are keywords and not literals.
      const bool Minus = IsSymbol(ValueToken, symMinus);
      if (!Minus && !IsSymbol(ValueToken, symPlus)) throw ECompileError(ceLiteralExpected, ValueToken->GetPosition());
      LiteralToken = ValueToken->GetNext();
      if (LiteralToken->GetKind() != tsLiteral) throw ECompileError(ceLiteralExpected, LiteralToken->GetPosition());
      Literal = static_cast<TLiteralToken*>(LiteralToken)->TakeLiteral();
      if (Minus) Literal->Invert();
      break;
    }
    default:
      if (!IsKeyword(ValueToken, kwTrue) && !IsKeyword(ValueToken, kwFalse))
        throw ECompileError(ceLiteralExpected, ValueToken->GetPosition());
      Literal = std::make_unique<TBoolLiteral>(IsKeyword(ValueToken, kwTrue));
      break;
  }
  TToken* After = LiteralToken->GetNext();
  if (After->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, After->GetPosition());
  if (InBlock()) SetLiteralSetting(UpperName, std::move(Literal), LiteralToken->GetPosition());
  else AddSectionSetting(std::make_unique<TFormulaSetting>(Name, NamePosition, std::move(Literal)));
}

void TSettingsParser::SetLiteralSetting(const std::string& UpperName, std::unique_ptr<TLiteral> Literal,
                                        const TSourcePosition& Position) {
  // Reads through a reference to Literal, so it must be called before the literal is moved into a
  // field.
  auto BoolValue = [&]() {
    if (Literal->GetType() != tyBool) throw ECompileError(ceTypeError, Position);
    return static_cast<TBoolLiteral&>(*Literal).GetValue();
  };
  // EXPANDED in a param block of another type is not caught here; it reaches the last branch below
  // and raises ceInvalidSetting.
  if (FScope == ssInHeadingBlock || (FScope == ssInParamBlock && FDeclaredType == tyClass && UpperName == "EXPANDED")) {
    FExpanded = BoolValue();
    return;
  }
  // A func block takes no literals; ENABLED = true does not reach this point, since it was read as
  // an expression.
  if (FScope != ssInParamBlock) throw ECompileError(ceInvalidSetting, Position);
  // Only stored here. The type check waits for EndParamBlock, where an untyped parameter may take
  // its type from this very literal.
  if (UpperName == "DEFAULT") {
    FDefaultLiteral = std::move(Literal);
    FDefaultPosition = Position;
  } else if (UpperName == "MIN") {
    FMinLiteral = std::move(Literal);
    FMinPosition = Position;
  } else if (UpperName == "MAX") {
    FMaxLiteral = std::move(Literal);
    FMaxPosition = Position;
  } else if (UpperName == "EXPONENTIAL") {
    FExponential = BoolValue() ? seTrue : seFalse;
    FExponentialPosition = Position;
  } else if (UpperName == "SELECTABLE") {
    const bool Value = BoolValue();
    if (FDeclaredType != tyClass) throw ECompileError(ceInvalidSetting, Position);
    FSelectable = Value;
  } else {
    throw ECompileError(ceInvalidSetting, Position);
  }
}

void TSettingsParser::SetStringSetting(const std::string& UpperName, const std::string& Text,
                                       const TSourcePosition& Position) {
  if (UpperName == "CAPTION") FCaption = Text;
  else if (UpperName == "HINT") FHint = Text;
  else if (UpperName == "TEXT" && FScope == ssInHeadingBlock) FText = Text;
  else throw ECompileError(ceInvalidSetting, Position);
}

void TSettingsParser::SetFuncDefault(const std::string& UpperName, TUserFunction Function,
                                     const TSourcePosition& Position) {
  if (UpperName != "DEFAULT" || FScope != ssInFuncBlock) throw ECompileError(ceInvalidSetting, Position);
  const int16_t Instead = GetBuiltInFunction(Function).ParamDefault;
  // A ParamDefault of 0 or more replaces the named function before the choice is tested; a
  // negative one keeps it.
  if (Instead >= 0) Function = static_cast<TUserFunction>(Instead);
  if (!IsBuiltInParamChoice(Function, FDeclaredType == tyColor ? tyColorFunction : tyFunction))
    throw ECompileError(ceInvalidSetting, Position);
  FFuncDefault = Function;
}

void TSettingsParser::SetDefaultClass(const std::string& UpperName, const std::string& ClassName,
                                      const TSourcePosition& Position) {
  // Only a plug-in block may name a class as DEFAULT; a bare identifier for another setting or
  // block raises.
  if (UpperName != "DEFAULT" || FScope != ssInParamBlock || FDeclaredType != tyClass)
    throw ECompileError(ceInvalidSetting, Position);
  FDefaultClassName = ClassName;
  FDefaultPosition = Position;
}
