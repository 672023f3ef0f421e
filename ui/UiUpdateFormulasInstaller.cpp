/*
 * Puts downloaded formula files into the user's folders without creating a second copy of a
 * formula kept elsewhere. The constructor scans the folder tree once and sorts the names into
 * those inside the public folder, with their paths, and those outside it. Both install methods
 * look a name up in these lists: one found outside is left alone, one found inside is replaced
 * where it lies, and an unknown one goes to the public folder. A package run also keeps counts, a
 * log and the user's standing answer about newer local files.
 */
#include "ui/UiUpdateFormulas.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "general/GenClassesStreams.h"
#include "general/GenFormulaRatings.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/OrvaneShellApi.h"
#include "general/OrvaneWinApi.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "ui/UiUtils.h"

namespace {

std::string FormulaFolder(TFolderType Folder) {
  TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetFolder()->GetFolder(Folder) : std::string();
}

// Local time, whole seconds: what a DOS time of an archive can equal.
bool GetFileTimeAndSize(const std::string& FileName, TDateTime& Time, int64_t& Size) {
  struct stat Info {};
  if (stat(FileName.c_str(), &Info) != 0) return false;
  struct tm Local {};
  localtime_r(&Info.st_mtime, &Local);
  // struct tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024. Its
  // seconds can reach 60 in a leap second, hence the cap at 59.
  Time = EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday) +
         EncodeTime(Local.tm_hour, Local.tm_min, std::min(Local.tm_sec, 59), 0);
  Size = Info.st_size;
  return true;
}

void SetFileTime(const std::string& FileName, TDateTime Time) {
  uint16_t Year, Month, Day, Hour, Min, Sec, MSec;
  DecodeDate(Time, Year, Month, Day);
  DecodeTime(Time, Hour, Min, Sec, MSec);
  struct tm Local {};
  Local.tm_year = Year - 1900;
  Local.tm_mon = Month - 1;
  Local.tm_mday = Day;
  Local.tm_hour = Hour;
  Local.tm_min = Min;
  Local.tm_sec = Sec;
  // A negative value lets mktime work out whether daylight saving time applied on that date.
  Local.tm_isdst = -1;
  // The first element is the access time, which is left as it is; the second is the modification
  // time.
  const struct timespec Times[2] = {{0, UTIME_OMIT}, {mktime(&Local), 0}};
  utimensat(AT_FDCWD, FileName.c_str(), Times, 0);
}

// The entry's data replaces Target only once it is complete and its CRC
// checked: a damaged entry leaves the old file as it was.
void ExtractEntry(const TZipEntry& Entry, const std::string& Target) {
  {
    // The inner block ends the stream before the time is set, as a later write would stamp the
    // file with the current time again.
    TSafeFileStream Stream(Target, fmCreate);
    Entry.ExtractTo(Stream);
    Stream.Commit();
  }
  SetFileTime(Target, Entry.GetDate());
}

}  // namespace

TFormulaInstaller::TFormulaInstaller() {
  // Names match without regard to case, so "macd.txt" in a package finds "MACD.txt" on disk.
  for (TStringList* List : {&FNotUpdated, &FOtherFiles, &FPublicNames, &FPublicFolders}) List->SetCaseSensitive(false);
  FLogName = FormulaFolder(foFormulaPublic) + "Formula Update Log.txt";
  FLog = std::make_unique<TLogFile>(FLogName);
  ScanFolder(FormulaFolder(foFormula), false);
  // Find needs a sorted list. The two public lists must stay unsorted, because a name and its
  // folder share the same index.
  FOtherFiles.SetSorted(true);
  int32_t Index;
  // A ratings file outside the public folder must not make InstallEntry skip the one in a package.
  if (FOtherFiles.Find("Ratings.txt", Index)) FOtherFiles.Delete(Index);
}

TFormulaInstaller::~TFormulaInstaller() = default;

// Folder must end with a separator, since names are appended to it directly. InPublic is handed
// down, so everything below the public folder counts as public too.
void TFormulaInstaller::ScanFolder(const std::string& Folder, bool InPublic) {
  if (Folder.empty()) return;
  if (!InPublic && SameText(Folder, FormulaFolder(foFormulaPublic))) InPublic = true;
  TFileEnumerator E(Folder + "*", faAnyFile);
  while (E.Next()) {
    const std::string Name = E.GetName();
    if (E.HasAttribute(faDirectory)) {
      // A linked folder is not entered: a link up the tree never ends.
      if (E.IsSubFolder() && !E.HasAttribute(faSymLink)) ScanFolder(Folder + Name + "/", InPublic);
    } else if (InPublic) {
      FPublicNames.Add(Name);
      FPublicFolders.Add(Folder);
    } else {
      FOtherFiles.Add(Name);
    }
  }
}

void TFormulaInstaller::InstallPackage(const std::string& ZipFileName) {
  FLog->Clear();
  FLog->Add(Format("; Formula update log on %s:", {DateTimeToStr(Now())}));
  FLog->AddBlankLine();
  FAnswer = AnswerAsk;
  FAdded = FReplaced = FSkipped = 0;
  FNotUpdated.Clear();

  {
    // The block closes the archive before the message box below waits for the user.
    TFileStream Archive(ZipFileName, fmOpenRead);
    TZipReader Reader(Archive);
    for (int32_t I = 0; I < Reader.GetCount(); ++I) InstallEntry(*Reader.GetEntries(I));
  }

  if (FNotUpdated.GetCount() > 0) {
    FLog->AddBlankLine();
    FLog->Add("; Files not updated because they are already installed, but not in the public formula folder:");
    for (int32_t I = 0; I < FNotUpdated.GetCount(); ++I) FLog->Add(FNotUpdated[I]);
  }

  const std::string Text = "Your formulas have been updated successfully.\r\r" +
                           Format("Replaced: %d files", {FReplaced}) + "\r" + Format("Added: %d files", {FAdded}) +
                           "\r" + Format("Skipped: %d files", {FSkipped}) + "\r\r" +
                           "Would you like to see a detailed log file?";
  if (ShellAlert(Text, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, {}) == mrYes)
    ShellExecute(0, "open", FLogName, "", "", SW_SHOWNORMAL);
  // Comes after the entries are in place, so that the ratings are read from the new files.
  GetFormulaRatings()->Reload();
}

void TFormulaInstaller::InstallEntry(const TZipEntry& Entry) {
  const std::string& Name = Entry.GetFileName();
  // Folder entries and names that would leave the folder are no files to
  // install.
  if (!IsPlainFormulaFileName(Name)) return;
  int32_t Index;
  // Tested before the public list, so a name present in both places is skipped.
  if (FOtherFiles.Find(Name, Index)) {
    FNotUpdated.Add(Name);
    ++FSkipped;
    return;
  }
  Index = FPublicNames.IndexOf(Name);
  if (Index < 0) {
    FLog->Add(Format("%s [added]", {Name}));
    ++FAdded;
    ExtractEntry(Entry, FormulaFolder(foFormulaPublic) + Name);
    return;
  }
  // Built from the spelling found on disk, so a name that differs in case replaces the existing
  // file and adds no second one.
  const std::string Target = FPublicFolders[Index] + FPublicNames[Index];
  TDateTime LocalTime;
  int64_t LocalSize;
  // The question comes up just for a strictly newer local file: 12:00:06 against 12:00:04 asks,
  // equal times replace silently. A file gone since the scan is written again without asking. As
  // ExtractEntry stamps the entry's date, installing the same package again asks nothing about
  // untouched files.
  if (GetFileTimeAndSize(Target, LocalTime, LocalSize) && LocalTime > Entry.GetDate() &&
      !AskReplace(Entry, Target, LocalTime)) {
    FLog->Add(Format("%s [skipped]", {Name}));
    ++FSkipped;
    return;
  }
  FLog->Add(Format("%s [replaced]", {Name}));
  ++FReplaced;
  ExtractEntry(Entry, Target);
}

// Answers from FAnswer when the user has settled the matter for the whole package; InstallPackage
// resets it for each run.
bool TFormulaInstaller::AskReplace(const TZipEntry& Entry, const std::string& Target, TDateTime LocalTime) {
  if (FAnswer == AnswerReplaceAll) return true;
  if (FAnswer == AnswerSkipAll) return false;
  TDateTime Ignored;
  int64_t LocalSize = 0;
  GetFileTimeAndSize(Target, Ignored, LocalSize);
  const std::string Text =
      "A formula file on your computer is newer than the corresponding file\rfrom the online formula library.\r\r"
      "Do you want to replace your file\r\r" +
      PathToDisplay(Target) + "\r" + IntToStr(LocalSize) + " bytes" + "\r" + DateTimeToStr(LocalTime) + "\r\r" +
      "with this file from the online formula library?" + "\r\r" + Entry.GetFileName() + "\r" +
      IntToStr(Entry.GetSize()) + " bytes" + "\r" + DateTimeToStr(Entry.GetDate());
  const int32_t Result =
      ShellAlert(Text, mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbNoToAll, mbYesToAll}, {});
  if (Result == mrNoToAll) FAnswer = AnswerSkipAll;
  if (Result == mrYesToAll) FAnswer = AnswerReplaceAll;
  // Any other result, such as a plain No, keeps the local file, and the next newer file asks
  // again.
  return Result == mrYes || Result == mrYesToAll;
}

// Asks nothing about a newer local file and touches neither the log nor the counts.
void TFormulaInstaller::InstallSingle(const std::string& DownloadedFile, const std::string& FileName) {
  if (!IsPlainFormulaFileName(FileName)) throw EDownloadFormulasError(Format("'%s' is no file name", {FileName}));
  int32_t Index;
  if (FOtherFiles.Find(FileName, Index)) {
    ShellAlert("The file '" + FileName + "' could not be updated because it is\r" +
                   "already installed, but not in the public formula folder.",
               mtWarning, TMsgDlgButtons{mbOK}, {});
    return;
  }
  Index = FPublicNames.IndexOf(FileName);
  // A known file keeps its subfolder; a new one goes to the top of the public folder.
  const std::string Folder = Index >= 0 ? FPublicFolders[Index] : FormulaFolder(foFormulaPublic);
  // The error must be raised right after the copy, before another system call can change the last
  // error.
  if (!CopyFile(DownloadedFile, Folder + FileName, false)) RaiseLastOSError();
  ShellAlert("The file '" + FileName + "' has been installed successfully.", mtInformation, TMsgDlgButtons{mbOK}, {});
}
