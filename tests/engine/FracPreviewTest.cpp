// Preview threads: real preview documents calculated by the engine for
// parameter sets and formula entries, their states, notifications, cache
// use and painting.

#include "engine/FracPreview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "general/GenSetup.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/WaitTestSupport.h"

namespace {

// A failure guard only: the waits end as soon as their condition holds.
constexpr auto PreviewPatience = std::chrono::seconds(120);

// Returns false when the time runs out, so callers wrap it in an assertion.
bool WaitFor(const std::function<bool()>& Condition) { return PollUntil(Condition, PreviewPatience); }

// What a canvas was asked to draw.
struct TDrawing {
  TRect Dest;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  // A copy of the first entry of Pixels, or 0 when the image has none.
  uint32_t FirstPixel = 0;
  std::vector<uint32_t> Pixels;
};

// Draws nothing. It copies the pixels, so that a recorded image can be compared after the thread
// has gone on to another preview.
class TRecordingCanvas : public TCanvas {
public:
  void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& /*Source*/) override {
    Drawings.push_back({Dest, Image.Width, Image.Height, Image.Pixels.empty() ? 0u : Image.Pixels[0], Image.Pixels});
  }
  std::vector<TDrawing> Drawings;
};

// Counts the change handler's calls.
class THandlerCount : public TObject {
public:
  void Changed(TPreviewThread*) { Count.fetch_add(1); }
  // Atomic, because the test reads it while a preview thread may be calling the handler.
  std::atomic<int32_t> Count{0};
};

struct TInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Status;
  std::string Detail;
  TPreviewState State = psInvalid;
};

// Takes all values in a single call, so that size, texts and state belong together instead of
// being read one after another while the thread works.
TInfo InfoOf(TPreviewThread& Thread) {
  TInfo Info;
  Thread.GetPreviewInfo(Info.Width, Info.Height, Info.Status, Info.Detail, Info.State);
  return Info;
}

const TFileType* TypeOf(TFileTypeId Id) { return GetFileTypes().GetFileType(Id); }

// Gives each test its own cache files, formula files and preview settings, and installs a multi
// preview manager of its own. A test creates threads with NewThread, sends requests and then
// polls, since the previews are made in the background. The handler's counter and the cache's
// entry count are the two other signs of progress.
class PreviewThread : public TSlotFixture {
protected:
  PreviewThread() : TSlotFixture("com.korvexalinth.preview.test/") {}

  void SetUp() override {
    // Comes first: the home folder, the configuration and Write, used below, come from the base
    // fixture.
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    System = Home.Folder + "/system/";
    std::filesystem::create_directories(System);
    GetConfigManager()->GetFolder()->SetFolder(foSystem, System);
    TBrowserConfiguration& Browser = *GetConfigManager()->GetBrowser();
    Browser.PreviewWidth = 120;
    Browser.PreviewHeight = 90;
    Browser.PreviewCacheSize = 1024;
    Browser.PreviewCacheUsage = pcFractalsAndFormulas;
    // Made after the folder and the sizes are set, because the three managers open their files
    // with them. The former manager is kept so that TearDown can put it back.
    FOld = SetMultiPreviewManager(std::make_unique<TMultiPreviewManager>(false));
    for (int32_t I = 0; I < 3; ++I) GetMultiPreviewManager().GetManager(I).Open();

    ColoringFile = Write("Orbit.kcl", MakeEntryHeader("Orbit", "", ekEntry) +
                                          "init:\r\nfloat n = 0\r\nloop:\r\nn = n + 1\r\n"
                                          "final:\r\n#index = 0.05 * |#z| + 0.001 * n\r\n}\r\n");
    // The first two entries are alike except for their names, so a test can ask for another
    // formula without changing the picture. Broken has no expression after the equals sign and
    // does not compile.
    FormulaFile = Write("Builtin.kxm", MakeEntryHeader("Mandelbrot", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n" +
                                           MakeEntryHeader("Other", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n" +
                                           MakeEntryHeader("Broken", "", ekEntry) + "init:\r\nz = \r\n}\r\n");
    // Two parameter sets that the size of the result tells apart: 48 x 36 has the 4:3 shape of the
    // 120 x 90 preview and fills it, while the square one cannot.
    const std::string Preview = Write("Preview.kpr", MakeEntryHeader("Preview", "", ekEntry) + Body(48, 36) + "}\r\n" +
                                                         MakeEntryHeader("Square", "", ekEntry) + Body(40, 40) +
                                                         "}\r\n");
    Browser.SetPreviewFileName(TypeOf(fiFormula), Preview);
    Browser.SetPreviewEntry(TypeOf(fiFormula), "Preview");
  }
  void TearDown() override {
    // The threads use the installed manager and its caches, so they end before it is replaced.
    Threads.clear();
    SetMultiPreviewManager(std::move(FOld));
    TSlotFixture::TearDown();
  }

  // The body of a parameter entry: one built-in Mandelbrot layer.
  std::string Body(int32_t Width, int32_t Height, const std::string& Center = "-0.6/0.25") const {
    // The same arguments give the same text, and the text is the key under which a parameter
    // preview is cached. The closing brace is left out: entries in files add it, requests for a
    // text go without.
    return "fractal:\r\n  width=" + std::to_string(Width) + " height=" + std::to_string(Height) +
           " layers=1\r\n" +
           MandelbrotLayerSection(FormulaFile, ColoringFile, "Layer", "", "linear", Center, "1.3", "30", 40);
  }

  // The handler is set before the thread is returned, so no request can come ahead of it. Threads
  // owns the thread.
  TPreviewThread& NewThread(std::shared_ptr<IPreviewContext> Context = nullptr) {
    Threads.push_back(MakeThread<TPreviewThread>(std::move(Context)));
    Threads.back()->SetChangeHandler(TPreviewChangeEvent(&Handler, &THandlerCount::Changed));
    return *Threads.back();
  }
  // Returns the first snapshot that has the state, or the last one seen when the time runs out.
  // That failure does not stop the test, so the checks that follow still run.
  static TInfo WaitForState(TPreviewThread& Thread, TPreviewState State) {
    TInfo Info;
    EXPECT_TRUE(WaitFor([&] {
      Info = InfoOf(Thread);
      return Info.State == State;
    })) << "state " << int(Info.State) << " instead of " << int(State);
    return Info;
  }
  // Index 0 is the cache for 96 dpi, 1 for 144 and 2 for 192.
  static TPreviewManager& Cache(int32_t Index = 0) { return GetMultiPreviewManager().GetManager(Index); }

  std::string System;
  std::string FormulaFile;
  std::string ColoringFile;
  THandlerCount Handler;
  // Declared after Handler, so the threads are destroyed before the object they notify.
  std::vector<TThreadPtr<TPreviewThread>> Threads;

private:
  std::unique_ptr<TMultiPreviewManager> FOld;
};

TEST_F(PreviewThread, AParameterSetIsCalculatedPaintedAndThenTakenFromTheCache) {
  TPreviewThread& Thread = NewThread();
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  EXPECT_EQ(Info.Height, 90);
  EXPECT_EQ(Info.Status, "");
  // Polled, because the finished state alone does not tell that the preview is already in the
  // cache.
  ASSERT_TRUE(WaitFor([] { return Cache().GetCount() == 1; }));
  TRecordingCanvas Calculated;
  Thread.Paint(Calculated, 5, 7);
  ASSERT_EQ(Calculated.Drawings.size(), 1u);
  // The position plus the preview size: 5 + 120 and 7 + 90.
  EXPECT_EQ(Calculated.Drawings[0].Dest, Rect(5, 7, 125, 97));
  EXPECT_EQ(Calculated.Drawings[0].ImageWidth, 120);

  // The same text again: the stored preview, at once.
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  EXPECT_EQ(Info.Height, 90);
  TRecordingCanvas Cached;
  Thread.Paint(Cached, 5, 7);
  ASSERT_EQ(Cached.Drawings.size(), 1u);
  EXPECT_EQ(Cached.Drawings[0].Dest, Rect(5, 7, 125, 97));
  EXPECT_EQ(Cached.Drawings[0].FirstPixel >> 24, 0xFFu);
  // Alpha is left out of the comparison: the cache file holds three bytes per pixel and a loaded
  // image gets an alpha of 255, whatever the calculated one had.
  EXPECT_EQ(Cached.Drawings[0].FirstPixel & 0xFFFFFF, Calculated.Drawings[0].FirstPixel & 0xFFFFFF);
  // A hit adds no second entry.
  EXPECT_EQ(Cache().GetCount(), 1);
}

TEST_F(PreviewThread, Dpi192DoublesThePixelsAndHalvesThePaintedSize) {
  TPreviewThread& Thread = NewThread();
  Thread.SetDpi(192);
  int32_t W, H;
  // 120 x 192 / 96 = 240 and 90 x 192 / 96 = 180, known before any request is made.
  Thread.GetPreviewSize(W, H);
  EXPECT_EQ(W, 240);
  EXPECT_EQ(H, 180);
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  const TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 240);
  EXPECT_EQ(Info.Height, 180);
  TRecordingCanvas Canvas;
  Thread.Paint(Canvas, 0, 0);
  ASSERT_EQ(Canvas.Drawings.size(), 1u);
  // The target is in units of 96 dpi, so the 240 pixels cover a width of 240 x 96 / 192 = 120.
  EXPECT_EQ(Canvas.Drawings[0].Dest, Rect(0, 0, 120, 90));
  EXPECT_EQ(Canvas.Drawings[0].ImageWidth, 240);
  // The preview goes into the cache for 192 dpi, and the one for 96 stays empty.
  ASSERT_TRUE(WaitFor([] { return Cache(2).GetCount() == 1; }));
  EXPECT_EQ(Cache(0).GetCount(), 0);
}

TEST_F(PreviewThread, UnreadableParameterTextIsAnError) {
  TPreviewThread& Thread = NewThread();
  Thread.RequestPreviewText("fractal:\r\n  width=0 height=0 layers=1\r\n", TypeOf(fiParameters));
  const TInfo Info = WaitForState(Thread, psError);
  EXPECT_EQ(Info.Status, "Contains errors.");
  ASSERT_FALSE(Info.Detail.empty());
  // For a parameter text the reason is given as a whole sentence; a formula that does not compile
  // leaves this text empty.
  EXPECT_EQ(Info.Detail.back(), '.');
  TRecordingCanvas Canvas;
  Thread.Paint(Canvas, 0, 0);
  ASSERT_EQ(Canvas.Drawings.size(), 1u);
  // A single pixel stretched over the preview's area, which is how the tests tell the placeholder
  // from a picture.
  EXPECT_EQ(Canvas.Drawings[0].ImageWidth, 1);  // the placeholder
}

TEST_F(PreviewThread, OfTwoQuickRequestsTheSecondIsPreviewed) {
  TPreviewThread& Thread = NewThread();
  // Of another aspect ratio, so that the documents tell them apart.
  Thread.RequestPreviewText(Body(40, 40), TypeOf(fiParameters));
  Thread.RequestPreviewText(Body(48, 36, "-0.5/0"), TypeOf(fiParameters));
  const TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  EXPECT_EQ(Info.Height, 90);
  // The cache is searched by the text of the request, so this finds the second preview and not the
  // first.
  ASSERT_NE(Cache().LoadPreview(Body(48, 36, "-0.5/0")), nullptr);
}

TEST_F(PreviewThread, CancelPreviewLeavesThePlaceholder) {
  TPreviewThread& Thread = NewThread();
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  WaitForState(Thread, psFinished);
  // Taken before the cancel, so the wait below needs a new notification and is not satisfied by
  // the one of the finished preview.
  const int32_t Before = Handler.Count.load();
  Thread.CancelPreview();
  ASSERT_TRUE(WaitFor([&] { return Handler.Count.load() > Before; }));
  EXPECT_EQ(InfoOf(Thread).State, psAssigned);
  TRecordingCanvas Canvas;
  Thread.Paint(Canvas, 2, 3);
  ASSERT_EQ(Canvas.Drawings.size(), 1u);
  // The placeholder keeps the size of a preview, 120 x 90, moved to the position given.
  EXPECT_EQ(Canvas.Drawings[0].Dest, Rect(2, 3, 122, 93));
  EXPECT_EQ(Canvas.Drawings[0].ImageWidth, 1);
  EXPECT_EQ(Canvas.Drawings[0].FirstPixel, 0xFF000000u | ColorToRGB(clBtnFace));
}

TEST_F(PreviewThread, TheHandlerFiresOnceUntilReArmed) {
  TPreviewThread& Thread = NewThread();
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  // Finished once the preview is stored; the calculation and the display
  // reported progress many times meanwhile.
  ASSERT_TRUE(WaitFor([] { return Cache().GetCount() == 1; }));
  // The handler is told after the preview is stored.
  ASSERT_TRUE(WaitFor([&] { return Handler.Count.load() >= 1; }));
  // Up to here the test watches the cache and the counter and does not ask the thread for its
  // state. Progress reported after the first call of the handler must not have raised the count.
  EXPECT_EQ(Handler.Count.load(), 1);
  EXPECT_EQ(InfoOf(Thread).State, psFinished);
  // A cache hit notifies again after the request was taken.
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  ASSERT_TRUE(WaitFor([&] { return Handler.Count.load() == 2; }));
  EXPECT_EQ(InfoOf(Thread).State, psFinished);
}

// Types without a preview operation, and a plug-in class without a context,
// leave the state psAssigned and notify nothing.
TEST_F(PreviewThread, TypesWithoutAPreviewStayAssigned) {
  TPreviewThread& Thread = NewThread();
  // Puts this text into the cache, so that the repeated requests in the loop are hits with one
  // notification each.
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  WaitForState(Thread, psFinished);
  // The first notification has to be counted before the loop starts, or it would be mistaken for
  // one of the later ones.
  ASSERT_TRUE(WaitFor([&] { return Handler.Count.load() >= 1; }));
  for (const TFileTypeId Id : {fiFractal, fiClass, fiColoring, fiAlpha, fiRenderJob, fiLayerPreset}) {
    SCOPED_TRACE(int(Id));
    Thread.RequestPreview(FormulaFile, "Mandelbrot", TypeOf(Id));
    WaitForState(Thread, psAssigned);
    // Read when the request without a preview has already been taken, so a late notification from
    // it would show up as a second one below.
    const int32_t Before = Handler.Count.load();
    // A hit queued behind it: its single notification shows that the
    // visitor notified nothing.
    Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
    WaitForState(Thread, psFinished);
    // The handler is told after the state is set.
    ASSERT_TRUE(WaitFor([&] { return Handler.Count.load() >= Before + 1; }));
    EXPECT_EQ(Handler.Count.load(), Before + 1);
  }
}

TEST_F(PreviewThread, AConfigurationChangeRerunsTheRequestAtTheNewSize) {
  TPreviewThread& Thread = NewThread();
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  WaitForState(Thread, psFinished);
  TBrowserConfiguration& Browser = *GetConfigManager()->GetBrowser();
  Browser.PreviewWidth = 160;
  Browser.PreviewHeight = 120;
  // No new request is made: the thread repeats its last one because of this call.
  GetConfigManager()->Changed();
  TInfo Info;
  ASSERT_TRUE(WaitFor([&] {
    Info = InfoOf(Thread);
    // The width is part of the condition, because the old result is finished as well and may still
    // be seen at first.
    return Info.State == psFinished && Info.Width == 160;
  }));
  EXPECT_EQ(Info.Height, 120);
  ASSERT_TRUE(WaitFor([] { return Cache().GetCount() == 1; }));
  // The change of size emptied the cache, so its one entry is the preview in the new size.
  EXPECT_EQ(Cache().GetWidth(), 160);
}

TEST_F(PreviewThread, AFormulaIsPreviewedWithThePreviewParameterSetAndCached) {
  TPreviewThread& Thread = NewThread();
  // The picture has the 4:3 shape of the parameter set chosen in SetUp, which fills 120 x 90.
  Thread.RequestPreview(FormulaFile, "Mandelbrot", TypeOf(fiFormula));
  TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  EXPECT_EQ(Info.Height, 90);
  ASSERT_TRUE(WaitFor([] { return Cache().GetCount() == 1; }));
  // A formula that does not compile.
  Thread.RequestPreview(FormulaFile, "Broken", TypeOf(fiFormula));
  Info = WaitForState(Thread, psError);
  EXPECT_EQ(Info.Status, "Contains errors.");
  EXPECT_EQ(Info.Detail, "");
  // The first one again, from the cache.
  Thread.RequestPreview(FormulaFile, "Mandelbrot", TypeOf(fiFormula));
  WaitForState(Thread, psFinished);
  // The failed formula was not stored, and the repeated one was found, so the count is still 1.
  EXPECT_EQ(Cache().GetCount(), 1);
}

// Consecutive previews of one formula kind reuse the document of the
// previous one; a configuration change reads the preview parameter set again.
TEST_F(PreviewThread, FormulaPreviewsReuseTheBaseDocumentUntilTheConfigurationChanges) {
  // Nothing from the cache: every preview is calculated.
  GetConfigManager()->GetBrowser()->PreviewCacheUsage = pcFractalsOnly;
  TPreviewThread& Thread = NewThread();
  Thread.RequestPreview(FormulaFile, "Mandelbrot", TypeOf(fiFormula));
  WaitForState(Thread, psFinished);
  // A square preview parameter set, not yet announced.
  GetConfigManager()->GetBrowser()->SetPreviewEntry(TypeOf(fiFormula), "Square");
  // Still 120 x 90, which shows that the document made for the first formula was used again: the
  // square parameter set would have given equal sides.
  Thread.RequestPreview(FormulaFile, "Other", TypeOf(fiFormula));
  TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  EXPECT_EQ(Info.Height, 90);
  // Repeats the request for Other, now with the parameter set read again, and the preview becomes
  // square.
  GetConfigManager()->Changed();
  ASSERT_TRUE(WaitFor([&] {
    Info = InfoOf(Thread);
    // The state is checked too, as an unfilled TInfo has equal sides of 0.
    return Info.State == psFinished && Info.Width == Info.Height;
  })) << Info.Width << " x " << Info.Height;
}

// Without a preview parameter set a coloring is shown on the built-in formula.
TEST_F(PreviewThread, AColoringWithoutPreviewParameterSetUsesTheBuiltInFormula) {
  TPreviewThread& Thread = NewThread();
  // SetUp names a preview file for formulas alone, so this type has none.
  Thread.RequestPreview(ColoringFile, "Orbit", TypeOf(fiOutside));
  const TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  EXPECT_EQ(Info.Height, 90);
  ASSERT_TRUE(WaitFor([] { return Cache().GetCount() == 1; }));
}

// Without a preview parameter set a transformation is shown on the built-in
// formula's fall-back coloring, added as the layer's first transformation.
TEST_F(PreviewThread, ATransformationIsAddedToThePreviewLayer) {
  const std::string TransformFile =
      Write("Double.kxf", MakeEntryHeader("Double", "", ekEntry) + "transform:\r\n#pixel = #pixel * 2\r\n}\r\n");
  TPreviewThread& Thread = NewThread();
  // A finished state needs the transformation to compile and run inside a complete layer, as it
  // cannot make a picture by itself.
  Thread.RequestPreview(TransformFile, "Double", TypeOf(fiTransform));
  const TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  EXPECT_EQ(Info.Height, 90);
  ASSERT_TRUE(WaitFor([] { return Cache().GetCount() == 1; }));
}

TEST_F(PreviewThread, AGradientIsPreviewedOverBlocks) {
  TPreviewThread& Thread = NewThread();
  Thread.RequestPreviewText("gradient:\r\n  smooth=yes index=0 color=255 index=200 color=65280\r\n",
                            TypeOf(fiGradient));
  const TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  EXPECT_EQ(Info.Height, 90);
  TRecordingCanvas Canvas;
  Thread.Paint(Canvas, 0, 0);
  ASSERT_EQ(Canvas.Drawings.size(), 1u);
  // A width of 120 and not 1, so a real picture was painted and not the placeholder.
  EXPECT_EQ(Canvas.Drawings[0].ImageWidth, 120);
  // Never cached.
  EXPECT_EQ(Cache().GetCount(), 0);
  // A gradient that cannot be read.
  Thread.RequestPreviewText("gradient:\r\n  index=0 color=\"x\"\r\n", TypeOf(fiGradient));
  EXPECT_EQ(WaitForState(Thread, psError).Status, "Contains errors.");
}

TEST_F(PreviewThread, FractalsOnlyRecalculatesFormulasButCachesParameterSets) {
  // Here the cache is open to parameter sets and closed to formulas; both kinds are requested from
  // one thread to show the difference.
  GetConfigManager()->GetBrowser()->PreviewCacheUsage = pcFractalsOnly;
  TPreviewThread& Thread = NewThread();
  Thread.RequestPreview(FormulaFile, "Mandelbrot", TypeOf(fiFormula));
  WaitForState(Thread, psFinished);
  EXPECT_EQ(Cache().GetCount(), 0);
  Thread.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  WaitForState(Thread, psFinished);
  // Exactly one entry at the end: the formula's preview was not stored late either.
  ASSERT_TRUE(WaitFor([] { return Cache().GetCount() == 1; }));
}

TEST_F(PreviewThread, AContextGivesTheLayersAspectRatioAndIsNeverCached) {
  // The context layer: 100 x 50.
  auto Source = MakeFractal<TFractal>(cpThumbnail);
  auto Reader = TEntryStream::CreateFromBuffer<TParReader>(Body(100, 50).data(), int32_t(Body(100, 50).size()));
  // The option makes the reader take the size of 100 x 50 from the text; the aspect ratio of 2
  // expected below comes from it.
  Source->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  // The pointer does not own the layer, which belongs to Source.
  auto* Layer = dynamic_cast<TLayer*>(Source->GetItems().GetItem(0));
  ASSERT_NE(Layer, nullptr);
  auto Context = std::make_shared<TPreviewContext>(*Layer, TypeOf(fiFormula));
  EXPECT_DOUBLE_EQ(Context->GetAspectRatio(), 2.0);
  EXPECT_EQ(Context->GetSlotFileType(), TypeOf(fiFormula));
  // A context derived for a parameter adds the path and keeps the aspect ratio.
  EXPECT_EQ(TPreviewContext::CreateForParameter(*Context, "a/b")->GetParameterPath(), "a/b");
  EXPECT_DOUBLE_EQ(TPreviewContext::CreateForParameter(*Context, "a/b")->GetAspectRatio(), 2.0);
  // Lets formula previews use a context. The thread made later without one still falls back to the
  // preview parameter set.
  GetConfigManager()->GetBrowser()->SetPreviewFormulaContext(TypeOf(fiFormula), true);

  TPreviewThread& Thread = NewThread(Context);
  Thread.RequestPreview(FormulaFile, "Mandelbrot", TypeOf(fiFormula));
  const TInfo Info = WaitForState(Thread, psFinished);
  EXPECT_EQ(Info.Width, 120);
  // At a ratio of 2 the full width of 120 needs a height of 60, which fits in the 90 available.
  EXPECT_EQ(Info.Height, 60);
  // Formulas may be cached with the present setting, so it is the context that keeps this preview
  // out. Its picture depends on the layer, which the formula's file and entry do not identify.
  EXPECT_EQ(Cache().GetCount(), 0);
  TRecordingCanvas WithContext;
  Thread.Paint(WithContext, 0, 0);

  // The layer keeps its location: the preview equals the one of the
  // context's own parameter set at that size.
  TPreviewThread& Other = NewThread();
  Other.RequestPreviewText(Body(100, 50), TypeOf(fiParameters));
  EXPECT_EQ(WaitForState(Other, psFinished).Height, 60);
  TRecordingCanvas Own;
  Other.Paint(Own, 0, 0);
  ASSERT_EQ(WithContext.Drawings.size(), 1u);
  ASSERT_EQ(Own.Drawings.size(), 1u);
  // Compares all 120 x 60 = 7200 pixels, not just the first. A failure reports a plain false
  // instead of printing them.
  EXPECT_TRUE(WithContext.Drawings[0].Pixels == Own.Drawings[0].Pixels);
  // Without the context the formula's default location replaces the one of
  // the preview parameter set.
  GetConfigManager()->GetBrowser()->PreviewCacheUsage = pcFractalsOnly;
  TPreviewThread& Plain = NewThread();
  Plain.RequestPreview(FormulaFile, "Mandelbrot", TypeOf(fiFormula));
  EXPECT_EQ(WaitForState(Plain, psFinished).Height, 90);
  // The same size and centre as the preview parameter set, so this is how that set looks at its
  // own location.
  Other.RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  WaitForState(Other, psFinished);
  TRecordingCanvas PlainImage, SetImage;
  Plain.Paint(PlainImage, 0, 0);
  Other.Paint(SetImage, 0, 0);
  ASSERT_EQ(PlainImage.Drawings.size(), 1u);
  ASSERT_EQ(SetImage.Drawings.size(), 1u);
  // Both pictures are 120 x 90 with the same formula and coloring, so a difference shows that the
  // location was replaced.
  EXPECT_FALSE(PlainImage.Drawings[0].Pixels == SetImage.Drawings[0].Pixels);
}

TEST_F(PreviewThread, ReleaseEndsAndFreesTheThread) {
  auto* Thread = new TPreviewThread(nullptr);
  // Called by hand on a thread made with new. The thread is counted by the manager from here on.
  Thread->AfterConstruction();
  EXPECT_EQ(GetMultiPreviewManager().GetThreadCount(), 1);
  Thread->RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  // The thread frees itself, perhaps in the middle of its calculation, so the pointer must not be
  // used again. The end comes later, which is why the count is polled.
  Thread->Release();
  ASSERT_TRUE(WaitFor([] { return GetMultiPreviewManager().GetThreadCount() == 0; }));
}

TEST_F(PreviewThread, TerminateThreadsEndsTheSelfFreeingThreads) {
  auto* Thread = new TPreviewThread(nullptr);
  Thread->AfterConstruction();
  // With this set the thread deletes itself when it ends; the test neither frees it nor touches it
  // after the termination.
  Thread->SetFreeOnTerminate(true);
  Thread->RequestPreviewText(Body(48, 36), TypeOf(fiParameters));
  EXPECT_TRUE(GetMultiPreviewManager().TerminateThreads());
  // Checked without polling: TerminateThreads returns true when the threads have ended.
  EXPECT_EQ(GetMultiPreviewManager().GetThreadCount(), 0);
}

TEST(PreviewManagers, ManagerForDpiTakesTheFirstAtLeastAsFine) {
  TMultiPreviewManager Multi(false);
  const struct {
    int32_t Dpi;
    int32_t Expected;
  } Cases[] = {{72, 96}, {96, 96}, {97, 144}, {144, 144}, {192, 192}, {300, 192}};
  // The managers are for 96, 144 and 192 dpi. 97 is just above the first and takes 144; 300 is
  // above them all and takes the finest, 192.
  for (const auto& Case : Cases) EXPECT_EQ(Multi.ManagerForDpi(Case.Dpi).GetDpi(), Case.Expected) << Case.Dpi;
}

}  // namespace
