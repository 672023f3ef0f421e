#include "ui/UiParReader.h"

#include "general/GenColor.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

// Command, Option and Control of the framework's modifier flags: all three
// held read colours raw.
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
  if ((GetEventModifierFlags() & RawColorModifiers) == RawColorModifiers) SetExchangeRedBlue(true);
}

// Always off: the flag belongs to the thread, and a reader that raised in
// its reading must not leave the next document read raw.
TInteractiveParReader::~TInteractiveParReader() { SetExchangeRedBlue(false); }

bool TInteractiveParReader::FindEmbeddedEntry(std::string& FileName, std::string& EntryName, const TFileType* FileType,
                                              const std::string& ClassName) {
  if (TInteractiveParReaderBase::FindEmbeddedEntry(FileName, EntryName, FileType, ClassName)) return true;
  const std::string Key = ReplacementKey(FileName, EntryName);
  if (auto It = FReplacements.find(Key); It != FReplacements.end()) {
    FileName = It->second.first;
    EntryName = It->second.second;
    return true;
  }
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  const std::string OldFile = FileName, OldEntry = EntryName;
  // Only a replacement the user chose is remembered, and only when it
  // names another entry: a download or a retry is looked for anew.
  auto Remember = [&] {
    if (!SameText(FileName, OldFile) || !SameText(EntryName, OldEntry)) FReplacements[Key] = {FileName, EntryName};
    return true;
  };
  if (FileType == nullptr) {
    // An image file: looked for by the user in an open dialog.
    if (ShellAlert(Format("Korvexalinth was unable to find the file '%s'.\rDo you want to look for the file yourself?",
                          {FileName}),
                   mtWarning, TMsgDlgButtons{mbOK, mbCancel}, {}) != mrOk)
      return false;
    const std::string Chosen = ExecuteImageOpenDialog(Format("Select replacement for %s", {FileName}));
    if (Chosen.empty()) return false;
    FileName = Chosen;
    return Remember();
  }
  if (!Library.ShowMissingFormula) return false;
  switch (Library.ShowMissingFormula(FileName, EntryName)) {
    case mfUseSelected:
      return Remember();
    case mfBrowse:
      // Flags bit 0: the browser's caption names the missing entry.
      if (!Library.BrowseForReplacement ||
          !Library.BrowseForReplacement(FileType->Id, FileName, EntryName, ClassName, 1))
        return false;
      return Remember();
    case mfDownload:
      // The download brings the file under its own name, into the formula
      // folders, where the loader looks for a bare name.
      FileName = BareName(OldFile);
      if (Library.ShowUpdateFormulas) Library.ShowUpdateFormulas(Application, FileName);
      return true;
    case mfTryAgain:
      FileName = BareName(OldFile);
      return true;
    default:
      return false;
  }
}

void TInteractiveParReader::ShowLoadWarnings() {
  if (GetCompileErrors().GetCount() == 0 && GetMissingParameters().GetCount() == 0) return;
  if (ShellCommands().ShowLoadWarnings) ShellCommands().ShowLoadWarnings(GetCompileErrors(), GetMissingParameters());
}

void InstallInteractiveParReader() {
  SetInteractiveParReaderClass(InteractiveParReaderClassOf<TInteractiveParReader>());
}
