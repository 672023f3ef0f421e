#pragma once
// The nodes of a gradient and the two lists that hold them: colour nodes and
// opacity nodes on a circular scale of 400 positions. A list keeps its nodes
// ordered by wrapped position, offers the editing operations of the gradient
// editor, mirrors the other list while the two are linked, reports every
// change to its gradient with an action and an undo caption, and decides
// which segments of the colour table must be recomputed.
//
// Two orders: Nodes is ordered by wrapped position (re-sorting moves nodes
// there only); OwnedNodes owns the nodes and changes only by insertion and
// deletion, so that node k of two linked lists' owning lists correspond.

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "general/GenValues.h"
#include "platform/rtl/Types.h"

class TGradient;
class TGradientItems;

// The kind of a change; equal non-general kinds in a row merge into one undo
// step.
enum TGradientAction : uint8_t { gaGeneral, gaAdjust, gaRotation, gaComments };

// The channel of colour-node editing.
enum TGradientColorChannel : uint8_t {
  gcRed,
  gcGreen,
  gcBlue,
  gcHue,
  gcSaturation,
  gcLuminance
};

// What the gradient editor draws on a node marker: a value has keys, the
// controller records keys, a value has a key at the current frame. As bits
// (ToBits) these are 1, 2 and 4.
enum TGradientKeyFlag : uint8_t { gkAnimated, gkRecording, gkKeyFrame };
constexpr int32_t GradientKeyFlagCount = gkKeyFrame + 1;
using TGradientKeyFlags = TSet<TGradientKeyFlag, GradientKeyFlagCount>;

// A palette of 256 colours as red, green and blue bytes.
using TGradientPalette = std::array<std::array<uint8_t, 3>, 256>;

// Markers of the selection queries.
constexpr int32_t GradientNoSelection = static_cast<int32_t>(0x80000000u);
constexpr int32_t GradientMixedSelection = static_cast<int32_t>(0x80000001u);

// Positions are unbounded; placed and compared wrapped into 0..399.
int32_t WrapGradientPosition(int32_t Position);

// The random numbers of the randomised gradients: Random(N) is 0..N-1.
class IGradientRandom {
public:
  virtual ~IGradientRandom() = default;
  virtual int32_t Random(int32_t Range) = 0;
};

// A Mersenne twister; the process-wide default is seeded from the system.
class TGradientRandomGenerator : public IGradientRandom {
public:
  explicit TGradientRandomGenerator(uint32_t Seed) : FEngine(Seed) {}
  int32_t Random(int32_t Range) override;

private:
  std::mt19937 FEngine;
};

// Installs the generator of the gradients (null: the default); answers the
// one installed before, so a test restores it.
IGradientRandom* SetGradientRandom(IGradientRandom* Random);
int32_t GradientRandom(int32_t Range);

class TGradientNode : public TAnimationContainer {
public:
  // A child container of Items; Position is the animated position's value.
  TGradientNode(TGradientItems* Items, int32_t Position);
  ~TGradientNode() override;

  int32_t GetIndex() const { return FIndex; }
  int32_t GetOwnedIndex() const { return FOwnedIndex; }
  TGradientItems* GetItems() const { return FItems; }
  bool GetSelected() const { return FSelected; }
  // The node's own animated position.
  IOrdinalValue* GetOwnPosition() const { return FPosition.get(); }
  // The animated position in use: while the list takes its positions from
  // another list, that of the source's node with the same index.
  IOrdinalValue* GetPositionValue();
  // The wrapped position in use.
  int32_t GetPosition();

  // Also selects the partner's node with the same index; display-only.
  void SetSelected(bool Flag);
  // Moves the node (and the partner's node with the same old index) to I in
  // the ordered lists and reports an adjustment on both lists.
  void SetIndex(int32_t I);
  // While reading: a node at the same wrapped position as the node read
  // before it is kept after it.
  void KeepOrder(TGradientNode* Previous);
  // An adjustment of this node.
  void Changed();

  virtual TGradientKeyFlags GetKeyFlags();
  virtual void Invert() = 0;
  virtual void Randomize() = 0;

  // A change of the position re-sorts the node.
  void ValueChanged(IAnimatedObject* Value) override;

protected:
  static void AddKeyFlags(TGradientKeyFlags& Flags, IAnimatedObject* Value);

private:
  friend class TGradientItems;

  int32_t FIndex = -1;
  TGradientItems* FItems;
  int32_t FOwnedIndex = -1;
  bool FSelected = false;
  std::shared_ptr<IOrdinalValue> FPosition;
};

class TGradientColorNode : public TGradientNode {
public:
  // Color: red in bits 0-7, green 8-15, blue 16-23; stored with alpha 255.
  TGradientColorNode(TGradientItems* Items, int32_t Position, uint32_t Color);
  ~TGradientColorNode() override;

  IColorValue* GetColorValue() const { return FColor.get(); }
  // The current colour with alpha 255.
  uint32_t GetColor() const { return FColor->GetValue(); }
  void SetColor(uint32_t Color);
  uint16_t GetHue() const { return FHue; }
  uint8_t GetSaturation() const { return FSaturation; }
  uint8_t GetLuminance() const { return FLuminance; }

  // Hue 0..359, the others 0..255. Hue, saturation and luminance come from
  // the kept HSL, so the hue survives edits that make the colour grey.
  int32_t GetChannel(TGradientColorChannel Channel) const;
  // Clamped to the channel's range.
  void SetChannel(TGradientColorChannel Channel, int32_t Value);

  TGradientKeyFlags GetKeyFlags() override;
  void Invert() override;
  void Randomize() override;
  void ValueChanged(IAnimatedObject* Value) override;

private:
  void RefreshHSL();

  std::shared_ptr<IColorValue> FColor;
  uint16_t FHue = 0;
  uint8_t FSaturation = 0;
  uint8_t FLuminance = 0;
  int32_t FHSLLock = 0;
};

class TGradientOpacityNode : public TGradientNode {
public:
  TGradientOpacityNode(TGradientItems* Items, int32_t Position, int32_t Opacity);
  ~TGradientOpacityNode() override;

  IOrdinalValue* GetOpacityValue() const { return FOpacity.get(); }
  int32_t GetOpacity() const { return FOpacity->GetValue(); }
  void SetOpacity(int32_t Value) { FOpacity->SetValue(Value); }

  TGradientKeyFlags GetKeyFlags() override;
  void Invert() override;
  void Randomize() override;
  void ValueChanged(IAnimatedObject* Value) override;

private:
  std::shared_ptr<IOrdinalValue> FOpacity;
};

class TGradientItems : public TAnimationContainer {
public:
  ~TGradientItems() override;

  int32_t GetCount() const { return static_cast<int32_t>(FNodes.size()); }
  TGradientNode* GetNode(int32_t I) const { return FNodes[I]; }
  TGradientNode* GetOwnedNode(int32_t I) const { return FOwnedNodes[I].get(); }
  TGradient* GetGradient() const { return FGradient; }
  TGradientItems* GetPartner() const { return FPartner; }
  TGradientItems* GetPositionSource() const { return FPositionSource; }
  bool GetActive() const { return FActive; }
  bool GetSmooth() const { return FSmooth; }
  int32_t GetLastRotation() const { return FLastRotation; }
  // The list's own animated rotation.
  IOrdinalValue* GetOwnRotation() const { return FRotation.get(); }
  // The rotation in use: that of the position source while linked.
  IOrdinalValue* GetRotation();
  // The rotation value wrapped into -200..199.
  int32_t GetNormalRotation();
  // Sets the rotation value so that its whole turns stay.
  void SetRotation(int32_t R);

  // Edits. Those that can only run once at a time (BeginChange) repeat
  // themselves on the partner; the repetition stops when it comes back.
  void InsertNodeAt(int32_t Position, int32_t Index, int32_t OwnedIndex);
  // After the nodes at the same wrapped position; answers the index.
  int32_t InsertNode(int32_t Position);
  // At the last node's wrapped position (0 when empty).
  TGradientNode* AppendNode();
  void DeleteNode(int32_t Index);
  void DeleteSelected();
  void Clear();
  void Invert();
  void Reverse();
  virtual void Randomize();
  void SetSmooth(bool Flag);
  // Display-only; a linked list is always active.
  void SetActive(bool Flag);
  // Link (Source given) or unlink (null); called on the opacity list.
  void SetLink(TGradientItems* Source);
  // One value per node in position order; runs of nodes at one wrapped
  // position are set from their end, so that they keep their order while
  // each setting re-sorts.
  void SetPositions(const std::vector<int32_t>& Values, bool Reverse);
  void SelectAll();
  void SelectNone();
  void InvertSelection();
  void SelectNext();
  void SelectPrevious();
  void SetSelectedPosition(int32_t Value);

  int32_t GetSelectedCount() const;
  // The position value of the one selected node; GradientNoSelection,
  // GradientMixedSelection as soon as two are selected.
  int32_t GetSelectedPosition();

  // Reporting.
  void Changed(TGradientNode* Node, TGradientAction Action, const std::string& Caption);
  void Invalidate();
  void LockChanges() { ++FChangeLock; }
  void UnlockChanges() { --FChangeLock; }
  bool BeginChange();
  void EndChange();

  // The colour table.
  void UpdateTable(TGradientNode* Node);
  void UpdateSegmentsAround(int32_t I);
  void UpdateAllSegments();

  virtual void SetDefault() = 0;
  virtual void ClearTable() = 0;
  virtual void ComputeSegment(int32_t I) = 0;

  // A change of the rotation moves every node by the difference.
  void ValueChanged(IAnimatedObject* Value) override;

protected:
  explicit TGradientItems(TGradient* Gradient);

  virtual std::unique_ptr<TGradientNode> CreateNode(int32_t Position) = 0;
  // The entry of the gradient's colour table at a node position.
  uint32_t GetTableEntry(int32_t Position) const;
  // The other list of the gradient.
  TGradientItems* GetOtherList() const;

private:
  friend class TGradientNode;

  // Renumbers both orders.
  void Reindex();
  // Frees every node of both orders.
  void FreeNodes();
  void MoveNode(int32_t From, int32_t To);

  bool FActive = false;
  int32_t FLastRotation = 0;
  TGradient* FGradient;
  std::vector<TGradientNode*> FNodes;
  TGradientItems* FPartner = nullptr;
  bool FChanging = false;
  TGradientItems* FPositionSource = nullptr;
  std::vector<std::unique_ptr<TGradientNode>> FOwnedNodes;
  std::shared_ptr<IOrdinalValue> FRotation;
  bool FSmooth = false;
  int32_t FChangeLock = 0;
};

class TGradientColorItems : public TGradientItems {
public:
  explicit TGradientColorItems(TGradient* Gradient) : TGradientItems(Gradient) {}

  TGradientColorNode* GetNode(int32_t I) const {
    return static_cast<TGradientColorNode*>(TGradientItems::GetNode(I));
  }
  TGradientColorNode* GetOwnedNode(int32_t I) const {
    return static_cast<TGradientColorNode*>(TGradientItems::GetOwnedNode(I));
  }

  // Recolour node i by its parity after Randomize.
  void RandomizeBright();
  void RandomizeMisty();
  void SetSelectedColor(uint32_t Color);
  void SetSelectedChannel(TGradientColorChannel Channel, int32_t Value);
  // The colour without alpha, or a selection marker.
  int32_t GetSelectedColor();
  int32_t GetSelectedChannel(TGradientColorChannel Channel);
  // Replaces the nodes by a linear fit of Palette: every palette entry lies
  // within 4 per channel of the line between its neighbouring nodes.
  // Defined with the gradient files.
  void LoadPalette(const TGradientPalette& Palette);

  void SetDefault() override;
  void ClearTable() override;
  void ComputeSegment(int32_t I) override;

protected:
  std::unique_ptr<TGradientNode> CreateNode(int32_t Position) override;
};

class TGradientOpacityItems : public TGradientItems {
public:
  explicit TGradientOpacityItems(TGradient* Gradient) : TGradientItems(Gradient) {}

  TGradientOpacityNode* GetNode(int32_t I) const {
    return static_cast<TGradientOpacityNode*>(TGradientItems::GetNode(I));
  }
  TGradientOpacityNode* GetOwnedNode(int32_t I) const {
    return static_cast<TGradientOpacityNode*>(TGradientItems::GetOwnedNode(I));
  }

  void SetSelectedOpacity(int32_t Value);
  int32_t GetSelectedOpacity();

  void SetDefault() override;
  void ClearTable() override;
  void ComputeSegment(int32_t I) override;

protected:
  std::unique_ptr<TGradientNode> CreateNode(int32_t Position) override;
};
