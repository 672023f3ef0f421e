/*
 * Registers the explore window's components, then gives them their layout, help contexts and
 * handlers. The constructor pairs component names with form members, SetProperties configures the
 * objects behind those members, and SetReferences links the zoom buttons to images that belong to
 * another window. Both methods use the members without testing them, so the components must exist
 * before either one runs.
 */
#include "port/FormExploreDefinition.h"

#include "ui/FormMain.h"

// A row ties a component's name and class to the form member that holds it, and the final true
// marks a view of the interface file. The compiler checks the member but not the two strings, so a
// misspelt name still builds.
TExploreFormLoader::TExploreFormLoader() : TFormDefinition("FormExplore") {
  using F = TExploreForm;
  AddComponent("VertRuler", "TExploreRuler", &F::VertRuler, true);
  AddComponent("ToolPanel", "TAdvPanel", &F::ToolPanel, true);
  AddComponent("RangeLabel", "TAdvLabel", &F::RangeLabel, true);
  AddComponent("ZoomInButton", "TAdvSpeedButton", &F::ZoomInButton, true);
  AddComponent("ZoomOutButton", "TAdvSpeedButton", &F::ZoomOutButton, true);
  AddComponent("RangeEdit", "TAdvEdit", &F::RangeEdit, true);
  AddComponent("HorzRuler", "TExploreRuler", &F::HorzRuler, true);
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
}

void TExploreFormLoader::SetProperties(TExploreForm& Form) {
  using F = TExploreForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  Form.SetFormStyle(fsStayOnTop);
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnClose = TCloseEvent(&Form, &F::FormClose);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);

  // The rulers share their help context and their handlers; the horizontal
  // one stays where the file puts it.
  Form.VertRuler->SetHelpContext(4003);
  // By the VCL's alignment rules alTop is placed before alLeft and alLeft before alClient,
  // whatever the order of these calls. The tool panel therefore takes the full width, this ruler
  // the left edge below it, and Panel the space that remains.
  Form.VertRuler->SetAlign(alLeft);
  Form.VertRuler->SetMargin(0);
  Form.VertRuler->SetOrientation(erVertical);
  Form.VertRuler->OnDrag = TExploreDragEvent(&Form, &F::RulerDrag);
  Form.VertRuler->OnLabel = TExploreLabelEvent(&Form, &F::RulerLabel);
  Form.ToolPanel->SetAlign(alTop);
  Form.ToolPanel->SetBevelOuter(bvNone);
  Form.ToolPanel->SetTabOrder(1);
  Form.ToolPanel->SetOpenGL(false);
  // Unlike the program's other speed buttons, the zoom buttons have no hint.
  Form.ZoomInButton->SetHelpContext(4001);
  // 16 here and 17 below are positions in the main window's MenuImages, which SetReferences
  // assigns, so reordering that list changes the zoom pictures.
  Form.ZoomInButton->SetImageIndex(16);
  Form.ZoomInButton->OnClick = TNotifyEvent(&Form, &F::ZoomInButtonClick);
  Form.ZoomOutButton->SetHelpContext(4002);
  Form.ZoomOutButton->SetImageIndex(17);
  Form.ZoomOutButton->OnClick = TNotifyEvent(&Form, &F::ZoomOutButtonClick);
  Form.RangeEdit->SetHelpContext(4000);
  Form.RangeEdit->SetDoubleBuffered(true);
  // Keeps the edit on its own double buffering setting instead of its parent's.
  Form.RangeEdit->SetParentDoubleBuffered(false);
  Form.RangeEdit->SetTabOrder(0);
  Form.RangeEdit->OnInput = TNotifyEvent(&Form, &F::RangeEditInput);
  Form.RangeEdit->OnValidate = TValidateEvent(&Form, &F::RangeEditValidate);
  Form.HorzRuler->SetHelpContext(4003);
  Form.HorzRuler->SetMargin(0);
  Form.HorzRuler->SetOrientation(erHorizontal);
  Form.HorzRuler->OnDrag = TExploreDragEvent(&Form, &F::RulerDrag);
  Form.HorzRuler->OnLabel = TExploreLabelEvent(&Form, &F::RulerLabel);
  // The panel is painted by the window and takes the mouse itself.
  Form.Panel->SetHelpContext(4004);
  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetTabOrder(2);
  Form.Panel->SetOpenGL(false);
  Form.Panel->SetPaintInterior(false);
  Form.Panel->OnMouseDown = TMouseEvent(&Form, &F::PanelMouseDown);
  Form.Panel->OnMouseMove = TMouseMoveEvent(&Form, &F::PanelMouseMove);
  Form.Panel->OnMouseUp = TMouseEvent(&Form, &F::PanelMouseUp);
  Form.Panel->OnPaint = TNotifyEvent(&Form, &F::PanelPaint);
}

void TExploreFormLoader::SetReferences(TExploreForm& Form) {
  // Without a main window (a window shown alone) the buttons have no images.
  if (TMainForm* Main = GetMainForm()) {
    Form.ZoomInButton->SetImages(Main->MenuImages);
    Form.ZoomOutButton->SetImages(Main->MenuImages);
  }
}
