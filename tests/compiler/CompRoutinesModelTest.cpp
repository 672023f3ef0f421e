// The dispatch over all machine-code routines agrees with every body (the
// per-family tests hold the precise comparisons).

#include "compiler/CompRoutinesModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "tests/compiler/RoutineHarness.h"

namespace {

TEST(CompRoutinesModelTest, DispatchAgreesWithEveryBody) {
  const std::vector<long double> Operands = {0.75L, -0.3L, 1.25L, 0.4L};
  for (int32_t R = 0; R < RoutineCount; ++R) {
    const auto Routine = static_cast<TRoutine>(R);
    if (GetRoutineAddress(Routine) == nullptr || Routine == rtReset) continue;
    // Colour, print, object and memory routines work on memory, not on the
    // numeric model (their own tests have tables).
    if (Routine <= rtCast || (Routine >= rtcolAdd && Routine <= rtcolMergeBlue)) continue;
    SCOPED_TRACE(R);
    const TRoutineShape Shape = GetRoutineShape(Routine);
    const std::vector<long double> In(Operands.begin(), Operands.begin() + Shape.In);
    const TRoutineRun Run = RunRoutine(Routine, In, 7, -2);
    const TModelResult Model = ModelRoutine(Routine, In, 7, -2);
    ASSERT_EQ(Run.Results.size(), Model.Stack.size());
    for (size_t I = 0; I < Model.Stack.size(); ++I) {
      if (std::isnan(Model.Stack[I])) {
        EXPECT_TRUE(std::isnan(Run.Results[I]));
      } else {
        EXPECT_LE(std::fabs(Run.Results[I] - Model.Stack[I]), 1e-15L * std::fmax(1.0L, std::fabs(Model.Stack[I])));
      }
    }
    if (Shape.Out == 0 && (Shape.Changed & 1u)) {
      // EAX, or AL for the boolean answers
      const uint32_t Eax = Routine == rtfIsInf || Routine == rtfIsNaN || Routine == rtcCompare ? Run.Eax & 0xFF : Run.Eax;
      EXPECT_EQ(Eax, static_cast<uint32_t>(Model.Eax));
    }
    if (Routine == rtfCompare || Routine == rtfCompareRev) {
      EXPECT_EQ(Run.ZF, Model.Flags.ZF);
      EXPECT_EQ(Run.CF, Model.Flags.CF);
      EXPECT_EQ(Run.PF, Model.Flags.PF);
    }
  }
}

TEST(CompRoutinesModelTest, RoutinesWithoutMachineCodeAreRefused) {
  EXPECT_THROW(ModelRoutine(rtNone, {}), std::invalid_argument);
  EXPECT_THROW(ModelRoutine(rtiAdd, {}, 1, 2), std::invalid_argument);
  EXPECT_THROW(ModelRoutine(rtcolMul, {}), std::invalid_argument);
  EXPECT_THROW(ModelRoutine(rtfAdd, {1.0L}), std::invalid_argument);
  EXPECT_TRUE(ModelRoutine(rtReset, {}).Stack.empty());
}

}  // namespace
