/*
 * Implements a transformation slot, which is a compiled formula with an enabled state, a selection
 * state and an animated solid colour, and the ordered list that owns the slots. Compiling links
 * the formula's TRANSFORM section to the slot's code object, which execution then runs. Loading
 * keeps parameters as text first and converts them afterwards. The list wires its handlers into a
 * slot on insertion and clears them before the slot goes, so slot events come out through the
 * list's own. Edits to the list's content or order raise a before event, a captioned change and an
 * after event.
 */
#include "fractal/FracTransform.h"

#include <cstddef>

#include "animation/AnimColors.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"

namespace {

const TAlphaColor TransformOpaqueBlack = MakeAlphaColor(0, 255);
// PluralText picks the part before the bar for a count of one and the part after it otherwise, so
// three deleted slots give "Delete 3 Transformations".
const char* const DeleteText = "Delete Transformation|Delete %d Transformations";
const char* const MoveText = "Move Transformation|Move %d Transformations";

// The configuration shared by every transformation slot, made on first use
// and freed with the module.
struct TTransformConfigurationHolder {
  std::unique_ptr<TCompilerConfiguration> Configuration = CreateTransformConfiguration();
};

// Lends the shared configuration; the holder keeps ownership, so callers must not free it.
TCompilerConfiguration* TransformConfiguration() {
  return GetModuleObject<TTransformConfigurationHolder>().Configuration.get();
}

}  // namespace

// ---------------------------------------------------------------------------
// TTransform

TTransform::TTransform(TAnimationContainer* Owner)
    : TAbstractFormula(Owner, TransformConfiguration(), fiTransform), FDefaultSolidColor(TransformOpaqueBlack) {
  // Without a Create function FTransformCode stays empty, and ExecuteTransform then does nothing.
  if (GetExecutableCodeAssemblerClass()->Create != nullptr)
    FTransformCode = GetExecutableCodeAssemblerClass()->Create(GetFloatConfiguration());
  CreateAnimatedColor(FSolidColor, this, FDefaultSolidColor, false);
  ClearFormula();
}

TTransform::~TTransform() { FTransformCode.reset(); }

void TTransform::ValueChanged(IAnimatedObject* Value) {
  TAbstractFormula::ValueChanged(Value);
  // The null test matters because the cast gives null while FSolidColor is empty, and a null Value
  // would then count as the colour.
  if (Value != nullptr && Value == dynamic_cast<IAnimatedObject*>(FSolidColor.get()) && FOnSolidColorChange)
    FOnSolidColorChange(this);
}

void TTransform::ExecuteTransform(TCommonFractalVars* Vars) {
  if (FTransformCode) FTransformCode->Execute(Vars);
}

// Works on the block Vars->TransformInstance points to at the time of the call, so that must be
// this slot's data. A formula without data needs no block.
void TTransform::InitializeInstance(TCommonFractalVars* Vars) {
  if (GetDataSize() > 0) GetBackEnd()->GetStorageAllocator()->InitializeData(Vars->TransformInstance, nullptr);
}

void TTransform::FinalizeInstance(TCommonFractalVars* Vars) {
  if (GetDataSize() > 0) GetBackEnd()->GetStorageAllocator()->FinalizeData(Vars->TransformInstance);
}

void TTransform::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Recalculate(Value ? "Enable Transformation" : "Disable Transformation");
}

// Selection raises only Changed, not Recalculate as SetEnabled does, because it leaves the
// computed result alone.
void TTransform::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  Changed();
}

void TTransform::ReadTransformPar(TParReader& Reader, TAlphaColor DefaultSolidColor) {
  LoadFromParWith(Reader, FDefaultSolidColor, DefaultSolidColor);
}

// The base class goes first, then the TRANSFORM section is linked into the object that
// ExecuteTransform runs.
void TTransform::CodeCompiled() {
  TAbstractFormula::CodeCompiled();
  LinkSectionCode(FTransformCode.get(), GetBackEnd()->FindSectionCode("TRANSFORM"), false);
}

// Converts the texts left by ResetSettings and ReadParSettings. Case is ignored for "yes" and
// "no"; any other word is reported as invalid.
void TTransform::ReadAnimatedValues(TParReader& Reader) {
  bool Enabled = true;
  if (SameText(FEnabledText, "no")) Enabled = false;
  else if (!SameText(FEnabledText, "yes")) Reader.RaiseInvalid();
  SetEnabled(Enabled);
  Reader.ReadAnimatedObject(dynamic_cast<IAnimatedObject*>(FSolidColor.get()), FSolidText);
}

int32_t TTransform::GetInstanceOffset() {
  return static_cast<int32_t>(offsetof(TCommonFractalVars, TransformInstance));
}

// Supplies the texts for entries a parameter set leaves out. WriteParSettings relies on the "yes"
// here, as it writes "enabled" only when false.
void TTransform::ResetSettings() {
  FEnabledText = "yes";
  FSolidText = ColorToStr(FDefaultSolidColor);
}

void TTransform::ReadParSettings(TParReader& Reader, const std::string& Key) {
  if (Key == "enabled") FEnabledText = Reader.GetValue();
  else if (Key == "solid") FSolidText = Reader.GetValue();
}

void TTransform::WriteParSettings(TParWriter& Writer) {
  if (!FEnabled) Writer.WriteBool("enabled", false);
  Writer.WriteAnimatedColorDefault("solid", FSolidColor.get(), TransformOpaqueBlack);
}

// ---------------------------------------------------------------------------
// TTransformList

TTransformList::TTransformList(TAnimationContainer* Owner) : TAnimationContainer(Owner) {}

TTransformList::~TTransformList() {
  // Goes from the last slot to the first and raises none of the list's change events.
  for (int32_t I = GetCount() - 1; I >= 0; --I) {
    Unwire(I);
    FItems.pop_back();
  }
}

TTransform* TTransformList::GetItem(int32_t Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

int32_t TTransformList::IndexOf(TTransform* Slot) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == Slot) return static_cast<int32_t>(I);
  return -1;
}

// The count before insertion is the new slot's index. If Insert throws, no index is returned.
int32_t TTransformList::Add(std::unique_ptr<TTransform> Slot) {
  const int32_t Index = GetCount();
  Insert(Index, std::move(Slot));
  return Index;
}

void TTransformList::Insert(int32_t Index, std::unique_ptr<TTransform> Slot) {
  // Both checks come before DoBeforeChange, so a refused slot raises no events and is freed with
  // the parameter. An Index equal to the count appends.
  if (GetCount() >= MaxTransformCount)
    throw ETransformListError(Format("Cannot add more than %d transformations", {MaxTransformCount}));
  if (Index < 0 || Index > GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  DoBeforeChange(this);
  try {
    Slot->SetOnChange(TNotifyEvent(this, &TTransformList::TransformChange));
    Slot->SetOnSolidColorChange(TNotifyEvent(this, &TTransformList::TransformSolidColorChange));
    Slot->SetOnRecalculate(TRecalculateEvent(this, &TTransformList::DoChanged));
    Slot->SetOnCodeChanging(TNotifyEvent(this, &TTransformList::DoBeforeChange));
    Slot->SetOnCodeChanged(TNotifyEvent(this, &TTransformList::DoAfterChange));
    FItems.insert(FItems.begin() + Index, std::move(Slot));
    DoChanged(this, "Add Transformation");
  } catch (...) {
    // Closes the before event on failure too. Nothing is rolled back: if the change handler
    // throws, the slot stays in the list.
    DoAfterChange(this);
    throw;
  }
  DoAfterChange(this);
}

void TTransformList::Delete(int32_t Index) {
  CheckIndex(Index);
  DoBeforeChange(this);
  try {
    Unwire(Index);
    FItems.erase(FItems.begin() + Index);
    DoChanged(this, PluralText(DeleteText, 1));
  } catch (...) {
    DoAfterChange(this);
    throw;
  }
  DoAfterChange(this);
}

void TTransformList::Remove(TTransform* Slot) {
  const int32_t Index = IndexOf(Slot);
  if (Index >= 0) Delete(Index);
}

void TTransformList::DeleteSelected() {
  std::vector<int32_t> Selected;
  for (int32_t I = 0; I < GetCount(); ++I)
    if (FItems[static_cast<size_t>(I)]->GetSelected()) Selected.push_back(I);
  if (Selected.empty()) return;
  DoBeforeChange(this);
  try {
    // Erases from the highest index down so the remaining indexes stay valid: with 1 and 3
    // selected, erasing 1 first would shift the other slot to 2.
    for (auto It = Selected.rbegin(); It != Selected.rend(); ++It) {
      Unwire(*It);
      FItems.erase(FItems.begin() + *It);
    }
    DoChanged(this, PluralText(DeleteText, static_cast<int32_t>(Selected.size())));
  } catch (...) {
    DoAfterChange(this);
    throw;
  }
  DoAfterChange(this);
}

void TTransformList::Move(int32_t FromIndex, int32_t ToIndex) {
  CheckIndex(FromIndex);
  CheckIndex(ToIndex);
  DoBeforeChange(this);
  try {
    MoveItem(FromIndex, ToIndex);
    DoChanged(this, PluralText(MoveText, 1));
  } catch (...) {
    DoAfterChange(this);
    throw;
  }
  DoAfterChange(this);
}

// Gathers selected slots at Target, keeping their order. Anchor only gives the direction; selected
// slots on the far side of Target stay put. Upward, in A B C D E with C and E selected, Anchor 2
// and Target 0, C goes to 0 and E to 1, giving C E A B D. Downward, with A and C selected, Anchor
// 0 and Target 3, C goes to 3 and A to 2, giving B D A C E.
void TTransformList::MoveSelected(int32_t Anchor, int32_t Target) {
  CheckIndex(Target);
  // The slots to move, in the order they are moved.
  std::vector<TTransform*> Slots;
  const bool Upward = Target < Anchor;
  if (Upward) {
    for (int32_t I = Target; I < GetCount(); ++I)
      if (FItems[static_cast<size_t>(I)]->GetSelected()) Slots.push_back(FItems[static_cast<size_t>(I)].get());
  } else {
    for (int32_t I = Target; I >= 0; --I)
      if (FItems[static_cast<size_t>(I)]->GetSelected()) Slots.push_back(FItems[static_cast<size_t>(I)].get());
  }
  int32_t Moved = 0;
  try {
    for (TTransform* Slot : Slots) {
      // Looked up afresh because each earlier move may have shifted the indexes; this is why
      // pointers are collected.
      const int32_t From = IndexOf(Slot);
      if (From != Target) {
        // The before event waits for the first real move, so a call that changes nothing raises no
        // events.
        if (Moved == 0) DoBeforeChange(this);
        MoveItem(From, Target);
        ++Moved;
      }
      Target += Upward ? 1 : -1;
    }
    if (Moved > 0) DoChanged(this, PluralText(MoveText, Moved));
  } catch (...) {
    if (Moved > 0) DoAfterChange(this);
    throw;
  }
  if (Moved > 0) DoAfterChange(this);
}

// ToIndex is the final position, counted after removal: moving 0 to 2 in A B C D gives B C A D.
// The slot itself survives with its handlers, so no rewiring is needed.
void TTransformList::MoveItem(int32_t FromIndex, int32_t ToIndex) {
  std::unique_ptr<TTransform> Slot = std::move(FItems[static_cast<size_t>(FromIndex)]);
  FItems.erase(FItems.begin() + FromIndex);
  FItems.insert(FItems.begin() + ToIndex, std::move(Slot));
}

// Must run before a slot is destroyed, so that nothing it raises while being torn down reaches the
// list.
void TTransformList::Unwire(int32_t Index) {
  TTransform* Slot = FItems[static_cast<size_t>(Index)].get();
  Slot->SetOnChange({});
  Slot->SetOnSolidColorChange({});
  Slot->SetOnRecalculate({});
  Slot->SetOnCodeChanging({});
  Slot->SetOnCodeChanged({});
}

// Serves the list's own edits and the slots' code-changing events alike, so Sender need not be the
// list.
void TTransformList::DoBeforeChange(TObject* Sender) {
  if (FOnBeforeChange) FOnBeforeChange(Sender);
}

void TTransformList::DoChanged(TObject* Sender, const std::string& Caption) {
  if (FOnChanged) FOnChanged(Sender, Caption);
}

void TTransformList::DoAfterChange(TObject* Sender) {
  if (FOnAfterChange) FOnAfterChange(Sender);
}

void TTransformList::TransformChange(TObject* Sender) {
  if (FOnTransformChange) FOnTransformChange(Sender);
}

void TTransformList::TransformSolidColorChange(TObject* Sender) {
  if (FOnSolidColorChange) FOnSolidColorChange(Sender);
}

void TTransformList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
}
