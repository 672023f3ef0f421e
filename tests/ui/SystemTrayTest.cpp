// The system tray component's own rules, which need no tray: when the icon
// is installed, what the loader sets, what it keeps. What the tray shows is
// tested on a display (gui/SystemTrayGuiTest.cpp).

#include "ui/SystemTray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Menus.h"

namespace {

class SystemTrayTest : public testing::Test {
protected:
  static void SetUpTestSuite() { RegisterSystemTrayClasses(); }
  TComponent Owner{nullptr};
};

// The form definition sets the published properties by name while loading;
// the icon comes at the end of loading, when Visible is still true.
TEST_F(SystemTrayTest, TheLoaderSetsThePublishedPropertiesAndLoadedInstalls) {
  auto* Tray = new TSystemTray(&Owner);
  EXPECT_TRUE(Tray->GetVisible());
  auto* Menu = new TPopupMenu(&Owner);
  Tray->SetLoading(true);
  GetPropInfo(*Tray, "Text")->SetValue(*Tray, std::string("Korvexalinth Server"));
  GetPropInfo(*Tray, "PopupMenu")->SetValue(*Tray, static_cast<TObject*>(Menu));
  GetPropInfo(*Tray, "Visible")->SetValue(*Tray, int64_t(0));
  GetPropInfo(*Tray, "Visible")->SetValue(*Tray, int64_t(1));
  EXPECT_FALSE(Tray->GetInstalled()) << "nothing while loading";
  Tray->NotifyLoaded();
  EXPECT_TRUE(Tray->GetInstalled());
  EXPECT_EQ(Tray->GetText(), "Korvexalinth Server");
  EXPECT_EQ(Tray->GetPopupMenu(), Menu);
  EXPECT_EQ(GetPropInfo(*Tray, "Icon")->GetValue(*Tray), TPropertyValue(static_cast<TObject*>(Tray->GetIcon())));
  EXPECT_EQ(Tray->GetOwnerForm(), nullptr) << "the owner is no form";
  // Without an owner form the owner operations do nothing.
  Tray->HideOwner();
  Tray->ShowOwner();

  // Freed while installed: the icon goes with it.
  delete Tray;
  EXPECT_EQ(Owner.GetComponentCount(), 1);
}

// Made in code, a tray is not loaded: Visible is true from the start, and
// the icon comes only when Visible changes to true again.
TEST_F(SystemTrayTest, ACodeMadeTrayShowsWhenMadeVisibleAgain) {
  TSystemTray Tray(&Owner);
  Tray.SetVisible(true);
  EXPECT_FALSE(Tray.GetInstalled());
  Tray.SetVisible(false);
  EXPECT_FALSE(Tray.GetInstalled());
  Tray.SetVisible(true);
  EXPECT_TRUE(Tray.GetInstalled());
  Tray.SetVisible(false);
  EXPECT_FALSE(Tray.GetInstalled());
  EXPECT_EQ(Tray.GetStatusIconHandle(), nullptr);
}

TEST_F(SystemTrayTest, AFreedMenuLeavesTheTray) {
  TSystemTray Tray(&Owner);
  auto* Menu = new TPopupMenu(nullptr);
  Tray.SetPopupMenu(Menu);
  delete Menu;
  EXPECT_EQ(Tray.GetPopupMenu(), nullptr);
  // And a menu of the same owner.
  auto* Sibling = new TPopupMenu(&Owner);
  Tray.SetPopupMenu(Sibling);
  delete Sibling;
  EXPECT_EQ(Tray.GetPopupMenu(), nullptr);
}

TEST_F(SystemTrayTest, SetIconCopiesAndNothingEmpties) {
  TSystemTray Tray(&Owner);
  TIcon Picture;
  TFileStream Stream(std::string(KX_TEST_DATA_DIR) + "/../../ui/Resources/SystemTray.ico", fmOpenRead);
  Picture.LoadFromStream(Stream);
  Tray.SetIcon(&Picture);
  EXPECT_NE(Tray.GetIcon(), &Picture);
  EXPECT_TRUE(Tray.GetIcon()->Equals(&Picture));
  Tray.SetIcon(nullptr);
  EXPECT_TRUE(Tray.GetIcon()->GetEmpty());
}

// The bundle's tray picture: 16 x 16 and 32 x 32, a disc on a clear ground.
TEST(SystemTrayPicture, TheShippedPictureHasBothSizes) {
  TFileStream Stream(std::string(KX_TEST_DATA_DIR) + "/../../ui/Resources/SystemTray.ico", fmOpenRead);
  TIcon Picture;
  Picture.LoadFromStream(Stream);
  ASSERT_EQ(Picture.GetImages().size(), 2u);
  for (const int32_t Side : {16, 32}) {
    SCOPED_TRACE(Side);
    const TIcon::TIconImage* Image = Picture.FindImage(Side, 1);
    ASSERT_NE(Image, nullptr);
    const TBitmapImage& Pixels = Image->Bitmap->GetImage();
    ASSERT_EQ(Pixels.Width, Side);
    ASSERT_EQ(Pixels.Height, Side);
    EXPECT_EQ(Pixels.Pixels.front() >> 24, 0u) << "clear corner";
    const uint32_t Centre = Pixels.Pixels[size_t(Side / 2 * Side + Side / 2)];
    EXPECT_EQ(Centre >> 24, 0xFFu) << "opaque centre";
  }
}

}  // namespace
