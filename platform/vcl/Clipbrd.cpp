/*
 * Carries text and image bytes between the program and the system clipboard through one
 * TClipboard, made on first use. Text is converted to and from UTF-8; other buffers go out at
 * once, or are gathered in FGathered until the outermost Close. The change handler lives as long
 * as the object.
 */
#include "platform/vcl/Clipbrd.h"

#include "Cocoa/OVBase.h"
#include "platform/corefoundation/CFString.h"

namespace {
TClipboard* ClipboardObject = nullptr;

void ClipboardChangedOutside(void*) {
  if (ClipboardObject != nullptr && ClipboardObject->OnChange) ClipboardObject->OnChange(ClipboardObject);
}
}  // namespace

bool TClipboard::HasFormat(uint16_t Format) const { return Format == CF_TEXT && OVClipboardHasFormat(CF_TEXT); }

std::string TClipboard::GetAsText() const {
  // Not retained for the caller: valid until the next clipboard call.
  return CFStringGetUTF8Text(OVClipboardGetText());
}

void TClipboard::SetAsText(const std::string& Value) {
  CFStringRef Text = CFStringCreateWithBytes(Value.data(), Value.size(), kCFStringEncodingUTF8);
  // Bytes that are not valid UTF-8 give no string, so they are read as Windows Latin-1: a lone
  // byte E9 becomes é.
  if (Text == nullptr) Text = CFStringCreateWithBytes(Value.data(), Value.size(), kCFStringEncodingWindowsLatin1);
  const CFStringHolder Holder(Text);
  OVClipboardSetText(Holder.get());
}

bool TClipboard::SetBuffer(uint16_t Format, const void* Buffer, int64_t Size) {
  if (FOpenCount == 0) return OVClipboardSetData(Format, Buffer, Size);
  if (Size < 0 || (Buffer == nullptr && Size > 0)) return false;
  // Copies the bytes, so the caller may free its buffer before Close.
  FGathered.push_back(
      TBuffer{Format, Size > 0 ? std::string(static_cast<const char*>(Buffer), static_cast<size_t>(Size)) : ""});
  return true;
}

void TClipboard::Open() { ++FOpenCount; }

bool TClipboard::Close() {
  // After two Opens the first Close only counts down; a Close without an Open does nothing and
  // answers true.
  if (FOpenCount == 0 || --FOpenCount > 0) return true;
  const std::vector<TBuffer> Gathered = std::move(FGathered);
  FGathered.clear();
  std::vector<OVClipboardItem> Items;
  // The items point into Gathered's bytes, so it must stay alive and unchanged until the call
  // below returns.
  for (const TBuffer& B : Gathered)
    Items.push_back(OVClipboardItem{B.Format, B.Bytes.data(), static_cast<int64_t>(B.Bytes.size())});
  return OVClipboardSetItems(Items.data(), static_cast<int32_t>(Items.size()));
}

void TClipboard::Clear() {}

TClipboard& Clipboard() {
  if (ClipboardObject == nullptr) {
    ClipboardObject = new TClipboard;
    OVClipboardSetChangeHandler(&ClipboardChangedOutside, nullptr);
  }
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
  // Unhooked before the deletion, so that no change notice reaches a freed object.
  if (ClipboardObject != nullptr) OVClipboardSetChangeHandler(nullptr, nullptr);
  delete ClipboardObject;
  ClipboardObject = nullptr;
}
