/*
 * Drives a desktop program from outside through the X server and checks what it shows. Requests go
 * to the window manager as client messages and input goes through XTest; neither reports what the
 * program made of it, so the waiting methods poll window properties, focus or screen pixels until
 * a deadline. Pixels travel as 0xRRGGBB values in an image type that can be cropped, searched and
 * stored as PNG. The screen, the clipboard owner and the screen watch each open their own display
 * connection, and a null FDisplay marks one that could not be set up.
 */
#include "tests/app/scenario/ScenarioDriver.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>


namespace fs = std::filesystem;

namespace {

// How often a wait looks again: short against what it waits for (a paint,
// a window manager's answer), long against the cost of a look.
constexpr std::chrono::milliseconds ScenarioPollStep{25};

Atom ScenarioAtom(Display* D, const char* Name) { return XInternAtom(D, Name, False); }

// A request about Window to the window manager, as pagers and title bars
// send it: a client message to the root window.
void ScenarioAskWindowManager(Display* D, Window Root, Window Target, const char* Message, long First,
                              long Second) {
  // The event is zeroed first, so the data items not set here reach the window manager as 0. What
  // First and Second mean depends on the message: activation takes the source and then the time,
  // closing takes the time and then the source.
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = Target;
  Event.xclient.message_type = ScenarioAtom(D, Message);
  Event.xclient.format = 32;
  Event.xclient.data.l[0] = First;
  Event.xclient.data.l[1] = Second;
  // The root window is only the address; the window concerned travels in the event itself. The two
  // substructure masks are what a window manager selects on the root, so the message reaches it
  // there.
  XSendEvent(D, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &Event);
}

// The items of a property of Window (format 32 as longs, format 8 as bytes).
std::vector<unsigned char> ScenarioProperty(Display* D, Window W, Atom Property, Atom& Type, int& Format,
                                            unsigned long& Count) {
  unsigned long After = 0;
  unsigned char* Data = nullptr;
  Type = 0;
  Format = 0;
  Count = 0;
  // The length is counted in 32-bit units, so one request reads up to 4 MiB. AnyPropertyType
  // accepts whatever type is stored and reports it through Type. A property that does not exist
  // leaves Data null and ends in the empty result.
  if (XGetWindowProperty(D, W, Property, 0, 1 << 20, False, AnyPropertyType, &Type, &Format, &Count, &After, &Data) !=
          Success ||
      Data == nullptr)
    return {};
  // Xlib hands out format 32 items as C longs, whatever the size of a long. Where a long has 8
  // bytes, four items fill 32 bytes, not 16, and counting 4 bytes an item would cut the list in
  // half.
  const size_t Unit = Format == 32 ? sizeof(long) : Format == 16 ? sizeof(short) : 1;
  std::vector<unsigned char> Bytes(Data, Data + Count * Unit);
  XFree(Data);
  return Bytes;
}

// Reads a list of numbers, atoms or window ids. A missing property and one of another format both
// give an empty list, so callers test the size before they index.
std::vector<unsigned long> ScenarioLongs(Display* D, Window W, const char* Name) {
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0;
  const std::vector<unsigned char> Bytes = ScenarioProperty(D, W, ScenarioAtom(D, Name), Type, Format, Count);
  if (Format != 32 || Count == 0) return {};
  std::vector<unsigned long> Values(Count);
  std::memcpy(Values.data(), Bytes.data(), Count * sizeof(long));
  return Values;
}

// The bytes are taken as they are stored, without conversion. A property that is missing or not
// made of 8-bit items reads as an empty string, which lets the window list fall back from one
// title property to another.
std::string ScenarioText(Display* D, Window W, const char* Name) {
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0;
  const std::vector<unsigned char> Bytes = ScenarioProperty(D, W, ScenarioAtom(D, Name), Type, Format, Count);
  return Format == 8 ? std::string(Bytes.begin(), Bytes.end()) : std::string();
}

// Errors of the X server (a window that went away between two requests)
// are expected while the program opens and closes windows.
int ScenarioIgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The pause shared by the polling loops and by the clipboard thread. It sets how finely they see
// time: a wait can notice its condition about one step late.
void ScenarioPoll() { std::this_thread::sleep_for(ScenarioPollStep); }

// --- images ----------------------------------------------------------------------

TScenarioImage TScenarioImage::Crop(int X, int Y, int Width, int Height) const {
  TScenarioImage Part;
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  // The part shrinks to what the image holds. Cropping 16 columns from X = 95 of an image 100 wide
  // gives 5 columns, and a corner beyond the edge gives 0 instead of a negative size.
  Part.W = std::max(0, std::min(Width, W - X));
  Part.H = std::max(0, std::min(Height, H - Y));
  Part.Pixels.reserve(size_t(Part.W) * size_t(Part.H));
  for (int Row = 0; Row < Part.H; ++Row)
    for (int Col = 0; Col < Part.W; ++Col) Part.Pixels.push_back(At(X + Col, Y + Row));
  return Part;
}

// Stops as soon as Limit different colours are found, so a busy picture costs little. A result
// equal to Limit therefore means "at least that many": with Limit 2, the answer 2 says only that
// the picture is not plain.
int TScenarioImage::ColorCount(int Limit) const {
  std::set<uint32_t> Colors;
  for (uint32_t P : Pixels) {
    Colors.insert(P);
    if (int(Colors.size()) >= Limit) break;
  }
  return int(Colors.size());
}

bool TScenarioImage::SavePng(const fs::path& File) const {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = png_uint_32(W);
  Image.height = png_uint_32(H);
  Image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> Bytes;
  Bytes.reserve(Pixels.size() * 3);
  // PNG_FORMAT_RGB wants the bytes in the order red, green, blue, whatever the byte order of the
  // machine. The pixel 0xFF8000 becomes FF, 80, 00.
  for (uint32_t P : Pixels) {
    Bytes.push_back(png_byte(P >> 16));
    Bytes.push_back(png_byte(P >> 8));
    Bytes.push_back(png_byte(P));
  }
  // A row stride of 0 tells libpng that the rows follow each other without padding, which is how
  // Bytes was filled.
  return png_image_write_to_file(&Image, File.c_str(), 0, Bytes.data(), 0, nullptr) != 0;
}

// A file that cannot be opened or decoded gives an empty image, not an error. The size is set only
// after the pixels were read, so a failure does not leave an image with a size but no pixels.
TScenarioImage TScenarioImage::LoadPng(const fs::path& File) {
  TScenarioImage Result;
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&Image, File.c_str()) == 0) return Result;
  // The format must be set between the two read calls: the first fills in the format of the file,
  // and both PNG_IMAGE_SIZE and the final read go by the one set here. With it each pixel takes 3
  // bytes, also for grey or palette files.
  Image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> Bytes(PNG_IMAGE_SIZE(Image));
  if (png_image_finish_read(&Image, nullptr, Bytes.data(), 0, nullptr) == 0) return Result;
  Result.W = int(Image.width);
  Result.H = int(Image.height);
  Result.Pixels.resize(size_t(Result.W) * size_t(Result.H));
  for (size_t I = 0; I < Result.Pixels.size(); ++I)
    Result.Pixels[I] = (uint32_t(Bytes[3 * I]) << 16) | (uint32_t(Bytes[3 * I + 1]) << 8) | Bytes[3 * I + 2];
  return Result;
}

namespace {

// The tolerance holds for each colour channel by itself, not for their sum. 0x101010 and 0x141414
// differ by 4 in all three channels and are near with tolerance 4, but not with 3. Bits above the
// low 24 are ignored.
bool ScenarioPixelNear(uint32_t A, uint32_t B, int Tolerance) {
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

}  // namespace

bool ScenarioImagesNear(const TScenarioImage& A, const TScenarioImage& B, int Tolerance) {
  // Comparing the sizes first also keeps the index below within B, since both images hold W * H
  // pixels. Two empty images count as near.
  if (A.W != B.W || A.H != B.H) return false;
  for (size_t I = 0; I < A.Pixels.size(); ++I)
    if (!ScenarioPixelNear(A.Pixels[I], B.Pixels[I], Tolerance)) return false;
  return true;
}

// Tries the places row by row from the top left and returns the first match, so of several matches
// the uppermost wins, and in one row the leftmost. The position is that of Part's top-left corner
// within Whole.
std::optional<std::pair<int, int>> ScenarioFindImage(const TScenarioImage& Whole, const TScenarioImage& Part,
                                                     int Tolerance) {
  // An empty part would match at the first place without comparing a pixel, so it counts as not
  // found.
  if (Part.Empty() || Part.W > Whole.W || Part.H > Whole.H) return std::nullopt;
  for (int Y = 0; Y + Part.H <= Whole.H; ++Y)
    for (int X = 0; X + Part.W <= Whole.W; ++X) {
      // Most places fail at the first pixels of the first row.
      bool Match = true;
      for (int Row = 0; Row < Part.H && Match; ++Row)
        for (int Col = 0; Col < Part.W; ++Col)
          if (!ScenarioPixelNear(Whole.At(X + Col, Y + Row), Part.At(Col, Row), Tolerance)) {
            // The break leaves only the loop over the columns; Match in the condition of the row
            // loop ends the rest.
            Match = false;
            break;
          }
      if (Match) return std::make_pair(X, Y);
    }
  return std::nullopt;
}

// Builds the text for a failed search. It looks for the top-left 16 by 16 pixels alone, and where
// they show it compares the whole part from there, so the text can tell a picture that is absent
// from one that is cut off or slightly off in colour.
std::string ScenarioDescribeMismatch(const TScenarioImage& Whole, const TScenarioImage& Part, int Tolerance) {
  const TScenarioImage Corner = Part.Crop(0, 0, 16, 16);
  const std::optional<std::pair<int, int>> At = ScenarioFindImage(Whole, Corner, Tolerance);
  if (!At) return "not even its top-left corner shows";
  int64_t Differ = 0, Overlap = 0;
  int Largest = 0;
  // The comparison stops at the edges of Whole, since the corner may fit where the whole part does
  // not. A part 50 wide whose corner shows at X = 80 of 100 is compared over 20 columns, and the
  // overlap in the message reveals the cut.
  for (int Y = 0; Y < Part.H && At->second + Y < Whole.H; ++Y)
    for (int X = 0; X < Part.W && At->first + X < Whole.W; ++X) {
      ++Overlap;
      const uint32_t A = Whole.At(At->first + X, At->second + Y), B = Part.At(X, Y);
      int Most = 0;
      for (int Shift : {0, 8, 16}) Most = std::max(Most, std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)));
      if (Most > Tolerance) ++Differ;
      // Taken over all compared pixels, also those within the tolerance, so the message shows how
      // far the tolerance would have to rise for the overlap to match.
      Largest = std::max(Largest, Most);
    }
  return "its top-left corner shows at (" + std::to_string(At->first) + ", " + std::to_string(At->second) + "), " +
         std::to_string(Overlap) + " of its pixels on the screen, " + std::to_string(Differ) +
         " of them off by more than " + std::to_string(Tolerance) + " (at most " + std::to_string(Largest) + ")";
}

// --- the screen ------------------------------------------------------------------

TScenarioScreen::TScenarioScreen() {
  FDisplay = XOpenDisplay(nullptr);
  if (FDisplay == nullptr) return;
  // Xlib's default handler ends the process on an error. The handler belongs to the whole process,
  // not to this connection, so it also covers the connections of the clipboard owner and the
  // watch.
  XSetErrorHandler(ScenarioIgnoreXError);
  FRoot = DefaultRootWindow(FDisplay);
  // Never mapped, so it does not show on the screen. It exists to receive the clipboard's content
  // as a property.
  FOwnWindow = XCreateSimpleWindow(FDisplay, FRoot, 0, 0, 1, 1, 0, 0, 0);
}

TScenarioScreen::~TScenarioScreen() {
  if (FDisplay == nullptr) return;
  XDestroyWindow(FDisplay, FOwnWindow);
  XCloseDisplay(FDisplay);
}

int TScenarioScreen::Width() const { return DisplayWidth(FDisplay, DefaultScreen(FDisplay)); }
int TScenarioScreen::Height() const { return DisplayHeight(FDisplay, DefaultScreen(FDisplay)); }

// Returns once the server has handled the requests sent so far. That says nothing about the window
// manager or the program, which react later in their own time; hence the polling after it. False
// keeps the events already queued, among them an answer about the clipboard.
void TScenarioScreen::Sync() const { XSync(FDisplay, False); }

// The property holds x, y, width and height for each desktop in turn; the first four belong to the
// first desktop. Without a window manager that sets it, the result is an empty rectangle.
TScenarioRect TScenarioScreen::WorkArea() const {
  const std::vector<unsigned long> Area = ScenarioLongs(FDisplay, FRoot, "_NET_WORKAREA");
  if (Area.size() < 4) return {};
  return {int(Area[0]), int(Area[1]), int(Area[2]), int(Area[3])};
}

// Lists the windows the window manager handles and that are viewable, so minimized ones are left
// out. Pid 0 takes the windows of all processes; a window that does not state its process has Pid
// 0 and drops out when a certain process is asked for.
std::vector<TScenarioWindow> TScenarioScreen::Windows(pid_t Pid) const {
  std::vector<TScenarioWindow> Result;
  for (unsigned long Id : ScenarioLongs(FDisplay, FRoot, "_NET_CLIENT_LIST")) {
    XWindowAttributes Attributes{};
    // A window may go away after the list was read. The request then fails, and the window is
    // skipped.
    if (XGetWindowAttributes(FDisplay, Id, &Attributes) == 0 || Attributes.map_state != IsViewable) continue;
    TScenarioWindow W;
    W.Id = Id;
    const std::vector<unsigned long> Pids = ScenarioLongs(FDisplay, Id, "_NET_WM_PID");
    W.Pid = Pids.empty() ? 0 : pid_t(Pids[0]);
    if (Pid != 0 && W.Pid != Pid) continue;
    W.Title = ScenarioText(FDisplay, Id, "_NET_WM_NAME");
    if (W.Title.empty()) W.Title = ScenarioText(FDisplay, Id, "WM_NAME");
    Window Child = 0;
    // A window manager usually puts a window inside a frame of its own, and the position in
    // Attributes is then relative to that frame. Translating the window's own corner to the root
    // gives its place on the screen, without title bar and border.
    XTranslateCoordinates(FDisplay, Id, FRoot, 0, 0, &W.Frame.X, &W.Frame.Y, &Child);
    W.Frame.W = Attributes.width;
    W.Frame.H = Attributes.height;
    Result.push_back(W);
  }
  return Result;
}

// Waits until a matching window shows and has come to rest. The expression must match the whole
// title, not a part of it; if several windows match, the last in the list is taken.
std::optional<TScenarioWindow> TScenarioScreen::WaitForWindow(pid_t Pid, const std::regex& Title,
                                                              std::chrono::milliseconds Timeout) const {
  const auto End = TScenarioClock::now() + Timeout;
  std::optional<TScenarioWindow> Last;
  int SameFor = 0;
  while (TScenarioClock::now() < End) {
    std::optional<TScenarioWindow> Found;
    for (const TScenarioWindow& W : Windows(Pid))
      if (std::regex_match(W.Title, Title)) Found = W;
    // The first sight of a window only fills Last. Four equal looks after it are needed, so a
    // window is returned at the fifth look, roughly 100 ms after the first. Another id, a new
    // place or size, or a look without the window starts the count again.
    if (Found && Last && Found->Id == Last->Id && Found->Frame.X == Last->Frame.X && Found->Frame.Y == Last->Frame.Y &&
        Found->Frame.W == Last->Frame.W && Found->Frame.H == Last->Frame.H) {
      // The window manager places a new window in a few steps.
      if (++SameFor >= 4) return Found;
    } else {
      SameFor = 0;
    }
    Last = Found;
    ScenarioPoll();
  }
  return std::nullopt;
}

// A window counts as gone once it is no longer viewable or its title no longer matches, so hiding
// or renaming it is enough.
bool TScenarioScreen::WaitForNoWindow(pid_t Pid, const std::regex& Title, std::chrono::milliseconds Timeout) const {
  const auto End = TScenarioClock::now() + Timeout;
  while (TScenarioClock::now() < End) {
    bool Any = false;
    for (const TScenarioWindow& W : Windows(Pid)) Any = Any || std::regex_match(W.Title, Title);
    if (!Any) return true;
    ScenarioPoll();
  }
  return false;
}

unsigned long TScenarioScreen::ActiveWindow() const {
  const std::vector<unsigned long> Active = ScenarioLongs(FDisplay, FRoot, "_NET_ACTIVE_WINDOW");
  return Active.empty() ? 0 : Active[0];
}

namespace {

// Whether the keyboard's focus lies in Target (the window or one inside it):
// a click on a tool window that the window manager does not list as active
// takes the focus all the same.
bool ScenarioFocusIn(Display* D, Window Target) {
  // The focus usually lies in a window nested inside the one asked for, so the search climbs from
  // the focus window through its parents. It ends without success at a child of the root, or at
  // once when there is no focus or the focus follows the pointer.
  Window Focus = 0;
  int Revert = 0;
  XGetInputFocus(D, &Focus, &Revert);
  while (Focus != 0 && Focus != PointerRoot) {
    if (Focus == Target) return true;
    Window Root = 0, Parent = 0;
    Window* Children = nullptr;
    unsigned Count = 0;
    if (XQueryTree(D, Focus, &Root, &Parent, &Children, &Count) == 0) return false;
    // Only the parent is of interest, but Xlib allocates the list of children all the same, and
    // the caller must free it.
    if (Children != nullptr) XFree(Children);
    if (Parent == Root) return false;
    Focus = Parent;
  }
  return false;
}

}  // namespace

bool TScenarioScreen::Activate(const TScenarioWindow& Window) const {
  // From a pager (2): the window manager obeys at once.
  ScenarioAskWindowManager(FDisplay, FRoot, Window.Id, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
  Sync();
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (TScenarioClock::now() < End) {
    // The window manager's property and the server's focus change at different moments. Keys sent
    // after only the first of them could still reach the window that had the focus before.
    if (ActiveWindow() == Window.Id && ScenarioFocusIn(FDisplay, Window.Id)) return true;
    ScenarioPoll();
  }
  return false;
}

// Asks for nothing and only watches the focus, for windows that take it by themselves or after a
// click. It does not look at the active window, which a window manager may not report for such
// windows.
bool TScenarioScreen::WaitForFocus(const TScenarioWindow& Window) const {
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (TScenarioClock::now() < End) {
    if (ScenarioFocusIn(FDisplay, Window.Id)) return true;
    ScenarioPoll();
  }
  return false;
}

bool TScenarioScreen::Move(const TScenarioWindow& Window, int X, int Y) const {
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = Window.Id;
  Event.xclient.message_type = ScenarioAtom(FDisplay, "_NET_MOVERESIZE_WINDOW");
  Event.xclient.format = 32;
  // Static gravity (the client area's own corner), x and y given, from a
  // pager (2).
  Event.xclient.data.l[0] = StaticGravity | (1L << 8) | (1L << 9) | (2L << 12);
  Event.xclient.data.l[1] = X;
  Event.xclient.data.l[2] = Y;
  XSendEvent(FDisplay, FRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &Event);
  Sync();
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (TScenarioClock::now() < End) {
    for (const TScenarioWindow& W : Windows())
      if (W.Id == Window.Id && W.Frame.X == X && W.Frame.Y == Y) return true;
    ScenarioPoll();
  }
  return false;
}

namespace {

// Adds (1) or removes (0) both maximized states of Window, from a pager (2).
void ScenarioSetMaximized(Display* Dpy, Window Root, Window Id, long Add) {
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = Id;
  Event.xclient.message_type = ScenarioAtom(Dpy, "_NET_WM_STATE");
  Event.xclient.format = 32;
  Event.xclient.data.l[0] = Add;
  Event.xclient.data.l[1] = static_cast<long>(ScenarioAtom(Dpy, "_NET_WM_STATE_MAXIMIZED_VERT"));
  Event.xclient.data.l[2] = static_cast<long>(ScenarioAtom(Dpy, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  // The source comes fourth here, after the action and the two states. Both states go in one
  // message, so the window is not maximized in one direction first.
  Event.xclient.data.l[3] = 2;
  XSendEvent(Dpy, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &Event);
}

}  // namespace

// Judges success by the width alone. With a work area 1920 wide, a window counts as maximized from
// a width of 1920 on and as restored below it. A window that already has the wanted width state
// succeeds at the first look.
bool TScenarioScreen::SetMaximized(const TScenarioWindow& Window, bool Maximized) const {
  ScenarioSetMaximized(FDisplay, FRoot, Window.Id, Maximized ? 1 : 0);
  Sync();
  const TScenarioRect Area = WorkArea();
  // Without a published work area the width of the whole screen is the measure.
  const int Wanted = Area.W > 0 ? Area.W : Width();
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (TScenarioClock::now() < End) {
    for (const TScenarioWindow& W : Windows())
      if (W.Id == Window.Id && (W.Frame.W >= Wanted) == Maximized) return true;
    ScenarioPoll();
  }
  return false;
}

bool TScenarioScreen::Restore(const TScenarioWindow& Window) const {
  return SetMaximized(Window, false);
}

bool TScenarioScreen::Maximize(const TScenarioWindow& Window) const {
  return SetMaximized(Window, true);
}

// Only asks, and returns before the window is gone: the program may still put up a question or
// refuse. WaitForNoWindow tells when it has closed.
void TScenarioScreen::Close(const TScenarioWindow& Window) const {
  ScenarioAskWindowManager(FDisplay, FRoot, Window.Id, "_NET_CLOSE_WINDOW", CurrentTime, 2);
  Sync();
}

namespace {

// Knows exactly the names "ctrl", "shift" and "alt", in lower case, and takes the left key of each
// pair. Any other name gives 0.
unsigned ScenarioModifierKey(Display* D, const std::string& Name) {
  const char* Sym = Name == "ctrl" ? "Control_L" : Name == "shift" ? "Shift_L" : Name == "alt" ? "Alt_L" : nullptr;
  return Sym != nullptr ? XKeysymToKeycode(D, XStringToKeysym(Sym)) : 0;
}

// A key code the keyboard leaves without symbols, given Sym (as a user's
// keyboard layout with the character on a key would have it); 0 when every
// code has symbols. The mapping stays: a key event is translated when the
// program reads it, which may come after a restored mapping.
KeyCode ScenarioSpareKey(Display* D, KeySym Sym) {
  int Min = 0, Max = 0, PerCode = 0;
  XDisplayKeycodes(D, &Min, &Max);
  KeySym* Map = XGetKeyboardMapping(D, KeyCode(Min), Max - Min + 1, &PerCode);
  if (Map == nullptr) return 0;
  KeyCode Spare = 0;
  // The table holds PerCode symbols for each code, starting with the code Min. With Min 8 and 7
  // symbols a code, those of code 10 start at index 14. The search runs from the highest code down
  // and stops at the first code whose entries are all empty.
  for (int Code = Max; Code >= Min && Spare == 0; --Code) {
    bool Empty = true;
    for (int I = 0; I < PerCode; ++I) Empty = Empty && Map[(Code - Min) * PerCode + I] == NoSymbol;
    if (Empty) Spare = KeyCode(Code);
  }
  XFree(Map);
  if (Spare == 0) return 0;
  // The symbol goes on both levels, so the key gives it with or without shift.
  KeySym Both[2] = {Sym, Sym};
  XChangeKeyboardMapping(D, Spare, 2, Both, 1);
  XSync(D, False);
  return Spare;
}

// The key that types Sym on the keyboard's first or second level, the
// lowest such key first: a symbol may also sit on an extra key of its own
// (keypad "(" on keycode 187 of the default map), which programs that map
// keys by their position do not take as that character.
KeyCode ScenarioKeyOf(Display* D, KeySym Sym) {
  int Min = 0, Max = 0;
  XDisplayKeycodes(D, &Min, &Max);
  for (int Code = Min; Code <= Max; ++Code)
    for (unsigned Level : {0u, 1u})
      if (XkbKeycodeToKeysym(D, KeyCode(Code), 0, Level) == Sym) return KeyCode(Code);
  return XKeysymToKeycode(D, Sym);
}

// Types one symbol with the modifiers held around it, and waits until the server has taken all the
// events. A symbol no key has is put on a spare key first; if no code is free either, nothing is
// typed.
void ScenarioStroke(Display* D, KeySym Sym, std::vector<unsigned> Modifiers) {
  KeyCode Code = ScenarioKeyOf(D, Sym);
  if (Code == 0) Code = ScenarioSpareKey(D, Sym);
  if (Code == 0) return;
  // The keyboard's second level needs the shift key.
  if (XkbKeycodeToKeysym(D, Code, 0, 0) != Sym && XkbKeycodeToKeysym(D, Code, 0, 1) == Sym)
    Modifiers.push_back(XKeysymToKeycode(D, XK_Shift_L));
  for (unsigned M : Modifiers) XTestFakeKeyEvent(D, M, True, 0);
  XTestFakeKeyEvent(D, Code, True, 0);
  XTestFakeKeyEvent(D, Code, False, 0);
  // Released in the reverse order of pressing, as nested keys are. A modifier left down would
  // change the strokes and clicks that follow.
  for (auto M = Modifiers.rbegin(); M != Modifiers.rend(); ++M) XTestFakeKeyEvent(D, *M, False, 0);
  XSync(D, False);
}

}  // namespace

void TScenarioScreen::Key(const std::string& KeySymName, const std::vector<std::string>& Modifiers) const {
  std::vector<unsigned> Codes;
  for (const std::string& M : Modifiers) Codes.push_back(ScenarioModifierKey(FDisplay, M));
  ScenarioStroke(FDisplay, XStringToKeysym(KeySymName.c_str()), Codes);
}

void TScenarioScreen::Type(const std::string& Text) const {
  // Text is UTF-8. Latin-1 characters are their own key symbols, the others
  // are 0x01000000 + their code point; a character no key types gets a
  // spare key code.
  for (size_t I = 0; I < Text.size();) {
    const auto Lead = static_cast<unsigned char>(Text[I]);
    // The lead byte tells how many bytes follow: below 0x80 none, below 0xE0 one, below 0xF0 two,
    // otherwise three. For the euro sign, E2 82 AC, two follow; E2 leaves 2, 82 makes it 0x82, and
    // AC makes it 0x20AC, which is typed as the symbol 0x010020AC.
    const int Extra = Lead < 0x80 ? 0 : Lead < 0xE0 ? 1 : Lead < 0xF0 ? 2 : 3;
    unsigned long C = Extra == 0 ? Lead : Lead & (0x3F >> Extra);
    // The check against the size keeps a character cut off at the end of the text from reading
    // past it.
    for (int K = 1; K <= Extra && I + size_t(K) < Text.size(); ++K)
      C = (C << 6) | (static_cast<unsigned char>(Text[I + size_t(K)]) & 0x3F);
    I += size_t(Extra) + 1;
    ScenarioStroke(FDisplay, C == '\n' ? XK_Return : C < 0x100 ? KeySym(C) : KeySym(0x01000000 | C), {});
  }
}

// X and Y are places on the screen, not in a window. The pointer moves first, because a button
// event happens wherever the pointer is.
void TScenarioScreen::Click(int X, int Y, int Button) const {
  XTestFakeMotionEvent(FDisplay, -1, X, Y, 0);
  XTestFakeButtonEvent(FDisplay, unsigned(Button), True, 0);
  XTestFakeButtonEvent(FDisplay, unsigned(Button), False, 0);
  Sync();
}

// Returns a time between the two clicks: after the server has handled the first and before the
// second is sent. A reaction to the double click measured from it thus includes the whole handling
// of the second click.
TScenarioClock::time_point TScenarioScreen::DoubleClick(int X, int Y, const std::vector<std::string>& Modifiers) const {
  std::vector<unsigned> Codes;
  for (const std::string& M : Modifiers) Codes.push_back(ScenarioModifierKey(FDisplay, M));
  XTestFakeMotionEvent(FDisplay, -1, X, Y, 0);
  for (unsigned M : Codes) XTestFakeKeyEvent(FDisplay, M, True, 0);
  XTestFakeButtonEvent(FDisplay, 1, True, 0);
  XTestFakeButtonEvent(FDisplay, 1, False, 0);
  Sync();
  const TScenarioClock::time_point Sent = TScenarioClock::now();
  XTestFakeButtonEvent(FDisplay, 1, True, 0);
  XTestFakeButtonEvent(FDisplay, 1, False, 0);
  for (auto M = Codes.rbegin(); M != Codes.rend(); ++M) XTestFakeKeyEvent(FDisplay, *M, False, 0);
  Sync();
  return Sent;
}

// Menus, tooltips and similar windows bypass the window manager and so are missing from its client
// list. They are found as viewable direct children of the root that have override-redirect set.
std::vector<unsigned long> TScenarioScreen::Popups() const {
  std::vector<unsigned long> Result;
  Window Root = 0, Parent = 0;
  Window* Children = nullptr;
  unsigned Count = 0;
  if (XQueryTree(FDisplay, FRoot, &Root, &Parent, &Children, &Count) == 0) return Result;
  for (unsigned I = 0; I < Count; ++I) {
    XWindowAttributes Attributes{};
    if (XGetWindowAttributes(FDisplay, Children[I], &Attributes) != 0 && Attributes.override_redirect &&
        Attributes.map_state == IsViewable)
      Result.push_back(Children[I]);
  }
  if (Children != nullptr) XFree(Children);
  return Result;
}

TScenarioRect TScenarioScreen::PopupFrame(unsigned long Id) const {
  // A pop-up is a child of the root: its place is on the screen.
  XWindowAttributes Attributes{};
  if (XGetWindowAttributes(FDisplay, Id, &Attributes) == 0) return {};
  return {Attributes.x, Attributes.y, Attributes.width, Attributes.height};
}

// Before is the result of Popups() taken ahead of the action that should open one. Comparing ids
// keeps a pop-up that was already open from counting as new.
bool TScenarioScreen::WaitForNewPopup(const std::vector<unsigned long>& Before,
                                      std::chrono::milliseconds Timeout) const {
  const auto End = TScenarioClock::now() + Timeout;
  while (TScenarioClock::now() < End) {
    for (unsigned long Id : Popups())
      if (std::find(Before.begin(), Before.end(), Id) == Before.end()) return true;
    ScenarioPoll();
  }
  return false;
}

void TScenarioScreen::MoveTo(int X, int Y) const {
  XTestFakeMotionEvent(FDisplay, -1, X, Y, 0);
  Sync();
}

void TScenarioScreen::Drag(int FromX, int FromY, int ToX, int ToY, const std::vector<std::string>& Modifiers) const {
  std::vector<unsigned> Codes;
  for (const std::string& M : Modifiers) Codes.push_back(ScenarioModifierKey(FDisplay, M));
  XTestFakeMotionEvent(FDisplay, -1, FromX, FromY, 0);
  for (unsigned M : Codes) XTestFakeKeyEvent(FDisplay, M, True, 0);
  XTestFakeButtonEvent(FDisplay, 1, True, 0);
  Sync();
  constexpr int Steps = 8;
  for (int I = 1; I <= Steps; ++I) {
    // A hand's moves come spread over the program's frames; the toolkit
    // folds motions that arrive together into the last one.
    ScenarioPoll();
    // Multiplying before dividing keeps the steps even and makes the last one end exactly at the
    // target. From 100 to 120 the pointer goes through 102, 105, 107, 110, 112, 115, 117 and 120.
    XTestFakeMotionEvent(FDisplay, -1, FromX + (ToX - FromX) * I / Steps, FromY + (ToY - FromY) * I / Steps, 0);
    Sync();
  }
  // One more pause, so that the last motion is not handled together with the release. The
  // modifiers go up after the button, so the program still sees them held at the drop.
  ScenarioPoll();
  XTestFakeButtonEvent(FDisplay, 1, False, 0);
  for (auto M = Codes.rbegin(); M != Codes.rend(); ++M) XTestFakeKeyEvent(FDisplay, *M, False, 0);
  Sync();
}

// Copies what the screen shows, including other windows that cover the rectangle. A rectangle
// without width or height means the whole screen; one that lies wholly outside gives an empty
// image.
TScenarioImage TScenarioScreen::Shot(TScenarioRect Rect) const {
  if (Rect.W <= 0 || Rect.H <= 0) Rect = {0, 0, Width(), Height()};
  // Clipped to the screen: XGetImage fails on parts outside it.
  const int X0 = std::max(Rect.X, 0), Y0 = std::max(Rect.Y, 0);
  // The right edge is computed from the unclipped X, so cutting off the left also shortens the
  // width. X = -10 with width 50 gives the columns 0 to 39.
  const int X1 = std::min(Rect.X + Rect.W, Width()), Y1 = std::min(Rect.Y + Rect.H, Height());
  TScenarioImage Result;
  if (X1 <= X0 || Y1 <= Y0) return Result;
  XImage* Image = XGetImage(FDisplay, FRoot, X0, Y0, unsigned(X1 - X0), unsigned(Y1 - Y0), AllPlanes, ZPixmap);
  if (Image == nullptr) return Result;
  Result.W = X1 - X0;
  Result.H = Y1 - Y0;
  Result.Pixels.resize(size_t(Result.W) * size_t(Result.H));
  for (int Y = 0; Y < Result.H; ++Y)
    for (int X = 0; X < Result.W; ++X) Result.Pixels[size_t(Y) * size_t(Result.W) + size_t(X)] =
        uint32_t(XGetPixel(Image, X, Y)) & 0xFFFFFF;
  XDestroyImage(Image);
  return Result;
}

// Returns the picture once it has stayed the same for Quiet. An empty image means that it was
// still changing, or had not been quiet for long enough, when the time ran out. A blinking cursor
// in the rectangle restarts the quiet time with each blink.
TScenarioImage TScenarioScreen::WaitUntilSettled(TScenarioRect Rect, std::chrono::milliseconds Quiet,
                                                 std::chrono::milliseconds Timeout) const {
  const auto End = TScenarioClock::now() + Timeout;
  TScenarioImage Last = Shot(Rect);
  auto Since = TScenarioClock::now();
  while (TScenarioClock::now() < End) {
    ScenarioPoll();
    TScenarioImage Now = Shot(Rect);
    if (Now.Pixels != Last.Pixels) {
      Last = std::move(Now);
      Since = TScenarioClock::now();
    } else if (TScenarioClock::now() - Since >= Quiet) {
      return Last;
    }
  }
  return {};
}

bool TScenarioScreen::WaitForPixels(TScenarioRect Rect, const std::function<bool(const TScenarioImage&)>& Accept,
                                    std::chrono::milliseconds Timeout) const {
  const auto End = TScenarioClock::now() + Timeout;
  // Looks before it tests the time, so Accept is called at least once, even with a timeout of
  // zero.
  do {
    if (Accept(Shot(Rect))) return true;
    ScenarioPoll();
  } while (TScenarioClock::now() < End);
  return false;
}

// Asks the owner of the clipboard to convert its content to UTF-8 and to store it on the own
// window. No value means that there is no owner, that it refused, or that it did not answer in
// time; an empty string is an answer.
std::optional<std::string> TScenarioScreen::ClipboardText() const {
  const Atom Clipboard = ScenarioAtom(FDisplay, "CLIPBOARD"), Utf8 = ScenarioAtom(FDisplay, "UTF8_STRING");
  const Atom Target = ScenarioAtom(FDisplay, "KX_SCENARIO_CLIPBOARD");
  // Content left from an earlier call must not pass for the new answer.
  XDeleteProperty(FDisplay, FOwnWindow, Target);
  XConvertSelection(FDisplay, Clipboard, Utf8, Target, FOwnWindow, CurrentTime);
  Sync();
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  XEvent Event{};
  while (TScenarioClock::now() < End) {
    if (XCheckTypedWindowEvent(FDisplay, FOwnWindow, SelectionNotify, &Event)) {
      // A notice without a property is the refusal; the server itself sends one when nobody owns
      // the clipboard.
      if (Event.xselection.property == 0) return std::nullopt;
      return ScenarioText(FDisplay, FOwnWindow, "KX_SCENARIO_CLIPBOARD");
    }
    ScenarioPoll();
  }
  return std::nullopt;
}

// --- another program's copy --------------------------------------------------------

TScenarioClipboardOwner::TScenarioClipboardOwner(std::string Text) : FText(std::move(Text)) {
  FDisplay = XOpenDisplay(nullptr);
  if (FDisplay == nullptr) return;
  FWindow = XCreateSimpleWindow(FDisplay, DefaultRootWindow(FDisplay), 0, 0, 1, 1, 0, 0, 0);
  // The time of a property change is the time of the claim (ICCCM: never
  // CurrentTime).
  XSelectInput(FDisplay, FWindow, PropertyChangeMask);
  const Atom Stamp = ScenarioAtom(FDisplay, "KX_SCENARIO_STAMP");
  // Appending or replacing with no data still counts as a change and brings the event whose time
  // is needed. The input mask must be selected before it, or the wait below would never end.
  XChangeProperty(FDisplay, FWindow, Stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent Event{};
  XWindowEvent(FDisplay, FWindow, PropertyChangeMask, &Event);
  const Atom Clipboard = ScenarioAtom(FDisplay, "CLIPBOARD");
  XSetSelectionOwner(FDisplay, Clipboard, FWindow, Event.xproperty.time);
  // The server silently ignores a claim it finds out of date, so the only proof is to ask who the
  // owner is. After a failure FDisplay is null, no thread is started, and the destructor has
  // nothing to do.
  if (XGetSelectionOwner(FDisplay, Clipboard) != FWindow) {
    XDestroyWindow(FDisplay, FWindow);
    XCloseDisplay(FDisplay);
    FDisplay = nullptr;
    return;
  }
  XSync(FDisplay, False);
  // From here on only the thread uses the connection.
  FThread = std::thread([this] { Serve(); });
}

TScenarioClipboardOwner::~TScenarioClipboardOwner() {
  if (FDisplay == nullptr) return;
  // The thread sees the flag at its next round. It must have ended before the window and the
  // connection go, because it uses both.
  FStop = true;
  FThread.join();
  XDestroyWindow(FDisplay, FWindow);
  XCloseDisplay(FDisplay);
}

// Answers requests for the clipboard until the destructor sets FStop. Once another program has
// taken the clipboard, Owner stays false and requests that still arrive are refused.
void TScenarioClipboardOwner::Serve() {
  const Atom Targets = ScenarioAtom(FDisplay, "TARGETS"), Utf8 = ScenarioAtom(FDisplay, "UTF8_STRING");
  const Atom Plain = ScenarioAtom(FDisplay, "text/plain;charset=utf-8"), Text = ScenarioAtom(FDisplay, "TEXT");
  const Atom Offered[] = {Targets, Utf8, Plain, Text, XA_STRING};
  bool Owner = true;
  while (!FStop) {
    // XNextEvent blocks when nothing is queued, and the thread would then not notice FStop. So it
    // is called only when an event is waiting.
    if (XPending(FDisplay) == 0) {
      ScenarioPoll();
      continue;
    }
    XEvent Event{};
    XNextEvent(FDisplay, &Event);
    if (Event.type == SelectionClear) Owner = false;
    if (Event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& Request = Event.xselectionrequest;
    XEvent Reply{};
    Reply.xselection.type = SelectionNotify;
    Reply.xselection.requestor = Request.requestor;
    Reply.xselection.selection = Request.selection;
    Reply.xselection.target = Request.target;
    Reply.xselection.time = Request.time;
    // An obsolete client names no property: the target is the property.
    Reply.xselection.property = Request.property != None ? Request.property : Request.target;
    if (!Owner) {
      Reply.xselection.property = None;
    } else if (Request.target == Targets) {
      XChangeProperty(FDisplay, Request.requestor, Reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Offered), int(std::size(Offered)));
    } else if (std::find(std::begin(Offered), std::end(Offered), Request.target) != std::end(Offered)) {
      // TEXT leaves the choice of the encoding to the owner, so the answer names the real type,
      // UTF8_STRING. For the other forms the type is the target itself.
      XChangeProperty(FDisplay, Request.requestor, Reply.xselection.property,
                      Request.target == Text ? Utf8 : Request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(FText.data()), int(FText.size()));
    } else {
      Reply.xselection.property = None;
    }
    XSendEvent(FDisplay, Request.requestor, False, NoEventMask, &Reply);
    // Counted once the server holds the answer: what the test does next
    // reaches the requestor after it.
    XSync(FDisplay, False);
    // Only text that was handed over counts. Refusals and questions about the offered forms do
    // not, so the count tells how often the content was really fetched.
    if (Reply.xselection.property != None && Request.target != Targets) ++FRequests;
  }
}

// --- the close watch --------------------------------------------------------------

struct TScenarioWatch::TShared {
  XShmSegmentInfo Segment{};
  XImage* Image = nullptr;
};

TScenarioWatch::TScenarioWatch(TScenarioRect Rect) : FShared(std::make_unique<TShared>()) {
  FDisplay = XOpenDisplay(nullptr);
  if (FDisplay == nullptr) return;
  const int Screen = DefaultScreen(FDisplay);
  if (Rect.W <= 0 || Rect.H <= 0) Rect = {0, 0, DisplayWidth(FDisplay, Screen), DisplayHeight(FDisplay, Screen)};
  // Clipped to the screen: the server refuses parts outside it.
  const int X0 = std::max(Rect.X, 0), Y0 = std::max(Rect.Y, 0);
  const int X1 = std::min(Rect.X + Rect.W, DisplayWidth(FDisplay, Screen));
  const int Y1 = std::min(Rect.Y + Rect.H, DisplayHeight(FDisplay, Screen));
  FRect = {X0, Y0, std::max(X1 - X0, 1), std::max(Y1 - Y0, 1)};
  XImage* Image = XShmCreateImage(FDisplay, DefaultVisual(FDisplay, Screen), unsigned(DefaultDepth(FDisplay, Screen)),
                                  ZPixmap, nullptr, &FShared->Segment, unsigned(FRect.W), unsigned(FRect.H));
  if (Image == nullptr) {
    XCloseDisplay(FDisplay);
    FDisplay = nullptr;
    return;
  }
  // The size can be known only after the image was created, since the server's format decides the
  // length of a row, including any padding. That is why the image starts without data and gets its
  // pointer here.
  FShared->Segment.shmid = shmget(IPC_PRIVATE, size_t(Image->bytes_per_line) * size_t(Image->height), IPC_CREAT | 0600);
  FShared->Segment.shmaddr = Image->data = static_cast<char*>(shmat(FShared->Segment.shmid, nullptr, 0));
  FShared->Segment.readOnly = False;
  // Marked for removal at once: the segment goes with the last detach, also
  // when the process is killed.
  shmctl(FShared->Segment.shmid, IPC_RMID, nullptr);
  FShared->Image = Image;
  if (Image->data == reinterpret_cast<char*>(-1) || !XShmAttach(FDisplay, &FShared->Segment)) {
    FShared->Segment.shmaddr = Image->data = nullptr;
    XDestroyImage(Image);
    FShared->Image = nullptr;
    XCloseDisplay(FDisplay);
    FDisplay = nullptr;
    return;
  }
  // Waits until the server has handled the attach before the first look uses the segment.
  XSync(FDisplay, False);
  // Takes the first picture as the reference. Without it the first wait would report a change
  // merely because there was nothing to compare with.
  Mark();
}

TScenarioWatch::~TScenarioWatch() {
  if (FDisplay == nullptr) return;
  XShmDetach(FDisplay, &FShared->Segment);
  // The server must have let go of the segment before this process unmaps it and frees the image
  // that describes it.
  XSync(FDisplay, False);
  shmdt(FShared->Segment.shmaddr);
  FShared->Image->data = nullptr;
  XDestroyImage(FShared->Image);
  XCloseDisplay(FDisplay);
}

// Fetches the rectangle into the shared segment and compares it with the reference, which then
// becomes the new picture. Each change is therefore reported once, and the next look compares with
// the latest state and not with the first.
bool TScenarioWatch::LookChanged() {
  XShmGetImage(FDisplay, DefaultRootWindow(FDisplay), FShared->Image, FRect.X, FRect.Y, AllPlanes);
  const XImage& I = *FShared->Image;
  bool Changed = FReference.size() != size_t(FRect.W) * size_t(FRect.H);
  if (Changed) FReference.resize(size_t(FRect.W) * size_t(FRect.H));
  // Runs through all rows even after a difference was found, because the reference must match the
  // new picture completely. Rows that are equal are not copied.
  for (int Y = 0; Y < FRect.H; ++Y) {
    // Rows are found by bytes_per_line in the image but by the width in the reference, which has
    // no padding. Both are read as four bytes a pixel.
    const auto* Row = reinterpret_cast<const uint32_t*>(I.data + size_t(Y) * size_t(I.bytes_per_line));
    uint32_t* Ref = FReference.data() + size_t(Y) * size_t(FRect.W);
    if (std::memcmp(Row, Ref, size_t(FRect.W) * 4) != 0) {
      std::memcpy(Ref, Row, size_t(FRect.W) * 4);
      Changed = true;
    }
  }
  return Changed;
}

// Makes the present picture the reference and drops the answer, so that changes up to now do not
// end the next wait. Call it just before the action to be timed.
void TScenarioWatch::Mark() {
  if (FDisplay != nullptr) LookChanged();
}

namespace {
// A look costs a round trip and a compare; between two looks the watch
// gives the processor back for this long.
constexpr std::chrono::microseconds ScenarioWatchStep{1000};
}  // namespace

std::optional<TScenarioClock::time_point> TScenarioWatch::WaitForChange(std::chrono::milliseconds Timeout) {
  if (FDisplay == nullptr) return std::nullopt;
  const auto End = TScenarioClock::now() + Timeout;
  while (true) {
    // The time is taken before the look, so the result does not include the cost of fetching and
    // comparing. A change that came after the last look but before this call is reported at once.
    const auto At = TScenarioClock::now();
    if (LookChanged()) return At;
    // Tested after the look, so there is at least one look even with a timeout of zero.
    if (At >= End) return std::nullopt;
    std::this_thread::sleep_for(ScenarioWatchStep);
  }
}

// Finds when the picture came to rest, not when that was noticed. With Quiet 300 ms and changes
// seen at 40 and 120 ms, the wait ends at about 420 ms and returns the time at 120 ms. If nothing
// changes, it returns the start of the wait.
std::optional<TScenarioClock::time_point> TScenarioWatch::WaitForQuiet(std::chrono::milliseconds Quiet,
                                                                      std::chrono::milliseconds Timeout) {
  if (FDisplay == nullptr) return std::nullopt;
  const auto Start = TScenarioClock::now(), End = Start + Timeout;
  auto Last = Start;
  bool Any = false;
  while (true) {
    const auto At = TScenarioClock::now();
    if (LookChanged()) {
      Last = At;
      Any = true;
    } else if (At - Last >= Quiet) {
      return Any ? Last : Start;
    }
    if (At >= End) return std::nullopt;
    std::this_thread::sleep_for(ScenarioWatchStep);
  }
}

// Gives the picture of the last look without fetching a new one, so it fits the time the last wait
// returned. The top byte of each pixel, which carries no colour, is cleared so that the result
// compares with images from Shot and LoadPng.
TScenarioImage TScenarioWatch::Image() const {
  TScenarioImage Result;
  Result.W = FRect.W;
  Result.H = FRect.H;
  Result.Pixels.resize(FReference.size());
  for (size_t I = 0; I < FReference.size(); ++I) Result.Pixels[I] = FReference[I] & 0xFFFFFF;
  return Result;
}
