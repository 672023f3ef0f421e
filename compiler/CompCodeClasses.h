#pragma once
// The code model shared by the front end's classes and the code generator:
// byte code (instructions over memory locations, and the list that holds the
// code of one section or function), buffers of machine code with what linking
// patches into them, the abstract platform code generator, the interfaces
// through which generators and linkers reach a back end, the base of every
// object that hands code out, and the link context that one compiler shares
// with the classes it uses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompObjects.h"
#include "general/CommonClasses.h"

class ICompilerFrontEnd;
class TConstantAllocator;
class TFloatConfiguration;
class TFormulaConstants;
class TParamList;
class TStorageAllocator;

// ---------------------------------------------------------------------------
// Byte code

// The area a memory location lies in.
enum TMemorySegment : uint8_t {
  // The data block of the formula instance, or of the current object.
  msInstanceData,
  msFractalVars,
  // The frame of the user function being generated.
  msLocalData,
  // The constant storage; the offset is the constant's absolute address.
  msGlobalData,
  // Relative to an address on the value stack.
  msIndirect
};
constexpr int32_t MemorySegmentCount = msIndirect + 1;

// maIndexed: a byte offset on the value stack is added to the address.
enum TMemoryAccessFlag : uint8_t { maIndexed };
constexpr int32_t MemoryAccessFlagCount = maIndexed + 1;
using TMemoryAccessFlags = TSet<TMemoryAccessFlag, MemoryAccessFlagCount>;

struct TMemoryLocation {
  int64_t Offset = 0;
  TMemorySegment Segment = msInstanceData;
  TMemoryAccessFlags Flags;

  friend bool operator==(const TMemoryLocation&, const TMemoryLocation&) = default;
};

TMemoryLocation MakeLocation(int64_t Offset, TMemorySegment Segment, TMemoryAccessFlags Flags = {});
// The location of an absolute address (a constant's memory).
TMemoryLocation MakeGlobalLocation(const void* Address);

enum TByteCodeOperation : uint8_t {
  bcoPush,
  bcoPushInt,
  bcoPushPointer,
  bcoPushBool,
  bcoPushString,
  bcoPushRef,
  bcoPushNull,
  bcoPushThis,
  bcoPop,
  bcoRemove,
  bcoSaveTop,
  bcoBinaryOperator,
  bcoUnaryOperator,
  bcoFunction,
  bcoJump,
  bcoConditionalJump,
  bcoMemCopy,
  bcoFloatCopy,
  bcoCheckArrayBounds,
  bcoRunTimeError,
  bcoPrintEnd,
  bcoLabel,
  bcoCall,
  bcoStatement
};
constexpr int32_t ByteCodeOperationCount = bcoStatement + 1;

// The memory operations as the generator asks for them.
enum TByteCodeMemOp : uint8_t { moPush, moPop, moSaveTop, moPushRef };

enum TByteCodeCallFlag : uint8_t { cfLoadThisPtr, cfUserConstructor, cfStatic };
constexpr int32_t ByteCodeCallFlagCount = cfStatic + 1;
using TByteCodeCallFlags = TSet<TByteCodeCallFlag, ByteCodeCallFlagCount>;

// Whether the value of an expression is used.
enum TExpressionUsage : uint8_t { euStatement, euSubExpression };

// The label that ends a list: a jump there leaves the section or function,
// carrying the return value.
constexpr int32_t EndOfCodeLabel = -2;
// No target: a conditional jump falls through on that outcome.
constexpr int32_t NoLabel = -1;

// One instruction: the operation and the operands it uses; every instruction
// has the same size. Operand fields an operation does not use keep no
// defined value. (The operands are separate fields rather than overlaid
// storage: the sets have constructors, and a list is small.)
struct TByteCodeInstruction {
  TByteCodeOperation Operation = bcoStatement;
  // bcoPush, bcoPushInt, bcoPushRef, bcoPop, bcoSaveTop.
  TVariableType VarType = tyUnknown;
  // bcoBinaryOperator.
  TBinaryOperator BinaryOperator = boNone;
  // bcoUnaryOperator.
  TUnaryOperator UnaryOperator = uoNone;
  // bcoFunction.
  TUserFunction Func = fnSin;
  // bcoRunTimeError.
  TRunTimeError Error = reNone;
  // bcoPushBool; bcoCheckArrayBounds: report the error.
  bool BoolValue = false;
  // bcoCall.
  TByteCodeCallFlags CallFlags;
  // bcoJump, bcoLabel: Target; bcoConditionalJump: TrueTarget and FalseTarget.
  int32_t Target = NoLabel;
  int32_t FalseTarget = NoLabel;
  // bcoCheckArrayBounds: the element count (-1: the dynamic array's length).
  int32_t Count = 0;
  // bcoPush, bcoPushRef, bcoPop, bcoSaveTop.
  TMemoryLocation Location;
  // bcoPushInt: the value; bcoMemCopy: bytes; bcoFloatCopy: the count,
  // sign-extended.
  int64_t Value = 0;
  // bcoPushPointer; bcoPushString: a zero-terminated text that outlives the
  // list; bcoCall: the class information of the callee.
  const void* Pointer = nullptr;
  // bcoCall.
  TFunctionDeclaration* Callee = nullptr;
  // bcoCheckArrayBounds, bcoRunTimeError, bcoPrintEnd, bcoStatement.
  TCodePosition Position;

  int32_t GetTrueTarget() const { return Target; }
  int32_t GetFalseTarget() const { return FalseTarget; }
};

// The byte code of one section or function in emission order. Reused:
// Clear keeps the capacity.
class TByteCodeList : public TObject {
public:
  TByteCodeList() = default;
  TByteCodeList(const TByteCodeList&) = delete;
  TByteCodeList& operator=(const TByteCodeList&) = delete;

  int32_t GetCount() const { return FCount; }
  int32_t GetCapacity() const { return static_cast<int32_t>(FItems.size()); }
  int32_t GetLabelCount() const { return FLabelCount; }
  int32_t GetCursor() const { return FCursor; }

  // Inserts an instruction of Operation at the cursor and answers it (valid
  // until the next insertion); the capacity doubles, at least to 256.
  TByteCodeInstruction& Add(TByteCodeOperation Operation);
  int32_t NewLabel() { return FLabelCount++; }
  // 0 <= Index <= Count.
  void SetCursor(int32_t Index);
  void CursorToEnd() { FCursor = FCount; }
  // 0 <= N <= Count.
  void Truncate(int32_t N);
  void Clear();
  TByteCodeInstruction GetInstruction(int32_t Index) const;

  void EmitPush(TVariableType Type, const TMemoryLocation& Location);
  void EmitPop(TVariableType Type, const TMemoryLocation& Location);
  void EmitMemOp(TByteCodeMemOp MemOp, TVariableType Type, const TMemoryLocation& Location);
  void EmitPushInt(int64_t Value, TVariableType Type);
  void EmitPushBool(bool Value);
  void EmitPushPointer(const void* Pointer);
  // Text must outlive the list.
  void EmitPushString(const char* Text);
  void EmitPushNull();
  void EmitPushThis();
  void EmitRemove(TVariableType Type);
  // x*x, two equal pushes before the cursor, becomes sqr(x) with one load.
  void EmitBinaryOperator(TBinaryOperator Operator, TVariableType LeftType, TVariableType RightType,
                          TVariableType ResultType);
  void EmitUnaryOperator(TUnaryOperator Operator, TVariableType OperandType, TVariableType ResultType);
  void EmitFunction(TUserFunction Function, int32_t ArgumentCount, TVariableType ArgumentType,
                    TVariableType ResultType);
  void EmitJump(int32_t Label);
  // NoLabel for either target: fall through on that outcome.
  void EmitConditionalJump(int32_t TrueLabel, int32_t FalseLabel);
  void EmitLabel(int32_t Label);
  void EmitMemCopy(int64_t Size);
  void EmitFloatCopy(int32_t Count);
  void EmitCheckArrayBounds(int32_t Count, const TCodePosition& Position, bool Report);
  void EmitRunTimeError(TRunTimeError Error, const TCodePosition& Position);
  void EmitPrintEnd(const TCodePosition& Position);
  void EmitCall(TFunctionDeclaration* Callee, const void* Owner, TByteCodeCallFlags Flags);
  void EmitStatement(const TCodePosition& Position);

private:
  int32_t FCount = 0;
  std::vector<TByteCodeInstruction> FItems;
  int32_t FLabelCount = 0;
  int32_t FCursor = 0;
};

// A listing of byte code, one instruction a line, for tests and debugging.
std::string ByteCodeToText(const TByteCodeList& List);
std::string InstructionToText(const TByteCodeInstruction& Instruction);
// The words the listing gives a type, a segment and an operator ("?" for a
// value without one); a reader of listings looks the words up here.
const char* VariableTypeName(TVariableType Type);
const char* MemorySegmentName(TMemorySegment Segment);
const char* BinaryOperatorName(TBinaryOperator Operator);
const char* UnaryOperatorName(TUnaryOperator Operator);

enum TExternalRefType : uint8_t { erFunction, erField, erGlobalFunction };

// A 32-bit field in code that linking makes reach its target.
struct TExternalRef {
  TExternalRefType RefType = erFunction;
  // Offset of the field in the code.
  int32_t Position = 0;
  // The function number for erFunction, the variable number for erField, -1
  // for erGlobalFunction.
  int32_t Index = -1;
  // erGlobalFunction: the routine called; otherwise the ICodeLinkContext that
  // resolves the reference.
  void* Target = nullptr;
};

// The references of one routine, in order of addition.
class TExternalRefList : public TObject {
public:
  int32_t GetCount() const { return FCount; }
  // The capacity doubles, at least to 256.
  void Add(const TExternalRef& Ref);
  TExternalRef GetRef(int32_t Index) const;
  void Clear() { FCount = 0; }

private:
  int32_t FCount = 0;
  std::vector<TExternalRef> FItems;
};

// An instruction of code that maps to a source position.
struct TErrorAddressData {
  int32_t CodeOffset = 0;
  // A position id of a TErrorPosList.
  int32_t PositionId = 0;
};

// In code order.
class TErrorAddressList : public TObject {
public:
  int32_t GetCount() const { return FCount; }
  // The capacity doubles, at least to 256.
  void Add(int32_t CodeOffset, int32_t PositionId);
  // Appends Other's entries with their offsets moved by Delta.
  void AddShifted(const TErrorAddressList& Other, int32_t Delta);
  // The id of the first entry at exactly CodeOffset; false (and 0) when no
  // entry carries it.
  bool FindPosition(int32_t CodeOffset, int32_t& PositionId) const;
  TErrorAddressData GetItem(int32_t Index) const;
  void Clear() { FCount = 0; }

private:
  int32_t FCount = 0;
  std::vector<TErrorAddressData> FItems;
};

// A growable block of machine code; grows in whole 4096-byte pages.
class TCodeAssembler : public TObject {
public:
  TCodeAssembler() = default;
  ~TCodeAssembler() override;
  TCodeAssembler(const TCodeAssembler&) = delete;
  TCodeAssembler& operator=(const TCodeAssembler&) = delete;

  // A new block of Size bytes (this class: from the heap).
  virtual uint8_t* AllocateBlock(int32_t Size);
  // Marks the code linked and answers it.
  virtual uint8_t* GetCode();
  virtual void FreeBlock(uint8_t* Block);
  // Size and length 0, not linked; the block stays.
  virtual void Reset();

  // Copies Len bytes to the write position (Source nil: reserves them). When
  // AllocateBlock raises, block, contents, size and capacity stay as they were.
  void Write(const void* Source, int32_t Len);
  // Moves the write position back to patch; ignored outside 0 .. Length.
  void SetPosition(int32_t P);

  int32_t GetCapacity() const { return FCapacity; }
  bool GetLinked() const { return FLinked; }
  uint8_t* GetBlock() const { return FCode; }
  int32_t GetSize() const { return FSize; }
  int32_t GetLength() const { return FLength; }

protected:
  // Hands the block over to Target (which must have none) and gives it up.
  void MoveBlockTo(TCodeAssembler& Target);
  // False while the block may not be written (executable code); Write
  // asserts it.
  virtual bool CanWrite() const { return true; }
  // Gives the block to FreeBlock. The base destructor frees it from the
  // heap: a descendant that overrides AllocateBlock calls this in its own
  // destructor, where its FreeBlock still applies.
  void FreeCode();

private:
  int32_t FCapacity = 0;
  bool FLinked = false;
  uint8_t* FCode = nullptr;
  int32_t FSize = 0;
  int32_t FLength = 0;
};

// The registers a routine changed, by number.
using TRegisterSet = TSet<uint8_t, 256>;

// The code of one routine with its error addresses and references.
class TRoutineAssembler : public TCodeAssembler {
public:
  TRoutineAssembler();
  ~TRoutineAssembler() override;

  void Reset() override;
  // A new assembler that takes over this one's code, lists and frame size
  // (write position 0); this one gives up its block and is reset. The used
  // registers stay behind and are emptied with the rest.
  virtual std::unique_ptr<TRoutineAssembler> Detach();
  // At the write position.
  void AddErrorAddress(int32_t PositionId);
  // Called right after the 32-bit field to patch was written.
  void AddExternalRef(TExternalRefType RefType, void* Target, int32_t Index);
  void MarkRegisterUsed(uint8_t Register) { FUsedRegisters.Include(Register); }

  TErrorAddressList* GetErrorAddresses() const { return FErrorAddresses.get(); }
  TExternalRefList* GetExternalRefs() const { return FExternalRefs.get(); }
  const TRegisterSet& GetUsedRegisters() const { return FUsedRegisters; }
  int32_t GetFrameSize() const { return FFrameSize; }
  void SetFrameSize(int32_t Value) { FFrameSize = Value; }
  // A boolean section's exit: the offset of the 32-bit displacement of the
  // jump taken when the section's value is false, so that a loop body can
  // send it past the code behind it; -1 when the section has no such jump
  // (its value is always true).
  int32_t GetExitJumpPosition() const { return FExitJumpPosition; }
  void SetExitJumpPosition(int32_t Value) { FExitJumpPosition = Value; }
  // A loop section that keeps values of the fractal variables in the
  // processor's loop registers: the bytes at its start that load them from
  // the record (0: the block keeps no such values). The block leaves the
  // registers equal to the record wherever it ends, so an image that can
  // prove them equal at its entry may skip those bytes.
  int32_t GetLoopRegisterLoadSize() const { return FLoopRegisterLoadSize; }
  void SetLoopRegisterLoadSize(int32_t Value) { FLoopRegisterLoadSize = Value; }

private:
  std::unique_ptr<TErrorAddressList> FErrorAddresses;
  std::unique_ptr<TExternalRefList> FExternalRefs;
  TRegisterSet FUsedRegisters;
  int32_t FFrameSize = 0;
  int32_t FExitJumpPosition = -1;
  int32_t FLoopRegisterLoadSize = 0;
};

// The code generator of one processor.
class TPlatformCodeGenerator : public TObject {
public:
  // None of them is owned.
  // Option: the code-generation option of the link context.
  TPlatformCodeGenerator(TFloatConfiguration* FloatConfiguration, TStorageAllocator* StorageAllocator,
                         TColoringFormulaType Option)
      : FStorageAllocator(StorageAllocator), FOption(Option), FFloatConfiguration(FloatConfiguration) {}

  // Receives the translated code.
  virtual TRoutineAssembler* GetAssembler() = 0;
  // Resets the assembler, then translates List into it.
  virtual void Translate(TByteCodeList& List) = 0;

  TStorageAllocator* GetStorageAllocator() const { return FStorageAllocator; }
  TColoringFormulaType GetOption() const { return FOption; }
  TErrorPosList* GetPositionList() const { return FPositionList; }
  void SetPositionList(TErrorPosList* Value) { FPositionList = Value; }
  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration; }
  // The next translations are sections of an iteration loop (LOOP, BAILOUT,
  // PERTURBLOOP): a generator may keep loop-carried values in registers
  // across them.
  bool GetLoopSection() const { return FLoopSection; }
  void SetLoopSection(bool Value) { FLoopSection = Value; }

private:
  bool FLoopSection = false;
  TStorageAllocator* FStorageAllocator;
  TColoringFormulaType FOption;
  TErrorPosList* FPositionList = nullptr;
  TFloatConfiguration* FFloatConfiguration;
};

// The class of the platform code generator in use: its maker and the
// operations called on the class.
struct TPlatformCodeGeneratorClass {
  std::unique_ptr<TPlatformCodeGenerator> (*Create)(TFloatConfiguration* FloatConfiguration,
                                                    TStorageAllocator* StorageAllocator,
                                                    TColoringFormulaType Option) = nullptr;
  // Makes the 32-bit call displacement at Code + Position reach Target,
  // through the stub memory at Stub when Target is out of reach.
  void (*PatchCall)(uint8_t* Code, int32_t Position, void* Target, uint8_t* Stub) = nullptr;
  // Bytes to reserve per external reference for such a stub.
  int32_t (*GetStubSize)() = nullptr;
};
// Installed by the processor's code generator at start-up; answers the one
// installed before. None until then.
const TPlatformCodeGeneratorClass* SetPlatformCodeGeneratorClass(const TPlatformCodeGeneratorClass* Class);
const TPlatformCodeGeneratorClass* GetPlatformCodeGeneratorClass();

// The code of one class as generated code and linking reach it.
class ICodeLinkContext {
public:
  virtual ~ICodeLinkContext() = default;
  // Patches the reference's field in Code; Stub is the stub memory reserved
  // for it, used when the target lies out of reach of a 32-bit displacement.
  virtual void ResolveExternalRef(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) = 0;
  // The parent class's code in the same link context; none for the root.
  virtual ICodeLinkContext* GetParentContext() = 0;
  // The layout of an instance's fields.
  virtual TStorageAllocator* GetStorageAllocator() = 0;
  virtual TClassDeclaration* GetClassCompiler() = 0;
  // Entry 2 of the method table: the methods by slot from here on; the
  // parent's table and the class identity stand in the two entries before.
  virtual void* GetMethodTable() = 0;
};

// A back end as the byte-code generator reaches it. Lists handed over stay
// the caller's.
class ICodeGeneratorContext : public ICodeLinkContext {
public:
  // The context that holds the code of Class for calls from this program.
  virtual ICodeLinkContext* FindClassContext(TClassDeclaration* Class) = 0;
  // The context of the plug-in parameter of that name.
  virtual ICodeLinkContext* GetParamContext(const std::string& Name) = 0;
  virtual TConstantAllocator* GetConstantAllocator() = 0;
  virtual TFormulaConstants* GetFormulaConstants() = 0;
  virtual ISettingExpressionContext* GetSettingContext() = 0;
  virtual TFloatConfiguration* GetFloatConfiguration() = 0;
  // The checked program; none outside a generation.
  virtual ICompilerFrontEnd* GetCompilerContext() = 0;
  virtual TParamList* GetParams() = 0;
  // LocalStorage: the layout of the function's frame.
  virtual void GenerateFunction(int32_t Index, TByteCodeList* ByteCode, TStorageAllocator* LocalStorage) = 0;
  virtual void AddSection(const std::string& Name, TByteCodeList* ByteCode) = 0;
};

// Hands out the code of a class.
class TCodeContextProvider : public TOwnedObject {
public:
  virtual ICodeLinkContext* GetContext() = 0;
};

// Shared by one compiler and every class its compile links: each registered
// class gets one shared code provider, made on first request.
class TLinkContext : public TObject {
public:
  // Neither is owned.
  // Option: the coloring formula type of the compiler configuration, the
  // code-generation option that code generators receive.
  TLinkContext(TFloatConfiguration* FloatConfiguration, TFormulaConstants* FormulaConstants,
               TColoringFormulaType Option);
  ~TLinkContext() override;
  TLinkContext(const TLinkContext&) = delete;
  TLinkContext& operator=(const TLinkContext&) = delete;

  // The class's number here, registering it when new.
  int32_t RegisterClass(TClassDeclaration* Declaration);
  // None until one is stored; EInternalCompilerError for a number that was
  // never handed out.
  TCodeContextProvider* GetClassBackEnd(int32_t Index) const;
  // The context owns the provider from now on; one stored before is freed.
  void SetClassBackEnd(int32_t Index, std::unique_ptr<TCodeContextProvider> BackEnd);
  // Frees every provider and forgets the classes.
  void Clear();

  TClassDeclarationList* GetClasses() const { return FClasses.get(); }
  // Entries of the provider array: grows to twice the index, 16 at first.
  int32_t GetClassBackEndCapacity() const { return static_cast<int32_t>(FClassBackEnds.size()); }
  TColoringFormulaType GetOption() const { return FOption; }
  TFormulaConstants* GetFormulaConstants() const { return FFormulaConstants; }
  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration; }

private:
  void CheckIndex(int32_t Index) const;

  std::vector<std::unique_ptr<TCodeContextProvider>> FClassBackEnds;
  std::unique_ptr<TClassDeclarationList> FClasses;
  TColoringFormulaType FOption;
  TFormulaConstants* FFormulaConstants;
  TFloatConfiguration* FFloatConfiguration;
};
