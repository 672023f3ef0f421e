// Names and assignment targets in the checker: bare names, parameters,
// predefined symbols, variables, and what an assignment may write to.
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

// Index expressions and both sides of an assignment are values inside a larger node, so neither
// the statement rule nor the class name permission passes on to them.
TCheckFlags CheckerNamesWithoutStatement(TCheckFlags Flags) { return Flags.Exclude(cfStatement).Exclude(cfClassNameAllowed); }

// The result refers into the node and is valid only as long as the node lives. Any other kind of
// node here is a mistake in the checker, hence the internal error.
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
// Names

std::unique_ptr<TExpression> TChecker::ResolveBareName(const TExpression& Name, TDeclarationExpression* Declaration) {
  TPredefined Symbol;
  // Predefined symbols are matched in upper case, so their spelling does not matter. The caller
  // keeps Name and gets a new, still unchecked node; whether the symbol may be read or written
  // here is tested later.
  if (LookupBarePredefined(FContext->GetConfiguration(), UpperCase(NameOf(Name)), Symbol)) {
    // A declaration may name a predefined symbol only if it repeats the symbol's own type.
    if (Declaration != nullptr && Declaration->GetDeclaredType() != GetPredefinedType(Symbol))
      throw ECompileError(ceTypeError, Declaration->GetPosition());
    return std::make_unique<TPredefinedExpression>(Name.GetPosition(), Symbol);
  }
  // A numbered parameter name without its usual mark counts as a parameter only outside functions
  // and without a declaration. Elsewhere null is returned and the name is treated as an ordinary
  // one.
  if (Declaration == nullptr && FCurrentFunction == nullptr && IsNumberedParameterName(UpperCase(NameOf(Name))))
    return std::make_unique<TParameterExpression>(Name.GetPosition(), NameOf(Name));
  return nullptr;
}

// Returns the type of a parameter. While a class is compiled, an unknown name is an error;
// otherwise the parameter is added to the list on first use, as a complex value or a complex
// function.
TVariableType TChecker::LookupParameter(const TExpression& Expression) {
  const bool IsFunction = Expression.GetSpecifier() == esUserFunction;
  const std::string& Name = NameOf(Expression);
  TParamInfoList* Params = FContext->GetParamInfoList();
  // Functions and plain parameters are looked up as separate categories, so the same name in the
  // other category is not a match.
  const int32_t Index = Params->IndexOf(Name, {IsFunction ? pcFunction : pcParameter});
  if (Index >= 0) return Params->GetItem(Index)->GetKind();
  if (FContext->GetClassDeclaration() != nullptr) throw ECompileError(ceInvalidParameter, Expression.GetPosition());
  std::unique_ptr<TParamInfo> Info;
  if (IsFunction)
    Info = std::make_unique<TComplexFuncParamInfo>(Name, Expression.GetPosition());
  else
    Info = std::make_unique<TComplexParamInfo>(Name, Expression.GetPosition());
  // The kind has to be read before Info is moved into the list.
  const TVariableType Kind = Info->GetKind();
  Params->Add(std::move(Info));
  // Sorting can move entries, so an index into the list taken before this call may no longer fit.
  Params->SortByCaption();
  return Kind;
}

std::unique_ptr<TExpression> TChecker::CheckParameterRead(std::unique_ptr<TExpression> Expression,
                                                          TCheckFlags Flags) {
  auto& Node = static_cast<TParameterExpression&>(*Expression);
  if (Flags.Contains(cfNoParameters)) throw ECompileError(ceParameterNotAllowed, Node.GetPosition());
  // The lookup comes first, so that an unknown parameter is reported or added even if the read is
  // then redirected to a copy.
  const TVariableType Kind = LookupParameter(Node);
  // CheckParameterTarget creates a global variable for a parameter that is written to; for a
  // parameter "seed" it is called "@seed". Once it exists, reads use it to see the written value.
  // The parameter itself may stand in a constant expression, but the variable may not.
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
  // Outside any section no predefined symbol can be read.
  if (FCurrentSection == nullptr || !FCurrentSection->IsReadable(Symbol))
    throw ECompileError(ceReadPredefined, Expression->GetPosition());
  if (Flags.Contains(cfConstantOnly) && !FContext->GetConfiguration()->IsConstantPredefined(Symbol))
    throw ECompileError(ceConstantExpected, Expression->GetPosition());
  // Reads count as use too: CheckPredefinedTarget refuses to write a symbol whose exclusive
  // partner has been used.
  FContext->MarkPredefinedUsed(Symbol);
  return Expression;
}

std::unique_ptr<TExpression> TChecker::MakeStorage(std::unique_ptr<TExpression> Expression,
                                                   TVariableStorage* Variable, TCheckFlags Flags,
                                                   int32_t ClassIndex, bool WholeArrayAllowed) {
  auto& Name = static_cast<TCompoundExpression&>(*Expression);
  const int32_t Count = Name.GetArgumentCount();
  // There must be one index per dimension: for a variable with two dimensions, two indices pass
  // and one fails. No index at all is right for a plain variable, and for an array only where the
  // caller accepts it whole.
  if (!(Count == Variable->GetDimensions() || (Count == 0 && WholeArrayAllowed)))
    throw ECompileError(ceInvalidArrayReference, Name.GetPosition());
  auto Storage = std::make_unique<TStorageExpression>(Name.GetPosition(), Variable, ClassIndex);
  Flags = CheckerNamesWithoutStatement(Flags);
  for (int32_t I = 0; I < Count; ++I) {
    std::unique_ptr<TExpression> Index = Name.TakeArgument(I);
    if (!Index) throw ECompileError(ceExprExpected, Name.GetPosition());
    // Every index is converted to an integer, so the storage node holds only checked integer
    // indices.
    Storage->AddArgument(CheckAs(std::move(Index), Flags, tyInt));
  }
  return Storage;
}

// Resolves a name that is read. With a ClassIndex it is a field of that class, and only that class
// is searched. Without one, the order is variable, class name where allowed, predefined symbol or
// numbered parameter, and at last an implicit declaration.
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
    // MakeStorage builds the node from this variable, so its class has to be resolved before that.
    Class->ResolveVariableClass(Variable);
  } else {
    Variable = FindVariable(Name.GetName(), false);
    if (Variable != nullptr) {
      CheckFieldAccess(Variable, Position);
      const bool Local = Variable->GetScope() == vsLocal;
      // A variable from outside the function may have been set before the function runs, so an
      // unassigned one is reported there only if it is local. Arrays are left out of this test.
      if (Variable->GetDimensions() == 0 && !Variable->IsAssigned() && (Local || FCurrentFunction == nullptr)) {
        Warn(cwUninitializedVariable, Position);
        // A local keeps warning at each such read.
        if (!Local) GenerateImplicitInit(Variable);
      }
    } else {
      // Variables were searched first, so a variable hides a class of the same name.
      if (Flags.Contains(cfClassNameAllowed)) {
        const int32_t Index = FindClassIndex(Name.GetName());
        if (Index >= 0) return std::make_unique<TClassExpression>(Position, FContext->GetClassList()->GetItem(Index));
      }
      if (std::unique_ptr<TExpression> Replacement = ResolveBareName(Name, nullptr))
        return CheckExpression(std::move(Replacement), Wanted, Flags);
      // Inside a function every variable must be declared; the implicit declaration below is for
      // code outside functions.
      if (FCurrentFunction != nullptr) throw ECompileError(ceVariableNotDeclared, Position);
      Warn(cwUndeclaredVariable, Position);
      Variable = DeclareVariable(Name.GetName(), Position, nullptr);
      // The implicit variable has no value of its own yet, so an initialization is generated for
      // it.
      GenerateImplicitInit(Variable);
    }
    // ReportUnusedVariables relies on this mark. Fields reached through a class index do not get
    // it.
    Variable->SetRead(true);
  }
  // This test has to follow the lookup: a class name or a predefined symbol, which may be
  // constant, has already returned. What is left is a variable, and that is never constant.
  if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Position);
  return MakeStorage(std::move(Expression), Variable, Flags, ClassIndex, true);
}

// ---------------------------------------------------------------------------
// Assignment targets

std::unique_ptr<TExpression> TChecker::CheckAssignment(std::unique_ptr<TExpression> Expression, TCheckFlags Flags) {
  auto& Node = static_cast<TBinaryOperatorExpression&>(*Expression);
  if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Node.GetPosition());
  if (Node.GetLeft() == nullptr || Node.GetRight() == nullptr) throw ECompileError(ceExprExpected, Node.GetPosition());
  Flags = CheckerNamesWithoutStatement(Flags);
  // The left side goes first because it supplies the type and class that the right side is
  // converted to, and because it may declare the variable.
  Node.SetLeft(CheckTarget(Node.TakeLeft(), false, Flags));
  const TVariableType Type = Node.GetLeft()->GetReturnType();
  TClassDeclaration* Class = Node.GetLeft()->GetReturnClass();
  Node.SetRight(CheckAs(Node.TakeRight(), Flags, Type, Class));
  // The assignment has the type of its target, so it can itself be the right side of another
  // assignment.
  Node.SetReturnType(Type);
  Node.SetReturnClass(Class);
  return Expression;
}

// Checks something that is written to: the left side of an assignment, or an argument for a
// reference parameter, in which case ByReference is set. A declaration around the target is taken
// off first and handed on separately.
std::unique_ptr<TExpression> TChecker::CheckTarget(std::unique_ptr<TExpression> Expression, bool ByReference,
                                                   TCheckFlags Flags) {
  std::unique_ptr<TExpression> Declaration;
  if (Expression->GetSpecifier() == esDeclaration) {
    if (ByReference) throw ECompileError(ceVariableExpected, Expression->GetPosition());
    // Declaration stays the owner until the method returns, since the checks below work with a
    // bare pointer to it.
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
        // CheckMember accepts reads as well, so the result is tested afterwards: a field ends in a
        // storage node and can be written, while a method call cannot.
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

// Finds or declares the variable behind a target name, then applies the rules on who may write to
// it. Outside functions, an unknown name may also turn out to be a predefined symbol or a numbered
// parameter.
std::unique_ptr<TExpression> TChecker::CheckNameTarget(std::unique_ptr<TExpression> Expression,
                                                       TDeclarationExpression* Declaration, bool ByReference,
                                                       TCheckFlags Flags) {
  auto& Name = static_cast<TVariableExpression&>(*Expression);
  const TSourcePosition Position = Name.GetPosition();
  bool WholeArray = false;
  // With a declaration only own variables are searched, so a variable from elsewhere does not
  // count as already declared.
  TVariableStorage* Variable = FindVariable(Name.GetName(), Declaration != nullptr);
  if (Variable != nullptr) {
    CheckFieldAccess(Variable, Position);
    if (Declaration != nullptr) {
      // Declaring a variable again is accepted if the type is the same: int twice passes, int and
      // then float fails. A class type in a declaration means a variable that holds an object, so
      // tyClass is compared as tyObject.
      const TVariableType Declared = Declaration->GetDeclaredType() == tyClass ? tyObject : Declaration->GetDeclaredType();
      if (Declared != Variable->GetVarType()) throw ECompileError(ceVariableAlreadyDeclared, Position);
    }
  } else {
    if (FCurrentFunction == nullptr) {
      if (std::unique_ptr<TExpression> Replacement = ResolveBareName(Name, Declaration)) {
        // ResolveBareName has already compared the declared type with the symbol's, so no
        // declaration is passed on.
        if (Replacement->GetSpecifier() == esPredefined) return CheckPredefinedTarget(std::move(Replacement), nullptr);
        if (ByReference) throw ECompileError(ceVariableExpected, Position);
        return CheckParameterTarget(std::move(Replacement));
      }
    }
    // A reference argument must name an existing variable; it never declares one.
    if (ByReference) throw ECompileError(ceVariableNotDeclared, Position);
    Variable = DeclareVariable(Name.GetName(), Position, Declaration);
    if (Declaration != nullptr && Name.GetArgumentCount() > 0) {
      if (Name.GetArgument(0) == nullptr) throw ECompileError(ceVariableExpected, Position);
      // In a new declaration the arguments are sizes, not indices: "a[3, 4]" makes an array with
      // two dimensions. The sizes go into a generated initialization.
      Variable->SetDimensions(Name.GetArgumentCount());
      DimensionsToArrayInit(Name, Variable, Flags);
      WholeArray = true;
    }
  }
  Variable->MarkAssigned();
  // The called function may read the variable through the reference, so it counts as read too.
  if (ByReference) Variable->SetRead(true);
  if (Variable->GetScope() == vsGlobal && !InSectionOfType(stGlobalCode))
    throw ECompileError(ceLocalWriteToGlobal, Position);
  // A const function may write its own locals only.
  if (FCurrentFunction != nullptr && FCurrentFunction->GetFlags().Contains(ffConst) &&
      Variable->GetScope() != vsLocal)
    throw ECompileError(ceConstWriteToInstance, Position);
  if (Variable->GetFlags().Contains(vfConst)) throw ECompileError(ceCannotAssign, Position);
  // MakeStorage would take the sizes of the declaration for the indices of one element, so the
  // node for the whole array is made directly.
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
  // Two exclusive symbols cannot be combined: once the partner has been read or written, writing
  // this one is an error.
  if (FContext->GetConfiguration()->FindExclusivePartner(Symbol, Partner) && FContext->IsPredefinedUsed(Partner))
    throw ECompileError(ceInvalidPredefined, Position);
  if (Declaration != nullptr && Declaration->GetDeclaredType() != GetPredefinedType(Symbol))
    throw ECompileError(ceTypeError, Declaration->GetPosition());
  FContext->MarkPredefinedUsed(Symbol);
  return Expression;
}

// Parameters themselves are never changed. The first write creates a global variable that starts
// with the parameter's value, and this and later writes go there. Global code and functions may
// not write to parameters at all.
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
  // One copy serves all writes to the same parameter; only the first write creates it and its
  // initialization.
  if (Copy == nullptr) {
    Copy = Globals->Add(TVariableStorage::CreateAssigned(CopyName, Kind));
    // The source node is built by hand and given its type directly. CheckParameterRead would
    // already find the new variable and return that, and the copy would be assigned to itself.
    auto Source = std::make_unique<TParameterExpression>(Position, Node.GetName());
    Source->SetReturnType(Kind);
    auto Statement = std::make_unique<TBinaryOperatorExpression>(
        Position, boAssign, std::make_unique<TStorageExpression>(Position, Copy, -1), std::move(Source));
    Statement->SetReturnType(Kind);
    // The copy is made where the parameter is first written: in the section
    // the front end stands in, not the one being checked.
    TFormulaSection* Section = FContext->GetCurrentSection();
    // Having no current section counts as not global, so the copy is then placed after the global
    // code.
    const bool Global = Section != nullptr && Section->GetSectionType() == stGlobalCode;
    InsertAtStart(std::move(Statement), Global ? spBeforeGlobal : spAfterGlobal);
  }
  Copy->MarkAssigned();
  return std::make_unique<TStorageExpression>(Position, Copy, -1);
}

// Accepts only a variable flagged as a dynamic array. Member operators are followed to their right
// side first, because the field at the end is the array, not the object in front of it.
void TChecker::ExpectDynamicArray(const TExpression* Expression) {
  while (Expression != nullptr && Expression->GetSpecifier() == esBinaryOperator) {
    const auto* Member = static_cast<const TBinaryOperatorExpression*>(Expression);
    if (Member->GetOperator() != boMember) break;
    Expression = Member->GetRight();
  }
  if (Expression != nullptr && Expression->GetSpecifier() == esStorage &&
      static_cast<const TStorageExpression*>(Expression)->GetStorage()->GetFlags().Contains(vfDynamicArray))
    return;
  // A missing expression has no position to report, so a default one is used.
  throw ECompileError(ceDynArrayExpected, Expression != nullptr ? Expression->GetPosition() : TSourcePosition());
}
