#include "ui/FormServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "general/CommonClassesFiles.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/tcp/IdTCPServer.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "ui/FormAbout.h"
#include "ui/FormMain.h"
#include "ui/FormServerOptions.h"
#include "ui/SystemTray.h"
#include "ui/UiHelp.h"
#include "ui/UiSetup.h"

// --- the pieces ------------------------------------------------------------------

std::string ServerConnectionTimeText(double Minutes) {
  // Rounded as a whole before the split: 119.7 minutes are two hours, not
  // one hour and sixty minutes.
  const double Whole = std::isfinite(Minutes) ? std::round(std::clamp(Minutes, 0.0, double(INT_MAX))) : 0.0;
  const auto Total = static_cast<int32_t>(Whole);
  return Format("%d:%.2d", {Total / 60, Total % 60});
}

int32_t ServerListenPort(int32_t Port) { return Port >= 0 && Port <= 65535 ? Port : ServerDefaultPort; }

std::vector<TServerListRow> ServerListRows(TServerManager& Manager) {
  std::vector<TServerListRow> Rows;
  const TDateTime Time = Now();
  std::lock_guard Guard(Manager);
  const int32_t Count = Manager.GetConnectionCount();
  Rows.reserve(static_cast<size_t>(std::max(Count, 0)));
  for (int32_t I = 0; I < Count; ++I) {
    TServerConnection* Connection = Manager.GetConnection(I);
    TServerListRow Row;
    Row.Caption = Connection->GetCaption();
    Row.State = Connection->GetState();
    Row.Minutes = (Time - Connection->GetConnectTime()) * 24 * 60;
    Row.Speed = Connection->GetSpeed();
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

void ShowServerListRows(TAdvListView& List, const std::vector<TServerListRow>& Rows) {
  TListItems& Items = List.GetItems();
  const auto Count = static_cast<int32_t>(Rows.size());
  for (int32_t I = 0; I < Count; ++I) {
    const TServerListRow& Row = Rows[static_cast<size_t>(I)];
    TListItem* Item = nullptr;
    if (I < Items.GetCount()) {
      Item = Items.GetItem(I);
    } else {
      Item = Items.Add();
      for (int32_t S = 0; S < 3; ++S) Item->GetSubItems().Add("");
    }
    if (Item->GetCaption() != Row.Caption) Item->SetCaption(Row.Caption);
    const std::string Texts[3] = {ServerConnectionStatusText(Row.State), ServerConnectionTimeText(Row.Minutes),
                                  Format("%.2f", {Row.Speed})};
    TStringList& SubItems = Item->GetSubItems();
    while (SubItems.GetCount() < 3) SubItems.Add("");
    bool Changed = false;
    for (int32_t S = 0; S < 3; ++S) {
      if (SubItems[S] == Texts[S]) continue;
      SubItems.Put(S, Texts[S]);
      Changed = true;
    }
    if (Changed) Item->Update();
  }
  while (Items.GetCount() > Count) Items.Delete(Items.GetCount() - 1);
}

void GetServerHostIdentity(std::string& HostName, std::string& Address) {
  HostName.clear();
  Address.clear();
  char Name[256] = {};
  if (gethostname(Name, sizeof(Name) - 1) != 0) return;
  HostName = Name;
  addrinfo Hints{};
  Hints.ai_family = AF_UNSPEC;
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* Found = nullptr;
  if (getaddrinfo(Name, nullptr, &Hints, &Found) != 0 || Found == nullptr) return;
  std::string Second;
  for (const addrinfo* A = Found; A != nullptr; A = A->ai_next) {
    char Text[INET6_ADDRSTRLEN] = {};
    if (A->ai_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(A->ai_addr)->sin_addr, Text, sizeof(Text));
      Address = Text;
      break;
    }
    if (A->ai_family == AF_INET6 && Second.empty()) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(A->ai_addr)->sin6_addr, Text, sizeof(Text));
      Second = Text;
    }
  }
  freeaddrinfo(Found);
  if (Address.empty()) Address = Second;
}

// --- the window ------------------------------------------------------------------

namespace {

TServerConfiguration* ServerSettings() {
  TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetServer() : nullptr;
}

}  // namespace

TServerForm::TServerForm(TComponent* Owner) : TCustomMainForm(Owner) {}

TServerForm::~TServerForm() {
  // FormDestroy uses the components, which the base destructor frees first.
  BeforeDestruction();
  // Lines whose messages the window's handle discards undelivered.
  std::lock_guard Guard(FPendingLock);
  for (std::string* Line : FPendingLines) delete Line;
  FPendingLines.clear();
}

uint16_t TServerForm::GetBoundPort() const {
  return FServer != nullptr && FServer->GetActive() ? FServer->GetBoundPort(0) : 0;
}

void TServerForm::Serialize(TSettingSerializer* Serializer) {
  TListColumns& Columns = List->GetColumns();
  for (int32_t I = 0; I < Columns.GetCount(); ++I) {
    TListColumn* Column = Columns[I];
    const int32_t Width = Serializer->SerializeIntegerValue(Format("ListColumn%d", {I}), Column->GetWidth());
    if (Width != Column->GetWidth()) Column->SetWidth(Width);
  }
  const int32_t Height = Serializer->SerializeIntegerValue("LogHeight", LogMemo->GetHeight());
  if (Height != LogMemo->GetHeight()) LogMemo->SetHeight(Height);
  FInTray = Serializer->SerializeBool("Taskbar", FInTray, false);
}

void TServerForm::SetTrayIconPicture() {
  // The bundle's picture; without one (a window of a test) the icon stays
  // empty and the tray host draws its own.
  try {
    TResourceStream Stream(nullptr, "SystemTray", RT_ICON);
    TIcon Picture;
    Picture.LoadFromStream(Stream);
    SystemTray->SetIcon(&Picture);
  } catch (const Exception&) {
  }
}

void TServerForm::FormCreate(TObject* /*Sender*/) {
  FCreated = true;
  SetTrayIconPicture();
  SystemTray->OnEmbeddedChange = TNotifyEvent(this, &TServerForm::SystemTrayEmbeddedChange);
  FTrayCheck = std::make_unique<TTimer>(nullptr);
  FTrayCheck->SetEnabled(false);
  FTrayCheck->SetInterval(1000);
  FTrayCheck->SetOnTimer(TNotifyEvent(this, &TServerForm::TrayCheckTimer));

  // 1. The application menu has its own About, Preferences and Quit; the
  // File menu keeps the server's view commands.
  TakeOutOfMenu(AboutItem);
  TakeOutOfMenu(OptionsItem);
  TakeOutOfMenu(ExitItem);
  SetApplicationMenuItem(0, AboutItem);
  SetApplicationMenuItem(1, OptionsItem);
  FileMenu->SetCaption("View");
  FileMenu->SetGroupIndex(3);
  MainMenu->SetAutoLineReduction(maAutomatic);
  HideItem->SetVisible(false);
  Splitter->SetColor(TColor(0xE0E0E0));

  // 2. Placement and window settings; the status bar right below the log.
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  StatusBar->SetTop(LogMemo->GetTop() + LogMemo->GetHeight());
  if (FInTray) HideItemClick(this);
  LogMemo->GetLines().Clear();

  // 3. The application's hints go to the status bar.
  if (Application != nullptr) {
    Application->OnHint = TNotifyEvent(this, &TServerForm::ApplicationHint);
    FHintTaken = true;
  }
  GetServerHostIdentity(FHostName, FHostAddress);
  UpdateStatusBar();

  // 4.-6. What the settings say, read once: the listener and the log file
  // are made here only.
  TServerConfiguration* Settings = ServerSettings();
  bool LogEnabled = false;
  std::string LogFileName;
  int32_t StoredPort = ServerDefaultPort;
  if (Settings != nullptr) {
    std::lock_guard Guard(*Settings);
    LogEnabled = Settings->LogEnabled;
    LogFileName = Settings->LogFileName;
    StoredPort = Settings->Port;
  }
  if (LogEnabled) {
    // The default file lies in a folder of the program's own that may not
    // exist yet; a folder that cannot be made leaves the lines unwritten.
    std::error_code Ignored;
    const std::filesystem::path Folder = std::filesystem::path(LogFileName).parent_path();
    if (!Folder.empty()) std::filesystem::create_directories(Folder, Ignored);
    FLogFile = std::make_unique<TLogFile>(LogFileName);
    try {
      FLogFile->AddBlankLine();
    } catch (const Exception&) {
      // An unwritable log file loses its lines; the view keeps them.
    }
  }
  FPostHandle.store(GetHandle());
  FManager = std::make_unique<TServerManager>(Settings);
  FManager->OnChange = [this] { ManagerChange(); };
  FManager->OnLog = [this](const std::string& Text) { ManagerLog(Text); };
  const int32_t Port = ServerListenPort(StoredPort);
  if (Port != StoredPort) FManager->Log(Format("The port %d is no TCP port; port %d is used", {StoredPort, Port}));
  FServer = std::make_unique<TIdTCPServer>();
  FManager->Attach(*FServer);
  FServer->AddBinding("0.0.0.0", static_cast<uint16_t>(Port));
  FServer->SetActive(true);

  // 7.
  UpdateList();
  FManager->Log("Server started");
  FManager->Log(Format("Listening on port %d", {int32_t(GetBoundPort())}));
}

void TServerForm::FormDestroy(TObject* /*Sender*/) {
  if (FTrayCheck != nullptr) FTrayCheck->SetEnabled(false);
  // Stops listening and ends every client's thread: nothing posts from
  // another thread after this.
  FServer.reset();
  if (FManager != nullptr) FManager->Log("Server stopped");
  FManager.reset();
  FLogFile.reset();
  if (FHintTaken && Application != nullptr &&
      Application->OnHint == TNotifyEvent(this, &TServerForm::ApplicationHint))
    Application->OnHint = TNotifyEvent();
  FHintTaken = false;
  if (TUIConfigManager* Manager = GetUIConfigManager(); Manager != nullptr && FCreated) Manager->SaveForm(this);
}

void TServerForm::ManagerChange() { PostToWindow(WM_SERVERUPDATE, 0); }

void TServerForm::ManagerLog(const std::string& Text) {
  if (FLogFile != nullptr) FLogFile->Add(Text);
  auto* Copy = new std::string(Text);
  {
    std::lock_guard Guard(FPendingLock);
    FPendingLines.insert(Copy);
  }
  PostToWindow(WM_SERVERLOG, reinterpret_cast<LPARAM>(Copy));
}

void TServerForm::PostToWindow(uint32_t Msg, LPARAM LParam) {
  void* Handle = FPostHandle.load();
  if (Handle != nullptr && PostMessage(static_cast<HWND>(Handle), Msg, 0, LParam)) return;
  if (Msg != WM_SERVERLOG) return;
  std::lock_guard Guard(FPendingLock);
  auto* Line = reinterpret_cast<std::string*>(LParam);
  if (FPendingLines.erase(Line) != 0) delete Line;
}

void TServerForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SERVERUPDATE:
      UpdateList();
      return;
    case WM_SERVERLOG: {
      auto* Line = reinterpret_cast<std::string*>(Message.LParam);
      {
        std::lock_guard Guard(FPendingLock);
        if (FPendingLines.erase(Line) == 0) return;
      }
      std::unique_ptr<std::string> Owned(Line);
      AddLogLine(*Owned);
      return;
    }
    case WM_SYSCOMMAND:
      if ((Message.WParam & 0xFFF0) == SC_MINIMIZE) {
        // A window manager may map a window that went to the tray
        // minimized the way it left: coming back, it is restored.
        if (FRestoring) {
          FRestoring = false;
          SetWindowState(wsNormal);
          return;
        }
        HideItemClick(this);
        return;
      }
      break;
    default:
      break;
  }
  TCustomMainForm::WndProc(Message);
}

void TServerForm::UpdateList() {
  std::vector<TServerListRow> Rows;
  if (FRowSource)
    Rows = FRowSource();
  else if (FManager != nullptr)
    Rows = ServerListRows(*FManager);
  ShowServerListRows(*List, Rows);
  FConnectionCount = static_cast<int32_t>(Rows.size());
  Timer->SetEnabled(FConnectionCount > 0);
  UpdateStatusBar();
}

void TServerForm::AddLogLine(const std::string& Line) {
  AppendServerLogLine(LogMemo->GetLines(), Line);
  LogMemo->SetSelStart(static_cast<int32_t>(LogMemo->GetText().size()));
}

void TServerForm::ApplicationHint(TObject* /*Sender*/) {
  const std::string Hint = Application != nullptr ? Application->GetHint() : std::string();
  FStatusBarMode = Hint.empty() ? sbNormal : sbHint;
  UpdateStatusBar();
}

void TServerForm::UpdateStatusBar() {
  TStatusPanels& Panels = StatusBar->GetPanels();
  Panels.BeginUpdate();
  try {
    Panels.Clear();
    if (FStatusBarMode == sbHint) {
      TStatusPanel* Panel = Panels.Add();
      Panel->SetBevel(pbNone);
      Panel->SetWidth(ScaleDpiValue(500));
      Panel->SetText(" " + (Application != nullptr ? Application->GetHint() : std::string()));
    } else {
      TStatusPanel* Connections = Panels.Add();
      Connections->SetWidth(ScaleDpiValue(200));
      Connections->SetText(Format(" %d connection(s)", {FConnectionCount}));
      TStatusPanel* Host = Panels.Add();
      Host->SetWidth(ScaleDpiValue(200));
      Host->SetText(Format(" %s (%s)", {FHostName, FHostAddress}));
    }
    // The last panel takes the remaining width.
    Panels.Add()->SetBevel(pbNone);
  } catch (...) {
    Panels.EndUpdate();
    throw;
  }
  Panels.EndUpdate();
}

// --- commands ----------------------------------------------------------------------

// The options dialog's default box and the listener mean the same port.
static_assert(ServerOptionsDefaultPort == ServerDefaultPort, "one default port");

void TServerForm::OptionsItemClick(TObject* /*Sender*/) {
  // The section's changes reach the connections at their next read; the
  // port and the log file at the next start.
  ShowServerOptions(this);
}

void TServerForm::ExitItemClick(TObject* /*Sender*/) { Close(); }

void TServerForm::AboutItemClick(TObject* /*Sender*/) { ShowAbout(); }

void TServerForm::HelpItemClick(TObject* /*Sender*/) {
  GetHelpViewer()->ShowTopic("Html/network/networkservers.html");
}

void TServerForm::ContentsItemClick(TObject* /*Sender*/) { GetHelpViewer()->ShowContents(); }

void TServerForm::HelpIndexItemClick(TObject* /*Sender*/) { GetHelpViewer()->ShowIndex(); }

void TServerForm::ClearLogItemClick(TObject* /*Sender*/) { LogMemo->GetLines().Clear(); }

void TServerForm::TimerTimer(TObject* /*Sender*/) { UpdateList(); }

// --- the tray ----------------------------------------------------------------------

bool TServerForm::TrayHostPresent() const { return FTrayHostProbe ? FTrayHostProbe() : TSystemTray::HasTrayHost(); }

void TServerForm::HideItemClick(TObject* /*Sender*/) {
  // Without a tray host a hidden window could not be found again: it is
  // minimized instead and stays out of the tray.
  if (!TrayHostPresent()) {
    FInTray = false;
    if (GetWindowState() != wsMinimized) SetWindowState(wsMinimized);
    return;
  }
  FInTray = true;
  FRestoring = false;
  SystemTray->HideOwner();
  SystemTray->SetVisible(true);
  // A host that does not embed the icon in time gives the window back.
  FTrayCheck->SetEnabled(false);
  FTrayCheck->SetEnabled(!SystemTray->GetEmbedded());
}

void TServerForm::PopupShowItemClick(TObject* /*Sender*/) {
  FTrayCheck->SetEnabled(false);
  FInTray = false;
  SystemTray->ShowOwner();
  SystemTray->SetVisible(false);
  // For a second a minimized state is the window manager's memory, not
  // the user's wish.
  FRestoring = true;
  FTrayCheck->SetEnabled(true);
}

void TServerForm::SystemTrayEmbeddedChange(TObject* /*Sender*/) {
  if (!FInTray) return;
  if (SystemTray->GetEmbedded()) {
    FTrayCheck->SetEnabled(false);
    return;
  }
  // The host went away: a hidden window always has its icon.
  PopupShowItemClick(this);
}

void TServerForm::TrayCheckTimer(TObject* /*Sender*/) {
  FTrayCheck->SetEnabled(false);
  FRestoring = false;
  if (FInTray && !SystemTray->GetEmbedded()) PopupShowItemClick(this);
}

// --- server mode -------------------------------------------------------------------

void RunServerWindow() {
  Application->SetTitle("Korvexalinth Server");
  TServerForm* Form = nullptr;
  // A listener that cannot start (the port in use) is the user's to see;
  // any other failure of the window ends the start as a failed start.
  try {
    Form = Application->CreateForm<TServerForm>();
  } catch (const EIdException& E) {
    Application->HandleException(nullptr, E);
  }
  if (Form != nullptr) {
    // A window that went to the tray when it was made stays hidden.
    if (Form->GetInTray()) Application->SetShowMainForm(false);
    Application->Run();
  }
  if (TConfigManager* Manager = GetConfigManager()) Manager->Save();
}
