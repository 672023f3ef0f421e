#pragma once
// Entry files: the header grammar and its recogniser, entry names and the
// references that name an entry in a file, the messages that describe an
// entry, and the record kept for each entry of a collection, which answers
// the browser's questions (title, author, date, rating, comment, references)
// from a quick scan of the body.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "general/GenFileTypes.h"
#include "general/GenFormulaRatings.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Types.h"

class TEntryData;
class TEntryStream;

enum TEntryKind : uint8_t { ekEntry, ekClass };

enum TEntryIdentifierResult : uint8_t { eiInvalid, eiEntry, eiClass, eiComment };

// Whether a class entry is called a class or a plug-in in messages.
enum TEntryDescriptionAudience : uint8_t { edaFormulaAuthor, edaNormalUser };

constexpr std::array<std::string_view, 5> TitleSections = {"FRACTAL", "GRADIENT", "ALPHA", "OPACITY",
                                                          "DEFAULT"};
constexpr std::array<std::string_view, 4> ReferenceSections = {"TRANSFORM", "FORMULA", "INSIDE",
                                                              "OUTSIDE"};
// Indexed by TEntryKind.
constexpr std::array<std::string_view, 2> EntryHeaderPrefix = {"", "class "};

// Line is the text of one line, BracePos the 1-based position of its "{".
// HeaderPos is the 1-based position where the header begins: 1 for a class
// header, the first character of the name otherwise. A BracePos outside the
// line gives eiInvalid.
TEntryIdentifierResult IdentifyEntryHeader(std::string_view Line, int32_t BracePos, std::string& Name,
                                           std::string& BaseClassName, int32_t& HeaderPos);
TEntryIdentifierResult IdentifyEntryHeader(std::string_view Line, int32_t BracePos, std::string& Name,
                                           std::string& BaseClassName);
// Only the kind, without allocating (the highlighter's question per line).
TEntryIdentifierResult IdentifyEntryHeader(std::string_view Line, int32_t BracePos);
// "Mandel {" CR LF, "class Shape(Base) {" CR LF.
std::string MakeEntryHeader(const std::string& Name, const std::string& BaseClassName, TEntryKind Kind);
// A name without tab, blank, ( ) : ; { }: each dropped run capitalises the
// next ASCII letter; "Default" when nothing remains.
std::string MakeEntryName(std::string_view Title);
// Splits at the last colon, so a file name may hold colons; without one the
// whole text is the entry name.
void SplitEntryReference(const std::string& Reference, std::string& FileName, std::string& EntryName);
std::string MakeEntryReference(const std::string& FileName, const std::string& EntryName);
// "class 'Shape' in 'Documents/Formulas/Shapes.klb'"; a class is a "plug-in"
// to a normal user.
std::string DescribeEntry(const std::string& FileName, const std::string& EntryName, TEntryKind Kind,
                          TEntryDescriptionAudience Audience);
// The class library type of the file-type table.
bool IsPlugInFileType(const TFileType* FileType);
bool IsCommentEntryName(std::string_view Name);
std::string UnderscoresToBlanks(std::string Text);

// What an entry record and an entry text stream need of the collection that
// found the entry. The entry collection implements it; both calls take the
// collection's lock for their whole run.
class IEntryLoader {
public:
  virtual ~IEntryLoader() = default;
  // Unless Entry's body is loaded: reads it, decompresses it, converts it to
  // UTF-8 and hands it to Entry.SetData.
  virtual void LoadEntryText(TEntryData& Entry) = 0;
  // Scans, loads the body of the entry at Index and gives it to Stream's
  // SetText with the entry's names and the body's line and column.
  virtual void LoadEntryStream(TEntryStream& Stream, int32_t Index) = 0;
};

// One entry of a collection, made by the collection's scan. Users only read;
// the getters cache their answers for the life of the record (a scan makes
// new records).
class TEntryData : public TObject {
public:
  TEntryData(IEntryLoader* Collection, int32_t Index, std::string Name, std::string BaseClassName,
             TEntryKind Kind, int32_t HeaderStart, int32_t BodyStart, int32_t BodyLength, int32_t BodyLine,
             int32_t BodyColumn);
  TEntryData(const TEntryData&) = delete;
  TEntryData& operator=(const TEntryData&) = delete;

  // The loaded body (UTF-8, decompressed), loaded through the collection on
  // first use; raises what the collection raises.
  const char* GetText();
  int32_t GetTextLength();
  std::string_view GetTextView();
  // Called by the collection when it has loaded the body. Compressed: the
  // expanded body was longer than the stored one.
  void SetData(std::string Body, bool Compressed);
  void UnloadText();
  bool IsLoaded() const { return FDataLoaded; }

  const std::string& GetTitle();
  bool HasTitle();
  const std::string& GetAuthor();
  // 0 when none is found; a 0 is looked up again on the next call.
  TDateTime GetCreationDate();
  TFormulaRating GetRating();
  const std::string& GetComment();
  bool IsComment() const { return IsCommentEntryName(FName); }
  // Text is empty, or some ENTRY value of a reference section contains it
  // (without case).
  bool ReferencesEntry(std::string_view Text);
  // The same for FILENAME.
  bool ReferencesFile(std::string_view Text);

  // The quick scan of the body for Key in the sections named (see the .cpp):
  // the first value found, or with Values every value; an empty value gives
  // the entry's name. Not a parser: no word boundary, quotes not tracked.
  std::string FindSetting(std::string_view Key, std::span<const std::string_view> Sections,
                          std::vector<std::string>* Values = nullptr);

  IEntryLoader* GetCollection() const { return FCollection; }
  int32_t GetBodyStart() const { return FBodyStart; }
  int32_t GetBodyLength() const { return FBodyLength; }
  bool GetCompressed() const { return FCompressed; }
  const std::string& GetName() const { return FName; }
  int32_t GetHeaderStart() const { return FHeaderStart; }
  int32_t GetIndex() const { return FIndex; }
  TEntryKind GetKind() const { return FKind; }
  const std::string& GetBaseClassName() const { return FBaseClassName; }
  int32_t GetBodyLine() const { return FBodyLine; }
  int32_t GetBodyColumn() const { return FBodyColumn; }

private:
  bool ReferencesSetting(std::string_view Key, std::string_view Text);

  std::string FAuthor;
  bool FAuthorRead = false;
  IEntryLoader* FCollection;
  int32_t FBodyStart;
  int32_t FBodyLength;
  std::string FCommentText;
  bool FCommentRead = false;
  bool FCompressed = false;
  std::string FData;
  bool FDataLoaded = false;
  TDateTime FCreationDate = 0;
  bool FHasTitle = false;
  std::string FName;
  int32_t FHeaderStart;
  int32_t FIndex;
  TEntryKind FKind;
  std::string FBaseClassName;
  int32_t FBodyLine;
  int32_t FBodyColumn;
  TFormulaRating FRating = frUnrated;
  bool FRatingRead = false;
  std::string FTitle;
};
