#pragma once
// The full-screen window (module FormFullScreen): the active fractal
// window's display shown on a whole monitor, black around the image, with
// the fractal window's keyboard shortcuts and popup menu. It lives only
// while its command runs it modally. Its display panel comes from its form
// definition (port/); the image's place and the key table are plain
// functions below, reached without a display.

#include <cstdint>
#include <functional>

#include "platform/rtl/Types.h"
#include "platform/vcl/Forms.h"
#include "ui/FormFractal.h"

class TAdvPanel;

// The image's place in a form of FormWidth x FormHeight: Width x Height
// pixels at backing Scale, in points rounded up, centred.
TRect FullScreenImageRect(int32_t FormWidth, int32_t FormHeight, int32_t Width, int32_t Height, double Scale);

// What a key does in the full screen once the selection box has passed it
// over: a click on an item of the fractal window, closing the full screen,
// or a mouse mode.
enum TFullScreenKeyKind : uint8_t { fskNone, fskClick, fskClose, fskMode };
struct TFullScreenKey {
  TFullScreenKeyKind Kind = fskNone;
  TMenuItem* TFractalForm::*Item = nullptr;
  TAdjustStatus Mode = adjNone;
};
TFullScreenKey FullScreenKeyAction(uint16_t Key, TShiftState Shift);

class TFullScreenForm : public TForm {
public:
  explicit TFullScreenForm(TComponent* Owner) : TForm(Owner) {}
  ~TFullScreenForm() override;

  // The display centred at the image size Width x Height (pixels).
  void SetImageSize(int32_t Width, int32_t Height);

  // Handlers (bound by the form definition).
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);

  // Touchpad gestures go on to the active fractal window.
  void WndProc(TMessage& Message) override;

  // The components, in the order the definition makes them.
  TAdvPanel* Display = nullptr;
};

// The key handling of the full screen on Window, the fractal manager's
// active window: the selection box first (in selection mode), then the
// table; Close ends the full screen. A handled key becomes 0.
void FullScreenKeyDown(TFractalForm& Window, uint16_t& Key, TShiftState Shift, const std::function<void()>& Close);
