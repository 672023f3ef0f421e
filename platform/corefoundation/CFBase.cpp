/*
 * Counts references with atomics, so that threads may share an object.
 */
#include "platform/corefoundation/CFBase.h"

#include <cassert>

CFTypeRef CFRetain(CFTypeRef Object) {
  assert(Object != nullptr && "CFRetain of nil");
  Object->RefCount.fetch_add(1, std::memory_order_relaxed);
  return Object;
}

void CFRelease(CFTypeRef Object) {
  assert(Object != nullptr && "CFRelease of nil");
  // fetch_sub answers the count before the decrement, so 1 means the last reference.
  if (Object->RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete Object;
}
