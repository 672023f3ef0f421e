#include "ui/UiOpenGLDisplay.h"

#include <gtest/gtest.h>

#include <string>

// The OpenGL display's fallback: the first failure of a run switches the
// displays to the processor's merge and gives the user one message.

namespace {

TEST(OpenGLDisplayFallbackTest, TheSettingDecidesUntilTheFirstFailureThenTheProcessorDraws) {
  TOpenGLDisplayFallback Fallback;
  EXPECT_TRUE(Fallback.UseOpenGL(true));
  EXPECT_FALSE(Fallback.UseOpenGL(false));
  EXPECT_EQ(Fallback.TakeMessage(), "") << "nothing failed: nothing to tell";
  Fallback.Fail("Could not create OpenGL context");
  EXPECT_TRUE(Fallback.GetFailed());
  EXPECT_FALSE(Fallback.UseOpenGL(true));
  EXPECT_FALSE(Fallback.UseOpenGL(false));
}

TEST(OpenGLDisplayFallbackTest, TheUserIsToldOncePerRunWithTheFirstReason) {
  TOpenGLDisplayFallback Fallback;
  Fallback.Fail("Could not create OpenGL context");
  // A second window (or a second pass) failing later tells nothing new.
  Fallback.Fail("OpenGL error 1285");
  const std::string Message = Fallback.TakeMessage();
  EXPECT_EQ(Message, OpenGLFallbackMessage("Could not create OpenGL context"));
  EXPECT_EQ(Fallback.TakeMessage(), "");
  Fallback.Fail("OpenGL error 1285");
  EXPECT_EQ(Fallback.TakeMessage(), "");
}

TEST(OpenGLDisplayFallbackTest, TheMessageSaysWhyAndWhatDrawsInstead) {
  struct TCase {
    const char* Reason;
    const char* First;  // the message's first paragraph
  };
  static const TCase Cases[] = {
      {"Could not create OpenGL context", "The OpenGL display could not be used: Could not create OpenGL context."},
      {"", "The OpenGL display could not be used."},
      // A shader log ends in line breaks; a reason with its own full stop keeps one.
      {"Error compiling OpenGL shader 0:3(1): error: syntax error\n\r\n",
       "The OpenGL display could not be used: Error compiling OpenGL shader 0:3(1): error: syntax error."},
      {"OpenGL 2.0 is not available.", "The OpenGL display could not be used: OpenGL 2.0 is not available."},
  };
  for (const TCase& Case : Cases) {
    const std::string Message = OpenGLFallbackMessage(Case.Reason);
    SCOPED_TRACE(Case.Reason);
    EXPECT_EQ(Message.substr(0, Message.find("\n\n")), Case.First);
    EXPECT_NE(Message.find("with the processor"), std::string::npos);
  }
}

}  // namespace
