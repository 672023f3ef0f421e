/*
 * Fills the render queue window and turns its clicks, menu commands and drops into calls on the
 * render manager. A queue change arrives as a notice, is posted as a window message, and comes
 * back through WndProc to RefreshList, which rebuilds the lines and then refreshes the commands
 * and the status labels. A timer repeats the last two steps while the selected job is active. The
 * manager's lock is the shared guard: a job pointer or index is checked and used while it is held,
 * and the labels are filled from copied values. FormCreate registers the listener and FormDestroy
 * must remove it before the window goes away.
 */
#include "ui/ToolRender.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "general/GenFileTypes.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneLoader.h"
#include "render/FracRenderManager.h"
#include "ui/FormBrowse.h"
#include "ui/FormRender.h"
#include "ui/UiUtils.h"

namespace {

// Null stands for the application's manager. Manager() reads this at each call, so a change
// between FormCreate and FormDestroy would send RemoveListener to a different manager than
// AddListener went to.
std::atomic<TRenderManager*> RenderToolTestManager{nullptr};

// The folder of a chosen file, as the folder settings keep it: with a
// trailing "/", which every reader of a stored folder counts on.
std::string RenderToolFileFolder(const std::string& FileName) {
  // "/jobs/a.kxr" gives "/jobs/", "/a.kxr" gives "/" without a second slash, and a bare "a.kxr"
  // gives an empty string, not "/", which would name the root.
  const std::string Folder = std::filesystem::path(FileName).parent_path().string();
  return Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
}

// Null without a configuration manager. The callers then skip both the initial folder and the
// remembering of a new one.
TFolderConfiguration* RenderToolFolders() {
  return GetConfigManager() != nullptr ? GetConfigManager()->GetFolder() : nullptr;
}

// The file dialogs of all four commands that use one run through here, so one installed RunDialog
// replaces them all. False means nothing was chosen, and the caller stops before it touches a
// folder setting or the queue.
bool RenderToolRunDialog(TOpenDialog& Dialog) {
  if (RenderToolActions().RunDialog) return RenderToolActions().RunDialog(Dialog);
  return Dialog.Execute();
}

// This and the next two functions look the action up at each call, so one installed after the
// window was created still takes effect. The fallback is the function of the same name without the
// "RenderTool" prefix.
void RenderToolNamedEntry(const std::string& EntryName, const std::string& FileName) {
  if (RenderToolActions().RenderNamedEntry)
    RenderToolActions().RenderNamedEntry(EntryName, FileName);
  else
    RenderNamedEntry(EntryName, FileName);
}

void RenderToolFractalFile(const std::string& FileName) {
  if (RenderToolActions().RenderFractalFile)
    RenderToolActions().RenderFractalFile(FileName);
  else
    RenderFractalFile(FileName);
}

void RenderToolParameterFile(const std::string& FileName) {
  if (RenderToolActions().RenderParameterFile)
    RenderToolActions().RenderParameterFile(FileName);
  else
    RenderParameterFile(FileName);
}

// A copy of a list's strings: the render dialog runs modally, and the file
// dialog or the browser may change the list meanwhile.
std::vector<std::string> RenderToolNames(const TStringList& List) {
  std::vector<std::string> Names;
  for (int32_t K = 0; K < List.GetCount(); ++K) Names.push_back(List.Get(K));
  return Names;
}

void RenderToolWarning(const std::string& Msg) { ShellAlert(Msg, mtWarning, TMsgDlgButtons{mbOK}, {}); }

}  // namespace

// Takes all fields under one lock, so they describe the same moment of the job. On false the
// snapshot is left untouched; UpdateStatus then passes a null pointer on and ignores it.
bool RenderJobSnapshot(TRenderManager& Manager, int32_t Index, TRenderJobSnapshot& Snapshot) {
  std::lock_guard Guard(Manager);
  // The index comes from the list, which can lag behind the queue, so it has to be checked under
  // the same lock that protects GetJob.
  if (Index < 0 || Index >= Manager.GetCount()) return false;
  TRenderJob* Job = Manager.GetJob(Index);
  TRenderEngine& Engine = *Job;
  Snapshot.Status = Engine.GetStatus();
  Snapshot.Mode = Engine.GetMode();
  Snapshot.EntryIndex = Engine.GetEntryIndex();
  // The count is used only for the " %d of %d" text of a parameter file; other modes report 0.
  Snapshot.EntryCount = Snapshot.Mode == rmParameterFile ? Engine.GetEntryCount() : 0;
  Snapshot.Calculating = Engine.IsCalculating();
  TRenderTimer& Timer = Engine.GetTimer();
  Snapshot.Progress = Timer.GetProgress();
  // The frame text is asked for only during a calculation; RenderToolStatus shows it in no other
  // state.
  Snapshot.FrameText = Snapshot.Calculating ? Engine.GetFrameText() : std::string();
  Snapshot.ProgressPosition = Engine.GetProgressPosition();
  Snapshot.ElapsedText = Timer.GetElapsedText();
  Snapshot.RemainingText = Timer.GetRemainingText();
  Snapshot.Speed = Timer.GetSpeed();
  Snapshot.Source = Engine.GetSource();
  Snapshot.Destination = Engine.GetDestination();
  Snapshot.SaveError = Engine.GetSaveError();
  return true;
}

// Depends on its arguments alone. With Count 3, Selected 0 and an idle job, Start is visible, Move
// Up is disabled, Move Down is enabled and the timer is off. With Selected -1, Pause is visible
// but disabled and so is every other command.
TRenderToolCommands RenderToolCommands(int32_t Selected, int32_t Count, bool ActiveJob) {
  TRenderToolCommands Commands;
  const bool HasSelection = Selected >= 0 && Selected < Count;
  // Without a selection the Pause command stands (disabled), so the strip
  // keeps its look on an empty queue.
  const bool Active = !HasSelection || ActiveJob;
  Commands.PauseVisible = Active;
  Commands.PauseEnabled = HasSelection;
  // Taken from PauseVisible so that the two can never both show; the buttons lie on the same spot.
  Commands.StartVisible = !Commands.PauseVisible;
  Commands.DeleteEnabled = HasSelection;
  Commands.MoveUpEnabled = HasSelection && Selected > 0;
  Commands.MoveDownEnabled = HasSelection && Selected < Count - 1;
  // An idle job has no moving progress to poll, so the timer runs only for a selected active job.
  Commands.TimerEnabled = HasSelection && Commands.PauseVisible;
  return Commands;
}

// The order of the tests matters: a calculation in progress wins over the status value, and a save
// error is looked at only once the loading and saving states are ruled out.
TRenderToolStatus RenderToolStatus(const TRenderJobSnapshot* Job) {
  TRenderToolStatus Result;
  if (Job == nullptr) return Result;
  // EntryIndex counts from 0 and the text from 1: index 2 of 10 entries reads " 3 of 10". The
  // leading blank lets the text follow the state word directly.
  const std::string Entry =
      Job->Mode == rmParameterFile ? Format(" %d of %d", {Job->EntryIndex + 1, Job->EntryCount}) : std::string();
  if (Job->Calculating) {
    // A job that is calculating while its status is something other than rsCalculating reads as
    // paused. A Progress of 0.256 on the third of ten entries gives "Calculating 3 of 10
    // (25.60%)".
    Result.Status = Format("%s%s (%.2f%%)", {Job->Status == rsCalculating ? "Calculating" : "Paused", Entry,
                                             Job->Progress * 100.0});
    if (!Job->FrameText.empty()) Result.Status += " - " + Job->FrameText;
  } else if (Job->Status == rsLoading) {
    Result.Status = "Loading" + Entry + "...";
  } else if (Job->Status == rsSaving || Job->Status == rsFinished) {
    Result.Status = "Saving" + Entry + "...";
  } else if (!Job->SaveError.empty()) {
    // Not "Waiting": nothing starts it again by itself.
    Result.Status = "Not saved: " + Job->SaveError;
  } else {
    Result.Status = "Waiting";
  }
  Result.Position = Job->ProgressPosition;
  Result.Elapsed = Job->ElapsedText;
  Result.Remaining = Job->RemainingText;
  Result.Pixels = Format("%.2f", {Job->Speed});
  Result.Source = Job->Source;
  Result.Destination = PathToDisplay(Job->Destination);
  Result.Enabled = true;
  return Result;
}

// A result of -1 means no image; ListButtonGet then leaves the caller's image index alone. Every
// mode other than rmParameters gets 38.
int32_t RenderToolButtonImage(int32_t Button, TRenderMode Mode, TRenderStatus Status) {
  if (Button == 1) return Status != rsIdle ? 52 : -1;
  if (Button == 0) return Mode == rmParameters ? 37 : 38;
  return -1;
}

bool IsRenderFractalFileName(const std::string& FileName) {
  // Only the last extension counts, with its dot: "a.KXR" matches and "a.kxr.txt" does not. A file
  // named just ".kxr" has no extension by the rules of std::filesystem and does not match either.
  const std::string Ext = std::filesystem::path(FileName).extension().string();
  return SameText(Ext, ".kxr");
}

TRenderToolActions& RenderToolActions() {
  // Created on the first call and shared by the whole program, so an installed action stays in
  // force until it is replaced or emptied.
  static TRenderToolActions Instance;
  return Instance;
}

// --- the window ------------------------------------------------------------------

TRenderToolForm::TRenderToolForm(TToolConfig* Config, TCustomToolPanel* Panel) : TToolForm(Config, Panel) {
  // The components are made here only when no form loader is registered for this class; otherwise
  // they would exist twice.
  if (FindFormLoader(typeid(TRenderToolForm)) == nullptr) BuildWithoutDefinition();
}

TRenderToolForm::~TRenderToolForm() {
  BeforeDestruction();
  // A window whose OnDestroy did not run still leaves the manager.
  FormDestroy(nullptr);
}

void TRenderToolForm::SetManagerForTesting(TRenderManager* Manager) { RenderToolTestManager.store(Manager); }

TRenderManager& TRenderToolForm::Manager() const {
  TRenderManager* Test = RenderToolTestManager.load();
  return Test != nullptr ? *Test : *GetRenderManager();
}

void TRenderToolForm::BuildWithoutDefinition() {
  using F = TRenderToolForm;
  // The panel has to come first, since the labels, buttons, list and progress bar below take it as
  // their parent.
  Panel = new TAdvPanel(this);
  Panel->SetName("Panel");
  Panel->SetParent(this);
  Panel->SetAlign(alClient);
  auto MakeLabel = [this](const char* Name) {
    auto* Label = new TAdvLabel(this);
    Label->SetName(Name);
    Label->SetParent(Panel);
    return Label;
  };
  StatusLabel = MakeLabel("StatusLabel");
  ElapsedLabel = MakeLabel("ElapsedLabel");
  RemainingLabel = MakeLabel("RemainingLabel");
  PixelsLabel = MakeLabel("PixelsLabel");
  SourceLabel = MakeLabel("SourceLabel");
  DestinationLabel = MakeLabel("DestinationLabel");
  RemainingValue = MakeLabel("RemainingValue");
  StatusValue = MakeLabel("StatusValue");
  ElapsedValue = MakeLabel("ElapsedValue");
  PixelsValue = MakeLabel("PixelsValue");
  SourceValue = MakeLabel("SourceValue");
  DestinationValue = MakeLabel("DestinationValue");
  auto MakeButton = [this](const char* Name, void (F::*Click)(TObject*)) {
    auto* Button = new TAdvSpeedButton(this);
    Button->SetName(Name);
    Button->SetParent(Panel);
    Button->OnClick = TNotifyEvent(this, Click);
    return Button;
  };
  PauseButton = MakeButton("PauseButton", &F::PauseItemClick);
  Bevel = new TBevel(this);
  Bevel->SetName("Bevel");
  Bevel->SetParent(Panel);
  AddButton = MakeButton("AddButton", &F::AddParametersItemClick);
  DeleteButton = MakeButton("DeleteButton", &F::DeleteItemClick);
  // The delete button is also a drop target: a job dragged from the list onto it is deleted after
  // the usual question.
  DeleteButton->OnDragOver = TDragOverEvent(this, &F::DeleteButtonDragOver);
  DeleteButton->OnDragDrop = TDragDropEvent(this, &F::DeleteButtonDragDrop);
  StartButton = MakeButton("StartButton", &F::StartItemClick);
  List = new TEditListBox(this);
  List->SetName("List");
  List->SetParent(Panel);
  List->SetStyle(lbOwnerDrawFixed);
  List->SetButtonBevels(false);
  // Button 0 shows the job's mode and button 1 the running mark, the two numbers
  // RenderToolButtonImage knows.
  List->SetButtonCount(2);
  List->SetGutter(45);
  List->SetGutterBevel(false);
  List->SetItemSeparators(true);
  List->SetMargin(0);
  List->OnClick = TNotifyEvent(this, &F::ListClick);
  List->OnDragOver = TDragOverEvent(this, &F::ListDragOver);
  List->OnDragDrop = TDragDropEvent(this, &F::ListDragDrop);
  List->OnStartDrag = TStartDragEvent(this, &F::ListStartDrag);
  List->OnButtonGet = TEditListButtonGetEvent(this, &F::ListButtonGet);
  List->OnEditing = TEditListEditingEvent(this, &F::ListEditing);
  ProgressBar = new TProgressBar(this);
  ProgressBar->SetName("ProgressBar");
  ProgressBar->SetParent(Panel);
  Timer = new TTimer(this);
  // Stays off until UpdateCommands finds an active job selected. It then ticks every 400 ms, two
  // and a half times a second.
  Timer->SetEnabled(false);
  Timer->SetInterval(400);
  Timer->SetOnTimer(TNotifyEvent(this, &F::TimerTimer));
  ListMenu = new TPopupMenu(this);
  AddMenu = new TPopupMenu(this);
  // A null Click becomes an empty event, as the separators and the "Add" item, which only opens
  // its submenu, need it.
  auto MakeItem = [this](TMenuItem* Parent, const char* Name, const char* Caption, void (F::*Click)(TObject*)) {
    return AddMenuItem(this, Parent, Name, Caption, Click != nullptr ? TNotifyEvent(this, Click) : TNotifyEvent());
  };
  TMenuItem* Items = ListMenu->GetItems();
  PauseItem = MakeItem(Items, "PauseItem", "&Pause", &F::PauseItemClick);
  StartItem = MakeItem(Items, "StartItem", "&Start", &F::StartItemClick);
  N2 = MakeItem(Items, "N2", "-", nullptr);
  AddItem = MakeItem(Items, "AddItem", "&Add", nullptr);
  ListAddParametersItem =
      MakeItem(AddItem, "ListAddParametersItem", "Parameter &Set...", &F::AddParametersItemClick);
  ListAddFractalItem = MakeItem(AddItem, "ListAddFractalItem", "&Fractal...", &F::AddFractalItemClick);
  N3 = MakeItem(AddItem, "N3", "-", nullptr);
  ListAddParameterFileItem =
      MakeItem(AddItem, "ListAddParameterFileItem", "&Parameter File...", &F::AddParameterFileItemClick);
  N4 = MakeItem(AddItem, "N4", "-", nullptr);
  RestoreItem = MakeItem(AddItem, "RestoreItem", "&Restore Job...", &F::RestoreItemClick);
  DeleteItem = MakeItem(Items, "DeleteItem", "&Delete", &F::DeleteItemClick);
  MoveUpItem = MakeItem(Items, "MoveUpItem", "Move &Up", &F::MoveUpItemClick);
  MoveDownItem = MakeItem(Items, "MoveDownItem", "Move D&own", &F::MoveDownItemClick);
  N6 = MakeItem(Items, "N6", "-", nullptr);
  BackupItem = MakeItem(Items, "BackupItem", "&Backup Job...", &F::BackupItemClick);
  TMenuItem* AddItems = AddMenu->GetItems();
  AddParametersItem =
      MakeItem(AddItems, "AddParametersItem", "Add Parameter &Set...", &F::AddParametersItemClick);
  AddFractalItem = MakeItem(AddItems, "AddFractalItem", "Add &Fractal...", &F::AddFractalItemClick);
  N1 = MakeItem(AddItems, "N1", "-", nullptr);
  AddParameterFileItem =
      MakeItem(AddItems, "AddParameterFileItem", "Add &Parameter File...", &F::AddParameterFileItemClick);
  N5 = MakeItem(AddItems, "N5", "-", nullptr);
  AddRestoreItem = MakeItem(AddItems, "AddRestoreItem", "&Restore Job...", &F::RestoreItemClick);
  OpenParameterFileDialog = new TOpenDialog(this);
  // Several files may be chosen, and the add commands loop over GetFiles. The two backup dialogs
  // below keep single selection, since their handlers read just GetFileName.
  OpenParameterFileDialog->SetOptions(TOpenOptions{ofAllowMultiSelect});
  OpenFractalDialog = new TOpenDialog(this);
  OpenFractalDialog->SetOptions(TOpenOptions{ofAllowMultiSelect});
  OpenBackupDialog = new TOpenDialog(this);
  SaveBackupDialog = new TSaveDialog(this);
  AddButton->SetMenu(AddMenu);
  List->SetPopupMenu(ListMenu);
  // Building the components does not yet connect the window to the manager; that happens in
  // FormCreate.
  OnCreate = TNotifyEvent(this, &F::FormCreate);
  OnDestroy = TNotifyEvent(this, &F::FormDestroy);
}

void TRenderToolForm::FormCreate(TObject*) {
  // The flag keeps a second call from registering the listener twice, as FormDestroy removes it
  // just once.
  if (!FListening) {
    Manager().AddListener(TNotifyEvent(this, &TRenderToolForm::RenderManagerChanged));
    FListening = true;
  }
  // Start and Pause share one place: exactly one of them is visible.
  StartButton->SetLeft(PauseButton->GetLeft());
  StartButton->SetTop(PauseButton->GetTop());
  // The queue may already hold jobs, for which no notice will come, so the first fill is done
  // here.
  RefreshList();
}

void TRenderToolForm::FormDestroy(TObject*) {
  // Runs from OnDestroy and again from the destructor; the flag makes the second call do nothing.
  if (!FListening) return;
  FListening = false;
  Manager().RemoveListener(TNotifyEvent(this, &TRenderToolForm::RenderManagerChanged));
}

void TRenderToolForm::RenderManagerChanged(TObject*) {
  // Called inside the manager's lock on the thread that changed the queue:
  // nothing here reads a job or touches a control.
  PostControlMessage(this, WM_RENDERQUEUECHANGED, 0, 0);
}

void TRenderToolForm::WndProc(TMessage& Message) {
  // Here the posted notice has reached the window's own thread, where controls may be touched. The
  // message belongs to this window, so it is not passed on to the base class.
  if (Message.Msg == WM_RENDERQUEUECHANGED) {
    RefreshList();
    return;
  }
  TToolForm::WndProc(Message);
}

// -1 stands for no selection, and also for a list that has not been created yet.
int32_t TRenderToolForm::SelectedIndex() const { return List != nullptr ? List->GetItemIndex() : -1; }

void TRenderToolForm::SelectIndex(int32_t Index) {
  if (List != nullptr) List->SetItemIndex(Index);
}

// Brings the lines in step with the queue, then the selection, the commands and the status. It
// reads the whole current queue instead of a single change, so several notices in a row are
// harmless: a later one finds nothing left to do but repaint.
void TRenderToolForm::RefreshList() {
  ++FRefreshCount;
  if (List == nullptr) return;
  List->CancelEdit();
  // Read before the lines are touched, because clearing the list loses the selection.
  int32_t Index = SelectedIndex();
  TListBoxStrings& Items = List->GetItems();
  {
    TRenderManager& Queue = Manager();
    std::lock_guard Guard(Queue);
    const int32_t Count = Queue.GetCount();
    // With an equal count only the names that differ are written, so a reordered queue needs no
    // rebuild and the selection stays on its line.
    if (Items.GetCount() == Count) {
      for (int32_t K = 0; K < Count; ++K) {
        const std::string& Name = Queue.GetJob(K)->GetJobName();
        if (Items.Get(K) != Name) Items.Put(K, Name);
      }
      // A job's status can change while its name stays the same, so the lines are repainted to
      // fetch the button images anew.
      List->Invalidate();
    } else {
      // Has to be worked out before Clear, after which any job at all would look like growth.
      const bool Grew = Count > Items.GetCount();
      Items.BeginUpdate();
      try {
        Items.Clear();
        for (int32_t K = 0; K < Count; ++K) Items.Add(Queue.GetJob(K)->GetJobName());
      } catch (...) {
        // EndUpdate must match BeginUpdate on the failing path too, or the list would stay in its
        // update state.
        Items.EndUpdate();
        throw;
      }
      Items.EndUpdate();
      // A job that started at once takes the selection; one queued behind a
      // running job leaves it where it was.
      if (Grew && Count > 0 && Queue.GetJob(Count - 1)->GetStatus() != rsIdle) Index = Count - 1;
    }
  }
  if (Items.GetCount() > 0) SelectIndex(std::clamp(Index, 0, Items.GetCount() - 1));
  UpdateCommands();
  UpdateStatus();
}

// Reads the count and the job's activity under one lock, then releases it before any control is
// changed. A selection beyond the queue counts as none, which also stops the timer.
void TRenderToolForm::UpdateCommands() {
  const int32_t Index = SelectedIndex();
  int32_t Count = 0;
  bool ActiveJob = false;
  {
    TRenderManager& Queue = Manager();
    std::lock_guard Guard(Queue);
    Count = Queue.GetCount();
    if (Index >= 0 && Index < Count) ActiveJob = Queue.GetJob(Index)->GetStatus() != rsIdle;
  }
  const TRenderToolCommands Commands = RenderToolCommands(Index, Count, ActiveJob);
  PauseItem->SetVisible(Commands.PauseVisible);
  PauseItem->SetEnabled(Commands.PauseEnabled);
  StartItem->SetVisible(Commands.StartVisible);
  DeleteItem->SetEnabled(Commands.DeleteEnabled);
  // A backup needs just what a deletion needs, a selected job, so it shares that state.
  BackupItem->SetEnabled(Commands.DeleteEnabled);
  MoveUpItem->SetEnabled(Commands.MoveUpEnabled);
  MoveDownItem->SetEnabled(Commands.MoveDownEnabled);
  PauseButton->SetVisible(Commands.PauseVisible);
  PauseButton->SetEnabled(Commands.PauseEnabled);
  StartButton->SetVisible(Commands.StartVisible);
  DeleteButton->SetEnabled(Commands.DeleteEnabled);
  Timer->SetEnabled(Commands.TimerEnabled);
}

void TRenderToolForm::UpdateStatus() {
  // A copy, so the texts are formatted and the labels set after the manager's lock has been
  // released.
  TRenderJobSnapshot Job;
  const bool Selected = RenderJobSnapshot(Manager(), SelectedIndex(), Job);
  const TRenderToolStatus Status = RenderToolStatus(Selected ? &Job : nullptr);
  StatusValue->SetCaption(Status.Status);
  // The whole text under the pointer: a reason the job was not saved is
  // longer than the label.
  StatusValue->SetHint(Status.Status);
  StatusValue->SetShowHint(true);
  ElapsedValue->SetCaption(Status.Elapsed);
  RemainingValue->SetCaption(Status.Remaining);
  PixelsValue->SetCaption(Status.Pixels);
  SourceValue->SetCaption(Status.Source);
  DestinationValue->SetCaption(Status.Destination);
  ProgressBar->SetPosition(Status.Position);
  for (TAdvLabel* Label : {StatusLabel, ElapsedLabel, RemainingLabel, PixelsLabel, SourceLabel, DestinationLabel})
    Label->SetEnabled(Status.Enabled);
}

void TRenderToolForm::ListClick(TObject*) {
  UpdateCommands();
  UpdateStatus();
}

// A job may stop by itself without a notice (a save that failed leaves it
// idle): the commands follow it too.
void TRenderToolForm::TimerTimer(TObject*) {
  // This call also switches the timer off once the selected job is idle, so the status update
  // below is then the last one of the series.
  UpdateCommands();
  UpdateStatus();
}

// The list may still show a job that finished on its thread (its notice not
// handled yet): a selection past the queue commands nothing.
void TRenderToolForm::PauseItemClick(TObject*) {
  TRenderManager& Queue = Manager();
  // The check and the call share one lock, so a job that finishes on its thread cannot shift the
  // indexes between them.
  std::lock_guard Guard(Queue);
  const int32_t Index = SelectedIndex();
  if (Index >= 0 && Index < Queue.GetCount()) Queue.PauseJob(Index);
}

void TRenderToolForm::StartItemClick(TObject*) {
  TRenderManager& Queue = Manager();
  std::lock_guard Guard(Queue);
  const int32_t Index = SelectedIndex();
  if (Index >= 0 && Index < Queue.GetCount()) Queue.StartJob(Index);
}

void TRenderToolForm::DeleteItemClick(TObject*) {
  TRenderManager& Queue = Manager();
  std::lock_guard Guard(Queue);
  // Read before the question and used after it. The lock is held across both, so no other thread
  // can put a different job at this index while the question is open.
  const int32_t Index = SelectedIndex();
  if (Index < 0 || Index >= Queue.GetCount()) return;
  const std::string Question =
      Format("Are you sure you want to delete the job '%s'?", {Queue.GetJob(Index)->GetJobName()});
  if (ShellAlert(Question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, {}) == mrYes) Queue.DeleteJob(Index);
}

void TRenderToolForm::MoveUpItemClick(TObject*) {
  TRenderManager& Queue = Manager();
  std::lock_guard Guard(Queue);
  const int32_t Index = SelectedIndex();
  // The first job has nowhere to go: Index 0 ends here, as does -1 for no selection.
  if (Index <= 0 || Index >= Queue.GetCount()) return;
  Queue.MoveJob(Index, Index - 1);
  // The selection follows the moved job. The names catch up when the posted notice runs
  // RefreshList, which keeps the selected index because the count is unchanged.
  SelectIndex(Index - 1);
}

void TRenderToolForm::MoveDownItemClick(TObject*) {
  TRenderManager& Queue = Manager();
  std::lock_guard Guard(Queue);
  const int32_t Index = SelectedIndex();
  // The last valid start is Count - 2: in a queue of three, Index 1 moves to 2 and Index 2 ends
  // here.
  if (Index < 0 || Index >= Queue.GetCount() - 1) return;
  Queue.MoveJob(Index, Index + 1);
  SelectIndex(Index + 1);
}

void TRenderToolForm::AddParametersItemClick(TObject*) {
  std::string FileName, EntryName;
  // The browser fills in both names, the file and the entry inside it; nothing is added unless it
  // reports success.
  if (BrowseForReplacement(GetFileTypes().GetFileType(fiParameters), FileName, EntryName, "", false))
    RenderToolNamedEntry(EntryName, FileName);
}

void TRenderToolForm::AddFractalItemClick(TObject*) {
  TFolderConfiguration* Folders = RenderToolFolders();
  // Clears the name left from the previous use, since the dialog object lives as long as the
  // window.
  OpenFractalDialog->SetFileName("");
  if (Folders != nullptr) OpenFractalDialog->SetInitialDir(Folders->GetFolder(foFractal));
  if (!RenderToolRunDialog(*OpenFractalDialog)) return;
  // The new folder is stored before the files are handed on, and only if the user's settings ask
  // for it.
  if (Folders != nullptr && Folders->RememberFractalFolder)
    Folders->SetFolder(foFractal, RenderToolFileFolder(OpenFractalDialog->GetFileName()));
  for (const std::string& File : RenderToolNames(OpenFractalDialog->GetFiles())) RenderToolFractalFile(File);
}

void TRenderToolForm::AddParameterFileItemClick(TObject*) {
  // The parameter folder only sets the starting point here; unlike in the fractal command, the
  // chosen folder is not stored.
  if (TFolderConfiguration* Folders = RenderToolFolders())
    OpenParameterFileDialog->SetInitialDir(Folders->GetFolder(foParameters));
  if (!RenderToolRunDialog(*OpenParameterFileDialog)) return;
  for (const std::string& File : RenderToolNames(OpenParameterFileDialog->GetFiles())) RenderToolParameterFile(File);
}

void TRenderToolForm::RestoreItemClick(TObject*) {
  TFolderConfiguration* Folders = RenderToolFolders();
  if (Folders != nullptr) OpenBackupDialog->SetInitialDir(Folders->GetFolder(foExport));
  if (!RenderToolRunDialog(*OpenBackupDialog)) return;
  const std::string FileName = OpenBackupDialog->GetFileName();
  if (Folders != nullptr && Folders->RememberExportFolder)
    Folders->SetFolder(foExport, RenderToolFileFolder(FileName));
  // A backup that cannot be read ends in a warning naming the file, instead of an exception
  // leaving the click handler.
  try {
    Manager().RestoreBackup(FileName);
  } catch (const std::exception&) {
    RenderToolWarning(Format("Could not restore the job '%s'.", {FileName}));
  }
}

void TRenderToolForm::BackupItemClick(TObject*) {
  TFolderConfiguration* Folders = RenderToolFolders();
  if (Folders != nullptr) SaveBackupDialog->SetInitialDir(Folders->GetFolder(foExport));
  if (!RenderToolRunDialog(*SaveBackupDialog)) return;
  const std::string FileName = SaveBackupDialog->GetFileName();
  if (Folders != nullptr && Folders->RememberExportFolder)
    Folders->SetFolder(foExport, RenderToolFileFolder(FileName));
  try {
    TRenderManager& Queue = Manager();
    std::lock_guard Guard(Queue);
    // The selection is read after the dialog has closed, since the queue can change while it is
    // open. If no valid job is selected by then, no backup is written.
    const int32_t Index = SelectedIndex();
    if (Index < 0 || Index >= Queue.GetCount()) return;
    Queue.BackupJob(Index, FileName);
  } catch (const std::exception&) {
    RenderToolWarning("Could not create a backup copy of the job. The destination drive may be full.");
  }
}

void TRenderToolForm::ListButtonGet(TObject*, int32_t Index, int32_t Button, int32_t& ImageIndex, bool& Enabled) {
  Enabled = true;
  TRenderManager& Queue = Manager();
  std::lock_guard Guard(Queue);
  // The list can ask for a line whose job has already left the queue; the image index then stays
  // as the caller set it.
  if (Index < 0 || Index >= Queue.GetCount()) return;
  TRenderJob* Job = Queue.GetJob(Index);
  const int32_t Image = RenderToolButtonImage(Button, Job->GetMode(), Job->GetStatus());
  if (Image >= 0) ImageIndex = Image;
}

// The lines mirror the manager's job names, and RefreshList would overwrite an edited text, so
// editing in place is refused.
void TRenderToolForm::ListEditing(TObject*, std::string&, bool& AllowEdit) { AllowEdit = false; }

void TRenderToolForm::ListStartDrag(TObject*, TDragObject*& DragObject) {
  // The class of its own is what lets the drop handlers tell a queue item from other dragged
  // objects by dynamic_cast.
  DragObject = new TRenderDragObject(List);
}

// Accepts two kinds of source: a job of this queue, to reorder it, and files or entries dragged
// from the browser, to add them.
void TRenderToolForm::ListDragOver(TObject*, TObject* Source, int32_t X, int32_t Y, TDragState, bool& Accept) {
  Accept = false;
  if (dynamic_cast<TRenderDragObject*>(Source) != nullptr) {
    // With true, ItemAtPos gives -1 below the last line, so a job can be dropped only on another
    // existing line.
    const int32_t Item = List->ItemAtPos(TPoint{X, Y}, true);
    Accept = Item >= 0 && Item != SelectedIndex();
  } else if (const auto* Browse = dynamic_cast<TBrowseDragObject*>(Source)) {
    const TFileType* Type = Browse->GetFileType();
    Accept = Type != nullptr && (Type->Id == fiFractal || Type->Id == fiParameters);
  }
}

void TRenderToolForm::ListDragDrop(TObject*, TObject* Source, int32_t X, int32_t Y) {
  if (dynamic_cast<TRenderDragObject*>(Source) != nullptr) {
    const int32_t Item = List->ItemAtPos(TPoint{X, Y}, true);
    // The dragged job is taken to be the selected one; the drag object itself is asked only for
    // its class.
    const int32_t Index = SelectedIndex();
    if (Item < 0 || Index < 0 || Item == Index) return;
    Manager().MoveJob(Index, Item);
    SelectIndex(Item);
    return;
  }
  const auto* Browse = dynamic_cast<TBrowseDragObject*>(Source);
  if (Browse == nullptr) return;
  // Copied, for the render dialog may run for each name while the browser changes its own list.
  const std::vector<std::string> Names = RenderToolNames(Browse->GetNames());
  const std::string Path = Browse->GetSourcePath();
  // With entries, Path is a file and the names are entries inside it; otherwise Path is a folder
  // and the names are files in it.
  if (Browse->GetEntries()) {
    // A fractal file is rendered as a whole, so it is handed on once, however many names were
    // dragged.
    if (IsRenderFractalFileName(Path)) {
      RenderToolFractalFile(Path);
      return;
    }
    for (const std::string& Name : Names) RenderToolNamedEntry(Name, Path);
    return;
  }
  const TFileType* Type = Browse->GetFileType();
  // Anything that is not of the parameter type is treated as a fractal file below; ListDragOver
  // has accepted only these two types.
  const bool Parameters = Type != nullptr && Type->Id == fiParameters;
  for (const std::string& Name : Names) {
    const std::string FileName = (std::filesystem::path(Path) / Name).string();
    if (Parameters)
      RenderToolParameterFile(FileName);
    else
      RenderToolFractalFile(FileName);
  }
}

void TRenderToolForm::DeleteButtonDragOver(TObject*, TObject* Source, int32_t, int32_t, TDragState, bool& Accept) {
  // Files from the browser are refused here; only jobs of the queue can be dropped for deletion.
  Accept = dynamic_cast<TRenderDragObject*>(Source) != nullptr;
}

// Goes through the button's own click, so a drop deletes the selected job with the same question
// and checks as DeleteItemClick.
void TRenderToolForm::DeleteButtonDragDrop(TObject*, TObject*, int32_t, int32_t) { DeleteButton->Click(); }
