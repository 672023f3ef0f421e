#pragma once
// Runs a form modally for GUI tests; Action runs once, on the first tick at
// which the form's window is the active one (it may answer the dialog, look
// at it, or both). A run that never gets there ends as an abort (a broken
// test only).

#include <functional>
#include <utility>

#include <gtk/gtk.h>

#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

class TModalRunWhenActive : public TObject {
public:
  TModalRunWhenActive(TCustomForm* Form, std::function<void()> Action) : FForm(Form), FAction(std::move(Action)) {}
  TModalResult Run() {
    TTimer Timer(nullptr);
    Timer.SetInterval(5);
    Timer.SetOnTimer(TNotifyEvent(this, &TModalRunWhenActive::Tick));
    const TModalResult Result = FForm->ShowModal();
    Timer.SetEnabled(false);
    return Result;
  }

private:
  void Tick(TObject*) {
    if (++FTicks > 2000) {
      FForm->SetModalResult(mrAbort);
      return;
    }
    if (FDone || !gtk_window_is_active(OVWindowGetGtkWindow(FForm->GetWindowHandle()))) return;
    FDone = true;
    FAction();
  }
  TCustomForm* FForm;
  std::function<void()> FAction;
  int FTicks = 0;
  bool FDone = false;
};
