/*
 * Turns settings lines, handed over one at a time as linked tokens, into section settings,
 * parameter descriptions and setting expressions. BeginSection names the list to fill, ParseLine
 * sends a line on by the kind of its first token, and EndSection refuses to finish while a block
 * is open. A param, func or heading block only collects values in the parser's fields; its end
 * keyword makes EndBlock build the description from them and attach the collected expressions.
 * FScope records which block is open, and since blocks do not nest, one value is enough.
 */
#include "compiler/CompSettings.h"

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesSections.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompConstants.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompTokenizer.h"
#include "general/CommonUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsIdentifier(const TToken* Token) {
  return Token->GetKind() == tsVariable || Token->GetKind() == tsParameter;
}

}  // namespace

// ---------------------------------------------------------------------------
// Setting expressions

TParameterSettingExpression::TParameterSettingExpression(TParamInfo* Info, std::unique_ptr<TExpression> Value,
                                                         TVariableType RequiredType)
    : TSettingExpression(Info->GetName(), std::move(Value), RequiredType), FInfo(Info) {}

TParam* TParameterSettingExpression::FindParam(ISettingExpressionContext* Context) const {
  TParamList* const List = Context != nullptr ? Context->GetParamList() : nullptr;
  if (List == nullptr) return nullptr;
  TParamCategories Both;
  Both.Include(pcParameter);
  Both.Include(pcFunction);
  const int32_t Index = List->IndexOfParam(FInfo->GetName(), Both);
  if (Index < 0) return nullptr;
  TParam* const Param = List->GetParam(Index);
  return Param->GetInfo() == FInfo ? Param : nullptr;
}

void TParameterSettingExpression::Apply(ISettingExpressionContext* Context, TConstant* Value) {
  if (TParam* Param = FindParam(Context)) ApplyTo(Param, Value);
}

void TDefaultSettingExpression::ApplyTo(TParam* Param, TConstant* Value) { Param->ApplyDefaultSetting(Value); }

void TEnabledSettingExpression::ApplyTo(TParam* Param, TConstant* Value) {
  Param->SetEnabled(dynamic_cast<TBoolConstant&>(*Value).GetBoolValue());
}

void TVisibleSettingExpression::ApplyTo(TParam* Param, TConstant* Value) {
  Param->SetVisible(dynamic_cast<TBoolConstant&>(*Value).GetBoolValue());
}

// ---------------------------------------------------------------------------
// TSettingsParser

TSettingsParser::TSettingsParser(ICompilerContext* Context) : FContext(Context) {}

TSettingsParser::~TSettingsParser() = default;

// Forgets what an earlier block collected. It must run before FDeclaredType is set, since it puts
// that back to tyUnknown. FScope is left alone because the callers test it afterwards to reject
// nesting.
void TSettingsParser::ResetBlock() {
  FDefaultLiteral.reset();
  FMinLiteral.reset();
  FMaxLiteral.reset();
  FEnum.reset();
  FCaption.clear();
  FClassName.clear();
  FDefaultClassName.clear();
  FHint.clear();
  FText.clear();
  FDeclaredType = tyUnknown;
  FFuncDefault = fnSin;
  FExpanded = true;
  FExponential = seDefault;
  FSelectable = true;
  FExpressionSettings.clear();
}

void TSettingsParser::Warn(TCompileWarning Code, const TSourcePosition& Position) {
  if (std::shared_ptr<IParserListener> Listener = FContext->GetListener())
    Listener->ReportWarning(Code, Position, std::string());
}

TSectionType TSettingsParser::CurrentSectionType() const {
  TFormulaSection* Section = FContext->GetCurrentSection();
  return Section ? Section->GetSectionType() : stUnknown;
}

// The heading count restarts at 0, so generated heading names are numbered within one section.
// Setting the scope to ssGlobal also drops a block still open after an error, as EndSection raises
// without closing it.
void TSettingsParser::BeginSection(TFormulaSettingList* Settings) {
  FSettings = Settings;
  FHeadingCount = 0;
  FScope = ssGlobal;
}

void TSettingsParser::EndSection(const TSourcePosition& Position) {
  switch (FScope) {
    case ssInParamBlock: throw ECompileError(ceEndParamExpected, Position);
    case ssInFuncBlock: throw ECompileError(ceEndFuncExpected, Position);
    case ssInHeadingBlock: throw ECompileError(ceEndHeadingExpected, Position);
    default: break;
  }
  FSettings = nullptr;
}

void TSettingsParser::ParseLine(TToken* FirstToken) {
  if (!FirstToken || FirstToken->GetKind() == tsEnd) return;
  switch (FirstToken->GetKind()) {
    case tsKeyword: HandleKeyword(FirstToken); return;
    case tsVariable:
      if (IsKeyword(FirstToken->GetNext(), kwParam)) {
        // A plug-in parameter: the identifier names its class.
        ResetBlock();
        // Set after ResetBlock, which would clear both fields. For Foo param bar the class is Foo,
        // and BeginParam reads bar as the parameter's name.
        FDeclaredType = tyClass;
        FClassName = NameOf(FirstToken);
        BeginParam(FirstToken->GetNext());
        return;
      }
      [[fallthrough]];
    case tsParameter: {
      // The @ keeps a parameter token apart from a variable of the same name: variable x stays x,
      // while parameter x becomes @x.
      const std::string Name = FirstToken->GetKind() == tsParameter ? "@" + NameOf(FirstToken) : NameOf(FirstToken);
      TToken* Equal = FirstToken->GetNext();
      if (!IsSymbol(Equal, symEqual)) throw ECompileError(ceAssignExpected, FirstToken->GetPosition());
      ReadSetting(Name, UpperCase(Name), FirstToken->GetPosition(), Equal->GetNext());
      return;
    }
    default: Warn(cwInvalidSetting, FirstToken->GetPosition()); return;
  }
}

void TSettingsParser::HandleKeyword(TToken* Token) {
  const TKeyword Keyword = static_cast<TKeywordToken*>(Token)->GetKeyword();
  TToken* Next = Token->GetNext();
  TVariableType Type;
  // A leading type keyword declares the type of the block that follows. It is stored after the
  // reset and before BeginParam or BeginFunc, which both read it; only complex and color may come
  // before func.
  if (KeywordToVariableType(Keyword, Type)) {
    ResetBlock();
    FDeclaredType = Type;
    if (IsKeyword(Next, kwParam)) BeginParam(Next);
    else if ((Keyword == kwComplex || Keyword == kwColor) && IsKeyword(Next, kwFunc)) BeginFunc(Next);
    else throw ECompileError(ceParamKeywordExpected, Next->GetPosition());
    return;
  }

  // The three end keywords fill these two and break out of the switch; the other cases return or
  // raise, so both are set when the shared check below reads them.
  TSettingsParserScope Matching;
  TCompileError Misplaced;
  switch (Keyword) {
    case kwParam:
      ResetBlock();
      BeginParam(Token);
      return;
    case kwFunc:
      ResetBlock();
      BeginFunc(Token);
      return;
    case kwHeading:
      if (CurrentSectionType() != stParamSettings) throw ECompileError(ceKeywordMisplaced, Token->GetPosition());
      ResetBlock();
      switch (FScope) {
        case ssInParamBlock: throw ECompileError(ceEndParamExpected, Token->GetPosition());
        case ssInFuncBlock: throw ECompileError(ceEndFuncExpected, Token->GetPosition());
        case ssInHeadingBlock: throw ECompileError(ceHeadingNested, Token->GetPosition());
        default: break;
      }
      if (Next->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, Next->GetPosition());
      FScope = ssInHeadingBlock;
      return;
    case kwEndParam:
      Matching = ssInParamBlock;
      Misplaced = ceEndParamMisplaced;
      break;
    case kwEndFunc:
      Matching = ssInFuncBlock;
      Misplaced = ceEndFuncMisplaced;
      break;
    case kwEndHeading:
      Matching = ssInHeadingBlock;
      Misplaced = ceEndHeadingMisplaced;
      break;
    default: Warn(cwKeywordMisplaced, Token->GetPosition()); return;
  }
  if (FScope != Matching) throw ECompileError(Misplaced, Token->GetPosition());
  if (Next->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, Next->GetPosition());
  // EndBlock picks what to build from FScope, so the scope may return to ssGlobal only afterwards.
  EndBlock();
  FScope = ssGlobal;
}

// Callers must have run ResetBlock and, for a typed parameter, set FDeclaredType. Only the name
// and position are noted here; the description is made at endparam, once its type and values are
// known.
void TSettingsParser::BeginParam(TToken* ParamToken) {
  if (CurrentSectionType() != stParamSettings) throw ECompileError(ceKeywordMisplaced, ParamToken->GetPosition());
  switch (FScope) {
    case ssInParamBlock: throw ECompileError(ceParamNested, ParamToken->GetPosition());
    case ssInFuncBlock: throw ECompileError(ceEndFuncExpected, ParamToken->GetPosition());
    case ssInHeadingBlock: throw ECompileError(ceEndHeadingExpected, ParamToken->GetPosition());
    default: break;
  }
  TToken* NameToken = ParamToken->GetNext();
  if (!IsIdentifier(NameToken)) throw ECompileError(ceIdentifierExpected, NameToken->GetPosition());
  TToken* After = NameToken->GetNext();
  if (After->GetKind() != tsEnd) {
    // param a = b.c: an alias, no block.
    if (!IsSymbol(After, symEqual) || FDeclaredType != tyUnknown)
      throw ECompileError(ceCommaExpected, After->GetPosition());
    // Reached only for an untyped param: a typed or plug-in one with the same tail raises
    // ceCommaExpected at the equals sign. FScope stays ssGlobal, so an alias needs no endparam.
    DeclareAlias(NameOf(NameToken), After->GetNext());
    return;
  }
  FBlockPosition = NameToken->GetPosition();
  FBlockName = NameOf(NameToken);
  FScope = ssInParamBlock;
}

void TSettingsParser::BeginFunc(TToken* FuncToken) {
  if (CurrentSectionType() != stParamSettings) throw ECompileError(ceKeywordMisplaced, FuncToken->GetPosition());
  switch (FScope) {
    case ssInParamBlock: throw ECompileError(ceEndParamExpected, FuncToken->GetPosition());
    case ssInFuncBlock: throw ECompileError(ceFuncNested, FuncToken->GetPosition());
    case ssInHeadingBlock: throw ECompileError(ceEndHeadingExpected, FuncToken->GetPosition());
    default: break;
  }
  TToken* NameToken = FuncToken->GetNext();
  const TTokenSpecifier Kind = NameToken->GetKind();
  if (Kind != tsVariable && Kind != tsParameter && Kind != tsFunction && Kind != tsUserFunction)
    throw ECompileError(ceIdentifierExpected, NameToken->GetPosition());
  if (NameToken->GetNext()->GetKind() != tsEnd)
    throw ECompileError(ceCommaExpected, NameToken->GetNext()->GetPosition());
  // ResetBlock left fnSin here, which does not suit a colour function; a DEFAULT line in the block
  // can still override either.
  if (FDeclaredType == tyColor) FFuncDefault = fnMergeNormal;
  FBlockPosition = NameToken->GetPosition();
  FBlockName = NameOf(NameToken);
  FScope = ssInFuncBlock;
}

void TSettingsParser::DeclareAlias(const std::string& Name, TToken* PathToken) {
  TParamInfoList* Infos = FContext->GetParamInfoList();
  if (Infos->IndexOf(Name, TParamCategories{pcParameter, pcFunction}) >= 0)
    Warn(cwDuplicateParameter, PathToken->GetPosition());
  TToken* Token = PathToken;
  if (!IsIdentifier(Token)) throw ECompileError(ceIdentifierExpected, Token->GetPosition());
  std::string Path = NameOf(Token);
  Token = Token->GetNext();
  while (IsSymbol(Token, symDot)) {
    Token = Token->GetNext();
    if (!IsIdentifier(Token)) throw ECompileError(ceIdentifierExpected, Token->GetPosition());
    Path += "." + NameOf(Token);
    Token = Token->GetNext();
  }
  if (Token->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, Token->GetPosition());
  Infos->SetAlias(Name, Path);
}

void TSettingsParser::AddSectionSetting(std::unique_ptr<TFormulaSetting> Setting) {
  if (!FSettings) throw EInternalCompilerError("TSettingsParser: no settings section is being read");
  const std::string Name = Setting->GetName();
  int32_t Index = FSettings->IndexOfName(Name);
  if (Index >= 0) {
    TFormulaSection* Section = FContext->GetCurrentSection();
    TFormulaSettingInfo* Declaration = Section ? Section->FindSetting(Name) : nullptr;
    if (Declaration && Declaration->GetKind() == fssString) {
      // A string setting may stand beside one setting of the same name that
      // is not a string (TYPE = "x" next to TYPE = name): only the earlier
      // setting of the same form is replaced.
      const bool IsString = Setting->GetSpecifier() == fssString;
      // With TYPE = "x" already listed, a new TYPE = name skips the string entry, the search ends
      // below 0 and both stay. Nothing was deleted, so the search moves on to Index + 1.
      while (Index >= 0 && (FSettings->GetSetting(Index)->GetSpecifier() == fssString) != IsString)
        Index = FSettings->IndexOfName(Name, Index + 1);
      if (Index >= 0) {
        FSettings->Delete(Index);
        Warn(cwDuplicateSetting, Setting->GetPosition());
      }
    } else {
      // Deleting moves later entries down, so the search resumes at Index itself; starting at
      // Index + 1 would miss a duplicate that moved into the gap. Each removal gives its own
      // warning.
      while (Index >= 0) {
        FSettings->Delete(Index);
        Warn(cwDuplicateSetting, Setting->GetPosition());
        Index = FSettings->IndexOfName(Name, Index);
      }
    }
  }
  FSettings->Add(std::move(Setting));
}

// Makes the later of two blocks with the same name and category win. EndBlock calls it before
// adding the new description, otherwise IndexOf could find the new one and delete it.
void TSettingsParser::RemoveDuplicateDescription() {
  const TParamCategory Category = FScope == ssInFuncBlock ? pcFunction : pcParameter;
  TParamInfoList* Infos = FContext->GetParamInfoList();
  const int32_t Index = Infos->IndexOf(FBlockName, TParamCategories{Category});
  if (Index < 0) return;
  Warn(cwDuplicateParameter, FBlockPosition);
  // The earlier block's ENABLED, VISIBLE and DEFAULT expressions go with it.
  // A parameter and a function may share a name, so only expressions of
  // this category are taken.
  TExpressionList* Statements = FContext->GetExpressionList();
  // Remove needs the node before the one taken out, so Previous advances only past nodes that
  // stay. With A, B, C and B removed, Previous is still A when the loop reaches C. Next is read
  // first because Node may be gone after Remove.
  TExpressionNode* Previous = nullptr;
  for (TExpressionNode* Node = Statements->GetFirst(); Node;) {
    TExpressionNode* Next = Node->Next;
    auto* Setting = dynamic_cast<TParameterSettingExpression*>(Node->Expression.get());
    if (Setting && SameText(Setting->GetName(), FBlockName) && Setting->GetInfo()->GetCategory() == Category)
      Statements->Remove(Previous, Node);
    else
      Previous = Node;
    Node = Next;
  }
  // Deleted last, because the loop reads the category through the description pointers that the
  // old expressions hold.
  Infos->Delete(Index);
}

void TSettingsParser::EndBlock() {
  // Headings skip this step, as their names are generated from a running count and not written by
  // the user.
  if (FScope == ssInParamBlock || FScope == ssInFuncBlock) RemoveDuplicateDescription();
  TParamInfoList* Infos = FContext->GetParamInfoList();
  TParamInfo* Info = nullptr;

  switch (FScope) {
    case ssInParamBlock: Info = EndParamBlock(); break;
    case ssInFuncBlock: {
      std::unique_ptr<TAbstractFuncParamInfo> Function;
      if (FDeclaredType == tyColor) Function = std::make_unique<TColorFuncParamInfo>(FBlockName, FBlockPosition);
      else Function = std::make_unique<TComplexFuncParamInfo>(FBlockName, FBlockPosition);
      TAbstractFuncParamInfo* Made = Function.get();
      Infos->Add(std::move(Function));
      // An empty caption is not passed on, so the description keeps the caption it was made with;
      // the hint is set even when empty.
      if (!FCaption.empty()) Made->SetCaption(FCaption);
      Made->SetHint(FHint);
      Made->SetDefault(FFuncDefault);
      Info = Made;
      break;
    }
    case ssInHeadingBlock: {
      // The third heading of a section gets ~~2, or ~~2~Foo inside a class named Foo. The count
      // goes up only once the heading is in the list.
      std::string Name = Format("~~%d", {FHeadingCount});
      if (TClassDeclaration* Class = FContext->GetClassDeclaration()) Name += "~" + Class->GetName();
      auto Heading = std::make_unique<THeadingParamInfo>(Name, TSourcePosition{});
      Heading->SetCaption(FCaption);
      Heading->SetHint(FHint);
      Heading->SetText(FText);
      Heading->SetExpanded(FExpanded);
      Info = Heading.get();
      Infos->Add(std::move(Heading));
      ++FHeadingCount;
      break;
    }
    default: return;
  }

  TExpressionList* Statements = FContext->GetExpressionList();
  for (auto& [Name, Value] : FExpressionSettings) {
    std::unique_ptr<TSettingExpression> Setting;
    // ReadExpressionSetting stores only ENABLED, VISIBLE and DEFAULT, so the last branch is
    // DEFAULT. That one is accepted only for a declared type other than a class, which makes
    // FDeclaredType a usable result type.
    if (Name == "ENABLED") Setting = std::make_unique<TEnabledSettingExpression>(Info, std::move(Value));
    else if (Name == "VISIBLE") Setting = std::make_unique<TVisibleSettingExpression>(Info, std::move(Value));
    else Setting = std::make_unique<TDefaultSettingExpression>(Info, std::move(Value), FDeclaredType);
    Statements->InsertAtStart(std::move(Setting), spBeforeGlobal);
  }
  FExpressionSettings.clear();
}

TParamInfo* TSettingsParser::EndParamBlock() {
  TVariableType Kind = FDeclaredType;
  // An untyped block takes the type of its literal default; failing that, ENUM means int and
  // nothing means complex. With default = true the literal is a TBoolLiteral, so the parameter
  // becomes bool.
  if (Kind == tyUnknown) Kind = FDefaultLiteral ? FDefaultLiteral->GetType() : FEnum ? tyInt : tyComplex;

  std::unique_ptr<TParamInfo> Made;
  switch (Kind) {
    case tyComplex: Made = std::make_unique<TComplexParamInfo>(FBlockName, FBlockPosition); break;
    case tyFloat: Made = std::make_unique<TFloatParamInfo>(FBlockName, FBlockPosition); break;
    case tyInt: Made = std::make_unique<TIntParamInfo>(FBlockName, FBlockPosition); break;
    case tyBool: Made = std::make_unique<TBoolParamInfo>(FBlockName, FBlockPosition); break;
    case tyColor: Made = std::make_unique<TColorParamInfo>(FBlockName, FBlockPosition); break;
    default: {
      auto Plugin = std::make_unique<TClassParamInfo>(FBlockName, FClassName, FBlockPosition);
      Plugin->SetSelectable(FSelectable);
      Plugin->SetExpanded(FExpanded);
      Made = std::move(Plugin);
      break;
    }
  }
  TParamInfo& Info = *Made;
  FContext->GetParamInfoList()->Add(std::move(Made));

  if (FDefaultLiteral) {
    // A block with a built-in type has no literal here, since its DEFAULT was read as an
    // expression. A plug-in block with a literal default does, and raises.
    if (Kind != tyComplex && Kind != tyFloat && Kind != tyInt && Kind != tyBool)
      throw ECompileError(ceInvalidSetting, FDefaultPosition);
    if (!Info.SetDefaultValue(FDefaultLiteral.get())) throw ECompileError(ceTypeError, FDefaultPosition);
  }
  if (!FCaption.empty()) Info.SetCaption(FCaption);
  Info.SetHint(FHint);

  if (FEnum) {
    // MIN and MAX do not apply to an enumeration: its names fix the range.
    auto* Integer = dynamic_cast<TIntParamInfo*>(&Info);
    if (!Integer) throw ECompileError(ceTypeError, FEnumPosition);
    // The default is a position in the list: three names allow 0 to 2. Another value only warns,
    // and the names are still set. A computed DEFAULT plays no part in this test, as it is still
    // an expression.
    if (Integer->GetDefault() < 0 || Integer->GetDefault() >= FEnum->GetCount()) Warn(cwInvalidSetting, FDefaultPosition);
    Integer->SetEnum(*FEnum);
  } else {
    ApplyBounds(Info);
  }

  // seDefault means no EXPONENTIAL line was read. The third state lets even EXPONENTIAL = false
  // raise on a parameter that is not a float, instead of passing unnoticed.
  if (FExponential != seDefault) {
    auto* Real = dynamic_cast<TFloatParamInfo*>(&Info);
    if (!Real) throw ECompileError(ceInvalidSetting, FExponentialPosition);
    Real->SetExponential(FExponential == seTrue);
  }
  if (!FDefaultClassName.empty())
    if (auto* Plugin = dynamic_cast<TClassParamInfo*>(&Info)) Plugin->SetDefaultClassName(FDefaultClassName, FDefaultPosition);
  return &Info;
}
