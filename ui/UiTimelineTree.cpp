/*
 * Builds the tree of timeline rows for a fractal document and keeps it attached while the document
 * changes. Binding the document row passes the new objects down: a container re-binds its fixed
 * rows and those dynamic rows that already exist, while GetChild makes the other dynamic rows
 * through CreateChild when they are first asked for. Rows whose class still fits are reused, and
 * selected keys are remembered by serial number, so a selection can outlive edits that move keys.
 * A container must store the list its CreateChild reads before it calls SetChildCount, because
 * that call re-binds through CreateChild at once. Binding nullptr detaches a row, its fixed rows
 * included, and drops its dynamic rows.
 */
#include "ui/UiTimelineTree.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "compiler/CompGeneral.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "fractal/FracAbstractFormula.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientNodes.h"
#include "fractal/FracLayer.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracLayerItems.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "platform/rtl/SysUtils.h"

namespace {

// One string per list, split at the commas by the row's constructor, so the order of the names is
// the order of the entries and no name may contain a comma.
constexpr const char* TimelinePeriodicityNames = "Off,Conservative,Normal,Rough";
constexpr const char* TimelineTransferNames = "None,Linear,Sqr,Sqrt,Cube,CubeRoot,Log,Exp,Sin,ArcTan";

// The rows made here are the ones Fixed() may return: it casts to TObjectTimelineNode without a
// check.
std::unique_ptr<TTimelineNode> TimelineValue(const std::string& Caption, const std::string& EnumNames = std::string(),
                                             bool IsBoolean = false, int32_t EnumBase = 0) {
  return std::make_unique<TObjectTimelineNode>(Caption, EnumNames, IsBoolean, EnumBase);
}

// A formula parameter gets a row when it is visible and not a heading.
bool TimelineIsShownParam(const TParam* Param) { return Param->GetVisible() && Param->GetKind() != tyHeading; }

// Child holds a node of class T afterwards: a node of another class (or
// none) is replaced by a new one.
template <class T>
T& TimelineEnsureChild(std::unique_ptr<TTimelineNode>& Child) {
  // The typeid test is needed because dynamic_cast also accepts classes derived from T, and such a
  // row would stay where a plain T is wanted. A row that is kept retains its selection and its own
  // children; a replaced one loses both.
  if (auto* Existing = dynamic_cast<T*>(Child.get()); Existing != nullptr && typeid(*Existing) == typeid(T))
    return *Existing;
  Child = std::make_unique<T>();
  return static_cast<T&>(*Child);
}

// The document's and a group's children: a TLayer becomes a layer row,
// any other item a group row.
void TimelineLayerItemChild(TLayerItemList& Items, int32_t Index, std::unique_ptr<TTimelineNode>& Child) {
  // The row class is chosen anew at every bind, so when a group takes the place of a layer at this
  // index, the old layer row is destroyed and a group row made.
  TLayerItem* Item = Items.GetItem(Index);
  if (auto* Layer = dynamic_cast<TLayer*>(Item))
    TimelineEnsureChild<TLayerTimelineNode>(Child).Bind(Layer);
  else
    TimelineEnsureChild<TGroupTimelineNode>(Child).Bind(Item);
}

}  // namespace

// --- base

void TTimelineNode::SetSelection(TTimelineSelection Value) {
  // Selecting keys needs to know which keys, so asking for tsKeys here ends in no selection. The
  // key state is entered by SelectKey and kept by RefreshKeySelection, which write FSelection
  // directly.
  FSelection = Value == tsKeys ? UiTimelineTree::tsNone : Value;
}

// --- keys

bool TKeysTimelineNode::IsKeySelected(int32_t Index) {
  // The array runs parallel to the value's keys and holds the serial of a selected key or 0 for an
  // unselected one. This relies on no key having serial 0. An index outside the array counts as
  // not selected.
  return Index >= 0 && Index < static_cast<int32_t>(FSelectedKeys.size()) && FSelectedKeys[Index] != 0;
}

// Adds a key to the selection or takes it out. The first selected key turns a row selection into a
// key selection, and taking out the last one leaves the row unselected.
void TKeysTimelineNode::SelectKey(int32_t Index, bool Select) {
  if (Select) {
    // Selecting requires a bound value with keys; a row bound to nothing gives a null pointer here
    // and throws too.
    auto* Value = dynamic_cast<IAnimatedObject*>(GetRange());
    if (Value == nullptr) throw EInvalidCast("Invalid class typecast");
    // Asked first, so that a bad index leaves the selection as it was.
    IAnimationKey* Key = Value->GetKey(Index);
    // Starting a key selection sizes the array to the present keys, all unselected; when one
    // exists already, the new key joins it. With four keys, SelectKey(2, true) gives {0, 0,
    // serial, 0}, and SelectKey(0, true) after it leaves both selected.
    if (FSelection != tsKeys) {
      FSelectedKeys.assign(static_cast<size_t>(std::max(0, Value->GetKeyCount())), 0);
      FSelection = tsKeys;
    }
    // Keys added since the last bind are not in the array yet.
    if (Index >= static_cast<int32_t>(FSelectedKeys.size())) FSelectedKeys.resize(static_cast<size_t>(Index) + 1);
    FSelectedKeys[Index] = Key->GetSerial();
    return;
  }
  // Without a key selection there is nothing to take out, and a selected row must stay selected.
  if (FSelection != tsKeys) return;
  if (Index >= 0 && Index < static_cast<int32_t>(FSelectedKeys.size())) FSelectedKeys[Index] = 0;
  // Keeps the rule that tsKeys means at least one nonzero serial. Going through SetSelection also
  // empties the array.
  if (std::none_of(FSelectedKeys.begin(), FSelectedKeys.end(), [](uint64_t Serial) { return Serial != 0; }))
    SetSelection(UiTimelineTree::tsNone);
}

// Setting tsKeys while keys are selected returns early and keeps them. Any real change passes
// through the base class and drops the remembered serials, which have a meaning only in the key
// state.
void TKeysTimelineNode::SetSelection(TTimelineSelection Value) {
  if (Value == FSelection) return;
  TTimelineNode::SetSelection(Value);
  FSelectedKeys.clear();
}

// Carries the key selection over to the value's present keys by serial, since positions shift when
// keys are added, removed or moved. If keys 11, 12, 13 had 12 selected, the array was {0, 12, 0};
// after key 11 is deleted the keys are 12, 13 and the array becomes {12, 0}.
void TKeysTimelineNode::RefreshKeySelection(IAnimatedObject* Value) {
  if (FSelection != tsKeys) return;
  const std::vector<uint64_t> Former = std::move(FSelectedKeys);
  // The fallback when no selected key is found again, or Value is nullptr: the row itself stays
  // selected. The loop sets tsKeys back at the first serial it recognises.
  FSelection = tsRow;
  const int32_t Count = Value != nullptr ? std::max(0, Value->GetKeyCount()) : 0;
  FSelectedKeys.assign(static_cast<size_t>(Count), 0);
  for (int32_t I = 0; I < Count; ++I) {
    const uint64_t Serial = Value->GetKey(I)->GetSerial();
    if (std::find(Former.begin(), Former.end(), Serial) != Former.end()) {
      FSelectedKeys[I] = Serial;
      FSelection = tsKeys;
    }
  }
  if (FSelection != tsKeys) FSelectedKeys.clear();
}

// --- named values

TObjectTimelineNode::TObjectTimelineNode(const std::string& Caption, const std::string& EnumNames, bool IsBoolean,
                                         int32_t EnumBase)
    : TKeysTimelineNode(TimelineImageValue), FCaption(Caption), FEnumBase(EnumBase), FIsBooleanValue(IsBoolean) {
  // FEnumNames stays null for values without names, so a list exists only where there are names to
  // show.
  if (!EnumNames.empty()) {
    FEnumNames = std::make_unique<TStringList>();
    FEnumNames->SetCommaText(EnumNames);
  }
}

// FValue is replaced before the selection is refreshed, so both refer to the same value
// afterwards.
void TObjectTimelineNode::BindValue(IAnimatedObject* Value) {
  FValue = Value;
  RefreshKeySelection(Value);
}

// --- parameters

TParameterTimelineNode::TParameterTimelineNode() : TKeysTimelineNode(TimelineImageParameter) {}

// The caption is optional in the parameter's info; the name stands in when it is empty.
std::string TParameterTimelineNode::GetCaption() {
  if (FParam == nullptr) return std::string();
  const TParamInfo* Info = FParam->GetInfo();
  return Info->GetCaption().empty() ? Info->GetName() : Info->GetCaption();
}

// Gives names only for an integer parameter whose info lists some; nullptr means that the value
// has no names. The list belongs to the parameter's info and not to this row, so it must not be
// freed or kept beyond it.
const TStringList* TParameterTimelineNode::GetEnumNames() {
  if (FParam == nullptr || FParam->GetKind() != tyInt) return nullptr;
  auto* Info = dynamic_cast<const TIntParamInfo*>(FParam->GetInfo());
  return Info != nullptr && Info->GetEnum().GetCount() > 0 ? &Info->GetEnum() : nullptr;
}

bool TParameterTimelineNode::IsBoolean() { return FParam != nullptr && FParam->GetKind() == tyBool; }

IAnimatedRange* TParameterTimelineNode::GetRange() { return FParam != nullptr ? FParam->GetValue() : nullptr; }

// Key selection works on the value that GetRange returns, so the refresh uses that same value of
// the new parameter. With nullptr, selected keys fall back to a selected row.
void TParameterTimelineNode::Bind(TParam* Param) {
  FParam = Param;
  RefreshKeySelection(Param != nullptr ? Param->GetValue() : nullptr);
}

// --- containers

TContainerTimelineNode::~TContainerTimelineNode() = default;

// Counts dynamic rows that have not been made yet as well, so asking for the count creates
// nothing.
int32_t TContainerTimelineNode::GetChildCount() {
  return static_cast<int32_t>(FFixedChildren.size() + FChildren.size());
}

// Fixed rows come first, then the dynamic ones. A group row has two fixed rows, so its index 2 is
// dynamic row 0, the first item of the group.
TTimelineNode* TContainerTimelineNode::GetChild(int32_t Index) {
  const int32_t FixedCount = static_cast<int32_t>(FFixedChildren.size());
  if (Index < 0) return nullptr;
  if (Index < FixedCount) return FFixedChildren[Index].get();
  const int32_t Dynamic = Index - FixedCount;
  if (Dynamic >= static_cast<int32_t>(FChildren.size())) return nullptr;
  std::unique_ptr<TTimelineNode>& Child = FChildren[Dynamic];
  // Made on first access, so branches nobody opens cost no rows. CreateChild may leave the pointer
  // empty when it has no source, and the caller then gets nullptr.
  if (Child == nullptr) CreateChild(Dynamic, Child);
  return Child.get();
}

// A cross-cast from the subject: nullptr when nothing is bound or the subject is not an animated
// range.
IAnimatedRange* TContainerTimelineNode::GetRange() { return dynamic_cast<IAnimatedRange*>(FSubject); }

// The default for containers that have fixed rows only.
void TContainerTimelineNode::CreateChild(int32_t, std::unique_ptr<TTimelineNode>&) {}

// Rows are matched to items by position. Shrinking destroys the rows at the end, growing adds
// empty places that GetChild fills later, and rows made before are bound again to whatever is now
// at their index.
void TContainerTimelineNode::SetChildCount(int32_t Count) {
  Count = std::max(0, Count);
  const int32_t Former = static_cast<int32_t>(FChildren.size());
  FChildren.resize(static_cast<size_t>(Count));
  // Going only to the smaller count covers the places that existed before and still do. Going from
  // 5 to 3 re-binds up to rows 0 to 2; going from 3 to 5 leaves 3 and 4 empty. Empty places are
  // skipped so that a bind doesn't build the whole tree.
  for (int32_t I = 0; I < std::min(Former, Count); ++I)
    if (FChildren[I] != nullptr) CreateChild(I, FChildren[I]);
}

void TContainerTimelineNode::SetFixedChildren(std::vector<std::unique_ptr<TTimelineNode>> Children) {
  FFixedChildren = std::move(Children);
}

// Looks at a dynamic row without creating it, unlike GetChild. The index counts dynamic rows
// alone, without the fixed ones before them.
TTimelineNode* TContainerTimelineNode::PeekDynamicChild(int32_t Index) const {
  return Index >= 0 && Index < static_cast<int32_t>(FChildren.size()) ? FChildren[Index].get() : nullptr;
}

// Neither the index nor the class is checked. Fixed rows of other classes, such as the parts of a
// layer or a gradient, have to be fetched with GetChild and cast to their own class.
TObjectTimelineNode& TContainerTimelineNode::Fixed(int32_t Index) const {
  return static_cast<TObjectTimelineNode&>(*FFixedChildren[static_cast<size_t>(Index)]);
}

// --- location

TLocationTimelineNode::TLocationTimelineNode() : TContainerTimelineNode(TimelineImageLocation) {
  std::vector<std::unique_ptr<TTimelineNode>> Children;
  // The order must match the indexes used in Bind: Center is Fixed(0) and Skew Angle is Fixed(4).
  for (const char* Caption : {"Center", "Magnification", "Rotation Angle", "Stretch (X/Y)", "Skew Angle"})
    Children.push_back(TimelineValue(Caption));
  SetFixedChildren(std::move(Children));
}

void TLocationTimelineNode::Bind(TMapping* Mapping) {
  SetSubject(Mapping);
  Fixed(0).Bind(Mapping != nullptr ? Mapping->GetCenter() : nullptr);
  Fixed(1).Bind(Mapping != nullptr ? Mapping->GetMagnification() : nullptr);
  Fixed(2).Bind(Mapping != nullptr ? Mapping->GetAngle() : nullptr);
  Fixed(3).Bind(Mapping != nullptr ? Mapping->GetStretch() : nullptr);
  Fixed(4).Bind(Mapping != nullptr ? Mapping->GetSkew() : nullptr);
}

// --- parameter lists

void TParamListTimelineNode::BindParams(TParamList* Params) {
  // Must be set before SetChildCount, whose re-binding reads it in CreateChild.
  FParams = Params;
  int32_t Shown = 0;
  if (Params != nullptr)
    for (int32_t I = 0; I < Params->GetCount(); ++I)
      if (TimelineIsShownParam(Params->GetParam(I))) ++Shown;
  // Cleared before the children are re-bound (the list may differ), and
  // again after, so that every bind leaves no mapping behind.
  FCachedIndex = -1;
  // The count must use the same test as the search in CreateChild; otherwise the last rows would
  // find no parameter or some parameters would have no row.
  SetChildCount(Shown);
  FCachedIndex = -1;
}

// Row indexes count shown parameters only, so the row's parameter has to be searched for. With a
// visible parameter, a heading, another visible one and a hidden one, row 1 is found at parameter
// 2. The last result is cached by row index, so asking again for the same row skips the scan.
void TParamListTimelineNode::CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) {
  if (FParams == nullptr) return;
  if (Index != FCachedIndex) {
    FCachedIndex = Index;
    // Stays -1 when the list has fewer shown parameters than the index asks for; the row is then
    // left as it is.
    FCachedParamIndex = -1;
    int32_t Shown = -1;
    // The && order matters: Shown goes up only for parameters that pass the test, so it is the row
    // number of the parameter just looked at.
    for (int32_t I = 0; I < FParams->GetCount(); ++I)
      if (TimelineIsShownParam(FParams->GetParam(I)) && ++Shown == Index) {
        FCachedParamIndex = I;
        break;
      }
  }
  if (FCachedParamIndex < 0) return;
  TParam* Param = FParams->GetParam(FCachedParamIndex);
  // A class parameter has parameters of its own and becomes a container, which lists them by the
  // same rules; nesting of any depth is made step by step as rows are opened.
  if (auto* ClassParam = dynamic_cast<TClassParam*>(Param))
    TimelineEnsureChild<TClassParamTimelineNode>(Child).Bind(ClassParam);
  else
    TimelineEnsureChild<TParameterTimelineNode>(Child).Bind(Param);
}

TClassParamTimelineNode::TClassParamTimelineNode() : TParamListTimelineNode(TimelineImageParameter) {}

std::string TClassParamTimelineNode::GetCaption() {
  if (FClassParam == nullptr) return std::string();
  const TParamInfo* Info = FClassParam->GetInfo();
  return Info->GetCaption().empty() ? Info->GetName() : Info->GetCaption();
}

// The row stands for the contained object, but its caption still comes from the parameter that
// holds it. Without a parameter it has no subject and no children.
void TClassParamTimelineNode::Bind(TClassParam* Param) {
  FClassParam = Param;
  SetSubject(Param != nullptr ? Param->GetContainer() : nullptr);
  BindParams(Param != nullptr ? Param->GetSubParams() : nullptr);
}

// Shared by the rows for transforms, formulas and colorings: the slot is the subject, and its
// parameters follow the fixed rows of the subclass.
void TAbstractFormulaTimelineNode::BindSlot(TAbstractFormula* Slot) {
  SetSubject(Slot);
  BindParams(Slot != nullptr ? Slot->GetParams() : nullptr);
}

// --- formula slots

TTransformTimelineNode::TTransformTimelineNode() : TAbstractFormulaTimelineNode(TimelineImageTransform) {
  std::vector<std::unique_ptr<TTimelineNode>> Children;
  Children.push_back(TimelineValue("Solid Color"));
  SetFixedChildren(std::move(Children));
}

std::string TTransformTimelineNode::GetCaption() {
  return FTransform != nullptr ? FTransform->GetTitle() : std::string();
}

void TTransformTimelineNode::Bind(TTransform* Transform) {
  BindSlot(Transform);
  FTransform = Transform;
  Fixed(0).Bind(Transform != nullptr ? Transform->GetSolidColor() : nullptr);
}

TFormulaTimelineNode::TFormulaTimelineNode() : TAbstractFormulaTimelineNode(TimelineImageFormula) {
  std::vector<std::unique_ptr<TTimelineNode>> Children;
  // Periodicity checking is the named value here; the iteration count passes no names and is shown
  // as a plain number. Bind relies on this order.
  Children.push_back(TimelineValue("Periodicity Checking", TimelinePeriodicityNames));
  Children.push_back(TimelineValue("Maximum Iterations"));
  SetFixedChildren(std::move(Children));
}

std::string TFormulaTimelineNode::GetCaption() {
  return Format("%s: %s", {"Formula", FFormula != nullptr ? FFormula->GetTitle() : std::string()});
}

void TFormulaTimelineNode::Bind(TFormula* Formula) {
  BindSlot(Formula);
  FFormula = Formula;
  Fixed(0).Bind(Formula != nullptr ? Formula->GetPeriodicityChecking() : nullptr);
  Fixed(1).Bind(Formula != nullptr ? Formula->GetMaxIterations() : nullptr);
}

// One class serves both the inside and the outside coloring of a layer.
TColoringTimelineNode::TColoringTimelineNode() : TAbstractFormulaTimelineNode(TimelineImageColoring) {
  std::vector<std::unique_ptr<TTimelineNode>> Children;
  Children.push_back(TimelineValue("Color Density"));
  Children.push_back(TimelineValue("Transfer Function", TimelineTransferNames));
  Children.push_back(TimelineValue("Solid Color"));
  Children.push_back(TimelineValue("Gradient Offset"));
  // The last argument marks the value as a boolean; the empty string only fills the place of the
  // names.
  Children.push_back(TimelineValue("Repeat Gradient", std::string(), true));
  SetFixedChildren(std::move(Children));
}

std::string TColoringTimelineNode::GetCaption() {
  // Decided by the class of the bound coloring, not by the row's place in the layer. With nothing
  // bound the cast gives nullptr and the caption begins with "Outside".
  const bool Inside = dynamic_cast<TInsideColoring*>(FColoring) != nullptr;
  return Format("%s: %s", {Inside ? "Inside" : "Outside", FColoring != nullptr ? FColoring->GetTitle() : std::string()});
}

void TColoringTimelineNode::Bind(TAbstractColoring* Coloring) {
  BindSlot(Coloring);
  FColoring = Coloring;
  Fixed(0).Bind(Coloring != nullptr ? Coloring->GetDensity() : nullptr);
  Fixed(1).Bind(Coloring != nullptr ? Coloring->GetTransferFunction() : nullptr);
  Fixed(2).Bind(Coloring != nullptr ? Coloring->GetSolidColor() : nullptr);
  Fixed(3).Bind(Coloring != nullptr ? Coloring->GetOffset() : nullptr);
  Fixed(4).Bind(Coloring != nullptr ? Coloring->GetRepeat() : nullptr);
}

// --- mapping

TMappingTimelineNode::TMappingTimelineNode() : TContainerTimelineNode(TimelineImageMapping) {}

void TMappingTimelineNode::CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) {
  if (FTransforms == nullptr) return;
  TimelineEnsureChild<TTransformTimelineNode>(Child).Bind(FTransforms->GetItem(Index));
}

void TMappingTimelineNode::Bind(TTransformList* Transforms) {
  SetSubject(Transforms);
  // Set before SetChildCount, because the rows made earlier are re-bound from this list.
  FTransforms = Transforms;
  SetChildCount(Transforms != nullptr ? Transforms->GetCount() : 0);
}

// --- gradient

TGradientItemTimelineNode::TGradientItemTimelineNode(const std::string& ValueCaption)
    : TContainerTimelineNode(TimelineImageControlPoint) {
  // The first row is the color or the opacity, named by the subclass; the second is the position,
  // which both kinds share.
  std::vector<std::unique_ptr<TTimelineNode>> Children;
  Children.push_back(TimelineValue(ValueCaption));
  Children.push_back(TimelineValue("Position"));
  SetFixedChildren(std::move(Children));
}

std::string TGradientItemTimelineNode::GetCaption() {
  // Numbered from 1 for the user: the node with index 0 reads "Control Point 1". The 0 appears
  // only while nothing is bound.
  return Format("%s %d", {"Control Point", FItem != nullptr ? FItem->GetIndex() + 1 : 0});
}

void TGradientItemTimelineNode::Bind(TGradientNode* Item) {
  SetSubject(Item);
  FItem = Item;
  // Row 0 is left to the subclass, since only it knows the class of node that carries the value.
  BindValue(Item);
  Fixed(1).Bind(Item != nullptr ? Item->GetPositionValue() : nullptr);
}

void TGradientColorTimelineNode::BindValue(TGradientNode* Item) {
  // A node of another class leaves the value row bound to nothing instead of failing.
  auto* Node = dynamic_cast<TGradientColorNode*>(Item);
  Fixed(0).Bind(Node != nullptr ? Node->GetColorValue() : nullptr);
}

void TGradientOpacityTimelineNode::BindValue(TGradientNode* Item) {
  auto* Node = dynamic_cast<TGradientOpacityNode*>(Item);
  Fixed(0).Bind(Node != nullptr ? Node->GetOpacityValue() : nullptr);
}

TGradientItemsTimelineNode::TGradientItemsTimelineNode(int32_t ImageIndex) : TContainerTimelineNode(ImageIndex) {
  std::vector<std::unique_ptr<TTimelineNode>> Children;
  Children.push_back(TimelineValue("Rotation"));
  SetFixedChildren(std::move(Children));
}

// Comes after the subclass has stored its FItems: SetChildCount calls the subclass's CreateChild,
// which would otherwise bind rows to nodes of the former list.
void TGradientItemsTimelineNode::BindItems(TGradientItems* Items) {
  SetSubject(Items);
  Fixed(0).Bind(Items != nullptr ? Items->GetRotation() : nullptr);
  SetChildCount(Items != nullptr ? Items->GetCount() : 0);
}

TGradientColorItemsTimelineNode::TGradientColorItemsTimelineNode()
    : TGradientItemsTimelineNode(TimelineImageColorItems) {}

void TGradientColorItemsTimelineNode::CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) {
  if (FItems == nullptr) return;
  TimelineEnsureChild<TGradientColorTimelineNode>(Child).Bind(FItems->GetNode(Index));
}

void TGradientColorItemsTimelineNode::Bind(TGradientColorItems* Items) {
  // Has to come before BindItems, which re-binds the control points from this field.
  FItems = Items;
  BindItems(Items);
}

TGradientOpacityItemsTimelineNode::TGradientOpacityItemsTimelineNode()
    : TGradientItemsTimelineNode(TimelineImageOpacityItems) {}

void TGradientOpacityItemsTimelineNode::CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) {
  if (FItems == nullptr) return;
  TimelineEnsureChild<TGradientOpacityTimelineNode>(Child).Bind(FItems->GetNode(Index));
}

void TGradientOpacityItemsTimelineNode::Bind(TGradientOpacityItems* Items) {
  // The same order as for the color items: the field first, then the binding that reads it.
  FItems = Items;
  BindItems(Items);
}

TGradientTimelineNode::TGradientTimelineNode() : TContainerTimelineNode(TimelineImageGradient) {
  std::vector<std::unique_ptr<TTimelineNode>> Children;
  Children.push_back(std::make_unique<TGradientColorItemsTimelineNode>());
  Children.push_back(std::make_unique<TGradientOpacityItemsTimelineNode>());
  SetFixedChildren(std::move(Children));
}

void TGradientTimelineNode::Bind(TGradient* Gradient) {
  SetSubject(Gradient);
  // These fixed rows are containers and not plain values, so Fixed() can't be used. The casts hold
  // because the constructor puts the color items at 0 and the opacity items at 1.
  static_cast<TGradientColorItemsTimelineNode*>(GetChild(0))
      ->Bind(Gradient != nullptr ? Gradient->GetColorItems() : nullptr);
  static_cast<TGradientOpacityItemsTimelineNode*>(GetChild(1))
      ->Bind(Gradient != nullptr ? Gradient->GetOpacityItems() : nullptr);
}

// --- layer items

TLayerItemTimelineNode::TLayerItemTimelineNode(const std::string& MergeModeNames, int32_t MergeModeBase,
                                               std::vector<std::unique_ptr<TTimelineNode>> More)
    : TContainerTimelineNode(TimelineImageLayer) {
  std::vector<std::unique_ptr<TTimelineNode>> Children;
  Children.push_back(TimelineValue("Merge Mode", MergeModeNames, false, MergeModeBase));
  Children.push_back(TimelineValue("Opacity"));
  // The rows of the subclass follow the two common ones, so the first of them has index 2. They
  // are moved, since the pointers are the sole owners of their rows.
  for (auto& Child : More) Children.push_back(std::move(Child));
  SetFixedChildren(std::move(Children));
}

std::string TLayerItemTimelineNode::GetCaption() { return FItem != nullptr ? FItem->GetCaption() : std::string(); }

void TLayerItemTimelineNode::BindItem(TLayerItem* Item) {
  SetSubject(Item);
  FItem = Item;
  Fixed(0).Bind(Item != nullptr ? Item->GetMergeMode() : nullptr);
  Fixed(1).Bind(Item != nullptr ? Item->GetOpacity() : nullptr);
}

namespace {

// The order fixes the indexes in TLayerTimelineNode::Bind. Behind merge mode and opacity, location
// is row 2, mapping 3, formula 4, inside coloring 5, outside coloring 6 and gradient 7; a part
// inserted here shifts the ones after it.
std::vector<std::unique_ptr<TTimelineNode>> TimelineLayerParts() {
  std::vector<std::unique_ptr<TTimelineNode>> Parts;
  Parts.push_back(std::make_unique<TLocationTimelineNode>());
  Parts.push_back(std::make_unique<TMappingTimelineNode>());
  Parts.push_back(std::make_unique<TFormulaTimelineNode>());
  Parts.push_back(std::make_unique<TColoringTimelineNode>());
  Parts.push_back(std::make_unique<TColoringTimelineNode>());
  Parts.push_back(std::make_unique<TGradientTimelineNode>());
  return Parts;
}

}  // namespace

// A layer does not offer the pass-through mode: its names start at 1.
TLayerTimelineNode::TLayerTimelineNode() : TLayerItemTimelineNode(GetMergeModeCaptions(), 1, TimelineLayerParts()) {}

// Passes the layer's objects to its fixed parts. A null layer sends nullptr to every part, so none
// of them keeps an object of the former layer.
void TLayerTimelineNode::Bind(TLayer* Layer) {
  BindItem(Layer);
  FLayer = Layer;
  TMapping* Mapping = Layer != nullptr ? Layer->GetMapping() : nullptr;
  // Location and mapping rows share one object: the first shows the mapping's own values, the
  // second its list of transforms.
  static_cast<TLocationTimelineNode*>(GetChild(2))->Bind(Mapping);
  static_cast<TMappingTimelineNode*>(GetChild(3))->Bind(Mapping != nullptr ? Mapping->GetTransforms() : nullptr);
  static_cast<TFormulaTimelineNode*>(GetChild(4))->Bind(Layer != nullptr ? Layer->GetFormula() : nullptr);
  static_cast<TColoringTimelineNode*>(GetChild(5))->Bind(Layer != nullptr ? Layer->GetInsideColoring() : nullptr);
  static_cast<TColoringTimelineNode*>(GetChild(6))->Bind(Layer != nullptr ? Layer->GetOutsideColoring() : nullptr);
  static_cast<TGradientTimelineNode*>(GetChild(7))->Bind(Layer != nullptr ? Layer->GetGradient() : nullptr);
}

TGroupTimelineNode::TGroupTimelineNode() : TLayerItemTimelineNode(GetGroupMergeModeCaptions(), 0, {}) {}

// Index counts the group's items from 0; GetChild has already taken off the two fixed rows.
void TGroupTimelineNode::CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) {
  if (FGroup != nullptr) TimelineLayerItemChild(FGroup->GetItems(), Index, Child);
}

void TGroupTimelineNode::Bind(TLayerItem* Item) {
  BindItem(Item);
  // An item that is neither a layer nor a group still gets this row, with merge mode and opacity
  // but no children. Set before SetChildCount, which reads it through CreateChild.
  FGroup = dynamic_cast<TLayerGroup*>(Item);
  SetChildCount(FGroup != nullptr ? FGroup->GetItems().GetCount() : 0);
}

// --- document

TFractalTimelineNode::TFractalTimelineNode() : TContainerTimelineNode(TimelineImageDocument) {}

std::string TFractalTimelineNode::GetCaption() { return FFractal != nullptr ? FFractal->GetTitle() : std::string(); }

void TFractalTimelineNode::CreateChild(int32_t Index, std::unique_ptr<TTimelineNode>& Child) {
  if (FFractal != nullptr) TimelineLayerItemChild(FFractal->GetLayers(), Index, Child);
}

// The entry point for the whole tree: bind again here after layers were added, removed or
// reordered, so that the existing rows follow the items now at their places.
void TFractalTimelineNode::Bind(TCustomFractal* Fractal) {
  SetSubject(Fractal);
  FFractal = Fractal;
  SetChildCount(Fractal != nullptr ? Fractal->GetLayers().GetCount() : 0);
}
