/*
 * Tests the register-stack processor THugeProcessor through its static entry points, which work on
 * up to eight registers with ST(0) as the top. A typical test pushes operands as text, runs an
 * entry, then checks registers, depth or returned numbers against literals or against the same
 * operation on plain THugeFloatMath numbers. Two tables run the two-operand entries through one
 * body each. ExpectIdle, called after many of the operations, checks that temporaries were given
 * back and the shared presets still hold their values. The last test counts heap allocations
 * through the AddressSanitizer malloc hooks and is skipped in builds without them.
 */
#include "general/HugeFPU.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/general/HugeMpfr.h"

#if defined(__SANITIZE_ADDRESS__)
// Turns on both the counting helpers and the body of the allocation test, so the two are compiled
// together or not at all.
#define KX_COUNTING_ALLOCATOR 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, size_t),
                                                         void (*Free)(const volatile void*));
#endif

namespace {

using P = THugeProcessor;

std::unique_ptr<THugeFloatMath> Number(int32_t Precision, const char* Text) {
  auto V = std::make_unique<THugeFloatMath>(Precision);
  V->SetText(Text);
  return V;
}

// Loads the texts so that the first one ends deepest and the last one is ST(0).
void Push(THugeProcessor* Fpu, std::initializer_list<const char*> Texts) {
  // The temporary number dies at the end of the statement, so this helper relies on Load keeping
  // no pointer to it. It is built at the processor's own precision.
  for (const char* Text : Texts) P::Load(Fpu, Number(Fpu->GetPrecision(), Text).get());
}

std::string Text(THugeProcessor* Fpu, int32_t I) { return Fpu->ST(I).GetText(); }

// Size of a Compare result regardless of its sign. INT32_MIN, the result for a NaN, becomes
// INT32_MAX so that an upper bound on closeness fails; negating it would overflow.
int32_t Closeness(int32_t C) { return C == INT32_MIN ? INT32_MAX : (C < 0 ? -C : C); }

// The top index counts down from 8 on an empty stack to 0 on a full one, so a top of 6 means two
// values.
int32_t Depth(THugeProcessor* Fpu) { return 8 - Fpu->GetTop(); }

// The pool is idle and the presets hold 1, 2 and 3 at full count between entry points.
void ExpectIdle(THugeProcessor* Fpu) {
  // A nonzero index would mean that an entry returned without releasing a temporary.
  EXPECT_EQ(Fpu->GetTempIndex(), 0);
  const int32_t Count = HugeLimbCount(Fpu->GetPrecision());
  // C + 1 is the expected value because the presets are numbered from zero: hcOne is compared with
  // 1, hcThree with 3.
  for (THugeConst C : {hcOne, hcTwo, hcThree}) {
    EXPECT_EQ(Fpu->GetConstant(C)->GetCount(), Count);
    EXPECT_EQ(Fpu->GetConstant(C)->CompareInt(C + 1), 0);
  }
}

// ---------------------------------------------------------------- stack

TEST(HugeFPUTest, StackBounds) {
  THugeProcessor Fpu(30);
  EXPECT_EQ(Fpu.GetTop(), 8);
  EXPECT_FALSE(P::CanPop(&Fpu));
  EXPECT_TRUE(P::CanPush(&Fpu));
  EXPECT_FALSE(P::IsValidRegister(&Fpu, 0));
  // Fills all eight registers. The first value pushed sinks deepest, so 0 ends in ST(7) and 7 in
  // ST(0).
  for (int32_t I = 0; I < 8; ++I) P::LoadInteger(&Fpu, I);
  EXPECT_FALSE(P::CanPush(&Fpu));
  EXPECT_TRUE(P::CanPop(&Fpu));
  EXPECT_TRUE(P::IsValidRegister(&Fpu, 7));
  EXPECT_FALSE(P::IsValidRegister(&Fpu, 8));
  EXPECT_FALSE(P::IsValidRegister(&Fpu, -1));
  EXPECT_EQ(Text(&Fpu, 0), "7");
  EXPECT_EQ(Text(&Fpu, 7), "0");
  // Init has to empty even a full stack.
  P::Init(&Fpu);
  EXPECT_EQ(Fpu.GetTop(), 8);
}

TEST(HugeFPUTest, LoadsAndStores) {
  THugeProcessor Fpu(30);
  // A null source still pushes, giving a zero, and a null destination below still pops, so the
  // depth returns to 0.
  P::Load(&Fpu, nullptr);
  EXPECT_TRUE(Fpu.ST(0).IsZero());
  P::StorePop(&Fpu, nullptr);
  EXPECT_EQ(Depth(&Fpu), 0);

  P::LoadZero(&Fpu);
  P::LoadOne(&Fpu);
  P::LoadPi(&Fpu);
  P::LoadE(&Fpu);
  // -0.75 is exact in binary, so its text can be compared in full, unlike pi and e, which are
  // checked by prefix.
  P::LoadExtended(&Fpu, -0.75L);
  P::LoadInteger(&Fpu, -7);
  EXPECT_EQ(Depth(&Fpu), 6);
  EXPECT_EQ(Text(&Fpu, 0), "-7");
  EXPECT_EQ(Text(&Fpu, 1), "-0.75");
  EXPECT_EQ(Text(&Fpu, 2).substr(0, 10), "2.71828182");
  EXPECT_EQ(Text(&Fpu, 3).substr(0, 10), "3.14159265");
  EXPECT_EQ(Text(&Fpu, 4), "1");
  EXPECT_TRUE(Fpu.ST(5).IsZero());

  P::LoadRegister(&Fpu, 2);  // the copy of e
  EXPECT_EQ(Text(&Fpu, 0).substr(0, 10), "2.71828182");
  EXPECT_EQ(Depth(&Fpu), 7);
  EXPECT_NE(&Fpu.ST(0), &Fpu.ST(4));
  P::Pop(&Fpu);

  // The plain store forms leave the stack alone: -7 is still in ST(0) for the text and hex stores
  // that follow.
  EXPECT_EQ(P::StoreExtended(&Fpu), -7.0L);
  std::string S;
  P::StoreText(&Fpu, S);
  EXPECT_EQ(S, "-7");
  P::StoreHexText(&Fpu, S);
  EXPECT_EQ(S, Fpu.ST(0).GetHexText());

  // Memory values of another precision: aligned at the top limb.
  THugeFloatMath Wide(200);
  P::Store(&Fpu, &Wide);
  EXPECT_EQ(Wide.GetText(), "-7");
  // Overwrites the zero at the bottom, ST(5), without changing the depth.
  P::StoreRegister(&Fpu, 5);
  EXPECT_EQ(Text(&Fpu, 5), "-7");
  P::StorePopRegister(&Fpu, 2);  // e becomes -7, then ST(1) after the pop
  EXPECT_EQ(Depth(&Fpu), 5);
  EXPECT_EQ(Text(&Fpu, 1), "-7");
  P::StorePop(&Fpu, &Wide);
  EXPECT_EQ(Wide.GetText(), "-0.75");
  EXPECT_EQ(Depth(&Fpu), 4);
}

TEST(HugeFPUTest, LoadExtendedOfAnUnnormalRaisesAndPushesNothing) {
  THugeProcessor Fpu(30);
  long double Unnormal = 0;
  // An 80-bit extended number stores its leading integer bit explicitly. With a nonzero exponent
  // field that bit must be set, so clearing it gives an encoding that is not a valid number.
  const uint64_t Mantissa = 0x4000000000000000ull;  // integer bit clear
  const uint16_t SignExp = 0x3FFF;
  // Builds the value bytewise, the mantissa in the low 8 bytes and sign with exponent in the next
  // 2, as x86 lays out a long double in memory.
  std::memcpy(&Unnormal, &Mantissa, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&Unnormal) + 8, &SignExp, 2);
  EXPECT_THROW(P::LoadExtended(&Fpu, Unnormal), EHugeError);
  // The check has to come before the push: a register claimed first would leave the depth at 1
  // after the exception.
  EXPECT_EQ(Depth(&Fpu), 0);
}

TEST(HugeFPUTest, ExchangeAndRotate) {
  THugeProcessor Fpu(30);
  // Pushed in descending order so that ST(I) holds I, which makes positions after a rotation easy
  // to predict.
  Push(&Fpu, {"7", "6", "5", "4", "3", "2", "1", "0"});
  // Addresses of the register objects, kept to tell a swap of objects from a copy of their values.
  TProcessorFloat* Before[8];
  for (int32_t I = 0; I < 8; ++I) Before[I] = &Fpu.ST(I);

  P::Exchange(&Fpu, 3);
  EXPECT_EQ(&Fpu.ST(0), Before[3]);  // objects move, limbs stay
  EXPECT_EQ(&Fpu.ST(3), Before[0]);
  // A second exchange with the same register undoes the first, so the rotations start from the
  // original order.
  P::Exchange(&Fpu, 3);

  // A positive count moves ST(1) to the top and the old top to the bottom; a negative count goes
  // the other way.
  P::RotateStack(&Fpu, 1);
  for (int32_t I = 0; I < 7; ++I) EXPECT_EQ(Text(&Fpu, I), std::to_string(I + 1));
  EXPECT_EQ(Text(&Fpu, 7), "0");
  P::RotateStack(&Fpu, -1);
  for (int32_t I = 0; I < 8; ++I) EXPECT_EQ(&Fpu.ST(I), Before[I]);
  // ST(0) takes what was three places behind it in the ring: (0 - 3) mod 8 = 5.
  P::RotateStack(&Fpu, -3);
  EXPECT_EQ(Text(&Fpu, 0), "5");
  P::RotateStack(&Fpu, 3);
  P::RotateStack(&Fpu, 8);  // a full turn
  for (int32_t I = 0; I < 8; ++I) EXPECT_EQ(&Fpu.ST(I), Before[I]);
  // INT32_MIN has no positive counterpart, so the count has to be reduced modulo 8 without
  // negating it first.
  P::RotateStack(&Fpu, INT32_MIN);  // a multiple of 8 turns
  for (int32_t I = 0; I < 8; ++I) EXPECT_EQ(&Fpu.ST(I), Before[I]);
  P::RotateStack(&Fpu, 0);
  EXPECT_EQ(Fpu.GetTop(), 0);
}

TEST(HugeFPUTest, SetPrecision) {
  THugeProcessor Fpu(30);
  Push(&Fpu, {"1", "2"});
  // Setting the precision already in use keeps the stack, whereas a different one, as below,
  // empties it.
  P::SetPrecision(&Fpu, 30);
  EXPECT_EQ(Depth(&Fpu), 2);
  EXPECT_EQ(Text(&Fpu, 0), "2");
  P::SetPrecision(&Fpu, 100);
  EXPECT_EQ(Depth(&Fpu), 0);
  EXPECT_EQ(Fpu.GetPrecision(), 100);
  P::LoadInteger(&Fpu, 5);
  EXPECT_EQ(Fpu.ST(0).GetCount(), 12);
  // The presets must have been rebuilt at the new limb count, since ExpectIdle derives the count
  // from the current precision.
  ExpectIdle(&Fpu);
  P::Sqrt(&Fpu);
  EXPECT_EQ(Text(&Fpu, 0).substr(0, 12), "2.2360679774");
}

// ---------------------------------------------------------------- arithmetic

TEST(HugeFPUTest, EdgeCasesOfTheStackMachine) {
  THugeProcessor Fpu(30);
  P::LoadOne(&Fpu);
  P::LoadInteger(&Fpu, 2);
  // Adds ST(0) into ST(1) and pops, so 1 and 2 leave the single value 3.
  P::AddPop(&Fpu, 1);
  EXPECT_EQ(Depth(&Fpu), 1);
  EXPECT_EQ(Text(&Fpu, 0), "3");

  P::Init(&Fpu);
  P::LoadInteger(&Fpu, 1);
  P::LoadInteger(&Fpu, 3);
  // With 3 in ST(0) and 1 in ST(1) this forms 3 / 1; the reversed entry below forms 1 / 3 from the
  // same operands.
  P::DivRegister(&Fpu, 1);
  EXPECT_EQ(Text(&Fpu, 0), "3");
  P::Pop(&Fpu);
  P::LoadInteger(&Fpu, 3);
  P::DivRevRegister(&Fpu, 1);
  EXPECT_EQ(Text(&Fpu, 0), "0.333333333333333333333333333333");

  P::Init(&Fpu);
  P::LoadInteger(&Fpu, 1);  // x
  P::LoadInteger(&Fpu, 1);  // y
  // Takes y from ST(0) and x from ST(1) and leaves one angle, here pi/4.
  P::ArcTan2(&Fpu);
  EXPECT_EQ(Depth(&Fpu), 1);
  THugeFloatMath QuarterPi(30);
  QuarterPi.LoadPi();
  QuarterPi.Half();
  QuarterPi.Half();
  // Allows a small rounding difference in either direction; a NaN result fails because Closeness
  // turns it into INT32_MAX.
  EXPECT_LE(Closeness(Fpu.ST(0).Compare(QuarterPi)), 2) << Fpu.ST(0).GetText();

  P::Init(&Fpu);
  THugeFloatMath Nan(30);
  Nan.SetKind(hkNaN);
  P::Load(&Fpu, &Nan);
  // INT32_MIN marks a NaN and lies outside the ordinary sign results, so callers must tell it
  // apart from a plain negative.
  EXPECT_EQ(P::Test(&Fpu), INT32_MIN);
  EXPECT_TRUE(P::IsNaN(&Fpu));
  P::LoadOne(&Fpu);
  P::LoadZero(&Fpu);
  P::DivPop(&Fpu, 1);  // 1 / 0
  EXPECT_TRUE(P::IsInfinite(&Fpu));
  // An infinity has no integer value, so the conversion saturates at INT32_MAX.
  EXPECT_EQ(P::Round(&Fpu), INT32_MAX);
  EXPECT_EQ(P::Test(&Fpu), 1);
}

// Every two-operand entry against the same operation on plain numbers:
// operand order, the register written and the depth change.
enum TTarget { tgTop, tgOther, tgOtherPop };

// One row per entry: Entry is what is tested, Op computes the reference on plain numbers, and
// Target says which register receives the result and whether a pop follows.
struct TBinaryCase {
  const char* Name;
  void (*Entry)(THugeProcessor*, int32_t);
  void (THugeFloatOper::*Op)(const THugeFloatBase&);
  TTarget Target;
  bool Reverse;  // the value written is Op(other operand) applied to a copy of the first
};

// The plain forms start from the register they write and apply the other operand; the Rev forms
// swap the two. With 7.25 in ST(0) and -2.5 in ST(2), SubRegister gives 9.75 and SubRevRegister
// -9.75, while SubFromRegister gives -9.75 and SubRevToRegister 9.75.
const TBinaryCase BinaryCases[] = {
    {"AddRegister", P::AddRegister, &THugeFloatOper::Add, tgTop, false},
    {"SubRegister", P::SubRegister, &THugeFloatOper::Sub, tgTop, false},
    {"MulRegister", P::MulRegister, &THugeFloatOper::Mul, tgTop, false},
    {"DivRegister", P::DivRegister, &THugeFloatOper::Div, tgTop, false},
    {"SubRevRegister", P::SubRevRegister, &THugeFloatOper::Sub, tgTop, true},
    {"DivRevRegister", P::DivRevRegister, &THugeFloatOper::Div, tgTop, true},
    {"AddToRegister", P::AddToRegister, &THugeFloatOper::Add, tgOther, false},
    {"SubFromRegister", P::SubFromRegister, &THugeFloatOper::Sub, tgOther, false},
    {"MulToRegister", P::MulToRegister, &THugeFloatOper::Mul, tgOther, false},
    {"DivToRegister", P::DivToRegister, &THugeFloatOper::Div, tgOther, false},
    {"SubRevToRegister", P::SubRevToRegister, &THugeFloatOper::Sub, tgOther, true},
    {"DivRevToRegister", P::DivRevToRegister, &THugeFloatOper::Div, tgOther, true},
    {"AddPop", P::AddPop, &THugeFloatOper::Add, tgOtherPop, false},
    {"SubPop", P::SubPop, &THugeFloatOper::Sub, tgOtherPop, false},
    {"MulPop", P::MulPop, &THugeFloatOper::Mul, tgOtherPop, false},
    {"DivPop", P::DivPop, &THugeFloatOper::Div, tgOtherPop, false},
    {"SubRevPop", P::SubRevPop, &THugeFloatOper::Sub, tgOtherPop, true},
    {"DivRevPop", P::DivRevPop, &THugeFloatOper::Div, tgOtherPop, true},
};

TEST(HugeFPUTest, RegisterArithmetic) {
  const char* const Top = "7.25";
  const char* const Other = "-2.5";
  for (const TBinaryCase& C : BinaryCases) {
    THugeProcessor Fpu(30);
    // 1000 between the operands exposes an entry that uses the wrong index, and 100 at the bottom
    // one that writes or pops too far.
    Push(&Fpu, {"100", Other, "1000", Top});  // ST(0) = Top, ST(2) = Other
    C.Entry(&Fpu, 2);
    // Written register: ST(0) for the Register forms, ST(2) otherwise.
    const bool WritesTop = C.Target == tgTop;
    // The first operand is Top when exactly one of WritesTop and Reverse holds. For DivRevPop,
    // WritesTop is false and Reverse true, so the reference is 7.25 / -2.5 = -2.9.
    auto Expected = Number(30, WritesTop != C.Reverse ? Top : Other);
    (Expected.get()->*C.Op)(*Number(30, WritesTop != C.Reverse ? Other : Top));
    // The pop forms write ST(2), which is renumbered to ST(1) once the old top is gone.
    const int32_t Written = C.Target == tgTop ? 0 : (C.Target == tgOther ? 2 : 1);
    EXPECT_TRUE(Fpu.ST(Written).IsEqual(*Expected)) << C.Name << ": " << Text(&Fpu, Written) << " expected "
                                                    << Expected->GetText();
    EXPECT_EQ(Depth(&Fpu), C.Target == tgOtherPop ? 3 : 4) << C.Name;
    // The deepest value is ST(3) after four remain and ST(2) after a pop.
    EXPECT_EQ(Text(&Fpu, Depth(&Fpu) - 1), "100") << C.Name;
    ExpectIdle(&Fpu);
  }
}

// Like TBinaryCase, but the second operand is a number in memory and the index names the register
// that is both first operand and destination.
struct TValueCase {
  const char* Name;
  void (*Entry)(THugeProcessor*, int32_t, const THugeFloatBase*);
  void (THugeFloatOper::*Op)(const THugeFloatBase&);
  bool Reverse;
};

// The reversed rows name SubRev and DivRev directly, so the test body needs no swapping of
// operands.
const TValueCase ValueCases[] = {
    {"AddValue", P::AddValue, &THugeFloatOper::Add, false},
    {"SubValue", P::SubValue, &THugeFloatOper::Sub, false},
    {"MulValue", P::MulValue, &THugeFloatOper::Mul, false},
    {"DivValue", P::DivValue, &THugeFloatOper::Div, false},
    {"SubRevValue", P::SubRevValue, &THugeFloatOper::SubRev, false},
    {"DivRevValue", P::DivRevValue, &THugeFloatOper::DivRev, false},
};

TEST(HugeFPUTest, ValueArithmetic) {
  // Memory operands of the registers' precision and of others (the mixed-count path).
  for (int32_t ValuePrecision : {30, 20, 200}) {
    for (const TValueCase& C : ValueCases) {
      THugeProcessor Fpu(30);
      // The target is ST(1) rather than the top, so an entry that ignored its index would change
      // the 9 above it.
      Push(&Fpu, {"3.5", "9"});
      auto Operand = Number(ValuePrecision, "-1.75");
      C.Entry(&Fpu, 1, Operand.get());
      // The reference keeps the registers' 30 digits whatever the operand's precision, so both
      // sides round to the same limb count.
      auto Expected = Number(30, "3.5");
      (Expected.get()->*C.Op)(*Operand);
      EXPECT_TRUE(Fpu.ST(1).IsEqual(*Expected)) << C.Name << " " << ValuePrecision << ": " << Text(&Fpu, 1);
      EXPECT_EQ(Text(&Fpu, 0), "9") << C.Name;
      // The operand is read only; a mixed-precision path must not leave it resized or changed.
      EXPECT_EQ(Operand->GetText(), "-1.75") << C.Name;
      ExpectIdle(&Fpu);
    }
  }
}

TEST(HugeFPUTest, ComplexEntries) {
  THugeProcessor Fpu(30);
  // (1 + 2i)(3 + 4i) = -5 + 10i: real parts in the lower-numbered register.
  Push(&Fpu, {"4", "3", "2", "1"});
  // Multiplies the pair in ST(0), ST(1) by the pair in ST(2), ST(3) and pops two: 1*3 - 2*4 = -5
  // and 1*4 + 2*3 = 10.
  P::ComplexMulPop(&Fpu);
  EXPECT_EQ(Depth(&Fpu), 2);
  EXPECT_EQ(Text(&Fpu, 0), "-5");
  EXPECT_EQ(Text(&Fpu, 1), "10");

  P::Init(&Fpu);
  Push(&Fpu, {"2", "1"});
  P::ComplexSqr(&Fpu);  // (1 + 2i)^2 = -3 + 4i
  EXPECT_EQ(Text(&Fpu, 0), "-3");
  EXPECT_EQ(Text(&Fpu, 1), "4");
  P::ComplexMul2(&Fpu);
  EXPECT_EQ(Text(&Fpu, 0), "-6");
  EXPECT_EQ(Text(&Fpu, 1), "8");
  // Pushes the imaginary part first, so 0.25 + 0.5i is added to -6 + 8i.
  Push(&Fpu, {"0.5", "0.25"});
  P::ComplexAddPop(&Fpu);
  EXPECT_EQ(Depth(&Fpu), 2);
  EXPECT_EQ(Text(&Fpu, 0), "-5.75");
  EXPECT_EQ(Text(&Fpu, 1), "8.5");

  // With 7 values the scratch register is the last free one; values below stay.
  P::Init(&Fpu);
  Push(&Fpu, {"11", "12", "13", "4", "3", "2", "1"});
  P::ComplexMulPop(&Fpu);
  EXPECT_EQ(Text(&Fpu, 0), "-5");
  EXPECT_EQ(Text(&Fpu, 1), "10");
  EXPECT_EQ(Text(&Fpu, 2), "13");
  // Popping two values moves the bottom 11 from ST(6) to ST(4).
  EXPECT_EQ(Text(&Fpu, 4), "11");
  ExpectIdle(&Fpu);
}

TEST(HugeFPUTest, ComparisonsAndRounding) {
  THugeProcessor Fpu(30);
  auto Two = Number(30, "2");
  Push(&Fpu, {"2", "-2.5"});
  EXPECT_LT(P::CompareRegister(&Fpu, 1), 0);
  EXPECT_EQ(P::CompareRegister(&Fpu, 0), 0);
  EXPECT_EQ(P::CompareValue(&Fpu, Two.get()), -4096);
  EXPECT_EQ(P::Test(&Fpu), -1);
  EXPECT_EQ(P::Trunc(&Fpu), -2);
  // -2.5 tells the four conversions apart: a half rounds away from zero to -3, where rounding to
  // even would give -2.
  EXPECT_EQ(P::Round(&Fpu), -3);
  EXPECT_EQ(P::Ceil(&Fpu), -2);
  EXPECT_EQ(P::Floor(&Fpu), -3);
  EXPECT_EQ(Depth(&Fpu), 2);
  // Compares before it pops, so the result is still that of -2.5, and the 2 below becomes the new
  // top.
  EXPECT_EQ(P::CompareValuePop(&Fpu, Two.get()), -4096);
  EXPECT_EQ(Depth(&Fpu), 1);
  EXPECT_EQ(P::CompareValue(&Fpu, Two.get()), 0);
}

TEST(HugeFPUTest, UnaryEntries) {
  struct {
    const char* Name;
    void (*Entry)(THugeProcessor*);
    const char* Argument;
    const char* Expected;  // leading characters of the text
  } const Cases[] = {
      {"Abs", P::Abs, "-2.5", "2.5"},
      {"Negate", P::Negate, "2.5", "-2.5"},
      {"Mul2", P::Mul2, "2.5", "5"},
      {"Half", P::Half, "2.5", "1.25"},
      {"Sqr", P::Sqr, "-2.5", "6.25"},
      {"Recip", P::Recip, "-4", "-0.25"},
      {"Frac", P::Frac, "-2.5", "-0.5"},
      {"Int", P::Int, "-2.5", "-2"},
      {"Sqrt", P::Sqrt, "2", "1.41421356237309504880168"},
      {"Sin", P::Sin, "1", "0.84147098480789650665250"},
      {"Cos", P::Cos, "1", "0.54030230586813971740093"},
      {"ArcTan", P::ArcTan, "1", "0.78539816339744830961566"},
      {"ArcSin", P::ArcSin, "0.5", "0.52359877559829887307710"},
      {"ArcCos", P::ArcCos, "-1", "3.14159265358979323846264"},
      {"Log", P::Log, "10", "2.30258509299404568401799"},
      {"Exp", P::Exp, "1", "2.71828182845904523536028"},
  };
  for (const auto& C : Cases) {
    THugeProcessor Fpu(30);
    Push(&Fpu, {C.Argument});
    C.Entry(&Fpu);
    // Compares just as many characters as the row lists, so rounding in the last of the 30 digits
    // does not matter for the irrational results.
    EXPECT_EQ(Text(&Fpu, 0).substr(0, std::strlen(C.Expected)), C.Expected) << C.Name;
    EXPECT_EQ(Depth(&Fpu), 1) << C.Name;
    ExpectIdle(&Fpu);
  }
}

// The deepest nesting of the functions fills the pool of 12 exactly; a
// function on a value with 7 others on the stack leaves them alone.
TEST(HugeFPUTest, FunctionsShareThePoolAtEveryPrecision) {
  for (int32_t Precision : {20, 100, 1000}) {
    THugeProcessor Fpu(Precision);
    // Fills the stack completely, so a function that borrowed a stack register as work space would
    // damage one of the values 1 to 7.
    Push(&Fpu, {"1", "2", "3", "4", "5", "6", "7", "-0.5"});
    P::ArcCos(&Fpu);
    THugeFloatMath Ref(Precision);
    Ref.SetText("-0.5");
    Ref.ArcCos();
    // The reference runs outside the processor, and the results must be equal, not just close:
    // where the temporaries come from may not affect the value.
    EXPECT_TRUE(Fpu.ST(0).IsEqual(Ref)) << Precision;
    for (int32_t I = 1; I < 8; ++I) EXPECT_EQ(Text(&Fpu, I), std::to_string(8 - I)) << Precision;
    ExpectIdle(&Fpu);
  }
}

// ---------------------------------------------------------------- no allocation

#ifdef KX_COUNTING_ALLOCATOR
std::atomic<bool> CountingOn{false};
// Atomic because the hook can run on whichever thread allocates.
std::atomic<long> Allocations{0};

// Runs inside the allocator, so it must not allocate itself or it would call itself again.
void CountMalloc(const volatile void*, size_t) {
  if (CountingOn.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
}
// Hooks are installed as a pair; frees are not counted, so this one does nothing.
void IgnoreFree(const volatile void*) {}

// Returns the number of allocations made while Body runs. The caller builds the std::function
// beforehand, so an allocation for its captures stays outside the count.
long CountAllocations(const std::function<void()>& Body) {
  // Static so that the hooks are installed once; a second installation would count every
  // allocation twice.
  static const bool Installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree) != 0;
  EXPECT_TRUE(Installed);
  // Reset before counting starts, so nothing carries over from an earlier call.
  Allocations = 0;
  CountingOn = true;
  Body();
  CountingOn = false;
  return Allocations.load();
}
#endif

TEST(HugeFPUTest, MandelbrotLoopsDoNotAllocate) {
#ifndef KX_COUNTING_ALLOCATOR
  GTEST_SKIP() << "the allocation count needs the AddressSanitizer allocator hooks";
#else
  // The count sees the allocations of this thread's numbers.
  EXPECT_GT(CountAllocations([] { delete new THugeFloatMath(20); }), 0);
  for (int32_t Precision : {20, 30, 100, 1000}) {
    THugeProcessor Fpu(Precision);
    // The constants are built before the counted part because constructing a number allocates.
    THugeFloatMath Cr(Precision), Ci(Precision), Four(Precision, 4);
    Cr.SetText("-0.7435669");
    Ci.SetText("0.1314023");
    long Iterations = 0;
    const long Count = CountAllocations([&] {
      P::Init(&Fpu);
      P::LoadZero(&Fpu);  // y
      P::LoadZero(&Fpu);  // x: z = x + y i with x in ST(0)
      for (int I = 0; I < 50; ++I) {
        // One step z = z^2 + c: the square is formed in place, then Cr goes to the real part in
        // ST(0) and Ci to the imaginary part in ST(1).
        P::ComplexSqr(&Fpu);
        P::AddValue(&Fpu, 0, &Cr);
        P::AddValue(&Fpu, 1, &Ci);
        // Copies y to the top. That shifts x to ST(1), so the second load with the same index
        // fetches x.
        P::LoadRegister(&Fpu, 1);
        P::Sqr(&Fpu);
        P::LoadRegister(&Fpu, 1);
        P::Sqr(&Fpu);
        P::AddPop(&Fpu, 1);
        // Compares x^2 + y^2 with 4, the squared escape radius 2, and pops it, leaving x and y for
        // the next step.
        const int32_t C = P::CompareValuePop(&Fpu, &Four);
        ++Iterations;
        if (C > 0 && C != INT32_MIN) break;
      }
      // The other arithmetic and complex entries at the registers' precision.
      P::LoadInteger(&Fpu, 3);
      // Completes a second complex operand with real part x and imaginary part 3, raising the
      // depth to 4 for the multiplication.
      P::LoadRegister(&Fpu, 1);
      P::ComplexMulPop(&Fpu);
      P::ComplexMul2(&Fpu);
      // Loading ST(1) twice duplicates the pair in its original order: from a, b the stack becomes
      // b, a, b and then a, b, a, b.
      P::LoadRegister(&Fpu, 1);
      P::LoadRegister(&Fpu, 1);
      P::ComplexAddPop(&Fpu);
      P::DivRegister(&Fpu, 1);
      P::DivRevRegister(&Fpu, 1);
      P::Recip(&Fpu);
      P::SubRegister(&Fpu, 1);
      P::SubRevRegister(&Fpu, 1);
      P::MulRegister(&Fpu, 1);
      P::DivValue(&Fpu, 1, &Cr);
      P::DivRevValue(&Fpu, 0, &Ci);
      P::MulValue(&Fpu, 0, &Ci);
      P::SubValue(&Fpu, 0, &Ci);
      P::SubRevValue(&Fpu, 0, &Ci);
      P::Mul2(&Fpu);
      P::Half(&Fpu);
      P::Exchange(&Fpu, 1);
      // Folds the last two values into one, which is the depth of 1 expected after the run.
      P::DivPop(&Fpu, 1);
    });
    // Zero holds for the whole body, so registers, temporaries and presets must be allocated when
    // the processor is constructed.
    EXPECT_EQ(Count, 0) << "precision " << Precision << " after " << Iterations << " iterations";
    EXPECT_EQ(Iterations, 50);  // a point of the set: the orbit stays bounded
    EXPECT_EQ(Depth(&Fpu), 1);
    ExpectIdle(&Fpu);
  }
#endif
}

}  // namespace
