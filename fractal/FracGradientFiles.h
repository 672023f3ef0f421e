#pragma once
// Gradients outside documents: gradient files (".kgr" and ".kal", entry files
// whose every entry is one gradient), the gradient entry of the Clipboard and
// MAP palettes (".map": 256 lines of red, green and blue) shown as one-entry
// gradient collections. TGradient::LoadFromMapFile and
// TGradientColorItems::LoadPalette are defined here too.

#include <memory>
#include <string>

#include "entries/CompEntriesCollections.h"
#include "entries/CompPersistent.h"
#include "fractal/FracGradient.h"

// Whether a file name ends in ".map" (any case): such a file is read as a MAP
// palette instead of a gradient file.
bool IsMapPaletteFile(const std::string& FileName);

// The name of a gradient's entry: made from its title.
std::string GradientEntryName(const TGradient& Gradient);

// Writes the entry text of Gradient: its comments as comment lines, then the
// "gradient" section (with gsColor) and/or the "opacity" section (with
// gsOpacity) headed by the title. Only gsColor, gsOpacity and gsSavingToFile
// are taken from Options; the writer is finished.
void WriteGradientEntry(TGradient& Gradient, TParWriter& Writer, TGradientSaveOptions Options);

// The Clipboard's text of a gradient: its entry (written without
// gsSavingToFile) named after the title, as the bytes of an entry file.
std::string GradientClipboardText(TGradient& Gradient, TGradientSaveOptions Options);

// Saves Gradient into a gradient file (created when missing): every entry
// whose title equals the gradient's title (without case) is removed and the
// entry is appended under a name made unique in the file.
void SaveGradientToFile(TGradient& Gradient, const std::string& FileName, TGradientSaveOptions Options);

// Reads a gradient entry with its comments; the gradient is unmodified after.
void ReadGradientEntry(TGradient& Gradient, TParReader& Reader);

// Opens the entry EntryName of a gradient file, or a MAP palette (EntryName
// unused), inside one update of the gradient captioned "Open Gradient".
void OpenGradient(TGradient& Gradient, const std::string& FileName, const std::string& EntryName);

// A MAP palette as a collection holding one gradient entry, titled after the
// file, for browsing it like a gradient file. Raises EGradientError as
// LoadFromMapFile does.
std::unique_ptr<TEntryWriter> CreateMapPaletteEntry(const std::string& FileName);
