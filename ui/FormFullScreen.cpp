/*
 * Shows the active fractal window's image full screen and hands the user's input back to that
 * window. A key press runs from FormKeyDown to FullScreenKeyDown, which offers it to the selection
 * box and then carries out what the table in FullScreenKeyAction returns. The active window is
 * asked for anew at each event and never stored, so every handler has to cope with there being
 * none.
 */
#include "ui/FormFullScreen.h"

#include <cmath>

#include "controls/AdvCtrlsPanels.h"
#include "fractal/FracSelect.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/UITypes.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "ui/UiFracManager.h"

TRect FullScreenImageRect(int32_t FormWidth, int32_t FormHeight, int32_t Width, int32_t Height, double Scale) {
  // Written as a negation so that a NaN scale is caught too; Scale <= 0 would let it through to
  // the divisions.
  if (!(Scale > 0)) Scale = 1;
  // 1001 pixels at scale 2 take 501 points; rounding down would cut off the last pixel.
  const int32_t W = static_cast<int32_t>(std::ceil(Width / Scale)), H = static_cast<int32_t>(std::ceil(Height / Scale));
  // An image larger than the form gets a negative origin and overhangs both sides: 1000 in 800
  // starts at -100.
  const int32_t Left = (FormWidth - W) / 2, Top = (FormHeight - H) / 2;
  return TRect{Left, Top, Left + W, Top + H};
}

TFullScreenKey FullScreenKeyAction(uint16_t Key, TShiftState Shift) {
  using F = TFractalForm;
  // The item is a pointer to member, so the table needs no window; FullScreenKeyDown binds it to
  // one.
  const auto Click = [](TMenuItem* F::*Item) { return TFullScreenKey{fskClick, Item, adjNone}; };
  const auto Mode = [](TAdjustStatus Value) { return TFullScreenKey{fskMode, nullptr, Value}; };
  // Ctrl is the Command key.
  const bool Command = Shift.Contains(ssCtrl), ShiftKey = Shift.Contains(ssShift);
  // This branch returns for every key, so Ctrl with Escape or a function key does not reach the
  // plain keys below.
  if (Command) {
    switch (Key) {
      case '1': return Click(&F::PopupRandomizeItem);
      case '2': return Click(&F::PopupRandomizeBrightItem);
      case '3': return Click(&F::PopupRandomizeMistyItem);
      case '4': return Click(&F::PopupRandomizeCustomItem);
      case 'C': return Click(&F::CopyItem);
      case 'F': return {fskClose, nullptr, adjNone};
      case 'J': return Click(&F::PopupAdjustItem);
      case 'V': return Click(&F::PasteItem);
      case 'Y': return Click(&F::RedoItem);
      case 'Z': return Click(&F::UndoItem);
      case VK_OEM_4: return Click(&F::PopupCycleBackwardItem);
      case VK_OEM_6: return Click(&F::PopupCycleForwardItem);
      // The animation's shortcuts.
      case VK_SPACE: return Click(&F::PlayItem);
      case VK_OEM_COMMA: return Click(ShiftKey ? &F::PreviousKeyItem : &F::PreviousFrameItem);
      case VK_OEM_PERIOD: return Click(ShiftKey ? &F::NextKeyItem : &F::NextFrameItem);
      default: return {};
    }
  }
  switch (Key) {
    case VK_ESCAPE: return {fskClose, nullptr, adjNone};
    case VK_PRIOR:
    case VK_F6: return Mode(adjSelect);
    case VK_F5: return Mode(adjNone);
    case VK_F7: return Mode(adjSwitch);
    case VK_F3: return Click(&F::AnimateItem);
    default: return {};
  }
}

void FullScreenKeyDown(TFractalForm& Window, uint16_t& Key, TShiftState Shift, const std::function<void()>& Close) {
  const TAdjustStatus MouseMode = GetMouseMode();
  // A key the box accepts never reaches the table: while selecting, Escape closes the full screen
  // only if the box declines it.
  if ((MouseMode == adjSelect || MouseMode == adjInitSelect) && GetSelectArea().KeyDown(Key, Shift)) {
    Key = 0;
    return;
  }
  const TFullScreenKey Action = FullScreenKeyAction(Key, Shift);
  switch (Action.Kind) {
    case fskNone:
      return;
    case fskClick:
      // A missing or disabled item still uses up the key, since the break leads to Key = 0.
      if (TMenuItem* Item = Window.*Action.Item; Item != nullptr && Item->GetEnabled()) Item->Click();
      break;
    case fskClose:
      Close();
      break;
    case fskMode:
      Window.SetMode(Action.Mode);
      break;
  }
  Key = 0;
}

// Called here because the form's own members are gone once the base destructor runs.
TFullScreenForm::~TFullScreenForm() { BeforeDestruction(); }

void TFullScreenForm::SetImageSize(int32_t Width, int32_t Height) {
  const TRect R = FullScreenImageRect(GetClientWidth(), GetClientHeight(), Width, Height,
                                      GetControlBackingScale(this));
  Display->SetBounds(R.Left, R.Top, R.Width(), R.Height());
}

void TFullScreenForm::FormCreate(TObject*) { SetColor(clBlack); }

void TFullScreenForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TFullScreenForm::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  // Always the manager's window: the one shown here may have closed.
  TFractalForm* Active = GetFractalManager()->GetActiveForm();
  if (Active == nullptr) return;
  FullScreenKeyDown(*Active, Key, Shift, [this] { Close(); });
}

void TFullScreenForm::FormMouseUp(TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  if (Button != mbRight) return;
  TFractalForm* Active = GetFractalManager()->GetActiveForm();
  if (Active == nullptr || Active->GeneralMenu == nullptr) return;
  const TPoint P = ClientToScreen(TPoint{X, Y});
  Active->GeneralMenu->Popup(P.X, P.Y);
}

void TFullScreenForm::WndProc(TMessage& Message) {
  // The inherited handling comes first; for a gesture its result is then replaced by the active
  // window's, if there is one.
  TForm::WndProc(Message);
  if (Message.Msg != WM_GESTURE) return;
  if (TFractalForm* Active = GetFractalManager()->GetActiveForm()) Message.Result = Active->Perform(Message.Msg, Message.WParam, Message.LParam);
}
