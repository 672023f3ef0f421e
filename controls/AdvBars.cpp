/*
 * Implements a dock bar with collapsible tool panels, a bar that rolls up to its grip, and a
 * toolbar that groups its controls under labels. The dock bar makes one panel per configuration of
 * its manager, and each panel hosts the tool window while that tool is docked. Opening, closing or
 * resizing a panel records the wish in the panel or its configuration and then runs the bar's
 * layout, which decides what is really expanded and how high. Layout and panels call each other,
 * so a flag in the bar stops the recursion. The toolbar builds its items and then its menu once
 * loading is done, since both derive from the positions and captions of the loaded labels.
 */
#include "controls/AdvBars.h"

#include <algorithm>
#include <cstdlib>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControlExport.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "general/CommonUtils.h"
#include "general/CommonUtilsFiles.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/OrvaneUtils.h"

namespace {

int32_t BarsCaptionHeight() { return ScaleDpiValue(22); }
// LayoutPanels counts the same strip as a literal 4 scaled units when it plans minimum heights;
// the two values have to change together.
int32_t BarsSplitterHeight() { return ScaleDpiValue(4); }

// Pushes the application's effective appearance for a scope and pops it
// again, also when loading fails.
class TBarsAppearanceScope {
public:
  // The handle is kept in a field so that the appearance is popped from the same application it
  // was pushed on; without an application both steps are skipped.
  TBarsAppearanceScope() : FApp(OVApp) {
    if (FApp != nullptr) OVApplicationSetCurrentAppearanceToEffective(FApp);
  }
  ~TBarsAppearanceScope() {
    if (FApp != nullptr) OVApplicationRestoreCurrentAppearance(FApp);
  }
  // A copy would pop the appearance a second time for a single push.
  TBarsAppearanceScope(const TBarsAppearanceScope&) = delete;
  TBarsAppearanceScope& operator=(const TBarsAppearanceScope&) = delete;

private:
  OVHandle FApp;
};

// The drawn area of a bar or panel (the canvas of its scrolling view) is
// its whole size, and its scroll bars are off: a bar that may show asks for
// room to show itself, so a rolled-up bar or an empty dock bar would be
// drawn as tall or as wide as a scroll bar's least length, over its
// neighbours. (Switched off, a bar leaves the view's size to its frame.)
void BarsFitCanvas(TScrollingWinControl* Control) {
  // Written at every fit: a view bound from an interface file keeps the
  // file's bars until the control writes its own (GTK ignores an equal one).
  Control->GetHorzScrollBar().SetVisible(false);
  Control->GetVertScrollBar().SetVisible(false);
  if (Control->GetHorzScrollBar().GetRange() != Control->GetWidth())
    Control->GetHorzScrollBar().SetRange(Control->GetWidth());
  if (Control->GetVertScrollBar().GetRange() != Control->GetHeight())
    Control->GetVertScrollBar().SetRange(Control->GetHeight());
  // A focused child may have scrolled the view.
  if (Control->GetHorzScrollBar().GetPosition() != 0) Control->GetHorzScrollBar().SetPosition(0);
  if (Control->GetVertScrollBar().GetPosition() != 0) Control->GetVertScrollBar().SetPosition(0);
}

// The views of Parent's windowed children at the bounds the class library
// gave them: a new canvas size of a scrolling view resizes its children's
// frames by the framework's autoresizing, which the class library does not
// follow (it writes only bounds that changed).
void BarsSyncChildViews(TWinControl* Parent) {
  for (int32_t I = 0; I < Parent->GetControlCount(); ++I) {
    auto* Child = dynamic_cast<TWinControl*>(Parent->GetControl(I));
    if (Child == nullptr || !Child->HandleAllocated()) continue;
    // The view answers its last written frame, not the autoresized one, and
    // skips an equal write: a different frame first makes the second count.
    const TRect R = Child->GetBoundsRect();
    ObjectSetRectProp(Child->GetHandle(), prControlBounds, Rect(R.Left, R.Top, R.Right, R.Bottom + 1));
    ObjectSetRectProp(Child->GetHandle(), prControlBounds, R);
  }
}

}  // namespace

// --- glyphs --------------------------------------------------------------------------

std::unique_ptr<TBitmap> LoadThemedGlyph(const std::string& Name) {
  std::string ResourceName;
  int32_t Scale = 1;
  FindRetinaResource(Name, ResourceName, Scale);
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetScaleFactor(Scale);
  {
    const TBarsAppearanceScope Appearance;
    LoadGraphicFromResource(*Bitmap, nullptr, ResourceName);
  }
  // Pixels hold red in the low byte, as ColorToRGB answers.
  const struct {
    // The four source colours are greys, whose red, green and blue bytes are equal, so matching
    // them does not depend on the byte order; only the replacement colours do.
    uint32_t From;
    TColor To;
  } Replacements[] = {
      {0x000000, clBtnText}, {0x808080, clBtnShadow}, {0xC0C0C0, clBtnFace}, {0xFFFFFF, clBtnHighlight}};
  // The system colours are resolved once, before the pixel loop, and cut to 24 bits so that they
  // can be combined with a pixel's own top byte.
  uint32_t To[4];
  for (size_t I = 0; I < 4; ++I) To[I] = static_cast<uint32_t>(ColorToRGB(Replacements[I].To)) & 0xFFFFFF;
  for (int32_t Y = 0; Y < Bitmap->GetHeight(); ++Y) {
    uint32_t* Row = Bitmap->GetScanLine(Y);
    for (int32_t X = 0; X < Bitmap->GetWidth(); ++X) {
      const uint32_t Rgb = Row[X] & 0xFFFFFF;
      for (size_t I = 0; I < 4; ++I) {
        if (Rgb == Replacements[I].From) {
          // The top byte of the pixel stays: 0xFF808080 becomes 0xFF followed by the shadow
          // colour. Rgb was read before the write, so a replacement that happens to equal another
          // source colour is not replaced again.
          Row[X] = (Row[X] & 0xFF000000u) | To[I];
          break;
        }
      }
    }
  }
  // The pixels were written through row pointers, so the bitmap has to be told that its content
  // changed.
  Bitmap->Changed();
  return Bitmap;
}

void AssignButtonGlyph(TSpeedButton* Button, const std::string& Name) {
  const std::unique_ptr<TBitmap> Glyph = LoadThemedGlyph(Name);
  Button->SetGlyph(Glyph.get());
}

// --- TAdvDockBar ------------------------------------------------------------------

TAdvDockBar::TAdvDockBar(TComponent* Owner) : TCustomToolDockBar(Owner) {
  // Set before SetWidth, because Resize compares the bar's width with FDockWidth and adopts a
  // different one as the new dock width.
  FDockWidth = ScaleDpiValue(240);
  SetDoubleBuffered(true);
  BarsFitCanvas(this);
  SetWidth(FDockWidth);
  FLastWidth = GetWidth();
  FLastHeight = GetHeight();
}

TAdvDockBar::~TAdvDockBar() {
  // TAdvDockBar's own SetManager even for a subclass: the subclass is gone.
  TAdvDockBar::SetManager(nullptr);
  // SetManager returns at once when no manager is set and then frees nothing, so the panels are
  // freed here as well. After a real detach the list is already empty and the call does nothing.
  FreePanels();
}

void TAdvDockBar::FreePanels() {
  // Each panel leaves both lists as it goes.
  while (!FPanels.empty()) delete FPanels.back();
  FRecentPanels.clear();
}

void TAdvDockBar::SetManager(TToolManager* Value) {
  if (Value == FManager) return;
  if (FManager != nullptr) {
    TToolManager* Former = FManager;
    // Cleared before the manager is told, so that a SetManager(nullptr) made from inside
    // RemoveDockBar finds nothing to do instead of detaching a second time.
    FManager = nullptr;
    Former->RemoveDockBar(this);
  }
  FreePanels();
  if (Value == nullptr) return;
  FManager = Value;
  Value->AddDockBar(this);
  // The pointer is not stored here because the panel's constructor enters the panel in FPanels and
  // FRecentPanels itself.
  for (int32_t I = 0; I < Value->GetConfigCount(); ++I) new TToolPanel(this, Value->GetConfig(I));
  // While the bar is still being loaded its size and children are not final; Loaded makes this
  // call then.
  if (!GetComponentState().Contains(csLoading)) UpdatePanels();
}

void TAdvDockBar::Loaded() {
  TCustomToolDockBar::Loaded();
  // RollUp hides only the children present at that moment. Children added later during loading are
  // hidden here.
  if (FRolledUp)
    for (int32_t I = 0; I < GetControlCount(); ++I) GetControl(I)->SetVisible(false);
  if (FManager != nullptr) UpdatePanels();
}

void TAdvDockBar::UpdatePanels() {
  // A copy: a docked window's construction may reach back into the bar.
  const std::vector<TToolPanel*> Panels = FPanels;
  // The list is searched for the pointer before it is used: a panel freed while an earlier one was
  // updated is no longer in FPanels and is skipped without being dereferenced.
  for (TToolPanel* Panel : Panels)
    if (IndexOfPanel(Panel) >= 0) Panel->UpdateForm();
  int32_t Widest = 0;
  for (TToolPanel* Panel : FPanels) Widest = std::max(Widest, Panel->GetMinWidth());
  // Room for the widest tool, the grip and the panel's two frame lines. Unscaled and not rolled
  // up, a widest tool of 200 gives 200 + 5 + 2 = 207.
  FMinWidth = Widest + GetGripWidth() + ScaleDpiValue(2);
  LayoutPanels();
  // The bar grows to the left and its right edge stays: left 600 and width 180 with a minimum of
  // 207 become left 573 and width 207, both ending at 780. Width 0 means that no tool is docked
  // and is left alone.
  if (GetWidth() != 0 && GetWidth() < FMinWidth)
    SetBounds(GetLeft() + GetWidth() - FMinWidth, GetTop(), FMinWidth, GetHeight());
}

// NewIndex counts in the list after the panel has been taken out: moving 0 to 2 in A, B, C gives
// B, C, A. An index out of range is ignored. Nothing is laid out here, so the new order shows at
// the next layout.
void TAdvDockBar::MovePanel(int32_t CurIndex, int32_t NewIndex) {
  const int32_t Count = GetPanelCount();
  if (CurIndex < 0 || CurIndex >= Count || NewIndex < 0 || NewIndex >= Count) return;
  TToolPanel* Panel = FPanels[static_cast<size_t>(CurIndex)];
  FPanels.erase(FPanels.begin() + CurIndex);
  FPanels.insert(FPanels.begin() + NewIndex, Panel);
}

TToolPanel* TAdvDockBar::GetPanel(int32_t Index) const {
  if (Index < 0 || Index >= GetPanelCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FPanels[static_cast<size_t>(Index)];
}

TCustomToolPanel* TAdvDockBar::GetToolPanel(int32_t Index) const { return GetPanel(Index); }

int32_t TAdvDockBar::IndexOfPanel(const TToolPanel* Panel) const {
  const auto Found = std::find(FPanels.begin(), FPanels.end(), Panel);
  return Found != FPanels.end() ? static_cast<int32_t>(Found - FPanels.begin()) : -1;
}

TToolPanel* TAdvDockBar::PanelByClass(const TToolFormClass* ToolClass) const {
  for (TToolPanel* Panel : FPanels)
    if (Panel->GetConfig()->GetToolClass()->SameClass(ToolClass)) return Panel;
  throw Exception("Tool class not found");
}

bool TAdvDockBar::IsShortCut(uint16_t ShortCut) {
  for (TToolPanel* Panel : FPanels)
    if (Panel->GetForm() != nullptr && Panel->GetForm()->IsShortCut(ShortCut)) return true;
  return false;
}

void TAdvDockBar::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  // Only the caption strips depend on the active state in the panels' painting, so the tool
  // windows below them need no redraw.
  for (TToolPanel* Panel : FPanels) Panel->InvalidateRect(Rect(0, 0, Panel->GetWidth(), BarsCaptionHeight()));
}

// A rolled-up or empty bar only remembers the value; Unroll and LayoutPanels apply it later.
// Otherwise SetWidth may lead through Resize back to this method, where the equal value ends the
// recursion.
void TAdvDockBar::SetDockWidth(int32_t Value) {
  Value = std::max(Value, FMinWidth);
  if (Value == FDockWidth) return;
  FDockWidth = Value;
  if (!FRolledUp && GetWidth() != 0) SetWidth(Value);
}

void TAdvDockBar::SetRolledUp(bool Value) {
  // In the designer the value is only stored, so the children stay visible and can be edited.
  if (GetComponentState().Contains(csDesigning)) {
    FRolledUp = Value;
    return;
  }
  if (Value)
    RollUp();
  else
    Unroll();
}

void TAdvDockBar::RollUp() {
  if (FRolledUp) return;
  for (int32_t I = 0; I < GetControlCount(); ++I) GetControl(I)->SetVisible(false);
  // Set before the width changes. Resize would otherwise treat the narrow strip as a width chosen
  // by the user and pass it to SetDockWidth, losing the width that Unroll restores.
  FRolledUp = true;
  SetWidth(ScaleDpiValue(9));
  DoChange();
}

void TAdvDockBar::Unroll() {
  if (!FRolledUp) return;
  for (int32_t I = 0; I < GetControlCount(); ++I) {
    TControl* Control = GetControl(I);
    auto* Panel = dynamic_cast<TToolPanel*>(Control);
    // A panel whose tool floats has nothing to show in the bar and stays hidden; every other
    // control comes back.
    Control->SetVisible(Panel == nullptr || Panel->GetConfig()->GetDocked());
  }
  // Cleared before the lines below, since LayoutPanels does nothing while the bar is rolled up and
  // the grip width also depends on this flag.
  FRolledUp = false;
  SetWidth(FDockWidth);
  DoChange();
  LayoutPanels();
}

// Rolled up, the grip is as wide as the whole strip, so a press anywhere on the strip can start
// the drag that opens the bar again.
int32_t TAdvDockBar::GetGripWidth() const { return ScaleDpiValue(FRolledUp ? 9 : 5); }

TRect TAdvDockBar::GetPanelArea() const { return Rect(GetGripWidth(), 0, FDockWidth, GetHeight()); }

bool TAdvDockBar::DoCanDock(TToolForm* ToolForm) {
  bool Accept = true;
  if (OnCanDock) OnCanDock(this, ToolForm, Accept);
  return Accept;
}

void TAdvDockBar::DoChange() {
  if (OnChange) OnChange(this);
}

void TAdvDockBar::DoPopup() {
  if (!OnPopup) return;
  const TPoint P = GetCursorPosition();
  OnPopup(this, P.X, P.Y);
}

// Divides the bar's height among the docked panels. It plans which panels are expanded, starting
// from the users' wishes and collapsing some if the minimum heights do not fit, gives each its
// configured height, shrinks them if the sum is too large, and hands spare height out at the end.
// The call has no effect while the bar is rolled up, in the designer or inside another layout.
void TAdvDockBar::LayoutPanels() {
  if (FInLayout || FRolledUp || GetComponentState().Contains(csDesigning)) return;
  // Clears the flag on every way out, including the early return for an empty bar and an exception
  // from a panel. A flag left set would block all later layouts.
  struct TFlagGuard {
    bool& Flag;
    ~TFlagGuard() { Flag = false; }
  } Guard{FInLayout};
  FInLayout = true;

  const size_t Count = FPanels.size();
  std::vector<int32_t> H(Count, 0);
  std::vector<bool> E(Count, false);
  // A panel's minimum height for the planned flags E: the splitter strip
  // counts when a later docked panel is planned expanded (not as the panels
  // are now, so that a layout does not depend on the one before it).
  auto PlannedMin = [&](size_t I) {
    if (!E[I]) return FPanels[I]->GetMinHeight(false);
    bool Below = false;
    for (size_t J = I + 1; J < Count && !Below; ++J) Below = E[J];
    return GetFormMinSize(FPanels[I]->GetForm()).cy + (Below ? ScaleDpiValue(4) : 0);
  };
  auto SumOfMinimums = [&] {
    int64_t Sum = 0;
    for (size_t I = 0; I < Count; ++I)
      if (FPanels[I]->GetConfig()->GetDocked()) Sum += PlannedMin(I);
    return Sum;
  };
  int32_t Docked = 0, Expanded = 0;
  for (size_t I = 0; I < Count; ++I) {
    if (!FPanels[I]->GetConfig()->GetDocked()) continue;
    // The user's wish, not what the last layout could give.
    E[I] = FPanels[I]->GetOpen();
    ++Docked;
    if (E[I]) ++Expanded;
  }
  int64_t SumMin = SumOfMinimums();
  // One pixel more than the bar is high, so the bottom line of a fully used layout falls just
  // outside: a bar of height 600 holds panels adding up to 601.
  const int64_t Available = int64_t{GetHeight()} + 1;

  // Too little room for the minimum heights: collapse the least recently
  // opened panels first.
  const std::vector<TToolPanel*> Recent = FRecentPanels;
  for (size_t R = 0; R < Recent.size() && SumMin > Available; ++R) {
    // SetToolVisible moves a panel to the end of the recent list, so the walk begins with the one
    // opened or closed longest ago.
    const int32_t K = IndexOfPanel(Recent[R]);
    if (K < 0 || !E[static_cast<size_t>(K)]) continue;
    E[static_cast<size_t>(K)] = false;
    // The sum is taken afresh because a collapse can also remove the splitter strip of a panel
    // above. Unscaled, two panels with windows of at least 100 need 104 + 100 = 204; with the
    // lower one collapsed to its caption they need 100 + 22 = 122.
    SumMin = SumOfMinimums();
    --Expanded;
  }
  int64_t SumH = 0;
  for (size_t I = 0; I < Count; ++I) {
    if (!FPanels[I]->GetConfig()->GetDocked()) continue;
    H[I] = PlannedMin(I);
    // The configured height is the wish; a smaller one is raised to the minimum so that the
    // shrinking below starts from heights that are all valid.
    if (E[I]) H[I] = std::max(H[I], FPanels[I]->GetConfig()->GetHeight());
    SumH += H[I];
  }

  int32_t Last = -1;
  for (size_t I = 0; I < Count; ++I) {
    if (!FPanels[I]->GetConfig()->GetDocked()) continue;
    // Expand and Collapse call LayoutPanels themselves, and FInLayout turns those calls away. The
    // states must be set before the placing below, which reads GetExpanded.
    FPanels[I]->SetExpanded(E[I]);
    if (E[I]) Last = static_cast<int32_t>(I);
  }

  // Shrink the expanded panels evenly towards their minimum heights.
  while (SumH > Available) {
    int32_t ExcessCount = 0, LastWithExcess = -1;
    int64_t MinExcess = 0;
    for (size_t I = 0; I < Count; ++I) {
      if (!E[I]) continue;
      const int64_t Excess = int64_t{H[I]} - FPanels[I]->GetCurrentMinHeight();
      if (Excess <= 0) continue;
      if (ExcessCount == 0 || Excess < MinExcess) MinExcess = Excess;
      ++ExcessCount;
      LastWithExcess = static_cast<int32_t>(I);
    }
    // Every expanded panel is at its minimum and the sum is still too large, as when the captions
    // alone exceed the bar. Without this exit the loop would not end; the lowest panels then run
    // past the bar's edge.
    if (ExcessCount == 0) break;
    // Each round takes no more than the smallest excess from each panel, so none falls below its
    // minimum. Heights 300 and 200 with minimums 100 and 150 in a room of 350: the first round
    // takes 50 from both, giving 250 and 150, and the second takes the last 50 from the first
    // panel, giving 200 and 150.
    int64_t S = std::min(ExcessCount * MinExcess, SumH - Available);
    SumH -= S;
    // Rounded up, with the last panel settling the difference: 5 pixels over two panels make a
    // step of 3, so the first gives 3 and the last 2.
    const int64_t Step = (S + ExcessCount - 1) / ExcessCount;
    for (size_t I = 0; I < Count; ++I) {
      if (!E[I] || FPanels[I]->GetCurrentMinHeight() >= H[I]) continue;
      // The last expanded panel that can give takes the remainder, so the
      // heights always add up to SumH.
      if (static_cast<int32_t>(I) < LastWithExcess) {
        H[I] -= static_cast<int32_t>(Step);
        S -= Step;
      } else {
        H[I] -= static_cast<int32_t>(S);
        S = 0;
      }
    }
  }

  // The user's width survives in FDockWidth, because Resize does not adopt a width of 0. The
  // SetWidth further down brings it back once a tool is docked again.
  if (Docked == 0) {
    // Nothing docked: the bar gives its room to the document.
    SetWidth(0);
    return;
  }
  SetWidth(FDockWidth);
  int64_t Spare = std::max<int64_t>(Available - SumH, 0);
  // Rounded down, and the last expanded panel takes what is left: 10 spare pixels over three
  // panels are given as 3, 3 and 4. The divisor is at least 1 for a bar whose panels are all
  // collapsed; the spare room then stays empty below them.
  const int64_t Step = Spare / std::max(Expanded, 1);
  const int32_t Grip = GetGripWidth();
  int32_t Y = 0;
  for (size_t I = 0; I < Count; ++I) {
    TToolPanel* Panel = FPanels[I];
    if (!Panel->GetConfig()->GetDocked()) continue;
    if (Panel->GetExpanded()) {
      if (static_cast<int32_t>(I) < Last) {
        H[I] += static_cast<int32_t>(Step);
        Spare -= Step;
      } else {
        H[I] += static_cast<int32_t>(Spare);
        Spare = 0;
      }
    }
    // The right edge lies one pixel beyond the dock width, like the bottom edge: with a width of
    // 240 and a grip of 5 the panel is 236 wide and ends at 241.
    Panel->SetBounds(Grip, Y, FDockWidth + 1 - Grip, H[I]);
    Y += H[I];
  }
  BarsSyncChildViews(this);
}

// Moves the lower edge of Panel by Delta pixels, as far as the minimum heights allow, and answers
// the movement that was possible. What one side loses the other gains, so the sum of the heights
// stays the same. A panel that is not in the bar gives 0.
int32_t TAdvDockBar::ResizePanel(TToolPanel* Panel, int32_t Delta) {
  const int32_t N = IndexOfPanel(Panel);
  if (N < 0) return 0;
  auto Takes = [](TToolPanel* P) { return P->GetConfig()->GetDocked() && P->GetExpanded(); };
  // The configured heights may differ from those on the screen, because the layout shrank or
  // stretched them. The drag has to start from what the user sees, so the real heights are stored
  // first.
  for (TToolPanel* P : FPanels)
    if (Takes(P)) P->GetConfig()->SetHeight(P->GetHeight());
  int32_t Sum = 0;
  const int32_t Count = GetPanelCount();
  if (Delta < 0) {
    // Upwards, Panel gives first and then the ones above it. For Delta -30, a panel 10 above its
    // minimum gives 10 and the next one up gives 20, so Sum is -30. The limit of 0 on Change keeps
    // a panel already below its minimum from growing here.
    for (int32_t I = N; I >= 0 && Delta < 0; --I) {
      TToolPanel* P = FPanels[static_cast<size_t>(I)];
      if (!Takes(P)) continue;
      const int32_t Height = std::max(P->GetHeight() + Delta, P->GetCurrentMinHeight());
      const int32_t Change = std::min(Height - P->GetHeight(), 0);
      P->GetConfig()->SetHeight(P->GetHeight() + Change);
      Delta -= Change;
      Sum += Change;
    }
    // The first expanded panel below takes all the height that was given up; Sum is negative here,
    // so subtracting it adds.
    for (int32_t I = N + 1; I < Count; ++I) {
      TToolPanel* P = FPanels[static_cast<size_t>(I)];
      if (!Takes(P)) continue;
      P->GetConfig()->SetHeight(P->GetHeight() - Sum);
      break;
    }
  } else {
    // Downwards, the panels below give in order, nearest first, and Panel grows by the total. For
    // Delta 30, if the next panel can give 12 and the one after it 18 or more, Sum ends at 30.
    for (int32_t I = N + 1; I < Count && Delta > 0; ++I) {
      TToolPanel* P = FPanels[static_cast<size_t>(I)];
      if (!Takes(P)) continue;
      const int32_t Height = std::max(P->GetHeight() - Delta, P->GetCurrentMinHeight());
      const int32_t Change = std::min(Height - P->GetHeight(), 0);
      P->GetConfig()->SetHeight(P->GetHeight() + Change);
      Delta += Change;
      Sum -= Change;
    }
    Panel->GetConfig()->SetHeight(Panel->GetHeight() + Sum);
  }
  LayoutPanels();
  return Sum;
}

void TAdvDockBar::ResizeFromGrip(int32_t X) {
  const int32_t ParentWidth = GetParent() != nullptr ? GetParent()->GetClientWidth() : GetLeft() + GetWidth();
  int32_t NewLeft = GetLeft() + X - FGripStartX;
  // Dragging the left edge closer to the right side than half the minimum width rolls the bar up:
  // in a parent 1000 wide with a minimum of 207 that happens beyond 897. Dragging back in the same
  // movement unrolls it, since this runs at each mouse move.
  SetRolledUp(NewLeft > ParentWidth - FMinWidth / 2);
  if (FRolledUp) return;
  // The upper bound wins when the two cross.
  NewLeft = std::min(std::max(NewLeft, ScaleDpiValue(64)), ParentWidth - FMinWidth);
  SetBounds(NewLeft, GetTop(), GetWidth() + GetLeft() - NewLeft, GetHeight());
}

void TAdvDockBar::Resize() {
  TCustomToolDockBar::Resize();
  BarsFitCanvas(this);
  // A bar of width 0 has no tool docked: its width is not the user's.
  if (!FRolledUp && GetWidth() != 0) {
    SetDockWidth(GetWidth());
    LayoutPanels();
  }
  // The strip between the old and new edge is redrawn, with one pixel more for the edge line at
  // its former place: a change from 240 to 260 redraws columns 239 to 259.
  const int32_t Right = std::max(FLastWidth, GetWidth()), Bottom = std::max(FLastHeight, GetHeight());
  if (FLastWidth != GetWidth()) InvalidateRect(Rect(std::min(FLastWidth, GetWidth()) - 1, 0, Right, Bottom));
  if (FLastHeight != GetHeight()) InvalidateRect(Rect(0, std::min(FLastHeight, GetHeight()) - 1, Right, Bottom));
  FLastWidth = GetWidth();
  FLastHeight = GetHeight();
}

void TAdvDockBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomToolDockBar::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && X < GetGripWidth()) {
    FGripResizing = true;
    FGripStartX = X;
  }
}

void TAdvDockBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomToolDockBar::MouseMove(Shift, X, Y);
  if (FGripResizing)
    ResizeFromGrip(X);
  else
    SetCursor(X < GetGripWidth() ? crSizeWE : crDefault);
}

void TAdvDockBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomToolDockBar::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft) {
    FGripResizing = false;
  } else if (Button == mbRight) {
    DoPopup();
  }
}

void TAdvDockBar::Paint() {
  TControlCanvas& Canvas = GetCanvas();
  // One pixel higher than the bar, so the bottom line of the frame is not seen.
  TRect R = Rect(0, 0, GetGripWidth(), GetHeight() + 1);
  Frame3D(Canvas, R, MixColors(ColorToRGB(clBtnHighlight), clBlack, 196),
          MixColors(ColorToRGB(clBtnFace), clBlack, 141), 1);
  Canvas.FillRect(R, static_cast<uint32_t>(MixColors(ColorToRGB(clBtnFace), clBlack, 185)));
}

// --- TToolPanel ---------------------------------------------------------------------

TToolPanel::TToolPanel(TAdvDockBar* DockBar, TToolConfig* Config)
    : TCustomToolPanel(DockBar, Config), FDockBar(DockBar) {
  SetVisible(false);
  BarsFitCanvas(this);
  SetParent(DockBar);
  SetHeight(BarsCaptionHeight());
  DockBar->FPanels.push_back(this);
  DockBar->FRecentPanels.push_back(this);
  // The destructor does not run for an object whose constructor throws, so the lists would keep a
  // dangling pointer; the handler takes the panel out before passing the exception on.
  try {
    FCaptionFont.Assign(Screen != nullptr ? Screen->GetSmallFont() : GetFont());
    FCaptionFont.SetStyle(fsBold);
    FCaptionButton = new TCaptionButton(this);
    FCaptionButton->SetParent(this);
    FCaptionButton->SetFlat(true);
    FCaptionButton->SetShowHint(true);
    FCaptionButton->OnClick = TNotifyEvent(this, &TToolPanel::CaptionButtonClick);
    UpdateCaptionButton();
    PlaceCaptionButton();
  } catch (...) {
    std::erase(DockBar->FPanels, this);
    std::erase(DockBar->FRecentPanels, this);
    throw;
  }
  FLastWidth = GetWidth();
  FLastHeight = GetHeight();
}

// FreePanels relies on this: it deletes the last panel until the list is empty and would never end
// if a panel stayed in it.
TToolPanel::~TToolPanel() {
  std::erase(FDockBar->FPanels, this);
  std::erase(FDockBar->FRecentPanels, this);
}

void TToolPanel::UpdateForm() {
  TToolConfig* Config = GetConfig();
  if (!Config->GetDocked()) {
    delete GetForm();
  } else if (GetForm() == nullptr) {
    Config->GetToolClass()->Create(Config, this);
    // Expand returns at once for a panel already marked as expanded, and the new window would then
    // stay hidden. The flag is therefore reset before the wish is read from the configuration.
    FExpanded = false;
    GetForm()->SetVisible(false);
    FOpen = Config->GetVisible();
    if (FOpen) Expand();
  }
  // A rolled-up bar shows none of its panels.
  SetVisible(Config->GetDocked() && !FDockBar->GetRolledUp());
  PositionForm();
}

// For a docked tool the panel's own wish counts, which may differ from what the layout had room to
// show; for a floating tool the configuration knows whether its window is visible.
bool TToolPanel::GetOpen() const { return GetConfig()->GetDocked() ? FOpen : GetConfig()->GetVisible(); }

void TToolPanel::SetToolVisible(bool Value) {
  // Recorded before SetExpanded, because expanding runs the layout and the layout reads GetOpen:
  // with the former wish it would collapse the panel again.
  FOpen = Value;
  GetConfig()->SetVisible(Value);
  // The panel becomes the most recent one before the layout runs; at its old place in the list it
  // could be the first one collapsed for want of room, although it was just opened.
  std::erase(FDockBar->FRecentPanels, this);
  FDockBar->FRecentPanels.push_back(this);
  SetExpanded(FOpen);
  if (!Value) return;
  if (GetConfig()->GetDocked()) {
    // Opening a tool in a rolled-up bar would show nothing, so the bar opens as well.
    FDockBar->Unroll();
  } else if (GetConfig()->GetForm() != nullptr) {
    GetConfig()->GetForm()->BringToFront();
  }
}

void TToolPanel::SetExpanded(bool Value) {
  if (Value)
    Expand();
  else
    Collapse();
}

void TToolPanel::Expand() {
  if (FExpanded || !GetConfig()->GetDocked()) return;
  // Set before LayoutPanels, which calls SetExpanded for this panel too; the flag makes that inner
  // call return at the test above.
  FExpanded = true;
  SetHeight(GetConfig()->GetHeight());
  Invalidate();
  FDockBar->LayoutPanels();
  PositionForm();
  UpdateCaptionButton();
  if (GetForm() != nullptr) GetForm()->SetVisible(true);
  FDockBar->DoChange();
}

// Leaves FOpen alone. A panel that the layout collapses for lack of height is therefore still
// wanted open and comes back in a later layout with enough room.
void TToolPanel::Collapse() {
  if (!FExpanded || !GetConfig()->GetDocked()) return;
  FExpanded = false;
  if (GetForm() != nullptr) GetForm()->SetVisible(false);
  SetHeight(BarsCaptionHeight());
  Invalidate();
  FDockBar->LayoutPanels();
  UpdateCaptionButton();
  FDockBar->DoChange();
}

void TToolPanel::UpdateCaptionButton() {
  AssignButtonGlyph(FCaptionButton, FExpanded ? "AdvBars_HideButton" : "AdvBars_ShowButton");
  // The bitmap holds two button images side by side.
  FCaptionButton->SetNumGlyphs(2);
  // The text before the bar is the short hint shown at the button; the part after it, the long
  // hint, is empty.
  FCaptionButton->SetHint(FExpanded ? "Hide|" : "Show|");
}

void TToolPanel::PlaceCaptionButton() {
  if (FCaptionButton == nullptr) return;  // still being made
  FCaptionButton->SetBounds(ScaleDpiValue(2), ScaleDpiValue(3), ScaleDpiValue(16), ScaleDpiValue(16));
}

// Toggles what is on the screen rather than the wish: if the layout collapsed a panel that is
// still wanted open, the first click opens it.
void TToolPanel::CaptionButtonClick(TObject*) { SetToolVisible(!FExpanded); }

void TToolPanel::RelayoutDockBar() { FDockBar->LayoutPanels(); }

// Tells whether a splitter makes sense: moving this panel's lower edge needs an expanded docked
// panel further down to trade height with. Painting, hit testing, the window's position and the
// minimum height all ask here, so they agree on the strip.
bool TToolPanel::HasExpandedBelow() const {
  if (!FExpanded) return false;
  const int32_t Index = FDockBar->IndexOfPanel(this);
  for (int32_t I = Index + 1; I < FDockBar->GetPanelCount(); ++I) {
    const TToolPanel* Panel = FDockBar->GetPanel(I);
    if (Panel->GetConfig()->GetDocked() && Panel->GetExpanded()) return true;
  }
  return false;
}

bool TToolPanel::IsOnCaption(int32_t, int32_t Y) const { return Y < BarsCaptionHeight(); }

bool TToolPanel::IsOnSplitter(int32_t, int32_t Y) const {
  // The strip is the lowest part of the panel: at a height of 200 and an unscaled strip of 4, it
  // begins at Y 196.
  return FExpanded && HasExpandedBelow() && Y >= GetHeight() - BarsSplitterHeight();
}

// The splitter strip follows the present state, since HasExpandedBelow is false for a collapsed
// panel. For a state that is only planned, LayoutPanels does its own sum.
int32_t TToolPanel::GetMinHeight(bool Expanded) const {
  if (!Expanded) return BarsCaptionHeight();
  return GetFormMinSize(GetForm()).cy + (HasExpandedBelow() ? BarsSplitterHeight() : 0);
}

int32_t TToolPanel::GetMinWidth() const {
  // The window docked here, or else the floating one, so the bar's least width also allows for
  // tools that may be docked later.
  TToolForm* Form = GetForm() != nullptr ? GetForm() : GetConfig()->GetForm();
  int32_t Width = GetFormMinSize(Form).cx;
  // A floating window's least width counts its frame (its border beside the
  // content), which the window docked here would not have.
  if (Form != nullptr && Form != GetForm()) Width -= std::max(Form->GetWidth() - Form->GetClientWidth(), 0);
  return std::max(Width, 0);
}

void TToolPanel::PositionForm() {
  TToolForm* Form = GetForm();
  if (Form == nullptr) return;
  const int32_t Below = HasExpandedBelow() ? BarsSplitterHeight() : 0;
  // Inside the one-pixel frame, below the caption and above the strip. Unscaled, a panel of 236 by
  // 200 with a splitter puts the window at (1, 23) with 234 by 172: it ends at 195, the frame line
  // takes row 195, and the strip begins at 196.
  Form->SetBounds(1, BarsCaptionHeight() + 1, std::max(GetWidth() - 2, 0),
                  std::max(GetHeight() - BarsCaptionHeight() - 2 - Below, 0));
}

void TToolPanel::DragSplitter(int32_t Y) {
  const int32_t Applied = FDockBar->ResizePanel(this, Y - FSplitterStartY);
  // Only the movement that was possible is added. Of a pull of 12 with 8 applied, 4 stay open, so
  // the splitter waits until the pointer has come back to it.
  FSplitterStartY += Applied;
}

// Marks the panel as collapsed directly instead of through Collapse, so no layout runs and
// OnChange is not raised; the panel keeps its height until the next layout.
void TToolPanel::FormClosed() {
  // The window hid itself. The user's wish (Open) stays: the next layout
  // shows the window again.
  FExpanded = false;
  UpdateCaptionButton();
  Invalidate();
}

void TToolPanel::FormCaptionChanged() { InvalidateRect(Rect(0, 0, GetWidth(), BarsCaptionHeight())); }

void TToolPanel::Resize() {
  TCustomToolPanel::Resize();
  BarsFitCanvas(this);
  PlaceCaptionButton();
  PositionForm();
  // Comes last, because the new canvas size has shifted the child frames and the button and window
  // must have their new bounds before these are written to the views.
  BarsSyncChildViews(this);
  const int32_t Width = GetWidth(), Height = GetHeight();
  if (FLastWidth != Width) {
    // The caption strip's text and the right-hand frame columns.
    InvalidateRect(Rect(0, 0, Width, BarsCaptionHeight()));
    InvalidateRect(Rect(std::min(FLastWidth, Width) - 2, 0, std::max(FLastWidth, Width), Height));
  }
  if (FLastHeight != Height) {
    // Covers the old and new bottom edge with the splitter strip and the line above it. Unscaled,
    // a change from 200 to 180 redraws from row 175 down.
    InvalidateRect(Rect(0, std::min(FLastHeight, Height) - BarsSplitterHeight() - 1, Width,
                        std::max(FLastHeight, Height)));
  }
  FLastWidth = Width;
  FLastHeight = Height;
}

void TToolPanel::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomToolPanel::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (IsOnCaption(X, Y)) {
    // Tested before the move, so the second press of a double click toggles the panel instead of
    // starting to drag the window.
    if (Shift.Contains(ssDouble)) {
      SetToolVisible(!FExpanded);
    } else if (GetForm() != nullptr) {
      // The window takes the press position in screen coordinates, as the panel's own would change
      // their meaning once things move.
      GetForm()->StartMove(ClientToScreen(Point(X, Y)));
    }
  } else if (IsOnSplitter(X, Y)) {
    FSplitterDragging = true;
    FSplitterStartY = Y;
  }
}

void TToolPanel::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomToolPanel::MouseMove(Shift, X, Y);
  if (FSplitterDragging)
    DragSplitter(Y);
  else
    SetCursor(IsOnSplitter(X, Y) ? crSizeNS : crDefault);
}

void TToolPanel::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomToolPanel::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft)
    FSplitterDragging = false;
  else if (Button == mbRight)
    FDockBar->DoPopup();
}

void TToolPanel::Paint() {
  TControlCanvas& Canvas = GetCanvas();
  const int32_t Width = GetWidth(), Height = GetHeight(), Caption = BarsCaptionHeight();
  const bool Active = FDockBar->GetActive();
  TRect R = Rect(0, 0, Width, Caption);
  Frame3D(Canvas, R, clBtnHighlight, clBtnShadow, 1);
  const TColor Tint = Active ? TColor(0xD5B393) : TColor(0xA1A1A1);  // RGB (147, 179, 213) / (161, 161, 161)
  Canvas.FillRect(R, static_cast<uint32_t>(MixColors(Tint, ColorToRGB(clWindow), 128)));
  if (GetForm() != nullptr) {
    Canvas.GetFont().Assign(FCaptionFont);
    Canvas.GetFont().SetColor(Active ? clCaptionText : clInactiveCaptionText);
    Canvas.GetBrush().SetStyle(bsClear);
    // The text begins at 20 units, clear of the caption button, which ends at 18.
    TRect Text = Rect(ScaleDpiValue(20), ScaleDpiValue(2), Width - ScaleDpiValue(23), ScaleDpiValue(20));
    Canvas.TextRect(Text, GetForm()->GetCaption(), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  if (!FExpanded) return;
  const bool Splitter = HasExpandedBelow();
  // The frame around the window stops above the splitter strip, which gets a frame of its own.
  const int32_t Bottom = Splitter ? Height - BarsSplitterHeight() : Height;
  R = Rect(0, Caption, Width, Bottom);
  Frame3D(Canvas, R, clBtnHighlight, clBtnShadow, 1);
  if (Splitter) {
    R = Rect(0, Height - BarsSplitterHeight(), Width, Height);
    Frame3D(Canvas, R, clBtnHighlight, clBtnShadow, 1);
    Canvas.FillRect(R, static_cast<uint32_t>(ColorToRGB(clBtnFace)));
  }
}

// --- TGripButton ------------------------------------------------------------------

TGripButton::TGripButton(TComponent* Owner) : TSpeedButton(Owner) {
  SetFlat(true);
  SetTransparent(false);
  // Called directly, because SetGripStyle returns early for the style the button already has and
  // would load no first glyph.
  UpdateGlyph();
}

void TGripButton::SetGripStyle(TGripStyle Value) {
  if (Value == FGripStyle) return;
  FGripStyle = Value;
  UpdateGlyph();
}

void TGripButton::UpdateGlyph() {
  const std::unique_ptr<TBitmap> Glyph =
      LoadThemedGlyph(FGripStyle == gsVertical ? "AdvBars_GripVer" : "AdvBars_GripHor");
  SetGlyph(Glyph.get());
  // The size in design pixels: a "_2x" glyph has twice the pixels.
  const double Scale = Glyph->GetScaleFactor() > 0 ? Glyph->GetScaleFactor() : 1;
  // Adding 0.5 rounds to the nearest whole pixel: a glyph 17 pixels wide at scale 2 is 8.5 and
  // gives 9. A scale factor of 0 was replaced by 1 above, so the division is defined.
  const int32_t W = static_cast<int32_t>(Glyph->GetWidth() / Scale + 0.5);
  const int32_t H = static_cast<int32_t>(Glyph->GetHeight() / Scale + 0.5);
  SetBounds(GetLeft(), GetTop(), W + 2, H + (FGripStyle == gsVertical ? 2 : 3));
}

// --- TAdvBar ---------------------------------------------------------------------

TAdvBar::TAdvBar(TComponent* Owner) : TAdvScrollControl(Owner) {
  SetColor(clNone);
  BarsFitCanvas(this);
  FGrip = new TGripButton(this);
  FGrip->SetParent(this);
  FGrip->SetLeft(0);
  FGrip->SetTop(0);
  FGrip->SetHint("Hide|");
  FGrip->SetShowHint(true);
  FGrip->OnClick = TNotifyEvent(this, &TAdvBar::GripClick);
}

void TAdvBar::GripClick(TObject* /*Sender*/) { ToggleRolledUp(); }

void TAdvBar::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  UpdateGripHint();
  Invalidate();
}

void TAdvBar::SetRolledUp(bool Value) {
  if (GetComponentState().Contains(csDesigning)) {
    FRolledUp = Value;
    return;
  }
  if (Value)
    RollUp();
  else
    Unroll();
}

void TAdvBar::SetShowCaption(bool Value) {
  if (Value == FShowCaption) return;
  FShowCaption = Value;
  Invalidate();
}

bool TAdvBar::GetShowGripHint() const { return FGrip->GetShowHint(); }
void TAdvBar::SetShowGripHint(bool Value) { FGrip->SetShowHint(Value); }

void TAdvBar::HideChildren() {
  for (int32_t I = 0; I < GetControlCount(); ++I) {
    TControl* Child = GetControl(I);
    if (Child != FGrip) Child->Hide();
  }
}

void TAdvBar::RollUp() {
  if (FRolledUp) return;
  if (OnRollChanging) OnRollChanging(this);
  HideChildren();
  FGrip->SetGripStyle(gsHorizontal);
  // Saved before the height shrinks; Unroll returns to this value.
  FSavedHeight = GetHeight();
  FRolledUp = true;
  // Keeps the borders and reduces the inside to the grip's height: height 60 with a client height
  // of 56 and a grip of 11 gives 15. The grip must already have its horizontal style, since that
  // changes its size.
  SetHeight(GetHeight() - GetClientHeight() + FGrip->GetHeight());
  Invalidate();
  UpdateGripHint();
  if (OnRollChange) OnRollChange(this);
}

void TAdvBar::Unroll() {
  if (!FRolledUp) return;
  if (OnRollChanging) OnRollChanging(this);
  for (int32_t I = 0; I < GetControlCount(); ++I) GetControl(I)->Show();
  FGrip->SetGripStyle(gsVertical);
  FRolledUp = false;
  SetHeight(FSavedHeight);
  Invalidate();
  UpdateGripHint();
  if (OnRollChange) OnRollChange(this);
}

void TAdvBar::ToggleRolledUp() { SetRolledUp(!FRolledUp); }

void TAdvBar::UpdateGripHint() {
  std::string Hint = FRolledUp ? "Show" : "Hide";
  if (!FCaption.empty()) Hint += " " + FCaption;
  // With the caption Standard an open bar gives "Hide Standard|", where the bar ends the short
  // hint and leaves the long one empty.
  FGrip->SetHint(Hint + "|");
}

void TAdvBar::AlignControls(TControl* Control, TRect& Rect) {
  // Reserves the left edge for the grip, so aligned children are placed beside it and not over it.
  Rect.Left += FGrip->GetWidth();
  TAdvScrollControl::AlignControls(Control, Rect);
}

void TAdvBar::Loaded() {
  TAdvScrollControl::Loaded();
  // Covers children that were added during loading after the bar had been rolled up.
  if (FRolledUp) HideChildren();
}

void TAdvBar::Paint() {
  if (FRolledUp && FShowCaption) {
    TControlCanvas& Canvas = GetCanvas();
    Canvas.GetBrush().SetColor(clBtnFace);
    Canvas.GetFont().SetName("Arial");
    Canvas.GetFont().SetSize(7);
    Canvas.GetFont().SetStyle({});
    Canvas.GetFont().SetColor(clBtnText);
    Canvas.TextOut(FGrip->GetWidth() + ScaleDpiValue(4), (GetHeight() - ScaleDpiValue(10)) / 2, FCaption);
  }
}

void TAdvBar::Resize() {
  TAdvScrollControl::Resize();
  BarsFitCanvas(this);
  BarsSyncChildViews(this);
}

// --- TAdvToolBarItem ---------------------------------------------------------------

TAdvToolBarItem::TAdvToolBarItem(TAdvToolBar* ToolBar, TLabel* ItemLabel)
    : FToolBar(ToolBar), FItemLabel(ItemLabel), FVisible(ItemLabel->GetVisible()) {
  // The separator belongs to the toolbar as a component and not to this item, so destroying the
  // item does not remove it; BuildItems deletes it explicitly.
  FSeparator = new TBevel(ToolBar);
  FSeparator->SetShape(bsLeftLine);
  FSeparator->SetVisible(false);
  FSeparator->SetParent(ToolBar);
}

void TAdvToolBarItem::AddControl(TControl* Control) {
  FItemControls.push_back(Control);
  std::stable_sort(FItemControls.begin(), FItemControls.end(),
                   [](const TControl* A, const TControl* B) { return A->GetLeft() < B->GetLeft(); });
}

// Answers a button only if it is the item's single control. With two or more controls the label is
// a heading for the group, and clicking it must not pick one of them.
TControl* TAdvToolBarItem::GetCaptionedButton() const {
  if (FItemControls.size() != 1) return nullptr;
  TControl* Only = FItemControls[0];
  return dynamic_cast<TSpeedButton*>(Only) != nullptr || dynamic_cast<TAdvSpeedButton*>(Only) != nullptr ? Only
                                                                                                          : nullptr;
}

void TAdvToolBarItem::SerializeSettings(TSettingSerializer* Serializer) {
  // If the serializer answers the value it was given, SetItemVisible sees no change and returns at
  // once.
  FToolBar->SetItemVisible(this, Serializer->SerializeBoolValue("Visible", FVisible));
}

// --- TAdvToolBar -----------------------------------------------------------------

TAdvToolBar::TAdvToolBar(TComponent* Owner) : TAdvPanel(Owner) {
  FToolBarMenu = new TPopupMenu(this);
  SetPopupMenu(FToolBarMenu);
}

TAdvToolBar::~TAdvToolBar() = default;

TAdvToolBarItem* TAdvToolBar::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetItemCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

void TAdvToolBar::SetStyle(TAdvToolBarStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  if (GetComponentState().Contains(csDesigning)) return;
  ArrangeItems();
  DoChange();
}

void TAdvToolBar::SetItemVisible(TAdvToolBarItem* Item, bool Value) {
  if (Item->FVisible == Value) return;
  Item->FVisible = Value;
  ItemsChanged();
}

void TAdvToolBar::ItemsChanged() {
  if (FUpdating) return;
  ArrangeItems();
  DoChange();
}

void TAdvToolBar::DoChange() {
  if (OnChange) OnChange(this);
}

void TAdvToolBar::MenuItemClick(TObject* Sender) {
  const auto* MenuItem = dynamic_cast<TMenuItem*>(Sender);
  if (MenuItem == nullptr) return;
  // The tags are positions in the menu. With five items, 0 to 4 toggle an item, 5 is the dividing
  // line and does nothing, 6 selects small icons and 7 large ones.
  const int64_t Tag = MenuItem->GetTag(), Count = GetItemCount();
  if (Tag >= 0 && Tag < Count) {
    TAdvToolBarItem* Item = FItems[static_cast<size_t>(Tag)].get();
    SetItemVisible(Item, !Item->GetVisible());
  } else if (Tag == Count + 1) {
    SetStyle(tbsSmallIcons);
  } else if (Tag == Count + 2) {
    SetStyle(tbsLargeIconsWithText);
  }
}

void TAdvToolBar::SerializeSettings(TStructuredSerializer* Serializer) {
  const bool WasUpdating = FUpdating;
  // Items that change their visibility while settings are read would each rearrange the toolbar;
  // the flag holds that back for one ArrangeItems at the end. The former value is restored on both
  // ways out.
  FUpdating = true;
  try {
    const int32_t Style = Serializer->SerializeIntegerValue("Style", FStyle);
    // A stored number that is neither style is ignored and the present one stays. The field is
    // written directly, so OnChange is not raised.
    if (Style == tbsSmallIcons || Style == tbsLargeIconsWithText) FStyle = static_cast<TAdvToolBarStyle>(Style);
    // Each item goes under its label's caption, so a changed caption means a different key in the
    // stored settings.
    for (const auto& Item : FItems)
      Serializer->SerializeObject(Item->GetItemLabel()->GetCaption(),
                                  TSerializeMethod(Item.get(), &TAdvToolBarItem::SerializeSettings));
  } catch (...) {
    FUpdating = WasUpdating;
    throw;
  }
  FUpdating = WasUpdating;
  ArrangeItems();
}

void TAdvToolBar::Loaded() {
  TAdvPanel::Loaded();
  // The items come first, because the menu takes its captions and tags from their sorted order.
  BuildItems();
  BuildMenu();
}

void TAdvToolBar::Paint() {
  TAdvPanel::Paint();
  TControlCanvas& Canvas = GetCanvas();
  for (int32_t I = 0; I < GetControlCount(); ++I) {
    auto* Label = dynamic_cast<TLabel*>(GetControl(I));
    if (Label == nullptr || !Label->GetVisible()) continue;
    Canvas.GetFont().Assign(Label->GetFont());
    Canvas.GetBrush().SetStyle(bsClear);
    uint32_t Flags = DT_NOPREFIX | (Label->GetWordWrap() ? DT_WORDBREAK : DT_SINGLELINE);
    if (Label->GetAlignment() == taCenter) Flags |= DT_CENTER;
    if (Label->GetAlignment() == taRightJustify) Flags |= DT_RIGHT;
    TRect R = Label->GetBoundsRect();
    Canvas.TextRect(R, Label->GetLabelText(), Flags);
  }
}

void TAdvToolBar::BuildItems() {
  // A second load starts over (the former separators go with their items).
  for (const auto& Item : FItems) delete Item->FSeparator;
  FItems.clear();
  // The children are collected first, because each new item adds its separator to the toolbar and
  // so changes the list of controls during the work.
  std::vector<TControl*> Children;
  for (int32_t I = 0; I < GetControlCount(); ++I) Children.push_back(GetControl(I));
  for (TControl* Child : Children)
    if (auto* Label = dynamic_cast<TLabel*>(Child)) FItems.push_back(std::make_unique<TAdvToolBarItem>(this, Label));
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& A, const auto& B) {
    return A->GetItemLabel()->GetLeft() < B->GetItemLabel()->GetLeft();
  });
  int32_t Right = 0;
  for (const auto& Item : FItems) {
    const TLabel* Label = Item->GetItemLabel();
    // A gap of more than 20 units before the label gives the item a separator: after a label
    // ending at 100, one starting at 121 gets it and one at 120 does not. The first label is
    // measured from the toolbar's left edge.
    Item->SetHasSeparator(Right + ScaleDpiValue(20) < Label->GetLeft());
    Right = Label->GetLeft() + Label->GetWidth();
  }
  if (FItems.empty()) return;
  // The separators are bevels too: bevels join no item.
  for (TControl* Child : Children) {
    if (dynamic_cast<TLabel*>(Child) != nullptr || dynamic_cast<TBevel*>(Child) != nullptr) continue;
    const int32_t Centre = Child->GetLeft() + Child->GetWidth() / 2;
    TAdvToolBarItem* Nearest = nullptr;
    int64_t NearestDistance = 0;
    for (const auto& Item : FItems) {
      const TLabel* Label = Item->GetItemLabel();
      // Distances are taken between horizontal centres. Only a smaller one replaces the best so
      // far, so a control exactly between two labels joins the left one.
      const int64_t Distance = std::llabs(int64_t(Label->GetLeft() + Label->GetWidth() / 2) - Centre);
      if (Nearest == nullptr || Distance < NearestDistance) {
        Nearest = Item.get();
        NearestDistance = Distance;
      }
    }
    Nearest->AddControl(Child);
  }
  // A label under one button is that button's caption: a click on it is a
  // click on the button (a label of its own purpose keeps its handler).
  for (const auto& Item : FItems)
    if (Item->GetCaptionedButton() != nullptr && !Item->GetItemLabel()->OnClick)
      Item->GetItemLabel()->OnClick = TNotifyEvent(this, &TAdvToolBar::ItemLabelClick);
}

void TAdvToolBar::ItemLabelClick(TObject* Sender) {
  for (const auto& Item : FItems) {
    if (Item->GetItemLabel() != Sender) continue;
    TControl* Button = Item->GetCaptionedButton();
    // The click arrives at the label, so the button's own state has to be tested here; a disabled
    // or hidden button must not act through its caption.
    if (Button != nullptr && Button->GetEnabled() && Button->GetVisible()) Button->Click();
    return;
  }
}

void TAdvToolBar::BuildMenu() {
  TMenuItem* Root = FToolBarMenu->GetItems();
  Root->Clear();
  std::vector<std::string> Captions;
  for (const auto& Item : FItems) Captions.push_back(Item->GetItemLabel()->GetCaption());
  // The dash makes a dividing line and still takes up a tag, which is why MenuItemClick counts the
  // styles from Count + 1.
  Captions.insert(Captions.end(), {"-", "Small Icons", "Large Icons with Text"});
  for (size_t I = 0; I < Captions.size(); ++I) {
    auto* MenuItem = new TMenuItem(FToolBarMenu);
    MenuItem->SetCaption(Captions[I]);
    MenuItem->SetChecked(true);
    MenuItem->SetTag(static_cast<int64_t>(I));
    MenuItem->OnClick = TNotifyEvent(this, &TAdvToolBar::MenuItemClick);
    Root->Add(MenuItem);
  }
}

// --- class information --------------------------------------------------------------

void RegisterAdvToolBarClasses() {
  RegisterClassInfo<TGripButton, TSpeedButton>("TGripButton");
  // The properties are bound to the setters, so assigning RolledUp through the class information
  // outside the designer really rolls the bar and raises its events.
  RegisterClassInfo<TAdvBar, TAdvScrollControl>("TAdvBar")
      .AddProperty("Caption", &TAdvBar::GetCaption, &TAdvBar::SetCaption)
      .AddProperty("RolledUp", &TAdvBar::GetRolledUp, &TAdvBar::SetRolledUp)
      .AddProperty("ShowCaption", &TAdvBar::GetShowCaption, &TAdvBar::SetShowCaption)
      .AddProperty("ShowGripHint", &TAdvBar::GetShowGripHint, &TAdvBar::SetShowGripHint);
  RegisterClassInfo<TAdvToolBar, TAdvPanel>("TAdvToolBar")
      .AddProperty("LargeImages", &TAdvToolBar::GetLargeImages, &TAdvToolBar::SetLargeImages)
      .AddProperty("SmallImages", &TAdvToolBar::GetSmallImages, &TAdvToolBar::SetSmallImages)
      .AddProperty("Style", &TAdvToolBar::GetStyle, &TAdvToolBar::SetStyle);
}
