/*
 * Runs the interface file check over the registered form definitions and then over fixture files
 * that each provoke a known result. The expected values are complete problem lists, so an
 * additional, absent or reworded problem fails a test. The rejecting outlet cases start from a
 * list that passes and add a single bad outlet to it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/OrvaneLoader.h"
#include "port/FormDefinitions.h"
#include "tests/port/InterfaceFileCheck.h"

// Every registered form definition against its shipped interface file, and
// the check itself on fixtures.

namespace {

// The directory macros must be string literals supplied by the build; this one leads to the test
// data, while KX_INTERFACE_DIR leads to the files of the registered forms.
std::string InterfaceFixture(const char* Name) { return std::string(KX_TEST_DATA_DIR) + "/form-loader/" + Name; }

// The fixture form's outlets: three views and a non-visual component.
std::vector<TFormOutlet> InterfaceFixtureOutlets() {
  // This list passes against FormLoaderTest.ui as it stands. The last field marks an outlet as
  // visual; Timer has false, so the file must hold no object of that name.
  return {{"OkButton", "TButton", true},
          {"NameEdit", "TEdit", true},
          {"Canvas", "TCustomControl", true},
          {"Timer", "TTimer", false}};
}

}  // namespace

TEST(InterfaceFilesTest, EveryRegisteredDefinitionMatchesItsShippedFile) {
  for (TFormLoader* Loader : GetFormLoaders()) {
    const auto* Definition = dynamic_cast<const TFormDefinitionBase*>(Loader);
    // Stops the test, because the definition is dereferenced below. The later expectations let the
    // loop go on, so one run names all files that fail.
    ASSERT_NE(Definition, nullptr) << Loader->GetNibName() << " is no form definition";
    const std::string Path = std::string(KX_INTERFACE_DIR) + "/" + Definition->GetNibName() + ".ui";
    EXPECT_TRUE(std::filesystem::exists(Path)) << Path;
    EXPECT_EQ(CheckInterfaceFile(Path, Definition->GetOutlets()), std::vector<std::string>()) << Path;
  }
}

TEST(InterfaceFilesTest, TheCheckAcceptsTheFixtureWithItsNonVisualOutlet) {
  EXPECT_EQ(CheckInterfaceFile(InterfaceFixture("FormLoaderTest.ui"), InterfaceFixtureOutlets()),
            std::vector<std::string>());
}

TEST(InterfaceFilesTest, TheCheckRejectsMissingWrongAndMisplacedOutlets) {
  struct TCase {
    TFormOutlet Outlet;
    std::string Problem;
  };
  // The added outlet may repeat a name from the base list: NameEdit passes there as a TEdit and
  // fails here as a TButton. TGadget is tried on OkButton, an object that exists, since a name
  // without an object would be reported before the class is looked up.
  const TCase Cases[] = {
      {{"Gone", "TButton", true}, "visual outlet Gone names no object"},
      {{"NameEdit", "TButton", true}, "outlet NameEdit: a GtkEntry is no view of a TButton"},
      {{"OkButton", "TTimer", false}, "non-visual outlet OkButton names an object"},
      {{"Content", "TMemo", true}, "outlet Content: a OVFrameView is no view of a TMemo"},
      {{"OkButton", "TGadget", true}, "outlet OkButton: no view kind known for TGadget"},
  };
  for (const TCase& Case : Cases) {
    // A new copy in each round keeps the bad outlet of one case out of the next.
    std::vector<TFormOutlet> Outlets = InterfaceFixtureOutlets();
    Outlets.push_back(Case.Outlet);
    EXPECT_EQ(CheckInterfaceFile(InterfaceFixture("FormLoaderTest.ui"), Outlets),
              std::vector<std::string>{Case.Problem});
  }
}

TEST(InterfaceFilesTest, TheCheckWantsAFrameViewInAFrameworkWindow) {
  const std::pair<std::string, std::string> Cases[] = {
      {std::string(KX_TEST_DATA_DIR) + "/nib/Resources/NoWindow.ui", "no object window"},
      {InterfaceFixture("FormLoaderPlainWindow.ui"), "the window is a GtkWindow, not a CustomWindow or CustomPanel"},
      {InterfaceFixture("FormLoaderBoxContent.ui"), "the window's content is a GtkBox, not an OVFrameView"},
  };
  // No outlets are passed, so the window is all that can be reported.
  for (const auto& [Path, Problem] : Cases) EXPECT_EQ(CheckInterfaceFile(Path, {}), std::vector<std::string>{Problem});
}

TEST(InterfaceFilesTest, TheCheckRejectsMalformedAndMissingFiles) {
  const std::string Broken = InterfaceFixture("FormLoaderBroken.ui");
  // Problems with the file as a whole start with its path, unlike those about the window or an
  // outlet.
  EXPECT_EQ(CheckInterfaceFile(Broken, {}), std::vector<std::string>{Broken + ": not well-formed"});
  const std::string Missing = InterfaceFixture("FormLoaderNowhere.ui");
  EXPECT_EQ(CheckInterfaceFile(Missing, {}), std::vector<std::string>{Missing + ": cannot be read"});
}
