#pragma once
// Arrays of the platform. An array holds values of pointer size:
// either platform objects, which it retains (kCFTypeArrayCallBacks), or plain
// pointers it leaves alone (no callbacks), such as framework handles that
// their receiver owns and disposes of separately.

#include <vector>

#include "platform/corefoundation/CFBase.h"
#include "platform/corefoundation/CFPropertyList.h"

// What the array does with its values: retain them when they are platform
// objects, or nothing.
struct CFArrayCallBacks {
  bool RetainsValues;
};
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

struct __CFArray : __CFType {
  __CFArray(const void* const* AValues, CFIndex Count, bool ARetains);
  ~__CFArray() override;
  std::vector<const void*> Values;
  const bool Retains;
};
typedef const __CFArray* CFArrayRef;
// Only an array made mutable takes new values.
typedef __CFArray* CFMutableArrayRef;
using CFArrayHolder = CFHolder<__CFArray>;

// A new array (one reference for the caller) of Count values; CallBacks
// nullptr keeps plain pointers, &kCFTypeArrayCallBacks retains each value (none
// may be nullptr then). Values may be nullptr when Count is 0.
CFArrayRef CFArrayCreate(const void* const* Values, CFIndex Count, const CFArrayCallBacks* CallBacks);
// A new empty array of platform objects (retained as they are appended).
CFMutableArrayRef CFArrayCreateMutable();
// Appends Value (retained when the array retains; then never nullptr).
void CFArrayAppendValue(CFMutableArrayRef Array, const void* Value);
CFIndex CFArrayGetCount(CFArrayRef Array);
// The value at Index (0 <= Index < count); the array keeps its reference.
const void* CFArrayGetValueAtIndex(CFArrayRef Array, CFIndex Index);
// Object as an array, or nullptr when it is nullptr or of another kind.
CFArrayRef AsCFArray(CFTypeRef Object);
