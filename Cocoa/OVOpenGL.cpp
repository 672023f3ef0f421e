#include "Cocoa/OVOpenGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// The process-wide display of Mesa's surfaceless platform, initialised on first
// use and kept for the life of the process.
EGLDisplay SurfacelessDisplay() {
  static const EGLDisplay Display = [] {
    auto GetPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (GetPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
    EGLDisplay Result = GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (Result == EGL_NO_DISPLAY || eglInitialize(Result, nullptr, nullptr) != EGL_TRUE) return EGL_NO_DISPLAY;
    return Result;
  }();
  return Display;
}

// A configuration for pixel buffers of exactly 8 bits per channel with alpha
// and desktop OpenGL: EGL sorts deeper and alpha-less formats first.
bool ChooseConfig(EGLDisplay Display, EGLConfig& Config) {
  const EGLint Attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                               EGL_NONE};
  EGLConfig Configs[64];
  EGLint Count = 0;
  if (eglChooseConfig(Display, Attributes, Configs, 64, &Count) != EGL_TRUE) return false;
  for (EGLint I = 0; I < Count; I++) {
    EGLint Red = 0, Green = 0, Blue = 0, Alpha = 0;
    eglGetConfigAttrib(Display, Configs[I], EGL_RED_SIZE, &Red);
    eglGetConfigAttrib(Display, Configs[I], EGL_GREEN_SIZE, &Green);
    eglGetConfigAttrib(Display, Configs[I], EGL_BLUE_SIZE, &Blue);
    eglGetConfigAttrib(Display, Configs[I], EGL_ALPHA_SIZE, &Alpha);
    if (Red == 8 && Green == 8 && Blue == 8 && Alpha == 8) {
      Config = Configs[I];
      return true;
    }
  }
  return false;
}

using TFinish = void (*)();

class OVOpenGLContext : public OVObject {
public:
  OVOpenGLContext(EGLDisplay Display, EGLConfig Config, EGLContext Context)
      : fDisplay(Display), fConfig(Config), fContext(Context) {}

  bool activate() {
    std::lock_guard Guard(fLock);
    return eglMakeCurrent(fDisplay, fSurface, fSurface, fContext) == EGL_TRUE;
  }

  bool isDrawable() {
    std::lock_guard Guard(fLock);
    return fSurface != EGL_NO_SURFACE;
  }

  void flushBuffer() {
    if (eglGetCurrentContext() == fContext) {
      static const TFinish Finish = reinterpret_cast<TFinish>(eglGetProcAddress("glFinish"));
      if (Finish != nullptr) Finish();
    }
    fFlushCount.fetch_add(1, std::memory_order_relaxed);
  }

  int64_t flushCount() const { return fFlushCount.load(std::memory_order_relaxed); }

  bool setDrawableSize(int32_t Width, int32_t Height) {
    std::lock_guard Guard(fLock);
    const bool Current = eglGetCurrentContext() == fContext;
    const bool Wanted = Width > 0 && Height > 0;
    EGLSurface Surface = EGL_NO_SURFACE;
    if (Wanted) {
      const EGLint Attributes[] = {EGL_WIDTH, Width, EGL_HEIGHT, Height, EGL_NONE};
      Surface = eglCreatePbufferSurface(fDisplay, fConfig, Attributes);
    }
    // A surface current on another thread is destroyed once it is released.
    if (fSurface != EGL_NO_SURFACE) eglDestroySurface(fDisplay, fSurface);
    fSurface = Surface;
    if (Current) eglMakeCurrent(fDisplay, fSurface, fSurface, fContext);
    return !Wanted || fSurface != EGL_NO_SURFACE;
  }

  void dispose() override {
    std::lock_guard Guard(fLock);
    if (eglGetCurrentContext() == fContext) eglMakeCurrent(fDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (fSurface != EGL_NO_SURFACE) eglDestroySurface(fDisplay, fSurface);
    fSurface = EGL_NO_SURFACE;
    if (fContext != EGL_NO_CONTEXT) eglDestroyContext(fDisplay, fContext);
    fContext = EGL_NO_CONTEXT;
    OVObject::dispose();
  }

protected:
  ~OVOpenGLContext() override = default;

private:
  std::mutex fLock;
  EGLDisplay fDisplay;
  EGLConfig fConfig;
  EGLContext fContext;
  EGLSurface fSurface = EGL_NO_SURFACE;
  std::atomic<int64_t> fFlushCount{0};
};

OVOpenGLContext* AsContext(OVHandle Handle) { return dynamic_cast<OVOpenGLContext*>(Handle); }

}  // namespace

extern "C" {

OVHandle OVOpenGLContextCreate() {
  const EGLDisplay Display = SurfacelessDisplay();
  EGLConfig Config;
  if (Display == EGL_NO_DISPLAY || !ChooseConfig(Display, Config) || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
    return nullptr;
  const EGLint Attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  const EGLContext Context = eglCreateContext(Display, Config, EGL_NO_CONTEXT, Attributes);
  if (Context == EGL_NO_CONTEXT) return nullptr;
  return new OVOpenGLContext(Display, Config, Context);
}

bool OVOpenGLContextActivate(OVHandle Context) {
  OVOpenGLContext* Object = AsContext(Context);
  return Object != nullptr && Object->activate();
}

void OVOpenGLContextDeactivate() {
  const EGLDisplay Display = eglGetCurrentDisplay();
  if (Display != EGL_NO_DISPLAY) eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool OVOpenGLContextIsDrawable(OVHandle Context) {
  OVOpenGLContext* Object = AsContext(Context);
  return Object != nullptr && Object->isDrawable();
}

void OVOpenGLContextFlushBuffer(OVHandle Context) {
  if (OVOpenGLContext* Object = AsContext(Context)) Object->flushBuffer();
}

bool OVOpenGLContextSetDrawableSize(OVHandle Context, int32_t Width, int32_t Height) {
  OVOpenGLContext* Object = AsContext(Context);
  return Object != nullptr && Object->setDrawableSize(Width, Height);
}

int64_t OVOpenGLContextGetFlushCount(OVHandle Context) {
  OVOpenGLContext* Object = AsContext(Context);
  return Object != nullptr ? Object->flushCount() : 0;
}
}
