#pragma once
// Formula slots for tests: a parameter reader that records what a slot
// reports to it and offers embedded copies on request, and a fixture with
// entry files in a temporary formula folder, the class compiler installed
// and an owner container on an animation controller in place of the layer.

#include <gtest/gtest.h>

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

class TSlotFixture : public TFrontEndFixture {
protected:
  explicit TSlotFixture(std::string AppId) : TFrontEndFixture(std::move(AppId)) {}

  // The built-in Mandelbrot formula (entry "Mandelbrot" of "Builtin.kfm").
  std::string WriteBuiltInMandelbrot() {
    return Write("Builtin.kfm", MakeEntryHeader("Mandelbrot", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n");
  }
  // An outside coloring by the last value of z and the iteration count, so
  // that neighbouring pixels differ; its loop code runs in a built-in
  // formula's native loop (entry "Orbit" of "Orbit.kcl").
  std::string WriteOrbitColoring() {
    return Write("Orbit.kcl", MakeEntryHeader("Orbit", "", ekEntry) +
                                  "init:\r\nfloat n = 0\r\nloop:\r\nn = n + 1\r\n"
                                  "final:\r\n#index = 0.05 * |#z| + 0.001 * n\r\n}\r\n");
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
