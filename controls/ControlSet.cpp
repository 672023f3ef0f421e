/*
 * Starts the controls module, then the buttons, then registers the edit list box, track bar,
 * credits list and tool bar classes.
 */
#include "controls/ControlSet.h"

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/CreditsList.h"
#include "controls/EditListBox.h"
#include "controls/TrackBar.h"

void StartControlSet() {
  StartAdvCtrls();
  StartAdvButtons();
  RegisterEditListBoxClasses();
  RegisterTrackBarClasses();
  RegisterCreditsListClasses();
  RegisterAdvToolBarClasses();
}
