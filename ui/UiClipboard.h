#pragma once
// The clipboard manager (module UiClipboard). The program exchanges all of
// its objects as text on the clipboard; the manager classifies that text
// into a TClipboardFormat whenever the clipboard's change count moved, and
// tells its listeners when the kind changes, so that every Paste command is
// enabled for exactly the content it accepts.
//
// A format that CopyText or Clear set stands until the change count moves
// again: Update does not classify the text the program itself put there.
//
// Main thread only; no lock.

#include <cstdint>
#include <string>

#include "general/GenClasses.h"
#include "platform/rtl/SysUtils.h"
#include "ui/AnimCtrls.h"

KX_DECLARE_EXCEPTION(EClipboardError, Exception);

enum TClipboardFormat : uint8_t {
  cfNothing,
  cfText,
  cfComplex,
  cfColor,
  cfFractal,
  cfGradient,
  cfLayer,
  cfLocation,
  cfTransform,
  cfFormula,
  cfColoring,
  cfFiles,
  cfCode,
  // Set only by the formula editor's copies, never by classification.
  cfTransformCode,
  cfFormulaCode,
  cfColoringCode,
  cfPluginParam
};

// The clipboard as the manager sees it: the framework's, through the change
// count of GetClipboardSequenceNumber and the class library's clipboard,
// unless a test installs a stand-in.
class IClipboardPasteboard {
public:
  virtual ~IClipboardPasteboard() = default;
  virtual int32_t GetChangeCount() = 0;
  // False (Text untouched) when the clipboard holds no text.
  virtual bool ReadText(std::string& Text) = 0;
  virtual void WriteText(const std::string& Text) = 0;
  // The class library's clear, which keeps what the clipboard holds.
  virtual void Clear() = 0;
};
// Installs Pasteboard (not owned; nullptr restores the framework's);
// answers the one installed before.
IClipboardPasteboard* SetClipboardPasteboard(IClipboardPasteboard* Pasteboard);

class TClipboardManager : public TNotificationManager, public IAnimationClipboardManager {
public:
  // Registers itself as the clipboard manager of the animation controls and
  // of the control set, listens to the class library's clipboard for other
  // programs' changes (each one an Update), then classifies the clipboard
  // once.
  TClipboardManager();
  // Unregisters itself where it is still registered (the program's manager
  // is never freed).
  ~TClipboardManager() override;

  // Classifies the clipboard's text when its change count moved since it
  // was last seen; listeners hear of a changed format only.
  void Update();
  // Update, then the format.
  TClipboardFormat GetFormat();
  // Puts Text on the clipboard as plain text and records Format as its
  // kind: listeners hear of it when it changed, and of every copy of files.
  void CopyText(const std::string& Text, TClipboardFormat Format);
  // The clipboard's text; EClipboardError "Clipboard does not contain
  // suitable data" when it holds none.
  std::string PasteText();
  // The class library's clear (which keeps what the clipboard holds), then
  // the format cfNothing.
  void Clear();
  // Listeners hear of a changed format; the current change count is
  // recorded with it.
  void SetFormat(TClipboardFormat Format);

  // The format is not cfNothing (after an Update).
  bool HasData() { return GetFormat() != cfNothing; }

  // IAdvClipboardManager
  bool HasClipboardData() override { return HasData(); }
  void CheckClipboard() override { Update(); }
  // IAnimationClipboardManager
  bool HasColor() override { return GetFormat() == cfColor; }
  bool HasComplex() override { return GetFormat() == cfComplex; }
  void ColorCopied() override { SetFormat(cfColor); }
  void ComplexCopied() override { SetFormat(cfComplex); }

private:
  // The class library's clipboard's OnChange.
  void ChangedOutside(TObject* Sender);

  TClipboardFormat FFormat = cfNothing;
  int32_t FChangeCount = 0;
};

// The program's manager, made on first use and never freed.
TClipboardManager* GetClipboardManager();

// The kind of a clipboard text (what Update decides for a changed
// clipboard): cfNothing for an empty text. Never raises for any text.
TClipboardFormat ClassifyClipboardText(const std::string& Text);
