#pragma once
// Calculation timers: the time a calculation has run, stopped and resumed at
// will, and the work done turned into a percentage, a speed and an estimate of
// the remaining time. Times are date-time values in days.

#include <cstdint>
#include <string>

#include "fractal/FracLayerGroups.h"
#include "general/CommonClasses.h"
#include "platform/rtl/DateUtils.h"

// "%d:%.2d:%.2d.%.2d": hours (not limited), minutes, seconds, hundredths, each
// field truncated (minutes and seconds at most 59, hundredths at most 99).
// Times beyond the 32-bit hours and NaN show as 0.
std::string FormatCalculationTime(double Days);

// The clock of every timer (the system's date-time clock); tests install
// their own.
using TCalculationClock = TDateTime (*)();
// Answers the clock installed before; nullptr restores the system's.
TCalculationClock SetCalculationClock(TCalculationClock Clock);

// Every operation holds the timer's lock, so threads may start and stop it
// while the main thread reads it.
class TCalculationTimer : public TLockedObject {
public:
  // When not running: elapsed time 0, running from now.
  void Start();
  // When running: the elapsed time is brought up to date and kept.
  void Stop();
  // When not running: runs on from the elapsed time kept by Stop.
  void Resume();
  // Continues an earlier time: elapsed Value from now.
  void SetElapsed(double Value);
  double GetElapsed();
  std::string GetElapsedText();
  bool GetRunning();
  // Done / Total within 0..1; 0 when Total < 1.
  double GetProgress();
  int32_t GetPercentDone();
  // Work per second; 0 before any time has run.
  double GetSpeed();
  // (Total - Done) x elapsed / Done in days; 0 when nothing is done.
  double GetRemaining();
  std::string GetRemainingText();

protected:
  // The work of the timer's calculation, read when progress is asked for.
  virtual void GetDoneAndTotal(int64_t& Done, int64_t& Total) = 0;

private:
  void UpdateElapsed();

  double FElapsed = 0;
  bool FRunning = false;
  double FStartTime = 0;
};

// Adds every visited layer's Done and Total (read without the statistics'
// lock) to the caller's two 64-bit counters, which it sets to 0 first.
class TStatisticsEnumerator : public TLayerEnumerator {
public:
  TStatisticsEnumerator(int64_t& Done, int64_t& Total);
  void VisitLayer(ILayer& Layer) override;

private:
  int64_t& FDone;
  int64_t& FTotal;
};

// The timer of a document: its work is the pixels of all its layers.
class TFractalTimer : public TCalculationTimer {
public:
  // Layers: the document's flat list, layers inside groups included; not
  // owned.
  explicit TFractalTimer(TLayerItemRefList& Layers) : FLayers(&Layers) {}

protected:
  void GetDoneAndTotal(int64_t& Done, int64_t& Total) override;

private:
  TLayerItemRefList* FLayers;
};
