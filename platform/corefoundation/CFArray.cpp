/*
 * Keeps the values in a vector and fixes at construction whether the array owns a reference to
 * each. If so, creation and append retain, and the destructor releases; reading never changes a
 * count.
 */
#include "platform/corefoundation/CFArray.h"

#include <cassert>

const CFArrayCallBacks kCFTypeArrayCallBacks = {true};

__CFArray::__CFArray(const void* const* AValues, CFIndex Count, bool ARetains)
    : Values(AValues, AValues + Count), Retains(ARetains) {
  if (Retains)
    for (const void* Value : Values) {
      assert(Value != nullptr && "nil in an array of objects");
      CFRetain(static_cast<CFTypeRef>(Value));
    }
}

__CFArray::~__CFArray() {
  // A value held twice was retained twice, so it is released twice here.
  if (Retains)
    for (const void* Value : Values) CFRelease(static_cast<CFTypeRef>(Value));
}

CFArrayRef CFArrayCreate(const void* const* Values, CFIndex Count, const CFArrayCallBacks* CallBacks) {
  assert(Count >= 0 && (Count == 0 || Values != nullptr) && "array of a bad count");
  // Only the flag is read from CallBacks and nothing of it is kept, so a record with false acts
  // like nullptr.
  return new __CFArray(Values, Count, CallBacks != nullptr && CallBacks->RetainsValues);
}

CFMutableArrayRef CFArrayCreateMutable() { return new __CFArray(nullptr, 0, true); }

void CFArrayAppendValue(CFMutableArrayRef Array, const void* Value) {
  assert(Array != nullptr && (!Array->Retains || Value != nullptr) && "nil appended to an array of objects");
  if (Array->Retains) CFRetain(static_cast<CFTypeRef>(Value));
  Array->Values.push_back(Value);
}

CFIndex CFArrayGetCount(CFArrayRef Array) {
  assert(Array != nullptr && "count of nil");
  return static_cast<CFIndex>(Array->Values.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef Array, CFIndex Index) {
  assert(Array != nullptr && Index >= 0 && static_cast<size_t>(Index) < Array->Values.size() &&
         "array index out of range");
  // The caller gets no reference of its own and must retain a value that is to outlive the array.
  return Array->Values[static_cast<size_t>(Index)];
}

CFArrayRef AsCFArray(CFTypeRef Object) { return dynamic_cast<CFArrayRef>(Object); }
