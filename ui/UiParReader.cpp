#include "ui/UiParReader.h"

#include "general/GenColor.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "ui/UiShellHooks.h"

namespace {

// Command, Option and Control of the framework's modifier flags.
constexpr uint32_t RawColorModifiers = 1 | 4 | 8;

std::string ReplacementKey(const std::string& FileName, const std::string& EntryName) {
  return LowerCase(FileName) + '\n' + LowerCase(EntryName);
}

std::string BareName(const std::string& FileName) {
  const size_t Slash = FileName.find_last_of("/\\");
  return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

}  // namespace

TInteractiveParReader::TInteractiveParReader() {
  if ((GetEventModifierFlags() & RawColorModifiers) != 0) SetExchangeRedBlue(true);
}

// Always off: the flag belongs to the thread, and a reader that raised in
// its reading must not leave the next document read raw.
TInteractiveParReader::~TInteractiveParReader() { SetExchangeRedBlue(false); }

bool TInteractiveParReader::FindEmbeddedEntry(std::string& FileName, std::string& EntryName,
                                              const TFileType* FileType, const std::string& ClassName) {
  if (TInteractiveParReaderBase::FindEmbeddedEntry(FileName, EntryName, FileType, ClassName)) return true;
  const std::string Key = ReplacementKey(FileName, EntryName);
  if (auto It = FReplacements.find(Key); It != FReplacements.end()) {
    FileName = It->second.first;
    EntryName = It->second.second;
    return true;
  }
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (FileType == nullptr || !Library.ShowMissingFormula) return false;
  const std::string OldFile = FileName, OldEntry = EntryName;
  auto Remember = [&] {
    if (!SameText(FileName, OldFile) || !SameText(EntryName, OldEntry)) FReplacements[Key] = {FileName, EntryName};
  };
  for (;;) {
    switch (Library.ShowMissingFormula(FileName, EntryName)) {
      case mfUseSelected:
        Remember();
        return true;
      case mfBrowse:
        if (Library.BrowseForReplacement &&
            Library.BrowseForReplacement(FileType->Id, FileName, EntryName, ClassName, 0)) {
          Remember();
          return true;
        }
        continue;
      case mfDownload:
        // A download may bring the file under its own name; what it brings
        // is looked for anew by the next use.
        FileName = BareName(OldFile);
        if (Library.ShowUpdateFormulas) Library.ShowUpdateFormulas(nullptr, FileName);
        return true;
      case mfTryAgain:
        FileName = BareName(OldFile);
        return true;
      default:
        return false;
    }
  }
}

void TInteractiveParReader::ShowLoadWarnings() {
  if (GetCompileErrors().GetCount() == 0 && GetMissingParameters().GetCount() == 0) return;
  if (ShellCommands().ShowLoadWarnings) ShellCommands().ShowLoadWarnings(GetCompileErrors(), GetMissingParameters());
}

void InstallInteractiveParReader() {
  SetInteractiveParReaderClass(InteractiveParReaderClassOf<TInteractiveParReader>());
}
