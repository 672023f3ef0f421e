#pragma once
// The explore window's rulers (module ExploreCtrls): a 24-pixel strip with
// ticks at every minor step of the ruler's units, longer ones at medium and
// label steps, and labels the owner words (OnLabel). The owner sets the
// scale (Units across Length pixels) and the phase (Offset); dragging the
// ruler reports distances (OnDrag), so the owner pans.
//
// Where ticks and labels go is plain code (PlanExploreRuler) that the window
// also uses for its grid lines; the drawing only renders the plan.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"
#include "platform/vcl/Controls.h"
#include "ui/ExploreCtrlsSteps.h"

// The framework's open-hand ("grab") cursor, which the rulers show.
constexpr TCursor crOpenHand = -25;

// The strip's depth in pixels.
constexpr int32_t ExploreRulerDepth = 24;

enum TExploreRulerOrientation : uint8_t { erHorizontal, erVertical };

using TExploreDragEvent = TMethod<void(TObject* Sender, int32_t Distance)>;
using TExploreLabelEvent = TMethod<void(TObject* Sender, int32_t Pos, std::string& S)>;

// What a ruler's geometry asks of it.
struct TExploreRulerGeometry {
  int32_t ClientLength = 0;  // ClientWidth or ClientHeight
  int32_t Margin = 0;
  int32_t Offset = 0;  // ruler units
  int32_t Units = 0;   // units across Length
  int32_t Length = 0;  // pixels
};

struct TExploreRulerTick {
  int32_t Pos;     // pixel along the ruler
  int32_t Length;  // 8 (label), 5 (medium) or 2 pixels
};

struct TExploreRulerLabel {
  int32_t Pos;    // the tick's pixel; the text centres on it
  int32_t Start;  // Pos - width div 2
  int32_t Width;
  std::string Text;
};

struct TExploreRulerPlan {
  std::vector<TExploreRulerTick> Ticks;
  // Only the labels that are drawn: neither overlapping the one before
  // (10 pixels apart at least) nor sticking out of the ruler.
  std::vector<TExploreRulerLabel> Labels;
};

// The ticks and labels of a ruler. LabelText is asked at Pos = p + m (m =
// max(-Margin, 0)) for every label tick; TextWidth measures a non-empty
// text; without LabelText the plan has no labels (the grid's lines). Positions are u x (Length rounded down to even) div Units + base,
// the product in 64 bits.
TExploreRulerPlan PlanExploreRuler(const TExploreRulerGeometry& Geometry,
                                   const std::function<std::string(int32_t Pos)>& LabelText,
                                   const std::function<int32_t(const std::string& Text)>& TextWidth);

class TExploreRuler : public TCustomControl {
public:
  explicit TExploreRuler(TComponent* Owner = nullptr);
  ~TExploreRuler() override;

  int32_t GetMargin() const { return FMargin; }
  void SetMargin(int32_t Value);
  TExploreRulerOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TExploreRulerOrientation Value);
  int32_t GetOffset() const { return FOffset; }
  void SetOffset(int32_t Value);
  int32_t GetUnits() const { return FUnits; }
  void SetUnits(int32_t Value);
  int32_t GetLength() const { return FLength; }
  void SetLength(int32_t Value);
  // Marks the cached drawing for a rebuild at the next paint.
  void InvalidateRuler();

  TExploreRulerGeometry GetGeometry() const;
  // The cached strip at Scale device pixels per point, rebuilt when it is
  // invalid or was drawn at another scale.
  TBitmap& GetRulerBitmap(double Scale);

  TExploreDragEvent OnDrag;
  TExploreLabelEvent OnLabel;

  void WndProc(TMessage& Message) override;

protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

private:
  std::string AskLabel(int32_t Pos);
  void DrawRuler(double Scale);

  int32_t FMargin = 0;
  TExploreRulerOrientation FOrientation = erHorizontal;
  int32_t FOffset = 0;
  int32_t FUnits = 0;
  int32_t FLength = 0;
  std::unique_ptr<TBitmap> FBitmap;
  bool FValid = false;
  double FScale = 0;
  bool FDragging = false;
  TPoint FLastPos;
};
