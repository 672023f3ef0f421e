/*
 * Holds one process-wide function pointer that makes back ends, and turns a missing maker or an
 * empty result into an internal compiler error. The pointer is atomic, so it can be swapped while
 * other threads read it.
 */
#include "compiler/CompBackEnd.h"

#include <atomic>

#include "compiler/CompBackEndDriver.h"
#include "compiler/CompGeneral.h"

namespace {

// The generating back end serves from the start.
std::atomic<TCompilerBackEndMaker> BackEndMaker{&MakeCodeBackEnd};

}  // namespace

TCompilerBackEndMaker SetCompilerBackEndMaker(TCompilerBackEndMaker Maker) { return BackEndMaker.exchange(Maker); }

TCompilerBackEndMaker GetCompilerBackEndMaker() { return BackEndMaker.load(); }

std::unique_ptr<TCompilerBackEnd> CreateCompilerBackEnd(TLinkContext* LinkContext,
                                                        ISettingExpressionContext* SettingContext) {
  // Read once, so that a swap between the test and the call cannot matter.
  const TCompilerBackEndMaker Maker = GetCompilerBackEndMaker();
  if (Maker == nullptr) throw EInternalCompilerError("No compiler back end is registered");
  std::unique_ptr<TCompilerBackEnd> BackEnd = Maker(LinkContext, SettingContext);
  if (!BackEnd) throw EInternalCompilerError("The compiler back end maker made no back end");
  return BackEnd;
}
