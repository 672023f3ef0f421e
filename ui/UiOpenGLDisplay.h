#pragma once
// Whether the fractal windows draw through the OpenGL display, and what the
// user is told when it fails. The first failure in a run of the program (no
// context, a set-up the display refused, a GL error while drawing) hands the
// failing window to the processor's merge; displays set up afterwards use the
// processor's merge from the start, so a machine whose OpenGL does not work
// costs one failed attempt. The user is told once per run, whichever window
// failed and however often.

#include <string>

class TOpenGLDisplayFallback {
public:
  // Whether a display uses OpenGL, given the setting "OpenGL".
  bool UseOpenGL(bool Setting) const { return Setting && !FFailed; }
  // Records a failure; the first reason is kept (an empty one says only
  // that the display did not start).
  void Fail(const std::string& Reason);
  bool GetFailed() const { return FFailed; }
  // The message for the user: once per run after a failure, else empty.
  std::string TakeMessage();

private:
  bool FFailed = false;
  bool FTold = false;
  std::string FReason;
};

// The program's record (main thread).
TOpenGLDisplayFallback& GetOpenGLDisplayFallback();
// What the user reads for a failure with Reason.
std::string OpenGLFallbackMessage(const std::string& Reason);
