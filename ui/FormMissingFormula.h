#pragma once
// The missing formula dialog (module FormMissingFormula): shown by the
// interactive parameter reader when a document names a formula entry (or a
// class, shown as a plug-in) that cannot be found. After it has appeared it
// searches the formula search paths for files of the same type holding an
// entry of that name and kind and lists them; the user then uses one of
// them, browses for a replacement, downloads the file from the online
// formula library or tries again. Its components come from its form
// definition (port/); the texts, the search and the closing choice are
// plain functions below, so that they are reached without a display.

#include <cstdint>
#include <functional>
#include <string>

#include "controls/AdvCtrlsStatus.h"
#include "entries/CompEntries.h"
#include "general/GenFileTypes.h"
#include "general/Serializers.h"
#include "platform/rtl/Messages.h"
#include "ui/UiShellHooks.h"

class TAdvButton;
class TAdvLabel;
class TAdvListView;
class TAdvRadioButton;
class TImage;
class TStringList;

// "Korvexalinth was unable to find 'Entry' in 'File.kxm'." (the file
// without its folder), for a plug-in "... find plug-in 'Shape' in ...".
std::string MissingFormulaMessage(const std::string& FileName, const std::string& EntryName, bool IsPlugIn);

// The texts that differ for a plug-in (a class of the class-library type).
struct TMissingFormulaTexts {
  const char* Caption;
  const char* UseSelected;
  const char* Browse;
  const char* Download;
  const char* FirstColumn;
};
extern const TMissingFormulaTexts MissingPlugInTexts;

// Looks in each of Folders, and in every subfolder below it (subfolders
// first, symbolically linked folders not entered), at the files of Type's
// extensions; Found gets each file that holds an entry named EntryName
// (without case) of Kind. KeepGoing is asked after each file looked at and
// once per folder before it; false stops the search. Unreadable files and
// folders are passed over.
void SearchMissingEntry(const TStringList& Folders, const TFileType& Type, const std::string& EntryName,
                        TEntryKind Kind, const std::function<void(const std::string& FileName)>& Found,
                        const std::function<bool()>& KeepGoing);

// The answer of the dialog as it closes with ModalResult and the radio
// buttons as checked (none checked answers try again); Refused when OK with
// "use selected" but no row: the dialog stays open.
TMissingFormulaAction MissingFormulaCloseAction(int32_t ModalResult, bool UseSelected, bool Browse, bool Download,
                                                bool HasRow, bool& Refused);

class TMissingFormulaForm : public TAdvResizableDialog, public ISerialize {
public:
  // The names are stored first: FormCreate, run while the form is built,
  // reads them.
  TMissingFormulaForm(TComponent* Owner, const std::string& FileName, const std::string& EntryName);
  ~TMissingFormulaForm() override;

  // After ShowModal: the choice, and for mfUseSelected the chosen file.
  TMissingFormulaAction GetAction() const { return FAction; }
  const std::string& GetFileName() const { return FFileName; }
  const std::string& GetEntryName() const { return FEntryName; }
  TMissingFormulaAction GetLastAction() const { return FLastAction; }
  const TFileType* GetFileType() const { return FFileType; }
  bool GetIsPlugIn() const { return FIsPlugIn; }
  // The search has run to its end or was stopped.
  bool GetSearched() const { return FSearched; }

  // "FormulaWidth", "FileWidth" and "Action" (0 .. 4) in the window's
  // settings.
  void Serialize(TSettingSerializer* Serializer) override;

  // Handlers (bound by the form definition).
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);

  // The search, when the message the form posts to itself arrives.
  void WndProc(TMessage& Message) override;
  void Search();

  // The components, in the order the definition makes them.
  TAdvLabel* MessageLabel = nullptr;
  TAdvLabel* QuestionLabel = nullptr;
  TImage* Icon = nullptr;
  TAdvLabel* StatusLabel = nullptr;
  TAdvRadioButton* DownloadRadio = nullptr;
  TAdvRadioButton* BrowseRadio = nullptr;
  TAdvRadioButton* TryAgainRadio = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvListView* List = nullptr;
  TAdvRadioButton* UseSelectedRadio = nullptr;

private:
  TMissingFormulaAction FAction = mfCancel;
  std::string FEntryName;
  bool FIsPlugIn = false;
  std::string FFileName;
  const TFileType* FFileType = nullptr;
  TMissingFormulaAction FLastAction = mfUseSelected;
  bool FSearched = false;
};

// Runs the dialog modally for the missing FileName and EntryName; answers
// the choice and, for mfUseSelected, the chosen file in FileName.
TMissingFormulaAction ShowMissingFormulaDialog(std::string& FileName, const std::string& EntryName);

// Fills the missing-formula and update entries of the formula library's
// table with the dialogs of this folder.
void InstallFormulaDialogs();
