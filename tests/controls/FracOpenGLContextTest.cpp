// The windowing framework's OpenGL context of the GPU display, bound to a
// control's canvas.

#include "controls/FracOpenGLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVOpenGL.h"
#include "tests/general/UtilsTestSupport.h"

namespace {

// A control's framework handle that records what it is told of its OpenGL
// context, into a log shared with the context's own disposal.
class TRecordingHandle : public OVObject {
public:
  // The log is held by reference, so the vector must outlive this handle.
  explicit TRecordingHandle(std::vector<std::string>& Log) : FLog(Log) {}
  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override {
    // Properties other than the OpenGL context go to the base class and leave no entry, so the log
    // reflects context changes alone.
    if (Id != prControlOpenGLContext) return OVObject::setProp(Id, Index, Reader);
    OVHandle Context = nullptr;
    Reader.readBinary(&Context, sizeof Context);
    FContext = Context;
    FLog.push_back(Context != nullptr ? "attached" : "detached");
  }
  OVHandle FContext = nullptr;

private:
  std::vector<std::string>& FLog;
};

class TOtherCanvas : public TCanvas {
public:
  void DrawImage(const TRect&, const TBitmapImage&, const TRect&) override {}
};

// Data is the log passed at registration. Events other than the disposal add nothing to it.
int64_t LogDisposal(OVHandle, void* Data, int64_t EventId, void*) {
  if (EventId == evDisposed) static_cast<std::vector<std::string>*>(Data)->push_back("disposed");
  return 0;
}

std::unique_ptr<TOpenGLContext> MakeNoContext(TCanvas* /*Canvas*/) { return nullptr; }

// The software rasteriser, as in the engine's OpenGL tests.
class FracOpenGLContextTest : public testing::Test {
protected:
  void SetUp() override { FEnvironment.Set("LIBGL_ALWAYS_SOFTWARE", "1"); }

private:
  utils_test::TEnvironment FEnvironment;
};

}  // namespace

TEST_F(FracOpenGLContextTest, ControlLearnsOfItsContextAndForgetsItBeforeDisposal) {
  std::vector<std::string> Log;
  auto* Handle = new TRecordingHandle(Log);
  TControl Control;
  Control.SetHandle(Handle);
  TControlCanvas Canvas;
  Canvas.SetControl(&Control);
  {
    // The inner scope ends the context's life while Control, Handle and Log still exist, so the
    // entries written by its destruction can be checked afterwards.
    TMacOpenGLContext Context(&Canvas);
    EXPECT_EQ(Context.GetControl(), &Control);
    EXPECT_EQ(Handle->FContext, Context.GetHandle());
    // The disposal handler writes to the same vector as the recording handle, which is what makes
    // the order of "detached" and "disposed" comparable.
    OVObjectSetEventHandler(Context.GetHandle(), LogDisposal, &Log);
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"attached", "detached", "disposed"}));
  EXPECT_EQ(Handle->FContext, nullptr);
  OVObjectDispose(Handle);
}

TEST_F(FracOpenGLContextTest, CanvasWithoutControlIsRefusedAndCreateAnswersNothing) {
  TOtherCanvas Other;
  TControlCanvas Unassigned;
  const struct {
    TCanvas* Canvas;
    const char* Message;
  } Cases[] = {{&Other, "Canvas is not a control canvas"}, {&Unassigned, "Canvas control is not assigned"}};
  for (const auto& Case : Cases) {
    try {
      TMacOpenGLContext Context(Case.Canvas);
      // Reached only when the constructor accepts the canvas; the message names the case that
      // should have been refused.
      ADD_FAILURE() << Case.Message;
    } catch (const EOpenGLException& E) {
      EXPECT_EQ(E.GetMessage(), Case.Message);
    }
    EXPECT_EQ(CreateOpenGLContext(Case.Canvas), nullptr) << Case.Message;
  }
  // A null canvas is not an error: unlike the two cases above, it yields a context.
  EXPECT_NE(CreateOpenGLContext(nullptr), nullptr);
}

TEST_F(FracOpenGLContextTest, TheRegistrationKeepsAClassInstalledBefore) {
  // The setter returns the class installed before. It is kept here and put back at the end, so
  // that later tests find it unchanged.
  const TOpenGLContextClass Saved = SetOpenGLContextClass(nullptr);
  EXPECT_TRUE(RegisterMacOpenGLContext());
  EXPECT_NE(GetOpenGLContextClass(), nullptr);
  SetOpenGLContextClass(&MakeNoContext);
  RegisterMacOpenGLContext();
  EXPECT_EQ(GetOpenGLContextClass(), &MakeNoContext);
  SetOpenGLContextClass(Saved);
}
