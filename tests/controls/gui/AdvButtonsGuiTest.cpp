// Speed buttons and the edit list box in shown forms: a latched group with a
// drop-down button and a drag highlight on the screen; an edit list box with
// its button column on the screen and a real in-place edit typed into the
// editor and committed with Return.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/EditListBox.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneLoader.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/controls/FormGuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

namespace {

// The window as the X server shows it, in RGB words.
using TAdvButtonsGuiShot = TWindowShot;

bool AdvButtonsGuiNear(uint32_t A, uint32_t B) { return RgbNear(A, B, 12); }

struct TAdvButtonsGuiLog : TObject {
  std::vector<std::string> Seen;
  std::vector<std::array<bool, 2>> States;
  void Click(TObject* Sender) { Seen.push_back("click " + static_cast<TComponent*>(Sender)->GetName()); }
  void Accept(TObject*, TObject*, int32_t, int32_t, TDragState, bool& Accept) { Accept = true; }
  void ButtonGet(TObject*, int32_t Item, int32_t Button, int32_t& ImageIndex, bool& Enabled) {
    ImageIndex = -1;
    Enabled = States.at(Item).at(Button);
  }
  void ButtonSet(TObject*, int32_t Item, int32_t Button, bool Enabled) { States.at(Item).at(Button) = Enabled; }
  void Edited(TObject*, std::string& S) { Seen.push_back("edited " + S); }
};

// A window whose interface file has the tool bar item "Zoom": the group
// Zoom, Pan of speed buttons is its segmented item.
class TAdvButtonsToolbarForm : public TForm {
public:
  explicit TAdvButtonsToolbarForm(TComponent* Owner) : TForm(Owner) {}
  TAdvSpeedButton* Zoom = nullptr;
  TAdvSpeedButton* Pan = nullptr;
};

class TAdvButtonsToolbarLoader : public TFormLoader {
public:
  std::string GetNibName() const override { return "FormSpeedToolbar"; }
  void Load(TLoadableWinControl* Control) override {
    auto* Form = static_cast<TAdvButtonsToolbarForm*>(Control);
    const auto Make = [Form](const char* Name, int32_t Left) {
      auto* Button = new TAdvSpeedButton(Form);
      Button->SetName(Name);
      Button->SetBounds(Left, 0, 24, 24);
      Button->SetGroupIndex(1);
      Button->SetParent(Form);
      return Button;
    };
    Form->Zoom = Make("Zoom", 0);
    Form->Pan = Make("Pan", 24);
  }
};

struct TAdvButtonsGuiToolbarCall {
  std::string Identifier;
  int32_t Index;
  int32_t Property;
  bool Flag;
};
std::vector<TAdvButtonsGuiToolbarCall> AdvButtonsGuiToolbarCalls;
TToolbarItemPropertySetter AdvButtonsGuiFrameworkSetter = nullptr;

// Records the call and passes it on to the framework.
void AdvButtonsGuiRecordToolbar(OVHandle Window, const std::string& Identifier, int32_t Index, int32_t Property,
                                bool Flag, const std::string& Text) {
  AdvButtonsGuiToolbarCalls.push_back({Identifier, Index, Property, Flag});
  AdvButtonsGuiFrameworkSetter(Window, Identifier, Index, Property, Flag, Text);
}

GtkToolItem* AdvButtonsGuiFindItem(GtkWidget* Top, const std::string& Name) {
  if (GTK_IS_TOOL_ITEM(Top) && GTK_IS_BUILDABLE(Top)) {
    const char* ItemName = gtk_buildable_get_name(GTK_BUILDABLE(Top));
    if (ItemName != nullptr && Name == ItemName) return GTK_TOOL_ITEM(Top);
  }
  GtkToolItem* Found = nullptr;
  if (GTK_IS_CONTAINER(Top)) {
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Top));
    for (GList* L = Children; L != nullptr && Found == nullptr; L = L->next)
      Found = AdvButtonsGuiFindItem(GTK_WIDGET(L->data), Name);
    g_list_free(Children);
  }
  return Found;
}

class AdvButtonsGuiTest : public FormGuiTest {
protected:
  AdvButtonsGuiTest() : FormGuiTest("Buttons", 320, 260) {}
  static void SetUpTestSuite() {
    StartControls();
    StartAdvButtons();
    // The integrator's start registers the lists' classes with the module.
    RegisterAdvCtrlsListsClasses();
    RegisterEditListBoxClasses();
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/advbuttons");
    OVFormBinderRegister("OVFormBinder_FormSpeedToolbar", nullptr, 0);
    RegisterFormLoader(typeid(TAdvButtonsToolbarForm), std::make_unique<TAdvButtonsToolbarLoader>());
  }
  static void TearDownTestSuite() {
    OVFormBinderUnregister("OVFormBinder_FormSpeedToolbar");
    EndAdvButtons();
    EndAdvCtrls();
  }

  void TearDown() override {
    FormGuiTest::TearDown();
    EXPECT_FALSE(HoverTimer()->GetOnTimer());
    EXPECT_EQ(EditListTimer(), nullptr);
  }
  // Waits for the window's first frame on the screen (black before it).
  void WaitDrawn(TControl* Control, int32_t X, int32_t Y) {
    const TPoint P = InWindow(Control, X, Y);
    ASSERT_TRUE(PumpUntil([&] {
      TAdvButtonsGuiShot Shot(Toplevel());
      return Shot.Pixbuf != nullptr && Shot.Pixel(P.X, P.Y) != 0;
    }));
  }
  void Key(guint Keyval) { TypeKey(gtk_widget_get_window(Toplevel()), Keyval); }

  TAdvButtonsGuiLog Log;
};

TEST_F(AdvButtonsGuiTest, ALatchedGroupAMenuButtonAndADragHighlightShowOnTheScreen) {
  // The tool bar: a panel, which paints its graphic children.
  auto* Bar = new TPanel(Form);
  Bar->SetBounds(0, 0, 320, 80);
  Bar->SetParent(Form);
  std::vector<TAdvSpeedButton*> Buttons;
  for (int32_t I = 0; I < 3; ++I) {
    auto* Button = new TAdvSpeedButton(Form);
    Button->SetName("Tool" + std::to_string(I));
    Button->SetBounds(20 + 32 * I, 20, 32, 32);
    Button->SetGroupIndex(1);
    Button->SetCaption(std::to_string(I + 1));
    Button->SetParent(Bar);
    Button->OnClick = TNotifyEvent(&Log, &TAdvButtonsGuiLog::Click);
    Buttons.push_back(Button);
  }
  auto* Menu = new TPopupMenu(Form);
  auto* Drop = new TAdvSpeedButton(Form);
  Drop->SetName("Drop");
  Drop->SetBounds(140, 20, 32, 32);
  Drop->SetMenu(Menu);
  Drop->OnClick = TNotifyEvent(&Log, &TAdvButtonsGuiLog::Click);
  Drop->SetParent(Bar);
  auto* Target = new TAdvSpeedButton(Form);
  Target->SetName("Target");
  Target->SetBounds(200, 20, 32, 32);
  Target->OnDragOver = TDragOverEvent(&Log, &TAdvButtonsGuiLog::Accept);
  Target->SetParent(Bar);
  Buttons[1]->SetDown(true);
  bool Accept = false;
  Target->DragOver(nullptr, 5, 5, dsDragEnter, Accept);
  ShowActive();

  // A real click on the first button latches it and raises the second.
  GdkWindow* Window = gtk_widget_get_window(Toplevel());
  const TPoint Click = InWindow(Buttons[0], 16, 16);
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, Click.X, Click.Y);
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, Click.X, Click.Y);
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"click Tool0"});
  EXPECT_TRUE(Buttons[0]->GetDown());
  EXPECT_FALSE(Buttons[1]->GetDown());
  Form->Invalidate();
  PumpUntilIdle();
  WaitDrawn(Bar, 300, 70);

  TAdvButtonsGuiShot Shot(Toplevel());
  ASSERT_NE(Shot.Pixbuf, nullptr);
  const TPoint Background = InWindow(Bar, 300, 70);
  const uint32_t Face = Shot.Pixel(Background.X, Background.Y);
  // The drop-down triangle in the menu button's bottom-right corner.
  const TPoint Corner = InWindow(Drop, 30, 30);
  EXPECT_FALSE(AdvButtonsGuiNear(Shot.Pixel(Corner.X, Corner.Y), Face));
  const TPoint PlainCorner = InWindow(Buttons[2], 30, 30);
  EXPECT_NE(Shot.Pixel(Corner.X, Corner.Y), Shot.Pixel(PlainCorner.X, PlainCorner.Y));
  // The highlight frame along the inside of the drag target.
  const TPoint Frame = InWindow(Target, 0, 16);
  const TPoint Inside = InWindow(Target, 16, 16);
  EXPECT_FALSE(AdvButtonsGuiNear(Shot.Pixel(Frame.X, Frame.Y), Shot.Pixel(Inside.X, Inside.Y)));
  // The latched button's caption sits one pixel lower and further right:
  // the latched and the plain button differ somewhere in their faces.
  bool Differ = false;
  for (int32_t Y = 2; Y < 30 && !Differ; ++Y)
    for (int32_t X = 2; X < 30 && !Differ; ++X) {
      const TPoint A = InWindow(Buttons[0], X, Y), B = InWindow(Buttons[2], X, Y);
      Differ = Shot.Pixel(A.X, A.Y) != Shot.Pixel(B.X, B.Y);
    }
  EXPECT_TRUE(Differ);
  Target->DragOver(nullptr, 5, 5, dsDragLeave, Accept);
}

TEST_F(AdvButtonsGuiTest, AnEditListBoxShowsItsButtonsAndCommitsATypedEditOnReturn) {
  auto* List = new TEditListBox(Form);
  List->SetName("Layers");
  List->SetBounds(10, 10, 280, 200);
  List->SetParent(Form);
  List->SetButtonCount(2);
  List->SetGutter(3 + 20 * 2 + 2);
  List->SetItemSeparators(true);
  for (const char* Text : {"Background", "Layer 1", "Layer 2"}) List->GetItems().Add(Text);
  Log.States = {{true, false}, {false, false}, {true, true}};
  List->OnButtonGet = TEditListButtonGetEvent(&Log, &TAdvButtonsGuiLog::ButtonGet);
  List->OnButtonSet = TEditListButtonSetEvent(&Log, &TAdvButtonsGuiLog::ButtonSet);
  List->OnEdited = TEditListEditedEvent(&Log, &TAdvButtonsGuiLog::Edited);
  ShowActive();
  List->SetItemIndex(1);
  List->SetFocus();
  PumpUntilIdle();
  WaitDrawn(List, 200, 3 * List->GetItemHeight() + 30);

  {
    TAdvButtonsGuiShot Shot(Toplevel());
    ASSERT_NE(Shot.Pixbuf, nullptr);
    const int32_t Height = List->GetItemHeight();
    // Button 0 of the first item is on (a sunken bevel), of the second off:
    // their cells differ somewhere.
    bool Differ = false;
    for (int32_t Y = 0; Y < Height && !Differ; ++Y)
      for (int32_t X = 0; X < 24 && !Differ; ++X) {
        const TPoint On = InWindow(List, X, Y), Off = InWindow(List, X, Height + Y);
        Differ = !AdvButtonsGuiNear(Shot.Pixel(On.X, On.Y), Shot.Pixel(Off.X, Off.Y));
      }
    EXPECT_TRUE(Differ);
    // Below the items: the gutter in button face, the text area in the
    // window colour.
    const TPoint Gutter = InWindow(List, 20, 3 * Height + 30);
    const TPoint Text = InWindow(List, 200, 3 * Height + 30);
    EXPECT_NE(Shot.Pixel(Gutter.X, Gutter.Y), Shot.Pixel(Text.X, Text.Y));
  }

  // The rename command starts the edit; the typed text is committed by Return.
  List->BeginEdit();
  ASSERT_TRUE(List->GetEditing());
  ASSERT_TRUE(PumpUntil([&] { return List->GetEditor().Focused(); }, std::chrono::milliseconds(2000)));
  Key(GDK_KEY_X);
  Key(GDK_KEY_y);
  EXPECT_EQ(List->GetEditor().GetText(), "Xy") << "typing replaced the selected text";
  EXPECT_GE(List->GetEditor().GetWidth(), 48);
  Key(GDK_KEY_Return);
  EXPECT_FALSE(List->GetEditing());
  EXPECT_EQ(List->GetItems()[1], "Xy");
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"edited Xy"});
  EXPECT_EQ(List->GetItemIndex(), 1);
}

TEST_F(AdvButtonsGuiTest, AGroupInTheNativeToolBarSelectsItsItemAndTheItemClicksTheGroup) {
  AdvButtonsGuiFrameworkSetter = SetToolbarItemPropertySetter(&AdvButtonsGuiRecordToolbar);
  AdvButtonsGuiToolbarCalls.clear();
  auto* Window = CreateForm<TAdvButtonsToolbarForm>(nullptr);
  Window->Zoom->OnClick = TNotifyEvent(&Log, &TAdvButtonsGuiLog::Click);
  Window->Pan->OnClick = TNotifyEvent(&Log, &TAdvButtonsGuiLog::Click);
  Window->Pan->SetDown(true);
  EXPECT_TRUE(AdvButtonsGuiToolbarCalls.empty()) << "not hosted before the window announced its items";
  Window->Show();
  GtkWidget* Top = GTK_WIDGET(OVWindowGetGtkWindow(Window->GetWindowHandle()));
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Top) != FALSE; }));
  PumpUntilIdle();
  EXPECT_TRUE(Window->Pan->IsHostedInToolbar());
  GtkToolItem* Item = AdvButtonsGuiFindItem(Top, "Zoom");
  ASSERT_NE(Item, nullptr);

  // Pan (segment 1) goes up, Zoom (segment 0) goes down: each tells the item.
  Window->Pan->SetAllowAllUp(true);
  Window->Pan->SetDown(false);
  Window->Zoom->SetDown(true);
  ASSERT_EQ(AdvButtonsGuiToolbarCalls.size(), 2u);
  EXPECT_EQ(AdvButtonsGuiToolbarCalls[0].Identifier, "Zoom");
  EXPECT_EQ(AdvButtonsGuiToolbarCalls[0].Index, 1);
  EXPECT_FALSE(AdvButtonsGuiToolbarCalls[0].Flag);
  EXPECT_EQ(AdvButtonsGuiToolbarCalls[1].Index, 0);
  EXPECT_EQ(AdvButtonsGuiToolbarCalls[1].Property, 1);
  EXPECT_TRUE(AdvButtonsGuiToolbarCalls[1].Flag);
  EXPECT_TRUE(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(Item)));
  // Disabling reaches the real item too.
  Window->Zoom->SetEnabled(false);
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(Item)));
  Window->Zoom->SetEnabled(true);

  // Choosing the item (segment 0) toggles the group's first button and clicks it.
  Log.Seen.clear();
  g_signal_emit_by_name(Item, "clicked");
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"click Zoom"});
  EXPECT_FALSE(Window->Zoom->GetDown()) << "AllowAllUp came from Pan: Zoom may go up";
  delete Window;
  PumpUntilIdle();
  SetToolbarItemPropertySetter(AdvButtonsGuiFrameworkSetter);
}

}  // namespace
