#pragma once
// What the document and tool windows call of other windows and of services
// built above them: the shell commands (new fractal, open dialog, opening
// files by type, the file history, the formula update, the colour dialog of
// a colour selector) and the operations of the formula editor and formula
// library (browsers, modal browsers, editor windows, the preset editor, the
// missing-formula and update dialogs). Each is an entry that the module
// providing it fills at start-up; an entry left empty leaves its command
// disabled, and calling it does nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "general/GenFileTypes.h"

class IPreviewContext;
class TAnimationColorSelector;
class TComponent;
class TCustomForm;
class TCustomFractal;
class TMenuItem;
class TStringList;

struct TShellCommands {
  std::function<void()> NewFractal;
  std::function<void()> ExecuteStartupAction;
  std::function<void()> ExecuteOpenDialog;
  std::function<bool(const std::string& FileName)> OpenDocument;
  std::function<void()> UpdateFormulas;
  // The file history: a window's Open Recent submenu filled anew, and the
  // window told (Refill) whenever the history changes until it is removed.
  std::function<void(TMenuItem* Menu)> FillRecentMenu;
  std::function<void(TCustomForm* Window, const std::function<void()>& Refill)> AddHistoryListener;
  std::function<void(TCustomForm* Window)> RemoveHistoryListener;
  // The history's placement of a document window: restored when the window
  // is made (it may move and size it), stored when it may close.
  std::function<void(TCustomForm* Window)> RestoreFormState;
  std::function<void(TCustomForm* Window)> StoreFormState;
  // The preferences dialog, made with Owner (the caller runs it modally and
  // releases it); the about box; the welcome window.
  std::function<TCustomForm*(TComponent* Owner)> CreateOptionsForm;
  std::function<void()> ShowAbout;
  std::function<void()> ShowWelcome;
  // The load-warnings dialog: the compile errors and the missing parameters
  // met while a document was read (at least one text in all).
  std::function<void(const TStringList& Errors, const TStringList& Warnings)> ShowLoadWarnings;
  // The colour dialog over a colour selector's colour, its steps written to
  // Document; true when the user accepted.
  std::function<bool(TAnimationColorSelector* Selector, TCustomFractal* Document)> EditSelectorColor;
};

// A document window whose history item keeps one flag value besides the
// placement; -1 stands for none.
class IFileHistoryFlagsOwner {
public:
  virtual ~IFileHistoryFlagsOwner() = default;
  virtual int32_t GetFlags() = 0;
  virtual void SetFlags(int32_t Value) = 0;
};

// The answers of the missing-formula dialog, 0 to 4 as the dialog stores
// its last one.
enum TMissingFormulaAction : int32_t { mfUseSelected, mfBrowse, mfDownload, mfTryAgain, mfCancel };

struct TFormulaLibraryOperations {
  std::function<void()> NewBrowseWindow;
  std::function<void(TFileTypeId FileType, const std::string& FileName, const std::string& Entry)> BrowseFileEntry;
  std::function<bool(TFileTypeId FileType, std::string& FileName, std::string& Entry, const std::string& ClassName,
                     int32_t Flags)>
      BrowseForReplacement;
  // The save browser of parameter sets: the file, entry name and title to
  // write, whether the formulas go with the entry, and the title (empty:
  // none) of the file's entries that the new one replaces. The browser
  // deletes nothing itself: the caller deletes them once its own write has
  // succeeded, so that a failed save loses no entry.
  // The modal browser of a slot's entry with previews drawn in the slot's
  // place (Context); FileName and Entry the start and, when true, the choice.
  std::function<bool(const TFileType* FileType, std::string& FileName, std::string& Entry,
                     std::shared_ptr<IPreviewContext> Context)>
      BrowseWithPreview;
  std::function<bool(std::string& FileName, std::string& Entry, std::string& Title, bool& IncludeFormulas,
                     std::string& ReplaceTitle)>
      BrowseForSaveParameters;
  // The save browser of gradients, as the one of parameter sets.
  std::function<bool(std::string& FileName, std::string& Entry, std::string& Title, bool& SaveColors,
                     bool& SaveOpacity, std::string& ReplaceTitle)>
      BrowseForSaveEntry;
  std::function<void(TFileTypeId FileType)> NewEditWindow;
  std::function<TCustomForm*(const std::string& FileName)> OpenEditWindow;
  std::function<TCustomForm*(const std::string& FileName)> OpenEditWindowChecked;
  std::function<TCustomForm*(const std::string& FileName)> FindEditWindow;
  // The editor window of FileName, when one is open, saves what it holds.
  std::function<void(const std::string& FileName)> SaveEditWindow;
  // On an editor window that these answered: the caret to the entry Name
  // (false when the text has none), or to a packed 0-based position (line
  // in the low half, column in the high half).
  std::function<bool(TCustomForm* Editor, const std::string& Name)> GoToEntry;
  std::function<void(TCustomForm* Editor, int32_t Position)> GoToPosition;
  // The missing-formula dialog's answer (a TMissingFormulaAction value).
  std::function<int32_t(std::string& FileName, std::string& Entry)> ShowMissingFormula;
  std::function<void(TComponent* Owner, const std::string& SingleFile)> ShowUpdateFormulas;
  std::function<TMenuItem*()> NewEmptyMenuItem;
  // The preset editor of one kind of presets (fiFormulaPreset,
  // fiInsidePreset, fiOutsidePreset, fiTransformPreset).
  std::function<void(TFileTypeId FileType)> EditPresets;
};

// The tables; the providers assign their entries, tests their doubles (and
// put the former table back).
TShellCommands& ShellCommands();
TFormulaLibraryOperations& FormulaLibraryOperations();

// A caret position handed to GoToPosition: the 0-based line in the low
// half, the 0-based column in the high half.
int32_t PackEditorPosition(int32_t Line, int32_t Column);
int32_t EditorPositionLine(int32_t Position);
int32_t EditorPositionColumn(int32_t Position);
