#pragma once
// The text-entry controls of the control set (module AdvCtrls): TAdvEdit,
// TAdvMemo and TAdvComboBox over the class library's edit, memo and combo
// box. They add the input protocol of single-line entry (typed text is
// checked by OnValidate and handed to the owner through OnInput after a
// pause of Delay milliseconds, on Return or when the control is left),
// automatic background colours (DefaultColor), the shared edit context menu,
// help text and the clipboard manager's notification after cut and copy.
//
// Input protocol, shared by the edit and the combo box:
// - a commit stores Text as LastText, then DoInput (OnInput);
// - a change of the text by the user (typing, a choice from the list, a
//   paste) schedules a commit on the module's one InputDelayTimer while the
//   control has the focus, Delay >= 0, the text is not being set quietly and
//   DoValidate accepts; Delay 0 commits at once; a newer change by any
//   control takes the timer over;
// - Return and leaving the control (the latter only when Text differs from
//   LastText) accept or revert: an invalid text is replaced by LastText,
//   and the commit follows in either case;
// - text set by the program never commits: it becomes LastText at once
//   (the class library's text-changed notification) and cancels a commit
//   that this control had scheduled for the text it replaced.

#include <cstdint>
#include <string>

#include "controls/AdvCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

// OnValidate: may clear IsValid (preset true) to reject the current text.
using TValidateEvent = TMethod<void(TObject* Sender, bool& IsValid)>;

// What the edit, the memo and the combo box share (TBase: TEdit, TMemo,
// TComboBox): the shared menu's commands (IAdvEditCommands, each kind's own)
// and the automatic background colour. With DefaultColor the view shows
// DefaultBackground(), else Color; it is written after the class library's
// CM_COLORCHANGED handling, its view updates and a view bound to it, and a
// change of the enabled state sends CM_COLORCHANGED while DefaultColor is
// set.
template <class TBase>
class TAdvEditControl : public TBase, public IAdvEditCommands {
public:
  bool GetDefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(bool Value);
  // The colour the view's background shows.
  TColor GetBackgroundColor() const;
  void WndProc(TMessage& Message) override;
  void BindToView() override;

protected:
  explicit TAdvEditControl(TComponent* Owner) : TBase(Owner) {}
  // The window colour (a combo box is never read-only).
  virtual TColor DefaultBackground() const;
  void UpdateView() override;
  void EnabledChanged() override;
  void ApplyBackground();

private:
  bool FDefaultColor = true;
};

// What the edit and the memo share over the class library's text controls
// (TBase: TEdit, TMemo): the read-only background, cut and copy that tell
// the clipboard manager, the shared menu's commands and context requests
// that open its menu.
template <class TBase>
class TAdvTextEdit : public TAdvEditControl<TBase> {
public:
  // The class library's read-only state; the background follows it.
  void SetReadOnly(bool Value);

  // The class library's cut and copy, then the clipboard manager checks the
  // clipboard again.
  void CutToClipboard();
  void CopyToClipboard();

  // After OnKeyDown: Ctrl+X and Ctrl+C cut and copy through the operations
  // above.
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // Context requests without an own PopupMenu open ContextMenuHandler's
  // menu; CM_COLORCHANGED re-applies the background.
  void WndProc(TMessage& Message) override;

  // The shared menu's commands (IAdvEditCommands).
  TAdvEditKind EditKind() const override { return ekEdit; }
  bool EditCanUndo() const override { return this->GetCanUndo(); }
  std::string EditSelText() const override { return this->GetSelText(); }
  int32_t EditSelLength() const override { return this->GetSelLength(); }
  int32_t EditTextLength() const override;
  void EditUndo() override { this->Undo(); }
  void EditCut() override { CutToClipboard(); }
  void EditCopy() override { CopyToClipboard(); }
  void EditPaste() override { this->PasteFromClipboard(); }
  void EditDelete() override { this->ClearSelection(); }
  void EditSelectAll() override { this->SelectAll(); }

protected:
  // Double-buffered.
  explicit TAdvTextEdit(TComponent* Owner);
  // The button face colour while read-only, else the window colour.
  TColor DefaultBackground() const override;
  // The menu of context requests: the shared edit menu.
  virtual TAdvPopupMenuHandler* ContextMenuHandler();
};

// The input protocol of single-line entry, the one validation core of the
// edit and the combo box (TBase: TAdvTextEdit<TEdit>,
// TAdvEditControl<TComboBox>), with their help text and the virtual
// hooks of their descendants (the parameter editors).
template <class TBase>
class TAdvInputControl : public TBase, public TAdvHelpTextHolder {
public:
  // A scheduled commit dies with the control: the shared timer keeps no
  // handler of it.
  ~TAdvInputControl() override;

  int32_t GetDelay() const { return FDelay; }
  void SetDelay(int32_t Value) { FDelay = Value; }
  const std::string& GetLastText() const { return FLastText; }

  // Sets Text without committing it (LastText still follows).
  void SetTextQuiet(const std::string& Value);

  // After the key handling below: Return accepts or reverts, then selects
  // all (EditSelectAll).
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // Help requests answer with HelpText; CM_TEXTCHANGED sets LastText.
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnInput;
  TValidateEvent OnValidate;

  // The hooks of descendants, in this order.
  // After the focus came and the class library recorded it; empty here.
  virtual void FocusEntered() {}
  // OnInput.
  virtual void DoInput();
  // The shared edit menu.
  virtual TAdvPopupMenuHandler* GetPopupMenuHandler();
  // OnValidate's answer (true without a handler).
  virtual bool DoValidate();

protected:
  explicit TAdvInputControl(TComponent* Owner) : TBase(Owner) {}
  // The class library's enter handling, then FocusEntered.
  void DoEnter() override;
  // Leaving with a text other than LastText accepts or reverts it; then the
  // class library's exit handling (OnExit), also when that raised.
  void DoExit() override;
  // Whether the keyboard focus is here (as the framework or the class
  // library's enter and exit messages say).
  bool HasInputFocus() const { return FEntered || this->Focused(); }

  // LastText := Text, then DoInput.
  void CommitInput();
  // A changed text is committed (Delay 0) or its commit scheduled on the
  // module's InputDelayTimer, while the control has the focus, Delay >= 0,
  // the text is not being set quietly and DoValidate accepts.
  void InputChanged();
  // The text is the program's: it becomes LastText, and a commit this
  // control scheduled for the text it replaced is cancelled.
  void TextSetByProgram();
  // Cancels the commit this control scheduled, if the timer is still its.
  void CancelScheduledInput();
  // The scheduled commit: it commits when DoValidate still accepts.
  virtual void InputTimerTick(TObject* Sender);

private:
  void AcceptOrRevert();
  TNotifyEvent TickMethod() { return TNotifyEvent(this, &TAdvInputControl::InputTimerTick); }

  int32_t FDelay = 500;
  // The last text committed or set by the program.
  std::string FLastText;
  // Set while the program sets the text through SetTextQuiet.
  bool FQuiet = false;
  // Set between the class library's CM_ENTER and CM_EXIT.
  bool FEntered = false;
};

extern template class TAdvEditControl<TEdit>;
extern template class TAdvEditControl<TMemo>;
extern template class TAdvEditControl<TComboBox>;
extern template class TAdvTextEdit<TEdit>;
extern template class TAdvTextEdit<TMemo>;
extern template class TAdvInputControl<TAdvTextEdit<TEdit>>;
extern template class TAdvInputControl<TAdvEditControl<TComboBox>>;

class TAdvEdit : public TAdvInputControl<TAdvTextEdit<TEdit>> {
public:
  explicit TAdvEdit(TComponent* Owner = nullptr) : TAdvInputControl(Owner) {}

protected:
  // The class library's change handling (OnChange), then a change by the
  // user commits or schedules its commit.
  void Change() override;
  // The background also after loading.
  void Loaded() override;
  // GetPopupMenuHandler.
  TAdvPopupMenuHandler* ContextMenuHandler() override { return GetPopupMenuHandler(); }
};

// No input protocol; its context requests always open the shared menu.
class TAdvMemo : public TAdvTextEdit<TMemo> {
public:
  explicit TAdvMemo(TComponent* Owner = nullptr) : TAdvTextEdit(Owner) {}
};

class TAdvComboBox : public TAdvInputControl<TAdvEditControl<TComboBox>> {
public:
  // The class library's auto-completion off.
  explicit TAdvComboBox(TComponent* Owner = nullptr);

  bool GetDropDownOwnerDraw() const { return FDropDownOwnerDraw; }
  // A new value makes the native control again; nothing else follows it.
  void SetDropDownOwnerDraw(bool Value);

  // The class library's selection from the program; its text becomes
  // LastText, as a Text from the program does (the class library sends no
  // text-changed notification for it), so that leaving the box does not
  // commit it.
  void SetItemIndex(int32_t Value);
  // Does nothing on this platform (the box's field keeps its selection).
  void SelectAll() {}

  // A choice from the list: OnClick, then a commit at once when Delay < 0.
  void Click() override;
  // A left press fires OnDroppingDown before the class library handles it.
  void WndProc(TMessage& Message) override;

  // The shared menu's commands do nothing on this platform (Undo is never
  // offered); cut and copy still let the clipboard manager look again.
  TAdvEditKind EditKind() const override { return ekComboBox; }
  TComboBoxStyle EditComboStyle() const override { return GetStyle(); }
  bool EditCanUndo() const override { return false; }
  std::string EditSelText() const override;
  int32_t EditSelLength() const override;
  int32_t EditTextLength() const override;
  void EditUndo() override {}
  void EditCut() override;
  void EditCopy() override;
  void EditPaste() override {}
  void EditDelete() override {}
  void EditSelectAll() override { SelectAll(); }

  // Never fired by the control itself.
  TNotifyEvent OnClose;
  // A left press on the control and the list's opening.
  TNotifyEvent OnDroppingDown;

protected:
  // A pending commit is cancelled first; then as for the edit, whoever
  // changed the text.
  void Change() override;
  // The class library's OnDropDown, then OnDroppingDown.
  void DropDown() override;
  // Commits what the change scheduled without asking DoValidate again.
  void InputTimerTick(TObject* Sender) override;

private:
  bool FDropDownOwnerDraw = false;
};

// Registers the three classes with their published members (the module's
// start).
void RegisterAdvEditClasses();
