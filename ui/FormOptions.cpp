#include "ui/FormOptions.h"

TOptionsForm::TOptionsForm(TComponent* Owner) : TForm(Owner) {}

TOptionsForm::~TOptionsForm() {
  // OnDestroy runs while this class is still whole.
  BeforeDestruction();
}

// The pages are loaded from and stored to the settings by the handlers;
// until then the dialog changes nothing.
void TOptionsForm::FormClose(TObject*, TCloseAction&) {}
void TOptionsForm::FormCreate(TObject*) {}
void TOptionsForm::FormDestroy(TObject*) {}
void TOptionsForm::FormShortCut(uint16_t, bool&) {}
void TOptionsForm::PageControlChange(TObject*) {}
void TOptionsForm::BrowserEmptyButtonClick(TObject*) {}
void TOptionsForm::BrowserFontButtonClick(TObject*) {}
void TOptionsForm::BrowserFormulaBrowseButtonClick(TObject*) {}
void TOptionsForm::BrowserFormulaControlChange(TObject*) {}
void TOptionsForm::BrowserFormulaListChange(TObject*, TListItem*, TItemChange) {}
void TOptionsForm::BrowserPreviewCacheInputValidate(TObject*, bool&) {}
void TOptionsForm::BrowserPreviewHeightInputValidate(TObject*, bool&) {}
void TOptionsForm::BrowserPreviewInput(TObject*) {}
void TOptionsForm::BrowserPreviewWidthInputValidate(TObject*, bool&) {}
void TOptionsForm::DefaultCopyrightInputChange(TObject*) {}
void TOptionsForm::DefaultImageResolutionInputValidate(TObject*, bool&) {}
void TOptionsForm::DefaultImageSizeOverrideCheckClick(TObject*) {}
void TOptionsForm::DefaultParamBrowseButtonClick(TObject*) {}
void TOptionsForm::EditorCodeMemoChange(TObject*) {}
void TOptionsForm::EditorDescriptionInputChange(TObject*) {}
void TOptionsForm::EditorFontButtonClick(TObject*) {}
void TOptionsForm::EditorPatternInputInput(TObject*) {}
void TOptionsForm::EditorPatternInputValidate(TObject*, bool&) {}
void TOptionsForm::EditorTabSizeInputValidate(TObject*, bool&) {}
void TOptionsForm::EditorTemplatesAddButtonClick(TObject*) {}
void TOptionsForm::EditorTemplatesDeleteButtonClick(TObject*) {}
void TOptionsForm::EditorTemplatesListChange(TObject*, TListItem*, TItemChange) {}
void TOptionsForm::EnvironmentCompilerLimitInputValidate(TObject*, bool&) {}
void TOptionsForm::EnvironmentFontButtonClick(TObject*) {}
void TOptionsForm::EnvironmentMiscHistoryInputValidate(TObject*, bool&) {}
void TOptionsForm::FolderBrowseButtonClick(TObject*) {}
void TOptionsForm::FolderListChange(TObject*, TListItem*, TItemChange) {}
void TOptionsForm::FolderLocationInputInput(TObject*) {}
void TOptionsForm::FolderLocationInputValidate(TObject*, bool&) {}
void TOptionsForm::FolderRememberCheckClick(TObject*) {}
void TOptionsForm::FractalBackgroundSelectButtonClick(TObject*) {}
void TOptionsForm::FractalRenderSelectButtonClick(TObject*) {}
void TOptionsForm::FractalRenderTestButtonClick(TObject*) {}
void TOptionsForm::FractalSoundCheckClick(TObject*) {}
void TOptionsForm::FractalSoundSelectButtonClick(TObject*) {}
void TOptionsForm::FractalSoundTestButtonClick(TObject*) {}
void TOptionsForm::FractalSpeedInputValidate(TObject*, bool&) {}
void TOptionsForm::FractalThreadValidate(TObject*, bool&) {}
void TOptionsForm::GradientBrowseButtonClick(TObject*) {}
void TOptionsForm::MouseActionInputClick(TObject*) {}
void TOptionsForm::MouseActionListChange(TObject*, TListItem*, TItemChange) {}
void TOptionsForm::MouseAnimClick(TObject*) {}
void TOptionsForm::MouseAnimDurationValidate(TObject*, bool&) {}
void TOptionsForm::MouseSwitchClick(TObject*) {}
void TOptionsForm::SizeValidate(TObject*, bool&) {}
void TOptionsForm::SyntaxBackgroundCheckClick(TObject*) {}
void TOptionsForm::SyntaxBackgroundColorClick(TObject*) {}
void TOptionsForm::SyntaxBoldCheckClick(TObject*) {}
void TOptionsForm::SyntaxEditClick(TObject*) {}
void TOptionsForm::SyntaxForegroundCheckClick(TObject*) {}
void TOptionsForm::SyntaxForegroundColorClick(TObject*) {}
void TOptionsForm::SyntaxItalicCheckClick(TObject*) {}
void TOptionsForm::SyntaxListClick(TObject*) {}
void TOptionsForm::SyntaxUnderlineCheckClick(TObject*) {}
