#pragma once
// The windowing framework's OpenGL context of the GPU display
// (engine/FracOpenGL.h): a framework context, attached to a control's canvas
// when it has one. It stands with the control set, which draws OpenGL
// panels: the engine itself knows contexts only through their class
// (SetOpenGLContextClass), so that it links no windows.

#include "Cocoa/OVBase.h"
#include "engine/FracOpenGL.h"
#include "platform/vcl/Controls.h"

// A context of the windowing framework drawing on a control's canvas.
class TMacOpenGLContext : public TOpenGLContext {
public:
  // Raises EOpenGLException "Could not create OpenGL context" when the
  // framework refuses; with a Canvas, "Canvas is not a control canvas" or
  // "Canvas control is not assigned" when it has no control. The control's
  // handle is told of the context (its OpenGL-context property).
  explicit TMacOpenGLContext(TCanvas* Canvas);
  // Clears the control's OpenGL-context property, then disposes of the context.
  ~TMacOpenGLContext() override;
  TMacOpenGLContext(const TMacOpenGLContext&) = delete;
  TMacOpenGLContext& operator=(const TMacOpenGLContext&) = delete;

  bool Activate() override;
  void Deactivate() override;
  bool IsDrawable() override;
  void FlushBuffer() override;

  OVHandle GetHandle() const { return FHandle; }
  TControl* GetControl() const { return FControl; }

private:
  void Release();

  OVHandle FHandle = nullptr;
  TControl* FControl = nullptr;
};

// Installs TMacOpenGLContext as the engine's context class unless a class
// is installed already (a test's). Runs at start-up from a static
// initialiser of this module and from the panels that ask for contexts, so
// that the linker keeps it wherever contexts are made.
bool RegisterMacOpenGLContext();
