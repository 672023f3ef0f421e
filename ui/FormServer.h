#pragma once
// The render server's window, the only window of server mode: one row per
// connected client (address, state, time connected, speed), the server log
// below it, a tool bar, a status bar, the server's menus and a tray icon.
// It owns the listener and the connection manager from FormCreate to
// FormDestroy.
//
// Client and calculation threads reach the window only through two posted
// messages: WM_SERVERUPDATE (the list changed) and WM_SERVERLOG (a log
// line; the message carries a copy of the text, which the handler frees).
// Everything else runs on the main thread.
//
// Settings: the configuration section "Server" (read at start, written at
// exit; "Port", "LogEnabled" and "LogFileName" take effect at the next
// start, the rest at the moment of use), and the window's own keys through
// ISerialize: "ListColumn%d" (the column widths), "LogHeight" and
// "Taskbar" (hidden to the tray).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "general/Serializers.h"
#include "network/NetServer.h"
#include "ui/FormCustomMain.h"

class TAdvImageList;
class TAdvListView;
class TAdvMemo;
class TAdvPanel;
class TAdvSpeedButton;
class TAdvSplitter;
class TAdvStatusBar;
class TBevel;
class TIdTCPServer;
class TLogFile;
class TMainMenu;
class TMenuItem;
class TPopupMenu;
class TSystemTray;
class TTimer;

// The window's own messages.
enum : uint32_t { WM_SERVERUPDATE = 0x800A, WM_SERVERLOG = 0x800B };

// The port the server listens on when the settings hold none that a socket
// can take.
constexpr int32_t ServerDefaultPort = 8691;
// The log view keeps at most this many lines; older ones go first.
constexpr int32_t ServerLogMaxLines = 1024;

// --- the pieces, without a window ------------------------------------------------

// "%d:%.2d": the total minutes rounded to whole minutes first, then split
// into hours and minutes (119.7 minutes is "2:00"). Negative times count
// as 0.
std::string ServerConnectionTimeText(double Minutes);
// Lines (a string list or a memo's lines) with Line appended, the first
// ones deleted while ServerLogMaxLines or more are held.
template <class TLines>
void AppendServerLogLine(TLines& Lines, const std::string& Line) {
  while (Lines.GetCount() >= ServerLogMaxLines) Lines.Delete(0);
  Lines.Add(Line);
}
// Port when a socket can listen on it (0 .. 65535; 0 takes an ephemeral
// port), else ServerDefaultPort.
int32_t ServerListenPort(int32_t Port);

// What a row of the list shows of one connection.
struct TServerListRow {
  std::string Caption;
  TServerConnectionStatus State = ssNotConnected;
  // Since the connection was accepted.
  double Minutes = 0;
  // Pixels per second of the oldest calculation.
  double Speed = 0;
};
// Manager's connections in list order, read under its lock.
std::vector<TServerListRow> ServerListRows(TServerManager& Manager);
// Makes List show Rows: rows reused in order or added (with three empty
// sub-items), surplus rows deleted from the end; a text is written only
// when it differs from the one shown.
void ShowServerListRows(TAdvListView& List, const std::vector<TServerListRow>& Rows);

// This computer's host name and IP address as the network stack reports
// them (gethostname, getaddrinfo; an IPv4 address when there is one).
// Empty texts when unknown.
void GetServerHostIdentity(std::string& HostName, std::string& Address);

// --- the window ------------------------------------------------------------------

enum TServerStatusBarMode : uint8_t { sbNormal, sbHint };

class TServerForm : public TCustomMainForm, public ISerialize {
public:
  explicit TServerForm(TComponent* Owner);
  ~TServerForm() override;

  // Components, in the form definition's order.
  TAdvSplitter* Splitter = nullptr;
  TAdvPanel* ToolBar = nullptr;
  TAdvSpeedButton* OptionsButton = nullptr;
  TBevel* Bevel1 = nullptr;
  TAdvSpeedButton* HelpButton = nullptr;
  TAdvMemo* LogMemo = nullptr;
  TAdvStatusBar* StatusBar = nullptr;
  TAdvListView* List = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem* FileMenu = nullptr;
  TMenuItem* OptionsItem = nullptr;
  TMenuItem* ClearLogItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* HideItem = nullptr;
  TMenuItem* N6 = nullptr;
  TMenuItem* ExitItem = nullptr;
  TMenuItem* HelpMenu = nullptr;
  TMenuItem* HelpItem = nullptr;
  TMenuItem* N12 = nullptr;
  TMenuItem* AboutItem = nullptr;
  TAdvImageList* Images = nullptr;
  TTimer* Timer = nullptr;
  TSystemTray* SystemTray = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* PopupShowItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* PopupExitItem = nullptr;

  // The window's keys "ListColumn%d", "LogHeight" and "Taskbar".
  void Serialize(TSettingSerializer* Serializer) override;

  // Handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void OptionsItemClick(TObject* Sender);
  void ExitItemClick(TObject* Sender);
  void AboutItemClick(TObject* Sender);
  void HelpItemClick(TObject* Sender);
  void ContentsItemClick(TObject* Sender);
  void HelpIndexItemClick(TObject* Sender);
  void ClearLogItemClick(TObject* Sender);
  void HideItemClick(TObject* Sender);
  void PopupShowItemClick(TObject* Sender);
  void TimerTimer(TObject* Sender);

  // Hidden to the tray.
  bool GetInTray() const { return FInTray; }
  TServerStatusBarMode GetStatusBarMode() const { return FStatusBarMode; }
  TServerManager* GetManager() const { return FManager.get(); }
  // The listener (nullptr before FormCreate made it and after FormDestroy).
  TIdTCPServer* GetServer() const { return FServer.get(); }
  // The port the listener took.
  uint16_t GetBoundPort() const;

  // Where the list takes its rows from: the manager's connections unless a
  // test puts in its own (an empty function puts the manager back).
  void SetRowSource(std::function<std::vector<TServerListRow>()> Source) { FRowSource = std::move(Source); }
  // The list and the status bar from the rows now (message
  // WM_SERVERUPDATE, every Timer tick).
  void UpdateList();
  // Appends a log line to the view (message WM_SERVERLOG).
  void AddLogLine(const std::string& Line);
  // What the tray needs of a desktop: whether a tray host can embed the
  // icon now (TSystemTray::HasTrayHost unless a test puts in another).
  void SetTrayHostProbe(std::function<bool()> Probe) { FTrayHostProbe = std::move(Probe); }

protected:
  void WndProc(TMessage& Message) override;

private:
  void ManagerChange();
  void ManagerLog(const std::string& Text);
  void PostToWindow(uint32_t Msg, LPARAM LParam);
  void ApplicationHint(TObject* Sender);
  void UpdateStatusBar();
  void SystemTrayEmbeddedChange(TObject* Sender);
  void TrayCheckTimer(TObject* Sender);
  bool TrayHostPresent() const;
  void SetTrayIconPicture();

  std::unique_ptr<TLogFile> FLogFile;
  std::unique_ptr<TServerManager> FManager;
  std::unique_ptr<TIdTCPServer> FServer;
  TServerStatusBarMode FStatusBarMode = sbNormal;
  bool FInTray = false;
  int32_t FConnectionCount = 0;
  std::string FHostName;
  std::string FHostAddress;
  std::function<std::vector<TServerListRow>()> FRowSource;
  std::function<bool()> FTrayHostProbe;
  // Fires once a second after the window went to the tray (an icon that no
  // host embedded by then brings the window back) or came back from it
  // (ending FRestoring).
  std::unique_ptr<TTimer> FTrayCheck;
  // The window just came back from the tray: a minimize now restores it.
  bool FRestoring = false;
  bool FHintTaken = false;
  // FormCreate ran (the placement is stored only then).
  bool FCreated = false;
  // The handle messages go to, readable from the client threads.
  std::atomic<void*> FPostHandle{nullptr};
  // The copies of the log lines posted and not delivered yet: what the
  // handle's end discards is freed with the window.
  std::mutex FPendingLock;
  std::set<std::string*> FPendingLines;
};

// Runs the program as render server: the application's title "Korvexalinth
// Server", the server window as main form, the main loop, then every
// setting written (TConfigManager::Save). A listener that cannot start (the
// port in use) shows its error and ends the run; other failures to make the
// window pass.
void RunServerWindow();
