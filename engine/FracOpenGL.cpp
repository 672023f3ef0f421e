/*
 * Compiles shaders, links them into programs and makes drawing contexts through an installable
 * maker function. A shader's text comes from a stream or from a bundle resource opened as one; two
 * compiled shaders are then linked, and a failed compile or link raises EOpenGLException with
 * OpenGL's own log. The maker sits in one module-wide pointer, so it has to be installed before a
 * context is asked for: until then the answer is nullptr.
 */
#include "engine/FracOpenGL.h"

#include <algorithm>
#include <vector>

#include "general/GenClassesReaders.h"
#include "general/OrvaneSystem.h"

using namespace OpenGL;

// --- context class -----------------------------------------------------------

namespace {

TOpenGLContextClass OpenGLContextClass = nullptr;

// The info log of a program or shader, read through the matching pair of
// OpenGL calls.
std::string InfoLog(GLuint Object, PFNGLGETSHADERIVPROC GetValue, PFNGLGETSHADERINFOLOGPROC GetLog) {
  GLint Length = 0;
  GetValue(Object, GL_INFO_LOG_LENGTH, &Length);
  // At least one byte is allocated, so GetLog gets a real buffer even when no log exists. OpenGL
  // counts the closing null in the length but not in Written: a log of "error" reports 6, then
  // writes 5, and the resize below drops the rest.
  std::string Log(static_cast<size_t>(std::max(Length, 1)), '\0');
  GLsizei Written = 0;
  GetLog(Object, static_cast<GLsizei>(Log.size()), &Written, Log.data());
  Log.resize(static_cast<size_t>(std::max(Written, 0)));
  return Log;
}

}  // namespace

TOpenGLContextClass SetOpenGLContextClass(TOpenGLContextClass Maker) {
  const TOpenGLContextClass Previous = OpenGLContextClass;
  OpenGLContextClass = Maker;
  return Previous;
}

TOpenGLContextClass GetOpenGLContextClass() { return OpenGLContextClass; }

std::unique_ptr<TOpenGLContext> CreateOpenGLContext(TCanvas* Canvas) {
  if (OpenGLContextClass == nullptr) return nullptr;
  try {
    return OpenGLContextClass(Canvas);
  } catch (...) {
    return nullptr;
  }
}

// --- programs and shaders ----------------------------------------------------

void CheckOpenGLError() {
  const GLenum Code = glGetError();
  if (Code != GL_NO_ERROR) throw EOpenGLException(Format("OpenGL error %d", {static_cast<int32_t>(Code)}));
}

GLuint CreateOpenGLProgram() {
  const GLuint Program = glCreateProgram();
  if (Program == 0) throw EOpenGLException("Error creating OpenGL program");
  return Program;
}

// Both shaders remain the caller's to delete, whether the link succeeds or fails. After a failure
// Program is gone and must not be used again.
void LinkOpenGLProgram(GLuint Program, GLuint VertexShader, GLuint FragmentShader) {
  glAttachShader(Program, VertexShader);
  glAttachShader(Program, FragmentShader);
  glLinkProgram(Program);
  GLint Status = 0;
  glGetProgramiv(Program, GL_LINK_STATUS, &Status);
  if (Status == 0) {
    // Read before the deletion, which takes the log with it.
    const std::string Log = InfoLog(Program, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(Program);
    throw EOpenGLException("Error linking OpenGL program \r" + Log);
  }
}

GLuint CreateLinkedProgram(GLuint VertexShader, GLuint FragmentShader) {
  const GLuint Program = CreateOpenGLProgram();
  LinkOpenGLProgram(Program, VertexShader, FragmentShader);
  return Program;
}

GLuint CreateShaderFromStream(GLenum ShaderType, TStream& Stream, const std::string& Header) {
  const GLuint Shader = glCreateShader(ShaderType);
  if (Shader == 0) throw EOpenGLException("Error creating OpenGL shader");
  std::vector<char> Source;
  try {
    // Rewound so that the whole stream is compiled wherever its position stood.
    Stream.SetPosition(0);
    Source.resize(static_cast<size_t>(Stream.GetSize()));
    if (!Source.empty()) Stream.ReadBuffer(Source.data(), static_cast<int64_t>(Source.size()));
  } catch (...) {
    glDeleteShader(Shader);
    throw;
  }
  const std::string FirstLine = Header + "\r\n";
  const GLchar* Strings[2] = {FirstLine.data(), Source.data()};
  // Explicit lengths are passed because the bytes read from the stream have no closing null.
  const GLint Lengths[2] = {static_cast<GLint>(FirstLine.size()), static_cast<GLint>(Source.size())};
  glShaderSource(Shader, 2, Strings, Lengths);
  glCompileShader(Shader);
  GLint Status = 0;
  glGetShaderiv(Shader, GL_COMPILE_STATUS, &Status);
  if (Status == 0) {
    const std::string Log = InfoLog(Shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(Shader);
    throw EOpenGLException("Error compiling OpenGL shader " + Log);
  }
  return Shader;
}

GLuint CreateShaderFromResource(GLenum ShaderType, const std::string& Name, const std::string& Header) {
  return CreateShaderFromResource(GetMainInstance(), ShaderType, Name, Header);
}

GLuint CreateShaderFromResource(HMODULE Instance, GLenum ShaderType, const std::string& Name,
                                const std::string& Header) {
  // The stream only has to live through the call, since glShaderSource copies the text.
  const std::unique_ptr<TStream> Stream = OpenResourceStream(Instance, Name);
  return CreateShaderFromStream(ShaderType, *Stream, Header);
}
