/*
 * Runs the commands of fractal windows without a display and checks what they leave behind:
 * pasteboard text, entry files, saved documents, exported bitmaps, undo steps and the file
 * history. The naming of export files and the progress timer's tick are tested without a window.
 * Two fixtures put fakes in place of process-wide hooks such as the clock, the clipboard reader
 * and the window maker, and their destructors put the former ones back, since later tests share
 * the same process. A command test opens a window, installs a hook that answers in the user's
 * place, runs the command and then reads the result.
 */
#include "ui/FormFractalCommands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FracTimer.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "entries/CompPersistent.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientNodes.h"
#include "fractal/FracHistory.h"
#include "fractal/FracLayer.h"
#include "general/GenUtils.h"
#include "platform/vcl/DialogsCommon.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/UiClipboard.h"
#include "ui/UiFileHistory.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiParReader.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "tests/support/ui/PasteboardTestSupport.h"

namespace {

namespace fs = std::filesystem;

// --- pure rules

TEST(FormFractalCommands, AnExportNameKeepsAnExtensionOfItsFormatAndOtherwiseGetsTheFirst) {
  struct TCase {
    const char* Name;
    TExportFormat Format;
    const char* Expected;
  };
  // An ending counts as an extension only when it belongs to the chosen format, whatever its case.
  // "a.jpg" already fits JPEG, but for PNG its ending is just part of the name, which gives
  // "a.jpg.png"; in the same way "dots.in.name" keeps its dots and gets ".bmp" behind them.
  const TCase Cases[] = {
      {"Spiral", efJPEG, "Spiral.jpg"},
      {"Spiral.JPEG", efJPEG, "Spiral.JPEG"},
      {"Spiral.jpg", efJPEG, "Spiral.jpg"},
      {"a.jpg", efPNG, "a.jpg.png"},
      {"Shell.tiff", efTIFF, "Shell.tiff"},
      {"Shell.TIF", efTIFF, "Shell.TIF"},
      {"Shell.tiff", efTarga, "Shell.tiff.tga"},
      {"dots.in.name", efBitmap, "dots.in.name.bmp"},
      {"layers.psd", efPhotoshop, "layers.psd"},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(ExportFileName(Case.Name, Case.Format), Case.Expected) << Case.Name;
  // The title's characters that no file name may hold become spaces first.
  EXPECT_EQ(ExportFileName(MakeValidFileName("a/b: \"c\"?"), efPNG), "a b   c  .png");
}

// --- the progress timer

// Records what a tick does, in order.
class TRecordingProgressHost : public IFractalProgressHost {
public:
  bool IsUpdating() override { return Updating; }
  bool IsCalculating() override { return Calculating; }
  bool IsFinished() override { return Finished; }
  // A host without a clock reports no elapsed time, so a test that checks the order of calls needs
  // no calculation behind it.
  double GetElapsed() override { return Clock != nullptr ? Clock->GetElapsed() : 0; }
  void StopTimer() override { Calls.push_back("stop"); }
  void RefreshStatus() override { Calls.push_back("status"); }
  void NotifyTimer() override { Calls.push_back("timer"); }
  void NotifyStartStop() override { Calls.push_back("startstop"); }
  void PlaySound(const std::string& FileName) override { Calls.push_back("sound " + FileName); }
  void EndNoIdleSleep() override { Calls.push_back("awake"); }

  bool Updating = false;
  // The defaults describe a calculation still running. Calculating and Finished are separate
  // because a calculation that has stopped without finishing is an interrupted one, which must not
  // play the sound.
  bool Calculating = true;
  bool Finished = false;
  TCalculationTimer* Clock = nullptr;
  std::vector<std::string> Calls;
};

class TCommandsTimer : public TCalculationTimer {
protected:
  // Reports one unit done out of one, so the total is never zero while the timer works with these
  // numbers.
  void GetDoneAndTotal(int64_t& Done, int64_t& Total) override { Done = Total = 1; }
};

// The clock hook gets a plain function with no object behind it, so the time it returns has to
// live at namespace scope, where a fixture can set it.
TDateTime CommandsNow = 0;
TDateTime CommandsClock() { return CommandsNow; }

class FormFractalProgress : public testing::Test, public TUiShellTestBase {
protected:
  // The calculation clock is shared by the whole process. The former one is kept here and restored
  // in the destructor; otherwise later tests would run on a time that stands still.
  FormFractalProgress() { FFormerClock = SetCalculationClock(&CommandsClock); }
  ~FormFractalProgress() override { SetCalculationClock(FFormerClock); }
  // A calculation of Seconds on the fake clock.
  void Calculate(double Seconds) {
    // Time is counted in days, so seconds are divided by 86400: 61 s moves the clock from 45000 by
    // about 0.000706. Start and Stop have to stand on either side of the step, since the clock
    // moves nowhere else. Each call begins from the same base, so the cases measure alike.
    CommandsNow = 45000;
    Clock.Start();
    CommandsNow += Seconds / 86400;
    Clock.Stop();
  }
  TCommandsTimer Clock;

private:
  TCalculationClock FFormerClock = nullptr;
};

TEST_F(FormFractalProgress, EveryTickNotifiesTheToolsAndEveryFourthRefreshesTheStatus) {
  TRecordingProgressHost Host;
  int32_t Ticks = 0;
  for (int32_t I = 0; I < 9; ++I) FractalProgressTick(Host, Ticks);
  // Nine ticks make two groups of four and one left over. In the fourth and the eighth the status
  // is refreshed before the tools are notified, and the count starts again from zero, which is why
  // Ticks ends at 1 and not at 9.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"timer", "timer", "timer", "status", "timer", "timer", "timer",
                                                  "timer", "status", "timer", "timer"}));
  EXPECT_EQ(Ticks, 1);
  // Inside an update bracket a tick does nothing, not even count.
  Host.Calls.clear();
  Host.Updating = true;
  FractalProgressTick(Host, Ticks);
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(Ticks, 1);
}

TEST_F(FormFractalProgress, OnlyAFinishedCalculationOfMoreThanAMinutePlaysTheSound) {
  TFractalConfiguration* Config = GetConfigManager()->GetFractal();
  Config->SoundFile = "/sounds/done.wav";
  struct TCase {
    const char* Name;
    double Seconds;
    bool Finished;
    bool Enabled;
    const char* File;
    bool Sound;
  };
  const TCase Cases[] = {
      {"50 s", 50, true, true, "/sounds/done.wav", false},
      {"61 s", 61, true, true, "/sounds/done.wav", true},
      {"61 s, interrupted", 61, false, true, "/sounds/done.wav", false},
      {"61 s, sound off", 61, true, false, "/sounds/done.wav", false},
      {"61 s, no file named", 61, true, true, "", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Calculate(Case.Seconds);
    Config->SoundEnabled = Case.Enabled;
    Config->SoundFile = Case.File;
    TRecordingProgressHost Host;
    Host.Calculating = false;
    Host.Finished = Case.Finished;
    Host.Clock = &Clock;
    // The count stands one short of a periodic refresh. Even so the final tick is expected to
    // refresh the status once, and to report a start or stop instead of an ordinary timer notice.
    int32_t Ticks = 3;
    FractalProgressTick(Host, Ticks);
    // The order is part of the check: the timer is stopped first, the sound comes after the
    // status, and sleep is allowed again at the very end, after the tools have heard of the stop.
    std::vector<std::string> Expected{"stop", "status"};
    if (Case.Sound) Expected.push_back(std::string("sound ") + Case.File);
    Expected.insert(Expected.end(), {"startstop", "awake"});
    EXPECT_EQ(Host.Calls, Expected);
  }
}

// --- commands on windows without a display

// Whether the first entry of Text has a packed body.
bool CommandsEntryPacked(const std::string& Text) {
  // A packed body starts with a line beginning "::", and it has to come before the line that
  // closes the first entry, or it belongs to a later one. In "Packed {", CR LF, "::abc", CR LF,
  // "}" the marker is found at 8 and the close at 15, so the entry is packed. With a marker but no
  // closing line the answer is true as well, because npos is larger than any position.
  const size_t Packed = Text.find("\r\n::");
  return Packed != std::string::npos && Packed < Text.find("\r\n}");
}

// Keeps the former state of every hook it replaces and restores it after the windows are gone. A
// test may therefore assign library operations or a dialog runner freely, without undoing it
// itself.
class FormFractalCommandWindows : public testing::Test, public TUiShellTestBase {
protected:
  FormFractalCommandWindows() {
    FFormerReader = SetClipboardTextReader(&TFakePasteboard::ReadInstalled);
    FFormerParReader = SetInteractiveParReaderClass(InteractiveParReaderClassOf<TInteractiveParReader>());
    FFormerLibrary = FormulaLibraryOperations();
    FFormerShell = ShellCommands();
    FFormerHistory = GetFileHistoryManager()->GetItems();
    GetFileHistoryManager()->SetItems({});
    // The fixture's Forms owns each window made here and the caller gets a bare pointer. That
    // pointer stays good when Forms grows, as only the owning pointers move, and ends with
    // Forms.clear() in the destructor. The lambda holds the fixture itself, so it must be
    // uninstalled before the fixture dies.
    FFormerMaker = SetFractalWindowMaker([this](const std::string& File, const std::string& Entry) {
      Forms.emplace_back(TFractalForm::Create(nullptr, File, Entry));
      return Forms.back().get();
    });
    Folder = Home.Folder + "/docs";
    fs::create_directories(Folder);
  }
  ~FormFractalCommandWindows() override {
    // The runners set by the tests hold references to locals of the test body, which no longer
    // exist at this point, so the runner goes first.
    SetFractalSaveDialogRunner(nullptr);
    SetFractalWindowMaker(FFormerMaker);
    // The windows go while the test's own history list is still installed. Whatever they may
    // change in it while closing is overwritten by the next line and does not reach the restored
    // items.
    Forms.clear();
    GetFileHistoryManager()->SetItems(FFormerHistory);
    ShellCommands() = FFormerShell;
    FormulaLibraryOperations() = FFormerLibrary;
    SetInteractiveParReaderClass(FFormerParReader);
    SetClipboardTextReader(FFormerReader);
  }

  // A window whose document-opened message has come: no undo step, not
  // modified.
  TFractalForm* OpenedWindow() {
    TFractalForm* Window = NewFractalForm();
    Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
    return Window;
  }

  // The document's comments padded until the parameter text that Options
  // (and the animate mode) write is Length bytes long.
  void PadParameterText(TCustomFractal& Fractal, int64_t Length, TFractalSaveOptions Options, bool Keys) {
    // Measures by really writing the parameter text, with the same options as the command under
    // test. Other options or another animate mode would give another length, and the cases one
    // byte around the limit would no longer mean anything.
    auto Measure = [&] {
      TParWriter Writer;
      Writer.SetCurrentValuesOnly(!Keys);
      Fractal.WritePar(Writer, Options);
      Writer.Finish();
      return Writer.GetLength();
    };
    Fractal.SetComments("");
    const int64_t Base = Measure();
    // The padding needs room for at least one character besides the four bytes of its line. If the
    // bare text is 500 bytes long, a Length of 2048 takes 2048 - 500 - 4 = 1544 characters. The
    // second measurement proves the sum. A failed assertion here leaves only this helper, not the
    // calling test.
    ASSERT_LT(Base + 4, Length) << "the document's own text is too long to pad";
    // One comment line: "; ", the text and CR LF.
    Fractal.SetComments(std::string(static_cast<size_t>(Length - Base - 4), 'x'));
    ASSERT_EQ(Measure(), Length);
  }

  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string FileName = Folder + "/" + Name;
    // Binary mode keeps CR LF as given. The stream is a temporary that closes at the end of the
    // statement, so the file is complete when its name is returned.
    std::ofstream(FileName, std::ios::binary) << Text;
    return FileName;
  }

  // The entries of an entry file: name and title.
  std::vector<std::pair<std::string, std::string>> Entries(const std::string& FileName) {
    TEntryFileHandle File = FileManager()->OpenFile(FileName, efOpenExisting);
    // Scanned on every call, since a test may read the same path before and after a save changes
    // its entries. The pairs keep the order of the file, so comparing them also checks where a new
    // entry was put.
    File->Scan();
    std::vector<std::pair<std::string, std::string>> Result;
    for (int32_t I = 0; I < File->GetCount(); ++I)
      Result.emplace_back(File->GetEntry(I)->GetName(), File->GetEntry(I)->GetTitle());
    return Result;
  }

  TFakePasteboard Pasteboard;
  std::string Folder;

private:
  TClipboardTextReader FFormerReader = nullptr;
  const TInteractiveParReaderClass* FFormerParReader = nullptr;
  TFormulaLibraryOperations FFormerLibrary;
  TShellCommands FFormerShell;
  std::vector<TFileHistoryItem> FFormerHistory;
  TFractalWindowMaker FFormerMaker;
};

TEST_F(FormFractalCommandWindows, CopyCompressesAboveTheLimitAndCopyFormulasWheneverTheSettingIsOn) {
  TFractalForm* Window = OpenedWindow();
  TInteractiveFractal* Fractal = Window->GetFractal();
  TFractalConfiguration* Config = GetConfigManager()->GetFractal();
  struct TCase {
    int64_t Length;
    bool Setting;
    bool Copy;
    bool Formulas;
  };
  // The limit is 2048 bytes and has to be exceeded: at 2048 a plain copy stays readable, at 2049
  // it is packed. A copy with formulas ignores the length, and with the setting off neither is
  // packed.
  const TCase Cases[] = {
      {2047, true, false, true}, {2048, true, false, true}, {2049, true, true, true},
      {2047, false, false, false}, {2049, false, false, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Length << (Case.Setting ? " compressing" : " plain"));
    Config->CompressParameters = Case.Setting;
    PadParameterText(*Fractal, Case.Length, TFractalSaveOptions{FracMain::fsSaveRelativePaths}, false);
    Window->CopyItemClick(nullptr);
    EXPECT_EQ(CommandsEntryPacked(Pasteboard.Content), Case.Copy);
    Window->CopyFormulasItemClick(nullptr);
    EXPECT_EQ(CommandsEntryPacked(Pasteboard.Content), Case.Formulas);
  }
}

TEST_F(FormFractalCommandWindows, APastedCopyBecomesOneUndoStepOfAnUntitledDocument) {
  TFractalForm* Source = OpenedWindow();
  Source->GetFractal()->SetTitle("Seahorse Valley");
  GetConfigManager()->GetFractal()->CompressParameters = true;
  // 3000 characters of comments alone exceed the limit of 2048, so the copy is packed without
  // measuring, and the paste below also has to unpack it.
  Source->GetFractal()->SetComments(std::string(3000, 'c'));
  // From an empty clipboard: the copy's kind is the one it names.
  GetClipboardManager()->Clear();
  Source->CopyItemClick(nullptr);
  ASSERT_TRUE(CommandsEntryPacked(Pasteboard.Content)) << "the copy travels packed";
  ASSERT_TRUE(Pasteboard.Content.rfind("SeahorseValley {", 0) == 0) << Pasteboard.Content.substr(0, 40);

  TFractalForm* Target = OpenedWindow();
  // The name is given so that its absence after the paste shows something: pasting must part the
  // window from its old file, or a later save would write the pasted fractal over it.
  Target->SetFileName(Folder + "/old.kxr");
  EXPECT_TRUE(FractalCommandState(*Target).CanPaste);
  Target->PasteItemClick(nullptr);
  TInteractiveFractal* Fractal = Target->GetFractal();
  EXPECT_EQ(Fractal->GetTitle(), "Seahorse Valley");
  EXPECT_EQ(Fractal->GetComments(), std::string(3000, 'c'));
  EXPECT_EQ(FractalCommandState(*Target).UndoCaption, "&Undo Paste");
  EXPECT_TRUE(Target->GetFileName().empty());
  const std::vector<TFileHistoryItem>& Items = GetFileHistoryManager()->GetItems();
  ASSERT_FALSE(Items.empty());
  EXPECT_TRUE(Items.front().FileName.empty());
  EXPECT_EQ(Items.front().Title, "Seahorse Valley");
  EXPECT_EQ(GetFileHistoryManager()->IndexOfForm(Target), 0);
}

TEST_F(FormFractalCommandWindows, PastingTextThatIsNoParameterSetLeavesTheDocumentButNotTheWindowsNames) {
  TFractalForm* Window = OpenedWindow();
  // The names are set once, before the loop. The first failed paste already clears them, and they
  // must stay clear after the second. The document itself keeps its title and gains no undo step.
  Window->SetParFile(Folder + "/set.kpr");
  Window->SetParEntry("Spiral");
  const std::string Title = Window->GetFractal()->GetTitle();
  for (const char* Text : {"just some words", ""}) {
    SCOPED_TRACE(Text);
    Pasteboard.Put(Text);
    EXPECT_THROW(Window->PasteItemClick(nullptr), Exception);
    EXPECT_EQ(Window->GetFractal()->GetTitle(), Title);
    EXPECT_FALSE(FractalCommandState(*Window).CanUndo);
    // Detached before the reader failed, as the command's order has it.
    EXPECT_TRUE(Window->GetParFile().empty());
    EXPECT_TRUE(Window->GetParEntry().empty());
    EXPECT_EQ(GetFileHistoryManager()->IndexOfForm(Window), -1);
  }
}

TEST_F(FormFractalCommandWindows, TheUndoItemNamesTheStepAndTheItemsOfMissingProvidersAreDisabled) {
  TFractalForm* Window = OpenedWindow();
  // The state is a snapshot and does not follow the window, so it is fetched again after every
  // command or change of hooks below.
  TFractalCommandState S = FractalCommandState(*Window);
  EXPECT_EQ(S.UndoCaption, "&Undo");
  EXPECT_FALSE(S.CanUndo);
  EXPECT_EQ(S.RedoCaption, "&Redo");
  EXPECT_FALSE(S.CanSaveParameters);
  EXPECT_FALSE(S.CanReplaceGradient);
  EXPECT_FALSE(S.CanShowGradient) << "no gradient tool window registered";
  EXPECT_FALSE(S.CanShowTimeline) << "no timeline tool window registered";
  EXPECT_TRUE(S.HasLayer);
  EXPECT_FALSE(S.CanGoBack);

  Window->SetMode(adjSelect);
  // A box of another aspect: the zoom changes the image size at once
  // instead of animating the view into the box.
  ASSERT_TRUE(Window->IsShortCut(VK_DELETE));
  Window->SelectZoomIn();
  S = FractalCommandState(*Window);
  EXPECT_TRUE(S.CanUndo);
  EXPECT_EQ(S.UndoCaption, "&Undo Zoom In");
  Window->UndoItemClick(nullptr);
  S = FractalCommandState(*Window);
  EXPECT_EQ(S.UndoCaption, "&Undo");
  EXPECT_EQ(S.RedoCaption, "&Redo Zoom In");

  // Having a provider is enough to enable the items. Both of these answer false, as a cancelled
  // dialog would, and the commands are offered all the same.
  FormulaLibraryOperations().BrowseForSaveParameters = [](std::string&, std::string&, std::string&, bool&,
                                                          std::string&) { return false; };
  FormulaLibraryOperations().BrowseForReplacement = [](TFileTypeId, std::string&, std::string&, const std::string&,
                                                       int32_t) { return false; };
  S = FractalCommandState(*Window);
  EXPECT_TRUE(S.CanSaveParameters);
  EXPECT_TRUE(S.CanReplaceGradient);
}

TEST_F(FormFractalCommandWindows, TheRenderDialogNamesTheFileElseTheEntryElseTheTitle) {
  TFractalForm* Window = OpenedWindow();
  Window->GetFractal()->SetTitle("Spiral");
  // The checks climb the order of preference: the title, then entry and parameter file once both
  // are known, then the document's own file name, which wins over everything set before it.
  EXPECT_EQ(FractalRenderSource(*Window), "Spiral");
  Window->SetParFile("/p/set.kpr");
  EXPECT_EQ(FractalRenderSource(*Window), "Spiral") << "a file without its entry";
  Window->SetParEntry("Arm");
  EXPECT_EQ(FractalRenderSource(*Window), "Arm in /p/set.kpr");
  Window->SetFileName("/p/spiral.kxr");
  EXPECT_EQ(FractalRenderSource(*Window), "/p/spiral.kxr");
}

// An entry of a parameter file with only its title.
std::string CommandsTitledEntry(const std::string& Name, const std::string& Title) {
  return Name + " {\r\nfractal:\r\n  title=\"" + Title + "\"\r\n}\r\n\r\n";
}

// While it lives, no file of the process may grow beyond Limit bytes: a
// write past it fails (EFBIG) instead of raising the signal. Root ignores
// file modes, not this limit.
class TCommandsFileSizeLimit {
public:
  explicit TCommandsFileSizeLimit(rlim_t Limit) {
    getrlimit(RLIMIT_FSIZE, &FFormer);
    // The signal is ignored before the limit is lowered, and the destructor goes the other way
    // round. At no moment is the low limit in force with the default handling, which would end the
    // whole test process.
    FFormerHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Lowered = FFormer;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    Lowered.rlim_cur = Limit;
    setrlimit(RLIMIT_FSIZE, &Lowered);
  }
  ~TCommandsFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FFormer);
    std::signal(SIGXFSZ, FFormerHandler);
  }

private:
  rlimit FFormer{};
  void (*FFormerHandler)(int) = nullptr;
};

TEST_F(FormFractalCommandWindows, SavingParametersReplacesTheTitledEntriesOnlyOnceTheNewOneIsWritten) {
  const std::string Original =
      CommandsTitledEntry("Spiral", "Spiral") + CommandsTitledEntry("Other", "Other") + CommandsTitledEntry("Spiral1", "SPIRAL");
  const std::string FileName = Write("set.kpr", Original);
  // The title to replace is matched without case, so "spiral" stands for both "Spiral" and
  // "SPIRAL", the first and third entries. "Other" between them must survive, and the new entry
  // gets a name that none of the three has.
  TSaveParametersChoice Answer{FileName, "Spiral2", "Spiral", false, "spiral"};
  int32_t Browsed = 0;
  FormulaLibraryOperations().BrowseForSaveParameters = [&](std::string& File, std::string& Entry,
                                                           std::string& Title, bool& Formulas,
                                                           std::string& Replace) {
    ++Browsed;
    File = Answer.FileName;
    Entry = Answer.Entry;
    Title = Answer.Title;
    Formulas = Answer.IncludeFormulas;
    Replace = Answer.ReplaceTitle;
    return true;
  };
  TFractalForm* Window = OpenedWindow();
  // The window's item in the file history, as the shell gives it one.
  GetFileHistoryManager()->AddUntitled();
  GetFileHistoryManager()->RestoreFormState(Window);
  Window->SetFileName(Folder + "/was.kxr");
  Window->GetFractal()->BeginUpdate();
  Window->GetFractal()->SetComments("changed");
  Window->GetFractal()->EndUpdate("Comments");
  ASSERT_TRUE(Window->GetFractal()->GetModified());

  {
    // The file cannot grow: the append fails, the two entries stay.
    const TCommandsFileSizeLimit Limit(fs::file_size(FileName));
    EXPECT_THROW(Window->SaveParametersItemClick(nullptr), Exception);
  }
  EXPECT_EQ(Browsed, 1);
  EXPECT_EQ(Entries(FileName), (std::vector<std::pair<std::string, std::string>>{
                                   {"Spiral", "Spiral"}, {"Other", "Other"}, {"Spiral1", "SPIRAL"}}));
  // The window already carries the new names and stays modified.
  EXPECT_EQ(Window->GetParFile(), FileName);
  EXPECT_EQ(Window->GetParEntry(), "Spiral2");
  EXPECT_TRUE(Window->GetFileName().empty());
  EXPECT_TRUE(Window->GetFractal()->GetModified());

  // The same answers again, now without the limit. The new entry is written and both old ones go,
  // leaving "Other" first and "Spiral2" behind it.
  Window->SaveParametersItemClick(nullptr);
  EXPECT_EQ(Entries(FileName),
            (std::vector<std::pair<std::string, std::string>>{{"Other", "Other"}, {"Spiral2", "Spiral"}}));
  EXPECT_EQ(Window->GetFractal()->GetTitle(), "Spiral");
  const std::vector<TFileHistoryItem>& Items = GetFileHistoryManager()->GetItems();
  ASSERT_FALSE(Items.empty());
  EXPECT_EQ(Items.front().FileName, FileName);
  EXPECT_EQ(Items.front().Entry, "Spiral2");
  EXPECT_EQ(GetFileHistoryManager()->IndexOfForm(Window), 0);

  // The entry reads back into another window as the document saved.
  TFractalForm* Reader = OpenedWindow();
  // Reading into a fresh window shows that the entry carries the document by itself, including the
  // comments changed before the failed attempt.
  auto Par = TParReader::CreateFromFile(FileName, "Spiral2");
  Reader->GetFractal()->ReadPar(*Par, {}, nullptr, nullptr);
  EXPECT_EQ(Reader->GetFractal()->GetTitle(), "Spiral");
  EXPECT_EQ(Reader->GetFractal()->GetComments(), "changed");
}

TEST_F(FormFractalCommandWindows, SavedParametersArePackedAboveTheLimitOrWithTheirFormulas) {
  TFractalForm* Window = OpenedWindow();
  TInteractiveFractal* Fractal = Window->GetFractal();
  GetConfigManager()->GetFractal()->CompressParameters = true;
  struct TCase {
    int64_t Length;
    bool Formulas;
    bool Packed;
  };
  // Two reasons to pack, either of them enough: more than 2048 bytes, or formulas included. The
  // cases sit on both sides of the limit so that neither reason can hide the other.
  const TCase Cases[] = {{2047, false, false}, {2048, false, false}, {2049, false, true},
                         {2047, true, true},   {2048, true, true},   {2049, true, true}};
  int32_t Index = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Length << (Case.Formulas ? " with formulas" : ""));
    // Every case writes a file of its own. In a shared file the entries would follow one another,
    // and the checks below look at the first entry alone.
    const std::string FileName = Folder + "/packed" + std::to_string(Index++) + ".kpr";
    FormulaLibraryOperations().BrowseForSaveParameters = [&](std::string& File, std::string& Entry, std::string&,
                                                             bool& Formulas, std::string&) {
      File = FileName;
      Entry = "Packed";
      Formulas = Case.Formulas;
      return true;
    };
    PadParameterText(*Fractal, Case.Length, TFractalSaveOptions{fsSavingToFile, FracMain::fsSaveRelativePaths},
                     true);
    Window->SaveParametersItemClick(nullptr);
    std::ifstream Stream(FileName, std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    ASSERT_EQ(Text.rfind("Packed {", 0), 0u);
    EXPECT_EQ(CommandsEntryPacked(Text), Case.Packed);
  }
  // With the setting off nothing is packed.
  GetConfigManager()->GetFractal()->CompressParameters = false;
  // Both reasons to pack are given, 5000 bytes and formulas, yet the setting overrules them.
  EXPECT_EQ(ParameterCompression(5000, true), ecUncompressed);
}

TEST_F(FormFractalCommandWindows, SavingACopyKeepsTheWindowsFileAndModifiedMark) {
  TFractalForm* Window = OpenedWindow();
  TInteractiveFractal* Fractal = Window->GetFractal();
  Fractal->SetTitle("Shell: one");
  const std::string Saved = Folder + "/shell.kxr";
  Window->SetFileName(Saved);
  ASSERT_TRUE(Fractal->GetModified());
  std::vector<std::string> Proposed;
  std::string Chosen;
  // Chosen is read when the dialog runs, so assigning it before a command sets the next answer,
  // and clearing it plays a cancelled dialog. The proposed name is recorded before it is replaced.
  SetFractalSaveDialogRunner([&](TSaveDialog& Dialog) {
    Proposed.push_back(Dialog.GetFileName());
    Dialog.SetFileName(Chosen);
    return !Chosen.empty();
  });
  Chosen = Folder + "/copy";
  EXPECT_TRUE(Window->SaveDocument({sfSaveAsCopy}));
  EXPECT_TRUE(fs::exists(Folder + "/copy.kxr"));
  EXPECT_EQ(Window->GetFileName(), Saved);
  EXPECT_TRUE(Fractal->GetModified());
  EXPECT_EQ(Fractal->GetTitle(), "Shell: one");

  // A target that cannot be written: the window already carries its name
  // and stays modified.
  Chosen = Folder + "/missing/shell";
  // The name is set before the file is written and is not taken back when writing fails. The
  // modified mark is what still tells that the document is unsaved.
  EXPECT_THROW(Window->SaveDocument({sfPromptForName}), Exception);
  EXPECT_EQ(Window->GetFileName(), Chosen + ".kxr");
  EXPECT_TRUE(Fractal->GetModified());
  EXPECT_FALSE(fs::exists(Chosen + ".kxr"));

  // Save As: the name proposed from the title, ".kxr" kept in any case.
  Chosen = Folder + "/renamed.KXR";
  EXPECT_TRUE(Window->SaveDocument({sfPromptForName}));
  EXPECT_EQ(Window->GetFileName(), Chosen);
  EXPECT_TRUE(fs::exists(Chosen));
  EXPECT_FALSE(Fractal->GetModified());
  EXPECT_EQ(Fractal->GetTitle(), "renamed");
  // The colon of "Shell: one" becomes a space beside the one already there, hence two. The third
  // proposal equals the second, so the failed save left the title alone; only the successful one
  // turned it into "renamed".
  EXPECT_EQ(Proposed, (std::vector<std::string>{"Copy of Shell  one", "Shell  one", "Shell  one"}));

  // A cancelled dialog changes nothing.
  Chosen.clear();
  EXPECT_FALSE(Window->SaveDocument({sfPromptForName}));
  EXPECT_EQ(Window->GetFileName(), Folder + "/renamed.KXR");
}

TEST_F(FormFractalCommandWindows, ExportProposesTheTitleAsAFileNameAndRemembersTheFormatAndFolder) {
  TFractalForm* Window = OpenedWindow();
  TInteractiveFractal* Fractal = Window->GetFractal();
  Fractal->SetTitle("Spiral: 1/2");
  Fractal->ChangeImageSize(40, 30);
  TGeneralUIConfiguration* General = GetUIConfigManager()->GetGeneralConfig();
  TFolderConfiguration* Folders = GetConfigManager()->GetFolder();
  General->ExportFormat = efPNG;
  Folders->RememberExportFolder = true;
  fs::create_directories(Folder + "/images");
  std::string Proposed;
  int32_t ProposedIndex = 0;
  SetFractalSaveDialogRunner([&](TSaveDialog& Dialog) {
    Proposed = Dialog.GetFileName();
    ProposedIndex = Dialog.GetFilterIndex();
    // The user picks the bitmap format, whose export asks no options.
    Dialog.SetFileName(Folder + "/images/" + Proposed);
    Dialog.SetFilterIndex(1);
    return true;
  });
  EXPECT_TRUE(ExportFractalImage(*Window));
  EXPECT_EQ(Proposed, "Spiral  1 2");
  // Filter indexes count from one and formats from zero, hence the added one. By the same rule
  // index 1, picked in the runner, is the bitmap format.
  EXPECT_EQ(ProposedIndex, efPNG + 1);
  EXPECT_EQ(General->ExportFormat, efBitmap);
  EXPECT_EQ(Folders->GetFolder(foExport), Folder + "/images/");
  // The document's pixels, as a bitmap file of its size.
  std::ifstream Stream(Folder + "/images/Spiral  1 2.bmp", std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
  // The fields read below end at byte 26: the width takes four bytes from 18, the height four from
  // 22.
  ASSERT_GE(Bytes.size(), 26u);
  EXPECT_EQ(Bytes.substr(0, 2), "BM");
  auto Int32 = [&](size_t At) {
    // Bitmap numbers are little-endian, lowest byte first. Going through uint8_t keeps a byte
    // above 127 from being extended with its sign and spoiling the higher ones.
    return static_cast<int32_t>(static_cast<uint8_t>(Bytes[At]) | static_cast<uint8_t>(Bytes[At + 1]) << 8 |
                                static_cast<uint8_t>(Bytes[At + 2]) << 16 | static_cast<uint8_t>(Bytes[At + 3]) << 24);
  };
  EXPECT_EQ(Int32(18), 40);
  // A bitmap may store its rows from the top down, which is marked by a negative height, so only
  // the size is compared.
  EXPECT_EQ(std::abs(Int32(22)), 30);
}

TEST_F(FormFractalCommandWindows, ADuplicateIsACopyTitledAsOne) {
  TFractalForm* Window = OpenedWindow();
  TInteractiveFractal* Fractal = Window->GetFractal();
  Fractal->SetTitle("Seahorse");
  Fractal->ChangeImageSize(321, 123);
  Fractal->SetComments("the original");
  const size_t Before = Forms.size();
  Window->Duplicate();
  // The window maker appends the new window to Forms, so the copy is the last one there, while
  // Window still points to the original.
  ASSERT_EQ(Forms.size(), Before + 1);
  TInteractiveFractal* Copy = Forms.back()->GetFractal();
  EXPECT_EQ(Copy->GetTitle(), "Copy of Seahorse");
  EXPECT_EQ(Copy->GetComments(), "the original");
  EXPECT_EQ(Copy->GetImageWidth(), 321);
  EXPECT_EQ(Copy->GetImageHeight(), 123);
  EXPECT_EQ(Copy->GetHistory()->GetCurrent().GetCaption(), "Duplicate");
  EXPECT_EQ(Fractal->GetTitle(), "Seahorse");
  EXPECT_EQ(GetFileHistoryManager()->IndexOfForm(Forms.back().get()), 0);
}

TEST_F(FormFractalCommandWindows, AMapFileThatCannotBeReadLeavesTheGradient) {
  TFractalForm* Window = OpenedWindow();
  TGradient* Gradient = Window->GetFractal()->GetActiveLayer()->GetGradient();
  const int32_t Nodes = Gradient->GetColorItems()->GetCount();
  std::string Chosen;
  FormulaLibraryOperations().BrowseForReplacement = [&](TFileTypeId Type, std::string& File, std::string& Entry,
                                                        const std::string&, int32_t) {
    EXPECT_EQ(Type, fiGradient);
    File = Chosen;
    Entry.clear();
    return true;
  };
  Chosen = Folder + "/missing.MAP";
  // Caught by hand because the message counts as well as the type: a missing file and a damaged
  // one must be told apart. If nothing is raised, the failure is recorded and the test goes on.
  try {
    Window->PopupReplaceItemClick(nullptr);
    ADD_FAILURE() << "a missing file must raise";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Could not open MAP palette file '" + Chosen + "'");
  }
  // The second line has two numbers where a colour needs three, so reading fails after one good
  // line. The gradient must not have taken over that first colour.
  Chosen = Write("short.map", "0 0 0\r\n255 255\r\n");
  try {
    Window->PopupReplaceItemClick(nullptr);
    ADD_FAILURE() << "a short palette must raise";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Error reading MAP palette file");
  }
  // Checked after both failures: the same number of nodes and no undo step, so a palette has to be
  // read whole before the document is touched.
  EXPECT_EQ(Gradient->GetColorItems()->GetCount(), Nodes);
  EXPECT_FALSE(FractalCommandState(*Window).CanUndo);

  // A whole palette replaces it: one step.
  std::ostringstream Palette;
  // 256 lines of three numbers, from "0 255 0" to "255 0 0", make a complete palette.
  for (int32_t I = 0; I < 256; ++I) Palette << I << ' ' << 255 - I << " 0\r\n";
  Chosen = Write("ramp.map", Palette.str());
  Window->PopupReplaceItemClick(nullptr);
  EXPECT_TRUE(FractalCommandState(*Window).CanUndo);
}

}  // namespace
