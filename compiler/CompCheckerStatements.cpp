// The statement half of the checker: the walk over the statement list,
// control constructs, declarations, names, calls, members and classes.
#include "compiler/CompChecker.h"

#include <algorithm>
#include <map>

#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompTokenizer.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A custom function whose expansion calls custom functions again is
// expanded this often at most; more is a fault of the handlers.
constexpr int32_t MaxCustomExpansions = 64;

TCheckFlags WithoutStatement(TCheckFlags Flags) { return Flags.Exclude(cfStatement).Exclude(cfClassNameAllowed); }

std::unique_ptr<TLiteral> ZeroLiteral(TVariableType Type) {
  switch (Type) {
    case tyComplex: return std::make_unique<TComplexLiteral>();
    case tyFloat: return std::make_unique<TFloatLiteral>();
    case tyInt: return std::make_unique<TIntLiteral>(0);
    case tyBool: return std::make_unique<TBoolLiteral>(false);
    case tyObject: return std::make_unique<TNullLiteral>();
    default: return nullptr;
  }
}

bool IsKeyword(const TExpression* Expression, TKeyword Keyword) {
  return Expression != nullptr && Expression->GetSpecifier() == esKeyword &&
         static_cast<const TKeywordExpression*>(Expression)->GetKeyword() == Keyword;
}

const std::string& NameOf(const TExpression& Expression) {
  switch (Expression.GetSpecifier()) {
    case esVariable: return static_cast<const TVariableExpression&>(Expression).GetName();
    case esParameter: return static_cast<const TParameterExpression&>(Expression).GetName();
    case esUserFunction: return static_cast<const TUserFunctionExpression&>(Expression).GetName();
    case esFunction: return static_cast<const TFunctionExpression&>(Expression).GetName();
    default: throw EInternalCompilerError("TChecker: a named node expected");
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

bool TChecker::InSectionOfType(TSectionType Type) const {
  return FCurrentSection != nullptr && FCurrentSection->GetSectionType() == Type;
}

TVariableList* TChecker::CurrentVariables() const {
  return FCurrentFunction != nullptr ? FCurrentFunction->GetVariables() : FContext->GetVariableList();
}

TVariableStorage* TChecker::FindVariable(const std::string& Name, bool OwnOnly) {
  if (FCurrentFunction != nullptr) {
    TVariableStorage* Local = FCurrentFunction->GetVariables()->Find(Name);
    if (Local != nullptr || OwnOnly) return Local;
  }
  TVariableList* Globals = FContext->GetVariableList();
  TVariableStorage* Variable = Globals->Find(Name);
  // Own only: a parent class's field does not count, it is shadowed.
  if (OwnOnly && Variable != nullptr && Globals->IsOuter(Variable)) return nullptr;
  return Variable;
}

TClassDeclaration* TChecker::OwnerClassOf(TVariableStorage* Variable) {
  if (Variable->GetScope() == vsInstance && FContext->GetVariableList()->IsOuter(Variable))
    return FContext->GetParentClass();
  return FContext->GetClassDeclaration();
}

void TChecker::CheckAccess(TMemberVisibility Visibility, const TSourcePosition& Position, TClassDeclaration* Owner) {
  if (Visibility == mvPublic) return;
  TClassDeclaration* Compiled = FContext->GetClassDeclaration();
  if (Compiled != nullptr && Compiled == Owner) return;
  if (Visibility == mvProtected && Compiled != nullptr && Owner != nullptr && Compiled->InheritsFrom(Owner)) return;
  throw ECompileError(ceMemberNotAccessible, Position);
}

void TChecker::CheckInstanceAccess(const TSourcePosition& Position) {
  if (FCurrentFunction != nullptr && FCurrentFunction->GetFlags().Contains(ffStatic))
    throw ECompileError(ceMemberNotAccessible, Position);
}

// Reading or writing a variable by its plain name.
void TChecker::CheckFieldAccess(TVariableStorage* Variable, const TSourcePosition& Position) {
  if (Variable->GetScope() == vsInstance) CheckInstanceAccess(Position);
  CheckAccess(Variable->GetVisibility(), Position, OwnerClassOf(Variable));
}

int32_t TChecker::FindClassIndex(const std::string& Name) {
  if (TClassResolver* Resolver = FContext->GetClassResolver()) return Resolver->FindClassIndex(Name);
  TClassDeclarationList* List = FContext->GetClassList();
  return List != nullptr ? List->IndexOfName(Name) : -1;
}

int32_t TChecker::ResolveClassIndex(const std::string& Name, const TSourcePosition& Position) {
  if (TClassResolver* Resolver = FContext->GetClassResolver()) return Resolver->ResolveClassIndex(Name, Position);
  const int32_t Index = FindClassIndex(Name);
  if (Index < 0) throw ECompileError(ceClassNotDeclared, Position);
  return Index;
}

TClassDeclaration* TChecker::ResolveClass(const std::string& Name, const TSourcePosition& Position) {
  return FContext->GetClassList()->GetItem(ResolveClassIndex(Name, Position));
}

int32_t TChecker::AddClass(TClassDeclaration* Class) {
  if (TClassResolver* Resolver = FContext->GetClassResolver()) return Resolver->AddClass(Class);
  TClassDeclarationList* List = FContext->GetClassList();
  const int32_t Index = List->IndexOf(Class);
  return Index >= 0 ? Index : List->AddDeclaration(Class);
}

void TChecker::ResolveVariableClass(TVariableStorage* Variable) {
  if (Variable->GetVarType() == tyObject && Variable->GetVarClass() == nullptr)
    Variable->SetVarClass(ResolveClass(Variable->GetVarClassName(), Variable->GetPosition()));
}

void TChecker::ResolveFunctionClasses(TFunctionDeclaration* Function) {
  if (Function->GetReturnType() == tyObject && Function->GetReturnClass() == nullptr)
    Function->SetReturnClass(ResolveClass(Function->GetReturnClassName(), Function->GetPosition()));
  for (int32_t I = 0; I < Function->GetParamCount(); ++I) ResolveVariableClass(Function->GetVariables()->GetVariable(I));
}

void TChecker::InsertAtStart(std::unique_ptr<TExpression> Statement, TExpressionAddStartPosition Start) {
  FGenerated.insert(FContext->GetExpressionList()->InsertAtStart(std::move(Statement), Start));
}

// v := 0 at the start of the program; marks v assigned.
void TChecker::GenerateImplicitInit(TVariableStorage* Variable) {
  Variable->MarkAssigned();
  std::unique_ptr<TLiteral> Zero = ZeroLiteral(Variable->GetVarType());
  // A value of a type without a zero literal (a colour) starts as the
  // program's storage starts: nothing to generate.
  if (!Zero) return;
  const TSourcePosition Position = Variable->GetPosition();
  auto Statement = std::make_unique<TBinaryOperatorExpression>(
      Position, boAssign, std::make_unique<TStorageExpression>(Position, Variable, -1),
      std::make_unique<TLiteralExpression>(Position, std::move(Zero)));
  Statement->SetReturnType(Variable->GetVarType());
  Statement->SetReturnClass(Variable->GetVarClass());
  InsertAtStart(std::move(Statement), Variable->GetScope() == vsGlobal ? spBeforeGlobal : spAfterGlobal);
}

void TChecker::GenerateArrayInit(std::unique_ptr<TExpression> Dimensions, TVariableStorage* Variable) {
  auto Statement = std::make_unique<TArrayInitExpression>(std::move(Dimensions), Variable);
  if (FCurrentFunction != nullptr && FCurrentNode != nullptr)
    FGenerated.insert(FContext->GetExpressionList()->InsertAfter(FCurrentNode, std::move(Statement)));
  else
    InsertAtStart(std::move(Statement), spBeforeGlobal);
}

// The dimension expressions of a declared array, checked as constant
// integers, move into an array initialisation of the variable.
void TChecker::DimensionsToArrayInit(TCompoundExpression& Declared, TVariableStorage* Variable, TCheckFlags Flags) {
  auto Dimensions = std::make_unique<TStorageExpression>(Declared.GetPosition(), Variable, -1);
  Flags = WithoutStatement(Flags).Include(cfConstantOnly);
  for (int32_t I = 0; I < Declared.GetArgumentCount(); ++I) {
    std::unique_ptr<TExpression> Dimension = Declared.TakeArgument(I);
    if (!Dimension) throw ECompileError(ceVariableExpected, Declared.GetPosition());
    Dimensions->AddArgument(CheckAs(std::move(Dimension), Flags, tyInt));
  }
  GenerateArrayInit(std::move(Dimensions), Variable);
}

// ---------------------------------------------------------------------------
// Program and class

void TChecker::RaiseOpenConstruct(const TSourcePosition& Position) {
  switch (FConstructs->GetTop()->Kind) {
    case kwWhile: throw ECompileError(ceEndWhileExpected, Position);
    case kwRepeat: throw ECompileError(ceUntilExpected, Position);
    default: throw ECompileError(ceEndIfExpected, Position);
  }
}

void TChecker::CheckNoOpenConstruct(const TSourcePosition& Position) {
  if (FConstructs->GetTop() != nullptr) RaiseOpenConstruct(Position);
}

void TChecker::Check(const TSourcePosition& EndPosition) {
  if (FContext->GetClassDeclaration() != nullptr) {
    CheckClass();
  } else {
    ResolveDeclaredClasses();
    bool AfterBoolExpression = false;
    for (TExpressionNode* Node = FContext->GetExpressionList()->GetFirst(); Node != nullptr; Node = Node->Next) {
      TExpression* Expression = Node->Expression.get();
      if (Expression == nullptr || FGenerated.count(Node) != 0) continue;
      switch (Expression->GetSpecifier()) {
        case esDirective: break;
        case esSection:
          CheckNoOpenConstruct(Expression->GetPosition());
          FCurrentSection = static_cast<TSectionExpression*>(Expression)->GetSection();
          AfterBoolExpression = false;
          break;
        default:
          // Such a section holds exactly one expression.
          if (AfterBoolExpression) throw ECompileError(ceLabelExpected, Expression->GetPosition());
          CheckStatement(Node);
          AfterBoolExpression = InSectionOfType(stBoolExpr);
          break;
      }
    }
    CheckNoOpenConstruct(EndPosition);
  }
  ReportUnusedVariables(FContext->GetVariableList());
}

void TChecker::CheckClass() {
  struct TRemembered {
    TExpressionNode* Node;
    TFormulaSection* Section;
  };
  std::map<int32_t, TRemembered> Functions;
  for (TExpressionNode* Node = FContext->GetExpressionList()->GetFirst(); Node != nullptr; Node = Node->Next) {
    TExpression* Expression = Node->Expression.get();
    if (Expression == nullptr || FGenerated.count(Node) != 0) continue;
    switch (Expression->GetSpecifier()) {
      case esDeclaration: Node->Expression = CheckDeclaration(std::move(Node->Expression)); break;
      case esSection: FCurrentSection = static_cast<TSectionExpression*>(Expression)->GetSection(); break;
      case esDirective: break;
      case esSetting: Node->Expression = CheckSetting(std::move(Node->Expression)); break;
      case esFunctionDecl: {
        TFunctionDeclaration* Function = static_cast<TFunctionDeclExpression*>(Expression)->GetDeclaration();
        // The body is checked in pass two, in its own section: methods of a
        // class may read the predefined symbols of the section they stand in.
        Functions[Function->GetIndex()] = TRemembered{Node, FCurrentSection};
        while (Node->Next != nullptr && !IsKeyword(Node->Next->Expression.get(), kwEndFunc)) Node = Node->Next;
        if (Node->Next != nullptr) Node = Node->Next;
        break;
      }
      default: throw ECompileError(ceMemberDeclExpected, Expression->GetPosition());
    }
  }
  ResolveDeclaredClasses();
  for (auto& [Index, Remembered] : Functions) {
    FCurrentSection = Remembered.Section;
    CheckFunctionHeader(Remembered.Node);
    for (TExpressionNode* Node = Remembered.Node->Next; Node != nullptr && FCurrentFunction != nullptr;
         Node = Node->Next) {
      if (Node->Expression == nullptr || FGenerated.count(Node) != 0) continue;
      if (Node->Expression->GetSpecifier() == esDirective) continue;
      CheckStatement(Node);
    }
    // A body without ENDFUNC never reaches the checker (the parser refuses it).
    FCurrentFunction = nullptr;
    FCurrentNode = nullptr;
  }
}

void TChecker::CheckStatement(TExpressionNode* Node) {
  // The node stays empty while its statement is checked: when an error
  // passes, what was taken out is freed once, by the unwinding.
  std::unique_ptr<TExpression> Expression = std::move(Node->Expression);
  if (InSectionOfType(stBoolExpr)) {
    Node->Expression = CheckAs(std::move(Expression), TCheckFlags(), tyBool);
    return;
  }
  switch (Expression->GetSpecifier()) {
    case esFunction: Expression = CheckExpression(std::move(Expression), tyComplex, {cfStatement}); break;
    case esDeclaration: Expression = CheckDeclaration(std::move(Expression)); break;
    case esFunctionDecl:
      Node->Expression = std::move(Expression);
      CheckFunctionHeader(Node);
      return;
    case esSetting: Expression = CheckSetting(std::move(Expression)); break;
    case esString: throw ECompileError(ceExprExpected, Expression->GetPosition());
    default: {
      Expression = CheckExpression(std::move(Expression), tyComplex, TCheckFlags());
      const TExpression& Checked = *Expression;
      bool Used = false;
      switch (Checked.GetSpecifier()) {
        case esBinaryOperator: {
          const auto& Binary = static_cast<const TBinaryOperatorExpression&>(Checked);
          Used = Binary.GetOperator() == boAssign ||
                 (Binary.GetOperator() == boMember && Binary.GetRight()->GetSpecifier() == esFunctionCall);
          break;
        }
        case esKeyword:
        case esFunctionCall:
        case esFunctionDecl:
        case esSetting: Used = true; break;
        default: break;
      }
      if (!Used && Checked.GetReturnType() != tyUnknown) Warn(cwResultIgnored, Checked.GetPosition());
      break;
    }
  }
  Node->Expression = std::move(Expression);
}

// ---------------------------------------------------------------------------
// Control keywords and functions

void TChecker::CheckCondition(TKeywordExpression& Keyword, TCheckFlags Flags) {
  std::unique_ptr<TExpression> Condition = Keyword.TakeCondition();
  if (!Condition) throw ECompileError(ceExprExpected, Keyword.GetPosition());
  Keyword.SetCondition(CheckAs(std::move(Condition), WithoutStatement(Flags), tyBool));
}

std::unique_ptr<TExpression> TChecker::CheckKeyword(std::unique_ptr<TExpression> Expression, TVariableType /*Wanted*/,
                                                    TCheckFlags Flags) {
  auto& Node = static_cast<TKeywordExpression&>(*Expression);
  const TSourcePosition& Position = Node.GetPosition();
  if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Position);
  TConstructNode* Top = FConstructs->GetTop();
  const int32_t TopKind = Top != nullptr ? Top->Kind : -1;
  TVariableList* Variables = CurrentVariables();
  switch (Node.GetKeyword()) {
    case kwIf:
      FConstructs->Push(kwIf);
      CheckCondition(Node, Flags);
      Variables->BeginBranches();
      break;
    case kwElseIf:
    case kwElse:
      if (TopKind == kwElse) throw ECompileError(ceElseAfterElse, Position);
      if (TopKind == kwWhile) throw ECompileError(ceEndWhileExpected, Position);
      if (TopKind == kwRepeat) throw ECompileError(ceUntilExpected, Position);
      if (TopKind != kwIf)
        throw ECompileError(Node.GetKeyword() == kwElse ? ceElseMisplaced : ceElseIfMisplaced, Position);
      if (Node.GetKeyword() == kwElseIf) {
        CheckCondition(Node, Flags);
      } else {
        Top->Kind = kwElse;
      }
      Variables->NextBranch();
      break;
    case kwEndIf:
      if (TopKind == kwWhile) throw ECompileError(ceEndWhileExpected, Position);
      if (TopKind == kwRepeat) throw ECompileError(ceUntilExpected, Position);
      if (TopKind != kwIf && TopKind != kwElse) throw ECompileError(ceEndIfMisplaced, Position);
      FConstructs->Pop();
      if (TopKind == kwIf) Variables->NextBranch();
      Variables->EndBranches();
      break;
    case kwWhile:
      FConstructs->Push(kwWhile);
      CheckCondition(Node, Flags);
      Variables->BeginBranches();
      break;
    case kwEndWhile:
      if (TopKind == kwRepeat) throw ECompileError(ceUntilExpected, Position);
      if (TopKind == -1) throw ECompileError(ceEndWhileMisplaced, Position);
      if (TopKind != kwWhile) throw ECompileError(ceEndIfExpected, Position);
      FConstructs->Pop();
      Variables->EndBranches();
      break;
    case kwRepeat: FConstructs->Push(kwRepeat); break;
    case kwUntil:
      if (TopKind == kwWhile) throw ECompileError(ceEndWhileExpected, Position);
      if (TopKind == -1) throw ECompileError(ceUntilMisplaced, Position);
      if (TopKind != kwRepeat) throw ECompileError(ceEndIfExpected, Position);
      FConstructs->Pop();
      CheckCondition(Node, Flags);
      break;
    case kwReturn: {
      if (FCurrentFunction == nullptr) throw ECompileError(ceReturnMisplaced, Position);
      std::unique_ptr<TExpression> Value = Node.TakeCondition();
      if (FCurrentFunction->GetReturnType() == tyUnknown) {
        if (Value) throw ECompileError(ceReturnExprMisplaced, Position);
        break;
      }
      if (!Value) throw ECompileError(ceReturnExprExpected, Position);
      Node.SetCondition(CheckAs(std::move(Value), WithoutStatement(Flags), FCurrentFunction->GetReturnType(),
                                FCurrentFunction->GetReturnClass()));
      FCurrentFunction->GetVariables()->GetVariable(FCurrentFunction->GetParamCount())->MarkAssigned();
      break;
    }
    case kwEndFunc: {
      if (FCurrentFunction == nullptr) throw ECompileError(ceKeywordMisplaced, Position);
      TVariableList* Locals = FCurrentFunction->GetVariables();
      if (FCurrentFunction->GetReturnType() != tyUnknown &&
          !Locals->GetVariable(FCurrentFunction->GetParamCount())->IsAssigned())
        throw ECompileError(ceReturnExprExpected, Position);
      ReportUnusedVariables(Locals);
      FCurrentFunction = nullptr;
      FCurrentNode = nullptr;
      CheckNoOpenConstruct(Position);
      break;
    }
    case kwThis: {
      TClassDeclaration* Class = FContext->GetClassDeclaration();
      if (Class == nullptr || FCurrentFunction == nullptr || FCurrentFunction->GetFlags().Contains(ffStatic))
        throw ECompileError(ceKeywordMisplaced, Position);
      Node.SetReturnClass(Class);
      break;
    }
    default: throw ECompileError(ceKeywordMisplaced, Position);
  }
  return Expression;
}

void TChecker::CheckFunctionHeader(TExpressionNode* Node) {
  auto* Declaration = static_cast<TFunctionDeclExpression*>(Node->Expression.get());
  const TSourcePosition Position = Declaration->GetPosition();
  FCurrentNode = Node;
  CheckNoOpenConstruct(Position);
  TFunctionDeclaration* Function = Declaration->GetDeclaration();
  FCurrentFunction = Function;
  if (InSectionOfType(stGlobalCode)) Function->SetFlags(Function->GetFlags().Include(ffGlobal));
  if (FContext->GetClassDeclaration() != nullptr && Function->GetFlags().Contains(ffUserConstructor) &&
      (Function->GetReturnType() != tyUnknown || Function->GetFlags() != TFunctionFlags{ffUserConstructor}))
    throw ECompileError(ceInvalidConstructor, Position);
  if (Function->IsVirtual()) {
    if (TFunctionDeclaration* Inherited = FContext->GetFunctionList()->FindInherited(Function))
      CheckOverride(Function, Inherited, Position);
  }
  TVariableList* Variables = Function->GetVariables();
  // The hidden return flag stands right after the parameters.
  if (Variables->GetCount() == Function->GetParamCount()) {
    auto Flag = std::make_unique<TVariableStorage>(std::string(), Position, tyInt);
    Flag->SetRead(true);
    Flag->SetScope(vsLocal);
    Variables->Add(std::move(Flag));
  }
}

void TChecker::CheckOverride(TFunctionDeclaration* Function, TFunctionDeclaration* Inherited,
                             const TSourcePosition& Position) {
  bool Matches = Function->GetParamCount() == Inherited->GetParamCount() &&
                 Function->GetReturnType() == Inherited->GetReturnType();
  if (Matches && Function->GetReturnType() == tyObject) {
    TClassDeclaration* Own = Function->GetReturnClass();
    Matches = Own != nullptr && Inherited->GetReturnClass() != nullptr && Own->InheritsFrom(Inherited->GetReturnClass());
  }
  for (int32_t I = 0; Matches && I < Function->GetParamCount(); ++I) {
    TVariableStorage* A = Function->GetVariables()->GetVariable(I);
    TVariableStorage* B = Inherited->GetVariables()->GetVariable(I);
    Matches = SameText(A->GetName(), B->GetName()) && A->GetVarType() == B->GetVarType() &&
              A->GetVarClass() == B->GetVarClass() && A->GetFlags() == B->GetFlags();
  }
  if (!Matches) throw ECompileError(ceInvalidOverride, Position);
}

// ---------------------------------------------------------------------------
// Declarations and settings

TVariableStorage* TChecker::DeclareVariable(const std::string& Name, const TSourcePosition& Position,
                                            TDeclarationExpression* Declaration) {
  std::unique_ptr<TVariableStorage> Variable;
  if (Declaration == nullptr) {
    Variable = std::make_unique<TVariableStorage>(Name, Position, tyComplex);
  } else if (Declaration->GetDeclaredType() != tyClass) {
    Variable = std::make_unique<TVariableStorage>(Name, Position, Declaration->GetDeclaredType());
  } else if (FContext->GetClassDeclaration() != nullptr && FCurrentFunction == nullptr) {
    // A field: its class is resolved with the others once every field is known.
    Variable = TVariableStorage::CreateForClassName(Name, Position, Declaration->GetClassName());
  } else {
    TClassDeclaration* Class = ResolveClass(Declaration->GetClassName(), Declaration->GetPosition());
    Variable = TVariableStorage::CreateForClass(Name, Position, Class);
  }
  if (FCurrentFunction != nullptr) {
    Variable->SetScope(vsLocal);
    return FCurrentFunction->GetVariables()->Add(std::move(Variable));
  }
  if (FCurrentSection != nullptr) Variable->SetVisibility(FCurrentSection->GetVisibility());
  if (InSectionOfType(stGlobalCode)) Variable->SetScope(vsGlobal);
  return FContext->GetVariableList()->Add(std::move(Variable));
}

std::unique_ptr<TExpression> TChecker::CheckDeclaration(std::unique_ptr<TExpression> Expression) {
  auto& Declaration = static_cast<TDeclarationExpression&>(*Expression);
  TExpression* Declared = Declaration.GetDeclared();
  if (Declared == nullptr || Declared->GetSpecifier() != esVariable)
    throw ECompileError(ceVariableExpected, Declared != nullptr ? Declared->GetPosition() : Declaration.GetPosition());
  auto& Name = static_cast<TVariableExpression&>(*Declared);
  TVariableList* Variables = CurrentVariables();
  if (TVariableStorage* Existing = Variables->Find(Name.GetName())) {
    if (!Variables->IsOuter(Existing)) throw ECompileError(ceVariableAlreadyDeclared, Name.GetPosition());
  }
  TVariableStorage* Variable = DeclareVariable(Name.GetName(), Name.GetPosition(), &Declaration);
  const int32_t Dimensions = Name.GetArgumentCount();
  Variable->SetDimensions(Dimensions);
  if (Dimensions > 0) {
    if (Name.GetArgument(0) != nullptr)
      DimensionsToArrayInit(Name, Variable, TCheckFlags());
    else
      Variable->SetFlags(Variable->GetFlags().Include(vfDynamicArray));
  }
  // The statement holds nothing any more.
  return nullptr;
}

std::unique_ptr<TExpression> TChecker::CheckSetting(std::unique_ptr<TExpression> Expression) {
  auto& Setting = static_cast<TSettingExpression&>(*Expression);
  TCheckFlags Flags{cfConstantOnly};
  if (!Setting.AllowsParameters()) Flags.Include(cfNoParameters);
  std::unique_ptr<TExpression> Value = Setting.TakeValue();
  if (!Value) throw ECompileError(ceExprExpected, Setting.GetPosition());
  Setting.SetValue(CheckAs(std::move(Value), Flags, Setting.GetRequiredType()));
  return Expression;
}

// ---------------------------------------------------------------------------
// Names

std::unique_ptr<TExpression> TChecker::ResolveBareName(const TExpression& Name, TDeclarationExpression* Declaration) {
  TPredefined Symbol;
  if (LookupBarePredefined(FContext->GetConfiguration(), UpperCase(NameOf(Name)), Symbol)) {
    if (Declaration != nullptr && Declaration->GetDeclaredType() != GetPredefinedType(Symbol))
      throw ECompileError(ceTypeError, Declaration->GetPosition());
    return std::make_unique<TPredefinedExpression>(Name.GetPosition(), Symbol);
  }
  if (Declaration == nullptr && FCurrentFunction == nullptr && IsNumberedParameterName(UpperCase(NameOf(Name))))
    return std::make_unique<TParameterExpression>(Name.GetPosition(), NameOf(Name));
  return nullptr;
}

TVariableType TChecker::LookupParameter(const TExpression& Expression) {
  const bool IsFunction = Expression.GetSpecifier() == esUserFunction;
  const std::string& Name = NameOf(Expression);
  TParamInfoList* Params = FContext->GetParamInfoList();
  const int32_t Index = Params->IndexOf(Name, {IsFunction ? pcFunction : pcParameter});
  if (Index >= 0) return Params->GetItem(Index)->GetKind();
  if (FContext->GetClassDeclaration() != nullptr) throw ECompileError(ceInvalidParameter, Expression.GetPosition());
  std::unique_ptr<TParamInfo> Info;
  if (IsFunction)
    Info = std::make_unique<TComplexFuncParamInfo>(Name, Expression.GetPosition());
  else
    Info = std::make_unique<TComplexParamInfo>(Name, Expression.GetPosition());
  const TVariableType Kind = Info->GetKind();
  Params->Add(std::move(Info));
  Params->SortByCaption();
  return Kind;
}

std::unique_ptr<TExpression> TChecker::CheckParameterRead(std::unique_ptr<TExpression> Expression,
                                                          TCheckFlags Flags) {
  auto& Node = static_cast<TParameterExpression&>(*Expression);
  if (Flags.Contains(cfNoParameters)) throw ECompileError(ceParameterNotAllowed, Node.GetPosition());
  const TVariableType Kind = LookupParameter(Node);
  if (TVariableStorage* Copy = FContext->GetVariableList()->Find("@" + Node.GetName())) {
    if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Node.GetPosition());
    return std::make_unique<TStorageExpression>(Node.GetPosition(), Copy, -1);
  }
  Node.SetReturnType(Kind);
  return Expression;
}

std::unique_ptr<TExpression> TChecker::CheckPredefinedRead(std::unique_ptr<TExpression> Expression,
                                                           TCheckFlags Flags) {
  const TPredefined Symbol = static_cast<TPredefinedExpression&>(*Expression).GetPredefined();
  if (FCurrentSection == nullptr || !FCurrentSection->IsReadable(Symbol))
    throw ECompileError(ceReadPredefined, Expression->GetPosition());
  if (Flags.Contains(cfConstantOnly) && !FContext->GetConfiguration()->IsConstantPredefined(Symbol))
    throw ECompileError(ceConstantExpected, Expression->GetPosition());
  FContext->MarkPredefinedUsed(Symbol);
  return Expression;
}

std::unique_ptr<TExpression> TChecker::MakeStorage(std::unique_ptr<TExpression> Expression,
                                                   TVariableStorage* Variable, TCheckFlags Flags,
                                                   int32_t ClassIndex, bool WholeArrayAllowed) {
  auto& Name = static_cast<TCompoundExpression&>(*Expression);
  const int32_t Count = Name.GetArgumentCount();
  if (!(Count == Variable->GetDimensions() || (Count == 0 && WholeArrayAllowed)))
    throw ECompileError(ceInvalidArrayReference, Name.GetPosition());
  auto Storage = std::make_unique<TStorageExpression>(Name.GetPosition(), Variable, ClassIndex);
  Flags = WithoutStatement(Flags);
  for (int32_t I = 0; I < Count; ++I) {
    std::unique_ptr<TExpression> Index = Name.TakeArgument(I);
    if (!Index) throw ECompileError(ceExprExpected, Name.GetPosition());
    Storage->AddArgument(CheckAs(std::move(Index), Flags, tyInt));
  }
  return Storage;
}

std::unique_ptr<TExpression> TChecker::CheckVariableRead(std::unique_ptr<TExpression> Expression,
                                                         TVariableType Wanted, TCheckFlags Flags,
                                                         int32_t ClassIndex) {
  const auto& Name = static_cast<const TVariableExpression&>(*Expression);
  const TSourcePosition Position = Name.GetPosition();
  TVariableStorage* Variable;
  if (ClassIndex >= 0) {
    TClassDeclaration* Class = FContext->GetClassList()->GetItem(ClassIndex);
    Variable = Class->GetVariables()->Find(Name.GetName());
    if (Variable == nullptr) throw ECompileError(ceVariableNotDeclared, Position);
    CheckAccess(Variable->GetVisibility(), Position, Class);
    Class->ResolveVariableClass(Variable);
  } else {
    Variable = FindVariable(Name.GetName(), false);
    if (Variable != nullptr) {
      CheckFieldAccess(Variable, Position);
      const bool Local = Variable->GetScope() == vsLocal;
      if (Variable->GetDimensions() == 0 && !Variable->IsAssigned() && (Local || FCurrentFunction == nullptr)) {
        Warn(cwUninitializedVariable, Position);
        // A local keeps warning at each such read.
        if (!Local) GenerateImplicitInit(Variable);
      }
    } else {
      if (Flags.Contains(cfClassNameAllowed)) {
        const int32_t Index = FindClassIndex(Name.GetName());
        if (Index >= 0) return std::make_unique<TClassExpression>(Position, FContext->GetClassList()->GetItem(Index));
      }
      if (std::unique_ptr<TExpression> Replacement = ResolveBareName(Name, nullptr))
        return CheckExpression(std::move(Replacement), Wanted, Flags);
      if (FCurrentFunction != nullptr) throw ECompileError(ceVariableNotDeclared, Position);
      Warn(cwUndeclaredVariable, Position);
      Variable = DeclareVariable(Name.GetName(), Position, nullptr);
      GenerateImplicitInit(Variable);
    }
    Variable->SetRead(true);
  }
  if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Position);
  return MakeStorage(std::move(Expression), Variable, Flags, ClassIndex, true);
}

// ---------------------------------------------------------------------------
// Assignment targets

std::unique_ptr<TExpression> TChecker::CheckAssignment(std::unique_ptr<TExpression> Expression, TCheckFlags Flags) {
  auto& Node = static_cast<TBinaryOperatorExpression&>(*Expression);
  if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Node.GetPosition());
  if (Node.GetLeft() == nullptr || Node.GetRight() == nullptr) throw ECompileError(ceExprExpected, Node.GetPosition());
  Flags = WithoutStatement(Flags);
  Node.SetLeft(CheckTarget(Node.TakeLeft(), false, Flags));
  const TVariableType Type = Node.GetLeft()->GetReturnType();
  TClassDeclaration* Class = Node.GetLeft()->GetReturnClass();
  Node.SetRight(CheckAs(Node.TakeRight(), Flags, Type, Class));
  Node.SetReturnType(Type);
  Node.SetReturnClass(Class);
  return Expression;
}

std::unique_ptr<TExpression> TChecker::CheckTarget(std::unique_ptr<TExpression> Expression, bool ByReference,
                                                   TCheckFlags Flags) {
  std::unique_ptr<TExpression> Declaration;
  if (Expression->GetSpecifier() == esDeclaration) {
    if (ByReference) throw ECompileError(ceVariableExpected, Expression->GetPosition());
    Declaration = std::move(Expression);
    Expression = static_cast<TDeclarationExpression&>(*Declaration).TakeDeclared();
    if (!Expression) throw ECompileError(ceVariableExpected, Declaration->GetPosition());
  }
  auto* Declared = static_cast<TDeclarationExpression*>(Declaration.get());
  switch (Expression->GetSpecifier()) {
    case esVariable: return CheckNameTarget(std::move(Expression), Declared, ByReference, Flags);
    case esPredefined: return CheckPredefinedTarget(std::move(Expression), Declared);
    case esParameter:
      if (Declared != nullptr || ByReference) throw ECompileError(ceVariableExpected, Expression->GetPosition());
      return CheckParameterTarget(std::move(Expression));
    case esBinaryOperator: {
      auto& Member = static_cast<TBinaryOperatorExpression&>(*Expression);
      if (Declared == nullptr && Member.GetOperator() == boMember) {
        Expression = CheckMember(std::move(Expression), tyComplex, Flags);
        const auto& Checked = static_cast<const TBinaryOperatorExpression&>(*Expression);
        if (Checked.GetRight()->GetSpecifier() != esStorage)
          throw ECompileError(ceVariableExpected, Checked.GetRight()->GetPosition());
        return Expression;
      }
      break;
    }
    default: break;
  }
  throw ECompileError(Declared != nullptr ? ceVariableExpected : ceCannotAssign, Expression->GetPosition());
}

std::unique_ptr<TExpression> TChecker::CheckNameTarget(std::unique_ptr<TExpression> Expression,
                                                       TDeclarationExpression* Declaration, bool ByReference,
                                                       TCheckFlags Flags) {
  auto& Name = static_cast<TVariableExpression&>(*Expression);
  const TSourcePosition Position = Name.GetPosition();
  bool WholeArray = false;
  TVariableStorage* Variable = FindVariable(Name.GetName(), Declaration != nullptr);
  if (Variable != nullptr) {
    CheckFieldAccess(Variable, Position);
    if (Declaration != nullptr) {
      const TVariableType Declared = Declaration->GetDeclaredType() == tyClass ? tyObject : Declaration->GetDeclaredType();
      if (Declared != Variable->GetVarType()) throw ECompileError(ceVariableAlreadyDeclared, Position);
    }
  } else {
    if (FCurrentFunction == nullptr) {
      if (std::unique_ptr<TExpression> Replacement = ResolveBareName(Name, Declaration)) {
        if (Replacement->GetSpecifier() == esPredefined) return CheckPredefinedTarget(std::move(Replacement), nullptr);
        if (ByReference) throw ECompileError(ceVariableExpected, Position);
        return CheckParameterTarget(std::move(Replacement));
      }
    }
    if (ByReference) throw ECompileError(ceVariableNotDeclared, Position);
    Variable = DeclareVariable(Name.GetName(), Position, Declaration);
    if (Declaration != nullptr && Name.GetArgumentCount() > 0) {
      if (Name.GetArgument(0) == nullptr) throw ECompileError(ceVariableExpected, Position);
      Variable->SetDimensions(Name.GetArgumentCount());
      DimensionsToArrayInit(Name, Variable, Flags);
      WholeArray = true;
    }
  }
  Variable->MarkAssigned();
  if (ByReference) Variable->SetRead(true);
  if (Variable->GetScope() == vsGlobal && !InSectionOfType(stGlobalCode))
    throw ECompileError(ceLocalWriteToGlobal, Position);
  if (FCurrentFunction != nullptr && FCurrentFunction->GetFlags().Contains(ffConst) &&
      Variable->GetScope() != vsLocal)
    throw ECompileError(ceConstWriteToInstance, Position);
  if (Variable->GetFlags().Contains(vfConst)) throw ECompileError(ceCannotAssign, Position);
  if (WholeArray) return std::make_unique<TStorageExpression>(Position, Variable, -1);
  return MakeStorage(std::move(Expression), Variable, Flags, -1, true);
}

std::unique_ptr<TExpression> TChecker::CheckPredefinedTarget(std::unique_ptr<TExpression> Expression,
                                                             TDeclarationExpression* Declaration) {
  const TPredefined Symbol = static_cast<TPredefinedExpression&>(*Expression).GetPredefined();
  const TSourcePosition& Position = Expression->GetPosition();
  if (FCurrentSection == nullptr || !FCurrentSection->IsWritable(Symbol))
    throw ECompileError(ceWritePredefined, Position);
  TPredefined Partner;
  if (FContext->GetConfiguration()->FindExclusivePartner(Symbol, Partner) && FContext->IsPredefinedUsed(Partner))
    throw ECompileError(ceInvalidPredefined, Position);
  if (Declaration != nullptr && Declaration->GetDeclaredType() != GetPredefinedType(Symbol))
    throw ECompileError(ceTypeError, Declaration->GetPosition());
  FContext->MarkPredefinedUsed(Symbol);
  return Expression;
}

std::unique_ptr<TExpression> TChecker::CheckParameterTarget(std::unique_ptr<TExpression> Expression) {
  const auto& Node = static_cast<const TParameterExpression&>(*Expression);
  const TSourcePosition Position = Node.GetPosition();
  if (InSectionOfType(stGlobalCode)) throw ECompileError(ceGlobalWriteToParameter, Position);
  if (FCurrentFunction != nullptr) throw ECompileError(ceFuncWriteToParameter, Position);
  Warn(cwWriteToParameter, Position);
  const TVariableType Kind = LookupParameter(Node);
  TVariableList* Globals = FContext->GetVariableList();
  const std::string CopyName = "@" + Node.GetName();
  TVariableStorage* Copy = Globals->Find(CopyName);
  if (Copy == nullptr) {
    Copy = Globals->Add(TVariableStorage::CreateAssigned(CopyName, Kind));
    auto Source = std::make_unique<TParameterExpression>(Position, Node.GetName());
    Source->SetReturnType(Kind);
    auto Statement = std::make_unique<TBinaryOperatorExpression>(
        Position, boAssign, std::make_unique<TStorageExpression>(Position, Copy, -1), std::move(Source));
    Statement->SetReturnType(Kind);
    // The copy is made where the parameter is first written: in the section
    // the front end stands in, not the one being checked.
    TFormulaSection* Section = FContext->GetCurrentSection();
    const bool Global = Section != nullptr && Section->GetSectionType() == stGlobalCode;
    InsertAtStart(std::move(Statement), Global ? spBeforeGlobal : spAfterGlobal);
  }
  Copy->MarkAssigned();
  return std::make_unique<TStorageExpression>(Position, Copy, -1);
}

void TChecker::ExpectDynamicArray(const TExpression* Expression) {
  while (Expression != nullptr && Expression->GetSpecifier() == esBinaryOperator) {
    const auto* Member = static_cast<const TBinaryOperatorExpression*>(Expression);
    if (Member->GetOperator() != boMember) break;
    Expression = Member->GetRight();
  }
  if (Expression != nullptr && Expression->GetSpecifier() == esStorage &&
      static_cast<const TStorageExpression*>(Expression)->GetStorage()->GetFlags().Contains(vfDynamicArray))
    return;
  throw ECompileError(ceDynArrayExpected, Expression != nullptr ? Expression->GetPosition() : TSourcePosition());
}

// ---------------------------------------------------------------------------
// Calls

std::unique_ptr<TExpression> TChecker::ExpandCustomCalls(std::unique_ptr<TExpression> Expression, TCheckFlags Flags) {
  TCompilerConfiguration* Configuration = FContext->GetConfiguration();
  for (int32_t Expansions = 0; Expression->GetSpecifier() == esFunction; ++Expansions) {
    auto& Call = static_cast<TFunctionExpression&>(*Expression);
    const std::string& Name = Call.GetName();
    TUserFunction BuiltIn;
    if ((!Flags.Contains(cfStatement) && FindClassIndex(Name) >= 0) ||
        FContext->GetFunctionList()->Find(Name) != nullptr ||
        Configuration->LookupBuiltInFunction(Name, BuiltIn))
      break;
    TCustomFunctionHandler* Handler = Configuration->GetCustomFunctionHandler(Name);
    if (Handler == nullptr) break;
    if (Expansions == MaxCustomExpansions)
      throw EInternalCompilerError(Format("The custom function %s does not stop expanding", {Name}));
    std::unique_ptr<TExpression> Replacement = Handler->Expand(Call, FCurrentSection);
    if (!Replacement) throw EInternalCompilerError(Format("The custom function %s expanded to nothing", {Name}));
    // The call node goes; what the handler took from it lives on in the replacement.
    Expression = std::move(Replacement);
  }
  return Expression;
}

std::unique_ptr<TExpression> TChecker::CheckNamedCall(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                                      TCheckFlags Flags) {
  Expression = ExpandCustomCalls(std::move(Expression), Flags);
  if (Expression->GetSpecifier() != esFunction) return CheckExpression(std::move(Expression), Wanted, Flags);
  auto& Call = static_cast<TFunctionExpression&>(*Expression);
  const std::string& Name = Call.GetName();
  const TSourcePosition Position = Call.GetPosition();
  if (!Flags.Contains(cfStatement)) {
    const int32_t ClassIndex = FindClassIndex(Name);
    if (ClassIndex >= 0) {
      if (Call.GetArgumentCount() != 1 || Call.GetArgument(0) == nullptr)
        throw ECompileError(ceInvalidCastArgument, Position);
      TClassDeclaration* Class = FContext->GetClassList()->GetItem(ClassIndex);
      std::unique_ptr<TExpression> Operand = CheckAs(Call.TakeArgument(0), WithoutStatement(Flags), tyObject);
      return std::make_unique<TCastExpression>(Position, ClassIndex, Class, std::move(Operand));
    }
  }
  Flags = WithoutStatement(Flags);
  if (TFunctionDeclaration* Function = FContext->GetFunctionList()->Find(Name))
    return CheckUserCall(std::move(Expression), Function, Flags, -1);
  TUserFunction BuiltIn;
  if (FContext->GetConfiguration()->LookupBuiltInFunction(Name, BuiltIn)) {
    std::unique_ptr<TExpression> Node = std::make_unique<TBuiltInFunctionExpression>(Call, BuiltIn);
    Expression.reset();
    return CheckBuiltInFunction(std::move(Node), Wanted, Flags);
  }
  throw ECompileError(ceInvalidFunction, Position);
}

std::unique_ptr<TExpression> TChecker::CheckUserCall(std::unique_ptr<TExpression> Expression,
                                                     TFunctionDeclaration* Function, TCheckFlags Flags,
                                                     int32_t ClassIndex) {
  auto& Call = static_cast<TCompoundExpression&>(*Expression);
  const TSourcePosition Position = Call.GetPosition();
  if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Position);
  const TFunctionFlags FunctionFlags = Function->GetFlags();
  if (FunctionFlags.Contains(ffGlobal) && !FunctionFlags.Contains(ffConst) && !InSectionOfType(stGlobalCode))
    throw ECompileError(ceLocalCallToGlobal, Position);
  const int32_t Count = Call.GetArgumentCount();
  if (Count != Function->GetParamCount()) throw ECompileError(ceInvalidArguments, Position);
  if (ClassIndex < 0) {
    if (!FunctionFlags.Contains(ffStatic)) CheckInstanceAccess(Position);
    if (FContext->GetFunctionList()->GetOwnIndex(Function->GetIndex()) == -1)
      CheckAccess(Function->GetVisibility(), Position, FContext->GetParentClass());
  } else {
    TClassDeclaration* Class = FContext->GetClassList()->GetItem(ClassIndex);
    CheckAccess(Function->GetVisibility(), Position, Class);
    Class->ResolveFunctionClasses(Function);
  }
  auto Resolved = std::make_unique<TFunctionCallExpression>(Position, Function, ClassIndex);
  for (int32_t I = 0; I < Count; ++I) Resolved->AddArgument(Call.TakeArgument(I));
  Expression.reset();
  for (int32_t I = 0; I < Count; ++I) {
    TVariableStorage* Parameter = Function->GetVariables()->GetVariable(I);
    std::unique_ptr<TExpression> Argument = Resolved->TakeArgument(I);
    if (!Argument) throw ECompileError(ceExprExpected, Position);
    const TVariableFlags ParameterFlags = Parameter->GetFlags();
    if (ParameterFlags.Contains(vfByReference) && !ParameterFlags.Contains(vfConst)) {
      Argument = CheckTarget(std::move(Argument), true, Flags);
      if (Argument->GetReturnType() != Parameter->GetVarType() ||
          Argument->GetReturnClass() != Parameter->GetVarClass())
        RaiseTypeError(Argument->GetPosition(), Argument.get(), Parameter->GetVarType(), Parameter->GetVarClass());
    } else {
      Argument = CheckAs(std::move(Argument), Flags, Parameter->GetVarType(), Parameter->GetVarClass());
    }
    Resolved->SetArgument(I, std::move(Argument));
  }
  return Resolved;
}

std::unique_ptr<TExpression> TChecker::CheckParameterComparison(std::unique_ptr<TExpression>& Expression,
                                                                TCheckFlags Flags) {
  auto& Node = static_cast<TBinaryOperatorExpression&>(*Expression);
  const auto& Parameter = static_cast<const TParameterExpression&>(*Node.GetLeft());
  TParamInfoList* Params = FContext->GetParamInfoList();
  const int32_t Index = Params->IndexOf(Parameter.GetName(), {pcParameter});
  if (Index < 0) throw ECompileError(ceInvalidParameter, Parameter.GetPosition());
  TParamInfo* Info = Params->GetItem(Index);
  const TExpression* Right = Node.GetRight();
  if (Right == nullptr) throw ECompileError(ceExprExpected, Node.GetPosition());
  if (Info->GetKind() == tyClass) {
    if (Flags.Contains(cfNoParameters)) throw ECompileError(ceParameterNotAllowed, Parameter.GetPosition());
    if (Right->GetSpecifier() != esVariable) throw ECompileError(ceIdentifierExpected, Right->GetPosition());
    const int32_t ClassIndex =
        ResolveClassIndex(static_cast<const TVariableExpression*>(Right)->GetName(), Right->GetPosition());
    std::unique_ptr<TExpression> Left = Node.TakeLeft();
    static_cast<TParameterExpression&>(*Left).SetReturnType(tyClass);
    auto Test = std::make_unique<TIsClassExpression>(Node.GetPosition(), std::move(Left), Node.GetOperator(), ClassIndex);
    Expression.reset();
    return Test;
  }
  if (Right->GetSpecifier() != esString) return nullptr;
  auto* Enumerated = dynamic_cast<TIntParamInfo*>(Info);
  if (Enumerated == nullptr || Enumerated->GetEnum().GetCount() == 0)
    throw ECompileError(ceEnumParamExpected, Parameter.GetPosition());
  const int32_t Value = Enumerated->GetEnum().IndexOf(static_cast<const TStringExpression*>(Right)->GetText());
  if (Value < 0) throw ECompileError(ceInvalidEnumValue, Right->GetPosition());
  const TSourcePosition RightPosition = Right->GetPosition();
  Node.SetRight(std::make_unique<TLiteralExpression>(RightPosition, std::make_unique<TIntLiteral>(Value)));
  Node.SetLeft(CheckAs(Node.TakeLeft(), WithoutStatement(Flags), tyInt));
  Node.SetReturnType(tyBool);
  return std::move(Expression);
}

// ---------------------------------------------------------------------------
// Classes

std::unique_ptr<TExpression> TChecker::CheckMember(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                                   TCheckFlags Flags) {
  auto& Node = static_cast<TBinaryOperatorExpression&>(*Expression);
  if (Node.GetLeft() == nullptr || Node.GetRight() == nullptr) throw ECompileError(ceExprExpected, Node.GetPosition());
  if (Node.GetLeft()->GetSpecifier() == esParameter)
    throw ECompileError(ceParameterNotAllowed, Node.GetLeft()->GetPosition());
  Flags = WithoutStatement(Flags);
  Node.SetLeft(CheckExpression(Node.TakeLeft(), tyComplex, TCheckFlags(Flags).Include(cfClassNameAllowed)));
  const TExpression& Left = *Node.GetLeft();
  const TVariableType LeftType = Left.GetReturnType();
  TClassDeclaration* Class = Left.GetReturnClass();
  if ((LeftType != tyClass && LeftType != tyObject) || Class == nullptr)
    RaiseTypeError(Left.GetPosition(), &Left, tyObject, nullptr);
  const bool ClassReference = LeftType == tyClass;
  const int32_t ClassIndex = AddClass(Class);
  const TSourcePosition RightPosition = Node.GetRight()->GetPosition();
  switch (Node.GetRight()->GetSpecifier()) {
    case esVariable:
      if (ClassReference) throw ECompileError(ceStaticFuncExpected, RightPosition);
      Node.SetRight(CheckVariableRead(Node.TakeRight(), Wanted, Flags, ClassIndex));
      break;
    case esFunction: {
      TFunctionDeclaration* Method =
          Class->GetFunctions()->Find(static_cast<const TFunctionExpression*>(Node.GetRight())->GetName());
      if (Method == nullptr) throw ECompileError(ceMemberExpected, RightPosition);
      if (ClassReference && !Method->GetFlags().Contains(ffStatic)) {
        // A call of an ancestor's implementation.
        TClassDeclaration* Compiled = FContext->GetClassDeclaration();
        if (Compiled == nullptr || !Compiled->InheritsFrom(Class))
          throw ECompileError(ceStaticFuncExpected, RightPosition);
      }
      Node.SetRight(CheckUserCall(Node.TakeRight(), Method, Flags, ClassIndex));
      break;
    }
    default: throw ECompileError(ceMemberExpected, RightPosition);
  }
  Node.SetReturnType(Node.GetRight()->GetReturnType());
  Node.SetReturnClass(Node.GetRight()->GetReturnClass());
  return Expression;
}

std::unique_ptr<TExpression> TChecker::CheckNew(std::unique_ptr<TExpression> Expression, TCheckFlags Flags) {
  auto& Node = static_cast<TNewExpression&>(*Expression);
  TAbstractFunctionExpression* Call = Node.GetConstructorCall();
  if (Call == nullptr || Call->GetSpecifier() != esFunction) throw ECompileError(ceExprExpected, Node.GetPosition());
  const TSourcePosition CallPosition = Call->GetPosition();
  int32_t ClassIndex;
  if (!Node.GetClassParamName().empty()) {
    TParamInfoList* Params = FContext->GetParamInfoList();
    const int32_t Index = Params->IndexOf(Node.GetClassParamName(), {pcParameter});
    auto* Info = Index >= 0 ? dynamic_cast<TClassParamInfo*>(Params->GetItem(Index)) : nullptr;
    auto* Declared = Info != nullptr ? dynamic_cast<TClassDeclaration*>(Info->GetDeclaredClass()) : nullptr;
    if (Declared == nullptr) throw ECompileError(ceInvalidParameter, CallPosition);
    ClassIndex = AddClass(Declared);
  } else {
    ClassIndex = ResolveClassIndex(static_cast<TFunctionExpression*>(Call)->GetName(), CallPosition);
  }
  TClassDeclaration* Class = FContext->GetClassList()->GetItem(ClassIndex);
  TFunctionDeclaration* Constructor = Class->GetFunctions()->GetConstructor();
  if (Constructor == nullptr) {
    if (Call->GetArgumentCount() != 0) throw ECompileError(ceInvalidArguments, CallPosition);
    Node.SetConstructorCall(std::make_unique<TFunctionCallExpression>(CallPosition, nullptr, ClassIndex));
  } else {
    std::unique_ptr<TExpression> Resolved =
        CheckUserCall(Node.TakeConstructorCall(), Constructor, WithoutStatement(Flags), ClassIndex);
    Node.SetConstructorCall(std::unique_ptr<TAbstractFunctionExpression>(
        static_cast<TAbstractFunctionExpression*>(Resolved.release())));
  }
  Node.SetReturnClass(Class);
  return Expression;
}

void TChecker::ResolveDeclaredClasses() {
  TVariableList* Globals = FContext->GetVariableList();
  for (int32_t I = 0; I < Globals->GetCount(); ++I) ResolveVariableClass(Globals->GetVariable(I));
  TFunctionList* Functions = FContext->GetFunctionList();
  for (int32_t I = 0; I < Functions->GetCount(); ++I) ResolveFunctionClasses(Functions->GetFunction(I));
  TParamInfoList* Params = FContext->GetParamInfoList();
  for (int32_t I = 0; I < Params->GetCount(); ++I) {
    auto* Info = dynamic_cast<TClassParamInfo*>(Params->GetItem(I));
    if (Info == nullptr || Info->GetDeclaredClass() != nullptr) continue;
    TClassDeclaration* Declared = ResolveClass(Info->GetDeclaredClassName(), Info->GetPosition());
    CheckCircularParameters(Declared, Info->GetPosition());
    Info->SetDeclaredClass(Declared);
    TClassDeclaration* Default = Declared;
    if (!Info->GetDefaultClassName().empty()) {
      Default = ResolveClass(Info->GetDefaultClassName(), Info->GetDefaultPosition());
      if (Default != Declared) CheckCircularParameters(Default, Info->GetDefaultPosition());
    }
    Info->SetDefaultReference(TConcreteClassParamReference::CreateForClass(Default));
    if (Info->GetSelectable() && Declared->GetFunctions()->GetConstructor() == nullptr)
      Warn(cwPluginParamNeedsConstructor, Info->GetPosition());
  }
}

void TChecker::CheckCircularParameters(TAbstractClassDeclaration* Class, const TSourcePosition& Position) {
  TClassDeclaration* Compiled = FContext->GetClassDeclaration();
  if (Compiled == nullptr) return;
  // Classes met on the way are visited once, so a cycle that does not run
  // through the compiled class ends too.
  std::vector<TAbstractClassDeclaration*> Pending{Class};
  std::vector<TAbstractClassDeclaration*> Visited;
  while (!Pending.empty()) {
    TAbstractClassDeclaration* Current = Pending.back();
    Pending.pop_back();
    if (Current == Compiled) throw ECompileError(ceCircularParams, Position);
    if (std::find(Visited.begin(), Visited.end(), Current) != Visited.end()) continue;
    Visited.push_back(Current);
    TParamInfoList* Params = Current->GetParamInfoList();
    if (Params == nullptr) continue;
    for (int32_t I = 0; I < Params->GetCount(); ++I) {
      auto* Info = dynamic_cast<TClassParamInfo*>(Params->GetItem(I));
      if (Info == nullptr || Info->GetDeclaredClass() == nullptr) continue;
      Pending.push_back(Info->GetDeclaredClass());
      TClassParamReference* Default = Info->GetDefaultReference();
      if (Default != nullptr && Default->GetClass() != Info->GetDeclaredClass()) Pending.push_back(Default->GetClass());
    }
  }
}

void TChecker::ReportUnusedVariables(TVariableList* List) {
  const bool ClassCompiled = FContext->GetClassDeclaration() != nullptr;
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TVariableStorage* Variable = List->GetVariable(I);
    if (Variable->GetRead()) continue;
    if (Variable->GetScope() != vsLocal && ClassCompiled &&
        !(Variable->GetVisibility() == mvPrivate && !List->IsOuter(Variable)))
      continue;
    Warn(Variable->IsAssigned() ? cwVariableNeverRead : cwVariableNeverUsed, Variable->GetPosition());
  }
}
