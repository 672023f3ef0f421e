/*
 * Checks the literal kinds bool, int, float, complex and null: which texts they accept and give
 * back, how they change sign, and how they turn into constants through an installable set of maker
 * functions. The first tests work on literals alone and compare exact error texts. The later ones
 * install makers that wrap their arguments in a TTestConstant, so what a literal passed on can be
 * read back; the float and complex makers also record the FPU state they run under. The makers,
 * LastCall and MakerFailure are global, so the fixture sets them up before each test and puts the
 * previous makers and FPU state back afterwards.
 */
#include "compiler/CompLiteralsKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "general/GenValues.h"
#include "tests/support/FPUTestSupport.h"

namespace {

// Only ELiteralError is turned into text; another exception type passes through and fails the
// test. When nothing is raised the placeholder comes back, which equals none of the expected
// messages, so a missing exception shows as a plain text mismatch.
template <typename T>
std::string MessageOf(T&& Action) {
  try {
    Action();
  } catch (const ELiteralError& E) {
    return E.GetMessage();
  }
  return "(no ELiteralError)";
}

// --- Texts, SetText and Invert ----------------------------------------------

TEST(CompLiteralsTest, EachKindHasItsTypeAndStartingText) {
  struct TCase {
    std::unique_ptr<TLiteral> Literal;
    TVariableType Type;
    std::string Text;
  };
  // A plain array rather than a vector: the cases own their literals through unique_ptr, and a
  // vector's initializer list would have to copy them.
  TCase Cases[] = {
      {std::make_unique<TBoolLiteral>(true), tyBool, "True"},
      {std::make_unique<TBoolLiteral>(false), tyBool, "False"},
      {std::make_unique<TIntLiteral>(0), tyInt, "0"},
      {std::make_unique<TIntLiteral>(-5), tyInt, "-5"},
      {std::make_unique<TIntLiteral>(2147483647), tyInt, "2147483647"},
      {std::make_unique<TIntLiteral>(INT32_MIN), tyInt, "-2147483648"},
      {std::make_unique<TFloatLiteral>(), tyFloat, "0"},
      {std::make_unique<TComplexLiteral>(), tyComplex, "(0,0)"},
      {std::make_unique<TNullLiteral>(), tyObject, "0"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(C.Literal->GetType(), C.Type) << C.Text;
    EXPECT_EQ(C.Literal->GetText(), C.Text);
  }
}

TEST(CompLiteralsTest, BoolSetTextTakesTrueOrFalseInAnyCase) {
  TBoolLiteral Literal(false);
  for (const char* Text : {"TRUE", "true", "tRuE"}) {
    // Starting from False in each round proves that the text under test made the value true, not
    // the round before it.
    Literal.SetText("False");
    Literal.SetText(Text);
    EXPECT_TRUE(Literal.GetValue()) << Text;
    EXPECT_EQ(Literal.GetText(), "True");
  }
  Literal.SetText("fAlSe");
  EXPECT_FALSE(Literal.GetValue());
  // Nothing is trimmed or guessed: surrounding blanks, digits, a prefix and a longer word are all
  // refused. The value is True beforehand, so a refused text that reset it to false would be
  // noticed.
  for (const char* Text : {"yes", "1", "0", "", " True", "True ", "Tru", "Truee"}) {
    Literal.SetText("True");
    EXPECT_EQ(MessageOf([&] { Literal.SetText(Text); }), "TBoolLiteral.SetText: Invalid value") << Text;
    EXPECT_TRUE(Literal.GetValue()) << Text;
  }
}

TEST(CompLiteralsTest, IntSetTextConvertsDecimalWithin32Bits) {
  struct TCase {
    const char* Text;
    int32_t Value;
  } Valid[] = {{"42", 42}, {"-17", -17}, {"+8", 8}, {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}};
  for (const TCase& C : Valid) {
    // No valid case gives 99, so a SetText that did nothing cannot pass. The refused texts below
    // start from 99 as well and must leave it there.
    TIntLiteral Literal(99);
    Literal.SetText(C.Text);
    EXPECT_EQ(Literal.GetValue(), C.Value) << C.Text;
  }
  // GetText is canonical: no sign for positives, no leading zeros.
  TIntLiteral Canonical(0);
  Canonical.SetText("+007");
  EXPECT_EQ(Canonical.GetText(), "7");

  // 2147483648 and -2147483649 lie one past either end of the 32-bit range. Texts with a numeric
  // start are refused as a whole: 12a does not become 12, nor 1.5 and 1e3 become 1.
  for (const char* Text : {"", "abc", "2147483648", "-2147483649", "99999999999", "1.5", "1e3", "-", "1 2", "12a"}) {
    TIntLiteral Literal(99);
    EXPECT_EQ(MessageOf([&] { Literal.SetText(Text); }), "TIntLiteral.SetText: Invalid value") << Text;
    EXPECT_EQ(Literal.GetValue(), 99) << Text;
  }
}

TEST(CompLiteralsTest, IntInvertNegatesAndWrapsAtTheLowestValue) {
  TIntLiteral Literal(5);
  Literal.Invert();
  EXPECT_EQ(Literal.GetValue(), -5);
  EXPECT_EQ(Literal.GetText(), "-5");
  Literal.Invert();
  EXPECT_EQ(Literal.GetText(), "5");

  TIntLiteral Zero(0);
  Zero.Invert();
  EXPECT_EQ(Zero.GetText(), "0");
  // The lowest value has no 32-bit counterpart, because +2147483648 is one more than the highest
  // value, so negation wraps back to INT32_MIN. The highest has one, -2147483647.
  TIntLiteral Lowest(INT32_MIN);
  Lowest.Invert();
  EXPECT_EQ(Lowest.GetValue(), INT32_MIN);
  TIntLiteral Highest(INT32_MAX);
  Highest.Invert();
  EXPECT_EQ(Highest.GetValue(), -INT32_MAX);
}

TEST(CompLiteralsTest, FloatSetTextKeepsNumberTextAsWritten) {
  // The literal keeps the text and not a converted number. That is why 1e+400 passes although a
  // double cannot hold it, and why 000123.4500 keeps its zeros.
  for (const char* Text : {"1e5", ".5", "-3", "+2.5", "5.", "1E-300", "1e+400", "000123.4500"}) {
    TFloatLiteral Literal;
    Literal.SetText(Text);
    EXPECT_EQ(Literal.GetText(), Text);
  }
  // The accepted form is narrower than what strtod takes: hexadecimal, inf, nan and a leading
  // blank are refused, and so is a comma as decimal separator.
  for (const char* Text : {"1e", ".", "abc", "", "-", "1.5.2", " 1", "1 ", "0x10", "inf", "nan", "1e5i", "1,5"}) {
    TFloatLiteral Literal;
    Literal.SetText("2.25");
    EXPECT_EQ(MessageOf([&] { Literal.SetText(Text); }), "TFloatLiteral.SetText: Invalid value") << Text;
    EXPECT_EQ(Literal.GetText(), "2.25") << Text;
  }
}

TEST(CompLiteralsTest, FloatInvertTogglesTheSign) {
  struct TCase {
    const char* Text;
    const char* Inverted;
  } Cases[] = {{"2.5", "-2.5"}, {"-2.5", "2.5"}, {"0", "-0"}, {"-0", "0"}, {".5", "-.5"}, {"1e-5", "-1e-5"},
               // An explicit plus sign is replaced, so the text stays a number.
               {"+3", "-3"}};
  for (const TCase& C : Cases) {
    TFloatLiteral Literal;
    Literal.SetText(C.Text);
    // The sign is toggled in the text, so 0 becomes -0 and back, unlike the int literal with its
    // single zero. Only the leading sign changes: 1e-5 becomes -1e-5 and its exponent stays.
    Literal.Invert();
    EXPECT_EQ(Literal.GetText(), C.Inverted) << C.Text;
    EXPECT_TRUE(IsFloatText(Literal.GetText())) << C.Text;
  }
  TFloatLiteral Twice;
  Twice.SetText("2.5");
  Twice.Invert();
  Twice.Invert();
  EXPECT_EQ(Twice.GetText(), "2.5");
}

TEST(CompLiteralsTest, ComplexSetTextForms) {
  struct TCase {
    const char* Text;
    const char* Real;
    const char* Imag;
  } Cases[] = {
      {"( 1.5 , -2 )", "1.5", "-2"},
      {"(1,2)", "1", "2"},
      {"(\t1e5\r\n,\n.5\t)", "1e5", ".5"},  // control characters count as blanks
      {"(+1,-0)", "+1", "-0"},
      {"3i", "0", "3"},
      {"2.5I", "0", "2.5"},
      {"-1e3i", "0", "-1e3"},
      {"4", "4", "0"},
      {"-.25", "-.25", "0"},
  };
  for (const TCase& C : Cases) {
    TComplexLiteral Literal;
    // Both parts start out nonzero because the short forms must reset the part they do not name:
    // 3i has to clear the real 7, and 4 has to clear the imaginary 8.
    Literal.SetText("(7,8)");
    Literal.SetText(C.Text);
    EXPECT_EQ(Literal.GetReal().GetText(), C.Real) << C.Text;
    EXPECT_EQ(Literal.GetImag().GetText(), C.Imag) << C.Text;
    EXPECT_EQ(Literal.GetText(), std::string("(") + C.Real + "," + C.Imag + ")");
  }
  TComplexLiteral Spaced;
  Spaced.SetText("( 1.5 , -2 )");
  EXPECT_EQ(Spaced.GetText(), "(1.5,-2)");
}

TEST(CompLiteralsTest, ComplexSetTextFailuresLeaveBothParts) {
  // A lone i does not mean 1i, sums such as 1+2i are not a form, and blanks are allowed inside the
  // parentheses but not around them. In (1,x) the real part is good and the imaginary one is not,
  // so a real part stored before both were checked would show up as (1,-8).
  const char* Invalid[] = {
      "",         "i",     "I",     "(1,x)",  "(x,1)", "(1,2",  "(12)", "(",       ")",      "()",     "(,)",
      "(1,)",     "(,1)",  "(1,2,3)", "(1;2)", "1+2i",  "(1,2)i", "abc", "1.5.2i", "( , )",  "1 i",   " 4",
      "(1,2) ",   "ii",    "(1,2i)",
  };
  for (const char* Text : Invalid) {
    TComplexLiteral Literal;
    Literal.SetText("(7,-8)");
    EXPECT_EQ(MessageOf([&] { Literal.SetText(Text); }), "TComplexLiteral.SetText: Invalid value") << Text;
    EXPECT_EQ(Literal.GetText(), "(7,-8)") << Text;
  }
}

TEST(CompLiteralsTest, ComplexInvertNegatesBothParts) {
  TComplexLiteral Literal;
  Literal.SetText("(1.5,-2)");
  Literal.Invert();
  EXPECT_EQ(Literal.GetText(), "(-1.5,2)");
  Literal.Invert();
  EXPECT_EQ(Literal.GetText(), "(1.5,-2)");
}

TEST(CompLiteralsTest, ComplexAssignToGivesBothTexts) {
  TComplexLiteral Literal;
  Literal.SetText("(1.25,-3e2)");
  TComplexValue Value;
  Literal.AssignTo(Value);
  EXPECT_EQ(Value.GetRealText(), "1.25");
  EXPECT_EQ(Value.GetImagText(), "-3e2");
}

TEST(CompLiteralsTest, MisuseRaisesInternalErrors) {
  TBoolLiteral Bool(true);
  TNullLiteral Null;
  EXPECT_EQ(MessageOf([&] { Bool.Invert(); }), "TBoolLiteral.Invert: Invalid operation");
  EXPECT_TRUE(Bool.GetValue());
  EXPECT_EQ(MessageOf([&] { Null.SetText("0"); }), "TNullLiteral.SetText: Invalid operation");
  EXPECT_EQ(MessageOf([&] { Null.Invert(); }), "TNullLiteral.Invert: Invalid operation");
  EXPECT_EQ(Null.GetText(), "0");
  // Callers that do not know literals catch them as internal compiler errors.
  EXPECT_THROW(Null.Invert(), EInternalCompilerError);
}

// --- CreateConstant through the code generator's makers ---------------------

// The x87 exception flags are cleared first: a flag that an earlier test left
// set would trap at the next x87 instruction once its exception is unmasked.
void WriteFPU(uint32_t MXCSR, uint16_t ControlWord) {
  // The no-wait form clears pending x87 exceptions without raising them first.
  asm volatile("fnclex");
  LoadControlWord(ControlWord);
  // MXCSR holds its flags and its masks in one register, so this load replaces the SSE flags too
  // and they need no clearing of their own.
  LoadMXCSR(MXCSR);
}

// A constant of the test: its kind and the value it was made from as text.
class TTestConstant : public TConstant {
public:
  TTestConstant(TVariableType Type, std::string Value) : TConstant(Type), Value(std::move(Value)) {}
  bool IsEqual(const TConstant& Other) const override {
    // A constant of another class gives null here and counts as unequal.
    const auto* O = dynamic_cast<const TTestConstant*>(&Other);
    return O != nullptr && O->GetConstantType() == GetConstantType() && O->Value == Value;
  }
  std::string Value;
};

// What the float or complex maker saw on its latest call. The bool, int and null makers record
// nothing.
struct TMakerCall {
  TFloatConfiguration* Configuration = nullptr;
  uint32_t MXCSR = 0;
  uint16_t ControlWord = 0;
  bool DividedByZero = false;
};

TMakerCall LastCall;
// When set, the float and complex makers raise this after recording the call.
std::function<void()> MakerFailure;

void RecordCall(TFloatConfiguration* Configuration) {
  LastCall.Configuration = Configuration;
  // Both control registers are read before the division below, which itself sets a flag in MXCSR.
  LastCall.MXCSR = ReadMXCSR();
  LastCall.ControlWord = ReadControlWord();
  // What a conversion of an out-of-range text may do; it must not trap.
  volatile double Zero = 0.0;
  // The volatile operands keep the division at run time; the compiler could otherwise fold it and
  // no trap could occur.
  volatile double Infinite = 1.0 / Zero;
  LastCall.DividedByZero = Infinite > 1.0;
  // Raised last, so LastCall is already filled in when a test looks at it after the failure.
  if (MakerFailure) MakerFailure();
}

std::unique_ptr<TConstant> LiteralsMakeBool(bool Value) {
  return std::make_unique<TTestConstant>(tyBool, Value ? "true" : "false");
}
std::unique_ptr<TConstant> LiteralsMakeInt(int32_t Value) { return std::make_unique<TTestConstant>(tyInt, IntToStr(Value)); }
std::unique_ptr<TConstant> MakeNull() { return std::make_unique<TTestConstant>(tyObject, ""); }
std::unique_ptr<TConstant> MakeFloat(TFloatConfiguration* Configuration, const std::string& Text) {
  RecordCall(Configuration);
  return std::make_unique<TTestConstant>(tyFloat, Text);
}
std::unique_ptr<TConstant> MakeComplex(TFloatConfiguration* Configuration, const std::string& ReText,
                                       const std::string& ImText) {
  RecordCall(Configuration);
  // The bar cannot occur in a number text, so 1.5|-2 shows both the split and the order of the
  // parts.
  return std::make_unique<TTestConstant>(tyComplex, ReText + "|" + ImText);
}

class CompLiteralsConstantTest : public ::testing::Test {
protected:
  void SetUp() override {
    TLiteralConstantFactory Factory;
    Factory.CreateBoolConstant = &LiteralsMakeBool;
    Factory.CreateIntConstant = &LiteralsMakeInt;
    Factory.CreateNullConstant = &MakeNull;
    Factory.CreateFloatConstant = &MakeFloat;
    Factory.CreateComplexConstant = &MakeComplex;
    // Installing hands back the makers that were there before; TearDown needs them to undo the
    // swap.
    FPrevious = SetLiteralConstantFactory(Factory);
    LastCall = TMakerCall();
    MakerFailure = nullptr;
    FSavedMXCSR = ReadMXCSR();
    FSavedControlWord = ReadControlWord();
  }
  void TearDown() override {
    // Runs after a failed assertion too, so changed rounding or unmasked exceptions do not leak
    // into the next test.
    WriteFPU(FSavedMXCSR, FSavedControlWord);
    MakerFailure = nullptr;
    SetLiteralConstantFactory(FPrevious);
  }

  static const TTestConstant& Made(const std::unique_ptr<TConstant>& Constant) {
    // The cast to a reference raises std::bad_cast if the constant did not come from the makers
    // above.
    return dynamic_cast<const TTestConstant&>(*Constant);
  }

  // Any marker will do: the literals hand the configuration on unread.
  int FConfigurationMarker = 0;
  TFloatConfiguration* Configuration() { return reinterpret_cast<TFloatConfiguration*>(&FConfigurationMarker); }

private:
  TLiteralConstantFactory FPrevious;
  uint32_t FSavedMXCSR = 0;
  uint16_t FSavedControlWord = 0;
};

TEST_F(CompLiteralsConstantTest, EachKindMakesItsConstant) {
  TComplexLiteral Complex;
  Complex.SetText("( 1.5 , -2 )");
  TFloatLiteral Float;
  Float.SetText("1e-5");
  struct TCase {
    TLiteral* Literal;
    TVariableType Type;
    std::string Value;
  };
  TBoolLiteral Bool(true);
  TIntLiteral Int(-42);
  TNullLiteral Null;
  const TCase Cases[] = {
      {&Bool, tyBool, "true"},   {&Int, tyInt, "-42"},       {&Null, tyObject, ""},
      {&Float, tyFloat, "1e-5"}, {&Complex, tyComplex, "1.5|-2"},
  };
  for (const TCase& C : Cases) {
    const std::unique_ptr<TConstant> Constant = C.Literal->CreateConstant(Configuration());
    ASSERT_NE(Constant, nullptr);
    EXPECT_EQ(Constant->GetConstantType(), C.Type) << C.Value;
    EXPECT_EQ(Made(Constant).Value, C.Value);
  }
  // Complex is the last case, so this looks at the call of its maker.
  EXPECT_EQ(LastCall.Configuration, Configuration());
}

TEST_F(CompLiteralsConstantTest, NumberTextsAreConvertedWithExceptionsMaskedAndStateRestored) {
  // Rounding toward zero and division by zero unmasked, in both units.
  const uint32_t CallerMXCSR = 0x7D80;
  const uint16_t CallerControlWord = 0x0F7B;
  TFloatLiteral Float;
  Float.SetText("2.5");
  TComplexLiteral Complex;
  Complex.SetText("3i");
  for (TLiteral* Literal : std::vector<TLiteral*>{&Float, &Complex}) {
    LastCall = TMakerCall();
    WriteFPU(CallerMXCSR, CallerControlWord);
    const std::unique_ptr<TConstant> Constant = Literal->CreateConstant(Configuration());
    // Read into locals before the checks run, since code inside the checks might change the flags.
    const uint32_t AfterMXCSR = ReadMXCSR();
    const uint16_t AfterControlWord = ReadControlWord();
    // The low six bits are the sticky flags. What remains, 0x1F80, means all six exceptions masked
    // and rounding to nearest.
    EXPECT_EQ(LastCall.MXCSR & ~0x3Fu, 0x1F80u) << Literal->GetText();  // flags aside
    EXPECT_EQ(LastCall.ControlWord, 0x137F) << Literal->GetText();
    EXPECT_TRUE(LastCall.DividedByZero);
    // Compared with its flags: the maker's division set the divide-by-zero flag, so the whole
    // register must have been written back.
    EXPECT_EQ(AfterMXCSR, CallerMXCSR) << Literal->GetText();
    EXPECT_EQ(AfterControlWord, CallerControlWord) << Literal->GetText();
  }
}

TEST_F(CompLiteralsConstantTest, MakerFailurePassesOnWithStateRestored) {
  // SSE rounds up here and the x87 unit rounds down, so a restore that mixed up the two units'
  // modes would be caught.
  const uint32_t CallerMXCSR = 0x5D80;
  const uint16_t CallerControlWord = 0x077B;
  TFloatLiteral Float;
  TComplexLiteral Complex;
  for (TLiteral* Literal : std::vector<TLiteral*>{&Float, &Complex}) {
    MakerFailure = [] { throw EConvertError("'0' is not a valid floating point value"); };
    WriteFPU(CallerMXCSR, CallerControlWord);
    try {
      Literal->CreateConstant(Configuration());
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.GetMessage(), "'0' is not a valid floating point value");
    }
    const uint32_t AfterMXCSR = ReadMXCSR();
    const uint16_t AfterControlWord = ReadControlWord();
    EXPECT_EQ(AfterMXCSR, CallerMXCSR);
    EXPECT_EQ(AfterControlWord, CallerControlWord);
    EXPECT_EQ(LastCall.ControlWord, 0x137F);
  }
}

TEST_F(CompLiteralsConstantTest, NoMakerInstalledRaises) {
  SetLiteralConstantFactory(TLiteralConstantFactory());
  TBoolLiteral Bool(false);
  TIntLiteral Int(1);
  TFloatLiteral Float;
  TComplexLiteral Complex;
  TNullLiteral Null;
  const std::pair<TLiteral*, const char*> Cases[] = {
      {&Bool, "TBoolLiteral"}, {&Int, "TIntLiteral"}, {&Float, "TFloatLiteral"},
      {&Complex, "TComplexLiteral"}, {&Null, "TNullLiteral"},
  };
  // With no maker to call, the float and complex literals must still leave the control word as
  // they found it.
  const uint16_t ControlWord = ReadControlWord();
  for (const auto& [Literal, Name] : Cases) {
    EXPECT_EQ(MessageOf([&] { Literal->CreateConstant(Configuration()); }),
              std::string(Name) + ".CreateConstant: Constants of generated code are not available");
  }
  EXPECT_EQ(ReadControlWord(), ControlWord);
}

TEST_F(CompLiteralsConstantTest, InstallingAnswersThePreviousMakers) {
  const TLiteralConstantFactory Mine = SetLiteralConstantFactory(TLiteralConstantFactory());
  EXPECT_EQ(Mine.CreateFloatConstant, &MakeFloat);
  const TLiteralConstantFactory Empty = SetLiteralConstantFactory(Mine);
  EXPECT_EQ(Empty.CreateFloatConstant, nullptr);
  TNullLiteral Null;
  // Reinstalled makers work again. The null maker takes no configuration, so passing none is
  // enough.
  EXPECT_EQ(Null.CreateConstant(nullptr)->GetConstantType(), tyObject);
}

}  // namespace
