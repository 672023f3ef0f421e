// The edits of the control set in a shown form: keys typed into the focused
// edit go through the framework's entry, the class library's change and
// the shared input delay timer (fired by hand) to OnInput; Return and
// moving the focus to another control accept or revert; the backgrounds
// follow the read-only state on the screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/controls/FormGuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

namespace {

class TAdvEditGuiLog : public TObject {
public:
  std::vector<std::string> Seen;
  void Input(TObject* Sender) {
    auto* Edit = static_cast<TAdvEdit*>(Sender);
    Seen.push_back("input " + Edit->GetName() + " " + Edit->GetText());
  }
  void Validate(TObject* Sender, bool& IsValid) {
    IsValid = static_cast<TAdvEdit*>(Sender)->GetText().find('x') == std::string::npos;
  }
  void ComboInput(TObject* Sender) {
    auto* Combo = static_cast<TAdvComboBox*>(Sender);
    Seen.push_back("input " + Combo->GetName() + " " + Combo->GetText());
  }
  void Enter(TObject* Sender) { Seen.push_back("enter " + static_cast<TComponent*>(Sender)->GetName()); }
  void Exit(TObject* Sender) { Seen.push_back("exit " + static_cast<TComponent*>(Sender)->GetName()); }
};

GtkWidget* AdvEditGuiView(TControl* Control) { return OVControl::cast(Control->GetHandle())->view(); }

class AdvCtrlsEditGuiTest : public FormGuiTest {
protected:
  AdvCtrlsEditGuiTest() : FormGuiTest("Edits", 320, 160) {}

  TAdvEdit* AddEdit(const std::string& Name, int32_t Top) {
    auto* Edit = new TAdvEdit(Form);
    Edit->SetName(Name);
    Edit->SetBounds(10, Top, 200, 26);
    Edit->SetParent(Form);
    Edit->OnInput = TNotifyEvent(&Log, &TAdvEditGuiLog::Input);
    Edit->OnValidate = TValidateEvent(&Log, &TAdvEditGuiLog::Validate);
    Edit->OnEnter = TNotifyEvent(&Log, &TAdvEditGuiLog::Enter);
    Edit->OnExit = TNotifyEvent(&Log, &TAdvEditGuiLog::Exit);
    return Edit;
  }
  GtkWindow* Gtk() const { return GTK_WINDOW(Toplevel()); }
  void Key(guint Keyval) { TypeKey(gtk_widget_get_window(Toplevel()), Keyval); }

  TAdvEditGuiLog Log;
};

}  // namespace

TEST_F(AdvCtrlsEditGuiTest, TypedTextReachesOnInputAfterTheDelayOnReturnAndWhenTheFocusMoves) {
  TAdvEdit* A = AddEdit("A", 10);
  TAdvEdit* B = AddEdit("B", 50);
  A->SetText("5");
  ShowActive();
  A->SetFocus();
  PumpUntilIdle();
  EXPECT_TRUE(A->Focused());
  EXPECT_EQ(Form->GetActiveControl(), A) << "the form recorded the focus";
  A->SetSelStart(1);
  Log.Seen.clear();
  Key(GDK_KEY_1);
  Key(GDK_KEY_2);
  EXPECT_EQ(A->GetText(), "512");
  EXPECT_TRUE(Log.Seen.empty()) << "nothing while typing";
  ASSERT_TRUE(InputDelayTimer()->GetEnabled());
  EXPECT_EQ(InputDelayTimer()->GetInterval(), 500u);
  // The delay passes.
  InputDelayTimer()->Fire();
  ASSERT_TRUE(PumpUntil([&] { return !Log.Seen.empty(); }));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"input A 512"}));
  EXPECT_FALSE(InputDelayTimer()->GetEnabled());
  // Return commits again and selects the whole text.
  Key(GDK_KEY_Return);
  EXPECT_EQ(Log.Seen.back(), "input A 512");
  EXPECT_EQ(A->GetSelLength(), 3);
  // A rejected text: no timer; moving the focus puts the last text back.
  Log.Seen.clear();
  Key(GDK_KEY_End);
  Key(GDK_KEY_x);
  EXPECT_EQ(A->GetText(), "512x");
  EXPECT_FALSE(InputDelayTimer()->GetEnabled());
  B->SetFocus();
  PumpUntilIdle();
  EXPECT_EQ(A->GetText(), "512");
  EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(AdvEditGuiView(A))), std::string("512"));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"input A 512", "exit A", "enter B"}));
  // Text from the program commits nothing, focused or not.
  Log.Seen.clear();
  B->SetText("program");
  A->SetTextQuiet("quiet");
  PumpUntilIdle();
  EXPECT_TRUE(Log.Seen.empty());
  EXPECT_FALSE(InputDelayTimer()->GetEnabled());
}

TEST_F(AdvCtrlsEditGuiTest, ScreenshotOfEditableAndReadOnlyEdits) {
  TAdvEdit* Editable = AddEdit("Editable", 10);
  TAdvEdit* ReadOnly = AddEdit("ReadOnly", 50);
  Editable->SetText("Mandelbrot");
  ReadOnly->SetText("Julia");
  ReadOnly->SetReadOnly(true);
  ShowActive();
  GtkWidget* Top = GTK_WIDGET(Gtk());
  PaintAfter(Top, [&] { gtk_widget_queue_draw(Top); });
  const TWidgetShot Shot(AdvEditGuiView(Form), Top);
  ASSERT_GT(Shot.W, 0);
  Shot.SaveIfAsked("KX_ADVEDIT_SHOT");
  // The class library's colour order.
  auto Pixel = [&](int X, int Y) { return ShotColor(Shot.Pixel(X, Y)); };
  auto Near = [](uint32_t A, uint32_t B) { return RgbNear(A, B, 8); };
  const uint32_t Window = ColorToRGB(clWindow), Face = ColorToRGB(clBtnFace);
  struct TExpected {
    TAdvEdit* Edit;
    uint32_t Background;
  } const Expected[] = {{Editable, Window}, {ReadOnly, Face}};
  for (const TExpected& Item : Expected) {
    SCOPED_TRACE(Item.Edit->GetName());
    const TRect R = Item.Edit->GetBoundsRect();
    // Inside the frame, right of the text: the background the edit asked for.
    EXPECT_TRUE(Near(Pixel(R.Right - 8, R.Top + R.Height() / 2), Item.Background))
        << std::hex << Pixel(R.Right - 8, R.Top + R.Height() / 2) << " " << Item.Background;
    // The text is drawn: dark pixels in the left part.
    int Dark = 0;
    for (int Y = R.Top + 4; Y < R.Bottom - 4; ++Y)
      for (int X = R.Left + 4; X < R.Left + 60; ++X) Dark += (Pixel(X, Y) & 0xFF) < 0x60;
    EXPECT_GT(Dark, 10);
  }
  EXPECT_FALSE(Near(Window, Face)) << "the two backgrounds differ in this theme";
  // Turning ReadOnly off shows the window colour at once.
  ReadOnly->SetReadOnly(false);
  EXPECT_EQ(ObjectGetIntegerProp(ReadOnly->GetHandle(), prEditColor), int64_t(Window));
}

TEST_F(AdvCtrlsEditGuiTest, AComboBoxCommitsTypedTextAfterTheDelayAndAChoiceAtOnceWithoutOne) {
  auto* Combo = new TAdvComboBox(Form);
  Combo->SetName("Combo");
  Combo->SetBounds(10, 10, 160, 28);
  Combo->SetParent(Form);
  Combo->GetItems().SetCommaText("alpha,beta,gamma");
  Combo->OnInput = TNotifyEvent(&Log, &TAdvEditGuiLog::ComboInput);
  ShowActive();
  // The combo view takes no focus itself: its field does, and the form
  // counts that as the box's focus.
  gtk_widget_grab_focus(GTK_WIDGET(OVComboViewGetEntry(AdvEditGuiView(Combo))));
  PumpUntilIdle();
  EXPECT_TRUE(Combo->Focused());
  Key(GDK_KEY_b);
  EXPECT_EQ(Combo->GetText(), "b") << "no auto-completion";
  EXPECT_TRUE(Log.Seen.empty());
  ASSERT_TRUE(InputDelayTimer()->GetEnabled());
  InputDelayTimer()->Fire();
  ASSERT_TRUE(PumpUntil([&] { return !Log.Seen.empty(); }));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"input Combo b"}));
  // Without a delay a choice from the list is committed at once.
  Combo->SetDelay(-1);
  GtkWidget* View = AdvEditGuiView(Combo);
  OVComboViewSetIndex(View, 2);
  g_signal_emit_by_name(View, "choice");
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"input Combo b", "input Combo gamma"}));
  EXPECT_FALSE(InputDelayTimer()->GetEnabled());
}
