#include "ui/FormFractal.h"

#include "fractal/FracPersistent.h"

TFractalForm::TFractalForm(TComponent* Owner)
    : TForm(Owner), FFractal(MakePersistentFractal<TInteractiveFractal>()) {}

TFractalForm::~TFractalForm() = default;
