#pragma once
// The new formula dialog (module FormNewFormula): the modal dialog behind
// the formula editor's New Entry command. It asks for the new entry's
// title, for a formula its symmetry, for a coloring algorithm whether it is
// meant for inside or outside use, and whether to insert explanatory
// comments and a global section. Its components come from its form
// definition (port/), which fills the symmetry list from SymmetryItems.

#include <cstdint>
#include <string>

#include "general/GenFileTypes.h"
#include "general/Serializers.h"
#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvCheckBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvGroupBox;
class TAdvLabel;
class TAdvRadioButton;

// The symmetry list: item 0 is no symmetry, items 1 to 12 the formula
// language's symmetry keywords as they are written in an entry's header.
extern const char* const SymmetryItems[13];

// The text for the parentheses of a new entry's header: for a formula the
// symmetry keyword of item SymmetryIndex (1 to 12), for a coloring
// algorithm "INSIDE" or "OUTSIDE"; empty otherwise (no symmetry, both
// sides, any other file type).
std::string NewFormulaSuffix(TFileTypeId FileType, int32_t SymmetryIndex, bool Inside, bool Outside);

class TNewFormulaForm : public TForm, public ISerialize {
public:
  explicit TNewFormulaForm(TComponent* Owner);
  // Stores the placement and settings while the components still exist.
  ~TNewFormulaForm() override;

  TFileTypeId GetFileType() const { return FFileType; }
  // A different type is stored and the controls follow it: the radio
  // buttons only for fiColoring, the symmetry list only for fiFormula.
  void SetFileType(TFileTypeId Type);

  // The results, set by OK.
  bool GetInsertComments() const { return FInsertComments; }
  bool GetGlobalSection() const { return FGlobalSection; }
  const std::string& GetTitle() const { return FTitle; }
  const std::string& GetSuffix() const { return FSuffix; }

  // "InsertComments" and "GlobalSection" (both true by default) in the
  // window's settings.
  void Serialize(TSettingSerializer* Serializer) override;

  // Handlers (bound by the form definition).
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void OkButtonClick(TObject* Sender);
  // OK with an empty title warns, puts the focus on the title and refuses.
  void FormCloseQuery(TObject* Sender, bool& CanClose);

  // The components, in the order the definition makes them.
  TAdvLabel* TitleLabel = nullptr;
  TAdvLabel* SymmetryLabel = nullptr;
  TAdvEdit* TitleInput = nullptr;
  TAdvComboBox* SymmetryInput = nullptr;
  TAdvGroupBox* ColoringGroup = nullptr;
  TAdvRadioButton* InsideRadio = nullptr;
  TAdvRadioButton* OutsideRadio = nullptr;
  TAdvRadioButton* BothRadio = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvCheckBox* CommentsCheck = nullptr;
  TAdvCheckBox* GlobalCheck = nullptr;

private:
  void UpdateControls();

  bool FInsertComments = false;
  bool FGlobalSection = false;
  TFileTypeId FFileType = fiFractal;
  std::string FTitle;
  std::string FSuffix;
};
