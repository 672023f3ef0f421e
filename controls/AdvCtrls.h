#pragma once
// The program's own control set (module AdvCtrls): a subclass of nearly every
// standard control of the class library, each adding the little behaviour
// that every window of the program relies on. This header holds what the
// control set shares: the clipboard-manager seam, help texts and help
// requests, keyboard cues, the small drawing routines, the shared edit menu,
// the image list with double-resolution companion images, and the module's
// start and end. The edit and combo controls, the lists, the panels and the
// status controls live in headers of their own (included at the end).
//
// Module state (made by StartAdvCtrls, freed by EndAdvCtrls, never by a static
// initialiser): the shared input delay timer, the shared edit menu handler
// and the registered clipboard manager.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

class TAdvImageList;

// --- the application's clipboard manager -------------------------------------

// The application's clipboard manager as the control set sees it (the
// application shell implements it; the animation controls extend it).
// Shared lifetime: held by std::shared_ptr.
class IAdvClipboardManager {
public:
  virtual ~IAdvClipboardManager() = default;
  // The clipboard holds something the program recognises.
  virtual bool HasClipboardData() = 0;
  // Reads the clipboard again and re-classifies what it holds.
  virtual void CheckClipboard() = 0;
};

// Stores the manager (nullptr for none); answers the one stored before, so a
// test restores it. The animation controls' module calls it once at its start.
std::shared_ptr<IAdvClipboardManager> SetAdvClipboardManager(std::shared_ptr<IAdvClipboardManager> Manager);
// The registered manager; nullptr until one is registered.
IAdvClipboardManager* AdvClipboardManager();

// --- help texts and help requests -----------------------------------------

// A control with a help text of its own: TAdvLabel, TAdvCheckBox,
// TAdvRadioButton and TAdvHelpControl here; TAdvEdit, TAdvComboBox and
// TAdvPanel derive from it too, so GetControlHelpText finds every one of
// them without knowing their classes.
class IAdvHelpText {
public:
  virtual ~IAdvHelpText() = default;
  virtual std::string GetHelpText() const = 0;
};

// The usual implementation: the published property HelpText (default empty).
class TAdvHelpTextHolder : public IAdvHelpText {
public:
  std::string GetHelpText() const override { return FHelpText; }
  void SetHelpText(const std::string& Value) { FHelpText = Value; }

private:
  std::string FHelpText;
};

// The help text of a control with one (IAdvHelpText); empty for every other
// control and for nullptr. The mode tool window shows it as the information
// text of the control under the pointer.
std::string GetControlHelpText(const TControl* Control);

// The application's help command: command 1025 with a help text (Data the
// text's address, a const std::string*), command 8 with a help context (a
// context pop-up). The class library's application answers False and shows
// nothing; without an application the answer is False too. Tests install a
// handler of their own (SetAdvHelpCommandHandler answers the previous one,
// nullptr restores the application's).
constexpr int32_t HELP_CONTEXTPOPUP = 8;
constexpr int32_t HELP_ADVHELPTEXT = 1025;
using TAdvHelpCommandHandler = bool (*)(int32_t Command, intptr_t Data);
TAdvHelpCommandHandler SetAdvHelpCommandHandler(TAdvHelpCommandHandler Handler);
bool AdvHelpCommand(int32_t Command, intptr_t Data);

// Step 1 of a help request for a control with a help text: when
// GetControlHelpText(Control) is not empty it goes to the application's help
// command 1025, Message.Result becomes 1 and the answer is true; otherwise
// nothing happens and the answer is false (the control then answers with its
// HelpContext, or leaves the request to the class library's handling).
bool AdvHelpRequestWithText(TControl* Control, TMessage& Message);
// Answers a help request with the control's HelpContext (Message.Result).
void AdvHelpRequestWithContext(TControl* Control, TMessage& Message);
// The container's part of a help request (TAdvPanel, TAdvGroupBox,
// TAdvGroup), called after the container's inherited handling of WM_HELP:
// the container's own help text as in step 1; else the first visible
// non-windowed child whose bounds hold the request point (in the container's
// client coordinates) gets the request, and a non-zero answer of it goes to
// the application's help command 8. Message.Result is 1 when something was
// shown, else what the inherited handling answered.
void AdvContainerHelpRequest(TWinControl* Container, TMessage& Message);

// --- keyboard cues ----------------------------------------------------------

// A container's part of WM_UPDATEUISTATE, called after its own default
// handling: the message goes on to its non-windowed children.
void AdvForwardKeyboardCues(TWinControl* Container, const TMessage& Message);
// Asks for the keyboard-cue state of Control's children to be initialised
// (the containers call it once their native view exists): a WM_UPDATEUISTATE
// with UIS_INITIALIZE for both cues goes to Control.
void AdvInitializeKeyboardCues(TWinControl* Control);

// --- drawing ---------------------------------------------------------------

// Per channel (red bits 0-7, green 8-15, blue 16-23): (C1 x A + C2 x (255 -
// A)) div 255, truncating; the top byte of the result is 0. A = 255 gives C1,
// 0 gives C2 (A is taken as 0 .. 255). Colours are RGB values (ColorToRGB).
TColor MixColors(TColor C1, TColor C2, int32_t A);
// Frames R in black at opacity 0.42, shrinks R by one pixel on every side,
// and with flag bit 0 fills it with the button face colour (bit 1 set) or
// the window colour (bit 1 clear).
constexpr int32_t SwatchFrameFill = 1, SwatchFrameFace = 2;
void DrawSwatchFrame(TCanvas& Canvas, TRect& R, int32_t Flags);
// A frame of width W inside R as four non-overlapping bands, in the
// highlight colour when Highlighted, else black: top (Left + W .. Right, Top
// .. Top + W), right (Right - W .. Right, Top + W .. Bottom), bottom (Left ..
// Right - W, Bottom - W .. Bottom), left (Left .. Left + W, Top .. Bottom -
// W).
void DrawFrameBands(TCanvas& Canvas, const TRect& R, int32_t W, bool Highlighted);
// Draws Bitmap greyed: its bottom-left pixel's colour is transparent; every
// other pixel's grey v = (r + g + b) div 3 becomes MixColors(highlight, face,
// 2v - 256) above 127, else MixColors(face, shadow, 2v) (the button colours).
// Transparent pixels get the face colour only with FillBackground. Source
// pixel (i, j) lands on the target's device pixel (X' + i, Y' + j), X' and
// Y' being X x s and Y x s rounded to nearest (ties to even), s the canvas's
// backing scale factor.
void DrawDisabledImage(TCanvas& Canvas, TBitmap& Bitmap, int32_t X, int32_t Y, bool FillBackground);
// The greyed image DrawDisabledImage draws (straight alpha; transparent
// pixels 0 unless FillBackground).
std::unique_ptr<TBitmap> MakeDisabledImage(TBitmap& Bitmap, bool FillBackground);

// --- the controls of this module --------------------------------------------

// A graphic control with a help text, answering help requests (the colour
// box derives from it).
class TAdvHelpControl : public TGraphicControl, public TAdvHelpTextHolder {
public:
  explicit TAdvHelpControl(TComponent* Owner = nullptr);
  void WndProc(TMessage& Message) override;
};

enum TClipStyle : uint8_t { csClip, csEndEllipsis, csPathEllipsis };

// A label: opaque, no auto-size, height 17; ClipStyle for text that does
// not fit (WordWrap wins); OnSetFocus when its accelerator was typed.
class TAdvLabel : public TLabel, public TAdvHelpTextHolder {
public:
  explicit TAdvLabel(TComponent* Owner = nullptr);
  TClipStyle GetClipStyle() const { return FClipStyle; }
  // Stores a new value and applies the view's line-break mode again.
  void SetClipStyle(TClipStyle Value);
  TNotifyEvent OnSetFocus;
  void WndProc(TMessage& Message) override;
  // How often the label repainted for a change of the accelerator cues
  // (tests).
  int32_t GetCueRepaintCount() const { return FCueRepaints; }

protected:
  // 0 word wrap (WordWrap), else 2 clip, 4 end or 5 middle truncation.
  int32_t LineBreakMode() const override;

private:
  void DialogChar(TMessage& Message);
  TClipStyle FClipStyle = csClip;
  int32_t FCueRepaints = 0;
};

// The class library's bevel, opaque.
class TAdvBevel : public TBevel {
public:
  explicit TAdvBevel(TComponent* Owner = nullptr);
};

// A push button; with UseDialogKeys False it answers the form's dialog-key
// message (Return, Escape) with 0, so it never reacts to it.
class TAdvButton : public TButton {
public:
  explicit TAdvButton(TComponent* Owner = nullptr);
  bool GetUseDialogKeys() const { return FUseDialogKeys; }
  void SetUseDialogKeys(bool Value) { FUseDialogKeys = Value; }

protected:
  void DialogKey(TMessage& Message) override;

private:
  bool FUseDialogKeys = true;
};

// A check box with a help text; initial size 97 x 17.
class TAdvCheckBox : public TCheckBox, public TAdvHelpTextHolder {
public:
  explicit TAdvCheckBox(TComponent* Owner = nullptr);
  void WndProc(TMessage& Message) override;
};

class TAdvRadioButton : public TRadioButton, public TAdvHelpTextHolder {
public:
  explicit TAdvRadioButton(TComponent* Owner = nullptr);
  void WndProc(TMessage& Message) override;
};

// A paint box answering help requests with its HelpContext.
class TAdvPaintBox : public TPaintBox {
public:
  explicit TAdvPaintBox(TComponent* Owner = nullptr);
  void WndProc(TMessage& Message) override;
};

// --- the shared edit menu ---------------------------------------------------

// What the shared edit menu needs of an edit, memo or combo box (TAdvEdit,
// TAdvMemo and TAdvComboBox implement it; PopupFor classifies a control by
// it, the commands act through it). The names are prefixed so that they do
// not hide the class library's own members of the implementing control.
enum TAdvEditKind : uint8_t { ekEdit, ekComboBox };

class IAdvEditCommands {
public:
  virtual ~IAdvEditCommands() = default;
  // ekEdit for an edit or memo, ekComboBox for a combo box.
  virtual TAdvEditKind EditKind() const = 0;
  // A combo box's style (only asked of ekComboBox): the standard items show
  // only for csDropDown and csSimple.
  virtual TComboBoxStyle EditComboStyle() const { return csDropDown; }
  virtual bool EditCanUndo() const = 0;
  virtual std::string EditSelText() const = 0;
  virtual int32_t EditSelLength() const = 0;
  // Characters of the whole text.
  virtual int32_t EditTextLength() const = 0;
  virtual void EditUndo() = 0;
  virtual void EditCut() = 0;
  virtual void EditCopy() = 0;
  virtual void EditPaste() = 0;
  // Deletes the selection.
  virtual void EditDelete() = 0;
  virtual void EditSelectAll() = 0;
};

// Whether the clipboard holds text; a seam for tests (SetAdvClipboardTextProbe
// answers the previous probe, nullptr restores the class library's
// clipboard).
using TAdvClipboardTextProbe = bool (*)();
TAdvClipboardTextProbe SetAdvClipboardTextProbe(TAdvClipboardTextProbe Probe);
bool AdvClipboardHasText();

// The shared edit context menu: an image list (transparent drawing) and a
// pop-up menu owned by the handler, and its eight items: Undo, separator,
// Cut, Copy, Paste, Delete, separator, Select All.
//
// Made with MakeAdvPopupMenuHandler<T>(Owner), which constructs T and then
// runs the virtual CreateItems (C++ does not dispatch to a descendant from a
// constructor): the animation menu handler overrides CreateItems and adds its
// own items after the standard ones with AddPopupItem and AddSeparator.
class TAdvPopupMenuHandler : public TComponent {
public:
  // Makes the image list and the menu and loads the images of the bitmap
  // resource "AdvCtrlsMenu" (LoadMenuImages); the items come with
  // Initialize (MakeAdvPopupMenuHandler).
  explicit TAdvPopupMenuHandler(TComponent* Owner);
  ~TAdvPopupMenuHandler() override;

  // Runs CreateItems once.
  void Initialize();

  // Loads the bitmap resource Name of Instance (its "_2x" variant when there
  // is one), makes the image list's images square (width and height the
  // bitmap's height) and adds the bitmap with its bottom-left pixel's colour
  // transparent. EResNotFound when there is no such resource.
  void LoadMenuImages(TResourceModule Instance, const std::string& Name);
  // A new item owned by the handler with these settings, appended to the
  // menu; ImageIndex -1 for none.
  TMenuItem* AddPopupItem(const std::string& Caption, TShortCut ShortCut, const TNotifyEvent& OnClick,
                          const std::string& Hint, int32_t ImageIndex);
  // A separator ("-") appended to the menu.
  TMenuItem* AddSeparator();

  // The items' states for Control (see UpdateItemStates), Control as the
  // menu's popup component, and the menu at the screen point (X, Y).
  virtual void PopupFor(TControl* Control, int32_t X, int32_t Y);
  // The items' states for Control: Paste by the clipboard manager (else the
  // clipboard's text); for an edit or memo Undo by its undo state, Cut (and
  // Copy, Delete) by a selection, Select All while the selection is shorter
  // than the text; for a combo box the same but Undo disabled, and the
  // standard items visible only for csDropDown and csSimple; for other
  // controls the standard items are hidden.
  void UpdateItemStates(TControl* Control);

  TPopupMenu* GetMenu() const { return FMenu; }
  TAdvImageList* GetImages() const { return FImages; }
  TMenuItem* GetUndoItem() const { return FUndoItem; }
  TMenuItem* GetCutItem() const { return FCutItem; }
  TMenuItem* GetCopyItem() const { return FCopyItem; }
  TMenuItem* GetPasteItem() const { return FPasteItem; }
  TMenuItem* GetDeleteItem() const { return FDeleteItem; }
  TMenuItem* GetSelectAllItem() const { return FSelectAllItem; }

  // The commands, on the menu's popup component when it is an edit, memo
  // or combo box (IAdvEditCommands); nothing for other components.
  void UndoClick(TObject* Sender);
  void CutClick(TObject* Sender);
  void CopyClick(TObject* Sender);
  void PasteClick(TObject* Sender);
  void DeleteClick(TObject* Sender);
  void SelectAllClick(TObject* Sender);

protected:
  // Appends the eight standard items.
  virtual void CreateItems();

private:
  IAdvEditCommands* Target() const;
  TAdvImageList* FImages = nullptr;
  TPopupMenu* FMenu = nullptr;
  TMenuItem* FUndoItem = nullptr;
  TMenuItem* FUndoSeparator = nullptr;
  TMenuItem* FCutItem = nullptr;
  TMenuItem* FCopyItem = nullptr;
  TMenuItem* FPasteItem = nullptr;
  TMenuItem* FDeleteItem = nullptr;
  TMenuItem* FSelectSeparator = nullptr;
  TMenuItem* FSelectAllItem = nullptr;
  bool FInitialized = false;
};

// Constructs T (a TAdvPopupMenuHandler) with Owner and runs its CreateItems;
// a failure frees it again and propagates. Without an owner the caller frees
// it.
template <class T = TAdvPopupMenuHandler>
T* MakeAdvPopupMenuHandler(TComponent* Owner) {
  T* Handler = new T(Owner);
  try {
    Handler->Initialize();
  } catch (...) {
    delete Handler;
    throw;
  }
  return Handler;
}

// --- image list with double-resolution companion ------------------------------

enum TAdvImageState : uint8_t { bisNormal, bisActive, bisDisabled };

// An image list that may carry a companion list (owned) holding the same
// images at scale 2, loaded from the "_2x" variant of its bitmap resource;
// drawing on a canvas of scale factor 2 takes the companion's image.
class TAdvImageList : public TImageList {
public:
  explicit TAdvImageList(TComponent* Owner = nullptr);
  ~TAdvImageList() override;

  // A list of Width x Height with the images of the bitmap resource Name of
  // Instance (MaskColor transparent) and the companion of Name. Owned by
  // Owner; without one the caller frees it. EResNotFound when the resource
  // is missing (nothing is left behind).
  static TAdvImageList* CreateFromResource(TComponent* Owner, int32_t Width, int32_t Height,
                                           TResourceModule Instance, const std::string& Name, TColor MaskColor);

  // The companion (nullptr for none).
  TAdvImageList* GetCompanion() const { return FCompanion; }
  // Loads the companion from the "_2x" variant of the resource Name when
  // there is one (FindRetinaResource): its images row by row, each row one
  // list height tall. Nothing without a variant.
  void LoadCompanion(const std::string& Name);
  // Makes the companion hold the images of Source (drawn at scale 2: the
  // images side by side, rows of twice the list's height), in place of any
  // it had.
  void SetCompanionImages(TBitmap& Source);

  // From the companion on a canvas of scale factor 2, else the list's own.
  void Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled = true) override;
  // Enabled for bisNormal and bisActive, disabled for bisDisabled.
  void DrawState(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, TAdvImageState State);

  // The companion's resource name of a list read from a form definition:
  // the owner's class name without a first "T", "_", the list's Name.
  std::string CompanionResourceName() const;

protected:
  // After the images of a form definition: the companion of
  // CompanionResourceName.
  void Loaded() override;

private:
  TAdvImageList* FCompanion = nullptr;
};

// --- module state --------------------------------------------------------------

// The shared input delay timer (owner none, no handler until an edit takes
// it); nullptr outside StartAdvCtrls .. EndAdvCtrls.
TTimer* InputDelayTimer();
// The shared edit menu handler (no owner); nullptr outside the module's life.
TAdvPopupMenuHandler* SharedPopupMenuHandler();

// The module's start, a step of the program's ordered start-up after the
// application exists (the resource module is stored, so "AdvCtrlsMenu"
// resolves): registers the module's classes, creates the input delay timer,
// then the shared menu handler, and adds EndAdvCtrls as a module
// finalisation. Later calls do nothing until EndAdvCtrls.
void StartAdvCtrls();
// Frees the shared menu handler, then the timer, then releases the clipboard
// manager. Nothing when the module is not started.
void EndAdvCtrls();

void RegisterAdvCtrlsClasses();

// The other headers of the module: edits and combo boxes; lists; panels,
// groups and scroll controls; status bar, colour box, splitter, resizable
// dialog. They include this header for the shared declarations above.
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
