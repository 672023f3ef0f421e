/*
 * Runs the preferences dialog on working copies, so that nothing reaches the configuration before
 * OK. FormCreate fills FPages, the templates, the highlighter and the font panels from the
 * configuration, and LoadPages shows them. Most controls are read back by ReadPages, while mouse
 * actions, preview kinds, folders and sound files go into FPages as they are edited.
 * CloseWithResult calls ApplyChanges on OK, which hands all copies over together and keeps the
 * dialog open if that fails. FLoading marks the times when code fills the controls, so that change
 * handlers do not write the shown values back.
 */
#include "ui/FormOptions.h"

#include "controls/AdvDlgs.h"
#include "engine/FracPreview.h"
#include "general/OrvaneShellApi.h"
#include "general/windowing/ShellUtilsPanels.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"
#include "ui/FormColor.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

namespace {

// PlaySound's flags for a file name played asynchronously.
constexpr DWORD SoundFileAsync = 0x20001;

// The text an edit shows for an integer.
std::string IntText(int32_t Value) { return std::to_string(Value); }

// An edit's accepted value: validation already refused anything else, so
// the last accepted text is the one to read.
int32_t EditInteger(TAdvEdit* Edit, int32_t Min, int32_t Max, int32_t Fallback) {
  // Value starts as the setting already held, so a read that stores nothing leaves the option as
  // it was.
  int32_t Value = Fallback;
  ReadOptionInteger(Edit->GetLastText(), Min, Max, Value);
  return Value;
}

double EditNumber(TAdvEdit* Edit, double Min, double Max, double Fallback) {
  double Value = Fallback;
  ReadOptionNumber(Edit->GetLastText(), Min, Max, Value);
  return Value;
}

const std::string& EditText(TAdvEdit* Edit) { return Edit->GetLastText(); }

}  // namespace

TOptionsForm::TOptionsForm(TComponent* Owner) : TForm(Owner) {}

TOptionsForm::~TOptionsForm() {
  // OnDestroy runs while this class is still whole.
  BeforeDestruction();
  // The sample hears its highlighter until told otherwise; the highlighter
  // goes before the sample does.
  if (SyntaxEdit != nullptr) SyntaxEdit->SetHighlighter(nullptr);
}

// Only the active page belongs to the window's own settings; the options themselves travel through
// ApplyOptionsPages. The current index goes in and the answer is set back, so one line serves
// storing and restoring, with page 0 as the default.
void TOptionsForm::Serialize(TSettingSerializer* S) {
  PageControl->SetActivePageIndex(S->SerializeInteger("ActivePage", PageControl->GetActivePageIndex(), 0));
}

// Answers -1 when no row is selected. The handlers use the result directly as an index into FPages
// or FTemplates, so the rows of each list must keep the order of the data behind them.
int32_t TOptionsForm::SelectedIndex(TAdvListView* List) const {
  TListItem* Item = List->GetSelected();
  return Item != nullptr ? Item->GetIndex() : -1;
}

// Judges the text now in the edit, whereas EditInteger later reads the last accepted one; the
// parsed number itself is dropped. Sender has to be a TAdvEdit, as the cast takes it for one. The
// limits passed here must match those in ReadPages.
void TOptionsForm::ValidateInteger(TObject* Sender, int32_t Min, int32_t Max, bool& IsValid) {
  int32_t Value = 0;
  IsValid = ReadOptionInteger(static_cast<TAdvEdit*>(Sender)->GetText(), Min, Max, Value);
}

void TOptionsForm::FormCreate(TObject*) {
  // Templates and highlighter are made even without a configuration manager, because LoadPages
  // uses both in any case.
  FTemplates = std::make_unique<TEditorTemplateList>();
  FHighlighter = std::make_unique<TSynKorvexalinthSyn>();
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    FPages = LoadOptionsPages(*Config);
    LoadOptionsTemplates(*Config, *FTemplates);
    // Assign copies the attributes into the form's own highlighter, so colour changes show in the
    // sample at once but reach the configuration only through ApplyChanges.
    FHighlighter->GetAttributes()->Assign(Config->GetEditorConfig()->GetAttributes());
    // The font panels hold the working fonts.
    EditorFontPanel->GetFont().Assign(*Config->GetEditorConfig()->GetFont());
    BrowserFontPanel->GetFont().Assign(*Config->GetBrowserConfig()->GetEntryFont());
    EnvironmentFontPanel->GetFont().Assign(*Config->GetGeneralConfig()->GetEnvironmentFont());
    // Restoring the window comes before LoadPages, whose last step selects a row on whichever page
    // is then active.
    Config->RestoreForm(this);
  }
  LoadPages();
  SetCaption("Preferences");
}

// The counterpart of ReadPages: a new option needs a line in both. The lists are cleared and
// rebuilt, and every row gets its second column here because later edits replace sub-item 0 with
// Put instead of adding it.
void TOptionsForm::LoadPages() {
  FLoading = true;
  const TOptionsPages& P = FPages;
  // Mouse
  MouseActionList->GetItems().Clear();
  for (int32_t I = 0; I < MouseItemCount; ++I) {
    TListItem* Item = MouseActionList->GetItems().Add();
    Item->SetCaption(MouseItemCaption(I));
    // One list shows two arrays: the left button's events first, then the right button's. Row
    // MouseActionEventCount is therefore RightActions[0], and the handlers below subtract the same
    // offset.
    const TMouseAction Action =
        I < MouseActionEventCount ? P.LeftActions[I] : P.RightActions[I - MouseActionEventCount];
    Item->GetSubItems().Add(MouseActionText(Action));
    Item->Update();
  }
  MouseAnimOffRadio->SetChecked(P.Animation == animOff);
  MouseAnimSingleRadio->SetChecked(P.Animation == animSingleLayer);
  MouseAnimAlwaysRadio->SetChecked(P.Animation == animAlways);
  MouseAnimSizeCheck->SetChecked(P.AnimationLimitSize);
  MouseAnimWidthInput->SetText(IntText(P.AnimationMaxWidth));
  MouseAnimHeightInput->SetText(IntText(P.AnimationMaxHeight));
  MouseAnimDurationInput->SetText(AnimationDurationText(P.AnimationDuration));
  MouseZoomToMouseRadio->SetChecked(P.ZoomDestination == zoomToMouse);
  MouseZoomToCenterRadio->SetChecked(P.ZoomDestination == zoomToCenter);
  MouseZoomFactorInput->SetItemIndex(P.ZoomFactor);
  MouseZoomShiftFactorInput->SetItemIndex(P.ZoomShiftFactor);
  // Both radio buttons come from the single SwitchNewWindow bit, so exactly one of them is asked
  // to be checked.
  MouseSwitchNewRadio->SetChecked((P.SwitchOptions & SwitchNewWindow) != 0);
  MouseSwitchSameRadio->SetChecked((P.SwitchOptions & SwitchNewWindow) == 0);
  MouseSwitchSizeCheck->SetChecked((P.SwitchOptions & SwitchKeepSize) != 0);
  MouseSwitchColoringCheck->SetChecked((P.SwitchOptions & SwitchTakeColoring) != 0);
  MouseSwitchGradientCheck->SetChecked((P.SwitchOptions & SwitchTakeGradient) != 0);
  UpdateMouseAnimControls();
  MouseSwitchSizeCheck->SetEnabled(MouseSwitchNewRadio->GetChecked());
  // Fractal
  FractalMaxWidthInput->SetText(IntText(P.MaxWidth));
  FractalMaxHeightInput->SetText(IntText(P.MaxHeight));
  FractalBackgroundBox->SetColor(P.BackgroundColor);
  FractalOpenGLCheck->SetChecked(P.OpenGL);
  FractalCrosshairCheck->SetChecked(P.CrosshairCursor);
  FractalSoundCheck->SetChecked(P.SoundEnabled);
  FractalRenderCheck->SetChecked(P.RenderSoundEnabled);
  // Called directly so that the sound buttons match the checks just set; the handler ignores its
  // Sender.
  FractalSoundCheckClick(nullptr);
  FractalNewSelectRadio->SetChecked(P.NewAction == 0);
  // Any value other than 0 shows as load, and ReadPages writes it back as 1.
  FractalNewLoadRadio->SetChecked(P.NewAction != 0);
  FractalPrecisionNeverRadio->SetChecked(P.ArbitraryPrecision == apNever);
  FractalPrecisionNecessaryRadio->SetChecked(P.ArbitraryPrecision == apUseWhenNecessary);
  FractalPrecisionAlwaysRadio->SetChecked(P.ArbitraryPrecision == apAlways);
  FractalParametersCompressCheck->SetChecked(P.CompressParameters);
  FractalMaxThreadInput->SetText(IntText(P.MaxThreads));
  FractalMinThreadInput->SetText(IntText(P.MinThreads));
  FractalSpeedInput->SetText(OptionNumberText(P.PreviewFramesPerSecond));
  // Defaults
  DefaultImageWidthInput->SetText(IntText(P.DefaultWidth));
  DefaultImageHeightInput->SetText(IntText(P.DefaultHeight));
  DefaultImageSizeOverrideCheck->SetChecked(P.SizeOverride);
  DefaultImageSizeAspectCheck->SetChecked(P.UseParameterAspect);
  DefaultImageSizeOverrideCheckClick(nullptr);
  DefaultImageResolutionInput->SetText(OptionNumberText(P.DefaultResolution));
  DefaultImageResolutionOverrideCheck->SetChecked(P.ResolutionOverride);
  DefaultImageAntiAliasingCheck->SetChecked(P.DefaultAntiAliasing);
  DefaultImageAntiAliasingOverrideCheck->SetChecked(P.AntiAliasingOverride);
  DefaultCommentsMemo->SetText(P.DefaultComments);
  DefaultCopyrightInput->SetText(P.DefaultCopyright);
  DefaultParamFileNameInput->SetText(P.DefaultFile);
  DefaultParamEntryInput->SetText(P.DefaultEntry);
  // Gradient
  GradientFileNameInput->SetText(P.GradientFile);
  GradientEntryInput->SetText(P.GradientEntry);
  // Editor
  EditorTabCharCheck->SetChecked(P.TabCharacters);
  EditorTabSizeInput->SetText(IntText(P.TabSize));
  EditorAutoIndentCheck->SetChecked(P.AutoIndent);
  EditorSmartTabCheck->SetChecked(P.SmartTab);
  EditorSmartHomeCheck->SetChecked(P.SmartHome);
  EditorLineNumbersCheck->SetChecked(P.LineNumbers);
  EditorTemplatesList->GetItems().Clear();
  for (int32_t T = 0; T < FTemplates->GetCount(); ++T) {
    TListItem* Item = EditorTemplatesList->GetItems().Add();
    Item->SetCaption(FTemplates->GetItem(T)->Pattern);
    Item->GetSubItems().Add(FTemplates->GetItem(T)->Description);
    Item->Update();
  }
  // No template is chosen yet, so this empties and disables the template edits; selecting a row
  // fills them.
  ShowTemplate(-1);
  EditorCodeMemo->GetFont().Assign(EditorFontPanel->GetFont());
  // Syntax
  SyntaxEdit->SetEditFont(EditorFontPanel->GetFont());
  // The sample only refers to the highlighter, which the form owns. The destructor has to detach
  // it before FHighlighter goes.
  SyntaxEdit->SetHighlighter(FHighlighter.get());
  // ShowSyntaxElement works on the list's current item, so an element must be chosen first.
  SyntaxList->SetItemIndex(0);
  ShowSyntaxElement();
  // Browser
  BrowserFormulaList->GetItems().Clear();
  for (int32_t K = 0; K < PreviewKindCount; ++K) {
    TListItem* Item = BrowserFormulaList->GetItems().Add();
    Item->SetCaption(PreviewKindCaption(K));
    Item->GetSubItems().Add(PreviewKindDescription(P.PreviewKinds[K]));
    Item->Update();
  }
  BrowserPreviewWidthInput->SetText(IntText(P.PreviewWidth));
  BrowserPreviewHeightInput->SetText(IntText(P.PreviewHeight));
  BrowserPreviewCacheInput->SetText(IntText(P.PreviewCacheSize));
  BrowserPreviewTypeInput->SetItemIndex(P.PreviewCacheUsage);
  // The figures come from the stored options here; after that BrowserPreviewInput recomputes them
  // from the edits.
  BrowserPreviewInfoLabel->SetCaption(PreviewCacheText(P.PreviewWidth, P.PreviewHeight, P.PreviewCacheSize));
  // Environment
  EnvironmentNameInput->SetText(P.Owner);
  EnvironmentStartupActionInput->SetItemIndex(P.StartupAction);
  EnvironmentStartupAssociationsCheck->SetChecked(P.CheckAssocAtStartup);
  EnvironmentMiscDelayInput->SetItemIndex(P.DelayItem);
  EnvironmentMiscHistoryInput->SetText(IntText(P.FileHistorySize));
  EnvironmentCompilerWarningsCheck->SetChecked(P.GenerateWarnings);
  EnvironmentCompilerHideMsgCheck->SetChecked(P.HideMsgUponSuccess);
  EnvironmentCompilerCursorCheck->SetChecked(P.RunTimeMessagePosition);
  EnvironmentCompilerLimitInput->SetText(IntText(P.RunTimeMessageCount));
  // Folders
  FolderList->GetItems().Clear();
  for (int32_t F = 0; F < FolderItemCount; ++F) {
    TListItem* Item = FolderList->GetItems().Add();
    Item->SetCaption(FolderItemName(F));
    Item->GetSubItems().Add(P.Folders[F]);
    Item->Update();
  }
  FLoading = false;
  // The sample names the owner, filled after the copyright.
  DefaultCopyrightInputChange(nullptr);
  // Has to follow the reset of FLoading: the list handlers return at once while it is set, and the
  // first row's details would not be shown.
  PageControlChange(nullptr);
}

// Copies the controls into FPages without touching the configuration, so it may run at any time,
// as BrowserPreviewInput does while the user types. Numbers come from the last accepted text of
// each edit. Sound files have no control here and stay as SelectSoundFile stored them; fonts,
// templates and syntax attributes live outside FPages.
void TOptionsForm::ReadPages() {
  TOptionsPages& P = FPages;
  // Mouse (the actions are kept in FPages as they are chosen)
  P.Animation = MouseAnimSingleRadio->GetChecked()   ? animSingleLayer
                : MouseAnimAlwaysRadio->GetChecked() ? animAlways
                                                     : animOff;
  P.AnimationLimitSize = MouseAnimSizeCheck->GetChecked();
  // The present value is passed as the fallback, here and for the other numbers below. The size is
  // read even when its edit is disabled, so switching the limit off does not lose it.
  P.AnimationMaxWidth = EditInteger(MouseAnimWidthInput, 1, INT32_MAX, P.AnimationMaxWidth);
  P.AnimationMaxHeight = EditInteger(MouseAnimHeightInput, 1, INT32_MAX, P.AnimationMaxHeight);
  ReadAnimationDuration(EditText(MouseAnimDurationInput), P.AnimationDuration);
  P.ZoomDestination = MouseZoomToCenterRadio->GetChecked() ? zoomToCenter : zoomToMouse;
  // A combo box without a selection answers -1, which is no zoom factor; the old one is kept then.
  if (MouseZoomFactorInput->GetItemIndex() >= 0)
    P.ZoomFactor = static_cast<TZoomFactor>(MouseZoomFactorInput->GetItemIndex());
  if (MouseZoomShiftFactorInput->GetItemIndex() >= 0)
    P.ZoomShiftFactor = static_cast<TZoomFactor>(MouseZoomShiftFactorInput->GetItemIndex());
  // The flags are built anew from the four controls. New window with gradient gives
  // SwitchNewWindow | SwitchTakeGradient, and a bit without a control here would be dropped. The
  // size check counts even while disabled, so its state survives a change to the same window.
  P.SwitchOptions = (MouseSwitchNewRadio->GetChecked() ? SwitchNewWindow : 0) |
                    (MouseSwitchSizeCheck->GetChecked() ? SwitchKeepSize : 0) |
                    (MouseSwitchColoringCheck->GetChecked() ? SwitchTakeColoring : 0) |
                    (MouseSwitchGradientCheck->GetChecked() ? SwitchTakeGradient : 0);
  // Fractal
  P.MaxWidth = EditInteger(FractalMaxWidthInput, 1, INT32_MAX, P.MaxWidth);
  P.MaxHeight = EditInteger(FractalMaxHeightInput, 1, INT32_MAX, P.MaxHeight);
  P.BackgroundColor = FractalBackgroundBox->GetColor();
  P.OpenGL = FractalOpenGLCheck->GetChecked();
  P.CrosshairCursor = FractalCrosshairCheck->GetChecked();
  P.SoundEnabled = FractalSoundCheck->GetChecked();
  P.RenderSoundEnabled = FractalRenderCheck->GetChecked();
  P.NewAction = FractalNewLoadRadio->GetChecked() ? 1 : 0;
  // The two checked cases are tested in turn and everything else, including no button checked,
  // becomes apNever.
  P.ArbitraryPrecision = FractalPrecisionNecessaryRadio->GetChecked() ? apUseWhenNecessary
                         : FractalPrecisionAlwaysRadio->GetChecked()  ? apAlways
                                                                      : apNever;
  P.CompressParameters = FractalParametersCompressCheck->GetChecked();
  // The bounds 1 to 128 are the ones FractalThreadValidate enforces; change them together.
  P.MaxThreads = EditInteger(FractalMaxThreadInput, 1, 128, P.MaxThreads);
  P.MinThreads = EditInteger(FractalMinThreadInput, 1, 128, P.MinThreads);
  P.PreviewFramesPerSecond = EditNumber(FractalSpeedInput, 1, 50, P.PreviewFramesPerSecond);
  // Defaults
  P.DefaultWidth = EditInteger(DefaultImageWidthInput, 1, INT32_MAX, P.DefaultWidth);
  P.DefaultHeight = EditInteger(DefaultImageHeightInput, 1, INT32_MAX, P.DefaultHeight);
  P.SizeOverride = DefaultImageSizeOverrideCheck->GetChecked();
  P.UseParameterAspect = DefaultImageSizeAspectCheck->GetChecked();
  P.DefaultResolution = EditNumber(DefaultImageResolutionInput, 1, 10000, P.DefaultResolution);
  P.ResolutionOverride = DefaultImageResolutionOverrideCheck->GetChecked();
  P.DefaultAntiAliasing = DefaultImageAntiAliasingCheck->GetChecked();
  P.AntiAliasingOverride = DefaultImageAntiAliasingOverrideCheck->GetChecked();
  P.DefaultComments = DefaultCommentsMemo->GetText();
  P.DefaultCopyright = DefaultCopyrightInput->GetText();
  P.DefaultFile = DefaultParamFileNameInput->GetText();
  P.DefaultEntry = DefaultParamEntryInput->GetText();
  // Gradient
  P.GradientFile = GradientFileNameInput->GetText();
  P.GradientEntry = GradientEntryInput->GetText();
  // Editor
  P.TabCharacters = EditorTabCharCheck->GetChecked();
  P.TabSize = EditInteger(EditorTabSizeInput, 1, 16, P.TabSize);
  P.AutoIndent = EditorAutoIndentCheck->GetChecked();
  P.SmartTab = EditorSmartTabCheck->GetChecked();
  P.SmartHome = EditorSmartHomeCheck->GetChecked();
  P.LineNumbers = EditorLineNumbersCheck->GetChecked();
  // Browser (the kinds are kept in FPages as they are edited)
  P.PreviewWidth = EditInteger(BrowserPreviewWidthInput, 1, 640, P.PreviewWidth);
  P.PreviewHeight = EditInteger(BrowserPreviewHeightInput, 1, 480, P.PreviewHeight);
  // Unlike the width and height, the cache size may be 0.
  P.PreviewCacheSize = EditInteger(BrowserPreviewCacheInput, 0, 1000000, P.PreviewCacheSize);
  if (BrowserPreviewTypeInput->GetItemIndex() >= 0)
    P.PreviewCacheUsage = static_cast<TPreviewCacheUsage>(BrowserPreviewTypeInput->GetItemIndex());
  // Environment
  P.Owner = EnvironmentNameInput->GetText();
  if (EnvironmentStartupActionInput->GetItemIndex() >= 0) P.StartupAction = EnvironmentStartupActionInput->GetItemIndex();
  P.CheckAssocAtStartup = EnvironmentStartupAssociationsCheck->GetChecked();
  const int32_t Delay = EnvironmentMiscDelayInput->GetItemIndex();
  // Unlike the other combo boxes, a missing or unknown selection falls back to item 0 and not to
  // the previous value.
  P.DelayItem = Delay >= 0 && Delay < DelayItemCount ? Delay : 0;
  P.FileHistorySize = EditInteger(EnvironmentMiscHistoryInput, 0, 9, P.FileHistorySize);
  P.GenerateWarnings = EnvironmentCompilerWarningsCheck->GetChecked();
  P.HideMsgUponSuccess = EnvironmentCompilerHideMsgCheck->GetChecked();
  P.RunTimeMessagePosition = EnvironmentCompilerCursorCheck->GetChecked();
  P.RunTimeMessageCount = EditInteger(EnvironmentCompilerLimitInput, 10, 1000000, P.RunTimeMessageCount);
  // Folders are kept in FPages as they are typed.
}

// Reads the controls first, so the answer matches what the dialog shows. The reference is to the
// form's own working copy, which changes with later edits and ends with the form.
const TOptionsPages& TOptionsForm::GetPages() {
  ReadPages();
  return FPages;
}

// Answers whether the dialog may close. FPages and the other working copies are handed to
// ApplyOptionsPages in one call; an EOptionsError becomes a message and false, while any other
// exception passes through to the caller.
bool TOptionsForm::ApplyChanges() {
  TUIConfigManager* Config = GetUIConfigManager();
  // Without a configuration there is nothing to store, which counts as success so that OK still
  // closes the dialog.
  if (Config == nullptr) return true;
  ReadPages();
  TOptionsCopies Copies;
  // Copies holds bare pointers to objects owned by this form and its panels; they are good for the
  // call below and must not be kept beyond the form's life.
  Copies.Templates = FTemplates.get();
  Copies.Attributes = FHighlighter->GetAttributes();
  Copies.EditorFont = &EditorFontPanel->GetFont();
  Copies.EntryFont = &BrowserFontPanel->GetFont();
  Copies.EnvironmentFont = &EnvironmentFontPanel->GetFont();
  try {
    ApplyOptionsPages(FPages, *Config, Copies);
  } catch (const EOptionsError& E) {
    AskUser(E.GetMessage(), mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  // Listeners are told only once everything has been applied; after a refusal this line is not
  // reached.
  Config->Notify();
  return true;
}

void TOptionsForm::FormClose(TObject*, TCloseAction& Action) { CloseWithResult(GetModalResult(), Action); }

// Any result but mrOk leaves at once, and the edits are dropped with the working copies. FormClose
// passes in the form's own modal result.
void TOptionsForm::CloseWithResult(TModalResult Result, TCloseAction& Action) {
  if (Result != mrOk) return;
  if (!ApplyChanges()) {
    // The dialog stays open; OK again repeats the whole apply.
    Action = caNone;
    // caNone alone is not enough: a modal loop ends on a nonzero result, so the mrOk that led here
    // has to be cleared as well.
    SetModalResult(mrNone);
  }
}

// Runs from BeforeDestruction in the destructor, while the page control that Serialize reads still
// exists. The highlighter is not released here, because the sample still refers to it until the
// destructor detaches it.
void TOptionsForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
  FTemplates.reset();
}

// ---------------------------------------------------------------- dialogs and services

bool TOptionsForm::ExecuteDialog(TCommonDialog* Dialog) { return Dialog->Execute(); }

TColor TOptionsForm::ChooseColorFor(TColor Color) { return ChooseColor(Color); }

std::string TOptionsForm::SelectFolder(const std::string& Title, const std::string& InitialFolder) {
  return SelectFolderDialog(this, Title, InitialFolder);
}

void TOptionsForm::PlaySoundFile(const std::string& FileName) { PlaySound(FileName, 0, SoundFileAsync); }

// Answers the button as a modal result, such as mrYes. ApplyChanges and the cache question both go
// through here.
int32_t TOptionsForm::AskUser(const std::string& Message, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return AdvMessageDlg(Message, Type, Buttons, 0);
}

void TOptionsForm::EmptyCache() { EmptyPreviewCache(); }

// File is both the starting file and the result, and stays untouched when the dialog is cancelled.
// The callers pass the strings in FPages themselves, so a chosen file is in the working copy at
// once.
bool TOptionsForm::SelectSoundFile(std::string& File) {
  OpenDialog->SetFileName(File);
  OpenDialog->SetDefaultExt("wav");
  OpenDialog->SetFilter("WAV|*.wav|AIFF|*.aiff");
  OpenDialog->SetTitle("Select sound file");
  if (!ExecuteDialog(OpenDialog)) return false;
  File = OpenDialog->GetFileName();
  return true;
}

// Lets the user pick an entry of the given type through the formula library's hook. File and Entry
// change together and only after a successful choice; a hook that is not installed counts as a
// cancel.
bool TOptionsForm::BrowseEntry(TFileTypeId Type, std::string& File, std::string& Entry) {
  const auto& Browse = FormulaLibraryOperations().BrowseForReplacement;
  if (!Browse) return false;
  // The browser works on real paths; the pages show display forms.
  std::string Path = DisplayToPath(File);
  // The hook gets copies it may write to, so a refused choice cannot leave the caller with half a
  // result.
  std::string Name = Entry;
  if (!Browse(Type, Path, Name, std::string(), 0)) return false;
  // Converted back so that the edit shows the same form of path as the other pages.
  File = PathToDisplay(Path);
  Entry = Name;
  return true;
}

// The panel's font is the working copy itself, and ApplyChanges passes on its address. A cancelled
// dialog leaves it alone and answers false, so that EditorFontButtonClick can skip updating the
// memo and the sample.
bool TOptionsForm::SelectFont(TAdvPanel* Panel) {
  FontDialog->SetFont(Panel->GetFont());
  if (!ExecuteDialog(FontDialog)) return false;
  Panel->GetFont().Assign(FontDialog->GetFont());
  Panel->Invalidate();
  return true;
}

void TOptionsForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  // The two shortcuts belong to the template list; on other pages they are left unhandled for
  // whoever else wants them.
  if (PageControl->GetActivePage() != EditorTab) return;
  // On this page Ctrl+A adds a template, also while the caret is in an edit, and setting Handled
  // marks the key as used.
  if (ShortCut == (scCtrl | 'A')) {
    EditorTemplatesAddButtonClick(nullptr);
    Handled = true;
  } else if (ShortCut == (scCtrl | 'D')) {
    EditorTemplatesDeleteButtonClick(nullptr);
    // The key counts as handled even when no template was selected and nothing was deleted.
    Handled = true;
  }
}

// Selects the first row on pages that have a list, so that the detail controls beside it have
// something to show. It does so on each change of page, so an earlier selection is not kept. Pages
// without a list, and empty lists, are left alone.
void TOptionsForm::PageControlChange(TObject*) {
  TTabSheet* Page = PageControl->GetActivePage();
  TAdvListView* List = Page == MouseTab     ? MouseActionList
                       : Page == EditorTab  ? EditorTemplatesList
                       : Page == BrowserTab ? BrowserFormulaList
                       : Page == FoldersTab ? FolderList
                                            : nullptr;
  if (List != nullptr && List->GetItems().GetCount() > 0) List->SetSelected(List->GetItems()[0]);
}

// ---------------------------------------------------------------- mouse

void TOptionsForm::UpdateMouseAnimControls() {
  const bool On = !MouseAnimOffRadio->GetChecked();
  MouseAnimSizeCheck->SetEnabled(On);
  // The size edits need both conditions. With animation on and no limit, only the size check and
  // the duration are enabled; with animation off, all four controls are disabled.
  MouseAnimWidthInput->SetEnabled(On && MouseAnimSizeCheck->GetChecked());
  MouseAnimHeightInput->SetEnabled(On && MouseAnimSizeCheck->GetChecked());
  MouseAnimDurationInput->SetEnabled(On);
}

// Item serves only as a sign that there is a row; the row shown is the selected one, since a
// change may be reported for another item.
void TOptionsForm::MouseActionListChange(TObject*, TListItem* Item, TItemChange) {
  if (Item == nullptr || FLoading) return;
  const int32_t I = SelectedIndex(MouseActionList);
  if (I < 0) return;
  MouseActionLabel->SetCaption(MouseActionLabelText(MouseItemCaption(I)));
  // The action's value is used as the item number, so the combo box must list its items in the
  // order of TMouseAction. MouseActionInputClick casts the index back by the same rule.
  MouseActionInput->SetItemIndex(I < MouseActionEventCount ? FPages.LeftActions[I]
                                                           : FPages.RightActions[I - MouseActionEventCount]);
}

void TOptionsForm::MouseActionInputClick(TObject*) {
  const int32_t I = SelectedIndex(MouseActionList);
  const int32_t Choice = MouseActionInput->GetItemIndex();
  // Covers no selected row, no chosen item and an item beyond the known actions, any of which
  // would give a bad index or enum value below.
  if (I < 0 || Choice < 0 || Choice >= MouseActionCount) return;
  const auto Action = static_cast<TMouseAction>(Choice);
  if (I < MouseActionEventCount)
    FPages.LeftActions[I] = Action;
  else
    FPages.RightActions[I - MouseActionEventCount] = Action;
  TListItem* Item = MouseActionList->GetItems()[I];
  // Replaces the column that LoadPages added. The list does not read FPages itself, so each edit
  // has to update both.
  Item->GetSubItems().Put(0, MouseActionText(Action));
  Item->Update();
}

void TOptionsForm::MouseAnimClick(TObject*) { UpdateMouseAnimControls(); }

// Only the verdict is wanted. The milliseconds are dropped, and ReadPages parses the accepted text
// again.
void TOptionsForm::MouseAnimDurationValidate(TObject* Sender, bool& IsValid) {
  int32_t Ms = 0;
  IsValid = ReadAnimationDuration(static_cast<TAdvEdit*>(Sender)->GetText(), Ms);
}

void TOptionsForm::MouseSwitchClick(TObject*) { MouseSwitchSizeCheck->SetEnabled(MouseSwitchNewRadio->GetChecked()); }

// ---------------------------------------------------------------- fractal

void TOptionsForm::SizeValidate(TObject* Sender, bool& IsValid) { ValidateInteger(Sender, 1, INT32_MAX, IsValid); }
void TOptionsForm::FractalThreadValidate(TObject* Sender, bool& IsValid) { ValidateInteger(Sender, 1, 128, IsValid); }

void TOptionsForm::FractalSpeedInputValidate(TObject* Sender, bool& IsValid) {
  double Value = 0;
  IsValid = ReadOptionNumber(static_cast<TAdvEdit*>(Sender)->GetText(), 1, 50, Value);
}

// Serves both sound checks: it refreshes both pairs of buttons whichever was clicked, so it may be
// called without a Sender.
void TOptionsForm::FractalSoundCheckClick(TObject*) {
  FractalSoundTestButton->SetEnabled(FractalSoundCheck->GetChecked());
  FractalSoundSelectButton->SetEnabled(FractalSoundCheck->GetChecked());
  FractalRenderTestButton->SetEnabled(FractalRenderCheck->GetChecked());
  FractalRenderSelectButton->SetEnabled(FractalRenderCheck->GetChecked());
}

void TOptionsForm::FractalBackgroundSelectButtonClick(TObject*) {
  FractalBackgroundBox->SetColor(ChooseColorFor(FractalBackgroundBox->GetColor()));
}

// The answer can be ignored: a cancel leaves the path as it was, and there is no control to update
// after a choice.
void TOptionsForm::FractalSoundSelectButtonClick(TObject*) { SelectSoundFile(FPages.SoundFile); }
void TOptionsForm::FractalRenderSelectButtonClick(TObject*) { SelectSoundFile(FPages.RenderSoundFile); }

void TOptionsForm::FractalSoundTestButtonClick(TObject*) {
  // With no file chosen the button does nothing.
  if (!FPages.SoundFile.empty()) PlaySoundFile(FPages.SoundFile);
}

void TOptionsForm::FractalRenderTestButtonClick(TObject*) {
  if (!FPages.RenderSoundFile.empty()) PlaySoundFile(FPages.RenderSoundFile);
}

// ---------------------------------------------------------------- defaults, gradient

void TOptionsForm::DefaultImageResolutionInputValidate(TObject* Sender, bool& IsValid) {
  double Value = 0;
  IsValid = ReadOptionNumber(static_cast<TAdvEdit*>(Sender)->GetText(), 1, 10000, Value);
}

void TOptionsForm::DefaultImageSizeOverrideCheckClick(TObject*) {
  DefaultImageSizeAspectCheck->SetEnabled(DefaultImageSizeOverrideCheck->GetChecked());
}

void TOptionsForm::DefaultCopyrightInputChange(TObject*) {
  DefaultCopyrightSampleInput->SetText(
      TFractalConfiguration::FormatCopyright(DefaultCopyrightInput->GetText(), EnvironmentNameInput->GetText()));
}

// The result goes only into the two edits; ReadPages picks it up from there, as if it had been
// typed. GradientBrowseButtonClick works the same way.
void TOptionsForm::DefaultParamBrowseButtonClick(TObject*) {
  std::string File = DefaultParamFileNameInput->GetText();
  std::string Entry = DefaultParamEntryInput->GetText();
  if (!BrowseEntry(fiParameters, File, Entry)) return;
  DefaultParamFileNameInput->SetText(File);
  DefaultParamEntryInput->SetText(Entry);
}

void TOptionsForm::GradientBrowseButtonClick(TObject*) {
  std::string File = GradientFileNameInput->GetText();
  std::string Entry = GradientEntryInput->GetText();
  if (!BrowseEntry(fiGradient, File, Entry)) return;
  GradientFileNameInput->SetText(File);
  GradientEntryInput->SetText(Entry);
}

// ---------------------------------------------------------------- editor, syntax

void TOptionsForm::EditorTabSizeInputValidate(TObject* Sender, bool& IsValid) { ValidateInteger(Sender, 1, 16, IsValid); }

// An empty pattern is refused, and EditorPatternInputInput takes the last accepted text, so
// clearing the edit leaves the template with its former pattern.
void TOptionsForm::EditorPatternInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = !static_cast<TAdvEdit*>(Sender)->GetText().empty();
}

// Shows template T; a negative T, as SelectedIndex gives for no selection, clears and disables the
// edits and the delete button. T must otherwise be a valid index into FTemplates.
void TOptionsForm::ShowTemplate(int32_t T) {
  // Setting the three texts one by one would otherwise reach the change handlers, which write to
  // the selected row's template.
  FLoading = true;
  const TEditorTemplate* Template = T >= 0 ? FTemplates->GetItem(T) : nullptr;
  EditorPatternInput->SetText(Template != nullptr ? Template->Pattern : std::string());
  EditorDescriptionInput->SetText(Template != nullptr ? Template->Description : std::string());
  EditorCodeMemo->SetText(Template != nullptr ? Template->Template : std::string());
  EditorPatternInput->SetEnabled(Template != nullptr);
  EditorDescriptionInput->SetEnabled(Template != nullptr);
  EditorCodeMemo->SetEnabled(Template != nullptr);
  EditorTemplatesDeleteButton->SetEnabled(Template != nullptr);
  FLoading = false;
}

void TOptionsForm::EditorTemplatesListChange(TObject*, TListItem*, TItemChange) {
  if (!FLoading) ShowTemplate(SelectedIndex(EditorTemplatesList));
}

// The new template and its row must land at the same index, since every template handler uses the
// row number as the index into FTemplates.
void TOptionsForm::EditorTemplatesAddButtonClick(TObject*) {
  const int32_t T = AddOptionsTemplate(*FTemplates);
  TListItem* Item = EditorTemplatesList->GetItems().Add();
  Item->SetCaption(FTemplates->GetItem(T)->Pattern);
  // The description is still empty, but its column has to exist for EditorDescriptionInputChange
  // to replace.
  Item->GetSubItems().Add("");
  Item->Update();
  EditorTemplatesList->SetSelected(Item);
  // Enables the pattern edit, which is why it comes before the focus is set: a disabled control
  // cannot take it.
  ShowTemplate(T);
  if (EditorPatternInput->CanFocus()) EditorPatternInput->SetFocus();
  // With the whole pattern selected, the first key typed replaces the placeholder given by
  // AddOptionsTemplate.
  EditorPatternInput->SelectAll();
}

void TOptionsForm::EditorTemplatesDeleteButtonClick(TObject*) {
  const int32_t T = SelectedIndex(EditorTemplatesList);
  if (T < 0) return;
  // Template and row are deleted as a pair. Removing only one would shift every later row onto the
  // wrong template.
  FTemplates->Delete(T);
  EditorTemplatesList->GetItems().Delete(T);
  // Shows whatever the list has selected after the deletion, or clears the edits when that is
  // nothing.
  ShowTemplate(SelectedIndex(EditorTemplatesList));
}

void TOptionsForm::EditorPatternInputInput(TObject*) {
  const int32_t T = SelectedIndex(EditorTemplatesList);
  // FLoading is set while ShowTemplate fills the edit, and writing back then would be pointless or
  // hit another row.
  if (T < 0 || FLoading) return;
  FTemplates->GetItem(T)->Pattern = EditorPatternInput->GetLastText();
  EditorTemplatesList->GetItems()[T]->SetCaption(FTemplates->GetItem(T)->Pattern);
}

void TOptionsForm::EditorDescriptionInputChange(TObject*) {
  const int32_t T = SelectedIndex(EditorTemplatesList);
  if (T < 0 || FLoading) return;
  FTemplates->GetItem(T)->Description = EditorDescriptionInput->GetText();
  TListItem* Item = EditorTemplatesList->GetItems()[T];
  Item->GetSubItems().Put(0, FTemplates->GetItem(T)->Description);
  Item->Update();
}

// The code has no column in the list, so only the template changes.
void TOptionsForm::EditorCodeMemoChange(TObject*) {
  const int32_t T = SelectedIndex(EditorTemplatesList);
  if (T < 0 || FLoading) return;
  FTemplates->GetItem(T)->Template = EditorCodeMemo->GetText();
}

// The editor font appears in three places: the panel, which holds it, the template code and the
// syntax sample. The last two are copies and have to be refreshed after each change.
void TOptionsForm::EditorFontButtonClick(TObject*) {
  if (!SelectFont(EditorFontPanel)) return;
  EditorCodeMemo->GetFont().Assign(EditorFontPanel->GetFont());
  SyntaxEdit->SetEditFont(EditorFontPanel->GetFont());
  SyntaxEdit->Invalidate();
}

// Turns the list's item into an element number, or -1 for no selection and for items past the
// known elements. SelectedAttribute casts the number to TTokenKind, so the list must follow that
// enum's order.
int32_t TOptionsForm::SyntaxElement() const {
  const int32_t I = SyntaxList->GetItemIndex();
  return I >= 0 && I < SyntaxElementCount ? I : -1;
}

// The pointer refers into the form's own highlighter, so writing through it changes the working
// copy and not the configuration. Null means that no element is selected or that the highlighter
// does not exist.
TSynHighlighterAttributes* TOptionsForm::SelectedAttribute() const {
  const int32_t I = SyntaxElement();
  if (I < 0 || FHighlighter == nullptr) return nullptr;
  return FHighlighter->GetAttributes()->GetAttribute(static_cast<TTokenKind>(I));
}

void TOptionsForm::ShowSyntaxElement() {
  const TSynHighlighterAttributes* Attribute = SelectedAttribute();
  if (Attribute == nullptr) return;
  const TSyntaxElementView View = SyntaxElementView(*Attribute);
  // The checks' click handlers would write the shown values back.
  FLoading = true;
  SyntaxBoldCheck->SetChecked(View.Bold);
  SyntaxItalicCheck->SetChecked(View.Italic);
  SyntaxUnderlineCheck->SetChecked(View.Underline);
  SyntaxForegroundColor->SetColor(View.Foreground);
  SyntaxBackgroundColor->SetColor(View.Background);
  SyntaxForegroundCheck->SetChecked(View.SystemForeground);
  SyntaxBackgroundCheck->SetChecked(View.SystemBackground);
  FLoading = false;
}

void TOptionsForm::SyntaxListClick(TObject*) { ShowSyntaxElement(); }

// A click in the sample works backwards: the caret's position gives the element under it, which is
// then chosen in the list. Where no element is found the selection stays as it is.
void TOptionsForm::SyntaxEditClick(TObject*) {
  if (FHighlighter == nullptr) return;
  const int32_t Element = SyntaxElementAt(*FHighlighter, SyntaxEdit->GetLines(), SyntaxEdit->GetCaretXY());
  if (Element < 0) return;
  SyntaxList->SetItemIndex(Element);
  // Called directly so that the checks and colour boxes follow, whether or not setting the index
  // reports a click.
  ShowSyntaxElement();
}

// Shared by the three style checks. The attribute belongs to the sample's highlighter, so
// repainting is enough to make the change visible.
void TOptionsForm::SetSyntaxStyleFrom(TAdvCheckBox* Check, TFontStyle Style) {
  if (FLoading) return;
  if (TSynHighlighterAttributes* Attribute = SelectedAttribute()) {
    SetSyntaxStyle(*Attribute, Style, Check->GetChecked());
    SyntaxEdit->Invalidate();
  }
}

void TOptionsForm::SyntaxBoldCheckClick(TObject*) { SetSyntaxStyleFrom(SyntaxBoldCheck, fsBold); }
void TOptionsForm::SyntaxItalicCheckClick(TObject*) { SetSyntaxStyleFrom(SyntaxItalicCheck, fsItalic); }
void TOptionsForm::SyntaxUnderlineCheckClick(TObject*) { SetSyntaxStyleFrom(SyntaxUnderlineCheck, fsUnderline); }

// Checking gives the element the system colour back; unchecking leaves the
// colour it has (a colour is chosen through the box).
void TOptionsForm::SyntaxForegroundCheckClick(TObject*) {
  TSynHighlighterAttributes* Attribute = SelectedAttribute();
  // Besides loading and a missing element, unchecking ends here too.
  if (FLoading || Attribute == nullptr || !SyntaxForegroundCheck->GetChecked()) return;
  // The attribute keeps the symbolic system colour, while the box beside it gets the RGB value
  // that it stands for now.
  Attribute->SetForeground(clWindowText);
  SyntaxForegroundColor->SetColor(ColorToRGB(clWindowText));
  SyntaxEdit->Invalidate();
}

void TOptionsForm::SyntaxBackgroundCheckClick(TObject*) {
  TSynHighlighterAttributes* Attribute = SelectedAttribute();
  if (FLoading || Attribute == nullptr || !SyntaxBackgroundCheck->GetChecked()) return;
  Attribute->SetBackground(clWindow);
  SyntaxBackgroundColor->SetColor(ColorToRGB(clWindow));
  SyntaxEdit->Invalidate();
}

// Shared by both colour boxes; Foreground says which half of the attribute is set. Cancelling the
// colour dialog changes nothing. A chosen colour goes to the box, the attribute and the sample.
void TOptionsForm::PickSyntaxColor(TAdvColorBox* Box, TAdvCheckBox* SystemCheck, bool Foreground) {
  TSynHighlighterAttributes* Attribute = SelectedAttribute();
  if (Attribute == nullptr) return;
  ColorDialog->SetColor(Box->GetColor());
  if (!ExecuteDialog(ColorDialog)) return;
  const TColor Color = ColorDialog->GetColor();
  Box->SetColor(Color);
  if (Foreground)
    Attribute->SetForeground(Color);
  else
    Attribute->SetBackground(Color);
  SyntaxEdit->Invalidate();
  // A picked colour is no longer the system's, so the check is cleared; FLoading keeps its click
  // handler out of this.
  FLoading = true;
  SystemCheck->SetChecked(false);
  FLoading = false;
}

void TOptionsForm::SyntaxForegroundColorClick(TObject*) {
  PickSyntaxColor(SyntaxForegroundColor, SyntaxForegroundCheck, true);
}
void TOptionsForm::SyntaxBackgroundColorClick(TObject*) {
  PickSyntaxColor(SyntaxBackgroundColor, SyntaxBackgroundCheck, false);
}

// ---------------------------------------------------------------- browser

void TOptionsForm::UpdateBrowserDescriptions() {
  // Bounded by the rows as well as by the kinds, so it can be called before the list is full.
  for (int32_t K = 0; K < PreviewKindCount && K < BrowserFormulaList->GetItems().GetCount(); ++K) {
    TListItem* Item = BrowserFormulaList->GetItems()[K];
    Item->GetSubItems().Put(0, PreviewKindDescription(FPages.PreviewKinds[K]));
    Item->Update();
  }
}

// K must lie within 0 to PreviewKindCount - 1, which the callers test, as it is used as an index
// at once. Shows the kind's settings and enables the file and entry controls only for a custom
// choice; their texts stay visible when disabled.
void TOptionsForm::ShowPreviewKind(int32_t K) {
  const TPreviewKindState& Kind = FPages.PreviewKinds[K];
  FLoading = true;
  BrowserFormulaPreviewLabel->SetCaption(PreviewKindCaption(K) + " &previews:");
  // Item 0 stands for the default and item 1 for a custom entry; BrowserFormulaControlChange reads
  // it back by the same rule.
  BrowserFormulaDefaultInput->SetItemIndex(Kind.UseDefault ? 0 : 1);
  BrowserFormulaFileNameInput->SetText(Kind.FileName);
  BrowserFormulaEntryInput->SetText(Kind.EntryName);
  BrowserFormulaContextCheck->SetChecked(Kind.FormulaContext);
  const bool Custom = !Kind.UseDefault;
  BrowserFormulaFileNameLabel->SetEnabled(Custom);
  BrowserFormulaEntryLabel->SetEnabled(Custom);
  BrowserFormulaFileNameInput->SetEnabled(Custom);
  BrowserFormulaEntryInput->SetEnabled(Custom);
  BrowserFormulaBrowseButton->SetEnabled(Custom);
  FLoading = false;
}

void TOptionsForm::BrowserFormulaListChange(TObject*, TListItem* Item, TItemChange) {
  if (Item == nullptr || FLoading) return;
  const int32_t K = SelectedIndex(BrowserFormulaList);
  if (K >= 0 && K < PreviewKindCount) ShowPreviewKind(K);
}

// Serves all controls of the preview group, so it reads all four values whichever one changed.
void TOptionsForm::BrowserFormulaControlChange(TObject*) {
  if (FLoading) return;
  const int32_t K = SelectedIndex(BrowserFormulaList);
  if (K < 0 || K >= PreviewKindCount) return;
  TPreviewKindState& Kind = FPages.PreviewKinds[K];
  Kind.UseDefault = BrowserFormulaDefaultInput->GetItemIndex() == 0;
  Kind.FileName = BrowserFormulaFileNameInput->GetText();
  Kind.EntryName = BrowserFormulaEntryInput->GetText();
  Kind.FormulaContext = BrowserFormulaContextCheck->GetChecked();
  // Showing the kind again brings the enabled state in line with the choice just made; the list's
  // description follows after it.
  ShowPreviewKind(K);
  UpdateBrowserDescriptions();
}

void TOptionsForm::BrowserPreviewWidthInputValidate(TObject* Sender, bool& IsValid) {
  ValidateInteger(Sender, 1, 640, IsValid);
}
void TOptionsForm::BrowserPreviewHeightInputValidate(TObject* Sender, bool& IsValid) {
  ValidateInteger(Sender, 1, 480, IsValid);
}
void TOptionsForm::BrowserPreviewCacheInputValidate(TObject* Sender, bool& IsValid) {
  ValidateInteger(Sender, 0, 1000000, IsValid);
}

// Reads the whole dialog into FPages, not just these edits, and computes the text from accepted
// values. A width of 700 lies outside 1 to 640, for example, so the text goes on using the last
// accepted width.
void TOptionsForm::BrowserPreviewInput(TObject*) {
  ReadPages();
  BrowserPreviewInfoLabel->SetCaption(
      PreviewCacheText(FPages.PreviewWidth, FPages.PreviewHeight, FPages.PreviewCacheSize));
}

void TOptionsForm::BrowserEmptyButtonClick(TObject*) {
  // Only Yes empties the cache; closing the question in another way counts as No. This takes
  // effect at once and does not wait for OK.
  if (AskUser(EmptyPreviewCacheQuestion(), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes) EmptyCache();
}

void TOptionsForm::BrowserFontButtonClick(TObject*) { SelectFont(BrowserFontPanel); }

void TOptionsForm::BrowserFormulaBrowseButtonClick(TObject*) {
  const int32_t K = SelectedIndex(BrowserFormulaList);
  if (K < 0 || K >= PreviewKindCount) return;
  // Kind is a reference into FPages, so the two assignments below already store the choice.
  // ShowPreviewKind then fills the edits under FLoading, and the change handler does not store it
  // a second time.
  TPreviewKindState& Kind = FPages.PreviewKinds[K];
  // BrowseEntry works on copies, so a cancel leaves the kind as it was.
  std::string File = Kind.FileName;
  std::string Entry = Kind.EntryName;
  if (!BrowseEntry(fiParameters, File, Entry)) return;
  Kind.FileName = File;
  Kind.EntryName = Entry;
  ShowPreviewKind(K);
  UpdateBrowserDescriptions();
}

// ---------------------------------------------------------------- environment

void TOptionsForm::EnvironmentCompilerLimitInputValidate(TObject* Sender, bool& IsValid) {
  ValidateInteger(Sender, 10, 1000000, IsValid);
}
void TOptionsForm::EnvironmentMiscHistoryInputValidate(TObject* Sender, bool& IsValid) {
  ValidateInteger(Sender, 0, 9, IsValid);
}
void TOptionsForm::EnvironmentFontButtonClick(TObject*) { SelectFont(EnvironmentFontPanel); }

// ---------------------------------------------------------------- folders

void TOptionsForm::ShowFolder(int32_t F) {
  // Keeps the edit and the check from writing these values straight back through their handlers.
  FLoading = true;
  FolderLocationLabel->SetCaption(FolderLocationCaption(F));
  FolderLocationInput->SetText(FPages.Folders[F]);
  // Folders without this switch show it disabled and unchecked. RememberFolders is looked at only
  // when the folder has the switch.
  const bool Remember = FolderHasRememberSwitch(F);
  FolderRememberCheck->SetEnabled(Remember);
  FolderRememberCheck->SetChecked(Remember && FPages.RememberFolders[F]);
  FolderInfoLabel->SetCaption(FolderInfoText(F));
  FLoading = false;
}

void TOptionsForm::FolderListChange(TObject*, TListItem* Item, TItemChange) {
  if (Item == nullptr || FLoading) return;
  const int32_t F = SelectedIndex(FolderList);
  if (F >= 0 && F < FolderItemCount) ShowFolder(F);
}

// Stores the folder on each input, so that choosing another row loses nothing and ReadPages need
// not deal with folders.
void TOptionsForm::FolderLocationInputInput(TObject*) {
  const int32_t F = SelectedIndex(FolderList);
  if (F < 0 || F >= FolderItemCount || FLoading) return;
  FPages.Folders[F] = FolderLocationInput->GetText();
  TListItem* Item = FolderList->GetItems()[F];
  Item->GetSubItems().Put(0, FPages.Folders[F]);
  Item->Update();
}

// What counts as valid depends on the folder selected, so the row number is passed along with the
// text.
void TOptionsForm::FolderLocationInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = FolderLocationValid(SelectedIndex(FolderList), static_cast<TAdvEdit*>(Sender)->GetText());
}

void TOptionsForm::FolderRememberCheckClick(TObject*) {
  const int32_t F = SelectedIndex(FolderList);
  // Only a folder that has the switch takes its value.
  if (!FLoading && F >= 0 && FolderHasRememberSwitch(F)) FPages.RememberFolders[F] = FolderRememberCheck->GetChecked();
}

void TOptionsForm::FolderBrowseButtonClick(TObject*) {
  const int32_t F = SelectedIndex(FolderList);
  if (F < 0 || F >= FolderItemCount) return;
  // The chooser answers its starting folder when cancelled.
  const std::string Chosen = SelectFolder(FolderSelectTitle(F), DisplayToPath(FPages.Folders[F]));
  FolderLocationInput->SetText(PathToDisplay(Chosen));
  // Called directly to carry the new text into FPages and the list row, without relying on SetText
  // to report an input.
  FolderLocationInputInput(FolderLocationInput);
}

// Puts the function that creates this dialog into the shell's command table, so the shell can open
// it without knowing the class. It has to run before the command is first used; the form created
// belongs to the Owner passed in.
void InstallOptionsDialog() {
  ShellCommands().CreateOptionsForm = [](TComponent* Owner) -> TCustomForm* {
    return CreateForm<TOptionsForm>(Owner);
  };
}
