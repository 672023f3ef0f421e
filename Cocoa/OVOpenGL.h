#pragma once
// Orvanekit's OpenGL contexts, off-screen: a context is an EGL context of
// desktop OpenGL (compatibility profile) on Mesa's surfaceless platform, with
// an off-screen drawable (an 8-bit RGBA pixel buffer) standing for the view it
// draws into. The drawable's size is set by the framework when a view takes the
// context (OVOpenGLContextSetDrawableSize); without one the context is not
// drawable. Activating makes the drawable framebuffer 0 of the calling thread.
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
// Presents the drawn frame: waits until the drawing has reached the drawable.
void OVOpenGLContextFlushBuffer(OVHandle Context);

// Framework-internal: the size of the drawable in pixels, set when a view
// takes the context or changes size; 0 x 0 detaches it. A context current on
// the calling thread stays current, with the new drawable. False when the
// drawable cannot be made (the context is then not drawable).
bool OVOpenGLContextSetDrawableSize(OVHandle Context, int32_t Width, int32_t Height);
// How often the context's buffer was flushed (for tests).
int64_t OVOpenGLContextGetFlushCount(OVHandle Context);
}
