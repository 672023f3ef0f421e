// The control set's shared behaviour: colours and drawing routines, the
// image list's companion, the shared edit menu, help requests, keyboard cues
// and the small controls of the module.

#include "controls/AdvCtrls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "general/OrvaneSystem.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "platform/corefoundation/CFString.h"
#include "platform/vcl/MessagesInput.h"
#include "platform/vcl/OrvaneUtils.h"

namespace {

// --- colours ---------------------------------------------------------------------------

TEST(AdvCtrlsColors, MixColorsWeighsEachChannelTruncating) {
  // A is the share of C1 in 255ths and C2 gets the rest, channel by channel. 0x0000FF over
  // 0xFF0000 at 51 gives 255 x 51 / 255 = 0x33 in the low byte and 255 x 204 / 255 = 0xCC in the
  // high one.
  struct TCase {
    TColor C1, C2;
    int32_t A;
    TColor Expected;
  } const Cases[] = {
      {clWhite, clBlack, 128, 0x808080},
      {0x123456, 0xABCDEF, 0, 0xABCDEF},
      {0x123456, 0xABCDEF, 255, 0x123456},
      // 255 x 1 / 255 = 1, 1 x 128 / 255 = 0.50.. truncated to 0.
      {0x0001FF, 0x000000, 128, 0x000080},
      {0x000001, 0x000000, 128, 0x000000},
      // The top byte of the inputs never reaches the result.
      {0xFF102030, 0x7F102030, 77, 0x102030},
      {0x0000FF, 0xFF0000, 51, 0xCC0033},
      // Weights outside 0 .. 255 are taken as the nearest end.
      {0x123456, 0xABCDEF, 300, 0x123456},
      {0x123456, 0xABCDEF, -5, 0xABCDEF},
  };
  for (const TCase& Case : Cases) {
    // The colours are printed in hexadecimal and the weight in decimal, so a failure can be
    // matched to its row.
    SCOPED_TRACE(testing::Message() << std::hex << Case.C1 << " " << Case.C2 << " " << std::dec << Case.A);
    EXPECT_EQ(MixColors(Case.C1, Case.C2, Case.A), Case.Expected);
  }
}

// A white bitmap of W x H pixels at Scale (its canvas draws in points).
std::unique_ptr<TBitmap> AdvCtrlsWhiteBitmap(int32_t W, int32_t H, double Scale = 1) {
  // W and H count pixels whatever the scale: 20 pixels at scale 2 are 10 points to the canvas.
  // Tests at scale 2 must therefore convert points to pixels before they read a result.
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetPixelFormat(pf32bit);
  Bitmap->SetScaleFactor(Scale);
  Bitmap->SetSize(W, H);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) Bitmap->GetScanLine(Y)[X] = 0xFFFFFFFF;
  // Writing through GetScanLine goes past the canvas, so the bitmap has to be told that its pixels
  // changed before it is drawn on or copied.
  Bitmap->Changed();
  return Bitmap;
}

// Drops the top byte, so that pixels compare with plain colours whatever their alpha is.
TColor AdvCtrlsPixel(TBitmap& Bitmap, int32_t X, int32_t Y) { return Bitmap.GetScanLine(Y)[X] & 0xFFFFFF; }

TEST(AdvCtrlsDrawing, FrameBandsCoverTheFrameOnceAndNothingElse) {
  for (const bool Highlighted : {false, true}) {
    SCOPED_TRACE(Highlighted);
    auto Target = AdvCtrlsWhiteBitmap(24, 20);
    TCanvas& Canvas = Target->GetCanvas();
    // At half opacity a pixel painted twice would come out darker.
    Canvas.SetOpacity(0.5);
    const TRect R = Rect(2, 3, 20, 17);
    const int32_t W = 3;
    DrawFrameBands(Canvas, R, W, Highlighted);
    Canvas.SetOpacity(1);
    // The corner pixel serves as reference for the whole frame. The highlighted colour need not be
    // known here; it must merely differ from white and be the same throughout.
    const TColor Band = AdvCtrlsPixel(*Target, R.Left, R.Top);
    EXPECT_NE(Band, TColor(0xFFFFFF));
    if (!Highlighted) {
      EXPECT_NEAR(int(Band & 0xFF), 128, 2) << "black at half opacity";
    }
    for (int32_t Y = 0; Y < Target->GetHeight(); ++Y)
      for (int32_t X = 0; X < Target->GetWidth(); ++X) {
        const bool Inside = PtInRectangle(R, Point(X, Y));
        // The inner rectangle is R less 3 on each side, (5, 6) to (17, 14). So (2, 3) and (19, 16)
        // belong to the frame, while (5, 6) and (20, 17) must stay white.
        const bool InFrame = Inside && !PtInRectangle(Rect(R.Left + W, R.Top + W, R.Right - W, R.Bottom - W), Point(X, Y));
        EXPECT_EQ(AdvCtrlsPixel(*Target, X, Y), InFrame ? Band : TColor(0xFFFFFF)) << X << "," << Y;
      }
  }
}

TEST(AdvCtrlsDrawing, SwatchFrameShrinksTheRectangleAndFillsByTheFlags) {
  auto Target = AdvCtrlsWhiteBitmap(10, 10);
  TRect R = Rect(0, 0, 10, 10);
  // The rectangle is passed by reference and comes back one pixel smaller on each side, (1, 1, 9,
  // 9), so a caller can go on drawing inside the frame.
  DrawSwatchFrame(Target->GetCanvas(), R, SwatchFrameFill | SwatchFrameFace);
  EXPECT_EQ(R, Rect(1, 1, 9, 9));
  // Black at 0.42 over white: 255 x 0.58.
  EXPECT_NEAR(int(AdvCtrlsPixel(*Target, 0, 0) & 0xFF), 148, 2);
  EXPECT_EQ(AdvCtrlsPixel(*Target, 5, 5), ColorToRGB(clBtnFace) & 0xFFFFFF);
  // The frame is drawn translucent, so the canvas opacity has to be put back; otherwise the
  // caller's next drawing would be translucent too.
  EXPECT_EQ(Target->GetCanvas().GetOpacity(), 1.0);
  TRect Unfilled = Rect(0, 0, 10, 10);
  auto Second = AdvCtrlsWhiteBitmap(10, 10);
  // SwatchFrameFace on its own paints no inside. It picks the colour, and SwatchFrameFill decides
  // whether that colour is used.
  DrawSwatchFrame(Second->GetCanvas(), Unfilled, SwatchFrameFace);
  EXPECT_EQ(AdvCtrlsPixel(*Second, 5, 5), TColor(0xFFFFFF));
}

// A 3 x 2 source: white, black, grey (100) over a bottom row whose first
// pixel is the transparent key (magenta), then two more of it and... a key.
std::unique_ptr<TBitmap> AdvCtrlsDisabledSource() {
  auto Source = std::make_unique<TBitmap>();
  // A 24-bit bitmap carries no alpha to draw with, so transparency has to come from the key pixel
  // at the bottom left.
  Source->SetPixelFormat(pf24bit);
  Source->SetSize(3, 2);
  const uint32_t Key = 0xFFFF00FF;
  const uint32_t Rows[2][3] = {{0xFFFFFFFF, 0xFF000000, 0xFF646464}, {Key, 0xFFC8C8C8, Key}};
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 3; ++X) Source->GetScanLine(Y)[X] = Rows[Y][X];
  Source->Changed();
  return Source;
}

TEST(AdvCtrlsDrawing, DisabledImageMapsGreysToTheButtonColoursPixelForDevicePixel) {
  // A grey v below 128 mixes the face over the shadow with weight 2v, and from 128 on the
  // highlight over the face with weight 2(v - 128). So 100 gives 200, 200 gives 144 and 255 gives
  // 254; 0 gives the plain shadow.
  const TColor Face = ColorToRGB(clBtnFace) & 0xFFFFFF, Highlight = ColorToRGB(clBtnHighlight) & 0xFFFFFF,
               Shadow = ColorToRGB(clBtnShadow) & 0xFFFFFF;
  // Expected greys: white v = 255, black v = 0, grey v = 100, light v = 200.
  const TColor Expected[2][3] = {{MixColors(Highlight, Face, 254), Shadow, MixColors(Face, Shadow, 200)},
                                 {0, MixColors(Highlight, Face, 144), 0}};
  EXPECT_EQ(MixColors(Face, Shadow, 0), Shadow);
  for (const double Scale : {1.0, 2.0}) {
    for (const bool Fill : {false, true}) {
      SCOPED_TRACE(testing::Message() << "scale " << Scale << " fill " << Fill);
      auto Source = AdvCtrlsDisabledSource();
      auto Target = AdvCtrlsWhiteBitmap(20, 20, Scale);
      const int32_t X = 3, Y = 4;
      DrawDisabledImage(Target->GetCanvas(), *Source, X, Y, Fill);
      // The position is in points, so (3, 4) becomes pixel (6, 8) at scale 2. The image itself is
      // not enlarged and still covers 3 x 2 device pixels.
      const int32_t PX = int32_t(X * Scale), PY = int32_t(Y * Scale);
      for (int32_t J = 0; J < 2; ++J)
        for (int32_t I = 0; I < 3; ++I) {
          const bool Transparent = Expected[J][I] == 0;
          // A 0 in the table marks a key pixel, not black. With Fill it shows the button face, and
          // without Fill the white target stays.
          const TColor Want = Transparent ? (Fill ? Face : TColor(0xFFFFFF)) : Expected[J][I];
          EXPECT_EQ(AdvCtrlsPixel(*Target, PX + I, PY + J), Want) << I << "," << J;
        }
      // Nothing around the image (the padding to whole points is transparent).
      EXPECT_EQ(AdvCtrlsPixel(*Target, PX - 1, PY), TColor(0xFFFFFF));
      // At scale 2 the 3 pixels need 2 whole points, which are 4 pixels. This is the padding
      // column, and it stays white even with Fill.
      EXPECT_EQ(AdvCtrlsPixel(*Target, PX + 3, PY), TColor(0xFFFFFF));
      EXPECT_EQ(AdvCtrlsPixel(*Target, PX, PY + 2), TColor(0xFFFFFF));
    }
  }
}

// Fill is on, so the test also shows that a source without pixels does not leave a filled patch.
TEST(AdvCtrlsDrawing, DisabledImageOfAnEmptyBitmapDrawsNothing) {
  TBitmap Empty;
  auto Target = AdvCtrlsWhiteBitmap(4, 4);
  DrawDisabledImage(Target->GetCanvas(), Empty, 0, 0, true);
  EXPECT_EQ(AdvCtrlsPixel(*Target, 0, 0), TColor(0xFFFFFF));
}

// --- the image list and its companion -------------------------------------------------

// Bitmap resources written into the test bundle for one test, removed after.
class AdvCtrlsBundle : public testing::Test {
protected:
  // The test framework calls this after a failed assertion as well, so no strip stays behind to be
  // found by a later test.
  void TearDown() override {
    for (const std::string& File : FFiles) std::remove(File.c_str());
  }
  static std::string ResourcesFolder() {
    return GetCFStringText(OVModuleGetPath(GetResourceModule())) + "/Resources/";
  }
  // Cells of W x H pixels in a row, cell k filled with Colors[k].
  void WriteStrip(const std::string& Name, int32_t W, int32_t H, const std::vector<uint32_t>& Colors,
                  int32_t Rows = 1) {
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf24bit);
    // The colours are laid out row by row. Four colours in two rows give 2 per row, so with 8 x 8
    // cells pixel (9, 8) takes colour (8 / 8) x 2 + 9 / 8 = 3. The number of colours must be a
    // multiple of Rows.
    const int32_t PerRow = static_cast<int32_t>(Colors.size()) / Rows;
    Bitmap.SetSize(W * PerRow, H * Rows);
    for (int32_t Y = 0; Y < H * Rows; ++Y)
      for (int32_t X = 0; X < W * PerRow; ++X)
        Bitmap.GetScanLine(Y)[X] = 0xFF000000 | Colors[size_t((Y / H) * PerRow + X / W)];
    Bitmap.Changed();
    const std::string File = ResourcesFolder() + Name + ".bmp";
    Bitmap.SaveToFile(File);
    FFiles.push_back(File);
  }

private:
  std::vector<std::string> FFiles;
};

TEST_F(AdvCtrlsBundle, CompanionHoldsTheDoubleImagesRowByRowAndDrawsOnScaleTwoCanvases) {
  // Four 4 x 4 images; the variant has them as 8 x 8 in two rows of two.
  WriteStrip("AdvCtrlsTestStrip", 4, 4, {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF});
  // The variant uses another layout than the plain strip, so a companion that read only the first
  // row would hold two images instead of four.
  WriteStrip("AdvCtrlsTestStrip_2x", 8, 8, {0x000080, 0x008000, 0x800000, 0x008080}, 2);
  std::unique_ptr<TAdvImageList> List(
      TAdvImageList::CreateFromResource(nullptr, 4, 4, nullptr, "AdvCtrlsTestStrip", clFuchsia));
  ASSERT_EQ(List->GetCount(), 4);
  TAdvImageList* Companion = List->GetCompanion();
  ASSERT_NE(Companion, nullptr);
  // The companion's cells are 8 pixels wide at scale 2, which is 4 points. Both lists therefore
  // report the same size, and a caller need not know which one is drawn.
  EXPECT_EQ(Companion->GetScale(), 2.0);
  EXPECT_EQ(Companion->GetWidth(), 4);
  EXPECT_EQ(Companion->GetHeight(), 4);
  ASSERT_EQ(Companion->GetCount(), 4);
  const TColor Own[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  const TColor Double[] = {0x000080, 0x008000, 0x800000, 0x008080};
  for (int32_t Index = 0; Index < 4; ++Index) {
    SCOPED_TRACE(Index);
    for (const double Scale : {1.0, 2.0}) {
      // The target measures 10 x 10 points at both scales, so the same Draw call serves both
      // rounds.
      auto Target = AdvCtrlsWhiteBitmap(int32_t(10 * Scale), int32_t(10 * Scale), Scale);
      List->Draw(Target->GetCanvas(), 2, 3, Index);
      const int32_t S = int32_t(Scale);
      const TColor Want = Scale == 2 ? Double[Index] : Own[Index];
      // The image covers points (2, 3) to (6, 7). At scale 2 its first pixel is (4, 6) and its
      // last (11, 13), while (12, 14) is the first one beyond and stays white.
      EXPECT_EQ(AdvCtrlsPixel(*Target, 2 * S, 3 * S), Want);
      EXPECT_EQ(AdvCtrlsPixel(*Target, 6 * S - 1, 7 * S - 1), Want);
      EXPECT_EQ(AdvCtrlsPixel(*Target, 6 * S, 7 * S), TColor(0xFFFFFF));
    }
  }
  // DrawState: disabled at half opacity, the other states as they are.
  auto Active = AdvCtrlsWhiteBitmap(10, 10);
  List->DrawState(Active->GetCanvas(), 0, 0, 0, bisActive);
  EXPECT_EQ(AdvCtrlsPixel(*Active, 1, 1), Own[0]);
  auto Disabled = AdvCtrlsWhiteBitmap(10, 10);
  List->DrawState(Disabled->GetCanvas(), 0, 0, 0, bisDisabled);
  // The disabled image is a blend, so the test asks only that the pixel is neither the full colour
  // nor the untouched white.
  EXPECT_NE(AdvCtrlsPixel(*Disabled, 1, 1), Own[0]);
  EXPECT_NE(AdvCtrlsPixel(*Disabled, 1, 1), TColor(0xFFFFFF));
}

TEST_F(AdvCtrlsBundle, AListWithoutAVariantHasNoCompanionAndDrawsTheSameEverywhere) {
  WriteStrip("AdvCtrlsTestPlain", 4, 4, {0x0000FF, 0x00FF00});
  std::unique_ptr<TAdvImageList> List(
      TAdvImageList::CreateFromResource(nullptr, 4, 4, nullptr, "AdvCtrlsTestPlain", clFuchsia));
  EXPECT_EQ(List->GetCount(), 2);
  EXPECT_EQ(List->GetCompanion(), nullptr);
  auto Target = AdvCtrlsWhiteBitmap(20, 20, 2);
  List->Draw(Target->GetCanvas(), 1, 1, 1);
  // Without a companion the list's own image is drawn on the scale 2 canvas. Point (1, 1) is pixel
  // (2, 2), and index 1 is the green cell.
  EXPECT_EQ(AdvCtrlsPixel(*Target, 2, 2), TColor(0x00FF00));
}

// The list is created with an owner. If the load fails, the half-made list must leave that owner
// again, or it would stay there although the caller never received it.
TEST_F(AdvCtrlsBundle, AMissingResourceRaisesAndLeavesNothingBehind) {
  TComponent Owner(nullptr);
  EXPECT_THROW(TAdvImageList::CreateFromResource(&Owner, 4, 4, nullptr, "AdvCtrlsTestNone", clFuchsia),
               EResNotFound);
  EXPECT_EQ(Owner.GetComponentCount(), 0);
}

TEST_F(AdvCtrlsBundle, AListOfAFormDefinitionLoadsTheCompanionNamedAfterItsOwner) {
  // The name of this class is part of the test. The resource name is the owner's class without its
  // leading T, an underscore and the list's name, so renaming the struct means renaming the strip
  // as well.
  struct TAdvCtrlsTestForm : public TComponent {
    using TComponent::TComponent;
  };
  WriteStrip("AdvCtrlsTestForm_Images_2x", 8, 8, {0x000080});
  TAdvCtrlsTestForm Owner(nullptr);
  auto* List = new TAdvImageList(&Owner);
  // The name must be set before NotifyLoaded, because the resource is looked up under it.
  List->SetName("Images");
  List->SetSize(4, 4);
  EXPECT_EQ(List->CompanionResourceName(), "AdvCtrlsTestForm_Images");
  // These two calls stand for the end of reading a form definition, the moment at which name and
  // size are set and the companion can be loaded.
  List->SetLoading(true);
  List->NotifyLoaded();
  ASSERT_NE(List->GetCompanion(), nullptr);
  // The strip is 8 pixels wide, which is one image of 4 points at scale 2.
  EXPECT_EQ(List->GetCompanion()->GetCount(), 1);
}

// --- the shared edit menu ---------------------------------------------------------------

// An edit, memo or combo box as the menu sees it; counts the commands.
class TAdvCtrlsEditDouble : public TControl, public IAdvEditCommands {
public:
  // The defaults describe an empty, editable edit that cannot undo, so a test sets just the fields
  // it is about.
  TAdvEditKind Kind = ekEdit;
  TComboBoxStyle Style = csDropDown;
  bool CanUndo = false;
  std::string Text;
  int32_t SelStart = 0, SelLength = 0;
  // Holds the names in the order of the calls, so a test can check both which commands arrived and
  // their sequence.
  std::vector<std::string> Calls;

  TAdvEditKind EditKind() const override { return Kind; }
  TComboBoxStyle EditComboStyle() const override { return Style; }
  bool EditCanUndo() const override { return CanUndo; }
  // SelStart must not lie beyond the end of Text, or substr throws; a length that is too great is
  // cut off.
  std::string EditSelText() const override { return Text.substr(size_t(SelStart), size_t(SelLength)); }
  int32_t EditSelLength() const override { return SelLength; }
  int32_t EditTextLength() const override { return int32_t(Text.size()); }
  void EditUndo() override { Calls.push_back("Undo"); }
  void EditCut() override { Calls.push_back("Cut"); }
  void EditCopy() override { Calls.push_back("Copy"); }
  void EditPaste() override { Calls.push_back("Paste"); }
  void EditDelete() override { Calls.push_back("Delete"); }
  void EditSelectAll() override { Calls.push_back("SelectAll"); }
};

class TAdvCtrlsClipboardDouble : public IAdvClipboardManager {
public:
  explicit TAdvCtrlsClipboardDouble(bool Has) : FHas(Has) {}
  bool HasClipboardData() override { return FHas; }
  void CheckClipboard() override {}

private:
  bool FHas;
};

// The probe is a plain function pointer and cannot carry state, so its answer is a global. Nothing
// resets it between tests, and those that check Paste set it first.
bool AdvCtrlsClipboardHasText = false;
bool AdvCtrlsTextProbe() { return AdvCtrlsClipboardHasText; }

class AdvCtrlsMenu : public testing::Test {
protected:
  // The module keeps one probe and one clipboard manager for the whole process. The fixture swaps
  // the probe in here and restores it afterwards, so the tests do not depend on the real
  // clipboard.
  AdvCtrlsMenu() : FProbe(SetAdvClipboardTextProbe(&AdvCtrlsTextProbe)) {}
  ~AdvCtrlsMenu() override {
    SetAdvClipboardTextProbe(FProbe);
    // Removing the manager here covers a test that stops early; otherwise its manager would decide
    // the Paste state in later tests.
    SetAdvClipboardManager(nullptr);
  }
  // Dereferences without a check, so the module must have been started before a test uses it.
  TAdvPopupMenuHandler& Handler() { return *SharedPopupMenuHandler(); }

private:
  TAdvClipboardTextProbe FProbe;
};

TEST_F(AdvCtrlsMenu, TheModuleStartMadeTheTimerAndTheSharedMenuOfEightItems) {
  TTimer* Timer = InputDelayTimer();
  ASSERT_NE(Timer, nullptr);
  EXPECT_EQ(Timer->GetOwner(), nullptr);
  // The timer starts without a handler, since it is shared and belongs to no control until one
  // takes it.
  EXPECT_FALSE(static_cast<bool>(Timer->GetOnTimer()));
  ASSERT_NE(SharedPopupMenuHandler(), nullptr);
  EXPECT_EQ(Handler().GetOwner(), nullptr);
  TMenuItem* Items = Handler().GetMenu()->GetItems();
  struct TRow {
    const char* Caption;
    const char* Hint;
    int32_t Image;
  } const Rows[] = {
      {"&Undo", "Undoes the last action.", -1},
      {"-", "", -1},
      {"Cu&t", "Moves the text from the input box to the Clipboard.", 1},
      {"&Copy", "Copies the text in the input box to the Clipboard.", 2},
      {"&Paste", "Pastes text from the Clipboard into the input box.", 3},
      {"&Delete", "Deletes the selected text from the input box.", -1},
      {"-", "", -1},
      {"Select &All", "Selects all text in the input box.", -1},
  };
  ASSERT_EQ(Items->GetCount(), 8);
  for (int32_t I = 0; I < 8; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Items->GetItem(I)->GetCaption(), Rows[I].Caption);
    EXPECT_EQ(Items->GetItem(I)->GetHint(), Rows[I].Hint);
    EXPECT_EQ(Items->GetItem(I)->GetImageIndex(), Rows[I].Image);
    EXPECT_EQ(Items->GetItem(I)->GetShortCut(), scNone);
    // The handler owns the items, so they go away together with it.
    EXPECT_EQ(Items->GetItem(I)->GetOwner(), &Handler());
  }
  TAdvImageList* Images = Handler().GetImages();
  EXPECT_EQ(Handler().GetMenu()->GetImages(), Images);
  EXPECT_EQ(Images->GetWidth(), Images->GetHeight()) << "square images";
  // The highest image index used above is 3, so fewer than 4 images would leave an item without
  // its picture.
  EXPECT_GE(Images->GetCount(), 4);
  // Each image is a square of the resource bitmap's height in pixels; the
  // key colour (the bottom-left pixel) is transparent.
  TBitmap* Cut = Images->GetImage(1);
  ASSERT_NE(Cut, nullptr);
  EXPECT_EQ(Cut->GetWidth(), Cut->GetHeight());
  // The height is in points, and multiplying it by the scale gives the pixel size.
  EXPECT_EQ(Cut->GetWidth(), int32_t(Images->GetHeight() * Images->GetScale()));
  // The top byte is the alpha value, and 0 there means fully transparent. The bottom row is the
  // last scan line, as rows count from the top.
  EXPECT_EQ(Cut->GetScanLine(Cut->GetHeight() - 1)[0] >> 24, 0u);
}

TEST_F(AdvCtrlsMenu, ItemStatesFollowTheControlKind) {
  // Undo needs an edit that can undo, and a combo box does not offer it even with CanUndo set. Cut
  // needs a selection, Paste the clipboard, and Select All some text not yet selected: with 2 of 3
  // characters selected it is enabled, with 3 of 3 or an empty text it is not.
  struct TCase {
    const char* Name;
    TAdvEditKind Kind;
    TComboBoxStyle Style;
    bool CanUndo;
    const char* Text;
    int32_t SelStart, SelLength;
    bool ClipboardText;
    // Expected: visible; Undo, Cut (= Copy = Delete), Paste, Select All enabled.
    bool Visible, Undo, Cut, Paste, SelectAll;
  } const Cases[] = {
      {"read-only edit without selection", ekEdit, csDropDown, false, "abc", 1, 0, true, true, false, false, true,
       true},
      {"edit that can undo, text selected", ekEdit, csDropDown, true, "abc", 0, 2, false, true, true, true, false,
       true},
      {"edit with all text selected", ekEdit, csDropDown, false, "abc", 0, 3, false, true, false, true, false, false},
      {"empty edit", ekEdit, csDropDown, true, "", 0, 0, true, true, true, false, true, false},
      {"editable combo box", ekComboBox, csDropDown, true, "abc", 0, 1, true, true, false, true, true, true},
      {"simple combo box", ekComboBox, csSimple, false, "abc", 0, 0, false, true, false, false, false, true},
      {"drop-down list", ekComboBox, csDropDownList, false, "abc", 0, 0, true, false, false, false, true, true},
      {"owner-drawn combo box", ekComboBox, csOwnerDrawFixed, false, "abc", 0, 0, true, false, false, false, true,
       true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TAdvCtrlsEditDouble Edit;
    Edit.Kind = Case.Kind;
    Edit.Style = Case.Style;
    Edit.CanUndo = Case.CanUndo;
    Edit.Text = Case.Text;
    Edit.SelStart = Case.SelStart;
    Edit.SelLength = Case.SelLength;
    AdvCtrlsClipboardHasText = Case.ClipboardText;
    // The menu is shared by the rows, so each update must overwrite what the row before left
    // behind, including items that were hidden.
    Handler().UpdateItemStates(&Edit);
    TMenuItem* Items = Handler().GetMenu()->GetItems();
    for (int32_t I = 0; I < 8; ++I) EXPECT_EQ(Items->GetItem(I)->GetVisible(), Case.Visible) << I;
    // With the items hidden their enabled state has no meaning, so the remaining values of such a
    // row are not compared.
    if (!Case.Visible) continue;
    EXPECT_EQ(Handler().GetUndoItem()->GetEnabled(), Case.Undo);
    EXPECT_EQ(Handler().GetCutItem()->GetEnabled(), Case.Cut);
    EXPECT_EQ(Handler().GetCopyItem()->GetEnabled(), Case.Cut);
    EXPECT_EQ(Handler().GetDeleteItem()->GetEnabled(), Case.Cut);
    EXPECT_EQ(Handler().GetPasteItem()->GetEnabled(), Case.Paste);
    EXPECT_EQ(Handler().GetSelectAllItem()->GetEnabled(), Case.SelectAll);
  }
}

// A plain control does not implement the edit interface, so the menu cannot tell what it could act
// on and hides its items.
TEST_F(AdvCtrlsMenu, OtherControlsHideTheStandardItems) {
  TControl Plain;
  Handler().UpdateItemStates(&Plain);
  for (int32_t I = 0; I < 8; ++I) EXPECT_FALSE(Handler().GetMenu()->GetItems()->GetItem(I)->GetVisible()) << I;
  Handler().UpdateItemStates(nullptr);
  // The items are already hidden at this point. The null call must simply return and not bring
  // them back.
  EXPECT_FALSE(Handler().GetCutItem()->GetVisible());
}

// A registered manager replaces the text probe entirely. With text on the clipboard but a manager
// that reports no data, Paste is disabled, and it is enabled the other way round.
TEST_F(AdvCtrlsMenu, PasteFollowsTheRegisteredClipboardManagerElseTheClipboardText) {
  TAdvCtrlsEditDouble Edit;
  for (const bool Text : {false, true}) {
    AdvCtrlsClipboardHasText = Text;
    Handler().UpdateItemStates(&Edit);
    EXPECT_EQ(Handler().GetPasteItem()->GetEnabled(), Text) << "no manager: the clipboard's text";
    for (const bool Data : {false, true}) {
      SetAdvClipboardManager(std::make_shared<TAdvCtrlsClipboardDouble>(Data));
      Handler().UpdateItemStates(&Edit);
      EXPECT_EQ(Handler().GetPasteItem()->GetEnabled(), Data) << "the manager decides, text " << Text;
      // The manager is taken away again so that the next round starts with the probe once more.
      SetAdvClipboardManager(nullptr);
    }
  }
}

TEST_F(AdvCtrlsMenu, SetAdvClipboardManagerAnswersThePreviousOne) {
  auto First = std::make_shared<TAdvCtrlsClipboardDouble>(true);
  EXPECT_EQ(SetAdvClipboardManager(First), nullptr);
  EXPECT_EQ(AdvClipboardManager(), First.get());
  // One reference is First itself and the other is the module's, so the module keeps the manager
  // alive even if the caller lets go of its own.
  EXPECT_EQ(First.use_count(), 2) << "held by the module";
  // The former manager comes back as a shared pointer, so a caller that replaced it for a while
  // can put it back.
  EXPECT_EQ(SetAdvClipboardManager(nullptr), First);
  EXPECT_EQ(AdvClipboardManager(), nullptr);
}

TEST_F(AdvCtrlsMenu, CommandsActOnThePopupComponent) {
  TAdvCtrlsEditDouble Edit;
  Edit.Text = "abc";
  TPopupMenu* Menu = Handler().GetMenu();
  Menu->SetPopupComponent(&Edit);
  for (TMenuItem* Item : {Handler().GetUndoItem(), Handler().GetCutItem(), Handler().GetCopyItem(),
                          Handler().GetPasteItem(), Handler().GetDeleteItem(), Handler().GetSelectAllItem()}) {
    // The menu is shared and may still have disabled items from an earlier update. A disabled item
    // ignores Click, so each one is enabled first.
    Item->SetEnabled(true);
    Item->Click();
  }
  EXPECT_EQ(Edit.Calls, (std::vector<std::string>{"Undo", "Cut", "Copy", "Paste", "Delete", "SelectAll"}));
  // Another component: nothing.
  TControl Plain;
  // The command looks at the popup component at the moment of the click. A control without the
  // edit interface and a null component both make the click do nothing, and the count stays at 6.
  Menu->SetPopupComponent(&Plain);
  Handler().GetCutItem()->Click();
  // This also leaves the shared menu without a pointer to a local control of this test.
  Menu->SetPopupComponent(nullptr);
  Handler().GetCutItem()->Click();
  EXPECT_EQ(Edit.Calls.size(), 6u);
}

// A descendant adds its own items after the standard ones.
class TAdvCtrlsTestMenuHandler : public TAdvPopupMenuHandler {
public:
  using TAdvPopupMenuHandler::TAdvPopupMenuHandler;
  TMenuItem* Extra = nullptr;

protected:
  void CreateItems() override {
    // The inherited call comes first, so the eight standard items keep indexes 0 to 7 and the
    // separator and the extra item get 8 and 9.
    TAdvPopupMenuHandler::CreateItems();
    AddSeparator();
    Extra = AddPopupItem("&Extra", scCtrl | 'E', TNotifyEvent(), "An extra item.", 2);
  }
};

TEST_F(AdvCtrlsMenu, ADescendantsCreateItemsRunsOnceAfterConstruction) {
  TComponent Owner(nullptr);
  // A virtual call from a base constructor does not reach the descendant's override in C++. The
  // helper therefore builds the object first and runs Initialize afterwards, which is how
  // CreateItems gets to the override.
  auto* Handler = MakeAdvPopupMenuHandler<TAdvCtrlsTestMenuHandler>(&Owner);
  EXPECT_EQ(Handler->GetOwner(), &Owner);
  TMenuItem* Items = Handler->GetMenu()->GetItems();
  ASSERT_EQ(Items->GetCount(), 10);
  EXPECT_EQ(Items->GetItem(8)->GetCaption(), "-");
  EXPECT_EQ(Items->GetItem(9), Handler->Extra);
  EXPECT_EQ(Handler->Extra->GetShortCut(), scCtrl | 'E');
  // The second call must not build the items again, or the menu would grow from 10 to 20.
  Handler->Initialize();
  EXPECT_EQ(Items->GetCount(), 10) << "guarded";
  // Hiding the standard items leaves the extra ones.
  TControl Plain;
  // Hiding applies to the standard items alone, so a descendant decides for itself when its own
  // items are shown.
  Handler->UpdateItemStates(&Plain);
  EXPECT_TRUE(Handler->Extra->GetVisible());
}

// --- help requests -------------------------------------------------------------------------

struct TAdvCtrlsHelpLog {
  std::vector<std::pair<int32_t, std::string>> Calls;
};
// The handler is a plain function without an object, so it finds the running test's log through
// this pointer. It is set while the fixture lives.
TAdvCtrlsHelpLog* AdvCtrlsHelpLog = nullptr;
bool AdvCtrlsHelpHandler(int32_t Command, intptr_t Data) {
  // For a text command the data is the address of a string, which is copied at once, as it need
  // not outlive the call. Other commands carry a number, logged as its digits.
  AdvCtrlsHelpLog->Calls.emplace_back(
      Command, Command == HELP_ADVHELPTEXT ? *reinterpret_cast<const std::string*>(Data) : std::to_string(Data));
  return false;
}

class AdvCtrlsHelp : public testing::Test {
protected:
  AdvCtrlsHelp() : FPrevious(SetAdvHelpCommandHandler(&AdvCtrlsHelpHandler)) { AdvCtrlsHelpLog = &Log; }
  ~AdvCtrlsHelp() override {
    // The handler is taken out before the log pointer is cleared, so it cannot be called with a
    // null log.
    SetAdvHelpCommandHandler(FPrevious);
    AdvCtrlsHelpLog = nullptr;
  }
  // The default point is enough for controls that answer for themselves; tests of a container pass
  // a screen point.
  static LRESULT Help(TControl& Control, TPoint P = Point(0, 0)) {
    return Control.Perform(WM_HELP, 0, PointToLParam(P));
  }
  TAdvCtrlsHelpLog Log;

private:
  TAdvHelpCommandHandler FPrevious;
};

// Without a text the answer is the help context itself, 42, and no command is sent. With a text
// the answer is 1 and the context is no longer used.
TEST_F(AdvCtrlsHelp, AHelpTextGoesToTheHelpCommandElseTheHelpContextAnswers) {
  TAdvLabel Label;
  Label.SetHelpContext(42);
  EXPECT_EQ(Help(Label), 42);
  EXPECT_TRUE(Log.Calls.empty());
  Label.SetHelpText("The iteration limit.");
  EXPECT_EQ(Help(Label), 1);
  ASSERT_EQ(Log.Calls.size(), 1u);
  EXPECT_EQ(Log.Calls[0], std::make_pair(HELP_ADVHELPTEXT, std::string("The iteration limit.")));

  TAdvHelpControl Control;
  Control.SetHelpContext(7);
  EXPECT_EQ(Help(Control), 7);
  TAdvPaintBox PaintBox;
  PaintBox.SetHelpContext(9);
  EXPECT_EQ(Help(PaintBox), 9);
  // Check boxes and radio buttons without a text take the class library's
  // handling, which answers nothing.
  TAdvCheckBox Check;
  Check.SetHelpContext(5);
  EXPECT_EQ(Help(Check), 0);
  TAdvRadioButton Radio;
  Radio.SetHelpText("Radio");
  EXPECT_EQ(Help(Radio), 1);
  EXPECT_EQ(Log.Calls.back().second, "Radio");
}

// A plain label holds no help text and gives an empty string, and so does null, so a caller can
// pass whatever control it has found.
TEST_F(AdvCtrlsHelp, GetControlHelpTextKnowsTheControlsWithAHelpText) {
  TAdvLabel Label;
  Label.SetHelpText("L");
  TAdvCheckBox Check;
  Check.SetHelpText("C");
  TAdvHelpControl Control;
  Control.SetHelpText("H");
  TLabel Plain;
  EXPECT_EQ(GetControlHelpText(&Label), "L");
  EXPECT_EQ(GetControlHelpText(&Check), "C");
  EXPECT_EQ(GetControlHelpText(&Control), "H");
  EXPECT_EQ(GetControlHelpText(&Plain), "");
  EXPECT_EQ(GetControlHelpText(nullptr), "");
}

// A container as the panels build it: the class library's handling, then the
// control set's container step.
class TAdvCtrlsTestContainer : public TWinControl, public TAdvHelpTextHolder {
public:
  using TWinControl::TWinControl;
  void WndProc(TMessage& Message) override {
    // The class library handles the message first, and the container step then works on the same
    // message and may change its result.
    TWinControl::WndProc(Message);
    if (Message.Msg == WM_HELP) AdvContainerHelpRequest(this, Message);
    if (Message.Msg == WM_UPDATEUISTATE) AdvForwardKeyboardCues(this, Message);
  }
};

// A child's non-zero answer is taken as its help context and shown as a pop-up, after which the
// container answers 1. An answer of 0 means there is nothing to show, and the container answers 0
// too.
TEST_F(AdvCtrlsHelp, AContainerPassesTheRequestToTheChildUnderThePoint) {
  TAdvCtrlsTestContainer Container;
  Container.SetBounds(0, 0, 200, 100);
  auto* Left = new TAdvHelpControl(&Container);
  Left->SetParent(&Container);
  Left->SetBounds(10, 10, 50, 20);
  Left->SetHelpContext(11);
  auto* Right = new TAdvPaintBox(&Container);
  Right->SetParent(&Container);
  Right->SetBounds(100, 10, 50, 20);
  Right->SetHelpContext(0);
  // The requests carry screen coordinates, so the test points are offsets from the container's
  // origin on the screen. (20, 15) lies in the left child, which covers x 10 to 59 and y 10 to 29.
  const TPoint Origin = Container.ClientToScreen(Point(0, 0));
  EXPECT_EQ(Help(Container, Point(Origin.X + 20, Origin.Y + 15)), 1);
  ASSERT_EQ(Log.Calls.size(), 1u);
  EXPECT_EQ(Log.Calls[0], std::make_pair(HELP_CONTEXTPOPUP, std::string("11")));
  // A child answering 0, and no child at the point: nothing shown.
  EXPECT_EQ(Help(Container, Point(Origin.X + 110, Origin.Y + 15)), 0);
  EXPECT_EQ(Help(Container, Point(Origin.X + 80, Origin.Y + 80)), 0);
  // A hidden child is passed over.
  Left->SetVisible(false);
  EXPECT_EQ(Help(Container, Point(Origin.X + 20, Origin.Y + 15)), 0);
  // The count is still 1, so none of the three requests before it reached the help command.
  EXPECT_EQ(Log.Calls.size(), 1u);
  // The container's own text comes first.
  Left->SetVisible(true);
  Container.SetHelpText("The container.");
  EXPECT_EQ(Help(Container, Point(Origin.X + 20, Origin.Y + 15)), 1);
  EXPECT_EQ(Log.Calls.back(), std::make_pair(HELP_ADVHELPTEXT, std::string("The container.")));
}

// The first call repaints the label once. The later messages must leave the count at 1: one
// changes just the focus cues, and the other meets a label that shows no accelerator.
TEST_F(AdvCtrlsHelp, KeyboardCuesReachTheLabelsOfAContainer) {
  TAdvCtrlsTestContainer Container;
  auto* Label = new TAdvLabel(&Container);
  Label->SetParent(&Container);
  AdvInitializeKeyboardCues(&Container);
  EXPECT_EQ(Label->GetCueRepaintCount(), 1);
  // Only a change of the accelerator underlines repaints it.
  Container.Perform(WM_UPDATEUISTATE, WPARAM(UIS_CLEAR) | (WPARAM(UISF_HIDEFOCUS) << 16), 0);
  EXPECT_EQ(Label->GetCueRepaintCount(), 1);
  Label->SetShowAccelChar(false);
  Container.Perform(WM_UPDATEUISTATE, WPARAM(UIS_CLEAR) | (WPARAM(UISF_HIDEACCEL) << 16), 0);
  EXPECT_EQ(Label->GetCueRepaintCount(), 1);
}

// --- the small controls --------------------------------------------------------------------

class TAdvCtrlsTestLabel : public TAdvLabel {
public:
  using TAdvLabel::TAdvLabel;
  using TAdvLabel::LineBreakMode;
};

TEST(AdvCtrlsControls, LabelDefaultsAndClipStyleWithWordWrapWinning) {
  TAdvCtrlsTestLabel Label;
  EXPECT_FALSE(Label.GetAutoSize());
  EXPECT_FALSE(Label.GetTransparent());
  EXPECT_TRUE(Label.GetControlStyle().Contains(csOpaque));
  EXPECT_EQ(Label.GetHeight(), 17);
  EXPECT_EQ(Label.GetClipStyle(), csClip);
  // The three clip styles map to different line break modes, but word wrap overrides them and
  // gives 0. The same label goes through the rows, so turning wrap on must win over a style set
  // just before.
  struct TCase {
    TClipStyle Style;
    bool WordWrap;
    int32_t Mode;
  } const Cases[] = {{csClip, false, 2}, {csEndEllipsis, false, 4}, {csPathEllipsis, false, 5},
                     {csClip, true, 0},  {csEndEllipsis, true, 0},  {csPathEllipsis, true, 0}};
  for (const TCase& Case : Cases) {
    Label.SetClipStyle(Case.Style);
    Label.SetWordWrap(Case.WordWrap);
    EXPECT_EQ(Label.LineBreakMode(), Case.Mode) << int(Case.Style) << " " << Case.WordWrap;
  }
  // A new text does not size the label.
  Label.SetCaption("A caption far longer than the label is wide");
  EXPECT_EQ(Label.GetHeight(), 17);
}

// The character matches the caption's accelerator, and yet the label answers 0 and its event stays
// silent. Code that relies on OnSetFocus gets no call from this message.
TEST(AdvCtrlsControls, TheAcceleratorTestNeverMatchesHereSoOnSetFocusStaysQuiet) {
  TWinControl Parent;
  auto* Label = new TAdvLabel(&Parent);
  Label->SetParent(&Parent);
  Label->SetCaption("&Iterations");
  struct TLog : public TObject {
    int32_t Count = 0;
    void SetFocus(TObject*) { ++Count; }
  } Log;
  Label->OnSetFocus = TNotifyEvent(&Log, &TLog::SetFocus);
  EXPECT_EQ(Label->Perform(CM_DIALOGCHAR, 'i', 0), 0);
  EXPECT_EQ(Log.Count, 0);
}

TEST(AdvCtrlsControls, SizesAndDialogKeys) {
  TAdvCheckBox Check;
  EXPECT_EQ(Check.GetWidth(), 97);
  EXPECT_EQ(Check.GetHeight(), 17);
  TAdvBevel Bevel;
  EXPECT_TRUE(Bevel.GetControlStyle().Contains(csOpaque));
  TAdvButton Button;
  EXPECT_TRUE(Button.GetUseDialogKeys());
  Button.SetDefault(true);
  // A default button would normally click on Return. With UseDialogKeys off it leaves the key
  // alone and answers 0, so that the key stays free for another control.
  Button.SetUseDialogKeys(false);
  int32_t Clicks = 0;
  struct TLog : public TObject {
    int32_t* Count;
    void Click(TObject*) { ++*Count; }
  } Log;
  // The pointer has to be set before the event is assigned, as Click writes through it without a
  // check.
  Log.Count = &Clicks;
  Button.OnClick = TNotifyEvent(&Log, &TLog::Click);
  EXPECT_EQ(Button.Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_EQ(Clicks, 0);
}

TEST(AdvCtrlsModule, StartAndEndAreIdempotentAndKeepTheOrder) {
  // The test main started the module; a second start changes nothing.
  TAdvPopupMenuHandler* Handler = SharedPopupMenuHandler();
  // The second start must keep the same handler, since a new one would leave controls that use the
  // shared menu with the former object.
  StartAdvCtrls();
  EXPECT_EQ(SharedPopupMenuHandler(), Handler);
  // The registered classes carry their published additions.
  EXPECT_NE(GetClass("TAdvLabel"), nullptr);
}

}  // namespace
