// Returns from main while the application's main form still holds a roll-up
// bar, a dock bar with a docked tool, and a floating tool window is shown:
// the program end (the windows' end, after main) frees them, with every
// canvas and control they made. The main form also holds a component that
// uses a module object at its destruction, one made after the class library
// started (as the program's windows use modules that start later): the
// windows go before any module is finalised. The process must end with
// status 0 and without a sanitizer report. Run on a display of its own
// (scripts/gui-test-run); status 1 when the windows never show.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvBars.h"
#include "controls/AdvTools.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/controls/ColorToolFormTestSupport.h"

namespace {

class TExitDockedTool : public TColorToolForm {
public:
  TExitDockedTool(TToolConfig* Config, TCustomToolPanel* Panel) : TColorToolForm(Config, Panel, clLime, "Docked") {}
};
class TExitFloatingTool : public TColorToolForm {
public:
  TExitFloatingTool(TToolConfig* Config, TCustomToolPanel* Panel) : TColorToolForm(Config, Panel, clRed, "Floating") {}
};

// A module of the program's own, made on first use after the application.
struct TExitModuleState {
  int32_t Users = 0;
};

// Leaves the module when the form that owns it goes, as a window stops the
// eyedropper or leaves the file history.
class TExitModuleUser : public TComponent {
public:
  explicit TExitModuleUser(TComponent* Owner) : TComponent(Owner) { ++GetModuleObject<TExitModuleState>().Users; }
  ~TExitModuleUser() override { --GetModuleObject<TExitModuleState>().Users; }
};

bool Mapped(TCustomForm* Form) {
  return gtk_widget_get_mapped(GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()))) != FALSE;
}

}  // namespace

int main() {
  setenv("GTK_THEME", "Adwaita", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  StartApplication();
  if (!OVHasDisplay()) {
    std::fprintf(stderr, "forms_at_exit needs a display: run it through scripts/gui-test-run\n");
    return 1;
  }

  // Owned by the application, as the program's own tool manager is: freed
  // with the main form by the program end, in the application's order.
  auto* Manager = new TToolManager(Application);
  TForm* Main = Application->CreateForm<TForm>();
  Main->SetCaption("Main");
  Main->SetBounds(40, 80, 640, 440);

  new TExitModuleUser(Main);

  auto* RollUp = new TAdvBar(Main);
  RollUp->SetParent(Main);
  RollUp->SetAlign(alTop);
  RollUp->SetHeight(60);
  RollUp->SetCaption("Section");
  auto* Inside = new TPanel(RollUp);
  Inside->SetParent(RollUp);
  Inside->SetAlign(alClient);

  auto* Dock = new TAdvDockBar(Main);
  Dock->SetParent(Main);
  Dock->SetAlign(alRight);
  Dock->SetManager(Manager);
  TToolConfig* Docked = Manager->RegisterTool<TExitDockedTool>();
  Docked->SetHeight(150);
  Docked->Show();
  Docked->SetDocked(true);

  TToolConfig* Floating = Manager->RegisterTool<TExitFloatingTool>();
  Floating->SetFloatingBounds(Rect(700, 80, 940, 280));
  Main->Show();
  Floating->ShowInactive();
  Manager->ShowFloatingTools(true);

  // Drawn at least once, so that the controls made and used their canvases.
  bool Drawn = false;
  GtkWindow* MainWindow = OVWindowGetGtkWindow(Main->GetWindowHandle());
  const gulong DrawnId = g_signal_connect_after(MainWindow, "draw",
                         G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer Data) -> gboolean {
                           *static_cast<bool*>(Data) = true;
                           return FALSE;
                         }),
                         &Drawn);
  const bool Shown =
      PumpUntil([&] { return Mapped(Main) && Mapped(Floating->GetForm()) && Drawn; }, std::chrono::seconds(60));
  g_signal_handler_disconnect(MainWindow, DrawnId);
  if (!Shown) {
    std::fprintf(stderr, "forms_at_exit: the windows did not show\n");
    return 1;
  }
  return 0;
}
