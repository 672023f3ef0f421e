/*
 * Writes the merged image as PNG: the document's details go to the writer first, then each row in
 * order, and Finish after the last one.
 */
#include "render/FracExportPNG.h"

#include <algorithm>
#include <vector>

#include "general/GenPNG.h"

void TExportPNGImage::WriteImage() {
  TPNGInfo Info;
  Info.Width = GetWidth();
  Info.Height = GetHeight();
  Info.Author = GetAuthor();
  Info.Comment = GetComment();
  Info.Title = GetTitle();
  Info.CreationDate = GetCreationDate();
  Info.Gamma = GetGamma();
  Info.Resolution = GetResolution();
  Info.HasAlpha = GetSettings().SaveTransparency;
  TPNGWriter Writer(GetStream(), Info);
  std::vector<uint8_t> Row(size_t(std::max(GetWidth(), 0)) * 4 + 16);
  for (int32_t Y = 0; Y < GetHeight(); ++Y) {
    // The flag given to the writer also selects the row layout, so both agree.
    ReadImageRow(Y, Row.data(), Info.HasAlpha);
    Writer.WriteScanLine(Row.data());
    SetFileProgress(double(Y + 1) / GetHeight());
  }
  Writer.Finish();
}
