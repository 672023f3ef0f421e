#include "platform/vcl/ComCtrls.h"

#include <algorithm>

#include "Cocoa/OVControlExport.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/rtl/SysUtils.h"

// Pages: the sheets' views are pages of the page control's tab view in the
// order of the sheets whose views exist, so a sheet's tab index counts the
// joined sheets before it.

namespace {

// A label for the framework; nullptr for the empty text.
struct TComCtrlsLabel {
  explicit TComCtrlsLabel(const std::string& Text) : Value(MakeCFString(Text)) {}
  ~TComCtrlsLabel() {
    if (Value != nullptr) CFRelease(Value);
  }
  TComCtrlsLabel(const TComCtrlsLabel&) = delete;
  TComCtrlsLabel& operator=(const TComCtrlsLabel&) = delete;
  CFStringRef Value;
};

// The tab view's page rectangle, when it is one: the toolkit reports a page
// not allocated yet (one shown for the first time, while the tab view is
// being laid out) as a 1x1 rectangle left of and above the tab view. Taken
// as the page's place, it would put the sheet's controls where they are not
// shown, and a click would reach the control that sits there by the stale
// place instead of the one under the pointer.
bool IsPageRectIn(const TRect& Page, const TRect& TabView) {
  return Page.Width() > 1 && Page.Height() > 1 && Page.Left >= 0 && Page.Top >= 0 && Page.Right <= TabView.Width() &&
         Page.Bottom <= TabView.Height();
}

}  // namespace

// --- TTabSheet

TTabSheet::TTabSheet(TComponent* Owner) : TWinControl(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csAcceptsControls);
  SetControlStyle(Style);
}

TTabSheet::~TTabSheet() {
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (FPageControl == Value) return;
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
  SetParent(Value);
  if (Value != nullptr) Value->InsertPage(this);
}

int32_t TTabSheet::GetPageIndex() const {
  if (FPageControl == nullptr) return -1;
  const auto& Pages = FPageControl->FPages;
  return static_cast<int32_t>(std::find(Pages.begin(), Pages.end(), this) - Pages.begin());
}

void TTabSheet::SetPageIndex(int32_t Value) {
  if (FPageControl != nullptr) FPageControl->MovePage(this, Value);
}

void TTabSheet::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  if (FPageControl == nullptr || !FPageControl->HandleAllocated()) return;
  const int32_t Index = FPageControl->TabIndexOfPage(this);
  if (Index < 0) return;
  const TComCtrlsLabel Label(Value);
  ++FPageControl->FProgramChange;
  OVControlTabViewPerform(FPageControl->GetHandle(), 1, Index, Label.Value, nullptr);
  --FPageControl->FProgramChange;
}

OVHandle TTabSheet::CreateNativeView(const CGRect& Bounds) {
  // The framework makes plain views only as parts of others: a box's content
  // serves, taken out of its box before the box goes (a box frees what it
  // still holds).
  OVHandle Box = OVControlCreateBox(Bounds);
  if (Box == nullptr) return nullptr;
  OVHandle Content = OVControlCreateFromBoxContent(Box);
  if (Content != nullptr) OVControlRemoveFromWindow(Content);
  OVObjectDispose(Box);
  return Content;
}

void TTabSheet::AttachHandle(OVHandle Handle) {
  // A new view is no page yet (the former one went with its handle).
  FJoined = false;
  TWinControl::AttachHandle(Handle);
  if (FPageControl != nullptr && FPageControl->HandleAllocated()) FPageControl->JoinPageView(this);
}

void TTabSheet::UpdateView() {
  TWinControl::UpdateView();
  ObjectSetBoolProp(GetHandle(), prControlVisible, true);
}

void TTabSheet::VisibleChanged() { TControl::VisibleChanged(); }

bool TTabSheet::IsShownByParent() const { return FPageControl == nullptr || FPageControl->GetActivePage() == this; }

void TTabSheet::HandleEvent(TEventData& Event) {
  if (Event.EventId != evControlResized || FPageControl == nullptr) {
    TWinControl::HandleEvent(Event);
    return;
  }
  // The view's size is its allocation; its place in the tab view is known
  // once the tab view is realized (the page rectangle), the view's own
  // until then.
  const TRect View = ObjectGetRectProp(GetHandle(), prControlBounds);
  TRect Page = ObjectGetRectProp(FPageControl->GetHandle(), prTabPageRect);
  if (!IsPageRectIn(Page, ObjectGetRectProp(FPageControl->GetHandle(), prControlBounds))) Page = View;
  AlignBounds(Page.Left, Page.Top, View.Width(), View.Height());
  Realign();
}

// --- TPageControl

TPageControl::TPageControl(TComponent* Owner) : TWinControl(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csAcceptsControls);
  SetControlStyle(Style);
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
}

TPageControl::~TPageControl() {
  // The sheets are freed as children after this part of the control is gone:
  // they forget it now.
  for (TTabSheet* Page : FPages) {
    Page->FPageControl = nullptr;
    Page->FJoined = false;
  }
  FPages.clear();
  FActivePage = nullptr;
}

TTabSheet* TPageControl::GetPage(int32_t Index) const {
  if (Index < 0 || Index >= GetPageCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FPages[static_cast<size_t>(Index)];
}

int32_t TPageControl::GetActivePageIndex() const { return FActivePage != nullptr ? FActivePage->GetPageIndex() : -1; }

void TPageControl::SetActivePageIndex(int32_t Value) {
  SetActivePage(Value >= 0 && Value < GetPageCount() ? FPages[static_cast<size_t>(Value)] : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  if (Page != nullptr && Page->FPageControl != this) return;
  FActivePage = Page;
  ShowActivePage();
}

void TPageControl::ShowActivePage() {
  if (!HandleAllocated() || FActivePage == nullptr) return;
  const int32_t Index = TabIndexOfPage(FActivePage);
  if (Index < 0) return;
  ++FProgramChange;
  try {
    ObjectSetIntegerProp(GetHandle(), prTabIndex, Index);
  } catch (...) {
    --FProgramChange;
    throw;
  }
  --FProgramChange;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* Current, bool GoForward, bool CheckTabVisible) const {
  const int32_t Count = GetPageCount();
  if (Count == 0) return nullptr;
  int32_t Start = Current != nullptr && Current->FPageControl == this ? Current->GetPageIndex() : -1;
  if (Start < 0) Start = GoForward ? Count - 1 : 0;
  int32_t I = Start;
  for (int32_t Step = 0; Step < Count; ++Step) {
    I = GoForward ? (I + 1) % Count : (I + Count - 1) % Count;
    TTabSheet* Page = FPages[static_cast<size_t>(I)];
    if (!CheckTabVisible || Page->GetTabVisible()) return Page;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward) {
  TTabSheet* Next = FindNextPage(FActivePage, GoForward, true);
  if (Next == nullptr || Next == FActivePage || !CanChange()) return;
  SetActivePage(Next);
  Change();
}

void TPageControl::SetTabPosition(TTabPosition Value) {
  FTabPosition = Value;
  UpdateTabType();
}

void TPageControl::SetStyle(TTabStyle Value) {
  FStyle = Value;
  UpdateTabType();
  Realign();
}

void TPageControl::UpdateTabType() {
  if (!HandleAllocated()) return;
  static const int32_t Sides[] = {OVTabTypeTop, OVTabTypeBottom, OVTabTypeLeft, OVTabTypeRight};
  ObjectSetIntegerProp(GetHandle(), prTabType, FStyle == tsTabs ? Sides[FTabPosition] : OVTabTypeNoTabsNoBorder);
}

int32_t TPageControl::GetTabStripWidth() const {
  return HandleAllocated() ? static_cast<int32_t>(ObjectGetIntegerProp(GetHandle(), prTabStripWidth)) : 0;
}

TRect TPageControl::GetDisplayRect() const {
  if (HandleAllocated()) {
    const TRect Page = ObjectGetRectProp(GetHandle(), prTabPageRect);
    if (IsPageRectIn(Page, ObjectGetRectProp(GetHandle(), prControlBounds))) return Page;
  }
  // Before the tab view is laid out: a row of tabs above a framed page, or
  // the whole client area for pages without tabs (a tab view of an
  // interface file may show none before the program gives it its style:
  // its pages' controls are placed for the whole area).
  TRect R = GetClientRect();
  if (FStyle != tsTabs) return R;
  if (HandleAllocated() && ObjectGetIntegerProp(GetHandle(), prTabType) == OVTabTypeNoTabsNoBorder) return R;
  return Rect(R.Left + 4, std::min(R.Top + 30, R.Bottom), std::max(R.Left + 4, R.Right - 4),
              std::max(std::min(R.Top + 30, R.Bottom), R.Bottom - 4));
}

void TPageControl::AlignControls(TControl* Control, TRect& R) {
  const TRect Display = GetDisplayRect();
  for (TTabSheet* Page : FPages)
    if (Page->GetParent() == this)
      Page->AlignBounds(Display.Left, Display.Top, Display.Width(), Display.Height());
  TWinControl::AlignControls(Control, R);
}

OVHandle TPageControl::CreateNativeView(const CGRect& Bounds) { return OVControlCreateTabView(Bounds); }

void TPageControl::AttachHandle(OVHandle Handle) {
  // A new tab view holds no pages yet.
  for (TTabSheet* Page : FPages) Page->FJoined = false;
  TWinControl::AttachHandle(Handle);
  UpdateTabType();
  for (TTabSheet* Page : FPages)
    if (Page->HandleAllocated() && !Page->FJoined) JoinPageView(Page);
}

std::vector<std::string> TPageControl::GetTabTitles() const {
  std::vector<std::string> Titles;
  if (!HandleAllocated()) return Titles;
  CFTypeRef Value = nullptr;
  OVObjectGetProp(GetHandle(), prTabTitles, 0, &Value, sizeof(Value));
  if (Value == nullptr) return Titles;
  if (CFArrayRef Array = AsCFArray(Value)) {
    for (CFIndex I = 0; I < CFArrayGetCount(Array); ++I)
      Titles.push_back(GetCFStringText(static_cast<CFStringRef>(CFArrayGetValueAtIndex(Array, I))));
  }
  CFRelease(Value);
  return Titles;
}

void TPageControl::JoinPageView(TTabSheet* Page) {
  if (Page->FJoined || !HandleAllocated() || !Page->HandleAllocated()) return;
  int32_t Index = 0;
  for (TTabSheet* Before : FPages) {
    if (Before == Page) break;
    if (Before->FJoined) ++Index;
  }
  const size_t CountBefore = GetTabTitles().size();
  const TComCtrlsLabel Label(Page->FCaption);
  ++FProgramChange;
  OVControlTabViewPerform(GetHandle(), 0, Index, Label.Value, Page->GetHandle());
  --FProgramChange;
  Page->FJoined = true;
  // A sheet bound to a page of an interface file's tab view is a page
  // already (the file's pages come in the order the sheets join): it takes
  // the file's label when it has none of its own.
  const std::vector<std::string> Titles = GetTabTitles();
  if (Titles.size() == CountBefore && Page->FCaption.empty() && static_cast<size_t>(Index) < Titles.size())
    Page->FCaption = Titles[static_cast<size_t>(Index)];
  Page->AlignBounds(GetDisplayRect().Left, GetDisplayRect().Top, GetDisplayRect().Width(), GetDisplayRect().Height());
  ShowActivePage();
}

int32_t TPageControl::TabIndexOfPage(const TTabSheet* Page) const {
  int32_t Index = 0;
  for (const TTabSheet* P : FPages) {
    if (P == Page) return P->FJoined ? Index : -1;
    if (P->FJoined) ++Index;
  }
  return -1;
}

TTabSheet* TPageControl::PageOfTabIndex(int32_t Index) const {
  for (TTabSheet* P : FPages) {
    if (!P->FJoined) continue;
    if (Index-- == 0) return P;
  }
  return nullptr;
}

void TPageControl::InsertPage(TTabSheet* Page) {
  if (std::find(FPages.begin(), FPages.end(), Page) != FPages.end()) return;
  FPages.push_back(Page);
  Page->FPageControl = this;
  if (FActivePage == nullptr) FActivePage = Page;
  if (HandleAllocated() && Page->HandleAllocated()) JoinPageView(Page);
  Realign();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  const auto It = std::find(FPages.begin(), FPages.end(), Page);
  if (It == FPages.end()) return;
  TTabSheet* Next = Page == FActivePage ? FindNextPage(Page, true, false) : FActivePage;
  if (Next == Page) Next = nullptr;
  const int32_t Index = TabIndexOfPage(Page);
  if (Index >= 0 && HandleAllocated()) {
    ++FProgramChange;
    OVControlTabViewPerform(GetHandle(), 2, Index, nullptr, nullptr);
    --FProgramChange;
  }
  Page->FJoined = false;
  Page->FPageControl = nullptr;
  FPages.erase(It);
  FActivePage = Next;
  ShowActivePage();
}

void TPageControl::MovePage(TTabSheet* Page, int32_t Index) {
  const auto It = std::find(FPages.begin(), FPages.end(), Page);
  if (It == FPages.end()) return;
  Index = std::clamp<int32_t>(Index, 0, GetPageCount() - 1);
  if (It - FPages.begin() == Index) return;
  // The view leaves the tab view and joins again at its new place.
  const int32_t TabIndex = TabIndexOfPage(Page);
  if (TabIndex >= 0 && HandleAllocated()) {
    ++FProgramChange;
    OVControlTabViewPerform(GetHandle(), 2, TabIndex, nullptr, nullptr);
    --FProgramChange;
    Page->FJoined = false;
  }
  FPages.erase(It);
  FPages.insert(FPages.begin() + Index, Page);
  if (HandleAllocated() && Page->HandleAllocated()) JoinPageView(Page);
}

bool TPageControl::CanChange() {
  bool Allow = true;
  if (OnChanging) OnChanging(this, Allow);
  return Allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

void TPageControl::HandleEvent(TEventData& Event) {
  switch (Event.EventId) {
    case evTabChanging:
      // The program's own page changes (pages leaving with their views
      // too) are never refused and never reported.
      Event.Result = FProgramChange > 0 || GetControlState().Contains(csDestroyingHandle) || CanChange() ? 0 : 1;
      break;
    case evTabChanged:
      if (FProgramChange > 0 || GetControlState().Contains(csDestroyingHandle)) break;
      if (TTabSheet* Page = PageOfTabIndex(ObjectGetIntegerProp(GetHandle(), prTabIndex))) FActivePage = Page;
      Change();
      break;
    default:
      TWinControl::HandleEvent(Event);
      break;
  }
}

// --- registration

void RegisterComCtrlsClasses() {
  RegisterClassInfo<TTabSheet, TWinControl>("TTabSheet")
      .AddProperty("Caption", &TTabSheet::GetCaption, &TTabSheet::SetCaption)
      .AddProperty("PageControl", &TTabSheet::GetPageControl, &TTabSheet::SetPageControl)
      .AddProperty("PageIndex", &TTabSheet::GetPageIndex, &TTabSheet::SetPageIndex)
      .AddProperty("ImageIndex", &TTabSheet::GetImageIndex, &TTabSheet::SetImageIndex)
      .AddProperty("TabVisible", &TTabSheet::GetTabVisible, &TTabSheet::SetTabVisible);
  RegisterClassInfo<TPageControl, TWinControl>("TPageControl")
      .AddProperty("ActivePage", &TPageControl::GetActivePage, &TPageControl::SetActivePage)
      .AddProperty("ActivePageIndex", &TPageControl::GetActivePageIndex, &TPageControl::SetActivePageIndex)
      .AddProperty("Style", &TPageControl::GetStyle, &TPageControl::SetStyle)
      .AddProperty("RaggedRight", &TPageControl::GetRaggedRight, &TPageControl::SetRaggedRight)
      .AddProperty("MultiLine", &TPageControl::GetMultiLine, &TPageControl::SetMultiLine)
      .AddProperty("TabPosition", &TPageControl::GetTabPosition, &TPageControl::SetTabPosition);
  RegisterClassInfo<TStatusBar, TCustomControl>("TStatusBar")
      .AddProperty("SimplePanel", &TStatusBar::GetSimplePanel, &TStatusBar::SetSimplePanel)
      .AddProperty("SimpleText", &TStatusBar::GetSimpleText, &TStatusBar::SetSimpleText)
      .AddProperty("SizeGrip", &TStatusBar::GetSizeGrip, &TStatusBar::SetSizeGrip);
  RegisterClassInfo<TUpDown, TWinControl>("TUpDown")
      .AddProperty("Associate", &TUpDown::GetAssociate, &TUpDown::SetAssociate)
      .AddProperty("Min", &TUpDown::GetMin, &TUpDown::SetMin)
      .AddProperty("Max", &TUpDown::GetMax, &TUpDown::SetMax)
      .AddProperty("Position", &TUpDown::GetPosition, &TUpDown::SetPosition)
      .AddProperty("Increment", &TUpDown::GetIncrement, &TUpDown::SetIncrement)
      .AddProperty("Thousands", &TUpDown::GetThousands, &TUpDown::SetThousands)
      .AddProperty("Wrap", &TUpDown::GetWrap, &TUpDown::SetWrap)
      .AddProperty("ArrowKeys", &TUpDown::GetArrowKeys, &TUpDown::SetArrowKeys)
      .AddProperty("AlignButton", &TUpDown::GetAlignButton, &TUpDown::SetAlignButton)
      .AddProperty("Orientation", &TUpDown::GetOrientation, &TUpDown::SetOrientation);
  RegisterClassInfo<TTrackBar, TWinControl>("TTrackBar")
      .AddProperty("Min", &TTrackBar::GetMin, &TTrackBar::SetMin)
      .AddProperty("Max", &TTrackBar::GetMax, &TTrackBar::SetMax)
      .AddProperty("Position", &TTrackBar::GetPosition, &TTrackBar::SetPosition)
      .AddProperty("Frequency", &TTrackBar::GetFrequency, &TTrackBar::SetFrequency)
      .AddProperty("LineSize", &TTrackBar::GetLineSize, &TTrackBar::SetLineSize)
      .AddProperty("PageSize", &TTrackBar::GetPageSize, &TTrackBar::SetPageSize)
      .AddProperty("Orientation", &TTrackBar::GetOrientation, &TTrackBar::SetOrientation)
      .AddProperty("TickMarks", &TTrackBar::GetTickMarks, &TTrackBar::SetTickMarks)
      .AddProperty("TickStyle", &TTrackBar::GetTickStyle, &TTrackBar::SetTickStyle)
      .AddProperty("ThumbLength", &TTrackBar::GetThumbLength, &TTrackBar::SetThumbLength);
  RegisterClassInfo<TProgressBar, TWinControl>("TProgressBar")
      .AddProperty("Min", &TProgressBar::GetMin, &TProgressBar::SetMin)
      .AddProperty("Max", &TProgressBar::GetMax, &TProgressBar::SetMax)
      .AddProperty("Position", &TProgressBar::GetPosition, &TProgressBar::SetPosition)
      .AddProperty("Step", &TProgressBar::GetStep, &TProgressBar::SetStep)
      .AddProperty("Smooth", &TProgressBar::GetSmooth, &TProgressBar::SetSmooth)
      .AddProperty("Orientation", &TProgressBar::GetOrientation, &TProgressBar::SetOrientation);
}
