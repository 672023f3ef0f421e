/*
 * Keeps one set of user interface state in an action and pushes it to the controls that show it. A
 * link registers with its action, gets the whole state once through Refresh and then each later
 * change from the action's setters. Executing or updating runs the other way, from link to action,
 * where the handler of the action's list gets the first chance. In idle time an installed hook
 * goes through the visible forms and updates their actions. Handlers may free or detach things on
 * the way, so the loops that call out work on copies and look each pointer up again before using
 * it.
 */
#include "platform/vcl/ActnList.h"

#include <algorithm>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

namespace {

// Idle time: the bar shows the menu the forms call for (the main form's
// menu reaches it so once the application runs), then the actions update.
void ActnListIdle() {
  UpdateMenuBar();
  UpdateVisibleFormActions();
}

}  // namespace

// --- TBasicAction

TBasicAction::TBasicAction(TComponent* Owner) : TComponent(Owner) { InstallActionUpdates(); }

// Clears FAction directly instead of calling SetAction(nullptr), which would unregister the link
// and so change FClients in the middle of the loop.
TBasicAction::~TBasicAction() {
  // The links forget the action; their clients keep their state.
  for (TActionLink* Link : FClients) Link->FAction = nullptr;
  FClients.clear();
}

bool TBasicAction::Execute() {
  // The result says whether a handler ran, not whether it achieved anything.
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

// A link that is already registered isn't added again, so it gets each change once.
void TBasicAction::RegisterChanges(TActionLink* Link) {
  if (Link != nullptr && std::find(FClients.begin(), FClients.end(), Link) == FClients.end()) FClients.push_back(Link);
}

void TBasicAction::UnRegisterChanges(TActionLink* Link) { std::erase(FClients, Link); }

// --- TCustomAction

TCustomAction::TCustomAction(TComponent* Owner) : TBasicAction(Owner) {}

// Leaves the list while the action is still whole, so that FActions keeps no pointer to a freed
// action.
TCustomAction::~TCustomAction() { SetActionList(nullptr); }

// Keeps both sides in step: an action with FActionList set is in that list's FActions exactly
// once. It leaves the old list before it joins the new one, at the end.
void TCustomAction::SetActionList(TActionList* Value) {
  if (Value == FActionList) return;
  if (FActionList != nullptr) {
    std::erase(FActionList->FActions, this);
    FActionList->RemoveFreeNotification(this);
  }
  FActionList = Value;
  if (Value != nullptr) {
    Value->FActions.push_back(this);
    Value->FreeNotification(this);
  }
}

int32_t TCustomAction::GetIndex() const {
  if (FActionList == nullptr) return -1;
  const auto& List = FActionList->FActions;
  // The search finds the action because SetActionList maintains both sides; the distance from the
  // start is its index.
  return static_cast<int32_t>(std::find(List.begin(), List.end(), this) - List.begin());
}

// Each setter stores the value and hands it to every link; a link's client
// may answer by changing nothing else of the action.
#define KX_ACTION_SETTER(Name, Type, Field)                                      \
  void TCustomAction::Set##Name(Type Value) {                                     \
    if (Field == Value) return;                                                   \
    Field = Value;                                                                \
    const std::vector<TActionLink*> Links = FClients;                             \
    for (TActionLink* Link : Links)                                               \
      if (std::find(FClients.begin(), FClients.end(), Link) != FClients.end())    \
        Link->Set##Name(Field);                                                   \
  }

// Setting an equal value returns at once, which also stops a client that sets the same value back
// on the action. The links are copied first, and one that an earlier link's client unregistered is
// skipped. Each link receives the field rather than the argument, so after a nested change the
// remaining links get the newest value.
KX_ACTION_SETTER(Caption, const std::string&, FCaption)
KX_ACTION_SETTER(Hint, const std::string&, FHint)
KX_ACTION_SETTER(ShortCut, uint16_t, FShortCut)
KX_ACTION_SETTER(Enabled, bool, FEnabled)
KX_ACTION_SETTER(Visible, bool, FVisible)
KX_ACTION_SETTER(ImageIndex, int32_t, FImageIndex)
KX_ACTION_SETTER(GroupIndex, int32_t, FGroupIndex)
#undef KX_ACTION_SETTER

void TCustomAction::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Groups above 0 behave like radio buttons. Say A and B share group 2 and A is checked:
  // B.SetChecked(true) stores B's state, then calls A.SetChecked(false), which tells A's links and
  // skips this block because its value is false. B's own links hear of the change last.
  if (Value && FGroupIndex > 0) {
    std::vector<TCustomAction*> Group;
    if (FActionList != nullptr) {
      // A copy, since unchecking the others calls their links, whose clients might change the
      // list. An action without a list looks for its group among its owner's components.
      Group = FActionList->FActions;
    } else if (TComponent* Owner = GetOwner()) {
      for (int32_t I = 0; I < Owner->GetComponentCount(); ++I)
        if (auto* Other = dynamic_cast<TCustomAction*>(Owner->GetComponent(I))) Group.push_back(Other);
    }
    for (TCustomAction* Other : Group)
      if (Other != this && Other->FGroupIndex == FGroupIndex) Other->SetChecked(false);
  }
  const std::vector<TActionLink*> Links = FClients;
  for (TActionLink* Link : Links)
    if (std::find(FClients.begin(), FClients.end(), Link) != FClients.end()) Link->SetChecked(FChecked);
}

bool TCustomAction::Execute() {
  // The list's handler comes before the test of FEnabled, so it sees disabled actions too, and by
  // setting Handled it keeps the action's own OnExecute from running.
  if (FActionList != nullptr && FActionList->OnExecute) {
    bool Handled = false;
    FActionList->OnExecute(this, Handled);
    if (Handled) return true;
  }
  if (!FEnabled) return false;
  return TBasicAction::Execute();
}

// Doesn't look at FEnabled: an update handler is where a disabled action can be enabled again.
bool TCustomAction::Update() {
  if (FActionList != nullptr && FActionList->OnUpdate) {
    bool Handled = false;
    FActionList->OnUpdate(this, Handled);
    if (Handled) return true;
  }
  return TBasicAction::Update();
}

// --- TActionList

TActionList::TActionList(TComponent* Owner) : TComponent(Owner) {}

// Detaching removes the action from FActions, so the loop shrinks the list until it is empty. The
// actions themselves aren't freed here.
TActionList::~TActionList() {
  while (!FActions.empty()) FActions.back()->SetActionList(nullptr);
  SetImages(nullptr);
}

TCustomAction* TActionList::GetAction(int32_t Index) const {
  // With 3 actions the indexes 0 to 2 pass, while -1 and 3 raise EListError.
  if (Index < 0 || Index >= GetActionCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FActions[static_cast<size_t>(Index)];
}

// Unregisters from the old image list before registering with the new one, so that at most the
// current one is tied to this list.
void TActionList::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TActionList::UpdateActions() {
  // A handler may free or move actions. Looking for the pointer in FActions compares it without
  // touching the action, so a freed one is skipped.
  const std::vector<TCustomAction*> Actions = FActions;
  for (TCustomAction* Action : Actions)
    if (std::find(FActions.begin(), FActions.end(), Action) != FActions.end()) Action->Update();
}

void TActionList::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  // Only removals matter here: the list forgets an image list or an action that is going away, so
  // no pointer to it stays behind.
  if (Operation != opRemove) return;
  if (Component == FImages) FImages = nullptr;
  if (auto* Action = dynamic_cast<TCustomAction*>(Component); Action != nullptr && Action->FActionList == this)
    Action->SetActionList(nullptr);
}

// --- TActionLink

TActionLink::~TActionLink() { SetAction(nullptr); }

void TActionLink::SetAction(TBasicAction* Value) {
  if (Value == FAction) return;
  if (FAction != nullptr) FAction->UnRegisterChanges(this);
  // Set before Refresh, which reads FAction. Setting nullptr just unregisters, and the client
  // keeps the state it last received.
  FAction = Value;
  if (Value != nullptr) {
    Value->RegisterChanges(this);
    Refresh();
  }
}

bool TActionLink::Execute() { return FAction != nullptr && FAction->Execute(); }

bool TActionLink::Update() { return FAction != nullptr && FAction->Update(); }

void TActionLink::Refresh() {
  // A plain TBasicAction has no caption, hint or other state to hand over, so its links leave
  // their client as it is.
  auto* Action = dynamic_cast<TCustomAction*>(FAction);
  if (Action == nullptr) return;
  SetCaption(Action->GetCaption());
  SetHint(Action->GetHint());
  SetShortCut(Action->GetShortCut());
  // The group goes before the checked state, so a client that unchecks its neighbours when checked
  // already knows its group.
  SetGroupIndex(Action->GetGroupIndex());
  SetChecked(Action->GetChecked());
  SetEnabled(Action->GetEnabled());
  SetVisible(Action->GetVisible());
  SetImageIndex(Action->GetImageIndex());
}

// FClient is used without a test, so it must be set before the link gets an action: SetAction
// calls these setters through Refresh.
void TControlActionLink::SetHint(const std::string& Value) { FClient->SetHint(Value); }
void TControlActionLink::SetEnabled(bool Value) { FClient->SetEnabled(Value); }
void TControlActionLink::SetVisible(bool Value) { FClient->SetVisible(Value); }

// --- idle updates

void UpdateFormActions(TCustomForm* Form) {
  if (Form == nullptr) return;
  std::vector<TBasicAction*> Actions;
  // An action can be both a component of the form and a member of one of its lists; without this
  // test it would update twice in one pass.
  auto AddOnce = [&](TBasicAction* Action) {
    if (std::find(Actions.begin(), Actions.end(), Action) == Actions.end()) Actions.push_back(Action);
  };
  for (int32_t I = 0; I < Form->GetComponentCount(); ++I) {
    TComponent* Component = Form->GetComponent(I);
    if (auto* Action = dynamic_cast<TBasicAction*>(Component)) AddOnce(Action);
    if (auto* List = dynamic_cast<TActionList*>(Component))
      for (int32_t J = 0; J < List->GetActionCount(); ++J) AddOnce(List->GetAction(J));
  }
  // An update may free actions (or the form's other components): each is
  // looked for again before it runs.
  for (TBasicAction* Action : Actions) {
    // Repeats the search over the form's components and lists, comparing pointers alone, as Action
    // may already be freed.
    bool Alive = false;
    for (int32_t I = 0; I < Form->GetComponentCount() && !Alive; ++I) {
      TComponent* Component = Form->GetComponent(I);
      Alive = Component == Action;
      if (auto* List = dynamic_cast<TActionList*>(Component))
        for (int32_t J = 0; J < List->GetActionCount() && !Alive; ++J) Alive = List->GetAction(J) == Action;
    }
    if (Alive) Action->Update();
  }
}

void UpdateVisibleFormActions() {
  if (Screen == nullptr) return;
  std::vector<TCustomForm*> Forms;
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I) Forms.push_back(Screen->GetForm(I));
  for (TCustomForm* Form : Forms) {
    // An update handler may close or free other forms. The test for being listed comes first, so
    // that GetVisible isn't called on a form that is gone.
    bool Listed = false;
    for (int32_t I = 0; I < Screen->GetFormCount() && !Listed; ++I) Listed = Screen->GetForm(I) == Form;
    if (Listed && Form->GetVisible()) UpdateFormActions(Form);
  }
}

// Called from the constructor of each action. Without an Application nothing is installed, and the
// next action created tries again.
void InstallActionUpdates() {
  if (Application != nullptr) Application->AddIdleHook(&ActnListIdle);
}

// Parents are registered before the classes that name them: TBasicAction, then TCustomAction with
// its properties, then TAction, which adds none of its own.
void RegisterActnListClasses() {
  RegisterClassInfo<TActionList, TComponent>("TActionList");
  RegisterClassInfo<TBasicAction, TComponent>("TBasicAction");
  RegisterClassInfo<TCustomAction, TBasicAction>("TCustomAction")
      .AddProperty("Caption", &TCustomAction::GetCaption, &TCustomAction::SetCaption)
      .AddProperty("Hint", &TCustomAction::GetHint, &TCustomAction::SetHint)
      .AddProperty("Checked", &TCustomAction::GetChecked, &TCustomAction::SetChecked)
      .AddProperty("Enabled", &TCustomAction::GetEnabled, &TCustomAction::SetEnabled)
      .AddProperty("Visible", &TCustomAction::GetVisible, &TCustomAction::SetVisible)
      .AddProperty("ImageIndex", &TCustomAction::GetImageIndex, &TCustomAction::SetImageIndex)
      .AddProperty("GroupIndex", &TCustomAction::GetGroupIndex, &TCustomAction::SetGroupIndex);
  RegisterClassInfo<TAction, TCustomAction>("TAction");
}
