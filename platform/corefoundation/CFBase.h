#pragma once
// Reference-counted platform objects in the manner of Core Foundation: every
// object starts with one reference, owned by whoever created it, and is freed
// when CFRelease drops the last one.

#include <atomic>
#include <memory>

struct __CFType {
  __CFType() = default;
  __CFType(const __CFType&) = delete;
  __CFType& operator=(const __CFType&) = delete;
  virtual ~__CFType() = default;

  mutable std::atomic<long> RefCount{1};
};

typedef const __CFType* CFTypeRef;

// Adds a reference; answers Object. Object must not be nullptr.
CFTypeRef CFRetain(CFTypeRef Object);
// Drops a reference; the last one frees the object. Object must not be nullptr.
void CFRelease(CFTypeRef Object);

// Releases a platform object at the end of a scope, also when an exception passes.
struct CFReleaser {
  void operator()(CFTypeRef Object) const {
    if (Object != nullptr) CFRelease(Object);
  }
};
template <class T>
using CFHolder = std::unique_ptr<const T, CFReleaser>;
