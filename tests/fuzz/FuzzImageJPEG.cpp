// The Image class's JPEG importer on one file.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

void FuzzImageJPEG(const uint8_t* Data, size_t Size) { ImportFuzzImage(Data, Size, ".jpg"); }
