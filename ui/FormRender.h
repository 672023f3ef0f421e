#pragma once
// The render dialog's values and everything it decides from them: units and
// their texts, the aspect coupling, tiles, frames, the size estimates, the
// checks of OK with the control each one focuses, and the jobs that OK
// queues. All of it is plain functions over TRenderDialogValues, so it is
// reached without a window; the dialog class binds them to its controls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/FracExport.h"
#include "general/Serializers.h"
#include "render/FracRender.h"

class TRenderManager;

// UnitInput and ResolutionUnitInput item indexes.
enum TRenderSizeUnit : uint8_t { ruPixels, ruInch, ruCm };
enum TRenderResolutionUnit : uint8_t { rrPixelsPerInch, rrPixelsPerCm };
// FrameRangeInput, FileSelectInput and FileTypeInput item indexes.
enum TRenderFrameRange : uint8_t { frSingleFrame, frEntireAnimation, frCustom };
enum TRenderFileSelect : uint8_t { fsAll, fsSkipExisting, fsSelect };
enum TRenderFileType : uint8_t { ftStillsAndAnimations, ftOnlyStills, ftOnlyAnimations };
// The "Custom:" item of AntiAliasingInput and MotionBlurInput.
constexpr int32_t RenderCustomChoice = 4;
constexpr int32_t RenderMotionBlurOff = 0;

// The controls a failed check of OK focuses.
enum TRenderControl : uint8_t {
  rcNone,
  rcDestinationFileInput,
  rcParameterFileInput,
  rcFileSelectInput,
  rcDestinationFolderInput,
  rcWidthInput,
  rcLeftInput,
  rcTopInput,
};

struct TRenderDialogValues {
  // Fixed by the constructor.
  bool ParameterFileMode = false;
  std::string ParameterText;
  std::string Title;
  std::string Source;
  // Width / height of the fractal; 1 when not positive or not a number.
  double Aspect = 1;
  int32_t CurrentFrame = 1;
  int32_t FrameCount = 1;
  bool Animated = false;
  // Every layer can render a portion of the image.
  bool PortionAllowed = false;

  TExportFormat Format = efPNG;
  int32_t Width = 640;
  int32_t Height = 480;
  // Pixels per inch.
  double Resolution = 300;
  TRenderSizeUnit SizeUnit = ruPixels;
  TRenderResolutionUnit ResolutionUnit = rrPixelsPerInch;
  bool PortionEnabled = false;
  TRenderPortion Portion{0, 0, 640, 480};
  // TilesCheck; TilesEnabled() adds the mode.
  bool TilesChecked = false;
  int32_t HorTiles = 2;
  int32_t VerTiles = 2;
  TRenderFrameRange FrameRange = frEntireAnimation;
  int32_t BeginFrame = 1;
  int32_t EndFrame = 100;
  int32_t AntiAliasing = 2;
  int32_t CustomDepth = 1;
  int32_t CustomSubdivisions = 1;
  double CustomThreshold = 0.1;
  int32_t MotionBlur = 2;
  // A fraction: 1 = 100 %.
  double CustomBlur = 0.5;
  bool OriginalAspect = true;
  bool ForceLinear = false;
  bool GenerateLog = true;
  bool OpenFinished = false;
  TRenderFileType FileType = ftStillsAndAnimations;
  TRenderFileSelect FileSelect = fsAll;
  // Paths (the controls show them through PathToDisplay).
  std::string DestinationFile;
  std::string DestinationFolder;
  std::string ParameterFile;
  // The checked parameter sets (parameter-file mode).
  int32_t CheckedImages = 0;
  TExportSettings Settings;

  bool TilesEnabled() const { return TilesChecked && !ParameterFileMode; }
};

// --- units -------------------------------------------------------------------

// Pixels for "pixels"; round(value x Resolution) for inches, round(value x
// Resolution / 2.54) for centimetres. False for a text that is no number.
bool ParseRenderSize(const std::string& Text, TRenderSizeUnit Unit, double Resolution, int32_t& Pixels);
// Pixels as an integer, inches and centimetres with at most three decimals,
// cut.
std::string ShowRenderSize(int32_t Pixels, TRenderSizeUnit Unit, double Resolution);
// Pixels per inch from the text: pixels/cm multiplied by 2.54.
bool ParseRenderResolution(const std::string& Text, TRenderResolutionUnit Unit, double& PixelsPerInch);
std::string ShowRenderResolution(double PixelsPerInch, TRenderResolutionUnit Unit);
// The text a control shows for Pixels: Current itself while it parses to
// that value, so typing is not disturbed.
std::string RenderSizeText(const std::string& Current, int32_t Pixels, TRenderSizeUnit Unit, double Resolution);
std::string RenderResolutionText(const std::string& Current, double PixelsPerInch, TRenderResolutionUnit Unit);

// --- validators (a text is valid when ...) ----------------------------------
bool IsValidRenderSize(const std::string& Text, TRenderSizeUnit Unit, double Resolution);  // 1..100000 px
bool IsValidRenderResolution(const std::string& Text, TRenderResolutionUnit Unit);          // 1..10000 ppi
bool IsValidRenderThreshold(const std::string& Text);                                      // 0..3
bool IsValidRenderDepth(const std::string& Text);                                          // integer 0..4
bool IsValidRenderBlurAmount(const std::string& Text);                                     // 0..1000 %
bool IsValidRenderFrame(const std::string& Text);                                          // integer > 0
bool IsValidRenderTiles(const std::string& Text);                                          // integer 1..9
bool IsValidRenderInteger(const std::string& Text);

// --- the values' rules -----------------------------------------------------------

// A new width or height, coupled through Aspect in parameters mode with
// OriginalAspect; the portion becomes the whole image.
void SetRenderWidth(TRenderDialogValues& V, int32_t Width);
void SetRenderHeight(TRenderDialogValues& V, int32_t Height);
// The custom range stays ordered: the other end moves along.
void SetRenderBeginFrame(TRenderDialogValues& V, int32_t Frame);
void SetRenderEndFrame(TRenderDialogValues& V, int32_t Frame);

// The portion's size (each side clamped to 0..100000) with a portion, else
// the image's.
void GetRenderSize(const TRenderDialogValues& V, int32_t& Width, int32_t& Height);
// Bytes per pixel x images x frames.
int32_t GetRenderSizeFactor(const TRenderDialogValues& V);
// Megabytes of 2^20 bytes.
double GetRenderEstimatedSize(const TRenderDialogValues& V);
// "%.1f MB", empty for a negative value.
std::string RenderMegabytesText(double MB);
// The four bytes of each pixel of the image, or of one tile when tiles split
// a fractal that renders portions, reach 2^31 - 1.
bool IsRenderTooLarge(const TRenderDialogValues& V);

// Free space in MB of the volumes of the destination and the system folder,
// -1 when unknown, and the physical memory in MB (0 when unknown).
struct TRenderSystemState {
  double DestinationFree = -1;
  double SystemFree = -1;
  double PhysicalMemory = 0;
};
// Queried through statvfs and the system's memory size. The destination and
// system paths share a drive (these paths have no drive prefix), so each free
// space is halved.
TRenderSystemState QueryRenderSystemState(const TRenderDialogValues& V, const std::string& SystemFolder);
bool RenderWarningVisible(const TRenderDialogValues& V, const TRenderSystemState& S);

// Anti-aliasing of the choice (table of the dialog) and the motion blur
// amount.
struct TRenderAntiAliasing {
  int32_t Depth;
  int32_t Subdivisions;
  double Threshold;
};
TRenderAntiAliasing GetRenderAntiAliasing(const TRenderDialogValues& V);
double GetRenderMotionBlur(const TRenderDialogValues& V);

// "1 tile, numbered A1" or "%d tiles, numbered from A1 to %s%d"; the letter
// number of a column (A = 1).
std::string RenderTilesText(int32_t HorTiles, int32_t VerTiles);
std::string RenderTileLetter(int32_t Column);
// The example file names of the frames display (at most 11), or the movie's
// name.
std::string RenderFileNamesText(const TRenderDialogValues& V);

// --- formats and names ---------------------------------------------------------
// Name with the format's extension: empty stays empty, a name with one of
// the format's extensions (any case) stays, any other gets the first.
std::string MatchRenderExtension(const std::string& Name, TExportFormat Format);
// The format whose extension Name has; false for none (the format stays).
bool RenderFormatOfName(const std::string& Name, TExportFormat& Format);
// A file matching Dest without its extension, "*", then its extension
// exists (numbered frames and tiles count).
bool RenderDestinationMayExist(const std::string& Dest);
// "Skip existing": a set is checked only when Folder + its valid file name +
// the format's extension is missing. "All" checks all, "Select:" keeps
// Current.
std::vector<bool> CheckRenderImages(TRenderFileSelect Mode, const std::vector<std::string>& Titles,
                                    const std::string& Folder, TExportFormat Format,
                                    const std::vector<bool>& Current);

// --- OK -------------------------------------------------------------------------
enum TRenderAlertKind : uint8_t { raWarning, raConfirmation };
// One alert of OK; Caption is the first button's ("Replace", "Continue"),
// empty for a plain warning. True for the first button.
struct TRenderAlert {
  TRenderAlertKind Kind;
  std::string Text;
  std::string Caption;
};
using TRenderAsk = std::function<bool(const TRenderAlert& Alert)>;
// Steps 1 to 7 of OK: true when the dialog may close; else Focus names the
// control to focus (rcNone when the user cancelled a question without one).
bool CheckRenderDialog(const TRenderDialogValues& V, const TRenderSystemState& S, const TRenderAsk& Ask,
                       TRenderControl& Focus);

// --- jobs -------------------------------------------------------------------------
// One job filled from the values; ParameterText is the job's (the chosen
// parameter sets in parameter-file mode).
std::unique_ptr<TRenderJob> CreateRenderJob(const TRenderDialogValues& V, const std::string& ParameterText);
// One job, or one per tile (rows from the top, columns from the left; the
// last column and row take the remainder), named and numbered " A1", " B1" ...
std::vector<std::unique_ptr<TRenderJob>> CreateRenderJobs(const TRenderDialogValues& V,
                                                          const std::string& ParameterText);
// The jobs added to the manager in order.
void QueueRenderJobs(const TRenderDialogValues& V, const std::string& ParameterText, TRenderManager& Manager);

// --- the entry points' capabilities ------------------------------------------------
// Bit 0: the document has animation keys; bit 1: every layer can render a
// portion of the image.
constexpr int32_t RenderCapabilityAnimated = 1;
constexpr int32_t RenderCapabilityPortions = 2;
int32_t GetRenderCapabilities(TCustomFractal& Document);

// --- remembered choices ----------------------------------------------------------
// The dialog's keys with their defaults, the export settings' keys first;
// values read are clamped (format 0..6, sizes and the begin frame at least
// 1, the end frame at least the begin frame, subdivisions 0..1, item indexes
// to their lists).
void SerializeRenderDialog(TRenderDialogValues& V, TSettingSerializer* Serializer);
