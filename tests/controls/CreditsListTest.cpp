// The credits list without a display: rows and their texts, the update
// lock, the scroll range, the date column's width and where the texts are
// drawn (compared with the same texts drawn by hand at the expected places).

#include "controls/CreditsList.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/SysUtils.h"

namespace {

// Counts the repaint requests on their way to the base class, so a test can tell how often a
// change asked for one without any picture being drawn.
class TCountingCreditsList : public TCreditsList {
public:
  TCountingCreditsList() {
    RegisterCreditsListClasses();
    SetBounds(0, 0, 200, 80);
    // Cleared last: the override is already in force inside this constructor, so a repaint that
    // SetBounds asks for would otherwise be counted and the tests would not start from 0.
    Invalidates = 0;
  }
  void Invalidate() override {
    ++Invalidates;
    TCreditsList::Invalidate();
  }
  int32_t Invalidates = 0;
};

TEST(CreditsListTest, StartsEmptyWithATrackingBar) {
  TCountingCreditsList List;
  EXPECT_EQ(List.GetCount(), 0);
  EXPECT_TRUE(List.GetVertScrollBar().GetTracking());
  EXPECT_EQ(List.GetColor(), clWindow);
  EXPECT_NE(GetClass("TCreditsList"), nullptr);
}

TEST(CreditsListTest, CountPadsAndCutsAtTheEnd) {
  TCountingCreditsList List;
  List.SetCount(3);
  for (int32_t I = 0; I < 3; ++I) {
    EXPECT_EQ(List.GetAuthor(I), "");
    EXPECT_EQ(List.GetDate(I), "");
    List.SetAuthor(I, "A" + std::to_string(I));
    List.SetDate(I, "D" + std::to_string(I));
  }
  // The range is the rows plus one header line, each 17 high: (3 + 1) * 17 = 68.
  EXPECT_EQ(List.GetVertScrollBar().GetRange(), 4 * 17);
  List.SetCount(5);
  EXPECT_EQ(List.GetAuthor(2), "A2");
  EXPECT_EQ(List.GetAuthor(4), "");
  EXPECT_EQ(List.GetDate(3), "");
  List.SetCount(2);
  EXPECT_EQ(List.GetAuthor(1), "A1");
  EXPECT_EQ(List.GetDate(1), "D1");
  // With two rows the valid indexes are 0 and 1. Index 2 throws for reading and for writing alike;
  // a write does not make the list grow.
  EXPECT_THROW(List.GetAuthor(2), Exception);
  EXPECT_THROW(List.SetDate(2, "x"), Exception);
  List.SetCount(0);
  EXPECT_EQ(List.GetCount(), 0);
  // Without rows the header line still counts, so the range is 17 and not 0.
  EXPECT_EQ(List.GetVertScrollBar().GetRange(), 17);
  // A negative count is taken as 0 and does not throw.
  List.SetCount(-4);
  EXPECT_EQ(List.GetCount(), 0);
}

TEST(CreditsListTest, AnEqualTextDoesNotRepaint) {
  TCountingCreditsList List;
  List.SetCount(2);
  List.SetAuthor(0, "Ann");
  List.SetDate(1, "2001");
  // Taken after the first round of changes, so the comparison covers just the three repeated calls
  // below.
  const int32_t Before = List.Invalidates;
  List.SetAuthor(0, "Ann");
  List.SetDate(1, "2001");
  List.SetCount(2);
  EXPECT_EQ(List.Invalidates, Before);
}

TEST(CreditsListTest, ABatchRepaintsOnceWhenTheBracketCloses) {
  TCountingCreditsList List;
  List.BeginUpdate();
  List.BeginUpdate();
  List.SetCount(3);
  List.SetAuthor(0, "Ann");
  List.SetDate(2, "2002");
  List.EndUpdate();
  // The first EndUpdate takes the lock from 2 to 1, so the changes stay pending.
  EXPECT_EQ(List.Invalidates, 0);
  // The scroll range waits for the lock too: it does not yet hold even the header's 17.
  EXPECT_EQ(List.GetVertScrollBar().GetRange(), 0);
  List.EndUpdate();
  // Three changes inside the bracket end in a single repaint, and the range catches up in the same
  // step.
  EXPECT_EQ(List.Invalidates, 1);
  EXPECT_EQ(List.GetVertScrollBar().GetRange(), 4 * 17);
  // Nothing pending: closing an empty bracket does nothing; an extra
  // EndUpdate leaves the lock at 0, so the next change repaints at once.
  List.BeginUpdate();
  List.EndUpdate();
  List.EndUpdate();
  EXPECT_EQ(List.Invalidates, 1);
  List.SetAuthor(1, "Bob");
  EXPECT_EQ(List.Invalidates, 2);
}

// The expected picture: the fill and the texts at the places of the layout
// (the header cells draw nothing without a display).
struct TExpectedText {
  int32_t X, Y;
  TRect Clip;
  std::string Text;
};

// Fills the whole bitmap first, so one bitmap can serve for several expected pictures. The brush
// is made clear after the fill, so that the texts leave the background as it is. Each text is cut
// to its own cell.
void DrawExpected(TCreditsList& List, TBitmap& Bitmap, const std::vector<TExpectedText>& Texts) {
  TCanvas& Canvas = Bitmap.GetCanvas();
  Canvas.GetBrush().SetColor(List.GetColor());
  Canvas.FillRect(Rect(0, 0, Bitmap.GetWidth(), Bitmap.GetHeight()));
  Canvas.GetFont().Assign(List.GetFont());
  Canvas.GetBrush().SetStyle(bsClear);
  for (const TExpectedText& T : Texts) Canvas.TextRect(T.Clip, T.X, T.Y, T.Text);
}

// Goes by the size of A, so B must be at least as large; the tests here give both the same size.
bool SamePixels(TBitmap& A, TBitmap& B) {
  for (int32_t Y = 0; Y < A.GetHeight(); ++Y)
    for (int32_t X = 0; X < A.GetWidth(); ++X)
      if (A.GetScanLine(Y)[X] != B.GetScanLine(Y)[X]) return false;
  return true;
}

// Right and Bottom are exclusive. This keeps a picture comparison from passing just because both
// bitmaps are blank.
bool AnyInk(TBitmap& Bitmap, const TRect& R, uint32_t Background) {
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
    for (int32_t X = R.Left; X < R.Right; ++X)
      if (Bitmap.GetScanLine(Y)[X] != Background) return true;
  return false;
}

TEST(CreditsListTest, TheDateColumnTakesItsWidestTextUpToTheClientWidth) {
  TCountingCreditsList List;
  TBitmap Bitmap;
  Bitmap.SetSize(200, 80);
  TCanvas& Canvas = Bitmap.GetCanvas();
  Canvas.GetFont().Assign(List.GetFont());
  // The header needs its text plus 50, and this is the column's lower bound: with no rows it is
  // the whole width.
  const int32_t Header = 50 + Canvas.TextWidth("Date");
  EXPECT_EQ(List.DateColumnWidth(Canvas), Header);
  List.SetCount(2);
  List.SetDate(0, "1999");
  // A row's date needs its text plus 8. A short date may stay below the header's width, hence the
  // larger of the two.
  EXPECT_EQ(List.DateColumnWidth(Canvas), std::max(Header, 8 + Canvas.TextWidth("1999")));
  // Lengthened until it needs more than the header, so the row decides the width whatever font the
  // platform supplies.
  std::string Long = "1 January 2001";
  while (8 + Canvas.TextWidth(Long) <= Header) Long += " and later";
  List.SetDate(1, Long);
  EXPECT_EQ(List.DateColumnWidth(Canvas), 8 + Canvas.TextWidth(Long));
  while (8 + Canvas.TextWidth(Long) <= 200) Long += " and later";
  List.SetDate(1, Long);
  // The text now needs more than the 200 of the list, and the column stops there.
  EXPECT_EQ(List.DateColumnWidth(Canvas), 200);
}

TEST(CreditsListTest, TextsAreDrawnAtTheirPlaces) {
  TCountingCreditsList List;
  List.SetCount(2);
  List.SetAuthor(0, "Ann Author");
  List.SetDate(0, "2001");
  List.SetAuthor(1, "Bob");
  List.SetDate(1, "2002-03-04");
  TBitmap Painted;
  Painted.SetSize(200, 80);
  List.PaintTo(Painted.GetCanvas(), 0);

  TBitmap Expected;
  Expected.SetSize(200, 80);
  Expected.GetCanvas().GetFont().Assign(List.GetFont());
  // Measured on a canvas that already has the list's font; with another font the column edge would
  // not match the painted one.
  const int32_t W = List.DateColumnWidth(Expected.GetCanvas());
  const int32_t TH = Expected.GetCanvas().TextHeight("Pg");
  // A date column as wide as the list would leave no author column, and the picture below would
  // not apply.
  ASSERT_LT(W, 200);
  const int32_t A = 200 - W;
  // Header texts stand 4 in from the cell's left edge and one pixel above the middle, row texts 2
  // in and in the middle. With a text height of 13 the header is at y = 2 - 1 = 1, the first row
  // at (51 - 13) / 2 = 19 and the second at (85 - 13) / 2 = 36.
  DrawExpected(List, Expected,
               {{4, (17 - TH) / 2 - 1, Rect(0, 0, A, 17), "Author"},
                {A + 4, (17 - TH) / 2 - 1, Rect(A, 0, 200, 17), "Date"},
                {2, (17 + 34 - TH) / 2, Rect(0, 17, A, 34), "Ann Author"},
                {A + 2, (17 + 34 - TH) / 2, Rect(A, 17, 200, 34), "2001"},
                {2, (34 + 51 - TH) / 2, Rect(0, 34, A, 51), "Bob"},
                {A + 2, (34 + 51 - TH) / 2, Rect(A, 34, 200, 51), "2002-03-04"}});
  EXPECT_TRUE(AnyInk(Painted, Rect(0, 17, A, 34), Expected.GetScanLine(79)[0]));
  EXPECT_TRUE(SamePixels(Painted, Expected));

  // Scrolled by one row: the first row stands where the header stood.
  TBitmap Scrolled;
  Scrolled.SetSize(200, 80);
  List.PaintTo(Scrolled.GetCanvas(), 17);
  // Every place moves up by 17: with a text height of 13 the first row goes from y = 19 to 2. The
  // header's cells end at 0, so nothing of them may show.
  DrawExpected(List, Expected,
               {{4, (17 - TH) / 2 - 1 - 17, Rect(0, -17, A, 0), "Author"},
                {A + 4, (17 - TH) / 2 - 1 - 17, Rect(A, -17, 200, 0), "Date"},
                {2, (17 - TH) / 2, Rect(0, 0, A, 17), "Ann Author"},
                {A + 2, (17 - TH) / 2, Rect(A, 0, 200, 17), "2001"},
                {2, (17 + 34 - TH) / 2, Rect(0, 17, A, 34), "Bob"},
                {A + 2, (17 + 34 - TH) / 2, Rect(A, 17, 200, 34), "2002-03-04"}});
  EXPECT_TRUE(SamePixels(Scrolled, Expected));
}

TEST(CreditsListTest, DatesAsWideAsTheListLeaveNoAuthorColumn) {
  TCountingCreditsList List;
  TBitmap Probe;
  Probe.SetSize(1, 1);
  Probe.GetCanvas().GetFont().Assign(List.GetFont());
  // Grown until text and margin pass 200, so the date column takes the full width and the author
  // column starts and ends at 0.
  std::string Long = "2001";
  while (8 + Probe.GetCanvas().TextWidth(Long) <= 200) Long += " and 2002";
  List.SetCount(1);
  List.SetAuthor(0, "Ann Author");
  List.SetDate(0, Long);
  TBitmap Painted;
  Painted.SetSize(200, 80);
  List.PaintTo(Painted.GetCanvas(), 0);

  TBitmap Expected;
  Expected.SetSize(200, 80);
  const int32_t TH = Probe.GetCanvas().TextHeight("Pg");
  // Neither the "Author" header nor the author's name is expected, though the row has one: their
  // cells have no width.
  DrawExpected(List, Expected,
               {{4, (17 - TH) / 2 - 1, Rect(0, 0, 200, 17), "Date"},
                {2, (17 + 34 - TH) / 2, Rect(0, 17, 200, 34), Long}});
  EXPECT_TRUE(SamePixels(Painted, Expected));
}

}  // namespace
