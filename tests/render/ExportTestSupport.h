#pragma once
// A pattern provider for export tests and a temporary folder.

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/FracExport.h"
#include "tests/general/UtilsTestSupport.h"

namespace export_test {

using utils_test::Exists;
using utils_test::ReadFile;
using utils_test::TTempFolder;
using utils_test::WriteFile;

// The pixel at (X, Y): red, green, blue, alpha, every channel varying.
inline void PatternPixel(int32_t X, int32_t Y, uint8_t* P) {
  P[0] = uint8_t(X * 37 + Y * 11);
  P[1] = uint8_t(X * 5 + Y * 71 + 3);
  P[2] = uint8_t(X * Y + 129);
  P[3] = uint8_t(255 - X * 13 - Y * 7);
}

// Merged rows from PatternPixel; can raise EAbort at a given call of
// GetImageRow. Layers are not offered.
class TPatternProvider : public IExportImageProvider {
public:
  TPatternProvider(int32_t Width, int32_t Height) : Width(Width), Height(Height) {}

  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
    ++RowCalls;
    if (RowCalls == AbortAtCall) throw EAbort();
    auto* P = static_cast<uint8_t*>(Buffer);
    for (int32_t X = 0; X < Width; ++X) {
      uint8_t Pixel[4];
      PatternPixel(X, Row, Pixel);
      std::memcpy(P, Pixel, WithAlpha ? 4 : 3);
      P += WithAlpha ? 4 : 3;
    }
  }
  TLayerItem* GetLayer(int32_t) override { return nullptr; }
  void GetLayerRow(int32_t, int32_t, void*) override {}
  void BeginImage(const std::string* FileName) override { Begun.push_back(FileName ? *FileName : "<none>"); }

  int32_t Width;
  int32_t Height;
  int32_t RowCalls = 0;
  int32_t AbortAtCall = -1;
  std::vector<std::string> Begun;
};

// The names in Folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& Folder) {
  std::vector<std::string> Names;
  if (DIR* D = ::opendir(Folder.c_str())) {
    while (dirent* E = ::readdir(D))
      if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0) Names.push_back(E->d_name);
    ::closedir(D);
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

inline std::vector<uint8_t> Bytes(const std::string& Text) { return {Text.begin(), Text.end()}; }

}  // namespace export_test
