/*
 * Tests the gradient tool window from the inside out: first the functions that compute its layout
 * and displayed state, then commands on a gradient without a window, and finally the window
 * itself. The window tests create the tool window, activate a fractal window and call the click
 * handlers directly, then check the gradient, the controls and the document's history. Dialogs,
 * file choosers and the clipboard are replaced by callbacks and a fake pasteboard, which the
 * fixture removes again. Colours are written with red in the lowest byte, so 0x0000FF is red.
 */
#include "ui/ToolGradient.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/ControlSet.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "fractal/FracGradientFiles.h"
#include "fractal/FracHistory.h"
#include "fractal/FracLayer.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiAutoSetup.h"
#include "ui/UiClipboard.h"
#include "ui/UiGradientCtrls.h"
#include "ui/UiShellHooks.h"
#include "tests/support/ui/PasteboardTestSupport.h"

// The Gradient window: its layout and what it shows as functions first,
// then the window without a display on the active layer's gradient of a
// fractal window's document.

namespace {

namespace fs = std::filesystem;

// --- layout ------------------------------------------------------------------------

TGradientLayoutInput LayoutOf(int32_t ClientHeight, std::array<bool, 3> Expanded) {
  // Supplies one set of measurements for the layout tests, with the slider height, the key panel's
  // visibility and the control bar's state left at their defaults. The 50 of an expanded bar
  // counts only for the rolled height; GradientToolLayout gives expanded bars a share of the room
  // instead.
  TGradientLayoutInput In;
  In.ClientWidth = 446;
  In.ClientHeight = ClientHeight;
  In.ControlBarHeight = 60;
  In.KeyPanelHeight = 11;
  In.Expanded = Expanded;
  // A collapsed bar is its strip, 14 high here.
  for (int32_t I = 0; I < 3; ++I) In.Heights[I] = Expanded[I] ? 50 : 14;
  In.PanelWidths = {100, 100, 100};
  return In;
}

int32_t HeightOf(const TRect& R) { return R.Bottom - R.Top; }

TEST(ToolGradientLayout, TheBarsShareTheRoomByWeightTheFirstTakingTheRest) {
  const TGradientLayout All = GradientToolLayout(LayoutOf(367, {true, true, true}));
  // 367 less ControlBar 60, the reserved 34 and 5 for the edges leaves 268. The weights are 3, 3
  // and 1: 268 x 3 / 7 gives 114, 268 / 7 gives 38, and the first bar takes the remaining 116, so
  // rounding never leaves a gap.
  EXPECT_EQ(All.Space, 268);
  EXPECT_EQ(HeightOf(All.Bars[0]), 116);
  EXPECT_EQ(HeightOf(All.Bars[1]), 114);
  EXPECT_EQ(HeightOf(All.Bars[2]), 38);
  // One below the other from the top, the reserved space, then ControlBar
  // four above the bottom.
  EXPECT_EQ(All.Bars[0].Top, 1);
  EXPECT_EQ(All.Bars[1].Top, All.Bars[0].Bottom);
  EXPECT_EQ(All.Bars[2].Top, All.Bars[1].Bottom);
  EXPECT_EQ(All.KeyPanel.Top, All.Bars[2].Bottom);
  // The 23 is the slider's 20 plus a gap of 3, and the 11 is the key panel, which together make
  // the reserved 34.
  EXPECT_EQ(All.ControlBar.Top, All.Bars[2].Bottom + 23 + 11);
  EXPECT_EQ(All.ControlBar.Bottom, 367 - 4);
  EXPECT_EQ(All.TrackBar.Bottom, All.ControlBar.Top - 3);
  EXPECT_EQ(All.TrackBar.Left, 18);
  EXPECT_EQ(All.TrackBar.Right - All.TrackBar.Left, 446 - 23);
  EXPECT_EQ(All.KeyPanel.Left, 16);
  EXPECT_EQ(All.KeyPanel.Right - All.KeyPanel.Left, 446 - 20);

  // The curves fill their bars with 2 between them and 1 at either end.
  struct TCase {
    TGradientCurveType Type;
    int32_t Top, Height;
  };
  // The RGB bar is 116 high; without the edges and gaps 110 remain, so red and green get 36 and
  // blue the remaining 38. Tops count from the curve's own bar, which is why red, hue and opacity
  // all start at 1.
  const TCase Curves[] = {{gctRed, 1, 36},        {gctGreen, 39, 36},        {gctBlue, 77, 38},
                          {gctHue, 1, 55},        {gctSaturation, 58, 26},   {gctLuminance, 86, 27},
                          {gctOpacity, 1, 36}};
  for (const TCase& Case : Curves) {
    EXPECT_EQ(All.Curves[Case.Type].Top, Case.Top) << int(Case.Type);
    EXPECT_EQ(HeightOf(All.Curves[Case.Type]), Case.Height) << int(Case.Type);
    EXPECT_EQ(All.Curves[Case.Type].Left, 16);
  }

  // The defaults: only the RGB bar open, which takes all that the collapsed
  // strips leave.
  const TGradientLayout Defaults = GradientToolLayout(LayoutOf(367, {true, false, false}));
  EXPECT_EQ(HeightOf(Defaults.Bars[0]), 268 - 14 - 14);
  EXPECT_EQ(HeightOf(Defaults.Bars[1]), 14);
  EXPECT_EQ(HeightOf(Defaults.Bars[2]), 14);
  // All collapsed: only the strips and ControlBar.
  const TGradientLayout None = GradientToolLayout(LayoutOf(367, {false, false, false}));
  EXPECT_EQ(None.Bars[2].Bottom, 1 + 3 * 14);
}

// The reserved space holds the slider at the height the theme gives it:
// the slider stays between the key panel and ControlBar, and the room of
// the bars and the smallest height give up what it takes more.
TEST(ToolGradientLayout, TheReservedSpaceHoldsTheSliderAtItsHeight) {
  struct TCase {
    int32_t TrackBarHeight;
    bool KeyPanelVisible;
    int32_t Reserved;
  };
  // The reserved space is the slider plus 3, and 11 more while the key panel shows: 20 + 3 + 11 =
  // 34, and 34 + 3 = 37 without the panel.
  const TCase Cases[] = {{20, true, 34}, {20, false, 23}, {34, true, 48}, {34, false, 37}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.TrackBarHeight << " " << Case.KeyPanelVisible);
    TGradientLayoutInput In = LayoutOf(367, {true, true, true});
    In.TrackBarHeight = Case.TrackBarHeight;
    In.KeyPanelVisible = Case.KeyPanelVisible;
    EXPECT_EQ(GradientReservedSpace(In), Case.Reserved);
    const TGradientLayout L = GradientToolLayout(In);
    EXPECT_EQ(L.ControlBar.Top - L.Bars[2].Bottom, Case.Reserved);
    EXPECT_EQ(HeightOf(L.TrackBar), Case.TrackBarHeight);
    EXPECT_EQ(L.TrackBar.Bottom, L.ControlBar.Top - 3);
    EXPECT_GE(L.TrackBar.Top, Case.KeyPanelVisible ? L.KeyPanel.Bottom : L.Bars[2].Bottom) << "over the key panel";
    // The 5 is the 1 above the first bar and the 4 below ControlBar, so a taller slider takes its
    // extra height from the bars alone.
    EXPECT_EQ(L.Space, 367 - 60 - Case.Reserved - 5);
    EXPECT_EQ(GradientMinClientHeight(In), 1 + Case.Reserved + 60 + 96 + 96 + 32);
  }
}

TEST(ToolGradientLayout, PanelsShowAsTheWidthAllowsAndHideWithTheControlBar) {
  struct TCase {
    int32_t Width;
    bool ControlBar;
    std::array<bool, 3> Visible;
  };
  // A panel shows when the width reaches 110 plus the widths of the panels up to and including it.
  // With panels of 100 the steps are 210, 310 and 410, and one pixel less drops the last panel.
  const TCase Cases[] = {{410, true, {true, true, true}},   {409, true, {true, true, false}},
                         {310, true, {true, true, false}},  {309, true, {true, false, false}},
                         {210, true, {true, false, false}}, {209, true, {false, false, false}},
                         {446, false, {false, false, false}}};
  for (const TCase& Case : Cases) {
    TGradientLayoutInput In = LayoutOf(367, {true, false, false});
    In.ClientWidth = Case.Width;
    In.ControlBarExpanded = Case.ControlBar;
    EXPECT_EQ(GradientToolLayout(In).PanelVisible, Case.Visible) << Case.Width << " " << Case.ControlBar;
  }
}

TEST(ToolGradientLayout, TheSmallestHeightCountsThirtyTwoPerCurve) {
  // 1 + reserved 34 + ControlBar 60 + 96 + 14 + 14.
  EXPECT_EQ(GradientMinClientHeight(LayoutOf(367, {true, false, false})), 1 + 34 + 60 + 96 + 14 + 14);
  EXPECT_EQ(GradientMinClientHeight(LayoutOf(367, {true, true, true})), 1 + 34 + 60 + 96 + 96 + 32);
  // After a roll: the bars as they are, but the window ends 16 above the
  // work area's bottom.
  const TGradientLayoutInput In = LayoutOf(367, {true, true, false});
  EXPECT_EQ(GradientRolledClientHeight(In, 30, 0, 1000), 1 + 50 + 50 + 14 + 34 + 60);
  // The bars would need 209, but with a work area ending at 200 the height is cut to 200 - 16 - 30
  // = 154. The 30 is the second argument, which is taken off along with the margin. A work area
  // bottom of 0 sets no limit, as the next line shows.
  EXPECT_EQ(GradientRolledClientHeight(In, 30, 0, 200), 200 - 16 - 30);
  EXPECT_EQ(GradientRolledClientHeight(In, 30, 0, 0), 1 + 50 + 50 + 14 + 34 + 60) << "no work area";
}

// --- what the window shows ---------------------------------------------------------

TEST(ToolGradientShows, CurveMessagesAndCaption) {
  struct TCase {
    bool Gradient, Mask, Window;
    const char* Message;
  };
  // The reasons have an order: a missing fractal window comes first, then a missing gradient, then
  // the mask. A group that is also a mask is therefore reported as a group.
  const TCase Cases[] = {
      {true, false, true, ""},
      {true, true, true, "(Disabled because mask layers only use the opacity part of the gradient)"},
      {false, false, true, "(Disabled because layer groups do not have a gradient)"},
      {false, true, true, "(Disabled because layer groups do not have a gradient)"},
      {false, false, false, "(Disabled because there is no open fractal window)"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(GradientCurveMessage(Case.Gradient, Case.Mask, Case.Window), Case.Message)
        << Case.Gradient << Case.Mask << Case.Window;
  // Without a fractal window the names and the animation flag are ignored and only the plain title
  // is left.
  EXPECT_EQ(GradientToolCaption(false, "x", "y", true), "Gradient");
  EXPECT_EQ(GradientToolCaption(true, "Spiral", "Layer 1", false), "Gradient - Spiral, Layer 1");
  EXPECT_EQ(GradientToolCaption(true, "Spiral", "Group", true), "Gradient - Spiral, Group (Animating)");
}

TEST(ToolGradientShows, InputsRefuseWhatIsOutOfRange) {
  struct TCase {
    const char* Text;
    int32_t Min, Max;
    bool Valid;
  };
  // A minimum above the maximum, as in 1 and 0, switches the range check off, so "-4000" passes
  // there. The text must still be an integer that fits 32 bits, which "1.5" and "99999999999" are
  // not. Empty text is accepted and surrounding spaces are ignored.
  const TCase Cases[] = {{"255", 0, 255, true}, {"256", 0, 255, false}, {"-1", 0, 255, false},
                         {"0", 0, 255, true},   {"359", 0, 359, true},  {"360", 0, 359, false},
                         {"x", 0, 255, false},  {"", 0, 255, true},     {" 12 ", 0, 255, true},
                         {"-4000", 1, 0, true}, {"1.5", 1, 0, false},   {"99999999999", 1, 0, false}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(IsValidGradientInput(Case.Text, Case.Min, Case.Max), Case.Valid) << '"' << Case.Text << '"';
}

TEST(ToolGradientShows, KeysCursorsAndDrags) {
  // The slider's left and right keys change places, and so do the page keys; other keys come back
  // as they are.
  const std::pair<uint16_t, uint16_t> Keys[] = {{VK_PRIOR, VK_NEXT}, {VK_NEXT, VK_PRIOR}, {VK_LEFT, VK_RIGHT},
                                               {VK_RIGHT, VK_LEFT}, {VK_UP, VK_UP},      {VK_HOME, VK_HOME}};
  for (const auto& [In, Out] : Keys) EXPECT_EQ(GradientTrackBarKey(In), Out) << In;
  struct TCursorCase {
    bool Eyedropping, Insert;
    int32_t Node;
    TCursor Cursor;
  };
  // The eyedropper wins over insert mode. In insert mode a node under the mouse, given by an index
  // of 0 or more, offers removal and an empty spot insertion. Outside both modes a node makes no
  // difference.
  const TCursorCase Cursors[] = {{true, true, -1, crEyedropper}, {false, true, -1, crInsert},
                                 {false, true, 2, crGradientRemoveNode}, {false, false, -1, crDefault},
                                 {false, false, 0, crDefault}};
  for (const TCursorCase& Case : Cursors)
    EXPECT_EQ(GradientCurveCursor(Case.Eyedropping, Case.Insert, Case.Node), Case.Cursor) << Case.Node;
  EXPECT_FALSE(GradientDragAcceptable(nullptr));
  TObject Other;
  EXPECT_FALSE(GradientDragAcceptable(&Other));
}

// A gradient of its own: two colour nodes (red at 0 and blue at 200), two
// opacity nodes.
class ToolGradientState : public testing::Test {
protected:
  ToolGradientState() {
    TGradientColorItems* Colors = Gradient.GetColorItems();
    // The nodes are replaced within one update. The selection is cleared at the end so that a test
    // starts with nothing selected and chooses its own nodes.
    InGradientUpdate(Gradient, "", [&] {
      Colors->Clear();
      Colors->GetNode(Colors->InsertNode(0))->SetColor(0x0000FF);
      Colors->GetNode(Colors->InsertNode(200))->SetColor(0xFF0000);
      Colors->SelectNone();
    });
    // Only one of the two lists is active at a time, and it decides which inputs apply, so the
    // tests start from the colour list explicitly.
    Colors->SetActive(true);
  }
  TGradient Gradient{nullptr};
};

TEST_F(ToolGradientState, WithoutAGradientEverythingIsOffAndEmpty) {
  const TGradientToolState S = GradientToolState(nullptr, false);
  for (const TGradientInputState& Row : S.Inputs) {
    EXPECT_FALSE(Row.LabelEnabled);
    EXPECT_FALSE(Row.Enabled);
    EXPECT_TRUE(Row.Text.empty());
  }
  EXPECT_FALSE(S.WithGradient || S.AnySelected || S.SelectColor || S.TrackEnabled || S.SwatchEnabled);
  EXPECT_EQ(S.SwatchColor, clBtnFace);
}

TEST_F(ToolGradientState, OneSeveralOrNoSelectedNodes) {
  TGradientColorItems* Colors = Gradient.GetColorItems();
  // The state is a copy taken at the time of the call, so it is computed again after each change
  // of the selection.
  TGradientToolState S = GradientToolState(&Gradient, false);
  // Nothing selected: the position is none, the channels none, the swatch
  // the button face.
  EXPECT_TRUE(S.Inputs[giPosition].LabelEnabled);
  EXPECT_FALSE(S.Inputs[giPosition].Enabled);
  EXPECT_FALSE(S.Inputs[giRed].Enabled);
  EXPECT_TRUE(S.Inputs[giRed].LabelEnabled);
  EXPECT_FALSE(S.Inputs[giOpacity].LabelEnabled) << "the opacity list is not active";
  EXPECT_EQ(S.SwatchColor, clBtnFace);
  EXPECT_FALSE(S.AnySelected);
  EXPECT_TRUE(S.ColorActive);
  EXPECT_FALSE(S.SelectColor);

  Colors->GetNode(1)->SetSelected(true);
  S = GradientToolState(&Gradient, false);
  // Node 1 is pure blue at 200, so red reads 0, blue 255 and hue 240, and the swatch shows
  // 0xFF0000.
  EXPECT_EQ(S.Inputs[giPosition].Text, "200");
  EXPECT_EQ(S.Inputs[giRed].Text, "0");
  EXPECT_EQ(S.Inputs[giBlue].Text, "255");
  EXPECT_EQ(S.Inputs[giHue].Text, "240");
  EXPECT_EQ(S.SwatchColor, TColor(0xFF0000));
  EXPECT_TRUE(S.SelectColor);

  // Two nodes of different colours: the position empty and disabled, the
  // channels enabled but empty, the swatch black.
  Colors->GetNode(0)->SetSelected(true);
  S = GradientToolState(&Gradient, false);
  EXPECT_FALSE(S.Inputs[giPosition].Enabled);
  EXPECT_TRUE(S.Inputs[giPosition].Text.empty());
  EXPECT_TRUE(S.Inputs[giRed].Enabled);
  // The two nodes are red and blue, so their red values of 255 and 0 differ and the field stays
  // empty. An input with differing values remains enabled so that one value can be typed for both
  // nodes; only the position is switched off.
  EXPECT_TRUE(S.Inputs[giRed].Text.empty());
  EXPECT_TRUE(S.Inputs[giGreen].Enabled);
  EXPECT_EQ(S.Inputs[giGreen].Text, "0") << "the same green in both";
  EXPECT_EQ(S.SwatchColor, clBlack);
  EXPECT_EQ(S.SwatchOpacity, 255);
}

TEST_F(ToolGradientState, AMaskLayerShowsOpacityAsGreyOnTheOpacityList) {
  TGradientOpacityItems* Opacities = Gradient.GetOpacityItems();
  InGradientUpdate(Gradient, "", [&] {
    Opacities->Clear();
    Opacities->GetNode(Opacities->InsertNode(100))->SetOpacity(64);
  });
  Opacities->GetNode(0)->SetSelected(true);
  // The next call has to start with the colour list active, or the check that it made the opacity
  // list active would prove nothing. With a mask, GradientToolState changes the gradient and does
  // not only read it.
  ASSERT_TRUE(Gradient.GetColorItems()->GetActive());
  const TGradientToolState S = GradientToolState(&Gradient, true);
  EXPECT_TRUE(Opacities->GetActive()) << "made active";
  EXPECT_FALSE(S.ColorActive);
  EXPECT_EQ(S.Inputs[giOpacity].Text, "64");
  EXPECT_FALSE(S.Inputs[giRed].LabelEnabled);
  // An opacity of 64 is 0x40, used for all three channels of the grey.
  EXPECT_EQ(S.SwatchColor, TColor(0x404040));
  EXPECT_EQ(S.SwatchOpacity, 64);
  EXPECT_FALSE(S.SelectColor);
  // Linked lists show no check mark in mask mode.
  Gradient.SetLinked(true);
  EXPECT_TRUE(GradientToolState(&Gradient, false).Linked);
  EXPECT_FALSE(GradientToolState(&Gradient, true).Linked);
}

// --- commands over a gradient --------------------------------------------------------

TEST_F(ToolGradientState, PastedTextThatDoesNotParseLeavesTheGradientUsable) {
  const std::string Before = CopyGradientText(Gradient, "Before", true, true, false);
  // "maybe" is no value for smooth, so reading stops with an exception after the update has begun.
  // The update must be closed on that path too, as an open one would hold back later changes; the
  // count of 0 and the successful paste below check this.
  EXPECT_ANY_THROW(PasteGradient(Gradient, "x {\r\ngradient:\r\n  smooth=maybe\r\n}\r\n", false, false));
  EXPECT_EQ(Gradient.GetUpdateCount(), 0) << "the update was closed";
  // A copy pastes back.
  Gradient.GetColorItems()->Clear();
  PasteGradient(Gradient, Before, false, false);
  EXPECT_EQ(Gradient.GetColorItems()->GetCount(), 2);
  EXPECT_EQ(Gradient.GetColorItems()->GetNode(1)->GetColor() & 0xFFFFFF, 0xFF0000u);
}

TEST_F(ToolGradientState, AFailingMapFileNamesTheFileAndClosesTheUpdate) {
  TTempConfigHome Home;
  const std::string Missing = Home.Folder + "/none.MAP";
  try {
    LoadGradient(Gradient, Missing, "", false);
    // Reached only when nothing was thrown, so a load that wrongly succeeds fails the test instead
    // of skipping the check of the message.
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Could not open MAP palette file '" + Missing + "'");
  }
  EXPECT_EQ(Gradient.GetUpdateCount(), 0);
  const std::string Short = Home.Folder + "/short.map";
  // The stream is a temporary that closes at the end of the statement, so the line is on disk
  // before LoadGradient opens the file. Its single colour is too little for a palette.
  std::ofstream(Short) << "1 2 3\n";
  try {
    LoadGradient(Gradient, Short, "", false);
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Error reading MAP palette file");
  }
  EXPECT_EQ(Gradient.GetUpdateCount(), 0);
  EXPECT_EQ(Gradient.GetColorItems()->GetCount(), 2) << "unchanged";
}

// --- the window ------------------------------------------------------------------------

// While it lives, no file of the process may grow beyond Limit bytes.
class TToolGradientFileSizeLimit {
public:
  explicit TToolGradientFileSizeLimit(rlim_t Limit) {
    getrlimit(RLIMIT_FSIZE, &FFormer);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead, and the code under test can report it.
    FFormerHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Lowered = FFormer;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    Lowered.rlim_cur = Limit;
    setrlimit(RLIMIT_FSIZE, &Lowered);
  }
  ~TToolGradientFileSizeLimit() {
    // The limit is lifted before the former signal handling returns, so no write in between can
    // meet the low limit with the default action in force.
    setrlimit(RLIMIT_FSIZE, &FFormer);
    std::signal(SIGXFSZ, FFormerHandler);
  }

private:
  rlimit FFormer{};
  void (*FFormerHandler)(int) = nullptr;
};

// Prepares the control sets, replaces the clipboard reader and keeps the formula library's
// operations, so that a test can install its own callbacks. A test usually calls MakeWindow and
// then ActiveFractalWindow, which also lets the tool window show that it follows a later
// activation.
class ToolGradientWindow : public testing::Test, public TUiShellTestBase {
protected:
  ToolGradientWindow() {
    StartControlSet();
    StartAnimCtrls();
    FFormerReader = SetClipboardTextReader(&TFakePasteboard::ReadInstalled);
    // The operations are copied by value, as tests overwrite members of the shared object in
    // place.
    FFormerLibrary = FormulaLibraryOperations();
  }
  ~ToolGradientWindow() override {
    SetGradientColorDialogRun(nullptr);
    // The tool windows go first, while the fake pasteboard and the callbacks still exist. Left to
    // the order of the members, Pasteboard would be destroyed before Tools. The callbacks are then
    // replaced because they refer to local variables of a test that has ended.
    Tools.reset();
    FormulaLibraryOperations() = FFormerLibrary;
    SetClipboardTextReader(FFormerReader);
  }
  TGradientToolForm* MakeWindow() {
    Config = Tools->RegisterTool<TGradientToolForm>();
    // The cast gives null when the registered form is of another type, which the first window test
    // checks before it uses the pointer.
    return dynamic_cast<TGradientToolForm*>(Config->GetForm());
  }
  // A fractal window made active, its document opened (no undo step yet).
  TFractalForm* ActiveFractalWindow() {
    TFractalForm* Form = NewFractalForm();
    Form->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
    GetFractalManager()->SetActiveForm(Form);
    return Form;
  }
  static std::string UndoCaption(TFractalForm* Form) {
    THistoryList* History = Form->GetFractal()->GetHistory();
    // The caption of the current step, which after a command is the step that command has just
    // added.
    return History->GetCurrent().GetCaption();
  }
  static int32_t UndoCount(TFractalForm* Form) { return Form->GetFractal()->GetHistory()->GetCount(); }

  std::unique_ptr<TToolManager> Tools = std::make_unique<TToolManager>(nullptr);
  TToolConfig* Config = nullptr;
  TFakePasteboard Pasteboard;

private:
  TClipboardTextReader FFormerReader = nullptr;
  TFormulaLibraryOperations FFormerLibrary;
};

std::vector<std::string> ItemNames(TGradientToolForm& Window) {
  std::vector<std::string> Names;
  TMenuItem* Items = Window.PopupMenu->GetItems();
  for (int32_t I = 0; I < Items->GetCount(); ++I) Names.push_back(Items->GetItem(I)->GetName());
  return Names;
}

TEST_F(ToolGradientWindow, WithoutAFractalWindowTheCurvesSayWhyAndTheMenuIsOff) {
  TGradientToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->GetCaption(), "Gradient");
  EXPECT_EQ(Window->GetGradient(), nullptr);
  // Only one curve in the bar carries the message, so green and saturation, the middle curves of
  // their bars, have the text while red has none, although it is disabled as well.
  for (TGradientCurveType Type : {gctGreen, gctSaturation})
    EXPECT_EQ(Window->GetCurve(Type)->GetMessage(), "(Disabled because there is no open fractal window)");
  EXPECT_EQ(Window->GetCurve(gctRed)->GetMessage(), "");
  for (int32_t I = 0; I < GradientCurveTypeCount; ++I)
    EXPECT_FALSE(Window->GetCurve(static_cast<TGradientCurveType>(I))->GetEnabled()) << I;
  EXPECT_EQ(Window->GetCurve(gctRed)->GetHelpContext(), 4215);
  EXPECT_EQ(Window->GetCurve(gctLuminance)->GetHelpContext(), 4216);
  EXPECT_EQ(Window->GetCurve(gctOpacity)->GetHelpContext(), 4217);
  EXPECT_EQ(Window->GetKeyPanel()->GetHelpContext(), 4218);
  EXPECT_FALSE(Window->OpenItem->GetEnabled());
  EXPECT_FALSE(Window->InsertButton->GetEnabled());
  EXPECT_FALSE(Window->RotationTrackBar->GetEnabled());

  // The menu's 30 items in order, eight of them separators.
  const std::vector<std::string> Expected{
      "InsertItem",     "DeleteItem",          "InsertDeleteDivider", "SelectItem",          "RandomizeColorItem",
      "EyedropperItem", "N7",                  "OpenItem",            "SaveItem",            "N16",
      "CopyItem",       "CopyColorItem",       "CopyOpacityItem",     "PasteItem",           "N4",
      "SelectAllItem",  "InvertSelectionItem", "N3",                  "LinkItem",            "N5",
      "SmoothCurvesItem", "N8",                "RandomizeItem",       "RandomizeBrightItem", "RandomizeMistyItem",
      "RandomizeCustomItem", "N2",             "AdjustColorsItem",    "ReverseItem",         "InvertItem"};
  EXPECT_EQ(ItemNames(*Window), Expected);
  int32_t Separators = 0;
  // The separators are counted in the table of menu rows, where a caption of "-" marks one. Each
  // comparison adds 1 or 0 to the sum.
  for (const TGradientToolMenuRow& Row : GradientToolMenuRows()) Separators += std::string(Row.Caption) == "-";
  EXPECT_EQ(Separators, 8);
  EXPECT_EQ(Window->DeleteItem->GetShortCut(), 16430);
  EXPECT_EQ(Window->EyedropperItem->GetShortCut(), 24645);
  EXPECT_EQ(Window->InsertItem->GetHelpContext(), 5800);
  EXPECT_EQ(Window->InsertItem->GetGroupIndex(), 0);
  EXPECT_EQ(Window->SelectItem->GetGroupIndex(), 9);
}

TEST_F(ToolGradientWindow, TheActiveLayersGradientAndAMaskLayer) {
  TGradientToolForm* Window = MakeWindow();
  TFractalForm* Form = ActiveFractalWindow();
  TLayer* Layer = Form->GetFractal()->GetActiveLayer();
  ASSERT_NE(Layer, nullptr);
  // The tool window was created before the fractal window, so it has taken up the gradient on the
  // activation itself, without a call of Refresh.
  EXPECT_EQ(Window->GetGradient(), Layer->GetGradient());
  EXPECT_EQ(Window->GetCaption(), "Gradient - " + Form->GetFractal()->GetTitle() + ", " + Layer->GetCaption());
  for (TGradientCurveType Type : {gctGreen, gctSaturation}) EXPECT_EQ(Window->GetCurve(Type)->GetMessage(), "");
  EXPECT_TRUE(Window->GetCurve(gctRed)->GetEnabled());
  EXPECT_EQ(Window->GetCurve(gctRed)->GetGradient(), Layer->GetGradient());
  EXPECT_TRUE(Window->OpenItem->GetEnabled());

  // A mask layer: the colour curves off, the opacity curve grey, the
  // opacity list active, also after a paste and an open.
  TGradient* Gradient = Layer->GetGradient();
  // The colour list is made active on purpose, so that the later check shows that mask mode has
  // switched to the opacity list.
  Gradient->GetColorItems()->SetActive(true);
  Layer->SetMask(lmMask);
  Window->Refresh();
  EXPECT_TRUE(Window->GetMaskMode());
  for (TGradientCurveType Type : {gctRed, gctGreen, gctBlue, gctHue, gctSaturation, gctLuminance})
    EXPECT_FALSE(Window->GetCurve(Type)->GetEnabled()) << int(Type);
  EXPECT_TRUE(Window->GetCurve(gctOpacity)->GetEnabled());
  EXPECT_TRUE(Window->GetCurve(gctOpacity)->GetShowOpacity());
  EXPECT_EQ(Window->GetCurve(gctGreen)->GetMessage(),
            "(Disabled because mask layers only use the opacity part of the gradient)");
  EXPECT_TRUE(Gradient->GetOpacityItems()->GetActive());

  // A gradient unlike the layer's: one green node.
  TGradient Source(nullptr);
  InGradientUpdate(Source, "", [&] {
    Source.GetColorItems()->Clear();
    Source.GetColorItems()->GetNode(Source.GetColorItems()->InsertNode(0))->SetColor(0x00FF00);
  });
  Source.GetColorItems()->SetActive(true);
  // The text goes onto the fake pasteboard, from which the window's paste handler reads it through
  // the installed clipboard reader.
  Pasteboard.WriteText(CopyGradientText(Source, "Source", true, true, false));
  Window->PasteItemClick(nullptr);
  EXPECT_TRUE(Gradient->GetOpacityItems()->GetActive()) << "after paste";
  EXPECT_EQ(UndoCaption(Form), "Paste");

  const std::string File = Home.Folder + "/mask.kgr";
  SaveGradientEntry(Source, File, "Source", "Source", true, true);
  // Takes the place of the file browser: it names the file and the entry and returns true, as a
  // confirmed choice does.
  FormulaLibraryOperations().BrowseForReplacement = [&](TFileTypeId Type, std::string& FileName, std::string& Entry,
                                                        const std::string&, int32_t) {
    EXPECT_EQ(Type, fiGradient);
    FileName = File;
    Entry = "Source";
    return true;
  };
  // The paste has left the opacity list active. The colour list is activated again, since
  // otherwise the check after opening would hold even if opening did not touch the lists.
  Gradient->GetColorItems()->SetActive(true);
  Gradient->GetColorItems()->Reverse();
  Window->OpenItemClick(nullptr);
  EXPECT_TRUE(Gradient->GetOpacityItems()->GetActive()) << "after open";
  EXPECT_EQ(UndoCaption(Form), "Open Gradient");

  // Back to a plain layer.
  Layer->SetMask(lmNormal);
  Window->Refresh();
  EXPECT_TRUE(Window->GetCurve(gctRed)->GetEnabled());
  EXPECT_FALSE(Window->GetCurve(gctOpacity)->GetShowOpacity());

  // A layer group active: no gradient, and the curves say why.
  ASSERT_NE(Form->GetFractal()->NewGroup("Group"), nullptr);
  // The new group is now the active item. It has no gradient, so the window has to let go of the
  // layer's gradient and give the reason that fits a group, not the one for masks.
  Window->Refresh();
  EXPECT_EQ(Window->GetGradient(), nullptr);
  EXPECT_EQ(Window->GetCurve(gctSaturation)->GetMessage(), "(Disabled because layer groups do not have a gradient)");
  EXPECT_EQ(Window->GetCaption(), "Gradient - " + Form->GetFractal()->GetTitle() + ", Group");
  EXPECT_FALSE(Window->OpenItem->GetEnabled());
  EXPECT_FALSE(Window->RotationTrackBar->GetEnabled());
  EXPECT_FALSE(Window->GetCurve(gctOpacity)->GetEnabled());

  // The window without its fractal window.
  GetFractalManager()->SetActiveForm(nullptr);
  EXPECT_EQ(Window->GetGradient(), nullptr);
  EXPECT_EQ(Window->GetCaption(), "Gradient");
}

TEST_F(ToolGradientWindow, SelectColorLeavesAStepOnlyWhenTheColourChanged) {
  TGradientToolForm* Window = MakeWindow();
  TFractalForm* Form = ActiveFractalWindow();
  TGradient* Gradient = Window->GetGradient();
  ASSERT_NE(Gradient, nullptr);
  TGradientColorItems* Colors = Gradient->GetColorItems();
  Colors->SetActive(true);
  Colors->SelectNone();
  Colors->GetNode(0)->SetSelected(true);
  // The top byte is masked off here and in the comparisons below, so only the three colour
  // channels count.
  const uint32_t Original = Colors->GetNode(0)->GetColor() & 0xFFFFFF;
  const int32_t Steps = UndoCount(Form);

  struct TCase {
    const char* Name;
    bool Ok;
    TColor Color;  // 0xFFFFFFFF: the colour it started with
  };
  // A marker outside the 24 bits of a colour, so it cannot be mistaken for one that a case sets.
  const TColor Same = 0xFFFFFFFF;
  const TCase Cases[] = {{"cancel after a change", false, 0x123456}, {"OK without change", true, Same}};
  for (const TCase& Case : Cases) {
    // Takes the place of the colour dialog. It may change Values and call Preview, which applies
    // the colour to the gradient at once, and its result stands for OK or Cancel. After a
    // previewed change and Cancel, the original colour must be back with no step left in the
    // history.
    SetGradientColorDialogRun([&](TColorDialogValues& Values, bool, const auto& Preview) {
      EXPECT_EQ(static_cast<uint32_t>(Values.Color), Original);
      if (Case.Color != Same) {
        Values.Color = Case.Color;
        Preview(Values);
        EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, static_cast<uint32_t>(Case.Color)) << "previewed";
      }
      return Case.Ok;
    });
    Window->SelectItemClick(nullptr);
    EXPECT_EQ(UndoCount(Form), Steps) << Case.Name;
    EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, Original) << Case.Name;
  }

  // Preview switched off: the gradient goes back; on OK the change is one
  // step, and the switch is kept for the next time.
  SetGradientColorDialogRun([&](TColorDialogValues& Values, bool OpacityEnabled, const auto& Preview) {
    EXPECT_TRUE(Values.Preview);
    EXPECT_FALSE(OpacityEnabled) << "the colour list is active";
    Values.Color = 0x00FF00;
    Preview(Values);
    // With Preview off, the second call takes the green back although Values.Color still holds it.
    // The OK that follows applies it for good, so the whole sequence counts as one step and not
    // one per preview.
    Values.Preview = false;
    Preview(Values);
    EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, Original) << "reverted";
    return true;
  });
  Window->SelectItemClick(nullptr);
  EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(UndoCount(Form), Steps + 1);
  EXPECT_EQ(UndoCaption(Form), "Select Color");
  EXPECT_FALSE(GetUIConfigManager()->GetGradientConfig()->PreviewEnabled);
}

TEST_F(ToolGradientWindow, CommandsLeaveTheirUndoCaptions) {
  TGradientToolForm* Window = MakeWindow();
  TFractalForm* Form = ActiveFractalWindow();
  TGradient* Gradient = Window->GetGradient();
  ASSERT_NE(Gradient, nullptr);
  Gradient->GetColorItems()->SetActive(true);
  struct TCase {
    void (TGradientToolForm::*Command)(TObject*);
    const char* Caption;
  };
  // The commands run one after another on the same gradient. A null caption means that the command
  // is run but the history is not compared; the smooth switch is checked on its own below, since
  // its caption depends on its state.
  const TCase Cases[] = {
      {&TGradientToolForm::SelectAllItemClick, nullptr},
      {&TGradientToolForm::ReverseItemClick, "Reverse Gradient"},
      {&TGradientToolForm::InvertItemClick, "Invert Gradient"},
      {&TGradientToolForm::RandomizeItemClick, "Randomize Gradient"},
      {&TGradientToolForm::RandomizeBrightItemClick, "Randomize Gradient"},
      {&TGradientToolForm::RandomizeMistyItemClick, "Randomize Gradient"},
      {&TGradientToolForm::SmoothItemClick, nullptr},
      {&TGradientToolForm::DeleteItemClick, "Delete Gradient Points"},
  };
  for (const TCase& Case : Cases) {
    (Window->*Case.Command)(nullptr);
    if (Case.Caption != nullptr) {
      EXPECT_EQ(UndoCaption(Form), Case.Caption);
    }
  }
  // The smooth switch toggles, with its caption either way.
  const bool Smooth = Gradient->GetColorItems()->GetSmooth();
  Window->SmoothItemClick(nullptr);
  EXPECT_EQ(UndoCaption(Form), Smooth ? "Linear Curves" : "Smooth Curves");
  EXPECT_EQ(Window->SmoothCurvesItem->GetChecked(), !Smooth);
}

TEST_F(ToolGradientWindow, InputsSetTheSelectionAndRefuseBadText) {
  TGradientToolForm* Window = MakeWindow();
  ActiveFractalWindow();
  TGradient* Gradient = Window->GetGradient();
  ASSERT_NE(Gradient, nullptr);
  TGradientColorItems* Colors = Gradient->GetColorItems();
  Colors->SetActive(true);
  Colors->SelectNone();
  Colors->GetNode(0)->SetSelected(true);
  Window->UpdateControls();
  // Typed over the whole text, as the user types, then Return.
  auto Type = [](TAdvEdit* Edit, const std::string& Text) {
    // The whole text is selected first so that the new text replaces it instead of being inserted,
    // and Return then commits the input.
    Edit->SetSelStart(0);
    Edit->SetSelLength(static_cast<int32_t>(Edit->GetText().size()));
    Edit->SetSelText(Text);
    Edit->Perform(WM_KEYDOWN, VK_RETURN, 0);
  };
  Type(Window->RedInput, "17");
  EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFF, 17u);
  EXPECT_EQ(Window->RedInput->GetText(), "17");
  // Refused texts go back to the last one and change nothing.
  for (const char* Bad : {"256", "-1", "x"}) {
    Type(Window->RedInput, Bad);
    EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFF, 17u) << Bad;
  }
  // 360 is above the largest hue of 359 and is refused, and the 120 that follows shows that the
  // field still takes a valid value.
  Type(Window->HueInput, "360");
  Type(Window->HueInput, "120");
  EXPECT_EQ(Colors->GetNode(0)->GetHue(), 120);
  // The position of the one selected node; with two selected none.
  Type(Window->PositionInput, "42");
  EXPECT_EQ(Colors->GetNode(0)->GetPosition(), 42);
  Colors->SelectAll();
  Window->UpdateControls();
  EXPECT_FALSE(Window->PositionInput->GetEnabled());
  EXPECT_TRUE(Window->PositionInput->GetText().empty());
  EXPECT_EQ(Colors->GetSelectedPosition(), GradientMixedSelection);

  // An up-down click is the input of its edit.
  Colors->SelectNone();
  Colors->GetNode(0)->SetSelected(true);
  Window->UpdateControls();
  // Sets the up-down control and its edit to the same number, as a real click would leave them.
  // The edit is set quietly, so it is the click handler that carries the 200 into the gradient,
  // where blue is the third byte.
  Window->BlueUpDown->SetPosition(200);
  Window->BlueInput->SetTextQuiet("200");
  Window->UpDownClick(Window->BlueUpDown, btNext);
  EXPECT_EQ((Colors->GetNode(0)->GetColor() >> 16) & 0xFF, 200u);

  // Ctrl+Right selects the next node, Ctrl+Left the one before.
  Colors->SelectNone();
  Colors->GetNode(0)->SetSelected(true);
  EXPECT_TRUE(Window->HandleShortCut(ShortCut(VK_RIGHT, {ssCtrl})));
  // The remainder covers a gradient with a single node, where the next node is the same one again:
  // 1 % 1 is 0.
  EXPECT_TRUE(Colors->GetNode(1 % Colors->GetCount())->GetSelected());
  EXPECT_FALSE(Window->HandleShortCut(ShortCut(VK_RIGHT, {ssCtrl, ssShift}))) << "exactly Ctrl";
  EXPECT_FALSE(Window->HandleShortCut(ShortCut(VK_DELETE, {ssCtrl})));
}

TEST_F(ToolGradientWindow, TheMenuFromTheMoreButtonHidesInsertAndDelete) {
  TGradientToolForm* Window = MakeWindow();
  ActiveFractalWindow();
  ASSERT_EQ(Window->MoreButton->GetMenu(), Window->PopupMenu);
  // The handler decides by the component that opened the menu, so it has to be set before
  // PopupMenuPopup is called, here first to the button and later to a curve.
  Window->PopupMenu->SetPopupComponent(Window->MoreButton);
  Window->PopupMenuPopup(Window->PopupMenu);
  for (TMenuItem* Item : {Window->InsertItem, Window->DeleteItem, Window->InsertDeleteDivider})
    EXPECT_FALSE(Item->GetVisible()) << Item->GetName();
  EXPECT_FALSE(Window->PasteItem->GetEnabled()) << "nothing to paste";
  // Copying fills the pasteboard, which was empty until now, so Paste is enabled the next time the
  // menu opens.
  Window->CopyItemClick(nullptr);
  Window->PopupMenu->SetPopupComponent(Window->GetCurve(gctRed));
  Window->PopupMenuPopup(Window->PopupMenu);
  for (TMenuItem* Item : {Window->InsertItem, Window->DeleteItem, Window->InsertDeleteDivider})
    EXPECT_TRUE(Item->GetVisible()) << Item->GetName();
  EXPECT_TRUE(Window->PasteItem->GetEnabled());

  // Insert toggles the mode of all curves; one insertion ends it.
  Window->InsertItemClick(nullptr);
  EXPECT_TRUE(Window->InsertButton->GetDown());
  EXPECT_TRUE(Window->InsertItem->GetChecked());
  for (int32_t I = 0; I < GradientCurveTypeCount; ++I)
    EXPECT_TRUE(Window->GetCurve(static_cast<TGradientCurveType>(I))->GetInsertMode()) << I;
  Window->InsertItemClick(nullptr);
  EXPECT_FALSE(Window->GetInsertMode());
  Window->InsertItemClick(nullptr);
  TGradientCurve* Blue = Window->GetCurve(gctBlue);
  // Calls the event a curve raises after inserting a node. It comes from the blue curve, yet
  // insert mode has to end for the red one too, and the button has to come up.
  Blue->OnInsert(Blue);
  EXPECT_FALSE(Window->GetInsertMode());
  EXPECT_FALSE(Window->InsertButton->GetDown());
  EXPECT_FALSE(Window->GetCurve(gctRed)->GetInsertMode());
}

// The eyedropper's callback: tracking shows the colour in the swatch, a
// click sets the selection's colour and ends the run, an abort shows the
// selection again.
TEST_F(ToolGradientWindow, TheEyedropperShowsTracksAndSetsTheSelectedColour) {
  TGradientToolForm* Window = MakeWindow();
  ActiveFractalWindow();
  TGradient* Gradient = Window->GetGradient();
  ASSERT_NE(Gradient, nullptr);
  TGradientColorItems* Colors = Gradient->GetColorItems();
  Colors->SetActive(true);
  Colors->SelectNone();
  Colors->GetNode(0)->SetSelected(true);
  const TColor Selected = static_cast<TColor>(Colors->GetNode(0)->GetColor() & 0xFFFFFF);
  struct TStep {
    TEyedropAction Action;
    TColor Color;
    TColor Swatch;
    bool Checked;
  };
  // The steps build on one another. Tracking changes the swatch only, so the abort, whose own
  // colour is ignored, can return to the selected node's colour. Tracking again checks the menu
  // item once more, and only the click writes its colour into the node.
  const TStep Steps[] = {{eaDefault, 0, Selected, true},
                         {eaTrack, 0x102030, 0x102030, true},
                         {eaAbort, 0x405060, Selected, false},
                         {eaTrack, 0x708090, 0x708090, true},
                         {eaClick, 0x0A0B0C, 0x0A0B0C, false}};
  for (const TStep& Step : Steps) {
    Window->EyedropCallback(Step.Action, Step.Color, nullptr);
    EXPECT_EQ(Window->SelectedBox->GetColor(), Step.Swatch) << int(Step.Action);
    EXPECT_EQ(Window->EyedropperItem->GetChecked(), Step.Checked) << int(Step.Action);
  }
  EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, 0x0A0B0Cu);
}

// Save over a file with two entries of the gradient's title: the new entry
// is written first and only then the two others go; a failed write keeps
// both.
TEST_F(ToolGradientWindow, SavingReplacesTheTitledEntriesOnlyAfterTheWrite) {
  TGradientToolForm* Window = MakeWindow();
  TFractalForm* Form = ActiveFractalWindow();
  TGradient* Gradient = Window->GetGradient();
  ASSERT_NE(Gradient, nullptr);
  ASSERT_EQ(Gradient->GetTitle(), "");
  // An untitled gradient is offered the document's title and its layer's
  // caption.
  const std::string Untitled =
      Form->GetFractal()->GetTitle() + ", " + Form->GetFractal()->GetActiveItem()->GetCaption();
  const std::string File = Home.Folder + "/saved.kgr";
  TGradient Old(nullptr);
  SaveGradientEntry(Old, File, "Sunset", "Sunset", true, true);
  TGradient Other(nullptr);
  SaveGradientEntry(Other, File, "Other", "Other", true, true);
  {
    // A second entry of the same title (another case) under another name.
    TEntryFileHandle Handle = FileManager()->OpenFile(File, efOpenExisting);
    std::lock_guard Guard(*Handle);
    // The entries are scanned while the lock is held and before the append, so the new entry is
    // added to a known list.
    Handle->Scan();
    TParWriter Writer;
    Old.WritePar(Writer, {gsColor, gsCaption}, std::string("SUNSET"));
    Writer.Finish();
    // The writer is set back to its start so that AppendEntry takes the text from the beginning.
    Writer.SetPosition(0);
    Handle->AppendEntry(Writer, "Sunset1", "", ecUncompressed, ekEntry);
  }
  auto Entries = [&] {
    TEntryFileHandle Handle = FileManager()->OpenFile(File, efOpenExisting);
    Handle->Scan();
    std::vector<std::pair<std::string, std::string>> Result;
    for (int32_t I = 0; I < Handle->GetCount(); ++I)
      Result.emplace_back(Handle->GetEntry(I)->GetName(), Handle->GetEntry(I)->GetTitle());
    return Result;
  };
  const auto Before = Entries();
  ASSERT_EQ(Before.size(), 3u);
  int32_t Browsed = 0;
  // Takes the place of the save dialog and asks to replace entries titled "Sunset". The offered
  // title is compared in the first run only, when the gradient is still untitled.
  FormulaLibraryOperations().BrowseForSaveEntry = [&](std::string& FileName, std::string& Entry, std::string& Title,
                                                      bool& SaveColors, bool& SaveOpacity, std::string& Replace) {
    ++Browsed;
    EXPECT_TRUE(SaveColors && SaveOpacity) << "both preset";
    if (Browsed == 1) {
      EXPECT_EQ(Title, Untitled);
    }
    FileName = File;
    Entry = "Sunset";
    Title = "Sunset";
    Replace = "Sunset";
    return true;
  };
  {
    // The limit equals the present size, so the file cannot grow and appending the new entry
    // fails. The inner block ends the limit before the second save, which has to succeed.
    const TToolGradientFileSizeLimit Limit(fs::file_size(File));
    EXPECT_ANY_THROW(Window->SaveItemClick(nullptr));
  }
  EXPECT_EQ(Entries(), Before);
  Window->SaveItemClick(nullptr);
  EXPECT_EQ(Browsed, 2);
  const auto After = Entries();
  ASSERT_EQ(After.size(), 2u);
  // Before held Sunset, Other and Sunset1, in that order. Both Sunset titles are gone, the second
  // matched without regard to case, so Other comes first and the new entry follows it.
  EXPECT_EQ(After[0], Before[1]);
  EXPECT_EQ(After[1].second, "Sunset");
  EXPECT_NE(After[1].first, "Sunset") << "a name unique while the old ones were there";
  EXPECT_EQ(Gradient->GetTitle(), "Sunset");
}

// The copy is told the document's animation mode: an animated rotation
// goes with its keys only while the document animates, else as the value
// of the current frame.
TEST_F(ToolGradientWindow, ACopyCarriesKeysOnlyWhileTheDocumentAnimates) {
  TGradientToolForm* Window = MakeWindow();
  TFractalForm* Form = ActiveFractalWindow();
  TInteractiveFractal* Document = Form->GetFractal();
  TAnimationController& Controller = Document->GetAnimationController();
  TGradient* Gradient = Window->GetGradient();
  ASSERT_NE(Gradient, nullptr);
  auto* Rotation = dynamic_cast<IAnimatedObject*>(Gradient->GetColorItems()->GetOwnRotation());
  ASSERT_NE(Rotation, nullptr);
  Document->BeginUpdate();
  Controller.SetFrameCount(20);
  Rotation->SetAsText("\"30@#0LL90@#1600\"");
  Document->EndUpdate();
  ASSERT_TRUE(Rotation->GetState().Contains(asAnimated)) << Rotation->GetAsText();
  const std::string Keys = "rotation=" + Rotation->GetAsText();
  const std::string Value = "rotation=" + Rotation->GetValueText();
  // The two texts must differ, or the searches below could not tell a copy with keys from one with
  // the current value.
  ASSERT_NE(Keys, Value);
  // The animated case runs last on purpose, as the text it leaves on the pasteboard is what the
  // paste below needs.
  for (const bool Animate : {false, true}) {
    SCOPED_TRACE(Animate);
    Controller.SetAnimate(Animate);
    Window->CopyItemClick(nullptr);
    EXPECT_EQ(Pasteboard.Content.find(Keys) != std::string::npos, Animate) << Pasteboard.Content;
    EXPECT_EQ(Pasteboard.Content.find(Value) != std::string::npos, !Animate) << Pasteboard.Content;
  }
  // What was copied while animating pastes back with its keys.
  Document->BeginUpdate();
  // The keys are cleared first, so finding them after the paste shows that they came from the
  // copied text.
  Rotation->SetAsText("0");
  Document->EndUpdate();
  Window->PasteItemClick(nullptr);
  EXPECT_EQ("rotation=" + Rotation->GetAsText(), Keys);
  Controller.SetAnimate(false);
}

// Along the program's path: parameter text pasted into the window's
// gradient reaches the colour table the calculation reads.
TEST_F(ToolGradientWindow, PastedColoursReachTheLayersColourTable) {
  TGradientToolForm* Window = MakeWindow();
  TFractalForm* Form = ActiveFractalWindow();
  TGradient Source(nullptr);
  InGradientUpdate(Source, "", [&] {
    TGradientColorItems* Colors = Source.GetColorItems();
    Colors->Clear();
    Colors->GetNode(Colors->InsertNode(0))->SetColor(0x2040E0);
  });
  Pasteboard.WriteText(CopyGradientText(Source, "One colour", true, false, false));
  Window->PasteItemClick(nullptr);
  TGradient* Gradient = Form->GetFractal()->GetActiveLayer()->GetGradient();
  EXPECT_EQ(Gradient->GetColorItems()->GetCount(), 1);
  // A single node gives one colour over the whole range, so the start, the middle and the end must
  // agree. The table has 128 entries for each position, so 399 reads entry 51072.
  for (int32_t Position : {0, 100, 399}) EXPECT_EQ(Gradient->GetColorTable()[Position * 128] & 0xFFFFFF, 0x2040E0u);
  EXPECT_EQ(UndoCaption(Form), "Paste");

  // What the window copies pastes as the same gradient.
  Window->CopyColorItemClick(nullptr);
  // The test's own WriteText was the first change, so a count above 1 shows that the window has
  // written to the pasteboard too.
  EXPECT_EQ(Pasteboard.GetChangeCount() > 1, true);
  EXPECT_EQ(GetClipboardManager()->GetFormat(), cfGradient);
}

}  // namespace
