#pragma once
// Forms and frames of the class library (built from interface files,
// platform/vcl/OrvaneLoader.h), the screen and the application object.
//
// Construction: a form or frame is made through CreateForm<T>(Owner), which
// constructs T and then builds it (C++ does not dispatch to T's class from
// a base constructor, and the loader is found by the exact class). A
// failure frees the half-built window and propagates. The owner frees the
// window; without owner the caller does.

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/vcl/OrvaneLoader.h"

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
constexpr int32_t BorderIconCount = biHelp + 1;
using TBorderIcons = TSet<TBorderIcon, BorderIconCount>;
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TFormStateItem : uint8_t { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
constexpr int32_t FormStateItemCount = fsActivated + 1;
using TFormState = TSet<TFormStateItem, FormStateItemCount>;

class TMainMenu;
class TMonitor;
class TCustomForm;

// ModalResult values (0: the modal run goes on).
using TModalResult = int32_t;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

enum TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
// The monitor a form first shows on: stored only (the window manager
// places windows on this platform).
enum TDefaultMonitor : uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = TMethod<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TMethod<void(TObject* Sender, bool& CanClose)>;
// Key: the virtual key with the shift bits 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt (a menu shortcut word); Handled ends the search.
using TShortCutEvent = TMethod<void(uint16_t ShortCut, bool& Handled)>;

class TCustomForm : public TLoadableWinControl {
public:
  explicit TCustomForm(TComponent* Owner);
  // OnDestroy (unless BeforeDestruction ran it), then child views first,
  // then the form's view, then its window. The form leaves the screen's
  // list.
  ~TCustomForm() override;
  // OnDestroy, once, while the whole form still exists. Release runs it
  // before freeing; a subclass whose OnDestroy handler uses its own members
  // calls it first thing in its destructor (the base destructor runs after
  // the subclass's members are gone).
  void BeforeDestruction();

  TFormState GetFormState() const { return FFormState; }
  // Visible as a form definition sets it: while the form is being created
  // (fsCreating) the value takes the place of the interface file window's
  // visibility, which the form takes when its construction ends (so a
  // visible form shows once it is made); otherwise SetVisible.
  void SetCreatedVisible(bool Value);
  bool GetOldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }
  // Border style and icons make the style word of a window the form makes
  // itself; they apply when the window is made.
  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
  TBorderIcons GetBorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value) { FBorderIcons = Value; }
  const std::string& GetCaption() const { return FCaption; }
  // Written to the window when the form has one; the caption listeners
  // hear every change.
  void SetCaption(const std::string& Value);
  // Listeners of caption changes (a tool panel's caption strip); removing
  // one that is not listed does nothing.
  void AddCaptionListener(const TNotifyEvent& Listener);
  void RemoveCaptionListener(const TNotifyEvent& Listener);
  TWindowState GetWindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);
  TFormStyle GetFormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TPosition GetPosition() const { return FPosition; }
  void SetPosition(TPosition Value);
  bool GetAlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool Value);
  uint8_t GetAlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(uint8_t Value);
  // The represented file name of the window.
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  void SetClientWidth(int32_t Value);
  void SetClientHeight(int32_t Value);
  bool GetKeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  // The margin (pixels, at least 0) kept free inside the client area's
  // edges when the form aligns its controls.
  int32_t GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int32_t Value);
  // Aligns within the client area less BorderWidth on every side.
  void AlignControls(TControl* Control, TRect& Rect) override;
  // Stored only: the framework scales nothing by them.
  TDefaultMonitor GetDefaultMonitor() const { return FDefaultMonitor; }
  void SetDefaultMonitor(TDefaultMonitor Value) { FDefaultMonitor = Value; }
  int32_t GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int32_t Value) { FPixelsPerInch = Value; }
  // The control that has (or gets, once the form is active) the focus.
  TWinControl* GetActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value);
  TModalResult GetModalResult() const { return FModalResult; }
  // Ignored while the form is not modal.
  void SetModalResult(TModalResult Value);
  // The form's main menu (the fifth part of the class library: the bar
  // shows the menu of the active form).
  TMainMenu* GetMenu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  // A form whose window is a tool window (style bit 0x20): it becomes the
  // screen's active form without deactivating the one active before.
  bool IsToolWindow() const;
  bool GetActive() const { return FActive; }
  // The monitor of the form's window (Screen's MonitorFromWindow; the
  // primary monitor for a form without a window of its own).
  TMonitor* GetMonitor() const;
  // The form has a window of its own (from its interface file or made by
  // itself) and is not embedded: window-level settings go to it.
  bool HasFormWindow() const { return GetParent() == nullptr && GetWindowHandle() != nullptr; }
  // Embedding: with a parent the form's view leaves its window and becomes
  // a view of the parent; the window stays hidden.
  void SetParent(TWinControl* Value) override;
  // CM_RELEASE frees the form (after the event that asked for it);
  // CM_DIALOGKEY that nobody took is offered to every control of the form.
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TShortCutEvent OnShortCut;

  // The form's construction after the C++ constructors: fsCreating,
  // LoadFromNib, fsCreating cleared (also on failure), then OnCreate at
  // once when OldCreateOrder is set. Runs once.
  virtual void Construct();
  // OnCreate after construction, unless OldCreateOrder ran it already;
  // then the minimum width that shows every tab (FitMinWidthToTabs).
  virtual void AfterConstruction();

  // Visible, in front and active. With the window's property 1016 false
  // it shows without activation (the active form stays so) and an
  // exception of OnShow goes to the exception display; with activation it
  // propagates and the form stays hidden.
  void Show();
  void Hide();
  // The close query, then OnClose's action (caHide by default; a form
  // that is not the main form). The main form's close terminates the
  // application.
  void Close();
  // Frees the form once the current event has been handled (a posted
  // message); a second call before that does nothing more. A form without
  // a view (no window server) is left to its owner.
  virtual void Release();
  // Runs the form modally (the framework's modal run) until ModalResult is
  // not 0, then the close query and OnClose: a refusal or caNone goes on
  // running; caFree releases the form after the run. Closing or hiding the
  // window ends it as mrCancel. Answers the result. EInvalidOperation for a
  // visible or disabled form, one already modal, or one without a window.
  virtual TModalResult ShowModal();
  // OnCloseQuery's answer (true without a handler).
  virtual bool CloseQuery();
  // A shortcut OnShortCut or the form's menu takes. A key down in the
  // form's window goes here first, then (KeyPreview) to the form's
  // OnKeyDown, which may clear it, then to the focused control; Return and
  // Escape that nobody took are offered as CM_DIALOGKEY.
  virtual bool IsShortCut(uint16_t ShortCut);
  void SetFocus() override;
  void BringToFront();

protected:
  // Raises the minimum width (a window size) to the window's frame plus
  // the client width at which every tab of its page controls that widen
  // with it shows, in the theme's sizes: no tab hides behind its strip's
  // scroll arrows.
  virtual void FitMinWidthToTabs();
  // Embedded: the loadable view. Top level: the window of the interface
  // file (whose style, title, visibility, state and size limits the form
  // takes) or a window of its own, bound to the form's window events, with
  // the form's stay-on-top, colour, file name and opacity; the view is the
  // window's content view.
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void DoCreate();
  void ColorChanged() override;
  // A form inside another control (a docked tool window) has no window
  // whose colour shows behind its controls: it fills its client area with
  // its colour before its graphic controls paint.
  void PaintHandler(_cairo* Context) override;
  // A press in the inactive window (event 1005 of the form's root view):
  // WM_CHILDACTIVATE, whose handler may answer 0 to refuse, then
  // WM_WINDOWPOSCHANGING with a position record, whose handler may add
  // SWP_NOACTIVATE to refuse. A refusal answers 3: the window stays
  // inactive and the press goes nowhere. On this platform only a window's
  // root view can refuse, so only the form asks.
  int32_t MouseActivate() override;
  void UpdateView() override;
  void Notification(TComponent* Component, TOperation Operation) override;
  virtual void Activate();
  virtual void Deactivate();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  void VisibleChanged() override;

private:
  void TakeNibWindowSettings(OVHandle Window);
  // FWindowState from the state of Window (the form's or its nib's).
  void ReadWindowState(OVHandle Window);
  int64_t StyleWord() const;
  // The framework's window events: close query and close, key state,
  // resizing, window state and keys; the rest goes to HandleWindowEvent.
  // A live resize's start and end, a full-screen transition and a changed
  // backing scale factor become the form's messages WM_ENTERSIZEMOVE,
  // WM_EXITSIZEMOVE, CM_FULLSCREENTRANSITION and WM_DPICHANGED.
  void FormWindowEvent(TEventData& Event);
  void FormKeyDown(TEventData& Event);
  void FormResizing(double* Proposal);
  // The window's focused view changed (event 1004): the form records the
  // control that holds the focus now as its focused and active control and
  // sends CM_EXIT to the former one, then CM_ENTER to the new one.
  void FocusMoved();
  // The window took or lost the key state.
  void KeyGained();
  void KeyLost();
  void LoseActivation();
  void ShowFormWindow();
  void HideFormWindow();
  // Visible without touching the window (construction, the end of a modal
  // run, a close by the framework).
  void SetVisibleQuietly(bool Value);
  void ApplyPosition();
  // Frees the form once it is no longer needed by a modal run.
  void ReleaseNow();
  TFormState FFormState;
  bool FQuietVisible = false;
  bool FClosing = false;
  bool FReleasePosted = false;
  bool FReleaseAfterModal = false;
  bool FPositioned = false;
  bool FDestroying = false;
  bool FDestroyRan = false;
  bool FNibVisible = false;
  bool FOldCreateOrder = false;
  bool FConstructed = false;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  std::string FCaption;
  std::vector<TNotifyEvent> FCaptionListeners;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  bool FAlphaBlend = false;
  uint8_t FAlphaBlendValue = 255;
  std::string FFileName;
  bool FKeyPreview = false;
  TDefaultMonitor FDefaultMonitor = dmActiveForm;
  int32_t FBorderWidth = 0;
  int32_t FPixelsPerInch = 96;
  TWinControl* FActiveControl = nullptr;
  // The control that last received CM_ENTER (nullptr after its CM_EXIT).
  TWinControl* FFocusedControl = nullptr;
  TModalResult FModalResult = mrNone;
  TMainMenu* FMenu = nullptr;
  bool FActive = false;
  // A window the form made itself (no interface file).
  OVHandle FOwnWindow = nullptr;
};

// The form that holds Control (the nearest form among its parents, Control
// itself when it is one); nullptr when none does.
TCustomForm* GetParentForm(TControl* Control);
// The form whose close query runs now (the owner of a message box asked
// from OnCloseQuery); nullptr when none does.
TCustomForm* GetCloseQueryForm();

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* Owner) : TCustomForm(Owner) {}
};

class TCustomFrame : public TLoadableWinControl {
public:
  explicit TCustomFrame(TComponent* Owner);
  // The plain TFrame and design instances: 320 x 240, no interface file.
  // Otherwise LoadFromNib, then the frame lets go of the file's window: its
  // view is placed only where its parent puts it. Runs once.
  virtual void Construct();
  virtual void AfterConstruction() {}

private:
  bool FConstructed = false;
};

class TFrame : public TCustomFrame {
public:
  explicit TFrame(TComponent* Owner) : TCustomFrame(Owner) {}
};

// Constructs a T (a form or frame class) and builds it; frees it again
// when building fails. Arguments after the owner go to T's constructor (a
// dialog made for the object it edits).
template <class T, class... TArgs>
T* CreateForm(TComponent* Owner, TArgs&&... Args) {
  T* Window = new T(Owner, std::forward<TArgs>(Args)...);
  try {
    Window->Construct();
    Window->AfterConstruction();
  } catch (...) {
    delete Window;
    throw;
  }
  return Window;
}

// --- Screen --------------------------------------------------------------

// A monitor of the screen, in screen coordinates (top left of the first
// monitor, y down).
class TMonitor : public TObject {
public:
  int32_t GetMonitorNum() const { return FMonitorNum; }
  bool GetPrimary() const { return FMonitorNum == 0; }
  TRect GetBoundsRect() const { return FBounds; }
  TRect GetWorkareaRect() const { return FWorkArea; }
  // Device pixels per point.
  double GetScaleFactor() const { return FScale; }

private:
  friend class TScreen;
  int32_t FMonitorNum = 0;
  TRect FBounds;
  TRect FWorkArea;
  double FScale = 1;
};

class TScreen : public TComponent {
public:
  explicit TScreen(TComponent* Owner = nullptr);
  ~TScreen() override;

  // The forms front to back in the class library's activation order, the
  // stay-on-top forms first (never the window manager's stacking).
  int32_t GetFormCount() const;
  TCustomForm* GetForm(int32_t Index) const;
  TCustomForm* GetActiveForm() const;
  TWinControl* GetActiveControl() const;
  // 0 the arrow; a number the framework has no cursor for shows the arrow.
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  // The custom cursor table: a framework cursor handle for a cursor number
  // (the screen owns it; a new one disposes of the one it replaces).
  OVHandle GetCursors(TCursor Index);
  void SetCursors(TCursor Index, OVHandle Cursor);
  // Read anew on every call.
  int32_t GetMonitorCount() const;
  TMonitor* GetMonitor(int32_t Index) const;
  std::vector<TRect> GetWorkAreas() const;
  // The monitor that holds the largest part of Window's frame (a window
  // handle); the primary monitor for nullptr or a window on none. nullptr
  // without monitors.
  TMonitor* MonitorFromWindow(OVHandle Window) const;
  // The platform's small system font.
  TFont& GetSmallFont() { return FSmallFont; }
  // Pixels the pointer moves before a press becomes a drag.
  int32_t GetDragThreshold() const { return 5; }

  // Called by the forms.
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  // Form becomes the active one (front of its band of the list).
  void FormActivated(TCustomForm* Form);
  void FormDeactivated(TCustomForm* Form);

private:
  void RefreshMonitors() const;
  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveForm = nullptr;
  TCursor FCursor = crDefault;
  std::vector<std::pair<TCursor, OVHandle>> FCursors;
  // The framework cursor of the standard number shown now (owned).
  OVHandle FStandardCursor = nullptr;
  mutable std::vector<TMonitor*> FMonitors;
  mutable int32_t FMonitorCount = 0;
  TFont FSmallFont;
};

// The screen, made by the class library's start and freed by its end.
extern TScreen* Screen;

// The backing scale factor of Control: its form's window's (prWindowScale),
// else the first monitor's; 1 without either.
double GetControlBackingScale(TControl* Control);

// --- Application ---------------------------------------------------------

// One item of the application menu (About, Preferences): what the program
// handed over (the fifth part of the class library fills it with a menu
// item).
class IApplicationMenuSlot {
public:
  virtual ~IApplicationMenuSlot() = default;
  virtual void Click() = 0;
  virtual bool Enabled() = 0;
  virtual bool Visible() = 0;
};

using TMessageEvent = TMethod<void(TMessage& Msg, bool& Handled)>;
using TExceptionEvent = TMethod<void(TObject* Sender, const Exception& E)>;
using TIdleEvent = TMethod<void(TObject* Sender, bool& Done)>;
// FileName opened: true.
using TOpenFileEvent = TMethod<void(TObject* Sender, const std::string& FileName, bool& Opened)>;
// A help request (command and its data); the answer says whether it was
// handled. CallHelp false keeps it from the help system.
using THelpEvent = TMethod<bool(uint16_t Command, intptr_t Data, bool& CallHelp)>;

class TApplication : public TComponent {
public:
  explicit TApplication(TComponent* Owner = nullptr);
  ~TApplication() override;

  // The framework's application (OVApplicationCreate).
  OVHandle GetHandle() const { return FHandle; }
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  TCustomForm* GetMainForm() const { return FMainForm; }
  bool GetShowMainForm() const { return FShowMainForm; }
  void SetShowMainForm(bool Value) { FShowMainForm = Value; }
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value);
  bool GetTerminated() const { return FTerminated; }

  // Makes a T (CreateForm<T>) owned by the application; the first form
  // made so becomes the main form.
  template <class T>
  T* CreateForm() {
    T* Form = ::CreateForm<T>(this);
    FormCreated(Form, typeid(T));
    return Form;
  }
  // Shows the main form (when ShowMainForm) and runs the main loop until
  // Terminate.
  void Run();
  void Terminate();
  void ProcessMessages();
  // EAbort shows nothing; else OnException when set, else an error alert.
  void HandleException(TObject* Sender, const Exception& E);
  // OnHelp, then the OnHelp of each TApplicationEvents in order of
  // creation, every one asked; true when one of them handled the request.
  // There is no help system behind them: unhandled, the answer is false.
  bool HelpCommand(int32_t Command, intptr_t Data);

  // The application menu's About (0) and Preferences (1) items; nullptr
  // clears. The application owns the slot.
  void SetMenuSlot(int32_t Index, std::unique_ptr<IApplicationMenuSlot> Slot);
  IApplicationMenuSlot* GetMenuSlot(int32_t Index) const;
  // What idle time does besides OnIdle (the action updates, added by the
  // menus and actions): the hooks run in the order added. A hook is there
  // once however often it is added, so a module adds its own wherever it
  // may be the first to need it.
  using TIdleHook = void (*)();
  void AddIdleHook(TIdleHook Hook);
  void RemoveIdleHook(TIdleHook Hook);
  // Idle time comes once more, after the input and drawing waiting now, as
  // it does after input: for work done a piece at a time while the user
  // sees the windows. Nothing without a framework application.
  void RequestIdle();

  TMessageEvent OnMessage;
  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TNotifyEvent OnHint;
  THelpEvent OnHelp;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TOpenFileEvent OnOpenFile;
  TNotifyEvent OnFinishedLaunching;

  // The interface file of the menu bar (the main form's class's file name
  // followed by "Menu"); empty until the first form is made. Every change
  // of the merged menu passes it to OVApplicationSetMainMenu.
  const std::string& GetMainMenuNibName() const { return FMainMenuNibName; }
  // Whether one of the application's windows is active (as the last
  // activation event said).
  bool GetActive() const { return FActive; }
  // What the framework's application menu item Item (0 About, 1
  // Preferences, 2 and 3 the custom items) shows: 0 enabled, 1 disabled,
  // 2 hidden (no slot, an invisible slot, and items 2 and 3).
  int32_t MenuItemState(int64_t Item) const;
  // The mouse moved over Control (nullptr: over no control of the
  // program): the application's Hint becomes the long hint of Control or
  // of its nearest parent that has one (OnHint when it changes), and the
  // hint window of the control's view shows the short hint while hints
  // are shown (the application's and the control's ShowHint).
  void HintMouseMove(TControl* Control);
  // The idle time of the framework (its update event): OnIdle, then the
  // idle hooks.
  void Idle();
  // The control the message that OnMessage handles is meant for (the
  // control under the pointer, the capture control or the focused control,
  // as the window's input goes; nullptr for none). Set only while OnMessage
  // handlers run (of the application and of the events objects); nullptr
  // otherwise.
  TControl* GetMessageTarget() const { return FMessageTarget; }
  // Offers an input message for Target to OnMessage of the application and
  // then of every events object until one sets Handled, as the controls'
  // message hook does for every window's input; answers Handled.
  bool OfferMessage(TMessage& Message, TControl* Target);

protected:
  // The main form freed: the application has none until the next CreateForm.
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  friend TApplication* CreateApplication();
  friend void FreeApplication();
  void FormCreated(TCustomForm* Form, const std::type_info& FormClass);
  void HandleAppEvent(TEventData& Event);
  // Binds the framework application's events and installs the run-time
  // layer's exception hook and the controls' message hook; Disconnect
  // undoes all three.
  void Connect(OVHandle Handle);
  void Disconnect();
  OVHandle FHandle = nullptr;
  std::string FTitle;
  TCustomForm* FMainForm = nullptr;
  std::string FMainMenuNibName;
  bool FShowMainForm = true;
  bool FShowHint = true;
  std::string FHint;
  bool FTerminated = false;
  bool FActive = false;
  bool FConnected = false;
  bool FHandlingException = false;
  // The control last under the mouse (compared, never read: it may be gone).
  const TControl* FHintControl = nullptr;
  std::unique_ptr<IApplicationMenuSlot> FMenuSlots[2];
  std::vector<TIdleHook> FIdleHooks;
  TApplicationExceptionHook FFormerExceptionHook = nullptr;
  TMessageHook FFormerMessageHook = nullptr;
  TControl* FMessageTarget = nullptr;
};

// The application object: nullptr until the program's start-up makes it
// (CreateApplication, after the class library's start); freed by the
// class library's end.
extern TApplication* Application;
// Makes the application object (once; later calls answer it), creates the
// framework's application and makes its module the resource module.
TApplication* CreateApplication();
// Frees the application object (the class library's end; tests).
void FreeApplication();

// Forwards the application's events to its own handlers while it exists
// (several may exist; each hears every event).
class TApplicationEvents : public TComponent {
public:
  explicit TApplicationEvents(TComponent* Owner = nullptr);
  ~TApplicationEvents() override;
  TMessageEvent OnMessage;
  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TNotifyEvent OnHint;
  THelpEvent OnHelp;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TOpenFileEvent OnOpenFile;
  TNotifyEvent OnFinishedLaunching;
};

// The short hint: the part of Hint before the first "|" (all of it without
// one). The long hint: the part after it (all of it without one).
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

void RegisterFormsClasses();
