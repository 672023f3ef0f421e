#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Forms.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Fonts against the theme: a new font is the theme's, and text that a canvas
// draws in a control's font is as large as the toolkit draws it in the
// control, in a window made by code. (The test kit's theme font is
// "DejaVu Sans 10".)

namespace {

// The pixel size of Text in Label's own layout (the toolkit's font).
TSize GraphicsGuiLabelExtent(TLabel* Label) {
  GtkWidget* View = OVControl::cast(Label->GetHandle())->view();
  if (!GTK_IS_LABEL(View) && GTK_IS_BIN(View)) View = gtk_bin_get_child(GTK_BIN(View));
  if (!GTK_IS_LABEL(View)) return {};
  int W = 0, H = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(View)), &W, &H);
  return TSize{W, H};
}

// The extent of Text drawn by a canvas in Font.
TSize GraphicsGuiCanvasExtent(const TFont& Font, const std::string& Text) {
  TBitmap Bitmap;
  Bitmap.SetSize(1, 1);
  Bitmap.GetCanvas().GetFont().Assign(Font);
  return Bitmap.GetCanvas().TextExtent(Text);
}

class GraphicsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }
};

TEST_F(GraphicsGuiTest, ANewFontIsTheThemesFont) {
  TFont Theme;
  EXPECT_EQ(Theme.GetName(), "DejaVu Sans");
  EXPECT_EQ(Theme.GetSize(), 10);
  // It follows the theme when that changes.
  GtkSettings* Settings = gtk_settings_get_default();
  g_object_set(Settings, "gtk-font-name", "DejaVu Serif 14", nullptr);
  TFont Changed;
  g_object_set(Settings, "gtk-font-name", "DejaVu Sans 10", nullptr);
  EXPECT_EQ(Changed.GetName(), "DejaVu Serif");
  EXPECT_EQ(Changed.GetSize(), 14);
}

TEST_F(GraphicsGuiTest, CodeMadeControlsShowTheThemesFontAtTheToolkitsSize) {
  const std::string Text = "Korvexalinth";
  TForm* Form = CreateForm<TForm>(nullptr);
  ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Rect(100, 100, 500, 300));
  auto* Label = new TLabel(Form);
  Label->SetParent(Form);
  Label->SetBounds(10, 10, 300, 60);
  Label->SetCaption(Text);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()))); }));
  PumpUntilIdle();

  EXPECT_EQ(Label->GetFont().GetName(), "DejaVu Sans");
  EXPECT_EQ(Label->GetFont().GetSize(), 10);
  // One text size in the window: the label's own text and a canvas's in the
  // label's font (an owner-drawn control beside it) measure the same.
  const TSize Shown = GraphicsGuiLabelExtent(Label);
  const TSize Drawn = GraphicsGuiCanvasExtent(Label->GetFont(), Text);
  EXPECT_GT(Shown.cy, 12) << "a 10-point font is 13.3 pixels high";
  EXPECT_NEAR(Drawn.cy, Shown.cy, 1);
  EXPECT_NEAR(Drawn.cx, Shown.cx, 2);

  // A form that sets a font passes it on; both grow alike.
  Form->GetFont().SetSize(16);
  EXPECT_EQ(Label->GetFont().GetSize(), 16);
  // The toolkit takes the new style at its next frame.
  EXPECT_TRUE(PumpUntil([&] { return GraphicsGuiLabelExtent(Label).cy > Shown.cy + 4; }));
  const TSize Larger = GraphicsGuiLabelExtent(Label);
  EXPECT_NEAR(GraphicsGuiCanvasExtent(Label->GetFont(), Text).cy, Larger.cy, 1);
  delete Form;
  PumpUntilIdle();
}

}  // namespace
