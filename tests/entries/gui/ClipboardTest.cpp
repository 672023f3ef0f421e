// The class library's clipboard on a real display, as the entry readers see
// it: the default clipboard reader of the entries is the class library's,
// through the windowing services.

#include <gtest/gtest.h>

#include <string>

#include "Cocoa/OVBase.h"
#include "entries/CompEntriesStream.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "platform/vcl/Clipbrd.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

namespace {

// The windowing services the program installs at its start.
class ClipboardGuiTest : public testing::Test {
protected:
  void SetUp() override { FSaved = SetWindowingServices(&GetFrameworkWindowingServices()); }
  void TearDown() override { SetWindowingServices(FSaved); }

private:
  const TWindowingServices* FSaved = nullptr;
};

TEST_F(ClipboardGuiTest, TextWrittenIsReadBackByTheEntryReader) {
  // Parameter text with a character beyond ASCII, as a copied entry holds
  // (with line feeds: the toolkit's clipboard may turn CR LF into them, and
  // the entry readers take either).
  const std::string Text = "Julia {\nfractal:\n  title=\"Caf\xC3\xA9\"\n}\n";
  Clipboard().SetAsText(Text);
  PumpUntilIdle();
  EXPECT_TRUE(Clipboard().HasFormat(CF_TEXT));
  EXPECT_FALSE(Clipboard().HasFormat(CF_TIFF));
  EXPECT_EQ(Clipboard().GetAsText(), Text);
  std::string Read = "stale";
  EXPECT_TRUE(ReadClipboardText(Read));
  EXPECT_EQ(Read, Text);
}

TEST_F(ClipboardGuiTest, ImageBytesLeaveNoText) {
  Clipboard().SetAsText("replaced by the image");
  PumpUntilIdle();
  // The header of a little-endian TIFF file; the framework stores the bytes
  // as they are.
  const unsigned char Tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  EXPECT_TRUE(Clipboard().SetBuffer(CF_TIFF, Tiff, sizeof Tiff));
  PumpUntilIdle();
  EXPECT_FALSE(Clipboard().HasFormat(CF_TEXT));
  EXPECT_FALSE(Clipboard().HasFormat(CF_TIFF));  // never reported
  EXPECT_EQ(Clipboard().GetAsText(), "");
  std::string Read = "stale";
  EXPECT_FALSE(ReadClipboardText(Read));
  EXPECT_EQ(Read, "");
  // Other formats are refused.
  EXPECT_FALSE(Clipboard().SetBuffer(2, Tiff, sizeof Tiff));
}

TEST_F(ClipboardGuiTest, ClearChangesNothing) {
  Clipboard().SetAsText("kept");
  PumpUntilIdle();
  const int64_t Changes = OVClipboardGetChangeCount();
  Clipboard().Clear();
  PumpUntilIdle();
  EXPECT_EQ(OVClipboardGetChangeCount(), Changes);
  EXPECT_EQ(Clipboard().GetAsText(), "kept");
  std::string Read;
  EXPECT_TRUE(ReadClipboardText(Read));
  EXPECT_EQ(Read, "kept");
}

}  // namespace
