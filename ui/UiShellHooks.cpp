#include "ui/UiShellHooks.h"

TShellCommands& ShellCommands() {
  static TShellCommands Commands;
  return Commands;
}

TFormulaLibraryOperations& FormulaLibraryOperations() {
  static TFormulaLibraryOperations Operations;
  return Operations;
}

int32_t PackEditorPosition(int32_t Line, int32_t Column) {
  return static_cast<int32_t>((static_cast<uint32_t>(Column) << 16) | (static_cast<uint32_t>(Line) & 0xFFFF));
}
int32_t EditorPositionLine(int32_t Position) { return static_cast<int32_t>(static_cast<uint32_t>(Position) & 0xFFFF); }
int32_t EditorPositionColumn(int32_t Position) { return static_cast<int32_t>(static_cast<uint32_t>(Position) >> 16); }
