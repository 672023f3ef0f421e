// The animation-aware controls without a display: controls made in code on
// a plain form, bound to recording subjects; the focus as the form's
// CM_ENTER / CM_EXIT, keys as WM_KEYDOWN / WM_CHAR with the framework's
// shift bits, the clipboard through a stand-in.

#include "ui/AnimCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVRecords.h"
#include "controls/ControlSet.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessagesInput.h"

namespace {

using TLog = std::vector<std::string>;

// The subject's side of a value: state, key and a log of what the control
// asked it to change.
class TAnimCtrlsFakeBase {
public:
  // The defaults describe a plain enabled subject that can be animated but has no keys yet. A test
  // that needs another case assigns the whole set before it binds, because these fakes announce no
  // change and a control shows a new state once it is bound again.
  TAnimationSubjectState State{ssEnabled, ssAnimatable};
  bool KeyFrame = false;
  TLog Log;
  // Hands the log over and leaves it empty, so an expectation sees just what was asked since the
  // last Take. A check of Log.empty() after a Take therefore speaks about the later steps alone.
  TLog Take() { return std::exchange(Log, TLog()); }
};

class TFakeScalarSubject : public IAnimationScalarSubject, public TAnimCtrlsFakeBase {
public:
  explicit TFakeScalarSubject(std::string Value = "1.5") : Text(std::move(Value)) {}
  bool IsKeyFrame() override { return KeyFrame; }
  TAnimationSubjectState GetState() override { return State; }
  void GoToNextKey() override { Log.push_back("next"); }
  void GoToPreviousKey() override { Log.push_back("previous"); }
  // The flag is stored as well as logged, since a toggle has to read it back: the first toggle
  // finds false and logs "insert key", the next finds true and logs "remove key".
  void SetKeyFrame(bool Value) override {
    Log.push_back(Value ? "insert key" : "remove key");
    KeyFrame = Value;
  }
  void SetToDefault() override { Log.push_back("default"); }
  std::string GetText() override { return Text; }
  // A text with "x" is invalid.
  bool IsValidText(const std::string& Value) override { return Value.find('x') == std::string::npos; }
  // Stores whatever arrives without asking IsValidText, so an invalid text that slipped past the
  // control would show up in the log. Because the value is kept, binding again shows the committed
  // text: after "set 1.52" the subject answers "1.52".
  void SetText(const std::string& Value) override {
    Log.push_back("set " + Value);
    Text = Value;
  }
  std::string Text;
};

// A subject whose value can be picked: it tells its control the mode, as
// the adapters do.
class TFakeEyedropSubject : public TFakeScalarSubject, public IAnimationEyedropSubject {
public:
  using TFakeScalarSubject::TFakeScalarSubject;
  // Not owned, and set by the test once the control exists. While it is null the mode requests are
  // still logged but no mode is reported back, which is enough for a control that should not
  // eyedrop at all.
  IAnimationEyedropControl* Control = nullptr;
  void StopEyedropping() override { Mode("stop", ceOff); }
  void StartExplore() override { Mode("explore", ceExplore); }
  void StartEyedropper() override { Mode("eyedropper", ceEyedropper); }

private:
  // Logs the request first and then answers through the control's SetEyedropMode. This closes the
  // circle the tests rely on: a key or a panel click asks the subject, and the subject's answer
  // sets the mode that GetEyedropMode shows.
  void Mode(const char* What, TControlEyedropMode Mode) {
    Log.push_back(What);
    if (Control != nullptr) Control->SetEyedropMode(Mode);
  }
};

// The setters log but store nothing, so the value stays 0.5 and -1 whatever is pasted or typed.
// Each case of a table thus starts from the same subject, and the log tells which part was
// written, or both through SetText.
class TFakeComplexSubject : public IAnimationComplexSubject, public TAnimCtrlsFakeBase {
public:
  bool IsKeyFrame() override { return KeyFrame; }
  TAnimationSubjectState GetState() override { return State; }
  void GoToNextKey() override {}
  void GoToPreviousKey() override {}
  void SetKeyFrame(bool Value) override { KeyFrame = Value; }
  void SetToDefault() override {}
  std::string GetImagText() override { return Imag; }
  std::string GetRealText() override { return Real; }
  bool IsValidImagText(const std::string&) override { return true; }
  bool IsValidRealText(const std::string&) override { return true; }
  void SetImagText(const std::string& Text) override { Log.push_back("imag " + Text); }
  void SetRealText(const std::string& Text) override { Log.push_back("real " + Text); }
  void SetText(const std::string& RealText, const std::string& ImagText) override {
    Log.push_back("set " + RealText + " | " + ImagText);
  }
  std::string Real = "0.5", Imag = "-1";
};

// SetColor logs the colour in decimal followed by the opacity and keeps neither, so the values a
// test reads back after a change are the selector's own and not an echo of the subject. In the log
// 0x00FF00 reads as 65280.
class TFakeColorSubject : public IAnimationColorSubject, public TAnimCtrlsFakeBase {
public:
  bool IsKeyFrame() override { return KeyFrame; }
  TAnimationSubjectState GetState() override { return State; }
  void GoToNextKey() override {}
  void GoToPreviousKey() override {}
  void SetKeyFrame(bool Value) override { KeyFrame = Value; }
  void SetToDefault() override {}
  void StopEyedropper() override { Log.push_back("stop"); }
  TColor GetColor() override { return Color; }
  int32_t GetOpacity() override { return Opacity; }
  void SetColor(TColor Value, int32_t Alpha) override {
    Log.push_back("color " + std::to_string(Value) + " " + std::to_string(Alpha));
  }
  void StartEyedropper() override { Log.push_back("start"); }
  TColor Color = 0x123456;
  int32_t Opacity = 128;
};

// One object plays both clipboard roles: the manager that knows which kind of value is there, and
// the text itself. The two are independent, as WriteText sets no flag and the Copied calls touch
// no text, so a test can offer a well-formed text whose kind is denied, or the reverse.
class TFakeClipboard : public IAnimationClipboardManager, public IAnimationClipboardText {
public:
  bool Color = false, Complex = false;
  std::string Text;
  TLog Log;
  bool HasClipboardData() override { return Color || Complex; }
  void CheckClipboard() override {}
  bool HasColor() override { return Color; }
  bool HasComplex() override { return Complex; }
  void ColorCopied() override {
    Log.push_back("color copied");
    Color = true;
  }
  void ComplexCopied() override {
    Log.push_back("complex copied");
    Complex = true;
  }
  std::string ReadText() override { return Text; }
  void WriteText(const std::string& Value) override { Text = Value; }
};

// The key data of a key message with Shift and the keyboard's Ctrl (the
// framework's Command).
LPARAM AnimCtrlsShiftCtrl() { return ShiftBitsToKeyData(OVShiftShift | OVShiftCommand); }

// Types at the end of the text. Entering an edit selects all, so the caret has to move first or
// the typed text would replace the value: with "1.5" shown, typing "2" gives "1.52" and not "2".
// The size counts bytes, which equals characters for the ASCII texts used here.
void AnimCtrlsType(TAdvEdit& Edit, const std::string& Text) {
  Edit.SetSelStart(static_cast<int32_t>(Edit.GetText().size()));
  Edit.SetSelText(Text);
}

// Gives each test a form of its own and puts the fake clipboard in place of the program's in both
// roles. The menu handler and the eyedropper bar are shared by the whole program, so a test must
// not leave them pointing at its controls.
class AnimCtrlsTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartControlSet();
    StartAnimCtrls();
  }
  void SetUp() override {
    FormerManager = SetAnimationClipboardManager(std::shared_ptr<IAnimationClipboardManager>(Clip));
    FormerText = SetAnimationClipboardText(Clip.get());
    Form = std::make_unique<TForm>(nullptr);
  }
  void TearDown() override {
    // The form goes first, while the fake clipboard is still installed and the bar still works,
    // since its controls may use both as they end. The text role was given as a bare pointer, so
    // the former one has to be back before Clip is destroyed with the fixture.
    Form.reset();
    GetEyedropBar()->Hide();
    SetAnimationClipboardText(FormerText);
    SetAnimationClipboardManager(FormerManager);
  }
  // The form owns the control, so a test need not free it, though it may delete it early to see
  // what goes along. The default bounds are 100, 20, 80 x 21, and the positions expected of
  // indicators and panels are counted from them.
  template <class T>
  T* Make(int32_t Left = 100, int32_t Top = 20, int32_t Width = 80, int32_t Height = 21) {
    auto* Control = new T(Form.get());
    Control->SetParent(Form.get());
    Control->SetBounds(Left, Top, Width, Height);
    return Control;
  }
  // The marker panels on the form once posted releases have arrived.
  int32_t PanelCount() const {
    // A panel given up by a change of mode stays on the form until its posted release is handled.
    // Without this step, going from explore to eyedropper could count two panels instead of one.
    OVApplicationProcessMessages();
    int32_t Count = 0;
    for (int32_t I = 0; I < Form->GetControlCount(); ++I)
      if (dynamic_cast<TEyedropPanel*>(Form->GetControl(I)) != nullptr) ++Count;
    return Count;
  }

  std::shared_ptr<TFakeClipboard> Clip = std::make_shared<TFakeClipboard>();
  std::shared_ptr<IAnimationClipboardManager> FormerManager;
  IAnimationClipboardText* FormerText = nullptr;
  std::unique_ptr<TForm> Form;
};

// --- a number fitted to its edit

struct TFitCase {
  const char* Text;
  int32_t Width;  // in characters
  const char* Shown;
};

// One unit per character (the ellipsis is one).
int32_t CharacterWidth(const std::string& S) {
  // Counts the bytes that do not continue a UTF-8 sequence, that is, those whose top two bits are
  // not 10. The ellipsis takes three bytes but has a single leading one, so it counts as 1.
  return static_cast<int32_t>(std::count_if(S.begin(), S.end(), [](char C) { return (C & 0xC0) != 0x80; }));
}

TEST(AnimationFitNumberText, ANumberTooWideKeepsItsSignFirstDigitsAndExponent) {
  // The exponent and the ellipsis are set aside first and the rest of the width goes to the
  // leading characters. At width 12, "e-301" takes 5 and the ellipsis 1, which leaves 6 for
  // "4.6848"; with a minus sign the same 6 hold "-4.684". At width 3 nothing is left, yet one
  // digit stays, so the result is wider than asked.
  const TFitCase Cases[] = {
      {"4.684871234567890123e-301", 40, "4.684871234567890123e-301"},  // fits
      {"4.684871234567890123e-301", 12, "4.6848\u2026e-301"},
      {"-4.684871234567890123E+301", 12, "-4.684\u2026E+301"},
      {"4.684871234567890123e-301", 7, "4\u2026e-301"},  // no dot before the ellipsis
      {"4.684871234567890123e-301", 3, "4\u2026e-301"},  // at least one digit
      {"12345678901234567e5", 8, "12345\u2026e5"},
      {"1e300", 3, "1e300"},  // nothing to give
      {"-2.4681818181818181818", 8, "-2.4681818181818181818"},  // no exponent
      {"exp(1)e-3", 5, "exp(1)e-3"},  // not a number
      {"4.5e", 2, "4.5e"},
      {"4.5e-", 2, "4.5e-"},
      {"", 0, ""},
  };
  for (const TFitCase& C : Cases)
    EXPECT_EQ(AnimationFitNumberText(C.Text, C.Width, CharacterWidth), C.Shown) << C.Text << " in " << C.Width;
}

}  // namespace

TEST_F(AnimCtrlsTest, BindingShowsTheStateAndTheValueAndNeverWritesBack) {
  struct TCase {
    const char* Name;
    TAnimationSubjectState State;
    bool KeyFrame;
    bool Focused;
    const char* Text;
    TAnimationIndicatorState Indicator;
    bool Recording;
  } const Cases[] = {
      {"plain", {ssEnabled}, false, false, "1.5", isOff, false},
      {"ambiguous, unfocused", {ssEnabled, ssAmbiguous}, false, false, "", isOff, false},
      {"ambiguous, focused", {ssEnabled, ssAmbiguous}, false, true, "1.5", isOff, false},
      {"animated", {ssEnabled, ssAnimated}, false, false, "1.5", isAnimated, false},
      {"at a key, recording", {ssEnabled, ssAnimated, ssRecording}, true, false, "1.5", isKeyFrame, true},
      {"key frame without animation", {ssEnabled}, true, false, "1.5", isOff, false},
      {"disabled, modified", {ssModifiedParameterValue}, false, false, "1.5", isOff, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto* Edit = Make<TAnimationEdit>();
    auto Subject = std::make_shared<TFakeScalarSubject>();
    Subject->State = Case.State;
    Subject->KeyFrame = Case.KeyFrame;
    // The focus has to come before the binding, because an ambiguous value is shown as empty in an
    // unfocused edit and as its text in a focused one, and this case checks the choice made by
    // SetAdapter itself.
    if (Case.Focused) Edit->Perform(CM_ENTER);
    Edit->SetAdapter(Subject);
    EXPECT_EQ(Edit->GetText(), Case.Text);
    EXPECT_EQ(Edit->GetIndicator()->GetState(), Case.Indicator);
    EXPECT_EQ(Edit->GetIndicator()->GetRecording(), Case.Recording);
    EXPECT_EQ(Edit->GetEnabled(), Case.State.Contains(ssEnabled));
    EXPECT_EQ((Edit->GetFont().GetStyle() & fsBold) != 0, Case.State.Contains(ssModifiedParameterValue));
    EXPECT_EQ(Edit->GetAdapter(), Subject);
    // Leaving comes before the look at the log, so the check also covers the commit an edit could
    // make when it loses the focus.
    if (Case.Focused) Edit->Perform(CM_EXIT);
    EXPECT_TRUE(Subject->Log.empty()) << "showing a value is no input";
    delete Edit;
  }
}

TEST_F(AnimCtrlsTest, AnAmbiguousValueShowsTheFirstTextOnEnteringAndReturnWritesItOnce) {
  auto* Edit = Make<TAnimationEdit>();
  auto Subject = std::make_shared<TFakeScalarSubject>();
  Subject->State = {ssEnabled, ssAmbiguous, ssAnimated};
  Edit->SetAdapter(Subject);
  EXPECT_EQ(Edit->GetText(), "");
  Edit->Perform(CM_ENTER);
  EXPECT_EQ(Edit->GetText(), "1.5");
  EXPECT_EQ(Edit->GetSelLength(), 3) << "entering selects all";
  // The edit now holds "1.52". Return commits it and the subject stores it, so the later CM_EXIT
  // finds nothing left to write.
  AnimCtrlsType(*Edit, "2");
  Edit->Perform(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Subject->Take(), TLog{"set 1.52"});
  Edit->Perform(CM_EXIT);
  EXPECT_EQ(Edit->GetText(), "") << "still ambiguous: empty without the focus";
  EXPECT_TRUE(Subject->Log.empty()) << "leaving with the committed text writes nothing more";
  // An invalid text never reaches the subject.
  Edit->Perform(CM_ENTER);
  // This makes the text "1.52x", which the fake refuses because of the "x". Return then falls back
  // to the last good text and writes that one, so the log gets "set 1.52" a second time and
  // nothing with an "x".
  AnimCtrlsType(*Edit, "x");
  Edit->Perform(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Subject->Take(), TLog{"set 1.52"}) << "the last committed text comes back";
  Edit->Perform(CM_EXIT);
}

TEST_F(AnimCtrlsTest, BindingAgainKeepsWhatTheUserTypesButShowsANewValueOtherwise) {
  auto* Edit = Make<TAnimationEdit>();
  auto Subject = std::make_shared<TFakeScalarSubject>();
  Edit->SetAdapter(Subject);
  Edit->Perform(CM_ENTER);
  // From here to Return the edit holds input that the subject does not know. A binding in that
  // time must leave the text alone, although the subject still answers "1.5"; after the commit the
  // same call may replace the text again, even with the focus.
  AnimCtrlsType(*Edit, "2");
  // The tool binds its values again while the user types.
  Edit->SetAdapter(Subject);
  EXPECT_EQ(Edit->GetText(), "1.52") << "the typed text is lost";
  Edit->Perform(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Subject->Take(), TLog{"set 1.52"});
  // Nothing typed since the commit: a new value shows, focused or not.
  Subject->Text = "3";
  Edit->SetAdapter(Subject);
  EXPECT_EQ(Edit->GetText(), "3");
  Edit->Perform(CM_EXIT);
  Subject->Text = "4";
  Edit->SetAdapter(Subject);
  EXPECT_EQ(Edit->GetText(), "4");
  EXPECT_TRUE(Subject->Log.empty()) << "showing a value is no input";
}

TEST_F(AnimCtrlsTest, BindingNothingTurnsTheIndicatorOffAndKeepsTheEditsTextButEmptiesACombo) {
  auto* Edit = Make<TAnimationEdit>();
  auto* Combo = Make<TAnimationComboBox>(100, 60, 80, 24);
  auto Subject = std::make_shared<TFakeScalarSubject>("7");
  Subject->State = {ssEnabled, ssAnimated, ssRecording};
  Edit->SetAdapter(Subject);
  Combo->SetAdapter(Subject);
  EXPECT_EQ(Combo->GetText(), "7");
  Edit->SetAdapter(nullptr);
  Combo->SetAdapter(nullptr);
  EXPECT_EQ(Edit->GetText(), "7");
  EXPECT_EQ(Combo->GetText(), "");
  for (TAnimationIndicator* Indicator : {Edit->GetIndicator(), Combo->GetIndicator()}) {
    EXPECT_EQ(Indicator->GetState(), isOff);
    EXPECT_FALSE(Indicator->GetRecording());
  }
  // Each control shares ownership of its subject while bound. Binding null has to drop that share,
  // so the local variable is the one holder left; a higher count would mean that a control keeps
  // an unbound subject alive.
  EXPECT_EQ(Subject.use_count(), 1) << "the controls let go of their subject";
}

TEST_F(AnimCtrlsTest, ACheckBoxIsGrayedForDifferingValuesAndItsClicksWriteOneOrZero) {
  auto* Box = Make<TAnimationCheckBox>();
  struct TCase {
    const char* Text;
    bool Ambiguous;
    TCheckBoxState Expected;
  } const Cases[] = {{"1", false, cbChecked},   {"0", false, cbUnchecked}, {"-3", false, cbChecked},
                     {"abc", false, cbUnchecked}, {"1", true, cbGrayed}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    auto Subject = std::make_shared<TFakeScalarSubject>(Case.Text);
    if (Case.Ambiguous) Subject->State.Include(ssAmbiguous);
    Box->SetAdapter(Subject);
    EXPECT_EQ(Box->GetState(), Case.Expected);
    EXPECT_TRUE(Subject->Log.empty()) << "binding clicks nothing";
  }
  // Starting from "0" makes both assignments below real changes of state, so each of them writes
  // once.
  auto Subject = std::make_shared<TFakeScalarSubject>("0");
  Box->SetAdapter(Subject);
  Box->SetChecked(true);
  Box->SetChecked(false);
  EXPECT_EQ(Subject->Take(), (TLog{"set 1", "set 0"}));
}

TEST_F(AnimCtrlsTest, AListStyleComboSelectsTheValueAsItemIndex) {
  auto* Combo = Make<TAnimationComboBox>(100, 20, 120, 24);
  Combo->SetStyle(csDropDownList);
  for (const char* Item : {"zero", "one", "two", "three", "four"}) Combo->GetItems().Add(Item);
  struct TCase {
    const char* Text;
    // An index of -1 means that nothing is selected. It stands both for differing values and for a
    // text that is no number, so a list never shows an item the subject did not name.
    bool Ambiguous;
    int32_t Index;
  } const Cases[] = {{"3", false, 3}, {"3", true, -1}, {"abc", false, -1}, {"0", false, 0}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // The subject offers eyedropping here, so the refusal checked below comes from the list style
    // of the combo box and not from a subject that lacks the ability.
    auto Subject = std::make_shared<TFakeEyedropSubject>(Case.Text);
    if (Case.Ambiguous) Subject->State.Include(ssAmbiguous);
    Combo->SetAdapter(Subject);
    EXPECT_EQ(Combo->GetItemIndex(), Case.Index);
    EXPECT_FALSE(Combo->CanEyedrop()) << "a list never eyedrops";
    EXPECT_TRUE(Subject->Log.empty());
  }
  auto Subject = std::make_shared<TFakeScalarSubject>("1");
  Combo->SetAdapter(Subject);
  // Together these two calls stand for a user's pick and may write just once. The index is the
  // value in this style, so the subject gets "4" and not the item's caption "four".
  Combo->SetItemIndex(4);
  Combo->Click();
  EXPECT_EQ(Subject->Take(), TLog{"set 4"});
}

TEST_F(AnimCtrlsTest, ATrackBarTakesTheTextAsPositionAndMinForAnythingElse) {
  auto* Bar = Make<TAnimationTrackBar>();
  Bar->SetMin(10);
  Bar->SetMax(90);
  auto Subject = std::make_shared<TFakeScalarSubject>("42");
  Subject->State = {ssModifiedParameterValue};
  Bar->SetAdapter(Subject);
  EXPECT_EQ(Bar->GetPosition(), 42);
  EXPECT_FALSE(Bar->GetEnabled());
  EXPECT_EQ(Bar->GetFont().GetStyle() & fsBold, 0) << "the track bar takes no font from the state";
  // The text has to be a whole number. "4.5" is not cut to 4 but counts as no number, so the bar
  // goes to its minimum of 10, and moving it there by binding is not written back to the subject.
  Subject->Text = "4.5";
  Bar->SetAdapter(Subject);
  EXPECT_EQ(Bar->GetPosition(), 10);
  EXPECT_TRUE(Subject->Log.empty());
}

TEST_F(AnimCtrlsTest, TheIndicatorStandsBesideItsControlAndFollowsIt) {
  auto* Edit = Make<TAnimationEdit>(100, 20, 80, 21);
  TAnimationIndicator* Indicator = Edit->GetIndicator();
  EXPECT_EQ(Indicator->GetParent(), Form.get());
  EXPECT_EQ(Indicator->GetWidth(), 7);
  EXPECT_EQ(Indicator->GetHeight(), 9);
  EXPECT_EQ(Edit->GetIndicatorSpacing(), 3);
  // The indicator stands to the left by its own width and the spacing: 100 - 3 - 7 = 90. It is
  // centred vertically: 20 + (21 - 9) / 2 = 26.
  EXPECT_EQ(Indicator->GetLeft(), 90);
  EXPECT_EQ(Indicator->GetTop(), 26);
  Edit->SetIndicatorPosition(ipRight);
  // On the right the width of the indicator no longer matters, just the edge and the spacing: 100
  // + 80 + 3 = 183. After the move below it is 10 + 60 + 3 = 73, and with a spacing of 5 it is 75.
  EXPECT_EQ(Indicator->GetLeft(), 183);
  Edit->SetBounds(10, 40, 60, 10);
  EXPECT_EQ(Indicator->GetLeft(), 73);
  EXPECT_EQ(Indicator->GetTop(), 40) << "(10 - 9) div 2 is 0";
  Edit->SetIndicatorSpacing(5);
  EXPECT_EQ(Indicator->GetLeft(), 75);
  // Scaling the indicator by 2/1 scales the distance kept by its control as well, from 5 to 10, so
  // the gap grows with the sizes.
  Indicator->ChangeScale(2, 1);
  EXPECT_EQ(Edit->GetIndicatorSpacing(), 10);

  auto* Bar = Make<TAnimationTrackBar>(100, 20, 65, 17);
  // A track bar lifts its indicator by 2 pixels from the centred place: 20 + 4 - 2 = 22.
  EXPECT_EQ(Bar->GetIndicator()->GetTop(), 20 + (17 - 9) / 2 - 2);

  // A new parent takes the indicator along.
  auto* Panel = new TPanel(Form.get());
  Panel->SetParent(Form.get());
  Edit->SetParent(Panel);
  // The indicator is a sibling of its control and not a child, so it does not move along by
  // itself; left on the form it would be placed in the coordinates of the wrong parent.
  EXPECT_EQ(Indicator->GetParent(), Panel);
}

TEST_F(AnimCtrlsTest, ShiftCtrlKTogglesTheKeyAndTheEditTypesNothingWithShiftCtrl) {
  auto* Edit = Make<TAnimationEdit>();
  TLog Seen;
  // Records what reaches the ordinary key events. It derives from TObject because the event types
  // bind an object and a method, and it has to outlive the edit's use of them; the form is freed
  // in TearDown, but no key is sent after this test's body.
  struct TKeys : TObject {
    TLog* Seen;
    void Down(TObject*, uint16_t& Key, TShiftState) { Seen->push_back("down " + std::to_string(Key)); }
    void Press(TObject*, char& Key) { Seen->push_back(std::string("press ") + Key); }
  } Keys;
  Keys.Seen = &Seen;
  Edit->OnKeyDown = TKeyEvent(&Keys, &TKeys::Down);
  Edit->OnKeyPress = TKeyPressEvent(&Keys, &TKeys::Press);
  // Unbound: nothing happens, nothing raises.
  Edit->Perform(WM_KEYDOWN, 'K', AnimCtrlsShiftCtrl());
  auto Subject = std::make_shared<TFakeScalarSubject>();
  Edit->SetAdapter(Subject);
  Edit->Perform(WM_KEYDOWN, 'K', AnimCtrlsShiftCtrl());
  Edit->Perform(WM_KEYDOWN, 'K', AnimCtrlsShiftCtrl());
  EXPECT_EQ(Subject->Take(), (TLog{"insert key", "remove key"}));
  EXPECT_TRUE(Seen.empty()) << "the inherited key handling never sees the command";
  // The key-down already did the work, but the character message follows it. A result of 1 says
  // the message was handled, so no "K" ends up in the text.
  EXPECT_EQ(Edit->Perform(WM_CHAR, 'K', AnimCtrlsShiftCtrl()), 1);
  EXPECT_TRUE(Seen.empty());
  // One modifier alone is not the command. Shift with the character and Command with the key both
  // pass on to the ordinary events, 75 being the code of 'K', and the subject hears nothing.
  Edit->Perform(WM_CHAR, 'K', ShiftBitsToKeyData(OVShiftShift));
  Edit->Perform(WM_KEYDOWN, 'K', ShiftBitsToKeyData(OVShiftCommand));
  EXPECT_EQ(Seen, (TLog{"press K", "down 75"}));
  EXPECT_TRUE(Subject->Log.empty());
}

TEST_F(AnimCtrlsTest, ExploreThenEyedropperLeavesOnePanelAndNoInputIsCommittedMeanwhile) {
  auto* Edit = Make<TAnimationEdit>(100, 20, 80, 21);
  auto Subject = std::make_shared<TFakeEyedropSubject>();
  Subject->Control = Edit;
  Edit->SetAdapter(Subject);
  // With a delay of 0 the edit commits typing at once and without Return. That makes the silence
  // during the eyedropper mode meaningful, and it is how the "8" at the end reaches the subject.
  Edit->SetDelay(0);
  EXPECT_TRUE(Edit->CanEyedrop());
  Edit->Perform(WM_KEYDOWN, 'X', AnimCtrlsShiftCtrl());
  EXPECT_EQ(Edit->GetEyedropMode(), ceExplore);
  ASSERT_NE(Edit->GetMarkerPanel(), nullptr);
  EXPECT_EQ(Edit->GetMarkerPanel()->GetHint(), "Stop Exploring|");
  Edit->Perform(WM_KEYDOWN, 'E', AnimCtrlsShiftCtrl());
  EXPECT_EQ(Edit->GetEyedropMode(), ceEyedropper);
  EXPECT_EQ(PanelCount(), 1);
  ASSERT_NE(Edit->GetMarkerPanel(), nullptr);
  EXPECT_EQ(Edit->GetMarkerPanel()->GetMode(), ceEyedropper);
  EXPECT_EQ(Edit->GetMarkerPanel()->GetHint(), "Stop Eyedropping|");
  // The edit covers 100 to 180 and 20 to 41. With 2 pixels left free at the top, bottom and right,
  // the panel is 21 - 4 = 17 high and just as wide: from 178 - 17 = 161 to 178, and from 22 to 39.
  EXPECT_EQ(Edit->GetMarkerPanel()->GetBoundsRect(), Rect(161, 22, 178, 39)) << "the square at the right end";
  EXPECT_EQ(Subject->Take(), (TLog{"explore", "eyedropper"}));

  // What the eyedropper previews is shown but never committed.
  Edit->Perform(CM_ENTER);
  AnimCtrlsType(*Edit, "9");
  EXPECT_TRUE(Subject->Log.empty());
  // A click on the panel ends the mode through the subject.
  Edit->GetMarkerPanel()->Click();
  EXPECT_EQ(Subject->Take(), TLog{"stop"});
  EXPECT_EQ(Edit->GetEyedropMode(), ceOff);
  EXPECT_EQ(PanelCount(), 0);
  EXPECT_EQ(GetEyedropBar()->GetTarget(), Edit) << "back in ceOff with the focus: the bar again";
  // The previewed "9" stayed in the text though it was not written. Typing after the mode has
  // ended commits the whole text, hence "1.5", "9" and "8" together as "1.598".
  AnimCtrlsType(*Edit, "8");
  EXPECT_EQ(Subject->Take(), TLog{"set 1.598"});
  Edit->Perform(CM_EXIT);
}

// The bar shows only over its control's active window: another window
// (of the program or not) that becomes active hides it until the control's
// window is active again; a lost focus or a moved control lets it go.
TEST(EyedropBarTick, TheBarShowsOnlyWhileItsFocusedControlsWindowIsActive) {
  // The first three conditions decide whether the bar keeps its target; if one of them fails, the
  // activity of the window no longer matters and the bar lets go. With all three met, an inactive
  // window hides the bar but keeps the target, so it can come back.
  const struct {
    bool HasTarget, Focused, InPlace, Active;
    TEyedropBarTick Action;
  } Cases[] = {
      {true, true, true, true, ebtShow},         {true, true, true, false, ebtHideForNow},
      {true, false, true, true, ebtLetGo},       {true, false, true, false, ebtLetGo},
      {true, true, false, true, ebtLetGo},       {true, true, false, false, ebtLetGo},
      {false, false, false, false, ebtLetGo},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(EyedropBarTickAction(C.HasTarget, C.Focused, C.InPlace, C.Active), C.Action)
        << C.HasTarget << C.Focused << C.InPlace << C.Active;
}

TEST_F(AnimCtrlsTest, TheEyedropBarIsOfferedOnlyForControlsThatCanEyedrop) {
  TEyedropBar* Bar = GetEyedropBar();
  auto* Plain = Make<TAnimationEdit>(100, 20);
  // This subject does not implement IAnimationEyedropSubject, so the edit cannot eyedrop and
  // entering it must not give the bar a target.
  Plain->SetAdapter(std::make_shared<TFakeScalarSubject>());
  Plain->Perform(CM_ENTER);
  EXPECT_EQ(Bar->GetTarget(), nullptr);
  Plain->Perform(CM_EXIT);

  auto* Combo = Make<TAnimationComboBox>(100, 60, 120, 24);
  auto Subject = std::make_shared<TFakeEyedropSubject>();
  Subject->Control = Combo;
  Combo->SetAdapter(Subject);
  Combo->Perform(CM_ENTER);
  EXPECT_EQ(Bar->GetTarget(), Combo);
  EXPECT_TRUE(Bar->GetTimer()->GetEnabled()) << "the bar shows at the next tick";
  // The bar is cleared by hand so that the null target checked after the mode ends shows that the
  // combo box did not bring it back, and is not blurred by the target set on entering.
  Bar->Hide();
  Combo->Perform(WM_KEYDOWN, 'E', AnimCtrlsShiftCtrl());
  ASSERT_NE(Combo->GetMarkerPanel(), nullptr);
  // The drop-down button stays free: 2 + 2 pixels in, 16 more on the right.
  EXPECT_EQ(Combo->GetMarkerPanel()->GetBoundsRect(), Rect(184, 64, 200, 80));
  Combo->Perform(WM_KEYDOWN, 'E', AnimCtrlsShiftCtrl());
  EXPECT_EQ(Combo->GetEyedropMode(), ceOff);
  EXPECT_EQ(Bar->GetTarget(), nullptr) << "a combo box back in ceOff does not show the bar again";
  EXPECT_EQ(Subject->Take(), (TLog{"eyedropper", "stop"}));

  // The target's end hides the bar.
  Bar->ShowFor(Combo);
  // The bar lives longer than the control and holds a plain pointer to it. It has to forget the
  // target and stop its timer now, or the next tick would use a freed control.
  delete Combo;
  EXPECT_EQ(Bar->GetTarget(), nullptr);
  EXPECT_FALSE(Bar->GetTimer()->GetEnabled());
}

TEST_F(AnimCtrlsTest, AComplexValueCopiesAsRealSlashImagAndPastesSplitAtTheFirstSlash) {
  auto* Real = Make<TAnimationRealEdit>(100, 20);
  auto* Imag = Make<TAnimationImagEdit>(100, 50);
  auto Subject = std::make_shared<TFakeComplexSubject>();
  Real->SetAdapter(Subject);
  Imag->SetAdapter(Subject);
  EXPECT_EQ(Real->GetText(), "0.5");
  EXPECT_EQ(Imag->GetText(), "-1");
  // The copy starts from the imaginary edit and still takes both parts, since the two edits share
  // one subject that knows the whole value.
  Imag->Perform(WM_KEYDOWN, 'C', AnimCtrlsShiftCtrl());
  EXPECT_EQ(Clip->Text, "0.5/-1");
  EXPECT_EQ(Clip->Log, TLog{"complex copied"});

  struct TCase {
    const char* Text;
    bool HasComplex;
    TLog Expected;
  } const Cases[] = {
      {"0.5/-1", true, {"set 0.5 | -1"}},
      {"1/2/3", true, {"set 1 | 2/3"}},  // the subject judges "2/3"
      {"abc", true, {}},
      {"1/2", false, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Clip->Text = Case.Text;
    Clip->Complex = Case.HasComplex;
    // The paste asks the manager for the kind first and then splits the text at its first slash.
    // "1/2/3" gives 1 and "2/3", "abc" has no slash and writes nothing, and "1/2" would split well
    // but is refused because no complex value is announced.
    Real->Perform(WM_KEYDOWN, 'V', AnimCtrlsShiftCtrl());
    EXPECT_EQ(Subject->Take(), Case.Expected);
  }
  // Each edit writes its own part.
  Real->Perform(CM_ENTER);
  AnimCtrlsType(*Real, "7");
  Real->Perform(WM_KEYDOWN, VK_RETURN, 0);
  Real->Perform(CM_EXIT);
  EXPECT_EQ(Subject->Take(), TLog{"real 0.57"});
}

TEST_F(AnimCtrlsTest, AColourCopiesPositiveAtFullOpacityAndPastesBackExactly) {
  auto* Source = Make<TAnimationColorSelector>(100, 20);
  auto* Target = Make<TAnimationColorSelector>(100, 60);
  // Made without an owner or a parent, so what is read here are the defaults set by the
  // constructor, untouched by the form or by Make's bounds.
  const TAnimationColorSelector Fresh(nullptr);
  EXPECT_EQ(Fresh.GetWidth(), 105);
  EXPECT_EQ(Fresh.GetHeight(), 21);
  EXPECT_TRUE(Fresh.GetDualView());
  EXPECT_EQ(Fresh.GetCheckerSize(), 6);
  EXPECT_EQ(Fresh.GetOpacity(), 255);
  EXPECT_TRUE(Fresh.GetPreviewEnabled());
  auto Subject = std::make_shared<TFakeColorSubject>();
  Target->SetAdapter(Subject);
  Source->SetColorAndOpacity(0xFEDCBA, 255);
  Source->CopyColor();
  // The opacity takes the bits above the 24 of the colour: 255 * 16777216 + 16702650 = 4294892730.
  // In 32 signed bits this would come out negative.
  EXPECT_EQ(Clip->Text, "4294892730") << "(255 shl 24) + 0xFEDCBA in 64 bits";
  EXPECT_EQ(Clip->Log, TLog{"color copied"});
  Target->PasteColor();
  EXPECT_EQ(Target->GetColor(), 0xFEDCBAu);
  EXPECT_EQ(Target->GetOpacity(), 255);
  EXPECT_EQ(Subject->Take(), TLog{"color 16702650 255"});

  struct TCase {
    const char* Text;
    TColor Color;
    int32_t Opacity;
  } const Cases[] = {
      {"-1", 0xFFFFFF, 255},
      {"abc", 0xFFFFFF, 255},                   // not an integer: nothing
      {"99999999999999999999", 0xFFFFFF, 255},  // beyond 64 bits: nothing
      {"305419896", 0x345678, 0x12},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Clip->Text = Case.Text;
    Target->PasteColor();
    EXPECT_EQ(Target->GetColor(), Case.Color);
    EXPECT_EQ(Target->GetOpacity(), Case.Opacity);
  }
}

TEST_F(AnimCtrlsTest, TheColourSelectorPreviewsOnlyWhenAskedAndBindsWithoutChanges) {
  auto* Selector = Make<TAnimationColorSelector>();
  struct TEvents : TObject {
    TAnimationColorSelector* Selector = nullptr;
    TLog Heard;
    bool Raise = false;
    void Change(TObject*) { Heard.push_back("change"); }
    // Plays the colour dialog: while it is open it sets a colour as a preview and then, if asked,
    // fails. The entry is logged before the colour changes, so a preview is heard after "select".
    void Select(TObject*) {
      Heard.push_back(Selector->GetSelecting() ? "select (selecting)" : "select");
      // The colour dialog's preview.
      Selector->SetColorAndOpacity(0x00FF00, 40);
      if (Raise) throw std::runtime_error("dialog failed");
    }
  } Events;
  Events.Selector = Selector;
  Selector->OnChange = TNotifyEvent(&Events, &TEvents::Change);
  Selector->OnSelect = TNotifyEvent(&Events, &TEvents::Select);
  auto Subject = std::make_shared<TFakeColorSubject>();
  Selector->SetAdapter(Subject);
  EXPECT_EQ(Selector->GetColor(), 0x123456u);
  EXPECT_EQ(Selector->GetOpacity(), 128);
  EXPECT_TRUE(Events.Heard.empty()) << "binding changes nothing";
  Selector->SetColorAndOpacity(0x123456, 128);
  EXPECT_TRUE(Events.Heard.empty()) << "the same colour is no change";

  Selector->SetPreviewEnabled(false);
  Selector->Click();
  EXPECT_EQ(Events.Heard, TLog{"select (selecting)"}) << "no preview while selecting";
  EXPECT_TRUE(Subject->Log.empty());
  // This colour differs from the previewed one, so it is a real change. It shows that the preview
  // setting holds back changes during a selection and not those made afterwards.
  Selector->SetColorAndOpacity(0x0000FF, 40);
  EXPECT_EQ(Subject->Take(), TLog{"color 255 40"}) << "outside the selection a change goes through";

  Selector->SetPreviewEnabled(true);
  Events.Heard.clear();
  Events.Raise = true;
  // The preview was passed on before the exception, so "change" and the colour 65280 at 40 are
  // still expected. The selecting flag must be cleared on this path too, or the selector would go
  // on treating later changes as previews.
  EXPECT_THROW(Selector->DoSelect(), std::runtime_error);
  EXPECT_FALSE(Selector->GetSelecting()) << "cleared on the way out";
  EXPECT_EQ(Events.Heard, (TLog{"select (selecting)", "change"}));
  EXPECT_EQ(Subject->Take(), TLog{"color 65280 40"});

  Selector->ToggleEyedropper();
  Selector->ToggleEyedropper();
  EXPECT_EQ(Subject->Take(), (TLog{"start", "stop"}));
}

TEST_F(AnimCtrlsTest, TheMenuShowsWhatTheControlAndItsSubjectAllow) {
  TAnimationPopupMenuHandler& Menu = *GetAnimationPopupMenuHandler();
  using H = TAnimationPopupMenuHandler;
  auto* Edit = Make<TAnimationEdit>();
  auto* Selector = Make<TAnimationColorSelector>(100, 60);
  auto* Real = Make<TAnimationRealEdit>(100, 100);
  auto Scalar = std::make_shared<TFakeScalarSubject>();
  Edit->SetAdapter(Scalar);
  Selector->SetAdapter(std::make_shared<TFakeColorSubject>());
  Real->SetAdapter(std::make_shared<TFakeComplexSubject>());

  struct TCase {
    const char* Name;
    TControl* Control;
    TAnimationSubjectState State;
    bool KeyFrame;
    std::vector<H::TItem> Visible;
    std::vector<H::TItem> Disabled;
    // Whether the standard edit items such as Select All are shown: yes for the edits, no for the
    // colour selector, which has no text.
    bool Standard;
  } const Cases[] = {
      {"animatable without keys",
       Edit,
       {ssEnabled, ssAnimatable},
       false,
       {H::miInsertKey, H::miKeySeparator, H::miPreviousKey, H::miNextKey, H::miGoSeparator},
       {H::miPreviousKey, H::miNextKey},
       true},
      {"at a key, with a default",
       Edit,
       {ssEnabled, ssAnimatable, ssAnimated, ssCanGoToNextKey, ssCanSetToDefault},
       true,
       {H::miRemoveKey, H::miKeySeparator, H::miPreviousKey, H::miNextKey, H::miGoSeparator, H::miSetToDefault,
        H::miDefaultSeparator},
       {H::miPreviousKey, H::miSetToDefault},
       true},
      {"not animatable", Edit, {ssEnabled}, false, {}, {}, true},
      {"complex edit",
       Real,
       {ssEnabled},
       false,
       {H::miCopyComplex, H::miPasteComplex, H::miComplexSeparator},
       {H::miPasteComplex},
       true},
      {"colour selector",
       Selector,
       {ssEnabled},
       false,
       {H::miSelectColor, H::miRandomize, H::miSelectSeparator, H::miColorEyedropper, H::miColorEyedropSeparator,
        H::miCopyColor, H::miPasteColor},
       {H::miPasteColor},
       false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto* Control = dynamic_cast<IAnimationControl*>(Case.Control);
    // The subjects of the selector and the complex edit are held by their controls alone, so the
    // test gets back to them through the adapter and casts across to the shared base. That base
    // carries the state and the key for each kind of fake.
    auto* Base = dynamic_cast<TAnimCtrlsFakeBase*>(Control->GetAdapter().get());
    Base->State = Case.State;
    Base->KeyFrame = Case.KeyFrame;
    // The visible items follow the state: KeyFrame chooses between Insert and Remove, and
    // ssCanSetToDefault shows the default item, which stays disabled until
    // ssModifiedParameterValue is there too. Without ssCanGoToPreviousKey the item for the
    // previous key is shown but disabled.
    Menu.UpdateAnimationItems(Case.Control);
    Menu.UpdateItemStates(Case.Control);
    for (int32_t I = 0; I < H::ItemCount; ++I) {
      const auto Item = static_cast<H::TItem>(I);
      SCOPED_TRACE(Menu.GetItem(Item)->GetCaption());
      const bool Visible = std::find(Case.Visible.begin(), Case.Visible.end(), Item) != Case.Visible.end();
      EXPECT_EQ(Menu.GetItem(Item)->GetVisible(), Visible);
      // The enabled state of a hidden item is left unchecked, as the user cannot reach it.
      if (!Visible) continue;
      const bool Disabled = std::find(Case.Disabled.begin(), Case.Disabled.end(), Item) != Case.Disabled.end();
      EXPECT_EQ(Menu.GetItem(Item)->GetEnabled(), !Disabled);
    }
    EXPECT_EQ(Menu.GetSelectAllItem()->GetVisible(), Case.Standard);
  }

  // "&Paste" follows the clipboard manager; copying a colour enables it.
  Selector->CopyColor();
  Menu.UpdateAnimationItems(Selector);
  EXPECT_TRUE(Menu.GetItem(H::miPasteColor)->GetEnabled());

  // An eyedropping control checks its mode; the commands act on the
  // control the menu was opened for.
  auto* Picking = Make<TAnimationEdit>(100, 140);
  auto Subject = std::make_shared<TFakeEyedropSubject>();
  Subject->Control = Picking;
  Picking->SetAdapter(Subject);
  Picking->ToggleExplore();
  // With both the default and the modified flag set, "Set to default" is enabled, so the click on
  // it below can act.
  Subject->State = {ssEnabled, ssAnimatable, ssCanSetToDefault, ssModifiedParameterValue};
  Menu.UpdateAnimationItems(Picking);
  EXPECT_TRUE(Menu.GetItem(H::miExplore)->GetVisible());
  EXPECT_TRUE(Menu.GetItem(H::miExplore)->GetChecked());
  EXPECT_FALSE(Menu.GetItem(H::miEyedropper)->GetChecked());
  // The menu is one for all controls, and its commands find their control through the popup
  // component. Setting it stands for opening the menu over this edit; "explore" in the expected
  // log comes from the ToggleExplore before.
  Menu.GetMenu()->SetPopupComponent(Picking);
  Menu.GetItem(H::miEyedropper)->Click();
  Menu.GetItem(H::miInsertKey)->Click();
  Menu.GetItem(H::miSetToDefault)->Click();
  EXPECT_EQ(Subject->Take(), (TLog{"explore", "eyedropper", "insert key", "default"}));
  EXPECT_EQ(Picking->GetEyedropMode(), ceEyedropper);
  // Without a subject the commands do nothing.
  Picking->SetAdapter(nullptr);
  Menu.GetItem(H::miRemoveKey)->Click();
  // The handler outlives the form, so it must not keep a pointer to an edit that is freed in
  // TearDown.
  Menu.GetMenu()->SetPopupComponent(nullptr);
}

TEST_F(AnimCtrlsTest, TheMenuHoldsTheTableBeforeTheStandardItems) {
  TAnimationPopupMenuHandler& Menu = *GetAnimationPopupMenuHandler();
  using H = TAnimationPopupMenuHandler;
  TMenuItem* Items = Menu.GetMenu()->GetItems();
  // The handler's own items come first, in the order of TItem, and the eight standard ones follow,
  // beginning with Undo. An item added to the enumeration therefore has to take the same place in
  // the menu.
  ASSERT_EQ(Items->GetCount(), H::ItemCount + 8);
  for (int32_t I = 0; I < H::ItemCount; ++I) EXPECT_EQ(Items->GetItem(I), Menu.GetItem(static_cast<H::TItem>(I)));
  EXPECT_EQ(Items->GetItem(H::ItemCount), Menu.GetUndoItem());
  const TShortCut Command = scShift | scCtrl;
  EXPECT_EQ(Menu.GetItem(H::miInsertKey)->GetShortCut(), Command | 'K');
  EXPECT_EQ(Menu.GetItem(H::miExplore)->GetShortCut(), Command | 'X');
  EXPECT_EQ(Menu.GetItem(H::miPasteComplex)->GetShortCut(), Command | 'V');
  // The animation images are appended to the menu's list from the base index on. There are six, as
  // the count below says, so + 5 is the last one; copying a colour uses index 2 of the list
  // without the base.
  EXPECT_EQ(Menu.GetItem(H::miExplore)->GetImageIndex(), Menu.GetBaseImageIndex() + 5);
  EXPECT_EQ(Menu.GetItem(H::miCopyColor)->GetImageIndex(), 2);
  EXPECT_EQ(Menu.GetItem(H::miColorEyedropper)->GetHint(),
            "Toggles Eyedropper mode to pick a color from any open fractal window or gradient editor.");
  EXPECT_EQ(Menu.GetImages()->GetCount(), Menu.GetBaseImageIndex() + 6);
}

TEST_F(AnimCtrlsTest, AControlFreedInEyedropModeTakesItsPanelAlong) {
  auto* Edit = Make<TAnimationEdit>();
  auto Subject = std::make_shared<TFakeEyedropSubject>();
  Subject->Control = Edit;
  Edit->SetAdapter(Subject);
  Edit->ToggleEyedropper();
  // The panel is a child of the form and not of the edit, so freeing the edit does not remove it
  // by itself; the edit has to see to it. The count afterwards handles the posted messages first,
  // which gives a release by message the chance to arrive.
  ASSERT_EQ(PanelCount(), 1);
  delete Edit;
  EXPECT_EQ(PanelCount(), 0);
  EXPECT_EQ(Form->GetControlCount(), 0) << "the indicator goes with its control";
}
