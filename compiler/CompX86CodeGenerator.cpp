/*
 * Turns a byte code list into x86-64 code in one forward pass, steered by a compile-time stack
 * model whose entries may be immediates, memory references, registers, x87 slots or the processor
 * flags. Translate starts from empty allocators, hands the instructions to TranslateInstruction in
 * order and patches the jumps at the end. The emitted code relies on r14 for the fractal
 * variables, r15 for the current object and rbp for the frame. Jumps and labels first bring the
 * model into an agreed form, so that paths meeting at a label find values in the same places.
 */
#include "compiler/CompX86CodeGenerator.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86Executable.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/HugeBase.h"

namespace {

// The order counts. The first eight are registers a System V call may overwrite, matching the 8
// passed to the allocator; rbx, r12 and r13 survive a call. r11, rsp, rbp, r14 and r15 are left
// out because the emitted code gives them fixed roles.
constexpr TX86Register GeneralRegisters[] = {xrRdi, xrRsi, xrRdx, xrRcx, xrR8,  xrR9,
                                             xrRax, xrR10, xrRbx, xrR12, xrR13};
// Under the System V convention a call may overwrite every xmm register, so this table has no
// preserved tail as the general one has.
constexpr TX86Register SSERegisters[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// An object reference points just past its header, so header fields lie at negative offsets: a
// field at 8 in a 16-byte header would give 8 - 16 = -8.
constexpr int32_t RefCountOffset =
    static_cast<int32_t>(offsetof(TObjectHeader, RefCount)) - static_cast<int32_t>(sizeof(TObjectHeader));
// Array references follow the same layout: the length lies in front of the first element, where
// CheckArrayBounds reads it.
constexpr int32_t ArrayLengthOffset = static_cast<int32_t>(offsetof(TDynamicArrayHeader, ArrayLength)) -
                                      static_cast<int32_t>(sizeof(TDynamicArrayHeader));

// The processor is asked first: the setting can turn SSE2 code off, but cannot turn it on where
// the instructions do not exist.
bool SSE2Wanted() {
  if (!GetProcessorFeatures().Contains(pfSSE2)) return false;
  // The setting's default holds while no configuration is loaded.
  const TConfigManager* Manager = GetConfigManager();
  return Manager == nullptr || Manager->GetGeneral()->GenerateSSE2Code;
}

const TPlatformCodeGeneratorClass X86CodeGeneratorGeneratorClass{&TX86CodeGenerator::Make, &X86PatchCall, &X86GetStubSize};

}  // namespace

// The static initialiser runs once, however many callers there are, and each call answers the
// address of the same constant.
const TPlatformCodeGeneratorClass* X86CodeGeneratorClass() {
  // The only processor this program generates code for: its generator is
  // in use from the first call on, whichever module's initialisation makes
  // it. The image belongs with the generator: linking one links the other.
  static const bool Installed = [] {
    (void)X86ExecutableCodeAssemblerClass();
    SetPlatformCodeGeneratorClass(&X86CodeGeneratorGeneratorClass);
    return true;
  }();
  (void)Installed;
  return &X86CodeGeneratorGeneratorClass;
}

namespace {

// Initialising this constant installs the generator at program start, before anyone needs to call
// Make.
[[maybe_unused]] const TPlatformCodeGeneratorClass* const GeneratorAtStartUp = X86CodeGeneratorClass();

}  // namespace

// The order of construction matters: the assembler keeps a plain pointer to FRoutine, and the
// allocators are given the assembler. Translate later replaces the three allocators, but keeps the
// routine, the assembler and the stack.
TX86CodeGenerator::TX86CodeGenerator(TFloatConfiguration* FloatConfiguration, TStorageAllocator* StorageAllocator,
                                     TColoringFormulaType Option)
    : TPlatformCodeGenerator(FloatConfiguration, StorageAllocator, Option) {
  FRoutine = std::make_unique<TRoutineAssembler>();
  FAssembler = std::make_unique<TX86Assembler>(FRoutine.get());
  FStack = std::make_unique<TX86Stack>();
  FRegs = std::make_unique<TX86RegisterAllocator>(FAssembler.get(), StorageAllocator, GeneralRegisters,
                                                  static_cast<int32_t>(std::size(GeneralRegisters)), 8, tyPointer);
  FFPU = std::make_unique<TX86FPUAllocator>(FAssembler.get(), StorageAllocator, FRegs.get(), FloatConfiguration);
  FSSE = std::make_unique<TX86RegisterAllocator>(FAssembler.get(), StorageAllocator, SSERegisters, 16, 16, tyFloat);
  FSSE2Precision = FloatConfiguration->GetPrecision();
  FSSE2Code = FSSE2Precision == fpDouble && SSE2Wanted();
}

TX86CodeGenerator::~TX86CodeGenerator() = default;

std::unique_ptr<TPlatformCodeGenerator> TX86CodeGenerator::Make(TFloatConfiguration* FloatConfiguration,
                                                                TStorageAllocator* StorageAllocator,
                                                                TColoringFormulaType Option) {
  (void)X86CodeGeneratorClass();
  return std::make_unique<TX86CodeGenerator>(FloatConfiguration, StorageAllocator, Option);
}

bool TX86CodeGenerator::IsHuge() const { return GetFloatConfiguration()->GetPrecision() == fpHuge; }

int32_t TX86CodeGenerator::RealSize() const { return GetFloatConfiguration()->GetValueSize(); }

// 0 stands for an unknown position when no position list is kept.
int32_t TX86CodeGenerator::PositionId(const TCodePosition& Position) {
  return GetPositionList() != nullptr ? GetPositionList()->AddPosition(Position) : 0;
}

// Code is written before the targets of forward jumps are known. Jumps therefore go out with an
// empty displacement and an entry in FFixUps, and the last loop fills them in once the labels have
// their offsets.
void TX86CodeGenerator::Translate(TByteCodeList& List) {
  // SSE2 code holds doubles only: code for another precision made with it
  // would move the first 8 bytes of each extended value.
  const TFloatPrecision Precision = GetFloatConfiguration()->GetPrecision();
  if (Precision != FSSE2Precision) {
    FSSE2Precision = Precision;
    FSSE2Code = Precision == fpDouble && SSE2Wanted();
  }
  GetStorageAllocator()->ClearTemporaries();
  FRoutine->Reset();
  FRoutine->SetFrameSize(0);
  FRoutine->SetExitJumpPosition(-1);
  // A fresh model: allocators that held values of an earlier translation
  // start empty.
  FStack->Clear();
  // The routine was reset above, so allocators made here agree with code that starts at offset 0
  // and with an empty stack.
  FRegs = std::make_unique<TX86RegisterAllocator>(FAssembler.get(), GetStorageAllocator(), GeneralRegisters,
                                                  static_cast<int32_t>(std::size(GeneralRegisters)), 8, tyPointer);
  FFPU = std::make_unique<TX86FPUAllocator>(FAssembler.get(), GetStorageAllocator(), FRegs.get(),
                                            GetFloatConfiguration());
  // The loop registers are never handed out in a loop section.
  FLoopRegisters = FSSE2Code && GetLoopSection() && GetX86LoopRegisters();
  // In a loop section the pool ends below the first loop register, so an ordinary value cannot
  // displace a mirrored field.
  const int32_t SSECount = FLoopRegisters ? X86FirstLoopRegister : 16;
  FSSE = std::make_unique<TX86RegisterAllocator>(FAssembler.get(), GetStorageAllocator(), SSERegisters, SSECount,
                                                 SSECount, tyFloat);
  // -1 marks a label that has no offset yet; one still unset at the end is reported as an internal
  // error.
  FLabels.assign(static_cast<size_t>(List.GetLabelCount()), -1);
  FCarried.clear();
  FFixUps.clear();
  FPendingObjects.clear();
  FStatementPosition = TCodePosition();
  if (FLoopRegisters) {
    LoadLoopRegisters();
    // The code began at offset 0, so the current position is the length of the loading prologue.
    FRoutine->SetLoopRegisterLoadSize(A().GetPosition());
  }
  const int32_t Count = List.GetCount();
  for (int32_t I = 0; I < Count; ++I) TranslateInstruction(List.GetInstruction(I), List, I);
  // Releasing objects emits calls that may overwrite the loop registers, so the refresh has to
  // follow. The end offset is taken after both.
  ReleasePendingObjects();
  RefreshLoopRegisters();
  const int32_t End = A().GetPosition();
  for (const TFixUp& F : FFixUps) {
    const int32_t Target = F.Label == EndOfCodeLabel ? End : FLabels[static_cast<size_t>(F.Label)];
    if (Target < 0) throw EInternalCompilerError("A jump to a label that is never defined");
    // F.Position is the offset just after the 32-bit field, from which the processor counts. A
    // field at 101 to 104 gives Position 105; with the target at 205, the value 100 is written at
    // 101.
    A().Patch32(F.Position - 4, Target - F.Position);
  }
}

// Each case changes the stack model and emits code as far as it must. The list and the index are
// needed for jumps, which look at what follows them.
void TX86CodeGenerator::TranslateInstruction(const TByteCodeInstruction& I, const TByteCodeList& List,
                                             int32_t Index) {
  switch (I.Operation) {
    case bcoPushInt:
    case bcoPushBool:
    case bcoPushNull:
    case bcoPushPointer:
    case bcoPushString: {
      FlagsToRegister();
      TVariableType Type = tyPointer;
      int64_t Value = reinterpret_cast<intptr_t>(I.Pointer);
      if (I.Operation == bcoPushInt) {
        Type = I.VarType == tyInt64 ? tyInt64 : tyInt;
        Value = I.Value;
      } else if (I.Operation == bcoPushBool) {
        Type = tyBool;
        Value = I.BoolValue ? 1 : 0;
      } else if (I.Operation == bcoPushNull) {
        Type = tyObject;
        Value = 0;
      } else if (I.Operation == bcoPushString) {
        Type = tyString;
      }
      // No load is emitted here. The constant stays in the model, so that a later store, jump or
      // call can use it directly; it owns no reference, so nothing is released when it goes.
      TX86StackItem* Item = PushItem(Type, ilImmediate);
      Item->Immediate = Value;
      Item->Owned = false;
      break;
    }
    case bcoPush:
      Push(I);
      break;
    case bcoPushRef:
      PushRef(I);
      break;
    case bcoPushThis: {
      FlagsToRegister();
      TX86StackItem* Item = PushItem(tyObject, ilCPURegister);
      // The item borrows r15 without a count of its own. Code that wants to keep the reference has
      // to add one, as StoreObject and Jump do.
      Item->Register = xrR15;
      Item->Owned = false;
      break;
    }
    case bcoPop:
      Store(I, false);
      break;
    case bcoSaveTop:
      Store(I, true);
      break;
    case bcoRemove:
      Remove();
      break;
    case bcoBinaryOperator:
      BinaryOperator(I.BinaryOperator);
      break;
    case bcoUnaryOperator:
      UnaryOperator(I.UnaryOperator);
      break;
    case bcoFunction:
      Function(I.Func);
      break;
    case bcoJump: {
      // Nothing for a jump to one of the labels right behind it.
      bool Elide = false;
      // The search runs through the unbroken row of labels behind the jump. In "jump 2, label 1,
      // label 2" the jump is left out, since execution reaches label 2 anyway; any other
      // instruction in between ends the search.
      for (int32_t K = Index + 1; K < List.GetCount(); ++K) {
        const TByteCodeInstruction Next = List.GetInstruction(K);
        if (Next.Operation != bcoLabel) break;
        if (Next.Target == I.Target) Elide = true;
      }
      Jump(I.Target, Elide, Index == List.GetCount() - 1);
      break;
    }
    case bcoConditionalJump:
      ConditionalJump(I.GetTrueTarget(), I.GetFalseTarget());
      break;
    case bcoLabel:
      Label(I.Target);
      break;
    case bcoMemCopy:
    case bcoFloatCopy:
      MemCopy(I);
      break;
    case bcoCheckArrayBounds:
      CheckArrayBounds(I);
      break;
    case bcoRunTimeError:
      RunTimeError(I.Error, I.Position);
      break;
    case bcoPrintEnd:
      PrintEnd(I.Position);
      break;
    case bcoCall:
      Call(I);
      break;
    case bcoStatement:
      Statement(I.Position);
      break;
  }
}

// ---------------------------------------------------------------------------
// The value stack

TX86StackItem* TX86CodeGenerator::PushItem(TVariableType Type, TX86StackItemLocation Location) {
  return FStack->Push(Type, Location);
}

// A comparison result can live in the flags only while it is on top of the stack. Before another
// entry covers it, it is turned into a register value, because the next arithmetic instruction or
// compare would destroy it.
void TX86CodeGenerator::FlagsToRegister() {
  if (FStack->IsEmpty() || Top()->Location != ilCCFlags) return;
  LoadGeneral(Top());
}

// Brings an item into a general register and answers which one: Want if given, else one of the
// allocator's choice. r15 is copied rather than handed out, so the caller may change or release
// the result without touching the current object. Temporaries the value came from are given back.
TX86Register TX86CodeGenerator::LoadGeneral(TX86StackItem* Item, TX86Register Want) {
  const TX86Size Size = GetX86Size(Item->Type);
  if (Item->Location == ilCPURegister) {
    if (Want == xrNone || Want == Item->Register) {
      if (Item->Register == xrR15) {
        // The current object is copied: r15 is no allocatable register.
        const TX86Register R = FRegs->AllocateAny(Item);
        A().Mov(xsNative, R, xrR15);
        return R;
      }
      FRegs->Touch(Item->Register);
      return Item->Register;
    }
    if (Item->Register == xrR15) {
      FRegs->Allocate(Want, Item);
      A().Mov(xsNative, Want, xrR15);
      return Want;
    }
    // The value already has a register, but the caller needs it in a particular one, such as rax
    // for a result or the register agreed for a label.
    FRegs->Move(Want, Item->Register);
    return Want;
  }
  // The old place is copied out before the allocator is handed the item, so that the load below
  // reads from where the value was.
  const TX86StackItemLocation Location = Item->Location;
  const TX86MemRef Mem = Item->Mem;
  const int32_t Temporary = Item->Temporary;
  const TX86ConditionCode Condition = Item->Condition;
  const int64_t Immediate = Item->Immediate;
  TX86Register R = Want;
  if (R == xrNone)
    R = FRegs->AllocateAny(Item);
  else
    FRegs->Allocate(R, Item);
  switch (Location) {
    case ilCCFlags:
      // setcc leaves the upper bits: the whole byte register is the value.
      A().SetCC(Condition, R);
      Item->Type = tyBool;
      break;
    case ilMemory:
      A().Mov(Size, R, Mem);
      if (Temporary >= 0) GetStorageAllocator()->ReleaseTemporary(Temporary);
      Item->Temporary = -1;
      break;
    case ilImmediate:
      // Writing a 32-bit register clears its upper half. That is right for 0 and for 5, but a
      // native -1 would become 4294967295, so negative native values take the 8-byte form, as do
      // those outside the 32-bit range. The xor changes the flags, so no pending condition may
      // rely on them here.
      if (Immediate == 0)
        A().Xor(xs32Bit, R, R);
      else if (Size == xsNative && (Immediate < INT32_MIN || Immediate > INT32_MAX))
        A().MovImm(xsNative, R, Immediate);
      else if (Size == xsNative && Immediate < 0)
        A().MovImm(xsNative, R, Immediate);
      else
        A().MovImm(xs32Bit, R, Immediate);
      break;
    default:
      throw EInternalCompilerError("A value that cannot be loaded into a general register");
  }
  Item->Location = ilCPURegister;
  Item->Register = R;
  return R;
}

void TX86CodeGenerator::ReleaseTemporary(TX86StackItem* Item) {
  if (Item->Temporary >= 0) GetStorageAllocator()->ReleaseTemporary(Item->Temporary);
  Item->Temporary = -1;
}

// Gives up what an item occupies, without removing its stack entry; the caller pops that.
// Immediates hold nothing, and a memory item gives back its temporary if it has one.
void TX86CodeGenerator::Discard(TX86StackItem* Item) {
  switch (Item->Location) {
    case ilCPURegister:
      if (IsReal(Item->Type) && FSSE2Code)
        FSSE->Release(Item->Register);
      else
        FRegs->Release(Item->Register);
      break;
    case ilFPURegister:
      // Only the top slot can go; callers discard from the top.
      if (FFPU->GetCount() > 0 && FFPU->GetSlot(FFPU->GetCount() - 1) == Item) {
        FFPU->Discard();
      } else {
        // A slot below the top cannot be dropped alone, so the value is moved to memory and its
        // temporary is then released like any other.
        SpillItem(Item);
      }
      break;
    default:
      break;
  }
  ReleaseTemporary(Item);
}

// Moves an item out of registers into memory. Items that are already in memory, immediates and the
// current object in r15 are left as they are.
void TX86CodeGenerator::SpillItem(TX86StackItem* Item) {
  switch (Item->Location) {
    case ilCPURegister:
      // An SSE register is numbered like a general one: xmm15 holds a value
      // like any other, only the general r15 is the current object, which
      // stays where it is.
      if (IsReal(Item->Type) && FSSE2Code)
        FSSE->Spill(Item->Register);
      else if (Item->Register != xrR15)
        FRegs->Spill(Item->Register);
      break;
    case ilFPURegister: {
      // Everything above it goes first, then the item.
      const int32_t Depth = FFPU->Depth(Item);
      // The x87 stack gives up values from the top only. An item at depth 1 needs two spills: the
      // one above it, then itself.
      FFPU->SpillTop(Depth + 1);
      break;
    }
    case ilCCFlags: {
      // Flags cannot be stored directly, so the condition becomes a byte in a register first.
      LoadGeneral(Item);
      FRegs->Spill(Item->Register);
      break;
    }
    default:
      break;
  }
}

void TX86CodeGenerator::SpillSSE() {
  if (FSSE2Code) FSSE->SpillAll();
}

void TX86CodeGenerator::SpillFPU() { FFPU->SpillAll(); }

// Depth 0 is the top of the stack, so the topmost Keep entries stay where they are and everything
// deeper leaves the registers. Jump keeps 2 entries for a complex value, 1 for another value and 0
// for an empty stack.
void TX86CodeGenerator::Normalize(int32_t Keep) {
  const int32_t Count = FStack->GetCount();
  for (int32_t D = Keep; D < Count; ++D) {
    TX86StackItem* Item = FStack->Item(D);
    if (Item->Location == ilCPURegister || Item->Location == ilFPURegister || Item->Location == ilCCFlags)
      SpillItem(Item);
  }
}

// Puts a real item on top of the x87 stack. An item already on that stack is left at its depth, so
// callers that need it on top check the depth themselves.
void TX86CodeGenerator::LoadFPU(TX86StackItem* Item) {
  if (Item->Location == ilFPURegister) return;
  if (Item->Location == ilCPURegister) {
    // An SSE register's value goes through a temporary.
    FSSE->Spill(Item->Register);
  }
  assert(Item->Location == ilMemory && "a real value in memory");
  const int32_t Temporary = FFPU->Load(Item);
  if (Temporary >= 0) GetStorageAllocator()->ReleaseTemporary(Temporary);
}

// Answers an xmm register holding the real item. There is no direct move between x87 and SSE
// registers, so an x87 value goes through memory.
TX86Register TX86CodeGenerator::LoadSSE(TX86StackItem* Item) {
  if (Item->Location == ilCPURegister) {
    FSSE->Touch(Item->Register);
    return Item->Register;
  }
  if (Item->Location == ilFPURegister) SpillItem(Item);
  assert(Item->Location == ilMemory && "a real value in memory");
  const TX86MemRef Mem = Item->Mem;
  const int32_t Temporary = Item->Temporary;
  // A temporary is a private copy and cannot be a mirrored field; other memory may be one, and
  // then a register copy replaces the load. The mirrors are refreshed first, since a call or store
  // may have made them stale.
  const TX86Register Loop = Temporary < 0 ? LoopRegisterOf(Mem) : xrNone;
  if (Loop != xrNone) RefreshLoopRegisters();
  const TX86Register R = FSSE->AllocateAny(Item);
  if (Loop != xrNone) {
    // The whole register: its upper half is zero, as a load leaves it.
    A().MovAPD(R, Loop);
  } else {
    A().Mov(xsDouble, R, Mem);
  }
  if (Temporary >= 0) GetStorageAllocator()->ReleaseTemporary(Temporary);
  Item->Temporary = -1;
  return R;
}

// ---------------------------------------------------------------------------
// The loop registers

TX86Register TX86CodeGenerator::LoopRegisterOf(const TX86MemRef& Mem) const {
  if (!FLoopRegisters || Mem.Base != xrR14 || Mem.Index != xrNone) return xrNone;
  for (const TX86LoopRegister& L : X86LoopRegisters)
    if (Mem.Displacement == L.Offset) return L.Register;
  return xrNone;
}

// Reloads every mirrored field from the record. Memory is kept current by the stores, so this may
// be emitted at any point where r14 is intact.
void TX86CodeGenerator::LoadLoopRegisters() {
  for (const TX86LoopRegister& L : X86LoopRegisters) {
    A().Mov(xsDouble, L.Register, MakeMemRef(xrR14, L.Offset));
    // General registers take the numbers 0 to 15 in this record of used registers, so xmm n is
    // marked as 16 + n.
    FRoutine->MarkRegisterUsed(static_cast<uint8_t>(16 + L.Register));
  }
  // Remembers the number of calls emitted so far. As long as it stays the same, no call can have
  // changed the registers.
  FLoopRegisterMark = A().GetCallCount();
}

// Reloads when calls were emitted since the last load, or when NoteStore set the mark to -1, which
// a call count starting at 0 does not reach. It emits moves alone, so flags and general registers
// survive.
void TX86CodeGenerator::RefreshLoopRegisters() {
  if (FLoopRegisters && FLoopRegisterMark != A().GetCallCount()) LoadLoopRegisters();
}

// Must be told of every store that could change a mirrored field behind its register's back. It
// emits nothing: it only marks the registers stale, and the next refresh reloads them. That
// refresh therefore has to come after the store itself.
void TX86CodeGenerator::NoteStore(const TX86MemRef& Mem, int32_t Size) {
  if (!FLoopRegisters) return;
  // Instance data, frames and temporaries never overlap the record.
  if (Mem.Base == xrR15 || Mem.Base == xrRbp || Mem.Base == xrRsp) return;
  if (Mem.Base == xrR14 && Mem.Index == xrNone) {
    bool Overlaps = false;
    // Two ranges overlap when each begins before the other ends. With a field at 32, a 16-byte
    // store at 24 overlaps (24 < 40 and 32 < 40), while an 8-byte store at 24 does not (32 < 32
    // fails).
    for (const TX86LoopRegister& L : X86LoopRegisters)
      Overlaps = Overlaps || (Mem.Displacement < L.Offset + 8 && L.Offset < Mem.Displacement + Size);
    if (!Overlaps) return;
  }
  // Through a pointer, or into a loop register's field.
  FLoopRegisterMark = -1;
}

// ---------------------------------------------------------------------------
// Memory

TX86CodeGenerator::TAddress TX86CodeGenerator::Resolve(const TMemoryLocation& Location) {
  TAddress Result;
  TX86Register Index = xrNone;
  if (Location.Flags.Contains(maIndexed)) {
    TX86StackItem* Item = Top();
    Index = LoadGeneral(Item);
    if (Item->Type == tyInt) {
      // A 32-bit index is sign-extended to the address width.
      TX86Instruction I;
      I.OpCode[0] = 0x63;
      I.Reg1 = Index;
      I.Reg2 = Index;
      I.Flags.Include(xfNativeSize);
      A().Emit(I);
    }
    // The register stays held for the access.
    FRegs->Assign(Index, nullptr);
    FStack->Pop();
    Result.Index = Index;
  }
  switch (Location.Segment) {
    case msInstanceData:
      Result.Mem = MakeMemRef(xrR15, Location.Offset);
      break;
    case msFractalVars:
      Result.Mem = MakeMemRef(xrR14, Location.Offset);
      break;
    case msLocalData:
      Result.Mem = MakeMemRef(xrRbp, Location.Offset);
      break;
    case msGlobalData:
      Result.Mem = MakeMemRef(xrNone, Location.Offset);
      break;
    case msIndirect: {
      TX86StackItem* Item = Top();
      const bool Object = Item->Type == tyObject;
      // An immediate has no reference to release, so it counts as not owned here.
      const bool Owned = Object && Item->Owned && Item->Location != ilImmediate;
      TX86Register Base;
      if (Item->Location == ilCPURegister && Item->Register == xrR15) {
        // r15 is not entered in Result.Base, so ReleaseAddress does not hand it to the allocator.
        Base = xrR15;
        FStack->Pop();
      } else {
        Base = LoadGeneral(Item);
        if (Owned) {
          // The object must live until the statement ends.
          const int32_t Temporary = GetStorageAllocator()->AllocateTemporary(tyPointer);
          A().Mov(xsNative, FRegs->TemporaryMem(Temporary), Base);
          // The reference moves from the stack entry to this list, which ReleasePendingObjects
          // works off at the next statement or at the end of the code. Without it the object could
          // be freed while its field is still being used.
          FPendingObjects.push_back(Temporary);
        }
        FRegs->Assign(Base, nullptr);
        FStack->Pop();
        Result.Base = Base;
      }
      if (Object) NullCheck(Base);
      Result.Mem = MakeMemRef(Base, Location.Offset);
      break;
    }
  }
  if (Index != xrNone) {
    Result.Mem.Index = Index;
    // The index counts bytes, so it is not scaled.
    Result.Mem.Scale = 1;
    if (Result.Mem.Base == xrNone) {
      // An absolute address with an index: the address goes into a register.
      const TX86Register B = FRegs->AllocateAny(nullptr);
      A().MovImm(xsNative, B, Result.Mem.Displacement);
      Result.Mem.Base = B;
      Result.Mem.Displacement = 0;
      Result.Base = B;
    }
  }
  return Result;
}

void TX86CodeGenerator::ReleaseAddress(const TAddress& Address) {
  if (Address.Index != xrNone) FRegs->Release(Address.Index);
  if (Address.Base != xrNone) FRegs->Release(Address.Base);
}

// Reading through a nil reference faults at address 0. The position is recorded just before the
// compare is emitted, so that a fault there can be tied to the statement. The compare's result is
// not used, but it does overwrite the flags.
void TX86CodeGenerator::NullCheck(TX86Register R) {
  FRoutine->AddErrorAddress(PositionId(FStatementPosition));
  A().Cmp(xsNative, R, MakeMemRef(R, 0));
}

// A plain variable becomes a memory reference in the model and is read when an operation needs it.
// An address held in registers is read at once, since those registers are about to be released.
// Colors are copied to a temporary.
void TX86CodeGenerator::Push(const TByteCodeInstruction& I) {
  FlagsToRegister();
  const TVariableType Type = I.VarType;
  const TAddress Address = Resolve(I.Location);
  const bool UsesRegisters = Address.Base != xrNone || Address.Index != xrNone;
  if (Type == tyColor) {
    TX86StackItem* Item = NewColorTemporary();
    CopyColor(Item->Mem, Address.Mem);
    ReleaseAddress(Address);
    return;
  }
  if (IsReal(Type)) {
    if (Type == tyComplex) {
      // A complex value takes two entries. The imaginary part, which lies RealSize bytes after the
      // real part, is pushed first, so the real part ends on top.
      TX86StackItem* Im = FStack->PushMemory(tyFloat, Address.Mem);
      Im->Mem.Displacement += RealSize();
      Im->Type = tyComplex;
    }
    TX86StackItem* Re = FStack->PushMemory(Type, Address.Mem);
    if (UsesRegisters) {
      const int32_t Items = Type == tyComplex ? 2 : 1;
      // Loaded at once: the address registers are given back.
      for (int32_t D = Items - 1; D >= 0; --D) {
        // Starting with the deeper entry loads the imaginary part first, which leaves the real
        // part on top of the x87 stack, as StoreReal wants it.
        TX86StackItem* Item = FStack->Item(D);
        if (FSSE2Code)
          LoadSSE(Item);
        else
          LoadFPU(Item);
      }
    }
    (void)Re;
    ReleaseAddress(Address);
    return;
  }
  TX86StackItem* Item = FStack->PushMemory(Type, Address.Mem);
  if (UsesRegisters) {
    // Loaded before the address registers are released.
    const TX86Register R = FRegs->AllocateAny(Item);
    // The address registers are still held here, so R is a different register and the operand is
    // intact when it is read.
    A().Mov(GetX86Size(Type), R, Address.Mem);
    Item->Location = ilCPURegister;
    Item->Register = R;
  }
  ReleaseAddress(Address);
}

// Answers the address itself instead of the value there. The result register is allocated while
// the address registers are held, and they are released after lea has read them.
void TX86CodeGenerator::PushRef(const TByteCodeInstruction& I) {
  FlagsToRegister();
  const TAddress Address = Resolve(I.Location);
  TX86StackItem* Item = PushItem(tyPointer, ilCPURegister);
  Item->Owned = false;
  const TX86Register R = FRegs->AllocateAny(Item);
  A().Lea(xsNative, R, Address.Mem);
  ReleaseAddress(Address);
}

TX86StackItem* TX86CodeGenerator::NewColorTemporary() {
  TX86StackItem* Item = PushItem(tyColor, ilMemory);
  Item->Owned = false;
  Item->Temporary = GetStorageAllocator()->AllocateTemporary(tyColor);
  Item->Mem = FRegs->TemporaryMem(Item->Temporary);
  return Item;
}

// Copies the 16 bytes of a color, in one move if possible. It does not tell the loop registers
// about the store; Store calls NoteStore for that.
void TX86CodeGenerator::CopyColor(const TX86MemRef& Dest, const TX86MemRef& Source) {
  // The record (r14) is 16-byte aligned, but not every color field in it:
  // such a field takes the 32-bit moves.
  auto Aligned = [](const TX86MemRef& M) {
    // movaps faults on an address that is not a multiple of 16. A record field at displacement 48
    // qualifies; one at 40 leaves a remainder of 8 and takes the four 32-bit moves. Other bases
    // are taken as aligned.
    return M.Base != xrR14 || M.Index != xrNone || M.Displacement % 16 == 0;
  };
  if (FSSE2Code && GetProcessorFeatures().Contains(pfSSE2) && Aligned(Dest) && Aligned(Source)) {
    // Temporaries and the color fields of instances are 16-byte aligned.
    const TX86Register X = FSSE->AllocateAny(nullptr);
    A().MovAPS(X, Source);
    A().MovAPS(Dest, X);
    FSSE->Release(X);
    return;
  }
  const TX86Register R = FRegs->AllocateAny(nullptr);
  for (int32_t K = 0; K < 16; K += 4) {
    TX86MemRef S = Source;
    S.Displacement += K;
    TX86MemRef D = Dest;
    D.Displacement += K;
    A().Mov(xs32Bit, R, S);
    A().Mov(xs32Bit, D, R);
  }
  FRegs->Release(R);
}

// Writes a real value, or a complex one as two parts RealSize apart, through SSE or the x87 stack,
// depending on where the parts are. Pop matters on the x87 path alone: there the items become
// ilUnknown, which tells Store that nothing is left to discard. On the SSE path they stay in their
// registers.
void TX86CodeGenerator::StoreReal(TX86StackItem* Re, TX86StackItem* Im, const TX86MemRef& Mem, bool Pop) {
  TX86MemRef ImMem = Mem;
  ImMem.Displacement += RealSize();
  if (FSSE2Code && Re->Location != ilFPURegister && (Im == nullptr || Im->Location != ilFPURegister)) {
    // Writes one part to memory and, if the field is mirrored, to its loop register as well. The
    // two stay equal, so the store causes no reload.
    auto StorePart = [this](const TX86MemRef& Part, TX86Register Value) {
      A().Mov(xsDouble, Part, Value);
      const TX86Register Loop = LoopRegisterOf(Part);
      if (Loop == xrNone) {
        NoteStore(Part, 8);
        return;
      }
      RefreshLoopRegisters();
      A().MovQ(Loop, Value);
    };
    bool Free = false;
    // The left side of the comma lets the allocator fill Free, and the right side tests it. The
    // paired store needs a third register and is chosen only if one is free, so that no spill is
    // needed for it.
    if (Im != nullptr && Re->Location == ilCPURegister && Im->Location == ilCPURegister &&
        (FSSE->LeastRecentlyUsed(Free), Free)) {
      // Both parts in one 16-byte store: a 16-byte load of the value that
      // follows (the loop templates read complex values so) takes it from
      // the store at once, where two 8-byte stores make it wait until both
      // reached the cache.
      const TX86Register R = LoadSSE(Re), I = LoadSSE(Im);
      const TX86Register Pair = FSSE->AllocateAny(nullptr);
      A().MovAPD(Pair, R);
      // Pair now has the real part in its low half and the imaginary part in its high half, the
      // order they have in memory.
      A().UnpckLPD(Pair, I);
      A().MovUPD(Mem, Pair);
      FSSE->Release(Pair);
      const TX86Register LoopRe = LoopRegisterOf(Mem), LoopIm = LoopRegisterOf(ImMem);
      // Notes come before the refresh: a store that touches another mirrored field marks the
      // registers stale, and the refresh then reloads them before the new parts are copied in.
      if (LoopRe == xrNone) NoteStore(Mem, 8);
      if (LoopIm == xrNone) NoteStore(ImMem, 8);
      if (LoopRe != xrNone || LoopIm != xrNone) RefreshLoopRegisters();
      if (LoopRe != xrNone) A().MovQ(LoopRe, R);
      if (LoopIm != xrNone) A().MovQ(LoopIm, I);
      return;
    }
    StorePart(Mem, LoadSSE(Re));
    if (Im != nullptr) StorePart(ImMem, LoadSSE(Im));
    return;
  }
  // On the floating-point stack: the imaginary part below, the real part on
  // top.
  if (Im != nullptr) {
    // The stores below expect the real part at depth 0 and the imaginary part at depth 1. For any
    // other arrangement both parts leave the x87 stack and are loaded again, the imaginary part
    // first.
    if (Im->Location != ilFPURegister || Re->Location != ilFPURegister || FFPU->Depth(Re) != 0 ||
        FFPU->Depth(Im) != 1) {
      if (Re->Location == ilFPURegister) SpillItem(Re);
      if (Im->Location == ilFPURegister) SpillItem(Im);
      LoadFPU(Im);
      LoadFPU(Re);
    }
  } else if (Re->Location != ilFPURegister || FFPU->Depth(Re) != 0) {
    if (Re->Location == ilFPURegister) SpillItem(Re);
    LoadFPU(Re);
  }
  NoteStore(Mem, Im != nullptr ? 2 * RealSize() : RealSize());
  if (Pop) {
    FFPU->StorePop(Mem);
    Re->Location = ilUnknown;
    if (Im != nullptr) {
      FFPU->StorePop(ImMem);
      Im->Location = ilUnknown;
    }
    return;
  }
  FFPU->Store(Mem);
  if (Im != nullptr) {
    // Without a pop the imaginary part is brought to the top, stored and exchanged back, so the
    // model's slot order still holds afterwards.
    FFPU->Exchange(1);
    FFPU->Store(ImMem);
    FFPU->Exchange(1);
  }
}

// Adds a reference to the object in R. nil is skipped by a short forward jump; r15 is used without
// that test.
void TX86CodeGenerator::IncrementRefCount(TX86Register R) {
  if (R == xrR15) {
    A().Inc(xs32Bit, MakeMemRef(R, RefCountOffset));
    return;
  }
  A().Test(xsNative, R, R);
  const int32_t Past = A().JccNear(ccEqual, 0);
  A().Inc(xs32Bit, MakeMemRef(R, RefCountOffset));
  // Past is the offset just after the jump's field, so the distance from there to the current
  // position is the displacement that skips the increment.
  A().Patch32(Past - 4, A().GetPosition() - Past);
}

void TX86CodeGenerator::ReleaseObjectIn(TX86Register R) {
  // The object's finalisation runs compiled code: no value may stay on the
  // floating-point stack or in an SSE register across it, on either path.
  SpillFPU();
  SpillSSE();
  A().ReleaseObject(R, FRegs.get());
}

// Replaces the reference at Mem and keeps the counts in balance. A kept or borrowed item leaves a
// second holder, so the count goes up; an owned item that is popped passes its reference on
// without a change.
void TX86CodeGenerator::StoreObject(TX86StackItem* Item, const TX86MemRef& Mem, bool KeepTop) {
  // The old reference at the destination is released first.
  SpillFPU();
  SpillSSE();
  {
    // The block ends Old's use before the new reference is loaded, so its register is available
    // again.
    const TX86Register Old = FRegs->AllocateAny(nullptr);
    A().Mov(xsNative, Old, Mem);
    A().ReleaseObject(Old, FRegs.get());
    FRegs->Release(Old);
  }
  const TX86Register R = LoadGeneral(Item);
  if (KeepTop || !Item->Owned) IncrementRefCount(R);
  A().Mov(xsNative, Mem, R);
  // With a pop the variable owns the stack's reference now.
  if (!KeepTop) Item->Owned = false;
}

// Address entries lie above the value, so Resolve must run before Top is read as the value. With
// KeepTop the value stays on the stack for further use.
void TX86CodeGenerator::Store(const TByteCodeInstruction& I, bool KeepTop) {
  const TVariableType Type = I.VarType;
  const TAddress Address = Resolve(I.Location);
  const TX86MemRef Mem = Address.Mem;
  if (Type == tyColor) {
    TX86StackItem* Item = Top();
    CopyColor(Mem, Item->Mem);
    NoteStore(Mem, 16);
    ReleaseAddress(Address);
    if (!KeepTop) Remove();
    return;
  }
  if (IsReal(Type)) {
    TX86StackItem* Re = Top();
    TX86StackItem* Im = Type == tyComplex ? FStack->Item(1) : nullptr;
    // StoreReal pops by itself when the real part is on the x87 stack or SSE2 code is off;
    // otherwise the items are discarded below.
    const bool Pop = !KeepTop && (!FSSE2Code || Re->Location == ilFPURegister);
    StoreReal(Re, Im, Mem, Pop);
    ReleaseAddress(Address);
    if (!KeepTop) {
      if (Re->Location != ilUnknown) Discard(Re);
      FStack->Pop();
      if (Im != nullptr) {
        if (Im->Location != ilUnknown) Discard(Im);
        FStack->Pop();
      }
    }
    return;
  }
  TX86StackItem* Item = Top();
  if (Type == tyObject) {
    StoreObject(Item, Mem, KeepTop);
    NoteStore(Mem, 8);
    ReleaseAddress(Address);
    // StoreObject has cleared Owned by now, so Remove drops the entry without releasing the
    // reference the variable has just taken over.
    if (!KeepTop) Remove();
    return;
  }
  if (Item->Location == ilImmediate && Item->Immediate >= INT32_MIN && Item->Immediate <= INT32_MAX &&
      Type != tyBool) {
    // A constant within 32 signed bits is written straight to memory and needs no register; for an
    // 8-byte destination the processor extends its sign.
    A().MovImm(GetX86Size(Type), Mem, static_cast<int32_t>(Item->Immediate));
  } else {
    const TX86Register R = LoadGeneral(Item);
    A().Mov(GetX86Size(Type), Mem, R);
  }
  // 8 bytes is the widest of the types that arrive here. For a 4-byte integer the range is too
  // wide at worst, which costs a reload but misses nothing.
  NoteStore(Mem, 8);
  ReleaseAddress(Address);
  if (!KeepTop) Remove();
}

// Drops the top value together with what it holds. An owned object loses its reference here, which
// may run its finalisation.
void TX86CodeGenerator::Remove() {
  TX86StackItem* Item = Top();
  if (Item->Type == tyObject && Item->Owned && Item->Location != ilImmediate) {
    const TX86Register R = LoadGeneral(Item);
    ReleaseObjectIn(R);
    FRegs->Release(R);
    FStack->Pop();
    return;
  }
  if (Item->Type == tyComplex) {
    // The real part goes first because it is on top; afterwards the imaginary part is the top and
    // can be discarded in the same way.
    Discard(Item);
    FStack->Pop();
    Item = Top();
  }
  Discard(Item);
  FStack->Pop();
}

// ---------------------------------------------------------------------------
// Jumps

// A real value travelling with a jump ends on the floating-point stack, a
// complex one with its real part on top; both leave the model.
void TX86CodeGenerator::CarryRealOnFPU(TX86StackItem* Re, TX86StackItem* Im) {
  if (Im != nullptr) {
    if (Re->Location == ilFPURegister) SpillItem(Re);
    if (Im->Location == ilFPURegister) SpillItem(Im);
    LoadFPU(Im);
  } else if (Re->Location == ilFPURegister && FFPU->Depth(Re) != 0) {
    SpillItem(Re);
  }
  LoadFPU(Re);
  FFPU->Pop();
  FStack->Pop();
  if (Im != nullptr) {
    FFPU->Pop();
    FStack->Pop();
  }
}

// Emits a jump, taking a value on top of the stack along. At the end of the code that value is the
// routine's result: a color in the caller's slot, a real on the x87 stack, anything else in rax.
// An elided jump leaves the stack alone, so the label behind it deals with the value.
void TX86CodeGenerator::Jump(int32_t Target, bool Elide, bool Last) {
  if (Elide) return;
  if (!FStack->IsEmpty()) {
    TX86StackItem* Item = Top();
    const int32_t Items = Item->Type == tyComplex ? 2 : 1;
    Normalize(Items);
    if (Target == EndOfCodeLabel) {
      if (Item->Type == tyColor) {
        // The caller reserved the result slot right above the parameters it
        // stored, which is 16 bytes above this frame's base.
        TStorageAllocator* Storage = GetStorageAllocator();
        if (Storage == nullptr || Storage->GetMode() != smLocalData)
          throw EInternalCompilerError("A color result needs the caller's result place");
        CopyColor(MakeMemRef(xrRbp, Storage->GetOffset(-1) + 16), Item->Mem);
        Discard(Item);
        FStack->Pop();
      } else if (IsReal(Item->Type)) {
        CarryRealOnFPU(Item, Items == 2 ? FStack->Item(1) : nullptr);
      } else {
        const TX86Register R = LoadGeneral(Item, xrRax);
        // A returned object carries a reference for the caller; a borrowed one has none to give,
        // so it is counted here.
        if (Item->Type == tyObject && !Item->Owned) IncrementRefCount(R);
        FRegs->Release(R);
        FStack->Pop();
      }
    } else if (IsReal(Item->Type)) {
      CarryRealOnFPU(Item, Items == 2 ? FStack->Item(1) : nullptr);
      // xrNone records that a value travels on the x87 stack; no register has to be agreed on.
      FCarried.push_back({Target, xrNone});
    } else {
      TX86Register Want = xrNone;
      // Jumps to one label must deliver their value in the same register. If the first jump used
      // rdx, later ones find it here and load into rdx, and Label does so for the path that falls
      // into it.
      for (const TCarriedValue& C : FCarried)
        if (C.Label == Target) Want = C.Register;
      const TX86Register R = LoadGeneral(Item, Want);
      FCarried.push_back({Target, R});
      FRegs->Release(R);
      FStack->Pop();
    }
  } else {
    Normalize(0);
  }
  RefreshLoopRegisters();
  // The end of the code follows directly, so execution gets there without a jump.
  if (Target == EndOfCodeLabel && Last) return;
  FFixUps.push_back({Target, A().JmpNear(0)});
}

// Consumes a boolean and goes to one of two targets; NoLabel means going on with the next
// instruction. A constant condition becomes a plain jump or no code at all.
void TX86CodeGenerator::ConditionalJump(int32_t TrueTarget, int32_t FalseTarget) {
  TX86StackItem* Item = Top();
  if (Item->Location == ilImmediate) {
    const int32_t Target = Item->Immediate != 0 ? TrueTarget : FalseTarget;
    FStack->Pop();
    Normalize(0);
    RefreshLoopRegisters();
    if (Target == NoLabel) return;
    const int32_t After = A().JmpNear(0);
    FFixUps.push_back({Target, After});
    // The position recorded is that of the 4-byte displacement of the jump taken when the
    // condition is false.
    if (Target == FalseTarget) FRoutine->SetExitJumpPosition(After - 4);
    return;
  }
  TX86ConditionCode Condition = ccNotEqual;
  if (Item->Location == ilCCFlags) {
    Condition = Item->Condition;
    // Stores do not change the flags.
    FStack->Pop();
    // The entry is popped before Normalize runs; otherwise Normalize would turn the flags into a
    // byte in memory.
    Normalize(0);
  } else {
    const TX86Register R = LoadGeneral(Item);
    FStack->Pop();
    FRegs->Release(R);
    // R has been released, but spilling only copies other registers away, so its byte is still
    // there for the test.
    Normalize(0);
    A().Test(xs8Bit, R, R);
  }
  // Loads leave the flags alone.
  RefreshLoopRegisters();
  if (FalseTarget == NoLabel) {
    FFixUps.push_back({TrueTarget, A().JccNear(Condition, 0)});
    return;
  }
  // The false path gets the conditional jump, so the condition is reversed: "less" becomes a jump
  // on "greater or equal" to FalseTarget, and the true path falls through or takes the jump below.
  const int32_t After = A().JccNear(NegateCondition(Condition), 0);
  FFixUps.push_back({FalseTarget, After});
  FRoutine->SetExitJumpPosition(After - 4);
  if (TrueTarget != NoLabel) FFixUps.push_back({TrueTarget, A().JmpNear(0)});
}

// Gives the path falling into the label the state that the jumps to it produced. Only the newest
// record in FCarried is compared, so labels that receive values have to come in the reverse order
// of their first jumps, innermost first.
void TX86CodeGenerator::Label(int32_t Target) {
  if (!FCarried.empty() && FCarried.back().Label == Target) {
    const TCarriedValue Carried = FCarried.back();
    // Every record of the label goes.
    std::erase_if(FCarried, [Target](const TCarriedValue& C) { return C.Label == Target; });
    TX86StackItem* Item = Top();
    const int32_t Items = Item->Type == tyComplex ? 2 : 1;
    Normalize(Items);
    if (IsReal(Item->Type)) {
      TX86StackItem* Im = Items == 2 ? FStack->Item(1) : nullptr;
      if (Im != nullptr) {
        // Both parts are sent to memory and loaded again, which gives the order the jumps left:
        // the real part on top of the imaginary one.
        SpillItem(Item);
        SpillItem(Im);
        LoadFPU(Im);
      } else if (Item->Location == ilFPURegister && FFPU->Depth(Item) != 0) {
        SpillItem(Item);
      }
      LoadFPU(Item);
    } else {
      LoadGeneral(Item, Carried.Register);
    }
  } else {
    Normalize(0);
  }
  RefreshLoopRegisters();
  // The offset is taken after the refresh. Jumps arriving here made their own refresh before
  // leaving, so they skip this one, and both paths have valid loop registers.
  FLabels[static_cast<size_t>(Target)] = A().GetPosition();
}

// ---------------------------------------------------------------------------
// Other instructions

void TX86CodeGenerator::Statement(const TCodePosition& Position) {
  FStatementPosition = Position;
  ReleasePendingObjects();
}

// Releases the objects that Resolve kept alive for indirect accesses. Each temporary is given back
// after its release has been emitted, so the release cannot be handed the same slot for a spill.
void TX86CodeGenerator::ReleasePendingObjects() {
  if (FPendingObjects.empty()) return;
  for (const int32_t Temporary : FPendingObjects) {
    const TX86Register R = FRegs->AllocateAny(nullptr);
    A().Mov(xsNative, R, FRegs->TemporaryMem(Temporary));
    ReleaseObjectIn(R);
    FRegs->Release(R);
    GetStorageAllocator()->ReleaseTemporary(Temporary);
  }
  FPendingObjects.clear();
}

// Replaces an index outside the array by 0, after reporting an error if BoolValue asks for it.
// Index and array stay on the stack for the access that follows. A Count of -1 means that the
// length is read from the array's header.
void TX86CodeGenerator::CheckArrayBounds(const TByteCodeInstruction& I) {
  TX86StackItem* Index = Top();
  const TX86Register R = LoadGeneral(Index);
  if (I.Count == -1) {
    TX86StackItem* Array = FStack->Item(1);
    const TX86Register B = LoadGeneral(Array);
    A().Cmp(xs32Bit, R, MakeMemRef(B, ArrayLengthOffset));
  } else {
    A().CmpImm(xs32Bit, R, I.Count);
  }
  if (!I.BoolValue && GetProcessorFeatures().Contains(pfCompareExtensions)) {
    const TX86Register Zero = FRegs->AllocateAny(nullptr);
    // mov, not xor: the flags of the compare must survive.
    A().MovImm(xs32Bit, Zero, 0);
    // The comparison is unsigned, so one test covers both ends: index -1 counts as 4294967295 and
    // is above any length, just as 12 is for a length of 10.
    A().CMov(ccAboveEqual, xs32Bit, R, Zero);
    FRegs->Release(Zero);
    return;
  }
  // An index in range jumps over the repair. With a length of 10, index 3 skips to the end, while
  // 12 falls through, reports the error if wanted and becomes 0.
  const int32_t Past = A().JccNear(ccBelow, 0, bhTaken);
  if (I.BoolValue) RunTimeError(reArrayIndexOutOfBounds, I.Position);
  A().Xor(xs32Bit, R, R);
  A().Patch32(Past - 4, A().GetPosition() - Past);
}

// Calls the error routine from a branch that other code jumps over. The allocator's state is saved
// and restored around the call, so the register assignment is the same on both paths.
void TX86CodeGenerator::RunTimeError(TRunTimeError Error, const TCodePosition& Position) {
  // The register assignment stays as it was: the call lies off the main path.
  const TX86RegisterState Saved = FRegs->SaveState();
  FRegs->ClaimVolatile(0, xrNone);
  // The arguments take the System V order rdi, rsi, rdx, rcx: the variables' record, the first
  // field of the current object, the position's number and the error.
  A().Mov(xsNative, xrRdi, xrR14);
  A().Mov(xsNative, xrRsi, MakeMemRef(xrR15, 0));
  A().MovImm(xs32Bit, xrRdx, PositionId(Position));
  A().MovImm(xs32Bit, xrRcx, static_cast<int32_t>(Error));
  EmitRoutine(rtPrintError);
  FRegs->ReleaseVolatile(nullptr);
  FRegs->RestoreState(Saved);
}

// Lies on the main path, so unlike RunTimeError it restores no saved state: values that the call
// would destroy are moved to memory and stay there.
void TX86CodeGenerator::PrintEnd(const TCodePosition& Position) {
  FlagsToRegister();
  if (!IsHuge()) {
    SpillFPU();
    SpillSSE();
  }
  FRegs->ClaimVolatile(0, xrNone);
  A().Mov(xsNative, xrRdi, xrR14);
  A().Mov(xsNative, xrRsi, MakeMemRef(xrR15, 0));
  A().MovImm(xs32Bit, xrRdx, PositionId(Position));
  EmitRoutine(rtPrintEnd);
  FRegs->ReleaseVolatile(nullptr);
}

// Pops a destination and a source address and calls a copying routine. For bcoMemCopy the count is
// in bytes; for bcoFloatCopy it is in values.
void TX86CodeGenerator::MemCopy(const TByteCodeInstruction& I) {
  // Destination on top, source below.
  SpillFPU();
  SpillSSE();
  TX86StackItem* Dest = Top();
  TX86StackItem* Source = FStack->Item(1);
  int64_t Bytes = I.Value;
  const bool HugeValues = I.Operation == bcoFloatCopy && IsHuge();
  // Four values of 8 bytes become 32 bytes. Huge values keep the plain count, which goes to their
  // own routine.
  if (I.Operation == bcoFloatCopy && !HugeValues) Bytes = I.Value * RealSize();
  // The arguments: source, destination, count.
  for (int32_t D = 0; D < 2; ++D) {
    TX86StackItem* Item = FStack->Item(D);
    // Both addresses leave their registers before the first argument is loaded. A destination
    // still held in rdi would be overwritten by the source. r15 is not an argument register and
    // can stay.
    if (Item->Location == ilCPURegister && Item->Register != xrR15) FRegs->Spill(Item->Register);
  }
  FRegs->ClaimVolatile(0, xrNone);
  auto LoadArg = [this](TX86StackItem* Item, TX86Register R) {
    switch (Item->Location) {
      case ilMemory:
        A().Mov(xsNative, R, Item->Mem);
        break;
      case ilImmediate:
        A().MovImm(xsNative, R, Item->Immediate);
        break;
      case ilCPURegister:
        A().Mov(xsNative, R, Item->Register);
        break;
      default:
        throw EInternalCompilerError("An address that cannot be passed");
    }
    ReleaseTemporary(Item);
  };
  LoadArg(Source, xrRdi);
  LoadArg(Dest, xrRsi);
  A().MovImm(xsNative, xrRdx, Bytes);
  EmitRoutine(HugeValues ? rtMemCopy_Huge : rtMemCopy);
  FRegs->ReleaseVolatile(nullptr);
  FStack->Pop();
  FStack->Pop();
}
