/*
 * Shows the connections of the network manager in a list and lets the user add, edit, rename,
 * reorder, switch and delete them. Free functions turn a connection's state into images, texts and
 * enabled flags without touching a control, and the form copies their results into its components.
 * Notices from the manager are turned into a posted window message, so that WndProc refreshes the
 * list on the window's own thread. Refreshing the list ends with refreshing the status, which
 * clicks and the timer also run alone. A line's number doubles as the connection's index, so
 * commands that change the order refresh the list before they select a line.
 */
#include "ui/ToolNetwork.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneLoader.h"
#include "ui/FormConnection.h"

// Enabled is tested first: a connection that is switched off gets the disabled image whatever
// State still says.
int32_t NetworkButtonImage(bool Enabled, TNetworkConnectionStatus State) {
  if (!Enabled) return NetworkImageDisabled;
  switch (State) {
    case nsConnecting: return NetworkImageConnecting;
    case nsConnected: return NetworkImageConnected;
    case nsCalculating: return NetworkImageCalculating;
    // Shares the return below the switch with a value outside the enumeration. Without a default
    // label, compilers can warn when a new state is left out.
    case nsDisconnected: break;
  }
  return NetworkImageDisconnected;
}

// Covers enabled connections only; NetworkToolStatus writes "Inactive" itself and returns before
// it gets here.
std::string NetworkStatusText(TNetworkConnectionStatus State) {
  switch (State) {
    case nsConnecting: return "Connecting...";
    case nsConnected: return "Connected";
    case nsCalculating: return "Calculating";
    case nsDisconnected: break;
  }
  return "Not connected";
}

// Both times count in days. A difference of 0.0625 becomes 5400000 ms, then 90 whole minutes, and
// reads "1:30".
std::string NetworkConnectTimeText(TDateTime ConnectTime, TDateTime Now) {
  double Days = ConnectTime;
  // A connect time of zero skips the subtraction; otherwise it would count as connected since the
  // epoch instead of "0:00".
  if (Days > 0) Days = Now - Days;
  // A connect time ahead of the clock (the clock was set back) counts as
  // none rather than as a negative time.
  if (!(Days > 0)) Days = 0;
  // Minutes are cut: 1 hour 59.9 minutes is "1:59". The difference of two
  // times a day apart from the epoch carries an error of a few microseconds,
  // so it is taken to the millisecond first: 61 minutes must not read as
  // 60.99999 and show "1:00".
  const int64_t Milliseconds = std::llround(Days * 86400000.0);
  const int64_t WholeMinutes = Milliseconds / 60000;
  // Hours do not wrap at a day: 1.5 days are 2160 minutes and read "36:00". Minutes are padded to
  // two digits, so 65 minutes read "1:05".
  return Format("%d:%.2d", {static_cast<int32_t>(WholeMinutes / 60), static_cast<int32_t>(WholeMinutes % 60)});
}

// The flags build on each other: Active is set only for a valid index, Failed only for an active
// connection. Each early return leaves the remaining fields at their defaults, which UpdateStatus
// then shows.
TNetworkToolStatus NetworkToolStatus(TNetworkManager& Manager, int32_t Index, TDateTime Now) {
  TNetworkToolStatus S;
  const int32_t Count = Manager.GetConnectionCount();
  S.Valid = Index >= 0 && Index < Count;
  // Both need a selection: with none there is nothing to move.
  S.MoveUpEnabled = S.Valid && Index >= 1;
  // Without the Valid test, index -1 in a list of one would pass, as -1 < 0. With three
  // connections, index 2 fails, as 2 < 2 is false.
  S.MoveDownEnabled = S.Valid && Index < Count - 1;
  if (!S.Valid) return S;
  TClientConnection* Connection = Manager.GetConnection(Index);
  S.Active = Connection->GetEnabled();
  if (!S.Active) {
    S.StatusText = "Inactive";
    return S;
  }
  // Read once, so that Failed and StatusText agree even when the state changes meanwhile.
  const TNetworkConnectionStatus State = Connection->GetState();
  // Enabled but disconnected counts as failed: the error text then takes the place of time and
  // speed.
  S.Failed = State == nsDisconnected;
  S.StatusText = NetworkStatusText(State);
  if (S.Failed) {
    S.ErrorText = Connection->GetStatusText();
  } else {
    S.TimeText = NetworkConnectTimeText(Connection->GetConnectTime(), Now);
    S.PixelsText = Format("%.2f", {Connection->GetSpeed()});
  }
  return S;
}

// --- the window

TNetworkToolForm::TNetworkToolForm(TToolConfig* Config, TCustomToolPanel* Panel) : TToolForm(Config, Panel) {
  // Components come from the form definition when a loader is registered for this class, and are
  // made in code otherwise.
  if (FindFormLoader(typeid(TNetworkToolForm)) == nullptr) BuildWithoutDefinition();
}

// Called here, while this class's members still exist, because FormDestroy needs them; in the base
// destructor they would be gone.
TNetworkToolForm::~TNetworkToolForm() { BeforeDestruction(); }

// Each component gets the form as its owner, which frees it; the member pointers only refer to it.
// Names and handlers are set here by hand, so a new component needs its own lines.
void TNetworkToolForm::BuildWithoutDefinition() {
  using F = TNetworkToolForm;
  Panel = new TAdvPanel(this);
  Panel->SetName("Panel");
  Panel->SetParent(this);
  Panel->SetAlign(alClient);
  auto MakeLabel = [this](TAdvLabel*& Field, const char* Name) {
    Field = new TAdvLabel(this);
    Field->SetName(Name);
    Field->SetParent(Panel);
  };
  MakeLabel(ErrorValue, "ErrorValue");
  MakeLabel(ErrorLabel, "ErrorLabel");
  auto MakeButton = [this](const char* Name, void (F::*Click)(TObject*)) {
    auto* Button = new TAdvSpeedButton(this);
    Button->SetName(Name);
    Button->SetParent(Panel);
    Button->OnClick = TNotifyEvent(this, Click);
    return Button;
  };
  AddButton = MakeButton("AddButton", &F::AddItemClick);
  DeleteButton = MakeButton("DeleteButton", &F::DeleteItemClick);
  DeleteButton->OnDragDrop = TDragDropEvent(this, &F::DeleteButtonDragDrop);
  DeleteButton->OnDragOver = TDragOverEvent(this, &F::DeleteButtonDragOver);
  MakeLabel(StatusLabel, "StatusLabel");
  MakeLabel(TimeLabel, "TimeLabel");
  MakeLabel(PixelsLabel, "PixelsLabel");
  MakeLabel(StatusValue, "StatusValue");
  MakeLabel(TimeValue, "TimeValue");
  MakeLabel(PixelsValue, "PixelsValue");
  List = new TEditListBox(this);
  List->SetName("List");
  List->SetParent(Panel);
  List->SetStyle(lbOwnerDrawFixed);
  List->SetButtonCount(1);
  List->SetGutter(25);
  List->SetItemSeparators(true);
  List->SetMargin(0);
  List->OnClick = TNotifyEvent(this, &F::ListClick);
  List->OnDblClick = TNotifyEvent(this, &F::EditItemClick);
  List->OnDragDrop = TDragDropEvent(this, &F::ListDragDrop);
  List->OnDragOver = TDragOverEvent(this, &F::ListDragOver);
  List->OnStartDrag = TStartDragEvent(this, &F::ListStartDrag);
  List->OnButtonGet = TEditListButtonGetEvent(this, &F::ListButtonGet);
  List->OnButtonSet = TEditListButtonSetEvent(this, &F::ListButtonSet);
  List->OnEdited = TEditListEditedEvent(this, &F::ListEdited);
  Timer = new TTimer(this);
  // Stays off until RefreshList finds an enabled connection; then it renews the status every 2.5
  // seconds.
  Timer->SetEnabled(false);
  Timer->SetInterval(2500);
  Timer->SetOnTimer(TNotifyEvent(this, &F::TimerTimer));
  PopupMenu = new TPopupMenu(this);
  auto MakeItem = [this](TMenuItem*& Field, const char* Name, const char* Caption, void (F::*Click)(TObject*)) {
    // The separators pass nullptr for Click and get an empty event.
    Field = AddMenuItem(this, PopupMenu->GetItems(), Name, Caption,
                        Click != nullptr ? TNotifyEvent(this, Click) : TNotifyEvent());
  };
  MakeItem(ActiveItem, "ActiveItem", "A&ctive", &F::ActiveItemClick);
  MakeItem(N1, "N1", "-", nullptr);
  MakeItem(AddItem, "AddItem", "&Add...", &F::AddItemClick);
  MakeItem(DeleteItem, "DeleteItem", "&Delete", &F::DeleteItemClick);
  MakeItem(N3, "N3", "-", nullptr);
  MakeItem(MoveUpItem, "MoveUpItem", "Move &Up", &F::MoveUpItemClick);
  MakeItem(MoveDownItem, "MoveDownItem", "&Move Down", &F::MoveDownItemClick);
  MakeItem(N2, "N2", "-", nullptr);
  MakeItem(EditItem, "EditItem", "&Edit...", &F::EditItemClick);
  MakeItem(RenameItem, "RenameItem", "&Rename", &F::RenameItemClick);
  List->SetPopupMenu(PopupMenu);
  OnCreate = TNotifyEvent(this, &F::FormCreate);
  OnDestroy = TNotifyEvent(this, &F::FormDestroy);
}

// Without a manager the window does not listen and stays usable with an empty list.
void TNetworkToolForm::FormCreate(TObject*) {
  FManager = GetNetworkManager();
  if (FManager != nullptr) {
    // Published before the window listens: a notice may come at once.
    FPostHandle.store(GetHandle());
    FManager->AddListener(TNotifyEvent(this, &TNetworkToolForm::NetworkChanged));
    FListening = true;
  }
  RefreshList();
}

// FListening makes a second call, or one without a manager, do nothing.
void TNetworkToolForm::FormDestroy(TObject*) {
  if (!FListening) return;
  FListening = false;
  // Removing takes the manager's lock, which a notice in progress holds:
  // once this returns, no thread posts to the handle any more.
  FManager->RemoveListener(TNotifyEvent(this, &TNetworkToolForm::NetworkChanged));
  FPostHandle.store(nullptr);
}

void TNetworkToolForm::NetworkChanged(TObject*) {
  // Any thread, maybe inside the manager's lock: nothing here touches a
  // control or waits for the main thread.
  if (void* Handle = FPostHandle.load()) PostMessage(static_cast<HWND>(Handle), NetworkChangedMessage, 0, 0);
}

// The notice message ends here and is not passed to the base class.
void TNetworkToolForm::WndProc(TMessage& Message) {
  if (Message.Msg == NetworkChangedMessage) {
    RefreshList();
    return;
  }
  TToolForm::WndProc(Message);
}

// With an unchanged count only differing captions are replaced, which spares the list a rebuild;
// with another count all lines are made anew. Needs the components to exist, as it ends in
// UpdateStatus.
void TNetworkToolForm::RefreshList() {
  if (List == nullptr) return;
  // Taken before Clear, which drops the selection.
  const int32_t Selected = List->GetItemIndex();
  const int32_t Count = FManager != nullptr ? FManager->GetConnectionCount() : 0;
  TListBoxStrings& Lines = List->GetItems();
  if (Lines.GetCount() == Count) {
    for (int32_t I = 0; I < Count; ++I) {
      const std::string& Caption = FManager->GetConnection(I)->GetCaption();
      if (Lines.Get(I) != Caption) Lines.Put(I, Caption);
    }
    // A state change alone leaves the texts as they are: the buttons show
    // it once the list paints again.
    List->Invalidate();
  } else {
    Lines.BeginUpdate();
    try {
      Lines.Clear();
      for (int32_t I = 0; I < Count; ++I) Lines.Add(FManager->GetConnection(I)->GetCaption());
    } catch (...) {
      // Ends the update also on failure; otherwise the list would stay locked against repainting.
      Lines.EndUpdate();
      throw;
    }
    Lines.EndUpdate();
  }
  if (Count > 0) List->SetItemIndex(std::clamp(Selected, 0, Count - 1));
  bool AnyEnabled = false;
  for (int32_t I = 0; I < Count && !AnyEnabled; ++I) AnyEnabled = FManager->GetConnection(I)->GetEnabled();
  // This is the only place that switches the timer after creation, so a changed enabled flag
  // reaches it through RefreshList.
  if (Timer != nullptr) Timer->SetEnabled(AnyEnabled);
  UpdateStatus();
}

// Without a manager the default status applies, as it does without a selection.
void TNetworkToolForm::UpdateStatus() {
  if (List == nullptr) return;
  TNetworkToolStatus S;
  if (FManager != nullptr) S = NetworkToolStatus(*FManager, List->GetItemIndex(), Now());
  ActiveItem->SetEnabled(S.Valid);
  ActiveItem->SetChecked(S.Active);
  for (TMenuItem* Item : {DeleteItem, EditItem, RenameItem}) Item->SetEnabled(S.Valid);
  MoveUpItem->SetEnabled(S.MoveUpEnabled);
  MoveDownItem->SetEnabled(S.MoveDownEnabled);
  DeleteButton->SetEnabled(S.Valid);
  StatusLabel->SetEnabled(S.Valid);
  TimeLabel->SetEnabled(S.Active);
  PixelsLabel->SetEnabled(S.Active);
  // These four labels and the error pair take turns in the window, depending on Failed.
  for (TAdvLabel* Label : {TimeLabel, TimeValue, PixelsLabel, PixelsValue}) Label->SetVisible(!S.Failed);
  ErrorLabel->SetVisible(S.Failed);
  ErrorValue->SetVisible(S.Failed);
  StatusValue->SetCaption(S.StatusText);
  if (S.Failed) {
    ErrorValue->SetCaption(S.ErrorText);
  } else {
    TimeValue->SetCaption(S.TimeText);
    PixelsValue->SetCaption(S.PixelsText);
  }
}

// The index is checked against the manager's count, not the list's: the list may still hold more
// lines until a posted notice is handled. The command handlers also rely on a non-null answer to
// prove that FManager is set.
TClientConnection* TNetworkToolForm::SelectedConnection() const {
  if (List == nullptr || FManager == nullptr) return nullptr;
  const int32_t Index = List->GetItemIndex();
  if (Index < 0 || Index >= FManager->GetConnectionCount()) return nullptr;
  return FManager->GetConnection(Index);
}

// An index outside the list leaves the selection alone. The status is refreshed here because
// setting the index from code raises no click.
void TNetworkToolForm::SelectLine(int32_t Index) {
  if (Index >= 0 && Index < List->GetCount()) List->SetItemIndex(Index);
  UpdateStatus();
}

void TNetworkToolForm::ListClick(TObject*) { UpdateStatus(); }

void TNetworkToolForm::TimerTimer(TObject*) { UpdateStatus(); }

// For a line without a connection, ImageIndex and Enabled keep the caller's values.
void TNetworkToolForm::ListButtonGet(TObject*, int32_t Item, int32_t, int32_t& ImageIndex, bool& Enabled) {
  if (FManager == nullptr || Item < 0 || Item >= FManager->GetConnectionCount()) return;
  TClientConnection* Connection = FManager->GetConnection(Item);
  Enabled = Connection->GetEnabled();
  ImageIndex = NetworkButtonImage(Enabled, Connection->GetState());
}

void TNetworkToolForm::ListButtonSet(TObject*, int32_t Item, int32_t, bool Enabled) {
  if (FManager == nullptr || Item < 0 || Item >= FManager->GetConnectionCount()) return;
  FManager->GetConnection(Item)->SetEnabled(Enabled);
}

void TNetworkToolForm::ListEdited(TObject*, std::string& S) {
  if (TClientConnection* Connection = SelectedConnection()) Connection->SetCaption(S);
}

// The drag object's own type is what the drag handlers test, so that drags from elsewhere are
// refused.
void TNetworkToolForm::ListStartDrag(TObject*, TDragObject*& DragObject) {
  DragObject = new TNetworkDragObject(List);
}

// Refuses the empty space below the lines and the selected line itself, where a move would change
// nothing.
void TNetworkToolForm::ListDragOver(TObject*, TObject* Source, int32_t X, int32_t Y, TDragState, bool& Accept) {
  const int32_t Target = List->ItemAt(TPoint{X, Y});
  Accept = dynamic_cast<TNetworkDragObject*>(Source) != nullptr && Target >= 0 && Target != List->GetItemIndex();
}

void TNetworkToolForm::ListDragDrop(TObject*, TObject* Source, int32_t X, int32_t Y) {
  if (FManager == nullptr || dynamic_cast<TNetworkDragObject*>(Source) == nullptr) return;
  const int32_t Selected = List->GetItemIndex();
  const int32_t Target = List->ItemAt(TPoint{X, Y});
  const int32_t Count = FManager->GetConnectionCount();
  if (Selected < 0 || Selected >= Count || Target < 0 || Target >= Count || Target == Selected) return;
  FManager->MoveConnection(Selected, Target);
  RefreshList();
  SelectLine(Target);
}

void TNetworkToolForm::DeleteButtonDragOver(TObject*, TObject* Source, int32_t, int32_t, TDragState,
                                            bool& Accept) {
  Accept = dynamic_cast<TNetworkDragObject*>(Source) != nullptr;
}

// Goes through the button's click, so a drop deletes the selected line just as a press does.
void TNetworkToolForm::DeleteButtonDragDrop(TObject*, TObject*, int32_t, int32_t) { DeleteButton->Click(); }

void TNetworkToolForm::ActiveItemClick(TObject*) {
  if (TClientConnection* Connection = SelectedConnection()) Connection->SetEnabled(!Connection->GetEnabled());
}

void TNetworkToolForm::AddItemClick(TObject*) {
  if (FManager == nullptr) return;
  std::unique_ptr<TConnectionForm> Dialog(CreateForm<TConnectionForm>(nullptr));
  Dialog->SetMode(cfAddConnection);
  if (!RunConnectionDialog(*Dialog)) return;
  const int32_t Index = FManager->AddConnection(Dialog->GetHost(), Dialog->GetPort(), Dialog->GetKey());
  // Must come first: SelectLine ignores an index that the list has no line for yet.
  RefreshList();
  SelectLine(Index);
}

void TNetworkToolForm::EditItemClick(TObject*) {
  TClientConnection* Connection = SelectedConnection();
  if (Connection == nullptr) return;
  // Remembered now, as the selection may be another one when the dialog closes.
  const int32_t Index = List->GetItemIndex();
  std::unique_ptr<TConnectionForm> Dialog(CreateForm<TConnectionForm>(nullptr));
  Dialog->SetMode(cfEditConnection);
  // Only a connection whose caption differs from its display name is named in the dialog's title.
  if (Connection->GetCaption() != Connection->GetDisplayName())
    Dialog->SetCaption(Format("%s '%s'", {Dialog->GetCaption(), Connection->GetCaption()}));
  Dialog->SetHost(Connection->GetHost());
  // In place of the password the dialog gets the key state: its field stays
  // empty and, left so, keeps this key.
  Dialog->SetKey(Connection->GetKey());
  Dialog->SetPort(Connection->GetPort());
  if (!RunConnectionDialog(*Dialog)) return;
  // The list may have changed while the dialog ran: only the same
  // connection at the same place takes the answer.
  if (FManager == nullptr || Index >= FManager->GetConnectionCount() || FManager->GetConnection(Index) != Connection)
    return;
  Connection->SetServer(Dialog->GetHost(), Dialog->GetPort(), Dialog->GetKey());
}

// Afterwards RefreshList keeps the line number, so the next connection is selected, or the new
// last one.
void TNetworkToolForm::DeleteItemClick(TObject*) {
  if (SelectedConnection() == nullptr) return;
  FManager->DeleteConnection(List->GetItemIndex());
  // The window's own commands show their result at once; the notice that
  // the manager posted refreshes once more.
  RefreshList();
}

// Only opens the editor in the line; ListEdited stores the new caption.
void TNetworkToolForm::RenameItemClick(TObject*) {
  if (SelectedConnection() != nullptr) List->BeginEdit();
}

void TNetworkToolForm::MoveUpItemClick(TObject*) {
  if (SelectedConnection() == nullptr) return;
  const int32_t Index = List->GetItemIndex();
  if (Index < 1) return;
  FManager->MoveConnection(Index, Index - 1);
  RefreshList();
  SelectLine(Index - 1);
}

void TNetworkToolForm::MoveDownItemClick(TObject*) {
  if (SelectedConnection() == nullptr) return;
  const int32_t Index = List->GetItemIndex();
  // The last line has no place below: with three connections, index 2 returns here.
  if (Index >= FManager->GetConnectionCount() - 1) return;
  FManager->MoveConnection(Index, Index + 1);
  RefreshList();
  SelectLine(Index + 1);
}
