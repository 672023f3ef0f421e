// The PNG export: the merged rows as they come, with alpha exactly when
// transparency is asked for, read back through the project's PNG reader.

#include "render/FracExportPNG.h"

#include <gtest/gtest.h>

#include "general/GenPNG.h"
#include "render/FracExportMakers.h"
#include "tests/render/ExportTestSupport.h"

using namespace export_test;

namespace {

class TAlphaRecorder : public TPatternProvider {
public:
  using TPatternProvider::TPatternProvider;
  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
    Asked.push_back(WithAlpha);
    TPatternProvider::GetImageRow(Row, Buffer, WithAlpha);
  }
  std::vector<bool> Asked;
};

TEST(FracExportPNGTest, RowsWithAndWithoutAlpha) {
  for (const bool Transparency : {false, true}) {
    SCOPED_TRACE(Transparency ? "with transparency" : "without");
    TTempFolder Folder;
    TAlphaRecorder Provider(7, 5);
    auto Image = CreateExportImage(&Provider, Folder / "Out.png", efPNG);
    Image->SetWidth(7);
    Image->SetHeight(5);
    Image->SetTitle("Title");
    Image->GetSettings().SaveTransparency = Transparency;
    Image->Run();
    EXPECT_EQ(Provider.Asked, std::vector<bool>(5, Transparency));
    const std::string File = ReadFile(Folder / "Out.png");
    ASSERT_GT(File.size(), 26u);
    EXPECT_EQ(uint8_t(File[25]), Transparency ? 6 : 2);  // IHDR colour type

    auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(Folder / "Out.png");
    ASSERT_TRUE(Reader->GetValid());
    ASSERT_EQ(Reader->GetWidth(), 7);
    ASSERT_EQ(Reader->GetHeight(), 5);
    for (int32_t Y = 0; Y < 5; ++Y) {
      TAlphaColor Row[7];
      Reader->ReadScanLine(Row);
      for (int32_t X = 0; X < 7; ++X) {
        uint8_t P[4];
        PatternPixel(X, Y, P);
        const TAlphaColor Expected = P[0] | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 |
                                     uint32_t(Transparency ? P[3] : 255) << 24;
        EXPECT_EQ(Row[X], Expected) << X << ", " << Y;
      }
    }
  }
}

TEST(FracExportPNGTest, AnAbortedFileIsNotWritten) {
  TTempFolder Folder;
  WriteFile(Folder / "Out.png", "earlier");
  TPatternProvider Provider(7, 5);
  Provider.AbortAtCall = 3;
  auto Image = CreateExportImage(&Provider, Folder / "Out.png", efPNG);
  Image->SetWidth(7);
  Image->SetHeight(5);
  Image->Run();
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Out.png"});
  EXPECT_EQ(ReadFile(Folder / "Out.png"), "earlier");
}

}  // namespace
