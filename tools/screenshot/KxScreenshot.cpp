// kx_screenshot: PNGs of every window on the display, for people to look at.
//
//   kx_screenshot OUTDIR FILE.ui        loads one interface file, shows its
//                                          window and waits until idle
//   kx_screenshot OUTDIR -- PROGRAM ARGS   starts PROGRAM and waits until its
//                                          windows stay the same for a while
//
// Then writes OUTDIR/NN-<title>.png for each top-level window (read back from
// the X server, with the window manager's frame) and OUTDIR/screen.png.
// scripts/screenshots runs it under Xvfb + openbox.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/corefoundation/CFString.h"

namespace fs = std::filesystem;

namespace {

// Runs the main loop until nothing is pending and the X server has
// processed every request.
void ShotPumpUntilIdle() {
  for (int Round = 0; Round < 1000; ++Round) {
    gdk_display_sync(gdk_display_get_default());
    if (!g_main_context_pending(nullptr)) return;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
}

// Runs the loop for Milliseconds (an external program's windows are waited
// for by time: its loop is not ours).
void ShotRunFor(int Milliseconds) {
  bool Done = false;
  g_timeout_add(
      static_cast<guint>(Milliseconds),
      [](gpointer Flag) -> gboolean {
        *static_cast<bool*>(Flag) = true;
        return G_SOURCE_REMOVE;
      },
      &Done);
  while (!Done) g_main_context_iteration(nullptr, TRUE);
}

std::string ShotSafeName(std::string Text) {
  for (char& C : Text)
    if (!g_ascii_isalnum(C) && C != '-' && C != '_') C = '_';
  return Text.empty() ? "untitled" : Text.substr(0, 60);
}

std::string ShotTitle(GdkWindow* Window) {
  Display* X = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(Window));
  char* Name = nullptr;
  std::string Title;
  if (XFetchName(X, GDK_WINDOW_XID(Window), &Name) && Name != nullptr) {
    Title = Name;
    XFree(Name);
  }
  return Title;
}

bool ShotSave(GdkWindow* Window, int X, int Y, int Width, int Height, const fs::path& File) {
  GdkPixbuf* Image = gdk_pixbuf_get_from_window(Window, X, Y, Width, Height);
  if (Image == nullptr) return false;
  GError* Error = nullptr;
  const bool Saved = gdk_pixbuf_save(Image, File.c_str(), "png", &Error, nullptr) != FALSE;
  if (!Saved) std::fprintf(stderr, "kx_screenshot: %s: %s\n", File.c_str(), Error != nullptr ? Error->message : "?");
  if (Error != nullptr) g_error_free(Error);
  g_object_unref(Image);
  return Saved;
}

// The mapped top-level windows, bottom to top, as the window manager stacks
// them; each is saved with its frame (a region of the root window).
int ShotAll(const fs::path& Folder) {
  GdkScreen* Screen = gdk_screen_get_default();
  GdkWindow* Root = gdk_screen_get_root_window(Screen);
  int Count = 0, Index = 0;
  GList* Stack = gdk_screen_get_window_stack(Screen);
  for (GList* L = Stack; L != nullptr; L = L->next) {
    auto* Window = static_cast<GdkWindow*>(L->data);
    if (gdk_window_is_viewable(Window)) {
      GdkRectangle Frame;
      gdk_window_get_frame_extents(Window, &Frame);
      char Prefix[16];
      std::snprintf(Prefix, sizeof Prefix, "%02d-", ++Index);
      const fs::path File = Folder / (Prefix + ShotSafeName(ShotTitle(Window)) + ".png");
      if (Frame.width > 0 && Frame.height > 0 && ShotSave(Root, Frame.x, Frame.y, Frame.width, Frame.height, File)) {
        std::printf("%s\n", File.c_str());
        ++Count;
      }
    }
    g_object_unref(Window);
  }
  g_list_free(Stack);
  const fs::path Whole = Folder / "screen.png";
  if (ShotSave(Root, 0, 0, gdk_window_get_width(Root), gdk_window_get_height(Root), Whole))
    std::printf("%s\n", Whole.c_str());
  return Count;
}

// The interface file goes into the bundle's Resources (the folder of this
// executable), where the framework looks for interface files by name.
OVHandle ShotLoadInterface(const fs::path& File) {
  std::error_code Error;
  const fs::path Resources = fs::read_symlink("/proc/self/exe", Error).parent_path() / "Resources";
  fs::create_directories(Resources, Error);
  fs::copy_file(File, Resources / File.filename(), fs::copy_options::overwrite_existing, Error);
  if (Error) {
    std::fprintf(stderr, "kx_screenshot: cannot install %s: %s\n", File.c_str(), Error.message().c_str());
    return nullptr;
  }
  const std::string Name = File.stem().string();
  // A binder without outlets: the window is only looked at.
  OVFormBinderRegister(("OVFormBinder_" + Name).c_str(), nullptr, 0);
  CFStringHolder Text(CFStringCreateWithBytes(Name.data(), Name.size(), kCFStringEncodingUTF8));
  OVHandle Window = OVWindowCreateFromNib(Text.get());
  if (Window == nullptr) return nullptr;
  const int32_t Visible = 1;
  OVObjectSetProp(Window, prWindowVisible, 0, &Visible, sizeof Visible);
  return Window;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 3) {
    std::fprintf(stderr, "usage: %s OUTDIR FILE.ui | %s OUTDIR -- PROGRAM [ARGS...]\n", Argv[0], Argv[0]);
    return 2;
  }
  const fs::path Folder = Argv[1];
  std::error_code Error;
  fs::create_directories(Folder, Error);
  OVHandle App = OVApplicationCreate();
  if (gdk_display_get_default() == nullptr) {
    std::fprintf(stderr, "kx_screenshot: no display\n");
    return 1;
  }
  OVHandle Window = nullptr;
  GPid Child = 0;
  if (std::strcmp(Argv[2], "--") == 0) {
    if (Argc < 4) return 2;
    GError* SpawnError = nullptr;
    if (!g_spawn_async(nullptr, Argv + 3, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &Child, &SpawnError)) {
      std::fprintf(stderr, "kx_screenshot: %s\n", SpawnError->message);
      g_error_free(SpawnError);
      return 1;
    }
    // Its windows are settled when the stack has not changed for a second
    // (at most 20 seconds).
    int Stable = 0, Last = -1;
    for (int Waited = 0; Waited < 20000 && Stable < 4; Waited += 250) {
      ShotRunFor(250);
      GList* Stack = gdk_screen_get_window_stack(gdk_screen_get_default());
      const int Count = static_cast<int>(g_list_length(Stack));
      g_list_free_full(Stack, g_object_unref);
      Stable = Count == Last && Count > 0 ? Stable + 1 : 0;
      Last = Count;
    }
  } else {
    Window = ShotLoadInterface(Argv[2]);
    if (Window == nullptr) {
      std::fprintf(stderr, "kx_screenshot: %s made no window\n", Argv[2]);
      return 1;
    }
    ShotRunFor(300);  // the window manager frames and places it
    ShotPumpUntilIdle();
  }
  const int Count = ShotAll(Folder);
  if (Child != 0) {
    kill(Child, SIGTERM);
    g_spawn_close_pid(Child);
  }
  if (Window != nullptr) OVObjectDispose(Window);
  OVObjectDispose(App);
  return Count > 0 ? 0 : 1;
}
