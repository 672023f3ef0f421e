#pragma once
// An OpenGL context for the tests and benchmarks of the GPU display: a
// framework context of its own (an off-screen drawable, no control), the
// way the program's contexts are made (controls/FracOpenGLContext.h) but
// without a canvas to attach to.

#include "Cocoa/OVBase.h"
#include "Cocoa/OVOpenGL.h"
#include "engine/FracOpenGL.h"

class TTestOpenGLContext : public TOpenGLContext {
public:
  TTestOpenGLContext() : FHandle(OVOpenGLContextCreate()) {
    if (FHandle == nullptr) throw EOpenGLException("Could not create OpenGL context");
  }
  ~TTestOpenGLContext() override { OVObjectDispose(FHandle); }
  TTestOpenGLContext(const TTestOpenGLContext&) = delete;
  TTestOpenGLContext& operator=(const TTestOpenGLContext&) = delete;

  bool Activate() override { return OVOpenGLContextActivate(FHandle); }
  void Deactivate() override { OVOpenGLContextDeactivate(); }
  bool IsDrawable() override { return OVOpenGLContextIsDrawable(FHandle); }
  void FlushBuffer() override { OVOpenGLContextFlushBuffer(FHandle); }
  OVHandle GetHandle() const { return FHandle; }

private:
  OVHandle FHandle;
};
