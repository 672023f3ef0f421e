#pragma once
// The graphic classes of the small base classes: the double-resolution JPEG
// image of picture resources.

#include "platform/vcl/Jpeg.h"

// A JPEG image of display scale 2: the "_2x" variants of picture resources,
// whose pixels are twice the points they cover. Reading and drawing are the
// JPEG image's.
class THalftoneJPEGImage : public TJPEGImage {
public:
  THalftoneJPEGImage() { SetDisplayScale(2.0f); }
};
