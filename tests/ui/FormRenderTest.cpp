// The render dialog's decisions over its values, without a window: units,
// coupling, formats, sizes and estimates, the checks of OK with the control
// they focus, tiles, and OK's jobs through the render manager to the files.
#include "ui/FormRender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "general/GenSetup.h"
#include "render/FracRenderManager.h"
#include "tests/render/FracRenderJobTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder, removed with its files.
class TTempFolder {
public:
  TTempFolder() {
    char Pattern[] = "/tmp/kx-formrender-XXXXXX";
    // mkdtemp replaces the six X in place, so Pattern has to be a writable array and not a pointer
    // to a literal.
    Path = mkdtemp(Pattern);
  }
  ~TTempFolder() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code Error;
    fs::remove_all(Path, Error);
  }
  std::string operator/(const std::string& Name) const { return Path + "/" + Name; }
  // The temporary stream closes at the end of the statement, so the file is complete on disk when
  // Touch returns.
  void Touch(const std::string& Name) const { std::ofstream(*this / Name) << "x"; }
  std::string Path;
};

// Answers every alert with Answer and records it.
struct TRecorder {
  bool Answer = false;
  std::vector<TRenderAlert> Alerts;
  // The returned function points back to this recorder, so the recorder has to outlive it.
  TRenderAsk Ask() {
    return [this](const TRenderAlert& A) {
      Alerts.push_back(A);
      return Answer;
    };
  }
};

// Megabytes, like the estimates: enough that neither space nor memory raises a question in the
// tests that pass it.
const TRenderSystemState Plenty{1e9, 1e9, 1e9};

}  // namespace

TEST(FormRenderTest, SizesAndResolutionsInEachUnit) {
  // 300 ppi in pixels/cm is 118.1102..., cut (not rounded) to three decimals.
  EXPECT_EQ(ShowRenderResolution(300, rrPixelsPerCm), "118.110");
  EXPECT_EQ(ShowRenderResolution(300, rrPixelsPerInch), "300");
  double Ppi = 0;
  // 118.11 x 2.54 = 299.9994: the parsed value is not rounded, so a shown resolution does not lead
  // back to exactly 300.
  ASSERT_TRUE(ParseRenderResolution("118.11", rrPixelsPerCm, Ppi));
  EXPECT_DOUBLE_EQ(Ppi, 299.9994);
  EXPECT_TRUE(IsValidRenderResolution("118.11", rrPixelsPerCm));
  EXPECT_FALSE(IsValidRenderResolution("4000", rrPixelsPerCm));  // 10160 ppi

  struct TCase {
    const char* Text;
    TRenderSizeUnit Unit;
    int32_t Pixels;
  };
  // At 300 ppi 2.54 cm is one inch and so 300 pixels; a size in pixels ignores the resolution.
  const TCase Cases[] = {{"2.54", ruCm, 300}, {"1", ruInch, 300}, {"0.5", ruInch, 150}, {"640", ruPixels, 640}};
  for (const TCase& C : Cases) {
    int32_t P = 0;
    ASSERT_TRUE(ParseRenderSize(C.Text, C.Unit, 300, P)) << C.Text;
    EXPECT_EQ(P, C.Pixels) << C.Text;
  }
  EXPECT_EQ(ShowRenderSize(1000, ruInch, 300), "3.333");
  // 1000 / 300 x 2.54 = 8.4667, cut to 8.466 and not rounded up to 8.467.
  EXPECT_EQ(ShowRenderSize(1000, ruCm, 300), "8.466");
  // A text that already means the value stays as typed; another is
  // rewritten.
  EXPECT_EQ(RenderSizeText("2.540", 300, ruCm, 300), "2.540");
  // 2.6 cm would be 307 pixels, not 300, so the text is replaced by the value's own.
  EXPECT_EQ(RenderSizeText("2.6", 300, ruCm, 300), "2.54");
  EXPECT_EQ(RenderResolutionText("x", 300, rrPixelsPerInch), "300");

  // Sizes run from 1 to 100000 pixels, so 0 and 100001 are the first refused on either side; 1e400
  // is beyond what a double holds and must be refused, not turned into some size.
  const char* Invalid[] = {"", "abc", "0", "100001", "1e400"};
  for (const char* T : Invalid) EXPECT_FALSE(IsValidRenderSize(T, ruPixels, 300)) << T;
  EXPECT_FALSE(IsValidRenderSize("1e400", ruInch, 300));
  EXPECT_FALSE(IsValidRenderTiles("10"));
  EXPECT_FALSE(IsValidRenderDepth("5"));
  EXPECT_TRUE(IsValidRenderThreshold("3"));
  EXPECT_FALSE(IsValidRenderFrame("0"));
}

TEST(FormRenderTest, AspectCouplingFramesAndFormatsByName) {
  TRenderDialogValues V;
  V.Aspect = 1.5;
  V.PortionEnabled = true;
  // With the aspect kept, the other side follows: 1000 / 1.5 = 666.7, rounded to 667. The portion
  // is set to the whole new image.
  SetRenderWidth(V, 1000);
  EXPECT_EQ(V.Height, 667);
  EXPECT_EQ(V.Portion.Right, 1000);
  EXPECT_EQ(V.Portion.Bottom, 667);
  // The coupling works in the other direction too: 100 x 1.5 = 150.
  SetRenderHeight(V, 100);
  EXPECT_EQ(V.Width, 150);
  V.OriginalAspect = false;
  SetRenderWidth(V, 400);
  EXPECT_EQ(V.Height, 100);

  // The remembered size as the dialog opens follows the document's aspect
  // when it is kept; a size that matches keeps its portion.
  struct TOpenCase {
    const char* Name;
    bool ParameterFileMode, OriginalAspect;
    int32_t Width, Height, ExpectedHeight, ExpectedBottom;
  };
  // The width is kept and the height derived from it: 640 / (984 / 769) = 500.2 gives 500, so 480
  // is changed, while 800 gives 625.2 and already matches. Parameter-file mode leaves the size
  // alone even with the aspect kept.
  const TOpenCase OpenCases[] = {
      {"defaults, aspect kept", false, true, 640, 480, 500, 500},
      {"matching already", false, true, 800, 625, 625, 300},
      {"aspect not kept", false, false, 640, 480, 480, 300},
      {"parameter file", true, true, 640, 480, 480, 300},
  };
  for (const TOpenCase& C : OpenCases) {
    TRenderDialogValues D;
    D.Aspect = 984.0 / 769.0;
    D.ParameterFileMode = C.ParameterFileMode;
    D.OriginalAspect = C.OriginalAspect;
    D.Width = C.Width;
    D.Height = C.Height;
    // A mark: a bottom still at 300 shows that the portion was not touched.
    D.Portion = {0, 0, 300, 300};
    MatchRenderAspect(D);
    EXPECT_EQ(D.Width, C.Width) << C.Name;
    EXPECT_EQ(D.Height, C.ExpectedHeight) << C.Name;
    EXPECT_EQ(D.Portion.Bottom, C.ExpectedBottom) << C.Name;
  }

  V.BeginFrame = 5;
  V.EndFrame = 10;
  // A range must not run backwards, so setting one end drags the other along: begin 12 lifts the
  // end from 10 to 12, and end 3 then pulls the begin down to 3.
  SetRenderBeginFrame(V, 12);
  EXPECT_EQ(V.EndFrame, 12);
  SetRenderEndFrame(V, 3);
  EXPECT_EQ(V.BeginFrame, 3);

  TExportFormat F = efPNG;
  ASSERT_TRUE(RenderFormatOfName("/x/image.jpeg", F));
  EXPECT_EQ(F, efJPEG);
  // The .jpeg spelling belongs to the JPEG format, so it stays; the extension is replaced when it
  // stands for another format. An empty name stays empty instead of becoming a bare ".png".
  EXPECT_EQ(MatchRenderExtension("/x/image.jpeg", efJPEG), "/x/image.jpeg");
  EXPECT_EQ(MatchRenderExtension("/x/image.jpeg", efPNG), "/x/image.png");
  EXPECT_EQ(MatchRenderExtension("", efPNG), "");
  // Without an extension the call fails and leaves F as it was, so a caller can keep the current
  // format.
  EXPECT_FALSE(RenderFormatOfName("/x/image", F));
  EXPECT_EQ(F, efJPEG);
}

TEST(FormRenderTest, TooLargeUnlessSplitIntoTilesOfAPortionCapableFractal) {
  TRenderDialogValues V;
  // 46341 squared is 2147488281, already more than a signed 32-bit integer holds, so the pixel
  // count has to be worked out in a wider type.
  V.Width = V.Height = 46341;
  EXPECT_TRUE(IsRenderTooLarge(V));
  V.TilesChecked = true;
  EXPECT_TRUE(IsRenderTooLarge(V)) << "tiles of a fractal without portions";
  // Tiles help just when the fractal can render portions, as a tile is rendered as one.
  V.PortionAllowed = true;
  EXPECT_FALSE(IsRenderTooLarge(V));
  // Four bytes a pixel: the limit lies between 23170 and 23171 squared.
  V.TilesChecked = false;
  // 23170 x 23170 x 4 = 2147395600 bytes is below 2 GB (2147483648); 23171 x 23171 x 4 =
  // 2147580964 is above.
  V.Width = V.Height = 23170;
  EXPECT_FALSE(IsRenderTooLarge(V));
  V.Width = 23171;
  V.Height = 23171;
  EXPECT_TRUE(IsRenderTooLarge(V));
}

TEST(FormRenderTest, EstimatesAndTheWarningIcon) {
  TRenderDialogValues V;
  V.Width = 1024;
  V.Height = 1024;
  // 1 MPixel x 0.6 x 3 bytes, one frame.
  EXPECT_DOUBLE_EQ(GetRenderEstimatedSize(V), 1.8);
  EXPECT_EQ(RenderMegabytesText(GetRenderEstimatedSize(V)), "1.8 MB");
  // A negative size stands for unknown and shows as no text.
  EXPECT_EQ(RenderMegabytesText(-1), "");
  V.Animated = true;
  V.FrameCount = 10;
  V.Settings.SaveTransparency = true;  // PNG offers it: 4 bytes
  EXPECT_EQ(GetRenderSizeFactor(V), 40);
  V.FrameRange = frCustom;
  V.BeginFrame = 3;
  V.EndFrame = 4;
  // Both end frames count, so 3 to 4 is two frames: 2 x 4 bytes.
  EXPECT_EQ(GetRenderSizeFactor(V), 8);

  // Back to one frame of three bytes a pixel, so the estimate compared below is 1.8 MB again.
  // Either of the first two amounts falling below it shows the icon.
  V.Animated = false;
  V.Settings.SaveTransparency = false;
  EXPECT_FALSE(RenderWarningVisible(V, {2.0, 2.0, 0}));
  EXPECT_TRUE(RenderWarningVisible(V, {1.0, 2.0, 0}));
  EXPECT_TRUE(RenderWarningVisible(V, {2.0, 1.0, 0}));
  // The destination's free space unknown: no icon.
  EXPECT_FALSE(RenderWarningVisible(V, {-1, 1.0, 0}));
}

TEST(FormRenderTest, TilesAndFileNamesTexts) {
  EXPECT_EQ(RenderTilesText(1, 1), "1 tile, numbered A1");
  // The letter is the column and the number the row, so 3 by 2 tiles end at C2.
  EXPECT_EQ(RenderTilesText(3, 2), "6 tiles, numbered from A1 to C2");
  // Letters count from 1: Z is 26, and 27 goes on with two letters.
  EXPECT_EQ(RenderTileLetter(27), "AA");
  TRenderDialogValues V;
  V.DestinationFile = "/x/Image.png";
  V.FrameCount = 30;
  // The twelfth of the 30 names is left out, so the text stays short for a long animation.
  const std::string Names = RenderFileNamesText(V);
  EXPECT_EQ(Names.substr(0, 28), "Image-00001.png, Image-00002");
  EXPECT_NE(Names.find("Image-00011.png"), std::string::npos);
  EXPECT_EQ(Names.find("Image-00012.png"), std::string::npos);
  V.Format = efMovie;
  V.DestinationFile = "/x/Film.mov";
  // A movie holds its frames in one file, so its name gets no number.
  EXPECT_EQ(RenderFileNamesText(V), "Film.mov");
}

TEST(FormRenderTest, EachFailureOfOkSaysWhyAndFocusesItsControl) {
  // Made before the table: lambdas there hold a reference to the folder, and expected texts are
  // built from its path.
  TTempFolder Temp;
  struct TCase {
    const char* Name;
    std::function<void(TRenderDialogValues&)> Setup;
    std::string Text;
    TRenderControl Focus;
  };
  const TCase Cases[] = {
      {"relative destination", [](TRenderDialogValues& V) { V.DestinationFile = "image.png"; },
       "Please enter a valid destination file first.", rcDestinationFileInput},
      // Checked before the question about existing files, which an empty
      // name would ask about every file of the working folder.
      {"empty destination", [](TRenderDialogValues& V) { V.DestinationFile.clear(); },
       "Please enter a valid destination file first.", rcDestinationFileInput},
      {"destination that is a folder", [&](TRenderDialogValues& V) { V.DestinationFile = Temp.Path; },
       "Please enter a valid destination file first.", rcDestinationFileInput},
      {"destination without a file name", [&](TRenderDialogValues& V) { V.DestinationFile = Temp.Path + "/"; },
       "Please enter a valid destination file first.", rcDestinationFileInput},
      {"destination in a missing folder",
       [&](TRenderDialogValues& V) { V.DestinationFile = Temp / "no/such/image.png"; },
       "Please enter a valid destination file first.", rcDestinationFileInput},
      {"too large",
       [](TRenderDialogValues& V) { V.Width = V.Height = 46341; },
       "The size of the image (or the size of individual tiles) exceeds 2 GB.\rEither decrease the size, or split "
       "the image into more tiles.",
       rcWidthInput},
      {"left edge",
       [](TRenderDialogValues& V) {
         // Equal edges are refused as well: 10 to 10 would be empty.
         V.PortionEnabled = true;
         V.Portion = {10, 0, 10, 10};
       },
       "The left edge of the portion to be rendered must be smaller than the right edge.", rcLeftInput},
      {"portion width",
       [](TRenderDialogValues& V) {
         // From -1 to 100000 is 100001 pixels, one more than allowed.
         V.PortionEnabled = true;
         V.Portion = {-1, 0, 100000, 10};
       },
       "The width of the portion to be rendered must not exceed 100000 pixels.", rcLeftInput},
      {"top edge",
       [](TRenderDialogValues& V) {
         V.PortionEnabled = true;
         V.Portion = {0, 5, 10, 4};
       },
       "The top edge of the portion to be rendered must be smaller than the bottom edge.", rcTopInput},
      {"portion height",
       [](TRenderDialogValues& V) {
         // From -2 to 99999 is 100001 pixels again: the limit is on the difference, so a bottom
         // below 100000 does not help.
         V.PortionEnabled = true;
         V.Portion = {0, -2, 10, 99999};
       },
       "The height of the portion to be rendered must not exceed 100000 pixels.", rcTopInput},
      {"no parameter file",
       [&](TRenderDialogValues& V) {
         V.ParameterFileMode = true;
         V.ParameterFile = Temp / "missing.kpr";
       },
       "Please enter the name of an existing parameter file.", rcParameterFileInput},
      {"no set checked",
       [&](TRenderDialogValues& V) {
         V.ParameterFileMode = true;
         // The file must exist, or the check for a missing parameter file would answer first.
         Temp.Touch("sets.kpr");
         V.ParameterFile = Temp / "sets.kpr";
         V.CheckedImages = 0;
       },
       "Please select at least one parameter set to render.", rcFileSelectInput},
      {"folder not made",
       [&](TRenderDialogValues& V) {
         V.ParameterFileMode = true;
         Temp.Touch("sets.kpr");
         V.ParameterFile = Temp / "sets.kpr";
         V.CheckedImages = 1;
         // sets.kpr is a plain file, so making a folder under it fails whatever rights the test
         // runs with.
         V.DestinationFolder = Temp / "sets.kpr/out";  // below a file
       },
       "The directory '" + (Temp / "sets.kpr/out") + "' could not be created.", rcDestinationFolderInput},
  };
  for (const TCase& C : Cases) {
    TRenderDialogValues V;
    // A destination that passes, so that the alert can be tied to what Setup breaks.
    V.DestinationFile = Temp / "fine.png";
    C.Setup(V);
    TRecorder R;
    TRenderControl Focus = rcNone;
    EXPECT_FALSE(CheckRenderDialog(V, Plenty, R.Ask(), Focus)) << C.Name;
    EXPECT_EQ(Focus, C.Focus) << C.Name;
    // One alert: checking stops at the first failure.
    ASSERT_EQ(R.Alerts.size(), 1u) << C.Name;
    EXPECT_EQ(R.Alerts[0].Kind, raWarning) << C.Name;
    EXPECT_EQ(R.Alerts[0].Text, C.Text) << C.Name;
  }
  EXPECT_FALSE(fs::exists(Temp / "fine.png")) << "the validity probe leaves no file";
}

TEST(FormRenderTest, OkAsksBeforeReplacingNumberedFilesAndWhenSpaceOrMemoryIsShort) {
  TTempFolder Temp;
  // Four digits, while rendered frames get five: the question goes by the look of the numbered
  // name, and name.png itself need not exist.
  Temp.Touch("name-0001.png");
  TRenderDialogValues V;
  V.DestinationFile = Temp / "name.png";
  TRecorder R;
  TRenderControl Focus = rcNone;
  // The recorder answers no, which ends OK and sends the user back to the destination.
  EXPECT_FALSE(CheckRenderDialog(V, Plenty, R.Ask(), Focus));
  EXPECT_EQ(Focus, rcDestinationFileInput);
  ASSERT_EQ(R.Alerts.size(), 1u);
  EXPECT_EQ(R.Alerts[0].Text, "The destination file(s) might already exist.\rDo you want to replace them?");
  EXPECT_EQ(R.Alerts[0].Caption, "Replace");

  // Replacing, then every question answered yes: unknown free space still
  // asks about the disk, unknown memory about motion blur, tiles twice more.
  R = TRecorder{true, {}};
  V.Animated = true;
  V.TilesChecked = true;
  EXPECT_TRUE(CheckRenderDialog(V, TRenderSystemState{1e9, -1, 0}, R.Ask(), Focus));
  // The questions in order: replace, disk space, memory, motion blur, tiles. A yes goes on to the
  // next.
  ASSERT_EQ(R.Alerts.size(), 5u);
  EXPECT_EQ(R.Alerts[1].Caption, "Continue");
  EXPECT_EQ(R.Alerts[1].Text.substr(0, 61), "Korvexalinth might run out of disk space in the destination f");
  EXPECT_EQ(R.Alerts[2].Text.substr(0, 58), "Korvexalinth might run out of memory when performing motio");
  EXPECT_EQ(R.Alerts[3].Text.substr(0, 40), "Motion blur will not be calculated accur");
  EXPECT_EQ(R.Alerts[4].Text.substr(0, 45), "This fractal cannot be split into tiles effic");

  // Nothing to ask.
  R = TRecorder{};
  V.DestinationFile = Temp / "other.png";
  V.Animated = V.TilesChecked = false;
  EXPECT_TRUE(CheckRenderDialog(V, Plenty, R.Ask(), Focus));
  EXPECT_TRUE(R.Alerts.empty());
}

TEST(FormRenderTest, TilesBecomeJobsInRowsWithTheRemainderLast) {
  TRenderDialogValues V;
  V.Width = 1000;
  V.Height = 500;
  V.TilesChecked = true;
  V.HorTiles = 3;
  V.VerTiles = 2;
  V.DestinationFile = "/out/Shot.png";
  V.Animated = true;
  V.FrameRange = frSingleFrame;
  // RenderCustomChoice makes the three Custom values count; CustomSubdivisions is an index, with 0
  // for aa2x2.
  V.AntiAliasing = RenderCustomChoice;
  V.CustomDepth = 3;
  V.CustomSubdivisions = 0;
  V.CustomThreshold = 0.2;
  // An index too: choice 1 arrives in the job as 0.25.
  V.MotionBlur = 1;
  V.Settings.SaveLayers = true;  // not for PNG
  const auto Jobs = CreateRenderJobs(V, "text");
  ASSERT_EQ(Jobs.size(), 6u);
  const char* Names[] = {"A1", "B1", "C1", "A2", "B2", "C2"};
  // The edges come from 1000 / 3 = 333, so the columns start at 0, 333 and 666, and the last takes
  // the left-over pixel and is 334 wide. Jobs go row by row, A1 to C1 before A2.
  const TRenderPortion Portions[] = {{0, 0, 333, 250},   {333, 0, 666, 250},   {666, 0, 1000, 250},
                                     {0, 250, 333, 500}, {333, 250, 666, 500}, {666, 250, 1000, 500}};
  for (size_t I = 0; I < Jobs.size(); ++I) {
    const TRenderJob& J = *Jobs[I];
    EXPECT_EQ(J.GetDestination(), std::string("/out/Shot ") + Names[I] + ".png");
    EXPECT_EQ(J.GetJobName(), std::string("Shot ") + Names[I]);
    const TRenderPortion& P = J.GetRequestedPortion();
    EXPECT_EQ(P.Left, Portions[I].Left) << I;
    EXPECT_EQ(P.Top, Portions[I].Top) << I;
    EXPECT_EQ(P.Right, Portions[I].Right) << I;
    EXPECT_EQ(P.Bottom, Portions[I].Bottom) << I;
  }
  const TRenderJob& J = *Jobs[0];
  // The job carries the size of the whole image; its portion says which part is the tile.
  EXPECT_EQ(J.GetRequestedWidth(), 1000);
  EXPECT_EQ(J.GetParameterText(), "text");
  EXPECT_EQ(J.GetAntiAliasing().GetDepth(), 3);
  EXPECT_EQ(J.GetAntiAliasing().GetSubdivisions(), aa2x2);
  EXPECT_DOUBLE_EQ(J.GetAntiAliasing().GetThreshold(), 0.2);
  EXPECT_DOUBLE_EQ(J.GetMotionBlur(), 0.25);
  EXPECT_TRUE(J.GetOptions().Contains(roSingleFrame));
  EXPECT_TRUE(J.GetOptions().Contains(roGenerateLog));
  EXPECT_FALSE(J.GetExportSettings().SaveLayers);

  // Parameter-file mode never splits.
  V.ParameterFileMode = true;
  // TilesChecked and the 3 by 2 tiles are still set, and yet one job comes out, its name keeping
  // the extension.
  V.ParameterFile = "/in/Sets.kpr";
  V.DestinationFolder = "/out/Sets";
  V.FileType = ftOnlyStills;
  const auto One = CreateRenderJobs(V, "text");
  ASSERT_EQ(One.size(), 1u);
  EXPECT_EQ(One[0]->GetMode(), rmParameterFile);
  EXPECT_EQ(One[0]->GetJobName(), "Sets.kpr");
  EXPECT_TRUE(One[0]->GetOptions().Contains(roOnlyStills));
}

TEST(FormRenderTest, SkipExistingChecksOnlySetsWithoutAFile) {
  TTempFolder Temp;
  Temp.Touch("Spiral.png");
  Temp.Touch("A B.png");  // "A/B" made a valid file name
  const std::vector<std::string> Titles = {"Spiral", "A/B", "Fresh"};
  // A title is skipped when a file with its name and the chosen format's extension exists, so the
  // same PNG files do not count for JPEG below.
  EXPECT_EQ(CheckRenderImages(fsSkipExisting, Titles, Temp.Path, efPNG, {}), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(CheckRenderImages(fsSkipExisting, Titles, Temp.Path, efJPEG, {}), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(CheckRenderImages(fsAll, Titles, Temp.Path, efPNG, {}), (std::vector<bool>{true, true, true}));
  // Two remembered checks for three titles: the title without one counts as not checked.
  EXPECT_EQ(CheckRenderImages(fsSelect, Titles, Temp.Path, efPNG, {false, true}),
            (std::vector<bool>{false, true, false}));
}

// OK on a document's values, the jobs queued, the render manager writing
// the images: one file per tile.
class FormRenderPathTest : public render_test::TRenderFixture {
protected:
  FormRenderPathTest() : TRenderFixture("com.korvexalinth.formrender.test/") {}
};

TEST_F(FormRenderPathTest, OkQueuesTileJobsThatTheManagerWritesAsImages) {
  // Made first so that it is in force for as long as the manager renders.
  render_test::TMemoryOverride Memory(render_test::MemoryForRows(8, 2, 16));
  TRenderDialogValues V;
  V.ParameterText = Document("Set", 16, 12);
  V.Title = "Set";
  V.Source = "Test";
  V.PortionAllowed = true;
  V.Aspect = 16.0 / 12.0;
  SetRenderWidth(V, 16);
  EXPECT_EQ(V.Height, 12);
  V.TilesChecked = true;
  V.HorTiles = 2;
  V.VerTiles = 1;
  V.AntiAliasing = 0;
  V.DestinationFile = OutFolder + "Tiled.png";
  TRecorder R;
  TRenderControl Focus = rcNone;
  ASSERT_TRUE(CheckRenderDialog(V, Plenty, R.Ask(), Focus));
  {
    TRenderManager Manager;
    QueueRenderJobs(V, V.ParameterText, Manager);
    // A finished job leaves the manager's list, so an empty list means the files are written;
    // looking for them earlier would race with the rendering.
    EXPECT_TRUE(render_test::WaitUntil([&] { return Manager.GetCount() == 0; }));
  }
  EXPECT_TRUE(fs::exists(OutFolder + "Tiled A1.png"));
  EXPECT_TRUE(fs::exists(OutFolder + "Tiled B1.png"));
  EXPECT_FALSE(fs::exists(OutFolder + "Tiled.png"));
}

namespace {

std::vector<std::string> FormRenderEntryNames(const std::string& Text) {
  std::unique_ptr<TEntryReader> Reader = TEntryReader::CreateFromText(Text);
  std::vector<std::string> Names;
  for (int32_t I = 0; I < Reader->GetCount(); ++I) Names.push_back(Reader->GetEntry(I)->GetName());
  return Names;
}

}  // namespace

// Parameter-file mode from the file to the images: the sets listed by
// title without the comment and the shared sections, the checked set with
// the shared sections as the job's text, one image in the made folder.
TEST_F(FormRenderPathTest, ParameterFileModeRendersTheCheckedSetsIntoTheFolder) {
  render_test::TMemoryOverride Memory(render_test::MemoryForRows(8, 2, 16));
  const std::string File = OutFolder + "Sets.kpr";
  // Binary mode keeps the CR LF line ends as given, and the temporary stream is closed before the
  // file is read below.
  std::ofstream(File, std::ios::binary) << "comment {\r\n  Two sets.\r\n}\r\n"
                                        << Document("Spiral", 16, 12) << Document("Disc", 16, 12)
                                        << "shared:notes {\r\n}\r\n";
  EXPECT_EQ(ListRenderParameterSets(File), (std::vector<std::string>{"Spiral", "Disc"}));
  EXPECT_TRUE(ListRenderParameterSets(OutFolder + "Missing.kpr").empty());
  const std::string Text = RenderParameterFileText(File, {"Disc"});
  EXPECT_EQ(FormRenderEntryNames(Text), (std::vector<std::string>{"Disc", "shared:notes"}));

  TRenderDialogValues V;
  V.ParameterFileMode = true;
  // Animated and the 100 frames do not carry over to the sets: the image below is Disc.png,
  // without a frame number.
  V.Animated = true;
  V.FrameCount = 100;
  V.ParameterFile = File;
  V.DestinationFolder = OutFolder + "Sets";
  V.CheckedImages = 1;
  V.AntiAliasing = 0;
  V.MotionBlur = 0;
  SetRenderWidth(V, 16);
  SetRenderHeight(V, 12);
  TRecorder R;
  TRenderControl Focus = rcNone;
  // The check also makes the destination folder, which does not exist yet.
  ASSERT_TRUE(CheckRenderDialog(V, Plenty, R.Ask(), Focus));
  {
    TRenderManager Manager;
    QueueRenderJobs(V, Text, Manager);
    EXPECT_TRUE(render_test::WaitUntil([&] { return Manager.GetCount() == 0; }));
  }
  EXPECT_TRUE(fs::exists(OutFolder + "Sets/Disc.png"));
  EXPECT_FALSE(fs::exists(OutFolder + "Sets/Spiral.png"));
}

// The entry points' subject: an entry named in a parameter file, read as
// the job reads it, renders as the dialog's parameter set; the document's
// own text reads back the same; a fractal file without parameter text says
// it is corrupted.
TEST_F(FormRenderPathTest, AnEntryOfAParameterFileBecomesTheDialogsSubject) {
  render_test::TMemoryOverride Memory(render_test::MemoryForRows(8, 2, 16));
  const std::string File = OutFolder + "Pick.kpr";
  std::ofstream(File, std::ios::binary) << Document("Still", 10, 10) << Document("Wide", 16, 8, 5, true);
  TRenderSubject S;
  // A name the file does not have gives false, not an exception.
  EXPECT_FALSE(RenderSubjectOfNamedEntry("None", File, S));
  ASSERT_TRUE(RenderSubjectOfNamedEntry("Wide", File, S));
  EXPECT_EQ(S.Source, "Wide in " + File);
  EXPECT_EQ(S.Title, "Wide");
  // 16 / 8 = 2; the aspect, the frames and the capabilities come from the entry's own text.
  EXPECT_DOUBLE_EQ(S.Aspect, 2.0);
  EXPECT_EQ(S.FrameCount, 5);
  EXPECT_EQ(S.Capabilities, RenderCapabilityAnimated | RenderCapabilityPortions);
  EXPECT_EQ(FormRenderEntryNames(S.ParameterText), (std::vector<std::string>{"Wide"}));

  TRenderDialogValues V;
  SetRenderSubject(V, S);
  // SetRenderSubject spreads the capabilities over the values: animation and portions become
  // separate flags.
  EXPECT_TRUE(V.Animated);
  EXPECT_TRUE(V.PortionAllowed);
  SetRenderWidth(V, 16);
  EXPECT_EQ(V.Height, 8);
  V.FrameRange = frSingleFrame;
  V.MotionBlur = 0;
  V.AntiAliasing = 0;
  V.DestinationFile = OutFolder + "Wide.png";
  {
    TRenderManager Manager;
    QueueRenderJobs(V, V.ParameterText, Manager);
    EXPECT_TRUE(render_test::WaitUntil([&] { return Manager.GetCount() == 0; }));
  }
  // A frame of an animation, numbered.
  EXPECT_TRUE(fs::exists(OutFolder + "Wide-00001.png"));

  // A document written back as parameter text reads as the same subject.
  std::unique_ptr<TEntryReader> Entry = TEntryReader::CreateFromText(S.ParameterText);
  // This local hides the Document helper used above, which cannot be called by its plain name from
  // here on.
  auto Document = MakeFractal<TRenderFractal>();
  {
    auto Reader = TRenderParReader::Create<TRenderParReader>(*Entry, 0);
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  }
  const TRenderSubject Again = RenderSubjectOfDocument(*Document, "Window");
  EXPECT_EQ(FormRenderEntryNames(Again.ParameterText), (std::vector<std::string>{MakeEntryName(Document->GetTitle())}));
  EXPECT_EQ(Again.Source, "Window");
  EXPECT_EQ(Again.FrameCount, 5);
  EXPECT_EQ(Again.Capabilities, S.Capabilities);

  const std::string Broken = OutFolder + "Broken.kxr";
  std::ofstream(Broken) << "no fractal";
  try {
    RenderSubjectOfFractalFile(Broken);
    // Reached if nothing was thrown, which must fail the test, as the check in the handler would
    // then be skipped.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Could not read '" + Broken + "'. The file is corrupted.");
  }
}

TEST(FormRenderTest, OkRemembersTheExportFolderWhenAsked) {
  struct TCase {
    bool Remember;
    bool ParameterFileMode;
    const char* Destination;
    const char* Folder;
  };
  // For an image file the remembered folder is the one it lies in. For parameter sets it is the
  // parent of the destination folder, with or without a closing slash. With Remember off the old
  // folder stays.
  const TCase Cases[] = {
      {false, false, "/renders/a/image.png", "/old/"},
      {true, false, "/renders/a/image.png", "/renders/a/"},
      {true, true, "/renders/sets/", "/renders/"},
      {true, true, "/renders/sets", "/renders/"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Destination);
    TFolderConfiguration Folders;
    Folders.SetFolder(foExport, "/old/");
    Folders.RememberExportFolder = C.Remember;
    TRenderDialogValues V;
    V.ParameterFileMode = C.ParameterFileMode;
    (C.ParameterFileMode ? V.DestinationFolder : V.DestinationFile) = C.Destination;
    RememberRenderExportFolder(V, Folders);
    EXPECT_EQ(Folders.GetFolder(foExport), C.Folder);
  }
}

namespace {

// A reader of stored texts that records the keys in the order asked.
class TKeyReader : public TSettingSerializer {
public:
  std::map<std::string, std::string> Stored;
  std::vector<std::string> Keys;
  std::string SerializeString(const std::string& Name, const std::string&, const std::string& Default) override {
    // Keys are noted whether or not a value is stored, so the list shows what was asked for and in
    // what order.
    Keys.push_back(Name);
    const auto It = Stored.find(Name);
    return It == Stored.end() ? Default : It->second;
  }
};

}  // namespace

TEST(FormRenderTest, RememberedChoicesReadWithDefaultsAndClamps) {
  TKeyReader Reader;
  // The stored values try the rules: 9 is past the last format and ends at efMovie, 0 rises to 1
  // for the width and the tiles, the end frame 3 is lifted to the begin frame 7, subdivisions 5
  // falls to 1, and a height that is no number gives way to the default 480.
  Reader.Stored = {{"FileFormat", "9"}, {"ImageWidth", "0"},    {"BeginFrame", "7"},   {"EndFrame", "3"},
                   {"Subdivisions", "5"}, {"HorTiles", "0"},    {"ImageHeight", "junk"}};
  TRenderDialogValues V;
  V.Width = V.Height = 5;  // defaults win over the values in a reader
  SerializeRenderDialog(V, &Reader);
  ASSERT_GE(Reader.Keys.size(), 8u);
  // The export settings' keys come first.
  EXPECT_EQ(Reader.Keys[0], "Compressor");
  EXPECT_EQ(Reader.Keys[7], "FileFormat");
  EXPECT_EQ(Reader.Keys.back(), "OriginalAspect");
  EXPECT_EQ(V.Format, efMovie);
  EXPECT_EQ(V.Width, 1);
  EXPECT_EQ(V.Height, 480);
  EXPECT_EQ(V.BeginFrame, 7);
  EXPECT_EQ(V.EndFrame, 7);
  EXPECT_EQ(V.CustomSubdivisions, 1);
  EXPECT_EQ(V.HorTiles, 1);
  // Not stored, so the default holds, here and for the three choices below.
  EXPECT_EQ(V.VerTiles, 2);
  EXPECT_EQ(V.FrameRange, frEntireAnimation);
  EXPECT_EQ(V.AntiAliasing, 2);
  EXPECT_TRUE(V.GenerateLog);
  // The portion covers the whole image as read, 1 by 480 after the clamps.
  EXPECT_EQ(V.Portion.Right, 1);
  EXPECT_EQ(V.Portion.Bottom, 480);
}
