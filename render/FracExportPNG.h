#pragma once
// The PNG format of the exporter: the merged image, with an alpha channel
// when transparency is asked for.

#include "render/FracExport.h"

class TExportPNGImage : public TExportImageSequence {
public:
  using TExportImageSequence::TExportImageSequence;

protected:
  void WriteImage() override;
};
