/*
 * Checks the code and the bookkeeping of the general, SSE and x87 allocators. TAllocatorFixture
 * connects them to one routine assembler and one storage allocator for temporaries; a test drives
 * the allocators with items from the stack, writes the instructions it expects into a second
 * assembler and compares the two as hex text. An item records where its value is, so a spill or
 * reload must change the item, the register table and the emitted code together. Near the end x87
 * code is copied to executable memory and run, because a wrong rotation may look plausible in the
 * bytes.
 */
#include "compiler/CompX86Allocators.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "general/HugeFPU.h"

namespace {

// The fixture declares the first 8 of these 11 as unpreserved across calls, so rbx, r12 and r13
// are the preserved ones. The order is also the initial usage order, which decides what
// AllocateAny picks first.
constexpr TX86Register GeneralRegisters[] = {xrRdi, xrRsi, xrRdx, xrRcx, xrR8,  xrR9,
                                             xrRax, xrR10, xrRbx, xrR12, xrR13};
constexpr TX86Register SSERegisters[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// From lets a test look at only the code emitted after a remembered size. A byte takes three
// characters including its blank, so byte N starts at character 3 * N; the ReleaseObject test
// relies on that.
std::string Hex(const TCodeAssembler& Code, int32_t From = 0) {
  std::string Text;
  char Buffer[4];
  for (int32_t I = From; I < Code.GetSize(); ++I) {
    std::snprintf(Buffer, sizeof(Buffer), I == From ? "%02X" : " %02X", Code.GetBlock()[I]);
    Text += Buffer;
  }
  return Text;
}

// The allocators of one generator over a routine assembler; Expected is a
// second encoder in which a test writes the code it expects.
struct TAllocatorFixture {
  explicit TAllocatorFixture(TFloatPrecision Precision = fpDouble, bool LocalData = false) {
    Configuration.SetPrecision(Precision);
    // The allocators are given plain pointers to the storage, so it is created first, and the
    // general allocator comes before the FPU one, which uses it for calls into the software unit.
    Storage = std::make_unique<TStorageAllocator>(&Configuration);
    // The second argument decides where temporaries live: 0 addresses them from rbp, -1 from r15,
    // as the spill test checks.
    Storage->Reset(nullptr, LocalData ? 0 : -1);
    General = std::make_unique<TX86RegisterAllocator>(&Assembler, Storage.get(), GeneralRegisters, 11, 8, tyPointer);
    SSE = std::make_unique<TX86RegisterAllocator>(&Assembler, Storage.get(), SSERegisters, 16, 16, tyFloat);
    FPU = std::make_unique<TX86FPUAllocator>(&Assembler, Storage.get(), General.get(), &Configuration);
  }

  // An item in memory at [r15 + Offset], not a temporary.
  TX86StackItem* MemoryItem(TVariableType Type, int64_t Offset) {
    return Stack.PushMemory(Type, MakeMemRef(xrR15, Offset));
  }
  TX86MemRef Temp(int32_t Index) const { return General->TemporaryMem(Index); }
  std::string Code(int32_t From = 0) const { return Hex(Routine, From); }
  std::string Wanted() const { return Hex(ExpectedCode); }

  TFloatConfiguration Configuration;
  std::unique_ptr<TStorageAllocator> Storage;
  // Members are built in declaration order, so a code buffer stands before the assembler that
  // takes its address.
  TRoutineAssembler Routine;
  TX86Assembler Assembler{&Routine};
  TCodeAssembler ExpectedCode;
  TX86Assembler Expected{&ExpectedCode};
  TX86Stack Stack;
  std::unique_ptr<TX86RegisterAllocator> General;
  std::unique_ptr<TX86RegisterAllocator> SSE;
  std::unique_ptr<TX86FPUAllocator> FPU;
};

// TX86Stack

TEST(X86Stack, ItemsNeverMove) {
  TX86Stack Stack;
  std::vector<TX86StackItem*> Items;
  for (int32_t I = 0; I < 100; ++I) {
    Items.push_back(Stack.Push(tyInt, ilImmediate));
    Items.back()->Immediate = I;
  }
  ASSERT_EQ(Stack.GetCount(), 100);
  for (int32_t I = 0; I < 100; ++I) {
    // Item counts from the top, so Item(99) is the first one pushed. Growth to 100 items must keep
    // the old addresses, because the register and FPU allocators hand out pointers to items.
    EXPECT_EQ(Stack.Item(99 - I), Items[static_cast<size_t>(I)]);
    EXPECT_EQ(Items[static_cast<size_t>(I)]->Immediate, I);
  }
  EXPECT_EQ(Stack.Top(), Items.back());
  EXPECT_TRUE(Items[0]->Owned);
  EXPECT_EQ(Items[0]->Temporary, -1);
  Stack.Pop();
  TX86StackItem* Memory = Stack.PushMemory(tyFloat, MakeMemRef(xrR14, 432));
  // The slot of the popped item is reused, fresh.
  EXPECT_EQ(Memory, Items.back());
  EXPECT_EQ(Memory->Location, ilMemory);
  EXPECT_FALSE(Memory->Owned);
  EXPECT_EQ(Memory->Mem, MakeMemRef(xrR14, 432));
  // The popped item had 99 here, so zero proves that the slot was reset.
  EXPECT_EQ(Memory->Immediate, 0);
  while (!Stack.IsEmpty()) Stack.Pop();
  EXPECT_EQ(Stack.GetCount(), 0);
}

// TX86RegisterAllocator

TEST(X86RegisterAllocator, UsageListInCreationOrder) {
  TAllocatorFixture F;
  const std::vector<TX86Register> Order(std::begin(GeneralRegisters), std::end(GeneralRegisters));
  EXPECT_EQ(F.General->GetUsageOrder(), Order);
  bool Free = false;
  // Returns the head of the usage list and reports through Free whether that register can be taken
  // without a spill.
  EXPECT_EQ(F.General->LeastRecentlyUsed(Free), xrRdi);
  EXPECT_TRUE(Free);
  EXPECT_TRUE(F.General->AllFree());
  // Allocation moves a register to the most recently used end.
  EXPECT_EQ(F.General->AllocateAny(nullptr), xrRdi);
  EXPECT_EQ(F.General->AllocateAny(nullptr), xrRsi);
  EXPECT_EQ(F.General->GetUsageOrder().back(), xrRsi);
  EXPECT_FALSE(F.General->AllVolatileFree());
  // A released register is chosen first.
  F.General->Release(xrRdi);
  EXPECT_EQ(F.General->LeastRecentlyUsed(Free), xrRdi);
  EXPECT_TRUE(Free);
  EXPECT_EQ(F.General->AllocateAny(nullptr), xrRdi);
  F.General->Touch(xrRdx);
  EXPECT_EQ(F.General->GetUsageOrder().back(), xrRdx);
  EXPECT_EQ(F.Routine.GetSize(), 0);
}

TEST(X86RegisterAllocator, PreservedRegistersAreRecordedAsUsed) {
  TAllocatorFixture F;
  for (int32_t I = 0; I < 8; ++I) F.General->Allocate(GeneralRegisters[I], nullptr);
  EXPECT_EQ(F.Routine.GetUsedRegisters(), TRegisterSet());
  F.General->Allocate(xrRbx, nullptr);
  EXPECT_EQ(F.Routine.GetUsedRegisters(), TRegisterSet{uint8_t{xrRbx}});
  F.General->Allocate(xrR13, nullptr);
  EXPECT_EQ(F.Routine.GetUsedRegisters(), (TRegisterSet{uint8_t{xrRbx}, uint8_t{xrR13}}));
  // SSE registers are all volatile here: none is recorded.
  for (TX86Register R = 0; R < 16; ++R) F.SSE->Allocate(R, nullptr);
  EXPECT_EQ(F.Routine.GetUsedRegisters(), (TRegisterSet{uint8_t{xrRbx}, uint8_t{xrR13}}));
  // Numbers 16 to 31 stand for preserved SSE registers.
  const TX86Register Preserved[] = {6, 7};
  // Of the two registers one counts as unpreserved, so 6 is and 7 is not: 7 is recorded as 16 + 7
  // = 23.
  TX86RegisterAllocator SSEWithPreserved(&F.Assembler, F.Storage.get(), Preserved, 2, 1, tyFloat);
  SSEWithPreserved.Allocate(7, nullptr);
  EXPECT_EQ(F.Routine.GetUsedRegisters(), (TRegisterSet{uint8_t{xrRbx}, uint8_t{xrR13}, uint8_t{23}}));
}

TEST(X86RegisterAllocator, RegistersOutsideTheListAreNotAllocated) {
  TAllocatorFixture F;
  TX86StackItem* Item = F.Stack.Push(tyInt, ilUnknown);
  for (const TX86Register R : {xrR11, xrR14, xrR15, xrRbp, xrRsp}) {
    // For a register not in its list the allocator does nothing: the item stays ilUnknown, and
    // Release changes nothing either.
    F.General->Allocate(R, Item);
    EXPECT_EQ(Item->Location, ilUnknown);
    EXPECT_EQ(F.General->GetItem(R), nullptr);
    F.General->Release(R);
  }
  EXPECT_EQ(F.General->GetUsageOrder().size(), 11u);
  EXPECT_TRUE(F.General->AllFree());
  EXPECT_EQ(F.Routine.GetSize(), 0);
}

TEST(X86RegisterAllocator, SpillStoresWithTheTypeSize) {
  struct TCase {
    TVariableType Type;
    TX86Size Size;
  };
  const TCase Cases[] = {{tyBool, xs8Bit}, {tyInt, xs32Bit}, {tyObject, xsNative},
                         {tyPointer, xsNative}, {tyString, xsNative}, {tyInt64, xsNative}};
  for (const bool Local : {false, true}) {
    for (const TCase& Case : Cases) {
      TAllocatorFixture F(fpDouble, Local);
      TX86StackItem* Item = F.Stack.Push(Case.Type, ilUnknown);
      F.General->Allocate(xrRsi, Item);
      EXPECT_EQ(Item->Location, ilCPURegister);
      EXPECT_EQ(Item->Register, xrRsi);
      F.General->Spill(xrRsi);
      EXPECT_EQ(Item->Location, ilMemory);
      ASSERT_GE(Item->Temporary, 0);
      EXPECT_EQ(Item->Mem, MakeMemRef(Local ? xrRbp : xrR15, F.Storage->GetOffset(Item->Temporary)));
      EXPECT_EQ(F.Storage->GetItem(Item->Temporary).ItemType, Case.Type);
      EXPECT_TRUE(F.General->IsFree(xrRsi));
      EXPECT_EQ(F.General->GetItem(xrRsi), nullptr);
      // Item->Mem is already checked against the storage offset, so this compares the register and
      // the operand size: a bool stores 8 bits, an int 32, and a pointer, object, string or 64-bit
      // integer the full register.
      F.Expected.Mov(Case.Size, Item->Mem, xrRsi);
      EXPECT_EQ(F.Code(), F.Wanted()) << Case.Type;
      // A free register is not stored again.
      F.General->Spill(xrRsi);
      EXPECT_EQ(F.Code(), F.Wanted());
    }
  }
  // Reals in SSE registers with movsd.
  TAllocatorFixture F;
  TX86StackItem* Item = F.Stack.Push(tyFloat, ilUnknown);
  F.SSE->Allocate(9, Item);
  F.SSE->Spill(9);
  F.Expected.Mov(xsDouble, Item->Mem, 9);
  EXPECT_EQ(F.Code(), F.Wanted());
}

TEST(X86RegisterAllocator, AllocatingAnOccupiedRegisterSpillsItsItem) {
  TAllocatorFixture F;
  TX86StackItem* A = F.Stack.Push(tyInt, ilUnknown);
  TX86StackItem* B = F.Stack.Push(tyInt, ilUnknown);
  EXPECT_EQ(F.General->AllocateAny(A), xrRdi);
  // rdi is taken although other registers are free, so A has to be stored before B gets it.
  F.General->Allocate(xrRdi, B);
  EXPECT_EQ(A->Location, ilMemory);
  EXPECT_EQ(B->Register, xrRdi);
  EXPECT_EQ(F.General->GetItem(xrRdi), B);
  F.Expected.Mov(xs32Bit, A->Mem, xrRdi);
  EXPECT_EQ(F.Code(), F.Wanted());
}

TEST(X86RegisterAllocator, AllocatingTheSameItemAgainKeepsIt) {
  TAllocatorFixture F;
  TX86StackItem* A = F.Stack.Push(tyInt, ilUnknown);
  F.General->Allocate(xrRdx, A);
  F.General->Allocate(xrRdx, A);
  EXPECT_EQ(A->Location, ilCPURegister);
  EXPECT_EQ(A->Temporary, -1);
  EXPECT_EQ(F.General->GetUsageOrder().back(), xrRdx);
  EXPECT_EQ(F.Routine.GetSize(), 0);
}

TEST(X86RegisterAllocator, ReleaseObjectKeepsTheAssignmentOnBothPaths) {
  // rbx survives the call, rsi is where the object has to go as an argument, and rdi is
  // overwritten by the first argument, so the three take different paths.
  for (const TX86Register R : {xrRbx, xrRsi, xrRdi}) {
    TAllocatorFixture F;
    TX86StackItem* Object = F.Stack.Push(tyObject, ilUnknown);
    TX86StackItem* Value = F.Stack.Push(tyInt, ilUnknown);
    F.General->Allocate(R, Object);
    F.General->Allocate(R == xrRdi ? xrRcx : xrRdi, Value);
    const TX86Register ValueRegister = Value->Register;
    // At run time the call is skipped when the pointer is null or the count stays above zero. Both
    // jumps meet the path through the call at the end, so the assignment there must equal the one
    // before, which is why the stored registers are loaded again.
    const TX86RegisterState Saved = F.General->SaveState();
    F.Assembler.ReleaseObject(R, F.General.get());
    EXPECT_EQ(F.General->SaveState(), Saved);
    EXPECT_EQ(Object->Register, R);
    // test; je; dec; jg; the unpreserved registers stored; the arguments;
    // the call; the registers loaded again (by number).
    F.Expected.Test(xsNative, R, R);
    F.Expected.JccNear(ccEqual, 0);
    F.Expected.Dec(xs32Bit, MakeMemRef(R, -16));
    F.Expected.JccNear(ccGreater, 0);
    // Registers are stored in argument order, rdi before rsi and rcx: for an object in rsi the
    // value in rdi goes first, for one in rdi the object itself.
    const TX86Register First = R == xrRdi ? R : ValueRegister;
    const TX86Register Second = R == xrRdi ? ValueRegister : R;
    const int32_t FirstTemp = 0;
    F.Expected.Mov(GetX86Size(F.General->GetItem(First)->Type), F.Temp(FirstTemp), First);
    TX86MemRef SecondMem;
    // rbx keeps its value across the call and gets neither a store nor a reload.
    if (R != xrRbx) {
      SecondMem = F.Temp(1);
      F.Expected.Mov(GetX86Size(F.General->GetItem(Second)->Type), SecondMem, Second);
    }
    // The object is copied to rsi before rdi is overwritten with r14; in the other order an object
    // in rdi would be lost.
    if (R != xrRsi) F.Expected.Mov(xsNative, xrRsi, R);
    F.Expected.Mov(xsNative, xrRdi, xrR14);
    F.Expected.Call(0);
    const TX86Register Low = std::min(First, Second);
    const TX86Register High = std::max(First, Second);
    for (const TX86Register Reload : {Low, High}) {
      if (Reload == xrRbx) continue;
      F.Expected.Mov(GetX86Size(F.General->GetItem(Reload)->Type), Reload,
                     Reload == First ? F.Temp(FirstTemp) : SecondMem);
    }
    const std::string Got = F.Code();
    const std::string Want = F.Wanted();
    // The two jump displacements differ: both reach the end.
    ASSERT_EQ(Got.size(), Want.size()) << R;
    const int32_t End = F.Routine.GetSize();
    int32_t Displacement;
    // test takes 3 bytes and je 6, so the displacement of je is at 3 + 2 = 5 and counts from byte
    // 9. dec takes 3 more, which puts the one of jg at 9 + 3 + 2 = 14, counted from byte 18.
    std::memcpy(&Displacement, F.Routine.GetBlock() + 5, 4);
    EXPECT_EQ(9 + Displacement, End) << R;
    std::memcpy(&Displacement, F.Routine.GetBlock() + 14, 4);
    EXPECT_EQ(18 + Displacement, End) << R;
    // Expected holds 0 in both displacements, so the comparison leaves out bytes 5 to 8 and 14 to
    // 17 and covers 0 to 4, 9 to 13 and everything from 18.
    EXPECT_EQ(Got.substr(0, 3 * 5), Want.substr(0, 3 * 5)) << R;
    EXPECT_EQ(Got.substr(3 * 9, 3 * 5), Want.substr(3 * 9, 3 * 5)) << R;
    EXPECT_EQ(Got.substr(3 * 18), Want.substr(3 * 18)) << R;
    ASSERT_EQ(F.Routine.GetExternalRefs()->GetCount(), 1);
    EXPECT_EQ(F.Routine.GetExternalRefs()->GetRef(0).Target, reinterpret_cast<void*>(&FreeObject));
  }
}

TEST(X86RegisterAllocator, MoveHandsTheItemOver) {
  TAllocatorFixture F;
  TX86StackItem* A = F.Stack.Push(tyObject, ilUnknown);
  F.General->Allocate(xrRcx, A);
  // The destination comes first. The source register is free afterwards and goes to the head of
  // the usage list, and the value does not pass through memory.
  F.General->Move(xrRbx, xrRcx);
  EXPECT_EQ(A->Register, xrRbx);
  EXPECT_EQ(F.General->GetItem(xrRbx), A);
  EXPECT_EQ(F.General->GetItem(xrRcx), nullptr);
  EXPECT_TRUE(F.General->IsFree(xrRcx));
  bool Free = false;
  EXPECT_EQ(F.General->LeastRecentlyUsed(Free), xrRcx);
  F.Expected.Mov(xsNative, xrRbx, xrRcx);
  EXPECT_EQ(F.Code(), F.Wanted());
}

TEST(X86RegisterAllocator, OuterValueComesBackAfterTheCall) {
  TAllocatorFixture F;
  // rdi holds an outer value (say the first argument of a call being set
  // up), rsi an item; a nested call claims every unpreserved register.
  F.General->Allocate(xrRdi, nullptr);
  TX86StackItem* Item = F.Stack.Push(tyInt, ilUnknown);
  F.General->Allocate(xrRsi, Item);
  // Claims from position 0 of the argument order with no exception. The outer value is stored and
  // marked for restoring; the item is spilled and will stay in memory.
  F.General->ClaimVolatile(0, xrNone);
  EXPECT_EQ(F.General->GetRestoreDepth(xrRdi), 1);
  EXPECT_EQ(Item->Location, ilMemory);
  for (const TX86Register R : TX86RegisterAllocator::VolatileOrder) {
    EXPECT_FALSE(F.General->IsFree(R));
    EXPECT_EQ(F.General->GetItem(R), nullptr);
  }
  const TX86MemRef Saved = F.Temp(0);
  // An outer value has no item to give a type, so the full register is stored, unlike the 32-bit
  // int after it.
  F.Expected.Mov(xsNative, Saved, xrRdi);
  F.Expected.Mov(xs32Bit, Item->Mem, xrRsi);
  EXPECT_EQ(F.Code(), F.Wanted());
  F.General->ReleaseVolatile(nullptr);
  F.Expected.Mov(xsNative, xrRdi, Saved);
  EXPECT_EQ(F.Code(), F.Wanted());
  EXPECT_EQ(F.General->GetRestoreDepth(xrRdi), 0);
  EXPECT_FALSE(F.General->IsFree(xrRdi));
  EXPECT_TRUE(F.General->IsFree(xrRsi));
  // The outer value's temporary went back to the storage allocator.
  EXPECT_EQ(F.Storage->AllocateTemporary(tyPointer), 0);
  // Released last, rsi is the next register chosen; rdi still holds its
  // value and is not.
  bool Free = false;
  EXPECT_EQ(F.General->LeastRecentlyUsed(Free), xrRsi);
  F.General->Release(xrRdi);
  EXPECT_TRUE(F.General->AllVolatileFree());
}

TEST(X86RegisterAllocator, ClaimFromAPositionExceptARegister) {
  TAllocatorFixture F;
  // Positions 0 and 1 are rdi and rsi, so claiming starts at rdx; rax is left out by name.
  F.General->ClaimVolatile(2, xrRax);
  EXPECT_TRUE(F.General->IsFree(xrRdi));
  EXPECT_TRUE(F.General->IsFree(xrRsi));
  EXPECT_TRUE(F.General->IsFree(xrRax));
  for (const TX86Register R : {xrRdx, xrRcx, xrR8, xrR9, xrR10}) EXPECT_FALSE(F.General->IsFree(R));
}

TEST(X86RegisterAllocator, ReleaseVolatileGivesRaxToTheResult) {
  TAllocatorFixture F;
  F.General->ClaimVolatile(0, xrNone);
  TX86StackItem* Result = F.Stack.Push(tyInt, ilUnknown);
  // Under the System V calling convention an integer result is in rax, so the item gets that
  // register without a move.
  F.General->ReleaseVolatile(Result);
  EXPECT_EQ(Result->Location, ilCPURegister);
  EXPECT_EQ(Result->Register, xrRax);
  EXPECT_EQ(F.General->GetItem(xrRax), Result);
  EXPECT_FALSE(F.General->IsFree(xrRax));
  // Each register went to the head in turn: rdi, released last, is first.
  const std::vector<TX86Register> Order = F.General->GetUsageOrder();
  EXPECT_EQ(std::vector<TX86Register>(Order.begin(), Order.begin() + 7),
            (std::vector<TX86Register>{xrRdi, xrRsi, xrRdx, xrRcx, xrR8, xrR9, xrR10}));
  EXPECT_EQ(F.Routine.GetSize(), 0);
}

TEST(X86RegisterAllocator, ResultLeavesRaxWhenRaxHasAnOuterValue) {
  TAllocatorFixture F;
  F.General->Allocate(xrRax, nullptr);
  F.General->ClaimVolatile(0, xrNone);
  const int32_t Start = F.Routine.GetSize();
  TX86StackItem* Result = F.Stack.Push(tyInt, ilUnknown);
  // rax holds the result while its outer value waits in temporary 0. The result must move to a
  // free register first; reloading rax before that would destroy it.
  F.General->ReleaseVolatile(Result);
  EXPECT_EQ(Result->Location, ilCPURegister);
  EXPECT_EQ(Result->Register, xrRdi);
  F.Expected.Mov(xs32Bit, xrRdi, xrRax);
  F.Expected.Mov(xsNative, xrRax, F.Temp(0));
  EXPECT_EQ(F.Code(Start), F.Wanted());
  EXPECT_FALSE(F.General->IsFree(xrRax));
  EXPECT_EQ(F.General->GetItem(xrRax), nullptr);
}

TEST(X86RegisterAllocator, RestoreStateReloadsOnlyWhatDiffers) {
  TAllocatorFixture F;
  TX86StackItem* A = F.Stack.Push(tyInt, ilUnknown);
  TX86StackItem* B = F.Stack.Push(tyObject, ilUnknown);
  TX86StackItem* C = F.Stack.Push(tyObject, ilUnknown);
  F.General->Allocate(xrRdi, A);
  F.General->Allocate(xrRbx, B);
  F.General->Allocate(xrRcx, C);
  const TX86RegisterState Saved = F.General->SaveState();
  // A call: the unpreserved registers are stored, rbx keeps its item.
  F.General->ClaimVolatile(0, xrNone);
  F.General->ReleaseVolatile(nullptr);
  // The addresses and the temporary number are copied now because RestoreState puts the items back
  // in registers and resets A->Temporary to -1.
  const TX86MemRef MemA = A->Mem;
  const TX86MemRef MemC = C->Mem;
  const int32_t TempA = A->Temporary;
  const int32_t Start = F.Routine.GetSize();
  F.General->RestoreState(Saved);
  // By register number.
  F.Expected.Mov(xsNative, xrRcx, MemC);
  F.Expected.Mov(xs32Bit, xrRdi, MemA);
  EXPECT_EQ(F.Code(Start), F.Wanted());
  EXPECT_EQ(F.General->SaveState(), Saved);
  EXPECT_EQ(A->Location, ilCPURegister);
  EXPECT_EQ(A->Register, xrRdi);
  EXPECT_EQ(A->Temporary, -1);
  EXPECT_EQ(C->Register, xrRcx);
  // The temporaries were returned.
  EXPECT_EQ(F.Storage->AllocateTemporary(tyInt), TempA);
  // Restoring an unchanged state emits nothing.
  const int32_t End = F.Routine.GetSize();
  F.General->RestoreState(Saved);
  EXPECT_EQ(F.Routine.GetSize(), End);
}

TEST(X86RegisterAllocator, SpillAllAndSpillNumbered) {
  TAllocatorFixture F;
  TX86StackItem* A = F.Stack.Push(tyInt, ilUnknown);
  TX86StackItem* B = F.Stack.Push(tyInt, ilUnknown);
  F.General->Allocate(xrR12, A);
  F.General->Allocate(xrRdx, B);
  F.General->SpillAll();
  EXPECT_TRUE(F.General->AllFree());
  EXPECT_EQ(A->Location, ilMemory);
  EXPECT_EQ(B->Location, ilMemory);
  // In usage order: r12 before rdx.
  F.Expected.Mov(xs32Bit, A->Mem, xrR12);
  F.Expected.Mov(xs32Bit, B->Mem, xrRdx);
  EXPECT_EQ(F.Code(), F.Wanted());

  TX86StackItem* X = F.Stack.Push(tyFloat, ilUnknown);
  TX86StackItem* Y = F.Stack.Push(tyFloat, ilUnknown);
  F.SSE->Allocate(5, X);
  F.SSE->Allocate(2, Y);
  const int32_t Start = F.Routine.GetSize();
  // xmm5 was taken before xmm2, but SpillNumbered goes by register number and stores xmm2 first;
  // SpillAll above goes by use.
  F.SSE->SpillNumbered();
  TCodeAssembler Wanted;
  TX86Assembler W(&Wanted);
  W.Mov(xsDouble, Y->Mem, 2);
  W.Mov(xsDouble, X->Mem, 5);
  EXPECT_EQ(F.Code(Start), Hex(Wanted));
  EXPECT_TRUE(F.SSE->AllFree());
}

// TX86FPUAllocator

TEST(X86FPUAllocator, FullStackStoresOnlyTheDeepestValue) {
  TAllocatorFixture F;
  std::vector<TX86StackItem*> Items;
  for (int32_t I = 0; I < 8; ++I) {
    Items.push_back(F.MemoryItem(tyFloat, 1024 + 8 * I));
    EXPECT_EQ(F.FPU->Load(Items.back()), -1);
    F.Expected.FLd64(MakeMemRef(xrR15, 1024 + 8 * I));
  }
  EXPECT_EQ(F.Code(), F.Wanted());
  EXPECT_EQ(F.FPU->GetCount(), 8);
  EXPECT_EQ(F.FPU->Depth(Items[0]), 7);
  TX86StackItem* Ninth = F.MemoryItem(tyFloat, 2048);
  // The x87 stack has eight slots, so the ninth load has to put the deepest value aside. fdecstp
  // turns ST(7) into the top, and fstp stores it and pops, which also undoes the rotation; the
  // seven others stay in their registers.
  F.FPU->Load(Ninth);
  EXPECT_EQ(Items[0]->Location, ilMemory);
  ASSERT_GE(Items[0]->Temporary, 0);
  F.Expected.FDecStP();
  F.Expected.FStP64(F.Temp(Items[0]->Temporary));
  F.Expected.FLd64(MakeMemRef(xrR15, 2048));
  EXPECT_EQ(F.Code(), F.Wanted());
  for (int32_t I = 1; I < 8; ++I) {
    EXPECT_EQ(Items[static_cast<size_t>(I)]->Location, ilFPURegister);
    // Register numbers count from the bottom, so losing the bottom value lowers each by one, while
    // Depth counts from the top: item 7 is in register 6 at depth 1.
    EXPECT_EQ(Items[static_cast<size_t>(I)]->Register, I - 1);
    EXPECT_EQ(F.FPU->Depth(Items[static_cast<size_t>(I)]), 8 - I);
  }
  EXPECT_EQ(F.FPU->Depth(Ninth), 0);
}

TEST(X86FPUAllocator, MakeRoomRotatesAroundTheStoredValues) {
  TAllocatorFixture F;
  std::vector<TX86StackItem*> Items;
  for (int32_t I = 0; I < 6; ++I) {
    Items.push_back(F.MemoryItem(tyFloat, 1024 + 8 * I));
    F.FPU->Load(Items.back());
  }
  const int32_t Start = F.Routine.GetSize();
  // Two free slots, four wanted: the two deepest values are stored.
  F.FPU->MakeRoom(4);
  // With six values the top is item 5. Two decrements pass the empty slots and the next two reach
  // items 0 and 1, leaving item 1 on top. Two popping stores take items 1 and 0 and move back two
  // steps; two increments cover the rest: 4 = 2 + 2.
  for (int32_t K = 0; K < 4; ++K) F.Expected.FDecStP();
  F.Expected.FStP64(F.Temp(Items[1]->Temporary));
  F.Expected.FStP64(F.Temp(Items[0]->Temporary));
  F.Expected.FIncStP();
  F.Expected.FIncStP();
  EXPECT_EQ(F.Code(Start), F.Wanted());
  EXPECT_EQ(F.FPU->GetCount(), 4);
  EXPECT_EQ(F.FPU->GetSlot(0), Items[2]);
  EXPECT_EQ(F.FPU->GetSlot(3), Items[5]);
  // Room for all eight: no rotation.
  const int32_t Next = F.Routine.GetSize();
  F.FPU->MakeRoom(8);
  TCodeAssembler Wanted;
  TX86Assembler W(&Wanted);
  for (int32_t K = 5; K >= 2; --K) W.FStP64(F.Temp(Items[static_cast<size_t>(K)]->Temporary));
  EXPECT_EQ(F.Code(Next), Hex(Wanted));
  EXPECT_EQ(F.FPU->GetCount(), 0);
  // Enough room already: nothing.
  const int32_t End = F.Routine.GetSize();
  F.FPU->MakeRoom(8);
  EXPECT_EQ(F.Routine.GetSize(), End);
}

TEST(X86FPUAllocator, StoreDiscardExchange) {
  for (const TFloatPrecision Precision : {fpDouble, fpExtended}) {
    TAllocatorFixture F(Precision);
    TX86StackItem* A = F.MemoryItem(tyFloat, 1024);
    TX86StackItem* B = F.MemoryItem(tyFloat, 1040);
    F.FPU->Load(A);
    F.FPU->Load(B);
    const int32_t Start = F.Routine.GetSize();
    F.FPU->Exchange(1);
    EXPECT_EQ(F.FPU->GetSlot(1), A);
    EXPECT_EQ(A->Register, 1);
    EXPECT_EQ(B->Register, 0);
    F.FPU->Store(MakeMemRef(xrRsp, 8));
    EXPECT_EQ(F.FPU->GetCount(), 2);
    F.FPU->StorePop(MakeMemRef(xrRsp, 16));
    EXPECT_EQ(F.FPU->GetCount(), 1);
    F.FPU->Discard();
    EXPECT_EQ(F.FPU->GetCount(), 0);
    F.FPU->Rotate(-2);
    F.FPU->Rotate(1);
    F.Expected.FXch(1);
    // The x87 has no 80-bit store without a pop, so the value is duplicated and the copy is popped
    // into memory.
    if (Precision == fpExtended) {
      F.Expected.FLdSt(0);
      F.Expected.FStP80(MakeMemRef(xrRsp, 8));
      F.Expected.FStP80(MakeMemRef(xrRsp, 16));
    } else {
      F.Expected.FSt64(MakeMemRef(xrRsp, 8));
      F.Expected.FStP64(MakeMemRef(xrRsp, 16));
    }
    F.Expected.FStPSt(0);
    F.Expected.FDecStP();
    F.Expected.FDecStP();
    F.Expected.FIncStP();
    EXPECT_EQ(F.Code(Start), F.Wanted()) << Precision;
  }
}

TEST(X86FPUAllocator, ExtendedStoreWithoutPopMakesRoom) {
  TAllocatorFixture F(fpExtended);
  std::vector<TX86StackItem*> Items;
  for (int32_t I = 0; I < 8; ++I) {
    Items.push_back(F.MemoryItem(tyFloat, 1024 + 16 * I));
    F.FPU->Load(Items.back());
  }
  const int32_t Start = F.Routine.GetSize();
  // The duplicate needs a ninth slot, so the deepest value is stored first and seven remain in the
  // end.
  F.FPU->Store(MakeMemRef(xrRsp, 8));
  F.Expected.FDecStP();
  F.Expected.FStP80(F.Temp(Items[0]->Temporary));
  F.Expected.FLdSt(0);
  F.Expected.FStP80(MakeMemRef(xrRsp, 8));
  EXPECT_EQ(F.Code(Start), F.Wanted());
  EXPECT_EQ(F.FPU->GetCount(), 7);
}

TEST(X86FPUAllocator, RestoreStateLoadsOnlyTheMissingItems) {
  TAllocatorFixture F;
  TX86StackItem* A = F.MemoryItem(tyFloat, 1024);
  TX86StackItem* B = F.MemoryItem(tyFloat, 1032);
  TX86StackItem* C = F.MemoryItem(tyFloat, 1040);
  F.FPU->Load(A);
  F.FPU->Load(B);
  F.FPU->Load(C);
  const TX86FPUState Saved = F.FPU->SaveState();
  EXPECT_EQ(Saved[3], nullptr);
  F.FPU->SpillTop(2);
  EXPECT_EQ(C->Location, ilMemory);
  EXPECT_EQ(B->Location, ilMemory);
  const TX86MemRef MemB = B->Mem;
  const TX86MemRef MemC = C->Mem;
  const int32_t Start = F.Routine.GetSize();
  // A is still at the bottom as saved, so B and C are loaded on top of it, the lower one first.
  F.FPU->RestoreState(Saved);
  F.Expected.FLd64(MemB);
  F.Expected.FLd64(MemC);
  EXPECT_EQ(F.Code(Start), F.Wanted());
  EXPECT_EQ(F.FPU->SaveState(), Saved);
  EXPECT_EQ(B->Temporary, -1);
}

TEST(X86FPUAllocator, RestoreStateReloadsEverythingWhenTheBottomDiffers) {
  TAllocatorFixture F;
  TX86StackItem* A = F.MemoryItem(tyFloat, 1024);
  TX86StackItem* B = F.MemoryItem(tyFloat, 1032);
  TX86StackItem* C = F.MemoryItem(tyFloat, 1040);
  F.FPU->Load(A);
  F.FPU->Load(B);
  const TX86FPUState Saved = F.FPU->SaveState();
  F.FPU->SpillAll();
  const TX86MemRef MemA = A->Mem;
  const TX86MemRef MemB = B->Mem;
  // C now sits where A was saved. Loads go on top, so nothing can be slid under C: it is stored
  // away and A and B are loaded in order.
  F.FPU->Load(C);
  const int32_t Start = F.Routine.GetSize();
  F.FPU->RestoreState(Saved);
  EXPECT_EQ(C->Location, ilMemory);
  F.Expected.FStP64(C->Mem);
  F.Expected.FLd64(MemA);
  F.Expected.FLd64(MemB);
  EXPECT_EQ(F.Code(Start), F.Wanted());
  EXPECT_EQ(F.FPU->SaveState(), Saved);
}

TEST(X86FPUAllocator, HugeCallsTheSoftwareUnit) {
  TAllocatorFixture F(fpHuge);
  // An outer value in rdi survives the calls.
  F.General->Allocate(xrRdi, nullptr);
  TX86StackItem* A = F.MemoryItem(tyFloat, 64);
  F.FPU->Load(A);
  // Exchange(0) swaps the top with itself and must emit nothing, which the count of three calls
  // confirms.
  F.FPU->Exchange(0);
  F.FPU->Rotate(-3);
  F.FPU->StorePop(MakeMemRef(xrR15, 72));
  const TExternalRefList& Refs = *F.Routine.GetExternalRefs();
  ASSERT_EQ(Refs.GetCount(), 3);
  EXPECT_EQ(Refs.GetRef(0).Target, reinterpret_cast<void*>(&THugeProcessor::Load));
  EXPECT_EQ(Refs.GetRef(1).Target, reinterpret_cast<void*>(&THugeProcessor::RotateStack));
  EXPECT_EQ(Refs.GetRef(2).Target, reinterpret_cast<void*>(&THugeProcessor::StorePop));
  const TX86MemRef Processor = MakeMemRef(xrR14, offsetof(TCommonFractalVars, Processor));
  // Temporary 0 is returned after a call and taken again by the next, so the same address serves
  // all three.
  const TX86MemRef Outer = F.Temp(0);
  for (int32_t Call = 0; Call < 3; ++Call) {
    F.Expected.Mov(xsNative, Outer, xrRdi);
    // A slot of the software unit holds a pointer to the value, so its contents, not its address,
    // go into rsi.
    if (Call == 0) F.Expected.Mov(xsNative, xrRsi, MakeMemRef(xrR15, 64));
    if (Call == 1) F.Expected.MovImm(xs32Bit, xrRsi, -3);
    if (Call == 2) F.Expected.Mov(xsNative, xrRsi, MakeMemRef(xrR15, 72));
    F.Expected.Mov(xsNative, xrRdi, Processor);
    F.Expected.Call(0);
    F.Expected.Mov(xsNative, xrRdi, Outer);
  }
  EXPECT_EQ(F.Code(), F.Wanted());
  EXPECT_EQ(F.General->GetRestoreDepth(xrRdi), 0);
  EXPECT_FALSE(F.General->IsFree(xrRdi));
  EXPECT_EQ(F.FPU->GetCount(), 0);
}

// Runs x87 code made by the allocator: the values at In are loaded with
// more of them than the stack holds, and every value is then written to Out
// in a known order, so a wrong rotation shows as a wrong or lost value.
class TFPURun : public ::testing::TestWithParam<TFloatPrecision> {};

TEST_P(TFPURun, SpilledValuesSurvive) {
  TAllocatorFixture F(GetParam());
  // An 80-bit value fills 10 bytes and is spaced 16 apart.
  const int32_t Size = GetParam() == fpExtended ? 16 : 8;
  // Thirteen values of up to 16 bytes take 208 bytes, so inputs from 1024 end well before the
  // outputs at 2048; temporaries are addressed from r15 as well.
  constexpr int32_t InBase = 1024;
  constexpr int32_t OutBase = 2048;
  // r15 belongs to the caller and is saved; it then holds the first argument, the data block that
  // memory items and temporaries are relative to.
  F.Assembler.Push(xrR15);
  F.Assembler.Mov(xsNative, xrR15, xrRdi);
  std::vector<TX86StackItem*> Items;
  auto LoadValue = [&](int32_t K) {
    Items.push_back(F.MemoryItem(tyFloat, InBase + Size * K));
    F.FPU->Load(Items.back());
  };
  // Six values, room for four more (two deepest stored), four values, then
  // a full stack and three more one by one.
  for (int32_t K = 0; K < 6; ++K) LoadValue(K);
  F.FPU->MakeRoom(4);
  for (int32_t K = 6; K < 10; ++K) LoadValue(K);
  // The stack is full here, so values 10 to 12 each push out the deepest one. Together with 0 and
  // 1 from MakeRoom, values 0 to 4 end up in temporaries and 5 to 12 on the stack.
  for (int32_t K = 10; K < 13; ++K) LoadValue(K);
  // Out[k] := value k, whether on the stack or stored.
  while (F.FPU->GetCount() > 0) {
    TX86StackItem* Top = F.FPU->GetSlot(F.FPU->GetCount() - 1);
    const int32_t K = static_cast<int32_t>(std::find(Items.begin(), Items.end(), Top) - Items.begin());
    F.FPU->StorePop(MakeMemRef(xrR15, OutBase + Size * K));
  }
  for (size_t K = 0; K < Items.size(); ++K) {
    // A temporary marks the values that were spilled; those already written from the stack have
    // none and are skipped.
    if (Items[K]->Location != ilMemory || Items[K]->Temporary < 0) continue;
    F.FPU->Load(Items[K]);
    F.FPU->StorePop(MakeMemRef(xrR15, OutBase + Size * static_cast<int32_t>(K)));
  }
  F.Assembler.Pop(xrR15);
  F.Assembler.Ret();

  const size_t PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* Page = mmap(nullptr, PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Page, MAP_FAILED);
  ASSERT_LE(static_cast<size_t>(F.Routine.GetSize()), PageSize);
  std::memcpy(Page, F.Routine.GetBlock(), static_cast<size_t>(F.Routine.GetSize()));
  // The page is written first and made executable afterwards, so it is not writable and executable
  // at the same time.
  ASSERT_EQ(mprotect(Page, PageSize, PROT_READ | PROT_EXEC), 0);
  alignas(16) uint8_t Data[4096] = {};
  for (int32_t K = 0; K < 13; ++K) {
    if (Size == 8) {
      // Halves up to 13.5 are exact in the tested formats, so results can be compared for
      // equality, and no two values are the same.
      const double V = 1.5 + K;
      std::memcpy(Data + InBase + Size * K, &V, sizeof(V));
    } else {
      const long double V = 1.5L + K;
      std::memcpy(Data + InBase + Size * K, &V, 10);
    }
  }
  reinterpret_cast<void (*)(void*)>(Page)(Data);
  munmap(Page, PageSize);
  for (int32_t K = 0; K < 13; ++K) {
    if (Size == 8) {
      double V;
      std::memcpy(&V, Data + OutBase + Size * K, sizeof(V));
      EXPECT_EQ(V, 1.5 + K) << K;
    } else {
      long double V = 0;
      std::memcpy(&V, Data + OutBase + Size * K, 10);
      EXPECT_EQ(V, 1.5L + K) << K;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(X86FPUAllocator, TFPURun, ::testing::Values(fpDouble, fpExtended));

// The same on the software unit: the calls are linked through stubs behind
// the code, and the values live in arbitrary-precision slots of a data block
// laid out by the storage allocator.
TEST(X86FPUAllocator, HugeSpilledValuesSurvive) {
  TAllocatorFixture F(fpHuge);
  F.Configuration.SetDigits(30);
  // The digits are set after the fixture laid out the storage, so it is reset before items are
  // added.
  F.Storage->Reset(nullptr, -1);
  constexpr int32_t Count = 13;
  int64_t In[Count];
  int64_t Out[Count];
  for (int32_t K = 0; K < Count; ++K) {
    In[K] = F.Storage->GetOffset(F.Storage->AddItem(tyFloat, 0, TCodePosition(), siStatic, 0));
    Out[K] = F.Storage->GetOffset(F.Storage->AddItem(tyFloat, 0, TCodePosition(), siStatic, 0));
  }
  TX86Assembler& A = F.Assembler;
  A.Push(xrR15);
  A.Push(xrR14);
  // Entry leaves rsp 8 past a multiple of 16 and two pushes keep it so; 8 bytes more align it for
  // the calls, as the System V convention requires.
  A.SubImm(xsNative, xrRsp, 8);
  // r15 and r14 are the bases the generated code expects: the data block and the fractal variables
  // with the processor pointer.
  A.Mov(xsNative, xrR15, xrRdi);
  A.Mov(xsNative, xrR14, xrRsi);
  std::vector<TX86StackItem*> Items;
  for (int32_t K = 0; K < 6; ++K) {
    Items.push_back(F.MemoryItem(tyFloat, In[K]));
    F.FPU->Load(Items.back());
  }
  F.FPU->MakeRoom(4);
  for (int32_t K = 6; K < Count; ++K) {
    Items.push_back(F.MemoryItem(tyFloat, In[K]));
    F.FPU->Load(Items.back());
  }
  while (F.FPU->GetCount() > 0) {
    TX86StackItem* Top = F.FPU->GetSlot(F.FPU->GetCount() - 1);
    const size_t K = static_cast<size_t>(std::find(Items.begin(), Items.end(), Top) - Items.begin());
    F.FPU->StorePop(MakeMemRef(xrR15, Out[K]));
  }
  for (size_t K = 0; K < Items.size(); ++K) {
    if (Items[K]->Location != ilMemory || Items[K]->Temporary < 0) continue;
    F.FPU->Load(Items[K]);
    F.FPU->StorePop(MakeMemRef(xrR15, Out[K]));
  }
  A.AddImm(xsNative, xrRsp, 8);
  A.Pop(xrR14);
  A.Pop(xrR15);
  A.Ret();
  // Each call goes to a stub: mov r11, target; jmp r11.
  const TExternalRefList& Refs = *F.Routine.GetExternalRefs();
  for (int32_t I = 0; I < Refs.GetCount(); ++I) {
    const TExternalRef Ref = Refs.GetRef(I);
    // Stubs are appended behind the ret, since a call reaches targets within 2 GB while the called
    // function may lie farther away.
    const int32_t Stub = A.GetPosition();
    A.MovImm(xsNative, xrR11, reinterpret_cast<intptr_t>(Ref.Target));
    A.AppendBytes("\x41\xFF\xE3", 3);
    // A call counts from the end of its 4-byte field: with the field at 100 and the stub at 500 it
    // gets 500 - 104 = 396. The distance stays right when the code is copied as one block.
    A.Patch32(Ref.Position, Stub - (Ref.Position + 4));
  }
  const size_t PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages: 5000 bytes with 4096-byte pages give 9095 / 4096 * 4096 = 8192.
  const size_t CodeSize = (static_cast<size_t>(F.Routine.GetSize()) + PageSize - 1) / PageSize * PageSize;
  void* Page = mmap(nullptr, CodeSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Page, MAP_FAILED);
  std::memcpy(Page, F.Routine.GetBlock(), static_cast<size_t>(F.Routine.GetSize()));
  ASSERT_EQ(mprotect(Page, CodeSize, PROT_READ | PROT_EXEC), 0);

  std::vector<uint8_t> Data(static_cast<size_t>(F.Storage->GetDataSize()));
  // Has to come before Slot is used, as the slots hold pointers to the values rather than the
  // values.
  F.Storage->InitializeData(Data.data(), nullptr);
  auto Slot = [&](int64_t Offset) { return *reinterpret_cast<THugeFloatBase**>(Data.data() + Offset); };
  for (int32_t K = 0; K < Count; ++K) Slot(In[K])->SetExtended(1.5L + K);
  TCommonFractalVars* Vars = CreateFractalVars(&F.Configuration);
  reinterpret_cast<void (*)(void*, TCommonFractalVars*)>(Page)(Data.data(), Vars);
  munmap(Page, CodeSize);
  for (int32_t K = 0; K < Count; ++K) EXPECT_EQ(Slot(Out[K])->GetExtended(), 1.5L + K) << K;
  DestroyFractalVars(Vars);
  F.Storage->FinalizeData(Data.data());
}

}  // namespace
