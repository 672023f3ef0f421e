#pragma once
// The scanner of entry collections: one pass over a source with the state
// machine of the format, adding a TEntryData per entry to the collection.

#include <cstdint>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"

// Reads until Count bytes or the end; the number read.
int64_t ReadFully(TStream& Stream, void* Buffer, int64_t Count);

class TEntryScanner {
public:
  TEntryScanner(TEntryCollection& Collection, TStream& Stream, TEntryLoadOptions LoadOptions);

  // Offsets are stream positions; lines count from the position where the
  // scan starts. Nothing is added unless the whole source is below 2 GiB.
  void Run();

  enum TState : uint8_t { ssOutside, ssBody, ssComment, ssString };

private:
  // Appends the body bytes from where gathering stopped up to To.
  void GatherBody(int64_t To);
  // Keeps the part of the line at hand and reads the next block after it;
  // false at the end of the source or when it grew past 2 GiB.
  bool ReadBlock();
  // Runs the state machine over the block just read.
  void ScanBlock();
  // A CR or LF at Pos; I is the index just after it.
  void LineEnd(unsigned char C, int64_t Pos, size_t I);
  // A "{" at Pos that may end a header line.
  void OpenBrace(int64_t Pos, size_t I);
  // The "}" at Pos that closes the current body.
  void CloseBrace(int64_t Pos);

  TEntryCollection& FCollection;
  TStream& FStream;
  bool FLoadContents;

  std::vector<char> FBuffer;
  int64_t FBufferBase = 0;  // offset of FBuffer[0]
  size_t FBufferLength = 0;
  size_t FKeep = 0;  // the bytes of the previous block kept at the front

  TState FState = ssOutside;
  int32_t FLineNumber = 0;
  int64_t FLineStart = 0;         // the true start of the current line
  int64_t FSeenStart = 0;         // the first byte of the line still at hand
  char FPendingFold = 0;          // the line-end byte just passed, for CR LF / LF CR
  bool FAfterBrace = false;       // the previous byte was a header's "{"
  bool FFoldMovesBody = false;    // the line end just passed followed a header's "{"

  std::string FName, FBaseClassName;
  TEntryKind FKind = ekEntry;
  int64_t FHeaderStart = 0, FBodyStart = 0;
  int32_t FBodyLine = 0, FBodyColumn = 0;
  std::string FBody;
  int64_t FGathered = 0;  // body bytes up to here are in FBody
};
