#pragma once
// The class library's menus.

#include "platform/rtl/SysUtils.h"

// A menu operation that cannot be done (an item inserted twice, an index out
// of range).
KX_DECLARE_EXCEPTION(EMenuError, Exception);
