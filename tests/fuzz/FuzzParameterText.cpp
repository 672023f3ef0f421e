// The parameter-text document reader: the input as the bytes of a
// parameter file whose entries are read one after another into one
// document, or, when it holds no entry, the whole text read as an entry's
// body (as previews and the Clipboard's parameter sets are read). Each read
// is bracketed by the document's update, as the fractal window opens an
// entry or pastes into its document.
//
// What one input costs is bounded so that the fuzzer explores:
// - The document is the environment's kept one, which the inputs before
//   left as they read into it: making a document costs many times what a
//   read does, and a read into a document that holds layers already is
//   what the window does anyway. A text read again into the document it
//   made changes nothing, so the mutations of one input mostly cost their
//   read alone, not a formula's compile. (A finding that does not come
//   back when its input is read alone needs the inputs before it: replay
//   the corpus in order.)
// - A read stops, as when the user cancels a long load, once the document
//   holds more than MaxItemsMade layer items. Making a layer is the dearest
//   step of a read (its formula slots, its gradient's colour table), and a
//   text of a few kilobytes can declare and hold hundreds of layer sections
//   that all take the same paths; every key and section stays reachable
//   within the bound, and the cancelled read is a path of its own.
// - At most two entries are read (each entry's body takes the same paths),
//   and a text with entries is not read a second time as one body (its
//   first line would only reach the Fractint import, which an entry body
//   starting with a key reaches as well).
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <algorithm>

#include "entries/CompEntriesCollections.h"
#include "entries/CompPersistent.h"
#include "fractal/FracMain.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr TFractalLoadOptions LoadOptions{flLoadImageSize, flLoadResolution, flLoadGamma};

// Entries read from one input: the second reads into a document that holds
// the first one's layers; any further entry repeats the same paths.
constexpr int32_t MaxEntriesRead = 2;

// Layer items (layers and groups, nested ones included) past which a read
// is cancelled: enough for the group seed (a group of two layers) beside a
// layer, and for a mask under its layer; the five-layer seed goes past it.
constexpr int32_t MaxItemsMade = 4;

// The load's progress report, which comes as each item's sections are read
// (after a new item is made): cancels the read as the user would.
void CancelWhenLarge(void* Data, TObject* /*Sender*/, int32_t /*Percent*/) {
  if (static_cast<TFractal*>(Data)->GetItems().GetCount() > MaxItemsMade) Abort();
}

void ReadInto(TFractal& Document, TParReader& Reader) {
  Document.BeginUpdate();
  try {
    Document.ReadPar(Reader, LoadOptions, &CancelWhenLarge, &Document);
  } catch (const Exception&) {
  }
  Document.EndUpdate("Paste");
}

}  // namespace

void FuzzParameterText(const uint8_t* Data, size_t Size) {
  TFractal& Document = FuzzEnvironment().KeptDocument();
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
      ReadInto(Document, *Reader);
    }
  } catch (const Exception&) {
  }
  if (EntryCount > 0) return;
  try {
    ReadInto(Document, *TParReader::CreateFromBuffer<TParReader>(Data, static_cast<int32_t>(Size)));
  } catch (const Exception&) {
  }
}
