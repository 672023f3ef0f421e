#include "platform/vcl/VclStart.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Cocoa/OVColorExport.h"
#include "platform/graphics/Graphics.h"

// The class library's start (the test program's main) installs the
// framework's system colours for the canvases.
TEST(VclStartTest, SystemColoursComeFromTheFramework) {
  for (TColor C : {clBtnFace, clWindowText, clHighlight})
    EXPECT_EQ(ColorToRGB(C), uint32_t(OVScreenGetSystemColor(int32_t(C))) & 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(0x80123456u), 0x123456u);
}
