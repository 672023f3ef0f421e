// The JPEG writer: what reaches libjpeg (size, quality), and its failures
// as EWriteError "JPEG Error" without unwinding through the library.

#include <gtest/gtest.h>

#include <cstring>

#include "general/GenJPEG.h"
#include "tests/general/ImageTestSupport.h"

using namespace ImageTestSupport;

namespace {

std::vector<uint8_t> Gradient(int32_t Width, int32_t Height) {
  std::vector<uint8_t> P(size_t(Width) * Height * 3);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      uint8_t* Q = P.data() + (size_t(Y) * Width + X) * 3;
      Q[0] = uint8_t(X * 7);
      Q[1] = uint8_t(Y * 3);
      Q[2] = uint8_t(128 + X - Y);
    }
  return P;
}

std::string Encode(int32_t Width, int32_t Height, int32_t Quality) {
  const std::vector<uint8_t> Pixels = Gradient(Width, Height);
  TMemoryStream M;
  TJPEGWriter Writer(M);
  Writer.SetWidth(Width);
  Writer.SetHeight(Height);
  Writer.SetQuality(Quality);
  for (int32_t Y = 0; Y < Height; ++Y) Writer.WriteScanLine(Pixels.data() + size_t(Y) * Width * 3);
  return std::string(reinterpret_cast<const char*>(M.GetMemory()), size_t(M.GetSize()));
}

// The 64 values of the first quantisation table (baseline: 8-bit values).
std::vector<int> FirstQuantTable(const std::string& File) {
  const size_t At = File.find("\xFF\xDB");
  if (At == std::string::npos || At + 5 + 64 > File.size()) return {};
  std::vector<int> Table;
  for (size_t I = 0; I < 64; ++I) Table.push_back(uint8_t(File[At + 5 + I]));
  return Table;
}

TEST(GenJPEGWriterTest, WritesAFileOurReaderReads) {
  const std::string File = Encode(33, 17, 90);
  EXPECT_EQ(File.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(File.substr(File.size() - 2), "\xFF\xD9");
  TTempFile Temp(File, ".jpg");
  auto Reader = TGenericImageReader::CreateFromFile<TJPEGReader>(Temp.Name());
  ASSERT_TRUE(Reader->GetValid());
  EXPECT_EQ(Reader->GetWidth(), 33);
  EXPECT_EQ(Reader->GetHeight(), 17);
  const std::vector<uint8_t> Pixels = Gradient(33, 17);
  std::vector<TAlphaColor> Row(33);
  int Worst = 0;
  for (int32_t Y = 0; Y < 17; ++Y) {
    Reader->ReadScanLine(Row.data());
    for (int32_t X = 0; X < 33; ++X)
      for (int C = 0; C < 3; ++C)
        Worst = std::max(Worst, std::abs(int((Row[size_t(X)] >> (8 * C)) & 0xFF) - Pixels[(size_t(Y) * 33 + X) * 3 + C]));
  }
  EXPECT_LE(Worst, 12);
}

// The quality goes to jpeg_set_quality unchanged: 100 gives steps of 1,
// 50 the standard table, 0 (taken as 1 by the library) the coarsest
// baseline steps.
TEST(GenJPEGWriterTest, QualityIsPassedUnchanged) {
  EXPECT_EQ(FirstQuantTable(Encode(8, 8, 100)), std::vector<int>(64, 1));
  const std::vector<int> Standard = FirstQuantTable(Encode(8, 8, 50));
  ASSERT_EQ(Standard.size(), 64u);
  EXPECT_EQ(Standard[0], 16);
  EXPECT_EQ(Standard[1], 11);
  EXPECT_EQ(FirstQuantTable(Encode(8, 8, 0)), std::vector<int>(64, 255));
  EXPECT_NE(FirstQuantTable(Encode(8, 8, 1)), FirstQuantTable(Encode(8, 8, 2)));
}

TEST(GenJPEGWriterTest, FailuresRaiseJPEGError) {
  class TRefusingStream : public TMemoryStream {
  public:
    explicit TRefusingStream(bool Raise) : FRaise(Raise) {}
    int64_t Write(const void*, int64_t) override {
      if (FRaise) throw EWriteError("Stream write error");
      return 0;
    }

  private:
    bool FRaise;
  };
  const std::vector<uint8_t> Pixels = Gradient(64, 64);
  struct TCase {
    const char* Name;
    int32_t Width, Height;
    int32_t Rows;  // rows written; the last one is expected to fail
    int Stream;    // 0 memory, 1 refusing, 2 raising
  };
  const TCase Cases[] = {
      {"empty image", 0, 4, 1, 0},
      {"too wide for the library", 70000, 1, 1, 0},
      {"a row too many", 8, 2, 3, 0},
      {"stream takes nothing", 64, 64, 64, 1},
      {"stream raises", 64, 64, 64, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream Memory;
    TRefusingStream Refusing(false), Raising(true);
    TStream& Target = C.Stream == 0 ? static_cast<TStream&>(Memory) : C.Stream == 1 ? Refusing : Raising;
    TJPEGWriter Writer(Target);
    Writer.SetWidth(C.Width);
    Writer.SetHeight(C.Height);
    std::vector<uint8_t> Row(size_t(std::max(C.Width, 64)) * 3);
    for (int32_t Y = 0; Y + 1 < C.Rows; ++Y) Writer.WriteScanLine(Row.data());
    try {
      Writer.WriteScanLine(Row.data());
      ADD_FAILURE() << "no exception";
    } catch (const EWriteError& E) {
      EXPECT_EQ(E.GetMessage(), "JPEG Error");
    }
    // A writer that failed stays failed.
    EXPECT_THROW(Writer.WriteScanLine(Row.data()), EWriteError);
  }
}

// A writer freed half way releases the library's compression object (the
// leak checker of the sanitizer build sees the rest).
TEST(GenJPEGWriterTest, AnUnfinishedImageIsReleased) {
  const std::vector<uint8_t> Pixels = Gradient(64, 64);
  TMemoryStream M;
  {
    TJPEGWriter Writer(M);
    Writer.SetWidth(64);
    Writer.SetHeight(64);
    for (int32_t Y = 0; Y < 20; ++Y) Writer.WriteScanLine(Pixels.data() + size_t(Y) * 64 * 3);
  }
  EXPECT_LT(M.GetSize(), 4096 * 4);
}

}  // namespace
