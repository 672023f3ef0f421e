#include "platform/vcl/Themes.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "platform/graphics/Graphics.h"

// Each element is drawn as the toolkit draws the widget part it stands for,
// from style contexts built along the CSS node path of that part (a window,
// then the widget's nodes), with the element's state on the nodes the theme
// styles by state:
// - tool-bar button: window > box.linked > button, one of one, two or three
//   siblings so that the theme joins it to its neighbours;
// - track: window > scale > contents > trough;
// - thumb: window > scale > contents > trough > slider, the scale marked
//   before or after for thumbs that point (the theme's pointed sliders);
// - header item: window > treeview.view > header > button.

namespace {

// The contexts of one path, parents first; each holds its parent.
class TThemesPath {
public:
  TThemesPath() = default;
  TThemesPath(const TThemesPath&) = delete;
  TThemesPath& operator=(const TThemesPath&) = delete;
  ~TThemesPath() {
    for (auto It = FContexts.rbegin(); It != FContexts.rend(); ++It) g_object_unref(*It);
  }

  // Appends a node Name with Classes; Position of Siblings nodes of that
  // name (Siblings 0: a node without siblings).
  void Add(const char* Name, std::initializer_list<const char*> Classes, GtkStateFlags State, int Position = 0,
           int Siblings = 0) {
    GtkStyleContext* Parent = FContexts.empty() ? nullptr : FContexts.back();
    GtkWidgetPath* Path = Parent != nullptr ? gtk_widget_path_copy(gtk_style_context_get_path(Parent)) : gtk_widget_path_new();
    if (Siblings > 0) {
      GtkWidgetPath* Row = gtk_widget_path_new();
      for (int I = 0; I < Siblings; ++I) {
        gtk_widget_path_append_type(Row, G_TYPE_NONE);
        gtk_widget_path_iter_set_object_name(Row, -1, Name);
      }
      gtk_widget_path_append_with_siblings(Path, Row, static_cast<guint>(Position));
      gtk_widget_path_unref(Row);
    } else {
      gtk_widget_path_append_type(Path, G_TYPE_NONE);
      gtk_widget_path_iter_set_object_name(Path, -1, Name);
    }
    for (const char* Class : Classes) gtk_widget_path_iter_add_class(Path, -1, Class);
    gtk_widget_path_iter_set_state(Path, -1, State);
    GtkStyleContext* Context = gtk_style_context_new();
    gtk_style_context_set_path(Context, Path);
    gtk_style_context_set_parent(Context, Parent);
    gtk_style_context_set_state(Context, State);
    if (FScale > 1) gtk_style_context_set_scale(Context, FScale);
    gtk_widget_path_unref(Path);
    FContexts.push_back(Context);
  }
  GtkStyleContext* Last() const { return FContexts.empty() ? nullptr : FContexts.back(); }
  void SetScale(int Scale) { FScale = Scale; }

private:
  std::vector<GtkStyleContext*> FContexts;
  int FScale = 1;
};

bool ThemesHaveDisplay() { return gdk_display_get_default() != nullptr && gdk_screen_get_default() != nullptr; }

// Builds the path of Details' element; false (nothing built) for a part
// that is no element.
bool ThemesBuildPath(TThemesPath& Path, const TThemedElementDetails& Details) {
  const int32_t Part = Details.Part, State = Details.State;
  switch (Details.Element) {
    case teToolBar: {
      if (Part != 1 || State < 1 || State > 6) return false;
      static const GtkStateFlags States[] = {
          GTK_STATE_FLAG_NORMAL,
          GTK_STATE_FLAG_PRELIGHT,
          GtkStateFlags(GTK_STATE_FLAG_ACTIVE | GTK_STATE_FLAG_PRELIGHT),
          GTK_STATE_FLAG_INSENSITIVE,
          GTK_STATE_FLAG_CHECKED,
          GtkStateFlags(GTK_STATE_FLAG_CHECKED | GTK_STATE_FLAG_PRELIGHT)};
      const GtkStateFlags Backdrop =
          Details.Options.Contains(teoFormActive) ? GTK_STATE_FLAG_NORMAL : GTK_STATE_FLAG_BACKDROP;
      const bool Left = Details.Options.Contains(teoJoinedLeft), Right = Details.Options.Contains(teoJoinedRight);
      const int Siblings = 1 + (Left ? 1 : 0) + (Right ? 1 : 0);
      Path.Add("window", {"background"}, Backdrop);
      Path.Add("box", {"linked", "horizontal"}, Backdrop);
      Path.Add("button", {}, GtkStateFlags(States[State - 1] | Backdrop), Left ? 1 : 0, Siblings);
      return true;
    }
    case teTrackBar: {
      if (Part < 1 || Part > 8 || State < 1 || State > 5) return false;
      const bool Vertical = Part == 2 || Part == 6 || Part == 7 || Part == 8;
      const char* Orientation = Vertical ? "vertical" : "horizontal";
      // Marks before (above, left) make a thumb point there; after, the
      // other way.
      const char* Marks = Part == 5 || Part == 7 ? "marks-before" : Part == 4 || Part == 8 ? "marks-after" : nullptr;
      const GtkStateFlags Disabled = Part >= 3 && State == 5 ? GTK_STATE_FLAG_INSENSITIVE : GTK_STATE_FLAG_NORMAL;
      const GtkStateFlags Focused = Part >= 3 && State == 4 ? GTK_STATE_FLAG_FOCUSED : GTK_STATE_FLAG_NORMAL;
      Path.Add("window", {"background"}, GTK_STATE_FLAG_NORMAL);
      if (Marks != nullptr)
        Path.Add("scale", {Orientation, Marks}, GtkStateFlags(Disabled | Focused));
      else
        Path.Add("scale", {Orientation}, GtkStateFlags(Disabled | Focused));
      Path.Add("contents", {}, Disabled);
      Path.Add("trough", {}, Disabled);
      if (Part >= 3) {
        static const GtkStateFlags States[] = {GTK_STATE_FLAG_NORMAL, GTK_STATE_FLAG_PRELIGHT,
                                               GtkStateFlags(GTK_STATE_FLAG_ACTIVE | GTK_STATE_FLAG_PRELIGHT),
                                               GTK_STATE_FLAG_NORMAL, GTK_STATE_FLAG_INSENSITIVE};
        Path.Add("slider", {}, States[State - 1]);
      }
      return true;
    }
    case teHeader: {
      if (Part != 1 || State < 1 || State > 3) return false;
      static const GtkStateFlags States[] = {GTK_STATE_FLAG_NORMAL, GTK_STATE_FLAG_PRELIGHT,
                                             GtkStateFlags(GTK_STATE_FLAG_ACTIVE | GTK_STATE_FLAG_PRELIGHT)};
      Path.Add("window", {"background"}, GTK_STATE_FLAG_NORMAL);
      Path.Add("treeview", {"view"}, GTK_STATE_FLAG_NORMAL);
      Path.Add("header", {}, GTK_STATE_FLAG_NORMAL);
      Path.Add("button", {}, States[State - 1], 0, 1);
      return true;
    }
  }
  return false;
}

int ThemesScaleOf(const TCanvas& Canvas) {
  const double Scale = Canvas.GetBackingScaleFactor();
  return std::isfinite(Scale) && Scale >= 2 ? static_cast<int>(std::lround(std::min(Scale, 8.0))) : 1;
}

}  // namespace

bool TThemeServices::GetThemesEnabled() const { return ThemesHaveDisplay(); }

TThemedElementDetails TThemeServices::GetElementDetails(TThemedToolBar Detail) const {
  TThemedElementDetails Result;
  Result.Element = teToolBar;
  if (Detail >= ttbButtonNormal) {
    Result.Part = 1;
    Result.State = Detail - ttbButtonNormal + 1;
  }
  Result.Options.Include(teoFormActive);
  return Result;
}

TThemedElementDetails TThemeServices::GetElementDetails(TThemedTrackBar Detail) const {
  TThemedElementDetails Result;
  Result.Element = teTrackBar;
  if (Detail == ttbTrack || Detail == ttbTrackVert) {
    Result.Part = Detail == ttbTrack ? 1 : 2;
    Result.State = 1;
  } else if (Detail >= ttbThumbNormal) {
    const int32_t Offset = Detail - ttbThumbNormal;
    Result.Part = 3 + Offset / 5;
    Result.State = 1 + Offset % 5;
  }
  return Result;
}

TThemedElementDetails TThemeServices::GetElementDetails(TThemedHeader Detail) const {
  TThemedElementDetails Result;
  Result.Element = teHeader;
  if (Detail >= thHeaderItemNormal) {
    Result.Part = 1;
    Result.State = Detail - thHeaderItemNormal + 1;
  }
  return Result;
}

void TThemeServices::DrawElement(TCanvas& Canvas, const TThemedElementDetails& Details, const TRect& R,
                                 const TRect* ClipRect) const {
  if (R.Width() <= 0 || R.Height() <= 0 || !ThemesHaveDisplay()) return;
  TThemesPath Path;
  Path.SetScale(ThemesScaleOf(Canvas));
  if (!ThemesBuildPath(Path, Details)) return;
  GtkStyleContext* Context = Path.Last();
  Canvas.DrawWithContext([&](_cairo* Cairo) {
    cairo_save(Cairo);
    // Shadows and glows of the theme stay inside the element too.
    cairo_rectangle(Cairo, R.Left, R.Top, R.Width(), R.Height());
    cairo_clip(Cairo);
    if (ClipRect != nullptr) {
      cairo_rectangle(Cairo, ClipRect->Left, ClipRect->Top, ClipRect->Width(), ClipRect->Height());
      cairo_clip(Cairo);
    }
    gtk_render_background(Context, Cairo, R.Left, R.Top, R.Width(), R.Height());
    gtk_render_frame(Context, Cairo, R.Left, R.Top, R.Width(), R.Height());
    cairo_restore(Cairo);
  });
}

void TThemeServices::DrawElement(void* DC, const TThemedElementDetails& Details, const TRect& R,
                                 const TRect* ClipRect) const {
  if (TCanvas* Canvas = TCanvas::FindCanvas(DC)) DrawElement(*Canvas, Details, R, ClipRect);
}

TRect TThemeServices::GetElementContentRect(TCanvas& Canvas, const TThemedElementDetails& Details,
                                            const TRect& BoundingRect) const {
  if (!ThemesHaveDisplay()) return BoundingRect;
  TThemesPath Path;
  Path.SetScale(ThemesScaleOf(Canvas));
  if (!ThemesBuildPath(Path, Details)) return BoundingRect;
  GtkStyleContext* Context = Path.Last();
  GtkBorder Border{}, Padding{};
  const GtkStateFlags State = gtk_style_context_get_state(Context);
  gtk_style_context_get_border(Context, State, &Border);
  gtk_style_context_get_padding(Context, State, &Padding);
  const TRect& B = BoundingRect;
  // 64 bits: no theme's sizes overflow a rectangle near the limits.
  const int64_t Left = int64_t(B.Left) + Border.left + Padding.left;
  const int64_t Top = int64_t(B.Top) + Border.top + Padding.top;
  const int64_t Right = int64_t(B.Right) - Border.right - Padding.right;
  const int64_t Bottom = int64_t(B.Bottom) - Border.bottom - Padding.bottom;
  // Too small an element keeps an empty content in its middle.
  auto Inside = [](int64_t Low, int64_t High, int32_t From, int32_t To, int32_t& OutLow, int32_t& OutHigh) {
    if (To < From) std::swap(From, To);
    if (Low > High) Low = High = (int64_t(From) + To) / 2;
    OutLow = static_cast<int32_t>(std::clamp<int64_t>(Low, From, To));
    OutHigh = static_cast<int32_t>(std::clamp<int64_t>(High, OutLow, To));
  };
  TRect Result;
  Inside(Left, Right, B.Left, B.Right, Result.Left, Result.Right);
  Inside(Top, Bottom, B.Top, B.Bottom, Result.Top, Result.Bottom);
  return Result;
}

TRect TThemeServices::GetElementContentRect(void* DC, const TThemedElementDetails& Details,
                                            const TRect& BoundingRect) const {
  if (TCanvas* Canvas = TCanvas::FindCanvas(DC)) return GetElementContentRect(*Canvas, Details, BoundingRect);
  return BoundingRect;
}

TThemeServices& ThemeServices() {
  // Stateless and never destroyed: painting during the program end finds it.
  static_assert(std::is_trivially_destructible_v<TThemeServices>, "theme services must outlive the program end");
  static TThemeServices Services;
  return Services;
}
