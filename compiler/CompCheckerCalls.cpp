// Calls and classes in the checker: custom and user function calls,
// members, "new", class resolution and the checks at the end of a class.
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

// Both flags describe only the node they were passed with. Operands and arguments are values
// again, so they are checked without them, while cfConstantOnly and cfNoParameters stay in force
// all the way down.
TCheckFlags WithoutStatement(TCheckFlags Flags) { return Flags.Exclude(cfStatement).Exclude(cfClassNameAllowed); }

}  // namespace

// ---------------------------------------------------------------------------
// Calls

std::unique_ptr<TExpression> TChecker::ExpandCustomCalls(std::unique_ptr<TExpression> Expression, TCheckFlags Flags) {
  TCompilerConfiguration* Configuration = FContext->GetConfiguration();
  // Only the outermost call is expanded here. Each round looks at the node the last handler
  // returned, so a handler may return another custom call. The loop ends when the node is no call
  // by name any more or when its name belongs to something else.
  for (int32_t Expansions = 0; Expression->GetSpecifier() == esFunction; ++Expansions) {
    auto& Call = static_cast<TFunctionExpression&>(*Expression);
    const std::string& Name = Call.GetName();
    TUserFunction BuiltIn;
    // A class name (unless the call is a statement), a user function and a built-in function all
    // win over a custom handler of the same name. CheckNamedCall looks names up in the same order,
    // so a name left alone here finds its meaning there.
    if ((!Flags.Contains(cfStatement) && FindClassIndex(Name) >= 0) ||
        FContext->GetFunctionList()->Find(Name) != nullptr ||
        Configuration->LookupBuiltInFunction(Name, BuiltIn))
      break;
    TCustomFunctionHandler* Handler = Configuration->GetCustomFunctionHandler(Name);
    if (Handler == nullptr) break;
    // Expansions counts the rounds already done, so handlers run for the values 0 to 63. If the
    // 64th replacement is still a custom call, the test raises an internal error, not an error in
    // the user's source.
    if (Expansions == MaxCustomExpansions)
      throw EInternalCompilerError(Format("The custom function %s does not stop expanding", {Name}));
    std::unique_ptr<TExpression> Replacement = Handler->Expand(Call, FCurrentSection);
    // Name refers into the call node, so the message has to be built before Expression is
    // overwritten.
    if (!Replacement) throw EInternalCompilerError(Format("The custom function %s expanded to nothing", {Name}));
    // The call node goes; what the handler took from it lives on in the replacement.
    Expression = std::move(Replacement);
  }
  return Expression;
}

// Settles what a call by name means, trying in turn a custom expansion, a class cast, a user
// function and a built-in function. The first match decides; a name that matches nothing raises
// ceInvalidFunction.
std::unique_ptr<TExpression> TChecker::CheckNamedCall(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                                      TCheckFlags Flags) {
  Expression = ExpandCustomCalls(std::move(Expression), Flags);
  // The expansion can be any kind of node, so it goes back through the general check with the
  // caller's own flags, including cfStatement.
  if (Expression->GetSpecifier() != esFunction) return CheckExpression(std::move(Expression), Wanted, Flags);
  auto& Call = static_cast<TFunctionExpression&>(*Expression);
  const std::string& Name = Call.GetName();
  const TSourcePosition Position = Call.GetPosition();
  // In a value, "Foo(x)" with a known class Foo is a cast, even if a function Foo exists too. As a
  // statement the class is not considered and the name has to be a function.
  if (!Flags.Contains(cfStatement)) {
    const int32_t ClassIndex = FindClassIndex(Name);
    if (ClassIndex >= 0) {
      if (Call.GetArgumentCount() != 1 || Call.GetArgument(0) == nullptr)
        throw ECompileError(ceInvalidCastArgument, Position);
      TClassDeclaration* Class = FContext->GetClassList()->GetItem(ClassIndex);
      // The operand is only asked to be an object, with no particular class; the target class and
      // its index are kept in the cast node.
      std::unique_ptr<TExpression> Operand = CheckAs(Call.TakeArgument(0), WithoutStatement(Flags), tyObject);
      return std::make_unique<TCastExpression>(Position, ClassIndex, Class, std::move(Operand));
    }
  }
  Flags = WithoutStatement(Flags);
  // The index -1 marks a call by bare name, not through a class. User functions are looked up
  // first, so they hide built-in functions of the same name.
  if (TFunctionDeclaration* Function = FContext->GetFunctionList()->Find(Name))
    return CheckUserCall(std::move(Expression), Function, Flags, -1);
  TUserFunction BuiltIn;
  if (FContext->GetConfiguration()->LookupBuiltInFunction(Name, BuiltIn)) {
    std::unique_ptr<TExpression> Node = std::make_unique<TBuiltInFunctionExpression>(Call, BuiltIn);
    // The old node may go only now, because the constructor above still reads from Call.
    Expression.reset();
    return CheckBuiltInFunction(std::move(Node), Wanted, Flags);
  }
  throw ECompileError(ceInvalidFunction, Position);
}

// Turns a call into a resolved call node after checking access, argument count and each argument.
// CheckNamedCall passes ClassIndex -1 for a bare name; CheckMember and CheckNew pass the index of
// the class that owns the function, which decides whose access rules apply.
std::unique_ptr<TExpression> TChecker::CheckUserCall(std::unique_ptr<TExpression> Expression,
                                                     TFunctionDeclaration* Function, TCheckFlags Flags,
                                                     int32_t ClassIndex) {
  auto& Call = static_cast<TCompoundExpression&>(*Expression);
  // This has to be a copy: the call node is freed before the arguments are checked, and errors
  // there still need the position.
  const TSourcePosition Position = Call.GetPosition();
  if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Position);
  const TFunctionFlags FunctionFlags = Function->GetFlags();
  // A global function that is not const may be called from global code only; a const one may be
  // called from other sections as well.
  if (FunctionFlags.Contains(ffGlobal) && !FunctionFlags.Contains(ffConst) && !InSectionOfType(stGlobalCode))
    throw ECompileError(ceLocalCallToGlobal, Position);
  const int32_t Count = Call.GetArgumentCount();
  if (Count != Function->GetParamCount()) throw ECompileError(ceInvalidArguments, Position);
  if (ClassIndex < 0) {
    // A call by bare name has no object in front of it, so a function that is not static needs an
    // instance in the calling code.
    if (!FunctionFlags.Contains(ffStatic)) CheckInstanceAccess(Position);
    // Functions of the compiled source itself have an own index and skip the visibility check. The
    // others are checked as members of the parent class.
    if (FContext->GetFunctionList()->GetOwnIndex(Function->GetIndex()) == -1)
      CheckAccess(Function->GetVisibility(), Position, FContext->GetParentClass());
  } else {
    TClassDeclaration* Class = FContext->GetClassList()->GetItem(ClassIndex);
    CheckAccess(Function->GetVisibility(), Position, Class);
    // This must come before the argument loop, which reads the class of every parameter.
    Class->ResolveFunctionClasses(Function);
  }
  auto Resolved = std::make_unique<TFunctionCallExpression>(Position, Function, ClassIndex);
  // All arguments move over before any is checked. If one fails, the new node frees the rest, and
  // the old node holds nothing that could be freed twice. An omitted argument moves as null and is
  // reported in the loop below.
  for (int32_t I = 0; I < Count; ++I) Resolved->AddArgument(Call.TakeArgument(I));
  Expression.reset();
  for (int32_t I = 0; I < Count; ++I) {
    TVariableStorage* Parameter = Function->GetVariables()->GetVariable(I);
    std::unique_ptr<TExpression> Argument = Resolved->TakeArgument(I);
    if (!Argument) throw ECompileError(ceExprExpected, Position);
    const TVariableFlags ParameterFlags = Parameter->GetFlags();
    // The function may write through such a parameter, so the argument has to be something
    // assignable whose type and class match exactly. A conversion would produce a temporary value
    // and the write would be lost. A const reference cannot be written and is treated like a
    // value.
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

// Handles comparisons that need the declaration of the parameter: a class parameter against a
// class name, and an enumerated one against a string. The left operand must already be known to be
// a parameter, as it is cast without a test. On a null result the caller's node is untouched and
// still needs the ordinary check.
std::unique_ptr<TExpression> TChecker::CheckParameterComparison(std::unique_ptr<TExpression>& Expression,
                                                                TCheckFlags Flags) {
  auto& Node = static_cast<TBinaryOperatorExpression&>(*Expression);
  const auto& Parameter = static_cast<const TParameterExpression&>(*Node.GetLeft());
  TParamInfoList* Params = FContext->GetParamInfoList();
  // Unlike LookupParameter, this adds no entry for an unknown name.
  const int32_t Index = Params->IndexOf(Parameter.GetName(), {pcParameter});
  if (Index < 0) throw ECompileError(ceInvalidParameter, Parameter.GetPosition());
  TParamInfo* Info = Params->GetItem(Index);
  const TExpression* Right = Node.GetRight();
  if (Right == nullptr) throw ECompileError(ceExprExpected, Node.GetPosition());
  if (Info->GetKind() == tyClass) {
    if (Flags.Contains(cfNoParameters)) throw ECompileError(ceParameterNotAllowed, Parameter.GetPosition());
    // The right side is still unchecked, so a class name arrives as a plain variable name. It is
    // resolved here as a class and never looked up as a variable.
    if (Right->GetSpecifier() != esVariable) throw ECompileError(ceIdentifierExpected, Right->GetPosition());
    const int32_t ClassIndex =
        ResolveClassIndex(static_cast<const TVariableExpression*>(Right)->GetName(), Right->GetPosition());
    std::unique_ptr<TExpression> Left = Node.TakeLeft();
    static_cast<TParameterExpression&>(*Left).SetReturnType(tyClass);
    auto Test = std::make_unique<TIsClassExpression>(Node.GetPosition(), std::move(Left), Node.GetOperator(), ClassIndex);
    // Frees the comparison along with the name on its right. Parameter now lives in Test, which
    // took the left operand over.
    Expression.reset();
    return Test;
  }
  if (Right->GetSpecifier() != esString) return nullptr;
  auto* Enumerated = dynamic_cast<TIntParamInfo*>(Info);
  if (Enumerated == nullptr || Enumerated->GetEnum().GetCount() == 0)
    throw ECompileError(ceEnumParamExpected, Parameter.GetPosition());
  // The text is replaced by its position among the enumeration values: with the values "low" and
  // "high", a comparison with "high" becomes one with the integer 1. A text that is not in the
  // list gives a negative index and an error.
  const int32_t Value = Enumerated->GetEnum().IndexOf(static_cast<const TStringExpression*>(Right)->GetText());
  if (Value < 0) throw ECompileError(ceInvalidEnumValue, Right->GetPosition());
  const TSourcePosition RightPosition = Right->GetPosition();
  // SetRight replaces the string node, so Right must not be used after this line; that is why its
  // position was copied first.
  Node.SetRight(std::make_unique<TLiteralExpression>(RightPosition, std::make_unique<TIntLiteral>(Value)));
  Node.SetLeft(CheckAs(Node.TakeLeft(), WithoutStatement(Flags), tyInt));
  Node.SetReturnType(tyBool);
  // Expression is a reference to the caller's pointer, so it has to be moved explicitly; a plain
  // return would try to copy it.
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
  // The class name permission is added back for the left operand alone, in a copy of the flags.
  // Flags itself stays without it, so arguments and indices on the right cannot be bare class
  // names.
  Flags = WithoutStatement(Flags);
  Node.SetLeft(CheckExpression(Node.TakeLeft(), tyComplex, TCheckFlags(Flags).Include(cfClassNameAllowed)));
  const TExpression& Left = *Node.GetLeft();
  const TVariableType LeftType = Left.GetReturnType();
  TClassDeclaration* Class = Left.GetReturnClass();
  if ((LeftType != tyClass && LeftType != tyObject) || Class == nullptr)
    RaiseTypeError(Left.GetPosition(), &Left, tyObject, nullptr);
  const bool ClassReference = LeftType == tyClass;
  // The right side is checked by index: CheckVariableRead and CheckUserCall use it to fetch the
  // class from the class list again.
  const int32_t ClassIndex = AddClass(Class);
  const TSourcePosition RightPosition = Node.GetRight()->GetPosition();
  switch (Node.GetRight()->GetSpecifier()) {
    case esVariable:
      // A class name in front of the dot gives no object to read a field from, so only functions
      // can follow it.
      if (ClassReference) throw ECompileError(ceStaticFuncExpected, RightPosition);
      Node.SetRight(CheckVariableRead(Node.TakeRight(), Wanted, Flags, ClassIndex));
      break;
    case esFunction: {
      TFunctionDeclaration* Method =
          Class->GetFunctions()->Find(static_cast<const TFunctionExpression*>(Node.GetRight())->GetName());
      if (Method == nullptr) throw ECompileError(ceMemberExpected, RightPosition);
      // Through a class name a static function can be called from anywhere its visibility allows.
      // One that is not static is accepted only if the class being compiled inherits from the
      // named class.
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

// Finds the class to create, either by name or from a class parameter, and replaces the unresolved
// constructor call with a checked one. The node itself stays in place.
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
    // The arguments are checked against the constructor of the parameter's declared class, not
    // that of its default class. A missing parameter, one of another kind and one whose class is
    // not resolved all end in the same error.
    auto* Declared = Info != nullptr ? dynamic_cast<TClassDeclaration*>(Info->GetDeclaredClass()) : nullptr;
    if (Declared == nullptr) throw ECompileError(ceInvalidParameter, CallPosition);
    ClassIndex = AddClass(Declared);
  } else {
    ClassIndex = ResolveClassIndex(static_cast<TFunctionExpression*>(Call)->GetName(), CallPosition);
  }
  TClassDeclaration* Class = FContext->GetClassList()->GetItem(ClassIndex);
  TFunctionDeclaration* Constructor = Class->GetFunctions()->GetConstructor();
  // A class without a constructor can still be created, but only with an empty argument list. Its
  // call node then carries a null function, which later users of the node have to expect.
  if (Constructor == nullptr) {
    if (Call->GetArgumentCount() != 0) throw ECompileError(ceInvalidArguments, CallPosition);
    Node.SetConstructorCall(std::make_unique<TFunctionCallExpression>(CallPosition, nullptr, ClassIndex));
  } else {
    std::unique_ptr<TExpression> Resolved =
        CheckUserCall(Node.TakeConstructorCall(), Constructor, WithoutStatement(Flags), ClassIndex);
    // CheckUserCall returns a TFunctionCallExpression through the base type, so the downcast
    // holds. Ownership passes straight from the released pointer to the new one.
    Node.SetConstructorCall(std::unique_ptr<TAbstractFunctionExpression>(
        static_cast<TAbstractFunctionExpression*>(Resolved.release())));
  }
  Node.SetReturnClass(Class);
  return Expression;
}

// Links the class names in declarations to class objects: first variables, then functions, then
// class parameters. Class parameters that already have their class are skipped.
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
    // The check runs before the class is stored, so a circular parameter raises its error while
    // still unresolved.
    CheckCircularParameters(Declared, Info->GetPosition());
    Info->SetDeclaredClass(Declared);
    // Without a default class name of its own, the parameter defaults to its declared class, which
    // needs no second circularity check.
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

// Walks from Class through the classes of its class parameters and raises an error if the compiled
// class can be reached. If A is being compiled and has a parameter of class B, and B has one of
// class A, then B is popped first, A is pushed, and popping A raises the error. A parameter of
// class A itself fails in the first round.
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
      // An unresolved parameter has no class to follow yet.
      if (Info == nullptr || Info->GetDeclaredClass() == nullptr) continue;
      Pending.push_back(Info->GetDeclaredClass());
      TClassParamReference* Default = Info->GetDefaultReference();
      // A default class can have parameters that the declared class lacks, so it is followed as
      // well when the two differ.
      if (Default != nullptr && Default->GetClass() != Info->GetDeclaredClass()) Pending.push_back(Default->GetClass());
    }
  }
}

// Warns about variables in List that were never read, telling apart those that were assigned and
// those that were not touched at all.
void TChecker::ReportUnusedVariables(TVariableList* List) {
  const bool ClassCompiled = FContext->GetClassDeclaration() != nullptr;
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TVariableStorage* Variable = List->GetVariable(I);
    if (Variable->GetRead()) continue;
    // While a class is compiled, a field that is not private may be read by other classes, so
    // silence here proves nothing. Only locals and the list's own private fields are reported.
    // Without a class, every unread variable is.
    if (Variable->GetScope() != vsLocal && ClassCompiled &&
        !(Variable->GetVisibility() == mvPrivate && !List->IsOuter(Variable)))
      continue;
    Warn(Variable->IsAssigned() ? cwVariableNeverRead : cwVariableNeverUsed, Variable->GetPosition());
  }
}
