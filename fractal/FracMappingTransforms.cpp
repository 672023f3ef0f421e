// The mapping's transformation slots: creating and inserting them, the
// current slot and the selection, their sections in parameter text, and
// their per-pixel application through the calculation's transformation
// block.
#include "fractal/FracMapping.h"

#include <cstring>
#include <exception>

#include "general/GenAlignedBlocks.h"

namespace {

// The block's header: its size, then one enabled flag per slot.
int32_t TransformHeaderSize(int32_t Count) { return (Count + 4 + 15) / 16 * 16; }

}  // namespace

// ---------------------------------------------------------------- slots

std::unique_ptr<TTransform> TMapping::CreateTransform() {
  // The slot starts from the mapping's present float configuration and constants; the caller owns
  // it until it is inserted.
  auto Transform = std::make_unique<TTransform>(FTransforms.get());
  Transform->AssignConfiguration(FFloatConfiguration.get(), FConstants.get());
  return Transform;
}

// The new slot goes in where the current one stands and becomes current. With FSelectedIndex 2 it
// lands at 2 and the former slot 2 moves to 3; without a current slot, or with slot 0 current, it
// goes to the front.
void TMapping::InsertTransform(std::unique_ptr<TTransform> Transform) {
  InsideUpdate(
      [&] {
        const int32_t Index = FSelectedIndex > 0 ? FSelectedIndex : 0;
        // Taken before the move, which leaves Transform empty.
        TTransform* Slot = Transform.get();
        FTransforms->Insert(Index, std::move(Transform));
        // The slot is looked up again instead of reusing Index, so the selection follows the slot
        // itself wherever the list holds it.
        SetSelectedIndex(FTransforms->IndexOf(Slot));
      },
      "Add Transformation");
}

TTransform* TMapping::AddTransformFromEntry(const std::string& FileName, const std::string& EntryName) {
  // The formula is opened before the list is touched: if that throws, the unfinished slot is freed
  // and the mapping stays as it was. The pointer returned is not owned by the caller, since the
  // list holds the slot by then.
  std::unique_ptr<TTransform> Transform = CreateTransform();
  Transform->OpenFormula(FileName, EntryName);
  TTransform* Slot = Transform.get();
  InsertTransform(std::move(Transform));
  return Slot;
}

void TMapping::SetSelectedIndex(int32_t Index) {
  // An index out of range is ignored, so the selection cannot be cleared from here; a negative
  // index comes about only by way of FollowCurrentTransform.
  if (Index == FSelectedIndex || Index < 0 || Index >= FTransforms->GetCount()) return;
  InsideUpdate([&] {
    FSelectedIndex = Index;
    UpdateSelection();
    Changed();
  });
}

void TMapping::SelectTransform(TTransform* Transform) {
  const int32_t Index = FTransforms->IndexOf(Transform);
  if (Index >= 0) SetSelectedIndex(Index);
}

// Brings the cached FCurrentTransform and the slots' selected flags in line with FSelectedIndex.
// The comparison is by slot, not by index, so a current slot that merely moved changes no flags.
void TMapping::UpdateSelection() {
  TTransform* Current = FSelectedIndex >= 0 && FSelectedIndex < FTransforms->GetCount()
                            ? FTransforms->GetItem(FSelectedIndex)
                            : nullptr;
  if (Current == FCurrentTransform) return;
  FCurrentTransform = Current;
  // A slot that is already selected keeps the present multiple selection.
  if (Current == nullptr || Current->GetSelected()) return;
  // Moving to an unselected slot collapses a multiple selection to that one slot.
  for (int32_t I = 0; I < FTransforms->GetCount(); ++I) FTransforms->GetItem(I)->SetSelected(I == FSelectedIndex);
}

int32_t TMapping::GetTransformPrecision() const {
  // The digits of all slots add up, enabled or not; an empty list gives 0.
  int32_t Sum = 0;
  for (int32_t I = 0; I < FTransforms->GetCount(); ++I) Sum += FTransforms->GetItem(I)->GetPrecisionDigits();
  return Sum;
}

bool TMapping::AllTransformsRender() const {
  // One slot that does not render decides the answer; an empty list counts as rendering.
  for (int32_t I = 0; I < FTransforms->GetCount(); ++I)
    if (!FTransforms->GetItem(I)->GetRender()) return false;
  return true;
}

// ---------------------------------------------------------------- list events

void TMapping::FollowCurrentTransform() {
  const int32_t Count = FTransforms->GetCount();
  // FCurrentTransform may name a slot that has just left the list, so it is only compared here and
  // not dereferenced.
  const int32_t Found = FTransforms->IndexOf(FCurrentTransform);
  // After the last of four slots, index 3, is deleted, Count is 3 and the index drops to 2. After
  // slot 1 is deleted the index stays 1, now the slot that followed. An empty list takes the other
  // branch and ends with a negative index.
  if (Count > 0 && Found < 0) {
    // The current slot went: its neighbour becomes current.
    FSelectedIndex = FSelectedIndex < 0 ? 0 : FSelectedIndex > Count - 1 ? Count - 1 : FSelectedIndex;
  } else {
    FSelectedIndex = Found;
  }
  // Forgetting the lost slot makes UpdateSelection see a change and pick up the neighbour.
  if (Found < 0) FCurrentTransform = nullptr;
}

void TMapping::TransformsChanged(TObject*) {
  FollowCurrentTransform();
  InsideUpdate([&] {
    UpdateSelection();
    Changed();
  });
}

void TMapping::TransformsChangedCaption(TObject*, const std::string& Caption) {
  InsideUpdate([&] {
    FollowCurrentTransform();
    UpdateSelection();
    Changed();
    Changed(Caption);
  });
}

void TMapping::BeforeTransformChange(TObject* Sender) {
  if (FOnBeforeTransformChange) FOnBeforeTransformChange(Sender);
}

void TMapping::AfterTransformChange(TObject* Sender) {
  if (FOnAfterTransformChange) FOnAfterTransformChange(Sender);
}

void TMapping::SolidColorChanged(TObject* Sender) {
  if (FOnSolidColorChanged) FOnSolidColorChanged(Sender);
}

void TMapping::AssignTransformConstants() {
  // Does nothing as long as the slot list has not been created.
  if (!FTransforms) return;
  for (int32_t I = 0; I < FTransforms->GetCount(); ++I) FTransforms->GetItem(I)->GetConstants()->Assign(*FConstants);
}

void TMapping::AssignTransformConfiguration() {
  if (!FTransforms) return;
  for (int32_t I = 0; I < FTransforms->GetCount(); ++I)
    FTransforms->GetItem(I)->GetFloatConfiguration()->Assign(*FFloatConfiguration);
}

// Changes configuration and constants as one step: the mapping and every slot are held in an
// update while both are assigned. Held counts the slots whose BeginUpdate succeeded, so a failure
// at slot 2 ends the updates of slots 0 and 1 only.
void TMapping::AssignSettings(const TFloatConfiguration& Configuration, TFormulaConstants& NewConstants) {
  BeginUpdate();
  int32_t Held = 0;
  try {
    for (; Held < FTransforms->GetCount(); ++Held) FTransforms->GetItem(Held)->BeginUpdate();
    FFloatConfiguration->Assign(Configuration);
    FConstants->Assign(NewConstants);
  } catch (...) {
    for (int32_t I = 0; I < Held && I < FTransforms->GetCount(); ++I) {
      try {
        FTransforms->GetItem(I)->EndUpdate();
      } catch (...) {
        // The first failure is the one reported.
      }
    }
    // The mapping's own count is lowered directly, without the work of EndUpdate, and the original
    // exception goes on.
    --FUpdateCount;
    throw;
  }
  // The slots finish first, while the mapping's update is still open, so what they report falls
  // inside it.
  for (int32_t I = 0; I < Held; ++I) FTransforms->GetItem(I)->EndUpdate();
  EndUpdate();
}

// ---------------------------------------------------------------- sections

void TMapping::ReadTransformSections(TParReader& Reader, bool Bare, int32_t Count, TAlphaColor SolidColor) {
  // There are three ways to read. A full read (not Bare) overwrites the slots from 0 and must meet
  // exactly Count sections; a bare read inserts new slots at the current one; a bare read while
  // animating overwrites the selected slots. Count matters only to the full read.
  const bool InsertMode = Bare && !Reader.GetAnimate();
  int32_t Position = InsertMode && FSelectedIndex > 0 ? FSelectedIndex : 0;
  int32_t Sections = 0;
  IAnimationController* Controller = nullptr;
  try {
    while (Reader.GetSection() == "transform") {
      // With slots 1 and 3 of four selected, the first section goes to 1, the second to 3, and a
      // third finds no selected slot, reaches position 4 and is appended.
      if (Bare && Reader.GetAnimate()) {
        while (Position < FTransforms->GetCount() && !FTransforms->GetItem(Position)->GetSelected()) ++Position;
      }
      // Checked before a slot is made, so a surplus section adds nothing to the list.
      if (!Bare && Position >= Count) Reader.RaiseInvalid();
      if (InsertMode || Position == FTransforms->GetCount()) {
        // Recording is suspended once, at the first slot created, and resumed on both ways out. A
        // read that only overwrites slots leaves it running.
        if (Controller == nullptr) {
          Controller = GetController();
          Controller->SuspendRecording();
        }
        FTransforms->Insert(Position, CreateTransform());
      }
      // The loop relies on this call moving the reader past the section; otherwise the same
      // section would be read again.
      FTransforms->GetItem(Position)->ReadTransformPar(Reader, SolidColor);
      ++Position;
      ++Sections;
    }
  } catch (...) {
    if (Controller != nullptr) Controller->ResumeRecording();
    throw;
  }
  if (Controller != nullptr) Controller->ResumeRecording();
  if (Bare) return;
  if (Sections != Count) Reader.RaiseInvalid();
  // Slots beyond those described are dropped from the end, so the remaining indices stay valid:
  // five slots with Count 3 lose 4, then 3.
  for (int32_t I = FTransforms->GetCount() - 1; I >= Count; --I) FTransforms->Delete(I);
}

void TMapping::WriteTransformSections(TParWriter& Writer, TMappingSaveOptions Options) {
  TFormulaSaveOptions SlotOptions;
  if (Options.Contains(msSaveRelativePaths)) SlotOptions.Include(fsSaveRelativePaths);
  if (Options.Contains(msSaveUIState)) SlotOptions.Include(fsSaveFormulaUIState);
  const bool SelectedOnly = Options.Contains(msSaveSelectedTransformsOnly);
  for (int32_t I = 0; I < FTransforms->GetCount(); ++I) {
    TTransform* Slot = FTransforms->GetItem(I);
    if (!SelectedOnly || Slot->GetSelected()) Slot->WritePar(Writer, SlotOptions);
  }
}

// ---------------------------------------------------------------- calculation

void TMapping::PrepareCompute(TCommonFractalVars* Context) {
  // Cleared first, so that after an empty list or a failed allocation the other compute methods
  // find no block and leave the slots alone.
  Context->TransformInstance = nullptr;
  const int32_t Count = FTransforms->GetCount();
  if (Count == 0) return;
  // The header is rounded up to a multiple of 16: 3 or 12 slots take 16 bytes, 13 take 32. Its
  // size is stored in the first four bytes, where the later calls read it.
  const int32_t Header = TransformHeaderSize(Count);
  size_t Size = static_cast<size_t>(Header);
  // The slots' data lie back to back in list order. No offsets are kept, so the slots, their order
  // and their data sizes must not change until ReleaseCompute.
  for (int32_t I = 0; I < Count; ++I) Size += static_cast<size_t>(FTransforms->GetItem(I)->GetDataSize());
  auto* Block = static_cast<uint8_t*>(AllocAlignedBlock(Size));
  std::memcpy(Block, &Header, sizeof(Header));
  uint8_t* Data = Block + Header;
  int32_t Initialized = 0;
  try {
    for (; Initialized < Count; ++Initialized) {
      TTransform* Slot = FTransforms->GetItem(Initialized);
      // The enabled state is fixed here for the whole calculation. Disabled slots are initialised
      // as well.
      Block[4 + Initialized] = Slot->GetEnabled() ? 1 : 0;
      Context->TransformInstance = Data;
      Slot->InitializeInstance(Context);
      Data += Slot->GetDataSize();
    }
  } catch (...) {
    // Finalises only the slots that were initialised, walking from the start again; the one that
    // failed is left out.
    Data = Block + Header;
    for (int32_t I = 0; I < Initialized; ++I) {
      TTransform* Slot = FTransforms->GetItem(I);
      Context->TransformInstance = Data;
      try {
        Slot->FinalizeInstance(Context);
      } catch (...) {
        // The failure of the preparation is the one reported.
      }
      Data += Slot->GetDataSize();
    }
    Context->TransformInstance = nullptr;
    FreeAlignedBlock(Block);
    throw;
  }
  // Between calls the context points at the block's start; during a slot's call it points at that
  // slot's data.
  Context->TransformInstance = Block;
}

void TMapping::ExecuteTransformGlobals(TCommonFractalVars* Context) {
  auto* Block = static_cast<uint8_t*>(Context->TransformInstance);
  if (Block == nullptr) return;
  int32_t Header;
  std::memcpy(&Header, Block, sizeof(Header));
  uint8_t* Data = Block + Header;
  try {
    for (int32_t I = 0; I < FTransforms->GetCount(); ++I) {
      TTransform* Slot = FTransforms->GetItem(I);
      if (Block[4 + I] != 0) {
        Context->TransformInstance = Data;
        Slot->ExecuteGlobal(Context);
      }
      // Disabled slots are stepped over too, since their data occupy the block.
      Data += Slot->GetDataSize();
    }
  } catch (...) {
    // Without this, ReleaseCompute would take a slot's data for the header.
    Context->TransformInstance = Block;
    throw;
  }
  Context->TransformInstance = Block;
}

int32_t TMapping::MapPixel(TCommonFractalVars* Context) {
  // The mapper runs even when there are no slots.
  FMapper->Map(Context);
  auto* Block = static_cast<uint8_t*>(Context->TransformInstance);
  if (Block == nullptr) return 0;
  int32_t Header;
  std::memcpy(&Header, Block, sizeof(Header));
  uint8_t* Data = Block + Header;
  int32_t Result = 0;
  const int32_t Count = FTransforms->GetCount();
  for (int32_t I = 0; I < Count; ++I) {
    TTransform* Slot = FTransforms->GetItem(I);
    if (Block[4 + I] != 0) {
      Context->TransformInstance = Data;
      Slot->ExecuteTransform(Context);
      if (Context->Solid) {
        // The first slot to make the pixel solid ends the walk and is identified by the result:
        // slot 2 gives 0xC805. The result is 0 when none does.
        Result = 0xC803 + I;
        break;
      }
    }
    Data += Slot->GetDataSize();
  }
  Context->TransformInstance = Block;
  return Result;
}

void TMapping::ReleaseCompute(TCommonFractalVars* Context) {
  auto* Block = static_cast<uint8_t*>(Context->TransformInstance);
  if (Block == nullptr) return;
  int32_t Header;
  std::memcpy(&Header, Block, sizeof(Header));
  uint8_t* Data = Block + Header;
  // Every slot finalises its data and the block goes, also when one fails;
  // the first failure passes on.
  std::exception_ptr Failure;
  for (int32_t I = 0; I < FTransforms->GetCount(); ++I) {
    TTransform* Slot = FTransforms->GetItem(I);
    Context->TransformInstance = Data;
    try {
      Slot->FinalizeInstance(Context);
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
    Data += Slot->GetDataSize();
  }
  // Cleared before the block is freed, so a second call returns at once.
  Context->TransformInstance = nullptr;
  FreeAlignedBlock(Block);
  if (Failure) std::rethrow_exception(Failure);
}
