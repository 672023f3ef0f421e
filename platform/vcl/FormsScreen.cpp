// The screen: the forms in activation order, the cursor, the monitors.

#include <algorithm>

#include "Cocoa/OVServices.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

// Keeps one list of forms with the stay-on-top band first and, within a band, the activated form
// moved to the front, and derives the active form from it. Forms report their changes through
// FormActivated and FormDeactivated, which refresh the menu bar when the active form changes.
// Cursor numbers resolve first to registered handles, then to the framework's standard cursors.
// Monitor queries read the framework's list again each time and update long-lived monitor objects
// in place.
TScreen* Screen = nullptr;

namespace {

bool FormsScreenOnTop(const TCustomForm* Form) { return Form->GetFormStyle() == fsStayOnTop; }

}  // namespace

TScreen::TScreen(TComponent* Owner) : TComponent(Owner) {
  CFStringRef Name = nullptr;
  int32_t Size = 0;
  OVScreenGetFont(1, &Name, nullptr, &Size);
  FSmallFont.SetName(GetCFStringText(Name));
  if (Size > 0) FSmallFont.SetSize(Size);
}

// The shown cursor is reset before the handles are disposed, so none is freed while in use. The
// screen owns the registered cursors and the monitor objects, but not the forms in its list.
TScreen::~TScreen() {
  if (FCursor != crDefault) OVCursorActivate(nullptr);
  if (FStandardCursor != nullptr) OVObjectDispose(FStandardCursor);
  for (auto& Entry : FCursors) OVObjectDispose(Entry.second);
  for (TMonitor* Monitor : FMonitors) delete Monitor;
}

// --- the forms

int32_t TScreen::GetFormCount() const { return static_cast<int32_t>(FForms.size()); }

TCustomForm* TScreen::GetForm(int32_t Index) const {
  if (Index < 0 || Index >= GetFormCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FForms[static_cast<size_t>(Index)];
}

TCustomForm* TScreen::GetActiveForm() const { return FActiveForm; }

// The window's own focus wins when it lies inside the active form; otherwise the answer is the
// control the form has recorded, which may be null.
TWinControl* TScreen::GetActiveControl() const {
  if (FActiveForm == nullptr) return nullptr;
  if (FActiveForm->HasFormWindow()) {
    OVHandle Active = nullptr;
    OVObjectGetProp(FActiveForm->GetWindowHandle(), prWindowActiveControl, 0, &Active, sizeof(Active));
    if (auto* Focused = dynamic_cast<TWinControl*>(FindControl(Active));
        Focused != nullptr && Focused != FActiveForm && FActiveForm->ContainsControl(Focused))
      return Focused;
  }
  return FActiveForm->GetActiveControl();
}

// The stay-on-top forms come first; a form joins the end of its band.
void TScreen::AddForm(TCustomForm* Form) {
  if (std::find(FForms.begin(), FForms.end(), Form) != FForms.end()) return;
  auto Place = FForms.end();
  if (FormsScreenOnTop(Form)) Place = std::find_if(FForms.begin(), FForms.end(), [](TCustomForm* F) { return !FormsScreenOnTop(F); });
  FForms.insert(Place, Form);
}

// The form leaves the list first, so the search for a successor in FormDeactivated cannot meet it.
void TScreen::RemoveForm(TCustomForm* Form) {
  std::erase(FForms, Form);
  if (FActiveForm == Form) FormDeactivated(Form);
}

// With T on top and A, B, C below, activating C gives T, C, A, B. The list is reordered even when
// the form is already the active one; only the menu bar update is then skipped.
void TScreen::FormActivated(TCustomForm* Form) {
  // To the front of its band.
  std::erase(FForms, Form);
  auto Place = FForms.begin();
  if (!FormsScreenOnTop(Form)) Place = std::find_if(FForms.begin(), FForms.end(), [](TCustomForm* F) { return !FormsScreenOnTop(F); });
  FForms.insert(Place, Form);
  if (FActiveForm == Form) return;
  FActiveForm = Form;
  UpdateMenuBar();
}

// LoseActivation clears the form's own active flag before it calls this. A document that stayed
// active under a tool window still has its flag set and so takes over here.
void TScreen::FormDeactivated(TCustomForm* Form) {
  if (FActiveForm != Form) return;
  // The foremost form still active (the document under a tool window), if
  // any.
  FActiveForm = nullptr;
  for (TCustomForm* F : FForms)
    if (F != Form && F->GetActive()) {
      FActiveForm = F;
      break;
    }
  UpdateMenuBar();
}

// --- the cursor

void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  OVHandle Shown = nullptr;
  if (Value != crDefault) {
    const auto Custom = std::find_if(FCursors.begin(), FCursors.end(), [&](const auto& E) { return E.first == Value; });
    if (Custom != FCursors.end()) {
      Shown = Custom->second;
    } else {
      // nullptr (the arrow) for a number the framework has no cursor for.
      OVHandle Standard = OVCursorCreateStandard(Value);
      Shown = Standard;
      // After the swap the field owns the new cursor and the local holds the former one, which is
      // disposed only once the new one is showing.
      std::swap(Standard, FStandardCursor);
      OVCursorActivate(Shown);
      if (Standard != nullptr) OVObjectDispose(Standard);
      return;
    }
  }
  OVCursorActivate(Shown);
}

OVHandle TScreen::GetCursors(TCursor Index) {
  for (const auto& Entry : FCursors)
    if (Entry.first == Index) return Entry.second;
  return nullptr;
}

// The screen takes ownership of Cursor. A null Cursor removes the entry, and the number then falls
// back to the standard cursor.
void TScreen::SetCursors(TCursor Index, OVHandle Cursor) {
  OVHandle Former = nullptr;
  const auto It = std::find_if(FCursors.begin(), FCursors.end(), [&](const auto& E) { return E.first == Index; });
  if (It != FCursors.end()) {
    Former = It->second;
    if (Cursor != nullptr)
      It->second = Cursor;
    else
      FCursors.erase(It);
  } else if (Cursor != nullptr) {
    FCursors.emplace_back(Index, Cursor);
  }
  // Shows the replacement before the former handle is disposed. Registering the same handle again
  // must not dispose it, hence the comparison below.
  if (Index == FCursor) SetCursor(FCursor);
  if (Former != nullptr && Former != Cursor) OVObjectDispose(Former);
}

// --- monitors

void TScreen::RefreshMonitors() const {
  CFArrayRef All = OVMonitorCreateAll();
  const CFIndex Count = All != nullptr ? CFArrayGetCount(All) : 0;
  // The object list never shrinks: going from three monitors to two leaves three objects and a
  // count of 2, so indexes are checked against the count, not the list's size.
  FMonitorCount = static_cast<int32_t>(Count);
  // The objects stay (a caller may hold one); they are updated in place.
  while (static_cast<CFIndex>(FMonitors.size()) < Count) FMonitors.push_back(new TMonitor);
  for (CFIndex I = 0; I < Count; ++I) {
    auto Handle = static_cast<OVHandle>(const_cast<void*>(CFArrayGetValueAtIndex(All, I)));
    TMonitor* Monitor = FMonitors[static_cast<size_t>(I)];
    Monitor->FMonitorNum = static_cast<int32_t>(I);
    Monitor->FBounds = ObjectGetRectProp(Handle, prMonitorBounds);
    Monitor->FWorkArea = ObjectGetRectProp(Handle, prMonitorWorkArea);
    Monitor->FScale = ObjectGetRealProp(Handle, prMonitorScale);
    if (Monitor->FScale <= 0) Monitor->FScale = 1;
    // Each handle in the array is disposed separately; releasing the array comes on top of that.
    OVObjectDispose(Handle);
  }
  if (All != nullptr) CFRelease(All);
}

int32_t TScreen::GetMonitorCount() const {
  RefreshMonitors();
  return FMonitorCount;
}

TMonitor* TScreen::GetMonitor(int32_t Index) const {
  RefreshMonitors();
  if (Index < 0 || Index >= FMonitorCount) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FMonitors[static_cast<size_t>(Index)];
}

// Index 0 also stands for no match, so a null window or one on no monitor gets the first monitor.
// The loop runs to the end because every handle must be disposed.
TMonitor* TScreen::MonitorFromWindow(OVHandle Window) const {
  CFArrayRef All = OVMonitorCreateAll();
  const CFIndex Count = All != nullptr ? CFArrayGetCount(All) : 0;
  CFIndex Found = 0;
  for (CFIndex I = 0; I < Count; ++I) {
    auto Handle = static_cast<OVHandle>(const_cast<void*>(CFArrayGetValueAtIndex(All, I)));
    if (Found == 0 && Window != nullptr && OVMonitorContainsWindow(Handle, Window)) Found = I;
    OVObjectDispose(Handle);
  }
  if (All != nullptr) CFRelease(All);
  RefreshMonitors();
  // The list may have changed between the two reads.
  if (FMonitorCount == 0) return nullptr;
  // If the match was index 2 and only two monitors remain, index 1 is used.
  return FMonitors[static_cast<size_t>(std::min<CFIndex>(Found, FMonitorCount - 1))];
}

std::vector<TRect> TScreen::GetWorkAreas() const {
  RefreshMonitors();
  std::vector<TRect> Areas;
  for (int32_t I = 0; I < FMonitorCount; ++I) Areas.push_back(FMonitors[static_cast<size_t>(I)]->FWorkArea);
  return Areas;
}

TMonitor* TCustomForm::GetMonitor() const {
  if (Screen == nullptr) return nullptr;
  return Screen->MonitorFromWindow(HasFormWindow() ? GetWindowHandle() : nullptr);
}

// Falls back from the window's scale to the first monitor's, then to 1. The form's backing-change
// event multiplies the result by 96, so a scale of 2 reports 192.
double GetControlBackingScale(TControl* Control) {
  // The window of the control's top-level control (an embedded form's too).
  TControl* Root = Control;
  while (Root != nullptr && Root->GetParent() != nullptr) Root = Root->GetParent();
  if (auto* Windowed = dynamic_cast<TWinControl*>(Root); Windowed != nullptr && Windowed->GetWindowHandle() != nullptr) {
    const double Scale = ObjectGetRealProp(Windowed->GetWindowHandle(), prWindowScale);
    if (Scale > 0) return Scale;
  }
  if (Screen != nullptr && Screen->GetMonitorCount() > 0) return Screen->GetMonitor(0)->GetScaleFactor();
  return 1;
}
