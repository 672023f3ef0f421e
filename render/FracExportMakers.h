#pragma once
// Which class writes each export format: the table of makers that every
// writer is installed in from the start, and the creation of an export by
// format. A unit of its own above the writers (each writer's header includes
// render/FracExport.h), so that the export base does not depend on the
// formats built on it.

#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "render/FracExport.h"

// Makes the export class of a format.
using TExportImageMaker = std::unique_ptr<TExportImage> (*)(IExportImageProvider* Provider,
                                                            const std::string& FileName, TStream* TargetStream);

template <class T>
std::unique_ptr<TExportImage> MakeExportImage(IExportImageProvider* Provider, const std::string& FileName,
                                              TStream* TargetStream) {
  return std::make_unique<T>(Provider, FileName, TargetStream);
}

// The maker of Format's class. Every writer is installed from the start.
// Answers the maker installed before, so a test can restore it; nullptr
// uninstalls.
TExportImageMaker SetExportImageMaker(TExportFormat Format, TExportImageMaker Maker);
TExportImageMaker GetExportImageMaker(TExportFormat Format);

// An export of Format's class to FileName or into Stream. Raises
// EExportError "Cannot export %s images" for a format whose writer is not
// installed.
std::unique_ptr<TExportImage> CreateExportImage(IExportImageProvider* Provider, const std::string& FileName,
                                                TExportFormat Format);
std::unique_ptr<TExportImage> CreateExportImageForStream(IExportImageProvider* Provider, TStream& Stream,
                                                         TExportFormat Format);
