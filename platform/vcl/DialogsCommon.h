#pragma once
// The class library's common dialogs and the input box (included by
// platform/vcl/Dialogs.h).

#include "platform/vcl/Components.h"
