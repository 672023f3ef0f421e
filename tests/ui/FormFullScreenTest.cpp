/*
 * Checks three layers of the full screen window: the arithmetic that places the image, the table
 * that maps a key and shift state to an action, and the handler that carries the action out on a
 * real form. The handler tests share the global select area, which the fixture resets when a test
 * ends. The handler takes the key by reference and sets it to 0 once used, so the tests assign it
 * again before the next press.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fractal/FracSelect.h"
#include "platform/rtl/UITypes.h"
#include "platform/vcl/Menus.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormFullScreen.h"

namespace {

// With scale 2, 2401 x 1601 pixels become 1201 x 801 points. The left edge is (1280 - 1201) / 2 =
// 39 and the top (1024 - 801) / 2 = 111, both cut down, and adding the size gives 1240 and 912.
TEST(FullScreen, TheImageIsCentredAtItsSizeInPointsRoundedUp) {
  EXPECT_EQ(FullScreenImageRect(1280, 1024, 2400, 1600, 2), (TRect{40, 112, 1240, 912}));
  EXPECT_EQ(FullScreenImageRect(1280, 1024, 2401, 1601, 2), (TRect{39, 111, 1240, 912}));
  EXPECT_EQ(FullScreenImageRect(1280, 1024, 640, 480, 1), (TRect{320, 272, 960, 752}));
  // Larger than the form: centred all the same, over both edges.
  EXPECT_EQ(FullScreenImageRect(100, 100, 300, 200, 1), (TRect{-100, -50, 200, 150}));
}

TEST(FullScreen, KeyTable) {
  using F = TFractalForm;
  const TShiftState None, Ctrl{ssCtrl}, CtrlShift{ssCtrl, ssShift};
  struct TCase {
    uint16_t Key;
    TShiftState Shift;
    TFullScreenKey Expected;
  };
  // Items are named by pointers to members of the form class, so the table can be checked without
  // creating a form.
  const auto Click = [](TMenuItem* F::*Item) { return TFullScreenKey{fskClick, Item, adjNone}; };
  const TFullScreenKey Close{fskClose, nullptr, adjNone}, Nothing{};
  const TCase Cases[] = {
      {'1', Ctrl, Click(&F::PopupRandomizeItem)},
      {'2', Ctrl, Click(&F::PopupRandomizeBrightItem)},
      {'3', Ctrl, Click(&F::PopupRandomizeMistyItem)},
      {'4', Ctrl, Click(&F::PopupRandomizeCustomItem)},
      {'C', Ctrl, Click(&F::CopyItem)},
      {'F', Ctrl, Close},
      {'J', Ctrl, Click(&F::PopupAdjustItem)},
      {'V', Ctrl, Click(&F::PasteItem)},
      {'Y', Ctrl, Click(&F::RedoItem)},
      {'Z', Ctrl, Click(&F::UndoItem)},
      {VK_OEM_4, Ctrl, Click(&F::PopupCycleBackwardItem)},
      {VK_OEM_6, Ctrl, Click(&F::PopupCycleForwardItem)},
      {VK_SPACE, Ctrl, Click(&F::PlayItem)},
      {VK_OEM_COMMA, Ctrl, Click(&F::PreviousFrameItem)},
      {VK_OEM_COMMA, CtrlShift, Click(&F::PreviousKeyItem)},
      {VK_OEM_PERIOD, Ctrl, Click(&F::NextFrameItem)},
      {VK_OEM_PERIOD, CtrlShift, Click(&F::NextKeyItem)},
      {VK_ESCAPE, None, Close},
      {VK_PRIOR, None, {fskMode, nullptr, adjSelect}},
      {VK_F6, None, {fskMode, nullptr, adjSelect}},
      {VK_F5, None, {fskMode, nullptr, adjNone}},
      {VK_F7, None, {fskMode, nullptr, adjSwitch}},
      {VK_F3, None, Click(&F::AnimateItem)},
      // Without Ctrl the letters and digits do nothing; with it Escape and
      // the function keys do nothing.
      {'Z', None, Nothing},
      {'1', None, Nothing},
      {'F', None, Nothing},
      {VK_ESCAPE, Ctrl, Nothing},
      {VK_F3, Ctrl, Nothing},
      {'Q', Ctrl, Nothing},
  };
  for (const TCase& Case : Cases) {
    const TFullScreenKey Got = FullScreenKeyAction(Case.Key, Case.Shift);
    EXPECT_EQ(Got.Kind, Case.Expected.Kind) << "key " << Case.Key;
    EXPECT_TRUE(Got.Item == Case.Expected.Item) << "key " << Case.Key;
    EXPECT_EQ(Got.Mode, Case.Expected.Mode) << "key " << Case.Key;
  }
}

class FullScreenKeys : public testing::Test, public TUiShellTestBase {
protected:
  // This body runs before the base classes are torn down, so the shared select area has dropped
  // its box and its form pointer by then and the next test starts without either.
  ~FullScreenKeys() override {
    GetSelectArea().Cancel();
    GetSelectArea().SetForm(nullptr);
  }
};

TEST_F(FullScreenKeys, EscapeCancelsAShownBoxFirstThenCloses) {
  TFractalForm* Window = NewFractalForm();
  int32_t Closes = 0;
  const auto Close = [&] { ++Closes; };
  // F6 switches to select mode and shows the box that the first Escape then has to cancel.
  uint16_t Key = VK_F6;
  FullScreenKeyDown(*Window, Key, TShiftState(), Close);
  ASSERT_EQ(GetMouseMode(), adjSelect);
  ASSERT_TRUE(GetSelectArea().IsActive());
  Key = VK_ESCAPE;
  FullScreenKeyDown(*Window, Key, TShiftState(), Close);
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(Closes, 0);
  EXPECT_FALSE(GetSelectArea().IsActive());
  // The first Escape was used up and left Key at 0. With no box active any more, the same key now
  // reaches the close callback.
  Key = VK_ESCAPE;
  FullScreenKeyDown(*Window, Key, TShiftState(), Close);
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(Closes, 1);
}

TEST_F(FullScreenKeys, CtrlKeysClickTheWindowsItemsAndUnknownKeysPass) {
  TFractalForm* Window = NewFractalForm();
  std::vector<std::string> Clicks;
  // Deriving from TObject and taking the sender lets Click be bound as a TNotifyEvent. Both
  // recorders append to one vector, so the order of the clicks is checked too.
  struct TRecorder : TObject {
    std::vector<std::string>* Clicks;
    std::string Name;
    void Click(TObject*) { Clicks->push_back(Name); }
  };
  TRecorder Copy, Undo;
  Copy.Clicks = Undo.Clicks = &Clicks;
  Copy.Name = "copy";
  Undo.Name = "undo";
  // Without the form definition the window has no items: it gets these two.
  Window->CopyItem = new TMenuItem(Window);
  Window->UndoItem = new TMenuItem(Window);
  Window->CopyItem->SetEnabled(true);
  Window->CopyItem->OnClick = TNotifyEvent(&Copy, &TRecorder::Click);
  Window->UndoItem->SetEnabled(true);
  Window->UndoItem->OnClick = TNotifyEvent(&Undo, &TRecorder::Click);
  const auto Never = [] { ADD_FAILURE() << "closed"; };
  uint16_t Key = 'C';
  FullScreenKeyDown(*Window, Key, TShiftState{ssCtrl}, Never);
  EXPECT_EQ(Key, 0);
  Key = 'Z';
  FullScreenKeyDown(*Window, Key, TShiftState{ssCtrl}, Never);
  // A key without an action must keep its value, so that the caller can tell it was not handled.
  Key = 'Q';
  FullScreenKeyDown(*Window, Key, TShiftState{ssCtrl}, Never);
  EXPECT_EQ(Key, 'Q');
  EXPECT_EQ(Clicks, (std::vector<std::string>{"copy", "undo"}));
}

}  // namespace
