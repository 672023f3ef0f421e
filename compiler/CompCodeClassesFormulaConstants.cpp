/*
 * Funnels writes to the plain integers and to the five value objects into the same Changed call,
 * and copies a whole set of constants inside one update bracket.
 */
#include "compiler/CompCodeClassesFormulaConstants.h"

TFormulaConstants::TFormulaConstants() {
  // One handler serves all five objects, since ValueChanged ignores which of them sent the event.
  const TNotifyEvent Handler(this, &TFormulaConstants::ValueChanged);
  FAngle.SetOnChange(Handler);
  FCenter.SetOnChange(Handler);
  FMagnification.SetOnChange(Handler);
  FSkew.SetOnChange(Handler);
  FStretch.SetOnChange(Handler);
}

void TFormulaConstants::ValueChanged(TObject*) { Changed(); }

void TFormulaConstants::SetField(int32_t& Field, int32_t Value) {
  // Writing an equal value notifies nobody, so setting the same size again causes no new code
  // generation.
  if (Field == Value) return;
  Field = Value;
  Changed();
}

void TFormulaConstants::SetHeight(int32_t Value) { SetField(FHeight, Value); }

void TFormulaConstants::SetMaxIterations(int32_t Value) { SetField(FMaxIterations, Value); }

void TFormulaConstants::SetWidth(int32_t Value) { SetField(FWidth, Value); }

void TFormulaConstants::SetCalculationPurpose(int32_t Value) { SetField(FCalculationPurpose, Value); }

void TFormulaConstants::Assign(TFormulaConstants& Source) {
  if (&Source == this) return;
  BeginUpdate();
  try {
    FAngle.Assign(&Source.FAngle);
    FCenter.Assign(&Source.FCenter);
    SetHeight(Source.FHeight);
    FMagnification.Assign(&Source.FMagnification);
    SetMaxIterations(Source.FMaxIterations);
    FSkew.Assign(&Source.FSkew);
    FStretch.Assign(&Source.FStretch);
    SetWidth(Source.FWidth);
    SetCalculationPurpose(Source.FCalculationPurpose);
  } catch (...) {
    // Balances BeginUpdate when a copy throws; the fields copied before that keep their new
    // values.
    EndUpdate();
    throw;
  }
  EndUpdate();
}
