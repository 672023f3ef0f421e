// The installation (cmake --install into a temporary prefix): the bundle
// with its resources and the server link, the link in bin/, the desktop
// entries (accepted by desktop-file-validate), the document types of the
// file-type table with their icons (accepted by the MIME database's tool),
// and the installed program started under both names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "general/GenFileTypes.h"
#include "tests/app/AppTestSupport.h"
#include "ui/UiProgram.h"

namespace fs = std::filesystem;
using namespace app_test;

namespace {

// Installs the build tree once for the whole suite and lets the tests examine the result.
// SetUpTestSuite runs cmake into a temporary prefix and keeps the finished run; SetUp stops each
// test if that run failed. The path helpers derive their locations from the shared Prefix, so they
// are valid only between the suite's set-up and tear-down. The tests read the installed files,
// start the installed program and compare the MIME types with the program's file-type table,
// without changing the installation that they share.
class Install : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The folder has to exist before the next statement, because Root() dereferences Prefix.
    Prefix = std::make_unique<TTempFolder>();
    // DESTDIR is given no value: cmake puts that variable's path in front of the prefix, and the
    // files would then land outside Root().
    const TChildRun Run = RunProgram(KX_CMAKE_COMMAND, {"--install", KX_BUILD_DIR, "--prefix", Root().string()},
                                     {{"DESTDIR", std::nullopt}}, Prefix->Path());
    InstallRun = std::make_unique<TChildRun>(Run);
  }
  static void TearDownTestSuite() {
    InstallRun.reset();
    Prefix.reset();
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test's body from running, so a failed installation is
    // reported with cmake's output and not as a series of missing files.
    ASSERT_EQ(InstallRun->ExitCode(), 0) << InstallRun->Output << InstallRun->Errors;
  }

  static fs::path Root() { return Prefix->Path() / "prefix"; }
  static fs::path Bundle() { return Root() / "lib/korvexalinth/Korvexalinth"; }
  static fs::path Applications() { return Root() / "share/applications"; }
  static fs::path MimeXml() { return Root() / "share/mime/packages" / (std::string(ProgramApplicationId) + ".xml"); }

  // The keys of a desktop entry's group "[Desktop Entry]".
  static std::map<std::string, std::string> DesktopEntry(const fs::path& File) {
    std::map<std::string, std::string> Keys;
    std::istringstream In(ReadTextFile(File));
    std::string Line;
    bool InGroup = false;
    while (std::getline(In, Line)) {
      // Any other group header switches the collecting off again, so an Exec key in a later group
      // can't replace the main one.
      if (!Line.empty() && Line[0] == '[') InGroup = Line == "[Desktop Entry]";
      const size_t Equals = Line.find('=');
      // The line is split at its first equals sign, so a value may contain further ones: "A=b=c"
      // gives the key A and the value b=c.
      if (InGroup && Equals != std::string::npos) Keys[Line.substr(0, Equals)] = Line.substr(Equals + 1);
    }
    return Keys;
  }

  static std::unique_ptr<TTempFolder> Prefix;
  static std::unique_ptr<TChildRun> InstallRun;
};

std::unique_ptr<TTempFolder> Install::Prefix;
std::unique_ptr<TChildRun> Install::InstallRun;

TEST_F(Install, TheBundleHoldsTheExecutableTheServerLinkAndTheResources) {
  const fs::path Executable = Bundle() / "Korvexalinth";
  // symlink_status doesn't follow links, so the executable must be a real file here and not a link
  // to one.
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(Executable)));
  EXPECT_NE(fs::status(Executable).permissions() & fs::perms::owner_exec, fs::perms::none);
  // Relative links: the installation may move.
  EXPECT_EQ(fs::read_symlink(Bundle() / "Korvexalinth Server"), fs::path("Korvexalinth"));
  EXPECT_TRUE(fs::read_symlink(Root() / "bin/korvexalinth").is_relative());
  // canonical resolves every link on both sides, which shows that the relative link in bin/ really
  // reaches the bundle's executable.
  EXPECT_EQ(fs::canonical(Root() / "bin/korvexalinth"), fs::canonical(Executable));
  for (const char* Library : {"libOrvanekit.so", "libkx_corefoundation.so"})
    EXPECT_TRUE(fs::exists(Bundle() / "lib" / Library)) << Library;
  EXPECT_TRUE(fs::exists(Root() / "lib/korvexalinth/Formulas/Fractint.kxm"));

  // Every resource of the source folders, the setup documents in their
  // sub-folder.
  const fs::path Resources = Bundle() / "Resources";
  for (const char* Folder : {"engine/Resources", "controls/Resources", "ui/Resources", "port/Resources"}) {
    const fs::path Source = fs::path(KX_SOURCE_DIR) / Folder;
    // A source folder that doesn't exist has no resources to install and is skipped.
    if (!fs::exists(Source)) continue;
    for (const fs::directory_entry& Entry : fs::directory_iterator(Source))
      EXPECT_TRUE(fs::exists(Resources / Entry.path().filename())) << Entry.path();
  }
  for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(KX_SETUP_DOCS_DIR))
    EXPECT_TRUE(fs::exists(Resources / "SetupDocs" / fs::relative(Entry.path(), KX_SETUP_DOCS_DIR))) << Entry.path();

  const std::string Info = ReadTextFile(Resources / "Info.txt");
  // The line breaks at both ends pin the whole line: a longer value, such as a version with a
  // further suffix, doesn't match.
  EXPECT_NE(Info.find("\nCFBundleName = Korvexalinth\n"), std::string::npos) << Info;
  EXPECT_NE(Info.find("\nCFBundleShortVersionString = " KX_PROJECT_VERSION "\n"), std::string::npos) << Info;
  EXPECT_NE(Info.find("\nCFBundleIdentifier = " + std::string(ProgramApplicationId) + "." +
                      std::to_string(KX_VERSION_MAJOR) + "\n"),
            std::string::npos)
      << Info;
  // The dot doesn't match a line break, so some text has to follow the year on the same line.
  EXPECT_TRUE(std::regex_search(Info, std::regex("\nNSHumanReadableCopyright = Copyright © 20[0-9]{2} .+\n"))) << Info;
}

TEST_F(Install, TheInstalledProgramStartsUnderBothNames) {
  // No display and a home of its own: the start goes as far as the first
  // window (the main window or the render server's, which need a display).
  const TTempFolder Home;
  // With the XDG folders unset, the settings and data fall back to places under HOME, which is the
  // temporary folder, so the user's own files stay out of the test.
  const std::map<std::string, std::optional<std::string>> Environment{
      {"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt}, {"HOME", Home.Path().string()},
      {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt},   ProgramLeakSuppressions()};
  const TChildRun Normal = RunProgram((Root() / "bin/korvexalinth").string(), {}, Environment, Home.Path());
  // Exit code 1 is the expected result without a display. The form named in the last message tells
  // which start was chosen: FormMain here, FormServer for the link's name below.
  EXPECT_EQ(Normal.ExitCode(), 1);
  EXPECT_TRUE(Normal.Errors.ends_with("\nKorvexalinth: Cannot create window from NIB file: FormMain\n"))
      << Normal.Errors;
  const TChildRun Server = RunProgram((Bundle() / "Korvexalinth Server").string(), {}, Environment, Home.Path());
  EXPECT_EQ(Server.ExitCode(), 1);
  EXPECT_TRUE(Server.Errors.ends_with("\nKorvexalinth: Cannot create window from NIB file: FormServer\n"))
      << Server.Errors;
}

TEST_F(Install, TheDesktopEntriesPassTheValidatorAndNameTheInstalledExecutable) {
  ASSERT_STRNE(KX_DESKTOP_FILE_VALIDATE, "") << "desktop-file-validate (package desktop-file-utils) is missing";
  const fs::path Program = Applications() / (std::string(ProgramApplicationId) + ".desktop");
  const fs::path Server = Applications() / (std::string(ProgramApplicationId) + ".Server.desktop");
  for (const fs::path& Entry : {Program, Server}) {
    const TChildRun Run = RunProgram(KX_DESKTOP_FILE_VALIDATE, {Entry.string()}, {}, Prefix->Path());
    EXPECT_EQ(Run.ExitCode(), 0) << Entry;
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(Run.Output + Run.Errors, "") << Entry;
  }
  // The entries hold the resolved path, which differs from Bundle() when the temporary folder is
  // itself reached through a link.
  const std::string Folder = fs::canonical(Bundle()).string();
  // The quotes keep a path with spaces together as one argument, as "Korvexalinth Server" needs.
  // %F stands for the list of files to open; the server's entry takes none.
  EXPECT_EQ(DesktopEntry(Program)["Exec"], "\"" + Folder + "/Korvexalinth\" %F");
  EXPECT_EQ(DesktopEntry(Server)["Exec"], "\"" + Folder + "/Korvexalinth Server\"");
  EXPECT_EQ(DesktopEntry(Program)["Icon"], ProgramApplicationId);
  EXPECT_TRUE(fs::exists(Root() / "share/icons/hicolor/scalable/apps" / (std::string(ProgramApplicationId) + ".svg")));
}

// One MIME type per description of the file-type table, with the globs of
// its extensions, the icon of its icon number (none for number 0), and
// every one of them named by the program's desktop entry.
TEST_F(Install, TheDocumentTypesAreTheFileTypeTablesDescriptions) {
  struct TType {
    std::string Name, Icon;
    std::set<std::string> Globs;
  };
  std::map<std::string, TType> ByComment;
  const std::string Xml = ReadTextFile(MimeXml());
  // The class of space and non-space characters also matches line breaks, which a dot would not,
  // and the lazy repeat ends each block at its own closing tag.
  const std::regex Block("<mime-type type=\"([^\"]+)\">([\\s\\S]*?)</mime-type>");
  for (std::sregex_iterator It(Xml.begin(), Xml.end(), Block), End; It != End; ++It) {
    // The body needs a variable of its own, since the match results and the glob iterator below
    // point into it.
    const std::string Body = (*It)[2];
    std::smatch Comment, Icon;
    ASSERT_TRUE(std::regex_search(Body, Comment, std::regex("<comment>([^<]*)</comment>"))) << Body;
    // The lookup creates an empty type for a new comment; a name that is already set means that an
    // earlier block had the same comment.
    TType& Type = ByComment[Comment[1]];
    EXPECT_EQ(Type.Name, "") << "two types for " << Comment[1];
    Type.Name = (*It)[1];
    if (std::regex_search(Body, Icon, std::regex("<icon name=\"([^\"]+)\"/>"))) Type.Icon = Icon[1];
    // The second group collects whatever follows the pattern attribute, so that an added attribute
    // such as case-sensitive="true" is noticed.
    const std::regex Glob("<glob pattern=\"([^\"]+)\"([^/]*)/>");
    for (std::sregex_iterator G(Body.begin(), Body.end(), Glob); G != std::sregex_iterator(); ++G) {
      Type.Globs.insert((*G)[1]);
      EXPECT_EQ((*G)[2], "") << "a glob that matches with case: " << (*G)[1];
    }
  }

  std::map<std::string, std::set<std::string>> Expected;
  std::map<std::string, int32_t> IconNumbers;
  int32_t Described = 0;
  const TFileTypeList& Table = GetFileTypes();
  for (int32_t I = 0; I < Table.ExtensionCount(); ++I) {
    const TFileExtension* Extension = Table.GetExtension(I);
    if (Extension->Description.empty()) continue;
    ++Described;
    Expected[Extension->Description].insert(Extension->GetMask());
    IconNumbers[Extension->Description] = Extension->IconIndex;
  }
  // This counts extensions, not types: two extensions that share a description count twice here
  // but give one entry in Expected. The number has to follow changes of the table.
  EXPECT_EQ(Described, 10);
  // With equal sizes and every description looked up below, neither side can have a type that the
  // other lacks.
  ASSERT_EQ(ByComment.size(), Expected.size());

  const std::string MimeTypes = DesktopEntry(Applications() / (std::string(ProgramApplicationId) + ".desktop"))["MimeType"];
  const fs::path Icons = Root() / "share/icons/hicolor/scalable/mimetypes";
  // The lines of globs2 read weight:type:glob, with a further field for flags such as case
  // sensitivity. The pattern below ends right after the glob and so rejects flagged lines; its
  // backslash makes the mask's leading asterisk literal.
  const std::string Globs = ReadTextFile(Root() / "share/mime/globs2");
  for (const auto& [Description, Masks] : Expected) {
    SCOPED_TRACE(Description);
    const TType& Type = ByComment[Description];
    EXPECT_EQ(Type.Globs, Masks);
    // The semicolon keeps a type from being found as the mere beginning of a longer name.
    EXPECT_NE(MimeTypes.find(Type.Name + ";"), std::string::npos) << MimeTypes;
    if (IconNumbers[Description] == 0) {
      EXPECT_EQ(Type.Icon, "");
    } else {
      EXPECT_TRUE(fs::exists(Icons / (Type.Icon + ".svg"))) << Type.Icon;
    }
    // The MIME database's tool took every glob, without regard to case.
    for (const std::string& Mask : Masks)
      EXPECT_TRUE(std::regex_search(Globs, std::regex("\n[0-9]+:" + Type.Name + ":\\" + Mask + "\n")))
          << Mask << " in\n" << Globs;
  }
  // Each entry of the list ends with a semicolon, so "a/b;c/d;" counts as two. As every expected
  // type was looked for above, an equal count leaves no room for others.
  EXPECT_EQ(static_cast<size_t>(std::count(MimeTypes.begin(), MimeTypes.end(), ';')), Expected.size()) << MimeTypes;
}

}  // namespace
