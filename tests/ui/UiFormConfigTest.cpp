/*
 * Checks that a window's placement and the order of tools survive a trip through the settings
 * store. One fixture works on a single form, the other on a tool manager; both let an adapter load
 * from or save to a temporary settings home and look at the JSON there or at the object's new
 * state. The round trips load into a newly built form or manager with other values, so a match
 * comes from the store and not from what was there before. The form fixture also replaces the
 * monitor source for the length of a test.
 */
#include "ui/UiFormConfig.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Cocoa/OVScreen.h"
#include "controls/AdvTools.h"
#include "general/RegistrySerializers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "tests/support/SettingsTestSupport.h"

// Windows and the tool layout through their adapters and the settings store,
// without a display: forms are placed by their bounds, the monitors come from
// a fixed list. (A real window: gui/UiFormConfigGuiTest.)

namespace {

// The two keys below begin with this id and go on with the nesting of the JSON, so Forms/TestForm/
// in the key is ["Forms"]["TestForm"] in the helpers. Change them together, or the adapters and
// the helpers look at different places.
constexpr const char* FormConfigAppId = "com.korvexalinth.test.formconfig";
constexpr const char* FormConfigFormKey = "com.korvexalinth.test.formconfig/Forms/TestForm/";
constexpr const char* FormConfigToolsKey = "com.korvexalinth.test.formconfig/Tools/";

// A 1440 x 900 primary monitor below a 23-pixel menu bar, and a 1280 x 1024
// one to its right.
std::vector<OVMonitorInfo> FormConfigMonitors() {
  // Each monitor is its whole area and then its work area, both as origin and size: 23 + 877 =
  // 900, so the primary's work area ends at the bottom of the screen. The second monitor has no
  // menu bar and both its areas are equal.
  return {{{{0, 0}, {1440, 900}}, {{0, 23}, {1440, 877}}}, {{{1440, 0}, {1280, 1024}}, {{1440, 0}, {1280, 1024}}}};
}

// A window with settings of its own; it notes where it stood when they were
// serialized.
class TOwnSettingsForm : public TForm, public ISerialize {
public:
  using TForm::TForm;
  // One method serves both directions: whatever the serializer answers goes back into ActivePage.
  // The position is noted before the possible throw, so it is recorded even when the call fails.
  void Serialize(TSettingSerializer* Serializer) override {
    ActivePage = Serializer->SerializeInteger("ActivePage", ActivePage, 0);
    LeftWhenSerialized = GetLeft();
    if (FailWhenSerialized) throw Exception("settings failed");
  }
  int32_t ActivePage = 0;
  // No test expects -1, so a Serialize that was not called can be told from one that ran at left
  // 0.
  int32_t LeftWhenSerialized = -1;
  bool FailWhenSerialized = false;
};

// Reads the defaults, but "Top" fails.
class TFailingReader : public TDefaultReader {
public:
  // Top is one of the placement's own keys, so the error comes up in the middle of placing the
  // window.
  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) override {
    if (Name == "Top") throw Exception("unreadable");
    return TDefaultReader::SerializeInteger(Name, Value, Default);
  }
};

class UiFormConfigTest : public testing::Test {
protected:
  void SetUp() override { FFormerMonitors = OVSetMonitorSource(&FormConfigMonitors); }
  void TearDown() override {
    // The form goes while the listed monitors are still in force; only then does the former source
    // return.
    delete Form;
    OVSetMonitorSource(FFormerMonitors);
  }

  // A hidden form named TestForm.
  template <class T = TForm>
  T* MakeForm(TFormBorderStyle Style, const TRect& Bounds) {
    // A test may call this several times; the form of the call before is destroyed here, and
    // pointers to it or its children end with it.
    delete Form;
    T* Result = CreateForm<T>(nullptr);
    Form = Result;
    Form->SetName("TestForm");
    Form->SetBorderStyle(Style);
    Form->SetBoundsRect(Bounds);
    return Result;
  }
  // The object that CreateRegistryWriter returns is a temporary which lasts to the end of the
  // statement, so the serializer is used while it still exists. Hold that object in a variable if
  // the line is ever split.
  void Save() { TFormAdapter(Form).Save(CreateRegistryWriter(FormConfigFormKey, HKEY_CURRENT_USER)->GetSerializer()); }
  void Load() { TFormAdapter(Form).Load(CreateRegistryReader(FormConfigFormKey, HKEY_CURRENT_USER)->GetSerializer()); }
  // Tests compare this whole object, so a key too many fails them just as a missing one does.
  nlohmann::json Stored() const { return Home.ReadJson(FormConfigAppId)["Forms"]["TestForm"]; }
  void Store(const char* Json) const {
    // The JSON library takes a braced list of pairs that begin with a string as an object, which
    // gives {"Forms": {"TestForm": ...}}. Malformed text throws in parse, before anything is
    // written.
    Home.WriteText(FormConfigAppId, nlohmann::json{{"Forms", {{"TestForm", nlohmann::json::parse(Json)}}}}.dump());
  }

  TTempConfigHome Home;
  TCustomForm* Form = nullptr;

private:
  OVMonitorSource FFormerMonitors = nullptr;
};

TEST_F(UiFormConfigTest, ASizeableWindowComesBackWithItsPlaceSizeAndStateAndStaysHidden) {
  MakeForm(bsSizeable, Rect(1500, 100, 2100, 500));
  Form->SetWindowState(wsMaximized);
  Save();
  // The size is derived from the bounds: 2100 - 1500 = 600 and 500 - 100 = 400. The maximized
  // state is a key of its own beside the normal bounds.
  EXPECT_EQ(Stored(), nlohmann::json::parse(
                          R"({"Left": 1500, "Top": 100, "StoredDpi": 96, "Width": 600, "Height": 400, "Maximized": 1})"));
  EXPECT_EQ(Form->GetBoundsRect(), Rect(1500, 100, 2100, 500)) << "saving changes nothing";

  MakeForm(bsSizeable, Rect(0, 0, 300, 200));
  Load();
  EXPECT_EQ(Form->GetBoundsRect(), Rect(1500, 100, 2100, 500));
  EXPECT_EQ(Form->GetWindowState(), wsMaximized);
  EXPECT_FALSE(Form->GetVisible()) << "restoring never shows a window";
  EXPECT_FALSE(Form->AlignDisabled());
}

TEST_F(UiFormConfigTest, AWindowOfFixedSizeRestoresOnlyItsPosition) {
  for (TFormBorderStyle Style : {bsDialog, bsSingle, bsToolWindow, bsSizeToolWin, bsNone}) {
    SCOPED_TRACE(static_cast<int>(Style));
    Store(R"({"Left": 50, "Top": 60, "Width": 900, "Height": 700, "Maximized": 1})");
    MakeForm(Style, Rect(0, 0, 300, 200));
    Load();
    // Only 50 and 60 are taken from the store. The size stays 300 x 200, which gives 350 and 260,
    // and the stored 900 x 700 is ignored.
    EXPECT_EQ(Form->GetBoundsRect(), Rect(50, 60, 350, 260));
    EXPECT_EQ(Form->GetWindowState(), wsNormal);
    // Emptied first, so that the keys found afterwards are the ones Save wrote and not left over
    // from the load.
    Store("{}");
    Save();
    EXPECT_EQ(Stored(), nlohmann::json::parse(R"({"Left": 50, "Top": 60})")) << "a fixed size is not stored";
  }
}

TEST_F(UiFormConfigTest, WithoutStoredKeysAWindowIsCentredOnItsMonitor) {
  // On the second monitor: (1280 - 401) / 2 and (1024 - 301) / 2, truncated.
  MakeForm(bsSizeable, Rect(1500, 100, 1901, 401));
  Load();
  EXPECT_EQ(Form->GetBoundsRect(), Rect(1440 + 439, 361, 1440 + 439 + 401, 361 + 301));
  // On no monitor: centred on the primary one.
  MakeForm(bsDialog, Rect(-5000, 4000, -4700, 4200));
  Load();
  // Centring uses the whole monitor: (1440 - 300) / 2 = 570 and (900 - 200) / 2 = 350. The work
  // area would have given a top of 361.
  EXPECT_EQ(Form->GetBoundsRect(), Rect(570, 350, 870, 550));
  MakeForm(bsSizeable, Rect(10, 5, 1010, 895));
  Load();
  // Centring 1000 x 890 gives 220 and 5. The top then moves down to 23, which would put the bottom
  // at 913, so the height is cut to 877.
  EXPECT_EQ(Form->GetBoundsRect(), Rect(220, 23, 1220, 900)) << "moved onto the work area, then clipped";
}

TEST_F(UiFormConfigTest, AStoredPlacementOffEveryMonitorIsMovedOntoTheNearestWorkArea) {
  // The size is kept where it fits: 2720 - 400 = 2320 on the second monitor, 900 - 300 = 600 on
  // the primary. At a StoredDpi of 48 against 96, 200 x 150 becomes 400 x 300.
  struct TCase {
    const char* Name;
    const char* Json;
    TRect Expected;
  } Cases[] = {
      {"right of the second monitor, above the top", R"({"Left": 5000, "Top": -3000, "Width": 400, "Height": 300})",
       Rect(2320, 0, 2720, 300)},
      {"left of the primary, below the bottom", R"({"Left": -900, "Top": 2000, "Width": 400, "Height": 300})",
       Rect(0, 600, 400, 900)},
      {"larger than the work area", R"({"Left": 100, "Top": 0, "Width": 2000, "Height": 1000})",
       Rect(0, 23, 1440, 900)},
      // Stored at half the resolution: the size doubles, the position stays.
      {"another resolution", R"({"Left": 100, "Top": 200, "StoredDpi": 48, "Width": 200, "Height": 150})",
       Rect(100, 200, 500, 500)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Store(C.Json);
    // The form starts on the primary monitor, yet the first case ends on the second, so the
    // nearest monitor is judged by the stored rectangle.
    MakeForm(bsSizeable, Rect(0, 0, 300, 200));
    Load();
    EXPECT_EQ(Form->GetBoundsRect(), C.Expected);
  }
}

TEST_F(UiFormConfigTest, AWindowsOwnSettingsAreReadBeforeItsPlacementAndWrittenAfterIt) {
  Store(R"({"Left": 40, "Top": 50, "ActivePage": 3})");
  auto* Own = MakeForm<TOwnSettingsForm>(bsDialog, Rect(0, 0, 300, 200));
  Load();
  EXPECT_EQ(Own->ActivePage, 3);
  EXPECT_EQ(Own->LeftWhenSerialized, 0) << "read before the window was placed";
  EXPECT_EQ(Form->GetLeft(), 40);

  Own->ActivePage = 2;
  Form->SetLeft(70);
  Save();
  EXPECT_EQ(Own->LeftWhenSerialized, 70);
  EXPECT_EQ(Stored(), nlohmann::json::parse(R"({"Left": 70, "Top": 50, "ActivePage": 2})"));

  // A failure of the window's own settings stops the load before the
  // placement.
  Own->FailWhenSerialized = true;
  // The store holds 70 by now, so a placement that still took place would show as 70 instead of
  // 90.
  Form->SetLeft(90);
  EXPECT_THROW(Load(), Exception);
  EXPECT_EQ(Form->GetLeft(), 90);
}

TEST_F(UiFormConfigTest, AlignmentIsResumedWhenThePlacementFails) {
  MakeForm(bsSizeable, Rect(0, 0, 300, 200));
  // The form is the panel's owner as well as its parent, so the panel is destroyed with it.
  auto* Client = new TPanel(Form);
  Client->SetParent(Form);
  Client->SetAlign(alClient);
  TFailingReader Reader;
  EXPECT_THROW(TFormAdapter(Form).Load(&Reader), Exception);
  EXPECT_FALSE(Form->AlignDisabled());
  // The new size is what gives the check its force: with alignment still off, the panel would keep
  // its old bounds.
  Form->SetBounds(0, 0, 500, 400);
  EXPECT_EQ(Client->GetBoundsRect(), Form->GetClientRect()) << "the children follow the window again";
}

// --- the tool layout

class TFormConfigToolA : public TToolForm {
public:
  using TToolForm::TToolForm;
};
// An inherited constructor keeps the access it has in the base, so this works without a public
// section.
class TFormConfigToolB : public TFormConfigToolA {
  using TFormConfigToolA::TFormConfigToolA;
};
class TFormConfigToolC : public TFormConfigToolA {
  using TFormConfigToolA::TFormConfigToolA;
};

class UiFormConfigToolsTest : public testing::Test {
protected:
  void SetUp() override { Restart(); }
  // A new manager with A, B and C registered in this order.
  void Restart() {
    // Replaces the former manager, so configurations taken from it must not be used after this
    // call.
    Manager = std::make_unique<TToolManager>(nullptr);
    Manager->RegisterTool<TFormConfigToolA>();
    Manager->RegisterTool<TFormConfigToolB>();
    Manager->RegisterTool<TFormConfigToolC>();
  }
  std::vector<std::string> Order() const {
    std::vector<std::string> Result;
    for (int32_t I = 0; I < Manager->GetConfigCount(); ++I)
      Result.push_back(Manager->GetConfig(I)->GetToolClass()->ClassName());
    return Result;
  }
  void Load() {
    TToolManagerAdapter(Manager.get()).Load(CreateRegistryReader(FormConfigToolsKey, HKEY_CURRENT_USER)->GetSerializer());
  }
  void Save() {
    TToolManagerAdapter(Manager.get()).Save(CreateRegistryWriter(FormConfigToolsKey, HKEY_CURRENT_USER)->GetSerializer());
  }

  TTempConfigHome Home;
  std::unique_ptr<TToolManager> Manager;
};

using FormConfigNames = std::vector<std::string>;

TEST_F(UiFormConfigToolsTest, AStoredToolOrderComesBack) {
  struct TCase {
    const char* Name;
    const char* Tools;
    FormConfigNames Expected;
  } Cases[] = {
      {"A at 2, B at 0, C at 1",
       R"({"TFormConfigToolA": {"Index": 2}, "TFormConfigToolB": {"Index": 0}, "TFormConfigToolC": {"Index": 1}})",
       {"TFormConfigToolB", "TFormConfigToolC", "TFormConfigToolA"}},
      // The one registered earlier takes the shared position; nobody names
      // the last one.
      {"C and B both at 0, A at 1",
       R"({"TFormConfigToolA": {"Index": 1}, "TFormConfigToolB": {"Index": 0}, "TFormConfigToolC": {"Index": 0}})",
       {"TFormConfigToolB", "TFormConfigToolA", "TFormConfigToolC"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Home.WriteText(FormConfigAppId, nlohmann::json{{"Tools", nlohmann::json::parse(C.Tools)}}.dump());
    // Loading starts from the registration order again, which decides who wins a shared position;
    // the order left by the case before must not count.
    Restart();
    Load();
    EXPECT_EQ(Order(), C.Expected);
  }

  // What is saved is the order now, and it comes back in a new manager.
  Manager->GetConfig(2)->SetIndex(0);
  // Taken from the manager and not spelled out, so the test compares before with after and leaves
  // open where SetIndex puts the other tools.
  const FormConfigNames Saved = Order();
  Manager->GetConfig(1)->SetOpacity(100);
  Save();
  EXPECT_EQ(Order(), Saved) << "saving moves nothing";
  Restart();
  Load();
  EXPECT_EQ(Order(), Saved);
  // The opacity was given to the tool at position 1, so finding it there again shows that a tool's
  // settings travel with its position.
  EXPECT_EQ(Manager->GetConfig(1)->GetOpacity(), 100);
}

}  // namespace
