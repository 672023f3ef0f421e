#include "Cocoa/OVFrameView.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

// The container keeps its children in a vector in z order (bottom first).
// Each child remembers its current frame and its reference: the frame as
// last set and the view's size at that moment (unknown while the view has
// no size yet). Every size change of the view recomputes the current frames
// from the references, so rounding and clamping never accumulate.
//
// Having no GdkWindow, the view allocates its children in the coordinates of
// the window it draws into (its own allocation's origin plus the frame) and
// draws them through GtkContainer's default, which walks them in z order.
// Children with GdkWindows of their own (event windows of buttons, entries,
// drawing areas) are stacked in the same order, so clicks reach the child
// drawn on top. Windowless children above a windowed one are drawn again
// into its window after it drew (FrameViewChildDrawn); its draw handlers
// must let the draw go on (return FALSE), as those of the controls do.

namespace {

struct TFrameViewChild {
  GtkWidget* Widget = nullptr;
  OVAutoresizing Geometry;
  gulong MapHandler = 0;
  gulong DrawHandler = 0;
  // Added without a frame: the size follows the child's natural size (asked
  // again at each allocation: before the child is in a window its style is
  // not known yet) until a frame is set.
  bool NaturalSize = false;
  // Added without a frame, the axes that no frame has set since: they take
  // the natural size when the frame is first needed (read, resized with
  // the view or allocated), not at the add. GtkBuilder adds every child
  // before its parents are in a window, where the measure would compute
  // styles (and load the theme's pictures) only for them to be computed
  // again, and the file's packing sets the frame right after.
  bool UnmeasuredWidth = false;
  bool UnmeasuredHeight = false;
};

struct TFrameViewData {
  std::vector<TFrameViewChild> Children;  // z order, last on top
  CGSize Size{};
  bool HasSize = false;
  bool Mapping = false;    // inside the view's own map: the children's stacking is set once after it
  bool Allocated = false;  // GTK has allocated the view: its allocation's origin is where children go
  // Size was given for an allocation to come (OVFrameViewHoldSize): an
  // allocation of another size leaves it until one of it comes or the
  // holder lets go.
  bool Held = false;
};

struct TFrameView {
  GtkContainer Parent;
  TFrameViewData* Data;
};

struct TFrameViewClass {
  GtkContainerClass Parent;
};

enum : guint { FrameViewPropX = 1, FrameViewPropY, FrameViewPropWidth, FrameViewPropHeight, FrameViewPropMask };

GType FrameViewType = 0;
gpointer FrameViewParentClass = nullptr;
// Windows being laid out (OVFrameViewLayoutScope), nested or not.
int FrameViewLayoutDepth = 0;

TFrameViewData* FrameViewDataOf(GtkWidget* View) {
  if (!OVIsFrameView(View)) return nullptr;
  return reinterpret_cast<TFrameView*>(View)->Data;
}

TFrameViewChild* FrameViewFind(TFrameViewData* Data, GtkWidget* Child) {
  if (Data == nullptr) return nullptr;
  for (TFrameViewChild& C : Data->Children)
    if (C.Widget == Child) return &C;
  return nullptr;
}

bool FrameViewSameSize(CGSize A, CGSize B) { return A.width == B.width && A.height == B.height; }

const CGSize* FrameViewSizeOf(const TFrameViewData* Data) { return Data->HasSize ? &Data->Size : nullptr; }

bool FrameViewUnmeasured(const TFrameViewChild& C) { return C.UnmeasuredWidth || C.UnmeasuredHeight; }

// Gives the axes of Child's frame that wait for it the child's natural size.
void FrameViewMeasure(TFrameViewData* Data, GtkWidget* Child) {
  TFrameViewChild* C = FrameViewFind(Data, Child);
  if (C == nullptr || !FrameViewUnmeasured(*C)) return;
  GtkRequisition Natural{0, 0};
  gtk_widget_get_preferred_size(Child, nullptr, &Natural);
  // Looked up again: the measure's handlers may change the list.
  C = FrameViewFind(Data, Child);
  if (C == nullptr || !FrameViewUnmeasured(*C)) return;
  CGRect Frame = C->Geometry.frame();
  if (C->UnmeasuredWidth) Frame.size.width = Natural.width;
  if (C->UnmeasuredHeight) Frame.size.height = Natural.height;
  C->UnmeasuredWidth = C->UnmeasuredHeight = false;
  C->Geometry.setFrame(Frame, FrameViewSizeOf(Data));
}

void FrameViewMeasureAll(TFrameViewData* Data) {
  std::vector<GtkWidget*> Waiting;
  for (const TFrameViewChild& C : Data->Children)
    if (FrameViewUnmeasured(C)) Waiting.push_back(C.Widget);
  for (GtkWidget* Child : Waiting) FrameViewMeasure(Data, Child);
}

void FrameViewResize(TFrameViewData* Data, CGSize Size) {
  // Autoresizing starts from the frames the children had at the old size.
  FrameViewMeasureAll(Data);
  Data->Size = Size;
  Data->HasSize = true;
  for (TFrameViewChild& C : Data->Children) {
    C.Geometry.parentResized(Size);
    // A child frame view takes its new size at once too, as with a frame
    // set on it (OVFrameViewSetChildFrame): frames set on its children
    // before GTK allocates it are set for that size.
    TFrameViewData* Inner = FrameViewDataOf(C.Widget);
    if (Inner != nullptr && Inner->HasSize && !FrameViewSameSize(Inner->Size, C.Geometry.frame().size))
      FrameViewResize(Inner, C.Geometry.frame().size);
  }
}

// Pixel rectangle of a frame: the edges are rounded, so that neighbours that
// touch in frame coordinates touch on the screen.
GtkAllocation FrameViewPixels(const GtkAllocation& Own, CGRect Frame) {
  const long Left = std::lround(Frame.origin.x);
  const long Top = std::lround(Frame.origin.y);
  const long Right = std::lround(Frame.origin.x + Frame.size.width);
  const long Bottom = std::lround(Frame.origin.y + Frame.size.height);
  GtkAllocation A;
  A.x = Own.x + static_cast<int>(Left);
  A.y = Own.y + static_cast<int>(Top);
  A.width = static_cast<int>(std::max(0L, Right - Left));
  A.height = static_cast<int>(std::max(0L, Bottom - Top));
  return A;
}

// --- stacking of the children's own windows ---------------------------------------------------

// Raises the GdkWindows that belong to the children (their own and those of
// windowless descendants, all children of the window the view draws into) so
// that their stacking follows the z order. Nothing is raised when the order
// is right already.
void FrameViewSyncStacking(GtkWidget* View) {
  TFrameViewData* Data = FrameViewDataOf(View);
  if (Data == nullptr || !gtk_widget_get_realized(View) || Data->Children.empty()) return;
  GdkWindow* Parent = gtk_widget_get_window(View);
  if (Parent == nullptr) return;
  std::unordered_map<GtkWidget*, size_t> Index;
  Index.reserve(Data->Children.size());
  for (size_t I = 0; I < Data->Children.size(); ++I) Index.emplace(Data->Children[I].Widget, I);
  // peek_children lists the topmost window first; collected bottom first.
  std::vector<std::pair<size_t, GdkWindow*>> Windows;
  GList* List = gdk_window_peek_children(Parent);
  for (GList* L = g_list_last(List); L != nullptr; L = L->prev) {
    gpointer Owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(L->data), &Owner);
    // The direct child of the view that the window's widget is or lies in.
    GtkWidget* W = Owner != nullptr && GTK_IS_WIDGET(Owner) ? GTK_WIDGET(Owner) : nullptr;
    while (W != nullptr && gtk_widget_get_parent(W) != View) W = gtk_widget_get_parent(W);
    if (W == nullptr) continue;
    auto Found = Index.find(W);
    if (Found != Index.end()) Windows.emplace_back(Found->second, GDK_WINDOW(L->data));
  }
  const auto ByIndex = [](const auto& A, const auto& B) { return A.first < B.first; };
  if (std::is_sorted(Windows.begin(), Windows.end(), ByIndex)) return;
  std::stable_sort(Windows.begin(), Windows.end(), ByIndex);
  for (const auto& Entry : Windows) gdk_window_raise(Entry.second);
}

// A child mapped on its own (shown later, or put below a sibling) may have
// made or shown its windows above children that lie over it.
void FrameViewChildMapped(GtkWidget* Child, gpointer) {
  GtkWidget* View = gtk_widget_get_parent(Child);
  TFrameViewData* Data = FrameViewDataOf(View);
  if (Data != nullptr && !Data->Mapping) FrameViewSyncStacking(View);
}

// A child with a GdkWindow of its own (a drawing area) covers whatever its
// parent window shows in its area, and windowless siblings draw into that
// parent window: one above it in z order would be hidden where they
// overlap. So after such a child drew, the windowless siblings above it
// that overlap it are drawn again into its window, in z order. (A windowed
// sibling higher up still covers them both, as its own window does.) Their
// redraws reach this window: GTK invalidates a windowless widget's area in
// the parent window together with the child windows there.
gboolean FrameViewChildDrawn(GtkWidget* Child, cairo_t* Cairo, gpointer) {
  GtkWidget* View = gtk_widget_get_parent(Child);
  TFrameViewData* Data = FrameViewDataOf(View);
  GdkWindow* Own = gtk_widget_get_window(Child);
  if (Data == nullptr || !gtk_widget_get_has_window(Child) || Own == nullptr ||
      !gtk_cairo_should_draw_window(Cairo, Own))
    return FALSE;
  auto It = std::find_if(Data->Children.begin(), Data->Children.end(),
                         [Child](const TFrameViewChild& C) { return C.Widget == Child; });
  if (It == Data->Children.end()) return FALSE;
  GtkAllocation Under;
  gtk_widget_get_allocation(Child, &Under);
  std::vector<GtkWidget*> Over;
  for (++It; It != Data->Children.end(); ++It) {
    GtkWidget* W = It->Widget;
    if (gtk_widget_get_has_window(W) || !gtk_widget_is_drawable(W)) continue;
    GtkAllocation A;
    gtk_widget_get_allocation(W, &A);
    if (gdk_rectangle_intersect(&Under, &A, nullptr)) Over.push_back(W);
  }
  for (GtkWidget* W : Over) {
    GtkAllocation A;
    gtk_widget_get_allocation(W, &A);
    cairo_save(Cairo);
    cairo_translate(Cairo, A.x - Under.x, A.y - Under.y);
    cairo_rectangle(Cairo, 0, 0, A.width, A.height);
    cairo_clip(Cairo);
    // The draw signal itself, as gtk_widget_draw emits it: a sibling whose
    // new allocation is still queued (a relayout between two frames) is
    // drawn at the allocation it has, where gtk_widget_draw would refuse
    // with a critical warning; its own redraw follows its allocation.
    gboolean Done = FALSE;
    g_signal_emit_by_name(W, "draw", Cairo, &Done);
    cairo_restore(Cairo);
  }
  return FALSE;
}

// --- GtkWidget ----------------------------------------------------------------------------------

GtkSizeRequestMode FrameViewRequestMode(GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }

// The view asks for no space: whoever holds it (a window's content box, a
// box, a tab page, a scroll view's document size) decides its size, and
// children placed outside it never grow a window.
void FrameViewPreferredSize(GtkWidget*, gint* Minimum, gint* Natural) {
  *Minimum = 0;
  *Natural = 0;
}

// Allocates a visible child at its frame within the view's allocation Own.
// The child's handlers may change the list of children: C is not used after.
void FrameViewAllocateChild(TFrameViewData* Data, TFrameViewChild& C, const GtkAllocation& Own) {
  // GTK allocates only what it measured first.
  GtkRequisition Minimum, Natural;
  gtk_widget_get_preferred_size(C.Widget, &Minimum, &Natural);
  if (FrameViewUnmeasured(C)) {
    CGRect Frame = C.Geometry.frame();
    if (C.UnmeasuredWidth) Frame.size.width = Natural.width;
    if (C.UnmeasuredHeight) Frame.size.height = Natural.height;
    C.UnmeasuredWidth = C.UnmeasuredHeight = false;
    C.Geometry.setFrame(Frame, &Data->Size);
  }
  if (C.NaturalSize) {
    CGRect Frame = C.Geometry.frame();
    Frame.size = CGSize{double(Natural.width), double(Natural.height)};
    C.Geometry.setFrame(Frame, &Data->Size);
  }
  // A frame smaller than the child's minimum (the theme's sizes: a check
  // mark, a tab, a scroll bar's knob) grows to it, from its top-left
  // corner; the frame itself, which the program reads back and
  // autoresizing starts from, stays as set.
  GtkAllocation A = FrameViewPixels(Own, C.Geometry.frame());
  A.width = std::max(A.width, Minimum.width);
  // A child whose height follows its width (a wrapping label) needs the
  // height of the width it gets: its minimum height is that of its minimum
  // width, a word a line.
  int MinimumHeight = Minimum.height;
  if (gtk_widget_get_request_mode(C.Widget) == GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
    gtk_widget_get_preferred_height_for_width(C.Widget, A.width, &MinimumHeight, nullptr);
  A.height = std::max(A.height, MinimumHeight);
  gtk_widget_size_allocate(C.Widget, &A);
}

// The view's children are to be allocated again. While a window is laid
// out, GTK would forget the request: each widget it lays out clears its
// marks of pending allocations when its own allocation ends, also the marks
// a handler of that allocation's size events set in the meantime, and a
// mark left on the view then keeps later requests from reaching the window
// at all. Asked then, the request waits until the layout is over.
void FrameViewQueueAllocate(GtkWidget* View) {
  if (FrameViewLayoutDepth == 0) {
    gtk_widget_queue_allocate(View);
    return;
  }
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer Data) -> gboolean {
        gtk_widget_queue_allocate(GTK_WIDGET(Data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(View), g_object_unref);
}

// The view's size ahead of its allocation (OVFrameViewSetSize); Queue false
// when the caller allocates the view itself.
void FrameViewSetSize(GtkWidget* View, CGSize Size, bool Queue) {
  TFrameViewData* Data = FrameViewDataOf(View);
  if (Data == nullptr) return;
  Size.width = std::max(0.0, Size.width);
  Size.height = std::max(0.0, Size.height);
  if (Data->HasSize && FrameViewSameSize(Size, Data->Size)) return;
  FrameViewResize(Data, Size);
  if (Queue) FrameViewQueueAllocate(View);
}

void FrameViewSizeAllocate(GtkWidget* View, GtkAllocation* Allocation) {
  gtk_widget_set_allocation(View, Allocation);
  TFrameViewData* Data = FrameViewDataOf(View);
  Data->Allocated = true;
  const CGSize Size{double(Allocation->width), double(Allocation->height)};
  if (Data->Held && Data->HasSize && !FrameViewSameSize(Size, Data->Size)) {
    // An allocation of the size before the one held (the window relaid for
    // another reason before its new frame came): the children stay placed
    // for the size to come, and the program's view of them holds.
  } else {
    Data->Held = false;
    if (!Data->HasSize || !FrameViewSameSize(Size, Data->Size)) FrameViewResize(Data, Size);
  }
  // By index: a child's handlers may add or remove children.
  for (size_t I = 0; I < Data->Children.size(); ++I)
    if (gtk_widget_get_visible(Data->Children[I].Widget)) FrameViewAllocateChild(Data, Data->Children[I], *Allocation);
}

void FrameViewMap(GtkWidget* View) {
  TFrameViewData* Data = FrameViewDataOf(View);
  Data->Mapping = true;
  GTK_WIDGET_CLASS(FrameViewParentClass)->map(View);
  Data->Mapping = false;
  FrameViewSyncStacking(View);
}

// --- GtkContainer ---------------------------------------------------------------------------------

// A child added without a frame (gtk_container_add, an interface file's
// <child> before its <packing>) starts at the origin at its natural size.
void FrameViewAdd(GtkContainer* Container, GtkWidget* Child) {
  OVFrameViewPut(GTK_WIDGET(Container), Child, CGRect{});
  TFrameViewChild* C = FrameViewFind(FrameViewDataOf(GTK_WIDGET(Container)), Child);
  if (C == nullptr) return;
  C->NaturalSize = true;
  C->UnmeasuredWidth = C->UnmeasuredHeight = true;
}

void FrameViewRemove(GtkContainer* Container, GtkWidget* Child) {
  TFrameViewData* Data = FrameViewDataOf(GTK_WIDGET(Container));
  auto It = std::find_if(Data->Children.begin(), Data->Children.end(),
                         [Child](const TFrameViewChild& C) { return C.Widget == Child; });
  if (It == Data->Children.end()) return;
  if (It->MapHandler != 0) g_signal_handler_disconnect(Child, It->MapHandler);
  if (It->DrawHandler != 0) g_signal_handler_disconnect(Child, It->DrawHandler);
  Data->Children.erase(It);
  // Unparenting redraws the area the child covered.
  gtk_widget_unparent(Child);
}

// The callback may remove children (a container's destruction destroys
// them one by one): it walks a referenced copy and skips those gone.
void FrameViewForall(GtkContainer* Container, gboolean, GtkCallback Callback, gpointer CallbackData) {
  TFrameViewData* Data = FrameViewDataOf(GTK_WIDGET(Container));
  if (Data == nullptr || Data->Children.empty()) return;
  std::vector<GtkWidget*> Widgets;
  Widgets.reserve(Data->Children.size());
  for (const TFrameViewChild& C : Data->Children) Widgets.push_back(GTK_WIDGET(g_object_ref(C.Widget)));
  for (GtkWidget* W : Widgets)
    if (gtk_widget_get_parent(W) == GTK_WIDGET(Container)) Callback(W, CallbackData);
  for (GtkWidget* W : Widgets) g_object_unref(W);
}

GType FrameViewChildType(GtkContainer*) { return GTK_TYPE_WIDGET; }

void FrameViewSetChildProperty(GtkContainer* Container, GtkWidget* Child, guint Id, const GValue* Value,
                               GParamSpec* Spec) {
  GtkWidget* View = GTK_WIDGET(Container);
  TFrameViewChild* C = FrameViewFind(FrameViewDataOf(View), Child);
  if (C == nullptr) return;
  if (Id == FrameViewPropMask) {
    OVFrameViewSetChildMask(View, Child, g_value_get_uint(Value));
    return;
  }
  CGRect Frame = C->Geometry.frame();
  const double V = g_value_get_double(Value);
  // The axes this property does not set keep waiting for the natural size.
  const bool UnmeasuredWidth = C->UnmeasuredWidth && Id != FrameViewPropWidth;
  const bool UnmeasuredHeight = C->UnmeasuredHeight && Id != FrameViewPropHeight;
  switch (Id) {
    case FrameViewPropX:
      Frame.origin.x = V;
      break;
    case FrameViewPropY:
      Frame.origin.y = V;
      break;
    case FrameViewPropWidth:
      Frame.size.width = V;
      break;
    case FrameViewPropHeight:
      Frame.size.height = V;
      break;
    default:
      GTK_CONTAINER_WARN_INVALID_CHILD_PROPERTY_ID(Container, Id, Spec);
      return;
  }
  // A position alone keeps the natural size.
  const bool Natural = C->NaturalSize && (Id == FrameViewPropX || Id == FrameViewPropY);
  OVFrameViewSetChildFrame(View, Child, Frame);
  C = FrameViewFind(FrameViewDataOf(View), Child);
  if (C == nullptr) return;
  C->NaturalSize = Natural;
  C->UnmeasuredWidth = UnmeasuredWidth;
  C->UnmeasuredHeight = UnmeasuredHeight;
}

void FrameViewGetChildProperty(GtkContainer* Container, GtkWidget* Child, guint Id, GValue* Value, GParamSpec* Spec) {
  FrameViewMeasure(FrameViewDataOf(GTK_WIDGET(Container)), Child);
  TFrameViewChild* C = FrameViewFind(FrameViewDataOf(GTK_WIDGET(Container)), Child);
  if (C == nullptr) return;
  switch (Id) {
    case FrameViewPropX:
      g_value_set_double(Value, C->Geometry.frame().origin.x);
      break;
    case FrameViewPropY:
      g_value_set_double(Value, C->Geometry.frame().origin.y);
      break;
    case FrameViewPropWidth:
      g_value_set_double(Value, C->Geometry.frame().size.width);
      break;
    case FrameViewPropHeight:
      g_value_set_double(Value, C->Geometry.frame().size.height);
      break;
    case FrameViewPropMask:
      g_value_set_uint(Value, C->Geometry.mask());
      break;
    default:
      GTK_CONTAINER_WARN_INVALID_CHILD_PROPERTY_ID(Container, Id, Spec);
  }
}

// --- the type --------------------------------------------------------------------------------------

void FrameViewFinalize(GObject* Object) {
  delete reinterpret_cast<TFrameView*>(Object)->Data;
  G_OBJECT_CLASS(FrameViewParentClass)->finalize(Object);
}

void FrameViewInstallCoordinate(GtkContainerClass* Class, guint Id, const char* Name, const char* Blurb) {
  gtk_container_class_install_child_property(
      Class, Id, g_param_spec_double(Name, Name, Blurb, -G_MAXDOUBLE, G_MAXDOUBLE, 0, G_PARAM_READWRITE));
}

void FrameViewClassInit(gpointer ClassPointer, gpointer) {
  FrameViewParentClass = g_type_class_peek_parent(ClassPointer);
  G_OBJECT_CLASS(ClassPointer)->finalize = FrameViewFinalize;
  auto* Widget = GTK_WIDGET_CLASS(ClassPointer);
  Widget->get_request_mode = FrameViewRequestMode;
  Widget->get_preferred_width = FrameViewPreferredSize;
  Widget->get_preferred_height = FrameViewPreferredSize;
  Widget->size_allocate = FrameViewSizeAllocate;
  Widget->map = FrameViewMap;
  // The stylesheet's rules select the widgets inside frame views by this name.
  gtk_widget_class_set_css_name(Widget, "ovframeview");
  auto* Container = GTK_CONTAINER_CLASS(ClassPointer);
  Container->add = FrameViewAdd;
  Container->remove = FrameViewRemove;
  Container->forall = FrameViewForall;
  Container->child_type = FrameViewChildType;
  Container->set_child_property = FrameViewSetChildProperty;
  Container->get_child_property = FrameViewGetChildProperty;
  FrameViewInstallCoordinate(Container, FrameViewPropX, "x", "Left edge of the child's frame");
  FrameViewInstallCoordinate(Container, FrameViewPropY, "y", "Top edge of the child's frame");
  FrameViewInstallCoordinate(Container, FrameViewPropWidth, "width", "Width of the child's frame");
  FrameViewInstallCoordinate(Container, FrameViewPropHeight, "height", "Height of the child's frame");
  gtk_container_class_install_child_property(
      Container, FrameViewPropMask,
      g_param_spec_uint("autoresize", "autoresize", "Autoresizing mask of the child", 0, 63, 0, G_PARAM_READWRITE));
}

void FrameViewInstanceInit(GTypeInstance* Instance, gpointer) {
  reinterpret_cast<TFrameView*>(Instance)->Data = new TFrameViewData();
  gtk_widget_set_has_window(GTK_WIDGET(Instance), FALSE);
}

}  // namespace

// --- autoresizing -----------------------------------------------------------------------------------

namespace {

// One axis: the parts are the leading margin (Position), the length and the
// trailing margin (the rest of the parent). The parent's change is shared by
// the flexible parts in proportion to their sizes (a part lying outside the
// parent counts as 0), equally when those are all 0.
void FrameViewResizeAxis(double& Position, double& Length, double Reference, double Now, bool FlexibleLead,
                         bool FlexibleLength, bool FlexibleTrail) {
  const double Change = Now - Reference;
  const bool Flexible[3] = {FlexibleLead, FlexibleLength, FlexibleTrail};
  const double Part[3] = {std::max(0.0, Position), std::max(0.0, Length), std::max(0.0, Reference - Position - Length)};
  double Total = 0;
  int Count = 0;
  for (int I = 0; I < 3; ++I)
    if (Flexible[I]) {
      Total += Part[I];
      ++Count;
    }
  if (Count == 0 || Change == 0) return;
  double Share[3] = {0, 0, 0};
  for (int I = 0; I < 3; ++I)
    if (Flexible[I]) Share[I] = Total > 0 ? Change * Part[I] / Total : Change / Count;
  Position += Share[0];
  Length = std::max(0.0, Length + Share[1]);
}

}  // namespace

CGRect OVAutoresizeFrame(CGRect Frame, uint32_t Mask, CGSize Reference, CGSize Now) {
  FrameViewResizeAxis(Frame.origin.x, Frame.size.width, Reference.width, Now.width, (Mask & OVAutoresizeMinX) != 0,
                      (Mask & OVAutoresizeWidth) != 0, (Mask & OVAutoresizeMaxX) != 0);
  // y grows downward: the top margin leads.
  FrameViewResizeAxis(Frame.origin.y, Frame.size.height, Reference.height, Now.height, (Mask & OVAutoresizeMinY) != 0,
                      (Mask & OVAutoresizeHeight) != 0, (Mask & OVAutoresizeMaxY) != 0);
  return Frame;
}

void OVAutoresizing::setFrame(CGRect Frame, const CGSize* ParentSize) {
  Frame.size.width = std::max(0.0, Frame.size.width);
  Frame.size.height = std::max(0.0, Frame.size.height);
  fFrame = Frame;
  fReference = Frame;
  fHasReference = ParentSize != nullptr;
  fReferenceSize = ParentSize != nullptr ? *ParentSize : CGSize{};
}

void OVAutoresizing::setMask(uint32_t Mask, const CGSize* ParentSize) {
  fMask = Mask & 63;
  setFrame(fFrame, ParentSize);
}

void OVAutoresizing::parentResized(CGSize Size) {
  if (!fHasReference) {
    fHasReference = true;
    fReferenceSize = Size;
  } else {
    fFrame = OVAutoresizeFrame(fReference, fMask, fReferenceSize, Size);
  }
}

// --- the interface ---------------------------------------------------------------------------------

GType OVFrameViewGetType() {
  if (FrameViewType == 0) {
    const GTypeInfo Info = {
        sizeof(TFrameViewClass), nullptr, nullptr, FrameViewClassInit, nullptr, nullptr, sizeof(TFrameView), 0,
        FrameViewInstanceInit,   nullptr};
    FrameViewType = g_type_register_static(GTK_TYPE_CONTAINER, "OVFrameView", &Info, GTypeFlags(0));
  }
  return FrameViewType;
}

GtkWidget* OVFrameViewNew() { return GTK_WIDGET(g_object_new(OVFrameViewGetType(), nullptr)); }

bool OVIsFrameView(GtkWidget* Widget) {
  return Widget != nullptr && FrameViewType != 0 && G_TYPE_CHECK_INSTANCE_TYPE(Widget, FrameViewType);
}

void OVFrameViewPut(GtkWidget* View, GtkWidget* Child, CGRect Frame, GtkWidget* Sibling) {
  TFrameViewData* Data = FrameViewDataOf(View);
  g_return_if_fail(Data != nullptr && GTK_IS_WIDGET(Child) && gtk_widget_get_parent(Child) == nullptr);
  TFrameViewChild C;
  C.Widget = Child;
  C.Geometry.setFrame(Frame, FrameViewSizeOf(Data));
  auto Below = Data->Children.end();
  if (Sibling != nullptr)
    Below = std::find_if(Data->Children.begin(), Data->Children.end(),
                         [Sibling](const TFrameViewChild& S) { return S.Widget == Sibling; });
  const bool OnTop = Below == Data->Children.end();
  Data->Children.insert(Below, C);
  gtk_widget_set_parent(Child, View);
  // Looked up again: the handler's child may be anywhere in the list.
  FrameViewFind(Data, Child)->MapHandler =
      g_signal_connect_after(Child, "map", G_CALLBACK(FrameViewChildMapped), nullptr);
  FrameViewFind(Data, Child)->DrawHandler =
      g_signal_connect_after(Child, "draw", G_CALLBACK(FrameViewChildDrawn), nullptr);
  if (!OnTop) FrameViewSyncStacking(View);
}

CGRect OVFrameViewGetChildFrame(GtkWidget* View, GtkWidget* Child) {
  FrameViewMeasure(FrameViewDataOf(View), Child);
  const TFrameViewChild* C = FrameViewFind(FrameViewDataOf(View), Child);
  return C != nullptr ? C->Geometry.frame() : CGRect{};
}

void OVFrameViewSetChildFrame(GtkWidget* View, GtkWidget* Child, CGRect Frame) {
  TFrameViewData* Data = FrameViewDataOf(View);
  TFrameViewChild* C = FrameViewFind(Data, Child);
  if (C == nullptr) return;
  C->NaturalSize = false;
  C->UnmeasuredWidth = C->UnmeasuredHeight = false;
  C->Geometry.setFrame(Frame, FrameViewSizeOf(Data));
  // A frame view that has a size takes its new one at once, autoresizing
  // its children now: frames set on them before GTK allocates it are set
  // for that size, and the allocation, finding it, moves them no more.
  // (Taken only at allocation, a child framed in between would be
  // autoresized a second time by the same change.) One without a size yet
  // takes its first at its allocation, as the packing of an interface file
  // sets a frame in parts.
  const bool Allocates = FrameViewLayoutDepth > 0 && Data->Allocated && gtk_widget_get_visible(Child);
  if (TFrameViewData* Inner = FrameViewDataOf(Child); Inner != nullptr && Inner->HasSize)
    FrameViewSetSize(Child, Frame.size, !Allocates);
  if (!gtk_widget_get_visible(Child)) return;
  if (Allocates) {
    // Set while a window is laid out (a handler of its size events placing
    // children for the new size): allocated at once, as the layout would
    // have, since GTK forgets a request made now (FrameViewQueueAllocate).
    // The view was allocated before: its allocation holds, or the layout
    // allocates it again later with the frame set here.
    GtkAllocation Own;
    gtk_widget_get_allocation(View, &Own);
    FrameViewAllocateChild(Data, *C, Own);
    return;
  }
  // The view's own request does not change: only its children move.
  FrameViewQueueAllocate(View);
}

uint32_t OVFrameViewGetChildMask(GtkWidget* View, GtkWidget* Child) {
  const TFrameViewChild* C = FrameViewFind(FrameViewDataOf(View), Child);
  return C != nullptr ? C->Geometry.mask() : 0;
}

void OVFrameViewSetChildMask(GtkWidget* View, GtkWidget* Child, uint32_t Mask) {
  TFrameViewData* Data = FrameViewDataOf(View);
  TFrameViewChild* C = FrameViewFind(Data, Child);
  if (C == nullptr) return;
  C->Geometry.setMask(Mask, FrameViewSizeOf(Data));
}

void OVFrameViewRestack(GtkWidget* View, GtkWidget* Child, bool Top) {
  TFrameViewData* Data = FrameViewDataOf(View);
  if (Data == nullptr) return;
  auto It = std::find_if(Data->Children.begin(), Data->Children.end(),
                         [Child](const TFrameViewChild& C) { return C.Widget == Child; });
  if (It == Data->Children.end()) return;
  if (Top)
    std::rotate(It, It + 1, Data->Children.end());
  else
    std::rotate(Data->Children.begin(), It, It + 1);
  FrameViewSyncStacking(View);
  gtk_widget_queue_draw(View);
}

void OVFrameViewSetSize(GtkWidget* View, CGSize Size) { FrameViewSetSize(View, Size, true); }

void OVFrameViewHoldSize(GtkWidget* View, CGSize Size) {
  OVFrameViewSetSize(View, Size);
  if (TFrameViewData* Data = FrameViewDataOf(View)) Data->Held = true;
}

bool OVFrameViewHoldsSize(GtkWidget* View) {
  const TFrameViewData* Data = FrameViewDataOf(View);
  return Data != nullptr && Data->Held;
}

OVFrameViewLayoutScope::OVFrameViewLayoutScope() { ++FrameViewLayoutDepth; }

OVFrameViewLayoutScope::~OVFrameViewLayoutScope() { --FrameViewLayoutDepth; }

bool OVFrameViewLayingOut() { return FrameViewLayoutDepth > 0; }

namespace {

// Asks again, from the window down to Widget, for the sizes of Widget and
// of everything holding it: a holder marked by a request GTK forgot no
// longer stops the request below it.
gboolean FrameViewResizeHolders(gpointer Data) {
  auto* Widget = static_cast<GtkWidget*>(Data);
  std::vector<GtkWidget*> Holders;
  for (GtkWidget* W = Widget; W != nullptr; W = gtk_widget_get_parent(W)) Holders.push_back(W);
  for (auto It = Holders.rbegin(); It != Holders.rend(); ++It) gtk_widget_queue_resize(*It);
  return G_SOURCE_REMOVE;
}

}  // namespace

void OVFrameViewResizeAfterLayout(GtkWidget* Widget) {
  if (FrameViewLayoutDepth == 0) return;
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, FrameViewResizeHolders, g_object_ref(Widget), g_object_unref);
}

CGSize OVFrameViewGetSize(GtkWidget* View) {
  const TFrameViewData* Data = FrameViewDataOf(View);
  return Data != nullptr && Data->HasSize ? Data->Size : CGSize{};
}
