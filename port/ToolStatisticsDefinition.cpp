/*
 * Defines the statistics window: the constructor registers the page control, its two pages and
 * their contents, and SetProperties then sets values and handlers on the bound fields. Small
 * tables of name and field register the label pairs, while a separate list in SetProperties gives
 * the value labels their help contexts. The display choice is filled from IterationsDisplayItems,
 * whose positions are the item indexes.
 */
#include "port/ToolStatisticsDefinition.h"

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"

// A const array has internal linkage by default; the extern declaration in the header, included
// above, is what makes this one visible elsewhere. The header repeats the size 2, so a further
// item changes both places.
const char* const IterationsDisplayItems[2] = {"Linear", "Log"};

TStatisticsToolFormLoader::TStatisticsToolFormLoader() : TFormDefinition<TStatisticsToolForm>("ToolStatistics") {
  using F = TStatisticsToolForm;
  AddComponent("PageControl", "TAdvPageControl", &F::PageControl, true);
  // Comes after the page control and before either page is registered, because pages join the
  // control as they are bound.
  JoinPagesTo(&F::PageControl);
  AddComponent("FractalTab", "TTabSheet", &F::FractalTab, true);
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  // Labels and values do not alternate evenly in the two tables, so nothing may derive a value's
  // position from its row here.
  struct TLabelRow {
    const char* Name;
    TAdvLabel* F::*Field;
  };
  static const TLabelRow ProgressLabels[] = {
      {"ProgressLabel", &F::ProgressLabel},   {"ProgressValue", &F::ProgressValue},
      {"ElapsedValue", &F::ElapsedValue},     {"ElapsedLabel", &F::ElapsedLabel},
      {"RemainingLabel", &F::RemainingLabel}, {"RemainingValue", &F::RemainingValue},
      {"PixelsValue", &F::PixelsValue},       {"PixelsLabel", &F::PixelsLabel},
  };
  for (const TLabelRow& Row : ProgressLabels) AddComponent(Row.Name, "TAdvLabel", Row.Field, true);
  AddComponent("Bevel", "TBevel", &F::Bevel, true);
  static const TLabelRow LayerLabels[] = {
      {"PrecisionLabel", &F::PrecisionLabel},   {"PrecisionValue", &F::PrecisionValue},
      {"DecimalsValue", &F::DecimalsValue},     {"DecimalsLabel", &F::DecimalsLabel},
      {"CalculatedLabel", &F::CalculatedLabel}, {"CalculatedValue", &F::CalculatedValue},
      {"InsideValue", &F::InsideValue},         {"InsideLabel", &F::InsideLabel},
      {"MinIterLabel", &F::MinIterLabel},       {"MinIterValue", &F::MinIterValue},
      {"MaxIterValue", &F::MaxIterValue},       {"MaxIterLabel", &F::MaxIterLabel},
  };
  for (const TLabelRow& Row : LayerLabels) AddComponent(Row.Name, "TAdvLabel", Row.Field, true);
  AddComponent("ProgressBar", "TProgressBar", &F::ProgressBar, true);
  AddComponent("IterationsTab", "TTabSheet", &F::IterationsTab, true);
  AddComponent("IterationsPanel", "TAdvPanel", &F::IterationsPanel, true);
  AddComponent("IterationsLabel", "TAdvLabel", &F::IterationsLabel, true);
  AddComponent("IterationsDisplayInput", "TAdvComboBox", &F::IterationsDisplayInput, true);
  AddComponent("Timer", "TTimer", &F::Timer, false);
}

void TStatisticsToolFormLoader::SetProperties(TStatisticsToolForm& Form) {
  using F = TStatisticsToolForm;
  SetToolFormPreamble(Form, {.Tagged = true});
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);

  Form.PageControl->SetActivePage(Form.IterationsTab);
  Form.PageControl->SetTabOrder(0);

  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetTabOrder(0);
  Form.Panel->SetOpenGL(false);

  // The values' help contexts follow the rows; the progress bar shares the
  // progress value's. The name labels get nothing.
  TAdvLabel* const Values[] = {Form.ProgressValue,  Form.ElapsedValue,    Form.RemainingValue, Form.PixelsValue,
                               Form.PrecisionValue, Form.DecimalsValue,   Form.CalculatedValue, Form.InsideValue,
                               Form.MinIterValue,   Form.MaxIterValue};
  // ProgressValue gets 1700, PixelsValue at index 3 gets 1703 and MaxIterValue at index 9 gets
  // 1709; the histogram panel goes on with 1710. The bound 10 is the length of Values and must
  // change with it.
  for (int32_t I = 0; I < 10; ++I) Values[I]->SetHelpContext(1700 + I);
  Form.Bevel->SetShape(bsTopLine);
  Form.ProgressBar->SetHelpContext(1700);
  Form.ProgressBar->SetTabOrder(0);

  Form.IterationsTab->SetImageIndex(2);

  TAdvPanel* Histogram = Form.IterationsPanel;
  Histogram->SetHelpContext(1710);
  Histogram->SetBevelOuter(bvNone);
  Histogram->SetBorderStyle(bsSingle);
  Histogram->SetColor(clWindow);
  // On a resize the whole panel is painted again, not just the newly uncovered strip, so no part
  // of a histogram drawn for the old size remains.
  Histogram->SetFullRepaint(true);
  // Keeps the panel's own window colour instead of the parent's background.
  Histogram->SetParentBackground(false);
  Histogram->SetTabOrder(0);
  Histogram->SetOpenGL(false);
  Histogram->OnMouseMove = TMouseMoveEvent(&Form, &F::IterationsPanelMouseMove);
  Histogram->OnPaint = TNotifyEvent(&Form, &F::IterationsPanelPaint);

  Form.IterationsLabel->SetAlignment(taCenter);

  TAdvComboBox* Display = Form.IterationsDisplayInput;
  for (const char* Item : IterationsDisplayItems) Display->GetItems().Add(Item);
  Display->SetHelpContext(1711);
  Display->SetAutoComplete(false);
  // Only listed items can be picked; free text cannot be typed.
  Display->SetStyle(csDropDownList);
  Display->SetItemIndex(0);
  Display->SetTabOrder(0);
  Display->SetText(IterationsDisplayItems[0]);
  Display->SetDropDownOwnerDraw(false);
  // The item list once more, replaced as a whole: each item is held once.
  TStringList Items;
  for (const char* Item : IterationsDisplayItems) Items.Add(Item);
  Display->GetItems().Assign(Items);
  // Replacing the list can drop the selection, so the first item, Linear, is chosen again.
  Display->SetItemIndex(0);
  // Attached after the index is set, so the selections made above cannot reach the handler.
  Display->OnClick = TNotifyEvent(&Form, &F::IterationsDisplayInputClick);

  // Stays off until the window enables it, then ticks ten times a second.
  Form.Timer->SetEnabled(false);
  Form.Timer->SetInterval(100);
  Form.Timer->SetOnTimer(TNotifyEvent(&Form, &F::TimerTimer));
}
