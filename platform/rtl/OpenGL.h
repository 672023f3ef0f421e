#pragma once
// The OpenGL functions of the run-time layer: every entry point of OpenGL 1.0
// to 2.0 and of the extension GL_EXT_framebuffer_object is a pointer in
// namespace OpenGL, looked up by name through the system's EGL library
// (eglGetProcAddress, which answers core functions as well). Code that draws
// says `using namespace OpenGL;` and calls glBindTexture and the rest as
// usual; the types and constants are those of <GL/glcorearb.h> (the
// extension's constants have the values of their core names). The pointers
// address the context current on the calling thread.

#include <GL/glcorearb.h>

#include <string>

#include "platform/rtl/SysUtils.h"

// Raised when the OpenGL library or its lookup function cannot be had.
KX_DECLARE_EXCEPTION(EOpenGLLoadError, Exception);

namespace OpenGL {

#define KX_GL_ENTRY(Group, Type, Name) extern Type Name;
#include "platform/rtl/OpenGLEntryPoints.inc"
#undef KX_GL_ENTRY

// The groups of entry points whose presence the loader reports.
enum TOpenGLGroup : int { glv10, glv11, glv12, glv13, glv14, glv15, glv20, glFramebufferObject, glGroupCount };

// The library the entry points come from.
inline constexpr const char* OpenGLLibraryName = "libEGL.so.1";

// Loads the library and looks every entry point up, once; later calls do
// nothing. Raises EOpenGLLoadError "Could not load OpenGL from <library>" when
// the library or its lookup function is missing. Safe from any thread.
void LoadOpenGL();
// True when every entry point of Group was found. Loads on first use; false
// for every group when the library cannot be loaded.
bool OpenGLGroupFound(TOpenGLGroup Group);

// A lookup by name, in place of the library's (tests report functions as
// missing through it). Installing one (or nullptr: the library's again) looks
// every entry point up anew; answers the lookup installed before.
using TOpenGLLookup = void* (*)(const char* Name);
TOpenGLLookup SetOpenGLLookup(TOpenGLLookup Lookup);

}  // namespace OpenGL
