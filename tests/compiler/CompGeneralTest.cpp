/*
 * Checks the floating-point configuration and the type sizes that follow from it. The
 * configuration tests attach a call counter as update listener, change precision or digits, and
 * compare the count after each step, so a real change must be reported and a repeated value must
 * stay silent. The size tests run one table of types through the precisions, then check how an
 * element's info value packs digits together with the byte size.
 */
#include "compiler/CompGeneral.h"

#include <gtest/gtest.h>

namespace {

struct TChangeCounter {
  int32_t Count = 0;
  void Changed(TObject*) { ++Count; }
};

// Size is indexed by the numeric value of TFloatPrecision; the middle column is extended
// precision.
struct TSizeCase {
  TVariableType Type;
  int32_t Size[FloatPrecisionCount];
};

// Only tyComplex and tyFloat vary: an extended number takes 16 bytes, while in arbitrary precision
// a number is held as an 8-byte reference, so its sizes equal those of double.
const TSizeCase SizeCases[] = {
    {tyComplex, {16, 32, 16}}, {tyFloat, {8, 16, 8}},     {tyInt, {4, 4, 4}},
    {tyBool, {1, 1, 1}},       {tyArray, {16, 16, 16}},   {tyString, {16, 16, 16}},
    {tyColor, {16, 16, 16}},   {tyClass, {16, 16, 16}},   {tyObject, {8, 8, 8}},
    {tyPointer, {8, 8, 8}},    {tyInt64, {16, 16, 16}},   {tyFunction, {16, 16, 16}},
    {tyColorFunction, {16, 16, 16}}, {tyHeading, {16, 16, 16}}, {tyUnknown, {16, 16, 16}},
};

}  // namespace

TEST(FloatConfigurationTest, StartsInDoublePrecision) {
  TFloatConfiguration Configuration;
  EXPECT_EQ(Configuration.GetPrecision(), fpDouble);
  EXPECT_EQ(Configuration.GetValueSize(), 8);
  EXPECT_EQ(Configuration.GetDigits(), 0);
}

TEST(FloatConfigurationTest, PrecisionChangeNotifiesOnceAndSetsValueSize) {
  TFloatConfiguration Configuration;
  TChangeCounter Counter;
  Configuration.SetOnUpdate(TNotifyEvent(&Counter, &TChangeCounter::Changed));
  Configuration.SetPrecision(fpExtended);
  EXPECT_EQ(Configuration.GetValueSize(), 16);
  EXPECT_EQ(Counter.Count, 1);
  Configuration.SetPrecision(fpExtended);
  EXPECT_EQ(Counter.Count, 1);
  Configuration.SetPrecision(fpHuge);
  EXPECT_EQ(Configuration.GetValueSize(), 8);
  EXPECT_EQ(Counter.Count, 2);
}

TEST(FloatConfigurationTest, DigitsNotifyOnlyInArbitraryPrecision) {
  TFloatConfiguration Configuration;
  TChangeCounter Counter;
  Configuration.SetOnUpdate(TNotifyEvent(&Counter, &TChangeCounter::Changed));
  // Digits are stored in any precision but matter only in fpHuge, so 50 is kept silently here and
  // the later switch to fpHuge reports once.
  Configuration.SetDigits(50);
  EXPECT_EQ(Configuration.GetDigits(), 50);
  EXPECT_EQ(Counter.Count, 0);
  Configuration.SetPrecision(fpHuge);
  EXPECT_EQ(Counter.Count, 1);
  Configuration.SetDigits(60);
  EXPECT_EQ(Counter.Count, 2);
  Configuration.SetDigits(60);
  EXPECT_EQ(Counter.Count, 2);
}

TEST(FloatConfigurationTest, AssignNotifiesAtMostOnce) {
  TFloatConfiguration Source;
  Source.SetPrecision(fpHuge);
  Source.SetDigits(40);
  TFloatConfiguration Configuration;
  TChangeCounter Counter;
  Configuration.SetOnUpdate(TNotifyEvent(&Counter, &TChangeCounter::Changed));
  // Precision and digits both change here, yet the listener must hear of it once, not once per
  // field.
  Configuration.Assign(Source);
  EXPECT_EQ(Counter.Count, 1);
  EXPECT_EQ(Configuration.GetPrecision(), fpHuge);
  EXPECT_EQ(Configuration.GetDigits(), 40);
  Configuration.Assign(Source);
  EXPECT_EQ(Counter.Count, 1);
}

TEST(TypeSizeTest, SizesAndAlignmentsByTypeAndPrecision) {
  for (int32_t P = 0; P < FloatPrecisionCount; ++P) {
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(static_cast<TFloatPrecision>(P));
    for (const TSizeCase& Case : SizeCases) {
      SCOPED_TRACE(testing::Message() << "type " << int(Case.Type) << " precision " << P);
      int32_t Size = 0;
      int32_t Alignment = 0;
      GetTypeSizeAndAlignment(&Configuration, Case.Type, Size, Alignment);
      EXPECT_EQ(GetTypeSize(&Configuration, Case.Type), Case.Size[P]);
      EXPECT_EQ(Size, Case.Size[P]);
      // Alignment equals the size up to a limit of 16: a bool gives 1, an extended complex of 32
      // bytes gives 16.
      EXPECT_EQ(Alignment, Case.Size[P] < 16 ? Case.Size[P] : 16);
    }
  }
}

TEST(TypeSizeTest, ElementInfoCarriesDigitsOfArbitraryPrecisionValues) {
  TFloatConfiguration Configuration;
  Configuration.SetDigits(50);
  EXPECT_EQ(GetElementInfo(&Configuration, tyFloat), 8);
  Configuration.SetPrecision(fpHuge);
  // Digits sit above the low 16 bits, the byte size within them: 50 * 65536 + 8 = 3276808.
  EXPECT_EQ(GetElementInfo(&Configuration, tyFloat), 50 * 65536 + 8);
  EXPECT_EQ(GetElementInfo(&Configuration, tyComplex), 50 * 65536 + 16);
  EXPECT_EQ(GetElementInfo(&Configuration, tyInt), 4);
  EXPECT_EQ(GetElementInfo(&Configuration, tyColor), 16);
}

