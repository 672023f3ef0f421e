/*
 * Checks that settings survive the trip between the section objects and the stored JSON file, and
 * that missing, wrong or damaged values end as usable ones. A test typically writes JSON into a
 * temporary settings home, builds a manager on the key path, calls Load, looks at the sections,
 * and calls Save to read the file back. One serialize pass serves both directions, so key order
 * and defaults come from the same code. The sections hold bare initial values until Load has run,
 * and defaults arrive with loading even when no file exists.
 */
#include "general/GenSetup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "general/CommonUtilsFiles.h"
#include "general/GenUtils.h"
#include "general/RegistrySerializers.h"
#include "general/ShellUtils.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/general/ChildProcessSupport.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/general/RecordingSerializerTestSupport.h"

namespace {

// The tests name the file by AppId and the manager finds it by KeyPath, so the two must change
// together.
constexpr const char* AppId = "com.korvexalinth.setup.2";
constexpr const char* KeyPath = "com.korvexalinth.setup.2/";

class GenSetup : public ::testing::Test {
protected:
  TTempConfigHome Home;

  // Each call makes a new manager and reads what is stored at that moment, so a second call shows
  // what a Save really left in the file.
  std::unique_ptr<TConfigManager> Loaded() {
    auto Manager = MakeConfigManager<TConfigManager>(KeyPath);
    Manager->Load();
    return Manager;
  }
};

std::vector<std::string> ListItems(const TStringList& List) {
  std::vector<std::string> Items;
  for (int32_t I = 0; I < List.GetCount(); ++I) Items.push_back(List[I]);
  return Items;
}

// Entries are "[Name" for an opened object, "]" for its end and plain names for keys. Depth is 0
// outside all objects, so "[General", "[Sub", "]", "]" gives General alone.
std::vector<std::string> TopLevelObjects(const std::vector<std::string>& Names) {
  std::vector<std::string> Result;
  int Depth = 0;
  for (const auto& N : Names) {
    if (N[0] == '[') {
      if (Depth++ == 0) Result.push_back(N.substr(1));
    } else if (N == "]") {
      --Depth;
    }
  }
  return Result;
}

// The figures for MaxThreadsEx fit max(P, min(4 x P, 8)): 1 gives 4, 3 is held at 8 instead of 12,
// and 16 keeps its 16. MinThreads is the processor count itself.
TEST(GenSetupDefaults, ThreadCountsFollowTheProcessorCount) {
  struct TCase {
    int32_t Processors, MaxThreadsEx, MinThreads;
  };
  for (const TCase& C : {TCase{1, 4, 1}, TCase{2, 8, 2}, TCase{3, 8, 3}, TCase{8, 8, 8}, TCase{16, 16, 16}}) {
    EXPECT_EQ(DefaultMaxThreadsEx(C.Processors), C.MaxThreadsEx) << C.Processors;
    EXPECT_EQ(DefaultMinThreads(C.Processors), C.MinThreads) << C.Processors;
  }
}

// Without a file, Load still runs through the sections and sets each key to its default. A manager
// that skipped a section holds 0 and empty texts in several of these fields, as the server mode
// test shows.
TEST_F(GenSetup, FirstStartGivesEveryDefault) {
  auto M = Loaded();
  const TGeneralConfiguration& G = *M->GetGeneral();
  EXPECT_TRUE(G.GenerateSSE2Code);
  EXPECT_FALSE(G.GenerateWarnings);
  EXPECT_EQ(G.Owner, "");
  EXPECT_EQ(G.RunTimeMessageCount, 100);
  EXPECT_TRUE(G.RunTimeMessagePosition);

  const TFractalConfiguration& F = *M->GetFractal();
  EXPECT_EQ(F.Animation, animSingleLayer);
  EXPECT_EQ(F.AnimationDuration, 1000);
  EXPECT_TRUE(F.AnimationLimitSize);
  EXPECT_EQ(F.AnimationMaxHeight, 768);
  EXPECT_EQ(F.AnimationMaxWidth, 1024);
  EXPECT_EQ(F.ArbitraryPrecision, apUseWhenNecessary);
  EXPECT_EQ(F.BackgroundColor, 0);
  EXPECT_TRUE(F.CompressParameters);
  EXPECT_TRUE(F.DefaultAntiAliasing);
  EXPECT_EQ(F.DefaultComments, "");
  EXPECT_EQ(F.DefaultCopyright, "Copyright");
  EXPECT_EQ(F.DefaultEntry, "");
  EXPECT_EQ(F.DefaultFile, "");
  EXPECT_EQ(F.DefaultGamma, 2.2);
  EXPECT_EQ(F.DefaultHeight, 600);
  EXPECT_EQ(F.DefaultResolution, 300);
  EXPECT_EQ(F.DefaultWidth, 800);
  EXPECT_TRUE(F.EnablePerturbation);
  EXPECT_TRUE(F.EnableSeriesApproximation);
  EXPECT_EQ(F.MaxThreadsEx, DefaultMaxThreadsEx(GetProcessorCount()));
  EXPECT_EQ(F.MinThreads, GetProcessorCount());
  EXPECT_FALSE(F.SoundEnabled);
  EXPECT_EQ(F.SoundFile, "");
  EXPECT_TRUE(F.UseParameterAntiAliasing);
  EXPECT_TRUE(F.UseParameterAspect);
  EXPECT_TRUE(F.UseParameterGamma);
  EXPECT_TRUE(F.UseParameterResolution);
  EXPECT_FALSE(F.UseParameterSize);
  EXPECT_EQ(F.ZoomDestination, zoomToMouse);
  EXPECT_EQ(F.ZoomFactor, zoom2x);
  EXPECT_EQ(F.ZoomShiftFactor, zoom4x);

  EXPECT_EQ(M->GetGradient()->DefaultEntry, "");
  EXPECT_EQ(M->GetGradient()->DefaultFile, "");
  EXPECT_EQ(M->GetEditor()->TabSize, 2);

  const TBrowserConfiguration& B = *M->GetBrowser();
  for (int32_t I = 0; I < 3; ++I) {
    const TFileType* T = TBrowserConfiguration::GetPreviewFileType(I);
    EXPECT_EQ(B.GetPreviewEntry(T), "");
    EXPECT_EQ(B.GetPreviewFileName(T), "");
    EXPECT_TRUE(B.GetPreviewFormulaContext(T));
  }
  EXPECT_EQ(B.PreviewCacheSize, 1024);
  EXPECT_EQ(B.PreviewCacheUsage, pcFractalsAndFormulas);
  EXPECT_EQ(B.PreviewHeight, 90);
  EXPECT_EQ(B.PreviewWidth, 120);

  EXPECT_EQ(M->GetRender()->GetJobCount(), 0);
  EXPECT_FALSE(M->GetRender()->SoundEnabled);

  const TFolderConfiguration& D = *M->GetFolder();
  EXPECT_EQ(D.GetFolder(foOpen), AddPathDelimiter(GetSpecialFolderPath(sfPersonal)));
  EXPECT_EQ(D.GetFolder(foExport), AddPathDelimiter(GetSpecialFolderPath(sfPersonal)));
  for (TFolderType T : {foFractal, foSystem, foParameters, foGradient, foFormula, foFormulaPublic, foFormulaHelp, foImage})
    EXPECT_EQ(D.GetFolder(T), "") << int(T);
  // The shipped collection beside the bundle: the search path "Formulas".
  EXPECT_EQ(D.GetSearchPathsText(), "Formulas");
  // The formula folder leads the list even when it is empty, hence the empty first entry.
  EXPECT_EQ(ListItems(D.GetFormulaFolders()), (std::vector<std::string>{"", GetApplicationFolder() + "Formulas/"}));
  EXPECT_TRUE(D.RememberExportFolder && D.RememberFractalFolder && D.RememberOpenFolder);
  EXPECT_EQ(D.ImageImportFolder, "");

  // Loading writes nothing; saving writes the seven sections.
  EXPECT_TRUE(Home.ReadJson(AppId).is_null());
  M->Save();
  const nlohmann::json J = Home.ReadJson(AppId);
  std::vector<std::string> Keys;
  for (const auto& [Key, Value] : J.items()) {
    EXPECT_TRUE(Value.is_object()) << Key;
    Keys.push_back(Key);
  }
  // nlohmann::json keeps object keys sorted, so this list is alphabetical and says nothing about
  // the order of writing; SectionsAndKeysAreSerializedInOrder checks that.
  EXPECT_EQ(Keys, (std::vector<std::string>{"Browser", "Editor", "Folder", "Fractal", "General", "Gradient", "Render"}));
  // Floating-point values are stored as text and booleans as 0 or 1. A floating-point setting
  // stored as a JSON number falls back to its default on loading, as BadStoredTextsGiveDefaults
  // shows.
  EXPECT_EQ(J["Fractal"]["DefaultGamma"], "2.2");
  EXPECT_EQ(J["General"]["GenerateSSE2Code"], 1);
}

TEST_F(GenSetup, AFreshHomeDefaultsToTheDocumentsFolderBeforeItIsMade) {
  // The first start reads the settings before its setup makes the folder:
  // the open and export folders still name it, and it is what is stored.
  utils_test::TTempFolder T;
  utils_test::TEnvironment Env;
  // HOME now points at a fresh folder, so the documents folder is a path that does not exist yet.
  // The assertion below makes sure of that; with the folder present the test would prove nothing.
  Env.Set("HOME", T.Path());
  const std::string Documents = T.Path() + "/Documents/";
  ASSERT_FALSE(std::filesystem::exists(Documents));
  auto M = Loaded();
  EXPECT_EQ(M->GetFolder()->GetFolder(foOpen), Documents);
  EXPECT_EQ(M->GetFolder()->GetFolder(foExport), Documents);
  M->Save();
  EXPECT_EQ(Home.ReadJson(AppId)["Folder"]["Export"], Documents);
}

TEST_F(GenSetup, StoredValuesAreBroughtIntoRange) {
  Home.WriteText(AppId, R"({
    "General": {"RunTimeMessageCount": 5},
    "Editor": {"TabSize": 40},
    "Fractal": {"DefaultWidth": 10, "DefaultHeight": -4, "DefaultGamma": "20", "DefaultResolution": "0.5",
                "BackgroundColor": 2131899478, "Animation": 7, "AnimationDuration": 20000,
                "AnimationMaxWidth": 10, "AnimationMaxHeight": 0, "ArbitraryPrecision": -1,
                "MaxThreadsEx": 0, "MinThreads": -3, "ZoomDestination": 5, "ZoomFactor": -1, "ZoomShiftFactor": 9},
    "Browser": {"PreviewCacheSize": -5, "PreviewCacheUsage": 3},
    "Render": {"JobCount": -2}
  })");
  // Values too small or too large move to the nearest limit: TabSize 40 becomes 16, DefaultHeight
  // -4 becomes 30. For enumerations the limits are the first and last value, so Animation 7
  // becomes 2. BackgroundColor is masked instead: 0x7F123456 keeps its low 24 bits, 0x123456.
  auto M = Loaded();
  const TFractalConfiguration& F = *M->GetFractal();
  struct TCase {
    const char* Name;
    double Actual, Expected;
  };
  const TCase Cases[] = {
      {"RunTimeMessageCount", double(M->GetGeneral()->RunTimeMessageCount), 10},
      {"TabSize", double(M->GetEditor()->TabSize), 16},
      {"DefaultWidth", double(F.DefaultWidth), 40},
      {"DefaultHeight", double(F.DefaultHeight), 30},
      {"DefaultGamma", F.DefaultGamma, 10},
      {"DefaultResolution", F.DefaultResolution, 1},
      {"BackgroundColor", double(F.BackgroundColor), 0x123456},
      {"Animation", double(F.Animation), 2},
      {"AnimationDuration", double(F.AnimationDuration), 10000},
      {"AnimationMaxWidth", double(F.AnimationMaxWidth), 160},
      {"AnimationMaxHeight", double(F.AnimationMaxHeight), 120},
      {"ArbitraryPrecision", double(F.ArbitraryPrecision), 0},
      {"MaxThreadsEx", double(F.MaxThreadsEx), 1},
      {"MinThreads", double(F.MinThreads), 1},
      {"ZoomDestination", double(F.ZoomDestination), 1},
      {"ZoomFactor", double(F.ZoomFactor), 0},
      {"ZoomShiftFactor", double(F.ZoomShiftFactor), 4},
      {"PreviewCacheSize", double(M->GetBrowser()->PreviewCacheSize), 0},
      {"PreviewCacheUsage", double(M->GetBrowser()->PreviewCacheUsage), 1},
      {"JobCount", double(M->GetRender()->GetJobCount()), 0},
  };
  for (const TCase& C : Cases) EXPECT_EQ(C.Actual, C.Expected) << C.Name;
  static_assert(2131899478 == 0x7F123456, "the stored colour has bits above the 24th");
}

TEST_F(GenSetup, HugeStoredJobCountIsBounded) {
  // The stored count is the largest int32_t. Taken as it is, it would mean more than two thousand
  // million jobs to read; the bound cuts it, and jobs below the bound still load, here number 5.
  Home.WriteText(AppId, R"({"Render": {"JobCount": 2147483647, "JobId5": 12}})");
  auto M = Loaded();
  ASSERT_EQ(M->GetRender()->GetJobCount(), TRenderConfiguration::MaxRenderJobs);
  EXPECT_EQ(M->GetRender()->GetJobId(5), 12);
}

TEST_F(GenSetup, BadStoredTextsGiveDefaults) {
  // A value counts only in the type that Save would write: text for floating-point settings, a
  // number for integers. "900" is therefore not read as 900, and a section that is no object
  // counts as missing.
  Home.WriteText(AppId, R"({"Fractal": {"DefaultGamma": "x", "DefaultWidth": "900", "DefaultResolution": 72},
                           "General": "not a section"})");
  auto M = Loaded();
  EXPECT_EQ(M->GetFractal()->DefaultGamma, 2.2);
  EXPECT_EQ(M->GetFractal()->DefaultWidth, 800);  // a text where a number belongs
  EXPECT_EQ(M->GetFractal()->DefaultResolution, 300);  // a number where a text belongs
  EXPECT_EQ(M->GetGeneral()->RunTimeMessageCount, 100);
}

TEST_F(GenSetup, DamagedFileGivesDefaultsAndIsRewritten) {
  // The closing braces are missing. Load does not raise, and it does not rescue the 4 that can
  // still be seen: TabSize falls back to 2, and the next Save replaces the file.
  Home.WriteText(AppId, "{\"Editor\": {\"TabSize\": 4");
  auto M = Loaded();
  EXPECT_EQ(M->GetEditor()->TabSize, 2);
  M->GetEditor()->TabSize = 4;
  M->Save();
  EXPECT_EQ(Home.ReadJson(AppId)["Editor"]["TabSize"], 4);
  EXPECT_EQ(Loaded()->GetEditor()->TabSize, 4);
}

TEST_F(GenSetup, SavedSettingsLoadBack) {
  {
    // This manager is gone before the second one loads, so the values checked below can only have
    // come through the file.
    auto M = Loaded();
    M->GetGeneral()->Owner = "Ada";
    M->GetFractal()->DefaultGamma = 1.8;
    M->GetFractal()->ZoomFactor = zoom5x;
    // The values are set through fiInside and read back below through fiColoring and fiOutside,
    // which share the same stored preview settings.
    const TFileType* Inside = GetFileTypes().GetFileType(fiInside);
    M->GetBrowser()->SetPreviewEntry(Inside, "Entry");
    M->GetBrowser()->SetPreviewFormulaContext(Inside, false);
    M->GetRender()->SetJobCount(2);
    M->GetRender()->SetJobCalculating(1, true);
    M->GetRender()->SetJobId(1, 77);
    M->GetFolder()->SetFolder(foFormula, "/formulas");
    M->GetFolder()->SetSearchPathsText("/x/");
    M->Save();
  }
  auto M = Loaded();
  EXPECT_EQ(M->GetGeneral()->Owner, "Ada");
  EXPECT_EQ(M->GetFractal()->DefaultGamma, 1.8);
  EXPECT_EQ(M->GetFractal()->ZoomFactor, zoom5x);
  const TFileType* Coloring = GetFileTypes().GetFileType(fiColoring);
  EXPECT_EQ(M->GetBrowser()->GetPreviewEntry(Coloring), "Entry");
  EXPECT_FALSE(M->GetBrowser()->GetPreviewFormulaContext(GetFileTypes().GetFileType(fiOutside)));
  ASSERT_EQ(M->GetRender()->GetJobCount(), 2);
  EXPECT_FALSE(M->GetRender()->GetJobCalculating(0));
  EXPECT_TRUE(M->GetRender()->GetJobCalculating(1));
  EXPECT_EQ(M->GetRender()->GetJobId(1), 77);
  EXPECT_EQ(M->GetFolder()->GetFolder(foFormula), "/formulas/");
  EXPECT_EQ(ListItems(M->GetFolder()->GetFormulaFolders()),
            (std::vector<std::string>{"/formulas/", "/x/", GetApplicationFolder() + "Formulas/"}));
  EXPECT_THROW(M->GetRender()->GetJobId(2), EListError);
}

TEST_F(GenSetup, SectionsAndKeysAreSerializedInOrder) {
  auto M = MakeConfigManager<TConfigManager>(KeyPath);
  // Two jobs make the numbered keys appear. JobCount is written ahead of them, since a load needs
  // the number before it can ask for JobCalculating0, JobId0 and the rest.
  M->GetRender()->SetJobCount(2);
  TRecordingWriter W;
  M->SerializeSections(&W);
  EXPECT_EQ(TopLevelObjects(W.Names),
            (std::vector<std::string>{"General", "Fractal", "Gradient", "Editor", "Browser", "Render", "Folder"}));

  // Returns the entries between "[Name" and the next "]", so it suits sections without nested
  // objects. The name must have been recorded: the loop steps past the find result before it tests
  // for the end.
  auto Section = [&](const std::string& Name) {
    std::vector<std::string> Keys;
    auto It = std::find(W.Names.begin(), W.Names.end(), "[" + Name);
    for (++It; It != W.Names.end() && *It != "]"; ++It) Keys.push_back(*It);
    return Keys;
  };
  EXPECT_EQ(Section("Render"), (std::vector<std::string>{"JobCount", "JobCalculating0", "JobId0", "JobCalculating1",
                                                         "JobId1", "SoundEnabled", "SoundFile"}));
  const std::vector<std::string> Browser = Section("Browser");
  ASSERT_GE(Browser.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(Browser.begin(), Browser.begin() + 9),
            (std::vector<std::string>{"TransformationPreviewEntry", "TransformationPreviewFileName",
                                      "TransformationPreviewFormulaContext", "FormulaPreviewEntry",
                                      "FormulaPreviewFileName", "FormulaPreviewFormulaContext", "ColoringPreviewEntry",
                                      "ColoringPreviewFileName", "ColoringPreviewFormulaContext"}));
  const std::vector<std::string> Folder = Section("Folder");
  EXPECT_EQ(Folder, (std::vector<std::string>{"Open", "Fractal", "Export", "System", "Parameter", "Gradient", "Formula",
                                              "FormulaPublic", "FormulaHelp", "Image", "SearchPaths",
                                              "RememberExportFolder", "RememberFractalFolder", "RememberOpenFolder",
                                              "ImageImportFolder"}));
}

// The search paths as the user wrote them are the stored setting (a
// relative path stays relative, so a moved installation keeps working); the
// folders searched take relative paths below the application folder, and
// the shipped collection is searched last unless the user's list names it.
TEST_F(GenSetup, SearchPathsKeepTheWrittenTextAndReachTheShippedCollection) {
  // This ends in a slash, so folder names are appended without one. The check below derives it
  // from the executable: for /x/bin/prog the two parent_path steps give /x.
  const std::string App = GetApplicationFolder();
  // Relative paths start beside the bundle, the folder of the executable.
  ASSERT_EQ(App, std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/");
  const std::string Shipped = App + "Formulas/";
  // Text is what the user types, Stored what the settings keep and Folders what is searched. "a;
  // /b/ \t;; c\r\n" splits at the semicolons, loses its outer blanks, line end and empty part, and
  // is joined again as "a; /b/; c". "./Formulas//" is recognised as the shipped folder, since
  // nothing is added after it, yet it stays as written.
  const struct {
    const char* Name;
    std::string Text;
    std::string Stored;
    std::vector<std::string> Folders;
  } Cases[] = {
      {"empty", "", "Formulas", {Shipped}},
      {"only separators and blanks", " ; \t;", "Formulas", {Shipped}},
      {"the shipped path itself", "Formulas", "Formulas", {Shipped}},
      {"a folder of the user's", "/mine", "/mine", {"/mine/", Shipped}},
      {"parts trimmed, empty ones skipped", "a;  /b/ \t;; c\r\n", "a; /b/; c", {App + "a/", "/b/", App + "c/", Shipped}},
      {"the user's order before the shipped path", "/mine/; Formulas/ ; /other",
       "/mine/; Formulas/; /other", {"/mine/", Shipped, "/other/"}},
      {"the shipped folder written absolute", App + "Formulas", App + "Formulas", {Shipped}},
      {"the shipped folder written another way", "./Formulas//", "./Formulas//", {App + "./Formulas//"}},
      {"a relative path below the application folder", "Extra/Sub", "Extra/Sub", {App + "Extra/Sub/", Shipped}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFolderConfiguration F;
    F.SetFolder(foFormula, "/f/");
    F.SetSearchPathsText(C.Text);
    EXPECT_EQ(F.GetSearchPathsText(), C.Stored);
    EXPECT_EQ(ListItems(F.GetSearchPaths()), C.Folders);
    std::vector<std::string> FormulaFolders{"/f/"};
    FormulaFolders.insert(FormulaFolders.end(), C.Folders.begin(), C.Folders.end());
    EXPECT_EQ(ListItems(F.GetFormulaFolders()), FormulaFolders);

    // The store keeps the text as written and gives the same list back.
    {
      auto M = MakeConfigManager<TConfigManager>(KeyPath);
      M->GetFolder()->SetSearchPathsText(C.Text);
      M->Save();
    }
    EXPECT_EQ(Home.ReadJson(AppId)["Folder"]["SearchPaths"], C.Stored);
    auto M = Loaded();
    EXPECT_EQ(M->GetFolder()->GetSearchPathsText(), C.Stored);
    EXPECT_EQ(ListItems(M->GetFolder()->GetSearchPaths()), C.Folders);
  }
}

// A store without the key (a first start, settings of an earlier version)
// and one with an empty text both mean the shipped collection.
TEST_F(GenSetup, MissingOrEmptySearchPathsMeanTheShippedCollection) {
  // The three texts lack the key, hold it empty, and hold separators alone. Saving afterwards
  // writes the resolved text "Formulas", so from then on the file names the shipped collection.
  for (const char* Stored : {R"({"Folder": {"Formula": "/f/"}})", R"({"Folder": {"SearchPaths": ""}})",
                             R"({"Folder": {"SearchPaths": " ; "}})"}) {
    SCOPED_TRACE(Stored);
    Home.WriteText(AppId, Stored);
    auto M = Loaded();
    EXPECT_EQ(M->GetFolder()->GetSearchPathsText(), "Formulas");
    EXPECT_EQ(ListItems(M->GetFolder()->GetSearchPaths()), (std::vector<std::string>{GetApplicationFolder() + "Formulas/"}));
    M->Save();
    EXPECT_EQ(Home.ReadJson(AppId)["Folder"]["SearchPaths"], "Formulas");
  }
}

// Saving rebuilds the formula folders; a reader on another thread that
// takes the manager's lock never sees the list half rebuilt.
TEST_F(GenSetup, SavingWhileAnotherThreadReadsTheFormulaFolders) {
  auto M = MakeConfigManager<TConfigManager>(KeyPath);
  M->GetFolder()->SetFolder(foFormula, "/formulas/of/a/longer/name/");
  M->GetFolder()->SetSearchPathsText("/one/search/path/; /and/another/search/path/");
  std::atomic<bool> Stop{false};
  std::thread Reader([&] {
    while (!Stop.load()) {
      // The manager itself is the lock. It is held until the last use of Folders, because the
      // reference leads to the list that a Save on the other thread rebuilds.
      std::lock_guard Guard(*M);
      const TStringList& Folders = M->GetFolder()->GetFormulaFolders();
      std::string Joined;
      for (int32_t I = 0; I < Folders.GetCount(); ++I) Joined += Folders[I];
      EXPECT_EQ(Folders.GetCount(), 4) << Joined;
    }
  });
  // Save is called without taking the lock here, so it has to lock on its own for the reader to be
  // protected.
  for (int32_t I = 0; I < 50; ++I) M->Save();
  Stop = true;
  Reader.join();
}

TEST_F(GenSetup, CopyrightPlaceholderIgnoresCase) {
  auto M = Loaded();
  M->GetGeneral()->Owner = "O";
  // The placeholder is written in two spellings and both must be replaced. Owner is set after
  // loading, so the text has to be built when it is asked for and not when the settings load.
  M->GetFractal()->DefaultComments = "Made $copyright; again $CopyRight";
  uint16_t Year, Month, Day;
  DecodeDate(Now(), Year, Month, Day);
  const std::string Text = "Copyright \xC2\xA9 " + IntToStr(Year) + " by O.";
  EXPECT_EQ(M->GetFractal()->GetCopyrightText(), Text);
  EXPECT_EQ(M->GetFractal()->GetDefaultComments(), "Made " + Text + "; again " + Text);
  EXPECT_EQ(TFractalConfiguration::FormatCopyright("(c)", ""), "(c) \xC2\xA9 " + IntToStr(Year) + " by .");
}

TEST_F(GenSetup, ChangedNotifiesListeners) {
  struct TListener {
    int Calls = 0;
    void Changed(TObject*) { ++Calls; }
  } L;
  auto M = MakeConfigManager<TConfigManager>(KeyPath);
  // A listener is a pair of object and method. The removal below passes a newly made pair, so
  // listeners have to be matched by value.
  M->AddListener(TNotifyEvent(&L, &TListener::Changed));
  M->Changed();
  EXPECT_EQ(L.Calls, 1);
  M->RemoveListener(TNotifyEvent(&L, &TListener::Changed));
}

// The application's manager: derived sections, and the server section alone
// in server mode.
class TAppFractalConfiguration : public TFractalConfiguration {
public:
  void Serialize(TSettingSerializer* S) override {
    TFractalConfiguration::Serialize(S);
    // The same call reads and writes: loading returns the stored value, or true when the key is
    // missing, and saving passes the current value through. The member starts as false, so a true
    // after Load proves that the default came from here.
    OpenGL = S->SerializeBool("OpenGL", OpenGL, true);
  }
  bool OpenGL = false;
};

class TAppConfigManager : public TConfigManager {
public:
  TAppConfigManager(const std::string& KeyPath, bool ServerMode) : TConfigManager(KeyPath), FServerMode(ServerMode) {
    SetMajorVersion(2);
  }
  void SerializeSections(TStructuredSerializer* Serializer) override {
    if (FServerMode)
      SerializeSection(Serializer, "Server", GetServer());
    else
      TConfigManager::SerializeSections(Serializer);
  }

protected:
  // A virtual call made in the base constructor would not reach this override, so the sections can
  // be created through it only once the base constructor is done. These tests build their managers
  // through MakeConfigManager.
  std::unique_ptr<TFractalConfiguration> CreateFractalConfiguration() override {
    return std::make_unique<TAppFractalConfiguration>();
  }

private:
  bool FServerMode;
};

TEST_F(GenSetup, DerivedSectionsComeFromTheFactory) {
  auto M = MakeConfigManager<TAppConfigManager>(KeyPath, false);
  auto* F = dynamic_cast<TAppFractalConfiguration*>(M->GetFractal());
  ASSERT_NE(F, nullptr);
  TRecordingWriter W;
  M->SerializeSections(&W);
  const auto It = std::find(W.Names.begin(), W.Names.end(), "OpenGL");
  ASSERT_NE(It, W.Names.end());
  EXPECT_EQ(*(It - 1), "ZoomShiftFactor");  // after every base key
  M->Load();
  EXPECT_TRUE(F->OpenGL);
}

// A key maker of the test's own: the text's bytes in hexadecimal, padded.
std::string TestPasswordKey(const std::string& Password) {
  // Takes at most 32 bytes, two digits each, and fills up to the 64 digits of a key: "old" gives
  // 6f6c64 and 58 zeros. unsigned char keeps bytes above 0x7F from becoming negative numbers.
  std::string Key;
  for (unsigned char C : Password.substr(0, 32)) Key += Format("%.2x", {static_cast<int32_t>(C)});
  return Key + std::string(64 - Key.size(), '0');
}

// Installs TestPasswordKey for one test.
struct TTestKeyMaker {
  // The initializer installs the new maker and keeps the one it replaced, which the destructor
  // puts back. The setting is global, so a test that left it changed would affect those that run
  // after it.
  TServerPasswordKeyMaker Previous = SetServerPasswordKeyMaker(&TestPasswordKey);
  ~TTestKeyMaker() { SetServerPasswordKeyMaker(Previous); }
};

TEST_F(GenSetup, ServerKeyComesFromKeyOrFromAnOldPassword) {
  TTestKeyMaker Maker;
  const std::string Stored(64, 'a');
  struct TCase {
    std::string Json;
    std::string Key;
  };
  // A well-formed key wins over a password; a password counts when the key is missing or
  // malformed; with neither, the key is empty. Stored, 64 times 'a', passes because a is a
  // hexadecimal digit.
  const TCase Cases[] = {
      {R"({"Server": {"Key": ")" + Stored + R"(", "Password": "old"}})", Stored},
      {R"({"Server": {"Password": "old"}})", TestPasswordKey("old")},
      {R"({"Server": {"Key": "not a key", "Password": "old"}})", TestPasswordKey("old")},
      {R"({"Server": {"Key": "not a key"}})", ""},
      {R"({"Server": {}})", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Json);
    Home.WriteText(AppId, Case.Json);
    auto M = MakeConfigManager<TAppConfigManager>(KeyPath, true);
    M->Load();
    EXPECT_EQ(M->GetServer()->PasswordKey, Case.Key);
  }
  TServerConfiguration Server;
  Server.SetPassword("typed");
  EXPECT_EQ(Server.PasswordKey, TestPasswordKey("typed"));
  // An empty password clears the key; running it through the maker would give 64 zeros instead.
  Server.SetPassword("");
  EXPECT_EQ(Server.PasswordKey, "");
}

TEST_F(GenSetup, ServerModeReadsAndWritesOnlyTheServer) {
  TTestKeyMaker Maker;
  Home.WriteText(AppId, R"({"Server": {"Port": 1234, "Password": "pw", "PasswordRequired": 1, "Priority": 9},
                           "General": {"RunTimeMessageCount": 500}})");
  // The file also holds a General section. In this mode it must not be read: RunTimeMessageCount
  // stays at its initial 0, neither the stored 500 nor the default 100.
  auto M = MakeConfigManager<TAppConfigManager>(KeyPath, true);
  M->Load();
  const TServerConfiguration& S = *M->GetServer();
  EXPECT_EQ(S.Port, 1234);
  // The typed password of earlier settings becomes the key.
  EXPECT_EQ(S.PasswordKey, TestPasswordKey("pw"));
  EXPECT_TRUE(S.PasswordRequired);
  EXPECT_EQ(S.Priority, 3);
  EXPECT_FALSE(S.FilterEnabled);
  EXPECT_TRUE(S.LogEnabled);

  // The other sections keep what they were created with.
  EXPECT_EQ(M->GetGeneral()->RunTimeMessageCount, 0);
  EXPECT_FALSE(M->GetGeneral()->GenerateSSE2Code);
  EXPECT_EQ(M->GetFractal()->DefaultCopyright, "");
  EXPECT_EQ(M->GetFractal()->DefaultWidth, 0);
  EXPECT_TRUE(M->GetFractal()->EnablePerturbation);
  EXPECT_TRUE(M->GetFractal()->EnableSeriesApproximation);
  EXPECT_EQ(M->GetEditor()->TabSize, 0);

  // The old file is removed first so that its General section cannot be mistaken for something
  // this Save wrote.
  std::filesystem::remove(Home.FileName(AppId));
  M->Save();
  const nlohmann::json J = Home.ReadJson(AppId);
  ASSERT_EQ(J.size(), 1u);
  EXPECT_EQ(J["Server"]["Key"], TestPasswordKey("pw"));
  EXPECT_FALSE(J["Server"].contains("Password"));
  EXPECT_EQ(J["Server"]["Priority"], 3);
  struct stat Info;
  ASSERT_EQ(stat(Home.FileName(AppId).c_str(), &Info), 0);
  // The mask drops the file type bits. Only the owner may read or write the file, which holds the
  // key.
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
}

// The server's log without a stored name lies in the program's folder of the
// user's data home, also in a fresh home where no such folder exists yet (a
// name relative to the working folder put the log wherever the server was
// started). A name the user stored stays.
TEST_F(GenSetup, ServerLogDefaultsIntoTheUsersDataHome) {
  const std::string Data = Home.Folder + "/data";
  const struct {
    std::optional<std::string> XdgDataHome;
    const char* Stored;
    std::string Expected;
  } Cases[] = {
      {std::nullopt, nullptr, Home.Folder + "/.local/share/Korvexalinth 2/Server.log"},
      {Data, nullptr, Data + "/Korvexalinth 2/Server.log"},
      // A relative data home is no data home: the one below the home counts.
      {"relative", nullptr, Home.Folder + "/.local/share/Korvexalinth 2/Server.log"},
      {std::nullopt, "/var/log/kx/Server.log", "/var/log/kx/Server.log"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    utils_test::TEnvironment Env;
    // An empty optional means the variable is removed, not set to an empty text, so a value from
    // the environment the tests run in cannot leak in.
    if (Case.XdgDataHome)
      Env.Set("XDG_DATA_HOME", *Case.XdgDataHome);
    else
      Env.Unset("XDG_DATA_HOME");
    nlohmann::json Server = {{"Port", 1234}};
    if (Case.Stored != nullptr) Server["LogFileName"] = Case.Stored;
    Home.WriteText(AppId, nlohmann::json{{"Server", Server}}.dump());
    auto M = MakeConfigManager<TAppConfigManager>(KeyPath, true);
    M->Load();
    EXPECT_EQ(M->GetServer()->LogFileName, Case.Expected);
  }
}

TEST_F(GenSetup, KeyPathWithoutApplicationIdRaisesOnLoad) {
  // The key path lacks the dotted application id that the other tests use. Building the manager
  // succeeds with it; the error comes when the store is accessed.
  auto M = MakeConfigManager<TConfigManager>("Korvexalinth/");
  EXPECT_THROW(M->Load(), ERegistrySerializerException);
  EXPECT_THROW(M->Save(), ERegistrySerializerException);
}

// The global manager is saved when the program ends, before anything the
// sections read is freed: a child program installs it, changes settings and
// ends by returning from main or by exit().
TEST_F(GenSetup, GlobalManagerIsSavedWhenTheProgramEnds) {
  const std::string ChildId = "com.korvexalinth.atexit.2";
  for (const char* Mode : {"return", "exit"}) {
    SCOPED_TRACE(Mode);
    Home.WriteText(ChildId, R"({"Editor": {"TabSize": 4}})");
    const std::string Value = std::string("Owner \xC2\xA9 ") + Mode;
    // The child gets this test's home folder, so its settings file is the one written above.
    // Started is asserted first because the other results mean nothing when the program did not
    // run.
    const TChildResult R = RunChild(KX_SETTINGS_AT_EXIT, {Value, Mode}, Home.Folder);
    ASSERT_TRUE(R.Started) << KX_SETTINGS_AT_EXIT;
    EXPECT_TRUE(R.ExitedWithZero()) << R.Status;
    EXPECT_EQ(R.Errors, "");
    const nlohmann::json J = Home.ReadJson(ChildId);
    // operator[] on a const json needs the key to exist, so a missing file is ruled out first.
    ASSERT_TRUE(J.is_object());
    EXPECT_EQ(J["General"]["Owner"], Value);
    EXPECT_EQ(J["Browser"]["FormulaPreviewEntry"], Value);
    EXPECT_EQ(J["Editor"]["TabSize"], 4);
  }
}

}  // namespace
