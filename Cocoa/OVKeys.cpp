#include "Cocoa/OVKeys.h"

int32_t OVVirtualKeyFromEvent(const GdkEventKey*) { return 0; }

int64_t OVShiftStateFromModifiers(GdkModifierType) { return 0; }

GdkModifierType OVModifiersFromShiftState(int64_t) { return GdkModifierType(0); }
