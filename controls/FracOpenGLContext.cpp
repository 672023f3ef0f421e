/*
 * Wraps a native OpenGL context and ties it to a control through a property on the control's
 * handle. Construction creates, then attaches; Release undoes both in reverse, for the destructor
 * and for a failed constructor. Registration hands the engine a factory, so contexts are made
 * without naming this class.
 */
#include "controls/FracOpenGLContext.h"

#include <memory>

#include "Cocoa/OVOpenGL.h"

TMacOpenGLContext::TMacOpenGLContext(TCanvas* Canvas) {
  FHandle = OVOpenGLContextCreate();
  if (FHandle == nullptr) throw EOpenGLException("Could not create OpenGL context");
  try {
    if (Canvas != nullptr) {
      auto* ControlCanvas = dynamic_cast<TControlCanvas*>(Canvas);
      if (ControlCanvas == nullptr) throw EOpenGLException("Canvas is not a control canvas");
      if (ControlCanvas->GetControl() == nullptr) throw EOpenGLException("Canvas control is not assigned");
      // Set only after both checks, so a rejected canvas leaves Release no property to clear.
      FControl = ControlCanvas->GetControl();
      // A windowed control makes its view now if it has none yet.
      if (auto* Windowed = dynamic_cast<TWinControl*>(FControl)) Windowed->HandleNeeded();
      OVHandle Context = FHandle;
      OVObjectSetProp(FControl->GetHandle(), prControlOpenGLContext, 0, &Context, sizeof Context);
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the handle must be released here.
    Release();
    throw;
  }
}

TMacOpenGLContext::~TMacOpenGLContext() { Release(); }

void TMacOpenGLContext::Release() {
  // The control must outlive this context, since its handle is used here. Nulling both fields
  // makes a second call harmless.
  if (FControl != nullptr) {
    OVHandle None = nullptr;
    OVObjectSetProp(FControl->GetHandle(), prControlOpenGLContext, 0, &None, sizeof None);
    FControl = nullptr;
  }
  if (FHandle != nullptr) {
    OVObjectDispose(FHandle);
    FHandle = nullptr;
  }
}

bool TMacOpenGLContext::Activate() { return OVOpenGLContextActivate(FHandle); }
void TMacOpenGLContext::Deactivate() { OVOpenGLContextDeactivate(); }
bool TMacOpenGLContext::IsDrawable() { return OVOpenGLContextIsDrawable(FHandle); }
void TMacOpenGLContext::FlushBuffer() { OVOpenGLContextFlushBuffer(FHandle); }

namespace {

std::unique_ptr<TOpenGLContext> MakeMacOpenGLContext(TCanvas* Canvas) {
  return std::make_unique<TMacOpenGLContext>(Canvas);
}

}  // namespace

bool RegisterMacOpenGLContext() {
  if (GetOpenGLContextClass() == nullptr) SetOpenGLContextClass(&MakeMacOpenGLContext);
  // Constant result, which gives the static initialiser below a value to store.
  return true;
}

namespace {

[[maybe_unused]] const bool MacOpenGLContextRegistered = RegisterMacOpenGLContext();

}  // namespace
