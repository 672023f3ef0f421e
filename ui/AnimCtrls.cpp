/*
 * Holds the state that the animation controls share and draws the small mark beside each of them.
 * StartAnimCtrls sets the pointers to the images, the menu handler and the eyedrop bar,
 * EndAnimCtrls clears them, and the getters hand out whatever is there, so callers must be ready
 * for nullptr. An indicator takes its state from a subject in UpdateFromSubject and repaints only
 * on a change. Its place is recomputed when its owner calls UpdatePosition or OwnerParentChanged.
 */
#include "ui/AnimCtrls.h"

#include <utility>

#include "general/OrvaneSystem.h"
#include "platform/vcl/Clipbrd.h"

namespace {

// The holder is built on first use, so a call made while another source file initialises its
// statics still finds it constructed.
std::shared_ptr<IAnimationClipboardManager>& AnimCtrlsClipboardManager() {
  static std::shared_ptr<IAnimationClipboardManager> Manager;
  return Manager;
}

// Not owned, and not cleared by EndAnimCtrls: whoever installs one puts the earlier pointer back
// before the object dies.
IAnimationClipboardText* AnimCtrlsClipboardText = nullptr;

TAdvImageList* AnimCtrlsIndicatorImages = nullptr;
TAnimationPopupMenuHandler* AnimCtrlsMenuHandler = nullptr;
TEyedropBar* AnimCtrlsEyedropBar = nullptr;
// Returns to false in EndAnimCtrls, whereas the flag below stays set, so a restarted module does
// not add its finalisation twice.
bool AnimCtrlsStarted = false;
bool AnimCtrlsFinalizationAdded = false;

constexpr int32_t AnimCtrlsIndicatorWidth = 7, AnimCtrlsIndicatorHeight = 9;
constexpr TColor AnimCtrlsMaskColor = 0x800080;

}  // namespace

// --- the clipboard ----------------------------------------------------------------

std::shared_ptr<IAnimationClipboardManager> SetAnimationClipboardManager(
    std::shared_ptr<IAnimationClipboardManager> Manager) {
  // Manager is passed on before the next line moves from it; in the other order the control set
  // would be handed an empty pointer.
  SetAdvClipboardManager(Manager);
  return std::exchange(AnimCtrlsClipboardManager(), std::move(Manager));
}

IAnimationClipboardManager* AnimationClipboardManager() { return AnimCtrlsClipboardManager().get(); }

IAnimationClipboardText* SetAnimationClipboardText(IAnimationClipboardText* Text) {
  return std::exchange(AnimCtrlsClipboardText, Text);
}

std::string ReadAnimationClipboardText() {
  if (AnimCtrlsClipboardText != nullptr) return AnimCtrlsClipboardText->ReadText();
  return Clipboard().GetAsText();
}

void WriteAnimationClipboardText(const std::string& Text) {
  if (AnimCtrlsClipboardText != nullptr)
    AnimCtrlsClipboardText->WriteText(Text);
  else
    Clipboard().SetAsText(Text);
}

// --- TAnimationIndicator ------------------------------------------------------------

TAnimationIndicator::TAnimationIndicator(TControl* OwnerControl)
    : TGraphicControl(OwnerControl), FOwnerControl(OwnerControl) {
  // Without images the nominal size is scaled exactly as StartAnimCtrls scales it for the image
  // list, so both cases agree.
  const TAdvImageList* Images = GetAnimationIndicatorImages();
  SetBounds(0, 0, Images != nullptr ? Images->GetWidth() : ScaleDpiValue(AnimCtrlsIndicatorWidth, nullptr),
            Images != nullptr ? Images->GetHeight() : ScaleDpiValue(AnimCtrlsIndicatorHeight, nullptr));
}

void TAnimationIndicator::SetPosition(TAnimationIndicatorPosition Value) {
  if (Value == FPosition) return;
  FPosition = Value;
  UpdatePosition();
}

void TAnimationIndicator::SetSpacing(int32_t Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  UpdatePosition();
}

void TAnimationIndicator::SetVerticalOffset(int32_t Value) {
  if (Value == FVerticalOffset) return;
  FVerticalOffset = Value;
  UpdatePosition();
}

void TAnimationIndicator::SetState(TAnimationIndicatorState Value) {
  if (Value == FState) return;
  FState = Value;
  Invalidate();
}

void TAnimationIndicator::SetRecording(bool Value) {
  if (Value == FRecording) return;
  FRecording = Value;
  Invalidate();
}

void TAnimationIndicator::UpdatePosition() {
  const TControl& Owner = *FOwnerControl;
  // An owner at left 100, 80 wide, with a 7 wide indicator and spacing 3 gives 90 for ipLeft and
  // 183 for ipRight. Vertically, heights 21 and 9 give an offset of 6, while heights 4 and 9 give
  // -2, not -3.
  const int32_t Left = FPosition == ipLeft ? Owner.GetLeft() - GetWidth() - FSpacing
                                           : Owner.GetLeft() + Owner.GetWidth() + FSpacing;
  // C++ division truncates toward zero, as the placement asks.
  const int32_t Top = Owner.GetTop() + (Owner.GetHeight() - GetHeight()) / 2 + FVerticalOffset;
  SetBounds(Left, Top, GetWidth(), GetHeight());
}

void TAnimationIndicator::UpdateFromSubject(IAnimationSubject* Subject) {
  if (Subject == nullptr) {
    SetState(isOff);
    SetRecording(false);
    return;
  }
  // The state is asked once, so both marks come from the same answer.
  const TAnimationSubjectState State = Subject->GetState();
  if (!State.Contains(ssAnimated))
    SetState(isOff);
  else
    SetState(Subject->IsKeyFrame() ? isKeyFrame : isAnimated);
  SetRecording(State.Contains(ssRecording));
}

void TAnimationIndicator::ChangeScale(int32_t M, int32_t D) {
  if (M == D || D == 0) return;
  // The product is formed in 64 bits so that it cannot overflow before the division. Fractions are
  // cut off: spacing 3 at 144 / 96 becomes 4.
  FSpacing = static_cast<int32_t>(int64_t{FSpacing} * M / D);
  FVerticalOffset = static_cast<int32_t>(int64_t{FVerticalOffset} * M / D);
  UpdatePosition();
}

void TAnimationIndicator::OwnerParentChanged() {
  if (GetParent() != FOwnerControl->GetParent()) SetParent(FOwnerControl->GetParent());
  UpdatePosition();
}

void TAnimationIndicator::Paint() {
  if (FState == isOff && !FRecording) return;
  TAdvImageList* Images = GetAnimationIndicatorImages();
  if (Images == nullptr) return;
  if (FRecording) Images->Draw(GetCanvas(), 0, 0, 2);
  if (FState == isAnimated)
    Images->Draw(GetCanvas(), 0, 0, 0);
  else if (FState == isKeyFrame)
    Images->Draw(GetCanvas(), 0, 0, 1);
}

// --- module state -------------------------------------------------------------------

TAdvImageList* GetAnimationIndicatorImages() { return AnimCtrlsIndicatorImages; }

TAnimationPopupMenuHandler* GetAnimationPopupMenuHandler() { return AnimCtrlsMenuHandler; }

TEyedropBar* GetEyedropBar() { return AnimCtrlsEyedropBar; }

void StartAnimCtrls() {
  if (AnimCtrlsStarted) return;
  RegisterAnimCtrlsClasses();
  AnimCtrlsIndicatorImages =
      TAdvImageList::CreateFromResource(nullptr, ScaleDpiValue(AnimCtrlsIndicatorWidth, nullptr),
                                        ScaleDpiValue(AnimCtrlsIndicatorHeight, nullptr), nullptr,
                                        "AnimationIndicators", AnimCtrlsMaskColor);
  // A failure here leaves AnimCtrlsStarted false, so EndAnimCtrls would skip the cleanup; the
  // handler therefore frees what already exists before it passes the exception on.
  try {
    AnimCtrlsMenuHandler = MakeAdvPopupMenuHandler<TAnimationPopupMenuHandler>(nullptr);
    AnimCtrlsEyedropBar = CreateForm<TEyedropBar>(nullptr);
  } catch (...) {
    delete std::exchange(AnimCtrlsMenuHandler, nullptr);
    delete std::exchange(AnimCtrlsIndicatorImages, nullptr);
    throw;
  }
  AnimCtrlsStarted = true;
  if (!AnimCtrlsFinalizationAdded) {
    AnimCtrlsFinalizationAdded = true;
    AddModuleFinalization(&EndAnimCtrls);
  }
}

void EndAnimCtrls() {
  if (!AnimCtrlsStarted) return;
  AnimCtrlsStarted = false;
  // Each pointer is cleared before its object is destroyed, so a getter called from a destructor
  // answers nullptr and not a dying object.
  delete std::exchange(AnimCtrlsEyedropBar, nullptr);
  delete std::exchange(AnimCtrlsMenuHandler, nullptr);
  delete std::exchange(AnimCtrlsIndicatorImages, nullptr);
  AnimCtrlsClipboardManager().reset();
}
