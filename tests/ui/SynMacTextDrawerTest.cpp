#include "platform/vcl/SynMacTextDrawer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Bold faces exist or not as the test says.
bool NoBoldFace(const TFont&) { return false; }
bool AlwaysBoldFace(const TFont&) { return true; }

class TBoldFaceScope {
public:
  explicit TBoldFaceScope(TBoldFaceQuery Query) : FPrevious(SetBoldFaceQuery(Query)) {}
  ~TBoldFaceScope() { SetBoldFaceQuery(FPrevious); }

private:
  TBoldFaceQuery FPrevious;
};

TEST(SynMacTextDrawer, DepthNeverBelowZero) {
  TheTextDrawer D(0, nullptr);
  D.EndDrawing();
  EXPECT_EQ(D.GetDrawingDepth(), 0);
  TBitmap B;
  B.SetSize(10, 10);
  D.BeginDrawing(&B.GetCanvas());
  D.BeginDrawing(&B.GetCanvas());
  D.EndDrawing();
  EXPECT_EQ(D.GetCanvas(), &B.GetCanvas());
  D.EndDrawing();
  EXPECT_EQ(D.GetCanvas(), nullptr);
  D.EndDrawing();
  EXPECT_EQ(D.GetDrawingDepth(), 0);
  // Drawing outside Begin/End does nothing (no canvas to draw on).
  D.DrawText(0, 0, "x", -1);
}

TEST(SynMacTextDrawer, CellIsTheExtentOfW) {
  TFont F;
  F.SetName("Courier New");
  F.SetSize(13);
  TheTextDrawer D(0, &F);
  TBitmap B;
  B.GetCanvas().GetFont().Assign(D.GetBaseFont());
  const TSize W = B.GetCanvas().TextExtent("W");
  EXPECT_EQ(D.GetCharWidth(), W.cx);
  EXPECT_EQ(D.GetCharHeight(), W.cy);
  EXPECT_GT(D.GetCharWidth(), 0);
  // Fixed pitch: a family Linux lacks resolves to a monospace one, whose
  // "i" is as wide as its "W".
  EXPECT_EQ(B.GetCanvas().TextExtent("iiii").cx, 4 * W.cx);
}

TEST(SynMacTextDrawer, CacheClearedOnBaseFontChange) {
  TFont F;
  F.SetName("Monospace");
  F.SetSize(10);
  TheTextDrawer D(0, &F);
  D.SetStyle(fsBold);
  D.SetForeColor(clRed);
  EXPECT_EQ(D.GetCurrentFont().GetSize(), 10);
  F.SetSize(20);
  D.SetBaseFont(&F);
  // Same style and colour as before: a stale cache would answer the old size.
  D.SetStyle(fsBold);
  D.SetForeColor(clRed);
  EXPECT_EQ(D.GetCurrentFont().GetSize(), 20);
  EXPECT_EQ(D.GetCurrentFont().GetStyle(), fsBold);
  EXPECT_EQ(D.GetCurrentFont().GetColor(), clRed);
  // A change of base style measures again and starts a new cache too.
  D.SetBaseStyle(fsItalic);
  D.SetStyle(fsBold);
  EXPECT_EQ(D.GetCurrentFont().GetSize(), 20);
}

TEST(SynMacTextDrawer, BeginDrawingGivesTheCanvasFontAndBrush) {
  TheTextDrawer D(0, nullptr);
  D.SetForeColor(0x123456);
  D.SetBackColor(0x654321);
  TBitmap B;
  B.SetSize(4, 4);
  D.BeginDrawing(&B.GetCanvas());
  EXPECT_EQ(B.GetCanvas().GetFont().GetColor(), 0x123456u);
  EXPECT_EQ(B.GetCanvas().GetBrush().GetColor(), 0x654321u);
  D.SetBackColor(clWindow);
  EXPECT_EQ(B.GetCanvas().GetBrush().GetColor(), clWindow);
  D.EndDrawing();
}

// The columns that hold ink (dark pixels) of text drawn black on white.
std::vector<int32_t> InkColumns(TBoldFaceQuery Query, TFontStyles Style) {
  TBoldFaceScope Scope(Query);
  TFont F;
  F.SetName("Monospace");
  F.SetSize(16);
  TheTextDrawer D(0, &F);
  TBitmap B;
  B.SetSize(40, 30);
  B.GetCanvas().GetBrush().SetColor(clWhite);
  B.GetCanvas().FillRect(Rect(0, 0, 40, 30));
  D.SetForeColor(clBlack);
  D.SetBackColor(clWhite);
  D.SetStyle(Style);
  D.BeginDrawing(&B.GetCanvas());
  D.DrawText(10, 2, "l|", 1);
  D.EndDrawing();
  std::vector<int32_t> Columns;
  for (int32_t X = 0; X < B.GetWidth(); ++X) {
    bool Ink = false;
    for (int32_t Y = 0; Y < B.GetHeight() && !Ink; ++Y) Ink = (B.GetScanLine(Y)[X] & 0xFF) < 0x80;
    if (Ink) Columns.push_back(X);
  }
  return Columns;
}

TEST(SynMacTextDrawer, FakeBoldDrawsTwiceOnePixelApart) {
  const std::vector<int32_t> Real = InkColumns(&AlwaysBoldFace, fsBold);
  const std::vector<int32_t> Fake = InkColumns(&NoBoldFace, fsBold);
  ASSERT_FALSE(Real.empty());
  ASSERT_FALSE(Fake.empty());
  EXPECT_EQ(Fake.front(), Real.front());
  EXPECT_EQ(Fake.back(), Real.back() + 1);
  // Without bold asked for, no second run even without a bold face.
  EXPECT_EQ(InkColumns(&NoBoldFace, 0).back(), InkColumns(&AlwaysBoldFace, 0).back());
}

TEST(SynMacTextDrawer, ClippedTextOnWindowColourLeavesTheBackground) {
  TheTextDrawer D(0, nullptr);
  TBitmap B;
  B.SetSize(20, 20);
  B.GetCanvas().GetBrush().SetColor(clLime);
  B.GetCanvas().FillRect(Rect(0, 0, 20, 20));
  D.SetBackColor(clWindow);
  D.BeginDrawing(&B.GetCanvas());
  D.DrawTextClipped(0, 0, 0, Rect(0, 0, 20, 20), "", -1);
  D.EndDrawing();
  EXPECT_EQ(B.GetScanLine(10)[10] & 0xFFFFFF, 0x00FF00u);
  D.SetBackColor(clRed);
  D.BeginDrawing(&B.GetCanvas());
  D.DrawTextClipped(0, 0, 0, Rect(0, 0, 20, 20), "", -1);
  D.EndDrawing();
  EXPECT_EQ(B.GetScanLine(10)[10] & 0xFFFFFF, 0x0000FFu);
}

// --- Caret ------------------------------------------------------------------

int64_t FakeNow = 0;
int64_t FakeClock() { return FakeNow; }

class CaretTest : public testing::Test {
protected:
  void SetUp() override {
    FakeNow = 1000;
    FPrevious = SetCaretClock(&FakeClock);
    Control = std::make_unique<TCustomControl>();
    CreateCaret(Control.get(), 2, 14);
    ShowCaret(Control.get());
    SetCaretPos(5, 5);
  }
  void TearDown() override {
    Control.reset();
    SetCaretClock(FPrevious);
  }
  // Time passes and the timer ticks.
  void Tick(int64_t Ms) {
    FakeNow += Ms;
    CaretManager().Tick(nullptr);
  }
  bool Visible() { return FindCaret(Control.get())->GetVisible(); }
  std::unique_ptr<TCustomControl> Control;

private:
  TCaretClock FPrevious = nullptr;
};

TEST_F(CaretTest, StillCaretBlinks) {
  EXPECT_TRUE(Visible());
  Tick(500);
  EXPECT_FALSE(Visible());
  Tick(500);
  EXPECT_TRUE(Visible());
  Tick(500);
  EXPECT_FALSE(Visible());
}

TEST_F(CaretTest, MovingCaretNeverBlinksOff) {
  for (int32_t I = 0; I < 10; ++I) {
    FakeNow += 300;
    SetCaretPos(10 + I, 5);
    // The tick the restarted interval replaced.
    Tick(200);
    EXPECT_TRUE(Visible()) << I;
  }
  // Standing still now: off after one interval.
  Tick(500);
  EXPECT_FALSE(Visible());
}

TEST_F(CaretTest, OneActiveCaret) {
  TCustomControl Other;
  ShowCaret(&Other);
  EXPECT_FALSE(FindCaret(Control.get())->GetShown());
  EXPECT_FALSE(Visible());
  EXPECT_EQ(CaretManager().GetActiveCaret(), FindCaret(&Other));
  // A hidden caret stays off whatever the phase.
  HideCaret(&Other);
  Tick(500);
  Tick(500);
  EXPECT_FALSE(FindCaret(&Other)->GetVisible());
  // Freeing the active caret's control clears the manager's reference.
}

TEST_F(CaretTest, FreedWithItsControl) {
  Control.reset();
  EXPECT_EQ(CaretManager().GetActiveCaret(), nullptr);
  SetCaretPos(1, 1);
  DestroyCaret();
}

TEST_F(CaretTest, NeverFocused) { EXPECT_FALSE(FindCaret(Control.get())->CanFocus()); }

}  // namespace
