/*
 * Builds the render dialog in three parts. The constructor registers the components group by
 * group, SetProperties gives them their items, help contexts, tab order, start values and
 * handlers, and SetReferences links them to other objects: speed buttons to the main window's
 * images, labels to the control they focus. Both later parts reach the components through the
 * form's members, so these have to be created first. Small helpers hold the settings that controls
 * of one kind share, and two functions produce the dialog's small pictures as data instead of
 * loading them.
 */
#include "port/FormRenderDefinition.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"
#include "ui/FormMain.h"

// The last argument is true for the components that come from the interface file and false for the
// two file dialogs at the end. Name string and member pointer belong together, so a renamed
// component needs both changed.
TRenderFormLoader::TRenderFormLoader() : TFormDefinition("FormRender") {
  using F = TRenderForm;
  // Parameter-file group.
  AddComponent("ParameterFileGroup", "TAdvGroupBox", &F::ParameterFileGroup, true);
  AddComponent("ParameterFileLabel", "TAdvLabel", &F::ParameterFileLabel, true);
  AddComponent("DestinationFolderLabel", "TAdvLabel", &F::DestinationFolderLabel, true);
  AddComponent("BrowseParameterFileButton", "TAdvSpeedButton", &F::BrowseParameterFileButton, true);
  AddComponent("BrowseDestinationFolderButton", "TAdvSpeedButton", &F::BrowseDestinationFolderButton, true);
  AddComponent("FileFormatLabel", "TAdvLabel", &F::FileFormatLabel, true);
  AddComponent("FileOptionsButton", "TAdvSpeedButton", &F::FileOptionsButton, true);
  AddComponent("AdvLabel1", "TAdvLabel", &F::AdvLabel1, true);
  AddComponent("ParameterFileInput", "TAdvEdit", &F::ParameterFileInput, true);
  AddComponent("DestinationFolderInput", "TAdvEdit", &F::DestinationFolderInput, true);
  AddComponent("ImagesList", "TAdvCheckListBox", &F::ImagesList, true);
  AddComponent("FileFormatInput", "TAdvComboBox", &F::FileFormatInput, true);
  AddComponent("FileSelectInput", "TAdvComboBox", &F::FileSelectInput, true);
  AddComponent("FileTypeInput", "TAdvComboBox", &F::FileTypeInput, true);
  // Parameters group.
  AddComponent("ParametersGroup", "TAdvGroupBox", &F::ParametersGroup, true);
  AddComponent("DestinationFileLabel", "TAdvLabel", &F::DestinationFileLabel, true);
  AddComponent("FormatLabel", "TAdvLabel", &F::FormatLabel, true);
  AddComponent("BrowseDestinationFileButton", "TAdvSpeedButton", &F::BrowseDestinationFileButton, true);
  AddComponent("OptionsButton", "TAdvSpeedButton", &F::OptionsButton, true);
  AddComponent("DestinationFileInput", "TAdvEdit", &F::DestinationFileInput, true);
  AddComponent("FormatInput", "TAdvComboBox", &F::FormatInput, true);
  // Size group.
  AddComponent("SizeGroup", "TAdvGroupBox", &F::SizeGroup, true);
  AddComponent("BottomLabel", "TAdvLabel", &F::BottomLabel, true);
  AddComponent("TopLabel", "TAdvLabel", &F::TopLabel, true);
  AddComponent("RightLabel", "TAdvLabel", &F::RightLabel, true);
  AddComponent("LeftLabel", "TAdvLabel", &F::LeftLabel, true);
  AddComponent("WidthLabel", "TAdvLabel", &F::WidthLabel, true);
  AddComponent("HeightLabel", "TAdvLabel", &F::HeightLabel, true);
  AddComponent("ResolutionLabel", "TAdvLabel", &F::ResolutionLabel, true);
  AddComponent("EstimatedLabel", "TAdvLabel", &F::EstimatedLabel, true);
  AddComponent("AvailableSystemLabel", "TAdvLabel", &F::AvailableSystemLabel, true);
  AddComponent("AvailableDestinationLabel", "TAdvLabel", &F::AvailableDestinationLabel, true);
  AddComponent("EstimatedValue", "TAdvLabel", &F::EstimatedValue, true);
  AddComponent("AvailableSystemValue", "TAdvLabel", &F::AvailableSystemValue, true);
  AddComponent("AvailableDestinationValue", "TAdvLabel", &F::AvailableDestinationValue, true);
  AddComponent("WarningIcon", "TImage", &F::WarningIcon, true);
  AddComponent("UnitImage", "TImage", &F::UnitImage, true);
  AddComponent("HorTilesLabel", "TAdvLabel", &F::HorTilesLabel, true);
  AddComponent("VerTilesLabel", "TAdvLabel", &F::VerTilesLabel, true);
  AddComponent("TilesInfoLabel", "TAdvLabel", &F::TilesInfoLabel, true);
  AddComponent("WidthInput", "TAdvComboBox", &F::WidthInput, true);
  AddComponent("HeightInput", "TAdvComboBox", &F::HeightInput, true);
  AddComponent("OriginalAspectCheck", "TAdvCheckBox", &F::OriginalAspectCheck, true);
  AddComponent("ResolutionInput", "TAdvComboBox", &F::ResolutionInput, true);
  AddComponent("ResolutionUnitInput", "TAdvComboBox", &F::ResolutionUnitInput, true);
  AddComponent("UnitInput", "TAdvComboBox", &F::UnitInput, true);
  AddComponent("PortionCheck", "TAdvCheckBox", &F::PortionCheck, true);
  AddComponent("LeftInput", "TAdvEdit", &F::LeftInput, true);
  AddComponent("TopInput", "TAdvEdit", &F::TopInput, true);
  AddComponent("RightInput", "TAdvEdit", &F::RightInput, true);
  AddComponent("BottomInput", "TAdvEdit", &F::BottomInput, true);
  AddComponent("TilesCheck", "TAdvCheckBox", &F::TilesCheck, true);
  AddComponent("HorTilesInput", "TAdvEdit", &F::HorTilesInput, true);
  AddComponent("VerTilesInput", "TAdvEdit", &F::VerTilesInput, true);
  // Anti-aliasing group.
  AddComponent("AntiAliasingGroup", "TAdvGroupBox", &F::AntiAliasingGroup, true);
  AddComponent("AntiAliasingLabel", "TAdvLabel", &F::AntiAliasingLabel, true);
  AddComponent("DepthLabel", "TAdvLabel", &F::DepthLabel, true);
  AddComponent("ThresholdLabel", "TAdvLabel", &F::ThresholdLabel, true);
  AddComponent("SubdivisionsLabel", "TAdvLabel", &F::SubdivisionsLabel, true);
  AddComponent("AntiAliasingInput", "TAdvComboBox", &F::AntiAliasingInput, true);
  AddComponent("DepthInput", "TAdvComboBox", &F::DepthInput, true);
  AddComponent("SubdivisionsInput", "TAdvComboBox", &F::SubdivisionsInput, true);
  AddComponent("ThresholdInput", "TAdvComboBox", &F::ThresholdInput, true);
  // Buttons.
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  // Animation group.
  AddComponent("AnimationGroup", "TAdvGroupBox", &F::AnimationGroup, true);
  AddComponent("FrameRangeLabel", "TAdvLabel", &F::FrameRangeLabel, true);
  AddComponent("BeginFrameLabel", "TAdvLabel", &F::BeginFrameLabel, true);
  AddComponent("EndFrameLabel", "TAdvLabel", &F::EndFrameLabel, true);
  AddComponent("OffsetLabel", "TAdvLabel", &F::OffsetLabel, true);
  AddComponent("FileNamesLabel", "TAdvLabel", &F::FileNamesLabel, true);
  AddComponent("MotionBlurLabel", "TAdvLabel", &F::MotionBlurLabel, true);
  AddComponent("BlurAmountLabel", "TAdvLabel", &F::BlurAmountLabel, true);
  AddComponent("FrameRangeInput", "TAdvComboBox", &F::FrameRangeInput, true);
  AddComponent("BeginFrameInput", "TAdvEdit", &F::BeginFrameInput, true);
  AddComponent("EndFrameInput", "TAdvEdit", &F::EndFrameInput, true);
  AddComponent("OffsetInput", "TAdvEdit", &F::OffsetInput, true);
  AddComponent("BlurAmountInput", "TAdvComboBox", &F::BlurAmountInput, true);
  AddComponent("MotionBlurInput", "TAdvComboBox", &F::MotionBlurInput, true);
  // Options group.
  AddComponent("OptionsGroup", "TAdvGroupBox", &F::OptionsGroup, true);
  AddComponent("ForceLinearCheck", "TAdvCheckBox", &F::ForceLinearCheck, true);
  AddComponent("GenerateLogCheck", "TAdvCheckBox", &F::GenerateLogCheck, true);
  AddComponent("OpenFinishedCheck", "TAdvCheckBox", &F::OpenFinishedCheck, true);
  // Made in code.
  AddComponent("SaveDialog", "TSaveDialog", &F::SaveDialog, false);
  AddComponent("OpenDialog", "TOpenDialog", &F::OpenDialog, false);
}

namespace {

// The seven formats in TExportFormat order; the window renames the movie.
const std::initializer_list<const char*> RenderFormatItems = {
    "Bitmap image (*.bmp)", "Photoshop image (*.psd)", "PNG image (*.png)", "JPEG image (*.jpg)",
    "Targa image (*.tga)",  "TIFF image (*.tif)",      "AVI movie (*.avi)"};

// A combo box's items, filled once, and the settings every combo box of
// the dialog shares. A drop-down list shows ItemIndex (-1: none).
void SetRenderCombo(TAdvComboBox* Combo, std::initializer_list<const char*> Items, int32_t HelpContext,
                    int32_t TabOrder, bool DropDownList, int32_t ItemIndex = -1) {
  // Completion would replace typed text with a matching item: with it on, typing 10 as a width
  // could turn into 1024.
  Combo->SetAutoComplete(false);
  Combo->SetDropDownOwnerDraw(false);
  // Items are added to what the list already holds, so a second call for the same combo box would
  // show them twice.
  for (const char* Item : Items) Combo->GetItems().Add(Item);
  Combo->SetHelpContext(HelpContext);
  // Boxes that take typed values, such as the width, pass false and keep the style they have.
  if (DropDownList) Combo->SetStyle(csDropDownList);
  // The index counts from 0 and needs its item in the list, so this comes after the loop. For the
  // anti-aliasing box, 2 selects "Normal"; with -1 the selection is not touched.
  if (ItemIndex >= 0) Combo->SetItemIndex(ItemIndex);
  Combo->SetTabOrder(TabOrder);
}

// Holds what the dialog's edits have in common; the caller adds the input handler and, where the
// text is to be checked, a validator.
void SetRenderEdit(TAdvEdit* Edit, int32_t HelpContext, int32_t TabOrder) {
  Edit->SetDoubleBuffered(true);
  // With the link to the parent on, the parent's setting would replace the one made above.
  Edit->SetParentDoubleBuffered(false);
  Edit->SetHelpContext(HelpContext);
  Edit->SetTabOrder(TabOrder);
}

// Takes no tab order, unlike the helpers around it, because a VCL speed button has no window and
// cannot receive the focus. The caller sets the click handler.
void SetRenderSpeedButton(TAdvSpeedButton* Button, const char* Hint, int32_t HelpContext, int32_t ImageIndex) {
  Button->SetParentShowHint(false);
  Button->SetShowHint(true);
  // VCL splits a hint at the bar: the part before it pops up at the button, the part after it is
  // the long hint. The texts passed here end in the bar, so their long hint is empty.
  Button->SetHint(Hint);
  Button->SetHelpContext(HelpContext);
  // The index has no picture to show until SetReferences attaches the image list. Browse buttons
  // use 1 and Options buttons 30, so a reordered menu image list changes these buttons too.
  Button->SetImageIndex(ImageIndex);
}

// Leaves OnClick to the caller, since some of the check boxes set up with it get no handler in
// SetProperties.
void SetRenderCheck(TAdvCheckBox* Check, int32_t HelpContext, int32_t TabOrder) {
  Check->SetHelpContext(HelpContext);
  Check->SetTabOrder(TabOrder);
}

}  // namespace

// Returns the bytes that SetProperties stores as the picture of WarningIcon. IconPictureData makes
// them from WarningSignPart and the four colours, so a new look needs no image file.
std::string RenderWarningPictureData() {
  // 0x00RRGGBB: the triangle, its rim and the mark.
  static const uint32_t Colors[4] = {0x000000, 0xFFD23C, 0xB08000, 0x202020};
  return IconPictureData(WarningSignPart, Colors);
}

// Returns the picture for UnitImage, a bracket that joins the width and height rows and points at
// the unit between them. The palette names two colours; C++ sets its other 14 entries to zero, and
// the function below never returns their indexes.
std::string RenderBracketPictureData() {
  // Index 0 the background (white, the transparent colour), 1 the line.
  static const uint32_t Palette[16] = {0xFFFFFF, 0x808080};
  // The bitmap is 9 pixels wide and 45 high, and the function gives the palette index for each X
  // and Y. Pixel (2, 6) lies on an arm, (4, 20) on the bar and (7, 22) on the tick, so they give
  // 1; (7, 20) lies on none of them and gives 0.
  return BitmapPictureData(
      9, 45,
      [](int32_t X, int32_t Y) {
        // "]" from the width's row to the height's, with a tick to the unit
        // in the middle.
        const bool Arms = (Y == 6 || Y == 38) && X <= 4;
        // Column 4 is the middle of columns 0 to 8, and rows 6 and 38 leave 6 free rows at the top
        // and at the bottom. If the arms move, the limits here must move with them.
        const bool Bar = X == 4 && Y >= 6 && Y <= 38;
        // Row 22 is the middle of the bar, (6 + 38) / 2.
        const bool Tick = Y == 22 && X >= 4;
        // The conditional operator binds more loosely than ||, so the three tests are joined
        // before 1 or 0 is chosen.
        return Arms || Bar || Tick ? 1 : 0;
      },
      Palette);
}

// Works through the dialog group by group. Within a group the tab numbers are given explicitly and
// do not follow the order of the statements, so look at the numbers, not at the lines, when a
// control is added.
void TRenderFormLoader::SetProperties(TRenderForm& Form) {
  using F = TRenderForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  // False makes VCL call FormCreate after the constructor has finished.
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  // VCL asks this handler before a modal result closes the dialog; if it refuses, the result is
  // reset and the dialog stays open. That holds for OK as well as Cancel.
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);

  // Parameter-file group.
  Form.ParameterFileGroup->SetTabOrder(0);
  SetRenderSpeedButton(Form.BrowseParameterFileButton, "Browse (Ctrl+P)|", 3201, 1);
  Form.BrowseParameterFileButton->OnClick = TNotifyEvent(&Form, &F::BrowseParameterFileButtonClick);
  // Ctrl+B also stands in the hint of the other group's destination button. The hints are plain
  // text; the keys themselves reach the form through FormShortCut.
  SetRenderSpeedButton(Form.BrowseDestinationFolderButton, "Browse (Ctrl+B)|", 3203, 1);
  Form.BrowseDestinationFolderButton->OnClick = TNotifyEvent(&Form, &F::BrowseDestinationFolderButtonClick);
  SetRenderSpeedButton(Form.FileOptionsButton, "Options (Ctrl+O)|", 3205, 30);
  // The Options buttons of both groups share this handler, as well as their hint and help context.
  // The two format boxes share FormatInputClick in the same way.
  Form.FileOptionsButton->OnClick = TNotifyEvent(&Form, &F::OptionsButtonClick);
  SetRenderEdit(Form.ParameterFileInput, 3200, 0);
  Form.ParameterFileInput->OnInput = TNotifyEvent(&Form, &F::ParameterFileInputInput);
  SetRenderEdit(Form.DestinationFolderInput, 3202, 1);
  Form.DestinationFolderInput->OnInput = TNotifyEvent(&Form, &F::DestinationFolderInputInput);
  Form.ImagesList->SetHelpContext(3231);
  // A sorted list puts a new item at its alphabetical place, so an item's index does not tell when
  // it was added, and indexes kept from earlier may shift.
  Form.ImagesList->SetSorted(true);
  Form.ImagesList->SetTabOrder(5);
  Form.ImagesList->OnClickCheck = TNotifyEvent(&Form, &F::ImagesListClickCheck);
  Form.ImagesList->OnClickingCheck = TClickingCheckEvent(&Form, &F::ImagesListClickingCheck);
  // No start index is passed, so this method selects no format; the same goes for FileSelectInput
  // and FormatInput.
  SetRenderCombo(Form.FileFormatInput, RenderFormatItems, 3204, 2, true);
  Form.FileFormatInput->OnClick = TNotifyEvent(&Form, &F::FormatInputClick);
  SetRenderCombo(Form.FileSelectInput, {"All", "Skip existing", "Select:"}, 3206, 4, true);
  Form.FileSelectInput->OnClick = TNotifyEvent(&Form, &F::FileSelectInputClick);
  // Starts on "Stills and animations". Tab position 3 puts it before FileSelectInput with 4 and
  // the image list with 5, although it is set up last.
  SetRenderCombo(Form.FileTypeInput, {"Stills and animations", "Only stills", "Only animations"}, 3232, 3, true, 0);
  Form.FileTypeInput->OnClick = TNotifyEvent(&Form, &F::FileTypeInputClick);

  // Parameters group.
  Form.ParametersGroup->SetTabOrder(1);
  SetRenderSpeedButton(Form.BrowseDestinationFileButton, "Browse (Ctrl+B)|", 3209, 1);
  Form.BrowseDestinationFileButton->OnClick = TNotifyEvent(&Form, &F::BrowseDestinationFileButtonClick);
  SetRenderSpeedButton(Form.OptionsButton, "Options (Ctrl+O)|", 3205, 30);
  Form.OptionsButton->OnClick = TNotifyEvent(&Form, &F::OptionsButtonClick);
  SetRenderEdit(Form.DestinationFileInput, 3208, 0);
  Form.DestinationFileInput->OnInput = TNotifyEvent(&Form, &F::DestinationFileInputInput);
  // Uses the same item list as FileFormatInput, so an index means the same format in both boxes.
  SetRenderCombo(Form.FormatInput, RenderFormatItems, 3204, 1, true);
  Form.FormatInput->OnClick = TNotifyEvent(&Form, &F::FormatInputClick);

  // Size group.
  Form.SizeGroup->SetTabOrder(3);
  // The help contexts go to the labels that show the values, not to their captions.
  Form.EstimatedValue->SetHelpContext(3222);
  Form.AvailableSystemValue->SetHelpContext(3223);
  Form.AvailableDestinationValue->SetHelpContext(3224);
  Form.WarningIcon->SetAutoSize(true);
  // The bytes are set under the property name that a VCL form stream uses for a picture, which
  // lets the image read them as if they came from a form file.
  SetBinaryProperty(Form.WarningIcon, "Picture.Data", RenderWarningPictureData());
  Form.UnitImage->SetCenter(true);
  SetBinaryProperty(Form.UnitImage, "Picture.Data", RenderBracketPictureData());
  // Drops the white background of palette index 0, so the group shows through around the grey
  // bracket.
  Form.UnitImage->SetTransparent(true);
  Form.TilesInfoLabel->SetLayout(tlCenter);
  SetRenderCombo(Form.WidthInput, {"320", "640", "800", "1024", "1280", "1600", "2048"}, 3211, 0, false);
  Form.WidthInput->OnInput = TNotifyEvent(&Form, &F::WidthInputInput);
  Form.WidthInput->OnValidate = TValidateEvent(&Form, &F::SizeInputValidate);
  // The width and height lists do not run in parallel: 640 is item 1 of the widths, while 480 is
  // item 2 of the heights. An index from one list must not be used in the other.
  SetRenderCombo(Form.HeightInput, {"200", "240", "480", "600", "768", "1024", "1200", "2048"}, 3212, 1, false);
  Form.HeightInput->OnInput = TNotifyEvent(&Form, &F::HeightInputInput);
  Form.HeightInput->OnValidate = TValidateEvent(&Form, &F::SizeInputValidate);
  SetRenderCombo(Form.UnitInput, {"pixels", "inch", "cm"}, 3213, 2, true, 0);
  // Both unit boxes, for the size and for the resolution, report to UnitInputChange. They start at
  // index 0, which is pixels and pixels/inch.
  Form.UnitInput->OnChange = TNotifyEvent(&Form, &F::UnitInputChange);
  SetRenderCheck(Form.OriginalAspectCheck, 3214, 3);
  Form.OriginalAspectCheck->OnClick = TNotifyEvent(&Form, &F::OriginalAspectCheckClick);
  SetRenderCombo(Form.ResolutionInput, {"72", "150", "180", "300", "360", "600", "720"}, 3215, 4, false);
  Form.ResolutionInput->OnInput = TNotifyEvent(&Form, &F::ResolutionInputInput);
  Form.ResolutionInput->OnValidate = TValidateEvent(&Form, &F::ResolutionInputValidate);
  SetRenderCombo(Form.ResolutionUnitInput, {"pixels/inch", "pixels/cm"}, 3216, 5, true, 0);
  Form.ResolutionUnitInput->OnChange = TNotifyEvent(&Form, &F::UnitInputChange);
  SetRenderCheck(Form.PortionCheck, 3217, 6);
  Form.PortionCheck->OnClick = TNotifyEvent(&Form, &F::PortionCheckClick);
  // Both switches come before the fields they are named after: 6 and 7 here, then 8 to 11 for the
  // edges and 12 and 13 for the tiles.
  SetRenderCheck(Form.TilesCheck, 3240, 7);
  Form.TilesCheck->OnClick = TNotifyEvent(&Form, &F::TilesCheckClick);
  // The struct has no name, which is why the loop takes its rows with auto. The rows hold what
  // differs between the four edges; the loop adds what they share.
  const struct {
    TAdvEdit* Edit;
    int32_t HelpContext, TabOrder;
    void (F::*OnInput)(TObject*);
  } Edges[] = {{Form.LeftInput, 3218, 8, &F::LeftInputInput},
               {Form.RightInput, 3219, 10, &F::RightInputInput},
               {Form.TopInput, 3220, 9, &F::TopInputInput},
               {Form.BottomInput, 3221, 11, &F::BottomInputInput}};
  // Tab positions come from the rows, not from their order: left 8, top 9, right 10, bottom 11.
  for (const auto& Edge : Edges) {
    SetRenderEdit(Edge.Edit, Edge.HelpContext, Edge.TabOrder);
    Edge.Edit->OnInput = TNotifyEvent(&Form, Edge.OnInput);
    // The edges are checked by the same validator as the frame offset further down.
    Edge.Edit->OnValidate = TValidateEvent(&Form, &F::IntInputValidate);
  }
  SetRenderEdit(Form.HorTilesInput, 3241, 12);
  Form.HorTilesInput->OnInput = TNotifyEvent(&Form, &F::HorTilesInputInput);
  Form.HorTilesInput->OnValidate = TValidateEvent(&Form, &F::TilesInputValidate);
  SetRenderEdit(Form.VerTilesInput, 3242, 13);
  Form.VerTilesInput->OnInput = TNotifyEvent(&Form, &F::VerTilesInputInput);
  Form.VerTilesInput->OnValidate = TValidateEvent(&Form, &F::TilesInputValidate);

  // Anti-aliasing group.
  Form.AntiAliasingGroup->SetTabOrder(4);
  // Index 2 is "Normal", counted from "Off" as 0. Inserting an item before it would silently
  // change the start value.
  SetRenderCombo(Form.AntiAliasingInput, {"Off", "Quick", "Normal", "Non-adaptive", "Custom:"}, 3225, 0, true, 2);
  Form.AntiAliasingInput->OnClick = TNotifyEvent(&Form, &F::AntiAliasingInputClick);
  SetRenderCombo(Form.ThresholdInput, {"0.1", "0.2", "0.3", "0.5", "1.0"}, 3226, 1, false);
  Form.ThresholdInput->OnInput = TNotifyEvent(&Form, &F::ThresholdInputInput);
  Form.ThresholdInput->OnValidate = TValidateEvent(&Form, &F::ThresholdInputValidate);
  SetRenderCombo(Form.DepthInput, {"1", "2", "3", "4"}, 3227, 2, false);
  Form.DepthInput->OnInput = TNotifyEvent(&Form, &F::DepthInputInput);
  Form.DepthInput->OnValidate = TValidateEvent(&Form, &F::DepthInputValidate);
  // The number in each item is the square of its grid side: 2 x 2 = 4 and 3 x 3 = 9. Index 0
  // starts with the smaller grid.
  SetRenderCombo(Form.SubdivisionsInput, {"4 (2 x 2)", "9 (3 x 3)"}, 3228, 3, true, 0);
  Form.SubdivisionsInput->OnClick = TNotifyEvent(&Form, &F::SubdivisionsInputClick);

  // Buttons.
  Form.OkButton->SetHelpContext(3229);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  // The six groups take 0 to 5 on the form: parameter file, parameters, animation, size,
  // anti-aliasing, options. OK and Cancel follow with 6 and 7, so a further group means
  // renumbering both.
  Form.OkButton->SetTabOrder(6);
  Form.CancelButton->SetHelpContext(3230);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(7);

  // Animation group.
  Form.AnimationGroup->SetTabOrder(2);
  Form.FileNamesLabel->SetHelpContext(3239);
  Form.FileNamesLabel->SetClipStyle(csEndEllipsis);
  // Starts on "Entire animation", index 1.
  SetRenderCombo(Form.FrameRangeInput, {"Single frame", "Entire animation", "Custom frame range:"}, 3233, 0, true, 1);
  Form.FrameRangeInput->OnClick = TNotifyEvent(&Form, &F::FrameRangeInputClick);
  SetRenderEdit(Form.BeginFrameInput, 3234, 1);
  Form.BeginFrameInput->OnInput = TNotifyEvent(&Form, &F::BeginFrameInputInput);
  // Begin and end frame share FrameInputValidate; the offset uses IntInputValidate instead.
  Form.BeginFrameInput->OnValidate = TValidateEvent(&Form, &F::FrameInputValidate);
  SetRenderEdit(Form.EndFrameInput, 3235, 2);
  Form.EndFrameInput->OnInput = TNotifyEvent(&Form, &F::EndFrameInputInput);
  Form.EndFrameInput->OnValidate = TValidateEvent(&Form, &F::FrameInputValidate);
  SetRenderCombo(Form.MotionBlurInput, {"Off", "Minimum", "Normal", "Maximum", "Custom:"}, 3236, 3, true, 2);
  Form.MotionBlurInput->OnClick = TNotifyEvent(&Form, &F::MotionBlurInputClick);
  // The percentages of this box are suggestions for typing, as it is no drop-down list, while the
  // motion blur box before it offers fixed choices and starts on "Normal".
  SetRenderCombo(Form.BlurAmountInput, {"10", "25", "50", "75", "100", "250", "500"}, 3237, 4, false);
  Form.BlurAmountInput->OnInput = TNotifyEvent(&Form, &F::BlurAmountInputInput);
  Form.BlurAmountInput->OnValidate = TValidateEvent(&Form, &F::BlurAmountInputValidate);
  SetRenderEdit(Form.OffsetInput, 3238, 5);
  Form.OffsetInput->OnInput = TNotifyEvent(&Form, &F::OffsetInputInput);
  Form.OffsetInput->OnValidate = TValidateEvent(&Form, &F::IntInputValidate);

  // Options group.
  Form.OptionsGroup->SetTabOrder(5);
  // These three check boxes get no click handler here, unlike those of the size group.
  SetRenderCheck(Form.ForceLinearCheck, 3243, 0);
  SetRenderCheck(Form.GenerateLogCheck, 3207, 1);
  SetRenderCheck(Form.OpenFinishedCheck, 3210, 2);

  // The dialogs.
  Form.SaveDialog->SetDefaultExt("png");
  // The text alternates description and pattern, divided by bars, and a semicolon joins several
  // patterns of one entry. The seven entries keep the order of RenderFormatItems, so a new format
  // has to go into both at the same place.
  Form.SaveDialog->SetFilter(
      "Bitmap image (*.bmp)|*.bmp|Photoshop image (*.psd)|*.psd|PNG image (*.png)|*.png|JPEG image (*.jpg; "
      "*.jpeg)|*.jpg;*.jpeg|Targa image (*.tga)|*.tga|TIFF image (*.tif; *.tiff)|*.tif;*.tiff|AVI movie "
      "(*.avi)|*.avi");
  // Filter indexes count from 1, so 3 is PNG, in line with the default extension; in the format
  // boxes PNG is index 2.
  Form.SaveDialog->SetFilterIndex(3);
  Form.SaveDialog->SetOptions(TOpenOptions{ofHideReadOnly, ofPathMustExist, ofEnableSizing});
  Form.SaveDialog->SetTitle("Browse Destination File");
  Form.OpenDialog->SetDefaultExt("kpr");
  Form.OpenDialog->SetFilter("Parameter files (*.kpr; *.par)|*.kpr;*.par|All files (*.*)|*.*");
  // Unlike the save dialog, this one also asks for an existing file, since a parameter file is
  // read and not created.
  Form.OpenDialog->SetOptions(TOpenOptions{ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing});
  Form.OpenDialog->SetTitle("Browse Parameter File");
}

// Sets the links that point from one object to another. The image list belongs to the main window,
// and the buttons just refer to it.
void TRenderFormLoader::SetReferences(TRenderForm& Form) {
  // The speed buttons' pictures are the main window's menu images; a
  // dialog made without a main window (a test) keeps none.
  TAdvImageList* Images = GetMainForm() != nullptr ? GetMainForm()->MenuImages : nullptr;
  // The loop runs without a main window too and then passes nullptr, which leaves the image
  // indexes set but without a list behind them.
  for (TAdvSpeedButton* Button : {Form.BrowseParameterFileButton, Form.BrowseDestinationFolderButton,
                                  Form.FileOptionsButton, Form.BrowseDestinationFileButton, Form.OptionsButton})
    Button->SetImages(Images);
  // Pairs a label with the control that takes the focus when the label's access key is pressed.
  // The control is held as TWinControl because edits and combo boxes are mixed. AdvLabel1, whose
  // name does not tell, belongs to the file type box.
  const struct {
    TAdvLabel* Label;
    TWinControl* Control;
  } Links[] = {{Form.ParameterFileLabel, Form.ParameterFileInput},
               {Form.DestinationFolderLabel, Form.DestinationFolderInput},
               {Form.FileFormatLabel, Form.FileFormatInput},
               {Form.AdvLabel1, Form.FileTypeInput},
               {Form.DestinationFileLabel, Form.DestinationFileInput},
               {Form.FormatLabel, Form.FormatInput},
               {Form.BottomLabel, Form.BottomInput},
               {Form.TopLabel, Form.TopInput},
               {Form.RightLabel, Form.RightInput},
               {Form.LeftLabel, Form.LeftInput},
               {Form.WidthLabel, Form.WidthInput},
               {Form.HeightLabel, Form.HeightInput},
               {Form.ResolutionLabel, Form.ResolutionInput},
               {Form.HorTilesLabel, Form.HorTilesInput},
               {Form.VerTilesLabel, Form.VerTilesInput},
               {Form.AntiAliasingLabel, Form.AntiAliasingInput},
               {Form.DepthLabel, Form.DepthInput},
               {Form.SubdivisionsLabel, Form.SubdivisionsInput},
               {Form.FrameRangeLabel, Form.FrameRangeInput},
               {Form.BeginFrameLabel, Form.BeginFrameInput},
               {Form.EndFrameLabel, Form.EndFrameInput},
               {Form.OffsetLabel, Form.OffsetInput},
               {Form.MotionBlurLabel, Form.MotionBlurInput},
               {Form.BlurAmountLabel, Form.BlurAmountInput}};
  for (const auto& Link : Links) Link.Label->SetFocusControl(Link.Control);
}
