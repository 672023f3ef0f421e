// The text control with the formula highlighter in a shown form: the glyphs
// of a comment come out grey, and the caret stands at its place in the
// window-text colour.

#include <gtest/gtest.h>

#include <string>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "general/OrvaneWinApi.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SynEdit.h"
#include "platform/vcl/SynMacTextDrawer.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "ui/UiFormulaHighlighter.h"
#include "general/windowing/OrvaneWinApiWindows.h"

namespace {

// A clock that stands still: the caret never blinks off during the test.
int64_t SynEditGuiClock() { return 0; }

class SynEditGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartApplication();
    StartClassLibrary();
  }
  void SetUp() override {
    FPreviousClock = SetCaretClock(&SynEditGuiClock);
    Form = CreateForm<TForm>(nullptr);
    Form->SetCaption("Editor");
    ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(100, 100, 100 + 400, 100 + 260));
    PumpUntilIdle();
  }
  void TearDown() override {
    delete Form;
    PumpUntilIdle();
    SetCaretClock(FPreviousClock);
  }
  GtkWidget* Toplevel() const { return GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle())); }
  TPoint InWindow(OVHandle Handle, int32_t X, int32_t Y) {
    GtkWidget* View = OVControl::cast(Handle)->view();
    int WX = 0, WY = 0;
    gtk_widget_translate_coordinates(View, Toplevel(), X, Y, &WX, &WY);
    return Point(WX, WY);
  }

  TForm* Form = nullptr;
  TCaretClock FPreviousClock = nullptr;
};

TEST_F(SynEditGuiTest, CommentIsGreyAndTheCaretStandsAtItsPlace) {
  TSynKorvexalinthSyn Highlighter;
  auto* Edit = new TSynEdit(Form);
  Edit->SetBounds(10, 10, 380, 220);
  Edit->SetParent(Form);
  TFont Font;
  Font.SetName("Courier New");
  Font.SetSize(16);
  Edit->SetEditFont(Font);
  Edit->GetGutter().SetWidth(20);
  Edit->SetRightEdge(0);
  Edit->SetHighlighter(&Highlighter);
  Edit->SetText("MMMMMMMM\r\nMandel {\r\n  z = 1\r\n}");
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel())) != FALSE; }));
  PaintAfter(Toplevel(), [&] {
    CreateCaret(Edit, 2, Edit->GetLineHeight());
    ShowCaret(Edit);
    Edit->SetCaretXY({3, 3});
    Edit->Invalidate();
  });
  TCaret* Caret = FindCaret(Edit);
  ASSERT_NE(Caret, nullptr);
  const TPoint Place = Edit->RowColumnToPixels({3, 3});
  EXPECT_EQ(Caret->GetLeft(), Place.X);
  EXPECT_EQ(Caret->GetTop(), Place.Y);
  ASSERT_TRUE(Caret->GetVisible());

  OVHandle Content = Edit->GetContentHandle() != nullptr ? Edit->GetContentHandle() : Edit->GetHandle();
  const int32_t LH = Edit->GetLineHeight(), CW = Edit->GetCharWidth();
  const TPoint Line1 = InWindow(Content, Edit->RowColumnToPixels({1, 1}).X, 0);
  const TPoint CaretAt = InWindow(Caret->GetHandle(), 1, LH / 2);
  ASSERT_TRUE(PumpUntil([&] {
    TWindowShot Shot(Toplevel());
    return Shot.Pixbuf != nullptr && RgbNear(Shot.Pixel(CaretAt.X, CaretAt.Y), ColorToRGB(clWindowText), 24);
  })) << "the caret in the window-text colour at " << CaretAt.X << "," << CaretAt.Y << ": " << std::hex
       << TWindowShot(Toplevel()).Pixel(CaretAt.X, CaretAt.Y) << " line 1 at " << std::dec << Line1.X << ","
       << Line1.Y;

  TWindowShot Shot(Toplevel());
  ASSERT_NE(Shot.Pixbuf, nullptr);
  // The darkest pixel of the comment's glyphs is the comment's grey
  // (antialiased edges are only lighter).
  uint32_t Darkest = 0xFFFFFF;
  auto Sum = [](uint32_t C) { return ((C >> 16) & 0xFF) + ((C >> 8) & 0xFF) + (C & 0xFF); };
  for (int32_t Y = Line1.Y; Y < Line1.Y + LH; ++Y)
    for (int32_t X = Line1.X; X < Line1.X + 8 * CW; ++X)
      if (Sum(Shot.Pixel(X, Y)) < Sum(Darkest)) Darkest = Shot.Pixel(X, Y);
  EXPECT_TRUE(RgbNear(Darkest, 0x808080, 24)) << std::hex << Darkest;
  Edit->SetHighlighter(nullptr);
}

// A text taller than cairo's coordinates reach (2^23 pixels) still shows
// its lines: at the top, and far down after a scroll, whose view is drawn
// anew from the position down.
TEST_F(SynEditGuiTest, ATextTallerThanTheDrawableRangeShowsItsLinesWhereverItScrolls) {
  auto* Edit = new TSynEdit(Form);
  Edit->SetBounds(10, 10, 380, 220);
  Edit->SetParent(Form);
  Edit->GetGutter().SetWidth(0);
  Edit->SetRightEdge(0);
  std::string Text;
  for (int32_t I = 0; I < 700000; ++I) Text += "MMMMMMMMMMMM\r\n";
  Edit->SetText(Text);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel())) != FALSE; }));
  OVHandle Content = Edit->GetContentHandle() != nullptr ? Edit->GetContentHandle() : Edit->GetHandle();
  const int32_t LH = Edit->GetLineHeight(), CW = Edit->GetCharWidth();
  // The darkest pixel over the first shown line's glyphs: the text colour
  // where the line is drawn, the background where nothing is.
  auto DarkestOfTopLine = [&] {
    const TPoint Top = Edit->RowColumnToPixels({1, Edit->GetTopLine()});
    const TPoint At = InWindow(Content, Top.X, Top.Y);
    TWindowShot Shot(Toplevel());
    uint32_t Darkest = 0xFFFFFF;
    auto Sum = [](uint32_t C) { return ((C >> 16) & 0xFF) + ((C >> 8) & 0xFF) + (C & 0xFF); };
    for (int32_t Y = At.Y; Y < At.Y + LH; ++Y)
      for (int32_t X = At.X; X < At.X + 8 * CW; ++X)
        if (Sum(Shot.Pixel(X, Y)) < Sum(Darkest)) Darkest = Shot.Pixel(X, Y);
    return Darkest;
  };
  PaintAfter(Toplevel(), [&] { Edit->Invalidate(); });
  EXPECT_TRUE(RgbNear(DarkestOfTopLine(), ColorToRGB(clWindowText), 48)) << std::hex << DarkestOfTopLine();
  PaintAfter(Toplevel(), [&] { Edit->SetTopLine(500000); });
  ASSERT_EQ(Edit->GetTopLine(), 500000);
  EXPECT_TRUE(RgbNear(DarkestOfTopLine(), ColorToRGB(clWindowText), 48)) << std::hex << DarkestOfTopLine();
}

// A click in a scrolled text lands on the line and column shown under the
// pointer (the event's client point plus the scroll positions), vertical
// and horizontal, and typing goes there.
TEST_F(SynEditGuiTest, AClickInAScrolledTextLandsOnTheCellUnderThePointer) {
  auto* Edit = new TSynEdit(Form);
  Edit->SetBounds(10, 10, 380, 220);
  Edit->SetParent(Form);
  std::string Text;
  for (int32_t I = 1; I <= 300; ++I) Text += "line " + std::to_string(I) + std::string(120, '.') + "\r\n";
  Edit->SetText(Text);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel())) != FALSE; }));
  GdkWindow* Window = gtk_widget_get_window(Toplevel());
  const int32_t LH = Edit->GetLineHeight(), CW = Edit->GetCharWidth();
  struct TCase {
    int32_t TopLine, HorzColumns;
    TBufferCoord Cell;
  } const Cases[] = {{1, 0, {3, 4}}, {120, 0, {9, 125}}, {250, 20, {40, 254}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.TopLine);
    PaintAfter(Toplevel(), [&] {
      Edit->SetTopLine(C.TopLine);
      Edit->GetHorzScrollBar().SetPosition(C.HorzColumns * CW);
    });
    ASSERT_EQ(Edit->GetTopLine(), C.TopLine);
    ASSERT_EQ(Edit->GetScrollOffset().X, C.HorzColumns * CW);
    // The middle of the cell left of the caret place, in the view's own
    // coordinates (the visible area's).
    const TPoint Document = Edit->RowColumnToPixels(C.Cell);
    const TPoint Scroll = Edit->GetScrollOffset();
    const TPoint At = InWindow(Edit->GetHandle(), Document.X - Scroll.X - CW / 2 + 1, Document.Y - Scroll.Y + LH / 2);
    PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, At.X, At.Y);
    PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, At.X, At.Y, GDK_BUTTON1_MASK);
    PumpUntilIdle();
    EXPECT_EQ(Edit->GetCaretXY(), C.Cell);
  }
}

// Keys reach the text control through the window's input method: a dead
// key and its letter come as one character, a character beyond Latin-1
// whole, and the editing keys as keys. A text field beside it keeps its own
// typing.
TEST_F(SynEditGuiTest, TypedCharactersComeThroughTheInputMethodWhole) {
  // The toolkit's own input method, whatever the desktop has.
  g_object_set(gtk_settings_get_default(), "gtk-im-module", "gtk-im-context-simple", nullptr);
  auto* Edit = new TSynEdit(Form);
  Edit->SetBounds(10, 10, 380, 150);
  Edit->SetParent(Form);
  auto* Field = new TEdit(Form);
  Field->SetBounds(10, 180, 200, 28);
  Field->SetParent(Form);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel())) != FALSE; }));
  GdkWindow* Window = gtk_widget_get_window(Toplevel());
  Edit->SetFocus();
  PumpUntilIdle();
  for (const guint Key : {guint(GDK_KEY_a), guint(GDK_KEY_dead_acute), guint(GDK_KEY_e), guint(GDK_KEY_eacute),
                          guint(GDK_KEY_Greek_lambda), guint(GDK_KEY_EuroSign), guint(GDK_KEY_Return), guint(GDK_KEY_x),
                          guint(GDK_KEY_Left), guint(GDK_KEY_BackSpace)})
    PutKeyStroke(Window, Key);
  PumpUntilIdle();
  EXPECT_EQ(Edit->GetText(), "a\xC3\xA9\xC3\xA9\xCE\xBB\xE2\x82\xAC" "x");
  EXPECT_EQ(Edit->GetCaretXY(), (TBufferCoord{6, 1}));
  Field->SetFocus();
  PumpUntilIdle();
  for (const guint Key : {guint(GDK_KEY_o), guint(GDK_KEY_dead_diaeresis), guint(GDK_KEY_u)}) PutKeyStroke(Window, Key);
  PumpUntilIdle();
  EXPECT_EQ(Field->GetText(), "o\xC3\xBC");
  g_object_set(gtk_settings_get_default(), "gtk-im-module", nullptr, nullptr);
}

}  // namespace
