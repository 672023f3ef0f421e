/*
 * Starts JPEG support before the form definitions; ending takes back only JPEG.
 */
#include "port/PortStart.h"

#include "platform/vcl/Jpeg.h"
#include "port/FormDefinitions.h"

void StartWindowingPort() {
  StartJPEGImage();
  RegisterFormDefinitions();
}

void EndWindowingPort() { EndJPEGImage(); }
