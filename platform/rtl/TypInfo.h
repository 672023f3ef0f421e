#pragma once
// The class library's run-time type information: a registry of classes by
// name, each with its published properties, published methods and message
// handlers. Each module registers its classes (RegisterClassInfo) from its
// explicit start-up function, never from a static initialiser; the class
// library's own classes are registered by StartClassLibrary
// (platform/vcl/VclStart.h), which creates the registry first, and the
// registry lives until EndClassLibrary.
//
// Lookups by name ignore case and walk the class chain from the class to its
// ancestors. An object whose own class is not registered is taken as its
// nearest registered ancestor (ClassOf), so a class without published members
// of its own needs no entry.

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/rtl/Messages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TClassInfo;
// A class reference: the registered class, or nullptr.
using TClass = const TClassInfo*;

// The kinds of published property values: integers, enumerations (and
// Booleans) as their ordinal, floating-point numbers, strings, and objects.
enum TTypeKind : uint8_t { tkUnknown, tkInteger, tkEnumeration, tkFloat, tkString, tkClass };

// A property value: the ordinal for tkInteger and tkEnumeration, double for
// tkFloat, the UTF-8 text for tkString, the object (or nullptr) for tkClass.
using TPropertyValue = std::variant<int64_t, double, std::string, TObject*>;

// A property read or written against its kind, or written while it is
// read-only: "Invalid property value", "Property %s is read-only".
KX_DECLARE_EXCEPTION(EPropertyError, Exception);
// FindClass of an unknown name: "Class %s not found".
KX_DECLARE_EXCEPTION(EClassNotFound, Exception);

namespace TypInfoDetail {

template <class V>
using TBare = std::remove_cvref_t<V>;

template <class V>
constexpr TTypeKind KindOf() {
  using B = TBare<V>;
  if constexpr (std::is_same_v<B, bool> || std::is_enum_v<B>) {
    return tkEnumeration;
  } else if constexpr (std::is_integral_v<B>) {
    return tkInteger;
  } else if constexpr (std::is_floating_point_v<B>) {
    return tkFloat;
  } else if constexpr (std::is_same_v<B, std::string>) {
    return tkString;
  } else if constexpr (std::is_pointer_v<B> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<B>>>) {
    return tkClass;
  } else {
    static_assert(sizeof(B) == 0, "a published property holds an ordinal, a float, a string or an object");
    return tkUnknown;
  }
}

template <class V>
TPropertyValue ToValue(const V& Value) {
  using B = TBare<V>;
  if constexpr (KindOf<V>() == tkEnumeration || KindOf<V>() == tkInteger) {
    return static_cast<int64_t>(Value);
  } else if constexpr (KindOf<V>() == tkFloat) {
    return static_cast<double>(Value);
  } else if constexpr (KindOf<V>() == tkString) {
    return Value;
  } else {
    return static_cast<TObject*>(const_cast<std::remove_cv_t<std::remove_pointer_t<B>>*>(Value));
  }
}

[[noreturn]] void RaiseInvalidValue();

template <class V>
TBare<V> FromValue(const TPropertyValue& Value) {
  using B = TBare<V>;
  if constexpr (KindOf<V>() == tkEnumeration || KindOf<V>() == tkInteger) {
    if (!std::holds_alternative<int64_t>(Value)) RaiseInvalidValue();
    return static_cast<B>(std::get<int64_t>(Value));
  } else if constexpr (KindOf<V>() == tkFloat) {
    if (!std::holds_alternative<double>(Value)) RaiseInvalidValue();
    return static_cast<B>(std::get<double>(Value));
  } else if constexpr (KindOf<V>() == tkString) {
    if (!std::holds_alternative<std::string>(Value)) RaiseInvalidValue();
    return std::get<std::string>(Value);
  } else {
    if (!std::holds_alternative<TObject*>(Value)) RaiseInvalidValue();
    TObject* Object = std::get<TObject*>(Value);
    if (Object == nullptr) return nullptr;
    auto* Typed = dynamic_cast<B>(Object);
    if (Typed == nullptr) RaiseInvalidValue();
    return Typed;
  }
}

// The instance as T, or EInvalidCast "Invalid class typecast".
[[noreturn]] void RaiseInvalidCast();
template <class T>
T& InstanceAs(TObject& Instance) {
  auto* Typed = dynamic_cast<T*>(&Instance);
  if (Typed == nullptr) RaiseInvalidCast();
  return *Typed;
}

}  // namespace TypInfoDetail

// A published property of a registered class.
class TPropInfo {
public:
  using TGetter = std::function<TPropertyValue(TObject& Instance)>;
  using TSetter = std::function<void(TObject& Instance, const TPropertyValue& Value)>;

  TPropInfo(std::string Name, TTypeKind Kind, const std::type_info* ValueClass, TGetter Getter, TSetter Setter)
      : FName(std::move(Name)), FKind(Kind), FValueClass(ValueClass), FGetter(std::move(Getter)),
        FSetter(std::move(Setter)) {}

  const std::string& GetName() const { return FName; }
  TTypeKind GetKind() const { return FKind; }
  bool IsWritable() const { return static_cast<bool>(FSetter); }
  // Instance must be of the property's class (else EInvalidCast).
  TPropertyValue GetValue(TObject& Instance) const { return FGetter(Instance); }
  // EPropertyError when read-only or when Value is not of the property's
  // kind (an object must be of the property's class or nullptr).
  void SetValue(TObject& Instance, const TPropertyValue& Value) const;
  // The registered class of the values of a tkClass property, the class its
  // getter declares; nullptr for other kinds and for a declared class
  // without an entry.
  TClass GetPropertyClass() const;

private:
  std::string FName;
  TTypeKind FKind;
  const std::type_info* FValueClass;
  TGetter FGetter;
  TSetter FSetter;
};

// A published method of a registered class, bound to an instance on demand.
class TMethodInfo {
public:
  TMethodInfo(std::string Name, std::any Binder) : FName(std::move(Name)), FBinder(std::move(Binder)) {}
  const std::string& GetName() const { return FName; }
  // The method bound to Instance; empty when its signature is not Sig or
  // Instance is not of the method's class.
  template <class Sig>
  TMethod<Sig> Bind(TObject& Instance) const {
    const auto* Binder = std::any_cast<std::function<TMethod<Sig>(TObject&)>>(&FBinder);
    return Binder != nullptr ? (*Binder)(Instance) : TMethod<Sig>();
  }

private:
  std::string FName;
  std::any FBinder;
};

class TClassInfo {
public:
  using TIsInstance = bool (*)(const TObject& Instance);
  TClassInfo(std::string Name, TClass Parent, std::type_index Type, TIsInstance IsInstance)
      : FName(std::move(Name)), FParent(Parent), FType(Type), FIsInstance(IsInstance) {}
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const std::string& GetName() const { return FName; }
  TClass GetParent() const { return FParent; }
  std::type_index GetType() const { return FType; }
  // This class or one of its descendants.
  bool InheritsFrom(TClass Class) const;
  bool IsInstance(const TObject& Instance) const { return FIsInstance(Instance); }
  // Number of ancestors (0 for a root class).
  int32_t GetDepth() const;

  // A published property read by Getter and, when given, written by Setter.
  template <class T, class G, class S>
  TClassInfo& AddProperty(std::string Name, G (T::*Getter)() const, void (T::*Setter)(S)) {
    static_assert(TypInfoDetail::KindOf<G>() == TypInfoDetail::KindOf<S>(), "getter and setter of one kind");
    TPropInfo::TSetter Set;
    if (Setter != nullptr) {
      Set = [Setter](TObject& Instance, const TPropertyValue& Value) {
        (TypInfoDetail::InstanceAs<T>(Instance).*Setter)(TypInfoDetail::FromValue<S>(Value));
      };
    }
    return AddPropertyInfo<G>(std::move(Name), Getter, std::move(Set));
  }
  template <class T, class G>
  TClassInfo& AddProperty(std::string Name, G (T::*Getter)() const) {
    return AddPropertyInfo<G>(std::move(Name), Getter, nullptr);
  }

  // A published method, found by name (event handlers are bound so).
  template <class T, class R, class... A>
  TClassInfo& AddMethod(std::string Name, R (T::*Method)(A...)) {
    std::function<TMethod<R(A...)>(TObject&)> Binder = [Method](TObject& Instance) {
      T* Typed = dynamic_cast<T*>(&Instance);
      return Typed != nullptr ? TMethod<R(A...)>(Typed, Method) : TMethod<R(A...)>();
    };
    FMethods.push_back(std::make_unique<TMethodInfo>(std::move(Name), std::any(std::move(Binder))));
    return *this;
  }

  // The handler of message number Msg for instances of this class and of
  // descendants that have none of their own.
  template <class T>
  TClassInfo& AddMessageHandler(uint32_t Msg, void (T::*Handler)(TMessage&)) {
    FHandlers[Msg] = [Handler](TObject& Instance, TMessage& Message) {
      (TypInfoDetail::InstanceAs<T>(Instance).*Handler)(Message);
    };
    FHandledBits |= uint64_t(1) << (Msg & 63);
    NoteMessageHandlerAdded();
    return *this;
  }

  // In this class or its ancestors, without case; nullptr when unknown.
  const TPropInfo* FindProperty(std::string_view Name) const;
  const TMethodInfo* FindMethod(std::string_view Name) const;
  // Calls the handler of Message.Msg of this class or of its nearest ancestor
  // that has one; false when none has.
  bool DispatchMessage(TObject& Instance, TMessage& Message) const;
  // Bit (Msg mod 64) set for every message number with a handler in this
  // class or an ancestor: a clear bit means DispatchMessage finds none.
  uint64_t GetChainHandledBits() const;
  // Counts the handlers added, so that callers that keep
  // GetChainHandledBits know when to ask again.
  static uint64_t GetHandlerGeneration() { return FHandlerGeneration.load(std::memory_order_relaxed); }

private:
  static void NoteMessageHandlerAdded() { FHandlerGeneration.fetch_add(1, std::memory_order_relaxed); }
  static inline std::atomic<uint64_t> FHandlerGeneration{1};
  template <class G, class T>
  TClassInfo& AddPropertyInfo(std::string Name, G (T::*Getter)() const, TPropInfo::TSetter Set) {
    constexpr TTypeKind Kind = TypInfoDetail::KindOf<G>();
    const std::type_info* ValueClass = nullptr;
    if constexpr (Kind == tkClass) ValueClass = &typeid(std::remove_cv_t<std::remove_pointer_t<TypInfoDetail::TBare<G>>>);
    TPropInfo::TGetter Get = [Getter](TObject& Instance) {
      return TypInfoDetail::ToValue<G>((TypInfoDetail::InstanceAs<T>(Instance).*Getter)());
    };
    FProperties.push_back(std::make_unique<TPropInfo>(std::move(Name), Kind, ValueClass, std::move(Get), std::move(Set)));
    return *this;
  }

  std::string FName;
  TClass FParent;
  std::type_index FType;
  TIsInstance FIsInstance;
  std::vector<std::unique_ptr<TPropInfo>> FProperties;
  std::vector<std::unique_ptr<TMethodInfo>> FMethods;
  std::unordered_map<uint32_t, std::function<void(TObject&, TMessage&)>> FHandlers;
  // Bit (Msg mod 64) of every message with a handler here: most messages
  // have none along the chain, which a few bit tests tell without hashing.
  uint64_t FHandledBits = 0;
};

// The entry of exactly Type; nullptr when it is not registered.
TClass GetClassInfo(std::type_index Type);

// Registers the class Type named Name whose parent is Parent (registered
// before, or nullptr for a root class); registering the same class again
// answers its entry. Raises EInvalidOperation before the class library's
// start or when another class has that name.
TClassInfo& RegisterClassInfo(const std::string& Name, TClass Parent, std::type_index Type,
                              TClassInfo::TIsInstance IsInstance);
// Registers T as a descendant of P (registered before); P = TObject for a root.
template <class T, class P>
TClassInfo& RegisterClassInfo(const std::string& Name) {
  static_assert(std::is_base_of_v<P, T> && std::is_base_of_v<TObject, T>, "a class derives from its parent");
  TClass Parent = nullptr;
  if constexpr (!std::is_same_v<P, TObject>) {
    Parent = GetClassInfo(typeid(P));
    if (Parent == nullptr) throw EInvalidOperation(Format("Class %s has no registered parent", {Name}));
  }
  return RegisterClassInfo(Name, Parent, typeid(T),
                           [](const TObject& Instance) { return dynamic_cast<const T*>(&Instance) != nullptr; });
}

// The registered class of Instance, or its nearest registered ancestor;
// nullptr when none is (or the class library has not started).
TClass ClassOf(const TObject& Instance);
// A registered class by name, without case: GetClass answers nullptr,
// FindClass raises EClassNotFound "Class %s not found".
TClass GetClass(std::string_view Name);
TClass FindClass(std::string_view Name);

// The published property Name of Instance's class chain; nullptr when none.
const TPropInfo* GetPropInfo(const TObject& Instance, std::string_view Name);
// The published method Name of Instance's class chain bound to Instance;
// empty when there is none or its signature is not Sig.
template <class Sig>
TMethod<Sig> GetPublishedMethod(TObject& Instance, std::string_view Name) {
  const TClass Class = ClassOf(Instance);
  const TMethodInfo* Info = Class != nullptr ? Class->FindMethod(Name) : nullptr;
  return Info != nullptr ? Info->Bind<Sig>(Instance) : TMethod<Sig>();
}

// Creates and frees the registry: StartClassLibrary and EndClassLibrary call
// them (platform/vcl/VclStart.h).
void StartClassRegistry();
void EndClassRegistry();
