// Scenarios of the formula editor as the user writes formulas: the user's
// copy of a shipped formula (Standard.kxm of the formula library, which the
// first start fills and the default picture uses) opened with File > Open,
// a line changed with keys, saved with Ctrl+S, and the document window's
// picture following the file; a formula saved with an error shows the
// error in the Messages window, leads back to its place, and the repaired
// formula brings back the document's own values.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

// The user's formula library, which the first start fills.
fs::path LibraryFile(TScenarioUser& U, const std::string& Name) {
  return U.Home() / "Documents/Korvexalinth 2/Formulas" / Name;
}

// The lines of a file, line ends (CR LF or LF) removed.
std::vector<std::string> FileLines(const fs::path& File) {
  std::vector<std::string> Lines;
  std::istringstream Stream(app_test::ReadTextFile(File));
  for (std::string Line; std::getline(Stream, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Line);
  }
  return Lines;
}

// The line of Standard.kxm that the scenarios change: the native loop of
// its "Mandelbrot" entry (type 1 the Mandelbrot set, type 2 the Julia set).
constexpr int TypeLine = 7;
const char* const TypeText = "  type = 1";

// File > Open of the fractal window W with the file's path typed into the
// open dialog's location field: the file opens in the formula editor.
TScenarioWindow OpenInEditor(TScenarioUser& U, const TScenarioWindow& W, const fs::path& File) {
  OpenTypedPath(U, W, File);
  return U.Window(File.filename().string());
}

// The editor moved beside the picture (and its tool windows' top half),
// where it takes the keys without covering what the user watches.
TScenarioWindow MoveBeside(TScenarioUser& U, const TScenarioWindow& Editor, const TScenarioWindow& W,
                           const TScenarioRect& Picture) {
  const int X = std::min(Picture.X + Picture.W + 8, U.Screen().Width() - 200);
  const int Y = std::max(Picture.Y + Picture.H / 2, W.Frame.Y + W.Frame.H / 2);
  U.Require(U.Screen().Move(Editor, X, Y), "the editor window could not be moved beside the picture");
  return U.Window(Editor.Title);
}

// With the caret at the start of the text: Down to Line, End, and Text in
// place of the line's last character.
void ReplaceLastCharacter(TScenarioUser& U, int Line, const std::string& Text) {
  U.Screen().Key("Home", {"ctrl"});
  for (int I = 1; I < Line; ++I) U.Screen().Key("Down");
  U.Screen().Key("End");
  U.Screen().Key("BackSpace");
  U.Screen().Type(Text);
}

// The part of W right of the picture, as high as its top half: the Layer
// Properties tool with the formula's rows.
TScenarioRect ToolArea(const TScenarioWindow& W, const TScenarioRect& Picture) {
  const int X = Picture.X + Picture.W + 2;
  return {X, Picture.Y, W.Frame.X + W.Frame.W - X, Picture.H / 2};
}

// The first row of the Messages window whose right half is one strong,
// saturated colour (the selected message's highlight): its middle, in
// screen coordinates.
std::optional<std::pair<int, int>> SelectedRow(const TScenarioImage& Shot, const TScenarioRect& Frame) {
  const auto Saturated = [](uint32_t P) {
    const int R = int(P >> 16) & 255, G = int(P >> 8) & 255, B = int(P) & 255;
    return std::max({R, G, B}) - std::min({R, G, B}) > 60;
  };
  for (int Y = 0; Y < Shot.H; ++Y) {
    bool All = true;
    for (int X = Shot.W / 2; X < Shot.W - 8 && All; X += 4) All = Saturated(Shot.At(X, Y));
    if (All) return std::make_pair(Frame.X + Shot.W / 2, Frame.Y + Y + 4);
  }
  return std::nullopt;
}

// The part of Rect on the screen.
TScenarioRect OnScreen(TScenarioUser& U, const TScenarioRect& Rect) {
  return {Rect.X, Rect.Y, std::max(0, std::min(Rect.W, U.Screen().Width() - Rect.X)),
          std::max(0, std::min(Rect.H, U.Screen().Height() - Rect.Y))};
}

const TScenario EditorScenarios[] = {
    {"ASavedFormulaShowsInThePicture",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       // The document's parameters stay the same over the save: the
       // engine renders them again with the saved file.
       const std::string Parameters = U.CopiedParameters(W);
       const TScenarioImage First = U.Render(Parameters);
       const TScenarioRect Picture = U.PictureRect(W, First);
       U.Screen().Activate(W);
       const TScenarioImage Rows = U.Screen().Shot(ToolArea(W, Picture));
       const fs::path File = LibraryFile(U, "Standard.kxm");
       U.Require(FileLines(File).size() > TypeLine && FileLines(File)[TypeLine - 1] == TypeText,
                 "the library's Standard.kxm does not hold \"" + std::string(TypeText) + "\" in line " +
                     std::to_string(TypeLine));

       MoveBeside(U, OpenInEditor(U, W, File), W, Picture);
       ReplaceLastCharacter(U, TypeLine, "2");
       const TScenarioImage Before = U.Screen().Shot(Picture);
       const auto Saved = TScenarioClock::now();
       U.Screen().Key("s", {"ctrl"});
       U.Require(U.Screen().WaitForPixels(Picture, [&](const TScenarioImage& Now) { return Now.Pixels != Before.Pixels; }),
                 "the picture stays as it was after the formula was saved");
       const auto Milliseconds =
           std::chrono::duration_cast<std::chrono::milliseconds>(TScenarioClock::now() - Saved).count();
       std::cout << "[ timing   ] Ctrl+S to the first changed pixels: " << Milliseconds << " ms\n";
       testing::Test::RecordProperty("SaveToFirstPixelsMs", static_cast<int>(Milliseconds));
       U.Require(FileLines(File)[TypeLine - 1] == "  type = 2", "the saved file does not hold the changed line");

       // The whole picture is the engine's of the saved formula, not the old one.
       const TScenarioImage Changed = U.Render(Parameters);
       U.Require(!ScenarioImagesNear(Changed, First, 1), "the engine draws the saved formula as the one before");
       U.ExpectShown(W, Changed, "the saved formula");
       // The recompiled formula has the same parameters: the Layer
       // Properties tool shows its rows as before.
       U.Screen().Activate(W);
       U.Require(U.Screen().WaitForPixels(ToolArea(W, Picture),
                                          [&](const TScenarioImage& Now) { return ScenarioImagesNear(Now, Rows, 1); }),
                 "the Layer Properties tool does not show the formula's rows as before the save");
     }},
    {"ASyntaxErrorShowsInTheMessagesAndTheRepairKeepsTheValues",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const TScenarioImage First = U.ExpectPictureAsParameters(W, "the first picture");
       const TScenarioRect Picture = U.PictureRect(W, First);
       const TScenarioImage Rows = U.Screen().Shot(ToolArea(W, Picture));
       const fs::path File = LibraryFile(U, "Standard.kxm");
       U.Require(FileLines(File).size() > TypeLine && FileLines(File)[TypeLine - 1] == TypeText,
                 "the library's Standard.kxm does not hold \"" + std::string(TypeText) + "\" in line " +
                     std::to_string(TypeLine));

       const TScenarioWindow Editor = MoveBeside(U, OpenInEditor(U, W, File), W, Picture);
       ReplaceLastCharacter(U, TypeLine, "(");
       U.Screen().Key("s", {"ctrl"});
       // The Messages window comes with the error; the picture is not the
       // formula's any more (the empty program's: one colour).
       // A tool window: it shows without taking the keyboard.
       const std::optional<TScenarioWindow> Shown = U.Screen().WaitForWindow(U.Pid(), std::regex("Messages"));
       U.Require(Shown.has_value(), "no Messages window appeared after the formula was saved with an error");
       const TScenarioWindow Messages = *Shown;
       U.Require(U.Screen().WaitForPixels(Picture, [](const TScenarioImage& Now) { return Now.ColorCount(2) == 1; }),
                 "the picture of a formula that does not compile still shows a fractal");

       // A double click on the error goes to its place in the file: the
       // character typed there replaces the wrong one.
       U.Screen().Activate(Editor);
       U.Screen().Key("Home", {"ctrl"});
       U.Require(U.ShownWindows().count(Messages.Id) != 0, "the Messages window went away while the error stays");
       const TScenarioRect List = OnScreen(U, Messages.Frame);
       std::optional<std::pair<int, int>> Row;
       U.Require(U.Screen().WaitForPixels(List,
                                          [&](const TScenarioImage& Shot) {
                                            Row = SelectedRow(Shot, List);
                                            return Row.has_value();
                                          }),
                 "the Messages window shows no selected message");
       U.Screen().Click(Row->first, Row->second);
       // The first click gives the Messages window the keyboard; the double
       // click brings the editor back to the front with the keyboard.
       U.Require(U.Screen().WaitForFocus(Messages), "a click does not give the Messages window the keyboard");
       U.Screen().Click(Row->first, Row->second);
       U.Require(U.Screen().WaitForFocus(Editor), "a double click on the error does not lead to the editor");
       U.Screen().Key("Delete");
       U.Screen().Type("1");
       U.Screen().Key("s", {"ctrl"});
       U.WaitUntil([&] { return FileLines(File).size() > TypeLine && FileLines(File)[TypeLine - 1] == TypeText; },
                   "after a double click on the error, Delete, 1 and Ctrl+S, line " + std::to_string(TypeLine) +
                       " of the file does not read \"" + TypeText + "\"");

       // Repaired, the formula draws the first picture again: with the
       // document's bailout (1024), not the formula's default; the Layer
       // Properties tool shows the formula's rows as before the error.
       U.ExpectShown(W, First, "the repaired formula with the document's values");
       // Where it was put, the Messages window may cover the tool.
       if (U.ShownWindows().count(Messages.Id) != 0) {
         U.Screen().Close(Messages);
         U.Require(U.WaitWindowGone(Messages.Id), "the Messages window stays after its close button");
       }
       U.Screen().Activate(W);
       U.Require(U.Screen().WaitForPixels(ToolArea(W, Picture),
                                          [&](const TScenarioImage& Now) { return ScenarioImagesNear(Now, Rows, 1); }),
                 "the Layer Properties tool does not show the formula's rows as before the error");
     }},
};

class FormulaEditorScenario : public testing::TestWithParam<TScenario> {};

TEST_P(FormulaEditorScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, FormulaEditorScenario, testing::ValuesIn(EditorScenarios),
                         ScenarioName);

}  // namespace
