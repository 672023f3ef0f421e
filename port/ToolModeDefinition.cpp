/*
 * Defines how the Fractal Mode tool window is put together, from component names to events and
 * images. The constructor registers the components, with the page control ahead of its pages;
 * SetProperties fills in each page in turn, and SetReferences hands the main window's images to
 * the buttons. Two button tables go through one shared lambda, which keeps the order of the
 * property calls the same for the mode buttons and the Select page's buttons. The painting, timer
 * and idle work is left to the form's own handlers, which are only attached here.
 */
#include "port/ToolModeDefinition.h"

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"
#include "ui/FormMain.h"

namespace {

// The Info page's own fonts: "MS Sans Serif" at 11 pixels (8 points at 96
// per inch) in Color, no style.
void SetInfoFont(TAdvLabel& Label, TColor Color) {
  // This is the label's own font object, so each call below changes the label directly.
  TFont& Font = Label.GetFont();
  Font.SetColor(Color);
  // 8 points at 96 per inch are 8 * 96 / 72 = 10.67, rounded to 11 pixels.
  Font.SetSize(8);
  Font.SetName("MS Sans Serif");
  Font.SetStyle(0);
  // With the parent font on, the label would follow its parent's font and lose these settings.
  Label.SetParentFont(false);
  Label.SetTransparent(true);
}

// Makes a panel that fills its parent and draws no bevel; used for the window's main panel and the
// panels of the Normal and Select pages.
void SetPlainPanel(TAdvPanel& Panel) {
  Panel.SetAlign(alClient);
  Panel.SetBevelOuter(bvNone);
  Panel.SetTabOrder(0);
  Panel.SetOpenGL(false);
}

// Makes a bordered panel for the form to paint on. It sets no alignment, unlike SetPlainPanel, so
// the panel is not stretched over its page.
void SetDisplayPanel(TAdvPanel& Panel) {
  Panel.SetBevelOuter(bvNone);
  Panel.SetBorderStyle(bsSingle);
  Panel.SetTabOrder(0);
  Panel.SetOpenGL(false);
}

}  // namespace

TModeToolFormLoader::TModeToolFormLoader() : TFormDefinition<TModeToolForm>("ToolMode") {
  using F = TModeToolForm;
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  AddComponent("Bevel", "TBevel", &F::Bevel, true);
  AddComponent("NormalButton", "TAdvSpeedButton", &F::NormalButton, true);
  AddComponent("SelectButton", "TAdvSpeedButton", &F::SelectButton, true);
  AddComponent("SwitchButton", "TAdvSpeedButton", &F::SwitchButton, true);
  AddComponent("EyedropperButton", "TAdvSpeedButton", &F::EyedropperButton, true);
  AddComponent("PageControl", "TAdvPageControl", &F::PageControl, true);
  // Comes after the page control is registered and before the first tab sheet, so that the pages
  // have a control to join. SetActivePage in SetProperties relies on this, as a page control can
  // only activate a page of its own.
  JoinPagesTo(&F::PageControl);
  AddComponent("NormalTab", "TTabSheet", &F::NormalTab, true);
  AddComponent("NormalPanel", "TAdvPanel", &F::NormalPanel, true);
  struct TLabelRow {
    const char* Name;
    TAdvLabel* F::*Field;
  };
  static const TLabelRow DragLabels[] = {
      {"ZoomLabel", &F::ZoomLabel},       {"ZoomValue", &F::ZoomValue},       {"PanLabel", &F::PanLabel},
      {"PanValue", &F::PanValue},         {"RotateLabel", &F::RotateLabel},   {"RotateValue", &F::RotateValue},
      {"StretchLabel", &F::StretchLabel}, {"StretchValue", &F::StretchValue}, {"SkewLabel", &F::SkewLabel},
      {"SkewValue", &F::SkewValue},
  };
  // Registers ten labels, a caption and a value for each of the five drags, in table order.
  for (const TLabelRow& Row : DragLabels) AddComponent(Row.Name, "TAdvLabel", Row.Field, true);
  AddComponent("SelectTab", "TTabSheet", &F::SelectTab, true);
  AddComponent("SelectPanel", "TAdvPanel", &F::SelectPanel, true);
  AddComponent("SelectZoomInButton", "TAdvSpeedButton", &F::SelectZoomInButton, true);
  AddComponent("SelectResizeButton", "TAdvSpeedButton", &F::SelectResizeButton, true);
  AddComponent("SelectStretchButton", "TAdvSpeedButton", &F::SelectStretchButton, true);
  AddComponent("SelectZoomOutButton", "TAdvSpeedButton", &F::SelectZoomOutButton, true);
  AddComponent("SelectCropButton", "TAdvSpeedButton", &F::SelectCropButton, true);
  AddComponent("SelectApplyButton", "TAdvSpeedButton", &F::SelectApplyButton, true);
  AddComponent("SelectDisplay", "TAdvPanel", &F::SelectDisplay, true);
  AddComponent("PreviewTab", "TTabSheet", &F::PreviewTab, true);
  AddComponent("PreviewDisplay", "TAdvPanel", &F::PreviewDisplay, true);
  AddComponent("InfoTab", "TTabSheet", &F::InfoTab, true);
  AddComponent("InfoShape", "TShape", &F::InfoShape, true);
  AddComponent("InfoLinkLabel", "TAdvLabel", &F::InfoLinkLabel, true);
  AddComponent("InfoPanel", "TPanel", &F::InfoPanel, true);
  AddComponent("InfoLabel", "TAdvLabel", &F::InfoLabel, true);
  AddComponent("InfoImage", "TImage", &F::InfoImage, true);
  // The last argument is false from here on: these four components are made in code and have no
  // view in the interface file.
  AddComponent("PreviewTimer", "TTimer", &F::PreviewTimer, false);
  AddComponent("InfoTimer", "TTimer", &F::InfoTimer, false);
  AddComponent("InfoScrollTimer", "TTimer", &F::InfoScrollTimer, false);
  AddComponent("ApplicationEvents", "TApplicationEvents", &F::ApplicationEvents, false);
}

void TModeToolFormLoader::SetProperties(TModeToolForm& Form) {
  using F = TModeToolForm;
  SetToolFormPreamble(Form, {});
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);

  SetPlainPanel(*Form.Panel);
  Form.Bevel->SetShape(bsRightLine);

  // Each button's Down comes before its GroupIndex: while loading a button
  // takes Down without a group.
  struct TButtonRow {
    // A pointer to the button of this very form, not a pointer to member. The tables built from
    // this struct are therefore not static: a static one would keep the first form's buttons and
    // use them for later forms.
    TAdvSpeedButton* Button;
    const char* Hint;
    int32_t HelpContext;
    int32_t ImageIndex;
    int32_t GroupIndex;
    bool Down;
    void (F::*OnClick)(TObject*);
  };
  // All four share group 1, so pressing one releases the others, and Normal starts pressed. The
  // eyedropper button has the select button's hint and handler, but its own image and help
  // context.
  const TButtonRow ModeButtons[] = {
      {Form.NormalButton, "Normal Mode|", 1400, 18, 1, true, &F::NormalButtonClick},
      {Form.SelectButton, "Select Mode|", 1401, 19, 1, false, &F::SelectButtonClick},
      {Form.SwitchButton, "Switch Mode|", 1402, 20, 1, false, &F::SwitchButtonClick},
      {Form.EyedropperButton, "Select Mode|", 1412, 48, 1, false, &F::SelectButtonClick},
  };
  const auto SetButton = [&Form](const TButtonRow& Row) {
    TAdvSpeedButton& Button = *Row.Button;
    Button.SetHint(Row.Hint);
    Button.SetHelpContext(Row.HelpContext);
    if (Row.Down) Button.SetDown(true);
    // Group 0 means a plain push button that does not stay down. SelectApplyButton is the one row
    // with 0, so its group is left at the default.
    if (Row.GroupIndex != 0) Button.SetGroupIndex(Row.GroupIndex);
    Button.SetImageIndex(Row.ImageIndex);
    // The button shows its hint whatever its parent's setting is.
    Button.SetParentShowHint(false);
    Button.SetShowHint(true);
    Button.OnClick = TNotifyEvent(&Form, Row.OnClick);
  };
  for (const TButtonRow& Row : ModeButtons) SetButton(Row);
  // Shown only while an eyedropper picks, in the select button's place.
  Form.EyedropperButton->SetVisible(false);

  TAdvPageControl& Pages = *Form.PageControl;
  Pages.SetActivePage(Form.InfoTab);
  Pages.SetStyle(tsButtons);
  Pages.SetTabOrder(0);
  // The Tab key passes over the page control itself.
  Pages.SetTabStop(false);

  Form.NormalTab->SetImageIndex(-1);
  SetPlainPanel(*Form.NormalPanel);
  // All ten labels lead to the same help topic, so pointing at a caption or its value makes no
  // difference.
  for (TAdvLabel* Label : {Form.ZoomLabel, Form.ZoomValue, Form.PanLabel, Form.PanValue, Form.RotateLabel,
                           Form.RotateValue, Form.StretchLabel, Form.StretchValue, Form.SkewLabel, Form.SkewValue})
    Label->SetHelpContext(1403);

  Form.SelectTab->SetImageIndex(1);
  SetPlainPanel(*Form.SelectPanel);
  // The three actions share one group under the Select page's panel, apart
  // from the mode buttons' group of the same index.
  const TButtonRow SelectButtons[] = {
      {Form.SelectZoomInButton, "Zoom In|", 1405, 16, 1, true, &F::SelectActionButtonClick},
      {Form.SelectResizeButton, "Resize fractal to match aspect ratio of selection box|", 1408, 67, 2, true,
       &F::SelectResizeButtonClick},
      {Form.SelectStretchButton, "Stretch fractal to fit selection box|", 1409, 68, 2, false,
       &F::SelectStretchButtonClick},
      {Form.SelectZoomOutButton, "Zoom Out|", 1406, 17, 1, false, &F::SelectActionButtonClick},
      {Form.SelectCropButton, "Crop|", 1407, 57, 1, false, &F::SelectActionButtonClick},
      {Form.SelectApplyButton, "Apply|", 1410, 78, 0, false, &F::SelectApplyButtonClick},
  };
  // Leaves two buttons pressed, one for each group: Zoom In in group 1 and Resize in group 2.
  // Choosing Crop then releases Zoom In but leaves Resize as it is.
  for (const TButtonRow& Row : SelectButtons) SetButton(Row);
  TAdvPanel& Selection = *Form.SelectDisplay;
  Selection.SetHelpContext(1404);
  SetDisplayPanel(Selection);
  // The preview covers the panel: it paints no face of its own.
  Selection.SetPaintInterior(false);
  Selection.OnPaint = TNotifyEvent(&Form, &F::SelectDisplayPaint);

  Form.PreviewTab->SetImageIndex(2);
  SetDisplayPanel(*Form.PreviewDisplay);
  Form.PreviewDisplay->OnPaint = TNotifyEvent(&Form, &F::PreviewDisplayPaint);

  Form.InfoTab->SetImageIndex(3);
  // The same background colour as InfoPanel below, so the shape and the panel on it look like one
  // surface.
  Form.InfoShape->GetBrush().SetColor(clInfoBk);
  Form.InfoShape->GetPen().SetColor(clBtnShadow);
  SetInfoFont(*Form.InfoLinkLabel, clHotLight);
  Form.InfoLinkLabel->SetClipStyle(csEndEllipsis);
  TPanel& Text = *Form.InfoPanel;
  Text.SetBevelOuter(bvNone);
  Text.SetColor(clInfoBk);
  // With themes on, a panel that takes its parent's background ignores its own colour, so this
  // must be off for clInfoBk to show.
  Text.SetParentBackground(false);
  Text.SetTabOrder(0);
  TAdvLabel& Info = *Form.InfoLabel;
  Info.SetAutoSize(true);
  // Exactly 125 wide: the text wraps and the label grows in height only.
  // The wrapping is the label view's line-break mode in the interface file
  // of the platform the window was drawn for; here the class library's
  // label says it.
  Info.SetWordWrap(true);
  // Equal upper and lower limits leave automatic sizing no choice of width.
  Info.GetConstraints().SetMaxWidth(125);
  Info.GetConstraints().SetMinWidth(125);
  SetInfoFont(Info, clInfoText);
  // The image takes its size from the picture loaded on the next line.
  Form.InfoImage->SetAutoSize(true);
  SetBinaryProperty(Form.InfoImage, "Picture.Data", InfoSignPictureData());

  // Starts stopped; while enabled it ticks every 50 ms, up to 20 times a second.
  Form.PreviewTimer->SetEnabled(false);
  Form.PreviewTimer->SetInterval(50);
  Form.PreviewTimer->SetOnTimer(TNotifyEvent(&Form, &F::PreviewTimerTimer));
  // Also starts stopped, with a half-second interval.
  Form.InfoTimer->SetEnabled(false);
  Form.InfoTimer->SetInterval(500);
  Form.InfoTimer->SetOnTimer(TNotifyEvent(&Form, &F::InfoTimerTimer));
  // The scroll timer keeps the class defaults (on, 1000 ms): its first tick
  // finds the empty label inside the panel and stops it.
  Form.InfoScrollTimer->SetOnTimer(TNotifyEvent(&Form, &F::InfoScrollTimerTimer));
  // Idle events come when the application has run out of messages to handle, so the handler runs
  // often and should stay short.
  Form.ApplicationEvents->OnIdle = TIdleEvent(&Form, &F::ApplicationEventsIdle);
}

void TModeToolFormLoader::SetReferences(TModeToolForm& Form) {
  // The main window is made first; without one (a window shown alone) the
  // buttons have no images.
  TMainForm* Main = GetMainForm();
  // Leaves the whole method, so a link that does not depend on the main window has to be made
  // above this line.
  if (Main == nullptr) return;
  // The four mode buttons and the six of the Select page. A button added to either table must be
  // added here too, or its image index has no list to draw from.
  for (TAdvSpeedButton* Button :
       {Form.NormalButton, Form.SelectButton, Form.SwitchButton, Form.EyedropperButton, Form.SelectZoomInButton,
        Form.SelectResizeButton, Form.SelectStretchButton, Form.SelectZoomOutButton, Form.SelectCropButton,
        Form.SelectApplyButton})
    Button->SetImages(Main->MenuImages);
}
