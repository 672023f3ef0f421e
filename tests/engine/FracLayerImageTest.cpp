/*
 * Checks how a layer image stores, converts, crops and streams its pixels in the index, colour and
 * float formats, and how it handles the anti-aliasing cells that lie beside them. The tests drive
 * an image through a shared fixture whose colour table encodes the entry number in the colour, so
 * a colour read back tells which index produced it. Table and format are set before the size,
 * because sizing fills the pixels with the background. Cells follow a life of their own:
 * requested, written, then committed into the pixels, which drops them. Bad rectangles, indexes
 * and sizes must raise and leave what was there untouched.
 */
#include "engine/FracLayerImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/FracProgress.h"
#include "engine/FracStatistics.h"
#include "fractal/FracGradientInterpolator.h"
#include "platform/rtl/Classes.h"
#include "tests/fractal/GradientTestSupport.h"

namespace {

const float LayerImageNaN = std::numeric_limits<float>::quiet_NaN();

// A colour table whose entry k is k with an alpha of 0x80, the three special
// colours apart.
std::vector<TAlphaColor> MakeTable() {
  // The special entries are written after the loop because it fills the whole table, their slots
  // included. Background has alpha 0 and a colour unlike the numbered entries, so an untouched
  // pixel is easy to tell from a written one.
  std::vector<TAlphaColor> Table(GradientTableSize);
  for (int32_t K = 0; K < GradientTableSize; ++K) Table[K] = 0x80000000u | uint32_t(K);
  Table[InsideColorIndex] = 0xFF000000u;
  Table[OutsideColorIndex] = 0xFFFFFFFFu;
  Table[BackgroundColorIndex] = 0x00336699u;
  return Table;
}

// Compares bits, not values: a NaN equals a NaN of the same bits, while 0.0 and -0.0 differ. The
// operator == would give the opposite answer in both cases.
bool SameFloatColor(const TFloatColor& A, const TFloatColor& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// GoogleTest builds a new fixture for each test, so Image starts out as constructed; CreatedEmpty
// relies on that.
class FracLayerImageTest : public testing::Test {
protected:
  // Declared before Image and therefore destroyed after it, so the pointer given to SetColorTable
  // stays valid for the image's whole life. The vector must not be resized after that call.
  std::vector<TAlphaColor> Table = MakeTable();
  TLayerImage Image;

  // The table comes first because the background fill of a colour image takes its colour from it.
  // A call with the format and size the image already has keeps the old pixels, so a test that
  // repeats it has to clear the image itself.
  void Make(TLayerImageFormat Format, int32_t Width, int32_t Height) {
    Image.SetColorTable(Table.data());
    Image.SetFormat(Format);
    Image.SetSize(Width, Height);
  }
};

}  // namespace

TEST_F(FracLayerImageTest, CreatedEmpty) {
  EXPECT_EQ(Image.GetFormat(), lfIndex);
  EXPECT_EQ(Image.GetBytesPerPixel(), 2);
  EXPECT_EQ(Image.GetPixels(), nullptr);
  TMemoryStream S;
  Image.SaveToStream(S, 0, 100);
  EXPECT_EQ(S.GetSize(), 0);
}

TEST_F(FracLayerImageTest, FormatsSizesAndBackground) {
  // Indexed by the format's number: a 16-bit index, a packed 32-bit colour, four 32-bit floats.
  const int32_t Bytes[] = {2, 4, 16};
  for (int32_t F = 0; F < LayerImageFormatCount; ++F) {
    TLayerImage I;
    I.SetColorTable(Table.data());
    I.SetFormat(TLayerImageFormat(F));
    I.SetSize(5, 3);
    EXPECT_EQ(I.GetBytesPerPixel(), Bytes[F]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(I.GetPixels()) % 16, 0u);
    EXPECT_EQ(I.GetCenterX(), 2);
    EXPECT_EQ(I.GetCenterY(), 1);
    // Rows follow each other without padding: pixel (1, 1) of a 5 wide image is number 1 * 5 + 1 =
    // 6, and the pointers count bytes, which gives offsets of 12, 24 and 96.
    EXPECT_EQ(I.GetPixelPtr(1, 1) - I.GetPixels(), 6 * Bytes[F]);
    for (int32_t Y = 0; Y < 3; ++Y)
      for (int32_t X = 0; X < 5; ++X) EXPECT_EQ(I.GetPixelColor(X, Y), 0x00336699u) << F;
    if (F == lfIndex) {
      EXPECT_EQ(I.GetPixelIndex(4, 2), BackgroundColorIndex);
    }
  }
}

TEST_F(FracLayerImageTest, SameSizeKeepsThePixelsAnotherSizeClears) {
  Make(lfColor, 4, 4);
  Image.SetSpecialPixel(1, 1, InsideColorIndex);
  Image.SetSize(4, 4);
  EXPECT_EQ(Image.GetPixelColor(1, 1), 0xFF000000u);
  Image.SetWidth(5);
  EXPECT_EQ(Image.GetPixelColor(1, 1), 0x00336699u);
  // Set again because the new width has just cleared it; the next check then depends on SetFormat
  // alone. Setting the current format keeps the pixels, while another format clears them instead
  // of converting them.
  Image.SetSpecialPixel(1, 1, InsideColorIndex);
  Image.SetFormat(lfColor);
  EXPECT_EQ(Image.GetPixelColor(1, 1), 0xFF000000u);
  Image.SetFormat(lfFloatColor);
  EXPECT_EQ(Image.GetPixelColor(1, 1), 0x00336699u);
}

TEST_F(FracLayerImageTest, SetAndGetOverTheFormats) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0x000000}, {200, 0xFFFFFF}}, false);
  struct TCase {
    TLayerImageFormat Format;
    TAlphaColor Inside, AtHalf, Direct;
  };
  // The direct colour (0.2, 1.5, LayerImageNaN, 0.5) clamps to (51, 255, 0, 128).
  const TCase Cases[] = {
      {lfIndex, 0xFF000000u, 0x80000000u | 25600, 0x00336699u},
      {lfColor, 0xFF000000u, 0x80000000u | 25600, 0x8000FF33u},
      {lfFloatColor, 0xFF000000u, 0xFFFFFFFFu, 0x8000FF33u},
  };
  for (const TCase& C : Cases) {
    Make(C.Format, 3, 2);
    Image.GetInterpolator().Build(G);
    Image.SetSpecialPixel(0, 0, InsideColorIndex);
    Image.SetPixelIndex(1, 0, 0.5);
    Image.SetPixelColor(2, 0, TFloatColor{0.2f, 1.5f, LayerImageNaN, 0.5f});
    EXPECT_EQ(Image.GetPixelColor(0, 0), C.Inside) << int(C.Format);
    EXPECT_EQ(Image.GetPixelColor(1, 0), C.AtHalf) << int(C.Format);
    EXPECT_EQ(Image.GetPixelColor(2, 0), C.Direct) << int(C.Format);
    // Outside pixels are equal to anything; equal values are equal.
    EXPECT_TRUE(Image.PixelsEqual(0, 0, 3, 0));
    EXPECT_TRUE(Image.PixelsEqual(0, 0, -1, 0));
    EXPECT_TRUE(Image.PixelsEqual(0, 0, 0, 2));
    EXPECT_FALSE(Image.PixelsEqual(0, 0, 1, 0));
    Image.SetSpecialPixel(0, 1, InsideColorIndex);
    EXPECT_TRUE(Image.PixelsEqual(0, 0, 0, 1));
    // Neither pixel has been written since the format change cleared the image, so this compares
    // background with background.
    EXPECT_TRUE(Image.PixelsEqual(1, 1, 2, 1));
  }
  // A LayerImageNaN channel of a float pixel is unequal even to itself.
  EXPECT_FALSE(Image.PixelsEqual(2, 0, 2, 0));
  // The pixel itself still holds the NaN; the 0 seen in the packed colour arises only when
  // GetPixelColor converts it.
  EXPECT_TRUE(std::isnan(Image.GetFloatPixel(2, 0).Blue));
  // Float images store the interpolator's colour at the unrounded position.
  const double Position = 0.123456789;
  Image.SetPixelIndex(0, 0, Position);
  EXPECT_TRUE(SameFloatColor(Image.GetFloatPixel(0, 0), Image.GetInterpolator().GetColor(float(Position))));
  EXPECT_TRUE(SameFloatColor(Image.SpecialColor(BackgroundColorIndex), AlphaColorToFloatColor(0x00336699u)));
}

TEST_F(FracLayerImageTest, PositionsRoundToEvenModulo51200) {
  struct TCase {
    double Position;
    uint16_t Index;
  };
  // The index is position * 51200, rounded with ties to even, then wrapped. 1.5 and 2.5 both give
  // 2; 0.9999999 gives 51199.99, which rounds to 51200 and wraps to 0; -1 wraps to 51199; 1.25
  // gives 64000 - 51200 = 12800. NaN and infinity have no place on the gradient and give 0.
  const TCase Cases[] = {
      {0.5, 25600},          {0.9999999, 0},        {1.0, 0},
      {0.5 / 51200, 0},      {1.5 / 51200, 2},      {2.5 / 51200, 2},
      {-1.0 / 51200, 51199}, {1.25, 12800},         {std::nan(""), 0},
      {HUGE_VAL, 0},         {-0.0, 0},
  };
  Make(lfIndex, 1, 1);
  for (const TCase& C : Cases) {
    Image.SetPixelIndex(0, 0, C.Position);
    EXPECT_EQ(Image.GetPixelIndex(0, 0), C.Index) << C.Position;
  }
}

TEST_F(FracLayerImageTest, FillBlockAndRowBuffer) {
  Make(lfColor, 6, 4);
  for (int32_t X = 0; X < 6; ++X) Image.SetSpecialPixel(X, 0, uint16_t(X));
  // Spreads the colour of the block's top left pixel (1, 0) over columns 1 to 3 and rows 0 to 2;
  // right and bottom are exclusive. Row 0 then reads 0, 1, 1, 1, 4, 5, which is what the reversed
  // copy below starts from.
  Image.FillBlock(1, 0, 4, 3);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 6; ++X) {
      const bool InBlock = X >= 1 && X < 4 && Y < 3;
      const TAlphaColor Expected = InBlock ? Table[1] : Y == 0 ? Table[X] : Table[BackgroundColorIndex];
      EXPECT_EQ(Image.GetPixelColor(X, Y), Expected) << X << " " << Y;
    }
  Image.CopyRowToBuffer(0, 0, 6);
  Image.ReverseBuffer();
  Image.CopyBufferToRow(0, 3);
  const int32_t Reversed[] = {5, 4, 1, 1, 1, 0};
  for (int32_t X = 0; X < 6; ++X) EXPECT_EQ(Image.GetPixelColor(X, 3), Table[Reversed[X]]) << X;
  // A count of zero is allowed, and pixel (0, 3) still shows entry 5 from the reversed row.
  Image.CopyRowToBuffer(0, 0, 0);
  Image.CopyBufferToRow(0, 3);
  EXPECT_EQ(Image.GetPixelColor(0, 3), Table[5]);
}

TEST_F(FracLayerImageTest, Crop) {
  Make(lfIndex, 5, 4);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 5; ++X) Image.SetSpecialPixel(X, Y, uint16_t(10 * Y + X));
  // Pixel values are 10 * row + column, so they name their origin: the new (0, 0) holds 11 and the
  // new (2, 1) holds 23. The centre remains 2 from the old width of 5, where a fresh 3 wide image
  // would have 1.
  Image.Crop(Rect(1, 1, 4, 3));
  EXPECT_EQ(Image.GetWidth(), 3);
  EXPECT_EQ(Image.GetHeight(), 2);
  EXPECT_EQ(Image.GetCenterX(), 2) << "the focus stays";
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(Image.GetPixelIndex(X, Y), 10 * (Y + 1) + X + 1);
  // The row buffer now holds a column too.
  Image.CopyRowToBuffer(0, 0, 3);
  // A rectangle reaching outside sizes the image to its extent.
  Image.Crop(Rect(-1, 0, 3, 5));
  EXPECT_EQ(Image.GetWidth(), 4);
  EXPECT_EQ(Image.GetHeight(), 5);
  // This pixel corresponds to old column -1, where there was nothing to copy.
  EXPECT_EQ(Image.GetPixelIndex(0, 0), BackgroundColorIndex);
}

TEST_F(FracLayerImageTest, Cells) {
  Make(lfIndex, 4, 4);
  Image.NeedAntiAliasingData();
  EXPECT_FALSE(Image.HasAntiAliasingData()) << "index images have no cells";
  Make(lfFloatColor, 1, 1);
  Image.AllocateCells();
  EXPECT_FALSE(Image.HasAntiAliasingData()) << "a 1 x 1 image has no cells";
  Image.CommitAntiAliasingData();

  Make(lfFloatColor, 3, 3);
  Image.NeedAntiAliasingData();
  ASSERT_TRUE(Image.HasAntiAliasingData());
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 2; ++X) Image.SetCell(X, Y, TFloatColor{float(X), float(Y), 0.5f, 1});
  // Resizing keeps cells, zeroed, for the new size.
  Image.SetSize(3, 3);
  // Cells form a grid one smaller than the image in both directions, here 2 x 2. The commit copies
  // cell (X, Y) to pixel (X, Y) and releases the cells; the last row and column have no cell and
  // stay background. The cell values are still there because SetSize was given the size already in
  // use.
  Image.CommitAntiAliasingData();
  EXPECT_FALSE(Image.HasAntiAliasingData());
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 3; ++X) {
      const TFloatColor P = Image.GetFloatPixel(X, Y);
      if (X < 2 && Y < 2) {
        EXPECT_TRUE(SameFloatColor(P, TFloatColor{float(X), float(Y), 0.5f, 1})) << X << " " << Y;
      } else {
        EXPECT_TRUE(SameFloatColor(P, Image.SpecialColor(BackgroundColorIndex))) << X << " " << Y;
      }
    }
  Image.NeedAntiAliasingData();
  Image.SetSize(4, 5);
  EXPECT_TRUE(Image.HasAntiAliasingData());
  Image.SetFormat(lfColor);
  EXPECT_FALSE(Image.HasAntiAliasingData());
}

TEST_F(FracLayerImageTest, RectanglePayloadsAreByteExact) {
  Make(lfIndex, 4, 3);
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X) Image.SetSpecialPixel(X, Y, uint16_t(0x100 * Y + X));
  TMemoryStream S;
  Image.WriteRect(S, Rect(1, 1, 3, 3));
  // Rows from top to bottom, indexes in little-endian order and no header: 0x101, 0x102, 0x201,
  // 0x202. As the payload carries no position, it can be read back into another rectangle of the
  // same size.
  const uint8_t Expected[] = {0x01, 0x01, 0x02, 0x01, 0x01, 0x02, 0x02, 0x02};
  ASSERT_EQ(S.GetSize(), int64_t(sizeof Expected));
  EXPECT_EQ(std::memcmp(static_cast<TMemoryStream&>(S).GetMemory(), Expected, sizeof Expected), 0);
  S.SetPosition(0);
  Image.ReadRect(S, Rect(0, 0, 2, 2));
  EXPECT_EQ(Image.GetPixelIndex(0, 0), 0x101);
  EXPECT_EQ(Image.GetPixelIndex(1, 1), 0x202);

  Make(lfFloatColor, 3, 3);
  Image.NeedAntiAliasingData();
  Image.SetCell(1, 1, TFloatColor{1, 2, 3, 4});
  TMemoryStream C;
  Image.WriteAntiAliasingRect(C, Rect(1, 1, 2, 2));
  const float Cell[] = {1, 2, 3, 4};
  ASSERT_EQ(C.GetSize(), 16);
  EXPECT_EQ(std::memcmp(C.GetMemory(), Cell, 16), 0);
  C.SetPosition(0);
  Image.ReadAntiAliasingRect(C, Rect(0, 0, 1, 1));
  Image.CommitAntiAliasingData();
  EXPECT_TRUE(SameFloatColor(Image.GetFloatPixel(0, 0), TFloatColor{1, 2, 3, 4}));
}

TEST_F(FracLayerImageTest, CheckedReadsRefuseRectanglesOutsideTheImage) {
  Make(lfFloatColor, 4, 3);
  Image.NeedAntiAliasingData();
  TMemoryStream S;
  // Large enough for the biggest valid rectangle, so a throw below comes from the rectangle check
  // and not from a short stream.
  std::vector<uint8_t> Zeros(4 * 3 * 16);
  S.WriteBuffer(Zeros.data(), int64_t(Zeros.size()));
  struct TCase {
    TRect R;
    bool Pixels, Cells;
  };
  // A 4 x 3 image has 3 x 2 cells, so column 3 or row 2 is valid for pixels but not for cells.
  // Empty and inverted rectangles are refused too. The last case has a width of 2^32 - 1, which
  // does not fit a 32-bit integer.
  const TCase Cases[] = {
      {Rect(0, 0, 4, 3), true, false}, {Rect(0, 0, 3, 2), true, true},  {Rect(0, 0, 5, 3), false, false},
      {Rect(0, 0, 4, 4), false, false}, {Rect(-1, 0, 2, 2), false, false}, {Rect(0, -1, 2, 2), false, false},
      {Rect(2, 0, 2, 2), false, false}, {Rect(2, 2, 1, 3), false, false}, {Rect(3, 0, 4, 1), true, false},
      {Rect(2, 1, 3, 2), true, true},   {Rect(0, 2, 3, 3), true, false},  {Rect(INT32_MIN, 0, INT32_MAX, 1), false, false},
  };
  for (const TCase& C : Cases) {
    S.SetPosition(0);
    if (C.Pixels) {
      EXPECT_NO_THROW(Image.ReadRectChecked(S, C.R));
    } else {
      EXPECT_THROW(Image.ReadRectChecked(S, C.R), EResumeStateError);
      EXPECT_EQ(S.GetPosition(), 0) << "nothing read";
    }
    S.SetPosition(0);
    if (C.Cells) {
      EXPECT_NO_THROW(Image.ReadAntiAliasingRectChecked(S, C.R));
    } else {
      EXPECT_THROW(Image.ReadAntiAliasingRectChecked(S, C.R), EResumeStateError);
      EXPECT_EQ(S.GetPosition(), 0);
    }
  }
  Image.CommitAntiAliasingData();
  S.SetPosition(0);
  EXPECT_THROW(Image.ReadAntiAliasingRectChecked(S, Rect(0, 0, 1, 1)), EResumeStateError) << "no cells";
}

namespace {

class TProgressLog : public TObject {
public:
  std::vector<int32_t> Percents;
  void Progress(TObject*, TProgressState State, int32_t Percent, const std::string&) {
    // Other states are left out, so the size of the list counts progress reports alone.
    if (State == psReport) Percents.push_back(Percent);
  }
};

}  // namespace

TEST_F(FracLayerImageTest, StreamsWithProgress) {
  Make(lfColor, 3, 100);
  Image.NeedAntiAliasingData();
  for (int32_t Y = 0; Y < 100; ++Y) Image.SetSpecialPixel(Y % 3, Y, uint16_t(Y));
  TProgressLog Log;
  ProgressManager().SetOnProgress(TProgressEvent(&Log, &TProgressLog::Progress));
  ProgressManager().BeginProgress("Save");
  TMemoryStream Rows;
  // The two numbers are the percentages at which the save starts and ends. With 100 rows there is
  // one report per row: the first gives 10 + 1 / 2 = 10, the last 10 + 100 / 2 = 60.
  Image.SaveToStream(Rows, 10, 60);
  ProgressManager().EndProgress();
  // The manager outlives this test while Log is a local object, so the handler has to be removed
  // before Log goes away.
  ProgressManager().SetOnProgress(nullptr);
  ASSERT_EQ(Log.Percents.size(), 100u);
  for (int32_t I = 0; I < 100; ++I) EXPECT_EQ(Log.Percents[I], 10 + (I + 1) / 2) << I;
  EXPECT_EQ(Rows.GetSize(), 3 * 100 * 4);
  TMemoryStream Block;
  Image.SaveToStream(Block, 0, 0);
  ASSERT_EQ(Block.GetSize(), Rows.GetSize());
  EXPECT_EQ(std::memcmp(Rows.GetMemory(), Block.GetMemory(), size_t(Rows.GetSize())), 0);

  // Needs no colour table: the stream of a colour image holds finished colours, not indexes.
  TLayerImage Copy;
  Copy.SetFormat(lfColor);
  Copy.SetSize(3, 100);
  Block.SetPosition(0);
  Copy.LoadFromStream(Block, 50, 50);
  for (int32_t Y = 0; Y < 100; ++Y) EXPECT_EQ(Copy.GetPixelColor(Y % 3, Y), Table[Y]) << Y;
  // Float images carry their cells after the pixels.
  Make(lfFloatColor, 3, 2);
  Image.NeedAntiAliasingData();
  Image.SetCell(1, 0, TFloatColor{7, 7, 7, 7});
  TMemoryStream WithCells;
  Image.SaveToStream(WithCells, 0, 100);
  // Six pixels and a 2 x 1 grid of cells at 16 bytes each: 96 + 32 = 128 bytes.
  EXPECT_EQ(WithCells.GetSize(), 3 * 2 * 16 + 2 * 1 * 16);
  // A stream that ends early raises the read error.
  TMemoryStream Short;
  const uint8_t Zeros16[16] = {};
  Short.WriteBuffer(Zeros16, 16);
  Short.SetPosition(0);
  EXPECT_THROW(Image.LoadFromStream(Short, 0, 0), EReadError);
}

// Index pixels from a stream name entries of the colour table: every route
// that reads them refuses a stream whose indexes go past the table, and the
// row holding such an index keeps what it held (the display would read past
// the table otherwise); the last entry of the table is read.
TEST_F(FracLayerImageTest, IndexReadsRefuseIndexesPastTheColourTable) {
  using TRead = void (*)(TLayerImage& Image, TStream& Stream);
  const struct {
    const char* Name;
    TRead Read;
  } Routes[] = {
      {"block", [](TLayerImage& I, TStream& S) { I.LoadFromStream(S, 0, 0); }},
      {"rows", [](TLayerImage& I, TStream& S) { I.LoadFromStream(S, 0, 100); }},
      {"rectangle", [](TLayerImage& I, TStream& S) { I.ReadRect(S, Rect(0, 0, 3, 2)); }},
      {"checked rectangle", [](TLayerImage& I, TStream& S) { I.ReadRectChecked(S, Rect(0, 0, 3, 2)); }},
  };
  const struct {
    uint16_t Index;  // of the second row's middle pixel
    bool Read;
  } Indexes[] = {{uint16_t(GradientTableSize - 1), true}, {uint16_t(GradientTableSize), false}, {65535, false}};
  for (const auto& Route : Routes)
    for (const auto& Case : Indexes) {
      SCOPED_TRACE(std::string(Route.Name) + ", index " + std::to_string(Case.Index));
      Make(lfIndex, 3, 2);
      // Make repeats the same format and size and so keeps the pixels of the previous case;
      // without clearing, the background check below would see old values.
      Image.Clear();
      const uint16_t Pixels[] = {1, 2, 3, 4, Case.Index, 6};
      TMemoryStream S;
      S.WriteBuffer(Pixels, sizeof Pixels);
      S.SetPosition(0);
      if (Case.Read) {
        Route.Read(Image, S);
        EXPECT_EQ(Image.GetPixelIndex(1, 1), Case.Index);
      } else {
        EXPECT_THROW(Route.Read(Image, S), EReadError);
        EXPECT_EQ(Image.GetPixelIndex(2, 0), 3) << "the rows before are read";
        // The indexes 4 and 6 beside the bad one are valid, yet they must not be stored either: a
        // row is taken whole or not at all.
        for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(Image.GetPixelIndex(X, 1), BackgroundColorIndex) << X;
      }
    }
}

TEST_F(FracLayerImageTest, HugeOrNegativeSizesRaiseOutOfMemory) {
  Make(lfFloatColor, 2, 2);
  Image.SetSpecialPixel(0, 0, InsideColorIndex);
  // The first size would need about 2^62 pixels of 16 bytes, or 2^66 bytes, more than 64 bits can
  // count. The others have one negative side each. The same image serves for the whole list, since
  // a refused size must change nothing.
  const int32_t Sizes[][2] = {{INT32_MAX, INT32_MAX}, {-1, 5}, {5, INT32_MIN}};
  for (const auto& Size : Sizes) {
    EXPECT_THROW(Image.SetSize(Size[0], Size[1]), EOutOfMemory);
    EXPECT_EQ(Image.GetWidth(), 2);
    EXPECT_EQ(Image.GetHeight(), 2);
    EXPECT_EQ(Image.GetPixelColor(0, 0), 0xFF000000u) << "the image stays as it was";
  }
}
