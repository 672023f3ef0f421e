/*
 * Exercises the general utility functions with tables of inputs and expected results, and with
 * scripted call sequences where the functions keep state. The tables are walked with EXPECT
 * checks, so a wrong row is reported and the rows after it still run. The floating-point,
 * idle-sleep and wait-cursor tests change state that outlives a single call, so the order of their
 * calls matters and each ends by putting that state back. The file tests build small trees in a
 * temporary folder, and the display tests point HOME into one, so that results do not depend on
 * the user's real folders.
 */
#include "general/GenUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "general/CommonUtilsFiles.h"
#include "general/OrvaneShellApi.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/support/FPUTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

using namespace utils_test;

constexpr double Pi = M_PI;
const double UtilsNaN = std::numeric_limits<double>::quiet_NaN();

// --- Text ---------------------------------------------------------------------

struct TTextCase {
  const char* Input;
  const char* Expected;
};

// The carriage return is what turns into "/n", while a line feed is simply dropped. So "\r\n"
// gives one "/n", a lone "\r" also gives "/n", and a lone "\n" vanishes. Slashes are doubled to
// keep them apart from the escape.
TEST(GenUtilsText, EscapeText) {
  const TTextCase Cases[] = {
      {"a\r\nb/c", "a/nb//c"}, {"", ""}, {"\n", ""}, {"//", "////"}, {"x\ry", "x/ny"}, {"plain", "plain"},
  };
  for (const auto& C : Cases) EXPECT_EQ(EscapeText(C.Input), C.Expected) << C.Input;
}

// "/n" expands to the full "\r\n" pair and "//" to one slash. An unknown escape loses both
// characters, so "a/xb" gives "ab", and a slash at the very end is dropped. In "///" the first two
// make "/" and the third is that leftover. The escape letter is case-sensitive, as "/N" shows.
TEST(GenUtilsText, UnescapeText) {
  const TTextCase Cases[] = {
      {"a/nb//c", "a\r\nb/c"}, {"a/xb", "ab"}, {"abc/", "abc"}, {"/", ""},
      {"///", "/"},             {"/n/n", "\r\n\r\n"}, {"", ""}, {"/N", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(UnescapeText(C.Input), C.Expected) << C.Input;
}

// The round trip holds only for text whose breaks are "\r\n". A lone "\n" would be lost on
// escaping, and a lone "\r" would come back as "\r\n".
TEST(GenUtilsText, EscapeRoundTripKeepsCrLfText) {
  const std::string Text = "first line\r\nsecond / third\r\n\r\nlast//";
  EXPECT_EQ(UnescapeText(EscapeText(Text)), Text);
}

// A break starts at a carriage return, so "a\nb" stays as it is. The break, repeated breaks and
// the blanks around them shrink to one space. At the start of the text no space is left, but at
// the end one remains: "a\r\n" gives "a ". Blanks that touch no break are kept.
TEST(GenUtilsText, JoinLines) {
  const TTextCase Cases[] = {
      {"a\r\nb", "a b"},       {"a\rb", "a b"},        {"a \r\n  b", "a b"}, {"\r\n  b", "b"},
      {"a\nb", "a\nb"},        {"a\r\n\r\nb", "a b"},  {" a", " a"},        {"a\r\n", "a "},
      {"a\r\r\nb", "a b"},     {"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(JoinLines(C.Input), C.Expected) << C.Input;
}

TEST(GenUtilsText, FileNamesBracesAndQuotes) {
  EXPECT_EQ(MakeValidFileName("a:b?c"), "a b c");
  // Each forbidden character is replaced by its own space, without merging, so nine characters
  // give nine spaces.
  EXPECT_EQ(MakeValidFileName("\"*/:<>?\\|"), std::string(9, ' '));
  EXPECT_EQ(MakeValidFileName("ok name.kxr"), "ok name.kxr");
  EXPECT_EQ(RemoveBracesAndQuotes("{\"a\" b}"), "a b");
}

// Only an exact "Copy (n) of " prefix with a non-negative number is counted up; anything else gets
// a new "Copy of " in front. 2147483647 has no 32-bit successor, so that name is treated as an
// ordinary one. "Copy of " with nothing after it is ordinary too, and the match is case-sensitive.
TEST(GenUtilsText, GetCopyName) {
  const TTextCase Cases[] = {
      {"Picture", "Copy of Picture"},
      {"Copy of Picture", "Copy (2) of Picture"},
      {"Copy (7) of Picture", "Copy (8) of Picture"},
      {"Copy (x) of Picture", "Copy of Copy (x) of Picture"},
      {"Copy (0) of X", "Copy (1) of X"},
      {"Copy () of X", "Copy of Copy () of X"},
      {"Copy (-1) of X", "Copy of Copy (-1) of X"},
      {"Copy (2147483647) of X", "Copy of Copy (2147483647) of X"},
      {"Copy (7)of X", "Copy of Copy (7)of X"},
      {"Copy of ", "Copy of Copy of "},
      {"copy of X", "Copy of copy of X"},
      {"", "Copy of "},
  };
  for (const auto& C : Cases) EXPECT_EQ(GetCopyName(C.Input), C.Expected) << C.Input;
}

// Without a bar, "s" is appended unless the count is exactly 1, so 0 takes the plural. With a bar,
// the text splits at the first one only: "a|b|%d" with 2 picks "b|%d" and yields "b|2". Each %d in
// the chosen form is replaced, not just the first.
TEST(GenUtilsText, PluralText) {
  const struct {
    const char* Text;
    int32_t Count;
    const char* Expected;
  } Cases[] = {
      {"file", 1, "file"},          {"file", 2, "files"},
      {"file", 0, "files"},         {"one entry|%d entries", 3, "3 entries"},
      {"one entry|%d entries", 1, "one entry"}, {"a|b|%d", 2, "b|2"},
      {"a|%d and %d", -1, "-1 and %d"},         {"a|none", 5, "none"},
  };
  for (const auto& C : Cases) EXPECT_EQ(PluralText(C.Text, C.Count), C.Expected) << C.Text << " " << C.Count;
}

// At most three decimals are kept and the rest is cut toward zero: 1.9999 gives 1.999, where
// rounding would give 2. Trailing zeros and a bare decimal point are not written.
TEST(GenUtilsText, FloatToShortStrCutsNotRounds) {
  const struct {
    long double X;
    const char* Expected;
  } Cases[] = {
      {1.23456L, "1.234"}, {1.9999L, "1.999"}, {2.5L, "2.5"}, {100, "100"}, {-0.12345L, "-0.123"}, {0, "0"},
  };
  for (const auto& C : Cases) EXPECT_EQ(FloatToShortStr(C.X), C.Expected);
}

TEST(GenUtilsText, StreamText) {
  TMemoryStream S;
  // The text goes in without a length prefix or terminator, which is why the reader has to be told
  // how many bytes to take.
  WriteStreamText(S, "hello world");
  WriteStreamText(S, "");
  S.SetPosition(0);
  EXPECT_EQ(ReadStreamText(S, 5), "hello");
  EXPECT_EQ(ReadStreamText(S, 0), "");
  // Only the 6 bytes of " world" remain here, so asking for 100 must throw instead of returning a
  // short string.
  EXPECT_THROW(ReadStreamText(S, 100), EReadError);
}

// --- Numbers and angles -----------------------------------------------------

TEST(GenUtilsNumbers, Alignment) {
  // Rounding INT32_MAX up to 16 would give 0x80000000, whose only set bit is the top one, so the
  // result is 0. Callers must therefore not take the result to be at least as large as the value
  // near the upper limit.
  const struct {
    int32_t Value, Alignment, Expected;
  } Cases[] = {
      {13, 8, 16}, {16, 8, 16}, {0, 8, 0}, {1, 1, 1}, {17, 16, 32},
      // The top bit of the result is always clear.
      {INT32_MAX, 16, 0}, {-1, 8, 0}, {0x7FFFFFF0, 16, 0x7FFFFFF0},
  };
  for (const auto& C : Cases) EXPECT_EQ(AlignUp(C.Value, C.Alignment), C.Expected) << C.Value << "/" << C.Alignment;
  EXPECT_EQ(AlignUp64(13, 8), 16);
  EXPECT_EQ(AlignUp64(0x100000001LL, 4096), 0x100001000LL);
  EXPECT_EQ(AlignUp64(INT64_MAX, 16), 0);

  alignas(64) char Buffer[64];
  // An alignment of 3 rules out a plain bit mask, which works only for powers of two. The three
  // checks together say that the result is the first aligned address at or after the given one.
  for (size_t Alignment : {size_t(16), size_t(3)}) {
    char* P = static_cast<char*>(AlignPointer(Buffer + 1, Alignment));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(P) % Alignment, 0u);
    EXPECT_GE(P, Buffer + 1);
    EXPECT_LT(P, Buffer + 1 + Alignment);
  }
  EXPECT_EQ(AlignPointer(Buffer + 16, 16), Buffer + 16);
  // Zero means no alignment, so the pointer comes back unchanged and no division by zero may
  // occur.
  EXPECT_EQ(AlignPointer(Buffer + 5, 0), Buffer + 5);
}

TEST(GenUtilsNumbers, IsPowerOfTwo) {
  const struct {
    int32_t Value;
    bool Result;
    int32_t Exponent;
  } Cases[] = {
      {1, true, 0}, {2, true, 1}, {1 << 30, true, 30}, {6, false, 0}, {0, false, 0}, {-8, false, 0}, {INT32_MIN, false, 0},
  };
  for (const auto& C : Cases) {
    // 99 is no expected exponent, so the check below also proves that the output is written when
    // the answer is false, where it must be 0. INT32_MIN has a single bit set but is negative, and
    // so does not count as a power of two.
    int32_t E = 99;
    EXPECT_EQ(IsPowerOfTwo(C.Value, E), C.Result) << C.Value;
    EXPECT_EQ(E, C.Exponent) << C.Value;
  }
}

TEST(GenUtilsNumbers, ComparisonsAndClampsWithNaN) {
  EXPECT_EQ(CompareDouble(1, 2), -1);
  EXPECT_EQ(CompareDouble(2, 1), 1);
  EXPECT_EQ(CompareDouble(2, 2), 0);
  // An unordered pair compares as 0, so a result of 0 does not prove that the two values are
  // equal.
  EXPECT_EQ(CompareDouble(UtilsNaN, 1), 0);
  EXPECT_EQ(CompareCardinal(0xFFFFFFFFu, 1), 1);
  EXPECT_EQ(CompareCardinal(1, 0xFFFFFFFFu), -1);
  EXPECT_TRUE(WithinTolerance(1, 1.05, 0.1));
  EXPECT_FALSE(WithinTolerance(1, 1.2, 0.1));
  EXPECT_FALSE(WithinTolerance(UtilsNaN, 1, 1e300));
  EXPECT_EQ(LimitDouble(-1, 0, 1), 0);
  EXPECT_EQ(LimitDouble(2, 0, 1), 1);
  EXPECT_EQ(LimitDouble(0.5, 0, 1), 0.5);
  EXPECT_TRUE(std::isnan(LimitDouble(UtilsNaN, 0, 1)));
  EXPECT_EQ(LimitExtended(5.0L, 0, 1), 1.0L);
  // With a NaN on either side, MaxDouble returns its second argument and MinDouble its first. The
  // order of arguments therefore decides whether the NaN survives.
  EXPECT_EQ(MaxDouble(UtilsNaN, 1), 1);
  EXPECT_TRUE(std::isnan(MaxDouble(1, UtilsNaN)));
  EXPECT_TRUE(std::isnan(MinDouble(UtilsNaN, 1)));
  EXPECT_EQ(MinDouble(1, UtilsNaN), 1);
  EXPECT_EQ(MaxDouble(1, 2), 2);
  EXPECT_EQ(MinDouble(1, 2), 1);
}

TEST(GenUtilsNumbers, FloorTruncAndArea) {
  // The fraction keeps the sign of the number, as it is measured from the value cut toward zero,
  // whereas FloorInt goes down: -0.5 becomes -1.
  EXPECT_EQ(FractionalPart(-1.25L), -0.25L);
  EXPECT_EQ(FractionalPart(3.5L), 0.5L);
  EXPECT_EQ(FloorInt(-0.5L), -1);
  EXPECT_EQ(FloorInt(2.0L), 2);
  EXPECT_EQ(FloorInt(2.999L), 2);
  // Values beyond the 32-bit range stop at its limits, and NaN gives 0, so the conversion has a
  // defined result for them.
  EXPECT_EQ(FloorInt(1e20L), INT32_MAX);
  EXPECT_EQ(FloorInt(-1e20L), INT32_MIN);
  EXPECT_EQ(FloorInt(std::numeric_limits<long double>::quiet_NaN()), 0);
  EXPECT_EQ(RectArea(Rect(1, 2, 4, 7)), 15);
  // Each side is 200000 long, and the product of 4e10 needs 64-bit arithmetic.
  EXPECT_EQ(RectArea(Rect(-100000, -100000, 100000, 100000)), 40000000000LL);
}

TEST(GenUtilsNumbers, Angles) {
  // Non-negative angles land in [0, 2 Pi), but negative ones in (0, 2 Pi]: the remainder of -2 Pi
  // is 0, and adding a turn gives 2 Pi, not 0. For -7 Pi the remainder -Pi plus 2 Pi gives Pi.
  const struct {
    double X, Expected;
  } Normalize[] = {
      {-Pi / 2, 3 * Pi / 2}, {5 * Pi, Pi}, {0, 0}, {-2 * Pi, 2 * Pi}, {2 * Pi, 0}, {Pi / 3, Pi / 3}, {-7 * Pi, Pi},
  };
  for (const auto& C : Normalize) EXPECT_NEAR(NormalizeAngle(C.X), C.Expected, 1e-12) << C.X;

  // The angle starts at the positive Dy axis and grows toward positive Dx, so (0, 5) is 0, (3, 0)
  // is Pi/2 and (0, -5) is Pi. The zero vector is defined as 0.
  const struct {
    int32_t Dx, Dy;
    double Expected;
  } Vector[] = {
      {1, 1, Pi / 4},      {-1, 1, 7 * Pi / 4}, {0, 0, 0},          {0, 5, 0},          {0, -5, Pi},
      {3, 0, Pi / 2},      {-3, 0, 3 * Pi / 2}, {1, -1, 3 * Pi / 4}, {-1, -1, 5 * Pi / 4},
  };
  for (const auto& C : Vector) EXPECT_NEAR(VectorAngle(C.Dx, C.Dy), C.Expected, 1e-7) << C.Dx << "," << C.Dy;

  const long double PiL = 3.141592653589793238462643383279502884L;
  // Two rows differ from the standard atan2: (0, 0) gives -Pi/2 instead of 0, and Y = 0 with a
  // negative X gives -Pi instead of Pi. Replacing the function with the library one would change
  // both.
  const struct {
    long double Y, X, Expected;
  } Atan[] = {
      {1, 1, PiL / 4},       {1, 0, PiL / 2},      {-1, 0, -PiL / 2}, {0, 0, -PiL / 2},
      {1, -1, 3 * PiL / 4},  {-1, -1, -3 * PiL / 4}, {0, -1, -PiL},   {0, 5, 0},
  };
  for (const auto& C : Atan) EXPECT_NEAR(double(ArcTan2Ext(C.Y, C.X)), double(C.Expected), 1e-15) << C.Y << "," << C.X;
}

TEST(GenUtilsNumbers, SwapsAndSmallOnes) {
  EXPECT_EQ(SwapCardinal(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapInteger(1), 0x01000000);
  EXPECT_EQ(SwapWord(0x1122), 0x2211);
  // The upper half of the mode is discarded, and 0x20 is added to the low access bits.
  EXPECT_EQ(ShareDenyWriteMode(0x12340002u), 0x0022);
  EXPECT_EQ(GetProcessorFeatures().ToBits(), 55u);
  EXPECT_FALSE(GetProcessorFeatures().Contains(pfSSE3));
  EXPECT_GE(GetProcessorCount(), 1);
  // A leading slash of either kind makes a path absolute; the empty path counts as relative.
  const struct {
    const char* Path;
    bool Relative;
  } Paths[] = {{"", true}, {"a/b", true}, {"/a", false}, {"\\a", false}, {"./a", true}};
  for (const auto& C : Paths) EXPECT_EQ(IsRelativePath(C.Path), C.Relative) << C.Path;
}

// Offers two methods of the same signature, so that two events can differ in the method alone or
// in the object alone.
class TSample : public TObject {
public:
  void A(TObject*) {}
  void B(TObject*) {}
};

TEST(GenUtilsNumbers, SameMethod) {
  TSample X, Y;
  EXPECT_TRUE(SameMethod(TNotifyEvent(&X, &TSample::A), TNotifyEvent(&X, &TSample::A)));
  EXPECT_FALSE(SameMethod(TNotifyEvent(&X, &TSample::A), TNotifyEvent(&X, &TSample::B)));
  EXPECT_FALSE(SameMethod(TNotifyEvent(&X, &TSample::A), TNotifyEvent(&Y, &TSample::A)));
}

TEST(GenUtilsCrc, MatchesZlib) {
  EXPECT_EQ(UpdateCrc32(0, "abc", 3), 0x352441C2u);
  // A null buffer gives 0 whatever length is passed, while a length of zero, in the next check,
  // leaves the running value untouched.
  EXPECT_EQ(UpdateCrc32(0, nullptr, 3), 0u);
  EXPECT_EQ(UpdateCrc32(0x12345678u, "x", 0), 0x12345678u);

  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::vector<uint8_t> Data(10000);
  for (auto& B : Data) B = static_cast<uint8_t>(Random());
  const uLong Expected = crc32(0, Data.data(), static_cast<uInt>(Data.size()));
  EXPECT_EQ(UpdateCrc32(0, Data.data(), Data.size()), Expected);
  // Continued over pieces, as a stream is checked block by block.
  uint32_t Crc = 0;
  // 777 does not divide 10000, so twelve full blocks are followed by one of 676 bytes, which
  // std::min keeps inside the buffer.
  for (size_t I = 0; I < Data.size(); I += 777)
    Crc = UpdateCrc32(Crc, Data.data() + I, std::min<size_t>(777, Data.size() - I));
  EXPECT_EQ(Crc, Expected);
}

// --- Floating-point unit ----------------------------------------------------

TEST(GenUtilsFPU, SaveMaskAndRestore) {
  // Both registers are saved first and reloaded at the end. The checks in between are EXPECT and
  // not ASSERT, because an early return would leave the altered modes to later tests.
  const uint16_t OldCw = ReadControlWord();
  const uint32_t OldMxcsr = ReadMXCSR();
  // 53-bit precision with the zero-divide exception unmasked; round toward zero.
  LoadControlWord(0x027B);
  LoadMXCSR(0x7F80);
  TFPUState State;
  SaveAndMaskFPU(State);
  EXPECT_EQ(State.ControlWord, 0x027B);
  // The mask drops the six low status flags, which earlier arithmetic may have set, and compares
  // only the control bits.
  EXPECT_EQ(State.MXCSR & 0xFFC0u, 0x7F80u);
  EXPECT_EQ(ReadControlWord() & 0x0FFF, 0x037F);
  EXPECT_EQ(ReadMXCSR() & 0xFFC0u, 0x1F80u);
  // A masked division by zero leaves a pending flag; restoring must clear it,
  // or the next x87 instruction would trap under the unmasked control word.
  volatile long double Zero = 0;
  // The volatile operands force the division to happen at run time; a constant folded by the
  // compiler would raise no flag.
  volatile long double Q = 1.0L / Zero;
  EXPECT_TRUE(std::isinf(Q));
  RestoreFPU(State);
  EXPECT_EQ(ReadControlWord(), 0x027B);
  EXPECT_EQ(ReadMXCSR() & 0xFFC0u, 0x7F80u);
  volatile long double After = Zero + 1.0L;
  EXPECT_EQ(After, 1.0L);
  LoadControlWord(OldCw);
  LoadMXCSR(OldMxcsr);
}

// --- System ---------------------------------------------------------------------

TEST(GenUtilsSystem, NoIdleSleepNests) {
  EXPECT_FALSE(NoIdleSleepActive());
  BeginNoIdleSleep();
  BeginNoIdleSleep();
  EndNoIdleSleep();
  EXPECT_TRUE(NoIdleSleepActive());
  EndNoIdleSleep();
  EXPECT_FALSE(NoIdleSleepActive());
  // An unmatched End must not swallow the next Begin.
  EndNoIdleSleep();
  // If the count had gone to -1 above, this Begin would only bring it back to 0 and the check
  // would see no active request.
  BeginNoIdleSleep();
  EXPECT_TRUE(NoIdleSleepActive());
  EndNoIdleSleep();
  EXPECT_FALSE(NoIdleSleepActive());
}

TEST(GenUtilsSystem, ReportThreadException) {
  testing::internal::CaptureStderr();
  // The percent sign must come out literally, so the message may not be used as a format string.
  // Both exception types go through the same report.
  ReportThreadException(Exception("Boom 100%"));
  ReportThreadException(std::runtime_error("plain"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Thread exception at address 0000000000000000 with message: Boom 100%\n"
            "Thread exception at address 0000000000000000 with message: plain\n");
}

TEST(GenUtilsSystem, TickCountSinceWraps) {
  const uint32_t Start = timeGetTime();
  EXPECT_LT(TickCountSince(Start), 60000u);
  // A start after now wraps to a span near 2^32 rather than going negative.
  EXPECT_GT(TickCountSince(Start + 1000), 0xFFFF0000u);
}

// --- Files and folders ------------------------------------------------------------

TEST(GenUtilsFiles, DeletePathLeavesLinkedOutsideFolderIntact) {
  TTempFolder T;
  MakeFolder(T / "outside");
  WriteFile(T / "outside/keep.txt", "keep");
  MakeFolder(T / "tree");
  MakeFolder(T / "tree/a");
  MakeFolder(T / "tree/a/b");
  WriteFile(T / "tree/a/b/file", "x");
  WriteFile(T / "tree/.hidden", "x");
  // Following this link during deletion would remove keep.txt. The dangling link below covers the
  // other trap: a check that follows links would report it as absent, and the leftover entry would
  // keep its folder from being removed.
  ASSERT_EQ(::symlink((T / "outside").c_str(), (T / "tree/a/link").c_str()), 0);
  ASSERT_EQ(::symlink((T / "outside/keep.txt").c_str(), (T / "tree/filelink").c_str()), 0);
  ASSERT_EQ(::symlink((T / "missing").c_str(), (T / "tree/dangling").c_str()), 0);

  DeletePath(T / "tree");
  EXPECT_FALSE(Exists(T / "tree"));
  EXPECT_EQ(ReadFile(T / "outside/keep.txt"), "keep");

  // A link given directly is removed as a link too.
  ASSERT_EQ(::symlink((T / "outside").c_str(), (T / "direct").c_str()), 0);
  DeletePath(T / "direct");
  EXPECT_FALSE(Exists(T / "direct"));
  EXPECT_EQ(ReadFile(T / "outside/keep.txt"), "keep");
}

TEST(GenUtilsFiles, DeletePathFailures) {
  TTempFolder T;
  // The exact message is compared, which EXPECT_THROW cannot do, so the exception is caught by
  // hand and FAIL covers the case where none comes.
  try {
    DeletePath(T / "missing");
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Could not delete '" + (T / "missing") + "'.");
  }
  // Root may delete entries in a folder without write permission, so the rest would not fail as
  // expected. The check on the missing path has already run by then.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  MakeFolder(T / "locked");
  WriteFile(T / "locked/file", "x");
  WriteFile(T / "other", "x");
  ::chmod((T / "locked").c_str(), 0555);
  EXPECT_THROW(DeletePath(T / "locked"), Exception);
  EXPECT_TRUE(Exists(T / "locked/file"));
}

TEST(GenUtilsFiles, FindFileInTree) {
  TTempFolder T;
  MakeFolder(T / "x");
  MakeFolder(T / "x/y");
  MakeFolder(T / "a");
  MakeFolder(T / "outside");
  WriteFile(T / "x/y/target.txt", "t");
  WriteFile(T / "a/other.txt", "o");
  WriteFile(T / "top.txt", "t");
  WriteFile(T / "outside/only-outside.txt", "o");
  // A cycle and a way out of the searched tree, both through links.
  ASSERT_EQ(::symlink(T.Path().c_str(), (T / "x/loop").c_str()), 0);
  ASSERT_EQ(::symlink((T / "outside").c_str(), (T / "a/out").c_str()), 0);

  EXPECT_EQ(FindFileInTree(T.Path(), "top.txt"), T / "top.txt");
  EXPECT_EQ(FindFileInTree(T.Path(), "target.txt"), T / "x/y/target.txt");
  // A trailing slash on the root must not show up as a double slash in the result.
  EXPECT_EQ(FindFileInTree(T.Path() + "/", "target.txt"), T / "x/y/target.txt");
  EXPECT_EQ(FindFileInTree(T / "x", "nothing.txt"), "");  // endless through x/loop if links were followed
  EXPECT_EQ(FindFileInTree(T.Path(), "y"), "");           // a folder is not a file
  EXPECT_EQ(FindFileInTree(T / "a", "only-outside.txt"), "");
  // A root that does not exist gives an empty result, the same as a file not found, and no
  // exception.
  EXPECT_EQ(FindFileInTree(T / "missing", "top.txt"), "");
}

// --- Display form of paths ---------------------------------------------------------

class GenUtilsDisplay : public testing::Test {
protected:
  // Both XDG variables are unset so that a value from the user's session cannot move the data or
  // configuration folders out of this home. The folders are really created, because a missing one
  // is not used as a prefix.
  void SetUp() override {
    Home = T / "home";
    MakeFolder(Home);
    MakeFolder(Home + "/Documents");
    MakeFolder(Home + "/Desktop");
    MakeFolder(Home + "/.local");
    MakeFolder(Home + "/.local/share");
    Env.Set("HOME", Home);
    Env.Unset("XDG_DATA_HOME");
    Env.Unset("XDG_CONFIG_HOME");
  }
  TTempFolder T;
  TEnvironment Env;
  std::string Home;
};

TEST_F(GenUtilsDisplay, PathToDisplayAndBack) {
  const struct {
    std::string Path, Display;
  } Cases[] = {
      {Home + "/.local/share/X", "Application Data/X"},
      {Home + "/Documents/a/b/", "Documents/a/b"},
      {Home + "/Desktop", "Desktop"},
      {Home + "/.local/bin/tool", ".local/bin/tool"},
      {"/elsewhere/x", "/elsewhere/x"},
      {"/elsewhere/x/", "/elsewhere/x"},
  };
  for (const auto& C : Cases) EXPECT_EQ(PathToDisplay(C.Path), C.Display) << C.Path;
  // Folders compare without regard to case.
  std::string Upper = Home + "/DOCUMENTS/a";
  // The display takes the folder's standard name, not the spelling in the path.
  EXPECT_EQ(PathToDisplay(Upper), "Documents/a");

  EXPECT_EQ(DisplayToPath("Application Data/X"), Home + "/.local/share/X");
  EXPECT_EQ(DisplayToPath("documents/q"), Home + "/Documents/q");
  EXPECT_EQ(DisplayToPath("Other/q"), "Other/q");
  // Paths ending in a slash are skipped because the display form drops it, so they cannot come
  // back unchanged.
  for (const auto& C : Cases)
    if (C.Path.back() != '/') {
      EXPECT_EQ(DisplayToPath(PathToDisplay(C.Path)), C.Path);
    }
}

TEST_F(GenUtilsDisplay, MissingFolderIsNoPrefixOfEverything) {
  ::rmdir((Home + "/Desktop").c_str());
  EXPECT_EQ(DisplayToPath("Desktop/x"), "Desktop/x");
  // A missing folder must not turn into an empty prefix, since that would match this path and any
  // other.
  EXPECT_EQ(PathToDisplay("/some/where"), "/some/where");
  // The variable changes after earlier calls, so the new data folder must be picked up by the call
  // below.
  Env.Set("XDG_DATA_HOME", T / "data");
  MakeFolder(T / "data");
  EXPECT_EQ(PathToDisplay(T / "data/Y"), "Application Data/Y");
}

}  // namespace

TEST(GenUtilsWaitCursor, NestedOnTheMainThreadOnly) {
  SetScreenCursor(crDefault);
  PopWaitCursor();  // nothing saved: nothing happens
  EXPECT_EQ(GetScreenCursor(), crDefault);
  PushWaitCursor();
  EXPECT_EQ(GetScreenCursor(), crHourGlass);
  // Changing the cursor while a wait is active makes the second push save -21. The pops then
  // return -21 first and crDefault second, in reverse order of saving.
  SetScreenCursor(-21);
  PushWaitCursor();
  EXPECT_EQ(WaitCursorDepth(), 2);
  // The thread pops once more than it pushes, so if its calls counted, the depth would fall to 1.
  // It is joined before the checks, which keeps them free of timing.
  std::thread([] {
    PushWaitCursor();
    PopWaitCursor();
    PopWaitCursor();
  }).join();
  EXPECT_EQ(WaitCursorDepth(), 2) << "other threads change nothing";
  EXPECT_EQ(GetScreenCursor(), crHourGlass);
  PopWaitCursor();
  EXPECT_EQ(GetScreenCursor(), -21);
  PopWaitCursor();
  EXPECT_EQ(GetScreenCursor(), crDefault) << "the cursor saved first";
  EXPECT_EQ(WaitCursorDepth(), 0);
  SetScreenCursor(crDefault);
}
