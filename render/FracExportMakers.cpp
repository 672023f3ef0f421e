/*
 * Keeps one maker function per export format in a table and creates the export images through it.
 * Both creation functions end in MakeImage and differ only in the target: one passes a null
 * stream, the other an empty file name. Nothing here locks the table, so a maker should not be
 * exchanged while another thread creates an export.
 */
#include "render/FracExportMakers.h"

#include <array>
#include <utility>

#include "platform/rtl/SysUtils.h"
#include "render/FracExportFormats.h"
#include "render/FracExportJPEG.h"
#include "render/FracExportMovie.h"
#include "render/FracExportPNG.h"

namespace {

// The list is filled on the first call, so it is ready even for a caller that runs during static
// initialisation. Formats without an entry stay null.
std::array<TExportImageMaker, ExportFormatCount>& Makers() {
  static std::array<TExportImageMaker, ExportFormatCount> List = [] {
    std::array<TExportImageMaker, ExportFormatCount> Initial{};
    Initial[efBitmap] = &MakeExportImage<TExportBitmapImage>;
    Initial[efPhotoshop] = &MakeExportImage<TExportPhotoshopImage>;
    Initial[efPNG] = &MakeExportImage<TExportPNGImage>;
    Initial[efJPEG] = &MakeExportImage<TExportJPEGImage>;
    Initial[efTarga] = &MakeExportImage<TExportTargaImage>;
    Initial[efTIFF] = &MakeExportImage<TExportTIFFImage>;
    Initial[efMovie] = &MakeExportImage<TExportQTMovie>;
    return Initial;
  }();
  return List;
}

std::unique_ptr<TExportImage> MakeImage(IExportImageProvider* Provider, const std::string& FileName,
                                        TStream* Stream, TExportFormat Kind) {
  const TExportImageMaker Maker = GetExportImageMaker(Kind);
  if (Maker == nullptr)
    throw EExportError(Format("Cannot export %s images", {std::string(GetExportFormatInfo(Kind).Name)}));
  return Maker(Provider, FileName, Stream);
}

}  // namespace

// Format indexes the array unchecked and must be below ExportFormatCount.
TExportImageMaker SetExportImageMaker(TExportFormat Format, TExportImageMaker Maker) {
  return std::exchange(Makers()[Format], Maker);
}

TExportImageMaker GetExportImageMaker(TExportFormat Format) { return Makers()[Format]; }

std::unique_ptr<TExportImage> CreateExportImage(IExportImageProvider* Provider, const std::string& FileName,
                                                TExportFormat Format) {
  return MakeImage(Provider, FileName, nullptr, Format);
}

std::unique_ptr<TExportImage> CreateExportImageForStream(IExportImageProvider* Provider, TStream& Stream,
                                                         TExportFormat Format) {
  return MakeImage(Provider, std::string(), &Stream, Format);
}
