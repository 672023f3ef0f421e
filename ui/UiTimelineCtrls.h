#pragma once
// The timeline bar and its key editors (module UiTimelineCtrls): below the
// timeline view, the controls that edit what is selected there. For keys
// of one kind of value: their frame, their curves into and out of the key
// and their value; for whole rows: the first and last frame of their key
// span and the exponential option.
//
// The bar chooses one editor class for the selection and makes a new
// editor only when the class changes; an editor keeps its controls and
// adapters between updates. Value edits go straight into the selected keys
// through the value adapters; frames, curves, spans and the exponential
// option come back to the editor (Apply) and become edits of the document
// between the bar's OnBeginUpdate and OnEndUpdate.
//
// The bar's lists refer to nodes and keys of the document: they are valid
// until the next edit, after which the owner calls Update again.

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "controls/AdvCtrls.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsEdit.h"
#include "ui/UiAnimAdapters.h"

class IAnimationKey;
class TTimelineBar;
class TTimelineEditor;
class TTimelineNode;
class TTimelineView;

// Help contexts of the bar's controls.
constexpr int32_t TimelineBeginFrameHelpContext = 3708;
constexpr int32_t TimelineEndFrameHelpContext = 3709;
constexpr int32_t TimelineExponentialHelpContext = 3710;
constexpr int32_t TimelineInCurveHelpContext = 3711;
constexpr int32_t TimelineOutCurveHelpContext = 3712;
constexpr int32_t TimelineFrameHelpContext = 3713;
constexpr int32_t TimelineValueHelpContext = 3714;

// An editor class: compared by identity, made by its maker (which builds the
// editor with its adapter group current and releases the group after).
struct TTimelineEditorClass {
  const std::type_info& Type;
  std::unique_ptr<TTimelineEditor> (*Create)(TTimelineBar* Bar);
};

template <class T>
const TTimelineEditorClass* TimelineEditorClass();

// The editor class for one selected row: by the value's kind for a row
// with selected keys, else the range editor.
const TTimelineEditorClass* TimelineEditorClassFor(TTimelineNode* Node);

class TTimelineBar : public TCustomControl {
public:
  explicit TTimelineBar(TComponent* Owner = nullptr);
  ~TTimelineBar() override;

  // The lists from View's rows, the editor class for them (a new editor
  // when it changed, none without a selection), then the editor's Update.
  void Update(TTimelineView& View);
  void UpdateEditor();
  TTimelineEditor* GetEditor() const { return FEditor.get(); }
  IAnimationKey* GetSelectedKey(int32_t Index) const { return FSelectedKeys[Index]; }
  int32_t GetSelectedKeyCount() const { return static_cast<int32_t>(FSelectedKeys.size()); }
  TTimelineNode* GetSelectedNode(int32_t Index) const { return FSelectedNodes[Index]; }
  int32_t GetSelectedNodeCount() const { return static_cast<int32_t>(FSelectedNodes.size()); }

  TNotifyEvent OnEndUpdate;
  TNotifyEvent OnBeginUpdate;

protected:
  void Resize() override;
  // A container view: the class library port's custom-control view is a
  // drawing area that takes no child views, and the bar paints nothing of
  // its own.
  OVHandle CreateNativeView(const CGRect& Bounds) override;

private:
  friend class TTimelineEditor;
  std::unique_ptr<TTimelineEditor> FEditor;
  std::vector<IAnimationKey*> FSelectedKeys;
  std::vector<TTimelineNode*> FSelectedNodes;
};

class TTimelineEditor : public TComponent {
public:
  ~TTimelineEditor() override;

  // --- virtual operations, in the design's slot order
  virtual void ApplyToKey(IAnimationOrdinalDirectAdapter* Adapter, IAnimationKey* Key, int32_t Value);
  virtual void ApplyToNode(IAnimationOrdinalDirectAdapter* Adapter, TTimelineNode* Node, int32_t Value);
  virtual void UpdateFromKey(IAnimationKey* Key);
  virtual void UpdateFromNode(TTimelineNode* Node);
  virtual void Layout() {}
  // The adapters refilled from every selected node and key.
  virtual void Update();

  TTimelineBar* GetBar() const { return FBar; }
  const std::shared_ptr<IAnimationAdapterGroup>& GetAdapters() const { return FAdapters; }

protected:
  // Makes the adapter group, current until the maker releases it.
  explicit TTimelineEditor(TTimelineBar* Bar);

  // A control of class T on the bar at top 4, height 19.
  template <class T>
  T* CreateControl(int32_t Left, int32_t Width);
  // A label at top 7, height 14; FocusControl may be nullptr.
  TAdvLabel* CreateLabel(int32_t Left, int32_t Width, const std::string& Caption, TWinControl* FocusControl);
  TUpDown* CreateUpDown(TAnimationEdit* Edit);
  // FirstImage: the curve picture of acStep for this box.
  TAnimationComboBox* CreateCurveCombo(int32_t Left, int32_t Width, int32_t FirstImage);
  // Enabled as the edit; positioned at its number when it shows one.
  static void UpdateUpDown(TUpDown* UpDown, TAnimationEdit* Edit);
  // A direct adapter whose commits come back to Apply.
  std::shared_ptr<IAnimationOrdinalDirectAdapter> NewDirectAdapter(IAnimationScalarControl* Control,
                                                                   TControl* Companion, int32_t Min, int32_t Max);
  int32_t Scaled(int32_t Value) const;
  // The bar's OnBeginUpdate, ApplyToNode for every selected node, ApplyToKey
  // for every selected key, the bar's OnEndUpdate (also on an exception).
  void Apply(IAnimationOrdinalDirectAdapter* Adapter, int32_t Value);

private:
  void UpDownClick(TObject* Sender, TUDBtnType Button);
  void CurveDrawItem(TWinControl* Control, int32_t Index, const TRect& Rect, TOwnerDrawState State);

  TTimelineBar* FBar;
  std::shared_ptr<IAnimationAdapterGroup> FAdapters;
};

// The first and last key frame of whole rows, and the exponential option.
class TTimelineRangeEditor : public TTimelineEditor {
public:
  explicit TTimelineRangeEditor(TTimelineBar* Bar);
  void ApplyToNode(IAnimationOrdinalDirectAdapter* Adapter, TTimelineNode* Node, int32_t Value) override;
  void UpdateFromNode(TTimelineNode* Node) override;
  void Layout() override;
  void Update() override;

  TAnimationEdit* GetBeginEdit() const { return FBeginEdit; }
  TAnimationEdit* GetEndEdit() const { return FEndEdit; }
  TUpDown* GetBeginUpDown() const { return FBeginUpDown; }
  TAnimationCheckBox* GetExponentialBox() const { return FExponentialBox; }

private:
  std::shared_ptr<IAnimationOrdinalDirectAdapter> FBeginAdapter, FEndAdapter, FExponentialAdapter;
  TAnimationEdit* FBeginEdit = nullptr;
  TAdvLabel* FBeginLabel = nullptr;
  TUpDown* FBeginUpDown = nullptr;
  TAnimationEdit* FEndEdit = nullptr;
  TAdvLabel* FEndLabel = nullptr;
  TUpDown* FEndUpDown = nullptr;
  TAnimationCheckBox* FExponentialBox = nullptr;
};

// The frame and the curves of selected keys.
class TTimelineKeyEditor : public TTimelineEditor {
public:
  explicit TTimelineKeyEditor(TTimelineBar* Bar);
  void ApplyToKey(IAnimationOrdinalDirectAdapter* Adapter, IAnimationKey* Key, int32_t Value) override;
  void UpdateFromKey(IAnimationKey* Key) override;
  void Layout() override;
  void Update() override;

  TAnimationEdit* GetFrameEdit() const { return FFrameEdit; }
  TUpDown* GetFrameUpDown() const { return FFrameUpDown; }
  TAnimationComboBox* GetInCurveBox() const { return FInCurveBox; }
  TAnimationComboBox* GetOutCurveBox() const { return FOutCurveBox; }
  TAdvLabel* GetValueLabel() const { return FValueLabel; }

protected:
  // Where the value controls go: from the in-curve box's right + 8 to the
  // out-curve box's left - 8.
  int32_t ValueLeft() const;
  int32_t ValueRight() const;

  std::shared_ptr<IAnimationOrdinalDirectAdapter> FFrameAdapter, FInCurveAdapter, FOutCurveAdapter;
  TAnimationEdit* FFrameEdit = nullptr;
  TAdvLabel* FFrameLabel = nullptr;
  TUpDown* FFrameUpDown = nullptr;
  TAnimationComboBox* FInCurveBox = nullptr;
  TAnimationComboBox* FOutCurveBox = nullptr;
  TAdvLabel* FValueLabel = nullptr;
};

// Keys of different kinds: frame and curves only.
class TTimelineKeyOnlyEditor : public TTimelineKeyEditor {
public:
  using TTimelineKeyEditor::TTimelineKeyEditor;
};

// One value control, an edit or (for values with names) a combo box.
class TTimelineScalarEditor : public TTimelineKeyEditor {
public:
  using TTimelineKeyEditor::TTimelineKeyEditor;
  void Layout() override;
  void Update() override;
  // Frees the value control and makes the one the first selected row needs.
  virtual void CreateValueControl();

  TWinControl* GetValueControl() const { return FValueControl; }

protected:
  // A new value control when the kind or the names changed.
  void EnsureValueControl();
  IAnimationScalarControl* ScalarControl() const;

  TWinControl* FValueControl = nullptr;
};

class TTimelineOrdinalEditor : public TTimelineScalarEditor {
public:
  using TTimelineScalarEditor::TTimelineScalarEditor;
  void UpdateFromKey(IAnimationKey* Key) override;
  void CreateValueControl() override;

private:
  std::shared_ptr<IAnimationOrdinalAdapter> FAdapter;
};

class TTimelineIntEditor : public TTimelineOrdinalEditor {
public:
  using TTimelineOrdinalEditor::TTimelineOrdinalEditor;
};

class TTimelineEnumEditor : public TTimelineOrdinalEditor {
public:
  using TTimelineOrdinalEditor::TTimelineOrdinalEditor;
};

class TTimelineFloatEditor : public TTimelineScalarEditor {
public:
  using TTimelineScalarEditor::TTimelineScalarEditor;
  void UpdateFromKey(IAnimationKey* Key) override;
  void CreateValueControl() override;

private:
  std::shared_ptr<IAnimationFloatAdapter> FAdapter;
};

class TTimelineBoolEditor : public TTimelineKeyEditor {
public:
  explicit TTimelineBoolEditor(TTimelineBar* Bar);
  void UpdateFromKey(IAnimationKey* Key) override;
  void Layout() override;
  void Update() override;
  TAnimationCheckBox* GetCheckBox() const { return FCheckBox; }

private:
  std::shared_ptr<IAnimationOrdinalAdapter> FAdapter;
  TAnimationCheckBox* FCheckBox = nullptr;
};

class TTimelineComplexEditor : public TTimelineKeyEditor {
public:
  explicit TTimelineComplexEditor(TTimelineBar* Bar);
  void UpdateFromKey(IAnimationKey* Key) override;
  void Layout() override;
  TAnimationRealEdit* GetRealEdit() const { return FRealEdit; }
  TAnimationImagEdit* GetImagEdit() const { return FImagEdit; }

private:
  std::shared_ptr<IAnimationComplexAdapter> FAdapter;
  TAnimationRealEdit* FRealEdit = nullptr;
  TAnimationImagEdit* FImagEdit = nullptr;
};

class TTimelineColorEditor : public TTimelineKeyEditor {
public:
  explicit TTimelineColorEditor(TTimelineBar* Bar);
  void UpdateFromKey(IAnimationKey* Key) override;
  void Layout() override;
  TAnimationColorSelector* GetSelector() const { return FSelector; }

private:
  void SelectorSelect(TObject* Sender);
  void ValueLabelSetFocus(TObject* Sender);

  std::shared_ptr<IAnimationColorAdapter> FAdapter;
  TAnimationColorSelector* FSelector = nullptr;
};

// The module's state: the curve pictures "TimelineCurves" of the bundle
// (16 x 16, white transparent; in-curve step, linear, smooth, then the
// out-curve ones), made by StartTimelineCtrls and freed by
// EndTimelineCtrls, which the start registers as a module finalization.
// nullptr before the start.
void StartTimelineCtrls();
void EndTimelineCtrls();
TAdvImageList* GetTimelineCurveImages();

template <class T>
const TTimelineEditorClass* TimelineEditorClass() {
  static const TTimelineEditorClass Class{typeid(T), [](TTimelineBar* Bar) -> std::unique_ptr<TTimelineEditor> {
                                            std::unique_ptr<TTimelineEditor> Editor;
                                            try {
                                              Editor = std::make_unique<T>(Bar);
                                            } catch (...) {
                                              SetCurrentAdapterGroup(nullptr);
                                              throw;
                                            }
                                            SetCurrentAdapterGroup(nullptr);
                                            Editor->Layout();
                                            return Editor;
                                          }};
  return &Class;
}
