#pragma once
// The expression tree: every statement and sub-expression of an entry is a
// node of one class tree rooted in TExpression. The parser builds generic
// nodes, the checker types them and replaces some by resolved ones, and the
// code generator walks the typed tree.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompLiterals.h"
#include "compiler/CompTokens.h"

class TClassDeclaration;
class TConstant;
class TFunctionDeclaration;
class TParamList;
class TVariableStorage;

// Asking a value of a statement, retyping a simple node, reading the type of
// a common node before it was set.
KX_DECLARE_EXCEPTION(EExpressionError, EInternalCompilerError);

enum TExpressionSpecifier : uint8_t {
  esLiteral,
  esVariable,
  esParameter,
  esFunction,
  esCustomFunction,
  esUserFunction,
  esDeclaration,
  esPredefined,
  esUnaryOperator,
  esBinaryOperator,
  esBuiltInFunction,
  esKeyword,
  esSection,
  esDirective,
  esFunctionCall,
  esFunctionDecl,
  esNew,
  esClass,
  esCast,
  esIsClass,
  esArrayInit,
  esSetting,
  esString,
  esStorage
};

enum TUnaryOperator : uint8_t { uoNone, uoNegate, uoSqrMod, uoBoolNot };

// boNone and boUnaryOperator serve the parser's precedence rules and never
// label a node it builds; boSequence joins two statements evaluated in order.
enum TBinaryOperator : uint8_t {
  boNone,
  boUnaryOperator,
  boAdd,
  boSubtract,
  boMultiply,
  boDivide,
  boPower,
  boAssign,
  boModulus,
  boBoolEqual,
  boBoolNotEqual,
  boBoolLess,
  boBoolLessEqual,
  boBoolMore,
  boBoolMoreEqual,
  boBoolAnd,
  boBoolOr,
  boMember,
  boSequence
};

enum TDirectiveAction : uint8_t { daDefine, daUndefine };

enum TSectionType : uint8_t { stUnknown, stGlobalCode, stCode, stBoolExpr, stSettings, stParamSettings };

// What setting expressions act on when compiled code has computed their value.
class ISettingExpressionContext {
public:
  virtual ~ISettingExpressionContext() = default;
  virtual TParamList* GetParamList() = 0;
  // Value is the constant that evaluating the setting produced; not owned.
  virtual void ApplySetting(const std::string& Name, TConstant* Value) = 0;
};

class TExpression : public TObject {
public:
  TExpression(const TExpression&) = delete;
  TExpression& operator=(const TExpression&) = delete;

  const TSourcePosition& GetPosition() const { return FPosition; }
  TExpressionSpecifier GetSpecifier() const { return FSpecifier; }

  // The class of an object-valued node; none by default.
  virtual TClassDeclaration* GetReturnClass() const { return nullptr; }
  virtual TVariableType GetReturnType() const = 0;
  virtual void SetReturnClass(TClassDeclaration* /*Value*/) {}
  virtual void SetReturnType(TVariableType Value) = 0;

protected:
  TExpression(const TSourcePosition& Position, TExpressionSpecifier Specifier)
      : FPosition(Position), FSpecifier(Specifier) {}

private:
  TSourcePosition FPosition;
  TExpressionSpecifier FSpecifier;
};

// A statement without a value.
class TAbstractExpression : public TExpression {
public:
  TVariableType GetReturnType() const override;
  void SetReturnType(TVariableType Value) override;

protected:
  using TExpression::TExpression;
};

// A node whose type is fixed at construction.
class TSimpleExpression : public TExpression {
public:
  TVariableType GetReturnType() const override { return FType; }
  void SetReturnType(TVariableType Value) override;

protected:
  TSimpleExpression(const TSourcePosition& Position, TExpressionSpecifier Specifier, TVariableType Type)
      : TExpression(Position, Specifier), FType(Type) {}

private:
  TVariableType FType;
};

class TStringExpression : public TSimpleExpression {
public:
  TStringExpression(const TSourcePosition& Position, std::string Text)
      : TSimpleExpression(Position, esString, tyString), FText(std::move(Text)) {}
  const std::string& GetText() const { return FText; }

private:
  std::string FText;
};

class TLiteralExpression : public TSimpleExpression {
public:
  TLiteralExpression(const TSourcePosition& Position, std::unique_ptr<TLiteral> Literal);
  TLiteral* GetLiteral() const { return FLiteral.get(); }

private:
  std::unique_ptr<TLiteral> FLiteral;
};

class TPredefinedExpression : public TSimpleExpression {
public:
  TPredefinedExpression(const TSourcePosition& Position, TPredefined Predefined)
      : TSimpleExpression(Position, esPredefined, GetPredefinedType(Predefined)), FPredefined(Predefined) {}
  TPredefined GetPredefined() const { return FPredefined; }

private:
  TPredefined FPredefined;
};

class TClassExpression : public TSimpleExpression {
public:
  TClassExpression(const TSourcePosition& Position, TClassDeclaration* ClassDeclaration)
      : TSimpleExpression(Position, esClass, tyClass), FClassDeclaration(ClassDeclaration) {}
  TClassDeclaration* GetReturnClass() const override { return FClassDeclaration; }
  TClassDeclaration* GetClassDeclaration() const { return FClassDeclaration; }

private:
  TClassDeclaration* FClassDeclaration;
};

class TCastExpression : public TSimpleExpression {
public:
  TCastExpression(const TSourcePosition& Position, int32_t ClassIndex, TClassDeclaration* ClassDeclaration,
                  std::unique_ptr<TExpression> Operand)
      : TSimpleExpression(Position, esCast, tyObject),
        FClassIndex(ClassIndex),
        FClassDeclaration(ClassDeclaration),
        FOperand(std::move(Operand)) {}
  TClassDeclaration* GetReturnClass() const override { return FClassDeclaration; }
  int32_t GetClassIndex() const { return FClassIndex; }
  TClassDeclaration* GetClassDeclaration() const { return FClassDeclaration; }
  TExpression* GetOperand() const { return FOperand.get(); }

private:
  int32_t FClassIndex;
  TClassDeclaration* FClassDeclaration;
  std::unique_ptr<TExpression> FOperand;
};

// Replaces a comparison of an object parameter with a class.
class TIsClassExpression : public TSimpleExpression {
public:
  TIsClassExpression(const TSourcePosition& Position, std::unique_ptr<TExpression> Operand,
                     TBinaryOperator Comparison, int32_t ClassIndex)
      : TSimpleExpression(Position, esIsClass, tyBool),
        FOperand(std::move(Operand)),
        FClassIndex(ClassIndex),
        FComparison(Comparison) {}
  TExpression* GetOperand() const { return FOperand.get(); }
  int32_t GetClassIndex() const { return FClassIndex; }
  TBinaryOperator GetComparison() const { return FComparison; }

private:
  std::unique_ptr<TExpression> FOperand;
  int32_t FClassIndex;
  TBinaryOperator FComparison;
};

class TKeywordExpression : public TExpression {
public:
  // Condition: of IF, ELSEIF, WHILE and UNTIL, the value of RETURN; absent
  // for the other keywords.
  TKeywordExpression(const TSourcePosition& Position, TKeyword Keyword, std::unique_ptr<TExpression> Condition)
      : TExpression(Position, esKeyword), FCondition(std::move(Condition)), FKeyword(Keyword) {}

  TClassDeclaration* GetReturnClass() const override { return FClassDeclaration; }
  TVariableType GetReturnType() const override;
  void SetReturnClass(TClassDeclaration* Value) override { FClassDeclaration = Value; }
  void SetReturnType(TVariableType Value) override;

  // IF, ELSEIF, WHILE, UNTIL and THIS have a value; GetReturnType raises for
  // the others.
  bool HasValue() const;
  TExpression* GetCondition() const { return FCondition.get(); }
  void SetCondition(std::unique_ptr<TExpression> Value) { FCondition = std::move(Value); }
  std::unique_ptr<TExpression> TakeCondition() { return std::move(FCondition); }
  TKeyword GetKeyword() const { return FKeyword; }

private:
  std::unique_ptr<TExpression> FCondition;
  TKeyword FKeyword;
  TClassDeclaration* FClassDeclaration = nullptr;
};

// A node that the checker types after construction.
class TCommonExpression : public TExpression {
public:
  TVariableType GetReturnType() const override;
  void SetReturnType(TVariableType Value) override {
    FType = Value;
    FTypeSet = true;
  }
  bool GetTypeSet() const { return FTypeSet; }

protected:
  using TExpression::TExpression;

private:
  TVariableType FType = tyUnknown;
  bool FTypeSet = false;
};

// Name without the leading at sign.
class TParameterExpression : public TCommonExpression {
public:
  TParameterExpression(const TSourcePosition& Position, std::string Name)
      : TCommonExpression(Position, esParameter), FName(std::move(Name)) {}
  const std::string& GetName() const { return FName; }

private:
  std::string FName;
};

class TUnaryOperatorExpression : public TCommonExpression {
public:
  TUnaryOperatorExpression(const TSourcePosition& Position, TUnaryOperator Operator,
                           std::unique_ptr<TExpression> Operand)
      : TCommonExpression(Position, esUnaryOperator), FOperator(Operator), FOperand(std::move(Operand)) {}
  TUnaryOperator GetOperator() const { return FOperator; }
  TExpression* GetOperand() const { return FOperand.get(); }
  void SetOperand(std::unique_ptr<TExpression> Value) { FOperand = std::move(Value); }
  std::unique_ptr<TExpression> TakeOperand() { return std::move(FOperand); }

private:
  TUnaryOperator FOperator;
  std::unique_ptr<TExpression> FOperand;
};

class TBinaryOperatorExpression : public TCommonExpression {
public:
  TBinaryOperatorExpression(const TSourcePosition& Position, TBinaryOperator Operator,
                            std::unique_ptr<TExpression> Left, std::unique_ptr<TExpression> Right)
      : TCommonExpression(Position, esBinaryOperator),
        FOperator(Operator),
        FLeft(std::move(Left)),
        FRight(std::move(Right)) {}

  TClassDeclaration* GetReturnClass() const override { return FClassDeclaration; }
  void SetReturnClass(TClassDeclaration* Value) override { FClassDeclaration = Value; }

  TBinaryOperator GetOperator() const { return FOperator; }
  TExpression* GetLeft() const { return FLeft.get(); }
  TExpression* GetRight() const { return FRight.get(); }
  void SetLeft(std::unique_ptr<TExpression> Value) { FLeft = std::move(Value); }
  void SetRight(std::unique_ptr<TExpression> Value) { FRight = std::move(Value); }
  std::unique_ptr<TExpression> TakeLeft() { return std::move(FLeft); }
  std::unique_ptr<TExpression> TakeRight() { return std::move(FRight); }

private:
  TBinaryOperator FOperator;
  std::unique_ptr<TExpression> FLeft;
  std::unique_ptr<TExpression> FRight;
  TClassDeclaration* FClassDeclaration = nullptr;
};

// A node with arguments. A slot may hold no expression: an open dimension
// "[]" of a dynamic array, or a slot whose argument was moved away.
class TCompoundExpression : public TCommonExpression {
public:
  void AddArgument(std::unique_ptr<TExpression> Argument);
  // Index from 0; an index outside the list raises EListError.
  TExpression* GetArgument(int32_t Index) const;
  int32_t GetArgumentCount() const { return static_cast<int32_t>(FArguments.size()); }
  // Replaces the slot without freeing what it held: the old expression goes
  // back to the caller, who moves it into another node.
  std::unique_ptr<TExpression> SetArgument(int32_t Index, std::unique_ptr<TExpression> Argument);
  // Empties the slot and hands its expression to the caller.
  std::unique_ptr<TExpression> TakeArgument(int32_t Index) { return SetArgument(Index, nullptr); }

protected:
  using TCommonExpression::TCommonExpression;

private:
  void CheckIndex(int32_t Index) const;

  std::vector<std::unique_ptr<TExpression>> FArguments;
};

// A resolved reference to a declared variable. Its answers read the symbol
// tables and live with them (CompExpressionsObjects.cpp).
class TStorageExpression : public TCompoundExpression {
public:
  // ClassIndex: -1 when the variable is no class member.
  TStorageExpression(const TSourcePosition& Position, TVariableStorage* Storage, int32_t ClassIndex)
      : TCompoundExpression(Position, esStorage), FClassIndex(ClassIndex), FStorage(Storage) {}

  // An array variable without index arguments stands for the whole array:
  // type tyArray, no class; otherwise the variable's type and class.
  TClassDeclaration* GetReturnClass() const override;
  TVariableType GetReturnType() const override;
  void SetReturnClass(TClassDeclaration* /*Value*/) override {}
  void SetReturnType(TVariableType /*Value*/) override {}

  int32_t GetClassIndex() const { return FClassIndex; }
  TVariableStorage* GetStorage() const { return FStorage; }

private:
  int32_t FClassIndex;
  TVariableStorage* FStorage;
};

class TVariableExpression : public TCompoundExpression {
public:
  TVariableExpression(const TSourcePosition& Position, std::string Name)
      : TCompoundExpression(Position, esVariable), FName(std::move(Name)) {}
  const std::string& GetName() const { return FName; }

private:
  std::string FName;
};

class TAbstractFunctionExpression : public TCompoundExpression {
protected:
  using TCompoundExpression::TCompoundExpression;
};

// Name: empty when the node stands for a class parameter's constructor.
class TFunctionExpression : public TAbstractFunctionExpression {
public:
  TFunctionExpression(const TSourcePosition& Position, std::string Name)
      : TAbstractFunctionExpression(Position, esFunction), FName(std::move(Name)) {}
  const std::string& GetName() const { return FName; }

private:
  std::string FName;
};

class TBuiltInFunctionExpression : public TAbstractFunctionExpression {
public:
  TBuiltInFunctionExpression(const TSourcePosition& Position, TUserFunction Function)
      : TAbstractFunctionExpression(Position, esBuiltInFunction), FFunction(Function) {}
  TBuiltInFunctionExpression(const TSourcePosition& Position, TUserFunction Function,
                             std::unique_ptr<TExpression> Argument);
  // Takes Source's position and moves all its arguments over in order; Source
  // keeps only empty slots, so freeing it frees none of them.
  TBuiltInFunctionExpression(TCompoundExpression& Source, TUserFunction Function);

  TUserFunction GetFunction() const { return FFunction; }

private:
  TUserFunction FFunction;
};

// Name: the name of a function parameter.
class TUserFunctionExpression : public TAbstractFunctionExpression {
public:
  TUserFunctionExpression(const TSourcePosition& Position, std::string Name)
      : TAbstractFunctionExpression(Position, esUserFunction), FName(std::move(Name)) {}
  const std::string& GetName() const { return FName; }

private:
  std::string FName;
};

// A resolved call of a declared function. Its answers read the symbol tables
// and live with them (CompExpressionsObjects.cpp).
class TFunctionCallExpression : public TAbstractFunctionExpression {
public:
  TFunctionCallExpression(const TSourcePosition& Position, TFunctionDeclaration* Declaration, int32_t ClassIndex)
      : TAbstractFunctionExpression(Position, esFunctionCall), FClassIndex(ClassIndex), FDeclaration(Declaration) {}

  // The declaration's return class and type.
  TClassDeclaration* GetReturnClass() const override;
  TVariableType GetReturnType() const override;
  void SetReturnClass(TClassDeclaration* /*Value*/) override {}
  void SetReturnType(TVariableType /*Value*/) override {}

  int32_t GetClassIndex() const { return FClassIndex; }
  TFunctionDeclaration* GetDeclaration() const { return FDeclaration; }

private:
  int32_t FClassIndex;
  TFunctionDeclaration* FDeclaration;
};

class TFunctionDeclExpression : public TAbstractExpression {
public:
  TFunctionDeclExpression(const TSourcePosition& Position, TFunctionDeclaration* Declaration)
      : TAbstractExpression(Position, esFunctionDecl), FDeclaration(Declaration) {}
  TFunctionDeclaration* GetDeclaration() const { return FDeclaration; }

private:
  TFunctionDeclaration* FDeclaration;
};

class TNewExpression : public TExpression {
public:
  // ClassParamName: empty when a class name follows "new".
  TNewExpression(const TSourcePosition& Position, std::unique_ptr<TFunctionExpression> ConstructorCall,
                 std::string ClassParamName)
      : TExpression(Position, esNew),
        FConstructorCall(std::move(ConstructorCall)),
        FClassParamName(std::move(ClassParamName)) {}

  TClassDeclaration* GetReturnClass() const override { return FClassDeclaration; }
  TVariableType GetReturnType() const override { return tyObject; }
  void SetReturnClass(TClassDeclaration* Value) override { FClassDeclaration = Value; }
  void SetReturnType(TVariableType Value) override;

  // The parsed call until the checker replaces it by the resolved one.
  TAbstractFunctionExpression* GetConstructorCall() const { return FConstructorCall.get(); }
  void SetConstructorCall(std::unique_ptr<TAbstractFunctionExpression> Value) { FConstructorCall = std::move(Value); }
  std::unique_ptr<TAbstractFunctionExpression> TakeConstructorCall() { return std::move(FConstructorCall); }
  const std::string& GetClassParamName() const { return FClassParamName; }
  TClassDeclaration* GetClassDeclaration() const { return FClassDeclaration; }

private:
  std::unique_ptr<TAbstractFunctionExpression> FConstructorCall;
  std::string FClassParamName;
  TClassDeclaration* FClassDeclaration = nullptr;
};

class TDeclarationExpression : public TAbstractExpression {
public:
  // Declared: a variable expression with its array dimensions, or a
  // predefined expression.
  TDeclarationExpression(const TSourcePosition& Position, TVariableType Type, std::unique_ptr<TExpression> Declared)
      : TAbstractExpression(Position, esDeclaration), FType(Type), FDeclared(std::move(Declared)) {}
  // A variable of a class: the type is tyClass.
  TDeclarationExpression(const TSourcePosition& Position, std::string ClassName,
                         std::unique_ptr<TExpression> Declared)
      : TAbstractExpression(Position, esDeclaration),
        FClassName(std::move(ClassName)),
        FType(tyClass),
        FDeclared(std::move(Declared)) {}

  // Empty for a plain type.
  const std::string& GetClassName() const { return FClassName; }
  TVariableType GetDeclaredType() const { return FType; }
  TExpression* GetDeclared() const { return FDeclared.get(); }
  std::unique_ptr<TExpression> TakeDeclared() { return std::move(FDeclared); }

private:
  std::string FClassName;
  TVariableType FType;
  std::unique_ptr<TExpression> FDeclared;
};

class TArrayInitExpression : public TAbstractExpression {
public:
  // Expression must not be none: the node takes its position.
  TArrayInitExpression(std::unique_ptr<TExpression> Expression, TVariableStorage* Storage);
  TExpression* GetExpression() const { return FExpression.get(); }
  TVariableStorage* GetStorage() const { return FStorage; }

private:
  std::unique_ptr<TExpression> FExpression;
  TVariableStorage* FStorage;
};

class TSettingExpression : public TAbstractExpression {
public:
  // Value must not be none: the node takes its position.
  TSettingExpression(std::string Name, std::unique_ptr<TExpression> Value, TVariableType RequiredType);

  // Whether the value may refer to formula parameters.
  virtual bool AllowsParameters() const { return true; }
  // Rank among the settings at the start of a section: higher comes first.
  virtual int32_t GetOrder() const { return 0; }
  // Value: the constant that evaluating the value expression produced.
  virtual void Apply(ISettingExpressionContext* Context, TConstant* Value);

  const std::string& GetName() const { return FName; }
  TExpression* GetValue() const { return FValue.get(); }
  // The checker replaces the value by its checked form.
  void SetValue(std::unique_ptr<TExpression> Value) { FValue = std::move(Value); }
  std::unique_ptr<TExpression> TakeValue() { return std::move(FValue); }
  TVariableType GetRequiredType() const { return FRequiredType; }

private:
  std::unique_ptr<TExpression> FValue;
  TVariableType FRequiredType;
  std::string FName;
};

class TDirectiveExpression : public TAbstractExpression {
public:
  TDirectiveExpression(const TSourcePosition& Position, TDirectiveAction Action, std::string Name)
      : TAbstractExpression(Position, esDirective), FAction(Action), FName(std::move(Name)) {}
  TDirectiveAction GetAction() const { return FAction; }
  const std::string& GetName() const { return FName; }

private:
  TDirectiveAction FAction;
  std::string FName;
};
