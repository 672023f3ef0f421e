#pragma once
// File walks and log files: an enumerator over the matching entries of a
// folder, and a thread-safe text log that appends one line per entry.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "general/CommonClasses.h"
#include "platform/rtl/FileSearch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

enum TFileExtendedAttribute : uint8_t { faBundle, faInvisible, faAlias };
constexpr int32_t FileExtendedAttributeCount = faAlias + 1;
using TFileExtendedAttributes = TSet<TFileExtendedAttribute, FileExtendedAttributeCount>;

// The extended attributes of the entry at Path (a folder's path and the
// entry's name, as TFileEnumerator::GetPath gives it).
TFileExtendedAttributes GetFileExtendedAttributes(const std::string& Path);

// Walks the entries of a folder that match a mask. A missing folder or a mask
// that matches nothing gives an enumerator whose first Next is false; nothing
// raises. Used by one thread at a time.
//
//   TFileEnumerator E(Folder + "*", faAnyFile);
//   while (E.Next()) ...E.GetPath()...
class TFileEnumerator : public TObject {
public:
  TFileEnumerator(const std::string& Mask, int32_t Attributes);
  ~TFileEnumerator() override;
  TFileEnumerator(const TFileEnumerator&) = delete;
  TFileEnumerator& operator=(const TFileEnumerator&) = delete;

  // The first call hands out the entry found by the constructor; true while
  // there is a current entry.
  bool Next();

  // Each answers its empty value (empty text, 0) when there is no current
  // entry.
  std::string GetName() const;
  // The mask's folder part (with its "/") followed by the name.
  std::string GetPath() const;
  int32_t GetAttributes() const;
  // The low 32 bits of the size, signed.
  int32_t GetSize() const;
  // Seconds since 1970, the run-time layer's file date.
  int32_t GetTime() const;
  // A copy of the search record, without the search's handle.
  void GetSearchRec(TSearchRec& Rec) const;

  bool HasAttribute(int32_t Bits) const;
  // Neither a folder nor a symbolic link.
  bool IsFile() const;
  // A folder (or a link to one) other than "." and "..".
  bool IsSubFolder() const;
  TFileExtendedAttributes GetExtendedAttributes() const;

private:
  bool HasEntry() const { return FFindResult == 0; }

  bool FActive;
  TSearchRec FSearchRec;
  bool FFirst = true;
  std::string FFolder;
  int32_t FFindResult;
};

enum TLogFileTime : uint8_t { lfTimeOff, lfTimeAndDate, lfTimePrecise };

// A text log that opens, appends one line and closes its file for every
// entry. The lines of one log object never interleave; two log objects on
// the same file are not serialised against each other.
//
// Line: ["<time>: "]["Thread <16 hex digits>: "]<text> CR LF, where the time
// is the short date and long time (lfTimeAndDate) or "h:nn:ss.zzz"
// (lfTimePrecise).
class TLogFile : public TLockedObject {
public:
  explicit TLogFile(const std::string& FileName);

  // Creates the file when needed. A file that cannot be created, opened or
  // written loses the line without an error.
  void Add(const std::string& Text);
  void AddFmt(std::string_view Pattern, std::initializer_list<TVarRec> Args);
  // Appends CR LF to an existing log file; a missing file is not created.
  // File errors pass to the caller.
  void AddBlankLine();
  // Deletes the log file; a missing file is no error, other failures raise
  // EOSError.
  void Clear();

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  bool GetShowThread() const { return FShowThread; }
  void SetShowThread(bool Value) { FShowThread = Value; }
  TLogFileTime GetTimeFormat() const { return FTimeFormat; }
  void SetTimeFormat(TLogFileTime Value) { FTimeFormat = Value; }

private:
  bool FEnabled = true;
  std::string FFileName;
  bool FShowThread = false;
  TLogFileTime FTimeFormat = lfTimeOff;
};
