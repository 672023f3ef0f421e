#pragma once
// The class library's persistent objects and components.
//
// TPersistent: objects that copy themselves (Assign / AssignTo), define
// extra streamed properties to a filer (DefineProperties) and dispatch
// messages to their class's handlers (Dispatch / DefaultHandler).
// TComponent: a named object with an owner; the owner frees the components
// it owns and tells them (and the components that asked for it with
// FreeNotification) when a component comes or goes (Notification).
//
// Ownership: a component made with an owner (`new TFoo(Owner)`) belongs to
// that owner, which frees it in its destructor; deleting it earlier removes
// it from its owner. A component without owner belongs to whoever made it.
// The base destructor runs after the descendant's: a descendant whose own
// Notification must see its components go frees them itself
// (DestroyComponents) in its destructor.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Types.h"

// Duplicate or invalid component names: "A component named %s already
// exists", "'%s' is not a valid component name".
KX_DECLARE_EXCEPTION(EComponentError, Exception);

class TReader;
class TWriter;
class TPersistent;

using TReaderProc = TMethod<void(TReader& Reader)>;
using TWriterProc = TMethod<void(TWriter& Writer)>;
using TStreamProc = TMethod<void(TStream& Stream)>;

// What an object's DefineProperties defines its extra properties to. The
// program streams no form files (form definitions are code), so readers and
// writers of property values stay declared only; the filers that exist serve
// binary properties (the port's SetBinaryProperty).
class TFiler : public TObject {
public:
  virtual void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                              bool HasData) = 0;
  virtual void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                                    const TStreamProc& WriteData, bool HasData) = 0;
  virtual void FlushBuffer() = 0;
};

class TPersistent : public TObject {
public:
  // Copies Source into this object: Source's AssignTo does it (EConvertError
  // "Cannot assign a %s to a %s" when neither side knows how).
  virtual void Assign(const TPersistent* Source);
  // Defines the properties that published properties cannot express; the
  // base defines none.
  virtual void DefineProperties(TFiler& Filer);
  // The object that owns this one for naming purposes; nullptr here.
  virtual TPersistent* GetOwner() const { return nullptr; }

  // The name of the object's C++ class without its namespace ("TComponent"),
  // registered or not.
  std::string ClassName() const;
  // The registered class of the object, or its nearest registered ancestor.
  TClass ClassType() const { return ClassOf(*this); }

  // Calls the handler of Message.Msg of the object's class chain (the
  // registry's message handlers, platform/rtl/TypInfo.h), or DefaultHandler
  // when no class of the chain has one.
  void Dispatch(TMessage& Message);
  // From a handler of class Class: the handler of the nearest ancestor of
  // Class, or DefaultHandler (an inherited call of a message method).
  void DispatchInherited(TClass Class, TMessage& Message);
  // Messages that no handler takes; the base ignores them.
  virtual void DefaultHandler(TMessage& Message);

protected:
  // Copies this object into Dest; the base raises the assignment error.
  virtual void AssignTo(TPersistent* Dest) const;
};

// The states of a component.
enum TComponentStateItem : uint8_t { csLoading, csReading, csDestroying, csDesigning, csDesignInstance };
constexpr int32_t ComponentStateItemCount = csDesignInstance + 1;
using TComponentState = TSet<TComponentStateItem, ComponentStateItemCount>;

enum TOperation : uint8_t { opInsert, opRemove };

class TComponent : public TPersistent {
public:
  // Inserts the component into Owner's components when Owner is given.
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* GetOwner() const override { return FOwner; }

  const std::string& GetName() const { return FName; }
  // An identifier (a letter or "_", then letters, digits and "_") or empty;
  // unique among the owner's components without case. EComponentError
  // otherwise, and the name stays.
  virtual void SetName(const std::string& Value);
  int64_t GetTag() const { return FTag; }
  void SetTag(int64_t Value) { FTag = Value; }
  TComponentState GetComponentState() const { return FComponentState; }

  int32_t GetComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  // EListError "List index out of bounds (%d)" outside 0 .. count - 1.
  TComponent* GetComponent(int32_t Index) const;
  // The position in the owner's components; -1 without owner.
  int32_t GetComponentIndex() const;
  // The owned component of that name, without case; nullptr when none (and
  // for the empty name).
  TComponent* FindComponent(std::string_view Name) const;

  // Takes Component from its former owner into this one's components, after
  // checking its name here; opInsert to this component's Notification.
  void InsertComponent(TComponent* Component);
  // Gives Component up (it then has no owner); opRemove first.
  void RemoveComponent(TComponent* Component);
  // Frees the owned components, last first.
  void DestroyComponents();
  // Includes csDestroying here and in every owned component.
  void Destroying();

  // Asks to hear opRemove when Component is freed, and tells Component
  // likewise when this one is. Components of one owner hear of each other
  // through their owner already and are not subscribed.
  void FreeNotification(TComponent* Component);
  void RemoveFreeNotification(TComponent* Component);

  // The loading states, for the loaders of the windowing port: on includes
  // csLoading and csReading (and arms Loaded), off excludes both.
  void SetLoading(bool On);
  void SetDesigning(bool On);
  void SetDesignInstance(bool On);
  // The end-of-loading notification: runs Loaded once after the loading
  // state was set (later calls do nothing until it is set again), when all
  // properties of the loaded components are set.
  void NotifyLoaded();

protected:
  // A component was inserted into or removed from the owner, or a
  // subscribed component is being freed. The base drops a removed component
  // from the subscriptions and passes the notification on to every owned
  // component, each once; components removed meanwhile are skipped.
  virtual void Notification(TComponent* Component, TOperation Operation);
  // After loading, once; the base excludes csLoading.
  virtual void Loaded();
  // Raises the duplicate-name error when Component (owned here, or nullptr
  // for this component itself) may not change from CurName to NewName.
  virtual void ValidateRename(TComponent* Component, const std::string& CurName, const std::string& NewName);

private:
  void InsertOwned(TComponent* Component);
  void RemoveOwned(TComponent* Component);
  void Unsubscribe(TComponent* Component);

  TComponent* FOwner = nullptr;
  std::string FName;
  int64_t FTag = 0;
  TComponentState FComponentState;
  bool FLoadedPending = false;
  std::vector<TComponent*> FComponents;
  // Counts the changes of FComponents, so a notification pass knows when to
  // look for components that left during it.
  uint64_t FComponentsChanges = 0;
  std::vector<TComponent*> FFreeNotifies;
};

// An identifier: a letter or "_" first, then letters, digits and "_" (ASCII).
bool IsValidIdent(std::string_view Name);

// The global lookup: a component without owner named Name (without case);
// nullptr when none is.
TComponent* FindGlobalComponent(std::string_view Name);

// Creates and frees the list of components without owner (StartClassLibrary
// and EndClassLibrary, platform/vcl/VclStart.h).
void StartComponents();
void EndComponents();
