#pragma once
// The class library's timer: OnTimer runs on the main thread every Interval
// milliseconds while the timer is enabled, over a framework timer
// (OVTimerCreate) that exists only while the timer can tick (enabled, a
// non-zero interval and a handler). A new interval, handler or enabling
// starts the interval anew. Ticks are delivered by the main loop
// (OVApplicationRun, OVApplicationProcessMessages), also inside modal runs;
// a tick never reaches a timer that was disabled or freed meanwhile.

#include <cstdint>

#include "Cocoa/OVBase.h"
#include "platform/vcl/Components.h"
#include "platform/vcl/OrvaneUtils.h"

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* Owner = nullptr);
  ~TTimer() override;

  uint32_t GetInterval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
  void SetOnTimer(const TNotifyEvent& Value);

  // Posts one tick to the main thread's queue at once, as if the interval
  // had passed (tests); delivered only while the timer can still tick.
  void Fire();
  // The framework timer, nullptr while the timer cannot tick.
  OVHandle GetTimerHandle() const { return FHandle; }

protected:
  // Runs OnTimer.
  virtual void Timer();

private:
  void UpdateTimer();
  void KillTimer();
  void TimerEvent(TEventData& Event);
  void TimerMessage(TMessage& Message);

  uint32_t FInterval = 1000;
  bool FEnabled = true;
  TNotifyEvent FOnTimer;
  OVHandle FHandle = nullptr;
};
