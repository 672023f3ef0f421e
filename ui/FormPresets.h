#pragma once
// Presets (module FormPresets): named layers and formula slots that the
// user stores once and adds or selects again from menus. Each of the five
// preset kinds lives in one entry file in the system folder
// ("<kind name> Presets.kps"), one entry of parameter text per preset, in
// menu order; an entry's first section holds the preset's "caption".
//
// The menus list a kind's presets (UpdatePresetMenu), a pick opens one for
// reading (OpenPresetFile), and the presets dialog edits the file in memory
// and replaces it whole only on OK. The file operations are plain code
// (TPresetFile, RetrievePreset) reached without a window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/EditListBox.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileAge.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "ui/UiParReader.h"

class TCustomFractal;
class TEntryCollection;
class TEntryData;
class TEntryReader;

// The presets file of a preset kind: the system folder and
// Format("%s Presets%s", name, default extension).
std::string PresetFileName(TFileTypeId FileType);
// The caption of a preset entry: the first item must be a section label,
// then the value of the first "caption" item of that run of items. False
// when the entry has none. Errors of the entry's text pass on.
bool ReadPresetCaption(TEntryData& Entry, std::string& Caption);

// Gives a preset menu item its caption ("Add %s", "Select %s") and hint
// from the caption it has.
class TMenuVisitor : public TFileTypeVisitor {
public:
  explicit TMenuVisitor(TMenuItem* Item) : FItem(Item) {}
  void VisitLayerPreset(const TFileType* FileType) override;
  void VisitTransformPreset(const TFileType* FileType) override;
  void VisitFormulaPreset(const TFileType* FileType) override;
  void VisitInsidePreset(const TFileType* FileType) override;
  void VisitOutsidePreset(const TFileType* FileType) override;

private:
  void Apply(const char* CaptionText, const char* HintText);
  TMenuItem* FItem;
};

// Refreshes the preset items of Menu when the presets file's age differs
// from FileAge (which it then takes). The items stand between the opening
// separator (the second "-" from the end, else position 1) and the menu's
// last two items, in file order, tagged with their entry indexes, each
// clicking OnClick; entries without caption have no item. The opening
// separator shows only while the file has entries. A missing file: no
// items, the separator hidden, FileAge kept.
void UpdatePresetMenu(TMenuItem* Menu, TFileTypeId FileType, const TNotifyEvent& OnClick, TFileAge& FileAge);

// A reader on the presets file at entry Index ("Could not open entry %d in
// '%s'" when it cannot be had); the caller reads the preset from it.
std::unique_ptr<TInteractiveParReader> OpenPresetFile(TFileTypeId FileType, int32_t Index);

// What Add takes from a document for a preset kind: with an active layer,
// its formula slot of the kind (the slot's section, caption written, paths
// relative); else the active layer item as its writer writes it. False, and
// nothing taken, without an active item.
bool RetrievePreset(TCustomFractal& Document, TFileTypeId FileType, std::string& Body, std::string& Caption);

class TPresetFile;
class TFractalForm;

// Add of the presets dialog: the preset of Window's document appended to
// File (RetrievePreset). Answers the new entry's index and its caption, or
// -1 (nothing added) without a window or without an active item.
int32_t AddPresetFromWindow(TPresetFile& File, TFileTypeId FileType, TFractalForm* Window, std::string& Caption);

// A presets file held in memory (missing or unreadable: empty); nothing
// reaches the disk before Save.
class TPresetFile : public TObject {
public:
  explicit TPresetFile(std::string FileName);
  ~TPresetFile() override;

  const std::string& GetFileName() const { return FFileName; }
  int32_t GetCount() const;
  // The caption the list shows: the entry's caption, else its name (so the
  // lines keep matching the entries).
  std::string GetDisplayCaption(int32_t Index);
  std::string GetEntryName(int32_t Index);
  // The entry's body as parameter text (UTF-8).
  std::string GetEntryText(int32_t Index);

  // Appends Body under MakeUniqueName(MakeEntryName(Caption)); answers its
  // index.
  int32_t Add(const std::string& Body, const std::string& Caption);
  // The entry rewritten with NewCaption in its first "caption" item (quoted;
  // other quoted values stay quoted, unquoted ones are written in lower
  // case), under MakeUniqueName(MakeEntryName(NewCaption)) at its index.
  void Rename(int32_t Index, const std::string& NewCaption);
  // The entry at From ends at To; the others keep their order.
  void Move(int32_t From, int32_t To);
  void Delete(int32_t Index);
  // Replaces the file whole through a safe stream: a failed write raises and
  // keeps the former file.
  void Save();

private:
  // Appends Text as Name, then rotates the entries after Index behind it,
  // so that it ends at Index.
  void PutAt(const std::string& Text, const std::string& Name, int32_t Index);
  void AppendText(const std::string& Text, const std::string& Name);

  std::string FFileName;
  TMemoryStream FStream;
  std::unique_ptr<TEntryReader> FEntries;
};

class TPresetsForm : public TAdvResizableDialog {
public:
  TPresetsForm(TComponent* Owner, TFileTypeId FileType);
  ~TPresetsForm() override;
  // Reads the presets file, names the window ("Edit %s Presets"), fills the
  // list and selects its first line.
  void Construct() override;

  TFileTypeId GetFileType() const { return FFileType; }
  TPresetFile& GetPresets() { return *FPresets; }
  // The buttons enabled by the selection.
  void UpdateButtons();
  // With modal result OK the presets file is replaced by the one in memory;
  // otherwise nothing happens. The window's owner calls it before freeing
  // the window: a failed write raises to the caller.
  void Commit();
  // Adds the preset of Window's document, selects its line and starts
  // editing it; nothing without a window (AddButtonClick: the active one).
  void AddFrom(TFractalForm* Window);

  // Events bound by the form definition.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void AddButtonClick(TObject* Sender);
  void DeleteButtonClick(TObject* Sender);
  void RenameButtonClick(TObject* Sender);
  void MoveUpButtonClick(TObject* Sender);
  void MoveDownButtonClick(TObject* Sender);
  void ListClick(TObject* Sender);
  void ListEdited(TObject* Sender, std::string& S);
  void ListDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void ListDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);

  // The components, in the form definition's order.
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvButton* AddButton = nullptr;
  TAdvButton* DeleteButton = nullptr;
  TAdvButton* RenameButton = nullptr;
  TAdvButton* MoveUpButton = nullptr;
  TAdvButton* MoveDownButton = nullptr;
  TEditListBox* List = nullptr;

private:
  // The entry and its line end at To, still selected.
  void MoveSelected(int32_t To);

  TFileTypeId FFileType;
  std::unique_ptr<TPresetFile> FPresets;
};

// The presets dialog of a kind, owned by the application, shown modally;
// OK writes the file.
void EditPresets(TFileTypeId FileType);
// Fills the formula library's preset editor entry (the program's start).
void RegisterPresetOperations();
