#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvBars.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/GenSetup.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "port/FormDefinitions.h"
#include "port/FormDocumentDefinition.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormAbout.h"
#include "ui/FormAssociations.h"
#include "ui/FormColor.h"
#include "ui/FormConnection.h"
#include "ui/FormCustomMain.h"
#include "ui/FormDocument.h"
#include "ui/FormBrowse.h"
#include "ui/FormEditor.h"
#include "ui/FormExplore.h"
#include "ui/FormExport.h"
#include "ui/FormFindEntries.h"
#include "ui/FormFractal.h"
#include "ui/FormFullScreen.h"
#include "ui/FormGradientAdjust.h"
#include "ui/FormLoadWarnings.h"
#include "ui/FormMain.h"
#include "ui/FormMissingFormula.h"
#include "ui/FormNewFormula.h"
#include "ui/FormOptions.h"
#include "ui/FormPresets.h"
#include "ui/FormRandomize.h"
#include "ui/FormRender.h"
#include "ui/FormServer.h"
#include "ui/FormServerAddFilter.h"
#include "ui/FormServerOptions.h"
#include "ui/FormTemplates.h"
#include "ui/FormTimeSettings.h"
#include "ui/FormUpdateFormulas.h"
#include "ui/FormWelcome.h"
#include "ui/FrameAnimation.h"
#include "ui/ToolCycling.h"
#include "ui/ToolFractal.h"
#include "ui/ToolGradient.h"
#include "ui/ToolLayer.h"
#include "ui/ToolMessages.h"
#include "ui/ToolMode.h"
#include "ui/ToolNetwork.h"
#include "ui/ToolRender.h"
#include "ui/ToolStatistics.h"
#include "ui/ToolTimeline.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"

// The window gallery: every registered form definition's window, loaded
// from the shipped interface file, shown and looked at. A window whose
// definition binds views must have drawn something (not one flat colour);
// on every page of its page controls (each brought to the front as a click
// on its tab does) its controls lie inside their holders and apart, and
// every tab is in sight.
// With KX_SHOTS naming a folder, each window leaves <interface file>.png
// there, for people to look at.

namespace {

// The tool manager whose configs the tool windows are made for, during
// each test.
TToolManager* GalleryTools = nullptr;

// A floating tool window of class T; the gallery frees it, its config
// stays with the manager.
template <class T>
TCustomForm* GalleryToolWindow() {
  return GalleryTools->RegisterTool<T>()->GetForm();
}

// The document base is abstract: the gallery's own document window, with
// no part of its own but a document panel, takes the base's definition to
// show what it binds.
class TGalleryDocumentForm : public TDocumentForm {
public:
  using TDocumentForm::TDocumentForm;
  void Duplicate() override {}
  TAdvToolBar* GetToolBar() override { return nullptr; }
  void SetupStatusPanels() override {
    TStatusPanel* Panel = StatusBar->GetPanels().Add();
    Panel->SetWidth(160);
    Panel->SetText(" Ready");
  }
};

// One row per window class with a form definition; a window whose class
// needs company to be made (an owner, a document) makes it here.
struct TGalleryRow {
  const char* NibName;
  std::function<TCustomForm*()> Create;
  // Why the window may show one flat colour though it binds views; nullptr
  // for every window that must draw.
  const char* FlatBecause = nullptr;
};

const TGalleryRow GalleryRows[] = {
    {"FormAbout", [] { return CreateForm<TAboutForm>(nullptr); }},
    {"FormAssociations", [] { return CreateForm<TAssociationsForm>(nullptr); }},
    {"FormBrowse", [] { return CreateForm<TBrowseForm>(nullptr); }},
    {"FormColor", [] { return CreateForm<TColorForm>(nullptr); }},
    {"FormConnection", [] { return CreateForm<TConnectionForm>(nullptr); }},
    {"FormCustomMain", [] { return CreateForm<TCustomMainForm>(nullptr); }},
    // Its one component shown: the setting on (each test has a manager of
    // its own).
    {"FormDocument",
     [] {
       GetUIConfigManager()->GetGeneralConfig()->ShowStatusBar = true;
       return CreateForm<TGalleryDocumentForm>(nullptr);
     }},
    {"FormEditor", [] { return CreateForm<TEditForm>(nullptr); }},
    {"FormExplore", [] { return CreateForm<TExploreForm>(nullptr); }},
    {"FormExport", [] { return CreateForm<TExportForm>(nullptr); }},
    {"FormFindEntries", [] { return CreateForm<TFindEntriesForm>(nullptr); }},
    {"FormFractal", [] { return CreateForm<TFractalForm>(nullptr); }},
    // Black until a fractal window lends it its display: the panel painted
    // white shows where the image goes.
    {"FormFullScreen",
     [] {
       TFullScreenForm* Window = CreateForm<TFullScreenForm>(nullptr);
       Window->Display->SetPaintInterior(true);
       Window->Display->SetColor(clWhite);
       return Window;
     }},
    {"FormGradientAdjust", [] { return CreateForm<TGradientAdjustForm>(nullptr, nullptr); }},
    {"FormLoadWarnings", [] { return CreateForm<TLoadWarningsForm>(nullptr); }},
    {"FormMain", [] { return CreateForm<TMainForm>(nullptr); }},
    {"FormMissingFormula", [] { return CreateForm<TMissingFormulaForm>(nullptr, "Formulas/Missing.kxm", "Lost"); }},
    {"FormNewFormula", [] { return CreateForm<TNewFormulaForm>(nullptr); }},
    {"FormOptions", [] { return CreateForm<TOptionsForm>(nullptr); }},
    {"FormPresets", [] { return CreateForm<TPresetsForm>(nullptr, fiLayerPreset); }},
    {"FormRandomize", [] { return CreateForm<TRandomizeForm>(nullptr, nullptr); }},
    {"FormRender", [] { return TRenderForm::CreateForParameterFile(nullptr, ""); }},
    {"FormServer", [] { return CreateForm<TServerForm>(nullptr); }},
    {"FormServerAddFilter", [] { return CreateForm<TServerAddFilterForm>(nullptr); }},
    {"FormServerOptions", [] { return CreateForm<TServerOptionsForm>(nullptr); }},
    {"FormTemplates", [] { return CreateForm<TTemplatesForm>(nullptr); }},
    {"FormTimeSettings", [] { return CreateForm<TTimeSettingsForm>(nullptr); }},
    {"FormUpdateFormulas", [] { return CreateForm<TUpdateFormulasForm>(nullptr); }},
    {"FormWelcome", [] { return CreateForm<TWelcomeForm>(nullptr); }},
    // The bar is a frame: a fractal window made while the bar is registered
    // carries it.
    {"FrameAnimation",
     [] {
       RegisterAnimationBar();
       TFractalForm* Window = CreateForm<TFractalForm>(nullptr);
       SetFractalAnimationFrameMaker(nullptr);
       return Window;
     }},
    {"ToolCycling", &GalleryToolWindow<TCyclingToolForm>},
    {"ToolFractal", &GalleryToolWindow<TFractalToolForm>},
    {"ToolGradient", &GalleryToolWindow<TGradientToolForm>},
    {"ToolLayer", &GalleryToolWindow<TLayerToolForm>},
    {"ToolMessages", &GalleryToolWindow<TMessagesToolForm>},
    {"ToolMode", &GalleryToolWindow<TModeToolForm>},
    {"ToolNetwork", &GalleryToolWindow<TNetworkToolForm>},
    {"ToolRender", &GalleryToolWindow<TRenderToolForm>},
    {"ToolStatistics", &GalleryToolWindow<TStatisticsToolForm>},
    {"ToolTimeline", &GalleryToolWindow<TTimelineToolForm>},
};

class WindowGalleryGuiTest : public PortWindowGuiTest {
protected:
  WindowGalleryGuiTest() : PortWindowGuiTest("gallery", true) {}
  static void SetUpTestSuite() {
    // The resource manager, whatever suites ran before: the roll-up bars
    // load their grips from the bundle.
    StartPlatformModules();
    StartPort();
    RegisterFormDefinition(typeid(TGalleryDocumentForm), std::make_unique<TDocumentFormLoader>());
  }
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    GalleryTools = new TToolManager(nullptr);
  }
  void TearDown() override {
    PumpUntilIdle();
    delete GalleryTools;
    GalleryTools = nullptr;
    PortWindowGuiTest::TearDown();
  }
};

const TFormDefinitionBase* GalleryDefinition(const std::string& NibName) {
  for (TFormLoader* Loader : GetFormLoaders())
    if (Loader->GetNibName() == NibName) return dynamic_cast<const TFormDefinitionBase*>(Loader);
  return nullptr;
}

bool GalleryBindsViews(const TFormDefinitionBase& Definition) {
  for (const TFormOutlet& Outlet : Definition.GetOutlets())
    if (Outlet.Visual) return true;
  return false;
}

// The window's pixels as the X server shows them (the kit's window shot
// cannot be used here: its colour helper's name is general/GenColor.h's too).
GdkPixbuf* GalleryShot(GtkWidget* Toplevel) {
  GdkWindow* Window = gtk_widget_get_window(Toplevel);
  return gdk_pixbuf_get_from_window(Window, 0, 0, gdk_window_get_width(Window), gdk_window_get_height(Window));
}

bool GalleryFlat(GdkPixbuf* Shot) {
  const guchar* Pixels = gdk_pixbuf_get_pixels(Shot);
  const int Stride = gdk_pixbuf_get_rowstride(Shot), N = gdk_pixbuf_get_n_channels(Shot);
  for (int Y = 0; Y < gdk_pixbuf_get_height(Shot); ++Y)
    for (int X = 0; X < gdk_pixbuf_get_width(Shot); ++X)
      for (int C = 0; C < 3; ++C)
        if (Pixels[Y * Stride + X * N + C] != Pixels[C]) return false;
  return true;
}

std::string GalleryRectText(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width()) + "x" +
         std::to_string(R.Height());
}

// A shown control of Parent as it is drawn: its frame (the definition's
// place, in the holder's coordinates), the rectangle GTK gave its view and
// the part of it that the view paints, in the same coordinates.
struct TGalleryDrawn {
  TControl* Control;
  TRect Frame;
  TRect Drawn;
  TRect Painted;
};

// What a view paints of its allocation: a label that does not wrap paints
// its text at its alignment, as wide as the text, and nothing beside it;
// every other view paints all of it.
TRect GalleryPainted(GtkWidget* View, const TRect& Drawn) {
  if (!GTK_IS_LABEL(View) || gtk_label_get_line_wrap(GTK_LABEL(View))) return Drawn;
  int Minimum = 0, Natural = 0;
  gtk_widget_get_preferred_width(View, &Minimum, &Natural);
  const int Text = std::min(Natural, Drawn.Width());
  const int Left = Drawn.Left + static_cast<int>(std::lround((Drawn.Width() - Text) * gtk_label_get_xalign(GTK_LABEL(View))));
  return Rect(Left, Drawn.Top, Left + Text, Drawn.Bottom);
}

// The views that Parent's holder places: shown, mapped (a control of a hidden
// page or a rolled-up bar is not drawn) and not in a holder that scrolls
// (its content may be larger).
std::vector<TGalleryDrawn> GalleryDrawnChildren(TWinControl& Parent) {
  std::vector<TGalleryDrawn> Result;
  for (int32_t I = 0; I < Parent.GetControlCount(); ++I) {
    TControl* Control = Parent.GetControl(I);
    if (!Control->GetVisible()) continue;
    OVControl* Handle = OVControl::cast(Control->GetHandle());
    if (Handle == nullptr || !gtk_widget_get_mapped(Handle->view())) continue;
    GtkWidget* Holder = gtk_widget_get_parent(Handle->view());
    if (Holder == nullptr || GTK_IS_SCROLLED_WINDOW(Holder) || GTK_IS_VIEWPORT(Holder)) continue;
    const TRect Bounds = Control->GetBoundsRect();
    // The frame view allocates a view from its frame's top-left corner.
    const TRect Drawn = Rect(Bounds.Left, Bounds.Top, Bounds.Left + gtk_widget_get_allocated_width(Handle->view()),
                             Bounds.Top + gtk_widget_get_allocated_height(Handle->view()));
    Result.push_back({Control, Bounds, Drawn, GalleryPainted(Handle->view(), Drawn)});
  }
  return Result;
}

// Overlap of two rectangles, less one pixel each way for rounding.
bool GalleryOverlap(const TRect& A, const TRect& B) {
  return std::min(A.Right, B.Right) - std::max(A.Left, B.Left) > 1 &&
         std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top) > 1;
}

// Views that other views lie on by design, each with why.
struct TGalleryBackdrop {
  const char* NibName;
  const char* Control;
  const char* Because;
};

const TGalleryBackdrop GalleryBackdrops[] = {
    {"FormAbout", "Image", "the picture fills the window; the version, copyright and links stand on it"},
    {"ToolMode", "InfoShape", "the Info page's tinted box; the sign, the help text and its link stand on it"},
};

bool GalleryIsBackdrop(const std::string& NibName, const TControl& Control) {
  for (const TGalleryBackdrop& Backdrop : GalleryBackdrops)
    if (NibName == Backdrop.NibName && Control.GetName() == Backdrop.Control) return true;
  return false;
}

// A control's name; one made in code without a name (an edit's
// animation mark) is named after its class and the component that owns it.
std::string GalleryControlName(const TControl& Control) {
  if (!Control.GetName().empty()) return Control.GetName();
  const TComponent* Owner = Control.GetOwner();
  std::string Owned = Owner != nullptr ? Owner->GetName() : std::string();
  if (Owned.empty() && Owner != nullptr) Owned = Owner->ClassName();
  return "a " + Control.ClassName() + (Owned.empty() ? std::string() : " of " + Owned);
}

std::string GalleryDrawnText(const TGalleryDrawn& C) {
  return GalleryControlName(*C.Control) + " (frame " + GalleryRectText(C.Frame) + ", painted " + GalleryRectText(C.Painted) +
         ")";
}

// Whether a label shows all of its text in its frame: a label that neither
// wraps nor ends in an ellipsis needs its text's width; one that wraps or
// cuts its text with an ellipsis on purpose (a value whose whole text shows
// under the pointer) fits any width.
bool GalleryLabelFits(const TGalleryDrawn& C) {
  GtkWidget* View = OVControl::cast(C.Control->GetHandle())->view();
  if (!GTK_IS_LABEL(View) || gtk_label_get_line_wrap(GTK_LABEL(View)) ||
      gtk_label_get_ellipsize(GTK_LABEL(View)) != PANGO_ELLIPSIZE_NONE)
    return true;
  int Minimum = 0, Natural = 0;
  gtk_widget_get_preferred_width(View, &Minimum, &Natural);
  return Natural <= C.Frame.Width() + 1;
}

// How strictly ExpectDrawnInsideHolders looks. A window as the program
// lays it out on the screen (the default layout) is held to more than a
// window loaded and shown alone at its stored size: every frame lies inside
// its holder (a row laid out past the holder's edge is cut off), every view
// is drawn inside it, and every label shows its whole text.
enum TGalleryStrictness : uint8_t { gsLoaded, gsLaidOut };

// Views drawn larger than their frame past their holder, or over a
// neighbour. The framework gives a view at least its theme's minimum size,
// so a control whose frame is smaller than that is drawn over its
// neighbours or out of its holder; a definition may also lay two views over
// each other. Only a backdrop (GalleryBackdrops) has views on it. A frame
// that itself lies past its holder is not this fault for a window loaded
// alone (gsLoaded): windows the window manager makes smaller than they
// asked keep their children laid out for the larger client for a while,
// depending on what ran before. Laid out (gsLaidOut), it is.
void ExpectDrawnInsideHolders(const std::string& NibName, TWinControl& Parent,
                              TGalleryStrictness Strictness = gsLoaded) {
  const std::vector<TGalleryDrawn> Children = GalleryDrawnChildren(Parent);
  for (size_t I = 0; I < Children.size(); ++I) {
    const TGalleryDrawn& C = Children[I];
    GtkWidget* Holder = gtk_widget_get_parent(OVControl::cast(C.Control->GetHandle())->view());
    const int HolderWidth = gtk_widget_get_allocated_width(Holder);
    const int HolderHeight = gtk_widget_get_allocated_height(Holder);
    const bool Inside = (C.Drawn.Width() <= C.Frame.Width() + 1 || C.Drawn.Right <= HolderWidth + 1) &&
                        (C.Drawn.Height() <= C.Frame.Height() + 1 || C.Drawn.Bottom <= HolderHeight + 1);
    EXPECT_TRUE(Inside) << NibName << ": " << GalleryControlName(*C.Control) << " (frame " << GalleryRectText(C.Frame)
                        << ") is drawn " << C.Drawn.Width() << "x" << C.Drawn.Height() << ", past its holder "
                        << Parent.GetName() << " (" << HolderWidth << "x" << HolderHeight << ")";
    if (Strictness == gsLaidOut) {
      const bool Within = C.Drawn.Left >= -1 && C.Drawn.Top >= -1 && C.Drawn.Right <= HolderWidth + 1 &&
                          C.Drawn.Bottom <= HolderHeight + 1;
      EXPECT_TRUE(Within) << NibName << ": " << GalleryControlName(*C.Control) << " (frame " << GalleryRectText(C.Frame)
                          << ", drawn " << GalleryRectText(C.Drawn) << ") lies past its holder " << Parent.GetName()
                          << " (" << HolderWidth << "x" << HolderHeight << "): cut off";
      EXPECT_TRUE(GalleryLabelFits(C)) << NibName << ": the label " << GalleryControlName(*C.Control) << " (frame "
                                       << GalleryRectText(C.Frame) << ") is narrower than its text";
    }
    if (GalleryIsBackdrop(NibName, *C.Control)) continue;
    for (size_t J = I + 1; J < Children.size(); ++J) {
      const TGalleryDrawn& D = Children[J];
      if (GalleryIsBackdrop(NibName, *D.Control)) continue;
      EXPECT_FALSE(GalleryOverlap(C.Painted, D.Painted))
          << NibName << ": " << GalleryDrawnText(C) << " and " << GalleryDrawnText(D) << " are drawn over each other in "
          << Parent.GetName() << (GalleryOverlap(C.Frame, D.Frame) ? " (their frames overlap)" : "");
    }
  }
  for (int32_t I = 0; I < Parent.GetControlCount(); ++I)
    if (auto* Windowed = dynamic_cast<TWinControl*>(Parent.GetControl(I)))
      if (Windowed->GetVisible()) ExpectDrawnInsideHolders(NibName, *Windowed, Strictness);
}

// The page controls of Form, each with the page it showed.
std::vector<std::pair<TPageControl*, TTabSheet*>> GalleryPageControls(TCustomForm& Form) {
  std::vector<std::pair<TPageControl*, TTabSheet*>> Result;
  for (int32_t I = 0; I < Form.GetComponentCount(); ++I)
    if (auto* Pages = dynamic_cast<TPageControl*>(Form.GetComponent(I))) Result.emplace_back(Pages, Pages->GetActivePage());
  return Result;
}

// Brings Page to the front of its page control as a click on its tab does
// (the window lays the page out for what it shows on its change event).
void GalleryShowPage(TPageControl& Pages, TTabSheet& Page) {
  GtkNotebook* Notebook = GTK_NOTEBOOK(OVControl::cast(Pages.GetHandle())->view());
  const int Index = gtk_notebook_page_num(Notebook, OVControl::cast(Page.GetHandle())->view());
  ASSERT_GE(Index, 0) << Page.GetName() << " is no page of " << Pages.GetName() << "'s view";
  gtk_notebook_set_current_page(Notebook, Index);
}

// ExpectDrawnInsideHolders with every page of every page control in front
// in turn (only the page in front is drawn), the pages shown first in
// front again after.
void ExpectDrawnInsideHoldersOnEveryPage(const std::string& NibName, TCustomForm& Form, GtkWidget* Window,
                                         TGalleryStrictness Strictness = gsLoaded) {
  ExpectDrawnInsideHolders(NibName, Form, Strictness);
  const std::vector<std::pair<TPageControl*, TTabSheet*>> Controls = GalleryPageControls(Form);
  for (const auto& [Pages, Shown] : Controls) {
    if (Shown == nullptr) continue;
    for (int32_t P = 0; P < Pages->GetPageCount(); ++P) {
      TTabSheet* Page = Pages->GetPage(P);
      if (Page == Shown) continue;
      SCOPED_TRACE(Pages->GetName() + " on " + Page->GetName());
      GalleryShowPage(*Pages, *Page);
      WaitForFramedWindow(Window);
      ExpectDrawnInsideHolders(NibName, Form, Strictness);
    }
    GalleryShowPage(*Pages, *Shown);
    WaitForFramedWindow(Window);
  }
}

}  // namespace

TEST_F(WindowGalleryGuiTest, EveryRegisteredDefinitionHasARow) {
  for (TFormLoader* Loader : GetFormLoaders()) {
    bool Found = false;
    for (const TGalleryRow& Row : GalleryRows) Found = Found || Loader->GetNibName() == Row.NibName;
    EXPECT_TRUE(Found) << Loader->GetNibName() << " has no row in the gallery";
  }
}

TEST_F(WindowGalleryGuiTest, EveryWindowLoadsShowsAndDraws) {
  const char* Shots = g_getenv("KX_SHOTS");
  if (Shots != nullptr) std::filesystem::create_directories(Shots);
  // The application's main window, as in the program: the other windows'
  // tool bars, menus and buttons take their pictures from its image lists.
  std::unique_ptr<TMainForm> Main(Application->GetMainForm() == nullptr ? Application->CreateForm<TMainForm>()
                                                                         : nullptr);
  for (const TGalleryRow& Row : GalleryRows) {
    SCOPED_TRACE(Row.NibName);
    const TFormDefinitionBase* Definition = GalleryDefinition(Row.NibName);
    ASSERT_NE(Definition, nullptr) << "no registered definition";
    std::unique_ptr<TCustomForm> Form(Row.Create());
    ASSERT_NE(Form->GetWindowHandle(), nullptr);
    Form->Show();
    GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
    WaitForFramedWindow(Window);
    GdkPixbuf* Shot = GalleryShot(Window);
    ASSERT_NE(Shot, nullptr);
    if (GalleryBindsViews(*Definition) && Row.FlatBecause == nullptr) {
      EXPECT_FALSE(GalleryFlat(Shot)) << "the window drew one flat colour";
    }
    // Pages lie inside their page control: tabs wider than the control
    // would widen its pages past the window's edge.
    for (int32_t I = 0; I < Form->GetComponentCount(); ++I) {
      auto* Sheet = dynamic_cast<TTabSheet*>(Form->GetComponent(I));
      if (Sheet == nullptr || Sheet->GetPageControl() == nullptr) continue;
      EXPECT_LE(Sheet->GetLeft() + Sheet->GetWidth(), Sheet->GetPageControl()->GetWidth())
          << Sheet->GetName() << " is wider than its page control";
    }
    // Every tab is in sight, none behind the strip's scroll arrows.
    for (int32_t I = 0; I < Form->GetComponentCount(); ++I) {
      if (auto* Pages = dynamic_cast<TPageControl*>(Form->GetComponent(I))) {
        EXPECT_LE(Pages->GetTabStripWidth(), Pages->GetWidth())
            << Pages->GetName() << "'s tabs need more than its width: the last ones scroll out of sight";
      }
    }
    ExpectDrawnInsideHoldersOnEveryPage(Row.NibName, *Form, Window);
    // A splitter is a thin bar across its alignment: one left as thick as
    // its holder hides what it should divide.
    for (int32_t I = 0; I < Form->GetComponentCount(); ++I)
      if (auto* Splitter = dynamic_cast<TSplitter*>(Form->GetComponent(I))) {
        const TAlign Align = Splitter->GetAlign();
        const int32_t Thickness = Align == alTop || Align == alBottom ? Splitter->GetHeight() : Splitter->GetWidth();
        EXPECT_LE(Thickness, 8) << Splitter->GetName() << " spans its holder";
      }
    if (Shots != nullptr)
      gdk_pixbuf_save(Shot, (std::string(Shots) + "/" + Row.NibName + ".png").c_str(), "png", nullptr, nullptr);
    g_object_unref(Shot);
    Form->Hide();
  }
}

namespace {

// The screens the default layout is tried on: the test entries give each
// its display (KX_GUI_SCREEN, tests/port/CMakeLists.txt).
struct TGalleryScreen {
  int Width, Height;
};
const TGalleryScreen GalleryScreens[] = {{1920, 1080}, {1280, 720}};

// Every tool window class of the program, as its start registers them.
void GalleryRegisterToolWindowClasses() {
  for (const TToolFormClass* Class :
       {ToolFormClass<TLayerToolForm>(), ToolFormClass<TFractalToolForm>(), ToolFormClass<TGradientToolForm>(),
        ToolFormClass<TModeToolForm>(), ToolFormClass<TTimelineToolForm>(), ToolFormClass<TStatisticsToolForm>(),
        ToolFormClass<TNetworkToolForm>(), ToolFormClass<TRenderToolForm>(), ToolFormClass<TMessagesToolForm>(),
        ToolFormClass<TCyclingToolForm>()})
    RegisterToolWindowClass(Class);
}

// The interface file's name of a tool's window: "ToolMode" for
// TModeToolForm.
std::string GalleryToolName(const TToolConfig& Config) {
  std::string Name = Config.GetToolClass()->ClassName();
  const std::string Suffix = "ToolForm";
  if (Name.size() > Suffix.size() + 1 && Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
    Name = "Tool" + Name.substr(1, Name.size() - Suffix.size() - 1);
  return Name;
}

// Window's frame on the screen lies inside Area.
void ExpectFrameInside(const std::string& Name, TCustomForm& Window, const TRect& Area) {
  const TRect Frame = ObjectGetRectProp(Window.GetWindowHandle(), prWindowBounds);
  EXPECT_TRUE(Frame.Left >= Area.Left && Frame.Top >= Area.Top && Frame.Right <= Area.Right &&
              Frame.Bottom <= Area.Bottom)
      << Name << " at " << GalleryRectText(Frame) << " does not lie inside the work area " << GalleryRectText(Area);
}

}  // namespace

// The tool windows of the default layout as a new user meets them: the
// first document window with the tools docked beside its picture (the
// Layer and Fractal tools, and the Fractal Mode tool that the select and
// switch modes show there), and every floating tool window at the place the
// default layout gives it on this screen. Each window lies inside the work
// area; on every page its controls lie inside their holders, none over
// another, and every label shows its whole text.
TEST_F(WindowGalleryGuiTest, TheDefaultLayoutsToolWindowsShowEveryControlInsideTheScreen) {
  GdkDisplay* Display = gdk_display_get_default();
  GdkMonitor* Monitor = gdk_display_get_primary_monitor(Display);
  if (Monitor == nullptr) Monitor = gdk_display_get_monitor(Display, 0);
  ASSERT_NE(Monitor, nullptr);
  GdkRectangle Screen{};
  gdk_monitor_get_geometry(Monitor, &Screen);
  bool Known = false;
  for (const TGalleryScreen& S : GalleryScreens) Known = Known || (S.Width == Screen.width && S.Height == Screen.height);
  if (!Known) GTEST_SKIP() << "meant for the screens of its test entries, not " << Screen.width << "x" << Screen.height;
  const std::vector<TRect> Areas = GetPlacementWorkAreas();
  ASSERT_FALSE(Areas.empty());
  const TRect Area = Areas.front();
  SCOPED_TRACE("work area " + GalleryRectText(Area));

  GalleryRegisterToolWindowClasses();
  std::unique_ptr<TMainForm> Main(Application->CreateForm<TMainForm>());
  Main->SetupToolWindows();
  TToolManager& Tools = *Main->ToolManager;
  Tools.MakePendingForms();

  // The first document window, active.
  std::unique_ptr<TFractalForm> Document(CreateForm<TFractalForm>(nullptr));
  GetFractalManager()->SetActiveForm(Document.get());
  Document->Show();
  GtkWidget* DocumentWindow = GTK_WIDGET(OVWindowGetGtkWindow(Document->GetWindowHandle()));
  WaitForFramedWindow(DocumentWindow);
  PumpUntilIdle();
  ExpectFrameInside("the document window", *Document, Area);
  ExpectDrawnInsideHoldersOnEveryPage("FormFractal", *Document, DocumentWindow, gsLaidOut);
  // Each docked tool opened as a click on its caption's button opens it
  // (the Layer and Fractal tools, and the Fractal Mode tool that the select
  // and switch modes show): it opens, whole, in the document window.
  TAdvDockBar& Bar = *Document->FractalDockBar;
  int32_t Docked = 0;
  for (int32_t I = 0; I < Bar.GetPanelCount(); ++I) {
    TToolPanel* Panel = Bar.GetPanel(I);
    if (!Panel->GetConfig()->GetDocked()) continue;
    const std::string Name = GalleryToolName(*Panel->GetConfig());
    SCOPED_TRACE("docked " + Name);
    ++Docked;
    Panel->SetToolVisible(true);
    WaitForFramedWindow(DocumentWindow);
    PumpUntilIdle();
    TToolForm* Form = Panel->GetForm();
    ASSERT_NE(Form, nullptr);
    EXPECT_TRUE(Panel->GetExpanded() && Form->GetVisible()) << "the tool does not open in the dock bar ("
                                                            << Bar.GetHeight() << " high)";
    // The bar lays its panels out for one pixel more than its height: the
    // last panel's bottom line may lie under the bar's edge.
    EXPECT_LE(Panel->GetTop() + Panel->GetHeight(), Bar.GetClientHeight() + 1) << "the panel is cut by the dock bar";
    EXPECT_LE(Form->GetTop() + Form->GetHeight(), Panel->GetHeight()) << "the window is cut by its panel";
    ExpectDrawnInsideHoldersOnEveryPage(Name, *Form, DocumentWindow, gsLaidOut);
  }
  EXPECT_EQ(Docked, 3) << "the Layer, Fractal and Fractal Mode tools are docked in the document window";

  int32_t Floating = 0;
  for (int32_t I = 0; I < Tools.GetConfigCount(); ++I) {
    TToolConfig* Config = Tools.GetConfig(I);
    if (Config->GetDocked()) continue;
    const std::string Name = GalleryToolName(*Config);
    SCOPED_TRACE("floating " + Name);
    ++Floating;
    Config->Show();
    TToolForm* Form = Config->GetForm();
    ASSERT_NE(Form, nullptr);
    GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
    WaitForFramedWindow(Window);
    PumpUntilIdle();
    ExpectFrameInside(Name, *Form, Area);
    ExpectDrawnInsideHoldersOnEveryPage(Name, *Form, Window, gsLaidOut);
    Config->Hide();
  }
  EXPECT_EQ(Floating, 7);
  GetFractalManager()->SetActiveForm(nullptr);
  Document.reset();
  Main.reset();
  PumpUntilIdle();
  for (const char* Name : ToolWindowClassNames) UnregisterToolWindowClass(Name);
}

TEST_F(WindowGalleryGuiTest, TheDocumentBasesDefinitionBindsItsStatusBarForTheWindowsCode) {
  std::unique_ptr<TGalleryDocumentForm> Form(CreateForm<TGalleryDocumentForm>(nullptr));
  ASSERT_NE(Form->StatusBar, nullptr);
  // The bound bar is the one the status code uses (the base makes its own
  // only when none was bound).
  EXPECT_EQ(Form->GetStatusBar(), Form->StatusBar);
  EXPECT_EQ(Form->StatusBar->GetName(), "StatusBar");
  EXPECT_TRUE(Form->StatusBar->HandleAllocated()) << "bound to the file's view";
  EXPECT_EQ(Form->StatusBar->GetParent(), Form.get());
  EXPECT_TRUE(Form->StatusBar->OnDrawPanel == TDrawPanelEvent(Form.get(), &TDocumentForm::StatusBarDrawPanel));
  EXPECT_EQ(Form->GetDefaultMonitor(), dmMainForm);
  EXPECT_TRUE(Form->GetOldCreateOrder());
}
