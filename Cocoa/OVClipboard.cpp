#include "Cocoa/OVClipboard.h"

#include <gtk/gtk.h>

#include <cstring>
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

void ClipboardOwnerChanged(GtkClipboard*, GdkEvent* Event, gpointer) {
  GdkWindow* Owner = Event->owner_change.owner;
  // A window of this process: GTK's report of an own set, counted already.
  if (Owner != nullptr && gdk_window_get_window_type(Owner) != GDK_WINDOW_FOREIGN) return;
  // Another client took the clipboard, or its owner went away.
  ++ClipboardChanges;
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

struct TClipboardData {
  GdkAtom Target;
  std::vector<guchar> Bytes;
};

void ClipboardGetData(GtkClipboard*, GtkSelectionData* Selection, guint, gpointer Owner) {
  const auto* Data = static_cast<const TClipboardData*>(Owner);
  gtk_selection_data_set(Selection, Data->Target, 8, Data->Bytes.data(), static_cast<gint>(Data->Bytes.size()));
}

void ClipboardClearData(GtkClipboard*, gpointer Owner) { delete static_cast<TClipboardData*>(Owner); }

}  // namespace

const char* OVClipboardDataTarget(int32_t Format) { return Format == OVClipboardFormatTiff ? "image/tiff" : nullptr; }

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
  const char* Target = OVClipboardDataTarget(Format);
  GtkClipboard* C = ClipboardWatched();
  if (Target == nullptr || C == nullptr || Size < 0 || Size > G_MAXINT || (Data == nullptr && Size > 0)) return false;
  auto* Owned = new TClipboardData{gdk_atom_intern_static_string(Target), {}};
  if (Size > 0) Owned->Bytes.assign(static_cast<const guchar*>(Data), static_cast<const guchar*>(Data) + Size);
  const GtkTargetEntry Entry{const_cast<gchar*>(Target), 0, 0};
  if (!gtk_clipboard_set_with_data(C, &Entry, 1, &ClipboardGetData, &ClipboardClearData, Owned)) {
    delete Owned;
    return false;
  }
  ++ClipboardChanges;
  return true;
}
