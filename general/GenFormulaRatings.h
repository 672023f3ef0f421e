#pragma once
// Ratings of formula files and of single entries. Two "Ratings.txt" files
// hold them as key=value lines: the user's own in the formula folder, and the
// public one in the public formula folder, which the online update installs.
// A key is a file name without its folder, or that name, ":" and an entry
// name; values are "R", "A" and "N". Used from the main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "general/GenFileTypes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

enum TFormulaRating : uint8_t { frRecommended, frAverage, frNotRecommended, frUnrated };

// "R", "A", "N", and the empty text for frUnrated.
std::string FormulaRatingToText(TFormulaRating Rating);
// The exact texts above; the empty text is frUnrated, any other frAverage.
TFormulaRating TextToFormulaRating(std::string_view Text);

// One ratings file as last loaded. Keys split at the first "=", nothing is
// trimmed, keys are matched without case (the first line of a key counts).
class TFormulaRatingFile : public TObject {
public:
  // Loads FileName unless it is the file last loaded (name without case) and
  // its age is unchanged. A missing or unopenable file gives an empty list.
  void LoadFile(const std::string& FileName);

  // The value for Key, empty when there is none.
  std::string GetValue(std::string_view Key);
  // An empty value removes the key's line.
  void SetValue(std::string_view Key, const std::string& Value);
  // Writes the list with CR LF line ends, replacing the file only once it is
  // completely written. The stored age stays, so the next LoadFile reads the
  // file back.
  void SaveFile(const std::string& FileName) const;

  int32_t GetFileAge() const { return FFileAge; }
  const std::string& GetFileName() const { return FFileName; }
  const TStringList& GetRatings() const { return FRatings; }

private:
  void RebuildIndex();

  int32_t FFileAge = -1;
  std::string FFileName;
  TStringList FRatings;
  // Upper-case key to the index of its first line in FRatings.
  std::unordered_map<std::string, int32_t> FIndex;
};

class TFormulaRatings : public TObject {
public:
  // Reloads both files where their name or age changed.
  void Reload();
  // The user rating wins. Otherwise an entry takes Default, and the public
  // rating only when Default is frUnrated; a whole file (EntryName empty)
  // takes the public rating. Reads the lists as they are: callers Reload
  // first when the files may have changed.
  TFormulaRating GetRating(const std::string& FileName, const std::string& EntryName,
                           TFormulaRating Default);
  // Reloads, then stores the user rating (frUnrated removes it) and writes
  // the user file at once; a failed write passes, the new rating stays in
  // memory.
  void SetRating(TFormulaRating Rating, const std::string& FileName, const std::string& EntryName);

  static std::string MakeKey(const std::string& FileName, const std::string& EntryName);
  // "Ratings.txt" in the configured folder of that kind: foFormula for the
  // user file, foFormulaPublic for the public one.
  static std::string GetRatingsFileName(TFolderType Folder);

  TFormulaRatingFile& GetUserRatings() { return FUserRatings; }
  TFormulaRatingFile& GetPublicRatings() { return FPublicRatings; }

private:
  TFormulaRatingFile FUserRatings;
  TFormulaRatingFile FPublicRatings;
};

TFormulaRatings* GetFormulaRatings();
