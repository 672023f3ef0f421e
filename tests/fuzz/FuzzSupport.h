#pragma once
// What the fuzz targets share: a process set up as the program would be
// (settings in a private home folder, a system folder for the data files)
// and input files written there under names used once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompObjectsCache.h"
#include "fractal/FracEngine.h"
#include "fractal/FracMain.h"
#include "network/NetServer.h"


// The settings home, configuration and hooks the targets need, for as long
// as it lives; restores what was there before. One at a time: the libFuzzer
// entry keeps one for the whole run, the replay test one per test.
//
// Layers read by a target keep the real calculate engine's records (their
// resume states are read and written as the program does) but never start
// a calculation; render-server engines read parameters and data for real
// but do not calculate either.
//
// Documents take the limits of parameter text lowered to FuzzDocumentLimits:
// an input of a few kilobytes within the program's own limits may still
// ask for gigabytes of layer images (half the physical memory) or a
// thousand layers, which only costs the fuzzer time; the refusals beyond
// the limits stay paths that inputs reach.
inline constexpr TDocumentLimits FuzzDocumentLimits{8, 4096, 256 << 10};

class TFuzzEnvironment {
public:
  TFuzzEnvironment();
  ~TFuzzEnvironment();
  TFuzzEnvironment(const TFuzzEnvironment&) = delete;
  TFuzzEnvironment& operator=(const TFuzzEnvironment&) = delete;

  // The folder of the input files, ending in "/".
  const std::string& GetFileFolder() const { return FFileFolder; }
  // The settings' system folder, ending in "/".
  const std::string& GetSystemFolder() const { return FSystemFolder; }
  // The settings' formula folder, ending in "/".
  std::string GetFormulaFolder() const { return FHome + "/formulas/"; }

  // A document that serves one input after another, made on first use and
  // destroyed before the settings it was made with: making a document (its
  // display thread, its first layer with the formula slots and the
  // gradient's colour table) costs many times what reading a parameter set
  // into it does under the sanitizers. What an input meets is the document
  // the inputs before it left, as a window meets the parameter sets pasted
  // into it one after another.
  TFractal& KeptDocument();

private:
  std::unique_ptr<TFractal> FKeptDocument;
  std::string FHome;
  std::string FFileFolder;
  std::string FSystemFolder;
  std::string FOldXdg, FOldHome;
  bool FHadXdg = false, FHadHome = false;
  TCalculateEngineMaker FPreviousEngineMaker = nullptr;
  TClassCompilerClass FPreviousClassCompiler = nullptr;
  TServerEngineMaker FPreviousServerEngineMaker = nullptr;
  TDocumentLimits FPreviousDocumentLimits;
};

// The environment that lives now; it must exist while a target runs.
TFuzzEnvironment& FuzzEnvironment();

// An input written to a file of the environment's file folder, named
// "<n>-<Name>" with a number used once (so no cache of the program sees
// an older file of that name); deleted when this is destroyed.
class TFuzzFile {
public:
  TFuzzFile(const std::string& Name, const uint8_t* Data, size_t Size);
  // Written at a path of the caller's.
  TFuzzFile(const uint8_t* Data, size_t Size, std::string Path);
  ~TFuzzFile();
  TFuzzFile(const TFuzzFile&) = delete;
  TFuzzFile& operator=(const TFuzzFile&) = delete;

  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

// The formula files that the environment writes into its formula folder,
// which the documents of the seeds name: the built-in Mandelbrot set
// (entry "Mandelbrot") and an orbit coloring (entry "Orbit").
inline constexpr const char* FuzzFormulaFile = "Builtin.kxm";
inline constexpr const char* FuzzColoringFile = "Orbit.kcl";

// The preview size and keys of the preview cache's seeds.
constexpr int32_t FuzzPreviewWidth = 4;
constexpr int32_t FuzzPreviewHeight = 3;
inline constexpr const char* FuzzPreviewKeys[] = {"seed 1", "seed 2", "seed 3"};

// Imports the input as an image file with that extension (".png") into an
// image of the formula language's Image class that holds at most 4 million
// pixels.
void ImportFuzzImage(const uint8_t* Data, size_t Size, const std::string& Extension);
