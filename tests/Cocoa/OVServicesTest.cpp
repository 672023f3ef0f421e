/*
 * Calls the service functions directly and through small tables of cases, supplying by hand what a
 * display would give, such as a monitor list swapped in behind OVMonitorCreateAll. Fixtures are
 * bound to their scope: a constructor changes process-wide state or makes a folder, and the
 * destructor undoes it, so one test's setup does not leak into the next. The timer and desktop
 * tests pump the event loop, because their results arrive as events and not as return values. The
 * desktop test does its checking in a child process, whose exit status carries the verdict back to
 * the parent.
 */
#include "Cocoa/OVServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVClipboard.h"
#include "Cocoa/OVCursor.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVScreen.h"
#include "Cocoa/OVSystem.h"
#include "tests/support/Cocoa/LoopTestSupport.h"

// Monitors, cursors, timers, the clipboard and the system services without a
// window server: the rules that need none, and what answers "nothing".

namespace {

// The holder takes over the single reference that the create call returns; the array test relies
// on this when it expects a count of 1 at its end. A temporary such as Text("x").get() lives until
// the end of the full expression, so the pointer outlasts the call it is passed to.
CFStringHolder Text(const std::string& S) {
  return CFStringHolder(CFStringCreateWithBytes(S.data(), S.size(), kCFStringEncodingUTF8));
}

// A fresh folder, removed with everything in it.
struct TScratch {
  std::filesystem::path Path;
  TScratch() {
    // mkdtemp overwrites the six X's in the buffer it is given, so the pattern has to be a mutable
    // string and not a literal.
    std::string Pattern = (std::filesystem::temp_directory_path() / "kx-services-XXXXXX").string();
    Path = ::mkdtemp(Pattern.data());
  }
  ~TScratch() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the whole test run.
    std::error_code Error;
    std::filesystem::remove_all(Path, Error);
  }
  std::string File(const std::string& Name) const {
    const std::string Result = (Path / Name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // byte is on disk before the path is returned.
    std::ofstream(Result) << "x";
    return Result;
  }
};

// --- monitors -------------------------------------------------------------------

std::vector<OVMonitorInfo> ServicesTwoMonitors() {
  // The first entry plays the primary monitor although it lies at (1920, 200), while the other one
  // sits at the desktop's origin. With this layout, desktop and interface coordinates differ for
  // both, so a missed conversion shows.
  return {{{{1920, 200}, {1280, 1024}}, {{1920, 230}, {1280, 994}}, 2},
          {{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1}};
}

// OVSetMonitorSource hands back the source it replaces, and the destructor reinstates it. Without
// that, the test that expects no monitors would find these two.
struct TServicesMonitorSource {
  OVMonitorSource Previous;
  explicit TServicesMonitorSource(OVMonitorSource Source) : Previous(OVSetMonitorSource(Source)) {}
  ~TServicesMonitorSource() { OVSetMonitorSource(Previous); }
};

// The rectangle starts zeroed, so a property read that wrote nothing would give a recognisable
// empty rectangle and not stack garbage.
CGRect RectProp(OVHandle Handle, int32_t Id) {
  CGRect R{};
  OVObjectGetProp(Handle, Id, 0, &R, sizeof R);
  return R;
}

// Exact comparison of doubles is fine here: the cases use whole numbers, which a double holds
// without rounding.
void ExpectRect(const CGRect& R, double X, double Y, double W, double H) {
  EXPECT_EQ(R.origin.x, X);
  EXPECT_EQ(R.origin.y, Y);
  EXPECT_EQ(R.size.width, W);
  EXPECT_EQ(R.size.height, H);
}

TEST(OVServicesTest, MonitorHandlesAnswerInInterfaceCoordinatesPrimaryFirst) {
  TServicesMonitorSource Source(&ServicesTwoMonitors);
  const CFArrayHolder Monitors(OVMonitorCreateAll());
  ASSERT_TRUE(Monitors);
  ASSERT_EQ(CFArrayGetCount(Monitors.get()), 2);
  auto* Primary = const_cast<OVHandle>(static_cast<const OVObject*>(CFArrayGetValueAtIndex(Monitors.get(), 0)));
  auto* Other = const_cast<OVHandle>(static_cast<const OVObject*>(CFArrayGetValueAtIndex(Monitors.get(), 1)));
  // The primary's corner (1920, 200) becomes the origin and is subtracted throughout: its work
  // area at (1920, 230) turns into (0, 30), and the other monitor at (0, 0) into (-1920, -200).
  // Sizes stay as they are.
  ExpectRect(RectProp(Primary, prMonitorBounds), 0, 0, 1280, 1024);
  ExpectRect(RectProp(Primary, prMonitorWorkArea), 0, 30, 1280, 994);
  ExpectRect(RectProp(Other, prMonitorBounds), -1920, -200, 1920, 1080);
  ExpectRect(RectProp(Other, prMonitorWorkArea), -1920, -200, 1920, 1040);
  double Scale = 0;
  OVObjectGetProp(Primary, prMonitorScale, 0, &Scale, sizeof Scale);
  EXPECT_EQ(Scale, 2);
  OVObjectGetProp(Other, prMonitorScale, 0, &Scale, sizeof Scale);
  EXPECT_EQ(Scale, 1);
  // Read-only, and the window question needs a window.
  EXPECT_FALSE(OVMonitorContainsWindow(Primary, nullptr));
  // Here a monitor handle stands where a window is expected, and a null where the monitor is; the
  // answer is still a plain false.
  EXPECT_FALSE(OVMonitorContainsWindow(nullptr, Primary));
  // The handles are the caller's, apart from the array.
  OVObjectDispose(Primary);
  OVObjectDispose(Other);
}

TEST(OVServicesTest, WithoutAWindowServerThereAreNoMonitors) {
  const CFArrayHolder Monitors(OVMonitorCreateAll());
  ASSERT_TRUE(Monitors);
  // No monitors means an empty array, not a null one, so the two outcomes are asserted separately.
  EXPECT_EQ(CFArrayGetCount(Monitors.get()), 0);
}

TEST(OVServicesTest, ArraysRetainObjectsOnlyWhenAsked) {
  const CFStringHolder S = Text("one");
  const void* Values[] = {S.get(), S.get()};
  {
    const CFArrayHolder Objects(CFArrayCreate(Values, 2, &kCFTypeArrayCallBacks));
    // One reference belongs to S and one to each of the two slots, which makes 3: the same object
    // listed twice is retained twice.
    EXPECT_EQ(S->RefCount.load(), 3);
    EXPECT_EQ(CFArrayGetValueAtIndex(Objects.get(), 1), S.get());
    EXPECT_EQ(AsCFArray(Objects.get()), Objects.get());
    // With null callbacks the array stores bare pointers, so the count stays at 3 and the values
    // must outlive the array.
    const CFArrayHolder Plain(CFArrayCreate(Values, 2, nullptr));
    EXPECT_EQ(S->RefCount.load(), 3);
  }
  // Both arrays are gone now, but only the retaining one gave references back: 3 - 2 = 1.
  EXPECT_EQ(S->RefCount.load(), 1);
  // AsCFArray is a checked cast: it returns the same pointer for an array and null for an object
  // of another type, such as this string.
  EXPECT_EQ(AsCFArray(S.get()), nullptr);
}

// The strip cut off only where the area still overlaps it.
TEST(OVServicesTest, AWorkAreaLosesAStripOnlyWhereItStillOverlapsIt) {
  struct TCase {
    CGRect Area, Strip, Expected;
  } Cases[] = {
      // Without a window manager: the strip at the top still lies in the area.
      {{{0, 0}, {1280, 1024}}, {{0, 0}, {1280, 24}}, {{0, 24}, {1280, 1000}}},
      // The window manager took it out already: nothing more.
      {{{0, 24}, {1280, 1000}}, {{0, 0}, {1280, 24}}, {{0, 24}, {1280, 1000}}},
      // Half taken out (a smaller strut than the strip).
      {{{0, 10}, {1280, 1014}}, {{0, 0}, {1280, 24}}, {{0, 24}, {1280, 1000}}},
      // A strip on another monitor.
      {{{1280, 0}, {800, 600}}, {{0, 0}, {1280, 24}}, {{1280, 0}, {800, 600}}},
      // A panel at the left edge, at the bottom.
      {{{0, 0}, {1280, 1024}}, {{0, 0}, {48, 1024}}, {{48, 0}, {1232, 1024}}},
      {{{0, 0}, {1280, 1024}}, {{0, 1000}, {1280, 24}}, {{0, 0}, {1280, 1000}}},
      // Covering everything.
      {{{0, 0}, {100, 100}}, {{-5, -5}, {200, 200}}, {{0, 0}, {0, 0}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Strip.origin.x << "," << C.Strip.origin.y << " in " << C.Area.origin.x << ","
                                    << C.Area.origin.y);
    // Take the half-removed case: the area spans 10 to 1024 and the strip ends at 24, so the top
    // moves down by 14 and the height drops from 1014 to 1000. For the left panel, x moves to 48
    // and the width becomes 1280 - 48 = 1232, while a bottom strip shortens the height and leaves
    // the origin alone.
    const CGRect R = OVWorkAreaWithout(C.Area, C.Strip);
    ExpectRect(R, C.Expected.origin.x, C.Expected.origin.y, C.Expected.size.width, C.Expected.size.height);
    // Never twice.
    const CGRect Again = OVWorkAreaWithout(R, C.Strip);
    // A reduced area that starts at 24 no longer meets a strip ending at 24, so applying the same
    // strip again must change nothing.
    ExpectRect(Again, R.origin.x, R.origin.y, R.size.width, R.size.height);
  }
}

TEST(OVServicesTest, AFullScreenWindowLeavesTheLastWorkAreaReadWithoutOne) {
  const CGRect Whole{{0, 0}, {1280, 1024}}, Reduced{{0, 24}, {1280, 1000}}, Moved{{0, 40}, {1280, 984}};
  OVWorkAreaMemory Memory;
  // Nothing read before: GDK's answer is all there is.
  ExpectRect(Memory.answer(Whole, true), 0, 0, 1280, 1024);
  // Passing false means no full-screen window is present: the area is returned as given and also
  // remembered.
  ExpectRect(Memory.answer(Reduced, false), 0, 24, 1280, 1000);
  // With a full-screen window the area passed in is set aside and the remembered one comes back,
  // hence 24 and not 0. Asking again must not overwrite the memory with Whole.
  ExpectRect(Memory.answer(Whole, true), 0, 24, 1280, 1000);
  ExpectRect(Memory.answer(Whole, true), 0, 24, 1280, 1000);
  // A newer reading without a full-screen window replaces the remembered one, and the next
  // full-screen answer follows it.
  ExpectRect(Memory.answer(Moved, false), 0, 40, 1280, 984);
  ExpectRect(Memory.answer(Whole, true), 0, 40, 1280, 984);
}

TEST(OVServicesTest, AWindowBelongsToTheMonitorThatHoldsMostOfIt) {
  const std::vector<OVMonitorInfo> Monitors = ServicesTwoMonitors();
  struct TCase {
    CGRect Window;
    int Index;
  } Cases[] = {
      {{{2000, 300}, {100, 100}}, 0}, {{{10, 10}, {100, 100}}, 1},  {{{1900, 300}, {100, 100}}, 0},
      {{{1850, 300}, {100, 100}}, 1}, {{{-900, -900}, {10, 10}}, 0},
  };
  // The window from x = 1900 to 2000 has 20 columns on the monitor ending at 1920 and 80 on its
  // neighbour, so index 0 wins; starting at 1850 the split is 70 to 30 and index 1 wins. The
  // window at (-900, -900) touches neither monitor and falls back to index 0.
  for (const TCase& C : Cases) EXPECT_EQ(OVMonitorIndexOfRect(Monitors, C.Window), C.Index) << C.Window.origin.x;
  // With no monitors there is nothing to fall back to, and -1 says so; a caller must check for it
  // before indexing.
  EXPECT_EQ(OVMonitorIndexOfRect({}, Cases[0].Window), -1);
}

// --- screen ---------------------------------------------------------------------

TEST(OVServicesTest, WithoutAWindowServerTheFontIsGtksDefault) {
  struct TCase {
    int32_t Kind;
    int32_t Size;
  } Cases[] = {{0, 10}, {1, 8}, {2, 6}, {3, 10}, {4, 10}, {-7, 10}};
  // Kinds outside the known ones, here 4 and -7, get the same size 10 as kind 0 and are not
  // treated as errors.
  for (const TCase& C : Cases) {
    CFStringRef DisplayName = nullptr, FontName = nullptr;
    int32_t Size = 0;
    OVScreenGetFont(C.Kind, &DisplayName, &FontName, &Size);
    EXPECT_EQ(CFStringGetUTF8Text(DisplayName), "Sans") << C.Kind;
    EXPECT_EQ(CFStringGetUTF8Text(FontName), "Sans") << C.Kind;
    EXPECT_EQ(Size, C.Size) << C.Kind;
  }
  // A caller may want just some of the answers, so each out-parameter may be null.
  OVScreenGetFont(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(OVScreenGetMetric(1), 0);
}

// --- cursors --------------------------------------------------------------------

TEST(OVServicesTest, StandardCursorsByNumber) {
  struct TCase {
    int32_t Number;
    const char* Name;
  } Cases[] = {
      {-25, "grab"},        {-24, "no-drop"},   {-23, "copy"},      {-21, "pointer"},   {-18, "not-allowed"},
      {-15, "ns-resize"},   {-14, "ew-resize"}, {-13, "not-allowed"}, {-4, "text"},     {-3, "crosshair"},
      {-22, nullptr},       {-2, nullptr},      {0, nullptr},       {-1, nullptr},      {1, nullptr},
      {-26, nullptr},       {-5, nullptr},      {-12, nullptr},     {INT32_MIN, nullptr}, {INT32_MAX, nullptr},
  };
  // The numbers without a name include gaps inside the used range (-22, -12, -5) and both ends of
  // int32_t, where negating or indexing without a range check would go wrong.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Number);
    const char* Name = OVCursorNameOf(C.Number);
    if (C.Name == nullptr) {
      EXPECT_EQ(Name, nullptr);
      // Name lookup and creation must agree: a number without a name yields no handle either.
      EXPECT_EQ(OVCursorCreateStandard(C.Number), nullptr);
    } else {
      ASSERT_NE(Name, nullptr);
      EXPECT_STREQ(Name, C.Name);
      // A handle even without a window server; it holds no cursor then.
      OVHandle Cursor = OVCursorCreateStandard(C.Number);
      ASSERT_NE(Cursor, nullptr);
      EXPECT_EQ(OVCursorGetGdkCursor(Cursor), nullptr);
      // Activating a handle that holds no cursor, or no handle at all, has to return quietly.
      OVCursorActivate(Cursor);
      OVCursorActivate(nullptr);
      OVObjectDispose(Cursor);
    }
  }
}

// Red in the low byte becomes red below alpha; colour shrinks with alpha.
TEST(OVServicesTest, CursorPixelsBecomeCairosPremultipliedWords) {
  struct TCase {
    uint32_t Bitmap, Cairo;
  } Cases[] = {
      {0xFF0000FF, 0xFFFF0000}, {0xFF00FF00, 0xFF00FF00}, {0xFFFF0000, 0xFF0000FF}, {0x80FFFFFF, 0x80808080},
      {0x00FFFFFF, 0x00000000}, {0xFF123456, 0xFF563412}, {0x01FFFFFF, 0x01010101},
  };
  // For 0x80FFFFFF, alpha is 0x80 = 128 and each colour becomes 255 * 128 / 255 = 128, giving
  // 0x80808080. For 0xFF123456, alpha is full, so the values stay and just red (0x56) and blue
  // (0x12) trade places.
  for (const TCase& C : Cases) EXPECT_EQ(OVCursorCairoPixel(C.Bitmap), C.Cairo) << std::hex << C.Bitmap;
}

TEST(OVServicesTest, ACustomCursorNeedsPixels) {
  const uint32_t Pixels[4] = {0xFF0000FF, 0, 0, 0x80FFFFFF};
  EXPECT_EQ(OVCursorCreateCustom(nullptr, 2, 2, 0, 0), nullptr);
  EXPECT_EQ(OVCursorCreateCustom(Pixels, 0, 2, 0, 0), nullptr);
  EXPECT_EQ(OVCursorCreateCustom(Pixels, 2, -1, 0, 0), nullptr);
  // This asks for 10,000,000,000 pixels, more than a 32-bit product can hold. It must be refused
  // before any pixel is read, because the buffer holds four.
  EXPECT_EQ(OVCursorCreateCustom(Pixels, 100000, 100000, 0, 0), nullptr);
  // The hot spot is fractional, and its y of 7 lies below the two-row image; neither prevents the
  // handle from being made.
  OVHandle Cursor = OVCursorCreateCustom(Pixels, 2, 2, 1.5, 7);
  ASSERT_NE(Cursor, nullptr);
  OVObjectDispose(Cursor);
}

// --- timers ---------------------------------------------------------------------

struct TTicks {
  OVHandle Timer = nullptr;
  int Ticks = 0;
  // Ticks is raised before the comparison, so the default 0 never matches and such a timer keeps
  // running.
  int DisposeAt = 0;
  bool Disposed = false;
  static int64_t Handler(OVHandle Handle, void* Self, int64_t EventId, void*) {
    auto* T = static_cast<TTicks*>(Self);
    if (EventId == evDisposed) T->Disposed = true;
    if (EventId != evTimer) return 0;
    ++T->Ticks;
    // The timer is disposed of while its own event is still being delivered, so the timer code
    // must not touch the object after the handler returns unless it holds on to it.
    if (T->Ticks == T->DisposeAt) OVObjectDispose(Handle);
    return 0;
  }
};

TEST(OVServicesTest, ATimerTicksUntilItIsDisposedOfInItsOwnEvent) {
  TTicks T;
  T.DisposeAt = 3;
  T.Timer = OVTimerCreate(1);
  ASSERT_NE(T.Timer, nullptr);
  OVObjectSetEventHandler(T.Timer, &TTicks::Handler, &T);
  // Waiting for the disposed event instead of the third tick also proves that disposal from inside
  // the handler raises that event.
  EXPECT_TRUE(PumpUntil([&] { return T.Disposed; }));
  EXPECT_EQ(T.Ticks, 3);
  // The source is gone: nothing else is ever ready for it.
  DispatchReady();
  EXPECT_EQ(T.Ticks, 3);
}

TEST(OVServicesTest, ATimerOfNoIntervalIsNone) { EXPECT_EQ(OVTimerCreate(0), nullptr); }

// --- clipboard ------------------------------------------------------------------

TEST(OVServicesTest, ClipboardFormats) {
  EXPECT_STREQ(OVClipboardDataTarget(6), "image/tiff");
  EXPECT_STREQ(OVClipboardDataTarget(7), "image/png");
  for (int32_t Format : {0, 1, 2, 5, 8, -6}) EXPECT_EQ(OVClipboardDataTarget(Format), nullptr) << Format;
  // Without a window server nothing is held and nothing changes.
  const uint8_t Bytes[] = {'I', 'I', 42, 0};
  // OVClipboardSetText returns nothing, so an unchanged count is what shows that it had no effect.
  const int64_t Count = OVClipboardGetChangeCount();
  EXPECT_FALSE(OVClipboardSetData(6, Bytes, sizeof Bytes));
  EXPECT_FALSE(OVClipboardSetData(2, Bytes, sizeof Bytes));
  const OVClipboardItem Both[] = {{6, Bytes, sizeof Bytes}, {7, Bytes, sizeof Bytes}};
  // The list form must fail as well, even though both of its formats have a data target.
  EXPECT_FALSE(OVClipboardSetItems(Both, 2));
  OVClipboardSetText(Text("x").get());
  EXPECT_EQ(OVClipboardGetChangeCount(), Count);
  EXPECT_EQ(OVClipboardGetText(), nullptr);
  for (int32_t Format : {1, 6, 0}) EXPECT_FALSE(OVClipboardHasFormat(Format)) << Format;
}

// --- system ---------------------------------------------------------------------

TEST(OVServicesTest, WhatTheShellOpens) {
  TScratch S;
  // The name contains a space, a semicolon and a command substitution. It must come back byte for
  // byte, neither quoted nor expanded.
  const std::string File = S.File("a file; $(rm x).txt");
  S.File("-v");
  struct TCase {
    std::string Text;
    bool Accepted;
    std::string Argument;
  } Cases[] = {
      {"https://example.org/?a=1&b=2", true, "https://example.org/?a=1&b=2"},
      {"http://example.org", true, "http://example.org"},
      {"HTTPS://Example.org", true, "HTTPS://Example.org"},
      {File, true, File},
      // Other schemes are files, which these are not.
      {"ftp://example.org/x", false, ""},
      {"mailto:someone@example.org", false, ""},
      {"file:///etc/passwd", false, ""},
      {"", false, ""},
      {(S.Path / "missing").string(), false, ""},
      {"-missing", false, ""},
  };
  for (const TCase& C : Cases) {
    // The preset text reveals whether a refused call wrote to its output; on refusal the argument
    // has to stay as it was.
    std::string Argument = "untouched";
    EXPECT_EQ(OVShellOpenArgument(C.Text, Argument), C.Accepted) << C.Text;
    EXPECT_EQ(Argument, C.Accepted ? C.Argument : "untouched") << C.Text;
  }
  // A name that begins with "-" is no option.
  const std::filesystem::path Old = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is switched for one call and
  // restored before the expectations run.
  std::filesystem::current_path(S.Path);
  std::string Argument;
  const bool Accepted = OVShellOpenArgument("-v", Argument);
  std::filesystem::current_path(Old);
  EXPECT_TRUE(Accepted);
  // The "./" prefix still names the same file but keeps the receiving program from reading "-v" as
  // a switch.
  EXPECT_EQ(Argument, "./-v");
  EXPECT_FALSE(OVShellExecute(nullptr));
  EXPECT_FALSE(OVShellExecute(Text("mailto:someone@example.org").get()));
}

TEST(OVServicesTest, SoundsNeedAReadableFile) {
  // Every case here is a refusal, so the test starts no player and makes no sound.
  TScratch S;
  EXPECT_FALSE(OVPlaySound(nullptr));
  EXPECT_FALSE(OVPlaySound(Text("").get()));
  EXPECT_FALSE(OVPlaySound(Text((S.Path / "no.wav").string()).get()));
  EXPECT_FALSE(OVPlaySound(Text(S.Path.string()).get()));  // a folder
  const std::string Locked = S.File("locked.wav");
  ::chmod(Locked.c_str(), 0);
  // A privileged user reads it all the same.
  if (::access(Locked.c_str(), R_OK) != 0) {
    EXPECT_FALSE(OVPlaySound(Text(Locked).get()));
  }
}

TEST(OVServicesTest, NoPlayerOnThePathIsAFailure) {
  TScratch S;
  const std::string Sound = S.File("a.wav");
  const char* Old = std::getenv("PATH");
  // The value is copied because the pointer from getenv may stop being valid once setenv changes
  // the variable.
  const std::string Saved = Old != nullptr ? Old : "";
  ::setenv("PATH", (S.Path / "empty").c_str(), 1);
  // Both results are kept in variables so that PATH is restored before anything is asserted.
  const bool Played = OVPlaySound(Text(Sound).get());
  // "true" is normally found through PATH, so a false here means the failed lookup of the program
  // reached the caller.
  const bool Spawned = OVSpawnDetached({"true"});
  ::setenv("PATH", Saved.c_str(), 1);
  EXPECT_FALSE(Played);
  EXPECT_FALSE(Spawned);
  EXPECT_FALSE(OVSpawnDetached({}));
}

// What the failure handler heard, on the main thread.
struct TServicesOpenFailure {
  std::string Text;
  int32_t Failure;
  std::string Detail;
};
// The handler is a plain function without a context argument, so what it hears has to go into a
// global.
std::vector<TServicesOpenFailure> ServicesOpenFailures;
void ServicesRecordOpenFailure(const char* Text, int32_t Failure, const char* Detail) {
  // The texts are copied into strings here, so the record does not depend on how long the caller's
  // pointers last.
  ServicesOpenFailures.push_back({Text, Failure, Detail});
}

// A desktop of its own: the user's and the system's folders of desktop
// entries and associations are empty folders here, but for one stand-in
// program that opens https addresses and writes the one it was given into
// the file "asked". GLib reads those folders once per process, so the test
// runs in a process of its own (a death test's, started afresh), which
// answers through its exit status and its error output.
struct TServicesDesktop {
  // Declared first and therefore destroyed last: the environment is put back before the folder it
  // points to is removed.
  TScratch S;
  std::vector<std::pair<const char*, std::string>> Former;
  TServicesDesktop() {
    for (const char* Name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
      const char* Old = std::getenv(Name);
      // The one-character mark records that a variable was not set at all, which differs from
      // being set to an empty string; the destructor then unsets it.
      Former.emplace_back(Name, Old != nullptr ? Old : "\x01");
      std::filesystem::create_directories(S.Path / Name);
      ::setenv(Name, (S.Path / Name).c_str(), 1);
    }
    const std::filesystem::path Viewer = S.Path / "viewer";
    // The script writes to "asked.part" and then renames it. A rename within one folder happens in
    // one step, so once "asked" exists it is complete, and the waiting loop need only test for
    // existence.
    std::ofstream(Viewer) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << Asked().string() << ".part'\nmv '"
                          << Asked().string() << ".part' '" << Asked().string() << "'\n";
    ::chmod(Viewer.c_str(), 0755);
    const std::filesystem::path Applications = S.Path / "XDG_DATA_HOME" / "applications";
    std::filesystem::create_directories(Applications);
    std::ofstream(Applications / "kx-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << Viewer.string()
        << " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n";
    std::ofstream(S.Path / "XDG_CONFIG_HOME" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=kx-viewer.desktop\n";
  }
  ~TServicesDesktop() {
    for (const auto& [Name, Value] : Former)
      if (Value == "\x01")
        ::unsetenv(Name);
      else
        ::setenv(Name, Value.c_str(), 1);
  }
  std::filesystem::path Asked() const { return S.Path / "asked"; }
};

// The child's part: each text handed over comes to its program or to the
// failure handler, on the main thread.
[[noreturn]] void ServicesOpenThroughTheDesktop(const TServicesDesktop& Desktop) {
  // Problems are collected as text because the child reports through its exit status; an empty
  // string at the end means success.
  std::string Wrong;
  const auto Expect = [&Wrong](bool Holds, const std::string& What) {
    if (!Holds) Wrong += What + "\n";
  };
  const std::string Page = Desktop.S.File("page.html");
  OVSetShellOpenFailureHandler(&ServicesRecordOpenFailure);
  // The space, ampersand and quotes must survive the whole way through the desktop entry and the
  // script's command line.
  const std::string Address = "https://example.org/a b?c=1&d='2'";
  Expect(OVShellExecute(Text(Address).get()), "the https address was refused");
  // True means that the text was taken, not that something opened it: this one is accepted and its
  // failure follows later through the handler.
  Expect(OVShellExecute(Text("http://example.org/").get()), "the http address was refused");
  Expect(OVShellExecute(Text(Page).get()), "the page was refused");
  // A missing file is refused on the spot and must not also reach the handler, which is why
  // exactly two failures are expected below.
  Expect(!OVShellExecute(Text((Desktop.S.Path / "missing.html").string()).get()), "a missing file was taken");
  // Nothing but the stand-in opens https; nothing opens http or a page.
  // The stand-in's file wakes no loop: a timer looks for it.
  const guint Look = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // The program and the failures finish in no fixed order, so both are awaited together. Using >=
  // lets a surplus failure through to the exact count below, which names it.
  Expect(PumpUntil([&] { return ServicesOpenFailures.size() >= 2 && std::filesystem::exists(Desktop.Asked()); }),
         "the program or the failures never came");
  g_source_remove(Look);
  std::string Asked;
  // getline drops the newline that the script's printf added, so the comparison is with the bare
  // address.
  std::getline(std::ifstream(Desktop.Asked()), Asked);
  Expect(Asked == Address, "the stand-in was given \"" + Asked + "\"");
  Expect(ServicesOpenFailures.size() == 2, "failures heard: " + std::to_string(ServicesOpenFailures.size()));
  for (const TServicesOpenFailure& F : ServicesOpenFailures) {
    Expect(F.Failure == OVShellOpenNoApplication, F.Text + ": failure " + std::to_string(F.Failure));
    Expect(F.Text == Page || F.Text == "http://example.org/", "a failure of \"" + F.Text + "\"");
    Expect(!F.Detail.empty(), F.Text + ": no detail");
    if (F.Text == "http://example.org/") Expect(F.Detail.find("http") != std::string::npos, "detail " + F.Detail);
  }
  std::fputs(Wrong.c_str(), stderr);
  // _exit does not flush stdio buffers, so the messages are pushed out first.
  std::fflush(stderr);
  ::_exit(Wrong.empty() ? 0 : 1);
}

TEST(OVServicesTest, TheDesktopsProgramOpensATextAndWhatNoneOpensIsToldOnTheMainThread) {
  // In this style the child starts the test program anew and runs this test up to EXPECT_EXIT,
  // building its own Desktop on the way. The environment is thus in place before GLib reads it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TServicesDesktop Desktop;
  // The empty pattern matches whatever the child printed, so the exit status alone decides.
  EXPECT_EXIT(ServicesOpenThroughTheDesktop(Desktop), testing::ExitedWithCode(0), "");
}

TEST(OVServicesTest, SystemAnswers) {
  EXPECT_GE(OVGetAppKitVersion(), 1671);
  EXPECT_EQ(OVGetKeyboardModifierFlags(), 0u);
}

}  // namespace
