/*
 * Lets the user edit working copies of the program's settings and puts them into force only when
 * the dialog closes with OK. FPages, FTemplates and the attributes inside FHighlighter hold that
 * working state; the control handlers work on it, and FLoading tells them when a change comes from
 * the program filling a control instead of from the user. Closing runs from FormClose through
 * CloseWithResult to ApplyChanges, whose false result keeps the dialog open. Whatever would open
 * another window, play a sound or empty the cache sits behind a protected virtual method, which a
 * subclass can replace.
 */
#pragma once
// The preferences dialog: nine pages (mouse, fractal, defaults, gradient,
// editor, syntax colouring, browser, environment, folders) in one page
// control, OK and Cancel. Its components are made by its form definition
// (port/FormOptionsDefinition.h); the handlers edit the pages.

#include "controls/AdvButtons.h"
#include "general/Serializers.h"
#include "ui/FormOptionsPages.h"
#include "ui/UiFormulaHighlighter.h"
#include "ui/UiEditorTemplates.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SynEdit.h"

// Components and event handlers are public, so code outside the class can assign the pointers and
// attach the handlers; the helpers and the working state stay private. A new setting usually
// touches several places here: a component, perhaps a handler, and the code that moves its value
// between the control and the working state.
class TOptionsForm : public TForm, public ISerialize {
public:
  // In VCL a form created with an Owner is freed along with it, while a null Owner leaves the
  // freeing to the caller.
  explicit TOptionsForm(TComponent* Owner);
  // C++ destroys this class's own members before TForm's destructor runs. FHighlighter goes first,
  // then FTemplates, then FPages, so nothing the base class tears down afterwards may still reach
  // into them.
  ~TOptionsForm() override;

  // The active page, "ActivePage" in the dialog's sub-key.
  void Serialize(TSettingSerializer* Serializer) override;
  // The working values as the pages show them now.
  const TOptionsPages& GetPages();
  // The working template list and syntax attributes (copies of the editor
  // section's until OK).
  const TEditorTemplateList& GetTemplates() const { return *FTemplates; }
  // The const covers only the form: the pointer returned is not const, so a caller can alter the
  // working attributes through it, which GetTemplates does not allow for the list. Both getters
  // dereference their unique_ptr unchecked, so they may be called only once FHighlighter and
  // FTemplates are set, and what they return must not be used after the form is gone.
  TSynKorvexalinthAttributes* GetSyntaxAttributes() const { return FHighlighter->GetAttributes(); }
  // Applies every page to the live sections and notifies the listeners;
  // false (the error shown, the folders untouched) when the folders fail
  // their check.
  bool ApplyChanges();
  // What closing with Result does (FormClose with the modal result): OK
  // applies the pages; when that fails Action becomes caNone and the dialog
  // stays open. Any other result changes nothing.
  void CloseWithResult(TModalResult Result, TCloseAction& Action);

  // The components, in the order the form definition makes them.
  TAdvPageControl* PageControl = nullptr;
  // Every component pointer starts as null and stays so until the component is made. Because they
  // are made one after another, an event raised by an early control during that time can find the
  // pointers of later ones still null.
  TTabSheet* MouseTab = nullptr;
  TAdvGroupBox* MouseActionGroup = nullptr;
  TAdvLabel* MouseActionLabel = nullptr;
  TAdvGroupBox* MouseAnimGroup = nullptr;
  TAdvLabel* MouseAnimXLabel = nullptr;
  TAdvLabel* MouseAnimPixelsLabel = nullptr;
  TAdvLabel* MouseAnimFramesLabel = nullptr;
  TAdvGroupBox* MouseZoomGroup = nullptr;
  TAdvLabel* MouseZoomFactorLabel = nullptr;
  TAdvLabel* MouseZoomFactorShiftLabel = nullptr;
  TAdvGroupBox* MouseSwitchGroup = nullptr;
  TAdvListView* MouseActionList = nullptr;
  TAdvComboBox* MouseActionInput = nullptr;
  // VCL radio buttons exclude each other within one parent. The sets on this page therefore need
  // separate parents: if these three shared one with the zoom pair, checking a zoom button would
  // clear the animation choice.
  TAdvRadioButton* MouseAnimOffRadio = nullptr;
  TAdvRadioButton* MouseAnimSingleRadio = nullptr;
  TAdvRadioButton* MouseAnimAlwaysRadio = nullptr;
  TAdvCheckBox* MouseAnimSizeCheck = nullptr;
  TAdvEdit* MouseAnimWidthInput = nullptr;
  TAdvEdit* MouseAnimHeightInput = nullptr;
  TAdvEdit* MouseAnimDurationInput = nullptr;
  TAdvRadioButton* MouseZoomToMouseRadio = nullptr;
  TAdvRadioButton* MouseZoomToCenterRadio = nullptr;
  TAdvComboBox* MouseZoomFactorInput = nullptr;
  TAdvComboBox* MouseZoomShiftFactorInput = nullptr;
  TAdvRadioButton* MouseSwitchNewRadio = nullptr;
  TAdvRadioButton* MouseSwitchSameRadio = nullptr;
  TAdvCheckBox* MouseSwitchSizeCheck = nullptr;
  TAdvCheckBox* MouseSwitchGradientCheck = nullptr;
  TAdvCheckBox* MouseSwitchColoringCheck = nullptr;
  TTabSheet* FractalTab = nullptr;
  TAdvGroupBox* FractalOptionsGroup = nullptr;
  TAdvLabel* FractalMaxWidthLabel = nullptr;
  TAdvLabel* FractalMaxHeightLabel = nullptr;
  TAdvLabel* FractalBackgroundLabel = nullptr;
  TAdvGroupBox* FractalParametersGroup = nullptr;
  TAdvGroupBox* FractalAdvancedGroup = nullptr;
  TAdvLabel* FractalMinThreadLabel = nullptr;
  TAdvLabel* FractalMaxThreadLabel = nullptr;
  TAdvLabel* FractalSpeedLabel = nullptr;
  TAdvGroupBox* FractalSoundGroup = nullptr;
  TImage* FractalHistoryInfoImage = nullptr;
  TLabel* FractalHistoryInfoLabel = nullptr;
  TAdvGroupBox* FractalPrecisionGroup = nullptr;
  TAdvGroupBox* FractalNewGroup = nullptr;
  TAdvColorBox* FractalBackgroundBox = nullptr;
  TAdvSpeedButton* FractalBackgroundSelectButton = nullptr;
  TAdvEdit* FractalMaxWidthInput = nullptr;
  TAdvEdit* FractalMaxHeightInput = nullptr;
  TAdvCheckBox* FractalCrosshairCheck = nullptr;
  TAdvCheckBox* FractalOpenGLCheck = nullptr;
  TAdvCheckBox* FractalParametersCompressCheck = nullptr;
  TAdvEdit* FractalMinThreadInput = nullptr;
  TAdvEdit* FractalMaxThreadInput = nullptr;
  TAdvEdit* FractalSpeedInput = nullptr;
  TAdvSpeedButton* FractalSoundTestButton = nullptr;
  TAdvSpeedButton* FractalSoundSelectButton = nullptr;
  TAdvSpeedButton* FractalRenderTestButton = nullptr;
  TAdvSpeedButton* FractalRenderSelectButton = nullptr;
  TAdvCheckBox* FractalSoundCheck = nullptr;
  TAdvCheckBox* FractalRenderCheck = nullptr;
  // These three choices and the two for a new fractal below are separate questions, so they must
  // not share a parent, or checking one would clear the other set.
  TAdvRadioButton* FractalPrecisionNeverRadio = nullptr;
  TAdvRadioButton* FractalPrecisionNecessaryRadio = nullptr;
  TAdvRadioButton* FractalPrecisionAlwaysRadio = nullptr;
  TAdvRadioButton* FractalNewSelectRadio = nullptr;
  TAdvRadioButton* FractalNewLoadRadio = nullptr;
  TTabSheet* DefaultsTab = nullptr;
  TAdvGroupBox* DefaultImageGroup = nullptr;
  TAdvLabel* DefaultImageWidthLabel = nullptr;
  TAdvLabel* DefaultImageHeightLabel = nullptr;
  TAdvLabel* DefaultImageResolutionLabel = nullptr;
  TAdvLabel* DefaultImageAntiAliasingLabel = nullptr;
  TAdvGroupBox* DefaultParamGroup = nullptr;
  TAdvLabel* DefaultParamFileNameLabel = nullptr;
  TAdvLabel* DefaultParamEntryLabel = nullptr;
  TAdvGroupBox* DefaultCommentsGroup = nullptr;
  TAdvLabel* DefaultCommentsLabel = nullptr;
  TAdvLabel* DefaultCopyrightLabel = nullptr;
  TAdvLabel* DefaultCopyrightSampleLabel = nullptr;
  TAdvEdit* DefaultImageWidthInput = nullptr;
  TAdvEdit* DefaultImageHeightInput = nullptr;
  TAdvCheckBox* DefaultImageResolutionOverrideCheck = nullptr;
  TAdvEdit* DefaultImageResolutionInput = nullptr;
  TAdvCheckBox* DefaultImageSizeOverrideCheck = nullptr;
  TAdvCheckBox* DefaultImageSizeAspectCheck = nullptr;
  TAdvCheckBox* DefaultImageAntiAliasingOverrideCheck = nullptr;
  TAdvCheckBox* DefaultImageAntiAliasingCheck = nullptr;
  TAdvSpeedButton* DefaultParamBrowseButton = nullptr;
  TAdvEdit* DefaultParamFileNameInput = nullptr;
  TAdvEdit* DefaultParamEntryInput = nullptr;
  TAdvMemo* DefaultCommentsMemo = nullptr;
  TAdvEdit* DefaultCopyrightInput = nullptr;
  TAdvEdit* DefaultCopyrightSampleInput = nullptr;
  TTabSheet* GradientTab = nullptr;
  TAdvGroupBox* GradientGroup = nullptr;
  TAdvLabel* GradientFileNameLabel = nullptr;
  TAdvLabel* GradientEntryLabel = nullptr;
  TImage* GradientInfoImage = nullptr;
  TAdvLabel* GradientInfoLabel = nullptr;
  TAdvSpeedButton* GradientBrowseButton = nullptr;
  // File and entry form one choice. BrowseEntry replaces both or neither, so a cancelled browse
  // cannot leave a new file beside an old entry.
  TAdvEdit* GradientFileNameInput = nullptr;
  TAdvEdit* GradientEntryInput = nullptr;
  TTabSheet* EditorTab = nullptr;
  TAdvGroupBox* EditorTabsGroup = nullptr;
  TAdvLabel* EditorTabSizeLabel = nullptr;
  TAdvGroupBox* EditorFontGroup = nullptr;
  TAdvLabel* EditorFontLabel = nullptr;
  TAdvGroupBox* EditorOptionsGroup = nullptr;
  TAdvGroupBox* EditorTemplatesGroup = nullptr;
  TAdvLabel* EditorPatternLabel = nullptr;
  TBevel* EditorTemplatesBevel = nullptr;
  TAdvLabel* EditorDescriptionLabel = nullptr;
  TAdvLabel* EditorCodeLabel = nullptr;
  TAdvCheckBox* EditorTabCharCheck = nullptr;
  TAdvEdit* EditorTabSizeInput = nullptr;
  TAdvSpeedButton* EditorFontButton = nullptr;
  TAdvPanel* EditorFontPanel = nullptr;
  TAdvCheckBox* EditorAutoIndentCheck = nullptr;
  TAdvCheckBox* EditorSmartTabCheck = nullptr;
  TAdvCheckBox* EditorSmartHomeCheck = nullptr;
  TAdvCheckBox* EditorLineNumbersCheck = nullptr;
  TAdvSpeedButton* EditorTemplatesAddButton = nullptr;
  TAdvSpeedButton* EditorTemplatesDeleteButton = nullptr;
  TAdvListView* EditorTemplatesList = nullptr;
  TAdvEdit* EditorPatternInput = nullptr;
  TAdvEdit* EditorDescriptionInput = nullptr;
  TAdvMemo* EditorCodeMemo = nullptr;
  TTabSheet* SyntaxTab = nullptr;
  TAdvGroupBox* SyntaxGroup = nullptr;
  TAdvLabel* SyntaxForegroundLabel = nullptr;
  TAdvLabel* SyntaxBackgroundLabel = nullptr;
  TBevel* SyntaxBevel = nullptr;
  TAdvColorBox* SyntaxForegroundColor = nullptr;
  TAdvColorBox* SyntaxBackgroundColor = nullptr;
  TAdvListBox* SyntaxList = nullptr;
  // Shows the sample text coloured through FHighlighter, the same object whose attributes the page
  // edits. SynEdit refers to its highlighter without owning it, so the unique_ptr remains the sole
  // owner.
  TSynEdit* SyntaxEdit = nullptr;
  TAdvCheckBox* SyntaxBoldCheck = nullptr;
  TAdvCheckBox* SyntaxItalicCheck = nullptr;
  TAdvCheckBox* SyntaxUnderlineCheck = nullptr;
  // Checked means the element takes the system colour, not the one in the colour box. Picking a
  // colour through PickSyntaxColor unchecks it, since otherwise the chosen colour would have no
  // effect.
  TAdvCheckBox* SyntaxForegroundCheck = nullptr;
  TAdvCheckBox* SyntaxBackgroundCheck = nullptr;
  TTabSheet* BrowserTab = nullptr;
  TAdvGroupBox* BrowserFormulaGroup = nullptr;
  TAdvLabel* BrowserFormulaFileNameLabel = nullptr;
  TAdvLabel* BrowserFormulaEntryLabel = nullptr;
  TAdvLabel* BrowserFormulaPreviewLabel = nullptr;
  TAdvGroupBox* BrowserFontGroup = nullptr;
  TAdvLabel* BrowserFontLabel = nullptr;
  TAdvGroupBox* BrowserPreviewGroup = nullptr;
  TAdvLabel* BrowserPreviewCacheLabel = nullptr;
  TImage* BrowserPreviewInfoImage = nullptr;
  TAdvLabel* BrowserPreviewWidthLabel = nullptr;
  TAdvLabel* BrowserPreviewHeightLabel = nullptr;
  TAdvLabel* BrowserPreviewInfoLabel = nullptr;
  TAdvSpeedButton* BrowserFormulaBrowseButton = nullptr;
  TAdvEdit* BrowserFormulaEntryInput = nullptr;
  TAdvEdit* BrowserFormulaFileNameInput = nullptr;
  TAdvListView* BrowserFormulaList = nullptr;
  TAdvComboBox* BrowserFormulaDefaultInput = nullptr;
  TAdvCheckBox* BrowserFormulaContextCheck = nullptr;
  TAdvSpeedButton* BrowserFontButton = nullptr;
  TAdvPanel* BrowserFontPanel = nullptr;
  TAdvEdit* BrowserPreviewCacheInput = nullptr;
  TAdvEdit* BrowserPreviewWidthInput = nullptr;
  TAdvEdit* BrowserPreviewHeightInput = nullptr;
  TAdvButton* BrowserEmptyButton = nullptr;
  TAdvComboBox* BrowserPreviewTypeInput = nullptr;
  TTabSheet* EnvironmentTab = nullptr;
  TAdvGroupBox* EnvironmentCompilerGroup = nullptr;
  TAdvLabel* EnvironmentCompilerLimitLabel = nullptr;
  TAdvGroupBox* EnvironmentStartupGroup = nullptr;
  TAdvLabel* EnvironmentStartupActionLabel = nullptr;
  TAdvGroupBox* EnvironmentMiscGroup = nullptr;
  TAdvLabel* EnvironmentMiscDelayLabel = nullptr;
  TAdvLabel* EnvironmentMiscHistoryLabel = nullptr;
  TAdvLabel* EnvironmentFontLabel = nullptr;
  TAdvLabel* AdvLabel1 = nullptr;
  TAdvGroupBox* EnvironmentNameGroup = nullptr;
  TAdvLabel* EnvironmentNameLabel = nullptr;
  TImage* EnvironmentNameInfoImage = nullptr;
  TAdvLabel* EnvironmentNameInfoLabel = nullptr;
  // This box and the next are plain TCheckBox, while the other check boxes on the form are
  // TAdvCheckBox, so they cannot be handed to a helper that takes a TAdvCheckBox pointer, such as
  // SetSyntaxStyleFrom.
  TCheckBox* EnvironmentCompilerWarningsCheck = nullptr;
  TCheckBox* EnvironmentCompilerHideMsgCheck = nullptr;
  TAdvCheckBox* EnvironmentCompilerCursorCheck = nullptr;
  TAdvEdit* EnvironmentCompilerLimitInput = nullptr;
  TAdvCheckBox* EnvironmentStartupAssociationsCheck = nullptr;
  TAdvComboBox* EnvironmentStartupActionInput = nullptr;
  TAdvSpeedButton* EnvironmentFontButton = nullptr;
  TAdvComboBox* EnvironmentMiscDelayInput = nullptr;
  TAdvEdit* EnvironmentMiscHistoryInput = nullptr;
  TAdvPanel* EnvironmentFontPanel = nullptr;
  TAdvEdit* EnvironmentNameInput = nullptr;
  TTabSheet* FoldersTab = nullptr;
  TAdvGroupBox* FoldersGroup = nullptr;
  TAdvLabel* FolderLocationLabel = nullptr;
  TImage* FolderInfoImage = nullptr;
  TAdvLabel* FolderInfoLabel = nullptr;
  TAdvSpeedButton* FolderBrowseButton = nullptr;
  TAdvListView* FolderList = nullptr;
  TAdvEdit* FolderLocationInput = nullptr;
  TAdvCheckBox* FolderRememberCheck = nullptr;
  // There is no click handler for OK or Cancel among the handlers below; the work of OK hangs on
  // the modal result that reaches CloseWithResult when the form closes.
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  // The form has one open, one font and one colour dialog for all its pages. A VCL dialog keeps
  // its properties between runs, so each use has to set the ones it depends on first, or it starts
  // with what the previous use left, such as another page's file name.
  TOpenDialog* OpenDialog = nullptr;
  TFontDialog* FontDialog = nullptr;
  // PickSyntaxColor runs this dialog for the syntax colours. ChooseColorFor reaches the program's
  // own chooser instead, so a change to one path does not affect the other.
  TColorDialog* ColorDialog = nullptr;

  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  // In VCL this event comes before the focused control handles the key, and setting Handled to
  // true stops further processing. Setting it for a key the dialog does not use would take that
  // key away from the edit fields.
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void PageControlChange(TObject* Sender);
  void BrowserEmptyButtonClick(TObject* Sender);
  void BrowserFontButtonClick(TObject* Sender);
  void BrowserFormulaBrowseButtonClick(TObject* Sender);
  void BrowserFormulaControlChange(TObject* Sender);
  // A VCL list view raises this event for text and image changes as well as for state changes, and
  // moving the selection raises it both for the row left and for the row entered. Item is
  // therefore not necessarily the selected row; SelectedIndex asks the list itself.
  void BrowserFormulaListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  // The Validate handlers give their verdict through IsValid, as they have no return value.
  // ValidateInteger has the same parameter, so a handler for a whole number can pass Sender and
  // IsValid on and add only its bounds.
  void BrowserPreviewCacheInputValidate(TObject* Sender, bool& IsValid);
  void BrowserPreviewHeightInputValidate(TObject* Sender, bool& IsValid);
  void BrowserPreviewInput(TObject* Sender);
  void BrowserPreviewWidthInputValidate(TObject* Sender, bool& IsValid);
  void DefaultCopyrightInputChange(TObject* Sender);
  void DefaultImageResolutionInputValidate(TObject* Sender, bool& IsValid);
  void DefaultImageSizeOverrideCheckClick(TObject* Sender);
  void DefaultParamBrowseButtonClick(TObject* Sender);
  // In VCL, setting a memo's or edit's text from code raises the change event just as typing does,
  // so this also runs when a template is merely being shown. FLoading tells the two apart.
  void EditorCodeMemoChange(TObject* Sender);
  void EditorDescriptionInputChange(TObject* Sender);
  void EditorFontButtonClick(TObject* Sender);
  void EditorPatternInputInput(TObject* Sender);
  void EditorPatternInputValidate(TObject* Sender, bool& IsValid);
  void EditorTabSizeInputValidate(TObject* Sender, bool& IsValid);
  void EditorTemplatesAddButtonClick(TObject* Sender);
  void EditorTemplatesDeleteButtonClick(TObject* Sender);
  void EditorTemplatesListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void EnvironmentCompilerLimitInputValidate(TObject* Sender, bool& IsValid);
  void EnvironmentFontButtonClick(TObject* Sender);
  void EnvironmentMiscHistoryInputValidate(TObject* Sender, bool& IsValid);
  void FolderBrowseButtonClick(TObject* Sender);
  void FolderListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void FolderLocationInputInput(TObject* Sender);
  void FolderLocationInputValidate(TObject* Sender, bool& IsValid);
  void FolderRememberCheckClick(TObject* Sender);
  void FractalBackgroundSelectButtonClick(TObject* Sender);
  void FractalRenderSelectButtonClick(TObject* Sender);
  void FractalRenderTestButtonClick(TObject* Sender);
  void FractalSoundCheckClick(TObject* Sender);
  void FractalSoundSelectButtonClick(TObject* Sender);
  void FractalSoundTestButtonClick(TObject* Sender);
  void FractalSpeedInputValidate(TObject* Sender, bool& IsValid);
  void FractalThreadValidate(TObject* Sender, bool& IsValid);
  void GradientBrowseButtonClick(TObject* Sender);
  void MouseActionInputClick(TObject* Sender);
  void MouseActionListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void MouseAnimClick(TObject* Sender);
  void MouseAnimDurationValidate(TObject* Sender, bool& IsValid);
  void MouseSwitchClick(TObject* Sender);
  // This handler belongs to no single input by its name, so only Sender tells which field is being
  // checked.
  void SizeValidate(TObject* Sender, bool& IsValid);
  void SyntaxBackgroundCheckClick(TObject* Sender);
  void SyntaxBackgroundColorClick(TObject* Sender);
  // Setting Checked from code raises the click event in VCL when the value changes. Moving from a
  // bold element to one that is not bold unchecks the box and so lands here with no click by the
  // user; FLoading marks that case, in which the attribute must not be written.
  void SyntaxBoldCheckClick(TObject* Sender);
  void SyntaxEditClick(TObject* Sender);
  void SyntaxForegroundCheckClick(TObject* Sender);
  void SyntaxForegroundColorClick(TObject* Sender);
  void SyntaxItalicCheckClick(TObject* Sender);
  void SyntaxListClick(TObject* Sender);
  void SyntaxUnderlineCheckClick(TObject* Sender);

protected:
  // The dialogs and services the buttons reach, one place each, so that a
  // test's subclass can answer them without a display.
  // Runs one of the dialog's own dialogs (open, font, colour); true on OK.
  virtual bool ExecuteDialog(TCommonDialog* Dialog);
  // The program's colour chooser (Color again when cancelled).
  virtual TColor ChooseColorFor(TColor Color);
  // There is no separate flag for a cancelled choice, so the caller has only the returned string
  // to go by.
  virtual std::string SelectFolder(const std::string& Title, const std::string& InitialFolder);
  // Starts playing the file and returns at once.
  virtual void PlaySoundFile(const std::string& FileName);
  // A test's subclass can return an answer here without a message box. As with the other virtuals,
  // an override is not reached from this class's own constructor or destructor, where C++ calls
  // the version of the class under construction.
  virtual int32_t AskUser(const std::string& Message, TMsgDlgType Type, TMsgDlgButtons Buttons);
  virtual void EmptyCache();

private:
  void LoadPages();
  // GetPages promises the values as the pages show them now, so text still sitting in the controls
  // has to reach FPages before that is handed out or applied. A setting that is shown but not read
  // back would silently keep its old value.
  void ReadPages();
  void UpdateMouseAnimControls();
  void UpdateBrowserDescriptions();
  void ShowPreviewKind(int32_t Index);
  void ShowFolder(int32_t Index);
  // Fills several controls in turn, and each one can raise its change handler. Going from template
  // 0 to template 1, the pattern may already belong to 1 while the code memo still holds the text
  // of 0; a handler storing values at that moment could write the code of 0 into 1, which is the
  // case FLoading exists for.
  void ShowTemplate(int32_t Index);
  void ShowSyntaxElement();
  int32_t SyntaxElement() const;
  // The attribute belongs to the highlighter, so the caller must not free it. Although the method
  // is const, a change made through the pointer alters the working copy.
  TSynHighlighterAttributes* SelectedAttribute() const;
  // Style is a single flag, so the bold, italic and underline boxes can share this method. An
  // attribute holds its styles as a set: with bold and italic set, unchecking bold has to leave
  // italic in place.
  void SetSyntaxStyleFrom(TAdvCheckBox* Check, TFontStyle Style);
  // The colour box's colour through ColorDialog: the chosen one goes to the
  // box and, as the element's colour, to the attribute (Foreground or
  // background), the system-colour check unchecked.
  void PickSyntaxColor(TAdvColorBox* Box, TAdvCheckBox* SystemCheck, bool Foreground);
  // The select-sound dialog over File; true (File replaced) on OK.
  bool SelectSoundFile(std::string& File);
  // A parameter or gradient entry picked with the modal browser over File
  // and Entry; true (both replaced) on OK.
  bool BrowseEntry(TFileTypeId Type, std::string& File, std::string& Entry);
  // Taking the panel as the argument lets one method serve the editor, browser and environment
  // pages, each of which has its own font button and font panel.
  bool SelectFont(TAdvPanel* Panel);
  int32_t SelectedIndex(TAdvListView* List) const;
  // Validates Sender's text as an integer within Min..Max.
  static void ValidateInteger(TObject* Sender, int32_t Min, int32_t Max, bool& IsValid);

  // Held by value, so the page values live and die with the form, and closing by any result but OK
  // simply drops them.
  TOptionsPages FPages;
  // The form's own copy of the list. Adding or deleting a template here leaves the editor
  // section's list as it was until ApplyChanges, and a reference from GetTemplates is valid only
  // while this object exists.
  std::unique_ptr<TEditorTemplateList> FTemplates;
  // The sample's highlighter; its attributes are the working copy.
  std::unique_ptr<TSynKorvexalinthSyn> FHighlighter;
  // Set while the program fills controls, so their change handlers do not
  // copy half-filled values back.
  bool FLoading = false;
};

// Makes the main window's Preferences command open this dialog.
void InstallOptionsDialog();
