// The zip reader of the online formula update: a downloaded package read as
// the installer reads it (every entry's header from a file, in one pass),
// then each entry extracted into a stream that only counts. Whatever its
// headers declare, an entry never yields more than its size, and a
// completed extraction exactly its size; the sizes never size an
// allocation (scripts/fuzz runs this target under a small malloc limit).
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

#include "platform/rtl/Classes.h"
#include "ui/GenZip.h"

namespace {

// Counts what it is given and keeps nothing.
class TCountingNullStream : public TStream {
public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t Count) override {
    FCount += Count;
    return Count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return FCount; }
  int64_t GetCount() const { return FCount; }

private:
  int64_t FCount = 0;
};

void Fail(const TZipEntry& Entry, int64_t Written, const char* What) {
  std::fprintf(stderr, "zip entry \"%s%s\" of size %u: %lld bytes written, %s\n", Entry.GetFolder().c_str(),
               Entry.GetFileName().c_str(), Entry.GetSize(), static_cast<long long>(Written), What);
  std::abort();
}

}  // namespace

void FuzzZip(const uint8_t* Data, size_t Size) {
  TFuzzFile File("input.zip", Data, Size);
  try {
    TFileStream Archive(File.Path(), fmOpenRead);
    TZipReader Reader(Archive);
    for (int32_t I = 0; I < Reader.GetCount(); ++I) {
      const TZipEntry& Entry = *Reader.GetEntries(I);
      TCountingNullStream Target;
      try {
        Entry.ExtractTo(Target);
      } catch (const Exception&) {
        if (Target.GetCount() > Entry.GetSize()) Fail(Entry, Target.GetCount(), "more than its size");
        continue;
      }
      if (Target.GetCount() != Entry.GetSize()) Fail(Entry, Target.GetCount(), "not its size");
    }
  } catch (const Exception&) {
  }
}
