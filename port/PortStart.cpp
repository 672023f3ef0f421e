#include "port/PortStart.h"

#include "platform/vcl/Jpeg.h"

void StartWindowingPort() { StartJPEGImage(); }

void EndWindowingPort() { EndJPEGImage(); }
