/*
 * Reads the merged image row by row, without alpha, into one reused buffer, hands each row to the
 * JPEG writer and reports the progress after it.
 */
#include "render/FracExportJPEG.h"

#include <algorithm>
#include <vector>

#include "general/GenJPEG.h"

void TExportJPEGImage::WriteImage() {
  TJPEGWriter Writer(GetStream());
  Writer.SetWidth(GetWidth());
  Writer.SetHeight(GetHeight());
  Writer.SetQuality(GetSettings().Quality);
  std::vector<uint8_t> Row(size_t(std::max(GetWidth(), 0)) * 3 + 16);
  for (int32_t Y = 0; Y < GetHeight(); ++Y) {
    ReadImageRow(Y, Row.data(), false);
    Writer.WriteScanLine(Row.data());
    SetFileProgress(double(Y + 1) / GetHeight());
  }
}
