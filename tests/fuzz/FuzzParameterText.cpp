// The parameter-text document reader: the input as the bytes of a
// parameter file, its entries read into documents as a render job reads
// them, and the whole text as the Clipboard's entry.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <algorithm>

#include "entries/CompEntriesCollections.h"
#include "entries/CompPersistent.h"
#include "fractal/FracMain.h"

namespace {

constexpr TFractalLoadOptions LoadOptions{flLoadImageSize, flLoadResolution, flLoadGamma};

void ReadDocument(TParReader& Reader) {
  auto Document = MakeFractal<TFractal>(cpNormal);
  try {
    Document->ReadPar(Reader, LoadOptions, nullptr, nullptr);
  } catch (const Exception&) {
  }
}

}  // namespace

void FuzzParameterText(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  try {
    std::unique_ptr<TEntryReader> Entries = TEntryReader::CreateFromText(Text);
    Entries->Scan();
    // A few entries are enough: each one is read the same way.
    for (int32_t I = 0; I < std::min(Entries->GetCount(), 3); ++I) {
      std::unique_ptr<TParReader> Reader;
      try {
        Reader = TParReader::CreateFromEntry<TParReader>(*Entries->GetEntry(I));
      } catch (const Exception&) {
        continue;
      }
      ReadDocument(*Reader);
    }
  } catch (const Exception&) {
  }
  try {
    ReadDocument(*TParReader::CreateFromBuffer<TParReader>(Data, static_cast<int32_t>(Size)));
  } catch (const Exception&) {
  }
}
