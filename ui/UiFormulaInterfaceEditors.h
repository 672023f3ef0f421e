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
#include <memory>
#include <vector>

#include "ui/UiFormulaInterface.h"

class TAdvLabel;
class TAnimationCheckBox;
class TAnimationColorSelector;
class TAnimationComboBox;
class TAnimationEdit;
class TAnimationImagEdit;
class TAnimationRealEdit;
class TBevel;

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

// The plug-in and image rows show their label only until their own editors
// (browsing classes, the image preview) exist.
class TClassInterface : public TLabelInterface {
public:
  explicit TClassInterface(TFormulaInterface* Panel) : TLabelInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return 30; }
  void CreateControls() override;
  void SetPosition(int32_t Top, int32_t TabOrder) override;
};

class TImageInterface : public TLabelInterface {
public:
  explicit TImageInterface(TFormulaInterface* Panel) : TLabelInterface(Panel) {}
  static int32_t RowHeight(TFormulaInterface*) { return -1; }
  int32_t GetHeight() override { return 6 + 32; }
  void SetPosition(int32_t Top, int32_t TabOrder) override;
};

// The deferred load of a plug-in's class, run by the panel (WM_APP + 1) and
// freed after it ran.
class TClassParamLoader : public TObject {
public:
  TClassParamLoader(TFormulaInterface* Panel, TParam* Param) : Panel(Panel), Param(Param) {}
  virtual void Execute() {}
  TFormulaInterface* Panel;
  TParam* Param;
};

// The 29 function names and the 19 blend names, in the lists' order.
extern const char* const FormulaFunctionNames[29];
extern const char* const FormulaBlendNames[19];
