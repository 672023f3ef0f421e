#pragma once
// The class library's standard controls over framework views: labels,
// edits, memos, combo boxes, check boxes, radio buttons, push buttons and
// group boxes. Each control makes its own view when it is created in code
// (CreateNativeView) or takes the view of its name from an interface file
// (BindToView); either way the control keeps its state in fields of its own
// as well, so that it can be set before it has a view and a view made again
// (a secure edit, a combo box of another style) takes the same state.
//
// Program writes raise no framework events (the framework's rule); the
// class library raises the events that the class library's program writes
// raise (OnChange for a new Text, OnClick for a check box's new state unless
// its clicks are disabled).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

// --- accelerator characters of captions ---------------------------------------

// StripHotkey (a caption without its accelerator marks) is the menus'
// (platform/vcl/Menus.h).
// The character after the first single "&", lower-cased for a..z; 0 when
// the caption has none.
char GetHotkeyChar(const std::string& Caption);
// The class library's accelerator test: whether the key (a virtual key or
// character code) is the accelerator of Caption. This platform has no
// keyboard accelerators for captions, so it never matches.
bool IsAccel(uint16_t Key, const std::string& Caption);

// --- shared types ---------------------------------------------------------------------

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// The state an owner-drawn item is drawn in.
enum TOwnerDrawStateItem : uint8_t {
  odSelected,
  odGrayed,
  odDisabled,
  odChecked,
  odFocused,
  odDefault,
  odHotLight,
  odInactive,
  odNoAccel,
  odNoFocusRect,
  odReserved1,
  odReserved2,
  odComboBoxEdit
};
constexpr int32_t OwnerDrawStateItemCount = odComboBoxEdit + 1;
using TOwnerDrawState = TSet<TOwnerDrawStateItem, OwnerDrawStateItemCount>;
using TDrawItemEvent = TMethod<void(TWinControl* Control, int32_t Index, const TRect& Rect, TOwnerDrawState State)>;

// --- labels ------------------------------------------------------------------------------

// A caption on a label view. The view shows the caption without its
// accelerator marks when ShowAccelChar is set; with a FocusControl as well,
// the accelerator is underlined and Alt with it focuses that control (the
// view's mnemonic, which the platform's key handling raises). AutoSize fits the control to the caption's natural size (its
// height at the current width when WordWrap is set) whenever the caption or
// the font changes.
class TCustomLabel : public TWinControl {
public:
  explicit TCustomLabel(TComponent* Owner = nullptr);
  ~TCustomLabel() override;

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool GetShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // The control that the accelerator focuses (a reference, cleared when it
  // is freed).
  TWinControl* GetFocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TTextLayout GetLayout() const { return FLayout; }
  void SetLayout(TTextLayout Value) { FLayout = Value; }
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value) { FTransparent = Value; }
  // The text the view shows.
  std::string GetLabelText() const;

  void BindToView() override;
  // The accelerator (never on this platform): focuses FocusControl.
  void CMDialogChar(TMessage& Message);
  // The view's mnemonic focuses FocusControl.
  void HandleEvent(TEventData& Event) override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  void FontChanged() override;
  void Notification(TComponent* Component, TOperation Operation) override;
  // The caption set while loading is fitted at the end.
  void Loaded() override;
  // Fits the bounds to the caption (AutoSize).
  virtual void AdjustBounds();
  // The line-break mode the view gets (0 word wrap, 2 clip); descendants
  // with their own clipping override it.
  virtual int32_t LineBreakMode() const { return FWordWrap ? 0 : 2; }
  void ApplyLineBreak();
  // The caption to the view: with its mnemonic while there is a control to
  // focus, else the text shown.
  void WriteText();

private:
  std::string FCaption;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
  bool FWordWrap = false;
  TTextLayout FLayout = tlTop;
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FTransparent = true;
};

class TLabel : public TCustomLabel {
public:
  explicit TLabel(TComponent* Owner = nullptr) : TCustomLabel(Owner) {}
};

// --- edits -----------------------------------------------------------------------------------

// A single-line edit (a memo is one too, over a text view). The text is
// kept by the control as well as by its view; selections count characters.
//
// Undo: the framework's entries have none, so the control keeps one step of
// its own: the text before the last change by the user or by a selection
// replacement (SelText, Cut, Paste). Undo swaps the current text with that
// one (a second Undo redoes). A new Text from the program clears it, as it
// clears Modified.
class TCustomEdit : public TWinControl {
public:
  explicit TCustomEdit(TComponent* Owner = nullptr);

  std::string GetText() const;
  // Raises OnChange (and CM_TEXTCHANGED) when the text differs.
  void SetText(const std::string& Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // 0 for none; a non-zero character makes the view a secure field that
  // never shows the text (the view is made again when this changes).
  char GetPasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char Value);
  // 0 for no limit; longer text (typed or set) is cut to this many
  // characters.
  int32_t GetMaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t Value);

  int32_t GetSelStart() const;
  void SetSelStart(int32_t Value);
  int32_t GetSelLength() const;
  void SetSelLength(int32_t Value);
  std::string GetSelText() const;
  // Replaces the selection (undoable), leaving the caret after it.
  void SetSelText(const std::string& Value);
  void SelectAll();
  void ClearSelection() { SetSelText(""); }
  void Clear() { SetText(""); }

  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool GetCanUndo() const { return FCanUndo; }
  void Undo();
  void ClearUndo() { FCanUndo = false; }

  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();

  void BindToView() override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  // Event 1002: a change by the user.
  void TextChanged() override;
  // Event 1000 (editing ended: Return or the focus leaving after a change)
  // is no click for an edit.
  void ActionEvent() override {}
  // Raises OnChange.
  virtual void Change();
  // The text the control's view shows (with a handle) or holds.
  std::string ViewText() const;
  // Writes Text to the view (a program write) and takes it as the known text.
  void StoreText(const std::string& Text);
  // Disposes of the view and makes a new one with the same state.
  void RecreateView();
  // Whether the view holds the selection now (the focused entry, a text view).
  virtual bool ViewHasSelection() const;

private:
  void ApplySelection();
  std::string FText;
  std::string FUndoText;
  bool FCanUndo = false;
  bool FModified = false;
  bool FReadOnly = false;
  char FPasswordChar = 0;
  int32_t FMaxLength = 0;
  int32_t FSelStart = 0;
  int32_t FSelLength = 0;
  bool FSecureView = false;
};

class TEdit : public TCustomEdit {
public:
  explicit TEdit(TComponent* Owner = nullptr) : TCustomEdit(Owner) {}
};

class TCustomMemo;

// The lines of a memo: its text split at line ends ("\n", the platform's),
// a last empty line not counted. Changes rewrite the memo's text.
class TMemoStrings : public TObject {
public:
  explicit TMemoStrings(TCustomMemo* Memo) : FMemo(Memo) {}
  int32_t GetCount() const;
  // EListError for an index out of range.
  std::string Get(int32_t Index) const;
  std::string operator[](int32_t Index) const { return Get(Index); }
  void Put(int32_t Index, const std::string& S);
  int32_t Add(const std::string& S);
  void Insert(int32_t Index, const std::string& S);
  void Delete(int32_t Index);
  void Clear();
  int32_t IndexOf(const std::string& S) const;
  // Every line followed by "\n".
  std::string GetText() const;
  // Split at CR LF, LF or CR.
  void SetText(const std::string& Text);
  void Assign(const TStringList& Source);
  std::vector<std::string> Strings() const;

private:
  void SetLines(const std::vector<std::string>& Lines);
  TCustomMemo* FMemo;
};

class TCustomMemo : public TCustomEdit {
public:
  explicit TCustomMemo(TComponent* Owner = nullptr);
  TMemoStrings& GetLines() { return FLines; }
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool GetWantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool GetWantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }

  void BindToView() override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  bool ViewHasSelection() const override;

private:
  TMemoStrings FLines;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  bool FWantReturns = true;
  bool FWantTabs = false;
};

class TMemo : public TCustomMemo {
public:
  explicit TMemo(TComponent* Owner = nullptr) : TCustomMemo(Owner) {}
};

// --- combo boxes -----------------------------------------------------------------------

class TCustomComboBox;

// The items of a combo box, kept in step with its view's entries.
class TComboBoxStrings : public TObject {
public:
  explicit TComboBoxStrings(TCustomComboBox* Combo) : FCombo(Combo) {}
  int32_t GetCount() const { return FList.GetCount(); }
  // EListError for an index out of range.
  const std::string& Get(int32_t Index) const { return FList.Get(Index); }
  const std::string& operator[](int32_t Index) const { return FList.Get(Index); }
  void Put(int32_t Index, const std::string& S);
  TObject* GetObject(int32_t Index) const { return FList.GetObject(Index); }
  void PutObject(int32_t Index, TObject* Object) { FList.PutObject(Index, Object); }
  int32_t Add(const std::string& S) { return AddObject(S, nullptr); }
  int32_t AddObject(const std::string& S, TObject* Object);
  void Insert(int32_t Index, const std::string& S) { InsertObject(Index, S, nullptr); }
  void InsertObject(int32_t Index, const std::string& S, TObject* Object);
  void Delete(int32_t Index);
  void Clear();
  int32_t IndexOf(const std::string& S) const { return FList.IndexOf(S); }
  int32_t IndexOfObject(const TObject* Object) const { return FList.IndexOfObject(Object); }
  // Replaces every item (objects too).
  void Assign(const TStringList& Source);
  void AddStrings(const TStringList& Source);
  std::string GetText() const { return FList.GetText(); }
  void SetText(const std::string& Text);
  std::string GetCommaText() const { return FList.GetCommaText(); }
  void SetCommaText(const std::string& Text);
  std::vector<std::string> Strings() const { return FList.Strings(); }
  const TStringList& GetList() const { return FList; }

private:
  friend class TCustomComboBox;
  TCustomComboBox* FCombo;
  TStringList FList;
};

// A combo box: csDropDown and csSimple on an editable combo view (the
// platform shows csSimple's list as a drop-down too), csDropDownList and
// the owner-drawn styles on a pop-up button, whose entries show the
// images that OnDrawItem draws (one ItemHeight row each, on Canvas).
//
// ItemIndex -1 is no selection; an index out of range selects nothing.
// The framework reports a choice from the list as its own event (never as
// an action): OnClick, then OnSelect when set, else OnChange. Typing in an
// editable box raises OnChange.
class TCustomComboBox : public TWinControl {
public:
  explicit TCustomComboBox(TComponent* Owner = nullptr);
  ~TCustomComboBox() override;

  TComboBoxStyle GetStyle() const { return FStyle; }
  // A style on the other kind of view makes the view again.
  void SetStyle(TComboBoxStyle Value);
  TComboBoxStrings& GetItems() { return FItems; }
  // Adds Item with Object (owned by the caller).
  void AddItem(const std::string& Item, TObject* Object) { FItems.AddObject(Item, Object); }
  int32_t GetItemIndex() const;
  void SetItemIndex(int32_t Value);
  // The edit text of an editable box, else the selected item's.
  std::string GetText() const;
  // An editable box shows Value (the selection stays); a list box selects
  // the item of that text (none when no item has it).
  void SetText(const std::string& Value);
  // Whether the list is shown. Dropping it down raises OnDropDown as the
  // user's press does; closing it chooses nothing. A control not on the
  // screen yet has no list to show.
  bool GetDroppedDown() const;
  void SetDroppedDown(bool Value);
  int32_t GetDropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int32_t Value) { FDropDownCount = Value; }
  bool GetAutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(bool Value) { FAutoComplete = Value; }
  int32_t GetItemHeight() const { return FItemHeight; }
  void SetItemHeight(int32_t Value);
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  void Clear();
  // The canvas OnDrawItem draws an item on (valid during the call).
  TCanvas& GetCanvas();

  TDrawItemEvent OnDrawItem;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TNotifyEvent OnSelect;

  void BindToView() override;
  void HandleEvent(TEventData& Event) override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  void TextChanged() override;
  // A pop-up's action is reported as a choice, never as 1000.
  void ActionEvent() override {}
  void BoundsChanged() override;
  virtual void Change();
  // A choice from the list: OnSelect when set, else Change.
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  // Draws item Index into Rect of Canvas (OnDrawItem; the item's text
  // without one).
  virtual void DrawItem(int32_t Index, const TRect& Rect, TOwnerDrawState State);
  bool IsEditable() const { return FStyle == csDropDown || FStyle == csSimple; }
  bool IsOwnerDrawn() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }

private:
  friend class TComboBoxStrings;
  // The items changed: the view's entries follow.
  void ItemsChanged();
  void FillView();
  void DrawItemImages();
  void RecreateView();
  // The view's own index as last written or reported: a different one in a
  // text change means the user chose from the list.
  int32_t FViewIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  TComboBoxStrings FItems;
  int32_t FItemIndex = -1;
  std::string FText;
  int32_t FDropDownCount = 8;
  bool FAutoComplete = true;
  int32_t FItemHeight = 16;
  bool FSorted = false;
  bool FFilling = false;
  // The bitmap whose canvas OnDrawItem draws on.
  std::unique_ptr<TBitmap> FItemBitmap;
};

class TComboBox : public TCustomComboBox {
public:
  explicit TComboBox(TComponent* Owner = nullptr) : TCustomComboBox(Owner) {}
};

// --- buttons ---------------------------------------------------------------------------

// The base of push buttons, check boxes and radio buttons: a caption on a
// button view, and the guard that keeps a state set by the program from
// raising the click.
class TButtonControl : public TWinControl {
public:
  explicit TButtonControl(TComponent* Owner = nullptr);
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // While set, a state the program gives the control raises no OnClick.
  bool GetClicksDisabled() const { return FClicksDisabled; }
  void SetClicksDisabled(bool Value) { FClicksDisabled = Value; }
  void BindToView() override;

protected:
  void UpdateView() override;

private:
  std::string FCaption;
  bool FClicksDisabled = false;
};

// Disables Control's clicks for its lifetime (the previous setting comes
// back).
class TClicksDisabledGuard {
public:
  explicit TClicksDisabledGuard(TButtonControl& Control)
      : FControl(Control), FFormer(Control.GetClicksDisabled()) {
    Control.SetClicksDisabled(true);
  }
  ~TClicksDisabledGuard() { FControl.SetClicksDisabled(FFormer); }
  TClicksDisabledGuard(const TClicksDisabledGuard&) = delete;
  TClicksDisabledGuard& operator=(const TClicksDisabledGuard&) = delete;

private:
  TButtonControl& FControl;
  bool FFormer;
};

// A push button. A click hands ModalResult to its form (GetParentForm);
// Return presses the Default button and Escape the Cancel button through
// the form's dialog-key message (CM_DIALOGKEY), which DialogKey answers.
class TButton : public TButtonControl {
public:
  explicit TButton(TComponent* Owner = nullptr);
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  bool GetCancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  int32_t GetModalResult() const { return FModalResult; }
  void SetModalResult(int32_t Value) { FModalResult = Value; }
  void Click() override;
  // Clicks the button as the user would (enabled and visible only).
  void Press();
  // The message handler of CM_DIALOGKEY: calls DialogKey.
  void CMDialogKey(TMessage& Message);

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  // Answers the dialog-key message: Return for the Default button, Escape
  // for the Cancel button, without modifiers, while the button can be
  // focused: a click and Result 1. A descendant that answers 0 never reacts.
  virtual void DialogKey(TMessage& Message);

private:
  bool FDefault = false;
  bool FCancel = false;
  int32_t FModalResult = 0;
};

class TCustomCheckBox : public TButtonControl {
public:
  explicit TCustomCheckBox(TComponent* Owner = nullptr);
  TCheckBoxState GetState() const { return FState; }
  // OnClick follows a new state unless clicks are disabled.
  void SetState(TCheckBoxState Value);
  bool GetChecked() const { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  bool GetAllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value) { FAlignment = Value; }
  void BindToView() override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  // The user's click: the next state (unchecked, grayed when allowed,
  // checked), then OnClick.
  void ActionEvent() override;
  virtual void Toggle();

private:
  void WriteState();
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
public:
  explicit TCheckBox(TComponent* Owner = nullptr) : TCustomCheckBox(Owner) {}
};

// A radio button: turning it on turns its sibling radio buttons (same
// parent) off.
class TRadioButton : public TButtonControl {
public:
  explicit TRadioButton(TComponent* Owner = nullptr);
  bool GetChecked() const { return FChecked; }
  // OnClick follows turning on unless clicks are disabled.
  void SetChecked(bool Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value) { FAlignment = Value; }
  void BindToView() override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  void ActionEvent() override;

private:
  void TurnSiblingsOff();
  bool FChecked = false;
  TAlignment FAlignment = taRightJustify;
};

// A titled box; its children lie in the box's content area.
class TCustomGroupBox : public TWinControl {
public:
  explicit TCustomGroupBox(TComponent* Owner = nullptr);
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // The content area's size (the whole control without a view).
  TRect GetClientRect() const override;
  // The content area's top-left corner, where the children's coordinates
  // start.
  TPoint GetClientOrigin() const override;
  void BindToView() override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;

private:
  std::string FCaption;
};

class TGroupBox : public TCustomGroupBox {
public:
  explicit TGroupBox(TComponent* Owner = nullptr) : TCustomGroupBox(Owner) {}
};

// Registers the classes of the standard controls, the extended controls
// (platform/vcl/ExtCtrls.h) and the buttons (platform/vcl/Buttons.h) with
// their published properties and message handlers (the class library's
// start).
void RegisterStdCtrlsClasses();

// The list boxes.
#include "platform/vcl/StdCtrlsListBox.h"
