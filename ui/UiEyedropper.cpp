/*
 * Runs one pick at a time: an Eyedrop or Explore method ends the former run, builds a handler
 * around the caller's callback and installs it through Start. Mouse moves are then offered to the
 * surfaces under the cursor, and picked values come in through ProcessColor or ProcessValue, which
 * pass matching ones to Process and so to the handler. A number handler also remembers the last
 * value, which ApplyToFractal writes into a preview where the source holds the target. FStatus,
 * FHandler and FView describe the run and are cleared together by Stop or by a click.
 */
#include "ui/UiEyedropper.h"

#include <cmath>
#include <limits>

#include "animation/AnimGeneral.h"
#include "compiler/CompParametersValues.h"
#include "fractal/FracColoring.h"
#include "fractal/FracEngine.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/CommonUtils.h"
#include "general/GenValues.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessagesInput.h"
#include "ui/UiEyedropperExplore.h"

// --- colour handler

TColorEyedropHandler::TColorEyedropHandler(const TEyedropColorEvent& Callback, void* Data)
    : FCallback(Callback), FData(Data) {
  Reset();
}

void TColorEyedropHandler::Abort() {
  if (FCallback) FCallback(eaAbort, 0, FData);
}

void TColorEyedropHandler::Reset() {
  if (FCallback) FCallback(eaDefault, 0, FData);
}

void TColorEyedropHandler::PickColor(TColor Color, TEyedropProcessAction Action) {
  if (FCallback) FCallback(Action == epClick ? eaClick : eaTrack, Color, FData);
}

// --- number handlers

template <class TValue>
bool TNumberHandler::IsTargetSource(TValue* Source, TValue* Target) const {
  // Compares identities, not values: two equal values in different objects do not match.
  if (Source == nullptr || Target == nullptr) return false;
  if (Source == Target) return true;
  if (!FTargetIsKey) return false;
  auto* Animated = dynamic_cast<IAnimatedObject*>(Source);
  if (Animated == nullptr) return false;
  // When the target is an animation key, the source counts as its holder if one of its keys is
  // that object: with keys K0 and K1 and target K1, the loop succeeds at I = 1.
  for (int32_t I = 0; I < Animated->GetKeyCount(); ++I)
    if (dynamic_cast<TValue*>(Animated->GetKey(I)) == Target) return true;
  return false;
}

void TNumberHandler::ApplyToParamList(TParamList* Preview, TParamList* Source) {
  if (Preview == nullptr || Source == nullptr || Preview->GetCount() != Source->GetCount()) return;
  for (int32_t I = 0; I < Preview->GetCount(); ++I) {
    TParam* P = Preview->GetParam(I);
    TParam* S = Source->GetParam(I);
    if (P->GetKind() != S->GetKind()) continue;
    if (P->GetKind() == tyClass) {
      auto* PC = dynamic_cast<TClassParam*>(P);
      auto* SC = dynamic_cast<TClassParam*>(S);
      if (PC != nullptr && SC != nullptr) ApplyToParamList(PC->GetSubParams(), SC->GetSubParams());
    } else {
      ApplyToParameter(P, S);
    }
  }
}

void TNumberHandler::ApplyToFractal(TLayerEngine* Preview, TLayerEngine* Source) {
  if (Preview == nullptr || Source == nullptr) return;
  TTransformList* PreviewTransforms = Preview->GetMapping()->GetTransforms();
  TTransformList* SourceTransforms = Source->GetMapping()->GetTransforms();
  // Unequal transform counts skip just the transforms; formula and colourings are still compared.
  if (PreviewTransforms->GetCount() == SourceTransforms->GetCount())
    for (int32_t I = 0; I < PreviewTransforms->GetCount(); ++I)
      ApplyToParamList(PreviewTransforms->GetItem(I)->GetParams(), SourceTransforms->GetItem(I)->GetParams());
  ApplyToParamList(Preview->GetFormula()->GetParams(), Source->GetFormula()->GetParams());
  ApplyToParamList(Preview->GetInsideColoring()->GetParams(), Source->GetInsideColoring()->GetParams());
  ApplyToParamList(Preview->GetOutsideColoring()->GetParams(), Source->GetOutsideColoring()->GetParams());
  // Which values outside the parameter lists can match depends on the number type, so the derived
  // handler supplies those pairs.
  ApplyToLayerValues(Preview, Source);
}

TComplexHandler::TComplexHandler(const TEyedropComplexEvent& Callback, void* Data, IComplexValue* Target)
    : TNumberHandler(dynamic_cast<IAnimationKey*>(Target) != nullptr), FCallback(Callback), FData(Data),
      FTarget(Target) {
  // Starting from the target's present value means a preview made before the first pick shows no
  // change. Without a target nothing ever matches, so the tracked value is never written.
  if (Target != nullptr) FTrackedValue.Assign(Target);
  Reset();
}

void TComplexHandler::Abort() {
  if (FCallback) FCallback(eaAbort, nullptr, FData);
}

// Leaves FTrackedValue as it was. The callback gets a null value here and in Abort, so it must
// test the action before reading the value.
void TComplexHandler::Reset() {
  if (FCallback) FCallback(eaDefault, nullptr, FData);
}

void TComplexHandler::Pick(IComplexValue* Value, TEyedropProcessAction Action) {
  // Stored before the callback runs, so a callback that refreshes a preview while tracking already
  // gets the new value through ApplyToFractal.
  FTrackedValue.Assign(Value);
  if (FCallback) FCallback(Action == epClick ? eaClick : eaTrack, Value, FData);
}

void TComplexHandler::Match(IComplexValue* Preview, IComplexValue* Source) {
  if (Preview != nullptr && IsTargetSource(Source, FTarget)) FTrackedValue.AssignTo(Preview);
}

void TComplexHandler::ApplyToParameter(TParam* Preview, TParam* Source) {
  auto* P = dynamic_cast<TComplexParam*>(Preview);
  auto* S = dynamic_cast<TComplexParam*>(Source);
  if (P != nullptr && S != nullptr) Match(P->GetTypedValue(), S->GetTypedValue());
}

void TComplexHandler::ApplyToLayerValues(TLayerEngine* Preview, TLayerEngine* Source) {
  TMapping* P = Preview->GetMapping();
  TMapping* S = Source->GetMapping();
  Match(P->GetCenter(), S->GetCenter());
  Match(P->GetLeftTop(), S->GetLeftTop());
  Match(P->GetRightTop(), S->GetRightTop());
  Match(P->GetRightBottom(), S->GetRightBottom());
}

TFloatHandler::TFloatHandler(const TEyedropFloatEvent& Callback, void* Data, IFloatValue* Target)
    : TNumberHandler(dynamic_cast<IAnimationKey*>(Target) != nullptr), FCallback(Callback), FData(Data),
      FTarget(Target) {
  if (Target != nullptr) FTrackedValue.Assign(Target);
  Reset();
}

void TFloatHandler::Abort() {
  if (FCallback) FCallback(eaAbort, nullptr, FData);
}

void TFloatHandler::Reset() {
  if (FCallback) FCallback(eaDefault, nullptr, FData);
}

void TFloatHandler::Pick(IComplexValue* Value, TEyedropProcessAction Action) {
  // Takes the real part, so 1.5 + 2i picks 1.5. Picked lives on the stack: a callback must copy
  // it, not keep the pointer.
  TFloatValue Picked;
  Picked.SetText(Value->GetRealText());
  FTrackedValue.Assign(&Picked);
  if (FCallback) FCallback(Action == epClick ? eaClick : eaTrack, &Picked, FData);
}

void TFloatHandler::Match(IFloatValue* Preview, IFloatValue* Source) {
  if (Preview != nullptr && IsTargetSource(Source, FTarget)) FTrackedValue.AssignTo(Preview);
}

void TFloatHandler::ApplyToParameter(TParam* Preview, TParam* Source) {
  auto* P = dynamic_cast<TFloatParam*>(Preview);
  auto* S = dynamic_cast<TFloatParam*>(Source);
  if (P != nullptr && S != nullptr) Match(P->GetTypedValue(), S->GetTypedValue());
}

void TFloatHandler::ApplyToLayerValues(TLayerEngine* Preview, TLayerEngine* Source) {
  TMapping* P = Preview->GetMapping();
  TMapping* S = Source->GetMapping();
  Match(P->GetMagnification(), S->GetMagnification());
  Match(P->GetAngle(), S->GetAngle());
  Match(P->GetStretch(), S->GetStretch());
  Match(P->GetSkew(), S->GetSkew());
  Match(Preview->GetInsideColoring()->GetDensity(), Source->GetInsideColoring()->GetDensity());
  Match(Preview->GetOutsideColoring()->GetDensity(), Source->GetOutsideColoring()->GetDensity());
}

// Returns false and leaves Value untouched for text that is not a number or reads as NaN.
// Otherwise it rounds and clamps: 2.5 gives 2, 3.5 gives 4 and 3000000000 gives 2147483647.
bool EyedropTextToInteger(const std::string& Text, int32_t& Value) {
  long double X = 0;
  if (!IsFloatText(Text) || !TextToExtended(Text, X, FormatSettings) || std::isnan(X)) return false;
  // The limits are tested before the cast, since converting a floating value outside the int32_t
  // range is undefined.
  if (X <= static_cast<long double>(std::numeric_limits<int32_t>::min())) {
    Value = std::numeric_limits<int32_t>::min();
  } else if (X >= static_cast<long double>(std::numeric_limits<int32_t>::max())) {
    Value = std::numeric_limits<int32_t>::max();
  } else {
    // The default rounding mode: to nearest, halves to even.
    Value = static_cast<int32_t>(std::nearbyint(X));
  }
  return true;
}

TIntegerHandler::TIntegerHandler(const TEyedropIntegerEvent& Callback, void* Data, IOrdinalValue* Target)
    : TNumberHandler(dynamic_cast<IAnimationKey*>(Target) != nullptr), FCallback(Callback), FData(Data),
      FTarget(Target) {
  if (Target != nullptr) FTrackedValue = Target->GetValue();
  Reset();
}

void TIntegerHandler::Abort() {
  if (FCallback) FCallback(eaAbort, 0, FData);
}

void TIntegerHandler::Reset() {
  if (FCallback) FCallback(eaDefault, 0, FData);
}

void TIntegerHandler::Pick(IComplexValue* Value, TEyedropProcessAction Action) {
  int32_t Picked = 0;
  // Text that yields no integer leaves FTrackedValue alone and the callback uncalled.
  if (!EyedropTextToInteger(Value->GetRealText(), Picked)) return;
  FTrackedValue = Picked;
  if (FCallback) FCallback(Action == epClick ? eaClick : eaTrack, Picked, FData);
}

void TIntegerHandler::Match(IOrdinalValue* Preview, IOrdinalValue* Source) {
  if (Preview != nullptr && IsTargetSource(Source, FTarget)) Preview->SetValue(FTrackedValue);
}

void TIntegerHandler::ApplyToParameter(TParam* Preview, TParam* Source) {
  auto* P = dynamic_cast<TIntParam*>(Preview);
  auto* S = dynamic_cast<TIntParam*>(Source);
  if (P != nullptr && S != nullptr) Match(P->GetTypedValue(), S->GetTypedValue());
}

void TIntegerHandler::ApplyToLayerValues(TLayerEngine* Preview, TLayerEngine* Source) {
  Match(Preview->GetFormula()->GetMaxIterations(), Source->GetFormula()->GetMaxIterations());
  Match(Preview->GetInsideColoring()->GetOffset(), Source->GetInsideColoring()->GetOffset());
  Match(Preview->GetOutsideColoring()->GetOffset(), Source->GetOutsideColoring()->GetOffset());
}

// --- the eyedropper

TEyedropper::TEyedropper() : FEvents(std::make_unique<TApplicationEvents>(nullptr)) {
  FEvents->OnMessage = TMessageEvent(this, &TEyedropper::ApplicationMessage);
}

TEyedropper::~TEyedropper() {
  // Module finalisation: a run still active ends without telling anyone
  // (its editors are gone by now).
  FEvents->OnMessage = TMessageEvent();
}

void TEyedropper::Start(TEyedropStatus Status, std::unique_ptr<TEyedropHandler> Handler,
                        std::unique_ptr<TExploreView> View) {
  // The callers have stopped the old run, but building the new handler has called the callback
  // since, and that may have started another run, which ends here.
  Stop();
  FStarting = true;
  FStatus = Status;
  FHandler = std::move(Handler);
  FView = std::move(View);
  FOverSurface = true;
  try {
    Notify();
  } catch (...) {
    FStarting = false;
    throw;
  }
  FStarting = false;
}

void TEyedropper::Stop() {
  if (!IsActive()) return;
  // The run is over whatever the callback does: handler and view are
  // taken out first, so that a callback starting a new run finds none.
  std::unique_ptr<TEyedropHandler> Handler = std::move(FHandler);
  std::unique_ptr<TExploreView> View = std::move(FView);
  FStatus = eyNone;
  if (Handler != nullptr) Handler->Abort();
  Handler.reset();
  View.reset();
  // Comes last, when the old handler and view are gone; listeners find eyNone unless the callback
  // began another run.
  Notify();
}

void TEyedropper::EyedropColor(const TEyedropColorEvent& Callback, void* Data) {
  // Stopping before the handler is built keeps the order of calls: the old callback hears eaAbort
  // before the new one hears eaDefault. Left to Start, the two would be swapped, which matters
  // when one callback serves both runs. The other starting methods keep the same order.
  Stop();
  auto Handler = std::make_unique<TColorEyedropHandler>(Callback, Data);
  Start(eyColor, std::move(Handler), nullptr);
}

void TEyedropper::EyedropComplex(const TEyedropComplexEvent& Callback, void* Data, IComplexValue* Target) {
  Stop();
  auto Handler = std::make_unique<TComplexHandler>(Callback, Data, Target);
  Start(eyComplex, std::move(Handler), nullptr);
}

void TEyedropper::EyedropFloat(const TEyedropFloatEvent& Callback, void* Data, IFloatValue* Target) {
  Stop();
  auto Handler = std::make_unique<TFloatHandler>(Callback, Data, Target);
  Start(eyScalar, std::move(Handler), nullptr);
}

void TEyedropper::EyedropInteger(const TEyedropIntegerEvent& Callback, void* Data, IOrdinalValue* Target) {
  Stop();
  auto Handler = std::make_unique<TIntegerHandler>(Callback, Data, Target);
  Start(eyScalar, std::move(Handler), nullptr);
}

// Differs from EyedropComplex in the status and in the view, which is built from the target and
// owned by the run.
void TEyedropper::ExploreComplex(const TEyedropComplexEvent& Callback, void* Data, IComplexValue* Target) {
  Stop();
  auto Handler = std::make_unique<TComplexHandler>(Callback, Data, Target);
  Start(eyExploreComplex, std::move(Handler), std::make_unique<TComplexExploreView>(Target));
}

void TEyedropper::ExploreFloat(const TEyedropFloatEvent& Callback, void* Data, IFloatValue* Target) {
  Stop();
  auto Handler = std::make_unique<TFloatHandler>(Callback, Data, Target);
  Start(eyExploreScalar, std::move(Handler), std::make_unique<TFloatExploreView>(Target));
}

void TEyedropper::ExploreInteger(const TEyedropIntegerEvent& Callback, void* Data, IOrdinalValue* Target) {
  Stop();
  auto Handler = std::make_unique<TIntegerHandler>(Callback, Data, Target);
  Start(eyExploreScalar, std::move(Handler), std::make_unique<TIntegerExploreView>(Target));
}

void TEyedropper::Process(TColor Color, IComplexValue* Value, TEyedropProcessAction Action) {
  // A click ends the run before the value goes out: the listeners (the
  // explore window closes itself) see it ended, and the click is the last
  // thing the callback hears. The handler is freed on every path, also
  // when the callback raises.
  std::unique_ptr<TEyedropHandler> Detached;
  std::unique_ptr<TExploreView> DetachedView;
  // Both are read before the click branch moves the handler out and resets FStatus. On a click the
  // pointer stays valid because Detached owns the handler until this method returns, even if a
  // listener starts a new run in Notify.
  TEyedropHandler* Handler = FHandler.get();
  const bool ColorRun = FStatus == eyColor;
  if (Action == epClick) {
    Detached = std::move(FHandler);
    DetachedView = std::move(FView);
    FStatus = eyNone;
    Notify();
  }
  if (Handler == nullptr) return;
  // The casts are unchecked and rest on the pairing made at the start: eyColor goes with a colour
  // handler, the other running statuses with number handlers.
  if (ColorRun)
    static_cast<TColorEyedropHandler*>(Handler)->PickColor(Color, Action);
  else
    static_cast<TNumberHandler*>(Handler)->Pick(Value, Action);
}

void TEyedropper::ProcessColor(TColor Color, TEyedropProcessAction Action) {
  if (FStatus == eyColor) Process(Color, nullptr, Action);
}

void TEyedropper::ProcessValue(IComplexValue* Value, TEyedropProcessAction Action) {
  // Pick reads Value without testing it, so null is stopped here; the colour 0 is a filler.
  if (IsPickingNumber() && Value != nullptr) Process(0, Value, Action);
}

void TEyedropper::ApplyToFractal(TLayerEngine* Preview, TLayerEngine* Source) {
  // After a click no handler is left, so a preview made then keeps its own values.
  if (IsActive() && FHandler != nullptr) FHandler->ApplyToFractal(Preview, Source);
}

void TEyedropper::ApplicationMessage(TMessage& Message, bool& Handled) {
  if (!IsActive()) return;
  // WM_MOUSEMOVE carries client coordinates and the button state in WParam, while WM_NCMOUSEMOVE
  // carries screen coordinates and a hit-test code, so its button state comes from
  // GetAsyncKeyState, negative when the key is down.
  const bool Client = Message.Msg == WM_MOUSEMOVE;
  if (!Client && Message.Msg != WM_NCMOUSEMOVE) return;
  // A held left button is a drag or a press in progress: not a pick.
  const bool LeftDown =
      Client ? (Message.WParam & MK_LBUTTON) != 0 : GetAsyncKeyState(VK_LBUTTON) < 0;
  if (LeftDown) return;
  TPoint Screen;
  // Client coordinates have meaning only relative to the window that got the message; without a
  // target control the cursor's position serves for both messages.
  if (TControl* Target = GetOfferedMessageTarget(); Target != nullptr) {
    const TPoint P = LParamToPoint(Message.LParam);
    Screen = Client ? Target->ClientToScreen(P) : P;
  } else {
    Screen = GetCursorPosition();
  }
  // Goes from the innermost control outwards, so a nested surface is asked before its parents, and
  // one that declines leaves the chance to the next.
  for (TControl* C = DragFindTarget(Screen); C != nullptr; C = C->GetParent()) {
    auto* Surface = dynamic_cast<IEyedropperSurface*>(C);
    if (Surface != nullptr && Surface->EyedropAt(Screen)) {
      FOverSurface = true;
      Handled = true;
      return;
    }
    // A surface may have ended the run.
    if (!IsActive()) return;
  }
  // No surface took the move, so the callback hears eaDefault, again on each such move. The run
  // itself goes on, and moving back onto a surface resumes picking.
  FOverSurface = false;
  if (FHandler != nullptr) FHandler->Reset();
}

TEyedropper* GetEyedropper() { return &GetModuleObject<TEyedropper>(); }
