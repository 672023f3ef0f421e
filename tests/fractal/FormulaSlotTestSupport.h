#pragma once
// Formula slots for tests: a parameter reader that records what a slot
// reports to it and offers embedded copies on request, and a fixture with
// entry files in a temporary formula folder, the class compiler installed
// and an owner container on an animation controller in place of the layer.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompBackEnd.h"
#include "compiler/CompClassCompiler.h"
#include "compiler/CompErrors.h"
#include "compiler/CompX86CodeGenerator.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "tests/compiler/CompilerTestSupport.h"

// Records the hooks a slot calls; FindEmbeddedEntry answers from Embedded
// (keyed by the file name it is asked for).
class TRecordingParReader : public TParReader {
public:
  struct TEmbedded {
    std::string FileName;
    std::string EntryName;
  };

  std::vector<std::string> Missing;
  std::vector<std::string> CompileErrors;
  std::vector<std::string> EmbeddedRequests;
  std::map<std::string, TEmbedded> Embedded;

  bool FindEmbeddedEntry(std::string& FileName, std::string& EntryName, const TFileType* FileType,
                         const std::string& ClassName) override {
    EmbeddedRequests.push_back(FileName + ":" + EntryName + (FileType != nullptr ? "|" + FileType->Name : "|-") +
                               (ClassName.empty() ? "" : "|" + ClassName));
    auto It = Embedded.find(FileName);
    if (It == Embedded.end()) return false;
    FileName = It->second.FileName;
    if (!It->second.EntryName.empty()) EntryName = It->second.EntryName;
    return true;
  }
  void ReportCompileError(const std::string& FileName, const std::string& EntryName) override {
    CompileErrors.push_back(FileName + ":" + EntryName);
  }
  void ReportMissingParameter(const std::string& FileName, const std::string& EntryName,
                              const std::string& ParameterName) override {
    Missing.push_back(FileName + ":" + EntryName + ":" + ParameterName);
  }
};

// The sections of one layer of the built-in Mandelbrot set with the orbit
// coloring (the files TSlotFixture::WriteBuiltInMandelbrot and
// WriteOrbitColoring write) and a four-colour gradient. ItemKeys are further
// keys of the layer's item ("opacity=60"), or empty.
inline std::string MandelbrotLayerSection(const std::string& FormulaFile, const std::string& ColoringFile,
                                          const std::string& Caption, const std::string& ItemKeys,
                                          const std::string& Method, const std::string& Center,
                                          const std::string& Magnification, const std::string& Angle,
                                          int32_t MaxIterations) {
  return "layer:\r\n  caption=\"" + Caption + "\"" + (ItemKeys.empty() ? "" : " " + ItemKeys) + " method=" + Method +
         "\r\n"
         "mapping:\r\n  center=" + Center + " magn=" + Magnification + " angle=" + Angle + "\r\n"
         "formula:\r\n  filename=\"" + FormulaFile + "\" entry=\"Mandelbrot\" maxiter=" +
         std::to_string(MaxIterations) + "\r\n"
         "inside:\r\n  transfer=0\r\n"
         "outside:\r\n  filename=\"" + ColoringFile + "\" entry=\"Orbit\" transfer=1\r\n"
         "gradient:\r\n  smooth=yes index=0 color=8716288 index=100 color=16121855 index=200\r\n"
         "  color=46591 index=300 color=156\r\n"
         "opacity:\r\n  smooth=no index=0 opacity=255\r\n";
}

// The quoted text of an animated value with a key of Value at each Frame,
// linear between them; frame F lies at (F - 1) x 160 ticks of 1/4800 s, the
// default 30 frames a second.
inline std::string KeysAt(const std::vector<std::pair<std::string, int32_t>>& Keys) {
  std::string Text = "\"";
  for (size_t I = 0; I < Keys.size(); ++I)
    Text += (I > 0 ? "LL" : "") + Keys[I].first + "@#" + std::to_string((Keys[I].second - 1) * 160);
  return Text + "\"";
}

class TSlotFixture : public TFrontEndFixture {
protected:
  explicit TSlotFixture(std::string AppId) : TFrontEndFixture(std::move(AppId)) {}

  // The built-in Mandelbrot formula (entry "Mandelbrot" of "Builtin.kxm").
  std::string WriteBuiltInMandelbrot() {
    return Write("Builtin.kxm", MakeEntryHeader("Mandelbrot", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n");
  }
  // An outside coloring by the last value of z and the iteration count, so
  // that neighbouring pixels differ; its loop code runs in a built-in
  // formula's native loop (entry "Orbit" of "Orbit.kcl", or of FileName).
  // Settings, when given, are the lines of its "default" section.
  std::string WriteOrbitColoring(const std::string& FileName = "Orbit.kcl", const std::string& Settings = "") {
    return Write(FileName, MakeEntryHeader("Orbit", "", ekEntry) +
                               "init:\r\nfloat n = 0\r\nloop:\r\nn = n + 1\r\n"
                               "final:\r\n#index = 0.05 * |#z| + 0.001 * n\r\n" +
                               (Settings.empty() ? std::string() : "default:\r\n" + Settings) + "}\r\n");
  }

  void SetUp() override {
    TFrontEndFixture::SetUp();
    SetClassCompilerClass(&TClassCompiler::Make);
    (void)X86CodeGeneratorClass();
    GetErrorManager()->SetSource(nullptr, std::string());
  }
  void TearDown() override {
    GetErrorManager()->SetSource(nullptr, std::string());
    TFrontEndFixture::TearDown();
  }

  // The entry text of a parameter section.
  static std::string AsEntry(const std::string& Section) {
    return MakeEntryHeader("Default", "", ekEntry) + Section + "}\r\n";
  }
  std::unique_ptr<TRecordingParReader> ReaderOf(const std::string& Section) {
    return TParReader::CreateFromText<TRecordingParReader>(AsEntry(Section));
  }

  TAnimationController Controller;
  TAnimationContainer Owner{&Controller};
};
