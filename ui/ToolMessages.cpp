/*
 * Turns the error manager's compiler and run-time messages into list rows and runs the tool window
 * that shows them. A notice from the manager leads to Rebuild, which collects FRows under the
 * manager's lock and lets ApplyRows copy them into the list; a notice raised on another thread is
 * first posted to the window and waits for a timer tick. Row N of FRows is item N of the list. The
 * go-to-source and help commands read the manager again when clicked, so they must cope with a
 * message that has gone since the rows were built.
 */
#include "ui/ToolMessages.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <thread>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/GenSetup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneLoader.h"
#include "ui/FormEditor.h"
#include "ui/UiClipboard.h"
#include "ui/UiHelp.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

// The thread that runs the windows (module initialisation runs on it).
const std::thread::id MessagesToolMainThread = std::this_thread::get_id();

// Indexed by the TCompileError value, so the order must follow the enumerators. The size comes
// from ceCircularParams: an enumerator added before it without a name here shifts the names after
// it by one and leaves a null pointer at the end.
constexpr std::array<const char*, ceCircularParams + 1> CompileErrorNames = {
    "ceNone", "ceNoStartLabel", "ceColonLabel", "ceInvalidLiteral", "ceInvalidChar", "ceLiteralOutOfRange",
    "ceUnterminatedString", "ceInvalidPredefined", "ceExprExpected", "ceCloseParExpected",
    "ceFirstImagLiteral", "ceLiteralExpected", "ceOperatorExpected", "cePipeExpected", "ceKeywordMisplaced",
    "ceVariableExpected", "ceCannotAssign", "ceCommaExpected", "ceInvalidLabel", "ceTypeError",
    "ceLabelExpected", "ceVariableAlreadyDeclared", "ceElseIfMisplaced", "ceElseAfterElse", "ceElseMisplaced",
    "ceEndIfMisplaced", "ceEndIfExpected", "ceInvalidParameter", "ceSettingExpected", "ceInvalidSetting",
    "ceAssignExpected", "ceParamNested", "ceIdentifierExpected", "ceEndParamMisplaced", "ceEndParamExpected",
    "ceMinExceedsMax", "ceInvalidFunction", "ceFuncNested", "ceEndFuncMisplaced", "ceEndFuncExpected",
    "ceEndWhileMisplaced", "ceEndWhileExpected", "ceUntilMisplaced", "ceUntilExpected", "ceStringExpected",
    "ceReadPredefined", "ceWritePredefined", "ceFunctionExpected", "ceCloseBracketExpected",
    "ceInvalidArrayReference", "ceConstantExpected", "ceLocalWriteToGlobal", "ceGlobalWriteToParameter",
    "ceParamKeywordExpected", "ceEnumParamExpected", "ceInvalidEnumValue", "ceInvalidArguments",
    "ceHeadingNested", "ceEndHeadingMisplaced", "ceEndHeadingExpected", "ceInvalidDirective",
    "ceDirectiveElseMisplaced", "ceDirectiveElseAfterElse", "ceDirectiveEndIfMisplaced",
    "ceDirectiveEndIfExpected", "ceParameterNotAllowed", "ceReturnMisplaced", "ceReturnExprExpected",
    "ceReturnExprMisplaced", "ceArgTypeExpected", "ceVariableNotDeclared", "ceConstWriteToInstance",
    "ceLocalCallToGlobal", "ceFuncWriteToParameter", "ceDynArrayExpected", "ceClassNotDeclared",
    "ceDeclarationMisplaced", "ceMemberExpected", "ceMemberDeclExpected", "ceMemberNotAccessible",
    "ceFunctionAlreadyDeclared", "ceInvalidConstructor", "ceInvalidOverride", "ceStaticFuncExpected",
    "ceInvalidCastArgument", "ceCircularInheritance", "ceImportFileNotFound", "ceCircularParams"};

// The order rule of the error names holds here too. The two-letter prefix matters as well:
// MessageHelpPage cuts it off to get the page's name.
constexpr std::array<const char*, cwInvalidSetting + 1> CompileWarningNames = {
    "cwNone", "cwResultIgnored", "cwUndeclaredVariable", "cwVariableNeverUsed", "cwVariableNeverRead",
    "cwBoolConversion", "cwConvertToBool", "cwWriteToParameter", "cwComplexCompare",
    "cwUninitializedVariable", "cwKeywordMisplaced", "cwDuplicateParameter", "cwDuplicateSetting",
    "cwPluginParamNeedsConstructor", "cwInvalidSetting"};

// Run-time errors share the help's "errors" folder with the compile errors, so names that differ
// in the prefix alone would lead to the same page.
constexpr std::array<const char*, reStackOverflow + 1> RunTimeErrorNames = {
    "reNone", "reArrayIndexOutOfBounds", "reIncompatibleArrays", "reNullObjectReferenceAccess",
    "reStorageExceeded", "reOutOfMemory", "reStackOverflow"};

// A code beyond the table gives an empty string, which MessageHelpPage takes as "no page". A
// negative code turns into a huge size_t and ends the same way.
template <size_t N>
std::string MessagesToolEnumName(const std::array<const char*, N>& Names, size_t Code) {
  return Code < N ? Names[Code] : std::string();
}

// Shortens a path for the captions: "lib/common.txt" becomes "common.txt". The full name stays in
// the message, where MessageTraceTarget reads it.
std::string MessagesToolFilePart(const std::string& FileName) {
  return std::filesystem::path(FileName).filename().string();
}

// The status row at the end of Rows.
void AddMessagesStatusRow(TErrorManager& Errors, TMessagesToolRows& Rows) {
  // The text and state come from the messages seen so far and may be written again by
  // FinishMessagesStatusRow. MessageIndex is not set, as the row stands for no message.
  TMessagesToolRow Row;
  const bool Failed = Rows.Status == msError;
  Row.Caption = Format(Failed ? "Unable to compile %s." : "Successfully compiled %s.", {Errors.GetSourceDescription()});
  Row.StateIndex = Failed ? miFailed : miSucceeded;
  // Taken before the push, so the size is the index the new row gets.
  Rows.StatusRow = static_cast<int32_t>(Rows.Rows.size());
  Rows.Rows.push_back(std::move(Row));
}

// A run-time message is placed before the status row is known: the status
// row's text is set once every message was seen.
void FinishMessagesStatusRow(TErrorManager& Errors, TMessagesToolRows& Rows) {
  // Without a source no status row was added, and there is nothing to update.
  if (Rows.StatusRow < 0) return;
  TMessagesToolRow& Row = Rows.Rows[static_cast<size_t>(Rows.StatusRow)];
  // For example, a run-time message followed by a compile error: the status row went in at index 0
  // as succeeded, the error then set Status to msError, and here the row becomes "Unable to
  // compile".
  const bool Failed = Rows.Status == msError;
  Row.Caption = Format(Failed ? "Unable to compile %s." : "Successfully compiled %s.", {Errors.GetSourceDescription()});
  Row.StateIndex = Failed ? miFailed : miSucceeded;
}

}  // namespace

std::string CompileWarningName(TCompileWarning Code) { return MessagesToolEnumName(CompileWarningNames, Code); }
std::string CompileErrorName(TCompileError Code) { return MessagesToolEnumName(CompileErrorNames, Code); }
std::string RunTimeErrorName(TRunTimeError Code) { return MessagesToolEnumName(RunTimeErrorNames, Code); }

// With a source and the messages error, warning, run-time error, the rows are 0 error, 1 warning,
// 2 status, 3 run-time error. StatusRow is then 2, ErrorRow 0 and ProblemCount 3, while row 3 has
// MessageIndex 2.
TMessagesToolRows MessagesToolRows(TErrorManager& Errors, bool RunTimeMessagePosition) {
  TMessagesToolRows Rows;
  Rows.Status = msSuccess;
  // Held until the return, so that the count, the messages and the source description belong to
  // one state of the manager.
  std::lock_guard Lock(Errors);
  const bool HasSource = Errors.GetSource() != nullptr;
  // Messages past the limit are left out of the rows, the problem count and the status alike.
  const int32_t Count = std::min(Errors.GetMessageCount(), MessagesToolMaxMessages);
  // One more than the messages, for the status row.
  Rows.Rows.reserve(static_cast<size_t>(Count) + 1);
  for (int32_t K = 0; K < Count; ++K) {
    const TCompilerMessage Message = Errors.GetMessage(K);
    // The status row goes in ahead of the first run-time message; once StatusRow is set, later
    // ones do not add another.
    if (Message.GetKind() == cmRunTimeMessage && HasSource && Rows.StatusRow < 0)
      AddMessagesStatusRow(Errors, Rows);
    TMessagesToolRow Row;
    const std::string& FileName = Message.GetDescription();
    const TSourcePosition& Position = Message.GetPosition();
    if (Message.GetKind() == cmRunTimeMessage) {
      if (RunTimeMessagePosition && !FileName.empty())
        Row.Caption = Format("Message: %s (%d:%d): %s", {MessagesToolFilePart(FileName), Position.Line + 1,
                                                         Position.Column + 1, Message.GetText()});
      else
        Row.Caption = "Message: " + Message.GetText();
      // Plain output of a running formula is no problem: it leaves ProblemCount alone, and so does
      // not keep MessagesChanged from hiding the window.
      if (Message.GetRunTimeError() != reNone) {
        Row.StateIndex = miError;
        ++Rows.ProblemCount;
      } else {
        Row.StateIndex = miOutput;
      }
    } else {
      const bool IsError = Message.GetKind() == cmError;
      if (IsError) {
        Rows.Status = msError;
        // Each error overwrites this, so the last one is the row that ApplyRows selects.
        Rows.ErrorRow = static_cast<int32_t>(Rows.Rows.size());
      }
      Row.Caption = Format("%s: %s (%d:%d): %s", {IsError ? "Error" : "Warning", MessagesToolFilePart(FileName),
                                                  Position.Line + 1, Position.Column + 1, Message.GetText()});
      Row.StateIndex = IsError ? miError : miWarning;
      ++Rows.ProblemCount;
    }
    Row.MessageIndex = K;
    Rows.Rows.push_back(std::move(Row));
  }
  Rows.MessageCount = Count;
  // With no run-time message the status row closes the list. A source without messages gives this
  // single row.
  if (HasSource && Rows.StatusRow < 0) AddMessagesStatusRow(Errors, Rows);
  // A status row placed before an error that came after it (the manager
  // keeps compile messages first, but its order is its own).
  FinishMessagesStatusRow(Errors, Rows);
  return Rows;
}

// The state miSucceeded makes MessageHelpPage and UpdateButtons treat the row as one without a
// message.
TMessagesToolRows NoMessagesRows() {
  TMessagesToolRows Rows;
  Rows.Rows.push_back({"No messages.", miSucceeded, miSucceeded, 0});
  return Rows;
}

// Maps a row back to its message and builds the help page from the code's name; an empty result
// means no page. With the status row at 2, row 1 is message 1 and row 3 is message 2.
std::string MessageHelpPage(TErrorManager& Errors, const TMessagesToolRows& Rows, int32_t Row) {
  if (Row < 0 || Row >= static_cast<int32_t>(Rows.Rows.size())) return {};
  if (Rows.Rows[static_cast<size_t>(Row)].StateIndex >= miSucceeded) return {};
  // The help index skips the status row: row positions after it are one
  // ahead of their message.
  const int32_t Index = Rows.StatusRow >= 0 && Row > Rows.StatusRow ? Row - 1 : Row;
  std::lock_guard Lock(Errors);
  // The rows may be older than the manager's list, which can have shrunk since.
  if (Index >= Errors.GetMessageCount()) return {};
  const TCompilerMessage Message = Errors.GetMessage(Index);
  std::string Name;
  const char* Folder = "errors";
  switch (Message.GetKind()) {
    case cmWarning:
      Name = CompileWarningName(Message.GetWarning());
      Folder = "warnings";
      break;
    case cmError:
      Name = CompileErrorName(Message.GetErrorCode());
      break;
    case cmRunTimeMessage:
      if (Message.GetRunTimeError() != reNone) Name = RunTimeErrorName(Message.GetRunTimeError());
      break;
  }
  // Catches run-time output and codes without a name. Otherwise the prefix goes: "ceTypeError"
  // gives errors/TypeError.html.
  if (Name.size() <= 2) return {};
  return Format("Html/writing/reference/%s/%s.html", {Folder, Name.substr(2)});
}

// Copies the file and position out under the lock, so the caller can use them after it is
// released. On false both outputs are left as they were.
bool MessageTraceTarget(TErrorManager& Errors, int32_t MessageIndex, std::string& FileName,
                        TSourcePosition& Position) {
  std::lock_guard Lock(Errors);
  if (MessageIndex < 0 || MessageIndex >= Errors.GetMessageCount()) return false;
  const TCompilerMessage Message = Errors.GetMessage(MessageIndex);
  FileName = Message.GetDescription();
  Position = Message.GetPosition();
  return true;
}

// Reads the manager and not the rows, so the row limit does not cut the text. The last message
// ends in a line break too.
std::string RunTimeMessagesText(TErrorManager& Errors) {
  std::string Text;
  // Room for a page of messages at once; doubling keeps the copies few.
  Text.reserve(1024);
  std::lock_guard Lock(Errors);
  const int32_t Count = Errors.GetMessageCount();
  for (int32_t K = 0; K < Count; ++K) {
    const TCompilerMessage Message = Errors.GetMessage(K);
    if (Message.GetKind() != cmRunTimeMessage) continue;
    Text += Message.GetText();
    Text += "\r\n";
  }
  return Text;
}

// --- the window ------------------------------------------------------------------

TMessagesToolForm::TMessagesToolForm(TToolConfig* Config, TCustomToolPanel* Panel) : TToolForm(Config, Panel) {
  // The controls are made in code when no form loader is registered for this type.
  if (FindFormLoader(typeid(TMessagesToolForm)) == nullptr) BuildWithoutDefinition();
}

// Called here while this class's fields still exist; in the base destructor they would be gone.
TMessagesToolForm::~TMessagesToolForm() { BeforeDestruction(); }

void TMessagesToolForm::BuildWithoutDefinition() {
  Panel = new TAdvPanel(this);
  Panel->SetName("Panel");
  Panel->SetParent(this);
  Panel->SetAlign(alClient);
  auto MakeButton = [this](const char* Name, void (TMessagesToolForm::*Click)(TObject*)) {
    auto* Button = new TAdvSpeedButton(this);
    Button->SetName(Name);
    Button->SetParent(Panel);
    Button->OnClick = TNotifyEvent(this, Click);
    return Button;
  };
  TraceButton = MakeButton("TraceButton", &TMessagesToolForm::TraceItemClick);
  HelpButton = MakeButton("HelpButton", &TMessagesToolForm::HelpItemClick);
  ClearButton = MakeButton("ClearButton", &TMessagesToolForm::ClearItemClick);
  List = new TAdvListView(this);
  List->SetName("List");
  List->SetParent(Panel);
  List->GetColumns().Add();
  List->SetHideSelection(false);
  List->SetReadOnly(true);
  List->SetShowColumnHeaders(false);
  List->SetViewStyle(vsReport);
  List->OnChange = TLVChangeEvent(this, &TMessagesToolForm::ListChange);
  // A double click runs the same handler as the button, even while the button is disabled, so
  // TraceItemClick checks the row itself.
  List->OnDblClick = TNotifyEvent(this, &TMessagesToolForm::TraceItemClick);
  Timer = new TTimer(this);
  // Stays off until WndProc turns it on for a notice from another thread.
  Timer->SetEnabled(false);
  Timer->SetInterval(250);
  Timer->SetOnTimer(TNotifyEvent(this, &TMessagesToolForm::TimerTimer));
  PopupMenu = new TPopupMenu(this);
  auto MakeItem = [this](const char* Name, const char* Caption, void (TMessagesToolForm::*Click)(TObject*)) {
    return AddMenuItem(this, PopupMenu->GetItems(), Name, Caption,
                       Click != nullptr ? TNotifyEvent(this, Click) : TNotifyEvent());
  };
  TraceItem = MakeItem("TraceItem", "&Go to Source", &TMessagesToolForm::TraceItemClick);
  HelpItem = MakeItem("HelpItem", "&Help on Error", &TMessagesToolForm::HelpItemClick);
  N1 = MakeItem("N1", "-", nullptr);
  CopyItem = MakeItem("CopyItem", "&Copy Run-Time Messages", &TMessagesToolForm::CopyItemClick);
  N2 = MakeItem("N2", "-", nullptr);
  ClearItem = MakeItem("ClearItem", "&Clear Run-Time Messages", &TMessagesToolForm::ClearItemClick);
  List->SetPopupMenu(PopupMenu);
  OnCreate = TNotifyEvent(this, &TMessagesToolForm::FormCreate);
  OnDestroy = TNotifyEvent(this, &TMessagesToolForm::FormDestroy);
}

void TMessagesToolForm::Construct() {
  TToolForm::Construct();
  if (GetErrorManager()->GetSource() != nullptr) {
    Rebuild();
  } else {
    FRows = NoMessagesRows();
    ApplyRows();
  }
  // Set last: Rebuild shows the window only once this is true, so filling the list above does not
  // pop it up.
  FConstructed = true;
}

void TMessagesToolForm::FormCreate(TObject*) {
  GetErrorManager()->AddListener(TNotifyEvent(this, &TMessagesToolForm::MessagesChanged));
  if (TUIConfigManager* Manager = GetUIConfigManager())
    Manager->AddListener(TNotifyEvent(this, &TMessagesToolForm::Rebuild));
  FListening = true;
}

// FListening lets a second call return at once. The events removed must name the same object and
// methods as those added in FormCreate.
void TMessagesToolForm::FormDestroy(TObject*) {
  if (!FListening) return;
  FListening = false;
  GetErrorManager()->RemoveListener(TNotifyEvent(this, &TMessagesToolForm::MessagesChanged));
  if (TUIConfigManager* Manager = GetUIConfigManager())
    Manager->RemoveListener(TNotifyEvent(this, &TMessagesToolForm::Rebuild));
}

// Also the listener for configuration changes. More than one row brings the window up; a lone
// status row does not.
void TMessagesToolForm::Rebuild(TObject*) {
  ++FRebuildCount;
  const TConfigManager* Config = GetConfigManager();
  const bool Positions = Config != nullptr && Config->GetGeneral()->RunTimeMessagePosition;
  FRows = MessagesToolRows(*GetErrorManager(), Positions);
  ApplyRows();
  // The list's selection and the shown window follow the rows. Shown
  // without activation: the messages of a save or a compile come while the
  // user types in an editor or a document window, which keeps the keys.
  if (FRows.Rows.size() > 1 && FConstructed) GetConfig()->ShowInactive();
}

// Makes the list match FRows: existing items are overwritten, missing ones added and surplus ones
// deleted.
void TMessagesToolForm::ApplyRows() {
  if (List == nullptr) return;
  TListItems& Items = List->GetItems();
  Items.BeginUpdate();
  try {
    const int32_t Count = static_cast<int32_t>(FRows.Rows.size());
    // Items are reused: a rebuild of 10,000 rows makes no new items.
    for (int32_t Row = 0; Row < Count; ++Row) {
      const TMessagesToolRow& Source = FRows.Rows[static_cast<size_t>(Row)];
      TListItem* Item = Row < Items.GetCount() ? Items.GetItem(Row) : Items.Add();
      Item->SetCaption(Source.Caption);
      Item->SetStateIndex(Source.StateIndex);
      Item->SetImageIndex(Source.ImageIndex);
      // The item's data is the message index itself, not a pointer; TraceItemClick casts it back.
      Item->SetData(reinterpret_cast<void*>(static_cast<intptr_t>(Source.MessageIndex)));
    }
    // From the end backwards, so a deletion does not move the items still to be deleted.
    for (int32_t Row = Items.GetCount() - 1; Row >= Count; --Row) Items.Delete(Row);
    if (Count > 1) {
      TListItem* Selected = Items.GetItem(FRows.ErrorRow >= 0 ? FRows.ErrorRow : 0);
      List->SetSelected(Selected);
      Selected->MakeVisible(false);
    }
    FitListColumn(List);
  } catch (...) {
    Items.EndUpdate();
    throw;
  }
  Items.EndUpdate();
  const bool HasMessages = FRows.MessageCount > 0;
  if (ClearButton != nullptr) ClearButton->SetEnabled(HasMessages);
  if (ClearItem != nullptr) ClearItem->SetEnabled(HasMessages);
  if (CopyItem != nullptr) CopyItem->SetEnabled(HasMessages);
  UpdateButtons();
}

// State indices below miSucceeded mark the rows with a message to go to.
void TMessagesToolForm::UpdateButtons() {
  const TListItem* Selected = List != nullptr ? List->GetSelected() : nullptr;
  const bool OnMessage = Selected != nullptr && Selected->GetStateIndex() < miSucceeded;
  if (TraceButton != nullptr) TraceButton->SetEnabled(OnMessage);
  if (HelpButton != nullptr) HelpButton->SetEnabled(OnMessage);
  if (TraceItem != nullptr) TraceItem->SetEnabled(OnMessage);
  if (HelpItem != nullptr) HelpItem->SetEnabled(OnMessage);
}

// May be called on any thread. The direct path rebuilds at once and may then hide the window; the
// posted path rebuilds without hiding.
void TMessagesToolForm::MessagesChanged(TObject*) {
  if (std::this_thread::get_id() != MessagesToolMainThread) {
    // Controls belong to the main thread: the timer rebuilds there.
    PostControlMessage(this, WM_MESSAGESCHANGED, 0, 0);
    return;
  }
  Rebuild();
  const TUIConfigManager* Manager = GetUIConfigManager();
  const bool Hide = Manager != nullptr && Manager->GetGeneralConfig()->HideMsgUponSuccess;
  if (FRows.ProblemCount == 0 && Hide && !FClearing) GetConfig()->Hide();
}

void TMessagesToolForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_MESSAGESCHANGED) {
    // Notices that arrive while the timer is running share one rebuild.
    if (Timer != nullptr) Timer->SetEnabled(true);
    return;
  }
  TToolForm::WndProc(Message);
}

void TMessagesToolForm::TimerTimer(TObject*) {
  // Off before the rebuild, so that a notice arriving later can start it again.
  Timer->SetEnabled(false);
  Rebuild();
}

void TMessagesToolForm::ListChange(TObject*, TListItem*, TItemChange Change) {
  if (Change == ctState) UpdateButtons();
}

void TMessagesToolForm::TraceItemClick(TObject*) {
  const TListItem* Selected = List->GetSelected();
  if (Selected == nullptr || Selected->GetStateIndex() >= miSucceeded) return;
  std::string FileName;
  TSourcePosition Position;
  // The manager's lock is left before the editor opens.
  if (!MessageTraceTarget(*GetErrorManager(), static_cast<int32_t>(reinterpret_cast<intptr_t>(Selected->GetData())),
                          FileName, Position))
    return;
  // A message without a file has no source to open, so its help page is shown instead.
  if (FileName.empty()) {
    HelpItemClick(nullptr);
    return;
  }
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (!Library.OpenEditWindow) return;
  // A file that is gone raises here; the application's alert shows it and
  // the list stays as it is.
  TCustomForm* Editor = Library.OpenEditWindow(FileName);
  // The editor gets the zero-based position, without the one added for the captions.
  if (Editor != nullptr && Library.GoToPosition)
    Library.GoToPosition(Editor, PackEditorPosition(Position.Line, Position.Column));
}

void TMessagesToolForm::HelpItemClick(TObject*) {
  const TListItem* Selected = List->GetSelected();
  if (Selected == nullptr) return;
  // Goes by the item's position, which equals the row in FRows, and not by the item's data.
  const std::string Page = MessageHelpPage(*GetErrorManager(), FRows, Selected->GetIndex());
  if (!Page.empty()) GetHelpViewer()->ShowTopic(Page);
}

void TMessagesToolForm::CopyItemClick(TObject*) {
  const std::string Text = RunTimeMessagesText(*GetErrorManager());
  if (TClipboardManager* Clipboard = GetClipboardManager()) Clipboard->CopyText(Text, cfText);
}

void TMessagesToolForm::ClearItemClick(TObject*) {
  // The notice that clearing raises must not hide the window.
  FClearing = true;
  try {
    GetErrorManager()->ClearRunTimeMessages();
  } catch (...) {
    // Reset on failure as well, or later successful compiles would no longer hide the window.
    FClearing = false;
    throw;
  }
  FClearing = false;
}
