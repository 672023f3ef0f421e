// The render dialog's window: the controls bound to the values and the
// functions of ui/FormRender.h, and the entry points that run it.
#include "ui/FormRender.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/windowing/ShellUtilsPanels.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "render/FracRenderManager.h"
#include "ui/FormExport.h"
#include "ui/FormMain.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

namespace fs = std::filesystem;

namespace {

const char* const RenderMovieItem = "Quicktime movie (*.mov)";

// Gives an empty string when there is no config manager. Callers test for that before joining a
// file name to the result, and they add no separator of their own, so the folder has to come with
// its trailing one.
std::string RenderFolder(TFolderType Folder) {
  TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetFolder()->GetFolder(Folder) : std::string();
}

// The text of the edit or combo box that sent a validation or input event.
std::string RenderSenderText(TObject* Sender) {
  if (auto* Edit = dynamic_cast<TAdvEdit*>(Sender)) return Edit->GetText();
  if (auto* Combo = dynamic_cast<TAdvComboBox*>(Sender)) return Combo->GetText();
  return std::string();
}

// Reads a whole number with blanks around it ignored: " 12 " gives 12, while "" or "12a" gives
// Default. The input handlers pass the current value as Default, so a half-typed text leaves that
// value alone.
int32_t RenderInteger(const std::string& Text, int32_t Default) {
  int32_t Value = 0;
  return TryStrToInt(Trim(Text), Value) ? Value : Default;
}

// Works like RenderInteger for fractions. ParseRenderNumber decides what counts as a number, and
// Default stands in for a text it refuses.
double RenderNumber(const std::string& Text, double Default) {
  double Value = 0;
  return ParseRenderNumber(Text, Value) ? Value : Default;
}

// Replaces the first From in Text by To.
void RenderReplaceFirst(std::string& Text, const std::string& From, const std::string& To) {
  // The search is case-sensitive and a text without From stays as it is, which is why FormCreate
  // replaces "AVI" and ".avi" in separate calls.
  const size_t At = Text.find(From);
  if (At != std::string::npos) Text.replace(At, From.size(), To);
}

// An alert of OK through the program's answerer: a question's first button
// carries its caption (by ordinal: OK comes before Cancel).
bool RenderAsk(const TRenderAlert& Alert) {
  // An alert without a caption is a plain notice: it has one button, its answer is not looked at,
  // and the result is true.
  if (Alert.Caption.empty()) {
    ShellAlert(Alert.Text, mtWarning, TMsgDlgButtons{mbOK}, {});
    return true;
  }
  // The dialog type hangs on the literal caption "Replace" as well as on the kind. If that caption
  // is reworded where the alert is built, this test has to change with it, or the question turns
  // into a warning.
  const TMsgDlgType Type = Alert.Kind == raConfirmation && Alert.Caption == "Replace" ? mtConfirmation : mtWarning;
  return ShellAlert(Alert.Text, Type, TMsgDlgButtons{mbOK, mbCancel}, {Alert.Caption}) == mrOk;
}

// Writes a program text into a control only when it differs, so that the
// caret and selection of a control being typed in stay.
template <class TControlClass>
void RenderShowText(TControlClass* Control, const std::string& Text) {
  if (Control->GetText() != Text) Control->SetText(Text);
}

// Vertical distances used by UpdateLayout: between two groups, from the last group to the buttons,
// and from the top of the buttons to the bottom of the window.
constexpr int32_t RenderGroupGap = 4;
constexpr int32_t RenderButtonGap = 12;
constexpr int32_t RenderWindowEnd = 44;

}  // namespace

// Brings up the tool window of the render jobs. It returns without a word when the class, the main
// form or its tool manager is missing, so QueueJobs can call it whatever state the main window is
// in.
void ShowRenderToolWindow() {
  const TToolFormClass* Class = FindToolWindowClass("TRenderToolForm");
  TMainForm* Main = GetMainForm();
  if (Class == nullptr || Main == nullptr || Main->ToolManager == nullptr) return;
  // Looked up among the configs rather than by ConfigByClass, which raises
  // for a class the manager was not given.
  TToolManager& Tools = *Main->ToolManager;
  // The first config of the class is shown and the search ends there; if none matches, nothing
  // happens.
  for (int32_t I = 0; I < Tools.GetConfigCount(); ++I)
    if (Tools.GetConfig(I)->GetToolClass()->SameClass(Class)) {
      Tools.GetConfig(I)->Show();
      return;
    }
}

// --- construction ---------------------------------------------------------------------

TRenderForm::TRenderForm(TComponent* Owner, const std::string& ParameterFile) : TForm(Owner) {
  FValues.ParameterFileMode = true;
  FValues.CurrentFrame = 1;
  FValues.FrameCount = 100;
  FValues.Animated = true;
  FValues.PortionAllowed = false;
  FValues.ParameterFile = ParameterFile;
}

// In this mode the values come from the subject. FormCreate reads the mode, title and format from
// them, so they have to be set before it runs.
TRenderForm::TRenderForm(TComponent* Owner, const TRenderSubject& Subject) : TForm(Owner) {
  SetRenderSubject(FValues, Subject);
}

TRenderForm::~TRenderForm() {
  // FormDestroy reads the controls and writes the settings.
  BeforeDestruction();
}

// Builds the form and then fills in what depends on the file name. The caller owns the returned
// form; if a step throws, the form is deleted here and the exception goes on.
TRenderForm* TRenderForm::CreateForParameterFile(TComponent* Owner, const std::string& FileName) {
  TRenderForm* Form = CreateForm<TRenderForm>(Owner, FileName);
  try {
    // FUpdating is a counter, not a flag, so guarded stretches can nest. Handlers that test
    // Updating() ignore changes made by the program while it is raised.
    ++Form->FUpdating;
    Form->ParameterFileInput->SetText(PathToDisplay(FileName));
    // The proposed folder is named after the file without its extension: a file "ferns.upr" gives
    // a folder "ferns" under the export folder. With no export folder known, the input keeps what
    // it has.
    const std::string Export = RenderFolder(foExport);
    if (!Export.empty())
      Form->DestinationFolderInput->SetText(PathToDisplay(Export + fs::path(FileName).stem().string()));
    --Form->FUpdating;
    // The inputs have to be filled before this call, because ReadControls copies them over the
    // values. The list is then read from the path just taken over, and the estimates come after
    // the list because they depend on the number of checked images.
    Form->ReadControls();
    Form->FillImagesList();
    Form->UpdateSizeFactor();
    Form->UpdateEstimates();
    Form->UpdateFrames();
  } catch (...) {
    delete Form;
    throw;
  }
  return Form;
}

TRenderForm* TRenderForm::CreateForParameters(TComponent* Owner, const TRenderSubject& Subject) {
  return CreateForm<TRenderForm>(Owner, Subject);
}

// Prepares the controls in a fixed order: item texts, remembered choices, caption and destination,
// then the displays. Later steps read what earlier ones put into FValues or into the controls, so
// they can't be moved freely.
void TRenderForm::FormCreate(TObject*) {
  // 1. The movie format of this platform.
  for (TAdvComboBox* Combo : {FormatInput, FileFormatInput}) {
    TComboBoxStrings& Items = Combo->GetItems();
    // The movie format is taken to be the last item of both combo boxes. Only its text changes;
    // the item keeps its index, which is also its TExportFormat value.
    if (Items.GetCount() > 0) Items.Put(Items.GetCount() - 1, RenderMovieItem);
  }
  std::string Filter = SaveDialog->GetFilter();
  RenderReplaceFirst(Filter, "AVI", "Quicktime");
  RenderReplaceFirst(Filter, ".avi", ".mov");
  // The pattern too: a filter for the movie format that lists .avi files
  // would hide the files it writes.
  RenderReplaceFirst(Filter, "*.avi", "*.mov");
  SaveDialog->SetFilter(Filter);
  // 2. The remembered choices.
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
  MatchRenderAspect(FValues);
  // 3.
  if (FValues.ParameterFileMode) {
    SetCaption("Render Parameter File to Disk");
  } else {
    SetCaption(Format("Render '%s' to Disk", {FValues.Title}));
    const std::string Export = RenderFolder(foExport);
    if (!Export.empty()) {
      // The title may hold characters that a file name can't, hence MakeValidFileName. The text
      // also has to go into the input, since the next ReadControls replaces DestinationFile by
      // what the input holds.
      FValues.DestinationFile =
          Export + MakeValidFileName(FValues.Title) + GetExportFormatInfo(FValues.Format).Extension;
      ++FUpdating;
      DestinationFileInput->SetText(PathToDisplay(FValues.DestinationFile));
      --FUpdating;
    }
  }
  // 4.
  ShowChoices();
  FillImagesList();
  UpdateSizeFactor();
  ShowSizes();
  UpdateFrames();
  UpdateMotionBlur();
  UpdateAntiAliasing();
  UpdateEstimates();
  // UpdateTiles may uncheck the portion box, and UpdateLayout shows or hides the portion fields by
  // that box, so the layout comes last.
  UpdateTiles();
  UpdateLayout();
}

void TRenderForm::FormDestroy(TObject*) {
  // Written whatever the result: the choices are remembered for the next
  // dialog also when this one was cancelled.
  if (OpenDialog != nullptr) ReadControls();
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
}

// Connects the form to the settings store: what is remembered between dialogs is whatever
// SerializeRenderDialog handles in FValues, not the state of the controls.
void TRenderForm::Serialize(TSettingSerializer* Serializer) { SerializeRenderDialog(FValues, Serializer); }

// --- values and controls ------------------------------------------------------------------

void TRenderForm::ReadControls() {
  FValues.DestinationFile = DisplayToPath(DestinationFileInput->GetText());
  FValues.DestinationFolder = DisplayToPath(DestinationFolderInput->GetText());
  FValues.ParameterFile = DisplayToPath(ParameterFileInput->GetText());
  FValues.OriginalAspect = OriginalAspectCheck->GetChecked();
  FValues.PortionEnabled = PortionCheck->GetChecked();
  FValues.TilesChecked = TilesCheck->GetChecked();
  FValues.ForceLinear = ForceLinearCheck->GetChecked();
  FValues.GenerateLog = GenerateLogCheck->GetChecked();
  FValues.OpenFinished = OpenFinishedCheck->GetChecked();
  FValues.CheckedImages = static_cast<int32_t>(CheckedTitles().size());
}

// The opposite direction to ReadControls: puts the choices, the check boxes, the portion and the
// tile counts on screen. Sizes, frames, anti-aliasing and blur amounts have display methods of
// their own. The guard keeps the click handlers from taking these changes for the user's.
void TRenderForm::ShowChoices() {
  ++FUpdating;
  FormatInput->SetItemIndex(FValues.Format);
  FileFormatInput->SetItemIndex(FValues.Format);
  // Both options buttons follow the format, since a format without options has nothing for
  // ShowExportOptions to show.
  const bool HasOptions = !GetExportFormatInfo(FValues.Format).Options.Empty();
  OptionsButton->SetEnabled(HasOptions);
  FileOptionsButton->SetEnabled(HasOptions);
  UnitInput->SetItemIndex(FValues.SizeUnit);
  ResolutionUnitInput->SetItemIndex(FValues.ResolutionUnit);
  FrameRangeInput->SetItemIndex(FValues.FrameRange);
  MotionBlurInput->SetItemIndex(FValues.MotionBlur);
  AntiAliasingInput->SetItemIndex(FValues.AntiAliasing);
  FileTypeInput->SetItemIndex(FValues.FileType);
  FileSelectInput->SetItemIndex(FValues.FileSelect);
  ImagesList->GetFont().SetColor(FValues.FileSelect == fsSelect ? clWindowText : clGrayText);
  OriginalAspectCheck->SetChecked(FValues.OriginalAspect);
  PortionCheck->SetChecked(FValues.PortionEnabled);
  TilesCheck->SetChecked(FValues.TilesChecked);
  ForceLinearCheck->SetChecked(FValues.ForceLinear);
  GenerateLogCheck->SetChecked(FValues.GenerateLog);
  OpenFinishedCheck->SetChecked(FValues.OpenFinished);
  LeftInput->SetText(IntToStr(FValues.Portion.Left));
  TopInput->SetText(IntToStr(FValues.Portion.Top));
  RightInput->SetText(IntToStr(FValues.Portion.Right));
  BottomInput->SetText(IntToStr(FValues.Portion.Bottom));
  HorTilesInput->SetText(IntToStr(FValues.HorTiles));
  VerTilesInput->SetText(IntToStr(FValues.VerTiles));
  --FUpdating;
}

// Returns the titles in list order, which is also the order in which QueueJobs hands them on.
std::vector<std::string> TRenderForm::CheckedTitles() const {
  std::vector<std::string> Titles;
  for (int32_t I = 0; I < ImagesList->GetCount(); ++I)
    if (ImagesList->GetChecked(I)) Titles.push_back(ImagesList->GetItems()[I]);
  return Titles;
}

// --- format ---------------------------------------------------------------------------------

void TRenderForm::SetFormat(TExportFormat Format) {
  // Besides saving work, this stops a file name being typed from refreshing everything at each key
  // once its format is the current one.
  if (Format == FValues.Format) return;
  FValues.Format = Format;
  ++FUpdating;
  FormatInput->SetItemIndex(Format);
  FileFormatInput->SetItemIndex(Format);
  --FUpdating;
  const bool HasOptions = !GetExportFormatInfo(Format).Options.Empty();
  OptionsButton->SetEnabled(HasOptions);
  FileOptionsButton->SetEnabled(HasOptions);
  // The names of the sets' files carry the format's extension.
  if (FValues.FileSelect == fsSkipExisting) CheckImages(fsSkipExisting);
  UpdateSizeFactor();
  UpdateEstimates();
}

// Handles a format picked from a list, where the file name has to follow the format. In parameter
// file mode there is no single destination file, so that part is skipped. The options come up even
// if the format picked was already current.
void TRenderForm::FormatChosen(TExportFormat Format) {
  SetFormat(Format);
  if (!FValues.ParameterFileMode) {
    ReadControls();
    ++FUpdating;
    DestinationFileInput->SetText(PathToDisplay(MatchRenderExtension(FValues.DestinationFile, Format)));
    --FUpdating;
    // Read again because the name was changed in the control only; without this, UpdateFrames
    // would build its file names text from the old name.
    ReadControls();
  }
  UpdateFrames();
  ShowExportOptions();
}

void TRenderForm::ShowExportOptions() {
  const TExportOptions Options = GetExportFormatInfo(FValues.Format).Options;
  if (Options.Empty()) return;
  std::unique_ptr<TExportForm> Dialog(CreateForm<TExportForm>(nullptr));
  Dialog->SetOptions(Options);
  // The dialog edits its own settings. They go back into FValues only after OK, so cancelling
  // leaves the export settings as they were.
  Dialog->GetSettings()->Assign(FValues.Settings);
  if (Dialog->ShowModal() != mrOk) return;
  FValues.Settings.Assign(*Dialog->GetSettings());
  UpdateSizeFactor();
  UpdateEstimates();
}

// --- displays ---------------------------------------------------------------------------------

void TRenderForm::ShowSizes() {
  ++FUpdating;
  RenderShowText(WidthInput, RenderSizeText(WidthInput->GetText(), FValues.Width, FValues.SizeUnit, FValues.Resolution));
  RenderShowText(HeightInput,
                 RenderSizeText(HeightInput->GetText(), FValues.Height, FValues.SizeUnit, FValues.Resolution));
  RenderShowText(ResolutionInput,
                 RenderResolutionText(ResolutionInput->GetText(), FValues.Resolution, FValues.ResolutionUnit));
  --FUpdating;
}

// The common end of each change to width, height or aspect: the portion fields are rewritten from
// FValues, then the size texts and the estimates. The caller must have stored the new size in
// FValues already.
void TRenderForm::SizeChanged() {
  // A new size renders all of it: the portion follows.
  ++FUpdating;
  LeftInput->SetText(IntToStr(FValues.Portion.Left));
  TopInput->SetText(IntToStr(FValues.Portion.Top));
  RightInput->SetText(IntToStr(FValues.Portion.Right));
  BottomInput->SetText(IntToStr(FValues.Portion.Bottom));
  --FUpdating;
  ShowSizes();
  UpdateEstimates();
}

// Shows the groups that fit the mode and the checks, stacks them and fits the window to them. It
// takes the portion and tiles state from the check boxes, not from FValues, so the boxes must be
// up to date.
void TRenderForm::UpdateLayout() {
  ++FUpdating;
  const bool FileMode = FValues.ParameterFileMode;
  ParameterFileGroup->SetVisible(FileMode);
  ParametersGroup->SetVisible(!FileMode);
  // A parameter file is rendered without tiles and without opening the results. The tiles value is
  // cleared by hand because the box is changed under the guard, where TilesCheckClick does
  // nothing.
  if (FileMode) {
    TilesCheck->SetEnabled(false);
    TilesCheck->SetChecked(false);
    FValues.TilesChecked = false;
    OpenFinishedCheck->SetVisible(false);
  } else {
    ParametersGroup->SetTop(ParameterFileGroup->GetTop());
  }
  AnimationGroup->SetVisible(FValues.Animated);
  const bool Portion = PortionCheck->GetChecked(), Tiles = TilesCheck->GetChecked();
  for (TControl* Control : std::initializer_list<TControl*>{LeftLabel, LeftInput, TopLabel, TopInput, RightLabel,
                                                            RightInput, BottomLabel, BottomInput})
    Control->SetVisible(Portion);
  for (TControl* Control :
       std::initializer_list<TControl*>{HorTilesLabel, HorTilesInput, VerTilesLabel, VerTilesInput, TilesInfoLabel})
    Control->SetVisible(Tiles);
  // The visible groups stacked in tab order from the first group's place.
  int32_t Top = ParameterFileGroup->GetTop();
  for (TAdvGroupBox* Group :
       {FileMode ? ParameterFileGroup : ParametersGroup, AnimationGroup, SizeGroup, AntiAliasingGroup, OptionsGroup}) {
    if (!Group->GetVisible()) continue;
    Group->SetTop(Top);
    Top += Group->GetHeight() + RenderGroupGap;
  }
  // The loop leaves one group gap too many below the last group, so it is taken off first. With
  // groups 100 and 80 high starting at 8, the second lands at 112 and Top ends at 196; the buttons
  // go to 196 - 4 + 12 = 204 and the client height becomes 248.
  const int32_t ButtonTop = Top - RenderGroupGap + RenderButtonGap;
  OkButton->SetTop(ButtonTop);
  CancelButton->SetTop(ButtonTop);
  SetClientHeight(ButtonTop + RenderWindowEnd);
  --FUpdating;
}

// Keeps tiles and portion from being used together: while tiles are on, the portion box is
// disabled and unchecked, and its value is cleared with it because PortionCheckClick ignores
// guarded changes. The portion fields themselves are shown or hidden by UpdateLayout.
void TRenderForm::UpdateTiles() {
  ++FUpdating;
  const bool Tiles = TilesCheck->GetChecked();
  PortionCheck->SetEnabled(!Tiles);
  if (Tiles) {
    PortionCheck->SetChecked(false);
    FValues.PortionEnabled = false;
  }
  TilesInfoLabel->SetCaption(RenderTilesText(FValues.HorTiles, FValues.VerTiles));
  --FUpdating;
}

// Shows the frame range, the resulting file names and the number offset. The frame fields can be
// edited only for a custom range; otherwise they show what the range means.
void TRenderForm::UpdateFrames() {
  ++FUpdating;
  OffsetInput->SetEnabled(FValues.Format != efMovie);
  const bool Custom = FValues.FrameRange == frCustom;
  BeginFrameInput->SetEnabled(Custom);
  EndFrameInput->SetEnabled(Custom);
  std::string Begin, End;
  if (Custom) {
    Begin = IntToStr(FValues.BeginFrame);
    End = IntToStr(FValues.EndFrame);
  } else if (!FValues.ParameterFileMode) {
    const bool Single = FValues.FrameRange == frSingleFrame;
    Begin = IntToStr(Single ? FValues.CurrentFrame : 1);
    End = IntToStr(Single ? FValues.CurrentFrame : FValues.FrameCount);
  }
  // A frame being typed that already reads as the value keeps its text.
  if (RenderInteger(BeginFrameInput->GetText(), -1) != RenderInteger(Begin, -2)) BeginFrameInput->SetText(Begin);
  if (RenderInteger(EndFrameInput->GetText(), -1) != RenderInteger(End, -2)) EndFrameInput->SetText(End);
  FileNamesLabel->SetCaption(RenderFileNamesText(FValues));
  // The test for empty text is needed for an offset of -1, which equals the default given to an
  // unreadable field.
  if (RenderInteger(OffsetInput->GetText(), -1) != FValues.Settings.FileNumberOffset || OffsetInput->GetText().empty())
    OffsetInput->SetText(IntToStr(FValues.Settings.FileNumberOffset));
  --FUpdating;
}

// Refreshes only the number of checked images, which the size estimate depends on. It has to run
// after CheckImages or a click in the list, not before.
void TRenderForm::UpdateSizeFactor() {
  FValues.CheckedImages = static_cast<int32_t>(CheckedTitles().size());
}

// Reads the controls first, so paths and check boxes set only in FValues are lost here. The free
// space is then queried for the destination and for the system folder, and the warning icon
// follows from the same state as the figures beside it.
void TRenderForm::UpdateEstimates() {
  ReadControls();
  const TRenderSystemState S = QueryRenderSystemState(FValues, RenderFolder(foSystem));
  EstimatedValue->SetCaption(RenderMegabytesText(GetRenderEstimatedSize(FValues)));
  AvailableDestinationValue->SetCaption(RenderMegabytesText(S.DestinationFree));
  AvailableSystemValue->SetCaption(RenderMegabytesText(S.SystemFree));
  WarningIcon->SetVisible(RenderWarningVisible(FValues, S));
}

// Shows the depth, threshold and subdivisions in effect, editable only for the custom choice. The
// guard matters: without it, the figures of a preset could reach DepthInputInput and its
// companions and replace the user's custom ones.
void TRenderForm::UpdateAntiAliasing() {
  ++FUpdating;
  const bool Custom = FValues.AntiAliasing == RenderCustomChoice;
  DepthInput->SetEnabled(Custom);
  ThresholdInput->SetEnabled(Custom);
  SubdivisionsInput->SetEnabled(Custom);
  // Choice 0 is no anti-aliasing, so the fields are blank. Index -1 clears the subdivisions, and
  // SubdivisionsInputClick ignores it.
  if (FValues.AntiAliasing == 0) {
    DepthInput->SetText("");
    ThresholdInput->SetText("");
    SubdivisionsInput->SetItemIndex(-1);
  } else {
    const TRenderAntiAliasing AA = GetRenderAntiAliasing(FValues);
    DepthInput->SetText(IntToStr(AA.Depth));
    ThresholdInput->SetText(FloatToShortStr(AA.Threshold));
    SubdivisionsInput->SetItemIndex(AA.Subdivisions);
  }
  --FUpdating;
}

void TRenderForm::UpdateMotionBlur() {
  ++FUpdating;
  BlurAmountInput->SetEnabled(FValues.MotionBlur == RenderCustomChoice);
  // The amount is a fraction in the values and a percentage on screen: 0.25 is shown as 25.
  // BlurAmountInputInput converts it back.
  BlurAmountInput->SetText(FloatToShortStr(GetRenderMotionBlur(FValues) * 100));
  --FUpdating;
}

// Rebuilds the list from the file in FValues.ParameterFile, so the path has to be read from its
// input beforehand. Outside parameter file mode the list is left empty.
void TRenderForm::FillImagesList() {
  PushWaitCursor();
  try {
    ImagesList->Clear();
    if (FValues.ParameterFileMode)
      for (const std::string& Title : ListRenderParameterSets(FValues.ParameterFile)) ImagesList->GetItems().Add(Title);
  } catch (...) {
    PopWaitCursor();
    throw;
  }
  PopWaitCursor();
  CheckImages(FValues.FileSelect);
}

// Sets the checks that Mode calls for. The rule itself is in CheckRenderImages, which gets the
// present checks as well as the folder and format in FValues; callers therefore store a new folder
// or format first.
void TRenderForm::CheckImages(TRenderFileSelect Mode) {
  std::vector<std::string> Titles;
  std::vector<bool> Current;
  for (int32_t I = 0; I < ImagesList->GetCount(); ++I) {
    Titles.push_back(ImagesList->GetItems()[I]);
    Current.push_back(ImagesList->GetChecked(I));
  }
  const std::vector<bool> Checks = CheckRenderImages(Mode, Titles, FValues.DestinationFolder, FValues.Format, Current);
  // The result is indexed by list position, so CheckRenderImages must return one entry for each
  // title, in the same order.
  for (int32_t I = 0; I < ImagesList->GetCount(); ++I) ImagesList->SetChecked(I, Checks[static_cast<size_t>(I)]);
}

// --- OK and the jobs -------------------------------------------------------------------------

void TRenderForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (GetModalResult() != mrOk) return;
  ReadControls();
  const TRenderSystemState S = QueryRenderSystemState(FValues, RenderFolder(foSystem));
  TRenderControl Focus = rcNone;
  if (!CheckRenderDialog(FValues, S, &RenderAsk, Focus)) {
    CanClose = false;
    TWinControl* Control = nullptr;
    switch (Focus) {
      case rcDestinationFileInput: Control = DestinationFileInput; break;
      case rcParameterFileInput: Control = ParameterFileInput; break;
      case rcFileSelectInput: Control = FileSelectInput; break;
      case rcDestinationFolderInput: Control = DestinationFolderInput; break;
      case rcWidthInput: Control = WidthInput; break;
      case rcLeftInput: Control = LeftInput; break;
      case rcTopInput: Control = TopInput; break;
      case rcNone: break;
    }
    // A field in a hidden group or one that is disabled can't take the focus, so it is asked
    // first.
    if (Control != nullptr && Control->CanFocus()) Control->SetFocus();
    return;
  }
  // 8.
  if (TConfigManager* Manager = GetConfigManager()) RememberRenderExportFolder(FValues, *Manager->GetFolder());
}

// Called after the modal run has ended with OK, while the form still exists, since the controls
// are read once more. It needs a render manager. The text of the job is either put together from
// the checked sets of the file or taken from the subject.
void TRenderForm::QueueJobs() {
  ReadControls();
  const std::string Text =
      FValues.ParameterFileMode ? RenderParameterFileText(FValues.ParameterFile, CheckedTitles()) : FValues.ParameterText;
  QueueRenderJobs(FValues, Text, *GetRenderManager());
  ShowRenderToolWindow();
}

void TRenderForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  // Only the Ctrl bit and the key in the low byte are looked at, so Ctrl+B and Ctrl+Shift+B do the
  // same.
  if ((ShortCut & scCtrl) == 0) return;
  const bool FileMode = FValues.ParameterFileMode;
  TAdvSpeedButton* Button = nullptr;
  switch (ShortCut & 0xFF) {
    case 'B': Button = FileMode ? BrowseDestinationFolderButton : BrowseDestinationFileButton; break;
    case 'O': Button = FileMode ? FileOptionsButton : OptionsButton; break;
    // Ctrl+P has a button only in parameter file mode. Otherwise Button stays null and Handled is
    // not touched, which leaves the key to others.
    case 'P':
      if (FileMode) Button = BrowseParameterFileButton;
      break;
    default: break;
  }
  if (Button == nullptr) return;
  Handled = true;
  Button->Click();
}

// --- handlers ---------------------------------------------------------------------------------

void TRenderForm::AntiAliasingInputClick(TObject*) {
  if (Updating()) return;
  // No selection gives index -1, which is taken as choice 0, no anti-aliasing.
  FValues.AntiAliasing = std::max(AntiAliasingInput->GetItemIndex(), 0);
  UpdateAntiAliasing();
}

void TRenderForm::BeginFrameInputInput(TObject*) {
  // The value goes through SetRenderBeginFrame instead of straight into the field, and
  // UpdateFrames then shows both ends of the range as they stand after it. Unreadable text passes
  // the old frame back in.
  SetRenderBeginFrame(FValues, RenderInteger(BeginFrameInput->GetText(), FValues.BeginFrame));
  UpdateFrames();
  UpdateSizeFactor();
  UpdateEstimates();
}

void TRenderForm::EndFrameInputInput(TObject*) {
  SetRenderEndFrame(FValues, RenderInteger(EndFrameInput->GetText(), FValues.EndFrame));
  UpdateFrames();
  UpdateSizeFactor();
  UpdateEstimates();
}

void TRenderForm::BlurAmountInputInput(TObject*) {
  // From percent to fraction: 50 is stored as 0.5. The default is scaled up by 100 first, so that
  // unreadable text comes back to the value already there.
  FValues.CustomBlur = RenderNumber(BlurAmountInput->GetText(), FValues.CustomBlur * 100) * 0.01;
}

void TRenderForm::LeftInputInput(TObject*) {
  // An emptied field or a lone minus sign keeps the last edge instead of jumping to 0. The other
  // three edges work the same way.
  FValues.Portion.Left = RenderInteger(LeftInput->GetText(), FValues.Portion.Left);
  UpdateEstimates();
}

void TRenderForm::TopInputInput(TObject*) {
  FValues.Portion.Top = RenderInteger(TopInput->GetText(), FValues.Portion.Top);
  UpdateEstimates();
}

void TRenderForm::RightInputInput(TObject*) {
  FValues.Portion.Right = RenderInteger(RightInput->GetText(), FValues.Portion.Right);
  UpdateEstimates();
}

void TRenderForm::BottomInputInput(TObject*) {
  FValues.Portion.Bottom = RenderInteger(BottomInput->GetText(), FValues.Portion.Bottom);
  UpdateEstimates();
}

void TRenderForm::DepthInputInput(TObject*) {
  // Ignores the texts that UpdateAntiAliasing writes, so only typed figures become the custom
  // depth.
  if (Updating()) return;
  FValues.CustomDepth = RenderInteger(DepthInput->GetText(), FValues.CustomDepth);
}

void TRenderForm::ThresholdInputInput(TObject*) {
  if (Updating()) return;
  FValues.CustomThreshold = RenderNumber(ThresholdInput->GetText(), FValues.CustomThreshold);
}

void TRenderForm::SubdivisionsInputClick(TObject*) {
  if (Updating() || SubdivisionsInput->GetItemIndex() < 0) return;
  FValues.CustomSubdivisions = SubdivisionsInput->GetItemIndex();
}

void TRenderForm::DestinationFileInputInput(TObject*) {
  ReadControls();
  TExportFormat Format = FValues.Format;
  // A name whose ending stands for a known format switches the format; with others the current one
  // stays. The name is not rewritten, as the user is still typing it.
  if (RenderFormatOfName(FValues.DestinationFile, Format)) SetFormat(Format);
  UpdateEstimates();
  UpdateFrames();
}

void TRenderForm::DestinationFolderInputInput(TObject*) {
  ReadControls();
  // Which files exist depends on the folder, so the checks are redone for the folder just read.
  // The count and the estimates come after them.
  if (FValues.FileSelect == fsSkipExisting) CheckImages(fsSkipExisting);
  UpdateSizeFactor();
  UpdateEstimates();
}

void TRenderForm::FileSelectInputClick(TObject*) {
  if (Updating()) return;
  // The clamp turns an index of -1, nothing selected, into the first choice, so the cast always
  // gets a value from 0 to 2.
  FValues.FileSelect = TRenderFileSelect(std::clamp(FileSelectInput->GetItemIndex(), 0, 2));
  // The list reads grey while its checks are the dialog's.
  ImagesList->GetFont().SetColor(FValues.FileSelect == fsSelect ? clWindowText : clGrayText);
  ReadControls();
  CheckImages(FValues.FileSelect);
  UpdateSizeFactor();
  UpdateEstimates();
}

void TRenderForm::FileTypeInputClick(TObject*) {
  if (Updating()) return;
  FValues.FileType = TRenderFileType(std::clamp(FileTypeInput->GetItemIndex(), 0, 2));
  UpdateSizeFactor();
  UpdateEstimates();
}

void TRenderForm::ImagesListClickCheck(TObject*) {
  UpdateSizeFactor();
  UpdateEstimates();
}

// Lets the user change checks only in the mode where they are the user's own; in the others
// CheckImages would overwrite them.
void TRenderForm::ImagesListClickingCheck(TObject*, bool& AllowClick) { AllowClick = FValues.FileSelect == fsSelect; }

// Serves the format lists of both groups, and the sender tells which one was used. The item index
// is cast straight to TExportFormat, so the items have to be in the order of that type.
void TRenderForm::FormatInputClick(TObject* Sender) {
  if (Updating()) return;
  auto* Combo = dynamic_cast<TAdvComboBox*>(Sender);
  if (Combo == nullptr || Combo->GetItemIndex() < 0 || Combo->GetItemIndex() >= ExportFormatCount) return;
  FormatChosen(TExportFormat(Combo->GetItemIndex()));
}

void TRenderForm::FrameRangeInputClick(TObject*) {
  if (Updating()) return;
  FValues.FrameRange = TRenderFrameRange(std::clamp(FrameRangeInput->GetItemIndex(), 0, 2));
  UpdateFrames();
  UpdateSizeFactor();
  UpdateEstimates();
}

void TRenderForm::WidthInputInput(TObject*) {
  int32_t Pixels = 0;
  // Text that is no size yet, such as an emptied field, changes nothing: the last size and the
  // other displays stay.
  if (!ParseRenderSize(WidthInput->GetText(), FValues.SizeUnit, FValues.Resolution, Pixels)) return;
  SetRenderWidth(FValues, Pixels);
  SizeChanged();
}

void TRenderForm::HeightInputInput(TObject*) {
  int32_t Pixels = 0;
  if (!ParseRenderSize(HeightInput->GetText(), FValues.SizeUnit, FValues.Resolution, Pixels)) return;
  SetRenderHeight(FValues, Pixels);
  SizeChanged();
}

void TRenderForm::OriginalAspectCheckClick(TObject*) {
  if (Updating()) return;
  FValues.OriginalAspect = OriginalAspectCheck->GetChecked();
  // Setting the unchanged width again makes SetRenderWidth apply the aspect now in force.
  // Switching the aspect off leaves the size as it is.
  if (FValues.OriginalAspect) SetRenderWidth(FValues, FValues.Width);
  SizeChanged();
}

void TRenderForm::ResolutionInputInput(TObject*) {
  double PixelsPerInch = 0;
  if (!ParseRenderResolution(ResolutionInput->GetText(), FValues.ResolutionUnit, PixelsPerInch)) return;
  FValues.Resolution = PixelsPerInch;
  // The size in pixels stays the same; only the texts that express it through the resolution are
  // written anew.
  ShowSizes();
  UpdateEstimates();
}

void TRenderForm::UnitInputChange(TObject*) {
  if (Updating()) return;
  // Takes both units at once, whichever list changed. No size or resolution changes here, only the
  // way it is written.
  FValues.SizeUnit = TRenderSizeUnit(std::clamp(UnitInput->GetItemIndex(), 0, 2));
  FValues.ResolutionUnit = TRenderResolutionUnit(std::clamp(ResolutionUnitInput->GetItemIndex(), 0, 1));
  ShowSizes();
  UpdateEstimates();
}

void TRenderForm::HorTilesInputInput(TObject*) {
  // Kept within 1 to 9: typing 12 stores 9 and typing 0 stores 1. The field keeps what was typed,
  // while the info label shows the count in use.
  FValues.HorTiles = std::clamp(RenderInteger(HorTilesInput->GetText(), FValues.HorTiles), 1, 9);
  UpdateTiles();
}

void TRenderForm::VerTilesInputInput(TObject*) {
  FValues.VerTiles = std::clamp(RenderInteger(VerTilesInput->GetText(), FValues.VerTiles), 1, 9);
  UpdateTiles();
}

void TRenderForm::TilesCheckClick(TObject*) {
  if (Updating()) return;
  FValues.TilesChecked = TilesCheck->GetChecked();
  // This order is needed: UpdateTiles may uncheck the portion box, and UpdateLayout hides the
  // portion fields according to it.
  UpdateTiles();
  UpdateLayout();
}

void TRenderForm::PortionCheckClick(TObject*) {
  if (Updating()) return;
  FValues.PortionEnabled = PortionCheck->GetChecked();
  UpdateLayout();
  UpdateEstimates();
}

void TRenderForm::MotionBlurInputClick(TObject*) {
  if (Updating()) return;
  // RenderCustomChoice is the upper limit, so the custom amount has to be the last item of the
  // list.
  FValues.MotionBlur = std::clamp(MotionBlurInput->GetItemIndex(), 0, RenderCustomChoice);
  UpdateMotionBlur();
}

void TRenderForm::OffsetInputInput(TObject*) {
  FValues.Settings.FileNumberOffset = RenderInteger(OffsetInput->GetText(), FValues.Settings.FileNumberOffset);
  // Refreshes the sample file names. An emptied offset field is filled again with the offset in
  // use.
  UpdateFrames();
}

void TRenderForm::OptionsButtonClick(TObject*) { ShowExportOptions(); }

void TRenderForm::ParameterFileInputInput(TObject*) {
  ReadControls();
  FillImagesList();
  UpdateSizeFactor();
  UpdateEstimates();
}

void TRenderForm::BrowseDestinationFileButtonClick(TObject*) {
  ReadControls();
  if (!FValues.DestinationFile.empty()) {
    const fs::path Path(FValues.DestinationFile);
    SaveDialog->SetFileName(Path.filename().string());
    SaveDialog->SetInitialDir(Path.parent_path().string());
  } else {
    SaveDialog->SetFileName(MakeValidFileName(FValues.Title));
    SaveDialog->SetInitialDir(RenderFolder(foExport));
  }
  // Filter indexes of the dialog count from 1 and formats from 0, so the filters must be in the
  // order of the formats. The way back below subtracts 1 and keeps the current format if the index
  // matches none.
  SaveDialog->SetFilterIndex(FValues.Format + 1);
  if (!SaveDialog->Execute()) return;
  const int32_t Index = SaveDialog->GetFilterIndex() - 1;
  const TExportFormat Format = Index >= 0 && Index < ExportFormatCount ? TExportFormat(Index) : FValues.Format;
  SetFormat(Format);
  ++FUpdating;
  DestinationFileInput->SetText(PathToDisplay(MatchRenderExtension(SaveDialog->GetFileName(), Format)));
  --FUpdating;
  // SetFormat may have read the old name through UpdateEstimates, so the new one is read here,
  // before the displays that use it.
  ReadControls();
  UpdateFrames();
  UpdateEstimates();
  ShowExportOptions();
}

void TRenderForm::BrowseDestinationFolderButtonClick(TObject*) {
  ReadControls();
  const std::string Initial = !FValues.DestinationFolder.empty() ? FValues.DestinationFolder : RenderFolder(foExport);
  const std::string Chosen = SelectFolderDialog(this, "Browse Destination Folder", Initial);
  // An empty result means that no folder was chosen. Choosing the initial folder again also ends
  // here, so an empty destination input stays empty if the proposed export folder is accepted
  // unchanged.
  if (Chosen.empty() || Chosen == Initial) return;
  ++FUpdating;
  DestinationFolderInput->SetText(PathToDisplay(Chosen));
  --FUpdating;
  // Runs the handler directly once the text is in place, so a chosen folder goes through the same
  // steps as a typed one.
  DestinationFolderInputInput(DestinationFolderInput);
}

void TRenderForm::BrowseParameterFileButtonClick(TObject*) {
  ReadControls();
  if (!FValues.ParameterFile.empty()) {
    OpenDialog->SetFileName(FValues.ParameterFile);
  } else {
    OpenDialog->SetFileName("");
    OpenDialog->SetInitialDir(RenderFolder(foParameters));
  }
  if (!OpenDialog->Execute()) return;
  ++FUpdating;
  ParameterFileInput->SetText(PathToDisplay(OpenDialog->GetFileName()));
  --FUpdating;
  // Reads the new path, lists its sets and recounts, just as for a typed path.
  ParameterFileInputInput(ParameterFileInput);
}

// --- validators ---------------------------------------------------------------------------------

void TRenderForm::SizeInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = IsValidRenderSize(RenderSenderText(Sender), FValues.SizeUnit, FValues.Resolution);
}
void TRenderForm::ResolutionInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = IsValidRenderResolution(RenderSenderText(Sender), FValues.ResolutionUnit);
}
void TRenderForm::ThresholdInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = IsValidRenderThreshold(RenderSenderText(Sender));
}
void TRenderForm::DepthInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = IsValidRenderDepth(RenderSenderText(Sender));
}
void TRenderForm::BlurAmountInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = IsValidRenderBlurAmount(RenderSenderText(Sender));
}
void TRenderForm::FrameInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = IsValidRenderFrame(RenderSenderText(Sender));
}
void TRenderForm::TilesInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = IsValidRenderTiles(RenderSenderText(Sender));
}
void TRenderForm::IntInputValidate(TObject* Sender, bool& IsValid) {
  IsValid = IsValidRenderInteger(RenderSenderText(Sender));
}

// --- the entry points ---------------------------------------------------------------------------

namespace {

// The modal run, then the jobs; the dialog is freed before an exception of
// the queueing leaves.
void RunRenderForm(std::unique_ptr<TRenderForm> Form) {
  if (Form->ShowModal() == mrOk) Form->QueueJobs();
}

}  // namespace

void ShowRenderDialog(const TRenderSubject& Subject) {
  // The form gets no owner component, so the unique_ptr alone is responsible for deleting it.
  RunRenderForm(std::unique_ptr<TRenderForm>(TRenderForm::CreateForParameters(nullptr, Subject)));
}

void RenderFractal(TCustomFractal& Document, const std::string& Source) {
  ShowRenderDialog(RenderSubjectOfDocument(Document, Source));
}

void RenderParameterEntry(TEntryCollection& Collection, int32_t Index, const std::string& Source) {
  ShowRenderDialog(RenderSubjectOfEntry(Collection, Index, Source));
}

void RenderFractalFile(const std::string& FileName) { ShowRenderDialog(RenderSubjectOfFractalFile(FileName)); }

void RenderNamedEntry(const std::string& EntryName, const std::string& FileName) {
  TRenderSubject Subject;
  // When the entry can't be turned into a subject, no dialog appears and the caller is not told.
  if (RenderSubjectOfNamedEntry(EntryName, FileName, Subject)) ShowRenderDialog(Subject);
}

// The one entry point that works on a whole file: its sets are listed for choosing, where the
// others start from a single subject.
void RenderParameterFile(const std::string& FileName) {
  RunRenderForm(std::unique_ptr<TRenderForm>(TRenderForm::CreateForParameterFile(nullptr, FileName)));
}
