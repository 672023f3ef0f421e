// Expressions inside statements: the order of operands, folding through the
// constant evaluator, the arithmetic patterns replaced by cheaper functions,
// conditions with short-circuit jumps, built-in functions, predefined symbols
// and parameters.

#include <cstddef>

#include "compiler/CompBuiltInFunctions.h"
#include "compiler/CompByteCode.h"
#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompCodeClassesFormulaConstants.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompStorage.h"
#include "general/GenValues.h"
#include "general/HugeMath.h"
#include "platform/rtl/SysUtils.h"

namespace {

// For operands of logical operators and of a selection; anything but a boolean there means the
// tree was typed wrongly, which is an internal error.
const TBoolConstant& AsBool(const TConstant& Constant) {
  const auto* Bool = dynamic_cast<const TBoolConstant*>(&Constant);
  if (Bool == nullptr) throw EInternalCompilerError("A logical operand folded to a value that is no boolean");
  return *Bool;
}

// The constant values that multiplication, division and power treat
// specially, in the order they are tried.
enum TSpecialValue : uint8_t { svNone, svZero, svOne, svMinusOne, svI, svMinusI, svTwo, svThree, svFour };

struct TSpecialPair {
  TSpecialValue Value;
  int32_t Re;
  int32_t Im;
};

constexpr TSpecialPair SpecialPairs[] = {{svZero, 0, 0},  {svOne, 1, 0}, {svMinusOne, -1, 0},
                                         {svI, 0, 1},     {svMinusI, 0, -1}, {svTwo, 2, 0},
                                         {svThree, 3, 0}, {svFour, 4, 0}};

// The finite test comes first, so an infinity or a value that is no number matches no entry of the
// table.
bool HugeIs(const THugeFloatBase& Value, int32_t N) { return Value.IsFinite() && Value.CompareInt(N) == 0; }

// Reads the constant as a real and an imaginary part, whatever its precision, and looks the pair
// up. The comparison is exact: 2, 2.0 and the complex (2, 0) all give svTwo, while 2.0001 gives
// svNone. So do nullptr and constants of other kinds, such as booleans and colors.
TSpecialValue SpecialValueOf(const TConstant* Constant) {
  if (Constant == nullptr) return svNone;
  long double Re = 0;
  long double Im = 0;
  const THugeFloatBase* HugeRe = nullptr;
  const THugeFloatBase* HugeIm = nullptr;
  if (const auto* Int = dynamic_cast<const TIntConstant*>(Constant)) {
    Re = Int->GetIntValue();
  } else if (const auto* D = dynamic_cast<const TDoubleFloatConstant*>(Constant)) {
    Re = D->GetDoubleValue();
  } else if (const auto* E = dynamic_cast<const TExtendedFloatConstant*>(Constant)) {
    Re = E->GetExtendedValue();
  } else if (const auto* H = dynamic_cast<const THugeFloatConstant*>(Constant)) {
    HugeRe = H->GetHugeValue();
  } else if (const auto* DC = dynamic_cast<const TDoubleComplexConstant*>(Constant)) {
    Re = DC->GetDoubleRe();
    Im = DC->GetDoubleIm();
  } else if (const auto* EC = dynamic_cast<const TExtendedComplexConstant*>(Constant)) {
    Re = EC->GetExtendedRe();
    Im = EC->GetExtendedIm();
  } else if (const auto* HC = dynamic_cast<const THugeComplexConstant*>(Constant)) {
    HugeRe = HC->GetHugeComplexValue()->GetRe();
    HugeIm = HC->GetHugeComplexValue()->GetIm();
  } else {
    return svNone;
  }
  for (const TSpecialPair& Pair : SpecialPairs) {
    const bool ReMatches = HugeRe != nullptr ? HugeIs(*HugeRe, Pair.Re) : Re == Pair.Re;
    // An arbitrary-precision float has no imaginary part, so it can match only entries whose Im is
    // 0. The other real kinds reach the same result through Im, which is still 0.
    const bool ImMatches = HugeIm != nullptr ? HugeIs(*HugeIm, Pair.Im) : (HugeRe != nullptr ? Pair.Im == 0 : Im == Pair.Im);
    if (ReMatches && ImMatches) return Pair.Value;
  }
  return svNone;
}

// Sets the condition labels and puts the caller's back when it ends.
class TLabelScope {
public:
  // Holds references to the generator's members, so the new labels apply to everything generated
  // during the scope, and the old ones return even when an exception leaves it.
  TLabelScope(int32_t& TrueLabel, int32_t& FalseLabel, int32_t NewTrue, int32_t NewFalse)
      : FTrue(TrueLabel), FFalse(FalseLabel), FSavedTrue(TrueLabel), FSavedFalse(FalseLabel) {
    FTrue = NewTrue;
    FFalse = NewFalse;
  }
  ~TLabelScope() {
    FTrue = FSavedTrue;
    FFalse = FSavedFalse;
  }
  TLabelScope(const TLabelScope&) = delete;
  TLabelScope& operator=(const TLabelScope&) = delete;

private:
  int32_t& FTrue;
  int32_t& FFalse;
  int32_t FSavedTrue;
  int32_t FSavedFalse;
};

// These operators pass the labels on to an operand or jump to them. Any other operator must hide
// them: in (a && b) == c the value of c is already on the stack when a is tested, and a jump out
// of the condition would leave it there.
bool KeepsLabels(const TExpression& Expression) {
  if (Expression.GetSpecifier() == esBinaryOperator) {
    const TBinaryOperator Operator = static_cast<const TBinaryOperatorExpression&>(Expression).GetOperator();
    return Operator == boBoolAnd || Operator == boBoolOr || Operator == boSequence;
  }
  return Expression.GetSpecifier() == esUnaryOperator &&
         static_cast<const TUnaryOperatorExpression&>(Expression).GetOperator() == uoBoolNot;
}

// Whether a statement of this expression leaves a value to remove.
bool LeavesValue(const TExpression& Expression) {
  // Decides whether GenerateExpression adds a remove after a statement. Among the keywords only
  // this pushes something; a call without result, such as print, has the return type tyUnknown and
  // leaves nothing.
  switch (Expression.GetSpecifier()) {
    case esDirective:
    case esDeclaration:
    case esArrayInit:
    case esSetting:
    case esFunctionDecl:
    case esSection:
      return false;
    case esKeyword:
      return static_cast<const TKeywordExpression&>(Expression).GetKeyword() == kwThis;
    default:
      return Expression.GetReturnType() != tyUnknown;
  }
}

}  // namespace

// One binary operator whose operands are not both folded: emits the operator
// on the generated operands, or the cheaper code of a special constant.
class TBinOpGenerator {
public:
  // Start is the cursor before either operand was generated. A constant right operand is inserted
  // there, and Replace cuts the list back to it. Left and Right are empty where the operand
  // emitted code.
  TBinOpGenerator(TByteCodeGenerator& Generator, TBinaryOperatorExpression& Expression, int32_t Start,
                  std::unique_ptr<TConstant> Left, std::unique_ptr<TConstant> Right)
      : FStart(Start),
        FExpression(Expression),
        FGenerator(Generator),
        FLeft(std::move(Left)),
        FRight(std::move(Right)) {}

  void Generate();

private:
  TByteCodeList& List() const { return *FGenerator.FByteCode; }
  TVariableType ResultType() const { return FExpression.GetReturnType(); }
  TVariableType LeftType() const { return FExpression.GetLeft()->GetReturnType(); }
  TVariableType RightType() const { return FExpression.GetRight()->GetReturnType(); }
  void General();
  // Removes everything emitted for the operator and pushes Value instead.
  void Replace(long double Value);
  // A float operand of a complex expression becomes complex; answers the
  // operand's type after that.
  TVariableType ConvertOperand(TVariableType OperandType);
  bool Multiply();
  bool Divide();
  bool Power();

  int32_t FStart;
  bool FConverted = false;
  TBinaryOperatorExpression& FExpression;
  TByteCodeGenerator& FGenerator;
  std::unique_ptr<TConstant> FLeft;
  std::unique_ptr<TConstant> FRight;
};

void TBinOpGenerator::Generate() {
  // Without both constants only one of them can have folded: the other
  // operand's code is in the list.
  if (FLeft == nullptr || FRight == nullptr) {
    // Operators with a color result skip the shortcuts, which rest on real and complex arithmetic.
    // With both operands folded, which happens here only without an evaluator, the general form is
    // used as well.
    if (ResultType() != tyColor) switch (FExpression.GetOperator()) {
        case boMultiply:
          if (Multiply()) return;
          break;
        case boDivide:
          if (Divide()) return;
          break;
        case boPower:
          if (Power()) return;
          break;
        default:
          break;
      }
  }
  General();
}

// The operator expects the right operand below the left one. For x - 2 the code of x already
// starts at FStart, so 2 is inserted in front of it; for 2 - x the code of x lies below and 2 is
// simply pushed on top.
void TBinOpGenerator::General() {
  if (FRight) FGenerator.EmitConstantAt(FStart, *FRight);
  if (FLeft) FGenerator.EmitConstant(*FLeft);
  List().EmitBinaryOperator(FExpression.GetOperator(), LeftType(), RightType(), ResultType());
}

void TBinOpGenerator::Replace(long double Value) {
  // The code of the other operand goes as well, so x * 0 becomes a plain 0 and x is not computed.
  List().Truncate(FStart);
  FGenerator.EmitConstant(CreateConstant(ResultType(), FGenerator.Configuration(), Value));
}

// Needed where a shortcut replaces the operator: without the operator nothing else would turn the
// float left on the stack into the complex value that the expression promises. Other operand types
// pass unchanged.
TVariableType TBinOpGenerator::ConvertOperand(TVariableType OperandType) {
  if (OperandType != tyFloat || ResultType() != tyComplex) return OperandType;
  List().EmitFunction(fnToComplex, 1, tyFloat, tyComplex);
  FConverted = true;
  return tyComplex;
}

// The product does not depend on the order, so the constant may stand on either side; Other is the
// type of the operand whose code is in the list. Values without a case here, such as 3 and 4, go
// to the general operator.
bool TBinOpGenerator::Multiply() {
  const bool FromLeft = FLeft != nullptr;
  const TVariableType Other = FromLeft ? RightType() : LeftType();
  switch (SpecialValueOf(FromLeft ? FLeft.get() : FRight.get())) {
    case svZero:
      Replace(0);
      return true;
    case svOne:
      // x * 1 is x itself, so nothing is emitted unless x is a float in a complex expression,
      // which still has to be widened.
      ConvertOperand(Other);
      return true;
    case svMinusOne:
      List().EmitUnaryOperator(uoNegate, ConvertOperand(Other), ResultType());
      return true;
    case svI:
      // Here the operand keeps its own type, a float included; the function is given that type and
      // the result type and makes the step to complex itself.
      List().EmitFunction(fnMul_i, 1, Other, ResultType());
      return true;
    case svMinusI:
      List().EmitFunction(fnMul_mi, 1, Other, ResultType());
      return true;
    case svTwo:
      List().EmitFunction(fnMul2, 1, ConvertOperand(Other), ResultType());
      return true;
    default:
      return false;
  }
}

bool TBinOpGenerator::Divide() {
  // With a constant dividend only 0, 1 and -1 have a shorter form: 0 / x is 0, 1 / x is the
  // reciprocal of x, and -1 / x is that reciprocal negated. Something like 5 / x stays a division.
  if (FLeft) {
    switch (SpecialValueOf(FLeft.get())) {
      case svZero:
        Replace(0);
        return true;
      case svOne:
      case svMinusOne: {
        const bool Negate = SpecialValueOf(FLeft.get()) == svMinusOne;
        TVariableType Operand = RightType();
        // The dividend may be the complex (1, 0) while x is a float. The quotient is then complex,
        // so x is widened before the reciprocal is taken.
        if (Operand == tyFloat && LeftType() == tyComplex) Operand = ConvertOperand(Operand);
        List().EmitFunction(fnRecip, 1, Operand, ResultType());
        if (Negate) List().EmitUnaryOperator(uoNegate, ResultType(), ResultType());
        return true;
      }
      default:
        return false;
    }
  }
  // Division by a constant is always a multiplication by its reciprocal;
  // any other division stays one.
  if (!FRight || !FGenerator.FEvaluator) return false;
  std::vector<std::unique_ptr<TConstant>> Arguments;
  // x / 4 turns into x * 0.25 this way. FRight is empty from here on, so this path has to finish
  // the operator itself and may not fall back to General.
  Arguments.push_back(std::move(FRight));
  std::unique_ptr<TConstant> Reciprocal = FGenerator.FEvaluator->EvaluateFunction(fnRecip, Arguments, RightType());
  FGenerator.EmitConstant(*Reciprocal);
  List().EmitBinaryOperator(boMultiply, LeftType(), RightType(), ResultType());
  return true;
}

// Only a constant exponent is looked at; 2 ^ x keeps the general operator.
bool TBinOpGenerator::Power() {
  if (!FRight) return false;
  TUserFunction Function;
  switch (SpecialValueOf(FRight.get())) {
    case svZero:
      // x ^ 0 gives 1 whatever x is, 0 included, and the code of x is dropped.
      Replace(1);
      return true;
    case svOne:
      return true;
    case svMinusOne:
      Function = fnRecip;
      break;
    case svTwo:
      Function = fnSqr;
      break;
    case svThree:
      Function = fnPow3;
      break;
    case svFour:
      Function = fnPow4;
      break;
    default:
      return false;
  }
  // The base is already the only operand in the list, since nothing was emitted for the folded
  // exponent. One function with one argument therefore completes the power: x ^ 3 becomes fnPow3
  // on x.
  List().EmitFunction(Function, 1, LeftType(), ResultType());
  return true;
}

// ---------------------------------------------------------------------------

void TByteCodeGenerator::EmitConstant(const TConstant& Constant) {
  // Booleans, integers and null are carried by the push instruction itself. Everything else, such
  // as floats, complex values and colors, is placed through the constant allocator, and the code
  // reads it from that global location.
  if (const auto* Bool = dynamic_cast<const TBoolConstant*>(&Constant)) {
    FByteCode->EmitPushBool(Bool->GetBoolValue());
  } else if (const auto* Int = dynamic_cast<const TIntConstant*>(&Constant)) {
    FByteCode->EmitPushInt(Int->GetIntValue(), tyInt);
  } else if (dynamic_cast<const TNullConstant*>(&Constant) != nullptr) {
    FByteCode->EmitPushNull();
  } else {
    FByteCode->EmitPush(Constant.GetConstantType(),
                        MakeGlobalLocation(FContext->GetConstantAllocator()->Allocate(Constant)));
  }
}

void TByteCodeGenerator::EmitConstant(std::unique_ptr<TConstant> Constant) {
  if (Constant) EmitConstant(*Constant);
}

void TByteCodeGenerator::EmitConstantAt(int32_t Position, const TConstant& Constant) {
  // The cursor is put back relative to what was inserted, not to a fixed count. With the cursor at
  // 7 and one instruction inserted at 3, the code behind moves up by one and the cursor ends at 8;
  // restoring 7 would put the next instruction before the last one.
  const int32_t Behind = FByteCode->GetCursor();
  FByteCode->SetCursor(Position);
  EmitConstant(Constant);
  const int32_t Inserted = FByteCode->GetCursor() - Position;
  FByteCode->SetCursor(Behind + Inserted);
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateExpression(TExpression* Expression, TExpressionUsage Usage) {
  // An assignment is handed the usage directly, because as a statement it need not keep the stored
  // value; the removal further down does not apply to it.
  if (Expression->GetSpecifier() == esBinaryOperator &&
      static_cast<TBinaryOperatorExpression*>(Expression)->GetOperator() == boAssign)
    return GenerateAssign(*static_cast<TBinaryOperatorExpression*>(Expression), Usage);
  // Only the logical operators see the labels of an enclosing condition;
  // every other expression computes its value in full.
  std::unique_ptr<TConstant> Value;
  if (Usage == euSubExpression && KeepsLabels(*Expression)) {
    Value = GenerateValue(Expression);
  } else {
    // With the labels cleared, a logical operator deeper in the expression makes its own labels
    // and leaves a full boolean. The same holds for an expression used as a statement.
    TLabelScope Scope(FTrueLabel, FFalseLabel, NoLabel, NoLabel);
    Value = GenerateValue(Expression);
  }
  if (Usage == euSubExpression) return Value;
  // A statement that folded emitted no value, so there is nothing to remove; its constant is
  // simply freed.
  if (!Value && LeavesValue(*Expression)) FByteCode->EmitRemove(Expression->GetReturnType());
  return nullptr;
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateCondition(TExpression* Expression, int32_t TrueLabel,
                                                                 int32_t FalseLabel) {
  // The labels only permit early jumps. The caller still has to emit the conditional jump on the
  // value left on the stack, or deal with the folded constant.
  TLabelScope Scope(FTrueLabel, FFalseLabel, TrueLabel, FalseLabel);
  return GenerateExpression(Expression, euSubExpression);
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateValue(TExpression* Expression) {
  switch (Expression->GetSpecifier()) {
    case esLiteral:
      return static_cast<TLiteralExpression*>(Expression)->GetLiteral()->CreateConstant(Configuration());
    case esParameter: {
      auto* Parameter = static_cast<TParameterExpression*>(Expression);
      return GenerateParameter(Parameter->GetName(), Parameter->GetReturnType());
    }
    case esUserFunction: {
      // The function chosen in the parameter is looked up now and generated like a direct call of
      // it, so the byte code is tied to the current choice and must be made again when the
      // parameter changes.
      auto* Call = static_cast<TUserFunctionExpression*>(Expression);
      TParamList* Params = FContext->GetParams();
      const int32_t Index = Params != nullptr ? Params->IndexOfParam(Call->GetName(), {pcFunction}) : -1;
      auto* Function = Index >= 0 ? dynamic_cast<TFuncParam*>(Params->GetParam(Index)) : nullptr;
      if (Function == nullptr)
        throw EInternalCompilerError(Format("The function parameter %s has no value", {Call->GetName()}));
      return GenerateBuiltIn(*Call, Function->GetFunction());
    }
    case esPredefined:
      return GeneratePredefined(static_cast<TPredefinedExpression*>(Expression)->GetPredefined());
    case esUnaryOperator:
      return GenerateUnary(*static_cast<TUnaryOperatorExpression*>(Expression));
    case esBinaryOperator: {
      auto* Binary = static_cast<TBinaryOperatorExpression*>(Expression);
      switch (Binary->GetOperator()) {
        case boAssign:
          return GenerateAssign(*Binary, euSubExpression);
        case boBoolAnd:
        case boBoolOr:
          return GenerateShortCircuit(*Binary);
        case boMember:
          return GenerateMember(*Binary);
        case boSequence:
          // The left part counts as a statement, so its value is removed and only the right part's
          // remains. The right part may still fold to a constant although the left one has emitted
          // code.
          GenerateExpression(Binary->GetLeft(), euStatement);
          return GenerateExpression(Binary->GetRight(), euSubExpression);
        default:
          return GenerateBinary(*Binary);
      }
    }
    case esBuiltInFunction: {
      auto* Call = static_cast<TBuiltInFunctionExpression*>(Expression);
      switch (GetBuiltInFunction(Call->GetFunction()).Generation) {
        case bgPrint:
          GeneratePrint(*Call);
          return nullptr;
        case bgSelect:
          return GenerateSelect(*Call);
        default:
          return GenerateBuiltIn(*Call, Call->GetFunction());
      }
    }
    case esKeyword:
      // Only this has a value; any other keyword inside an expression ends in the error below.
      if (static_cast<TKeywordExpression*>(Expression)->GetKeyword() != kwThis) break;
      FByteCode->EmitPushThis();
      return nullptr;
    case esFunctionCall:
      GenerateCall(*static_cast<TFunctionCallExpression*>(Expression), {}, false);
      return nullptr;
    case esNew:
      GenerateNew(*static_cast<TNewExpression*>(Expression));
      return nullptr;
    case esCast:
      GenerateCast(*static_cast<TCastExpression*>(Expression));
      return nullptr;
    case esIsClass:
      return GenerateIsClass(*static_cast<TIsClassExpression*>(Expression));
    case esStorage:
      GenerateVariable(*static_cast<TStorageExpression*>(Expression), moPush);
      return nullptr;
    case esDirective:
    case esDeclaration:
      return nullptr;
    default:
      break;
  }
  throw EInternalCompilerError(
      Format("Expressions of kind %d have no code", {static_cast<int32_t>(Expression->GetSpecifier())}));
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateBinary(TBinaryOperatorExpression& Expression) {
  // The right operand lies below the left one.
  const int32_t Start = FByteCode->GetCursor();
  std::unique_ptr<TConstant> Right = GenerateExpression(Expression.GetRight(), euSubExpression);
  std::unique_ptr<TConstant> Left = GenerateExpression(Expression.GetLeft(), euSubExpression);
  // Two folded operands leave nothing in the list, and the result is handed up as a constant
  // again; in (2 + 3) * x the multiplication sees 5.
  if (Left && Right && FEvaluator)
    return FEvaluator->EvaluateBinary(Expression.GetOperator(), Left, Right, Expression.GetReturnType());
  TBinOpGenerator(*this, Expression, Start, std::move(Left), std::move(Right)).Generate();
  return nullptr;
}

// In a && b a false a jumps to Own without computing b; otherwise the value of b is the result.
// For || the roles of true and false are exchanged. Standing alone, the operator adds code at Own
// that pushes the deciding value; inside a condition it jumps straight to the label of the
// enclosing construct.
std::unique_ptr<TConstant> TByteCodeGenerator::GenerateShortCircuit(TBinaryOperatorExpression& Expression) {
  const bool And = Expression.GetOperator() == boBoolAnd;
  const int32_t OuterTrue = FTrueLabel;
  const int32_t OuterFalse = FFalseLabel;
  // Where the right operand starts; the own label is where the left operand
  // decides the result (false for &&, true for ||).
  const int32_t Next = FByteCode->NewLabel();
  const int32_t Outer = And ? OuterFalse : OuterTrue;
  // An enclosing label for the deciding outcome is used directly, which saves a jump and a second
  // test. Without one, a new label is made and placed at the end.
  const int32_t Own = Outer != NoLabel ? Outer : FByteCode->NewLabel();
  std::unique_ptr<TConstant> Left;
  {
    // The left operand gets both labels, so nested operators can use them: in (a || b) && c a true
    // a jumps to Next, where c starts, and does not test b.
    TLabelScope Scope(FTrueLabel, FFalseLabel, And ? Next : Own, And ? Own : Next);
    Left = GenerateExpression(Expression.GetLeft(), euSubExpression);
  }
  if (Left) {
    // A folded left operand settles the matter at compile time: false && b is false and b gets no
    // code, while true && b is just b, generated with the labels of the enclosing condition.
    if (AsBool(*Left).GetBoolValue() != And) return Left;
    Left.reset();
    return GenerateExpression(Expression.GetRight(), euSubExpression);
  }
  if (And)
    FByteCode->EmitConditionalJump(NoLabel, Own);
  else
    FByteCode->EmitConditionalJump(Own, NoLabel);
  FByteCode->EmitLabel(Next);
  {
    // The outcome that does not decide leads to the outer label, which may be NoLabel; the
    // deciding one leads to Own, as for the left operand.
    TLabelScope Scope(FTrueLabel, FFalseLabel, And ? OuterTrue : Own, And ? Own : OuterFalse);
    EmitConstant(GenerateExpression(Expression.GetRight(), euSubExpression));
  }
  // An enclosing condition jumps on the value itself.
  if (Outer != NoLabel) return nullptr;
  const int32_t End = FByteCode->NewLabel();
  // The value of the right operand is already on the stack and has to jump past the push below, or
  // two values would remain.
  FByteCode->EmitJump(End);
  FByteCode->EmitLabel(Own);
  // The value that cut the evaluation short: false for &&, true for ||.
  FByteCode->EmitPushBool(!And);
  FByteCode->EmitLabel(End);
  return nullptr;
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateUnary(TUnaryOperatorExpression& Expression) {
  std::unique_ptr<TConstant> Operand;
  if (Expression.GetOperator() == uoBoolNot) {
    // The labels are swapped because the operand's outcome is inverted. In an if with !(a && b) a
    // false a makes the whole condition true, so it must jump to the then-block. The operator
    // emitted below inverts the value for the path without a jump.
    TLabelScope Scope(FTrueLabel, FFalseLabel, FFalseLabel, FTrueLabel);
    Operand = GenerateExpression(Expression.GetOperand(), euSubExpression);
  } else {
    Operand = GenerateExpression(Expression.GetOperand(), euSubExpression);
  }
  // This operator changes nothing, so the operand's constant or code is passed on as it is.
  if (Expression.GetOperator() == uoNone) return Operand;
  if (Operand && FEvaluator)
    return FEvaluator->EvaluateUnary(Expression.GetOperator(), Operand, Expression.GetReturnType());
  EmitConstant(std::move(Operand));
  FByteCode->EmitUnaryOperator(Expression.GetOperator(), Expression.GetOperand()->GetReturnType(),
                               Expression.GetReturnType());
  return nullptr;
}

// Works like an if that leaves a value. A folded condition generates only the chosen argument,
// number 1 for true and 2 for false, and that one may fold in turn, making the whole call a
// constant.
std::unique_ptr<TConstant> TByteCodeGenerator::GenerateSelect(TCompoundExpression& Node) {
  const int32_t TrueLabel = FByteCode->NewLabel();
  const int32_t FalseLabel = FByteCode->NewLabel();
  std::unique_ptr<TConstant> Condition = GenerateCondition(Node.GetArgument(0), TrueLabel, FalseLabel);
  if (Condition) return GenerateExpression(Node.GetArgument(AsBool(*Condition).GetBoolValue() ? 1 : 2), euSubExpression);
  FByteCode->EmitConditionalJump(NoLabel, FalseLabel);
  FByteCode->EmitLabel(TrueLabel);
  // Each way leaves exactly one value, and the jump keeps the first from running into the second,
  // so the stack is equally deep at End whichever way was taken.
  EmitConstant(GenerateExpression(Node.GetArgument(1), euSubExpression));
  const int32_t End = FByteCode->NewLabel();
  FByteCode->EmitJump(End);
  FByteCode->EmitLabel(FalseLabel);
  EmitConstant(GenerateExpression(Node.GetArgument(2), euSubExpression));
  FByteCode->EmitLabel(End);
  return nullptr;
}

void TByteCodeGenerator::GeneratePrint(TCompoundExpression& Node) {
  // Without debugging the whole call vanishes. Its arguments are not generated either, so function
  // calls inside them do not take place.
  if (!FDebug) return;
  for (int32_t I = 0; I < Node.GetArgumentCount(); ++I) {
    TExpression* Argument = Node.GetArgument(I);
    if (Argument == nullptr) continue;
    if (Argument->GetSpecifier() == esString) {
      // The text lives with the checked program, which outlives the list.
      FByteCode->EmitPushString(static_cast<TStringExpression*>(Argument)->GetText().c_str());
    } else {
      EmitConstant(GenerateExpression(Argument, euSubExpression));
    }
    // Follows each argument directly, so only one printed value is on the stack at a time; the
    // argument's type goes along for the choice of the print routine.
    FByteCode->EmitFunction(fnPrint, 1, Argument->GetReturnType(), tyUnknown);
  }
  FByteCode->EmitPrintEnd(Node.GetPosition());
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateBuiltIn(TCompoundExpression& Node, TUserFunction Function) {
  const TBuiltInFunction& BuiltIn = GetBuiltInFunction(Function);
  // When GeneratePartRead declines, it has emitted nothing, and the call goes on as an ordinary
  // function.
  if (BuiltIn.Generation == bgPartRead && GeneratePartRead(Node, Function)) return nullptr;
  if (BuiltIn.Generation == bgArray) {
    GenerateLength(Node, Function);
    return nullptr;
  }
  const int32_t Count = Node.GetArgumentCount();
  const int32_t Start = FByteCode->GetCursor();
  // Folded arguments are kept back while every argument so far folded; the
  // first one that does not brings them in below its own code.
  std::vector<std::unique_ptr<TConstant>> Kept(static_cast<size_t>(Count));
  bool AllFolded = true;
  // The last argument is generated first, so the first one ends on top of the stack. In f(2, x, 3)
  // the 3 is kept, x emits code and has 3 inserted below it, and 2 is then pushed directly.
  for (int32_t I = Count - 1; I >= 0; --I) {
    std::unique_ptr<TConstant> Argument = GenerateExpression(Node.GetArgument(I), euSubExpression);
    if (!AllFolded) {
      EmitConstant(std::move(Argument));
    } else if (Argument) {
      Kept[static_cast<size_t>(I)] = std::move(Argument);
    } else {
      AllFolded = false;
      int32_t Position = Start;
      // Position moves on behind each inserted constant, which keeps the order from last to first:
      // for f(x, 3, 4) the list becomes 4, 3, x. Inserting each one at Start would exchange 3 and
      // 4.
      for (int32_t J = Count - 1; J > I; --J) {
        const int32_t Before = FByteCode->GetCount();
        EmitConstantAt(Position, *Kept[static_cast<size_t>(J)]);
        Position += FByteCode->GetCount() - Before;
        Kept[static_cast<size_t>(J)].reset();
      }
    }
  }
  // A call without arguments is not folded, and Folds excludes functions that must run even when
  // their arguments are constant.
  if (AllFolded && Count > 0 && FEvaluator && BuiltIn.Folds)
    return FEvaluator->EvaluateFunction(Function, Kept, Node.GetReturnType());
  // Nothing has been emitted so far in this case, so the kept constants are pushed now, again from
  // last to first.
  if (AllFolded)
    for (int32_t J = Count - 1; J >= 0; --J) EmitConstant(std::move(Kept[static_cast<size_t>(J)]));
  FByteCode->EmitFunction(Function, Count, Count > 0 ? Node.GetArgument(0)->GetReturnType() : tyUnknown,
                          Node.GetReturnType());
  return nullptr;
}

// Loads only the wanted half of a complex value from its place in memory. Each refusal comes
// before anything is emitted, since the caller then generates the whole argument again.
bool TByteCodeGenerator::GeneratePartRead(TCompoundExpression& Node, TUserFunction Function) {
  if (Node.GetArgumentCount() != 1) return false;
  TExpression* Argument = Node.GetArgument(0);
  if (Argument->GetReturnType() != tyComplex) return false;
  TMemoryLocation Location;
  if (Argument->GetSpecifier() == esPredefined) {
    const TPredefined Symbol = static_cast<TPredefinedExpression*>(Argument)->GetPredefined();
    ICompilerFrontEnd* Program = FContext->GetCompilerContext();
    // A constant symbol is left to folding. The test must precede PredefinedLocation, which may
    // already push a pointer.
    if (Program != nullptr && Program->GetConfiguration()->IsConstantPredefined(Symbol)) return false;
    Location = PredefinedLocation(Symbol);
  } else if (Argument->GetSpecifier() == esStorage) {
    auto* Storage = static_cast<TStorageExpression*>(Argument);
    TVariableStorage* Variable = Storage->GetStorage();
    // An indexed element, an array or a variable with a class index needs more than one fixed
    // location, so it takes the ordinary way.
    if (Storage->GetArgumentCount() != 0 || Storage->GetClassIndex() != -1 || Variable->GetDimensions() != 0 ||
        Variable->GetFlags().Contains(vfDynamicArray))
      return false;
    Location = VariableLocation(Variable);
    if (Variable->GetFlags().Contains(vfByReference)) {
      // The variable holds an address, not the value. The address is pushed first, and the part is
      // then read through it.
      FByteCode->EmitPush(tyPointer, Location);
      Location = MakeLocation(0, msIndirect);
    }
  } else {
    return false;
  }
  // The imaginary part lies one float value behind the real part, and the offset counts from the
  // address in the indirect case too.
  if (Function == fnImag) Location.Offset += Configuration()->GetValueSize();
  FByteCode->EmitPush(tyFloat, Location);
  return true;
}

void TByteCodeGenerator::GenerateLength(TCompoundExpression& Node, TUserFunction Function) {
  TExpression* Array = Node.GetArgument(0);
  if (Function == fnSetLength) {
    // For a new length the stack is filled with the length, then the element description, then the
    // address of the array on top, which makes the three operands of the call below.
    EmitConstant(GenerateExpression(Node.GetArgument(1), euSubExpression));
    // The element description: the size, and the digits of the
    // arbitrary-precision values a new element needs.
    const TVariableType ElementType =
        Array->GetSpecifier() == esStorage ? static_cast<TStorageExpression*>(Array)->GetStorage()->GetVarType()
                                           : tyInt;
    FByteCode->EmitPushInt(GetElementInfo(Configuration(), ElementType), tyInt);
  }
  // Pushes the address of the variable that holds the array, not of its elements: setting a length
  // has to replace the pointer stored there.
  GenerateStore(Array, moPushRef);
  if (Function == fnSetLength) {
    FByteCode->EmitFunction(fnSetLength, 3, tyPointer, tyUnknown);
    return;
  }
  // First turns the address of the variable into the pointer to the elements.
  FByteCode->EmitPush(tyPointer, MakeLocation(0, msIndirect));
  // The header lies directly in front of the elements, so the offset is negative: for a header of
  // 16 bytes with the length at 8 it would be 8 - 16 = -8.
  FByteCode->EmitPush(
      tyInt, MakeLocation(static_cast<int64_t>(offsetof(TDynamicArrayHeader, ArrayLength)) -
                              static_cast<int64_t>(sizeof(TDynamicArrayHeader)),
                          msIndirect));
}

// ---------------------------------------------------------------------------
// Predefined symbols and parameters

TMemoryLocation TByteCodeGenerator::PredefinedLocation(TPredefined Symbol) {
  // May emit code: the pointer pushed here is consumed by the access that uses the location, so
  // call this once per access and directly before it.
  if (Symbol == preZ && FIndirectZ) {
    FByteCode->EmitPush(tyPointer, MakeLocation(offsetof(TCommonFractalVars, OrbitCursor), msFractalVars));
    return MakeLocation(0, msIndirect);
  }
  const TFloatPrecision Precision = Configuration()->GetPrecision();
  auto Common = [](size_t Offset) { return MakeLocation(static_cast<int64_t>(Offset), msFractalVars); };
  // These fields belong to the part common to all precisions and have one offset each; the
  // remaining symbols depend on the precision.
  switch (Symbol) {
    case preWhiteSq:
      return Common(offsetof(TCommonFractalVars, WhiteSq));
    case preSolid:
      return Common(offsetof(TCommonFractalVars, Solid));
    case preX:
      return Common(offsetof(TCommonFractalVars, PixelX));
    case preY:
      return Common(offsetof(TCommonFractalVars, PixelY));
    case preMaxIter:
      return Common(offsetof(TCommonFractalVars, MaxIterations));
    case preNumIter:
      return Common(offsetof(TCommonFractalVars, IterationCount));
    case preColor:
      return Common(offsetof(TCommonFractalVars, Color));
    default:
      break;
  }
  if (Precision == fpHuge) {
    switch (Symbol) {
      case preZ:
      case preDZ:
      case preDPixel:
        return Common(offsetof(THugeFractalVars, HugeZ));
      case prePixel:
        return Common(offsetof(THugeFractalVars, HugePixel));
      case preScreenPixel:
        return Common(offsetof(THugeFractalVars, HugeScreenPixel));
      case preRandom:
        return Common(offsetof(THugeFractalVars, HugeRandom));
      case preIndex:
        return Common(offsetof(THugeFractalVars, HugeIndex));
      default:
        break;
    }
  } else {
    // Both hardware records place their fields behind the common part.
    using TDoubleFields = TPrecisionFractalFields<double, TDoubleComplex>;
    using TExtendedFields = TPrecisionFractalFields<long double, TExtendedComplex>;
    const bool Double = Precision == fpDouble;
    // The offset of a field is the start of the precision's block plus the place inside it. Both
    // differ between double and extended, since the sizes of the values do, so they must be chosen
    // together.
    const size_t Base = Double ? offsetof(TDoubleFractalVars, Fields) : offsetof(TExtendedFractalVars, Fields);
    auto Field = [&](size_t DoubleOffset, size_t ExtendedOffset) {
      return Common(Base + (Double ? DoubleOffset : ExtendedOffset));
    };
    switch (Symbol) {
      case preZ:
        return Field(offsetof(TDoubleFields, Z), offsetof(TExtendedFields, Z));
      case prePixel:
        return Field(offsetof(TDoubleFields, Pixel), offsetof(TExtendedFields, Pixel));
      case preScreenPixel:
        return Field(offsetof(TDoubleFields, ScreenPixel), offsetof(TExtendedFields, ScreenPixel));
      case preRandom:
        return Field(offsetof(TDoubleFields, Random), offsetof(TExtendedFields, Random));
      case preDZ:
      case preSA1:
        return Field(offsetof(TDoubleFields, MainDelta), offsetof(TExtendedFields, MainDelta));
      case preSA2:
        return Field(offsetof(TDoubleFields, ShadowDelta), offsetof(TExtendedFields, ShadowDelta));
      case preDPixel:
      case preSA3:
        return Field(offsetof(TDoubleFields, DPixel), offsetof(TExtendedFields, DPixel));
      case preIndex:
        return Field(offsetof(TDoubleFields, IndexValue), offsetof(TExtendedFields, IndexValue));
      default:
        break;
    }
  }
  // Reached by symbols without a field, such as the image width when the configuration does not
  // mark it as constant.
  throw EInternalCompilerError(
      Format("The predefined symbol %d has no place in the fractal variables", {static_cast<int32_t>(Symbol)}));
}

// Returns a constant where the symbol is fixed or marked constant by the configuration; otherwise
// pushes the value from the fractal variables.
std::unique_ptr<TConstant> TByteCodeGenerator::GeneratePredefined(TPredefined Symbol) {
  const TVariableType Type = GetPredefinedType(Symbol);
  ICompilerFrontEnd* Program = FContext->GetCompilerContext();
  // Pi, e and the random range have no field to read: they always fold.
  const bool Fixed = Symbol == prePi || Symbol == preE || Symbol == preRandomRange;
  if (Fixed || (Program != nullptr && Program->GetConfiguration()->IsConstantPredefined(Symbol))) {
    TFloatConfiguration* Float = Configuration();
    switch (Symbol) {
      case prePi:
      case preE: {
        // The literals below carry only about 20 digits, so in arbitrary precision the number is
        // computed to the configured digits instead.
        if (Float->GetPrecision() == fpHuge && Type == tyFloat) {
          auto Constant = std::make_unique<THugeFloatConstant>(Float->GetDigits());
          if (Symbol == prePi)
            Constant->GetHugeValue()->LoadPi();
          else
            Constant->GetHugeValue()->LoadE();
          return Constant;
        }
        return CreateConstant(Type, Float, Symbol == prePi ? 3.1415926535897932385L : 2.7182818284590452354L);
      }
      case preRandomRange:
        // This is 2 to the power of 31, one more than the largest 32-bit signed integer.
        return CreateConstant(Type, Float, 2147483648.0L);
      case preMaxIter:
      case preWidth:
      case preHeight:
      case preCalculationPurpose:
      case preScreenMax:
      case preCenter:
      case preMagn:
      case preAngle:
      case preStretch:
      case preSkew:
        return FoldFormulaConstant(Symbol);
      // A symbol marked constant without a case here is still read from memory below.
      default:
        break;
    }
  }
  const TMemoryLocation Location = PredefinedLocation(Symbol);
  FByteCode->EmitPush(Type, Location);
  return nullptr;
}

std::unique_ptr<TConstant> TByteCodeGenerator::FoldFormulaConstant(TPredefined Symbol) {
  TFormulaConstants* Constants = FContext->GetFormulaConstants();
  if (Constants == nullptr)
    throw EInternalCompilerError(
        Format("The formula constant %d cannot be folded: no formula constants", {static_cast<int32_t>(Symbol)}));
  TFloatConfiguration* Float = Configuration();
  // Floats from their decimal texts: arbitrary precision keeps every digit.
  auto FromText = [Float](TFloatValue& Value) { return CreateFloatConstantFromText(Float, Value.GetText()); };
  switch (Symbol) {
    case preMaxIter:
      return std::make_unique<TIntConstant>(Constants->GetMaxIterations());
    case preWidth:
      return std::make_unique<TIntConstant>(Constants->GetWidth());
    case preHeight:
      return std::make_unique<TIntConstant>(Constants->GetHeight());
    case preCalculationPurpose:
      return std::make_unique<TIntConstant>(Constants->GetCalculationPurpose());
    case preScreenMax:
      // Width becomes the real and height the imaginary part: an image of 640 by 480 gives (640,
      // 480).
      return CreateComplexConstantFromText(Float, IntToStr(Constants->GetWidth()), IntToStr(Constants->GetHeight()));
    case preCenter:
      return CreateComplexConstantFromValue(Float, &Constants->GetCenter());
    case preMagn:
      return FromText(Constants->GetMagnification());
    case preAngle:
      return FromText(Constants->GetAngle());
    case preStretch:
      return FromText(Constants->GetStretch());
    case preSkew:
      return FromText(Constants->GetSkew());
    default:
      throw EInternalCompilerError(
          Format("The predefined symbol %d is no formula constant", {static_cast<int32_t>(Symbol)}));
  }
}

// A formula parameter is a constant by the time code is made, so its value goes into the byte code
// and a changed value requires generating again. The class of the parameter object, not Type,
// selects the kind of constant; Type appears only in the error message.
std::unique_ptr<TConstant> TByteCodeGenerator::GenerateParameter(const std::string& Name, TVariableType Type) {
  TParamList* Params = FContext->GetParams();
  const int32_t Index = Params != nullptr ? Params->IndexOfParam(Name, {pcParameter}) : -1;
  // A missing list or name leaves nullptr, for which each cast below fails, so the call ends in
  // the error.
  TParam* Param = Index >= 0 ? Params->GetParam(Index) : nullptr;
  if (auto* Complex = dynamic_cast<TComplexParam*>(Param))
    return CreateComplexConstantFromValue(Configuration(), Complex->GetTypedValue());
  // From the decimal text: arbitrary precision keeps every digit.
  if (auto* Float = dynamic_cast<TFloatParam*>(Param))
    return CreateFloatConstantFromText(Configuration(), Float->GetTypedValue()->GetText());
  if (auto* Int = dynamic_cast<TIntParam*>(Param))
    return std::make_unique<TIntConstant>(Int->GetTypedValue()->GetValue());
  // The stored value is a number; anything but 0 counts as true.
  if (auto* Bool = dynamic_cast<TBoolParam*>(Param))
    return std::make_unique<TBoolConstant>(Bool->GetTypedValue()->GetValue() != 0);
  if (auto* Color = dynamic_cast<TColorParam*>(Param))
    return std::make_unique<TColorConstant>(AlphaColorToFloatColor(Color->GetTypedValue()->GetValue()));
  throw EInternalCompilerError(
      Format("The parameter %s of type %d has no constant value", {Name, static_cast<int32_t>(Type)}));
}

// The class is chosen by a parameter, so the test is decided here and folds to a boolean. An if on
// it then generates only the matching branch.
std::unique_ptr<TConstant> TByteCodeGenerator::GenerateIsClass(TIsClassExpression& Expression) {
  auto* Parameter = dynamic_cast<TParameterExpression*>(Expression.GetOperand());
  TParamList* Params = FContext->GetParams();
  const int32_t Index =
      Parameter != nullptr && Params != nullptr ? Params->IndexOfParam(Parameter->GetName(), {pcParameter}) : -1;
  auto* ClassParam = Index >= 0 ? dynamic_cast<TClassParam*>(Params->GetParam(Index)) : nullptr;
  if (ClassParam == nullptr) throw EInternalCompilerError("A class test of no class parameter");
  TAbstractClassDeclaration* Selected = ClassParam->GetClass();
  TClassDeclaration* Named = FContext->GetCompilerContext()->GetClassList()->GetItem(Expression.GetClassIndex());
  // Without a chosen class the answer is no: the plain test gives false and the one with the
  // unequal operator gives true.
  const bool Is = Selected != nullptr && Selected->InheritsFrom(Named);
  return std::make_unique<TBoolConstant>(Expression.GetComparison() == boBoolNotEqual ? !Is : Is);
}
