// The parameter-text document reader: the input as the bytes of a
// parameter file whose entries are read one after another into one
// document, or, when it holds no entry, the whole text read as an entry's
// body (as previews and the Clipboard's parameter sets are read). Each read
// is bracketed by the document's update, as the fractal window opens an
// entry or pastes into its document.
//
// What one input costs is bounded so that the fuzzer explores: one document
// serves every read of an input (making a document, with its display thread
// and its first layer, costs more than reading a parameter set, and a read
// into a document that holds the previous one's layers is what the window
// does anyway), at most two entries are read (each entry's body takes the
// same paths), and a text with entries is not read a second time as one
// body (its first line would only reach the Fractint import, which an entry
// body starting with a key reaches as well).
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <algorithm>

#include "entries/CompEntriesCollections.h"
#include "entries/CompPersistent.h"
#include "fractal/FracMain.h"

namespace {

constexpr TFractalLoadOptions LoadOptions{flLoadImageSize, flLoadResolution, flLoadGamma};

// Entries read from one input: the second reads into a document that holds
// the first one's layers; any further entry repeats the same paths.
constexpr int32_t MaxEntriesRead = 2;

void ReadInto(TFractal& Document, TParReader& Reader) {
  Document.BeginUpdate();
  try {
    Document.ReadPar(Reader, LoadOptions, nullptr, nullptr);
  } catch (const Exception&) {
  }
  Document.EndUpdate("Paste");
}

}  // namespace

void FuzzParameterText(const uint8_t* Data, size_t Size) {
  auto Document = MakeFractal<TFractal>(cpNormal);
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  int32_t EntryCount = 0;
  try {
    std::unique_ptr<TEntryReader> Entries = TEntryReader::CreateFromText(Text);
    Entries->Scan();
    EntryCount = Entries->GetCount();
    for (int32_t I = 0; I < std::min(EntryCount, MaxEntriesRead); ++I) {
      std::unique_ptr<TParReader> Reader;
      try {
        Reader = TParReader::CreateFromEntry<TParReader>(*Entries->GetEntry(I));
      } catch (const Exception&) {
        continue;
      }
      ReadInto(*Document, *Reader);
    }
  } catch (const Exception&) {
  }
  if (EntryCount > 0) return;
  try {
    ReadInto(*Document, *TParReader::CreateFromBuffer<TParReader>(Data, static_cast<int32_t>(Size)));
  } catch (const Exception&) {
  }
}
