// The JPEG export decoded by an independent decoder (djpeg of libjpeg-turbo's
// tools, without fancy upsampling).

#include "render/FracExportJPEG.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "render/FracExportMakers.h"
#include "tests/render/ExportTestSupport.h"

using namespace export_test;

namespace {

// Constant over aligned 2 x 2 blocks: 4:2:0 sampling loses nothing, and at
// quality 100 every quantiser step is 1.
class TBlockProvider : public TPatternProvider {
public:
  using TPatternProvider::TPatternProvider;
  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
    ++RowCalls;
    if (RowCalls == AbortAtCall) throw EAbort();
    AskedAlpha = AskedAlpha || WithAlpha;
    auto* P = static_cast<uint8_t*>(Buffer);
    for (int32_t X = 0; X < Width; ++X, P += WithAlpha ? 4 : 3) {
      uint8_t Pixel[4];
      PatternPixel(X / 2, Row / 2, Pixel);
      std::memcpy(P, Pixel, 3);
      if (WithAlpha) P[3] = 255;
    }
  }
  bool AskedAlpha = false;
};

struct TDecoded {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
};

// djpeg's PPM output of File.
TDecoded Decode(const std::string& File) {
  TDecoded Result;
  const std::string Command = "djpeg -nosmooth -pnm '" + File + "'";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return Result;
  std::string Out;
  char Buffer[65536];
  for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Out.append(Buffer, N);
  ::pclose(Pipe);
  int W = 0, H = 0, Max = 0, Used = 0;
  if (std::sscanf(Out.c_str(), "P6 %d %d %d%n", &W, &H, &Max, &Used) != 3 || Max != 255) return Result;
  Result.Width = W;
  Result.Height = H;
  Result.Pixels.assign(Out.begin() + Used + 1, Out.end());
  return Result;
}

std::unique_ptr<TExportImage> MakeJPEG(TPatternProvider& Provider, const std::string& Name, int32_t Quality) {
  auto Image = CreateExportImage(&Provider, Name, efJPEG);
  Image->SetWidth(Provider.Width);
  Image->SetHeight(Provider.Height);
  Image->GetSettings().Quality = Quality;
  return Image;
}

TEST(FracExportJPEGTest, QualityHundredDecodesWithinFive) {
  TTempFolder Folder;
  TBlockProvider Provider(38, 22);
  auto Image = MakeJPEG(Provider, Folder / "Out.jpg", 100);
  Image->GetSettings().SaveTransparency = true;  // no effect on JPEG
  Image->Run();
  EXPECT_FALSE(Provider.AskedAlpha);
  const std::string File = ReadFile(Folder / "Out.jpg");
  // Baseline (SOF0) with three components sampled 2 x 2, 1 x 1, 1 x 1
  // (YCbCr 4:2:0) under a JFIF header.
  EXPECT_NE(File.find("JFIF"), std::string::npos);
  const size_t Sof = File.find("\xFF\xC0");
  ASSERT_NE(Sof, std::string::npos);
  EXPECT_EQ(uint8_t(File[Sof + 9]), 3);
  EXPECT_EQ(uint8_t(File[Sof + 11]), 0x22);
  EXPECT_EQ(uint8_t(File[Sof + 14]), 0x11);
  EXPECT_EQ(uint8_t(File[Sof + 17]), 0x11);

  const TDecoded Decoded = Decode(Folder / "Out.jpg");
  ASSERT_EQ(Decoded.Width, 38) << "djpeg did not decode the file";
  ASSERT_EQ(Decoded.Height, 22);
  ASSERT_EQ(Decoded.Pixels.size(), size_t(38 * 22 * 3));
  int Worst = 0;
  for (int32_t Y = 0; Y < 22; ++Y)
    for (int32_t X = 0; X < 38; ++X) {
      uint8_t Pixel[4];
      PatternPixel(X / 2, Y / 2, Pixel);
      for (int C = 0; C < 3; ++C)
        Worst = std::max(Worst, std::abs(int(Decoded.Pixels[(size_t(Y) * 38 + X) * 3 + C]) - int(Pixel[C])));
    }
  EXPECT_LE(Worst, 5);
}

TEST(FracExportJPEGTest, AnAbortLeavesNoFileAndKeepsAnEarlierOne) {
  TTempFolder Folder;
  TBlockProvider Provider(64, 64);
  Provider.AbortAtCall = 40;
  MakeJPEG(Provider, Folder / "New.jpg", 90)->Run();
  EXPECT_TRUE(FolderNames(Folder.Path()).empty());

  WriteFile(Folder / "Old.jpg", "earlier");
  Provider.RowCalls = 0;
  MakeJPEG(Provider, Folder / "Old.jpg", 90)->Run();
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Old.jpg"});
  EXPECT_EQ(ReadFile(Folder / "Old.jpg"), "earlier");
}

// A library error surfaces as the exporter's write error.
TEST(FracExportJPEGTest, ALibraryErrorIsAWriteError) {
  TTempFolder Folder;
  TBlockProvider Provider(70000, 1);
  try {
    MakeJPEG(Provider, Folder / "Wide.jpg", 90)->Run();
    ADD_FAILURE() << "no exception";
  } catch (const EExportError& E) {
    EXPECT_EQ(E.GetMessage(), "Could not write to '" + (Folder / "Wide.jpg") + "'. The destination drive may be full");
  }
  EXPECT_TRUE(FolderNames(Folder.Path()).empty());
}

}  // namespace
