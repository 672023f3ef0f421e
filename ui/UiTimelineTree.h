#pragma once
// The rows of the timeline (module UiTimelineTree): the document, its layer
// items, each layer's location, mapping with its transformations, formula,
// colorings with their parameters and its gradient down to single control
// points. A row either holds the keys of one animated value (a keys node) or
// stands for an object whose values lie below it (a container, drawn as the
// span of all those keys).
//
// Nodes are made lazily and re-bound in place whenever the document changes,
// so that expanded branches and selected keys survive an edit. A node never
// owns a document object: after any edit of the document the tree must be
// re-bound from its root (TFractalTimelineNode::Bind) before it is used
// again, or it points at freed objects.
//
// Selected keys are kept by identity (IAnimationKey addresses) and only
// compared, never dereferenced: a key that went away is simply no longer
// found among the value's keys at the next bind.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TAbstractColoring;
class TAbstractFormula;
class TClassParam;
class TCustomFractal;
class TFormula;
class TGradient;
class TGradientColorItems;
class TGradientItems;
class TGradientNode;
class TGradientOpacityItems;
class TLayer;
class TLayerGroup;
class TLayerItem;
class TLayerItemList;
class TMapping;
class TParam;
class TParamList;
class TTransform;
class TTransformList;

// What of a row the user has selected: nothing, the whole row, or single
// keys of it (keys nodes only). tsNone is also a value of the class
// library's tick styles: it is written UiTimelineTree::tsNone.
namespace UiTimelineTree {
enum TTimelineSelection : uint8_t { tsNone, tsRow, tsKeys };
}  // namespace UiTimelineTree
using UiTimelineTree::TTimelineSelection;
using UiTimelineTree::tsKeys;
using UiTimelineTree::tsRow;

// The images of the rows, indexes into the main window's menu images.
constexpr int32_t TimelineImageDocument = 12;
constexpr int32_t TimelineImageGradient = 13;
constexpr int32_t TimelineImageLayer = 37;
constexpr int32_t TimelineImageTransform = 41;
constexpr int32_t TimelineImageFormula = 42;
constexpr int32_t TimelineImageColoring = 43;
constexpr int32_t TimelineImageLocation = 45;
constexpr int32_t TimelineImageValue = 87;
constexpr int32_t TimelineImageParameter = 88;
constexpr int32_t TimelineImageMapping = 89;
constexpr int32_t TimelineImageColorItems = 90;
constexpr int32_t TimelineImageOpacityItems = 91;
constexpr int32_t TimelineImageControlPoint = 92;

class TTimelineNode : public TObject {
public:
  TTimelineNode(const TTimelineNode&) = delete;
  TTimelineNode& operator=(const TTimelineNode&) = delete;

  // --- virtual operations, in the design's slot order
  virtual std::string GetCaption() = 0;
  virtual int32_t GetChildCount() { return 0; }
  // The ordinal value of the first enumeration name.
  virtual int32_t GetEnumBase() { return 0; }
  // The value names, or nullptr for a value without names; owned by the
  // node or the document.
  virtual const TStringList* GetEnumNames() { return nullptr; }
  virtual bool IsBoolean() { return false; }
  virtual bool IsKeySelected(int32_t Index) {
    (void)Index;
    return false;
  }
  // nullptr for an index without a child.
  virtual TTimelineNode* GetChild(int32_t Index) {
    (void)Index;
    return nullptr;
  }
  // The keys the row shows: the value of a keys node, the span of a
  // container; nullptr when the node is bound to nothing.
  virtual IAnimatedRange* GetRange() = 0;
  virtual void SelectKey(int32_t Index, bool Select) {
    (void)Index;
    (void)Select;
  }
  // Stores the state; tsKeys is stored as tsNone (only SelectKey selects
  // single keys).
  virtual void SetSelection(TTimelineSelection Value);

  int32_t GetImageIndex() const { return FImageIndex; }
  TTimelineSelection GetSelection() const { return FSelection; }

protected:
  explicit TTimelineNode(int32_t ImageIndex) : FImageIndex(ImageIndex) {}

  int32_t FImageIndex;
  TTimelineSelection FSelection = UiTimelineTree::tsNone;
};

// A row that holds the keys of one animated value.
class TKeysTimelineNode : public TTimelineNode {
public:
  // Within the selected keys and set.
  bool IsKeySelected(int32_t Index) override;
  // Select: the value's key Index joins the selection (the row turns to
  // tsKeys first, with nothing else selected). Deselect: the key leaves the
  // selection; with no key left the row's state is tsNone. A range that is
  // no animated value raises EInvalidCast.
  void SelectKey(int32_t Index, bool Select) override;
  // Nothing when unchanged; else stored as the base does and the selected
  // keys are dropped.
  void SetSelection(TTimelineSelection Value) override;

  // One entry per key of the value while the state is tsKeys: the key's
  // serial (IAnimationKey::GetSerial), 0 when not selected; empty otherwise.
  const std::vector<uint64_t>& GetSelectedKeys() const { return FSelectedKeys; }

protected:
  using TTimelineNode::TTimelineNode;
  // Run by every bind: the keys still among Value's keys stay selected at
  // their new indexes; when none survives the row stays selected as a
  // whole (tsRow). Keys are known by serial, never by address: a key made
  // where a freed selected key lived is a new key, not selected.
  void RefreshKeySelection(IAnimatedObject* Value);

private:
  std::vector<uint64_t> FSelectedKeys;
};

// A fixed, named value of a document object, captioned by the tree.
class TObjectTimelineNode : public TKeysTimelineNode {
public:
  // EnumNames: the display names of an enumeration, comma-separated, or
  // empty for a value without names.
  TObjectTimelineNode(const std::string& Caption, const std::string& EnumNames, bool IsBoolean, int32_t EnumBase);

  std::string GetCaption() override { return FCaption; }
  int32_t GetEnumBase() override { return FEnumBase; }
  const TStringList* GetEnumNames() override { return FEnumNames.get(); }
  bool IsBoolean() override { return FIsBooleanValue; }
  IAnimatedRange* GetRange() override { return FValue; }

  // Value: any value object of the document (IOrdinalValue, IFloatValue,
  // IComplexValue, IColorValue), asked for its animated value; nullptr
  // unbinds.
  template <class TValue>
  void Bind(TValue* Value) {
    BindValue(dynamic_cast<IAnimatedObject*>(Value));
  }
  void BindValue(IAnimatedObject* Value);
  IAnimatedObject* GetValue() const { return FValue; }

private:
  IAnimatedObject* FValue = nullptr;
  std::string FCaption;
  int32_t FEnumBase;
  std::unique_ptr<TStringList> FEnumNames;
  bool FIsBooleanValue;
};

// One formula parameter.
class TParameterTimelineNode : public TKeysTimelineNode {
public:
  TParameterTimelineNode();

  // The declared caption (the name for a parameter declared without one).
  std::string GetCaption() override;
  // The declared value names of an integer parameter that has some.
  const TStringList* GetEnumNames() override;
  bool IsBoolean() override;
  IAnimatedRange* GetRange() override;

  void Bind(TParam* Param);
  TParam* GetParam() const { return FParam; }

private:
  TParam* FParam = nullptr;
};

// A row with children: fixed ones made by the constructor, then dynamic ones
// that follow the document, made only when first asked for.
class TContainerTimelineNode : public TTimelineNode {
public:
  ~TContainerTimelineNode() override;

  int32_t GetChildCount() override;
  TTimelineNode* GetChild(int32_t Index) override;
  // The span of the subject's keys.
  IAnimatedRange* GetRange() override;

  // Makes sure Child holds a node of the right class for dynamic child
  // Index and binds it to its document object.
  virtual void CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child);

  // 1. frees the dynamic children from Count on; 2. resizes; 3. re-binds
  // the entries that existed and hold a node (CreateChild); entries never
  // asked for stay empty.
  void SetChildCount(int32_t Count);
  // Installs the fixed children in order (constructors).
  void SetFixedChildren(std::vector<std::unique_ptr<TTimelineNode>> Children);

  TObject* GetSubject() const { return FSubject; }
  // The dynamic entry as it stands, without making it (nullptr: not made).
  TTimelineNode* PeekDynamicChild(int32_t Index) const;
  int32_t GetDynamicChildCount() const { return static_cast<int32_t>(FChildren.size()); }

protected:
  using TTimelineNode::TTimelineNode;
  void SetSubject(TObject* Subject) { FSubject = Subject; }
  TObjectTimelineNode& Fixed(int32_t Index) const;

private:
  TObject* FSubject = nullptr;
  std::vector<std::unique_ptr<TTimelineNode>> FChildren;
  std::vector<std::unique_ptr<TTimelineNode>> FFixedChildren;
};

// "Location": the five values of a layer's mapping.
class TLocationTimelineNode : public TContainerTimelineNode {
public:
  TLocationTimelineNode();
  std::string GetCaption() override { return "Location"; }
  void Bind(TMapping* Mapping);
};

// A row whose dynamic children are the shown parameters of a parameter list
// (visible, not headings): plug-in parameters as TClassParamTimelineNode,
// the others as TParameterTimelineNode.
class TParamListTimelineNode : public TContainerTimelineNode {
public:
  void CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) override;

  TParamList* GetParams() const { return FParams; }
  int32_t GetCachedIndex() const { return FCachedIndex; }

protected:
  using TContainerTimelineNode::TContainerTimelineNode;
  // Params may be nullptr (a slot without a compiled entry): no children.
  void BindParams(TParamList* Params);

private:
  int32_t FCachedIndex = -1;
  int32_t FCachedParamIndex = -1;
  TParamList* FParams = nullptr;
};

// A plug-in parameter: its subject is the container of the plug-in's
// values, its children the plug-in's shown parameters.
class TClassParamTimelineNode : public TParamListTimelineNode {
public:
  TClassParamTimelineNode();
  std::string GetCaption() override;
  void Bind(TClassParam* Param);
  TClassParam* GetClassParam() const { return FClassParam; }

private:
  TClassParam* FClassParam = nullptr;
};

// A formula slot: the slot is the subject, its parameters the children.
class TAbstractFormulaTimelineNode : public TParamListTimelineNode {
protected:
  using TParamListTimelineNode::TParamListTimelineNode;
  void BindSlot(TAbstractFormula* Slot);
};

class TTransformTimelineNode : public TAbstractFormulaTimelineNode {
public:
  TTransformTimelineNode();
  // The transformation's title.
  std::string GetCaption() override;
  void Bind(TTransform* Transform);

private:
  TTransform* FTransform = nullptr;
};

class TFormulaTimelineNode : public TAbstractFormulaTimelineNode {
public:
  TFormulaTimelineNode();
  // "Formula: " and the formula's title.
  std::string GetCaption() override;
  void Bind(TFormula* Formula);

private:
  TFormula* FFormula = nullptr;
};

class TColoringTimelineNode : public TAbstractFormulaTimelineNode {
public:
  TColoringTimelineNode();
  // "Inside: " or "Outside: " and the coloring's title.
  std::string GetCaption() override;
  void Bind(TAbstractColoring* Coloring);

private:
  TAbstractColoring* FColoring = nullptr;
};

// "Mapping": one TTransformTimelineNode per transformation.
class TMappingTimelineNode : public TContainerTimelineNode {
public:
  TMappingTimelineNode();
  std::string GetCaption() override { return "Mapping"; }
  void CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) override;
  void Bind(TTransformList* Transforms);

private:
  TTransformList* FTransforms = nullptr;
};

// A control point of a gradient: "Control Point" and its index plus 1.
class TGradientItemTimelineNode : public TContainerTimelineNode {
public:
  std::string GetCaption() override;
  void Bind(TGradientNode* Item);

protected:
  // ValueCaption: "Color" or "Opacity", the point's value child.
  explicit TGradientItemTimelineNode(const std::string& ValueCaption);
  // The point's value, per kind.
  virtual void BindValue(TGradientNode* Item) = 0;

private:
  TGradientNode* FItem = nullptr;
};

class TGradientColorTimelineNode : public TGradientItemTimelineNode {
public:
  TGradientColorTimelineNode() : TGradientItemTimelineNode("Color") {}

protected:
  void BindValue(TGradientNode* Item) override;
};

class TGradientOpacityTimelineNode : public TGradientItemTimelineNode {
public:
  TGradientOpacityTimelineNode() : TGradientItemTimelineNode("Opacity") {}

protected:
  void BindValue(TGradientNode* Item) override;
};

// A node list of a gradient: "Rotation", then one row per control point.
class TGradientItemsTimelineNode : public TContainerTimelineNode {
protected:
  explicit TGradientItemsTimelineNode(int32_t ImageIndex);
  void BindItems(TGradientItems* Items);
};

class TGradientColorItemsTimelineNode : public TGradientItemsTimelineNode {
public:
  TGradientColorItemsTimelineNode();
  std::string GetCaption() override { return "Color"; }
  void CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) override;
  void Bind(TGradientColorItems* Items);

private:
  TGradientColorItems* FItems = nullptr;
};

class TGradientOpacityItemsTimelineNode : public TGradientItemsTimelineNode {
public:
  TGradientOpacityItemsTimelineNode();
  std::string GetCaption() override { return "Opacity"; }
  void CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) override;
  void Bind(TGradientOpacityItems* Items);

private:
  TGradientOpacityItems* FItems = nullptr;
};

// "Gradient": the colour list and the opacity list.
class TGradientTimelineNode : public TContainerTimelineNode {
public:
  TGradientTimelineNode();
  std::string GetCaption() override { return "Gradient"; }
  void Bind(TGradient* Gradient);
};

// A layer or group: "Merge Mode" and "Opacity" first.
class TLayerItemTimelineNode : public TContainerTimelineNode {
public:
  // The item's caption.
  std::string GetCaption() override;
  TLayerItem* GetItem() const { return FItem; }

protected:
  // MergeModeNames and MergeModeBase: the names the item's kind offers;
  // More: the kind's fixed children after "Merge Mode" and "Opacity".
  TLayerItemTimelineNode(const std::string& MergeModeNames, int32_t MergeModeBase,
                         std::vector<std::unique_ptr<TTimelineNode>> More);
  void BindItem(TLayerItem* Item);

private:
  TLayerItem* FItem = nullptr;
};

class TLayerTimelineNode : public TLayerItemTimelineNode {
public:
  TLayerTimelineNode();
  void Bind(TLayer* Layer);

private:
  TLayer* FLayer = nullptr;
};

// A group: its items follow "Merge Mode" and "Opacity".
class TGroupTimelineNode : public TLayerItemTimelineNode {
public:
  TGroupTimelineNode();
  void CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) override;
  // An item that is no group (a layer kind other than TLayer) has no
  // children.
  void Bind(TLayerItem* Item);

private:
  TLayerGroup* FGroup = nullptr;
};

// The root: the document, its children the top-level items.
class TFractalTimelineNode : public TContainerTimelineNode {
public:
  TFractalTimelineNode();
  // The document's title; empty without a document.
  std::string GetCaption() override;
  void CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) override;
  // nullptr: no document, no children.
  void Bind(TCustomFractal* Fractal);
  TCustomFractal* GetFractal() const { return FFractal; }

private:
  TCustomFractal* FFractal = nullptr;
};
