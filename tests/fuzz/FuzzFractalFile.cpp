// The fractal-file reader: a ".kxr" file read into a document (header,
// parameter text, resume records, compressed layer images), and the same
// file browsed as an entry collection.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include "entries/CompEntriesCollections.h"
#include "fractal/FracFiles.h"
#include "fractal/FracMain.h"

void FuzzFractalFile(const uint8_t* Data, size_t Size) {
  TFuzzFile File("input.kxr", Data, Size);
  auto Document = MakeFractal<TFractal>(cpNormal);
  try {
    TFractalReader(Document.get(), File.Path()).Execute();
  } catch (const Exception&) {
  }
  try {
    if (std::unique_ptr<TEntryReader> Entries = ReadFractalFileEntries(File.Path())) Entries->Scan();
  } catch (const Exception&) {
  }
}
