#include "platform/vcl/Clipbrd.h"

#include "Cocoa/OVBase.h"
#include "platform/corefoundation/CFString.h"

namespace {
TClipboard* ClipboardObject = nullptr;
}  // namespace

bool TClipboard::HasFormat(uint16_t Format) const { return Format == CF_TEXT && OVClipboardHasFormat(CF_TEXT); }

std::string TClipboard::GetAsText() const {
  // Not retained for the caller: valid until the next clipboard call.
  return CFStringGetUTF8Text(OVClipboardGetText());
}

void TClipboard::SetAsText(const std::string& Value) {
  CFStringRef Text = CFStringCreateWithBytes(Value.data(), Value.size(), kCFStringEncodingUTF8);
  if (Text == nullptr) Text = CFStringCreateWithBytes(Value.data(), Value.size(), kCFStringEncodingWindowsLatin1);
  const CFStringHolder Holder(Text);
  OVClipboardSetText(Holder.get());
}

bool TClipboard::SetBuffer(uint16_t Format, const void* Buffer, int64_t Size) {
  return OVClipboardSetData(Format, Buffer, Size);
}

void TClipboard::Clear() {}

TClipboard& Clipboard() {
  if (ClipboardObject == nullptr) ClipboardObject = new TClipboard;
  return *ClipboardObject;
}

bool ReadClipboardAsText(std::string& Text) {
  Text.clear();
  TClipboard& Board = Clipboard();
  if (!Board.HasFormat(CF_TEXT)) return false;
  Text = Board.GetAsText();
  return true;
}

void EndClipboard() {
  delete ClipboardObject;
  ClipboardObject = nullptr;
}
