#include "ui/AnimCtrls.h"

#include <utility>

namespace {

std::shared_ptr<IAnimationClipboardManager>& AnimCtrlsClipboardManager() {
  static std::shared_ptr<IAnimationClipboardManager> Manager;
  return Manager;
}

}  // namespace

std::shared_ptr<IAnimationClipboardManager> SetAnimationClipboardManager(
    std::shared_ptr<IAnimationClipboardManager> Manager) {
  SetAdvClipboardManager(Manager);
  return std::exchange(AnimCtrlsClipboardManager(), std::move(Manager));
}

IAnimationClipboardManager* AnimationClipboardManager() { return AnimCtrlsClipboardManager().get(); }
