#pragma once
// Numbers and dictionaries of the platform's property lists, the values the
// user preferences hold. Numbers are signed integers of up to 64 bits (a
// preference file reads back 32-bit ones); dictionaries map string keys (compared
// exactly, case matters) to strings, numbers and dictionaries.

#include <cstdint>
#include <map>
#include <string>

#include "platform/corefoundation/CFBase.h"
#include "platform/corefoundation/CFString.h"

typedef uint32_t CFTypeID;
typedef long CFIndex;
// A string, a number or a dictionary.
typedef CFTypeRef CFPropertyListRef;

// The kind of a platform object; Object must not be nullptr.
CFTypeID CFGetTypeID(CFTypeRef Object);
CFTypeID CFStringGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFDictionaryGetTypeID();

struct __CFNumber : __CFType {
  explicit __CFNumber(int64_t AValue) : Value(AValue) {}
  const int64_t Value;
};
typedef const __CFNumber* CFNumberRef;
using CFNumberHolder = CFHolder<__CFNumber>;

// A new number (one reference for the caller).
CFNumberRef CFNumberCreateWithSInt32(int32_t Value);
CFNumberRef CFNumberCreateWithSInt64(int64_t Value);
// The value truncated to its low 32 bits, as a lossy conversion gives it.
int32_t CFNumberGetSInt32Value(CFNumberRef Number);
int64_t CFNumberGetSInt64Value(CFNumberRef Number);

// A dictionary holds one reference to each of its values. Through a
// CFDictionaryRef it cannot be changed; only a dictionary made mutable
// (CFMutableDictionaryRef) takes new values.
struct __CFDictionary : __CFType {
  std::map<std::string, CFHolder<__CFType>> Items;
};
typedef const __CFDictionary* CFDictionaryRef;
typedef __CFDictionary* CFMutableDictionaryRef;
using CFDictionaryHolder = CFHolder<__CFDictionary>;

// New empty dictionary (one reference for the caller).
CFMutableDictionaryRef CFDictionaryCreateMutable();
// A new dictionary with the same values: the values themselves are shared,
// so a nested dictionary must be copied before it is changed.
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFDictionaryRef Dictionary);
// A new dictionary in which every nested dictionary is a copy too: nothing of
// it is shared with Dictionary except the immutable strings and numbers.
CFMutableDictionaryRef CFDictionaryCreateDeepCopy(CFDictionaryRef Dictionary);
CFIndex CFDictionaryGetCount(CFDictionaryRef Dictionary);
// The value under Key, or nullptr; the dictionary keeps its reference.
CFTypeRef CFDictionaryGetValue(CFDictionaryRef Dictionary, CFStringRef Key);
// Puts Value (retained) under Key, replacing what was there.
void CFDictionarySetValue(CFMutableDictionaryRef Dictionary, CFStringRef Key, CFTypeRef Value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef Dictionary, CFStringRef Key);

// Checked views: Object as that kind, or nullptr when it is nullptr or of another kind.
CFStringRef AsCFString(CFTypeRef Object);
CFNumberRef AsCFNumber(CFTypeRef Object);
CFDictionaryRef AsCFDictionary(CFTypeRef Object);
