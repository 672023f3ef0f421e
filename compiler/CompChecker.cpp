// The type half of the checker: the dispatch of one expression, the implicit
// conversions, the operators and the built-in functions.
#include "compiler/CompChecker.h"

#include "compiler/CompBuiltInFunctions.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParserListener.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::unique_ptr<TExpression> Wrap(std::unique_ptr<TExpression> Expression, TUserFunction Function,
                                  TVariableType Type) {
  // Copied out before the expression is moved into the new node, which takes over its place in the
  // source for later error messages.
  const TSourcePosition Position = Expression->GetPosition();
  auto Node = std::make_unique<TBuiltInFunctionExpression>(Position, Function, std::move(Expression));
  Node->SetReturnType(Type);
  return Node;
}

// Matches only a literal whose value is an int 0. A float literal or an expression that merely
// works out to zero does not count. The specifier test comes first because it is what makes the
// static_cast valid.
bool IsIntegerZero(const TExpression& Expression) {
  if (Expression.GetSpecifier() != esLiteral) return false;
  const auto* Literal = dynamic_cast<const TIntLiteral*>(static_cast<const TLiteralExpression&>(Expression).GetLiteral());
  return Literal != nullptr && Literal->GetValue() == 0;
}

// Bool is left out on purpose of the callers' rules: ConvertTo and the operators treat it
// separately, usually with a warning.
bool IsNumber(TVariableType Type) { return Type == tyComplex || Type == tyFloat || Type == tyInt; }

// These two flags describe the place of the node itself, so they must not reach its operands.
// Other flags, such as cfConstantOnly and cfNoParameters, stay set all the way down the tree.
TCheckFlags OperandFlags(TCheckFlags Flags) { return Flags.Exclude(cfStatement).Exclude(cfClassNameAllowed); }

// The type of a checked node; a statement without a value (REPEAT, a function
// declaration, a setting) has none, so that where a value is wanted it is a
// type error of the formula rather than an internal one.
TVariableType ValueTypeOf(const TExpression& Expression) {
  if (dynamic_cast<const TAbstractExpression*>(&Expression) != nullptr) return tyUnknown;
  if (Expression.GetSpecifier() == esKeyword && !static_cast<const TKeywordExpression&>(Expression).HasValue())
    return tyUnknown;
  return Expression.GetReturnType();
}

}  // namespace

// The class name is added only for tyClass and tyObject, and only when a class is given. A type
// with no case of its own, tyUnknown for instance, reads as "no type" in messages.
std::string GetTypeName(TVariableType Type, TClassDeclaration* Class) {
  std::string Name;
  switch (Type) {
    case tyComplex: return "complex";
    case tyFloat: return "float";
    case tyInt: return "int";
    case tyBool: return "bool";
    case tyArray: return "array";
    case tyString: return "string";
    case tyColor: return "color";
    case tyClass: Name = "class"; break;
    case tyObject: Name = "object"; break;
    default: return "no type";
  }
  if (Class != nullptr) {
    Name += ' ';
    Name += Class->GetName();
  }
  return Name;
}

TChecker::TChecker(ICompilerContext* Context) : FConstructs(std::make_unique<TConstructList>()), FContext(Context) {}

TChecker::~TChecker() = default;

// Throws on every path. ConvertTo and RealPart depend on this, as they end in a call to it without
// returning a value.
void TChecker::RaiseTypeError(const TSourcePosition& Position, const TExpression* Expression, TVariableType Type,
                              TClassDeclaration* Class) {
  const std::string Found = GetTypeName(ValueTypeOf(*Expression), Expression->GetReturnClass());
  throw ECompileError(ceTypeError, Position, Format("expected '%s', found '%s'", {GetTypeName(Type, Class), Found}));
}

// Does not stop the check. Without a listener the warning is dropped; otherwise the local
// shared_ptr keeps the listener alive during the call.
void TChecker::Warn(TCompileWarning Code, const TSourcePosition& Position) {
  std::shared_ptr<IParserListener> Listener = FContext->GetListener();
  if (Listener) Listener->ReportWarning(Code, Position, std::string());
}

// Picks the higher type in the order object, complex, float, int, bool. Types outside this order
// are not reported: int with color gives tyInt and two colors give tyBool. The caller's later
// ConvertTo to that type is what refuses the color.
TVariableType TChecker::CommonType(TVariableType A, TVariableType B) {
  if (A == tyObject || B == tyObject) return tyObject;
  if (A == tyComplex || B == tyComplex) return tyComplex;
  if (A == tyFloat || B == tyFloat) return tyFloat;
  if (A == tyInt || B == tyInt) return tyInt;
  return tyBool;
}

// ---------------------------------------------------------------------------
// Dispatch

std::unique_ptr<TExpression> TChecker::CheckExpression(std::unique_ptr<TExpression> Expression,
                                                       TVariableType Wanted, TCheckFlags Flags) {
  if (!Expression) throw EInternalCompilerError("TChecker.CheckExpression: expression expected");
  // Each branch takes over the node and hands back the one to use in its place, possibly a
  // different one, so callers must store the result. Wanted is only a hint that steers how
  // operands are computed; the returned node may have another type, and a caller that needs an
  // exact type goes through CheckAs.
  switch (Expression->GetSpecifier()) {
    case esVariable: return CheckVariableRead(std::move(Expression), Wanted, Flags, -1);
    case esParameter: return CheckParameterRead(std::move(Expression), Flags);
    case esFunction: return CheckNamedCall(std::move(Expression), Wanted, Flags);
    case esUserFunction: return CheckFunctionParameterCall(std::move(Expression), Flags);
    case esDeclaration: throw ECompileError(ceDeclarationMisplaced, Expression->GetPosition());
    case esPredefined: return CheckPredefinedRead(std::move(Expression), Flags);
    case esUnaryOperator: return CheckUnaryOperator(std::move(Expression), Wanted, Flags);
    case esBinaryOperator: return CheckBinaryOperator(std::move(Expression), Wanted, Flags);
    case esBuiltInFunction: return CheckBuiltInFunction(std::move(Expression), Wanted, Flags);
    case esKeyword: return CheckKeyword(std::move(Expression), Wanted, Flags);
    case esNew: return CheckNew(std::move(Expression), Flags);
    // Literals and the other remaining kinds need no work here and come back as they are.
    default: return Expression;
  }
}

std::unique_ptr<TExpression> TChecker::CheckAs(std::unique_ptr<TExpression> Expression, TCheckFlags Flags,
                                               TVariableType Type, TClassDeclaration* Class) {
  // The type is used twice, first as a hint and then as a demand. A power of two ints with
  // tyComplex wanted is computed in complex from the start, so ConvertTo has nothing left to do;
  // where the hint had no effect, ConvertTo adds the conversion or raises the error.
  return ConvertTo(CheckExpression(std::move(Expression), Type, Flags), Type, Class);
}

// ---------------------------------------------------------------------------
// Conversions

std::unique_ptr<TExpression> TChecker::ConvertTo(std::unique_ptr<TExpression> Expression, TVariableType Type,
                                                 TClassDeclaration* Class) {
  // Numbers are only ever widened here, from bool through int and float to complex; float to int
  // or complex to float is refused. In the switch below a return means success, and every break
  // leads to the type error at the end. The expression must already be checked, since its return
  // type is read here.
  const TVariableType Found = ValueTypeOf(*Expression);
  switch (Type) {
    case tyComplex:
    case tyFloat:
      if (Found == Type) return Expression;
      // A bool warns and then goes on to the wrapping below. Otherwise only int, or float when
      // complex is wanted, gets past the break. An int goes to complex in one step, without a
      // float node in between.
      if (Found == tyBool) Warn(cwBoolConversion, Expression->GetPosition());
      else if (!(Found == tyInt || (Type == tyComplex && Found == tyFloat))) break;
      return Wrap(std::move(Expression), Type == tyComplex ? fnToComplex : fnToFloat, Type);
    case tyInt:
      if (Found == tyInt) return Expression;
      if (Found != tyBool) break;
      Warn(cwBoolConversion, Expression->GetPosition());
      return Wrap(std::move(Expression), fnToInt, tyInt);
    case tyBool:
      if (Found == tyBool) return Expression;
      // Testing an object against null is taken as normal and gives no warning, unlike the numbers
      // below.
      if (Found == tyObject) return CompareWithZero(std::move(Expression));
      if (!IsNumber(Found)) break;
      Warn(cwConvertToBool, Expression->GetPosition());
      // CompareWithZero has no complex case and would compare with a null literal, so the value
      // must be made a float first. Only the real part counts: 0 + 2i becomes false.
      if (Found == tyComplex) Expression = RealPart(std::move(Expression));
      return CompareWithZero(std::move(Expression));
    case tyArray:
    case tyColor:
      if (Found == Type) return Expression;
      break;
    case tyObject: {
      // Tested before the type, because a literal 0 is an int and would be refused below. It
      // becomes a null literal whatever class is wanted.
      if (IsIntegerZero(*Expression))
        return std::make_unique<TLiteralExpression>(Expression->GetPosition(), std::make_unique<TNullLiteral>());
      if (Found != tyObject) break;
      // With no class asked for, any object will do. When one is asked for, an object of unknown
      // class is refused as well as one of an unrelated class.
      if (Class == nullptr) return Expression;
      TClassDeclaration* Own = Expression->GetReturnClass();
      if (Own != nullptr && Own->InheritsFrom(Class)) return Expression;
      break;
    }
    // Target types without a rule of their own leave the expression unchanged.
    default: return Expression;
  }
  RaiseTypeError(Expression->GetPosition(), Expression.get(), Type, Class);
}

// Float, int and object values only.
std::unique_ptr<TExpression> TChecker::CompareWithZero(std::unique_ptr<TExpression> Expression) {
  const TSourcePosition Position = Expression->GetPosition();
  std::unique_ptr<TLiteral> Zero;
  // The zero gets the type of the operand because this node is built already typed and does not
  // pass through ApplyBinaryRule. The default branch is meant for objects, so callers must convert
  // complex values beforehand.
  switch (Expression->GetReturnType()) {
    case tyFloat: Zero = std::make_unique<TFloatLiteral>(); break;
    case tyInt: Zero = std::make_unique<TIntLiteral>(0); break;
    default: Zero = std::make_unique<TNullLiteral>(); break;
  }
  auto Node = std::make_unique<TBinaryOperatorExpression>(
      Position, boBoolNotEqual, std::move(Expression), std::make_unique<TLiteralExpression>(Position, std::move(Zero)));
  Node->SetReturnType(tyBool);
  return Node;
}

std::unique_ptr<TExpression> TChecker::RealPart(std::unique_ptr<TExpression> Expression) {
  switch (Expression->GetReturnType()) {
    case tyFloat: return Expression;
    case tyComplex: return Wrap(std::move(Expression), fnReal, tyFloat);
    // A bool takes the same route as an int, with a warning on top.
    case tyBool: Warn(cwBoolConversion, Expression->GetPosition()); [[fallthrough]];
    case tyInt: return Wrap(std::move(Expression), fnToFloat, tyFloat);
    default: RaiseTypeError(Expression->GetPosition(), Expression.get(), tyFloat, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Operators

std::unique_ptr<TExpression> TChecker::CheckBinaryOperator(std::unique_ptr<TExpression> Expression,
                                                           TVariableType Wanted, TCheckFlags Flags) {
  auto& Node = static_cast<TBinaryOperatorExpression&>(*Expression);
  // Both operands get the caller's hint unless the operator sets its own below. The hints do not
  // restrict the operand types; ApplyBinaryRule decides what is accepted.
  TVariableType LeftWanted = Wanted;
  TVariableType RightWanted = Wanted;
  switch (Node.GetOperator()) {
    // Assignment and member access get the whole node with its operands still unchecked and with
    // the original flags, so these two cases must return before OperandFlags is applied.
    case boAssign: return CheckAssignment(std::move(Expression), Flags);
    case boMember: return CheckMember(std::move(Expression), Wanted, Flags);
    case boNone:
    case boUnaryOperator: Node.SetReturnType(tyUnknown); return Expression;
    case boDivide:
      // A division that is neither complex nor color is carried out in float even where an int is
      // wanted. A wanted color is passed on so that the left operand can be one.
      if (Wanted != tyComplex && Wanted != tyColor) LeftWanted = RightWanted = tyFloat;
      break;
    case boPower: LeftWanted = RightWanted = Wanted == tyComplex ? tyComplex : tyFloat; break;
    case boModulus:
    case boBoolLess:
    case boBoolLessEqual:
    case boBoolMore:
    case boBoolMoreEqual: LeftWanted = RightWanted = tyFloat; break;
    case boBoolEqual:
    case boBoolNotEqual:
      // A missing left operand is only reported further down, so it has to be tested here. The
      // node is passed without a move because a null result means that the ordinary comparison
      // goes on with it.
      if (Node.GetLeft() != nullptr && Node.GetLeft()->GetSpecifier() == esParameter) {
        std::unique_ptr<TExpression> Done = CheckParameterComparison(Expression, Flags);
        if (Done) return Done;
      }
      LeftWanted = RightWanted = tyComplex;
      break;
    case boBoolAnd:
    case boBoolOr: LeftWanted = RightWanted = tyBool; break;
    // The right operand keeps the caller's hint because its value is the value of the whole
    // sequence.
    case boSequence: LeftWanted = tyComplex; break;
    default: break;
  }
  if (Node.GetLeft() == nullptr || Node.GetRight() == nullptr) throw ECompileError(ceExprExpected, Node.GetPosition());
  Flags = OperandFlags(Flags);
  Node.SetLeft(CheckExpression(Node.TakeLeft(), LeftWanted, Flags));
  Node.SetRight(CheckExpression(Node.TakeRight(), RightWanted, Flags));
  ApplyBinaryRule(Node, Wanted);
  return Expression;
}

// Kept apart from CheckBinaryOperator so that the frame that recursion
// stacks up once per tree level stays small.
__attribute__((noinline)) void TChecker::ApplyBinaryRule(TBinaryOperatorExpression& Node, TVariableType Wanted) {
  const TBinaryOperator Operator = Node.GetOperator();
  // Both types are read before any conversion and are not updated by Convert, so the rules below
  // always see what the operands were at first.
  const TVariableType Left = Node.GetLeft()->GetReturnType();
  const TVariableType Right = Node.GetRight()->GetReturnType();
  TVariableType Type = CommonType(Left, Right);
  // Converting to the type an operand already has returns it untouched, so this adds nodes only
  // where needed. It is also the place where operands unfit for the operator raise their type
  // error.
  auto Convert = [&](TVariableType LeftType, TVariableType RightType) {
    Node.SetLeft(ConvertTo(Node.TakeLeft(), LeftType));
    Node.SetRight(ConvertTo(Node.TakeRight(), RightType));
  };
  switch (Operator) {
    case boAdd:
    case boSubtract:
    case boMultiply:
    case boDivide:
      // Only a color on the left selects color arithmetic: color + color and color * 2.0 pass,
      // while 2.0 * color gets the common type tyFloat and fails when the color is converted.
      if (Left == tyColor) {
        Node.SetRight(ConvertTo(Node.TakeRight(), Operator == boAdd || Operator == boSubtract ? tyColor : tyFloat));
        Type = tyColor;
        break;
      }
      // Two ints divide as floats, so 1 / 2 has both operands wrapped in fnToFloat and the node is
      // tyFloat.
      if (Operator == boDivide && Type != tyComplex) Type = tyFloat;
      if (Type == tyComplex) {
        // Complex arithmetic keeps a real operand real; only the dividend of
        // a division is widened.
        Node.SetLeft(ConvertTo(Node.TakeLeft(), Operator == boDivide || Left == tyComplex ? tyComplex : tyFloat));
        // Here 3 * z with a complex z turns the 3 into a float, and so does z / 3, while in 3 / z
        // the 3 has already been widened to complex.
        if (Right != tyComplex) Node.SetRight(ConvertTo(Node.TakeRight(), tyFloat));
      } else if (Type == tyFloat) {
        Convert(tyFloat, tyFloat);
      } else {
        // Two bools also end up here and are computed as ints, with a warning for each. Objects,
        // strings and values without a type fail in the conversion.
        Type = tyInt;
        Convert(tyInt, tyInt);
      }
      break;
    case boPower:
      // A power is never an int: 2 to the power 3 with int operands is computed in float, or in
      // complex when the caller wants complex.
      if (Wanted == tyComplex) Type = tyComplex;
      if (Type != tyComplex) Type = tyFloat;
      Convert(Type, Type);
      break;
    case boModulus:
      // A complex operand selects tyFloat here and is then refused by Convert, as complex does not
      // convert to float.
      Type = Type == tyComplex || Type == tyFloat ? tyFloat : tyInt;
      Convert(Type, Type);
      break;
    case boBoolEqual:
    case boBoolNotEqual:
      if (!(IsNumber(Type) || Type == tyBool || Type == tyObject)) throw ECompileError(ceTypeError, Node.GetPosition());
      // Comparing an object with the literal 0 works because the common type is tyObject and
      // ConvertTo turns the 0 into null. No class is passed, so objects of unrelated classes may
      // be compared.
      Convert(Type, Type);
      Type = tyBool;
      break;
    case boBoolLess:
    case boBoolLessEqual:
    case boBoolMore:
    case boBoolMoreEqual:
      // Two bools have no order and are refused here, but a bool against an int passes and is
      // widened with a warning.
      if (!IsNumber(Type)) throw ECompileError(ceTypeError, Node.GetPosition());
      // Only the real parts are compared, after one warning for the operator: 1 + 5i < 2 is
      // decided as 1 < 2. RealPart also turns a real operand into a float, so both sides end up
      // with the same type.
      if (Type == tyComplex) {
        Warn(cwComplexCompare, Node.GetPosition());
        Node.SetLeft(RealPart(Node.TakeLeft()));
        Node.SetRight(RealPart(Node.TakeRight()));
      } else {
        Convert(Type, Type);
      }
      Type = tyBool;
      break;
    case boBoolAnd:
    case boBoolOr:
      // A number or object operand becomes a comparison with zero or null on the way to bool.
      Convert(tyBool, tyBool);
      Type = tyBool;
      break;
    case boSequence:
      Type = Right;
      // The class travels with the type; without it an object coming out of a sequence would fail
      // ConvertTo wherever a certain class is wanted.
      Node.SetReturnClass(Node.GetRight()->GetReturnClass());
      break;
    default: Type = tyUnknown; break;
  }
  Node.SetReturnType(Type);
}

std::unique_ptr<TExpression> TChecker::CheckUnaryOperator(std::unique_ptr<TExpression> Expression,
                                                          TVariableType Wanted, TCheckFlags Flags) {
  auto& Node = static_cast<TUnaryOperatorExpression&>(*Expression);
  if (Node.GetOperand() == nullptr) throw ECompileError(ceExprExpected, Node.GetPosition());
  Flags = OperandFlags(Flags);
  switch (Node.GetOperator()) {
    case uoSqrMod:
      // The operand is always made complex and the result is a float, whatever the caller wants.
      Node.SetOperand(CheckAs(Node.TakeOperand(), Flags, tyComplex));
      Node.SetReturnType(tyFloat);
      break;
    case uoBoolNot:
      Node.SetOperand(CheckAs(Node.TakeOperand(), Flags, tyBool));
      Node.SetReturnType(tyBool);
      break;
    default: {
      // uoNone never comes from the parser; it takes its operand's type so
      // that the node is typed like every other.
      Node.SetOperand(CheckExpression(Node.TakeOperand(), Wanted, Flags));
      const TVariableType Type = Node.GetOperand()->GetReturnType();
      // Negation does not widen a bool, so a negated bool is a type error. The error points at the
      // operand rather than at the operator.
      if (Node.GetOperator() == uoNegate && !IsNumber(Type))
        throw ECompileError(ceTypeError, Node.GetOperand()->GetPosition());
      Node.SetReturnType(Type);
      break;
    }
  }
  return Expression;
}

// ---------------------------------------------------------------------------
// Built-in functions

void TChecker::CheckArgument(TCompoundExpression& Node, int32_t Index, TVariableType Wanted, TCheckFlags Flags) {
  // The argument leaves its slot while it is checked, and the replacement must be put back. An
  // empty slot has no position of its own, so the error uses that of the call. The result may
  // still have another type than Wanted.
  std::unique_ptr<TExpression> Argument = Node.TakeArgument(Index);
  if (!Argument) throw ECompileError(ceExprExpected, Node.GetPosition());
  Node.SetArgument(Index, CheckExpression(std::move(Argument), Wanted, Flags));
}

void TChecker::CheckArgumentAs(TCompoundExpression& Node, int32_t Index, TCheckFlags Flags, TVariableType Type,
                               TClassDeclaration* Class) {
  CheckArgument(Node, Index, Type, Flags);
  ConvertArgument(Node, Index, Type, Class);
}

// The argument must have been checked before, because ConvertTo goes by its return type.
void TChecker::ConvertArgument(TCompoundExpression& Node, int32_t Index, TVariableType Type,
                               TClassDeclaration* Class) {
  Node.SetArgument(Index, ConvertTo(Node.TakeArgument(Index), Type, Class));
}

std::unique_ptr<TExpression> TChecker::CheckBuiltInFunction(std::unique_ptr<TExpression> Expression,
                                                            TVariableType Wanted, TCheckFlags Flags) {
  auto& Node = static_cast<TBuiltInFunctionExpression&>(*Expression);
  Flags = OperandFlags(Flags);
  const TUserFunction Function = Node.GetFunction();
  const int32_t Count = Node.GetArgumentCount();
  // The hint for functions that work in float or complex: float unless the caller wants complex.
  const TVariableType Real = Wanted == tyComplex ? tyComplex : tyFloat;
  // Reads the argument as it stands now, so after ConvertArgument it gives the converted type. The
  // cases below depend on this when they set Result.
  auto ArgumentType = [&](int32_t Index) { return Node.GetArgument(Index)->GetReturnType(); };
  auto RefuseConstant = [&] {
    if (Flags.Contains(cfConstantOnly)) throw ECompileError(ceConstantExpected, Node.GetPosition());
  };
  const TBuiltInFunction& BuiltIn = GetBuiltInFunction(Function);
  // A negative count in the table means that any number of arguments is accepted. The test has to
  // come before the switch, whose cases address arguments by fixed index.
  if (BuiltIn.Check == bcRefused || (BuiltIn.Arguments >= 0 && Count != BuiltIn.Arguments))
    throw ECompileError(ceInvalidArguments, Node.GetPosition());
  if (BuiltIn.NotConstant) RefuseConstant();
  TVariableType Result = tyUnknown;
  switch (BuiltIn.Check) {
    case bcReal:
      CheckArgument(Node, 0, Real, Flags);
      // A complex argument stays complex and anything else must become a float, so the result
      // follows the argument and not the caller: an int argument gives a float even where complex
      // is wanted.
      if (ArgumentType(0) != tyComplex) ConvertArgument(Node, 0, tyFloat);
      Result = ArgumentType(0);
      break;
    case bcRealOrComplex:
      CheckArgument(Node, 0, Real, Flags);
      // Unlike bcReal, a wanted complex is enforced here: a float argument is widened and the
      // result is complex.
      if (Real == tyComplex) ConvertArgument(Node, 0, tyComplex);
      else if (ArgumentType(0) != tyComplex) ConvertArgument(Node, 0, tyFloat);
      Result = ArgumentType(0);
      break;
    case bcComplex:
      CheckArgumentAs(Node, 0, Flags, tyComplex);
      Result = tyComplex;
      break;
    case bcComplexToFloat:
      CheckArgumentAs(Node, 0, Flags, tyComplex);
      Result = tyFloat;
      break;
    case bcNumber:
      CheckArgument(Node, 0, Wanted == tyComplex || Wanted == tyFloat ? Wanted : tyInt, Flags);
      // Ints, floats and complex values keep their type; a bool becomes an int with a warning.
      if (ArgumentType(0) != tyComplex && ArgumentType(0) != tyFloat) ConvertArgument(Node, 0, tyInt);
      Result = ArgumentType(0);
      break;
    case bcAny:
      CheckArgument(Node, 0, Wanted, Flags);
      Result = ArgumentType(0);
      break;
    case bcRounding:
      CheckArgument(Node, 0, Real, Flags);
      // A complex argument gives a complex result. Any other is converted to float first, even an
      // int, and the result is an int.
      if (ArgumentType(0) == tyComplex) {
        Result = tyComplex;
      } else {
        ConvertArgument(Node, 0, tyFloat);
        Result = tyInt;
      }
      break;
    case bcInt:
      CheckArgumentAs(Node, 0, Flags, tyInt);
      Result = tyInt;
      break;
    case bcColorToFloat:
      CheckArgumentAs(Node, 0, Flags, tyColor);
      Result = tyFloat;
      break;
    case bcFloatToColor:
      CheckArgumentAs(Node, 0, Flags, tyFloat);
      Result = tyColor;
      break;
    case bcArrayLength:
      CheckArgument(Node, 0, Wanted, Flags);
      // The argument must be checked first, since the hint alone does not guarantee an array.
      ExpectDynamicArray(Node.GetArgument(0));
      Result = tyInt;
      break;
    case bcFloatToBool:
      CheckArgumentAs(Node, 0, Flags, tyFloat);
      Result = tyBool;
      break;
    case bcColors:
      // Runs over the arguments actually given, so a table entry that leaves the number open is
      // covered too.
      for (int32_t I = 0; I < Count; ++I) CheckArgumentAs(Node, I, Flags, tyColor);
      Result = tyColor;
      break;
    case bcArrayAndLength:
      CheckArgument(Node, 0, Wanted, Flags);
      ExpectDynamicArray(Node.GetArgument(0));
      // Result is left at tyUnknown, so the call has no value and is refused where a number is
      // wanted.
      CheckArgumentAs(Node, 1, Flags, tyInt);
      break;
    case bcFloats:
      for (int32_t I = 0; I < Count; ++I) CheckArgumentAs(Node, I, Flags, tyFloat);
      Result = tyColor;
      break;
    case bcBlend:
      CheckArgumentAs(Node, 0, Flags, tyColor);
      CheckArgumentAs(Node, 1, Flags, tyColor);
      CheckArgumentAs(Node, 2, Flags, tyFloat);
      Result = tyColor;
      break;
    case bcSelect:
      CheckArgumentAs(Node, 0, Flags, tyBool);
      // The second argument settles the type and the third has to convert to it, never the other
      // way round: a float followed by an int passes, an int followed by a float is a type error.
      // For objects, the third must also fit the class of the second, if that is known.
      CheckArgument(Node, 1, Wanted, Flags);
      CheckArgument(Node, 2, Wanted, Flags);
      // The node cannot carry a class: a selection of objects is an object
      // of no known class.
      ConvertArgument(Node, 2, ArgumentType(1), Node.GetArgument(1)->GetReturnClass());
      Result = ArgumentType(1);
      break;
    case bcPrint:
      for (int32_t I = 0; I < Count; ++I) {
        // Arguments are printed with their own types, so nothing is converted here. Arrays,
        // classes and calls without a value fail the test below.
        CheckArgument(Node, I, tyComplex, Flags);
        const TVariableType Type = ArgumentType(I);
        if (!(IsNumber(Type) || Type == tyBool || Type == tyString || Type == tyColor || Type == tyObject))
          throw ECompileError(ceTypeError, Node.GetArgument(I)->GetPosition());
      }
      break;
    case bcRefused:
      break;
  }
  Node.SetReturnType(Result);
  return Expression;
}

std::unique_ptr<TExpression> TChecker::CheckFunctionParameterCall(std::unique_ptr<TExpression> Expression,
                                                                  TCheckFlags Flags) {
  auto& Node = static_cast<TUserFunctionExpression&>(*Expression);
  // Refused before the lookup, so a place that forbids parameters reports that error whatever the
  // name refers to.
  if (Flags.Contains(cfNoParameters)) throw ECompileError(ceParameterNotAllowed, Node.GetPosition());
  Flags = OperandFlags(Flags);
  const TVariableType Kind = LookupParameter(Node);
  // A tyFunction parameter takes one complex argument and returns complex; any other kind takes
  // two colors and returns a color. The count is compared before the loop, which would otherwise
  // address arguments that are not there.
  const int32_t Wanted = Kind == tyFunction ? 1 : 2;
  if (Node.GetArgumentCount() != Wanted) throw ECompileError(ceInvalidArguments, Node.GetPosition());
  const TVariableType Type = Kind == tyFunction ? tyComplex : tyColor;
  for (int32_t I = 0; I < Wanted; ++I) CheckArgumentAs(Node, I, Flags, Type);
  Node.SetReturnType(Type);
  return Expression;
}
