#pragma once
// Transformations: formula slots of a layer's mapping that change the
// pixel's complex value (and may make the pixel solid) before the fractal
// formula iterates it, and the ordered list of them with its undoable list
// operations. The mapping runs the enabled transformations in list order for
// every pixel.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fractal/FracAbstractFormula.h"
#include "general/GenColor.h"
#include "general/GenValues.h"

KX_DECLARE_EXCEPTION(ETransformListError, Exception);

// The most slots a list holds.
constexpr int32_t MaxTransformCount = 1024;

class TTransform : public TAbstractFormula {
public:
  // Owner: the container the slot's values belong to (the mapping's list).
  // Starts enabled, without formula, with the solid colour black at alpha
  // 255.
  explicit TTransform(TAnimationContainer* Owner);
  ~TTransform() override;

  // The solid colour's changes fire the solid-colour event.
  void ValueChanged(IAnimatedObject* Value) override;

  // Runs the linked TRANSFORM section on a fractal-variable record.
  void ExecuteTransform(TCommonFractalVars* Vars);
  // The instance data block the record's TransformInstance points to, when
  // the slot has instance data.
  void InitializeInstance(TCommonFractalVars* Vars);
  void FinalizeInstance(TCommonFractalVars* Vars);
  // Request a recalculation ("Enable Transformation" / "Disable
  // Transformation") when the state changes.
  void SetEnabled(bool Value);
  // Reports a change when the state changes.
  void SetSelected(bool Value);
  // Reads the section with DefaultSolidColor as the default of "solid"; the
  // default before is restored afterwards, also on failure.
  void ReadTransformPar(TParReader& Reader, TAlphaColor DefaultSolidColor);

  bool GetEnabled() const { return FEnabled; }
  bool GetSelected() const { return FSelected; }
  IColorValue* GetSolidColor() const { return FSolidColor.get(); }
  TAlphaColor GetDefaultSolidColor() const { return FDefaultSolidColor; }
  // None when no executable image class is installed.
  TExecutableCodeAssembler* GetTransformCode() const { return FTransformCode.get(); }
  const TNotifyEvent& GetOnSolidColorChange() const { return FOnSolidColorChange; }
  void SetOnSolidColorChange(const TNotifyEvent& Value) { FOnSolidColorChange = Value; }

protected:
  // The common step, then TRANSFORM linked without frame.
  void CodeCompiled() override;
  void ReadAnimatedValues(TParReader& Reader) override;
  int32_t GetInstanceOffset() override;
  void ResetSettings() override;
  void ReadParSettings(TParReader& Reader, const std::string& Key) override;
  void WriteParSettings(TParWriter& Writer) override;

private:
  std::unique_ptr<TExecutableCodeAssembler> FTransformCode;
  TAlphaColor FDefaultSolidColor;
  bool FEnabled = true;
  TNotifyEvent FOnSolidColorChange;
  std::string FEnabledText;
  std::string FSolidText;
  bool FSelected = false;
  std::shared_ptr<IColorValue> FSolidColor;
};

// The transformation slots of a mapping, owned. Every list operation fires
// before change, the change, changed (with its undo caption) and after
// change; after change also when the change failed.
class TTransformList : public TAnimationContainer {
public:
  // Owner: the mapping's container.
  explicit TTransformList(TAnimationContainer* Owner);
  ~TTransformList() override;

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError for an index out of range.
  TTransform* GetItem(int32_t Index) const;
  int32_t IndexOf(TTransform* Slot) const;

  // Insert at the end; answers the new index.
  int32_t Add(std::unique_ptr<TTransform> Slot);
  // Takes the slot and wires its events to the list. A list that holds
  // MaxTransformCount slots raises ETransformListError "Cannot add more than
  // %d transformations" before anything happens (the slot is freed).
  void Insert(int32_t Index, std::unique_ptr<TTransform> Slot);
  // Frees the slot.
  void Delete(int32_t Index);
  // Nothing for a slot the list does not hold.
  void Remove(TTransform* Slot);
  // Every selected slot as one step; nothing (no events) without selection.
  void DeleteSelected();
  void Move(int32_t FromIndex, int32_t ToIndex);
  // Gathers the selected slots at Target, coming from the side of Anchor
  // (see the implementation); no event when nothing moves.
  void MoveSelected(int32_t Anchor, int32_t Target);

  // Sender: the list, or the slot whose compile is about to change code.
  const TNotifyEvent& GetOnBeforeChange() const { return FOnBeforeChange; }
  void SetOnBeforeChange(const TNotifyEvent& Value) { FOnBeforeChange = Value; }
  // Sender: the list, or the slot that requests a recalculation.
  const TRecalculateEvent& GetOnChanged() const { return FOnChanged; }
  void SetOnChanged(const TRecalculateEvent& Value) { FOnChanged = Value; }
  const TNotifyEvent& GetOnAfterChange() const { return FOnAfterChange; }
  void SetOnAfterChange(const TNotifyEvent& Value) { FOnAfterChange = Value; }
  // A slot's change event, Sender the slot.
  const TNotifyEvent& GetOnTransformChange() const { return FOnTransformChange; }
  void SetOnTransformChange(const TNotifyEvent& Value) { FOnTransformChange = Value; }
  // A slot's solid-colour event, Sender the slot.
  const TNotifyEvent& GetOnSolidColorChange() const { return FOnSolidColorChange; }
  void SetOnSolidColorChange(const TNotifyEvent& Value) { FOnSolidColorChange = Value; }

private:
  void DoBeforeChange(TObject* Sender);
  void DoChanged(TObject* Sender, const std::string& Caption);
  void DoAfterChange(TObject* Sender);
  void TransformChange(TObject* Sender);
  void TransformSolidColorChange(TObject* Sender);
  void CheckIndex(int32_t Index) const;
  void MoveItem(int32_t FromIndex, int32_t ToIndex);
  // Clears the slot's events before it leaves the list.
  void Unwire(int32_t Index);

  std::vector<std::unique_ptr<TTransform>> FItems;
  TNotifyEvent FOnBeforeChange;
  TRecalculateEvent FOnChanged;
  TNotifyEvent FOnAfterChange;
  TNotifyEvent FOnTransformChange;
  TNotifyEvent FOnSolidColorChange;
};
