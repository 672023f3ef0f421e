/*
 * Provides free functions for number, text, path, file and cursor work, nearly all of which keep
 * no state between calls. The exceptions are the idle-sleep counter, which is atomic so that any
 * thread may change it, and the wait-cursor state, whose stack belongs to the main thread. Path
 * display works in both directions from one folder table that is built anew for each call, and the
 * first matching row wins. Deletion and search walk folders recursively, finishing each listing
 * before they descend. SaveAndMaskFPU must run before RestoreFPU on the same state, and each
 * PushWaitCursor is meant to be paired with a PopWaitCursor.
 */
#include "general/GenUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "general/CommonClassesFiles.h"
#include "general/CommonUtilsFiles.h"
#include "general/OrvaneShellApi.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "general/ShellUtils.h"
#include "platform/rtl/FileSearch.h"

#if !defined(__x86_64__)
#error "the floating-point state is that of x86-64"
#endif

// --- Floating-point unit ----------------------------------------------------

void SaveAndMaskFPU(TFPUState& State) {
  // Both registers are read before either is loaded, so State receives the caller's settings and
  // not the masked ones.
  uint32_t Mxcsr;
  uint16_t Cw;
  asm volatile("stmxcsr %0" : "=m"(Mxcsr));
  asm volatile("fnstcw %0" : "=m"(Cw));
  State.MXCSR = Mxcsr;
  State.ControlWord = Cw;
  // These are variables because fldcw and ldmxcsr take their operand from memory only.
  const uint16_t MaskedCw = 0x137F;
  const uint32_t MaskedMxcsr = 0x1F80;
  asm volatile("fldcw %0" : : "m"(MaskedCw));
  asm volatile("ldmxcsr %0" : : "m"(MaskedMxcsr));
}

void RestoreFPU(const TFPUState& State) {
  // A pending x87 exception would fire on the next instruction once its mask
  // is cleared again.
  asm volatile("fnclex");
  const uint16_t Cw = State.ControlWord;
  const uint32_t Mxcsr = State.MXCSR;
  asm volatile("fldcw %0" : : "m"(Cw));
  asm volatile("ldmxcsr %0" : : "m"(Mxcsr));
}

// --- Numbers and angles -----------------------------------------------------

int32_t AlignUp(int32_t Value, int32_t Alignment) {
  // Unsigned arithmetic: the sum may pass the top of the signed range, and the
  // mask clears the top bit as the result's contract says.
  const uint32_t A = static_cast<uint32_t>(Alignment);
  // For Value 13 and Alignment 8 the sum is 20, and clearing the low three bits gives 16. For
  // 7FFFFFFF hex the sum is 80000006 hex, and the mask 7FFFFFF8 hex leaves 0.
  const uint32_t Sum = static_cast<uint32_t>(Value) + A - 1u;
  return static_cast<int32_t>(Sum & (0x7FFFFFFFu - (A - 1u)));
}

int64_t AlignUp64(int64_t Value, int64_t Alignment) {
  const uint64_t A = static_cast<uint64_t>(Alignment);
  // Same scheme as AlignUp, with the mask keeping bits up to 62.
  const uint64_t Sum = static_cast<uint64_t>(Value) + A - 1u;
  return static_cast<int64_t>(Sum & (0x7FFFFFFFFFFFFFFFull - (A - 1u)));
}

void* AlignPointer(void* Address, size_t Alignment) {
  // Returning here also keeps an alignment of 0 away from the remainder below, which would divide
  // by zero.
  if (Alignment <= 1) return Address;
  const uintptr_t A = reinterpret_cast<uintptr_t>(Address);
  // An address of 1005 hex with Alignment 8 leaves 5, so 3 bytes are added to reach 1008 hex. The
  // remainder works for alignments that are not powers of two, where a mask would not.
  const uintptr_t Rest = A % Alignment;
  return Rest == 0 ? Address : static_cast<char*>(Address) + (Alignment - Rest);
}

int32_t CompareDouble(double A, double B) {
  if (A < B) return -1;
  if (A > B) return 1;
  return 0;
}

// Compared rather than subtracted: the unsigned difference 0 - FFFFFFFF hex wraps to 1 and would
// give the wrong sign.
int32_t CompareCardinal(uint32_t A, uint32_t B) {
  if (A < B) return -1;
  if (A > B) return 1;
  return 0;
}

bool WithinTolerance(double A, double B, double Tolerance) { return std::fabs(A - B) <= Tolerance; }

// The order of the tests decides what happens when Min is above Max: the result is then Max for
// every Value but a NaN. With Min 5 and Max 3, a Value of 0 is first raised to 5 and then lowered
// to 3.
double LimitDouble(double Value, double Min, double Max) {
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return Value;
}

long double LimitExtended(long double Value, long double Min, long double Max) {
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return Value;
}

double MaxDouble(double A, double B) { return A > B ? A : B; }

double MinDouble(double A, double B) { return B < A ? B : A; }

// The sign of X is kept: -2.75 gives -0.75.
long double FractionalPart(long double X) { return X - std::trunc(X); }

int32_t FloorInt(long double X) {
  if (std::isnan(X)) return 0;
  const long double F = std::floor(X);
  // Both limits are tested before the cast, because converting a value outside the 32-bit range is
  // undefined. The infinities end here as well. Within the range -2.5 becomes -3.
  if (F <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
  if (F >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(F);
}

bool IsPowerOfTwo(int32_t Value, int32_t& Exponent) {
  Exponent = 0;
  // Value & (Value - 1) clears the lowest set bit, so it is 0 only when one bit was set: 8 & 7 is
  // 0, while 12 & 11 is 8. Testing the sign first keeps Value - 1 from overflowing at INT32_MIN
  // and keeps 0 from __builtin_ctz, which is undefined for it.
  if (Value <= 0 || (Value & (Value - 1)) != 0) return false;
  Exponent = __builtin_ctz(static_cast<uint32_t>(Value));
  return true;
}

int64_t RectArea(const TRect& R) {
  return (static_cast<int64_t>(R.Right) - R.Left) * (static_cast<int64_t>(R.Bottom) - R.Top);
}

namespace {
constexpr double TwoPi = 2.0 * M_PI;
constexpr long double PiExt = 3.141592653589793238462643383279502884L;
}  // namespace

double NormalizeAngle(double X) {
  // A non-negative X keeps the fraction of its last turn: 7 is about 1.114 turns, which leaves
  // about 0.717. A negative X has one more turn added than it holds in full: -7 gives 2 * 2 pi -
  // 7, about 5.566. A NaN takes the second path and stays a NaN.
  if (X >= 0) {
    const double Turns = X / TwoPi;
    return (Turns - std::trunc(Turns)) * TwoPi;
  }
  // Kept in floating point: a whole-turn count need not fit an integer.
  return (std::trunc(-X / TwoPi) + 1.0) * TwoPi + X;
}

double VectorAngle(int32_t Dx, int32_t Dy) {
  // Vertical vectors are settled here because the slope below divides by Dx. The zero vector
  // counts as pointing along +y and gives 0.
  if (Dx == 0) return Dy >= 0 ? 0.0 : M_PI;
  // Horizontal vectors need their own case too, since the choice of quadrant below relies on Dy
  // not being 0.
  if (Dy == 0) return Dx > 0 ? M_PI / 2 : 3 * M_PI / 2;
  const float T = static_cast<float>(static_cast<double>(Dy) / Dx);
  const long double A = std::atan(static_cast<long double>(T));
  long double R;
  // The angle is pi/2 - atan(Dy/Dx) on the right half and 3 pi/2 - atan(Dy/Dx) on the left. The
  // half is found from the signs of T and Dy: equal signs mean Dx is positive. (1, 1) gives pi/2 -
  // pi/4 = pi/4, and (-1, 1) gives 3 pi/2 + pi/4 = 7 pi/4.
  if (T >= 0)
    R = (Dy > 0 ? PiExt / 2 : 3 * PiExt / 2) - A;
  else
    R = (Dy > 0 ? 3 * PiExt / 2 : PiExt / 2) - A;
  return NormalizeAngle(static_cast<double>(R));
}

long double ArcTan2Ext(long double Y, long double X) {
  if (X > 0) return std::atan(Y / X);
  // Y = 0 falls on the negative side both here and below, so the origin gives -pi/2 and a point on
  // the negative x axis gives -pi.
  if (X == 0) return Y > 0 ? PiExt / 2 : -PiExt / 2;
  return Y > 0 ? std::atan(Y / X) + PiExt : std::atan(Y / X) - PiExt;
}

uint32_t SwapCardinal(uint32_t V) { return __builtin_bswap32(V); }

int32_t SwapInteger(int32_t V) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(V))); }

uint16_t SwapWord(uint16_t W) { return __builtin_bswap16(W); }

namespace {

// Entry N is what byte N contributes after eight single-bit steps, low bit first. For N = 128
// seven shifts leave 1, and the eighth step turns that into EDB88320 hex. Being constexpr, the
// table is ready before any code runs.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> Table{};
  for (uint32_t N = 0; N < 256; ++N) {
    uint32_t C = N;
    for (int K = 0; K < 8; ++K) C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
    Table[N] = C;
  }
  return Table;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

}  // namespace

uint32_t UpdateCrc32(uint32_t Crc, const void* Data, size_t Count) {
  // Null data discards the running value, whereas a Count of 0 with valid data returns Crc
  // unchanged.
  if (Data == nullptr) return 0;
  const auto* P = static_cast<const uint8_t*>(Data);
  // The complement here undoes the one on return, so a long input can be fed in blocks: start with
  // 0 and pass each result as the next Crc.
  uint32_t C = ~Crc;
  for (size_t I = 0; I < Count; ++I) C = (C >> 8) ^ CrcTable[(C ^ P[I]) & 0xFF];
  return ~C;
}

TProcessorFeatures GetProcessorFeatures() {
  return TProcessorFeatures{pfMMX, pfSSE, pfSSE2, pfCompareExtensions, pfFloatCompareExtensions};
}

int32_t GetProcessorCount() {
  TSystemInfo Info;
  GetSystemInfo(Info);
  return static_cast<int32_t>(Info.dwNumberOfProcessors);
}

// Unsigned subtraction stays right across one wrap of the counter: from FFFFFFF0 hex to 10 hex is
// 32 ms.
uint32_t TickCountSince(uint32_t Start) { return timeGetTime() - Start; }

uint16_t ShareDenyWriteMode(uint32_t Mode) { return static_cast<uint16_t>((Mode & 0xFFFF) | fmShareDenyWrite); }

bool IsRelativePath(const std::string& Path) { return Path.empty() || (Path[0] != '/' && Path[0] != '\\'); }

// --- Text ---------------------------------------------------------------------

std::string EscapeText(const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  // A CR LF pair yields a single "/n" because only the CR is translated: "a/b", CR LF, "c" becomes
  // "a//b/nc". A lone CR therefore comes back from UnescapeText as CR LF.
  for (char C : Text) {
    if (C == '\r')
      Result += "/n";
    else if (C == '/')
      Result += "//";
    else if (C != '\n')
      Result += C;
  }
  return Result;
}

std::string UnescapeText(const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '/') {
      Result += Text[I];
      continue;
    }
    // Stepping onto the second character consumes the pair as a unit, so "//n" reads as "/"
    // followed by "n" and not as a line break.
    if (++I >= Text.size()) break;
    if (Text[I] == '/')
      Result += '/';
    else if (Text[I] == 'n')
      Result += "\r\n";
  }
  return Result;
}

std::string JoinLines(const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  size_t I = 0;
  while (I < Text.size()) {
    if (Text[I] != '\r') {
      Result += Text[I++];
      continue;
    }
    ++I;
    if (I < Text.size() && Text[I] == '\n') ++I;
    // Checking the last character copied makes a run of breaks collapse: after "a", two CR LF
    // pairs and "b" the result is "a b".
    if (!Result.empty() && Result.back() != ' ') Result += ' ';
    while (I < Text.size() && Text[I] == ' ') ++I;
  }
  return Result;
}

std::string RemoveBracesAndQuotes(const std::string& Text) {
  std::string Result;
  for (char C : Text)
    if (C != '"' && C != '{' && C != '}') Result += C;
  return Result;
}

// Path delimiters are replaced as well, so pass a bare name and not a whole path. The length does
// not change.
std::string MakeValidFileName(const std::string& Text) {
  std::string Result = Text;
  for (char& C : Result) {
    switch (C) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        C = ' ';
        break;
      default:
        break;
    }
  }
  return Result;
}

std::string FloatToShortStr(long double X) {
  // The run-time library's FloatToStr: general form, 15 significant digits.
  std::string Result = Format("%g", {X});
  // Dot + 4 keeps the point and three digits: "2.71828" has its point at index 1 and five digits
  // after it, so it is cut to "2.718".
  const size_t Dot = Result.find('.');
  if (Dot != std::string::npos && Result.size() - Dot - 1 > 3) Result.resize(Dot + 4);
  return Result;
}

std::string GetCopyName(const std::string& Name) {
  static const std::string CopyOf = "Copy of ";
  // The name must be longer than the prefix, so that a bare "Copy of " is not numbered with
  // nothing after it.
  if (Name.size() > CopyOf.size() && Name.compare(0, CopyOf.size(), CopyOf) == 0)
    return Format("Copy (%d) of %s", {2, Name.substr(CopyOf.size())});
  if (Name.compare(0, 6, "Copy (") == 0) {
    // "Copy (n) of rest": n is plain decimal digits, small enough that n + 1
    // is still a number.
    size_t I = 6;
    // For "Copy (2) of X" the loop stops at index 7 with N = 2, ") of " matches there, and the
    // rest from index 12 gives "Copy (3) of X". At most nine digits are read. A longer number, or
    // none at all, fails the match and the name simply gets "Copy of " in front.
    int64_t N = 0;
    while (I < Name.size() && I - 6 < 9 && Name[I] >= '0' && Name[I] <= '9') N = N * 10 + (Name[I++] - '0');
    if (I > 6 && Name.compare(I, 5, ") of ") == 0) return Format("Copy (%d) of %s", {N + 1, Name.substr(I + 5)});
  }
  return CopyOf + Name;
}

std::string PluralText(const std::string& Text, int32_t Count) {
  const size_t Bar = Text.find('|');
  if (Bar == std::string::npos) return Count == 1 ? Text : Text + "s";
  if (Count == 1) return Text.substr(0, Bar);
  std::string Result = Text.substr(Bar + 1);
  // Only the first "%d" of the plural part is filled in, and the singular part is returned as
  // written. A Count of 0 takes the plural.
  const size_t D = Result.find("%d");
  if (D != std::string::npos) Result.replace(D, 2, IntToStr(Count));
  return Result;
}

std::string ReadStreamText(TStream& Stream, int32_t Length) {
  // Besides skipping an empty read, this keeps a negative Length from turning into a huge size in
  // the cast below.
  if (Length <= 0) return {};
  std::string Result(static_cast<size_t>(Length), '\0');
  Stream.ReadBuffer(Result.data(), Length);
  return Result;
}

// No length is written, so whoever reads the text back with ReadStreamText must know its size from
// elsewhere.
void WriteStreamText(TStream& Stream, const std::string& Text) {
  if (!Text.empty()) Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

namespace {

// Folder has no trailing delimiter so that the rest of a path keeps its leading one when Folder
// and Name are exchanged.
struct TDisplayRow {
  std::string Folder;  // without a trailing delimiter
  std::string Name;
};

// Removes one delimiter at most. The root "/" becomes empty, which DisplayRows then leaves out.
std::string WithoutTrailingDelimiter(std::string Path) {
  if (!Path.empty() && (Path.back() == '/' || Path.back() == '\\')) Path.pop_back();
  return Path;
}

// Expects a folder already stripped of its trailing delimiter; with one, the name would come out
// empty.
std::string LastName(const std::string& Folder) {
  const size_t Slash = Folder.find_last_of('/');
  return Slash == std::string::npos ? Folder : Folder.substr(Slash + 1);
}

// Documents, Application Support, Desktop, Library, in this order. A folder
// the system does not have is left out: its empty path would be a prefix of
// every path.
std::vector<TDisplayRow> DisplayRows() {
  std::vector<TDisplayRow> Rows;
  // The order matters because callers stop at the first match: Application Support normally lies
  // inside Library, so it has to be tried before it.
  const struct {
    TSpecialFolder Folder;
    const char* Name;  // null: the folder's own last name
  } Table[] = {{sfPersonal, nullptr}, {sfApplicationData, "Application Data"}, {sfDesktopDir, nullptr},
               {sfLibrary, nullptr}};
  for (const auto& T : Table) {
    const std::string Folder = WithoutTrailingDelimiter(GetSpecialFolder(T.Folder));
    if (Folder.empty()) continue;
    Rows.push_back({Folder, T.Name != nullptr ? T.Name : LastName(Folder)});
  }
  return Rows;
}

bool StartsWithText(const std::string& Text, const std::string& Prefix) {
  return Text.size() >= Prefix.size() && SameText(std::string_view(Text).substr(0, Prefix.size()), Prefix);
}

}  // namespace

std::string PathToDisplay(const std::string& Path) {
  std::string Result = Path;
  for (const TDisplayRow& Row : DisplayRows()) {
    if (StartsWithText(Path, Row.Folder)) {
      // The tail is cut by the folder's length: with a Documents folder of "/home/u/Documents",
      // the path "/home/u/Documents/a/" becomes "Documents/a/", and the last delimiter goes on
      // return.
      Result = Row.Name + Path.substr(Row.Folder.size());
      break;
    }
  }
  return WithoutTrailingDelimiter(Result);
}

// Uses the same rows in the same order as PathToDisplay. A trailing delimiter removed for display
// is not put back.
std::string DisplayToPath(const std::string& Text) {
  for (const TDisplayRow& Row : DisplayRows())
    if (StartsWithText(Text, Row.Name)) return Row.Folder + Text.substr(Row.Name.size());
  return Text;
}

// --- Files, folders and the system -------------------------------------------

namespace {

// False also when lstat fails, so in DeletePath a path that does not exist goes on to unlink and
// raises the error there.
bool IsFolderNotLink(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// stat follows links: a link to a file counts as a file, while a dangling link does not.
bool IsExistingFile(const std::string& Path) {
  struct stat St;
  return ::stat(Path.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

}  // namespace

void DeletePath(const std::string& Path) {
  // lstat: a link to a folder is deleted as a link, never emptied.
  if (IsFolderNotLink(Path)) {
    // The names are taken first so that deleting does not disturb the listing.
    std::vector<std::string> Entries;
    {
      // The inner scope ends the enumerator before anything is removed or descended into, so
      // listings do not stay open at every level of the recursion.
      TFileEnumerator E(CombinePath(Path, "*"), faAnyFile);
      while (E.Next()) {
        // Without this test the recursion would enter the folder itself and climb into its parent.
        const std::string Name = E.GetName();
        if (Name != "." && Name != "..") Entries.push_back(E.GetPath());
      }
    }
    for (const std::string& Entry : Entries) DeletePath(Entry);
    // rmdir accepts only an empty folder, which is why the entries go first. Something created in
    // the folder meanwhile makes it fail and raises the exception.
    if (::rmdir(Path.c_str()) != 0) throw Exception(Format("Could not delete '%s'.", {Path}));
  } else if (::unlink(Path.c_str()) != 0) {
    throw Exception(Format("Could not delete '%s'.", {Path}));
  }
}

std::string FindFileInTree(const std::string& Folder, const std::string& Name) {
  const std::string Candidate = CombinePath(Folder, Name);
  // A file directly in Folder wins over one further down, and no listing is made for it.
  if (IsExistingFile(Candidate)) return Candidate;
  std::vector<std::string> SubFolders;
  {
    // As in DeletePath, the listing is finished before the search goes deeper.
    TFileEnumerator E(CombinePath(Folder, "*"), faDirectory);
    while (E.Next())
      if (E.IsSubFolder() && !E.HasAttribute(faSymLink)) SubFolders.push_back(E.GetPath());
  }
  for (const std::string& Sub : SubFolders) {
    // Checked again without following links: the entry may have changed since
    // it was listed.
    if (!IsFolderNotLink(Sub)) continue;
    std::string Found = FindFileInTree(Sub, Name);
    if (!Found.empty()) return Found;
  }
  return {};
}

namespace {
std::atomic<int32_t> NoIdleSleepCount{0};
}  // namespace

// This platform has no idle-sleep assertion to take: the counter alone keeps
// the nesting, so that the request can be taken when one exists.
void BeginNoIdleSleep() { NoIdleSleepCount.fetch_add(1); }

void EndNoIdleSleep() {
  // A failed exchange reloads Count, so the test for a positive value is repeated on the current
  // number. A separate test and decrement could let two threads that both saw 1 take the counter
  // to -1.
  int32_t Count = NoIdleSleepCount.load();
  while (Count > 0 && !NoIdleSleepCount.compare_exchange_weak(Count, Count - 1)) {
  }
}

bool NoIdleSleepActive() { return NoIdleSleepCount.load() > 0; }

void ReportThreadException(const std::exception& E) {
  // The line is built whole and written with one call, so that reports from several threads do not
  // mix within a line.
  const std::string Line =
      "Thread exception at address " + std::string(16, '0') + " with message: " + E.what() + "\n";
  std::fputs(Line.c_str(), stderr);
  std::fflush(stderr);
}

// --- Wait cursor ----------------------------------------------------------------

namespace {

// Started with the program: static initialisation runs on the main thread.
const std::thread::id MainThread = std::this_thread::get_id();

// Screen is atomic because any thread may read or set it. Saved has no lock and must be touched on
// the main thread only, which the functions using it check first.
struct TWaitCursorState {
  std::atomic<TCursor> Screen{crDefault};
  std::vector<TCursor> Saved;
};

TWaitCursorState& WaitCursorState() { return GetModuleObject<TWaitCursorState>(); }

bool OnMainThread() { return std::this_thread::get_id() == MainThread; }

}  // namespace

// The screen cursor is the class library's Screen.Cursor, asked through the
// windowing services; without the screen (a program part that never started
// the class library, or no services) the value is kept here alone. Other
// threads read the value last set.
TCursor GetScreenCursor() {
  // The service is asked on the main thread only. If it is absent or returns false, the value kept
  // by SetScreenCursor is used.
  const auto Get = GetWindowingService(&TWindowingServices::GetScreenCursor);
  TCursor Cursor = crDefault;
  if (Get != nullptr && OnMainThread() && Get(Cursor)) return Cursor;
  return WaitCursorState().Screen.load();
}

void SetScreenCursor(TCursor Cursor) {
  // Stored first and on every thread, so the fallback in GetScreenCursor has the latest value.
  // Called from another thread, this changes the stored value but not the screen.
  WaitCursorState().Screen.store(Cursor);
  const auto Set = GetWindowingService(&TWindowingServices::SetScreenCursor);
  if (Set != nullptr && OnMainThread()) Set(Cursor);
}

void PushWaitCursor() {
  if (!OnMainThread()) return;
  TWaitCursorState& State = WaitCursorState();
  // Saves what the screen reports where it can be asked, so a cursor set without SetScreenCursor
  // is restored too. A nested push saves the hourglass itself, and the first pop then leaves it
  // showing.
  State.Saved.push_back(GetScreenCursor());
  // The framework has no hourglass: the screen shows the arrow for it.
  SetScreenCursor(crHourGlass);
}

void PopWaitCursor() {
  if (!OnMainThread()) return;
  TWaitCursorState& State = WaitCursorState();
  if (State.Saved.empty()) return;
  // Copied before pop_back, which destroys the element.
  const TCursor Saved = State.Saved.back();
  State.Saved.pop_back();
  SetScreenCursor(Saved);
}

int32_t WaitCursorDepth() {
  // The stack is not synchronised, so other threads get 0 instead of reading it.
  if (!OnMainThread()) return 0;
  return static_cast<int32_t>(WaitCursorState().Saved.size());
}
