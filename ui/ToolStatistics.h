#pragma once
// The "Statistics" tool window (module ToolStatistics): the calculation
// progress of the active document and the statistics of its active layer
// on one page, the layer's iteration histogram, drawn linearly or
// logarithmically, on the other. It refreshes on every document change,
// calculation start or end and progress tick of the fractal manager, and
// only reads the document's calculation timer and the layer's statistics.
//
// The texts are a function of what the window reads (StatisticsTexts over
// a TStatisticsInput), the histogram's drawing and hover are functions of
// the panel's size and the histogram; the window binds them to its
// controls. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/CompGeneralVars.h"
#include "platform/graphics/Graphics.h"
#include "ui/UiFracManager.h"

class TAdvComboBox;
class TAdvLabel;
class TAdvPageControl;
class TAdvPanel;
class TBevel;
class TLayerStatistics;
class TProgressBar;
class TTabSheet;
class TTimer;

// --- the texts ---------------------------------------------------------------------

// What the window reads of the document and its active layer.
struct TStatisticsInput {
  bool HasDocument = false;
  std::string Title;
  // The document's calculation timer.
  int32_t PercentDone = 0;
  double FractionDone = 0;
  std::string Elapsed;
  std::string Remaining;
  double Speed = 0;
  // The active item is a layer.
  bool HasLayer = false;
  TFloatPrecision Precision = fpDouble;
  int32_t Digits = 0;
  // The layer's fractal formula calculates with perturbation; the reference
  // points added to its list (C).
  bool Perturbation = false;
  int32_t ReferencePoints = 0;
  // The layer's statistics: calculated pixels (D), the pixel total (T),
  // pixels that reached the maximum iteration count (I), the extreme
  // iteration counts seen.
  int32_t Computed = 0;
  int32_t Total = 0;
  int32_t Inside = 0;
  int32_t MinIterations = 0;
  int32_t MaxIterations = 0;
};

// Reads Fractal (nullptr: no document) and Layer (nullptr: the active item
// is no layer).
TStatisticsInput StatisticsInputOf(TCustomFractal* Fractal, TLayer* Layer);

// Everything the Fractal page shows.
struct TStatisticsTexts {
  // The progress, elapsed, remaining and pixels rows and the display
  // choice are enabled exactly with a document; the precision, decimals,
  // calculated, inside and iteration rows exactly with a layer.
  bool DocumentRows = false;
  bool LayerRows = false;
  // The caption's title ("Statistics - title"); empty gives "Statistics".
  std::string Title;
  int32_t ProgressPosition = 0;
  std::string Progress, Elapsed, Remaining, Pixels;
  std::string Precision, Decimals, Calculated, Inside, MinIterations, MaxIterations;
  // The histogram panel's colour.
  TColor PanelColor = clBtnFace;
};

TStatisticsTexts StatisticsTexts(const TStatisticsInput& Input);

// A stored page or display choice: 0 or 1 as stored, anything else 0.
int32_t StatisticsChoice(int32_t Stored);

// --- the histogram -----------------------------------------------------------------

// The buckets that are drawn (0 .. N - 1) and the bucket shift S: bucket b
// holds the iteration counts from (b << S) + 1.
struct TIterationHistogram {
  std::vector<int32_t> Buckets;
  int32_t Shift = 0;
};

TIterationHistogram IterationHistogramOf(const TLayerStatistics& Statistics);

// The drawing in a client area of W x H: axes in the window text colour from
// (16, 12) down to (16, H - 24) and on to (W - 16, H - 24); unless the
// histogram is empty (no bucket, or no count above 0), a bar per bucket in
// MixColors(window text, window, 64) standing on the horizontal axis, and
// ticks from x 13 to 16 on the vertical axis. Logarithmic: heights after
// ln(count + 1). A width of 34 or less leaves no room for bars.
void DrawIterationHistogram(TCanvas& Canvas, int32_t Width, int32_t Height, const TIterationHistogram& Histogram,
                            bool Logarithmic);

// The bars' rectangles as the drawing fills them, bucket by bucket; empty
// when nothing but the axes is drawn.
std::vector<TRect> IterationHistogramBars(int32_t Width, int32_t Height, const TIterationHistogram& Histogram,
                                          bool Logarithmic);

// The values that get a tick for a largest count L: linear, multiples of
// the smallest power of two F with 10 F >= L; logarithmic, 0 .. 9, 10, 20
// .. 90, 100, 200 ... Each up to L.
std::vector<int32_t> IterationHistogramTicks(int32_t Largest, bool Logarithmic);

// The pointer at P (client coordinates of the W x H panel) over the
// histogram: Over says whether it is over the panel with a layer shown
// (the window's timer runs then, to notice the pointer leaving); Text is
// the hover label, "Iterations: %d" with the lowest count of the bucket
// under the pointer, empty when no bucket is (no layer, outside, no
// buckets, or a panel of 34 or less wide).
struct THistogramHover {
  bool Over = false;
  std::string Text;
};
THistogramHover IterationHistogramHover(bool HasLayer, TPoint P, int32_t Width, int32_t Height, int32_t Buckets,
                                        int32_t Shift);

// --- the window ------------------------------------------------------------------

class TStatisticsToolForm : public TContextualToolForm {
public:
  TStatisticsToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TStatisticsToolForm() override;

  // Brings every value, the enabling, the caption and the histogram panel
  // in line with the document.
  void RefreshStatistics();
  // 0 linear, 1 logarithmic.
  int32_t GetIterationsDisplay() const { return FIterationsDisplay; }

  // The published components, in the form definition's order.
  TAdvPageControl* PageControl = nullptr;
  TTabSheet* FractalTab = nullptr;
  TAdvPanel* Panel = nullptr;
  TAdvLabel* ProgressLabel = nullptr;
  TAdvLabel* ProgressValue = nullptr;
  TAdvLabel* ElapsedValue = nullptr;
  TAdvLabel* ElapsedLabel = nullptr;
  TAdvLabel* RemainingLabel = nullptr;
  TAdvLabel* RemainingValue = nullptr;
  TAdvLabel* PixelsValue = nullptr;
  TAdvLabel* PixelsLabel = nullptr;
  TBevel* Bevel = nullptr;
  TAdvLabel* PrecisionLabel = nullptr;
  TAdvLabel* PrecisionValue = nullptr;
  TAdvLabel* DecimalsValue = nullptr;
  TAdvLabel* DecimalsLabel = nullptr;
  TAdvLabel* CalculatedLabel = nullptr;
  TAdvLabel* CalculatedValue = nullptr;
  TAdvLabel* InsideValue = nullptr;
  TAdvLabel* InsideLabel = nullptr;
  TAdvLabel* MinIterLabel = nullptr;
  TAdvLabel* MinIterValue = nullptr;
  TAdvLabel* MaxIterValue = nullptr;
  TAdvLabel* MaxIterLabel = nullptr;
  TProgressBar* ProgressBar = nullptr;
  TTabSheet* IterationsTab = nullptr;
  TAdvPanel* IterationsPanel = nullptr;
  TAdvLabel* IterationsLabel = nullptr;
  TAdvComboBox* IterationsDisplayInput = nullptr;
  TTimer* Timer = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void IterationsDisplayInputClick(TObject* Sender);
  void IterationsPanelMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void IterationsPanelPaint(TObject* Sender);
  void TimerTimer(TObject* Sender);

private:
  void FractalChanged(TObject* Sender);
  // The hover at P in the panel's client coordinates.
  void Hover(TPoint P);
  int32_t FIterationsDisplay = 0;
  bool FListening = false;
};
