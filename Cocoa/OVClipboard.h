#pragma once
// Framework-internal: the clipboard's formats (exported functions in Cocoa/OVBase.h).

#include <cstdint>

enum : int32_t { OVClipboardFormatText = 1, OVClipboardFormatTiff = 6, OVClipboardFormatPng = 7 };

// The selection target under which OVClipboardSetData stores Format, nullptr
// for a format it refuses (every format but 6, "image/tiff", and 7,
// "image/png"; text goes through OVClipboardSetText).
const char* OVClipboardDataTarget(int32_t Format);
