// The status bar (platform/vcl/ComCtrls.h): panels laid out from their
// widths and painted by the bar, owner-drawn ones by OnDrawPanel.

#include <algorithm>
#include <climits>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"

namespace {

// The bar's top line, and the gap between it and the panels.
constexpr int32_t StatusBarPanelTop = 2;
// The line between two panels, at each panel's right edge.
constexpr int32_t StatusBarSeparator = 1;
// The text's distance to the panel's sides.
constexpr int32_t StatusBarTextMargin = 4;

}  // namespace

// --- panels

int32_t TStatusPanel::GetIndex() const {
  // A linear search by address: the index is not stored, so it stays right after panels are
  // inserted or deleted before this one. A panel that is not in the list gives -1.
  const auto& Items = FCollection->FItems;
  for (size_t I = 0; I < Items.size(); ++I)
    if (Items[I].get() == this) return static_cast<int32_t>(I);
  return -1;
}

void TStatusPanel::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed();
}

void TStatusPanel::SetWidth(int32_t Value) {
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TStatusPanel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
  if (FBevel == Value) return;
  FBevel = Value;
  Changed();
}

// The property setters end here, and only after a real change. Going through the collection lets
// an open update hold the repaint back.
void TStatusPanel::Changed() { FCollection->Changed(); }

TStatusPanel* TStatusPanels::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

TStatusPanel* TStatusPanels::Add() { return Insert(GetCount()); }

TStatusPanel* TStatusPanels::Insert(int32_t Index) {
  // An index out of range is moved to the nearest end instead of raising: with 3 panels, -1
  // inserts at 0 and 9 appends at 3.
  Index = std::clamp<int32_t>(Index, 0, GetCount());
  auto Panel = std::make_unique<TStatusPanel>(this);
  TStatusPanel* Result = Panel.get();
  FItems.insert(FItems.begin() + Index, std::move(Panel));
  Changed();
  return Result;
}

void TStatusPanels::Delete(int32_t Index) {
  // Called for its range check alone: it raises EListError before erase could be given an invalid
  // position.
  GetItem(Index);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStatusPanels::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TStatusPanels::EndUpdate() {
  // An EndUpdate without an open update is ignored, so the count cannot go below zero and upset
  // later pairs.
  if (FUpdateCount == 0) return;
  // Only the outermost call repaints, once for all changes made meanwhile, and not at all if there
  // were none.
  if (--FUpdateCount == 0 && FChangedDuringUpdate) {
    FChangedDuringUpdate = false;
    FStatusBar->UpdatePanels();
  }
}

void TStatusPanels::Changed() {
  if (FUpdateCount > 0)
    FChangedDuringUpdate = true;
  else
    FStatusBar->UpdatePanels();
}

// --- the bar

TStatusBar::TStatusBar(TComponent* Owner) : TCustomControl(Owner), FPanels(this) {
  SetBounds(0, 0, 200, 19);
  SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool Value) {
  if (FSimplePanel == Value) return;
  FSimplePanel = Value;
  UpdatePanels();
}

void TStatusBar::SetSimpleText(const std::string& Value) {
  if (FSimpleText == Value) return;
  FSimpleText = Value;
  // While panels are shown the simple text is not on screen; it is kept and painted when
  // SetSimplePanel switches over.
  if (FSimplePanel) Invalidate();
}

void TStatusBar::UpdatePanels() { Invalidate(); }

TRect TStatusBar::GetSimpleRect() const {
  const int32_t W = std::max(0, GetClientWidth()), H = std::max(0, GetClientHeight());
  const int32_t Top = std::min(StatusBarPanelTop, H);
  // One pixel stays free at the bottom: a client height of 19 gives 2 to 18. With a height of 1
  // both edges become 1, so the rectangle is empty but never inverted.
  return Rect(0, Top, W, std::max(Top, H - 1));
}

// A panel starts where the widths before it end, and the last one takes the rest whatever its own
// width. Widths 50, 80 and 30 in a client width of 200 give 0 to 49, 50 to 129 and 130 to 200; the
// pixels at 49 and 129 are left for the separators.
TRect TStatusBar::GetPanelRect(int32_t Index) const {
  const int32_t Count = FPanels.GetCount();
  if (FSimplePanel || Index < 0 || Index >= Count) return Rect(0, 0, 0, 0);
  const TRect Full = GetSimpleRect();
  // 64 bits: widths of any size add up without overflow.
  int64_t Left = 0;
  for (int32_t I = 0; I < Index; ++I) Left += std::max(0, FPanels.GetItem(I)->GetWidth());
  int64_t Right = Index == Count - 1 ? int64_t(Full.Right)
                                     : Left + std::max(0, FPanels.GetItem(Index)->GetWidth()) - StatusBarSeparator;
  // Left is limited first, since clamp needs its lower bound not to exceed the upper one. Panels
  // past the client edge, and panels of width 0, come out empty.
  Left = std::min<int64_t>(Left, Full.Right);
  Right = std::clamp<int64_t>(Right, Left, Full.Right);
  return Rect(static_cast<int32_t>(Left), Full.Top, static_cast<int32_t>(Right), Full.Bottom);
}

void TStatusBar::FitPanelToText(int32_t Index) {
  // The last panel is left alone because GetPanelRect ignores its width.
  if (Index < 0 || Index >= FPanels.GetCount() - 1) return;
  TStatusPanel* Panel = FPanels.GetItem(Index);
  if (Panel->GetStyle() != psText || Panel->GetText().empty()) return;
  TCanvas& Canvas = GetCanvas();
  // The text must be measured in the font Paint uses, and the canvas may still hold another one.
  Canvas.GetFont().Assign(GetFont());
  const int64_t Needed =
      int64_t{Canvas.TextWidth(Panel->GetText())} + 2 * StatusBarTextMargin + StatusBarSeparator;
  // The panel only grows. A text 60 pixels wide needs 60 + 8 + 1 = 69, so a width of 50 becomes 69
  // and a width of 100 stays.
  if (Needed > Panel->GetWidth()) Panel->SetWidth(static_cast<int32_t>(std::min<int64_t>(Needed, INT32_MAX)));
}

void TStatusBar::PaintPanelText(const std::string& Text, TAlignment Alignment, const TRect& R) {
  if (Text.empty() || R.Width() <= 2 * StatusBarTextMargin) return;
  TCanvas& Canvas = GetCanvas();
  TRect Inner = Rect(R.Left + StatusBarTextMargin, R.Top, R.Right - StatusBarTextMargin, R.Bottom);
  // An ampersand is printed as it is, and a text too long for the panel ends in an ellipsis. Left
  // alignment needs no flag of its own.
  uint32_t Flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  if (Alignment == taCenter) Flags |= DT_CENTER;
  if (Alignment == taRightJustify) Flags |= DT_RIGHT;
  Canvas.GetBrush().SetStyle(bsClear);
  Canvas.TextRect(Inner, Text, Flags);
}

void TStatusBar::DrawPanel(TStatusPanel* Panel, const TRect& Rect) {
  if (OnDrawPanel) OnDrawPanel(this, Panel, Rect);
}

void TStatusBar::Paint() {
  TCanvas& Canvas = GetCanvas();
  const TRect Client = GetClientRect();
  // PaintPanelText leaves the brush clear, so the solid style is set anew before the background is
  // filled.
  Canvas.GetBrush().SetStyle(bsSolid);
  Canvas.GetBrush().SetColor(GetColor());
  Canvas.FillRect(Client);
  Canvas.GetPen().SetColor(clBtnShadow);
  Canvas.MoveTo(Client.Left, Client.Top);
  Canvas.LineTo(Client.Right, Client.Top);
  Canvas.GetFont().Assign(GetFont());
  if (FSimplePanel) {
    PaintPanelText(FSimpleText, taLeftJustify, GetSimpleRect());
    return;
  }
  const int32_t Count = FPanels.GetCount();
  for (int32_t I = 0; I < Count; ++I) {
    TStatusPanel* Panel = FPanels.GetItem(I);
    const TRect R = GetPanelRect(I);
    // The line goes into the pixel GetPanelRect kept free at the right edge. The last panel has
    // none, nor has a panel cut off at the client edge.
    if (I < Count - 1 && R.Right < Client.Right) {
      Canvas.GetPen().SetColor(clBtnShadow);
      Canvas.MoveTo(R.Right, R.Top + 1);
      Canvas.LineTo(R.Right, R.Bottom);
    }
    if (R.Width() <= 0 || R.Height() <= 0) continue;
    if (Panel->GetStyle() == psOwnerDraw) {
      // The handler gets a solid brush in the bar's colour and is clipped to its panel. The saved
      // state keeps its clip and settings from reaching the panels after it, also when it raises.
      Canvas.SaveState();
      Canvas.IntersectClipRect(R);
      Canvas.GetBrush().SetStyle(bsSolid);
      Canvas.GetBrush().SetColor(GetColor());
      try {
        DrawPanel(Panel, R);
      } catch (...) {
        Canvas.RestoreState();
        throw;
      }
      Canvas.RestoreState();
    } else {
      PaintPanelText(Panel->GetText(), Panel->GetAlignment(), R);
    }
  }
}
