#include "fractal/FracTransform.h"

#include <cstddef>

#include "animation/AnimColors.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"

namespace {

const TAlphaColor OpaqueBlack = MakeAlphaColor(0, 255);

// The configuration shared by every transformation slot, made on first use
// and freed with the module.
struct TTransformConfigurationHolder {
  std::unique_ptr<TCompilerConfiguration> Configuration = CreateTransformConfiguration();
};

TCompilerConfiguration* TransformConfiguration() {
  return GetModuleObject<TTransformConfigurationHolder>().Configuration.get();
}

}  // namespace

// ---------------------------------------------------------------------------
// TTransform

TTransform::TTransform(TAnimationContainer* Owner)
    : TAbstractFormula(Owner, TransformConfiguration(), fiTransform), FDefaultSolidColor(OpaqueBlack) {
  if (GetExecutableCodeAssemblerClass()->Create != nullptr)
    FTransformCode = GetExecutableCodeAssemblerClass()->Create(GetFloatConfiguration());
  CreateAnimatedColor(FSolidColor, this, FDefaultSolidColor, false);
  ClearFormula();
}

TTransform::~TTransform() { FTransformCode.reset(); }

void TTransform::ValueChanged(IAnimatedObject* Value) {
  TAbstractFormula::ValueChanged(Value);
  if (Value != nullptr && Value == dynamic_cast<IAnimatedObject*>(FSolidColor.get()) && FOnSolidColorChange)
    FOnSolidColorChange(this);
}

void TTransform::ExecuteTransform(TCommonFractalVars* Vars) {
  if (FTransformCode) FTransformCode->Execute(Vars);
}

void TTransform::InitializeInstance(TCommonFractalVars*) {}
void TTransform::FinalizeInstance(TCommonFractalVars*) {}

void TTransform::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Recalculate(Value ? "Enable Transformation" : "Disable Transformation");
}

void TTransform::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  Changed();
}

void TTransform::ReadTransformPar(TParReader& Reader, TAlphaColor DefaultSolidColor) {
  const TAlphaColor Previous = FDefaultSolidColor;
  FDefaultSolidColor = DefaultSolidColor;
  try {
    LoadFromPar(Reader);
  } catch (...) {
    FDefaultSolidColor = Previous;
    throw;
  }
  FDefaultSolidColor = Previous;
}

void TTransform::CodeCompiled() { TAbstractFormula::CodeCompiled(); }
void TTransform::ReadAnimatedValues(TParReader&) {}

int32_t TTransform::GetInstanceOffset() {
  return static_cast<int32_t>(offsetof(TCommonFractalVars, TransformInstance));
}

void TTransform::ResetSettings() {
  FEnabledText = "yes";
  FSolidText = ColorToStr(FDefaultSolidColor);
}

void TTransform::ReadParSettings(TParReader&, const std::string&) {}
void TTransform::WriteParSettings(TParWriter&) {}

// ---------------------------------------------------------------------------
// TTransformList

TTransformList::TTransformList(TAnimationContainer* Owner) : TAnimationContainer(Owner) {}

TTransformList::~TTransformList() {
  // Slots report to the list while they go.
  while (!FItems.empty()) FItems.pop_back();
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

int32_t TTransformList::Add(std::unique_ptr<TTransform> Slot) {
  const int32_t Index = GetCount();
  Insert(Index, std::move(Slot));
  return Index;
}

void TTransformList::Insert(int32_t, std::unique_ptr<TTransform>) {}
void TTransformList::Delete(int32_t) {}

void TTransformList::Remove(TTransform* Slot) {
  const int32_t Index = IndexOf(Slot);
  if (Index >= 0) Delete(Index);
}

void TTransformList::DeleteSelected() {}
void TTransformList::Move(int32_t, int32_t) {}
void TTransformList::MoveSelected(int32_t, int32_t) {}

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
