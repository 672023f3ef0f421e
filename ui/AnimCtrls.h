#pragma once
// The animation-aware controls (module AnimCtrls): so far the module's
// clipboard manager, through which its controls learn whether the
// clipboard holds a colour or a complex value and report that they put one
// there.

#include <memory>

#include "controls/AdvCtrls.h"

// The application's clipboard manager as the animation controls see it
// (the application shell's TClipboardManager implements it).
class IAnimationClipboardManager : public IAdvClipboardManager {
public:
  // The clipboard holds a colour.
  virtual bool HasColor() = 0;
  // The clipboard holds a complex value.
  virtual bool HasComplex() = 0;
  // The program has just put a colour (a complex value) on the clipboard.
  virtual void ColorCopied() = 0;
  virtual void ComplexCopied() = 0;
};

// Registers Manager as this module's clipboard manager and as the control
// set's (SetAdvClipboardManager); nullptr unregisters both. Answers the
// manager registered here before, so that a test restores it.
std::shared_ptr<IAnimationClipboardManager> SetAnimationClipboardManager(
    std::shared_ptr<IAnimationClipboardManager> Manager);
// The registered manager; nullptr until one registers.
IAnimationClipboardManager* AnimationClipboardManager();
