#pragma once
// Folding of constant expressions as the byte-code generator reaches it. The
// evaluator compiles each operation with the formula code generators and runs
// it, so a folded value comes from the same instructions as run-time code;
// the generator only sees this interface and the maker installed for it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/CompConstants.h"
#include "compiler/CompExpressions.h"

class TByteCodeList;
class TConstantAllocator;
class TErrorPosList;
class TExecutableCodeAssembler;
class TRoutineAssembler;
class TFloatConfiguration;
class TPlatformCodeGenerator;
class TStorageAllocator;
struct TCommonFractalVars;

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

// Folds by compiling each operation with the installed code generator and
// image classes and running it on a data block of its own, so that folding
// and run time agree bit for bit. Each distinct translated routine is linked
// into an image once and kept: a repeated operation (the same operator on
// operands of the same types) runs the image again, so that folding does
// not change page protections per constant. The data block and the record grow only;
// after every successful evaluation the evaluator is empty again (no byte
// code, operand constants or result variables). A failed evaluation leaves
// them: the caller abandons the generation.
class TConstantEvaluator : public TObject, public IConstantEvaluator {
public:
  // Raises EInternalCompilerError when no code generator or image class is
  // installed.
  explicit TConstantEvaluator(TFloatConfiguration* Configuration);
  ~TConstantEvaluator() override;
  TConstantEvaluator(const TConstantEvaluator&) = delete;
  TConstantEvaluator& operator=(const TConstantEvaluator&) = delete;

  std::unique_ptr<TConstant> EvaluateBinary(TBinaryOperator Operator, std::unique_ptr<TConstant>& Left,
                                            std::unique_ptr<TConstant>& Right, TVariableType ResultType) override;
  std::unique_ptr<TConstant> EvaluateUnary(TUnaryOperator Operator, std::unique_ptr<TConstant>& Operand,
                                           TVariableType ResultType) override;
  std::unique_ptr<TConstant> EvaluateFunction(TUserFunction Function, std::vector<std::unique_ptr<TConstant>>& Arguments,
                                              TVariableType ResultType) override;

  int64_t GetDataSize() const { return FDataSize; }
  TByteCodeList* GetByteCode() const { return FByteCode.get(); }
  TStorageAllocator* GetStorageAllocator() const { return FStorageAllocator.get(); }
  TConstantAllocator* GetConstantAllocator() const { return FConstantAllocator.get(); }
  TCommonFractalVars* GetFractalVars() const { return FFractalVars; }
  // The linked images kept for repeated operations.
  int32_t GetImageCount() const { return static_cast<int32_t>(FImages.size()); }

private:
  void Push(const TConstant& Constant);
  // Runs the byte code and reads the result of ResultType.
  std::unique_ptr<TConstant> Evaluate(TVariableType ResultType);
  void ReplaceData(int64_t Size);
  // The linked image that runs Routine: a kept one with the same code, a
  // new kept one, or (past the limit, or for references a link context
  // resolves) the one-off image relinked.
  TExecutableCodeAssembler* LinkedImage(TRoutineAssembler* Routine);
  void EmitImage(TExecutableCodeAssembler& Image, TRoutineAssembler* Routine);

  static constexpr size_t MaxCachedImages = 64;

  std::unique_ptr<TStorageAllocator> FStorageAllocator;
  std::unique_ptr<TExecutableCodeAssembler> FExecutable;
  std::unique_ptr<TByteCodeList> FByteCode;
  std::unique_ptr<TConstantAllocator> FConstantAllocator;
  TFloatConfiguration* FFloatConfiguration;
  TCommonFractalVars* FFractalVars = nullptr;
  // 16-byte aligned, zero-filled; FormulaInstance of the record holds it.
  std::unique_ptr<long double[]> FData;
  int64_t FDataSize = 1024;
  std::unique_ptr<TPlatformCodeGenerator> FCodeGenerator;
  std::unique_ptr<TErrorPosList> FPositionList;
  std::unordered_map<std::string, std::unique_ptr<TExecutableCodeAssembler>> FImages;
};

// The maker of TConstantEvaluator; none (nothing folded) while no code
// generator or image class is installed. Evaluators are lent from a pool
// of the process and given back when the answer is freed, so that the
// images linked for one generation serve the next ones of the same
// precision: a generation in steady state links no image.
std::unique_ptr<IConstantEvaluator> MakeConstantEvaluator(TFloatConfiguration* Configuration);

// Makes an evaluator for one generation in the configuration's precision.
using TConstantEvaluatorMaker = std::unique_ptr<IConstantEvaluator> (*)(TFloatConfiguration* Configuration);
// Answers the maker installed before; MakeConstantEvaluator at first. A
// maker may answer none: then nothing is folded and operations on constants
// become code.
TConstantEvaluatorMaker SetConstantEvaluatorMaker(TConstantEvaluatorMaker Maker);
TConstantEvaluatorMaker GetConstantEvaluatorMaker();
