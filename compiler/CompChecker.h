#pragma once
// The checker turns the parsed statement list of one entry into a typed
// program: every node gets a result type (and, for objects, a class),
// explicit conversion nodes stand wherever a value changes type, names are
// replaced by the variables, parameters, predefined symbols and functions
// they denote, implicit variables are declared, warnings go to the compile's
// parser listener, and the first error raises ECompileError.
//
// Ownership: every check takes a node and hands back the node that takes its
// place; the caller stores it back where it took the node from. A node that
// is replaced is freed or becomes part of the replacement, so an error in the
// middle of a statement frees what was taken out and nothing twice.
//
// Depth: the checker recurses once per level of the tree, which the parser
// caps; custom-function expansions are checked in a loop, not by recursion.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompGeneral.h"
#include "platform/rtl/Types.h"

class TAbstractClassDeclaration;
class TClassDeclaration;
class TFunctionDeclaration;
class TVariableList;
class TVariableStorage;

// Passed down the tree with every check.
enum TCheckFlag : uint8_t {
  // The expression must be constant (array dimensions, settings).
  cfConstantOnly,
  // Parameters may not be used (settings whose value cannot depend on them).
  cfNoParameters,
  // A bare name may denote a class (left operand of the member operator).
  cfClassNameAllowed,
  // A call-like expression stands alone as a statement: never a class cast.
  cfStatement
};
constexpr int32_t CheckFlagCount = cfStatement + 1;
using TCheckFlags = TSet<TCheckFlag, CheckFlagCount>;

// "complex", "float", ..., "no type"; a known class of a class or object
// value follows after a blank ("object Foo").
std::string GetTypeName(TVariableType Type, TClassDeclaration* Class = nullptr);

class TChecker : public TObject {
public:
  // Context: the services of the compile, not owned.
  explicit TChecker(ICompilerContext* Context);
  ~TChecker() override;
  TChecker(const TChecker&) = delete;
  TChecker& operator=(const TChecker&) = delete;

  // Checks the whole statement list; an open construct at the end is an
  // error at EndPosition.
  void Check(const TSourcePosition& EndPosition);

  std::unique_ptr<TExpression> CheckExpression(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                               TCheckFlags Flags);
  // CheckExpression with Type wanted, then ConvertTo Type and Class.
  std::unique_ptr<TExpression> CheckAs(std::unique_ptr<TExpression> Expression, TCheckFlags Flags,
                                       TVariableType Type, TClassDeclaration* Class = nullptr);
  // The implicit conversions; ceTypeError for one that is not allowed.
  std::unique_ptr<TExpression> ConvertTo(std::unique_ptr<TExpression> Expression, TVariableType Type,
                                         TClassDeclaration* Class = nullptr);
  static TVariableType CommonType(TVariableType A, TVariableType B);
  // ceTypeError at Position: "expected '<Type Class>', found '<the
  // expression's type and class>'".
  [[noreturn]] static void RaiseTypeError(const TSourcePosition& Position, const TExpression* Expression,
                                          TVariableType Type, TClassDeclaration* Class);

  TFunctionDeclaration* GetCurrentFunction() const { return FCurrentFunction; }
  TFormulaSection* GetCurrentSection() const { return FCurrentSection; }

private:
  // Types, conversions and operators.
  std::unique_ptr<TExpression> RealPart(std::unique_ptr<TExpression> Expression);
  std::unique_ptr<TExpression> CompareWithZero(std::unique_ptr<TExpression> Expression);
  std::unique_ptr<TExpression> CheckBinaryOperator(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                                   TCheckFlags Flags);
  void ApplyBinaryRule(TBinaryOperatorExpression& Node, TVariableType Wanted);
  std::unique_ptr<TExpression> CheckUnaryOperator(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                                  TCheckFlags Flags);
  std::unique_ptr<TExpression> CheckBuiltInFunction(std::unique_ptr<TExpression> Expression,
                                                    TVariableType Wanted, TCheckFlags Flags);
  std::unique_ptr<TExpression> CheckFunctionParameterCall(std::unique_ptr<TExpression> Expression,
                                                          TCheckFlags Flags);
  void CheckArgument(TCompoundExpression& Node, int32_t Index, TVariableType Wanted, TCheckFlags Flags);
  void CheckArgumentAs(TCompoundExpression& Node, int32_t Index, TCheckFlags Flags, TVariableType Type,
                       TClassDeclaration* Class = nullptr);
  void ConvertArgument(TCompoundExpression& Node, int32_t Index, TVariableType Type,
                       TClassDeclaration* Class = nullptr);
  // None when the comparison is no parameter comparison; else the checked node.
  std::unique_ptr<TExpression> CheckParameterComparison(std::unique_ptr<TExpression>& Expression,
                                                        TCheckFlags Flags);

  // Statements and control constructs.
  void CheckClass();
  void CheckStatement(TExpressionNode* Node);
  std::unique_ptr<TExpression> CheckKeyword(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                            TCheckFlags Flags);
  void CheckCondition(TKeywordExpression& Keyword, TCheckFlags Flags);
  [[noreturn]] void RaiseOpenConstruct(const TSourcePosition& Position);
  void CheckNoOpenConstruct(const TSourcePosition& Position);
  std::unique_ptr<TExpression> CheckDeclaration(std::unique_ptr<TExpression> Expression);
  void CheckFunctionHeader(TExpressionNode* Node);
  void CheckOverride(TFunctionDeclaration* Function, TFunctionDeclaration* Inherited,
                     const TSourcePosition& Position);
  std::unique_ptr<TExpression> CheckSetting(std::unique_ptr<TExpression> Expression);

  // Names.
  std::unique_ptr<TExpression> CheckTarget(std::unique_ptr<TExpression> Expression, bool ByReference,
                                           TCheckFlags Flags);
  std::unique_ptr<TExpression> CheckNameTarget(std::unique_ptr<TExpression> Declared,
                                               TDeclarationExpression* Declaration, bool ByReference,
                                               TCheckFlags Flags);
  std::unique_ptr<TExpression> CheckPredefinedTarget(std::unique_ptr<TExpression> Expression,
                                                     TDeclarationExpression* Declaration);
  std::unique_ptr<TExpression> CheckParameterTarget(std::unique_ptr<TExpression> Expression);
  std::unique_ptr<TExpression> CheckAssignment(std::unique_ptr<TExpression> Expression, TCheckFlags Flags);
  std::unique_ptr<TExpression> CheckVariableRead(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                                 TCheckFlags Flags, int32_t ClassIndex);
  std::unique_ptr<TExpression> MakeStorage(std::unique_ptr<TExpression> Expression, TVariableStorage* Variable,
                                           TCheckFlags Flags, int32_t ClassIndex, bool WholeArrayAllowed);
  std::unique_ptr<TExpression> CheckParameterRead(std::unique_ptr<TExpression> Expression, TCheckFlags Flags);
  std::unique_ptr<TExpression> CheckPredefinedRead(std::unique_ptr<TExpression> Expression, TCheckFlags Flags);
  std::unique_ptr<TExpression> ResolveBareName(const TExpression& Name, TDeclarationExpression* Declaration);
  TVariableStorage* DeclareVariable(const std::string& Name, const TSourcePosition& Position,
                                    TDeclarationExpression* Declaration);
  TVariableType LookupParameter(const TExpression& Expression);
  TVariableStorage* FindVariable(const std::string& Name, bool OwnOnly);
  TVariableList* CurrentVariables() const;
  TClassDeclaration* OwnerClassOf(TVariableStorage* Variable);
  void CheckFieldAccess(TVariableStorage* Variable, const TSourcePosition& Position);
  void CheckAccess(TMemberVisibility Visibility, const TSourcePosition& Position, TClassDeclaration* Owner);
  void CheckInstanceAccess(const TSourcePosition& Position);
  void DimensionsToArrayInit(TCompoundExpression& Declared, TVariableStorage* Variable, TCheckFlags Flags);
  void ExpectDynamicArray(const TExpression* Expression);

  // Calls, members, classes.
  std::unique_ptr<TExpression> CheckNamedCall(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                               TCheckFlags Flags);
  std::unique_ptr<TExpression> ExpandCustomCalls(std::unique_ptr<TExpression> Expression, TCheckFlags Flags);
  std::unique_ptr<TExpression> CheckUserCall(std::unique_ptr<TExpression> Expression,
                                             TFunctionDeclaration* Function, TCheckFlags Flags,
                                             int32_t ClassIndex);
  std::unique_ptr<TExpression> CheckMember(std::unique_ptr<TExpression> Expression, TVariableType Wanted,
                                           TCheckFlags Flags);
  std::unique_ptr<TExpression> CheckNew(std::unique_ptr<TExpression> Expression, TCheckFlags Flags);
  void ResolveDeclaredClasses();
  void ResolveVariableClass(TVariableStorage* Variable);
  void ResolveFunctionClasses(TFunctionDeclaration* Function);
  void CheckCircularParameters(TAbstractClassDeclaration* Class, const TSourcePosition& Position);
  void ReportUnusedVariables(TVariableList* List);

  // The class resolver of the compile, or the class list alone when the
  // compile has none.
  int32_t FindClassIndex(const std::string& Name);
  int32_t ResolveClassIndex(const std::string& Name, const TSourcePosition& Position);
  TClassDeclaration* ResolveClass(const std::string& Name, const TSourcePosition& Position);
  int32_t AddClass(TClassDeclaration* Class);

  // Generated statements.
  void GenerateImplicitInit(TVariableStorage* Variable);
  void GenerateArrayInit(std::unique_ptr<TExpression> Dimensions, TVariableStorage* Variable);
  void InsertAtStart(std::unique_ptr<TExpression> Statement, TExpressionAddStartPosition Start);
  void Warn(TCompileWarning Code, const TSourcePosition& Position);
  bool InSectionOfType(TSectionType Type) const;

  std::unique_ptr<TConstructList> FConstructs;
  ICompilerContext* FContext;
  TFunctionDeclaration* FCurrentFunction = nullptr;
  TExpressionNode* FCurrentNode = nullptr;
  TFormulaSection* FCurrentSection = nullptr;
  // Statements the checker made: the walk over the list passes them by.
  std::unordered_set<const TExpressionNode*> FGenerated;
};
