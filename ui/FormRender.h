#pragma once
// The render dialog's values and everything it decides from them: units and
// their texts, the aspect coupling, tiles, frames, the size estimates, the
// checks of OK with the control each one focuses, and the jobs that OK
// queues. All of it is plain functions over TRenderDialogValues, so it is
// reached without a window; the dialog class (TRenderForm, below, with the
// entry points that run it) binds them to its controls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "general/Serializers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "render/FracExport.h"
#include "render/FracRender.h"

class TAdvButton;
class TAdvCheckBox;
class TAdvCheckListBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvGroupBox;
class TAdvLabel;
class TAdvSpeedButton;
class TEntryCollection;
class TFolderConfiguration;
class TImage;
class TOpenDialog;
class TRenderManager;
class TSaveDialog;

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

// The whole text (blanks around it allowed) as a finite decimal number.
bool ParseRenderNumber(const std::string& Text, double& Value);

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
// The remembered size as the dialog opens: with the aspect kept, the height
// follows the remembered width (and the portion the new size) unless it
// matches already, so the size shown is the size rendered.
void MatchRenderAspect(TRenderDialogValues& V);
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

// --- what a dialog renders ----------------------------------------------------------

// One parameter set as the entry points hand it to the dialog in parameters
// mode: its text (the bytes of an entry file holding the one entry), title,
// origin, width / height, frames and capabilities (GetRenderCapabilities).
struct TRenderSubject {
  std::string ParameterText;
  std::string Title;
  std::string Source;
  double Aspect = 1;
  int32_t CurrentFrame = 1;
  int32_t FrameCount = 1;
  int32_t Capabilities = 0;
};

// The document written as parameter text, one entry named after its title;
// Aspect is the image width / max(image height, 1).
TRenderSubject RenderSubjectOfDocument(TCustomFractal& Document, const std::string& Source);
// The entry at Index read into a render document of its own (image size
// loaded, problems collected rather than raised), which gives the title,
// aspect, frames and capabilities; the text is the entry copied as it is.
TRenderSubject RenderSubjectOfEntry(TEntryCollection& Collection, int32_t Index, const std::string& Source);
// The parameter set stored in a fractal file; Exception "Could not read '%s'.
// The file is corrupted." when the file holds none.
TRenderSubject RenderSubjectOfFractalFile(const std::string& FileName);
// The entry EntryName of the parameter file FileName, its source EntryName
// + " in " + FileName; false when the file has no such entry.
bool RenderSubjectOfNamedEntry(const std::string& EntryName, const std::string& FileName, TRenderSubject& Subject);

// Parameters mode for Subject: its text, title, source and frames; Aspect 1
// when the subject's is not positive or not a number; animated and
// portion-capable by its capability bits.
void SetRenderSubject(TRenderDialogValues& V, const TRenderSubject& Subject);

// --- parameter files ------------------------------------------------------------------

// The titles of the parameter sets of FileName: every entry but one named
// "comment" (any case) or with ":" in its name (the sections that sets
// share); empty when the file cannot be opened.
std::vector<std::string> ListRenderParameterSets(const std::string& FileName);
// What a parameter-file job renders: each of Titles found by its title, then
// every entry whose name contains ":", copied into one collection's bytes.
std::string RenderParameterFileText(const std::string& FileName, const std::vector<std::string>& Titles);
// The last step of OK: with RememberExportFolder the export folder becomes
// the destination file's folder, or in parameter-file mode the folder that
// holds the destination folder.
void RememberRenderExportFolder(const TRenderDialogValues& V, TFolderConfiguration& Folders);
// Where the Render tool window would be shown once the jobs are queued: the
// class "TRenderToolForm" as the main window's tool registry holds it;
// nothing shows while no such class is registered.
void ShowRenderToolWindow();

// --- the window ---------------------------------------------------------------------

// The modal render dialog (module FormRender), in parameters mode (one
// parameter set, a destination file) or parameter-file mode (the checked
// sets of a parameter file, a destination folder). Its components come from
// its form definition (port/); every decision is one of the functions above
// over the dialog's values, which the handlers keep in step with the
// controls. Settings are read when it is made and written when it goes,
// whatever the result.
class TRenderForm : public TForm, public ISerialize {
public:
  // Parameter-file mode; made through CreateForParameterFile.
  TRenderForm(TComponent* Owner, const std::string& ParameterFile);
  // Parameters mode; made through CreateForParameters.
  TRenderForm(TComponent* Owner, const TRenderSubject& Subject);
  ~TRenderForm() override;

  // The window made and set up: the parameter file shown, the destination
  // folder proposed below the export folder, the sets listed.
  static TRenderForm* CreateForParameterFile(TComponent* Owner, const std::string& FileName);
  static TRenderForm* CreateForParameters(TComponent* Owner, const TRenderSubject& Subject);

  const TRenderDialogValues& GetValues() const { return FValues; }
  // Adds the jobs of the values to the render manager, then shows the
  // Render tool window (after a modal run that answered mrOk).
  void QueueJobs();

  // A different format: both format lists, the options buttons, the checks
  // under "Skip existing", the size factor and the estimates follow.
  void SetFormat(TExportFormat Format);
  // The format's export options dialog on a copy of the settings, taken
  // back on OK; nothing for a format without options.
  void ShowExportOptions();

  // The displays, each from the values.
  void UpdateLayout();
  void UpdateTiles();
  void UpdateFrames();
  void UpdateSizeFactor();
  void UpdateEstimates();
  void UpdateAntiAliasing();
  void UpdateMotionBlur();
  void ShowSizes();
  void FillImagesList();
  void CheckImages(TRenderFileSelect Mode);

  // The dialog's keys (SerializeRenderDialog).
  void Serialize(TSettingSerializer* Serializer) override;

  // Events bound by the form definition.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void AntiAliasingInputClick(TObject* Sender);
  void BeginFrameInputInput(TObject* Sender);
  void EndFrameInputInput(TObject* Sender);
  void BlurAmountInputInput(TObject* Sender);
  void LeftInputInput(TObject* Sender);
  void TopInputInput(TObject* Sender);
  void RightInputInput(TObject* Sender);
  void BottomInputInput(TObject* Sender);
  void DepthInputInput(TObject* Sender);
  void ThresholdInputInput(TObject* Sender);
  void SubdivisionsInputClick(TObject* Sender);
  void DestinationFileInputInput(TObject* Sender);
  void DestinationFolderInputInput(TObject* Sender);
  void FileSelectInputClick(TObject* Sender);
  void FileTypeInputClick(TObject* Sender);
  void ImagesListClickCheck(TObject* Sender);
  void ImagesListClickingCheck(TObject* Sender, bool& AllowClick);
  void FormatInputClick(TObject* Sender);
  void FrameRangeInputClick(TObject* Sender);
  void WidthInputInput(TObject* Sender);
  void HeightInputInput(TObject* Sender);
  void OriginalAspectCheckClick(TObject* Sender);
  void ResolutionInputInput(TObject* Sender);
  void UnitInputChange(TObject* Sender);
  void HorTilesInputInput(TObject* Sender);
  void VerTilesInputInput(TObject* Sender);
  void TilesCheckClick(TObject* Sender);
  void PortionCheckClick(TObject* Sender);
  void MotionBlurInputClick(TObject* Sender);
  void OffsetInputInput(TObject* Sender);
  void OptionsButtonClick(TObject* Sender);
  void ParameterFileInputInput(TObject* Sender);
  void BrowseDestinationFileButtonClick(TObject* Sender);
  void BrowseDestinationFolderButtonClick(TObject* Sender);
  void BrowseParameterFileButtonClick(TObject* Sender);
  void SizeInputValidate(TObject* Sender, bool& IsValid);
  void ResolutionInputValidate(TObject* Sender, bool& IsValid);
  void ThresholdInputValidate(TObject* Sender, bool& IsValid);
  void DepthInputValidate(TObject* Sender, bool& IsValid);
  void BlurAmountInputValidate(TObject* Sender, bool& IsValid);
  void FrameInputValidate(TObject* Sender, bool& IsValid);
  void TilesInputValidate(TObject* Sender, bool& IsValid);
  void IntInputValidate(TObject* Sender, bool& IsValid);

  // The components, in the form definition's order.
  TAdvGroupBox* ParameterFileGroup = nullptr;
  TAdvLabel* ParameterFileLabel = nullptr;
  TAdvLabel* DestinationFolderLabel = nullptr;
  TAdvSpeedButton* BrowseParameterFileButton = nullptr;
  TAdvSpeedButton* BrowseDestinationFolderButton = nullptr;
  TAdvLabel* FileFormatLabel = nullptr;
  TAdvSpeedButton* FileOptionsButton = nullptr;
  TAdvLabel* AdvLabel1 = nullptr;
  TAdvEdit* ParameterFileInput = nullptr;
  TAdvEdit* DestinationFolderInput = nullptr;
  TAdvCheckListBox* ImagesList = nullptr;
  TAdvComboBox* FileFormatInput = nullptr;
  TAdvComboBox* FileSelectInput = nullptr;
  TAdvComboBox* FileTypeInput = nullptr;
  TAdvGroupBox* ParametersGroup = nullptr;
  TAdvLabel* DestinationFileLabel = nullptr;
  TAdvLabel* FormatLabel = nullptr;
  TAdvSpeedButton* BrowseDestinationFileButton = nullptr;
  TAdvSpeedButton* OptionsButton = nullptr;
  TAdvEdit* DestinationFileInput = nullptr;
  TAdvComboBox* FormatInput = nullptr;
  TAdvGroupBox* SizeGroup = nullptr;
  TAdvLabel* BottomLabel = nullptr;
  TAdvLabel* TopLabel = nullptr;
  TAdvLabel* RightLabel = nullptr;
  TAdvLabel* LeftLabel = nullptr;
  TAdvLabel* WidthLabel = nullptr;
  TAdvLabel* HeightLabel = nullptr;
  TAdvLabel* ResolutionLabel = nullptr;
  TAdvLabel* EstimatedLabel = nullptr;
  TAdvLabel* AvailableSystemLabel = nullptr;
  TAdvLabel* AvailableDestinationLabel = nullptr;
  TAdvLabel* EstimatedValue = nullptr;
  TAdvLabel* AvailableSystemValue = nullptr;
  TAdvLabel* AvailableDestinationValue = nullptr;
  TImage* WarningIcon = nullptr;
  TImage* UnitImage = nullptr;
  TAdvLabel* HorTilesLabel = nullptr;
  TAdvLabel* VerTilesLabel = nullptr;
  TAdvLabel* TilesInfoLabel = nullptr;
  TAdvComboBox* WidthInput = nullptr;
  TAdvComboBox* HeightInput = nullptr;
  TAdvCheckBox* OriginalAspectCheck = nullptr;
  TAdvComboBox* ResolutionInput = nullptr;
  TAdvComboBox* ResolutionUnitInput = nullptr;
  TAdvComboBox* UnitInput = nullptr;
  TAdvCheckBox* PortionCheck = nullptr;
  TAdvEdit* LeftInput = nullptr;
  TAdvEdit* TopInput = nullptr;
  TAdvEdit* RightInput = nullptr;
  TAdvEdit* BottomInput = nullptr;
  TAdvCheckBox* TilesCheck = nullptr;
  TAdvEdit* HorTilesInput = nullptr;
  TAdvEdit* VerTilesInput = nullptr;
  TAdvGroupBox* AntiAliasingGroup = nullptr;
  TAdvLabel* AntiAliasingLabel = nullptr;
  TAdvLabel* DepthLabel = nullptr;
  TAdvLabel* ThresholdLabel = nullptr;
  TAdvLabel* SubdivisionsLabel = nullptr;
  TAdvComboBox* AntiAliasingInput = nullptr;
  TAdvComboBox* DepthInput = nullptr;
  TAdvComboBox* SubdivisionsInput = nullptr;
  TAdvComboBox* ThresholdInput = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvGroupBox* AnimationGroup = nullptr;
  TAdvLabel* FrameRangeLabel = nullptr;
  TAdvLabel* BeginFrameLabel = nullptr;
  TAdvLabel* EndFrameLabel = nullptr;
  TAdvLabel* OffsetLabel = nullptr;
  TAdvLabel* FileNamesLabel = nullptr;
  TAdvLabel* MotionBlurLabel = nullptr;
  TAdvLabel* BlurAmountLabel = nullptr;
  TAdvComboBox* FrameRangeInput = nullptr;
  TAdvEdit* BeginFrameInput = nullptr;
  TAdvEdit* EndFrameInput = nullptr;
  TAdvEdit* OffsetInput = nullptr;
  TAdvComboBox* BlurAmountInput = nullptr;
  TAdvComboBox* MotionBlurInput = nullptr;
  TAdvGroupBox* OptionsGroup = nullptr;
  TAdvCheckBox* ForceLinearCheck = nullptr;
  TAdvCheckBox* GenerateLogCheck = nullptr;
  TAdvCheckBox* OpenFinishedCheck = nullptr;
  TSaveDialog* SaveDialog = nullptr;
  TOpenDialog* OpenDialog = nullptr;

private:
  // The values the controls hold as text or check (paths, checked sets,
  // check boxes), read before a decision that needs them.
  void ReadControls();
  // The values shown by the controls that have no display routine of
  // their own (format, units, choices, checks).
  void ShowChoices();
  // The checked parameter sets' titles.
  std::vector<std::string> CheckedTitles() const;
  void FormatChosen(TExportFormat Format);
  void SizeChanged();
  bool Updating() const { return FUpdating > 0; }

  TRenderDialogValues FValues;
  // Set while the program writes controls, whose notifications then change
  // no values.
  int32_t FUpdating = 0;
};

// --- the entry points -----------------------------------------------------------------
// Each runs the dialog modally and queues its jobs after OK. An exception
// while the jobs are made or added leaves after the dialog is freed; the
// jobs added before it stay queued.

void RenderFractal(TCustomFractal& Document, const std::string& Source);
void RenderParameterEntry(TEntryCollection& Collection, int32_t Index, const std::string& Source);
void RenderFractalFile(const std::string& FileName);
void RenderNamedEntry(const std::string& EntryName, const std::string& FileName);
void RenderParameterFile(const std::string& FileName);
void ShowRenderDialog(const TRenderSubject& Subject);
