/*
 * Creates, reads and changes the numbers and dictionaries of property lists, and tells the kinds
 * apart with dynamic_cast instead of a stored tag. Each create function returns an object with one
 * reference for its caller, while dictionaries own their values through holders in a map keyed by
 * UTF-8 text. Nil arguments are caught by asserts alone, which a build with NDEBUG drops, so
 * callers check first.
 */
#include "platform/corefoundation/CFPropertyList.h"

#include <cassert>

namespace {

enum : CFTypeID { TypeIdOther = 1, TypeIdString = 7, TypeIdNumber = 22, TypeIdDictionary = 18 };

// A holder takes over a reference instead of adding one, so a value that already has another owner
// is retained before it goes into a holder.
CFTypeRef Retained(CFTypeRef Object) { return CFRetain(Object); }

}  // namespace

CFTypeID CFGetTypeID(CFTypeRef Object) {
  assert(Object != nullptr && "CFGetTypeID of nil");
  if (dynamic_cast<const __CFString*>(Object) != nullptr) return TypeIdString;
  if (dynamic_cast<const __CFNumber*>(Object) != nullptr) return TypeIdNumber;
  if (dynamic_cast<const __CFDictionary*>(Object) != nullptr) return TypeIdDictionary;
  return TypeIdOther;
}

CFTypeID CFStringGetTypeID() { return TypeIdString; }
CFTypeID CFNumberGetTypeID() { return TypeIdNumber; }
CFTypeID CFDictionaryGetTypeID() { return TypeIdDictionary; }

CFNumberRef CFNumberCreateWithSInt32(int32_t Value) { return new __CFNumber(Value); }

CFNumberRef CFNumberCreateWithSInt64(int64_t Value) { return new __CFNumber(Value); }

int32_t CFNumberGetSInt32Value(CFNumberRef Number) {
  assert(Number != nullptr && "number of nil");
  // For example 4294967301 (2^32 + 5) gives 5, and 2147483648 gives -2147483648.
  return static_cast<int32_t>(Number->Value);
}

int64_t CFNumberGetSInt64Value(CFNumberRef Number) {
  assert(Number != nullptr && "number of nil");
  return Number->Value;
}

CFMutableDictionaryRef CFDictionaryCreateMutable() { return new __CFDictionary(); }

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFDictionaryRef Dictionary) {
  assert(Dictionary != nullptr && "copy of nil");
  auto* Copy = new __CFDictionary();
  for (const auto& [Key, Value] : Dictionary->Items) Copy->Items.emplace(Key, CFHolder<__CFType>(Retained(Value.get())));
  return Copy;
}

CFMutableDictionaryRef CFDictionaryCreateDeepCopy(CFDictionaryRef Dictionary) {
  assert(Dictionary != nullptr && "copy of nil");
  // The holder owns the half-built copy, so an exception from an allocation or a nested copy does
  // not leak it.
  CFDictionaryHolder Copy(CFDictionaryCreateMutable());
  auto* Target = const_cast<__CFDictionary*>(Copy.get());
  for (const auto& [Key, Value] : Dictionary->Items) {
    // A nested copy arrives with a reference of its own and is not retained again. Copying {a: 1,
    // b: {c: 2}} makes new dictionaries for the root and b, while the numbers 1 and 2 are shared.
    if (CFDictionaryRef Nested = AsCFDictionary(Value.get()))
      Target->Items.emplace(Key, CFHolder<__CFType>(CFDictionaryCreateDeepCopy(Nested)));
    else
      Target->Items.emplace(Key, CFHolder<__CFType>(Retained(Value.get())));
  }
  return const_cast<__CFDictionary*>(Copy.release());
}

CFIndex CFDictionaryGetCount(CFDictionaryRef Dictionary) {
  assert(Dictionary != nullptr && "count of nil");
  return static_cast<CFIndex>(Dictionary->Items.size());
}

CFTypeRef CFDictionaryGetValue(CFDictionaryRef Dictionary, CFStringRef Key) {
  assert(Dictionary != nullptr && Key != nullptr && "lookup in nil or of nil");
  const auto It = Dictionary->Items.find(Key->Utf8);
  // The pointer is borrowed: a caller that needs it after the entry is replaced or removed must
  // retain it.
  return It == Dictionary->Items.end() ? nullptr : It->second.get();
}

void CFDictionarySetValue(CFMutableDictionaryRef Dictionary, CFStringRef Key, CFTypeRef Value) {
  assert(Dictionary != nullptr && Key != nullptr && Value != nullptr && "nil in a dictionary");
  // Cycles through nested dictionaries must not arise either: their reference counts would never
  // reach zero, and a deep copy would recurse without end.
  assert(Value != Dictionary && "a dictionary cannot hold itself");
  // The new reference is taken before the old value is let go, so storing the value already under
  // Key does not destroy it.
  Dictionary->Items.insert_or_assign(Key->Utf8, CFHolder<__CFType>(Retained(Value)));
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef Dictionary, CFStringRef Key) {
  assert(Dictionary != nullptr && Key != nullptr && "removal from nil or of nil");
  Dictionary->Items.erase(Key->Utf8);
}

CFStringRef AsCFString(CFTypeRef Object) { return dynamic_cast<CFStringRef>(Object); }
CFNumberRef AsCFNumber(CFTypeRef Object) { return dynamic_cast<CFNumberRef>(Object); }
CFDictionaryRef AsCFDictionary(CFTypeRef Object) { return dynamic_cast<CFDictionaryRef>(Object); }
