#pragma once
// Small helpers shared by the source files of the document module.

#include "general/GenUtils.h"

namespace FracMainUtils {

// Runs Body, then End, also when Body raises (End may raise itself, so it
// is no destructor).
template <class TBody, class TEnd>
void WithFinally(TBody&& Body, TEnd&& End) {
  try {
    Body();
  } catch (...) {
    End();
    throw;
  }
  End();
}

// The wait cursor for the lifetime of the object (ended also when the work
// raises).
class TWaitCursorScope {
public:
  TWaitCursorScope() { PushWaitCursor(); }
  ~TWaitCursorScope() { PopWaitCursor(); }
  TWaitCursorScope(const TWaitCursorScope&) = delete;
  TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;
};

}  // namespace FracMainUtils
