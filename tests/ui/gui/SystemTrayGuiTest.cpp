// The system tray component over the desktop's XEmbed tray: a tray host of
// the kit docks the status icons, the server's own pointer (XTest) clicks
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVScreen.h"
#include "Cocoa/OVStatusIcon.h"
#include "Cocoa/OVStatusIconExport.h"
#include "Cocoa/OVWindow.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/TrayHostTestSupport.h"
#include "ui/SystemTray.h"
#include "tests/support/Cocoa/XTestSupport.h"

namespace {

// What a tray told, in order.
class TTrayGuiLog : public TObject {
public:
  // Take empties this, so a check sees what came after the previous Take. Embedding changes and
  // menus are counted apart, which keeps the waits for exactly 2 or 3 entries undisturbed.
  std::vector<std::string> Heard;
  int EmbeddedChanges = 0;
  int Popups = 0;
  TPoint LastDown;

  void Click(TObject*) { Heard.push_back("click"); }
  void DblClick(TObject*) { Heard.push_back("dblclick"); }
  void Down(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // The press is expected with its own button in the shift state and the release without it: a
    // left click gives "down left held", then "up left".
    Heard.push_back("down " + Name(Button) + (Shift.Contains(Held(Button)) ? " held" : ""));
    LastDown = Point(X, Y);
  }
  void Up(TObject*, TMouseButton Button, TShiftState Shift, int32_t, int32_t) {
    Heard.push_back("up " + Name(Button) + (Shift.Contains(Held(Button)) ? " held" : ""));
  }
  void Embedded(TObject*) { ++EmbeddedChanges; }
  // Runs when the menu is about to show, before its loop.
  std::function<void()> WhenPopped;
  void Popped(TObject*) {
    ++Popups;
    // Tests without a menu leave this empty, and calling an empty std::function throws.
    if (WhenPopped) WhenPopped();
  }

  // The tray's events point into this log, so the log must outlive the tray.
  void Listen(TSystemTray* Tray) {
    Tray->OnClick = TNotifyEvent(this, &TTrayGuiLog::Click);
    Tray->OnDblClick = TNotifyEvent(this, &TTrayGuiLog::DblClick);
    Tray->OnMouseDown = TMouseEvent(this, &TTrayGuiLog::Down);
    Tray->OnMouseUp = TMouseEvent(this, &TTrayGuiLog::Up);
    Tray->OnEmbeddedChange = TNotifyEvent(this, &TTrayGuiLog::Embedded);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> Result;
    Result.swap(Heard);
    return Result;
  }

private:
  static std::string Name(TMouseButton Button) {
    return Button == mbLeft ? "left" : Button == mbRight ? "right" : "middle";
  }
  // Keeps in step with Name: what is neither left nor right counts as middle in both.
  static TShiftStateItem Held(TMouseButton Button) {
    return Button == mbLeft ? ssLeft : Button == mbRight ? ssRight : ssMiddle;
  }
};

// An icon of one square 32-bit image of Side pixels in Color (straight
// alpha, opaque).
std::unique_ptr<TIcon> TrayGuiIcon(int Side, uint32_t Color) {
  // Builds an .ico file in memory, so that the icon goes through the ordinary stream loader: 6
  // bytes of header, a 16-byte directory entry, then the bitmap header, the pixels and the mask.
  std::vector<uint8_t> Bytes;
  // Writes the low byte first, as the format wants: Put(22, 4) appends 22, 0, 0, 0.
  auto Put = [&](uint64_t Value, int Count) {
    for (int I = 0; I < Count; ++I) Bytes.push_back(uint8_t(Value >> (8 * I)));
  };
  // The mask has one bit per pixel and its rows are padded to 32 bits: 16 pixels need 2 bytes but
  // take 4, and 32 pixels take 4 as well.
  const int MaskRow = (Side + 31) / 32 * 4;
  // For Side 32 this is 40 + 4096 + 128 = 4264 bytes.
  const int ImageSize = 40 + Side * Side * 4 + MaskRow * Side;
  Put(0, 2), Put(1, 2), Put(1, 2);
  // Width and height have one byte each, so a Side above 256 would not fit. The last field of the
  // entry, 22, is where the image starts: 6 + 16.
  Put(uint64_t(Side), 1), Put(uint64_t(Side), 1), Put(0, 2), Put(1, 2), Put(32, 2), Put(uint64_t(ImageSize), 4),
      Put(22, 4);
  // The bitmap's height covers the colour rows and the mask rows together, so 32 is written as 64.
  Put(40, 4), Put(uint64_t(Side), 4), Put(uint64_t(2 * Side), 4), Put(1, 2), Put(32, 2);
  // Six zero fields of 4 bytes bring the 16 written so far to the 40 the header declares.
  for (int I = 0; I < 6; ++I) Put(0, 4);
  // Blue, green, red, alpha: the TAlphaColor word has red low.
  const uint32_t Bgra = (Color & 0xFF00FF00u) | ((Color & 0xFF) << 16) | ((Color >> 16) & 0xFF);
  // 0xFFC06020 has become 0xFF2060C0 here, which Put writes as C0 60 20 FF. The order of the rows
  // does not matter with a single colour.
  for (int P = 0; P < Side * Side; ++P) Put(Bgra, 4);
  for (int P = 0; P < MaskRow * Side; ++P) Put(0, 1);
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  // Writing left the position at the end, where the loader would find nothing.
  Stream.SetPosition(0);
  auto Icon = std::make_unique<TIcon>();
  Icon->LoadFromStream(Stream);
  return Icon;
}

// The top-left pixel of a pixbuf as a TAlphaColor word.
uint32_t TrayGuiPixel(GdkPixbuf* Pixbuf) {
  // Needs a pixbuf with alpha, as P[3] is read as the fourth channel: the bytes 20 60 C0 FF give
  // 0xFFC06020.
  const guchar* P = gdk_pixbuf_get_pixels(Pixbuf);
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

class SystemTrayGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartApplication();
    StartClassLibrary();
    RegisterSystemTrayClasses();
  }
  void TearDown() override {
    // The trays and forms first, then the host.
    Owner.reset();
    Form.reset();
    // Lets the icons' removal be handled while the host still exists.
    PumpUntilIdle();
    Host.reset();
    PumpUntilIdle();
  }

  // A tray as its owner's form definition makes it: loaded with the
  // properties set meanwhile.
  TSystemTray* LoadTray(TComponent* TrayOwner, bool Visible, const std::string& Text = "Korvexalinth Server") {
    auto* Tray = new TSystemTray(TrayOwner);
    // Bound before loading ends, because that installs a visible tray and its first embedding has
    // to be counted.
    Log.Listen(Tray);
    Tray->SetLoading(true);
    Tray->SetText(Text);
    Tray->SetVisible(Visible);
    Tray->NotifyLoaded();
    return Tray;
  }

  // A failed ASSERT in this helper ends the helper and not the test that called it.
  void StartHost() {
    Host = std::make_unique<TTrayHost>();
    ASSERT_TRUE(Host->Running());
    ASSERT_TRUE(PumpUntil([] { return TSystemTray::HasTrayHost(); }));
  }

  // Waits until the host shows Tray's icon, laid out at the host's size.
  void WaitUntilShown(TSystemTray* Tray) {
    // EmbeddedChanges is not reset, so this half of the wait holds at once for an icon that was
    // embedded before in the same test.
    ASSERT_TRUE(PumpUntil([&] { return Log.EmbeddedChanges >= 1 && Host->ShownIcons() == 1; }));
    CGRect Bounds{};
    ASSERT_TRUE(PumpUntil([&] { return OVStatusIconGetBounds(Tray->GetStatusIconHandle(), &Bounds) && Bounds.size.width == 24; }))
        << Bounds.origin.x << "," << Bounds.origin.y << " " << Bounds.size.width << "x" << Bounds.size.height;
    PumpUntilIdle();
  }

  // Clicks Button on the icon's centre with the server's pointer, Count
  // times in a row.
  void ClickIcon(TSystemTray* Tray, unsigned Button, int Count = 1) {
    // The server gives the click to whatever window is on top at that point, so the host has to be
    // raised first.
    Host->Raise();
    CGRect Bounds{};
    ASSERT_TRUE(OVStatusIconGetBounds(Tray->GetStatusIconHandle(), &Bounds));
    // The pointer moves in the X server's root coordinates, while the bounds and the positions in
    // the tray's events are screen coordinates of the kit.
    const CGPoint Root = OVScreenToRoot(CGPoint{Bounds.origin.x + Bounds.size.width / 2, Bounds.origin.y + Bounds.size.height / 2});
    _XDisplay* X = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XTestFakeMotionEvent(X, -1, int(std::lround(Root.x)), int(std::lround(Root.y)), 0);
    // No delay between the presses, so that a Count of 2 falls within the double-click time.
    for (int I = 0; I < Count; ++I) {
      XTestFakeButtonEvent(X, Button, 1, 0);
      XTestFakeButtonEvent(X, Button, 0, 0);
    }
    // Xlib buffers the requests; without the flush the callers might wait for clicks that were
    // never sent.
    XFlush(X);
  }

  // Declared first and so destroyed last: the trays owned by Owner or Form hold pointers to it.
  TTrayGuiLog Log;
  std::unique_ptr<TTrayHost> Host;
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  std::unique_ptr<TForm> Form;
};

// Closes the pop-up menu that shows, once it is mapped, and runs Inside
// first: armed when the menu is about to show, it runs from the menu's loop.
struct TTrayGuiMenuCloser {
  // Runs with the menu still open. It must leave the menu itself alive, since that is deactivated
  // right after.
  std::function<void()> Inside;
  // Stays false if no menu was mapped in time, so the tests check it along with the popup count.
  bool Mapped = false;
  void Arm() {
    // The menu's loop blocks the code that opens it, so the closing has to come from a source
    // which that loop runs. The source holds a bare pointer to this object, which must live until
    // it has run.
    g_idle_add(
        [](gpointer Data) -> gboolean {
          auto* Self = static_cast<TTrayGuiMenuCloser*>(Data);
          GtkWidget* Menu = nullptr;
          Self->Mapped = PumpUntil([&] {
            GList* Tops = gtk_window_list_toplevels();
            for (GList* L = Tops; L != nullptr; L = L->next) {
              // GTK puts a menu in a top-level window of its own, so the menu is found as the
              // child of one.
              GtkWidget* Child = gtk_bin_get_child(GTK_BIN(L->data));
              if (Child != nullptr && GTK_IS_MENU(Child) && gtk_widget_get_mapped(Child)) Menu = Child;
            }
            g_list_free(Tops);
            return Menu != nullptr;
          });
          if (Self->Inside) Self->Inside();
          if (Menu != nullptr) gtk_menu_shell_deactivate(GTK_MENU_SHELL(Menu));
          return G_SOURCE_REMOVE;
        },
        this);
  }
};

// Owner gets both the menu and its item, so neither goes when the tray is deleted.
TPopupMenu* TrayGuiMenu(TComponent* Owner, TTrayGuiLog& Log) {
  auto* Menu = new TPopupMenu(Owner);
  auto* Item = new TMenuItem(Owner);
  Item->SetCaption("Show");
  Menu->GetItems()->Add(Item);
  Menu->OnPopup = TNotifyEvent(&Log, &TTrayGuiLog::Popped);
  return Menu;
}

TEST_F(SystemTrayGuiTest, NothingShowsBeforeLoadedAndAHiddenOneNeverDoes) {
  StartHost();
  auto* Tray = new TSystemTray(Owner.get());
  Tray->SetLoading(true);
  Tray->SetText("Korvexalinth Server");
  // This icon dies at the end of the statement, so what the tray shows later must not depend on
  // it.
  Tray->SetIcon(TrayGuiIcon(32, 0xFF2060C0).get());
  // Gives an icon installed too early the time to reach the host before the checks.
  PumpUntilIdle();
  EXPECT_FALSE(Tray->GetInstalled());
  EXPECT_EQ(Tray->GetStatusIconHandle(), nullptr);
  EXPECT_EQ(Host->EmbeddedIcons(), 0);
  Tray->NotifyLoaded();
  // Installing is done when NotifyLoaded returns; docking takes the host's part too, so that is
  // waited for below.
  EXPECT_TRUE(Tray->GetInstalled());
  ASSERT_NE(Tray->GetStatusIconHandle(), nullptr);
  EXPECT_EQ(OVStatusIconGetToolTip(Tray->GetStatusIconHandle()), "Korvexalinth Server");
  EXPECT_TRUE(PumpUntil([&] { return Host->ShownIcons() == 1; }));

  // Visible while loading, hidden again before the end: never shown.
  auto* Hidden = new TSystemTray(Owner.get());
  Hidden->SetLoading(true);
  Hidden->SetVisible(false);
  Hidden->SetVisible(true);
  Hidden->SetVisible(false);
  Hidden->NotifyLoaded();
  PumpUntilIdle();
  EXPECT_FALSE(Hidden->GetInstalled());
  EXPECT_EQ(Hidden->GetStatusIconHandle(), nullptr);
  EXPECT_EQ(Host->EmbeddedIcons(), 1);
}

TEST_F(SystemTrayGuiTest, WithoutAHostTheIconIsInstalledButNeverEmbedded) {
  // The test needs a display without a tray of its own and no host left by an earlier test.
  EXPECT_FALSE(TSystemTray::HasTrayHost());
  // An empty Icon shows the missing-image picture (the kit fails the test
  // on any warning).
  TSystemTray* Tray = LoadTray(Owner.get(), true);
  EXPECT_TRUE(Tray->GetInstalled());
  ASSERT_NE(Tray->GetStatusIconHandle(), nullptr);
  EXPECT_EQ(OVStatusIconGetPixbuf(Tray->GetStatusIconHandle()), nullptr);
  PumpUntilIdle();
  EXPECT_FALSE(Tray->GetEmbedded());
  EXPECT_EQ(Log.EmbeddedChanges, 0);
  CGRect Bounds{};
  EXPECT_FALSE(OVStatusIconGetBounds(Tray->GetStatusIconHandle(), &Bounds));
}

TEST_F(SystemTrayGuiTest, TheHostShowsTextAndPictureUntilHidden) {
  StartHost();
  TSystemTray* Tray = LoadTray(Owner.get(), false);
  std::unique_ptr<TIcon> Blue = TrayGuiIcon(32, 0xFFC06020);
  Tray->SetIcon(Blue.get());
  EXPECT_FALSE(Tray->GetInstalled());
  // Once loading is over, a change of visibility installs the icon at once, as the next line
  // checks without pumping.
  Tray->SetVisible(true);
  ASSERT_TRUE(Tray->GetInstalled());
  WaitUntilShown(Tray);
  EXPECT_TRUE(Tray->GetEmbedded());
  EXPECT_EQ(Log.EmbeddedChanges, 1);
  OVHandle Icon = Tray->GetStatusIconHandle();
  EXPECT_EQ(OVStatusIconGetToolTip(Icon), "Korvexalinth Server");
  ASSERT_NE(OVStatusIconGetPixbuf(Icon), nullptr);
  // The pixbuf keeps the image's own 32 pixels, although the host lays the icon out 24 wide.
  EXPECT_EQ(gdk_pixbuf_get_width(OVStatusIconGetPixbuf(Icon)), 32);
  EXPECT_EQ(TrayGuiPixel(OVStatusIconGetPixbuf(Icon)), 0xFFC06020u);

  Tray->SetText("2 clients");
  EXPECT_EQ(OVStatusIconGetToolTip(Icon), "2 clients");
  Tray->SetIcon(TrayGuiIcon(16, 0xFF10A040).get());
  EXPECT_EQ(gdk_pixbuf_get_width(OVStatusIconGetPixbuf(Icon)), 16);
  EXPECT_EQ(TrayGuiPixel(OVStatusIconGetPixbuf(Icon)), 0xFF10A040u);
  // The owned icon's own change shows too.
  TMemoryStream Data;
  Blue->SaveToStream(Data);
  Data.SetPosition(0);
  // Changes the tray's icon in place, without SetIcon, and the picture still has to follow: from
  // the 16-pixel one back to the first colour.
  Tray->GetIcon()->LoadFromStream(Data);
  EXPECT_EQ(TrayGuiPixel(OVStatusIconGetPixbuf(Icon)), 0xFFC06020u);

  // Hidden and shown again in one go: one icon in the tray.
  Tray->SetVisible(false);
  // Nothing is pumped between the two calls, so the host may still have the old icon when the new
  // one arrives; the count has to settle at 1.
  Tray->SetVisible(true);
  ASSERT_TRUE(PumpUntil([&] { return Tray->GetEmbedded() && Host->ShownIcons() == 1; }));
  PumpUntilIdle();
  EXPECT_EQ(Host->EmbeddedIcons(), 1);

  Tray->SetVisible(false);
  EXPECT_FALSE(Tray->GetInstalled());
  EXPECT_EQ(Tray->GetStatusIconHandle(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return Host->EmbeddedIcons() == 0; }));
}

// GTK activates the icon on the press: Click comes with MouseDown, before
// MouseUp.
TEST_F(SystemTrayGuiTest, ClicksOnTheIconReachTheEvents) {
  StartHost();
  TSystemTray* Tray = LoadTray(Owner.get(), true);
  // Set before the other clicks, so the wait for exactly 1 popup below also shows that the middle
  // and left clicks opened no menu.
  Tray->SetPopupMenu(TrayGuiMenu(Owner.get(), Log));
  WaitUntilShown(Tray);
  // GDK pairs presses into double presses by window and button; a middle
  // click first keeps a left press of an earlier test out of the pair.
  ClickIcon(Tray, 2);
  ASSERT_TRUE(PumpUntil([&] { return Log.Heard.size() == 2; }));
  EXPECT_EQ(Log.Take(), (std::vector<std::string>{"down middle held", "up middle"}));

  ClickIcon(Tray, 1);
  ASSERT_TRUE(PumpUntil([&] { return Log.Heard.size() == 3; }));
  PumpUntilIdle();
  std::vector<std::string> Heard = Log.Take();
  // Sorted, so the check covers which events came and not their order.
  std::sort(Heard.begin(), Heard.end());
  EXPECT_EQ(Heard, (std::vector<std::string>{"click", "down left held", "up left"}));
  CGRect Bounds{};
  ASSERT_TRUE(OVStatusIconGetBounds(Tray->GetStatusIconHandle(), &Bounds));
  EXPECT_EQ(Log.LastDown, Point(int32_t(Bounds.origin.x + Bounds.size.width / 2),
                                int32_t(Bounds.origin.y + Bounds.size.height / 2)))
      << "screen coordinates";

  // A right press is the menu gesture: the menu shows (and is closed here).
  TTrayGuiMenuCloser Closer;
  Log.WhenPopped = [&] { Closer.Arm(); };
  ClickIcon(Tray, 3);
  ASSERT_TRUE(PumpUntil([&] { return Log.Popups == 1 && Closer.Mapped; }))
      << Log.Popups << " " << Closer.Mapped << " " << testing::PrintToString(Log.Heard);
  PumpUntilIdle();
  // The right press was the last one logged, so the menu has to open at the point of that press.
  EXPECT_EQ(Tray->GetPopupMenu()->GetPopupPoint(), Log.LastDown);
  Log.Take();

  ClickIcon(Tray, 1, 2);
  // The second release is the last event of the double click, so the presses before it have been
  // logged by then.
  ASSERT_TRUE(PumpUntil([&] { return std::count(Log.Heard.begin(), Log.Heard.end(), "up left") == 2; }));
  PumpUntilIdle();
  Heard = Log.Take();
  EXPECT_EQ(std::count(Heard.begin(), Heard.end(), "dblclick"), 1) << testing::PrintToString(Heard);
  EXPECT_EQ(std::count(Heard.begin(), Heard.end(), "click"), 2) << testing::PrintToString(Heard);
}

TEST_F(SystemTrayGuiTest, FreedWhileItsMenuIsOpen) {
  StartHost();
  TSystemTray* Tray = LoadTray(Owner.get(), true);
  TPopupMenu* Menu = TrayGuiMenu(Owner.get(), Log);
  Tray->SetPopupMenu(Menu);
  WaitUntilShown(Tray);
  TTrayGuiMenuCloser Closer;
  // Deletes the tray from inside the loop of its own menu: when the menu closes, the code that
  // opened it goes on with the tray gone and must not touch it.
  Closer.Inside = [&] { delete Tray; };
  Log.WhenPopped = [&] { Closer.Arm(); };
  ClickIcon(Tray, 3);
  ASSERT_TRUE(PumpUntil([&] { return Log.Popups == 1 && Closer.Mapped; }));
  // Owner had three components, and the deleted tray has taken itself off the list.
  EXPECT_EQ(Owner->GetComponentCount(), 2) << "the menu and its item stay";
  EXPECT_TRUE(PumpUntil([&] { return Host->EmbeddedIcons() == 0; }));
}

TEST_F(SystemTrayGuiTest, AHostThatExitsLeavesTheIconUnembedded) {
  StartHost();
  TSystemTray* Tray = LoadTray(Owner.get(), true);
  WaitUntilShown(Tray);
  ASSERT_EQ(Log.EmbeddedChanges, 1);
  Host->Stop();
  EXPECT_TRUE(PumpUntil([&] { return !Tray->GetEmbedded(); }));
  PumpUntilIdle();
  // One change for the docking and one for the loss of the host; the icon stays installed all the
  // same.
  EXPECT_EQ(Log.EmbeddedChanges, 2);
  EXPECT_TRUE(Tray->GetInstalled());
  EXPECT_FALSE(TSystemTray::HasTrayHost());
}

TEST_F(SystemTrayGuiTest, TheOwnerFormHidesAndComesBackNotMinimized) {
  Form.reset(CreateForm<TForm>(nullptr));
  // The tray stays hidden and no host runs: hiding and showing the owner form does not need an
  // icon.
  TSystemTray* Tray = LoadTray(Form.get(), false);
  EXPECT_EQ(Tray->GetOwnerForm(), Form.get());
  Form->Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);

  Tray->HideOwner();
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(Window); }));
  // Set while the form is hidden, so that ShowOwner has a minimized state to undo.
  Form->SetWindowState(wsMinimized);

  Tray->ShowOwner();
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_EQ(Form->GetWindowState(), wsNormal);
  EXPECT_TRUE(PumpUntil([&] {
    GdkWindow* Own = gtk_widget_get_window(Window);
    return gtk_widget_get_mapped(Window) && Own != nullptr &&
           (gdk_window_get_state(Own) & GDK_WINDOW_STATE_ICONIFIED) == 0;
  }));
  PumpUntilIdle();
  // Checked again after pumping, because a late state change from the window manager could still
  // overwrite it.
  EXPECT_EQ(Form->GetWindowState(), wsNormal);
}

}  // namespace
