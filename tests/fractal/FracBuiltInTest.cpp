/*
 * Checks the built-in Mandelbrot and Julia formulas from two sides: the bytes that PrepareData
 * writes into an instance data block in double, extended and huge precision, and the routines that
 * Execute runs. The data tests build a parameter list from a formula's own declarations, set
 * values as text, prepare a block and compare it with expected bytes or numbers. The routine tests
 * install plain functions as entries, which count their calls and leave a mark in the variables
 * record. A huge block owns heap numbers, so PrepareData in that precision is followed by
 * FinalizeData.
 */
#include "fractal/FracBuiltIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "animation/AnimGeneral.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "general/HugeMath.h"

namespace {

// A zero-filled, 16-byte aligned instance data block.
struct alignas(16) TDataBlock {
  // Starting from zero makes padding comparable: a byte that PrepareData leaves alone equals the
  // same byte of a hand-built expected block.
  uint8_t Bytes[BuiltInDataSize] = {};
};

// Size can be smaller than the type. A long double may occupy 16 bytes although its value fills
// 10, and copying the indeterminate rest would make a later memcmp unreliable.
template <class T>
void PutAt(TDataBlock& Block, int32_t Offset, T Value, size_t Size = sizeof(T)) {
  std::memcpy(Block.Bytes + Offset, &Value, Size);
}

// Bytes of an 80-bit value as an extended cell holds it.
constexpr size_t ExtendedBytes = 10;

// The fixture has formula objects of its own, apart from the manager's, so routines a test
// installs in them are gone when the test ends.
class BuiltInFormulas : public ::testing::Test {
protected:
  // The values of a formula's own declarations.
  std::unique_ptr<TParamList> ParamsOf(TBuiltInFormula* Formula) {
    // The list is given the address of Container, so it must not outlive the fixture; the tests
    // hold it in a local variable.
    auto Params = std::make_unique<TParamList>(&Container);
    Params->Build(Formula->GetParamInfoList());
    return Params;
  }

  static TParam* Param(TParamList* Params, const std::string& Name) {
    return Params->GetParam(Params->IndexOfParam(Name, TParamCategories{pcParameter}));
  }
  static void SetComplex(TParamList* Params, const std::string& Name, const std::string& Re, const std::string& Im) {
    // The cast is unchecked, so the name has to be declared with the complex kind. Passing text
    // keeps digits that a long double would lose, which the huge test depends on.
    static_cast<TComplexParam*>(Param(Params, Name))->GetTypedValue()->SetText(Re, Im);
  }
  static void SetFloat(TParamList* Params, const std::string& Name, const std::string& Text) {
    static_cast<TFloatParam*>(Param(Params, Name))->GetTypedValue()->SetText(Text);
  }

  // Digits matters to the huge tests, which pass 60 or 30; the double and extended tests leave it
  // at 0.
  static TFloatConfiguration Configuration(TFloatPrecision Precision, int32_t Digits = 0) {
    TFloatConfiguration Result;
    Result.SetPrecision(Precision);
    Result.SetDigits(Digits);
    return Result;
  }

  TAnimationContainer Container{GetDummyAnimationController()};
  TBuiltInFormula Mandelbrot{BuiltInMandelbrot};
  TBuiltInFormula Julia{BuiltInJulia};
};

TEST_F(BuiltInFormulas, TheManagerListsMandelbrotThenJulia) {
  TBuiltInManager& Manager = BuiltInManager();
  ASSERT_EQ(Manager.GetCount(), 2);
  struct TCase {
    const char* Name;
    const char* Start;
  };
  const TCase Cases[] = {{"Mandelbrot: Z = Z^2 + C", "start"}, {"Julia: Z = Z^2 + C", "seed"}};
  for (int32_t I = 0; I < 2; ++I) {
    TBuiltInFormula* Formula = Manager.GetItem(I);
    SCOPED_TRACE(Cases[I].Name);
    EXPECT_EQ(Formula->GetName(), Cases[I].Name);
    // Position in the manager and kind are the same number, so reordering the items would break
    // code that uses one for the other.
    EXPECT_EQ(Formula->GetKind(), I);
    EXPECT_EQ(Formula->GetDataSize(), 128);
    TParamInfoList* Infos = Formula->GetParamInfoList();
    ASSERT_EQ(Infos->GetCount(), 2);
    EXPECT_EQ(Infos->GetItem(0)->GetName(), Cases[I].Start);
    EXPECT_EQ(Infos->GetItem(0)->GetKind(), tyComplex);
    EXPECT_EQ(Infos->GetItem(1)->GetName(), "bailout");
    EXPECT_EQ(Infos->GetItem(1)->GetKind(), tyFloat);
  }
  // 2 and -1 are the nearest indexes outside the valid range 0 to 1.
  EXPECT_THROW(Manager.GetItem(2), EListError);
  EXPECT_THROW(Manager.GetItem(-1), EListError);
  // A second call returns the same object, so a routine installed through one reference is seen
  // through the other.
  EXPECT_EQ(&BuiltInManager(), &Manager);
}

TEST_F(BuiltInFormulas, DoubleDataHoldsStartItsSquareAndTheBailout) {
  // Values whose square is exact in double arithmetic.
  auto Params = ParamsOf(&Mandelbrot);
  SetComplex(Params.get(), "start", "1.5", "-0.25");
  SetFloat(Params.get(), "bailout", "4");
  const TFloatConfiguration Double = Configuration(fpDouble);
  TDataBlock Block;
  Mandelbrot.PrepareData(Block.Bytes, &Double, Params.get());

  TDataBlock Expected;
  PutAt(Expected, 0, 1.5);
  PutAt(Expected, 8, -0.25);
  // (1.5 - 0.25i) squared: the real part is 2.25 - 0.0625 = 2.1875, the imaginary part 2 * 1.5 *
  // -0.25 = -0.75.
  PutAt(Expected, 16, 2.1875);
  PutAt(Expected, 24, -0.75);
  // The bailout has the same offset, 64, in the three precisions. In double that leaves bytes 32
  // to 63 unused, and they must still be zero.
  PutAt(Expected, 64, 4.0);
  // Comparing the whole block also catches a write outside the expected cells.
  EXPECT_EQ(std::memcmp(Block.Bytes, Expected.Bytes, sizeof Block.Bytes), 0);
  Mandelbrot.FinalizeData(Block.Bytes, &Double);
  EXPECT_EQ(std::memcmp(Block.Bytes, Expected.Bytes, sizeof Block.Bytes), 0) << "nothing to free in double";

  // The Julia formula keeps its seed and no square.
  auto JuliaParams = ParamsOf(&Julia);
  SetComplex(JuliaParams.get(), "seed", "-0.75", "0.125");
  SetFloat(JuliaParams.get(), "bailout", "16");
  TDataBlock JuliaBlock;
  Julia.PrepareData(JuliaBlock.Bytes, &Double, JuliaParams.get());
  TDataBlock JuliaExpected;
  PutAt(JuliaExpected, 0, -0.75);
  PutAt(JuliaExpected, 8, 0.125);
  PutAt(JuliaExpected, 64, 16.0);
  EXPECT_EQ(std::memcmp(JuliaBlock.Bytes, JuliaExpected.Bytes, sizeof JuliaBlock.Bytes), 0);
}

TEST_F(BuiltInFormulas, TheSquareIsTakenInThePrecisionOfTheBlock) {
  // 0.1 and 0.3 are inexact: the double square is that of the double start,
  // the extended square that of the extended start.
  auto Params = ParamsOf(&Mandelbrot);
  SetComplex(Params.get(), "start", "0.1", "0.3");
  const TFloatConfiguration Double = Configuration(fpDouble);
  const TFloatConfiguration Extended = Configuration(fpExtended);
  TDataBlock DoubleBlock;
  TDataBlock ExtendedBlock;
  Mandelbrot.PrepareData(DoubleBlock.Bytes, &Double, Params.get());
  Mandelbrot.PrepareData(ExtendedBlock.Bytes, &Extended, Params.get());

  const auto* D = reinterpret_cast<const TBuiltInDoubleData*>(DoubleBlock.Bytes);
  const double Re = 0.1;
  const double Im = 0.3;
  // Exact equality is intended: the expectation repeats the calculation on the same doubles, so a
  // square rounded down from a wider type may differ.
  EXPECT_EQ(D->StartSquared.Re, Re * Re - Im * Im);
  EXPECT_EQ(D->StartSquared.Im, 2 * Re * Im);
  const auto* E = reinterpret_cast<const TBuiltInExtendedData*>(ExtendedBlock.Bytes);
  // The L suffix is needed. A plain 0.1 would be rounded to double first and then widened, which
  // is a different number from the text read as extended.
  const long double ReL = 0.1L;
  const long double ImL = 0.3L;
  EXPECT_EQ(E->Start.Re, ReL);
  EXPECT_EQ(E->StartSquared.Re, ReL * ReL - ImL * ImL);
  EXPECT_EQ(E->StartSquared.Im, 2 * ReL * ImL);
  EXPECT_NE(static_cast<double>(E->StartSquared.Re), D->StartSquared.Re) << "the cases differ in the last bit";
}

TEST_F(BuiltInFormulas, ExtendedDataHoldsSixteenByteCellsAndTheBailoutAsDouble) {
  auto Params = ParamsOf(&Mandelbrot);
  SetComplex(Params.get(), "start", "1.5", "-0.25");
  SetFloat(Params.get(), "bailout", "100.5");
  const TFloatConfiguration Extended = Configuration(fpExtended);
  TDataBlock Block;
  Mandelbrot.PrepareData(Block.Bytes, &Extended, Params.get());

  TDataBlock Expected;
  // The cells are 16 bytes apart, but 10 bytes carry the value; the six after them stay zero as in
  // the fresh block.
  PutAt(Expected, 0, 1.5L, ExtendedBytes);
  PutAt(Expected, 16, -0.25L, ExtendedBytes);
  PutAt(Expected, 32, 2.1875L, ExtendedBytes);
  PutAt(Expected, 48, -0.75L, ExtendedBytes);
  PutAt(Expected, 64, 100.5);
  EXPECT_EQ(std::memcmp(Block.Bytes, Expected.Bytes, sizeof Block.Bytes), 0);
}

TEST_F(BuiltInFormulas, HugeDataHoldsNumbersOfTheConfiguredDigitsReadFromTheTexts) {
  // More digits than an extended value carries: the numbers come from the
  // texts, not from the values' extended form.
  const std::string Re = "-1.7490244541282360567834123476185493102837465";
  const std::string Im = "0.0000000000000000000000000000000123456789123456789";
  const std::string Limit = "4.000000000000000000000000000000000000001";
  const int32_t Digits = 60;
  for (TBuiltInFormula* Formula : {&Mandelbrot, &Julia}) {
    SCOPED_TRACE(Formula->GetName());
    auto Params = ParamsOf(Formula);
    // The first parameter is called "start" in one formula and "seed" in the other, so its name is
    // taken from the declaration.
    SetComplex(Params.get(), Formula->GetParamInfoList()->GetItem(0)->GetName(), Re, Im);
    SetFloat(Params.get(), "bailout", Limit);
    const TFloatConfiguration Huge = Configuration(fpHuge, Digits);
    TDataBlock Block;
    Formula->PrepareData(Block.Bytes, &Huge, Params.get());

    const auto* Data = reinterpret_cast<const TBuiltInHugeData*>(Block.Bytes);
    const std::string* Texts[] = {&Re, &Im, &Limit};
    THugeFloatMath* Numbers[] = {Data->StartRe, Data->StartIm, Data->HugeBailout};
    for (int32_t I = 0; I < 3; ++I) {
      // A null pointer has to stop the test here, because the next lines dereference it.
      ASSERT_NE(Numbers[I], nullptr) << I;
      EXPECT_EQ(Numbers[I]->GetPrecision(), Digits) << I;
      // The expected number is parsed from the same text at the same 60 digits. A value that had
      // passed through a long double, good for about 19 digits, would not be equal.
      THugeFloatMath Expected(Digits);
      Expected.SetText(*Texts[I]);
      EXPECT_TRUE(Numbers[I]->IsEqual(Expected)) << *Texts[I] << " read as " << Numbers[I]->GetText();
    }
    // The block also keeps the bailout as a double. The text exceeds 4 by 1e-39, far below what a
    // double can resolve near 4, so exactly 4.0 remains.
    EXPECT_EQ(Data->Bailout, 4.0);
    // Nothing else is written.
    for (int32_t Offset = 24; Offset < BuiltInDataSize; ++Offset) {
      if (Offset < 64 || Offset >= 72) {
        EXPECT_EQ(Block.Bytes[Offset], 0) << Offset;
      }
    }

    // Freed (the sanitizer finds a leak otherwise) and cleared, so a second
    // call frees nothing twice.
    Formula->FinalizeData(Block.Bytes, &Huge);
    // Data points into Block, so these lines read what FinalizeData left there.
    EXPECT_EQ(Data->StartRe, nullptr);
    EXPECT_EQ(Data->StartIm, nullptr);
    EXPECT_EQ(Data->HugeBailout, nullptr);
    Formula->FinalizeData(Block.Bytes, &Huge);
  }
}

TEST_F(BuiltInFormulas, MissingParametersCountAsZero) {
  // No list, a list without the names, and a list with the names in other kinds.
  TParamInfoList Other;
  Other.Add(std::make_unique<TFloatParamInfo>("start", TSourcePosition()));
  Other.Add(std::make_unique<TComplexParamInfo>("bailout", TSourcePosition()));
  TParamInfoList Unrelated;
  Unrelated.Add(std::make_unique<TComplexParamInfo>("p1", TSourcePosition()));
  TParamList OtherParams(&Container);
  OtherParams.Build(&Other);
  // The values are nonzero so that a lookup by name alone, ignoring the kind, would show up as a
  // nonzero cell.
  SetFloat(&OtherParams, "start", "2");
  SetComplex(&OtherParams, "bailout", "3", "1");
  TParamList UnrelatedParams(&Container);
  UnrelatedParams.Build(&Unrelated);
  SetComplex(&UnrelatedParams, "p1", "2", "3");

  for (TParamList* Params : {static_cast<TParamList*>(nullptr), &OtherParams, &UnrelatedParams}) {
    for (TFloatPrecision Precision : {fpDouble, fpExtended}) {
      const TFloatConfiguration Config = Configuration(Precision);
      TDataBlock Block;
      // The pattern replaces the usual zeros: a zero found afterwards must have been written by
      // PrepareData.
      std::memset(Block.Bytes, 0xA5, sizeof Block.Bytes);
      Mandelbrot.PrepareData(Block.Bytes, &Config, Params);
      // Cell is the distance between values and Bytes the part compared. In extended, I = 3 checks
      // 10 bytes at offset 48 and ignores the padding, which may still hold the pattern.
      const int32_t Cell = Precision == fpDouble ? 8 : 16;
      const size_t Bytes = Precision == fpDouble ? 8 : ExtendedBytes;
      for (int32_t I = 0; I < 4; ++I) {
        TDataBlock Zero;
        EXPECT_EQ(std::memcmp(Block.Bytes + I * Cell, Zero.Bytes, Bytes), 0) << Precision << " cell " << I;
      }
      double Bailout;
      std::memcpy(&Bailout, Block.Bytes + 64, sizeof Bailout);
      EXPECT_EQ(Bailout, 0.0);
    }
    const TFloatConfiguration Huge = Configuration(fpHuge, 30);
    TDataBlock Block;
    Julia.PrepareData(Block.Bytes, &Huge, Params);
    const auto* Data = reinterpret_cast<const TBuiltInHugeData*>(Block.Bytes);
    // In huge precision a missing parameter still yields a number object whose value is zero, not
    // a null pointer, so these blocks need FinalizeData too.
    for (THugeFloatMath* Number : {Data->StartRe, Data->StartIm, Data->HugeBailout}) {
      ASSERT_NE(Number, nullptr);
      EXPECT_TRUE(Number->IsZero());
    }
    EXPECT_EQ(Data->Bailout, 0.0);
    Julia.FinalizeData(Block.Bytes, &Huge);
  }
}

// Entries with the calling convention of generated code: the record as the
// only argument.
int32_t Calls[FloatPrecisionCount] = {};
// The mark 100 + Precision lets a test tell from the record which entry ran, while the counter
// shows how often.
void CountingEntry(TFloatPrecision Precision, void* Argument) {
  ++Calls[Precision];
  static_cast<TCommonFractalVars*>(Argument)->IterationCount = 100 + Precision;
}
void DoubleEntry(void* Argument) { CountingEntry(fpDouble, Argument); }
void ExtendedEntry(void* Argument) { CountingEntry(fpExtended, Argument); }
void HugeEntry(void* Argument) { CountingEntry(fpHuge, Argument); }
// Indexed by precision, so the order must follow the values of fpDouble, fpExtended and fpHuge.
const TGeneratedCodeEntry Entries[FloatPrecisionCount] = {DoubleEntry, ExtendedEntry, HugeEntry};

// Raises the way routines that generated code calls do.
void RaisingEntry(void*) {
  CallFromGeneratedCode([] { throw std::runtime_error("raised inside the routine"); });
}

class BuiltInRoutines : public BuiltInFormulas {
protected:
  // Calls is shared by the tests of this program and would otherwise carry counts from one to the
  // next.
  void SetUp() override { std::fill(std::begin(Calls), std::end(Calls), 0); }

  // A double record serves for the three precisions, since the entries touch nothing beyond its
  // common part.
  TDoubleFractalVars Vars{};
};

TEST_F(BuiltInRoutines, ExecuteRunsTheInstalledRoutineOfThePrecision) {
  for (TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge})
    EXPECT_EQ(Julia.SetRoutine(Precision, Entries[Precision]), nullptr) << "none until installed";
  for (TFloatPrecision Precision : {fpExtended, fpHuge, fpDouble}) {
    // Cleared before each run, so a mark left by the previous precision cannot pass for this one.
    Vars.Common.IterationCount = 0;
    Julia.Execute(&Vars.Common, Precision);
    EXPECT_EQ(Vars.Common.IterationCount, 100 + Precision);
  }
  EXPECT_EQ(Calls[fpDouble], 1);
  EXPECT_EQ(Calls[fpExtended], 1);
  EXPECT_EQ(Calls[fpHuge], 1);

  // The guard carries an exception of the routine out of Execute.
  EXPECT_EQ(Julia.SetRoutine(fpExtended, RaisingEntry), ExtendedEntry);
  EXPECT_THROW(Julia.Execute(&Vars.Common, fpExtended), std::runtime_error);
  EXPECT_EQ(Julia.GetRoutine(fpExtended), RaisingEntry);
  EXPECT_EQ(Mandelbrot.GetRoutine(fpExtended), nullptr) << "each formula has its own routines";
}

TEST_F(BuiltInRoutines, WithoutARoutineExecuteRaisesAndRunsNothing) {
  Julia.SetRoutine(fpDouble, DoubleEntry);
  // 7 is a value that none of the entries writes, so finding it again proves that no entry ran.
  Vars.Common.IterationCount = 7;
  try {
    Julia.Execute(&Vars.Common, fpExtended);
    ADD_FAILURE() << "no extended routine is installed";
  } catch (const EBuiltInFormulaError& E) {
    // The exception is caught by hand because its message matters: it has to name the formula.
    EXPECT_NE(std::string(E.GetMessage()).find("Julia: Z = Z^2 + C"), std::string::npos) << E.GetMessage();
  }
  EXPECT_EQ(Vars.Common.IterationCount, 7);
  // The installed double routine must not be used in place of the absent extended one.
  EXPECT_EQ(Calls[fpDouble], 0);
}

TEST_F(BuiltInRoutines, ExecuteDefaultRunsTheManagersRoutine) {
  TBuiltInManager& Manager = BuiltInManager();
  // Whatever start-up installed comes back afterwards.
  TGeneratedCodeEntry Previous[FloatPrecisionCount];
  // The manager is shared by the whole program, so its routines are swapped for null and
  // remembered. The checks below use EXPECT, not ASSERT, so that a failed one still lets the test
  // reach the restoring loop.
  for (TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge})
    Previous[Precision] = Manager.SetDefaultRoutine(Precision, nullptr);

  EXPECT_THROW(Manager.ExecuteDefault(&Vars.Common, fpHuge), EBuiltInFormulaError);
  EXPECT_EQ(Manager.SetDefaultRoutine(fpHuge, HugeEntry), nullptr);
  Manager.ExecuteDefault(&Vars.Common, fpHuge);
  EXPECT_EQ(Vars.Common.IterationCount, 100 + fpHuge);
  EXPECT_EQ(Calls[fpHuge], 1);
  // Installing the huge routine does not serve double, whose default is still null.
  EXPECT_THROW(Manager.ExecuteDefault(&Vars.Common, fpDouble), EBuiltInFormulaError);
  EXPECT_EQ(Calls[fpDouble], 0);

  for (TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge})
    Manager.SetDefaultRoutine(Precision, Previous[Precision]);
}

}  // namespace
