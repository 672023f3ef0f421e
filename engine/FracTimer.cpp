/*
 * Measures calculation time in days against a replaceable clock and derives progress, speed and
 * remaining time from done and total counts. While the timer runs, the elapsed time is the clock
 * minus a start time; stopping freezes it in a field. The public methods take the timer's lock
 * before they touch this state, and the counts are fetched under it too. For a fractal they are
 * summed over its layers.
 */
#include "engine/FracTimer.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

#include "engine/FracStatistics.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Never null, because SetCalculationClock turns null into Now; ClockNow can therefore call it
// unchecked.
std::atomic<TCalculationClock> Clock{&Now};

TDateTime ClockNow() { return Clock.load(std::memory_order_relaxed)(); }

// X minus X truncated toward zero.
double Fraction(double X) { return X - std::trunc(X); }

// A value that reached 60 would show as 59 instead of overflowing its field. There is no lower
// limit.
int32_t TruncatedField(double X, int32_t Limit) {
  const double T = std::trunc(X);
  return T > Limit ? Limit : static_cast<int32_t>(T);
}

}  // namespace

TCalculationClock SetCalculationClock(TCalculationClock Value) {
  return Clock.exchange(Value != nullptr ? Value : &Now);
}

std::string FormatCalculationTime(double Days) {
  const double H = Days * 24;
  // Written as a negated test so that NaN is caught as well; the bound keeps the cast to int32_t
  // below defined.
  if (!(std::fabs(H) < 2147483648.0)) return "0:00:00.00";
  const int32_t Hours = static_cast<int32_t>(std::trunc(H));
  // Each field is cut from the fraction of the one before: 1.5078125 hours leave 30.46875 minutes,
  // then 28.125 seconds, and give "1:30:28.12".
  const double M = Fraction(H) * 60;
  const double S = Fraction(M) * 60;
  const int32_t Minutes = TruncatedField(M, 59);
  const int32_t Seconds = TruncatedField(S, 59);
  const int32_t Hundredths = TruncatedField(Fraction(S) * 100, 99);
  return Format("%d:%.2d:%.2d.%.2d", {Hours, Minutes, Seconds, Hundredths});
}

void TCalculationTimer::Start() {
  std::lock_guard Guard(*this);
  if (FRunning) return;
  FElapsed = 0;
  FRunning = true;
  FStartTime = ClockNow();
}

void TCalculationTimer::Stop() {
  std::lock_guard Guard(*this);
  if (!FRunning) return;
  // Must come before FRunning is cleared, since UpdateElapsed does nothing on a stopped timer.
  UpdateElapsed();
  FRunning = false;
}

void TCalculationTimer::Resume() {
  std::lock_guard Guard(*this);
  if (FRunning) return;
  // Moves the start back by the time already counted: with 0.25 elapsed and the clock at 10, the
  // start is 9.75, so at 10.5 the timer shows 0.75.
  FStartTime = ClockNow() - FElapsed;
  FElapsed = 0;
  FRunning = true;
}

// Sets both fields so that it works in either state: a running timer counts on from the start
// time, a stopped one answers FElapsed.
void TCalculationTimer::SetElapsed(double Value) {
  std::lock_guard Guard(*this);
  FStartTime = ClockNow() - Value;
  FElapsed = Value;
}

// The caller must hold the lock.
void TCalculationTimer::UpdateElapsed() {
  if (FRunning) FElapsed = ClockNow() - FStartTime;
}

double TCalculationTimer::GetElapsed() {
  std::lock_guard Guard(*this);
  UpdateElapsed();
  return FElapsed;
}

std::string TCalculationTimer::GetElapsedText() { return FormatCalculationTime(GetElapsed()); }

bool TCalculationTimer::GetRunning() {
  std::lock_guard Guard(*this);
  return FRunning;
}

double TCalculationTimer::GetProgress() {
  std::lock_guard Guard(*this);
  int64_t Done = 0, Total = 0;
  GetDoneAndTotal(Done, Total);
  if (Total < 1) return 0;
  const double P = double(Done) / double(Total);
  return P < 0 ? 0 : P > 1 ? 1 : P;
}

// Rounds to the nearest whole number, so 100 can appear from about 99.5 percent on, before
// everything is done.
int32_t TCalculationTimer::GetPercentDone() { return static_cast<int32_t>(std::nearbyint(GetProgress() * 100)); }

double TCalculationTimer::GetSpeed() {
  std::lock_guard Guard(*this);
  UpdateElapsed();
  if (!(FElapsed > 0)) return 0;
  int64_t Done = 0, Total = 0;
  GetDoneAndTotal(Done, Total);
  // A day has 86400 seconds, so this is items per second: 86400 items in half a day give 2.
  return double(Done) / (FElapsed * 86400);
}

double TCalculationTimer::GetRemaining() {
  std::lock_guard Guard(*this);
  int64_t Done = 0, Total = 0;
  GetDoneAndTotal(Done, Total);
  UpdateElapsed();
  if (Done <= 0) return 0;
  // Assumes the pace so far continues: 25 of 100 done in 0.1 days leaves 75 * 0.1 / 25 = 0.3 days.
  return double(Total - Done) * FElapsed / double(Done);
}

std::string TCalculationTimer::GetRemainingText() { return FormatCalculationTime(GetRemaining()); }

// The members refer to the caller's variables, so the sums are built up there directly and must be
// zeroed first.
TStatisticsEnumerator::TStatisticsEnumerator(int64_t& Done, int64_t& Total) : FDone(Done), FTotal(Total) {
  FDone = 0;
  FTotal = 0;
}

void TStatisticsEnumerator::VisitLayer(ILayer& Layer) {
  const TLayerStatistics& Statistics = Layer.GetStatistics();
  FDone += Statistics.GetDone();
  FTotal += Statistics.GetTotal();
}

void TFractalTimer::GetDoneAndTotal(int64_t& Done, int64_t& Total) {
  TStatisticsEnumerator Enumerator(Done, Total);
  // The flat list holds the items of groups after their group: each item is
  // visited once, without descending.
  for (int32_t I = 0; I < FLayers->GetCount(); ++I) Enumerator.Visit(FLayers->GetItem(I));
}
