// The font libraries' one-time allocations, for the leak check: the main
// window's definition gives it a font.
#include "tests/support/FontLeakSuppressions.h"
