#include <algorithm>
#include <cmath>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVCustomControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVOpenGL.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVDrag.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVTable.h"
#include "Cocoa/OVWindow.h"

// The signals of a control's view and its parts, turned into control
// events: one user action raises one event. Program writes (between
// beginProgramWrite and endProgramWrite) raise no 1000, 1002 or 1700.

struct OVControlSignals {
  static void sizeAllocated(GtkWidget* View, GdkRectangle*, OVControl* Self) {
    if (OVCustomControlCast(View) != nullptr || Self->fOpenGLContext != nullptr) {
      // A resized view is painted by the program, not from an old frame.
      Self->requestPaint();
      if (Self->fOpenGLContext != nullptr) Self->updateOpenGLContext(true);
    }
    Self->frameMayHaveChanged();
  }

  static void hierarchyChanged(GtkWidget*, GtkWidget*, OVControl* Self) {
    // A key equivalent lives in the window: it follows the view.
    if (Self->fKey.virtualKey != 0) Self->applyKeyEquivalent();
  }

  static void clicked(GtkButton* Button, OVControl* Self) {
    if (Self->programWriting()) return;
    // GTK also clicks the radio button that goes off: only the one that is
    // on afterwards acted.
    if (Self->fKind == OVControlKind::RadioButton && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Button))) return;
    Self->sendEvent(evControlAction);
  }

  static void textChanged(gpointer, OVControl* Self) {
    if (Self->programWriting()) return;
    Self->fEditChanged = true;
    // Typing over a selection deletes and inserts: GTK reports two changes
    // for the one key, the program gets one, with the text the key left
    // (the first change's text, the selection deleted, is none the user
    // typed). GDK dispatches one input event at a time, and a high-priority
    // idle runs before the next.
    if (Self->fTextIdle != 0) return;
    Self->fTextIdle = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer Data) -> gboolean {
          auto* Control = static_cast<OVControl*>(Data);
          Control->fTextIdle = 0;
          Control->sendEvent(evControlTextChanged);
          return G_SOURCE_REMOVE;
        },
        Self, nullptr);
  }

  // Editing ends: Return, or the focus leaving after a change.
  static void activated(GtkEntry*, OVControl* Self) {
    if (Self->programWriting()) return;
    Self->fEditChanged = false;
    Self->sendEvent(evControlAction);
  }

  static gboolean focusOut(GtkWidget*, GdkEvent*, OVControl* Self) {
    if (Self->fEditChanged && !Self->programWriting()) {
      Self->fEditChanged = false;
      Self->sendEvent(evControlAction);
    }
    return FALSE;
  }

  static void valueChanged(gpointer, OVControl* Self) {
    if (Self->programWriting()) return;
    Self->sendEvent(evControlAction);
  }

  static void chosen(gpointer, OVControl* Self) {
    if (Self->programWriting()) return;
    Self->sendEvent(Self->fKind == OVControlKind::PathControl ? int64_t(evControlAction) : int64_t(evComboSelect));
  }

  // Alt with a label's mnemonic: the program focuses the label's control (a
  // label gets a mnemonic only while the program has a control for it).
  // GTK's own search for a target among the label's parents, which warns
  // when none takes it, never runs.
  static gboolean mnemonicActivated(GtkWidget*, gboolean, OVControl* Self) {
    Self->sendEvent(evLabelMnemonic);
    return TRUE;
  }

  static void droppedDown(gpointer, OVControl* Self) { Self->sendEvent(evComboDropDown); }
  static void closedUp(gpointer, OVControl* Self) { Self->sendEvent(evComboCloseUp); }

  static void scrolled(GtkAdjustment*, OVControl* Self) {
    if (Self->fUpdatingScrollRange || Self->documentView() == nullptr) return;
    OVAppNotifyInScrollEvent(true);
    Self->sendEvent(evScrolled);
    OVAppNotifyInScrollEvent(false);
  }

  // A button held on a scroll bar or a slider: the framework tracks.
  static gboolean pressed(GtkWidget*, GdkEventButton* Event, OVControl* Self) {
    if (Event->type == GDK_BUTTON_PRESS && !Self->fTracking) {
      Self->fTracking = true;
      OVTrackingBegin();
    }
    return FALSE;
  }

  static gboolean released(GtkWidget*, GdkEvent*, OVControl* Self) {
    if (Self->fTracking) {
      Self->fTracking = false;
      OVTrackingEnd();
    }
    return FALSE;
  }

  static void switchingPage(GtkNotebook* Notebook, GtkWidget*, guint, OVControl* Self) {
    if (Self->fTabOperation > 0) return;
    if (Self->sendEvent(evTabChanging) != 0) {
      // Refused: the page stays.
      g_signal_stop_emission_by_name(Notebook, "switch-page");
      return;
    }
    if (Self->fFocusSuspendedWindow == nullptr) {
      if (GtkWindow* Window = Self->toplevel()) {
        OVCustomWindowSetFocusSuspended(Window, true);
        Self->fFocusSuspendedWindow = GTK_WINDOW(g_object_ref(Window));
      }
    }
  }

  static void switchedPage(GtkNotebook*, GtkWidget*, guint, OVControl* Self) {
    if (Self->fTabOperation > 0) return;
    if (Self->fFocusSuspendedWindow != nullptr) {
      OVCustomWindowSetFocusSuspended(Self->fFocusSuspendedWindow, false);
      g_object_unref(Self->fFocusSuspendedWindow);
      Self->fFocusSuspendedWindow = nullptr;
    }
    Self->sendEvent(evTabChanged);
  }

  static gboolean draw(GtkWidget*, cairo_t* Context, OVControl* Self) {
    Self->paintCustom(Context);
    return FALSE;
  }

  // A plain view's draw, before its children's: the program paints what
  // lies below them (an embedded form its colour), with Context readable as
  // 1007 meanwhile. A plain view carrying an OpenGL context (a panel of an
  // interface file that shows OpenGL content) shows its frames as an
  // owner-drawn view does.
  static gboolean drawView(GtkWidget*, cairo_t* Context, OVControl* Self) {
    cairo_save(Context);
    if (Self->fOpenGLContext != nullptr) {
      Self->paintCustom(Context);
    } else {
      cairo_t* Outer = Self->fDrawContext;
      Self->fDrawContext = Context;
      Self->sendEvent(evControlPaint);
      Self->fDrawContext = Outer;
    }
    cairo_restore(Context);
    return FALSE;
  }

  // The drawable follows the view onto and off the screen, and across scale
  // and monitor changes.
  static void openGLForced(gpointer, gpointer, OVControl* Self) {
    if (Self->fOpenGLContext != nullptr) Self->updateOpenGLContext(true);
  }
  static void openGLMapped(GtkWidget*, OVControl* Self) { openGLForced(nullptr, nullptr, Self); }
  static void openGLMonitors(GdkScreen*, OVControl* Self) { openGLForced(nullptr, nullptr, Self); }
};

namespace {

bool CtlEventsHasSignal(gpointer Object, const char* Signal) {
  return Object != nullptr && g_signal_lookup(Signal, G_OBJECT_TYPE(Object)) != 0;
}

}  // namespace

void OVControl::connectSignals() {
  using S = OVControlSignals;
  auto Connect = [this](gpointer Object, const char* Signal, GCallback Callback, bool After = false) {
    // The framework's own widgets name their signals; a stand-in without
    // them is left alone.
    if (CtlEventsHasSignal(Object, Signal)) connect(Object, Signal, Callback, After);
  };
  Connect(fView, "size-allocate", G_CALLBACK(S::sizeAllocated), true);
  switch (fKind) {
    case OVControlKind::PushButton:
    case OVControlKind::CheckBox:
    case OVControlKind::RadioButton:
      Connect(fView, "clicked", G_CALLBACK(S::clicked));
      Connect(fView, "hierarchy-changed", G_CALLBACK(S::hierarchyChanged), true);
      break;
    case OVControlKind::Edit:
    case OVControlKind::ComboBox:
    case OVControlKind::PopUpButton:
      if (GtkEntry* Field = entry()) {
        // Return in a field clicks the window's default button too.
        if (fKind == OVControlKind::Edit) gtk_entry_set_activates_default(Field, TRUE);
        Connect(Field, "changed", G_CALLBACK(S::textChanged));
        Connect(Field, "activate", G_CALLBACK(S::activated));
        Connect(Field, "focus-out-event", G_CALLBACK(S::focusOut));
      }
      if (fKind != OVControlKind::Edit) {
        Connect(fView, "choice", G_CALLBACK(S::chosen));
        Connect(fView, "drop-down", G_CALLBACK(S::droppedDown));
        Connect(fView, "close-up", G_CALLBACK(S::closedUp));
      }
      break;
    case OVControlKind::Label:
      Connect(fView, "mnemonic-activate", G_CALLBACK(S::mnemonicActivated));
      break;
    case OVControlKind::Slider:
      Connect(fView, "value-changed", G_CALLBACK(S::valueChanged));
      Connect(fView, "button-press-event", G_CALLBACK(S::pressed));
      Connect(fView, "button-release-event", G_CALLBACK(S::released));
      Connect(fView, "grab-broken-event", G_CALLBACK(S::released));
      break;
    case OVControlKind::Stepper:
      Connect(fView, "value-changed", G_CALLBACK(S::valueChanged));
      break;
    case OVControlKind::PathControl:
      Connect(fView, "chosen", G_CALLBACK(S::chosen));
      break;
    case OVControlKind::TabView:
      Connect(fView, "switch-page", G_CALLBACK(S::switchingPage));
      Connect(fView, "switch-page", G_CALLBACK(S::switchedPage), true);
      break;
    case OVControlKind::ScrollView:
    case OVControlKind::TextView: {
      GtkScrolledWindow* Scrolled = scrolledWindow();
      if (Scrolled == nullptr) break;
      Connect(gtk_scrolled_window_get_hadjustment(Scrolled), "value-changed", G_CALLBACK(S::scrolled));
      Connect(gtk_scrolled_window_get_vadjustment(Scrolled), "value-changed", G_CALLBACK(S::scrolled));
      for (GtkWidget* Bar :
           {gtk_scrolled_window_get_hscrollbar(Scrolled), gtk_scrolled_window_get_vscrollbar(Scrolled)}) {
        Connect(Bar, "button-press-event", G_CALLBACK(S::pressed));
        Connect(Bar, "button-release-event", G_CALLBACK(S::released));
        Connect(Bar, "grab-broken-event", G_CALLBACK(S::released));
      }
      if (GtkTextView* Text = textView()) Connect(gtk_text_view_get_buffer(Text), "changed", G_CALLBACK(S::textChanged));
      break;
    }
    case OVControlKind::View:
      Connect(fView, "draw", G_CALLBACK(S::drawView));
      // The drawable upkeep of a context is connected when one is attached
      // (setOpenGLContext): few plain views ever carry one.
      break;
    case OVControlKind::OwnerDrawn:
      Connect(fView, "draw", G_CALLBACK(S::draw));
      connectOpenGLSignals();
      break;
    case OVControlKind::Table:
    case OVControlKind::Outline:
      if (GTK_IS_TREE_VIEW(fView)) {
        OVTableAttach(this);
        OVDragAttachView(this);
      }
      break;
    case OVControlKind::ImageBrowser:
      OVImageGridAttach(this);
      OVDragAttachView(this);
      break;
    default:
      break;
  }
}

void OVControl::connectOpenGLSignals() {
  // A mute second wrapper and a disposed handle connect nothing.
  if (fOpenGLSignals || !fRegistered || fDisposed) return;
  fOpenGLSignals = true;
  using S = OVControlSignals;
  auto Connect = [this](gpointer Object, const char* Signal, GCallback Callback) {
    if (CtlEventsHasSignal(Object, Signal)) connect(Object, Signal, Callback, true);
  };
  Connect(fView, "map", G_CALLBACK(S::openGLMapped));
  Connect(fView, "unmap", G_CALLBACK(S::openGLMapped));
  connect(fView, "notify::scale-factor", G_CALLBACK(S::openGLForced), true);
  Connect(fView, "screen-changed", G_CALLBACK(S::openGLForced));
  Connect(gtk_widget_get_screen(fView), "monitors-changed", G_CALLBACK(S::openGLMonitors));
}

void OVControl::disconnectSignals() {
  if (fKind == OVControlKind::Table || fKind == OVControlKind::Outline) {
    OVDragDetachView(this);
    OVTableDetach(this);
  } else if (fKind == OVControlKind::ImageBrowser) {
    OVDragDetachView(this);
    OVImageGridDetach(this);
  }
  for (auto& [Object, Id] : fSignals) {
    if (g_signal_handler_is_connected(Object, Id)) g_signal_handler_disconnect(Object, Id);
    g_object_unref(Object);
  }
  fSignals.clear();
  fOpenGLSignals = false;
}

// --- the scroll range --------------------------------------------------------------------

CGSize OVControl::documentSize() const {
  GtkWidget* Document = documentView();
  if (Document == nullptr) return CGSize{0, 0};
  int Width = -1, Height = -1;
  gtk_widget_get_size_request(Document, &Width, &Height);
  if (Width < 0) Width = gtk_widget_get_allocated_width(Document);
  if (Height < 0) Height = gtk_widget_get_allocated_height(Document);
  return CGSize{double(std::max(0, Width)), double(std::max(0, Height))};
}

void OVControl::layoutNow() {
  if (!gtk_widget_get_realized(fView) || !gtk_widget_get_visible(fView)) return;
  GtkAllocation Allocation;
  gtk_widget_get_allocation(fView, &Allocation);
  // The request first: GTK allocates only what it has measured.
  GtkRequisition Minimum;
  gtk_widget_get_preferred_size(fView, &Minimum, nullptr);
  Allocation.width = std::max(Allocation.width, Minimum.width);
  Allocation.height = std::max(Allocation.height, Minimum.height);
  gtk_widget_size_allocate(fView, &Allocation);
}

void OVControl::setDocumentSize(int32_t Value, bool Height) {
  GtkScrolledWindow* Scrolled = scrolledWindow();
  GtkWidget* Document = documentView();
  if (Scrolled == nullptr || Document == nullptr) return;
  // 1. No copying, no frame events of the document, no scroll events.
  const bool Copies = fValues.CopiesOnScroll;
  fValues.CopiesOnScroll = false;
  GtkWidget* Canvas = documentCanvas();
  OVControl* DocumentControl = ofView(Canvas != nullptr ? Canvas : Document);
  if (DocumentControl != nullptr) DocumentControl->suspendResizeEvents();
  fUpdatingScrollRange = true;
  // 2. The scroll point, measured from the top-left corner: the same top
  // part of the document stays in view.
  GtkAdjustment* Horizontal = gtk_scrolled_window_get_hadjustment(Scrolled);
  GtkAdjustment* Vertical = gtk_scrolled_window_get_vadjustment(Scrolled);
  const double X = gtk_adjustment_get_value(Horizontal), Y = gtk_adjustment_get_value(Vertical);
  CGSize Size = documentSize();
  (Height ? Size.height : Size.width) = std::max(0, Value);
  // 3. A document that fits exactly once both bars are gone first gets the
  // clip's size, so that both bars go.
  // The width of this scroll view's bar as its style makes it.
  int Bar = 0, Natural = 0;
  gtk_widget_get_preferred_width(gtk_scrolled_window_get_vscrollbar(Scrolled), &Bar, &Natural);
  GtkWidget* Clip = gtk_bin_get_child(GTK_BIN(Scrolled));
  const double ClipWidth = gtk_widget_get_allocated_width(Clip), ClipHeight = gtk_widget_get_allocated_height(Clip);
  // The canvas covers at least the clip (the viewport allocates the
  // document no smaller); the document's allocation sets its final frame.
  auto Apply = [&](double Width, double Tall) {
    gtk_widget_set_size_request(Document, static_cast<int>(Width), static_cast<int>(Tall));
    if (Canvas != nullptr)
      OVFrameViewSetChildFrame(Document, Canvas, CGRect{{0, 0}, {std::max(Width, ClipWidth), std::max(Tall, ClipHeight)}});
    layoutNow();
  };
  if (Size.width == ClipWidth + Bar && Size.height == ClipHeight + Bar) Apply(ClipWidth, ClipHeight);
  Apply(Size.width, Size.height);
  // Set from a handler of a window's layout (a docked tool following its
  // panel's new size), the document's size request left marks on the views
  // holding this one that stop the next resize below them.
  OVFrameViewResizeAfterLayout(Document);
  gtk_adjustment_set_value(Horizontal, X);
  gtk_adjustment_set_value(Vertical, Y);
  // 4. Back to normal, and one report of the change.
  fValues.CopiesOnScroll = Copies;
  fUpdatingScrollRange = false;
  if (DocumentControl != nullptr) DocumentControl->resumeResizeEvents();
  OVAppNotifyInScrollEvent(true);
  sendEvent(evScrolled);
  OVAppNotifyInScrollEvent(false);
}

// --- tab pages ------------------------------------------------------------------------------

void OVControl::tabPerform(int32_t Operation, int32_t Index, CFStringRef Label, OVControl* Page) {
  if (fKind != OVControlKind::TabView) return;
  GtkNotebook* Notebook = GTK_NOTEBOOK(fView);
  const int Count = gtk_notebook_get_n_pages(Notebook);
  const std::string Text = CFStringGetUTF8Text(Label);
  // A page's view: not the root, not this tab view or anything holding it.
  GtkWidget* Content = nullptr;
  if (Page != nullptr && !Page->isRoot() && Page->view() != fView && !gtk_widget_is_ancestor(fView, Page->view()))
    Content = Page->view();
  ++fTabOperation;
  auto Place = [&](GtkWidget* View, int At) {
    g_object_ref(View);
    if (GtkWidget* Old = gtk_widget_get_parent(View)) gtk_container_remove(GTK_CONTAINER(Old), View);
    gtk_notebook_insert_page(Notebook, View, gtk_label_new(Text.c_str()), At);
    gtk_widget_show(View);
    g_object_unref(View);
  };
  switch (Operation) {
    case 0:
      if (Index >= 0 && Index <= Count) {
        if (Content != nullptr && gtk_widget_get_parent(Content) == fView) break;  // already a page
        Place(Content != nullptr ? Content : OVFrameViewNew(), Index);
      }
      break;
    case 1:
      if (Index >= 0 && Index < Count) {
        GtkWidget* Old = gtk_notebook_get_nth_page(Notebook, Index);
        if (Content != nullptr && Content != Old && gtk_widget_get_parent(Content) != fView) {
          const int Current = gtk_notebook_get_current_page(Notebook);
          gtk_notebook_remove_page(Notebook, Index);
          Place(Content, Index);
          if (Current == Index) gtk_notebook_set_current_page(Notebook, Index);
        } else {
          gtk_notebook_set_tab_label_text(Notebook, Old, Text.c_str());
        }
      }
      break;
    case 2:
      if (Index >= 0 && Index < Count) gtk_notebook_remove_page(Notebook, Index);
      break;
    default:
      break;
  }
  --fTabOperation;
}

extern "C" {

void OVControlTabViewPerform(OVHandle Control, int32_t Operation, int32_t Index, CFStringRef Label, OVHandle Page) {
  if (OVControl* Self = OVControl::cast(Control)) Self->tabPerform(Operation, Index, Label, OVControl::cast(Page));
}

// --- combo entries ----------------------------------------------------------------------------

void OVControlComboInsert(OVHandle Control, int32_t Index, CFStringRef Title) {
  OVControl* Self = OVControl::cast(Control);
  if (Self == nullptr || (Self->kind() != OVControlKind::ComboBox && Self->kind() != OVControlKind::PopUpButton))
    return;
  const std::string Text = CFStringGetUTF8Text(Title);
  Self->beginProgramWrite();
  OVComboViewInsert(Self->view(), Index, Text.c_str());
  Self->endProgramWrite();
}

void OVControlComboDelete(OVHandle Control, int32_t Index) {
  OVControl* Self = OVControl::cast(Control);
  if (Self == nullptr || (Self->kind() != OVControlKind::ComboBox && Self->kind() != OVControlKind::PopUpButton))
    return;
  Self->beginProgramWrite();
  OVComboViewDelete(Self->view(), Index);
  Self->endProgramWrite();
}

void OVControlComboSetItemImage(OVHandle Control, int32_t Index, const uint32_t* Pixels, int32_t PixelWidth,
                                int32_t PixelHeight, double Width, double Height) {
  OVControl* Self = OVControl::cast(Control);
  if (Self == nullptr || Self->kind() != OVControlKind::PopUpButton) return;
  if (Index < 0 || Index >= OVComboViewGetCount(Self->view())) return;
  // Entry images are small; the limit keeps the size arithmetic far from overflow.
  constexpr int32_t MaxSide = 4096;
  if (Pixels == nullptr || PixelWidth <= 0 || PixelHeight <= 0 || PixelWidth > MaxSide || PixelHeight > MaxSide) {
    OVComboViewSetImage(Self->view(), Index, nullptr);
    return;
  }
  GdkPixbuf* Image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, PixelWidth, PixelHeight);
  if (Image == nullptr) return;
  guchar* Data = gdk_pixbuf_get_pixels(Image);
  const int Stride = gdk_pixbuf_get_rowstride(Image);
  for (int32_t Y = 0; Y < PixelHeight; ++Y) {
    guchar* Row = Data + static_cast<ptrdiff_t>(Y) * Stride;
    const uint32_t* Source = Pixels + static_cast<size_t>(Y) * static_cast<size_t>(PixelWidth);
    for (int32_t X = 0; X < PixelWidth; ++X) {
      // Red in the low byte, straight alpha: GdkPixbuf's own order.
      Row[4 * X + 0] = static_cast<guchar>(Source[X] & 0xFF);
      Row[4 * X + 1] = static_cast<guchar>((Source[X] >> 8) & 0xFF);
      Row[4 * X + 2] = static_cast<guchar>((Source[X] >> 16) & 0xFF);
      Row[4 * X + 3] = static_cast<guchar>((Source[X] >> 24) & 0xFF);
    }
  }
  auto Side = [](double V, int32_t Fallback) {
    if (!std::isfinite(V) || V < 1) return Fallback;
    return static_cast<int32_t>(std::min(V, double(MaxSide)));
  };
  const int32_t ShownWidth = Side(Width, PixelWidth), ShownHeight = Side(Height, PixelHeight);
  if (ShownWidth != PixelWidth || ShownHeight != PixelHeight) {
    GdkPixbuf* Scaled = gdk_pixbuf_scale_simple(Image, ShownWidth, ShownHeight, GDK_INTERP_BILINEAR);
    g_object_unref(Image);
    Image = Scaled;
    if (Image == nullptr) return;
  }
  OVComboViewSetImage(Self->view(), Index, Image);
  g_object_unref(Image);
}

}  // extern "C"
