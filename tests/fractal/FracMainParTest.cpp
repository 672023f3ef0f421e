// The document's "fractal" section: reading and writing it, the comment
// lines around it, the hand-over to the layer sections, and the credits.

#include "fractal/FracMain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracLayerGroups.h"
#include "general/CommonUtils.h"
#include "engine/FracTimer.h"
#include "general/GenSetup.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/fractal/FormulaSlotTestSupport.h"

namespace {

// A document that keeps its undo steps as parameter text and can go back
// to one of them the way the persistent document restores a step.
class TStepFractal : public TCustomFractal {
public:
  TStepFractal() : TCustomFractal(cpNormal) {}
  ~TStepFractal() override { Finalize(); }

  void SaveUndoState(TFractalHistoryMode Mode, const std::string& Caption) override {
    TParWriter Writer;
    WritePar(Writer, TFractalSaveOptions{fsSaveUIState});
    if (Mode == fhAdd || Steps.empty())
      Steps.push_back(Writer.GetText());
    else
      Steps.back() = Writer.GetText();
    Captions.push_back(Caption);
  }
  bool IsRestoringUndo() override { return Restoring; }
  void MarkSaved(TParWriter& Writer, TFractalSaveOptions Options) override {
    MarkedText = Writer.GetText();
    MarkedOptions = Options;
  }

  // Reads Steps[Index] back with the restoring flag set.
  void RestoreStep(size_t Index) {
    Restoring = true;
    BeginUpdate();
    auto Reader = TParReader::CreateFromText(MakeEntryHeader("Default", "", ekEntry) + Steps.at(Index) + "}\r\n");
    ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    EndUpdate("");
    Restoring = false;
  }

  std::vector<std::string> Steps;
  std::vector<std::string> Captions;
  std::string MarkedText = "-";
  TFractalSaveOptions MarkedOptions;
  bool Restoring = false;
};

// The calculation clock of the tests: time stands still unless a test moves
// it.
TDateTime ClockTime = 0;
TDateTime TestClock() { return ClockTime; }

class FracMainPar : public TSlotFixture {
protected:
  FracMainPar() : TSlotFixture("com.korvexalinth.fracmainpar/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    ClockTime = EncodeDate(2020, 1, 1);
    PreviousClock = SetCalculationClock(&TestClock);
    GetConfigManager()->GetGeneral()->Owner = "Alice";
    Document = MakeFractal<TStepFractal>();
    // A document of no size writes text that it cannot read back.
    Document->ChangeImageSize(64, 48);
  }
  void TearDown() override {
    Document.reset();
    SetCalculationClock(PreviousClock);
    TSlotFixture::TearDown();
  }

  // An entry named Name holding Body (comment lines and sections).
  static std::string Entry(const std::string& Body, const std::string& Name = "Default") {
    return MakeEntryHeader(Name, "", ekEntry) + Body + "}\r\n";
  }

  static void Read(TCustomFractal& Target, const std::string& Body, TFractalLoadOptions Options,
                   const std::string& Name = "Default") {
    auto Reader = TParReader::CreateFromText(Entry(Body, Name));
    Target.ReadPar(*Reader, Options, nullptr, nullptr);
  }
  void Read(const std::string& Body, TFractalLoadOptions Options = AllOptions()) { Read(*Document, Body, Options); }

  static std::string Write(TCustomFractal& Source, TFractalSaveOptions Options = TFractalSaveOptions{fsSaveUIState}) {
    TParWriter Writer;
    Source.WritePar(Writer, Options);
    return Writer.GetText();
  }
  std::string Write(TFractalSaveOptions Options = TFractalSaveOptions{fsSaveUIState}) { return Write(*Document, Options); }

  // The "fractal" section of a text: from its label up to the next label.
  static std::string FractalSection(const std::string& Text) {
    const size_t Start = Text.find("fractal:");
    if (Start == std::string::npos) return std::string();
    const size_t End = Text.find(":\r\n", Start + 8);
    const size_t LineStart = End == std::string::npos ? std::string::npos : Text.rfind("\r\n", End);
    return Text.substr(Start, LineStart == std::string::npos ? std::string::npos : LineStart + 2 - Start);
  }

  static TFractalLoadOptions AllOptions() {
    return TFractalLoadOptions{flLoadImageSize, flLoadResolution, flLoadGamma, flLoadAntiAliasing};
  }

  static std::string Today() { return DateToMDY(Now()); }

  // A plain layer section with its caption and extra keys.
  static std::string LayerSection(const std::string& Caption, const std::string& Keys = "") {
    return "layer:\r\n  caption=\"" + Caption + "\" " + Keys + "\r\nmapping:\r\n  center=0/0 magn=1\r\n";
  }

  TFakeEngineInstaller Engines;
  TCalculationClock PreviousClock = nullptr;
  std::unique_ptr<TStepFractal> Document;
};

}  // namespace

// Keys in their order with the values of a document that differs from every
// default; the comments come first, each line on its own.
TEST_F(FracMainPar, WritesTheCommentsAndTheSectionKeysInTheirOrder) {
  Document->SetComments("First line\r\nSecond line");
  Document->SetTitle("My \"quoted\" title");
  Document->ChangeImageSize(320, 200);
  Document->NewLayer("Top");
  Document->GetAnimationController().SetFrameCount(50);
  Document->GetAnimationController().SetCurrentFrame(3);
  Document->GetAnimationController().SetFrameDuration(200);
  Document->GetResolution()->SetText("72");
  Document->GetGamma()->SetText("1.8");
  Document->SetCreditsText("Bob;3/7/2009");
  Document->SetAntiAliasing(true);

  const std::string Text = Write();
  EXPECT_EQ(Text.substr(0, Text.find("fractal:")), "; First line\r\n; Second line\r\n");
  EXPECT_EQ(FractalSection(Text),
            "fractal:\r\n"
            "  title=\"My quoted title\" width=320 height=200 layers=2 active=0\r\n"
            "  frames=50 frame=3 fps=24 resolution=72 gamma=1.8\r\n"
            "  credits=\"Bob;3/7/2009\" antialiasing=yes\r\n");
}

// A new document writes only what every document has.
TEST_F(FracMainPar, DefaultsAreNotWritten) {
  Document->SetComments("");
  const std::string Section = FractalSection(Write(TFractalSaveOptions{fsSaveNoCredits}));
  EXPECT_EQ(Section, "fractal:\r\n  title=\"\" width=" + std::to_string(Document->GetImageWidth()) +
                         " height=" + std::to_string(Document->GetImageHeight()) + " layers=1\r\n");
}

// The limits below which a value counts as its default.
TEST_F(FracMainPar, ValuesNearTheirDefaultsAreNotWritten) {
  struct TCase {
    std::string Resolution, Gamma;
    int32_t FrameDuration;
    std::vector<std::string> Written, Absent;
  };
  const TCase Cases[] = {
      {"300.0000005", "2.2000000005", 160, {}, {"resolution", "gamma", "fps"}},
      {"300.00001", "2.20001", 159, {"resolution=300.00001", "gamma=2.20001", "fps=30.188679245283"}, {}},
      {"10000", "0.1", 161, {"resolution=10000", "gamma=0.1", "fps=29.813664596273"}, {}},
  };
  for (const TCase& Case : Cases) {
    Document->GetResolution()->SetText(Case.Resolution);
    Document->GetGamma()->SetText(Case.Gamma);
    Document->GetAnimationController().SetFrameDuration(Case.FrameDuration);
    const std::string Section = FractalSection(Write());
    for (const std::string& Key : Case.Written) EXPECT_NE(Section.find(" " + Key), std::string::npos) << Key;
    for (const std::string& Key : Case.Absent) EXPECT_EQ(Section.find(" " + Key), std::string::npos) << Key;
  }
}

// The timeline keys stay out of a text written without animation.
TEST_F(FracMainPar, AWriterWithoutAnimationGetsNoTimelineKeys) {
  Document->GetAnimationController().SetFrameCount(50);
  Document->GetAnimationController().SetCurrentFrame(3);
  Document->GetAnimationController().SetFrameDuration(200);
  TParWriter Writer;
  Writer.SetCurrentValuesOnly(true);
  Document->WritePar(Writer, TFractalSaveOptions{});
  const std::string Section = FractalSection(Writer.GetText());
  for (const char* Key : {" frames=", " frame=", " fps="}) EXPECT_EQ(Section.find(Key), std::string::npos) << Key;
  EXPECT_EQ(Section.find(" active="), std::string::npos) << "no UI state asked for";
}

// A document with a group, a mask and keys on the timeline reads back into
// a fresh document that writes the same text.
TEST_F(FracMainPar, ReadsBackWhatItWrote) {
  Read("; Round trip\r\nfractal:\r\n  title=\"Round trip\" width=96 height=64 layers=2 active=1\r\n"
       "group:\r\n  caption=\"Group\" items=2\r\n" +
       LayerSection("Inner") + LayerSection("Mask") + LayerSection("Bottom"));
  ASSERT_EQ(Document->GetItems().GetCount(), 4);
  auto* Mask = dynamic_cast<TLayer*>(Document->GetItems().GetItem(2));
  auto* Inner = dynamic_cast<TLayer*>(Document->GetItems().GetItem(1));
  ASSERT_NE(Mask, nullptr);
  ASSERT_NE(Inner, nullptr);
  TAnimationController* Controller = &Document->GetAnimationController();
  Document->BeginUpdate();
  Mask->SetMask(lmMask);
  Controller->SetFrameCount(20);
  Controller->SetAnimate(true);
  Controller->SetCurrentFrame(10);
  Inner->GetOpacity()->SetValue(40);
  Document->GetResolution()->SetText("150");
  Controller->SetCurrentFrame(5);
  Controller->SetAnimate(false);
  Document->EndUpdate("");
  const std::string First = Write();
  ASSERT_NE(First.find("mask="), std::string::npos);

  auto CopyPtr = MakeFractal<TStepFractal>();
  TStepFractal& Copy = *CopyPtr;
  Read(Copy, First, AllOptions());
  EXPECT_EQ(Write(Copy), First);
  EXPECT_EQ(Copy.GetTitle(), "Round trip");
  EXPECT_EQ(Copy.GetComments(), "Round trip");
  EXPECT_EQ(Copy.GetImageWidth(), 96);
  EXPECT_EQ(Copy.GetImageHeight(), 64);
  EXPECT_EQ(Copy.GetActiveIndex(), 1);
  ASSERT_EQ(Copy.GetItems().GetCount(), 4);
  EXPECT_NE(dynamic_cast<TLayerGroup*>(Copy.GetItems().GetItem(0)), nullptr);
  EXPECT_EQ(Copy.GetItems().GetItem(2)->GetMask(), lmMask);
  EXPECT_EQ(Copy.GetAnimationController().GetFrameCount(), 20);
  EXPECT_EQ(Copy.GetAnimationController().GetCurrentFrame(), 5);
  auto* Resolution = dynamic_cast<IAnimatedObject*>(Copy.GetResolution());
  ASSERT_NE(Resolution, nullptr);
  EXPECT_EQ(Resolution->GetKeyCount(), dynamic_cast<IAnimatedObject*>(Document->GetResolution())->GetKeyCount());
  EXPECT_GE(Resolution->GetKeyCount(), 1) << "the resolution keeps its keys";
  EXPECT_EQ(Copy.GetResolution()->GetText(), Document->GetResolution()->GetText());
  Copy.GetAnimationController().SetCurrentFrame(10);
  EXPECT_EQ(Copy.GetResolution()->GetText(), "150");
}

// The older form: "numlayers", "author" and "created"; the bottom layer
// then merges normally, fully opaque and not transparent.
TEST_F(FracMainPar, ReadsTheOlderFormOfTheSection) {
  Read("fractal:\r\n  width=64 height=48 numlayers=2 author=\"Bob\" created=\"March 7, 2009\"\r\n" +
       LayerSection("Top") + LayerSection("Bottom", "opacity=30 mergemode=multiply transparent=yes"));
  ASSERT_EQ(Document->GetItems().GetCount(), 2);
  auto* Bottom = dynamic_cast<TLayer*>(Document->GetItems().GetItem(1));
  ASSERT_NE(Bottom, nullptr);
  EXPECT_EQ(Bottom->GetMergeMode()->GetValue(), mmNormal);
  EXPECT_EQ(Bottom->GetOpacity()->GetValue(), 100);
  EXPECT_FALSE(Bottom->IsTransparent());
  EXPECT_EQ(Document->GetCreditsText(), "Bob;3/7/2009");
}

// The stored aspect ratio fitted into the current size, in 64-bit products.
TEST_F(FracMainPar, FitsTheStoredAspectRatioIntoTheCurrentSize) {
  struct TCase {
    int32_t Width, Height, StoredWidth, StoredHeight, ExpectedWidth, ExpectedHeight;
  };
  const TCase Cases[] = {
      {640, 480, 800, 400, 640, 320},
      {640, 480, 400, 800, 240, 480},
      {640, 480, 640, 480, 640, 480},
      {300, 200, 2000000000, 1000000001, 300, 150},
      {300, 200, 1000000001, 2000000000, 100, 200},
  };
  for (const TCase& Case : Cases) {
    Document->ChangeImageSize(Case.Width, Case.Height);
    Read("fractal:\r\n  width=" + std::to_string(Case.StoredWidth) + " height=" + std::to_string(Case.StoredHeight) +
             " layers=1\r\n" + LayerSection("Layer"),
         TFractalLoadOptions{flUseAspectRatio});
    EXPECT_EQ(Document->GetImageWidth(), Case.ExpectedWidth) << Case.StoredWidth << " x " << Case.StoredHeight;
    EXPECT_EQ(Document->GetImageHeight(), Case.ExpectedHeight) << Case.StoredWidth << " x " << Case.StoredHeight;
  }
  Read("fractal:\r\n  width=40 height=30 layers=1\r\n" + LayerSection("Layer"), TFractalLoadOptions{});
  EXPECT_EQ(Document->GetImageWidth(), 100) << "no size option keeps the size";
  Read("fractal:\r\n  width=40 height=30 layers=1\r\n" + LayerSection("Layer"), TFractalLoadOptions{flLoadImageSize});
  EXPECT_EQ(Document->GetImageWidth(), 40);
  EXPECT_EQ(Document->GetImageHeight(), 30);
}

// Resolution and gamma are read only when asked for, and only within their
// ranges.
TEST_F(FracMainPar, ResolutionAndGammaKeepTheirRanges) {
  struct TCase {
    std::string Keys;
    TFractalLoadOptions Options;
    std::string Resolution, Gamma;
  };
  const TCase Cases[] = {
      {"resolution=0.5 gamma=11", AllOptions(), "300", "2.2"},
      {"resolution=10000 gamma=0.1", AllOptions(), "10000", "0.1"},
      {"resolution=1 gamma=10", AllOptions(), "1", "10"},
      {"resolution=72 gamma=1.5", TFractalLoadOptions{}, "1", "10"},
      {"", TFractalLoadOptions{flLoadResolution, flLoadGamma}, "300", "2.2"},
  };
  for (const TCase& Case : Cases) {
    Read("fractal:\r\n  layers=1 " + Case.Keys + "\r\n" + LayerSection("Layer"), Case.Options);
    EXPECT_EQ(Document->GetResolution()->GetText(), Case.Resolution) << Case.Keys;
    EXPECT_EQ(Document->GetGamma()->GetText(), Case.Gamma) << Case.Keys;
  }
}

// Anti-aliasing is written only when on, and read only when asked for; an
// entry without the key turns it off.
TEST_F(FracMainPar, AntiAliasingIsWrittenOnlyWhenOn) {
  EXPECT_EQ(Write().find("antialiasing"), std::string::npos);
  Read("fractal:\r\n  layers=1 antialiasing=yes\r\n" + LayerSection("Layer"));
  EXPECT_TRUE(Document->GetAntiAliasing());
  EXPECT_NE(FractalSection(Write()).find(" antialiasing=yes"), std::string::npos);
  Read("fractal:\r\n  layers=1\r\n" + LayerSection("Layer"), TFractalLoadOptions{flLoadImageSize});
  EXPECT_TRUE(Document->GetAntiAliasing()) << "not asked for";
  Read("fractal:\r\n  layers=1\r\n" + LayerSection("Layer"));
  EXPECT_FALSE(Document->GetAntiAliasing());
}

// The active item is written with the UI state and read clamped to the
// items.
TEST_F(FracMainPar, TheActiveItemIsClampedToTheItems) {
  const std::string Layers = LayerSection("A") + LayerSection("B") + LayerSection("C");
  for (const auto& [Active, Expected] : std::vector<std::pair<std::string, int32_t>>{{"1", 1}, {"99", 2}, {"-4", 0}}) {
    Read("fractal:\r\n  layers=3 active=" + Active + "\r\n" + Layers);
    EXPECT_EQ(Document->GetActiveIndex(), Expected) << Active;
    EXPECT_EQ(Document->GetActiveItem(), Document->GetItems().GetItem(Expected)) << Active;
    EXPECT_NE(FractalSection(Write()).find(" active=" + std::to_string(Expected)), std::string::npos);
  }
  EXPECT_EQ(FractalSection(Write(TFractalSaveOptions{})).find(" active="), std::string::npos);
}

// The timeline keys: their defaults outside animation mode, the
// controller's own values inside it; a frame count below -1 is left alone.
TEST_F(FracMainPar, ReadsTheTimelineKeys) {
  TAnimationController* Controller = &Document->GetAnimationController();
  Read("fractal:\r\n  layers=1 frames=40 frame=7 fps=24\r\n" + LayerSection("Layer"));
  EXPECT_EQ(Controller->GetFrameCount(), 40);
  EXPECT_EQ(Controller->GetCurrentFrame(), 7);
  EXPECT_EQ(Controller->GetFrameDuration(), 200);

  auto Animated = TParReader::CreateFromText(Entry("fractal:\r\n  layers=1\r\n" + LayerSection("Layer")));
  Animated->SetAnimate(true);
  Document->ReadPar(*Animated, AllOptions(), nullptr, nullptr);
  EXPECT_EQ(Controller->GetFrameCount(), 40);
  EXPECT_EQ(Controller->GetCurrentFrame(), 7);
  EXPECT_EQ(Controller->GetFrameDuration(), 200);

  Read("fractal:\r\n  layers=1\r\n" + LayerSection("Layer"));
  EXPECT_EQ(Controller->GetFrameCount(), 100);
  EXPECT_EQ(Controller->GetCurrentFrame(), 1);
  EXPECT_EQ(Controller->GetFrameDuration(), 160);

  Read("fractal:\r\n  layers=1 frames=-7\r\n" + LayerSection("Layer"));
  EXPECT_EQ(Controller->GetFrameCount(), 100);
}

// The title comes from the entry's name unless the section names one; the
// comment lines become the comments, joined with CR LF.
TEST_F(FracMainPar, TitleAndCommentsComeFromTheEntry) {
  Read(*Document, "; One\r\n;   Two\r\nfractal:\r\n  layers=1\r\n" + LayerSection("Layer"), AllOptions(),
       "My_Entry_Name");
  EXPECT_EQ(Document->GetTitle(), "My Entry Name");
  EXPECT_EQ(Document->GetComments(), "One\r\nTwo");
  Read(*Document, "fractal:\r\n  title=\"Given\" layers=1\r\n" + LayerSection("Layer"), AllOptions(), "My_Entry");
  EXPECT_EQ(Document->GetTitle(), "Given");
  EXPECT_EQ(Document->GetComments(), "");
}

// "$CALCTIME" in any letter case becomes the calculation time, marked as an
// estimate while a layer can still go on.
TEST_F(FracMainPar, CommentLinesShowTheCalculationTime) {
  auto Finished = MakeFractal<TStepFractal>();
  ASSERT_TRUE(Finished->IsFinished());
  Finished->SetComments("Took $calctime.\r\nAgain: $CalcTime and $CALCTIME");
  const std::string Text = Write(*Finished);
  EXPECT_EQ(Text.substr(0, Text.find("fractal:")),
            "; Took 0:00:00.00.\r\n; Again: 0:00:00.00 and 0:00:00.00\r\n");
  EXPECT_EQ(Finished->ExpandCommentLine("no time"), "no time");

  // The stand-in engines of this one never end the calculation that the
  // resize started.
  ASSERT_FALSE(Document->IsFinished());
  ClockTime += 1500.0 / MSecsPerDay;
  EXPECT_EQ(Document->ExpandCommentLine("Took $CALCTIME"), "Took 0:00:01.50 (estimated)");
}

// Bad text fails at its place; what was read stays, and the update and the
// layer list's batch are over.
TEST_F(FracMainPar, BadTextFailsAtItsPlace) {
  struct TCase {
    std::string Body;
    int32_t Line, Column;
  };
  const std::string Layer = LayerSection("Layer");
  const TCase Cases[] = {
      // Past the value that fails (line 1 holds the entry's name).
      {"fractal:\r\n  title=\"Kept\" width=0 layers=1\r\n" + Layer, 3, 23},
      {"fractal:\r\n  title=\"Kept\" height=-5 layers=1\r\n" + Layer, 3, 25},
      {"fractal:\r\n  title=\"Kept\" width=abc layers=1\r\n" + Layer, 3, 25},
      {"fractal:\r\n  title=\"Kept\" fps=fast layers=1\r\n" + Layer, 3, 24},
      {"fractal:\r\n  title=\"Kept\" layers=1.5\r\n" + Layer, 4, 1},
      // After the layers that were read, or past the first label.
      {"fractal:\r\n  title=\"Kept\" layers=0\r\n" + Layer, 5, 1},
      {"fractal:\r\n  title=\"Kept\"\r\n" + Layer, 5, 1},
      {"layer:\r\n  caption=\"Kept\"\r\n", 3, 1},
  };
  for (const TCase& Case : Cases) {
    try {
      Read(Case.Body);
      ADD_FAILURE() << "accepted: " << Case.Body;
    } catch (const EInvalidParFile& E) {
      EXPECT_NE(std::string(E.GetMessage()).find(Format("(%d:%d)", {Case.Line, Case.Column})), std::string::npos)
          << E.GetMessage() << "\r\n" << Case.Body;
    }
    EXPECT_FALSE(Document->IsUpdating());
    EXPECT_EQ(Document->GetLayers().GetUpdateCount(), 0);
    if (Case.Body.rfind("fractal:", 0) == 0) {
      EXPECT_EQ(Document->GetTitle(), "Kept") << Case.Body;
    }
  }
  EXPECT_EQ(Document->GetItems().GetCount(), 0) << "a list of no layers stays as read";
}

// Text that asks for more than a document may hold (a few kilobytes asking
// for gigabytes) fails with the limit it passed, before the item or size
// beyond it is made; the update and the batch are over. Lowered limits keep
// the cases that make layers small; the others meet the program's own.
TEST_F(FracMainPar, TextBeyondTheDocumentsLimitsFailsWithTheLimit) {
  const TDocumentLimits Defaults;
  constexpr int32_t Max = 8;
  const TDocumentLimits Lowered{Max, Defaults.MaxImageSide, 0};
  // With an item: a layer's reading takes the label of an empty section
  // after its own as its own.
  const std::string Layer = "layer:\r\n  caption=L\r\n";
  std::string Layers;
  for (int32_t I = 0; I < Max; ++I) Layers += Layer;
  // Four times the limit in groups each within it.
  std::string Groups;
  for (int32_t I = 0; I < 4; ++I) Groups += Format("group:\r\n  items=%d\r\n", {Max}) + Layers;
  struct TCase {
    std::string Name;
    TDocumentLimits Limits;
    std::string Body, Shown;
  };
  const TCase Cases[] = {
      {"a side of four times the largest", Defaults, "fractal:\r\n  width=4000000 height=3 layers=1\r\n" + Layer,
       "wider or taller than 1000000 pixels"},
      {"sides within the limit that no memory holds", Defaults,
       "fractal:\r\n  width=1000000 height=1000000 antialiasing=yes layers=1\r\n" + Layer, "more memory than"},
      {"a count of four times the largest", Defaults, "fractal:\r\n  layers=4000\r\n" + Layer,
       "more than 1000 layers"},
      {"groups that hold four times the limit", Lowered, "fractal:\r\n  layers=4\r\n" + Groups,
       Format("more than %d layers", {Max})},
      // The memory of three layers of the document's 64 x 48 pixels.
      {"more layers than the memory holds", {Max, Defaults.MaxImageSide, 3 * 64 * 48 * 2},
       Format("fractal:\r\n  layers=%d\r\n", {Max}) + Layers, "more memory than"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TDocumentLimitsScope Limits(Case.Limits);
    auto Target = MakeFractal<TStepFractal>();
    Target->ChangeImageSize(64, 48);
    try {
      Read(*Target, Case.Body, AllOptions());
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidParFile& E) {
      EXPECT_NE(std::string(E.GetMessage()).find("Invalid parameter set. "), std::string::npos) << E.GetMessage();
      EXPECT_NE(std::string(E.GetMessage()).find(Case.Shown), std::string::npos) << E.GetMessage();
    }
    EXPECT_LE(Target->GetItems().GetCount(), Case.Limits.MaxLayerItems);
    EXPECT_EQ(std::make_pair(Target->GetImageWidth(), Target->GetImageHeight()), std::make_pair(64, 48));
    EXPECT_FALSE(Target->IsUpdating());
    EXPECT_EQ(Target->GetLayers().GetUpdateCount(), 0);
  }

  // At the limit, and read again into the document that holds it.
  const TDocumentLimitsScope Limits(Lowered);
  for (int32_t Pass = 0; Pass < 2; ++Pass) {
    Read(Format("fractal:\r\n  layers=%d\r\n", {Max}) + Layers);
    EXPECT_EQ(Document->GetItems().GetCount(), Max);
  }
}

// Progress is 0 before reading and 100 after the layers; a cancel is no
// error, and the update ends.
TEST_F(FracMainPar, ReportsProgressAndStopsSilentlyOnCancel) {
  struct TLog {
    std::vector<int32_t> Percents;
    int32_t CancelAt = -1;
    static void Callback(void* Data, TObject* /*Sender*/, int32_t Percent) {
      auto* Log = static_cast<TLog*>(Data);
      Log->Percents.push_back(Percent);
      if (Percent == Log->CancelAt) throw EAbort();
    }
  };
  const std::string Body = "fractal:\r\n  title=\"Read\" layers=2\r\n" + LayerSection("A") + LayerSection("B");
  TLog Log;
  auto Reader = TParReader::CreateFromText(Entry(Body));
  Document->ReadPar(*Reader, AllOptions(), &TLog::Callback, &Log);
  ASSERT_GE(Log.Percents.size(), 2u);
  EXPECT_EQ(Log.Percents.front(), 0);
  EXPECT_EQ(Log.Percents.back(), 100);
  EXPECT_EQ(Document->GetItems().GetCount(), 2);

  TLog Cancel;
  Cancel.CancelAt = 0;
  Reader = TParReader::CreateFromText(Entry("fractal:\r\n  title=\"Cancelled\" layers=1\r\n" + LayerSection("C")));
  EXPECT_NO_THROW(Document->ReadPar(*Reader, AllOptions(), &TLog::Callback, &Cancel));
  EXPECT_FALSE(Document->IsUpdating());
  EXPECT_EQ(Document->GetLayers().GetUpdateCount(), 0);
  EXPECT_EQ(Document->GetItems().GetCount(), 2) << "the layers were not read";
}

// Only the selected items, without comments and section.
TEST_F(FracMainPar, WritesOnlyTheSelectedLayersWhenAsked) {
  Read("; Comment\r\nfractal:\r\n  layers=3\r\n" + LayerSection("A") + LayerSection("B") + LayerSection("C"));
  Document->GetItems().GetItem(0)->SetSelected(false);
  Document->GetItems().GetItem(1)->SetSelected(true);
  Document->GetItems().GetItem(2)->SetSelected(true);
  Document->MarkedText = "-";
  const std::string Text = Write(TFractalSaveOptions{fsSaveSelectedLayersOnly, fsSaveUIState});
  EXPECT_EQ(Text.find("fractal:"), std::string::npos);
  EXPECT_EQ(Text.find(';'), std::string::npos);
  EXPECT_EQ(Text.find("\"A\""), std::string::npos);
  EXPECT_NE(Text.find("\"B\""), std::string::npos);
  EXPECT_NE(Text.find("\"C\""), std::string::npos);
  EXPECT_EQ(Text.find("selected="), std::string::npos) << "relative paths only, no UI state";
  EXPECT_EQ(Document->MarkedText, "-") << "nothing is marked saved";
}

// The document is marked saved once the section is written, before the
// layers.
TEST_F(FracMainPar, MarksTheDocumentSavedAfterTheSection) {
  const std::string Text = Write(TFractalSaveOptions{fsSavingToFile, fsSaveUIState});
  EXPECT_TRUE(Document->MarkedOptions.Contains(fsSavingToFile));
  EXPECT_NE(Document->MarkedText.find("fractal:"), std::string::npos);
  EXPECT_EQ(Document->MarkedText.find("layer:"), std::string::npos);
  EXPECT_NE(Text.find("layer:"), std::string::npos);
}

// The credits text: newest first, dates without leading zeros; pairs that
// lack a readable date are skipped, a pair without a name is kept.
TEST_F(FracMainPar, ReadsAndWritesTheCreditsText) {
  struct TCase {
    std::string Text, Expected;
  };
  const TCase Cases[] = {
      {"Bob;3/7/2009;Carol;12/25/2010", "Bob;3/7/2009;Carol;12/25/2010"},
      {"Bob;03/07/2009", "Bob;3/7/2009"},
      {"Bob;13/45/2009", ""},
      {"Bob;;Carol;1/2/2010", "Carol;1/2/2010"},
      {";1/2/2010;Carol;1/3/2010", ";1/2/2010;Carol;1/3/2010"},
      {";;Carol;1/3/2010", "Carol;1/3/2010"},
      {"Bob;1/2/2010;Carol", "Bob;1/2/2010"},
      {"Bob;yesterday", ""},
      {"", ""},
  };
  for (const TCase& Case : Cases) {
    Document->SetCreditsText(Case.Text);
    EXPECT_EQ(Document->GetCreditsText(), Case.Expected) << Case.Text;
    const std::string Section = FractalSection(Write());
    if (Case.Expected.empty())
      EXPECT_EQ(Section.find("credits="), std::string::npos) << Case.Text;
    else
      EXPECT_NE(Section.find("credits=\"" + Case.Expected + "\""), std::string::npos) << Case.Text;
  }
  Document->SetCreditsText("Bob;3/7/2009");
  EXPECT_EQ(FractalSection(Write(TFractalSaveOptions{fsSaveNoCredits})).find("credits="), std::string::npos);
  Read("fractal:\r\n  layers=1 credits=\"Dan;5/6/2007;Eve;1/1/2001\"\r\n" + LayerSection("Layer"));
  ASSERT_EQ(Document->GetCreditCount(), 2);
  EXPECT_EQ(Document->GetCredit(0)->GetName(), "Dan");
  EXPECT_EQ(Document->GetCredit(1)->GetDate(), EncodeDate(2001, 1, 1));
}

// With no owner configured a new document's credit has no name; written,
// read into another document and written again it gives the same text, as
// do credits without a name among named ones.
TEST_F(FracMainPar, CreditsWithoutANameSurviveARoundTrip) {
  GetConfigManager()->GetGeneral()->Owner = "";
  auto Fresh = MakeFractal<TStepFractal>();
  Fresh->ChangeImageSize(64, 48);
  const std::string Dated = ";" + Today();
  for (const std::string& Credits : {std::string(), std::string("Bob;3/7/2009;;1/1/2001;Carol;2/2/2002")}) {
    SCOPED_TRACE(Credits);
    if (!Credits.empty()) Fresh->SetCreditsText(Credits);
    const std::string First = Write(*Fresh);
    EXPECT_NE(FractalSection(First).find("credits=\"" + (Credits.empty() ? Dated : Credits) + "\""),
              std::string::npos)
        << First;
    auto Copy = MakeFractal<TStepFractal>();
    Copy->SetCreditsText("Dan;5/6/2007");
    Read(*Copy, First, AllOptions());
    EXPECT_EQ(Write(*Copy), First);
  }
}

// One credit is renamed or re-dated; several are replaced by one.
TEST_F(FracMainPar, SetsAuthorAndCreationDate) {
  ASSERT_EQ(Document->GetCreditCount(), 1);
  EXPECT_EQ(Document->GetCreditsText(), "Alice;" + Today());

  Document->SetCreditsText("Bob;3/7/2009");
  Document->SetAuthor("Carol");
  EXPECT_EQ(Document->GetCreditsText(), "Carol;3/7/2009");
  Document->SetCreated("march 8,2009");
  EXPECT_EQ(Document->GetCreditsText(), "Carol;3/8/2009");
  Document->SetCreated("8 March 2009");
  EXPECT_EQ(Document->GetCreditsText(), "Carol;3/8/2009") << "not a date: unchanged";

  Document->SetCreditsText("Bob;3/7/2009;Carol;12/25/2010");
  Document->SetAuthor("Dan");
  EXPECT_EQ(Document->GetCreditsText(), "Dan;" + Today());
  Document->SetCreditsText("Bob;3/7/2009;Carol;12/25/2010");
  Document->SetCreated("January 5, 2024");
  EXPECT_EQ(Document->GetCreditsText(), "Alice;1/5/2024");

  Document->SetCreditsText("Bob;3/7/2009;Carol;12/25/2010");
  Document->ResetCredits();
  EXPECT_EQ(Document->GetCreditsText(), "Alice;" + Today());
}

// Every processed change names its author: a new author comes first, a
// repeated change by the newest author only moves the date, and a change
// back to an earlier author's state removes the later authors.
TEST_F(FracMainPar, TheCreditsFollowTheChanges) {
  Document->SetCreditsText("Bob;3/7/2009");
  Document->SetCreditsTracking(true);
  Document->SetTitle("Bob's title");
  EXPECT_EQ(Document->GetCreditsText(), "Alice;" + Today() + ";Bob;3/7/2009");
  Document->SetTitle("Alice's title");
  EXPECT_EQ(Document->GetCreditCount(), 2) << "the same author again";

  GetConfigManager()->GetGeneral()->Owner = "ALICE";
  Document->SetTitle("Alice's other title");
  EXPECT_EQ(Document->GetCreditCount(), 2) << "names compare without case";
  EXPECT_EQ(Document->GetCredit(0)->GetName(), "ALICE");

  GetConfigManager()->GetGeneral()->Owner = "Carol";
  Document->SetTitle("Carol's title");
  EXPECT_EQ(Document->GetCreditsText(), "Carol;" + Today() + ";ALICE;" + Today() + ";Bob;3/7/2009");

  Document->SetTitle("Alice's other title");
  EXPECT_EQ(Document->GetCreditsText(), "ALICE;" + Today() + ";Bob;3/7/2009")
      << "back to the state that Alice left";

  Document->SetCreditsTracking(false);
  Document->SetTitle("Untracked");
  EXPECT_EQ(Document->GetCreditCount(), 2);
}

// Going back to an undo step of an earlier author gives that step's
// credits; the later authors are gone.
TEST_F(FracMainPar, UndoingToAnEarlierAuthorsStateRemovesTheLaterCredits) {
  Document->SetCreditsTracking(true);
  Document->SetTitle("Alice's title");
  const size_t AliceStep = Document->Steps.size() - 1;
  GetConfigManager()->GetGeneral()->Owner = "Bob";
  Document->BeginUpdate();
  Document->SetTitle("Bob's title");
  Document->Changed(fhAdd, "Title");
  Document->EndUpdate("");
  ASSERT_EQ(Document->GetCreditCount(), 2);

  Document->RestoreStep(AliceStep);
  EXPECT_EQ(Document->GetTitle(), "Alice's title");
  EXPECT_EQ(Document->GetCreditsText(), "Alice;" + Today());

  // Bob changes it again: he is the newest author once more.
  Document->SetTitle("Bob's second title");
  EXPECT_EQ(Document->GetCreditsText(), "Bob;" + Today() + ";Alice;" + Today());
}

namespace {

// What the importer stand-in was handed.
struct TImportCall {
  TCustomFractal* Fractal = nullptr;
  std::string FirstKey, FirstValue, NextKey;
  bool UseImageSize = false;
  void* ProgressData = nullptr;
};
TImportCall LastImport;

void RecordImport(TCustomFractal& Fractal, TParReader& Reader, const std::string& FirstKey, bool UseImageSize,
                  TLoadProgressCallback /*Progress*/, void* ProgressData) {
  LastImport = {&Fractal, FirstKey, Reader.GetValue(), Reader.ReadItem(), UseImageSize, ProgressData};
  Fractal.SetTitle("Imported");
}

}  // namespace

// An entry that begins with an item is a foreign one: it goes to the
// importer when one is installed, and is invalid otherwise.
TEST_F(FracMainPar, AnEntryThatBeginsWithAnItemGoesToTheImporter) {
  const std::string Foreign = "reset=2004 type=mandel\r\ncorners=-2/2/-1.5/1.5\r\n";
  const TFractintImportProc Previous = SetFractintImporter(nullptr);
  try {
    Read(Foreign);
    ADD_FAILURE() << "read without an importer";
  } catch (const EInvalidParFile& E) {
    EXPECT_NE(std::string(E.GetMessage()).find("(2:11)"), std::string::npos) << E.GetMessage();
  }
  EXPECT_FALSE(Document->IsUpdating());

  SetFractintImporter(&RecordImport);
  LastImport = {};
  int32_t Data = 0;
  auto Reader = TParReader::CreateFromText(Entry(Foreign));
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, &Data);
  EXPECT_EQ(LastImport.Fractal, Document.get());
  EXPECT_EQ(LastImport.FirstKey, "reset");
  EXPECT_EQ(LastImport.FirstValue, "2004");
  EXPECT_EQ(LastImport.NextKey, "type");
  EXPECT_TRUE(LastImport.UseImageSize);
  EXPECT_EQ(LastImport.ProgressData, &Data);
  EXPECT_EQ(Document->GetTitle(), "Imported");
  EXPECT_FALSE(Document->IsUpdating());
  EXPECT_EQ(Document->GetLayers().GetUpdateCount(), 0);

  Reader = TParReader::CreateFromText(Entry(Foreign));
  Document->ReadPar(*Reader, TFractalLoadOptions{flUseAspectRatio}, nullptr, nullptr);
  EXPECT_FALSE(LastImport.UseImageSize);
  SetFractintImporter(Previous);
}

// A resolution with keys is written whatever its value at the current
// frame, so that the keys are not lost where it shows the default.
TEST_F(FracMainPar, AResolutionWithKeysIsWrittenAlsoAtTheDefault) {
  TAnimationController& Controller = Document->GetAnimationController();
  Controller.SetFrameCount(20);
  Controller.SetAnimate(true);
  Controller.SetCurrentFrame(10);
  Document->GetResolution()->SetText("150");
  Controller.SetCurrentFrame(1);
  Document->GetResolution()->SetText("300");
  Controller.SetAnimate(false);
  ASSERT_EQ(Document->GetResolution()->GetText(), "300");
  const std::string Text = Write();
  EXPECT_NE(FractalSection(Text).find(" resolution="), std::string::npos);

  auto Copy = MakeFractal<TStepFractal>();
  Read(*Copy, Text, AllOptions());
  Copy->GetAnimationController().SetCurrentFrame(10);
  EXPECT_EQ(Copy->GetResolution()->GetText(), "150");
}
