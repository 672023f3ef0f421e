/*
 * Moves the program's user-interface settings between the configuration sections and a serializer.
 * Each section's Serialize runs its base class first and then walks a table of keys: a row hands
 * the field's current value to the serializer, checks the answer and assigns it back, or calls a
 * step method for keys that do not fit one field. TUIConfigManager creates these sections through
 * its factory overrides, limits a render server to the server section and gives windows and the
 * tool layout sub-keys of their own. StartUiSetup makes the manager and installs it for the whole
 * program.
 */
#include "ui/UiSetup.h"

#include <fontconfig/fontconfig.h>

#include <climits>
#include <cmath>
#include <span>
#include <utility>

#include "general/CommonUtils.h"
#include "general/GenUtils.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "platform/vcl/Forms.h"
#include "render/FracRenderManager.h"
#include "ui/UiEditorTemplates.h"
#include "ui/UiFormConfig.h"
#include "ui/UiFormulaHighlighter.h"
#include "ui/UiProgram.h"
#include "ui/UiShellHooks.h"

namespace {

// --- The key tables -----------------------------------------------------------------
//
// A section's own keys are one table in stored order. A row serializes one
// field of the section, bringing what it reads into the row's range, or runs
// one of the section's steps (keys that are not a single field: the mouse
// actions, fonts, sub-keys and lists).

template <class TMember>
struct TMemberOf;
// Splits a pointer-to-member type into its class and its field type. For
// &TGradientUIConfiguration::Height these are TGradientUIConfiguration and int32_t, so a table row
// names the field alone and the other types follow from it.
template <class TSectionType, class TValueType>
struct TMemberOf<TValueType TSectionType::*> {
  using TSection = TSectionType;
  using TValue = TValueType;
};
template <auto Member>
using TSectionOf = typename TMemberOf<decltype(Member)>::TSection;
template <auto Member>
using TValueOf = typename TMemberOf<decltype(Member)>::TValue;

// One row of a key table. Serialize points to a function instantiated for one member, so fields of
// different types share one row type and a table can be constexpr. The numbers are long double
// because integer and float rows share them; it holds every int32_t exactly, so integer rows
// convert back without loss.
template <class TSection>
struct TSettingKey {
  const char* Name;
  void (*Serialize)(TSection& Section, TSettingSerializer* S, const TSettingKey& Key);
  long double Default = 0;
  long double Min = 0;
  long double Max = 0;
  // Set by Step rows and null in the others. RunStep calls through it without a test, so a row
  // that uses RunStep must have it.
  void (TSection::*Step)(TSettingSerializer* S) = nullptr;
};

// Runs the rows in table order, which is therefore the order in which the serializer meets the
// keys. Callers write SerializeKeys<T> because TSection cannot be deduced from a plain array
// passed as a std::span.
template <class TSection>
void SerializeKeys(TSection& Section, TSettingSerializer* S, std::span<const TSettingKey<TSection>> Keys) {
  for (const TSettingKey<TSection>& Key : Keys) Key.Serialize(Section, S, Key);
}

template <auto Member>
void SerializeBoolKey(TSectionOf<Member>& Section, TSettingSerializer* S, const TSettingKey<TSectionOf<Member>>& Key) {
  Section.*Member = S->SerializeBool(Key.Name, Section.*Member, Key.Default != 0);
}

// Enumerations and bytes too: the range keeps the value inside the type.
template <auto Member>
void SerializeIntegerKey(TSectionOf<Member>& Section, TSettingSerializer* S,
                         const TSettingKey<TSectionOf<Member>>& Key) {
  const int32_t Value =
      S->SerializeInteger(Key.Name, static_cast<int32_t>(Section.*Member), static_cast<int32_t>(Key.Default));
  // The clamp comes before the cast to the field's type. CheckAssocAtStartup is a byte with the
  // range 0 to 255: a stored 300 becomes 255 here, while casting first would wrap it to 44.
  Section.*Member =
      static_cast<TValueOf<Member>>(ClampInteger(Value, static_cast<int32_t>(Key.Min), static_cast<int32_t>(Key.Max)));
}

template <auto Member>
void SerializeColorKey(TSectionOf<Member>& Section, TSettingSerializer* S, const TSettingKey<TSectionOf<Member>>& Key) {
  const int32_t Value =
      S->SerializeInteger(Key.Name, static_cast<int32_t>(Section.*Member), static_cast<int32_t>(Key.Default));
  // A mask rather than a clamp, so every stored integer gives a 24-bit color: 0x12929292 becomes
  // 0x929292, and -1 becomes 0xFFFFFF.
  Section.*Member = static_cast<TColor>(Value) & 0xFFFFFF;
}

// A stored text beyond the long double range reads as an infinity, which
// the range clamps like any other value outside it.
template <auto Member>
void SerializeFloatKey(TSectionOf<Member>& Section, TSettingSerializer* S, const TSettingKey<TSectionOf<Member>>& Key) {
  const long double Value = S->SerializeFloat(Key.Name, Section.*Member, Key.Default);
  // Limited before it is narrowed to the field's type. PreviewFramesPerSecond has the range 1 to
  // 50, so a stored 0.2 becomes 1 and a positive infinity becomes 50.
  Section.*Member = static_cast<TValueOf<Member>>(LimitExtended(Value, Key.Min, Key.Max));
}

// Without a range an infinity is taken as malformed: the value stays.
template <auto Member>
void SerializeFloatValueKey(TSectionOf<Member>& Section, TSettingSerializer* S,
                            const TSettingKey<TSectionOf<Member>>& Key) {
  const long double Value = S->SerializeFloatValue(Key.Name, Section.*Member);
  // The test refuses a NaN as well as an infinity, and the field then keeps the value it had
  // before the call.
  if (std::isfinite(Value)) Section.*Member = static_cast<TValueOf<Member>>(Value);
}

template <class TSection>
void RunStep(TSection& Section, TSettingSerializer* S, const TSettingKey<TSection>& Key) {
  (Section.*Key.Step)(S);
}

template <auto Member>
constexpr TSettingKey<TSectionOf<Member>> Bool(const char* Name, bool Default) {
  return {Name, &SerializeBoolKey<Member>, Default ? 1.0L : 0.0L};
}

// Without bounds the range is all of int32_t, so the clamp in SerializeIntegerKey changes nothing
// and a stored negative number reaches the field as it is. A field with a smaller type, such as an
// enumeration, needs explicit bounds.
template <auto Member>
constexpr TSettingKey<TSectionOf<Member>> Integer(const char* Name, int32_t Default, int32_t Min = INT32_MIN,
                                                  int32_t Max = INT32_MAX) {
  return {Name, &SerializeIntegerKey<Member>, static_cast<long double>(Default), static_cast<long double>(Min),
          static_cast<long double>(Max)};
}

// The range "at least Min".
template <auto Member>
constexpr TSettingKey<TSectionOf<Member>> AtLeast(const char* Name, int32_t Default, int32_t Min) {
  return Integer<Member>(Name, Default, Min, INT32_MAX);
}

// The lowest 24 bits kept.
template <auto Member>
constexpr TSettingKey<TSectionOf<Member>> Color(const char* Name, TColor Default) {
  return {Name, &SerializeColorKey<Member>, static_cast<long double>(Default)};
}

template <auto Member>
constexpr TSettingKey<TSectionOf<Member>> Float(const char* Name, long double Default, long double Min,
                                                long double Max) {
  return {Name, &SerializeFloatKey<Member>, Default, Min, Max};
}

// The current value is the default.
template <auto Member>
constexpr TSettingKey<TSectionOf<Member>> FloatValue(const char* Name) {
  return {Name, &SerializeFloatValueKey<Member>};
}

template <class TSection>
constexpr TSettingKey<TSection> Step(const char* Name, void (TSection::*Method)(TSettingSerializer*)) {
  // RunStep reads neither the name nor the numbers, so Name is just a label in the table:
  // "Last...FileName" is not a stored key. The step method builds the real key names itself.
  return {Name, &RunStep<TSection>, 0, 0, 0, Method};
}

// --- Mouse actions ------------------------------------------------------------------

struct TMouseActionKey {
  const char* EventName;
  TMouseAction DefaultLeft;
  TMouseAction DefaultRight;
};

// Indexed by TMouseActionEvent, so the rows must stay in the order of that enumeration: row 4 is
// ShiftCtrlClick because meShiftCtrlClick is 4. EventName is part of the stored key, so a changed
// name no longer finds the user's stored choice. A new event needs a row here too, or its
// EventName is null.
constexpr TMouseActionKey MouseActionKeys[MouseActionEventCount] = {
    {"Click", maSelect, maPopupMenu},      {"ShiftClick", maZoom, maNothing},
    {"CtrlClick", maDrag, maNothing},      {"AltClick", maRotate, maNothing},
    {"ShiftCtrlClick", maStretch, maNothing}, {"CtrlAltClick", maSkew, maNothing},
};

TMouseAction SerializeMouseAction(TSettingSerializer* S, const std::string& Name, TMouseAction Value,
                                  TMouseAction Default) {
  // Keeps the number inside the enumeration before the cast, with 7 as the upper bound: a stored
  // 12 becomes maPopupMenu and a stored -3 becomes maNothing.
  return static_cast<TMouseAction>(ClampInteger(S->SerializeInteger(Name, Value, Default), 0, MouseActionCount - 1));
}

// --- Fonts --------------------------------------------------------------------------

// Style sets hold these four bits.
constexpr TFontStyles AllFontStyles = fsBold | fsItalic | fsUnderline | fsStrikeOut;
// Sizes outside this range are refused by the text libraries or make them
// build glyphs of absurd sizes; such a stored size is taken as the bound.
constexpr int32_t MinFontSize = 1;
constexpr int32_t MaxFontSize = 1000;

// Lists the installed fonts that match a pattern holding the family name alone. A list is used
// rather than a best match because FcFontMatch answers a substitute for an unknown family, while
// FcFontList gives an empty set. The null configuration stands for fontconfig's current one. There
// is a single way out, so the pattern, the object set and the font set are each released once.
bool FontconfigHasFamily(const std::string& Family) {
  FcPattern* Pattern = FcPatternCreate();
  FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcObjectSet* Objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* Fonts = FcFontList(nullptr, Pattern, Objects);
  const bool Found = Fonts != nullptr && Fonts->nfont > 0;
  if (Fonts != nullptr) FcFontSetDestroy(Fonts);
  FcObjectSetDestroy(Objects);
  FcPatternDestroy(Pattern);
  return Found;
}

// The installed replacement for the fontconfig lookup; while it is null, FontFamilyExists asks
// fontconfig.
TFontFamilyQuery FamilyQuery = nullptr;

// The editor's font: a fixed-pitch family the design's platform always had,
// or the one every system substitutes for.
std::string DefaultEditorFontName() { return FontFamilyExists("Monaco") ? "Monaco" : "Courier"; }
constexpr int32_t DefaultEditorFontSize = 11;

// --- Browser ------------------------------------------------------------------------

constexpr TFileTypeId LastFileNameTypes[] = {fiParameters, fiGradient, fiTransform, fiFormula, fiColoring};

}  // namespace

// --- Fonts --------------------------------------------------------------------------

TFontFamilyQuery SetFontFamilyQuery(TFontFamilyQuery Query) { return std::exchange(FamilyQuery, Query); }

bool FontFamilyExists(const std::string& Family) {
  return FamilyQuery != nullptr ? FamilyQuery(Family) : FontconfigHasFamily(Family);
}

// KeyName is a prefix: "EntryFont" gives the keys EntryFontName, EntryFontSize and EntryFontStyle.
// The font must exist already, since its current values are handed to the serializer along with
// the defaults.
void SerializeFont(TSettingSerializer* S, TFont* Font, const std::string& KeyName, const std::string& DefaultName,
                   int32_t DefaultSize, TFontStyles DefaultStyle) {
  Font->SetName(S->SerializeString(KeyName + "Name", Font->GetName(), DefaultName));
  // A stored size of 0 or less becomes 1, and one of 5000 becomes 1000.
  Font->SetSize(ClampInteger(S->SerializeInteger(KeyName + "Size", Font->GetSize(), DefaultSize), MinFontSize,
                             MaxFontSize));
  // Bits that are no style are dropped while the valid ones stay. A clamp would instead turn a
  // number with one foreign high bit into a different set of styles.
  Font->SetStyle(
      static_cast<TFontStyles>(S->SerializeInteger(KeyName + "Style", Font->GetStyle(), DefaultStyle) & AllFontStyles));
}

// --- Fractal ------------------------------------------------------------------------

TMouseActionEvent TFractalUIConfiguration::GetMouseActionEvent(TShiftState Shift) {
  // Some combinations have no event of their own and fall to the first match: Ctrl+Shift+Alt
  // counts as meShiftCtrlClick, and Shift+Alt without Ctrl as meShiftClick.
  if (Shift.Contains(ssCtrl)) {
    if (Shift.Contains(ssShift)) return meShiftCtrlClick;
    if (Shift.Contains(ssAlt)) return meCtrlAltClick;
    return meCtrlClick;
  }
  if (Shift.Contains(ssShift)) return meShiftClick;
  if (Shift.Contains(ssAlt)) return meAltClick;
  return meClick;
}

TMouseAction TFractalUIConfiguration::GetMouseAction(TMouseButton Button, TShiftState Shift) const {
  switch (Button) {
    case mbLeft:
      return GetLeftAction(GetMouseActionEvent(Shift));
    case mbRight:
      return GetRightAction(GetMouseActionEvent(Shift));
    default:
      return maNothing;
  }
}

// Joins the button prefix and the event name into a key. For I = 2 the keys are
// MouseLeftCtrlClick, with the default maDrag, and MouseRightCtrlClick, with the default
// maNothing.
void TFractalUIConfiguration::SerializeMouseActions(TSettingSerializer* S) {
  for (int32_t I = 0; I < MouseActionEventCount; ++I) {
    const TMouseActionKey& K = MouseActionKeys[I];
    FLeftActions[I] = SerializeMouseAction(S, std::string("MouseLeft") + K.EventName, FLeftActions[I], K.DefaultLeft);
    FRightActions[I] =
        SerializeMouseAction(S, std::string("MouseRight") + K.EventName, FRightActions[I], K.DefaultRight);
  }
}

void TFractalUIConfiguration::Serialize(TSettingSerializer* S) {
  using T = TFractalUIConfiguration;
  // The working defaults stand in this table, not in the class: a new object holds zeros and false
  // until its first Serialize, for example MaxWidth 0 instead of 8000. SwitchOptions defaults to
  // all four Switch bits, 1 + 2 + 4 + 8 = 15, and has no range, so further bits in a stored value
  // are kept.
  static constexpr TSettingKey<T> Keys[] = {
      Integer<&T::ColorCyclingSpeed>("ColorCyclingSpeed", 2, 1, 400),
      Bool<&T::CrosshairCursor>("CrosshairCursor", false),
      Integer<&T::DockBarWidth>("DockBarWidth", 0),
      Bool<&T::DockBarRolledUp>("DockBarRolledUp", false),
      Color<&T::FormBackgroundColor>("FormBackgroundColor", 0x929292),
      Integer<&T::FormulaLabelWidth>("FormulaLabelWidth", 0),
      Bool<&T::MaintainAspect>("MaintainAspect", false),
      AtLeast<&T::MaxHeight>("MaxHeight", 6000, 120),
      AtLeast<&T::MaxWidth>("MaxWidth", 8000, 160),
      Step<T>("MouseLeft/MouseRight", &T::SerializeMouseActions),
      Integer<&T::NewAction>("NewAction", 0),
      Bool<&T::OpenGL>("OpenGL", true),
      Float<&T::PreviewFramesPerSecond>("PreviewFramesPerSecond", 10, 1, 50),
      Bool<&T::ResizeWithWindow>("ResizeWithWindow", true),
      Bool<&T::SaveWhenClosing>("SaveWhenClosing", true),
      Integer<&T::SelectMode>("SelectMode", smResize, smResize, smStretch),
      Bool<&T::ShowAnimationBar>("ShowAnimationBar", true),
      Integer<&T::SwitchOptions>("SwitchOptions", SwitchNewWindow | SwitchKeepSize | SwitchTakeColoring |
                                                      SwitchTakeGradient),
  };
  TFractalConfiguration::Serialize(S);
  SerializeKeys<T>(*this, S, Keys);
}

// --- Gradient -----------------------------------------------------------------------

void TGradientUIConfiguration::Serialize(TSettingSerializer* S) {
  using T = TGradientUIConfiguration;
  // Height and Width have no bounds here, so code that uses them gets the stored numbers
  // unchanged.
  static constexpr TSettingKey<T> Keys[] = {
      Bool<&T::CommentsBar>("CommentsBar", false),  Bool<&T::ControlBar>("ControlBar", true),
      Integer<&T::Height>("Height", 367),           Bool<&T::HSLColorBar>("HSLColorBar", false),
      Bool<&T::OpacityBar>("OpacityBar", false),    Bool<&T::PreviewEnabled>("PreviewEnabled", true),
      Bool<&T::RGBColorBar>("RGBColorBar", true),   Integer<&T::Width>("Width", 446),
  };
  TGradientConfiguration::Serialize(S);
  SerializeKeys<T>(*this, S, Keys);
}

// --- Editor -------------------------------------------------------------------------

TEditorUIConfiguration::TEditorUIConfiguration()
    : FAttributes(std::make_unique<TSynKorvexalinthAttributes>()),
      FFont(std::make_unique<TFont>()),
      FTemplates(std::make_unique<TEditorTemplateList>()) {}

// Defined here, where the owned types are complete. The header only declares
// TSynKorvexalinthAttributes and TEditorTemplateList, and a std::unique_ptr cannot delete an
// incomplete type.
TEditorUIConfiguration::~TEditorUIConfiguration() = default;

void TEditorUIConfiguration::SerializeSyntax(TSettingSerializer* S) {
  // The attributes are an object nested under the section, which needs a structured serializer.
  // With another kind the cast gives nullptr, and the attributes stay as they are.
  if (auto* Structured = dynamic_cast<TStructuredSerializer*>(S))
    Structured->SerializeObject("Syntax", TSerializeMethod(FAttributes.get(), &TSynKorvexalinthAttributes::Serialize));
}

void TEditorUIConfiguration::SerializeEditorFont(TSettingSerializer* S) {
  // The default name is worked out on every call, so the font family lookup runs each time the
  // section is serialized, even when a name is already stored.
  SerializeFont(S, FFont.get(), "Font", DefaultEditorFontName(), DefaultEditorFontSize, 0);
}

// An empty list after a read is a first start (or settings without
// templates): the editor never goes without its templates.
void TEditorUIConfiguration::SerializeTemplates(TSettingSerializer* S) {
  // The count is tested whatever the serializer is: with one that is not structured no list is
  // read, and an empty list still gets its defaults.
  if (auto* Structured = dynamic_cast<TStructuredSerializer*>(S)) FTemplates->Serialize(Structured);
  if (FTemplates->GetCount() == 0) FTemplates->SetDefaults();
}

void TEditorUIConfiguration::Serialize(TSettingSerializer* S) {
  using T = TEditorUIConfiguration;
  // Steps stand among the plain fields so that their keys keep their place in the stored order: of
  // the section's own keys the syntax object comes first and the templates come last.
  static constexpr TSettingKey<T> Keys[] = {
      Step<T>("Syntax", &T::SerializeSyntax),
      Bool<&T::AutoIndent>("AutoIndent", true),
      Integer<&T::FindLeft>("FindLeft", -1),
      Integer<&T::FindTop>("FindTop", -1),
      Step<T>("Font", &T::SerializeEditorFont),
      Bool<&T::LineNumbers>("LineNumbers", false),
      Integer<&T::ReplaceLeft>("ReplaceLeft", -1),
      Integer<&T::ReplaceTop>("ReplaceTop", -1),
      Bool<&T::SmartHome>("SmartHome", false),
      Bool<&T::SmartTab>("SmartTab", true),
      Bool<&T::TabCharacters>("TabCharacters", false),
      Step<T>("Template", &T::SerializeTemplates),
  };
  TEditorConfiguration::Serialize(S);
  SerializeKeys<T>(*this, S, Keys);
}

// --- Browser ------------------------------------------------------------------------

TBrowserUIConfiguration::TBrowserUIConfiguration() : FEntryFont(std::make_unique<TFont>()) {}

TBrowserUIConfiguration::~TBrowserUIConfiguration() = default;

// FileType must not be null. The answer refers to the array element itself, so a later
// SetLastFileName for the same root type changes what the caller sees; copy the text to keep the
// old name.
const std::string& TBrowserUIConfiguration::GetLastFileName(const TFileType* FileType) const {
  return FLastFileNames[FileType->GetRootType()->Id];
}

// Stores the name under the root type's id. Only the types in LastFileNameTypes are serialized, so
// a name set for another root type lasts no longer than this object.
void TBrowserUIConfiguration::SetLastFileName(const TFileType* FileType, const std::string& FileName) {
  FLastFileNames[FileType->GetRootType()->Id] = FileName;
}

// The default name and size come from the shared font as it is at this moment.
// TGeneralUIConfiguration::Serialize replaces that font, so the defaults depend on whether it ran
// earlier.
void TBrowserUIConfiguration::SerializeEntryFont(TSettingSerializer* S) {
  const TFont& Shared = GetSharedFont();
  SerializeFont(S, FEntryFont.get(), "EntryFont", Shared.GetName(), Shared.GetSize(), 0);
}

// The ids in LastFileNameTypes index the array directly, while GetLastFileName goes through the
// root type. A type added to that list must therefore be a root type, or its stored name is never
// found again. The key contains the type's Name, and the current text takes the place of a
// default.
void TBrowserUIConfiguration::SerializeLastFileNames(TSettingSerializer* S) {
  for (const TFileTypeId Id : LastFileNameTypes) {
    const TFileType* Type = GetFileTypes().GetFileType(Id);
    FLastFileNames[Id] = S->SerializeStringValue("Last" + Type->Name + "FileName", FLastFileNames[Id]);
  }
}

void TBrowserUIConfiguration::SerializeLastLocation(TSettingSerializer* S) {
  LastLocation = S->SerializeStringValue("LastLocation", LastLocation);
}

void TBrowserUIConfiguration::Serialize(TSettingSerializer* S) {
  using T = TBrowserUIConfiguration;
  static constexpr TSettingKey<T> Keys[] = {
      Step<T>("EntryFont", &T::SerializeEntryFont),
      Step<T>("Last...FileName", &T::SerializeLastFileNames),
      Step<T>("LastLocation", &T::SerializeLastLocation),
  };
  TBrowserConfiguration::Serialize(S);
  SerializeKeys<T>(*this, S, Keys);
}

// --- General ------------------------------------------------------------------------

TGeneralUIConfiguration::TGeneralUIConfiguration() : FEnvironmentFont(std::make_unique<TFont>()) {}

TGeneralUIConfiguration::~TGeneralUIConfiguration() = default;

void TGeneralUIConfiguration::Serialize(TSettingSerializer* S) {
  using T = TGeneralUIConfiguration;
  // For StartupAction and FileHistorySize the default is also the upper bound. A stored
  // StartupAction of 9 becomes 5, saAutoSetup, so an unknown high value leads to the automatic
  // setup, and a stored history size of 20 becomes 9. LastFormulaUpdate has no default of its own:
  // without a usable stored number it keeps its current value, 0 in a new object.
  static constexpr TSettingKey<T> Keys[] = {
      Integer<&T::CheckAssocAtStartup>("CheckAssocAtStartup", 2, 0, UINT8_MAX),
      Integer<&T::ExportFormat>("ExportFormat", efPNG, efBitmap, efMovie),
      Bool<&T::ExportLayers>("ExportLayers", false),
      Integer<&T::ExportQuality>("ExportQuality", 90, 1, 100),
      Bool<&T::ExportTransparency>("ExportTransparency", false),
      Integer<&T::FileHistorySize>("FileHistorySize", 9, 0, 9),
      Bool<&T::HideMsgUponSuccess>("HideMsgUponSuccess", true),
      FloatValue<&T::LastFormulaUpdate>("LastFormulaUpdate"),
      Integer<&T::OpenFormat>("OpenFormat", 0),
      Bool<&T::ShowAnimationBar>("ShowAnimationBar", true),
      Bool<&T::ShowHints>("ShowHints", true),
      Bool<&T::ShowToolbar>("ShowToolbar", true),
      Bool<&T::ShowStatusBar>("ShowStatusBar", true),
      Integer<&T::StartupAction>("StartupAction", saAutoSetup, saNothing, saAutoSetup),
      Bool<&T::StartupWelcome>("StartupWelcome", true),
      Integer<&T::ToolInputDelay>("ToolInputDelay", 500),
  };
  TGeneralConfiguration::Serialize(S);
  // The environment font is not stored: an empty name stands for the
  // system's font, which windows then take from the shared font.
  FEnvironmentFont->SetName("");
  // This happens on a write as well as on a read, so a change made to the shared font elsewhere
  // does not outlast the next time this section is serialized.
  SetSharedFont(*FEnvironmentFont);
  SerializeKeys<T>(*this, S, Keys);
}

// --- Manager ------------------------------------------------------------------------

TUIConfigManager::TUIConfigManager(const std::string& SettingsKey, const std::string& ProgramTitle,
                                   int32_t MajorVersion, bool ServerMode)
    : TConfigManager(SettingsKey), FServerMode(ServerMode) {
  // A render server keeps no queue of its own; the network client is made
  // by the start outside server mode (CreateNetworkManager).
  TRenderManager::SetServerMode(ServerMode);
  SetProgramTitle(ProgramTitle);
  SetMajorVersion(MajorVersion);
}

// Takes the values out of Information and hands them to the other constructor, which does all the
// work. The manager keeps no pointer to Information itself.
TUIConfigManager::TUIConfigManager(const TProgramInformation& Information)
    : TUIConfigManager(Information.GetSettingsKey(), Information.GetFullName(), Information.GetVersion().GetMajor(),
                       Information.GetIsServer()) {}

// The casts in these five getters are unchecked. They hold because the Create...Configuration
// overrides below make exactly these types; if one of them made another type, its getter would
// have to change with it.
TBrowserUIConfiguration* TUIConfigManager::GetBrowserConfig() const {
  return static_cast<TBrowserUIConfiguration*>(GetBrowser());
}
TEditorUIConfiguration* TUIConfigManager::GetEditorConfig() const {
  return static_cast<TEditorUIConfiguration*>(GetEditor());
}
TFractalUIConfiguration* TUIConfigManager::GetFractalConfig() const {
  return static_cast<TFractalUIConfiguration*>(GetFractal());
}
TGeneralUIConfiguration* TUIConfigManager::GetGeneralConfig() const {
  return static_cast<TGeneralUIConfiguration*>(GetGeneral());
}
TGradientUIConfiguration* TUIConfigManager::GetGradientConfig() const {
  return static_cast<TGradientUIConfiguration*>(GetGradient());
}

// These overrides can only take effect once the manager is fully constructed: a virtual call made
// from the TConfigManager constructor would still reach the base's version. The manager is
// therefore made through MakeConfigManager and not by a plain constructor call.
std::unique_ptr<TBrowserConfiguration> TUIConfigManager::CreateBrowserConfiguration() {
  return std::make_unique<TBrowserUIConfiguration>();
}
std::unique_ptr<TEditorConfiguration> TUIConfigManager::CreateEditorConfiguration() {
  return std::make_unique<TEditorUIConfiguration>();
}
std::unique_ptr<TFractalConfiguration> TUIConfigManager::CreateFractalConfiguration() {
  return std::make_unique<TFractalUIConfiguration>();
}
std::unique_ptr<TGeneralConfiguration> TUIConfigManager::CreateGeneralConfiguration() {
  return std::make_unique<TGeneralUIConfiguration>();
}
std::unique_ptr<TGradientConfiguration> TUIConfigManager::CreateGradientConfiguration() {
  return std::make_unique<TGradientUIConfiguration>();
}

// In server mode the other sections keep what their constructors gave them
// and are never stored: a render server started from the same settings
// leaves the application's settings as they were.
void TUIConfigManager::SerializeSections(TStructuredSerializer* Serializer) {
  if (FServerMode)
    SerializeSection(Serializer, "Server", GetServer());
  else
    TConfigManager::SerializeSections(Serializer);
}

// A form named "MainForm" gets the sub-key "Forms\MainForm". Forms that share a component name
// share the sub-key too, so the one saved last sets what all of them restore.
std::string TUIConfigManager::GetFormKey(const TCustomForm* Form) { return "Forms\\" + Form->GetName(); }

std::shared_ptr<IStructuredSerializer> TUIConfigManager::OpenFormReader(const TCustomForm* Form) const {
  return CreateReader(GetFormKey(Form));
}

std::shared_ptr<IStructuredSerializer> TUIConfigManager::OpenFormWriter(const TCustomForm* Form) const {
  return CreateWriter(GetFormKey(Form));
}

void TUIConfigManager::RestoreForm(TCustomForm* Form) const {
  TFormAdapter Adapter(Form);
  // The reader is a temporary that lives to the end of this statement, so it outlasts the Load
  // call that uses its serializer. Taking the serializer into a variable first would drop this
  // reference to the reader before the load.
  Adapter.Load(OpenFormReader(Form)->GetSerializer());
}

void TUIConfigManager::SaveForm(TCustomForm* Form) const {
  TFormAdapter Adapter(Form);
  // As in RestoreForm, the writer must stay alive while its serializer is used, so both belong in
  // one statement. This reference to the writer is dropped as soon as Save has returned.
  Adapter.Save(OpenFormWriter(Form)->GetSerializer());
}

void TUIConfigManager::RestoreTools(TToolManager* ToolManager) const {
  TToolManagerAdapter Adapter(ToolManager);
  Adapter.Load(CreateReader("Tools")->GetSerializer());
}

// Must use the same sub-key as RestoreTools, or a saved layout is not found at the next start.
void TUIConfigManager::SaveTools(TToolManager* ToolManager) const {
  TToolManagerAdapter Adapter(ToolManager);
  Adapter.Save(CreateWriter("Tools")->GetSerializer());
}

// Checked at run time, unlike the casts in the section getters, because SetConfigManager accepts
// other kinds of manager. Callers have to expect nullptr.
TUIConfigManager* GetUIConfigManager() { return dynamic_cast<TUIConfigManager*>(GetConfigManager()); }

void StartUiSetup() {
  // The program information is dereferenced without a test, so it must exist by now. Installing
  // the manager loads the sections, which outside server mode runs the key tables above; the font
  // family lookup and the shared font are thus already used during this call.
  SetConfigManager(MakeConfigManager<TUIConfigManager>(*GetProgramInformation()));
  FormulaLibraryOperations().NewEmptyMenuItem = &MakeEmptyMenuItem;
}
