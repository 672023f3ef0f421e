/*
 * Implements the ownership tree of components and the notices that keep pointers between them from
 * outliving their targets. An owner lists its components and deletes them in its destructor; a
 * component without owner is listed in GlobalComponents instead, provided StartComponents has run.
 * Insertions and removals pass through Notification, which runs down the owned tree, while
 * FreeNotification links components that do not share an owner. Since a notice may itself free or
 * move components, the loops here either work on a copy or look at the list afresh each round.
 * TPersistent adds assignment, class names and message dispatch.
 */
#include "platform/rtl/Components.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// The components without owner, for the global lookup; created by the class
// library's start, freed by its end. Components are made on any thread.
struct TGlobalComponents {
  std::mutex Lock;
  std::vector<TComponent*> Items;
};
TGlobalComponents* GlobalComponents = nullptr;

void AddGlobalComponent(TComponent* Component) {
  // Before StartComponents and after EndComponents there is no list, and ownerless components
  // simply go unrecorded.
  if (GlobalComponents == nullptr) return;
  const std::lock_guard<std::mutex> Guard(GlobalComponents->Lock);
  GlobalComponents->Items.push_back(Component);
}

void RemoveGlobalComponent(TComponent* Component) {
  if (GlobalComponents == nullptr) return;
  const std::lock_guard<std::mutex> Guard(GlobalComponents->Lock);
  auto& Items = GlobalComponents->Items;
  Items.erase(std::remove(Items.begin(), Items.end(), Component), Items.end());
}

bool ComponentsIsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }

}  // namespace

bool IsValidIdent(std::string_view Name) {
  // The test for an empty name comes first because front and begin() + 1 need at least one
  // character.
  if (Name.empty() || !ComponentsIsLetter(Name.front())) return false;
  return std::all_of(Name.begin() + 1, Name.end(),
                     [](char C) { return ComponentsIsLetter(C) || (C >= '0' && C <= '9'); });
}

TComponent* FindGlobalComponent(std::string_view Name) {
  if (GlobalComponents == nullptr || Name.empty()) return nullptr;
  const std::lock_guard<std::mutex> Guard(GlobalComponents->Lock);
  for (TComponent* Component : GlobalComponents->Items)
    if (SameText(Component->GetName(), Name)) return Component;
  return nullptr;
}

void StartComponents() {
  if (GlobalComponents == nullptr) GlobalComponents = new TGlobalComponents;
}

void EndComponents() {
  // Only the list goes, not the components in it. With the pointer reset, components destroyed
  // later skip their removal.
  delete GlobalComponents;
  GlobalComponents = nullptr;
}

// --- TPersistent ------------------------------------------------------------

void TPersistent::Assign(const TPersistent* Source) {
  if (Source == nullptr) throw EConvertError(Format("Cannot assign a %s to a %s", {"nil", ClassName()}));
  // The source does the copying, since it knows its own class. The base AssignTo only raises, so a
  // copy works when the target overrides Assign or the source overrides AssignTo.
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError(
      Format("Cannot assign a %s to a %s", {ClassName(), Dest != nullptr ? Dest->ClassName() : std::string("nil")}));
}

void TPersistent::DefineProperties(TFiler&) {}

std::string TPersistent::ClassName() const {
  const char* Mangled = typeid(*this).name();
  int Status = 0;
  // __cxa_demangle returns a block from malloc, which is why the pointer is released with free and
  // not delete.
  const std::unique_ptr<char, decltype(&std::free)> Demangled(abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status),
                                                              &std::free);
  std::string Name = Status == 0 && Demangled ? std::string(Demangled.get()) : std::string(Mangled);
  // The design's class names carry no namespace (a module's namespace, or a
  // test's anonymous one, is not part of the name).
  const size_t Scope = Name.rfind("::");
  // A name such as Forms::TMain comes out as TMain.
  return Scope != std::string::npos ? Name.substr(Scope + 2) : Name;
}

void TPersistent::Dispatch(TMessage& Message) {
  const TClass Class = ClassType();
  if (Class == nullptr || !Class->DispatchMessage(*this, Message)) DefaultHandler(Message);
}

void TPersistent::DispatchInherited(TClass Class, TMessage& Message) {
  // The search starts at the parent of the given class, not of the object's own class. A handler
  // that passes its own class therefore goes up one level at a time instead of reaching itself
  // again.
  const TClass Parent = Class != nullptr ? Class->GetParent() : nullptr;
  if (Parent == nullptr || !Parent->DispatchMessage(*this, Message)) DefaultHandler(Message);
}

void TPersistent::DefaultHandler(TMessage&) {}

// --- TComponent -------------------------------------------------------------

TComponent::TComponent(TComponent* Owner) {
  if (Owner != nullptr)
    Owner->InsertComponent(this);
  else
    AddGlobalComponent(this);
}

TComponent::~TComponent() {
  // Marks this component and everything it owns before anyone is told, so notices sent during the
  // teardown already find csDestroying set. RemoveComponent also relies on the mark.
  Destroying();
  // Subscribers hear of the end once: each is dropped from both lists before
  // it is told, so a Notification that does not call the base cannot loop.
  while (!FFreeNotifies.empty()) {
    TComponent* Subscriber = FFreeNotifies.back();
    Unsubscribe(Subscriber);
    Subscriber->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner != nullptr)
    FOwner->RemoveComponent(this);
  // Matters for a component without owner; an owned one has left its owner's list just above and
  // was not put on the global one.
  RemoveGlobalComponent(this);
}

TComponent* TComponent::GetComponent(int32_t Index) const {
  if (Index < 0 || Index >= GetComponentCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FComponents[static_cast<size_t>(Index)];
}

int32_t TComponent::GetComponentIndex() const {
  if (FOwner == nullptr) return -1;
  const auto& List = FOwner->FComponents;
  const auto Found = std::find(List.begin(), List.end(), this);
  return Found != List.end() ? static_cast<int32_t>(Found - List.begin()) : -1;
}

TComponent* TComponent::FindComponent(std::string_view Name) const {
  if (Name.empty()) return nullptr;
  for (TComponent* Component : FComponents)
    if (SameText(Component->FName, Name)) return Component;
  return nullptr;
}

void TComponent::SetName(const std::string& Value) {
  // An exact match is no change. Every check below comes before the assignment, so a refused name
  // leaves the old one in place.
  if (FName == Value) return;
  if (!Value.empty() && !IsValidIdent(Value))
    throw EComponentError(Format("'%s' is not a valid component name", {Value}));
  if (FOwner != nullptr)
    FOwner->ValidateRename(this, FName, Value);
  else
    ValidateRename(nullptr, FName, Value);
  FName = Value;
}

void TComponent::ValidateRename(TComponent* Component, const std::string& CurName, const std::string& NewName) {
  // Empty names never clash, so an owner may hold several unnamed components. Without a component,
  // as in the call for one that has no owner, nothing is compared.
  if (Component != nullptr && !SameText(CurName, NewName) && !NewName.empty()) {
    TComponent* Other = FindComponent(NewName);
    if (Other != nullptr && Other != Component)
      throw EComponentError(Format("A component named %s already exists", {NewName}));
  }
}

void TComponent::InsertComponent(TComponent* Component) {
  if (Component == nullptr || Component->FOwner == this) return;
  // Checked before the component leaves its old owner, so a name clash raises while it is still
  // where it was.
  ValidateRename(Component, "", Component->FName);
  if (Component->FOwner != nullptr)
    Component->FOwner->RemoveComponent(Component);
  // This has to follow the removal above, because the old owner's RemoveComponent puts the now
  // ownerless component on the global list.
  RemoveGlobalComponent(Component);
  InsertOwned(Component);
  Notification(Component, opInsert);
}

void TComponent::RemoveComponent(TComponent* Component) {
  if (Component == nullptr || Component->FOwner != this) return;
  // The notice goes out while the component is still owned and listed, so it is among those told.
  Notification(Component, opRemove);
  RemoveOwned(Component);
  // A component that is being destroyed stays off the global list, where it would soon be a
  // dangling pointer.
  if (!Component->FComponentState.Contains(csDestroying)) AddGlobalComponent(Component);
}

void TComponent::InsertOwned(TComponent* Component) {
  FComponents.push_back(Component);
  // Counts changes to the list, so that a Notification pass under way can tell that its copy may
  // be out of date.
  ++FComponentsChanges;
  Component->FOwner = this;
}

void TComponent::RemoveOwned(TComponent* Component) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), Component), FComponents.end());
  ++FComponentsChanges;
  Component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // The last element is fetched anew each round, because deleting one component may remove others
  // from the list as well.
  while (!FComponents.empty()) {
    TComponent* Component = FComponents.back();
    // Its destructor removes it from this list (with the notification).
    delete Component;
  }
}

void TComponent::Destroying() {
  // The mark is set before descending, and a component that already has it is not walked again.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* Component : FComponents) Component->Destroying();
}

void TComponent::FreeNotification(TComponent* Component) {
  if (Component == nullptr || Component == this) return;
  // Components of the same owner hear of each other through the owner's Notification, so they need
  // no link.
  if (FOwner != nullptr && Component->FOwner == FOwner) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Component) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(Component);
    // The link is kept on both sides, so whichever component ends first can take itself out of the
    // other's list.
    Component->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* Component) { Unsubscribe(Component); }

void TComponent::Unsubscribe(TComponent* Component) {
  if (Component == nullptr) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), Component), FFreeNotifies.end());
  auto& Theirs = Component->FFreeNotifies;
  Theirs.erase(std::remove(Theirs.begin(), Theirs.end(), this), Theirs.end());
}

void TComponent::Notification(TComponent* Component, TOperation Operation) {
  // Removal ends the link between the two in both directions, also when the component only leaves
  // its owner and lives on.
  if (Operation == opRemove && Component != nullptr) Unsubscribe(Component);
  // From the last to the first, each component once: a notification may
  // free or remove others, which are then skipped (the list is searched only
  // after it changed).
  const std::vector<TComponent*> Pass = FComponents;
  // The pointers in the copy may belong to components freed meanwhile. Once the count differs,
  // each is looked up by address in the live list before it is used.
  const uint64_t Changes = FComponentsChanges;
  for (auto It = Pass.rbegin(); It != Pass.rend(); ++It) {
    if (FComponentsChanges != Changes && std::find(FComponents.begin(), FComponents.end(), *It) == FComponents.end())
      continue;
    (*It)->Notification(Component, Operation);
  }
}

void TComponent::SetLoading(bool On) {
  if (On) {
    FComponentState.Include(csLoading);
    FComponentState.Include(csReading);
    // Turning loading off leaves this set, so NotifyLoaded still has its call to make after the
    // reading is over.
    FLoadedPending = true;
  } else {
    FComponentState.Exclude(csLoading);
    FComponentState.Exclude(csReading);
  }
}

void TComponent::SetDesigning(bool On) {
  if (On)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
}

void TComponent::SetDesignInstance(bool On) {
  if (On)
    FComponentState.Include(csDesignInstance);
  else
    FComponentState.Exclude(csDesignInstance);
}

void TComponent::NotifyLoaded() {
  if (!FLoadedPending) return;
  // Cleared before the call, so a NotifyLoaded from within Loaded does nothing and Loaded runs
  // once for each loading.
  FLoadedPending = false;
  Loaded();
}

// Drops csLoading even if SetLoading(false) has not come yet; csReading is left for that call to
// clear.
void TComponent::Loaded() { FComponentState.Exclude(csLoading); }
