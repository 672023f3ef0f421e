#pragma once
// The fractal window: the document window of one fractal. It owns its
// document (a TInteractiveFractal, made when the window is made and freed
// with it); the fractal manager (ui/UiFracManager.h) tells the tool windows
// which window is the active one and forwards update brackets to its
// document.

#include <memory>

#include "fractal/FracInteractive.h"
#include "platform/vcl/Forms.h"

class TFractalForm : public TForm {
public:
  // Makes the window's document.
  explicit TFractalForm(TComponent* Owner);
  ~TFractalForm() override;

  // Never nullptr while the window exists.
  TInteractiveFractal* GetFractal() const { return FFractal.get(); }

private:
  std::unique_ptr<TInteractiveFractal> FFractal;
};
