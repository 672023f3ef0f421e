#pragma once
// OpenGL beneath the GPU display: the context object, the module's
// exception, and the helpers that build shader programs and check for OpenGL
// errors. The helpers call the context current on the calling thread. The
// context of the windowing framework, bound to a control's canvas
// (TMacOpenGLContext), is the control set's (controls/FracOpenGLContext.h),
// which installs its class here.

#include <cstdint>
#include <memory>
#include <string>

#include "general/OrvaneSystem.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/OpenGL.h"
#include "platform/rtl/SysUtils.h"

class TCanvas;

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

// The class CreateOpenGLContext instantiates: the windowing framework's
// context (TMacOpenGLContext) once the control set has registered it
// (RegisterMacOpenGLContext, controls/FracOpenGLContext.h), or another maker a
// test installs. SetOpenGLContextClass answers the one installed before
// (nullptr: none).
using TOpenGLContextClass = std::unique_ptr<TOpenGLContext> (*)(TCanvas* Canvas);
TOpenGLContextClass SetOpenGLContextClass(TOpenGLContextClass Maker);
TOpenGLContextClass GetOpenGLContextClass();

// A context for Canvas, or nullptr when it cannot be made or no class is
// installed (the exception is dropped: the control stays without OpenGL).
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
