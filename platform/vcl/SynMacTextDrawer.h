#pragma once
// The two platform services the editor pack's text control needs: a text
// drawer that draws runs of text in a fixed-pitch font with per-token style
// and colours and measures the character cell, and a caret, a small child
// view per text control that one global manager makes blink.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/graphics/Graphics.h"

// A font the drawer made for one style (and colour); owned by its cache.
class TFontHolder : public TObject {
public:
  TFontHolder(const TFont& Base, TFontStyles Style, TColor Color);
  TFont& GetFont() { return FFont; }
  TFontStyles GetStyle() const { return FStyle; }
  TColor GetColor() const { return FFont.GetColor(); }

private:
  TFont FFont;
  TFontStyles FStyle;
};

// Draws on the canvas it is given between BeginDrawing and EndDrawing only:
// the canvas of a paint holds the paint's context for that paint alone, and
// the drawer never keeps it past EndDrawing.
class TheTextDrawer : public TObject {
public:
  // BaseFont may be nullptr (the class library's default font then).
  TheTextDrawer(TFontStyles BaseStyle, const TFont* BaseFont);
  ~TheTextDrawer() override;
  TheTextDrawer(const TheTextDrawer&) = delete;
  TheTextDrawer& operator=(const TheTextDrawer&) = delete;

  // The extent of "W" in the base font.
  virtual int32_t GetCharWidth() const { return FCharWidth; }
  virtual int32_t GetCharHeight() const { return FCharHeight; }
  // Nest; the outermost call takes the canvas, gives it the current font
  // and the background colour as its brush.
  virtual void BeginDrawing(TCanvas* Canvas);
  // Never below depth 0; at 0 the canvas is forgotten.
  virtual void EndDrawing();
  // Length characters of Text (all for -1) at (X, Y) on a solid brush.
  virtual void DrawText(int32_t X, int32_t Y, std::string_view Text, int32_t Length);
  // Fills Rect with the brush (none when it is the window colour) and draws
  // the text clipped to it.
  virtual void DrawTextClipped(int32_t X, int32_t Y, uint32_t Options, const TRect& Rect, std::string_view Text,
                               int32_t Length);
  // Ignored for nullptr. The base font takes Font's properties in a
  // fixed-pitch family; the cell is measured again.
  virtual void SetBaseFont(const TFont* Font);
  virtual void SetBaseStyle(TFontStyles Style);
  virtual void SetStyle(TFontStyles Style);
  virtual void SetForeColor(TColor Color);
  virtual void SetBackColor(TColor Color);

  const TFont& GetBaseFont() const { return FBaseFont; }
  TFontStyles GetStyle() const { return FStyle; }
  TColor GetForeColor() const { return FForeColor; }
  TColor GetBackColor() const { return FBackColor; }
  int32_t GetDrawingDepth() const { return FDrawingDepth; }
  // The canvas while drawing, nullptr otherwise.
  TCanvas* GetCanvas() const { return FCanvas; }
  // The font selected for the current style and colour.
  const TFont& GetCurrentFont() const { return *FCurrentFont; }

private:
  void Measure();
  void ClearCache();
  void SelectFont();
  // Bold asked for, and the canvas's font has no bold face.
  bool FakeBold() const;

  TFont FBaseFont;
  TFontStyles FStyle = 0;
  TFont* FCurrentFont = nullptr;
  TColor FForeColor = clWindowText;
  TColor FBackColor = clWindow;
  int32_t FCharWidth = 0;
  int32_t FCharHeight = 0;
  int32_t FDrawingDepth = 0;
  TCanvas* FCanvas = nullptr;
  std::vector<std::unique_ptr<TFontHolder>> FFontCache;
  std::unique_ptr<TCanvas> FMeasuringCanvas;
};

// Fills Rect with the canvas's brush unless the brush is the window colour
// (the text control's background is painted already).
void FillRectUnlessWindow(TCanvas& Canvas, const TRect& Rect);

// The family a fixed-pitch request for Family draws with: Family when it is
// a monospace family of the system, else the system's monospace family
// (fontconfig resolves families Linux lacks, "Courier New", "Terminal").
std::string FixedPitchFamily(const std::string& Family);

// Whether Font's family has a bold face (else bold is drawn twice, one
// pixel apart). Tests install their own answer; answers the query installed
// before, nullptr restores the system's.
using TBoldFaceQuery = bool (*)(const TFont& Font);
TBoldFaceQuery SetBoldFaceQuery(TBoldFaceQuery Query);
bool FontHasBoldFace(const TFont& Font);

// --- Caret ------------------------------------------------------------------

// The caret of one text control: a hidden child view, painted solid in the
// window-text colour, that never takes the focus.
class TCaret : public TCustomControl {
public:
  explicit TCaret(TWinControl* Control);
  ~TCaret() override;
  // The control wants its caret visible.
  bool GetShown() const { return FShown; }
  void SetShown(bool Value) { FShown = Value; }
  bool CanFocus() const override { return false; }

protected:
  void Paint() override;

private:
  bool FShown = false;
  TPoint FPoint1;
  TPoint FPoint2;
};

// Milliseconds of a clock that only goes forward; tests install a fake one.
// Answers the clock installed before, nullptr restores the system's.
using TCaretClock = int64_t (*)();
TCaretClock SetCaretClock(TCaretClock Clock);

// The one blinking caret of the program: its timer (500 ms, enabled from the
// start) flips the phase; the active caret is visible exactly while the
// phase is on and its shown flag is set.
class TCaretManager : public TObject {
public:
  TCaretManager();
  ~TCaretManager() override;
  TCaret* GetActiveCaret() const { return FActive; }
  void SetActiveCaret(TCaret* Caret);
  bool GetPhase() const { return FPhase; }
  TTimer& GetTimer() { return *FTimer; }
  // Starts the interval again with the phase on (a moving caret).
  void Restart();
  // The timer's tick: flips the phase. A tick that comes less than half an
  // interval after a restart belongs to the interval the restart ended and
  // is dropped.
  void Tick(TObject* Sender);
  // The active caret's visibility from its phase and flag.
  void Apply();

private:
  std::unique_ptr<TTimer> FTimer;
  TCaret* FActive = nullptr;
  bool FPhase = true;
  int64_t FLastStart = 0;
};

// Made on first use; freed by EndCaretManager (the class library's end).
TCaretManager& CaretManager();
void EndCaretManager();

// What the text control calls where a Windows program calls the system's
// caret functions.
void CreateCaret(TWinControl* Control, int32_t Width, int32_t Height);
void DestroyCaret();
void SetCaretPos(int32_t X, int32_t Y);
void ShowCaret(TWinControl* Control);
void HideCaret(TWinControl* Control);
// The control's caret, nullptr when it has none.
TCaret* FindCaret(TWinControl* Control);
