#pragma once
// Compiling a document's formula slots again when files they use changed on
// disk (a formula saved in the editor, an entry added, a file renamed): the
// file manager announces the names, and the window of each open document
// hands them here, so that the picture follows the saved formula.
//
// Main thread, on a document that no calculation thread changes meanwhile.

#include <string>
#include <vector>

#include "platform/rtl/StringList.h"

class TAbstractFormula;
class TCompiler;
class TCustomFractal;

// Whether Slot reads one of Files: its entry file, the file of a class its
// program uses or of a class chosen in one of its plug-in parameters
// (TCompiler::GetUsedFiles), and, while it is in error, the file its error
// lies in (a broken class file leaves the empty program, which uses no
// class). Names are equal ignoring letter case, or when they name the same
// file on disk.
bool CompilerUsesAnyFile(TCompiler& Slot, const TStringList& Files);

// The slots of every layer of Fractal that read one of Files, layer by layer
// in the document's order: the formula, the inside and the outside coloring,
// then the mapping's transformations in list order. A built-in slot (no
// entry file) reads none.
std::vector<TAbstractFormula*> FindSlotsUsingFiles(TCustomFractal& Fractal, const TStringList& Files);

struct TSlotReloadResult {
  // The slots compiled again, in the order of FindSlotsUsingFiles.
  std::vector<TAbstractFormula*> Recompiled;
  // The messages of slots that could not be compiled again at all (their
  // entry is gone from the file): they keep their former code.
  std::vector<std::string> Failures;
};

// Compiles every slot of FindSlotsUsingFiles afresh (TCompiler::Recompile:
// parameter values and the slots' own settings are kept) inside one update
// of the document, captioned "Reload " and the first slot's file type title,
// so that the picture is calculated again at its end. Raises nothing: an
// error of one slot leaves the others to compile.
//
// The messages window ends up showing an error when any of these slots or
// one compiled for the same change in another document has one: Active (the
// document the user works on) shows its own first error before another
// document's; otherwise an error shown already for a compiler that reads one
// of Files stays, and without any error the last compiled slot's messages
// (none) show.
TSlotReloadResult ReloadSlotsUsingFiles(TCustomFractal& Fractal, const TStringList& Files, bool Active);
