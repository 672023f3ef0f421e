#pragma once
// The class library's menus.

#include <cstdint>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Components.h"

// A menu operation that cannot be done (an item inserted twice, an index out
// of range).
KX_DECLARE_EXCEPTION(EMenuError, Exception);

class TMenu : public TComponent {
public:
  explicit TMenu(TComponent* Owner = nullptr) : TComponent(Owner) {}
  // Runs the click of the enabled item whose shortcut is ShortCut (the key
  // with 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt); false when none has it.
  virtual bool IsShortCut(uint16_t ShortCut) {
    (void)ShortCut;
    return false;
  }
};

class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* Owner = nullptr) : TMenu(Owner) {}
};

// The menu bar follows the forms: the menu of the active form that is no
// tool window when it has one, else the main form's. The forms call it
// when the active form, a form's menu or the main form changes.
void UpdateMenuBar();
