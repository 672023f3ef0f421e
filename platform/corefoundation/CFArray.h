#pragma once
// Arrays of platform objects. An array holds one reference to each of its
// values; through a CFArrayRef it cannot be changed, only an array made
// mutable (CFMutableArrayRef) takes new values.

#include <vector>

#include "platform/corefoundation/CFBase.h"
#include "platform/corefoundation/CFPropertyList.h"

struct __CFArray : __CFType {
  std::vector<CFHolder<__CFType>> Items;
};
typedef const __CFArray* CFArrayRef;
typedef __CFArray* CFMutableArrayRef;
using CFArrayHolder = CFHolder<__CFArray>;

// A new array (one reference for the caller) of the Count values at Values,
// each retained; none of them may be nullptr.
CFArrayRef CFArrayCreate(const CFTypeRef* Values, CFIndex Count);
// A new empty array (one reference for the caller).
CFMutableArrayRef CFArrayCreateMutable();
// Appends Value (retained); Value must not be nullptr.
void CFArrayAppendValue(CFMutableArrayRef Array, CFTypeRef Value);
CFIndex CFArrayGetCount(CFArrayRef Array);
// The value at Index (0 <= Index < count); the array keeps its reference.
CFTypeRef CFArrayGetValueAtIndex(CFArrayRef Array, CFIndex Index);

// Checked view: Object as an array, or nullptr when it is nullptr or of another kind.
CFArrayRef AsCFArray(CFTypeRef Object);
