#pragma once
// The byte-code generator: walks the checked program of one compilation and
// produces one byte-code list per section and one per user function or
// method, handing each to the back end through its code-generator context.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompEvaluator.h"

class TBinOpGenerator;
class TCastExpression;
class TFunctionCallExpression;
class TIsClassExpression;
class TKeywordExpression;
class TNewExpression;
class TStorageExpression;
class TUnaryOperatorExpression;
class TStorageAllocator;
struct TExpressionNode;

class TByteCodeGenerator : public TObject {
public:
  // Context: the back end, not owned.
  explicit TByteCodeGenerator(ICodeGeneratorContext* Context);
  ~TByteCodeGenerator() override;
  TByteCodeGenerator(const TByteCodeGenerator&) = delete;
  TByteCodeGenerator& operator=(const TByteCodeGenerator&) = delete;

  // The byte code of the context's program; nothing without one. A storage
  // overflow is reported as a run-time message at the declaration; other
  // failures pass on.
  void Generate();

  // Expressions inside statements. Each answers the folded constant (owned
  // by the caller, nothing emitted for it) or none when it emitted code that
  // leaves the value on the stack (nothing with euStatement).
  std::unique_ptr<TConstant> GenerateExpression(TExpression* Expression, TExpressionUsage Usage);
  // A boolean left on the stack; may jump to FalseLabel or TrueLabel early
  // (short-circuit operators).
  std::unique_ptr<TConstant> GenerateCondition(TExpression* Expression, int32_t TrueLabel, int32_t FalseLabel);
  // Pushes the constant's value.
  void EmitConstant(const TConstant& Constant);
  // Pushes the constant's value and frees it; nothing for none.
  void EmitConstant(std::unique_ptr<TConstant> Constant);
  // Stores into (moPop, moSaveTop) or pushes the address of (moPushRef) an
  // assignable target: a variable, a member reached through an object or a
  // predefined symbol.
  void GenerateStore(TExpression* Target, TByteCodeMemOp MemOp);

  // Set by a define directive of "DEBUG", in program order.
  bool GetDebug() const { return FDebug; }

private:
  void ApplyAncestorDeclarations(ICompilerFrontEnd* Program);
  void GenerateSection(ICompilerFrontEnd* Program);
  // Statements until a node that ends the block (left for the caller).
  void GenerateStatements();
  void GenerateStatement();
  void GenerateIf();
  void GenerateElsePart();
  void GenerateWhile();
  void GenerateRepeat();
  void GenerateFunction(ICompilerFrontEnd* Program);
  void GenerateDirective(TExpression* Expression);
  void GenerateSetting(TExpression* Expression);
  void GenerateArrayDeclaration(TExpression* Expression);
  // Skips to the matching kwEndIf and past it, nested ifs counted.
  void SkipToEndIf();
  // Skips the then-block (nested ifs counted); stops at its kwElseIf, kwElse
  // or kwEndIf.
  void SkipBlock();
  void ReportStorageExceeded(ICompilerFrontEnd* Program, const TCodePosition& Position);
  void PushTerminated();

  friend class TBinOpGenerator;

  TKeywordExpression* KeywordAt(TExpressionNode* Node) const;
  bool EndsBlock(TExpressionNode* Node) const;
  TMemoryLocation VariableLocation(TVariableStorage* Variable);
  // The value of Expression (euSubExpression) with the condition labels as
  // the caller left them: only the logical operators read them.
  std::unique_ptr<TConstant> GenerateValue(TExpression* Expression);
  std::unique_ptr<TConstant> GenerateBinary(TBinaryOperatorExpression& Expression);
  std::unique_ptr<TConstant> GenerateShortCircuit(TBinaryOperatorExpression& Expression);
  std::unique_ptr<TConstant> GenerateUnary(TUnaryOperatorExpression& Expression);
  std::unique_ptr<TConstant> GenerateAssign(TBinaryOperatorExpression& Expression, TExpressionUsage Usage);
  void GenerateArrayAssign(TBinaryOperatorExpression& Expression);
  std::unique_ptr<TConstant> GenerateMember(TBinaryOperatorExpression& Expression);
  std::unique_ptr<TConstant> GenerateBuiltIn(TCompoundExpression& Node, TUserFunction Function);
  std::unique_ptr<TConstant> GenerateSelect(TCompoundExpression& Node);
  void GeneratePrint(TCompoundExpression& Node);
  // fnReal and fnImag read straight from memory; false when the argument is
  // no plain variable or non-constant predefined symbol.
  bool GeneratePartRead(TCompoundExpression& Node, TUserFunction Function);
  void GenerateLength(TCompoundExpression& Node, TUserFunction Function);
  std::unique_ptr<TConstant> GeneratePredefined(TPredefined Symbol);
  // A symbol marked constant read from the context's formula constants.
  std::unique_ptr<TConstant> FoldFormulaConstant(TPredefined Symbol);
  // Leaves the location of the symbol's field (after pushing the orbit
  // cursor for an indirect #z).
  TMemoryLocation PredefinedLocation(TPredefined Symbol);
  std::unique_ptr<TConstant> GenerateParameter(const std::string& Name, TVariableType Type);
  std::unique_ptr<TConstant> GenerateIsClass(TIsClassExpression& Expression);
  void GenerateVariable(TStorageExpression& Expression, TByteCodeMemOp MemOp);
  void GenerateCall(TFunctionCallExpression& Call, TByteCodeCallFlags Flags, bool OnObject);
  void GenerateNew(TNewExpression& Expression);
  void GenerateCast(TCastExpression& Expression);
  // The class information of the class at Index of the program's class
  // list; -1: the class being generated.
  const void* ClassInfo(int32_t ClassIndex);
  int32_t ClassIndexOf(TClassDeclaration* Class);
  TStorageAllocator* StorageOf(TVariableStorage* Variable, int32_t ClassIndex);
  TFloatConfiguration* Configuration() const { return FContext->GetFloatConfiguration(); }
  // Inserts the constant at Position (before code emitted since) and moves
  // the cursor back to where it was behind that code.
  void EmitConstantAt(int32_t Position, const TConstant& Constant);

  int32_t FFalseLabel = NoLabel;
  int32_t FTrueLabel = NoLabel;
  TByteCodeList* FByteCode = nullptr;
  std::unique_ptr<TByteCodeList> FSectionList;
  // Class information by class index, made on first use.
  std::vector<const void*> FClassInfos;
  ICodeGeneratorContext* FContext;
  bool FDebug = false;
  std::unique_ptr<IConstantEvaluator> FEvaluator;
  TStorageAllocator* FLocalStorage = nullptr;
  TFunctionDeclaration* FFunction = nullptr;
  bool FIndirectZ = false;
  TExpressionNode* FNode = nullptr;
};
