// Native thunks of the x86-64 image: generated code calls a built-in class's
// native method with the method's parameters in its own argument area and
// the object in r15; the method follows the C calling convention with the
// object first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompObjects.h"
#include "compiler/CompX86Executable.h"
#include "compiler/CompX86ExecutableNativeOffsets.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The call of one native method, in the trampoline's frame.
struct TNativeCall {
  const void* Method;
  uint64_t Arguments[7];
  uint32_t Flags;
  uint32_t Reserved;
  uint64_t Result;
  long double Real;
};
static_assert(offsetof(TNativeCall, Method) == KX_NC_METHOD && offsetof(TNativeCall, Arguments) == KX_NC_ARGUMENTS &&
              offsetof(TNativeCall, Flags) == KX_NC_FLAGS && offsetof(TNativeCall, Result) == KX_NC_RESULT &&
              offsetof(TNativeCall, Real) == KX_NC_REAL && sizeof(TNativeCall) == KX_NC_SIZE,
              "the assembly addresses the record by these offsets");

// How a thunk fetches one argument of the method (displacements from rsp at
// the thunk's entry).
enum TThunkLoad : uint8_t {
  // A boolean byte, zero-extended.
  tlByte,
  tlInt32,
  // A word: an address, an object, a 64-bit integer.
  tlWord,
  // The address of the result slot.
  tlAddress,
  // The link context.
  tlImmediate
};

struct TThunkArgument {
  TThunkLoad Load;
  int32_t Displacement;
  int64_t Immediate;
};

constexpr TX86Register X86ExecutableNativeArgumentRegisters[5] = {xrRsi, xrRdx, xrRcx, xrR8, xrR9};
// Besides the object in rdi: five registers and one stack argument.
constexpr size_t MaxArguments = 6;

int64_t X86ExecutableNativeRoundUp(int64_t Value, int64_t Alignment) { return (Value + Alignment - 1) / Alignment * Alignment; }

std::string MethodName(TFunctionDeclaration* Declaration) {
  return Declaration->GetName().empty() ? std::string("(unnamed)") : Declaration->GetName();
}

// How the parameter's value travels: by its stored type, so that reals,
// complexes and colours (which built-in classes take by reference) pass as
// the address of the caller's value in the configuration's precision.
TThunkLoad ParameterLoad(TFunctionDeclaration* Declaration, TVariableStorage* Parameter) {
  const TVariableType Type = Parameter->GetStorageType();
  if (Type == tyPointer) return tlWord;
  if (Parameter->GetDimensions() == 0) switch (Type) {
      case tyInt:
        return tlInt32;
      case tyBool:
        return tlByte;
      case tyInt64:
        return tlWord;
      default:
        break;
    }
  throw EInternalCompilerError(
      Format("A parameter of the native method %s does not fit a register", {MethodName(Declaration)}));
}

void LoadArgument(TX86Assembler& A, TX86Register Register, const TThunkArgument& Argument) {
  const TX86MemRef Slot = MakeMemRef(xrRsp, Argument.Displacement);
  switch (Argument.Load) {
    case tlByte: {
      // movzx r32, byte [Slot]: the byte alone, never what lies above it.
      TX86Instruction I;
      I.OpCode[0] = 0x0F;
      I.OpCode[1] = 0xB6;
      I.OpCodeLength = 2;
      I.Reg1 = Register;
      I.Mem = Slot;
      I.Flags.Include(xfSrcIsMem);
      A.Emit(I);
      break;
    }
    case tlInt32:
      A.Mov(xs32Bit, Register, Slot);
      break;
    case tlWord:
      A.Mov(xsNative, Register, Slot);
      break;
    case tlAddress:
      A.Lea(xsNative, Register, Slot);
      break;
    case tlImmediate:
      A.MovImm(xsNative, Register, Argument.Immediate);
      break;
  }
}

}  // namespace

extern "C" {
void kx_NativeTrampoline();
void kx_InvokeNative(TNativeCall* Call);

// Called by the trampoline: the method's exception goes to the thread's
// guard and never unwinds into generated code.
void KxRunNativeCall(TNativeCall* Call) noexcept {
  CallFromGeneratedCode([Call] { kx_InvokeNative(Call); });
}
}

const void* X86NativeTrampoline() { return reinterpret_cast<const void*>(&kx_NativeTrampoline); }

int32_t TX86ExecutableCodeAssembler::EmitNativeThunk(const void* Method, TFunctionDeclaration* Declaration,
                                                     void* Context) {
  if (Declaration == nullptr) throw EInternalCompilerError("A native thunk needs the method's declaration");
  if (Method == nullptr)
    throw EInternalCompilerError(Format("The native method %s has no routine", {MethodName(Declaration)}));
  TFloatConfiguration* const Configuration = GetFloatConfiguration();

  // The parameters lie as a user function's frame has them: rounded up to
  // each one's alignment from the top of the caller's argument area down,
  // the area rounded up to 16, the result slot just above it.
  std::vector<TThunkArgument> Arguments;
  // A user constructor receives its link context before its parameters.
  if (Declaration->GetFlags().Contains(ffUserConstructor))
    Arguments.push_back({tlImmediate, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(Context))});
  TVariableList* const Variables = Declaration->GetVariables();
  std::vector<int64_t> Ends;
  int64_t Total = 0;
  for (int32_t J = 0; J < Declaration->GetParamCount(); ++J) {
    TVariableStorage* const Parameter = Variables->GetVariable(J);
    const TThunkLoad Load = ParameterLoad(Declaration, Parameter);
    int32_t Size = 0;
    int32_t Alignment = 0;
    GetTypeSizeAndAlignment(Configuration, Parameter->GetStorageType(), Size, Alignment);
    Total = X86ExecutableNativeRoundUp(Total, Alignment) + Size;
    Ends.push_back(Total);
    Arguments.push_back({Load, 0, 0});
  }
  const int64_t Area = X86ExecutableNativeRoundUp(Total, 16);
  for (size_t J = 0; J < Ends.size(); ++J)
    Arguments[Arguments.size() - Ends.size() + J].Displacement = static_cast<int32_t>(Area - Ends[J] + 8);

  uint32_t Flags = 0;
  const TVariableType Result = Declaration->GetReturnType();
  const bool HugePrecision = Configuration->GetPrecision() == fpHuge;
  switch (Result) {
    case tyUnknown:
    case tyInt:
    case tyBool:
    case tyInt64:
    case tyPointer:
    case tyObject:
      break;
    case tyColor:
      // Returned in memory: the result slot's address follows the parameters.
      Arguments.push_back({tlAddress, static_cast<int32_t>(Area + 8), 0});
      break;
    case tyFloat:
      // A long double in st(0), which generated code takes from the x87
      // stack; in arbitrary precision reals live on the software unit's
      // stack, which a native method does not reach.
      if (!HugePrecision) {
        Flags |= KX_NC_X87_RESULT;
        break;
      }
      [[fallthrough]];
    default:
      throw EInternalCompilerError(
          Format("The native method %s has a result that generated code cannot take", {MethodName(Declaration)}));
  }
  if (Arguments.size() > MaxArguments)
    throw EInternalCompilerError(
        Format("The native method %s takes more than six arguments besides its object", {MethodName(Declaration)}));

  TX86Assembler& A = *FAssembler;
  const int32_t Entry = AlignEntry();
  const size_t InRegisters = Arguments.size() < 5 ? Arguments.size() : 5;
  for (size_t I = 0; I < InRegisters; ++I) LoadArgument(A, X86ExecutableNativeArgumentRegisters[I], Arguments[I]);
  A.Mov(xsNative, xrRdi, xrR15);
  const bool StackArgument = Arguments.size() > 5;
  if (StackArgument) {
    // The method's first stack argument; the push leaves rsp 16-byte aligned
    // for the call.
    LoadArgument(A, xrRax, Arguments[5]);
    A.Push(xrRax);
    Flags |= KX_NC_STACK_ARGUMENT;
  }
  A.MovImm(xsNative, xrR10, static_cast<int64_t>(reinterpret_cast<intptr_t>(Method)));
  A.MovImm(xs32Bit, xrRax, Flags);
  if (StackArgument) {
    A.CallAddress(X86NativeTrampoline());
    A.AddImm(xsNative, xrRsp, 8);
    A.Ret();
  } else {
    A.JmpNear(0);
    AddExternalRef(erGlobalFunction, const_cast<void*>(X86NativeTrampoline()), -1);
  }
  return Entry;
}
