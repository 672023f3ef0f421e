#pragma once
// The client side of network rendering: one calculation thread per enabled
// render server. The thread connects and authenticates, borrows pieces of
// the running calculations from the global network distributor, sends each
// piece to the server as a job (at most two at a time), polls the server for
// progress and writes the results into the piece's layer image, where a
// local worker thread would have written them. It keeps an idle connection
// alive and reconnects after failures.
//
// Lifetimes:
// - The thread frees itself when it ends. Its owner (the client connection)
//   reaches it only through the handle CreateNetworkThread returns, which
//   answers neutral values once the thread has ended; the thread tells its
//   owner through the same handle and never while it holds its own lock.
// - A job is shared with the calculation engine through its binding; the
//   thread's job list keeps it until the job is done or discarded, and a
//   discarded job gives its piece back at once.
//
// Lock order: distributor, manager, engine (the distributor's own order);
// the owner handle before the thread lock; a job's use lock is held only for
// counting. Stop leaves the distributor before it takes the thread lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FracThreads.h"
#include "entries/CompEntriesManager.h"
#include "network/NetDigest.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TCompute;
class TParWriter;
class TStream;

enum TNetworkConnectionStatus : uint8_t { nsDisconnected, nsConnecting, nsConnected, nsCalculating };

// What the thread tells its owner (the client connection). Both arrive on
// the thread, never under the thread's lock.
class ICalculateNetworkThreadOwner {
public:
  // State, status text, speed or connect time changed.
  virtual void StatusChanged() = 0;
  // The thread ended by itself (an error it cannot handle); forget it.
  virtual void ThreadStopped() = 0;

protected:
  ~ICalculateNetworkThreadOwner() = default;
};

// What became of the pieces that the jobs of one server connection took
// from the calculations. Lent = Returned + Finished + the pieces its jobs
// hold now.
struct TNetworkPieceCounts {
  // Pieces taken.
  int32_t Lent = 0;
  // Given back before the server had finished them: the calculation stopped
  // or was done without them, the connection failed or was stopped.
  int32_t Returned = 0;
  // Calculated to the end by the server, whose results were read back.
  int32_t Finished = 0;
};

// The owner's handle of a running thread. Valid after the thread has ended:
// it then answers an empty text, 0 and nsDisconnected, and the piece counts
// of the thread's whole run.
class ICalculateNetworkThread {
public:
  virtual ~ICalculateNetworkThread() = default;

  virtual TNetworkPieceCounts GetPieceCounts() = 0;
  virtual std::string GetStatusText() = 0;
  virtual double GetSpeed() = 0;
  virtual TDateTime GetConnectTime() = 0;
  virtual TNetworkConnectionStatus GetState() = 0;
  // Ends the thread at its next check; the owner is forgotten at once (it
  // hears ThreadStopped during this call, not later) and every job's piece
  // goes back to its engine. Main thread; the thread frees itself.
  virtual void Stop() = 0;
};

// Starts the thread of one server.
std::shared_ptr<ICalculateNetworkThread> CreateNetworkThread(ICalculateNetworkThreadOwner* Owner,
                                                             const std::string& Host, int32_t Port,
                                                             const TNetworkKeyState& Key);

// Threads made by CreateNetworkThread that have not ended yet; a thread
// counts itself out as the last thing before it frees itself.
int32_t GetNetworkThreadCount();

// Stores an embedded formula entry under the file name (blanks as "*"),
// "::", "class::" for a class entry, and the entry name.
class TEmbeddedNetworkWriter : public TEmbeddedEntryWriter {
public:
  using TEmbeddedEntryWriter::TEmbeddedEntryWriter;

  void MakeEntryKey(std::string& Key, const std::string& FileName, const std::string& EntryName,
                    TEntryKind Kind) override;
};

// A reply of the server that cannot be applied (broken stream, wrong sizes, a
// record the piece refuses): the thread disconnects and tries again.
KX_DECLARE_EXCEPTION(ENetworkReplyError, Exception);

// --- What a job sends and receives, apart from the connection ---------------------

// The "PARM" fields and payloads of one piece.
struct TNetworkPieceData {
  // The entry-file text: the entry "parameters" and the embedded entries.
  std::string Text;
  int32_t Frame = 1;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  TRect Rect{};
  // The calculation data as one zlib stream, or empty.
  std::string CalculateData;
};

// The section "network" with the layer's mapping, formula, colorings and
// gradient, finished.
void WriteNetworkSection(TCompute* Piece, TParWriter& Writer);
// Everything "PARM" and "CALC" carry for Piece. The caller keeps local
// threads away from the piece (between PausePiece and ResumePiece).
void BuildPieceData(TCompute* Piece, TNetworkPieceData& Data);

// Writes the result data of a "STAT" into Piece: nothing for a finished
// piece or for statistics older than the piece's own. Everything is checked
// before anything is written: a stream that does not inflate to exactly the
// statistics, the resume record and the piece's pixels (cells in the
// anti-aliasing pass), a resume rectangle other than the piece's, a record
// the piece refuses or one that marks the piece as computing raises
// ENetworkReplyError with the piece unchanged, its statistics included.
// True when the piece took the data.
// The caller keeps local threads away from the piece.
bool ApplyPieceResults(TCompute* Piece, const uint8_t* Data, int32_t Size);

// zlib at the default level.
std::string CompressNetworkData(const void* Data, size_t Size);
