#pragma once
// The fractal manager and the contextual tool windows (module UiFracManager).
//
// TFractalManager knows the active fractal window (the last one activated:
// it stays active while a browser, an editor or a tool window is in front),
// forwards update brackets to that window's document, and tells registered
// listeners about four kinds of event. A listener registered with a control
// that lies on a fractal window hears only that window's events and those
// sent for no window; every other listener hears all windows. Listeners read
// the event being delivered from GetCurrentEvent: it is not passed to them.
//
// TContextualToolForm is the base of the tool windows that work on the
// current document: docked inside a fractal window when it was made, it
// keeps that window; otherwise it follows the manager's active window.
//
// Main thread only; no lock.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/AdvTools.h"
#include "platform/rtl/Types.h"

class IAnimationController;
class TControl;
class TCustomFractal;
class TFractalForm;
class TInteractiveFractal;
class TLayer;

enum TFractalEvent : uint8_t {
  // The interface state of a window: another window became active (sent
  // after feChange), its mouse mode, its selection box, its title.
  feFormChange,
  // The document changed, or another window became the active one.
  feChange,
  // A calculation of the window's document started or ended.
  feStartStop,
  // A progress tick while the window's document calculates.
  feTimer
};
constexpr int32_t FractalEventCount = feTimer + 1;
using TFractalEvents = TSet<TFractalEvent, FractalEventCount>;
static_assert(FractalEventCount <= 8, "a listener's event set is one byte");

struct TFractalListener {
  // The window whose events the listener hears; nullptr for all windows.
  TFractalForm* Form;
  TFractalEvents Events;
  // Called with the manager as the sender.
  TNotifyEvent Method;
};

class TFractalManager : public TObject {
public:
  // The listener's window filter comes from Control: the fractal window
  // that is Control's topmost parent, else none (also for nullptr). The same
  // method may be added twice; each entry is called and removed on its own.
  void AddListener(const TNotifyEvent& Method, TFractalEvents Events, TControl* Control);
  // Removes the first entry of Method (same code and object); nothing when
  // there is none.
  void RemoveListener(const TNotifyEvent& Method);
  // The first entry of Method hears Events from now on; nothing when there
  // is none.
  void SetListenerMask(const TNotifyEvent& Method, TFractalEvents Events);
  // Sets the current event (it stays set afterwards), then calls, in
  // registration order, each listener present when the call began that
  // wants Event and whose window filter lets Form through (Form nullptr, no
  // filter, or the filter is Form). A listener removed meanwhile, by an
  // earlier one, is not called: its owner may be gone. Listeners added
  // meanwhile wait for the next notification.
  void NotifyListeners(TFractalEvent Event, TFractalForm* Form);
  // Nothing when Form is active already; else Form becomes the active
  // window (nullptr for none) and every listener that wants them hears
  // feChange and then feFormChange, both for no window.
  void SetActiveForm(TFractalForm* Form);
  TFractalForm* GetActiveForm() const { return FActiveForm; }
  TFractalEvent GetCurrentEvent() const { return FCurrentEvent; }
  // The active window's document brackets; nothing without an active window.
  void BeginUpdate();
  void EndUpdate(const std::string& Caption);

  // The listeners in registration order (tests and the debugging view).
  std::vector<TFractalListener> GetListeners() const;

private:
  struct TEntry {
    TFractalListener Listener;
    // Grows with every add: a running notification finds its listeners
    // again by it after the list changed under it.
    uint64_t Serial;
  };
  TFractalEvent FCurrentEvent = feFormChange;
  TFractalForm* FActiveForm = nullptr;
  std::vector<TEntry> FListeners;
  uint64_t FNextSerial = 0;
};

// The one manager, made on first use and freed at the process's end.
TFractalManager* GetFractalManager();

// An edit of values as one undo step of the documents they belong to,
// whichever window is active: Body runs inside one update of each fractal
// window's document whose animation controller is among Controllers (the
// values' controllers), closed in reverse order with Caption, also when
// Body raises. Only when no window's document owns a value (plain values,
// nullptr entries) does the active window's document take the bracket.
void InValuesUpdate(const std::vector<IAnimationController*>& Controllers, const std::string& Caption,
                    const std::function<void()>& Body);

class TContextualToolForm : public TToolForm {
public:
  // Docked in a panel that lies on a fractal window, the tool window keeps
  // that window as its fixed window for its whole life.
  TContextualToolForm(TToolConfig* Config, TCustomToolPanel* Panel);

  TFractalForm* GetFixedForm() const { return FFixedForm; }
  // The fixed window when there is one, else the manager's active window.
  TFractalForm* GetFractalForm() const;
  bool HasFractalForm() const { return GetFractalForm() != nullptr; }
  // The document of GetFractalForm; nullptr without a window.
  TInteractiveFractal* GetFractal() const;
  bool HasFractal() const { return GetFractal() != nullptr; }
  // The document's active layer, when its active item is a layer (never a
  // group); else nullptr.
  TLayer* GetLayer() const;
  bool HasLayer() const { return GetLayer() != nullptr; }

protected:
  // Also brings the clipboard's classification up to date, so that the
  // window's paste commands see what the clipboard holds now.
  void Activate() override;

private:
  TFractalForm* const FFixedForm;
};
