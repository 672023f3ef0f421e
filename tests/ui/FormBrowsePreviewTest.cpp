// The browser's previews without a display: what the pane and the
// thumbnail threads are asked for each row, the thumbnail slots, the framed
// drawing, and a thumbnail calculated by a real preview thread from a
// parameter file's listing and stored in its slot.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/FracComputeDrivers.h"
#include "engine/FracPreview.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesManager.h"
#include "fractal/FracFiles.h"
#include "general/GenSetup.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/WaitTestSupport.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiBrowseListing.h"

namespace {

// Follows a preview from a list row to its picture. NextBrowseThumbnailRequest walks the rows by a
// cursor and turns a row into a request, either a text to calculate or a file with an entry name.
// After that, DrawBrowseThumbnail frames a picture, PlaceBrowseThumbnail picks the slot for it and
// StoreBrowseThumbnail puts it into the image list. Most tests check one of these steps alone, and
// the last one runs them in order with a real preview thread, which must have finished before its
// picture is drawn.
const TFileType* PreviewTestType(TFileTypeId Id) { return GetFileTypes().GetFileType(Id); }

std::string PreviewTestFractalFile(const std::string& Text) {
  TFractalFileHeader H = NewFractalFileHeader();
  std::memcpy(H.Magic, "Korvexalinth", 12);
  H.Version = 9;
  H.TextLength = static_cast<int32_t>(Text.size());
  // Both offsets point to the end of the text, where this file stops: with 50 bytes of text they
  // are 64 + 50 = 114.
  H.ResumeOffset = 64 + H.TextLength;
  H.ImageOffset = H.ResumeOffset;
  return std::string(reinterpret_cast<const char*>(&H), sizeof H) + Text;
}

// A row as a listing makes it.
TVirtualListItem* PreviewTestRow(TVirtualListItems& Model, const std::string& Caption, const TFileType* Type,
                         const std::string& Identifier = std::string()) {
  // The identifier becomes sub-item 0, as in the entry listings. Rows of a folder listing leave it
  // empty and carry the file name in Caption.
  TVirtualListItem* Row = Model.Add(Type);
  Row->Caption = Caption;
  Row->SubItems->Add(Identifier);
  return Row;
}

class FormBrowsePreview : public TSlotFixture {
protected:
  FormBrowsePreview() : TSlotFixture("com.korvexalinth.browsepreview.test/") {}

  // The requests of the rows in order, as the two threads take them
  // alternately from the shared cursor: "row: kind type [file|entry]".
  std::vector<std::string> Requests(const TVirtualListItems& Model, const TBrowseThumbnailListing& Listing) {
    std::vector<std::string> Result;
    // Starts before the first row. Each successful call moves the cursor to the row it answers
    // for, so the number in the text is the row's own and skipped rows leave gaps.
    int32_t Cursor = -1;
    TBrowsePreviewRequest Request;
    while (NextBrowseThumbnailRequest(Model, Listing, Cursor, Request)) {
      std::string Text = std::to_string(Cursor) + ": " + (Request.Kind == prText ? "text " : "file ") +
                         (Request.FileType != nullptr ? Request.FileType->Name : "none");
      // Cuts the fixture's folder off the front, so the expected texts do not depend on where the
      // temporary folder lies. Text requests carry no name here.
      if (Request.Kind == prFile) Text += " " + Request.FileName.substr(Folder.size()) + "|" + Request.EntryName;
      Result.push_back(Text);
    }
    EXPECT_EQ(Cursor, Model.GetCount()) << "the cursor ends past the last row";
    return Result;
  }
};

}  // namespace

TEST_F(FormBrowsePreview, ThumbnailsOfAFolderListingFollowTheRowTypes) {
  Write("Pic.kxr", PreviewTestFractalFile("Pic {\r\nfractal:\r\n  width=40 height=30\r\n}\r\n"));
  Write("Broken.kxr", "no fractal");
  TVirtualListItems Model(nullptr);
  // A row without a file type, as a folder has it, gets no request.
  PreviewTestRow(Model, "Sub", nullptr);
  PreviewTestRow(Model, "Pic.kxr", PreviewTestType(fiFractal));
  PreviewTestRow(Model, "Broken.kxr", PreviewTestType(fiFractal));
  PreviewTestRow(Model, "Warm.kgr", PreviewTestType(fiGradient));
  PreviewTestRow(Model, "Good.kxm", PreviewTestType(fiFormula));
  TBrowseThumbnailListing Listing;
  Listing.FolderListing = true;
  // Given without the closing slash, so the request has to put one between folder and file name.
  Listing.Location = Folder.substr(0, Folder.size() - 1);
  // Rows 0 and 2 are missing: the folder, and the fractal file that cannot be read. Row 1 becomes
  // a text request of the parameter type, because the parameters stored in the fractal file are
  // what is calculated. Warm.kgr does not exist on disk, so its request is built from the row
  // alone.
  const std::vector<std::string> Expected = {"1: text Parameter", "3: file Gradient Warm.kgr|",
                                             "4: file Gradient Good.kxm|"};
  EXPECT_EQ(Requests(Model, Listing), Expected);

  Listing.Details = true;
  int32_t Cursor = -1;
  TBrowsePreviewRequest Request;
  EXPECT_FALSE(NextBrowseThumbnailRequest(Model, Listing, Cursor, Request)) << "Details view requests none";
  // Unlike a finished walk, which ends at the row count, the refused call leaves the cursor before
  // the first row.
  EXPECT_EQ(Cursor, -1);
}

TEST_F(FormBrowsePreview, AnEntryRemovedBeforeItsRequestKeepsItsPlaceholder) {
  const std::string Body = "fractal:\r\n  width=40 height=30\r\n";
  const std::string File = Write("Set.kpr", "A {\r\n" + Body + "}\r\nB {\r\n" + Body + "}\r\nC {\r\n" + Body + "}\r\n");
  TVirtualListItems Model(nullptr);
  // The model keeps its three rows from here on, although the file changes below.
  FillBrowseParametersListing(Model, File, PreviewTestType(fiParameters));
  ASSERT_EQ(Model.GetCount(), 3);
  // B goes away after the listing was made.
  Write("Set.kpr", "A {\r\n" + Body + "}\r\nC {\r\n" + Body + "; longer\r\n}\r\n");
  TBrowseThumbnailListing Listing;
  Listing.CurrentFileName = File;
  Listing.CurrentFileType = PreviewTestType(fiParameters);
  // The entry is looked up when its request is made, so row 1 is passed over once B is gone. C
  // keeps number 2, because the cursor counts rows of the model and not entries of the file.
  const std::vector<std::string> Expected = {"0: text Parameter", "2: text Parameter"};
  EXPECT_EQ(Requests(Model, Listing), Expected);
}

TEST_F(FormBrowsePreview, AColoringEntryPreviewsAsInsideOnlyUnderAnInsideFilter) {
  const std::string File = Write("Mixed.kcl", "Plain {\r\ndefault:\r\n  title=\"Plain\"\r\n}\r\n"
                                              "In(inside) {\r\ndefault:\r\n  title=\"In\"\r\n}\r\n");
  TBrowseThumbnailListing Listing;
  Listing.CurrentFileName = File;
  Listing.CurrentFileType = PreviewTestType(fiColoring);
  TVirtualListItems Model(nullptr);
  FillBrowseFormulaListing(Model, File, PreviewTestType(fiColoring), nullptr, "", 6);
  // Plain has no side of its own and is previewed as outside by default, while In keeps its inside
  // type. Requests starts its cursor anew on each call, so the same model can be walked again
  // below with only the filter changed.
  EXPECT_EQ(Requests(Model, Listing),
            (std::vector<std::string>{"0: file Outside Coloring Mixed.kcl|Plain", "1: file Inside Coloring Mixed.kcl|In"}));
  Listing.Filter = PreviewTestType(fiInside);
  EXPECT_EQ(Requests(Model, Listing),
            (std::vector<std::string>{"0: file Inside Coloring Mixed.kcl|Plain", "1: file Inside Coloring Mixed.kcl|In"}));
  EXPECT_EQ(BrowsePreviewFileType(PreviewTestType(fiColoring), PreviewTestType(fiOutside)), PreviewTestType(fiOutside));
  // The filter applies to colorings only; a formula keeps its type.
  EXPECT_EQ(BrowsePreviewFileType(PreviewTestType(fiFormula), PreviewTestType(fiInside)), PreviewTestType(fiFormula));
}

TEST_F(FormBrowsePreview, ThePaneAsksByTheEntrysType) {
  const std::string Formulas = Write("F.kxm", "comment {\r\nAbout.\r\n}\r\nMandel {\r\nbuiltin:\r\ntype = 1\r\n}\r\n");
  const std::string Params = Write("P.kpr", "Shot {\r\nfractal:\r\n  width=40\r\n}\r\n");
  // Both handles stay in scope to the end of the test, since the entry pointers below are taken
  // from them.
  TEntryFileHandle F = FileManager()->OpenFile(Formulas, efOpenExisting);
  TEntryFileHandle P = FileManager()->OpenFile(Params, efOpenExisting);
  TEntryData* Comment = F->GetEntry(0);
  TEntryData* Mandel = F->GetEntry(1);
  TEntryData* Shot = P->GetEntry(0);
  // The preview text is the whole entry from its name to the closing brace, without a line break
  // at the end.
  EXPECT_EQ(BrowseEntryPreviewText(*Mandel), "Mandel {\r\nbuiltin:\r\ntype = 1\r\n}");

  // Three cases ask for no picture and cancel instead: a comment entry, no entry at all, and an
  // entry without a file type.
  EXPECT_EQ(BrowseEntryPreviewRequest(Comment, PreviewTestType(fiFormula), Formulas, "comment", nullptr).Kind, prCancel);
  EXPECT_EQ(BrowseEntryPreviewRequest(nullptr, PreviewTestType(fiFormula), Formulas, "", nullptr).Kind, prCancel);
  EXPECT_EQ(BrowseEntryPreviewRequest(Mandel, nullptr, Formulas, "Mandel", nullptr).Kind, prCancel)
      << "a whole file selected in a folder listing";
  // A formula is requested by file and entry name, without its text.
  const TBrowsePreviewRequest File = BrowseEntryPreviewRequest(Mandel, PreviewTestType(fiFormula), Formulas, "Mandel", nullptr);
  EXPECT_EQ(File.Kind, prFile);
  EXPECT_EQ(File.FileName, Formulas);
  EXPECT_EQ(File.EntryName, "Mandel");
  EXPECT_EQ(File.FileType, PreviewTestType(fiFormula));
  const TBrowsePreviewRequest Text = BrowseEntryPreviewRequest(Shot, PreviewTestType(fiParameters), Params, "Shot", nullptr);
  EXPECT_EQ(Text.Kind, prText);
  // A parameter entry is requested by its text: only the lines between the braces, with their last
  // line break, unlike the full text shown above.
  EXPECT_EQ(Text.Text, "fractal:\r\n  width=40\r\n");
  EXPECT_EQ(Text.FileType, PreviewTestType(fiParameters));
}

TEST(FormBrowseThumbnails, SlotsAreReusedFromTheFirstAfterThePlaceholders) {
  struct TCase {
    int32_t ImageIndex, ThumbCount, NextSlot;
    int32_t Slot;
    // Append tells that the list has no such slot yet, and Advance that the caller's next slot has
    // to move on by one.
    bool Append, Advance;
  };
  const TCase Cases[] = {
      {5, 17, 17, 17, true, true},    // a placeholder, the list has no slot 17 yet
      {5, 25, 17, 17, false, true},   // after a refill: slot 17 is replaced
      {20, 25, 21, 20, false, false}, // a row with its own slot keeps it
      {30, 25, 21, 21, false, true},  // an index the list lost shows a placeholder
      {15, 17, 17, 17, true, true},   // below the large images' count: a placeholder
  };
  for (const TCase& Case : Cases) {
    // An index below 17, or one at or past ThumbCount, counts as a placeholder and takes NextSlot.
    // With 25 images, index 20 lies between and keeps its slot, so the next slot does not move;
    // index 30 lies beyond and takes slot 21.
    const TBrowseThumbnailSlot Slot = PlaceBrowseThumbnail(Case.ImageIndex, 17, Case.ThumbCount, Case.NextSlot);
    EXPECT_EQ(Slot.Slot, Case.Slot) << Case.ImageIndex;
    EXPECT_EQ(Slot.Append, Case.Append) << Case.ImageIndex;
    EXPECT_EQ(Slot.Advance, Case.Advance) << Case.ImageIndex;
  }
}

TEST(FormBrowseThumbnails, APictureIsFramedAndStoredInItsSlot) {
  TImageList Images(nullptr);
  Images.SetSize(20, 16);
  TBitmap Image, Mask;
  Image.SetPixelFormat(pf32bit);
  Image.SetSize(20, 16);
  Mask.SetSize(20, 16);
  Image.GetCanvas().FillRect(Rect(0, 0, 20, 16), clWhite);
  // Fills slots 0 to 16, so the first thumbnail lands in slot 17.
  for (int32_t I = 0; I < 17; ++I) Images.Add(Image, nullptr);
  const TRect Frame = DrawBrowseThumbnail(Image, Mask, 10, 6, [](TCanvas& Canvas, int32_t X, int32_t Y) {
    Canvas.FillRect(Rect(X, Y, X + 10, Y + 6), 0x0000FF);
  });
  // The 10 by 6 picture is centered in 20 by 16: (20 - 10) / 2 = 5 and (16 - 6) / 2 = 5, so it
  // covers 5,5 to 15,11. The border adds one pixel on each side.
  EXPECT_EQ(Frame, Rect(4, 4, 16, 12));
  EXPECT_EQ(Mask.GetScanLine(0)[0] & 0xFFFFFFu, 0xFFFFFFu);
  // The mask is black from the border inward and white outside; the stored image gets its
  // transparency from it.
  EXPECT_EQ(Mask.GetScanLine(4)[4] & 0xFFFFFFu, 0u);
  EXPECT_EQ(Image.GetScanLine(4)[4] & 0xFFFFFFu, 0u) << "the black border";
  // Right and bottom of the frame are exclusive, so 15,11 is its last pixel.
  EXPECT_EQ(Image.GetScanLine(11)[15] & 0xFFFFFFu, 0u);
  EXPECT_EQ(Image.GetScanLine(5)[5] & 0xFFFFFFu, 0x0000FFu) << "the picture inside";

  int32_t Next = 17;
  const TBrowseThumbnailSlot First = PlaceBrowseThumbnail(3, 17, Images.GetCount(), Next);
  EXPECT_EQ(StoreBrowseThumbnail(Images, First, Image, Mask), 17);
  Next = 18;
  // After the first store the list holds 18 images, so slot 18 is again one past the end and gets
  // appended.
  EXPECT_EQ(StoreBrowseThumbnail(Images, PlaceBrowseThumbnail(3, 17, Images.GetCount(), Next), Image, Mask), 18);
  // A refill starts over at 17 and replaces: the list only grows.
  const TBrowseThumbnailSlot Again = PlaceBrowseThumbnail(2, 17, Images.GetCount(), 17);
  EXPECT_EQ(StoreBrowseThumbnail(Images, Again, Image, Mask), 17);
  EXPECT_EQ(Images.GetCount(), 19);
  TBitmap* Stored = Images.GetImage(17);
  // The top byte is the alpha value: 0 where the mask is white, 0xFF inside the frame as the next
  // check shows.
  EXPECT_EQ(Stored->GetScanLine(0)[0] >> 24, 0u) << "outside the frame is transparent";
  EXPECT_EQ(Stored->GetScanLine(5)[5], 0xFF0000FFu);
}

// The program's path: a parameter file's listing, the thumbnail request of
// its first row, a real preview thread calculating it, and the picture
// framed into the first thumbnail slot.
class FormBrowseThumbnailThread : public FormBrowsePreview {
protected:
  void SetUp() override {
    // The base class comes first because the steps below use its folder and settings.
    FormBrowsePreview::SetUp();
    RegisterComputeDrivers();
    const std::string System = Home.Folder + "/system/";
    std::filesystem::create_directories(System);
    GetConfigManager()->GetFolder()->SetFolder(foSystem, System);
    TBrowserConfiguration& Browser = *GetConfigManager()->GetBrowser();
    Browser.PreviewWidth = 48;
    Browser.PreviewHeight = 36;
    Browser.PreviewCacheSize = 1024;
    // The call returns the manager that was in place. It is kept for TearDown, so later tests in
    // the same process find it again.
    FOld = SetMultiPreviewManager(std::make_unique<TMultiPreviewManager>(false));
    // The caches read the preview size from the settings when they open.
    for (int32_t I = 0; I < 3; ++I) GetMultiPreviewManager().GetManager(I).Open();
  }
  void TearDown() override {
    // The thread goes first. The next call returns the test's own manager, which is dropped and
    // destroyed there, so a thread still at work must not outlive it.
    Thread.reset();
    SetMultiPreviewManager(std::move(FOld));
    FormBrowsePreview::TearDown();
  }
  // A member and not a local variable, so TearDown also ends the thread when a fatal check leaves
  // the test early.
  TThreadPtr<TPreviewThread> Thread;

private:
  std::unique_ptr<TMultiPreviewManager> FOld;
};

TEST_F(FormBrowseThumbnailThread, AParameterRowGetsAFramedThumbnailInSlot17) {
  const std::string Formula = WriteBuiltInMandelbrot();
  const std::string Coloring = WriteOrbitColoring();
  const std::string Layer = MandelbrotLayerSection(Formula, Coloring, "Layer", "", "linear", "-0.6/0.25", "1.3", "30", 40);
  // The comment entry is not listed, so Shot is row 0 although it comes second in the file.
  const std::string File = Write("Shots.kpr", "comment {\r\nShots.\r\n}\r\nShot {\r\nfractal:\r\n  title=\"First\" width=48 "
                                              "height=36 layers=1\r\n" + Layer + "}\r\n");
  TVirtualListItems Model(nullptr);
  FillBrowseParametersListing(Model, File, PreviewTestType(fiParameters));
  ASSERT_EQ(Model.GetCount(), 1);
  TBrowseThumbnailListing Listing;
  Listing.CurrentFileName = File;
  Listing.CurrentFileType = PreviewTestType(fiParameters);
  int32_t Cursor = -1;
  TBrowsePreviewRequest Request;
  ASSERT_TRUE(NextBrowseThumbnailRequest(Model, Listing, Cursor, Request));
  ASSERT_EQ(Request.Kind, prText);

  Thread = MakeThread<TPreviewThread>();
  Thread->RequestPreviewText(Request.Text, Request.FileType);
  int32_t Width = 0, Height = 0;
  std::string Status, Detail;
  TPreviewState State = psInvalid;
  // The thread calculates in the background, so its state is polled. An error ends the wait too,
  // so a failed calculation reports its detail at once and does not use up the 120 seconds.
  ASSERT_TRUE(PollUntil(
      [&] {
        Thread->GetPreviewInfo(Width, Height, Status, Detail, State);
        return State == psFinished || State == psError;
      },
      std::chrono::seconds(120)));
  ASSERT_EQ(State, psFinished) << Detail;
  ASSERT_EQ(Width, 48);
  ASSERT_EQ(Height, 36);

  // The thumbnail list as the window builds it: 17 placeholders and marks.
  TImageList Thumbs(nullptr);
  // Two more pixels each way leave room for the one-pixel border: 48 by 36 becomes 50 by 38.
  Thumbs.SetSize(Width + 2, Height + 2);
  TBitmap Image, Mask;
  Image.SetPixelFormat(pf32bit);
  Image.SetSize(Width + 2, Height + 2);
  Mask.SetSize(Width + 2, Height + 2);
  Image.GetCanvas().FillRect(Rect(0, 0, Width + 2, Height + 2), clWhite);
  for (int32_t I = 0; I < 17; ++I) Thumbs.Add(Image, nullptr);
  DrawBrowseThumbnail(Image, Mask, Width, Height,
                      [this](TCanvas& Canvas, int32_t X, int32_t Y) { Thread->Paint(Canvas, X, Y); });
  TVirtualListItem* Row = Model.GetItem(Cursor);
  // The row still has the image index from its listing, which lies below 17, and the list holds
  // exactly 17 images, so the picture is appended as slot 17.
  const TBrowseThumbnailSlot Slot = PlaceBrowseThumbnail(Row->ImageIndex, 17, Thumbs.GetCount(), 17);
  ASSERT_EQ(StoreBrowseThumbnail(Thumbs, Slot, Image, Mask), 17);

  TBitmap* Stored = Thumbs.GetImage(17);
  // The picture fills the bitmap up to the border, so the corner pixel is already the black frame
  // and not a transparent margin.
  EXPECT_EQ(Stored->GetScanLine(0)[0] & 0xFFFFFFu, 0u) << "the frame";
  int32_t Coloured = 0;
  // Runs from 1 to the full width and height, which leaves out the border.
  for (int32_t Y = 1; Y <= Height; ++Y)
    for (int32_t X = 1; X <= Width; ++X) {
      const uint32_t P = Stored->GetScanLine(Y)[X] & 0xFFFFFFu;
      // White is the placeholder's fill and black the border's color, so neither counts. More than
      // 48 * 36 / 2 = 864 other pixels are needed, which a blank picture cannot reach.
      if (P != 0xFFFFFFu && P != 0) ++Coloured;
    }
  EXPECT_GT(Coloured, Width * Height / 2) << "the calculated picture, not the placeholder";
}
