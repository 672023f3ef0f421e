/*
 * Describes the options dialog to the form-building base class and sets up the finished form. The
 * constructor ties component names and class names to fields of TOptionsForm; SetProperties and
 * SetReferences then work through those fields without null checks, so the components must exist
 * before either one runs. Small helpers hold the settings that several list views, combo boxes,
 * speed buttons, font panels and info images share. The info picture is computed and not loaded
 * from a file: InfoPicturePart classifies a point, OptionsInfoPictureData joins it with a colour
 * table and SetInfoImage puts the result into an image. SetProperties gives the speed buttons
 * their image numbers, SetReferences the image list those numbers refer to.
 */
#include "port/FormOptionsDefinition.h"

#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"
#include "ui/FormMain.h"

// Registers each component under its name, its class name and the form field that receives it. The
// class name is plain text, so the compiler does not check it against the type of the field: when
// a control changes its class, the string here and the field's declaration have to change
// together. A component left out here leaves its field unfilled, and SetProperties would then work
// on a bad pointer.
TOptionsFormLoader::TOptionsFormLoader() : TFormDefinition("FormOptions") {
  using F = TOptionsForm;
  // The last argument is true for the controls that stand on the form and false for the three
  // dialogs at the end of the list, which are non-visual and have no place of their own on it.
  AddComponent("PageControl", "TAdvPageControl", &F::PageControl, true);
  // Names the page control that the tab sheets belong to. It comes right after that control is
  // registered and before the first of the nine TTabSheet entries.
  JoinPagesTo(&F::PageControl);
  AddComponent("MouseTab", "TTabSheet", &F::MouseTab, true);
  AddComponent("MouseActionGroup", "TAdvGroupBox", &F::MouseActionGroup, true);
  AddComponent("MouseActionLabel", "TAdvLabel", &F::MouseActionLabel, true);
  AddComponent("MouseAnimGroup", "TAdvGroupBox", &F::MouseAnimGroup, true);
  AddComponent("MouseAnimXLabel", "TAdvLabel", &F::MouseAnimXLabel, true);
  AddComponent("MouseAnimPixelsLabel", "TAdvLabel", &F::MouseAnimPixelsLabel, true);
  AddComponent("MouseAnimFramesLabel", "TAdvLabel", &F::MouseAnimFramesLabel, true);
  AddComponent("MouseZoomGroup", "TAdvGroupBox", &F::MouseZoomGroup, true);
  AddComponent("MouseZoomFactorLabel", "TAdvLabel", &F::MouseZoomFactorLabel, true);
  AddComponent("MouseZoomFactorShiftLabel", "TAdvLabel", &F::MouseZoomFactorShiftLabel, true);
  AddComponent("MouseSwitchGroup", "TAdvGroupBox", &F::MouseSwitchGroup, true);
  AddComponent("MouseActionList", "TAdvListView", &F::MouseActionList, true);
  AddComponent("MouseActionInput", "TAdvComboBox", &F::MouseActionInput, true);
  AddComponent("MouseAnimOffRadio", "TAdvRadioButton", &F::MouseAnimOffRadio, true);
  AddComponent("MouseAnimSingleRadio", "TAdvRadioButton", &F::MouseAnimSingleRadio, true);
  AddComponent("MouseAnimAlwaysRadio", "TAdvRadioButton", &F::MouseAnimAlwaysRadio, true);
  AddComponent("MouseAnimSizeCheck", "TAdvCheckBox", &F::MouseAnimSizeCheck, true);
  AddComponent("MouseAnimWidthInput", "TAdvEdit", &F::MouseAnimWidthInput, true);
  AddComponent("MouseAnimHeightInput", "TAdvEdit", &F::MouseAnimHeightInput, true);
  AddComponent("MouseAnimDurationInput", "TAdvEdit", &F::MouseAnimDurationInput, true);
  AddComponent("MouseZoomToMouseRadio", "TAdvRadioButton", &F::MouseZoomToMouseRadio, true);
  AddComponent("MouseZoomToCenterRadio", "TAdvRadioButton", &F::MouseZoomToCenterRadio, true);
  AddComponent("MouseZoomFactorInput", "TAdvComboBox", &F::MouseZoomFactorInput, true);
  AddComponent("MouseZoomShiftFactorInput", "TAdvComboBox", &F::MouseZoomShiftFactorInput, true);
  AddComponent("MouseSwitchNewRadio", "TAdvRadioButton", &F::MouseSwitchNewRadio, true);
  AddComponent("MouseSwitchSameRadio", "TAdvRadioButton", &F::MouseSwitchSameRadio, true);
  AddComponent("MouseSwitchSizeCheck", "TAdvCheckBox", &F::MouseSwitchSizeCheck, true);
  AddComponent("MouseSwitchGradientCheck", "TAdvCheckBox", &F::MouseSwitchGradientCheck, true);
  AddComponent("MouseSwitchColoringCheck", "TAdvCheckBox", &F::MouseSwitchColoringCheck, true);
  AddComponent("FractalTab", "TTabSheet", &F::FractalTab, true);
  AddComponent("FractalOptionsGroup", "TAdvGroupBox", &F::FractalOptionsGroup, true);
  AddComponent("FractalMaxWidthLabel", "TAdvLabel", &F::FractalMaxWidthLabel, true);
  AddComponent("FractalMaxHeightLabel", "TAdvLabel", &F::FractalMaxHeightLabel, true);
  AddComponent("FractalBackgroundLabel", "TAdvLabel", &F::FractalBackgroundLabel, true);
  AddComponent("FractalParametersGroup", "TAdvGroupBox", &F::FractalParametersGroup, true);
  AddComponent("FractalAdvancedGroup", "TAdvGroupBox", &F::FractalAdvancedGroup, true);
  AddComponent("FractalMinThreadLabel", "TAdvLabel", &F::FractalMinThreadLabel, true);
  AddComponent("FractalMaxThreadLabel", "TAdvLabel", &F::FractalMaxThreadLabel, true);
  AddComponent("FractalSpeedLabel", "TAdvLabel", &F::FractalSpeedLabel, true);
  AddComponent("FractalSoundGroup", "TAdvGroupBox", &F::FractalSoundGroup, true);
  AddComponent("FractalHistoryInfoImage", "TImage", &F::FractalHistoryInfoImage, true);
  // A plain TLabel, unlike the other labels here, which are TAdvLabel. SetProperties turns off its
  // automatic sizing for that class, so the two places belong together.
  AddComponent("FractalHistoryInfoLabel", "TLabel", &F::FractalHistoryInfoLabel, true);
  AddComponent("FractalPrecisionGroup", "TAdvGroupBox", &F::FractalPrecisionGroup, true);
  AddComponent("FractalNewGroup", "TAdvGroupBox", &F::FractalNewGroup, true);
  AddComponent("FractalBackgroundBox", "TAdvColorBox", &F::FractalBackgroundBox, true);
  AddComponent("FractalBackgroundSelectButton", "TAdvSpeedButton", &F::FractalBackgroundSelectButton, true);
  AddComponent("FractalMaxWidthInput", "TAdvEdit", &F::FractalMaxWidthInput, true);
  AddComponent("FractalMaxHeightInput", "TAdvEdit", &F::FractalMaxHeightInput, true);
  AddComponent("FractalCrosshairCheck", "TAdvCheckBox", &F::FractalCrosshairCheck, true);
  AddComponent("FractalOpenGLCheck", "TAdvCheckBox", &F::FractalOpenGLCheck, true);
  AddComponent("FractalParametersCompressCheck", "TAdvCheckBox", &F::FractalParametersCompressCheck, true);
  AddComponent("FractalMinThreadInput", "TAdvEdit", &F::FractalMinThreadInput, true);
  AddComponent("FractalMaxThreadInput", "TAdvEdit", &F::FractalMaxThreadInput, true);
  AddComponent("FractalSpeedInput", "TAdvEdit", &F::FractalSpeedInput, true);
  AddComponent("FractalSoundTestButton", "TAdvSpeedButton", &F::FractalSoundTestButton, true);
  AddComponent("FractalSoundSelectButton", "TAdvSpeedButton", &F::FractalSoundSelectButton, true);
  AddComponent("FractalRenderTestButton", "TAdvSpeedButton", &F::FractalRenderTestButton, true);
  AddComponent("FractalRenderSelectButton", "TAdvSpeedButton", &F::FractalRenderSelectButton, true);
  AddComponent("FractalSoundCheck", "TAdvCheckBox", &F::FractalSoundCheck, true);
  AddComponent("FractalRenderCheck", "TAdvCheckBox", &F::FractalRenderCheck, true);
  AddComponent("FractalPrecisionNeverRadio", "TAdvRadioButton", &F::FractalPrecisionNeverRadio, true);
  AddComponent("FractalPrecisionNecessaryRadio", "TAdvRadioButton", &F::FractalPrecisionNecessaryRadio, true);
  AddComponent("FractalPrecisionAlwaysRadio", "TAdvRadioButton", &F::FractalPrecisionAlwaysRadio, true);
  AddComponent("FractalNewSelectRadio", "TAdvRadioButton", &F::FractalNewSelectRadio, true);
  AddComponent("FractalNewLoadRadio", "TAdvRadioButton", &F::FractalNewLoadRadio, true);
  AddComponent("DefaultsTab", "TTabSheet", &F::DefaultsTab, true);
  AddComponent("DefaultImageGroup", "TAdvGroupBox", &F::DefaultImageGroup, true);
  AddComponent("DefaultImageWidthLabel", "TAdvLabel", &F::DefaultImageWidthLabel, true);
  AddComponent("DefaultImageHeightLabel", "TAdvLabel", &F::DefaultImageHeightLabel, true);
  AddComponent("DefaultImageResolutionLabel", "TAdvLabel", &F::DefaultImageResolutionLabel, true);
  AddComponent("DefaultImageAntiAliasingLabel", "TAdvLabel", &F::DefaultImageAntiAliasingLabel, true);
  AddComponent("DefaultParamGroup", "TAdvGroupBox", &F::DefaultParamGroup, true);
  AddComponent("DefaultParamFileNameLabel", "TAdvLabel", &F::DefaultParamFileNameLabel, true);
  AddComponent("DefaultParamEntryLabel", "TAdvLabel", &F::DefaultParamEntryLabel, true);
  AddComponent("DefaultCommentsGroup", "TAdvGroupBox", &F::DefaultCommentsGroup, true);
  AddComponent("DefaultCommentsLabel", "TAdvLabel", &F::DefaultCommentsLabel, true);
  AddComponent("DefaultCopyrightLabel", "TAdvLabel", &F::DefaultCopyrightLabel, true);
  AddComponent("DefaultCopyrightSampleLabel", "TAdvLabel", &F::DefaultCopyrightSampleLabel, true);
  AddComponent("DefaultImageWidthInput", "TAdvEdit", &F::DefaultImageWidthInput, true);
  AddComponent("DefaultImageHeightInput", "TAdvEdit", &F::DefaultImageHeightInput, true);
  AddComponent("DefaultImageResolutionOverrideCheck", "TAdvCheckBox", &F::DefaultImageResolutionOverrideCheck, true);
  AddComponent("DefaultImageResolutionInput", "TAdvEdit", &F::DefaultImageResolutionInput, true);
  AddComponent("DefaultImageSizeOverrideCheck", "TAdvCheckBox", &F::DefaultImageSizeOverrideCheck, true);
  AddComponent("DefaultImageSizeAspectCheck", "TAdvCheckBox", &F::DefaultImageSizeAspectCheck, true);
  AddComponent("DefaultImageAntiAliasingOverrideCheck", "TAdvCheckBox", &F::DefaultImageAntiAliasingOverrideCheck, true);
  AddComponent("DefaultImageAntiAliasingCheck", "TAdvCheckBox", &F::DefaultImageAntiAliasingCheck, true);
  AddComponent("DefaultParamBrowseButton", "TAdvSpeedButton", &F::DefaultParamBrowseButton, true);
  AddComponent("DefaultParamFileNameInput", "TAdvEdit", &F::DefaultParamFileNameInput, true);
  AddComponent("DefaultParamEntryInput", "TAdvEdit", &F::DefaultParamEntryInput, true);
  AddComponent("DefaultCommentsMemo", "TAdvMemo", &F::DefaultCommentsMemo, true);
  AddComponent("DefaultCopyrightInput", "TAdvEdit", &F::DefaultCopyrightInput, true);
  AddComponent("DefaultCopyrightSampleInput", "TAdvEdit", &F::DefaultCopyrightSampleInput, true);
  AddComponent("GradientTab", "TTabSheet", &F::GradientTab, true);
  AddComponent("GradientGroup", "TAdvGroupBox", &F::GradientGroup, true);
  AddComponent("GradientFileNameLabel", "TAdvLabel", &F::GradientFileNameLabel, true);
  AddComponent("GradientEntryLabel", "TAdvLabel", &F::GradientEntryLabel, true);
  AddComponent("GradientInfoImage", "TImage", &F::GradientInfoImage, true);
  AddComponent("GradientInfoLabel", "TAdvLabel", &F::GradientInfoLabel, true);
  AddComponent("GradientBrowseButton", "TAdvSpeedButton", &F::GradientBrowseButton, true);
  AddComponent("GradientFileNameInput", "TAdvEdit", &F::GradientFileNameInput, true);
  AddComponent("GradientEntryInput", "TAdvEdit", &F::GradientEntryInput, true);
  AddComponent("EditorTab", "TTabSheet", &F::EditorTab, true);
  AddComponent("EditorTabsGroup", "TAdvGroupBox", &F::EditorTabsGroup, true);
  AddComponent("EditorTabSizeLabel", "TAdvLabel", &F::EditorTabSizeLabel, true);
  AddComponent("EditorFontGroup", "TAdvGroupBox", &F::EditorFontGroup, true);
  AddComponent("EditorFontLabel", "TAdvLabel", &F::EditorFontLabel, true);
  AddComponent("EditorOptionsGroup", "TAdvGroupBox", &F::EditorOptionsGroup, true);
  AddComponent("EditorTemplatesGroup", "TAdvGroupBox", &F::EditorTemplatesGroup, true);
  AddComponent("EditorPatternLabel", "TAdvLabel", &F::EditorPatternLabel, true);
  AddComponent("EditorTemplatesBevel", "TBevel", &F::EditorTemplatesBevel, true);
  AddComponent("EditorDescriptionLabel", "TAdvLabel", &F::EditorDescriptionLabel, true);
  AddComponent("EditorCodeLabel", "TAdvLabel", &F::EditorCodeLabel, true);
  AddComponent("EditorTabCharCheck", "TAdvCheckBox", &F::EditorTabCharCheck, true);
  AddComponent("EditorTabSizeInput", "TAdvEdit", &F::EditorTabSizeInput, true);
  AddComponent("EditorFontButton", "TAdvSpeedButton", &F::EditorFontButton, true);
  AddComponent("EditorFontPanel", "TAdvPanel", &F::EditorFontPanel, true);
  AddComponent("EditorAutoIndentCheck", "TAdvCheckBox", &F::EditorAutoIndentCheck, true);
  AddComponent("EditorSmartTabCheck", "TAdvCheckBox", &F::EditorSmartTabCheck, true);
  AddComponent("EditorSmartHomeCheck", "TAdvCheckBox", &F::EditorSmartHomeCheck, true);
  AddComponent("EditorLineNumbersCheck", "TAdvCheckBox", &F::EditorLineNumbersCheck, true);
  AddComponent("EditorTemplatesAddButton", "TAdvSpeedButton", &F::EditorTemplatesAddButton, true);
  AddComponent("EditorTemplatesDeleteButton", "TAdvSpeedButton", &F::EditorTemplatesDeleteButton, true);
  AddComponent("EditorTemplatesList", "TAdvListView", &F::EditorTemplatesList, true);
  AddComponent("EditorPatternInput", "TAdvEdit", &F::EditorPatternInput, true);
  AddComponent("EditorDescriptionInput", "TAdvEdit", &F::EditorDescriptionInput, true);
  AddComponent("EditorCodeMemo", "TAdvMemo", &F::EditorCodeMemo, true);
  AddComponent("SyntaxTab", "TTabSheet", &F::SyntaxTab, true);
  AddComponent("SyntaxGroup", "TAdvGroupBox", &F::SyntaxGroup, true);
  AddComponent("SyntaxForegroundLabel", "TAdvLabel", &F::SyntaxForegroundLabel, true);
  AddComponent("SyntaxBackgroundLabel", "TAdvLabel", &F::SyntaxBackgroundLabel, true);
  AddComponent("SyntaxBevel", "TBevel", &F::SyntaxBevel, true);
  AddComponent("SyntaxForegroundColor", "TAdvColorBox", &F::SyntaxForegroundColor, true);
  AddComponent("SyntaxBackgroundColor", "TAdvColorBox", &F::SyntaxBackgroundColor, true);
  AddComponent("SyntaxList", "TAdvListBox", &F::SyntaxList, true);
  AddComponent("SyntaxEdit", "TSynEdit", &F::SyntaxEdit, true);
  AddComponent("SyntaxBoldCheck", "TAdvCheckBox", &F::SyntaxBoldCheck, true);
  AddComponent("SyntaxItalicCheck", "TAdvCheckBox", &F::SyntaxItalicCheck, true);
  AddComponent("SyntaxUnderlineCheck", "TAdvCheckBox", &F::SyntaxUnderlineCheck, true);
  AddComponent("SyntaxForegroundCheck", "TAdvCheckBox", &F::SyntaxForegroundCheck, true);
  AddComponent("SyntaxBackgroundCheck", "TAdvCheckBox", &F::SyntaxBackgroundCheck, true);
  AddComponent("BrowserTab", "TTabSheet", &F::BrowserTab, true);
  AddComponent("BrowserFormulaGroup", "TAdvGroupBox", &F::BrowserFormulaGroup, true);
  AddComponent("BrowserFormulaFileNameLabel", "TAdvLabel", &F::BrowserFormulaFileNameLabel, true);
  AddComponent("BrowserFormulaEntryLabel", "TAdvLabel", &F::BrowserFormulaEntryLabel, true);
  AddComponent("BrowserFormulaPreviewLabel", "TAdvLabel", &F::BrowserFormulaPreviewLabel, true);
  AddComponent("BrowserFontGroup", "TAdvGroupBox", &F::BrowserFontGroup, true);
  AddComponent("BrowserFontLabel", "TAdvLabel", &F::BrowserFontLabel, true);
  AddComponent("BrowserPreviewGroup", "TAdvGroupBox", &F::BrowserPreviewGroup, true);
  AddComponent("BrowserPreviewCacheLabel", "TAdvLabel", &F::BrowserPreviewCacheLabel, true);
  AddComponent("BrowserPreviewInfoImage", "TImage", &F::BrowserPreviewInfoImage, true);
  AddComponent("BrowserPreviewWidthLabel", "TAdvLabel", &F::BrowserPreviewWidthLabel, true);
  AddComponent("BrowserPreviewHeightLabel", "TAdvLabel", &F::BrowserPreviewHeightLabel, true);
  AddComponent("BrowserPreviewInfoLabel", "TAdvLabel", &F::BrowserPreviewInfoLabel, true);
  AddComponent("BrowserFormulaBrowseButton", "TAdvSpeedButton", &F::BrowserFormulaBrowseButton, true);
  AddComponent("BrowserFormulaEntryInput", "TAdvEdit", &F::BrowserFormulaEntryInput, true);
  AddComponent("BrowserFormulaFileNameInput", "TAdvEdit", &F::BrowserFormulaFileNameInput, true);
  AddComponent("BrowserFormulaList", "TAdvListView", &F::BrowserFormulaList, true);
  AddComponent("BrowserFormulaDefaultInput", "TAdvComboBox", &F::BrowserFormulaDefaultInput, true);
  AddComponent("BrowserFormulaContextCheck", "TAdvCheckBox", &F::BrowserFormulaContextCheck, true);
  AddComponent("BrowserFontButton", "TAdvSpeedButton", &F::BrowserFontButton, true);
  AddComponent("BrowserFontPanel", "TAdvPanel", &F::BrowserFontPanel, true);
  AddComponent("BrowserPreviewCacheInput", "TAdvEdit", &F::BrowserPreviewCacheInput, true);
  AddComponent("BrowserPreviewWidthInput", "TAdvEdit", &F::BrowserPreviewWidthInput, true);
  AddComponent("BrowserPreviewHeightInput", "TAdvEdit", &F::BrowserPreviewHeightInput, true);
  AddComponent("BrowserEmptyButton", "TAdvButton", &F::BrowserEmptyButton, true);
  AddComponent("BrowserPreviewTypeInput", "TAdvComboBox", &F::BrowserPreviewTypeInput, true);
  AddComponent("EnvironmentTab", "TTabSheet", &F::EnvironmentTab, true);
  AddComponent("EnvironmentCompilerGroup", "TAdvGroupBox", &F::EnvironmentCompilerGroup, true);
  AddComponent("EnvironmentCompilerLimitLabel", "TAdvLabel", &F::EnvironmentCompilerLimitLabel, true);
  AddComponent("EnvironmentStartupGroup", "TAdvGroupBox", &F::EnvironmentStartupGroup, true);
  AddComponent("EnvironmentStartupActionLabel", "TAdvLabel", &F::EnvironmentStartupActionLabel, true);
  AddComponent("EnvironmentMiscGroup", "TAdvGroupBox", &F::EnvironmentMiscGroup, true);
  AddComponent("EnvironmentMiscDelayLabel", "TAdvLabel", &F::EnvironmentMiscDelayLabel, true);
  AddComponent("EnvironmentMiscHistoryLabel", "TAdvLabel", &F::EnvironmentMiscHistoryLabel, true);
  AddComponent("EnvironmentFontLabel", "TAdvLabel", &F::EnvironmentFontLabel, true);
  // Its name says nothing of its place, but SetProperties gives it the same handler as
  // EnvironmentFontLabel, so it belongs to the font choice of the environment page. Renaming it
  // means changing the string, the field and that assignment.
  AddComponent("AdvLabel1", "TAdvLabel", &F::AdvLabel1, true);
  AddComponent("EnvironmentNameGroup", "TAdvGroupBox", &F::EnvironmentNameGroup, true);
  AddComponent("EnvironmentNameLabel", "TAdvLabel", &F::EnvironmentNameLabel, true);
  AddComponent("EnvironmentNameInfoImage", "TImage", &F::EnvironmentNameInfoImage, true);
  AddComponent("EnvironmentNameInfoLabel", "TAdvLabel", &F::EnvironmentNameInfoLabel, true);
  // This check box and the next one are plain TCheckBox controls, while the other check boxes of
  // the dialog are TAdvCheckBox. Code that walks over the check boxes by class has to handle both.
  AddComponent("EnvironmentCompilerWarningsCheck", "TCheckBox", &F::EnvironmentCompilerWarningsCheck, true);
  AddComponent("EnvironmentCompilerHideMsgCheck", "TCheckBox", &F::EnvironmentCompilerHideMsgCheck, true);
  AddComponent("EnvironmentCompilerCursorCheck", "TAdvCheckBox", &F::EnvironmentCompilerCursorCheck, true);
  AddComponent("EnvironmentCompilerLimitInput", "TAdvEdit", &F::EnvironmentCompilerLimitInput, true);
  AddComponent("EnvironmentStartupAssociationsCheck", "TAdvCheckBox", &F::EnvironmentStartupAssociationsCheck, true);
  AddComponent("EnvironmentStartupActionInput", "TAdvComboBox", &F::EnvironmentStartupActionInput, true);
  AddComponent("EnvironmentFontButton", "TAdvSpeedButton", &F::EnvironmentFontButton, true);
  AddComponent("EnvironmentMiscDelayInput", "TAdvComboBox", &F::EnvironmentMiscDelayInput, true);
  AddComponent("EnvironmentMiscHistoryInput", "TAdvEdit", &F::EnvironmentMiscHistoryInput, true);
  AddComponent("EnvironmentFontPanel", "TAdvPanel", &F::EnvironmentFontPanel, true);
  AddComponent("EnvironmentNameInput", "TAdvEdit", &F::EnvironmentNameInput, true);
  AddComponent("FoldersTab", "TTabSheet", &F::FoldersTab, true);
  AddComponent("FoldersGroup", "TAdvGroupBox", &F::FoldersGroup, true);
  AddComponent("FolderLocationLabel", "TAdvLabel", &F::FolderLocationLabel, true);
  AddComponent("FolderInfoImage", "TImage", &F::FolderInfoImage, true);
  AddComponent("FolderInfoLabel", "TAdvLabel", &F::FolderInfoLabel, true);
  AddComponent("FolderBrowseButton", "TAdvSpeedButton", &F::FolderBrowseButton, true);
  AddComponent("FolderList", "TAdvListView", &F::FolderList, true);
  AddComponent("FolderLocationInput", "TAdvEdit", &F::FolderLocationInput, true);
  AddComponent("FolderRememberCheck", "TAdvCheckBox", &F::FolderRememberCheck, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  // The three dialogs are single instances for the whole form, so handlers that open the same one
  // also share its state: a file name, font or colour left by one use is still there at the next
  // unless it is set again.
  AddComponent("OpenDialog", "TOpenDialog", &F::OpenDialog, false);
  AddComponent("FontDialog", "TFontDialog", &F::FontDialog, false);
  AddComponent("ColorDialog", "TColorDialog", &F::ColorDialog, false);
}
// The order is part of the meaning, since a combo box reports its choice as a position: 0 is
// "(nothing)", 3 is "Zoom" and 7 is "Popup menu". Inserting a text in the middle shifts the ones
// after it. The vectors are filled during static initialization, so a dialog must not be built
// from another static object's constructor, where they could still be empty.
const std::vector<std::string> OptionsMouseActionItems = {"(nothing)", "Select", "Drag",   "Zoom",
                                                         "Rotate",    "Stretch", "Skew", "Popup menu"};
// Two entries, so the combo box can report 0 for fractals and formulas, 1 for fractals only, or -1
// while nothing is selected.
const std::vector<std::string> OptionsPreviewTypeItems = {"Fractals and formulas", "Fractals only"};
// Position 0 is the choice without any action, positions 1 to 4 each name one. New actions are
// least disruptive at the end, where they leave the existing positions alone.
const std::vector<std::string> OptionsStartupActionItems = {"Do nothing", "Select formula", "Select parameter set",
                                                            "Open browser", "Load default parameter set"};
// Fourteen rows, positions 0 to 13, in the order SetSyntaxList adds them. They are not sorted by
// name, and sorting them would change which row stands for which element: "Comments" is 0,
// "Strings" is 6 and "Invalid characters" is 13.
const std::vector<std::string> OptionsSyntaxItems = {
    "Comments", "Identifiers", "Keywords",           "Labels",     "Numbers",   "Whitespace",          "Strings",
    "Entry identifiers", "Symbols", "Predefined symbols", "Parameters", "Functions", "Compiler directives",
    "Invalid characters"};

namespace {

// The picture's parts at a point of its 32-unit square: 0 outside, 1 the
// balloon, 2 its rim, 3 the letter.
int InfoPicturePart(double U, double V) {
  // Tests a point against the balloon's outline, which is an ellipse joined with a triangular
  // tail. Grow moves the outline outwards when positive and inwards when negative, so one test
  // serves both the outer edge and the inner edge of the rim.
  const auto InBalloon = [](double X, double Y, double Grow) {
    // The offsets from the centre (16, 13) are divided by the radii, which turns the ellipse into
    // a unit circle. With Grow 0 it reaches from 1.5 to 30.5 across and from 2 to 24 down, so it
    // stays inside the 32-unit square. Grow must stay above -11, or the vertical radius becomes
    // zero or negative.
    const double Dx = (X - 16) / (14.5 + Grow), Dy = (Y - 13) / (11 + Grow);
    // A point in the ellipse needs no tail test. The two shapes overlap, and this early return
    // makes the result their union, so no rim is drawn where the tail joins the body.
    if (Dx * Dx + Dy * Dy <= 1) return true;
    // The tail: a triangle down to the lower left.
    const double Ax = 7, Ay = 19, Bx = 14 + Grow, By = 22, Cx = 4 - Grow, Cy = 30.5 + Grow;
    // Each value is a cross product that tells on which side of one edge of the triangle the point
    // lies. For the point (5, 28) with Grow 0 they are 69, 16.5 and 4: all have one sign, so the
    // point is in the tail, although it is well outside the ellipse.
    const double D1 = (X - Bx) * (Ay - By) - (Ax - Bx) * (Y - By);
    const double D2 = (X - Cx) * (By - Cy) - (Bx - Cx) * (Y - Cy);
    const double D3 = (X - Ax) * (Cy - Ay) - (Cx - Ax) * (Y - Ay);
    // Inside means that the signs do not differ. A zero counts for neither side, so points exactly
    // on an edge belong to the tail, and the test works whichever way round the corners are
    // listed.
    return !((D1 < 0 || D2 < 0 || D3 < 0) && (D1 > 0 || D2 > 0 || D3 > 0));
  };
  // The full outline is tested first, so what passes this line is known to be in the balloon. The
  // rim test below relies on that: it asks only whether the point is outside the smaller outline
  // and would otherwise give the whole background the rim's number.
  if (!InBalloon(U, V, 0)) return 0;
  // The inner outline is 1.3 units smaller, and what lies between the two is the rim. At (16, 2.5)
  // the full ellipse gives about 0.91 and contains the point, while the smaller one gives about
  // 1.17 and does not, so the answer is 2. The tail's corner at (7, 19) does not move with Grow,
  // but it lies inside both ellipses and so leaves no mark on the rim.
  if (!InBalloon(U, V, -1.3)) return 2;
  const double Dx = U - 16, Dy = V - 6.5;
  // The dot of the letter "i": a circle round (16, 6.5) whose squared radius is 4.4, so its radius
  // is about 2.1. Comparing squares saves the root.
  if (Dx * Dx + Dy * Dy <= 4.4) return 3;
  // The stem is a bar 3.6 units wide and 10 high, centred on the same column as the dot. The dot
  // ends near 8.6 and the stem begins at 10, so a point such as (16, 9) fails both tests and keeps
  // the balloon's colour, which separates the two.
  if (U >= 14.2 && U <= 17.8 && V >= 10 && V <= 20) return 3;
  // Reached by points inside the inner outline that hit neither the dot nor the stem. The letter
  // has to be tested before this, since its points are in the balloon too.
  return 1;
}

// Fills a combo box and makes it a pure choice from a fixed list. It replaces the items that were
// there, so calling it again does not append. The lists given in braces at the calls live as
// temporaries until the call returns, which is enough because Items is read only in here.
void SetComboItems(TAdvComboBox& Combo, const std::vector<std::string>& Items) {
  // Added one by one, then replaced as a whole: each item ends up once.
  for (const std::string& Item : Items) Combo.GetItems().AddObject(Item, nullptr);
  // A local list that ends with this function, so the combo box has to take over the strings in
  // Assign and cannot go on referring to this object. Items added above with a null object carry
  // no data of their own.
  TStringList List;
  for (const std::string& Item : Items) List.Add(Item);
  Combo.GetItems().Assign(List);
  // In this style the user can pick an entry but not type one, so the choice is always one of
  // Items or none. That is what makes it sound to work with the position of an entry. No entry is
  // selected here.
  Combo.SetStyle(csDropDownList);
  Combo.SetAutoComplete(false);
  Combo.SetDropDownOwnerDraw(false);
}

// Sets up a list view as a table of whole rows. Only the headings are made here; rows that already
// exist are left alone and new ones have to come from the form. The headings go in from left to
// right as given, and their number follows from the braces at the call.
void SetListView(TAdvListView& List, std::initializer_list<const char*> Columns) {
  // The selected row stays marked when the focus moves away. These lists sit beside inputs that
  // edit the selected row, so without this the user would lose sight of the row being changed
  // while typing.
  List.SetHideSelection(false);
  // Read-only stops the user from editing a caption in place; the program can still change the
  // rows.
  List.SetReadOnly(true);
  List.SetRowSelect(true);
  // Column headings are visible only in the report style, so the columns added below depend on it.
  List.SetViewStyle(vsReport);
  TListColumns& Cols = List.GetColumns();
  // The update bracket holds back repainting while the columns are rebuilt, and each BeginUpdate
  // needs its EndUpdate. Clearing first keeps a second call from doubling the headings.
  Cols.BeginUpdate();
  Cols.Clear();
  for (const char* Caption : Columns) Cols.Add()->SetCaption(Caption);
  Cols.EndUpdate();
}

// Gives a speed button its picture number and its hint. The number is only a position in an image
// list, which SetReferences supplies, so a button set up here but absent from the list there shows
// no picture.
void SetSpeedButton(TAdvSpeedButton& Button, int32_t ImageIndex, const char* Hint) {
  Button.SetImageIndex(ImageIndex);
  // The bar in the hints divides the short text, shown beside the mouse pointer, from the long one
  // meant for a status line. In "Select|" the second part is empty, so there is no long text;
  // without the bar the short text would serve for both.
  Button.SetHint(Hint);
  // Detaches the button from its parent's hint setting, so that the next line decides alone. If
  // the parent's setting were followed again, it could switch the hint off.
  Button.SetParentShowHint(false);
  Button.SetShowHint(true);
}

// Prepares a panel as a sample of a font. The caption is the sample text, with upper and lower
// case letters side by side, so a font given to the panel shows at once. The font itself is not
// set here.
void SetFontPanel(TAdvPanel& Panel) {
  Panel.SetCaption("AaBbXxZz");
  Panel.SetBevelOuter(bvNone);
  Panel.SetBorderStyle(bsSingle);
  Panel.SetOpenGL(false);
}

// Puts the computed balloon into an image. Five images of the dialog use it, and the picture data
// is built afresh at each call, so the images share nothing and can be changed separately.
void SetInfoImage(TImage& Image) {
  // Automatic sizing makes the image follow the size of its picture, so nothing here has to know
  // how large the generated one is.
  Image.SetAutoSize(true);
  // The property is addressed by its path as text, in the way form files store pictures as binary
  // data. A spelling mistake in the path would not be noticed by the compiler.
  SetBinaryProperty(&Image, "Picture.Data", OptionsInfoPictureData());
}

// Replaces the rows with the syntax element names, in the order of OptionsSyntaxItems. It leaves
// no row selected on purpose of its own; it only fills the list.
void SetSyntaxList(TAdvListBox& List) {
  TListBoxStrings& Items = List.GetItems();
  Items.BeginUpdate();
  Items.Clear();
  for (const std::string& Item : OptionsSyntaxItems) Items.Add(Item);
  Items.EndUpdate();
}

// Turns the editor control into a sample of formula code that can be clicked but not edited. The
// fonts, the options and the text are set here, the colours of the single elements are not.
void SetSyntaxPreview(TSynEdit& Edit) {
  Edit.GetFont().SetColor(clWindowText);
  // Font sizes are in points, 72 to the inch: 10 * 96 / 72 is about 13.3, which rounds to the 13
  // pixels named here.
  Edit.GetFont().SetSize(10);  // 13 pixels at 96 pixels per inch
  Edit.GetFont().SetName("Courier New");
  Edit.GetFont().SetStyle(0);
  // A reference to the gutter's own font object, so the calls below change the editor directly.
  // The gutter does not take over the text font set above, which is why colour, size, name and
  // style are given a second time.
  TFont& Gutter = Edit.GetGutter().GetFont();
  Gutter.SetColor(clWindowText);
  Gutter.SetSize(8);  // 11 pixels at 96 pixels per inch
  Gutter.SetName("Terminal");
  Gutter.SetStyle(0);
  Edit.GetGutter().SetWidth(24);
  Edit.SetHideSelection(true);
  // Read-only protects the sample from typing, while eoNoCaret and eoNoSelection below remove the
  // cursor and the marking. A click therefore changes nothing in the text and can serve to pick an
  // element.
  Edit.SetReadOnly(true);
  // This assigns the complete set, so an option not named here is off, whatever the control had
  // before. To add one, extend this set; a second call with only the new option would drop the
  // others.
  Edit.SetOptions(TSynEditorOptions{eoAutoIndent, eoDragDropEditing, eoGroupUndo, eoNoCaret, eoNoSelection,
                                    eoScrollPastEol, eoSmartTabDelete, eoSmartTabs, eoTabsToSpaces,
                                    eoTrimTrailingSpaces});
  // The sample shows many of the listed elements in a few lines: a comment block and a comment
  // after a semicolon, a directive, section labels, numbers, strings, the function sqr, the
  // predefined symbol #pixel and the parameter @bailout. When shortening it, keep an example of
  // each element that should stay clickable.
  TSynEditStringList& Lines = Edit.GetLines();
  Lines.BeginUpdate();
  Lines.Clear();
  for (const char* Line : {"comment {", "  Syntax highlighting example.", "  Click to select syntax element.", "}", "",
                           "Mandelbrot {", "; Basic Mandelbrot formula.", "$define debug", "init:", "  z = (0, 0)",
                           "loop:", "  z = sqr(z) + #pixel", "bailout:", "  |z| <= @bailout", "default:",
                           "  title = \"Mandelbrot\"", "  param bailout", "    caption = \"Bail-out value\"",
                           "    default = 4.0", "  endparam", "}"})
    Lines.Add(Line);
  Lines.EndUpdate();
}

}  // namespace

// Returns the picture as a string of bytes in the form that the "Picture.Data" property takes. It
// takes no input and keeps no changing state, so repeated calls describe the same picture.
std::string OptionsInfoPictureData() {
  // 0x00RRGGBB: the balloon, its rim and the letter.
  static const uint32_t Colors[4] = {0x000000, 0xBFDFFF, 0x3070C0, 0x1040A0};
  // The part numbers 0 to 3 from InfoPicturePart are the positions in Colors, so the two must
  // change together: a fifth part needs a fifth colour. Entry 1, 0xBFDFFF, has red BF, green DF
  // and blue FF, a light blue for the balloon; the rim and the letter are darker blues.
  return IconPictureData(InfoPicturePart, Colors);
}

// Writes the settings of the form, the pages, the controls and at last the buttons and dialogs.
// Positions and bounds are not touched here. Lists are filled before their own handlers are
// attached, so filling them cannot call a handler of the form while it is only half set up; keep
// that order when adding a control.
void TOptionsFormLoader::SetProperties(TOptionsForm& Form) {
  using F = TOptionsForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  // With this off, OnCreate is raised after the form's constructors have finished and not from
  // within them, so FormCreate can count on a completely constructed form.
  Form.SetOldCreateOrder(false);
  // The resolution the layout was designed for. It is the base for scaling on screens with another
  // one, and the pixel sizes noted beside the fonts use it too.
  Form.SetPixelsPerInch(96);
  // An event holds the form together with one of its methods, so it calls back into this very
  // form. The same pattern is used for the controls below, and such an event must not be raised
  // once the form is gone.
  Form.OnClose = TCloseEvent(&Form, &F::FormClose);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  // Lets the form see key presses before the focused control handles them, which is how a shortcut
  // can work wherever the focus is.
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);

  // The pages' images (the first one's 0 is set too: a page here starts
  // without an image).
  const struct {
    // Copied from the form's fields when the table is built, so the pages must exist by then; the
    // loop below uses the pointers unchecked.
    TTabSheet* Page;
    // The number of a picture, not the place of the page. The two agree up to the editor page and
    // then part: the syntax page comes sixth but has picture 8, and the browser page after it has
    // 5. A page can thus be moved without renumbering the others.
    int32_t ImageIndex;
  } Pages[] = {{Form.MouseTab, 0},  {Form.FractalTab, 1}, {Form.DefaultsTab, 2},    {Form.GradientTab, 3}, {Form.EditorTab, 4},
               {Form.SyntaxTab, 8}, {Form.BrowserTab, 5}, {Form.EnvironmentTab, 6}, {Form.FoldersTab, 7}};
  for (const auto& Page : Pages) Page.Page->SetImageIndex(Page.ImageIndex);
  Form.PageControl->SetTabOrder(0);
  // The first page is chosen before the change handler is attached on the next line, so this
  // choice cannot reach PageControlChange. What that handler does for a page has to be done for
  // the starting page in another way.
  Form.PageControl->SetActivePage(Form.MouseTab);
  Form.PageControl->OnChange = TNotifyEvent(&Form, &F::PageControlChange);

  // Tab orders count within one parent, which is why the numbers start again at 0 in each group.
  // The groups have numbers among themselves on their page, and these two levels together give the
  // path of the Tab key.
  Form.MouseActionGroup->SetTabOrder(0);
  // Gives the label's shortcut key a target, since a label cannot take the focus itself. The label
  // only refers to the input and does not own it.
  Form.MouseActionLabel->SetFocusControl(Form.MouseActionInput);
  Form.MouseAnimGroup->SetTabOrder(1);
  Form.MouseAnimXLabel->SetAlignment(taCenter);
  // Help contexts are numbers of help topics and say nothing about order. Several controls may
  // share one, as the three thread and speed labels do further down with 5655, so a number does
  // not identify a control.
  Form.MouseAnimFramesLabel->SetHelpContext(5606);
  Form.MouseAnimFramesLabel->SetFocusControl(Form.MouseAnimDurationInput);
  Form.MouseZoomGroup->SetTabOrder(2);
  Form.MouseZoomFactorLabel->SetHelpContext(5609);
  Form.MouseZoomFactorLabel->SetFocusControl(Form.MouseZoomFactorInput);
  Form.MouseZoomFactorShiftLabel->SetHelpContext(5610);
  Form.MouseZoomFactorShiftLabel->SetFocusControl(Form.MouseZoomShiftFactorInput);
  Form.MouseSwitchGroup->SetTabOrder(3);
  Form.MouseActionList->SetHelpContext(2700);
  Form.MouseActionList->SetTabOrder(0);
  SetListView(*Form.MouseActionList, {"Event", "Action"});
  // Attached after SetListView, so building the columns cannot trigger it. It can be raised as
  // soon as the form adds or selects rows, so MouseActionListChange must cope with changes made by
  // the program as well as by the user.
  Form.MouseActionList->OnChange = TLVChangeEvent(&Form, &F::MouseActionListChange);
  Form.MouseActionInput->SetHelpContext(2701);
  Form.MouseActionInput->SetTabOrder(1);
  SetComboItems(*Form.MouseActionInput, OptionsMouseActionItems);
  Form.MouseActionInput->OnClick = TNotifyEvent(&Form, &F::MouseActionInputClick);
  Form.MouseAnimOffRadio->SetHelpContext(2706);
  Form.MouseAnimOffRadio->SetTabOrder(0);
  // The three animation radio buttons and the size check box share this handler. It therefore has
  // to look at the state of the controls as a whole and cannot take the call as news about one
  // particular button.
  Form.MouseAnimOffRadio->OnClick = TNotifyEvent(&Form, &F::MouseAnimClick);
  Form.MouseAnimSingleRadio->SetHelpContext(2707);
  Form.MouseAnimSingleRadio->SetTabOrder(1);
  // One radio button in each group is a tab stop: Tab enters the group there and the arrow keys
  // move within it. This does not check the button; no radio button is checked in this method.
  Form.MouseAnimSingleRadio->SetTabStop(true);
  Form.MouseAnimSingleRadio->OnClick = TNotifyEvent(&Form, &F::MouseAnimClick);
  Form.MouseAnimAlwaysRadio->SetHelpContext(2708);
  Form.MouseAnimAlwaysRadio->SetTabOrder(2);
  Form.MouseAnimAlwaysRadio->OnClick = TNotifyEvent(&Form, &F::MouseAnimClick);
  Form.MouseAnimSizeCheck->SetHelpContext(2709);
  Form.MouseAnimSizeCheck->SetTabOrder(3);
  Form.MouseAnimSizeCheck->OnClick = TNotifyEvent(&Form, &F::MouseAnimClick);
  Form.MouseAnimWidthInput->SetHelpContext(2710);
  Form.MouseAnimWidthInput->SetTabOrder(4);
  // SizeValidate serves six inputs: width and height of the animation window, of the largest
  // fractal window and of the default image. A changed limit in it applies to all six.
  Form.MouseAnimWidthInput->OnValidate = TValidateEvent(&Form, &F::SizeValidate);
  Form.MouseAnimHeightInput->SetHelpContext(2711);
  Form.MouseAnimHeightInput->SetTabOrder(5);
  Form.MouseAnimHeightInput->OnValidate = TValidateEvent(&Form, &F::SizeValidate);
  Form.MouseAnimDurationInput->SetHelpContext(2712);
  Form.MouseAnimDurationInput->SetTabOrder(6);
  Form.MouseAnimDurationInput->OnValidate = TValidateEvent(&Form, &F::MouseAnimDurationValidate);
  Form.MouseZoomToMouseRadio->SetHelpContext(2702);
  Form.MouseZoomToMouseRadio->SetTabOrder(0);
  Form.MouseZoomToMouseRadio->SetTabStop(true);
  Form.MouseZoomToCenterRadio->SetHelpContext(2703);
  Form.MouseZoomToCenterRadio->SetTabOrder(1);
  Form.MouseZoomFactorInput->SetHelpContext(2704);
  Form.MouseZoomFactorInput->SetTabOrder(2);
  // The entry at position p stands for the factor p + 2: position 0 is "2x" and position 4 is
  // "6x". The list for the Shift key below has the same entries, but it is a separate one and can
  // be changed alone.
  SetComboItems(*Form.MouseZoomFactorInput, {"2x", "3x", "4x", "5x", "6x"});
  Form.MouseZoomShiftFactorInput->SetHelpContext(2705);
  Form.MouseZoomShiftFactorInput->SetTabOrder(3);
  SetComboItems(*Form.MouseZoomShiftFactorInput, {"2x", "3x", "4x", "5x", "6x"});
  Form.MouseSwitchNewRadio->SetHelpContext(2713);
  Form.MouseSwitchNewRadio->SetTabOrder(0);
  Form.MouseSwitchNewRadio->SetTabStop(true);
  // Both switch radio buttons call this handler, so it hears of a change whichever of the two is
  // clicked.
  Form.MouseSwitchNewRadio->OnClick = TNotifyEvent(&Form, &F::MouseSwitchClick);
  Form.MouseSwitchSameRadio->SetHelpContext(2714);
  Form.MouseSwitchSameRadio->SetTabOrder(1);
  Form.MouseSwitchSameRadio->OnClick = TNotifyEvent(&Form, &F::MouseSwitchClick);
  Form.MouseSwitchSizeCheck->SetHelpContext(2715);
  Form.MouseSwitchSizeCheck->SetTabOrder(2);
  Form.MouseSwitchGradientCheck->SetHelpContext(2716);
  Form.MouseSwitchGradientCheck->SetTabOrder(3);
  Form.MouseSwitchColoringCheck->SetHelpContext(2717);
  Form.MouseSwitchColoringCheck->SetTabOrder(4);
  Form.FractalOptionsGroup->SetTabOrder(0);
  Form.FractalMaxWidthLabel->SetHelpContext(5611);
  Form.FractalMaxWidthLabel->SetFocusControl(Form.FractalMaxWidthInput);
  Form.FractalMaxHeightLabel->SetHelpContext(5612);
  Form.FractalMaxHeightLabel->SetFocusControl(Form.FractalMaxHeightInput);
  Form.FractalBackgroundLabel->SetHelpContext(5613);
  // This label has no focus control. Its focus event runs the handler of the select button
  // instead, so the label's shortcut key acts like a click there. The colour box runs the same
  // handler, which makes three ways into it.
  Form.FractalBackgroundLabel->OnSetFocus = TNotifyEvent(&Form, &F::FractalBackgroundSelectButtonClick);
  // The group numbers on this page do not follow the order of the statements: Tab goes through
  // options 0, new fractals 1, precision 2, parameters 3, sound 4 and advanced 5. Check the whole
  // set before giving a new group a number.
  Form.FractalParametersGroup->SetTabOrder(3);
  Form.FractalAdvancedGroup->SetTabOrder(5);
  Form.FractalMinThreadLabel->SetHelpContext(5655);
  Form.FractalMinThreadLabel->SetFocusControl(Form.FractalMinThreadInput);
  Form.FractalMaxThreadLabel->SetHelpContext(5655);
  Form.FractalMaxThreadLabel->SetFocusControl(Form.FractalMaxThreadInput);
  Form.FractalSpeedLabel->SetHelpContext(5655);
  Form.FractalSpeedLabel->SetFocusControl(Form.FractalSpeedInput);
  Form.FractalSoundGroup->SetTabOrder(4);
  SetInfoImage(*Form.FractalHistoryInfoImage);
  // A TLabel normally fits its box to its text. With that off, the label keeps the box it was
  // designed with, whatever the text.
  Form.FractalHistoryInfoLabel->SetAutoSize(false);
  Form.FractalPrecisionGroup->SetTabOrder(2);
  Form.FractalNewGroup->SetTabOrder(1);
  Form.FractalBackgroundBox->SetHelpContext(2720);
  Form.FractalBackgroundBox->OnClick = TNotifyEvent(&Form, &F::FractalBackgroundSelectButtonClick);
  Form.FractalBackgroundSelectButton->SetHelpContext(2721);
  SetSpeedButton(*Form.FractalBackgroundSelectButton, 46, "Select|");
  Form.FractalBackgroundSelectButton->OnClick = TNotifyEvent(&Form, &F::FractalBackgroundSelectButtonClick);
  Form.FractalMaxWidthInput->SetHelpContext(2718);
  Form.FractalMaxWidthInput->SetTabOrder(0);
  Form.FractalMaxWidthInput->OnValidate = TValidateEvent(&Form, &F::SizeValidate);
  Form.FractalMaxHeightInput->SetHelpContext(2719);
  Form.FractalMaxHeightInput->SetTabOrder(1);
  Form.FractalMaxHeightInput->OnValidate = TValidateEvent(&Form, &F::SizeValidate);
  Form.FractalCrosshairCheck->SetHelpContext(2722);
  Form.FractalCrosshairCheck->SetTabOrder(2);
  Form.FractalOpenGLCheck->SetHelpContext(4314);
  Form.FractalOpenGLCheck->SetTabOrder(3);
  Form.FractalParametersCompressCheck->SetHelpContext(2731);
  Form.FractalParametersCompressCheck->SetTabOrder(0);
  Form.FractalMinThreadInput->SetHelpContext(2732);
  Form.FractalMinThreadInput->SetTabOrder(0);
  // The lower and the upper thread limit share one validator, so it has to judge a value without
  // assuming which of the two inputs it came from.
  Form.FractalMinThreadInput->OnValidate = TValidateEvent(&Form, &F::FractalThreadValidate);
  Form.FractalMaxThreadInput->SetHelpContext(2733);
  Form.FractalMaxThreadInput->SetTabOrder(1);
  Form.FractalMaxThreadInput->OnValidate = TValidateEvent(&Form, &F::FractalThreadValidate);
  Form.FractalSpeedInput->SetHelpContext(2734);
  Form.FractalSpeedInput->SetTabOrder(2);
  Form.FractalSpeedInput->OnValidate = TValidateEvent(&Form, &F::FractalSpeedInputValidate);
  Form.FractalSoundTestButton->SetHelpContext(2724);
  SetSpeedButton(*Form.FractalSoundTestButton, 25, "Test|");
  Form.FractalSoundTestButton->OnClick = TNotifyEvent(&Form, &F::FractalSoundTestButtonClick);
  Form.FractalSoundSelectButton->SetHelpContext(2725);
  SetSpeedButton(*Form.FractalSoundSelectButton, 1, "Select|");
  Form.FractalSoundSelectButton->OnClick = TNotifyEvent(&Form, &F::FractalSoundSelectButtonClick);
  Form.FractalRenderTestButton->SetHelpContext(2783);
  SetSpeedButton(*Form.FractalRenderTestButton, 25, "Test|");
  Form.FractalRenderTestButton->OnClick = TNotifyEvent(&Form, &F::FractalRenderTestButtonClick);
  Form.FractalRenderSelectButton->SetHelpContext(2784);
  SetSpeedButton(*Form.FractalRenderSelectButton, 1, "Select|");
  Form.FractalRenderSelectButton->OnClick = TNotifyEvent(&Form, &F::FractalRenderSelectButtonClick);
  Form.FractalSoundCheck->SetHelpContext(2723);
  Form.FractalSoundCheck->SetTabOrder(0);
  Form.FractalSoundCheck->OnClick = TNotifyEvent(&Form, &F::FractalSoundCheckClick);
  Form.FractalRenderCheck->SetHelpContext(2782);
  Form.FractalRenderCheck->SetTabOrder(1);
  // The same handler as for the sound check box above, although this is the other check box. Both
  // states have to be read in it, since either one can have changed.
  Form.FractalRenderCheck->OnClick = TNotifyEvent(&Form, &F::FractalSoundCheckClick);
  Form.FractalPrecisionNeverRadio->SetHelpContext(2728);
  Form.FractalPrecisionNeverRadio->SetTabOrder(0);
  Form.FractalPrecisionNecessaryRadio->SetHelpContext(2729);
  Form.FractalPrecisionNecessaryRadio->SetTabOrder(1);
  Form.FractalPrecisionNecessaryRadio->SetTabStop(true);
  Form.FractalPrecisionAlwaysRadio->SetHelpContext(2730);
  Form.FractalPrecisionAlwaysRadio->SetTabOrder(2);
  Form.FractalNewSelectRadio->SetHelpContext(2726);
  Form.FractalNewSelectRadio->SetTabOrder(0);
  Form.FractalNewSelectRadio->SetTabStop(true);
  Form.FractalNewLoadRadio->SetHelpContext(2727);
  Form.FractalNewLoadRadio->SetTabOrder(1);
  Form.DefaultImageGroup->SetTabOrder(0);
  Form.DefaultImageWidthLabel->SetFocusControl(Form.DefaultImageWidthInput);
  Form.DefaultImageHeightLabel->SetFocusControl(Form.DefaultImageHeightInput);
  Form.DefaultImageResolutionLabel->SetFocusControl(Form.DefaultImageResolutionInput);
  Form.DefaultParamGroup->SetTabOrder(2);
  Form.DefaultParamFileNameLabel->SetFocusControl(Form.DefaultParamFileNameInput);
  Form.DefaultParamEntryLabel->SetFocusControl(Form.DefaultParamEntryInput);
  Form.DefaultCommentsGroup->SetTabOrder(1);
  Form.DefaultCommentsLabel->SetFocusControl(Form.DefaultCommentsMemo);
  Form.DefaultCopyrightLabel->SetFocusControl(Form.DefaultCopyrightInput);
  Form.DefaultImageWidthInput->SetHelpContext(2737);
  Form.DefaultImageWidthInput->SetTabOrder(0);
  Form.DefaultImageWidthInput->OnValidate = TValidateEvent(&Form, &F::SizeValidate);
  Form.DefaultImageHeightInput->SetHelpContext(2738);
  Form.DefaultImageHeightInput->SetTabOrder(1);
  Form.DefaultImageHeightInput->OnValidate = TValidateEvent(&Form, &F::SizeValidate);
  Form.DefaultImageResolutionOverrideCheck->SetHelpContext(2742);
  // The tab order puts this check box, 5, after the resolution input, 4, although it is set up
  // first. What counts are the numbers, not the order of the statements.
  Form.DefaultImageResolutionOverrideCheck->SetTabOrder(5);
  Form.DefaultImageResolutionInput->SetHelpContext(2741);
  Form.DefaultImageResolutionInput->SetTabOrder(4);
  Form.DefaultImageResolutionInput->OnValidate = TValidateEvent(&Form, &F::DefaultImageResolutionInputValidate);
  Form.DefaultImageSizeOverrideCheck->SetHelpContext(2739);
  Form.DefaultImageSizeOverrideCheck->SetTabOrder(2);
  Form.DefaultImageSizeOverrideCheck->OnClick = TNotifyEvent(&Form, &F::DefaultImageSizeOverrideCheckClick);
  Form.DefaultImageSizeAspectCheck->SetHelpContext(2740);
  Form.DefaultImageSizeAspectCheck->SetTabOrder(3);
  Form.DefaultImageAntiAliasingOverrideCheck->SetHelpContext(2744);
  Form.DefaultImageAntiAliasingOverrideCheck->SetTabOrder(6);
  Form.DefaultImageAntiAliasingCheck->SetHelpContext(2743);
  Form.DefaultImageAntiAliasingCheck->SetTabOrder(7);
  Form.DefaultParamBrowseButton->SetHelpContext(2750);
  // Picture 2 and the text "Browse|" are used for the three buttons that look for an entry in a
  // file, while the select buttons for sounds and folders have picture 1. A new button should
  // follow the same division.
  SetSpeedButton(*Form.DefaultParamBrowseButton, 2, "Browse|");
  Form.DefaultParamBrowseButton->OnClick = TNotifyEvent(&Form, &F::DefaultParamBrowseButtonClick);
  Form.DefaultParamFileNameInput->SetHelpContext(2748);
  Form.DefaultParamFileNameInput->SetTabOrder(0);
  Form.DefaultParamEntryInput->SetHelpContext(2749);
  Form.DefaultParamEntryInput->SetTabOrder(1);
  Form.DefaultCommentsMemo->SetHelpContext(2745);
  Form.DefaultCommentsMemo->SetTabOrder(0);
  Form.DefaultCommentsMemo->SetScrollBars(ssBoth);
  // Long comment lines stay on one line and are reached with the horizontal scroll bar. With
  // wrapping on, that bar would have no use and lines would seem to break where the user made no
  // break.
  Form.DefaultCommentsMemo->SetWordWrap(false);
  Form.DefaultCopyrightInput->SetHelpContext(2746);
  Form.DefaultCopyrightInput->SetTabOrder(1);
  Form.DefaultCopyrightInput->OnChange = TNotifyEvent(&Form, &F::DefaultCopyrightInputChange);
  Form.DefaultCopyrightSampleInput->SetHelpContext(2747);
  Form.DefaultCopyrightSampleInput->SetTabOrder(2);
  // The colour of the dialog's background sets this field apart from the white inputs, as a place
  // where a result is shown. It concerns the look only and does not affect the text.
  Form.DefaultCopyrightSampleInput->SetColor(clBtnFace);
  Form.GradientGroup->SetTabOrder(0);
  Form.GradientFileNameLabel->SetFocusControl(Form.GradientFileNameInput);
  Form.GradientEntryLabel->SetFocusControl(Form.GradientEntryInput);
  SetInfoImage(*Form.GradientInfoImage);
  Form.GradientBrowseButton->SetHelpContext(2753);
  SetSpeedButton(*Form.GradientBrowseButton, 2, "Browse|");
  Form.GradientBrowseButton->OnClick = TNotifyEvent(&Form, &F::GradientBrowseButtonClick);
  Form.GradientFileNameInput->SetHelpContext(2751);
  Form.GradientFileNameInput->SetTabOrder(0);
  Form.GradientEntryInput->SetHelpContext(2752);
  Form.GradientEntryInput->SetTabOrder(1);
  Form.EditorTabsGroup->SetTabOrder(1);
  Form.EditorTabSizeLabel->SetHelpContext(5647);
  Form.EditorTabSizeLabel->SetFocusControl(Form.EditorTabSizeInput);
  Form.EditorFontGroup->SetTabOrder(0);
  // As with the background colour, the label's focus event runs the button's handler, because a
  // speed button cannot take the focus and so could not be the label's target.
  Form.EditorFontLabel->OnSetFocus = TNotifyEvent(&Form, &F::EditorFontButtonClick);
  Form.EditorOptionsGroup->SetTabOrder(2);
  Form.EditorTemplatesGroup->SetTabOrder(3);
  Form.EditorPatternLabel->SetFocusControl(Form.EditorPatternInput);
  // Only the upper edge of the bevel is drawn, which makes it a dividing line and not a frame.
  Form.EditorTemplatesBevel->SetShape(bsTopLine);
  Form.EditorDescriptionLabel->SetFocusControl(Form.EditorDescriptionInput);
  Form.EditorCodeLabel->SetFocusControl(Form.EditorCodeMemo);
  Form.EditorTabCharCheck->SetHelpContext(2756);
  Form.EditorTabCharCheck->SetTabOrder(0);
  Form.EditorTabSizeInput->SetHelpContext(2757);
  Form.EditorTabSizeInput->SetTabOrder(1);
  Form.EditorTabSizeInput->OnValidate = TValidateEvent(&Form, &F::EditorTabSizeInputValidate);
  Form.EditorFontButton->SetHelpContext(2755);
  SetSpeedButton(*Form.EditorFontButton, 73, "Select Font|");
  Form.EditorFontButton->OnClick = TNotifyEvent(&Form, &F::EditorFontButtonClick);
  Form.EditorFontPanel->SetTabOrder(0);
  SetFontPanel(*Form.EditorFontPanel);
  Form.EditorAutoIndentCheck->SetHelpContext(2758);
  Form.EditorAutoIndentCheck->SetTabOrder(0);
  Form.EditorSmartTabCheck->SetHelpContext(2799);
  Form.EditorSmartTabCheck->SetTabOrder(1);
  Form.EditorSmartHomeCheck->SetHelpContext(4300);
  Form.EditorSmartHomeCheck->SetTabOrder(2);
  Form.EditorLineNumbersCheck->SetHelpContext(4301);
  Form.EditorLineNumbersCheck->SetTabOrder(3);
  Form.EditorTemplatesAddButton->SetHelpContext(2760);
  // The key in the hint is text for the user only; SetSpeedButton binds no key. If the shortcut
  // changes in the form's key handling, this text and the one for deleting have to be changed as
  // well.
  SetSpeedButton(*Form.EditorTemplatesAddButton, 74, "Add Template (Ctrl+A)|");
  Form.EditorTemplatesAddButton->OnClick = TNotifyEvent(&Form, &F::EditorTemplatesAddButtonClick);
  Form.EditorTemplatesDeleteButton->SetHelpContext(2761);
  SetSpeedButton(*Form.EditorTemplatesDeleteButton, 75, "Delete Template (Ctrl+D)|");
  Form.EditorTemplatesDeleteButton->OnClick = TNotifyEvent(&Form, &F::EditorTemplatesDeleteButtonClick);
  Form.EditorTemplatesList->SetHelpContext(2759);
  Form.EditorTemplatesList->SetTabOrder(0);
  SetListView(*Form.EditorTemplatesList, {"Pattern", "Description"});
  Form.EditorTemplatesList->OnChange = TLVChangeEvent(&Form, &F::EditorTemplatesListChange);
  Form.EditorPatternInput->SetHelpContext(2762);
  Form.EditorPatternInput->SetTabOrder(1);
  // The only input here that gets a delay of its own. It is set before OnInput is attached, so the
  // handler never runs under another delay.
  Form.EditorPatternInput->SetDelay(100);
  Form.EditorPatternInput->OnInput = TNotifyEvent(&Form, &F::EditorPatternInputInput);
  Form.EditorPatternInput->OnValidate = TValidateEvent(&Form, &F::EditorPatternInputValidate);
  Form.EditorDescriptionInput->SetHelpContext(2763);
  Form.EditorDescriptionInput->SetTabOrder(2);
  // The description and the code use OnChange, while the pattern has OnInput and OnValidate: a
  // pattern can be refused, whereas these two texts are taken as they are typed.
  Form.EditorDescriptionInput->OnChange = TNotifyEvent(&Form, &F::EditorDescriptionInputChange);
  Form.EditorCodeMemo->SetHelpContext(2764);
  Form.EditorCodeMemo->SetTabOrder(3);
  Form.EditorCodeMemo->SetScrollBars(ssBoth);
  Form.EditorCodeMemo->OnChange = TNotifyEvent(&Form, &F::EditorCodeMemoChange);
  Form.SyntaxGroup->SetTabOrder(0);
  Form.SyntaxBevel->SetShape(bsTopLine);
  Form.SyntaxForegroundColor->SetHelpContext(4306);
  Form.SyntaxForegroundColor->OnClick = TNotifyEvent(&Form, &F::SyntaxForegroundColorClick);
  Form.SyntaxBackgroundColor->SetHelpContext(4308);
  Form.SyntaxBackgroundColor->OnClick = TNotifyEvent(&Form, &F::SyntaxBackgroundColorClick);
  Form.SyntaxList->SetHelpContext(4302);
  Form.SyntaxList->SetTabOrder(0);
  // The rows go in before OnClick is attached, so SyntaxListClick starts with a full list.
  SetSyntaxList(*Form.SyntaxList);
  Form.SyntaxList->OnClick = TNotifyEvent(&Form, &F::SyntaxListClick);
  Form.SyntaxEdit->SetHelpContext(4310);
  // Number 6 puts the sample last on the page, after the list with 0 and the five check boxes with
  // 1 to 5, although it is set up before those check boxes.
  Form.SyntaxEdit->SetTabOrder(6);
  SetSyntaxPreview(*Form.SyntaxEdit);
  Form.SyntaxEdit->OnClick = TNotifyEvent(&Form, &F::SyntaxEditClick);
  Form.SyntaxBoldCheck->SetHelpContext(4303);
  Form.SyntaxBoldCheck->SetTabOrder(1);
  Form.SyntaxBoldCheck->OnClick = TNotifyEvent(&Form, &F::SyntaxBoldCheckClick);
  Form.SyntaxItalicCheck->SetHelpContext(4304);
  Form.SyntaxItalicCheck->SetTabOrder(2);
  Form.SyntaxItalicCheck->OnClick = TNotifyEvent(&Form, &F::SyntaxItalicCheckClick);
  Form.SyntaxUnderlineCheck->SetHelpContext(4305);
  Form.SyntaxUnderlineCheck->SetTabOrder(3);
  Form.SyntaxUnderlineCheck->OnClick = TNotifyEvent(&Form, &F::SyntaxUnderlineCheckClick);
  Form.SyntaxForegroundCheck->SetHelpContext(4307);
  Form.SyntaxForegroundCheck->SetTabOrder(4);
  Form.SyntaxForegroundCheck->OnClick = TNotifyEvent(&Form, &F::SyntaxForegroundCheckClick);
  Form.SyntaxBackgroundCheck->SetHelpContext(4309);
  Form.SyntaxBackgroundCheck->SetTabOrder(5);
  Form.SyntaxBackgroundCheck->OnClick = TNotifyEvent(&Form, &F::SyntaxBackgroundCheckClick);
  Form.BrowserFormulaGroup->SetTabOrder(0);
  Form.BrowserFormulaFileNameLabel->SetFocusControl(Form.BrowserFormulaFileNameInput);
  Form.BrowserFormulaEntryLabel->SetFocusControl(Form.BrowserFormulaEntryInput);
  Form.BrowserFormulaPreviewLabel->SetFocusControl(Form.BrowserFormulaDefaultInput);
  Form.BrowserFontGroup->SetTabOrder(1);
  Form.BrowserPreviewGroup->SetTabOrder(2);
  Form.BrowserPreviewCacheLabel->SetHelpContext(5611);
  Form.BrowserPreviewCacheLabel->SetFocusControl(Form.BrowserPreviewCacheInput);
  SetInfoImage(*Form.BrowserPreviewInfoImage);
  Form.BrowserPreviewWidthLabel->SetHelpContext(5611);
  Form.BrowserPreviewWidthLabel->SetFocusControl(Form.BrowserPreviewWidthInput);
  Form.BrowserPreviewHeightLabel->SetHelpContext(5612);
  Form.BrowserPreviewHeightLabel->SetFocusControl(Form.BrowserPreviewHeightInput);
  Form.BrowserFormulaBrowseButton->SetHelpContext(2768);
  SetSpeedButton(*Form.BrowserFormulaBrowseButton, 2, "Browse|");
  Form.BrowserFormulaBrowseButton->OnClick = TNotifyEvent(&Form, &F::BrowserFormulaBrowseButtonClick);
  Form.BrowserFormulaEntryInput->SetHelpContext(2767);
  Form.BrowserFormulaEntryInput->SetTabOrder(2);
  // Four controls of this group lead to one handler: two text inputs through OnChange, the combo
  // box and the check box through OnClick. That works because both events have the type
  // TNotifyEvent, and it means the handler cannot tell from the event which kind of control was
  // used.
  Form.BrowserFormulaEntryInput->OnChange = TNotifyEvent(&Form, &F::BrowserFormulaControlChange);
  Form.BrowserFormulaFileNameInput->SetHelpContext(2766);
  Form.BrowserFormulaFileNameInput->SetTabOrder(1);
  Form.BrowserFormulaFileNameInput->OnChange = TNotifyEvent(&Form, &F::BrowserFormulaControlChange);
  Form.BrowserFormulaList->SetHelpContext(2765);
  Form.BrowserFormulaList->SetTabOrder(0);
  SetListView(*Form.BrowserFormulaList, {"Type", "How previews are generated"});
  Form.BrowserFormulaList->OnChange = TLVChangeEvent(&Form, &F::BrowserFormulaListChange);
  Form.BrowserFormulaDefaultInput->SetHelpContext(4312);
  Form.BrowserFormulaDefaultInput->SetTabOrder(3);
  SetComboItems(*Form.BrowserFormulaDefaultInput, {"Generate preview using default parameter set", "Generate preview using custom parameter set"});
  Form.BrowserFormulaDefaultInput->OnClick = TNotifyEvent(&Form, &F::BrowserFormulaControlChange);
  Form.BrowserFormulaContextCheck->SetHelpContext(4313);
  Form.BrowserFormulaContextCheck->SetTabOrder(4);
  Form.BrowserFormulaContextCheck->OnClick = TNotifyEvent(&Form, &F::BrowserFormulaControlChange);
  Form.BrowserFontButton->SetHelpContext(2770);
  SetSpeedButton(*Form.BrowserFontButton, 73, "Select Font|");
  Form.BrowserFontButton->OnClick = TNotifyEvent(&Form, &F::BrowserFontButtonClick);
  Form.BrowserFontPanel->SetTabOrder(0);
  SetFontPanel(*Form.BrowserFontPanel);
  Form.BrowserPreviewCacheInput->SetHelpContext(2773);
  Form.BrowserPreviewCacheInput->SetTabOrder(2);
  // Cache size, width and height share the handler for input but have a validator each. A rule for
  // one value belongs in its validator; what depends on the three together fits the shared
  // handler.
  Form.BrowserPreviewCacheInput->OnInput = TNotifyEvent(&Form, &F::BrowserPreviewInput);
  Form.BrowserPreviewCacheInput->OnValidate = TValidateEvent(&Form, &F::BrowserPreviewCacheInputValidate);
  Form.BrowserPreviewWidthInput->SetHelpContext(2771);
  Form.BrowserPreviewWidthInput->SetTabOrder(0);
  Form.BrowserPreviewWidthInput->OnInput = TNotifyEvent(&Form, &F::BrowserPreviewInput);
  Form.BrowserPreviewWidthInput->OnValidate = TValidateEvent(&Form, &F::BrowserPreviewWidthInputValidate);
  Form.BrowserPreviewHeightInput->SetHelpContext(2772);
  Form.BrowserPreviewHeightInput->SetTabOrder(1);
  Form.BrowserPreviewHeightInput->OnInput = TNotifyEvent(&Form, &F::BrowserPreviewInput);
  Form.BrowserPreviewHeightInput->OnValidate = TValidateEvent(&Form, &F::BrowserPreviewHeightInputValidate);
  Form.BrowserEmptyButton->SetHelpContext(2774);
  Form.BrowserEmptyButton->SetTabOrder(3);
  Form.BrowserEmptyButton->OnClick = TNotifyEvent(&Form, &F::BrowserEmptyButtonClick);
  Form.BrowserPreviewTypeInput->SetHelpContext(4311);
  Form.BrowserPreviewTypeInput->SetTabOrder(4);
  SetComboItems(*Form.BrowserPreviewTypeInput, OptionsPreviewTypeItems);
  Form.EnvironmentCompilerGroup->SetTabOrder(3);
  Form.EnvironmentCompilerLimitLabel->SetFocusControl(Form.EnvironmentCompilerLimitInput);
  Form.EnvironmentStartupGroup->SetTabOrder(1);
  Form.EnvironmentStartupActionLabel->SetFocusControl(Form.EnvironmentStartupActionInput);
  Form.EnvironmentMiscGroup->SetTabOrder(2);
  Form.EnvironmentMiscDelayLabel->SetHelpContext(5654);
  Form.EnvironmentMiscDelayLabel->SetFocusControl(Form.EnvironmentMiscDelayInput);
  Form.EnvironmentMiscHistoryLabel->SetFocusControl(Form.EnvironmentMiscHistoryInput);
  Form.EnvironmentFontLabel->OnSetFocus = TNotifyEvent(&Form, &F::EnvironmentFontButtonClick);
  // This label and EnvironmentFontLabel both open the font choice through the button's handler, so
  // that handler has three callers and must not take its sender for the button.
  Form.AdvLabel1->OnSetFocus = TNotifyEvent(&Form, &F::EnvironmentFontButtonClick);
  Form.EnvironmentNameGroup->SetTabOrder(0);
  Form.EnvironmentNameLabel->SetFocusControl(Form.EnvironmentNameInput);
  SetInfoImage(*Form.EnvironmentNameInfoImage);
  Form.EnvironmentCompilerWarningsCheck->SetHelpContext(2785);
  Form.EnvironmentCompilerWarningsCheck->SetTabOrder(0);
  Form.EnvironmentCompilerHideMsgCheck->SetHelpContext(2786);
  Form.EnvironmentCompilerHideMsgCheck->SetTabOrder(1);
  Form.EnvironmentCompilerCursorCheck->SetHelpContext(2787);
  Form.EnvironmentCompilerCursorCheck->SetTabOrder(2);
  Form.EnvironmentCompilerLimitInput->SetHelpContext(2788);
  Form.EnvironmentCompilerLimitInput->SetTabOrder(3);
  Form.EnvironmentCompilerLimitInput->OnValidate = TValidateEvent(&Form, &F::EnvironmentCompilerLimitInputValidate);
  Form.EnvironmentStartupAssociationsCheck->SetHelpContext(2777);
  Form.EnvironmentStartupAssociationsCheck->SetTabOrder(1);
  Form.EnvironmentStartupActionInput->SetHelpContext(2776);
  Form.EnvironmentStartupActionInput->SetTabOrder(0);
  SetComboItems(*Form.EnvironmentStartupActionInput, OptionsStartupActionItems);
  Form.EnvironmentFontButton->SetHelpContext(2781);
  SetSpeedButton(*Form.EnvironmentFontButton, 73, "Select Font|");
  Form.EnvironmentFontButton->OnClick = TNotifyEvent(&Form, &F::EnvironmentFontButtonClick);
  Form.EnvironmentMiscDelayInput->SetHelpContext(2778);
  Form.EnvironmentMiscDelayInput->SetTabOrder(0);
  // Position 0 is half a second, positions 1 to 5 are as many seconds as their number, and
  // position 6 switches the delay off. Neither end follows the simple rule, so code that turns a
  // position into a time has to treat 0 and 6 separately.
  SetComboItems(*Form.EnvironmentMiscDelayInput, {"0.5 seconds", "1 second", "2 seconds", "3 seconds", "4 seconds", "5 seconds", "Off"});
  Form.EnvironmentMiscHistoryInput->SetHelpContext(2779);
  Form.EnvironmentMiscHistoryInput->SetTabOrder(1);
  Form.EnvironmentMiscHistoryInput->OnValidate = TValidateEvent(&Form, &F::EnvironmentMiscHistoryInputValidate);
  Form.EnvironmentFontPanel->SetHelpContext(2780);
  Form.EnvironmentFontPanel->SetTabOrder(2);
  SetFontPanel(*Form.EnvironmentFontPanel);
  Form.EnvironmentNameInput->SetHelpContext(2775);
  Form.EnvironmentNameInput->SetTabOrder(0);
  Form.FoldersGroup->SetTabOrder(0);
  Form.FolderLocationLabel->SetFocusControl(Form.FolderLocationInput);
  SetInfoImage(*Form.FolderInfoImage);
  Form.FolderBrowseButton->SetHelpContext(2797);
  SetSpeedButton(*Form.FolderBrowseButton, 1, "Select Folder|");
  Form.FolderBrowseButton->OnClick = TNotifyEvent(&Form, &F::FolderBrowseButtonClick);
  Form.FolderList->SetHelpContext(2795);
  Form.FolderList->SetTabOrder(0);
  SetListView(*Form.FolderList, {"Description", "Location"});
  Form.FolderList->OnChange = TLVChangeEvent(&Form, &F::FolderListChange);
  Form.FolderLocationInput->SetHelpContext(2796);
  Form.FolderLocationInput->SetTabOrder(1);
  Form.FolderLocationInput->OnInput = TNotifyEvent(&Form, &F::FolderLocationInputInput);
  Form.FolderLocationInput->OnValidate = TValidateEvent(&Form, &F::FolderLocationInputValidate);
  Form.FolderRememberCheck->SetHelpContext(2798);
  Form.FolderRememberCheck->SetTabOrder(2);
  // Attached without setting the box first, so a state given to it later by the program may raise
  // this event too, depending on the control. The handler belongs to the row selected in
  // FolderList.
  Form.FolderRememberCheck->OnClick = TNotifyEvent(&Form, &F::FolderRememberCheckClick);

  // Enter acts as this button unless the focused control uses the key itself. The button has no
  // click handler: its modal result ends the dialog with mrOk, so taking over the settings is left
  // to FormClose or to the caller that reads the result.
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(1);
  // Esc acts as this button and ends the dialog with mrCancel, the value by which the closing code
  // can tell that the changes are to be dropped. The page control has tab order 0, so the two
  // buttons with 1 and 2 follow it.
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(2);
  // The dialog accepts only files and paths that exist, so it fits choosing a file to read and not
  // naming a new one. It can be resized and shows no read-only box. No filter is set, since the
  // dialog is not tied to one kind of file here.
  Form.OpenDialog->SetOptions(TOpenOptions{ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing});
  // The font shown when the dialog opens, unless a handler sets another one first. It is the
  // dialog's own object, so these calls do not affect the font of the form.
  TFont& DialogFont = Form.FontDialog->GetFont();
  DialogFont.SetColor(clWindowText);
  DialogFont.SetSize(8);  // 11 pixels at 96 pixels per inch
  DialogFont.SetName("MS Sans Serif");
  DialogFont.SetStyle(0);
  // fdForceFontExist refuses a typed name for which there is no font, so the result can be used
  // directly. fdEffects adds the choice of colour, underline and strikeout, which means a chosen
  // font can bring those along.
  Form.FontDialog->SetOptions(TFontDialogOptions{fdEffects, fdForceFontExist});
  // The dialog opens with the part for custom colours unfolded, and cdSolidColor asks for the
  // nearest solid colour, so what comes back can differ a little from the one pointed at.
  Form.ColorDialog->SetOptions(TColorDialogOptions{cdFullOpen, cdSolidColor});
}

// Sets the links that need other objects: the main window's image list and the control that gets
// the focus first. It is kept apart from SetProperties because these are pointers to objects and
// not plain values.
void TOptionsFormLoader::SetReferences(TOptionsForm& Form) {
  // The speed buttons share the main window's menu pictures; a dialog made
  // without a main window (a test) keeps none.
  TAdvImageList* Images = GetMainForm() != nullptr ? GetMainForm()->MenuImages : nullptr;
  // These are the fourteen buttons that SetProperties passes to SetSpeedButton, and the two sets
  // must stay the same. A new speed button needs its registration in the constructor, its call
  // there and its place in this list. The image list belongs to the main window and is only
  // borrowed, so it must outlive its use by the dialog.
  for (TAdvSpeedButton* Button :
       {Form.FractalBackgroundSelectButton, Form.FractalSoundTestButton, Form.FractalSoundSelectButton,
        Form.FractalRenderTestButton, Form.FractalRenderSelectButton, Form.DefaultParamBrowseButton,
        Form.GradientBrowseButton, Form.EditorFontButton, Form.EditorTemplatesAddButton,
        Form.EditorTemplatesDeleteButton, Form.BrowserFormulaBrowseButton, Form.BrowserFontButton,
        Form.EnvironmentFontButton, Form.FolderBrowseButton})
    Button->SetImages(Images);
  // The dialog opens with the focus on the page tabs, so the arrow keys can change the page at
  // once and Tab leads on into the page.
  Form.SetActiveControl(Form.PageControl);
}
