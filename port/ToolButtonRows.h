#pragma once
// The speed buttons of a tool window's definition, one row each: the
// button's field, hint, help context, image and click handler. Their hints
// show by themselves (not the parent's setting).

#include <cstddef>
#include <cstdint>

#include "controls/AdvButtons.h"

template <class F>
struct TToolButtonRow {
  TAdvSpeedButton* F::*Field;
  const char* Hint;
  int32_t HelpContext;
  int32_t ImageIndex;
  void (F::*OnClick)(TObject*);
};

template <class F, size_t N>
void SetToolButtons(F& Form, const TToolButtonRow<F> (&Rows)[N]) {
  for (const TToolButtonRow<F>& Row : Rows) {
    TAdvSpeedButton* Button = Form.*Row.Field;
    Button->SetHint(Row.Hint);
    Button->SetHelpContext(Row.HelpContext);
    Button->SetImageIndex(Row.ImageIndex);
    Button->SetParentShowHint(false);
    Button->SetShowHint(true);
    Button->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }
}
