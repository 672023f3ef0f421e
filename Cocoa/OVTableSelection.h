#pragma once
// Framework-internal: the selection events of tables, as a pure function.

#include <cstdint>
#include <vector>

#include "Cocoa/OVRecords.h"

// The 1404 events that take a view from the selection Old to New (both
// ascending, without repeats): every index whose membership differs, walked
// from the smaller first index to the larger last index, in ascending order,
// `selected` true when the index is in New. Empty when nothing changed; the
// caller raises 1402 once after a non-empty list.
std::vector<OVTableRowChange> OVTableSelectionDiff(const std::vector<int64_t>& Old, const std::vector<int64_t>& New);
