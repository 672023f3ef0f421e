#pragma once
// Random byte-code programs for the tests of the machine-code generator: well
// formed lists as the byte-code generator makes them (operands right to left,
// if/else, while and repeat loops that test Terminated, selects and
// short-circuit conditions that carry values to labels, static and dynamic
// arrays with bounds checks, memory copies, early exits), over variables in
// the instance data and a few fields of the fractal variables. Expressions
// nest deeply and some keep more than 16 integer or more than 8 real values
// live at once. The same seed gives the same program.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompGeneral.h"

enum TProgramFamily : uint8_t {
  // Every covered type, operator and function (real results compared with a
  // tolerance).
  pfGeneral,
  // Integers, booleans and the real and complex operations that double
  // precision SSE2 code computes inline, with no value that passes through the
  // x87 stack: the generated code must give the interpreter's bits.
  pfExactSSE2,
  // Integers and booleans only.
  pfInteger
};

enum TProgramVariableKind : uint8_t {
  pvScalar,
  // Count elements at Offset.
  pvStaticArray,
  // Offset holds the element address of a dynamic array of Count elements.
  pvDynamicArray,
  // Offset holds the address of the static array Target (never written by
  // the program).
  pvPointer
};

struct TProgramVariable {
  std::string Name;
  TProgramVariableKind Kind = pvScalar;
  // The element type.
  TVariableType Type = tyInt;
  // msInstanceData or msFractalVars.
  TMemorySegment Segment = msInstanceData;
  int64_t Offset = 0;
  int32_t Count = 1;
  // Read only: the program never stores into it.
  bool Input = false;
  // pvPointer: the index of the array it points at.
  int32_t Target = -1;
};

// A real of the programs' precision (fpDouble or fpExtended) where it lies
// in memory: a double, or the ten bytes of an extended number.
long double ReadProgramReal(const TFloatConfiguration& Configuration, const uint8_t* At);
void WriteProgramReal(const TFloatConfiguration& Configuration, long double Value, uint8_t* At);

// One simplification of a program: its instructions [Begin, End) replaced.
struct TProgramEdit {
  int32_t Begin = 0;
  int32_t End = 0;
  std::vector<TByteCodeInstruction> Replacement;
};

// Limits for small programs (a failure found again in fewer instructions);
// 0: the usual random size.
struct TProgramSize {
  int32_t Statements = 0;
  int32_t Depth = 0;
};

class TRandomProgram {
public:
  // Configuration: fpDouble or fpExtended; not owned, outlives the program.
  TRandomProgram(const TFloatConfiguration* Configuration, uint64_t Seed, TProgramFamily Family,
                 TProgramSize Size = {});
  // A program read from text over the same variables: "set" lines that give
  // initial values (GetDataListing), then the instructions as GetListing
  // writes them; ";" starts a comment. Values no line sets are zero.
  // std::invalid_argument names the line that cannot be read.
  TRandomProgram(const TFloatConfiguration* Configuration, const std::string& Text, TProgramFamily Family);
  ~TRandomProgram();
  TRandomProgram(const TRandomProgram&) = delete;
  TRandomProgram& operator=(const TRandomProgram&) = delete;

  TByteCodeList& GetList() { return *FList; }
  const TByteCodeList& GetList() const { return *FList; }
  uint64_t GetSeed() const { return FSeed; }
  TProgramFamily GetFamily() const { return FFamily; }
  const std::vector<TProgramVariable>& GetVariables() const { return FVariables; }
  // Bytes of instance data the variables take, from offset 0 (the owner
  // word) on.
  int64_t GetDataSize() const { return FDataSize; }

  // Gives the variables their initial values (the same for every call):
  // Instance (GetDataSize bytes, the owner word 0) and the program's fields
  // of FractalVars; makes the dynamic arrays and points the pointers.
  void InitializeData(uint8_t* Instance, TCommonFractalVars* FractalVars) const;
  // Frees the dynamic arrays that InitializeData made.
  void FinalizeData(uint8_t* Instance) const;
  // The address of element Index of Variable in that data.
  uint8_t* ElementAddress(const TProgramVariable& Variable, int32_t Index, uint8_t* Instance,
                          TCommonFractalVars* FractalVars) const;

  // The listing, one instruction a line; constants as their values
  // ("push float =0.5", "push complex =1,-2").
  std::string GetListing() const;
  // The initial values of the variables the instructions name, as "set"
  // lines: "set f_in0 = 0.5", "set ac = 1 2 3 4 5 6" (the elements in order,
  // a complex one as two numbers); a dynamic array gets as many elements as
  // the line gives.
  std::string GetDataListing() const;

  // The program is a sequence of top-level statements, each one complete
  // with its labels. Keeps only those whose flag is set (of all the program
  // had at first): a failing program reduced to a few statements.
  int32_t GetStatementCount() const { return static_cast<int32_t>(FStatementStarts.size()); }
  void KeepStatements(const std::vector<bool>& Keep);

  // The simplifications that keep the program well formed (every label's
  // stack the same on each path to it), larger ones first: a run of whole
  // statements removed; an expression replaced by an input variable of its
  // type (0 for integers); a binary operation replaced by an operand of its
  // result's type; a unary operation that keeps its operand's type dropped.
  // A failing program is reduced by applying those that keep it failing.
  std::vector<TProgramEdit> GetEdits() const;
  void ApplyEdit(const TProgramEdit& Edit);
  // The instructions as they stand, to go back to after an edit.
  using TSnapshot = std::vector<TByteCodeInstruction>;
  TSnapshot Save() const;
  void Restore(const TSnapshot& Snapshot);

private:
  class TBuilder;

  const TFloatConfiguration* FConfiguration;
  uint64_t FSeed;
  TProgramFamily FFamily;
  std::unique_ptr<TByteCodeList> FList;
  std::vector<TProgramVariable> FVariables;
  int64_t FDataSize = 0;
  // The constants that msGlobalData locations address; 16-byte aligned.
  std::vector<std::unique_ptr<long double[]>> FConstants;
  // The initial instance data, and the initial bytes of the fields and
  // dynamic arrays by variable.
  std::vector<uint8_t> FInitial;
  std::vector<std::vector<uint8_t>> FOtherInitial;
  // The instructions as generated, and where each top-level statement
  // begins in them.
  std::vector<TByteCodeInstruction> FOriginal;
  int32_t FOriginalLabels = 0;
  std::vector<int32_t> FStatementStarts;
};
