#pragma once
// The load-warnings dialog (module FormLoadWarnings): after a document's
// parameters were read it lists what went wrong, the formulas that failed to
// compile (error image) and the parameters that were not found (warning
// image). The interactive reader shows it through the shell's hook; its
// components come from its form definition (port/), the rows it gets are
// worked out by a plain function, so that they are reached without a
// display.

#include <cstdint>
#include <string>
#include <vector>

#include "controls/AdvCtrlsStatus.h"

class TAdvButton;
class TAdvImageList;
class TAdvLabel;
class TAdvListView;
class TImage;
class TStringList;

// The state images of the list: index 0 the error, 1 the warning.
enum TLoadWarningKind : int32_t { lwError = 0, lwWarning = 1 };

struct TLoadWarningRow {
  std::string Text;
  TLoadWarningKind Kind;
  bool operator==(const TLoadWarningRow&) const = default;
};

// The dialog's rows: the errors first, then the warnings, each in its
// list's order.
std::vector<TLoadWarningRow> LoadWarningRows(const TStringList& Errors, const TStringList& Warnings);

class TLoadWarningsForm : public TAdvResizableDialog {
public:
  explicit TLoadWarningsForm(TComponent* Owner) : TAdvResizableDialog(Owner) {}
  ~TLoadWarningsForm() override;

  // A row with Text and the error (0) or warning (1) state image; the
  // column then takes the width of the widest text.
  void AddError(const std::string& Text);
  void AddWarning(const std::string& Text);

  // Handlers (bound by the form definition): the placement is restored and
  // stored in the window's settings section.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);

  // The components, in the order the definition makes them.
  TImage* Icon = nullptr;
  TAdvLabel* MessageLabel = nullptr;
  TAdvListView* List = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvImageList* Images = nullptr;

private:
  void AddRow(const std::string& Text, TLoadWarningKind Kind);
};

// Runs the dialog modally (owned by the application) over the rows of
// Errors and Warnings; nothing when both are empty.
void ShowLoadWarningsDialog(const TStringList& Errors, const TStringList& Warnings);

// Fills the shell's load-warnings entry with this dialog.
void InstallLoadWarningsDialog();
