#pragma once
// The actions and queries with which the document walks its layer tree: each
// is created with its arguments (a query with the caller's result variable)
// and run over the tree by the root list's Enumerate.

#include <cstdint>
#include <vector>

#include "fractal/FracLayerGroups.h"

// Each layer stops its calculation and waits for it.
class TLayerStopAction : public TLayerEnumerator {
public:
  void VisitLayer(ILayer& Layer) override { Layer.StopCalculation(); }
};

// Each resumable layer continues its calculation.
class TLayerResumeAction : public TLayerEnumerator {
public:
  void VisitLayer(ILayer& Layer) override { Layer.ResumeIfResumable(); }
};

// Every item's BeginUpdate / EndUpdate(""), descending into every group.
class TLayerBeginUpdateAction : public TLayerEnumerator {
public:
  bool VisitItem(TLayerItem* Item) override;
};

class TLayerEndUpdateAction : public TLayerEnumerator {
public:
  bool VisitItem(TLayerItem* Item) override;
};

// The animation controller's bracket around every layer's gradient.
class TLayerControllerBeginUpdateAction : public TLayerEnumerator {
public:
  void VisitLayer(ILayer& Layer) override { Layer.BeginGradientUpdate(); }
};

class TLayerControllerEndUpdateAction : public TLayerEnumerator {
public:
  void VisitLayer(ILayer& Layer) override { Layer.EndGradientControllerUpdate(); }
};

// Every item's EndUpdating: Flag set makes a pending value change a
// controller change.
class TLayerNotifyControllerChangeAction : public TLayerEnumerator {
public:
  explicit TLayerNotifyControllerChangeAction(bool Flag) : FFlag(Flag) {}
  bool VisitItem(TLayerItem* Item) override;

private:
  bool FFlag;
};

class TLayerLoadBackgroundAction : public TLayerEnumerator {
public:
  void VisitLayer(ILayer& Layer) override { Layer.UpdateBackgroundColor(); }
};

class TLayerResetLocationAction : public TLayerEnumerator {
public:
  void VisitLayer(ILayer& Layer) override { Layer.ResetLocation(); }
};

class TLayerUpdatePixelsPerInchAction : public TLayerEnumerator {
public:
  explicit TLayerUpdatePixelsPerInchAction(int32_t Value) : FValue(Value) {}
  void VisitLayer(ILayer& Layer) override { Layer.SetPixelsPerInch(FValue); }

private:
  int32_t FValue;
};

// The selected items in tree order; a selected group stands for its subtree.
class TLayerEnumSelectedAction : public TLayerEnumerator {
public:
  explicit TLayerEnumSelectedAction(std::vector<TLayerItem*>& List) : FList(List) {}
  bool VisitItem(TLayerItem* Item) override;

private:
  std::vector<TLayerItem*>& FList;
};

// Each selected item writes its section (with its subtree) with relative
// paths only.
class TLayerSaveSelectedAction : public TLayerEnumerator {
public:
  explicit TLayerSaveSelectedAction(TParWriter& Writer) : FWriter(Writer) {}
  bool VisitItem(TLayerItem* Item) override;

private:
  TParWriter& FWriter;
};

// Every layer allows rendering (false for a tree without layers).
class TLayerQueryRenderAllowed : public TLayerBoolQuery {
public:
  explicit TLayerQueryRenderAllowed(bool& Result) : TLayerBoolQuery(Result) {}
  void VisitLayer(ILayer& Layer) override { Answer(Layer.CanRender(), lbqoAnd); }
};

// Some layer can continue a stopped calculation.
class TLayerQueryResumable : public TLayerBoolQuery {
public:
  explicit TLayerQueryResumable(bool& Result) : TLayerBoolQuery(Result) {}
  void VisitLayer(ILayer& Layer) override { Answer(Layer.IsResumable(), lbqoOr); }
};

// Some layer is selected.
class TLayerQuerySelected : public TLayerBoolQuery {
public:
  explicit TLayerQuerySelected(bool& Result) : TLayerBoolQuery(Result) {}
  void VisitLayer(ILayer& Layer) override { Answer(Layer.GetItem().GetSelected(), lbqoOr); }
};

// Some layer would remain after the selected items are deleted.
class TLayerQueryCanDeleteSelected : public TLayerBoolQuery {
public:
  explicit TLayerQueryCanDeleteSelected(bool& Result) : TLayerBoolQuery(Result) {}
  bool EnterGroup(TLayerGroup* Group) override { return !Group->GetSelected(); }
  void VisitLayer(ILayer& Layer) override { Answer(!Layer.GetItem().GetSelected(), lbqoOr); }
};

namespace FracMain {

// Some editable layer is reachable through editable groups.
class TLayerQueryEditable : public TLayerBoolQuery {
public:
  explicit TLayerQueryEditable(bool& Result) : TLayerBoolQuery(Result, LayerEnumEditableOnly) {}
  void VisitLayer(ILayer& /*Layer*/) override { Answer(true, lbqoOr); }
};

// Every item takes the size (the document's image size times its
// anti-aliasing factor).
class TLayerResizeAction : public TLayerEnumerator {
public:
  TLayerResizeAction(int32_t Width, int32_t Height) : FWidth(Width), FHeight(Height) {}
  bool VisitItem(TLayerItem* Item) override;

private:
  int32_t FWidth;
  int32_t FHeight;
};

}  // namespace FracMain
