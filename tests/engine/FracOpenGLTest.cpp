/*
 * Checks the OpenGL helpers against a real context that is rendered in software. The fixture sets
 * an environment variable once for the suite, then gives each test a fresh context with a drawable
 * of 4 x 3 pixels, makes it current and loads the OpenGL functions. Shader sources travel through
 * memory streams into the shader and program helpers, whose failures arrive as EOpenGLException.
 * The tests free the shaders and programs that the helpers hand back, and the installed context
 * class, which is global, is put back after use.
 */
#include "engine/FracOpenGL.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVOpenGL.h"
#include "general/GenClassesReaders.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "platform/corefoundation/CFString.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/support/engine/OpenGLContextTestSupport.h"

using namespace OpenGL;
namespace fs = std::filesystem;

namespace {

class FracOpenGLTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The software rasteriser: the same pixels on every machine.
    Environment = std::make_unique<utils_test::TEnvironment>();
    // Has to be set before the first context exists; gtest runs this ahead of the first SetUp.
    Environment->Set("LIBGL_ALWAYS_SOFTWARE", "1");
  }
  static void TearDownTestSuite() { Environment.reset(); }
  static inline std::unique_ptr<utils_test::TEnvironment> Environment;

  // The functions are loaded last, when the context is already current. The size of 4 x 3 is the
  // one the pixel test reads back.
  void SetUp() override {
    FContext = std::make_unique<TTestOpenGLContext>();
    ASSERT_TRUE(OVOpenGLContextSetDrawableSize(FContext->GetHandle(), 4, 3));
    ASSERT_TRUE(FContext->Activate());
    LoadOpenGL();
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp has failed, so the context may be absent here.
    if (FContext != nullptr) FContext->Deactivate();
  }

  // Compiles Source as a shader of Type; the exception's text, empty when it
  // compiled (the shader is deleted then).
  static std::string CompileError(GLenum Type, const std::string& Source, const std::string& Header) {
    TMemoryStream Stream;
    Stream.WriteBuffer(Source.data(), static_cast<int64_t>(Source.size()));
    try {
      glDeleteShader(CreateShaderFromStream(Type, Stream, Header));
      return "";
    } catch (const EOpenGLException& E) {
      return E.GetMessage();
    }
  }

  std::unique_ptr<TTestOpenGLContext> FContext;
};

const char* const VertexSource = "attribute vec2 aPosition;\nvoid main() { gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
const char* const FragmentSource = "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n";

}  // namespace

// A test's class of context: CreateOpenGLContext asks the installed class,
// and without one answers nothing (a program without windows draws no
// OpenGL panels).
namespace {

std::unique_ptr<TOpenGLContext> MakeTestContext(TCanvas* /*Canvas*/) { return std::make_unique<TTestOpenGLContext>(); }

}  // namespace

TEST_F(FracOpenGLTest, ContextsComeFromTheInstalledClass) {
  // SetOpenGLContextClass returns the class it replaces, so this call both saves the installed
  // class and clears it. The last call of the test puts it back, which keeps the other tests
  // unaffected.
  const TOpenGLContextClass Saved = SetOpenGLContextClass(nullptr);
  EXPECT_EQ(CreateOpenGLContext(nullptr), nullptr);
  EXPECT_EQ(SetOpenGLContextClass(&MakeTestContext), nullptr);
  EXPECT_EQ(GetOpenGLContextClass(), &MakeTestContext);
  EXPECT_NE(dynamic_cast<TTestOpenGLContext*>(CreateOpenGLContext(nullptr).get()), nullptr);
  EXPECT_EQ(SetOpenGLContextClass(Saved), &MakeTestContext);
}

TEST_F(FracOpenGLTest, DrawableIsFramebufferZeroAndFlushWaitsForTheDrawing) {
  EXPECT_TRUE(FContext->IsDrawable());
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Compared as a difference, so flushes made earlier on this context do not matter.
  const int64_t Flushes = OVOpenGLContextGetFlushCount(FContext->GetHandle());
  FContext->FlushBuffer();
  EXPECT_EQ(OVOpenGLContextGetFlushCount(FContext->GetHandle()), Flushes + 1);
  // 4 x 3 pixels of 4 bytes make 48 bytes. A row has 16 bytes, a multiple of OpenGL's default row
  // alignment of 4, so no padding is written.
  std::vector<uint8_t> Pixels(4 * 3 * 4);
  glReadPixels(0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
  CheckOpenGLError();
  for (size_t I = 0; I < Pixels.size(); I += 4) {
    EXPECT_EQ(Pixels[I], 255);
    EXPECT_EQ(Pixels[I + 1], 0);
    EXPECT_EQ(Pixels[I + 3], 255) << "the drawable keeps alpha";
  }
  // Detached from its view, the context still activates, but draws nowhere.
  ASSERT_TRUE(OVOpenGLContextSetDrawableSize(FContext->GetHandle(), 0, 0));
  EXPECT_FALSE(FContext->IsDrawable());
}

TEST_F(FracOpenGLTest, ErrorsCarryTheirCodeAndTheCompilerLog) {
  // 0x1234 is no texture target, so OpenGL records GL_INVALID_ENUM, 0x0500, which is 1280 in
  // decimal.
  glBindTexture(0x1234, 0);
  try {
    CheckOpenGLError();
    ADD_FAILURE() << "no error raised";
  } catch (const EOpenGLException& E) {
    EXPECT_EQ(E.GetMessage(), "OpenGL error 1280");
  }
  // Reading an error clears it in OpenGL, so the check that threw leaves nothing behind for this
  // one.
  EXPECT_NO_THROW(CheckOpenGLError());

  EXPECT_EQ(CompileError(GL_VERTEX_SHADER, VertexSource, ""), "");
  // The error is on the stream's first line: the header's line comes before it,
  // even when the header is empty.
  const std::string Message = CompileError(GL_FRAGMENT_SHADER, "void main() { undefined_name; }\n", "");
  EXPECT_EQ(Message.rfind("Error compiling OpenGL shader ", 0), 0u) << Message;
  EXPECT_NE(Message.find("0:2("), std::string::npos) << Message;
  EXPECT_NE(CompileError(GL_FRAGMENT_SHADER, "void main() { undefined_name; }\n", "// one\n// two").find("0:3("),
            std::string::npos);
}

TEST_F(FracOpenGLTest, LinksProgramsAndReportsFailedLinks) {
  TMemoryStream VertexStream, FragmentStream, NoMainStream;
  const char* const NoMainSource = "void helper() {}\n";
  NoMainStream.WriteBuffer(NoMainSource, static_cast<int64_t>(strlen(NoMainSource)));
  VertexStream.WriteBuffer(VertexSource, static_cast<int64_t>(strlen(VertexSource)));
  FragmentStream.WriteBuffer(FragmentSource, static_cast<int64_t>(strlen(FragmentSource)));
  const GLuint Vertex = CreateShaderFromStream(GL_VERTEX_SHADER, VertexStream, "#define HEADER 1");
  const GLuint Fragment = CreateShaderFromStream(GL_FRAGMENT_SHADER, FragmentStream, "");
  const GLuint Program = CreateLinkedProgram(Vertex, Fragment);
  EXPECT_TRUE(glIsProgram(Program));
  glDeleteProgram(Program);

  // A vertex shader without main compiles, but no program links with it.
  const GLuint NoMain = CreateShaderFromStream(GL_VERTEX_SHADER, NoMainStream, "");
  // The program is created separately so that its number is still known after the link throws.
  const GLuint Failing = CreateOpenGLProgram();
  try {
    LinkOpenGLProgram(Failing, NoMain, Fragment);
    ADD_FAILURE() << "linked";
  } catch (const EOpenGLException& E) {
    EXPECT_EQ(E.GetMessage().rfind("Error linking OpenGL program \r", 0), 0u);
    // Longer than the fixed text, so the linker's log was appended.
    EXPECT_GT(E.GetMessage().size(), strlen("Error linking OpenGL program \r"));
  }
  EXPECT_FALSE(glIsProgram(Failing)) << "the failed program is deleted";
  // The shaders still belong to the caller after both links. Had a helper deleted one,
  // glDeleteShader would record GL_INVALID_VALUE and the check below would throw.
  for (GLuint Shader : {Vertex, Fragment, NoMain}) glDeleteShader(Shader);
  CheckOpenGLError();
}

TEST_F(FracOpenGLTest, ShadersComeFromDataResourcesOfTheBundle) {
  if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
  const std::string Resources = CFStringToString(OVModuleGetPath(GetMainInstance())) + "/Resources";
  fs::create_directories(Resources);
  // The process number keeps test programs that run at the same time from sharing a file.
  const std::string Base = "FracOpenGLTest" + std::to_string(getpid());
  std::ofstream(Resources + "/" + Base + ".vsh") << VertexSource;
  // The underscore in the resource name stands for the dot of the file name: Base_vsh finds
  // Base.vsh.
  const GLuint Shader = CreateShaderFromResource(GL_VERTEX_SHADER, Base + "_vsh", "");
  EXPECT_NE(Shader, 0u);
  glDeleteShader(Shader);
  fs::remove(Resources + "/" + Base + ".vsh");
  // With the file removed the same name must fail, so the earlier result is not served again.
  EXPECT_THROW(CreateShaderFromResource(GL_VERTEX_SHADER, Base + "_vsh", ""), EResNotFound);
}
