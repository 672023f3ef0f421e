#pragma once
// The calculation a render server runs for a client: one piece of one layer.
// An engine holds what the piece needs (mapping, formula, colorings,
// gradient, anti-aliasing settings, layer image, statistics, timer) and the
// compute object of the piece. It is built from the parameter text of
// "PARM", filled with the client's data of the piece from "CALC",
// calculated in a thread of its own, and its statistics, resume record and
// pixels are read back for "STAT".
//
// Everything a client sends is untrusted: sizes, rectangles, compressed
// streams and records are checked before anything is allocated or written,
// and the parameter text reaches no file outside the in-memory files it
// carries. A failure is an EServerEngineError (or the reader's error for a
// broken text); the connection answers "FAIL" and goes on serving.
//
// Threads: the connection's thread calls the interface; the calculation
// thread calls the owner's CalculationFinished and LogMessage. Neither
// StopCalculation nor SaveResults (which join the calculation thread) may be
// called while the caller holds a lock that CalculationFinished takes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Types.h"

class TNetworkMessage;
class TStream;

KX_DECLARE_EXCEPTION(EServerEngineError, Exception);

enum TServerCalculateEngineStatus : uint8_t { esIdle, esParametersLoaded, esCalculating, esFinished };
constexpr int32_t ServerCalculateEngineStatusCount = esFinished + 1;

// The longest parameter text a client may send, uncompressed (64 MiB).
constexpr int32_t ServerMaxParameterText = 64 * 1024 * 1024;

// What an engine tells the connection that owns it. Both come on the
// calculation thread.
class IServerCalculateEngineOwner {
public:
  // The engine's calculation ended (finished, stopped or failed), unless
  // its results are being collected (SaveResults).
  virtual void CalculationFinished() = 0;
  // The message of an error of the calculation, unchanged.
  virtual void LogMessage(const std::string& Text) = 0;

protected:
  ~IServerCalculateEngineOwner() = default;
};

class IServerCalculateEngine {
public:
  virtual ~IServerCalculateEngine() = default;

  // Pixels done per second of calculation time; 0 before any time passed.
  virtual double GetSpeed() = 0;
  virtual TServerCalculateEngineStatus GetStatus() = 0;
  // The payload of one "CALC" (Size 0 for an empty one); call it for every
  // "CALC", empty or not. Raises "Cannot load calculate data" before
  // parameters, after data was loaded once for these parameters, or once
  // started; "Invalid image format" for an anti-aliasing pass on an image
  // that is not of the float format; EServerEngineError for data that is
  // missing (anti-aliasing pass, resumed piece), broken, too short or too
  // long, or a resume record that is not the piece's own. Nothing is
  // changed by data that fails.
  virtual void LoadCalculateData(const uint8_t* Data, size_t Size) = 0;
  // Builds the piece from the parameter text: Frame (1 the first), the
  // image's pixel offsets in the mapping and the piece's rectangle (right and
  // bottom exclusive). "Cannot load parameters" while a calculation thread
  // exists; the reader's error for a broken text; EServerEngineError for
  // sizes, rectangles or a file reference the server refuses. A failure
  // leaves the engine without parameters (esIdle).
  virtual void LoadParameters(int32_t Frame, int32_t OffsetX, int32_t OffsetY, const TRect& Rect,
                              const std::string& Text) = 0;
  // Stops the calculation, writes the compressed statistics, resume record
  // and pixels (cells in the anti-aliasing pass) of the piece to Stream and
  // lets an interrupted calculation go on. Nothing without parameters.
  virtual void SaveResults(TStream& Stream) = 0;
  // "Cannot start calculation" without parameters or without the data the
  // piece needs; "Calculation already started" while it runs.
  virtual void StartCalculation() = 0;
  // Stops the calculation and waits for its thread.
  virtual void StopCalculation() = 0;
};

// A new engine without parameters.
std::shared_ptr<IServerCalculateEngine> CreateServerEngine(IServerCalculateEngineOwner* Owner);

// The parameter text a "PARM" names (Message: at least its 48-byte fixed
// part): with the cached flag, the cache's text of that CRC-32 and length;
// else the payload inflated to exactly the declared length, whose CRC-32 must
// be the declared one, stored in the cache. False when the cache does not
// hold the named text (the client is to send it). EServerEngineError for a
// declared length below 0 or above ServerMaxParameterText, a payload that
// does not inflate to exactly that many bytes, or a CRC-32 that differs;
// nothing is cached then.
bool ReadParameterText(const TNetworkMessage& Message, std::string& Text);

// The priority of calculation threads for the server setting "Priority"
// (0 .. 3: tpIdle .. tpNormal; other values tpLower).
TThreadPriority ServerThreadPriority(int32_t Setting);
