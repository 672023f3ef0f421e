#pragma once
// The preferences dialog's page logic without its controls: the working
// values of the nine pages, loaded from the live sections and applied back
// in the page order, and the rules the page handlers share (validated
// numbers, the texts the pages compose). The dialog moves these values to
// and from its controls; the live sections change only in ApplyOptionsPages.

#include <array>
#include <cstdint>
#include <string>

#include "general/GenSetup.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/SynEdit.h"
#include "ui/UiFormulaHighlighter.h"
#include "ui/UiSetup.h"

// Validated edits. Blanks around the text are allowed; anything else that is
// not a number in the range (or, for integers, has a fraction) is refused.
// Numbers always use "." as decimal separator, whatever the locale.
bool ReadOptionInteger(const std::string& Text, int32_t Min, int32_t Max, int32_t& Value);
bool ReadOptionNumber(const std::string& Text, double Min, double Max, double& Value);
std::string OptionNumberText(double Value);

// The animated zoom's duration edit: seconds from 0.1 to 10, kept in whole
// milliseconds (2500 reads "2.5").
std::string AnimationDurationText(int32_t Milliseconds);
bool ReadAnimationDuration(const std::string& Text, int32_t& Milliseconds);

// The twelve mouse items: left drags, then right drags, each in modifier
// order. The keys keep their "Ctrl" endings; only these captions name the
// platform's modifier.
constexpr int32_t MouseItemCount = 2 * MouseActionEventCount;
std::string MouseItemCaption(int32_t Index);
std::string MouseActionText(TMouseAction Action);
std::string MouseActionLabelText(const std::string& ItemCaption);

// The tool input delay list: "0.5 seconds" … "5 seconds", "Off" (-1).
constexpr int32_t DelayItemCount = 7;
int32_t DelayItemValue(int32_t Index);
// The item of a stored delay, matched from the last item to the second; the
// first item when none matches.
int32_t DelayItemIndex(int32_t Delay);

// The preview cache's size in whole megabytes (truncated, at least 1) and
// the page's sentence about it.
int32_t PreviewCacheMegabytes(int32_t Width, int32_t Height, int32_t CacheSize);
std::string PreviewCacheText(int32_t Width, int32_t Height, int32_t CacheSize);

// One preview kind of the browser page, file name in display form.
struct TPreviewKindState {
  std::string FileName;
  std::string EntryName;
  bool UseDefault = true;
  bool FormulaContext = false;
};
std::string PreviewKindDescription(const TPreviewKindState& Kind);
// A kind's caption: its file type's long name ("Coloring Algorithm").
constexpr int32_t PreviewKindCount = 3;
std::string PreviewKindCaption(int32_t Kind);
// The question before the preview cache is emptied.
std::string EmptyPreviewCacheQuestion();

// The syntax page: one element per token kind, in the kinds' order
// (tkComment .. tkInvalid), so an element's index is its token kind.
constexpr int32_t SyntaxElementCount = tkInvalid + 1;
// What the page shows of an attribute: its style bits, its colours as plain
// colours, and whether each colour is the system's own (clWindowText for the
// foreground, clWindow for the background).
struct TSyntaxElementView {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TColor Foreground = 0;
  TColor Background = 0;
  bool SystemForeground = false;
  bool SystemBackground = false;
};
TSyntaxElementView SyntaxElementView(const TSynHighlighterAttributes& Attribute);
void SetSyntaxStyle(TSynHighlighterAttributes& Attribute, TFontStyle Style, bool On);
// The element of the token under Caret (1-based, as the text control keeps
// it), the lines scanned from the first so that comments and strings that
// span lines are seen; -1 when the caret stands on no token.
int32_t SyntaxElementAt(TSynKorvexalinthSyn& Highlighter, const TSynEditStringList& Lines, TBufferCoord Caret);

// The folders page: the ten folder types and then the search paths.
constexpr int32_t FolderItemCount = FolderTypeCount + 1;
constexpr int32_t FolderSearchPathsItem = FolderTypeCount;
std::string FolderItemName(int32_t Index);
std::string FolderLocationCaption(int32_t Index);
std::string FolderInfoText(int32_t Index);
// The folder chooser's title: "Select " and the item's name.
std::string FolderSelectTitle(int32_t Index);
bool FolderHasRememberSwitch(int32_t Index);
bool FolderLocationValid(int32_t Index, const std::string& Text);
// Public must lie strictly inside Library (both taken with a trailing
// delimiter; letters a to z compared without case).
bool PublicFolderInsideLibrary(const std::string& Library, const std::string& Public);

class EOptionsError : public Exception {
public:
  using Exception::Exception;
};

// The working values of the pages (fonts, templates and the highlighter's
// attributes are copied objects the dialog keeps itself).
struct TOptionsPages {
  // Mouse
  std::array<TMouseAction, MouseActionEventCount> LeftActions{};
  std::array<TMouseAction, MouseActionEventCount> RightActions{};
  TAnimationMode Animation = animOff;
  bool AnimationLimitSize = false;
  int32_t AnimationMaxWidth = 0;
  int32_t AnimationMaxHeight = 0;
  int32_t AnimationDuration = 0;
  TZoomDestination ZoomDestination = zoomToMouse;
  TZoomFactor ZoomFactor = zoom2x;
  TZoomFactor ZoomShiftFactor = zoom2x;
  int32_t SwitchOptions = 0;
  // Fractal
  int32_t MaxWidth = 0;
  int32_t MaxHeight = 0;
  TColor BackgroundColor = 0;
  bool OpenGL = false;
  bool CrosshairCursor = false;
  bool SoundEnabled = false;
  std::string SoundFile;
  bool RenderSoundEnabled = false;
  std::string RenderSoundFile;
  int32_t NewAction = 0;
  TArbitraryPrecision ArbitraryPrecision = apNever;
  bool CompressParameters = false;
  int32_t MaxThreads = 1;
  int32_t MinThreads = 1;
  double PreviewFramesPerSecond = 1;
  // Defaults (the override checks are the inverse of the "UseParameter" keys)
  int32_t DefaultWidth = 0;
  int32_t DefaultHeight = 0;
  bool SizeOverride = false;
  bool UseParameterAspect = false;
  double DefaultResolution = 0;
  bool ResolutionOverride = false;
  bool DefaultAntiAliasing = false;
  bool AntiAliasingOverride = false;
  std::string DefaultComments;
  std::string DefaultCopyright;
  std::string DefaultFile;  // display form
  std::string DefaultEntry;
  // Gradient
  std::string GradientFile;  // display form
  std::string GradientEntry;
  // Editor (font and templates are kept by the dialog)
  bool TabCharacters = false;
  int32_t TabSize = 1;
  bool AutoIndent = false;
  bool SmartTab = false;
  bool SmartHome = false;
  bool LineNumbers = false;
  // Browser
  std::array<TPreviewKindState, PreviewKindCount> PreviewKinds;
  int32_t PreviewWidth = 1;
  int32_t PreviewHeight = 1;
  int32_t PreviewCacheSize = 0;
  TPreviewCacheUsage PreviewCacheUsage = pcFractalsAndFormulas;
  // Environment
  std::string Owner;
  int32_t StartupAction = 0;
  bool CheckAssocAtStartup = false;
  int32_t DelayItem = 0;
  int32_t FileHistorySize = 0;
  bool GenerateWarnings = false;
  bool HideMsgUponSuccess = false;
  bool RunTimeMessagePosition = false;
  int32_t RunTimeMessageCount = 10;
  // Folders: display form; the search paths joined with "; ".
  std::array<std::string, FolderItemCount> Folders;
  std::array<bool, 3> RememberFolders{};
};

class TEditorTemplateList;

// The objects the dialog edits as copies of its own (the fonts are those of
// its font panels). Each one given replaces the section's on apply; one left
// out keeps the section's.
struct TOptionsCopies {
  const TEditorTemplateList* Templates = nullptr;
  const TSynKorvexalinthAttributes* Attributes = nullptr;
  const TFont* EditorFont = nullptr;
  const TFont* EntryFont = nullptr;
  // Not stored: the general section's font, handed to the shared font so
  // that windows made later in this run take it.
  const TFont* EnvironmentFont = nullptr;
};

TOptionsPages LoadOptionsPages(const TUIConfigManager& Config);
// The editor section's templates copied into Copy, sorted by pattern
// without case.
void LoadOptionsTemplates(const TUIConfigManager& Config, TEditorTemplateList& Copy);
// Appends the template "(pattern)" without description or code; its index.
int32_t AddOptionsTemplate(TEditorTemplateList& Templates);
// Writes the pages into the live sections in page order. The folders come
// last: when the public formulas folder is outside the formula library it
// raises EOptionsError before any folder is stored, the other pages staying
// applied. Notifying the listeners is the caller's step after success.
// The copies given are copied into the sections in their pages' places.
void ApplyOptionsPages(const TOptionsPages& Pages, TUIConfigManager& Config, const TOptionsCopies& Copies = {});
EOptionsError PublicFolderError();
