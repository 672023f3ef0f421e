// The statement walk of the checker: the statement list, control
// constructs, declarations and settings.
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

// Strips the flags that hold just for the outermost expression of a statement. Conditions, return
// values and array dimensions pass through here before CheckAs, so a nested expression is not
// checked as if it were a statement of its own.
TCheckFlags CheckerStatementsWithoutStatement(TCheckFlags Flags) { return Flags.Exclude(cfStatement).Exclude(cfClassNameAllowed); }

// Returns null for a type without a case here, so a caller must test the result before it builds a
// literal node from it.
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

// Accepts null, which a node emptied by the checker holds. The specifier is compared before the
// downcast, as the cast itself checks nothing.
bool IsKeyword(const TExpression* Expression, TKeyword Keyword) {
  return Expression != nullptr && Expression->GetSpecifier() == esKeyword &&
         static_cast<const TKeywordExpression*>(Expression)->GetKeyword() == Keyword;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

bool TChecker::InSectionOfType(TSectionType Type) const {
  // False as long as no section has been entered, so code ahead of the first section marker
  // matches no section type.
  return FCurrentSection != nullptr && FCurrentSection->GetSectionType() == Type;
}

// The list that new names and branch tracking work on. It switches as soon as CheckFunctionHeader
// sets FCurrentFunction and switches back at ENDFUNC.
TVariableList* TChecker::CurrentVariables() const {
  return FCurrentFunction != nullptr ? FCurrentFunction->GetVariables() : FContext->GetVariableList();
}

// Locals hide program or class variables of the same name. With OwnOnly set inside a function the
// search ends at the locals, even when nothing was found; outside a function it covers the
// context's list without its outer entries.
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

// An instance variable that the list reports as outer belongs to the parent class; anything else
// counts as owned by the class being compiled, which is null when a program is compiled.
TClassDeclaration* TChecker::OwnerClassOf(TVariableStorage* Variable) {
  if (Variable->GetScope() == vsInstance && FContext->GetVariableList()->IsOuter(Variable))
    return FContext->GetParentClass();
  return FContext->GetClassDeclaration();
}

// The tests run from the widest permission to the narrowest: public passes for everyone, the owner
// class passes with whatever visibility, and a descendant passes for protected members. Without a
// compiled class everything that is not public is refused; the null test keeps a null owner from
// matching a null compiled class.
void TChecker::CheckAccess(TMemberVisibility Visibility, const TSourcePosition& Position, TClassDeclaration* Owner) {
  if (Visibility == mvPublic) return;
  TClassDeclaration* Compiled = FContext->GetClassDeclaration();
  if (Compiled != nullptr && Compiled == Owner) return;
  if (Visibility == mvProtected && Compiled != nullptr && Owner != nullptr && Compiled->InheritsFrom(Owner)) return;
  throw ECompileError(ceMemberNotAccessible, Position);
}

// A static function has no instance to take a field from. Code outside a function passes this
// test.
void TChecker::CheckInstanceAccess(const TSourcePosition& Position) {
  if (FCurrentFunction != nullptr && FCurrentFunction->GetFlags().Contains(ffStatic))
    throw ECompileError(ceMemberNotAccessible, Position);
}

// Reading or writing a variable by its plain name.
void TChecker::CheckFieldAccess(TVariableStorage* Variable, const TSourcePosition& Position) {
  if (Variable->GetScope() == vsInstance) CheckInstanceAccess(Position);
  CheckAccess(Variable->GetVisibility(), Position, OwnerClassOf(Variable));
}

// A resolver, where the context has one, takes precedence over the plain class list. Without a
// resolver, a missing list and an unknown name both give -1.
int32_t TChecker::FindClassIndex(const std::string& Name) {
  if (TClassResolver* Resolver = FContext->GetClassResolver()) return Resolver->FindClassIndex(Name);
  TClassDeclarationList* List = FContext->GetClassList();
  return List != nullptr ? List->IndexOfName(Name) : -1;
}

// The throwing counterpart of FindClassIndex: on the list path a negative index becomes a compile
// error at Position, so callers there can use the result as an index without testing it.
int32_t TChecker::ResolveClassIndex(const std::string& Name, const TSourcePosition& Position) {
  if (TClassResolver* Resolver = FContext->GetClassResolver()) return Resolver->ResolveClassIndex(Name, Position);
  const int32_t Index = FindClassIndex(Name);
  if (Index < 0) throw ECompileError(ceClassNotDeclared, Position);
  return Index;
}

// The index is looked up in the context's class list even when a resolver produced it, so the
// resolver's indexes must be positions in that same list.
TClassDeclaration* TChecker::ResolveClass(const std::string& Name, const TSourcePosition& Position) {
  return FContext->GetClassList()->GetItem(ResolveClassIndex(Name, Position));
}

// On the list path a class already in the list keeps its index and is not added twice.
int32_t TChecker::AddClass(TClassDeclaration* Class) {
  if (TClassResolver* Resolver = FContext->GetClassResolver()) return Resolver->AddClass(Class);
  TClassDeclarationList* List = FContext->GetClassList();
  const int32_t Index = List->IndexOf(Class);
  return Index >= 0 ? Index : List->AddDeclaration(Class);
}

// Does nothing for a variable that is not an object or already has its class, so it can be called
// repeatedly on the same variable.
void TChecker::ResolveVariableClass(TVariableStorage* Variable) {
  if (Variable->GetVarType() == tyObject && Variable->GetVarClass() == nullptr)
    Variable->SetVarClass(ResolveClass(Variable->GetVarClassName(), Variable->GetPosition()));
}

// Parameters are the first entries of the function's variable list: with two of them, indexes 0
// and 1 are resolved here and later locals are left alone.
void TChecker::ResolveFunctionClasses(TFunctionDeclaration* Function) {
  if (Function->GetReturnType() == tyObject && Function->GetReturnClass() == nullptr)
    Function->SetReturnClass(ResolveClass(Function->GetReturnClassName(), Function->GetPosition()));
  for (int32_t I = 0; I < Function->GetParamCount(); ++I) ResolveVariableClass(Function->GetVariables()->GetVariable(I));
}

// The new node is remembered in FGenerated. The walks in Check and CheckClass skip such nodes, so
// generated code is not checked again as if it came from the source.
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
  // The walks skip generated nodes, so nobody fills in the type of this assignment later; it has
  // to be set here.
  Statement->SetReturnType(Variable->GetVarType());
  Statement->SetReturnClass(Variable->GetVarClass());
  // Variables of global scope are initialised ahead of the global code, the others after it.
  InsertAtStart(std::move(Statement), Variable->GetScope() == vsGlobal ? spBeforeGlobal : spAfterGlobal);
}

// Inside a function the initialisation goes behind FCurrentNode, which CheckFunctionHeader points
// at the header, so it becomes part of the function's body. Elsewhere it goes to the start of the
// program.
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
  // A size must be known at compile time, so each dimension is checked with cfConstantOnly and
  // converted to an integer.
  Flags = CheckerStatementsWithoutStatement(Flags).Include(cfConstantOnly);
  for (int32_t I = 0; I < Declared.GetArgumentCount(); ++I) {
    // The dimension is moved out of the declaration, checked, and appended in source order. For
    // sizes 3 and 4 the new expression gets the arguments 3, then 4. An empty place after a given
    // first size ends in the error below.
    std::unique_ptr<TExpression> Dimension = Declared.TakeArgument(I);
    if (!Dimension) throw ECompileError(ceVariableExpected, Declared.GetPosition());
    Dimensions->AddArgument(CheckAs(std::move(Dimension), Flags, tyInt));
  }
  GenerateArrayInit(std::move(Dimensions), Variable);
}

// ---------------------------------------------------------------------------
// Program and class

void TChecker::RaiseOpenConstruct(const TSourcePosition& Position) {
  // Needs an open construct, as the top is dereferenced untested. The error names the end that the
  // innermost construct waits for; the default covers both an IF and one that has reached its
  // ELSE.
  switch (FConstructs->GetTop()->Kind) {
    case kwWhile: throw ECompileError(ceEndWhileExpected, Position);
    case kwRepeat: throw ECompileError(ceUntilExpected, Position);
    default: throw ECompileError(ceEndIfExpected, Position);
  }
}

// Called at section starts, function headers, ENDFUNC and the end of the program, so that no IF,
// WHILE or REPEAT can reach across one of these borders.
void TChecker::CheckNoOpenConstruct(const TSourcePosition& Position) {
  if (FConstructs->GetTop() != nullptr) RaiseOpenConstruct(Position);
}

// Entry point for both kinds of source. A class takes the two passes of CheckClass; a program is
// walked once, in source order. Unused variables are reported last, when the uses in all
// statements have been seen.
void TChecker::Check(const TSourcePosition& EndPosition) {
  if (FContext->GetClassDeclaration() != nullptr) {
    CheckClass();
  } else {
    ResolveDeclaredClasses();
    bool AfterBoolExpression = false;
    for (TExpressionNode* Node = FContext->GetExpressionList()->GetFirst(); Node != nullptr; Node = Node->Next) {
      TExpression* Expression = Node->Expression.get();
      // A node is empty once CheckDeclaration has consumed its statement; generated nodes are
      // already in their final form.
      if (Expression == nullptr || FGenerated.count(Node) != 0) continue;
      switch (Expression->GetSpecifier()) {
        case esDirective: break;
        case esSection:
          // Tested before FCurrentSection changes, so a construct left open is reported at the
          // start of the section that follows it.
          CheckNoOpenConstruct(Expression->GetPosition());
          FCurrentSection = static_cast<TSectionExpression*>(Expression)->GetSection();
          AfterBoolExpression = false;
          break;
        default:
          // Such a section holds exactly one expression.
          if (AfterBoolExpression) throw ECompileError(ceLabelExpected, Expression->GetPosition());
          CheckStatement(Node);
          // Set after the first expression of a boolean section, so a second one before the next
          // section marker raises ceLabelExpected. Directives in between leave it as it is.
          AfterBoolExpression = InSectionOfType(stBoolExpr);
          break;
      }
    }
    CheckNoOpenConstruct(EndPosition);
  }
  ReportUnusedVariables(FContext->GetVariableList());
}

// Works in two passes, so that a method can use fields and functions declared further down. The
// first handles fields and settings and notes where each function starts; the second checks the
// bodies.
void TChecker::CheckClass() {
  struct TRemembered {
    TExpressionNode* Node;
    TFormulaSection* Section;
  };
  // Keyed by function index, so the second pass runs in index order and not necessarily in source
  // order.
  std::map<int32_t, TRemembered> Functions;
  for (TExpressionNode* Node = FContext->GetExpressionList()->GetFirst(); Node != nullptr; Node = Node->Next) {
    TExpression* Expression = Node->Expression.get();
    if (Expression == nullptr || FGenerated.count(Node) != 0) continue;
    switch (Expression->GetSpecifier()) {
      // The result is null, which leaves the node empty for later walks to skip.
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
        // Steps onto the ENDFUNC itself, so that the loop's own advance continues behind it. The
        // test covers a list that ended before an ENDFUNC was found.
        if (Node->Next != nullptr) Node = Node->Next;
        break;
      }
      default: throw ECompileError(ceMemberDeclExpected, Expression->GetPosition());
    }
  }
  // Has to stand between the passes: fields of object type carry just a class name until now,
  // while the bodies may use their members and CheckOverride compares class pointers.
  ResolveDeclaredClasses();
  for (auto& [Index, Remembered] : Functions) {
    // Restored before the header is checked, because CheckFunctionHeader asks for the section
    // type.
    FCurrentSection = Remembered.Section;
    CheckFunctionHeader(Remembered.Node);
    // The walk ends through FCurrentFunction: CheckKeyword clears it at ENDFUNC, so the statements
    // of the next function are not reached from here.
    for (TExpressionNode* Node = Remembered.Node->Next; Node != nullptr && FCurrentFunction != nullptr;
         Node = Node->Next) {
      // Array initialisations inserted behind the header turn up in this walk and are passed over.
      if (Node->Expression == nullptr || FGenerated.count(Node) != 0) continue;
      if (Node->Expression->GetSpecifier() == esDirective) continue;
      CheckStatement(Node);
    }
    // A body without ENDFUNC never reaches the checker (the parser refuses it).
    FCurrentFunction = nullptr;
    FCurrentNode = nullptr;
  }
}

// Checks one statement and puts the result, which may be a different expression or null, back into
// its node. The node must hold an expression on entry; both callers skip empty ones.
void TChecker::CheckStatement(TExpressionNode* Node) {
  // The node stays empty while its statement is checked: when an error
  // passes, what was taken out is freed once, by the unwinding.
  std::unique_ptr<TExpression> Expression = std::move(Node->Expression);
  // In such a section the expression is the result itself, so it is converted to a boolean and
  // cannot be an ignored result.
  if (InSectionOfType(stBoolExpr)) {
    Node->Expression = CheckAs(std::move(Expression), TCheckFlags(), tyBool);
    return;
  }
  switch (Expression->GetSpecifier()) {
    case esFunction: Expression = CheckExpression(std::move(Expression), tyComplex, {cfStatement}); break;
    case esDeclaration: Expression = CheckDeclaration(std::move(Expression)); break;
    case esFunctionDecl:
      // Put back first, since CheckFunctionHeader reads the declaration from the node and keeps
      // the node as FCurrentNode.
      Node->Expression = std::move(Expression);
      CheckFunctionHeader(Node);
      return;
    case esSetting: Expression = CheckSetting(std::move(Expression)); break;
    case esString: throw ECompileError(ceExprExpected, Expression->GetPosition());
    default: {
      Expression = CheckExpression(std::move(Expression), tyComplex, TCheckFlags());
      // The specifier is read again here, because checking may have replaced the parsed expression
      // by one of another kind.
      const TExpression& Checked = *Expression;
      bool Used = false;
      switch (Checked.GetSpecifier()) {
        case esBinaryOperator: {
          const auto& Binary = static_cast<const TBinaryOperatorExpression&>(Checked);
          // A binary expression has an effect if it assigns or if it calls a method through a
          // member access. A plain sum standing alone does neither and draws the warning below.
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
      // An expression of unknown type yields no value, so there is nothing to ignore.
      if (!Used && Checked.GetReturnType() != tyUnknown) Warn(cwResultIgnored, Checked.GetPosition());
      break;
    }
  }
  Node->Expression = std::move(Expression);
}

// ---------------------------------------------------------------------------
// Control keywords and functions

void TChecker::CheckCondition(TKeywordExpression& Keyword, TCheckFlags Flags) {
  // The condition is taken out and set again because CheckAs takes ownership and may hand back a
  // different expression. A keyword without a condition is an error, not an implied true.
  std::unique_ptr<TExpression> Condition = Keyword.TakeCondition();
  if (!Condition) throw ECompileError(ceExprExpected, Keyword.GetPosition());
  Keyword.SetCondition(CheckAs(std::move(Condition), CheckerStatementsWithoutStatement(Flags), tyBool));
}

// Checks nesting with the FConstructs stack and tells the variable list where branches begin,
// change and end. An end that does not fit the innermost construct is reported as the end still
// missing there, or as misplaced when nothing is open.
std::unique_ptr<TExpression> TChecker::CheckKeyword(std::unique_ptr<TExpression> Expression, TVariableType /*Wanted*/,
                                                    TCheckFlags Flags) {
  auto& Node = static_cast<TKeywordExpression&>(*Expression);
  const TSourcePosition& Position = Node.GetPosition();
  if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Position);
  TConstructNode* Top = FConstructs->GetTop();
  // Taken before anything is pushed or popped, so the cases below can still ask for the old kind
  // after Pop. It is -1 when nothing is open.
  const int32_t TopKind = Top != nullptr ? Top->Kind : -1;
  TVariableList* Variables = CurrentVariables();
  switch (Node.GetKeyword()) {
    case kwIf:
      FConstructs->Push(kwIf);
      // Checked before the branches begin, since the first condition is evaluated whichever way
      // the IF goes.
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
        // Changing the kind in place makes a further ELSE or ELSEIF fail with ceElseAfterElse, and
        // tells ENDIF that the final branch exists.
        Top->Kind = kwElse;
      }
      Variables->NextBranch();
      break;
    case kwEndIf:
      if (TopKind == kwWhile) throw ECompileError(ceEndWhileExpected, Position);
      if (TopKind == kwRepeat) throw ECompileError(ceUntilExpected, Position);
      if (TopKind != kwIf && TopKind != kwElse) throw ECompileError(ceEndIfMisplaced, Position);
      FConstructs->Pop();
      // Without an ELSE there is also the path on which no condition held, and it counts as an
      // empty branch. IF with ENDIF gives two branches, the same number as IF, ELSE, ENDIF; adding
      // an ELSEIF without an ELSE gives three.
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
      // What remains here is an open IF or ELSE, so its ENDIF is the missing end.
      if (TopKind != kwWhile) throw ECompileError(ceEndIfExpected, Position);
      FConstructs->Pop();
      Variables->EndBranches();
      break;
    // Opens no branches, unlike WHILE: the condition stands at UNTIL, so the body has run by the
    // time it is tested.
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
      // An unknown return type marks a function without a result: RETURN must then stand alone,
      // while in other functions it needs a value.
      if (FCurrentFunction->GetReturnType() == tyUnknown) {
        if (Value) throw ECompileError(ceReturnExprMisplaced, Position);
        break;
      }
      if (!Value) throw ECompileError(ceReturnExprExpected, Position);
      Node.SetCondition(CheckAs(std::move(Value), CheckerStatementsWithoutStatement(Flags), FCurrentFunction->GetReturnType(),
                                FCurrentFunction->GetReturnClass()));
      // Marks the hidden return flag, which follows the parameters: with two parameters at 0 and 1
      // the flag is at index 2. ENDFUNC tests this same entry.
      FCurrentFunction->GetVariables()->GetVariable(FCurrentFunction->GetParamCount())->MarkAssigned();
      break;
    }
    case kwEndFunc: {
      if (FCurrentFunction == nullptr) throw ECompileError(ceKeywordMisplaced, Position);
      TVariableList* Locals = FCurrentFunction->GetVariables();
      // A function with a result must have its return flag assigned by now. This is tested before
      // open constructs, so a missing RETURN is reported first when both are wrong.
      if (FCurrentFunction->GetReturnType() != tyUnknown &&
          !Locals->GetVariable(FCurrentFunction->GetParamCount())->IsAssigned())
        throw ECompileError(ceReturnExprExpected, Position);
      ReportUnusedVariables(Locals);
      // Clearing the function ends the body walk in CheckClass and makes CurrentVariables return
      // the context's list again.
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

// Opens a function: from here until ENDFUNC, names are declared in its own variable list. Node
// must hold a function declaration.
void TChecker::CheckFunctionHeader(TExpressionNode* Node) {
  auto* Declaration = static_cast<TFunctionDeclExpression*>(Node->Expression.get());
  const TSourcePosition Position = Declaration->GetPosition();
  FCurrentNode = Node;
  // Catches a construct left open ahead of the function; otherwise its end could be matched inside
  // the body.
  CheckNoOpenConstruct(Position);
  TFunctionDeclaration* Function = Declaration->GetDeclaration();
  FCurrentFunction = Function;
  if (InSectionOfType(stGlobalCode)) Function->SetFlags(Function->GetFlags().Include(ffGlobal));
  // A user constructor has no return type and no second flag. The comparison is exact, so
  // ffGlobal, set just above for the global section, also makes it invalid.
  if (FContext->GetClassDeclaration() != nullptr && Function->GetFlags().Contains(ffUserConstructor) &&
      (Function->GetReturnType() != tyUnknown || Function->GetFlags() != TFunctionFlags{ffUserConstructor}))
    throw ECompileError(ceInvalidConstructor, Position);
  // A virtual function with no inherited counterpart introduces a new method, so there is nothing
  // to compare it with.
  if (Function->IsVirtual()) {
    if (TFunctionDeclaration* Inherited = FContext->GetFunctionList()->FindInherited(Function))
      CheckOverride(Function, Inherited, Position);
  }
  TVariableList* Variables = Function->GetVariables();
  // The hidden return flag stands right after the parameters.
  if (Variables->GetCount() == Function->GetParamCount()) {
    auto Flag = std::make_unique<TVariableStorage>(std::string(), Position, tyInt);
    // Counts as read from the start, because the report of unused variables at ENDFUNC goes over
    // this same list.
    Flag->SetRead(true);
    Flag->SetScope(vsLocal);
    Variables->Add(std::move(Flag));
  }
}

void TChecker::CheckOverride(TFunctionDeclaration* Function, TFunctionDeclaration* Inherited,
                             const TSourcePosition& Position) {
  // The parameter counts are compared first, so the loop below can index both variable lists with
  // the same I.
  bool Matches = Function->GetParamCount() == Inherited->GetParamCount() &&
                 Function->GetReturnType() == Inherited->GetReturnType();
  // Object results may be narrower: the overriding function can return a class that inherits from
  // the inherited function's return class. Parameters get no such freedom.
  if (Matches && Function->GetReturnType() == tyObject) {
    TClassDeclaration* Own = Function->GetReturnClass();
    Matches = Own != nullptr && Inherited->GetReturnClass() != nullptr && Own->InheritsFrom(Inherited->GetReturnClass());
  }
  for (int32_t I = 0; Matches && I < Function->GetParamCount(); ++I) {
    TVariableStorage* A = Function->GetVariables()->GetVariable(I);
    TVariableStorage* B = Inherited->GetVariables()->GetVariable(I);
    // Parameter names must agree too, though not in upper and lower case; type, class and flags
    // must be identical.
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
  // No declaration means the variable comes into being without one, and it is then complex.
  if (Declaration == nullptr) {
    Variable = std::make_unique<TVariableStorage>(Name, Position, tyComplex);
  } else if (Declaration->GetDeclaredType() != tyClass) {
    Variable = std::make_unique<TVariableStorage>(Name, Position, Declaration->GetDeclaredType());
  } else if (FContext->GetClassDeclaration() != nullptr && FCurrentFunction == nullptr) {
    // A field: its class is resolved with the others once every field is known.
    Variable = TVariableStorage::CreateForClassName(Name, Position, Declaration->GetClassName());
  } else {
    // Inside a function, or in a program, the class must be known at once; an undeclared one fails
    // at the position of the declaration.
    TClassDeclaration* Class = ResolveClass(Declaration->GetClassName(), Declaration->GetPosition());
    Variable = TVariableStorage::CreateForClass(Name, Position, Class);
  }
  if (FCurrentFunction != nullptr) {
    Variable->SetScope(vsLocal);
    // The list takes ownership; callers work with the plain pointer it returns. Section visibility
    // is not applied to locals.
    return FCurrentFunction->GetVariables()->Add(std::move(Variable));
  }
  // Outside a function the variable takes the visibility of the section it stands in, which
  // CheckAccess later tests.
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
  // A name from an outer list may be declared again and is then shadowed; one in the current list
  // itself may not. Since this is the function's own list inside a function, a local can share its
  // name with a program variable.
  if (TVariableStorage* Existing = Variables->Find(Name.GetName())) {
    if (!Variables->IsOuter(Existing)) throw ECompileError(ceVariableAlreadyDeclared, Name.GetPosition());
  }
  TVariableStorage* Variable = DeclareVariable(Name.GetName(), Name.GetPosition(), &Declaration);
  const int32_t Dimensions = Name.GetArgumentCount();
  Variable->SetDimensions(Dimensions);
  if (Dimensions > 0) {
    // The first place decides: if it holds a size, the dimensions become an array initialisation;
    // if it is empty, the array is dynamic and no initialisation is generated.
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
  // A setting takes a constant. Parameters are refused on top of that unless the setting allows
  // them, and the value is converted to the type the setting requires.
  TCheckFlags Flags{cfConstantOnly};
  if (!Setting.AllowsParameters()) Flags.Include(cfNoParameters);
  std::unique_ptr<TExpression> Value = Setting.TakeValue();
  if (!Value) throw ECompileError(ceExprExpected, Setting.GetPosition());
  Setting.SetValue(CheckAs(std::move(Value), Flags, Setting.GetRequiredType()));
  return Expression;
}
