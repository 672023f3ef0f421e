// The Image class's PNG importer on one file.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

void FuzzImagePNG(const uint8_t* Data, size_t Size) { ImportFuzzImage(Data, Size, ".png"); }
