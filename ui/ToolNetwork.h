#pragma once
// The "Network" tool window (module ToolNetwork): the render servers of the
// network manager in their order, each line with a button that switches the
// server on or off, and the status, connection time and speed (or the last
// error) of the selected server. Servers are added and edited through the
// connection dialog (ui/FormConnection.h), renamed in place, reordered by
// the menu or by dragging, and deleted by the menu, the button or a drop
// onto the button.
//
// The manager notifies on whatever thread changed a connection (a client
// network thread, inside the manager's lock): the window then only posts
// itself NetworkChangedMessage, and every list and label update runs on the
// main thread when that message is handled. What the labels and commands
// show of a selection (NetworkToolStatus) and the lines' images are plain
// functions of the manager, reached without a window.

#include <atomic>
#include <cstdint>
#include <string>

#include "controls/AdvTools.h"
#include "controls/EditListBox.h"
#include "network/NetClient.h"
#include "platform/rtl/DateUtils.h"

class TAdvLabel;
class TAdvPanel;
class TAdvSpeedButton;
class TMenuItem;
class TPopupMenu;
class TTimer;

// The images of the main window's menu image list that a line's button
// shows: a disabled server, and an enabled one by its state.
enum : int32_t {
  NetworkImageDisabled = 79,
  NetworkImageDisconnected = 103,
  NetworkImageConnecting = 97,
  NetworkImageConnected = 104,
  NetworkImageCalculating = 105,
};
int32_t NetworkButtonImage(bool Enabled, TNetworkConnectionStatus State);
// "Not connected", "Connecting...", "Connected", "Calculating".
std::string NetworkStatusText(TNetworkConnectionStatus State);
// "%d:%.2d": the whole hours and the minutes cut (not rounded) of the time
// from ConnectTime to Now (days); a ConnectTime of 0 counts as no time, and
// so does a ConnectTime after Now.
std::string NetworkConnectTimeText(TDateTime ConnectTime, TDateTime Now);

// What the window shows for the selected line Index (-1 for none) of
// Manager's connections.
struct TNetworkToolStatus {
  // 0 <= Index < count.
  bool Valid = false;
  // Valid and the connection is enabled.
  bool Active = false;
  // Active and the connection is disconnected: the error row instead of
  // time and speed.
  bool Failed = false;
  bool MoveUpEnabled = false;
  bool MoveDownEnabled = false;
  std::string StatusText;
  std::string TimeText;
  std::string PixelsText;
  std::string ErrorText;
};
TNetworkToolStatus NetworkToolStatus(TNetworkManager& Manager, int32_t Index, TDateTime Now);

// The drag object of a server dragged from the window's list.
class TNetworkDragObject : public TEditListDragObject {
public:
  explicit TNetworkDragObject(TControl* Control) : TEditListDragObject(Control) {}
};

// The message the window posts itself when the manager changed.
constexpr uint32_t NetworkChangedMessage = WM_APP + 0;

class TNetworkToolForm : public TToolForm {
public:
  TNetworkToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TNetworkToolForm() override;

  // The lines from the manager's captions (replaced in place while the
  // count stays, so the buttons repaint with new states; rebuilt
  // otherwise), the selection kept within the lines, the timer running
  // exactly while a server is enabled, then UpdateStatus.
  void RefreshList();
  // The labels and commands for the selected line.
  void UpdateStatus();
  // The manager's notice, on any thread: posts NetworkChangedMessage.
  void NetworkChanged(TObject* Sender);
  // The manager the window shows (the global one when it was created).
  TNetworkManager* GetManager() const { return FManager; }

  // The published components, in the form definition's order.
  TAdvPanel* Panel = nullptr;
  TAdvLabel* ErrorValue = nullptr;
  TAdvLabel* ErrorLabel = nullptr;
  TAdvSpeedButton* AddButton = nullptr;
  TAdvSpeedButton* DeleteButton = nullptr;
  TAdvLabel* StatusLabel = nullptr;
  TAdvLabel* TimeLabel = nullptr;
  TAdvLabel* PixelsLabel = nullptr;
  TAdvLabel* StatusValue = nullptr;
  TAdvLabel* TimeValue = nullptr;
  TAdvLabel* PixelsValue = nullptr;
  TEditListBox* List = nullptr;
  TTimer* Timer = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* ActiveItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* AddItem = nullptr;
  TMenuItem* DeleteItem = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* MoveUpItem = nullptr;
  TMenuItem* MoveDownItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* EditItem = nullptr;
  TMenuItem* RenameItem = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void ListClick(TObject* Sender);
  void TimerTimer(TObject* Sender);
  void ListButtonGet(TObject* Sender, int32_t Item, int32_t Button, int32_t& ImageIndex, bool& Enabled);
  void ListButtonSet(TObject* Sender, int32_t Item, int32_t Button, bool Enabled);
  void ListEdited(TObject* Sender, std::string& S);
  void ListStartDrag(TObject* Sender, TDragObject*& DragObject);
  void ListDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void ListDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void DeleteButtonDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State,
                            bool& Accept);
  void DeleteButtonDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void ActiveItemClick(TObject* Sender);
  void AddItemClick(TObject* Sender);
  void EditItemClick(TObject* Sender);
  void DeleteItemClick(TObject* Sender);
  void RenameItemClick(TObject* Sender);
  void MoveUpItemClick(TObject* Sender);
  void MoveDownItemClick(TObject* Sender);

  void WndProc(TMessage& Message) override;

private:
  // Without a form definition (no display): the labels, buttons, list,
  // timer and menu, made in code.
  void BuildWithoutDefinition();
  // The selected connection, nullptr without a valid selection.
  TClientConnection* SelectedConnection() const;
  // Selects Index and shows its status.
  void SelectLine(int32_t Index);

  TNetworkManager* FManager = nullptr;
  // The window's handle for the manager's notices from other threads:
  // published on the main thread while the window listens.
  std::atomic<void*> FPostHandle{nullptr};
  bool FListening = false;
};
