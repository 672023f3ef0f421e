#pragma once
// Support of the render data tests: a configuration whose system folder is
// a fresh temporary folder, and hand-made data files.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "general/GenSetup.h"
#include "render/FracRenderData.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace render_data_test {

using utils_test::Exists;
using utils_test::ReadFile;
using utils_test::TTempFolder;
using utils_test::WriteFile;

// The data files of every test go to a folder of its own.
class TRenderFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.renderdata.1/"));
    GetConfigManager()->GetFolder()->SetFolder(foSystem, Folder.Path() + "/");
  }
  void TearDown() override { SetConfigManager(nullptr); }

  // The names of the folder's files, sorted.
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> Names;
    if (DIR* D = opendir(Folder.Path().c_str())) {
      while (dirent* E = readdir(D))
        if (E->d_name[0] != '.') Names.push_back(E->d_name);
      closedir(D);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  TTempConfigHome Home;
  TTempFolder Folder;
};

template <class T>
void Append(std::string& Bytes, const T& Value) {
  Bytes.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// A slot-directory file: the 12-byte header, SlotCount directory entries,
// then the given slots' bytes in order; a slot index below 0 appends its
// bytes without a directory entry.
inline std::string MakeContainer(const char* Magic, int32_t Version, int32_t SlotCount,
                                 const std::vector<std::pair<int32_t, std::string>>& Slots) {
  std::string Data;
  Data.append(Magic, 4);
  Append(Data, Version);
  Append(Data, SlotCount);
  std::vector<int64_t> Directory(static_cast<size_t>(SlotCount), 0);
  int64_t Offset = 12 + 8 * int64_t(SlotCount);
  std::string Body;
  for (const auto& [Slot, Bytes] : Slots) {
    if (Slot >= 0) Directory[static_cast<size_t>(Slot)] = Offset;
    Body += Bytes;
    Offset += static_cast<int64_t>(Bytes.size());
  }
  for (int64_t D : Directory) Append(Data, D);
  return Data + Body;
}

// A block slot: the 20-byte header (Size = the whole slot) and Extra bytes.
inline std::string BlockSlot(int32_t State, double Elapsed, int32_t Item = 0, const std::string& Extra = "data") {
  TRenderBlockSlotHeader H{static_cast<int32_t>(20 + Extra.size()), Item, State, Elapsed};
  std::string S;
  Append(S, H);
  return S + Extra;
}

inline std::string PostSlot(double Elapsed, const std::string& Extra = "post") {
  TRenderPostSlotHeader H{static_cast<int32_t>(12 + Extra.size()), Elapsed};
  std::string S;
  Append(S, H);
  return S + Extra;
}

}  // namespace render_data_test
