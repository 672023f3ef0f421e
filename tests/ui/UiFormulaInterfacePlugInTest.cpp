#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompErrors.h"
#include "compiler/CompImages.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompX86CodeGenerator.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/ControlSet.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesStream.h"
#include "fractal/FracAbstractFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracPersistent.h"
#include "platform/vcl/Menus.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiClipboard.h"
#include "ui/UiEyedropper.h"
#include "ui/UiFileHistory.h"
#include "ui/UiFormulaInterface.h"
#include "ui/UiFormulaInterfaceEditors.h"

// The plug-in and image rows of the formula parameter panel over a document
// of two layers whose formula has a plug-in parameter (classes of a library
// written for the test) and an image parameter. Without a display nothing is
// posted: the tests run the passes and the loaders themselves.

namespace {

const char* const ShapesLibrary =
    "class Form {\r\npublic:\r\ndefault:\r\nfloat param size\r\ndefault = 1.0\r\nendparam\r\n}\r\n"
    "class Circle(Form) {\r\npublic:\r\ndefault:\r\ntitle = \"Round Circle\"\r\n"
    "float param radius\r\ndefault = 2.0\r\nendparam\r\n}\r\n"
    "class Square(Form) {\r\npublic:\r\ndefault:\r\ntitle = \"Plain Square\"\r\n}\r\n"
    "class Other {\r\npublic:\r\n}\r\n";

const char* const PlugFormula =
    "global:\r\nimport \"Shapes.klb\"\r\ninit:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n"
    "default:\r\nForm param Shape\r\ncaption = \"Shape\"\r\ndefault = Circle\r\nendparam\r\n"
    "Image param picture\r\ncaption = \"Picture\"\r\nendparam\r\n";

// The clipboard of the tests: what the clipboard manager copies is what the
// parameter readers paste.
std::string PlugInClipboardText;
bool ReadPlugInClipboard(std::string& Text) {
  Text = PlugInClipboardText;
  return !PlugInClipboardText.empty();
}

class TPlugInPasteboard : public IClipboardPasteboard {
public:
  int32_t GetChangeCount() override { return FCount; }
  bool ReadText(std::string& Text) override { return ReadPlugInClipboard(Text); }
  void WriteText(const std::string& Text) override {
    PlugInClipboardText = Text;
    ++FCount;
  }
  void Clear() override {}

private:
  int32_t FCount = 1;
};

class TStoppedEngine : public TIdleCalculateEngine {
public:
  bool Stop() override { return true; }
};

class FormulaPlugIns : public testing::Test, public TUiShellTestBase {
protected:
  FormulaPlugIns() { SetCalculateEngineMaker(&MakeStoppedEngine); }
  static std::shared_ptr<ICalculateEngine> MakeStoppedEngine(ICalculateEngineOwner*, TLayerStatistics*) {
    return std::make_shared<TStoppedEngine>();
  }
  void SetUp() override {
    PlugInClipboardText.clear();
    FFormerPasteboard = SetClipboardPasteboard(&Pasteboard);
    FFormerReader = SetClipboardTextReader(&ReadPlugInClipboard);
    SetClassCompilerClass(&TClassCompiler::Make);
    (void)X86CodeGeneratorClass();
    StartControlSet();
    StartAnimCtrls();
    StartFormulaInterface();
    // The formula folder is where imports are searched.
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Home.Folder + "/");
    Write("Shapes.klb", ShapesLibrary);
    Write("Bad.klb", "class Broken {\r\npublic:\r\nfloat func area()\r\nreturn nothing_here\r\nendfunc\r\n}\r\n");
    const std::string Path = Write("Plug.kxm", MakeEntryHeader("Plug", "", ekEntry) + PlugFormula + "}\r\n");
    Form = NewFractalForm();
    GetFractalManager()->SetActiveForm(Form);
    const std::string Text = MakeEntryHeader("Panel", "", ekEntry) +
                             "fractal:\r\n  width=16 height=12 layers=2\r\n"
                             "layer:\r\n  caption=\"Upper\"\r\nlayer:\r\n  caption=\"Lower\"\r\n}\r\n";
    auto Reader = TParReader::CreateFromText(Text);
    Fractal().BeginUpdate();
    Fractal().ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    for (int32_t I = 0; I < 2; ++I) Layer(I).GetFormula()->SelectFormula(Path, "Plug");
    Fractal().EndUpdate("Open");
    for (int32_t I = 0; I < 2; ++I) ASSERT_FALSE(Slot(I)->GetHasError()) << Slot(I)->GetErrorText() << " at " << Slot(I)->GetErrorPosition().Line;
    Panel = new TFormulaInterface(&Window);
    Panel->SetParent(&Window);
    Panel->SetBounds(0, 0, 320, 600);
    GetFileHistoryManager()->GetFormulaHistory(fiClass)->Clear();
  }
  void TearDown() override {
    SetClipboardTextReader(FFormerReader);
    SetClipboardPasteboard(FFormerPasteboard);
    PlugInClipboardText.clear();
    (void)TakeUnpostedClassParamLoader();
    GetErrorManager()->SetSource(nullptr, "");
    GetEyedropper()->Stop();
    SetCurrentAdapterGroup(nullptr);
  }
  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string Path = Home.Folder + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }
  TInteractiveFractal& Fractal() { return *Form->GetFractal(); }
  TLayer& Layer(int32_t Index) { return dynamic_cast<TLayer&>(*Fractal().GetItems().GetItem(Index)); }
  TAbstractFormula* Slot(int32_t Index) { return Layer(Index).GetFormula(); }
  TClassParam* Shape(int32_t Index) { return static_cast<TClassParam*>(Slot(Index)->FindParamByPath("Shape")); }
  TClassParam* Picture(int32_t Index) { return static_cast<TClassParam*>(Slot(Index)->FindParamByPath("picture")); }
  std::string ClassOf(int32_t Index) { return Shape(Index)->GetClass()->GetName(); }
  void ShowSlots(int32_t Count) {
    TFormulaRefList Slots;
    for (int32_t I = 0; I < Count; ++I) Slots.Add(Slot(I));
    Panel->SetFormulas(&Slots);
    Panel->DoLayout();
  }
  template <class T>
  T* EditorOf(TParam* Param) {
    for (int32_t I = 0; I < Panel->GetInterfaceCount(); ++I)
      if (Panel->GetInterface(I)->Current() == Param) return dynamic_cast<T*>(Panel->GetInterface(I));
    return nullptr;
  }
  // A loader as a browser choice makes it, run as the panel runs a posted one.
  void RunLoader(TParam* Param, const std::string& File, const std::string& Entry) {
    TClassParamLoader Loader(Panel, Param, File, Entry);
    Loader.Execute();
  }
  int32_t Steps() { return Fractal().GetHistory()->GetCount(); }

  TPlugInPasteboard Pasteboard;
  IClipboardPasteboard* FFormerPasteboard = nullptr;
  TClipboardTextReader FFormerReader = nullptr;
  TFractalForm* Form = nullptr;
  TForm Window{nullptr};
  TFormulaInterface* Panel = nullptr;
};

}  // namespace

TEST_F(FormulaPlugIns, ExpandedPlugInShowsItsParametersIndentedBesideOneGuideLine) {
  ShowSlots(1);
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->ClassLabel->GetCaption(), "Round Circle");
  EXPECT_TRUE(Row->GetFoldButton()->GetVisible()) << "Circle has parameters";
  EXPECT_EQ(Row->Label->GetLeft(), Row->LabelLeft() + 14) << "the arrow takes the label's first pixels";
  Shape(0)->SetExpanded(true);
  Panel->DoLayout();
  TParam* Radius = Slot(0)->FindParamByPath("Shape/radius");
  auto* Inner = EditorOf<TParamInterface>(Radius);
  ASSERT_NE(Inner, nullptr);
  EXPECT_EQ(Inner->GetIndent(), Row->GetIndent() + 14);
  EXPECT_EQ(Panel->GetLineCount(), 1);
}

TEST_F(FormulaPlugIns, DifferentClassesShowMultipleAndOneChoiceSetsBothInOneStep) {
  Fractal().BeginUpdate();
  Slot(1)->SelectEntry(nullptr, Home.Folder + "/Shapes.klb", "Square", Shape(1), true);
  Fractal().EndUpdate("Square");
  Shape(0)->SetExpanded(true);
  Shape(1)->SetExpanded(true);
  ShowSlots(2);
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->ClassLabel->GetCaption(), "(Multiple selected)");
  EXPECT_EQ(Row->ClassLabel->GetHint(), "");
  EXPECT_FALSE(Row->GetFoldButton()->GetVisible());
  EXPECT_EQ(EditorOf<TParamInterface>(Slot(0)->FindParamByPath("Shape/radius")), nullptr);
  EXPECT_EQ(Panel->GetLineCount(), 0);

  const int32_t Before = Steps();
  RunLoader(Shape(0), Home.Folder + "/Shapes.klb", "Square");
  EXPECT_EQ(ClassOf(0), "Square");
  EXPECT_EQ(ClassOf(1), "Square");
  EXPECT_EQ(Steps(), Before + 1);
}

TEST_F(FormulaPlugIns, BrowserChoiceWaitsForTheLoader) {
  ShowSlots(2);
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  std::string Offered, Base;
  TClassBrowseFunction Former = FormulaClassBrowser();
  FormulaClassBrowser() = [&](const TFileType*, std::string&, std::string& EntryName,
                              const std::string& BaseClass, std::shared_ptr<IPreviewContext>) {
    Offered = EntryName;
    Base = BaseClass;
    EntryName = "Square";
    return true;
  };
  Row->BrowseClick(nullptr);
  FormulaClassBrowser() = Former;
  EXPECT_EQ(Offered, "Circle");
  EXPECT_EQ(Base, "Form");
  EXPECT_EQ(ClassOf(0), "Circle") << "nothing applied inside the handler";
  std::unique_ptr<TClassParamLoader> Loader = TakeUnpostedClassParamLoader();
  ASSERT_NE(Loader, nullptr);
  Loader->Execute();
  EXPECT_EQ(ClassOf(0), "Square");
  EXPECT_EQ(ClassOf(1), "Square");
}

TEST_F(FormulaPlugIns, LoaderFailuresAndHistory) {
  ShowSlots(2);
  const std::string Library = Home.Folder + "/Shapes.klb";
  TFormulaHistoryList* History = GetFileHistoryManager()->GetFormulaHistory(fiClass);

  // A class that does not compile: the parameters keep theirs, the history
  // still records the choice.
  RunLoader(Shape(0), Home.Folder + "/Bad.klb", "Broken");
  EXPECT_EQ(ClassOf(0), "Circle");
  EXPECT_EQ(ClassOf(1), "Circle");
  ASSERT_EQ(History->GetCount(), 1);
  EXPECT_EQ(History->GetItem(0)->Entry, "Broken");

  // An incompatible class passes its error; the bracket is closed.
  EXPECT_THROW(RunLoader(Shape(0), Library, "Other"), EClassIncompatibleError);
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
  EXPECT_EQ(History->GetCount(), 1) << "nothing recorded when an error escaped";

  // The title of the class goes to the history; a second choice moves it up.
  RunLoader(Shape(0), Library, "Square");
  RunLoader(Shape(0), Library, "Circle");
  RunLoader(Shape(0), Library, "Square");
  ASSERT_EQ(History->GetCount(), 3);
  EXPECT_EQ(History->GetItem(0)->Entry, "Square");
  EXPECT_EQ(History->GetItem(0)->Title, "Plain Square");
  EXPECT_EQ(History->GetItem(1)->Title, "Round Circle");

  // A path gone after a recompile.
  TClassParamLoader Loader(Panel, Shape(0), Library, "Circle");
  Loader.ParamPath = "Gone";
  try {
    Loader.Execute();
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Cannot set plug-in parameter");
  }
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
}

TEST_F(FormulaPlugIns, CopyThenPasteOntoAnotherSlot) {
  static_cast<TFloatParam*>(Slot(0)->FindParamByPath("Shape/radius"))->GetTypedValue()->SetText("7");
  Fractal().BeginUpdate();
  Slot(1)->SelectEntry(nullptr, Home.Folder + "/Shapes.klb", "Square", Shape(1), true);
  Fractal().EndUpdate("Square");
  TClassPopupMenuHandler* Menu = GetClassPopupMenuHandler();
  TClipboardManager* Clipboard = GetClipboardManager();
  Clipboard->CopyText("not a plug-in", cfText);

  ShowSlots(1);
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  Menu->GetMenu()->SetPopupComponent(Row->BrowseButton);
  Menu->MenuPopup(nullptr);
  EXPECT_FALSE(Menu->GetMenu()->GetItems()->GetItem(4)->GetEnabled());
  Menu->CopyClick(nullptr);
  Menu->MenuPopup(nullptr);
  EXPECT_TRUE(Menu->GetMenu()->GetItems()->GetItem(4)->GetEnabled());

  // Onto the lower layer alone.
  TFormulaRefList Lower;
  Lower.Add(Slot(1));
  Panel->SetFormulas(&Lower);
  Panel->DoLayout();
  auto* Target = EditorOf<TClassInterface>(Shape(1));
  ASSERT_NE(Target, nullptr);
  Menu->GetMenu()->SetPopupComponent(Target->BrowseButton);
  const int32_t Before = Steps();
  Menu->PasteClick(nullptr);
  EXPECT_EQ(ClassOf(1), "Circle");
  EXPECT_EQ(static_cast<TFloatParam*>(Slot(1)->FindParamByPath("Shape/radius"))->GetTypedValue()->GetText(), "7");
  EXPECT_EQ(Steps(), Before + 1);
  EXPECT_EQ(Fractal().GetHistory()->GetItem(Steps() - 1).GetCaption(), "Paste Shape");

  // Text that is no plug-in section: the reader's error, the bracket closed.
  Clipboard->CopyText("Clipboard {\r\nlayer:\r\n  caption=\"x\"\r\n}\r\n", cfPluginParam);
  EXPECT_ANY_THROW(Menu->PasteClick(nullptr));
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
  EXPECT_EQ(ClassOf(1), "Circle");

  // A menu that popped up on a control of another editor does nothing.
  Menu->GetMenu()->SetPopupComponent(Panel->GetSplitter());
  Menu->ResetPlugInClick(nullptr);
  EXPECT_EQ(ClassOf(1), "Circle");
}

TEST_F(FormulaPlugIns, ImageRowWithoutImageAndClearOnTheActiveLayerOnly) {
  ShowSlots(2);
  auto* Row = EditorOf<TImageInterface>(Picture(0));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->PreviewPanel->GetCaption(), "(None)");
  EXPECT_EQ(Row->PreviewPanel->GetClientWidth(), 120);
  EXPECT_EQ(Row->PreviewPanel->GetClientHeight(), 32);
  EXPECT_EQ(Row->GetHeight(), 6 + Row->PreviewPanel->GetHeight());

  // Both layers get an image; Clear takes the active layer's alone.
  TBitmap Source;
  Source.SetSize(240, 120);
  const std::string Image = Home.Folder + "/Picture.bmp";
  Source.SaveToFile(Image);
  Fractal().BeginUpdate();
  for (int32_t I = 0; I < 2; ++I) Picture(I)->SetReference(CreateImageParamReference(Image));
  Fractal().EndUpdate("Images");
  Panel->RequestLayout(umValues, nullptr);
  Panel->DoLayout();
  EXPECT_EQ(Row->PreviewPanel->GetCaption(), "") << "one image in both";
  TImagePopupMenuHandler* Menu = GetImagePopupMenuHandler();
  Menu->GetMenu()->SetPopupComponent(Row->PreviewPanel);
  Menu->ClearClick(nullptr);
  EXPECT_TRUE(GetImageParamClass(Picture(0)) == nullptr || GetImageParamClass(Picture(0))->IsEmpty());
  ASSERT_NE(GetImageParamClass(Picture(1)), nullptr);
  EXPECT_FALSE(GetImageParamClass(Picture(1))->IsEmpty());
  Panel->RequestLayout(umValues, nullptr);
  Panel->DoLayout();
  EXPECT_EQ(Row->PreviewPanel->GetCaption(), "(Multiple selected)");

  // A file that cannot be read leaves the image as it was.
  Write("Bad.png", "no image");
  EXPECT_ANY_THROW(CreateImageParamReference(Home.Folder + "/Bad.png"));
}
