/*
 * Renders desktop OpenGL into EGL pixel buffers and shows the finished frames in GTK views through
 * cairo. A flush waits for the drawing, reads the pixel buffer back, flips it and swaps it in as
 * the latest frame; a paint of the view then draws that frame. Drawing may run on a thread of its
 * own while the view lives on the main thread, so one lock guards the drawable and its pending
 * size and a second guards the finished frame. A resize that arrives while the context is current
 * on another thread is only recorded, and the next activation carries it out. The exported
 * functions accept a handle of another class and then do nothing or report failure.
 */
#include "Cocoa/OVOpenGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVOpenGLView.h"

namespace {

// The process-wide display of Mesa's surfaceless platform, initialised on first
// use and kept for the life of the process.
EGLDisplay OpenGLSurfacelessDisplay() {
  // The lambda runs once, even when several threads come here first, and its result is kept
  // whether good or bad: after a failure every later call returns EGL_NO_DISPLAY without trying
  // again.
  static const EGLDisplay Display = [] {
    // An extension entry point has to be looked up at run time; nullptr here means that EGL does
    // not offer it.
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
bool OpenGLChooseConfig(EGLDisplay Display, EGLConfig& Config) {
  // EGL treats the channel sizes as minimums, so a 10-bit format can match this list too; the loop
  // below does the exact test.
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
    // The first exact match in EGL's order wins. When none of the up to 64 candidates fits, Config
    // is left untouched and must not be read.
    if (Red == 8 && Green == 8 && Blue == 8 && Alpha == 8) {
      Config = Configs[I];
      return true;
    }
  }
  return false;
}

using TGLFinish = void (*)();
using TGLReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
using TGLPixelStorei = void (*)(unsigned, int);
using TGLGetIntegerv = void (*)(unsigned, int*);
using TGLBindFramebuffer = void (*)(unsigned, unsigned);

// Values from the OpenGL registry, written out because no OpenGL header is included.
constexpr unsigned OpenGLBGRA = 0x80E1, OpenGLUnsignedByte = 0x1401, OpenGLPackAlignment = 0x0D05,
                   OpenGLPackRowLength = 0x0D02, OpenGLReadFramebuffer = 0x8CA8,
                   OpenGLReadFramebufferBinding = 0x8CAA, OpenGLPixelPackBufferBinding = 0x88ED,
                   OpenGLPixelPackBuffer = 0x88EB;

struct TOpenGLEntries {
  TGLFinish Finish;
  TGLReadPixels ReadPixels;
  TGLPixelStorei PixelStorei;
  TGLGetIntegerv GetIntegerv;
  TGLBindFramebuffer BindFramebuffer;
  // glBindBuffer takes the same two unsigned arguments as glBindFramebuffer, so it shares that
  // pointer type.
  TGLBindFramebuffer BindBuffer;
};

// Looked up once for the process. An entry can be nullptr, so the callers test each one before
// use.
const TOpenGLEntries& OpenGLEntries() {
  static const TOpenGLEntries Entries = {
      reinterpret_cast<TGLFinish>(eglGetProcAddress("glFinish")),
      reinterpret_cast<TGLReadPixels>(eglGetProcAddress("glReadPixels")),
      reinterpret_cast<TGLPixelStorei>(eglGetProcAddress("glPixelStorei")),
      reinterpret_cast<TGLGetIntegerv>(eglGetProcAddress("glGetIntegerv")),
      reinterpret_cast<TGLBindFramebuffer>(eglGetProcAddress("glBindFramebuffer")),
      reinterpret_cast<TGLBindFramebuffer>(eglGetProcAddress("glBindBuffer"))};
  return Entries;
}

class OVOpenGLContext;
// The context current on this thread through OVOpenGLContextActivate.
thread_local OVOpenGLContext* OpenGLCurrent = nullptr;
// The view painting now on the main thread, and its drawing context.
GtkWidget* OpenGLPaintView = nullptr;
cairo_t* OpenGLPaintCairo = nullptr;

// fLock guards the surface, the pending size and the recorded thread; fFrameLock guards the
// finished frame. fScratch and fBack have no lock: only the flushing thread touches them.
class OVOpenGLContext : public OVObject {
public:
  OVOpenGLContext(EGLDisplay Display, EGLConfig Config, EGLContext Context)
      : fDisplay(Display), fConfig(Config), fContext(Context) {}

  bool activate() {
    std::lock_guard Guard(fLock);
    // The drawable is remade here when its size changed while the context
    // was current on another thread.
    if (fPending) {
      fPending = false;
      remakeSurface(fPendingWidth, fPendingHeight);
    }
    // Without a drawable the context is made current with no surface. The current size then
    // becomes 0 x 0, which makes flushBuffer stop before it reads anything.
    if (eglMakeCurrent(fDisplay, fSurface, fSurface, fContext) != EGL_TRUE) return false;
    OpenGLCurrent = this;
    // setDrawableSize compares this with its own thread to decide whether it may replace the
    // surface at once.
    fCurrentThread = std::this_thread::get_id();
    fCurrentWidth = fSurface != EGL_NO_SURFACE ? fWidth : 0;
    fCurrentHeight = fSurface != EGL_NO_SURFACE ? fHeight : 0;
    return true;
  }

  // Forgets the recorded thread only; OVOpenGLContextDeactivate does the EGL part.
  void deactivated() {
    std::lock_guard Guard(fLock);
    fCurrentThread = std::thread::id();
  }

  bool isDrawable() {
    std::lock_guard Guard(fLock);
    // Attached to a view, the drawable exists exactly while the view is on
    // screen with a size; the framework's tests also give one without a view.
    return fPending ? fPendingWidth > 0 && fPendingHeight > 0 : fSurface != EGL_NO_SURFACE;
  }

  void flushBuffer() {
    // Counted before the checks, so a flush that shows nothing is counted as well.
    fFlushCount.fetch_add(1, std::memory_order_relaxed);
    // Reading pixels works on the context current on the calling thread, so both EGL and our own
    // record must name this one.
    if (eglGetCurrentContext() != fContext || OpenGLCurrent != this) return;
    const TOpenGLEntries& GL = OpenGLEntries();
    if (GL.Finish == nullptr || GL.ReadPixels == nullptr) return;
    // Comes before the size test: the drawing is waited for even when there is no drawable to
    // read.
    GL.Finish();
    const int Width = fCurrentWidth, Height = fCurrentHeight;
    if (Width <= 0 || Height <= 0) return;
    readBack(Width, Height);
    handOver();
  }

  int64_t flushCount() const { return fFlushCount.load(std::memory_order_relaxed); }

  bool setDrawableSize(int32_t Width, int32_t Height) {
    std::lock_guard Guard(fLock);
    if (fContext == EGL_NO_CONTEXT) return false;  // disposed
    const bool Wanted = Width > 0 && Height > 0;
    // A default thread id means the context is current nowhere; then, as on its own thread, the
    // surface can be remade right here.
    if (fCurrentThread != std::thread::id() && fCurrentThread != std::this_thread::get_id()) {
      // Current on another thread: that thread's next activation remakes it.
      fPending = true;
      // One bad side clears both: 640 x 0 is recorded as 0 x 0. The return value true says only
      // that the request was recorded, as the surface is not made yet.
      fPendingWidth = Wanted ? Width : 0;
      fPendingHeight = Wanted ? Height : 0;
      return true;
    }
    // A size set directly replaces one still waiting, which would otherwise undo it at the next
    // activation.
    fPending = false;
    return remakeSurface(Width, Height);
  }

  // --- the view (main thread)
  void setView(GtkWidget* View, int Width, int Height) {
    if (fContext == EGL_NO_CONTEXT) View = nullptr;  // disposed: attached to nothing
    if (View != fView) {
      // The new view is referenced before the old one is released, and the context holds that
      // reference until the view changes or dispose detaches it.
      if (View != nullptr) g_object_ref(View);
      if (fView != nullptr) g_object_unref(fView);
      std::lock_guard Guard(fLock);
      fView = View;
    }
    // fLock is free again here, as it must be: setDrawableSize takes it itself and std::mutex
    // cannot be locked twice by one thread.
    setDrawableSize(View != nullptr ? Width : 0, View != nullptr ? Height : 0);
  }

  GtkWidget* view() const { return fView; }

  bool paintFrame(cairo_t* Cairo) {
    // Held until the image is destroyed, because cairo reads fFrame in place and a flush on
    // another thread would swap the pixels away meanwhile.
    std::lock_guard Guard(fFrameLock);
    if (fFrameWidth <= 0 || fFrameHeight <= 0) return false;
    cairo_surface_t* Image = cairo_image_surface_create_for_data(fFrame.data(), CAIRO_FORMAT_RGB24, fFrameWidth,
                                                                 fFrameHeight, fFrameWidth * 4);
    cairo_save(Cairo);
    // The frame is in device pixels and cairo's units are logical ones: at scale 2 an 800 x 600
    // frame covers 400 x 300 units.
    const int Scale = fView != nullptr ? gtk_widget_get_scale_factor(fView) : 1;
    if (Scale > 1) cairo_scale(Cairo, 1.0 / Scale, 1.0 / Scale);
    cairo_set_source_surface(Cairo, Image, 0, 0);
    // Replaces what is below instead of blending with it.
    cairo_set_operator(Cairo, CAIRO_OPERATOR_SOURCE);
    cairo_paint(Cairo);
    cairo_restore(Cairo);
    // Finishing cuts the image's tie to fFrame before the lock is released, even if cairo still
    // holds a reference to the image.
    cairo_surface_finish(Image);
    cairo_surface_destroy(Image);
    return true;
  }

  void dispose() override {
    // Must come before the lock below, since setView takes fLock itself.
    if (fView != nullptr) setView(nullptr, 0, 0);
    std::lock_guard Guard(fLock);
    // The context is released from this thread first, so that the surface and the context are not
    // destroyed while current here.
    if (eglGetCurrentContext() == fContext) eglMakeCurrent(fDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (OpenGLCurrent == this) OpenGLCurrent = nullptr;
    if (fSurface != EGL_NO_SURFACE) eglDestroySurface(fDisplay, fSurface);
    fSurface = EGL_NO_SURFACE;
    if (fContext != EGL_NO_CONTEXT) eglDestroyContext(fDisplay, fContext);
    // This value marks the context as disposed: setView then attaches nothing and setDrawableSize
    // returns false.
    fContext = EGL_NO_CONTEXT;
    OVObject::dispose();
  }

protected:
  ~OVOpenGLContext() override = default;

private:
  // fLock held.
  bool remakeSurface(int32_t Width, int32_t Height) {
    // True only when the context is current on the calling thread; the surface must then be
    // exchanged under it.
    const bool Current = eglGetCurrentContext() == fContext;
    const bool Wanted = Width > 0 && Height > 0;
    // An unchanged size keeps the surface and the pixels drawn so far.
    if (Wanted && fSurface != EGL_NO_SURFACE && Width == fWidth && Height == fHeight) return true;
    EGLSurface Surface = EGL_NO_SURFACE;
    if (Wanted) {
      const EGLint Attributes[] = {EGL_WIDTH, Width, EGL_HEIGHT, Height, EGL_NONE};
      Surface = eglCreatePbufferSurface(fDisplay, fConfig, Attributes);
    }
    // Bound before the old surface is destroyed, so the context stays current throughout; with
    // EGL_NO_SURFACE it stays current without a drawable.
    if (Current) eglMakeCurrent(fDisplay, Surface, Surface, fContext);
    if (fSurface != EGL_NO_SURFACE) eglDestroySurface(fDisplay, fSurface);
    fSurface = Surface;
    fWidth = Surface != EGL_NO_SURFACE ? Width : 0;
    fHeight = Surface != EGL_NO_SURFACE ? Height : 0;
    // flushBuffer reads these without fLock, so they change only on the thread where the context
    // is current.
    if (Current) {
      fCurrentWidth = fWidth;
      fCurrentHeight = fHeight;
    }
    // Clearing counts as success; a wanted surface that EGL refused gives false and leaves the
    // size at 0 x 0.
    return !Wanted || fSurface != EGL_NO_SURFACE;
  }

  // Framebuffer 0 (the pixel buffer) into the frame, top row first, as
  // CAIRO_FORMAT_RGB24 (GL_BGRA bytes are cairo's little-endian xRGB).
  void readBack(int Width, int Height) {
    const TOpenGLEntries& GL = OpenGLEntries();
    const size_t Row = static_cast<size_t>(Width) * 4;
    fScratch.resize(Row * Height);
    // The program's own pixel state is saved here and put back after the read; 4 and 0 are
    // OpenGL's defaults, used when the state cannot be queried.
    int ReadBinding = 0, PackBuffer = 0, Alignment = 4, RowLength = 0;
    if (GL.GetIntegerv != nullptr) {
      GL.GetIntegerv(OpenGLReadFramebufferBinding, &ReadBinding);
      GL.GetIntegerv(OpenGLPixelPackBufferBinding, &PackBuffer);
      GL.GetIntegerv(OpenGLPackAlignment, &Alignment);
      GL.GetIntegerv(OpenGLPackRowLength, &RowLength);
    }
    if (ReadBinding != 0 && GL.BindFramebuffer != nullptr) GL.BindFramebuffer(OpenGLReadFramebuffer, 0);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // and not write to fScratch.
    if (PackBuffer != 0 && GL.BindBuffer != nullptr) GL.BindBuffer(OpenGLPixelPackBuffer, 0);
    if (GL.PixelStorei != nullptr) {
      // A row of four-byte pixels is already a multiple of 4, so rows come out without padding and
      // match Row.
      GL.PixelStorei(OpenGLPackAlignment, 4);
      GL.PixelStorei(OpenGLPackRowLength, 0);
    }
    GL.ReadPixels(0, 0, Width, Height, OpenGLBGRA, OpenGLUnsignedByte, fScratch.data());
    if (GL.PixelStorei != nullptr) {
      GL.PixelStorei(OpenGLPackAlignment, Alignment);
      GL.PixelStorei(OpenGLPackRowLength, RowLength);
    }
    if (PackBuffer != 0 && GL.BindBuffer != nullptr) GL.BindBuffer(OpenGLPixelPackBuffer, static_cast<unsigned>(PackBuffer));
    if (ReadBinding != 0 && GL.BindFramebuffer != nullptr)
      GL.BindFramebuffer(OpenGLReadFramebuffer, static_cast<unsigned>(ReadBinding));
    fBack.resize(Row * Height);
    // OpenGL delivers the bottom row first: with Height 3, row 0 of the frame comes from row 2 of
    // fScratch.
    for (int Y = 0; Y < Height; Y++)
      std::memcpy(fBack.data() + Row * Y, fScratch.data() + Row * (Height - 1 - Y), Row);
    std::lock_guard Guard(fFrameLock);
    // The lock covers only the swap, so a paint never waits for the read or the flip. fBack
    // receives the old frame's memory for the next flush.
    fFrame.swap(fBack);
    fFrameWidth = Width;
    fFrameHeight = Height;
  }

  void handOver() {
    if (OVIsMainThread()) {
      if (fView == nullptr) return;
      if (OpenGLPaintView == fView && OpenGLPaintCairo != nullptr) {
        // Inside the view's own paint: another redraw would loop forever.
        paintFrame(OpenGLPaintCairo);
        return;
      }
      queueFrameRedraw();
      return;
    }
    // Never GTK here: one redraw is queued by the main thread.
    if (fHandOverQueued.exchange(true)) return;
    // Keeps the object alive until the idle call has run; that call releases it.
    retain();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer Data) -> gboolean {
          auto* Self = static_cast<OVOpenGLContext*>(Data);
          // Cleared before the redraw is queued, so a flush arriving from now on queues its own
          // call. The view may have been detached since, hence the test that follows.
          Self->fHandOverQueued.store(false);
          if (Self->fView != nullptr) Self->queueFrameRedraw();
          Self->release();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  void queueFrameRedraw() {
    // The control is told first that the coming redraw is for a new frame.
    if (OVControl* Wrapper = OVControl::ofView(fView)) Wrapper->noteFrameRedraw();
    gtk_widget_queue_draw(fView);
  }

  std::mutex fLock;
  EGLDisplay fDisplay;
  EGLConfig fConfig;
  EGLContext fContext;
  EGLSurface fSurface = EGL_NO_SURFACE;
  // The size of fSurface, 0 x 0 while there is none.
  int32_t fWidth = 0, fHeight = 0;
  // The size of the drawable current on its thread (read by that thread).
  int32_t fCurrentWidth = 0, fCurrentHeight = 0;
  std::thread::id fCurrentThread;
  // While set, the pending size stands for the drawable; 0 x 0 then asks for its removal.
  bool fPending = false;
  int32_t fPendingWidth = 0, fPendingHeight = 0;
  GtkWidget* fView = nullptr;
  std::atomic<int64_t> fFlushCount{0};
  std::atomic<bool> fHandOverQueued{false};
  // Frames: read into fScratch, flipped into fBack, swapped with fFrame.
  std::vector<uint8_t> fScratch, fBack;
  std::mutex fFrameLock;
  std::vector<uint8_t> fFrame;
  int fFrameWidth = 0, fFrameHeight = 0;
};

// Gives nullptr for a null handle and for an object of another class.
OVOpenGLContext* OpenGLAsContext(OVHandle Handle) { return dynamic_cast<OVOpenGLContext*>(Handle); }

}  // namespace

extern "C" {

OVHandle OVOpenGLContextCreate() {
  const EGLDisplay Display = OpenGLSurfacelessDisplay();
  EGLConfig Config;
  // The order matters: Config is filled only when the choice succeeds, and eglBindAPI must come
  // before eglCreateContext, which would otherwise create an OpenGL ES context.
  if (Display == EGL_NO_DISPLAY || !OpenGLChooseConfig(Display, Config) || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
    return nullptr;
  const EGLint Attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  const EGLContext Context = eglCreateContext(Display, Config, EGL_NO_CONTEXT, Attributes);
  if (Context == EGL_NO_CONTEXT) return nullptr;
  return new OVOpenGLContext(Display, Config, Context);
}

bool OVOpenGLContextActivate(OVHandle Context) {
  OVOpenGLContext* Object = OpenGLAsContext(Context);
  return Object != nullptr && Object->activate();
}

void OVOpenGLContextDeactivate() {
  // The context forgets its thread, so that a later resize from elsewhere is done at once and not
  // put off.
  if (OpenGLCurrent != nullptr) OpenGLCurrent->deactivated();
  OpenGLCurrent = nullptr;
  // EGL is asked and not OpenGLCurrent, so a context made current by other means is released too.
  const EGLDisplay Display = eglGetCurrentDisplay();
  if (Display != EGL_NO_DISPLAY) eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool OVOpenGLContextIsDrawable(OVHandle Context) {
  OVOpenGLContext* Object = OpenGLAsContext(Context);
  return Object != nullptr && Object->isDrawable();
}

void OVOpenGLContextFlushBuffer(OVHandle Context) {
  if (OVOpenGLContext* Object = OpenGLAsContext(Context)) Object->flushBuffer();
}

bool OVOpenGLContextSetDrawableSize(OVHandle Context, int32_t Width, int32_t Height) {
  OVOpenGLContext* Object = OpenGLAsContext(Context);
  return Object != nullptr && Object->setDrawableSize(Width, Height);
}

int64_t OVOpenGLContextGetFlushCount(OVHandle Context) {
  OVOpenGLContext* Object = OpenGLAsContext(Context);
  return Object != nullptr ? Object->flushCount() : 0;
}
}

void OVOpenGLContextSetView(OVHandle Context, GtkWidget* View, int Width, int Height) {
  if (OVOpenGLContext* Object = OpenGLAsContext(Context)) Object->setView(View, Width, Height);
}

GtkWidget* OVOpenGLContextGetView(OVHandle Context) {
  // The pointer is borrowed: the context keeps its own reference and gives none to the caller.
  OVOpenGLContext* Object = OpenGLAsContext(Context);
  return Object != nullptr ? Object->view() : nullptr;
}

bool OVOpenGLContextPaintFrame(OVHandle Context, cairo_t* Cairo) {
  OVOpenGLContext* Object = OpenGLAsContext(Context);
  return Object != nullptr && Object->paintFrame(Cairo);
}

OVOpenGLPaintScope::OVOpenGLPaintScope(GtkWidget* View, cairo_t* Cairo)
    : fOuterView(OpenGLPaintView), fOuterCairo(OpenGLPaintCairo) {
  // The outer pair was saved by the initialisers before this overwrites it. Scopes must end in the
  // reverse order of their creation, as local objects do.
  OpenGLPaintView = View;
  OpenGLPaintCairo = Cairo;
}

OVOpenGLPaintScope::~OVOpenGLPaintScope() {
  OpenGLPaintView = fOuterView;
  OpenGLPaintCairo = fOuterCairo;
}
