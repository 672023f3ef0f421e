/*
 * Checks a Win32-style function layer against concrete values, from arithmetic, rectangles,
 * memory, clocks and files to messages and window calls. Failures are reported through a
 * last-error value kept per thread, so tests set it to a known number before the call they judge.
 * Posted messages wait until OVApplicationProcessMessages runs on the main thread. They then pass
 * through a handle's event handler and DeliverPostedMessage into a window procedure, or straight
 * into a control's WndProc. Modifier flags and mouse capture outlive a call, so the tests that set
 * them put them back.
 */
#include "general/OrvaneWinApi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Cocoa/OVBase.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/Components.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Messages.h"

namespace {

namespace fs = std::filesystem;

TEST(OrvaneWinApiTest, MulDivTruncatesTowardZeroWithA64BitProduct) {
  struct TCase {
    int32_t A, B, C, Expected;
  };
  // Chosen around rounding and width: 7 * 5 / 2 is 17.5 and gives 17, while -17.5 gives -17 and
  // not -18. INT_MAX * INT_MAX only comes back as INT_MAX if the product is held in 64 bits before
  // the division.
  const TCase Cases[] = {
      {7, 5, 2, 17},   {-7, 5, 2, -17}, {7, -5, 2, -17}, {-7, -5, 2, 17},      {100, 72, 144, 50},
      {1, 1, 3, 0},    {-1, 1, 3, 0},   {0, 5, -3, 0},   {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN, 2, 2, INT_MIN},         {INT_MIN, -1, -1, INT_MIN},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(MulDiv(C.A, C.B, C.C), C.Expected) << C.A << " * " << C.B << " / " << C.C;
  // A zero divisor raises an exception instead of returning a marker value, so callers need a
  // handler and not a result check.
  EXPECT_THROW(MulDiv(1, 1, 0), EDivByZero);
  EXPECT_THROW(MulDiv(INT_MAX, 2, 1), EIntOverflow);
  // The quotient is 2147483648, one more than INT_MAX. The range check therefore belongs to the
  // quotient and not to the product, since INT_MIN * -1 / -1 above is accepted.
  EXPECT_THROW(MulDiv(INT_MIN, -1, 1), EIntOverflow);
}

TEST(OrvaneWinApiTest, PackedValues) {
  // Each component is cut to its low byte, so 0x1FF becomes FF and 0x102 becomes 02. Red lands in
  // the lowest byte and blue in the third, giving 0x0302FF.
  EXPECT_EQ(RGB(0x1FF, 0x102, 0x03), 0x0302FFu);
  EXPECT_EQ(GetRValue(0x123456), 0x56);
  EXPECT_EQ(GetGValue(0x123456), 0x34);
  EXPECT_EQ(GetBValue(0x123456), 0x12);
  EXPECT_EQ(HiWord(0xABCD1234u), 0xABCD);
  EXPECT_EQ(HiByte(0xABCD), 0xAB);
  // Only the low 16 bits of each half survive: 0x12345 gives 2345 for the low word and 0xABCDE
  // gives BCDE for the high word.
  EXPECT_EQ(MakeLong(0x12345, 0xABCDE), static_cast<int32_t>(0xBCDE2345u));
  // The packed value 0xFFFF0000 is read as a signed 32-bit number before it is widened, hence
  // -65536 and not 4294901760.
  EXPECT_EQ(MakeLParam(0, 0xFFFF), -65536);
  EXPECT_EQ(PointToSmallPoint(Point(0x12345, -2)), static_cast<int32_t>(0xFFFE2345u));
  EXPECT_EQ(SmallPointToPoint(PointToSmallPoint(Point(-1, -32768))), Point(-1, -32768));
  // Both halves are sign-extended when unpacked: the low word 8000 is X = -32768 and the high word
  // 7FFF is Y = 32767.
  EXPECT_EQ(SmallPointToPoint(0x7FFF8000), Point(-32768, 32767));
}

TEST(OrvaneWinApiTest, PointsInRectanglesExcludeTheRightAndBottomEdges) {
  const TRect R = Rect(10, 20, 30, 40);
  struct TCase {
    TPoint P;
    bool Inside;
  };
  const TCase Cases[] = {{Point(10, 20), true},  {Point(29, 39), true},  {Point(30, 25), false},
                         {Point(15, 40), false}, {Point(9, 25), false},  {Point(15, 19), false}};
  for (const TCase& C : Cases) EXPECT_EQ(PtInRect(R, C.P), C.Inside) << C.P.X << "," << C.P.Y;
  // Left equals right, so no X can be at least 5 and below 5; a rectangle without width holds no
  // point.
  EXPECT_FALSE(PtInRect(Rect(5, 5, 5, 10), Point(5, 6)));
}

TEST(OrvaneWinApiTest, RectangleOperations) {
  struct TCase {
    TRect R1, R2;
    bool Intersects;
    TRect Overlap;
    BOOL UnionResult;
    TRect Union;
  };
  // Rectangles that share only the edge X = 10 do not intersect, because the right edge is
  // exclusive. A rectangle whose right or bottom lies before its left or top, such as (5, 5, 1,
  // 1), counts as empty. Two empty inputs make UnionRect return false and clear the destination.
  const TCase Cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 20, 20), true, Rect(5, 5, 10, 10), BOOL_TRUE, Rect(0, 0, 20, 20)},
      {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), false, Rect(0, 0, 0, 0), BOOL_TRUE, Rect(0, 0, 20, 10)},
      {Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), false, Rect(0, 0, 0, 0), BOOL_TRUE, Rect(0, 0, 30, 30)},
      {Rect(0, 0, 0, 0), Rect(0, 0, 0, 0), false, Rect(0, 0, 0, 0), BOOL_FALSE, Rect(0, 0, 0, 0)},
      {Rect(5, 5, 1, 1), Rect(4, 4, 2, 2), false, Rect(0, 0, 0, 0), BOOL_FALSE, Rect(0, 0, 0, 0)},
  };
  for (const TCase& C : Cases) {
    // A value that no case expects, so a function that returned without writing its destination
    // would be noticed.
    TRect Dst = Rect(-1, -1, -1, -1);
    EXPECT_EQ(IntersectRect(Dst, C.R1, C.R2), C.Intersects);
    EXPECT_EQ(Dst, C.Overlap);
    Dst = Rect(-1, -1, -1, -1);
    EXPECT_EQ(UnionRect(Dst, C.R1, C.R2), C.UnionResult);
    EXPECT_EQ(Dst, C.Union);
    // The destination may be one of the sources.
    TRect Alias = C.R1;
    // Here the destination is the first source, and in the union below it is the second. An
    // implementation that wrote one edge before reading the others would spoil its own input.
    IntersectRect(Alias, Alias, C.R2);
    EXPECT_EQ(Alias, C.Overlap);
    Alias = C.R2;
    UnionRect(Alias, C.R1, Alias);
    EXPECT_EQ(Alias, C.Union);
  }
  // Equality is answered with -1, so callers should compare the result with zero and not with 1.
  EXPECT_EQ(EqualRect(Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)), -1);
  EXPECT_EQ(EqualRect(Rect(1, 2, 3, 4), Rect(1, 2, 3, 5)), 0);
  EXPECT_EQ(IsRectEmpty(Rect(0, 0, 1, 0)), BOOL_TRUE);
  EXPECT_EQ(IsRectEmpty(Rect(0, 0, 1, 1)), BOOL_FALSE);
  TRect R = Rect(1, 2, 3, 4);
  EXPECT_EQ(OffsetRect(&R, 10, 20), BOOL_TRUE);
  EXPECT_EQ(R, Rect(11, 22, 13, 24));
  EXPECT_EQ(OffsetRect(nullptr, 1, 1), BOOL_FALSE);
  // Grows outwards on all four sides: 11 - 1, 22 - 2, 13 + 1 and 24 + 2. The width thus rises by
  // twice the first amount.
  InflateRect(R, 1, 2);
  EXPECT_EQ(R, Rect(10, 20, 14, 26));
  SetRectEmpty(R);
  EXPECT_EQ(R, TRect{});
}

TEST(OrvaneWinApiTest, LastErrorIsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Starts as neither 0 nor the main thread's 2, so the 0 found later must have been read by the
  // worker.
  DWORD Other = 1;
  std::thread T([&] {
    Other = GetLastError();
    SetLastError(ERROR_FILE_EXISTS);
  });
  T.join();
  EXPECT_EQ(Other, 0u);
  // Still the main thread's own code, although the worker has stored a different one in the
  // meantime.
  EXPECT_EQ(GetLastError(), 2u);
}

TEST(OrvaneWinApiTest, Win32CheckRaisesTheLastError) {
  EXPECT_EQ(Win32Check(BOOL_TRUE), BOOL_TRUE);
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  try {
    Win32Check(BOOL_FALSE);
    FAIL() << "no exception";
  } catch (const EOSError& E) {
    // The numeric code is part of the message text, taken from the last error at the time of the
    // failed check. Nothing that could change the last error may therefore run between the failing
    // call and Win32Check.
    EXPECT_NE(E.GetMessage().find("Code: 122."), std::string::npos) << E.GetMessage();
  }
}

using TIntFunction = int (*)();
// mov eax, 42; ret
const uint8_t Return42[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};

TEST(OrvaneWinApiTest, VirtualAllocGivesExecutableMemoryBehindALengthHeader) {
  void* Block = VirtualAlloc(nullptr, 100, 0x1000, PAGE_EXECUTE_READWRITE);
  ASSERT_NE(Block, nullptr);
  uint64_t Length;
  // The 32 bytes in front of the returned address are a header that starts with the total length,
  // 100 + 32 = 132. The address handed out is therefore not the start of the underlying mapping,
  // and VirtualFree must be given exactly this address.
  std::memcpy(&Length, static_cast<uint8_t*>(Block) - 32, sizeof Length);
  EXPECT_EQ(Length, 132u);
  std::memcpy(Block, Return42, sizeof Return42);
  EXPECT_EQ(reinterpret_cast<TIntFunction>(Block)(), 42);
  EXPECT_EQ(VirtualFree(Block, 0, 0x8000), BOOL_TRUE);
  EXPECT_EQ(VirtualFree(nullptr, 0, 0x8000), BOOL_FALSE);
}

TEST(OrvaneWinApiTest, VirtualAllocAtAnAddressTakesThatPageOrNothing) {
  void* First = VirtualAlloc(nullptr, 100, 0x1000, PAGE_READWRITE);
  ASSERT_NE(First, nullptr);
  // The page of a block in use is refused, and the block keeps its content.
  static_cast<uint8_t*>(First)[0] = 9;
  // A given address is a demand and not a hint: the call answers null instead of choosing another
  // place or mapping over the live block.
  EXPECT_EQ(VirtualAlloc(First, 100, 0x1000, PAGE_READWRITE), nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(First)[0], 9);
  // Once freed, the same page can be had again.
  ASSERT_EQ(VirtualFree(First, 0, 0x8000), BOOL_TRUE);
  void* Again = VirtualAlloc(First, 100, 0x1000, PAGE_READWRITE);
  EXPECT_EQ(Again, First);
  if (Again != nullptr) {
    EXPECT_EQ(VirtualFree(Again, 0, 0x8000), BOOL_TRUE);
  }
}

TEST(OrvaneWinApiTest, CodeIsWrittenWritableAndRunReadExecute) {
  void* Block = VirtualAlloc(nullptr, 5000, 0x1000, PAGE_READWRITE);
  ASSERT_NE(Block, nullptr);
  uint8_t* Code = static_cast<uint8_t*>(Block) + 4500;  // on the second page
  // The bytes go in while the block is still writable; after the switch to PAGE_EXECUTE_READ a
  // store here would fault.
  std::memcpy(Code, Return42, sizeof Return42);
  DWORD Old = 0;
  // The change has to reach offset 4500 and not just the first page, otherwise the call into Code
  // would fault. Each successful call also reports the protection it replaced, which the following
  // checks follow from step to step.
  ASSERT_EQ(VirtualProtect(Block, 5000, PAGE_EXECUTE_READ, &Old), BOOL_TRUE);
  EXPECT_EQ(Old, PAGE_READWRITE);
  EXPECT_EQ(reinterpret_cast<TIntFunction>(Code)(), 42);
  ASSERT_EQ(VirtualProtect(Block, 5000, PAGE_READONLY, &Old), BOOL_TRUE);
  EXPECT_EQ(Old, PAGE_EXECUTE_READ);
  // Write access has to come back before the byte is changed, since the block is read-only at this
  // point.
  ASSERT_EQ(VirtualProtect(Block, 5000, PAGE_READWRITE, &Old), BOOL_TRUE);
  EXPECT_EQ(Old, PAGE_READONLY);
  // Changing this one byte turns the function's result from 42 into 7, so the next call shows that
  // the rewritten code is what runs.
  Code[1] = 7;
  // The pointer for the former protection may be null when the caller does not want it.
  ASSERT_EQ(VirtualProtect(Block, 5000, PAGE_EXECUTE_READ, nullptr), BOOL_TRUE);
  EXPECT_EQ(reinterpret_cast<TIntFunction>(Code)(), 7);
  // An unknown protection value is refused, and the block can still be freed afterwards.
  EXPECT_EQ(VirtualProtect(Block, 5000, 0x99, nullptr), BOOL_FALSE);
  EXPECT_EQ(VirtualFree(Block, 0, 0x8000), BOOL_TRUE);
}

TEST(OrvaneWinApiTest, Clocks) {
  int64_t Frequency = 0, Count = 0;
  EXPECT_EQ(QueryPerformanceFrequency(Frequency), BOOL_TRUE);
  EXPECT_EQ(Frequency, 1000000);
  // Read before the counter, so that the difference taken below cannot come out negative through
  // the order of the two reads.
  const DWORD Ticks = GetTickCount();
  EXPECT_EQ(QueryPerformanceCounter(Count), BOOL_TRUE);
  // The same clock: milliseconds are the microseconds / 1000, wrapped to 32 bits.
  const DWORD FromCounter = static_cast<DWORD>((Count + 500) / 1000);
  // The unsigned 32-bit subtraction stays right when the tick count wraps between the reads. A
  // counter behind the ticks would become a huge number and fail. Adding 500 rounds to the nearest
  // millisecond, so 1600 microseconds count as 2 and not 1.
  EXPECT_LT(static_cast<DWORD>(FromCounter - Ticks), 1000u);
}

TEST(OrvaneWinApiTest, SystemRecords) {
  TSystemInfo Info;
  // Filled with a non-zero pattern so that the page size of 0 below is known to be written by the
  // call. Code that rounds to pages cannot take the size from this record.
  std::memset(&Info, 0xAB, sizeof Info);
  GetSystemInfo(Info);
  EXPECT_GE(Info.dwNumberOfProcessors, 1u);
  EXPECT_EQ(Info.dwProcessorType, 586u);
  EXPECT_EQ(Info.dwPageSize, 0u);
  TMemoryStatusEx Status;
  Status.dwLength = sizeof Status;
  Status.ullAvailPhys = 5;
  EXPECT_EQ(GlobalMemoryStatusEx(Status), BOOL_TRUE);
  // The call clears the length field along with the available memory, so the record does not keep
  // the size the caller put in. Only the total is checked to be filled.
  EXPECT_EQ(Status.dwLength, 0u);
  EXPECT_EQ(Status.ullAvailPhys, 0u);
  EXPECT_GT(Status.ullTotalPhys, 0u);
  uint64_t Free = 0, Total = 0, TotalFree = 0;
  EXPECT_EQ(GetDiskFreeSpaceEx("/", Free, Total, &TotalFree), BOOL_TRUE);
  EXPECT_GT(Total, 0u);
  EXPECT_EQ(TotalFree, Free);
  EXPECT_EQ(GetDiskFreeSpaceEx("/no/such/folder/anywhere", Free, Total, nullptr), BOOL_FALSE);
}

TEST(OrvaneWinApiTest, InterlockedOperations) {
  int64_t Counter = 0;
  std::vector<std::thread> Threads;
  for (int I = 0; I < 4; ++I)
    Threads.emplace_back([&] {
      // Four threads add 10000 each to one counter. A plain increment could lose updates and end
      // below 40000. The counter is read only after all the joins.
      for (int K = 0; K < 10000; ++K) InterlockedIncrement(Counter);
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Counter, 40000);
  EXPECT_EQ(InterlockedIncrement(Counter), 40001);
  int A = 0, B = 0;
  void* Target = &A;
  // Returns the pointer that was there before and leaves the new one in Target.
  EXPECT_EQ(InterlockedExchangePointer(Target, &B), &A);
  EXPECT_EQ(Target, &B);
}

// Creates the application only when there is no main instance yet, so tests using it can run
// alone, in any order or after one another in the same process.
HMODULE TestModule() {
  if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
  return GetMainInstance();
}

TEST(OrvaneWinApiTest, GetModuleFileNameTruncatesWithAZero) {
  const HMODULE Module = TestModule();
  ASSERT_NE(Module, nullptr);
  const std::string Path = CFStringToString(OVModuleGetPath(Module));
  ASSERT_FALSE(Path.empty());
  const DWORD N = static_cast<DWORD>(Path.size());
  // The spare bytes hold 'x', which makes a write past the stated size visible.
  std::vector<char> Buffer(N + 8, 'x');
  SetLastError(0);
  EXPECT_EQ(GetModuleFileName(Module, Buffer.data(), N + 1), N);
  EXPECT_EQ(std::string(Buffer.data()), Path);
  EXPECT_EQ(GetLastError(), 0u);
  std::fill(Buffer.begin(), Buffer.end(), 'x');
  // One byte too few: the text is cut to N - 1 characters plus the zero, yet the result is N, the
  // same as for a complete copy. Only the last error, 122 against 0, tells the two apart. For a
  // path of 10 characters and a size of 10, 9 characters arrive.
  EXPECT_EQ(GetModuleFileName(Module, Buffer.data(), N), N);
  EXPECT_EQ(Buffer[N - 1], '\0');
  EXPECT_EQ(std::string(Buffer.data()), Path.substr(0, N - 1));
  EXPECT_EQ(Buffer[N], 'x');
  EXPECT_EQ(GetLastError(), 122u);
  SetLastError(0);
  std::fill(Buffer.begin(), Buffer.end(), 'x');
  // With no room at all not even the zero is written, so the buffer must not be read as a string
  // afterwards.
  EXPECT_EQ(GetModuleFileName(Module, Buffer.data(), 0), 0u);
  EXPECT_EQ(Buffer[0], 'x');
  EXPECT_EQ(GetLastError(), 122u);
}

TEST(OrvaneWinApiTest, GetUserNameWantsRoomForTheZero) {
  const std::string Name = CFStringToString(OVGetFullUserName());
  std::vector<char> Buffer(Name.size() + 8, 'x');
  // Exactly the length of the name, which leaves no room for the closing zero.
  DWORD Size = static_cast<DWORD>(Name.size());
  SetLastError(0);
  EXPECT_EQ(GetUserName(Buffer.data(), Size), BOOL_FALSE);
  // On failure the size stays as passed in, so a caller cannot learn the needed size from it.
  EXPECT_EQ(Size, Name.size());
  EXPECT_EQ(Buffer[0], 'x');
  EXPECT_EQ(GetLastError(), 122u);
  Size = static_cast<DWORD>(Buffer.size());
  EXPECT_EQ(GetUserName(Buffer.data(), Size), BOOL_TRUE);
  // The size returned on success counts the closing zero, unlike the result of GetModuleFileName.
  EXPECT_EQ(Size, Name.size() + 1);
  EXPECT_EQ(std::string(Buffer.data()), Name);
}

// Gives each test an empty folder of its own and removes it with its content afterwards, so entry
// counts start from zero and runs side by side do not meet.
class TFileOperations : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to be a writable array and not a pointer to a literal, because mkdtemp replaces the X
    // characters in place.
    char Template[] = "/tmp/kxwinapiXXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    FDir = Template;
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::string PathOf(const std::string& Name) const { return FDir + "/" + Name; }
  void Write(const std::string& Name, const std::string& Text) const { std::ofstream(PathOf(Name)) << Text; }
  // A file that is missing reads as empty text, the same as an empty one; use Exists to tell them
  // apart.
  std::string Read(const std::string& Name) const {
    std::ifstream In(PathOf(Name));
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  bool Exists(const std::string& Name) const { return fs::exists(PathOf(Name)); }
  // The names in the folder, so that a left-over temporary file shows.
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()));
  }

  std::string FDir;
};

TEST_F(TFileOperations, CopyFile) {
  Write("a.txt", "alpha");
  // Differs from the mode a new file gets under the usual umask, so equal permissions below mean
  // that the mode was copied too.
  chmod(PathOf("a.txt").c_str(), 0640);
  // A non-zero start shows that a successful copy resets the last error to 0.
  SetLastError(7);
  EXPECT_EQ(CopyFile(PathOf("a.txt"), PathOf("b.txt"), true), BOOL_TRUE);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(Read("b.txt"), "alpha");
  EXPECT_EQ(fs::status(PathOf("b.txt")).permissions(), fs::status(PathOf("a.txt")).permissions());

  Write("c.txt", "gamma");
  // With true as the third argument an existing destination is an error (80) and keeps its
  // content; with false, further down, it is replaced.
  EXPECT_EQ(CopyFile(PathOf("c.txt"), PathOf("b.txt"), true), BOOL_FALSE);
  EXPECT_EQ(GetLastError(), 80u);
  EXPECT_EQ(Read("b.txt"), "alpha");

  EXPECT_EQ(CopyFile(PathOf("c.txt"), PathOf("b.txt"), false), BOOL_TRUE);
  EXPECT_EQ(Read("b.txt"), "gamma");
  // The three files written by name and nothing else: the copies leave no temporary file behind.
  EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(TFileOperations, MoveFileNeverReplaces) {
  Write("a.txt", "alpha");
  Write("b.txt", "beta");
  // A plain POSIX rename would replace b.txt without a word, so the refusal has to be made
  // explicitly. Both files must survive it.
  EXPECT_EQ(MoveFile(PathOf("a.txt"), PathOf("b.txt")), BOOL_FALSE);
  EXPECT_EQ(GetLastError(), 80u);
  EXPECT_EQ(Read("a.txt"), "alpha");
  EXPECT_EQ(Read("b.txt"), "beta");
  EXPECT_EQ(MoveFile(PathOf("a.txt"), PathOf("c.txt")), BOOL_TRUE);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_EQ(Read("c.txt"), "alpha");
}

TEST_F(TFileOperations, FailuresSetFileOrPathNotFound) {
  fs::create_directory(PathOf("folder"));
  Write("a.txt", "alpha");
  struct TCase {
    const char* Source;
    const char* Dest;
    DWORD Error;
  };
  // A folder as the source is answered like a missing file, with 2. A destination whose parent
  // does not exist, or is itself a file, gives 3. Copy and move must agree on these codes.
  const TCase Cases[] = {
      {"folder", "moved", 2},
      {"missing.txt", "b.txt", 2},
      {"a.txt", "nofolder/b.txt", 3},
      {"a.txt", "a.txt/b.txt", 3},
  };
  for (const TCase& C : Cases) {
    SetLastError(0);
    // The move can come before the copy on the same pair because it is expected to fail and leave
    // the source in place.
    EXPECT_EQ(MoveFile(PathOf(C.Source), PathOf(C.Dest)), BOOL_FALSE) << C.Source;
    EXPECT_EQ(GetLastError(), C.Error) << C.Source << " -> " << C.Dest;
    SetLastError(0);
    EXPECT_EQ(CopyFile(PathOf(C.Source), PathOf(C.Dest), false), BOOL_FALSE) << C.Source;
    EXPECT_EQ(GetLastError(), C.Error) << C.Source << " -> " << C.Dest;
  }
  EXPECT_TRUE(fs::is_directory(PathOf("folder")));
  EXPECT_EQ(Read("a.txt"), "alpha");
}

// Stands in for a window and keeps a copy of each message in the order of arrival.
struct TWindow {
  std::vector<TMessage> Received;
  void WindowProc(TMessage& Message) {
    Received.push_back(Message);
    // Set after the copy was stored, so the recorded Result is the one the message arrived with,
    // which the test expects to be 0.
    Message.Result = 1;
  }
};

// HandlerData is the pointer registered with the handle, here the TWindow; it must stay alive as
// long as messages can still be delivered. Events other than evCustom are ignored.
int64_t WindowEventHandler(OVHandle, void* HandlerData, int64_t EventId, void* Data) {
  if (EventId == evCustom) {
    auto* Window = static_cast<TWindow*>(HandlerData);
    DeliverPostedMessage(Data, TWndMethod(Window, &TWindow::WindowProc));
  }
  return 0;
}

TEST(OrvaneWinApiTest, PostedMessagesReachTheWindowProcedureOnTheMainThread) {
  TWindow Window;
  OVHandle Handle = new OVObject();
  OVObjectSetEventHandler(Handle, &WindowEventHandler, &Window);
  BOOL Posted = BOOL_FALSE;
  std::thread Worker([&] { Posted = PostMessage(Handle, 0x8001, 2, -3); });
  // Joining before the second post fixes the order of the two messages in the queue.
  Worker.join();
  EXPECT_EQ(Posted, BOOL_TRUE);
  EXPECT_EQ(PostMessage(Handle, 0x8002, 4, 5), BOOL_TRUE);
  // Posting never calls the window directly, not even from the main thread: both messages wait for
  // the pump.
  EXPECT_TRUE(Window.Received.empty());
  OVApplicationProcessMessages();
  ASSERT_EQ(Window.Received.size(), 2u);
  EXPECT_EQ(Window.Received[0].Msg, 0x8001u);
  EXPECT_EQ(Window.Received[0].WParam, 2u);
  EXPECT_EQ(Window.Received[0].LParam, -3);
  EXPECT_EQ(Window.Received[0].Result, 0);
  EXPECT_EQ(Window.Received[1].Msg, 0x8002u);
  EXPECT_EQ(PostMessage(nullptr, 0x8001, 0, 0), BOOL_FALSE);
  OVObjectDispose(Handle);
}

TEST(OrvaneWinApiTest, KeyStatesOfModifierKeys) {
  struct TCase {
    uint32_t Flags;
    int32_t Key;
    int16_t State;
  };
  // Each flag bit answers for certain key codes: 1 for 17 and 162, 2 for 16 and 161, 4 for 18 and
  // 165, 8 for 91. Pressed is -2, which is 0xFFFE, so the usual test for a negative value works
  // while the lowest bit stays clear. Key 65 reads as 0 even with all four bits set.
  const TCase Cases[] = {
      {1, 17, -2}, {1, 162, -2}, {1, 16, 0},  {2, 16, -2}, {2, 161, -2}, {4, 18, -2},
      {4, 165, -2}, {8, 91, -2}, {8, 17, 0},  {15, 65, 0}, {0, 17, 0},
  };
  for (const TCase& C : Cases) {
    RecordEventModifierFlags(C.Flags);
    EXPECT_EQ(GetKeyState(C.Key), C.State) << C.Flags << " " << C.Key;
  }
  // The recorded flags persist between calls, so they are cleared to keep later tests from seeing
  // a pressed key.
  RecordEventModifierFlags(0);
  EXPECT_EQ(GetAsyncKeyState(17), 0);
}

TEST(OrvaneWinApiTest, InputStandIns) {
  EXPECT_EQ(GetSystemMetrics(2), 0);
  EXPECT_EQ(GetSystemMetrics(45), 1);
  EXPECT_EQ(GetSystemMetrics(46), 1);
  EXPECT_EQ(GetSystemMetrics(0), 0);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  // Starts away from the origin to show that the call really writes (0, 0) and reports success.
  TPoint P = Point(3, 4);
  EXPECT_EQ(GetCursorPos(P), BOOL_TRUE);
  EXPECT_EQ(P, Point(0, 0));
  EXPECT_EQ(DestroyCursor(nullptr), BOOL_FALSE);
  EXPECT_EQ(DestroyCursor(new OVObject()), BOOL_TRUE);
  EXPECT_TRUE(CheckWin32Version(10, 0));
  EXPECT_EQ(GetThreadPriority(pthread_self()), 0);
}

}  // namespace

namespace {

// A window whose window procedure is the class library's dispatch.
class TPostedWindow : public TComponent {
public:
  using TComponent::TComponent;
  int Handled = 0;
  int Unhandled = 0;
  WPARAM LastWParam = 0;
  void WMApp(TMessage& Message) {
    ++Handled;
    LastWParam = Message.WParam;
  }
  // Takes the messages for which the class has no registered handler, and counts them without
  // passing them on.
  void DefaultHandler(TMessage&) override { ++Unhandled; }
};

int64_t PostedWindowEventHandler(OVHandle, void* HandlerData, int64_t EventId, void* Data) {
  if (EventId == evCustom)
    DeliverPostedMessage(Data, TWndMethod(static_cast<TPostedWindow*>(HandlerData), &TPersistent::Dispatch));
  return 0;
}

TEST(OrvaneWinApiTest, APostedMessageReachesItsHandlerOnce) {
  // The class registry lasts as long as the process, so a repeated run must not register the class
  // a second time.
  if (GetClass("TPostedWindow") == nullptr)
    RegisterClassInfo<TPostedWindow, TComponent>("TPostedWindow").AddMessageHandler(WM_APP + 3, &TPostedWindow::WMApp);
  TPostedWindow Window(nullptr);
  OVHandle Handle = new OVObject();
  OVObjectSetEventHandler(Handle, &PostedWindowEventHandler, &Window);
  std::thread Worker([&] { EXPECT_EQ(PostMessage(Handle, WM_APP + 3, 9, 0), BOOL_TRUE); });
  Worker.join();
  // No handler is registered for this number, so it should end in DefaultHandler.
  EXPECT_EQ(PostMessage(Handle, WM_APP + 4, 0, 0), BOOL_TRUE);
  OVApplicationProcessMessages();
  // The second round would deliver again anything the first had left in the queue; the counts of 1
  // below exclude that.
  OVApplicationProcessMessages();
  EXPECT_EQ(Window.Handled, 1);
  EXPECT_EQ(Window.LastWParam, 9u);
  EXPECT_EQ(Window.Unhandled, 1);
  OVObjectDispose(Handle);
}

}  // namespace

namespace {

// A windowed control over a bare framework handle, recording the messages
// its window procedure sees.
class TWinApiControl : public TWinControl {
public:
  using TWinControl::TWinControl;
  std::vector<TMessage> Seen;
  // The message is stored before the inherited procedure sees it, and the inherited call still
  // runs for all messages. The 42 has to survive that call to become the result of SendMessage.
  void WndProc(TMessage& Message) override {
    Seen.push_back(Message);
    if (Message.Msg == WM_APP + 9) Message.Result = 42;
    TWinControl::WndProc(Message);
  }

protected:
  // A plain object serves as the handle, so the control can be tested without a real view;
  // UpdateView accordingly has nothing to update.
  OVHandle CreateNativeView(const CGRect&) override { return new OVObject(); }
  void UpdateView() override {}
};

TEST(OrvaneWinApiTest, WindowFunctionsActOnTheControlOfTheHandle) {
  TWinApiControl Root(nullptr);
  Root.SetBounds(100, 50, 400, 300);
  auto* Child = new TWinApiControl(nullptr);
  Child->SetParent(&Root);
  Child->SetBounds(10, 20, 60, 40);
  // Asking the root for its handle creates the child's as well, which the next check relies on.
  Root.HandleNeeded();
  ASSERT_TRUE(Child->HandleAllocated());
  HWND Wnd = Child->GetHandle();

  EXPECT_EQ(SendMessage(Wnd, WM_APP + 9, 1, 2), 42);
  EXPECT_EQ(SendMessage(nullptr, WM_APP + 9, 1, 2), 0);
  TRect R = Rect(1, 2, 3, 4);
  EXPECT_EQ(GetWindowRect(Wnd, R), BOOL_TRUE);
  // The child's bounds are relative to its parent, the result is not: 100 + 10 and 50 + 20 give
  // the corner (110, 70), and a size of 60 by 40 gives (170, 110).
  EXPECT_EQ(R, Rect(110, 70, 170, 110));
  TRect Untouched = Rect(1, 2, 3, 4);
  EXPECT_EQ(GetWindowRect(nullptr, Untouched), BOOL_FALSE);
  EXPECT_EQ(Untouched, Rect(1, 2, 3, 4));

  EXPECT_EQ(SetCapture(Wnd), nullptr);
  EXPECT_EQ(TControl::GetCaptureControl(), Child);
  // SetCapture returns the handle that held the capture before, so null came first and now the
  // child's handle.
  EXPECT_EQ(SetCapture(Root.GetHandle()), Wnd);
  // Also needed as clean-up: the capture is shared by all controls and would otherwise still name
  // one that is gone after the test.
  EXPECT_EQ(ReleaseCapture(), BOOL_TRUE);
  EXPECT_EQ(TControl::GetCaptureControl(), nullptr);
  EXPECT_EQ(BeginPaint(Wnd, nullptr), nullptr);
  EXPECT_EQ(EndPaint(Wnd, nullptr), BOOL_TRUE);
  EXPECT_EQ(ScaleDpiValue(17, Child), 17);
  EXPECT_EQ(UnscaleDpiValue(17, Child), 17);
}

TEST(OrvaneWinApiTest, InvalidateRectFromAnotherThreadArrivesAsAMessageOnTheMainThread) {
  TWinApiControl Control(nullptr);
  Control.SetBounds(0, 0, 100, 100);
  Control.HandleNeeded();
  HWND Wnd = Control.GetHandle();
  std::thread Worker([Wnd] {
    // Past 32767 pixels, as on a document shown at its full size.
    const TRect R = Rect(-5, 6, 40000, 40080);
    // Coordinates such as 40000 do not fit a signed 16-bit half, where they would read as -25536,
    // so the posted parameters must carry more than packed points do.
    EXPECT_EQ(InvalidateRect(Wnd, &R, BOOL_FALSE), BOOL_TRUE);
    EXPECT_EQ(InvalidateRect(Wnd, nullptr, BOOL_TRUE), BOOL_TRUE);
    const TRect Empty = Rect(40000, 0, 40000, 10);
    // An empty rectangle is a success without a message, which is why three calls leave only two
    // messages to be seen.
    EXPECT_EQ(InvalidateRect(Wnd, &Empty, BOOL_TRUE), BOOL_TRUE) << "nothing to post";
  });
  Worker.join();
  EXPECT_TRUE(Control.Seen.empty());
  OVApplicationProcessMessages();
  ASSERT_EQ(Control.Seen.size(), 2u);
  EXPECT_EQ(Control.Seen[0].Msg, CM_INVALIDATE);
  TRect Posted;
  ASSERT_TRUE(InvalidateParamsToRect(Control.Seen[0].WParam, Control.Seen[0].LParam, Posted));
  EXPECT_EQ(Posted, Rect(-5, 6, 40000, 40080));
  // False here means that no rectangle was packed, and the receiver then has to invalidate
  // everything.
  EXPECT_FALSE(InvalidateParamsToRect(Control.Seen[1].WParam, Control.Seen[1].LParam, Posted)) << "the whole control";
  // On the main thread it acts at once.
  EXPECT_EQ(InvalidateRect(Wnd, nullptr, BOOL_TRUE), BOOL_TRUE);
  EXPECT_EQ(InvalidateRect(nullptr, nullptr, BOOL_TRUE), BOOL_FALSE);
}

}  // namespace
