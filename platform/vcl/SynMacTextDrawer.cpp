/*
 * Draws runs of fixed-pitch text and blinks a caret. The drawer measures one cell from its base
 * font, keeps a font per pair of style and colour, and puts the selected one on the canvas between
 * BeginDrawing and EndDrawing. The caret is a child control made on demand by CreateCaret or
 * ShowCaret; one shared manager holds the active caret and switches its visibility from a timer.
 * SetCaretPos and DestroyCaret act on the active caret alone, so they do nothing until ShowCaret
 * has chosen one.
 */
#include "platform/vcl/SynMacTextDrawer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace {

// A canvas that only measures: the drawer's cell comes from it, whatever
// canvas it later draws on.
class TMeasuringCanvas : public TCanvas {
public:
  void DrawImage(const TRect&, const TBitmapImage&, const TRect&) override {}
};

// Byte length of the first Count characters of UTF-8 Text (all for -1).
size_t SynPrefixBytes(std::string_view Text, int32_t Count) {
  if (Count < 0) return Text.size();
  size_t I = 0;
  for (int32_t N = 0; N < Count && I < Text.size(); ++N) {
    // Steps over a lead byte, then over its continuation bytes: "aé" with Count 2 takes 1 byte and
    // then 2, answering 3. A Count beyond the text stops at its size.
    ++I;
    while (I < Text.size() && (static_cast<unsigned char>(Text[I]) & 0xC0) == 0x80) ++I;
  }
  return I;
}

PangoFontMap* SynFontMap() { return pango_cairo_font_map_get_default(); }

// Folds ASCII letters only; other bytes stay as they are, so UTF-8 family names remain intact as
// keys.
std::string SynFold(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  return R;
}

// Font questions go to fontconfig through pango; the answers per family are
// kept, the system's fonts do not change while the program runs.
std::mutex SynFontLock;

bool SystemHasBoldFace(const TFont& Font) {
  static std::map<std::string, bool> Answers;
  // FixedPitchFamily takes this same lock, which is not recursive, so neither function may call
  // the other while holding it.
  std::lock_guard Guard(SynFontLock);
  const std::string Key = SynFold(Font.GetName());
  if (const auto It = Answers.find(Key); It != Answers.end()) return It->second;
  PangoContext* Context = pango_font_map_create_context(SynFontMap());
  PangoFontDescription* Desc = pango_font_description_new();
  pango_font_description_set_family(Desc, Font.GetName().c_str());
  pango_font_description_set_absolute_size(Desc, 12 * double(PANGO_SCALE));
  pango_font_description_set_weight(Desc, PANGO_WEIGHT_BOLD);
  bool Bold = false;
  // The face fontconfig matches reports its own weight; a bold that
  // fontconfig would only synthesise reports the regular face's.
  if (PangoFont* Loaded = pango_font_map_load_font(SynFontMap(), Context, Desc)) {
    PangoFontDescription* Got = pango_font_describe(Loaded);
    // On pango's scale regular is 400, semibold 600 and bold 700, so a matched regular face
    // answers false and a semibold one counts as bold.
    Bold = pango_font_description_get_weight(Got) >= PANGO_WEIGHT_SEMIBOLD;
    pango_font_description_free(Got);
    g_object_unref(Loaded);
  }
  pango_font_description_free(Desc);
  g_object_unref(Context);
  // A font that failed to load is remembered as having no bold face, and is not tried again.
  Answers.emplace(Key, Bold);
  return Bold;
}

TBoldFaceQuery BoldFaceQuery = nullptr;

int64_t SystemCaretClock() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TCaretClock CaretClock = nullptr;

int64_t CaretNow() { return CaretClock != nullptr ? CaretClock() : SystemCaretClock(); }

TCaretManager* TheCaretManager = nullptr;

constexpr uint32_t CaretInterval = 500;

}  // namespace

std::string FixedPitchFamily(const std::string& Family) {
  static std::map<std::string, std::string> Answers;
  std::lock_guard Guard(SynFontLock);
  const std::string Key = SynFold(Family);
  if (const auto It = Answers.find(Key); It != Answers.end()) return It->second;
  // Stands when the family is not installed or is installed but proportional; both outcomes are
  // cached under the folded name.
  std::string Result = "Monospace";
  PangoFontFamily** Families = nullptr;
  int Count = 0;
  pango_font_map_list_families(SynFontMap(), &Families, &Count);
  for (int I = 0; I < Count; ++I) {
    if (SynFold(pango_font_family_get_name(Families[I])) == Key && pango_font_family_is_monospace(Families[I])) {
      Result = Family;
      break;
    }
  }
  // Only the array is the caller's to free; the families in it belong to the font map.
  g_free(Families);
  Answers.emplace(Key, Result);
  return Result;
}

TBoldFaceQuery SetBoldFaceQuery(TBoldFaceQuery Query) { return std::exchange(BoldFaceQuery, Query); }

bool FontHasBoldFace(const TFont& Font) {
  return BoldFaceQuery != nullptr ? BoldFaceQuery(Font) : SystemHasBoldFace(Font);
}

// --- TheTextDrawer ------------------------------------------------------------

TFontHolder::TFontHolder(const TFont& Base, TFontStyles Style, TColor Color) : FStyle(Style) {
  FFont.Assign(Base);
  FFont.SetStyle(Style);
  FFont.SetColor(Color);
}

TheTextDrawer::TheTextDrawer(TFontStyles BaseStyle, const TFont* BaseFont)
    : FMeasuringCanvas(std::make_unique<TMeasuringCanvas>()) {
  TFont Default;
  // The measuring canvas must exist by now, since both setters measure. The style goes second
  // because SetBaseFont keeps the base style already set and ignores the one in BaseFont.
  SetBaseFont(BaseFont != nullptr ? BaseFont : &Default);
  SetBaseStyle(BaseStyle);
}

TheTextDrawer::~TheTextDrawer() = default;

void TheTextDrawer::Measure() {
  FMeasuringCanvas->GetFont().Assign(FBaseFont);
  const TSize Cell = FMeasuringCanvas->TextExtent("W");
  FCharWidth = Cell.cx;
  FCharHeight = Cell.cy;
}

void TheTextDrawer::ClearCache() {
  // Points into a cached holder, so it must not outlive the cache. Callers run SelectFont next,
  // because GetCurrentFont dereferences it.
  FCurrentFont = nullptr;
  FFontCache.clear();
}

void TheTextDrawer::SelectFont() {
  FCurrentFont = nullptr;
  for (const auto& Holder : FFontCache) {
    if (Holder->GetStyle() == FStyle && Holder->GetColor() == FForeColor) {
      FCurrentFont = &Holder->GetFont();
      break;
    }
  }
  if (FCurrentFont == nullptr) {
    // FStyle replaces the base style here; it is not added to it. Each holder has its own
    // allocation, so FCurrentFont stays valid when the vector grows.
    FFontCache.push_back(std::make_unique<TFontHolder>(FBaseFont, FStyle, FForeColor));
    FCurrentFont = &FFontCache.back()->GetFont();
  }
  // Outside a drawing only the choice is kept; BeginDrawing selects again and hands the font to
  // the canvas.
  if (FCanvas != nullptr) FCanvas->GetFont().Assign(*FCurrentFont);
}

void TheTextDrawer::SetBaseFont(const TFont* Font) {
  if (Font == nullptr) return;
  const TFontStyles Style = FBaseFont.GetStyle();
  FBaseFont.Assign(*Font);
  FBaseFont.SetName(FixedPitchFamily(Font->GetName()));
  FBaseFont.SetStyle(Style);
  Measure();
  ClearCache();
  SelectFont();
}

void TheTextDrawer::SetBaseStyle(TFontStyles Style) {
  FBaseFont.SetStyle(Style);
  Measure();
  ClearCache();
  SelectFont();
}

void TheTextDrawer::SetStyle(TFontStyles Style) {
  FStyle = Style;
  SelectFont();
}

void TheTextDrawer::SetForeColor(TColor Color) {
  FForeColor = Color;
  SelectFont();
}

void TheTextDrawer::SetBackColor(TColor Color) {
  if (Color == FBackColor) return;
  FBackColor = Color;
  if (FCanvas != nullptr) FCanvas->GetBrush().SetColor(Color);
}

void TheTextDrawer::BeginDrawing(TCanvas* Canvas) {
  // Inner calls only raise the depth, and their canvas is ignored. A null canvas at depth 0 counts
  // as a level too, so EndDrawing still balances while the draw calls do nothing.
  if (FDrawingDepth == 0 && Canvas != nullptr) {
    FCanvas = Canvas;
    SelectFont();
    FCanvas->GetBrush().SetColor(FBackColor);
  }
  ++FDrawingDepth;
}

void TheTextDrawer::EndDrawing() {
  if (FDrawingDepth > 0) --FDrawingDepth;
  if (FDrawingDepth == 0) FCanvas = nullptr;
}

bool TheTextDrawer::FakeBold() const {
  return FCanvas != nullptr && (FStyle & fsBold) != 0 && !FontHasBoldFace(FCanvas->GetFont());
}

void TheTextDrawer::DrawText(int32_t X, int32_t Y, std::string_view Text, int32_t Length) {
  if (FCanvas == nullptr) return;
  const std::string Run(Text.substr(0, SynPrefixBytes(Text, Length)));
  // Set on each call, because an earlier fake bold or clipped draw may have left the brush clear.
  FCanvas->GetBrush().SetStyle(bsSolid);
  FCanvas->TextOut(X, Y, Run);
  if (FakeBold()) {
    // With a solid brush the second pass, one pixel to the right, would paint its background over
    // the first.
    FCanvas->GetBrush().SetStyle(bsClear);
    FCanvas->TextOut(X + 1, Y, Run);
  }
}

void TheTextDrawer::DrawTextClipped(int32_t X, int32_t Y, uint32_t Options, const TRect& Rect,
                                    std::string_view Text, int32_t Length) {
  (void)Options;
  if (FCanvas == nullptr) return;
  const std::string Run(Text.substr(0, SynPrefixBytes(Text, Length)));
  TBrush& Brush = FCanvas->GetBrush();
  Brush.SetStyle(Brush.GetColor() == clWindow ? bsClear : bsSolid);
  if (Brush.GetStyle() == bsSolid) FCanvas->FillRect(Rect);
  FCanvas->TextRect(Rect, X, Y, Run);
  if (FakeBold()) {
    Brush.SetStyle(bsClear);
    FCanvas->TextRect(Rect, X + 1, Y, Run);
  }
}

void FillRectUnlessWindow(TCanvas& Canvas, const TRect& Rect) {
  if (Canvas.GetBrush().GetColor() != clWindow) Canvas.FillRect(Rect);
}

// --- Caret --------------------------------------------------------------------

TCaret::TCaret(TWinControl* Control) : TCustomControl(nullptr) {
  // Hidden before it gets a parent, so it does not show up until ShowCaret asks for it.
  SetVisible(false);
  SetParent(Control);
}

TCaret::~TCaret() {
  // Tests the pointer instead of calling CaretManager(), which would create a manager just to
  // destroy a caret. Clearing the active caret here keeps later ticks off a deleted object.
  if (TheCaretManager != nullptr && TheCaretManager->GetActiveCaret() == this) TheCaretManager->SetActiveCaret(nullptr);
}

void TCaret::Paint() {
  TCanvas& Canvas = GetCanvas();
  Canvas.GetBrush().SetStyle(bsSolid);
  Canvas.GetBrush().SetColor(clWindowText);
  Canvas.FillRect(GetClientRect());
}

TCaretClock SetCaretClock(TCaretClock Clock) { return std::exchange(CaretClock, Clock); }

TCaretManager::TCaretManager() : FTimer(std::make_unique<TTimer>(nullptr)) {
  FTimer->SetInterval(CaretInterval);
  FTimer->SetOnTimer(TNotifyEvent(this, &TCaretManager::Tick));
  FTimer->SetEnabled(true);
  FLastStart = CaretNow();
}

TCaretManager::~TCaretManager() = default;

void TCaretManager::SetActiveCaret(TCaret* Caret) { FActive = Caret; }

void TCaretManager::Restart() {
  FTimer->SetEnabled(false);
  FTimer->SetEnabled(true);
  FLastStart = CaretNow();
  FPhase = true;
  if (FActive != nullptr) FActive->SetShown(true);
  Apply();
}

void TCaretManager::Tick(TObject* Sender) {
  (void)Sender;
  const int64_t Now = CaretNow();
  // Half the interval is 250 ms: a tick 40 ms after a restart is dropped and leaves FLastStart
  // alone, while one at 500 ms flips the phase.
  if (Now - FLastStart < CaretInterval / 2) return;
  FLastStart = Now;
  FPhase = !FPhase;
  Apply();
}

void TCaretManager::Apply() {
  if (FActive != nullptr) FActive->SetVisible(FPhase && FActive->GetShown());
}

TCaretManager& CaretManager() {
  if (TheCaretManager == nullptr) TheCaretManager = new TCaretManager();
  return *TheCaretManager;
}

void EndCaretManager() {
  delete TheCaretManager;
  // Carets destroyed after this see no manager and skip it; a later CaretManager() call would make
  // a new one.
  TheCaretManager = nullptr;
}

TCaret* FindCaret(TWinControl* Control) {
  if (Control == nullptr) return nullptr;
  for (int32_t I = 0; I < Control->GetControlCount(); ++I)
    if (auto* Caret = dynamic_cast<TCaret*>(Control->GetControl(I))) return Caret;
  return nullptr;
}

namespace {

TCaret* CaretOf(TWinControl* Control) {
  TCaret* Caret = FindCaret(Control);
  return Caret != nullptr ? Caret : new TCaret(Control);
}

}  // namespace

void CreateCaret(TWinControl* Control, int32_t Width, int32_t Height) {
  if (Control == nullptr) return;
  TCaret* Caret = CaretOf(Control);
  // Changes the size only and keeps the position. The caret does not become the active one here.
  Caret->SetBounds(Caret->GetLeft(), Caret->GetTop(), Width, Height);
}

void DestroyCaret() {
  TCaretManager& M = CaretManager();
  // The caret's destructor clears the manager's pointer; with no active caret the delete does
  // nothing.
  delete M.GetActiveCaret();
}

void SetCaretPos(int32_t X, int32_t Y) {
  TCaretManager& M = CaretManager();
  TCaret* Caret = M.GetActiveCaret();
  if (Caret == nullptr) return;
  // An unchanged position must not restart the blinking, or repeated calls with the same place
  // would hold the caret lit.
  if (Caret->GetLeft() != X || Caret->GetTop() != Y) {
    Caret->SetBounds(X, Y, Caret->GetWidth(), Caret->GetHeight());
    M.Restart();
  }
}

void ShowCaret(TWinControl* Control) {
  if (Control == nullptr) return;
  TCaretManager& M = CaretManager();
  TCaret* Caret = CaretOf(Control);
  // The previous caret has to be hidden before the switch: Apply touches the active caret alone,
  // so the old one could stay visible in its control.
  if (TCaret* Other = M.GetActiveCaret(); Other != nullptr && Other != Caret) {
    Other->SetShown(false);
    Other->SetVisible(false);
  }
  M.SetActiveCaret(Caret);
  Caret->SetShown(true);
  Caret->SetVisible(true);
}

void HideCaret(TWinControl* Control) {
  TCaret* Caret = FindCaret(Control);
  if (Caret == nullptr) return;
  // Hiding alone would not last, because the next tick with the phase on would show an active
  // caret whose flag is still set.
  Caret->SetShown(false);
  Caret->SetVisible(false);
}
