/*
 * Ties a framework timer to the interval, enabled state and handler: a change to one of them
 * replaces the handle through UpdateTimer, and both the framework's ticks and those posted by Fire
 * return through TimerEvent.
 */
#include "platform/vcl/ExtCtrls.h"

#include "Cocoa/OVServices.h"
#include "platform/vcl/Messages.h"

TTimer::TTimer(TComponent* Owner) : TComponent(Owner) {}

TTimer::~TTimer() {
  FEnabled = false;
  KillTimer();
}

void TTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& Value) {
  // No test for an equal value here: setting even the same handler restarts the interval.
  FOnTimer = Value;
  UpdateTimer();
}

void TTimer::KillTimer() {
  if (FHandle == nullptr) return;
  OVHandle Handle = FHandle;
  // Cleared before the dispose, so that a KillTimer reached from the dispose event returns at
  // once.
  FHandle = nullptr;
  // Its dispose event ends the binding and frees the ticks posted by Fire
  // that were not delivered yet.
  OVObjectDispose(Handle);
}

void TTimer::UpdateTimer() {
  KillTimer();
  if (!FEnabled || FInterval == 0 || !FOnTimer) return;
  FHandle = OVTimerCreate(FInterval);
  BindEventHandler(TEventMethod(this, &TTimer::TimerEvent), FHandle);
}

void TTimer::Fire() {
  if (FHandle != nullptr) PostMessageRecord(FHandle, WM_TIMER, 0, 0);
}

void TTimer::TimerEvent(TEventData& Event) {
  // A tick from Fire arrives as evCustom and is unpacked into TimerMessage.
  if (Event.EventId == evCustom)
    DeliverPostedMessage(Event.Data, TWndMethod(this, &TTimer::TimerMessage));
  else if (Event.EventId == evTimer && FEnabled)
    Timer();
}

void TTimer::TimerMessage(TMessage& Message) {
  if (Message.Msg == WM_TIMER && FEnabled) Timer();
}

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}
