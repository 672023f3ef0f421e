#pragma once
// Folding of constant expressions as the byte-code generator reaches it. The
// evaluator compiles each operation with the formula code generators and runs
// it, so a folded value comes from the same instructions as run-time code;
// the generator only sees this interface and the maker installed for it.

#include <memory>
#include <vector>

#include "compiler/CompConstants.h"
#include "compiler/CompExpressions.h"

class TFloatConfiguration;

// Each operation frees its operand constants when it answers; when it raises
// they stay the caller's.
class IConstantEvaluator {
public:
  virtual ~IConstantEvaluator() = default;
  virtual std::unique_ptr<TConstant> EvaluateBinary(TBinaryOperator Operator, std::unique_ptr<TConstant>& Left,
                                                    std::unique_ptr<TConstant>& Right, TVariableType ResultType) = 0;
  virtual std::unique_ptr<TConstant> EvaluateUnary(TUnaryOperator Operator, std::unique_ptr<TConstant>& Operand,
                                                   TVariableType ResultType) = 0;
  virtual std::unique_ptr<TConstant> EvaluateFunction(TUserFunction Function,
                                                      std::vector<std::unique_ptr<TConstant>>& Arguments,
                                                      TVariableType ResultType) = 0;
};

// Makes an evaluator for one generation in the configuration's precision.
using TConstantEvaluatorMaker = std::unique_ptr<IConstantEvaluator> (*)(TFloatConfiguration* Configuration);
// Answers the maker installed before. Without a maker nothing is folded:
// operations on constants become code.
TConstantEvaluatorMaker SetConstantEvaluatorMaker(TConstantEvaluatorMaker Maker);
TConstantEvaluatorMaker GetConstantEvaluatorMaker();
