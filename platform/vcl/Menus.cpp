#include "platform/vcl/Menus.h"

void UpdateMenuBar() {}
