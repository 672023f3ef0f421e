/*
 * Turns what the render dialog holds, one TRenderDialogValues record, into render jobs, without
 * touching a window. SetRenderSubject loads the record from an open document or a stored parameter
 * set, the parsers and setters carry typed text into it while keeping size, portion and frame
 * range consistent, and the estimates derive disk and memory needs from it. On OK,
 * CheckRenderDialog weighs the record against a TRenderSystemState and puts its warnings and
 * questions through a callback. QueueRenderJobs then builds the jobs, and it relies on that check
 * having run first, since the check also creates a missing destination folder. Nothing is kept
 * between calls except what the record carries.
 */
#include "ui/FormRender.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFiles.h"
#include "fractal/FracMain.h"
#include "fractal/FracMainActions.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/SysUtils.h"
#include "render/FracRenderManager.h"

namespace fs = std::filesystem;

namespace {

constexpr double CmPerInch = 2.54;
constexpr double InchPerCm = 0.3937007874015748;
// The longest side in pixels, shared by the size validator, the clamp in GetRenderSize and step 4
// of CheckRenderDialog. The messages of that step spell out 100000 as text, so a new value has to
// be entered there too.
constexpr int32_t MaxPortionSide = 100000;
constexpr double Megabyte = 1048576.0;

// The whole text, blanks around it allowed, as a decimal number.
bool ParseNumber(const std::string& Text, double& Value) {
  // from_chars ignores the locale and takes neither blanks nor a leading plus, so both are removed
  // beforehand.
  const std::string T = Trim(Text);
  if (T.empty()) return false;
  const char* First = T.data();
  if (*First == '+') ++First;
  const auto [End, Error] = std::from_chars(First, T.data() + T.size(), Value);
  // The end test refuses trailing text: "2,5" stops at the comma and fails. The isfinite test is
  // needed because from_chars accepts "inf" and "nan". Value may already be overwritten when the
  // result is false, as with "5x", so the callers here that need the old value parse into a local.
  return Error == std::errc() && End == T.data() + T.size() && std::isfinite(Value);
}

bool ParseInteger(const std::string& Text, int32_t& Value) { return TryStrToInt(Trim(Text), Value); }

// The result includes the dot, ".png" for "fern.png", and is empty for a name without one; the
// extensions in the format table are compared in that form.
std::string Extension(const std::string& Name) { return fs::path(Name).extension().string(); }

// Case is ignored. The second extension counts only when it is not empty, otherwise a name without
// an extension would match every format that has just one.
bool HasFormatExtension(const std::string& Ext, TExportFormat Format) {
  const TExportFormatInfo& Info = GetExportFormatInfo(Format);
  return SameText(Ext, Info.Extension) || (*Info.SecondExtension && SameText(Ext, Info.SecondExtension));
}

}  // namespace

// --- units -----------------------------------------------------------------------

bool ParseRenderNumber(const std::string& Text, double& Value) { return ParseNumber(Text, Value); }

// Converts typed text to pixels. 8.5 inches at 300 pixels per inch give 2550, and 10 cm give 10 *
// 300 / 2.54 = 1181.1, rounded to 1181. In pixels the text must be a whole number. Zero and
// negative results pass here; IsValidRenderSize refuses them.
bool ParseRenderSize(const std::string& Text, TRenderSizeUnit Unit, double Resolution, int32_t& Pixels) {
  if (Unit == ruPixels) return ParseInteger(Text, Pixels);
  double Value = 0;
  if (!ParseNumber(Text, Value)) return false;
  const double P = Unit == ruInch ? Value * Resolution : Value * Resolution / CmPerInch;
  // Tested before rounding, because a value beyond 32 bits can't be cast back. Written as a
  // negated comparison so that a NaN fails as well.
  if (!(std::fabs(P) < 2147483647.0)) return false;
  Pixels = static_cast<int32_t>(std::lround(P));
  return true;
}

std::string ShowRenderSize(int32_t Pixels, TRenderSizeUnit Unit, double Resolution) {
  switch (Unit) {
    case ruInch: return FloatToShortStr(Pixels / Resolution);
    case ruCm: return FloatToShortStr(Pixels * CmPerInch / Resolution);
    default: return IntToStr(Pixels);
  }
}

// The resolution is held in pixels per inch whatever unit is shown, so 100 pixels per cm become
// 254. The range is left to IsValidRenderResolution.
bool ParseRenderResolution(const std::string& Text, TRenderResolutionUnit Unit, double& PixelsPerInch) {
  double Value = 0;
  if (!ParseNumber(Text, Value)) return false;
  PixelsPerInch = Unit == rrPixelsPerCm ? Value * CmPerInch : Value;
  return true;
}

std::string ShowRenderResolution(double PixelsPerInch, TRenderResolutionUnit Unit) {
  return FloatToShortStr(Unit == rrPixelsPerCm ? PixelsPerInch * InchPerCm : PixelsPerInch);
}

// Keeps the user's own text as long as it still means the same pixel count. "10" cm at 300 pixels
// per inch parses to 1181 and stays "10" instead of turning into 9.999 while the user types. Text
// that fails to parse is replaced.
std::string RenderSizeText(const std::string& Current, int32_t Pixels, TRenderSizeUnit Unit, double Resolution) {
  int32_t Parsed = 0;
  if (ParseRenderSize(Current, Unit, Resolution, Parsed) && Parsed == Pixels) return Current;
  return ShowRenderSize(Pixels, Unit, Resolution);
}

// The same rule as RenderSizeText for the resolution. The comparison is exact because the same
// text parsed in the same unit gives the same double again.
std::string RenderResolutionText(const std::string& Current, double PixelsPerInch, TRenderResolutionUnit Unit) {
  double Parsed = 0;
  if (ParseRenderResolution(Current, Unit, Parsed) && Parsed == PixelsPerInch) return Current;
  return ShowRenderResolution(PixelsPerInch, Unit);
}

// --- validators -------------------------------------------------------------------

bool IsValidRenderSize(const std::string& Text, TRenderSizeUnit Unit, double Resolution) {
  // The limits apply to the converted pixels, not to the typed number: 0.001 inch at 300 pixels
  // per inch rounds to 0 and is refused.
  int32_t P = 0;
  return ParseRenderSize(Text, Unit, Resolution, P) && P >= 1 && P <= MaxPortionSide;
}
bool IsValidRenderResolution(const std::string& Text, TRenderResolutionUnit Unit) {
  // The limits are in pixels per inch for both units, so 4000 per cm, which is 10160 per inch, is
  // refused.
  double P = 0;
  return ParseRenderResolution(Text, Unit, P) && P >= 1 && P <= 10000;
}
bool IsValidRenderThreshold(const std::string& Text) {
  double V = 0;
  return ParseNumber(Text, V) && V >= 0 && V <= 3;
}
bool IsValidRenderDepth(const std::string& Text) {
  int32_t V = 0;
  return ParseInteger(Text, V) && V >= 0 && V <= 4;
}
bool IsValidRenderBlurAmount(const std::string& Text) {
  double V = 0;
  return ParseNumber(Text, V) && V >= 0 && V <= 1000;
}
bool IsValidRenderFrame(const std::string& Text) {
  int32_t V = 0;
  return ParseInteger(Text, V) && V > 0;
}
bool IsValidRenderTiles(const std::string& Text) {
  // The same 1 to 9 that SerializeRenderDialog clamps stored tile counts to; keep the two in step.
  int32_t V = 0;
  return ParseInteger(Text, V) && V >= 1 && V <= 9;
}
bool IsValidRenderInteger(const std::string& Text) {
  // Any 32-bit integer passes, negative ones included. How portion edges relate to each other is
  // judged in CheckRenderDialog, as one field can't tell.
  int32_t V = 0;
  return ParseInteger(Text, V);
}

// --- the values' rules --------------------------------------------------------------

namespace {
// The portion becomes the whole image again, because edges chosen for the old size need not fit
// the new one.
void ResetPortion(TRenderDialogValues& V) { V.Portion = TRenderPortion{0, 0, V.Width, V.Height}; }
// A parameter file can hold sets of differing aspects, so width and height are tied together only
// for a single subject.
bool Coupled(const TRenderDialogValues& V) { return !V.ParameterFileMode && V.OriginalAspect; }
}  // namespace

// With the aspect kept, the height follows: width 640 at an aspect of 4/3 gives 480. Aspect is a
// divisor here, which is why SetRenderSubject replaces unusable values by 1. The portion is reset
// even when the width is unchanged.
void SetRenderWidth(TRenderDialogValues& V, int32_t Width) {
  V.Width = Width;
  if (Coupled(V)) V.Height = static_cast<int32_t>(std::lround(Width / V.Aspect));
  ResetPortion(V);
}

// Fits the height to the aspect, for instance after a new subject was set. It calls SetRenderWidth
// only when the height is really off, since that call would discard the user's portion.
void MatchRenderAspect(TRenderDialogValues& V) {
  if (Coupled(V) && V.Height != static_cast<int32_t>(std::lround(V.Width / V.Aspect))) SetRenderWidth(V, V.Width);
}

void SetRenderHeight(TRenderDialogValues& V, int32_t Height) {
  V.Height = Height;
  if (Coupled(V)) V.Width = static_cast<int32_t>(std::lround(Height * V.Aspect));
  ResetPortion(V);
}

// Begin and end push each other, so the range is not left reversed: with 1 to 10 set, a begin
// frame of 20 moves the end to 20 as well. SetRenderEndFrame does the same downwards.
void SetRenderBeginFrame(TRenderDialogValues& V, int32_t Frame) {
  V.BeginFrame = Frame;
  V.EndFrame = std::max(V.EndFrame, V.BeginFrame);
}

void SetRenderEndFrame(TRenderDialogValues& V, int32_t Frame) {
  V.EndFrame = Frame;
  V.BeginFrame = std::min(V.BeginFrame, V.EndFrame);
}

// The size that is really rendered, the portion's when one is enabled. The estimates and limits
// build on it.
void GetRenderSize(const TRenderDialogValues& V, int32_t& Width, int32_t& Height) {
  if (V.PortionEnabled) {
    // 64-bit differences: the edges are any integers the user typed.
    const int64_t W = int64_t(V.Portion.Right) - V.Portion.Left;
    const int64_t H = int64_t(V.Portion.Bottom) - V.Portion.Top;
    // Reversed edges count as 0 and oversized ones as 100000, so the products built from this stay
    // in range. Because the clamp hides such input, CheckRenderDialog tests the edges themselves.
    Width = static_cast<int32_t>(std::clamp<int64_t>(W, 0, MaxPortionSide));
    Height = static_cast<int32_t>(std::clamp<int64_t>(H, 0, MaxPortionSide));
  } else {
    Width = V.Width;
    Height = V.Height;
  }
}

// The number of colour channels over all images and frames, the multiplier of the size estimate.
// Three checked animations of 100 frames with transparency give 3 * 4 * 100 = 1200. Zero means
// that nothing is selected, and CheckRenderDialog relies on this.
int32_t GetRenderSizeFactor(const TRenderDialogValues& V) {
  const int32_t Images = V.ParameterFileMode ? V.CheckedImages : 1;
  // A fourth channel is counted only if the format can store transparency and the setting asks for
  // it; the setting may still be on from another format.
  const bool Alpha = GetExportFormatInfo(V.Format).Options.Contains(eoTransparency) && V.Settings.SaveTransparency;
  int32_t Factor = Images * (Alpha ? 4 : 3);
  // A single frame adds no factor, nor does a parameter file restricted to stills.
  if (V.Animated && !(V.ParameterFileMode && V.FileType == ftOnlyStills)) {
    if (V.FrameRange == frEntireAnimation)
      Factor *= V.FrameCount;
    else if (V.FrameRange == frCustom)
      Factor *= V.EndFrame - V.BeginFrame + 1;
  }
  return Factor;
}

// An estimate in megabytes that takes 0.6 bytes per channel. One 640 by 480 still without
// transparency gives 307200 * 0.6 * 3 / 1048576, about 0.5 MB.
double GetRenderEstimatedSize(const TRenderDialogValues& V) {
  int32_t W = 0, H = 0;
  GetRenderSize(V, W, H);
  return double(W) * double(H) * 0.6 * GetRenderSizeFactor(V) / Megabyte;
}

// A negative amount stands for unknown, as FreeMegabytes returns it, and shows as empty text.
std::string RenderMegabytesText(double MB) { return MB < 0 ? std::string() : Format("%.1f MB", {MB}); }

// Compares the image at four bytes per pixel with the 2 GB limit: 23170 by 23170 still passes,
// 23171 by 23171 does not. Tiles reduce the amount only if the fractal can render portions;
// otherwise the whole image counts. The max calls guard against dividing by zero.
bool IsRenderTooLarge(const TRenderDialogValues& V) {
  int32_t W = 0, H = 0;
  GetRenderSize(V, W, H);
  int64_t Bytes = 0;
  if (V.PortionAllowed && V.TilesEnabled())
    Bytes = int64_t(W / std::max(V.HorTiles, 1)) * int64_t(H / std::max(V.VerTiles, 1)) * 4;
  else
    Bytes = int64_t(W) * int64_t(H) * 4;
  return Bytes >= 2147483647;
}

namespace {
// Returns -1 when the folder is empty or the query fails. Callers treat this as unknown, not as a
// full disk.
double FreeMegabytes(const std::string& Folder) {
  uint64_t Free = 0, Total = 0;
  if (Folder.empty() || !GetDiskFreeSpaceEx(Folder, Free, Total, nullptr)) return -1;
  return double(Free) / Megabyte;
}
std::string DestinationFolderOf(const TRenderDialogValues& V) {
  if (V.ParameterFileMode) return V.DestinationFolder;
  return fs::path(V.DestinationFile).parent_path().string();
}
}  // namespace

TRenderSystemState QueryRenderSystemState(const TRenderDialogValues& V, const std::string& SystemFolder) {
  TRenderSystemState S;
  // The nearest existing folder: a destination folder is made only by OK.
  fs::path Dest = DestinationFolderOf(V);
  // The loop climbs until a folder exists. It also ends at the root, which is its own parent, and
  // at an empty path, for which the free space stays unknown. The error code keeps an unreadable
  // folder from throwing.
  std::error_code Error;
  while (!Dest.empty() && !fs::is_directory(Dest, Error) && Dest != Dest.parent_path()) Dest = Dest.parent_path();
  S.DestinationFree = FreeMegabytes(Dest.string());
  S.SystemFree = FreeMegabytes(SystemFolder);
  // Neither path has a drive prefix, so both count as the same drive and
  // each value is halved (an unknown -1 stays unknown).
  if (S.DestinationFree >= 0) S.DestinationFree /= 2;
  if (S.SystemFree >= 0) S.SystemFree /= 2;
  S.PhysicalMemory = double(GetPhysicalMemorySize()) / Megabyte;
  return S;
}

// Decides the passive warning, which differs from the question in step 5 of CheckRenderDialog: an
// unknown destination keeps it hidden, so it doesn't light up before a usable path is entered. An
// unknown system folder (-1) lies below any estimate and shows it.
bool RenderWarningVisible(const TRenderDialogValues& V, const TRenderSystemState& S) {
  const double Estimate = GetRenderEstimatedSize(V);
  return S.DestinationFree >= 0 && Estimate >= 0 && (Estimate > S.DestinationFree || Estimate > S.SystemFree);
}

// The presets as depth, subdivisions and threshold; any choice from 4 on uses the custom fields.
// Subdivisions is an index, not a count: CreateRenderJob maps 1 to aa3x3 and anything else to
// aa2x2.
TRenderAntiAliasing GetRenderAntiAliasing(const TRenderDialogValues& V) {
  switch (V.AntiAliasing) {
    case 0: return {0, 0, 0};
    case 1: return {1, 0, 0.3};
    case 2: return {1, 1, 0.1};
    case 3: return {1, 1, 0};
    default: return {V.CustomDepth, V.CustomSubdivisions, V.CustomThreshold};
  }
}

// The choice indexes the table, so choice 2 gives 0.5. RenderCustomChoice is the only upper bound
// and must not exceed the number of entries. Any other choice takes the custom amount.
double GetRenderMotionBlur(const TRenderDialogValues& V) {
  static const double Amounts[] = {0, 0.25, 0.5, 1.0};
  return V.MotionBlur >= 0 && V.MotionBlur < RenderCustomChoice ? Amounts[V.MotionBlur] : V.CustomBlur;
}

std::string RenderTileLetter(int32_t Column) {
  // Bijective base 26: 1 = A, 26 = Z, 27 = AA.
  std::string Letters;
  // Subtracting 1 before both the remainder and the division is what leaves out a zero digit: 28
  // gives B and then A, read as "AB". A column of 0 or less gives empty text.
  for (int32_t N = Column; N > 0; N = (N - 1) / 26) Letters.insert(Letters.begin(), char('A' + (N - 1) % 26));
  return Letters;
}

// The last tile is named by its column letter and row number: 3 by 2 tiles run from A1 to C2, as
// CreateRenderJobs names them.
std::string RenderTilesText(int32_t HorTiles, int32_t VerTiles) {
  if (HorTiles * VerTiles < 2) return "1 tile, numbered A1";
  return Format("%d tiles, numbered from A1 to %s%d", {HorTiles * VerTiles, RenderTileLetter(HorTiles), VerTiles});
}

// A preview of the file names. A parameter file has no single name to show, so "Fractal" with the
// format's extension stands in.
std::string RenderFileNamesText(const TRenderDialogValues& V) {
  const std::string Base = V.ParameterFileMode ? "Fractal" + std::string(GetExportFormatInfo(V.Format).Extension)
                                               : fs::path(V.DestinationFile).filename().string();
  // A movie holds all its frames in one file, so no frame number is added.
  if (V.Format == efMovie) return Base;
  int32_t First = 1;
  if (V.FrameRange == frSingleFrame)
    First = V.CurrentFrame;
  else if (V.FrameRange == frCustom)
    First = V.BeginFrame;
  const int32_t Last =
      V.FrameRange == frSingleFrame ? First : (V.FrameRange == frCustom ? V.EndFrame : V.FrameCount);
  std::string Names;
  // Lists at most eleven names: for frames 1 to 100 it ends with frame 11.
  for (int32_t F = First; F <= std::min(Last, First + 10); ++F) {
    if (!Names.empty()) Names += ", ";
    Names += V.Settings.GetFrameFileName(Base, F);
  }
  return Names;
}

// --- formats and names ----------------------------------------------------------------

std::string MatchRenderExtension(const std::string& Name, TExportFormat Format) {
  // An accepted second extension is kept as typed. Otherwise everything from the last dot on is
  // replaced, so "fern.v2" loses its ".v2".
  if (Name.empty() || HasFormatExtension(Extension(Name), Format)) return Name;
  return fs::path(Name).replace_extension(GetExportFormatInfo(Format).Extension).string();
}

// The first format in enum order that knows the extension wins. Without a match Format keeps its
// value, so the caller's choice stands.
bool RenderFormatOfName(const std::string& Name, TExportFormat& Format) {
  const std::string Ext = Extension(Name);
  if (Ext.empty()) return false;
  for (int32_t F = 0; F < ExportFormatCount; ++F)
    if (HasFormatExtension(Ext, TExportFormat(F))) {
      Format = TExportFormat(F);
      return true;
    }
  return false;
}

// Looks for names that begin with the stem and end with the extension, since frames and tiles add
// text between the two. "fern.png" finds "fern A1.png", but "fernery.png" too, hence the careful
// "might" in the question asked.
bool RenderDestinationMayExist(const std::string& Dest) {
  const fs::path P(Dest);
  const std::string Stem = P.stem().string(), Ext = P.extension().string();
  const fs::path Folder = P.has_parent_path() ? P.parent_path() : fs::path(".");
  std::error_code Error;
  // A folder that can't be read sets Error, and the loop ends with nothing found instead of
  // throwing.
  for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
    const std::string Name = It->path().filename().string();
    // The length test comes first: it keeps the subtraction below from wrapping around and stops
    // stem and extension from matching the same characters.
    if (Name.size() >= Stem.size() + Ext.size() && Name.compare(0, Stem.size(), Stem) == 0 &&
        Name.compare(Name.size() - Ext.size(), Ext.size(), Ext) == 0)
      return true;
  }
  return false;
}

std::vector<bool> CheckRenderImages(TRenderFileSelect Mode, const std::vector<std::string>& Titles,
                                    const std::string& Folder, TExportFormat Format,
                                    const std::vector<bool>& Current) {
  // Every set starts checked, which is already the answer for the mode that renders all of them.
  std::vector<bool> Checks(Titles.size(), true);
  if (Mode == fsSelect) {
    // The user's own checks are kept by position. If the list has grown, the new entries start
    // unchecked.
    Checks = Current;
    Checks.resize(Titles.size(), false);
  } else if (Mode == fsSkipExisting) {
    const fs::path Base(Folder);
    for (size_t I = 0; I < Titles.size(); ++I) {
      std::error_code Error;
      // A set is unchecked when a file named after its title is already in the folder. The title
      // is turned into a valid file name first, as it may contain characters a path can't hold.
      Checks[I] = !fs::exists(Base / (MakeValidFileName(Titles[I]) + GetExportFormatInfo(Format).Extension), Error);
    }
  }
  return Checks;
}

// --- OK ---------------------------------------------------------------------------------

namespace {

// A destination the job can write: an absolute path naming a file (not a
// folder) in an existing folder. A file that is not there yet is created
// and deleted again, the one test of a valid name that every file system
// answers the same way; one that is there must be a file the job may
// replace.
bool CanWriteDestination(const std::string& Name) {
  const fs::path Path(Name);
  if (Name.empty() || !Path.is_absolute() || !Path.has_filename()) return false;
  std::error_code Error;
  if (!fs::is_directory(Path.parent_path(), Error)) return false;
  // An existing file has to be settled before the probe below, because opening it with "wb" would
  // empty it.
  if (fs::exists(Path, Error)) return fs::is_regular_file(Path, Error) && access(Name.c_str(), W_OK) == 0;
  if (FILE* F = std::fopen(Name.c_str(), "wb")) {
    std::fclose(F);
    // The probe must be gone before CheckRenderDialog looks for existing files, or it would be
    // found there and raise the question about replacing.
    fs::remove(Path, Error);
    return true;
  }
  return false;
}

// Names the control to focus and returns false, so that a refusal is a single return statement in
// CheckRenderDialog.
bool Fail(TRenderControl Control, TRenderControl& Focus) {
  Focus = Control;
  return false;
}

}  // namespace

bool CheckRenderDialog(const TRenderDialogValues& V, const TRenderSystemState& S, const TRenderAsk& Ask,
                       TRenderControl& Focus) {
  // The checks run in a fixed order and the first refusal ends them. Focus stays rcNone where no
  // single field is to blame, as when the user declines a disk or memory question.
  Focus = rcNone;
  auto Warn = [&](const std::string& Text) { Ask(TRenderAlert{raWarning, Text, ""}); };
  auto Confirm = [&](const std::string& Text, const char* Caption) {
    return Ask(TRenderAlert{raConfirmation, Text, Caption});
  };
  // 1.
  if (!V.ParameterFileMode) {
    // Checked before the question about existing files: an empty name would
    // match every file of the working folder, and a job whose file cannot
    // be written calculates for nothing.
    if (!CanWriteDestination(V.DestinationFile)) {
      Warn("Please enter a valid destination file first.");
      return Fail(rcDestinationFileInput, Focus);
    }
    if (RenderDestinationMayExist(V.DestinationFile) &&
        !Confirm("The destination file(s) might already exist.\rDo you want to replace them?", "Replace"))
      return Fail(rcDestinationFileInput, Focus);
  } else {
    // 2.
    std::error_code Error;
    if (V.ParameterFile.empty() || !fs::is_regular_file(V.ParameterFile, Error)) {
      Warn("Please enter the name of an existing parameter file.");
      return Fail(rcParameterFileInput, Focus);
    }
    // The factor starts from the number of checked images, so it is 0 when none is checked.
    if (GetRenderSizeFactor(V) == 0) {
      Warn("Please select at least one parameter set to render.");
      return Fail(rcFileSelectInput, Focus);
    }
    // A missing folder is created in the branch below, with its parents, and remains even if a
    // later step refuses. The error code is tested there, not the return value, which only tells
    // whether something new was made.
    if (fs::is_directory(V.DestinationFolder, Error)) {
      if (!Confirm("The destination folder already exists.\rDo you want to replace existing files in this folder?",
                   "Replace"))
        return Fail(rcDestinationFolderInput, Focus);
    } else if (V.DestinationFolder.empty() || (fs::create_directories(V.DestinationFolder, Error), Error)) {
      Warn(Format("The directory '%s' could not be created.", {V.DestinationFolder}));
      return Fail(rcDestinationFolderInput, Focus);
    }
  }
  // 3.
  if (IsRenderTooLarge(V)) {
    Warn("The size of the image (or the size of individual tiles) exceeds 2 GB.\rEither decrease the size, or split "
         "the image into more tiles.");
    return Fail(rcWidthInput, Focus);
  }
  // 4.
  if (V.PortionEnabled) {
    // The edges are tested directly because GetRenderSize clamps them. A portion 200000 wide and
    // 5000 high counts as 100000 * 5000 * 4 bytes in step 3, passes the 2 GB limit and is caught
    // only here.
    const TRenderPortion& P = V.Portion;
    if (P.Left >= P.Right) {
      Warn("The left edge of the portion to be rendered must be smaller than the right edge.");
      return Fail(rcLeftInput, Focus);
    }
    if (int64_t(P.Right) - P.Left > MaxPortionSide) {
      Warn("The width of the portion to be rendered must not exceed 100000 pixels.");
      return Fail(rcLeftInput, Focus);
    }
    if (P.Top >= P.Bottom) {
      Warn("The top edge of the portion to be rendered must be smaller than the bottom edge.");
      return Fail(rcTopInput, Focus);
    }
    if (int64_t(P.Bottom) - P.Top > MaxPortionSide) {
      Warn("The height of the portion to be rendered must not exceed 100000 pixels.");
      return Fail(rcTopInput, Focus);
    }
  }
  // 5. An unknown free space (-1) lies below any estimate: the question
  // comes up, as it should when nothing is known about the disk.
  const double Estimate = GetRenderEstimatedSize(V);
  if ((S.DestinationFree < Estimate || S.SystemFree < Estimate) &&
      !Confirm("Korvexalinth might run out of disk space in the destination folder or the system folder while "
               "rendering.\rDo you want to continue anyway?",
               "Continue"))
    return false;
  // 6.
  if (V.Animated && V.MotionBlur != RenderMotionBlurOff) {
    int32_t W = 0, H = 0;
    GetRenderSize(V, W, H);
    // Megabytes at 32 bytes per pixel: 8192 by 4096 needs 1024 MB, so the question comes up below
    // about 1138 MB of physical memory. The full size is used even when tiles are enabled.
    const double Needed = double(W) * double(H) / 32768.0;
    if (Needed > 0.9 * S.PhysicalMemory &&
        !Confirm("Korvexalinth might run out of memory when performing motion blur at this size.\rDo you want to "
                 "continue anyway?",
                 "Continue"))
      return false;
    if (V.TilesEnabled() &&
        !Confirm("Motion blur will not be calculated accurately when the image is split into tiles.\rYou should "
                 "either disable motion blur or uncheck the Split into tiles option.\r\rDo you want to continue "
                 "anyway?",
                 "Continue"))
      return false;
  }
  // 7.
  if (V.TilesEnabled() && !V.PortionAllowed &&
      !Confirm("This fractal cannot be split into tiles efficiently because it uses formulas\r(such as Flame "
               "Fractals) that do not allow rendering a portion of the image only.\rYou should uncheck the Split "
               "into tiles option.\r\rDo you want to continue anyway?",
               "Continue"))
    return false;
  return true;
}

// --- jobs ---------------------------------------------------------------------------------

std::unique_ptr<TRenderJob> CreateRenderJob(const TRenderDialogValues& V, const std::string& ParameterText) {
  // Builds one job for the whole image or the enabled portion. CreateRenderJobs calls it once per
  // tile and then replaces portion, destination and name.
  auto Job = std::make_unique<TRenderJob>();
  Job->SetMode(V.ParameterFileMode ? rmParameterFile : rmParameters);
  Job->SetFormat(V.Format);
  Job->SetRequestedWidth(V.Width);
  Job->SetRequestedHeight(V.Height);
  const TRenderAntiAliasing AA = GetRenderAntiAliasing(V);
  Job->GetAntiAliasing().SetDepth(AA.Depth);
  Job->GetAntiAliasing().SetSubdivisions(AA.Subdivisions == 1 ? aa3x3 : aa2x2);
  Job->GetAntiAliasing().SetThreshold(AA.Threshold);
  Job->SetResolution(V.Resolution);
  Job->SetRequestedPortion(V.PortionEnabled ? V.Portion : TRenderPortion{0, 0, V.Width, V.Height});
  Job->GetExportSettings().Assign(V.Settings);
  // Has to follow Assign, which would otherwise overwrite the restricted settings with the
  // dialog's full set.
  Job->GetExportSettings().RestrictToFormat(V.Format);
  TRenderOptions Options;
  if (V.OriginalAspect) Options.Include(roOriginalAspectRatio);
  if (V.ForceLinear) Options.Include(roForceLinear);
  if (V.GenerateLog) Options.Include(roGenerateLog);
  if (V.Animated) {
    // The begin and end frames are handed over for every range. The options tell the ranges apart:
    // a custom range is the one that sets neither roSingleFrame nor roEntireAnimation.
    Job->SetCustomFirstFrame(V.BeginFrame);
    Job->SetCustomLastFrame(V.EndFrame);
    if (V.FrameRange == frSingleFrame) Options.Include(roSingleFrame);
    if (V.FrameRange == frEntireAnimation) Options.Include(roEntireAnimation);
    Job->SetMotionBlur(GetRenderMotionBlur(V));
  } else {
    // A still is rendered as the single frame 1 without blur, whatever frame range or blur the
    // dialog remembers from an animation.
    Job->SetCustomFirstFrame(1);
    Job->SetCustomLastFrame(1);
    Job->SetMotionBlur(0);
    Options.Include(roSingleFrame);
  }
  Job->SetParameterText(ParameterText);
  if (V.ParameterFileMode) {
    Job->SetDestination(V.DestinationFolder);
    Job->SetSource(V.ParameterFile);
    Job->SetJobName(fs::path(V.ParameterFile).filename().string());
    if (V.FileType == ftOnlyStills) Options.Include(roOnlyStills);
    if (V.FileType == ftOnlyAnimations) Options.Include(roOnlyAnimations);
  } else {
    Job->SetDestination(V.DestinationFile);
    Job->SetSource(V.Source);
    Job->SetJobName(fs::path(V.DestinationFile).stem().string());
    if (V.OpenFinished) Options.Include(roOpenFinished);
  }
  Job->SetOptions(Options);
  return Job;
}

std::vector<std::unique_ptr<TRenderJob>> CreateRenderJobs(const TRenderDialogValues& V,
                                                          const std::string& ParameterText) {
  std::vector<std::unique_ptr<TRenderJob>> Jobs;
  if (!V.TilesEnabled()) {
    Jobs.push_back(CreateRenderJob(V, ParameterText));
    return Jobs;
  }
  // Whole-number division: a width of 1000 in 3 columns gives 333. The last column and row run to
  // the image's edge instead, so the tiles cover 0 to 333, 333 to 666 and 666 to 1000 without a
  // gap.
  const int32_t TileWidth = V.Width / V.HorTiles, TileHeight = V.Height / V.VerTiles;
  const fs::path Dest(V.DestinationFile);
  for (int32_t R = 1; R <= V.VerTiles; ++R)
    for (int32_t C = 1; C <= V.HorTiles; ++C) {
      // Each tile is a full job of its own. A portion set in the dialog is replaced here, so tiles
      // divide the whole image.
      auto Job = CreateRenderJob(V, ParameterText);
      Job->SetRequestedPortion(TRenderPortion{(C - 1) * TileWidth, (R - 1) * TileHeight,
                                              C == V.HorTiles ? V.Width : C * TileWidth,
                                              R == V.VerTiles ? V.Height : R * TileHeight});
      // Column letter and row number, set between stem and extension: the second tile of the first
      // row of "fern.png" is "fern B1.png". RenderDestinationMayExist recognizes such names.
      const std::string Suffix = Format(" %s%d", {RenderTileLetter(C), R});
      Job->SetDestination((Dest.parent_path() / (Dest.stem().string() + Suffix + Dest.extension().string())).string());
      Job->SetJobName(Job->GetJobName() + Suffix);
      Jobs.push_back(std::move(Job));
    }
  return Jobs;
}

void QueueRenderJobs(const TRenderDialogValues& V, const std::string& ParameterText, TRenderManager& Manager) {
  // Made one at a time: a failure leaves the jobs added before it queued.
  if (!V.TilesEnabled()) {
    Manager.AddJob(CreateRenderJob(V, ParameterText));
    return;
  }
  for (auto& Job : CreateRenderJobs(V, ParameterText)) Manager.AddJob(std::move(Job));
}

// --- remembered choices ---------------------------------------------------------------

void SerializeRenderDialog(TRenderDialogValues& V, TSettingSerializer* S) {
  // Holds a stored choice within its enum before the cast: with three choices, a stored 99 becomes
  // 2 and a negative number 0.
  auto Index = [S](const char* Key, int32_t Value, int32_t Default, int32_t Count) {
    return std::clamp(S->SerializeInteger(Key, Value, Default), 0, Count - 1);
  };
  V.Settings.Serialize(S);
  V.Format = TExportFormat(Index("FileFormat", V.Format, efPNG, ExportFormatCount));
  // At least 1, so that a damaged setting can't give an empty image. The size must be read before
  // the portion, whose right and bottom edges default to it.
  V.Width = std::max(S->SerializeInteger("ImageWidth", V.Width, 640), 1);
  V.Height = std::max(S->SerializeInteger("ImageHeight", V.Height, 480), 1);
  V.SizeUnit = TRenderSizeUnit(Index("ImageUnits", V.SizeUnit, ruPixels, 3));
  V.Resolution = double(S->SerializeFloat("Resolution", V.Resolution, 300.0));
  V.ResolutionUnit = TRenderResolutionUnit(Index("ResolutionUnits", V.ResolutionUnit, rrPixelsPerInch, 2));
  V.FrameRange = TRenderFrameRange(Index("FrameRange", V.FrameRange, frEntireAnimation, 3));
  V.BeginFrame = std::max(S->SerializeInteger("BeginFrame", V.BeginFrame, 1), 1);
  // Read after BeginFrame and raised to it: a stored 50 to 20 becomes 50 to 50, the same rule as
  // in SetRenderBeginFrame.
  V.EndFrame = std::max(S->SerializeInteger("EndFrame", V.EndFrame, 100), V.BeginFrame);
  V.MotionBlur = Index("MotionBlur", V.MotionBlur, 2, RenderCustomChoice + 1);
  V.CustomBlur = double(S->SerializeFloat("MotionBlurAmount", V.CustomBlur, 0.5));
  V.AntiAliasing = Index("AntiAliasing", V.AntiAliasing, 2, RenderCustomChoice + 1);
  V.CustomThreshold = double(S->SerializeFloat("Threshold", V.CustomThreshold, 0.1));
  V.CustomDepth = S->SerializeInteger("Depth", V.CustomDepth, 1);
  V.CustomSubdivisions = Index("Subdivisions", V.CustomSubdivisions, 1, 2);
  V.ForceLinear = S->SerializeBool("ForceLinear", V.ForceLinear, false);
  V.GenerateLog = S->SerializeBool("GenerateLog", V.GenerateLog, true);
  V.OpenFinished = S->SerializeBool("OpenFinished", V.OpenFinished, false);
  V.FileType = TRenderFileType(Index("TypeOption", V.FileType, ftStillsAndAnimations, 3));
  V.FileSelect = TRenderFileSelect(Index("SelectOption", V.FileSelect, fsAll, 3));
  V.PortionEnabled = S->SerializeBool("PortionEnabled", V.PortionEnabled, false);
  V.Portion.Left = S->SerializeInteger("PortionLeft", V.Portion.Left, 0);
  V.Portion.Top = S->SerializeInteger("PortionTop", V.Portion.Top, 0);
  V.Portion.Right = S->SerializeInteger("PortionRight", V.Portion.Right, V.Width);
  V.Portion.Bottom = S->SerializeInteger("PortionBottom", V.Portion.Bottom, V.Height);
  V.TilesChecked = S->SerializeBool("TilesEnabled", V.TilesChecked, false);
  // At least 1, because CreateRenderJobs divides by both tile counts.
  V.HorTiles = std::clamp(S->SerializeInteger("HorTiles", V.HorTiles, 2), 1, 9);
  V.VerTiles = std::clamp(S->SerializeInteger("VerTiles", V.VerTiles, 2), 1, 9);
  V.OriginalAspect = S->SerializeBool("OriginalAspect", V.OriginalAspect, true);
}

int32_t GetRenderCapabilities(TCustomFractal& Document) {
  int32_t Result = 0;
  if (HasAnimationKeys(Document)) Result |= RenderCapabilityAnimated;
  // Allowed starts true and is handed to the query that visits the layers, so a document without
  // layers can render portions.
  bool Allowed = true;
  TLayerQueryRenderAllowed Query(Allowed);
  Document.GetLayers().Enumerate(Query);
  if (Allowed) Result |= RenderCapabilityPortions;
  return Result;
}

// --- what a dialog renders ---------------------------------------------------------------

TRenderSubject RenderSubjectOfDocument(TCustomFractal& Document, const std::string& Source) {
  TRenderSubject S;
  // The parameters are written out now, so the job renders the document as it is at this moment.
  // Finish has to come before the text is taken as an entry.
  TParWriter Writer;
  Document.WritePar(Writer, TFractalSaveOptions{});
  Writer.Finish();
  S.ParameterText = Writer.GetAsEntry(MakeEntryName(Document.GetTitle()), ecUncompressed);
  S.Title = Document.GetTitle();
  S.Source = Source;
  // The cast makes this a floating-point division, and a height of 0 counts as 1.
  S.Aspect = double(Document.GetImageWidth()) / std::max(Document.GetImageHeight(), 1);
  TAnimationController& Controller = Document.GetAnimationController();
  S.CurrentFrame = Controller.GetCurrentFrame();
  S.FrameCount = Controller.GetFrameCount();
  S.Capabilities = GetRenderCapabilities(Document);
  return S;
}

TRenderSubject RenderSubjectOfEntry(TEntryCollection& Collection, int32_t Index, const std::string& Source) {
  TRenderSubject S;
  S.Source = Source;
  {
    // The job's own reading: formulas that fail to compile or parameters
    // that are missing are collected by the reader, so the dialog still
    // opens for a set that renders with warnings.
    auto Document = MakeFractal<TRenderFractal>();
    auto Reader = TRenderParReader::Create<TRenderParReader>(Collection, Index);
    // flLoadImageSize makes the reading include the stored image size, from which the aspect is
    // taken below.
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    S.Title = Document->GetTitle();
    S.Aspect = double(Document->GetStoredWidth()) / std::max(Document->GetStoredHeight(), 1);
    TAnimationController& Controller = Document->GetAnimationController();
    S.CurrentFrame = Controller.GetCurrentFrame();
    S.FrameCount = Controller.GetFrameCount();
    S.Capabilities = GetRenderCapabilities(*Document);
  }
  // The text is copied from the collection, not written again by the temporary document, which is
  // already gone here. The set thus keeps its stored form and compression.
  TEntryWriter Writer;
  {
    // The guard spans both fetching the entry and copying it, since GetEntry hands out a pointer
    // into the collection.
    TEntryReadGuard Guard(Collection);
    Writer.CopyEntry(*Collection.GetEntry(Index), ecKeepCompression);
  }
  S.ParameterText = Writer.GetText();
  return S;
}

TRenderSubject RenderSubjectOfFractalFile(const std::string& FileName) {
  // Entries owns the collection and must outlive the call below, which reads from it. Only the
  // first entry is used.
  std::unique_ptr<TEntryReader> Entries = ReadFractalFileEntries(FileName);
  if (Entries == nullptr || Entries->GetCount() == 0)
    throw Exception(Format("Could not read '%s'. The file is corrupted.", {FileName}));
  return RenderSubjectOfEntry(*Entries, 0, FileName);
}

bool RenderSubjectOfNamedEntry(const std::string& EntryName, const std::string& FileName, TRenderSubject& Subject) {
  // A file that can't be opened and a name not found in it both return false and leave Subject as
  // it was.
  TEntryFileHandle File = FileManager()->OpenFile(FileName, efOpenExisting);
  if (!File) return false;
  const int32_t Index = File->IndexOfEntry(EntryName);
  if (Index < 0) return false;
  Subject = RenderSubjectOfEntry(*File, Index, EntryName + " in " + FileName);
  return true;
}

// Leaves Width and Height alone; MatchRenderAspect is what fits the height to the new aspect.
void SetRenderSubject(TRenderDialogValues& V, const TRenderSubject& Subject) {
  V.ParameterFileMode = false;
  V.ParameterText = Subject.ParameterText;
  V.Title = Subject.Title;
  V.Source = Subject.Source;
  // Zero, negative, NaN and infinite aspects become 1, because SetRenderWidth divides by this
  // value.
  V.Aspect = Subject.Aspect > 0 && std::isfinite(Subject.Aspect) ? Subject.Aspect : 1;
  V.CurrentFrame = Subject.CurrentFrame;
  V.FrameCount = Subject.FrameCount;
  V.Animated = (Subject.Capabilities & RenderCapabilityAnimated) != 0;
  V.PortionAllowed = (Subject.Capabilities & RenderCapabilityPortions) != 0;
}

// --- parameter files -----------------------------------------------------------------------

namespace {

// Any name with a colon counts. Such entries are left out of the list of sets but copied into
// every job text by RenderParameterFileText.
bool IsSharedSection(const std::string& Name) { return Name.find(':') != std::string::npos; }

// The file through the entry-file manager; an empty handle for a name that
// names no file.
TEntryFileHandle OpenRenderParameterFile(const std::string& FileName) {
  std::error_code Error;
  if (FileName.empty() || !fs::is_regular_file(FileName, Error)) return {};
  return FileManager()->OpenFile(FileName, efOpenExisting);
}

}  // namespace

std::vector<std::string> ListRenderParameterSets(const std::string& FileName) {
  std::vector<std::string> Titles;
  TEntryFileHandle File = OpenRenderParameterFile(FileName);
  if (!File) return Titles;
  // Declared after File, so it is released before the handle it depends on.
  TEntryReadGuard Guard(*File);
  for (int32_t I = 0; I < File->GetCount(); ++I) {
    TEntryData* Entry = File->GetEntry(I);
    // What is skipped here can't be selected, so positions in the returned list are not entry
    // indices. RenderParameterFileText therefore looks sets up by title.
    if (SameText(Entry->GetName(), "comment") || IsSharedSection(Entry->GetName())) continue;
    Titles.push_back(Entry->GetTitle());
  }
  return Titles;
}

// The chosen sets come first, in the order of Titles, followed by every shared section whatever
// was chosen. Titles that are no longer in the file are skipped, and a file that can't be opened
// gives the text of an empty writer.
std::string RenderParameterFileText(const std::string& FileName, const std::vector<std::string>& Titles) {
  TEntryWriter Writer;
  TEntryFileHandle File = OpenRenderParameterFile(FileName);
  if (!File) return Writer.GetText();
  {
    TEntryReadGuard Guard(*File);
    for (const std::string& Title : Titles) {
      const int32_t Index = File->IndexOfTitle(Title);
      if (Index >= 0) Writer.CopyEntry(*File->GetEntry(Index), ecKeepCompression);
    }
    for (int32_t I = 0; I < File->GetCount(); ++I)
      if (IsSharedSection(File->GetEntry(I)->GetName())) Writer.CopyEntry(*File->GetEntry(I), ecKeepCompression);
  }
  return Writer.GetText();
}

void RememberRenderExportFolder(const TRenderDialogValues& V, TFolderConfiguration& Folders) {
  if (!Folders.RememberExportFolder) return;
  // A folder's own parent: "/a/b/" and "/a/b" both give "/a/".
  fs::path Path(V.ParameterFileMode ? V.DestinationFolder : V.DestinationFile);
  if (V.ParameterFileMode && !Path.has_filename()) Path = Path.parent_path();
  std::string Folder = Path.parent_path().string();
  // A bare file name has no folder, and the remembered one is then kept.
  if (Folder.empty()) return;
  // The root already ends in a slash and must not get a second one.
  if (Folder.back() != '/') Folder += '/';
  Folders.SetFolder(foExport, Folder);
}
