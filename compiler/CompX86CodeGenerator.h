#pragma once
// The x86-64 code generator: translates one byte-code list into machine code
// for the executable image. It keeps a model of the byte code's value stack
// in which every value lives in a register, on the floating-point stack, in
// the condition flags, in memory or still as an immediate, and emits
// instructions only when a value has to move. Operators and functions become
// inline sequences or calls of the run-time routines.
//
// Register roles: r15 the current object (instance data), r14 the fractal
// variables, rbp the frame of a user function, r11 the encoder's scratch.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/CompByteCode.h"
#include "compiler/CompCodeClasses.h"
#include "compiler/CompRoutines.h"
#include "compiler/CompX86Allocators.h"
#include "compiler/CompX86Assembler.h"

// Where a real operand of a routine lies on the floating-point stack.
enum TX86ArgFPUStatus : uint8_t { afsLoaded, afsPartiallyLoaded, afsNotLoaded };

class TX86CodeGenerator : public TPlatformCodeGenerator {
public:
  // None is owned.
  TX86CodeGenerator(TFloatConfiguration* FloatConfiguration, TStorageAllocator* StorageAllocator,
                    TColoringFormulaType Option);
  ~TX86CodeGenerator() override;

  static std::unique_ptr<TPlatformCodeGenerator> Make(TFloatConfiguration* FloatConfiguration,
                                                      TStorageAllocator* StorageAllocator,
                                                      TColoringFormulaType Option);

  TRoutineAssembler* GetAssembler() override { return FRoutine.get(); }
  void Translate(TByteCodeList& List) override;

  // Real values of fpDouble live in SSE registers.
  bool GetSSE2Code() const { return FSSE2Code; }
  // Tests: SSE2 code off (x87) for a configuration that would have it; it
  // holds until the configuration's precision changes.
  void SetSSE2Code(bool Value) { FSSE2Code = Value; }

private:
  struct TCarriedValue {
    int32_t Label;
    TX86Register Register;
  };
  struct TFixUp {
    int32_t Label;
    // Just after the 32-bit displacement.
    int32_t Position;
  };
  // The registers an operand's address uses, released after the access.
  struct TAddress {
    TX86MemRef Mem;
    TX86Register Base = xrNone;
    TX86Register Index = xrNone;
  };

  TX86Assembler& A() { return *FAssembler; }
  TX86StackItem* Top() const { return FStack->Top(); }
  bool IsHuge() const;
  bool IsReal(TVariableType Type) const { return Type == tyFloat || Type == tyComplex; }
  int32_t RealSize() const;

  // Instructions.
  void TranslateInstruction(const TByteCodeInstruction& I, const TByteCodeList& List, int32_t Index);
  void Push(const TByteCodeInstruction& I);
  void PushRef(const TByteCodeInstruction& I);
  void Store(const TByteCodeInstruction& I, bool KeepTop);
  void Remove();
  void CarryRealOnFPU(TX86StackItem* Re, TX86StackItem* Im);
  void Jump(int32_t Target, bool Elide, bool Last);
  void ConditionalJump(int32_t TrueTarget, int32_t FalseTarget);
  void Label(int32_t Target);
  void MemCopy(const TByteCodeInstruction& I);
  void CheckArrayBounds(const TByteCodeInstruction& I);
  void RunTimeError(TRunTimeError Error, const TCodePosition& Position);
  void PrintEnd(const TCodePosition& Position);
  void Statement(const TCodePosition& Position);
  void BinaryOperator(TBinaryOperator Operator);
  void UnaryOperator(TUnaryOperator Operator);
  void Function(TUserFunction Func);
  void Call(const TByteCodeInstruction& I);

  // The value stack.
  TX86StackItem* PushItem(TVariableType Type, TX86StackItemLocation Location);
  // A flags item on top becomes a register value.
  void FlagsToRegister();
  // The memory operand of a location; pops the address items it uses.
  TAddress Resolve(const TMemoryLocation& Location);
  void ReleaseAddress(const TAddress& Address);
  // Loads an integer-like item into a general register (Want: that one).
  TX86Register LoadGeneral(TX86StackItem* Item, TX86Register Want = xrNone);
  // Frees whatever holds the item's value (register, temporary).
  void Discard(TX86StackItem* Item);
  void ReleaseTemporary(TX86StackItem* Item);
  // Real items.
  void LoadFPU(TX86StackItem* Item);
  TX86Register LoadSSE(TX86StackItem* Item);
  // The item's value stored into a temporary (an ilMemory item afterwards).
  void SpillItem(TX86StackItem* Item);
  // Everything below the top Keep items goes to memory: both paths of a
  // jump meet with the same model.
  void Normalize(int32_t Keep);
  void SpillSSE();
  void SpillFPU();
  // Stores into Mem; the item stays on the stack.
  void StoreReal(TX86StackItem* Re, TX86StackItem* Im, const TX86MemRef& Mem, bool Pop);
  void StoreObject(TX86StackItem* Item, const TX86MemRef& Mem, bool KeepTop);
  void CopyColor(const TX86MemRef& Dest, const TX86MemRef& Source);
  TX86StackItem* NewColorTemporary();

  // Objects.
  void ReleaseObjectIn(TX86Register R);
  void IncrementRefCount(TX86Register R);
  void NullCheck(TX86Register R);
  void ReleasePendingObjects();
  int32_t PositionId(const TCodePosition& Position);

  // Routines.
  TRoutine SelectBinary(TBinaryOperator Operator, TVariableType Left, TVariableType Right, TVariableType& Result);
  TRoutine SelectFunction(TUserFunction Func, TVariableType Type, int32_t& Count, TVariableType& Result);
  // Calls or inlines Routine on the top Count values; answers whether the
  // operands were exchanged.
  bool CallRoutine(TRoutine Routine, int32_t Count, TVariableType ResultType);
  bool TryIntegerSequence(TRoutine Routine, int32_t Count, TVariableType ResultType, bool& Exchanged);
  bool TrySSE2Sequence(TRoutine Routine, int32_t Count, TVariableType ResultType);
  bool TryIntToFloatFromMemory(TRoutine Routine);
  bool TryHugeSequence(TRoutine Routine, bool& Exchanged);
  void EmitRoutine(TRoutine Routine);
  void Compare(TBinaryOperator Operator);
  // Leaves a real operand set of Count values in routine order on the
  // floating-point stack; answers the slot count.
  int32_t PlaceRealOperands(int32_t Count, int32_t& Slots);
  TX86ArgFPUStatus FPUStatus(int32_t Depth) const;
  // The number of stack items of the top Count values.
  int32_t ItemCount(int32_t Count) const;
  void PushRealResult(TVariableType Type);

  // The loop registers (see X86LoopRegisters), kept in the sections of an
  // iteration loop in SSE2 code.
  // The loop register that holds exactly the double at Mem, or xrNone.
  TX86Register LoopRegisterOf(const TX86MemRef& Mem) const;
  void LoadLoopRegisters();
  // Loads them again when a call was emitted or a store left them unknown
  // since they were last loaded: before every jump, label and the end of the
  // block, and before one of them is read.
  void RefreshLoopRegisters();
  // After a store of Size bytes at Mem that did not go through a loop
  // register.
  void NoteStore(const TX86MemRef& Mem, int32_t Size);

  std::unique_ptr<TRoutineAssembler> FRoutine;
  std::unique_ptr<TX86Assembler> FAssembler;
  std::unique_ptr<TX86Stack> FStack;
  std::unique_ptr<TX86RegisterAllocator> FRegs;
  std::unique_ptr<TX86FPUAllocator> FFPU;
  std::unique_ptr<TX86RegisterAllocator> FSSE;
  bool FSSE2Code = false;
  // The precision FSSE2Code was chosen for: a back end keeps its generator
  // while the slot's precision changes.
  TFloatPrecision FSSE2Precision = fpDouble;
  // The last CallRoutine emitted a routine rather than an inline sequence.
  bool FRoutineCalled = false;
  // A comparison of new object references left its result as a byte that
  // is set when they are equal.
  bool FObjectCompareInverted = false;
  std::vector<int32_t> FLabels;
  std::vector<TCarriedValue> FCarried;
  std::vector<TFixUp> FFixUps;
  TCodePosition FStatementPosition;
  std::vector<int32_t> FPendingObjects;
  // This translation keeps the loop registers.
  bool FLoopRegisters = false;
  // The assembler's call count when they were last loaded; -1 after a store
  // that may have changed a field.
  int64_t FLoopRegisterMark = -1;
};

// The class that the back end creates; installed by this module's
// initialisation (reading it makes sure the module is linked).
const TPlatformCodeGeneratorClass* X86CodeGeneratorClass();
