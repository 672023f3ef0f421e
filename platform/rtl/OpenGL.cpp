#include "platform/rtl/OpenGL.h"

#include <dlfcn.h>

#include <mutex>

namespace OpenGL {

#define KX_GL_ENTRY(Group, Type, Name) Type Name = nullptr;
#include "platform/rtl/OpenGLEntryPoints.inc"
#undef KX_GL_ENTRY

namespace {

std::mutex LoaderLock;
bool Loaded = false;
bool GroupFound[glGroupCount] = {};
TOpenGLLookup InstalledLookup = nullptr;
TOpenGLLookup LibraryLookup = nullptr;

// Under LoaderLock: fills every pointer through Lookup and records, per group,
// whether all of its entry points were found.
void ResolveEntryPoints(TOpenGLLookup Lookup) {
  for (bool& Found : GroupFound) Found = true;
#define KX_GL_ENTRY(Group, Type, Name)                     \
  Name = reinterpret_cast<Type>(Lookup(#Name));            \
  if (Name == nullptr) GroupFound[Group] = false;
#include "platform/rtl/OpenGLEntryPoints.inc"
#undef KX_GL_ENTRY
}

// Under LoaderLock: opens the library once (it stays loaded for the life of
// the process, as the drivers behind it expect).
void LoadLibrary() {
  if (LibraryLookup != nullptr) return;
  void* Library = dlopen(OpenGLLibraryName, RTLD_NOW | RTLD_LOCAL);
  void* Lookup = Library != nullptr ? dlsym(Library, "eglGetProcAddress") : nullptr;
  if (Lookup == nullptr) throw EOpenGLLoadError(std::string("Could not load OpenGL from ") + OpenGLLibraryName);
  LibraryLookup = reinterpret_cast<TOpenGLLookup>(Lookup);
}

void LoadLocked() {
  if (Loaded) return;
  if (InstalledLookup == nullptr) LoadLibrary();
  ResolveEntryPoints(InstalledLookup != nullptr ? InstalledLookup : LibraryLookup);
  Loaded = true;
}

}  // namespace

void LoadOpenGL() {
  std::lock_guard Guard(LoaderLock);
  LoadLocked();
}

bool OpenGLGroupFound(TOpenGLGroup Group) {
  if (Group < 0 || Group >= glGroupCount) return false;
  std::lock_guard Guard(LoaderLock);
  try {
    LoadLocked();
  } catch (const EOpenGLLoadError&) {
    return false;
  }
  return GroupFound[Group];
}

TOpenGLLookup SetOpenGLLookup(TOpenGLLookup Lookup) {
  std::lock_guard Guard(LoaderLock);
  const TOpenGLLookup Previous = InstalledLookup;
  InstalledLookup = Lookup;
  Loaded = false;
  try {
    LoadLocked();
  } catch (const EOpenGLLoadError&) {
    // Reported again by the next LoadOpenGL.
  }
  return Previous;
}

}  // namespace OpenGL
