#pragma once
// A form definition run without a display: the window's components made as
// its loader makes them but left unbound (no views), then the loader's
// properties and references. The window's own set-up (FormCreate) does not
// run.

#include <string>
#include <utility>

#include "platform/vcl/OrvaneLoader.h"

template <class TLoader, class TWindow>
void LoadFormUnbound(TWindow& Form, std::string NibName) {
  class TUnboundLoader : public TLoader {
  public:
    void LoadUnbound(TWindow& Window) {
      for (const auto& Row : this->FRows) {
        TComponent* Component = Row.Create(Window);
        Component->SetName(Row.Outlet.Name);
        this->ComponentMade(Window, Component);
      }
      this->SetProperties(Window);
      this->SetReferences(Window);
    }
  };
  class TUnboundRun : public TFormLoader {
  public:
    explicit TUnboundRun(std::string Name) : FNibName(std::move(Name)) {}
    void Load(TLoadableWinControl* Window) override { FLoader.LoadUnbound(*static_cast<TWindow*>(Window)); }
    std::string GetNibName() const override { return FNibName; }

  private:
    std::string FNibName;
    TUnboundLoader FLoader;
  };
  SetComponentLoading(&Form, true);
  TUnboundRun Run(std::move(NibName));
  RunFormLoader(&Form, Run);
}
