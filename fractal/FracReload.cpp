#include "fractal/FracReload.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "compiler/CompCompiler.h"
#include "compiler/CompErrors.h"
#include "fractal/FracAbstractFormula.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMainUtils.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The same name ignoring letter case, or two names of one file (a folder
// written with a doubled or trailing separator, a link).
bool SameFile(const std::string& A, const std::string& B) {
  if (SameText(A, B)) return true;
  std::error_code Error;
  return std::filesystem::equivalent(A, B, Error) && !Error;
}

bool AnyFileIs(const TStringList& Files, const std::string& Name) {
  if (Name.empty()) return false;
  for (int32_t I = 0; I < Files.GetCount(); ++I)
    if (SameFile(Files[I], Name)) return true;
  return false;
}

}  // namespace

bool CompilerUsesAnyFile(TCompiler& Slot, const TStringList& Files) {
  if (Slot.GetEmpty() || Slot.GetFileName().empty()) return false;
  const TStringList& Used = Slot.GetUsedFiles();
  for (int32_t I = 0; I < Used.GetCount(); ++I)
    if (AnyFileIs(Files, Used[I])) return true;
  // The description of an error names the file it lies in when it lies in
  // a file; otherwise it is no name of the list's.
  return Slot.GetHasError() && AnyFileIs(Files, Slot.GetErrorDescription());
}

std::vector<TAbstractFormula*> FindSlotsUsingFiles(TCustomFractal& Fractal, const TStringList& Files) {
  std::vector<TAbstractFormula*> Result;
  if (Files.GetCount() == 0) return Result;
  const auto Consider = [&](TAbstractFormula* Slot) {
    if (Slot != nullptr && CompilerUsesAnyFile(*Slot, Files)) Result.push_back(Slot);
  };
  TLayerRefList& Items = Fractal.GetItems();
  for (int32_t Index = -1; Items.NextLayer(Index);) {
    auto* Layer = dynamic_cast<TLayer*>(Items.GetItem(Index));
    if (Layer == nullptr) continue;
    Consider(Layer->GetFormula());
    Consider(Layer->GetInsideColoring());
    Consider(Layer->GetOutsideColoring());
    TTransformList* Transforms = Layer->GetMapping()->GetTransforms();
    for (int32_t I = 0; I < Transforms->GetCount(); ++I) Consider(Transforms->GetItem(I));
  }
  return Result;
}

TSlotReloadResult ReloadSlotsUsingFiles(TCustomFractal& Fractal, const TStringList& Files, bool Active) {
  TSlotReloadResult Result;
  const std::vector<TAbstractFormula*> Slots = FindSlotsUsingFiles(Fractal, Files);
  if (Slots.empty()) return Result;

  // An error that another document's slot showed for this same change.
  TErrorManager* Messages = GetErrorManager();
  auto* Shown = dynamic_cast<TCompiler*>(Messages->GetSource());
  if (Shown != nullptr &&
      (!Shown->GetHasError() || !CompilerUsesAnyFile(*Shown, Files) ||
       std::find(Slots.begin(), Slots.end(), Shown) != Slots.end()))
    Shown = nullptr;

  const TFileType* Type = Slots.front()->GetFileType();
  Fractal.BeginUpdate();
  FracMainUtils::WithFinally(
      [&] {
        for (TAbstractFormula* Slot : Slots) {
          try {
            Slot->Recompile();
            Result.Recompiled.push_back(Slot);
          } catch (const std::exception& E) {
            // The entry is gone, or the file cannot be read: the slot keeps
            // what it had, and the others still compile.
            Result.Failures.push_back(E.what());
          }
        }
      },
      [&] { Fractal.EndUpdate(Type != nullptr ? "Reload " + Type->Title : std::string("Reload")); });

  TAbstractFormula* Failed = nullptr;
  for (TAbstractFormula* Slot : Result.Recompiled)
    if (Slot->GetHasError()) {
      Failed = Slot;
      break;
    }
  if (Shown != nullptr && (Failed == nullptr || !Active))
    Shown->ShowMessages();
  else if (Failed != nullptr)
    Failed->ShowMessages();
  return Result;
}
