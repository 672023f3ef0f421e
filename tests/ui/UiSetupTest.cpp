/*
 * Checks the settings manager behind the UI by running it against a store in a temporary settings
 * home. Most tests make a manager, load or save it, and then compare its sections with fixed
 * values or the store's JSON with expected keys. A second manager is often made on the same store,
 * so that what it shows can only have come from there. Making, loading or saving a manager also
 * changes process-wide state such as the shared font and the render manager's server mode, so the
 * fixture records that state first and puts it back after each test.
 */
#include "ui/UiSetup.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvTools.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "render/FracRenderManager.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/general/RecordingSerializerTestSupport.h"
#include "ui/UiEditorTemplates.h"
#include "ui/UiFormulaHighlighter.h"
#include "ui/UiProgram.h"
#include "ui/UiShellHooks.h"

namespace {

constexpr const char* SetupAppId = "com.korvexalinth.uisetup.2";
// The same id as SetupAppId with the slash that ends a key path. Managers are given this form,
// while the temporary home looks the store up without the slash. Both must name the same id, or a
// test would write one store and inspect another.
constexpr const char* SetupKeyPath = "com.korvexalinth.uisetup.2/";

// The fixture installs this for each test, so the editor's default font is "Courier" whatever
// fonts the machine has.
bool SetupNoMonaco(const std::string&) { return false; }
bool SetupOnlyMonaco(const std::string& Family) { return Family == "Monaco"; }

// The settings home, and what the manager changes besides the store: the
// render manager's server mode, the shared font and the font query.
class UiSetup : public ::testing::Test {
protected:
  // The font is copied by value because a manager changes the shared font in place during a load
  // or save; keeping only a reference would lose the original. The other saved values are taken by
  // the member initializers, which run before this body.
  UiSetup() { FSharedFont.Assign(GetSharedFont()); }
  // Runs after the test body has ended, even when an ASSERT left it early, so the next test in the
  // process starts from the same global state. The managers are locals of the tests and are gone
  // by then.
  ~UiSetup() override {
    TRenderManager::SetServerMode(FServerMode);
    SetSharedFont(FSharedFont);
    SetFontFamilyQuery(FQuery);
  }

  // Gives a manager that has not read the store yet, so its fields hold initial values and not the
  // settings' defaults. Making it already sets the render manager's server mode from ServerMode,
  // which is why the fixture has to save that flag.
  static std::unique_ptr<TUIConfigManager> Made(bool ServerMode = false, const std::string& KeyPath = SetupKeyPath,
                                                int32_t Major = 2) {
    return MakeConfigManager<TUIConfigManager>(KeyPath, "Korvexalinth 2.0", Major, ServerMode);
  }
  // Load is what replaces the initial values by stored ones or defaults. For example,
  // ColorCyclingSpeed is 2 after a load from an empty store, but 0 in a manager whose section was
  // never read.
  static std::unique_ptr<TUIConfigManager> Loaded(bool ServerMode = false) {
    auto M = Made(ServerMode);
    M->Load();
    return M;
  }

  // GoogleTest builds a new fixture for each test, so each one begins with a store of its own and
  // nothing saved by an earlier test can be read here.
  TTempConfigHome Home;

private:
  // Must be read before the test makes its first manager, since that overwrites the flag.
  const bool FServerMode = TRenderManager::GetServerMode();
  TFont FSharedFont;
  // One initializer does two jobs: it installs SetupNoMonaco and keeps the query that was in force
  // before. The destructor hands that one back, also when a test has installed yet another query
  // in between.
  const TFontFamilyQuery FQuery = SetFontFamilyQuery(&SetupNoMonaco);
};

// The names after Last, up to the end of the section.
std::vector<std::string> SetupNamesAfter(const std::vector<std::string>& Names, const std::string& Last) {
  // Last is the final key written by the base section, so the result holds just the keys a section
  // adds. With names A, B, C and Last equal to A, the result is B, C.
  auto It = std::find(Names.begin(), Names.end(), Last);
  // A fatal ASSERT cannot be used in a function that returns a value. A missing name is therefore
  // reported here and an empty list returned, which keeps It + 1 from stepping past the end.
  EXPECT_NE(It, Names.end()) << Last;
  if (It == Names.end()) return {};
  return std::vector<std::string>(It + 1, Names.end());
}

// The braces choose the vector's iterator-pair constructor, because the list's iterators are
// pointers to const char* and do not convert to std::string. Each literal becomes one string.
std::vector<std::string> SetupNames(std::initializer_list<const char*> List) { return {List.begin(), List.end()}; }

const TFileType* SetupFileType(TFileTypeId Id) { return GetFileTypes().GetFileType(Id); }

TEST_F(UiSetup, EmptyStoreGivesEveryDefault) {
  auto M = Loaded();
  const TFractalUIConfiguration& F = *M->GetFractalConfig();
  const TGradientUIConfiguration& G = *M->GetGradientConfig();
  const TGeneralUIConfiguration& N = *M->GetGeneralConfig();
  const TEditorUIConfiguration& E = *M->GetEditorConfig();
  const TBrowserUIConfiguration& B = *M->GetBrowserConfig();
  // Numbers, flags and enumerators are all widened to double so that one table can hold them. A
  // double represents each 32-bit integer exactly, so the exact comparison below is sound. Key
  // serves only to name the failing row.
  struct TCase {
    const char* Key;
    double Actual, Expected;
  };
  const TCase Cases[] = {
      {"ColorCyclingSpeed", double(F.ColorCyclingSpeed), 2},
      {"CrosshairCursor", double(F.CrosshairCursor), 0},
      {"DockBarWidth", double(F.DockBarWidth), 0},
      {"DockBarRolledUp", double(F.DockBarRolledUp), 0},
      {"FormBackgroundColor", double(F.FormBackgroundColor), 9605778},
      {"FormulaLabelWidth", double(F.FormulaLabelWidth), 0},
      {"MaintainAspect", double(F.MaintainAspect), 0},
      {"MaxHeight", double(F.MaxHeight), 6000},
      {"MaxWidth", double(F.MaxWidth), 8000},
      {"NewAction", double(F.NewAction), 0},
      {"OpenGL", double(F.OpenGL), 1},
      {"PreviewFramesPerSecond", F.PreviewFramesPerSecond, 10},
      {"ResizeWithWindow", double(F.ResizeWithWindow), 1},
      {"SaveWhenClosing", double(F.SaveWhenClosing), 1},
      {"SelectMode", double(F.SelectMode), smResize},
      {"ShowAnimationBar", double(F.ShowAnimationBar), 1},
      {"SwitchOptions", double(F.SwitchOptions), 15},
      {"CommentsBar", double(G.CommentsBar), 0},
      {"ControlBar", double(G.ControlBar), 1},
      {"Height", double(G.Height), 367},
      {"HSLColorBar", double(G.HSLColorBar), 0},
      {"OpacityBar", double(G.OpacityBar), 0},
      {"PreviewEnabled", double(G.PreviewEnabled), 1},
      {"RGBColorBar", double(G.RGBColorBar), 1},
      {"Width", double(G.Width), 446},
      {"CheckAssocAtStartup", double(N.CheckAssocAtStartup), 2},
      {"ExportFormat", double(N.ExportFormat), efPNG},
      {"ExportLayers", double(N.ExportLayers), 0},
      {"ExportQuality", double(N.ExportQuality), 90},
      {"ExportTransparency", double(N.ExportTransparency), 0},
      {"FileHistorySize", double(N.FileHistorySize), 9},
      {"HideMsgUponSuccess", double(N.HideMsgUponSuccess), 1},
      {"LastFormulaUpdate", N.LastFormulaUpdate, 0},
      {"OpenFormat", double(N.OpenFormat), 0},
      {"ShowAnimationBar", double(N.ShowAnimationBar), 1},
      {"ShowHints", double(N.ShowHints), 1},
      {"ShowToolbar", double(N.ShowToolbar), 1},
      {"ShowStatusBar", double(N.ShowStatusBar), 1},
      {"StartupAction", double(N.StartupAction), saAutoSetup},
      {"StartupWelcome", double(N.StartupWelcome), 1},
      {"ToolInputDelay", double(N.ToolInputDelay), 500},
      {"AutoIndent", double(E.AutoIndent), 1},
      {"FindLeft", double(E.FindLeft), -1},
      {"FindTop", double(E.FindTop), -1},
      {"LineNumbers", double(E.LineNumbers), 0},
      {"ReplaceLeft", double(E.ReplaceLeft), -1},
      {"ReplaceTop", double(E.ReplaceTop), -1},
      {"SmartHome", double(E.SmartHome), 0},
      {"SmartTab", double(E.SmartTab), 1},
      {"TabCharacters", double(E.TabCharacters), 0},
  };
  for (const TCase& C : Cases) EXPECT_EQ(C.Actual, C.Expected) << C.Key;

  // Listed in the order of the event enumeration: click, Shift, Ctrl, Alt, Shift+Ctrl, Ctrl+Alt.
  // The loop indexes this array by event number, so a new event needs an entry here too.
  const TMouseAction Left[] = {maSelect, maZoom, maDrag, maRotate, maStretch, maSkew};
  for (int32_t I = 0; I < MouseActionEventCount; ++I) {
    const auto Event = static_cast<TMouseActionEvent>(I);
    EXPECT_EQ(F.GetLeftAction(Event), Left[I]) << I;
    EXPECT_EQ(F.GetRightAction(Event), I == meClick ? maPopupMenu : maNothing) << I;
  }
  // The lookup used for real mouse input must agree with the per-event getter: the left button
  // without modifiers is the plain click, whose default is maSelect.
  EXPECT_EQ(F.GetMouseAction(mbLeft, TShiftState()), maSelect);

  // "Courier" depends on the query the fixture installed; the next test covers the other outcome.
  EXPECT_EQ(E.GetFont()->GetName(), "Courier");
  EXPECT_EQ(E.GetFont()->GetSize(), 11);
  EXPECT_EQ(E.GetFont()->GetStyle(), 0);
  // The built-in templates are filled in by the load when the store has no template list. The
  // count is repeated in several tests below, so adding a built-in template means changing it in
  // each of them.
  EXPECT_EQ(E.GetTemplates()->GetCount(), 24);
  EXPECT_EQ(E.GetTemplates()->FindTemplate("if"), "if |\r  \rendif");

  // The entry font defaults to the shared font as the general section left it.
  EXPECT_EQ(B.GetEntryFont()->GetName(), GetSharedFont().GetName());
  // Compared with the shared font's present size and not a literal, because the value comes from
  // global state that the load itself has just set.
  EXPECT_EQ(B.GetEntryFont()->GetSize(), GetSharedFont().GetSize());
  EXPECT_EQ(B.GetEntryFont()->GetStyle(), 0);
  for (const TFileTypeId Id : {fiParameters, fiGradient, fiTransform, fiFormula, fiColoring})
    EXPECT_EQ(B.GetLastFileName(SetupFileType(Id)), "") << int(Id);
  EXPECT_EQ(B.LastLocation, "");

  // Loading writes nothing.
  EXPECT_TRUE(Home.ReadJson(SetupAppId).is_null());
}

TEST_F(UiSetup, EditorFontIsMonacoWhenTheSystemHasIt) {
  // Has to come before the load, since the default font name is chosen while the editor section is
  // read. Only the name follows the query; the size stays 11.
  SetFontFamilyQuery(&SetupOnlyMonaco);
  auto M = Loaded();
  EXPECT_EQ(M->GetEditorConfig()->GetFont()->GetName(), "Monaco");
  EXPECT_EQ(M->GetEditorConfig()->GetFont()->GetSize(), 11);
}

TEST_F(UiSetup, FontconfigAnswersWhetherAFamilyExists) {
  // With no replacement query installed, FontFamilyExists asks fontconfig. The family must
  // therefore not be hard-coded: the test first finds out which one this machine really has.
  SetFontFamilyQuery(nullptr);
  EXPECT_FALSE(FontFamilyExists("Korvexalinth No Such Family"));
  EXPECT_FALSE(FontFamilyExists(""));
  // The family fontconfig draws sans-serif text with is one it knows, also
  // written in other letter case.
  FcPattern* Pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  // FcFontMatch expects a pattern that has been through both substitutions. The configuration's
  // rules turn the generic name into real candidates, and the defaults fill in what is still
  // unset. A null configuration means the current one.
  FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
  FcDefaultSubstitute(Pattern);
  FcResult Result;
  FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
  ASSERT_NE(Match, nullptr);
  FcChar8* Family = nullptr;
  ASSERT_EQ(FcPatternGetString(Match, FC_FAMILY, 0, &Family), FcResultMatch);
  // The string returned by fontconfig belongs to Match, so it has to be copied before the pattern
  // is destroyed.
  const std::string Name = reinterpret_cast<const char*>(Family);
  FcPatternDestroy(Match);
  FcPatternDestroy(Pattern);
  EXPECT_TRUE(FontFamilyExists(Name)) << Name;
  std::string Lower = Name;
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can yield for the bytes of a non-ASCII family name.
  std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return std::tolower(C); });
  EXPECT_TRUE(FontFamilyExists(Lower)) << Lower;
}

// Stored values that are out of range are clamped, malformed ones give the
// default; nothing is reported.
TEST_F(UiSetup, StoredValuesAreBroughtIntoRange) {
  using TGet = std::function<double(TUIConfigManager&)>;
  // The getters return double so that integers, flags, enumerators and real numbers fit the same
  // table. Those used by several rows are named here, the others are written in their row.
  const TGet ColorCyclingSpeed = [](TUIConfigManager& M) { return M.GetFractalConfig()->ColorCyclingSpeed; };
  // This setting is stored as text. That is why "99" is read and clamped to 50, while the bare
  // JSON number 25 counts as malformed and gives the default 10.
  const TGet Fps = [](TUIConfigManager& M) { return M.GetFractalConfig()->PreviewFramesPerSecond; };
  const TGet LeftClick = [](TUIConfigManager& M) { return M.GetFractalConfig()->GetLeftAction(meClick); };
  const TGet RightCtrlAlt = [](TUIConfigManager& M) { return M.GetFractalConfig()->GetRightAction(meCtrlAltClick); };
  const TGet StartupAction = [](TUIConfigManager& M) { return M.GetGeneralConfig()->StartupAction; };
  const TGet Quality = [](TUIConfigManager& M) { return M.GetGeneralConfig()->ExportQuality; };
  // The limits are 1 and 1000, so a stored 0 becomes 1 and not the default 11: clamping applies to
  // any well-formed number, the default only to values that cannot be read.
  const TGet FontSize = [](TUIConfigManager& M) { return M.GetEditorConfig()->GetFont()->GetSize(); };
  struct TCase {
    const char* Json;
    TGet Get;
    double Expected;
  };
  // Some rows need a closer look. The colour 2131899478 is 0x7F123456 and keeps its low three
  // bytes, 0x123456; -1 gives 0xFFFFFF the same way. The text "1e5000" is too large for a double:
  // the frame rate goes to its upper limit 50, but LastFormulaUpdate falls back to 0. MaxHeight
  // has a lower limit of 120 and accepts the largest 32-bit integer unchanged. A single stored
  // template gives a count of 1, so a stored list replaces the 24 built-in ones and is not added
  // to them.
  const TCase Cases[] = {
      {R"({"Fractal": {"ColorCyclingSpeed": 0}})", ColorCyclingSpeed, 1},
      {R"({"Fractal": {"ColorCyclingSpeed": 1000}})", ColorCyclingSpeed, 400},
      {R"({"Fractal": {"ColorCyclingSpeed": "fast"}})", ColorCyclingSpeed, 2},
      {R"({"Fractal": {"ColorCyclingSpeed": 2.5}})", ColorCyclingSpeed, 2},
      {R"({"Fractal": {"MaxWidth": 100}})", [](TUIConfigManager& M) { return M.GetFractalConfig()->MaxWidth; }, 160},
      {R"({"Fractal": {"MaxHeight": 50}})", [](TUIConfigManager& M) { return M.GetFractalConfig()->MaxHeight; }, 120},
      {R"({"Fractal": {"MaxHeight": 2147483647}})", [](TUIConfigManager& M) { return M.GetFractalConfig()->MaxHeight; },
       2147483647},
      {R"({"Fractal": {"FormBackgroundColor": 2131899478}})",
       [](TUIConfigManager& M) { return M.GetFractalConfig()->FormBackgroundColor; }, 0x123456},
      {R"({"Fractal": {"FormBackgroundColor": -1}})",
       [](TUIConfigManager& M) { return M.GetFractalConfig()->FormBackgroundColor; }, 0xFFFFFF},
      {R"({"Fractal": {"MouseLeftClick": 12}})", LeftClick, maPopupMenu},
      {R"({"Fractal": {"MouseLeftClick": -1}})", LeftClick, maNothing},
      {R"({"Fractal": {"MouseRightCtrlAltClick": 9}})", RightCtrlAlt, maPopupMenu},
      {R"({"Fractal": {"PreviewFramesPerSecond": "0.5"}})", Fps, 1},
      {R"({"Fractal": {"PreviewFramesPerSecond": "99"}})", Fps, 50},
      {R"({"Fractal": {"PreviewFramesPerSecond": "1e5000"}})", Fps, 50},
      {R"({"Fractal": {"PreviewFramesPerSecond": "ten"}})", Fps, 10},
      {R"({"Fractal": {"PreviewFramesPerSecond": 25}})", Fps, 10},
      {R"({"Fractal": {"SelectMode": 2}})", [](TUIConfigManager& M) { return M.GetFractalConfig()->SelectMode; },
       smStretch},
      {R"({"Fractal": {"OpenGL": "no"}})", [](TUIConfigManager& M) { return M.GetFractalConfig()->OpenGL; }, 1},
      {R"({"Fractal": {"OpenGL": 7}})", [](TUIConfigManager& M) { return M.GetFractalConfig()->OpenGL; }, 1},
      {R"({"Fractal": 17})", ColorCyclingSpeed, 2},
      {R"({"General": {"StartupAction": 9}})", StartupAction, saAutoSetup},
      {R"({"General": {"StartupAction": -4}})", StartupAction, saNothing},
      {R"({"General": {"ExportQuality": 0}})", Quality, 1},
      {R"({"General": {"ExportQuality": 101}})", Quality, 100},
      {R"({"General": {"ExportFormat": 7}})", [](TUIConfigManager& M) { return M.GetGeneralConfig()->ExportFormat; },
       efMovie},
      {R"({"General": {"FileHistorySize": 10}})",
       [](TUIConfigManager& M) { return M.GetGeneralConfig()->FileHistorySize; }, 9},
      {R"({"General": {"CheckAssocAtStartup": 256}})",
       [](TUIConfigManager& M) { return M.GetGeneralConfig()->CheckAssocAtStartup; }, 255},
      {R"({"General": {"LastFormulaUpdate": "1e5000"}})",
       [](TUIConfigManager& M) { return M.GetGeneralConfig()->LastFormulaUpdate; }, 0},
      {R"({"General": {"LastFormulaUpdate": "44000.5"}})",
       [](TUIConfigManager& M) { return M.GetGeneralConfig()->LastFormulaUpdate; }, 44000.5},
      {R"({"Gradient": {"Width": "wide"}})", [](TUIConfigManager& M) { return M.GetGradientConfig()->Width; }, 446},
      {R"({"Editor": {"FindLeft": "left"}})", [](TUIConfigManager& M) { return M.GetEditorConfig()->FindLeft; }, -1},
      {R"({"Editor": {"FontSize": 0}})", FontSize, 1},
      {R"({"Editor": {"FontSize": 1000000}})", FontSize, 1000},
      {R"({"Editor": {"FontStyle": 255}})", [](TUIConfigManager& M) { return M.GetEditorConfig()->GetFont()->GetStyle(); },
       15},
      {R"({"Editor": {"Template": "not a list"}})",
       [](TUIConfigManager& M) { return M.GetEditorConfig()->GetTemplates()->GetCount(); }, 24},
      {R"({"Editor": {"AutoIndent": 1}})",
       [](TUIConfigManager& M) { return M.GetEditorConfig()->GetTemplates()->GetCount(); }, 24},
      {R"({"Editor": {"Template": {"Pattern": "q", "Template": "q|"}}})",
       [](TUIConfigManager& M) { return M.GetEditorConfig()->GetTemplates()->GetCount(); }, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Json);
    // Each row overwrites the whole store before a new manager is made, so no value is carried
    // over from the row before.
    Home.WriteText(SetupAppId, C.Json);
    auto M = Loaded();
    EXPECT_EQ(C.Get(*M), C.Expected);
  }
}

// Settings of another major version live in a domain of their own: neither
// read nor changed.
TEST_F(UiSetup, OtherVersionsSettingsStayApart) {
  // Differs from SetupAppId only in the last digit, the major version, and so names a separate
  // store in the same home.
  const std::string OldId = "com.korvexalinth.uisetup.1";
  // Both values differ from the defaults 2 and saAutoSetup expected below, so reading the wrong
  // store would show up at once.
  const std::string OldText = R"({"Fractal": {"ColorCyclingSpeed": 7}, "General": {"StartupAction": 0}})";
  Home.WriteText(OldId, OldText);
  auto M = Loaded();
  EXPECT_EQ(M->GetFractalConfig()->ColorCyclingSpeed, 2);
  EXPECT_EQ(M->GetGeneralConfig()->StartupAction, saAutoSetup);
  // A third value, neither the old store's 7 nor the default 2, shows that the save went to this
  // version's store alone.
  M->GetFractalConfig()->ColorCyclingSpeed = 9;
  M->Save();
  // Compared as parsed JSON, so the check is about the settings and not about spacing or key
  // order.
  EXPECT_EQ(Home.ReadJson(OldId), nlohmann::json::parse(OldText));
  EXPECT_EQ(Home.ReadJson(SetupAppId)["Fractal"]["ColorCyclingSpeed"], 9);
}

TEST_F(UiSetup, EverySectionRoundTripsThroughTheStore) {
  {
    // The block ends this manager's life before the second one is loaded, so the values checked
    // afterwards can only have come through the store. A setting added to a section should get a
    // non-default value here and a check below; a default would pass even if it were never stored.
    auto M = Loaded();
    TFractalUIConfiguration& F = *M->GetFractalConfig();
    F.ColorCyclingSpeed = 33;
    F.CrosshairCursor = true;
    F.DockBarWidth = 210;
    F.DockBarRolledUp = true;
    F.FormBackgroundColor = 0x102030;
    F.FormulaLabelWidth = 77;
    F.MaintainAspect = true;
    F.MaxHeight = 3000;
    F.MaxWidth = 4000;
    F.NewAction = 1;
    F.OpenGL = false;
    F.PreviewFramesPerSecond = 12.5;
    F.ResizeWithWindow = false;
    F.SaveWhenClosing = false;
    F.SelectMode = smStretch;
    F.ShowAnimationBar = false;
    F.SwitchOptions = 5;
    for (int32_t I = 0; I < MouseActionEventCount; ++I) {
      // With six events the left actions run from 7 down to 2 and the right ones from 1 up to 6.
      // No event in either series shares its number with another, so keys swapped between two
      // events of one button would be noticed.
      F.SetLeftAction(static_cast<TMouseActionEvent>(I), static_cast<TMouseAction>(7 - I));
      F.SetRightAction(static_cast<TMouseActionEvent>(I), static_cast<TMouseAction>(I + 1));
    }
    TGradientUIConfiguration& G = *M->GetGradientConfig();
    G.CommentsBar = true;
    G.ControlBar = false;
    G.Height = 500;
    G.HSLColorBar = true;
    G.OpacityBar = true;
    G.PreviewEnabled = false;
    G.RGBColorBar = false;
    G.Width = 600;
    TGeneralUIConfiguration& N = *M->GetGeneralConfig();
    N.CheckAssocAtStartup = 0;
    N.ExportFormat = efTIFF;
    N.ExportLayers = true;
    N.ExportQuality = 55;
    N.ExportTransparency = true;
    N.FileHistorySize = 4;
    N.HideMsgUponSuccess = false;
    N.LastFormulaUpdate = 45000.25;
    N.OpenFormat = 3;
    N.ShowAnimationBar = false;
    N.ShowHints = false;
    N.ShowToolbar = false;
    N.ShowStatusBar = false;
    N.StartupAction = saOpenBrowser;
    N.StartupWelcome = false;
    // A negative delay is a legal value: it must come back as -1 and not be clamped to 0 or
    // replaced by the default 500.
    N.ToolInputDelay = -1;
    // Owner is not one of the keys this section adds, and neither is the editor's TabSize below.
    // They check that the part inherited from the base section is stored along with the rest.
    N.Owner = "Ada";
    TEditorUIConfiguration& E = *M->GetEditorConfig();
    E.TabSize = 4;
    E.AutoIndent = false;
    E.FindLeft = 10;
    E.FindTop = 20;
    E.LineNumbers = true;
    E.ReplaceLeft = 30;
    E.ReplaceTop = 40;
    E.SmartHome = true;
    E.SmartTab = false;
    E.TabCharacters = true;
    E.GetFont()->SetName("DejaVu Sans Mono");
    E.GetFont()->SetSize(14);
    E.GetFont()->SetStyle(fsBold | fsItalic);
    E.GetAttributes()->GetAttribute(tkComment)->SetForeground(0x00AA00);
    // The loaded manager already holds the 24 built-in templates. Without clearing them the two
    // added here would follow them, and the count of 2 expected after the reload would be wrong.
    E.GetTemplates()->Clear();
    // The \r in the text also checks that control characters survive the trip through JSON.
    E.GetTemplates()->Add("w", "while", "while |\r  \rendwhile");
    E.GetTemplates()->Add("x", "x", "x|");
    TBrowserUIConfiguration& B = *M->GetBrowserConfig();
    B.GetEntryFont()->SetName("Entry Face");
    B.GetEntryFont()->SetSize(9);
    B.GetEntryFont()->SetStyle(fsUnderline);
    B.SetLastFileName(SetupFileType(fiParameters), "/p.kpr");
    B.SetLastFileName(SetupFileType(fiGradient), "/g.kgr");
    B.SetLastFileName(SetupFileType(fiTransform), "/t.kxf");
    B.SetLastFileName(SetupFileType(fiFormula), "/f.kxm");
    // Stored through the outside type on purpose; the checks below read it back through the inside
    // and the general coloring type.
    B.SetLastFileName(SetupFileType(fiOutside), "/c.kcl");
    B.LastLocation = "/loc/";
    M->Save();
  }
  const nlohmann::json J = Home.ReadJson(SetupAppId);
  // Shift+Ctrl is event 4, so the loop above gave it 7 - 4 = 3. This ties the key's name to the
  // right event, which a round trip alone could not do if reading and writing were wrong in the
  // same way.
  EXPECT_EQ(J["Fractal"]["MouseLeftShiftCtrlClick"], 3);
  // Real numbers are written as text, so the expected value is a string and not the number 12.5.
  EXPECT_EQ(J["Fractal"]["PreviewFramesPerSecond"], "12.5");
  EXPECT_EQ(J["Editor"]["Syntax"]["CommentForeColor"], 0x00AA00);
  // List items get numbered keys after the first: item 0 is stored under "Template", item 1 under
  // "Template_001".
  EXPECT_EQ(J["Editor"]["Template_001"]["Pattern"], "x");
  EXPECT_EQ(J["Browser"]["LastColoringFileName"], "/c.kcl");
  EXPECT_EQ(J["Browser"]["LastParameterFileName"], "/p.kpr");

  auto M = Loaded();
  const TFractalUIConfiguration& F = *M->GetFractalConfig();
  EXPECT_EQ(F.ColorCyclingSpeed, 33);
  EXPECT_TRUE(F.CrosshairCursor);
  EXPECT_EQ(F.DockBarWidth, 210);
  EXPECT_TRUE(F.DockBarRolledUp);
  EXPECT_EQ(F.FormBackgroundColor, 0x102030u);
  EXPECT_EQ(F.FormulaLabelWidth, 77);
  EXPECT_TRUE(F.MaintainAspect);
  EXPECT_EQ(F.MaxHeight, 3000);
  EXPECT_EQ(F.MaxWidth, 4000);
  EXPECT_EQ(F.NewAction, 1);
  EXPECT_FALSE(F.OpenGL);
  EXPECT_EQ(F.PreviewFramesPerSecond, 12.5);
  EXPECT_FALSE(F.ResizeWithWindow);
  EXPECT_FALSE(F.SaveWhenClosing);
  EXPECT_EQ(F.SelectMode, smStretch);
  EXPECT_FALSE(F.ShowAnimationBar);
  EXPECT_EQ(F.SwitchOptions, 5);
  for (int32_t I = 0; I < MouseActionEventCount; ++I) {
    EXPECT_EQ(F.GetLeftAction(static_cast<TMouseActionEvent>(I)), 7 - I) << I;
    EXPECT_EQ(F.GetRightAction(static_cast<TMouseActionEvent>(I)), I + 1) << I;
  }
  const TGradientUIConfiguration& G = *M->GetGradientConfig();
  EXPECT_TRUE(G.CommentsBar);
  EXPECT_FALSE(G.ControlBar);
  EXPECT_EQ(G.Height, 500);
  EXPECT_TRUE(G.HSLColorBar);
  EXPECT_TRUE(G.OpacityBar);
  EXPECT_FALSE(G.PreviewEnabled);
  EXPECT_FALSE(G.RGBColorBar);
  EXPECT_EQ(G.Width, 600);
  const TGeneralUIConfiguration& N = *M->GetGeneralConfig();
  EXPECT_EQ(N.CheckAssocAtStartup, 0);
  EXPECT_EQ(N.ExportFormat, efTIFF);
  EXPECT_TRUE(N.ExportLayers);
  EXPECT_EQ(N.ExportQuality, 55);
  EXPECT_TRUE(N.ExportTransparency);
  EXPECT_EQ(N.FileHistorySize, 4);
  EXPECT_FALSE(N.HideMsgUponSuccess);
  EXPECT_EQ(N.LastFormulaUpdate, 45000.25);
  EXPECT_EQ(N.OpenFormat, 3);
  EXPECT_FALSE(N.ShowAnimationBar);
  EXPECT_FALSE(N.ShowHints);
  EXPECT_FALSE(N.ShowToolbar);
  EXPECT_FALSE(N.ShowStatusBar);
  EXPECT_EQ(N.StartupAction, saOpenBrowser);
  EXPECT_FALSE(N.StartupWelcome);
  EXPECT_EQ(N.ToolInputDelay, -1);
  EXPECT_EQ(N.Owner, "Ada");
  const TEditorUIConfiguration& E = *M->GetEditorConfig();
  EXPECT_EQ(E.TabSize, 4);
  EXPECT_FALSE(E.AutoIndent);
  EXPECT_EQ(E.FindLeft, 10);
  EXPECT_EQ(E.FindTop, 20);
  EXPECT_TRUE(E.LineNumbers);
  EXPECT_EQ(E.ReplaceLeft, 30);
  EXPECT_EQ(E.ReplaceTop, 40);
  EXPECT_TRUE(E.SmartHome);
  EXPECT_FALSE(E.SmartTab);
  EXPECT_TRUE(E.TabCharacters);
  EXPECT_EQ(E.GetFont()->GetName(), "DejaVu Sans Mono");
  EXPECT_EQ(E.GetFont()->GetSize(), 14);
  EXPECT_EQ(E.GetFont()->GetStyle(), fsBold | fsItalic);
  EXPECT_EQ(E.GetAttributes()->GetAttribute(tkComment)->GetForeground(), 0x00AA00u);
  // An ASSERT, because the next lines dereference items 0 and 1 and would go wrong on a shorter
  // list.
  ASSERT_EQ(E.GetTemplates()->GetCount(), 2);
  EXPECT_EQ(E.GetTemplates()->GetItem(0)->Template, "while |\r  \rendwhile");
  EXPECT_EQ(E.GetTemplates()->GetItem(1)->Pattern, "x");
  const TBrowserUIConfiguration& B = *M->GetBrowserConfig();
  EXPECT_EQ(B.GetEntryFont()->GetName(), "Entry Face");
  EXPECT_EQ(B.GetEntryFont()->GetSize(), 9);
  EXPECT_EQ(B.GetEntryFont()->GetStyle(), fsUnderline);
  EXPECT_EQ(B.GetLastFileName(SetupFileType(fiParameters)), "/p.kpr");
  EXPECT_EQ(B.GetLastFileName(SetupFileType(fiGradient)), "/g.kgr");
  EXPECT_EQ(B.GetLastFileName(SetupFileType(fiTransform)), "/t.kxf");
  EXPECT_EQ(B.GetLastFileName(SetupFileType(fiFormula)), "/f.kxm");
  // Inside and outside colorings share the coloring's name.
  EXPECT_EQ(B.GetLastFileName(SetupFileType(fiInside)), "/c.kcl");
  EXPECT_EQ(B.GetLastFileName(SetupFileType(fiColoring)), "/c.kcl");
  EXPECT_EQ(B.LastLocation, "/loc/");
}

// Each section's own keys follow the base's, in stored order; the mouse keys
// go event by event, left before right.
TEST_F(UiSetup, OwnKeysFollowTheBaseKeysInOrder) {
  auto M = Loaded();
  // Serialize works on whatever serializer it is given, so passing a recorder yields the key names
  // in call order without touching the store. The parameter is auto because the sections are of
  // different types.
  auto Recorded = [&](auto* Section) {
    TRecordingWriter W;
    Section->Serialize(&W);
    return W.Names;
  };
  EXPECT_EQ(SetupNamesAfter(Recorded(M->GetFractalConfig()), "ZoomShiftFactor"),
            SetupNames({"ColorCyclingSpeed", "CrosshairCursor", "DockBarWidth", "DockBarRolledUp", "FormBackgroundColor",
                     "FormulaLabelWidth", "MaintainAspect", "MaxHeight", "MaxWidth", "MouseLeftClick",
                     "MouseRightClick", "MouseLeftShiftClick", "MouseRightShiftClick", "MouseLeftCtrlClick",
                     "MouseRightCtrlClick", "MouseLeftAltClick", "MouseRightAltClick", "MouseLeftShiftCtrlClick",
                     "MouseRightShiftCtrlClick", "MouseLeftCtrlAltClick", "MouseRightCtrlAltClick", "NewAction",
                     "OpenGL", "PreviewFramesPerSecond", "ResizeWithWindow", "SaveWhenClosing", "SelectMode",
                     "ShowAnimationBar", "SwitchOptions"}));
  EXPECT_EQ(SetupNamesAfter(Recorded(M->GetGradientConfig()), "DefaultFile"),
            SetupNames({"CommentsBar", "ControlBar", "Height", "HSLColorBar", "OpacityBar", "PreviewEnabled",
                     "RGBColorBar", "Width"}));
  EXPECT_EQ(SetupNamesAfter(Recorded(M->GetGeneralConfig()), "RunTimeMessagePosition"),
            SetupNames({"CheckAssocAtStartup", "ExportFormat", "ExportLayers", "ExportQuality", "ExportTransparency",
                     "FileHistorySize", "HideMsgUponSuccess", "LastFormulaUpdate", "OpenFormat", "ShowAnimationBar",
                     "ShowHints", "ShowToolbar", "ShowStatusBar", "StartupAction", "StartupWelcome",
                     "ToolInputDelay"}));
  EXPECT_EQ(SetupNamesAfter(Recorded(M->GetBrowserConfig()), "PreviewWidth"),
            SetupNames({"EntryFontName", "EntryFontSize", "EntryFontStyle", "LastParameterFileName",
                     "LastGradientFileName", "LastTransformationFileName", "LastFormulaFileName",
                     "LastColoringFileName", "LastLocation"}));
  // The editor: the "Syntax" object, then its keys, then the template list.
  std::vector<std::string> Editor = SetupNamesAfter(Recorded(M->GetEditorConfig()), "TabSize");
  // Protects front() below, which must not be called on an empty list.
  ASSERT_GE(Editor.size(), 2u);
  EXPECT_EQ(Editor.front(), "[Syntax");
  const auto SyntaxEnd = std::find(Editor.begin(), Editor.end(), "]");
  ASSERT_NE(SyntaxEnd, Editor.end());
  const auto Templates = std::find(SyntaxEnd, Editor.end(), "[Template");
  // The range between the end of "Syntax" and the first template holds just the plain keys. If no
  // template were recorded, Templates would be the end of the list and the count below would be 0.
  EXPECT_EQ(std::vector<std::string>(SyntaxEnd + 1, Templates),
            SetupNames({"AutoIndent", "FindLeft", "FindTop", "FontName", "FontSize", "FontStyle", "LineNumbers",
                     "ReplaceLeft", "ReplaceTop", "SmartHome", "SmartTab", "TabCharacters"}));
  // Each template writes one "Pattern", so counting that name counts the 24 built-in templates.
  EXPECT_EQ(std::count(Templates, Editor.end(), "Pattern"), 24);
}

TEST_F(UiSetup, MouseActionFollowsButtonAndModifiers) {
  // No load is needed, because the loop below sets the action of each event itself.
  auto M = Made();
  TFractalUIConfiguration& F = *M->GetFractalConfig();
  // Each event's action differs from every other event's, per button.
  const TMouseAction Left[] = {maSelect, maDrag, maZoom, maRotate, maStretch, maSkew};
  const TMouseAction Right[] = {maPopupMenu, maSkew, maStretch, maRotate, maZoom, maDrag};
  for (int32_t I = 0; I < MouseActionEventCount; ++I) {
    F.SetLeftAction(static_cast<TMouseActionEvent>(I), Left[I]);
    F.SetRightAction(static_cast<TMouseActionEvent>(I), Right[I]);
  }
  struct TCase {
    TMouseButton Button;
    TShiftState Shift;
    TMouseAction Expected;
  };
  // Where modifiers match no event exactly, Shift with Ctrl goes before Ctrl with Alt, and Shift
  // before Alt. So Shift+Alt+Ctrl counts as Shift+Ctrl, and Shift+Alt as Shift alone. State that
  // is not a modifier, such as ssLeft or ssDouble, has no influence, and the middle button gives
  // maNothing whatever is held.
  const TCase Cases[] = {
      {mbLeft, {}, Left[meClick]},
      {mbLeft, {ssShift}, Left[meShiftClick]},
      {mbLeft, {ssCtrl}, Left[meCtrlClick]},
      {mbLeft, {ssAlt}, Left[meAltClick]},
      {mbLeft, {ssShift, ssCtrl}, Left[meShiftCtrlClick]},
      {mbLeft, {ssCtrl, ssAlt}, Left[meCtrlAltClick]},
      {mbLeft, {ssShift, ssAlt, ssCtrl}, Left[meShiftCtrlClick]},
      {mbLeft, {ssShift, ssAlt}, Left[meShiftClick]},
      {mbLeft, {ssLeft, ssDouble}, Left[meClick]},
      {mbRight, {}, Right[meClick]},
      {mbRight, {ssShift, ssAlt, ssCtrl}, Right[meShiftCtrlClick]},
      {mbRight, {ssCtrl, ssAlt, ssRight}, Right[meCtrlAltClick]},
      {mbRight, {ssAlt}, Right[meAltClick]},
      {mbMiddle, {}, maNothing},
      {mbMiddle, {ssShift, ssCtrl}, maNothing},
  };
  // The three digits in the message stand for Shift, Alt and Ctrl in that order, so 101 means
  // Shift and Ctrl.
  for (const TCase& C : Cases)
    EXPECT_EQ(F.GetMouseAction(C.Button, C.Shift), C.Expected)
        << "button " << int(C.Button) << ", shift " << int(C.Shift.Contains(ssShift)) << int(C.Shift.Contains(ssAlt))
        << int(C.Shift.Contains(ssCtrl));
}

// Every serialization of the general section, a save too, clears the
// environment font's name and hands the font to the shared font; the font
// is not stored.
TEST_F(UiSetup, GeneralSectionPassesItsFontToTheSharedFont) {
  auto M = Made();
  TFont* Environment = M->GetGeneralConfig()->GetEnvironmentFont();
  // A name is set first so that finding it empty after the save proves it was cleared and had not
  // merely been empty all along.
  Environment->SetName("Environment Face");
  Environment->SetSize(17);
  Environment->SetStyle(fsItalic);
  M->Save();
  EXPECT_EQ(Environment->GetName(), "");
  // Empty here as well, which shows that the name is cleared before the font is handed over; in
  // the other order the shared font would be called "Environment Face".
  EXPECT_EQ(GetSharedFont().GetName(), "");
  EXPECT_EQ(GetSharedFont().GetSize(), 17);
  EXPECT_EQ(GetSharedFont().GetStyle(), fsItalic);
  const nlohmann::json J = Home.ReadJson(SetupAppId);
  for (const auto& [Key, Value] : J["General"].items()) EXPECT_EQ(Key.find("Font"), std::string::npos) << Key;

  // The browser section, read after the general one, takes its entry
  // font's defaults from the shared font as the general section left it.
  std::filesystem::remove(Home.FileName(SetupAppId));
  auto Fresh = Made();
  // Set before the load, because the hand-over happens while the general section is read. The 19
  // goes from here to the shared font and from there to the entry font as its default size.
  Fresh->GetGeneralConfig()->GetEnvironmentFont()->SetSize(19);
  Fresh->Load();
  EXPECT_EQ(Fresh->GetBrowserConfig()->GetEntryFont()->GetName(), "");
  EXPECT_EQ(Fresh->GetBrowserConfig()->GetEntryFont()->GetSize(), 19);
}

// A render server reads and writes its own section alone: the application's
// settings stay as they are, and its other sections keep their initial
// values.
TEST_F(UiSetup, ServerModeTouchesOnlyTheServerSection) {
  // The values outside "Server" differ from both the initial values and the defaults, so a section
  // that was read by mistake can be told apart from one that was skipped. ColorCyclingSpeed, for
  // instance, is 7 here, 2 by default and 0 initially.
  const std::string Stored =
      R"({"Fractal": {"ColorCyclingSpeed": 7, "MouseLeftClick": 3}, "Editor": {"TabSize": 5},
          "General": {"StartupAction": 1}, "Forms": {"MainForm": {"Left": 10}},
          "Server": {"Port": 1234, "Priority": 1}})";
  Home.WriteText(SetupAppId, Stored);
  auto M = Loaded(true);
  EXPECT_TRUE(M->GetServerMode());
  EXPECT_TRUE(TRenderManager::GetServerMode());
  EXPECT_EQ(M->GetServer()->Port, 1234);
  EXPECT_EQ(M->GetFractalConfig()->ColorCyclingSpeed, 0);
  EXPECT_EQ(M->GetFractalConfig()->GetLeftAction(meClick), maNothing);
  EXPECT_EQ(M->GetEditorConfig()->TabSize, 0);
  // An empty list and not the 24 built-in templates: those belong to reading the editor section,
  // which does not happen here.
  EXPECT_EQ(M->GetEditorConfig()->GetTemplates()->GetCount(), 0);
  EXPECT_EQ(M->GetGeneralConfig()->StartupAction, saNothing);

  M->GetServer()->Port = 4321;
  // A change outside the server's section, made so that the comparison below can show it is not
  // saved: the store must still say 7.
  M->GetFractalConfig()->ColorCyclingSpeed = 99;
  M->Save();
  nlohmann::json Expected = nlohmann::json::parse(Stored);
  const nlohmann::json J = Home.ReadJson(SetupAppId);
  EXPECT_EQ(J["Server"]["Port"], 4321);
  EXPECT_EQ(J["Server"]["Priority"], 1);
  // The server's section is taken out of both sides because it was changed on purpose. What
  // remains must match the original text setting for setting.
  Expected.erase("Server");
  nlohmann::json Others = J;
  Others.erase("Server");
  EXPECT_EQ(Others, Expected);

  // A normal run leaves the render manager's queue to be restored.
  auto Normal = Made(false);
  EXPECT_FALSE(TRenderManager::GetServerMode());
}

// A window with settings of its own, and a tool window.
class TSetupOptionsForm : public TForm, public ISerialize {
public:
  explicit TSetupOptionsForm(TComponent* Owner) : TForm(Owner) {}
  // One call serves both directions: a writer is handed the present value, and a reader returns
  // the stored one, or 42 if there is none. The initial 0 differs from 42, so a test can tell
  // whether the call was made at all.
  void Serialize(TSettingSerializer* S) override { Answer = S->SerializeInteger("Answer", Answer, 42); }
  int32_t Answer = 0;
};

class TSetupTool : public TToolForm {
public:
  TSetupTool(TToolConfig* Config, TCustomToolPanel* Panel) : TToolForm(Config, Panel) {}
};

// A window keeps its settings in "Forms\<its name>", the tool layout in
// "Tools"; each is read and written on its own, apart from the sections.
TEST_F(UiSetup, WindowsAndToolsKeepTheirSubKeys) {
  auto M = Made();
  // Created without an owner, so the unique_ptr alone is responsible for deleting the window.
  std::unique_ptr<TSetupOptionsForm> Form(CreateForm<TSetupOptionsForm>(nullptr));
  // The name is part of the key, so it has to be set before the first restore or save.
  Form->SetName("OptionsForm");
  EXPECT_EQ(TUIConfigManager::GetFormKey(Form.get()), "Forms\\OptionsForm");
  M->RestoreForm(Form.get());
  // Nothing is stored yet, so the restore yields the default 42 and not the initial 0.
  EXPECT_EQ(Form->Answer, 42);
  Form->Answer = 7;
  M->SaveForm(Form.get());
  auto Tools = std::make_unique<TToolManager>(nullptr);
  // Registering the tool in an empty manager gives it the configuration at index 0, which is what
  // the next line uses. The class name becomes its key under "Tools".
  Tools->RegisterTool<TSetupTool>();
  Tools->GetConfig(0)->SetHeight(222);
  M->SaveTools(Tools.get());

  const nlohmann::json J = Home.ReadJson(SetupAppId);
  EXPECT_EQ(J["Forms"]["OptionsForm"]["Answer"], 7);
  EXPECT_EQ(J["Tools"]["TSetupTool"]["Height"], 222);
  // Save was never called, and saving a window or the tools must not write the sections as a side
  // effect.
  EXPECT_FALSE(J.contains("Fractal"));

  // The field still holds 7 from before the save. Resetting it makes sure that the 7 seen after
  // the restore was really read from the store.
  Form->Answer = 0;
  M->RestoreForm(Form.get());
  EXPECT_EQ(Form->Answer, 7);
  // A new manager does not know the height 222, so it can only come from the store. The tool is
  // registered again before the restore, so that there is a configuration to receive the value.
  Tools = std::make_unique<TToolManager>(nullptr);
  Tools->RegisterTool<TSetupTool>();
  M->RestoreTools(Tools.get());
  EXPECT_EQ(Tools->GetConfig(0)->GetHeight(), 222);
}

TEST_F(UiSetup, ManagerIsMadeFromTheProgramInformation) {
  // The two program strings in this test differ only in the trailing "server", and that word
  // decides the mode.
  const TProgramInformation Server("/opt/Korvexalinth/korvexalinth server");
  auto M = MakeConfigManager<TUIConfigManager>(Server);
  EXPECT_EQ(M->GetKeyPath(), Server.GetSettingsKey());
  EXPECT_EQ(M->GetProgramTitle(), Server.GetFullName());
  EXPECT_EQ(M->GetMajorVersion(), Server.GetVersion().GetMajor());
  EXPECT_TRUE(M->GetServerMode());
  EXPECT_TRUE(TRenderManager::GetServerMode());
  const TProgramInformation Normal("/opt/Korvexalinth/korvexalinth");
  // The manager is a temporary and is gone at the end of this statement. The render manager's flag
  // outlives it, so the next line sees the false it left behind.
  EXPECT_FALSE(MakeConfigManager<TUIConfigManager>(Normal)->GetServerMode());
  EXPECT_FALSE(TRenderManager::GetServerMode());
}

// The module's start installs the manager as the global one, loaded from
// the program's own settings root; both getters answer it.
TEST_F(UiSetup, StartInstallsTheGlobalManager) {
  // An ASSERT, because the guard below sets the global manager to null at the end, which would
  // lose one installed by somebody else.
  ASSERT_EQ(GetConfigManager(), nullptr) << "the tests install no global manager of their own";
  // Undoes the start when the test is left, early exits through ASSERT included. It is declared
  // before StartUiSetup so that its member copies the library operations as they were beforehand.
  struct TUninstall {
    TFormulaLibraryOperations Operations = FormulaLibraryOperations();
    ~TUninstall() {
      SetConfigManager(nullptr);
      FormulaLibraryOperations() = Operations;
    }
  } Uninstall;
  const std::string Id = GetProgramInformation()->GetSettingsKey();
  // The settings key ends in a slash which the store's name lacks, so the last character is cut
  // off. The 40 written here differs from the default 2 and proves that the start loads the
  // manager and does not merely create it.
  Home.WriteText(Id.substr(0, Id.size() - 1), R"({"Fractal": {"ColorCyclingSpeed": 40}})");
  StartUiSetup();
  TUIConfigManager* M = GetUIConfigManager();
  ASSERT_NE(M, nullptr);
  // The cast makes both sides the same pointer type, so the check is that the two getters give one
  // and the same object.
  EXPECT_EQ(static_cast<TConfigManager*>(M), GetConfigManager());
  EXPECT_EQ(M->GetKeyPath(), Id);
  EXPECT_EQ(M->GetFractalConfig()->ColorCyclingSpeed, 40);
  EXPECT_EQ(M->GetEditorConfig()->GetTemplates()->GetCount(), 24);
  // The recent-file menus' placeholder comes from the templates' module.
  ASSERT_TRUE(FormulaLibraryOperations().NewEmptyMenuItem);
  std::unique_ptr<TMenuItem> Empty(FormulaLibraryOperations().NewEmptyMenuItem());
  EXPECT_EQ(Empty->GetCaption(), "(Empty)");
  EXPECT_FALSE(Empty->GetEnabled());
}

}  // namespace
