/*
 * Edits the nodes of a gradient and keeps each list in position order while the values change.
 * Setting an animated value leads to ValueChanged of its node or list, which re-sorts and reports
 * to the gradient through Changed. FNodes holds the position order, FOwnedNodes an owning order
 * that re-sorting leaves alone. In linked lists equal indices correspond, one list reads positions
 * and rotation from the other, and edits are repeated on the partner. Every BeginUpdate needs its
 * EndUpdate, which InUpdate and Guarded ensure on failure too.
 */
#include "fractal/FracGradientNodes.h"

#include <algorithm>
#include <cassert>

#include "animation/AnimColors.h"
#include "animation/AnimOrdinals.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientInterpolator.h"
#include "general/GenColor.h"

namespace {

// Stored positions and rotations may lie many turns away from 0..399; they are wrapped only where
// they are read as a place on the gradient.
constexpr int32_t PositionMinimum = -2147483647;
constexpr int32_t PositionMaximum = 2147483647;
const char* const AdjustCaption = "Adjust Gradient Point";

// A position moved by a difference; a result beyond the 32-bit range loses
// whole turns, which keeps its wrapped position.
int32_t AddToPosition(int32_t Value, int64_t Delta) {
  // The sum is formed in 64 bits because it can exceed 32. Example: 2147483000 + 1000 =
  // 2147484000, which loses 2147483600 and becomes 400; both wrap to position 0.
  int64_t R = static_cast<int64_t>(Value) + Delta;
  const int64_t Turns = 400 * int64_t(5368709);  // 2147483600, whole turns
  while (R > PositionMaximum) R -= Turns;
  while (R < PositionMinimum) R += Turns;
  return static_cast<int32_t>(R);
}

IAnimatedObject* AsAnimated(IOrdinalValue* Value) { return dynamic_cast<IAnimatedObject*>(Value); }

// Suspends the key recording of the controller for a scope.
class TRecordingSuspension {
public:
  // Suspensions overlap: RandomizeBright holds one while Randomize creates another. Copying is
  // forbidden because a copy would resume a second time for one suspension.
  explicit TRecordingSuspension(IAnimationController* Controller) : FController(Controller) {
    FController->SuspendRecording();
  }
  ~TRecordingSuspension() { FController->ResumeRecording(); }
  TRecordingSuspension(const TRecordingSuspension&) = delete;
  TRecordingSuspension& operator=(const TRecordingSuspension&) = delete;

private:
  IAnimationController* FController;
};

// Runs Body inside an update of the gradient; the update is ended also when
// Body fails (a failure of that end then gives way to the first one).
template <class F>
void InUpdate(TGradient* Gradient, const std::string& Caption, F&& Body) {
  Gradient->BeginUpdate();
  try {
    Body();
  } catch (...) {
    try {
      Gradient->EndUpdate(Caption);
    } catch (...) {
    }
    throw;
  }
  Gradient->EndUpdate(Caption);
}

IGradientRandom* InstalledRandom = nullptr;

// The generator is seeded and created at the first draw made while no other one is installed.
IGradientRandom& DefaultRandom() {
  struct TDefault : TGradientRandomGenerator {
    TDefault() : TGradientRandomGenerator(std::random_device()()) {}
  };
  static TDefault* Generator = new TDefault();  // lives to the program's end
  return *Generator;
}

}  // namespace

// The remainder in C++ takes the sign of the dividend, so -30 gives -30 and then 370; the result
// is in 0..399.
int32_t WrapGradientPosition(int32_t Position) {
  int32_t R = Position % GradientPositionCount;
  if (R < 0) R += GradientPositionCount;
  return R;
}

int32_t TGradientRandomGenerator::Random(int32_t Range) {
  // A range without values yields 0, since the distribution needs an upper bound not below its
  // lower one.
  if (Range <= 0) return 0;
  return std::uniform_int_distribution<int32_t>(0, Range - 1)(FEngine);
}

// Returns the previous generator so that the caller can put it back; null selects the default.
// Only the pointer is kept, so Random has to outlive its installation.
IGradientRandom* SetGradientRandom(IGradientRandom* Random) {
  IGradientRandom* Previous = InstalledRandom;
  InstalledRandom = Random;
  return Previous;
}

int32_t GradientRandom(int32_t Range) {
  return (InstalledRandom != nullptr ? *InstalledRandom : DefaultRandom()).Random(Range);
}

// ---------------------------------------------------------------------------
// Nodes

TGradientNode::TGradientNode(TGradientItems* Items, int32_t Position)
    : TAnimationContainer(Items), FItems(Items) {
  CreateAnimatedOrdinal(FPosition, this, Position, PositionMinimum, PositionMaximum);
}

TGradientNode::~TGradientNode() = default;

// In a linked list the source's node of the same index supplies the position, so both lists share
// one value. The node's own value serves when the list has no source or the index has no
// counterpart there, as can happen while the two lists differ in length during an edit.
IOrdinalValue* TGradientNode::GetPositionValue() {
  TGradientItems* Source = FItems->FPositionSource;
  if (Source != nullptr && FIndex >= 0 && FIndex < Source->GetCount())
    return Source->GetNode(FIndex)->FPosition.get();
  return FPosition.get();
}

int32_t TGradientNode::GetPosition() { return WrapGradientPosition(GetPositionValue()->GetValue()); }

void TGradientNode::SetSelected(bool Flag) {
  if (FSelected != Flag) {
    FSelected = Flag;
    FItems->Invalidate();
  }
  // The partner is compared even when this node already had the flag, so a difference between the
  // two is levelled out. Its field is written directly instead of through SetSelected, which would
  // come back to this node.
  TGradientItems* Partner = FItems->FPartner;
  if (Partner != nullptr && FIndex < Partner->GetCount()) {
    TGradientNode* Other = Partner->GetNode(FIndex);
    if (Other->FSelected != Flag) {
      Other->FSelected = Flag;
      Partner->Invalidate();
    }
  }
}

void TGradientNode::SetIndex(int32_t I) {
  TGradient* Gradient = FItems->FGradient;
  InUpdate(Gradient, AdjustCaption, [&] {
    const int32_t Old = FIndex;
    TGradientItems* Partner = FItems->FPartner;
    FItems->MoveNode(Old, I);
    FItems->Changed(nullptr, gaAdjust, "");
    if (Partner != nullptr && Old < Partner->GetCount()) {
      Partner->MoveNode(Old, I);
      Partner->Changed(nullptr, gaAdjust, "");
    }
  });
}

// Restores the order of two nodes at one position by placing this node directly behind Previous.
// Example: with this node at index 1 and Previous at 2, removal shifts Previous to 1 and the node
// is inserted at 2. Nothing is reported.
void TGradientNode::KeepOrder(TGradientNode* Previous) {
  if (Previous == nullptr || GetPosition() != Previous->GetPosition() || FIndex >= Previous->FIndex)
    return;
  // The partner's node moves along, so that linked lists keep corresponding
  // in position order.
  const int32_t Old = FIndex;
  const int32_t To = Previous->FIndex;
  FItems->MoveNode(Old, To);
  TGradientItems* Partner = FItems->FPartner;
  if (Partner != nullptr && To < Partner->GetCount()) Partner->MoveNode(Old, To);
}

void TGradientNode::Changed() { FItems->Changed(this, gaAdjust, AdjustCaption); }

// Only adds flags, so several values can be collected into one set, as the colour and opacity
// nodes do with their own value after the position. Null, from a value that is not an animated
// object, adds nothing.
void TGradientNode::AddKeyFlags(TGradientKeyFlags& Flags, IAnimatedObject* Value) {
  if (Value == nullptr) return;
  if (Value->GetKeyCount() > 0) Flags.Include(gkAnimated);
  if (Value->GetController()->IsRecording()) Flags.Include(gkRecording);
  if (Value->IsKeyFrame()) Flags.Include(gkKeyFrame);
}

TGradientKeyFlags TGradientNode::GetKeyFlags() {
  TGradientKeyFlags Flags;
  AddKeyFlags(Flags, AsAnimated(FPosition.get()));
  return Flags;
}

void TGradientNode::ValueChanged(IAnimatedObject* Value) {
  TAnimationContainer::ValueChanged(Value);
  // A node with a negative index has no place in the list that could be re-sorted.
  if (Value != AsAnimated(FPosition.get()) || FIndex < 0) return;
  // Equal positions never reorder: a node moves only past strictly greater
  // (downwards) or strictly smaller (upwards) neighbours.
  const int32_t P = GetPosition();
  // The other nodes are already sorted, so at most one of the two loops moves the index. Example:
  // among 0, 100, 200, 300 node 1 is set to 250; nothing below it is greater, one neighbour above
  // is smaller, and it goes to index 2.
  int32_t I = FIndex;
  while (I > 0 && FItems->GetNode(I - 1)->GetPosition() > P) --I;
  if (I == FIndex) {
    const int32_t Last = FItems->GetCount() - 1;
    while (I < Last && FItems->GetNode(I + 1)->GetPosition() < P) ++I;
  }
  SetIndex(I);
}

TGradientColorNode::TGradientColorNode(TGradientItems* Items, int32_t Position, uint32_t Color)
    : TGradientNode(Items, Position) {
  CreateAnimatedColor(FColor, this, Color | 0xFF000000u, true);
  RefreshHSL();
}

TGradientColorNode::~TGradientColorNode() = default;

void TGradientColorNode::SetColor(uint32_t Color) { FColor->SetValue(Color | 0xFF000000u); }

// Caches hue (low 16 bits), saturation and luminance of the colour. They are kept apart from the
// RGB value because RGB cannot hold them all: a grey has no hue.
void TGradientColorNode::RefreshHSL() {
  const uint32_t HSL = RGBToHSL(FColor->GetValue() & 0xFFFFFF);
  FHue = static_cast<uint16_t>(HSL & 0xFFFF);
  FSaturation = static_cast<uint8_t>(HSL >> 16);
  FLuminance = static_cast<uint8_t>(HSL >> 24);
}

int32_t TGradientColorNode::GetChannel(TGradientColorChannel Channel) const {
  const uint32_t Color = FColor->GetValue();
  switch (Channel) {
    case gcRed: return Color & 0xFF;
    case gcGreen: return (Color >> 8) & 0xFF;
    case gcBlue: return (Color >> 16) & 0xFF;
    case gcHue: return FHue;
    case gcSaturation: return FSaturation;
    case gcLuminance: return FLuminance;
  }
  return 0;
}

// The value is clamped first, to 0..359 for hue and 0..255 otherwise, so it cannot spill into a
// neighbouring channel. The red, green and blue enumerators have to stay 0, 1 and 2, because they
// give the shift and are told apart from the HSL ones by order.
void TGradientColorNode::SetChannel(TGradientColorChannel Channel, int32_t Value) {
  Value = std::clamp(Value, 0, Channel == gcHue ? 359 : 255);
  if (Channel <= gcBlue) {
    const int32_t Shift = 8 * static_cast<int32_t>(Channel);
    const uint32_t Color = (FColor->GetValue() & ~(0xFFu << Shift)) | (uint32_t(Value) << Shift);
    FColor->SetValue(Color);
    return;
  }
  switch (Channel) {
    case gcHue: FHue = static_cast<uint16_t>(Value); break;
    case gcSaturation: FSaturation = static_cast<uint8_t>(Value); break;
    default: FLuminance = static_cast<uint8_t>(Value); break;
  }
  const uint32_t HSL = FHue | (uint32_t(FSaturation) << 16) | (uint32_t(FLuminance) << 24);
  // Setting the colour leads back to ValueChanged, which would recompute the HSL fields from the
  // rounded RGB value. The lock prevents that, so a hue that was set survives a saturation of 0
  // and is there when saturation is raised again. It is released on failure too.
  ++FHSLLock;
  try {
    FColor->SetValue((HSLToRGB(HSL) & 0xFFFFFF) | 0xFF000000u);
  } catch (...) {
    --FHSLLock;
    throw;
  }
  --FHSLLock;
}

TGradientKeyFlags TGradientColorNode::GetKeyFlags() {
  TGradientKeyFlags Flags = TGradientNode::GetKeyFlags();
  AddKeyFlags(Flags, dynamic_cast<IAnimatedObject*>(FColor.get()));
  return Flags;
}

// Flips the 24 colour bits and sets the top byte again: 0x850000 becomes 0x7AFFFF.
void TGradientColorNode::Invert() {
  FColor->SetValue((~FColor->GetValue() & 0xFFFFFF) | 0xFF000000u);
}

void TGradientColorNode::Randomize() {
  // Separate statements fix the order of the draws; inside one expression the compiler could
  // choose it, and the same random sequence could give different colours.
  const uint32_t R = GradientRandom(256);
  const uint32_t G = GradientRandom(256);
  const uint32_t B = GradientRandom(256);
  FColor->SetValue(R | (G << 8) | (B << 16) | 0xFF000000u);
}

// Refreshes the HSL cache before reporting, so that listeners find channels matching the new
// colour. The base method runs for every value, as it handles the position.
void TGradientColorNode::ValueChanged(IAnimatedObject* Value) {
  if (Value == dynamic_cast<IAnimatedObject*>(FColor.get())) {
    if (FHSLLock == 0) RefreshHSL();
    Changed();
  }
  TGradientNode::ValueChanged(Value);
}

TGradientOpacityNode::TGradientOpacityNode(TGradientItems* Items, int32_t Position, int32_t Opacity)
    : TGradientNode(Items, Position) {
  CreateAnimatedOrdinal(FOpacity, this, Opacity, 0, 255);
}

TGradientOpacityNode::~TGradientOpacityNode() = default;

TGradientKeyFlags TGradientOpacityNode::GetKeyFlags() {
  TGradientKeyFlags Flags = TGradientNode::GetKeyFlags();
  AddKeyFlags(Flags, AsAnimated(FOpacity.get()));
  return Flags;
}

void TGradientOpacityNode::Invert() { FOpacity->SetValue(255 - FOpacity->GetValue()); }

void TGradientOpacityNode::Randomize() { FOpacity->SetValue(GradientRandom(256)); }

// An opacity change leaves the order alone and is only reported; the base method then deals with a
// position change.
void TGradientOpacityNode::ValueChanged(IAnimatedObject* Value) {
  if (Value == AsAnimated(FOpacity.get())) Changed();
  TGradientNode::ValueChanged(Value);
}

// ---------------------------------------------------------------------------
// Lists

TGradientItems::TGradientItems(TGradient* Gradient)
    : TAnimationContainer(static_cast<TAnimationContainer*>(Gradient)), FGradient(Gradient) {
  CreateAnimatedOrdinal(FRotation, this, 0, PositionMinimum, PositionMaximum);
}

TGradientItems::~TGradientItems() {
  // The plain pointers go before the nodes they point to. Unlike FreeNodes, this does not call the
  // gradient for each node.
  FNodes.clear();
  FOwnedNodes.clear();
}

IOrdinalValue* TGradientItems::GetRotation() {
  return FPositionSource != nullptr ? FPositionSource->FRotation.get() : FRotation.get();
}

// Gives the rotation in -200..199: 350 becomes -50 and 200 becomes -200.
int32_t TGradientItems::GetNormalRotation() {
  const int32_t R = WrapGradientPosition(GetRotation()->GetValue());
  return R >= 200 ? R - 400 : R;
}

// Changes the value by the difference to the present normal rotation, so completed turns are kept.
// Example: 750 reads as -50; setting 10 adds 60 and stores 810, which reads as 10.
void TGradientItems::SetRotation(int32_t R) {
  IOrdinalValue* Rotation = GetRotation();
  Rotation->SetValue(AddToPosition(Rotation->GetValue(), int64_t(R) - GetNormalRotation()));
}

uint32_t TGradientItems::GetTableEntry(int32_t Position) const {
  return FGradient->GetColorTable()[WrapGradientPosition(Position) * GradientEntriesPerPosition];
}

TGradientItems* TGradientItems::GetOtherList() const {
  if (this == FGradient->GetColorItems()) return FGradient->GetOpacityItems();
  return FGradient->GetColorItems();
}

// Has to follow every change of either vector: nodes find their neighbours and counterpart through
// FIndex, and DeleteNode finds the owner through FOwnedIndex.
void TGradientItems::Reindex() {
  for (size_t I = 0; I < FNodes.size(); ++I) FNodes[I]->FIndex = static_cast<int32_t>(I);
  for (size_t I = 0; I < FOwnedNodes.size(); ++I) FOwnedNodes[I]->FOwnedIndex = static_cast<int32_t>(I);
}

void TGradientItems::FreeNodes() {
  // The gradient is told of each node while the node still exists.
  for (auto& Node : FOwnedNodes) FGradient->NodeRemoved(Node.get());
  FNodes.clear();
  FOwnedNodes.clear();
}

// To is the index after the removal: moving from 1 to 3 in a, b, c, d gives a, c, d, b. The owning
// order is untouched, and reporting is left to the caller.
void TGradientItems::MoveNode(int32_t From, int32_t To) {
  if (From == To) return;
  TGradientNode* Node = FNodes[From];
  FNodes.erase(FNodes.begin() + From);
  FNodes.insert(FNodes.begin() + To, Node);
  Reindex();
}

// Returns false when an edit of this list is already running; only a caller that got true may call
// EndChange.
bool TGradientItems::BeginChange() {
  if (FChanging) return false;
  FChanging = true;
  FGradient->BeginUpdate();
  return true;
}

void TGradientItems::EndChange() {
  // The flag is cleared first, so it does not stay set when EndUpdate fails.
  FChanging = false;
  FGradient->EndUpdate("");
}

namespace {

// A guarded edit: runs once at a time per list (a second one, such as the
// repetition coming back from the partner, does nothing).
template <class F>
void Guarded(TGradientItems* Items, F&& Body) {
  // Ends the mutual repetition between linked lists: an edit of list A calls the same edit on B, B
  // calls A again, and that call finds A changing and returns. Without this the two would call
  // each other endlessly.
  if (!Items->BeginChange()) return;
  try {
    Body();
  } catch (...) {
    try {
      Items->EndChange();
    } catch (...) {
    }
    throw;
  }
  Items->EndChange();
}

}  // namespace

void TGradientItems::Changed(TGradientNode* Node, TGradientAction Action, const std::string& Caption) {
  // While locked, reports are dropped. ValueChanged of the rotation uses this to replace the
  // reports of the single nodes by one for the whole list.
  if (FChangeLock > 0) return;
  FGradient->ItemsChanged(this, Node, Action, Caption);
}

void TGradientItems::Invalidate() { FGradient->Invalidate(this); }

// Inserts at given indices, so that the partner uses exactly the same places instead of searching
// again. CreateNode takes the node's value from the colour table at the position. Both indices
// must lie in 0..count.
void TGradientItems::InsertNodeAt(int32_t Position, int32_t Index, int32_t OwnedIndex) {
  Guarded(this, [&] {
    std::unique_ptr<TGradientNode> Node = CreateNode(Position);
    TGradientNode* Raw = Node.get();
    FOwnedNodes.insert(FOwnedNodes.begin() + OwnedIndex, std::move(Node));
    FNodes.insert(FNodes.begin() + Index, Raw);
    Reindex();
    Changed(Raw, gaGeneral, "Insert Gradient Point");
    if (FPartner != nullptr) FPartner->InsertNodeAt(Position, Index, OwnedIndex);
  });
}

// The node goes behind those at the same position: among 0, 100, 100, 300 a new 100 gets index 3.
// The search uses the wrapped position while the node keeps the given one, so 500 is placed like
// 100. The owning order is searched separately because it need not equal the position order.
int32_t TGradientItems::InsertNode(int32_t Position) {
  const int32_t P = WrapGradientPosition(Position);
  int32_t Index = 0;
  while (Index < GetCount() && FNodes[Index]->GetPosition() <= P) ++Index;
  int32_t OwnedIndex = 0;
  while (OwnedIndex < GetCount() && FOwnedNodes[OwnedIndex]->GetPosition() <= P) ++OwnedIndex;
  InsertNodeAt(Position, Index, OwnedIndex);
  return Index;
}

// The last node has the greatest position, and InsertNode places equals behind it, so the new node
// becomes the last one. An empty list starts at 0.
TGradientNode* TGradientItems::AppendNode() {
  const int32_t P = GetCount() > 0 ? FNodes.back()->GetPosition() : 0;
  return FNodes[InsertNode(P)];
}

// An index outside the list changes nothing. The gradient is informed first, and the owning entry
// is erased last, because that destroys the node whose FOwnedIndex is still needed. The report
// names no node, as it is gone by then.
void TGradientItems::DeleteNode(int32_t Index) {
  Guarded(this, [&] {
    if (Index < 0 || Index >= GetCount()) return;
    TGradientNode* Node = FNodes[Index];
    FGradient->NodeRemoved(Node);
    FNodes.erase(FNodes.begin() + Index);
    FOwnedNodes.erase(FOwnedNodes.begin() + Node->FOwnedIndex);
    Reindex();
    Changed(nullptr, gaGeneral, "Delete Gradient Points");
    if (FPartner != nullptr) FPartner->DeleteNode(Index);
  });
}

void TGradientItems::DeleteSelected() {
  InUpdate(FGradient, "", [&] {
    // Runs downwards so that a deletion does not shift the indices still to be visited; the index
    // is checked again because the list shrinks on the way.
    for (int32_t I = GetCount() - 1; I >= 0; --I)
      if (I < GetCount() && FNodes[I]->GetSelected()) DeleteNode(I);
  });
}

void TGradientItems::Clear() {
  Guarded(this, [&] {
    FreeNodes();
    Changed(nullptr, gaGeneral, "Clear Gradient");
    if (FPartner != nullptr) FPartner->Clear();
  });
}

void TGradientItems::Invert() {
  Guarded(this, [&] {
    for (int32_t I = 0; I < GetCount(); ++I) FNodes[I]->Invert();
    Changed(nullptr, gaGeneral, "Invert Gradient");
    if (FPartner != nullptr) FPartner->Invert();
  });
}

// Maps position p to 399 - p, so 0, 100, 300 become 399, 299, 99. The true flag makes SetPositions
// reverse the order of nodes sharing a position too.
void TGradientItems::Reverse() {
  InUpdate(FGradient, "", [&] {
    std::vector<int32_t> Values(GetCount());
    for (int32_t I = 0; I < GetCount(); ++I)
      Values[I] = AddToPosition(399, -int64_t(FNodes[I]->GetPositionValue()->GetValue()));
    SetPositions(Values, true);
    Changed(nullptr, gaGeneral, "Reverse Gradient");
  });
}

void TGradientItems::Randomize() {
  TRecordingSuspension Suspension(GetController());
  InUpdate(FGradient, "", [&] {
    // The rotation is reset after clearing, when there are no nodes left for it to shift.
    Clear();
    FRotation->SetValue(0);
    // The first node lies at 0..39 and each further one 40..189 later, so the list gets 2 to 10
    // nodes: at most 0, 40 and so on to 360, at least 39 and 228, since 417 is past the end.
    int32_t P = GradientRandom(40);
    while (P < GradientPositionCount) {
      const int32_t I = InsertNode(P);
      FNodes[I]->Randomize();
      if (FPartner != nullptr && I < FPartner->GetCount()) FPartner->FNodes[I]->Randomize();
      P += 40 + GradientRandom(150);
    }
    if (GetCount() > 0) FNodes[0]->SetSelected(true);
    Changed(nullptr, gaGeneral, "Randomize Gradient");
  });
}

void TGradientItems::SetSmooth(bool Flag) {
  if (FSmooth == Flag) return;
  InUpdate(FGradient, "", [&] {
    // The flag is set before the partner is called, so the call coming back from it finds nothing
    // to change and returns.
    FSmooth = Flag;
    Changed(nullptr, gaGeneral, Flag ? "Smooth Curves" : "Linear Curves");
    if (FPartner != nullptr) FPartner->SetSmooth(Flag);
  });
}

// Linked lists are both active, whatever flag is passed. Otherwise exactly one of the two is
// active, so deactivating this list activates the other.
void TGradientItems::SetActive(bool Flag) {
  if (FPartner != nullptr) Flag = true;
  if (Flag == FActive) return;
  FActive = Flag;
  GetOtherList()->FActive = FPartner != nullptr ? true : !Flag;
  Invalidate();
}

// With a source, replaces this list's nodes by one for each source node and reads positions
// through the source from then on. With null, ends the link; this belongs on the list that was
// linked to the source, as that one holds FPositionSource.
void TGradientItems::SetLink(TGradientItems* Source) {
  if (Source != nullptr) {
    InUpdate(FGradient, "", [&] {
      FreeNodes();
      const int32_t N = Source->GetCount();
      std::vector<std::unique_ptr<TGradientNode>> Created(N);
      for (int32_t I = 0; I < N; ++I) {
        TGradientNode* SourceNode = Source->GetNode(I);
        // The position is copied and the remaining value comes from the colour table there, so the
        // list samples the gradient at the source's positions.
        Created[I] = CreateNode(SourceNode->GetPositionValue()->GetValue());
        Created[I]->FSelected = SourceNode->GetSelected();
        FNodes.push_back(Created[I].get());
      }
      // The owning order follows the source's, so that node k of both owning
      // lists correspond.
      FOwnedNodes.resize(N);
      for (int32_t K = 0; K < N; ++K)
        FOwnedNodes[K] = std::move(Created[Source->GetOwnedNode(K)->GetIndex()]);
      Reindex();
      // The link is set only when all nodes exist and are numbered. FPartner points both ways,
      // FPositionSource only from this list to the source.
      FPartner = Source;
      FPositionSource = Source;
      Source->FPartner = this;
      FSmooth = Source->FSmooth;
      FActive = true;
      Source->FActive = true;
      Changed(nullptr, gaGeneral, "Link Color and Opacity");
    });
    return;
  }
  if (FPartner == nullptr) return;
  InUpdate(FGradient, "", [&] {
    TGradientItems* Former = FPartner;
    // The positions are taken over while they are still read through the
    // source: the re-sorts they cause then see the final order, and none of
    // them moves a node.
    for (int32_t K = 0; K < GetCount() && K < Former->GetCount(); ++K)
      AsAnimated(FOwnedNodes[K]->FPosition.get())
          ->SetAsText(AsAnimated(Former->FOwnedNodes[K]->FPosition.get())->GetAsText());
    Former->FPartner = nullptr;
    FPositionSource = nullptr;
    FPartner = nullptr;
    // The last rotation is set before the value itself, so that ValueChanged sees a difference of
    // 0. The positions just taken over already include the rotation and would otherwise be shifted
    // again.
    FLastRotation = Former->FRotation->GetValue();
    AsAnimated(FRotation.get())->SetAsText(AsAnimated(Former->FRotation.get())->GetAsText());
    // With the link gone this leaves the former partner as the active list.
    SetActive(false);
    Changed(nullptr, gaGeneral, "Unlink Color and Opacity");
  });
}

void TGradientItems::SetPositions(const std::vector<int32_t>& Values, bool Reverse) {
  InUpdate(FGradient, "", [&] {
    // Setting a position re-sorts FNodes at once, so the nodes are taken from a copy, in which
    // index k keeps belonging to Values[k]. Surplus values are ignored.
    const std::vector<TGradientNode*> Snapshot = FNodes;
    const size_t Count = std::min(Snapshot.size(), Values.size());
    size_t I = 0;
    while (I < Count) {
      // Nodes sharing a position are set in an order that decides who ends up first, since a
      // moving node stops at an equal one. Moving a, b from 100 up to 200 without Reverse sets b
      // first, and a then stops before it: a, b. With Reverse a goes first and b stops before it:
      // b, a. Downwards the choice is the opposite.
      const int32_t C = Snapshot[I]->GetPosition();
      const int32_t T = WrapGradientPosition(Values[I]);
      size_t Last = I;
      if (Reverse ? T < C : T > C)
        while (Last + 1 < Count && Snapshot[Last + 1]->GetPosition() == C) ++Last;
      for (size_t K = Last + 1; K-- > I;) Snapshot[K]->GetPositionValue()->SetValue(Values[K]);
      I = Last + 1;
    }
  });
}

void TGradientItems::SelectAll() {
  InUpdate(FGradient, "", [&] {
    for (int32_t I = 0; I < GetCount(); ++I) FNodes[I]->SetSelected(true);
  });
}

void TGradientItems::SelectNone() {
  InUpdate(FGradient, "", [&] {
    for (int32_t I = 0; I < GetCount(); ++I) FNodes[I]->SetSelected(false);
  });
}

// Toggling this list is enough; SetSelected gives the partner's node the same flag.
void TGradientItems::InvertSelection() {
  InUpdate(FGradient, "", [&] {
    for (int32_t I = 0; I < GetCount(); ++I) FNodes[I]->SetSelected(!FNodes[I]->GetSelected());
  });
}

// Continues from the last selected node and wraps: of four nodes with 1 and 2 selected, 3 becomes
// the only one, and after 3 comes 0. Without a selection node 0 is taken.
void TGradientItems::SelectNext() {
  if (GetCount() == 0) return;
  int32_t Last = -1;
  for (int32_t I = 0; I < GetCount(); ++I)
    if (FNodes[I]->GetSelected()) Last = I;
  const int32_t Next = (Last < 0 || Last == GetCount() - 1) ? 0 : Last + 1;
  InUpdate(FGradient, "", [&] {
    for (int32_t I = 0; I < GetCount(); ++I) FNodes[I]->SetSelected(I == Next);
  });
}

// Continues from the first selected node; node 0 or no selection leads to the last node.
void TGradientItems::SelectPrevious() {
  if (GetCount() == 0) return;
  int32_t First = -1;
  for (int32_t I = GetCount() - 1; I >= 0; --I)
    if (FNodes[I]->GetSelected()) First = I;
  const int32_t Previous = First <= 0 ? GetCount() - 1 : First - 1;
  InUpdate(FGradient, "", [&] {
    for (int32_t I = 0; I < GetCount(); ++I) FNodes[I]->SetSelected(I == Previous);
  });
}

void TGradientItems::SetSelectedPosition(int32_t Value) {
  if (GetSelectedCount() != 1) return;
  for (int32_t I = 0; I < GetCount(); ++I)
    if (FNodes[I]->GetSelected()) {
      // Setting the value can re-sort the list, so the loop must not go on after it.
      FNodes[I]->GetPositionValue()->SetValue(Value);
      return;
    }
}

int32_t TGradientItems::GetSelectedCount() const {
  int32_t Count = 0;
  for (TGradientNode* Node : FNodes)
    if (Node->GetSelected()) ++Count;
  return Count;
}

// Gives the unwrapped position of a single selected node. A second selected node yields the mixed
// marker even when both positions are equal.
int32_t TGradientItems::GetSelectedPosition() {
  int32_t Result = GradientNoSelection;
  for (TGradientNode* Node : FNodes) {
    if (!Node->GetSelected()) continue;
    if (Result != GradientNoSelection) return GradientMixedSelection;
    Result = Node->GetPositionValue()->GetValue();
  }
  return Result;
}

void TGradientItems::UpdateTable(TGradientNode* Node) {
  if (GetCount() == 0)
    ClearTable();
  else if (Node != nullptr && Node->GetIndex() >= 0)
    UpdateSegmentsAround(Node->GetIndex());
  else
    UpdateAllSegments();
}

void TGradientItems::UpdateSegmentsAround(int32_t I) {
  const int32_t N = GetCount();
  const int32_t P = (I + N - 1) % N;
  if (!FSmooth) {
    if (N < 2) {
      ComputeSegment(I);
    } else {
      ComputeSegment(P);
      ComputeSegment(I);
    }
    return;
  }
  if (N < 4) {
    UpdateAllSegments();
    return;
  }
  ComputeSegment((P + N - 1) % N);
  ComputeSegment(P);
  ComputeSegment(I);
  ComputeSegment((I + 1) % N);
}

void TGradientItems::UpdateAllSegments() {
  for (int32_t I = 0; I < GetCount(); ++I) ComputeSegment(I);
}

void TGradientItems::ValueChanged(IAnimatedObject* Value) {
  TAnimationContainer::ValueChanged(Value);
  if (Value != AsAnimated(FRotation.get())) return;
  const int32_t NewRotation = FRotation->GetValue();
  // The nodes are moved by the change in rotation, not to an absolute angle: from 390 to 410 a
  // node at 395 goes to 415, which reads as 15. The difference can exceed 32 bits.
  const int64_t Delta = int64_t(NewRotation) - FLastRotation;
  FLastRotation = NewRotation;
  InUpdate(FGradient, "", [&] {
    if (!GetController()->IsNotifying()) {
      TGradientItems* Partner = FPartner;
      // Both lists are locked, because SetIndex reports to each of them for every node moved. The
      // locks are released on failure too, and after success each list is reported once below.
      LockChanges();
      if (Partner != nullptr) Partner->LockChanges();
      try {
        std::vector<int32_t> Values(GetCount());
        for (int32_t I = 0; I < GetCount(); ++I)
          Values[I] = AddToPosition(FNodes[I]->GetPositionValue()->GetValue(), Delta);
        SetPositions(Values, false);
      } catch (...) {
        UnlockChanges();
        if (Partner != nullptr) Partner->UnlockChanges();
        throw;
      }
      UnlockChanges();
      if (Partner != nullptr) Partner->UnlockChanges();
    }
    Changed(nullptr, gaRotation, "Rotate Gradient");
    if (FPartner != nullptr) FPartner->Changed(nullptr, gaRotation, "Rotate Gradient");
  });
}

// ---------------------------------------------------------------------------
// Colour list

std::unique_ptr<TGradientNode> TGradientColorItems::CreateNode(int32_t Position) {
  // The new node takes the colour that the table holds at its position.
  return std::make_unique<TGradientColorNode>(this, Position, GetTableEntry(Position) & 0xFFFFFF);
}

void TGradientColorItems::SetDefault() {
  InUpdate(GetGradient(), "", [&] {
    Clear();
    static const struct {
      int32_t Position;
      uint32_t Color;
    } Defaults[] = {{0, 0x850000}, {100, 0xF5FFFF}, {200, 0x00B5FF}, {300, 0x00009C}};
    for (const auto& D : Defaults) {
      const int32_t I = InsertNode(D.Position);
      GetNode(I)->SetColor(D.Color);
    }
    GetNode(0)->SetSelected(true);
    // Smoothing is switched on last, when the nodes are in place.
    SetSmooth(true);
  });
}

void TGradientColorItems::ClearTable() {
  uint32_t* Table = GetGradient()->GetColorTable();
  // Blackens only the three colour bytes and keeps the opacity byte. The entries behind the
  // gradient belong to the layer and are left out.
  for (int32_t K = 0; K < GradientEntryCount; ++K) Table[K] &= 0xFF000000u;
}

void TGradientColorItems::ComputeSegment(int32_t I) {
  // The byte number has to match the interpreter: red is byte 0 of an entry, and byte 3 stays for
  // the opacity list.
  ComputeChannelSegment(*this, I, RedInterpreter(), 0);
  ComputeChannelSegment(*this, I, GreenInterpreter(), 1);
  ComputeChannelSegment(*this, I, BlueInterpreter(), 2);
}

namespace {

void SetRandomChannel(uint32_t& Color) {
  // One of the three channels is replaced by a dark value of 0..63.
  const int32_t Shift = 8 * GradientRandom(3);
  Color = (Color & ~(0xFFu << Shift)) | (uint32_t(GradientRandom(64)) << Shift);
}

// Each channel lies in Low..Low + Range - 1. Low + Range must not exceed 256, or a channel would
// carry into the next: 192 and 64 give 192..255.
uint32_t RandomColor(int32_t Low, int32_t Range) {
  const uint32_t R = Low + GradientRandom(Range);
  const uint32_t G = Low + GradientRandom(Range);
  const uint32_t B = Low + GradientRandom(Range);
  return R | (G << 8) | (B << 16);
}

}  // namespace

void TGradientColorItems::RandomizeBright() {
  TRecordingSuspension Suspension(GetController());
  InUpdate(GetGradient(), "Randomize Gradient", [&] {
    // Randomize supplies nodes and positions; its colours are replaced. Nodes alternate between
    // dark (0..127) and light (192..255), then one channel, or in half the cases a second draw
    // that may hit the same one, is lowered to make the colour more saturated.
    Randomize();
    for (int32_t I = 0; I < GetCount(); ++I) {
      uint32_t Color = I % 2 == 0 ? RandomColor(0, 128) : RandomColor(192, 64);
      SetRandomChannel(Color);
      if (GradientRandom(2) == 0) SetRandomChannel(Color);
      GetNode(I)->SetColor(Color);
    }
  });
}

void TGradientColorItems::RandomizeMisty() {
  TRecordingSuspension Suspension(GetController());
  InUpdate(GetGradient(), "Randomize Gradient", [&] {
    Randomize();
    // The same alternation without lowered channels, so light nodes have all channels at 192 or
    // more and stay pale.
    for (int32_t I = 0; I < GetCount(); ++I)
      GetNode(I)->SetColor(I % 2 == 0 ? RandomColor(0, 128) : RandomColor(192, 64));
  });
}

void TGradientColorItems::SetSelectedColor(uint32_t Color) {
  InUpdate(GetGradient(), "", [&] {
    for (int32_t I = 0; I < GetCount(); ++I)
      if (GetNode(I)->GetSelected()) GetNode(I)->SetColor(Color);
  });
}

void TGradientColorItems::SetSelectedChannel(TGradientColorChannel Channel, int32_t Value) {
  InUpdate(GetGradient(), "", [&] {
    for (int32_t I = 0; I < GetCount(); ++I)
      if (GetNode(I)->GetSelected()) GetNode(I)->SetChannel(Channel, Value);
  });
}

namespace {

// The common value of the selected nodes, or a selection marker.
template <class TList, class F>
int32_t SelectedValue(const TList& List, F Value) {
  // Selected values 10, 10 give 10, while 10, 20 give the mixed marker at once. The no-selection
  // marker doubles as "nothing found yet", so it must not be a possible value.
  int32_t Result = GradientNoSelection;
  for (int32_t I = 0; I < List.GetCount(); ++I) {
    if (!List.GetNode(I)->GetSelected()) continue;
    const int32_t V = Value(List.GetNode(I));
    if (Result == GradientNoSelection)
      Result = V;
    else if (Result != V)
      return GradientMixedSelection;
  }
  return Result;
}

}  // namespace

int32_t TGradientColorItems::GetSelectedColor() {
  // The top byte is masked off, leaving a result in 0..0xFFFFFF.
  return SelectedValue(*this, [](TGradientColorNode* N) { return int32_t(N->GetColor() & 0xFFFFFF); });
}

int32_t TGradientColorItems::GetSelectedChannel(TGradientColorChannel Channel) {
  return SelectedValue(*this, [Channel](TGradientColorNode* N) { return N->GetChannel(Channel); });
}

// ---------------------------------------------------------------------------
// Opacity list

std::unique_ptr<TGradientNode> TGradientOpacityItems::CreateNode(int32_t Position) {
  return std::make_unique<TGradientOpacityNode>(this, Position, int32_t(GetTableEntry(Position) >> 24));
}

void TGradientOpacityItems::SetDefault() {
  InUpdate(GetGradient(), "", [&] {
    Clear();
    // One node is enough: its segment runs around the whole circle with equal ends and so is 255
    // everywhere.
    const int32_t I = InsertNode(0);
    GetNode(I)->SetOpacity(255);
    GetNode(I)->SetSelected(true);
  });
}

void TGradientOpacityItems::ClearTable() {
  uint32_t* Table = GetGradient()->GetColorTable();
  // A list without nodes means fully opaque, as in the interpolator; the colour bytes are kept.
  for (int32_t K = 0; K < GradientEntryCount; ++K) Table[K] |= 0xFF000000u;
}

void TGradientOpacityItems::ComputeSegment(int32_t I) {
  ComputeChannelSegment(*this, I, OpacityInterpreter(), 3);
}

void TGradientOpacityItems::SetSelectedOpacity(int32_t Value) {
  InUpdate(GetGradient(), "", [&] {
    for (int32_t I = 0; I < GetCount(); ++I)
      if (GetNode(I)->GetSelected()) GetNode(I)->SetOpacity(Value);
  });
}

int32_t TGradientOpacityItems::GetSelectedOpacity() {
  return SelectedValue(*this, [](TGradientOpacityNode* N) { return N->GetOpacity(); });
}
