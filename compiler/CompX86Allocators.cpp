/*
 * Tracks, while x86-64 code is being emitted, where the value behind a stack item lives: in a
 * general register, in a floating-point stack slot or in memory. When a register or slot is needed
 * for something else, its holder is written to a temporary of the storage allocator and the item
 * is changed to point there. The bookkeeping mirrors the instructions emitted so far, so calls
 * must come in the order in which the generated code runs. Both allocators can save their
 * assignment and later emit the code that brings it back. In huge precision the floating-point
 * side calls THugeProcessor, which claims general registers too.
 */
#include "compiler/CompX86Allocators.h"

#include <cassert>
#include <cstddef>

#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "general/HugeFPU.h"

// TX86Stack

TX86StackItem* TX86Stack::Push(TVariableType Type, TX86StackItemLocation Location) {
  // Items are added a block at a time and reused after a pop. The blocks are never moved, so item
  // pointers held by the allocators survive growth.
  if (static_cast<size_t>(FCount) == FItems.size()) {
    FBlocks.push_back(std::make_unique<TX86StackBlock>());
    for (TX86StackItem& Item : *FBlocks.back()) FItems.push_back(&Item);
  }
  TX86StackItem* Item = FItems[static_cast<size_t>(FCount++)];
  *Item = TX86StackItem();
  Item->Type = Type;
  Item->Location = Location;
  Item->Owned = true;
  return Item;
}

// The item refers to memory named by the caller and is marked as not owned; no temporary is
// allocated for it.
TX86StackItem* TX86Stack::PushMemory(TVariableType Type, const TX86MemRef& Mem) {
  TX86StackItem* Item = Push(Type, ilMemory);
  Item->Owned = false;
  Item->Mem = Mem;
  return Item;
}

// Depth counts from the top: with three items, depth 0 is index 2 and depth 2 is index 0.
TX86StackItem* TX86Stack::Item(int32_t Depth) const {
  assert(Depth >= 0 && Depth < FCount && "an item on the stack");
  return FItems[static_cast<size_t>(FCount - 1 - Depth)];
}

// Lowers the count and nothing else. A register or temporary the item still holds has to be
// released separately, and the next Push overwrites the item.
void TX86Stack::Pop() {
  assert(FCount > 0 && "an item to pop");
  --FCount;
}

// TX86CustomAllocator

TX86MemRef TX86CustomAllocator::TemporaryMem(int32_t Temporary) const {
  // The generated code must keep the matching base register intact for as long as temporaries are
  // in use.
  const TX86Register Base = FStorageAllocator->GetMode() == smLocalData ? xrRbp : xrR15;
  return MakeMemRef(Base, FStorageAllocator->GetOffset(Temporary));
}

int32_t TX86CustomAllocator::AllocateTemporary(TVariableType Type, TX86MemRef& Mem) {
  const int32_t Temporary = FStorageAllocator->AllocateTemporary(Type);
  Mem = TemporaryMem(Temporary);
  return Temporary;
}

// A negative number means no temporary, so callers can pass an item's Temporary without testing
// it.
void TX86CustomAllocator::ReleaseTemporary(int32_t Temporary) {
  if (Temporary >= 0) FStorageAllocator->ReleaseTemporary(Temporary);
}

TX86Size GetX86Size(TVariableType Type) {
  switch (Type) {
    case tyBool:
      return xs8Bit;
    case tyInt:
      return xs32Bit;
    case tyFloat:
    case tyComplex:
      return xsDouble;
    default:
      return xsNative;
  }
}

// TX86RegisterAllocator

TX86RegisterAllocator::TX86RegisterAllocator(TX86Assembler* Assembler, TStorageAllocator* StorageAllocator,
                                             const TX86Register* Registers, int32_t Count, int32_t VolatileCount,
                                             TVariableType DefaultType)
    : TX86CustomAllocator(Assembler, StorageAllocator), FDefaultType(DefaultType) {
  // The first VolatileCount registers are the volatile ones. The order of the array is also the
  // first usage order, so Registers[0] is handed out first.
  for (int32_t I = 0; I < Count; ++I) {
    const TX86Register R = Registers[I];
    assert(R >= 0 && R < 16 && !FNodes[static_cast<size_t>(R)].Allocatable && "each register once");
    TX86RegisterNode& Node = FNodes[static_cast<size_t>(R)];
    Node.Allocatable = true;
    Node.Free = true;
    Node.Volatile = I < VolatileCount;
    AppendTail(R);
  }
}

// A link of -1 marks either end of the list. The register must be in the list, otherwise FHead and
// FTail would be overwritten.
void TX86RegisterAllocator::Unlink(TX86Register R) {
  TX86RegisterNode& Node = FNodes[static_cast<size_t>(R)];
  if (Node.Prev >= 0)
    FNodes[static_cast<size_t>(Node.Prev)].Next = Node.Next;
  else
    FHead = Node.Next;
  if (Node.Next >= 0)
    FNodes[static_cast<size_t>(Node.Next)].Prev = Node.Prev;
  else
    FTail = Node.Prev;
  Node.Prev = -1;
  Node.Next = -1;
}

void TX86RegisterAllocator::AppendTail(TX86Register R) {
  TX86RegisterNode& Node = FNodes[static_cast<size_t>(R)];
  Node.Prev = FTail;
  Node.Next = -1;
  if (FTail >= 0)
    FNodes[static_cast<size_t>(FTail)].Next = R;
  else
    FHead = R;
  FTail = R;
}

// The head is what AllocateAny takes next, so a register put here is reused before the others.
void TX86RegisterAllocator::InsertHead(TX86Register R) {
  TX86RegisterNode& Node = FNodes[static_cast<size_t>(R)];
  Node.Prev = -1;
  Node.Next = FHead;
  if (FHead >= 0)
    FNodes[static_cast<size_t>(FHead)].Prev = R;
  else
    FTail = R;
  FHead = R;
}

void TX86RegisterAllocator::Store(TX86Register R, TVariableType Type, const TX86MemRef& Mem) {
  FAssembler->Mov(GetX86Size(Type), Mem, R);
}

void TX86RegisterAllocator::Load(TX86Register R, TVariableType Type, const TX86MemRef& Mem) {
  FAssembler->Mov(GetX86Size(Type), R, Mem);
}

// Gives R to Item, or claims it without an item when Item is null. A previous holder is stored
// first. Registers outside this allocator's set are ignored, which lets callers pass fixed
// registers unchecked.
void TX86RegisterAllocator::Allocate(TX86Register R, TX86StackItem* Item) {
  if (!IsAllocatable(R)) return;
  Touch(R);
  // The item already there stays; storing it would only lose the register.
  if (Item != nullptr && FState[static_cast<size_t>(R)] == Item) return;
  Spill(R);
  TX86RegisterNode& Node = FNodes[static_cast<size_t>(R)];
  Node.Free = false;
  FState[static_cast<size_t>(R)] = Item;
  if (Item != nullptr) {
    Item->Location = ilCPURegister;
    Item->Register = R;
  }
  // The routine learns of the non-volatile registers taken here, since the calling convention
  // requires their values to be preserved. Floating-point registers are numbered from 16, so
  // register 6 is reported as 22.
  if (!Node.Volatile)
    if (auto* Routine = dynamic_cast<TRoutineAssembler*>(FAssembler->GetCode()))
      Routine->MarkRegisterUsed(static_cast<uint8_t>(FDefaultType == tyFloat ? R + 16 : R));
}

// Takes the least recently used register even when it is held; its holder is then stored by
// Allocate, so running out of registers costs a store and does not fail.
TX86Register TX86RegisterAllocator::AllocateAny(TX86StackItem* Item) {
  const TX86Register R = FHead;
  assert(R >= 0 && "an allocatable register");
  Allocate(R, Item);
  return R;
}

// Undoes one claim. Without a restore record the register becomes free; otherwise the value of the
// outer claim is loaded back. Claimed twice without an item, a register is reloaded by the first
// Release and freed by the second. An item that was in it is not updated.
void TX86RegisterAllocator::Release(TX86Register R) {
  if (!IsAllocatable(R)) return;
  TX86RegisterNode& Node = FNodes[static_cast<size_t>(R)];
  FState[static_cast<size_t>(R)] = nullptr;
  if (Node.RestoreChain < 0) {
    Node.Free = true;
    Unlink(R);
    InsertHead(R);
    return;
  }
  const int32_t Record = Node.RestoreChain;
  TX86RestoreInfo& Info = FRestoreInfo[static_cast<size_t>(Record)];
  Load(R, FDefaultType, Info.Mem);
  ReleaseTemporary(Info.Temporary);
  Node.RestoreChain = Info.Next;
  Info.Next = FFreeRestore;
  FFreeRestore = Record;
  // The outer claim is in force again, so the register still needs a Release of its own.
  Node.Free = false;
}

void TX86RegisterAllocator::Touch(TX86Register R) {
  if (!IsAllocatable(R)) return;
  Unlink(R);
  AppendTail(R);
}

// Records that Item's value is already in R. No code is emitted and an earlier holder is not
// stored, so it must have been dealt with before.
void TX86RegisterAllocator::Assign(TX86Register R, TX86StackItem* Item) {
  if (!IsAllocatable(R)) return;
  TX86RegisterNode& Node = FNodes[static_cast<size_t>(R)];
  Node.Free = false;
  FState[static_cast<size_t>(R)] = Item;
  if (Item != nullptr) {
    Item->Location = ilCPURegister;
    Item->Register = R;
  }
  Touch(R);
}

void TX86RegisterAllocator::Move(TX86Register Destination, TX86Register Source) {
  if (Destination == Source) return;
  assert(IsAllocatable(Destination) && IsAllocatable(Source) && "moves between allocatable registers");
  TX86StackItem* Item = FState[static_cast<size_t>(Source)];
  // The source keeps its value until the move is written: releasing it may
  // bring back an outer value.
  Allocate(Destination, Item);
  // A register claimed without an item has no type of its own and moves at the default type's
  // size.
  const TX86Size Size = GetX86Size(Item != nullptr ? Item->Type : FDefaultType);
  FAssembler->Mov(Size, Destination, Source);
  FState[static_cast<size_t>(Source)] = nullptr;
  Release(Source);
}

// Stores what R holds and marks it free. An item simply lives in memory from then on, while a
// claim without an item gets a restore record that Release uses to reload the register. A free
// register produces no code.
void TX86RegisterAllocator::Spill(TX86Register R) {
  TX86RegisterNode& Node = FNodes[static_cast<size_t>(R)];
  if (Node.Free) return;
  TX86StackItem* Item = FState[static_cast<size_t>(R)];
  const TVariableType Type = Item != nullptr ? Item->Type : FDefaultType;
  TX86MemRef Mem;
  const int32_t Temporary = AllocateTemporary(Type, Mem);
  Store(R, Type, Mem);
  if (Item != nullptr) {
    Item->Location = ilMemory;
    Item->Register = xrNone;
    Item->Mem = Mem;
    Item->Temporary = Temporary;
    FState[static_cast<size_t>(R)] = nullptr;
  } else {
    // Records are linked by index because growing the vector may move them. The first growth
    // chains 0 to 1 and so on up to 31, which ends the list with -1.
    if (FFreeRestore < 0) {
      const int32_t First = static_cast<int32_t>(FRestoreInfo.size());
      FRestoreInfo.resize(FRestoreInfo.size() + 32);
      for (int32_t I = First; I < First + 32; ++I) FRestoreInfo[static_cast<size_t>(I)].Next = I + 1;
      FRestoreInfo.back().Next = -1;
      FFreeRestore = First;
    }
    const int32_t Record = FFreeRestore;
    TX86RestoreInfo& Info = FRestoreInfo[static_cast<size_t>(Record)];
    FFreeRestore = Info.Next;
    // The newest record goes first, so nested claims are restored in reverse order.
    Info.Next = Node.RestoreChain;
    Info.Mem = Mem;
    Info.Temporary = Temporary;
    Node.RestoreChain = Record;
  }
  Node.Free = true;
}

// Stores from the least to the most recently used register; Spill leaves the list order alone.
void TX86RegisterAllocator::SpillAll() {
  for (int32_t R = FHead; R >= 0;) {
    const int32_t Next = FNodes[static_cast<size_t>(R)].Next;
    Spill(R);
    R = Next;
  }
}

void TX86RegisterAllocator::SpillNumbered() {
  for (TX86Register R = 0; R < 16; ++R)
    if (IsAllocatable(R)) Spill(R);
}

// Stores the holders of the volatile registers and claims these without an item. From skips the
// first entries of VolatileOrder, and Except leaves out one register. The stores do not change the
// registers, so their old values can still be read right after.
void TX86RegisterAllocator::ClaimVolatile(int32_t From, TX86Register Except) {
  for (int32_t I = From; I < 8; ++I)
    if (VolatileOrder[I] != Except) Allocate(VolatileOrder[I], nullptr);
}

// Goes through all eight volatile registers, including those that ClaimVolatile was told to skip.
// Running backwards leaves the earliest entries nearest the head of the usage list. Items that
// were stored stay in memory; only claims without an item are reloaded. A Result is taken to be in
// rax.
void TX86RegisterAllocator::ReleaseVolatile(TX86StackItem* Result) {
  bool ResultInRax = false;
  for (int32_t I = 7; I >= 0; --I) {
    const TX86Register R = VolatileOrder[I];
    if (R == xrRax && Result != nullptr && IsAllocatable(R)) {
      if (FNodes[static_cast<size_t>(R)].RestoreChain < 0) {
        // rax stays held and passes to the result.
        FState[static_cast<size_t>(R)] = Result;
        FNodes[static_cast<size_t>(R)].Free = false;
        Result->Location = ilCPURegister;
        Result->Register = R;
        Touch(R);
        continue;
      }
      // Releasing rax now would load the outer value over the result, so it waits until the other
      // registers are done.
      ResultInRax = true;
      continue;
    }
    Release(R);
  }
  if (ResultInRax) {
    // rax must get an outer value back: the result moves to a register
    // released above first.
    const TX86Register R = AllocateAny(Result);
    assert(R != xrRax && "a register other than rax");
    FAssembler->Mov(GetX86Size(Result->Type), R, xrRax);
    Release(xrRax);
  }
}

// Emits the code that puts the saved items back into their registers. If A belongs in 0 and B in 1
// but they are swapped, the step for 0 stores B and moves A over, and the step for 1 loads B from
// memory.
void TX86RegisterAllocator::RestoreState(const TX86RegisterState& Saved) {
  for (TX86Register R = 0; R < 16; ++R) {
    TX86StackItem* Want = Saved[static_cast<size_t>(R)];
    if (!IsAllocatable(R) || FState[static_cast<size_t>(R)] == Want) continue;
    if (Want == nullptr) {
      // The register was empty when the state was saved.
      Spill(R);
      Release(R);
      continue;
    }
    if (Want->Location == ilCPURegister) {
      Move(R, Want->Register);
      continue;
    }
    assert(Want->Location == ilMemory && "a saved item was stored to memory");
    const TX86MemRef Mem = Want->Mem;
    const int32_t Temporary = Want->Temporary;
    Allocate(R, Want);
    Load(R, Want->Type, Mem);
    ReleaseTemporary(Temporary);
    // The temporary has been given back, so the item must not release it a second time.
    Want->Temporary = -1;
  }
}

bool TX86RegisterAllocator::AllVolatileFree() const {
  for (const TX86RegisterNode& Node : FNodes)
    if (Node.Allocatable && Node.Volatile && !Node.Free) return false;
  return true;
}

bool TX86RegisterAllocator::AllFree() const {
  for (const TX86RegisterNode& Node : FNodes)
    if (Node.Allocatable && !Node.Free) return false;
  return true;
}

// Free tells whether the register can be taken without a store. With no registers the result is
// negative and Free is false.
TX86Register TX86RegisterAllocator::LeastRecentlyUsed(bool& Free) const {
  Free = FHead >= 0 && FNodes[static_cast<size_t>(FHead)].Free;
  return FHead;
}

std::vector<TX86Register> TX86RegisterAllocator::GetUsageOrder() const {
  std::vector<TX86Register> Order;
  for (int32_t R = FHead; R >= 0; R = FNodes[static_cast<size_t>(R)].Next) Order.push_back(R);
  return Order;
}

// Counts the outer values waiting for R, which is how many releases will reload it before one
// frees it.
int32_t TX86RegisterAllocator::GetRestoreDepth(TX86Register R) const {
  int32_t Depth = 0;
  for (int32_t I = FNodes[static_cast<size_t>(R)].RestoreChain; I >= 0; I = FRestoreInfo[static_cast<size_t>(I)].Next)
    ++Depth;
  return Depth;
}

// TX86FPUAllocator

namespace {

constexpr int32_t ProcessorOffset = static_cast<int32_t>(offsetof(TCommonFractalVars, Processor));

template <class F>
const void* MethodAddress(F Function) {
  return reinterpret_cast<const void*>(Function);
}

}  // namespace

TX86FPUAllocator::TX86FPUAllocator(TX86Assembler* Assembler, TStorageAllocator* StorageAllocator,
                                   TX86RegisterAllocator* GeneralAllocator, const TFloatConfiguration* Configuration)
    : TX86CustomAllocator(Assembler, StorageAllocator), FGeneralAllocator(GeneralAllocator),
      FConfiguration(Configuration) {}

bool TX86FPUAllocator::IsHuge() const { return FConfiguration->GetPrecision() == fpHuge; }

// Register holds the slot counted from the bottom, so it stays valid while more values are pushed.
// No code is emitted here; the load is the caller's part.
void TX86FPUAllocator::Push(TX86StackItem* Item) {
  assert(FCount < SlotCount && "a free slot");
  FItems[static_cast<size_t>(FCount)] = Item;
  Item->Location = ilFPURegister;
  Item->Register = FCount;
  ++FCount;
}

TX86StackItem* TX86FPUAllocator::Pop() {
  assert(FCount > 0 && "a value to pop");
  TX86StackItem* Item = FItems[static_cast<size_t>(--FCount)];
  FItems[static_cast<size_t>(FCount)] = nullptr;
  return Item;
}

// Converts the slot to a distance from the top, as x87 instructions want it: with three values,
// slot 0 is ST(2).
int32_t TX86FPUAllocator::Depth(const TX86StackItem* Item) const {
  assert(Item->Location == ilFPURegister && FItems[static_cast<size_t>(Item->Register)] == Item &&
         "an item on the floating-point stack");
  return FCount - Item->Register - 1;
}

// Calls a processor method with the processor in rdi and one operand in rsi: the native-width word
// read from Mem, or Argument when Mem is null. Items in volatile registers end up in memory.
void TX86FPUAllocator::CallHuge(const void* Method, const TX86MemRef* Mem, int32_t Argument) {
  FGeneralAllocator->ClaimVolatile(0, xrNone);
  // Claiming only stored the registers: an operand based on one of them
  // still reads the right address, and rsi is loaded before rdi changes.
  if (Mem != nullptr)
    FAssembler->Mov(xsNative, xrRsi, *Mem);
  else
    FAssembler->MovImm(xs32Bit, xrRsi, Argument);
  FAssembler->Mov(xsNative, xrRdi, MakeMemRef(xrR14, ProcessorOffset));
  FAssembler->CallAddress(Method);
  FGeneralAllocator->ReleaseVolatile(nullptr);
}

// Item must be the top value, because StorePop writes whatever is on top.
void TX86FPUAllocator::StorePopToTemporary(TX86StackItem* Item) {
  TX86MemRef Mem;
  const int32_t Temporary = AllocateTemporary(tyFloat, Mem);
  StorePop(Mem);
  Item->Location = ilMemory;
  Item->Register = xrNone;
  Item->Mem = Mem;
  Item->Temporary = Temporary;
}

// Frees N slots by storing the deepest values. With 7 values and N = 3, one slot is free and D is
// 2: turning by -3 puts slot 1 on top with slot 0 below it, both are stored and popped, and
// turning by 1 restores the position. The remaining five values become slots 0 to 4.
void TX86FPUAllocator::MakeRoom(int32_t N) {
  assert(N >= 0 && N <= SlotCount && "at most eight slots");
  const int32_t Free = SlotCount - FCount;
  if (N <= Free) return;
  const int32_t D = N - Free;
  // Turning the stack by -N brings the D deepest values to the top (the
  // deepest D - 1 slots below it); they are stored and popped, and turning
  // back by the free count leaves the others where they were. Eight slots
  // empty the stack, whose position then does not matter.
  if (N != SlotCount) Rotate(-N);
  for (int32_t K = D - 1; K >= 0; --K) {
    TX86StackItem* Item = FItems[static_cast<size_t>(K)];
    TX86MemRef Mem;
    const int32_t Temporary = AllocateTemporary(tyFloat, Mem);
    if (IsHuge())
      CallHuge(MethodAddress(&THugeProcessor::StorePop), &Mem, 0);
    else if (FConfiguration->GetPrecision() == fpExtended)
      FAssembler->FStP80(Mem);
    else
      FAssembler->FStP64(Mem);
    Item->Location = ilMemory;
    Item->Register = xrNone;
    Item->Mem = Mem;
    Item->Temporary = Temporary;
  }
  if (N != SlotCount) Rotate(Free);
  for (int32_t K = D; K < FCount; ++K) {
    TX86StackItem* Item = FItems[static_cast<size_t>(K)];
    FItems[static_cast<size_t>(K - D)] = Item;
    Item->Register = K - D;
  }
  for (int32_t K = FCount - D; K < FCount; ++K) FItems[static_cast<size_t>(K)] = nullptr;
  FCount -= D;
}

void TX86FPUAllocator::SpillTop(int32_t N) {
  assert(N >= 0 && N <= FCount && "values on the stack");
  for (int32_t K = 0; K < N; ++K) StorePopToTemporary(FItems[static_cast<size_t>(FCount - 1)]);
}

// Returns the temporary the value came from, or a negative number, and the caller has to release
// it. Room is made first because loading into an occupied x87 register gives an invalid result.
int32_t TX86FPUAllocator::Load(TX86StackItem* Item) {
  assert(Item->Location == ilMemory && "a value in memory");
  MakeRoom(1);
  const TX86MemRef Mem = Item->Mem;
  const int32_t Temporary = Item->Temporary;
  if (IsHuge())
    CallHuge(MethodAddress(&THugeProcessor::Load), &Mem, 0);
  else if (FConfiguration->GetPrecision() == fpExtended)
    FAssembler->FLd80(Mem);
  else
    FAssembler->FLd64(Mem);
  Push(Item);
  Item->Temporary = -1;
  return Temporary;
}

void TX86FPUAllocator::Discard() {
  if (IsHuge())
    CallHuge(MethodAddress(&THugeProcessor::Pop), nullptr, 0);
  else
    FAssembler->FStPSt(0);
  Pop();
}

// Leaves the popped item's location unchanged; the caller must update it if the item lives on.
void TX86FPUAllocator::StorePop(const TX86MemRef& Mem) {
  if (IsHuge())
    CallHuge(MethodAddress(&THugeProcessor::StorePop), &Mem, 0);
  else if (FConfiguration->GetPrecision() == fpExtended)
    FAssembler->FStP80(Mem);
  else
    FAssembler->FStP64(Mem);
  Pop();
}

void TX86FPUAllocator::Store(const TX86MemRef& Mem) {
  switch (FConfiguration->GetPrecision()) {
    case fpHuge:
      CallHuge(MethodAddress(&THugeProcessor::Store), &Mem, 0);
      break;
    case fpExtended:
      // No 80-bit store without pop: a copy of the top is stored and popped.
      MakeRoom(1);
      // The copy is not entered in FItems since the next instruction pops it again.
      FAssembler->FLdSt(0);
      FAssembler->FStP80(Mem);
      break;
    default:
      FAssembler->FSt64(Mem);
  }
}

void TX86FPUAllocator::Exchange(int32_t I) {
  assert(I >= 0 && I < FCount && "a slot on the stack");
  if (I == 0) return;
  if (IsHuge())
    CallHuge(MethodAddress(&THugeProcessor::Exchange), nullptr, I);
  else
    FAssembler->FXch(I);
  const size_t Top = static_cast<size_t>(FCount - 1);
  const size_t Other = static_cast<size_t>(FCount - 1 - I);
  std::swap(FItems[Top], FItems[Other]);
  FItems[Top]->Register = static_cast<TX86Register>(Top);
  FItems[Other]->Register = static_cast<TX86Register>(Other);
}

// Turns the stack without touching FItems, so the caller must bring the position back. A positive
// N brings deeper values to the top.
void TX86FPUAllocator::Rotate(int32_t N) {
  if (N == 0) return;
  if (IsHuge()) {
    CallHuge(MethodAddress(&THugeProcessor::RotateStack), nullptr, N);
    return;
  }
  for (int32_t K = 0; K < (N > 0 ? N : -N); ++K) {
    if (N > 0)
      FAssembler->FIncStP();
    else
      FAssembler->FDecStP();
  }
}

TX86FPUState TX86FPUAllocator::SaveState() const { return FItems; }

// Values already in place are kept if they form the bottom of the saved stack. With A, B, C saved
// and A, B present, only C is loaded; with A, C present, both are stored and all three are loaded.
void TX86FPUAllocator::RestoreState(const TX86FPUState& Saved) {
  int32_t SavedCount = 0;
  while (SavedCount < SlotCount && Saved[static_cast<size_t>(SavedCount)] != nullptr) ++SavedCount;
  bool Prefix = FCount <= SavedCount;
  for (int32_t K = 0; Prefix && K < FCount; ++K) Prefix = FItems[static_cast<size_t>(K)] == Saved[static_cast<size_t>(K)];
  if (!Prefix) SpillAll();
  // Loads from the bottom up, since a loaded value takes the next slot. The items must be in
  // memory by now.
  for (int32_t K = FCount; K < SavedCount; ++K) ReleaseTemporary(Load(Saved[static_cast<size_t>(K)]));
}
