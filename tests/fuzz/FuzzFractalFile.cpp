// The fractal-file reader: a ".kxr" file read into a document (header,
// parameter text, resume records, compressed layer images), and the same
// file browsed as an entry collection.
//
// What one input costs is bounded so that the fuzzer explores, as in the
// parameter-text target: the document is the environment's kept one, which
// the inputs before left as they read into it (making and destroying a
// document costs several times what a read does), and its limits are the
// environment's lowered ones, so that the text of an input cannot ask for
// hundreds of layers or layer images of gigabytes that its few compressed
// bytes then fill.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include "entries/CompEntriesCollections.h"
#include "fractal/FracFiles.h"
#include "fractal/FracMain.h"

void FuzzFractalFile(const uint8_t* Data, size_t Size) {
  TFuzzFile File("input.kxr", Data, Size);
  TFractal& Document = FuzzEnvironment().KeptDocument();
  try {
    TFractalReader(&Document, File.Path()).Execute();
  } catch (const Exception&) {
  }
  try {
    if (std::unique_ptr<TEntryReader> Entries = ReadFractalFileEntries(File.Path())) Entries->Scan();
  } catch (const Exception&) {
  }
}
