/*
 * Builds forms from interface files and checks both what a successful load leaves behind and what
 * a failed one cleans up. Each form class pairs with a definition that names the file and lists
 * the components with the fields that receive them; the fixture registers most pairs by typeid
 * before the first test. CreateForm then finds the loader, creates the file's window, fills the
 * fields and ends loading. Two tests take those steps by hand so that the half-loaded form stays
 * available after the exception. A live-form count shared by the counting classes and TearDown
 * shows whether a failed load destroyed its window.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/FormDefinitions.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Forms built from interface files through form definitions: the file's
// window settings, the views bound by outlet name, the loading state, and
// the failures that leave nothing behind.

namespace {

// Raised and lowered by TLoaderGuiForm's constructor and destructor, so classes derived from it
// count too. TearDown expects zero after each test.
int LoaderGuiLiveForms = 0;

// Counts its end-of-loading notifications.
class TLoaderGuiProbe : public TComponent {
public:
  using TComponent::TComponent;
  // A count rather than a flag, so that a second notification for the same load shows up as 2.
  int LoadedCount = 0;

protected:
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCount;
  }
};

// The outlet fields start null and are filled through the member pointers given to the definition,
// so a form built without a loader keeps them null.
class TLoaderGuiForm : public TForm {
public:
  explicit TLoaderGuiForm(TComponent* Owner) : TForm(Owner) { ++LoaderGuiLiveForms; }
  ~TLoaderGuiForm() override { --LoaderGuiLiveForms; }
  TWinControl* OkButton = nullptr;
  TWinControl* NameEdit = nullptr;
  TCustomControl* Canvas = nullptr;
  // The definition gives this component the class name TTimer, yet the object is a
  // TLoaderGuiProbe, whose count the tests read.
  TLoaderGuiProbe* Timer = nullptr;
  int LoadedCount = 0;
  // What SetProperties saw of the loading state.
  bool TimerLoadingDuringLoad = false;
  bool WindowLoadingDuringLoad = false;

protected:
  void Loaded() override {
    TForm::Loaded();
    ++LoadedCount;
  }
};

// A window the test makes throw part way through its definition.
class TLoaderGuiFailingForm : public TLoaderGuiForm {
public:
  using TLoaderGuiForm::TLoaderGuiForm;
};

// Panel is a TGraphicControl, which has no window of its own, so a button whose view lies inside
// it finds no parent window.
class TLoaderGuiNestedForm : public TForm {
public:
  using TForm::TForm;
  TGraphicControl* Panel = nullptr;
  TWinControl* InnerButton = nullptr;
};

// The components of the test form; the failing form's definition raises
// after the components exist.
template <class TWindow>
class TLoaderGuiDefinition : public TFormDefinition<TWindow> {
public:
  // Fail lets the same definition and the same file serve both the normal form and the failing
  // one.
  explicit TLoaderGuiDefinition(const char* Nib, bool Fail) : TFormDefinition<TWindow>(Nib), FFail(Fail) {
    // The base class depends on TWindow, so its members are found only through this->. The last
    // argument is true for components with a view in the file and false for Timer, which has none.
    this->AddComponent("OkButton", "TButton", &TWindow::OkButton, true);
    this->AddComponent("NameEdit", "TEdit", &TWindow::NameEdit, true);
    this->AddComponent("Canvas", "TCustomControl", &TWindow::Canvas, true);
    this->AddComponent("Timer", "TTimer", &TWindow::Timer, false);
  }

protected:
  // Runs once the components exist, so Form.Timer can be read here. Both loading flags are
  // recorded before the throw, while the form and its components still count as loading.
  void SetProperties(TWindow& Form) override {
    Form.TimerLoadingDuringLoad = Form.Timer->GetComponentState().Contains(csLoading);
    Form.WindowLoadingDuringLoad = Form.GetComponentState().Contains(csLoading);
    if (FFail) throw EInvalidOperation("the definition failed");
  }

private:
  bool FFail;
};

class TLoaderGuiNestedDefinition : public TFormDefinition<TLoaderGuiNestedForm> {
public:
  // Panel comes before InnerButton, so the panel is bound by the time the button inside it is
  // refused.
  TLoaderGuiNestedDefinition() : TFormDefinition("FormLoaderNested") {
    AddComponent("Panel", "TPanel", &TLoaderGuiNestedForm::Panel, true);
    AddComponent("InnerButton", "TButton", &TLoaderGuiNestedForm::InnerButton, true);
  }
};

// A frame with a file of its own.
class TLoaderGuiFrame : public TFrame {
public:
  using TFrame::TFrame;
  TWinControl* FrameButton = nullptr;
};
class TLoaderGuiFrameDefinition : public TFormDefinition<TLoaderGuiFrame> {
public:
  TLoaderGuiFrameDefinition() : TFormDefinition("FormLoaderFrame") {
    AddComponent("FrameButton", "TButton", &TLoaderGuiFrame::FrameButton, true);
  }
};

// A form whose scroll view's document holds a control.
class TLoaderGuiScrollForm : public TForm {
public:
  using TForm::TForm;
  TScrollingWinControl* Scroller = nullptr;
  TWinControl* ScrolledButton = nullptr;
};
// Lists the scroll view before the button in its document, so that the button's parent exists
// first.
class TLoaderGuiScrollDefinition : public TFormDefinition<TLoaderGuiScrollForm> {
public:
  TLoaderGuiScrollDefinition() : TFormDefinition("FormLoaderScroll") {
    AddComponent("Scroller", "TScrollingWinControl", &TLoaderGuiScrollForm::Scroller, true);
    AddComponent("ScrolledButton", "TButton", &TLoaderGuiScrollForm::ScrolledButton, true);
  }
};

// A form whose file does not exist (its binder does).
class TLoaderGuiMissingForm : public TForm {
public:
  using TForm::TForm;
};
// Lists no components: the load fails at the window's file, before an outlet could matter.
class TLoaderGuiMissingDefinition : public TFormDefinition<TLoaderGuiMissingForm> {
public:
  TLoaderGuiMissingDefinition() : TFormDefinition("FormLoaderNowhere") {}
};

// A definition given a window of another class.
class TLoaderGuiWrongForm : public TForm {
public:
  using TForm::TForm;
};
// Names a file that exists, so the window can be created and the failure comes from Load, where
// the nested form's definition receives a TLoaderGuiWrongForm and its cast throws EInvalidCast.
class TLoaderGuiWrongLoader : public TFormLoader {
public:
  void Load(TLoadableWinControl* Form) override { Definition.Load(Form); }
  std::string GetNibName() const override { return "FormLoaderNested"; }
  TLoaderGuiNestedDefinition Definition;
};

// The interface files are resources of the test's bundle.
void LoaderGuiInstallFixtures() { InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/form-loader"); }

class FormLoaderGuiTest : public testing::Test {
protected:
  // The class library starts first, then the windowing port, then the files are installed; the
  // registrations come last. Each is keyed by the exact class, so a derived class needs its own.
  static void SetUpTestSuite() {
    StartClassLibrary();
    StartWindowingPort();
    LoaderGuiInstallFixtures();
    RegisterFormDefinition(typeid(TLoaderGuiForm),
                           std::make_unique<TLoaderGuiDefinition<TLoaderGuiForm>>("FormLoaderTest", false));
    // Uses the same file as the plain form; only the Fail argument differs.
    RegisterFormDefinition(typeid(TLoaderGuiFailingForm),
                           std::make_unique<TLoaderGuiDefinition<TLoaderGuiFailingForm>>("FormLoaderTest", true));
    RegisterFormDefinition(typeid(TLoaderGuiNestedForm), std::make_unique<TLoaderGuiNestedDefinition>());
    RegisterFormDefinition(typeid(TLoaderGuiMissingForm), std::make_unique<TLoaderGuiMissingDefinition>());
    RegisterFormDefinition(typeid(TLoaderGuiFrame), std::make_unique<TLoaderGuiFrameDefinition>());
    RegisterFormDefinition(typeid(TLoaderGuiScrollForm), std::make_unique<TLoaderGuiScrollDefinition>());
    RegisterFormLoader(typeid(TLoaderGuiWrongForm), std::make_unique<TLoaderGuiWrongLoader>());
  }
  // Five binder names cover the six form definitions registered above, because two classes share
  // FormLoaderTest. The port and the library then end in the reverse order of their start.
  static void TearDownTestSuite() {
    for (const char* Name : {"OVFormBinder_FormLoaderTest", "OVFormBinder_FormLoaderNested",
                             "OVFormBinder_FormLoaderNowhere", "OVFormBinder_FormLoaderFrame",
                             "OVFormBinder_FormLoaderScroll"})
      OVFormBinderUnregister(Name);
    EndWindowingPort();
    EndClassLibrary();
  }
  void TearDown() override {
    // Pending events are handled first, so that work still queued by the test is done before the
    // forms are counted.
    PumpUntilIdle();
    EXPECT_EQ(LoaderGuiLiveForms, 0);
  }
};

// TException is named by the caller and TCall is deduced. An exception of an unrelated type passes
// through and fails the test, and a call that throws nothing yields a text that matches no
// expected message.
template <class TException, class TCall>
std::string LoaderGuiMessage(TCall Call) {
  try {
    Call();
  } catch (const TException& E) {
    return E.GetMessage();
  }
  return "no exception";
}

}  // namespace

TEST_F(FormLoaderGuiTest, AFormTakesTheFilesWindowAndBindsItsOutlets) {
  std::unique_ptr<TLoaderGuiForm> Form(CreateForm<TLoaderGuiForm>(nullptr));
  ASSERT_TRUE(Form->HasNibWindow());
  EXPECT_EQ(Form->GetName(), "LoaderGuiForm");
  // Style word 43: titled, closable, resizable tool window.
  EXPECT_EQ(Form->GetBorderStyle(), bsSizeToolWin);
  EXPECT_EQ(Form->GetBorderIcons(), TBorderIcons{biSystemMenu});
  EXPECT_EQ(Form->GetCaption(), "Loader test");
  EXPECT_EQ(Form->GetConstraints().GetMinWidth(), 200);
  EXPECT_EQ(Form->GetConstraints().GetMinHeight(), 150);
  EXPECT_EQ(Form->GetConstraints().GetMaxWidth(), 0) << "10000 means no limit";
  EXPECT_EQ(Form->GetConstraints().GetMaxHeight(), 600);
  // The window's own maximum stays 10000 in both directions although the form reports a height
  // limit of 600, so the two must be read separately.
  const CGSize WindowMax = ObjectGetSizeProp(Form->GetNibWindow(), prWindowMaxSize);
  EXPECT_EQ(WindowMax.width, 10000);
  EXPECT_EQ(WindowMax.height, 10000);
  EXPECT_FALSE(Form->GetFormState().Contains(fsCreating));
  EXPECT_FALSE(Form->GetControlState().Contains(csCreating));
  ASSERT_TRUE(Form->HandleAllocated());

  ASSERT_NE(Form->OkButton, nullptr);
  EXPECT_EQ(Form->OkButton->GetName(), "OkButton");
  EXPECT_EQ(Form->OkButton->GetParent(), Form.get());
  // Rect takes edges, not a size: 10, 20, 90, 50 is a button 80 wide and 30 high.
  EXPECT_EQ(Form->OkButton->GetBoundsRect(), Rect(10, 20, 90, 50));
  EXPECT_EQ(Form->OkButton->GetHint(), "Accept");
  // The lookup from handle back to control must work as well as the one from control to handle.
  EXPECT_EQ(FindControl(Form->OkButton->GetHandle()), Form->OkButton);
  EXPECT_FALSE(Form->NameEdit->GetEnabled());
  EXPECT_EQ(Form->NameEdit->GetAnchors(), (TAnchors{akLeft, akTop, akRight}));
  EXPECT_FALSE(Form->NameEdit->GetFont().GetName().empty());
  // The owner-drawn view has no control size (3): the control keeps its own.
  EXPECT_EQ(Form->Canvas->GetControlSize(), 0);
  EXPECT_TRUE(Form->Canvas->GetControlStyle().Contains(csCustomControl));
  EXPECT_EQ(Form->Canvas->GetBoundsRect(), Rect(200, 20, 300, 100));
  // The non-visual component exists and is named, with no view.
  ASSERT_NE(Form->Timer, nullptr);
  EXPECT_EQ(Form->Timer->GetName(), "Timer");

  // Loading: each component loads from its creation to the loader's end,
  // and hears the end once.
  EXPECT_TRUE(Form->TimerLoadingDuringLoad);
  EXPECT_TRUE(Form->WindowLoadingDuringLoad);
  EXPECT_EQ(Form->Timer->LoadedCount, 1);
  EXPECT_EQ(Form->LoadedCount, 1);
  EXPECT_FALSE(Form->Timer->GetComponentState().Contains(csLoading));
  EXPECT_FALSE(Form->GetComponentState().Contains(csReading));
  EXPECT_FALSE(Form->AlignDisabled()) << "the end of loading resumes the alignment";
  // Owned by the form, which frees it, so the test doesn't delete it.
  auto* Later = new TLoaderGuiProbe(Form.get());
  EXPECT_FALSE(Later->GetComponentState().Contains(csLoading)) << "made after loading";

  // A second window of the class gets the next free name.
  std::unique_ptr<TLoaderGuiForm> Second(CreateForm<TLoaderGuiForm>(nullptr));
  // The first form is still alive here and holds the plain name, which is why the suffix is
  // needed.
  EXPECT_EQ(Second->GetName(), "LoaderGuiForm_1");
}

TEST_F(FormLoaderGuiTest, AShownFormShowsTheFilesViews) {
  std::unique_ptr<TLoaderGuiForm> Form(CreateForm<TLoaderGuiForm>(nullptr));
  // Sets the window's property directly instead of calling the form's Show; the events are then
  // pumped until the window reports itself visible.
  ObjectSetBoolProp(Form->GetNibWindow(), prWindowVisible, true);
  ASSERT_TRUE(PumpUntil([&] { return ObjectGetBoolProp(Form->GetNibWindow(), prWindowVisible); }));
  PumpUntilIdle();
  EXPECT_EQ(ObjectGetRectProp(Form->OkButton->GetHandle(), prControlBounds), Rect(10, 20, 90, 50));
}

TEST_F(FormLoaderGuiTest, ALoaderThatThrowsEndsLoadingEverywhereAndDestroysTheWindow) {
  // The delete matters only if CreateForm returns after all: the form is then freed and the
  // message check fails.
  const std::string Message =
      LoaderGuiMessage<EInvalidOperation>([] { delete CreateForm<TLoaderGuiFailingForm>(nullptr); });
  EXPECT_EQ(Message, "the definition failed");
  // TearDown checks that the window is gone; the loaded notifications ran
  // before the exception reached here (a form that kept its own would
  // leak under LeakSanitizer).
}

TEST_F(FormLoaderGuiTest, ALoaderThatThrowsNotifiesEachComponentOnce) {
  // The same through RunFormLoader on a window the test keeps.
  auto* Form = new TLoaderGuiFailingForm(nullptr);
  // Owns the form from here on, so it survives the exception for inspection and is freed even when
  // an ASSERT leaves the test early.
  std::unique_ptr<TLoaderGuiFailingForm> Keep(Form);
  // The loader expects a form that is marked as loading, has the file's window and has a handle,
  // so these calls come before RunFormLoader and in this order.
  SetComponentLoading(Form, true);
  CreateWindowFromNib(Form, "FormLoaderTest");
  Form->HandleNeeded();
  TFormLoader* Loader = FindFormLoader(typeid(TLoaderGuiFailingForm));
  ASSERT_NE(Loader, nullptr);
  // The exception must still reach the caller, although loading is ended for the form and its
  // components on the way out.
  EXPECT_THROW(RunFormLoader(Form, *Loader), EInvalidOperation);
  EXPECT_EQ(Form->LoadedCount, 1);
  ASSERT_NE(Form->Timer, nullptr);
  EXPECT_EQ(Form->Timer->LoadedCount, 1);
  for (int32_t I = 0; I < Form->GetComponentCount(); ++I)
    EXPECT_FALSE(Form->GetComponent(I)->GetComponentState().Contains(csLoading)) << I;
  EXPECT_FALSE(Form->GetComponentState().Contains(csLoading));
}

TEST_F(FormLoaderGuiTest, BindToViewRefusesWhatItCannotBind) {
  std::unique_ptr<TLoaderGuiForm> Form(CreateForm<TLoaderGuiForm>(nullptr));
  // Loading already bound OkButton, so a second bind meets an existing handle.
  EXPECT_EQ(LoaderGuiMessage<EInvalidOperation>([&] { Form->OkButton->BindToView(); }),
            "Control has already been created");
  // Owns Orphan and frees it at the end of the test. Being no form, it's also the reason for the
  // refusal, since the name OkButton does exist in the form's file.
  TComponent Plain(nullptr);
  auto* Orphan = new TWinControl(&Plain);
  Orphan->SetName("OkButton");
  EXPECT_EQ(LoaderGuiMessage<EInvalidOperation>([&] { Orphan->BindToView(); }),
            "Cannot bind control because Owner is not a form.");
  auto* Missing = new TWinControl(Form.get());
  Missing->SetName("Missing");
  EXPECT_EQ(LoaderGuiMessage<EInvalidOperation>([&] { Missing->BindToView(); }), "Cannot bind control to view");
  EXPECT_FALSE(Missing->HandleAllocated());
}

TEST_F(FormLoaderGuiTest, AViewInsideANonWindowedControlIsRefusedBeforeAnythingIsBound) {
  // Through the whole form: its construction fails, and nothing is printed.
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoaderGuiMessage<EInvalidOperation>([] { delete CreateForm<TLoaderGuiNestedForm>(nullptr); }),
            "Control 'InnerButton' has no parent window");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Step by step on a window the test keeps: the refused control keeps its
  // own state and gets no handle.
  auto* Form = new TLoaderGuiNestedForm(nullptr);
  std::unique_ptr<TLoaderGuiNestedForm> Keep(Form);
  SetComponentLoading(Form, true);
  CreateWindowFromNib(Form, "FormLoaderNested");
  Form->HandleNeeded();
  // Made by hand in the order the definition lists them; this bind succeeds, so the refusal below
  // concerns the inner control alone.
  Form->Panel = new TGraphicControl(Form);
  Form->Panel->SetName("Panel");
  Form->Panel->BindToView();
  auto* Inner = new TWinControl(Form);
  Inner->SetName("InnerButton");
  // Hidden on purpose: if the refused bind had already copied the view's state, the control's
  // visibility or bounds would have changed.
  Inner->SetVisible(false);
  const TRect Before = Inner->GetBoundsRect();
  EXPECT_EQ(LoaderGuiMessage<EInvalidOperation>([&] { Inner->BindToView(); }),
            "Control 'InnerButton' has no parent window");
  EXPECT_FALSE(Inner->HandleAllocated());
  EXPECT_EQ(Inner->GetParent(), nullptr);
  EXPECT_EQ(Inner->GetBoundsRect(), Before) << "not the view's 5, 5, 60 x 24";
  EXPECT_FALSE(Inner->GetVisible()) << "not the view's visibility";
  // No loader runs in this part, so nothing else ends the loading state set above.
  SetComponentLoading(Form, false);
}

TEST_F(FormLoaderGuiTest, AMissingFileOrAWrongWindowClassFailsTheConstruction) {
  // Caught as the base class Exception, so this check fixes the message but not the exact type.
  EXPECT_EQ(LoaderGuiMessage<Exception>([] { delete CreateForm<TLoaderGuiMissingForm>(nullptr); }),
            "Cannot create window from NIB file: FormLoaderNowhere");
  EXPECT_EQ(LoaderGuiMessage<EInvalidCast>([] { delete CreateForm<TLoaderGuiWrongForm>(nullptr); }),
            "Invalid class typecast");
}

TEST_F(FormLoaderGuiTest, APlainFrameAndAFormWithoutLoaderAreBuiltInCode) {
  std::unique_ptr<TFrame> Frame(CreateForm<TFrame>(nullptr));
  EXPECT_EQ(Frame->GetWidth(), 320);
  EXPECT_EQ(Frame->GetHeight(), 240);
  EXPECT_FALSE(Frame->HasNibWindow());
  // A class derived from a registered one has no file: its own window.
  class TLoaderGuiDerived : public TLoaderGuiForm {
  public:
    using TLoaderGuiForm::TLoaderGuiForm;
  };
  // The lookup goes by the exact class, so TLoaderGuiForm's loader isn't used: no outlet is
  // filled, and the form makes a window of its own.
  std::unique_ptr<TLoaderGuiDerived> Derived(CreateForm<TLoaderGuiDerived>(nullptr));
  EXPECT_FALSE(Derived->HasNibWindow());
  EXPECT_EQ(Derived->OkButton, nullptr);
  EXPECT_NE(Derived->GetWindowHandle(), nullptr);
}

TEST_F(FormLoaderGuiTest, AFramesViewLeavesItsFilesWindowAndShowsWhereItsParentPutsIt) {
  std::unique_ptr<TLoaderGuiFrame> Frame(CreateForm<TLoaderGuiFrame>(nullptr));
  EXPECT_FALSE(Frame->HasNibWindow());
  ASSERT_TRUE(Frame->HandleAllocated());
  ASSERT_NE(Frame->FrameButton, nullptr);
  // The GTK widgets behind the handles are compared directly, because the parent links being
  // checked are those between views.
  GtkWidget* View = OVControl::cast(Frame->GetHandle())->view();
  GtkWidget* Button = OVControl::cast(Frame->FrameButton->GetHandle())->view();
  // The file's window is gone; the frame's view and its controls are not.
  EXPECT_EQ(gtk_widget_get_parent(View), nullptr);
  EXPECT_EQ(gtk_widget_get_parent(Button), View);
  EXPECT_EQ(ObjectGetRectProp(Frame->FrameButton->GetHandle(), prControlBounds), Rect(8, 8, 88, 32));

  // Declared after Frame and so destroyed before it at the end of the scope, hence the explicit
  // reset on the last line.
  std::unique_ptr<TLoaderGuiForm> Form(CreateForm<TLoaderGuiForm>(nullptr));
  // SetBounds takes a position and a size, while the check below reads edges: 20 + 160 gives right
  // 180, and 60 + 90 gives bottom 150.
  Frame->SetBounds(20, 60, 160, 90);
  Frame->SetParent(Form.get());
  // Showing a form is not built yet: its content view and window are shown
  // here one by one.
  Form->SetVisible(true);
  ObjectSetBoolProp(Form->GetNibWindow(), prWindowVisible, true);
  // GTK maps a widget only when its ancestors are visible and mapped too, so a mapped button
  // proves that the whole chain up to the window is shown.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Button) != FALSE; }));
  EXPECT_EQ(gtk_widget_get_toplevel(Button), gtk_widget_get_toplevel(OVControl::cast(Form->OkButton->GetHandle())->view()));
  EXPECT_EQ(ObjectGetRectProp(Frame->GetHandle(), prControlBounds), Rect(20, 60, 180, 150));
  Frame.reset();  // the frame goes before the form that shows it
}

TEST_F(FormLoaderGuiTest, AScrollViewsDocumentGetsASecondHandleThatParentsItsControls) {
  std::unique_ptr<TLoaderGuiScrollForm> Form(CreateForm<TLoaderGuiScrollForm>(nullptr));
  ASSERT_NE(Form->Scroller->GetContentHandle(), nullptr);
  // Both the scroll view's handle and its document's lead to the same control, so a button inside
  // the document gets Scroller as its parent.
  EXPECT_EQ(FindControl(Form->Scroller->GetContentHandle()), Form->Scroller);
  EXPECT_EQ(Form->ScrolledButton->GetParent(), Form->Scroller);
  EXPECT_EQ(ObjectGetRectProp(Form->ScrolledButton->GetHandle(), prControlBounds), Rect(30, 40, 110, 64));
}

TEST_F(FormLoaderGuiTest, ADialogsStyleWordGivesADialogBorder) {
  class TLoaderGuiDialog : public TForm {
  public:
    using TForm::TForm;
  };
  // Registered here: a class local to the test.
  class TDialogDefinition : public TFormDefinition<TLoaderGuiDialog> {
  public:
    TDialogDefinition() : TFormDefinition("FormLoaderDialog") {}
  };
  RegisterFormDefinition(typeid(TLoaderGuiDialog), std::make_unique<TDialogDefinition>());
  std::unique_ptr<TLoaderGuiDialog> Form(CreateForm<TLoaderGuiDialog>(nullptr));
  EXPECT_EQ(Form->GetBorderStyle(), bsDialog);
  EXPECT_EQ(Form->GetBorderIcons(), TBorderIcons{biSystemMenu});
  EXPECT_EQ(Form->GetConstraints().GetMaxWidth(), 0);
  // The suite's teardown doesn't list this binder, so the test that registered it removes it.
  OVFormBinderUnregister("OVFormBinder_FormLoaderDialog");
}
