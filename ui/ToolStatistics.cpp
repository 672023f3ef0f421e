/*
 * Turns the active document's timer and the active layer's statistics into captions, a progress
 * position and an iteration histogram. Values are first copied into a plain input record, then
 * formatted by functions that touch no control, and RefreshStatistics puts the result on the form.
 * The histogram takes a separate path: a refresh or a display change merely invalidates the panel,
 * and the paint handler reads the layer again. Bars, ticks and hover share the same margins and
 * have to change together. FormCreate registers the listener that drives the refreshes, and
 * FormDestroy removes it after saving the page and display choice.
 */
#include "ui/ToolStatistics.h"

#include <algorithm>
#include <cmath>

#include "compiler/CompGeneral.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "engine/FracStatistics.h"
#include "engine/FracTimer.h"
#include "fractal/FracFormula.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

// --- the texts ---------------------------------------------------------------------

TStatisticsInput StatisticsInputOf(TCustomFractal* Fractal, TLayer* Layer) {
  // Fields of a missing document or layer keep their defaults, and HasDocument and HasLayer tell
  // the formatter which half to use.
  TStatisticsInput Input;
  if (Fractal != nullptr) {
    Input.HasDocument = true;
    Input.Title = Fractal->GetTitle();
    TFractalTimer& Timer = Fractal->GetTimer();
    Input.PercentDone = Timer.GetPercentDone();
    Input.FractionDone = Timer.GetProgress();
    Input.Elapsed = Timer.GetElapsedText();
    Input.Remaining = Timer.GetRemainingText();
    Input.Speed = Timer.GetSpeed();
  }
  if (Layer != nullptr) {
    Input.HasLayer = true;
    const TFloatConfiguration* Configuration = Layer->GetFloatConfiguration();
    Input.Precision = Configuration->GetPrecision();
    Input.Digits = Configuration->GetDigits();
    // The formula and its reference point list may each be absent; the perturbation flag then
    // stays false or the point count stays 0.
    if (TFormula* Formula = Layer->GetFormula()) {
      Input.Perturbation = Formula->UsesPerturbation();
      if (THugeMasterRefPointList* Points = Formula->GetRefPoints()) Input.ReferencePoints = Points->GetAddCount();
    }
    const TLayerStatistics& Statistics = Layer->GetStatistics();
    Input.Computed = Statistics.GetComputed();
    Input.Total = Statistics.GetTotal();
    Input.Inside = Statistics.GetInside();
    Input.MinIterations = Statistics.GetMinSeen();
    Input.MaxIterations = Statistics.GetMaxSeen();
  }
  return Input;
}

// Without a document or layer the matching texts stay empty, so showing the result also clears
// what an earlier document left in the controls.
TStatisticsTexts StatisticsTexts(const TStatisticsInput& Input) {
  TStatisticsTexts Texts;
  Texts.DocumentRows = Input.HasDocument;
  Texts.LayerRows = Input.HasLayer;
  if (Input.HasDocument) {
    Texts.Title = Input.Title;
    Texts.ProgressPosition = Input.PercentDone;
    // The label is derived from the fraction and the bar from the whole percentage: a fraction of
    // 0.256 reads "25.6%".
    Texts.Progress = Format("%.1f%%", {100 * Input.FractionDone});
    Texts.Elapsed = Input.Elapsed;
    Texts.Remaining = Input.Remaining;
    Texts.Pixels = Format("%.1f", {Input.Speed});
    Texts.PanelColor = clWindow;
  }
  if (Input.HasLayer) {
    static const char* const PrecisionNames[] = {"Double", "Extended", "Arbitrary"};
    // The precision value is used as an index, and the minimum keeps a value above fpHuge from
    // reading past the table.
    Texts.Precision = PrecisionNames[std::min<int32_t>(Input.Precision, fpHuge)];
    // The percentage is the share of calculated pixels that did not need a reference point of
    // their own: 25 points for 1000 pixels give 97.5%. With nothing calculated yet the division
    // has no meaning, so the suffix is left out.
    if (Input.Perturbation && Input.Computed > 0)
      Texts.Precision += Format(" (Perturbation: %.1f%%)",
                                {100 * (1 - static_cast<double>(Input.ReferencePoints) / Input.Computed)});
    Texts.Decimals = IntToStr(Input.Digits);
    // A layer without a pixel total would divide by zero.
    if (Input.Total <= 0) {
      Texts.Calculated = "0%";
      Texts.Inside = "0%";
    } else {
      // Multiplying by 100.0 moves the calculation to floating point before the division, so
      // nothing is truncated and large pixel counts cannot overflow: 300 of 1200 gives 25.0%.
      Texts.Calculated = Format("%.1f%%", {Input.Computed * 100.0 / Input.Total});
      Texts.Inside = Format("%.1f%%", {Input.Inside * 100.0 / Input.Total});
    }
    Texts.MinIterations = IntToStr(Input.MinIterations);
    Texts.MaxIterations = IntToStr(Input.MaxIterations);
  }
  return Texts;
}

// Applied to stored settings and to the combo box index alike, so a damaged setting or an index of
// -1 (no item selected) falls back to the first choice.
int32_t StatisticsChoice(int32_t Stored) { return Stored == 1 ? 1 : 0; }

// --- the histogram -----------------------------------------------------------------

namespace {

// The margins of the drawing: the vertical axis at x 16, bars from x 17 up
// to W - 17, the horizontal axis at y H - 24, bars at most H - 40 high.
constexpr int32_t HistogramAxisX = 16, HistogramBarsLeft = 17, HistogramSideMargins = 34;
// The tallest bar starts at y 16, because H - 24 less H - 40 leaves 16; that is 4 pixels below the
// upper end of the axis at y 12.
constexpr int32_t HistogramAxisBelow = 24, HistogramVerticalMargins = 40, HistogramAxisTop = 12;

// Gives 0 for an empty histogram, which callers treat as nothing to scale by.
int32_t HistogramLargest(const TIterationHistogram& Histogram) {
  int32_t Largest = 0;
  for (int32_t Count : Histogram.Buckets) Largest = std::max(Largest, Count);
  return Largest;
}

// The height of Value, for the largest count L (> 0) and its logarithm M.
int32_t HistogramHeight(int32_t Value, int32_t Largest, double LogLargest, int32_t Height, bool Logarithmic) {
  // With a height of 140 the room is 100. For a largest count of 50, a count of 25 becomes 50
  // pixels in linear mode and 83 in logarithmic mode, as ln 26 / ln 51 is about 0.829. The linear
  // product is formed in 64 bits because counts can be large.
  const int32_t Room = Height - HistogramVerticalMargins;
  if (!Logarithmic) return static_cast<int32_t>(int64_t(Room) * Value / Largest);
  return static_cast<int32_t>(std::lround(std::log(Value + 1.0) * Room / LogLargest));
}

}  // namespace

TIterationHistogram IterationHistogramOf(const TLayerStatistics& Statistics) {
  TIterationHistogram Histogram;
  Histogram.Shift = Statistics.GetShift();
  // The count is held to HistogramSize buckets, and a negative count yields an empty histogram.
  const int32_t Count = std::clamp(Statistics.GetBucketCount(), 0, HistogramSize);
  for (int32_t I = 0; I < Count; ++I) Histogram.Buckets.push_back(Statistics.GetBucket(I));
  return Histogram;
}

std::vector<TRect> IterationHistogramBars(int32_t Width, int32_t Height, const TIterationHistogram& Histogram,
                                          bool Logarithmic) {
  // A largest count of 0 gives ln 1 = 0, which the check below rejects before anything is divided
  // by it. Adding 1 also keeps the logarithm defined for empty buckets.
  const int32_t Largest = HistogramLargest(Histogram);
  const double LogLargest = std::log(Largest + 1.0);
  const int64_t N = static_cast<int64_t>(Histogram.Buckets.size());
  const int32_t Room = Width - HistogramSideMargins;
  std::vector<TRect> Bars;
  // Bars need room on both axes; a narrower panel would divide into
  // negative widths.
  if (!(LogLargest > 0) || N <= 0 || Room <= 0) return Bars;
  const int32_t Bottom = Height - HistogramAxisBelow;
  int32_t Left = HistogramBarsLeft;
  for (int64_t J = 0; J < N; ++J) {
    // Each right edge is computed from the full room instead of adding up a rounded bar width, so
    // rounding errors do not accumulate. Width 134 and three buckets give edges 50, 83 and 117,
    // the last exactly W - 17.
    const int32_t Right = HistogramBarsLeft + static_cast<int32_t>((J + 1) * Room / N);
    const int32_t Tall =
        HistogramHeight(Histogram.Buckets[static_cast<size_t>(J)], Largest, LogLargest, Height, Logarithmic);
    Bars.push_back(Rect(Left, Bottom - Tall, Right, Bottom));
    // Starting at the previous right edge leaves neither gaps nor overlaps. With more buckets than
    // pixels some bars have zero width.
    Left = Right;
  }
  return Bars;
}

std::vector<int32_t> IterationHistogramTicks(int32_t Largest, bool Logarithmic) {
  std::vector<int32_t> Ticks;
  if (Largest < 0) return Ticks;
  if (!Logarithmic) {
    // For a largest count of 100 the step doubles 1, 2, 4, 8, 16 and stops, as 160 is no longer
    // below 100; the ticks are 0, 16, 32 up to 96. This keeps the number of ticks at 11 or fewer.
    int64_t Step = 1;
    while (Step * 10 < Largest) Step *= 2;
    for (int64_t Value = 0; Value <= Largest; Value += Step) Ticks.push_back(static_cast<int32_t>(Value));
    return Ticks;
  }
  int64_t Step = 1;
  // The step grows when the value reaches the next power of ten, before the following addition: at
  // 10 it becomes 10, so 20 comes next. The 64-bit value can pass the largest 32-bit count, so the
  // loop ends without overflow.
  for (int64_t Value = 0; Value <= Largest; Value += Step) {
    if (Value == Step * 10) Step *= 10;
    Ticks.push_back(static_cast<int32_t>(Value));
  }
  return Ticks;
}

void DrawIterationHistogram(TCanvas& Canvas, int32_t Width, int32_t Height, const TIterationHistogram& Histogram,
                            bool Logarithmic) {
  // The axes come before the check for an empty histogram, so they appear even when there is
  // nothing to plot.
  const int32_t Bottom = Height - HistogramAxisBelow;
  Canvas.GetPen().SetColor(clWindowText);
  Canvas.MoveTo(HistogramAxisX, HistogramAxisTop);
  Canvas.LineTo(HistogramAxisX, Bottom);
  Canvas.LineTo(Width - HistogramAxisX, Bottom);
  Canvas.GetBrush().SetStyle(bsSolid);
  Canvas.GetBrush().SetColor(MixColors(ColorToRGB(clWindowText), ColorToRGB(clWindow), 64));
  const int32_t Largest = HistogramLargest(Histogram);
  const double LogLargest = std::log(Largest + 1.0);
  // The tick heights below divide by both values, so this check has to precede them. A panel too
  // narrow for bars still gets its ticks.
  if (!(LogLargest > 0) || Histogram.Buckets.empty()) return;
  for (const TRect& Bar : IterationHistogramBars(Width, Height, Histogram, Logarithmic)) Canvas.FillRect(Bar);
  for (int32_t Value : IterationHistogramTicks(Largest, Logarithmic)) {
    // Ticks use the same height function as the bars, so a bar with exactly that count ends level
    // with its tick.
    const int32_t Y = Bottom - HistogramHeight(Value, Largest, LogLargest, Height, Logarithmic);
    Canvas.MoveTo(HistogramAxisX - 3, Y);
    Canvas.LineTo(HistogramAxisX, Y);
  }
}

THistogramHover IterationHistogramHover(bool HasLayer, TPoint P, int32_t Width, int32_t Height, int32_t Buckets,
                                        int32_t Shift) {
  THistogramHover Hover;
  if (!HasLayer || P.X < 0 || P.Y < 0 || P.X >= Width || P.Y >= Height) return Hover;
  // Set before the bucket checks: the pointer is over the panel even where no bucket can be named.
  Hover.Over = true;
  const int32_t Room = Width - HistogramSideMargins;
  if (Buckets <= 0 || Room <= 0) return Hover;
  // Inverts the bar layout, and the clamp assigns the side margins to the first and last bucket.
  // Width 134, 50 buckets and x 67 give bucket 25; with a shift of 2 the label shows 101.
  const int64_t Bucket = std::clamp<int64_t>(int64_t(Buckets) * (P.X - HistogramBarsLeft) / Room, 0, Buckets - 1);
  Hover.Text = Format("Iterations: %d", {static_cast<int32_t>((Bucket << std::clamp(Shift, 0, 31)) + 1)});
  return Hover;
}

// --- the window ------------------------------------------------------------------

TStatisticsToolForm::TStatisticsToolForm(TToolConfig* Config, TCustomToolPanel* Panel)
    : TContextualToolForm(Config, Panel) {}

// Called here because the handlers and fields of this class are gone once the base destructor
// runs.
TStatisticsToolForm::~TStatisticsToolForm() { BeforeDestruction(); }

void TStatisticsToolForm::RefreshStatistics() {
  // The first and last controls needed may not exist yet while the form is still being built.
  if (ProgressBar == nullptr || IterationsPanel == nullptr) return;
  const TStatisticsTexts Texts = StatisticsTexts(StatisticsInputOf(GetFractal(), GetLayer()));
  // The list mixes control classes, so the casts give its elements one common type.
  for (TControl* Control : {static_cast<TControl*>(ProgressLabel), static_cast<TControl*>(ProgressValue),
                            static_cast<TControl*>(ElapsedLabel), static_cast<TControl*>(ElapsedValue),
                            static_cast<TControl*>(RemainingLabel), static_cast<TControl*>(RemainingValue),
                            static_cast<TControl*>(PixelsLabel), static_cast<TControl*>(PixelsValue),
                            static_cast<TControl*>(IterationsDisplayInput)})
    Control->SetEnabled(Texts.DocumentRows);
  for (TAdvLabel* Label : {PrecisionLabel, PrecisionValue, DecimalsLabel, DecimalsValue, CalculatedLabel,
                           CalculatedValue, InsideLabel, InsideValue, MinIterLabel, MinIterValue, MaxIterLabel,
                           MaxIterValue})
    Label->SetEnabled(Texts.LayerRows);
  SetCaptionTitle(this, "Statistics", Texts.Title);
  ProgressBar->SetPosition(Texts.ProgressPosition);
  ProgressValue->SetCaption(Texts.Progress);
  ElapsedValue->SetCaption(Texts.Elapsed);
  RemainingValue->SetCaption(Texts.Remaining);
  PixelsValue->SetCaption(Texts.Pixels);
  IterationsPanel->SetColor(Texts.PanelColor);
  PrecisionValue->SetCaption(Texts.Precision);
  DecimalsValue->SetCaption(Texts.Decimals);
  CalculatedValue->SetCaption(Texts.Calculated);
  InsideValue->SetCaption(Texts.Inside);
  MinIterValue->SetCaption(Texts.MinIterations);
  MaxIterValue->SetCaption(Texts.MaxIterations);
  // The hidden page needs no repaint, since painting reads the statistics afresh.
  if (PageControl->GetActivePage() == IterationsTab) IterationsPanel->Invalidate();
}

void TStatisticsToolForm::FormCreate(TObject*) {
  GetConstraints().SetMinWidth(167);
  GetConstraints().SetMinHeight(183);
  GetFractalManager()->AddListener(TNotifyEvent(this, &TStatisticsToolForm::FractalChanged),
                                   {feChange, feStartStop, feTimer}, nullptr);
  // Tells FormDestroy that there is a listener to remove and that settings may be written.
  FListening = true;
  int32_t Page = 0, Display = 0;
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    const auto Reader = Config->OpenFormReader(this);
    TStructuredSerializer* Settings = Reader->GetSerializer();
    Page = StatisticsChoice(Settings->SerializeInteger("ActivePage", 0, 0));
    Display = StatisticsChoice(Settings->SerializeInteger("IterationsDisplay", 0, 0));
  }
  PageControl->SetActivePageIndex(Page);
  // Painting reads this field and not the combo box, so both are set here without relying on a
  // click event.
  FIterationsDisplay = Display;
  IterationsDisplayInput->SetItemIndex(Display);
  RefreshStatistics();
}

void TStatisticsToolForm::FormDestroy(TObject*) {
  // Makes a repeated call harmless, and a form whose FormCreate never ran does not overwrite the
  // stored settings.
  if (!FListening) return;
  FListening = false;
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    const auto Writer = Config->OpenFormWriter(this);
    TStructuredSerializer* Settings = Writer->GetSerializer();
    Settings->SerializeInteger("ActivePage", PageControl->GetActivePageIndex(), 0);
    Settings->SerializeInteger("IterationsDisplay", FIterationsDisplay, 0);
  }
  GetFractalManager()->RemoveListener(TNotifyEvent(this, &TStatisticsToolForm::FractalChanged));
}

void TStatisticsToolForm::FormResize(TObject*) {}

void TStatisticsToolForm::FractalChanged(TObject*) { RefreshStatistics(); }

void TStatisticsToolForm::IterationsDisplayInputClick(TObject*) {
  FIterationsDisplay = StatisticsChoice(IterationsDisplayInput->GetItemIndex());
  IterationsPanel->Invalidate();
}

// No copy of the histogram is kept between paints. Without a layer not even the axes are drawn.
void TStatisticsToolForm::IterationsPanelPaint(TObject*) {
  TLayer* Layer = GetLayer();
  if (Layer == nullptr) return;
  DrawIterationHistogram(IterationsPanel->GetCanvas(), IterationsPanel->GetClientWidth(),
                         IterationsPanel->GetClientHeight(), IterationHistogramOf(Layer->GetStatistics()),
                         FIterationsDisplay == 1);
}

// Serves both mouse moves and timer ticks. The tick that finds the pointer outside the panel gets
// an empty text and Over false, which clears the label and stops the timer.
void TStatisticsToolForm::Hover(TPoint P) {
  TLayer* Layer = GetLayer();
  const TLayerStatistics* Statistics = Layer != nullptr ? &Layer->GetStatistics() : nullptr;
  const THistogramHover Result = IterationHistogramHover(
      Layer != nullptr, P, IterationsPanel->GetClientWidth(), IterationsPanel->GetClientHeight(),
      Statistics != nullptr ? Statistics->GetBucketCount() : 0, Statistics != nullptr ? Statistics->GetShift() : 0);
  IterationsLabel->SetCaption(Result.Text);
  Timer->SetEnabled(Result.Over);
}

void TStatisticsToolForm::IterationsPanelMouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  Hover(Point(X, Y));
}

// No mouse move arrives once the pointer is outside, so the tick asks for the cursor's screen
// position itself.
void TStatisticsToolForm::TimerTimer(TObject*) { Hover(IterationsPanel->ScreenToClient(AdvCursorPos())); }
