/*
 * Keeps the user's and the public formula ratings in memory and decides which one applies. Each
 * file is held as its list of lines plus an index from upper-case key to line number, and is read
 * again only when its name or modification time changes. A lookup goes through the user list, then
 * the caller's default, then the public list. A change reloads both lists, alters the user list
 * and writes it out.
 */
#include "general/GenFormulaRatings.h"

#include <sys/stat.h>

#include "general/CommonUtilsFiles.h"
#include "general/GenClassesStreams.h"
#include "general/GenSetup.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Modification time in whole seconds; -1 when the file is missing or is a
// folder.
int32_t FileAgeOf(const std::string& FileName) {
  struct stat St;
  if (stat(FileName.c_str(), &St) != 0 || S_ISDIR(St.st_mode)) return -1;
  return static_cast<int32_t>(St.st_mtime);
}

}  // namespace

std::string FormulaRatingToText(TFormulaRating Rating) {
  switch (Rating) {
    case frRecommended:
      return "R";
    case frAverage:
      return "A";
    case frNotRecommended:
      return "N";
    // The empty text matters to SetRating: storing it removes the key's line.
    case frUnrated:
      break;
  }
  return std::string();
}

// Case counts here, unlike in keys: "r" gives frAverage, not frRecommended.
TFormulaRating TextToFormulaRating(std::string_view Text) {
  if (Text.empty()) return frUnrated;
  if (Text == "R") return frRecommended;
  if (Text == "N") return frNotRecommended;
  return frAverage;
}

// --- TFormulaRatingFile -----------------------------------------------------

void TFormulaRatingFile::LoadFile(const std::string& FileName) {
  // The age is taken before reading, so a change made during the load can still show as a
  // different age at the next call.
  const int32_t Age = FileAgeOf(FileName);
  if (SameText(FileName, FFileName) && Age == FFileAge) return;
  FFileAge = Age;
  FFileName = FileName;
  // A folder of that name counts as a missing file, not as a read error.
  if (Age == -1) {
    FRatings.Clear();
  } else {
    try {
      FRatings.LoadFromFile(FileName);
    } catch (const EFOpenError&) {
      // The name and age are already stored, so a file that could not be opened is not tried again
      // until one of them changes.
      FRatings.Clear();
    }
  }
  RebuildIndex();
}

void TFormulaRatingFile::RebuildIndex() {
  FIndex.clear();
  for (int32_t I = 0; I < FRatings.GetCount(); ++I) {
    const std::string& Line = FRatings[I];
    const size_t P = Line.find('=');
    if (P == std::string::npos) continue;  // a line without "=" rates nothing
    // emplace keeps an existing entry, so the first of several lines with the same key wins.
    FIndex.emplace(UpperCase(std::string_view(Line).substr(0, P)), I);
  }
}

std::string TFormulaRatingFile::GetValue(std::string_view Key) {
  const auto It = FIndex.find(UpperCase(Key));
  return It == FIndex.end() ? std::string() : FRatings.GetValueFromIndex(It->second);
}

void TFormulaRatingFile::SetValue(std::string_view Key, const std::string& Value) {
  FRatings.SetValue(Key, Value);
  // Adding or removing a line can shift the positions the index holds.
  RebuildIndex();
}

void TFormulaRatingFile::SaveFile(const std::string& FileName) const {
  TSafeFileStream Stream(FileName, fmCreate);
  FRatings.SaveToStream(Stream);
  // Reached only if the whole list was written without an exception.
  Stream.Commit();
}

// --- TFormulaRatings --------------------------------------------------------

std::string TFormulaRatings::MakeKey(const std::string& FileName, const std::string& EntryName) {
  return EntryName.empty() ? FileName : FileName + ":" + EntryName;
}

std::string TFormulaRatings::GetRatingsFileName(TFolderType Folder) {
  // Without a configuration the folder is empty, as its default is.
  const TConfigManager* Manager = GetConfigManager();
  return CombinePath(Manager != nullptr ? Manager->GetFolder()->GetFolder(Folder) : std::string(), "Ratings.txt");
}

void TFormulaRatings::Reload() {
  FUserRatings.LoadFile(GetRatingsFileName(foFormula));
  FPublicRatings.LoadFile(GetRatingsFileName(foFormulaPublic));
}

TFormulaRating TFormulaRatings::GetRating(const std::string& FileName, const std::string& EntryName,
                                          TFormulaRating Default) {
  const std::string Key = MakeKey(FileName, EntryName);
  std::string Value = FUserRatings.GetValue(Key);
  // With no user rating, an entry with Default frAverage returns frAverage without looking at the
  // public list. For a whole file Default is ignored, and no rating in either list gives
  // frUnrated.
  if (Value.empty()) {
    // An entry's own rating stands before the public file's.
    if (!EntryName.empty() && Default != frUnrated) return Default;
    Value = FPublicRatings.GetValue(Key);
  }
  return TextToFormulaRating(Value);
}

void TFormulaRatings::SetRating(TFormulaRating Rating, const std::string& FileName,
                                const std::string& EntryName) {
  // Picks up changes made to the file since the last load, which saving the older list would
  // overwrite.
  Reload();
  FUserRatings.SetValue(MakeKey(FileName, EntryName), FormulaRatingToText(Rating));
  FUserRatings.SaveFile(GetRatingsFileName(foFormula));
}

TFormulaRatings* GetFormulaRatings() { return &GetModuleObject<TFormulaRatings>(); }
