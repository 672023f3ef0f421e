/*
 * Builds random, typed byte-code programs with starting data for their variables, turns them into
 * text and back, and proposes cuts that make a program smaller. TBuilder lays out the variables
 * and emits the instructions, drawing from one seeded generator; the constructor that reads text
 * uses the same layout with zeroed data and then decodes the lines. GetEdits follows the value
 * stack along the code to find spans that can go or be replaced, and ApplyEdit carries one out
 * through Save and Restore. InitializeData has to fill the memory before a program runs on it, and
 * FinalizeData releases the dynamic arrays it made.
 */
#include "RandomPrograms.h"

#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "compiler/CompBuiltInFunctions.h"

namespace {

// Statement starts loops at depths 0 to 2, and the depth selects the loop counter, so a loop
// inside another has a counter of its own and cannot reset the outer one.
constexpr int32_t LoopNesting = 3;

// Operations that mix int and int64 operands (the int sign-extended).
constexpr bool MixIntegerWidths = true;

// Needs a positive To and a Value that is not negative, because the division truncates.
// RoundUp(44, 8) is 51 / 8 * 8 = 48, and a value that is already a multiple stays as it is.
int64_t RoundUp(int64_t Value, int64_t To) { return (Value + To - 1) / To * To; }

// A real as the listings write it: every digit an extended number holds.
std::string RealText(long double Value) {
  // Holds the longest result with room to spare: sign, 21 digits, point and a four-digit exponent
  // with its sign come to less than 30 characters.
  char Buffer[48];
  std::snprintf(Buffer, sizeof Buffer, "%.21Lg", Value);
  return Buffer;
}

const TUserFunction Transcendental[] = {fnSin,  fnSinHyp, fnArcSin,     fnArcSinHyp, fnCos,   fnCosHyp,
                                        fnArcCos, fnArcCosHyp, fnTan,   fnTanHyp,    fnArcTan, fnArcTanHyp,
                                        fnCoTan, fnCoTanHyp, fnLog,     fnExp};

}  // namespace

// Writes straight into the program that it references: variables, constants, statement starts,
// data size and instructions. Two rules hold the output together: Expr leaves exactly one value of
// the requested type above what was on the stack, and Statement leaves the stack as deep as it
// found it. A new case in either has to keep them, as ShapeOf and GetEdits rely on both.
class TRandomProgram::TBuilder {
public:
  // The instruction list must already exist, since L is bound to it here. The draws go through
  // standard distributions, whose algorithms the C++ standard leaves open, so a seed repeats a
  // program with the same library but not necessarily with another.
  TBuilder(TRandomProgram& Program, uint64_t Seed, TProgramSize Size)
      : P(Program), L(*Program.FList), R(Seed), FValueSize(Program.FConfiguration->GetValueSize()), FSize(Size) {}

  // The variables alone, every initial value zero and each dynamic array
  // empty.
  void BuildLayout() {
    // The random lengths and values that Layout draws are overwritten below. The offsets do not
    // depend on those draws, since a dynamic array takes one 8-byte slot whatever its length, so a
    // listing of a seeded program fits this layout under the same configuration.
    Layout();
    std::fill(Initial.begin(), Initial.end(), 0);
    for (size_t I = 0; I < P.FVariables.size(); ++I) {
      TProgramVariable& V = P.FVariables[I];
      // A dynamic array starts empty and grows when a "set" line of the text names its elements.
      if (V.Kind == pvDynamicArray) V.Count = 0;
      const int32_t Size = V.Kind == pvPointer ? 0 : GetTypeSize(P.FConfiguration, V.Type);
      DynamicInitial[I].assign(static_cast<size_t>(Size) * static_cast<size_t>(V.Count), 0);
    }
  }

  void Build() {
    Layout();
    // Counts top-level statements; the blocks of conditions and loops add nested ones on top of
    // this number.
    const int32_t Statements = FSize.Statements > 0 ? FSize.Statements : Between(8, 22);
    for (int32_t I = 0; I < Statements; ++I) {
      // The start is noted before the statement emits anything, including its mark. KeepStatements
      // later cuts the code at these indices, so code emitted between two statements would belong
      // to the earlier one.
      P.FStatementStarts.push_back(L.GetCount());
      Statement(0);
    }
    // Every program ends by storing a value that depends on most of them.
    P.FStatementStarts.push_back(L.GetCount());
    Mark();
    Expr(tyInt, std::min(3, MaxDepth()));
    StoreScalar(tyInt);
  }

  // The bytes of the instance data, one image for the whole block. The slots of pointers and
  // dynamic arrays stay zero in it, because their addresses are not known before InitializeData.
  std::vector<uint8_t> Initial;
  // One entry per variable, by the same index as FVariables. InitializeData reads the entries of
  // fractal fields and dynamic arrays; the others have their bytes in Initial.
  std::vector<std::vector<uint8_t>> DynamicInitial;

private:
  // ---- Random choices ----
  int32_t Between(int32_t Low, int32_t High) { return std::uniform_int_distribution<int32_t>(Low, High)(R); }
  bool Chance(double Probability) { return std::uniform_real_distribution<double>(0, 1)(R) < Probability; }
  template <class T, size_t N>
  T Pick(const T (&Items)[N]) {
    return Items[static_cast<size_t>(Between(0, static_cast<int32_t>(N) - 1))];
  }
  bool Reals() const { return P.FFamily != pfInteger; }
  int32_t MaxDepth() const { return FSize.Depth > 0 ? FSize.Depth : 5; }
  bool General() const { return P.FFamily == pfGeneral; }

  // Half of the draws fall between -4 and 4; the other half is split evenly between zero, small
  // whole numbers, halves from -3.5 to 3.5, large values and tiny ones. The distributions yield
  // double, so a wider format gets no more than double precision from here.
  long double RandomReal() {
    switch (Between(0, 9)) {
      case 0: return 0;
      case 1: return Between(-5, 5);
      case 2: return 0.5L * Between(-7, 7);
      case 3: return std::uniform_real_distribution<double>(-1e6, 1e6)(R);
      case 4: return std::uniform_real_distribution<double>(-1e-3, 1e-3)(R);
      default: return std::uniform_real_distribution<double>(-4, 4)(R);
    }
  }
  // The bounded values that the arguments of the transcendental functions
  // read.
  long double InputReal() { return std::uniform_real_distribution<double>(-1.9, 1.9)(R); }
  // Zero and the two ends of the int range come up one time in ten each, so wrapping arithmetic is
  // common. The lower end is written as a subtraction because 2147483648 does not fit an int
  // literal.
  int64_t RandomInt() {
    switch (Between(0, 9)) {
      case 0: return 0;
      case 1: return 2147483647;
      case 2: return -2147483647 - 1;
      case 3: return Between(-1000000, 1000000);
      default: return Between(-20, 20);
    }
  }
  // The first two cases lie outside the int range but close to a multiple of 2^32, so a lost upper
  // half changes the value plainly: 2^32 + 5 would become 5.
  int64_t RandomInt64() {
    switch (Between(0, 5)) {
      case 0: return (int64_t{1} << 32) + Between(-9, 9);
      case 1: return -(int64_t{1} << 40) + Between(-9, 9);
      case 2: return static_cast<int64_t>(R());
      default: return Between(-30, 30);
    }
  }

  // ---- Variables ----
  int32_t Add(const std::string& Name, TProgramVariableKind Kind, TVariableType Type, int32_t Count, bool Input) {
    // Appends a variable and returns its index in FVariables, which the loop counters, array pairs
    // and pointer targets keep in place of an address.
    TProgramVariable V;
    V.Name = Name;
    V.Kind = Kind;
    V.Type = Type;
    V.Count = Count;
    V.Input = Input;
    // A pointer or dynamic array stores an address in the instance data, hence 8 bytes whatever
    // its element type. Its elements live elsewhere.
    const int64_t Size = Kind == pvScalar || Kind == pvStaticArray ? GetTypeSize(P.FConfiguration, Type) : 8;
    const int64_t Alignment = Size >= 16 ? 16 : Size;
    // Aligns to the size, but to no more than 16. After the seven int scalars, which fill 16 to
    // 43, FEnd is 44 and the first int64 variable goes to 48.
    FEnd = RoundUp(FEnd, Alignment);
    V.Offset = FEnd;
    FEnd += Size * (Kind == pvStaticArray ? Count : 1);
    P.FVariables.push_back(V);
    return static_cast<int32_t>(P.FVariables.size()) - 1;
  }
  // The storage belongs to the fractal variables, so FEnd does not move, and Offset counts from
  // the start of TCommonFractalVars. Kind and Count keep the defaults of TProgramVariable.
  int32_t AddField(const std::string& Name, TVariableType Type, int64_t Offset, bool Input) {
    TProgramVariable V;
    V.Name = Name;
    V.Type = Type;
    V.Segment = msFractalVars;
    V.Offset = Offset;
    V.Input = Input;
    P.FVariables.push_back(V);
    return static_cast<int32_t>(P.FVariables.size()) - 1;
  }

  void Layout() {
    // The first variable starts at offset 16; no variable covers the bytes before it.
    FEnd = 16;
    const TVariableType Types[] = {tyInt, tyInt64, tyBool, tyFloat, tyComplex};
    for (TVariableType T : Types) {
      const std::string N = T == tyInt ? "i" : T == tyInt64 ? "q" : T == tyBool ? "b" : T == tyFloat ? "f" : "c";
      // The Input flag keeps a variable out of the candidates for stores. Its bounded starting
      // value therefore lasts for the whole run, which is what BoundedLeaf depends on.
      for (int32_t I = 0; I < 3; ++I) Add(N + "_in" + std::to_string(I), pvScalar, T, 1, true);
      for (int32_t I = 0; I < 4; ++I) Add(N + std::to_string(I), pvScalar, T, 1, false);
    }
    // Marked as inputs so that a random store cannot hit them. Just SetLoopVariable and Increment
    // write them, which keeps the number of passes of a loop bounded; expressions may still read
    // them.
    for (int32_t I = 0; I < LoopNesting; ++I) FLoopVariables[I] = Add("loop" + std::to_string(I), pvScalar, tyInt, 1, true);
    // The two arrays of a pair need the same type and length, since Copy takes the length from the
    // source and writes that much to the other.
    FIntArray[0] = Add("ai", pvStaticArray, tyInt, 6, false);
    FIntArray[1] = Add("ai2", pvStaticArray, tyInt, 6, false);
    Add("aq", pvStaticArray, tyInt64, 3, false);
    Add("ab", pvStaticArray, tyBool, 5, false);
    FFloatArray[0] = Add("af", pvStaticArray, tyFloat, 5, false);
    FFloatArray[1] = Add("af2", pvStaticArray, tyFloat, 5, false);
    FComplexArray[0] = Add("ac", pvStaticArray, tyComplex, 3, false);
    FComplexArray[1] = Add("ac2", pvStaticArray, tyComplex, 3, false);
    Add("di", pvDynamicArray, tyInt, Between(1, 6), false);
    Add("df", pvDynamicArray, tyFloat, Between(1, 6), false);
    const int32_t Pointer = Add("pf", pvPointer, tyFloat, 5, false);
    // The pointer has no data of its own: it refers to the second float array by index, and its
    // count of 5 must equal the length of that array.
    P.FVariables[static_cast<size_t>(Pointer)].Target = FFloatArray[1];
    const bool Double = P.FConfiguration->GetPrecision() == fpDouble;
    const int64_t Fields = static_cast<int64_t>(sizeof(TCommonFractalVars));
    // The precision-dependent fields follow the common ones in memory, and their offsets differ
    // between the two formats. The offset is chosen once here, so the rest of the builder needs no
    // knowledge of the precision.
    auto FieldOffset = [&](size_t DoubleOffset, size_t ExtendedOffset) {
      return Fields + static_cast<int64_t>(Double ? DoubleOffset : ExtendedOffset);
    };
    using TDoubleFields = TPrecisionFractalFields<double, TDoubleComplex>;
    using TExtendedFields = TPrecisionFractalFields<long double, TExtendedComplex>;
    AddField("PixelX", tyInt, offsetof(TCommonFractalVars, PixelX), true);
    AddField("IterationCount", tyInt, offsetof(TCommonFractalVars, IterationCount), false);
    AddField("Pixel", tyComplex, FieldOffset(offsetof(TDoubleFields, Pixel), offsetof(TExtendedFields, Pixel)), true);
    AddField("Z", tyComplex, FieldOffset(offsetof(TDoubleFields, Z), offsetof(TExtendedFields, Z)), false);
    AddField("IndexValue", tyFloat,
             FieldOffset(offsetof(TDoubleFields, IndexValue), offsetof(TExtendedFields, IndexValue)), false);
    // Covers the instance data alone; this is the number of bytes that InitializeData copies into
    // the block it is given.
    P.FDataSize = RoundUp(FEnd, 16);
    InitialValues();
  }

  void InitialValues() {
    Initial.assign(static_cast<size_t>(P.FDataSize), 0);
    DynamicInitial.assign(P.FVariables.size(), {});
    for (size_t I = 0; I < P.FVariables.size(); ++I) {
      const TProgramVariable& V = P.FVariables[I];
      // A pointer gets its value in InitializeData, where the address of the instance is known.
      // Its entry in DynamicInitial stays empty.
      if (V.Kind == pvPointer) continue;
      const int32_t Size = GetTypeSize(P.FConfiguration, V.Type);
      std::vector<uint8_t> Bytes(static_cast<size_t>(Size) * static_cast<size_t>(V.Count), 0);
      // A prefix test on the name. The counters begin at zero rather than at a random int,
      // although a loop sets its own counter again before it starts.
      const bool Loop = V.Name.rfind("loop", 0) == 0;
      for (int32_t E = 0; E < V.Count; ++E) {
        uint8_t* At = Bytes.data() + static_cast<size_t>(E) * static_cast<size_t>(Size);
        switch (V.Type) {
          case tyInt: {
            const auto X = static_cast<int32_t>(Loop ? 0 : RandomInt());
            std::memcpy(At, &X, 4);
            break;
          }
          case tyInt64: {
            const int64_t X = RandomInt64();
            std::memcpy(At, &X, 8);
            break;
          }
          case tyBool:
            At[0] = Chance(0.5) ? 1 : 0;
            break;
          case tyFloat:
            // Inputs take the narrow range from -1.9 to 1.9 and other variables the wide one, so a
            // function argument read from an input stays bounded while ordinary arithmetic meets
            // large values.
            WriteReal(V.Input ? InputReal() : RandomReal(), At);
            break;
          case tyComplex:
            WriteReal(V.Input ? InputReal() : RandomReal(), At);
            WriteReal(V.Input ? InputReal() : RandomReal(), At + FValueSize);
            break;
          default:
            break;
        }
      }
      // Follows the same split that InitializeData, Set and GetDataListing use. A new kind of
      // storage has to be added in each of these places.
      if (V.Segment == msFractalVars || V.Kind == pvDynamicArray)
        DynamicInitial[I] = Bytes;
      else
        std::memcpy(Initial.data() + V.Offset, Bytes.data(), Bytes.size());
    }
  }

  void WriteReal(long double Value, uint8_t* At) const { WriteProgramReal(*P.FConfiguration, Value, At); }

  const TProgramVariable& Var(int32_t Index) const { return P.FVariables[static_cast<size_t>(Index)]; }

  // A variable of Type: Writable ones only for stores.
  int32_t PickVariable(TVariableType Type, bool Writable, bool AllowArrays) {
    // Collects the matching variables and draws one evenly. A pointer can be read through but is
    // not offered for stores. The result -1 means no match, which the callers do not test: Layout
    // gives each type they ask for at least four writable scalars, and those four must stay.
    std::vector<int32_t> Candidates;
    for (size_t I = 0; I < P.FVariables.size(); ++I) {
      const TProgramVariable& V = P.FVariables[I];
      if (V.Type != Type || (Writable && V.Input) || (Writable && V.Kind == pvPointer)) continue;
      if (!AllowArrays && V.Kind != pvScalar) continue;
      Candidates.push_back(static_cast<int32_t>(I));
    }
    if (Candidates.empty()) return -1;
    return Candidates[static_cast<size_t>(Between(0, static_cast<int32_t>(Candidates.size()) - 1))];
  }

  // ---- Emission helpers ----
  void Mark() { L.EmitStatement(TCodePosition{++FLine, 1}); }

  void PushConstant(TVariableType Type, long double Re, long double Im = 0) {
    // The program owns the buffer, because the instruction holds its bare address. Growing
    // FConstants moves the owning pointers but not the buffers, so earlier addresses remain valid.
    // There is room for two parts, and Im is ignored for a float.
    P.FConstants.emplace_back(new long double[2]());
    auto* At = reinterpret_cast<uint8_t*>(P.FConstants.back().get());
    WriteReal(Re, At);
    if (Type == tyComplex) WriteReal(Im, At + FValueSize);
    L.EmitPush(Type, MakeGlobalLocation(At));
  }

  void PushTerminated() {
    L.EmitPush(tyBool, MakeLocation(offsetof(TCommonFractalVars, Terminated), msFractalVars));
  }

  // An element index as the byte-code generator computes it; its type.
  TVariableType Index(int32_t Depth) {
    // One index in five has 64 bits: an int expression plus a constant from -3 to 12. Index values
    // are not kept within the array, so Access emits a bounds check before it uses one.
    if (Chance(0.2)) {
      if (MixIntegerWidths) Expr(tyInt, 1);
      L.EmitPushInt(Between(-3, 12), tyInt64);
      if (MixIntegerWidths) L.EmitBinaryOperator(boAdd, tyInt64, tyInt, tyInt64);
      return tyInt64;
    }
    Expr(tyInt, Depth);
    return tyInt;
  }

  // Scales the index on top to bytes.
  void Scale(TVariableType IndexType, int32_t Size) {
    // Runs after the bounds check, since the check counts elements and the memory operation needs
    // bytes: index 3 of an 8-byte type becomes 24. Elements of one byte need no multiplication.
    if (Size <= 1) return;
    L.EmitPushInt(Size, IndexType);
    L.EmitBinaryOperator(boMultiply, IndexType, IndexType, IndexType);
  }

  // The memory operation on Variable (an element of an array chosen at
  // random); for a store the value is already on the stack.
  void Access(int32_t Index_, TByteCodeMemOp MemOp) {
    // Emits the address parts above whatever is on the stack. For a store or a save the value
    // therefore has to be computed first, and it ends up below the address and the index.
    const TProgramVariable V = Var(Index_);
    const int32_t Size = GetTypeSize(P.FConfiguration, V.Type);
    const TCodePosition Position{FLine, 5};
    switch (V.Kind) {
      case pvScalar:
        // Now and then reads a scalar through its address, so that indirect reads also occur for
        // plain variables. The choice is limited to pushes.
        if (MemOp == moPush && V.Segment == msInstanceData && Chance(0.1)) {
          L.EmitMemOp(moPushRef, tyPointer, MakeLocation(V.Offset, msInstanceData));
          L.EmitPush(V.Type, MakeLocation(0, msIndirect));
          return;
        }
        L.EmitMemOp(MemOp, V.Type, MakeLocation(V.Offset, V.Segment));
        return;
      case pvStaticArray: {
        // A constant element needs neither index nor check, because it is drawn within the array.
        // Element 2 of the int64 array lies 16 bytes after the start of the array.
        if (Chance(0.3)) {
          L.EmitMemOp(MemOp, V.Type, MakeLocation(V.Offset + int64_t{Size} * Between(0, V.Count - 1), msInstanceData));
          return;
        }
        const TVariableType IndexType = Index(2);
        L.EmitCheckArrayBounds(V.Count, Position, false);
        Scale(IndexType, Size);
        L.EmitMemOp(MemOp, V.Type, MakeLocation(V.Offset, msInstanceData, {maIndexed}));
        return;
      }
      case pvDynamicArray: {
        // The base address goes on the stack before the index, which leaves the index on top for
        // the check and for scaling. LocationOperands counts these two values for an indexed
        // indirect location.
        L.EmitPush(tyPointer, MakeLocation(V.Offset, msInstanceData));
        const TVariableType IndexType = Index(1);
        // Passes -1 where the kinds with a fixed number of elements pass V.Count.
        L.EmitCheckArrayBounds(-1, Position, false);
        Scale(IndexType, Size);
        L.EmitMemOp(MemOp, V.Type, MakeLocation(0, msIndirect, {maIndexed}));
        return;
      }
      case pvPointer: {
        L.EmitPush(tyPointer, MakeLocation(V.Offset, msInstanceData));
        // With a constant element the location carries the offset, so the address from the slot is
        // the one operand that the operation takes from the stack.
        if (Chance(0.5)) {
          L.EmitMemOp(MemOp, V.Type, MakeLocation(int64_t{Size} * Between(0, V.Count - 1), msIndirect));
          return;
        }
        const TVariableType IndexType = Index(1);
        L.EmitCheckArrayBounds(V.Count, Position, false);
        Scale(IndexType, Size);
        L.EmitMemOp(MemOp, V.Type, MakeLocation(0, msIndirect, {maIndexed}));
        return;
      }
    }
  }

  // Takes the value on top of the stack. Despite the name, the target can also be an element of a
  // static or dynamic array.
  void StoreScalar(TVariableType Type) {
    const int32_t Target = PickVariable(Type, true, true);
    Access(Target, moPop);
  }

  // ---- Expressions ----
  void Leaf(TVariableType Type) {
    // Ints become immediates in three of ten cases and reals constants in two of ten; the
    // remaining draws read a variable or an array element. An element read may compute its index
    // with Expr again, so a leaf can be longer than one instruction.
    const int32_t Choice = Between(0, 9);
    switch (Type) {
      case tyInt:
        if (Choice < 3) {
          L.EmitPushInt(RandomInt(), tyInt);
          return;
        }
        break;
      case tyInt64:
        if (Choice < 3) {
          L.EmitPushInt(RandomInt64(), tyInt64);
          return;
        }
        break;
      case tyBool:
        if (Choice < 2) {
          L.EmitPushBool(Chance(0.5));
          return;
        }
        break;
      case tyFloat:
        if (Choice < 2) {
          PushConstant(tyFloat, RandomReal());
          return;
        }
        if (Choice == 2) {
          // A part of a complex variable read directly, as fnReal and fnImag
          // of a variable are.
          const int32_t C = PickVariable(tyComplex, false, false);
          const TProgramVariable& V = Var(C);
          L.EmitPush(tyFloat, MakeLocation(V.Offset + (Chance(0.5) ? FValueSize : 0), V.Segment));
          return;
        }
        break;
      case tyComplex:
        if (Choice < 2) {
          PushConstant(tyComplex, RandomReal(), RandomReal());
          return;
        }
        break;
      default:
        break;
    }
    Access(PickVariable(Type, false, true), moPush);
  }

  // A bounded real (an input or a small constant): the argument of a
  // transcendental function.
  void BoundedLeaf(TVariableType Type) {
    if (Chance(0.3)) {
      PushConstant(Type, InputReal(), InputReal());
      return;
    }
    // Restricted to inputs in the instance data. Pixel is an input too but lies in the other
    // segment, so it is not drawn here.
    std::vector<int32_t> Inputs;
    for (size_t I = 0; I < P.FVariables.size(); ++I)
      if (P.FVariables[I].Type == Type && P.FVariables[I].Input && P.FVariables[I].Segment == msInstanceData)
        Inputs.push_back(static_cast<int32_t>(I));
    Access(Inputs[static_cast<size_t>(Between(0, static_cast<int32_t>(Inputs.size()) - 1))], moPush);
  }

  void Binary(TBinaryOperator Operator, TVariableType Left, TVariableType Right, int32_t Depth) {
    // The right operand is emitted first, which leaves the left one on top. For a - b the code
    // reads: b, a, subtract. Each place that emits an operator by hand follows this order, and
    // ShapeOf takes the operands off in it.
    Expr(Right, Depth - 1);
    Expr(Left, Depth - 1);
    // x * x of int64 values stays a multiplication: the list's peephole would
    // make it a square, which int64 values do not have.
    if (Operator == boMultiply && (Left == tyInt64 || Right == tyInt64))
      L.Add(bcoBinaryOperator).BinaryOperator = boMultiply;
    else
      L.EmitBinaryOperator(Operator, Left, Right, Left);
  }

  // select(condition, a, b): the chosen value travels to the end label.
  void Select(TVariableType Type, int32_t Depth) {
    // A false condition jumps to F, a true one runs on into the first branch. Both branches leave
    // one value of Type and meet at E, so the stack has the same depth and type there whichever
    // way was taken.
    const int32_t T = L.NewLabel(), F = L.NewLabel(), E = L.NewLabel();
    Expr(tyBool, Depth - 1);
    L.EmitConditionalJump(NoLabel, F);
    L.EmitLabel(T);
    Expr(Type, Depth - 1);
    L.EmitJump(E);
    L.EmitLabel(F);
    Expr(Type, Depth - 1);
    L.EmitLabel(E);
  }

  void Expr(TVariableType Type, int32_t Depth) {
    // Operators pass on Depth - 1, so the nesting of operators ends at zero, and one call in five
    // stops early. The depth does not limit the index of an array element, which Access starts
    // afresh with a depth of 1 or 2.
    if (Depth <= 0 || Chance(0.2)) {
      Leaf(Type);
      return;
    }
    switch (Type) {
      case tyInt: IntExpr(Depth); return;
      case tyInt64: Int64Expr(Depth); return;
      case tyBool: BoolExpr(Depth); return;
      case tyFloat: FloatExpr(Depth); return;
      case tyComplex: ComplexExpr(Depth); return;
      default: Leaf(Type);
    }
  }

  void IntExpr(int32_t Depth) {
    // Draws without a case of their own, and the rounding case in the integer family, break out of
    // the switch to the addition at the end. Additions are therefore the most frequent result.
    switch (Between(0, 11)) {
      case 0:
      case 1:
      case 2: {
        const TBinaryOperator Operators[] = {boAdd, boSubtract, boMultiply};
        Binary(Pick(Operators), tyInt, tyInt, Depth);
        return;
      }
      case 3:
        // By an immediate power of two (inline), or by anything.
        if (Chance(0.6))
          L.EmitPushInt(int64_t{1} << Between(0, 12), tyInt);
        else
          Expr(tyInt, Depth - 1);
        // The divisor is already on the stack, so the dividend goes on top as the left operand.
        // The immediate divisors run from 1 to 4096.
        Expr(tyInt, Depth - 1);
        L.EmitBinaryOperator(boModulus, tyInt, tyInt, tyInt);
        return;
      case 4:
        Expr(tyInt, Depth - 1);
        L.EmitUnaryOperator(uoNegate, tyInt, tyInt);
        return;
      case 5: {
        const TUserFunction Functions[] = {fnSqr, fnAbs, fnMul2, fnRandom};
        Expr(tyInt, Depth - 1);
        L.EmitFunction(Pick(Functions), 1, tyInt, tyInt);
        return;
      }
      case 6:
        // One of the places where a bool value turns into an int, so that int arithmetic also
        // depends on comparisons.
        Expr(tyBool, Depth - 1);
        L.EmitFunction(fnToInt, 1, tyBool, tyInt);
        return;
      case 7:
        if (Reals()) {
          const TUserFunction Functions[] = {fnRound, fnFloor, fnCeil, fnTrunc};
          Expr(tyFloat, Depth - 1);
          L.EmitFunction(Pick(Functions), 1, tyFloat, tyInt);
          return;
        }
        break;
      case 8:
        Select(tyInt, Depth);
        return;
      default:
        break;
    }
    Binary(boAdd, tyInt, tyInt, Depth);
  }

  void Int64Expr(int32_t Depth) {
    switch (Between(0, 5)) {
      case 0: {
        const TBinaryOperator Operators[] = {boAdd, boSubtract, boMultiply};
        const TBinaryOperator Operator = Pick(Operators);
        // Half of these operations mix the widths, and the draw below decides which side is the
        // int. The result is int64 either way, in line with BinaryResult.
        const TVariableType Other = MixIntegerWidths && Chance(0.5) ? tyInt : tyInt64;
        if (Chance(0.5))
          Binary(Operator, tyInt64, Other, Depth);
        else
          Binary(Operator, Other, tyInt64, Depth);
        return;
      }
      case 1:
        // Bit 62 is the highest one that leaves a signed 64-bit number positive, which bounds the
        // shift.
        L.EmitPushInt(int64_t{1} << Between(0, 62), tyInt64);
        Expr(tyInt64, Depth - 1);
        L.EmitBinaryOperator(boModulus, tyInt64, tyInt64, tyInt64);
        return;
      case 2:
        Expr(tyInt64, Depth - 1);
        L.EmitUnaryOperator(uoNegate, tyInt64, tyInt64);
        return;
      case 3:
        Select(tyInt64, Depth);
        return;
      default:
        Binary(boAdd, tyInt64, tyInt64, Depth);
    }
  }

  void Compare(int32_t Depth) {
    const TBinaryOperator Orderings[] = {boBoolEqual, boBoolNotEqual, boBoolLess,
                                         boBoolLessEqual, boBoolMore, boBoolMoreEqual};
    // Without reals the range ends at 3, which leaves out the float and complex comparisons. Bool
    // and complex operands are compared for equality alone, as an order is not defined for complex
    // numbers.
    switch (Between(0, Reals() ? 5 : 3)) {
      case 0:
      case 1:
        Binary(Pick(Orderings), tyInt, tyInt, Depth);
        return;
      case 2:
        if (!MixIntegerWidths)
          Binary(Pick(Orderings), tyInt64, tyInt64, Depth);
        else if (Chance(0.5))
          Binary(Pick(Orderings), tyInt64, Chance(0.5) ? tyInt : tyInt64, Depth);
        else
          Binary(Pick(Orderings), tyInt, tyInt64, Depth);
        return;
      case 3:
        Binary(Chance(0.5) ? boBoolEqual : boBoolNotEqual, tyBool, tyBool, Depth);
        return;
      case 4:
        Binary(Pick(Orderings), tyFloat, tyFloat, Depth);
        return;
      default:
        Binary(Chance(0.5) ? boBoolEqual : boBoolNotEqual, tyComplex, tyComplex, Depth);
    }
  }

  void BoolExpr(int32_t Depth) {
    switch (Between(0, 7)) {
      case 0:
      case 1:
      case 2:
        Compare(Depth);
        return;
      case 3:
        Binary(Chance(0.5) ? boBoolAnd : boBoolOr, tyBool, tyBool, Depth);
        return;
      case 4:
        Expr(tyBool, Depth - 1);
        L.EmitUnaryOperator(uoBoolNot, tyBool, tyBool);
        return;
      case 5: {
        // a && b (or a || b) completed to a value.
        const bool And = Chance(0.5);
        // For "and", a false left side jumps to Own, which pushes false; for "or", a true left
        // side jumps there and pushes true. Otherwise the right side is evaluated and its value is
        // the result. Both ways reach E with a single bool on the stack.
        const int32_t A = L.NewLabel(), Own = L.NewLabel(), E = L.NewLabel();
        Expr(tyBool, Depth - 1);
        if (And)
          L.EmitConditionalJump(NoLabel, Own);
        else
          L.EmitConditionalJump(Own, NoLabel);
        L.EmitLabel(A);
        Expr(tyBool, Depth - 1);
        L.EmitJump(E);
        L.EmitLabel(Own);
        L.EmitPushBool(!And);
        L.EmitLabel(E);
        return;
      }
      case 6:
        // The tests for NaN and infinity belong to the general family; the other families get a
        // selection from the same draw.
        if (General()) {
          Expr(tyFloat, Depth - 1);
          L.EmitFunction(Chance(0.5) ? fnIsNaN : fnIsInf, 1, tyFloat, tyBool);
          return;
        }
        Select(tyBool, Depth);
        return;
      default:
        Select(tyBool, Depth);
    }
  }

  void FloatExpr(int32_t Depth) {
    // Keeps real arithmetic out of the integer family even when a caller asks for a float: it gets
    // a constant or a stored value.
    if (!Reals()) {
      Leaf(tyFloat);
      return;
    }
    // The cases from 9 on need the general family. A case moved across this border changes which
    // programs the narrower real family can contain, and the upper limits must grow with the list
    // of cases.
    const int32_t Choice = Between(0, General() ? 13 : 8);
    switch (Choice) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const TBinaryOperator Operators[] = {boAdd, boSubtract, boMultiply, boDivide};
        Binary(Pick(Operators), tyFloat, tyFloat, Depth);
        return;
      }
      case 4:
        Expr(tyFloat, Depth - 1);
        L.EmitUnaryOperator(uoNegate, tyFloat, tyFloat);
        return;
      case 5:
      case 6: {
        const TUserFunction Functions[] = {fnSqr, fnSqrt, fnAbs, fnMul2, fnPow3, fnPow4, fnRecip};
        Expr(tyFloat, Depth - 1);
        L.EmitFunction(Pick(Functions), 1, tyFloat, tyFloat);
        return;
      }
      case 7: {
        const TUserFunction Functions[] = {fnReal, fnImag, fnCAbs};
        Expr(tyComplex, Depth - 1);
        if (Chance(0.3))
          L.EmitUnaryOperator(uoSqrMod, tyComplex, tyFloat);
        else
          L.EmitFunction(Pick(Functions), 1, tyComplex, tyFloat);
        return;
      }
      case 8:
        // An SSE2 chain that stays in registers: ((a op b) op c) ...
        Binary(Chance(0.5) ? boAdd : boMultiply, tyFloat, tyFloat, Depth);
        return;
      case 9:
        BoundedLeaf(tyFloat);
        L.EmitFunction(Pick(Transcendental), 1, tyFloat, tyFloat);
        return;
      case 10:
        // The power takes bounded operands, whereas the modulus accepts full expressions of any
        // size.
        if (Chance(0.5)) {
          BoundedLeaf(tyFloat);
          BoundedLeaf(tyFloat);
          L.EmitBinaryOperator(boPower, tyFloat, tyFloat, tyFloat);
        } else {
          Binary(boModulus, tyFloat, tyFloat, Depth);
        }
        return;
      case 11:
        Expr(Chance(0.5) ? tyInt : tyBool, Depth - 1);
        L.EmitFunction(fnToFloat, 1, tyInt, tyFloat);
        return;
      case 12:
        BoundedLeaf(tyComplex);
        L.EmitFunction(fnArcTan2, 1, tyComplex, tyFloat);
        return;
      default:
        Select(tyFloat, Depth);
    }
  }

  void ComplexExpr(int32_t Depth) {
    if (!Reals()) {
      Leaf(tyComplex);
      return;
    }
    // Split like the draw in FloatExpr: up to 8 for the families with reals, the rest for the
    // general one. The selection is the default, so it is likewise reached just by the general
    // family.
    const int32_t Choice = Between(0, General() ? 13 : 8);
    switch (Choice) {
      case 0:
      case 1:
      case 2: {
        const TBinaryOperator Operators[] = {boAdd, boSubtract, boMultiply, boDivide};
        Binary(Pick(Operators), tyComplex, tyComplex, Depth);
        return;
      }
      case 3: {
        const TBinaryOperator Operators[] = {boAdd, boSubtract, boMultiply, boDivide};
        Binary(Pick(Operators), tyComplex, tyFloat, Depth);
        return;
      }
      case 4: {
        const TBinaryOperator Operators[] = {boAdd, boSubtract, boMultiply};
        // The complex operand goes first and the float lands on top, which makes the float the
        // left side. This is the mirror image of the case above, without division.
        Expr(tyComplex, Depth - 1);
        Expr(tyFloat, Depth - 1);
        L.EmitBinaryOperator(Pick(Operators), tyFloat, tyComplex, tyComplex);
        return;
      }
      case 5:
        Expr(tyComplex, Depth - 1);
        L.EmitUnaryOperator(uoNegate, tyComplex, tyComplex);
        return;
      case 6: {
        const TUserFunction Functions[] = {fnSqr, fnMul2, fnMul_i, fnMul_mi, fnConj, fnFlip,
                                           fnAbs, fnPow3, fnPow4, fnCAbs_User, fnZero};
        Expr(tyComplex, Depth - 1);
        L.EmitFunction(Pick(Functions), 1, tyComplex, tyComplex);
        return;
      }
      case 7:
        Expr(tyFloat, Depth - 1);
        L.EmitFunction(Chance(0.5) ? fnMul_i : fnMul_mi, 1, tyFloat, tyComplex);
        return;
      case 8:
        Binary(boMultiply, tyComplex, tyComplex, Depth);
        return;
      case 9: {
        const TUserFunction Functions[] = {fnRecip, fnFloor, fnCeil, fnTrunc, fnRound};
        Expr(tyComplex, Depth - 1);
        L.EmitFunction(Pick(Functions), 1, tyComplex, tyComplex);
        return;
      }
      case 10:
        BoundedLeaf(tyComplex);
        if (Chance(0.2)) {
          BoundedLeaf(tyComplex);
          L.EmitBinaryOperator(boPower, tyComplex, tyComplex, tyComplex);
        } else {
          const TUserFunction Functions[] = {fnSin, fnCos, fnTan, fnSinHyp, fnCosHyp, fnTanHyp, fnArcTan,
                                             fnArcSin, fnArcCos, fnArcSinHyp, fnCoTan, fnSqrt, fnLog, fnExp};
          L.EmitFunction(Pick(Functions), 1, tyComplex, tyComplex);
        }
        return;
      case 11: {
        // The braced list binds to the array parameter of Pick, so the template deduces three
        // items and draws one of them.
        const TVariableType From = Pick({tyFloat, tyInt, tyBool});
        Expr(From, Depth - 1);
        L.EmitFunction(fnToComplex, 1, From, tyComplex);
        return;
      }
      default:
        Select(tyComplex, Depth);
    }
  }

  // Repeated entries are weights: with reals, float and complex have a chance of two in seven
  // each, and int, int64 and bool one in seven.
  TVariableType RandomType() {
    if (!Reals()) {
      const TVariableType Types[] = {tyInt, tyInt, tyInt64, tyBool};
      return Pick(Types);
    }
    const TVariableType Types[] = {tyInt, tyInt64, tyBool, tyFloat, tyFloat, tyComplex, tyComplex};
    return Pick(Types);
  }

  // Count computed values live at once, then folded into one.
  void Wide(TVariableType Type, int32_t Count) {
    // Calls the generators directly rather than Expr, whose early exit could return a bare leaf.
    // Nothing is combined until the last value is on the stack.
    for (int32_t I = 0; I < Count; ++I) {
      if (Type == tyInt)
        IntExpr(1);
      else if (Type == tyFloat)
        FloatExpr(1);
      else
        ComplexExpr(1);
    }
    // Count values need Count - 1 operators. With three values, the two on top are combined first
    // and that result is then combined with the lowest one, leaving a single value to store.
    for (int32_t I = 1; I < Count; ++I) {
      const TBinaryOperator Operators[] = {boAdd, boSubtract, boMultiply};
      L.EmitBinaryOperator(Pick(Operators), Type, Type, Type);
    }
  }

  // ---- Statements ----
  void Block(int32_t Depth) {
    // A block may be empty. When the caller fixes the number of statements the blocks shrink to
    // one at most, so the size of the program stays near the requested one.
    const int32_t Count = Between(0, FSize.Statements > 0 ? 1 : 3);
    for (int32_t I = 0; I < Count; ++I) Statement(Depth);
  }

  // A condition for a jump; sometimes a && b whose left part jumps to False
  // itself.
  void Condition(int32_t False) {
    // The early jump takes its bool off the stack, so False is reached with the same depth from
    // here as from the jump that the caller emits for the second part. The caller also has to
    // place the label.
    if (Chance(0.2)) {
      const int32_t A = L.NewLabel();
      Expr(tyBool, 2);
      L.EmitConditionalJump(NoLabel, False);
      L.EmitLabel(A);
    }
    Expr(tyBool, 3);
  }

  void Statement(int32_t Depth) {
    Mark();
    const int32_t Choice = Between(0, 19);
    const int32_t ExprDepth = Between(1, MaxDepth());
    // From depth 4 on only plain stores are made, which ends the recursion between Statement and
    // Block.
    if (Choice < 8 || Depth >= 4) {
      const TVariableType Type = RandomType();
      Expr(Type, ExprDepth);
      if (Chance(0.15)) {
        // Saving keeps the value on the stack, so something still has to take it off: either a
        // removal or a second store. Without one of the two the statement would leave the stack
        // deeper than before.
        Access(PickVariable(Type, true, true), moSaveTop);
        if (Chance(0.5))
          L.EmitRemove(Type);
        else
          StoreScalar(Type);
      } else {
        StoreScalar(Type);
      }
      return;
    }
    switch (Choice) {
      case 8:
      case 9:
      case 10: {
        // A plain condition with an optional else part. The jump to E is emitted even when the
        // else part is missing, so it may lead to a label that follows directly.
        const int32_t T = L.NewLabel(), F = L.NewLabel(), E = L.NewLabel();
        Condition(F);
        L.EmitConditionalJump(NoLabel, F);
        L.EmitLabel(T);
        Block(Depth + 1);
        L.EmitJump(E);
        L.EmitLabel(F);
        if (Chance(0.5)) Block(Depth + 1);
        L.EmitLabel(E);
        return;
      }
      case 11:
      case 12:
        // Beyond the nesting limit there is no counter left for a loop. The draw then breaks out
        // to the int expression after the switch.
        if (Depth < LoopNesting) {
          While(Depth);
          return;
        }
        break;
      case 13:
        if (Depth < LoopNesting) {
          Repeat(Depth);
          return;
        }
        break;
      case 14:
        Copy();
        return;
      case 15:
        Wide(tyInt, Between(17, 22));
        StoreScalar(tyInt);
        return;
      case 16:
        if (Reals()) {
          const TVariableType Type = Chance(0.7) ? tyFloat : tyComplex;
          Wide(Type, Between(9, 12));
          StoreScalar(Type);
          return;
        }
        break;
      case 17:
        // Three in ten of these draws emit a conditional jump to the end of the code, with an
        // empty stack; a false condition continues at F. The rest fall through to the expression
        // below.
        if (Chance(0.3)) {
          // An early end of the program.
          const int32_t T = L.NewLabel(), F = L.NewLabel();
          Expr(tyBool, 2);
          L.EmitConditionalJump(NoLabel, F);
          L.EmitLabel(T);
          L.EmitJump(EndOfCodeLabel);
          L.EmitLabel(F);
          return;
        }
        break;
      default:
        break;
    }
    // Reached by the draws that broke out of the switch. In three of ten cases the value is
    // computed and thrown away, so a program also contains work without a visible result.
    Expr(tyInt, ExprDepth);
    if (Chance(0.3)) {
      L.EmitRemove(tyInt);
      return;
    }
    StoreScalar(tyInt);
  }

  void SetLoopVariable(int32_t Variable, int32_t Value) {
    L.EmitPushInt(Value, tyInt);
    L.EmitPop(tyInt, MakeLocation(Var(Variable).Offset, msInstanceData));
  }

  void Increment(int32_t Variable) {
    const TMemoryLocation At = MakeLocation(Var(Variable).Offset, msInstanceData);
    L.EmitPushInt(1, tyInt);
    L.EmitPush(tyInt, At);
    L.EmitBinaryOperator(boAdd, tyInt, tyInt, tyInt);
    L.EmitPop(tyInt, At);
  }

  // while loop < n: the jump to the test, the body, the Terminated test, the
  // test.
  void While(int32_t Depth) {
    // The depth of the statement picks the counter and must be below LoopNesting, which Statement
    // checks before the call. Blocks inside get a greater depth and with it another counter.
    const int32_t Variable = FLoopVariables[Depth];
    const TMemoryLocation At = MakeLocation(Var(Variable).Offset, msInstanceData);
    const int32_t T = L.NewLabel(), B = L.NewLabel(), X = L.NewLabel();
    SetLoopVariable(Variable, 0);
    Mark();
    // The test stands at the bottom, so the first pass has to jump over the body. This makes zero
    // passes possible, for a limit of 0.
    L.EmitJump(T);
    L.EmitLabel(B);
    Block(Depth + 1);
    Mark();
    Increment(Variable);
    // Tested after each pass, so setting Terminated from outside leaves the loop before its limit
    // is reached.
    PushTerminated();
    L.EmitConditionalJump(X, NoLabel);
    L.EmitLabel(T);
    // The limit is pushed first and the counter on top, giving counter < limit. With a limit of 2
    // the tests see 0, 1 and 2, so the body runs twice.
    L.EmitPushInt(Between(0, 4), tyInt);
    L.EmitPush(tyInt, At);
    L.EmitBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
    // An extra condition joined by "and" can end the loop sooner but cannot prolong it, so the
    // counter still bounds the number of passes.
    if (Chance(0.3)) {
      const int32_t A = L.NewLabel();
      L.EmitConditionalJump(NoLabel, X);
      L.EmitLabel(A);
      Expr(tyBool, 2);
    }
    L.EmitConditionalJump(B, NoLabel);
    L.EmitLabel(X);
  }

  void Repeat(int32_t Depth) {
    // Uses the counter of its depth like While, but tests after the body, so the body runs at
    // least once.
    const int32_t Variable = FLoopVariables[Depth];
    const TMemoryLocation At = MakeLocation(Var(Variable).Offset, msInstanceData);
    const int32_t B = L.NewLabel(), X = L.NewLabel();
    SetLoopVariable(Variable, 0);
    L.EmitLabel(B);
    Block(Depth + 1);
    Mark();
    Increment(Variable);
    PushTerminated();
    L.EmitConditionalJump(X, NoLabel);
    // The limit starts at 1. The counter has been raised before the test: with a limit of 3 the
    // tests see 1, 2 and 3, and the third ends the loop. A false comparison jumps back to B.
    L.EmitPushInt(Between(1, 4), tyInt);
    L.EmitPush(tyInt, At);
    L.EmitBinaryOperator(boBoolMoreEqual, tyInt, tyInt, tyBool);
    L.EmitConditionalJump(NoLabel, B);
    L.EmitLabel(X);
  }

  // One static array copied onto its twin.
  void Copy() {
    const int32_t Kind = Reals() ? Between(0, 2) : 0;
    const int32_t* Pair = Kind == 0 ? FIntArray : Kind == 1 ? FFloatArray : FComplexArray;
    const bool Forward = Chance(0.5);
    // Both directions occur. The address of the source is pushed first, that of the target lies on
    // top.
    const TProgramVariable& From = Var(Pair[Forward ? 0 : 1]);
    const TProgramVariable& To = Var(Pair[Forward ? 1 : 0]);
    L.EmitMemOp(moPushRef, tyPointer, MakeLocation(From.Offset, msInstanceData));
    L.EmitMemOp(moPushRef, tyPointer, MakeLocation(To.Offset, msInstanceData));
    // The two copy instructions count differently: bytes for ints, so six ints give 24, and reals
    // for the others, so three complex numbers give 6.
    if (Kind == 0)
      L.EmitMemCopy(int64_t{4} * From.Count);
    else
      L.EmitFloatCopy(Kind == 1 ? From.Count : 2 * From.Count);
  }

  TRandomProgram& P;
  TByteCodeList& L;
  std::mt19937_64 R;
  int32_t FValueSize;
  TProgramSize FSize;
  // The next free byte of the instance data while Layout runs.
  int64_t FEnd = 0;
  // Raised by each mark, so statements carry distinct line numbers; the bounds checks that Access
  // emits repeat the number of their statement.
  int32_t FLine = 0;
  int32_t FLoopVariables[LoopNesting] = {};
  int32_t FIntArray[2] = {};
  int32_t FFloatArray[2] = {};
  int32_t FComplexArray[2] = {};
};

// The list is created in the initialiser, before the builder binds to it. The builder exists just
// for the construction; its two sets of starting bytes are moved into the program at the end.
TRandomProgram::TRandomProgram(const TFloatConfiguration* Configuration, uint64_t Seed, TProgramFamily Family,
                               TProgramSize Size)
    : FConfiguration(Configuration), FSeed(Seed), FFamily(Family), FList(std::make_unique<TByteCodeList>()) {
  if (Configuration->GetPrecision() == fpHuge) throw EInternalCompilerError("random programs need a hardware precision");
  TBuilder Builder(*this, Seed, Size);
  Builder.Build();
  FInitial = std::move(Builder.Initial);
  FOtherInitial = std::move(Builder.DynamicInitial);
  // A copy of the untouched code. KeepStatements works from it, so edits applied later do not
  // affect what it restores.
  for (int32_t I = 0; I < FList->GetCount(); ++I) FOriginal.push_back(FList->GetInstruction(I));
  FOriginalLabels = FList->GetLabelCount();
}

// Rebuilds the list from the original code and the given choice. Calls do not add up, and edits
// made with ApplyEdit are lost. Statements beyond the end of Keep stay in: with starts 0, 5 and 9,
// twelve instructions and Keep holding true and false, instructions 0 to 4 and 9 to 11 remain.
void TRandomProgram::KeepStatements(const std::vector<bool>& Keep) {
  // After clearing, as many labels as before are requested again, since the copied jumps use the
  // old label numbers. Labels of dropped statements keep their numbers too, without being placed.
  FList->Clear();
  while (FList->GetLabelCount() < FOriginalLabels) FList->NewLabel();
  const auto Count = static_cast<int32_t>(FOriginal.size());
  for (size_t S = 0; S < FStatementStarts.size(); ++S) {
    if (S < Keep.size() && !Keep[S]) continue;
    const int32_t End = S + 1 < FStatementStarts.size() ? FStatementStarts[S + 1] : Count;
    // Adds an instruction and then overwrites it whole with the saved one, which avoids the
    // emitting methods and the rewriting they may do.
    for (int32_t I = FStatementStarts[S]; I < End; ++I)
      FList->Add(FOriginal[static_cast<size_t>(I)].Operation) = FOriginal[static_cast<size_t>(I)];
  }
}

TRandomProgram::~TRandomProgram() = default;

// For pointers and dynamic arrays the base address is read from the slot in the instance data, so
// InitializeData must have filled it. The index is not compared with Count; keeping it in range is
// up to the caller.
uint8_t* TRandomProgram::ElementAddress(const TProgramVariable& Variable, int32_t Index, uint8_t* Instance,
                                        TCommonFractalVars* FractalVars) const {
  const int32_t Size = GetTypeSize(FConfiguration, Variable.Type);
  uint8_t* Base;
  if (Variable.Segment == msFractalVars)
    Base = reinterpret_cast<uint8_t*>(FractalVars) + Variable.Offset;
  else if (Variable.Kind == pvDynamicArray || Variable.Kind == pvPointer)
    std::memcpy(&Base, Instance + Variable.Offset, sizeof Base);
  else
    Base = Instance + Variable.Offset;
  return Base + static_cast<int64_t>(Size) * Index;
}

void TRandomProgram::InitializeData(uint8_t* Instance, TCommonFractalVars* FractalVars) const {
  // The whole image goes first. It holds zeros in the slots for addresses, so in the other order
  // it would wipe out the arrays and pointers set below.
  std::memcpy(Instance, FInitial.data(), FInitial.size());
  for (size_t I = 0; I < FVariables.size(); ++I) {
    const TProgramVariable& V = FVariables[I];
    const std::vector<uint8_t>& Bytes = FOtherInitial[I];
    if (V.Segment == msFractalVars) {
      std::memcpy(reinterpret_cast<uint8_t*>(FractalVars) + V.Offset, Bytes.data(), Bytes.size());
    } else if (V.Kind == pvDynamicArray) {
      // Each call makes new arrays and overwrites the old addresses. Memory that has been
      // initialised before therefore needs FinalizeData first, or the earlier arrays are lost.
      void* Data = EmptyArray;
      SetDynamicArrayLength(Data, GetElementInfo(FConfiguration, V.Type), V.Count);
      std::memcpy(Data, Bytes.data(), Bytes.size());
      std::memcpy(Instance + V.Offset, &Data, sizeof Data);
    } else if (V.Kind == pvPointer) {
      // The target lies within the same instance block. A byte copy of the block at another
      // address would still point into this one.
      uint8_t* Target = Instance + FVariables[static_cast<size_t>(V.Target)].Offset;
      std::memcpy(Instance + V.Offset, &Target, sizeof Target);
    }
  }
}

void TRandomProgram::FinalizeData(uint8_t* Instance) const {
  for (const TProgramVariable& V : FVariables) {
    if (V.Kind != pvDynamicArray || V.Segment != msInstanceData) continue;
    void* Data;
    std::memcpy(&Data, Instance + V.Offset, sizeof Data);
    // Length zero gives up the elements. The changed pointer is written back, so the slot does not
    // keep the address of released memory.
    SetDynamicArrayLength(Data, GetElementInfo(FConfiguration, V.Type), 0);
    std::memcpy(Instance + V.Offset, &Data, sizeof Data);
  }
}

long double ReadProgramReal(const TFloatConfiguration& Configuration, const uint8_t* At) {
  if (Configuration.GetPrecision() == fpDouble) {
    double D;
    std::memcpy(&D, At, sizeof D);
    return D;
  }
  // An extended number occupies 10 bytes in program memory, while a long double is larger.
  // Clearing it first gives the bytes that are not copied a fixed value. Copying bytes also avoids
  // a demand on the alignment of At.
  long double E = 0;
  std::memcpy(&E, At, 10);
  return E;
}

void WriteProgramReal(const TFloatConfiguration& Configuration, long double Value, uint8_t* At) {
  if (Configuration.GetPrecision() == fpDouble) {
    const double D = static_cast<double>(Value);
    std::memcpy(At, &D, sizeof D);
  } else {
    // Writes just the 10 bytes that carry the value and leaves those that follow untouched.
    std::memcpy(At, &Value, 10);
  }
}

std::string TRandomProgram::GetListing() const {
  std::string Text;
  for (int32_t Index = 0; Index < FList->GetCount(); ++Index) {
    const TByteCodeInstruction I = FList->GetInstruction(Index);
    std::string Line = InstructionToText(I);
    // A constant is stored as an address that means nothing to another process, so the listing
    // shows the number instead, as "=value" or "=re,im". The pointer is valid because the program
    // owns the constants.
    if (I.Operation == bcoPush && I.Location.Segment == msGlobalData) {
      // The constant's value in place of its address, as ParseProgram reads it.
      const auto* At = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(I.Location.Offset));
      auto Real = [&](int32_t Part) {
        return RealText(ReadProgramReal(*FConfiguration, At + Part * FConfiguration->GetValueSize()));
      };
      const std::string Value = I.VarType == tyComplex ? Real(0) + "," + Real(1) : Real(0);
      Line.replace(Line.find("global"), 6, "=" + Value);
    }
    // The instruction text identifies a function by number, so the name is added after a
    // semicolon, where the constructor that reads text stops. A function without a name adds an
    // empty one.
    if (I.Operation == bcoFunction) {
      const char* Name = GetBuiltInFunction(I.Func).Name;
      Line += std::string("  ; ") + (Name != nullptr ? Name : "");
    }
    Text += Line + "\n";
  }
  return Text;
}

namespace {

// Picks the wider operand type: complex before float before int64, so int plus int64 gives int64.
// The range test for comparisons depends on the comparison operators standing next to each other
// in the enumeration.
TVariableType BinaryResult(TBinaryOperator Operator, TVariableType Left, TVariableType Right) {
  if ((Operator >= boBoolEqual && Operator <= boBoolMoreEqual) || Operator == boBoolAnd || Operator == boBoolOr)
    return tyBool;
  if (Left == tyComplex || Right == tyComplex) return tyComplex;
  if (Left == tyFloat || Right == tyFloat) return tyFloat;
  if (Left == tyInt64 || Right == tyInt64) return tyInt64;
  return Left;
}

// Has to agree with the type pairs that the builder emits. Rounding shows why the argument
// matters: a float becomes an int, a complex number stays complex. A new function whose result
// differs from its argument needs a case here.
TVariableType FunctionResult(TUserFunction Function, TVariableType Argument) {
  switch (Function) {
    case fnReal:
    case fnImag:
    case fnCAbs:
    case fnArcTan2:
    case fnToFloat: return tyFloat;
    case fnIsNaN:
    case fnIsInf: return tyBool;
    case fnToInt: return tyInt;
    case fnToComplex: return tyComplex;
    case fnMul_i:
    case fnMul_mi: return tyComplex;
    case fnFloor:
    case fnCeil:
    case fnTrunc:
    case fnRound: return Argument == tyFloat ? tyInt : Argument;
    default: return Argument;
  }
}

// How many stack values the location itself takes: one for an index and one for an address, so an
// indexed indirect access takes two.
int32_t LocationOperands(const TMemoryLocation& Location) {
  return (Location.Flags.Contains(maIndexed) ? 1 : 0) + (Location.Segment == msIndirect ? 1 : 0);
}

// The value stack of a list as types, followed along the list: the depth
// before each instruction (-1 where no path reaches it) and the type on top
// after it.
struct TListShape {
  std::vector<int32_t> Depth;
  std::vector<int32_t> DepthAfter;
  std::vector<TVariableType> Top;
};

// Makes one forward pass. After a jump, instructions count as reached again only from a label that
// an earlier jump or fall-through recorded; a label whose jumps all come later leaves the code
// behind it at depth -1.
TListShape ShapeOf(const std::vector<TByteCodeInstruction>& Code, int32_t Labels) {
  TListShape Shape;
  const auto Count = static_cast<int32_t>(Code.size());
  Shape.Depth.assign(Code.size(), -1);
  Shape.DepthAfter.assign(Code.size(), -1);
  Shape.Top.assign(Code.size(), tyUnknown);
  std::vector<std::vector<TVariableType>> AtLabel(static_cast<size_t>(Labels));
  std::vector<bool> Known(static_cast<size_t>(Labels), false);
  std::vector<TVariableType> Stack;
  bool Alive = true;
  // Stops at an empty stack, so a list with too few values gives a shallow shape instead of an
  // access below the bottom.
  auto Pop = [&](int32_t N) {
    for (int32_t K = 0; K < N && !Stack.empty(); ++K) Stack.pop_back();
  };
  // Remembers the stack as it is on arrival at a label. Labels outside the table are ignored, and
  // a later arrival replaces an earlier one.
  auto Reach = [&](int32_t Label) {
    if (Label < 0 || Label >= Labels) return;
    AtLabel[static_cast<size_t>(Label)] = Stack;
    Known[static_cast<size_t>(Label)] = true;
  };
  for (int32_t P = 0; P < Count; ++P) {
    const TByteCodeInstruction& I = Code[static_cast<size_t>(P)];
    if (!Alive) {
      if (I.Operation != bcoLabel || I.Target < 0 || !Known[static_cast<size_t>(I.Target)]) continue;
      Stack = AtLabel[static_cast<size_t>(I.Target)];
      Alive = true;
    }
    Shape.Depth[static_cast<size_t>(P)] = static_cast<int32_t>(Stack.size());
    switch (I.Operation) {
      case bcoPush:
        Pop(LocationOperands(I.Location));
        Stack.push_back(I.VarType);
        break;
      case bcoPushInt: Stack.push_back(I.VarType); break;
      case bcoPushBool: Stack.push_back(tyBool); break;
      case bcoPushPointer: Stack.push_back(tyPointer); break;
      case bcoPushNull:
      case bcoPushThis: Stack.push_back(tyObject); break;
      case bcoPushRef:
        Pop(LocationOperands(I.Location));
        Stack.push_back(tyPointer);
        break;
      case bcoPop: Pop(LocationOperands(I.Location) + 1); break;
      case bcoSaveTop: Pop(LocationOperands(I.Location)); break;
      case bcoRemove: Pop(1); break;
      case bcoBinaryOperator: {
        // The left operand is on top because the builder emits it last.
        const TVariableType Left = Stack.empty() ? tyUnknown : Stack.back();
        Pop(1);
        const TVariableType Right = Stack.empty() ? tyUnknown : Stack.back();
        Pop(1);
        Stack.push_back(BinaryResult(I.BinaryOperator, Left, Right));
        break;
      }
      case bcoUnaryOperator: {
        const TVariableType Operand = Stack.empty() ? tyUnknown : Stack.back();
        Pop(1);
        Stack.push_back(I.UnaryOperator == uoSqrMod ? tyFloat : I.UnaryOperator == uoBoolNot ? tyBool : Operand);
        break;
      }
      case bcoFunction: {
        const TVariableType Argument = Stack.empty() ? tyUnknown : Stack.back();
        Pop(1);
        Stack.push_back(FunctionResult(I.Func, Argument));
        break;
      }
      case bcoJump:
        Reach(I.Target);
        Alive = false;
        break;
      case bcoConditionalJump:
        Pop(1);
        Reach(I.GetTrueTarget());
        Reach(I.GetFalseTarget());
        // With one target missing, the other outcome continues with the next instruction; with two
        // targets nothing falls through.
        Alive = I.GetTrueTarget() == NoLabel || I.GetFalseTarget() == NoLabel;
        break;
      case bcoMemCopy:
      case bcoFloatCopy: Pop(2); break;
      case bcoLabel: Reach(I.Target); break;
      default: break;
    }
    Shape.DepthAfter[static_cast<size_t>(P)] = static_cast<int32_t>(Stack.size());
    Shape.Top[static_cast<size_t>(P)] = Stack.empty() ? tyUnknown : Stack.back();
  }
  return Shape;
}

// Whether runs of instructions can be replaced as a whole: no jump into
// them from outside, none out of them.
class TJumpMap {
public:
  // Records for each label where it stands and which instructions jump to it, so a span can be
  // tested without searching the code again. The code is held by reference and must outlive the
  // map.
  TJumpMap(const std::vector<TByteCodeInstruction>& Code, int32_t Labels)
      : FCode(Code), FDefined(static_cast<size_t>(Labels), -1), FJumps(static_cast<size_t>(Labels)) {
    for (int32_t P = 0; P < static_cast<int32_t>(Code.size()); ++P) {
      const TByteCodeInstruction& I = Code[static_cast<size_t>(P)];
      if (I.Operation == bcoLabel && Valid(I.Target)) FDefined[static_cast<size_t>(I.Target)] = P;
      for (const int32_t Target : Targets(I))
        if (Valid(Target)) FJumps[static_cast<size_t>(Target)].push_back(P);
    }
  }

  // Tests the half-open span from Begin to End. It refuses when a label inside is the target of a
  // jump outside, or when a jump inside leads out. Falling in at the top and out at the end is
  // what remains.
  bool SelfContained(int32_t Begin, int32_t End) const {
    auto Within = [&](int32_t P) { return P >= Begin && P < End; };
    for (int32_t P = Begin; P < End; ++P) {
      const TByteCodeInstruction& I = FCode[static_cast<size_t>(P)];
      if (I.Operation == bcoLabel && Valid(I.Target))
        for (const int32_t From : FJumps[static_cast<size_t>(I.Target)])
          if (!Within(From)) return false;
      for (const int32_t Target : Targets(I)) {
        if (Target == NoLabel) continue;
        // A label that was never placed has position -1, which is outside each span, so a jump to
        // it also makes the span unsuitable.
        if (!Valid(Target) || !Within(FDefined[static_cast<size_t>(Target)])) return false;
      }
    }
    return true;
  }

private:
  bool Valid(int32_t Label) const { return Label >= 0 && Label < static_cast<int32_t>(FDefined.size()); }
  static std::vector<int32_t> Targets(const TByteCodeInstruction& I) {
    if (I.Operation == bcoJump) return {I.Target};
    if (I.Operation == bcoConditionalJump) return {I.GetTrueTarget(), I.GetFalseTarget()};
    return {};
  }

  const std::vector<TByteCodeInstruction>& FCode;
  std::vector<int32_t> FDefined;
  std::vector<std::vector<int32_t>> FJumps;
};

}  // namespace

// Proposes edits without changing the program. The indices refer to the code as it is now, so
// after ApplyEdit the remaining proposals are out of date and a new call is needed. Large cuts
// come first: statements, then expressions, then operators replaced by one operand, and last unary
// operations left out.
std::vector<TProgramEdit> TRandomProgram::GetEdits() const {
  const TSnapshot Code = Save();
  const auto Count = static_cast<int32_t>(Code.size());
  const TListShape Shape = ShapeOf(Code, FList->GetLabelCount());
  const TJumpMap Jumps(Code, FList->GetLabelCount());
  auto At = [&](const std::vector<int32_t>& V, int32_t P) { return V[static_cast<size_t>(P)]; };
  std::vector<TProgramEdit> Statements, Expressions, Unary;
  // Runs of statements: from one statement mark at depth 0 to a later one
  // (or the end); the longest and the shortest that can go.
  for (int32_t S = 0; S < Count; ++S) {
    // A run begins and ends at a mark with an empty stack, so removing it cannot leave a value
    // behind or take one away.
    if (Code[static_cast<size_t>(S)].Operation != bcoStatement || At(Shape.Depth, S) != 0) continue;
    std::vector<int32_t> Ends;
    for (int32_t E = S + 1; E <= Count; ++E) {
      if (E < Count && (Code[static_cast<size_t>(E)].Operation != bcoStatement || At(Shape.Depth, E) != 0)) continue;
      if (Jumps.SelfContained(S, E)) Ends.push_back(E);
    }
    if (Ends.empty()) continue;
    // From each start the longest run is offered, and the shortest too when it differs; the
    // lengths between them are left out to keep the list short.
    Statements.push_back(TProgramEdit{S, Ends.back(), {}});
    if (Ends.front() != Ends.back()) Statements.push_back(TProgramEdit{S, Ends.front(), {}});
  }
  // The input scalar of each type in the instance data.
  auto Leaf = [&](TVariableType Type) {
    TByteCodeInstruction I;
    if (Type == tyInt || Type == tyInt64) {
      I.Operation = bcoPushInt;
      I.VarType = Type;
      I.Value = 0;  // an index that needs no bounds check
      return I;
    }
    for (const TProgramVariable& V : FVariables)
      if (V.Type == Type && V.Input && V.Kind == pvScalar && V.Segment == msInstanceData) {
        I.Operation = bcoPush;
        I.VarType = Type;
        I.Location = MakeLocation(V.Offset, msInstanceData);
        return I;
      }
    // A statement mark serves as the answer for "no replacement"; the caller compares the
    // operation and then makes no edit.
    I.Operation = bcoStatement;
    return I;
  };
  // Where the expression whose value instruction E leaves on top begins
  // (-1: no self-contained one).
  std::vector<int32_t> Start(Code.size(), -1);
  for (int32_t E = 0; E < Count; ++E) {
    const int32_t After = At(Shape.DepthAfter, E);
    if (At(Shape.Depth, E) < 0 || After < 1) continue;
    // Walks back to the nearest instruction that began with this depth and forms a self-contained
    // span. For pushint, pushint, binop the depths before are 0, 1 and 2 and the depth after is 1,
    // so the target is 0 and the expression starts at the first push. A depth below the target
    // means that older values were used, which ends the search.
    const int32_t Target = After - 1;
    for (int32_t S = E; S >= 0; --S) {
      const int32_t D = At(Shape.Depth, S);
      if (D < 0) continue;
      if (D < Target) break;
      if (D != Target || !Jumps.SelfContained(S, E + 1)) continue;
      Start[static_cast<size_t>(E)] = S;
      break;
    }
  }
  // Addresses and objects are left alone, as no constant or input variable can take their place.
  auto Value = [](TVariableType Type) { return Type != tyPointer && Type != tyObject && Type != tyUnknown; };
  std::vector<TProgramEdit> Operands;
  for (int32_t E = 0; E < Count; ++E) {
    const int32_t S = At(Start, E);
    const TVariableType Type = Shape.Top[static_cast<size_t>(E)];
    if (S < 0 || !Value(Type)) continue;
    // A value made by a single instruction is already as short as its replacement would be.
    if (S < E) {
      const TByteCodeInstruction Replacement = Leaf(Type);
      if (Replacement.Operation != bcoStatement) Expressions.push_back(TProgramEdit{S, E + 1, {Replacement}});
    }
    const TByteCodeInstruction& I = Code[static_cast<size_t>(E)];
    // An operation that keeps type and depth, such as a negation, can simply be left out, and its
    // operand becomes the result.
    if ((I.Operation == bcoUnaryOperator || I.Operation == bcoFunction) && E > 0 &&
        Shape.Top[static_cast<size_t>(E - 1)] == Type && At(Shape.DepthAfter, E - 1) == At(Shape.DepthAfter, E))
      Unary.push_back(TProgramEdit{E, E + 1, {}});
    // a op b becomes a, or b, where that has the result's type.
    if (I.Operation != bcoBinaryOperator || E < 2) continue;
    // The left operand ends right before the operator and the right one ends where the left
    // begins. In the example of three instructions the left starts at 1 and the right at 0, equal
    // to the start of the whole. If the pieces do not meet exactly, no edit is made.
    const int32_t LeftStart = At(Start, E - 1);
    if (LeftStart <= S) continue;
    const int32_t RightStart = At(Start, LeftStart - 1);
    if (RightStart != S) continue;
    // The type test rules out comparisons of numbers, whose bool result neither operand can
    // replace.
    for (const auto& [From, To] : {std::pair{LeftStart, E}, std::pair{S, LeftStart}})
      if (Shape.Top[static_cast<size_t>(To - 1)] == Type)
        Operands.push_back(TProgramEdit{S, E + 1, TSnapshot(Code.begin() + From, Code.begin() + To)});
  }
  auto Longer = [](const TProgramEdit& A, const TProgramEdit& B) { return A.End - A.Begin > B.End - B.Begin; };
  // Stable sorting keeps spans of equal length in program order, so the same program yields the
  // same sequence of edits.
  std::stable_sort(Statements.begin(), Statements.end(), Longer);
  std::stable_sort(Expressions.begin(), Expressions.end(), Longer);
  std::vector<TProgramEdit> Edits = std::move(Statements);
  Edits.insert(Edits.end(), Expressions.begin(), Expressions.end());
  Edits.insert(Edits.end(), Operands.begin(), Operands.end());
  Edits.insert(Edits.end(), Unary.begin(), Unary.end());
  return Edits;
}

TRandomProgram::TSnapshot TRandomProgram::Save() const {
  TSnapshot Code;
  for (int32_t I = 0; I < FList->GetCount(); ++I) Code.push_back(FList->GetInstruction(I));
  return Code;
}

void TRandomProgram::Restore(const TSnapshot& Snapshot) {
  // Read before clearing, because the instructions of the snapshot refer to labels by their
  // present numbers.
  const int32_t Labels = FList->GetLabelCount();
  FList->Clear();
  while (FList->GetLabelCount() < Labels) FList->NewLabel();
  for (const TByteCodeInstruction& I : Snapshot) FList->Add(I.Operation) = I;
}

// The edit must come from the current state of the list, with Begin not after End and End not
// beyond the code. The original copy stays unchanged, so KeepStatements can still return to it.
void TRandomProgram::ApplyEdit(const TProgramEdit& Edit) {
  TSnapshot Code = Save();
  Code.erase(Code.begin() + Edit.Begin, Code.begin() + Edit.End);
  Code.insert(Code.begin() + Edit.Begin, Edit.Replacement.begin(), Edit.Replacement.end());
  Restore(Code);
}

// ---- Text ----

namespace {

// The value whose word in the listing (InstructionToText) is Word; -1 for
// none.
template <class TEnum>
int32_t ListingValue(const char* (*NameOf)(TEnum), const std::string& Word) {
  static_assert(sizeof(TEnum) == 1, "the enumerations of the listing are bytes");
  // Tries the 256 values of a byte and skips those whose name is "?". The counter is wider than a
  // byte, as a byte would wrap around and the loop would not end.
  for (int32_t Value = 0; Value <= UINT8_MAX; ++Value) {
    const std::string Name = NameOf(static_cast<TEnum>(Value));
    if (Name != "?" && Name == Word) return Value;
  }
  return -1;
}

// Spaces and tabs separate words, and runs of them count as one separator, so a line of blanks
// gives an empty result.
std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> Result;
  size_t At = 0;
  while (At < Line.size()) {
    while (At < Line.size() && (Line[At] == ' ' || Line[At] == '\t')) ++At;
    size_t End = At;
    while (End < Line.size() && Line[End] != ' ' && Line[End] != '\t') ++End;
    if (End > At) Result.push_back(Line.substr(At, End - At));
    At = End;
  }
  return Result;
}

}  // namespace

// Reads one instruction or "set" line per text line; text after a semicolon and blank lines are
// ignored. An error throws std::invalid_argument with the number and the wording of the line.
TRandomProgram::TRandomProgram(const TFloatConfiguration* Configuration, const std::string& Text,
                               TProgramFamily Family)
    : FConfiguration(Configuration), FSeed(0), FFamily(Family), FList(std::make_unique<TByteCodeList>()) {
  if (Configuration->GetPrecision() == fpHuge)
    throw EInternalCompilerError("random programs need a hardware precision");
  // The seed has no effect on the outcome, because BuildLayout replaces the drawn values with
  // zeros.
  TBuilder Builder(*this, 0, {});
  Builder.BuildLayout();
  FInitial = std::move(Builder.Initial);
  FOtherInitial = std::move(Builder.DynamicInitial);
  const int32_t ValueSize = Configuration->GetValueSize();
  int32_t LineNumber = 0;
  std::string Line;
  // Throws in each case, so the code behind a call may rely on the condition that was tested.
  auto Fail = [&](const std::string& Why) {
    throw std::invalid_argument("line " + std::to_string(LineNumber) + " (" + Line + "): " + Why);
  };
  auto Number = [&](const std::string& Word) {
    char* End = nullptr;
    // Whole numbers take this way as well; a long double with a 64-bit mantissa holds each int64
    // value exactly. The word must be used up to its end, so "12x" is refused.
    const long double Value = std::strtold(Word.c_str(), &End);
    if (Word.empty() || *End != '\0') Fail("not a number: " + Word);
    return Value;
  };
  auto Type = [&](const std::string& Word) {
    const int32_t T = ListingValue(&VariableTypeName, Word);
    if (T < 0) Fail("no type: " + Word);
    return static_cast<TVariableType>(T);
  };
  auto Label = [&](const std::string& Word) {
    if (Word.size() < 2 || Word[0] != 'L') Fail("no label: " + Word);
    // Creates labels until the number exists, which lets a jump name a label that is placed
    // further down: L4 in an empty list creates labels 0 to 4.
    const auto Target = static_cast<int32_t>(Number(Word.substr(1)));
    while (Target >= 0 && FList->GetLabelCount() <= Target) FList->NewLabel();
    return Target;
  };
  auto Position = [&](const std::string& Word) {
    const size_t Colon = Word.find(':');
    if (Colon == std::string::npos) Fail("no position: " + Word);
    return TCodePosition{static_cast<int32_t>(Number(Word.substr(0, Colon))),
                         static_cast<int32_t>(Number(Word.substr(Colon + 1)))};
  };
  // A location, or a constant ("=value" or "=re,im") of Of.
  auto Location = [&](const std::string& Word, TVariableType Of) {
    if (!Word.empty() && Word[0] == '=') {
      const size_t Comma = Word.find(',');
      FConstants.emplace_back(new long double[2]());
      auto* At = reinterpret_cast<uint8_t*>(FConstants.back().get());
      // For "=1.5,2" the comma is at index 4, so the first part is the three characters "1.5" and
      // the second starts at index 5. The buffer has the same form and owner as in PushConstant.
      WriteProgramReal(*Configuration, Number(Word.substr(1, Comma == std::string::npos ? std::string::npos : Comma - 1)),
                       At);
      if (Of == tyComplex) {
        if (Comma == std::string::npos) Fail("a complex constant needs two parts");
        WriteProgramReal(*Configuration, Number(Word.substr(Comma + 1)), At + ValueSize);
      }
      return MakeGlobalLocation(At);
    }
    const size_t Open = Word.find('['), Close = Word.find(']');
    if (Open == std::string::npos || Close == std::string::npos || Close < Open) Fail("no location: " + Word);
    const int32_t Segment = ListingValue(&MemorySegmentName, Word.substr(0, Open));
    // A global location is refused because its offset would be an address from another run;
    // constants have to be given by value.
    if (Segment < 0 || Segment == msGlobalData) Fail("no segment: " + Word);
    const std::string Rest = Word.substr(Close + 1);
    if (!Rest.empty() && Rest != "+idx") Fail("no location: " + Word);
    const TMemoryAccessFlags Flags = Rest.empty() ? TMemoryAccessFlags{} : TMemoryAccessFlags{maIndexed};
    return MakeLocation(static_cast<int64_t>(Number(Word.substr(Open + 1, Close - Open - 1))),
                        static_cast<TMemorySegment>(Segment), Flags);
  };
  auto Set = [&](const std::vector<std::string>& W) {
    if (W.size() < 4 || W[2] != "=") Fail("set NAME = VALUE...");
    std::string Name = W[1];
    int32_t First = 0;
    if (const size_t Open = Name.find('['); Open != std::string::npos) {
      // For "ai[2]" the bracket is at index 2 and the name has 5 characters, which leaves one
      // character for the number. Values are then stored from element 2 on.
      First = static_cast<int32_t>(Number(Name.substr(Open + 1, Name.size() - Open - 2)));
      Name = Name.substr(0, Open);
    }
    auto Found = std::find_if(FVariables.begin(), FVariables.end(),
                              [&](const TProgramVariable& V) { return V.Name == Name; });
    // A pointer cannot be set, since its content follows from its target when the data is
    // initialised.
    if (Found == FVariables.end() || Found->Kind == pvPointer) Fail("no variable: " + Name);
    TProgramVariable& V = *Found;
    const size_t Index = static_cast<size_t>(Found - FVariables.begin());
    const int32_t Size = GetTypeSize(FConfiguration, V.Type);
    const int32_t PerElement = V.Type == tyComplex ? 2 : 1;
    const auto Values = static_cast<int32_t>(W.size() - 3);
    if (Values % PerElement != 0) Fail("a complex element needs two numbers");
    const int32_t Count = Values / PerElement;
    if (V.Kind == pvDynamicArray) {
      // Just dynamic arrays can grow. If "di" is empty, setting element 2 makes the count 3, and
      // the two elements before it stay zero.
      V.Count = std::max(V.Count, First + Count);
      FOtherInitial[Index].resize(static_cast<size_t>(Size) * static_cast<size_t>(V.Count), 0);
    }
    if (First + Count > V.Count) Fail("more elements than " + Name + " has");
    for (int32_t E = 0; E < Count; ++E) {
      uint8_t* At;
      if (V.Segment == msFractalVars || V.Kind == pvDynamicArray)
        At = FOtherInitial[Index].data() + static_cast<size_t>(Size) * static_cast<size_t>(First + E);
      else
        At = FInitial.data() + V.Offset + static_cast<int64_t>(Size) * (First + E);
      for (int32_t Part = 0; Part < PerElement; ++Part) {
        // The values start at the fourth word. The second part of the second complex element is
        // word 3 + 1 * 2 + 1 = 6.
        const long double Value = Number(W[static_cast<size_t>(3 + E * PerElement + Part)]);
        if (V.Type == tyFloat || V.Type == tyComplex) {
          WriteProgramReal(*Configuration, Value, At + Part * ValueSize);
        } else {
          const auto Integer = static_cast<int64_t>(Value);
          // Copies the first 1, 4 or 8 bytes of the 64-bit number, which hold its low end on a
          // little-endian machine.
          std::memcpy(At, &Integer, static_cast<size_t>(V.Type == tyBool ? 1 : V.Type == tyInt ? 4 : 8));
        }
      }
    }
  };
  size_t At = 0;
  while (At < Text.size()) {
    size_t End = Text.find('\n', At);
    // Lets the last line do without a line break.
    if (End == std::string::npos) End = Text.size();
    Line = Text.substr(At, End - At);
    At = End + 1;
    ++LineNumber;
    const std::vector<std::string> W = Words(Line.substr(0, Line.find(';')));
    if (W.empty()) continue;
    const std::string& Op = W[0];
    auto Need = [&](size_t N) {
      // N counts the instruction word as well, hence one less in the message.
      if (W.size() != N) Fail("expected " + std::to_string(N - 1) + " operands");
    };
    if (Op == "set") {
      Set(W);
    } else if (Op == "statement") {
      Need(2);
      FList->EmitStatement(Position(W[1]));
    } else if (Op == "push" || Op == "pop" || Op == "savetop" || Op == "pushref") {
      Need(3);
      const TVariableType T = Type(W[1]);
      const TByteCodeOperation Operation = Op == "push" ? bcoPush : Op == "pop" ? bcoPop
                                           : Op == "savetop" ? bcoSaveTop : bcoPushRef;
      TByteCodeInstruction& I = FList->Add(Operation);
      I.VarType = T;
      I.Location = Location(W[2], T);
    } else if (Op == "pushint") {
      Need(3);
      FList->EmitPushInt(static_cast<int64_t>(Number(W[2])), Type(W[1]));
    } else if (Op == "pushbool") {
      Need(2);
      // A word other than "true" is read as false.
      FList->EmitPushBool(W[1] == "true");
    } else if (Op == "remove") {
      Need(1);
      FList->Add(bcoRemove);
    } else if (Op == "binop") {
      Need(2);
      const int32_t B = ListingValue(&BinaryOperatorName, W[1]);
      if (B < 0) Fail("no operator: " + W[1]);
      // Adds the operator directly instead of through EmitBinaryOperator, whose peephole could
      // replace the instruction that the listing names.
      FList->Add(bcoBinaryOperator).BinaryOperator = static_cast<TBinaryOperator>(B);
    } else if (Op == "unop") {
      Need(2);
      const int32_t U = ListingValue(&UnaryOperatorName, W[1]);
      if (U < 0) Fail("no operator: " + W[1]);
      FList->Add(bcoUnaryOperator).UnaryOperator = static_cast<TUnaryOperator>(U);
    } else if (Op == "func") {
      Need(2);
      FList->Add(bcoFunction).Func = static_cast<TUserFunction>(Number(W[1]));
    } else if (Op == "jump" || Op == "label") {
      Need(2);
      FList->Add(Op == "jump" ? bcoJump : bcoLabel).Target = Label(W[1]);
    } else if (Op == "cjump") {
      Need(3);
      TByteCodeInstruction& I = FList->Add(bcoConditionalJump);
      I.Target = Label(W[1]);
      I.FalseTarget = Label(W[2]);
    } else if (Op == "memcopy" || Op == "floatcopy") {
      Need(2);
      FList->Add(Op == "memcopy" ? bcoMemCopy : bcoFloatCopy).Value = static_cast<int64_t>(Number(W[1]));
    } else if (Op == "checkbounds") {
      if (W.size() != 3 && !(W.size() == 4 && W[3] == "report")) Fail("checkbounds COUNT LINE:COLUMN [report]");
      FList->EmitCheckArrayBounds(static_cast<int32_t>(Number(W[1])), Position(W[2]), W.size() == 4);
    } else {
      Fail("no instruction: " + Op);
    }
  }
  for (int32_t I = 0; I < FList->GetCount(); ++I) FOriginal.push_back(FList->GetInstruction(I));
  FOriginalLabels = FList->GetLabelCount();
  // Treats the code read from the text as one statement, so KeepStatements can keep or drop it as
  // a whole.
  FStatementStarts.push_back(0);
}

// Writes "set" lines that the constructor for text accepts, for the variables the code touches.
// Those left out read back as zero, or as empty for a dynamic array.
std::string TRandomProgram::GetDataListing() const {
  // The variables the instructions name, directly or through a pointer.
  std::vector<bool> Named(FVariables.size(), false);
  for (int32_t Index = 0; Index < FList->GetCount(); ++Index) {
    const TByteCodeInstruction I = FList->GetInstruction(Index);
    if (I.Operation != bcoPush && I.Operation != bcoPop && I.Operation != bcoSaveTop && I.Operation != bcoPushRef)
      continue;
    if (I.Location.Segment != msInstanceData && I.Location.Segment != msFractalVars) continue;
    for (size_t V = 0; V < FVariables.size(); ++V) {
      const TProgramVariable& Variable = FVariables[V];
      if (Variable.Segment != I.Location.Segment) continue;
      // The bytes that a location must fall into to count as this variable. An int array of 6
      // covers 24 bytes, so an access at 8 bytes past its start names it; pointers and dynamic
      // arrays cover their 8-byte slot.
      const int64_t Size = Variable.Kind == pvStaticArray || Variable.Kind == pvScalar
                               ? int64_t{GetTypeSize(FConfiguration, Variable.Type)} * Variable.Count
                               : 8;
      if (I.Location.Offset < Variable.Offset || I.Location.Offset >= Variable.Offset + Size) continue;
      Named[V] = true;
      // The pointer itself is not listed, but code that reads through it depends on the data of
      // its target, so the target is listed.
      if (Variable.Kind == pvPointer) Named[static_cast<size_t>(Variable.Target)] = true;
    }
  }
  std::string Text;
  const int32_t ValueSize = FConfiguration->GetValueSize();
  for (size_t V = 0; V < FVariables.size(); ++V) {
    const TProgramVariable& Variable = FVariables[V];
    if (!Named[V] || Variable.Kind == pvPointer || Variable.Count == 0) continue;
    const int32_t Size = GetTypeSize(FConfiguration, Variable.Type);
    const uint8_t* Data = Variable.Segment == msFractalVars || Variable.Kind == pvDynamicArray
                              ? FOtherInitial[V].data()
                              : FInitial.data() + Variable.Offset;
    std::string Line = "set " + Variable.Name + " =";
    for (int32_t E = 0; E < Variable.Count; ++E) {
      const uint8_t* At = Data + static_cast<size_t>(Size) * static_cast<size_t>(E);
      if (Variable.Type == tyFloat || Variable.Type == tyComplex) {
        // A complex element gives two numbers, real part first, which is the order and number that
        // Set expects.
        for (int32_t Part = 0; Part < (Variable.Type == tyComplex ? 2 : 1); ++Part)
          Line += " " + RealText(ReadProgramReal(*FConfiguration, At + Part * ValueSize));
      } else {
        int64_t Integer = 0;
        if (Variable.Type == tyBool) {
          Integer = At[0];
        } else if (Variable.Type == tyInt) {
          // Read as a 4-byte signed number and then widened, so a negative value keeps its sign in
          // the text.
          int32_t I;
          std::memcpy(&I, At, 4);
          Integer = I;
        } else {
          std::memcpy(&Integer, At, 8);
        }
        Line += " " + std::to_string(Integer);
      }
    }
    Text += Line + "\n";
  }
  return Text;
}
