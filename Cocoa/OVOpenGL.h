#pragma once
// Orvanekit's OpenGL contexts, off-screen: a context is an EGL context of
// desktop OpenGL (compatibility profile) on Mesa's surfaceless platform, with
// an off-screen drawable (an 8-bit RGBA pixel buffer) standing for the view it
// draws into. The drawable follows the view the context is attached to
// (control property 1019): it has the view's pixel size while the view is in
// a shown window; otherwise the context is not drawable. Activating makes the drawable framebuffer 0 of the calling thread.
// Only EGL makes contexts current in this process.

#include <cstdint>

#include "Cocoa/OVBase.h"

// Control property: the attached OpenGL context (a handle; the control does not
// own it).
enum : int32_t { prControlOpenGLContext = 1019 };

extern "C" {

// A new context, or nullptr when the platform refuses the pixel format or the
// context. Dispose it with OVObjectDispose.
OVHandle OVOpenGLContextCreate();
// Makes Context current on the calling thread; false when that fails.
bool OVOpenGLContextActivate(OVHandle Context);
// Leaves the calling thread without a current context.
void OVOpenGLContextDeactivate();
// True while the context has a drawable (its view is on screen).
bool OVOpenGLContextIsDrawable(OVHandle Context);
// Presents the drawn frame: waits until the drawing has reached the drawable,
// reads it back and hands it to the view, which shows it at its next paint.
// Runs on the drawing thread, or on the main thread (inside the view's paint
// the frame is drawn into that paint at once).
void OVOpenGLContextFlushBuffer(OVHandle Context);
// Main thread. Updates the context attached to Control (property 1019) for
// the control's current window, forced: its drawable takes the view's pixel
// size when the view is in a shown window, and is cleared otherwise.
void OVControlUpdateOpenGLContext(OVHandle Control);

// Framework-internal: the size of the drawable in pixels; 0 x 0 clears it. A
// context current on the calling thread stays current, with the new drawable;
// a context current on another thread keeps its drawable until its next
// activation, which makes the new one. False when the drawable cannot be made
// (the context is then not drawable).
bool OVOpenGLContextSetDrawableSize(OVHandle Context, int32_t Width, int32_t Height);
// How often the context's buffer was flushed (for tests).
int64_t OVOpenGLContextGetFlushCount(OVHandle Context);
}
