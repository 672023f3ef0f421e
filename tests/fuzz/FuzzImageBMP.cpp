// The Image class's BMP importer on one file.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

void FuzzImageBMP(const uint8_t* Data, size_t Size) { ImportFuzzImage(Data, Size, ".bmp"); }
