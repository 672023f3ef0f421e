/*
 * Checks the constant classes of the compiler: how they compare, how they are made from a type, a
 * number, a text or an edited value, and how they are written back as text. Several tests judge a
 * result through IsEqual, so they rest on the strict comparison that the first test pins down.
 * Where the digits themselves matter, the tests read the text or the number instead. The literal
 * tests at the end swap a factory that outlives a single test, so their fixture saves it first and
 * puts it back afterwards.
 */
#include "compiler/CompConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "compiler/CompLiterals.h"
#include "compiler/CompLiteralsKinds.h"
#include "general/GenValues.h"
#include "general/HugeMath.h"

namespace {

// Builds a configuration for one precision. The tests pass a digit count only together with
// fpHuge; the double and extended ones leave it at 0.
TFloatConfiguration MakeConfiguration(TFloatPrecision Precision, int32_t Digits = 0) {
  TFloatConfiguration Configuration;
  Configuration.SetDigits(Digits);
  Configuration.SetPrecision(Precision);
  return Configuration;
}

// Equality here is stricter than the == of floating point. 0 and -0 differ because their sign bits
// differ, and a NaN equals itself because its bits match. Type and precision count too, so a
// double 1 is not an extended 1. Colours are the exception: one with a NaN channel is unequal even
// to an identical colour, as in a float comparison.
TEST(CompConstantsTest, IsEqualComparesTypePrecisionAndExactBits) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const float FloatNaN = std::numeric_limits<float>::quiet_NaN();
  const TFloatColor Red{1, 0, 0, 1};
  const TFloatColor Invalid{FloatNaN, 0, 0, 1};
  struct TCase {
    std::shared_ptr<TConstant> A;
    std::shared_ptr<TConstant> B;
    bool Equal;
    // Printed when a row fails, since the values alone would not tell 0 from -0 or one NaN from
    // another.
    const char* What;
  };
  const TCase Cases[] = {
      {std::make_shared<TDoubleFloatConstant>(0.0), std::make_shared<TDoubleFloatConstant>(-0.0), false, "0 and -0"},
      {std::make_shared<TDoubleFloatConstant>(NaN), std::make_shared<TDoubleFloatConstant>(NaN), true, "same NaN"},
      {std::make_shared<TDoubleFloatConstant>(NaN), std::make_shared<TDoubleFloatConstant>(-NaN), false, "NaNs of two signs"},
      {std::make_shared<TDoubleFloatConstant>(1.0), std::make_shared<TExtendedFloatConstant>(1.0L), false,
       "double and extended 1"},
      {std::make_shared<TExtendedFloatConstant>(0.1L), std::make_shared<TExtendedFloatConstant>(0.1L), true,
       "extended 0.1"},
      {std::make_shared<TExtendedFloatConstant>(0.0L), std::make_shared<TExtendedFloatConstant>(-0.0L), false,
       "extended 0 and -0"},
      {std::make_shared<TExtendedComplexConstant>(1.0L, 0.0L), std::make_shared<TExtendedComplexConstant>(1.0L, -0.0L),
       false, "complex (1, 0) and (1, -0)"},
      {std::make_shared<TDoubleComplexConstant>(1.0), std::make_shared<TDoubleComplexConstant>(1.0, 0.0), true,
       "complex (1, 0) both ways"},
      {std::make_shared<TDoubleComplexConstant>(1.0), std::make_shared<TDoubleFloatConstant>(1.0), false,
       "complex and float 1"},
      {std::make_shared<TNullConstant>(), std::make_shared<TNullConstant>(), true, "null and null"},
      {std::make_shared<TColorConstant>(Red), std::make_shared<TColorConstant>(Red), true, "red and red"},
      {std::make_shared<TColorConstant>(Invalid), std::make_shared<TColorConstant>(Invalid), false,
       "colours with a NaN channel"},
      {std::make_shared<TIntConstant>(1), std::make_shared<TBoolConstant>(true), false, "int 1 and true"},
      {std::make_shared<TBoolConstant>(true), std::make_shared<TBoolConstant>(true), true, "true and true"},
      {std::make_shared<THugeFloatConstant>(30, 1.5L), std::make_shared<THugeFloatConstant>(30, 1.5L), true,
       "arbitrary 1.5"},
      {std::make_shared<THugeFloatConstant>(30, 1.5L), std::make_shared<TExtendedFloatConstant>(1.5L), false,
       "arbitrary and extended 1.5"},
      {std::make_shared<THugeComplexConstant>(30, 2.0L), std::make_shared<THugeComplexConstant>(30, 2.0L), true,
       "arbitrary complex 2"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Case.A->IsEqual(*Case.B), Case.Equal) << Case.What;
    // The operands may be of different classes, so each runs its own IsEqual; asking both ways
    // shows that the answer is symmetric.
    EXPECT_EQ(Case.B->IsEqual(*Case.A), Case.Equal) << Case.What << " (reversed)";
  }
}

// An integer takes the nearest whole number, and a tie goes to the even neighbour: 2.5 gives 2,
// 3.5 gives 4 and -2.5 gives -2, while 2.6 gives 3. A bool comes out false and a colour or object
// as the default colour, although the value passed is 1. A complex constant gets the value as its
// real part and zero as its imaginary part.
TEST(CompConstantsTest, CreateConstantByTypeAndPrecision) {
  const TFloatConfiguration Double = MakeConfiguration(fpDouble);
  const TFloatConfiguration Extended = MakeConfiguration(fpExtended);
  const TFloatConfiguration Huge = MakeConfiguration(fpHuge, 40);
  struct TCase {
    TVariableType Type;
    // Points at one of the three local configurations, which live as long as the table.
    const TFloatConfiguration* Configuration;
    long double Value;
    std::shared_ptr<TConstant> Expected;
  };
  const TCase Cases[] = {
      {tyInt, &Double, 2.5L, std::make_shared<TIntConstant>(2)},
      {tyInt, &Double, 3.5L, std::make_shared<TIntConstant>(4)},
      {tyInt, &Extended, -2.5L, std::make_shared<TIntConstant>(-2)},
      {tyInt, &Double, 2.6L, std::make_shared<TIntConstant>(3)},
      {tyBool, &Double, 1.0L, std::make_shared<TBoolConstant>(false)},
      {tyColor, &Double, 1.0L, std::make_shared<TColorConstant>()},
      {tyObject, &Huge, 1.0L, std::make_shared<TColorConstant>()},
      {tyFloat, &Double, 0.1L, std::make_shared<TDoubleFloatConstant>(0.1)},
      {tyFloat, &Extended, 0.1L, std::make_shared<TExtendedFloatConstant>(0.1L)},
      {tyFloat, &Huge, 0.5L, std::make_shared<THugeFloatConstant>(40, 0.5L)},
      {tyComplex, &Double, 3.0L, std::make_shared<TDoubleComplexConstant>(3.0, 0.0)},
      {tyComplex, &Extended, 3.0L, std::make_shared<TExtendedComplexConstant>(3.0L, 0.0L)},
      {tyComplex, &Huge, 3.0L, std::make_shared<THugeComplexConstant>(40, 3.0L)},
  };
  for (const TCase& Case : Cases) {
    const std::unique_ptr<TConstant> Made = CreateConstant(Case.Type, Case.Configuration, Case.Value);
    // IsEqual also compares class and precision, so a constant of the right value but the wrong
    // kind fails here. The casts serve only the failure message.
    EXPECT_TRUE(Made->IsEqual(*Case.Expected)) << int(Case.Type) << " " << double(Case.Value);
  }
}

TEST(CompConstantsTest, ConstantsFromTextInEveryPrecision) {
  const TFloatConfiguration Huge = MakeConfiguration(fpHuge, 40);
  const TFloatConfiguration Extended = MakeConfiguration(fpExtended);
  // The text has to be read straight into a long double. Where that type is wider than double, a
  // detour through double would leave other bits than 0.1L has.
  EXPECT_TRUE(CreateFloatConstantFromText(&Extended, "0.1")->IsEqual(TExtendedFloatConstant(0.1L)));
  // Has more digits than a long double can hold, so getting the same text back shows that no
  // machine float lay in between.
  const std::unique_ptr<TConstant> Third = CreateFloatConstantFromText(&Huge, "0.3333333333333333333333333333333333333333");
  EXPECT_EQ(dynamic_cast<THugeFloatConstant&>(*Third).GetHugeValue()->GetText(),
            "0.3333333333333333333333333333333333333333");
  const std::unique_ptr<TConstant> Complex = CreateComplexConstantFromText(&Huge, "1", "-2.5");
  auto& Parts = *dynamic_cast<THugeComplexConstant&>(*Complex).GetHugeComplexValue();
  EXPECT_EQ(Parts.GetRe()->GetText(), "1");
  EXPECT_EQ(Parts.GetIm()->GetText(), "-2.5");
  EXPECT_THROW(TDoubleFloatConstant::CreateFromText("1.5x"), Exception);
  EXPECT_THROW(TExtendedComplexConstant::CreateFromText("1", ""), Exception);
}

TEST(CompConstantsTest, WriteToValueUsesEachPrecisionsText) {
  struct TCase {
    std::shared_ptr<TFloatConstant> Constant;
    std::string Text;
  };
  auto Huge = std::make_shared<THugeFloatConstant>(30, 1.0L);
  // Divides in place at 30 digits. Starting from 1.0L / 3.0L would carry over only the digits of a
  // long double. It must come before the table, whose last row shares this object.
  Huge->GetHugeValue()->DivInt(3);
  const TCase Cases[] = {
      {std::make_shared<TDoubleFloatConstant>(0.1), "0.1"},
      // The double's 15 significant digits.
      {std::make_shared<TDoubleFloatConstant>(1.0 / 3.0), "0.333333333333333"},
      {std::make_shared<TDoubleFloatConstant>(-2.5e-7), "-2.5E-7"},
      {std::make_shared<TExtendedFloatConstant>(1.0L / 3.0L), "0.333333333333333333"},
      {Huge, "0.333333333333333333333333333333"},
  };
  for (const TCase& Case : Cases) {
    TFloatValue Value;
    Case.Constant->WriteToValue(&Value);
    EXPECT_EQ(Value.GetText(), Case.Text);
  }
  TComplexValue Complex;
  TExtendedComplexConstant(1.0L / 3.0L, -0.1L).WriteToValue(&Complex);
  EXPECT_EQ(Complex.GetRealText(), "0.333333333333333333");
  EXPECT_EQ(Complex.GetImagText(), "-0.1");
  // Writes into the value that still holds the previous parts, so both have to be replaced. At 15
  // digits 2/3 rounds up to end in 7.
  TDoubleComplexConstant(2.0 / 3.0, 1e20).WriteToValue(&Complex);
  EXPECT_EQ(Complex.GetRealText(), "0.666666666666667");
  EXPECT_EQ(Complex.GetImagText(), "1E20");
}

TEST(CompConstantsTest, ReadFromValueKeepsWhatEachPrecisionHolds) {
  TFloatValue Value;
  const std::string Sixty = "1.23456789012345678901234567890123456789012345678901234567891";
  Value.SetText(Sixty);
  TDoubleFloatConstant Double(0);
  Double.ReadFromValue(&Value);
  EXPECT_EQ(Double.GetDoubleValue(), 1.2345678901234567);
  THugeFloatConstant Huge(60);
  Huge.ReadFromValue(&Value);
  // The 61 characters are the leading 1, the point and 59 decimals, which makes 60 significant
  // digits. Anything the constant prints beyond its 60 digits is left out of the comparison.
  EXPECT_EQ(Huge.GetHugeValue()->GetText().substr(0, 61), Sixty.substr(0, 61));
  TComplexValue Complex;
  // A short real part and a long imaginary part, so that swapped parts would show.
  Complex.SetText("0.1", Sixty);
  THugeComplexConstant HugeComplex(60, 0);
  HugeComplex.ReadFromValue(&Complex);
  EXPECT_EQ(HugeComplex.GetHugeComplexValue()->GetRe()->GetText(), "0.1");
  EXPECT_EQ(HugeComplex.GetHugeComplexValue()->GetIm()->GetText().substr(0, 61), Sixty.substr(0, 61));
  TExtendedComplexConstant Extended(0);
  Extended.ReadFromValue(&Complex);
  EXPECT_EQ(Extended.GetExtendedRe(), 0.1L);
  const TFloatConfiguration HugeConfiguration = MakeConfiguration(fpHuge, 60);
  // Creating from a value must give the same constant as reading into an existing one, which needs
  // the same 60 digits in the configuration.
  EXPECT_TRUE(CreateComplexConstantFromValue(&HugeConfiguration, &Complex)->IsEqual(HugeComplex));
}

// The literals of the front end make these constants once the makers are in.
class CompConstantsLiteralTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Setting a factory hands back the one in place before. It is kept before the makers are
    // installed, so that TearDown restores the state the test found.
    FPrevious = SetLiteralConstantFactory(TLiteralConstantFactory());
    InstallLiteralConstantMakers();
  }
  void TearDown() override { SetLiteralConstantFactory(FPrevious); }

private:
  TLiteralConstantFactory FPrevious;
};

// One literal serves all three configurations, and the precision is chosen only when the constant
// is made. The extended result has the bits of 0.1L, and the arbitrary one prints plain 0.1,
// without the tail of digits that a binary 0.1 would show at 30 digits.
TEST_F(CompConstantsLiteralTest, LiteralsMakeTheConstantsOfTheConfiguration) {
  TFloatConfiguration Double = MakeConfiguration(fpDouble);
  TFloatConfiguration Extended = MakeConfiguration(fpExtended);
  TFloatConfiguration Huge = MakeConfiguration(fpHuge, 30);
  TFloatLiteral Float;
  Float.SetText("0.1");
  EXPECT_TRUE(Float.CreateConstant(&Double)->IsEqual(TDoubleFloatConstant(0.1)));
  EXPECT_TRUE(Float.CreateConstant(&Extended)->IsEqual(TExtendedFloatConstant(0.1L)));
  // The temporary constant lives until the end of the full statement, so the reference from the
  // cast stays valid while the text is read.
  EXPECT_EQ(dynamic_cast<THugeFloatConstant&>(*Float.CreateConstant(&Huge)).GetHugeValue()->GetText(), "0.1");
  TComplexLiteral Complex;
  Complex.SetText("(1.5, -2)");
  EXPECT_TRUE(Complex.CreateConstant(&Extended)->IsEqual(TExtendedComplexConstant(1.5L, -2.0L)));
  EXPECT_TRUE(TIntLiteral(-7).CreateConstant(&Double)->IsEqual(TIntConstant(-7)));
  EXPECT_TRUE(TBoolLiteral(true).CreateConstant(&Double)->IsEqual(TBoolConstant(true)));
  EXPECT_TRUE(TNullLiteral().CreateConstant(&Double)->IsEqual(TNullConstant()));
  // Out of range: infinity, not a trap.
  Float.SetText("1e400");
  const std::unique_ptr<TConstant> Large = Float.CreateConstant(&Double);
  EXPECT_TRUE(std::isinf(dynamic_cast<TDoubleFloatConstant&>(*Large).GetDoubleValue()));
}

}  // namespace
