// Expressions inside statements: literals, plain variable reads and writes,
// comparisons and the logical operators, with constant folding through the
// evaluator. The other kinds of expression are not generated yet and raise.

#include "compiler/CompByteCode.h"
#include "compiler/CompObjects.h"
#include "compiler/CompStorage.h"

namespace {

bool IsComparison(TBinaryOperator Operator) { return Operator >= boBoolEqual && Operator <= boBoolMoreEqual; }

[[noreturn]] void NotGenerated(const TExpression& Expression) {
  throw EInternalCompilerError(
      Format("Expressions of kind %d are not generated yet", {static_cast<int32_t>(Expression.GetSpecifier())}));
}

const TBoolConstant* AsBool(const std::unique_ptr<TConstant>& Constant) {
  return dynamic_cast<const TBoolConstant*>(Constant.get());
}

}  // namespace

TMemoryLocation TByteCodeGenerator::VariableLocation(TVariableStorage* Variable) {
  if (Variable->GetScope() == vsLocal && FLocalStorage != nullptr)
    return MakeLocation(FLocalStorage->GetOffset(Variable->GetIndex()), msLocalData);
  return MakeLocation(FContext->GetStorageAllocator()->GetOffset(Variable->GetIndex()), msInstanceData);
}

void TByteCodeGenerator::EmitConstant(const TConstant& Constant) {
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

void TByteCodeGenerator::EmitConstantAt(int32_t Position, const TConstant& Constant) {
  const int32_t Behind = FByteCode->GetCursor();
  FByteCode->SetCursor(Position);
  EmitConstant(Constant);
  const int32_t Inserted = FByteCode->GetCursor() - Position;
  FByteCode->SetCursor(Behind + Inserted);
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateExpression(TExpression* Expression, TExpressionUsage Usage) {
  switch (Expression->GetSpecifier()) {
    case esLiteral: {
      auto* Literal = static_cast<TLiteralExpression*>(Expression);
      std::unique_ptr<TConstant> Value = Literal->GetLiteral()->CreateConstant(FContext->GetFloatConfiguration());
      return Usage == euStatement ? nullptr : std::move(Value);
    }
    case esStorage: {
      auto* Storage = static_cast<TStorageExpression*>(Expression);
      if (Storage->GetArgumentCount() != 0 || Storage->GetClassIndex() != -1) NotGenerated(*Expression);
      if (Usage == euSubExpression)
        FByteCode->EmitPush(Storage->GetStorage()->GetStorageType(), VariableLocation(Storage->GetStorage()));
      return nullptr;
    }
    case esBinaryOperator: {
      auto* Binary = static_cast<TBinaryOperatorExpression*>(Expression);
      if (Binary->GetOperator() == boAssign) return GenerateAssign(*Binary, Usage);
      if (Binary->GetOperator() == boBoolAnd || Binary->GetOperator() == boBoolOr) {
        const int32_t Skip = FByteCode->NewLabel();
        const bool And = Binary->GetOperator() == boBoolAnd;
        std::unique_ptr<TConstant> Value =
            GenerateCondition(Expression, And ? NoLabel : Skip, And ? Skip : NoLabel);
        // A short cut taken leaves the constant that decided it.
        if (!Value) {
          const int32_t End = FByteCode->NewLabel();
          FByteCode->EmitJump(End);
          FByteCode->EmitLabel(Skip);
          FByteCode->EmitPushBool(!And);
          FByteCode->EmitLabel(End);
          if (Usage == euStatement) FByteCode->EmitRemove(tyBool);
        }
        return Usage == euStatement ? nullptr : std::move(Value);
      }
      std::unique_ptr<TConstant> Value = GenerateBinary(*Binary, euSubExpression);
      if (Usage == euStatement) {
        if (!Value) FByteCode->EmitRemove(Binary->GetReturnType());
        return nullptr;
      }
      return Value;
    }
    case esUnaryOperator: {
      auto* Unary = static_cast<TUnaryOperatorExpression*>(Expression);
      std::unique_ptr<TConstant> Operand = GenerateExpression(Unary->GetOperand(), euSubExpression);
      if (Operand && FEvaluator) {
        std::unique_ptr<TConstant> Value =
            FEvaluator->EvaluateUnary(Unary->GetOperator(), Operand, Unary->GetReturnType());
        return Usage == euStatement ? nullptr : std::move(Value);
      }
      if (Operand) EmitConstant(*Operand);
      FByteCode->EmitUnaryOperator(Unary->GetOperator(), Unary->GetOperand()->GetReturnType(),
                                   Unary->GetReturnType());
      if (Usage == euStatement) FByteCode->EmitRemove(Unary->GetReturnType());
      return nullptr;
    }
    default:
      NotGenerated(*Expression);
  }
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateBinary(TBinaryOperatorExpression& Expression,
                                                              TExpressionUsage /*Usage*/) {
  if (!IsComparison(Expression.GetOperator()) && Expression.GetOperator() < boAdd) NotGenerated(Expression);
  if (Expression.GetOperator() > boBoolOr) NotGenerated(Expression);
  // The right operand lies below the left one.
  const int32_t RightStart = FByteCode->GetCursor();
  std::unique_ptr<TConstant> Right = GenerateExpression(Expression.GetRight(), euSubExpression);
  std::unique_ptr<TConstant> Left = GenerateExpression(Expression.GetLeft(), euSubExpression);
  if (Left && Right && FEvaluator)
    return FEvaluator->EvaluateBinary(Expression.GetOperator(), Left, Right, Expression.GetReturnType());
  const TVariableType LeftType = Expression.GetLeft()->GetReturnType();
  const TVariableType RightType = Expression.GetRight()->GetReturnType();
  if (Right) EmitConstantAt(RightStart, *Right);
  if (Left) EmitConstant(*Left);
  FByteCode->EmitBinaryOperator(Expression.GetOperator(), LeftType, RightType, Expression.GetReturnType());
  return nullptr;
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateAssign(TBinaryOperatorExpression& Expression,
                                                              TExpressionUsage Usage) {
  auto* Target = dynamic_cast<TStorageExpression*>(Expression.GetLeft());
  if (Target == nullptr || Target->GetArgumentCount() != 0 || Target->GetClassIndex() != -1)
    NotGenerated(Expression);
  TVariableStorage* Variable = Target->GetStorage();
  if (Variable->GetStorageType() != Variable->GetVarType()) NotGenerated(Expression);
  if (std::unique_ptr<TConstant> Value = GenerateExpression(Expression.GetRight(), euSubExpression))
    EmitConstant(*Value);
  FByteCode->EmitMemOp(Usage == euStatement ? moPop : moSaveTop, Variable->GetStorageType(),
                       VariableLocation(Variable));
  return nullptr;
}

std::unique_ptr<TConstant> TByteCodeGenerator::GenerateCondition(TExpression* Expression, int32_t TrueLabel,
                                                                 int32_t FalseLabel) {
  const int32_t SavedTrue = FTrueLabel;
  const int32_t SavedFalse = FFalseLabel;
  FTrueLabel = TrueLabel;
  FFalseLabel = FalseLabel;
  struct TRestore {
    TByteCodeGenerator* Self;
    int32_t True;
    int32_t False;
    ~TRestore() {
      Self->FTrueLabel = True;
      Self->FFalseLabel = False;
    }
  } Restore{this, SavedTrue, SavedFalse};
  auto* Binary = Expression->GetSpecifier() == esBinaryOperator ? static_cast<TBinaryOperatorExpression*>(Expression)
                                                                 : nullptr;
  if (Binary == nullptr || (Binary->GetOperator() != boBoolAnd && Binary->GetOperator() != boBoolOr))
    return GenerateExpression(Expression, euSubExpression);
  const bool And = Binary->GetOperator() == boBoolAnd;
  // Where the left operand decides: false for &&, true for ||.
  const int32_t Decided = And ? FalseLabel : TrueLabel;
  std::unique_ptr<TConstant> Left = GenerateCondition(Binary->GetLeft(), TrueLabel, FalseLabel);
  if (Left) {
    const TBoolConstant* Bool = AsBool(Left);
    if (Bool == nullptr) throw EInternalCompilerError("A logical operand folded to a value that is no boolean");
    if (Bool->GetBoolValue() != And) return Left;
    return GenerateCondition(Binary->GetRight(), TrueLabel, FalseLabel);
  }
  if (And)
    FByteCode->EmitConditionalJump(NoLabel, Decided);
  else
    FByteCode->EmitConditionalJump(Decided, NoLabel);
  if (std::unique_ptr<TConstant> Right = GenerateCondition(Binary->GetRight(), TrueLabel, FalseLabel))
    EmitConstant(*Right);
  return nullptr;
}
