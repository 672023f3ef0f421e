// Every fuzz target gets each file of its corpus (tests/data/fuzz/<name>/):
// the seeds written by the program's own writers and the inputs that once
// crashed, hung or over-allocated a reader. Under the sanitizers this
// replays the fuzzers' findings in every build, in seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

class FuzzCorpus : public testing::TestWithParam<TFuzzTarget> {
protected:
  TFuzzEnvironment Environment;
};

TEST_P(FuzzCorpus, EveryFileIsReadWithoutAFault) {
  const std::filesystem::path Folder = std::filesystem::path(KX_TEST_DATA_DIR) / "fuzz" / GetParam().Name;
  std::vector<std::filesystem::path> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    if (Entry.is_regular_file()) Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  ASSERT_FALSE(Files.empty()) << "no corpus in " << Folder;
  for (const auto& File : Files) {
    SCOPED_TRACE(File.string());
    std::ifstream In(File, std::ios::binary);
    const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    GetParam().Run(Bytes.data(), Bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(FuzzTargets),
                         [](const testing::TestParamInfo<TFuzzTarget>& Info) { return std::string(Info.param.Name); });

}  // namespace
