#include "Cocoa/OVClipboard.h"

#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"

// The CLIPBOARD selection through GTK. The change count steps once for each
// change: at once when this process sets the clipboard (a read right after
// the set sees the new count), and on each owner change that another client
// makes. GTK reports this process's own sets as owner changes too; those
// name a window of this process as the owner and are not counted again.

namespace {

int64_t ClipboardChanges = 0;
// The last text read, kept until the next read.
CFStringHolder ClipboardText;

void (*ClipboardChangeHandler)(void*) = nullptr;
void* ClipboardChangeData = nullptr;
// The idle source of an announcement to come (0: none): changes in a row
// are announced once.
guint ClipboardAnnouncement = 0;

gboolean ClipboardAnnounce(gpointer) {
  ClipboardAnnouncement = 0;
  // The handler reads the clipboard, which runs a nested main loop: never
  // from inside GTK's owner-change emission.
  if (ClipboardChangeHandler != nullptr) ClipboardChangeHandler(ClipboardChangeData);
  return G_SOURCE_REMOVE;
}

void ClipboardOwnerChanged(GtkClipboard*, GdkEvent* Event, gpointer) {
  GdkWindow* Owner = Event->owner_change.owner;
  // A window of this process: GTK's report of an own set, counted already.
  if (Owner != nullptr && gdk_window_get_window_type(Owner) != GDK_WINDOW_FOREIGN) return;
  // Another client took the clipboard, or its owner went away.
  ++ClipboardChanges;
  if (ClipboardChangeHandler != nullptr && ClipboardAnnouncement == 0)
    ClipboardAnnouncement = g_idle_add(&ClipboardAnnounce, nullptr);
}

// The clipboard, watched from the first use on; nullptr without a window server.
GtkClipboard* ClipboardWatched() {
  if (!OVHasDisplay()) return nullptr;
  static GtkClipboard* const Watched = [] {
    GtkClipboard* C = gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
    g_signal_connect(C, "owner-change", G_CALLBACK(ClipboardOwnerChanged), nullptr);
    return C;
  }();
  return Watched;
}

// The formats of one set, in the order offered; the target entries' info
// is the index here.
struct TClipboardData {
  struct TFormat {
    GdkAtom Target;
    std::vector<guchar> Bytes;
  };
  std::vector<TFormat> Formats;
};

void ClipboardGetData(GtkClipboard*, GtkSelectionData* Selection, guint Info, gpointer Owner) {
  const auto* Data = static_cast<const TClipboardData*>(Owner);
  if (Info >= Data->Formats.size()) return;
  const TClipboardData::TFormat& Format = Data->Formats[Info];
  gtk_selection_data_set(Selection, Format.Target, 8, Format.Bytes.data(), static_cast<gint>(Format.Bytes.size()));
}

void ClipboardClearData(GtkClipboard*, gpointer Owner) { delete static_cast<TClipboardData*>(Owner); }

}  // namespace

const char* OVClipboardDataTarget(int32_t Format) {
  switch (Format) {
    case OVClipboardFormatTiff:
      return "image/tiff";
    case OVClipboardFormatPng:
      return "image/png";
    default:
      return nullptr;
  }
}

void OVClipboardSetChangeHandler(void (*Handler)(void* Data), void* Data) {
  ClipboardChangeHandler = Handler;
  ClipboardChangeData = Data;
  ClipboardWatched();  // changes are heard from now on
}

int64_t OVClipboardGetChangeCount() {
  ClipboardWatched();  // counting starts with the first question
  return ClipboardChanges;
}

CFStringRef OVClipboardGetText() {
  ClipboardText.reset();
  GtkClipboard* C = ClipboardWatched();
  if (C == nullptr) return nullptr;
  // Runs a nested main loop until the owner answers (or has gone: nullptr).
  gchar* Text = gtk_clipboard_wait_for_text(C);
  if (Text != nullptr) ClipboardText.reset(CFStringCreateWithBytes(Text, std::strlen(Text), kCFStringEncodingUTF8));
  g_free(Text);
  return ClipboardText.get();
}

bool OVClipboardHasFormat(int32_t Format) {
  GtkClipboard* C = ClipboardWatched();
  return Format == OVClipboardFormatText && C != nullptr && gtk_clipboard_wait_is_text_available(C);
}

void OVClipboardSetText(CFStringRef Text) {
  GtkClipboard* C = ClipboardWatched();
  if (C == nullptr) return;
  const std::string Utf8 = CFStringGetUTF8Text(Text);  // nullptr puts the empty text
  gtk_clipboard_set_text(C, Utf8.data(), static_cast<gint>(Utf8.size()));
  ++ClipboardChanges;
}

bool OVClipboardSetData(int32_t Format, const void* Data, int64_t Size) {
  const OVClipboardItem Item{Format, Data, Size};
  return OVClipboardSetItems(&Item, 1);
}

bool OVClipboardSetItems(const OVClipboardItem* Items, int32_t Count) {
  GtkClipboard* C = ClipboardWatched();
  if (C == nullptr || Items == nullptr || Count <= 0) return false;
  auto Owned = std::make_unique<TClipboardData>();
  std::vector<GtkTargetEntry> Entries;
  for (int32_t I = 0; I < Count; ++I) {
    const OVClipboardItem& Item = Items[I];
    const char* Target = OVClipboardDataTarget(Item.format);
    if (Target == nullptr || Item.size < 0 || Item.size > G_MAXINT || (Item.data == nullptr && Item.size > 0))
      return false;
    const GdkAtom Atom = gdk_atom_intern_static_string(Target);
    for (const TClipboardData::TFormat& Earlier : Owned->Formats)
      if (Earlier.Target == Atom) return false;
    TClipboardData::TFormat& Format = Owned->Formats.emplace_back();
    Format.Target = Atom;
    if (Item.size > 0)
      Format.Bytes.assign(static_cast<const guchar*>(Item.data), static_cast<const guchar*>(Item.data) + Item.size);
    Entries.push_back(GtkTargetEntry{const_cast<gchar*>(Target), 0, static_cast<guint>(I)});
  }
  // GTK owns the data from a successful set on (ClipboardClearData frees it).
  if (!gtk_clipboard_set_with_data(C, Entries.data(), static_cast<guint>(Entries.size()), &ClipboardGetData,
                                   &ClipboardClearData, Owned.get()))
    return false;
  Owned.release();
  ++ClipboardChanges;
  return true;
}
