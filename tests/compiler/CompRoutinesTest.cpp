/*
 * Holds the routine table to a row-by-row copy of its expected answers, and the machine code
 * behind it to the conditions for copying it in place of a call. The rows give call options,
 * register use, huge-number handlers and whether a body is called, copied or absent, and the set
 * sizes are counted separately. Further tests check the constants the bodies read and that copying
 * them into a record touches nothing else. The last test joins all copied bodies into one image
 * and disassembles it, looking for anything that would break once the bytes are moved; it is
 * skipped if objdump gives no output.
 */
#include "compiler/CompRoutines.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The answers for every routine in enumeration order. Options: "DF" roDelphi
// and roPassFractalVars, "D" roDelphi, "S" roPreserveVolatileSSE. Inline: -1
// always called, 0 no body, 1 copied (the size is the body's length).
struct TRoutineRow {
  TRoutine Routine;
  const char* Options;
  int32_t Inline;
  int32_t Usage;
  // True when the routine belongs to RoutinesWithHugeHandler. For the colour and print routines
  // this does not yet say that GetHugeRoutineAddress returns something.
  bool Handler;
  int32_t HugeUsage;
};

// A row is found by its index, so a new routine must be inserted at its place in the enumeration.
// The totals in ConstantSetsHaveTheirSizes then need adjusting too.
const TRoutineRow RoutineRows[] = {
    {rtNone, "", 0, 0, false, 0},
    {rtReset, "", 1, 0, true, 0},
    {rtMemCopy, "D", -1, 0, false, 0},
    {rtMemCopy_Huge, "D", -1, 0, false, 0},
    {rtPrintDoubleComplex, "DF", -1, 0, true, 0},
    {rtPrintExtendedComplex, "DF", -1, 0, true, 0},
    {rtPrintDoubleFloat, "DF", -1, 0, true, 0},
    {rtPrintExtendedFloat, "DF", -1, 0, true, 0},
    {rtPrintInt, "DF", -1, 0, false, 0},
    {rtPrintBool, "DF", -1, 0, false, 0},
    {rtPrintColor, "DF", -1, 0, false, 0},
    {rtPrintString, "DF", -1, 0, false, 0},
    {rtPrintObject, "DF", -1, 0, false, 0},
    {rtPrintEnd, "DF", -1, 0, false, 0},
    {rtPrintError, "DF", -1, 0, false, 0},
    {rtAllocHuge, "DF", -1, 0, false, 0},
    {rtSetDynamicArrayLength, "D", -1, 0, false, 0},
    {rtInitObjectArray, "D", -1, 0, false, 0},
    {rtReleaseObject, "DF", -1, 0, false, 0},
    {rtReleaseObjectArray, "DF", -1, 0, false, 0},
    {rtFreeObject, "DF", -1, 0, false, 0},
    {rtCast, "DF", -1, 0, false, 0},
    {rtcPushZero, "", 1, 0, false, 0},
    {rtcAdd, "", 1, 0, true, 0},
    {rtcSub, "", 1, 0, true, 0},
    {rtcSubRev, "", 1, 0, true, 0},
    {rtcMul, "", 1, 2, true, 2},
    {rtcDiv, "", 1, 2, true, 2},
    {rtcDivRev, "", 1, 2, true, 2},
    {rtcPower, "", -1, 2, true, 2},
    {rtcPowerRev, "", -1, 2, true, 2},
    {rtcNegate, "", 1, 0, true, 0},
    {rtcSin, "", -1, 2, true, 2},
    {rtcArcSin, "", -1, 4, true, 4},
    {rtcSinHyp, "", -1, 2, true, 2},
    {rtcArcSinHyp, "", -1, 4, true, 4},
    {rtcCos, "", -1, 2, true, 2},
    {rtcArcCos, "", -1, 4, true, 4},
    {rtcCosHyp, "", -1, 2, true, 2},
    {rtcArcCosHyp, "", -1, 4, true, 4},
    {rtcTan, "", -1, 2, true, 2},
    {rtcArcTan, "", -1, 4, true, 4},
    {rtcTanHyp, "", -1, 2, true, 2},
    {rtcArcTanHyp, "", -1, 4, true, 4},
    {rtcCoTan, "", -1, 2, true, 2},
    {rtcCoTanHyp, "", -1, 2, true, 2},
    {rtcSqr, "", 1, 2, true, 1},
    {rtcMul2, "", 1, 0, true, 0},
    {rtcMul_i, "", 1, 0, true, 0},
    {rtcMul_mi, "", 1, 0, true, 0},
    {rtcPow3, "", 1, 4, true, 4},
    {rtcPow4, "", 1, 2, true, 2},
    {rtcSqrt, "", -1, 2, true, 2},
    {rtcLog, "", -1, 2, true, 2},
    {rtcExp, "", -1, 1, true, 1},
    {rtcAbs, "", 1, 0, true, 0},
    {rtcCAbs, "", 1, 0, true, 0},
    {rtcCAbs_User, "", 1, 0, true, 0},
    {rtcSqrMod, "", 1, 0, true, 0},
    {rtcRecip, "", 1, 2, true, 2},
    {rtcConj, "", 1, 0, true, 0},
    {rtcReal, "", 1, 0, true, 0},
    {rtcImag, "", 1, 0, true, 0},
    {rtcFlip, "", 1, 0, true, 0},
    {rtcZero, "", 1, 0, true, 0},
    {rtcFloor, "", -1, 0, true, 0},
    {rtcCeil, "", -1, 0, true, 0},
    {rtcTrunc, "", -1, 0, true, 0},
    {rtcRound, "", -1, 0, true, 0},
    {rtcArcTan2, "", -1, 0, true, 0},
    {rtcCompare, "", 1, 0, true, 0},
    {rtfPushZero, "", 1, 0, false, 0},
    {rtfAdd, "", 1, 0, true, 0},
    {rtfSub, "", 1, 0, true, 0},
    {rtfSubRev, "", 1, 0, true, 0},
    {rtfMul, "", 1, 0, true, 0},
    {rtfDiv, "", 1, 0, true, 0},
    {rtfDivRev, "", 1, 0, true, 0},
    {rtfMod, "", 1, 0, true, 1},
    {rtfModRev, "", 1, 0, true, 1},
    {rtfPower, "", -1, 1, true, 0},
    {rtfPowerRev, "", -1, 1, true, 0},
    {rtfNegate, "", 1, 0, true, 0},
    {rtfSin, "", 1, 0, true, 0},
    {rtfArcSin, "", -1, 1, true, 0},
    {rtfSinHyp, "", -1, 1, true, 1},
    {rtfArcSinHyp, "", -1, 1, true, 2},
    {rtfCos, "", 1, 0, true, 0},
    {rtfArcCos, "", -1, 1, true, 0},
    {rtfCosHyp, "", -1, 1, true, 1},
    {rtfArcCosHyp, "", -1, 1, true, 2},
    {rtfTan, "", 1, 1, true, 1},
    {rtfArcTan, "", 1, 1, true, 0},
    {rtfTanHyp, "", -1, 2, true, 2},
    {rtfArcTanHyp, "", -1, 1, true, 2},
    {rtfCoTan, "", 1, 1, true, 1},
    {rtfCoTanHyp, "", -1, 2, true, 2},
    {rtfSqr, "", 1, 0, true, 0},
    {rtfMul2, "", 1, 0, true, 0},
    {rtfMul_i, "", 1, 0, true, 0},
    {rtfMul_mi, "", 1, 0, true, 0},
    {rtfPow3, "", 1, 1, true, 1},
    {rtfPow4, "", 1, 0, true, 0},
    {rtfSqrt, "", 1, 0, true, 0},
    {rtfLog, "", -1, 1, true, 0},
    {rtfExp, "", -1, 1, true, 0},
    {rtfAbs, "", 1, 0, true, 0},
    {rtfRecip, "", 1, 0, true, 0},
    {rtfFloor, "", -1, 0, true, 0},
    {rtfCeil, "", -1, 0, true, 0},
    {rtfRound, "", -1, 0, true, 0},
    {rtfTrunc, "", -1, 0, true, 0},
    {rtfCompare, "", 1, 0, true, 0},
    {rtfCompareRev, "", 1, 0, true, 0},
    {rtfIsInf, "", 1, 0, true, 0},
    {rtfIsNaN, "", 1, 0, true, 0},
    {rtiAdd, "", 0, 0, false, 0},
    {rtiSub, "", 0, 0, false, 0},
    {rtiMul, "", 0, 0, false, 0},
    {rtiMod, "", 1, 0, false, 0},
    {rtiNegate, "", 0, 0, false, 0},
    {rtiSqr, "", 0, 0, false, 0},
    {rtiMul2, "", 0, 0, false, 0},
    {rtiAbs, "", 1, 0, false, 0},
    {rtiRandom, "", 1, 0, false, 0},
    {rtiCompare, "", 0, 0, false, 0},
    {rtbCompare, "", 0, 0, false, 0},
    {rtbAnd, "", 0, 0, false, 0},
    {rtbOr, "", 0, 0, false, 0},
    {rtbNot, "", 0, 0, false, 0},
    {rtcfMul, "", 1, 0, true, 0},
    {rtfcMul, "", 1, 0, true, 0},
    {rtcfAdd, "", 1, 0, true, 0},
    {rtfcAdd, "", 1, 0, true, 0},
    {rtcfSub, "", 1, 0, true, 0},
    {rtfcSub, "", 1, 0, true, 0},
    {rtcfSubRev, "", 1, 0, true, 0},
    {rtfcSubRev, "", 1, 0, true, 0},
    {rtcfDiv, "", 1, 1, true, 0},
    {rtfcDivRev, "", 1, 1, true, 0},
    {rtcolAdd, "D", -1, 2, false, 0},
    {rtcolSub, "D", -1, 2, false, 0},
    {rtcolMul, "", 1, 1, true, 0},
    {rtcolDiv, "", -1, 1, true, 0},
    {rtcolRGB, "", 1, 0, true, 0},
    {rtcolRGBA, "", 1, 0, true, 0},
    {rtcolHSL, "S", -1, 5, true, 0},
    {rtcolHSLA, "S", -1, 4, true, 0},
    {rtcolRed, "", 1, 0, true, 0},
    {rtcolGreen, "", 1, 0, true, 0},
    {rtcolBlue, "", 1, 0, true, 0},
    {rtcolHue, "S", -1, 8, true, 0},
    {rtcolSat, "S", -1, 8, true, 0},
    {rtcolLum, "S", -1, 8, true, 0},
    {rtcolAlpha, "", 1, 0, true, 0},
    {rtcolInsideGradient, "S", -1, 7, true, 0},
    {rtcolOutsideGradient, "S", -1, 7, true, 0},
    {rtcolBlend, "S", -1, 3, true, 0},
    {rtcolCompose, "S", -1, 3, true, 0},
    {rtcolMergeNormal, "D", -1, 0, false, 0},
    {rtcolMergeMultiply, "D", -1, 4, false, 0},
    {rtcolMergeScreen, "D", -1, 4, false, 0},
    {rtcolMergeOverlay, "D", -1, 3, false, 0},
    {rtcolMergeSoftLight, "D", -1, 4, false, 0},
    {rtcolMergeHardLight, "D", -1, 3, false, 0},
    {rtcolMergeDarken, "D", -1, 1, false, 0},
    {rtcolMergeLighten, "D", -1, 1, false, 0},
    {rtcolMergeDifference, "D", -1, 2, false, 0},
    {rtcolMergeHue, "D", -1, 8, false, 0},
    {rtcolMergeSaturation, "D", -1, 8, false, 0},
    {rtcolMergeColor, "D", -1, 8, false, 0},
    {rtcolMergeLuminance, "D", -1, 8, false, 0},
    {rtcolMergeAddition, "D", -1, 1, false, 0},
    {rtcolMergeSubtraction, "D", -1, 1, false, 0},
    {rtcolMergeHSLAddition, "D", -1, 8, false, 0},
    {rtcolMergeRed, "D", -1, 0, false, 0},
    {rtcolMergeGreen, "D", -1, 0, false, 0},
    {rtcolMergeBlue, "D", -1, 0, false, 0},
    {rtxFloatToComplex, "", 1, 0, true, 0},
    {rtxIntToComplex, "", 1, 0, true, 0},
    {rtxIntToFloat, "", 1, 0, true, 0},
    {rtxBoolToComplex, "", 1, 0, true, 0},
    {rtxBoolToFloat, "", 1, 0, true, 0},
    {rtxBoolToInt, "", 1, 0, false, 0},
};

// Compares the whole string and not letter by letter, so "FD" would yield no options. A new
// combination needs its own line.
TRoutineCallOptions OptionsOf(const std::string& Letters) {
  if (Letters == "DF") return {roDelphi, roPassFractalVars};
  if (Letters == "D") return {roDelphi};
  if (Letters == "S") return {roPreserveVolatileSSE};
  return {};
}

// The colour routines copied in place of a call whose bodies are not in the
// table yet: their inline size stays 0 until then.
bool IsColourRoutine(TRoutine R) { return R >= rtcolAdd && R <= rtcolMergeBlue; }

TEST(CompRoutinesTest, EveryRoutineAnswersTheTable) {
  // Keeps the index below within the array, and stops the build when a routine is added without a
  // row.
  static_assert(std::size(RoutineRows) == RoutineCount);
  for (int32_t I = 0; I < RoutineCount; ++I) {
    const TRoutineRow& Row = RoutineRows[I];
    SCOPED_TRACE(I);
    // Stops at the first misplaced row, because all rows after it would be shifted and fail too.
    ASSERT_EQ(Row.Routine, I);
    EXPECT_EQ(GetRoutineCallOptions(Row.Routine), OptionsOf(Row.Options));
    EXPECT_EQ(GetRoutineFPUUsage(Row.Routine), Row.Usage);
    EXPECT_EQ(RoutinesWithHugeHandler.Contains(Row.Routine), Row.Handler);
    EXPECT_EQ(GetHugeRoutineFPUUsage(Row.Routine), Row.HugeUsage);
    // Every numeric routine with a handler answers it; the colour and print
    // handlers come from their own table.
    if (!Row.Handler) {
      // Without a handler the address must be null, and this holds for the colour and print
      // routines as well.
      EXPECT_EQ(GetHugeRoutineAddress(Row.Routine), nullptr);
    } else if (!IsColourRoutine(Row.Routine) &&
               !(Row.Routine >= rtPrintDoubleComplex && Row.Routine <= rtPrintError)) {
      EXPECT_NE(GetHugeRoutineAddress(Row.Routine), nullptr);
    }

    const auto* Body = static_cast<const uint8_t*>(GetRoutineAddress(Row.Routine));
    const int32_t Size = GetRoutineInlineSize(Row.Routine);
    if (Row.Inline == 0) {
      EXPECT_EQ(Body, nullptr);
      EXPECT_EQ(Size, 0);
    } else if (Row.Inline < 0) {
      EXPECT_EQ(Size, -1);
    } else if (IsColourRoutine(Row.Routine)) {
      // These rows are marked as copied, but for now must answer like a routine without a body.
      EXPECT_EQ(Body, nullptr);
      EXPECT_EQ(Size, 0);
    } else {
      // Both checks stop the test, since the line after them reads memory at Body + Size.
      ASSERT_NE(Body, nullptr);
      ASSERT_GT(Size, 0);
      // The size counts the bytes before the final RET. Copying that byte as well would make the
      // copy return from the surrounding code.
      EXPECT_EQ(Body[Size], 0xC3) << "the copied bytes end at the body's RET";
    }
    // Every numeric routine other than the colour ones has its machine code.
    if (Row.Inline != 0 && !IsColourRoutine(Row.Routine) && Row.Routine > rtCast) {
      // This is the only place where an always-called numeric routine such as rtcPower must have
      // an address; the branch above looks just at its size.
      EXPECT_NE(Body, nullptr);
    }
  }
}

TEST(CompRoutinesTest, ConstantSetsHaveTheirSizes) {
  auto Count = [](const TRoutines& Set) {
    int32_t N = 0;
    for (int32_t R = 0; R < RoutineCount; ++R) N += Set.Contains(static_cast<TRoutine>(R));
    return N;
  };
  EXPECT_EQ(Count(RoutinesPassFractalVars), 16);
  // Matches the rows marked "D" alone: 4 run-time and 21 colour routines. The 16 rows marked "DF"
  // have roDelphi too, but are counted in the set before.
  EXPECT_EQ(Count(RoutinesDelphi), 25);
  EXPECT_EQ(Count(RoutinesPreserveVolatileSSE), 9);
  // The table has 92 rows with -1. Taking away the 16 and the 25 counted above leaves 51, so a
  // routine already in one of those sets is not counted again.
  EXPECT_EQ(Count(RoutinesAlwaysCalled), 51);
  EXPECT_EQ(Count(RoutinesWithoutBody), 12);
  int32_t Copied = 0;
  // Counts the table's marks and not the actual sizes, so the 7 copied colour routines are
  // included. With the 92 called and 12 bodiless routines they make up all 184 rows.
  for (const TRoutineRow& Row : RoutineRows) Copied += Row.Inline > 0;
  EXPECT_EQ(Copied, 80);
}

TEST(CompRoutinesTest, TellingRowsOfTheReferenceBodies) {
  // Sizes that do not depend on how a body is written.
  EXPECT_EQ(GetRoutineInlineSize(rtReset), 3);  // FINIT with its wait prefix
  EXPECT_EQ(GetRoutineInlineSize(rtxBoolToInt), 5);
  const auto* Reset = static_cast<const uint8_t*>(GetRoutineAddress(rtReset));
  EXPECT_EQ(Reset[0], 0x9B);
  EXPECT_EQ(Reset[1], 0xDB);
  EXPECT_EQ(Reset[2], 0xE3);
}

// The parameter is a reference to an array, so sizeof Field is 10 and not the size of a pointer. A
// long double occupies more than that, so reading the packed field directly would run into its
// neighbour; the bytes beyond the tenth stay zero.
long double LoadExtended(const uint8_t (&Field)[10]) {
  long double Value = 0;
  std::memcpy(&Value, Field, sizeof Field);
  return Value;
}

TEST(CompRoutinesTest, RoutineConstantsAreTheUnitsOwn) {
  TRoutineConstants Constants;
  // A recognisable filling makes a field that ComputeRoutineConstants forgets to set fail its
  // comparison, instead of passing on leftover data.
  std::memset(&Constants, 0xCD, sizeof Constants);
  ComputeRoutineConstants(Constants);
  EXPECT_EQ(LoadExtended(Constants.LnTwo), 0.693147180559945309417232121458176568L);
  EXPECT_EQ(LoadExtended(Constants.Log2E), 1.44269504088896340735992468100189214L);
  EXPECT_EQ(LoadExtended(Constants.Pi), 3.14159265358979323846264338327950288L);
  // Halving changes only the binary exponent, so the result is exact and equality can be demanded.
  EXPECT_EQ(LoadExtended(Constants.HalfLnTwo), LoadExtended(Constants.LnTwo) / 2);
  EXPECT_EQ(LoadExtended(Constants.HalfPi), LoadExtended(Constants.Pi) / 2);
  EXPECT_EQ(Constants.One, 1.0f);
  EXPECT_EQ(Constants.Half, 0.5f);
  // The three words differ only in the rounding field, bits 10 and 11: 0x137F plus 0x0400 rounds
  // down, plus 0x0800 rounds up and plus 0x0C00 cuts off.
  EXPECT_EQ(Constants.ControlWordDown, 0x177F);
  EXPECT_EQ(Constants.ControlWordUp, 0x1B7F);
  EXPECT_EQ(Constants.ControlWordTrunc, 0x1F7F);
}

TEST(CompRoutinesTest, CopyFillsTheWholePackedBlockAndNothingElse) {
  // Raw bytes stand in for a record, so that every byte outside the block has a known value before
  // the copy.
  alignas(16) uint8_t Storage[sizeof(TCommonFractalVars)];
  std::memset(Storage, 0xEE, sizeof Storage);
  auto* Vars = reinterpret_cast<TCommonFractalVars*>(Storage);
  CopyRoutineConstants(*Vars);
  TRoutineConstants Expected;
  ComputeRoutineConstants(Expected);
  EXPECT_EQ(std::memcmp(&Vars->RoutineConstants, &Expected, 64), 0);
  // Scans both sides of the 64-byte block. One changed byte means the copy started early or ran
  // too far and would overwrite other members.
  for (size_t I = 0; I < sizeof Storage; ++I)
    if (I < KX_FV_ROUTINE_CONSTANTS || I >= KX_FV_ROUTINE_CONSTANTS + 64) {
      ASSERT_EQ(Storage[I], 0xEE) << I;
    }
}

struct TInstruction {
  // Counted from the start of the disassembled bytes, which objdump numbers from 0 for a raw
  // binary.
  uint32_t Offset;
  std::string Text;  // mnemonic and operands
};

// Disassembles machine code with objdump; false when objdump is missing or fails.
bool Disassemble(const uint8_t* Code, size_t Size, std::vector<TInstruction>& Instructions) {
  // mkstemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char Path[] = "/tmp/kx_routine_XXXXXX";
  const int File = mkstemp(Path);
  if (File < 0) return false;
  // A short write counts as failure. The output then stays empty and the function returns false.
  const bool Written = write(File, Code, Size) == static_cast<ssize_t>(Size);
  close(File);
  std::string Output;
  if (Written) {
    // Raw bytes have no sections or symbols, so the format and the processor must be given.
    // Leaving out the hex column puts the mnemonic right after the tab. Error text is dropped, so
    // a missing objdump shows up as empty output.
    const std::string Command =
        std::string("objdump -D -b binary -m i386:x86-64 -M intel --no-show-raw-insn ") + Path + " 2>/dev/null";
    if (FILE* Pipe = popen(Command.c_str(), "r")) {
      char Buffer[4096];
      size_t Read;
      while ((Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Output.append(Buffer, Read);
      pclose(Pipe);
    }
  }
  // The file may go only after pclose, when objdump has finished reading it. This line is reached
  // whether or not the write succeeded.
  unlink(Path);
  size_t Line = 0;
  while (Line < Output.size()) {
    size_t End = Output.find('\n', Line);
    // The last line may lack a newline; its end is then the end of the output, and the loop stops
    // after it.
    if (End == std::string::npos) End = Output.size();
    const std::string Text = Output.substr(Line, End - Line);
    Line = End + 1;
    // "   1a:\tfldz" (instruction lines start with blanks, an offset and a colon)
    const size_t Colon = Text.find(":\t");
    if (Text.empty() || Text[0] != ' ' || Colon == std::string::npos) continue;
    // strtoul skips the blanks and stops at the colon, so the line shown above gives offset 0x1a =
    // 26 and the text "fldz".
    Instructions.push_back({static_cast<uint32_t>(std::strtoul(Text.c_str(), nullptr, 16)), Text.substr(Colon + 2)});
  }
  return !Instructions.empty();
}

TEST(CompRoutinesTest, CopiedBodiesAreSelfContained) {
  // All copied bodies in one image, each followed by its RET, disassembled at once.
  struct TCopied {
    TRoutine Routine;
    uint32_t Start;
    uint32_t Size;
  };
  std::vector<TCopied> Copied;
  std::vector<uint8_t> Image;
  for (int32_t R = 0; R < RoutineCount; ++R) {
    const auto Routine = static_cast<TRoutine>(R);
    const int32_t Size = GetRoutineInlineSize(Routine);
    const auto* Body = static_cast<const uint8_t*>(GetRoutineAddress(Routine));
    // Passes over called routines (-1), routines without a body (0) and any without an address.
    if (Size <= 0 || Body == nullptr) continue;
    EXPECT_EQ(Body[Size], 0xC3) << R;
    Copied.push_back({Routine, static_cast<uint32_t>(Image.size()), static_cast<uint32_t>(Size)});
    // The extra byte is the RET. It marks where each body ends and keeps neighbouring bodies apart
    // in the image.
    Image.insert(Image.end(), Body, Body + Size + 1);
  }
  std::vector<TInstruction> Instructions;
  if (!Disassemble(Image.data(), Image.size(), Instructions)) GTEST_SKIP() << "objdump is not available";
  // Runs on across all bodies. Both lists are in ascending offset order, so one pass is enough and
  // each body starts where the previous one stopped.
  size_t Next = 0;
  for (const TCopied& C : Copied) {
    SCOPED_TRACE(C.Routine);
    // Stays false if the last instruction swallows the RET byte or the decoding steps over it,
    // which would mean that the recorded size cuts an instruction in two.
    bool Boundary = false;
    // The limit includes the RET. For a body at 10 with 5 bytes, offsets 10 to 15 are taken, and
    // the next body begins at 16.
    for (; Next < Instructions.size() && Instructions[Next].Offset <= C.Start + C.Size; ++Next) {
      const TInstruction& I = Instructions[Next];
      // An instruction without operands has no blank; find then returns npos and substr takes the
      // whole text.
      const std::string Mnemonic = I.Text.substr(0, I.Text.find(' '));
      if (I.Offset == C.Start + C.Size) {
        // The instruction boundaries meet the end, where the RET is.
        Boundary = Mnemonic == "ret";
        continue;
      }
      // An earlier RET would work in a called body, but in a copy it would leave the code around
      // it.
      EXPECT_NE(Mnemonic, "ret") << I.Offset - C.Start;
      // A near call is encoded as a distance from its own position, so moving the bytes would send
      // it elsewhere.
      EXPECT_NE(Mnemonic, "call") << I.Offset - C.Start;
      // Addresses relative to RIP shift with the code in the same way, so constants must be
      // reached through a register.
      EXPECT_EQ(I.Text.find("rip"), std::string::npos) << I.Text;
      EXPECT_EQ(I.Text.find("(bad)"), std::string::npos) << I.Text;
      if (Mnemonic[0] == 'j' || Mnemonic.rfind("loop", 0) == 0) {
        // A branch stays in the copy; its end is where the code after it goes on.
        const std::string Operand = I.Text.substr(I.Text.find_first_not_of(' ', Mnemonic.size()));
        // For a direct branch objdump prints the target as an offset into the image, which makes
        // it comparable with Start and Size. An indirect branch has no leading 0x and fails the
        // check below.
        const unsigned long Target = std::strtoul(Operand.c_str(), nullptr, 16);
        EXPECT_TRUE(Operand.rfind("0x", 0) == 0 && Target >= C.Start && Target <= C.Start + C.Size) << I.Text;
      }
    }
    EXPECT_TRUE(Boundary) << "no instruction starts at the RET";
  }
}

}  // namespace
