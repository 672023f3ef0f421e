#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <vector>

#include "Cocoa/OVColorExport.h"
#include "Cocoa/OVColors.h"
#include "Cocoa/OVKeys.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Keys through the display's keymap, and system colours from the theme.

namespace {

struct TKeysSeen {
  guint Keyval;
  int32_t VirtualKey;
  int64_t ShiftState;
};

gboolean KeysGuiRecord(GtkWidget*, GdkEventKey* Event, gpointer Data) {
  static_cast<std::vector<TKeysSeen>*>(Data)->push_back(
      {Event->keyval, OVVirtualKeyFromEvent(Event), OVShiftStateFromKeyEvent(Event)});
  return TRUE;
}

TEST(OVKeysGuiTest, TheVirtualKeyNamesThePhysicalKey) {
  GtkWidget* Window = ShowTestWindow(200, 100);
  std::vector<TKeysSeen> Seen;
  g_signal_connect(Window, "key-press-event", G_CALLBACK(KeysGuiRecord), &Seen);
  g_signal_connect(Window, "key-release-event", G_CALLBACK(KeysGuiRecord), &Seen);
  GdkWindow* Target = gtk_widget_get_window(Window);
  struct TCase {
    guint Keyval;
    bool Press;
    guint State;
    int32_t VirtualKey;
    int64_t ShiftState;
  } Cases[] = {
      // Shifted symbols give their key's virtual key.
      {GDK_KEY_exclam, true, GDK_SHIFT_MASK, 49, OVShiftShift},
      {GDK_KEY_plus, true, GDK_SHIFT_MASK, 187, OVShiftShift},
      {GDK_KEY_A, true, GDK_SHIFT_MASK | GDK_LOCK_MASK, 65, OVShiftShift},
      // Keypad 1 with Num Lock off (KP_End) and on (Mod2).
      {GDK_KEY_KP_End, true, 0, 97, 0},
      {GDK_KEY_KP_1, true, GDK_MOD2_MASK, 97, 0},
      // Super is the Control key; X reports it held as Mod4.
      {GDK_KEY_Super_L, true, 0, 91, OVShiftControl},
      {GDK_KEY_a, true, GDK_MOD4_MASK, 65, OVShiftControl},
      {GDK_KEY_Super_L, false, GDK_MOD4_MASK, 91, 0},
      {GDK_KEY_Control_R, true, 0, 17, OVShiftCommand},
      {GDK_KEY_Print, true, 0, 44, 0},
  };
  for (const TCase& C : Cases) {
    Seen.clear();
    PutKeyEvent(Target, C.Keyval, C.Press, C.State);
    PumpUntilIdle();
    ASSERT_EQ(Seen.size(), 1u) << gdk_keyval_name(C.Keyval);
    EXPECT_EQ(Seen[0].Keyval, C.Keyval);
    EXPECT_EQ(Seen[0].VirtualKey, C.VirtualKey) << gdk_keyval_name(C.Keyval);
    EXPECT_EQ(Seen[0].ShiftState, C.ShiftState) << gdk_keyval_name(C.Keyval);
  }
  gtk_widget_destroy(Window);
}

// Sets gtk-application-prefer-dark-theme for a scope.
struct TKeysPreferDark {
  gboolean Previous = FALSE;
  explicit TKeysPreferDark(gboolean Dark) {
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &Previous, nullptr);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", Dark, nullptr);
  }
  ~TKeysPreferDark() {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", Previous, nullptr);
  }
};

TEST(OVKeysGuiTest, SystemColorsComeFromTheThemeInTheCurrentAppearance) {
  // The kit pins Adwaita (through GTK_THEME, which GTK lets override the
  // dark setting): its named colours, and its link colour.
  EXPECT_FALSE(OVColorAppearanceIsDark());
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000F)), 0xF4F5F6);  // theme_bg_color
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000D)), 0xE48435);  // theme_selected_bg_color
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF000008)), 0x000000);  // theme_text_color
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00001A)), 0xCB6A1B);  // *:link
  const int32_t LightInfo = OVScreenGetSystemColor(int32_t(0xFF000018));
  {
    TKeysPreferDark Dark(TRUE);
    EXPECT_TRUE(OVColorAppearanceIsDark());
    // The dark variant answers although GTK itself keeps the light theme.
    EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000F)), 0x353535);
    EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF000008)), 0xFFFFFF);
    EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00001A)), 0xE48435);
    const int32_t DarkInfo = OVScreenGetSystemColor(int32_t(0xFF000018));
    EXPECT_NE(DarkInfo, LightInfo);
    EXPECT_EQ(DarkInfo, OVScreenGetSystemColor(int32_t(0xFF000005)));
    EXPECT_EQ(DarkInfo, 0x2D2D2D);
  }
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000F)), 0xF4F5F6);
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF000018)), LightInfo);
}

TEST(OVKeysGuiTest, SystemColorsFollowStyleSheetsAddedLater) {
  // Read once before, so that what answers afterwards is not a stale copy.
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00001A)), 0xCB6A1B);
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF000010)), 0x9B9B9C);  // theme_bg_color shadowed by 0.364
  GtkCssProvider* Sheet = gtk_css_provider_new();
  ASSERT_TRUE(gtk_css_provider_load_from_data(
      Sheet, "@define-color theme_bg_color #302010; *:link { color: #0a0b0c; }", -1, nullptr));
  GdkScreen* Screen = gdk_screen_get_default();
  gtk_style_context_add_provider_for_screen(Screen, GTK_STYLE_PROVIDER(Sheet), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000F)), 0x102030);
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00001A)), 0x0C0B0A);
  {
    // The application's sheet wins over the dark variant too.
    TKeysPreferDark Dark(TRUE);
    EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000F)), 0x102030);
  }
  gtk_style_context_remove_provider_for_screen(Screen, GTK_STYLE_PROVIDER(Sheet));
  g_object_unref(Sheet);
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000F)), 0xF4F5F6);
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00001A)), 0xCB6A1B);
}

}  // namespace
