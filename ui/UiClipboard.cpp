#include "ui/UiClipboard.h"

#include <limits>
#include <memory>
#include <optional>

#include "entries/CompEntriesCollections.h"
#include "entries/CompPersistent.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Clipbrd.h"

namespace {

class TFrameworkPasteboard : public IClipboardPasteboard {
public:
  int32_t GetChangeCount() override { return static_cast<int32_t>(GetClipboardSequenceNumber()); }
  bool ReadText(std::string& Text) override {
    if (!Clipboard().HasFormat(CF_TEXT)) return false;
    Text = Clipboard().GetAsText();
    return true;
  }
  void WriteText(const std::string& Text) override { Clipboard().SetAsText(Text); }
  void Clear() override { Clipboard().Clear(); }
};

IClipboardPasteboard*& UiClipboardInstalledPasteboard() {
  static IClipboardPasteboard* Installed = nullptr;
  return Installed;
}

IClipboardPasteboard& UiClipboardPasteboard() {
  static TFrameworkPasteboard Framework;
  IClipboardPasteboard* Installed = UiClipboardInstalledPasteboard();
  return Installed != nullptr ? *Installed : Framework;
}

struct TUiClipboardLabel {
  const char* Label;
  TClipboardFormat Format;
};

constexpr TUiClipboardLabel UiClipboardLabels[] = {
    {"fractal", cfFractal},     {"gradient", cfGradient}, {"alpha", cfGradient},  {"opacity", cfGradient},
    {"layer", cfLayer},         {"location", cfLocation}, {"transform", cfTransform}, {"formula", cfFormula},
    {"inside", cfColoring},     {"outside", cfColoring},  {"files", cfFiles},     {"plugin", cfPluginParam},
};

// The first entry's body (as Paste reads it) starts as a parameter set
// does: with the "fractal" label or the reset item. No formula section
// carries either name.
bool UiClipboardEntryHoldsParameters(const std::string& Text) {
  try {
    std::string EntryText = Text;
    ConvertToEntryCodePage(EntryText);
    auto Reader = TEntryStream::CreateFromText<TParReader>(EntryText);
    const std::string Name = Reader->ReadItem();
    return Name.empty() ? Reader->GetSection() == "fractal" : Name == "reset";
  } catch (const std::exception&) {
    return false;
  }
}

// The kind of a text the parameter and entry readers took; nothing when
// they rejected it. A text without any entry counts as rejected by the entry
// reader (the design's reader raises its entry error on one), so that bare
// numbers reach the number tests.
std::optional<TClipboardFormat> UiClipboardParsedFormat(const std::string& Text) {
  try {
    auto Reader = TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    if (const std::string Name = Reader->ReadItem(); !Name.empty()) {
      // A parameter set may begin with its reset item instead of a label.
      if (Name == "reset") return cfFractal;
    } else {
      const std::string Section = Reader->GetSection();
      for (const TUiClipboardLabel& L : UiClipboardLabels)
        if (Section == L.Label) return L.Format;
    }
    // An entry file: a name followed by a body in braces. A parameter set
    // that another instance copied is such an entry, holding parameter
    // text: it pastes as parameters, as the copy's own instance knows it.
    if (TEntryReader::CreateFromText(Text)->GetCount() > 0)
      return UiClipboardEntryHoldsParameters(Text) ? cfFractal : cfCode;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

IClipboardPasteboard* SetClipboardPasteboard(IClipboardPasteboard* Pasteboard) {
  IClipboardPasteboard* Former = UiClipboardInstalledPasteboard();
  UiClipboardInstalledPasteboard() = Pasteboard;
  return Former;
}

TClipboardFormat ClassifyClipboardText(const std::string& Text) {
  if (Text.empty()) return cfNothing;
  // The readers take at most 2 GiB; nothing the program copies comes near.
  if (Text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return cfText;
  if (const std::optional<TClipboardFormat> Parsed = UiClipboardParsedFormat(Text)) return *Parsed;
  // A text the readers reject is a number the user copied, or plain text.
  int32_t Value = 0;
  if (TryStrToInt(Text, Value)) return cfColor;
  if (Text.find('/') != std::string::npos) return cfComplex;
  return cfText;
}

TClipboardManager::TClipboardManager() {
  // Not reference counted: the registration's references free nothing.
  SetAnimationClipboardManager(std::shared_ptr<IAnimationClipboardManager>(this, [](IAnimationClipboardManager*) {}));
  // Another program's copy is classified when it comes, not only when a
  // window of this one is activated: Paste commands and buttons follow it
  // while the program stays in front.
  Clipboard().OnChange = TNotifyEvent(this, &TClipboardManager::ChangedOutside);
  Update();
}

TClipboardManager::~TClipboardManager() {
  if (AnimationClipboardManager() == this) SetAnimationClipboardManager(nullptr);
  if (Clipboard().OnChange == TNotifyEvent(this, &TClipboardManager::ChangedOutside)) Clipboard().OnChange = {};
}

void TClipboardManager::ChangedOutside(TObject*) { Update(); }

void TClipboardManager::Update() {
  IClipboardPasteboard& Pasteboard = UiClipboardPasteboard();
  const int32_t Count = Pasteboard.GetChangeCount();
  if (Count == FChangeCount) return;
  FChangeCount = Count;
  std::string Text;
  bool HasText = false;
  try {
    HasText = Pasteboard.ReadText(Text);
  } catch (const std::exception&) {
    HasText = false;
  }
  SetFormat(HasText ? ClassifyClipboardText(Text) : cfNothing);
}

TClipboardFormat TClipboardManager::GetFormat() {
  Update();
  return FFormat;
}

void TClipboardManager::CopyText(const std::string& Text, TClipboardFormat Format) {
  IClipboardPasteboard& Pasteboard = UiClipboardPasteboard();
  Pasteboard.WriteText(Text);
  // The kind the caller names stands until the clipboard changes, also when
  // it was current already: read anew, entries of a parameter file copied
  // twice would turn into code and a number copied twice into a colour, and
  // neither could be pasted where it came from.
  FChangeCount = Pasteboard.GetChangeCount();
  if (Format == FFormat && Format != cfFiles) return;
  FFormat = Format;
  Notify();
}

std::string TClipboardManager::PasteText() {
  std::string Text;
  if (!UiClipboardPasteboard().ReadText(Text)) throw EClipboardError("Clipboard does not contain suitable data");
  return Text;
}

void TClipboardManager::Clear() {
  UiClipboardPasteboard().Clear();
  SetFormat(cfNothing);
}

void TClipboardManager::SetFormat(TClipboardFormat Format) {
  if (Format == FFormat) return;
  FFormat = Format;
  FChangeCount = UiClipboardPasteboard().GetChangeCount();
  Notify();
}

TClipboardManager* GetClipboardManager() {
  static TClipboardManager* const Manager = new TClipboardManager;
  return Manager;
}
