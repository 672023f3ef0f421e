/*
 * Folds constant operations by reading each operand into a common value, computing with the model
 * routines and writing the result as a constant in the configured precision. Real and complex work
 * is done in long double and narrowed only on writing. Operands are released after the result
 * exists, so a fold that throws leaves them with the caller. Whatever the evaluator does not cover
 * raises an internal error instead of giving a wrong value.
 */
#pragma once
// A constant evaluator for the byte-code tests that folds through the plain
// evaluations of the run-time routines (CompRoutinesModel.h) instead of
// generated code: the same formulas and special cases, in double and
// extended precision. Install it with SetConstantEvaluatorMaker(&TModelEvaluator::Make).

#include <memory>
#include <vector>

#include "compiler/CompConstants.h"
#include "compiler/CompEvaluator.h"
#include "compiler/CompRoutinesModel.h"
#include "general/HugeMath.h"

class TModelEvaluator : public IConstantEvaluator {
public:
  // The configuration is borrowed and must outlive the evaluator; Write asks it for the precision
  // at each fold.
  explicit TModelEvaluator(TFloatConfiguration* Configuration) : FConfiguration(Configuration) {}
  static std::unique_ptr<IConstantEvaluator> Make(TFloatConfiguration* Configuration) {
    return std::make_unique<TModelEvaluator>(Configuration);
  }

  std::unique_ptr<TConstant> EvaluateBinary(TBinaryOperator Operator, std::unique_ptr<TConstant>& Left,
                                            std::unique_ptr<TConstant>& Right, TVariableType ResultType) override {
    const TValue L = Read(*Left);
    const TValue R = Read(*Right);
    TValue Result;
    Result.Type = ResultType;
    if (L.Type == tyBool && R.Type == tyBool) {
      // Two bools can only be compared for equality. The next line serves both operators: for true
      // and false with boBoolNotEqual, the operands are not equal and the operator is not
      // boBoolEqual, so false == false gives true.
      if (Operator != boBoolEqual && Operator != boBoolNotEqual) NotFolded();
      Result.Bool = (L.Bool == R.Bool) == (Operator == boBoolEqual);
    } else if (L.Type == tyInt && R.Type == tyInt && ResultType != tyFloat) {
      // Reached only when the result is not a float. An integer division with a float result goes
      // to the real branch below, where 1 / 2 gives 0.5. Comparisons deliver their answer through
      // Result.Bool.
      Result.Int = IntOperation(Operator, L.Int, R.Int, Result.Bool);
    } else if (L.Type == tyComplex || R.Type == tyComplex) {
      // One complex operand is enough to come here. The other is widened with a zero imaginary
      // part, so 2 * (1, 3) is computed as (2, 0) * (1, 3).
      const TModelComplex X = L.Complex();
      const TModelComplex Y = R.Complex();
      switch (Operator) {
        case boAdd: Result.Value = Model_rtcAdd(X, Y); break;
        case boSubtract: Result.Value = Model_rtcSub(X, Y); break;
        case boMultiply: Result.Value = Model_rtcMul(X, Y); break;
        case boDivide: Result.Value = Model_rtcDiv(X, Y); break;
        case boPower: Result.Value = Model_rtcPower(X, Y); break;
        // The compare routine answers true when the values differ, hence the negation for
        // equality. Complex values have no order, so the less and more operators are not folded.
        case boBoolEqual: Result.Bool = !Model_rtcCompare(X, Y); break;
        case boBoolNotEqual: Result.Bool = Model_rtcCompare(X, Y); break;
        default: NotFolded();
      }
    } else {
      const long double X = L.Real();
      const long double Y = R.Real();
      switch (Operator) {
        case boAdd: Result.Value.Re = Model_rtfAdd(X, Y); break;
        case boSubtract: Result.Value.Re = Model_rtfSub(X, Y); break;
        case boMultiply: Result.Value.Re = Model_rtfMul(X, Y); break;
        case boDivide: Result.Value.Re = Model_rtfDiv(X, Y); break;
        case boPower: Result.Value.Re = Model_rtfPower(X, Y); break;
        case boModulus: Result.Value.Re = Model_rtfMod(X, Y); break;
        case boBoolEqual: Result.Bool = X == Y; break;
        case boBoolNotEqual: Result.Bool = X != Y; break;
        case boBoolLess: Result.Bool = X < Y; break;
        case boBoolLessEqual: Result.Bool = X <= Y; break;
        case boBoolMore: Result.Bool = X > Y; break;
        case boBoolMoreEqual: Result.Bool = X >= Y; break;
        default: NotFolded();
      }
    }
    // Writing can still throw, so the operands are released only afterwards.
    std::unique_ptr<TConstant> Constant = Write(Result);
    Left.reset();
    Right.reset();
    return Constant;
  }

  std::unique_ptr<TConstant> EvaluateUnary(TUnaryOperator Operator, std::unique_ptr<TConstant>& Operand,
                                           TVariableType ResultType) override {
    const TValue X = Read(*Operand);
    TValue Result;
    Result.Type = ResultType;
    switch (Operator) {
      case uoNegate:
        // Negates in unsigned arithmetic, because negating -2147483648 as a signed value would
        // overflow. Here it wraps and gives -2147483648 again.
        if (X.Type == tyInt) Result.Int = static_cast<int32_t>(0u - static_cast<uint32_t>(X.Int));
        else if (X.Type == tyComplex) Result.Value = Model_rtcNegate(X.Value);
        else Result.Value.Re = Model_rtfNegate(X.Value.Re);
        break;
      case uoBoolNot: Result.Bool = !X.Bool; break;
      // Widens the operand first, so a real 3 is handled as (3, 0) by the same routine.
      case uoSqrMod: Result.Value.Re = Model_rtcSqrMod(X.Complex()); break;
      default: NotFolded();
    }
    std::unique_ptr<TConstant> Constant = Write(Result);
    Operand.reset();
    return Constant;
  }

  std::unique_ptr<TConstant> EvaluateFunction(TUserFunction Function, std::vector<std::unique_ptr<TConstant>>& Arguments,
                                              TVariableType ResultType) override {
    // Returns directly, because a color does not depend on the float precision and Write has no
    // case for it. The arguments are read before they are released.
    if (Function == fnRGB && Arguments.size() == 3) {
      // The channels as singles, opaque.
      TFloatColor Color{static_cast<float>(Read(*Arguments[0]).Real()), static_cast<float>(Read(*Arguments[1]).Real()),
                        static_cast<float>(Read(*Arguments[2]).Real()), 1.0f};
      for (auto& Argument : Arguments) Argument.reset();
      return std::make_unique<TColorConstant>(Color);
    }
    if (Arguments.size() != 1) NotFolded();
    const TValue X = Read(*Arguments[0]);
    TValue Result;
    Result.Type = ResultType;
    // Chooses between the complex and the real routine for functions that have both. The real ones
    // go through Real(), which also accepts an integer argument.
    const bool Complex = X.Type == tyComplex;
    switch (Function) {
      case fnToFloat: Result.Value.Re = X.Real(); break;
      case fnToComplex: Result.Value = X.Complex(); break;
      // A bool becomes 1 or 0, and an integer passes through unchanged.
      case fnToInt: Result.Int = X.Type == tyBool ? (X.Bool ? 1 : 0) : X.Int; break;
      case fnReal: Result.Value.Re = Model_rtcReal(X.Value); break;
      case fnImag: Result.Value.Re = Model_rtcImag(X.Value); break;
      case fnCAbs: Result.Value.Re = Model_rtcCAbs(X.Value); break;
      case fnRecip:
        if (Complex) Result.Value = Model_rtcRecip(X.Value);
        else Result.Value.Re = Model_rtfRecip(X.Real());
        break;
      case fnSqrt:
        if (Complex) Result.Value = Model_rtcSqrt(X.Value);
        else Result.Value.Re = Model_rtfSqrt(X.Real());
        break;
      case fnLog:
        if (Complex) Result.Value = Model_rtcLog(X.Value);
        else Result.Value.Re = Model_rtfLog(X.Real());
        break;
      case fnSin:
        if (Complex) Result.Value = Model_rtcSin(X.Value);
        else Result.Value.Re = Model_rtfSin(X.Real());
        break;
      case fnSqr:
        if (Complex) Result.Value = Model_rtcSqr(X.Value);
        else if (X.Type == tyInt) Result.Int = X.Int * X.Int;
        else Result.Value.Re = Model_rtfSqr(X.Real());
        break;
      default: NotFolded();
    }
    std::unique_ptr<TConstant> Constant = Write(Result);
    for (auto& Argument : Arguments) Argument.reset();
    return Constant;
  }

private:
  // Common form of an operand or a result. Type says which of Value, Int and Bool counts; the
  // others keep their zero defaults. A real number uses just the Re part of Value.
  struct TValue {
    TVariableType Type = tyUnknown;
    TModelComplex Value{0, 0};
    int32_t Int = 0;
    bool Bool = false;
    long double Real() const { return Type == tyInt ? Int : Value.Re; }
    // Takes the imaginary part only from a complex value, so an integer 3 becomes (3, 0).
    TModelComplex Complex() const { return TModelComplex{Real(), Type == tyComplex ? Value.Im : 0}; }
  };

  // Marked as not returning, so a switch may end in it without a value to return.
  [[noreturn]] static void NotFolded() { throw EInternalCompilerError("not folded by the model evaluator"); }

  // Arithmetic returns its result, while comparisons set Bool and return 0. Sums, differences and
  // products are formed unsigned so that overflow wraps: 2147483647 + 1 gives -2147483648.
  // Division and power have no integer form here and are not folded.
  static int32_t IntOperation(TBinaryOperator Operator, int32_t X, int32_t Y, bool& Bool) {
    const auto U = [](int32_t V) { return static_cast<uint32_t>(V); };
    switch (Operator) {
      case boAdd: return static_cast<int32_t>(U(X) + U(Y));
      case boSubtract: return static_cast<int32_t>(U(X) - U(Y));
      case boMultiply: return static_cast<int32_t>(U(X) * U(Y));
      case boModulus: return Model_rtiMod(X, Y);
      case boBoolEqual: Bool = X == Y; return 0;
      case boBoolNotEqual: Bool = X != Y; return 0;
      case boBoolLess: Bool = X < Y; return 0;
      case boBoolLessEqual: Bool = X <= Y; return 0;
      case boBoolMore: Bool = X > Y; return 0;
      case boBoolMoreEqual: Bool = X >= Y; return 0;
      default: NotFolded();
    }
  }

  // Tries the constant classes in turn and widens the value to long double. Arbitrary precision
  // values are cut to extended here, so digits beyond that are lost before the operation. Other
  // constants, colors among them, are not folded.
  static TValue Read(const TConstant& C) {
    TValue V;
    V.Type = C.GetConstantType();
    if (auto* B = dynamic_cast<const TBoolConstant*>(&C)) V.Bool = B->GetBoolValue();
    else if (auto* I = dynamic_cast<const TIntConstant*>(&C)) V.Int = I->GetIntValue();
    else if (auto* D = dynamic_cast<const TDoubleFloatConstant*>(&C)) V.Value.Re = D->GetDoubleValue();
    else if (auto* E = dynamic_cast<const TExtendedFloatConstant*>(&C)) V.Value.Re = E->GetExtendedValue();
    else if (auto* DC = dynamic_cast<const TDoubleComplexConstant*>(&C)) V.Value = {DC->GetDoubleRe(), DC->GetDoubleIm()};
    else if (auto* EC = dynamic_cast<const TExtendedComplexConstant*>(&C)) V.Value = EC->GetValue();
    else if (auto* H = dynamic_cast<const THugeFloatConstant*>(&C)) V.Value.Re = H->GetHugeValue()->GetExtended();
    else if (auto* HC = dynamic_cast<const THugeComplexConstant*>(&C))
      V.Value = {HC->GetHugeComplexValue()->GetRe()->GetExtended(), HC->GetHugeComplexValue()->GetIm()->GetExtended()};
    else NotFolded();
    return V;
  }

  std::unique_ptr<TConstant> Write(const TValue& V) const {
    const bool Double = FConfiguration->GetPrecision() == fpDouble;
    // Arbitrary precision only through extended values: enough for tests of
    // the code around a fold.
    if (FConfiguration->GetPrecision() == fpHuge && (V.Type == tyFloat || V.Type == tyComplex)) {
      // The constant is created from the real part alone. For a complex result the imaginary part
      // is set afterwards, and the cast is null for a float.
      std::unique_ptr<TConstant> Result = CreateConstant(V.Type, FConfiguration, V.Value.Re);
      if (auto* Complex = dynamic_cast<THugeComplexConstant*>(Result.get()))
        Complex->GetHugeComplexValue()->GetIm()->SetExtended(V.Value.Im);
      return Result;
    }
    // Bools and integers look the same in every precision. Floats are rounded to double only here,
    // once, after the whole operation ran in long double; any other type is refused.
    switch (V.Type) {
      case tyBool: return std::make_unique<TBoolConstant>(V.Bool);
      case tyInt: return std::make_unique<TIntConstant>(V.Int);
      case tyFloat:
        if (Double) return std::make_unique<TDoubleFloatConstant>(static_cast<double>(V.Value.Re));
        return std::make_unique<TExtendedFloatConstant>(V.Value.Re);
      case tyComplex:
        if (Double)
          return std::make_unique<TDoubleComplexConstant>(static_cast<double>(V.Value.Re),
                                                          static_cast<double>(V.Value.Im));
        return std::make_unique<TExtendedComplexConstant>(V.Value.Re, V.Value.Im);
      default: NotFolded();
    }
  }

  TFloatConfiguration* FConfiguration;
};
