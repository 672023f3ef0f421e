/*
 * Builds the instruction list of one section or function. The Emit methods insert through Add at
 * the cursor and fill in the operands their operation uses; a multiplication may instead rewrite
 * the push before it. With the cursor at the end this appends. After SetCursor, new code goes
 * between existing instructions and the cursor moves on behind each one, so a series keeps its
 * order. Jumps name labels by number, not by position, so insertions leave them valid.
 */
#include "compiler/CompCodeClasses.h"

#include <algorithm>

TMemoryLocation MakeLocation(int64_t Offset, TMemorySegment Segment, TMemoryAccessFlags Flags) {
  TMemoryLocation Location;
  Location.Offset = Offset;
  Location.Segment = Segment;
  Location.Flags = Flags;
  return Location;
}

TMemoryLocation MakeGlobalLocation(const void* Address) {
  // The address itself becomes the offset, so the location is good only in this process and while
  // that memory stays in place.
  return MakeLocation(static_cast<int64_t>(reinterpret_cast<intptr_t>(Address)), msGlobalData);
}

// TByteCodeList

TByteCodeInstruction& TByteCodeList::Add(TByteCodeOperation Operation) {
  // The vector's size is the capacity and FCount the number in use. Growing first guarantees the
  // free slot that the shift below moves the last instruction into.
  if (FCount == GetCapacity()) FItems.resize(std::max<size_t>(256, 2 * FItems.size()));
  // Source and destination overlap by all but one entry, so the move runs from the back. With 5
  // instructions and the cursor at 2, entries 2 to 4 go to 3 to 5.
  if (FCursor < FCount)
    std::move_backward(FItems.begin() + FCursor, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  TByteCodeInstruction& Instruction = FItems[static_cast<size_t>(FCursor)];
  // The slot may still hold an instruction that was shifted, truncated or cleared, so it returns
  // to the defaults before the caller sets its operands.
  Instruction = TByteCodeInstruction();
  Instruction.Operation = Operation;
  ++FCursor;
  ++FCount;
  return Instruction;
}

void TByteCodeList::SetCursor(int32_t Index) {
  if (Index < 0 || Index > FCount) throw EInternalCompilerError(Format("Invalid byte-code position %d", {Index}));
  FCursor = Index;
}

void TByteCodeList::Truncate(int32_t N) {
  if (N < 0 || N > FCount) throw EInternalCompilerError(Format("Invalid byte-code count %d", {N}));
  // The label counter stays as it is, so labels handed out before the cut are not handed out
  // again. Clear, in contrast, starts the numbers at 0.
  FCount = N;
  FCursor = N;
}

void TByteCodeList::Clear() {
  FCount = 0;
  FLabelCount = 0;
  FCursor = 0;
}

TByteCodeInstruction TByteCodeList::GetInstruction(int32_t Index) const {
  if (Index < 0 || Index >= FCount) throw EInternalCompilerError(Format("Invalid byte-code index %d", {Index}));
  return FItems[static_cast<size_t>(Index)];
}

void TByteCodeList::EmitPush(TVariableType Type, const TMemoryLocation& Location) {
  TByteCodeInstruction& I = Add(bcoPush);
  I.VarType = Type;
  I.Location = Location;
}

void TByteCodeList::EmitPop(TVariableType Type, const TMemoryLocation& Location) {
  TByteCodeInstruction& I = Add(bcoPop);
  I.VarType = Type;
  I.Location = Location;
}

void TByteCodeList::EmitMemOp(TByteCodeMemOp MemOp, TVariableType Type, const TMemoryLocation& Location) {
  // Indexed by TByteCodeMemOp, so the entries must stay in the order of that enumeration.
  static constexpr TByteCodeOperation Operations[] = {bcoPush, bcoPop, bcoSaveTop, bcoPushRef};
  TByteCodeInstruction& I = Add(Operations[MemOp]);
  // A reference is an address whatever it points to, so the caller's type is dropped for it.
  I.VarType = MemOp == moPushRef ? tyPointer : Type;
  I.Location = Location;
}

void TByteCodeList::EmitPushInt(int64_t Value, TVariableType Type) {
  TByteCodeInstruction& I = Add(bcoPushInt);
  I.VarType = Type;
  I.Value = Value;
}

void TByteCodeList::EmitPushBool(bool Value) { Add(bcoPushBool).BoolValue = Value; }

void TByteCodeList::EmitPushPointer(const void* Pointer) { Add(bcoPushPointer).Pointer = Pointer; }

void TByteCodeList::EmitPushString(const char* Text) { Add(bcoPushString).Pointer = Text; }

void TByteCodeList::EmitPushNull() { Add(bcoPushNull); }

void TByteCodeList::EmitPushThis() { Add(bcoPushThis); }

// The type is not recorded; the instruction carries its operation alone.
void TByteCodeList::EmitRemove(TVariableType /*Type*/) { Add(bcoRemove); }

void TByteCodeList::EmitBinaryOperator(TBinaryOperator Operator, TVariableType /*LeftType*/,
                                       TVariableType /*RightType*/, TVariableType /*ResultType*/) {
  // Looks at the two instructions before the cursor, not at the end of the list, since code may be
  // inserted in the middle.
  if (Operator == boMultiply && FCursor >= 2) {
    TByteCodeInstruction& First = FItems[static_cast<size_t>(FCursor - 2)];
    TByteCodeInstruction& Second = FItems[static_cast<size_t>(FCursor - 1)];
    // Type, offset, segment and flags must all agree; two pushes of the same offset in different
    // segments are different values.
    if (First.Operation == bcoPush && Second.Operation == bcoPush && First.VarType == Second.VarType &&
        First.Location == Second.Location) {
      // The second push is turned into the function in place: push x, push x becomes push x, sqr,
      // and neither the count nor the cursor moves. Its old type and location stay in the
      // instruction, but bcoFunction does not use them.
      Second.Operation = bcoFunction;
      Second.Func = fnSqr;
      return;
    }
  }
  Add(bcoBinaryOperator).BinaryOperator = Operator;
}

void TByteCodeList::EmitUnaryOperator(TUnaryOperator Operator, TVariableType /*OperandType*/,
                                      TVariableType /*ResultType*/) {
  Add(bcoUnaryOperator).UnaryOperator = Operator;
}

void TByteCodeList::EmitFunction(TUserFunction Function, int32_t /*ArgumentCount*/, TVariableType /*ArgumentType*/,
                                 TVariableType /*ResultType*/) {
  Add(bcoFunction).Func = Function;
}

void TByteCodeList::EmitJump(int32_t Label) { Add(bcoJump).Target = Label; }

void TByteCodeList::EmitConditionalJump(int32_t TrueLabel, int32_t FalseLabel) {
  TByteCodeInstruction& I = Add(bcoConditionalJump);
  // Both targets are stored as given, so a jump to 3 on true that falls through on false has
  // Target 3 and FalseTarget -1.
  I.Target = TrueLabel;
  I.FalseTarget = FalseLabel;
}

void TByteCodeList::EmitLabel(int32_t Label) { Add(bcoLabel).Target = Label; }

void TByteCodeList::EmitMemCopy(int64_t Size) { Add(bcoMemCopy).Value = Size; }

void TByteCodeList::EmitFloatCopy(int32_t Count) { Add(bcoFloatCopy).Value = Count; }

void TByteCodeList::EmitCheckArrayBounds(int32_t Count, const TCodePosition& Position, bool Report) {
  TByteCodeInstruction& I = Add(bcoCheckArrayBounds);
  I.Count = Count;
  I.Position = Position;
  I.BoolValue = Report;
}

void TByteCodeList::EmitRunTimeError(TRunTimeError Error, const TCodePosition& Position) {
  TByteCodeInstruction& I = Add(bcoRunTimeError);
  I.Error = Error;
  I.Position = Position;
}

void TByteCodeList::EmitPrintEnd(const TCodePosition& Position) { Add(bcoPrintEnd).Position = Position; }

void TByteCodeList::EmitCall(TFunctionDeclaration* Callee, const void* Owner, TByteCodeCallFlags Flags) {
  TByteCodeInstruction& I = Add(bcoCall);
  I.Callee = Callee;
  // Owner travels in the general pointer field, which pushes of pointers and strings use for their
  // own operands.
  I.Pointer = Owner;
  I.CallFlags = Flags;
}

void TByteCodeList::EmitStatement(const TCodePosition& Position) { Add(bcoStatement).Position = Position; }
