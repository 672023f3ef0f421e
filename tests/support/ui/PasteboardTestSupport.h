#pragma once
// The clipboard in tests of the windows: a pasteboard fake that stands in
// for the framework's while it lives (its constructor installs it, its
// destructor puts back the one installed before).

#include <cstdint>
#include <string>

#include "ui/UiClipboard.h"

// Writes of the program's own copies and other programs' (Put) move the
// change count, as the framework's clipboard does. The clipboard holds no
// text at first, after Empty and after an empty text was written: ReadText
// then answers false.
class TFakePasteboard : public IClipboardPasteboard {
public:
  TFakePasteboard() : FFormer(SetClipboardPasteboard(this)), FFormerInstalled(Installed) { Installed = this; }
  ~TFakePasteboard() override {
    Installed = FFormerInstalled;
    SetClipboardPasteboard(FFormer);
  }
  TFakePasteboard(const TFakePasteboard&) = delete;
  TFakePasteboard& operator=(const TFakePasteboard&) = delete;

  int32_t GetChangeCount() override {
    ++Asked;
    return Count;
  }
  bool ReadText(std::string& Text) override {
    if (Content.empty()) return false;
    Text = Content;
    return true;
  }
  void WriteText(const std::string& Text) override { Put(Text); }
  void Clear() override {}

  // Another program puts Text there.
  void Put(const std::string& Text) {
    Content = Text;
    ++Count;
  }
  void Empty() { Put(std::string()); }

  // The back end's clipboard reader (SetClipboardTextReader) over the fake
  // that lives: what the window code pastes through the entry streams.
  static bool ReadInstalled(std::string& Text) { return Installed != nullptr && Installed->ReadText(Text); }

  int32_t Count = 1;
  // How often the change count was asked for.
  int32_t Asked = 0;
  std::string Content;

private:
  static inline TFakePasteboard* Installed = nullptr;
  IClipboardPasteboard* FFormer;
  TFakePasteboard* FFormerInstalled;
};
