#pragma once
// The class library's common dialogs and the input box (included by
// platform/vcl/Dialogs.h).
//
// The file, folder, font and colour dialogs run the framework's panels
// (Cocoa/OVPanels.h) modally, as sheets of their owner form's window when
// the owner (or the first form among its owners) has one. The find and
// replace dialogs are small forms of their own that stay open beside the
// window that uses them: their events arrive while that window keeps
// working, and nothing runs a modal loop for them. The input box is a small
// modal form.

#include <cstdint>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Components.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TCustomForm;

// --- the filter of the file dialogs ----------------------------------------
//
// A filter is "text|masks|text|masks...": a description and a ";"-joined
// list of masks per entry (FilterIndex counts the entries from 1). A mask
// "*.ext" becomes the file type "ext" (the panels compare types without
// case), "*.*" and "*" become "*" (every file); any other mask cannot be
// told to the panels and is left out. Trailing text without masks (an odd
// number of parts) is ignored.

struct TDialogFilterEntry {
  std::string Name;
  std::vector<std::string> Types;
};

// The entries of Filter in order (empty for an empty filter).
std::vector<TDialogFilterEntry> ParseDialogFilter(const std::string& Filter);

// The panels' parallel lists: every type of every entry, each under its
// entry's description (the save panel's pop-up lists each description once).
struct TDialogFilterLists {
  std::vector<std::string> FormatNames;
  std::vector<std::string> FileTypes;
};
TDialogFilterLists MakeDialogFilterLists(const std::vector<TDialogFilterEntry>& Entries);
// The types the open panel allows: the types of every entry in order, each
// once; just "*" when an entry allows every file.
std::vector<std::string> DialogFilterOpenTypes(const std::vector<TDialogFilterEntry>& Entries);
// The save panel's pop-up position (0-based) of FilterIndex (1-based); 0 or
// past the end is the first entry.
int64_t DialogFilterFormatIndex(const std::vector<TDialogFilterEntry>& Entries, int32_t FilterIndex);
// The FilterIndex of the pop-up position FormatIndex (the first entry of
// that description); 1 for a position outside the pop-up.
int32_t DialogFilterIndexOfFormat(const std::vector<TDialogFilterEntry>& Entries, int64_t FormatIndex);

// --- dialogs ----------------------------------------------------------------

// The framework window a dialog of Owner is modal on: the window of the
// first form among Owner and its owners (nullptr when none has one).
OVHandle GetDialogOwnerWindow(TComponent* Owner);

class TCommonDialog : public TComponent {
public:
  explicit TCommonDialog(TComponent* Owner) : TComponent(Owner) {}
  // Runs the dialog; true when the user confirmed it.
  virtual bool Execute() = 0;

  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

protected:
  OVHandle OwnerWindow() const { return GetDialogOwnerWindow(GetOwner()); }
};

enum TOpenOption : uint8_t {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden
};
constexpr int32_t OpenOptionCount = ofForceShowHidden + 1;
using TOpenOptions = TSet<TOpenOption, OpenOptionCount>;

// The open panel. It chooses existing files only (several with
// ofAllowMultiSelect), of the types of every filter entry: it has no format
// choice, so FilterIndex comes back as it was set.
class TOpenDialog : public TCommonDialog {
public:
  explicit TOpenDialog(TComponent* Owner) : TCommonDialog(Owner) {}

  // The (first) chosen file; before Execute a name whose folder, when it
  // has one, is the start folder unless InitialDir is set.
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  // Every chosen file (one without ofAllowMultiSelect).
  TStringList& GetFiles() { return FFiles; }
  const std::string& GetInitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
  // Appended (with a ".") to a saved name that has no extension.
  const std::string& GetDefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
  // Empty: the panel's own title.
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  const std::string& GetFilter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  int32_t GetFilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int32_t Value) { FFilterIndex = Value; }
  TOpenOptions GetOptions() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }

  // On OK FileName and Files hold the choice; Cancel changes nothing.
  bool Execute() override;

protected:
  // Runs the open or save panel and takes its answer.
  bool RunPanel(bool Save);

private:
  std::string FFileName;
  TStringList FFiles;
  std::string FInitialDir;
  std::string FDefaultExt;
  std::string FTitle;
  std::string FFilter;
  int32_t FFilterIndex = 1;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

// The save panel: one file, with the filter's entries in a format pop-up
// (when the filter has more than one type). FilterIndex picks the first
// choice and follows the user's. A name without an allowed type gets the
// chosen entry's first type, else DefaultExt. Replacing an existing file is
// always confirmed by the panel, with or without ofOverwritePrompt.
class TSaveDialog : public TOpenDialog {
public:
  explicit TSaveDialog(TComponent* Owner) : TOpenDialog(Owner) {}
  bool Execute() override;
};

enum TFontDialogOption : uint8_t {
  fdAnsiOnly,
  fdTrueTypeOnly,
  fdEffects,
  fdFixedPitchOnly,
  fdForceFontExist,
  fdNoFaceSelChange,
  fdNoOEMFonts,
  fdNoSimulations,
  fdNoSizeSel,
  fdNoStyleSel,
  fdNoVectorFonts,
  fdShowHelp,
  fdWysiwyg,
  fdLimitSize,
  fdScalableOnly,
  fdApplyButton
};
constexpr int32_t FontDialogOptionCount = fdApplyButton + 1;
using TFontDialogOptions = TSet<TFontDialogOption, FontDialogOptionCount>;

// The font panel over Font: name, size and boldness come back from it; the
// colour and the other styles stay.
class TFontDialog : public TCommonDialog {
public:
  explicit TFontDialog(TComponent* Owner) : TCommonDialog(Owner) {}
  TFont& GetFont() { return FFont; }
  void SetFont(const TFont& Value) { FFont.Assign(Value); }
  TFontDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TFontDialogOptions Value) { FOptions = Value; }
  // True once the panel closed (it has no Cancel); false without a display.
  bool Execute() override;

private:
  TFont FFont;
  TFontDialogOptions FOptions{fdEffects};
};

enum TColorDialogOption : uint8_t { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
constexpr int32_t ColorDialogOptionCount = cdAnyColor + 1;
using TColorDialogOptions = TSet<TColorDialogOption, ColorDialogOptionCount>;

// The colour panel over Color (a system colour is shown as its current
// value): the colour it shows when it closes is the answer.
class TColorDialog : public TCommonDialog {
public:
  explicit TColorDialog(TComponent* Owner) : TCommonDialog(Owner) {}
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  TColorDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TColorDialogOptions Value) { FOptions = Value; }
  // True once the panel closed, as the panel answers; false without a
  // display.
  bool Execute() override;

private:
  TColor FColor = clBlack;
  TColorDialogOptions FOptions;
};

enum TPrintDialogOption : uint8_t { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
constexpr int32_t PrintDialogOptionCount = poDisablePrintToFile + 1;
using TPrintDialogOptions = TSet<TPrintDialogOption, PrintDialogOptionCount>;
enum TPrintRange : uint8_t { prAllPages, prSelection, prPageNums };

// There are no printers: both print dialogs answer false at once and
// change nothing.
class TPrintDialog : public TCommonDialog {
public:
  explicit TPrintDialog(TComponent* Owner) : TCommonDialog(Owner) {}
  int32_t GetCopies() const { return FCopies; }
  void SetCopies(int32_t Value) { FCopies = Value; }
  bool GetCollate() const { return FCollate; }
  void SetCollate(bool Value) { FCollate = Value; }
  int32_t GetFromPage() const { return FFromPage; }
  void SetFromPage(int32_t Value) { FFromPage = Value; }
  int32_t GetToPage() const { return FToPage; }
  void SetToPage(int32_t Value) { FToPage = Value; }
  int32_t GetMinPage() const { return FMinPage; }
  void SetMinPage(int32_t Value) { FMinPage = Value; }
  int32_t GetMaxPage() const { return FMaxPage; }
  void SetMaxPage(int32_t Value) { FMaxPage = Value; }
  TPrintRange GetPrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange Value) { FPrintRange = Value; }
  TPrintDialogOptions GetOptions() const { return FOptions; }
  void SetOptions(TPrintDialogOptions Value) { FOptions = Value; }
  bool Execute() override { return false; }

private:
  int32_t FCopies = 0;
  bool FCollate = false;
  int32_t FFromPage = 0, FToPage = 0, FMinPage = 0, FMaxPage = 0;
  TPrintRange FPrintRange = prAllPages;
  TPrintDialogOptions FOptions;
};

class TPrinterSetupDialog : public TCommonDialog {
public:
  explicit TPrinterSetupDialog(TComponent* Owner) : TCommonDialog(Owner) {}
  bool Execute() override { return false; }
};

// --- find and replace -----------------------------------------------------

enum TFindOption : uint8_t {
  frDown,
  frFindNext,
  frHideMatchCase,
  frHideWholeWord,
  frHideUpDown,
  frMatchCase,
  frDisableMatchCase,
  frDisableUpDown,
  frDisableWholeWord,
  frReplace,
  frReplaceAll,
  frWholeWord,
  frShowHelp
};
constexpr int32_t FindOptionCount = frShowHelp + 1;
using TFindOptions = TSet<TFindOption, FindOptionCount>;

class TFindDialogForm;

// A small form of its own that stays open beside the window that uses it:
// "Find what:" with the text, "Match whole word only", "Match case", the
// direction (Up, Down; hidden with frHideUpDown, disabled with
// frDisableUpDown) and the buttons Find Next (the default, Return) and
// Cancel (Escape). Find Next sets frFindNext and calls OnFind with FindText
// and the options as shown; Cancel and the window's close button hide the
// form and call OnClose. The form is made by the first Execute and freed
// with the dialog.
class TFindDialog : public TCommonDialog {
public:
  explicit TFindDialog(TComponent* Owner);
  ~TFindDialog() override;

  // While the form is open: the text and the options as the form shows them.
  const std::string& GetFindText() const;
  void SetFindText(const std::string& Value);
  TFindOptions GetOptions() const;
  void SetOptions(TFindOptions Value);
  // The form's place on the screen (its window's frame); -1 (the start)
  // centres the form on the screen when it is first shown. While the form
  // is open they read and move its window.
  int32_t GetLeft() const;
  void SetLeft(int32_t Value);
  int32_t GetTop() const;
  void SetTop(int32_t Value);
  TPoint GetPosition() const { return TPoint{GetLeft(), GetTop()}; }
  void SetPosition(const TPoint& Value);

  // Shows the form in front, active, with the text selected; a form already
  // open only comes to the front. Answers true at once (false without a
  // display): the dialog's events come later, from the main loop.
  bool Execute() override;
  // Hides the form and calls OnClose; nothing when it is not shown.
  void CloseDialog();
  bool IsShowing() const;
  // The form once Execute made it; nullptr before.
  TCustomForm* GetForm() const;

  TNotifyEvent OnFind;

protected:
  friend class TFindDialogForm;
  virtual bool HasReplace() const { return false; }
  // Reads the form's controls into the text and options.
  void TakeFromForm() const;
  void DoFind();
  // The form was closed (Cancel, Escape, its close button): OnClose.
  void FormClosed();
  virtual void DoReplace(bool All) { (void)All; }
  mutable std::string FFindText;
  mutable std::string FReplaceText;
  mutable TFindOptions FOptions{frDown};
  TFindDialogForm* FForm = nullptr;

private:
  int32_t FLeft = -1;
  int32_t FTop = -1;
};

// The find dialog with "Replace with:" and the buttons Replace (sets
// frReplace) and Replace All (sets frReplaceAll), which call OnReplace; it
// has no direction.
class TReplaceDialog : public TFindDialog {
public:
  explicit TReplaceDialog(TComponent* Owner) : TFindDialog(Owner) {}
  const std::string& GetReplaceText() const;
  void SetReplaceText(const std::string& Value);

  TNotifyEvent OnReplace;

protected:
  bool HasReplace() const override { return true; }
  void DoReplace(bool All) override;
};

// --- the input box --------------------------------------------------------

// A small modal form titled Caption: Prompt as a label, an edit preset to
// Value with its text selected, OK (the default button) and Cancel (the
// cancel button). OK answers true and gives Value the edit's text; Cancel,
// Escape or closing the window answer false and leave Value as it was.
// Without a display nothing is shown and the answer is false.
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);

void RegisterDialogsClasses();
