// Scenarios of the windows inside the screen: a new user maximizes the
// document window, which shows its picture, and opens every floating tool
// window of the default layout by its key, and each lies inside the work
// area (the screen less the menu strip), at full size and on a small
// screen; Color Cycling opens large enough to be used, and its
// forward button turns the picture's colours; a document larger than the
// screen opens in a window that fits the work area, and scrolls.
//
// A row names the screen it is meant for; on another screen it is skipped.
// The test entries give each screen its display (KX_GUI_SCREEN of
// scripts/gui-test-run: tests/app/CMakeLists.txt).

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/scenario/ScenarioUser.h"

using namespace scenario_test;

namespace {

// A floating tool window of the default layout: its key (with Shift) and
// its title.
struct TToolWindowKey {
  const char* Key;
  const char* Title;
};
const TToolWindowKey FloatingToolWindows[] = {
    {"F4", "Gradient.*"}, {"F6", "Timeline.*"}, {"F7", "Statistics.*"}, {"F8", "Network"},
    {"F9", "Render"},     {"F10", "Messages"},  {"F11", "Color Cycling.*"},
};

std::string RectText(const TScenarioRect& R) {
  return "(" + std::to_string(R.X) + ", " + std::to_string(R.Y) + ") " + std::to_string(R.W) + " x " +
         std::to_string(R.H);
}

// Window's whole frame (client-side decorations drawn by the window itself
// included) lies inside the work area.
// A window is shown where the window manager puts it and then placed by the
// program, which a loaded machine shows as two steps: the place it comes to
// rest at counts.
void ExpectInsideWorkArea(TScenarioUser& U, const TScenarioWindow& W) {
  const TScenarioRect Area = U.Screen().WorkArea();
  U.Require(Area.W > 0 && Area.H > 0, "the window manager announces no work area");
  const auto Inside = [&](const TScenarioRect& F) {
    return F.X >= Area.X && F.Y >= Area.Y && F.X + F.W <= Area.X + Area.W && F.Y + F.H <= Area.Y + Area.H;
  };
  const auto Now = [&] {
    for (const TScenarioWindow& Shown : U.Screen().Windows(U.Pid()))
      if (Shown.Id == W.Id) return Shown.Frame;
    return W.Frame;
  };
  TScenarioRect F = W.Frame;
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (!Inside(F) && TScenarioClock::now() < End) {
    ScenarioPoll();
    F = Now();
  }
  if (!Inside(F))
    U.Stop("the window \"" + W.Title + "\" at " + RectText(F) + " does not lie inside the work area " +
           RectText(Area));
}

// Opens every floating tool window by its key from the document window and
// checks each; answers the Color Cycling window.
TScenarioWindow OpenEveryToolWindow(TScenarioUser& U, const TScenarioWindow& Document) {
  TScenarioWindow Cycling;
  for (const TToolWindowKey& Tool : FloatingToolWindows) {
    U.Screen().Activate(Document);
    U.Screen().Key(Tool.Key, {"shift"});
    const TScenarioWindow W = U.Window(Tool.Title);
    ExpectInsideWorkArea(U, W);
    if (std::string(Tool.Key) == "F11") Cycling = W;
  }
  return Cycling;
}

// The Color Cycling window's forward button turns the colours of the
// picture: a real click, and the document window's pixels change.
void CycleForward(TScenarioUser& U, const TScenarioWindow& Document, const TScenarioWindow& Cycling) {
  // The buttons sit in the row of controls at the window's bottom: forward
  // is the second, 24 pixels square, from 32 to 56 of the content.
  U.Require(Cycling.Frame.H >= 80, "the Color Cycling window is a strip of " + std::to_string(Cycling.Frame.H) +
                                       " pixels, too low for its controls");
  const TScenarioImage Before = U.Screen().WaitUntilSettled(Document.Frame, std::chrono::milliseconds(500));
  U.Require(!Before.Empty(), "the document window never stops changing");
  U.Screen().Click(Cycling.Frame.X + 48, Cycling.Frame.Y + Cycling.Frame.H - 22);
  U.Require(U.Screen().WaitForPixels(Document.Frame,
                                     [&](const TScenarioImage& Now) { return !ScenarioImagesNear(Now, Before, 8); }),
            "a click on Color Cycling's forward button leaves the picture as it was");
}

// Window > Tool Windows > Fractal Mode (Shift+F5) in the maximized window
// opens the panel docked below the Layers list with its rows, the mouse
// keys of each mode in dark text: many lines of the dock's lower half hold
// text, more than the panel's caption and the Layers list's buttons alone.
void FractalModeShowsRows(TScenarioUser& U, const TScenarioWindow& Maximized, const TScenarioRect& Dock) {
  U.Screen().Activate(Maximized);
  U.Screen().Key("F5", {"shift"});
  // The dock's own width, clear of the picture (the set is black).
  const TScenarioRect Lower{Dock.X + Dock.W - 340, Dock.Y + Dock.H / 2, 340, Dock.H / 2};
  U.Require(U.Screen().WaitForPixels(Lower,
                                     [](const TScenarioImage& Shot) {
                                       int Lines = 0;
                                       for (int Y = 0; Y < Shot.H; ++Y) {
                                         int Dark = 0;
                                         for (int X = 0; X < Shot.W; ++X) {
                                           const uint32_t P = Shot.At(X, Y);
                                           Dark += (P >> 16 & 0xFF) < 0x50 && (P >> 8 & 0xFF) < 0x50 && (P & 0xFF) < 0x50;
                                         }
                                         Lines += Dark >= 4;  // not a list's column line
                                       }
                                       return Lines >= 60;
                                     }),
            "Fractal Mode (Shift+F5) in the maximized window shows its caption but none of its rows");
}

// The first document's window maximized by the window manager while its
// picture is calculated shows the picture its parameters give at the size
// the window gives it, all of it where the view is, and the docked Layers
// list its row; and a zoom out (F10) then shows the new view, not the one
// before. Restored and maximized again once its picture is done, Fractal
// Mode (Shift+F5) opens in its dock with its rows.
void MaximizedPictureFollows(TScenarioUser& U, const TScenarioWindow& Document) {
  U.Require(U.Screen().Maximize(Document), "the window manager did not maximize the document window");
  const TScenarioWindow Maximized = U.Window("Fractal1");
  // The image takes the window's new size, and its picture is calculated:
  // its parameters are copied once the window holds still.
  U.Require(!U.Screen().WaitUntilSettled(Maximized.Frame, std::chrono::milliseconds(500)).Empty(),
            "the maximized window never stops changing");
  U.ExpectPictureAsParameters(Maximized, "the maximized window's picture");
  // The docked Fractal tool's Layers list still shows its one row, the
  // selected Background layer: a run of the selection's colour wider than
  // any tab's mark, in the dock at the window's right.
  const TScenarioRect Dock{Maximized.Frame.X + Maximized.Frame.W - 480, Maximized.Frame.Y, 480, Maximized.Frame.H};
  U.Require(U.Screen().WaitForPixels(Dock,
                                     [](const TScenarioImage& Shot) {
                                       constexpr uint32_t Selection = 0x3584E4;  // the theme's selected row
                                       for (int Y = 0; Y < Shot.H; ++Y)
                                         for (int X = 0, Run = 0; X < Shot.W; ++X) {
                                           Run = Shot.At(X, Y) == Selection ? Run + 1 : 0;
                                           if (Run >= 130) return true;
                                         }
                                       return false;
                                     }),
            "the Layers list shows no row after the window was maximized");
  U.Screen().Activate(Maximized);
  U.Screen().Key("F10");
  U.ExpectPictureAsParameters(Maximized, "the maximized window's picture after a zoom out");
  // Restored, and maximized again once its picture is done: Fractal Mode
  // opens with its rows.
  U.Require(U.Screen().Restore(Maximized), "the window manager did not restore the document window");
  const TScenarioWindow Restored = U.Window("Fractal1");
  U.Screen().WaitUntilSettled(Restored.Frame, std::chrono::milliseconds(500));
  U.Require(U.Screen().Maximize(Restored), "the window manager did not maximize the document window again");
  const TScenarioWindow Again = U.Window("Fractal1");
  U.Require(!U.Screen().WaitUntilSettled(Again.Frame, std::chrono::milliseconds(500)).Empty(),
            "the window maximized again never stops changing");
  FractalModeShowsRows(U, Again, Dock);
}

// Every floating tool window inside the work area, and Color Cycling works;
// the document window maximized shows its picture.
void ToolWindowsInside(TScenarioUser& U) {
  const TScenarioWindow Document = FirstStart(U);
  ExpectInsideWorkArea(U, Document);
  MaximizedPictureFollows(U, Document);
  const TScenarioWindow Cycling = OpenEveryToolWindow(U, Document);
  CycleForward(U, U.Window("Fractal1"), Cycling);
}

// Opens a document of Big's size from a parameter file of the user's
// library, through the browser with the file's image size, and answers its
// window.
TScenarioWindow OpenLargeDocument(TScenarioUser& U, const std::string& Big) {
  U.Require(!Big.empty(), "the installed default parameters were not found");
  const fs::path Library = U.Home() / "Documents/Korvexalinth 2/Parameters";
  fs::create_directories(Library);
  std::ofstream(Library / "Big.kpr") << Big;
  // The preference "use the parameters' image size" (Preferences >
  // Defaults): the document takes the file's size, larger than the screen.
  fs::create_directories(U.SettingsFile().parent_path());
  std::ofstream(U.SettingsFile()) << R"({"Fractal": {"UseParameterSize": 1}})";
  const TScenarioWindow Document = FirstStart(U);
  U.Screen().Activate(Document);
  U.Screen().Key("b", {"ctrl"});
  TScenarioWindow Browser = U.Window("Browsing.*");
  // Without the first document the file opens in a window of its own,
  // placed for the program's default size before it grows.
  CloseDocument(U, Document);
  U.Require(U.WaitWindowGone(Document.Id), "the first document stays after File > Close");
  Browser = U.Window("Browsing.*");
  // The library's tree lists its files below its root, Big.kpr first: a
  // click shows the file's entries (the window is titled after it), then
  // the first entry opens.
  U.Screen().Click(Browser.Frame.X + 89, Browser.Frame.Y + 122);
  U.Window("Browsing - Big.kpr");
  U.Screen().Key("Tab");
  U.Screen().Key("Home");
  U.Screen().Key("Return");
  const std::optional<TScenarioWindow> Opened = U.Screen().WaitForWindow(U.Pid(), std::regex("Mandelbrot Set"));
  U.Require(Opened.has_value(), "the large document did not open");
  return *Opened;
}

// A document of 3840 x 2160: its window fits the work area.
void LargeDocumentFits(TScenarioUser& U) {
  const std::string Big = DefaultParametersSizedAs("width=3840 height=2160");
  ExpectInsideWorkArea(U, OpenLargeDocument(U, Big));
}

// A document of 3840 x 2160 in its window that fits the work area scrolls:
// the window shows the picture's top-left corner, and after turns of the
// wheel down and to the right over it, the middle of the picture (the set
// itself), which did not show before, as the engine renders it.
void LargeDocumentScrolls(TScenarioUser& U) {
  const std::string Big = DefaultParametersSizedAs("width=3840 height=2160");
  const TScenarioWindow Document = OpenLargeDocument(U, Big);
  ExpectInsideWorkArea(U, Document);
  const TScenarioImage Picture = U.Render(Big);
  U.Require(Picture.W == 3840 && Picture.H == 2160, "the engine's picture is not of the document's size");
  const std::pair<int, int> Corner = U.ExpectShown(Document, Picture.Crop(0, 0, 480, 320), "the top-left corner");
  const TScenarioImage Middle = Picture.Crop(1920 - 300, 1080 - 200, 600, 400);
  U.Require(!ScenarioFindImage(U.Screen().Shot(Document.Frame), Middle, 1).has_value(),
            "the middle of the picture shows before any scrolling");
  // Over the display, clear of the tool windows docked at the right.
  const int X = Document.Frame.X + Corner.first + 200, Y = Document.Frame.Y + Corner.second + 200;
  U.Screen().MoveTo(X, Y);
  for (int Notch = 0; Notch < 8; ++Notch) {
    U.Screen().Click(X, Y, 5);
    U.Screen().Click(X, Y, 7);
  }
  U.ExpectShown(Document, Middle, "the middle of the picture after the wheel scrolled down and right");
}

struct TScreenScenario {
  TScenario Scenario;
  int Width, Height;  // the screen the row is meant for
};

const TScreenScenario ToolWindowScenarios[] = {
    {{"ToolWindowsInsideAt1920x1080", ToolWindowsInside}, 1920, 1080},
    {{"ToolWindowsInsideAt1280x720", ToolWindowsInside}, 1280, 720},
    {{"LargeDocumentFitsAt1920x1080", LargeDocumentFits}, 1920, 1080},
    {{"LargeDocumentScrollsAt1920x1080", LargeDocumentScrolls}, 1920, 1080},
};

// A failed row is named by its name, not its bytes.
void PrintTo(const TScreenScenario& S, std::ostream* Out) { *Out << S.Scenario.Name; }

std::string ScreenScenarioName(const testing::TestParamInfo<TScreenScenario>& Info) {
  return Info.param.Scenario.Name;
}

class ToolWindowScenario : public testing::TestWithParam<TScreenScenario> {};

TEST_P(ToolWindowScenario, Runs) {
  const TScreenScenario& Row = GetParam();
  {
    TScenarioScreen Screen;
    ASSERT_TRUE(Screen.Open()) << "no display";
    if (Screen.Width() != Row.Width || Screen.Height() != Row.Height)
      GTEST_SKIP() << "meant for a " << Row.Width << " x " << Row.Height << " screen (KX_GUI_SCREEN=" << Row.Width
                   << "x" << Row.Height << "x24)";
  }
  RunScenario(Row.Scenario.Name, Row.Scenario.Run);
}

INSTANTIATE_TEST_SUITE_P(Program, ToolWindowScenario, testing::ValuesIn(ToolWindowScenarios), ScreenScenarioName);

}  // namespace
