// The font libraries' one-time allocations, for the leak check.
#include "tests/support/FontLeakSuppressions.h"
