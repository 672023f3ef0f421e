// The preview cache reader: the input as the cache file of 96 dpi, opened
// by a preview manager for previews of 4 x 3 pixels, then a few look-ups
// (the keys of the seeds) and one store into the file as it was read.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include "engine/FracPreview.h"
#include "general/GenBitmap.h"
#include "general/GenSetup.h"

void FuzzPreviewCache(const uint8_t* Data, size_t Size) {
  TBrowserConfiguration& Browser = *GetConfigManager()->GetBrowser();
  Browser.PreviewWidth = FuzzPreviewWidth;
  Browser.PreviewHeight = FuzzPreviewHeight;
  Browser.PreviewCacheSize = 1024;
  TPreviewManager Manager(96, false);
  TFuzzFile File(Data, Size, Manager.GetFileName());
  try {
    Manager.Open();
    for (const char* Key : FuzzPreviewKeys) Manager.LoadPreview(Key);
    Manager.StorePreviewRows("stored", FuzzPreviewWidth, FuzzPreviewHeight, [](int32_t Y, uint8_t* Row) {
      for (int32_t X = 0; X < FuzzPreviewWidth * 3; ++X) Row[X] = uint8_t(X * 16 + Y);
    });
    Manager.LoadPreview("stored");
  } catch (const Exception&) {
  }
}
