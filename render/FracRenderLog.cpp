/*
 * Sets up the log file of a job and writes its opening lines. SetLogFileName derives the name and
 * switches the log on or off by the job's options; LogStartLines then records the settings that
 * shape the result.
 */
#include "render/FracRender.h"

#include <filesystem>

#include "general/CommonUtilsFiles.h"

// The job's log: beside the output, named after it (or after the parameter
// file) with the extension ".log".

namespace {

std::string ChangeExtension(const std::string& FileName, const std::string& Extension) {
  // Only the last extension is replaced: "a.b.txt" becomes "a.b.log", and a name without one gets
  // it appended.
  return std::filesystem::path(FileName).replace_extension(Extension).string();
}

// Indexed directly by FFormat, so the order must match the export format enumeration and a new
// format needs its name here.
const char* const FormatNames[ExportFormatCount] = {"bitmap", "Photoshop", "PNG", "JPEG", "Targa", "TIFF",
                                                    "Quicktime"};

}  // namespace

void TRenderEngine::SetLogFileName() {
  // Here the destination serves as the folder and the source supplies the name; otherwise the
  // destination itself is the file name.
  if (FMode == rmParameterFile) {
    const std::string Name = std::filesystem::path(FSource).filename().string();
    FLog->SetFileName(CombinePath(FDestination, ChangeExtension(Name, ".log")));
  } else {
    FLog->SetFileName(ChangeExtension(FDestination, ".log"));
  }
  FLog->SetEnabled(FOptions.Contains(roGenerateLog));
}

void TRenderEngine::LogStartLines() {
  FLog->AddFmt("Starting job %s.", {FJobName});
  if (FAntiAliasing->GetDepth() > 0)
    FLog->AddFmt("Anti-aliasing on. Threshold: %.2f. Depth: %d. Subdivisions: %s.",
                 {FAntiAliasing->GetThreshold(), FAntiAliasing->GetDepth(),
                  FAntiAliasing->GetSubdivisions() == aa2x2 ? "2x2" : "3x3"});
  else
    FLog->Add("Anti-aliasing off.");
  // The amount is a fraction: 0.5 is logged as 50.0%.
  if (FMotionBlur > 0)
    FLog->AddFmt("Motion blur on. Amount: %.1f%%.", {FMotionBlur * 100});
  else
    FLog->Add("Motion blur off.");
  std::string Line = Format("Rendering in %s format.", {FormatNames[FFormat]});
  if (GetExportFormatInfo(FFormat).Options.Contains(eoQuality))
    Line = Format("%s Quality: %d%%.", {Line, FExportSettings->Quality});
  FLog->Add(Line);
}
