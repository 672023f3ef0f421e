#pragma once
// The formula slots of the built-in Mandelbrot set over a mapping, for tests
// and benchmarks that calculate a layer without the layer itself.

#include <cstdint>
#include <memory>

#include "animation/AnimGeneral.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"

// Makes the inside and outside colorings and the formula on Owner, gives all
// three Mapping's float configuration and constants, and selects the default
// built-in formula with MaxIterations.
inline void MakeBuiltInSlots(TAnimationContainer* Owner, TMapping& Mapping, int32_t MaxIterations,
                             std::unique_ptr<TInsideColoring>& Inside, std::unique_ptr<TOutsideColoring>& Outside,
                             std::unique_ptr<TFormula>& Formula) {
  Inside = std::make_unique<TInsideColoring>(Owner);
  Outside = std::make_unique<TOutsideColoring>(Owner);
  Formula = std::make_unique<TFormula>(Owner, Inside.get(), Outside.get());
  for (TAbstractFormula* Slot : {static_cast<TAbstractFormula*>(Formula.get()),
                                 static_cast<TAbstractFormula*>(Inside.get()),
                                 static_cast<TAbstractFormula*>(Outside.get())})
    Slot->AssignConfiguration(Mapping.GetFloatConfiguration(), Mapping.GetConstants());
  Formula->SelectDefaultBuiltIn();
  Formula->GetMaxIterations()->SetValue(MaxIterations);
}
