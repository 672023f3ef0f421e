// The formula parameter panel in a shown form: requests made while one
// event is handled come back as posted passes of which only the first reads
// the values, a scroll lays out the rows that entered the view, and a named
// heading shows its bold caption, its line to the right edge and its arrow.
// Over a document with a plug-in and an image parameter: the stretched
// preview of a double-scale image inside its frame, and a class chosen in
// the browser reaching the parameter only once the loop delivers the loader.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompClassCompiler.h"
#include "compiler/CompErrors.h"
#include "compiler/CompImages.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompX86CodeGenerator.h"
#include "entries/CompEntries.h"
#include "fractal/FracAbstractFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracPersistent.h"
#include "general/GenUtils.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/graphics/Graphics.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/ControlSet.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/controls/FormGuiTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiFormulaInterface.h"
#include "ui/UiFormulaInterfaceEditors.h"

namespace {

// Records the request mode each pass found.
class TGuiListsPanel : public TFormulaInterface {
public:
  using TFormulaInterface::TFormulaInterface;
  TParamList* List = nullptr;
  mutable std::vector<uint8_t> Passes;

protected:
  std::vector<TParamList*> SlotParamLists() const override {
    Passes.push_back(GetUpdateMode());
    return {List};
  }
};

class FormulaInterfaceGuiTest : public FormGuiTest {
protected:
  FormulaInterfaceGuiTest() : FormGuiTest("Parameters", 320, 200) {}
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../ui/Resources");
    StartControls();
    StartControlSet();
    StartAnimCtrls();
    StartFormulaInterface();
  }
  static void TearDownTestSuite() {
    EndFormulaInterface();
    EndAnimCtrls();
    FormGuiTest::TearDownTestSuite();
  }
};

}  // namespace

TEST_F(FormulaInterfaceGuiTest, PostedPassesScrollingAndANamedHeading) {
  // A named heading, then 20 floats.
  TParamInfoList Infos;
  auto Heading = std::make_unique<THeadingParamInfo>("h", TSourcePosition{});
  Heading->SetCaption("Bailout");
  Infos.Add(std::move(Heading));
  for (int32_t I = 0; I < 20; ++I) {
    auto Info = std::make_unique<TFloatParamInfo>("f" + std::to_string(I), TSourcePosition{});
    Info->SetCaption("F" + std::to_string(I));
    Infos.Add(std::move(Info));
  }
  TAnimationContainer Container(GetDummyAnimationController());
  TParamList List(&Container);
  List.Build(&Infos);

  auto* Panel = new TGuiListsPanel(Form);
  Panel->List = &List;
  Panel->SetAlign(alClient);
  Panel->SetParent(Form);
  ShowActive();
  PumpUntilIdle();
  Panel->Passes.clear();

  // Three requests in one event: the first pass reads the values, the
  // others only place the rows again.
  Panel->RequestLayout(umValues, nullptr);
  Panel->RequestLayout(umLayout, nullptr);
  Panel->RequestLayout(umLayout, nullptr);
  EXPECT_TRUE(Panel->Passes.empty()) << "nothing before the posted messages arrive";
  ASSERT_TRUE(PumpUntil([&] { return Panel->Passes.size() >= 3; }));
  PumpUntilIdle();
  // The first three passes are the requests'; a window that settles its
  // size afterwards (the scroll bar appearing) may ask for one more layout,
  // never for the values again.
  ASSERT_GE(Panel->Passes.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(Panel->Passes.begin(), Panel->Passes.begin() + 3),
            (std::vector<uint8_t>{umValues, umNone, umNone}));
  EXPECT_EQ(std::count(Panel->Passes.begin(), Panel->Passes.end(), uint8_t(umValues)), 1);
  const int32_t Shown = Panel->GetInterfaceCount();
  TParam* LastShown = Panel->GetInterface(Shown - 1)->Current();

  // A scroll by three rows: the rows that entered the view get editors.
  Panel->GetVertScrollBar().SetPosition(72);
  Panel->Perform(WM_VSCROLL, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Panel->GetInterface(Panel->GetInterfaceCount() - 1)->Current() != LastShown; }));
  PumpUntilIdle();
  // The heading's row (of no fixed height) keeps its editor; F0 left.
  EXPECT_EQ(Panel->GetInterface(0)->Current(), List.GetParam(0));
  EXPECT_NE(Panel->GetInterface(1)->Current(), List.GetParam(1));
  Panel->GetVertScrollBar().SetPosition(0);
  Panel->Perform(WM_VSCROLL, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Panel->GetInterface(0)->Current() == List.GetParam(0); }));
  PumpUntilIdle();

  // The heading: bold caption, the line from the caption to the right edge,
  // the arrow (expanded: pointing down).
  auto* Row = dynamic_cast<THeadingInterface*>(Panel->GetInterface(0));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->CaptionLabel->GetFont().GetStyle() & fsBold, fsBold);
  EXPECT_EQ(Row->CaptionLabel->GetCaption(), "Bailout");
  EXPECT_EQ(Row->Bevel->GetLeft() + Row->Bevel->GetWidth(), Panel->GetClientWidth() - 4);
  EXPECT_EQ(Row->GetFoldButton()->GetImageIndex(), 1);
  Form->Invalidate();
  PumpUntilIdle();
  TWindowShot Shot(Toplevel());
  Shot.SaveIfAsked("KX_FORMULA_INTERFACE_SHOT");
  ASSERT_NE(Shot.Pixbuf, nullptr);
  const TPoint Ground = InWindow(Panel, Panel->GetClientWidth() - 10, Row->Bevel->GetTop() + 4);
  const uint32_t Background = Shot.Pixel(Ground.X, Ground.Y);
  const auto InkIn = [&](TControl* Control, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    for (int32_t Y = Y0; Y < Y1; ++Y)
      for (int32_t X = X0; X < X1; ++X) {
        const TPoint P = InWindow(Panel, Control->GetLeft() + X, Control->GetTop() + Y);
        if (!RgbNear(Shot.Pixel(P.X, P.Y), Background, 24)) return true;
      }
    return false;
  };
  EXPECT_TRUE(InkIn(Row->GetFoldButton(), 2, 2, 14, 14)) << "the arrow";
  EXPECT_TRUE(InkIn(Row->CaptionLabel, 0, 0, Row->CaptionLabel->GetWidth(), Row->CaptionLabel->GetHeight()))
      << "the caption";
  const int32_t Middle = Row->Bevel->GetWidth() / 2;
  EXPECT_TRUE(InkIn(Row->Bevel, Middle - 2, 0, Middle + 2, 2)) << "the line";
}

namespace {

// The formula interface test's suite set-up is protected.
struct FormulaInterfaceGuiTestAccess : FormulaInterfaceGuiTest {
  using FormulaInterfaceGuiTest::SetUpTestSuite;
  using FormulaInterfaceGuiTest::TearDownTestSuite;
};

double DoubleBackingScale(TControl*) { return 2.0; }

class TGuiStoppedEngine : public TIdleCalculateEngine {
public:
  bool Stop() override { return true; }
};

// A document whose one layer has a plug-in parameter (classes of a library
// written for the test) and an image parameter, its panel in a shown form.
class FormulaPlugInGuiTest : public FormGuiTest, public TUiShellTestBase {
protected:
  FormulaPlugInGuiTest() : FormGuiTest("Plug-ins", 320, 320) { SetCalculateEngineMaker(&MakeStoppedEngine); }
  static std::shared_ptr<ICalculateEngine> MakeStoppedEngine(ICalculateEngineOwner*, TLayerStatistics*) {
    return std::make_shared<TGuiStoppedEngine>();
  }
  static void SetUpTestSuite() { FormulaInterfaceGuiTestAccess::SetUpTestSuite(); }
  static void TearDownTestSuite() { FormulaInterfaceGuiTestAccess::TearDownTestSuite(); }
  void TearDown() override {
    if (FScaled) SetBackingScaleSource(FFormerScale);
    FormulaClassBrowser() = FFormerBrowser;
    (void)TakeUnpostedClassParamLoader();
    FormGuiTest::TearDown();
    GetErrorManager()->SetSource(nullptr, "");
  }
  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string Path = Home.Folder + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }
  TAbstractFormula* Slot() {
    return dynamic_cast<TLayer&>(*Document->GetFractal()->GetItems().GetItem(0)).GetFormula();
  }
  std::string ClassOf() { return static_cast<TClassParam*>(Slot()->FindParamByPath("Shape"))->GetClass()->GetName(); }

  TFractalForm* Document = nullptr;
  TClassBrowseFunction FFormerBrowser = FormulaClassBrowser();
  TBackingScaleSource FFormerScale = nullptr;
  bool FScaled = false;
};

}  // namespace

TEST_F(FormulaPlugInGuiTest, TheGuideLinesPlaceTheStretchedPreviewAndAChoiceAppliedByTheLoop) {
  SetClassCompilerClass(&TClassCompiler::Make);
  (void)X86CodeGeneratorClass();
  GetConfigManager()->GetFolder()->SetFolder(foFormula, Home.Folder + "/");
  Write("Shapes.klb",
        "class Form {\r\npublic:\r\n}\r\n"
        "class Circle(Form) {\r\npublic:\r\ndefault:\r\ntitle = \"Round Circle\"\r\n"
        "float param radius\r\ndefault = 2.0\r\nendparam\r\n}\r\n"
        "class Square(Form) {\r\npublic:\r\ndefault:\r\ntitle = \"Plain Square\"\r\n}\r\n");
  const std::string Formula =
      Write("Plug.kxm", MakeEntryHeader("Plug", "", ekEntry) +
                            "global:\r\nimport \"Shapes.klb\"\r\ninit:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\n"
                            "bailout:\r\n|z| < 4\r\ndefault:\r\nForm param Shape\r\ncaption = \"Shape\"\r\n"
                            "default = Circle\r\nendparam\r\nImage param picture\r\ncaption = \"Picture\"\r\n"
                            "endparam\r\n}\r\n");
  // An image of 240 x 120 pixels, red on the left and blue on the right, on
  // a screen of scale 2: its preview is the image itself, 120 x 60 points,
  // stretched over the panel's width.
  TBitmap Halves;
  Halves.SetSize(240, 120);
  Halves.GetCanvas().GetBrush().SetColor(clRed);
  Halves.GetCanvas().FillRect(TRect(0, 0, 120, 120));
  Halves.GetCanvas().GetBrush().SetColor(clBlue);
  Halves.GetCanvas().FillRect(TRect(120, 0, 240, 120));
  const std::string Image = Home.Folder + "/Halves.bmp";
  Halves.SaveToFile(Image);
  FFormerScale = SetBackingScaleSource(&DoubleBackingScale);
  FScaled = true;

  Document = NewFractalForm();
  GetFractalManager()->SetActiveForm(Document);
  TInteractiveFractal& Fractal = *Document->GetFractal();
  auto Reader = TParReader::CreateFromText(MakeEntryHeader("Panel", "", ekEntry) +
                                           "fractal:\r\n  width=16 height=12 layers=1\r\nlayer:\r\n}\r\n");
  Fractal.BeginUpdate();
  Fractal.ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  Slot()->SelectFormula(Formula, "Plug");
  Fractal.EndUpdate("Open");
  ASSERT_FALSE(Slot()->GetHasError()) << Slot()->GetErrorText();
  auto* Shape = static_cast<TClassParam*>(Slot()->FindParamByPath("Shape"));
  auto* Picture = static_cast<TClassParam*>(Slot()->FindParamByPath("picture"));
  Shape->SetExpanded(true);
  Picture->SetReference(CreateImageParamReference(Image));

  auto* Panel = new TFormulaInterface(Form);
  Panel->SetAlign(alClient);
  Panel->SetParent(Form);
  TFormulaRefList Slots;
  Slots.Add(Slot());
  Panel->SetFormulas(&Slots);
  ShowActive();
  auto EditorOf = [&](TParam* Param) -> TParamInterface* {
    for (int32_t I = 0; I < Panel->GetInterfaceCount(); ++I)
      if (Panel->GetInterface(I)->Current() == Param) return Panel->GetInterface(I);
    return nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return EditorOf(Picture) != nullptr && Panel->GetLineCount() == 1; }));
  PumpUntilIdle();
  auto* Row = dynamic_cast<TClassInterface*>(EditorOf(Shape));
  auto* ImageRow = dynamic_cast<TImageInterface*>(EditorOf(Picture));
  ASSERT_NE(Row, nullptr);
  ASSERT_NE(ImageRow, nullptr);
  ASSERT_NE(EditorOf(Slot()->FindParamByPath("Shape/radius")), nullptr);
  EXPECT_EQ(ImageRow->PreviewBitmap->GetWidth(), 240);
  EXPECT_EQ(ImageRow->PreviewPanel->GetClientWidth(), 120);
  EXPECT_EQ(ImageRow->PreviewPanel->GetClientHeight(), 60);
  EXPECT_EQ(ImageRow->PreviewPanel->GetHint(), PathToDisplay(Image));

  // The guide line runs beside the sub-parameters, from the plug-in's row
  // down to the last of them, drawn 7 pixels right of its X in the panel's
  // line colour; inside the preview's frame the image's red half on the
  // left, its blue half on the right (drawn unstretched, the panel would
  // show red alone).
  const int32_t Top = Row->BrowseButton->GetTop();
  const TGuideLine Line = Panel->GetLine(0);
  EXPECT_EQ(Line, (TGuideLine{Row->GetIndent(), Top + 30, Top + 30 + 24}));
  const TColor Ink = MixColors(ColorToRGB(clWindowText), ColorToRGB(clBtnFace), 64);
  const uint32_t LineRgb = ((Ink & 0xFF) << 16) | (Ink & 0xFF00) | ((Ink >> 16) & 0xFF);
  const TPoint OnLine = InWindow(Panel, Line.X + 7, (Line.Y1 + Line.Y2) / 2 - 12);
  const TPoint Beside = InWindow(Panel, Line.X + 10, (Line.Y1 + Line.Y2) / 2 - 12);
  const TPoint InPreview = InWindow(ImageRow->PreviewPanel, 90, 30);
  const TPoint PreviewCorner = InWindow(ImageRow->PreviewPanel, 2, 2);
  uint32_t Seen[4] = {};
  EXPECT_TRUE(PumpUntil([&] {
    TWindowShot Shot(Toplevel());
    Shot.SaveIfAsked("KX_PLUGIN_SHOT");
    if (Shot.Pixbuf == nullptr) return false;
    Seen[0] = Shot.Pixel(OnLine.X, OnLine.Y);
    Seen[1] = Shot.Pixel(Beside.X, Beside.Y);
    Seen[2] = Shot.Pixel(InPreview.X, InPreview.Y);
    Seen[3] = Shot.Pixel(PreviewCorner.X, PreviewCorner.Y);
    return RgbNear(Seen[0], LineRgb, 24) && !RgbNear(Seen[1], LineRgb, 8) && RgbNear(Seen[2], 0x0000FF, 24) &&
           RgbNear(Seen[3], 0xFF0000, 24);
  })) << std::hex << "line " << Seen[0] << " (expected " << LineRgb << "), beside " << Seen[1] << ", preview "
      << Seen[2] << ", its corner " << Seen[3];

  // A browser choice: nothing changes inside the handler; the loop brings
  // the loader, which sets the class.
  FormulaClassBrowser() = [](const TFileType*, std::string&, std::string& EntryName, const std::string&,
                             std::shared_ptr<IPreviewContext>) {
    EntryName = "Square";
    return true;
  };
  Row->BrowseClick(nullptr);
  EXPECT_EQ(ClassOf(), "Circle");
  EXPECT_EQ(TakeUnpostedClassParamLoader(), nullptr) << "posted to the panel";
  ASSERT_TRUE(PumpUntil([&] { return ClassOf() == "Square"; }));
  PumpUntilIdle();
  EXPECT_EQ(EditorOf(Slot()->FindParamByPath("Shape/radius")), nullptr);
}
