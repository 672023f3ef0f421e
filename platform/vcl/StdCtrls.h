#pragma once
// The class library's standard controls.

#include "platform/vcl/Controls.h"

// The list boxes.
#include "platform/vcl/StdCtrlsListBox.h"
