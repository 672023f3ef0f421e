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

// The state of the input protocol that an edit and a combo box keep alike,
// and their share of the module's input delay timer.
class TAdvInputState {
public:
  int32_t Delay = 500;
  // The last text committed or set by the program.
  std::string LastText;
  // Set while the program sets the text through SetTextQuiet.
  bool Quiet = false;
  // Set between the class library's CM_ENTER and CM_EXIT.
  bool Entered = false;

  // Whether the shared timer counts for Tick now. A control that scheduled
  // a commit loses the timer to a newer change of another control; it then
  // owns nothing any more, whatever it scheduled before.
  static bool Owns(const TNotifyEvent& Tick);
  // The timer restarted for Tick: Interval milliseconds from now.
  static void Schedule(const TNotifyEvent& Tick, int32_t Interval);
  // Stops the timer and clears its handler when Tick owns it.
  static void Release(const TNotifyEvent& Tick);
};

class TAdvEdit : public TEdit, public IAdvEditCommands, public TAdvHelpTextHolder {
public:
  explicit TAdvEdit(TComponent* Owner = nullptr);
  // A scheduled commit dies with the control: the shared timer keeps no
  // handler of it.
  ~TAdvEdit() override;

  bool GetDefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(bool Value);
  int32_t GetDelay() const { return FInput.Delay; }
  void SetDelay(int32_t Value) { FInput.Delay = Value; }
  const std::string& GetLastText() const { return FInput.LastText; }
  // The colour the view's background shows: with DefaultColor the button
  // face colour while read-only, else the window colour; Color otherwise.
  TColor GetBackgroundColor() const;
  // The class library's read-only state; the background follows it.
  void SetReadOnly(bool Value);

  // Sets Text without committing it (LastText still follows).
  void SetTextQuiet(const std::string& Value);

  // The class library's cut and copy, then the clipboard manager checks the
  // clipboard again.
  void CutToClipboard();
  void CopyToClipboard();

  // After OnKeyDown: Return accepts or reverts, then selects all; Ctrl+X
  // and Ctrl+C cut and copy through the operations above.
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // Context requests without an own PopupMenu open GetPopupMenuHandler's
  // menu; help requests answer with HelpText; CM_TEXTCHANGED sets LastText;
  // CM_COLORCHANGED re-applies the background.
  void WndProc(TMessage& Message) override;
  // The view's background follows a bound view too.
  void BindToView() override;

  // The shared menu's commands (IAdvEditCommands).
  TAdvEditKind EditKind() const override { return ekEdit; }
  bool EditCanUndo() const override { return GetCanUndo(); }
  std::string EditSelText() const override { return GetSelText(); }
  int32_t EditSelLength() const override { return GetSelLength(); }
  int32_t EditTextLength() const override;
  void EditUndo() override { Undo(); }
  void EditCut() override { CutToClipboard(); }
  void EditCopy() override { CopyToClipboard(); }
  void EditPaste() override { PasteFromClipboard(); }
  void EditDelete() override { ClearSelection(); }
  void EditSelectAll() override { SelectAll(); }

  TNotifyEvent OnInput;
  TValidateEvent OnValidate;

  // The hooks of descendants (the parameter editors), in this order.
  // After the focus came and the class library recorded it; empty here.
  virtual void FocusEntered() {}
  // OnInput.
  virtual void DoInput();
  // The menu of context requests: the shared edit menu.
  virtual TAdvPopupMenuHandler* GetPopupMenuHandler();
  // OnValidate's answer (true without a handler).
  virtual bool DoValidate();

protected:
  // The class library's change handling (OnChange), then a change by the
  // user commits or schedules its commit.
  void Change() override;
  // The class library's enter handling, then FocusEntered.
  void DoEnter() override;
  // Leaving with a text other than LastText accepts or reverts it; then the
  // class library's exit handling (OnExit), also when that raised.
  void DoExit() override;
  void UpdateView() override;
  void Loaded() override;
  void EnabledChanged() override;
  // Whether the keyboard focus is here (as the framework or the class
  // library's enter and exit messages say).
  bool HasInputFocus() const { return FInput.Entered || Focused(); }

private:
  void CommitInput();
  void AcceptOrRevert();
  void InputTimerTick(TObject* Sender);
  TNotifyEvent TickMethod() { return TNotifyEvent(this, &TAdvEdit::InputTimerTick); }
  void ApplyBackground();

  TAdvInputState FInput;
  bool FDefaultColor = true;
};

class TAdvMemo : public TMemo, public IAdvEditCommands {
public:
  explicit TAdvMemo(TComponent* Owner = nullptr);

  bool GetDefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(bool Value);
  TColor GetBackgroundColor() const;
  void SetReadOnly(bool Value);

  void CutToClipboard();
  void CopyToClipboard();

  // Ctrl+X and Ctrl+C cut and copy through the operations above.
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // Context requests without an own PopupMenu open the shared menu;
  // CM_COLORCHANGED re-applies the background.
  void WndProc(TMessage& Message) override;
  // The view's background follows a bound view too.
  void BindToView() override;

  TAdvEditKind EditKind() const override { return ekEdit; }
  bool EditCanUndo() const override { return GetCanUndo(); }
  std::string EditSelText() const override { return GetSelText(); }
  int32_t EditSelLength() const override { return GetSelLength(); }
  int32_t EditTextLength() const override;
  void EditUndo() override { Undo(); }
  void EditCut() override { CutToClipboard(); }
  void EditCopy() override { CopyToClipboard(); }
  void EditPaste() override { PasteFromClipboard(); }
  void EditDelete() override { ClearSelection(); }
  void EditSelectAll() override { SelectAll(); }

protected:
  void UpdateView() override;
  void EnabledChanged() override;

private:
  void ApplyBackground();
  bool FDefaultColor = true;
};

class TAdvComboBox : public TComboBox, public IAdvEditCommands, public TAdvHelpTextHolder {
public:
  explicit TAdvComboBox(TComponent* Owner = nullptr);
  ~TAdvComboBox() override;

  bool GetDefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(bool Value);
  int32_t GetDelay() const { return FInput.Delay; }
  void SetDelay(int32_t Value) { FInput.Delay = Value; }
  const std::string& GetLastText() const { return FInput.LastText; }
  // With DefaultColor the window colour (a combo box is never read-only);
  // Color otherwise.
  TColor GetBackgroundColor() const;
  bool GetDropDownOwnerDraw() const { return FDropDownOwnerDraw; }
  // A new value makes the native control again; nothing else follows it.
  void SetDropDownOwnerDraw(bool Value);

  void SetTextQuiet(const std::string& Value);
  // The class library's selection from the program; its text becomes
  // LastText, as a Text from the program does (the class library sends no
  // text-changed notification for it), so that leaving the box does not
  // commit it.
  void SetItemIndex(int32_t Value);
  // Does nothing on this platform (the box's field keeps its selection).
  void SelectAll() {}

  // A choice from the list: OnClick, then a commit at once when Delay < 0.
  void Click() override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // A left press fires OnDroppingDown before the class library handles it;
  // help requests, CM_TEXTCHANGED and CM_COLORCHANGED as for the edit.
  void WndProc(TMessage& Message) override;
  // The view's background follows a bound view too.
  void BindToView() override;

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

  TNotifyEvent OnInput;
  TValidateEvent OnValidate;
  // Never fired by the control itself.
  TNotifyEvent OnClose;
  // A left press on the control and the list's opening.
  TNotifyEvent OnDroppingDown;

  virtual void FocusEntered() {}
  virtual void DoInput();
  virtual TAdvPopupMenuHandler* GetPopupMenuHandler();
  virtual bool DoValidate();

protected:
  // A pending commit is cancelled first; then as for the edit.
  void Change() override;
  // The class library's OnDropDown, then OnDroppingDown.
  void DropDown() override;
  void DoEnter() override;
  void DoExit() override;
  void UpdateView() override;
  void EnabledChanged() override;
  bool HasInputFocus() const { return FInput.Entered || Focused(); }

private:
  void CommitInput();
  void AcceptOrRevert();
  // Commits what the change scheduled without asking DoValidate again.
  void InputTimerTick(TObject* Sender);
  TNotifyEvent TickMethod() { return TNotifyEvent(this, &TAdvComboBox::InputTimerTick); }
  void ApplyBackground();

  TAdvInputState FInput;
  bool FDefaultColor = true;
  bool FDropDownOwnerDraw = false;
};

// Registers the three classes with their published members (the module's
// start).
void RegisterAdvEditClasses();
