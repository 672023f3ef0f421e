#pragma once
// The settings of the custom main window (interface file "FormCustomMain"),
// the base of the program's main windows: their definitions apply these
// first and then their own.

class TCustomMainForm;

// Button-face colour; the font "MS Sans Serif" in the window-text colour
// without style; OldCreateOrder false; 96 pixels per inch.
void SetCustomMainFormProperties(TCustomMainForm& Form);
