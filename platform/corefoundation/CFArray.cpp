#include "platform/corefoundation/CFArray.h"

#include <cassert>

CFArrayRef CFArrayCreate(const CFTypeRef* Values, CFIndex Count) {
  CFMutableArrayRef Array = CFArrayCreateMutable();
  for (CFIndex I = 0; I < Count; ++I) CFArrayAppendValue(Array, Values[I]);
  return Array;
}

CFMutableArrayRef CFArrayCreateMutable() { return new __CFArray(); }

void CFArrayAppendValue(CFMutableArrayRef Array, CFTypeRef Value) {
  assert(Array != nullptr && Value != nullptr && "array append of nil");
  Array->Items.emplace_back(CFRetain(Value));
}

CFIndex CFArrayGetCount(CFArrayRef Array) {
  assert(Array != nullptr && "count of nil");
  return static_cast<CFIndex>(Array->Items.size());
}

CFTypeRef CFArrayGetValueAtIndex(CFArrayRef Array, CFIndex Index) {
  assert(Array != nullptr && Index >= 0 && Index < CFArrayGetCount(Array) && "array index out of range");
  return Array->Items[static_cast<size_t>(Index)].get();
}

CFArrayRef AsCFArray(CFTypeRef Object) { return dynamic_cast<CFArrayRef>(Object); }
