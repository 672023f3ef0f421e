#include "ui/UiFormulaInterfaceEditors.h"

#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "ui/AnimCtrls.h"
#include "ui/FormColor.h"
#include "ui/UiSetup.h"

const char* const FormulaFunctionNames[29] = {"sin",   "sinh", "asin",  "asinh", "cos",   "cosh",   "acos",  "acosh",
                                              "tan",   "tanh", "atan",  "atanh", "cotan", "cotanh", "sqr",   "sqrt",
                                              "log",   "exp",  "abs",   "cabs",  "conj",  "flip",   "ident", "zero",
                                              "recip", "ceil", "floor", "trunc", "round"};

const char* const FormulaBlendNames[19] = {"Normal",       "Multiply", "Screen",    "Overlay",    "Soft Light",
                                           "Hard Light",   "Darken",   "Lighten",   "Difference", "Hue",
                                           "Saturation",   "Color",    "Luminance", "Addition",   "Subtraction",
                                           "HSL Addition", "Red",      "Green",     "Blue"};

namespace {

const TAnchors RowAnchors{akLeft, akTop, akRight};

// The time after the last keystroke before typed text is taken.
int32_t ToolInputDelay() {
  TUIConfigManager* Manager = GetUIConfigManager();
  return Manager != nullptr ? Manager->GetGeneralConfig()->ToolInputDelay : 0;
}

void FillComboBox(TAnimationComboBox* ComboBox, const char* const* Names, int32_t Count) {
  TStringList List;
  for (int32_t I = 0; I < Count; ++I) List.Add(Names[I]);
  ComboBox->GetItems().Assign(List);
}

}  // namespace

// --- label, edit and combo box rows -------------------------------------------------

void TLabelInterface::CreateControls() { Label = CreateLabel(); }

void TLabelInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TParamInterface::SetParams(Params, High, Indent);
  Label->SetCaption(Current()->GetInfo()->GetCaption() + ":");
  PlaceLabel(Label);
}

void TEditInterface::CreateControls() {
  TLabelInterface::CreateControls();
  Edit = new TAnimationEdit(this);
  Edit->SetParent(GetPanel());
  Edit->SetAnchors(RowAnchors);
  Edit->SetDelay(ToolInputDelay());
}

void TEditInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TLabelInterface::SetPosition(Top, TabOrder);
  Edit->SetTop(Top);
  Label->SetTop(Top + ScaleDpiValue(3, GetPanel()));
  Edit->SetTabOrder(TabOrder);
}

void TEditInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TLabelInterface::SetParams(Params, High, Indent);
  Edit->SetLeft(ValueLeft());
  Edit->SetWidth(ValueWidth());
  Edit->SetHelpText(Current()->GetInfo()->GetHint());
  Edit->SetVisible(Current()->GetVisible());
}

void TComboBoxInterface::CreateControls() {
  TLabelInterface::CreateControls();
  ComboBox = new TAnimationComboBox(this);
  ComboBox->SetParent(GetPanel());
  ComboBox->SetAnchors(RowAnchors);
  ComboBox->SetStyle(csDropDownList);
  ComboBox->SetDropDownCount(15);
}

void TComboBoxInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TLabelInterface::SetPosition(Top, TabOrder);
  ComboBox->SetTop(Top);
  Label->SetTop(Top + ScaleDpiValue(3, GetPanel()));
  ComboBox->SetTabOrder(TabOrder);
}

void TComboBoxInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TLabelInterface::SetParams(Params, High, Indent);
  // The box's frame reaches 3 pixels beyond the editor column on each side.
  const int32_t Margin = ScaleDpiValue(3, GetPanel());
  ComboBox->SetLeft(ValueLeft() - Margin);
  ComboBox->SetWidth(ValueWidth() + 2 * Margin);
  ComboBox->SetHelpText(Current()->GetInfo()->GetHint());
  ComboBox->SetVisible(Current()->GetVisible());
}

// --- by kind ---------------------------------------------------------------------------

void TIntInterface::CreateControls() {
  TEditInterface::CreateControls();
  NewOrdinalAdapter(FAdapter, Edit, Label);
  BindAdapter(FAdapter);
}

void TIntInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TEditInterface::SetParams(Params, High, Indent);
  if (!Current()->GetVisible()) return;
  while (Next()) FAdapter->AddValue(static_cast<TIntParam*>(Current())->GetTypedValue(), ValueFlags(), 0);
}

void TFloatInterface::CreateControls() {
  TEditInterface::CreateControls();
  NewFloatAdapter(FAdapter, Edit, Label);
  BindAdapter(FAdapter);
}

void TFloatInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TEditInterface::SetParams(Params, High, Indent);
  if (!Current()->GetVisible()) return;
  while (Next()) FAdapter->AddValue(static_cast<TFloatParam*>(Current())->GetTypedValue(), ValueFlags());
}

void TIntEnumInterface::CreateControls() {
  TComboBoxInterface::CreateControls();
  NewOrdinalAdapter(FAdapter, ComboBox, Label);
  BindAdapter(FAdapter);
}

void TIntEnumInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TComboBoxInterface::SetParams(Params, High, Indent);
  if (!Current()->GetVisible()) return;
  const TStringList& Names = static_cast<TIntParamInfo*>(Current()->GetInfo())->GetEnum();
  // Unchanged names keep the items (and the box's list) as they are.
  if (ComboBox->GetItems().Strings() != Names.Strings()) ComboBox->GetItems().Assign(Names);
  while (Next()) FAdapter->AddValue(static_cast<TIntParam*>(Current())->GetTypedValue(), ValueFlags(), 0);
}

void TAbstractFuncInterface::CreateControls() {
  TComboBoxInterface::CreateControls();
  NewOrdinalAdapter(FAdapter, ComboBox, Label);
  BindAdapter(FAdapter);
}

void TAbstractFuncInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TComboBoxInterface::SetParams(Params, High, Indent);
  if (!Current()->GetVisible()) return;
  while (Next()) FAdapter->AddValue(static_cast<TFuncParam*>(Current())->GetTypedValue(), ValueFlags(), 0);
}

void TFuncInterface::CreateControls() {
  TAbstractFuncInterface::CreateControls();
  FillComboBox(ComboBox, FormulaFunctionNames, 29);
}

void TColorFuncInterface::CreateControls() {
  TAbstractFuncInterface::CreateControls();
  FillComboBox(ComboBox, FormulaBlendNames, 19);
  ComboBox->SetDropDownCount(19);
}

void TBoolInterface::CreateControls() {
  CheckBox = new TAnimationCheckBox(this);
  CheckBox->SetParent(GetPanel());
  CheckBox->SetAnchors(RowAnchors);
  NewOrdinalAdapter(FAdapter, CheckBox, nullptr);
  BindAdapter(FAdapter);
}

void TBoolInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  CheckBox->SetTop(Top);
  CheckBox->SetTabOrder(TabOrder);
}

void TBoolInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TParamInterface::SetParams(Params, High, Indent);
  if (Current()->GetVisible()) {
    CheckBox->SetCaption(Current()->GetInfo()->GetCaption());
    while (Next()) FAdapter->AddValue(static_cast<TBoolParam*>(Current())->GetTypedValue(), ValueFlags(), 0);
  }
  CheckBox->SetLeft(ValueLeft() - ScaleDpiValue(3, GetPanel()));
  CheckBox->SetWidth(ValueWidth());
  CheckBox->SetHelpText(Current()->GetInfo()->GetHint());
  CheckBox->SetVisible(Current()->GetVisible());
}

void TComplexInterface::CreateControls() {
  RealLabel = CreateLabel();
  ImagLabel = CreateLabel();
  RealEdit = new TAnimationRealEdit(this);
  ImagEdit = new TAnimationImagEdit(this);
  for (TAnimationComplexEdit* Edit :
       {static_cast<TAnimationComplexEdit*>(RealEdit), static_cast<TAnimationComplexEdit*>(ImagEdit)}) {
    Edit->SetParent(GetPanel());
    Edit->SetAnchors(RowAnchors);
    Edit->SetDelay(ToolInputDelay());
  }
  NewComplexAdapter(FAdapter, RealEdit, ImagEdit, RealLabel, ImagLabel);
  BindAdapter(FAdapter);
}

void TComplexInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TParamInterface::SetPosition(Top, TabOrder);
  const int32_t LabelOffset = ScaleDpiValue(3, GetPanel());
  RealEdit->SetTop(Top);
  RealLabel->SetTop(Top + LabelOffset);
  ImagEdit->SetTop(Top + ScaleDpiValue(24, GetPanel()));
  ImagLabel->SetTop(ImagEdit->GetTop() + LabelOffset);
  RealEdit->SetTabOrder(TabOrder);
  ImagEdit->SetTabOrder(TabOrder + 1);
}

void TComplexInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TParamInterface::SetParams(Params, High, Indent);
  TParam* Param = Current();
  if (Param->GetVisible()) {
    RealLabel->SetCaption(Param->GetInfo()->GetCaption() + " (Re):");
    ImagLabel->SetCaption(Param->GetInfo()->GetCaption() + " (Im):");
    while (Next()) FAdapter->AddValue(static_cast<TComplexParam*>(Current())->GetTypedValue(), ValueFlags());
  }
  PlaceLabel(RealLabel);
  PlaceLabel(ImagLabel);
  for (TAnimationComplexEdit* Edit :
       {static_cast<TAnimationComplexEdit*>(RealEdit), static_cast<TAnimationComplexEdit*>(ImagEdit)}) {
    Edit->SetLeft(ValueLeft());
    Edit->SetWidth(ValueWidth());
    Edit->SetHelpText(Param->GetInfo()->GetHint());
    Edit->SetVisible(Param->GetVisible());
  }
}

void TColorInterface::CreateControls() {
  TLabelInterface::CreateControls();
  ColorSelector = new TAnimationColorSelector(this);
  ColorSelector->SetParent(GetPanel());
  ColorSelector->SetAnchors(RowAnchors);
  ColorSelector->SetPreviewEnabled(false);
  ColorSelector->OnSelect = TNotifyEvent(this, &TColorInterface::ColorSelectorSelect);
  NewColorAdapter(FAdapter, ColorSelector, Label);
  BindAdapter(FAdapter);
}

void TColorInterface::ColorSelectorSelect(TObject*) { EditSelectorColor(ColorSelector, nullptr); }

void TColorInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TLabelInterface::SetPosition(Top, TabOrder);
  ColorSelector->SetTop(Top);
  Label->SetTop(Top + ScaleDpiValue(3, GetPanel()));
}

void TColorInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TLabelInterface::SetParams(Params, High, Indent);
  if (Current()->GetVisible())
    while (Next()) FAdapter->AddValue(static_cast<TColorParam*>(Current())->GetTypedValue(), ValueFlags());
  ColorSelector->SetLeft(ValueLeft());
  ColorSelector->SetWidth(ValueWidth());
  ColorSelector->SetHelpText(Current()->GetInfo()->GetHint());
  ColorSelector->SetVisible(Current()->GetVisible());
}

// --- headings ----------------------------------------------------------------------

void THeadingInterface::CreateControls() {
  CreateFoldButton();
  CaptionLabel = new TAdvLabel(this);
  CaptionLabel->SetParent(GetPanel());
  CaptionLabel->SetShowAccelChar(false);
  TextLabel = new TAdvLabel(this);
  TextLabel->SetParent(GetPanel());
  TextLabel->SetShowAccelChar(false);
  TextLabel->SetAutoSize(true);
  TextLabel->SetWordWrap(true);
  Bevel = new TBevel(this);
  Bevel->SetParent(GetPanel());
  Bevel->SetHeight(ScaleDpiValue(5, GetPanel()));
  Bevel->SetAnchors(RowAnchors);
  Bevel->SetShape(bsTopLine);
  if (THeadingPopupMenuHandler* Handler = GetHeadingPopupMenuHandler()) CaptionLabel->SetPopupMenu(Handler->GetMenu());
  CaptionLabel->GetFont().Assign(GetPanel()->GetFont());
  CaptionLabel->GetFont().SetStyle(fsBold);
}

int32_t THeadingInterface::GetHeight() {
  const TFormulaInterface* Panel = GetPanel();
  int32_t Height = CaptionLabel->GetVisible() ? ScaleDpiValue(20, const_cast<TFormulaInterface*>(Panel)) : 0;
  if (TextLabel->GetVisible())
    Height += ScaleDpiValue(10, const_cast<TFormulaInterface*>(Panel)) + TextLabel->GetHeight();
  return Height;
}

void THeadingInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TParamInterface::SetPosition(Top, TabOrder);
  TFormulaInterface* Panel = GetPanel();
  auto* Info = static_cast<THeadingParamInfo*>(Current()->GetInfo());
  GetFoldButton()->SetTop(Top + ScaleDpiValue(1, Panel));
  CaptionLabel->SetTop(Top + ScaleDpiValue(1, Panel));
  Bevel->SetTop(Top + ScaleDpiValue(8, Panel));
  TextLabel->SetTop(Top + ScaleDpiValue(Info->IsNamedHeading() ? 20 : 2, Panel));
  auto* Heading = static_cast<TExpandingParam*>(Current());
  TextLabel->SetVisible(Heading->GetVisible() && Heading->GetExpanded() && !Info->GetText().empty());
}

void THeadingInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TParamInterface::SetParams(Params, High, Indent);
  TFormulaInterface* Panel = GetPanel();
  TParam* Param = Current();
  auto* Info = static_cast<THeadingParamInfo*>(Param->GetInfo());
  TAdvSpeedButton* FoldButton = GetFoldButton();
  if (Param->GetVisible()) {
    FoldButton->SetLeft(LabelLeft() - ScaleDpiValue(4, Panel));
    CaptionLabel->SetCaption(Info->GetCaption());
    CaptionLabel->SetEnabled(Param->GetEnabled());
    CaptionLabel->SetLeft(FoldButton->GetLeft() + FoldButton->GetWidth() + ScaleDpiValue(2, Panel));
    TBitmap Measure;
    Measure.SetSize(1, 1);
    Measure.GetCanvas().GetFont().Assign(CaptionLabel->GetFont());
    CaptionLabel->SetWidth(ScaleDpiValue(8, Panel) + Measure.GetCanvas().TextWidth(Info->GetCaption()));
    // The line runs from the caption to the right edge.
    Bevel->SetLeft(CaptionLabel->GetLeft() + CaptionLabel->GetWidth());
    Bevel->SetWidth(Panel->GetClientWidth() - Bevel->GetLeft() - ScaleDpiValue(4, Panel));
    TextLabel->SetCaption(Info->GetText());
    TextLabel->SetEnabled(Param->GetEnabled());
    TextLabel->SetLeft(LabelLeft());
    TextLabel->SetWidth(Panel->GetClientWidth() - ScaleDpiValue(4, Panel) - TextLabel->GetLeft());
    // Off and on again: the height follows the new width.
    TextLabel->SetAutoSize(false);
    TextLabel->SetAutoSize(true);
  }
  CaptionLabel->SetHelpText(Info->GetHint());
  FoldButton->SetVisible(Param->GetVisible() && Info->IsNamedHeading());
  FoldButton->SetEnabled(Param->GetEnabled());
  CaptionLabel->SetVisible(FoldButton->GetVisible());
  Bevel->SetVisible(FoldButton->GetVisible());
}

// --- plug-ins and images (their label until their own editors exist) --------------

void TClassInterface::CreateControls() { TLabelInterface::CreateControls(); }

void TClassInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TLabelInterface::SetPosition(Top, TabOrder);
  Label->SetTop(Top + ScaleDpiValue(3, GetPanel()));
}

void TImageInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TLabelInterface::SetPosition(Top, TabOrder);
  Label->SetTop(Top + ScaleDpiValue(3, GetPanel()));
}
