#pragma once
// The movie format of the exporter: every frame of the export, FirstFrame to
// LastFrame, into one QuickTime movie through the movie writer.

#include "render/FracExport.h"

class TExportQTMovie : public TExportImage {
public:
  using TExportImage::TExportImage;

  // Writes FileName (never a caller's stream) and replaces an earlier movie
  // of that name only when the whole movie was written: on an error or an
  // abort the earlier file stays and no partial file remains. Raises
  // EExportError "Cannot open Quicktime file: %s" when the writer cannot be
  // made (also for a compressor the writer does not know and a frame rate
  // that is not a finite number above 0), and "Error creating / locking /
  // accessing Quicktime pixel buffer." and "Error writing frame to Quicktime
  // file." for the frames; an EAbort of the provider passes unchanged.
  void Save() override;
};
