// The dialogs that are small forms of their own: find, replace and the input
// box. Their forms have no interface file: the controls are made in code.
// Return presses the default button and Escape the cancel button (the
// form's dialog key); the window's close button counts as Cancel.

#include <algorithm>
#include <memory>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/StdCtrls.h"

// A dialog form: a form of its own window (no interface file) whose
// controls are placed for a client area of a fixed size.
class TDialogsFormsForm : public TForm {
public:
  explicit TDialogsFormsForm(TComponent* Owner) : TForm(Owner) {
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{biSystemMenu});
  }

  // Sizes the form for its client area and makes its window and views;
  // false without a display.
  bool Prepare(const std::string& Caption, int32_t ClientWidth, int32_t ClientHeight) {
    FClientWidth = ClientWidth;
    FClientHeight = ClientHeight;
    SetCaption(Caption);
    SetBounds(GetLeft(), GetTop(), ClientWidth, ClientHeight);
    HandleNeeded();
    if (GetWindowHandle() == nullptr) return false;
    for (int32_t I = 0; I < GetControlCount(); ++I)
      if (auto* Child = dynamic_cast<TWinControl*>(GetControl(I))) Child->HandleNeeded();
    FitFrame();
    return true;
  }

  template <class T>
  T* Add(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    auto* Control = new T(this);
    Control->SetBounds(Left, Top, Width, Height);
    Control->SetParent(this);
    return Control;
  }
  TLabel* AddLabel(const std::string& Caption, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    auto* Label = Add<TLabel>(Left, Top, Width, Height);
    Label->SetCaption(Caption);
    return Label;
  }
  TButton* AddButton(const std::string& Caption, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    auto* Button = Add<TButton>(Left, Top, Width, Height);
    Button->SetCaption(Caption);
    return Button;
  }
  template <class T>
  T* AddCheck(const std::string& Caption, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    auto* Check = Add<T>(Left, Top, Width, Height);
    Check->SetCaption(Caption);
    return Check;
  }

protected:
  void BoundsChanged() override {
    TForm::BoundsChanged();
    FitFrame();
  }

private:
  // A window's size is its frame's, and the window manager's decorations
  // are only known once it has framed the window: the frame grows or
  // shrinks until the client area has the size the controls were placed
  // for (a few rounds at most).
  void FitFrame() {
    OVHandle Window = GetWindowHandle();
    if (Window == nullptr || FClientWidth == 0 || FFitting || FFrameCorrections >= 4) return;
    const TRect Client = ObjectGetRectProp(Window, prWindowClientRect);
    const int32_t AddWidth = FClientWidth - Client.Width(), AddHeight = FClientHeight - Client.Height();
    if (AddWidth == 0 && AddHeight == 0) return;
    ++FFrameCorrections;
    FFitting = true;
    const TRect Frame = ObjectGetRectProp(Window, prWindowBounds);
    ObjectSetRectProp(Window, prWindowBounds,
                      Rect(Frame.Left, Frame.Top, Frame.Right + AddWidth, Frame.Bottom + AddHeight));
    FFitting = false;
  }
  int32_t FClientWidth = 0;
  int32_t FClientHeight = 0;
  int32_t FFrameCorrections = 0;
  bool FFitting = false;
};

namespace {

void DialogsFormsMove(OVHandle Window, int32_t Left, int32_t Top) {
  const TRect Frame = ObjectGetRectProp(Window, prWindowBounds);
  ObjectSetRectProp(Window, prWindowBounds, Rect(Left, Top, Left + Frame.Width(), Top + Frame.Height()));
}

}  // namespace

// --- find and replace -----------------------------------------------------------

class TFindDialogForm : public TDialogsFormsForm {
public:
  explicit TFindDialogForm(TComponent* Owner) : TDialogsFormsForm(Owner) {}

  // The controls, for the dialog; false without a display.
  bool Build(TFindDialog& Dialog, bool Replace) {
    FDialog = &Dialog;
    // Rows as high as the theme's edits and buttons (34 px): a frame below
    // a control's minimum would grow over its neighbour.
    int32_t Y = 12;
    AddLabel("Find what:", 12, Y + 7, 92, 20);
    FindEdit = Add<TEdit>(104, Y, 160, 34);
    if (Replace) {
      Y += 40;
      AddLabel("Replace with:", 12, Y + 7, 92, 20);
      ReplaceEdit = Add<TEdit>(104, Y, 160, 34);
    }
    Y += 44;
    WholeWord = AddCheck<TCheckBox>("Match whole word only", 12, Y, 180, 24);
    MatchCase = AddCheck<TCheckBox>("Match case", 12, Y + 28, 180, 24);
    if (!Replace) {
      Up = AddCheck<TRadioButton>("Up", 196, Y, 68, 24);
      Down = AddCheck<TRadioButton>("Down", 196, Y + 28, 68, 24);
    }
    FindNext = AddButton("Find Next", 276, 12, 100, 34);
    FindNext->SetDefault(true);
    FindNext->OnClick = TNotifyEvent(this, &TFindDialogForm::FindNextClick);
    int32_t ButtonY = 52;
    if (Replace) {
      ReplaceOne = AddButton("Replace", 276, ButtonY, 100, 34);
      ReplaceOne->OnClick = TNotifyEvent(this, &TFindDialogForm::ReplaceClick);
      ReplaceAll = AddButton("Replace All", 276, ButtonY + 40, 100, 34);
      ReplaceAll->OnClick = TNotifyEvent(this, &TFindDialogForm::ReplaceClick);
      ButtonY += 80;
    }
    Cancel = AddButton("Cancel", 276, ButtonY, 100, 34);
    Cancel->SetCancel(true);
    Cancel->OnClick = TNotifyEvent(this, &TFindDialogForm::CancelClick);
    OnClose = TCloseEvent(this, &TFindDialogForm::FormClose);
    return Prepare(Replace ? "Replace" : "Find", 388, std::max(Y + 28 + 24, ButtonY + 34) + 12);
  }

  // The dialog's text and options into the controls.
  void ShowState(const std::string& FindText, const std::string& ReplaceText, TFindOptions Options) {
    FindEdit->SetText(FindText);
    if (ReplaceEdit != nullptr) ReplaceEdit->SetText(ReplaceText);
    ShowOptions(Options);
  }
  void ShowOptions(TFindOptions Options) {
    const TClicksDisabledGuard QuietWholeWord(*WholeWord), QuietMatchCase(*MatchCase);
    WholeWord->SetChecked(Options.Contains(frWholeWord));
    WholeWord->SetVisible(!Options.Contains(frHideWholeWord));
    WholeWord->SetEnabled(!Options.Contains(frDisableWholeWord));
    MatchCase->SetChecked(Options.Contains(frMatchCase));
    MatchCase->SetVisible(!Options.Contains(frHideMatchCase));
    MatchCase->SetEnabled(!Options.Contains(frDisableMatchCase));
    if (Up != nullptr) {
      const TClicksDisabledGuard QuietUp(*Up), QuietDown(*Down);
      (Options.Contains(frDown) ? Down : Up)->SetChecked(true);
      for (TRadioButton* Direction : {Up, Down}) {
        Direction->SetVisible(!Options.Contains(frHideUpDown));
        Direction->SetEnabled(!Options.Contains(frDisableUpDown));
      }
    }
  }
  // The controls into the dialog's text and options.
  void ReadState(std::string& FindText, std::string& ReplaceText, TFindOptions& Options) const {
    FindText = FindEdit->GetText();
    if (ReplaceEdit != nullptr) ReplaceText = ReplaceEdit->GetText();
    auto Set = [&Options](TFindOption Option, bool On) {
      if (On)
        Options.Include(Option);
      else
        Options.Exclude(Option);
    };
    Set(frWholeWord, WholeWord->GetChecked());
    Set(frMatchCase, MatchCase->GetChecked());
    if (Down != nullptr) Set(frDown, Down->GetChecked());
  }

  TEdit* FindEdit = nullptr;
  TEdit* ReplaceEdit = nullptr;
  TCheckBox* WholeWord = nullptr;
  TCheckBox* MatchCase = nullptr;
  TRadioButton* Up = nullptr;
  TRadioButton* Down = nullptr;
  TButton* FindNext = nullptr;
  TButton* ReplaceOne = nullptr;
  TButton* ReplaceAll = nullptr;
  TButton* Cancel = nullptr;
  bool Shown = false;
  bool Placed = false;

private:
  void FindNextClick(TObject*) { FDialog->DoFind(); }
  void ReplaceClick(TObject* Sender) { FDialog->DoReplace(Sender == ReplaceAll); }
  void CancelClick(TObject*) { FDialog->CloseDialog(); }
  // The window's close button: the form hides, as Cancel does.
  void FormClose(TObject*, TCloseAction& Action) {
    Action = caHide;
    FDialog->FormClosed();
  }
  TFindDialog* FDialog = nullptr;
};

TFindDialog::TFindDialog(TComponent* Owner) : TCommonDialog(Owner) {}

TFindDialog::~TFindDialog() { delete FForm; }

void TFindDialog::TakeFromForm() const {
  if (FForm != nullptr && FForm->Shown) FForm->ReadState(FFindText, FReplaceText, FOptions);
}

const std::string& TFindDialog::GetFindText() const {
  TakeFromForm();
  return FFindText;
}

void TFindDialog::SetFindText(const std::string& Value) {
  TakeFromForm();
  FFindText = Value;
  if (FForm != nullptr) FForm->FindEdit->SetText(Value);
}

TFindOptions TFindDialog::GetOptions() const {
  TakeFromForm();
  return FOptions;
}

void TFindDialog::SetOptions(TFindOptions Value) {
  TakeFromForm();
  FOptions = Value;
  if (FForm != nullptr) FForm->ShowOptions(Value);
}

int32_t TFindDialog::GetLeft() const {
  if (FForm != nullptr && FForm->Placed) return ObjectGetRectProp(FForm->GetWindowHandle(), prWindowBounds).Left;
  return FLeft;
}

int32_t TFindDialog::GetTop() const {
  if (FForm != nullptr && FForm->Placed) return ObjectGetRectProp(FForm->GetWindowHandle(), prWindowBounds).Top;
  return FTop;
}

void TFindDialog::SetLeft(int32_t Value) { SetPosition(TPoint{Value, GetTop()}); }

void TFindDialog::SetTop(int32_t Value) { SetPosition(TPoint{GetLeft(), Value}); }

void TFindDialog::SetPosition(const TPoint& Value) {
  FLeft = Value.X;
  FTop = Value.Y;
  if (FForm != nullptr && FForm->Placed) DialogsFormsMove(FForm->GetWindowHandle(), FLeft, FTop);
}

bool TFindDialog::Execute() {
  if (FForm == nullptr) {
    auto* Form = CreateForm<TFindDialogForm>(nullptr);
    if (!Form->Build(*this, HasReplace())) {
      delete Form;
      return false;
    }
    FForm = Form;
    FForm->ShowState(FFindText, FReplaceText, FOptions);
  }
  OVHandle Window = FForm->GetWindowHandle();
  if (!FForm->Shown) {
    // The window manager would place a window shown again anew: it goes
    // where it was (or was put), else to the centre.
    if (FLeft >= 0 && FTop >= 0)
      DialogsFormsMove(Window, FLeft, FTop);
    else if (!FForm->Placed)
      FForm->SetPosition(poScreenCenter);
    FForm->Placed = true;
    FForm->Shown = true;
    FForm->Show();
    if (OnShow) OnShow(this);
  } else {
    FForm->BringToFront();
  }
  FForm->SetActiveControl(FForm->FindEdit);
  FForm->FindEdit->SelectAll();
  return true;
}

void TFindDialog::CloseDialog() {
  if (FForm == nullptr || !FForm->Shown) return;
  FormClosed();
  FForm->Hide();
}

void TFindDialog::FormClosed() {
  if (FForm == nullptr || !FForm->Shown) return;
  TakeFromForm();
  const TRect Frame = ObjectGetRectProp(FForm->GetWindowHandle(), prWindowBounds);
  FLeft = Frame.Left;
  FTop = Frame.Top;
  FForm->Shown = false;
  if (OnClose) OnClose(this);
}

bool TFindDialog::IsShowing() const { return FForm != nullptr && FForm->Shown; }

TCustomForm* TFindDialog::GetForm() const { return FForm; }

void TFindDialog::DoFind() {
  TakeFromForm();
  FOptions.Include(frFindNext);
  FOptions.Exclude(frReplace);
  FOptions.Exclude(frReplaceAll);
  if (OnFind) OnFind(this);
}

const std::string& TReplaceDialog::GetReplaceText() const {
  TakeFromForm();
  return FReplaceText;
}

void TReplaceDialog::SetReplaceText(const std::string& Value) {
  TakeFromForm();
  FReplaceText = Value;
  if (FForm != nullptr && FForm->ReplaceEdit != nullptr) FForm->ReplaceEdit->SetText(Value);
}

void TReplaceDialog::DoReplace(bool All) {
  TakeFromForm();
  FOptions.Exclude(frFindNext);
  FOptions.Include(All ? frReplaceAll : frReplace);
  FOptions.Exclude(All ? frReplace : frReplaceAll);
  if (OnReplace) OnReplace(this);
}

// --- the input box ----------------------------------------------------------------

namespace {

class TDialogsFormsInputBox : public TDialogsFormsForm {
public:
  explicit TDialogsFormsInputBox(TComponent* Owner) : TDialogsFormsForm(Owner) {}
  bool Build(const std::string& Caption, const std::string& Prompt, const std::string& Value) {
    // Edits and buttons as high as the theme's (34 px).
    AddLabel(Prompt, 12, 12, 320, 20);
    Edit = Add<TEdit>(12, 36, 320, 34);
    Edit->SetText(Value);
    TButton* Ok = AddButton("OK", 160, 82, 84, 34);
    Ok->SetDefault(true);
    Ok->SetModalResult(mrOk);
    TButton* Cancel = AddButton("Cancel", 248, 82, 84, 34);
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    return Prepare(Caption, 344, 128);
  }
  TEdit* Edit = nullptr;
};

}  // namespace

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  std::unique_ptr<TDialogsFormsInputBox> Box(CreateForm<TDialogsFormsInputBox>(nullptr));
  if (!Box->Build(Caption, Prompt, Value)) return false;
  // Centred on the active form, which it is modal on, else on the screen.
  Box->SetPosition(poScreenCenter);
  Box->SetActiveControl(Box->Edit);
  Box->Edit->SelectAll();
  if (Box->ShowModal() != mrOk) return false;
  Value = Box->Edit->GetText();
  return true;
}
