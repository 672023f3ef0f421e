#pragma once
// The base of the document windows (module FormDocument): the fractal
// window, the formula editor and the browser. It gives each of them a
// cascaded first position, the main window's menus merged into its own menu
// bar, a shared File menu built in code, a status bar that belongs to the
// document, to the application's hint or to a running progress report, a
// tool bar whose visibility and customisation the windows share, and the
// save commands routed to SaveDocument.
//
// A window counts as a document window only with the minimize box among its
// border icons; without it (embedded, or as a dialog) it gets only the
// placement and the clipboard refresh on activation.
//
// The pieces that need no window (placement, menu merge, the File menu, the
// status bar's owners) are plain functions and a small class, so that tests
// reach them without a display.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/FracProgress.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

class TAdvStatusBar;
class TAdvToolBar;
class TCustomToolDockBar;
class TControl;
class TStatusBar;
class TStatusPanel;
class TToolManager;

enum TStatusBarOwner : uint8_t { sboDocument, sboApplicationHint, sboProgress };
enum TSaveToFileOption : uint8_t { sfPromptForName, sfSaveAsCopy };
using TSaveToFileOptions = TSet<TSaveToFileOption, sfSaveAsCopy + 1>;

// What the document windows need of the main window, reached through the
// application's main form (which implements it).
class IMainWindow {
public:
  virtual ~IMainWindow() = default;
  virtual TMainMenu* GetMainWindowMenu() = 0;
  virtual TToolManager* GetMainToolManager() = 0;
  // A document window has closed (closed for good or hidden) at the user's
  // request; it may still wait for its release.
  virtual void DocumentWindowClosed() {}
};
// The application's main form as IMainWindow; nullptr when there is none.
IMainWindow* GetMainWindow();

// --- the end of the program with its last window -------------------------------------
// No program of the desktop lives on without a window to work in: once the
// user has closed the last document window (fractal, editor, browser) the
// program ends as Quit ends it. Tool windows, the Messages window among
// them, the main window's menu-bar strip and other windows do not keep it
// running.

enum TWindowKind : uint8_t { wkDocument, wkTool, wkMain, wkOther };

// One window of the screen as the decision sees it. Shown: visible and not
// closed for good (a closed window waits for its release a while).
struct TOpenWindow {
  TWindowKind Kind;
  bool Shown;
  bool Modal;
};

// Whether the program ends after a document window closed: never while it
// is ending already or a modal window runs (its answer is still awaited);
// otherwise when no shown document window is left.
bool DocumentClosedEndsProgram(const std::vector<TOpenWindow>& Windows, bool Ending);
// Form as the decision sees it: a document window only with its minimize
// box (see above), the application's main form as wkMain.
TOpenWindow OpenWindowOf(TCustomForm* Form);
// Every form of the screen, in the screen's order.
std::vector<TOpenWindow> ScreenOpenWindows();

// --- placement -------------------------------------------------------------------

// The first rectangle of a document window on a monitor (Bounds) with its
// work area: the work area's top moved down by a 24th of the monitor's
// height and its bottom up by a 12th, 4/3 as wide as high, centred on the
// monitor's width. While Occupied(left, top) and the rectangle 32 pixels
// further right and down stays on the monitor, it moves there.
TRect CascadeDocumentRect(const TRect& MonitorBounds, const TRect& WorkArea,
                          const std::function<bool(int32_t Left, int32_t Top)>& Occupied);

// --- menus -------------------------------------------------------------------------

// Merges the main menu's items (Source) into a window's items (Target), both
// ordered by group index (see FormDocument.cpp). TopLevel: Target is the
// window's menu bar, whose first item (its File menu) takes no main items.
void MergeDocumentMenu(const TMenuItem* Source, TMenuItem* Target, TComponent* Owner, bool TopLevel);

// The shared File menu's items that the window keeps.
struct TDocumentFileItems {
  TMenuItem* Duplicate = nullptr;
  TMenuItem* Save = nullptr;
  TMenuItem* OpenRecent = nullptr;
};
// The handlers of the shared File menu.
struct TDocumentFileHandlers {
  TNotifyEvent NewFractal, Open, Browse, Duplicate, Close, Save, SaveAs, SaveCopy, SaveAll, UpdateFormulas;
  // The items that create formula files (TFileTypeId in the item's Tag).
  TNotifyEvent NewFormulaFile;
};
// Builds the shared File menu into FileMenu (see the table in
// FormDocument.cpp); answers the items the window keeps.
TDocumentFileItems BuildDocumentFileMenu(TMenuItem* FileMenu, const TDocumentFileHandlers& Handlers,
                                         bool HasSaveCommands);
// Enables Duplicate and the three items from Save on (Save, Save As, Save a
// Copy); not Save All. Items not built are left alone.
void EnableDocumentSaveItems(const TDocumentFileItems& Items, bool Enabled);

// --- status bar ---------------------------------------------------------------------

// Who owns a status bar and the panels for each owner. Bar may have no
// window; SetupDocument adds the document's own panels.
class TDocumentStatus {
public:
  TDocumentStatus(TAdvStatusBar* Bar, const std::function<void()>& SetupDocument);

  TStatusBarOwner GetOwner() const { return FOwner; }
  // The panels for the current owner, in one update of the collection.
  void Update();
  // The application's hint changed: ignored during a progress report.
  void HintChanged(const std::string& Hint);
  // A progress report (kind, position, text), then a repaint.
  void Progress(TProgressState State, int32_t Percent, const std::string& Text);
  // The window lost activation: the document takes its bar back.
  void Deactivated();

private:
  void SetOwner(TStatusBarOwner Value);
  TAdvStatusBar* FBar;
  std::function<void()> FSetupDocument;
  TStatusBarOwner FOwner = sboDocument;
  std::string FHint;
};

// Shows or hides Bar on Form: nothing when it is already so; otherwise,
// with the alignment of the bar's parent suspended, the bar's visibility
// and, unless Form is maximized or KeepHeight, Form's height grows or
// shrinks by the bar's height.
void SetFormBarVisible(TCustomForm* Form, TControl* Bar, bool Visible, bool KeepHeight);

// --- the window ----------------------------------------------------------------------

class TDocumentForm : public TForm {
public:
  explicit TDocumentForm(TComponent* Owner);
  ~TDocumentForm() override;

  void Construct() override;
  void AfterConstruction() override;

  bool IsDocumentWindow() const { return GetBorderIcons().Contains(biMinimize); }
  // Closed with its release to come: no longer one of the user's windows.
  bool GetClosedForGood() const { return FClosedForGood; }

  // The virtual operations, in this order.
  virtual void Duplicate() = 0;
  virtual TCustomToolDockBar* GetDockBar() { return nullptr; }
  virtual TAdvToolBar* GetToolBar() = 0;
  virtual void SetupStatusPanels() {}
  virtual void DrawStatusPanel(TStatusPanel* /*Panel*/, const TRect& /*Rect*/) {}
  virtual bool SaveDocument(TSaveToFileOptions /*Options*/) { return true; }
  virtual void ShowHelp() {}

  TAdvStatusBar* GetStatusBar() const { return StatusBar; }
  bool GetHasSaveCommands() const { return FHasSaveCommands; }
  void SetHasSaveCommands(bool Value) { FHasSaveCommands = Value; }
  bool GetCanSave() const { return FCanSave; }
  void SetCanSave(bool Value);
  TMenuItem* GetFileMenu() const { return FFileMenu; }
  const TDocumentFileItems& GetFileItems() const { return FFileItems; }
  TStatusBarOwner GetStatusBarOwner() const { return FStatus.GetOwner(); }
  const std::string& GetToolBarKey() const { return FToolBarKey; }
  void SetToolBarKey(const std::string& Value) { FToolBarKey = Value; }

  void SetBarVisible(TControl* Bar, bool Visible);
  void UpdateStatusPanels() { FStatus.Update(); }
  virtual void LayoutStatusBar() {}
  // Reads the tool bar's customisation from the settings under ToolBarKey.
  void LoadToolBar();

  // The File menu's handlers.
  void FileNewFractalClick(TObject* Sender);
  void FileOpenClick(TObject* Sender);
  void FileBrowseClick(TObject* Sender);
  void FileDuplicateClick(TObject* Sender);
  void FileCloseClick(TObject* Sender);
  void FileSaveClick(TObject* Sender);
  // The status bar's owner-draw event and the tool bar's change event.
  void StatusBarDrawPanel(TStatusBar* Bar, TStatusPanel* Panel, const TRect& Rect);
  void ToolBarChange(TObject* Sender);

  void WndProc(TMessage& Message) override;

  // The base's one component: every document window's form definition
  // makes and binds it first (a window made without its definition makes
  // it with MakeStatusBar).
  TAdvStatusBar* StatusBar = nullptr;

protected:
  // A window made without its form definition: the status bar "StatusBar"
  // at the bottom.
  TAdvStatusBar* MakeStatusBar();
  void Activate() override;
  void Deactivate() override;
  // A document window closed by the user tells the main window.
  void DoClose(TCloseAction& Action) override;
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  void PlaceWindow();
  void BuildFileMenu();
  void FileSaveAsClick(TObject* Sender);
  void FileSaveCopyClick(TObject* Sender);
  void FileSaveAllClick(TObject* Sender);
  void FileNewFormulaClick(TObject* Sender);
  void FileUpdateFormulasClick(TObject* Sender);
  void ApplicationHint(TObject* Sender);
  void ProgressEvent(TObject* Sender, TProgressState State, int32_t Percent, const std::string& Text);
  void RemoveRoutes();
  // The tool bar as GetToolBar gave it at construction: the destructor
  // stores its visibility, when GetToolBar can no longer be asked.
  TAdvToolBar* FToolBar = nullptr;
  bool FHasSaveCommands = true;
  bool FCanSave = true;
  TMenuItem* FFileMenu = nullptr;
  TDocumentFileItems FFileItems;
  TDocumentStatus FStatus;
  std::string FToolBarKey;
  bool FHistoryListener = false;
  bool FClosedForGood = false;
  std::unique_ptr<TApplicationEvents> FHintEvents;
};

// The first document window of the screen's forms, front to back; nullptr
// when there is none.
TDocumentForm* GetActiveDocumentForm();
// The document window activated last and not deactivated since.
TDocumentForm* GetCurrentDocumentForm();
