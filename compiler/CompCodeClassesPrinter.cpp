/*
 * Turns byte code into readable text, one line per instruction. ByteCodeToText walks a list and
 * hands each instruction to InstructionToText, which writes the operation's name and then the
 * operands that its case selects. Names come from tables indexed by enumerator value, so a table
 * and its enumeration must keep the same order.
 */
#include "compiler/CompCodeClasses.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Sized by the enumeration's count: a surplus name fails to compile, but a missing one leaves a
// null pointer at the end.
const char* const OperationNames[ByteCodeOperationCount] = {
    "push",  "pushint",    "pushptr",  "pushbool", "pushstr",  "pushref", "pushnull", "pushthis",
    "pop",   "remove",     "savetop",  "binop",    "unop",     "func",    "jump",     "cjump",
    "memcopy", "floatcopy", "checkbounds", "error", "printend", "label",  "call",     "statement"};

const char* const TypeNames[VariableTypeCount] = {"complex", "float",  "int",     "bool",   "array",
                                                  "string",  "color",  "class",   "object", "pointer",
                                                  "int64",   "function", "colorfunction", "heading", "unknown"};

const char* const SegmentNames[MemorySegmentCount] = {"inst", "vars", "local", "global", "ind"};

const char* const BinaryNames[] = {"none", "unary", "+",  "-",  "*",  "/", "^",  "=", "%",   "==",
                                   "!=",   "<",     "<=", ">",  ">=", "&&", "||", ".", "seq"};

const char* const UnaryNames[] = {"none", "neg", "sqrmod", "not"};

// N is deduced from the table, so the bound follows its length: in the four-entry UnaryNames, 3
// gives "not" and 4 gives "?".
template <size_t N>
const char* NameOf(const char* const (&Names)[N], size_t Value) {
  return Value < N ? Names[Value] : "?";
}

std::string LocationText(const TMemoryLocation& Location) {
  // Ample room: a name of at most 5 characters, two brackets, up to 20 for the number and the
  // terminator make 28.
  char Buffer[64];
  if (Location.Segment == msGlobalData)
    std::snprintf(Buffer, sizeof(Buffer), "global");  // an address: differs from run to run
  else
    std::snprintf(Buffer, sizeof(Buffer), "%s[%" PRId64 "]", MemorySegmentName(Location.Segment), Location.Offset);
  std::string Text = Buffer;
  // Segment value 1 with offset 16 and this flag reads "vars[16]+idx".
  if (Location.Flags.Contains(maIndexed)) Text += "+idx";
  return Text;
}

std::string PositionText(const TCodePosition& Position) {
  return Format("%d:%d", {Position.Line, Position.Column});
}

}  // namespace

const char* VariableTypeName(TVariableType Type) { return NameOf(TypeNames, Type); }
const char* MemorySegmentName(TMemorySegment Segment) { return NameOf(SegmentNames, Segment); }
const char* BinaryOperatorName(TBinaryOperator Operator) { return NameOf(BinaryNames, Operator); }
const char* UnaryOperatorName(TUnaryOperator Operator) { return NameOf(UnaryNames, Operator); }

std::string InstructionToText(const TByteCodeInstruction& I) {
  // Indexed without NameOf's range check, so Operation must be below ByteCodeOperationCount.
  std::string Text = OperationNames[I.Operation];
  switch (I.Operation) {
    case bcoPush:
    case bcoPushRef:
    case bcoPop:
    case bcoSaveTop:
      Text += Format(" %s %s", {VariableTypeName(I.VarType), LocationText(I.Location)});
      break;
    case bcoPushInt:
      Text += Format(" %s %d", {VariableTypeName(I.VarType), I.Value});
      break;
    case bcoPushBool:
      Text += I.BoolValue ? " true" : " false";
      break;
    case bcoPushString:
      // Pointer must be non-null, zero-terminated text here; it is printed without escaping.
      Text += Format(" \"%s\"", {std::string(static_cast<const char*>(I.Pointer))});
      break;
    case bcoBinaryOperator:
      Text += Format(" %s", {std::string(BinaryOperatorName(I.BinaryOperator))});
      break;
    case bcoUnaryOperator:
      Text += Format(" %s", {std::string(UnaryOperatorName(I.UnaryOperator))});
      break;
    case bcoFunction:
      Text += Format(" %d", {int32_t(I.Func)});
      break;
    case bcoJump:
    case bcoLabel:
      // Jumps and labels share one form, so "jump L3" can be matched with "label L3".
      Text += Format(" L%d", {I.Target});
      break;
    case bcoConditionalJump:
      Text += Format(" L%d L%d", {I.Target, I.FalseTarget});
      break;
    case bcoMemCopy:
    case bcoFloatCopy:
      Text += Format(" %d", {I.Value});
      break;
    case bcoCheckArrayBounds:
      Text += Format(" %d %s%s", {I.Count, PositionText(I.Position), std::string(I.BoolValue ? " report" : "")});
      break;
    case bcoRunTimeError:
      Text += Format(" %d %s", {int32_t(I.Error), PositionText(I.Position)});
      break;
    case bcoPrintEnd:
    case bcoStatement:
      Text += ' ';
      Text += PositionText(I.Position);
      break;
    case bcoCall:
      Text += Format(" %s", {I.Callee != nullptr ? I.Callee->GetName() : std::string("?")});
      break;
    // An operation without a case prints its name alone; a new one needs a case to show its
    // operands.
    default:
      break;
  }
  return Text;
}

std::string ByteCodeToText(const TByteCodeList& List) {
  std::string Text;
  for (int32_t Index = 0; Index < List.GetCount(); ++Index) {
    Text += InstructionToText(List.GetInstruction(Index));
    // The last line ends with a break too, while an empty list gives an empty string.
    Text += '\n';
  }
  return Text;
}
