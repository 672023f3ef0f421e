#pragma once
// The whole control set started at once: the controls module (which needs
// the application's module for its resources), the buttons, and the classes
// of the edit list box, the track bar, the credits list and the tool bars,
// which the controls module's own start does not register. Run after the
// application exists and before any form definition refers to them; ended
// with EndAdvCtrls.

void StartControlSet();
