// The MAP palette reader: a ".map" file opened into a gradient and browsed
// as a one-entry gradient collection.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include "entries/CompEntriesCollections.h"
#include "entries/CompPersistent.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientFiles.h"

void FuzzMapPalette(const uint8_t* Data, size_t Size) {
  TFuzzFile File("input.map", Data, Size);
  {
    TGradient Gradient(nullptr);
    try {
      OpenGradient(Gradient, File.Path(), "");
    } catch (const Exception&) {
    }
  }
  try {
    std::unique_ptr<TEntryWriter> Entries = CreateMapPaletteEntry(File.Path());
    if (Entries->GetCount() > 0) {
      auto Reader = TParReader::CreateFromEntry(*Entries->GetEntry(0));
      TGradient Gradient(nullptr);
      Gradient.ReadPar(*Reader, {});
    }
  } catch (const Exception&) {
  }
}
