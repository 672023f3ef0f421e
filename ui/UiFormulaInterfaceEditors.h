#pragma once
// The parameter editors by kind of the formula parameter panel (module
// UiFormulaInterface): a label in the label column and one or two
// animation-aware controls in the editor column, bound through one adapter
// to the animated values of every parameter of the row, or, for a heading,
// a caption line with a fold button and a text.
//
// The editors neither parse nor check values: the adapter writes an edit
// into every parameter's animated value, which keeps to the limits of the
// parameter's declaration.

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "ui/UiFileHistory.h"
#include "ui/UiFormulaInterface.h"

class TAdvLabel;
class TAnimationCheckBox;
class TAnimationColorSelector;
class TAnimationComboBox;
class TAnimationEdit;
class TAnimationImagEdit;
class TAnimationRealEdit;
class TAdvPanel;
class TBevel;
class TBitmap;
class TFileType;
class TFormulaHistoryItem;

// A label in the label column: the caption followed by ":".
class TLabelInterface : public TParamInterface {
public:
  void CreateControls() override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  TAdvLabel* Label = nullptr;

protected:
  using TParamInterface::TParamInterface;
};

// An edit over the editor column, taking typed text after the tools' input
// delay.
class TEditInterface : public TLabelInterface {
public:
  void CreateControls() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  TAnimationEdit* Edit = nullptr;

protected:
  using TLabelInterface::TLabelInterface;
};

// A drop-down list reaching 3 pixels beyond the editor column on each side.
class TComboBoxInterface : public TLabelInterface {
public:
  void CreateControls() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  TAnimationComboBox* ComboBox = nullptr;

protected:
  using TLabelInterface::TLabelInterface;
};

class TIntInterface : public TEditInterface {
public:
  explicit TIntInterface(TFormulaInterface* Panel) : TEditInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return 24; }
  void CreateControls() override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;

private:
  std::shared_ptr<IAnimationOrdinalAdapter> FAdapter;
};

class TFloatInterface : public TEditInterface {
public:
  explicit TFloatInterface(TFormulaInterface* Panel) : TEditInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return 24; }
  void CreateControls() override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;

private:
  std::shared_ptr<IAnimationFloatAdapter> FAdapter;
};

// An int with enumeration names: item i is the value i. The items are
// replaced only when they differ from the names.
class TIntEnumInterface : public TComboBoxInterface {
public:
  explicit TIntEnumInterface(TFormulaInterface* Panel) : TComboBoxInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return 24; }
  void CreateControls() override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;

private:
  std::shared_ptr<IAnimationOrdinalAdapter> FAdapter;
};

class TAbstractFuncInterface : public TComboBoxInterface {
public:
  static int32_t RowHeight(TFormulaInterface*) { return 24; }
  void CreateControls() override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;

protected:
  using TComboBoxInterface::TComboBoxInterface;

private:
  std::shared_ptr<IAnimationOrdinalAdapter> FAdapter;
};

// The 29 complex functions.
class TFuncInterface : public TAbstractFuncInterface {
public:
  explicit TFuncInterface(TFormulaInterface* Panel) : TAbstractFuncInterface(Panel) {}
  void CreateControls() override;
};

// The 19 blend modes.
class TColorFuncInterface : public TAbstractFuncInterface {
public:
  explicit TColorFuncInterface(TFormulaInterface* Panel) : TAbstractFuncInterface(Panel) {}
  void CreateControls() override;
};

// A check box in the editor column carrying the caption; the label column
// stays empty.
class TBoolInterface : public TParamInterface {
public:
  explicit TBoolInterface(TFormulaInterface* Panel) : TParamInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return 22; }
  void CreateControls() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  TAnimationCheckBox* CheckBox = nullptr;

private:
  std::shared_ptr<IAnimationOrdinalAdapter> FAdapter;
};

// Two rows: the real part, then the imaginary part 24 pixels below.
class TComplexInterface : public TParamInterface {
public:
  explicit TComplexInterface(TFormulaInterface* Panel) : TParamInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return 48; }
  int32_t TabStopCount() override { return 2; }
  void CreateControls() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  TAnimationImagEdit* ImagEdit = nullptr;
  TAdvLabel* ImagLabel = nullptr;
  TAnimationRealEdit* RealEdit = nullptr;
  TAdvLabel* RealLabel = nullptr;

private:
  std::shared_ptr<IAnimationComplexAdapter> FAdapter;
};

// A colour selector that opens the colour dialog without preview; no tab
// stop.
class TColorInterface : public TLabelInterface {
public:
  explicit TColorInterface(TFormulaInterface* Panel) : TLabelInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return 24; }
  int32_t TabStopCount() override { return 0; }
  void CreateControls() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  TAnimationColorSelector* ColorSelector = nullptr;

private:
  void ColorSelectorSelect(TObject* Sender);
  std::shared_ptr<IAnimationColorAdapter> FAdapter;
};

// A named heading shows its fold arrow, its caption in bold and a line to
// the right edge, and below them its text while expanded; a text-only
// heading shows its text alone.
class THeadingInterface : public TParamInterface {
public:
  explicit THeadingInterface(TFormulaInterface* Panel) : TParamInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return -1; }
  int32_t TabStopCount() override { return 0; }
  void CreateControls() override;
  int32_t GetHeight() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  TBevel* Bevel = nullptr;
  TAdvLabel* CaptionLabel = nullptr;
  TAdvLabel* TextLabel = nullptr;
};

// A plug-in: the label, a fold button for the class's own parameters, the
// class's title in bold, a help button when the class has help and a browse
// button whose drop-down is the plug-in menu.
class TClassInterface : public TLabelInterface, public IFormulaHistoryListener {
public:
  explicit TClassInterface(TFormulaInterface* Panel) : TLabelInterface(Panel) {}
  ~TClassInterface() override;
  static int32_t RowHeight(TFormulaInterface*) { return 30; }
  void CreateControls() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  void BrowseClick(TObject* Sender);
  void HelpClick(TObject* Sender);
  void HistoryItemSelected(TFormulaHistoryItem* Item) override;
  TAdvSpeedButton* BrowseButton = nullptr;
  TAdvLabel* ClassLabel = nullptr;
  TAdvSpeedButton* HelpButton = nullptr;
};

// An image: the label, a preview panel (the image scaled to fit, or
// "(None)" / "(Multiple selected)") and an open button whose drop-down is
// the image menu.
class TImageInterface : public TLabelInterface {
public:
  explicit TImageInterface(TFormulaInterface* Panel);
  ~TImageInterface() override;
  static int32_t RowHeight(TFormulaInterface*) { return -1; }
  int32_t GetHeight() override;
  void CreateControls() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
  void SetParams(const std::vector<TParam*>& Params, int32_t High, int32_t Indent) override;
  void PaintPreview(TObject* Sender);
  void OpenClick(TObject* Sender);
  bool Multiple = false;
  TAdvSpeedButton* OpenButton = nullptr;
  TAdvPanel* PreviewPanel = nullptr;
  std::unique_ptr<TBitmap> PreviewBitmap;
};

// The one menu of every plug-in editor; an item acts on the editor that
// owns the control the menu popped up on, and on nothing else.
class TClassPopupMenuHandler : public TComponent {
public:
  explicit TClassPopupMenuHandler(TComponent* Owner);
  TPopupMenu* GetMenu() const { return FMenu; }
  // Item 1 becomes the recent plug-ins of the editor's declared class; Paste
  // is enabled exactly for a copied plug-in parameter.
  void MenuPopup(TObject* Sender);
  void BrowseClick(TObject* Sender);
  void CopyClick(TObject* Sender);
  void PasteClick(TObject* Sender);
  void ResetPlugInClick(TObject* Sender);
  void ResetParametersClick(TObject* Sender);
  void EditClick(TObject* Sender);

private:
  TClassInterface* Editor() const;
  TPopupMenu* FMenu;
};

class TImagePopupMenuHandler : public TComponent {
public:
  explicit TImagePopupMenuHandler(TComponent* Owner);
  TPopupMenu* GetMenu() const { return FMenu; }
  void OpenClick(TObject* Sender);
  // The active layer's image alone, outside any update bracket.
  void ClearClick(TObject* Sender);

private:
  TImageInterface* Editor() const;
  TPopupMenu* FMenu;
};

// Made on first use by the first editor of their kind; freed with the module.
TClassPopupMenuHandler* GetClassPopupMenuHandler();
TImagePopupMenuHandler* GetImagePopupMenuHandler();
void FreeFormulaEditorMenus();

// The deferred choice of a plug-in's class: made inside the handler of a
// browser, history or menu choice, it posts itself to the panel (WM_APP + 1),
// which runs and frees it once that handler has returned, so that nothing
// the handler still uses is replaced under it. Without a window nothing is
// posted: the maker (a test) runs and frees it.
class TClassParamLoader : public TObject {
public:
  TClassParamLoader(TFormulaInterface* Panel, TParam* Param, const std::string& FileName,
                    const std::string& EntryName);
  // The class into the parameter of every slot in one update; a slot whose
  // class does not compile re-reads its own entry and tries once more. The
  // plug-in history records the choice when nothing escaped.
  virtual void Execute();
  // "Cannot set plug-in parameter" when the path finds no plug-in parameter;
  // a class that does not compile leaves the parameter as it is.
  void ApplyTo(TAbstractFormula* Slot);
  std::string EntryName;
  std::string FileName;
  std::string BaseClassName;
  TFormulaInterface* Panel;
  std::string ParamPath;
  std::string Caption;
  // False when no window took the message: the maker runs the loader.
  bool Posted = false;
};

// How a plug-in editor asks for a class: the modal class browser by default;
// tests put a double in and the former one back.
using TClassBrowseFunction =
    std::function<bool(const TFileType* FileType, std::string& FileName, std::string& EntryName,
                       const std::string& BaseClass, std::shared_ptr<IPreviewContext> Context)>;
TClassBrowseFunction& FormulaClassBrowser();
// The loader the last plug-in command made and that no window took (no
// display); handed over to the caller.
std::unique_ptr<TClassParamLoader> TakeUnpostedClassParamLoader();

// The 29 function names and the 19 blend names, in the lists' order.
extern const char* const FormulaFunctionNames[29];
extern const char* const FormulaBlendNames[19];
