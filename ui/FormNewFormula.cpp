/*
 * Collects a title, a header suffix and two insert switches for a new entry. SetFileType decides
 * which choices are enabled, and OkButtonClick copies the controls into the result fields, which
 * hold their defaults until it has run. FormCloseQuery can still refuse the close after that.
 * FormCreate and FormDestroy hand the window to the configuration manager, and Serialize names the
 * two switches to be kept.
 */
#include "ui/FormNewFormula.h"

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvDlgs.h"
#include "ui/UiSetup.h"

const char* const SymmetryItems[13] = {"(No symmetry)", "XAXIS",        "XAXIS_NOREAL",  "XAXIS_NOIMAG", "XAXIS_NOPARM",
                                       "YAXIS",         "YAXIS_NOPARM", "XYAXIS",        "XYAXIS_NOPARM", "ORIGIN",
                                       "ORIGIN_NOPARM", "PI_SYM",       "PI_SYM_NOPARM"};

std::string NewFormulaSuffix(TFileTypeId FileType, int32_t SymmetryIndex, bool Inside, bool Outside) {
  if (FileType == fiFormula) {
    // Item 0 and -1 (nothing selected) fall through to the empty suffix; 1 gives XAXIS, 12 gives
    // PI_SYM_NOPARM and 13 is already out of range.
    if (SymmetryIndex >= 1 && SymmetryIndex < static_cast<int32_t>(std::size(SymmetryItems)))
      return SymmetryItems[SymmetryIndex];
  } else if (FileType == fiColoring) {
    if (Inside) return "INSIDE";
    if (Outside) return "OUTSIDE";
  }
  return std::string();
}

TNewFormulaForm::TNewFormulaForm(TComponent* Owner) : TForm(Owner) {}

TNewFormulaForm::~TNewFormulaForm() { BeforeDestruction(); }

void TNewFormulaForm::SetFileType(TFileTypeId Type) {
  if (Type == FFileType) return;
  FFileType = Type;
  UpdateControls();
}

void TNewFormulaForm::UpdateControls() {
  const bool Coloring = FFileType == fiColoring;
  for (TAdvRadioButton* Radio : {InsideRadio, OutsideRadio, BothRadio})
    if (Radio != nullptr) Radio->SetEnabled(Coloring);
  if (SymmetryInput != nullptr) SymmetryInput->SetEnabled(FFileType == fiFormula);
}

void TNewFormulaForm::Serialize(TSettingSerializer* S) {
  // A check that does not exist leaves its key alone, neither read nor written.
  if (CommentsCheck != nullptr)
    CommentsCheck->SetChecked(S->SerializeBool("InsertComments", CommentsCheck->GetChecked(), true));
  if (GlobalCheck != nullptr)
    GlobalCheck->SetChecked(S->SerializeBool("GlobalSection", GlobalCheck->GetChecked(), true));
}

void TNewFormulaForm::FormCreate(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  // While FFileType is still fiFractal this disables the radio buttons and the symmetry list
  // alike.
  UpdateControls();
}

void TNewFormulaForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->SaveForm(this);
}

void TNewFormulaForm::OkButtonClick(TObject*) {
  FInsertComments = CommentsCheck->GetChecked();
  FGlobalSection = GlobalCheck->GetChecked();
  FTitle = TitleInput->GetText();
  FSuffix = NewFormulaSuffix(FFileType, SymmetryInput->GetItemIndex(), InsideRadio->GetChecked(),
                             OutsideRadio->GetChecked());
}

void TNewFormulaForm::FormCloseQuery(TObject*, bool& CanClose) {
  // Only OK asks for a title; Cancel closes with an empty one, and CanClose then stays as it came
  // in.
  if (GetModalResult() != mrOk || !TitleInput->GetText().empty()) return;
  AdvMessageDlg("Please enter a title first.", mtWarning, TMsgDlgButtons{mbOK}, 0);
  TitleInput->SetFocus();
  CanClose = false;
}
