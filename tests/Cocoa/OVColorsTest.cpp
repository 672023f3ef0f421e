#include "Cocoa/OVColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "Cocoa/OVColorExport.h"

// Colour values without a display: plain colours, the system colours' fixed
// colours in both appearances and how the derived ones follow the window
// background, the conversion back, and the platform colours made from values.
// The theme's own colours are tested on a display (tests/Cocoa/gui/OVKeysGuiTest.cpp).

namespace {

void ExpectRGBA(const GdkRGBA& Color, double Red, double Green, double Blue, double Alpha) {
  EXPECT_DOUBLE_EQ(Color.red, Red);
  EXPECT_DOUBLE_EQ(Color.green, Green);
  EXPECT_DOUBLE_EQ(Color.blue, Blue);
  EXPECT_DOUBLE_EQ(Color.alpha, Alpha);
}

TEST(OVColorsTest, PlainValuesHaveRedInTheLowByte) {
  ExpectRGBA(OVColorToRGBA(0x0000FF), 1, 0, 0, 1);
  ExpectRGBA(OVColorToRGBA(0x00FF00), 0, 1, 0, 1);
  ExpectRGBA(OVColorToRGBA(0xFF0000), 0, 0, 1, 1);
  ExpectRGBA(OVColorToRGBA(0x804020), 0x20 / 255.0, 0x40 / 255.0, 0x80 / 255.0, 1);
  // Clear, and bits above blue that are not clear's.
  ExpectRGBA(OVColorToRGBA(0x1FFFFFFF), 0, 0, 0, 0);
  ExpectRGBA(OVColorToRGBA(0x7F0000FF), 1, 0, 0, 1);
  EXPECT_EQ(OVScreenGetSystemColor(0x12345678), 0x345678);
  EXPECT_EQ(OVScreenGetSystemColor(0x1FFFFFFF), 0);
  // Every byte of every channel comes back as it went in.
  for (int32_t Byte = 0; Byte < 256; ++Byte)
    for (int32_t Shift : {0, 8, 16}) ASSERT_EQ(OVScreenGetSystemColor(Byte << Shift), Byte << Shift);
}

TEST(OVColorsTest, SystemColorsTakeTheIndexFromTheLowBits) {
  for (bool Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    const int32_t Background = OVColorFromRGBA(OVColorToRGBAIn(int32_t(0xFF00000F), Dark));
    EXPECT_EQ(OVColorFromRGBA(OVColorToRGBAIn(int32_t(0x8000000F), Dark)), Background);
    // Indices without a colour are black, also those beyond the table.
    for (uint32_t Value : {0xFF000000u, 0xFF000001u, 0xFF000004u, 0xFF000019u, 0xFF00001Bu, 0xFF000040u + 1,
                           0x80FFFFFFu, 0xFFFFFFFFu})
      ExpectRGBA(OVColorToRGBAIn(int32_t(Value), Dark), 0, 0, 0, 1);
  }
  // Without a display the window background is the fixed one of the light
  // appearance, and text on it is darker than it.
  EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000F)), 0xF4F5F6);
  EXPECT_LT(OVScreenGetSystemColor(int32_t(0xFF000012)) & 0xFF, 0x80);
}

TEST(OVColorsTest, ShadowsAndHighlightsMixTheWindowBackground) {
  struct TCase {
    uint32_t Value;
    bool Highlight;
    double Level;
  } Cases[] = {{0xFF000010, false, 0.364}, {0xFF000014, true, 0.33}, {0xFF000015, false, 0.654},
               {0xFF000016, true, 0.6}};
  for (bool Dark : {false, true}) {
    const GdkRGBA Background = OVColorToRGBAIn(int32_t(0xFF00000F), Dark);
    for (const TCase& C : Cases) {
      SCOPED_TRACE(testing::Message() << std::hex << C.Value << (Dark ? " dark" : " light"));
      auto Mixed = [&](double Component) {
        return C.Highlight ? Component + (1 - Component) * C.Level : Component * (1 - C.Level);
      };
      ExpectRGBA(OVColorToRGBAIn(int32_t(C.Value), Dark), Mixed(Background.red), Mixed(Background.green),
                 Mixed(Background.blue), Background.alpha);
    }
  }
}

TEST(OVColorsTest, InfoBackgroundFollowsTheAppearance) {
  const int32_t Light = OVColorFromRGBA(OVColorToRGBAIn(int32_t(0xFF000018), false));
  const int32_t Dark = OVColorFromRGBA(OVColorToRGBAIn(int32_t(0xFF000018), true));
  EXPECT_NE(Light, Dark);
  // Dark: the background of views; light: pale, under dark label text.
  EXPECT_EQ(Dark, OVColorFromRGBA(OVColorToRGBAIn(int32_t(0xFF000005), true)));
  EXPECT_GE(Light & 0xFF, 0xE0);
  EXPECT_LT(OVColorFromRGBA(OVColorToRGBAIn(int32_t(0xFF000017), false)) & 0xFF, 0x80);
  // Each listed index has its colour in each appearance; the two differ where
  // the appearance changes the window's colours.
  for (uint32_t Index : {2, 5, 8, 9, 15, 16, 17, 18, 20, 21, 22, 23}) {
    const int32_t Value = int32_t(0xFF000000u | Index);
    EXPECT_NE(OVColorFromRGBA(OVColorToRGBAIn(Value, false)), OVColorFromRGBA(OVColorToRGBAIn(Value, true)))
        << Index;
  }
}

// Sets GTK_THEME for a scope (nullptr unsets it).
struct TColorsThemeVariable {
  std::optional<std::string> Previous;
  explicit TColorsThemeVariable(const char* Value) {
    if (const char* Old = std::getenv("GTK_THEME")) Previous = Old;
    if (Value != nullptr)
      setenv("GTK_THEME", Value, 1);
    else
      unsetenv("GTK_THEME");
  }
  ~TColorsThemeVariable() {
    if (Previous)
      setenv("GTK_THEME", Previous->c_str(), 1);
    else
      unsetenv("GTK_THEME");
  }
};

TEST(OVColorsTest, ADarkThemeMakesTheAppearanceDark) {
  struct TCase {
    const char* Theme;
    bool Dark;
  } Cases[] = {{nullptr, false}, {"Adwaita", false}, {"Adwaita:dark", true}, {"HighContrast:Dark", true},
               {"Arc-Dark", true}, {"Adwaita-dark:", true}, {"-dark", false}, {"Darkness", false}, {"", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Theme != nullptr ? C.Theme : "(unset)");
    TColorsThemeVariable Theme(C.Theme);
    EXPECT_EQ(OVColorAppearanceIsDark(), C.Dark);
    // The exported conversion answers in that appearance.
    EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF000018)),
              OVColorFromRGBA(OVColorToRGBAIn(int32_t(0xFF000018), C.Dark)));
    EXPECT_EQ(OVScreenGetSystemColor(int32_t(0xFF00000F)), C.Dark ? 0x353535 : 0xF4F5F6);
  }
}

TEST(OVColorsTest, AColorThatCannotBeConvertedReadsAsWhite) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(OVColorFromRGBA(GdkRGBA{NaN, 0, 0, 1}), 0xFFFFFF);
  EXPECT_EQ(OVColorFromRGBA(GdkRGBA{0, 0, Infinity, 1}), 0xFFFFFF);
  EXPECT_EQ(OVColorFromRGBA(GdkRGBA{0, -Infinity, 0, 1}), 0xFFFFFF);
  // Outside 0 .. 1 (extended range) is clamped; alpha is not part of the value.
  EXPECT_EQ(OVColorFromRGBA(GdkRGBA{2, -1, 0.5, NaN}), 0x7F00FF);
  EXPECT_EQ(OVColorFromRGBA(GdkRGBA{0.999, 0.5, 0, 0}), 0x007FFE);
}

TEST(OVColorsTest, PlatformColorsMultiplyTheirOwnAlpha) {
  struct TCase {
    int32_t Value;
    double Factor;
    double Red, Green, Blue, Alpha;
  } Cases[] = {
      {0x0000FF, 0.5, 1, 0, 0, 0.5},
      {0x00FF00, 1, 0, 1, 0, 1},
      {0x1FFFFFFF, 1, 0, 0, 0, 0},
      {0x1FFFFFFF, 0.5, 0, 0, 0, 0},
      {0xFF0000, 2, 0, 0, 1, 1},
      {0xFF0000, -1, 0, 0, 1, 0},
      {0xFF0000, std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << C.Value << " times " << C.Factor);
    CGColorHolder Color(OVScreenCreateCGColor(C.Value, C.Factor));
    ASSERT_NE(Color, nullptr);
    ASSERT_EQ(CGColorGetNumberOfComponents(Color.get()), 4u);
    const CGFloat* Components = CGColorGetComponents(Color.get());
    EXPECT_DOUBLE_EQ(Components[0], C.Red);
    EXPECT_DOUBLE_EQ(Components[1], C.Green);
    EXPECT_DOUBLE_EQ(Components[2], C.Blue);
    EXPECT_DOUBLE_EQ(Components[3], C.Alpha);
    EXPECT_DOUBLE_EQ(CGColorGetAlpha(Color.get()), C.Alpha);
  }
  // A system colour comes with its current components.
  CGColorHolder Background(OVScreenCreateCGColor(int32_t(0xFF00000F), 1));
  const GdkRGBA Expected = OVColorToRGBA(int32_t(0xFF00000F));
  EXPECT_DOUBLE_EQ(CGColorGetComponents(Background.get())[0], Expected.red);
  EXPECT_DOUBLE_EQ(CGColorGetComponents(Background.get())[2], Expected.blue);
  // The caller's reference, and one more, each given back.
  CGColorRef Shared = CGColorRetain(Background.get());
  EXPECT_EQ(Shared, Background.get());
  CGColorRelease(Shared);
  CGColorRelease(nullptr);
  EXPECT_EQ(CGColorRetain(nullptr), nullptr);
}

}  // namespace
