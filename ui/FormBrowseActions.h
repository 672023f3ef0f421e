#pragma once
// What the file browser does to files, folders and entries, apart from its
// window: the "files" clipboard text, the paste and drop targets, the copy
// and move engines with their overwrite questions, the names of new and
// renamed items, the drag cursor and the checks of the Save mode. The
// browser window (ui/FormBrowse.h) binds these to its controls; plain tests
// reach them without a display.
//
// Every question and message goes through the shell's alert answerer
// (ShellAlert, ui/UiUtils.h); every change on disk is announced to the
// entry-file manager (TFileManager::FileChanged), which refreshes every
// browser.
//
// Names that come from outside (clipboard text any program may write, a
// name typed into a list or tree) are plain names: they never reach a
// folder other than the one they are meant for.

#include <cstdint>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/UITypes.h"
#include "ui/FormBrowse.h"

class TClipboardManager;
class TEntryCollection;
class TFileType;

// --- names ----------------------------------------------------------------

// A name that stays inside the folder it is joined to: not empty, no "/",
// not "." or "..".
bool IsPlainFileName(const std::string& Name);
// Path without its trailing "/" (the root "/" gives "", which JoinBrowsePath
// turns back into "/").
std::string WithoutTrailingSlash(const std::string& Path);
// The last component of Path (without a trailing "/").
std::string LastPathComponent(const std::string& Path);

// --- the "files" clipboard text ------------------------------------------

// One entry named "fileinfo": section "files", "cut", the quoted
// "container" and one quoted "item" per name, as the parameter writer lays
// it out (CR LF, lines of at most 70 characters).
std::string MakeFilesClipboardText(const std::string& Container, const TStringList& Items, bool Cut);

struct TFilesClipboard {
  // Without trailing "/".
  std::string Container;
  TStringList Items;
  bool Cut = false;
};
// Reads the "files" section of Text into Clip (emptied first; nothing when
// the first section is another). Other items are ignored, and so are items
// that are no plain names. A "cut" other than yes or no raises the parameter
// reader's EInvalidParFile.
void ReadFilesClipboardText(const std::string& Text, TFilesClipboard& Clip);

// --- entries on the clipboard --------------------------------------------------

// The clipboard format of entries copied out of a file of Type: fractal
// and parameter files cfFractal, gradient files and MAP palettes
// cfGradient, transformations cfTransformCode, formulas cfFormulaCode,
// plug-in libraries cfCode, any other (colorings) cfColoringCode.
TClipboardFormat BrowseEntriesClipboardFormat(const TFileType* Type);
// Puts copies of the entries Identifiers of Collection (those it holds,
// each keeping its compression) on Clipboard as entry-file text of Format.
// With Cut they then leave Collection at once, each deletion written to
// its file: cut entries do not wait for a paste. The text is on the
// clipboard before anything is deleted, so a failed copy loses nothing.
void CopyBrowseEntriesToClipboard(TClipboardManager& Clipboard, TEntryCollection& Collection,
                                  const std::vector<std::string>& Identifiers, TClipboardFormat Format, bool Cut);

// --- paste and drop targets ------------------------------------------------

// Whether Names of Container may go into Target. A move into the same folder
// is refused (a copy there makes copies under new names); nothing goes into
// one of the items or below it. With no Container and no Names (entries from
// the clipboard) everything is allowed. Compared without case.
bool CanPasteInto(const std::string& Container, const std::string& Target, const TStringList* Names, bool Copy);

// What the list shows, as the paste rules read it.
struct TBrowsePasteList {
  TBrowseListStyle ListStyle = lsNone;
  std::string Location;
  std::string CurrentFileName;
  const TFileType* CurrentFileType = nullptr;
};
// The row a paste or drop is aimed at; Present false for none.
struct TBrowsePasteRow {
  bool Present = false;
  std::string Caption;
  // The image index: 8 is a folder.
  int32_t ImageIndex = -1;
  const TFileType* FileType = nullptr;
};
// The paste target in the list (Names nullptr: names not given).
bool GetListPasteTarget(const TBrowsePasteList& List, const std::string& Container, const TStringList* Names,
                        bool Entries, bool Copy, const TFileType* EntryType, const TBrowsePasteRow& Row,
                        std::string& Target);
// The paste target on a tree node of kind NodeKind (the image index) whose
// path is NodePath.
bool GetTreePasteTarget(int32_t NodeKind, const std::string& NodePath, const std::string& Container,
                        const TStringList* Names, bool Entries, bool Copy, const TFileType* EntryType,
                        std::string& Target);

// The file type of Path's extension (nullptr when none has it).
const TFileType* BrowseFileTypeOfName(const std::string& Path);

// --- the copy engines --------------------------------------------------------

// Copies (Copy) or moves Names of Container into Target, asking before it
// overwrites (Yes, No, Cancel, No to All, Yes to All). Names that are no
// plain names are skipped. In the same folder a copy gets GetCopyName names.
// Announces Target (and after a move Container) as changed; answers false
// and announces nothing when the user cancelled. The errors of
// MoveFileOrFolder pass; what was done before them stays.
bool CopyBrowseFiles(const std::string& Container, const std::string& Target, const TStringList& Names, bool Copy);

// Copies (Copy) or moves the entries Names (identifiers) of Source into
// Target. An entry whose title Target holds already asks once (unless Yes
// to All) and then replaces every entry of that title: the copy is written
// first, under a name unique among the entries that stay, and only then are
// the replaced ones deleted, so a failed write loses nothing. Within one
// file the entries are duplicated with new identifiers and "Copy of" titles.
// Answers false when the user cancelled.
bool CopyBrowseEntries(TEntryCollection& Source, TEntryCollection& Target, const TStringList& Names, bool Copy);

// The first of Name, Name1, Name2 ... that no entry of Collection has,
// leaving out the entries titled SkipTitle (without case; empty: none).
std::string MakeUniqueEntryNameExcept(TEntryCollection& Collection, const std::string& Name,
                                      const std::string& SkipTitle);

// The entry file Target of a paste or drop, which must exist: a file
// deleted meanwhile is not made anew (EEntryError "Could not open '%s'").
TEntryFileHandle OpenBrowseTargetFile(const std::string& Target);

// Copies or moves dragged items onto Target: entries of a fractal file or
// MAP palette always copy (read with ReadFractalFileEntries and
// CreateMapPaletteEntry), others are opened through the file manager;
// files and folders go through CopyBrowseFiles. Inside one update of the
// file manager, closed also when it fails. Answers false when cancelled.
bool DropBrowseItems(const std::string& SourcePath, const TStringList& Names, bool Entries, bool AlwaysCopy,
                     const std::string& Target, bool Copy);

// --- deleting, renaming, creating -----------------------------------------------

// "'name'", "'name' and all the files and folders it contains" or
// "these %d items", for "Are you sure you want to permanently delete %s?".
std::string DeleteItemText(const std::string& Name, bool Folder);
std::string DeleteItemsText(const std::vector<std::string>& Captions);
// The question; true for Yes.
bool ConfirmBrowseDelete(const std::string& What);

// The new name of a renamed file or folder: MakeValidFileName of Text; for
// a file whose extension changes, the question whether to change it (No
// keeps the old extension). Empty when the result is no plain name.
std::string RenamedFileName(const std::string& OldName, const std::string& Text, bool IsFile);

// "New Folder", "New Folder (2)" ... the first that is no folder in Folder.
std::string NewFolderName(const std::string& Folder);
// Template "New Parameter File.kpr": its title, then "(2)" ..., the first
// that is no file in Folder, with the template's extension.
std::string NewFileName(const std::string& Folder, const std::string& Template);

// --- the pop-up menu -------------------------------------------------------------------

// Which items of the pop-up menu show for the node or row it opened on.
struct TBrowsePopupItems {
  bool Open = false;
  bool OpenText = false;
  bool Rating = false;
  bool Render = false;
  bool New = false;
  bool View = false;
  bool FileTypes = false;
  // False: no row, so Cut, Copy, Delete and Rename are off.
  bool ClipboardRow = true;
};
// Opened on a tree node of Kind.
TBrowsePopupItems BrowsePopupItemsForNode(int32_t Kind, bool Modeless);
// Opened on the list: HasRow when a row is under the mouse, RowType its
// file type, SelectedFileType that of the selected file.
TBrowsePopupItems BrowsePopupItemsForList(bool HasRow, const TFileType* RowType, const TFileType* SelectedFileType,
                                          bool FolderListing, bool Modeless);

// --- drag and drop -----------------------------------------------------------------

// The cursor of a browser drag: not accepted -13, copying -23, moving -12.
// It copies with Ctrl held, over a window that is no browser, or when the
// source cannot give its items up.
TCursor BrowseDragCursor(bool Accepted, bool ControlDown, bool OverBrowser, bool AlwaysCopy);
// Auto-scrolling over a control of Height: -1 within 24 pixels of the top,
// 1 within 24 of the bottom, else 0; X outside 0..Width gives 0.
int32_t BrowseDragScrollDirection(int32_t X, int32_t Y, int32_t Width, int32_t Height);

// --- the Save mode ---------------------------------------------------------------------

struct TBrowseSaveInput {
  // fiParameters or fiGradient.
  const TFileType* FileType = nullptr;
  std::string Location;
  std::string FileNameText;
  std::string TitleText;
  bool SaveFormulasChecked = false;
  bool SaveColorChecked = true;
  bool SaveOpacityChecked = true;
};
enum TBrowseSaveFocus : uint8_t { sfNone, sfFileName, sfTitle, sfSaveColor };
struct TBrowseSaveResult {
  bool Accepted = false;
  // The input to correct after a refusal.
  TBrowseSaveFocus Focus = sfNone;
  std::string FileName;
  std::string EntryName;
  std::string Title;
  // The title of the entries the new one replaces (the user agreed); empty
  // for none. Nothing is deleted here: the caller deletes them after its
  // own write succeeded.
  std::string ReplaceTitle;
  bool SaveFormulas = false;
  bool SaveColor = false;
  bool SaveOpacity = false;
};
// The checks of the Save mode, with their messages and the overwrite
// question.
TBrowseSaveResult BrowseSaveAccept(const TBrowseSaveInput& Input);

// What accepting the Save mode without a selected row does with the typed
// file name: a folder other than Location is opened, Location itself asks
// for a file first, anything else goes through the save checks.
enum TBrowseSaveTyped : uint8_t { stSave, stNavigate, stClickFirst };
// FileNameText through DisplayToPath, a relative path joined to Location,
// "." and ".." resolved, without trailing "/". stNavigate sets Folder (the root "/" for the
// root); stClickFirst has shown "Please click a file first, or type a file
// name.".
TBrowseSaveTyped BrowseSaveTypedName(const std::string& Location, const std::string& FileNameText,
                                     std::string& Folder);
