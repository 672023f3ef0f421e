/*
 * Drives the plug-in and image rows of the parameter panel and follows an action through to the
 * classes, the undo history, the recent list and the compiler's messages. SetUp writes a class
 * library and two formulas into a temporary folder and opens a fractal whose layers both use the
 * first of them; ShowSlots then decides which layers the panel shows, and EditorOf finds a
 * parameter's row. A class choice made in a row or menu only leaves a loader behind, which the
 * test takes and executes. Direct changes to the fractal stand between BeginUpdate and EndUpdate,
 * and the history's length tells how many undo steps an action made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVSystem.h"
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
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiClipboard.h"
#include "ui/UiEyedropper.h"
#include "ui/UiFileHistory.h"
#include "ui/UiFormulaInterface.h"
#include "ui/UiFormulaInterfaceEditors.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiShellHooks.h"
#include "tests/support/ui/PasteboardTestSupport.h"

// The plug-in and image rows of the formula parameter panel over a document
// of two layers whose formula has a plug-in parameter (classes of a library
// written for the test) and an image parameter. Without a display nothing is
// posted: the tests run the passes and the loaders themselves.

namespace {

// Circle has a parameter and help, Square neither.
const char* const ShapesLibrary =
    "class Form {\r\npublic:\r\n}\r\n"
    "class Circle(Form) {\r\npublic:\r\ndefault:\r\ntitle = \"Round Circle\"\r\n"
    "helpfile = \"circle.txt\"\r\n"
    "float param radius\r\ndefault = 2.0\r\nendparam\r\n}\r\n"
    "class Square(Form) {\r\npublic:\r\ndefault:\r\ntitle = \"Plain Square\"\r\n}\r\n"
    "class Other {\r\npublic:\r\n}\r\n";

// The parameter's type is the library class Form and its default is Circle, so a slot with this
// formula starts with a Circle in Shape. The closing brace is missing on purpose: SetUp adds it
// together with the entry header.
const char* const PlugFormula =
    "global:\r\nimport \"Shapes.klb\"\r\ninit:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n"
    "default:\r\nForm param Shape\r\ncaption = \"Shape\"\r\ndefault = Circle\r\nendparam\r\n"
    "Image param picture\r\ncaption = \"Picture\"\r\nendparam\r\n";

// A plug-in the user cannot choose: its parameters stand in its place.
const char* const FixedFormula =
    "global:\r\nimport \"Shapes.klb\"\r\ninit:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n"
    "default:\r\nfloat param before\r\ncaption = \"Before\"\r\nendparam\r\n"
    "Form param Fixed\r\ncaption = \"Fixed\"\r\ndefault = Circle\r\nselectable = false\r\nendparam\r\n";

// Answers a request to stop at once, so changing a formula does not wait for a calculation.
class TStoppedEngine : public TIdleCalculateEngine {
public:
  bool Stop() override { return true; }
};

class FormulaPlugIns : public testing::Test, public TUiShellTestBase {
protected:
  // Done in the constructor, which runs before SetUp, because SetUp creates the fractal form and
  // its layers.
  FormulaPlugIns() { SetCalculateEngineMaker(&MakeStoppedEngine); }
  static std::shared_ptr<ICalculateEngine> MakeStoppedEngine(ICalculateEngineOwner*, TLayerStatistics*) {
    return std::make_shared<TStoppedEngine>();
  }
  void SetUp() override {
    // The former reader is kept, because the clipboard reader belongs to the process and TearDown
    // has to put it back.
    FFormerReader = SetClipboardTextReader(&TFakePasteboard::ReadInstalled);
    SetClassCompilerClass(&TClassCompiler::Make);
    (void)X86CodeGeneratorClass();
    StartControlSet();
    StartAnimCtrls();
    StartFormulaInterface();
    // The formula folder is where imports are searched.
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Home.Folder + "/");
    // The library must be on disk before a formula is selected below, as compiling the formula
    // resolves its import.
    Write("Shapes.klb", ShapesLibrary);
    // The function returns a name that is declared nowhere, so this class is found but does not
    // compile.
    Write("Bad.klb", "class Broken {\r\npublic:\r\nfloat func area()\r\nreturn nothing_here\r\nendfunc\r\n}\r\n");
    // One file with two entries: the same path with the name Plug or Fixed selects one or the
    // other.
    const std::string Path = Write("Plug.kxm", MakeEntryHeader("Plug", "", ekEntry) + PlugFormula + "}\r\n" +
                                                   MakeEntryHeader("Fixed", "", ekEntry) + FixedFormula + "}\r\n");
    Form = NewFractalForm();
    GetFractalManager()->SetActiveForm(Form);
    const std::string Text = MakeEntryHeader("Panel", "", ekEntry) +
                             "fractal:\r\n  width=16 height=12 layers=2\r\n"
                             "layer:\r\n  caption=\"Upper\"\r\nlayer:\r\n  caption=\"Lower\"\r\n}\r\n";
    auto Reader = TParReader::CreateFromText(Text);
    // Reading the fractal and selecting both formulas share one bracket, so they are closed
    // together as the single change "Open".
    Fractal().BeginUpdate();
    Fractal().ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    for (int32_t I = 0; I < 2; ++I) Layer(I).GetFormula()->SelectFormula(Path, "Plug");
    Fractal().EndUpdate("Open");
    // A compile error stops the test here with its text and line. After a fatal failure in SetUp
    // the test's body does not run, so it does not meet a missing panel.
    for (int32_t I = 0; I < 2; ++I) ASSERT_FALSE(Slot(I)->GetHasError()) << Slot(I)->GetErrorText() << " at " << Slot(I)->GetErrorPosition().Line;
    // The window owns the panel, and the window is a member of the fixture, so TearDown has
    // nothing to delete.
    Panel = new TFormulaInterface(&Window);
    Panel->SetParent(&Window);
    Panel->SetBounds(0, 0, 320, 600);
    // The history manager outlives a single test, and the tests count entries, so they have to
    // start from none.
    GetFileHistoryManager()->GetFormulaHistory(fiClass)->Clear();
  }
  void TearDown() override {
    // What is put back or emptied here belongs to the process and not to the fixture. A loader
    // nobody took was made for this test's panel, so it is taken and dropped before the panel
    // goes.
    SetClipboardTextReader(FFormerReader);
    (void)TakeUnpostedClassParamLoader();
    GetErrorManager()->SetSource(nullptr, "");
    GetEyedropper()->Stop();
    SetCurrentAdapterGroup(nullptr);
  }
  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string Path = Home.Folder + "/" + Name;
    // Binary mode keeps the \r\n of the texts. The stream is a temporary that closes at the end of
    // the statement, so the file is complete when the path is returned; an existing file is
    // replaced.
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }
  TInteractiveFractal& Fractal() { return *Form->GetFractal(); }
  // The cast to a reference throws if the item is no layer, so a wrong index or document shows up
  // here and not later.
  TLayer& Layer(int32_t Index) { return dynamic_cast<TLayer&>(*Fractal().GetItems().GetItem(Index)); }
  TAbstractFormula* Slot(int32_t Index) { return Layer(Index).GetFormula(); }
  TClassParam* Shape(int32_t Index) { return static_cast<TClassParam*>(Slot(Index)->FindParamByPath("Shape")); }
  TClassParam* Picture(int32_t Index) { return static_cast<TClassParam*>(Slot(Index)->FindParamByPath("picture")); }
  // Needs a formula that has a Shape parameter holding a class, as Plug does; nothing here checks
  // for null.
  std::string ClassOf(int32_t Index) { return Shape(Index)->GetClass()->GetName(); }
  void ShowSlots(int32_t Count) {
    TFormulaRefList Slots;
    for (int32_t I = 0; I < Count; ++I) Slots.Add(Slot(I));
    Panel->SetFormulas(&Slots);
    // The layout is run by hand, so the rows exist as soon as ShowSlots returns.
    Panel->DoLayout();
  }
  template <class T>
  T* EditorOf(TParam* Param) {
    // Null has two meanings: no row stands for the parameter, or its row is not a T. Tests that
    // expect no row therefore ask for the general TParamInterface.
    for (int32_t I = 0; I < Panel->GetInterfaceCount(); ++I)
      if (Panel->GetInterface(I)->Current() == Param) return dynamic_cast<T*>(Panel->GetInterface(I));
    return nullptr;
  }
  // A loader as a browser choice makes it, run as the panel runs a posted one.
  void RunLoader(TParam* Param, const std::string& File, const std::string& Entry) {
    TClassParamLoader Loader(Panel, Param, File, Entry);
    Loader.Execute();
  }
  // The newest step is at index Steps() - 1, which is where tests read its caption.
  int32_t Steps() { return Fractal().GetHistory()->GetCount(); }

  TFakePasteboard Pasteboard;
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
  // The fold state is set on the parameter and not on the row, so the rows follow only with the
  // next layout pass.
  Shape(0)->SetExpanded(true);
  Panel->DoLayout();
  // The path goes through the plug-in: first the parameter of the formula, then the one its class
  // declares.
  TParam* Radius = Slot(0)->FindParamByPath("Shape/radius");
  auto* Inner = EditorOf<TParamInterface>(Radius);
  ASSERT_NE(Inner, nullptr);
  EXPECT_EQ(Inner->GetIndent(), Row->GetIndent() + 14);
  EXPECT_EQ(Panel->GetLineCount(), 1);
}

TEST_F(FormulaPlugIns, DifferentClassesShowMultipleAndOneChoiceSetsBothInOneStep) {
  Fractal().BeginUpdate();
  // Changes the lower layer alone, so the two slots now hold different classes.
  Slot(1)->SelectEntry(nullptr, Home.Folder + "/Shapes.klb", "Square", Shape(1), true);
  Fractal().EndUpdate("Square");
  // Both are expanded, so the missing arrow and the missing radius row below come from the classes
  // being different and not from a folded plug-in.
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
  // The loader is given the upper layer's parameter only. It reaches the lower one through the
  // panel, which shows both slots.
  RunLoader(Shape(0), Home.Folder + "/Shapes.klb", "Square");
  EXPECT_EQ(ClassOf(0), "Square");
  EXPECT_EQ(ClassOf(1), "Square");
  EXPECT_EQ(Steps(), Before + 1);
}

TEST_F(FormulaPlugIns, BrowserChoiceWaitsForTheLoader) {
  ShowSlots(2);
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  std::string OfferedFile, Offered, Base;
  struct TRestoreBrowser {
    // The destructor puts the former browser back even when an assertion leaves the test early.
    // That matters because the function installed below refers to local strings; they are declared
    // before this object and so outlive it.
    TClassBrowseFunction Former = FormulaClassBrowser();
    ~TRestoreBrowser() { FormulaClassBrowser() = Former; }
  } Restore;
  // Records what the row offers, then changes only the entry name. The file name stays the offered
  // library, and true means that a choice was made.
  FormulaClassBrowser() = [&](const TFileType*, std::string& FileName, std::string& EntryName,
                              const std::string& BaseClass, std::shared_ptr<IPreviewContext>) {
    OfferedFile = FileName;
    Offered = EntryName;
    Base = BaseClass;
    EntryName = "Square";
    return true;
  };
  Row->BrowseClick(nullptr);
  EXPECT_EQ(OfferedFile, Home.Folder + "/Shapes.klb");
  EXPECT_EQ(Offered, "Circle");
  EXPECT_EQ(Base, "Form");
  EXPECT_EQ(ClassOf(0), "Circle") << "nothing applied inside the handler";
  // Taking the loader also takes its ownership, so it is executed at most once and destroyed with
  // this test.
  std::unique_ptr<TClassParamLoader> Loader = TakeUnpostedClassParamLoader();
  ASSERT_NE(Loader, nullptr);
  Loader->Execute();
  EXPECT_EQ(ClassOf(0), "Square");
  EXPECT_EQ(ClassOf(1), "Square");

  // A class of a formula file, not of a class library: the browser starts
  // without a selection.
  const std::string Local = Write("Local.kxm", "class Dot(Shapes.klb:Form) {\r\npublic:\r\n}\r\n");
  // Dot names its base by file and class, so it derives from the same Form and the parameter
  // accepts it.
  RunLoader(Shape(0), Local, "Dot");
  ASSERT_EQ(Shape(0)->GetClass()->GetFileName(), Local);
  // The class was changed without the row knowing. The request asks for fresh values, DoLayout
  // carries it out, and the row is looked up again in case it was rebuilt.
  Panel->RequestLayout(umValues, nullptr);
  Panel->DoLayout();
  Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  Row->BrowseClick(nullptr);
  // Both strings still held the first browse's answers, so finding them empty shows that the
  // second call passed empty names.
  EXPECT_EQ(OfferedFile, "");
  EXPECT_EQ(Offered, "");
  EXPECT_EQ(Base, "Form");
  (void)TakeUnpostedClassParamLoader();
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
  // A fatal check, because the next line reads message 0.
  ASSERT_GT(GetErrorManager()->GetMessageCount(), 0) << "the compiler's messages are shown";
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetKind(), cmError);
  ASSERT_EQ(History->GetCount(), 1);
  EXPECT_EQ(History->GetItem(0)->Entry, "Broken");

  // An incompatible class passes its error (its second try, after the slots
  // reloaded their entries, fails alike); the bracket is closed.
  EXPECT_THROW(RunLoader(Shape(0), Library, "Other"), EClassIncompatibleError);
  // A count of 0 means that the update opened by the loader was closed although the error passed
  // through it.
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
  EXPECT_EQ(History->GetCount(), 1) << "nothing recorded when an error escaped";

  // The title of the class goes to the history; a second choice moves it up.
  RunLoader(Shape(0), Library, "Square");
  RunLoader(Shape(0), Library, "Circle");
  RunLoader(Shape(0), Library, "Square");
  // Broken, Circle and Square make 3: choosing Square a second time moves its entry to the front
  // instead of adding a fourth.
  ASSERT_EQ(History->GetCount(), 3);
  EXPECT_EQ(History->GetItem(0)->Entry, "Square");
  EXPECT_EQ(History->GetItem(0)->Title, "Plain Square");
  EXPECT_EQ(History->GetItem(1)->Title, "Round Circle");

  // A path gone after a recompile.
  TClassParamLoader Loader(Panel, Shape(0), Library, "Circle");
  // Set after construction: Execute looks the parameter up by this path, and no parameter has this
  // name.
  Loader.ParamPath = "Gone";
  // Written out instead of using EXPECT_THROW because the message is compared too. An error of
  // another type is not caught here and fails the test.
  try {
    Loader.Execute();
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Cannot set plug-in parameter");
  }
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
}

TEST_F(FormulaPlugIns, AClassOfAnEditedLibraryLoadsAfterTheSlotsReloadTheirOwnEntry) {
  ShowSlots(2);
  // The library changes on disk: its classes compile afresh, and the slots'
  // declared base is the former compile's until they reload.
  const std::string Library = Write("Shapes.klb", std::string(ShapesLibrary) +
                                                      "class Triangle(Form) {\r\npublic:\r\ndefault:\r\n"
                                                      "title = \"Three Corners\"\r\n}\r\n");
  // The library may be written again so soon after SetUp that both versions carry the same file
  // time. Ten seconds on top make the change visible.
  std::filesystem::last_write_time(Library, std::filesystem::last_write_time(Library) + std::chrono::seconds(10));
  TFormulaHistoryList* History = GetFileHistoryManager()->GetFormulaHistory(fiClass);
  const int32_t Before = Steps();
  RunLoader(Shape(0), Library, "Triangle");
  EXPECT_EQ(ClassOf(0), "Triangle");
  EXPECT_EQ(ClassOf(1), "Triangle");
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
  ASSERT_EQ(History->GetCount(), 1);
  EXPECT_EQ(History->GetItem(0)->Title, "Three Corners");
  // Reloading the entries and setting the class on two layers happen within one bracket, so a
  // single undo takes them back.
  EXPECT_EQ(Steps(), Before + 1) << "one undo step";
}

TEST_F(FormulaPlugIns, CopyThenPasteOntoAnotherSlot) {
  // Differs from the default of 2.0, so the 7 found after the paste must have come from the copied
  // plug-in.
  static_cast<TFloatParam*>(Slot(0)->FindParamByPath("Shape/radius"))->GetTypedValue()->SetText("7");
  Fractal().BeginUpdate();
  // The target gets a class without a radius, so the paste has to change the class before the
  // value has a place to go.
  Slot(1)->SelectEntry(nullptr, Home.Folder + "/Shapes.klb", "Square", Shape(1), true);
  Fractal().EndUpdate("Square");
  TClassPopupMenuHandler* Menu = GetClassPopupMenuHandler();
  TClipboardManager* Clipboard = GetClipboardManager();
  // Starts with plain text on the clipboard, so the paste item has a reason to be disabled at
  // first.
  Clipboard->CopyText("not a plug-in", cfText);

  ShowSlots(1);
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  // One menu handler serves all rows and learns from the popup component which row it acts on. Set
  // it before calling a handler, as a real popup would.
  Menu->GetMenu()->SetPopupComponent(Row->BrowseButton);
  Menu->MenuPopup(nullptr);
  EXPECT_FALSE(Menu->GetMenu()->GetItems()->GetItem(4)->GetEnabled());
  Menu->CopyClick(nullptr);
  // The items are enabled or disabled when the menu pops up, so the state is brought up to date
  // once more after the copy.
  Menu->MenuPopup(nullptr);
  EXPECT_TRUE(Menu->GetMenu()->GetItems()->GetItem(4)->GetEnabled());

  // Onto the lower layer alone.
  TFormulaRefList Lower;
  Lower.Add(Slot(1));
  Panel->SetFormulas(&Lower);
  Panel->DoLayout();
  auto* Target = EditorOf<TClassInterface>(Shape(1));
  ASSERT_NE(Target, nullptr);
  // The menu still pointed at the former row's button; the paste has to go to the row that is
  // shown now.
  Menu->GetMenu()->SetPopupComponent(Target->BrowseButton);
  const int32_t Before = Steps();
  Menu->PasteClick(nullptr);
  EXPECT_EQ(ClassOf(1), "Circle");
  EXPECT_EQ(static_cast<TFloatParam*>(Slot(1)->FindParamByPath("Shape/radius"))->GetTypedValue()->GetText(), "7");
  EXPECT_EQ(Steps(), Before + 1);
  EXPECT_EQ(Fractal().GetHistory()->GetItem(Steps() - 1).GetCaption(), "Paste Shape");

  // Text that is no plug-in section: the reader's error, the bracket closed.
  Clipboard->CopyText("Clipboard {\r\nlayer:\r\n  caption=\"x\"\r\n}\r\n", cfPluginParam);
  // The text is marked as a plug-in, so it gets as far as the reader, but it holds a layer
  // section. The target keeps its Circle.
  EXPECT_ANY_THROW(Menu->PasteClick(nullptr));
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
  EXPECT_EQ(ClassOf(1), "Circle");

  // A menu that popped up on a control of another editor does nothing.
  Menu->GetMenu()->SetPopupComponent(Panel->GetSplitter());
  // The splitter belongs to the panel and not to a class row, so the handler finds no row to
  // reset.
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
  // The row is as high as its preview plus 6 pixels.
  EXPECT_EQ(Row->GetHeight(), 6 + Row->PreviewPanel->GetHeight());

  // Both layers get an image; Clear takes the active layer's alone.
  TBitmap Source;
  Source.SetSize(240, 120);
  const std::string Image = Home.Folder + "/Picture.bmp";
  Source.SaveToFile(Image);
  Fractal().BeginUpdate();
  // Both parameters get a reference to the same file, which is what makes the row treat them as
  // one image.
  for (int32_t I = 0; I < 2; ++I) Picture(I)->SetReference(CreateImageParamReference(Image));
  Fractal().EndUpdate("Images");
  Panel->RequestLayout(umValues, nullptr);
  Panel->DoLayout();
  EXPECT_EQ(Row->PreviewPanel->GetCaption(), "") << "one image in both";
  TImagePopupMenuHandler* Menu = GetImagePopupMenuHandler();
  Menu->GetMenu()->SetPopupComponent(Row->PreviewPanel);
  Menu->ClearClick(nullptr);
  // A cleared parameter may have no image class at all or an empty one; both count as cleared.
  EXPECT_TRUE(GetImageParamClass(Picture(0)) == nullptr || GetImageParamClass(Picture(0))->IsEmpty());
  ASSERT_NE(GetImageParamClass(Picture(1)), nullptr);
  EXPECT_FALSE(GetImageParamClass(Picture(1))->IsEmpty());
  Panel->RequestLayout(umValues, nullptr);
  Panel->DoLayout();
  // One layer with an image and one without are different values, so the row says so instead of
  // showing the remaining image.
  EXPECT_EQ(Row->PreviewPanel->GetCaption(), "(Multiple selected)");

  // A file that cannot be read leaves the image as it was.
  Write("Bad.png", "no image");
  // The error comes while the reference is being made, so there is nothing yet that could be set
  // on a parameter.
  EXPECT_ANY_THROW(CreateImageParamReference(Home.Folder + "/Bad.png"));
}

namespace {

// What the system opener would be handed, instead of starting it.
std::vector<std::string> PlugInHelpOpened;
// A plain function has nowhere to keep its findings but the variable above, so a test has to clear
// that first. Text that gives no argument to open is refused with false and not recorded.
bool RecordPlugInHelp(CFStringRef Text) {
  std::string Argument;
  if (!OVShellOpenArgument(GetCFStringText(Text), Argument)) return false;
  PlugInHelpOpened.push_back(Argument);
  return true;
}

}  // namespace

TEST_F(FormulaPlugIns, ARowPlacesItsButtonsAndLabelsByWhatTheClassHas) {
  Fractal().BeginUpdate();
  Slot(1)->SelectEntry(nullptr, Home.Folder + "/Shapes.klb", "Square", Shape(1), true);
  Fractal().EndUpdate("Square");
  // Arrow and Help say which buttons the class calls for; the positions below are worked out from
  // them.
  struct TCase {
    const char* What;
    int32_t Layer;
    bool Arrow, Help;
    const char* Caption;
  };
  const TCase Cases[] = {
      {"Circle", 0, true, true, "Round Circle"},
      {"Square", 1, false, false, "Plain Square"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TFormulaRefList Slots;
    // Only one slot is shown per case, so the row has one class to describe and not a mix of both.
    Slots.Add(Slot(Case.Layer));
    Panel->SetFormulas(&Slots);
    Panel->DoLayout();
    auto* Row = EditorOf<TClassInterface>(Shape(Case.Layer));
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(Row->ClassLabel->GetCaption(), Case.Caption);
    EXPECT_EQ(Row->ClassLabel->GetHint(),
              DescribeEntry(Home.Folder + "/Shapes.klb", Case.What, ekClass, edaNormalUser));
    EXPECT_EQ(Row->GetFoldButton()->GetVisible(), Case.Arrow);
    EXPECT_EQ(Row->HelpButton->GetVisible(), Case.Help);
    // The label gives its first 14 pixels to the arrow, and only then.
    EXPECT_EQ(Row->Label->GetLeft(), Row->LabelLeft() + (Case.Arrow ? 14 : 0));
    if (Case.Arrow) {
      // The arrow begins 4 pixels left of where an unshifted label would start.
      EXPECT_EQ(Row->GetFoldButton()->GetLeft(), Row->LabelLeft() - 4);
    }
    const int32_t Top = Row->BrowseButton->GetTop();
    // Both texts and the arrow are placed from the browse button's top, so the row can stand at
    // any height in the panel.
    EXPECT_EQ(Row->Label->GetTop(), Top + 6);
    EXPECT_EQ(Row->ClassLabel->GetTop(), Top + 6);
    EXPECT_EQ(Row->GetFoldButton()->GetTop(), Top + 5);
    const int32_t Browse = Row->BrowseButton->GetLeft();
    EXPECT_EQ(Browse, Panel->GetClientWidth() - Row->BrowseButton->GetWidth() - 4);
    // The class's title reaches up to the buttons.
    int32_t X = Browse;
    // Without help the title ends 4 pixels before the browse button. With help the button's width
    // comes off as well; as that button starts 1 pixel further left, the title ends 3 pixels
    // before it.
    if (Case.Help) {
      EXPECT_EQ(Row->HelpButton->GetLeft(), Browse - Row->HelpButton->GetWidth() - 1);
      X -= Row->HelpButton->GetWidth();
    }
    EXPECT_EQ(Row->ClassLabel->GetLeft(), Row->ValueLeft());
    EXPECT_EQ(Row->ClassLabel->GetLeft() + Row->ClassLabel->GetWidth(), X - 4);
  }
}

TEST_F(FormulaPlugIns, ANonSelectablePlugInsParametersStandInlineAtItsIndent) {
  Fractal().BeginUpdate();
  // Only the upper layer changes to Fixed; the lower one keeps Plug and is not shown.
  Slot(0)->SelectFormula(Home.Folder + "/Plug.kxm", "Fixed");
  Fractal().EndUpdate("Fixed");
  ASSERT_FALSE(Slot(0)->GetHasError()) << Slot(0)->GetErrorText();
  ShowSlots(1);
  TParam* Fixed = Slot(0)->FindParamByPath("Fixed");
  ASSERT_NE(Fixed, nullptr);
  EXPECT_EQ(EditorOf<TParamInterface>(Fixed), nullptr) << "no row of its own";
  // Before is an ordinary parameter of the formula and gives the indent to compare with. An
  // expanded selectable plug-in would have set its parameters 14 pixels further in.
  auto* Before = EditorOf<TParamInterface>(Slot(0)->FindParamByPath("before"));
  auto* Radius = EditorOf<TParamInterface>(Slot(0)->FindParamByPath("Fixed/radius"));
  ASSERT_NE(Before, nullptr);
  ASSERT_NE(Radius, nullptr);
  EXPECT_EQ(Radius->GetIndent(), Before->GetIndent());
  EXPECT_EQ(Panel->GetLineCount(), 0) << "nothing is nested";
}

TEST_F(FormulaPlugIns, HelpOpensTheClassesHelpAndEditGoesToTheClassInTheEditor) {
  // The library names its help file without a folder, so this one goes into the library's own
  // folder.
  Write("circle.txt", "Circles.");
  TWindowingServices Services{};
  // Copies the table in use, so only the opener differs and the other services go on working.
  // Without a former table they stay null.
  if (const TWindowingServices* Former = GetWindowingServices()) Services = *Former;
  Services.ShellExecute = &RecordPlugInHelp;
  const TWindowingServices* Former = SetWindowingServices(&Services);
  PlugInHelpOpened.clear();
  ShowSlots(1);
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  Row->HelpClick(nullptr);
  SetWindowingServices(Former);
  EXPECT_EQ(PlugInHelpOpened, std::vector<std::string>{Home.Folder + "/circle.txt"}) << "beside the library";

  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  // The operations are changed in place through the reference, so a copy is kept to put them back.
  const TFormulaLibraryOperations Saved = Library;
  TForm Editor(nullptr);
  std::vector<std::string> Opened, Entries;
  // Notes the file and returns a form that is never shown; the check in GoToEntry then sees that
  // the same window is passed on.
  Library.OpenEditWindow = [&](const std::string& FileName) -> TCustomForm* {
    Opened.push_back(FileName);
    return &Editor;
  };
  Library.GoToEntry = [&](TCustomForm* Window, const std::string& Name) {
    EXPECT_EQ(Window, &Editor);
    Entries.push_back(Name);
    return true;
  };
  TClassPopupMenuHandler* Menu = GetClassPopupMenuHandler();
  Menu->GetMenu()->SetPopupComponent(Row->BrowseButton);
  Menu->GetMenu()->GetItems()->GetItem(9)->Click();
  // A menu that popped up elsewhere edits nothing.
  Menu->GetMenu()->SetPopupComponent(Panel->GetSplitter());
  // The second click must add nothing, so both lists are expected to hold exactly one entry.
  Menu->GetMenu()->GetItems()->GetItem(9)->Click();
  Library = Saved;
  EXPECT_EQ(Opened, std::vector<std::string>{Home.Folder + "/Shapes.klb"});
  // The entry is looked up with the word class in front of its name, as it stands in the library's
  // text.
  EXPECT_EQ(Entries, std::vector<std::string>{"class Circle"});
}

TEST_F(FormulaPlugIns, TheRecentMenuListsTheBasesPlugInsAndLoadsTheChosenOne) {
  const std::string Library = Home.Folder + "/Shapes.klb";
  TFormulaHistoryList* History = GetFileHistoryManager()->GetFormulaHistory(fiClass);
  // Recorded with an empty base and so not among the classes of Form; it has to stay out of the
  // menu although it is in the same history.
  History->Add(Library, "Other", "Other", "");
  History->Add(Library, "Square", "Plain Square", "Form");
  ShowSlots(2);
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  TClassPopupMenuHandler* Menu = GetClassPopupMenuHandler();
  Menu->GetMenu()->SetPopupComponent(Row->BrowseButton);
  // The recent list is filled when the menu pops up, so this has to come before its items are
  // read.
  Menu->MenuPopup(nullptr);
  TMenuItem* Recent = Menu->GetMenu()->GetItems()->GetItem(1);
  ASSERT_EQ(Recent->GetCount(), 1) << "only classes of the parameter's base";
  EXPECT_EQ(Recent->GetItem(0)->GetCaption(), "Plain Square");
  const int32_t Before = Steps();
  // Like a browser choice, the click only leaves a loader behind; the classes change when that is
  // executed below.
  Recent->GetItem(0)->Click();
  EXPECT_EQ(ClassOf(0), "Circle") << "nothing applied inside the menu's handler";
  std::unique_ptr<TClassParamLoader> Loader = TakeUnpostedClassParamLoader();
  ASSERT_NE(Loader, nullptr);
  Loader->Execute();
  EXPECT_EQ(ClassOf(0), "Square");
  EXPECT_EQ(ClassOf(1), "Square");
  EXPECT_EQ(Steps(), Before + 1);
}

TEST_F(FormulaPlugIns, ResetPlugInAndResetParametersActOnEveryLayerInOneStep) {
  ShowSlots(2);
  // Moves both layers away from the default class, so that the reset has something to undo.
  RunLoader(Shape(0), Home.Folder + "/Shapes.klb", "Square");
  ASSERT_EQ(ClassOf(1), "Square");
  Panel->RequestLayout(umValues, nullptr);
  Panel->DoLayout();
  auto* Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  TClassPopupMenuHandler* Menu = GetClassPopupMenuHandler();
  Menu->GetMenu()->SetPopupComponent(Row->BrowseButton);
  int32_t Before = Steps();
  // Goes back to the class that the formula names as default, which is Circle, on both shown
  // layers.
  Menu->GetMenu()->GetItems()->GetItem(6)->Click();
  EXPECT_EQ(ClassOf(0), "Circle");
  EXPECT_EQ(ClassOf(1), "Circle");
  ASSERT_EQ(Steps(), Before + 1);
  EXPECT_EQ(Fractal().GetHistory()->GetItem(Steps() - 1).GetCaption(), "Reset Plug-In");

  // Looks the parameter up at each call, so no pointer is kept across a reset.
  auto Radius = [&](int32_t Layer) {
    return static_cast<TFloatParam*>(Slot(Layer)->FindParamByPath("Shape/radius"))->GetTypedValue();
  };
  Fractal().BeginUpdate();
  // Two different values, so a reset that reached only one layer or copied one value to the other
  // would show.
  Radius(0)->SetText("7");
  Radius(1)->SetText("8");
  Fractal().EndUpdate("Radius");
  Panel->RequestLayout(umValues, nullptr);
  Panel->DoLayout();
  // The reset and the layout pass may have replaced the row, so it is fetched again before its
  // button is used.
  Row = EditorOf<TClassInterface>(Shape(0));
  ASSERT_NE(Row, nullptr);
  Menu->GetMenu()->SetPopupComponent(Row->BrowseButton);
  Before = Steps();
  Menu->GetMenu()->GetItems()->GetItem(7)->Click();
  // The library's default of 2.0 reads back as "2".
  EXPECT_EQ(Radius(0)->GetText(), "2");
  EXPECT_EQ(Radius(1)->GetText(), "2");
  EXPECT_EQ(Steps(), Before + 1);
}

TEST_F(FormulaPlugIns, OpenImageSetsTheImageOfEveryLayerInOneStepAndAnUnreadableFileChangesNothing) {
  TBitmap Source;
  Source.SetSize(60, 30);
  const std::string Image = Home.Folder + "/Picture.bmp";
  Source.SaveToFile(Image);
  Write("Bad.png", "no image");
  // The dialog function refers to this variable, so changing it later in the test changes the next
  // answer. An empty name stands for a cancelled dialog.
  std::string Answer = Image;
  std::string Title;
  TOpenDialogRunner Former = SetOpenDialogRunner([&](TOpenDialog& Dialog) {
    Title = Dialog.GetTitle();
    Dialog.SetFileName(Answer);
    return !Answer.empty();
  });
  ShowSlots(2);
  auto* Row = EditorOf<TImageInterface>(Picture(0));
  ASSERT_NE(Row, nullptr);
  TImagePopupMenuHandler* Menu = GetImagePopupMenuHandler();
  TMenuItem* Open = Menu->GetMenu()->GetItems()->GetItem(0);
  EXPECT_TRUE(Open->GetDefault());
  Menu->GetMenu()->SetPopupComponent(Row->PreviewPanel);
  const int32_t Before = Steps();
  Open->Click();
  // The title is set only by the dialog function, so this also shows that the menu item went
  // through the dialog.
  EXPECT_EQ(Title, "Open Image");
  for (int32_t I = 0; I < 2; ++I) {
    TSystemImageClass* Class = GetImageParamClass(Picture(I));
    ASSERT_NE(Class, nullptr) << I;
    EXPECT_EQ(Class->GetImageFileName(), Image) << I;
  }
  // Both layers are set within one bracket, so opening one image for two layers adds a single
  // step.
  EXPECT_EQ(Steps(), Before + 1);

  // A file that is no image: the error passes, the bracket is closed and
  // both layers keep their image.
  Answer = Home.Folder + "/Bad.png";
  EXPECT_ANY_THROW(Row->OpenClick(nullptr));
  EXPECT_EQ(Fractal().GetUpdateCount(), 0);
  for (int32_t I = 0; I < 2; ++I) EXPECT_EQ(GetImageParamClass(Picture(I))->GetImageFileName(), Image) << I;
  // Cancelled: nothing happens.
  Answer.clear();
  // Counted again here, so whatever the failed attempt did to the history does not enter into the
  // check for the cancelled dialog.
  const int32_t After = Steps();
  Row->OpenClick(nullptr);
  EXPECT_EQ(Steps(), After);
  SetOpenDialogRunner(Former);
}
