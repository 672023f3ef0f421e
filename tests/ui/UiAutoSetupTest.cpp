/*
 * Checks the automatic setup, which repairs folder settings, fills new folders from the bundle and
 * settles the defaults used at the start. Each fixture test gets a temporary home and a fresh
 * configuration manager, and a recording function stands in for the question to the user. Tests
 * put settings and files in place, run the whole setup or just one step of it, then compare the
 * settings with what is on disk. The recorded questions and the answer are globals shared by the
 * tests, so the fixture resets them, and tests that loop over cases clear the questions
 * themselves. The last test needs no fixture and reads the shipped cursor files directly.
 */
#include "ui/UiAutoSetup.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/UiSetup.h"

// The automatic setup over a settings store and a home folder of its own:
// the questions it asks are answered by the test, the bundle's "SetupDocs"
// and cursors come from a bundle folder the test makes.

namespace {

namespace fs = std::filesystem;

constexpr const char* AutoSetupKey = "com.korvexalinth.test.autosetup.3/";
// Compared as a whole with the recorded question, so the "\r" line breaks and the spacing have to
// match exactly.
const std::string AutoSetupQuestionText =
    "One or more of Korvexalinth's document folders is not set correctly.\r"
    "Do you want Korvexalinth to repair its document folders?\r\r"
    "(Click Yes if you are unsure.)";

// The questions asked, and the answer to give.
std::vector<std::string> AutoSetupAsked;
int32_t AutoSetupAnswer = mrYes;
// Installed as a plain function with no object behind it, which is why the record and the answer
// live at namespace scope.
int32_t AutoSetupRecordQuestion(const std::string& Text) {
  AutoSetupAsked.push_back(Text);
  return AutoSetupAnswer;
}

// Makes missing parent folders first and replaces the contents of an existing file.
void AutoSetupWrite(const std::string& Path, const std::string& Text) {
  fs::create_directories(fs::path(Path).parent_path());
  std::ofstream(Path) << Text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string AutoSetupRead(const std::string& Path) {
  std::ifstream In(Path);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A module whose bundle folder is Folder, installed as the main module (or
// as the resource module) while it lives.
class TAutoSetupBundle {
public:
  // The former module is fetched before the new one is installed; fetched afterwards, it would be
  // the new module itself and the destructor could not restore the old state.
  TAutoSetupBundle(const std::string& Folder, bool AsResourceModule) : FAsResourceModule(AsResourceModule) {
    const CFStringHolder Path(MakeCFString(Folder));
    FModule = OVModuleCreate(Path.get());
    FFormer = AsResourceModule ? GetResourceModule() : GetMainInstance();
    Install(FModule);
  }
  // Puts the former module back before disposing of its own, so that the global setting does not
  // name a disposed module.
  ~TAutoSetupBundle() {
    Install(FFormer);
    OVObjectDispose(FModule);
  }
  // A copy would restore and dispose of the same module a second time.
  TAutoSetupBundle(const TAutoSetupBundle&) = delete;
  TAutoSetupBundle& operator=(const TAutoSetupBundle&) = delete;

private:
  void Install(HMODULE Module) const {
    if (FAsResourceModule)
      SetResourceModule(Module);
    else
      SetMainInstance(Module);
  }
  bool FAsResourceModule;
  OVHandle FModule = nullptr;
  HMODULE FFormer = nullptr;
};

class UiAutoSetupTest : public testing::Test {
protected:
  UiAutoSetupTest() {
    // The application data folder is the default one below the test's home.
    const char* Data = std::getenv("XDG_DATA_HOME");
    // The value is copied into a string before unsetenv, because the pointer from getenv may not
    // outlive a change to the environment. The flag tells an unset variable from an empty one, so
    // the destructor sets it again only if it was there.
    FHadDataHome = Data != nullptr;
    if (FHadDataHome) FDataHome = Data;
    unsetenv("XDG_DATA_HOME");
    AutoSetupAsked.clear();
    AutoSetupAnswer = mrYes;
    FFormerQuestion = SetAutoSetupQuestion(&AutoSetupRecordQuestion);
    // Made after XDG_DATA_HOME is gone, and new for each test, so no setting carries over from one
    // test to the next.
    SetConfigManager(MakeConfigManager<TUIConfigManager>(AutoSetupKey, "Korvexalinth 3.00", 3, false));
    Documents = Home.Folder + "/Documents/Korvexalinth 3/";
    System = Home.Folder + "/.local/share/Korvexalinth 3/";
  }
  ~UiAutoSetupTest() override {
    SetConfigManager(nullptr);
    SetAutoSetupQuestion(FFormerQuestion);
    if (FHadDataHome) setenv("XDG_DATA_HOME", FDataHome.c_str(), 1);
  }

  static TUIConfigManager* Config() { return GetUIConfigManager(); }
  static TFolderConfiguration* Folders() { return Config()->GetFolder(); }
  static std::string Folder(TFolderType Type) { return Folders()->GetFolder(Type); }
  // A folder that exists, with a trailing "/".
  std::string Made(const std::string& Name) const {
    // Makes missing parents too and accepts a folder that already exists, which lets a test call
    // AllPresent again for each of its cases.
    fs::create_directories(Home.Folder + "/" + Name);
    return Home.Folder + "/" + Name + "/";
  }
  // Every folder set and present, the public folder inside the formula
  // folder, the default parameter file present.
  void AllPresent() {
    // This is the starting point at which the setup has nothing to repair; tests then spoil single
    // settings. It brings back deleted folders and the parameter file, but leaves the startup
    // action, the recorded questions and surplus folders as they are, so loops have to reset those
    // themselves.
    Folders()->SetFolder(foFractal, Made("mine/fractals"));
    Folders()->SetFolder(foParameters, Made("mine/parameters"));
    Folders()->SetFolder(foGradient, Made("mine/gradients"));
    Folders()->SetFolder(foFormula, Made("mine/formulas"));
    Folders()->SetFolder(foFormulaPublic, Made("mine/formulas/shared"));
    Folders()->SetFolder(foFormulaHelp, Made("mine/help"));
    Folders()->SetFolder(foImage, Made("mine/images"));
    Folders()->SetFolder(foSystem, Made("mine/system"));
    Config()->GetFractalConfig()->DefaultFile = Home.Folder + "/mine/parameters/mine.kpr";
    Config()->GetFractalConfig()->DefaultEntry = "Mine";
    AutoSetupWrite(Config()->GetFractalConfig()->DefaultFile, "Mine {\n}\n");
  }
  // Walks the whole range of folder types, so it also catches a change to the remembered folders
  // that AllPresent does not set.
  std::vector<std::string> AllFolders() const {
    std::vector<std::string> Result;
    for (int32_t Type = 0; Type < FolderTypeCount; ++Type) Result.push_back(Folder(static_cast<TFolderType>(Type)));
    return Result;
  }

  TTempConfigHome Home;
  // Where new document folders and the system folder go.
  std::string Documents, System;

private:
  bool FHadDataHome = false;
  std::string FDataHome;
  TAutoSetupQuestion FFormerQuestion = nullptr;
};

TEST_F(UiAutoSetupTest, EmptySettingsGetNewFoldersWithoutAQuestion) {
  // An empty setting counts as not yet set up and not as broken, so the folders are made without
  // asking.
  RunAutoSetup();
  EXPECT_TRUE(AutoSetupAsked.empty());
  const struct {
    TFolderType Type;
    std::string Expected;
  } Cases[] = {
      {foFractal, Documents + "Fractals/"},   {foParameters, Documents + "Parameters/"},
      {foGradient, Documents + "Gradients/"}, {foFormula, Documents + "Formulas/"},
      {foFormulaPublic, Documents + "Formulas/Public/"},
      {foFormulaHelp, Documents + "Help on Formulas/"},
      {foImage, Documents + "Images/"},       {foSystem, System},
  };
  // The formula folder is exempt from the check for emptiness because the public folder is made
  // inside it.
  for (const auto& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Type));
    EXPECT_EQ(Folder(C.Type), C.Expected);
    EXPECT_TRUE(fs::is_directory(C.Expected));
    // The test's bundle has no "SetupDocs": the folders stay empty.
    EXPECT_TRUE(fs::is_empty(C.Expected) || C.Type == foFormula);
  }
  // The remembered folders are not the program's document folders: they
  // keep the settings' default, the documents folder that the setup made.
  EXPECT_EQ(Folder(foOpen), Home.Folder + "/Documents/");
  EXPECT_EQ(Folder(foExport), Home.Folder + "/Documents/");
  EXPECT_TRUE(fs::is_directory(Folder(foExport)));
  // The default file is named although it does not exist; its absence is what turns the startup
  // action to choosing a formula instead of loading parameters.
  EXPECT_EQ(Config()->GetFractalConfig()->DefaultFile, Documents + "Parameters/Examples.kpr");
  EXPECT_EQ(Config()->GetFractalConfig()->DefaultEntry, "Default");
  EXPECT_EQ(Config()->GetGeneralConfig()->StartupAction, saSelectFormula) << "no example file";
}

TEST_F(UiAutoSetupTest, WithEveryFolderPresentNothingIsAskedOrChanged) {
  AllPresent();
  // The formula folder compared without case: a public folder below "Lib/"
  // written "lib/" lies inside it.
  Folders()->SetFolder(foFormula, Made("mine/Lib"));
  // Where the file system tells case apart, these are two separate folders on disk, so only a
  // comparison of the names that ignores case puts one inside the other.
  Folders()->SetFolder(foFormulaPublic, Made("mine/lib/shared"));
  Config()->GetGeneralConfig()->StartupAction = saOpenBrowser;
  const std::vector<std::string> Before = AllFolders();
  RunAutoSetup();
  EXPECT_TRUE(AutoSetupAsked.empty());
  EXPECT_EQ(AllFolders(), Before);
  EXPECT_EQ(Config()->GetFractalConfig()->DefaultFile, Home.Folder + "/mine/parameters/mine.kpr");
  EXPECT_EQ(Config()->GetFractalConfig()->DefaultEntry, "Mine");
  EXPECT_EQ(Config()->GetGeneralConfig()->StartupAction, saOpenBrowser);
  // A run with nothing to repair must not create the documents folder as a side effect.
  EXPECT_FALSE(fs::exists(Home.Folder + "/Documents"));
}

TEST_F(UiAutoSetupTest, MissingFoldersAreRepairedWhenTheUserAgreesAskedOncePerRun) {
  for (const int32_t Answer : {mrYes, mrNo}) {
    SCOPED_TRACE(Answer);
    // Removes what the round answered with Yes created; otherwise the check in the No round that
    // no gradient folder was made would find the old one.
    fs::remove_all(Home.Folder + "/Documents");
    AllPresent();
    // Two settings name missing folders; an empty one needs no question.
    Folders()->SetFolder(foFractal, Home.Folder + "/gone/fractals/");
    Folders()->SetFolder(foGradient, Home.Folder + "/gone/gradients/");
    Folders()->SetFolder(foImage, "");
    Config()->GetFractalConfig()->DefaultFile = Home.Folder + "/gone/missing.kpr";
    Config()->GetGeneralConfig()->StartupAction = saAutoSetup;
    AutoSetupAsked.clear();
    AutoSetupAnswer = Answer;
    // Uses an object of its own instead of RunAutoSetup, so that the answer it remembers can be
    // read afterwards.
    TAutoSetup Setup;
    Setup.Execute();
    EXPECT_EQ(AutoSetupAsked, std::vector<std::string>{AutoSetupQuestionText});
    // The object keeps 1 for Yes and 2 for No. Two folders are missing but one question is
    // recorded, so the first answer serves the second folder as well.
    EXPECT_EQ(Setup.GetRepairAnswer(), Answer == mrYes ? 1 : 2);
    EXPECT_EQ(Folder(foImage), Documents + "Images/") << "repaired whatever the answer";
    if (Answer == mrYes) {
      EXPECT_EQ(Folder(foFractal), Documents + "Fractals/");
      EXPECT_EQ(Folder(foGradient), Documents + "Gradients/");
      EXPECT_TRUE(fs::is_directory(Documents + "Gradients/"));
      // The new default file lies in the parameter folder in use, which was present and stayed
      // under "mine", and not below Documents.
      EXPECT_EQ(Config()->GetFractalConfig()->DefaultFile, Home.Folder + "/mine/parameters/Examples.kpr");
      EXPECT_EQ(Config()->GetFractalConfig()->DefaultEntry, "Default");
    } else {
      EXPECT_EQ(Folder(foFractal), Home.Folder + "/gone/fractals/");
      EXPECT_EQ(Folder(foGradient), Home.Folder + "/gone/gradients/");
      EXPECT_FALSE(fs::exists(Documents + "Gradients"));
      EXPECT_EQ(Config()->GetFractalConfig()->DefaultFile, Home.Folder + "/gone/missing.kpr");
      EXPECT_EQ(Config()->GetFractalConfig()->DefaultEntry, "Mine");
    }
    EXPECT_EQ(Config()->GetGeneralConfig()->StartupAction, saSelectFormula) << "resolved either way";
    // Repairing moves the setting to a new place; the missing folder it named before is not
    // created.
    EXPECT_FALSE(fs::exists(Home.Folder + "/gone"));
  }
}

// From the store to the store: settings read at start, repaired, written
// with the others.
TEST_F(UiAutoSetupTest, RepairedSettingsAreStoredWithTheOthers) {
  const std::string Formulas = Made("lib");
  Made("lib/Shared");
  // Mixes the possible states: Fractal names a missing folder, Parameter is left out and so needs
  // no question, and Formula and Image are present. FormulaPublic comes without its trailing "/",
  // which the stored result must have.
  Home.WriteText("com.korvexalinth.test.autosetup.3", nlohmann::json{
      {"Folder", {{"Fractal", Home.Folder + "/gone"}, {"Formula", Formulas}, {"FormulaPublic", Formulas + "Shared"},
                  {"Image", Made("images")}}},
      {"General", {{"StartupAction", 5}, {"Owner", "Ann Example"}}},
      {"Fractal", {{"DefaultFile", Home.Folder + "/gone/Mine.kpr"}, {"DefaultEntry", "Mine"}}}}.dump());
  // The order is that of a program run: load, repair, save. Reading the file back then shows both
  // the repaired values and the untouched ones, such as Owner.
  Config()->Load();
  RunAutoSetup();
  EXPECT_EQ(AutoSetupAsked.size(), 1u);
  Config()->Save();
  const nlohmann::json Stored = Home.ReadJson("com.korvexalinth.test.autosetup.3");
  EXPECT_EQ(Stored["Folder"]["Fractal"], Documents + "Fractals/");
  EXPECT_EQ(Stored["Folder"]["Parameter"], Documents + "Parameters/");
  EXPECT_EQ(Stored["Folder"]["Formula"], Formulas);
  EXPECT_EQ(Stored["Folder"]["FormulaPublic"], Formulas + "Shared/");
  EXPECT_EQ(Stored["Folder"]["Image"], Home.Folder + "/images/");
  EXPECT_EQ(Stored["Folder"]["System"], System);
  EXPECT_EQ(Stored["Fractal"]["DefaultFile"], Documents + "Parameters/Examples.kpr");
  EXPECT_EQ(Stored["Fractal"]["DefaultEntry"], "Default");
  EXPECT_EQ(Stored["General"]["StartupAction"], saSelectFormula);
  EXPECT_EQ(Stored["General"]["Owner"], "Ann Example");
}

// A public folder that is empty, outside the formula folder or equal to it is reset without a
// question. Only one that lies inside but is missing is asked about. The first three cases hold
// the answer No to show that it plays no part there.
TEST_F(UiAutoSetupTest, ThePublicFolderLiesInsideTheFormulaFolder) {
  struct TCase {
    const char* Name;
    std::string Public;
    int32_t Answer;
    bool Asked;
    bool Reset;
  } Cases[] = {
      {"outside", Home.Folder + "/mine/shared/", mrNo, false, true},
      {"the formula folder itself", Home.Folder + "/mine/formulas/", mrNo, false, true},
      {"empty", "", mrNo, false, true},
      {"inside but missing, repaired", Home.Folder + "/mine/formulas/gone/", mrYes, true, true},
      {"inside but missing, kept", Home.Folder + "/mine/formulas/gone/", mrNo, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    AllPresent();
    Folders()->SetFolder(foFormulaPublic, C.Public);
    AutoSetupAsked.clear();
    AutoSetupAnswer = C.Answer;
    RunAutoSetup();
    EXPECT_EQ(AutoSetupAsked.size(), C.Asked ? 1u : 0u);
    const std::string Expected = C.Reset ? Home.Folder + "/mine/formulas/Public/" : C.Public;
    EXPECT_EQ(Folder(foFormulaPublic), Expected);
    // When the user keeps a missing folder, the setting stays and the folder is still not created.
    EXPECT_EQ(fs::is_directory(Expected), C.Reset);
    // A "Public" folder left over from one case would satisfy the folder check of the next.
    fs::remove_all(Home.Folder + "/mine/formulas/Public");
  }
  // An answer given for a document folder holds for the public folder too.
  AllPresent();
  // The fractal folder brings up the question and gets No. The missing public folder then follows
  // that answer: no second question, and its setting stays.
  Folders()->SetFolder(foFractal, Home.Folder + "/gone/");
  Folders()->SetFolder(foFormulaPublic, Home.Folder + "/mine/formulas/gone/");
  AutoSetupAsked.clear();
  AutoSetupAnswer = mrNo;
  RunAutoSetup();
  EXPECT_EQ(AutoSetupAsked.size(), 1u);
  EXPECT_EQ(Folder(foFormulaPublic), Home.Folder + "/mine/formulas/gone/");
}

TEST_F(UiAutoSetupTest, NewFoldersAreFilledFromTheBundlesSetupDocuments) {
  const std::string Bundle = Home.Folder + "/bundle";
  const std::string SetupDocs = Bundle + "/Resources/SetupDocs/";
  // Sub-folders of "SetupDocs" go by the document folder's name without blanks, so
  // "HelponFormulas" fills "Help on Formulas". The folder spelled with blanks is there to show
  // that it is not copied.
  AutoSetupWrite(SetupDocs + "Parameters/Examples.kpr", "Default {\n}\n");
  AutoSetupWrite(SetupDocs + "HelponFormulas/Index.html", "help");
  AutoSetupWrite(SetupDocs + "System/Presets/Layer.kps", "presets");
  AutoSetupWrite(SetupDocs + "Help on Formulas/Other.html", "not the folder copied");
  AutoSetupWrite(SetupDocs + "Formulas/Standard.kxm", "Mandelbrot {\n}\n");
  // Installed as the main module, and stays so until the end of the test, because the setup looks
  // up its documents there while it runs.
  TAutoSetupBundle Main(Bundle, false);
  // An existing file of the same name is replaced.
  AutoSetupWrite(Documents + "Parameters/Examples.kpr", "old");
  RunAutoSetup();
  EXPECT_EQ(AutoSetupRead(Documents + "Parameters/Examples.kpr"), "Default {\n}\n");
  EXPECT_EQ(AutoSetupRead(Documents + "Help on Formulas/Index.html"), "help") << "the name without blanks";
  EXPECT_FALSE(fs::exists(Documents + "Help on Formulas/Other.html"));
  EXPECT_EQ(AutoSetupRead(System + "Presets/Layer.kps"), "presets");
  EXPECT_TRUE(fs::is_empty(Documents + "Fractals")) << "no sub-folder in the bundle: created empty";
  // The example file now exists: the start loads it.
  EXPECT_EQ(Config()->GetFractalConfig()->DefaultFile, Documents + "Parameters/Examples.kpr");
  // With empty settings and no bundle the same start ends in choosing a formula; the copied
  // example file makes the difference.
  EXPECT_EQ(Config()->GetGeneralConfig()->StartupAction, saLoadParameters);
  // A new fractal's formula browser opens on the standard formulas.
  EXPECT_EQ(AutoSetupRead(Documents + "Formulas/Standard.kxm"), "Mandelbrot {\n}\n");
  EXPECT_EQ(Config()->GetBrowserConfig()->GetLastFileName(GetFileTypes().GetFileType(fiFormula)),
            Documents + "Formulas/Standard.kxm");
}

// The formula browser starts at the standard formulas only while it
// remembers no formula file of the user's choice, and only when the formula
// folder holds them.
TEST_F(UiAutoSetupTest, TheFormulaBrowserStartsAtTheStandardFormulasUntilTheUserPicksAFile) {
  const TFileType* Formulas = GetFileTypes().GetFileType(fiFormula);
  const struct {
    const char* Name;
    bool StandardPresent;
    std::string Remembered;
    bool ExpectStandard;
  } Cases[] = {
      {"first start", true, "", true},
      {"no standard formulas", false, "", false},
      {"a file of the user's", true, "/mine/Other.kxm", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    AllPresent();
    // The folder setting ends in "/", so the file name can be appended directly. Removing the file
    // first keeps one case's copy from reaching the next.
    const std::string Standard = Folder(foFormula) + "Standard.kxm";
    fs::remove(Standard);
    if (C.StandardPresent) AutoSetupWrite(Standard, "Mandelbrot {\n}\n");
    Config()->GetBrowserConfig()->SetLastFileName(Formulas, C.Remembered);
    // Runs only the step for the defaults, so neither folder repair nor a question can influence
    // the result. The remembered "/mine/Other.kxm" is not created here: a remembered name is kept
    // without the file having to exist.
    TAutoSetup Setup;
    Setup.SetupDefaults();
    EXPECT_EQ(Config()->GetBrowserConfig()->GetLastFileName(Formulas), C.ExpectStandard ? Standard : C.Remembered);
  }
}

// Only saAutoSetup is resolved, to loading when the default file exists and to choosing a formula
// when it does not. The other rows pair a fixed choice with the file state that would give a
// different result if it were resolved too.
TEST_F(UiAutoSetupTest, TheStartupActionIsResolvedOnlyFromTheSetupValue) {
  struct TCase {
    TStartupAction Stored;
    bool FilePresent;
    TStartupAction Expected;
  } Cases[] = {
      {saAutoSetup, true, saLoadParameters}, {saAutoSetup, false, saSelectFormula},
      {saNothing, true, saNothing},          {saOpenBrowser, false, saOpenBrowser},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Stored));
    AllPresent();
    if (!C.FilePresent) fs::remove(Config()->GetFractalConfig()->DefaultFile);
    Config()->GetGeneralConfig()->StartupAction = C.Stored;
    TAutoSetup Setup;
    Setup.SetupDefaults();
    EXPECT_EQ(Config()->GetGeneralConfig()->StartupAction, C.Expected);
  }
}

TEST_F(UiAutoSetupTest, AnEmptyOwnerBecomesTheUsersFullName) {
  // The full name is the first field of the account's comment, else the
  // login name.
  std::string FullName;
  if (const passwd* Account = getpwuid(getuid())) {
    const char* Gecos = Account->pw_gecos != nullptr ? Account->pw_gecos : "";
    // Takes the text up to the first comma: "Full Name,Room 1" gives the 9 characters "Full Name".
    // Without a comma the whole text is taken, and an empty first field falls back to the login
    // name.
    FullName.assign(Gecos, std::strcspn(Gecos, ","));
    if (FullName.empty()) FullName = Account->pw_name;
  }
  // Without an account entry there is no name to expect, so the test ends here instead of
  // comparing with an empty string.
  ASSERT_FALSE(FullName.empty());
  Config()->GetGeneralConfig()->Owner = "";
  SetupUserName();
  EXPECT_EQ(Config()->GetGeneralConfig()->Owner, FullName);
  Config()->GetGeneralConfig()->Owner = "Ann Example";
  RunAutoSetup();
  EXPECT_EQ(Config()->GetGeneralConfig()->Owner, "Ann Example") << "a name is never replaced";
}

TEST_F(UiAutoSetupTest, FolderSettingsThatNameFilesAndPlacesThatCannotBeMade) {
  AllPresent();
  // A setting naming a file is no folder: the file stays, the setting moves.
  AutoSetupWrite(Home.Folder + "/notes.txt", "notes");
  // The same file is named with and without a trailing "/", as both spellings must be recognised
  // as no folder. One question covers the two.
  Folders()->SetFolder(foFractal, Home.Folder + "/notes.txt/");
  Folders()->SetFolder(foGradient, Home.Folder + "/notes.txt");
  RunAutoSetup();
  EXPECT_EQ(AutoSetupAsked.size(), 1u);
  EXPECT_EQ(Folder(foFractal), Documents + "Fractals/");
  EXPECT_EQ(Folder(foGradient), Documents + "Gradients/");
  EXPECT_EQ(AutoSetupRead(Home.Folder + "/notes.txt"), "notes");

  // The documents folder is a file: nothing can be made below it, and the
  // setting names the new place all the same.
  fs::remove_all(Home.Folder + "/Documents");
  // Removing Documents also took away the folders made by the first run, so the fractal and
  // gradient settings name missing places again when the second run starts.
  AutoSetupWrite(Home.Folder + "/Documents", "a file");
  Folders()->SetFolder(foImage, "");
  RunAutoSetup();
  EXPECT_EQ(Folder(foImage), Documents + "Images/");
  EXPECT_EQ(AutoSetupRead(Home.Folder + "/Documents"), "a file");
}

TEST_F(UiAutoSetupTest, TheBundlesCursorsBecomeScreenCursorsTenAndEleven) {
  ASSERT_NE(Screen, nullptr);
  const std::string Bundle = Home.Folder + "/bundle";
  const std::string Shipped = std::string(KX_TEST_DATA_DIR) + "/../../ui/Resources/";
  fs::create_directories(Bundle + "/Resources");
  for (const char* Name : {"Eyedropper.cur", "Insert.cur"})
    fs::copy_file(Shipped + Name, Bundle + "/Resources/" + Name);
  {
    // The block ends before the checks, so the cursors have to outlast the module they were loaded
    // from.
    TAutoSetupBundle Resources(Bundle, true);
    StartAutoSetup();
  }
  EXPECT_NE(Screen->GetCursors(crEyedropper), nullptr);
  EXPECT_NE(Screen->GetCursors(crInsert), nullptr);
  // Two different handles show that the files were not both loaded into the same cursor.
  EXPECT_NE(Screen->GetCursors(crEyedropper), Screen->GetCursors(crInsert));
  // Clears both numbers; otherwise the cursors of the first run would still be there and hide what
  // the second run does.
  Screen->SetCursors(crEyedropper, nullptr);
  Screen->SetCursors(crInsert, nullptr);

  // A bundle without them leaves the numbers on the arrow.
  fs::remove_all(Bundle + "/Resources");
  fs::create_directories(Bundle + "/Resources");
  {
    TAutoSetupBundle Resources(Bundle, true);
    StartAutoSetup();
  }
  EXPECT_EQ(Screen->GetCursors(crEyedropper), nullptr);
  EXPECT_EQ(Screen->GetCursors(crInsert), nullptr);
}

// The shipped cursors: one image each, whose hot spot lies on the drawing.
TEST(UiAutoSetupCursors, TheShippedCursorsPointWithTheirDrawing) {
  const struct {
    const char* Name;
    TPoint HotSpot;
  } Cases[] = {{"Eyedropper.cur", Point(2, 29)}, {"Insert.cur", Point(2, 2)}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFileStream Stream(std::string(KX_TEST_DATA_DIR) + "/../../ui/Resources/" + C.Name, fmOpenRead);
    TIcon Cursor;
    Cursor.LoadFromStream(Stream);
    // Asserted and not merely expected, because front() on an empty list is undefined.
    ASSERT_EQ(Cursor.GetImages().size(), 1u);
    const TIcon::TIconImage& Image = Cursor.GetImages().front();
    EXPECT_EQ(Image.HotSpot, C.HotSpot);
    const TBitmapImage& Pixels = Image.Bitmap->GetImage();
    // Pixels are stored row by row, so in an image 32 wide the hot spot (2, 29) would be at 29 *
    // 32 + 2 = 930. The top byte is the alpha value, and more than 128 of 255 counts as opaque.
    const uint32_t At = Pixels.Pixels[static_cast<size_t>(C.HotSpot.Y * Pixels.Width + C.HotSpot.X)];
    EXPECT_GT(At >> 24, 128u) << "opaque at the hot spot";
  }
}

}  // namespace
