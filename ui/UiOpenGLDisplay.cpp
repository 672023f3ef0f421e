/*
 * Keeps the first OpenGL failure of the run and turns it into a message that is handed out once.
 */
#include "ui/UiOpenGLDisplay.h"

#include "general/OrvaneSystem.h"

void TOpenGLDisplayFallback::Fail(const std::string& Reason) {
  if (FFailed) return;
  FFailed = true;
  FReason = Reason;
}

std::string TOpenGLDisplayFallback::TakeMessage() {
  // FTold is set only when a message is really handed out, so asking before a failure does not use
  // it up.
  if (!FFailed || FTold) return std::string();
  FTold = true;
  return OpenGLFallbackMessage(FReason);
}

TOpenGLDisplayFallback& GetOpenGLDisplayFallback() { return GetModuleObject<TOpenGLDisplayFallback>(); }

std::string OpenGLFallbackMessage(const std::string& Reason) {
  std::string Text = "The OpenGL display could not be used";
  // Shader logs end in line breaks: the reason is shown without them.
  std::string Shown = Reason;
  while (!Shown.empty() && (Shown.back() == '\n' || Shown.back() == '\r' || Shown.back() == ' ')) Shown.pop_back();
  // "No context" becomes ": No context."; a reason already ending in a full stop gets no second
  // one.
  Text += Shown.empty() ? "." : ": " + Shown + (Shown.back() == '.' ? "" : ".");
  Text += "\n\nFractal windows draw their pictures with the processor instead until the program is started "
          "again.";
  return Text;
}
