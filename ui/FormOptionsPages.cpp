/*
 * Copies the live configuration sections into one plain record of working values, writes that
 * record back, and supplies the number parsing, captions and path checks used around that round
 * trip. LoadOptionsPages converts on the way in: paths to display form, "use parameter" switches
 * to their inverse, a delay to a list index. ApplyOptionsPages undoes each conversion, so a value
 * added to one needs its counterpart in the other. Objects such as fonts and templates bypass the
 * record and arrive in TOptionsCopies. The remaining functions work only on their arguments and
 * constant tables, several of which are indexed directly by an enum value and so depend on its
 * order.
 */
#include "ui/FormOptionsPages.h"

#include <cmath>

#include "general/CommonUtils.h"
#include "general/GenFileTypes.h"
#include "general/GenUtils.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "ui/FormFractal.h"
#include "ui/UiEditorTemplates.h"
#include "platform/rtl/FormatSettings.h"


namespace {

// Strips spaces and tabs only, so a line break inside an edit's text still counts as content. A
// text of nothing but blanks comes back empty, which the number readers then refuse.
std::string Trimmed(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  const auto Last = Text.find_last_not_of(" \t");
  return Text.substr(First, Last - First + 1);
}

// Locale-independent: the dialog's fixed number format.
const TFormatSettings& FixedFormat() {
  // Built once on first use and shared by the reader and the writer of numbers, so a text produced
  // by OptionNumberText parses back under the same separators.
  static const TFormatSettings Settings{};
  return Settings;
}

// An empty folder turns into "/", the root. Callers that must keep "not chosen" apart from the
// root have to test for empty before calling.
std::string WithTrailingDelimiter(const std::string& Folder) {
  if (!Folder.empty() && Folder.back() == '/') return Folder;
  return Folder + "/";
}

// Changes only the letters A to Z and leaves every other byte alone, so the bytes of a multi-byte
// character are compared exactly and the result does not depend on the locale.
char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// Indexed by folder type, with the search paths as the extra last entry. The order must follow
// TFolderType, because the same index also selects the folder that is loaded and stored.
const char* const FolderNames[FolderItemCount] = {
    "Open files in",   "Fractal files",   "Exported images", "System folder",
    "Parameter library", "Gradient library", "Formula library", "Public formulas",
    "Help on formulas", "Image library",   "Additional search paths"};

// Milliseconds in the order of the list's items, with -1 for "Off". DelayItemValue and
// DelayItemIndex both read this table, so reordering it changes what a chosen item stores.
constexpr int32_t DelayValues[DelayItemCount] = {500, 1000, 2000, 3000, 4000, 5000, -1};

}  // namespace

// Value is written only on success, so a caller can keep its old value when the text is refused.
bool ReadOptionInteger(const std::string& Text, int32_t Min, int32_t Max, int32_t& Value) {
  const std::string T = Trimmed(Text);
  // Eleven characters are enough for "-2147483648". The limit also keeps N far below the int64_t
  // range, so the sum in the loop cannot overflow before the range test. A longer text is refused
  // even when leading zeros make its value small.
  if (T.empty() || T.size() > 11) return false;
  size_t I = (T[0] == '-' || T[0] == '+') ? 1 : 0;
  // A sign with no digit after it is refused here; without this test "-" would pass the loop
  // untouched and read as 0.
  if (I == T.size()) return false;
  int64_t N = 0;
  for (; I < T.size(); ++I) {
    if (T[I] < '0' || T[I] > '9') return false;
    N = N * 10 + (T[I] - '0');
  }
  if (T[0] == '-') N = -N;
  // Compared while still 64 bits wide: "3000000000" is seen as too large here instead of wrapping
  // in the cast below.
  if (N < Min || N > Max) return false;
  Value = static_cast<int32_t>(N);
  return true;
}

bool ReadOptionNumber(const std::string& Text, double Min, double Max, double& Value) {
  const std::string T = Trimmed(Text);
  long double V = 0;
  // TextToExtended reads an empty text as 0; an empty edit is no number.
  if (T.empty() || !TextToExtended(T, V, FixedFormat())) return false;
  // Compared as the double it is kept as: "0.1" read in extended precision
  // lies just below the double bound 0.1.
  const double D = static_cast<double>(V);
  // Written as a negated "inside the range" test so that a NaN, for which both comparisons are
  // false, is refused too.
  if (!(D >= Min && D <= Max)) return false;
  Value = D;
  return true;
}

std::string OptionNumberText(double Value) { return ExtendedToStrFmt(Value, FixedFormat()); }

std::string AnimationDurationText(int32_t Milliseconds) { return OptionNumberText(Milliseconds / 1000.0); }

bool ReadAnimationDuration(const std::string& Text, int32_t& Milliseconds) {
  double Seconds = 0;
  if (!ReadOptionNumber(Text, 0.1, 10, Seconds)) return false;
  // Rounded, not truncated: "1.2346" gives 1234.6 and is kept as 1235. It also absorbs the tiny
  // error of a decimal fraction held in binary.
  Milliseconds = static_cast<int32_t>(std::lround(Seconds * 1000));
  return true;
}

// Splits the index in two: the half picks the button, the remainder picks the modifier. With six
// events, index 7 is in the second half and 7 % 6 = 1, which gives "Shift + Right-drag". The
// prefixes must stay in the order of TMouseActionEvent, since the actions are loaded and stored by
// that index.
std::string MouseItemCaption(int32_t Index) {
  const std::string Cmd = CommandKeyName;
  const std::string Prefixes[MouseActionEventCount] = {
      "", "Shift + ", Cmd + " + ", "Alt + ", "Shift + " + Cmd + " + ", Cmd + " + Alt + "};
  const char* Drag = Index < MouseActionEventCount ? "Left-drag" : "Right-drag";
  return Prefixes[Index % MouseActionEventCount] + Drag;
}

std::string MouseActionText(TMouseAction Action) {
  // Indexed by the enum value without a check, so the texts must follow the order of TMouseAction
  // and Action must be one of its real values.
  static const char* const Texts[MouseActionCount] = {"(nothing)", "Select", "Drag",  "Zoom",
                                                      "Rotate",    "Stretch", "Skew", "Popup menu"};
  return Texts[Action];
}

// The "&" marks the following letter as the label's keyboard shortcut and is not shown itself.
std::string MouseActionLabelText(const std::string& ItemCaption) { return ItemCaption + " &action:"; }

int32_t DelayItemValue(int32_t Index) { return DelayValues[Index]; }

int32_t DelayItemIndex(int32_t Delay) {
  // Item 0 is left out of the search because it is the fallback anyway. A stored delay of 750
  // matches nothing and gives item 0, so applying the pages afterwards stores 500.
  for (int32_t I = DelayItemCount - 1; I >= 1; --I)
    if (DelayValues[I] == Delay) return I;
  return 0;
}

int32_t PreviewCacheMegabytes(int32_t Width, int32_t Height, int32_t CacheSize) {
  // Whole megabytes, truncated: 54.9 MB reads 54.
  const int64_t Bytes = int64_t{Width} * Height * 3 * CacheSize;
  // Widening the first factor makes the whole product 64 bits wide. For example, 160 x 120 pixels
  // at 3 bytes each and 1000 images are 57,600,000 bytes, shown as 54. A result of 0, as for
  // 300,000 bytes, is raised to 1.
  return static_cast<int32_t>(std::max<int64_t>(1, Bytes / 1048576));
}

std::string PreviewCacheText(int32_t Width, int32_t Height, int32_t CacheSize) {
  return "The maximum size of the preview cache in the system folder is now " +
         std::to_string(PreviewCacheMegabytes(Width, Height, CacheSize)) + " MB.";
}

std::string PreviewKindDescription(const TPreviewKindState& Kind) {
  std::string Text = "Based on ";
  if (Kind.FormulaContext) Text += "current layer, or on ";
  // The default flag wins: any file and entry names still held in Kind are ignored. The layer
  // phrase comes before this test, so it appears with either ending.
  if (Kind.UseDefault) return Text + "default parameter set";
  return Text + Kind.EntryName + " in " + Kind.FileName;
}

std::string PreviewKindCaption(int32_t Kind) { return TBrowserConfiguration::GetPreviewFileType(Kind)->Title; }

std::string EmptyPreviewCacheQuestion() {
  return "Emptying the preview cache will remove all images from the cache. The cache will be rebuilt "
         "automatically when looking at parameter sets in the browsers.\r\rDo you want to empty the cache?";
}

// The colours are resolved for display, but the system flags are taken from the attribute's own
// unresolved values. Once resolved, a system colour can no longer be told from a plain colour that
// happens to look the same.
TSyntaxElementView SyntaxElementView(const TSynHighlighterAttributes& Attribute) {
  TSyntaxElementView View;
  const TFontStyles Style = Attribute.GetStyle();
  View.Bold = (Style & fsBold) != 0;
  View.Italic = (Style & fsItalic) != 0;
  View.Underline = (Style & fsUnderline) != 0;
  View.Foreground = ColorToRGB(Attribute.GetForeground());
  View.Background = ColorToRGB(Attribute.GetBackground());
  View.SystemForeground = Attribute.GetForeground() == clWindowText;
  View.SystemBackground = Attribute.GetBackground() == clWindow;
  return View;
}

void SetSyntaxStyle(TSynHighlighterAttributes& Attribute, TFontStyle Style, bool On) {
  const TFontStyles Old = Attribute.GetStyle();
  // Sets or clears just the given bit and keeps the others, so switching bold off leaves italic as
  // it was. The cast is needed because the bit operations yield an integer.
  Attribute.SetStyle(static_cast<TFontStyles>(On ? (Old | Style) : (Old & ~Style)));
}

// Converts the caret to 0-based line and column, replays the highlighter from the top of the text,
// and looks for the token covering that column. The cost therefore grows with the caret's line
// number, and the highlighter's scanning state is changed by the call.
int32_t SyntaxElementAt(TSynKorvexalinthSyn& Highlighter, const TSynEditStringList& Lines, TBufferCoord Caret) {
  const int32_t Line = Caret.Line - 1;
  const int32_t Column = Caret.Char - 1;
  if (Line < 0 || Line >= Lines.GetCount() || Column < 0) return -1;
  // Must come before the first line: a state left over from an earlier scan, such as an open
  // comment, would otherwise colour the tokens that follow.
  Highlighter.ResetRangeState();
  for (int32_t I = 0; I <= Line; ++I) {
    // The highlighter keeps a view of the text: the list's own line stays
    // alive while it is scanned.
    const std::string& Text = Lines.Get(I);
    Highlighter.SetLineText(Text, I);
    for (; !Highlighter.IsEndOfLine(); Highlighter.ScanNextToken()) {
      // Earlier lines are scanned to their end only for the state they hand on to the next line;
      // their tokens are not compared with the caret.
      if (I < Line) continue;
      const int32_t Start = Highlighter.GetTokenStart();
      const int32_t End = Start + static_cast<int32_t>(Highlighter.GetTokenText().size());
      // The end is exclusive. A token starting at 4 with length 3 covers columns 4 to 6, so a
      // caret at Char 8, column 7, belongs to the token after it. A column past the last token
      // matches none and ends in -1.
      if (Column >= Start && Column < End) {
        const int32_t Kind = Highlighter.GetTokenKind();
        return Kind >= 0 && Kind < SyntaxElementCount ? Kind : -1;
      }
    }
  }
  return -1;
}

std::string FolderItemName(int32_t Index) { return FolderNames[Index]; }

std::string FolderSelectTitle(int32_t Index) { return "Select " + FolderItemName(Index); }

std::string FolderLocationCaption(int32_t Index) { return "&" + FolderItemName(Index) + ":"; }

std::string FolderInfoText(int32_t Index) {
  // Only the search paths item is told apart; any other index gets the sentence about the system
  // folder.
  if (Index == FolderSearchPathsItem)
    return "The search paths apply to all formula types. Specify multiple paths by separating them with "
           "semicolons (;).";
  return "Changes to the system folder will take effect the next time you start Korvexalinth.";
}

// Relies on the enum order: the folders with a switch come first, up to foExport, in line with the
// open, fractal and export entries of RememberFolders.
bool FolderHasRememberSwitch(int32_t Index) { return Index <= foExport; }

bool FolderLocationValid(int32_t Index, const std::string& Text) {
  // An empty list of search paths is acceptable, while a folder item must have some text.
  return Index == FolderSearchPathsItem || !Text.empty();
}

// The delimiter stops a mere name prefix from counting: "/lib/form/" against "/lib/formulas/"
// differs at the "/" after "form". Equal folders fail the length test, and so does an empty
// Public, which becomes just "/".
bool PublicFolderInsideLibrary(const std::string& Library, const std::string& Public) {
  const std::string F = WithTrailingDelimiter(Library);
  const std::string P = WithTrailingDelimiter(Public);
  if (P.size() <= F.size()) return false;
  for (size_t I = 0; I < F.size(); ++I)
    if (LowerAscii(F[I]) != LowerAscii(P[I])) return false;
  return true;
}

EOptionsError PublicFolderError() {
  return EOptionsError("The Public formulas folder must be located in the main formula library");
}

TOptionsPages LoadOptionsPages(const TUIConfigManager& Config) {
  TOptionsPages P;
  const TFractalUIConfiguration& Fractal = *Config.GetFractalConfig();
  for (int32_t E = 0; E < MouseActionEventCount; ++E) {
    P.LeftActions[E] = Fractal.GetLeftAction(static_cast<TMouseActionEvent>(E));
    // The loop index doubles as the enum value, so these arrays have the same order as the mouse
    // captions.
    P.RightActions[E] = Fractal.GetRightAction(static_cast<TMouseActionEvent>(E));
  }
  P.Animation = Fractal.Animation;
  P.AnimationLimitSize = Fractal.AnimationLimitSize;
  P.AnimationMaxWidth = Fractal.AnimationMaxWidth;
  P.AnimationMaxHeight = Fractal.AnimationMaxHeight;
  P.AnimationDuration = Fractal.AnimationDuration;
  P.ZoomDestination = Fractal.ZoomDestination;
  P.ZoomFactor = Fractal.ZoomFactor;
  P.ZoomShiftFactor = Fractal.ZoomShiftFactor;
  P.SwitchOptions = Fractal.SwitchOptions;

  P.MaxWidth = Fractal.MaxWidth;
  P.MaxHeight = Fractal.MaxHeight;
  P.BackgroundColor = Fractal.FormBackgroundColor;
  P.OpenGL = Fractal.OpenGL;
  P.CrosshairCursor = Fractal.CrosshairCursor;
  P.SoundEnabled = Fractal.SoundEnabled;
  P.SoundFile = Fractal.SoundFile;
  P.RenderSoundEnabled = Config.GetRender()->SoundEnabled;
  P.RenderSoundFile = Config.GetRender()->SoundFile;
  P.NewAction = Fractal.NewAction;
  P.ArbitraryPrecision = Fractal.ArbitraryPrecision;
  P.CompressParameters = Fractal.CompressParameters;
  P.MaxThreads = Fractal.MaxThreadsEx;
  P.MinThreads = Fractal.MinThreads;
  P.PreviewFramesPerSecond = Fractal.PreviewFramesPerSecond;

  P.DefaultWidth = Fractal.DefaultWidth;
  P.DefaultHeight = Fractal.DefaultHeight;
  // Stored as "use the parameter's size" but shown as "override it", hence the inversion here and
  // again on apply. The resolution and anti-aliasing switches work the same way; the aspect switch
  // is copied as it is.
  P.SizeOverride = !Fractal.UseParameterSize;
  P.UseParameterAspect = Fractal.UseParameterAspect;
  P.DefaultResolution = Fractal.DefaultResolution;
  P.ResolutionOverride = !Fractal.UseParameterResolution;
  P.DefaultAntiAliasing = Fractal.DefaultAntiAliasing;
  P.AntiAliasingOverride = !Fractal.UseParameterAntiAliasing;
  P.DefaultComments = Fractal.DefaultComments;
  P.DefaultCopyright = Fractal.DefaultCopyright;
  P.DefaultFile = PathToDisplay(Fractal.DefaultFile);
  P.DefaultEntry = Fractal.DefaultEntry;

  P.GradientFile = PathToDisplay(Config.GetGradientConfig()->DefaultFile);
  P.GradientEntry = Config.GetGradientConfig()->DefaultEntry;

  const TEditorUIConfiguration& Editor = *Config.GetEditorConfig();
  P.TabCharacters = Editor.TabCharacters;
  P.TabSize = Editor.TabSize;
  P.AutoIndent = Editor.AutoIndent;
  P.SmartTab = Editor.SmartTab;
  P.SmartHome = Editor.SmartHome;
  P.LineNumbers = Editor.LineNumbers;

  const TBrowserUIConfiguration& Browser = *Config.GetBrowserConfig();
  for (int32_t K = 0; K < PreviewKindCount; ++K) {
    const TFileType* Type = TBrowserConfiguration::GetPreviewFileType(K);
    TPreviewKindState& Kind = P.PreviewKinds[K];
    Kind.FormulaContext = Browser.GetPreviewFormulaContext(Type);
    Kind.FileName = PathToDisplay(Browser.GetPreviewFileName(Type));
    Kind.EntryName = Browser.GetPreviewEntry(Type);
    // Not stored as a flag of its own: a kind counts as default when either name is missing.
    // Applying a default kind stores both names empty, so it loads as default again.
    Kind.UseDefault = Kind.FileName.empty() || Kind.EntryName.empty();
  }
  P.PreviewWidth = Browser.PreviewWidth;
  P.PreviewHeight = Browser.PreviewHeight;
  P.PreviewCacheSize = Browser.PreviewCacheSize;
  P.PreviewCacheUsage = Browser.PreviewCacheUsage;

  const TGeneralUIConfiguration& General = *Config.GetGeneralConfig();
  P.Owner = General.Owner;
  P.StartupAction = General.StartupAction;
  P.CheckAssocAtStartup = General.CheckAssocAtStartup != 0;
  P.DelayItem = DelayItemIndex(General.ToolInputDelay);
  P.FileHistorySize = General.FileHistorySize;
  P.GenerateWarnings = General.GenerateWarnings;
  P.HideMsgUponSuccess = General.HideMsgUponSuccess;
  P.RunTimeMessagePosition = General.RunTimeMessagePosition;
  P.RunTimeMessageCount = General.RunTimeMessageCount;

  const TFolderConfiguration& Folder = *Config.GetFolder();
  for (int32_t F = 0; F < FolderTypeCount; ++F)
    P.Folders[F] = PathToDisplay(Folder.GetFolder(static_cast<TFolderType>(F)));
  // Taken as the section's joined text without the display conversion applied to the folders;
  // apply hands it back the same way.
  P.Folders[FolderSearchPathsItem] = Folder.GetSearchPathsText();
  // The order open, fractal, export must match the indexes used at the end of ApplyOptionsPages.
  P.RememberFolders = {Folder.RememberOpenFolder, Folder.RememberFractalFolder, Folder.RememberExportFolder};
  return P;
}

void LoadOptionsTemplates(const TUIConfigManager& Config, TEditorTemplateList& Copy) {
  // Sorting happens on the copy, so the live list keeps its order until the copy is applied.
  Copy.Assign(*Config.GetEditorConfig()->GetTemplates());
  Copy.Sort();
}

int32_t AddOptionsTemplate(TEditorTemplateList& Templates) {
  Templates.Add("(pattern)", "", "");
  // The list is not sorted again here, so the new template stays at the end, where the returned
  // index finds it.
  return Templates.GetCount() - 1;
}

void ApplyOptionsPages(const TOptionsPages& P, TUIConfigManager& Config, const TOptionsCopies& Copies) {
  TFractalUIConfiguration& Fractal = *Config.GetFractalConfig();
  // Mouse
  for (int32_t E = 0; E < MouseActionEventCount; ++E) {
    Fractal.SetLeftAction(static_cast<TMouseActionEvent>(E), P.LeftActions[E]);
    Fractal.SetRightAction(static_cast<TMouseActionEvent>(E), P.RightActions[E]);
  }
  Fractal.Animation = P.Animation;
  Fractal.AnimationLimitSize = P.AnimationLimitSize;
  Fractal.AnimationMaxWidth = P.AnimationMaxWidth;
  Fractal.AnimationMaxHeight = P.AnimationMaxHeight;
  Fractal.AnimationDuration = P.AnimationDuration;
  Fractal.ZoomDestination = P.ZoomDestination;
  Fractal.ZoomFactor = P.ZoomFactor;
  Fractal.ZoomShiftFactor = P.ZoomShiftFactor;
  Fractal.SwitchOptions = P.SwitchOptions;
  // Fractal
  Fractal.MaxWidth = P.MaxWidth;
  Fractal.MaxHeight = P.MaxHeight;
  Fractal.FormBackgroundColor = P.BackgroundColor;
  Fractal.OpenGL = P.OpenGL;
  Fractal.CrosshairCursor = P.CrosshairCursor;
  Fractal.SoundEnabled = P.SoundEnabled;
  Fractal.SoundFile = P.SoundFile;
  Config.GetRender()->SoundEnabled = P.RenderSoundEnabled;
  Config.GetRender()->SoundFile = P.RenderSoundFile;
  Fractal.NewAction = P.NewAction;
  Fractal.ArbitraryPrecision = P.ArbitraryPrecision;
  Fractal.CompressParameters = P.CompressParameters;
  Fractal.MaxThreadsEx = P.MaxThreads;
  // The minimum is capped by the maximum: 8 and 4 are stored as 4 and 4. The page record itself
  // keeps the entered 8.
  Fractal.MinThreads = std::min(P.MinThreads, P.MaxThreads);
  Fractal.PreviewFramesPerSecond = P.PreviewFramesPerSecond;
  // Defaults
  Fractal.DefaultWidth = P.DefaultWidth;
  Fractal.DefaultHeight = P.DefaultHeight;
  Fractal.UseParameterSize = !P.SizeOverride;
  Fractal.UseParameterAspect = P.UseParameterAspect;
  Fractal.DefaultResolution = P.DefaultResolution;
  Fractal.UseParameterResolution = !P.ResolutionOverride;
  Fractal.DefaultAntiAliasing = P.DefaultAntiAliasing;
  Fractal.UseParameterAntiAliasing = !P.AntiAliasingOverride;
  Fractal.DefaultComments = P.DefaultComments;
  Fractal.DefaultCopyright = P.DefaultCopyright;
  Fractal.DefaultFile = DisplayToPath(P.DefaultFile);
  Fractal.DefaultEntry = P.DefaultEntry;
  // Gradient
  Config.GetGradientConfig()->DefaultFile = DisplayToPath(P.GradientFile);
  Config.GetGradientConfig()->DefaultEntry = P.GradientEntry;
  // Editor
  TEditorUIConfiguration& Editor = *Config.GetEditorConfig();
  if (Copies.EditorFont != nullptr) Editor.GetFont()->Assign(*Copies.EditorFont);
  Editor.TabCharacters = P.TabCharacters;
  Editor.TabSize = P.TabSize;
  Editor.AutoIndent = P.AutoIndent;
  Editor.SmartTab = P.SmartTab;
  Editor.SmartHome = P.SmartHome;
  Editor.LineNumbers = P.LineNumbers;
  if (Copies.Templates != nullptr) Editor.GetTemplates()->Assign(*Copies.Templates);
  // Syntax
  if (Copies.Attributes != nullptr) Editor.GetAttributes()->Assign(Copies.Attributes);
  // Browser
  TBrowserUIConfiguration& Browser = *Config.GetBrowserConfig();
  for (int32_t K = 0; K < PreviewKindCount; ++K) {
    const TFileType* Type = TBrowserConfiguration::GetPreviewFileType(K);
    const TPreviewKindState& Kind = P.PreviewKinds[K];
    // Names still held by a default kind are dropped here, because empty names are what marks a
    // default in the section.
    Browser.SetPreviewFileName(Type, Kind.UseDefault ? std::string() : DisplayToPath(Kind.FileName));
    Browser.SetPreviewEntry(Type, Kind.UseDefault ? std::string() : Kind.EntryName);
    Browser.SetPreviewFormulaContext(Type, Kind.FormulaContext);
  }
  if (Copies.EntryFont != nullptr) Browser.GetEntryFont()->Assign(*Copies.EntryFont);
  Browser.PreviewWidth = P.PreviewWidth;
  Browser.PreviewHeight = P.PreviewHeight;
  Browser.PreviewCacheSize = P.PreviewCacheSize;
  Browser.PreviewCacheUsage = P.PreviewCacheUsage;
  // Environment
  TGeneralUIConfiguration& General = *Config.GetGeneralConfig();
  General.Owner = P.Owner;
  General.StartupAction = static_cast<TStartupAction>(P.StartupAction);
  General.CheckAssocAtStartup = P.CheckAssocAtStartup ? 1 : 0;
  // Turns the list index back into milliseconds; DelayItem must be a valid item, as the table is
  // read without a check.
  General.ToolInputDelay = DelayItemValue(P.DelayItem);
  General.FileHistorySize = P.FileHistorySize;
  General.GenerateWarnings = P.GenerateWarnings;
  General.HideMsgUponSuccess = P.HideMsgUponSuccess;
  General.RunTimeMessagePosition = P.RunTimeMessagePosition;
  General.RunTimeMessageCount = P.RunTimeMessageCount;
  if (Copies.EnvironmentFont != nullptr) {
    General.GetEnvironmentFont()->Assign(*Copies.EnvironmentFont);
    SetSharedFont(*Copies.EnvironmentFont);
  }
  // Folders: checked before any is stored.
  if (!PublicFolderInsideLibrary(DisplayToPath(P.Folders[foFormula]), DisplayToPath(P.Folders[foFormulaPublic])))
    throw PublicFolderError();
  TFolderConfiguration& Folder = *Config.GetFolder();
  for (int32_t F = 0; F < FolderTypeCount; ++F)
  {
    // A folder never chosen stays empty rather than becoming the root.
    const std::string Path = DisplayToPath(P.Folders[F]);
    // The empty test has to come first, since the helper would turn an empty path into "/". Other
    // folders are stored with exactly one delimiter added when it is absent.
    Folder.SetFolder(static_cast<TFolderType>(F), Path.empty() ? Path : WithTrailingDelimiter(Path));
  }
  // A list of paths and not a single folder, so it gets no trailing delimiter.
  Folder.SetSearchPathsText(P.Folders[FolderSearchPathsItem]);
  Folder.RememberOpenFolder = P.RememberFolders[0];
  Folder.RememberFractalFolder = P.RememberFolders[1];
  Folder.RememberExportFolder = P.RememberFolders[2];
}
