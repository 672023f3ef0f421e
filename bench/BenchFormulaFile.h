#pragma once
// A generated formula entry in a temporary folder of its own, for the
// compile benchmarks: Inits float variables in the init section, each from
// the one before and a parameter, Loops updates of them in the loop section
// beside z = z * z + pixel, and Params parameters with defaults.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "animation/AnimGeneral.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompCompiler.h"
#include "entries/CompEntries.h"

class TBenchFormulaFile {
public:
  TBenchFormulaFile(const std::string& Prefix, int Inits, int Loops, int Params) {
    std::string Template = (std::filesystem::temp_directory_path() / (Prefix + "_XXXXXX")).string();
    if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FFolder = Template;
    FileName = FFolder + "/Bench.kxm";
    std::string Text = MakeEntryHeader("Bench", "", ekEntry) + "init:\r\nz = 0\r\nfloat v0 = @p0\r\n";
    for (int I = 1; I < Inits; ++I)
      Text += "float v" + std::to_string(I) + " = v" + std::to_string(I - 1) + " * 0.5 + @p" +
              std::to_string(I % Params) + "\r\n";
    Text += "loop:\r\nz = z * z + pixel\r\n";
    for (int I = 0; I < Loops; ++I)
      Text += "v" + std::to_string(I) + " = v" + std::to_string(I) + " + real(z) / 3\r\n";
    Text += "bailout:\r\n|z| < 4\r\ndefault:\r\n";
    for (int I = 0; I < Params; ++I)
      Text += "param p" + std::to_string(I) + "\r\ndefault = " + std::to_string(I) + ".5\r\nendparam\r\n";
    Text += "}\r\n";
    std::ofstream(FileName, std::ios::binary) << Text;
    Configuration = CreateFormulaConfiguration();
  }
  ~TBenchFormulaFile() {
    std::error_code Ignored;
    std::filesystem::remove_all(FFolder, Ignored);
  }
  TBenchFormulaFile(const TBenchFormulaFile&) = delete;
  TBenchFormulaFile& operator=(const TBenchFormulaFile&) = delete;

  std::string FileName;
  std::unique_ptr<TCompilerConfiguration> Configuration;
  TAnimationContainer Parent{GetDummyAnimationController()};

private:
  std::string FFolder;
};
