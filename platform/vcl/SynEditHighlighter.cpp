/*
 * Reports changes of highlighting style to whoever displays it. Giving an attribute a new style or
 * colour fires its OnChange, while an equal value fires nothing. A highlighter whose attributes
 * report to DefHighlightChange passes the news on to each hooked listener, with itself as the
 * sender.
 */
#include "platform/vcl/SynEditHighlighter.h"

#include <algorithm>

void TSynHighlighterAttributes::Changed() {
  if (OnChange) OnChange(this);
}

void TSynHighlighterAttributes::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TSynHighlighterAttributes::SetForeground(TColor Value) {
  if (Value == FForeground) return;
  FForeground = Value;
  Changed();
}

void TSynHighlighterAttributes::SetBackground(TColor Value) {
  if (Value == FBackground) return;
  FBackground = Value;
  Changed();
}

void TSynHighlighterAttributes::Assign(const TPersistent* Source) {
  const auto* From = dynamic_cast<const TSynHighlighterAttributes*>(Source);
  if (From == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Going through the three setters instead could notify up to three times, with listeners seeing
  // a half-copied attribute.
  if (From->FStyle == FStyle && From->FForeground == FForeground && From->FBackground == FBackground) return;
  FStyle = From->FStyle;
  FForeground = From->FForeground;
  FBackground = From->FBackground;
  Changed();
}

void TSynCustomHighlighter::AddAttribute(TSynHighlighterAttributes* Attribute) {
  FAttributes.push_back(Attribute);
}

void TSynCustomHighlighter::HookHighlightChange(const TNotifyEvent& Event) {
  // Hooking an equal event again adds no second entry, so its listener hears a change once.
  if (std::find(FListeners.begin(), FListeners.end(), Event) == FListeners.end()) FListeners.push_back(Event);
}

void TSynCustomHighlighter::UnhookHighlightChange(const TNotifyEvent& Event) {
  std::erase(FListeners, Event);
}

void TSynCustomHighlighter::DefHighlightChange(TObject* Sender) {
  (void)Sender;
  // A copy: a listener may unhook itself while hearing.
  const std::vector<TNotifyEvent> Listeners = FListeners;
  for (const TNotifyEvent& Listener : Listeners) Listener(this);
}
