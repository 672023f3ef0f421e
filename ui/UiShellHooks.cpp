#include "ui/UiShellHooks.h"

TShellCommands& ShellCommands() {
  static TShellCommands Commands;
  return Commands;
}

TFormulaLibraryOperations& FormulaLibraryOperations() {
  static TFormulaLibraryOperations Operations;
  return Operations;
}
