#pragma once
// Framework-internal: keys and modifiers between GDK and the program's
// virtual keys and shift-state bits (Cocoa/OVRecords.h).

#include <gdk/gdk.h>

#include <cstdint>

// The virtual key of the physical key of a key event: the keyval of the key's
// base level (no Shift, Caps Lock or Num Lock), mapped to the program's
// numbering; 0 for a key without one.
int32_t OVVirtualKeyFromEvent(const GdkEventKey* Event);

// GDK modifier state to shift-state bits and back (mouse-button bits are never
// mapped): Ctrl is Command (1), Shift (2), Alt is Option (4), Super is Control (8).
int64_t OVShiftStateFromModifiers(GdkModifierType State);
GdkModifierType OVModifiersFromShiftState(int64_t ShiftState);
