/*
 * Builds the rows of controls through which a panel edits formula parameters, with one row class
 * per kind of parameter and one row serving a whole selection of formulas. CreateControls makes
 * the controls and, in the value rows, binds an adapter; SetParams takes the parameters, sets
 * captions, widths and visibility and feeds the values to the adapter; SetPosition then places the
 * row vertically. Plug-in and image rows share two popup menus, created on first use, which find
 * their row through the owner of the control they popped up on. A chosen plug-in does not go
 * straight into the parameter: a loader carries it to the panel by a posted message, and its
 * Execute later applies the class to the selected formulas.
 */
#include "ui/UiFormulaInterfaceEditors.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "compiler/CompErrors.h"
#include "compiler/CompImages.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "engine/FracPreview.h"
#include "entries/CompEntries.h"
#include "fractal/FracAbstractFormula.h"
#include "fractal/FracParameters.h"
#include "general/GenClassesBitmaps.h"
#include "general/GenFileTypes.h"
#include "general/GenUtils.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "ui/AnimCtrls.h"
#include "ui/FormBrowse.h"
#include "ui/FormColor.h"
#include "ui/FormMain.h"
#include "ui/UiClipboard.h"
#include "ui/UiFracManager.h"
#include "ui/UiHelp.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiParReader.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"
#include "ui/UiSetup.h"

// The position in this table becomes the position in the combo box: item 0 is sin, item 14 is sqr
// and item 28 is round. Reordering the names would change which function a stored value shows, and
// the count 29 is repeated in TFuncInterface::CreateControls.
const char* const FormulaFunctionNames[29] = {"sin",   "sinh", "asin",  "asinh", "cos",   "cosh",   "acos",  "acosh",
                                              "tan",   "tanh", "atan",  "atanh", "cotan", "cotanh", "sqr",   "sqrt",
                                              "log",   "exp",  "abs",   "cabs",  "conj",  "flip",   "ident", "zero",
                                              "recip", "ceil", "floor", "trunc", "round"};

// As with the function names, the order gives the item index, from 0 for Normal to 18 for Blue.
// The count 19 is used twice in TColorFuncInterface::CreateControls, as the number of items and as
// the drop-down length.
const char* const FormulaBlendNames[19] = {"Normal",       "Multiply", "Screen",    "Overlay",    "Soft Light",
                                           "Hard Light",   "Darken",   "Lighten",   "Difference", "Hue",
                                           "Saturation",   "Color",    "Luminance", "Addition",   "Subtraction",
                                           "HSL Addition", "Red",      "Green",     "Blue"};

namespace {

// Holding both the left and the right edge makes a control stretch when the panel gets wider,
// without another SetParams.
const TAnchors RowAnchors{akLeft, akTop, akRight};

// The time after the last keystroke before typed text is taken.
int32_t ToolInputDelay() {
  TUIConfigManager* Manager = GetUIConfigManager();
  // Without a configuration manager the delay is 0, so the editors can still be created.
  return Manager != nullptr ? Manager->GetGeneralConfig()->ToolInputDelay : 0;
}

// Names must hold at least Count entries, since no end marker is looked for. The list is built
// first and handed to the box in a single Assign.
void FillComboBox(TAnimationComboBox* ComboBox, const char* const* Names, int32_t Count) {
  TStringList List;
  for (int32_t I = 0; I < Count; ++I) List.Add(Names[I]);
  ComboBox->GetItems().Assign(List);
}

}  // namespace

// --- label, edit and combo box rows -------------------------------------------------

void TLabelInterface::CreateControls() { Label = CreateLabel(); }

// The base call comes first because the caption is then read through Current(), which depends on
// the parameters just handed over.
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
  // The delay is read once, when the edit is created; SetParams does not refresh it.
  Edit->SetDelay(ToolInputDelay());
}

void TEditInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TLabelInterface::SetPosition(Top, TabOrder);
  Edit->SetTop(Top);
  // The label sits 3 scaled pixels lower than the edit, so that its text lines up with the text
  // inside the frame.
  Label->SetTop(Top + ScaleDpiValue(3, GetPanel()));
  Edit->SetTabOrder(TabOrder);
}

void TEditInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TLabelInterface::SetParams(Params, High, Indent);
  Edit->SetLeft(ValueLeft());
  Edit->SetWidth(ValueWidth());
  Edit->SetHelpText(Current()->GetInfo()->GetHint());
  // Visibility is set here, in the shared part, so the derived rows may return early for a hidden
  // parameter and still have their edit hidden.
  Edit->SetVisible(Current()->GetVisible());
}

void TComboBoxInterface::CreateControls() {
  TLabelInterface::CreateControls();
  ComboBox = new TAnimationComboBox(this);
  ComboBox->SetParent(GetPanel());
  ComboBox->SetAnchors(RowAnchors);
  ComboBox->SetStyle(csDropDownList);
  // Longer lists scroll after 15 entries; a derived row may set another count after this call, as
  // the blend row does.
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
  // With ValueLeft() at 100, ValueWidth() at 80 and no scaling, the box starts at 97 and is 86
  // wide, so it covers 97 to 183 around a column of 100 to 180.
  ComboBox->SetLeft(ValueLeft() - Margin);
  ComboBox->SetWidth(ValueWidth() + 2 * Margin);
  ComboBox->SetHelpText(Current()->GetInfo()->GetHint());
  ComboBox->SetVisible(Current()->GetVisible());
}

// --- by kind ---------------------------------------------------------------------------

void TIntInterface::CreateControls() {
  TEditInterface::CreateControls();
  // The adapter is given the edit and the label, so the base call that creates both must come
  // first. It is made once per row, and SetParams feeds it new values.
  NewOrdinalAdapter(FAdapter, Edit, Label);
  BindAdapter(FAdapter);
}

// The base class does the layout, then the loop hands the adapter one value for each successful
// Next(), reading Current() afresh in each pass. The casts rely on this row being used for integer
// parameters alone, as nothing checks the type.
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
  // The visibility is tested before the walk, so a hidden row adds no values to its adapter; its
  // edit has already been hidden by the base call.
  if (!Current()->GetVisible()) return;
  while (Next()) FAdapter->AddValue(static_cast<TFloatParam*>(Current())->GetTypedValue(), ValueFlags());
}

// The box stays empty here, because the names belong to the parameter's info and are known first
// in SetParams.
void TIntEnumInterface::CreateControls() {
  TComboBoxInterface::CreateControls();
  NewOrdinalAdapter(FAdapter, ComboBox, Label);
  BindAdapter(FAdapter);
}

void TIntEnumInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TComboBoxInterface::SetParams(Params, High, Indent);
  if (!Current()->GetVisible()) return;
  // The names are taken from the current parameter and put into the box before the values are
  // added, since the adapter shows the values through the items of that box.
  const TStringList& Names = static_cast<TIntParamInfo*>(Current()->GetInfo())->GetEnum();
  // Unchanged names keep the items (and the box's list) as they are.
  if (ComboBox->GetItems().Strings() != Names.Strings()) ComboBox->GetItems().Assign(Names);
  while (Next()) FAdapter->AddValue(static_cast<TIntParam*>(Current())->GetTypedValue(), ValueFlags(), 0);
}

// Common part of the function and blend rows. Their item lists are fixed, so the derived classes
// fill the box once after this call, and SetParams deals with values alone.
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
  // The count must equal the length of the table: a larger one would read past its end, a smaller
  // one would leave functions out of the list.
  FillComboBox(ComboBox, FormulaFunctionNames, 29);
}

void TColorFuncInterface::CreateControls() {
  TAbstractFuncInterface::CreateControls();
  FillComboBox(ComboBox, FormulaBlendNames, 19);
  // Replaces the 15 set by the combo box row, so that the whole list of blend names drops down
  // without scrolling.
  ComboBox->SetDropDownCount(19);
}

void TBoolInterface::CreateControls() {
  CheckBox = new TAnimationCheckBox(this);
  CheckBox->SetParent(GetPanel());
  CheckBox->SetAnchors(RowAnchors);
  // The check box carries its own caption, so this row creates no label and the adapter gets a
  // null one.
  NewOrdinalAdapter(FAdapter, CheckBox, nullptr);
  BindAdapter(FAdapter);
}

void TBoolInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  CheckBox->SetTop(Top);
  CheckBox->SetTabOrder(TabOrder);
}

void TBoolInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TParamInterface::SetParams(Params, High, Indent);
  // Caption and values are left alone for a hidden parameter, but the lines after this block run
  // in both cases; otherwise a check box shown earlier would stay on the panel.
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
  // The casts give both list elements the same type. Without them the braced list would hold two
  // different pointer types and the loop would not compile.
  for (TAnimationComplexEdit* Edit :
       {static_cast<TAnimationComplexEdit*>(RealEdit), static_cast<TAnimationComplexEdit*>(ImagEdit)}) {
    Edit->SetParent(GetPanel());
    Edit->SetAnchors(RowAnchors);
    Edit->SetDelay(ToolInputDelay());
  }
  // One adapter serves both edits, so a complex value is added as a whole and not as two separate
  // numbers.
  NewComplexAdapter(FAdapter, RealEdit, ImagEdit, RealLabel, ImagLabel);
  BindAdapter(FAdapter);
}

void TComplexInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TParamInterface::SetPosition(Top, TabOrder);
  const int32_t LabelOffset = ScaleDpiValue(3, GetPanel());
  RealEdit->SetTop(Top);
  RealLabel->SetTop(Top + LabelOffset);
  // The imaginary part takes a second line, 24 scaled pixels down. With Top at 100 and no scaling
  // the edits stand at 100 and 124 and their labels at 103 and 127.
  ImagEdit->SetTop(Top + ScaleDpiValue(24, GetPanel()));
  ImagLabel->SetTop(ImagEdit->GetTop() + LabelOffset);
  RealEdit->SetTabOrder(TabOrder);
  // This row takes up two tab positions, TabOrder and TabOrder + 1, so that Tab goes from the real
  // to the imaginary part.
  ImagEdit->SetTabOrder(TabOrder + 1);
}

void TComplexInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TParamInterface::SetParams(Params, High, Indent);
  // The parameter is kept before Next() starts to move Current(), so the captions, hint and
  // visibility below come from one and the same parameter.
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
  // The row answers the selector's event itself and passes the selector on to EditSelectorColor,
  // which does the editing.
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
  // There is no early return here as in the edit rows: the base class knows nothing of the
  // selector, so its place and visibility must be set below for a hidden parameter too.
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
  // An ampersand in a heading is then drawn as a character and not taken as the mark of a shortcut
  // key; the same goes for the text below.
  CaptionLabel->SetShowAccelChar(false);
  TextLabel = new TAdvLabel(this);
  TextLabel->SetParent(GetPanel());
  TextLabel->SetShowAccelChar(false);
  // Together with word wrap this makes the label's height follow its text at a given width, and
  // GetHeight builds on that height.
  TextLabel->SetAutoSize(true);
  TextLabel->SetWordWrap(true);
  Bevel = new TBevel(this);
  Bevel->SetParent(GetPanel());
  Bevel->SetHeight(ScaleDpiValue(5, GetPanel()));
  Bevel->SetAnchors(RowAnchors);
  // Of the bevel's 5 pixels just the top edge is drawn, which gives the line beside the caption.
  Bevel->SetShape(bsTopLine);
  if (THeadingPopupMenuHandler* Handler = GetHeadingPopupMenuHandler()) CaptionLabel->SetPopupMenu(Handler->GetMenu());
  // The panel's font is assigned before the bold style is set, because Assign would overwrite the
  // style.
  CaptionLabel->GetFont().Assign(GetPanel()->GetFont());
  CaptionLabel->GetFont().SetStyle(fsBold);
}

// Adds up the parts that are showing. Unscaled, a caption with a 30-pixel text gives 20 + 10 + 30
// = 60, the text alone 40, and neither of them 0. The caption's visibility is set in SetParams and
// the text's in SetPosition, so the result is current only after both have run.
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
  // Below a caption the text starts 20 pixels down; a heading without a name has no caption line,
  // so its text moves up to 2.
  TextLabel->SetTop(Top + ScaleDpiValue(Info->IsNamedHeading() ? 20 : 2, Panel));
  auto* Heading = static_cast<TExpandingParam*>(Current());
  // The text shows only while the heading is visible, unfolded and has a text. This is decided
  // here and not in SetParams, so folding or unfolding takes effect with the next SetPosition.
  TextLabel->SetVisible(Heading->GetVisible() && Heading->GetExpanded() && !Info->GetText().empty());
}

void THeadingInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TParamInterface::SetParams(Params, High, Indent);
  TFormulaInterface* Panel = GetPanel();
  TParam* Param = Current();
  auto* Info = static_cast<THeadingParamInfo*>(Param->GetInfo());
  TAdvSpeedButton* FoldButton = GetFoldButton();
  // For a hidden heading the captions and sizes keep their old values; the visibility flags after
  // this block are updated in either case.
  if (Param->GetVisible()) {
    FoldButton->SetLeft(LabelLeft() - ScaleDpiValue(4, Panel));
    CaptionLabel->SetCaption(Info->GetCaption());
    CaptionLabel->SetEnabled(Param->GetEnabled());
    CaptionLabel->SetLeft(FoldButton->GetLeft() + FoldButton->GetWidth() + ScaleDpiValue(2, Panel));
    // The one-pixel bitmap is there for its canvas, on which the caption is measured in the
    // label's own bold font.
    TBitmap Measure;
    Measure.SetSize(1, 1);
    Measure.GetCanvas().GetFont().Assign(CaptionLabel->GetFont());
    // A caption that measures 90 pixels gives an unscaled label width of 98; the spare 8 pixels
    // also keep the line clear of the text.
    CaptionLabel->SetWidth(ScaleDpiValue(8, Panel) + Measure.GetCanvas().TextWidth(Info->GetCaption()));
    // The line runs from the caption to the right edge.
    Bevel->SetLeft(CaptionLabel->GetLeft() + CaptionLabel->GetWidth());
    // With a client width of 300 and the line starting at 120, it is 300 - 120 - 4 = 176 wide,
    // leaving a margin of 4 on the right.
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
  // A heading without a name has nothing to click: fold button, caption and line disappear
  // together, as the two lines further down copy this button's state.
  FoldButton->SetVisible(Param->GetVisible() && Info->IsNamedHeading());
  FoldButton->SetEnabled(Param->GetEnabled());
  CaptionLabel->SetVisible(FoldButton->GetVisible());
  Bevel->SetVisible(FoldButton->GetVisible());
}

// --- plug-ins ----------------------------------------------------------------------

namespace {

// Both handlers are null until a row first asks for them, and null again after
// FreeFormulaEditorMenus. Code that must not create one tests these pointers and does not call the
// getters.
TClassPopupMenuHandler* ClassMenuHandler = nullptr;
TImagePopupMenuHandler* ImageMenuHandler = nullptr;
// The loader no window took; the next TakeUnpostedClassParamLoader hands it over.
std::unique_ptr<TClassParamLoader> UnpostedLoader;

// Gives null both for a null pointer and for a parameter of another kind, so ApplyTo handles the
// two cases with one test.
TClassParam* AsClassParam(TParam* Param) { return dynamic_cast<TClassParam*>(Param); }

// Body as one update of the documents that own Params (InValuesUpdate).
template <class F>
void InUpdate(const std::vector<TParam*>& Params, const std::string& Caption, F&& Body) {
  std::vector<IAnimationController*> Owners;
  // One entry is added per parameter, so an owner appears several times if several of the
  // parameters belong to it.
  for (TParam* Param : Params) Owners.push_back(Param->GetController());
  InValuesUpdate(Owners, Caption, Body);
}

// Body as one update of the documents that own Slots.
template <class F>
void InUpdate(const TFormulaRefList& Slots, const std::string& Caption, F&& Body) {
  // The same for a list of formulas, used by the loader, which holds a path and no parameter
  // pointers.
  std::vector<IAnimationController*> Owners;
  for (int32_t I = 0; I < Slots.GetCount(); ++I) Owners.push_back(Slots.GetItem(I)->GetController());
  InValuesUpdate(Owners, Caption, Body);
}

// The loader's own post; it is freed by the panel or by the taker.
void NewClassParamLoader(TFormulaInterface* Panel, TParam* Param, const std::string& FileName,
                         const std::string& EntryName) {
  // The loader starts out owned here, so it is freed if anything throws before it has been handed
  // on.
  auto Loader = std::make_unique<TClassParamLoader>(Panel, Param, FileName, EntryName);
  // The message carries a bare pointer, so ownership may leave Loader only once the post has
  // succeeded. A result of 0 means that no message is on its way, and the loader is parked below.
  if (PostControlMessage(Panel, WM_APP + 1, 0, reinterpret_cast<LPARAM>(Loader.get())) != 0) {
    // Set while Loader still points to the object; after release() the pointer is null and the
    // receiver of the message owns the loader.
    Loader->Posted = true;
    (void)Loader.release();
    return;
  }
  // There is room for one parked loader: a second one replaces the first and frees it without
  // running it.
  UnpostedLoader = std::move(Loader);
}

}  // namespace

// Returns a reference to a static function object, so a caller can assign another browser and
// BrowseClick will use it from then on. FileName and EntryName go in as the current selection and
// come back as the chosen one.
TClassBrowseFunction& FormulaClassBrowser() {
  static TClassBrowseFunction Browser = [](const TFileType* FileType, std::string& FileName, std::string& EntryName,
                                           const std::string& BaseClass, std::shared_ptr<IPreviewContext> Context) {
    return BrowseForReplacement(FileType, FileName, EntryName, BaseClass, false, std::move(Context));
  };
  return Browser;
}

// Moving out empties the slot, so the caller becomes the owner and a second call gives null until
// another loader has been parked.
std::unique_ptr<TClassParamLoader> TakeUnpostedClassParamLoader() { return std::move(UnpostedLoader); }

TClassPopupMenuHandler* GetClassPopupMenuHandler() {
  // The handler has no owner component to free it, so FreeFormulaEditorMenus must do so. A call
  // after that would create a new one.
  if (ClassMenuHandler == nullptr) ClassMenuHandler = new TClassPopupMenuHandler(nullptr);
  return ClassMenuHandler;
}

TImagePopupMenuHandler* GetImagePopupMenuHandler() {
  if (ImageMenuHandler == nullptr) ImageMenuHandler = new TImagePopupMenuHandler(nullptr);
  return ImageMenuHandler;
}

// Each pointer is set to null before its handler is deleted, so a row destroyed meanwhile or later
// finds null and leaves the menu alone. A parked loader is dropped without being executed.
void FreeFormulaEditorMenus() {
  delete std::exchange(ClassMenuHandler, nullptr);
  delete std::exchange(ImageMenuHandler, nullptr);
  UnpostedLoader.reset();
}

namespace {

// The shared menu's popup control may be one of the editor's buttons, whose
// free notification to the menu the button's own menu link drops when the
// button goes: the editor lets go of the menu first.
void ForgetPopupControl(TPopupMenu* Menu, TComponent* Editor) {
  // Comparing the owner limits this to the row that is going away; a menu last opened on another
  // row keeps its popup control.
  if (Menu != nullptr && Menu->GetPopupComponent() != nullptr && Menu->GetPopupComponent()->GetOwner() == Editor)
    Menu->SetPopupComponent(nullptr);
}

}  // namespace

TClassInterface::~TClassInterface() {
  // The pointer is tested directly because GetClassPopupMenuHandler would create a new handler
  // during shutdown if the old one were already gone.
  if (ClassMenuHandler != nullptr) ForgetPopupControl(ClassMenuHandler->GetMenu(), this);
}

void TClassInterface::CreateControls() {
  TLabelInterface::CreateControls();
  TFormulaInterface* Panel = GetPanel();
  TClassPopupMenuHandler* Handler = GetClassPopupMenuHandler();
  CreateFoldButton();
  BrowseButton = CreateButton();
  BrowseButton->SetAnchors(TAnchors{akTop, akRight});
  BrowseButton->SetHint("Browse");
  BrowseButton->SetImageIndex(2);
  // The menu is shared by the plug-in rows, so nothing specific to this row may be stored in it;
  // its handler looks the row up when an item is clicked.
  BrowseButton->SetMenu(Handler->GetMenu());
  BrowseButton->OnClick = TNotifyEvent(this, &TClassInterface::BrowseClick);
  BrowseButton->SetHelpContext(1054);
  HelpButton = CreateButton();
  HelpButton->SetAnchors(TAnchors{akTop, akRight});
  HelpButton->SetHint("Help");
  HelpButton->SetImageIndex(34);
  HelpButton->OnClick = TNotifyEvent(this, &TClassInterface::HelpClick);
  HelpButton->SetHelpContext(1055);
  ClassLabel = new TAdvLabel(this);
  ClassLabel->SetParent(Panel);
  ClassLabel->SetAnchors(RowAnchors);
  ClassLabel->GetFont().SetStyle(TFontStyles{fsBold});
  ClassLabel->SetShowHint(true);
  // A title too long for the space beside the buttons ends in an ellipsis.
  ClassLabel->SetClipStyle(csEndEllipsis);
}

void TClassInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TParamInterface::SetPosition(Top, TabOrder);
  TFormulaInterface* Panel = GetPanel();
  Label->SetTop(Top + ScaleDpiValue(6, Panel));
  ClassLabel->SetTop(Label->GetTop());
  BrowseButton->SetTop(Top);
  HelpButton->SetTop(Top);
  GetFoldButton()->SetTop(Label->GetTop() - ScaleDpiValue(1, Panel));
}

void TClassInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TLabelInterface::SetParams(Params, High, Indent);
  TFormulaInterface* Panel = GetPanel();
  auto* Param = static_cast<TClassParam*>(Current());
  TAbstractClassDeclaration* Class = Param->GetClass();
  // Stays false for a mixed selection, since different classes have no common set of
  // sub-parameters to unfold.
  bool ShowFold = false;
  if (ClassParamsDiffer(Params, High)) {
    ClassLabel->SetCaption("(Multiple selected)");
    ClassLabel->SetHint("");
  } else {
    ClassLabel->SetCaption(Class != nullptr ? Class->GetTitle() : "");
    ClassLabel->SetHint(Class != nullptr ? DescribeEntry(Class->GetFileName(), Class->GetName(), ekClass, edaNormalUser)
                                         : "");
    // An arrow is offered only if the class has parameters of its own; a null list and an empty
    // one both count as none.
    ShowFold = Param->GetSubParams() != nullptr && Param->GetSubParams()->GetCount() > 0;
  }
  TAdvSpeedButton* FoldButton = GetFoldButton();
  FoldButton->SetVisible(ShowFold);
  ClassLabel->SetHelpText(Param->GetInfo()->GetHint());
  BrowseButton->SetLeft(Panel->GetClientWidth() - BrowseButton->GetWidth() - ScaleDpiValue(4, Panel));
  if (ShowFold) {
    // The arrow takes the place of the label's first 14 pixels.
    FoldButton->SetLeft(LabelLeft() - ScaleDpiValue(4, Panel));
    // The left edge moves and the width shrinks by the same amount, so the right edge stays put:
    // unscaled, a label at 10 with width 100 becomes one at 24 with width 86, still ending at 110.
    Label->SetLeft(Label->GetLeft() + ScaleDpiValue(14, Panel));
    Label->SetWidth(Label->GetWidth() - ScaleDpiValue(14, Panel));
  }
  // X marks where the buttons begin. Unscaled, with a client width of 300 and buttons 23 wide,
  // Browse stands at 273 and Help at 249, and X drops to 250. With ValueLeft() at 120 the class
  // label is then 250 - 120 - 4 = 126 wide and ends at 246. Without a help file X stays at 273 and
  // the label gains that space.
  int32_t X = BrowseButton->GetLeft();
  HelpButton->SetVisible(Param->HasHelpFile());
  if (HelpButton->GetVisible()) {
    HelpButton->SetLeft(X - HelpButton->GetWidth() - ScaleDpiValue(1, Panel));
    X -= HelpButton->GetWidth();
  }
  ClassLabel->SetLeft(ValueLeft());
  ClassLabel->SetWidth(X - ValueLeft() - ScaleDpiValue(4, Panel));
}

void TClassInterface::BrowseClick(TObject*) {
  TFormulaInterface* Panel = GetPanel();
  auto* Param = static_cast<TClassParam*>(Current());
  // Both strings stay empty if the parameter has no class, and the browser then opens without a
  // selection.
  std::string FileName, EntryName;
  if (TAbstractClassDeclaration* Class = Param->GetClass()) {
    FileName = Class->GetFileName();
    EntryName = Class->GetName();
  }
  const TFileType* ClassType = GetFileTypes().GetFileType(fiClass);
  // A class of a formula file: the browser starts without a selection.
  if (!ClassType->HasExtension(std::filesystem::path(FileName).extension().string())) {
    FileName.clear();
    EntryName.clear();
  }
  // Stays null if the panel has no preview context or no formulas; the browser is called all the
  // same. Otherwise the context is made for this parameter, named by its path in the first
  // formula.
  std::shared_ptr<IPreviewContext> Context;
  if (Panel->GetPreviewContext() != nullptr && Panel->GetFormulas().GetCount() > 0)
    Context = TPreviewContext::CreateForParameter(*Panel->GetPreviewContext(),
                                                  Panel->GetFormulas().GetItem(0)->GetParamPath(Param));
  // The declared class goes along as the base class for the choice. If the browser returns false,
  // the parameter keeps its plug-in and no loader is made.
  if (FormulaClassBrowser()(ClassType, FileName, EntryName, Param->GetInfo()->GetDeclaredClassName(), Context))
    NewClassParamLoader(Panel, Param, FileName, EntryName);
}

void TClassInterface::HelpClick(TObject*) {
  auto* Param = static_cast<TClassParam*>(Current());
  if (TAbstractClassDeclaration* Class = Param->GetClass())
    ShowFormulaHelp(Class->GetFileName(), Class->GetHelpFile(), Class->GetHelpTopic());
}

void TClassInterface::HistoryItemSelected(TFormulaHistoryItem* Item) {
  // A recently used plug-in takes the same route as a browsed one, just without the browser.
  NewClassParamLoader(GetPanel(), Current(), Item->FileName, Item->Entry);
}

TClassPopupMenuHandler::TClassPopupMenuHandler(TComponent* Owner) : TComponent(Owner), FMenu(new TPopupMenu(this)) {
  // Without a main form the menu simply has no images.
  if (TMainForm* Main = GetMainForm()) FMenu->SetImages(Main->MenuImages);
  FMenu->OnPopup = TNotifyEvent(this, &TClassPopupMenuHandler::MenuPopup);
  TMenuItem* Items = FMenu->GetItems();
  // Items are appended in the order of the calls, and MenuPopup addresses two of them by index:
  // Browse is 0, Recent 1, the separator 2, Copy 3 and Paste 4. An item inserted before Paste
  // means changing those indexes.
  auto Add = [&](const char* Caption, const char* Hint, void (TClassPopupMenuHandler::*Click)(TObject*),
                 int32_t Image) {
    Items->Add(NewImageMenuItem(Caption, Hint, Click != nullptr ? TNotifyEvent(this, Click) : TNotifyEvent(), 0,
                                Image));
  };
  Add("&Browse...", "Opens the browser to select a new plug-in for this parameter.",
      &TClassPopupMenuHandler::BrowseClick, 2);
  // This item has no click handler of its own, as it is the parent of the history entries that
  // MenuPopup fills in.
  Add("&Recent...", "Provides access to recently used plug-ins.", nullptr, -1);
  Items->Add(NewImageMenuItem("-", "", TNotifyEvent(), 0, -1));
  Add("&Copy", "Copies the plug-in and its parameters to the Clipboard.", &TClassPopupMenuHandler::CopyClick, 9);
  Add("&Paste", "Pastes the plug-in parameter information on the Clipboard to this parameter.",
      &TClassPopupMenuHandler::PasteClick, 10);
  Items->Add(NewImageMenuItem("-", "", TNotifyEvent(), 0, -1));
  Add("Re&set Plug-In", "Selects the default plug-in for this parameter.", &TClassPopupMenuHandler::ResetPlugInClick,
      -1);
  Add("Reset P&arameters", "Resets the parameters of the selected plug-in.",
      &TClassPopupMenuHandler::ResetParametersClick, 15);
  Items->Add(NewImageMenuItem("-", "", TNotifyEvent(), 0, -1));
  Add("&Edit", "Opens the selected plug-in class in the formula editor.", &TClassPopupMenuHandler::EditClick, 59);
}

// The menu knows the control it popped up on, and that control's owner is the row. The result is
// null if there is no popup control or it belongs to something else, so each handler tests it
// first.
TClassInterface* TClassPopupMenuHandler::Editor() const {
  TComponent* Control = FMenu->GetPopupComponent();
  return Control != nullptr ? dynamic_cast<TClassInterface*>(Control->GetOwner()) : nullptr;
}

void TClassPopupMenuHandler::MenuPopup(TObject*) {
  TClassInterface* Target = Editor();
  if (Target == nullptr) return;
  // The submenu is filled anew at each popup, since both the history and the declared class of the
  // row may differ from the last time.
  TMenuItem* Recent = FMenu->GetItems()->GetItem(1);
  if (TFileHistoryManager* History = GetFileHistoryManager())
    if (TFormulaHistoryList* Classes = History->GetFormulaHistory(fiClass))
      Classes->FillMenu(Recent, Target,
                        static_cast<TClassParam*>(Target->Current())->GetInfo()->GetDeclaredClassName());
  TClipboardManager* Clipboard = GetClipboardManager();
  // Paste is enabled only for the format that CopyClick puts on the Clipboard, so other text
  // cannot reach PasteClick through this item.
  FMenu->GetItems()->GetItem(4)->SetEnabled(Clipboard != nullptr && Clipboard->GetFormat() == cfPluginParam);
}

void TClassPopupMenuHandler::BrowseClick(TObject*) {
  // Clicking the button itself keeps menu and button on one path through
  // TClassInterface::BrowseClick.
  if (TClassInterface* Target = Editor()) Target->BrowseButton->Click();
}

void TClassPopupMenuHandler::CopyClick(TObject*) {
  TClassInterface* Target = Editor();
  if (Target == nullptr || Target->GetPanel()->GetFormulas().GetCount() == 0) return;
  TParWriter Writer;
  // With several formulas selected, the plug-in is written from the first one.
  Target->GetPanel()->GetFormulas().GetItem(0)->WritePlugInPar(Writer, static_cast<TClassParam*>(Target->Current()));
  Writer.Finish();
  // The format given here is the one MenuPopup looks for when it enables Paste.
  GetClipboardManager()->CopyText(Writer.GetAsEntry("Clipboard", ecUncompressed), cfPluginParam);
}

void TClassPopupMenuHandler::PasteClick(TObject*) {
  TClassInterface* Target = Editor();
  if (Target == nullptr) return;
  const TFormulaRefList& Slots = Target->GetPanel()->GetFormulas();
  const std::vector<TParam*>& Params = Target->GetParams();
  InUpdate(Params, "Paste " + Target->Current()->GetInfo()->GetCaption(), [&] {
    const int32_t Count = std::min(Slots.GetCount(), static_cast<int32_t>(Params.size()));
    for (int32_t I = 0; I < Count; ++I) {
      // A new reader is made for each formula, so that each one reads the Clipboard text from its
      // beginning.
      auto Reader = TInteractiveParReaderBase::CreateFromClipboard<TInteractiveParReader>();
      Slots.GetItem(I)->ReadPlugInPar(*Reader, static_cast<TClassParam*>(Params[size_t(I)]));
      // Warnings are shown after the last formula, so the user sees them once and not once per
      // formula.
      if (I == Count - 1) Reader->ShowLoadWarnings();
    }
  });
}

void TClassPopupMenuHandler::ResetPlugInClick(TObject*) {
  TClassInterface* Target = Editor();
  if (Target == nullptr) return;
  // The resets run inside a single update with one caption, however many formulas are selected.
  InUpdate(Target->GetParams(), "Reset Plug-In", [&] {
    for (TParam* Param : Target->GetParams()) Param->ResetToDefault();
  });
}

void TClassPopupMenuHandler::ResetParametersClick(TObject*) {
  TClassInterface* Target = Editor();
  if (Target == nullptr) return;
  const TFormulaRefList& Slots = Target->GetPanel()->GetFormulas();
  const std::vector<TParam*>& Params = Target->GetParams();
  InUpdate(Params, "", [&] {
    const int32_t Count = std::min(Slots.GetCount(), static_cast<int32_t>(Params.size()));
    // Just the sub-parameters go back to their defaults; the choice of the plug-in itself stays.
    for (int32_t I = 0; I < Count; ++I)
      Slots.GetItem(I)->ResetParameters(static_cast<TClassParam*>(Params[size_t(I)])->GetSubParams());
  });
}

void TClassPopupMenuHandler::EditClick(TObject*) {
  TClassInterface* Target = Editor();
  if (Target == nullptr) return;
  TAbstractClassDeclaration* Class = static_cast<TClassParam*>(Target->Current())->GetClass();
  if (Class == nullptr) return;
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  // The library operations are replaceable functions that may be unset, so each is tested before
  // it is called.
  if (!Library.OpenEditWindow) return;
  TCustomForm* EditWindow = Library.OpenEditWindow(Class->GetFileName());
  // The entry is looked up by its heading in the file, so a class named Foo is sought as "class
  // Foo".
  if (EditWindow != nullptr && Library.GoToEntry) Library.GoToEntry(EditWindow, "class " + Class->GetName());
}

// --- images ------------------------------------------------------------------------

TImageInterface::TImageInterface(TFormulaInterface* Panel)
    : TLabelInterface(Panel), PreviewBitmap(std::make_unique<TBackingBitmap>()) {}

TImageInterface::~TImageInterface() {
  if (ImageMenuHandler != nullptr) ForgetPopupControl(ImageMenuHandler->GetMenu(), this);
}

// The preview panel sets the height of the row, and SetParams resizes it to fit the image, so the
// height has to be asked for after SetParams.
int32_t TImageInterface::GetHeight() { return ScaleDpiValue(6, GetPanel()) + PreviewPanel->GetHeight(); }

void TImageInterface::CreateControls() {
  TLabelInterface::CreateControls();
  TImagePopupMenuHandler* Handler = GetImagePopupMenuHandler();
  OpenButton = CreateButton();
  OpenButton->SetAnchors(TAnchors{akTop, akRight});
  OpenButton->SetHint("Open Image");
  OpenButton->SetImageIndex(1);
  OpenButton->SetMenu(Handler->GetMenu());
  OpenButton->OnClick = TNotifyEvent(this, &TImageInterface::OpenClick);
  OpenButton->SetHelpContext(1053);
  PreviewPanel = new TAdvPanel(this);
  PreviewPanel->SetParent(GetPanel());
  PreviewPanel->SetAnchors(TAnchors{akLeft, akTop});
  PreviewPanel->SetBorderStyle(bsSingle);
  PreviewPanel->SetBevelOuter(bvNone);
  PreviewPanel->SetPopupMenu(Handler->GetMenu());
  PreviewPanel->OnPaint = TNotifyEvent(this, &TImageInterface::PaintPreview);
  // A click on the preview does the same as the button, and both carry the same popup menu.
  PreviewPanel->OnClick = TNotifyEvent(this, &TImageInterface::OpenClick);
}

void TImageInterface::SetPosition(int32_t Top, int32_t TabOrder) {
  TParamInterface::SetPosition(Top, TabOrder);
  Label->SetTop(Top + ScaleDpiValue(6, GetPanel()));
  OpenButton->SetTop(Top);
  PreviewPanel->SetTop(Top);
}

void TImageInterface::SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) {
  TLabelInterface::SetParams(Params, High, Indent);
  TFormulaInterface* Panel = GetPanel();
  TParam* Param = Current();
  TSystemImageClass* Image = GetImageParamClass(Param);
  // Reset for each selection, as the loop below can only turn it on.
  Multiple = false;
  const std::string Name = Image != nullptr ? Image->GetImageFileName() : "";
  // High is the last index and is included. File names are compared without regard to case, and a
  // missing image counts as an empty name, so one formula with an image and one without give a
  // mixed selection.
  for (int32_t K = 0; K <= High; ++K) {
    TSystemImageClass* Other = GetImageParamClass(Params[size_t(K)]);
    if (!SameText(Other != nullptr ? Other->GetImageFileName() : "", Name)) {
      Multiple = true;
      break;
    }
  }
  OpenButton->SetLeft(Panel->GetClientWidth() - OpenButton->GetWidth() - ScaleDpiValue(4, Panel));
  OpenButton->SetEnabled(Param->GetEnabled());
  PreviewPanel->SetLeft(ValueLeft());
  PreviewPanel->SetHelpText(Param->GetInfo()->GetHint());
  PreviewPanel->SetEnabled(Param->GetEnabled());
  // Size used when there is no bitmap: 120 wide, while the height of 0 is raised to 32 at the end.
  int32_t W = ScaleDpiValue(120, Panel);
  int32_t H = 0;
  TBitmap* Bitmap = nullptr;
  if (Multiple || Image == nullptr || Image->IsEmpty()) {
    PreviewPanel->SetCaption(Multiple ? "(Multiple selected)" : "(None)");
    PreviewPanel->SetShowHint(false);
  } else {
    // The preview is made for the resolution of the panel's window, so none is requested before
    // that window exists.
    if (Panel->HandleAllocated()) Bitmap = Image->GetPreview(GetBackingDpi(Panel));
    if (Bitmap != nullptr) {
      // The bitmap is measured in pixels of the display, while the controls use the panel's units,
      // hence the conversion.
      W = FromBackingPixels(Panel, Bitmap->GetWidth());
      H = FromBackingPixels(Panel, Bitmap->GetHeight());
    }
    PreviewPanel->SetCaption("");
    PreviewPanel->SetHint(PathToDisplay(Image->GetImageFileName()));
    PreviewPanel->SetShowHint(true);
    PreviewPanel->Invalidate();
  }
  // PaintPreview draws from PreviewBitmap. Without a preview it gets a new, empty bitmap;
  // otherwise the picture of the previously selected formula would still be painted.
  if (Bitmap != nullptr)
    PreviewBitmap->Assign(Bitmap);
  else
    PreviewBitmap = std::make_unique<TBackingBitmap>();
  // The width and height set below are outer sizes, while the bitmap must fit the inside, so the
  // border is measured first and added again.
  const int32_t BorderWidth = PreviewPanel->GetWidth() - PreviewPanel->GetClientWidth();
  const int32_t BorderHeight = PreviewPanel->GetHeight() - PreviewPanel->GetClientHeight();
  // The width is limited by the space left of the button. Unscaled, with the panel at 120, a
  // border of 2 and W at 120, a button at 273 leaves 147, so the panel becomes 122 wide; a button
  // at 200 leaves 74 and gives 76. A height of 90 becomes 92, and 0 becomes 34.
  PreviewPanel->SetWidth(
      std::min(W, OpenButton->GetLeft() - ScaleDpiValue(4, Panel) - PreviewPanel->GetLeft() - BorderWidth) +
      BorderWidth);
  PreviewPanel->SetHeight(std::max(ScaleDpiValue(32, Panel), H) + BorderHeight);
}

void TImageInterface::PaintPreview(TObject*) {
  // Leaves the panel to its caption when there is no picture, and keeps the division by the
  // bitmap's width below from dividing by zero.
  if (PreviewBitmap->GetWidth() == 0 || PreviewBitmap->GetHeight() == 0) return;
  TCanvas& Canvas = PreviewPanel->GetCanvas();
  const int32_t Width = PreviewPanel->GetClientWidth();
  const int32_t Height = PreviewPanel->GetClientHeight();
  // A bitmap of exactly the client width is drawn pixel for pixel, which avoids the blur of
  // scaling.
  if (PreviewBitmap->GetWidth() == Width) {
    const int32_t Top = (Height - PreviewBitmap->GetHeight()) / 2;
    Canvas.Draw(0, Top, *PreviewBitmap);
  } else {
    // Keeps the proportions, multiplying before dividing so that integer rounding costs less than
    // a pixel. A 120 by 90 bitmap in a width of 74 gets a height of 6660 / 120 = 55, and in a
    // client height of 90 it starts at (90 - 55) / 2 = 17.
    const int32_t H = PreviewBitmap->GetHeight() * Width / PreviewBitmap->GetWidth();
    const int32_t Top = (Height - H) / 2;
    Canvas.StretchDraw(TRect(0, Top, Width, Top + H), *PreviewBitmap);
  }
}

void TImageInterface::OpenClick(TObject*) {
  const std::string Name = ExecuteImageOpenDialog("");
  // An empty name means that no image was chosen, and the parameters stay as they are.
  if (Name.empty()) return;
  InUpdate(GetParams(), "", [&] {
    // CreateImageParamReference is called in each pass, so that each selected parameter gets a
    // reference of its own.
    for (TParam* Param : GetParams()) static_cast<TClassParam*>(Param)->SetReference(CreateImageParamReference(Name));
  });
}

TImagePopupMenuHandler::TImagePopupMenuHandler(TComponent* Owner) : TComponent(Owner), FMenu(new TPopupMenu(this)) {
  if (TMainForm* Main = GetMainForm()) FMenu->SetImages(Main->MenuImages);
  TMenuItem* Open = NewImageMenuItem("Open Image...", "Opens a dialog to select an image on your computer.",
                                     TNotifyEvent(this, &TImagePopupMenuHandler::OpenClick), 0, 1);
  // Marks the item that matches a plain click on the button or the preview.
  Open->SetDefault(true);
  FMenu->GetItems()->Add(Open);
  FMenu->GetItems()->Add(NewImageMenuItem("Clear", "Removes any existing image selection.",
                                          TNotifyEvent(this, &TImagePopupMenuHandler::ClearClick), 0, -1));
}

TImageInterface* TImagePopupMenuHandler::Editor() const {
  TComponent* Control = FMenu->GetPopupComponent();
  return Control != nullptr ? dynamic_cast<TImageInterface*>(Control->GetOwner()) : nullptr;
}

void TImagePopupMenuHandler::OpenClick(TObject*) {
  if (TImageInterface* Target = Editor()) Target->OpenButton->Click();
}

void TImagePopupMenuHandler::ClearClick(TObject*) {
  if (TImageInterface* Target = Editor()) Target->Current()->ResetToDefault();
}

// --- the loader --------------------------------------------------------------------

TClassParamLoader::TClassParamLoader(TFormulaInterface* Panel, TParam* Param, const std::string& FileName,
                                     const std::string& EntryName)
    : EntryName(EntryName),
      FileName(FileName),
      BaseClassName(static_cast<TClassParam*>(Param)->GetInfo()->GetDeclaredClassName()),
      Panel(Panel),
      ParamPath(Panel->GetFormulas().GetCount() > 0 ? Panel->GetFormulas().GetItem(0)->GetParamPath(Param) : ""),
      Caption(EntryName) {}

// Works on the formulas the panel holds when this runs, which need not be those present when the
// loader was made. The parameter is therefore kept as a path, taken from the first formula in the
// constructor, and looked up again in each formula.
void TClassParamLoader::Execute() {
  const TFormulaRefList& Slots = Panel->GetFormulas();
  InUpdate(Slots, "", [&] {
    for (int32_t I = 0; I < Slots.GetCount(); ++I) {
      TAbstractFormula* Slot = Slots.GetItem(I);
      // Only compile errors lead to a second try. Another exception, or a failure of the second
      // try, leaves the loop, so the remaining formulas are not changed and the history gets no
      // entry.
      try {
        ApplyTo(Slot);
      } catch (const ECompileError&) {
        // The slot's own code may be stale: it compiles afresh and the class
        // is tried once more; a second failure is the user's to see.
        GetErrorManager()->SetSource(nullptr, "");
        Slot->Reload();
        // ApplyTo starts again from the path, so no parameter pointer from before Reload is used.
        ApplyTo(Slot);
      }
    }
  });
  // The history is written after the update has gone through, because Caption starts as the entry
  // name and becomes the class title in ApplyTo. The base class is stored too, and MenuPopup
  // passes the same kind of name when it fills the Recent menu.
  if (TFileHistoryManager* History = GetFileHistoryManager())
    if (TFormulaHistoryList* Classes = History->GetFormulaHistory(fiClass))
      Classes->Add(FileName, EntryName, Caption, BaseClassName);
}

void TClassParamLoader::ApplyTo(TAbstractFormula* Slot) {
  auto* Param = AsClassParam(Slot->FindParamByPath(ParamPath));
  // Reached if the formula has no parameter at this path or has one that is not a plug-in, which
  // can happen when the selected formulas differ.
  if (Param == nullptr) throw Exception("Cannot set plug-in parameter");
  std::unique_ptr<TClassParamReference> Reference = CreateClassParamReferenceReporting(FileName, EntryName);
  // Without a reference the parameter keeps its present class, and Caption is left unchanged.
  if (Reference == nullptr) return;
  // The class is fetched before the move, since Reference is null afterwards and could no longer
  // be asked for it.
  TAbstractClassDeclaration* Class = Reference->GetClass();
  Param->SetReference(std::move(Reference));
  Caption = Class->GetTitle();
}
