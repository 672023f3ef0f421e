#pragma once
// The "Render" tool window (module ToolRender): the queue of render jobs,
// the status of the selected job with its progress, and the commands on the
// queue (add a parameter set, fractal files, parameter files or a restored
// backup; start, pause, delete, reorder and back up a job).
//
// What the window shows is a function of a snapshot of the selected job
// (RenderJobSnapshot, taken under the manager's lock) and of the selection,
// so tests reach the command states and the status texts without a display.
// The manager notifies on whatever thread changed the queue (a job thread
// when a job finishes): the listener only posts WM_RENDERQUEUECHANGED, and
// every update runs on the main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "controls/AdvTools.h"
#include "controls/EditListBox.h"
#include "render/FracRender.h"

class TAdvLabel;
class TAdvPanel;
class TAdvSpeedButton;
class TBevel;
class TMenuItem;
class TOpenDialog;
class TPopupMenu;
class TProgressBar;
class TRenderManager;
class TSaveDialog;
class TTimer;

// The queue changed: the window's first own message, posted from any thread.
constexpr uint32_t WM_RENDERQUEUECHANGED = 0x8000;

// What the window reads of a job, copied under the manager's lock.
struct TRenderJobSnapshot {
  TRenderStatus Status = rsIdle;
  TRenderMode Mode = rmParameters;
  int32_t EntryIndex = 0;
  int32_t EntryCount = 0;
  bool Calculating = false;
  // The timer's fraction done, 0..1.
  double Progress = 0.0;
  std::string FrameText;
  int32_t ProgressPosition = 0;
  std::string ElapsedText;
  std::string RemainingText;
  // Pixels per second.
  double Speed = 0.0;
  std::string Source;
  std::string Destination;
  // Why an idle job's image could not be saved (TRenderEngine::GetSaveError).
  std::string SaveError;
};

// Copies job Index of the manager under its lock; false for an index
// outside the queue.
bool RenderJobSnapshot(TRenderManager& Manager, int32_t Index, TRenderJobSnapshot& Snapshot);

// The states of the window's commands for the selected index of a queue of
// Count jobs; ActiveJob: the selected job's status is not rsIdle.
struct TRenderToolCommands {
  bool PauseVisible = false;
  bool PauseEnabled = false;
  bool StartVisible = false;
  bool DeleteEnabled = false;
  bool MoveUpEnabled = false;
  bool MoveDownEnabled = false;
  bool TimerEnabled = false;
};
TRenderToolCommands RenderToolCommands(int32_t Selected, int32_t Count, bool ActiveJob);

// The value labels' texts for a selected job; Enabled for the six labels.
struct TRenderToolStatus {
  std::string Status;
  std::string Elapsed;
  std::string Remaining;
  std::string Pixels;
  std::string Source;
  std::string Destination;
  int32_t Position = 0;
  bool Enabled = false;
};
// Without a job: empty texts, position 0, the labels disabled.
TRenderToolStatus RenderToolStatus(const TRenderJobSnapshot* Job);

// The images of a queue item's two buttons: button 0 by the job's mode (37
// parameter set, 38 parameter file), button 1 the running mark (52) while
// the job is active, -1 otherwise.
int32_t RenderToolButtonImage(int32_t Button, TRenderMode Mode, TRenderStatus Status);

// A fractal file by its extension: ".kxr" without regard to the case of
// ASCII letters.
bool IsRenderFractalFileName(const std::string& FileName);

// The window's outside calls, replaceable for tests: the render dialog's
// entry points and the file dialogs.
struct TRenderToolActions {
  std::function<void(const std::string& EntryName, const std::string& FileName)> RenderNamedEntry;
  std::function<void(const std::string& FileName)> RenderFractalFile;
  std::function<void(const std::string& FileName)> RenderParameterFile;
  std::function<bool(TOpenDialog& Dialog)> RunDialog;
};
// The installed actions; empty members fall back to the program's own.
TRenderToolActions& RenderToolActions();

// --- the window ------------------------------------------------------------------

// Carries a queue item while it is dragged.
class TRenderDragObject : public TEditListDragObject {
public:
  explicit TRenderDragObject(TControl* Control) : TEditListDragObject(Control) {}
};

class TRenderToolForm : public TToolForm {
public:
  TRenderToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TRenderToolForm() override;

  // The manager the window shows: the application's unless a test gives
  // another before the window is created.
  static void SetManagerForTesting(TRenderManager* Manager);
  TRenderManager& Manager() const;

  void RefreshList();
  void UpdateCommands();
  void UpdateStatus();
  // The manager's notice, on whatever thread changed the queue.
  void RenderManagerChanged(TObject* Sender);
  // How many times RefreshList ran.
  int32_t GetRefreshCount() const { return FRefreshCount; }

  // The published components, in the form definition's order.
  TAdvPanel* Panel = nullptr;
  TAdvLabel* StatusLabel = nullptr;
  TAdvLabel* ElapsedLabel = nullptr;
  TAdvLabel* RemainingLabel = nullptr;
  TAdvLabel* PixelsLabel = nullptr;
  TAdvLabel* SourceLabel = nullptr;
  TAdvLabel* DestinationLabel = nullptr;
  TAdvLabel* RemainingValue = nullptr;
  TAdvLabel* StatusValue = nullptr;
  TAdvLabel* ElapsedValue = nullptr;
  TAdvLabel* PixelsValue = nullptr;
  TAdvLabel* SourceValue = nullptr;
  TAdvLabel* DestinationValue = nullptr;
  TAdvSpeedButton* PauseButton = nullptr;
  TBevel* Bevel = nullptr;
  TAdvSpeedButton* AddButton = nullptr;
  TAdvSpeedButton* DeleteButton = nullptr;
  TAdvSpeedButton* StartButton = nullptr;
  TEditListBox* List = nullptr;
  TProgressBar* ProgressBar = nullptr;
  TTimer* Timer = nullptr;
  TPopupMenu* ListMenu = nullptr;
  TMenuItem* PauseItem = nullptr;
  TMenuItem* StartItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* AddItem = nullptr;
  TMenuItem* ListAddParametersItem = nullptr;
  TMenuItem* ListAddFractalItem = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* ListAddParameterFileItem = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* RestoreItem = nullptr;
  TMenuItem* DeleteItem = nullptr;
  TMenuItem* MoveUpItem = nullptr;
  TMenuItem* MoveDownItem = nullptr;
  TMenuItem* N6 = nullptr;
  TMenuItem* BackupItem = nullptr;
  TPopupMenu* AddMenu = nullptr;
  TMenuItem* AddParametersItem = nullptr;
  TMenuItem* AddFractalItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* AddParameterFileItem = nullptr;
  TMenuItem* N5 = nullptr;
  TMenuItem* AddRestoreItem = nullptr;
  TOpenDialog* OpenParameterFileDialog = nullptr;
  TOpenDialog* OpenFractalDialog = nullptr;
  TOpenDialog* OpenBackupDialog = nullptr;
  TSaveDialog* SaveBackupDialog = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void ListClick(TObject* Sender);
  void TimerTimer(TObject* Sender);
  void PauseItemClick(TObject* Sender);
  void StartItemClick(TObject* Sender);
  void DeleteItemClick(TObject* Sender);
  void MoveUpItemClick(TObject* Sender);
  void MoveDownItemClick(TObject* Sender);
  void AddParametersItemClick(TObject* Sender);
  void AddFractalItemClick(TObject* Sender);
  void AddParameterFileItemClick(TObject* Sender);
  void RestoreItemClick(TObject* Sender);
  void BackupItemClick(TObject* Sender);
  void ListButtonGet(TObject* Sender, int32_t Index, int32_t Button, int32_t& ImageIndex, bool& Enabled);
  void ListEditing(TObject* Sender, std::string& S, bool& AllowEdit);
  void ListStartDrag(TObject* Sender, TDragObject*& DragObject);
  void ListDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void ListDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void DeleteButtonDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State,
                            bool& Accept);
  void DeleteButtonDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);

  void WndProc(TMessage& Message) override;

private:
  // Without a form definition (no display): the components made in code.
  void BuildWithoutDefinition();
  int32_t SelectedIndex() const;
  void SelectIndex(int32_t Index);
  bool FListening = false;
  int32_t FRefreshCount = 0;
};
