#pragma once
// The class library's menus.

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Components.h"

// A menu operation that cannot be done (an item inserted twice, an index out
// of range).
KX_DECLARE_EXCEPTION(EMenuError, Exception);

class TMenu : public TComponent {
public:
  explicit TMenu(TComponent* Owner = nullptr) : TComponent(Owner) {}
};

class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* Owner = nullptr) : TMenu(Owner) {}
};

// The menu bar follows the forms: the menu of the active form that is no
// tool window when it has one, else the main form's. The forms call it
// when the active form, a form's menu or the main form changes.
void UpdateMenuBar();
