/*
 * Holds the registry of run-time class descriptions and answers lookups of classes, properties,
 * methods and message handlers, mostly by walking from a class up through its parents.
 * StartClassRegistry has to run before RegisterClassInfo, which otherwise raises; plain lookups
 * without a registry give nullptr. EndClassRegistry frees the descriptions, so no TClass may be
 * used after it. Only the cache of ClassOf is guarded by a lock.
 */
#include "platform/rtl/TypInfo.h"

#include <atomic>

#include <mutex>

namespace {

// Classes owns the descriptions and ByType points to them. Holding them by unique_ptr keeps their
// addresses fixed while the vector grows, which the parent links and handed-out TClass values rely
// on.
struct TClassRegistry {
  std::vector<std::unique_ptr<TClassInfo>> Classes;
  std::unordered_map<std::type_index, TClassInfo*> ByType;
  // The classes found for unregistered types by ClassOf, nullptr included.
  std::mutex CacheLock;
  std::unordered_map<std::type_index, TClass> Resolved;
};

// Created by the class library's start, freed by its end; read on any thread
// in between, written only while the modules start.
TClassRegistry* ClassRegistry = nullptr;

}  // namespace

namespace TypInfoDetail {

void RaiseInvalidValue() { throw EPropertyError("Invalid property value"); }

void RaiseInvalidCast() { throw EInvalidCast("Invalid class typecast"); }

}  // namespace TypInfoDetail

void TPropInfo::SetValue(TObject& Instance, const TPropertyValue& Value) const {
  if (!FSetter) throw EPropertyError(Format("Property %s is read-only", {FName}));
  FSetter(Instance, Value);
}

// nullptr means either that the property has no value class or that this class is not registered.
TClass TPropInfo::GetPropertyClass() const {
  return FValueClass != nullptr ? GetClassInfo(*FValueClass) : nullptr;
}

// A class counts as inheriting from itself; a null Class gives false.
bool TClassInfo::InheritsFrom(TClass Class) const {
  for (TClass C = this; C != nullptr; C = C->FParent)
    if (C == Class) return true;
  return false;
}

// A class without parent has depth 0. ClassOf uses the depth to pick the nearest ancestor.
int32_t TClassInfo::GetDepth() const {
  int32_t Depth = 0;
  for (TClass C = FParent; C != nullptr; C = C->FParent) ++Depth;
  return Depth;
}

// The walk starts at the class itself, so a property declared again in a descendant hides the
// parent's one. Names match without regard to ASCII case.
const TPropInfo* TClassInfo::FindProperty(std::string_view Name) const {
  for (TClass C = this; C != nullptr; C = C->FParent)
    for (const auto& Info : C->FProperties)
      if (SameText(Info->GetName(), Name)) return Info.get();
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view Name) const {
  for (TClass C = this; C != nullptr; C = C->FParent)
    for (const auto& Info : C->FMethods)
      if (SameText(Info->GetName(), Name)) return Info.get();
  return nullptr;
}

// Bits are numbered as in DispatchMessage, so one bit can stand for several message numbers.
uint64_t TClassInfo::GetChainHandledBits() const {
  uint64_t Bits = 0;
  for (TClass C = this; C != nullptr; C = C->FParent) Bits |= C->FHandledBits;
  return Bits;
}

bool TClassInfo::DispatchMessage(TObject& Instance, TMessage& Message) const {
  // Message numbers 64 apart share a bit, such as 5 and 69. A set bit is therefore only a hint
  // that the map lookup confirms, but a handler whose bit is not set can be skipped.
  const uint64_t Bit = uint64_t(1) << (Message.Msg & 63);
  TClass First = this;
  while (First != nullptr && (First->FHandledBits & Bit) == 0) First = First->FParent;
  for (TClass C = First; C != nullptr; C = C->FParent) {
    const auto Found = C->FHandlers.find(Message.Msg);
    if (Found != C->FHandlers.end()) {
      // Only the handler nearest to the class runs; passing the message on to an ancestor's
      // handler is not done here.
      Found->second(Instance, Message);
      return true;
    }
  }
  return false;
}

TClassInfo& RegisterClassInfo(const std::string& Name, TClass Parent, std::type_index Type,
                              TClassInfo::TIsInstance IsInstance) {
  if (ClassRegistry == nullptr) throw EInvalidOperation("The class library has not been started");
  const auto Known = ClassRegistry->ByType.find(Type);
  // Registering a type again returns the first description and ignores the new name and parent.
  if (Known != ClassRegistry->ByType.end()) return *Known->second;
  // Names have to be unique without regard to ASCII case, because GetClass returns the first
  // match.
  if (GetClass(Name) != nullptr) throw EInvalidOperation(Format("A class named %s already exists", {Name}));
  ClassRegistry->Classes.push_back(std::make_unique<TClassInfo>(Name, Parent, Type, IsInstance));
  TClassInfo* Info = ClassRegistry->Classes.back().get();
  ClassRegistry->ByType.emplace(Type, Info);
  const std::lock_guard<std::mutex> Guard(ClassRegistry->CacheLock);
  // The new class may be a nearer ancestor of a type already resolved, or the first one found for
  // it, so cached answers are dropped.
  ClassRegistry->Resolved.clear();
  return *Info;
}

// Finds exact registrations only; ClassOf also falls back to an ancestor.
TClass GetClassInfo(std::type_index Type) {
  if (ClassRegistry == nullptr) return nullptr;
  const auto Found = ClassRegistry->ByType.find(Type);
  return Found != ClassRegistry->ByType.end() ? Found->second : nullptr;
}

TClass ClassOf(const TObject& Instance) {
  if (ClassRegistry == nullptr) return nullptr;
  const std::type_index Type(typeid(Instance));
  if (TClass Exact = GetClassInfo(Type)) return Exact;
  // Registered types have returned above without the lock. It is held through the scan, so another
  // thread cannot change Resolved between the lookup and the insertion.
  const std::lock_guard<std::mutex> Guard(ClassRegistry->CacheLock);
  const auto Cached = ClassRegistry->Resolved.find(Type);
  if (Cached != ClassRegistry->Resolved.end()) return Cached->second;
  // The registered classes that Instance belongs to form one chain; the
  // deepest of them is the nearest ancestor.
  TClass Best = nullptr;
  // With a base at depth 0 and its child at depth 1 registered, an object of an unregistered type
  // derived from the child resolves to the child.
  for (const auto& Info : ClassRegistry->Classes)
    if (Info->IsInstance(Instance) && (Best == nullptr || Info->GetDepth() > Best->GetDepth())) Best = Info.get();
  ClassRegistry->Resolved.emplace(Type, Best);
  return Best;
}

TClass GetClass(std::string_view Name) {
  if (ClassRegistry == nullptr) return nullptr;
  for (const auto& Info : ClassRegistry->Classes)
    if (SameText(Info->GetName(), Name)) return Info.get();
  return nullptr;
}

// The raising form of GetClass; it also raises when the registry has not been started.
TClass FindClass(std::string_view Name) {
  TClass Class = GetClass(Name);
  if (Class == nullptr) throw EClassNotFound(Format("Class %s not found", {std::string(Name)}));
  return Class;
}

// A null result does not tell an unknown class from an unknown property.
const TPropInfo* GetPropInfo(const TObject& Instance, std::string_view Name) {
  const TClass Class = ClassOf(Instance);
  return Class != nullptr ? Class->FindProperty(Name) : nullptr;
}

// A repeated call keeps the existing registry and its classes.
void StartClassRegistry() {
  if (ClassRegistry == nullptr) ClassRegistry = new TClassRegistry;
}

void EndClassRegistry() {
  delete ClassRegistry;
  // Resetting the pointer makes later lookups return nullptr and lets StartClassRegistry create a
  // new registry.
  ClassRegistry = nullptr;
}
