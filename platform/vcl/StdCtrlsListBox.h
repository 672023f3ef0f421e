#pragma once
// The class library's list boxes (included by platform/vcl/StdCtrls.h).

#include "platform/vcl/Controls.h"
