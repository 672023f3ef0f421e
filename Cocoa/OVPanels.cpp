#include "Cocoa/OVPanels.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVColors.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVPanelRun.h"
#include "Cocoa/OVWindow.h"
#include "platform/corefoundation/CFArray.h"

namespace {

// The chosen paths of the last file panel: the framework keeps them until the
// next one starts (plain pointer: it lives to the end of the process).
CFArrayRef PanelsFileNames = nullptr;

void PanelsForgetFileNames(OVFilePanelParams* Params) {
  if (PanelsFileNames != nullptr) CFRelease(PanelsFileNames);
  PanelsFileNames = nullptr;
  Params->fileNames = nullptr;
}

void PanelsKeepFileNames(OVFilePanelParams* Params, const std::vector<std::string>& Paths) {
  CFMutableArrayRef Names = CFArrayCreateMutable();
  for (const std::string& Path : Paths) {
    // A path that is not UTF-8 cannot cross the interface as a string.
    CFStringHolder Name(CFStringCreateWithBytes(Path.data(), Path.size(), kCFStringEncodingUTF8));
    if (Name != nullptr) CFArrayAppendValue(Names, Name.get());
  }
  PanelsFileNames = Names;
  Params->fileNames = Names;
}

// The strings of an array of strings, position for position: anything else in
// it, or a missing array, reads as empty.
std::vector<std::string> PanelsStrings(CFTypeRef Strings) {
  std::vector<std::string> Result;
  CFArrayRef Array = Strings != nullptr ? AsCFArray(Strings) : nullptr;
  if (Array == nullptr) return Result;
  for (CFIndex I = 0; I < CFArrayGetCount(Array); ++I)
    Result.push_back(CFStringGetUTF8Text(AsCFString(static_cast<CFTypeRef>(CFArrayGetValueAtIndex(Array, I)))));
  return Result;
}

std::string PanelsTakeString(gchar* Text) {
  std::string Result = Text != nullptr ? Text : "";
  g_free(Text);
  return Result;
}

bool PanelsIsFolder(const std::string& Path) { return g_file_test(Path.c_str(), G_FILE_TEST_IS_DIR) != FALSE; }

// The user's Documents folder (XDG), or the home folder when it has none.
std::string PanelsDocumentsFolder() {
  const gchar* Documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (Documents != nullptr && PanelsIsFolder(Documents)) return Documents;
  return g_get_home_dir();
}

// Directory as the chooser will name it, when it is an existing folder; else
// the Documents folder.
std::string PanelsStartFolder(CFStringRef Directory) {
  const std::string Path = CFStringGetUTF8Text(Directory);
  if (Path.empty() || !g_path_is_absolute(Path.c_str())) return PanelsDocumentsFolder();
  const std::string Canonical = PanelsTakeString(g_canonicalize_filename(Path.c_str(), nullptr));
  return PanelsIsFolder(Canonical) ? Canonical : PanelsDocumentsFolder();
}

gboolean PanelsFilterAccepts(const GtkFileFilterInfo* Info, gpointer Types) {
  return Info->display_name != nullptr &&
         OVFileNameHasType(Info->display_name, *static_cast<const std::vector<std::string>*>(Types));
}

// GtkFileFilter patterns match case-sensitively; allowed types do not.
void PanelsSetFilter(GtkFileChooser* Chooser, const std::string& Name, const std::vector<std::string>& Types) {
  GtkFileFilter* Filter = gtk_file_filter_new();
  gtk_file_filter_set_name(Filter, Name.c_str());
  gtk_file_filter_add_custom(Filter, GTK_FILE_FILTER_DISPLAY_NAME, PanelsFilterAccepts,
                             new std::vector<std::string>(Types),
                             [](gpointer Data) { delete static_cast<std::vector<std::string>*>(Data); });
  // Not added to the chooser's list: no filter menu is shown.
  gtk_file_chooser_set_filter(Chooser, Filter);
}

std::string PanelsJoined(const std::vector<std::string>& Types) {
  std::string Result;
  for (const std::string& Type : Types) {
    if (Type.empty()) continue;
    if (!Result.empty()) Result += ", ";
    Result += Type;
  }
  return Result;
}

// The save panel's "File Format:" pop-up and what it decides.
struct TPanelsFormats {
  GtkFileChooser* Chooser = nullptr;
  OVFilePanelParams* Params = nullptr;
  std::vector<OVFormatChoice> Choices;
  // Without a pop-up: every file type.
  std::vector<std::string> AllTypes;
  int32_t Chosen = -1;

  const std::vector<std::string>& AllowedTypes() const {
    return Chosen >= 0 ? Choices[static_cast<size_t>(Chosen)].Types : AllTypes;
  }
};

void PanelsFormatChosen(GtkComboBox* PopUp, gpointer Data) {
  auto* Formats = static_cast<TPanelsFormats*>(Data);
  const int32_t Active = gtk_combo_box_get_active(PopUp);
  if (Active < 0 || Active >= static_cast<int32_t>(Formats->Choices.size())) return;
  Formats->Chosen = Active;
  Formats->Params->formatIndex = Active;
  const OVFormatChoice& Choice = Formats->Choices[static_cast<size_t>(Active)];
  PanelsSetFilter(Formats->Chooser, Choice.Title, Choice.Types);
}

// The accessory of a save panel with several formats: 313 x 48 with the label
// at (14, 17) 86 x 17 and the pop-up at (96, 11) 200 x 26.
GtkComboBox* PanelsAddFormatPopUp(GtkDialog* Dialog, TPanelsFormats& Formats) {
  GtkWidget* Accessory = gtk_fixed_new();
  gtk_widget_set_size_request(Accessory, 313, 48);
  GtkWidget* Label = gtk_label_new("File Format:");
  gtk_widget_set_size_request(Label, 86, 17);
  gtk_label_set_xalign(GTK_LABEL(Label), 0);
  gtk_fixed_put(GTK_FIXED(Accessory), Label, 14, 17);
  GtkWidget* PopUp = gtk_combo_box_text_new();
  gtk_widget_set_size_request(PopUp, 200, 26);
  for (const OVFormatChoice& Choice : Formats.Choices)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(PopUp), Choice.Title.c_str());
  gtk_fixed_put(GTK_FIXED(Accessory), PopUp, 96, 11);
  gtk_widget_show_all(Accessory);
  gtk_file_chooser_set_extra_widget(Formats.Chooser, Accessory);
  g_object_set_data(G_OBJECT(Dialog), "OVFormatPopUp", PopUp);
  g_signal_connect(PopUp, "changed", G_CALLBACK(PanelsFormatChosen), &Formats);
  // Choosing the first entry sets the filter and formatIndex as any later choice does.
  const int64_t Index = Formats.Params->formatIndex;
  const bool Valid = Index >= 0 && Index < static_cast<int64_t>(Formats.Choices.size());
  gtk_combo_box_set_active(GTK_COMBO_BOX(PopUp), Valid ? static_cast<gint>(Index) : 0);
  return GTK_COMBO_BOX(PopUp);
}

// Asks whether the existing file at Path may be replaced.
bool PanelsConfirmReplace(GtkDialog* Panel, const std::string& Path) {
  const std::string Name = PanelsTakeString(g_filename_display_basename(Path.c_str()));
  gchar* Folder = g_path_get_dirname(Path.c_str());
  const std::string FolderName = PanelsTakeString(g_filename_display_basename(Folder));
  g_free(Folder);
  const std::string Informative =
      "The file already exists in \u201C" + FolderName + "\u201D. Replacing it will overwrite its contents.";
  // Cancel first: the default must not destroy anything.
  const std::vector<OVAlertButton> Buttons = {{3, "Cancel", 2}, {2, "Replace", 1}};
  return OVAlertRun(GTK_WINDOW(Panel),
                    "A file named \u201C" + Name + "\u201D already exists. Do you want to replace it?", &Informative, 0,
                    Buttons) == 1;
}

enum TPanelsFileKind { fkOpen, fkSave, fkFolder };

// The save panel's name field (the chooser's location entry), internal
// children searched too; nullptr when there is none.
GtkWidget* PanelsNameEntry(GtkWidget* Widget) {
  static const GType EntryType = g_type_from_name("GtkFileChooserEntry");
  if (EntryType != 0 && G_TYPE_CHECK_INSTANCE_TYPE(Widget, EntryType)) return Widget;
  if (!GTK_IS_CONTAINER(Widget)) return nullptr;
  GtkWidget* Found = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(Widget),
      [](GtkWidget* Child, gpointer Data) {
        auto* Found = static_cast<GtkWidget**>(Data);
        if (*Found == nullptr) *Found = PanelsNameEntry(Child);
      },
      &Found);
  return Found;
}

// The Save button follows the name at once: sensitive exactly when a name
// is typed. The chooser makes it so only a moment after each change, and
// Return pressed meanwhile (a quick typist's) met an insensitive default
// button and did nothing.
void PanelsNameChanged(GtkEditable*, gpointer Dialog) {
  GtkWidget* Save = gtk_dialog_get_widget_for_response(GTK_DIALOG(Dialog), GTK_RESPONSE_ACCEPT);
  if (Save == nullptr) return;
  gchar* Name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(Dialog));
  gtk_widget_set_sensitive(Save, Name != nullptr && Name[0] != 0);
  g_free(Name);
}

int32_t PanelsRunFilePanel(OVFilePanelParams* Params, TPanelsFileKind Kind, const char* Caller) {
  if (Params == nullptr) return 0;
  if (!OVIsMainThread()) {
    OVReportAssertion(Caller, __FILE__, __LINE__, "Panels belong to the main thread");
    return 0;
  }
  PanelsForgetFileNames(Params);
  if (!OVHasDisplay()) return 0;

  static const GtkFileChooserAction Actions[] = {GTK_FILE_CHOOSER_ACTION_OPEN, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                 GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER};
  static const char* const AcceptLabels[] = {"_Open", "_Save", "_Select"};
  static const char* const DefaultTitles[] = {"Open", "Save", "Choose a Folder"};
  const OVPanelKind HookKinds[] = {pkOpenPanel, pkSavePanel, pkFolderPanel};
  std::string Title = CFStringGetUTF8Text(Params->title);
  if (Title.empty()) Title = DefaultTitles[Kind];
  GtkWidget* Dialog = gtk_file_chooser_dialog_new(Title.c_str(), nullptr, Actions[Kind], "_Cancel", GTK_RESPONSE_CANCEL,
                                                  AcceptLabels[Kind], GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* Chooser = GTK_FILE_CHOOSER(Dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(Dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(Chooser, TRUE);
  gtk_file_chooser_set_create_folders(Chooser, TRUE);
  gtk_file_chooser_set_select_multiple(Chooser, Kind == fkOpen && Params->multiSelect != 0);
  // The panel asks itself, for the name it will really use (see below).
  gtk_file_chooser_set_do_overwrite_confirmation(Chooser, FALSE);
  const std::string StartFolder = PanelsStartFolder(Params->directory);
  gtk_file_chooser_set_current_folder(Chooser, StartFolder.c_str());
  if (Kind == fkSave) {
    const std::string Name = CFStringGetUTF8Text(Params->fileName);
    if (!Name.empty()) gtk_file_chooser_set_current_name(Chooser, Name.c_str());
    if (GtkWidget* Entry = PanelsNameEntry(Dialog))
      g_signal_connect_after(Entry, "changed", G_CALLBACK(PanelsNameChanged), Dialog);
  }

  TPanelsFormats Formats;
  Formats.Chooser = Chooser;
  Formats.Params = Params;
  if (Kind != fkFolder) {
    const std::vector<std::string> Types = PanelsStrings(Params->fileTypes);
    Formats.AllTypes = Types;
    if (Kind == fkSave && Types.size() > 1)
      Formats.Choices = OVFormatChoicesFor(Types, PanelsStrings(Params->formatNames));
    if (!Formats.Choices.empty())
      PanelsAddFormatPopUp(GTK_DIALOG(Dialog), Formats);
    else if (!OVTypesAllowEverything(Types))
      PanelsSetFilter(Chooser, PanelsJoined(Types), Types);
  }

  GtkWindow* Parent = OVWindowGetGtkWindow(reinterpret_cast<OVHandle>(static_cast<uintptr_t>(Params->parent)));
  // The files chosen are those selected when the panel accepts: the loop
  // that ends with the response still dispatches what else is ready in
  // that round, and a reload of the folder (its monitor reporting a change)
  // would clear the selection before the run returns. Connected after the
  // chooser's own handler, which stops a response it does not accept.
  std::vector<std::string> Chosen;
  const gulong ResponseId = g_signal_connect(
      Dialog, "response", G_CALLBACK(+[](GtkDialog* Panel, gint Response, gpointer Data) {
        if (Response != GTK_RESPONSE_ACCEPT) return;
        auto* Paths = static_cast<std::vector<std::string>*>(Data);
        Paths->clear();
        GSList* Files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(Panel));
        for (GSList* F = Files; F != nullptr; F = F->next) Paths->push_back(PanelsTakeString(static_cast<gchar*>(F->data)));
        g_slist_free(Files);
      }),
      &Chosen);
  std::vector<std::string> Paths;
  int32_t Answer = 0;
  for (;;) {
    if (OVPanelRunDialog(GTK_DIALOG(Dialog), Parent, HookKinds[Kind], StartFolder) != GTK_RESPONSE_ACCEPT) break;
    if (Kind != fkSave) {
      Paths = Chosen;
      Answer = Paths.empty() ? 0 : 1;
      break;
    }
    // The chooser does not add the format's type; the name is checked and
    // confirmed as it will be written.
    const std::string Typed = PanelsTakeString(gtk_file_chooser_get_filename(Chooser));
    if (Typed.empty()) continue;
    const std::string Path = OVFileNameWithType(Typed, Formats.AllowedTypes());
    if (g_file_test(Path.c_str(), G_FILE_TEST_EXISTS) && !PanelsConfirmReplace(GTK_DIALOG(Dialog), Path)) continue;
    Paths.push_back(Path);
    Answer = 1;
    break;
  }
  g_signal_handler_disconnect(Dialog, ResponseId);
  if (gpointer PopUp = g_object_get_data(G_OBJECT(Dialog), "OVFormatPopUp"); PopUp != nullptr)
    g_signal_handlers_disconnect_matched(PopUp, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &Formats);
  gtk_widget_destroy(Dialog);
  if (Answer == 1) PanelsKeepFileNames(Params, Paths);
  return Answer;
}

// A colour that is no colour value (not a number, outside 0..1) reads as white.
int32_t PanelsColorValue(const GdkRGBA& Color) {
  for (const double Component : {Color.red, Color.green, Color.blue})
    if (!std::isfinite(Component) || Component < 0 || Component > 1) return 0xFFFFFF;
  return OVColorFromRGBA(Color);
}

bool PanelsReady(const char* Caller) {
  if (!OVIsMainThread()) {
    OVReportAssertion(Caller, __FILE__, __LINE__, "Panels belong to the main thread");
    return false;
  }
  return OVHasDisplay();
}

}  // namespace

int32_t OVRunAlert(OVHandle Parent, CFStringRef Message, CFStringRef Informative, int32_t Type, int32_t Buttons,
                   CFTypeRef Titles) {
  if (!PanelsReady(__func__)) return 0;
  const std::string Info = CFStringGetUTF8Text(Informative);
  return OVAlertRun(OVWindowGetGtkWindow(Parent), CFStringGetUTF8Text(Message),
                    Informative != nullptr ? &Info : nullptr, Type, OVAlertButtonsFor(Buttons, PanelsStrings(Titles)));
}

int32_t OVRunOpenPanel(OVFilePanelParams* Params) { return PanelsRunFilePanel(Params, fkOpen, __func__); }

int32_t OVRunSavePanel(OVFilePanelParams* Params) { return PanelsRunFilePanel(Params, fkSave, __func__); }

int32_t OVRunSelectFolderPanel(OVFilePanelParams* Params) { return PanelsRunFilePanel(Params, fkFolder, __func__); }

int32_t OVRunColorPanel(int64_t* Color) {
  if (Color == nullptr || !PanelsReady(__func__)) return 0;
  GtkWidget* Dialog = gtk_color_chooser_dialog_new("Colors", nullptr);
  GtkColorChooser* Chooser = GTK_COLOR_CHOOSER(Dialog);
  gtk_color_chooser_set_use_alpha(Chooser, FALSE);
  const GdkRGBA Shown = OVColorToRGBA(static_cast<int32_t>(static_cast<uint32_t>(*Color)));
  gtk_color_chooser_set_rgba(Chooser, &Shown);
  // Cancel is not told apart: the colour shown at closing is the answer.
  OVPanelRunDialog(GTK_DIALOG(Dialog), nullptr, pkColorPanel);
  GdkRGBA Closing;
  gtk_color_chooser_get_rgba(Chooser, &Closing);
  gtk_widget_destroy(Dialog);
  *Color = PanelsColorValue(Closing);
  return 1;
}

int32_t OVRunFontPanel(OVFontData* Font) {
  if (Font == nullptr || !PanelsReady(__func__)) return 0;
  GtkWidget* Dialog = gtk_font_chooser_dialog_new("Fonts", nullptr);
  GtkFontChooser* Chooser = GTK_FONT_CHOOSER(Dialog);
  PangoFontDescription* Shown = pango_font_description_new();
  const std::string Family = CFStringGetUTF8Text(Font->name);
  if (!Family.empty()) pango_font_description_set_family(Shown, Family.c_str());
  // Pango sizes are ints of 1/1024 point.
  constexpr int64_t LargestSize = 10000;
  if (Font->size > 0)
    pango_font_description_set_size(Shown, static_cast<gint>(std::min(Font->size, LargestSize)) * PANGO_SCALE);
  pango_font_description_set_weight(Shown, Font->bold != 0 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  gtk_font_chooser_set_font_desc(Chooser, Shown);
  pango_font_description_free(Shown);
  OVPanelRunDialog(GTK_DIALOG(Dialog), nullptr, pkFontPanel);
  PangoFontDescription* Chosen = gtk_font_chooser_get_font_desc(Chooser);
  gtk_widget_destroy(Dialog);
  if (Chosen == nullptr) return 1;
  const char* ChosenFamily = pango_font_description_get_family(Chosen);
  const std::string Name = ChosenFamily != nullptr ? ChosenFamily : "";
  CFStringRef NewName = CFStringCreateWithBytes(Name.data(), Name.size(), kCFStringEncodingUTF8);
  if (NewName != nullptr) {
    if (Font->name != nullptr) CFRelease(Font->name);
    Font->name = NewName;
  }
  if ((pango_font_description_get_set_fields(Chosen) & PANGO_FONT_MASK_SIZE) != 0)
    Font->size = pango_font_description_get_size(Chosen) / PANGO_SCALE;
  // 2 is the platform's bold trait.
  Font->bold = pango_font_description_get_weight(Chosen) >= PANGO_WEIGHT_BOLD ? 2 : 0;
  pango_font_description_free(Chosen);
  return 1;
}
