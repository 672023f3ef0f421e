// The movie export read back by ffprobe and ffmpeg.

#include "render/FracExportMovie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "render/FracExportMakers.h"
#include "tests/render/ExportTestSupport.h"
#include "tests/render/MovieTestSupport.h"

using namespace export_test;
using namespace movie_test;

namespace {

constexpr int32_t Code(const char (&Text)[5]) {
  return int32_t(uint8_t(Text[0]) | uint8_t(Text[1]) << 8 | uint8_t(Text[2]) << 16 | uint32_t(uint8_t(Text[3])) << 24);
}

// The pattern shifted by the frame number, so frames differ and their order
// shows; or smooth ramps, which survive chroma sampling and its
// interpolation.
class TFrameProvider : public TPatternProvider {
public:
  using TPatternProvider::TPatternProvider;
  void BeginImage(const std::string* FileName) override {
    TPatternProvider::BeginImage(FileName);
    ++Frame;
  }
  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
    ++RowCalls;
    if (RowCalls == AbortAtCall) throw EAbort();
    AskedAlpha = AskedAlpha || WithAlpha;
    auto* P = static_cast<uint8_t*>(Buffer);
    for (int32_t X = 0; X < Width; ++X, P += 3) Pixel(Frame, X, Row, P);
  }
  void Pixel(int32_t F, int32_t X, int32_t Y, uint8_t* P) const {
    if (Smooth) {
      P[0] = uint8_t(X * 3 + F * 10);
      P[1] = uint8_t(Y * 4 + 20);
      P[2] = uint8_t(200 - X - Y);
      return;
    }
    uint8_t Pattern[4];
    PatternPixel(X + 3 * F, Y, Pattern);
    std::memcpy(P, Pattern, 3);
  }
  // The frames as the provider gave them, one after the other.
  std::vector<uint8_t> Expected(int32_t Frames) const {
    std::vector<uint8_t> Result(size_t(Frames) * Width * Height * 3);
    uint8_t* P = Result.data();
    for (int32_t F = 0; F < Frames; ++F)
      for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X, P += 3) Pixel(F, X, Y, P);
    return Result;
  }

  int32_t Frame = -1;
  bool Smooth = false;
  bool AskedAlpha = false;
};

struct TMovieJob {
  int32_t Compressor = Code("avc1");
  int32_t Quality = 100;
  int32_t FirstFrame = 1;
  int32_t LastFrame = 1;
  double FrameRate = 25.0;
};

std::unique_ptr<TExportImage> MakeMovie(TPatternProvider& Provider, const std::string& Name, const TMovieJob& Job) {
  auto Image = CreateExportImage(&Provider, Name, efMovie);
  Image->SetWidth(Provider.Width);
  Image->SetHeight(Provider.Height);
  Image->SetFirstFrame(Job.FirstFrame);
  Image->SetLastFrame(Job.LastFrame);
  Image->SetFrameRate(Job.FrameRate);
  Image->GetSettings().SetCompressor(Job.Compressor);
  Image->GetSettings().Quality = Job.Quality;
  return Image;
}

// The message of the EExportError that Save raises, or "" for none.
std::string SaveError(TExportImage& Image) {
  try {
    Image.Save();
  } catch (const EExportError& E) {
    return E.what();
  }
  return "";
}

TEST(ExportMovie, IsTheMovieFormatsClass) {
  TPatternProvider Provider(2, 2);
  EXPECT_NE(dynamic_cast<TExportQTMovie*>(CreateExportImage(&Provider, "a.mov", efMovie).get()), nullptr);
}

TEST(ExportMovie, CodecsFramesAndTimes) {
  struct TCase {
    int32_t Compressor;
    const char* Tag;
  };
  const TCase Cases[] = {{Code("avc1"), "avc1"}, {Code("hvc1"), "hvc1"}, {Code("jpeg"), "jpeg"}, {0, "raw "}};
  for (const TCase& C : Cases) {
    for (int32_t Frames : {1, 3}) {
      SCOPED_TRACE(std::string(C.Tag) + " x " + std::to_string(Frames));
      TTempFolder Folder;
      const std::string Name = Folder / "Movie.mov";
      TFrameProvider Provider(64, 48);
      TMovieJob Job;
      Job.Compressor = C.Compressor;
      Job.FirstFrame = 4;
      Job.LastFrame = 3 + Frames;
      auto Image = MakeMovie(Provider, Name, Job);
      Image->Save();
      EXPECT_DOUBLE_EQ(Image->GetProgress(), 1.0);
      EXPECT_FALSE(Provider.AskedAlpha);
      std::vector<std::string> Begun = {Name};
      Begun.resize(size_t(Frames), "<none>");
      EXPECT_EQ(Provider.Begun, Begun);
      EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Movie.mov"});

      const TMovieProbe Probe = ProbeMovie(Name);
      ASSERT_TRUE(Probe.Readable);
      EXPECT_EQ(Probe.CodecTag, C.Tag);
      EXPECT_EQ(Probe.Brand, "qt  ");
      EXPECT_EQ(Probe.TimeBase, "1/600");
      EXPECT_EQ(Probe.Width, 64);
      EXPECT_EQ(Probe.Height, 48);
      EXPECT_EQ(Probe.FrameCount, Frames);
      const std::vector<int64_t> Times = {0, 24, 48};
      EXPECT_EQ(Probe.Times, std::vector<int64_t>(Times.begin(), Times.begin() + Frames));
    }
  }
}

TEST(ExportMovie, PresentationTimesRoundHalfToEven) {
  // 600 / 240 = 2.5 units a frame: 0, 2.5, 5, 7.5, 10 -> 0, 2, 5, 8, 10.
  TTempFolder Folder;
  const std::string Name = Folder / "Times.mov";
  TFrameProvider Provider(16, 16);
  TMovieJob Job;
  Job.Compressor = 0;
  Job.LastFrame = 5;
  Job.FrameRate = 240.0;
  auto Image = MakeMovie(Provider, Name, Job);
  Image->Save();
  EXPECT_EQ(ProbeMovie(Name).Times, (std::vector<int64_t>{0, 2, 5, 8, 10}));
}

TEST(ExportMovie, RawFramesDecodeToTheProvidersRows) {
  TTempFolder Folder;
  const std::string Name = Folder / "Raw.mov";
  TFrameProvider Provider(62, 37);
  TMovieJob Job;
  Job.Compressor = 0;
  Job.LastFrame = 3;
  auto Image = MakeMovie(Provider, Name, Job);
  Image->Save();
  EXPECT_EQ(DecodeMovie(Name), Provider.Expected(3));
}

TEST(ExportMovie, JpegQuality) {
  TTempFolder Folder;
  auto Write = [&](const std::string& Name, int32_t Quality) {
    TFrameProvider Provider(64, 48);
    Provider.Smooth = true;
    TMovieJob Job;
    Job.Compressor = Code("jpeg");
    Job.Quality = Quality;
    Job.LastFrame = 2;
    auto Image = MakeMovie(Provider, Folder / Name, Job);
    Image->Save();
    return Provider.Expected(2);
  };
  const std::vector<uint8_t> Expected = Write("Q100.mov", 100);
  Write("Q75.mov", 75);
  const std::vector<uint8_t> Decoded = DecodeMovie(Folder / "Q100.mov");
  ASSERT_EQ(Decoded.size(), Expected.size());
  int MaxError = 0;
  double Sum = 0;
  for (size_t I = 0; I < Decoded.size(); ++I) {
    const int Error = std::abs(int(Decoded[I]) - int(Expected[I]));
    MaxError = std::max(MaxError, Error);
    Sum += Error;
  }
  EXPECT_LE(MaxError, 8);
  EXPECT_LT(Sum / double(Decoded.size()), 2.0);
  EXPECT_LT(ReadFile(Folder / "Q75.mov").size(), ReadFile(Folder / "Q100.mov").size());
}

TEST(ExportMovie, OddSizes) {
  struct TCase {
    int32_t Compressor;
    int32_t Width, Height;
  };
  // 4:2:0 encoders pad by one column and one row.
  const TCase Cases[] = {{Code("avc1"), 64, 48}, {Code("hvc1"), 64, 48}, {Code("jpeg"), 63, 47}, {0, 63, 47}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Compressor);
    TTempFolder Folder;
    const std::string Name = Folder / "Odd.mov";
    TFrameProvider Provider(63, 47);
    TMovieJob Job;
    Job.Compressor = C.Compressor;
    Job.LastFrame = 2;
    auto Image = MakeMovie(Provider, Name, Job);
    Image->Save();
    const TMovieProbe Probe = ProbeMovie(Name);
    ASSERT_TRUE(Probe.Readable);
    EXPECT_EQ(Probe.Width, C.Width);
    EXPECT_EQ(Probe.Height, C.Height);
    EXPECT_EQ(DecodeMovie(Name).size(), size_t(2) * C.Width * C.Height * 3);
  }
}

TEST(ExportMovie, PaddingRepeatsTheLastColumnAndRow) {
  TTempFolder Folder;
  const std::string Name = Folder / "Pad.mov";
  // One flat colour left and above, another in the last column and row: the
  // padding must carry the second.
  class TEdgeProvider : public TPatternProvider {
  public:
    using TPatternProvider::TPatternProvider;
    void GetImageRow(int32_t Row, void* Buffer, bool) override {
      auto* P = static_cast<uint8_t*>(Buffer);
      for (int32_t X = 0; X < Width; ++X, P += 3) {
        const bool Edge = X >= Width - 16 || Row >= Height - 16;
        P[0] = Edge ? 240 : 16;
        P[1] = Edge ? 32 : 128;
        P[2] = Edge ? 64 : 200;
      }
    }
  } Provider(47, 33);
  TMovieJob Job;
  auto Image = MakeMovie(Provider, Name, Job);
  Image->Save();
  const std::vector<uint8_t> Decoded = DecodeMovie(Name);
  ASSERT_EQ(Decoded.size(), size_t(48) * 34 * 3);
  // Column 47 and row 33 are the padding.
  auto Check = [&](int32_t X, int32_t Y) {
    const uint8_t* P = &Decoded[(size_t(Y) * 48 + X) * 3];
    EXPECT_NEAR(P[0], 240, 24) << X << "," << Y;
    EXPECT_NEAR(P[1], 32, 24) << X << "," << Y;
    EXPECT_NEAR(P[2], 64, 24) << X << "," << Y;
  };
  for (int32_t Y = 0; Y < 34; ++Y) Check(47, Y);
  for (int32_t X = 0; X < 48; ++X) Check(X, 33);
}

TEST(ExportMovie, OneFrameAtTimeZero) {
  TTempFolder Folder;
  const std::string Name = Folder / "One.mov";
  TFrameProvider Provider(32, 32);
  TMovieJob Job;
  Job.FirstFrame = Job.LastFrame = 9;
  auto Image = MakeMovie(Provider, Name, Job);
  Image->Save();
  EXPECT_DOUBLE_EQ(Image->GetProgress(), 1.0);
  const TMovieProbe Probe = ProbeMovie(Name);
  EXPECT_EQ(Probe.FrameCount, 1);
  EXPECT_EQ(Probe.Times, std::vector<int64_t>{0});
}

TEST(ExportMovie, OpenErrors) {
  struct TCase {
    const char* Why;
    int32_t Compressor;
    double FrameRate;
    int32_t Width, Height;
    bool Unwritable;
  };
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Inf = std::numeric_limits<double>::infinity();
  const TCase Cases[] = {
      {"unknown compressor", Code("mp4v"), 25, 16, 16, false},
      {"compressor 1", 1, 25, 16, 16, false},
      {"unwritable path", Code("avc1"), 25, 16, 16, true},
      {"frame rate 0", Code("avc1"), 0, 16, 16, false},
      {"negative frame rate", 0, -25, 16, 16, false},
      {"frame rate NaN", 0, NaN, 16, 16, false},
      {"infinite frame rate", 0, Inf, 16, 16, false},
      {"no width", 0, 25, 0, 16, false},
      {"negative height", 0, 25, 16, -4, false},
      {"H.264 above 16384 a side", Code("avc1"), 25, 16386, 16, false},
      {"HEVC too small", Code("hvc1"), 25, 8, 8, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    TTempFolder Folder;
    const std::string Name = C.Unwritable ? Folder / "missing/Movie.mov" : Folder / "Movie.mov";
    TFrameProvider Provider(C.Width, C.Height);
    TMovieJob Job;
    Job.Compressor = C.Compressor;
    Job.FrameRate = C.FrameRate;
    auto Image = MakeMovie(Provider, Name, Job);
    EXPECT_EQ(SaveError(*Image), "Cannot open Quicktime file: " + Name);
    EXPECT_TRUE(Provider.Begun.empty());
    EXPECT_TRUE(FolderNames(Folder.Path()).empty());
  }
}

// A failed export leaves the earlier movie of that name as it was and no
// other file.
void ExpectOldFileOnly(const TTempFolder& Folder, const std::string& Name) {
  EXPECT_EQ(ReadFile(Name), "old movie");
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Movie.mov"});
}

TEST(ExportMovie, TimesThatDoNotRiseAreAWriteError) {
  // At 1200 frames a second the second frame's time rounds to 0 again.
  TTempFolder Folder;
  const std::string Name = Folder / "Movie.mov";
  WriteFile(Name, "old movie");
  TFrameProvider Provider(16, 16);
  TMovieJob Job;
  Job.Compressor = 0;
  Job.LastFrame = 3;
  Job.FrameRate = 1200;
  auto Image = MakeMovie(Provider, Name, Job);
  EXPECT_EQ(SaveError(*Image), "Error writing frame to Quicktime file.");
  EXPECT_EQ(Provider.Begun.size(), 2u);
  ExpectOldFileOnly(Folder, Name);
}

TEST(ExportMovie, TimesBeyond32BitsAreAWriteError) {
  TTempFolder Folder;
  const std::string Name = Folder / "Movie.mov";
  TFrameProvider Provider(16, 16);
  TMovieJob Job;
  Job.Compressor = 0;
  Job.FirstFrame = 0;
  Job.LastFrame = 2;
  Job.FrameRate = 1e-7;
  auto Image = MakeMovie(Provider, Name, Job);
  EXPECT_EQ(SaveError(*Image), "Error writing frame to Quicktime file.");
  EXPECT_TRUE(FolderNames(Folder.Path()).empty());
}

TEST(ExportMovie, AbortPassesAndKeepsTheEarlierMovie) {
  for (int32_t Compressor : {Code("avc1"), 0}) {
    SCOPED_TRACE(Compressor);
    TTempFolder Folder;
    const std::string Name = Folder / "Movie.mov";
    WriteFile(Name, "old movie");
    TFrameProvider Provider(32, 24);
    Provider.AbortAtCall = 24 + 5;  // a row of the second frame
    TMovieJob Job;
    Job.Compressor = Compressor;
    Job.LastFrame = 3;
    auto Image = MakeMovie(Provider, Name, Job);
    EXPECT_THROW(Image->Save(), EAbort);
    EXPECT_EQ(Provider.Begun.size(), 2u);
    ExpectOldFileOnly(Folder, Name);
  }
}

TEST(ExportMovie, AFullDiskIsAWriteError) {
  TTempFolder Folder;
  const std::string Name = Folder / "Movie.mov";
  WriteFile(Name, "old movie");
  // Files of this process end at 64 KiB; the raw frames need more.
  std::string Error;
  {
    const TFileSizeLimit Limit(65536);
    ASSERT_TRUE(Limit.IsSet());
    TFrameProvider Provider(64, 48);
    TMovieJob Job;
    Job.Compressor = 0;
    Job.LastFrame = 12;
    auto Image = MakeMovie(Provider, Name, Job);
    Error = SaveError(*Image);
  }
  EXPECT_EQ(Error, "Error writing frame to Quicktime file.");
  ExpectOldFileOnly(Folder, Name);
}

}  // namespace
