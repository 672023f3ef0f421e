// kx_render_png: renders one parameter set of a parameter file through the
// engine and writes the image as a PNG file, without windows.
//
//   kx_render_png <parameter file> <PNG file> [<entry>]
//
// The entry is the file's first when none is named. Formula, coloring and
// transformation files named without a folder are looked for beside the
// parameter file. The program is the proof that the back end (the document,
// its calculation and the export) stands without the windowing framework,
// the class library's windows and GTK: it links none of them and starts
// none of them. It reads the user's settings (thread counts, folders) and
// never writes them back.
//
// Exit code 0 when the image was written; 1, with the reason on the error
// output, when the parameters cannot be read, a formula does not compile or
// the image cannot be written (a failed write leaves no file behind).

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracTimer.h"
#include "engine/FracUpdate.h"
#include "fractal/FracMain.h"
#include "fractal/FracParameters.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"
#include "render/FracExport.h"

namespace {

// The settings domain of the tool, apart from the application's.
constexpr const char* RenderPngKeyPath = "com.korvexalinth.renderpng.2/";

void RenderPngUsage() {
  std::fprintf(stderr, "usage: kx_render_png <parameter file> <PNG file> [<entry>]\n");
}

// Every layer calculated and the display merged: the document's statistics
// count every pixel done, nothing calculates any more and the display thread
// is idle.
bool RenderPngFinished(TFractal& Document) {
  int64_t Done = 0, Total = 0;
  TStatisticsEnumerator Statistics(Done, Total);
  Document.GetLayers().Enumerate(Statistics);
  return Total > 0 && Done == Total && Document.IsFinished() && Document.GetUpdateManager()->IsIdle();
}

int RenderPng(const std::string& ParameterFile, const std::string& ImageFile, const std::string& Entry) {
  auto Reader = Entry.empty() ? TInteractiveParReaderBase::CreateFromFileIndex(ParameterFile, 0)
                              : TInteractiveParReaderBase::CreateFromEntry(ParameterFile, Entry);
  auto Document = MakeFractal<TFractal>(cpNormal);
  // The picture the parameters describe: their size, anti-aliasing,
  // resolution and gamma, as a document opened from them has them.
  Document->LoadFromPar(*Reader);
  const TStringList& Errors = Reader->GetCompileErrors();
  if (Errors.GetCount() > 0) {
    for (int32_t I = 0; I < Errors.GetCount(); ++I) std::fprintf(stderr, "%s\n", Errors[I].c_str());
    return 1;
  }
  // The calculation and the display run on threads of their own.
  while (!RenderPngFinished(*Document)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TFractalExporter Exporter(*Document, ImageFile, efPNG);
  Exporter.Export(TExportSettings());
  std::printf("%s: %d x %d\n", ImageFile.c_str(), Document->GetImageWidth(), Document->GetImageHeight());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    RenderPngUsage();
    return 2;
  }
  const std::string ParameterFile = argv[1];
  const std::string ImageFile = argv[2];
  const std::string Entry = argc == 4 ? argv[3] : "";
  // Faults of generated code become errors of the calculation that met them.
  InstallSignalHandlers();
  // The platform code generator and the native loops of the built-in
  // formulas (reading them links their modules).
  (void)X86CodeGeneratorClass();
  RegisterComputeDrivers();
  int Result = 1;
  try {
    SetConfigManager(MakeConfigManager<TConfigManager>(RenderPngKeyPath));
    GetConfigManager()->SetMajorVersion(2);
    GetConfigManager()->GetFolder()->SetFolder(foFormula,
                                                std::filesystem::absolute(ParameterFile).parent_path().string());
    Result = RenderPng(ParameterFile, ImageFile, Entry);
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.GetMessage().c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  }
  // Nothing of the tool's use is saved.
  SetConfigManager(nullptr);
  return Result;
}
