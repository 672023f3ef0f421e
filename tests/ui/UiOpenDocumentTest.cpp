/*
 * Opens fractal files, parameter entries and other documents through the shell's own functions and
 * checks the window, the file history and the messages that result. The fixture replaces the
 * process-wide hooks for making windows, browsing formulas and showing load warnings, so that user
 * choices come from queues and calls are logged as strings. Windows made by the hook are kept in
 * Forms, where a test can still inspect one whose opening failed. Most tests write a small
 * document, open it, deliver the window's opened message by hand where its first state matters,
 * and then compare.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracProgress.h"
#include "entries/CompEntries.h"
#include "fractal/FracEngine.h"
#include "fractal/FracHistory.h"
#include "fractal/FracLayer.h"
#include "fractal/FracLayerGroups.h"
#include "general/GenSetup.h"
#include "platform/vcl/Dialogs.h"
#include "tests/support/WaitTestSupport.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/UiFileHistory.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiParReader.h"
#include "ui/UiShellHooks.h"

// Opening documents with windows of the fixture (built in code, without a
// display), the user's answers from a queue, and the formula library's
// dialogs as recording doubles.

namespace {

// A formula file with the Mandelbrot set in code ("Code") and an entry that
// does not compile ("Bad").
constexpr const char* MandelbrotCode = "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| <= 4\r\n}\r\n";

// One layer of parameter text with FormulaEntry of FormulaFile.
std::string ParameterLayer(const std::string& FormulaFile, const std::string& FormulaEntry) {
  // Both names are set between quotes without escaping, so neither may contain a quote. The
  // gradient runs from color 0 at index 0 to 16777215 (0xFFFFFF) at index 399.
  return "layer:\r\n  caption=\"Main\" method=linear\r\n"
         "mapping:\r\n  center=-0.6/0.05 magn=1\r\n"
         "formula:\r\n  filename=\"" +
         FormulaFile + "\" entry=\"" + FormulaEntry +
         "\" maxiter=100\r\n"
         "inside:\r\n  transfer=0\r\n"
         "outside:\r\n  transfer=1\r\n"
         "gradient:\r\n  smooth=no index=0 color=0 index=399 color=16777215\r\n"
         "opacity:\r\n  smooth=no index=0 opacity=255\r\n";
}

std::string ParameterEntry(const std::string& Name, const std::string& Title, const std::vector<std::string>& Layers,
                           int32_t Width = 48, int32_t Height = 32) {
  // The layer count is taken from the vector, so it agrees with the sections that follow. The
  // header opens the entry's brace and the last line closes it. The default size of 48 by 32 is
  // what the tests look for in opened windows.
  std::string Text = MakeEntryHeader(Name, "", ekEntry) + "fractal:\r\n  title=\"" + Title +
                     "\" width=" + std::to_string(Width) + " height=" + std::to_string(Height) +
                     " layers=" + std::to_string(Layers.size()) + "\r\n";
  for (const std::string& Layer : Layers) Text += Layer;
  return Text + "}\r\n";
}

// Swaps hooks that belong to the whole process, so each one replaced in the constructor is saved
// and put back in the destructor. A test may replace further library operations freely, since the
// saved copy covers the whole set.
class UiDocumentOpening : public testing::Test, public TUiShellTestBase {
protected:
  UiDocumentOpening() {
    // The window has no owner, so Forms alone keeps it alive and the caller gets a plain pointer.
    // It is stored before the opening goes on, which lets a test find it in Forms.back() even when
    // the opening returns null.
    FFormerMaker = SetFractalWindowMaker([this](const std::string& File, const std::string& Entry) {
      Forms.emplace_back(TFractalForm::Create(nullptr, File, Entry));
      return Forms.back().get();
    });
    FFormerLibrary = FormulaLibraryOperations();
    // Copied before the document commands are installed, so that the destructor restores the state
    // without them.
    FFormerShell = ShellCommands();
    InstallDocumentCommands();
    FFormerReader = SetInteractiveParReaderClass(InteractiveParReaderClassOf<TInteractiveParReader>());
    FFormerHistory = GetFileHistoryManager()->GetItems();
    // Starts each test with an empty history, because many checks look at the front item or count
    // the items.
    GetFileHistoryManager()->SetItems({});
    FormulaLibraryOperations().NewBrowseWindow = [this] { Calls.push_back("browser"); };
    // An empty queue stands for a user who cancels. Otherwise the first pick is handed out and
    // removed, so one pick answers one dialog.
    FormulaLibraryOperations().BrowseForReplacement = [this](TFileTypeId Type, std::string& File, std::string& Entry,
                                                             const std::string&, int32_t) {
      Calls.push_back("pick " + std::to_string(Type));
      if (Picks.empty()) return false;
      File = Picks.front().first;
      Entry = Picks.front().second;
      Picks.erase(Picks.begin());
      return true;
    };
    // Errors are logged ahead of warnings, each with its kind in front, so one list of strings can
    // be compared for both.
    ShellCommands().ShowLoadWarnings = [this](const TStringList& Errors, const TStringList& Warnings) {
      for (int32_t I = 0; I < Errors.GetCount(); ++I) Calls.push_back("error " + Errors.Get(I));
      for (int32_t I = 0; I < Warnings.GetCount(); ++I) Calls.push_back("warning " + Warnings.Get(I));
    };
    Folder = Home.Folder + "/docs";
    std::filesystem::create_directories(Folder);
    // "Bad" fails to compile because its opening parenthesis is never closed.
    Formulas = Write("Shapes.kxm", MakeEntryHeader("Code", "", ekEntry) + MandelbrotCode +
                                       MakeEntryHeader("Bad", "", ekEntry) + "init:\r\nz = (\r\n}\r\n");
    // "Spiral" and "Other" differ in name and title alone, so a test can tell which was opened by
    // its caption. "Faulty" is well-formed parameter text whose formula does not compile.
    Sets = Write("Sets.kpr", ParameterEntry("Spiral", "Golden Spiral", {ParameterLayer(Formulas, "Code")}) +
                                 ParameterEntry("Other", "Other Spiral", {ParameterLayer(Formulas, "Code")}) +
                                 ParameterEntry("Faulty", "Faulty", {ParameterLayer(Formulas, "Bad")}));
    TFractalConfiguration* Config = GetConfigManager()->GetFractal();
    Config->DefaultFile = Sets;
    Config->DefaultEntry = "Spiral";
    // Makes windows take their size from the text, which is how 48 pixels of width can show that
    // the entry was really read.
    Config->UseParameterSize = true;
  }
  ~UiDocumentOpening() override {
    // The windows leave the history's listeners through the commands
    // installed here.
    GetFractalManager()->SetActiveForm(nullptr);
    Forms.clear();
    GetFileHistoryManager()->SetItems(FFormerHistory);
    SetInteractiveParReaderClass(FFormerReader);
    ShellCommands() = FFormerShell;
    FormulaLibraryOperations() = FFormerLibrary;
    SetFractalWindowMaker(FFormerMaker);
  }

  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string FileName = Folder + "/" + Name;
    // Binary mode keeps the line ends as written on each platform. An existing file of that name
    // is replaced.
    std::ofstream(FileName, std::ios::binary) << Text;
    return FileName;
  }

  // A fractal file saved from a window of the fixture, whose document gets
  // Title first.
  std::string SaveFractal(const std::string& Name, const std::string& Title) {
    // This makes a window of its own that stays open, so tests that count windows take their first
    // count after calling it.
    TFractalForm* Source = NewFractalForm();
    Source->GetFractal()->SetTitle(Title);
    const std::string FileName = Folder + "/" + Name;
    Source->GetFractal()->SaveToFile(FileName);
    return FileName;
  }

  // The document's first state, as the window's posted message makes it
  // (no display delivers it here).
  static void Opened(TFractalForm* Window) { Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0); }

  TShellAlertRecorder Alerts;
  std::string Folder;
  std::string Formulas;
  std::string Sets;
  // The log of hook calls in order: "browser", "pick" with the file type's number, and "error" or
  // "warning" with its text.
  std::vector<std::string> Calls;
  // File and entry pairs that the replacement browser will return, first one first.
  std::vector<std::pair<std::string, std::string>> Picks;

private:
  TFractalWindowMaker FFormerMaker;
  TFormulaLibraryOperations FFormerLibrary;
  TShellCommands FFormerShell;
  const TInteractiveParReaderClass* FFormerReader = nullptr;
  std::vector<TFileHistoryItem> FFormerHistory;
};

// The document was saved with the title "Unsaved", yet the opened one is called "Spiral": the
// title comes from the file's name without its extension. The update bracket must be closed on
// return, and the opened message must leave the document unmodified.
TEST_F(UiDocumentOpening, AFractalFileOpensIntoANewWindowWithItsDocumentAndHistoryItem) {
  const std::string FileName = SaveFractal("Spiral.kxr", "Unsaved");
  const size_t Before = Forms.size();
  ASSERT_TRUE(UiOpenDocument::OpenDocument(FileName));
  ASSERT_EQ(Forms.size(), Before + 1);
  TFractalForm* Window = Forms.back().get();
  EXPECT_EQ(Window->GetFileName(), FileName);
  EXPECT_EQ(Window->GetFractal()->GetTitle(), "Spiral");
  EXPECT_EQ(Window->GetCaption(), "Spiral");
  EXPECT_FALSE(Window->GetFractal()->IsUpdating());
  EXPECT_EQ(Window->GetFractal()->GetHistory()->GetCurrent().GetCaption(), "Open Fractal");
  Opened(Window);
  EXPECT_FALSE(Window->GetFractal()->GetModified());
  ASSERT_FALSE(GetFileHistoryManager()->GetItems().empty());
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().FileName, FileName);
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().Form, Window);
  EXPECT_TRUE(Alerts.Questions.empty());
}

TEST_F(UiDocumentOpening, AnOpenFileIsRevertedOnYesAndOnlyBroughtForwardOnNoAndANameInOtherCaseIsAnotherFile) {
  const std::string FileName = SaveFractal("Spiral.kxr", "x");
  TFractalForm* Window = OpenFractalFile(FileName);
  // Puts another item at the front, so that the answer No can be seen to leave the order alone.
  // Moving the reopened file to the front would change what the later check finds there.
  GetFileHistoryManager()->AddFile(Folder + "/Later.kxr");
  const std::vector<TFileHistoryItem> History = GetFileHistoryManager()->GetItems();

  Window->GetFractal()->SetTitle("Changed");
  const size_t Before = Forms.size();
  // The answers are queued before the opening, since the question is asked and answered inside the
  // call.
  Alerts.Answers = {mrNo};
  EXPECT_EQ(OpenFractalFile(FileName), Window);
  ASSERT_EQ(Alerts.Questions.size(), 1u);
  EXPECT_EQ(Alerts.Questions[0], "This document is already open:\r" + FileName +
                                     "\r\rDo you want to revert to the previously saved version?");
  EXPECT_EQ(Window->GetFractal()->GetTitle(), "Changed");
  EXPECT_EQ(GetFileHistoryManager()->GetItems().size(), History.size()) << "the history untouched";
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().FileName, History.front().FileName);

  // Yes reloads into the same window, so the pointer and the number of windows stay while the
  // title returns from "Changed" to "Spiral".
  Alerts.Answers = {mrYes};
  EXPECT_EQ(OpenFractalFile(FileName), Window);
  EXPECT_EQ(Window->GetFractal()->GetTitle(), "Spiral") << "reloaded from its file";
  EXPECT_EQ(Forms.size(), Before);

  // A file whose name differs in case only is a file of its own: it opens
  // into a window of its own, unasked, with an item of its own.
  const std::string Other = SaveFractal("SPIRAL.kxr", "y");
  TFractalForm* OtherWindow = OpenFractalFile(Other);
  ASSERT_NE(OtherWindow, nullptr);
  EXPECT_NE(OtherWindow, Window);
  EXPECT_EQ(OtherWindow->GetFileName(), Other);
  EXPECT_EQ(Alerts.Questions.size(), 2u) << "no question for the other file";
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().FileName, Other);
  EXPECT_EQ(GetFileHistoryManager()->GetItems().size(), History.size() + 1);
}

// A window made for an opening that fails never shows and lets its history
// item go (released, it would leave the item pointing at a freed window);
// the file stays in the history.
TEST_F(UiDocumentOpening, AFractalFileThatFailsIsShownAndLeavesNoWindowBehind) {
  const std::string Truncated = Folder + "/Broken.kxr";
  {
    const std::string Good = SaveFractal("Good.kxr", "x");
    const auto Size = std::filesystem::file_size(Good);
    std::filesystem::copy_file(Good, Truncated);
    // Half of a good file gives a start that is valid and an end that is missing, so the failure
    // comes while reading and not at the first bytes.
    std::filesystem::resize_file(Truncated, Size / 2);
  }
  // A folder with the file's extension exists but cannot be read as a document, which a mere test
  // for existence would miss.
  std::filesystem::create_directory(Folder + "/Folder.kxr");
  for (const std::string& FileName : {Folder + "/Missing.kxr", Truncated, Folder + "/Folder.kxr"}) {
    SCOPED_TRACE(FileName);
    Alerts.Questions.clear();
    EXPECT_EQ(OpenFractalFile(FileName), nullptr);
    // The function returned null, so the window it had made is reached through the fixture's list.
    TFractalForm* Made = Forms.back().get();
    EXPECT_EQ(Alerts.Questions.size(), 1u) << "the error shown";
    EXPECT_FALSE(Made->GetVisible()) << "never shown";
    EXPECT_FALSE(Made->GetFractal()->IsUpdating()) << "the bracket closed";
    const TFileHistoryItem& Item = GetFileHistoryManager()->GetItems().front();
    EXPECT_EQ(Item.FileName, FileName);
    EXPECT_EQ(Item.Form, nullptr);
  }
}

// A window that already holds the start-up document must survive a failed opening. Unlike the case
// of a fresh window, the call returns the window and the history item of the missing file keeps
// pointing at it.
TEST_F(UiDocumentOpening, AReusedWindowWhoseOpeningFailsStaysWithItsDocument) {
  GetUIConfigManager()->GetGeneralConfig()->StartupAction = saLoadParameters;
  ExecuteStartupAction();
  TFractalForm* Start = Forms.back().get();
  // Gives the document its first state, as the message loop would, before the title is remembered
  // for comparison.
  Opened(Start);
  const std::string Title = Start->GetFractal()->GetTitle();
  EXPECT_EQ(OpenFractalFile(Folder + "/Missing.kxr"), Start);
  EXPECT_EQ(Alerts.Questions.size(), 1u);
  EXPECT_TRUE(Start->GetVisible());
  EXPECT_EQ(Start->GetFractal()->GetTitle(), Title);
  EXPECT_FALSE(Start->GetFractal()->IsUpdating());
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().Form, Start);
}

TEST_F(UiDocumentOpening, AParameterEntryOpensTitledWithItsFileAndEntryAndIsRevertedOnYes) {
  TFractalForm* Window = OpenParameters(Sets, "Spiral");
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->GetParFile(), Sets);
  EXPECT_EQ(Window->GetParEntry(), "Spiral");
  EXPECT_EQ(Window->GetCaption(), "Golden Spiral");
  EXPECT_EQ(Window->GetFractal()->GetImageWidth(), 48) << "the parameters' size, as the settings say";
  EXPECT_EQ(Window->GetFractal()->GetHistory()->GetCurrent().GetCaption(), "Open Parameters");
  EXPECT_FALSE(Window->GetFractal()->IsUpdating());
  // A depth of zero shows that each progress begun during the opening was also ended.
  EXPECT_EQ(ProgressManager().GetDepth(), 0);
  const TFileHistoryItem& Item = GetFileHistoryManager()->GetItems().front();
  EXPECT_EQ(Item.Entry, "Spiral");
  EXPECT_EQ(Item.Title, "Golden Spiral");
  EXPECT_EQ(Item.Form, Window);
  EXPECT_TRUE(Alerts.Questions.empty());
  EXPECT_TRUE(Calls.empty());
  Opened(Window);

  Window->GetFractal()->SetTitle("Changed");
  const size_t Before = Forms.size();
  // The entry's name in other case is the same entry; the file's name is
  // exact.
  Alerts.Answers = {mrNo, mrYes};
  // The first queued answer is No and keeps "Changed"; the second is Yes and brings "Golden
  // Spiral" back. The question quotes the entry as it was asked for, in lower case, and not as the
  // file spells it.
  EXPECT_EQ(OpenParameters(Sets, "spiral"), Window);
  EXPECT_EQ(Window->GetCaption(), "Changed");
  EXPECT_EQ(OpenParameters(Sets, "spiral"), Window);
  EXPECT_EQ(Window->GetCaption(), "Golden Spiral");
  ASSERT_EQ(Alerts.Questions.size(), 2u);
  EXPECT_EQ(Alerts.Questions[0], "This document is already open:\r'spiral' in '" + Sets +
                                     "'.\r\rDo you want to revert to the previously saved version?");
  EXPECT_EQ(Forms.size(), Before);
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().Form, Window);

  const std::string OtherSets = Folder + "/SETS.kpr";
  // The copy has the same text and entry names, so only the spelling of the file name can make it
  // a document of its own.
  std::filesystem::copy_file(Sets, OtherSets);
  TFractalForm* Other = OpenParameters(OtherSets, "Spiral");
  ASSERT_NE(Other, nullptr);
  EXPECT_NE(Other, Window);
  EXPECT_EQ(Other->GetParFile(), OtherSets);
  EXPECT_EQ(Alerts.Questions.size(), 2u) << "no question for the other file";
  Opened(Other);
}

// The layer images of a document once it has calculated; empty when it did
// not finish in time.
std::vector<std::vector<uint16_t>> CalculatedIndexes(TCustomFractal& Document) {
  // Each image is flattened row by row: with a width of 48, pixel X=2 of row Y=1 lands at index
  // 50.
  std::vector<std::vector<uint16_t>> Images;
  // The limit is generous because the calculation runs in the background on machines of unknown
  // speed. A timeout gives an empty list, which the caller's check for exactly one image turns
  // into a failure.
  if (!PollUntil([&] { return Document.IsFinished(); }, std::chrono::seconds(300))) return Images;
  for (int32_t I = 0; I < Document.GetItems().GetCount(); ++I) {
    auto* Layer = dynamic_cast<TLayer*>(Document.GetItems().GetItem(I));
    // The document's list can hold items that are not layers, and those have no image to compare.
    if (Layer == nullptr) continue;
    const TLayerImage& Image = Layer->GetImage();
    std::vector<uint16_t>& Indexes = Images.emplace_back();
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Indexes.push_back(Image.GetPixelIndex(X, Y));
  }
  return Images;
}

// The whole path: parameter text in a file, opened by the shell into a
// window, calculated by the engine; the pixels are those of the same text
// read by a plain document.
TEST_F(UiDocumentOpening, AnOpenedParameterEntryCalculatesTheImageItsTextDescribes) {
  // Takes out the engine maker in force for the length of the test and registers the compute
  // drivers, so that pixels are really calculated. Being the first local declared, it is destroyed
  // after the reference document.
  struct TRealEngines {
    TRealEngines() : Former(SetCalculateEngineMaker(nullptr)) { RegisterComputeDrivers(); }
    ~TRealEngines() { SetCalculateEngineMaker(Former); }
    TCalculateEngineMaker Former;
  } Engines;
  TFractalForm* Window = OpenParameters(Sets, "Spiral");
  ASSERT_TRUE(Alerts.Questions.empty());
  Opened(Window);
  // From here on this name hides the fixture's function Opened, so the message has to be delivered
  // before this line.
  const std::vector<std::vector<uint16_t>> Opened = CalculatedIndexes(*Window->GetFractal());

  auto Reference = MakePersistentFractal<TInteractiveFractal>();
  auto Reader =
      TParReader::CreateFromText(ParameterEntry("Spiral", "Golden Spiral", {ParameterLayer(Formulas, "Code")}));
  // The image size has to be loaded along with the rest, since both documents must come out at 48
  // by 32 for the pixels to match one by one.
  Reference->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  const std::vector<std::vector<uint16_t>> Expected = CalculatedIndexes(*Reference);
  ASSERT_EQ(Expected.size(), 1u);
  // Rules out an empty or wrongly sized reference: one layer of 48 by 32 must give 1536 indexes.
  // Without this, two empty results would compare as equal.
  ASSERT_EQ(Expected[0].size(), 48u * 32u);
  // A view worth comparing: the set and several escape bands.
  EXPECT_GT(std::set<uint16_t>(Expected[0].begin(), Expected[0].end()).size(), 5u);
  EXPECT_EQ(Opened, Expected);
}

// Covers failures at different depths, from a missing file to a formula the user declines to
// replace. In each case exactly one message appears, the window stays hidden, and the history
// keeps the file name without a window.
TEST_F(UiDocumentOpening, BadEntriesAreShownWithTheBracketsClosedAndNoWindowLeft) {
  // A missing formula whose replacement the user cancels.
  Write("Gone.kpr", ParameterEntry("Lost", "Lost", {ParameterLayer(Folder + "/Gone.kxm", "Code")}));
  FormulaLibraryOperations().ShowMissingFormula = [](std::string&, std::string&) {
    return static_cast<int32_t>(mfCancel);
  };
  // Cutting the text to 60 characters leaves an entry without its closing brace.
  Write("Truncated.kpr", ParameterEntry("Cut", "Cut", {ParameterLayer(Formulas, "Code")}).substr(0, 60));
  // Far more layers than a document takes, as a few kilobytes.
  std::string Many = MakeEntryHeader("Many", "", ekEntry) + "fractal:\r\n  layers=4000\r\n";
  // The header's count matches the layers really written, so the refusal is about their number and
  // not about a mismatch.
  for (int32_t I = 0; I < 4000; ++I) Many += "layer:\r\n  caption=L\r\n";
  Write("Many.kpr", Many + "}\r\n");
  struct TCase {
    std::string File;
    std::string Entry;
    // A part of the expected message. An empty string is found in any text, so those rows ask just
    // for one message, whatever its words.
    std::string Shown;
  };
  const TCase Cases[] = {
      {Folder + "/Missing.kpr", "Spiral", ""},
      {Sets, "NoSuchEntry", ""},
      {Folder + "/Truncated.kpr", "Cut", ""},
      {Folder + "/Many.kpr", "Many", "more than 1000 layers"},
      {Folder + "/Gone.kpr", "Lost", "Could not find"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.File + " " + Case.Entry);
    Alerts.Questions.clear();
    EXPECT_EQ(OpenParameters(Case.File, Case.Entry), nullptr);
    TFractalForm* Made = Forms.back().get();
    ASSERT_EQ(Alerts.Questions.size(), 1u) << "the error shown";
    EXPECT_NE(Alerts.Questions.back().find(Case.Shown), std::string::npos) << Alerts.Questions.back();
    EXPECT_FALSE(Made->GetVisible()) << "never shown";
    EXPECT_FALSE(Made->GetFractal()->IsUpdating());
    EXPECT_EQ(ProgressManager().GetDepth(), 0);
    const TFileHistoryItem& Item = GetFileHistoryManager()->GetItems().front();
    EXPECT_EQ(Item.FileName, Case.File);
    EXPECT_EQ(Item.Form, nullptr);
  }

  // A window reverted to an entry that fails stays.
  TFractalForm* Window = OpenParameters(Sets, "Spiral");
  ASSERT_NE(Window, nullptr);
  // The file is cut after the window has opened from it, so the revert finds the entry damaged.
  // The window existed before the failed call and must stay visible, in contrast to the windows
  // made for the cases above.
  std::filesystem::resize_file(Sets, 40);
  Alerts.Questions.clear();
  Alerts.Answers = {mrYes};
  EXPECT_EQ(OpenParameters(Sets, "Spiral"), Window);
  EXPECT_EQ(Alerts.Questions.size(), 2u) << "the revert asked, then the error shown";
  EXPECT_TRUE(Window->GetVisible());
  EXPECT_FALSE(Window->GetFractal()->IsUpdating());
}

TEST_F(UiDocumentOpening, TwoLayersMissingOneFormulaAskOnceAndACompileErrorReachesTheLoadWarnings) {
  std::vector<std::string> Asked;
  // Only the file is replaced; the entry name "Code" is left as it came and is found in the
  // fixture's formula file.
  FormulaLibraryOperations().ShowMissingFormula = [&](std::string& File, std::string& Entry) {
    Asked.push_back(File + ":" + Entry);
    File = Formulas;
    return static_cast<int32_t>(mfUseSelected);
  };
  const std::string Gone = Folder + "/Gone.kxm";
  Write("Two.kpr", ParameterEntry("Two", "Two", {ParameterLayer(Gone, "Code"), ParameterLayer(Gone, "Code")}));
  TFractalForm* Window = OpenParameters(Folder + "/Two.kpr", "Two");
  // Both layers name the same missing file and entry, so a single element shows that the first
  // answer was reused for the second layer.
  EXPECT_EQ(Asked, std::vector<std::string>{Gone + ":Code"});
  EXPECT_TRUE(Alerts.Questions.empty());
  EXPECT_EQ(Window->GetFractal()->GetItems().GetCount(), 2);

  OpenParameters(Sets, "Faulty");
  // One call in total also proves that opening the two-layer document logged no warning.
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0], "error Error compiling 'Bad' in '" + Formulas + "'.");
}

TEST_F(UiDocumentOpening, TheNewFractalCommandOpensTheDefaultParametersUntitledOrPicksAFormula) {
  // With 1 the default parameters are opened; with 0, further down, a formula is asked for.
  GetUIConfigManager()->GetFractalConfig()->NewAction = 1;
  TFractalForm* Default = NewFractal();
  ASSERT_NE(Default, nullptr);
  EXPECT_TRUE(Calls.empty()) << "nothing picked";
  EXPECT_EQ(Default->GetFractal()->GetTitle(), "Fractal1");
  EXPECT_EQ(Default->GetCaption(), "Fractal1");
  // The file and entry stay empty so that the window counts as a new, untitled document, although
  // its content was read from the default entry.
  EXPECT_EQ(Default->GetParFile(), "");
  EXPECT_EQ(Default->GetParEntry(), "");
  EXPECT_EQ(Default->GetFractal()->GetImageWidth(), 48) << "read from the default entry";
  // The history item carries the title from the parameter text, while the window itself is named
  // "Fractal1".
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().Title, "Golden Spiral");

  // Cancelled: no window.
  GetUIConfigManager()->GetFractalConfig()->NewAction = 0;
  const size_t Before = Forms.size();
  EXPECT_EQ(NewFractal(), nullptr);
  EXPECT_EQ(Forms.size(), Before);
  // The call ends at the cancelled pick: no browser opens and no window is made.
  EXPECT_EQ(Calls, std::vector<std::string>{"pick " + std::to_string(fiFormula)});

  // Picked: an untitled item, a window with that formula.
  Picks = {{Formulas, "Code"}};
  TFractalForm* Window = NewFractal();
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->GetFormulaFile(), Formulas);
  EXPECT_EQ(Window->GetFormulaEntry(), "Code");
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().FileName, "");
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().Form, Window);
}

TEST_F(UiDocumentOpening, TheStartUpActionsOpenTheirWindowOrElseABrowser) {
  struct TCase {
    TStartupAction Action;
    bool Pick;
    int32_t NewWindows;
    bool Browser;
  };
  // An action that asks for a choice falls back to the browser when that choice is cancelled. The
  // row for saLoadParameters stands last because the window it leaves is reusable and could be
  // filled by a later row, which would upset the count of new windows.
  const TCase Cases[] = {
      {saNothing, false, 0, false},         {saSelectFormula, false, 0, true},    {saSelectFormula, true, 1, false},
      {saSelectParameters, false, 0, true}, {saSelectParameters, true, 1, false}, {saOpenBrowser, false, 0, true},
      {saAutoSetup, false, 0, true},        {saLoadParameters, false, 1, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(static_cast<int>(Case.Action));
    SCOPED_TRACE(Case.Pick);
    GetUIConfigManager()->GetGeneralConfig()->StartupAction = Case.Action;
    // The log and the picks are emptied for each row, as a leftover pick would answer the next
    // row's dialog.
    Calls.clear();
    Picks.clear();
    if (Case.Pick && Case.Action == saSelectFormula) Picks = {{Formulas, "Code"}};
    if (Case.Pick && Case.Action == saSelectParameters) Picks = {{Sets, "Other"}};
    const size_t Before = Forms.size();
    ExecuteStartupAction();
    EXPECT_EQ(Forms.size(), Before + Case.NewWindows);
    // Looks at the last call, because a cancelled choice logs its "pick" line before the browser
    // opens.
    EXPECT_EQ(!Calls.empty() && Calls.back() == "browser", Case.Browser);
    if (Case.Action == saSelectParameters && Case.Pick) {
      EXPECT_EQ(Forms.back()->GetParEntry(), "Other");
    }
    if (Case.Action == saLoadParameters) {
      EXPECT_TRUE(Forms.back()->GetReusable());
    }
  }
}

TEST_F(UiDocumentOpening, TheStartUpWindowIsFilledByTheNextOpenUntilItsDocumentChanges) {
  GetUIConfigManager()->GetGeneralConfig()->StartupAction = saLoadParameters;
  ExecuteStartupAction();
  TFractalForm* Start = Forms.back().get();
  Opened(Start);
  ASSERT_TRUE(Start->GetReusable());
  const size_t Before = Forms.size();
  // The start-up window takes the new document, so the pointer is the same and no window is added.
  EXPECT_EQ(OpenParameters(Sets, "Other"), Start);
  EXPECT_EQ(Forms.size(), Before);
  EXPECT_EQ(Start->GetCaption(), "Other Spiral");
  EXPECT_EQ(GetFileHistoryManager()->GetItems().front().Form, Start);

  // Changed after it opened: the next open needs a window of its own.
  ExecuteStartupAction();
  TFractalForm* Second = Forms.back().get();
  Opened(Second);
  // A changed title is enough to make the window count as edited, so opening another file must not
  // overwrite it.
  Second->GetFractal()->SetTitle("Changed");
  EXPECT_FALSE(Second->GetReusable());
  EXPECT_NE(OpenFractalFile(SaveFractal("Spiral.kxr", "x")), Second);
}

TEST_F(UiDocumentOpening, ARecentFilesItemOpensItsEntryOrItsFileAgain) {
  const std::string Fractal = SaveFractal("Spiral.kxr", "x");
  GetFileHistoryManager()->AddFile(Fractal);
  // The newest item comes first, so this entry is at menu index 0 and the fractal file at index 1.
  GetFileHistoryManager()->AddFile(Sets, "Other");
  TMenuItem Menu(nullptr);
  GetFileHistoryManager()->FillMenu(&Menu);
  ASSERT_EQ(Menu.GetCount(), 2);
  Menu.GetItem(1)->Click();
  EXPECT_EQ(Forms.back()->GetFileName(), Fractal);
  // The menus are filled anew after every change of the history.
  GetFileHistoryManager()->FillMenu(&Menu);
  // Opening the fractal file moved it to the front and pushed the entry to index 1. The caption
  // counts from one, with "&" marking the digit as the shortcut key.
  ASSERT_EQ(Menu.GetItem(1)->GetCaption(), "&2 Other");
  Menu.GetItem(1)->Click();
  EXPECT_EQ(Forms.back()->GetParEntry(), "Other");
  EXPECT_EQ(Forms.back()->GetCaption(), "Other Spiral");
  EXPECT_TRUE(Alerts.Questions.empty());
}

TEST_F(UiDocumentOpening, OtherFilesGoByTheChainOfTheirFileType) {
  struct TCall {
    std::string What;
    int32_t Type = -1;
    std::string FileName;
  };
  std::vector<TCall> Made;
  // Both hooks write to one list, so a single element shows that a file went to one of them and
  // not to both.
  FormulaLibraryOperations().BrowseFileEntry = [&](TFileTypeId Type, const std::string& FileName, const std::string&) {
    Made.push_back({"browse", Type, FileName});
  };
  FormulaLibraryOperations().OpenEditWindowChecked = [&](const std::string& FileName) -> TCustomForm* {
    // The editor hook gets no file type, so -1 marks its calls, as it does in the table. It
    // returns null because no window is made here.
    Made.push_back({"edit", -1, FileName});
    return nullptr;
  };
  struct TCase {
    const char* FileName;
    const char* What;
    int32_t Type;
  };
  // The extension alone decides, as none of these files exist. Parameter and gradient files go to
  // the browser; formula files, unknown extensions and names without one go to the editor.
  const TCase Cases[] = {
      {"a.kpr", "browse", fiParameters},
      {"a.par", "browse", fiParameters},
      {"a.kgr", "browse", fiGradient},
      {"a.map", "browse", fiGradient},
      {"a.kal", "browse", fiGradient},
      {"a.kps", "edit", -1},
      {"a.kxm", "edit", -1},
      {"a.xyz", "edit", -1},
      {"noextension", "edit", -1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.FileName);
    Made.clear();
    UiOpenDocument::OpenDocument(Case.FileName);
    ASSERT_EQ(Made.size(), 1u);
    EXPECT_EQ(Made[0].What, Case.What);
    EXPECT_EQ(Made[0].Type, Case.Type);
    EXPECT_EQ(Made[0].FileName, Case.FileName);
  }
  // A render job that cannot be restored is shown, nothing else is asked;
  // without a Render tool nothing else happens.
  Made.clear();
  EXPECT_FALSE(UiOpenDocument::OpenDocument(Folder + "/Missing.krj"));
  EXPECT_TRUE(Made.empty());
  // The count of one also covers the loop above, where none of the files may have caused a
  // question.
  EXPECT_EQ(Alerts.Questions.size(), 1u);
}

// The open dialog as the user answers it: the chosen files and format.
class TDialogAnswer {
public:
  // No files means the user cancels, and a format of 0 leaves the dialog's own choice as it is.
  explicit TDialogAnswer(std::vector<std::string> Files, int32_t Format = 0)
      : FFiles(std::move(Files)), FFormat(Format) {
    // The runner captures this, so the object must stay where it is until its destructor puts the
    // former runner back.
    FFormer = SetOpenDialogRunner([this](TOpenDialog& Dialog) {
      // What the dialog was given is noted before the answer, so a cancelled run can be checked as
      // well.
      Title = Dialog.GetTitle();
      Filter = Dialog.GetFilter();
      StartFolder = Dialog.GetInitialDir();
      StartFormat = Dialog.GetFilterIndex();
      if (FFiles.empty()) return false;
      Dialog.SetFileName(FFiles.front());
      // The list is emptied after the file name is set and then filled with all the choices, so
      // that it holds exactly those, in order.
      Dialog.GetFiles().Clear();
      for (const std::string& File : FFiles) Dialog.GetFiles().Add(File);
      if (FFormat != 0) Dialog.SetFilterIndex(FFormat);
      return true;
    });
  }
  ~TDialogAnswer() { SetOpenDialogRunner(FFormer); }

  // These describe the latest run; a second dialog under the same answer overwrites them.
  std::string Title, Filter, StartFolder;
  int32_t StartFormat = 0;

private:
  std::vector<std::string> FFiles;
  int32_t FFormat;
  TOpenDialogRunner FFormer;
};

TEST_F(UiDocumentOpening, TheOpenDialogOpensEveryChosenFileInOrderAndRemembersFormatAndFolder) {
  std::vector<std::string> Browsed;
  FormulaLibraryOperations().BrowseFileEntry = [&](TFileTypeId, const std::string& FileName, const std::string&) {
    Browsed.push_back(FileName);
  };
  TFolderConfiguration* Folders = GetConfigManager()->GetFolder();
  Folders->SetFolder(foOpen, "/start/");
  Folders->RememberOpenFolder = true;
  GetUIConfigManager()->GetGeneralConfig()->OpenFormat = 3;
  {
    // The inner scope ends the cancelling answer before the next one is installed, so the runners
    // are put back in the right order.
    TDialogAnswer Cancel({});
    ExecuteOpenDialog();
    EXPECT_EQ(Cancel.StartFolder, "/start/");
    EXPECT_EQ(Cancel.StartFormat, 3);
    EXPECT_EQ(Cancel.Filter, GetFileTypes().GetOpenFilter());
    EXPECT_EQ(Folders->GetFolder(foOpen), "/start/") << "nothing changes on cancel";
  }
  const std::string Fractal = SaveFractal("Spiral.kxr", "x");
  const size_t Before = Forms.size();
  // The parameter file goes to the browser hook and the fractal file to a window, so both routes
  // show that neither choice was skipped.
  TDialogAnswer Answer({Sets, Fractal}, 2);
  ExecuteOpenDialog();
  EXPECT_EQ(Browsed, std::vector<std::string>{Sets});
  EXPECT_EQ(Forms.size(), Before + 1);
  EXPECT_EQ(Forms.back()->GetFileName(), Fractal);
  EXPECT_EQ(GetUIConfigManager()->GetGeneralConfig()->OpenFormat, 2);
  // The remembered folder comes from the chosen files and is kept with a closing slash.
  EXPECT_EQ(Folders->GetFolder(foOpen), Folder + "/");
}

TEST_F(UiDocumentOpening, TheImageDialogStartsInTheImportFolderAndRemembersTheChosenOne) {
  TFolderConfiguration* Folders = GetConfigManager()->GetFolder();
  Folders->SetFolder(foImage, "/images/");
  // With no import folder remembered, the dialog falls back to the general image folder, and
  // cancelling must not store that fallback.
  Folders->ImageImportFolder = "";
  {
    TDialogAnswer Cancel({});
    EXPECT_EQ(ExecuteImageOpenDialog(""), "");
    EXPECT_EQ(Cancel.Title, "Open Image");
    EXPECT_EQ(Cancel.StartFolder, "/images/");
    EXPECT_EQ(Cancel.Filter, "Image files (*.bmp;*.png;*.jpg;*.jpeg)|*.bmp;*.png;*.jpg;*.jpeg|All files (*.*)|*.*");
    EXPECT_EQ(Folders->ImageImportFolder, "");
  }
  TDialogAnswer Answer({"/photos/sky.png"});
  EXPECT_EQ(ExecuteImageOpenDialog("Select replacement for sky.png"), "/photos/sky.png");
  EXPECT_EQ(Answer.Title, "Select replacement for sky.png");
  // Stored without a closing slash, unlike the open folder. The file need not exist, since just
  // the folder part of the chosen name is taken.
  EXPECT_EQ(Folders->ImageImportFolder, "/photos");
  // The answer's files are not used up, so the same object serves a second dialog and shows that
  // it started in the remembered folder.
  EXPECT_EQ(ExecuteImageOpenDialog(""), "/photos/sky.png");
  EXPECT_EQ(Answer.StartFolder, "/photos");
}

}  // namespace
