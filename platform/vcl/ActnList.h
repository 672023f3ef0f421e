#pragma once
// Actions: commands with a caption, hint, shortcut and checked, enabled and
// visible states of their own, shared by every menu item and control linked
// to them, kept up to date by their OnUpdate when the application is idle.
//
// A client (a menu item, a button) holds one action link (TActionLink); the
// action tells its links every change of its state and the links copy it
// into their client. The link belongs to its client: freeing the client
// frees the link, which leaves the action; freeing the action makes every
// link forget it (the clients keep the state they had).
//
// Idle updates: while an application object exists, each pass of idle time
// brings the menu bar up to date (UpdateMenuBar) and runs Update of every
// action of every visible form (the actions it owns and those of its action
// lists), through the application's idle hook.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Components.h"

class TActionLink;
class TActionList;
class TCustomImageList;
class TControl;
class TCustomForm;

class TBasicAction : public TComponent {
public:
  explicit TBasicAction(TComponent* Owner);
  ~TBasicAction() override;

  // Runs OnExecute; false without one.
  virtual bool Execute();
  // Runs OnUpdate; false without one.
  virtual bool Update();

  // The links of the clients (the links register themselves).
  void RegisterChanges(TActionLink* Link);
  void UnRegisterChanges(TActionLink* Link);
  int32_t GetClientCount() const { return static_cast<int32_t>(FClients.size()); }

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

protected:
  std::vector<TActionLink*> FClients;
};

// What an action list may say first about one of its actions: Handled ends
// the action's own execute or update.
using TActionEvent = TMethod<void(TBasicAction* Action, bool& Handled)>;

class TCustomAction : public TBasicAction {
public:
  explicit TCustomAction(TComponent* Owner);
  ~TCustomAction() override;

  TActionList* GetActionList() const { return FActionList; }
  // Moves the action into Value's actions (nullptr: into none).
  void SetActionList(TActionList* Value);
  // The position in its action list; -1 in none.
  int32_t GetIndex() const;

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value);
  uint16_t GetShortCut() const { return FShortCut; }
  void SetShortCut(uint16_t Value);
  bool GetChecked() const { return FChecked; }
  // Checking an action of a group (GroupIndex > 0) unchecks the others of
  // that group: the actions of its action list, or of its owner without one.
  void SetChecked(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value);
  int32_t GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t Value);
  int32_t GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int32_t Value) { FHelpContext = Value; }

  // The list's OnExecute first; then, when enabled, OnExecute. False when
  // nothing ran.
  bool Execute() override;
  // The list's OnUpdate first; then OnUpdate.
  bool Update() override;

private:
  friend class TActionList;
  TActionList* FActionList = nullptr;
  std::string FCaption;
  std::string FHint;
  uint16_t FShortCut = 0;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  int32_t FImageIndex = -1;
  int32_t FGroupIndex = 0;
  int32_t FHelpContext = 0;
};

class TAction : public TCustomAction {
public:
  explicit TAction(TComponent* Owner) : TCustomAction(Owner) {}
};

class TActionList : public TComponent {
public:
  explicit TActionList(TComponent* Owner);
  // The actions stay (their owners free them); they leave the list.
  ~TActionList() override;

  int32_t GetActionCount() const { return static_cast<int32_t>(FActions.size()); }
  // EListError outside 0 .. count - 1.
  TCustomAction* GetAction(int32_t Index) const;
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  // Update of every action of the list.
  void UpdateActions();

  TActionEvent OnExecute;
  TActionEvent OnUpdate;

protected:
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  friend class TCustomAction;
  std::vector<TCustomAction*> FActions;
  TCustomImageList* FImages = nullptr;
};

// The link between one client and its action. The base copies nothing: a
// client's link class overrides the setters of the states it shows.
class TActionLink : public TObject {
public:
  TActionLink() = default;
  ~TActionLink() override;
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;

  TBasicAction* GetAction() const { return FAction; }
  // Links to Value (nullptr unlinks) and copies the whole state of a
  // TCustomAction into the client.
  void SetAction(TBasicAction* Value);
  // The action's execute; false without action.
  virtual bool Execute();
  // The action's update; false without action.
  virtual bool Update();
  // The client takes the action's whole state (a TCustomAction's).
  void Refresh();

  // One state of the action changed.
  virtual void SetCaption(const std::string&) {}
  virtual void SetHint(const std::string&) {}
  virtual void SetShortCut(uint16_t) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetVisible(bool) {}
  virtual void SetImageIndex(int32_t) {}
  virtual void SetGroupIndex(int32_t) {}

private:
  friend class TBasicAction;
  TBasicAction* FAction = nullptr;
};

// The link of any control: its Enabled, Visible and Hint follow the action.
// A control class with a caption or a check state of its own (a button)
// derives from it and adds those; its Click runs Execute when it has a link.
class TControlActionLink : public TActionLink {
public:
  explicit TControlActionLink(TControl* Client) : FClient(Client) {}
  TControl* GetClient() const { return FClient; }
  void SetHint(const std::string& Value) override;
  void SetEnabled(bool Value) override;
  void SetVisible(bool Value) override;

private:
  TControl* FClient;
};

// Update of every action of Form: the actions it owns and those of the
// action lists it owns, each once.
void UpdateFormActions(TCustomForm* Form);
// Update of every action of every visible form of the screen.
void UpdateVisibleFormActions();
// Makes the idle updates the application's idle hook (nothing without an
// application object). Actions and menus install it when they are made, so
// a program need not call it.
void InstallActionUpdates();

void RegisterActnListClasses();
