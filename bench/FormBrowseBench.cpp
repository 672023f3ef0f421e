// The browser tree's update of a folder of 10,000 formula files after one
// file was added (or removed again), next to sorting the folder's 10,000
// keys alone: the merge keeps every node and the order of the nodes it
// keeps, so the update costs the folder's reading (names and types) and the
// placing of what changed, not a rebuild of its nodes.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "controls/AdvCtrlsLists.h"
#include "platform/rtl/FileSearch.h"
#include "ui/FormBrowse.h"

namespace {

constexpr int32_t BenchFiles = 10000;

// The folder, made once for the run.
const std::string& BenchFolder() {
  static const std::string Folder = [] {
    std::string Template = (std::filesystem::temp_directory_path() / "kxbrowsebench.XXXXXX").string();
    std::string Made = std::string(mkdtemp(Template.data())) + "/";
    for (int32_t I = 0; I < BenchFiles; ++I)
      std::ofstream(Made + "Formula " + std::to_string(I * 7919 % BenchFiles) + ".kxm");
    std::atexit([] { std::filesystem::remove_all(BenchFolder()); });
    return Made;
  }();
  return Folder;
}

TBrowseTreeRules BenchRules() {
  TBrowseTreeRules Rules;
  Rules.GroupByRating = true;
  Rules.Rating = [](const std::string&) { return frUnrated; };
  return Rules;
}

void BM_UpdateTreeNodeAfterOneFileChanged(benchmark::State& State) {
  const std::string& Folder = BenchFolder();
  const TBrowseTreeRules Rules = BenchRules();
  TAdvTreeView Tree;
  TTreeNode* Root = Tree.GetItems().Add(nullptr, "Computer");
  UpdateBrowseTreeNode(Tree, Root, Folder, Rules);
  const std::string Added = Folder + "Added.kxm";
  bool Present = false;
  for (auto _ : State) {
    State.PauseTiming();
    if (Present)
      std::filesystem::remove(Added);
    else
      std::ofstream{Added};
    Present = !Present;
    State.ResumeTiming();
    UpdateBrowseTreeNode(Tree, Root, Folder, Rules);
    benchmark::DoNotOptimize(Root->GetCount());
  }
  if (Present) std::filesystem::remove(Added);
}
BENCHMARK(BM_UpdateTreeNodeAfterOneFileChanged)->Unit(benchmark::kMillisecond);

// Where the update's time goes: the folder's reading (one enumeration,
// the shown-item and file-type tests, the rating) with the sort.
void BM_ReadTheFoldersKeys(benchmark::State& State) {
  const std::string& Folder = BenchFolder();
  const TBrowseTreeRules Rules = BenchRules();
  for (auto _ : State) benchmark::DoNotOptimize(ReadBrowseTreeKeys(Folder, Rules).size());
}
BENCHMARK(BM_ReadTheFoldersKeys)->Unit(benchmark::kMillisecond);

// The reference: the same 10,000 keys sorted in the tree's order, starting
// from the order in which the folder lists its entries (what a full sort of
// the folder's keys meets; a pattern such as reversed keys sorts at another
// speed).
void BM_SortTheFoldersKeys(benchmark::State& State) {
  const std::vector<TBrowseTreeKey> Sorted = ReadBrowseTreeKeys(BenchFolder(), BenchRules());
  std::unordered_map<std::string, const TBrowseTreeKey*> KeyOfName;
  for (const TBrowseTreeKey& Key : Sorted) KeyOfName.emplace(Key.Key.substr(1), &Key);
  std::vector<TBrowseTreeKey> Listed;
  ListFolder(BenchFolder(), faAnyFile, [&](std::string_view Name, int32_t) {
    const auto Found = KeyOfName.find(std::string(Name));
    if (Found != KeyOfName.end()) Listed.push_back(*Found->second);
  });
  if (Listed.size() != Sorted.size()) State.SkipWithError("the listing and the keys disagree");
  for (auto _ : State) {
    std::vector<TBrowseTreeKey> Keys = Listed;
    std::sort(Keys.begin(), Keys.end(), [](const TBrowseTreeKey& A, const TBrowseTreeKey& B) {
      return CompareCollatedStrict(A.Key, B.Key) < 0;
    });
    benchmark::DoNotOptimize(Keys.data());
  }
}
BENCHMARK(BM_SortTheFoldersKeys)->Unit(benchmark::kMillisecond);

}  // namespace
