#include "render/FracExport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <map>

#include "general/Serializers.h"
#include "render/FracExportJPEG.h"
#include "render/FracExportMakers.h"
#include "render/FracExportPNG.h"
#include "tests/render/ExportTestSupport.h"

using namespace export_test;

namespace {

// --- settings ------------------------------------------------------------------

TEST(ExportSettings, Defaults) {
  TExportSettings S;
  EXPECT_EQ(S.GetCompressor(), 0x31637661);  // 'a' 'v' 'c' '1' in memory order
  EXPECT_EQ(S.GetConfiguration().GetSize(), 0);
  EXPECT_EQ(S.FileNumberOffset, 0);
  EXPECT_EQ(S.KeyFrames, 15);
  EXPECT_EQ(S.Quality, 100);
  EXPECT_FALSE(S.SaveLayers);
  EXPECT_FALSE(S.SaveTransparency);
}

TExportSettings Sample() {
  TExportSettings S;
  S.SetCompressor(0x6765706A);
  const uint8_t Config[3] = {0xAB, 0x00, 0x7F};
  S.GetConfiguration().SetData(Config, 3);
  S.FileNumberOffset = -2;
  S.KeyFrames = 7;
  S.Quality = 42;
  S.SaveLayers = true;
  S.SaveTransparency = false;
  return S;
}

void ExpectSame(const TExportSettings& A, const TExportSettings& B) {
  EXPECT_EQ(A.GetCompressor(), B.GetCompressor());
  EXPECT_EQ(A.GetConfiguration().GetAsHex(), B.GetConfiguration().GetAsHex());
  EXPECT_EQ(A.FileNumberOffset, B.FileNumberOffset);
  EXPECT_EQ(A.KeyFrames, B.KeyFrames);
  EXPECT_EQ(A.Quality, B.Quality);
  EXPECT_EQ(A.SaveLayers, B.SaveLayers);
  EXPECT_EQ(A.SaveTransparency, B.SaveTransparency);
}

TEST(ExportSettings, StreamFormOfTheDefaultsIs26Bytes) {
  TMemoryStream M;
  TExportSettings().SaveToStream(M);
  const std::vector<uint8_t> Expected = {1, 0, 0, 0, 'a', 'v', 'c', '1', 0, 0, 0, 0, 15, 0, 0, 0,
                                         100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(M.GetBytes(), Expected);
}

TEST(ExportSettings, StreamRoundTripAndAssign) {
  const TExportSettings S = Sample();
  TMemoryStream M;
  S.SaveToStream(M);
  EXPECT_EQ(M.GetSize(), 26 + 3);
  EXPECT_EQ(M.GetBytes()[20], 1);  // SaveLayers
  M.SetPosition(0);
  TExportSettings Loaded;
  Loaded.LoadFromStream(M);
  ExpectSame(Loaded, S);
  EXPECT_EQ(M.GetPosition(), M.GetSize());
  TExportSettings Copy;
  Copy.Assign(S);
  ExpectSame(Copy, S);
}

// Damaged records fail without touching the settings.
TEST(ExportSettings, BadStreamsAreRefusedAndChangeNothing) {
  TMemoryStream Good;
  Sample().SaveToStream(Good);
  struct TCase {
    const char* Name;
    size_t Offset;  // where to patch an int32, or the size to cut to
    int32_t Value;
    bool Cut;
    bool Version;
  };
  const TCase Cases[] = {
      {"version 2", 0, 2, false, true},
      {"version 0", 0, 0, false, true},
      {"negative length", 22, -1, false, false},
      {"length beyond the end", 22, 4, false, false},
      {"huge length", 22, 0x7FFFFFFF, false, false},
      {"cut inside the fields", 13, 0, true, false},
      {"cut inside the bytes", 27, 0, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<uint8_t> Bytes = Good.GetBytes();
    if (C.Cut)
      Bytes.resize(C.Offset);
    else
      std::memcpy(Bytes.data() + C.Offset, &C.Value, 4);
    TMemoryStream M;
    M.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    M.SetPosition(0);
    TExportSettings S;
    if (C.Version) {
      try {
        S.LoadFromStream(M);
        ADD_FAILURE() << "no exception";
      } catch (const EExportError& E) {
        EXPECT_STREQ(E.what(), "Invalid export settings version");
      }
    } else {
      EXPECT_THROW(S.LoadFromStream(M), EReadError);
    }
    ExpectSame(S, TExportSettings());
  }
}

TEST(ExportSettings, SetCompressorClearsTheConfigurationOnlyOnAChange) {
  TExportSettings S = Sample();
  S.SetCompressor(S.GetCompressor());
  EXPECT_EQ(S.GetConfiguration().GetAsHex(), "AB007F");
  S.SetCompressor(TExportSettings::DefaultCompressor);
  EXPECT_EQ(S.GetConfiguration().GetSize(), 0);
}

TEST(ExportSettings, RestrictToFormat) {
  struct TCase {
    TExportFormat Format;
    bool Layers, Transparency;
  };
  const TCase Cases[] = {
      {efBitmap, false, false}, {efPhotoshop, true, true}, {efPNG, false, true}, {efJPEG, false, false},
      {efTarga, false, true},   {efTIFF, false, true},     {efMovie, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(GetExportFormatInfo(C.Format).Name);
    TExportSettings S;
    S.SaveLayers = S.SaveTransparency = true;
    S.RestrictToFormat(C.Format);
    EXPECT_EQ(S.SaveLayers, C.Layers);
    EXPECT_EQ(S.SaveTransparency, C.Transparency);
    TExportSettings Off;
    Off.RestrictToFormat(C.Format);
    EXPECT_FALSE(Off.SaveLayers || Off.SaveTransparency);
  }
}

TEST(ExportSettings, FrameFileNames) {
  struct TCase {
    const char* Base;
    int32_t Frame, Offset;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"Image.png", 7, 0, "Image-00007.png"},
      {"My Image.png", 7, 0, "My Image 00007.png"},
      {"/out/Image.png", 1, 10, "/out/Image-00011.png"},
      {"/my folder/a.b/Image", 3, 0, "/my folder/a.b/Image-00003"},
      {"/out/x.tar.gz", 123456, 0, "/out/x.tar-123456.gz"},
      {"/out/.png", 2, 0, "/out/-00002.png"},
      {"Image.png", 0x7FFFFFFF, 0x7FFFFFFF, "Image-4294967294.png"},
      {"Image.png", 1, -3, "Image--00002.png"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Base);
    TExportSettings S;
    S.FileNumberOffset = C.Offset;
    EXPECT_EQ(S.GetFrameFileName(C.Base, C.Frame), C.Expected);
  }
}

// Keys in a map of texts, read back through a second settings object.
class TMapSerializer : public TStructuredSerializer {
public:
  TMapSerializer(std::map<std::string, std::string>& Values, bool Writing) : FValues(Values), FWriting(Writing) {}
  std::string SerializeString(const std::string& Name, const std::string& Value, const std::string& Default) override {
    if (FWriting) return FValues[Name] = Value;
    auto It = FValues.find(Name);
    return It == FValues.end() ? Default : It->second;
  }
  void SerializeList(const std::string&, TSerializeListCallback) override {}

private:
  std::map<std::string, std::string>& FValues;
  bool FWriting;
};

TEST(ExportSettings, SerializerKeys) {
  std::map<std::string, std::string> Values;
  TExportSettings S = Sample();
  TMapSerializer Writer(Values, true);
  S.Serialize(&Writer);
  const std::map<std::string, std::string> Expected = {
      {"Compressor", "1734701162"}, {"Configuration", "AB007F"}, {"FileNumberOffset", "-2"}, {"KeyFrames", "7"},
      {"Quality", "42"},           {"SaveLayers", "1"},          {"SaveTransparency", "0"}};
  EXPECT_EQ(Values, Expected);
  TExportSettings Loaded;
  TMapSerializer Reader(Values, false);
  Loaded.Serialize(&Reader);
  ExpectSame(Loaded, S);
  // Absent keys keep the current values.
  std::map<std::string, std::string> Empty;
  TMapSerializer EmptyReader(Empty, false);
  Loaded.Serialize(&EmptyReader);
  ExpectSame(Loaded, S);
}

// --- format table and pixel helpers ------------------------------------------------

TEST(ExportFormats, Table) {
  EXPECT_STREQ(GetExportFormatInfo(efBitmap).Name, "bitmap");
  EXPECT_STREQ(GetExportFormatInfo(efPhotoshop).Name, "Photoshop");
  EXPECT_STREQ(GetExportFormatInfo(efMovie).Name, "Quicktime");
  EXPECT_STREQ(GetExportFormatInfo(efJPEG).Extension, ".jpg");
  EXPECT_STREQ(GetExportFormatInfo(efJPEG).SecondExtension, ".jpeg");
  EXPECT_STREQ(GetExportFormatInfo(efTIFF).SecondExtension, ".tiff");
  EXPECT_STREQ(GetExportFormatInfo(efTarga).SecondExtension, "");
  EXPECT_TRUE(GetExportFormatInfo(efMovie).Options.Contains(eoMovie));
  EXPECT_TRUE(GetExportFormatInfo(efJPEG).Options.Contains(eoQuality));
}

TEST(ExportFormats, CreateExportImageUsesTheInstalledMakers) {
  TPatternProvider Provider(1, 1);
  EXPECT_NE(dynamic_cast<TExportPNGImage*>(CreateExportImage(&Provider, "a.png", efPNG).get()), nullptr);
  TMemoryStream M;
  auto Image = CreateExportImageForStream(&Provider, M, efJPEG);
  EXPECT_NE(dynamic_cast<TExportJPEGImage*>(Image.get()), nullptr);
  EXPECT_EQ(Image->GetTargetStream(), &M);

  const TExportImageMaker Previous = SetExportImageMaker(efTarga, nullptr);
  try {
    CreateExportImage(&Provider, "a.tga", efTarga);
    ADD_FAILURE() << "no exception";
  } catch (const EExportError& E) {
    EXPECT_STREQ(E.what(), "Cannot export Targa images");
  }
  EXPECT_EQ(SetExportImageMaker(efTarga, &MakeExportImage<TExportPNGImage>), nullptr);
  EXPECT_NE(dynamic_cast<TExportPNGImage*>(CreateExportImage(&Provider, "a.tga", efTarga).get()), nullptr);
  SetExportImageMaker(efTarga, Previous);
}

TEST(ExportPixels, SwapAndExtract) {
  uint8_t P32[] = {1, 2, 3, 4, 5, 6, 7, 8};
  SwapRedBlue32(P32, 2);
  EXPECT_EQ(Bytes(std::string(reinterpret_cast<char*>(P32), 8)), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  uint8_t P24[] = {1, 2, 3, 4, 5, 6};
  SwapRedBlue24(P24, 2);
  EXPECT_EQ(Bytes(std::string(reinterpret_cast<char*>(P24), 6)), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  for (int32_t Channel = 0; Channel < 4; ++Channel) {
    uint8_t Q[] = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    ExtractChannel32(Q, Channel, 3);
    EXPECT_EQ(Q[0], 10 + Channel);
    EXPECT_EQ(Q[1], 20 + Channel);
    EXPECT_EQ(Q[2], 30 + Channel);
  }
  for (int32_t Channel = 0; Channel < 3; ++Channel) {
    uint8_t Q[] = {10, 11, 12, 20, 21, 22, 30, 31, 32};
    ExtractChannel24(Q, Channel, 3);
    EXPECT_EQ(Q[0], 10 + Channel);
    EXPECT_EQ(Q[1], 20 + Channel);
    EXPECT_EQ(Q[2], 30 + Channel);
  }
}

// --- sequences and files -------------------------------------------------------------

// Writes the rows as they come, 3 bytes a pixel, and the frame number first;
// can raise EWriteError after a given number of rows of one frame.
class TRawImage : public TExportImageSequence {
public:
  using TExportImageSequence::TExportImageSequence;

  int32_t FailFrame = -1;
  int32_t FailAfterRows = 0;
  std::vector<double> Progress;

protected:
  void WriteImage() override {
    GetStream().WriteValue<int32_t>(GetCurrentFrame());
    std::vector<uint8_t> Row(size_t(GetWidth()) * 3 + 16);
    for (int32_t Y = 0; Y < GetHeight(); ++Y) {
      if (GetCurrentFrame() == FailFrame && Y == FailAfterRows) throw EWriteError("Stream write error");
      ReadImageRow(Y, Row.data(), false);
      GetStream().WriteBuffer(Row.data(), GetWidth() * 3);
      SetFileProgress(double(Y + 1) / GetHeight());
      Progress.push_back(GetProgress());
    }
  }
};

std::unique_ptr<TRawImage> MakeRaw(TPatternProvider& Provider, const std::string& Name, int32_t First = 1,
                                   int32_t Last = 1) {
  auto Image = std::make_unique<TRawImage>(&Provider, Name);
  Image->SetWidth(Provider.Width);
  Image->SetHeight(Provider.Height);
  Image->SetFirstFrame(First);
  Image->SetLastFrame(Last);
  return Image;
}

std::string RawContent(int32_t Frame, int32_t Width, int32_t Height) {
  std::string S(reinterpret_cast<const char*>(&Frame), 4);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      uint8_t P[4];
      PatternPixel(X, Y, P);
      S.append(reinterpret_cast<char*>(P), 3);
    }
  return S;
}

TEST(ExportSequence, OneFileUnlessNumbered) {
  struct TCase {
    int32_t First, Last, Offset;
    bool Animation;
    std::vector<std::string> Files;
  };
  const std::vector<TCase> Cases = {
      {1, 1, 0, false, {"Image.raw"}},
      {1, 1, 10, false, {"Image-00011.raw"}},
      {1, 1, 0, true, {"Image-00001.raw"}},
      {2, 2, 0, false, {"Image-00002.raw"}},
      {1, 3, 0, false, {"Image-00001.raw", "Image-00002.raw", "Image-00003.raw"}},
  };
  for (const TCase& C : Cases) {
    TTempFolder Folder;
    TPatternProvider Provider(3, 2);
    auto Image = MakeRaw(Provider, Folder / "Image.raw", C.First, C.Last);
    Image->GetSettings().FileNumberOffset = C.Offset;
    Image->SetIsAnimation(C.Animation);
    Image->Run();
    EXPECT_EQ(FolderNames(Folder.Path()), C.Files);
    ASSERT_EQ(Provider.Begun.size(), C.Files.size());
    for (size_t I = 0; I < C.Files.size(); ++I) {
      EXPECT_EQ(Provider.Begun[I], Folder / C.Files[I]);
      EXPECT_EQ(ReadFile(Folder / C.Files[I]), RawContent(C.First + int32_t(I), 3, 2));
    }
    EXPECT_EQ(Image->GetProgress(), 1.0);
  }
}

TEST(ExportSequence, FileProgressCoversTheWholeExport) {
  TTempFolder Folder;
  TPatternProvider Provider(1, 2);
  auto Image = MakeRaw(Provider, Folder / "p.raw", 3, 4);
  Image->Run();
  EXPECT_EQ(Image->Progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

TEST(ExportSequence, ReplacesAnEarlierFile) {
  TTempFolder Folder;
  WriteFile(Folder / "Image.raw", "old content that is longer than the new one");
  TPatternProvider Provider(2, 1);
  MakeRaw(Provider, Folder / "Image.raw")->Run();
  EXPECT_EQ(ReadFile(Folder / "Image.raw"), RawContent(1, 2, 1));
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Image.raw"});
}

// An abort in the middle of the second of three frames: that file is not
// made (an earlier one of its name stays), the others are.
TEST(ExportSequence, AnAbortEndsOnlyThatFile) {
  TTempFolder Folder;
  WriteFile(Folder / "Image-00002.raw", "earlier");
  TPatternProvider Provider(2, 3);
  Provider.AbortAtCall = 5;  // frame 2, row 1
  auto Image = MakeRaw(Provider, Folder / "Image.raw", 1, 3);
  EXPECT_NO_THROW(Image->Run());
  EXPECT_EQ(FolderNames(Folder.Path()),
            (std::vector<std::string>{"Image-00001.raw", "Image-00002.raw", "Image-00003.raw"}));
  EXPECT_EQ(ReadFile(Folder / "Image-00002.raw"), "earlier");
  EXPECT_EQ(ReadFile(Folder / "Image-00003.raw"), RawContent(3, 2, 3));
}

TEST(ExportSequence, AnAbortedNewFileLeavesNothing) {
  TTempFolder Folder;
  TPatternProvider Provider(2, 3);
  Provider.AbortAtCall = 2;
  MakeRaw(Provider, Folder / "Image.raw")->Run();
  EXPECT_TRUE(FolderNames(Folder.Path()).empty());
}

TEST(ExportSequence, AWriteErrorKeepsTheEarlierFile) {
  TTempFolder Folder;
  WriteFile(Folder / "Image.raw", "earlier");
  TPatternProvider Provider(2, 3);
  auto Image = MakeRaw(Provider, Folder / "Image.raw");
  Image->FailFrame = 1;
  Image->FailAfterRows = 2;
  try {
    Image->Run();
    ADD_FAILURE() << "no exception";
  } catch (const EExportError& E) {
    EXPECT_EQ(std::string(E.what()),
              "Could not write to '" + (Folder / "Image.raw") + "'. The destination drive may be full");
  }
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Image.raw"});
  EXPECT_EQ(ReadFile(Folder / "Image.raw"), "earlier");
}

TEST(ExportSequence, AFileThatCannotBeCreated) {
  TTempFolder Folder;
  TPatternProvider Provider(2, 3);
  const std::string Name = Folder / "missing/Image.raw";
  try {
    MakeRaw(Provider, Name)->Run();
    ADD_FAILURE() << "no exception";
  } catch (const EExportError& E) {
    EXPECT_EQ(std::string(E.what()), "Could not create '" + Name + "'");
  }
}

TEST(ExportSequence, OtherExceptionsPassAndLeaveNoFile) {
  class TFailingProvider : public TPatternProvider {
  public:
    using TPatternProvider::TPatternProvider;
    void GetImageRow(int32_t, void*, bool) override { throw EInvalidOperation("boom"); }
  };
  TTempFolder Folder;
  TFailingProvider Provider(2, 3);
  EXPECT_THROW(MakeRaw(Provider, Folder / "Image.raw")->Run(), EInvalidOperation);
  EXPECT_TRUE(FolderNames(Folder.Path()).empty());
}

TEST(ExportSequence, IntoACallersStream) {
  TPatternProvider Provider(2, 2);
  TMemoryStream M;
  TRawImage Image(&Provider, "", &M);
  Image.SetWidth(2);
  Image.SetHeight(2);
  Image.Run();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(M.GetMemory()), size_t(M.GetSize())), RawContent(1, 2, 2));
  // An abort ends the image silently; the stream is the caller's.
  TPatternProvider Aborting(2, 2);
  Aborting.AbortAtCall = 2;
  TMemoryStream M2;
  TRawImage Image2(&Aborting, "", &M2);
  Image2.SetWidth(2);
  Image2.SetHeight(2);
  EXPECT_NO_THROW(Image2.Run());
  EXPECT_EQ(M2.GetSize(), 4 + 6);
  // A write error is reported with the name (empty here).
  TRawImage Image3(&Provider, "", &M2);
  Image3.SetWidth(2);
  Image3.SetHeight(2);
  Image3.FailFrame = 1;
  EXPECT_THROW(Image3.Run(), EExportError);
}

// A real write error of the file system: the file size limit stops the
// writes of a PNG half way.
TEST(ExportSequence, AFullDriveKeepsTheEarlierFile) {
  TTempFolder Folder;
  const std::string Name = Folder / "Noise.png";
  WriteFile(Name, "earlier");
  class TNoiseProvider : public TPatternProvider {
  public:
    using TPatternProvider::TPatternProvider;
    void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
      auto* P = static_cast<uint8_t*>(Buffer);
      uint32_t State = 2463534242u + uint32_t(Row) * 7919u;
      for (int32_t I = 0; I < Width * (WithAlpha ? 4 : 3); ++I) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        P[I] = uint8_t(State >> 24);
      }
    }
  };
  TNoiseProvider Provider(256, 256);
  auto Image = CreateExportImage(&Provider, Name, efPNG);
  Image->SetWidth(256);
  Image->SetHeight(256);
  Image->GetSettings().SaveTransparency = true;
  rlimit Old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  rlimit Small = Old;
  Small.rlim_cur = 64 * 1024;
  const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  std::string Message;
  try {
    Image->Run();
  } catch (const EExportError& E) {
    Message = E.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &Old);
  std::signal(SIGXFSZ, OldHandler);
  EXPECT_EQ(Message, "Could not write to '" + Name + "'. The destination drive may be full");
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Noise.png"});
  EXPECT_EQ(ReadFile(Name), "earlier");
}

}  // namespace
