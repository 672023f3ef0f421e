#pragma once
// File-level streams: a file stream that replaces its target only after a
// complete write, and a stream over a block of memory its caller owns.

#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"

// Opened with exactly fmCreate, the stream writes into a new temporary file
// "<target>.$NN" beside the target (NN the first free name of 00..FF, upper
// case) and replaces the target only when Commit is called. Any other mode
// opens the file itself and replaces nothing.
//
// A failed replace is never silent: every writer calls Commit, which raises
// it. A created stream destroyed without Commit or Abandon deletes its
// temporary file and leaves the target as it was; outside exception
// unwinding that is a forgotten Commit, and debug builds assert. The target
// is never replaced with an incomplete file.
//
// A save killed midway leaves its temporary file behind; after 256 of them
// the target could not be saved any more. A successful Commit therefore
// deletes the target's other temporary names (DeleteStaleSafeTemporaries).
class TSafeFileStream : public TFileStream {
public:
  // Raises EFCreateError when the temporary file cannot be made (also when all
  // 256 temporary names are taken), EFOpenError for a failed ordinary open.
  TSafeFileStream(const std::string& FileName, uint16_t Mode);
  // Abandons unless committed or abandoned already (see above).
  ~TSafeFileStream() override;

  int64_t Write(const void* Buffer, int64_t Count) override;

  // Replaces the target with the temporary file. Raises EStreamError
  // "Could not save file: %s" when the replace fails; the temporary file then
  // stays with the new content. Raises the same when a write did not
  // complete, after deleting the temporary file. Nothing for an ordinary open
  // or when already committed or abandoned. No writes are taken afterwards.
  void Commit();
  // Deletes the temporary file and keeps the target untouched. No writes are
  // taken afterwards.
  void Abandon();

  const std::string& GetTargetName() const { return FTargetName; }
  const std::string& GetTempName() const { return FTempName; }

private:
  struct TOpened;
  explicit TSafeFileStream(TOpened Opened);
  static TOpened Open(const std::string& FileName, uint16_t Mode);

  std::string FTargetName;
  std::string FTempName;
  // Exceptions in flight when the stream was made: more at destruction means
  // the writer is being unwound.
  int FUncaughtAtCreate;
  bool FWriteFailed = false;
  bool FClosed = false;
};

// Deletes the files "<Target>.$NN" (NN two upper-case hexadecimal digits,
// the names a safe stream of Target creates) that no live safe stream of
// this process is writing: what saves killed midway left behind. Any other
// name stays, also one that merely looks alike. Answers how many went.
// Another process saving Target at the same moment may lose its temporary
// file; its Commit then reports the failed save and its target stays as it
// was.
int32_t DeleteStaleSafeTemporaries(const std::string& Target);

// A stream over Size bytes at Memory. The block belongs to the caller and is
// neither copied, resized nor freed; reads and writes stop at its end and
// nothing raises.
class TAccessMemoryStream : public TStream {
public:
  TAccessMemoryStream(void* Memory, int64_t Size);

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return FSize; }
  // The block never grows or shrinks.
  void SetSize(int64_t) override {}

  void* GetMemory() const { return FMemory; }

private:
  uint8_t* FMemory;
  int64_t FSize;
  int64_t FPosition = 0;
};
