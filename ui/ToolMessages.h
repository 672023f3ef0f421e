#pragma once
// The "Messages" tool window (module ToolMessages): the compile warnings,
// compile errors and run-time messages that the error manager holds for its
// current source, with a status row that says whether compiling succeeded.
// From a message the user goes to its place in the formula editor, opens
// its help page, copies the run-time messages or clears them.
//
// The rows, the help page of a row, the place a row traces to and the copied
// text are functions of the error manager (each reads it under its lock),
// so tests reach them without a display; the window applies them to its
// list. The error manager notifies on the thread that changed it: the
// window touches its controls on the main thread only and defers a
// notice of another thread through a posted message and its timer.

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/CompErrors.h"
#include "controls/AdvTools.h"
#include "platform/vcl/ComCtrls.h"

class TAdvImageList;
class TAdvListView;
class TAdvPanel;
class TAdvSpeedButton;
class TListItem;
class TMenuItem;
class TPopupMenu;
class TTimer;

enum TMessagesToolFormStatus : uint8_t { msNothing, msSuccess, msError };

// At most this many messages are listed (the status row comes on top).
constexpr int32_t MessagesToolMaxMessages = 10000;

// The state images of the rows (the list's state image list, in this order).
enum : int32_t {
  miError = 0,       // compile error, or run-time message with a run-time error code
  miWarning = 1,     // compile warning
  miOutput = 2,      // run-time message without code (a formula's print)
  miSucceeded = 3,   // "Successfully compiled %s." or "No messages."
  miFailed = 4,      // "Unable to compile %s."
};

struct TMessagesToolRow {
  std::string Caption;
  int32_t StateIndex = miSucceeded;
  // The small image: only "No messages." has one.
  int32_t ImageIndex = -1;
  // The message's index in the error manager (the row's data); 0 for the
  // status row and "No messages.", whose state image keeps them from being
  // traced.
  int32_t MessageIndex = 0;
};

// What a rebuild shows and remembers.
struct TMessagesToolRows {
  std::vector<TMessagesToolRow> Rows;
  TMessagesToolFormStatus Status = msNothing;
  // The status row, -1 when there is none (no source).
  int32_t StatusRow = -1;
  // The last error's row, -1 when there was no error.
  int32_t ErrorRow = -1;
  // Warnings, errors and run-time errors (messages with a code).
  int32_t ProblemCount = 0;
  // The messages listed (at most MessagesToolMaxMessages).
  int32_t MessageCount = 0;
};

// The rows of a rebuild: the first MessagesToolMaxMessages messages of the
// manager, the status row (with a source) before the first run-time message
// or last. RunTimeMessagePosition: run-time messages with a file name show
// it with their position.
TMessagesToolRows MessagesToolRows(TErrorManager& Errors, bool RunTimeMessagePosition);
// The single row of a window whose manager has no source.
TMessagesToolRows NoMessagesRows();

// The help page of row Row ("Html/writing/reference/warnings/%s.html" or
// ".../errors/%s.html", the code's enumeration name without its prefix);
// empty for the status row, "No messages.", a run-time message without
// code and a row whose message is gone. The message index is the row's
// position, one less after the status row.
std::string MessageHelpPage(TErrorManager& Errors, const TMessagesToolRows& Rows, int32_t Row);

// The place a row traces to: the file name and position of message
// MessageIndex (the row's data). False for an index out of range.
bool MessageTraceTarget(TErrorManager& Errors, int32_t MessageIndex, std::string& FileName,
                        TSourcePosition& Position);

// The texts of all run-time messages, each followed by CR LF.
std::string RunTimeMessagesText(TErrorManager& Errors);

// The enumeration names of the codes (as the help pages are named, with
// their prefix); empty outside the enumerations.
std::string CompileWarningName(TCompileWarning Code);
std::string CompileErrorName(TCompileError Code);
std::string RunTimeErrorName(TRunTimeError Code);

// --- the window ------------------------------------------------------------------

class TMessagesToolForm : public TToolForm {
public:
  TMessagesToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TMessagesToolForm() override;

  // The inherited construction, then the first rows: "No messages." without
  // a source, else a rebuild.
  void Construct() override;

  // Refills the list from the error manager.
  void Rebuild(TObject* Sender = nullptr);
  // Trace and Help follow a selected message row (state image below 3).
  void UpdateButtons();
  // The error manager's notice, on whatever thread changed the messages.
  void MessagesChanged(TObject* Sender);

  TMessagesToolFormStatus GetStatus() const { return FRows.Status; }
  int32_t GetProblemCount() const { return FRows.ProblemCount; }
  int32_t GetStatusRow() const { return FRows.StatusRow; }
  // How many rebuilds ran (each notice of the main thread, each tick).
  int32_t GetRebuildCount() const { return FRebuildCount; }

  // The published components, in the form definition's order.
  TAdvPanel* Panel = nullptr;
  TAdvSpeedButton* TraceButton = nullptr;
  TAdvSpeedButton* HelpButton = nullptr;
  TAdvSpeedButton* ClearButton = nullptr;
  TAdvListView* List = nullptr;
  TAdvImageList* Images = nullptr;
  TTimer* Timer = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* TraceItem = nullptr;
  TMenuItem* HelpItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* CopyItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* ClearItem = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void TimerTimer(TObject* Sender);
  void ListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void TraceItemClick(TObject* Sender);
  void HelpItemClick(TObject* Sender);
  void CopyItemClick(TObject* Sender);
  void ClearItemClick(TObject* Sender);

  void WndProc(TMessage& Message) override;

private:
  // Without a form definition (no display): the list, the buttons, the
  // menu items and the timer, made in code.
  void BuildWithoutDefinition();
  void ApplyRows();
  TMessagesToolRows FRows;
  bool FClearing = false;
  bool FListening = false;
  // Set once construction is over: the rows of the construction do not
  // show the window that the config is still making.
  bool FConstructed = false;
  int32_t FRebuildCount = 0;
};

// The message the window posts itself when another thread changed the
// messages: its handler starts the timer.
constexpr uint32_t WM_MESSAGESCHANGED = WM_APP + 0;
