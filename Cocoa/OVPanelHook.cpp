#include "Cocoa/OVPanelHook.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "Cocoa/OVColors.h"
#include "Cocoa/OVPanelRules.h"

namespace {

// Plain pointer: the queue lives until the process ends.
std::deque<OVPanelAnswer>* PanelHookAnswers = nullptr;

std::deque<OVPanelAnswer>& PanelHookQueue() {
  if (PanelHookAnswers == nullptr) PanelHookAnswers = new std::deque<OVPanelAnswer>();
  return *PanelHookAnswers;
}

// How long a dialog may take to show what the answer needs and to close after
// it was answered; only a broken panel or test reaches it.
constexpr guint PanelHookGuardSeconds = 20;
// Between two looks at a dialog that is still loading a folder.
constexpr guint PanelHookPollMilliseconds = 5;

const char* PanelHookKindName(OVPanelKind Kind) {
  switch (Kind) {
    case pkAlert:
      return "alert";
    case pkOpenPanel:
      return "open panel";
    case pkSavePanel:
      return "save panel";
    case pkFolderPanel:
      return "folder panel";
    case pkColorPanel:
      return "colour panel";
    case pkFontPanel:
      return "font panel";
  }
  return "panel";
}

bool PanelHookIsFilePanel(OVPanelKind Kind) {
  return Kind == pkOpenPanel || Kind == pkSavePanel || Kind == pkFolderPanel;
}

std::string PanelHookTakeString(gchar* Text) {
  std::string Result = Text != nullptr ? Text : "";
  g_free(Text);
  return Result;
}

std::string PanelHookDirName(const std::string& Path) { return PanelHookTakeString(g_path_get_dirname(Path.c_str())); }

std::string PanelHookBaseName(const std::string& Path) {
  return PanelHookTakeString(g_path_get_basename(Path.c_str()));
}

}  // namespace

struct OVPanelHookRun {
  GtkDialog* Dialog = nullptr;
  OVPanelKind Kind = pkAlert;
  std::string StartFolder;
  OVPanelAnswer Answer;
  bool Inspected = false;
  bool FolderRequested = false;
  bool Chosen = false;
  bool Answered = false;
  guint Step = 0;
  guint Guard = 0;
};

namespace {

GtkFileChooser* PanelHookChooser(const OVPanelHookRun& Run) { return GTK_FILE_CHOOSER(Run.Dialog); }

std::string PanelHookCurrentFolder(const OVPanelHookRun& Run) {
  return PanelHookTakeString(gtk_file_chooser_get_current_folder(PanelHookChooser(Run)));
}

// The chooser's path bar (a private GTK class), nullptr when none.
GtkWidget* PanelHookPathBar(GtkWidget* Root) {
  if (std::string(G_OBJECT_TYPE_NAME(Root)) == "GtkPathBar") return Root;
  if (!GTK_IS_CONTAINER(Root)) return nullptr;
  struct TSearch {
    GtkWidget* Found = nullptr;
  } Search;
  gtk_container_forall(
      GTK_CONTAINER(Root),
      [](GtkWidget* Child, gpointer Data) {
        auto* S = static_cast<TSearch*>(Data);
        if (S->Found == nullptr) S->Found = PanelHookPathBar(Child);
      },
      &Search);
  return Search.Found;
}

// Whether the path bar shows the current folder complete, with the icons of
// its home and desktop buttons. GTK fetches those icons asynchronously and
// does not cancel the fetch when the bar drops the button (the bar's
// buttons go when it shows another folder, also while it is still
// building them): the fetch would then write into the freed button. A user
// sees the bar complete before choosing another folder; the hook waits for
// that too.
bool PanelHookPathBarComplete(const OVPanelHookRun& Run) {
  GtkWidget* Bar = PanelHookPathBar(GTK_WIDGET(Run.Dialog));
  if (Bar == nullptr) return true;
  struct TBar {
    bool IconMissing = false;
    bool ActiveFound = false;
    std::string ActiveName;
  } State;
  gtk_container_forall(
      GTK_CONTAINER(Bar),
      [](GtkWidget* Button, gpointer Data) {
        auto* S = static_cast<TBar*>(Data);
        if (!GTK_IS_TOGGLE_BUTTON(Button)) return;  // the scroll arrows
        GtkWidget* Child = gtk_bin_get_child(GTK_BIN(Button));
        GtkWidget* Label = GTK_IS_LABEL(Child) ? Child : nullptr;
        // Home and desktop buttons: an icon and a label in a box.
        if (GTK_IS_BOX(Child)) {
          GList* Parts = gtk_container_get_children(GTK_CONTAINER(Child));
          for (GList* P = Parts; P != nullptr; P = P->next) {
            if (GTK_IS_IMAGE(P->data) && gtk_image_get_storage_type(GTK_IMAGE(P->data)) == GTK_IMAGE_EMPTY)
              S->IconMissing = true;
            if (GTK_IS_LABEL(P->data)) Label = GTK_WIDGET(P->data);
          }
          g_list_free(Parts);
        }
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Button))) {
          S->ActiveFound = true;
          S->ActiveName = Label != nullptr ? gtk_label_get_text(GTK_LABEL(Label)) : "";
        }
      },
      &State);
  if (State.IconMissing || !State.ActiveFound) return false;
  const std::string Current = PanelHookCurrentFolder(Run);
  // The root's button shows an icon alone.
  if (Current == G_DIR_SEPARATOR_S) return State.ActiveName.empty();
  return State.ActiveName == PanelHookTakeString(g_filename_display_basename(Current.c_str()));
}

// Enters Folder once; true when the chooser shows it.
bool PanelHookEnterFolder(OVPanelHookRun& Run, const std::string& Folder) {
  if (PanelHookCurrentFolder(Run) == Folder) return true;
  if (!Run.FolderRequested) {
    if (!PanelHookPathBarComplete(Run)) return false;
    Run.FolderRequested = true;
    gtk_file_chooser_set_current_folder(PanelHookChooser(Run), Folder.c_str());
  }
  return false;
}

void PanelHookClose(OVPanelHookRun& Run) {
  Run.Answered = true;
  gtk_window_close(GTK_WINDOW(Run.Dialog));
}

// Escape pressed and released on the dialog: key events put on the queue, as
// the keyboard's arrive, for the dialog's own key handling.
void PanelHookEscape(OVPanelHookRun& Run) {
  Run.Answered = true;
  GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(Run.Dialog));
  GdkDisplay* Display = gdk_window_get_display(Window);
  GdkKeymapKey* Keys = nullptr;
  gint Count = 0;
  guint16 Keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(Display), GDK_KEY_Escape, &Keys, &Count) &&
      Count > 0)
    Keycode = static_cast<guint16>(Keys[0].keycode);
  g_free(Keys);
  for (const GdkEventType Type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* Event = gdk_event_new(Type);
    Event->key.window = GDK_WINDOW(g_object_ref(Window));
    Event->key.time = GDK_CURRENT_TIME;
    Event->key.keyval = GDK_KEY_Escape;
    Event->key.hardware_keycode = Keycode;
    gdk_event_set_device(Event, gdk_seat_get_keyboard(gdk_display_get_default_seat(Display)));
    gdk_event_put(Event);
    gdk_event_free(Event);
  }
}

// Clicks the dialog's button of Response as the user would (the dialog's
// own checks run); a dialog without such a button gets the response itself.
void PanelHookPress(OVPanelHookRun& Run, int32_t Response) {
  Run.Answered = true;
  GtkWidget* Button = gtk_dialog_get_widget_for_response(Run.Dialog, Response);
  if (Button != nullptr)
    gtk_button_clicked(GTK_BUTTON(Button));
  else
    gtk_dialog_response(Run.Dialog, Response);
}

int32_t PanelHookOKResponse(OVPanelKind Kind) {
  return PanelHookIsFilePanel(Kind) ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_OK;
}

// The chooser's selected paths, sorted.
std::vector<std::string> PanelHookSelected(GtkFileChooser* Chooser) {
  std::vector<std::string> Selected;
  GSList* Files = gtk_file_chooser_get_filenames(Chooser);
  for (GSList* F = Files; F != nullptr; F = F->next)
    Selected.push_back(PanelHookTakeString(static_cast<gchar*>(F->data)));
  g_slist_free(Files);
  std::sort(Selected.begin(), Selected.end());
  return Selected;
}

// Makes the file panel's choice; true once the panel shows it.
bool PanelHookChooseFiles(OVPanelHookRun& Run) {
  const std::vector<std::string>& Paths = Run.Answer.Paths;
  if (Paths.empty()) return true;
  GtkFileChooser* Chooser = PanelHookChooser(Run);
  switch (Run.Kind) {
    case pkOpenPanel: {
      if (!PanelHookEnterFolder(Run, PanelHookDirName(Paths[0]))) return false;
      std::vector<std::string> Wanted = Paths;
      std::sort(Wanted.begin(), Wanted.end());
      std::vector<std::string> Selected = PanelHookSelected(Chooser);
      if (Selected == Wanted) return true;
      // Asked again whenever the first file is not selected: the folder may
      // still be loading, or reload (its monitor reports the files the test
      // just made) and lose the selection.
      if (!std::binary_search(Selected.begin(), Selected.end(), Paths[0])) {
        gtk_file_chooser_select_filename(Chooser, Paths[0].c_str());
        return false;
      }
      // Selecting a file puts the cursor on it, which deselects the others;
      // several files are chosen as a user would: select all, deselect some.
      if (Paths.size() > 1) {
        gtk_file_chooser_select_all(Chooser);
        for (const std::string& Path : PanelHookSelected(Chooser))
          if (!std::binary_search(Wanted.begin(), Wanted.end(), Path))
            gtk_file_chooser_unselect_filename(Chooser, Path.c_str());
      }
      return PanelHookSelected(Chooser) == Wanted;
    }
    case pkSavePanel: {
      const std::string& Path = Paths[0];
      const bool Absolute = g_path_is_absolute(Path.c_str());
      if (Absolute && !PanelHookEnterFolder(Run, PanelHookDirName(Path))) return false;
      const std::string Name = Absolute ? PanelHookBaseName(Path) : Path;
      if (!Run.Chosen) {
        Run.Chosen = true;
        gtk_file_chooser_set_current_name(Chooser, Name.c_str());
      }
      const std::string Expected = Absolute ? Path : PanelHookCurrentFolder(Run) + G_DIR_SEPARATOR_S + Name;
      return PanelHookTakeString(gtk_file_chooser_get_filename(Chooser)) == Expected;
    }
    case pkFolderPanel:
      if (!PanelHookEnterFolder(Run, Paths[0])) return false;
      return PanelHookTakeString(gtk_file_chooser_get_filename(Chooser)) == Paths[0];
    default:
      return true;
  }
}

// One look at the dialog; true when the answer is complete.
bool PanelHookAdvance(OVPanelHookRun& Run) {
  if (!Run.Inspected) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(Run.Dialog))) return false;
    if (PanelHookIsFilePanel(Run.Kind) && !Run.StartFolder.empty() && PanelHookCurrentFolder(Run) != Run.StartFolder)
      return false;
    Run.Inspected = true;
    if (Run.Answer.Inspect) Run.Answer.Inspect(Run.Dialog);
    if (Run.Answer.Kind != Run.Kind) {
      g_warning("panel hook: an answer for the %s met the %s", PanelHookKindName(Run.Answer.Kind),
                PanelHookKindName(Run.Kind));
      PanelHookClose(Run);
      return true;
    }
    if (Run.Kind == pkAlert) {
      const int32_t Button = Run.Answer.Button;
      if (Button >= 0 && gtk_dialog_get_widget_for_response(Run.Dialog, OVAlertFirstResponse + Button) != nullptr)
        PanelHookPress(Run, OVAlertFirstResponse + Button);
      else if (Button == OVPanelEscape)
        PanelHookEscape(Run);
      else
        PanelHookClose(Run);
      return true;
    }
    // What the user chooses first, whichever button ends the panel.
    if (Run.Kind == pkColorPanel && Run.Answer.Color) {
      const GdkRGBA Color = OVColorToRGBA(*Run.Answer.Color);
      gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(Run.Dialog), &Color);
    }
    if (Run.Kind == pkFontPanel && !Run.Answer.Font.empty())
      gtk_font_chooser_set_font(GTK_FONT_CHOOSER(Run.Dialog), Run.Answer.Font.c_str());
    if (Run.Kind == pkSavePanel && Run.Answer.Format) {
      auto* PopUp = static_cast<GtkComboBox*>(g_object_get_data(G_OBJECT(Run.Dialog), "OVFormatPopUp"));
      if (PopUp != nullptr) gtk_combo_box_set_active(PopUp, *Run.Answer.Format);
    }
  }
  if (PanelHookIsFilePanel(Run.Kind) && !PanelHookChooseFiles(Run)) return false;
  if (Run.Answer.Button == OVPanelOK) {
    // A user cannot press OK before the panel allows it.
    GtkWidget* OK = gtk_dialog_get_widget_for_response(Run.Dialog, PanelHookOKResponse(Run.Kind));
    if (OK != nullptr && !gtk_widget_is_sensitive(OK)) return false;
    PanelHookPress(Run, PanelHookOKResponse(Run.Kind));
  } else if (Run.Answer.Button == OVPanelCancel) {
    PanelHookPress(Run, GTK_RESPONSE_CANCEL);
  } else {
    PanelHookClose(Run);
  }
  return true;
}

gboolean PanelHookStep(gpointer Data) {
  auto* Run = static_cast<OVPanelHookRun*>(Data);
  Run->Step = 0;
  if (!PanelHookAdvance(*Run)) Run->Step = g_timeout_add(PanelHookPollMilliseconds, PanelHookStep, Run);
  return G_SOURCE_REMOVE;
}

gboolean PanelHookGuard(gpointer Data) {
  auto* Run = static_cast<OVPanelHookRun*>(Data);
  Run->Guard = 0;
  g_warning("panel hook: the %s was not %s in time", PanelHookKindName(Run->Kind),
            Run->Answered ? "closed" : "ready for its answer");
  if (Run->Step != 0) g_source_remove(Run->Step);
  Run->Step = 0;
  PanelHookClose(*Run);
  return G_SOURCE_REMOVE;
}

}  // namespace

void OVPanelHookQueue(OVPanelAnswer Answer) { PanelHookQueue().push_back(std::move(Answer)); }

size_t OVPanelHookPendingCount() { return PanelHookAnswers != nullptr ? PanelHookAnswers->size() : 0; }

void OVPanelHookClear() {
  if (PanelHookAnswers != nullptr) PanelHookAnswers->clear();
}

OVPanelHookRun* OVPanelHookAttach(GtkDialog* Dialog, OVPanelKind Kind, const std::string& StartFolder) {
  if (Dialog == nullptr || OVPanelHookPendingCount() == 0) return nullptr;
  auto Run = std::make_unique<OVPanelHookRun>();
  Run->Dialog = Dialog;
  Run->Kind = Kind;
  Run->StartFolder = StartFolder;
  Run->Answer = std::move(PanelHookQueue().front());
  PanelHookQueue().pop_front();
  Run->Step = g_idle_add(PanelHookStep, Run.get());
  Run->Guard = g_timeout_add_seconds(PanelHookGuardSeconds, PanelHookGuard, Run.get());
  return Run.release();
}

void OVPanelHookDetach(OVPanelHookRun* Run) {
  if (Run == nullptr) return;
  if (Run->Step != 0) g_source_remove(Run->Step);
  if (Run->Guard != 0) g_source_remove(Run->Guard);
  delete Run;
}
