#pragma once
// OpenGL beneath the GPU display: the context object that binds a framework
// OpenGL context to a control's canvas, the module's exception, and the
// helpers that build shader programs and check for OpenGL errors. The helpers
// call the context current on the calling thread.

#include <cstdint>
#include <memory>
#include <string>

#include "Cocoa/OVBase.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/OpenGL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"

KX_DECLARE_EXCEPTION(EOpenGLException, Exception);

// A context current on one thread at a time: drawing is bracketed by Activate
// and Deactivate on the thread that draws.
class TOpenGLContext : public TObject {
public:
  virtual bool Activate() = 0;
  virtual void Deactivate() = 0;
  virtual bool IsDrawable() = 0;
  virtual void FlushBuffer() = 0;
};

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

// The class CreateOpenGLContext instantiates: TMacOpenGLContext unless another
// maker is installed. SetOpenGLContextClass answers the one installed before
// (nullptr restores the default).
using TOpenGLContextClass = std::unique_ptr<TOpenGLContext> (*)(TCanvas* Canvas);
TOpenGLContextClass SetOpenGLContextClass(TOpenGLContextClass Maker);
TOpenGLContextClass GetOpenGLContextClass();

// A context for Canvas, or nullptr when it cannot be made (the exception is
// dropped: the control stays without OpenGL).
std::unique_ptr<TOpenGLContext> CreateOpenGLContext(TCanvas* Canvas);

// Raises EOpenGLException "OpenGL error %d" when glGetError reports one.
void CheckOpenGLError();
// A new program; "Error creating OpenGL program" when OpenGL gives none.
GLuint CreateOpenGLProgram();
// Attaches both shaders and links. A failed link deletes the program and
// raises "Error linking OpenGL program" followed by CR and the link log.
void LinkOpenGLProgram(GLuint Program, GLuint VertexShader, GLuint FragmentShader);
GLuint CreateLinkedProgram(GLuint VertexShader, GLuint FragmentShader);
// Compiles Header + CR LF followed by the whole content of Stream (so line
// numbers in the log count the header's line). "Error creating OpenGL
// shader", or, deleting the shader, "Error compiling OpenGL shader " and the
// compile log.
GLuint CreateShaderFromStream(GLenum ShaderType, TStream& Stream, const std::string& Header);
// The same from the data resource Name of the program's bundle ("Base_ext" is
// the file Base.ext of its resources); EResNotFound "Resource %s not found"
// when it has none.
GLuint CreateShaderFromResource(GLenum ShaderType, const std::string& Name, const std::string& Header);
// The same from the resources of the bundle Instance.
GLuint CreateShaderFromResource(HMODULE Instance, GLenum ShaderType, const std::string& Name,
                                const std::string& Header);
