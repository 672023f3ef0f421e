#pragma once
// The JPEG format of the exporter: the merged image without alpha (a
// transparent background becomes white), baseline, at the settings'
// quality; no layers, no resolution or comment in the file.

#include "render/FracExport.h"

class TExportJPEGImage : public TExportImageSequence {
public:
  using TExportImageSequence::TExportImageSequence;

protected:
  void WriteImage() override;
};
