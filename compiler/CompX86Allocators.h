#pragma once
// The machine resources of the x86-64 code generator: the model of the byte
// code's value stack, the allocators of general and SSE registers (least
// recently used first, values stored to storage temporaries when a register
// is needed), and the allocator of the eight-slot floating-point stack (the
// x87 stack, or the software unit's stack in arbitrary precision), which
// stores its deepest values when room is needed.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/CompGeneral.h"
#include "compiler/CompX86Assembler.h"

class TStorageAllocator;

enum TX86StackItemLocation : uint8_t {
  // A general register, or an SSE register for a real.
  ilCPURegister,
  // A slot of the floating-point stack.
  ilFPURegister,
  // A boolean held in the condition flags.
  ilCCFlags,
  ilMemory,
  ilImmediate,
  // A routine result not yet bound.
  ilUnknown
};

// One value of the modelled value stack. A complex value is two items (the
// imaginary part below, the real part on top).
struct TX86StackItem {
  TVariableType Type = tyUnknown;
  TX86StackItemLocation Location = ilUnknown;
  // The register number, or the slot of the floating-point stack (0 the
  // bottom).
  TX86Register Register = xrNone;
  // An object reference that the stack owns and must release.
  bool Owned = false;
  // Of an ilCCFlags item.
  TX86ConditionCode Condition = ccEqual;
  // Of an ilMemory item.
  TX86MemRef Mem;
  // The storage temporary that holds the value; -1 when none.
  int32_t Temporary = -1;
  // Of an ilImmediate item.
  int64_t Immediate = 0;
};

// Items live in blocks of 32 that never move, so references to items stay
// valid while they are on the stack.
class TX86Stack : public TObject {
public:
  static constexpr int32_t BlockSize = 32;

  TX86Stack() = default;
  TX86Stack(const TX86Stack&) = delete;
  TX86Stack& operator=(const TX86Stack&) = delete;

  // Owned, without temporary.
  TX86StackItem* Push(TVariableType Type, TX86StackItemLocation Location);
  // An ilMemory item, not owned.
  TX86StackItem* PushMemory(TVariableType Type, const TX86MemRef& Mem);
  TX86StackItem* Top() const { return Item(0); }
  // Depth 0 is the top.
  TX86StackItem* Item(int32_t Depth) const;
  void Pop();
  bool IsEmpty() const { return FCount == 0; }
  int32_t GetCount() const { return FCount; }
  // Empties the stack; the blocks stay.
  void Clear() { FCount = 0; }

private:
  using TX86StackBlock = std::array<TX86StackItem, BlockSize>;

  std::vector<std::unique_ptr<TX86StackBlock>> FBlocks;
  // By position from the bottom.
  std::vector<TX86StackItem*> FItems;
  int32_t FCount = 0;
};

// The base of the allocators: temporaries from the storage allocator of the
// code being generated, addressed from rbp in a user function's frame and
// from r15 in instance data.
class TX86CustomAllocator : public TObject {
public:
  // Neither is owned.
  TX86CustomAllocator(TX86Assembler* Assembler, TStorageAllocator* StorageAllocator)
      : FStorageAllocator(StorageAllocator), FAssembler(Assembler) {}

  TX86Assembler* GetAssembler() const { return FAssembler; }
  TStorageAllocator* GetStorageAllocator() const { return FStorageAllocator; }
  // The memory operand of a temporary.
  TX86MemRef TemporaryMem(int32_t Temporary) const;

protected:
  // A new temporary of Type with its memory operand.
  int32_t AllocateTemporary(TVariableType Type, TX86MemRef& Mem);
  void ReleaseTemporary(int32_t Temporary);

  TStorageAllocator* FStorageAllocator;
  TX86Assembler* FAssembler;
};

// For each register number the item that occupies it, or nil.
using TX86RegisterState = std::array<TX86StackItem*, 16>;

// The x86 size of a value of Type in a register: 8 bits for bool, 32 for
// int, movsd for reals, 64 bits for the rest.
TX86Size GetX86Size(TVariableType Type);

class TX86RegisterAllocator : public TX86CustomAllocator {
public:
  // The order of the unpreserved general registers: argument registers of
  // the run-time routines first.
  static constexpr TX86Register VolatileOrder[8] = {xrRdi, xrRsi, xrRdx, xrRcx, xrR8, xrR9, xrRax, xrR10};

  // Each listed register becomes allocatable and free, volatile when it is
  // among the first VolatileCount, and joins the usage list in list order.
  // DefaultType sizes moves of registers without an item (tyPointer for
  // general registers, tyFloat for SSE registers, which also selects the
  // numbers 16 to 31 in the routine's used-register set).
  TX86RegisterAllocator(TX86Assembler* Assembler, TStorageAllocator* StorageAllocator, const TX86Register* Registers,
                        int32_t Count, int32_t VolatileCount, TVariableType DefaultType);

  // Nothing for a register that is not allocatable (r11, r14, r15, rbp, rsp
  // in the general allocator). The register's value is stored first when it
  // holds one; Item (or nil: a value of an outer use) then occupies it.
  void Allocate(TX86Register R, TX86StackItem* Item);
  // The least recently used register.
  TX86Register AllocateAny(TX86StackItem* Item);
  // The register holds no item any more; a value stored for an outer use
  // comes back into it, else it becomes free and the next one chosen.
  void Release(TX86Register R);
  // Moves an allocatable register to the most recently used end.
  void Touch(TX86Register R);
  // The held register's value now belongs to Item (nil: held for an outer
  // use); nothing is stored or loaded.
  void Assign(TX86Register R, TX86StackItem* Item);
  // Destination takes Source's item; Source is released.
  void Move(TX86Register Destination, TX86Register Source);
  // Stores the register's value to a temporary; an item becomes an ilMemory
  // item there, an outer value gets a restore record. The register is free.
  void Spill(TX86Register R);
  void SpillAll();
  // By number 0 to 15.
  void SpillNumbered();
  // Before a call: every unpreserved register from position From of
  // VolatileOrder on, except Except, is emptied and held.
  void ClaimVolatile(int32_t From, TX86Register Except);
  // After a call: r10, rax, r9, r8, rcx, rdx, rsi, rdi released; rax given to
  // Result when there is one.
  void ReleaseVolatile(TX86StackItem* Result);
  TX86RegisterState SaveState() const { return FState; }
  // Registers whose item differs from the saved one get the saved item back
  // from its memory.
  void RestoreState(const TX86RegisterState& Saved);
  bool AllVolatileFree() const;
  bool AllFree() const;
  TX86Register LeastRecentlyUsed(bool& Free) const;

  TX86StackItem* GetItem(TX86Register R) const { return FState[static_cast<size_t>(R)]; }
  bool IsAllocatable(TX86Register R) const { return R >= 0 && R < 16 && FNodes[static_cast<size_t>(R)].Allocatable; }
  bool IsFree(TX86Register R) const { return FNodes[static_cast<size_t>(R)].Free; }
  bool IsVolatile(TX86Register R) const { return FNodes[static_cast<size_t>(R)].Volatile; }
  // The usage list from the least recently used register on.
  std::vector<TX86Register> GetUsageOrder() const;
  // The number of restore records that hold outer values of R.
  int32_t GetRestoreDepth(TX86Register R) const;

private:
  struct TX86RegisterNode {
    int32_t Prev = -1;
    int32_t Next = -1;
    // The newest restore record of the register, -1 when none.
    int32_t RestoreChain = -1;
    // Holds no value that has to survive.
    bool Free = true;
    bool Allocatable = false;
    // Not preserved across calls.
    bool Volatile = false;
  };

  struct TX86RestoreInfo {
    // The older record of the same register, or the next free record.
    int32_t Next = -1;
    TX86MemRef Mem;
    int32_t Temporary = -1;
  };

  void Unlink(TX86Register R);
  void AppendTail(TX86Register R);
  void InsertHead(TX86Register R);
  void Store(TX86Register R, TVariableType Type, const TX86MemRef& Mem);
  void Load(TX86Register R, TVariableType Type, const TX86MemRef& Mem);

  int32_t FHead = -1;
  int32_t FTail = -1;
  int32_t FFreeRestore = -1;
  TVariableType FDefaultType;
  std::array<TX86RegisterNode, 16> FNodes;
  std::vector<TX86RestoreInfo> FRestoreInfo;
  TX86RegisterState FState{};
};

// The items of the floating-point stack from the bottom, nil after the last.
using TX86FPUState = std::array<TX86StackItem*, 8>;

class TX86FPUAllocator : public TX86CustomAllocator {
public:
  static constexpr int32_t SlotCount = 8;

  // None is owned. The general allocator empties the unpreserved registers
  // around calls of the software unit (fpHuge).
  TX86FPUAllocator(TX86Assembler* Assembler, TStorageAllocator* StorageAllocator,
                   TX86RegisterAllocator* GeneralAllocator, const TFloatConfiguration* Configuration);

  // The model alone: the item occupies the next slot, or leaves the top one.
  void Push(TX86StackItem* Item);
  TX86StackItem* Pop();
  // The item's st(i) index.
  int32_t Depth(const TX86StackItem* Item) const;
  // Frees N slots, storing the deepest values that do not fit; the others
  // keep their place.
  void MakeRoom(int32_t N);
  // Stores and pops the top N values; their items become ilMemory items.
  void SpillTop(int32_t N);
  void SpillAll() { SpillTop(FCount); }
  // Pushes an ilMemory item's value; answers the temporary that held it (-1
  // when none), which the caller gives back when it no longer needs it.
  int32_t Load(TX86StackItem* Item);
  // Removes the top value from the stack and the model.
  void Discard();
  // Stores the top value and pops it (stack and model).
  void StorePop(const TX86MemRef& Mem);
  // Stores the top value, which stays.
  void Store(const TX86MemRef& Mem);
  // The top and st(I) change places (code and model).
  void Exchange(int32_t I);
  // Code alone: N > 0 turns like fincstp, N < 0 like fdecstp.
  void Rotate(int32_t N);
  TX86FPUState SaveState() const;
  // When the occupied slots hold exactly the first saved items, the saved
  // items above them are loaded; else every value is stored and every saved
  // item loaded again, bottom first.
  void RestoreState(const TX86FPUState& Saved);

  int32_t GetCount() const { return FCount; }
  TX86StackItem* GetSlot(int32_t Slot) const { return FItems[static_cast<size_t>(Slot)]; }

private:
  bool IsHuge() const;
  // A call of a method of the software unit: the unpreserved registers are
  // claimed, rdi is the record's Processor, rsi the number reference read
  // from Mem (or the 32-bit Argument when Mem is nil).
  void CallHuge(const void* Method, const TX86MemRef* Mem, int32_t Argument);
  // Stores the top value and pops it into a new float temporary of Item.
  void StorePopToTemporary(TX86StackItem* Item);

  TX86RegisterAllocator* FGeneralAllocator;
  const TFloatConfiguration* FConfiguration;
  int32_t FCount = 0;
  TX86FPUState FItems{};
};
