#include "port/PortStart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Jpeg.h"
#include "port/OrvaneUtils.h"
#include "tests/support/platform/vcl/JpegTestSupport.h"

// The port's start (run by this program's main) registers the JPEG image:
// files by extension and the class name of a picture's data reach it.
TEST(PortStartTest, PicturesReadJpegFilesAndData) {
  const std::vector<uint8_t> Jpeg = EncodeTestJpeg(12, 6, false, [](int32_t, int32_t) { return 0xFF336699u; });
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("kx-port-start-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  for (const char* Name : {"a.jpg", "b.JPEG"}) {
    TMemoryStream S;
    S.WriteBuffer(Jpeg.data(), int64_t(Jpeg.size()));
    S.SaveToFile((Dir / Name).string());
    TPicture Picture;
    Picture.LoadFromFile((Dir / Name).string());
    ASSERT_NE(dynamic_cast<TJPEGImage*>(Picture.GetGraphic()), nullptr) << Name;
    EXPECT_EQ(Picture.GetWidth(), 12);
    EXPECT_EQ(Picture.GetHeight(), 6);
  }
  std::filesystem::remove_all(Dir);

  // A form definition's picture data with the JPEG class name.
  TPicture Picture;
  TMemoryStream Data;
  Data.WriteValue(uint8_t(10));
  Data.WriteBuffer("TJPEGImage", 10);
  Data.WriteValue(uint32_t(Jpeg.size()));
  Data.WriteBuffer(Jpeg.data(), int64_t(Jpeg.size()));
  TBinaryFiler Filer(std::string(reinterpret_cast<const char*>(Data.GetMemory()), Jpeg.size() + 15), "Data");
  Picture.DefineProperties(Filer);
  ASSERT_NE(dynamic_cast<TJPEGImage*>(Picture.GetGraphic()), nullptr);
  EXPECT_EQ(Picture.GetWidth(), 12);
}
