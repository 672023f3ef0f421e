#pragma once
// The program's configuration manager: the general library's manager with
// the user-interface keys added to five of its sections, a sub-key per
// window ("Forms\<component name>") and one for the tool-window layout
// ("Tools"). It is made once while the modules start (StartUiSetup), before
// any window exists, and is then what both GetUIConfigManager and
// GetConfigManager answer. Sections are read once at start and written once
// at exit; windows read and write their own sub-keys when they open and
// close.
//
// Every section keeps its base class's keys first and then its own, each
// read value brought into its range silently: a missing or malformed value
// is the default, one outside its range the nearer bound.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fractal/FracSelect.h"
#include "general/GenSetup.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/UITypes.h"
#include "render/FracExport.h"

class TCustomForm;
class TEditorTemplateList;
class TProgramInformation;
class TSynKorvexalinthAttributes;
class TToolManager;

// The configurable action of a drag with one mouse button and modifiers.
enum TMouseAction : uint8_t { maNothing, maSelect, maDrag, maZoom, maRotate, maStretch, maSkew, maPopupMenu };
constexpr int32_t MouseActionCount = maPopupMenu + 1;

// The modifier combinations that have an action of their own; their names
// follow "MouseLeft" and "MouseRight" in the stored keys.
enum TMouseActionEvent : uint8_t { meClick, meShiftClick, meCtrlClick, meAltClick, meShiftCtrlClick, meCtrlAltClick };
constexpr int32_t MouseActionEventCount = meCtrlAltClick + 1;

// What the program does at launch when no file was opened; the automatic
// setup replaces saAutoSetup by one of the others.
enum TStartupAction : uint8_t {
  saNothing,
  saSelectFormula,
  saSelectParameters,
  saOpenBrowser,
  saLoadParameters,
  saAutoSetup
};
constexpr int32_t StartupActionCount = saAutoSetup + 1;

// The bits of TFractalUIConfiguration::SwitchOptions.
constexpr int32_t SwitchNewWindow = 1;
constexpr int32_t SwitchKeepSize = 2;
constexpr int32_t SwitchTakeColoring = 4;
constexpr int32_t SwitchTakeGradient = 8;

// Section "Fractal".
class TFractalUIConfiguration : public TFractalConfiguration {
public:
  void Serialize(TSettingSerializer* Serializer) override;

  TMouseAction GetLeftAction(TMouseActionEvent Event) const { return FLeftActions[Event]; }
  TMouseAction GetRightAction(TMouseActionEvent Event) const { return FRightActions[Event]; }
  void SetLeftAction(TMouseActionEvent Event, TMouseAction Action) { FLeftActions[Event] = Action; }
  void SetRightAction(TMouseActionEvent Event, TMouseAction Action) { FRightActions[Event] = Action; }
  // The event from the modifiers (Ctrl first; then Shift before Alt), read
  // from the left or the right table; other buttons do nothing.
  TMouseAction GetMouseAction(TMouseButton Button, TShiftState Shift) const;
  static TMouseActionEvent GetMouseActionEvent(TShiftState Shift);

  int32_t ColorCyclingSpeed = 0;
  bool CrosshairCursor = false;
  int32_t DockBarWidth = 0;
  bool DockBarRolledUp = false;
  // 24 bits.
  TColor FormBackgroundColor = 0;
  int32_t FormulaLabelWidth = 0;
  bool MaintainAspect = false;
  int32_t MaxHeight = 0;
  int32_t MaxWidth = 0;
  // 0 select a formula, 1 load the default parameter set.
  int32_t NewAction = 0;
  bool OpenGL = false;
  double PreviewFramesPerSecond = 0;
  bool ResizeWithWindow = false;
  bool SaveWhenClosing = false;
  TSelectMode SelectMode = smResize;
  bool ShowAnimationBar = false;
  // Switch* bits.
  int32_t SwitchOptions = 0;

private:
  // Left before right, event by event.
  void SerializeMouseActions(TSettingSerializer* Serializer);

  std::array<TMouseAction, MouseActionEventCount> FLeftActions{};
  std::array<TMouseAction, MouseActionEventCount> FRightActions{};
};

// Section "Gradient": the gradient tool window.
class TGradientUIConfiguration : public TGradientConfiguration {
public:
  void Serialize(TSettingSerializer* Serializer) override;

  bool CommentsBar = false;
  bool ControlBar = false;
  int32_t Height = 0;
  bool HSLColorBar = false;
  bool OpacityBar = false;
  bool PreviewEnabled = false;
  bool RGBColorBar = false;
  int32_t Width = 0;
};

// Section "Editor". Owns the highlighter's attributes (sub-key "Syntax"),
// the editor font and the code templates (list "Template", the defaults
// when it is empty after a read).
class TEditorUIConfiguration : public TEditorConfiguration {
public:
  TEditorUIConfiguration();
  ~TEditorUIConfiguration() override;
  void Serialize(TSettingSerializer* Serializer) override;

  TSynKorvexalinthAttributes* GetAttributes() const { return FAttributes.get(); }
  TFont* GetFont() const { return FFont.get(); }
  TEditorTemplateList* GetTemplates() const { return FTemplates.get(); }

  bool AutoIndent = false;
  // The find and replace dialogs' positions; -1 none.
  int32_t FindLeft = 0;
  int32_t FindTop = 0;
  bool LineNumbers = false;
  int32_t ReplaceLeft = 0;
  int32_t ReplaceTop = 0;
  bool SmartHome = false;
  bool SmartTab = false;
  bool TabCharacters = false;

private:
  void SerializeSyntax(TSettingSerializer* Serializer);
  void SerializeEditorFont(TSettingSerializer* Serializer);
  void SerializeTemplates(TSettingSerializer* Serializer);

  std::unique_ptr<TSynKorvexalinthAttributes> FAttributes;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TEditorTemplateList> FTemplates;
};

// Section "Browser". Owns the entry font; remembers one file name per root
// file type and the last location.
class TBrowserUIConfiguration : public TBrowserConfiguration {
public:
  TBrowserUIConfiguration();
  ~TBrowserUIConfiguration() override;
  void Serialize(TSettingSerializer* Serializer) override;

  TFont* GetEntryFont() const { return FEntryFont.get(); }
  // The name of FileType's root type, so inside and outside colorings share
  // the coloring's name.
  const std::string& GetLastFileName(const TFileType* FileType) const;
  void SetLastFileName(const TFileType* FileType, const std::string& FileName);

  std::string LastLocation;

private:
  void SerializeEntryFont(TSettingSerializer* Serializer);
  void SerializeLastFileNames(TSettingSerializer* Serializer);
  void SerializeLastLocation(TSettingSerializer* Serializer);

  std::unique_ptr<TFont> FEntryFont;
  std::array<std::string, FileTypeIdCount> FLastFileNames;
};

// Section "General". Owns the environment font, which it clears and copies
// into the program's shared font each time it is serialized; the font
// itself is not stored.
class TGeneralUIConfiguration : public TGeneralConfiguration {
public:
  TGeneralUIConfiguration();
  ~TGeneralUIConfiguration() override;
  void Serialize(TSettingSerializer* Serializer) override;

  TFont* GetEnvironmentFont() const { return FEnvironmentFont.get(); }

  // Kept for the preferences dialog: 0 off, any other value on.
  uint8_t CheckAssocAtStartup = 0;
  TExportFormat ExportFormat = efBitmap;
  bool ExportLayers = false;
  int32_t ExportQuality = 0;
  bool ExportTransparency = false;
  int32_t FileHistorySize = 0;
  bool HideMsgUponSuccess = false;
  TDateTime LastFormulaUpdate = 0;
  int32_t OpenFormat = 0;
  bool ShowAnimationBar = false;
  bool ShowHints = false;
  bool ShowToolbar = false;
  bool ShowStatusBar = false;
  TStartupAction StartupAction = saNothing;
  bool StartupWelcome = false;
  // Milliseconds; -1 applies typed values at once.
  int32_t ToolInputDelay = 0;

private:
  std::unique_ptr<TFont> FEnvironmentFont;
};

// Made with MakeConfigManager<TUIConfigManager>(...), which creates the five
// sections above in place of the base's.
class TUIConfigManager : public TConfigManager {
public:
  TBrowserUIConfiguration* GetBrowserConfig() const;
  TEditorUIConfiguration* GetEditorConfig() const;
  TFractalUIConfiguration* GetFractalConfig() const;
  TGeneralUIConfiguration* GetGeneralConfig() const;
  TGradientUIConfiguration* GetGradientConfig() const;

  bool GetServerMode() const { return FServerMode; }

  // In server mode the server section alone, as "Server"; otherwise the
  // base's sections.
  void SerializeSections(TStructuredSerializer* Serializer) override;

  // "Forms\" and the form's component name.
  static std::string GetFormKey(const TCustomForm* Form);
  std::shared_ptr<IStructuredSerializer> OpenFormReader(const TCustomForm* Form) const;
  std::shared_ptr<IStructuredSerializer> OpenFormWriter(const TCustomForm* Form) const;
  // The form's placement (and its own settings) through its form adapter;
  // a form calls the first when it is created, the second when destroyed.
  void RestoreForm(TCustomForm* Form) const;
  void SaveForm(TCustomForm* Form) const;
  // The tool-window layout, sub-key "Tools".
  void RestoreTools(TToolManager* ToolManager) const;
  void SaveTools(TToolManager* ToolManager) const;

protected:
  template <class T, class... TArgs>
  friend std::unique_ptr<T> MakeConfigManager(TArgs&&... Args);

  // The settings at Information's settings key, with its full name and
  // major version; in its server mode the render queue is not restored.
  explicit TUIConfigManager(const TProgramInformation& Information);
  // The same from the values themselves (tests make managers of other
  // versions and modes).
  TUIConfigManager(const std::string& SettingsKey, const std::string& ProgramTitle, int32_t MajorVersion,
                   bool ServerMode);

  std::unique_ptr<TBrowserConfiguration> CreateBrowserConfiguration() override;
  std::unique_ptr<TEditorConfiguration> CreateEditorConfiguration() override;
  std::unique_ptr<TFractalConfiguration> CreateFractalConfiguration() override;
  std::unique_ptr<TGeneralConfiguration> CreateGeneralConfiguration() override;
  std::unique_ptr<TGradientConfiguration> CreateGradientConfiguration() override;

private:
  bool FServerMode = false;
};

// The global manager as the program's own; nullptr before StartUiSetup (or
// when another kind of manager is installed).
TUIConfigManager* GetUIConfigManager();

// The module's start: makes the manager from the program information and
// installs it with SetConfigManager, which loads every section and saves
// them at exit; fills the formula library's entry for the recent-file
// menus' "(Empty)" item (MakeEmptyMenuItem). Runs after the program
// information exists and before any window is made.
void StartUiSetup();

// The font as three keys: KeyName + "Name" (text), + "Size" and + "Style"
// (integers), each assigned back to the font in that order.
void SerializeFont(TSettingSerializer* Serializer, TFont* Font, const std::string& KeyName,
                   const std::string& DefaultName, int32_t DefaultSize, TFontStyles DefaultStyle);

// Whether the system's font configuration has a family of that name
// (compared as fontconfig compares family names). Tests may install their
// own answer; SetFontFamilyQuery answers the query installed before, and
// nullptr restores fontconfig's.
using TFontFamilyQuery = bool (*)(const std::string& Family);
TFontFamilyQuery SetFontFamilyQuery(TFontFamilyQuery Query);
bool FontFamilyExists(const std::string& Family);
