#include "Cocoa/OVTableSelection.h"

std::vector<OVTableRowChange> OVTableSelectionDiff(const std::vector<int64_t>& Old, const std::vector<int64_t>& New) {
  // A merge of the two sorted lists: an index in one list only changed.
  std::vector<OVTableRowChange> Changes;
  size_t I = 0;
  size_t J = 0;
  while (I < Old.size() || J < New.size()) {
    if (J == New.size() || (I < Old.size() && Old[I] < New[J])) {
      Changes.push_back(OVTableRowChange{Old[I++], 0});
    } else if (I == Old.size() || New[J] < Old[I]) {
      Changes.push_back(OVTableRowChange{New[J++], 1});
    } else {
      ++I;
      ++J;
    }
  }
  return Changes;
}
