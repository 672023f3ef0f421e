#include "Cocoa/OVPanelRun.h"

#include "Cocoa/OVApplication.h"

namespace {

// The modal window (with the floating windows below it) and the hook's
// answer of one run, given back also when a handler's exception leaves the
// loop.
class TPanelRunScope {
public:
  TPanelRunScope(GtkDialog* Dialog, OVPanelKind Kind, const std::string& StartFolder)
      : fModal(GTK_WINDOW(Dialog)), fHook(OVPanelHookAttach(Dialog, Kind, StartFolder)) {}
  ~TPanelRunScope() { OVPanelHookDetach(fHook); }
  TPanelRunScope(const TPanelRunScope&) = delete;
  TPanelRunScope& operator=(const TPanelRunScope&) = delete;

private:
  OVAppModalScope fModal;
  OVPanelHookRun* fHook;
};

GtkMessageType AlertMessageType(int32_t Type) {
  switch (Type) {
    case 0:
      return GTK_MESSAGE_WARNING;
    case 1:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_INFO;
  }
}

}  // namespace

int32_t OVPanelRunDialog(GtkDialog* Dialog, GtkWindow* Parent, OVPanelKind Kind, const std::string& StartFolder) {
  GtkWindow* Window = GTK_WINDOW(Dialog);
  gtk_window_set_modal(Window, TRUE);
  if (Parent != nullptr) {
    // Not destroyed with its parent: a window freed while its alert runs
    // (the posted release of a window whose opening failed, delivered by
    // the alert's own loop) leaves the alert on the screen until it is
    // answered; it only loses its place over the window.
    gtk_window_set_transient_for(Window, Parent);
    gtk_window_set_position(Window, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(Window, GTK_WIN_POS_CENTER);
  }
  const TPanelRunScope Scope(Dialog, Kind, StartFolder);
  return gtk_dialog_run(Dialog);
}

GtkWidget* OVAlertCreate(const std::string& Message, const std::string* Informative, int32_t Type,
                         const std::vector<OVAlertButton>& Buttons) {
  GtkWidget* Dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, AlertMessageType(Type), GTK_BUTTONS_NONE, "%s",
                                             Message.c_str());
  if (Informative != nullptr)
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(Dialog), "%s", Informative->c_str());
  // Titles are the program's text: no mnemonic underscores.
  for (size_t Position = 0; Position < Buttons.size(); ++Position) {
    GtkWidget* Button = gtk_button_new_with_label(Buttons[Position].Title.c_str());
    gtk_widget_set_can_default(Button, TRUE);
    gtk_widget_show(Button);
    gtk_dialog_add_action_widget(GTK_DIALOG(Dialog), Button, OVAlertFirstResponse + static_cast<int32_t>(Position));
  }
  gtk_dialog_set_default_response(GTK_DIALOG(Dialog), OVAlertFirstResponse);
  GtkWidget* Default = gtk_dialog_get_widget_for_response(GTK_DIALOG(Dialog), OVAlertFirstResponse);
  if (Default != nullptr) gtk_widget_grab_focus(Default);
  return Dialog;
}

int32_t OVAlertRun(GtkWindow* Parent, const std::string& Message, const std::string* Informative, int32_t Type,
                   const std::vector<OVAlertButton>& Buttons) {
  GtkWidget* Dialog = OVAlertCreate(Message, Informative, Type, Buttons);
  // Held across the run: whatever a handler inside the loop destroys, the
  // dialog is still an object when it is destroyed here.
  g_object_ref(Dialog);
  const int32_t Response = OVPanelRunDialog(GTK_DIALOG(Dialog), Parent, pkAlert);
  gtk_widget_destroy(Dialog);
  g_object_unref(Dialog);
  return OVAlertResultFor(Buttons, Response);
}
