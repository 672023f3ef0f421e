// The gradient reader: a gradient file (".kgr") scanned as an entry file,
// each of its first entries opened into a gradient.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <algorithm>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientFiles.h"

void FuzzGradient(const uint8_t* Data, size_t Size) {
  TFuzzFile File("input.kgr", Data, Size);
  std::vector<std::string> Names;
  try {
    TEntryFileHandle Handle = FileManager()->OpenFile(File.Path(), efOpenExisting);
    Handle->Scan();
    for (int32_t I = 0; I < std::min(Handle->GetCount(), 3); ++I) Names.push_back(Handle->GetEntry(I)->GetName());
  } catch (const Exception&) {
  }
  for (const std::string& Name : Names) {
    TGradient Gradient(nullptr);
    try {
      OpenGradient(Gradient, File.Path(), Name);
    } catch (const Exception&) {
    }
  }
}
