#pragma once
// The scenario driver: the installed program as a user meets it. The
// program runs as a child process with a home of its own on the display of
// the test process (scripts/gui-test-run starts one per process, with a
// window manager); the driver speaks to the X server only: it finds the
// program's windows by their titles, gives them real input through XTest
// (keys and clicks, as a user's keyboard and mouse would) and reads what the
// screen shows. It never reaches into the program.
//
// Every wait is on a condition (a window appears, the pixels stop changing,
// the process ends) with a time-out that only ends a broken scenario.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Pixels as 0xRRGGBB words, row by row.
struct TScenarioImage {
  int W = 0, H = 0;
  std::vector<uint32_t> Pixels;

  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * size_t(W) + size_t(X)]; }
  bool Empty() const { return W == 0 || H == 0; }
  // The part at (X, Y) of size W x H (clipped to the image).
  TScenarioImage Crop(int X, int Y, int Width, int Height) const;
  // How many different colours it holds, counting up to Limit.
  int ColorCount(int Limit) const;
  bool SavePng(const std::filesystem::path& File) const;
  // An empty image when the file is missing or not a PNG.
  static TScenarioImage LoadPng(const std::filesystem::path& File);
};

// Every channel of every pixel within Tolerance.
bool ScenarioImagesNear(const TScenarioImage& A, const TScenarioImage& B, int Tolerance);
// Where Part lies in Whole with every pixel within Tolerance (the first
// place, rows first), if it does.
std::optional<std::pair<int, int>> ScenarioFindImage(const TScenarioImage& Whole, const TScenarioImage& Part,
                                                     int Tolerance);

// Why Part is not found in Whole: where its top-left corner shows and how
// many of the pixels there differ by more than Tolerance (and by how much at
// most), or that not even the corner shows.
std::string ScenarioDescribeMismatch(const TScenarioImage& Whole, const TScenarioImage& Part, int Tolerance);

struct TScenarioRect {
  int X = 0, Y = 0, W = 0, H = 0;  // in root coordinates
};

// A toplevel window as the window manager lists it (_NET_CLIENT_LIST).
struct TScenarioWindow {
  unsigned long Id = 0;
  std::string Title;  // _NET_WM_NAME
  pid_t Pid = 0;      // _NET_WM_PID
  TScenarioRect Frame;  // the client area on the screen
};

using TScenarioClock = std::chrono::steady_clock;
// One short wait of a loop that waits for a condition.
void ScenarioPoll();
constexpr std::chrono::seconds ScenarioTimeout{60};

// The display of the test process ($DISPLAY) as a user's keyboard, mouse and
// eyes.
class TScenarioScreen {
public:
  TScenarioScreen();
  ~TScenarioScreen();
  TScenarioScreen(const TScenarioScreen&) = delete;
  TScenarioScreen& operator=(const TScenarioScreen&) = delete;

  bool Open() const { return FDisplay != nullptr; }
  int Width() const;
  int Height() const;

  // The first desktop's work area as the window manager announces it
  // (_NET_WORKAREA: the screen less the struts of panels and menu strips);
  // empty when it announces none.
  TScenarioRect WorkArea() const;

  // The mapped toplevel windows of the process Pid (all processes: 0).
  std::vector<TScenarioWindow> Windows(pid_t Pid = 0) const;
  // Waits until a window of Pid whose title matches Title is shown and its
  // size has held for a moment (the window manager has placed it).
  std::optional<TScenarioWindow> WaitForWindow(pid_t Pid, const std::regex& Title,
                                               std::chrono::milliseconds Timeout = ScenarioTimeout) const;
  // Waits until no window of Pid has a title that matches Title.
  bool WaitForNoWindow(pid_t Pid, const std::regex& Title,
                       std::chrono::milliseconds Timeout = ScenarioTimeout) const;
  // The window the window manager holds active (_NET_ACTIVE_WINDOW).
  unsigned long ActiveWindow() const;
  // Asks the window manager to activate Window and waits until it did.
  bool Activate(const TScenarioWindow& Window) const;

  // Waits until the keyboard's focus lies in Window, given by the program
  // itself (a window it brings to the front), without asking the window
  // manager.
  bool WaitForFocus(const TScenarioWindow& Window) const;

  // Asks the window manager to move Window's client area to (X, Y) of the
  // screen, as a user drags its title bar (out of the way of another
  // window), and waits until it is there.
  bool Move(const TScenarioWindow& Window, int X, int Y) const;

  // Maximizes Window as its title bar's maximize button does (the window
  // manager is asked, _NET_WM_STATE), and waits until it spans the work
  // area's width.
  bool Maximize(const TScenarioWindow& Window) const;
  // Takes a maximized Window back to its size before, as the title bar's
  // restore button does; false if it stays as wide as the work area.
  bool Restore(const TScenarioWindow& Window) const;

  // Closes Window as its title bar's close button does (the window manager
  // asks the program, _NET_CLOSE_WINDOW).
  void Close(const TScenarioWindow& Window) const;

  // A key stroke of the key that types KeySym (an X key symbol name: "Return",
  // "F6", "z"), with the modifiers named in Modifiers ("ctrl", "shift",
  // "alt"), to the window that has the focus.
  void Key(const std::string& KeySym, const std::vector<std::string>& Modifiers = {}) const;
  // Each character of Text (UTF-8) as a key stroke (shift where the keyboard
  // needs it; a character that no key types is put on a spare key first).
  void Type(const std::string& Text) const;
  // The mapped pop-up windows (menus, tooltips: override-redirect) on the
  // screen.
  std::vector<unsigned long> Popups() const;
  // Where the pop-up window Id is on the screen.
  TScenarioRect PopupFrame(unsigned long Id) const;
  // Waits until a pop-up that Before does not hold is shown (a menu that
  // opened, which then has the keyboard).
  bool WaitForNewPopup(const std::vector<unsigned long>& Before,
                       std::chrono::milliseconds Timeout = ScenarioTimeout) const;
  // A click of Button (1 left, 3 right) at (X, Y) of the screen.
  void Click(int X, int Y, int Button = 1) const;
  // A double click of button 1 at (X, Y) with the modifier keys of
  // Modifiers held; answers when the second press was sent (the moment a
  // timing starts from).
  TScenarioClock::time_point DoubleClick(int X, int Y, const std::vector<std::string>& Modifiers = {}) const;
  // The pointer moved to (X, Y) of the screen.
  void MoveTo(int X, int Y) const;
  // Button 1 pressed at From, moved to To in steps, released there, with
  // the modifier keys of Modifiers held ("ctrl", "shift", "alt").
  void Drag(int FromX, int FromY, int ToX, int ToY, const std::vector<std::string>& Modifiers = {}) const;

  // The screen's pixels in Rect (all of it when Rect is empty).
  TScenarioImage Shot(TScenarioRect Rect = {}) const;
  // Waits until Rect has shown the same pixels for Quiet, and answers them;
  // an empty image on time-out.
  TScenarioImage WaitUntilSettled(TScenarioRect Rect, std::chrono::milliseconds Quiet,
                                  std::chrono::milliseconds Timeout = ScenarioTimeout) const;
  // Waits until Accept takes the pixels of Rect.
  bool WaitForPixels(TScenarioRect Rect, const std::function<bool(const TScenarioImage&)>& Accept,
                     std::chrono::milliseconds Timeout = ScenarioTimeout) const;

  // The text the clipboard (selection CLIPBOARD) holds, as UTF-8.
  std::optional<std::string> ClipboardText() const;

private:
  void Sync() const;
  // Asks the window manager to maximize Window or restore it, and waits
  // until its frame is as wide as the work area, or narrower than it.
  bool SetMaximized(const TScenarioWindow& Window, bool Maximized) const;
  struct _XDisplay* FDisplay = nullptr;
  unsigned long FRoot = 0;
  unsigned long FOwnWindow = 0;  // the clipboard's requestor
};

// Another program's copy: a client of its own that owns the clipboard
// (selection CLIPBOARD) with Text as UTF-8 text, served from a thread of
// its own, as a text editor owns what the user copied in it; it lets go
// when destroyed or when another client takes the clipboard.
class TScenarioClipboardOwner {
public:
  explicit TScenarioClipboardOwner(std::string Text);
  ~TScenarioClipboardOwner();
  TScenarioClipboardOwner(const TScenarioClipboardOwner&) = delete;
  TScenarioClipboardOwner& operator=(const TScenarioClipboardOwner&) = delete;

  // The clipboard was taken when the owner was made.
  bool Open() const { return FDisplay != nullptr; }
  // How many times a client asked for the text.
  int Requests() const { return FRequests.load(); }

private:
  void Serve();
  std::string FText;
  struct _XDisplay* FDisplay = nullptr;
  unsigned long FWindow = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequests{0};
  std::thread FThread;
};

// The program's start in the installation's bin/.
std::filesystem::path ScenarioProgramPath();

// A part of the screen watched closely enough to time what the program
// shows: a look every millisecond or two, through shared memory with the X
// server (a connection of its own, so that the screen's requests never wait
// behind a look). Looks compare the pixels with the reference the last Mark
// took.
class TScenarioWatch {
public:
  explicit TScenarioWatch(TScenarioRect Rect);
  ~TScenarioWatch();
  TScenarioWatch(const TScenarioWatch&) = delete;
  TScenarioWatch& operator=(const TScenarioWatch&) = delete;

  bool Open() const { return FDisplay != nullptr; }
  TScenarioRect Rect() const { return FRect; }
  // The pixels now become the reference.
  void Mark();
  // Waits until the pixels differ from the reference, and answers when a
  // look first saw them differ (nullopt on time-out). The new pixels become
  // the reference.
  std::optional<TScenarioClock::time_point> WaitForChange(std::chrono::milliseconds Timeout = ScenarioTimeout);
  // Waits until the pixels have held for Quiet and answers when they last
  // changed (the moment of the reference when they did not); nullopt when
  // they never held that long.
  std::optional<TScenarioClock::time_point> WaitForQuiet(std::chrono::milliseconds Quiet,
                                                         std::chrono::milliseconds Timeout = ScenarioTimeout);
  // The reference's pixels.
  TScenarioImage Image() const;

private:
  // One look into the shared image; true when it differs from the reference.
  bool LookChanged();
  struct _XDisplay* FDisplay = nullptr;
  TScenarioRect FRect;
  struct TShared;
  std::unique_ptr<TShared> FShared;
  std::vector<uint32_t> FReference;
};

// The installed program started as a user starts it: the executable of
// the installation's bin/, a home folder of its own (the XDG folders inside
// it), arguments and standard error going to files of the scenario's folder.

class TScenarioProgram {
public:
  // Home: the user's home folder (kept between two starts of the same
  // scenario: the second start finds the settings the first one stored).
  // Program: the installed executable started (the program's by default).
  TScenarioProgram(const std::filesystem::path& Home, const std::vector<std::string>& Args,
                   const std::filesystem::path& Program = ScenarioProgramPath());
  ~TScenarioProgram();
  TScenarioProgram(const TScenarioProgram&) = delete;
  TScenarioProgram& operator=(const TScenarioProgram&) = delete;

  pid_t Pid() const { return FPid; }
  bool Running();
  // Waits until the process ends; its status as waitpid gives it, nullopt
  // when it did not end in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds Timeout = ScenarioTimeout);
  std::string Errors() const;

private:
  std::filesystem::path FHome;
  pid_t FPid = -1;
  std::optional<int> FStatus;
};

// Where the scenario tests find the installation and the back-end renderer.
std::filesystem::path ScenarioStage();
std::filesystem::path ScenarioApplicationFolder();
// The render server's start in the installed bundle ("Korvexalinth Server").
std::filesystem::path ScenarioServerPath();
// Renders Entry of the parameter file ParFile with kx_render_png into Png
// (in the settings of Home); "" when it worked, else what it wrote.
std::string ScenarioRenderPng(const std::filesystem::path& Home, const std::filesystem::path& ParFile,
                              const std::filesystem::path& Png, const std::string& Entry = {});

// The lines of Errors that are not the environment's own warnings (the
// accessibility bus, the session's D-Bus, Mesa's software renderer).
std::vector<std::string> ScenarioUnexpectedErrors(const std::string& Errors);

// "exited with N", "killed by signal N (NAME)".
std::string ScenarioDescribeStatus(int Status);
