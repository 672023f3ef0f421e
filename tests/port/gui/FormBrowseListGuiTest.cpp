#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompX86CodeGenerator.h"
#include "controls/AdvCtrlsLists.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracPreview.h"
#include "entries/CompEntries.h"
#include "fractal/FracFiles.h"
#include "general/GenFormulaRatings.h"
#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/port/BrowseGuiTestSupport.h"
#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiSetup.h"

// A modeless browser in Thumbnails view over a folder of fractal files
// whose stored parameters calculate: the preview threads fill the rows'
// thumbnail slots from the first one after the placeholders, each picture
// framed, and the recommended file's row carries the mark; rating another
// row from the list marks it and its tree node.

namespace {

std::string BrowseListGuiFractalFile(const std::string& Text) {
  TFractalFileHeader H = NewFractalFileHeader();
  std::memcpy(H.Magic, "Korvexalinth", 12);
  H.Version = 9;
  H.TextLength = static_cast<int32_t>(Text.size());
  H.ResumeOffset = 64 + H.TextLength;
  H.ImageOffset = H.ResumeOffset;
  return std::string(reinterpret_cast<const char*>(&H), sizeof H) + Text;
}

class FormBrowseListGuiTest : public BrowseWindowGuiTest {
protected:
  // The test's folders are the formulas', the pictures' and the system's.
  FormBrowseListGuiTest() : BrowseWindowGuiTest("browselist", false) {}
  void SetUp() override {
    BrowseWindowGuiTest::SetUp();
    FOldClassCompiler = SetClassCompilerClass(&TClassCompiler::Make);
    (void)X86CodeGeneratorClass();
    RegisterComputeDrivers();
    for (const char* Folder : {"formulas", "pictures", "system"}) std::filesystem::create_directories(Library + Folder);
    TFolderConfiguration& Folders = *GetUIConfigManager()->GetFolder();
    Folders.SetFolder(foFormula, Library + "formulas/");
    Folders.SetFolder(foFractal, Library + "pictures/");
    Folders.SetFolder(foSystem, Library + "system/");
    TBrowserConfiguration& Browser = *GetUIConfigManager()->GetBrowser();
    Browser.PreviewWidth = 64;
    Browser.PreviewHeight = 48;
    Browser.PreviewCacheSize = 1024;
    FOldPreviews = SetMultiPreviewManager(std::make_unique<TMultiPreviewManager>(false));
    for (int32_t I = 0; I < 3; ++I) GetMultiPreviewManager().GetManager(I).Open();
  }
  void TearDown() override {
    PumpUntilIdle();
    GetMultiPreviewManager().TerminateThreads();
    SetMultiPreviewManager(std::move(FOldPreviews));
    SetClassCompilerClass(FOldClassCompiler);
    BrowseWindowGuiTest::TearDown();
  }
  std::string Write(const std::string& Name, const std::string& Text) {
    std::ofstream(Library + Name, std::ios::binary) << Text;
    return Library + Name;
  }

private:
  TClassCompilerClass FOldClassCompiler = nullptr;
  std::unique_ptr<TMultiPreviewManager> FOldPreviews;
};

TEST_F(FormBrowseListGuiTest, ThumbnailsFillTheirSlotsFramedAndTheRecommendedFileIsMarked) {
  const std::string Formula =
      Write("formulas/Builtin.kxm", MakeEntryHeader("Mandelbrot", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n");
  const std::string Coloring = Write("formulas/Orbit.kcl", MakeEntryHeader("Orbit", "", ekEntry) +
                                                               "init:\r\nfloat n = 0\r\nloop:\r\nn = n + 1\r\n"
                                                               "final:\r\n#index = 0.05 * |#z| + 0.001 * n\r\n}\r\n");
  for (const char* Name : {"Apple", "Berry"})
    Write(std::string("pictures/") + Name + ".kxr",
          BrowseListGuiFractalFile(std::string(Name) + " {\r\nfractal:\r\n  width=64 height=48 layers=1\r\n" +
                                   MandelbrotLayerSection(Formula, Coloring, "Layer", "", "linear", "-0.6/0.25", "1.3",
                                                          "30", 40) +
                                   "}\r\n"));
  Write("formulas/Ratings.txt", "Apple.kxr=R\r\n");

  TBrowseForm* Browser = TBrowseForm::NewBrowseWindow();
  Browser->SetFileType(GetFileTypes().GetFileType(fiFractal));
  Browser->SetViewStyle(bvThumbnails);
  GtkWidget* Window = Toplevel(*Browser);
  WaitForFramedWindow(Window);

  TVirtualListItems& Model = *Browser->GetListModel();
  ASSERT_EQ(Model.GetCount(), 2);
  EXPECT_EQ(Model[0]->Caption, "Apple.kxr");
  EXPECT_EQ(Model[0]->OverlayIndex, 0) << "the recommended file";
  EXPECT_EQ(Model[1]->OverlayIndex, -1);
  const auto Finished = [&] {
    for (TPreviewThread* Thread : Browser->GetThumbnailThreads()) {
      int32_t W, H;
      std::string Status, Detail;
      TPreviewState State;
      Thread->GetPreviewInfo(W, H, Status, Detail, State);
      if (State != psFinished && State != psInvalid) return false;
    }
    return Model[0]->ImageIndex >= 17 && Model[1]->ImageIndex >= 17;
  };
  ASSERT_TRUE(PumpUntil(Finished, std::chrono::seconds(120)));
  PumpUntilIdle();

  // Both thumbnails in the slots after the 17 placeholders and marks, each
  // framed in black around a calculated picture.
  TImageList& Thumbs = *Browser->ThumbImages;
  EXPECT_EQ(Thumbs.GetCount(), 19);
  for (int32_t Row = 0; Row < 2; ++Row) {
    TBitmap* Image = Thumbs.GetImage(Model[Row]->ImageIndex);
    ASSERT_NE(Image, nullptr);
    const int32_t W = Image->GetWidth(), H = Image->GetHeight();
    EXPECT_EQ(Image->GetScanLine(H / 2)[0] & 0xFFFFFFu, 0u) << "the frame's left edge";
    int32_t Coloured = 0;
    for (int32_t Y = 1; Y + 1 < H; ++Y)
      for (int32_t X = 1; X + 1 < W; ++X)
        if ((Image->GetScanLine(Y)[X] & 0xFFFFFFu) != (Thumbs.GetImage(1)->GetScanLine(Y)[X] & 0xFFFFFFu)) ++Coloured;
    EXPECT_GT(Coloured, (W - 2) * (H - 2) / 2) << "row " << Row << ": the picture, not the placeholder";
  }
  EXPECT_EQ(Browser->List->GetItems()[0]->GetOverlayIndex(), 0);
  EXPECT_EQ(Thumbs.GetOverlayImage(0), 15);

  // On screen: the recommended mark's gold in the window, and the list
  // showing the thumbnails: the black edge of a frame as wide as a
  // thumbnail on some row of the list's area (no text is that long). The
  // list paints the arrived thumbnails at the window's next frame, after
  // the model has them: the screen is read until it shows them.
  const TPoint ListAt = Browser->List->ClientToScreen(Point(0, 0));
  const TPoint WindowAt = Browser->ClientToScreen(Point(0, 0));
  const int ListLeft = ListAt.X - WindowAt.X, ListTop = ListAt.Y - WindowAt.Y;
  const int Edge = Thumbs.GetImage(Model[0]->ImageIndex)->GetWidth() - 4;
  int32_t Gold = 0;
  int LongestBlack = 0;
  const auto Shown = [&] {
    TWindowShot Shot(Window);
    Shot.SaveIfAsked("KX_BROWSER_LIST_SHOT");
    Gold = 0;
    for (int Y = 0; Y < Shot.H; ++Y)
      for (int X = 0; X < Shot.W; ++X)
        if (RgbNear(Shot.Pixel(X, Y), 0xFFC800, 24)) ++Gold;
    LongestBlack = 0;
    for (int Y = std::max(ListTop, 0); Y < std::min(ListTop + Browser->List->GetHeight(), Shot.H); ++Y)
      for (int X = std::max(ListLeft, 0), Run = 0; X < std::min(ListLeft + Browser->List->GetWidth(), Shot.W); ++X) {
        Run = RgbNear(Shot.Pixel(X, Y), 0x000000, 16) ? Run + 1 : 0;
        LongestBlack = std::max(LongestBlack, Run);
      }
    return Gold > 20 && LongestBlack >= Edge;
  };
  EXPECT_TRUE(PumpUntil(Shown));
  EXPECT_GT(Gold, 20) << "the recommended mark";
  EXPECT_GE(LongestBlack, Edge) << "no thumbnail shown in the list";

  // Rating a row from the list: the user's ratings file at once, the row's
  // mark, and the tree's node of that file after the rebuild.
  Browser->List->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Browser->List->Focused(); }));
  Browser->List->ClearSelection();
  Browser->List->GetItems()[1]->SetSelected(true);
  Browser->SetRating(frRecommended, nullptr);
  EXPECT_EQ(Model[1]->OverlayIndex, 0);
  EXPECT_EQ(Model[0]->OverlayIndex, 0) << "the other row keeps its mark";
  GetFormulaRatings()->Reload();
  EXPECT_EQ(GetFormulaRatings()->GetRating("Berry.kxr", "", frUnrated), frRecommended);
  TTreeNode* Top = Browser->Tree->GetItems().GetFirstNode();
  ASSERT_NE(Top, nullptr);
  int32_t Marked = 0;
  for (int32_t I = 0; I < Top->GetCount(); ++I) Marked += Top->GetItem(I)->GetOverlayIndex() == 0 ? 1 : 0;
  EXPECT_EQ(Marked, 2);

  Browser->Close();
  PumpUntilIdle();
}

}  // namespace
