#pragma once
// The fractal tool window's drag object: layers dragged out of its layer
// list. It carries nothing; the drop reads the selected layers of the
// active fractal window. The tool window itself comes later in this unit.

#include "controls/EditListBox.h"

class TLayerDragObject : public TEditListDragObject {
public:
  explicit TLayerDragObject(TControl* Control) : TEditListDragObject(Control) {}
};
