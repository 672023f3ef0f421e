/*
 * Checks that the flag of each function group follows the lookup that supplies the addresses. The
 * test loads with the default lookup, installs one that denies a single function, so that only
 * glv20 is incomplete, and then restores the default. Library must be set before
 * WithoutCreateProgram is installed, which calls through it.
 */
#include "platform/rtl/OpenGL.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace OpenGL;

namespace {

// The library's own lookup, except that one function of OpenGL 2.0 is missing.
TOpenGLLookup Library = nullptr;
void* WithoutCreateProgram(const char* Name) {
  return std::strcmp(Name, "glCreateProgram") == 0 ? nullptr : Library(Name);
}

}  // namespace

TEST(OpenGLTest, ReportsPerGroupWhetherEveryEntryPointWasFound) {
  LoadOpenGL();
  for (int Group = glv10; Group < glGroupCount; Group++)
    EXPECT_TRUE(OpenGLGroupFound(static_cast<TOpenGLGroup>(Group))) << Group;
  EXPECT_NE(glCreateProgram, nullptr);
  EXPECT_NE(glBindFramebufferEXT, nullptr);

  void* Handle = dlopen(OpenGLLibraryName, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(Handle, nullptr);
  Library = reinterpret_cast<TOpenGLLookup>(dlsym(Handle, "eglGetProcAddress"));
  ASSERT_NE(Library, nullptr);

  // Returns the lookup replaced, where null stands for the default one.
  EXPECT_EQ(SetOpenGLLookup(WithoutCreateProgram), nullptr);
  for (int Group = glv10; Group < glGroupCount; Group++)
    EXPECT_EQ(OpenGLGroupFound(static_cast<TOpenGLGroup>(Group)), Group != glv20) << Group;
  EXPECT_EQ(glCreateProgram, nullptr);
  EXPECT_NE(glCreateShader, nullptr);

  EXPECT_EQ(SetOpenGLLookup(nullptr), WithoutCreateProgram);
  EXPECT_TRUE(OpenGLGroupFound(glv20));
  EXPECT_NE(glCreateProgram, nullptr);
  dlclose(Handle);
}
